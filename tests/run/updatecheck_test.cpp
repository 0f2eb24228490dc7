// The update check: version comparison, the version file's line, and the
// whole check against a real FTP server on 127.0.0.1 (newer, older, skipped
// versions; the notes and the update file downloaded).
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AppleEvents.h"
#include "CFRunLoop.h"
#include "CFString.h"
#include "Folders.h"
#include "HIView.h"
#include "HeadlessHost.h"
#include "LoopbackFTPServer.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "UpdateManager.h"
#include "FileBytes.h"

namespace {

TEST(UpdateVersions, DottedNumbersCompareComponentByComponent) {
  struct Case {
    const char* offered;
    const char* current;
    bool newer;
  } cases[] = {
      {"2.0.10", "2.0.3", true},  {"2.1", "2.0.3", true},     {"2.0", "2.0.3", false},
      {"2.0.3", "2.0.3", false},  {"2.0.3.1", "2.0.3", true}, {"2.0.3.0", "2.0.3", false},
      {"3", "2.0.3", true},       {"2", "2.0.3", false},      {"1.9.9", "2.0.3", false},
      {"10.0", "9.9.9", true},    {"2.0b", "2.0.3", false},   {"", "2.0.3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bool(IsNewerVersion(c.offered, c.current)), c.newer) << c.offered;
}

TEST(UpdateVersions, TheVersionLineIsCutAtItsEndSplitAndTrimmed) {
  struct Case {
    std::string text;
    std::string version, file;
    bool major;
  } cases[] = {
      {"2.1|public_html/updates/q-2.1.tgz|no", "2.1", "public_html/updates/q-2.1.tgz", false},
      {" 2.1 | up.tgz | yes \r\nmore|lines|yes", "2.1", "up.tgz", true},
      {"2.1|up.tgz|YES\n", "2.1", "up.tgz", false},
      {"2.2\n", "2.2", "", false},
      {"", "", "", false},
      {"2.3|" + std::string(300, 'x') + "|yes", "2.3", std::string(251, 'x'), false},
  };
  for (const Case& c : cases) {
    UpdateVersionLine line = ParseVersionLine(c.text.data(), c.text.size());
    EXPECT_EQ(line.version.str(), c.version) << c.text;
    EXPECT_EQ(line.updateFile.str(), c.file) << c.text;
    EXPECT_EQ(bool(line.majorUpdate), c.major) << c.text;
  }
  // A block without a line end is never read past its length.
  const char unterminated[] = {'2', '.', '4', '|', 'f'};
  EXPECT_EQ(ParseVersionLine(unterminated, sizeof unterminated).updateFile.str(), "f");
}

WindowRef UpdateWindow() {
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    CFStringRef title = nullptr;
    if (CopyWindowTitleAsCFString(w, &title) != noErr || title == nullptr) continue;
    bool match = CFStringCompare(title, CFSTR("Software Update"), 0) == kCFCompareEqualTo;
    CFRelease(title);
    if (match && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

std::string Text(WindowRef window, OSType signature) {
  HIViewRef view = nullptr;
  if (HIViewFindByID(HIViewGetRoot(window), HIViewID{signature, 128}, &view) != noErr) return "<none>";
  CFStringRef text = HIViewCopyText(view);
  char buffer[1024] = {};
  if (text != nullptr) {
    CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(text);
  }
  return buffer;
}

// Runs the loop until the condition holds (a limit, not a timing).
template <typename F>
bool RunUntil(F done) {
  for (int i = 0; i < 100 && !done(); ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
  return done();
}

TEST(UpdateNames, TheSavedNameIsALastComponentThatHidesNothingAndANumberedOneKeepsItsExtension) {
  struct Case {
    const char* path;
    const char* saved;
    const char* second;
  } cases[] = {
      {"public_html/updates/quorvel-2.1.tar.gz", "quorvel-2.1.tar.gz", "quorvel-2.1 (2).tar.gz"},
      {"public_html/updates/.bashrc", "bashrc", "bashrc (2)"},
      {"..profile", "profile", "profile (2)"},
      {"updates/...", "download", "download (2)"},
      {"notes.txt", "notes.txt", "notes (2).txt"},
      {"a/b\nc.zip", "b_c.zip", "b_c (2).zip"},
      {"archive.tar.bz2", "archive.tar.bz2", "archive (2).tar.bz2"},
      {"updates/", "download", "download (2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TDownloadFileStream::SavedName(c.path), c.saved) << c.path;
    EXPECT_EQ(TDownloadFileStream::NumberedName(c.saved, 2), c.second) << c.path;
  }
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A home of the test's own, whose user folders say there is no desktop
    // folder (the home folder itself, as xdg-user-dirs writes then).
    std::string base = std::string(getenv("TMPDIR")) + "/update-home.XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    home_ = base;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
      saved_.emplace_back(name, getenv(name) != nullptr ? getenv(name) : "");
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
    mkdir((home_ + "/.config").c_str(), 0700);
    mkdir((home_ + "/Downloads").c_str(), 0755);
    WriteFile(home_ + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    server_ = std::make_unique<LoopbackFTPServer>(true);
    ASSERT_TRUE(server_->Ready());
    mkdir((server_->Root() + "/public_html").c_str(), 0755);
    mkdir((server_->Root() + "/public_html/updates").c_str(), 0755);
    WriteFile(server_->Root() + "/public_html/updates/changes.html", "<html><body><h1>New in 2.1</h1></body></html>");
    WriteFile(server_->Root() + "/public_html/updates/quorvel-2.1.tar.gz", "the update");
    std::string path = std::string(getenv("TMPDIR")) + "/update-prefs.plist";
    std::remove(path.c_str());
    std::fclose(std::fopen(path.c_str(), "w"));
    FSRef ref;
    FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
    prefs_ = new TPreferenceHandlerFile();
    prefs_->SetFile(ref);
    info_.host = Str255("127.0.0.1:" + std::to_string(server_->Port()));
    info_.user = LoopbackFTPServer::kUser;
    info_.password = LoopbackFTPServer::kPassword;
    info_.version = "2.0.3";
    info_.changesPath = "public_html/updates/changes.html";
    info_.versionPath = "public_html/updates/updates.txt";
  }
  void TearDown() override {
    if (WindowRef w = UpdateWindow())
      if (TWindow* object = GetWindowObject(w)) object->Remove();
    prefs_->Release();
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    std::system(("rm -rf '" + home_ + "'").c_str());
  }
  // The names in a folder, sorted.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Starts the update download and runs it to its end.
  void Download(TUpdateManagerWindow* window) {
    HICommand ok = {0, kHICommandOK, {nullptr, 0}};
    SInt32 result = eventNotHandledErr;
    window->ProcessCommand(ok, nullptr, result);
    ASSERT_TRUE(RunUntil([&] { return window->stream == nullptr; }));
  }
  // Runs one check to its end; the update window, if it opened.
  WindowRef Check(const std::string& versionFile) {
    WriteFile(server_->Root() + "/public_html/updates/updates.txt", versionFile);
    FTPStreamHandle handle = CheckForUpdates(info_, prefs_);
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(RunUntil([&] { return TFTPStream::FromHandle(handle) == nullptr; }));
    return UpdateWindow();
  }

  std::unique_ptr<LoopbackFTPServer> server_;
  TPreferenceHandlerFile* prefs_ = nullptr;
  UpdateConnectionInfo info_;
  std::string home_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(UpdateCheckTest, OnlyANewerVersionThatWasNotSkippedOpensTheWindow) {
  EXPECT_EQ(Check("2.0.3|public_html/updates/quorvel-2.0.3.tar.gz|no\n"), nullptr);
  EXPECT_EQ(Check("2.0.2|public_html/updates/quorvel-2.0.2.tar.gz|no\n"), nullptr);

  prefs_->SetBooleanValue("UpdateManagerDontAsk", true);
  prefs_->SetStringValue("UpdateManagerDenyVersion", "2.1");
  EXPECT_EQ(Check("2.1|public_html/updates/quorvel-2.1.tar.gz|no\n"), nullptr);
  WindowRef w = Check("2.2|public_html/updates/quorvel-2.1.tar.gz|no\n");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w, 'TEXT'), "There is a new version 2.2 available for download.");
  // Closed with the box off: the version is kept, asking again is on.
  GetWindowObject(w)->Remove();
  EXPECT_EQ(prefs_->GetStringValue("UpdateManagerDenyVersion").str(), "2.2");
  EXPECT_FALSE(prefs_->GetBooleanValue("UpdateManagerDontAsk"));

  // No host: no check at all.
  UpdateConnectionInfo none = info_;
  none.host = "";
  EXPECT_EQ(CheckForUpdates(none, prefs_), 0u);
}

TEST_F(UpdateCheckTest, TheWindowShowsTheNotesAndDownloadsTheUpdateToTheDownloadsFolder) {
  WindowRef w = Check("2.1|public_html/updates/quorvel-2.1.tar.gz|no\n");
  ASSERT_NE(w, nullptr);
  auto* window = static_cast<TUpdateManagerWindow*>(GetWindowObject(w));
  ASSERT_TRUE(RunUntil([&] { return window->changes == nullptr; }));
  const std::string arrived = home_ + "/Downloads/quorvel-2.1.tar.gz";

  HeadlessClearRevealRequests();
  HeadlessClearLaunchRequests();
  Download(window);
  EXPECT_EQ(ReadFile(arrived), "the update");
  // The file is shown in the file manager, never opened, and the window
  // says where it is and that nothing vouches for it.
  EXPECT_EQ(HeadlessCopyRevealRequests(), std::vector<std::string>{arrived});
  EXPECT_TRUE(HeadlessCopyLaunchRequests().empty());
  EXPECT_NE(Text(w, 'TEXT').find("came unverified"), std::string::npos) << Text(w, 'TEXT');
  EXPECT_NE(Text(w, 'TEXT').find("\"quorvel-2.1.tar.gz\" in " + home_ + "/Downloads"), std::string::npos)
      << Text(w, 'TEXT');

  // Downloaded again: a name of its own beside the first.
  Download(window);
  EXPECT_EQ(ReadFile(home_ + "/Downloads/quorvel-2.1 (2).tar.gz"), "the update");
  EXPECT_EQ(ReadFile(arrived), "the update");

  // A missing update file is told, naming it, and can be tried again.
  window->updateFile = "public_html/updates/gone-2.1.tar.gz";
  Download(window);
  EXPECT_NE(Text(w, 'TEXT').find("occurred while downloading gone-2.1.tar.gz."), std::string::npos) << Text(w, 'TEXT');
  HIViewRef button = nullptr;
  HIViewFindByID(HIViewGetRoot(w), HIViewID{'UPDA', 128}, &button);
  EXPECT_TRUE(IsControlEnabled(button));
}

// The server names the file: it never replaces one of the user's, never
// becomes a hidden file, and is kept only with the size the server
// announced. Nothing of a failed download stays behind.
TEST_F(UpdateCheckTest, TheUpdateNeverReplacesAFileAndMustHaveTheAnnouncedSize) {
  const std::string updates = server_->Root() + "/public_html/updates/";
  WriteFile(updates + ".bashrc", "echo owned\n");
  WriteFile(updates + "wrongsize-2.1.tar.gz", "cut short");
  WriteFile(updates + "nosize-2.1.tar.gz", "unannounced");
  WriteFile(home_ + "/.bashrc", "# mine\n");
  WriteFile(home_ + "/Downloads/bashrc", "also mine\n");
  WindowRef w = Check("2.1|public_html/updates/.bashrc|no\n");
  ASSERT_NE(w, nullptr);
  auto* window = static_cast<TUpdateManagerWindow*>(GetWindowObject(w));
  ASSERT_TRUE(RunUntil([&] { return window->changes == nullptr; }));
  Download(window);
  EXPECT_EQ(ReadFile(home_ + "/.bashrc"), "# mine\n");
  EXPECT_EQ(ReadFile(home_ + "/Downloads/bashrc"), "also mine\n");
  EXPECT_EQ(ReadFile(home_ + "/Downloads/bashrc (2)"), "echo owned\n");

  // A file shorter than announced is not kept, nor one whose size the
  // server does not tell.
  for (const char* name : {"wrongsize-2.1.tar.gz", "nosize-2.1.tar.gz"}) {
    window->updateFile = Str255(std::string("public_html/updates/") + name);
    Download(window);
    EXPECT_NE(Text(w, 'TEXT').find("occurred while downloading"), std::string::npos) << Text(w, 'TEXT');
  }
  EXPECT_NE(Text(w, 'TEXT').find("did not announce the size of nosize-2.1.tar.gz"), std::string::npos)
      << Text(w, 'TEXT');
  EXPECT_EQ(Names(home_ + "/Downloads"), (std::vector<std::string>{"bashrc", "bashrc (2)"}));
  EXPECT_EQ(Names(home_), (std::vector<std::string>{".bashrc", ".config", "Downloads"}));
}

// With neither a Downloads nor a desktop folder of its own, the update goes
// into a Downloads folder made for it, never into the home folder.
TEST_F(UpdateCheckTest, WithoutDownloadsOrDesktopFolderAFolderIsMadeNotTheHome) {
  WriteFile(home_ + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME\"\n");
  rmdir((home_ + "/Downloads").c_str());
  FSRef folder{};
  ASSERT_TRUE(UpdateDownloadFolder(&folder));
  UInt8 path[4096] = {};
  FSRefMakePath(&folder, path, sizeof path);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), home_ + "/Downloads");
  // A desktop folder of its own is taken when there is no Downloads folder.
  rmdir((home_ + "/Downloads").c_str());
  mkdir((home_ + "/Desk").c_str(), 0755);
  WriteFile(home_ + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/\"\n");
  ASSERT_TRUE(UpdateDownloadFolder(&folder));
  FSRefMakePath(&folder, path, sizeof path);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), home_ + "/Desk");
}

// The change notes reach no server: every load from the network is refused
// by the page's own policy, and its refresh instruction is not one.
TEST(UpdateNotes, TheNotesPageLoadsNothingAndFollowsNoRefresh) {
  const std::string page =
      "<html><head><META HTTP-EQUIV=\"refresh\" content=\"0; url=http://example.org/read\"></head>"
      "<body><img src=\"http://example.org/pixel.png\"></body></html>";
  const std::string html = ChangesPageHTML(page);
  EXPECT_EQ(html.rfind("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';", 0), 0u) << html;
  EXPECT_EQ(html.find("HTTP-EQUIV"), std::string::npos) << html;
  EXPECT_EQ(html.find("http-equiv", 10), std::string::npos) << html;
  EXPECT_NE(html.find("<body><img src=\"http://example.org/pixel.png\"></body>"), std::string::npos);
}

TEST_F(UpdateCheckTest, AMajorUpdateCannotBeDownloaded) {
  WindowRef w = Check("3.0|public_html/updates/quorvel-3.0.tar.gz|yes\n");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w, 'TEXT'),
            "There is a new version 3.0 available. However, this is a major update and must be purchased from the "
            "web site.");
  HIViewRef button = nullptr;
  HIViewFindByID(HIViewGetRoot(w), HIViewID{'UPDA', 128}, &button);
  EXPECT_FALSE(IsControlEnabled(button));
}

}  // namespace
