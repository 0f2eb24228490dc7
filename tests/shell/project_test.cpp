// A project over real bundle folders: the preference file copied from the
// application's default once, the default user paths, finding files through
// path templates and user paths, adding files and folders to groups with and
// without copying, renaming and removing items with their per-file settings,
// the edited state of items, and the group files written and read back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "CFArray.h"
#include "CFData.h"
#include "Files.h"
#include "DataBrowser.h"
#include "HeadlessHost.h"
#include "IBCarbonRuntime.h"
#include "MacWindows.h"
#include "plinthora/Plinthora.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "ProjectRecords.h"
#include "TFileInfoUnit.h"
#include "TFileSystemUnit.h"
#include "TEditorPaneUnit.h"
#include "TEditorWindowUnit.h"
#include "TProjectDialogsUnit.h"
#include "TProjectDocumentUnit.h"
#include "TDemoApplicationUnit.h"
#include "TProjectUnit.h"
#include "TSyntaxCollectionUnit.h"
#include "TSyntaxParserUnit.h"
#include "PathFiles.h"
#include "ProjectFolderTest.h"
#include "AlertLog.h"

namespace {

namespace fs = std::filesystem;

// Reads "UserPaths" element by element until GetArrayValue gives null, decoding each data record;
// a missing key therefore yields an empty list.
std::vector<UserPathInfo> Paths(TPreferenceHandler* prefs) {
  std::vector<UserPathInfo> result;
  for (CFIndex i = 0;; ++i) {
    auto data = static_cast<CFDataRef>(prefs->GetArrayValue("UserPaths", i));
    if (!data) break;
    result.push_back(DecodeUserPathInfo(CFDataGetBytePtr(data), CFDataGetLength(data)));
  }
  return result;
}

// Lists a group's rows in their order, folders as "[name]" and files by their stored name, so one
// comparison checks both order and kind.
std::vector<std::string> Names(TProjectGroup* group) {
  std::vector<std::string> names;
  for (NodeInfoPtr node : group->Items()) {
    auto* bytes = static_cast<const UInt8*>(node->DATA);
    if (node->DATATYPE == kProjectFolderType)
      names.push_back("[" + DecodeProjectFolderName(bytes, node->DATALENGTH).str() + "]");
    else
      names.push_back(DecodeProjectItemData(bytes, node->DATALENGTH).name.str());
  }
  return names;
}

// Decodes the node's current bytes on every call, so anything written into node->DATA shows up in
// the next ItemOf.
ProjectItemData ItemOf(NodeInfoPtr node) {
  return DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), node->DATALENGTH);
}

// The project folder holds the bundle, Sources and Resources.
class ProjectTest : public ProjectFolderTest {
 protected:
  ProjectTest() : ProjectFolderTest("project") {}
  // Each test starts with the bundle's Data folder present, an empty alert log and the toolbar
  // view class registered before any pane is built.
  void SetUp() override {
    ProjectFolderTest::SetUp();
    fs::create_directories(bundle / "Contents/Resources/Data");
    HeadlessClearAlertLog();
    RegisterToolbarViewClass();  // the pane's header toolbar
  }
  // Every call opens a new project over the same bundle, so releasing and calling again shows what
  // the previous project left on disk.
  TProject* Open() { return CreateProjectPane(PathRef(bundle)); }
};

}  // namespace

TEST_F(ProjectTest, DefaultPreferencesAreCopiedOnceAndDefaultsAddedOnce) {
  TProject* project = Open();
  EXPECT_EQ(Err, noErr);
  // Opening puts a preference file into the bundle when none is there; its values come from the
  // application's default file.
  ASSERT_TRUE(fs::exists(bundle / "Contents/Resources/Preferences/project.plist"));
  TPreferenceHandler* prefs = project->projectPreferences;
  EXPECT_EQ(prefs->GetStringValue("ProjectServer").str(), "None");  // from the default file
  EXPECT_EQ(prefs->GetIntegerValue("ProjectSize"), 2);
  // The three default user paths, added on the first opening: two folders of kind Project and the
  // localhost root.
  std::vector<UserPathInfo> paths = Paths(prefs);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_TRUE(paths[0].path == "Sources" && paths[0].kind == kUserPathProject && paths[0].enabled);
  EXPECT_TRUE(paths[1].path == "Resources" && paths[1].kind == kUserPathProject);
  EXPECT_TRUE(paths[2].path == "/" && paths[2].kind == kUserPathLocalhost);

  // The user disables "Sources"; later openings leave the choice alone and
  // copy nothing over the user's file.
  prefs->SetStringValue("ProjectServer", "Mine");
  // Rebuilds the array with "Sources" disabled and stores it, so an opening that re-added defaults
  // or copied the default file again would show "Sources" enabled or a fourth record.
  CFMutableArrayRef edited = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const UserPathInfo& p : paths) {
    CFDataRef data = NewUserPath(p.path, p.kind, !(p.path == "Sources"));
    CFArrayAppendValue(edited, data);
    CFRelease(data);
  }
  prefs->SetTypeValue("UserPaths", edited);
  CFRelease(edited);
  // Releasing the project writes its preferences, which the next Open reads.
  project->Release();

  // Two rounds, so that the second also checks what the first reopening itself wrote back.
  for (int round = 0; round < 2; ++round) {
    project = Open();
    paths = Paths(project->projectPreferences);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_FALSE(paths[0].enabled);
    EXPECT_EQ(project->projectPreferences->GetStringValue("ProjectServer").str(), "Mine");
    project->Release();
  }
  EXPECT_FALSE(AlertSaid(kProjectPrefsFailedMessage));
}

TEST_F(ProjectTest, NoPreferencesFolderIsReported) {
  fs::remove_all(bundle / "Contents/Resources/Preferences");
  TProject* project = Open();
  // Without the Preferences folder the copy fails with fnfErr and an alert, and the project has no
  // file system.
  EXPECT_EQ(Err, fnfErr);
  EXPECT_TRUE(AlertSaid(kProjectPrefsFailedMessage));
  EXPECT_EQ(project->GetFileSystem(), nullptr);
  ASSERT_NE(project->projectPreferences, nullptr);  // attached, bound to no file
  EXPECT_TRUE(Paths(project->projectPreferences).empty());
  project->Release();
}

TEST_F(ProjectTest, SizesAreStored) {
  TProject* project = Open();
  struct Case {
    SInt32 given, stored;
  } cases[] = {{0, 2}, {-3, 2}, {1, 1}, {4, 4}, {5, 5}};
  for (const Case& c : cases) {
    project->SetSize(c.given);
    EXPECT_EQ(project->projectPreferences->GetIntegerValue("ProjectSize"), c.stored) << c.given;
  }
  ProjectRowMetrics metrics;
  // Size 3 has row metrics but size 5 has none, so a size can be stored without metrics; the pane
  // test below shows the row height then staying unchanged.
  EXPECT_TRUE(GetProjectRowMetrics(3, metrics));
  EXPECT_EQ(metrics.rowHeight, 33);
  EXPECT_EQ(metrics.indent, 18);
  EXPECT_FALSE(GetProjectRowMetrics(5, metrics));
  project->Release();
}

TEST_F(ProjectTest, FilesAreFoundByTemplateThenByUserPaths) {
  WriteMakingFolders(folder / "lib/a.php", "<?php\n");
  WriteMakingFolders(folder / "Sources/b.php", "<?php\n");
  WriteMakingFolders(folder / "plain/c.php", "<?php\n");
  WriteMakingFolders(folder / "appside/d.php", "<?php\n");
  TProject* project = Open();
  FSRef found;

  auto setPath = [&](const char* name, const std::string& value) {
    TPreferenceHandlerDictionary* entry = project->CopyFileInfo(name);
    entry->SetStringValue(kFileInfoPath, Str255(value));
    entry->Synchronize();
    entry->Release();
  };
  // The file's own template is tried first: "{src}lib" leads to the lib folder inside the project
  // folder.
  setPath("a.php", "{src}lib");
  ASSERT_TRUE(project->ResolveFile("a.php", found));
  EXPECT_EQ(FSGetFullPath(found).str(), (folder / "lib/a.php").string());

  // Through the default user path "Sources".
  ASSERT_TRUE(project->ResolveFile("b.php", found));
  EXPECT_EQ(FSGetFullPath(found).str(), (folder / "Sources/b.php").string());

  // A template without "}" is a plain path.
  setPath("c.php", (folder / "plain").string());
  ASSERT_TRUE(project->ResolveFile("c.php", found));
  EXPECT_EQ(FSGetFullPath(found).str(), (folder / "plain/c.php").string());

  // A template that leads nowhere falls back to the search.
  setPath("b.php", "{src}nowhere");
  // After its template fails, b.php is still found through the Sources user path.
  EXPECT_TRUE(project->ResolveFile("b.php", found));

  // An application path of kind Project is searched as written, not joined
  // to the project folder.
  CFDataRef record = NewUserPath("appside", kUserPathProject, true);
  // User paths stored in the application preferences are searched too; the relative "appside" is
  // not found, the full path is.
  application->SetArrayValue("UserPaths", record);
  CFRelease(record);
  EXPECT_FALSE(project->ResolveFile("d.php", found));
  record = NewUserPath(Str255((folder / "appside").string()), kUserPathProject, true);
  application->SetArrayValue("UserPaths", record);
  CFRelease(record);
  EXPECT_TRUE(project->ResolveFile("d.php", found));

  EXPECT_FALSE(project->ResolveFile("missing.php", found));
  project->Release();
}

TEST_F(ProjectTest, AddingFilesToGroups) {
  WriteMakingFolders(folder / "outside/x.php", "<?php echo 1;\n");
  WriteMakingFolders(folder / "outside/logo.png", "png");
  WriteMakingFolders(folder / "outside/data.bin", "\x01\x02");
  WriteMakingFolders(folder / "outside" / (std::string(70, 'n') + ".php"), "<?php\n");
  TProject* project = Open();
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  TProjectGroup* resources = project->FindGroupByType(kProjectResourceType);

  // No "Sources" folder and no copying: the file is added where it lies.
  project->AddFile(PathRef(folder / "outside/x.php"), false);
  // With copy off and no Sources folder, the row refers to the file where it lies and no folder is
  // created.
  EXPECT_EQ(Names(sources), std::vector<std::string>{"x.php"});
  EXPECT_FALSE(fs::exists(folder / "Sources"));
  ProjectItemData item = ItemOf(sources->Items()[0]);
  EXPECT_TRUE(item.needsUpload);
  // The stored index equals the node's INDEX, which ties the record to its row.
  EXPECT_EQ(item.index, UInt32(sources->Items()[0]->INDEX));

  // Copying makes the folder and copies into it; a file already there is
  // not copied onto itself.
  project->AddFile(PathRef(folder / "outside/logo.png"), true);
  EXPECT_TRUE(fs::exists(folder / "Resources/logo.png"));
  EXPECT_EQ(Names(resources), std::vector<std::string>{"logo.png"});
  // Adding the file that already sits in Resources, with copy on, gives a second row of the same
  // name and no alert.
  project->AddFile(PathRef(folder / "Resources/logo.png"), true);
  EXPECT_EQ(Names(resources), (std::vector<std::string>{"logo.png", "logo.png"}));
  EXPECT_FALSE(AlertSaid(kProjectCopyFailedMessage));

  // A copy over an existing different file fails with the message.
  WriteMakingFolders(folder / "elsewhere/logo.png", "other");
  // A same-named file with different content makes the copy fail: the alert is raised and no row
  // is added, so two remain.
  project->AddFile(PathRef(folder / "elsewhere/logo.png"), true);
  EXPECT_TRUE(AlertSaid(kProjectCopyFailedMessage));
  EXPECT_EQ(Names(resources).size(), 2u);

  // No group takes the type.
  project->AddFile(PathRef(folder / "outside/data.bin"), false);
  EXPECT_EQ(Names(sources), std::vector<std::string>{"x.php"});

  // A new folder goes to the group of the selection and takes the next
  // files.
  const DataBrowserItemID x = DataBrowserItemID(sources->Items()[0]->INDEX);
  // Selecting x.php makes its group the target; AddFolder puts "lib" after it, and the next
  // AddFile lands inside "lib", as the PARENT check shows.
  SetDataBrowserSelectedItems(project->browserControl, 1, &x, kDataBrowserItemsAssign);
  project->AddFolder("lib");
  WriteMakingFolders(folder / "outside/y.php", "<?php\n");
  project->AddFile(PathRef(folder / "outside/y.php"), false);
  EXPECT_EQ(Names(sources), (std::vector<std::string>{"x.php", "[lib]", "y.php"}));
  EXPECT_EQ(sources->Items()[2]->PARENT, sources->Items()[1]->INDEX);
  project->Release();
}

TEST_F(ProjectTest, AFileAddedWhereItLiesIsFoundAgain) {
  // Inside the project folder, outside it, and in the folder the default
  // paths search: each row leads back to its file, the first two through
  // the folder kept in their settings.
  const fs::path away = fs::path(getenv("TMPDIR")) / "project-away-site";
  fs::remove_all(away);
  struct Case {
    fs::path file;
    std::string kept;  // "FileInfoPath"
  } cases[] = {
      {folder / "site/lib/a.php", "{src}/site/lib"},
      {away / "b.php", away.string()},
      {folder / "Sources/c.php", ""},
  };
  for (const Case& c : cases) WriteMakingFolders(c.file, "<?php\n");
  TProject* project = Open();
  for (const Case& c : cases) {
    const Str63 name(c.file.filename().string());
    project->AddFile(PathRef(c.file), false);
    FSRef found{};
    // Each file is resolved by name only, so the search must reach it through the settings or the
    // user paths.
    ASSERT_TRUE(project->ResolveFile(name, found)) << c.file;
    const FSRef expected = PathRef(c.file);
    EXPECT_EQ(FSCompareFSRefs(&found, &expected), noErr) << c.file;
    TPreferenceHandlerDictionary* info = project->CopyFileInfo(name);
    // The kept folder is "{src}" plus the relative folder inside the project, the full path
    // outside it, and empty when a default user path already reaches the file.
    EXPECT_EQ(info->GetStringValue(kFileInfoPath).str(), c.kept) << c.file;
    info->Release();
  }
  // All three rows are listed as search files, since each resolves to a file on disk.
  CFArrayRef files = CopyProjectSearchFiles(project);
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(CFArrayGetCount(files), 3);
  CFRelease(files);
  project->Release();
  fs::remove_all(away);
}

// Files of any name: each is added, found again, renamed (on disk too, to
// another such name) and found again once the project is opened anew; a
// name the record holds as it is stays readable by earlier versions.
TEST_F(ProjectTest, FilesOfAnyNameAndLength) {
  // Ninety-six letters plus ".php" make a 100-character name, longer than the 64-byte name field
  // of a stored item.
  const std::string hundred = std::string(96, 'l') + ".php";
  const std::string names[] = {"отчет.php", "café.php", hundred};
  for (const std::string& name : names) WriteMakingFolders(folder / "site" / name, "<?php echo 1;\n");
  TProject* project = Open();
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  // Clearing the log after Open makes the empty check below cover only the three adds.
  HeadlessClearAlertLog();
  for (const std::string& name : names) project->AddFile(PathRef(folder / "site" / name), false);
  EXPECT_TRUE(HeadlessCopyAlertLog().empty());
  ASSERT_EQ(sources->Items().size(), 3u);
  std::vector<std::string> shown;
  for (NodeInfoPtr node : sources->Items()) {
    // The display text gives back each full UTF-8 name even where the stored name differs, as the
    // checks on Names below show.
    CFStringRef text = sources->CopyDisplayText(node);
    ASSERT_NE(text, nullptr);
    char buffer[1024] = "";
    CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    shown.push_back(buffer);
    CFRelease(text);
  }
  EXPECT_EQ(shown, std::vector<std::string>(std::begin(names), std::end(names)));
  // The accented name is kept as it is; the others by stand-ins.
  EXPECT_EQ(Names(sources)[1], "caf\x8e.php");  // Mac Roman
  // Only the extension of the first stored name is fixed.
  EXPECT_EQ(Names(sources)[0].substr(Names(sources)[0].size() - 4), ".php");

  const SInt32 index = sources->Items()[0]->INDEX;
  // With true the file is renamed on disk as well, and the old name must be gone there.
  EXPECT_TRUE(project->RenameFileItem(sources, index, "новый отчет.php", true));
  EXPECT_TRUE(fs::exists(folder / "site/новый отчет.php"));
  EXPECT_FALSE(fs::exists(folder / "site/отчет.php"));
  project->Release();

  // Reopening reads the saved groups; each row, the renamed one included, must still resolve to
  // its file and be found by ContainsFile.
  project = Open();
  sources = project->FindGroupByType(kProjectSourceType);
  ASSERT_EQ(sources->Items().size(), 3u);
  const std::string expected[] = {"новый отчет.php", "café.php", hundred};
  for (size_t i = 0; i < 3; ++i) {
    FSRef found{};
    ASSERT_TRUE(project->ResolveItem(sources->Items()[i], found)) << expected[i];
    const FSRef file = PathRef(folder / "site" / expected[i]);
    EXPECT_EQ(FSCompareFSRefs(&found, &file), noErr) << expected[i];
    EXPECT_TRUE(project->ContainsFile(file)) << expected[i];
  }
  project->Release();
}

// A group file that cannot be written is named in one alert with the reason;
// the rows stay, and the next save once the place is free writes them.
TEST_F(ProjectTest, AGroupFileThatCannotBeWrittenIsToldAndItsRowsKept) {
  WriteMakingFolders(folder / "Sources/cart.php", "<?php\n");
  TProject* project = Open();
  project->AddFile(PathRef(folder / "Sources/cart.php"), false);
  const fs::path sources = bundle / "Contents/Resources/Data/sources.plist";
  fs::remove(sources);
  // A directory in the group file's place makes that one write fail with its own reason text.
  fs::create_directory(sources);  // a folder where the file goes
  HeadlessClearAlertLog();
  project->SaveAll();
  auto alerts = HeadlessCopyAlertLog();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].explanation, "The file \"sources.plist\" could not be saved. A folder has that name.");
  // The failed save leaves the directory in place rather than replacing it.
  EXPECT_TRUE(fs::is_directory(sources));

  // With the directory gone the same rows are written, which shows the failed save kept them in
  // memory.
  fs::remove(sources);
  HeadlessClearAlertLog();
  project->SaveAll();
  EXPECT_TRUE(HeadlessCopyAlertLog().empty());
  std::ifstream in(sources);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A "<data>" element shows the item records were written, not an empty group.
  EXPECT_NE(written.find("<data>"), std::string::npos) << written;
  project->Release();
}

TEST_F(ProjectTest, BatchFindSearchesTheSourcesFoundOnDisk) {
  // Files in the project's Sources folder are found through its user paths.
  WriteMakingFolders(folder / "Sources/a.php", "<?php echo 1;\n");
  WriteMakingFolders(folder / "Sources/b.php", "<?php echo 2;\n");
  TProject* project = Open();
  project->AddFile(PathRef(folder / "Sources/b.php"), false);
  project->AddFile(PathRef(folder / "Sources/a.php"), false);
  // Listed in the group but gone from the disk, so only b.php is returned.
  fs::remove(folder / "Sources/a.php");  // listed, but gone from the disk
  CFArrayRef files = CopyProjectSearchFiles(project);
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(CFArrayGetCount(files), 1);
  const auto* ref = static_cast<const FSRef*>(CFArrayGetValueAtIndex(files, 0));
  const FSRef kept = PathRef(folder / "Sources/b.php");
  EXPECT_EQ(FSCompareFSRefs(ref, &kept), noErr);
  CFRelease(files);
  // A null project gives null, not an empty array.
  EXPECT_EQ(CopyProjectSearchFiles(nullptr), nullptr);
  project->Release();
}

TEST_F(ProjectTest, AddUserPathKinds) {
  WriteMakingFolders(folder / "site/x.php", "<?php\n");
  // With this application preference, adding a file also records its folder as a user path.
  application->SetBooleanValue("GeneralImportAddPath", true);
  TProject* project = Open();
  project->AddFile(PathRef(folder / "site/x.php"), false);
  // The second add of the same file records no second path: 3 defaults plus 2 makes 5.
  project->AddFile(PathRef(folder / "site/x.php"), false);
  project->AddUserPath("/opt/elsewhere/z.php");
  std::vector<UserPathInfo> paths = Paths(project->projectPreferences);
  ASSERT_EQ(paths.size(), 5u);
  // A folder inside the project is stored relative with kind Project; one outside as an absolute
  // path of kind Root, the file name dropped.
  EXPECT_TRUE(paths[3].path == "/site" && paths[3].kind == kUserPathProject);
  EXPECT_TRUE(paths[4].path == "/opt/elsewhere" && paths[4].kind == kUserPathRoot);
  project->Release();
}

TEST_F(ProjectTest, RenamingItems) {
  WriteMakingFolders(folder / "Sources/old.php", "<?php\n");
  TProject* project = Open();
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  project->AddFile(PathRef(folder / "Sources/old.php"), false);
  SInt32 index = sources->Items()[0]->INDEX;

  EXPECT_TRUE(project->RenameItem(sources, index, "new.php", true));
  EXPECT_TRUE(fs::exists(folder / "Sources/new.php"));
  EXPECT_FALSE(fs::exists(folder / "Sources/old.php"));
  EXPECT_EQ(Names(sources), std::vector<std::string>{"new.php"});

  // Too long: refused, nothing renamed.
  EXPECT_FALSE(project->RenameItem(sources, index, Str255(std::string(64, 'q')), true));
  EXPECT_TRUE(AlertSaid(kProjectNameTooLongMessage));
  EXPECT_TRUE(fs::exists(folder / "Sources/new.php"));

  // On disk over an existing file: the message, the old name kept.
  WriteMakingFolders(folder / "Sources/taken.php", "");
  // The disk rename fails over an existing file, so the row keeps "new.php".
  EXPECT_FALSE(project->RenameItem(sources, index, "taken.php", true));
  EXPECT_TRUE(AlertSaid(kProjectRenameFailedMessage));
  EXPECT_EQ(Names(sources), std::vector<std::string>{"new.php"});

  // Only the stored name.
  EXPECT_TRUE(project->RenameItem(sources, index, "other.php", false));
  EXPECT_TRUE(fs::exists(folder / "Sources/new.php"));

  TProjectGroup* snippets = project->FindGroupByType(kProjectSnippetType);
  std::string snippet = SnippetCreateData("untitled", u"x");
  SInt32 s = snippets->NewItem(snippet.data(), SInt32(snippet.size()), 0);
  // For a snippet the new name is cut at the colon, as SnippetRename does.
  EXPECT_TRUE(project->RenameItem(snippets, s, "loop:body", false));
  NodeInfoPtr node = snippets->GetNode(s);
  EXPECT_TRUE(SnippetGetName(node->DATA, node->DATALENGTH) == "loop");
  project->Release();
}

TEST_F(ProjectTest, RemovingItemsAndClosingKeepSharedSettings) {
  WriteMakingFolders(folder / "Sources/index.php", "<?php\n");
  WriteMakingFolders(folder / "Sources/other.php", "<?php\n");
  TProject* project = Open();
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  project->AddFile(PathRef(folder / "Sources/index.php"), false);
  project->AddFolder("sub");
  project->AddFile(PathRef(folder / "Sources/index.php"), false);
  // Without this reset other.php would also go into "sub"; removing "sub" below leaves other.php,
  // which shows it was added outside.
  project->insertionContainer = 0;
  project->AddFile(PathRef(folder / "Sources/other.php"), false);
  SetDefaultFileInfoForName("index.php", project->projectPreferences);
  SetDefaultFileInfoForName("other.php", project->projectPreferences);
  project->Release();  // closing keeps every entry

  project = Open();
  TPreferenceHandler* prefs = project->projectPreferences;
  sources = project->FindGroupByType(kProjectSourceType);
  ASSERT_EQ(Names(sources), (std::vector<std::string>{"index.php", "[sub]", "index.php", "other.php"}));
  EXPECT_TRUE(prefs->ContainsValue("FileInfo::index.php"));
  EXPECT_TRUE(prefs->ContainsValue("FileInfo::other.php"));

  // The first index.php goes; the other still uses the entry.
  project->RemoveItem(sources, sources->Items()[0]->INDEX);
  EXPECT_TRUE(prefs->ContainsValue("FileInfo::index.php"));
  // The folder goes with what it holds, and the last index.php with it.
  project->RemoveItem(sources, sources->Items()[0]->INDEX);
  EXPECT_EQ(Names(sources), std::vector<std::string>{"other.php"});
  EXPECT_FALSE(prefs->ContainsValue("FileInfo::index.php"));
  EXPECT_TRUE(prefs->ContainsValue("FileInfo::other.php"));
  project->Release();

  // Reopening shows that both the removal and the dropped entry were saved.
  project = Open();
  EXPECT_FALSE(project->projectPreferences->ContainsValue("FileInfo::index.php"));
  EXPECT_EQ(Names(project->FindGroupByType(kProjectSourceType)), std::vector<std::string>{"other.php"});
  project->Release();
}

TEST_F(ProjectTest, EditedStateFollowsTheDocument) {
  WriteMakingFolders(folder / "Sources/a.php", "<?php\n");
  TProject* project = Open();
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  project->AddFile(PathRef(folder / "Sources/a.php"), false);
  NodeInfoPtr node = sources->Items()[0];
  // SetItemEdited finds the row by file name.
  project->SetItemEdited("a.php", true);
  EXPECT_TRUE(ItemOf(node).edited);
  auto* bytes = static_cast<UInt8*>(node->DATA);
  // Writing into node->DATA changes the stored record itself; offsets 72 and 76 lie in the 16
  // numeric bytes after the name.
  bytes[72] = 1;  // a failed upload
  bytes[76] = 5;
  EXPECT_TRUE(HasUploadError(ItemOf(node)));
  // Clearing edited leaves the upload error; only DocumentClosed clears it, resetting the error
  // domain to 0.
  project->SetItemEdited("a.php", false);
  EXPECT_FALSE(ItemOf(node).edited);
  EXPECT_TRUE(HasUploadError(ItemOf(node)));
  project->DocumentClosed("a.php");
  EXPECT_FALSE(HasUploadError(ItemOf(node)));
  EXPECT_EQ(ItemOf(node).errorDomain, 0);
  project->Release();
}

TEST_F(ProjectTest, GroupFilesMatchTheFixture) {
  WriteMakingFolders(folder / "Sources/a.php", "<?php\n");
  TProject* project = Open();
  project->AddFolder("lib");
  project->AddFile(PathRef(folder / "Sources/a.php"), false);
  // Releasing the project writes the group files.
  project->Release();
  std::ifstream written(bundle / "Contents/Resources/Data/sources.plist");
  std::ifstream fixture(QUORVEL_TEST_SOURCE_DIR "/shell/fixtures/ProjectSources.plist");
  std::string a((std::istreambuf_iterator<char>(written)), {});
  std::string b((std::istreambuf_iterator<char>(fixture)), {});
  // The whole file must match the fixture byte for byte, so any change to the record layout or to
  // the plist output shows here.
  EXPECT_EQ(a, b);
  // The other groups were written empty.
  for (const char* name : {"resources.plist", "snippets.plist", "bookmarks.plist", "commands.plist"})
    EXPECT_TRUE(fs::exists(bundle / "Contents/Resources/Data" / name)) << name;
}

namespace {

// One collection with the php library is made on first use and shared by every test in the
// process; it is not released here.
TSyntaxCollection* Languages() {
  static TSyntaxCollection* collection = [] {
    TSyntaxCollection* c = CreateSyntaxCollection(nullptr);
    c->LoadLibrary("php");
    return c;
  }();
  return collection;
}

// Advances the headless clock in 1 ms steps until the project drops its parser, for at most 200000
// steps, that is 200 seconds of clock time.
void RunCompile(TProject* project) {
  for (int i = 0; i < 200000 && project->parser; ++i) HeadlessAdvanceClock(0.001);
}

}  // namespace

TEST_F(ProjectTest, CompilingRealPHPFiles) {
  WriteMakingFolders(folder / "Sources/lib.php", "<?php\nfunction project_helper($a) {\n  return $a;\n}\nclass ProjectThing {}\n");
  WriteMakingFolders(folder / "Sources/page.php", "<?php\nproject_helper(1);\n");
  WriteMakingFolders(folder / "Sources/notes.txt", "plain\n");
  TProject* project = Open();
  ASSERT_NE(project->GetFileSystem(), nullptr);
  // The file system needs the language collection before Compile can tell which files have a
  // language.
  project->GetFileSystem()->SetCollection(Languages());
  for (const char* name : {"lib.php", "page.php", "notes.txt"}) project->AddFile(PathRef(folder / "Sources" / name), false);

  project->Compile();
  EXPECT_EQ(project->compileCount, 2);  // the text file has no language
  // Two files open no progress window; the next test shows that 36 do.
  EXPECT_FALSE(project->compileWindow);
  RunCompile(project);
  ASSERT_EQ(project->parser, nullptr);
  SymbolInfoPtr info = nullptr;
  EXPECT_TRUE(project->GetFileSystem()->GetSymbol("project_helper", info));
  EXPECT_TRUE(project->GetFileSystem()->GetSymbol("ProjectThing", info));
  for (NodeInfoPtr node : project->FindGroupByType(kProjectSourceType)->Items()) EXPECT_FALSE(ItemOf(node).compiling);

  // Nothing changed since: nothing to compile.
  HeadlessClearAlertLog();
  project->Compile();
  // With nothing modified no parser starts and an alert says so.
  EXPECT_EQ(project->parser, nullptr);
  EXPECT_TRUE(AlertSaid(kProjectNothingToCompileMessage));

  // Another program rewrites one file: only that one is parsed again, and
  // its old symbols go.
  const fs::path lib = folder / "Sources/lib.php";
  const auto written = fs::last_write_time(lib);
  WriteMakingFolders(lib, "<?php\nfunction rewritten_helper() {}\n");
  // The write time is set 5 seconds past the old one, so the change shows even when the rewrite
  // falls within the same timestamp.
  fs::last_write_time(lib, written + std::chrono::seconds(5));
  project->Compile();
  EXPECT_EQ(project->compileCount, 1);
  RunCompile(project);
  ASSERT_EQ(project->parser, nullptr);
  EXPECT_TRUE(project->GetFileSystem()->GetSymbol("rewritten_helper", info));
  // The file's old symbol is gone, replaced by what its new parse found.
  EXPECT_FALSE(project->GetFileSystem()->GetSymbol("project_helper", info));
  project->Release();

  // The symbol index was saved with the project and is read back.
  project = Open();
  // Reopening reads the saved symbol index, so the symbol is found without compiling.
  EXPECT_TRUE(project->GetFileSystem()->GetSymbol("rewritten_helper", info));
  project->Release();
}

TEST_F(ProjectTest, CompileWindowThresholdAndEndingEarly) {
  TProject* project = Open();
  project->GetFileSystem()->SetCollection(Languages());
  for (int i = 0; i < 36; ++i) {
    std::string name = "f" + std::to_string(i) + ".php";
    WriteMakingFolders(folder / "Sources" / name, "<?php\nfunction f" + std::to_string(i) + "() {}\n");
    project->AddFile(PathRef(folder / "Sources" / name), false);
  }
  project->Compile();
  // Thirty-six files to compile open the compile window.
  EXPECT_EQ(project->compileCount, 36);
  EXPECT_TRUE(project->compileWindow);
  ASSERT_NE(project->compiler, nullptr);
  const WindowRef progress = project->compiler->window;
  // Items removed while the compile runs are skipped in its reports.
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  while (!sources->Items().empty()) project->RemoveItem(sources, sources->Items()[0]->INDEX);
  RunCompile(project);
  EXPECT_EQ(project->parser, nullptr);
  // The compile window goes with the compile.
  EXPECT_EQ(project->compiler, nullptr);
  // One more tick is given before checking that the progress window was disposed.
  HeadlessAdvanceClock(0.01);
  EXPECT_FALSE(IsValidWindowPtr(progress));
  project->Release();

  project = Open();
  project->GetFileSystem()->SetCollection(Languages());
  for (int i = 0; i < 35; ++i) project->AddFile(PathRef(folder / "Sources" / ("f" + std::to_string(i) + ".php")), false);
  project->GetFileSystem()->CleanAll();
  WriteMakingFolders(folder / "Sources/f0.php", "<?php\nfunction changed() {}\n");
  project->Compile();
  // This compile opens no window, yet a parser is running when the project is released below.
  EXPECT_FALSE(project->compileWindow);
  EXPECT_EQ(project->compiler, nullptr);
  ASSERT_NE(project->parser, nullptr);
  // Closing the project during the compile ends the compile with it: the
  // timer fires no more into the freed project.
  project->Release();
  for (int i = 0; i < 200; ++i) HeadlessAdvanceClock(0.001);

  project = Open();
  project->GetFileSystem()->SetCollection(Languages());
  SInt32 count = 0;
  // GetFileModified is summed as a count over the 35 names; with the compile ended early, at least
  // one file is still marked after reopening.
  for (int i = 0; i < 35; ++i) count += project->GetFileSystem()->GetFileModified(Str63("f" + std::to_string(i) + ".php"));
  EXPECT_GT(count, 0);  // some files still wait for a compile
  project->Release();
}

TEST_F(ProjectTest, DroppedFolderBecomesAFolderItem) {
  for (const char* name : {"a.php", "b.php", "c.php"}) WriteMakingFolders(folder / "drop/site" / name, "<?php\n");
  WriteMakingFolders(folder / "drop/site/sub/d.php", "<?php\n");
  TProject* project = Open();
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  // With copy on the folder becomes a "[site]" row holding its three top-level files, copied into
  // Sources; d.php in "sub" is not added.
  static_cast<TFileGroup*>(sources)->AddFolderItems(PathRef(folder / "drop/site"), true);
  EXPECT_EQ(Names(sources), (std::vector<std::string>{"[site]", "a.php", "b.php", "c.php"}));
  for (const char* name : {"a.php", "b.php", "c.php"}) EXPECT_TRUE(fs::exists(folder / "Sources" / name));
  SInt32 folderIndex = sources->Items()[0]->INDEX;
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(sources->Items()[i]->PARENT, folderIndex);
  project->Release();
}

// A folder whose name has no Mac Roman form, inside the project's folder or
// away from it, comes in with its files: its row shows its whole name, and
// each file is found through its folder kept whole in its settings, also
// when the project is opened anew.
TEST_F(ProjectTest, FoldersOfAnyNameComeInWithTheirFiles) {
  const std::string reports = "отчеты", japan = "日本";
  const fs::path away = fs::path(getenv("TMPDIR")) / "project-away-日本";
  fs::remove_all(away);
  struct Case {
    fs::path folder;
    std::string file, kept;  // "FileInfoPath"
  } cases[] = {
      {folder / "site" / reports, "итоги.php", "{src}/site/" + reports},
      {away / japan, "index.php", (away / japan).string()},
  };
  for (const Case& c : cases) WriteMakingFolders(c.folder / c.file, "<?php\n");
  TProject* project = Open();
  auto* sources = static_cast<TFileGroup*>(project->FindGroupByType(kProjectSourceType));
  // Copy is off, so the files stay where they are and the kept folder text records where that is.
  for (const Case& c : cases) sources->AddFolderItems(PathRef(c.folder), false);
  EXPECT_TRUE(HeadlessCopyAlertLog().empty());
  // Pass 0 checks right after adding, pass 1 after reopening; the end of each pass reopens the
  // project.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "added" : "opened anew");
    std::vector<std::string> shown;
    for (NodeInfoPtr node : sources->Items()) {
      CFStringRef text = sources->CopyDisplayText(node);
      char buffer[1024] = "";
      // A null display text leaves an empty string, which the comparison then reports.
      if (text != nullptr) CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
      if (text != nullptr) CFRelease(text);
      shown.push_back(buffer);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{reports, "итоги.php", japan, "index.php"}));
    for (size_t i = 0; i < 2; ++i) {
      // Rows alternate folder and file, so the files are rows 1 and 3.
      NodeInfoPtr node = sources->Items()[2 * i + 1];
      FSRef found{};
      ASSERT_TRUE(project->ResolveItem(node, found)) << cases[i].file;
      const FSRef expected = PathRef(cases[i].folder / cases[i].file);
      EXPECT_EQ(FSCompareFSRefs(&found, &expected), noErr) << cases[i].file;
      EXPECT_EQ(FileInfoFolderText(ItemOf(node).name, project->projectPreferences), cases[i].kept);
    }
    project->Release();
    project = Open();
    sources = static_cast<TFileGroup*>(project->FindGroupByType(kProjectSourceType));
  }
  project->Release();
  fs::remove_all(away);
}

TEST_F(ProjectTest, ProjectCommands) {
  WriteMakingFolders(folder / "Sources/a.php", "<?php\n");
  TProject* project = Open();
  // Sends a command as a menu would, with the result preset to eventNotHandledErr so an ignored
  // command shows as that value.
  auto send = [&](UInt32 id, EventRef event = nullptr, MenuItemIndex item = 0) {
    HICommand command{};
    command.commandID = id;
    command.menu.menuItemIndex = item;
    SInt32 result = eventNotHandledErr;
    project->ProcessCommand(command, event, result);
    return result;
  };
  // Together these three commands leave one new item in each of the snippet, bookmark and command
  // groups, checked below.
  EXPECT_EQ(send('ASNI'), noErr);
  EXPECT_EQ(send('ABOK'), noErr);
  EXPECT_EQ(send('ACOM'), noErr);
  NodeInfoPtr snippet = project->FindGroupByType(kProjectSnippetType)->Items().at(0);
  // A new snippet is only its 64-byte header, with no text after it.
  EXPECT_EQ(snippet->DATALENGTH, 64);
  EXPECT_TRUE(SnippetGetName(snippet->DATA, snippet->DATALENGTH) == "untitled");
  NodeInfoPtr bookmark = project->FindGroupByType(kProjectBookmarkType)->Items().at(0);
  EXPECT_EQ(bookmark->DATALENGTH, kProjectBookmarkDataSize);
  EXPECT_TRUE(DecodeProjectBookmarkData(static_cast<UInt8*>(bookmark->DATA), bookmark->DATALENGTH).openInside);
  NodeInfoPtr command = project->FindGroupByType(kProjectCommandType)->Items().at(0);
  EXPECT_TRUE(DecodeCommandData(static_cast<UInt8*>(command->DATA), command->DATALENGTH).title == "untitled");

  // Without a selection a new folder goes to Sources; 'addf' adds at the
  // root whatever folder was made last.
  SetDataBrowserSelectedItems(project->browserControl, 0, nullptr, kDataBrowserItemsAssign);
  EXPECT_EQ(send('ADIR'), noErr);
  EventRef event = nullptr;
  // The file to add travels as an event parameter of type typeFSRef.
  ASSERT_EQ(CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event), noErr);
  FSRef file = PathRef(folder / "Sources/a.php");
  SetEventParameter(event, 'FREF', typeFSRef, sizeof file, &file);
  EXPECT_EQ(send('addf', event), noErr);
  ReleaseEvent(event);
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  EXPECT_EQ(Names(sources), (std::vector<std::string>{"[untitled folder]", "a.php"}));
  // a.php sits at the group root, not inside the folder just made.
  EXPECT_EQ(sources->Items()[1]->PARENT, sources->ROOTITEM);

  // The menu item index gives the size, here 3.
  EXPECT_EQ(send('PRJS', nullptr, 3), noErr);
  EXPECT_EQ(project->projectPreferences->GetIntegerValue("ProjectSize"), 3);
  // An unknown command leaves the preset result as it was.
  EXPECT_EQ(send('zzzz'), eventNotHandledErr);
  project->Release();
}

TEST_F(ProjectTest, ThePaneFromTheInterfaceFile) {
  RegisterToolbarViewClass();
  IBNibRef nib = nullptr;
  ASSERT_EQ(CreateNibReference(CFSTR("main"), &nib), noErr);
  // Passing the nib builds the pane from the interface file.
  TProject* project = CreateProjectPane(PathRef(bundle), nib);
  ASSERT_NE(project->paneView, nullptr);
  ASSERT_NE(project->browserControl, nullptr);
  UInt16 height = 0;
  project->SetSize(4);
  GetDataBrowserTableViewRowHeight(project->browserControl, &height);
  // Size 4 gives a row height of 65.
  EXPECT_EQ(height, 65);
  project->SetSize(5);  // beyond the table: the height stays
  GetDataBrowserTableViewRowHeight(project->browserControl, &height);
  EXPECT_EQ(height, 65);
  project->Release();
  DisposeNibReference(nib);
  // The preferences were written when the project went.
  TProject* again = Open();
  EXPECT_EQ(again->projectPreferences->GetIntegerValue("ProjectSize"), 2);  // every opening resets it
  again->Release();
}

TEST_F(ProjectTest, DocumentsMarkTheirItems) {
  WriteMakingFolders(folder / "Sources/a.php", "<?php\n");
  TProject* project = Open();
  project->AddFile(PathRef(folder / "Sources/a.php"), false);
  NodeInfoPtr node = project->FindGroupByType(kProjectSourceType)->Items()[0];
  auto* bytes = static_cast<UInt8*>(node->DATA);
  bytes[72] = 1;
  bytes[76] = 7;  // a failed upload

  // The document is tied to the project; its modified state drives the item's edited flag.
  TProjectDocument* document = NewProjectDocument(project);
  document->Create(PathRef(folder / "Sources/a.php"));
  document->SetModifiedState(true);
  EXPECT_TRUE(ItemOf(node).edited);
  document->SetModifiedState(false);
  EXPECT_FALSE(ItemOf(node).edited);
  document->SetModifiedState(true);
  // Closing while modified clears edited and the upload error, as DocumentClosed did above.
  document->Closed();
  EXPECT_FALSE(ItemOf(node).edited);
  EXPECT_FALSE(HasUploadError(ItemOf(node)));
  document->Release();
  // Releasing the document removes it from the project's document list.
  EXPECT_TRUE(project->documents.empty());

  // A document that outlives its project no longer reaches it.
  TProjectDocument* late = NewProjectDocument(project);
  late->Create(PathRef(folder / "Sources/a.php"));
  project->Release();
  // Releasing the project clears late->project, so the calls below reach nothing.
  EXPECT_EQ(late->project, nullptr);
  late->SetModifiedState(true);
  late->Closed();
  late->Release();

  // The hooks hand out project documents and the file's settings.
  InstallProgramWiring();
  project = Open();
  SetDefaultFileInfoForName("a.php", project->projectPreferences);
  const EditorWindowHooks& hooks = EditorWindowGetHooks();
  ASSERT_NE(hooks.MakeDocument, nullptr);
  TSourceDocument* made = hooks.MakeDocument(project);
  EXPECT_NE(dynamic_cast<TProjectDocument*>(made), nullptr);
  made->Release();
  CFDictionaryRef info = EditorPaneGetHooks().CopyFileInfo(project, FSRef{}, "a.php");
  ASSERT_NE(info, nullptr);
  // The seeded entry comes back as a dictionary of 5 values.
  EXPECT_EQ(CFDictionaryGetCount(info), 5);
  CFRelease(info);
  // A file with no entry gives null.
  EXPECT_EQ(EditorPaneGetHooks().CopyFileInfo(project, FSRef{}, "none.php"), nullptr);
  EXPECT_EQ(EditorPaneGetHooks().ProjectFileSystem(project), project->GetFileSystem());
  project->Release();
}
