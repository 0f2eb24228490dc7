/*
 * Checks an FTP server for a newer version of the program and, when one is offered, opens a window
 * that shows the release notes and can fetch the update. CheckForUpdates starts a TUpdateStream
 * that downloads the version file into the temporary folder. Its GotFile parses the first line,
 * drops a version the user chose to skip or one that is not newer, and builds a
 * TUpdateManagerWindow from the shared nib. The window downloads the changes file and shows it as
 * a locked-down page with scripts off; on OK it saves the update file to Downloads and reveals it.
 * The download callbacks clear the window's stream and changes pointers when their object ends, so
 * Release cancels only downloads still running; Close stores the skip choice that GotFile reads on
 * the next check.
 */
#include "UpdateManager.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "Folders.h"
#include "HIView.h"
#include "IBCarbonRuntime.h"
#include "LaunchServices.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "TWebKitUnit.h"

// Loaded once by CheckForUpdates and shared by every window; while it is nil, GotFile makes no
// window.
IBNibRef UpdateManagerNib = nullptr;

namespace {

// The flush makes each message appear at once even when stdout is a pipe or file and so is fully
// buffered.
void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Strips spaces, tabs, CR and LF from both ends, so "  2.1 \r" becomes "2.1"; an all-blank text
// gives the empty string.
std::string Trim(std::string text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The components of a dotted version as numbers: the leading digits of each
// (none: 0), so "2.0b1" reads as 2.0.
std::vector<unsigned long long> Components(const std::string& version) {
  std::vector<unsigned long long> out;
  size_t start = 0;
  while (true) {
    size_t dot = version.find('.', start);
    // An empty part reads as 0, so "1..3" gives {1, 0, 3} and "" gives {0}.
    std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    unsigned long long n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      // Once a component passes 10^12, later digits are ignored, so a long run of digits stays
      // bounded instead of overflowing.
      n = n > 1000000000000ULL ? n : n * 10 + unsigned(c - '0');
    }
    out.push_back(n);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

CFStringRef CreateUTF8(const std::string& text) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                 kCFStringEncodingUTF8, false);
}

// Every view is looked up with ID 128 under the window's signature; a nil window or a missing view
// gives nullptr.
ControlRef View(WindowRef window, OSType signature) {
  HIViewRef view = nullptr;
  if (window == nullptr || HIViewFindByID(HIViewGetRoot(window), HIViewID{signature, 128}, &view) != noErr)
    return nullptr;
  return view;
}

// Counts the file as present only when its FSRef turns into a non-empty path.
bool FileExists(const FSRef& file) {
  UInt8 path[4096] = {};
  return FSRefMakePath(&file, path, sizeof path) == noErr && path[0] != 0;
}

std::string PathOf(const FSRef& folder) {
  UInt8 path[4096] = {};
  if (FSRefMakePath(&folder, path, sizeof path) != noErr) return {};
  return reinterpret_cast<const char*>(path);
}

// The path of a folder type, without making it; empty when it is not there.
std::string ExistingFolder(OSType type) {
  FSRef ref{};
  if (FSFindFolder(kUserDomain, type, kDontCreateFolder, &ref) != noErr) return {};
  return PathOf(ref);
}

// Compares device and inode, so two spellings of the same folder, or a link to it, match; it is
// false if either path cannot be stat'd.
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

Boolean UpdateDownloadFolder(FSRef* folder) {
  const std::string home = ExistingFolder(kCurrentUserFolderType);
  // The Downloads folder, else the desktop folder; a place that is the home
  // folder itself (what the user folders say when there is none) is none.
  for (OSType type : {kDownloadsFolderType, kDesktopFolderType}) {
    const std::string path = ExistingFolder(type);
    if (!path.empty() && !SameFolder(path, home))
      return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), folder, nullptr) == noErr;
  }
  // Neither: a Downloads folder is made in the home folder.
  if (home.empty()) return false;
  const std::string made = home + "/Downloads";
  // An existing Downloads entry is accepted here, but lstat then rejects it unless it is a real
  // directory rather than a file or symbolic link.
  if (mkdir(made.c_str(), 0777) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(made.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(made.c_str()), folder, nullptr) == noErr;
}

std::string ChangesPageHTML(const std::string& page) {
  // The notes are the server's: the page may load nothing from anywhere (no
  // image, style sheet, font, frame or script that would tell the server
  // it is read), and its own header instructions (a refresh to another
  // address) are not followed.
  std::string html = page;
  static const char kEquiv[] = "http-equiv";
  // Every "http-equiv", in any letter case, becomes "data-ignored", so a refresh or the page's own
  // policy loses its effect. The scan then moves on inside the replacement, which cannot match
  // again.
  for (size_t at = 0; at + sizeof kEquiv - 1 <= html.size(); ++at) {
    if (strncasecmp(html.c_str() + at, kEquiv, sizeof kEquiv - 1) != 0) continue;
    html.replace(at, sizeof kEquiv - 1, "data-ignored");
  }
  // Prepended after the scan so its own http-equiv survives. The policy allows only inline styles
  // and data: images: no scripts, fonts, frames or network loads.
  return "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "img-src data:\">" +
         html;
}

// Only the first line counts, at most 255 bytes, ending at LF, CR or NUL. Its fields are split on
// '|' and trimmed. For example, "2.1 | app.dmg | yes" gives version "2.1", file "app.dmg" and a
// major update; anything but exactly "yes" means not major. The split always yields at least one
// field, so fields[0] exists.
UpdateVersionLine ParseVersionLine(const char* text, size_t length) {
  UpdateVersionLine line;
  if (text == nullptr) return line;
  size_t end = 0;
  while (end < length && end < 255 && text[end] != '\n' && text[end] != '\r' && text[end] != 0) ++end;
  std::string first(text, end);
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t bar = first.find('|', start);
    fields.push_back(Trim(first.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  line.version = Str255(fields[0]);
  if (fields.size() > 1) line.updateFile = Str255(fields[1]);
  line.majorUpdate = fields.size() > 2 && fields[2] == "yes";
  return line;
}

// Compares numerically, one component at a time, with missing components read as 0. So "1.10" is
// newer than "1.9", while "1.2" and "1.2.0" are equal and give false.
Boolean IsNewerVersion(const Str255& version, const Str255& current) {
  std::vector<unsigned long long> mine = Components(current.str()), offered = Components(version.str());
  for (size_t i = 0; i < std::max(mine.size(), offered.size()); ++i) {
    unsigned long long a = i < mine.size() ? mine[i] : 0, b = i < offered.size() ? offered[i] : 0;
    if (a != b) return b > a;
  }
  return false;
}

// Text equal to the current version is reported and rejected, and an older one is reported. A
// version equal only by number (for example "1.2" against "1.2.0") is rejected silently.
Boolean TUpdateStream::CompareVersion(const Str255& version) {
  if (version == currentVersion) {
    Say("Version " + version.str() + " is the current version, ignore.");
    return false;
  }
  if (IsNewerVersion(version, currentVersion)) return true;
  if (IsNewerVersion(currentVersion, version))
    Say("Version " + currentVersion.str() + " is newer than the newest public version, ignore.");
  return false;
}

// The data is read as NUL-terminated text. A version is skipped only when the DontAsk flag is set
// and the stored denied version matches it exactly.
void TUpdateStream::GotFile(Ptr data, const FSRef&) {
  if (data == nullptr) return;
  UpdateVersionLine line = ParseVersionLine(data, std::strlen(data));
  if (line.version.empty()) return;
  if (preferences != nullptr && preferences->GetBooleanValue("UpdateManagerDontAsk") &&
      preferences->GetStringValue("UpdateManagerDenyVersion") == line.version) {
    Say("Version " + line.version.str() + " was skipped by user request.");
    return;
  }
  if (!CompareVersion(line.version) || UpdateManagerNib == nullptr) return;
  auto* w = new TUpdateManagerWindow();
  w->version = line.version;
  w->updateFile = line.updateFile;
  w->majorUpdate = line.majorUpdate;
  w->preferences = preferences;
  w->info = info;
  w->Create("UpdateManager", UpdateManagerNib);
  // The window is kept in the stream's window member only if its nib produced a real window;
  // otherwise it is released at once.
  if (w->window == nullptr) {
    w->Release();
    return;
  }
  window = w;
}

// Returns 0 without checking when no host is given. The temporary folder is created if it is
// missing. When the download cannot start, the stream object is released and 0 is returned;
// otherwise the caller gets its handle.
FTPStreamHandle CheckForUpdates(const UpdateConnectionInfo& info, TPreferenceHandler* preferences) {
  if (info.host.empty()) return 0;
  if (UpdateManagerNib == nullptr) CreateNibReference(CFSTR("UpdateManager"), &UpdateManagerNib);
  FSRef temporary{};
  if (FSFindFolder(kUserDomain, kTemporaryFolderType, true, &temporary) != noErr) return 0;
  auto* check = new TUpdateStream();
  check->info = info;
  check->preferences = preferences;
  check->currentVersion = info.version;
  check->SetReadText(true);
  check->SetFolder(temporary);
  if (!check->DownloadFile(info.host, info.user, info.password, info.versionPath)) {
    check->Release();
    return 0;
  }
  return check->stream;
}

// ---------------------------------------------------------------------------
// The window

namespace {

// On an error, changes is cleared so that Release will not cancel an object that is ending, the
// busy arrows are hidden and the user is told. At the end, the notes are shown only if the file
// really arrived.
void ChangesNotificationCallback(Ptr data, const FSRef& file, float ratio, const Str255& message, void* userData) {
  auto* w = static_cast<TUpdateManagerWindow*>(userData);
  if (!message.empty()) {
    w->changes = nullptr;
    if (w->arrows != nullptr) HIViewSetVisible(w->arrows, false);
    UserNotificationDialog(Str255("There was an error \"" + message.str() +
                                  "\" while trying to download the version changes file."));
  } else if (ratio >= 100) {  // the end: the download object goes after this call
    w->changes = nullptr;
    if (FileExists(file)) w->DisplayChanges(data, file);
  }
}

// Anything other than a clean finish, whether an error message or a partial ratio, goes to
// UpdateProgress, which handles both.
void DownloadNotificationCallback(Ptr, const FSRef& file, float ratio, const Str255& message, void* userData) {
  auto* w = static_cast<TUpdateManagerWindow*>(userData);
  if (message.empty() && ratio >= 100) {  // the end: the download object goes after this call
    w->stream = nullptr;
    Str255 done = w->preferences != nullptr ? w->preferences->GetStringValue("UpdateManagerDownloadComplete") : Str255();
    // The text earlier versions kept named the desktop, where the file no longer goes.
    if (done == Str255("The update has been downloaded to your Desktop.")) done = Str255();
    // Whatever the preferences say, the window tells where the file is and
    // that nothing vouches for it.
    const std::string path = PathOf(file);
    // Splits the saved path into a name and a folder for the message, so
    // "/Volumes/Data/Downloads/app.dmg" reads as "app.dmg" in "/Volumes/Data/Downloads".
    const size_t slash = path.rfind('/');
    w->SetStatus((done.empty() ? std::string("The update has been downloaded.") : done.str()) +
                 " It came unverified over plain FTP: check it before you open it. It is \"" + path.substr(slash + 1) +
                 "\" in " + path.substr(0, slash) + ", shown in the file manager.");
    if (w->progress != nullptr) HIViewSetVisible(w->progress, false);
    // Shown, never opened: nothing fetched from the network runs by itself.
    FSRevealFile(file);
  } else {
    w->UpdateProgress(ratio, message);
  }
}

}  // namespace

// Does nothing without a status view, and leaves the text unchanged if the UTF-8 conversion fails.
void TUpdateManagerWindow::SetStatus(const std::string& text) {
  if (status == nullptr) return;
  if (CFStringRef s = CreateUTF8(text)) {
    HIViewSetText(status, s);
    CFRelease(s);
  }
}

// The views are looked up before any status is set. A major update disables the download button.
// The busy arrows stay visible only while the changes download is running; if it cannot start,
// changes stays nil.
void TUpdateManagerWindow::Create(const Str63& name, IBNibRef nib) {
  TWindow::Create(name, nib);
  if (window == nullptr) return;
  progress = View(window, 'PROG');
  status = View(window, 'TEXT');
  download = View(window, 'UPDA');
  arrows = View(window, 'CHAS');
  if (ControlRef container = View(window, 'WEBK')) webView = HIWebKitCreate(container);
  // The notes come from the network: shown as a page, its scripts never run.
  if (webView != nullptr) webView->SetScriptsEnabled(false);
  if (progress != nullptr) HIViewSetVisible(progress, false);
  if (majorUpdate) {
    SetStatus("There is a new version " + version.str() +
              " available. However, this is a major update and must be purchased from the web site.");
    if (download != nullptr) HIViewSetEnabled(download, false);
  } else {
    SetStatus("There is a new version " + version.str() + " available for download.");
  }
  FSRef temporary{};
  if (FSFindFolder(kUserDomain, kTemporaryFolderType, true, &temporary) == noErr) {
    changes = new TDownloadFileStream();
    changes->SetReadText(true);
    changes->SetFolder(temporary);
    changes->SetNotificationCallback(ChangesNotificationCallback, this);
    if (!changes->DownloadFile(info.host, info.user, info.password, info.changesPath)) {
      changes->Release();
      changes = nullptr;
    }
  }
  if (arrows != nullptr) HIViewSetVisible(arrows, changes != nullptr);
  Show();
  SelectWindow(window);
}

void TUpdateManagerWindow::DisplayChanges(Ptr data, const FSRef&) {
  if (arrows != nullptr) HIViewSetVisible(arrows, false);
  if (webView == nullptr || data == nullptr) return;
  const std::string html = ChangesPageHTML(data);
  CFStringRef text = CreateUTF8(html);
  // Falls back to Latin-1 when the notes are not valid UTF-8, so some page is still shown.
  if (text == nullptr) text = CFStringCreateWithCString(nullptr, html.c_str(), kCFStringEncodingISOLatin1);
  // No base address: the page reaches no file beside it either.
  webView->LoadHTMLString(text, nullptr);
  if (text != nullptr) CFRelease(text);
}

void TUpdateManagerWindow::DownloadUpdate() {
  // Ignored while an update download is running or when the update must be purchased, so at most
  // one download runs at a time.
  if (stream != nullptr || majorUpdate) return;
  FSRef downloads{};
  if (!UpdateDownloadFolder(&downloads)) {
    SetStatus("There is no Downloads folder to save the update in.");
    return;
  }
  if (download != nullptr) HIViewSetEnabled(download, false);
  SetStatus("Download is starting...");
  if (progress != nullptr) {
    SetControl32BitValue(progress, 0);
    HIViewSetVisible(progress, true);
  }
  stream = new TDownloadFileStream();
  stream->SetFolder(downloads);
  // The saved file never overwrites an existing one in the chosen folder.
  stream->SetNeverReplace(true);
  stream->SetNotificationCallback(DownloadNotificationCallback, this);
  if (!stream->DownloadFile(info.host, info.user, info.password, updateFile)) {
    stream->Release();
    stream = nullptr;
    // A download that fails to start goes through the same error path as a failed transfer, which
    // re-enables the button.
    UpdateProgress(0, Str255("The update file " + TDownloadFileStream::FileNameOf(updateFile).str() +
                             " could not be fetched"));
  }
}

// An error ends the download: stream is cleared and the button re-enabled, so the user can try
// again. Otherwise the status shows the running stream's ratio text and the target folder, and the
// progress control is set to the ratio times 100, rounded.
void TUpdateManagerWindow::UpdateProgress(float ratio, const Str255& message) {
  if (!message.empty()) {
    stream = nullptr;
    if (download != nullptr) HIViewSetEnabled(download, true);
    if (progress != nullptr) HIViewSetVisible(progress, false);
    // The file is named, so the user knows what did not arrive.
    SetStatus("An error \"" + message.str() + "\" occurred while downloading " +
              TDownloadFileStream::FileNameOf(updateFile).str() + ".");
    return;
  }
  std::string ratioText;
  if (stream != nullptr)
    if (TFTPStream* running = TFTPStream::FromHandle(stream->stream)) ratioText = running->GetFileRatioString().str();
  SetStatus("Downloading... " + ratioText + " to " + PathOf(stream != nullptr ? stream->folder : FSRef{}));
  if (progress != nullptr) SetControl32BitValue(progress, SInt32(std::lround(ratio * 100)));
}

// OK starts the download; 'not!' closes through Close, so the skip choice is saved; every other
// command goes to TWindow.
void TUpdateManagerWindow::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kHICommandOK:
      result = noErr;
      DownloadUpdate();
      break;
    case 'not!': {
      result = noErr;
      SInt32 closed = 0;
      Close(closed);
      break;
    }
    default:
      TWindow::ProcessCommand(command, event, result);
  }
}

// The shown version is always stored as the denied one, together with the checkbox state. GotFile
// skips that version later only when both agree.
void TUpdateManagerWindow::Close(SInt32& closeStatus) {
  if (preferences != nullptr && window != nullptr) {
    preferences->SetStringValue("UpdateManagerDenyVersion", version);
    ControlRef skip = View(window, 'ARE_');
    preferences->SetBooleanValue("UpdateManagerDontAsk", skip != nullptr && GetControl32BitValue(skip) != 0);
    preferences->Synchronize();
  }
  TWindow::Close(closeStatus);
}

void TUpdateManagerWindow::Release() {
  // Every download the window started ends with it.
  if (stream != nullptr) stream->Cancel();
  stream = nullptr;
  if (changes != nullptr) changes->Cancel();
  changes = nullptr;
  TWindow::Release();
}
