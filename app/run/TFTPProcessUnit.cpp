/*
 * Builds and launches the helper process for one server-side file operation and turns its output
 * into a single report. Every public operation goes through Run. Run rebuilds the argument words
 * with Initialize (interpreter, script, server, user), adds the file, an optional extra key and
 * the action, then launches the helper with the password in its environment. GotData watches
 * output lines, and the first numeric line reports the line before it. Terminated reports from the
 * exit status only when nothing has been reported yet. Because fReported is set by Report and
 * checked by both paths, the callback runs at most once per Run.
 */
#include "TFTPProcessUnit.h"

#include "CFBundle.h"
#include "CFURL.h"
#include "PascalCarbonCommon.h"
#include "PascalStringUtilities.h"
#include "UnixCommon.h"

namespace {

// Str255 keeps its length in the first byte, so the text is the bytes that follow it.
std::string Bytes(const Str255& s) { return std::string(reinterpret_cast<const char*>(s.s + 1), size_t(s.len())); }

std::string SharedSupportScript() {
  CFBundleRef bundle = CFBundleGetMainBundle();
  CFURLRef folder = bundle != nullptr ? CFBundleCopySharedSupportURL(bundle) : nullptr;
  std::string path;
  if (folder != nullptr) {
    UInt8 buf[4096];
    if (CFURLGetFileSystemRepresentation(folder, true, buf, sizeof buf)) path = reinterpret_cast<char*>(buf);
    CFRelease(folder);
  }
  // When the bundle's SharedSupport folder cannot be found, the path becomes "/ftp.php".
  return path + "/ftp.php";
}

void AppendText(CFMutableStringRef line, const std::string& text) {
  CFStringRef s = CreateStringFromProcessOutput(text);
  if (s != nullptr) {
    CFStringAppend(line, s);
    CFRelease(s);
  }
}

}  // namespace

void TFTPProcess::SetBrowser(TFTPBrowser* browser) { fBrowser = browser; }

void TFTPProcess::SetCallback(TFTPProcessNotificationCallback callback, void* userData) {
  fCallback = callback;
  fUserData = userData;
}

void TFTPProcess::SetConnection(const FTPConnection& connection) { fConnection = connection; }

void TFTPProcess::Initialize() {
  // Releases the previous run's command text, so repeated Runs on one process start clean.
  if (fCommandLine != nullptr) CFRelease(fCommandLine);
  fCommandLine = CFStringCreateMutable(nullptr, 0);
  if (fScript.empty()) fScript = SharedSupportScript();
  // The interpreter and the script become the first two words of the child's argument list.
  fArguments = {fInterpreter, fScript};
  AppendText(fCommandLine, fInterpreter + " \"" + fScript + "\" ");
  AppendArgument("server", fConnection.hostName);
  AppendArgument("user", fConnection.userName);
  // The password never goes on the command line, which every local user
  // can read while the helper runs: the helper takes it from its environment.
}

void TFTPProcess::LaunchHelper() {
  // The raw password bytes go into an environment variable that the helper reads.
  const std::vector<std::string> environment{"QUORVEL_FTP_PASSWORD=" + Bytes(fConnection.password)};
  LaunchWords(fArguments, &environment);
}

void TFTPProcess::AppendArgument(const Str255& key, const Str255& value) {
  // The child gets "key=value" as one unquoted word. The quoted form is added only to the
  // displayed command text.
  fArguments.push_back(Bytes(key) + "=" + Bytes(value));
  if (fCommandLine != nullptr) AppendText(fCommandLine, Bytes(key) + "=\"" + Bytes(value) + "\" ");
}

void TFTPProcess::Run(const char* action, const Str255& path, const char* key, const Str255& value) {
  // State is reset before the launch, so a line from an earlier run can never become this run's
  // report. The words end up in the order server, user, file, optional key, action.
  Initialize();
  fAction = action;
  fReported = false;
  fLastLine.Clear();
  AppendArgument("file", path);
  if (key != nullptr) AppendArgument(key, value);
  AppendArgument("action", fAction);
  LaunchHelper();
}

void TFTPProcess::NewFile(const Str255& path) { Run("mkfile", path); }

void TFTPProcess::NewDirectory(const Str255& path) { Run("mkdir", path); }

void TFTPProcess::DeleteFile(const Str255& path) { Run("delete", path); }

void TFTPProcess::DeleteDirectory(const Str255& path) { Run("rmdir", path); }

void TFTPProcess::Move(const Str255& path, const Str255& where) { Run("move", path, "where", where); }

// For example, a rename of "/a/old.txt" runs with file=/a/old.txt, name=<new name>, and
// action=rename.
void TFTPProcess::Rename(const Str255& path, const Str63& name) { Run("rename", path, "name", Str255(name)); }

void TFTPProcess::Release() {
  if (fCommandLine != nullptr) CFRelease(fCommandLine);
  fCommandLine = nullptr;
  TProcessUtils::Release();
}

void TFTPProcess::Report(const Str255& message) {
  fReported = true;
  if (fCallback != nullptr) fCallback(fAction, message, fBrowser, fUserData);
}

void TFTPProcess::GotData(CFStringRef text) {
  Str255 line = FTPShortString(text);
  WriteLog(CFStringToPascal(text));
  // When a number line arrives, the previous line is the result. "550 Access denied" followed by
  // "1" reports "550 Access denied", and a number line with nothing before it reports an empty
  // message, which means success.
  if (!fReported && StringIsNumber(line) && fCallback != nullptr) Report(fLastLine);
  fLastLine = line;
}

void TFTPProcess::Terminated(Boolean killed, SInt16 status) {
  if (fReported || fCallback == nullptr) return;
  // The status is a wait status: for a normal exit, the exit code is in the high byte.
  const int code = UInt16(status);
  if (!killed && code == 0) {
    Report(Str255());
  } else if (!killed && code == (127 << 8)) {
    Report(Str255("The PHP interpreter " + fInterpreter + " could not be started"));
  } else if (!fLastLine.empty()) {
    Report(fLastLine);
  } else if (killed) {
    Report(Str255("The server operation was stopped"));
  } else {
    // A normal exit shows its exit code, and otherwise the low 7 bits give the signal number.
    // Status 0x0200 shows 2, and status 0x000F shows 15.
    int shown = (code & 0xff) == 0 ? code >> 8 : code & 0x7f;
    Report(Str255("The server operation failed (status " + std::to_string(shown) + ")"));
  }
}
