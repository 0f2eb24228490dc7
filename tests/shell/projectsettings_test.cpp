// The project settings and file information windows over a project copied
// from the shipped template: their interface files hold the controls the
// code looks up, with the keys and item texts the project file keeps; what
// the user sets reaches project.plist on disk and shows again when the
// window opens anew; one window at a time, which never edits a project or
// file other than the one it shows, and never outlives its project.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppShellTestSupport.h"
#include "ApplicationFramework.h"
#include "CFArray.h"
#include "CFData.h"
#include "CFPreferenceUtilities.h"
#include "CFTree.h"
#include "DataBrowser.h"
#include "HIView.h"
#include "IBCarbonRuntime.h"
#include "MacWindows.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "ProjectRecords.h"
#include "TDemoApplicationUnit.h"
#include "TEditorWindowUnit.h"
#include "TFileInfoUnit.h"
#include "TProjectInfoUnit.h"
#include "TProjectUnit.h"
#include "TUserPathsBrowserUnit.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"
#include "PathFiles.h"
#include "StoredFTPServers.h"
#include "CFStringText.h"
#include "CommandEvents.h"

namespace {

namespace fs = std::filesystem;
using appshell::ReadPropertyList;
using appshell::StringOf;

// Converts through CFStringText with an empty string as its fallback argument. MenuTexts passes
// titles here that can still be null when the copy did not fill them.
std::string Text(CFStringRef s) { return CFStringText(s, ""); }

// A null view gives "" instead of calling ViewTextOf. A control that Find could not locate then
// shows up as a text mismatch, not a crash.
std::string ViewText(HIViewRef view) { return view != nullptr ? ViewTextOf(view) : ""; }

// Lists a pop-up's item texts in menu order so they can be compared whole against tables such as
// kRunModes. A null pop-up, or one without a menu, gives an empty vector.
std::vector<std::string> MenuTexts(HIViewRef popup) {
  std::vector<std::string> texts;
  MenuRef menu = popup != nullptr ? HIViewGetMenu(popup) : nullptr;
  if (menu == nullptr) return texts;
  // Menu items are numbered from 1, so the loop runs from 1 through the count inclusive.
  for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
    MenuItemAttributes attributes = 0;
    GetMenuItemAttributes(menu, i, &attributes);
    // Separators are recorded as "-" whatever text they carry, which is why WithDefault and the
    // expected tables write "-" in those places.
    if (attributes & kMenuItemAttrSeparator) {
      texts.push_back("-");
      continue;
    }
    // The title starts as null, so a failed copy leaves it null and the release below is skipped.
    CFStringRef title = nullptr;
    CopyMenuItemTextAsCFString(menu, i, &title);
    texts.push_back(Text(title));
    if (title != nullptr) CFRelease(title);
  }
  return texts;
}

std::string Chosen(HIViewRef popup) {
  const std::vector<std::string> texts = MenuTexts(popup);
  const SInt32 value = popup != nullptr ? GetControl32BitValue(popup) : 0;
  return value >= 1 && size_t(value) <= texts.size() ? texts[size_t(value) - 1] : "<none>";
}

// Picks the first item whose text matches. "Main" at vector index 2 sets the value to 3. With no
// match it records a non-fatal failure and leaves the value unchanged.
void Choose(HIViewRef popup, const std::string& text) {
  const std::vector<std::string> texts = MenuTexts(popup);
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) {
      SetControl32BitValue(popup, SInt32(i + 1));
      return;
    }
  ADD_FAILURE() << "no item " << text;
}

// Builds a UTF-8 CFString for the view and releases the test's own reference once HIViewSetText
// has been called.
void SetText(HIViewRef view, const char* text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  HIViewSetText(view, s);
  CFRelease(s);
}

// Tests drive panes and buttons by command ID. For example 'PATH' switches to the Paths pane,
// '+PAT' adds a path and kHICommandTWindowClose closes the window.
void Command(TWindow* window, UInt32 command) {
  ProcessCommandID(window, command);
}

// HIViewFind takes the id before the signature. A null window, or one without a WindowRef, gives
// null, which the helpers above tolerate.
HIViewRef Find(TWindow* window, OSType signature, SInt32 id) {
  return window != nullptr && window->window != nullptr ? HIViewFind(id, signature, window->window) : nullptr;
}

// The rows of a list, in order, as their records' bytes.
std::vector<std::string> Rows(TBrowser* list) {
  std::vector<std::string> rows;
  // A missing list or tree gives no rows. This is why tests check TBrowser::IsLive before
  // counting.
  if (list == nullptr || list->TREE == nullptr) return rows;
  for (CFIndex i = 0; i < CFTreeGetChildCount(list->TREE); ++i) {
    // Nodes without a record are skipped, so the row count can be lower than the tree's child
    // count.
    NodeInfoPtr node = BrackenrowGetNode(CFTreeGetChildAtIndex(list->TREE, i));
    if (node != nullptr && node->DATA != nullptr)
      rows.emplace_back(static_cast<const char*>(node->DATA), size_t(GetPtrSize(static_cast<Ptr>(node->DATA))));
  }
  return rows;
}

void SelectRow(TBrowser* list, CFIndex row) {
  // The browser's item ID is the node's INDEX, not its position in the tree, so the position is
  // mapped through the node first.
  NodeInfoPtr node = BrackenrowGetNode(CFTreeGetChildAtIndex(list->TREE, row));
  ASSERT_NE(node, nullptr);
  const DataBrowserItemID item = DataBrowserItemID(node->INDEX);
  // kDataBrowserItemsAssign replaces the whole selection, so exactly this one row is selected
  // before a delete command.
  SetDataBrowserSelectedItems(list->VIEW, 1, &item, kDataBrowserItemsAssign);
}

// A dictionary of the property list on disk (the caller releases it).
CFDictionaryRef ReadDictionary(const fs::path& path) {
  CFPropertyListRef list = ReadPropertyList(path.string());
  // A file whose root is not a dictionary is released and reported as null, so callers only need
  // to check for null.
  if (list != nullptr && CFGetTypeID(list) != CFDictionaryGetTypeID()) {
    CFRelease(list);
    list = nullptr;
  }
  return static_cast<CFDictionaryRef>(list);
}

// Returns a borrowed value, not retained, which lives only as long as the dictionary. A null
// dictionary gives null, so a lookup inside a missing file entry also gives null.
CFTypeRef Value(CFDictionaryRef dictionary, const char* key) {
  if (dictionary == nullptr) return nullptr;
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef value = CFDictionaryGetValue(dictionary, k);
  CFRelease(k);
  return value;
}

// Each element is taken as CFData holding one encoded UserPathInfo. A null or non-array value
// gives an empty list.
std::vector<UserPathInfo> StoredPaths(CFTypeRef array) {
  std::vector<UserPathInfo> paths;
  if (array == nullptr || CFGetTypeID(array) != CFArrayGetTypeID()) return paths;
  for (CFIndex i = 0; i < CFArrayGetCount(CFArrayRef(array)); ++i) {
    auto data = static_cast<CFDataRef>(CFArrayGetValueAtIndex(CFArrayRef(array), i));
    paths.push_back(DecodeUserPathInfo(CFDataGetBytePtr(data), CFDataGetLength(data)));
  }
  return paths;
}

// Only enabled entries count, and path and kind must both match.
bool HasPath(const std::vector<UserPathInfo>& paths, const char* path, SInt16 kind) {
  for (const UserPathInfo& info : paths)
    if (info.enabled && info.path == path && info.kind == kind) return true;
  return false;
}

// A project made as the program makes one: the shipped template copied, its
// Sources folder beside the bundle.
struct TemplateProject {
  // folder is a fresh folder under TMPDIR; bundle is the copied .qvproj inside it.
  fs::path folder, bundle;
  // Held until the destructor releases it; the closing-project test depends on that release.
  TProject* project = nullptr;
  TemplateProject(const std::string& name) {
    folder = fs::path(getenv("TMPDIR")) / ("settings-" + name);
    // Wiping the folder first keeps a folder left from an earlier run from carrying old settings
    // into the copy or making the recursive copy fail on existing files.
    fs::remove_all(folder);
    const fs::path shipped = fs::path(appshell::BuiltResources()) / "Templates" / "(project template)";
    fs::create_directories(folder);
    // The bundle takes the test's name, so the General pane shows, for example, "Site.qvproj".
    fs::copy(shipped / "(bundle).qvproj", folder / (name + ".qvproj"), fs::copy_options::recursive);
    fs::create_directories(folder / "Sources");
    bundle = folder / (name + ".qvproj");
    project = CreateProjectPane(PathRef(bundle));
  }
  // Releasing the project is what the closing-project test treats as the project going away.
  ~TemplateProject() {
    if (project != nullptr) project->Release();
  }
  // The project's settings file inside the bundle. Tests read it straight from disk to see what
  // the windows wrote.
  fs::path Plist() const { return bundle / "Contents/Resources/Preferences/project.plist"; }
  FSRef Bundle() const { return PathRef(bundle); }
  // Writes the file, replacing any earlier contents, and returns its ref. By default it holds a
  // one-line PHP script.
  FSRef Source(const std::string& name, const std::string& text = "<?php echo 1; ?>\n") const {
    std::ofstream(folder / "Sources" / name) << text;
    return PathRef(folder / "Sources" / name);
  }
  // The project's preference handler, which both windows are opened with.
  TPreferenceHandler* Prefs() const { return project->projectPreferences; }
};

class ProjectSettingsTest : public ::testing::Test {
 protected:
  // An application preference file under TMPDIR, emptied in every SetUp.
  TPreferenceHandlerFile* application = nullptr;
  // The global AppPrefs from before the test, put back in TearDown.
  TPreferenceHandler* savedAppPrefs = nullptr;

  void SetUp() override {
    appshell::PrepareAppBundle();
    RegisterToolbarViewClass();
    const fs::path prefs = fs::path(getenv("TMPDIR")) / "settings-app.plist";
    // Emptying the file keeps servers stored by earlier tests out of it, so the server pop-up
    // holds exactly "None", a separator and "Main".
    std::ofstream(prefs) << "";
    application = new TPreferenceHandlerFile();
    application->SetFile(PathRef(prefs));
    // One server, with a root folder, that the pop-ups offer.
    FTPServerInfo server = NewFTPServerInfo();
    server.Name = "Main";
    server.Host = "ftp.example.test";
    server.RootFolder = "www";
    StoreOneFTPServer(application, server);
    // The windows read the global AppPrefs, so this handler is swapped in for the test's length.
    savedAppPrefs = AppPrefs;
    AppPrefs = application;
  }
  void TearDown() override {
    // Closes any window a test left open, so every test starts with neither window showing. This
    // happens before AppPrefs is restored.
    if (TProjectInfo* open = GetProjectInfoWindow()) {
      SInt32 status = 0;
      open->Close(status);
    }
    if (TFileInfo* open = GetFileInfoWindow()) {
      SInt32 status = 0;
      open->Close(status);
    }
    AppPrefs = savedAppPrefs;
    application->Release();
  }
};

// ---------------------------------------------------------------------------
// The interface files

struct Expected {
  // The name of the pane's window in the interface file.
  const char* pane;
  // signature and id are the pair HIViewFind uses to locate the control.
  OSType signature;
  SInt32 id;
  // The expected control kind, compared with what GetControlKind reports.
  OSType kind;
  const char* key;                  // the control's preference key; nil: none
  std::vector<std::string> items;   // a pop-up's item texts ("-" a separator); empty: not checked
};

// The run-mode texts in menu order. The same texts are what project.plist stores, for example
// "Check Syntax".
const std::vector<std::string> kRunModes = {"Run & Debug", "Run & Preview", "Run in Terminal Mode", "Check Syntax"};
const std::vector<std::string> kPreviewModes = {"Disk", "Server", "Localhost"};

// File-level pop-ups put "Default" and a separator before the modes. kPreviewModes becomes
// {"Default", "-", "Disk", "Server", "Localhost"}.
std::vector<std::string> WithDefault(const std::vector<std::string>& items) {
  std::vector<std::string> out = {"Default", "-"};
  out.insert(out.end(), items.begin(), items.end());
  return out;
}

// Opens the named interface file and checks that MainWindow loads. It then checks each table row's
// control for kind, preference key and, when given, item texts, creating each pane window only
// once.
void CheckPanes(const char* file, const std::vector<Expected>& table) {
  IBNibRef nib = nullptr;
  CFStringRef name = CFStringCreateWithCString(nullptr, file, kCFStringEncodingUTF8);
  ASSERT_EQ(CreateNibReference(name, &nib), noErr) << file;
  CFRelease(name);
  WindowRef main = nullptr;
  // MainWindow is only checked for loading and is disposed at once.
  EXPECT_EQ(CreateWindowFromNib(nib, CFSTR("MainWindow"), &main), noErr) << file;
  if (main != nullptr) DisposeWindow(main);
  std::map<std::string, WindowRef> panes;
  for (const Expected& e : table) {
    // operator[] inserts a null entry the first time a pane name appears, so each pane window is
    // created once and reused by later rows.
    WindowRef& pane = panes[e.pane];
    if (pane == nullptr) {
      CFStringRef paneName = CFStringCreateWithCString(nullptr, e.pane, kCFStringEncodingUTF8);
      ASSERT_EQ(CreateWindowFromNib(nib, paneName, &pane), noErr) << file << " / " << e.pane;
      CFRelease(paneName);
      // Every pane is expected to hold a 'PANE' 128 view; this is checked once, when the pane is
      // first created.
      EXPECT_NE(HIViewFind(128, 'PANE', pane), nullptr) << e.pane;
    }
    HIViewRef view = HIViewFind(e.id, e.signature, pane);
    const std::string what = std::string(file) + " / " + e.pane + " " + std::string(FCCToString(e.signature).view()) +
                             " " + std::to_string(e.id);
    ASSERT_NE(view, nullptr) << what;
    ControlKind kind{};
    GetControlKind(view, &kind);
    EXPECT_EQ(kind.kind, e.kind) << what << " is a " << FCCToString(kind.kind).str();
    // A row without a key is compared against "", so a stray key on such a control also fails.
    EXPECT_EQ(CFPreferencesGetKey(view).str(), e.key ? e.key : "") << what;
    if (!e.items.empty()) {
      EXPECT_EQ(MenuTexts(view), e.items) << what;
    }
  }
  // Pane windows are disposed before the nib reference is.
  for (auto& [paneName, window] : panes) DisposeWindow(window);
  DisposeNibReference(nib);
}

TEST_F(ProjectSettingsTest, InterfaceFilesHoldTheControlsTheirCodeLooksUp) {
  CheckPanes("ProjectInfo",
             {
                 {"General", 'PREF', 128, 'well', nullptr, {}},
                 {"General", 'PREF', 129, 'stxt', nullptr, {}},
                 {"General", 'MODE', 129, 'popb', "ProjectRunMode", kRunModes},
                 {"General", 'MODE', 128, 'popb', "ProjectMode", kPreviewModes},
                 {"General", 'SERV', 128, 'popb', "ProjectServer", {}},
                 {"Paths", 'PATH', 128, 'datb', "UserPaths", {}},
                 {"Paths", '+PAT', 128, 'bevl', nullptr, {}},
                 {"Paths", '-PAT', 128, 'bevl', nullptr, {}},
                 {"Preview", 'PATH', 128, 'datb', "ProjectPreviewPaths", {}},
                 {"Preview", '+PPT', 128, 'bevl', nullptr, {}},
                 {"Preview", '-PPT', 128, 'bevl', nullptr, {}},
             });
  CheckPanes("FileInfo",
             {
                 {"General", 'PREF', 128, 'well', nullptr, {}},
                 {"General", 'PREF', 129, 'stxt', nullptr, {}},
                 {"General", 'PREF', 130, 'stxt', nullptr, {}},
                 {"General", 'PREF', 131, 'stxt', nullptr, {}},
                 {"General", 'PREF', 132, 'stxt', nullptr, {}},
                 {"General", 'PREF', 137, 'stxt', nullptr, {}},
                 {"General", 'PREF', 135, 'popb', "FileInfoPreviewMode", WithDefault(kPreviewModes)},
                 {"General", 'PREF', 136, 'popb', "FileInfoRunMode", WithDefault(kRunModes)},
                 {"General", 'PATH', 128, 'cbbx', "FileInfoPath", {}},
                 {"Script", 'ARGU', 128, 'datb', "FileInfoArguments", {}},
                 {"Script", '+ARG', 128, 'bevl', nullptr, {}},
                 {"Script", '-ARG', 128, 'bevl', nullptr, {}},
                 {"FTP", 'SERV', 128, 'popb', "FileInfoServer", {}},
                 {"Preview", 'PATH', 128, 'datb', "FileInfoPreviewPaths", {}},
                 {"Preview", '+PAT', 128, 'bevl', nullptr, {}},
                 {"Preview", '-PAT', 128, 'bevl', nullptr, {}},
             });

  // Every key of a file's entry has a control that edits it.
  IBNibRef nib = nullptr;
  // Second pass: gathers every preference key across all five FileInfo panes, including Notes,
  // which the table above leaves out.
  ASSERT_EQ(CreateNibReference(CFSTR("FileInfo"), &nib), noErr);
  std::set<std::string> keys;
  for (const char* pane : {"General", "Script", "FTP", "Preview", "Notes"}) {
    WindowRef window = nullptr;
    CFStringRef paneName = CFStringCreateWithCString(nullptr, pane, kCFStringEncodingUTF8);
    ASSERT_EQ(CreateWindowFromNib(nib, paneName, &window), noErr) << pane;
    CFRelease(paneName);
    // The lambda captures nothing, so it converts to the plain function pointer the call takes.
    // The set reaches it through the data pointer.
    CFPreferencesApplyFunction(
        HIViewGetRoot(window),
        [](ControlRef, const ControlKind&, const Str255& key, void* data) {
          static_cast<std::set<std::string>*>(data)->insert(key.str());
        },
        &keys);
    DisposeWindow(window);
  }
  DisposeNibReference(nib);
  // Each stored key of a file entry must belong to some control, or that value could never be
  // edited.
  for (const char* key : {kFileInfoPreviewMode, kFileInfoRunMode, kFileInfoPreviewExternal, kFileInfoServer,
                          kFileInfoLabel, kFileInfoDirectory, kFileInfoPath, kFileInfoNotes, kFileInfoArguments,
                          kFileInfoPreviewPaths, kFileInfoGETArguments})
    EXPECT_TRUE(keys.count(key)) << "no control edits " << key;
}

// ---------------------------------------------------------------------------
// Project settings

TEST_F(ProjectSettingsTest, SettingsReachTheProjectFileAndShowAgain) {
  TemplateProject site("Site");
  // The window shows the bundle passed in and edits through the preference handler passed with it.
  OpenProjectInfo(site.Bundle(), site.Prefs());
  TProjectInfo* info = GetProjectInfoWindow();
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->window, nullptr);
  EXPECT_EQ(GetWindowKind(info->window), kProjectInfoWindowKind);
  EXPECT_EQ(info->GetActivePane().str(), "General");
  EXPECT_EQ(ViewText(Find(info, 'PREF', 129)), "Site.qvproj");
  // The mode items carry their icons.
  for (auto [id, count] : {std::pair{128, 3}, std::pair{129, 4}})
    for (MenuItemIndex item = 1; item <= count; ++item) {
      UInt8 type = 0;
      Handle icon = nullptr;
      GetMenuItemIconHandle(HIViewGetMenu(Find(info, 'MODE', id)), item, &type, &icon);
      EXPECT_TRUE(type == kMenuIconRefType && icon != nullptr) << "MODE " << id << " item " << item;
    }
  // The server pop-up offers the stored servers.
  EXPECT_EQ(MenuTexts(Find(info, 'SERV', 128)), (std::vector<std::string>{"None", "-", "Main"}));
  Choose(Find(info, 'SERV', 128), "Main");
  Choose(Find(info, 'MODE', 128), "Server");
  Choose(Find(info, 'MODE', 129), "Check Syntax");

  // Leaving the pane stores it; the Paths pane adds a Project path "/".
  Command(info, 'PATH');
  EXPECT_EQ(info->GetActivePane().str(), "Paths");
  // The list browser exists only once its pane has been shown, so liveness is checked before
  // reading rows.
  ASSERT_TRUE(TBrowser::IsLive(info->userPaths));
  // Counted first, so the check holds whatever paths the template already lists.
  const size_t before = Rows(info->userPaths).size();
  Command(info, '+PAT');
  EXPECT_EQ(Rows(info->userPaths).size(), before + 1);

  // The Preview pane: two locations added, the first one deleted again.
  Command(info, 'PREV');
  ASSERT_TRUE(TBrowser::IsLive(info->previewPaths));
  Command(info, '+PPT');
  Command(info, '+PPT');
  ASSERT_EQ(Rows(info->previewPaths).size(), 2u);
  // The first of the two new rows is selected so that '-PPT' removes that one.
  SelectRow(info->previewPaths, 0);
  Command(info, '-PPT');
  EXPECT_EQ(Rows(info->previewPaths).size(), 1u);

  Command(info, kHICommandTWindowClose);  // File > Close
  EXPECT_EQ(GetProjectInfoWindow(), nullptr);

  // Read straight from the file, not through the project's handler, to show the values were
  // written out.
  CFDictionaryRef disk = ReadDictionary(site.Plist());
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(StringOf(Value(disk, "ProjectServer")), "Main");
  EXPECT_EQ(StringOf(Value(disk, "ProjectMode")), "Server");
  EXPECT_EQ(StringOf(Value(disk, "ProjectRunMode")), "Check Syntax");
  // The row added by '+PAT' is stored as the enabled Project path "/".
  EXPECT_TRUE(HasPath(StoredPaths(Value(disk, "UserPaths")), "/", kUserPathProject));
  const std::vector<UserPathInfo> previews = StoredPaths(Value(disk, "ProjectPreviewPaths"));
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_TRUE(HasPath(previews, "http://", kUserPathURL));
  CFRelease(disk);

  // Opened again, the window shows what was stored.
  OpenProjectInfo(site.Bundle(), site.Prefs());
  info = GetProjectInfoWindow();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Chosen(Find(info, 'SERV', 128)), "Main");
  EXPECT_EQ(Chosen(Find(info, 'MODE', 128)), "Server");
  EXPECT_EQ(Chosen(Find(info, 'MODE', 129)), "Check Syntax");
}

TEST_F(ProjectSettingsTest, OneWindowThatNeverShowsAnotherProjectsSettings) {
  // Two separate projects, so each writes its own project.plist.
  TemplateProject one("One"), two("Two");
  OpenProjectInfo(one.Bundle(), one.Prefs());
  TProjectInfo* first = GetProjectInfoWindow();
  ASSERT_NE(first, nullptr);
  // Only changed in the window; nothing is stored yet.
  Choose(Find(first, 'MODE', 128), "Localhost");

  // The same project again: the same window, nothing stored yet.
  OpenProjectInfo(one.Bundle(), one.Prefs());
  // The same object comes back, not a second window.
  EXPECT_EQ(GetProjectInfoWindow(), first);

  // Another project: the open window stores and goes, a window for it opens.
  OpenProjectInfo(two.Bundle(), two.Prefs());
  TProjectInfo* second = GetProjectInfoWindow();
  ASSERT_NE(second, nullptr);
  // The window's bundle now refers to project Two's bundle.
  EXPECT_EQ(FSCompareFSRefs(&second->bundle, &two.project->bundle), noErr);
  EXPECT_EQ(ViewText(Find(second, 'PREF', 129)), "Two.qvproj");
  EXPECT_EQ(Chosen(Find(second, 'MODE', 128)), "Disk");  // the template's own
  // Project One's file holds "Localhost", so the first window stored its pane when it gave way.
  CFDictionaryRef disk = ReadDictionary(one.Plist());
  EXPECT_EQ(StringOf(Value(disk, "ProjectMode")), "Localhost");
  if (disk != nullptr) CFRelease(disk);
  disk = ReadDictionary(two.Plist());
  // Project Two's file still holds the template's "Disk"; the switch wrote nothing into it.
  EXPECT_EQ(StringOf(Value(disk, "ProjectMode")), "Disk");
  if (disk != nullptr) CFRelease(disk);
}

TEST_F(ProjectSettingsTest, AProjectThatClosesTakesItsWindowsAlongWithTheirValues) {
  // Allocated on the heap so the project can be destroyed in the middle of the test.
  auto* site = new TemplateProject("Closing");
  // The path and file ref are copied out because site no longer exists after the delete.
  const fs::path plist = site->Plist();
  const FSRef page = site->Source("page.php");
  OpenProjectInfo(site->Bundle(), site->Prefs());
  ASSERT_NE(GetProjectInfoWindow(), nullptr);
  Choose(Find(GetProjectInfoWindow(), 'MODE', 129), "Run & Preview");
  OpenFileInfo(page, site->Prefs());
  ASSERT_NE(GetFileInfoWindow(), nullptr);
  // PREF 133 is the label pop-up; its choice reaches the entry's FileInfoLabel below.
  Choose(Find(GetFileInfoWindow(), 'PREF', 133), "Green");

  delete site;  // the project goes
  EXPECT_EQ(GetProjectInfoWindow(), nullptr);
  EXPECT_EQ(GetFileInfoWindow(), nullptr);
  CFDictionaryRef disk = ReadDictionary(plist);
  EXPECT_EQ(StringOf(Value(disk, "ProjectRunMode")), "Run & Preview");
  // A file's settings sit under "FileInfo::" followed by its name. If the entry is missing it
  // comes back null and the next lookup gives null as well.
  auto entry = static_cast<CFDictionaryRef>(Value(disk, "FileInfo::page.php"));
  EXPECT_EQ(StringOf(Value(entry, "FileInfoLabel")), "Green");
  if (disk != nullptr) CFRelease(disk);
}

// ---------------------------------------------------------------------------
// File information

TEST_F(ProjectSettingsTest, FileInfoEditsTheFilesEntryAndShowsItAgain) {
  TemplateProject site("Info");
  const FSRef page = site.Source("index.php");
  OpenFileInfo(page, site.Prefs());
  TFileInfo* info = GetFileInfoWindow();
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->window, nullptr);
  EXPECT_EQ(GetWindowKind(info->window), kFileInfoWindowKind);
  // The seeded entry shows; the General pane describes the file.
  EXPECT_EQ(ViewText(Find(info, 'PREF', 129)), "index.php");
  EXPECT_EQ(ViewText(Find(info, 'PREF', 131)), (site.folder / "Sources" / "index.php").string());
  EXPECT_EQ(ViewText(Find(info, 'PREF', 137)), "n/a");  // the template's server is "None"
  // A new entry starts at "Default", the first item of WithDefault.
  EXPECT_EQ(Chosen(Find(info, 'PREF', 135)), "Default");
  Choose(Find(info, 'PREF', 135), "Server");
  Choose(Find(info, 'PREF', 136), "Run in Terminal Mode");
  // The combo box's text is stored as given, placeholder and all.
  SetText(Find(info, 'PATH', 128), "{src}Sources");

  // Script: one argument, renamed and given a value.
  Command(info, 'SCRI');
  ASSERT_TRUE(TBrowser::IsLive(info->arguments));
  // A new argument gets the name "untitled", as the record check just below confirms.
  Command(info, '+ARG');
  std::vector<std::string> rows = Rows(info->arguments);
  ASSERT_EQ(rows.size(), 1u);
  NodeInfoPtr row = BrackenrowGetNode(CFTreeGetChildAtIndex(info->arguments->TREE, 0));
  // The row's bytes are decoded at the fixed record size of 129 bytes.
  EXPECT_EQ(DecodeScriptArgumentInfo(static_cast<const UInt8*>(row->DATA), kScriptArgumentInfoSize).name.str(),
            "untitled");
  // SetItemText on the 'NAME' and 'VALU' columns edits the row's record the way a cell edit does.
  info->arguments->SetItemText(row->DATA, row->INDEX, 'NAME', CFSTR("mode"));
  info->arguments->SetItemText(row->DATA, row->INDEX, 'VALU', CFSTR("test"));

  // FTP: the server and the folder inside its root (a path from the login
  // folder, as settings of the FTP pane hold it).
  Command(info, 'FTP_');
  Choose(Find(info, 'SERV', 128), "Main");
  // The directory already starts with the root folder "www".
  SetText(Find(info, 'PREF', 138), "/www/htdocs/shop/");
  Command(info, 'NOTE');
  SetText(Find(info, 'PREF', 141), "checked by hand");

  // Back in General, the location is where an upload puts the file: the
  // root folder once, then the file's folder and name.
  Command(info, 'GENE');
  // Root "www" plus directory "/www/htdocs/shop/" gives www/htdocs/shop once, then the file name
  // "index.php".
  EXPECT_EQ(ViewText(Find(info, 'PREF', 137)), "ftp://ftp.example.test/www/htdocs/shop/index.php");
  EXPECT_EQ(Chosen(Find(info, 'PREF', 135)), "Server");
  // File > Close (Ctrl+W) closes it.
  Command(info, kHICommandTWindowClose);
  EXPECT_EQ(GetFileInfoWindow(), nullptr);

  // Everything set across the General, Script, FTP and Notes panes is checked here in the file
  // entry on disk.
  CFDictionaryRef disk = ReadDictionary(site.Plist());
  ASSERT_NE(disk, nullptr);
  auto entry = static_cast<CFDictionaryRef>(Value(disk, "FileInfo::index.php"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(StringOf(Value(entry, "FileInfoPreviewMode")), "Server");
  EXPECT_EQ(StringOf(Value(entry, "FileInfoRunMode")), "Run in Terminal Mode");
  EXPECT_EQ(StringOf(Value(entry, "FileInfoPath")), "{src}Sources");
  EXPECT_EQ(StringOf(Value(entry, "FileInfoServer")), "Main");
  EXPECT_EQ(StringOf(Value(entry, "FileInfoDirectory")), "/www/htdocs/shop/");
  EXPECT_EQ(StringOf(Value(entry, "FileInfoNotes")), "checked by hand");
  EXPECT_EQ(StringOf(Value(entry, "FileInfoLabel")), "None");  // seeded, untouched
  auto arguments = static_cast<CFArrayRef>(Value(entry, "FileInfoArguments"));
  ASSERT_NE(arguments, nullptr);
  ASSERT_EQ(CFArrayGetCount(arguments), 1);
  auto argument = static_cast<CFDataRef>(CFArrayGetValueAtIndex(arguments, 0));
  // Each argument is stored as one CFData of exactly the record size.
  ASSERT_EQ(CFDataGetLength(argument), kScriptArgumentInfoSize);
  const ScriptArgumentInfo stored = DecodeScriptArgumentInfo(CFDataGetBytePtr(argument), CFDataGetLength(argument));
  // The new argument stays active; only its name and value were edited.
  EXPECT_TRUE(stored.active);
  EXPECT_EQ(stored.name.str(), "mode");
  EXPECT_EQ(stored.value.str(), "test");
  CFRelease(disk);

  // Opened again: the stored values show, the argument is listed.
  OpenFileInfo(page, site.Prefs());
  info = GetFileInfoWindow();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Chosen(Find(info, 'PREF', 136)), "Run in Terminal Mode");
  EXPECT_EQ(ViewText(Find(info, 'PATH', 128)), "{src}Sources");
  Command(info, 'SCRI');
  ASSERT_EQ(Rows(info->arguments).size(), 1u);
  Command(info, 'FTP_');
  EXPECT_EQ(Chosen(Find(info, 'SERV', 128)), "Main");
}

TEST_F(ProjectSettingsTest, ReloadingForAnotherFileKeepsEachFilesValuesApart) {
  // Files in two different projects, each with its own preference handler.
  TemplateProject one("ReloadOne"), two("ReloadTwo");
  const FSRef a = one.Source("a.php");
  const FSRef b = two.Source("b.php");
  OpenFileInfo(a, one.Prefs());
  TFileInfo* info = GetFileInfoWindow();
  ASSERT_NE(info, nullptr);
  // base is the bundle of the project whose handler was passed.
  EXPECT_EQ(FSCompareFSRefs(&info->base, &one.project->bundle), noErr);
  Choose(Find(info, 'PREF', 133), "Red");  // shown, not yet stored

  // The window moves to b.php of the other project: a's label goes into
  // a's entry, b's entry is its own, Project paths are now relative to the
  // other project, and the Script pane shows.
  OpenFileInfo(b, two.Prefs());
  EXPECT_EQ(GetFileInfoWindow(), info);
  EXPECT_EQ(info->GetActivePane().str(), "Script");
  EXPECT_EQ(FSCompareFSRefs(&info->base, &two.project->bundle), noErr);
  Command(info, 'GENE');
  EXPECT_EQ(ViewText(Find(info, 'PREF', 129)), "b.php");
  // b.php's own seeded label shows, not a's "Red".
  EXPECT_EQ(Chosen(Find(info, 'PREF', 133)), "None");

  // CopyFileInfo hands back an entry the caller must release.
  auto* entryA = one.project->CopyFileInfo("a.php");
  EXPECT_EQ(entryA->GetStringValue(kFileInfoLabel).str(), "Red");
  entryA->Release();
  auto* entryB = two.project->CopyFileInfo("b.php");
  EXPECT_EQ(entryB->GetStringValue(kFileInfoLabel).str(), "None");
  entryB->Release();
}

TEST_F(ProjectSettingsTest, TheProjectsCommandsOpenTheWindows) {
  // Sets the hooks the project and editor windows call. The asserts make sure they are in place
  // before they are used.
  InstallProgramWiring();
  ASSERT_NE(ProjectGetDialogHooks().OpenProjectInfo, nullptr);
  ASSERT_NE(EditorWindowGetHooks().OpenFileInfo, nullptr);
  TemplateProject site("Commands");
  // The project's 'pINF' command opens the settings window for that project's bundle.
  ProcessCommandID(site.project, 'pINF');
  ASSERT_NE(GetProjectInfoWindow(), nullptr);
  EXPECT_EQ(FSCompareFSRefs(&GetProjectInfoWindow()->bundle, &site.project->bundle), noErr);
  // Calls the editor hook directly with a project and a file ref.
  EditorWindowGetHooks().OpenFileInfo(site.project, site.Source("x.php"));
  ASSERT_NE(GetFileInfoWindow(), nullptr);
  // The window uses the project's own handler object, compared by pointer.
  EXPECT_EQ(GetFileInfoWindow()->projectPreferences, site.Prefs());
}

// ---------------------------------------------------------------------------
// Records and texts

TEST(FileInfoRecords, UploadLocationSizeAndArgumentBytes) {
  // Only the host is set; each case below sets the root folder.
  FTPServerInfo server = NewFTPServerInfo();
  server.Host = "ftp.example.test";
  struct Case {
    const char* root;
    const char* directory;
    const char* expected;
  } cases[] = {
      {"", "", "ftp://ftp.example.test/a.php"},
      {"www", "", "ftp://ftp.example.test/www/a.php"},
      {"www", "shop", "ftp://ftp.example.test/www/shop/a.php"},
      {"www", "/shop/", "ftp://ftp.example.test/www/shop/a.php"},
      {"", "shop/lib", "ftp://ftp.example.test/shop/lib/a.php"},
  };
  for (const Case& c : cases) {
    server.RootFolder = c.root;
    EXPECT_EQ(GetFileUploadURL(server, c.directory, "a.php"), c.expected) << c.root << " + " << c.directory;
  }

  // Sizes past 4 GiB are not cut to 32 bits.
  EXPECT_EQ(GetFileSizeString(512).str(), "512b");
  // 2048 bytes shows as "2k".
  EXPECT_EQ(GetFileSizeString(2048).str(), "2k");
  EXPECT_EQ(GetFileSizeString(5ull << 30).str(), "5120M");
  // 4 GiB plus 1024 bytes is 4096 MiB plus 1 KiB; it shows as "4096M", with no trace of the extra
  // kilobyte.
  EXPECT_EQ(GetFileSizeString((4ull << 30) + 1024).str(), "4096M");

  // 129 bytes: active, then two Str63 slots.
  ScriptArgumentInfo argument = NewScriptArgumentInfo();
  // 1 byte for active, then two 64-byte string slots, so the indexes run from 0 to 128.
  UInt8 bytes[kScriptArgumentInfoSize];
  EncodeScriptArgumentInfo(argument, bytes);
  EXPECT_EQ(bytes[0], 1);
  // Each slot begins with a length byte: 8, then "untitled".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 1), 9), "\x08untitled");
  // The value slot starts at 1 + 64 = 65: length 4, then "none".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 65), 5), "\x04none");
  EXPECT_EQ(bytes[128], 0);
  const ScriptArgumentInfo back = DecodeScriptArgumentInfo(bytes, kScriptArgumentInfoSize);
  EXPECT_TRUE(back.active && back.name == "untitled" && back.value == "none");
  // A short item reads as far as it goes.
  const ScriptArgumentInfo cut = DecodeScriptArgumentInfo(bytes, 69);
  EXPECT_EQ(cut.name.str(), "untitled");
  EXPECT_EQ(cut.value.str(), "non");
}

}  // namespace
