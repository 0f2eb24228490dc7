// Uploads of project files: the folder each file goes to, the transfer
// against a real FTP server on 127.0.0.1, and the texts the user sees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CFRunLoop.h"
#include "FileUploadUnit.h"
#include "Files.h"
#include "LoopbackFTPServer.h"
#include "PascalCarbonCommon.h"
#include "FileBytes.h"

namespace {

// Str255 is turned into a std::string through its view, so the expectations below can compare it
// with plain literals.
std::string Text(const Str255& s) { return std::string(s.view()); }

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Makes a fresh folder under TMPDIR, or under /tmp when TMPDIR is unset or empty; mkdtemp fills in
// the XXXXXX of dir's own buffer, which is why dir itself is returned, and a failure gives an
// empty string.
std::string Scratch(const char* name) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/upload-" + name + ".XXXXXX";
  return mkdtemp(dir.data()) != nullptr ? dir : std::string();
}

FSRef Ref(const std::string& path) {
  FSRef ref{};
  // EXPECT rather than ASSERT: a path that cannot be resolved records a failure but still returns
  // the zeroed FSRef.
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

struct Receiver {
  std::vector<int> kinds;
  std::vector<std::string> texts;
  CFStreamError error{0, 0};
  static void Callback(SInt16 kind, float ratio, CFStreamError error, TFTPStream*, void* data) {
    auto* r = static_cast<Receiver*>(data);
    r->kinds.push_back(kind);
    if (kind == kFTPNotifyProgress) r->texts.push_back(Text(UploadProgressText(ratio * 100)));
    if (kind == kFTPNotifyFailed) r->error = error;
  }
  // True once either a finished or a failed notice has come, whatever followed it.
  bool Ended() const {
    for (int k : kinds)
      if (k == kFTPNotifyFinished || k == kFTPNotifyFailed) return true;
    return false;
  }
  // Runs the loop until the upload has ended (a limit, not a timing).
  void Wait(FTPUploadID upload) {
    // At most 60 one-second run-loop passes; it stops early when the upload has ended or is no
    // longer pending.
    for (int i = 0; i < 60 && !Ended() && FTPUploadPending(upload); ++i)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false);
  }
};

FTPServerInfo Server(const LoopbackFTPServer& ftp, const char* root) {
  FTPServerInfo info = NewFTPServerInfo();
  info.Name = "Local";
  // The loopback server listens on its own port, so the host carries it after a colon.
  info.Host = Str255("127.0.0.1:" + std::to_string(ftp.Port()));
  info.RootFolder = root;
  info.UserName = LoopbackFTPServer::kUser;
  info.Password = LoopbackFTPServer::kPassword;
  return info;
}

// The suite base supplies server_, whose Root() is the folder the server stores files in.
class FileUploadTest : public LoopbackFTPServerSuite {};

}  // namespace

// The root's slashes are trimmed and it appears once; an empty root or directory adds nothing; the
// URL always ends in a slash; and a percent sign is escaped as %25, so "%2E%2E" stays a literal
// name.
TEST(FileUploadFolder, TheServerRootComesOnceThenTheFilesDirectory) {
  FTPServerInfo server = NewFTPServerInfo();
  server.Host = "ftp.example.org";
  struct {
    const char* root;
    const char* directory;
    const char* url;
  } cases[] = {
      {"", "", "ftp://ftp.example.org/"},
      {"www", "", "ftp://ftp.example.org/www/"},
      {"/www/", "pages", "ftp://ftp.example.org/www/pages/"},
      {"", "/pages/new/", "ftp://ftp.example.org/pages/new/"},
      // A folder named like escapes is that name on the server.
      {"www", "%2E%2E", "ftp://ftp.example.org/www/%252E%252E/"},
  };
  // One server value is reused, and only RootFolder changes from case to case.
  for (const auto& c : cases) {
    server.RootFolder = c.root;
    EXPECT_EQ(FileUploadFolderURL(server, c.directory), c.url) << c.root << " + " << c.directory;
  }
}

// An explicit "Server" or "Disk" wins; "Default" or an empty mode takes the project's choice; and
// "Localhost" does not upload even under a "Server" project.
TEST(FileUploadOnSave, TheFileModeDecidesAndDefaultFallsToTheProject) {
  struct {
    const char* file;
    const char* project;
    bool upload;
  } cases[] = {
      {"Server", "Disk", true},     {"Disk", "Server", false}, {"Default", "Server", true},
      {"", "Server", true},         {"Default", "Disk", false}, {"Localhost", "Server", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(UploadsOnSave(c.file, c.project)), c.upload) << c.file << "/" << c.project;
}

TEST(FileUploadTexts, ProgressShowsTheWholePercentAndErrorsNameTheFile) {
  struct {
    float percent;
    const char* text;
  } cases[] = {{57.9f, "Transfered 57%"}, {0.0f, "Transfered 0%"}, {100.0f, "Transfered 100%"}};
  // 57.9 shows as 57: the percent is cut down, not rounded.
  for (const auto& c : cases) EXPECT_EQ(Text(UploadProgressText(c.percent)), c.text);
  const std::string message = Text(UploadErrorMessage("index.php", CFStreamError{kCFStreamErrorDomainPOSIX, 61}));
  EXPECT_EQ(message.rfind("The file \"index.php\" could not be uploaded: ", 0), 0u) << message;
  // The message carries no minus sign.
  EXPECT_EQ(message.find("-"), std::string::npos) << message;
}

TEST_F(FileUploadTest, TheFileArrivesInTheRootFolderThenItsDirectory) {
  const std::string local = Scratch("send");
  std::string bytes;
  // A repeating a-to-z pattern of 200000 bytes, so any lost or shifted byte fails the comparison
  // at the end.
  for (int i = 0; i < 200000; ++i) bytes += char('a' + i % 26);
  WriteFile(local + "/my page.html", bytes);
  // The server stores only into existing folders; the refused-store test relies on this.
  mkdir((server_->Root() + "/www").c_str(), 0755);
  mkdir((server_->Root() + "/www/pages").c_str(), 0755);

  Receiver r;
  std::string remote;
  const FTPUploadID upload =
      StartFileUpload(Server(*server_, "www"), "pages", Ref(local + "/my page.html"), Receiver::Callback, &r, remote);
  ASSERT_NE(upload, 0u);
  // The remote folder is filled in when StartFileUpload returns, before the transfer runs.
  EXPECT_EQ(remote, "ftp://127.0.0.1:" + std::to_string(server_->Port()) + "/www/pages/");
  r.Wait(upload);
  ASSERT_FALSE(r.kinds.empty());
  EXPECT_EQ(r.kinds.back(), kFTPNotifyFinished);
  ASSERT_FALSE(r.texts.empty());
  EXPECT_EQ(r.texts.back(), "Transfered 100%");
  EXPECT_TRUE(ReadFile(server_->Root() + "/www/pages/my page.html") == bytes);
}

TEST_F(FileUploadTest, ARefusedStoreEndsInAMessageAndKeepsTheLocalFile) {
  const std::string local = Scratch("refused");
  WriteFile(local + "/index.php", "<?php echo 1;");
  // The server has no such folder: it refuses the store.
  Receiver r;
  std::string remote;
  const FTPUploadID upload =
      StartFileUpload(Server(*server_, "missing"), "", Ref(local + "/index.php"), Receiver::Callback, &r, remote);
  ASSERT_NE(upload, 0u);
  r.Wait(upload);
  ASSERT_FALSE(r.kinds.empty());
  EXPECT_EQ(r.kinds.back(), kFTPNotifyFailed);
  const std::string message = Text(UploadErrorMessage("index.php", r.error));
  EXPECT_NE(message.find("\"index.php\""), std::string::npos);
  // Only the "55" prefix is checked, so any such refusal reply matches.
  EXPECT_NE(message.find("55"), std::string::npos) << message;  // the server's reply code
  EXPECT_EQ(ReadFile(local + "/index.php"), "<?php echo 1;");
  // The refused store leaves no file on the server.
  EXPECT_FALSE(Exists(server_->Root() + "/missing/index.php"));

  // A file that is gone locally does not start at all.
  EXPECT_EQ(StartFileUpload(Server(*server_, ""), "", FSRef{}, Receiver::Callback, &r, remote), 0u);
}

// A file deep in a site goes to its whole path, however long: nothing on
// the way is cut to a short string.
TEST_F(FileUploadTest, AFolderPastAShortStringIsKeptWhole) {
  const std::string local = Scratch("deep");
  WriteFile(local + "/index.html", "<p>deep</p>\n");
  const std::string folder =
      std::string(100, 'a') + "/" + "über uns " + std::string(90, 'b') + "/" + std::string(100, 'c');
  // The folder, with a non-ASCII name in the middle, is longer than a Str255 can hold, so the URL
  // and the stored path must both come through whole.
  ASSERT_GT(folder.size(), 255u);
  mkdir((server_->Root() + "/www").c_str(), 0755);
  Receiver r;
  std::string remote;
  const FTPUploadID upload = StartFileUpload(Server(*server_, "www"), folder, Ref(local + "/index.html"),
                                             Receiver::Callback, &r, remote, true);
  ASSERT_NE(upload, 0u);
  EXPECT_EQ(remote, "ftp://127.0.0.1:" + std::to_string(server_->Port()) + "/www/" + folder + "/");
  r.Wait(upload);
  ASSERT_FALSE(r.kinds.empty());
  EXPECT_EQ(r.kinds.back(), kFTPNotifyFinished);
  EXPECT_EQ(ReadFile(server_->Root() + "/www/" + folder + "/index.html"), "<p>deep</p>\n");
}
