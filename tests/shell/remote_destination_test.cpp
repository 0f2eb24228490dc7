// Where a project file goes on its server: the one rule (the folder under
// the server's root folder, refusals of folders that would leave it), and a
// project made from a site folder whose rows share names: each row finds its
// own file, goes to its own folder and keeps settings of its own, while the
// entry of its name is read as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CFString.h"
#include "HeadlessHost.h"
#include "PathFiles.h"
#include "ProjectFolderTest.h"
#include "ProjectRemotePath.h"
#include "StoredFTPServers.h"
#include "TDemoApplicationUnit.h"
#include "TFileInfoUnit.h"
#include "TNewProjectUnit.h"
#include "TProjectDocumentUnit.h"
#include "TProjectUnit.h"
#include "plinthora/Plinthora.h"

namespace {

namespace fs = std::filesystem;

TEST(RemoteDestination, TheFolderUnderTheRootAndWhatIsRefused) {
  const std::string deep = std::string(300, 'd') + "/" + std::string(200, 'e');
  struct Case {
    const char* root;
    std::string directory;  // "FileInfoDirectory"
    std::string tree;       // the row's folder in the tree
    const char* folder;     // nullptr: refused
    const char* reason;     // the start of the refusal
  } cases[] = {
      // A tree folder, and a folder setting of the file's own before it.
      {"www", "", "über uns", "über uns", nullptr},
      {"www", "", "", "", nullptr},
      {"www", "shop/", "über uns", "shop", nullptr},
      {"www", "shop/./lib//", "", "shop/lib", nullptr},
      {"", "a/../b", "", "b", nullptr},
      // A path from the login folder, as earlier settings hold it.
      {"www", "/www/", "css", "", nullptr},
      {"/www/", "/www/shop", "", "shop", nullptr},
      {"", "/pages/new/", "", "pages/new", nullptr},
      // Out of the root folder.
      {"www", "../othersite/", "", nullptr, "Its folder on the server (\"../othersite/\") lies outside"},
      {"www", "shop/../../x", "", nullptr, "Its folder on the server"},
      {"www", "/etc/", "", nullptr, "Its folder on the server (\"/etc/\") lies outside"},
      {"www/site", "/www/other", "", nullptr, "Its folder on the server"},
      {"www", "", "..", nullptr, "Its folder in the project (\"..\") lies outside"},
      {"www", "a\r\nDELE index.php", "", nullptr, "Its folder on the server holds a control character"},
      {"www", "", "x\ty", nullptr, "Its folder in the project holds a control character"},
      // Any length, kept whole.
      {"www", "", deep, deep.c_str(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.directory + " | " + c.tree);
    std::string folder, reason;
    const bool ok = RemoteFolderFor(c.root, c.directory, c.tree, folder, reason);
    if (c.folder != nullptr) {
      EXPECT_TRUE(ok) << reason;
      EXPECT_EQ(folder, c.folder);
    } else {
      EXPECT_FALSE(ok) << folder;
      EXPECT_EQ(reason.compare(0, std::strlen(c.reason), c.reason), 0) << reason;
    }
  }
  std::string reason;
  for (const char* bad : {"", ".", "..", "a/b", "a\nb"}) EXPECT_FALSE(RemoteNameAllowed(bad, reason)) << bad;
  EXPECT_TRUE(RemoteNameAllowed("über uns.html", reason));
  FTPServerInfo server = NewFTPServerInfo();
  server.RootFolder = "/www/";
  EXPECT_EQ(RemoteFilePath(server, deep, "index.html"), "/www/" + deep + "/index.html");
}

// A site folder imported where it lies: index.html at its top, in
// "über uns" and in "a/b"; two names differing only in case; a link out of
// the folder.
class SharedNamesTest : public ProjectFolderTest {
 protected:
  SharedNamesTest() : ProjectFolderTest("destination") {}
  fs::path site, home;
  TProject* project = nullptr;

  void SetUp() override {
    ProjectFolderTest::SetUp();
    HeadlessClearAlertLog();
    RegisterToolbarViewClass();
    site = folder / "site";
    home = folder.string() + "-home";  // away from the project's folder
    fs::remove_all(home);
    WriteMakingFolders(home / "private.txt", "secret\n");
    WriteMakingFolders(site / "index.html", "home page\n");
    WriteMakingFolders(site / "über uns/index.html", "about us\n");
    WriteMakingFolders(site / "a/b/index.html", "deep\n");
    WriteMakingFolders(site / "Readme.txt", "mixed case\n");
    WriteMakingFolders(site / "README.txt", "upper case\n");
    WriteMakingFolders(site / "css/site.css", "body {}\n");
    fs::create_symlink(home / "private.txt", site / "leak.txt");
    WriteMakingFolders(bundle / "Contents/Resources/Data/sources.plist", "");
    WriteMakingFolders(bundle / "Contents/Resources/Preferences/project.plist", "");
    ASSERT_EQ(ProjectInsertFolderContents(PathRef(bundle), PathRef(site), kImportInPlace), noErr);
    project = CreateProjectPane(PathRef(bundle));
    ASSERT_NE(project, nullptr);
    project->projectPreferences->SetStringValue("ProjectServer", "Main");
    FTPServerInfo server = NewFTPServerInfo();
    server.Name = "Main";
    server.Host = "ftp.example.test";
    server.RootFolder = "www";
    StoreOneFTPServer(application, server);
  }
  void TearDown() override {
    if (project != nullptr) project->Release();
    ProjectFolderTest::TearDown();
  }

  // The row whose place in the tree is place.
  NodeInfoPtr Row(const std::string& place) {
    for (NodeInfoPtr node : project->FindGroupByType(kProjectSourceType)->Items())
      if (!node->CONTAINER && project->RowPlace(node) == place) return node;
    ADD_FAILURE() << "no row " << place;
    return nullptr;
  }
  std::string FileOf(NodeInfoPtr row) {
    FSRef file;
    return row != nullptr && project->ResolveRow(row, file) ? RefPath(file) : std::string();
  }
  void SetDirectory(TPreferenceHandlerDictionary* entry, const char* directory) {
    entry->SetTypeValue(kFileInfoDirectory, CFSTR(directory));
    entry->Synchronize();
    entry->Release();
  }
};

}  // namespace

TEST_F(SharedNamesTest, EachRowIsItsOwnFileAndGoesToItsOwnFolder) {
  struct Case {
    const char* place;
    const char* folder;  // on the server, under its root folder
  } cases[] = {{"index.html", ""}, {"über uns/index.html", "über uns"}, {"a/b/index.html", "a/b"},
               {"Readme.txt", ""}, {"README.txt", ""},  {"css/site.css", "css"}};
  // A file of a row's name at the site's top that is no row of the project.
  WriteMakingFolders(site / "site.css", "p {}\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    NodeInfoPtr row = Row(c.place);
    const std::string path = FileOf(row);
    EXPECT_EQ(path, (site / c.place).string());
    // The file leads back to its own row, and goes where its row is.
    EXPECT_EQ(project->FileRow(PathRef(path)), row);
    ProjectFileDestination destination;
    ASSERT_EQ(project->FileDestination(PathRef(path), nullptr, destination), kProjectDestinationReady);
    EXPECT_EQ(destination.folder, c.folder);
    EXPECT_EQ(destination.name, fs::path(c.place).filename().string());
    EXPECT_EQ(destination.fromTree, std::string(c.folder) != "");
  }
  // Only the link leaves the project.
  std::string target;
  EXPECT_TRUE(project->LinkLeavesProject(PathRef(site / "leak.txt"), Row("leak.txt"), target));
  EXPECT_EQ(target, (home / "private.txt").string());
  EXPECT_FALSE(project->LinkLeavesProject(PathRef(site / "index.html"), Row("index.html"), target));
}

TEST_F(SharedNamesTest, RowsOfOneNameKeepSettingsOfTheirOwn) {
  // An earlier project's entry of the name, shared by all three: each reads it.
  SetDirectory(project->CopyFileInfo("index.html"), "../othersite/");
  for (const char* place : {"index.html", "über uns/index.html", "a/b/index.html"}) {
    SCOPED_TRACE(place);
    ProjectFileDestination destination;
    EXPECT_EQ(project->FileDestination(PathRef(site / place), nullptr, destination), kProjectDestinationRefused);
    EXPECT_EQ(destination.refusal,
              "Its folder on the server (\"../othersite/\") lies outside the server's root folder.");
    EXPECT_EQ(destination.place, place);
  }
  // One row's own folder changes that row only; the name's entry stays.
  SetDirectory(project->CopyRowInfo(Row("über uns/index.html")), "/www/de/");
  ProjectFileDestination destination;
  ASSERT_EQ(project->FileDestination(PathRef(site / "über uns/index.html"), nullptr, destination),
            kProjectDestinationReady);
  EXPECT_EQ(destination.folder, "de");
  EXPECT_FALSE(destination.fromTree);
  EXPECT_EQ(project->FileDestination(PathRef(site / "a/b/index.html"), nullptr, destination),
            kProjectDestinationRefused);
  TPreferenceHandlerDictionary* named = project->CopyFileInfo("index.html");
  EXPECT_EQ(named->GetStringValue(kFileInfoDirectory).str(), "../othersite/");
  named->Release();
  // A name no other row has keeps its entry under its name.
  EXPECT_EQ(project->RowInfoKey(Row("Readme.txt")).str(), "FileInfo::Readme.txt");
  EXPECT_NE(project->RowInfoKey(Row("a/b/index.html")), project->RowInfoKey(Row("index.html")));
  // The settings survive the project's closing and opening.
  project->SaveAll();
  project->Release();
  project = CreateProjectPane(PathRef(bundle));
  ASSERT_EQ(project->FileDestination(PathRef(site / "über uns/index.html"), nullptr, destination),
            kProjectDestinationReady);
  EXPECT_EQ(destination.folder, "de");
}

// A file of a name the project has already, added from another folder where
// it lies: both rows stay their own files, at the group's top side by side.
TEST_F(SharedNamesTest, AFileAddedUnderANameTheProjectHasIsItsOwnRow) {
  WriteMakingFolders(folder / "elsewhere/index.html", "elsewhere\n");
  WriteMakingFolders(folder / "other/index.html", "other\n");
  project->AddFile(PathRef(folder / "elsewhere/index.html"), false);
  project->AddFile(PathRef(folder / "other/index.html"), false);
  std::vector<std::string> found;
  for (NodeInfoPtr node : project->FindGroupByType(kProjectSourceType)->Items())
    if (!node->CONTAINER && project->RowPlace(node) == "index.html") found.push_back(FileOf(node));
  EXPECT_EQ(found, (std::vector<std::string>{(site / "index.html").string(), (folder / "elsewhere/index.html").string(),
                                             (folder / "other/index.html").string()}));
  for (const std::string& path : found) {
    NodeInfoPtr row = project->FileRow(PathRef(path));
    ASSERT_NE(row, nullptr) << path;
    EXPECT_EQ(FileOf(row), path);
  }
}

// A link out of the project goes up only when the user added that very
// link, and only while it leads where it led then; one that comes with a
// folder never does.
TEST_F(SharedNamesTest, OnlyALinkTheUserAddedItselfLeadsOut) {
  WriteMakingFolders(home / "shared.css", "body {}\n");
  WriteMakingFolders(folder / "drop/page.html", "<p>x</p>\n");
  fs::create_symlink(home / "shared.css", folder / "chosen.css");
  fs::create_symlink(home / "private.txt", folder / "drop/secret.txt");
  project->AddFile(PathRef(folder / "chosen.css"), false);
  static_cast<TFileGroup*>(project->FindGroupByType(kProjectSourceType))
      ->AddFolderItems(PathRef(folder / "drop"), false);
  std::string target;
  EXPECT_FALSE(project->LinkLeavesProject(PathRef(folder / "chosen.css"), Row("chosen.css"), target));
  EXPECT_TRUE(project->LinkLeavesProject(PathRef(folder / "drop/secret.txt"), Row("drop/secret.txt"), target));
  // Led elsewhere since, the added link is a link out again.
  fs::remove(folder / "chosen.css");
  fs::create_symlink(home / "private.txt", folder / "chosen.css");
  EXPECT_TRUE(project->LinkLeavesProject(PathRef(folder / "chosen.css"), Row("chosen.css"), target));
}

// A document's edited mark goes to its own row.
TEST_F(SharedNamesTest, TheEditedMarkIsTheDocumentsOwnRows) {
  TProjectDocument* document = NewProjectDocument(project);
  document->file = PathRef(site / "über uns/index.html");
  document->SetModifiedState(true);
  auto edited = [&](const char* place) {
    NodeInfoPtr row = Row(place);
    return row != nullptr && MakeProjectRecordWhole(row) &&
           DecodeProjectItemData(static_cast<const UInt8*>(row->DATA), kProjectItemDataSize).edited;
  };
  EXPECT_TRUE(edited("über uns/index.html"));
  EXPECT_FALSE(edited("index.html"));
  document->Closed();
  EXPECT_FALSE(edited("über uns/index.html"));
  document->Release();
}

// Settings a row has of its own stay its own when the other rows of its
// name go, and go with the row itself.
TEST_F(SharedNamesTest, OwnSettingsStayWithTheRowAndGoWithIt) {
  SetDirectory(project->CopyRowInfo(Row("über uns/index.html")), "de");
  const Str255 own = project->RowInfoKey(Row("über uns/index.html"));
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  ASSERT_TRUE(project->RemoveItem(sources, Row("index.html")->INDEX));
  ASSERT_TRUE(project->RemoveItem(sources, Row("a/b/index.html")->INDEX));
  ProjectFileDestination destination;
  ASSERT_EQ(project->FileDestination(PathRef(site / "über uns/index.html"), nullptr, destination),
            kProjectDestinationReady);
  EXPECT_EQ(destination.folder, "de");
  EXPECT_TRUE(project->projectPreferences->ContainsValue(own));
  NodeInfoPtr folderRow = BrackenrowGetNodeParent(Row("über uns/index.html")->INDEX, project->browserControl);
  ASSERT_NE(folderRow, nullptr);
  ASSERT_TRUE(project->RemoveItem(sources, folderRow->INDEX));
  EXPECT_FALSE(project->projectPreferences->ContainsValue(own));
}
