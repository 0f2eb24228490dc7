// "Open With": the applications for a file from desktop entries, opening a
// file with a chosen one (its Exec line runs), items opened by FSRef, and
// application references kept in stored records by desktop-file id.
//
// The XDG data folders of this process are its own (set before GIO first
// reads them), so the desktop knows exactly the entries made here.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "CFArray.h"
#include "CFStringInternal.h"
#include "CFURL.h"
#include "Files.h"
#include "FilesInternal.h"
#include "HeadlessHost.h"
#include "LSInfo.h"
#include "LaunchServices.h"
#include "LaunchServicesInternal.h"
#include "PathFiles.h"

namespace {

namespace fs = std::filesystem;

// Built once per process, with the process id in its name so concurrent runs do not share files;
// every fixture lives under it.
const fs::path& Root() {
  static const fs::path root = fs::path(g_get_tmp_dir()) / ("openwith-" + std::to_string(getpid()));
  return root;
}

// Creates missing parent folders first and sets permissions after writing, so the marker script
// can be made executable with 0755.
void Write(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// MimeType takes a semicolon-terminated list, as the callers pass it.
std::string Entry(const std::string& name, const std::string& exec, const std::string& types) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=" + types + "\n";
}

// The desktop entries, made before anything asks GIO about applications.
class DesktopFixtures : public ::testing::Environment {
 public:
  // Sets XDG_DATA_HOME and XDG_DATA_DIRS before any GIO lookup, because GIO reads them once; the
  // user folder "data" and the system folder "system" then hold exactly the entries below.
  void SetUp() override {
    const fs::path& root = Root();
    fs::remove_all(root);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
    const fs::path marker = root / "marker.sh";
    // The marker writes each argument on its own line to opened.tmp and then renames it to opened,
    // so the test's wait loop never reads a half-written file.
    Write(marker, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (root / "opened").string() +
                      ".tmp' && mv '" + (root / "opened").string() + ".tmp' '" + (root / "opened").string() + "'\n",
          fs::perms(0755));
    Write(root / "data/applications/quorvel-editor.desktop",
          Entry("Test Editor", marker.string() + " %f", "application/x-php;text/html;"));
    // Inside a subfolder, this entry's desktop-file id is vendor-viewer.desktop, the id the system
    // cache and the stored-reference test use.
    Write(root / "system/applications/vendor/viewer.desktop",
          Entry("Test Viewer", marker.string() + " %u", "text/html;"));
    Write(root / "system/applications/quorvel-images.desktop",
          Entry("Test Images", marker.string() + " %f", "image/png;"));
    // What update-desktop-database writes: the desktop finds applications
    // for a type through it.
    Write(root / "data/applications/mimeinfo.cache",
          "[MIME Cache]\napplication/x-php=quorvel-editor.desktop;\ntext/html=quorvel-editor.desktop;\n"
          "text/plain=shared.desktop;\n");
    // Both caches list shared.desktop for text/plain, so the lookup must choose between two files
    // with one id.
    Write(root / "system/applications/mimeinfo.cache",
          "[MIME Cache]\ntext/html=vendor-viewer.desktop;\nimage/png=quorvel-images.desktop;\n"
          "text/plain=shared.desktop;\n");
    // The same id in both places: the user's own entry shadows the system's.
    Write(root / "system/applications/shared.desktop", Entry("System Shared", marker.string(), "text/plain;"));
    Write(root / "data/applications/shared.desktop", Entry("User Shared", marker.string(), "text/plain;"));
  }
  // Removes the whole tree after the last test.
  void TearDown() override { fs::remove_all(Root()); }
};

// Registered during static initialization so gtest runs SetUp before the first test; gtest owns
// and deletes the environment.
const auto* const kFixtures = ::testing::AddGlobalTestEnvironment(new DesktopFixtures);

std::string Path(const FSRef& ref) { return RefPath(ref, "(none)"); }

std::string Text(CFStringRef s) { return s ? __CFStringGetUTF8(s) : "(nil)"; }

CFURLRef FileURL(const fs::path& path) {
  FSRef ref = PathRef(path);
  return CFURLCreateFromFSRef(nullptr, &ref);
}

std::string URLText(CFURLRef url) { return __CFStringGetUTF8(CFURLGetString(url)); }

// The display names of the applications that view or edit the file.
std::set<std::string> OpenWithNames(const fs::path& file) {
  std::set<std::string> names;
  CFURLRef url = FileURL(file);
  // Both roles are asked for, so entries that only view and entries that edit are both counted.
  CFArrayRef apps = LSCopyApplicationURLsForURL(url, kLSRolesViewer | kLSRolesEditor);
  CFRelease(url);
  // apps is tested on every pass, so a null result yields an empty set.
  for (CFIndex i = 0; apps && i < CFArrayGetCount(apps); ++i) {
    CFStringRef name = nullptr;
    EXPECT_EQ(LSCopyDisplayNameForURL(static_cast<CFURLRef>(CFArrayGetValueAtIndex(apps, i)), &name), noErr);
    names.insert(Text(name));
    if (name) CFRelease(name);
  }
  if (apps) CFRelease(apps);
  return names;
}

class OpenWithTest : public ::testing::Test {
 protected:
  // Clears recorded launch requests so each test counts only those it makes.
  void SetUp() override {
    site = Root() / "site";
    fs::create_directories(site);
    HeadlessClearLaunchRequests();
  }
  void TearDown() override { fs::remove_all(site); }

  // Every page holds the same PHP text whatever its name, so only the name differs between cases.
  fs::path Page(const std::string& name) {
    Write(site / name, "<?php echo 1; ?>");
    return site / name;
  }

  fs::path site;
};

TEST_F(OpenWithTest, ApplicationsForAFileComeFromItsType) {
  struct {
    const char* file;
    std::set<std::string> names;
  } cases[] = {
      {"index.php", {"Test Editor"}},
      {"page.html", {"Test Editor", "Test Viewer"}},
      {"PAGE.HTM", {"Test Editor", "Test Viewer"}},
      {"logo.png", {"Test Images"}},
      // Text of no known kind is plain text; the user's entry shadows the system's.
      {"notes.quorvel-unknown", {"User Shared"}},
  };
  // Upper-case PAGE.HTM still maps to text/html, so extension matching ignores case; that type
  // finds the user's editor and the vendor viewer through the two caches.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(OpenWithNames(Page(c.file)), c.names);
  }
}

TEST_F(OpenWithTest, OpeningWithTheChosenApplicationRunsItsEntry) {
  // The space in the name checks that the path reaches the program as one argument.
  fs::path page = Page("my page.php");
  CFURLRef url = FileURL(page);
  CFArrayRef apps = LSCopyApplicationURLsForURL(url, kLSRolesViewer | kLSRolesEditor);
  ASSERT_NE(apps, nullptr);
  // Only the editor lists application/x-php, so exactly one application is expected.
  ASSERT_EQ(CFArrayGetCount(apps), 1);
  auto editor = static_cast<CFURLRef>(CFArrayGetValueAtIndex(apps, 0));

  fs::path opened = Root() / "opened";
  // Removing the old output first keeps the wait below from passing on a previous file.
  fs::remove(opened);
  ASSERT_EQ(LSOpenWithDesktop(editor, {url}), noErr);
  // The entry's program runs on its own; wait for what it writes.
  for (int i = 0; i < 2000 && !fs::exists(opened); ++i) g_usleep(10000);
  // The wait allows 2000 polls of 10 ms, 20 seconds; if the file never appears the text is empty
  // and the check fails.
  std::ifstream in(opened);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), page.string() + "\n") << "the path reaches the program as one argument";

  // Through the FSRef calls: headless, the request is recorded, not launched.
  FSRef app, doc = PathRef(page), launched;
  ASSERT_TRUE(CFURLGetFSRef(editor, &app));
  // One application and one item, with no parameters or launch flags.
  LSLaunchFSRefSpec spec{&app, 1, &doc, nullptr, 0, nullptr};
  ASSERT_EQ(LSOpenFromRefSpec(&spec, &launched), noErr);
  // The call reports the application it used, which must be the one given.
  EXPECT_EQ(FSCompareFSRefs(&launched, &app), noErr);
  // With no application given, the request is recorded with an empty application string.
  ASSERT_EQ(LSOpenFSRef(&doc, nullptr), noErr);
  auto requests = HeadlessCopyLaunchRequests();
  // Two requests, in call order: the explicit one, then the default one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].application, URLText(editor));
  EXPECT_EQ(requests[0].url, URLText(url));
  EXPECT_EQ(requests[1].application, "");
  EXPECT_EQ(requests[1].url, URLText(url));
  CFRelease(apps);
  CFRelease(url);
}

TEST_F(OpenWithTest, OpeningRefusesWhatDoesNotResolve) {
  fs::path page = Page("gone.php");
  // gone keeps the FSRef of a file removed on the next line; doc is then rebuilt for a file that
  // still exists.
  FSRef doc = PathRef(page), gone = PathRef(page);
  fs::remove(page);
  doc = PathRef(Page("here.php"));
  // zeros, all bytes zero, names no file.
  FSRef app = PathRef(Root() / "data/applications/quorvel-editor.desktop"), zeros{};
  struct {
    const char* what;
    LSLaunchFSRefSpec spec;
    OSStatus status;
  } cases[] = {
      {"no application, no item", {nullptr, 0, nullptr, nullptr, 0, nullptr}, paramErr},
      {"items missing", {&app, 1, nullptr, nullptr, 0, nullptr}, paramErr},
      {"an application that is no FSRef", {&zeros, 1, &doc, nullptr, 0, nullptr}, kLSApplicationNotFoundErr},
      {"an item deleted", {&app, 1, &gone, nullptr, 0, nullptr}, fnfErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FSRef launched;
    // Filled with 0xA5 so the check below proves a failed call zeroes the output; both the first
    // and the last byte must be 0.
    std::memset(&launched, 0xA5, sizeof launched);
    EXPECT_EQ(LSOpenFromRefSpec(&c.spec, &launched), c.status);
    EXPECT_EQ(launched.hidden[0] | launched.hidden[79], 0) << "no application is reported";
  }
  EXPECT_EQ(LSOpenFromRefSpec(nullptr, nullptr), paramErr);
  EXPECT_EQ(LSOpenFSRef(&gone, nullptr), fnfErr);
  EXPECT_EQ(LSOpenFSRef(nullptr, nullptr), paramErr);
  // None of the refused calls may leave a launch request behind.
  EXPECT_TRUE(HeadlessCopyLaunchRequests().empty());
}

TEST_F(OpenWithTest, StoredApplicationReferencesNameTheDesktopEntry) {
  const fs::path viewer = Root() / "system/applications/vendor/viewer.desktop";
  FSRef stored;
  FSRef app = PathRef(viewer);
  ASSERT_EQ(LSMakeStoredApplicationReference(&app, &stored), noErr);
  const char id[] = "vendor-viewer.desktop";
  // The id starts at byte 5, after a four-byte tag and a length byte; sizeof id - 1 drops the
  // terminating zero, so 21 bytes are compared.
  EXPECT_EQ(std::memcmp(stored.hidden + 5, id, sizeof id - 1), 0) << "the slot holds the desktop-file id";
  CFStringRef copied = nullptr;
  ASSERT_EQ(LSCopyApplicationDesktopID(&app, &copied), noErr);
  EXPECT_EQ(Text(copied), id);
  CFRelease(copied);

  // The next run: no FSRef of this one is known any more.
  files::RegistryReload();
  // After the reload, the stored id alone must lead back to the viewer's file.
  FSRef resolved;
  ASSERT_EQ(LSResolveStoredApplicationReference(&stored, &resolved), noErr);
  EXPECT_EQ(Path(resolved), viewer.string());

  // The id, not the path, decides: the user's own entry of that id wins.
  FSRef systemShared = PathRef(Root() / "system/applications/shared.desktop");
  // The system file's stored reference resolves to the user's file of the same id, because
  // resolving goes by id.
  ASSERT_EQ(LSMakeStoredApplicationReference(&systemShared, &stored), noErr);
  ASSERT_EQ(LSResolveStoredApplicationReference(&stored, &resolved), noErr);
  EXPECT_EQ(Path(resolved), (Root() / "data/applications/shared.desktop").string());

  // An application without an id (a program) is kept as its FSRef, and
  // FSRefs stored before keep resolving.
  FSRef program = PathRef(Root() / "marker.sh");
  ASSERT_EQ(LSMakeStoredApplicationReference(&program, &stored), noErr);
  // With no id, the stored reference is byte for byte the program's FSRef.
  EXPECT_EQ(std::memcmp(&stored, &program, sizeof stored), 0);
  files::RegistryReload();
  ASSERT_EQ(LSResolveStoredApplicationReference(&stored, &resolved), noErr);
  EXPECT_EQ(Path(resolved), (Root() / "marker.sh").string());
  // A plain program has no desktop id to copy.
  EXPECT_EQ(LSCopyApplicationDesktopID(&program, &copied), kLSApplicationNotFoundErr);
}

TEST_F(OpenWithTest, StoredReferencesThatNameNoApplication) {
  FSRef page = PathRef(Page("index.php")), zeros{}, stored, resolved;
  // A page, an all-zero reference and null all fail alike, since none names an application.
  EXPECT_EQ(LSMakeStoredApplicationReference(&page, &stored), kLSApplicationNotFoundErr);
  EXPECT_EQ(LSMakeStoredApplicationReference(&zeros, &stored), kLSApplicationNotFoundErr);
  EXPECT_EQ(LSMakeStoredApplicationReference(nullptr, &stored), kLSApplicationNotFoundErr);

  // Builds a stored reference from raw bytes: a four-byte tag, a length byte, then the id; the
  // rest stays zero.
  auto slot = [](const char* bytes, size_t n) {
    FSRef r{};
    std::memcpy(r.hidden, bytes, n);
    return r;
  };
  // The lengths: 17 is 4 + 1 + 12 for gone.desktop; 14 is 4 + 1 + 9 with a length byte of 0; 19 is
  // 4 + 1 + 14 for shared.desktop with a length byte of 3, shorter than the id written.
  struct {
    const char* what;
    FSRef stored;
  } cases[] = {
      {"an empty slot", zeros},
      {"an id no entry has", slot("QAPP\x0cgone.desktop", 17)},
      {"an id with no length", slot("QAPP\x00x.desktop", 14)},
      {"an id longer than it says", slot("QAPP\x03shared.desktop", 19)},
      {"a file that is no application", page},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled with 0xA5 so the check proves a failed resolve zeroes the output.
    std::memset(&resolved, 0xA5, sizeof resolved);
    EXPECT_EQ(LSResolveStoredApplicationReference(&c.stored, &resolved), kLSApplicationNotFoundErr);
    EXPECT_EQ(resolved.hidden[0] | resolved.hidden[79], 0);
  }
  // A length byte of 14 matches shared.desktop, so the same id that fails above with 3 resolves
  // here.
  FSRef good = slot("QAPP\x0eshared.desktop", 19);
  EXPECT_EQ(LSResolveStoredApplicationReference(&good, &resolved), noErr);
  EXPECT_EQ(LSResolveStoredApplicationReference(nullptr, &resolved), paramErr);
}

TEST_F(OpenWithTest, HidingAnExtensionLeavesTheNameAsItIs) {
  fs::path bundle = site / "My Site.qvproj";
  fs::create_directories(bundle);
  FSRef ref = PathRef(bundle);
  // Both settings must leave the display name with its extension.
  for (Boolean hide : {true, false}) {
    EXPECT_EQ(LSSetExtensionHiddenForRef(&ref, hide), noErr);
    CFStringRef name = nullptr;
    ASSERT_EQ(LSCopyDisplayNameForRef(&ref, &name), noErr);
    EXPECT_EQ(Text(name), "My Site.qvproj");
    CFRelease(name);
  }
  // Once the folder is gone, the reference no longer resolves and the call reports fnfErr.
  fs::remove(bundle);
  EXPECT_EQ(LSSetExtensionHiddenForRef(&ref, true), fnfErr);
  EXPECT_EQ(LSSetExtensionHiddenForRef(nullptr, true), paramErr);
}

}  // namespace
