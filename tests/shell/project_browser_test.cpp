// A project's browser over a real pane from the interface file and real
// bundle folders: per-file settings leave with the last item of their name,
// only while the project is open; the contextual menu for each kind of row
// and its "Open With" submenu; Finder drops on no row; the focus menu of the
// header toolbar; upload errors cleared on selection; the groups' rows and
// drops; the row marks; the script languages and the pane's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "CFPascal.h"
#include "CGContext.h"
#include "DataBrowser.h"
#include "Drag.h"
#include "Files.h"
#include "HIView.h"
#include "CFRunLoop.h"
#include "HeadlessHost.h"
#include "FTPUploadQueue.h"
#include "LoopbackFTPServer.h"
#include "MacMemory.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "ProjectRecords.h"
#include "QVGlobals.h"
#include "TFTPUnit.h"
#include "TFileInfoUnit.h"
#include "TProjectBrowserUnit.h"
#include "TProjectUnit.h"
#include "plinthora/Plinthora.h"
#include "PathFiles.h"
#include "ProjectFolderTest.h"
#include "StoredFTPServers.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that could not be opened gives an empty string, so an
// upload that never arrived fails the content comparison instead of throwing.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes the row's whole record from its own bytes and keeps only the name; callers check a row's
// type first and give folder rows "[]" instead.
Str63 NameOf(NodeInfoPtr node) {
  return DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), node->DATALENGTH).name;
}

// A file item of the group, made as the project makes them.
SInt32 AddFileItem(TProjectGroup* group, const char* name, SInt32 container = 0) {
  // Only the name is set; every other field of the record keeps the ProjectItemData default, as a
  // fresh file item would.
  ProjectItemData item;
  item.name = name;
  // The buffer always has the full fixed record size, so NewItem receives exactly the length that
  // DecodeProjectItemData later reads back.
  UInt8 bytes[kProjectItemDataSize];
  EncodeProjectItemData(item, bytes);
  // Returns the index NewItem hands out, which the tests then use to find the row through the
  // group or the tree; the default container 0 is what the tests pass for the group's top level.
  return group->NewItem(bytes, kProjectItemDataSize, container);
}

// Widens each byte to one UTF-16 unit, so only ASCII text comes through unchanged; every string
// the tests pass is ASCII.
std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A drag of one item with the given flavours.
struct TestDrag {
  // Owned by this wrapper: made in the constructor and disposed in the destructor, so each drag
  // lives only as long as its test scope.
  DragRef drag = nullptr;
  TestDrag() { NewDrag(&drag); }
  ~TestDrag() { DisposeDrag(drag); }
  // Every flavour goes onto item reference 1 with no flags, so all the flavours added to one
  // TestDrag describe the same single dragged item.
  void Add(FlavorType type, const void* data, Size size) { AddDragItemFlavor(drag, 1, type, data, size, 0); }
};

// The bytes of a dropped Finder file, as the tree hands them over.
Ptr HFSData(const FSRef& file) {
  // The flavour is zeroed first and only its fileSpec is filled in; the type and creator fields
  // stay zero.
  HFSFlavor flavor{};
  EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, &flavor.fileSpec, nullptr), noErr);
  // The copy belongs to the caller, which disposes of it once the drop has been tried.
  return NewPtrCopy(&flavor, sizeof flavor);
}

Ptr TextData(const std::string& text) {
  std::u16string u = U16(text);
  // The size is the count of UTF-16 units times two, with no terminator, because the receivers are
  // given the text's length through the Ptr's size; the caller disposes of the Ptr.
  return NewPtrCopy(u.data(), Size(u.size() * 2));
}

// An "Open With" submenu as the dialogs make it, with one application
// whatever the machine has installed.
MenuRef FakeOpenWithMenu(const FSRef& file) {
  MenuRef menu = nullptr;
  CreateNewMenu(kOpenWithMenuID, 0, &menu);
  AppendMenuItemTextWithCFString(menu, CFSTR("Viewer"), 0, 0, nullptr);
  FSRef application{};
  // /bin/true is used because it exists on any Unix-like system; the Open With test later looks
  // for this path in the recorded launch.
  FSPathMakeRef(reinterpret_cast<const UInt8*>("/bin/true"), &application, nullptr);
  // Item 1 carries both FSRefs as properties under the dialogs' creator code: the application to
  // launch and the document to open with it. The browser's choice handler reads them from there.
  SetMenuItemProperty(menu, 1, kProjectDialogsCreator, kOpenWithApplicationTag, sizeof application, &application);
  SetMenuItemProperty(menu, 1, kProjectDialogsCreator, kOpenWithDocumentTag, sizeof file, &file);
  return menu;
}

// Each test gets its own project bundle and folder from ProjectFolderTest, with a fresh project
// pane opened on that bundle.
class ProjectBrowserTest : public ProjectFolderTest {
 protected:
  // Tests that release or dispose of the project themselves either set this to null or replace it
  // with a newly opened pane, so TearDown never releases the same project twice.
  TProject* project = nullptr;

  ProjectBrowserTest() : ProjectFolderTest("browser") {}
  void SetUp() override {
    ProjectFolderTest::SetUp();
    // The toolbar view class is registered before CreateProjectPane builds the pane from the
    // interface file.
    RegisterToolbarViewClass();
    // Launch requests recorded by the headless host are cleared, so each test sees only the
    // launches it causes itself.
    HeadlessClearLaunchRequests();
    project = CreateProjectPane(PathRef(bundle));
  }
  void TearDown() override {
    if (project) project->Release();
    // The dialog hooks are reset so that hooks set by one test cannot reach the next one.
    ProjectSetDialogHooks(nullptr);
    ProjectFolderTest::TearDown();
  }
  TProjectBrowser* Browser() { return project->browser; }
  // Looks the group up by its type code, such as kProjectSourceType, on the current project; after
  // a test reopens the pane, it finds the new project's groups.
  TProjectGroup* Group(OSType type) { return project->FindGroupByType(type); }
  void Select(std::vector<SInt32> items) {
    std::vector<DataBrowserItemID> ids(items.begin(), items.end());
    // kDataBrowserItemsAssign replaces the whole selection, so Select({}) clears it and
    // Select({x}) leaves only x selected.
    SetDataBrowserSelectedItems(project->browserControl, UInt32(ids.size()), ids.data(), kDataBrowserItemsAssign);
  }
  MenuRef MenuFor(std::vector<SInt32> items) {
    // Builds the item array the tree hands to the browser, one DataBrowserItemID per selected row,
    // in the given order.
    auto handle = reinterpret_cast<ItemArrayHandle>(NewHandle(Size(items.size() * sizeof(DataBrowserItemID))));
    for (size_t i = 0; i < items.size(); ++i) (*handle)[i] = DataBrowserItemID(items[i]);
    // The count is narrowed to SInt16, which is how GetContextualMenu takes it; the handle is
    // freed right after, and the caller releases the returned menu.
    MenuRef menu = Browser()->GetContextualMenu(handle, SInt16(items.size()));
    DisposeHandle(reinterpret_cast<Handle>(handle));
    return menu;
  }
  void SetLabel(const char* name, const char* label) {
    TPreferenceHandlerDictionary* entry = project->CopyFileInfo(name);
    entry->SetStringValue(kFileInfoLabel, label);
    // Synchronize writes the changed entry back into the project's settings before the copy is
    // released, so the drawing code reads the new label.
    entry->Synchronize();
    entry->Release();
  }
};

}  // namespace

TEST_F(ProjectBrowserTest, SettingsGoWithTheLastItemOfTheirNameWhileTheProjectIsOpen) {
  TProjectGroup* sources = Group(kProjectSourceType);
  TProjectGroup* resources = Group(kProjectResourceType);
  const SInt32 a = AddFileItem(sources, "a.txt");
  const SInt32 alsoA = AddFileItem(resources, "a.txt");
  const SInt32 lib = sources->NewFolder("lib", 0);
  AddFileItem(sources, "b.php", lib);
  AddFileItem(sources, "keep.php");
  TPreferenceHandler* prefs = project->projectPreferences;
  // Each name gets a "FileInfo::<name>" entry, and so does the folder name "lib", which lets the
  // test show that a folder's removal leaves that entry alone.
  for (const char* name : {"a.txt", "b.php", "lib", "keep.php"}) SetDefaultFileInfoForName(name, prefs);

  // Through the user's delete: the tree asks the group, then frees the row.
  Select({a});
  // The true argument makes the tree delete the selected rows, as a user's delete would; the group
  // is asked first, and the row is then freed.
  BrackenrowClearSelection(true, project->browserControl);
  EXPECT_EQ(sources->GetNode(a), nullptr);
  // Two items are named a.txt, one in Sources and one in Resources. The entry stays while either
  // of them remains and goes only with the second removal.
  EXPECT_TRUE(prefs->ContainsValue("FileInfo::a.txt"));  // the resource keeps it
  project->RemoveItem(resources, alsoA);
  EXPECT_FALSE(prefs->ContainsValue("FileInfo::a.txt"));
  // A folder's own name is no file's: only the file inside loses its entry.
  project->RemoveItem(sources, lib);
  EXPECT_TRUE(prefs->ContainsValue("FileInfo::lib"));
  EXPECT_FALSE(prefs->ContainsValue("FileInfo::b.php"));

  // Closing releases every row and keeps every entry.
  project->Release();
  project = CreateProjectPane(PathRef(bundle));
  EXPECT_TRUE(project->projectPreferences->ContainsValue("FileInfo::keep.php"));
  // a.txt, lib and b.php are gone from Sources, so the reopened group holds one item, keep.php.
  ASSERT_EQ(Group(kProjectSourceType)->ReturnGroupItems().size(), 1u);
  // Items read back from the file are released like new ones.
  project->RemoveItem(Group(kProjectSourceType), Group(kProjectSourceType)->Items()[0]->INDEX);
  EXPECT_FALSE(project->projectPreferences->ContainsValue("FileInfo::keep.php"));
}

TEST_F(ProjectBrowserTest, GroupsAreSavedWhenThePaneGoesWithItsView) {
  AddFileItem(Group(kProjectSourceType), "a.php");
  auto* snippets = static_cast<TSnippetGroup*>(Group(kProjectSnippetType));
  SInt32 length = 0;
  Ptr data = TSnippetGroup::CreateData("loop", u"for (;;) {}", length);
  // The snippet row takes over the block that CreateData made, so the test neither disposes of
  // data nor uses it again.
  snippets->NewItem(data, length, 0);  // the row takes the block over
  static_cast<TBookmarkGroup*>(Group(kProjectBookmarkType))->NewBookmark("http://a.example/b");
  static_cast<TCommandGroup*>(Group(kProjectCommandType))->NewCommand("c1");
  // Holds the raw record bytes of the first item of each of the four groups, in the order of the
  // loop's list of types.
  std::vector<std::string> before;
  for (OSType type : {kProjectSourceType, kProjectSnippetType, kProjectBookmarkType, kProjectCommandType}) {
    NodeInfoPtr node = Group(type)->Items().at(0);
    before.emplace_back(static_cast<const char*>(node->DATA), size_t(node->DATALENGTH));
  }
  // The window disposes of the pane's view: the project goes with it.
  DisposeControl(project->paneView);
  project = CreateProjectPane(PathRef(bundle));
  size_t i = 0;
  for (OSType type : {kProjectSourceType, kProjectSnippetType, kProjectBookmarkType, kProjectCommandType}) {
    ASSERT_EQ(Group(type)->Items().size(), 1u);
    NodeInfoPtr node = Group(type)->Items()[0];
    // Each group must read its item back byte for byte, which proves that all four groups were
    // written when the view went away.
    EXPECT_EQ(std::string(static_cast<const char*>(node->DATA), size_t(node->DATALENGTH)), before[i++]);
  }
}

TEST_F(ProjectBrowserTest, GroupFilesSharingIndexesAreReadIntoOneTree) {
  // Two group files written apart from each other number their items alike.
  const SInt32 a = AddFileItem(Group(kProjectSourceType), "a.php");
  // The pane is closed first so that the group files on disk hold a.php before one file is copied
  // over the other.
  project->Release();
  const fs::path data = bundle / "Contents/Resources/Data";
  // After this copy, Resources loads the same item with the same index as Sources, so both group
  // files claim index a.
  fs::copy_file(data / "sources.plist", data / "resources.plist", fs::copy_options::overwrite_existing);
  project = CreateProjectPane(PathRef(bundle));
  NodeInfoPtr source = Group(kProjectSourceType)->Items().at(0);
  NodeInfoPtr resource = Group(kProjectResourceType)->Items().at(0);
  EXPECT_EQ(source->INDEX, a);
  // The two files are read into one tree, so the second item read gets a new index; which group
  // keeps a is shown by the first expectation.
  EXPECT_NE(resource->INDEX, a);
  // The item knows its own new index, and each index names its own row.
  EXPECT_EQ(DecodeProjectItemData(static_cast<const UInt8*>(resource->DATA), resource->DATALENGTH).index,
            UInt32(resource->INDEX));
  EXPECT_EQ(BrackenrowGetNodeAtIndex(resource->INDEX, project->browserControl), resource);
  // Removing the renumbered resource by its new index removes only that row; the source that kept
  // index a is untouched.
  project->RemoveItem(Group(kProjectResourceType), resource->INDEX);
  EXPECT_EQ(Group(kProjectSourceType)->Items().size(), 1u);
  EXPECT_TRUE(Group(kProjectResourceType)->Items().empty());
}

TEST_F(ProjectBrowserTest, ContextualMenuEnablesTheCommandsOfTheRow) {
  WriteMakingFolders(folder / "Sources/a.php", "<?php\n");
  project->AddFile(PathRef(folder / "Sources/a.php"), false);
  const SInt32 a = Group(kProjectSourceType)->Items()[0]->INDEX;
  const SInt32 missing = AddFileItem(Group(kProjectSourceType), "gone.php");
  auto* snippets = static_cast<TSnippetGroup*>(Group(kProjectSnippetType));
  const SInt32 snippet = snippets->NewSnippet();
  const SInt32 bookmark = static_cast<TBookmarkGroup*>(Group(kProjectBookmarkType))->NewBookmark("http://a.example/x");
  const SInt32 command = static_cast<TCommandGroup*>(Group(kProjectCommandType))->NewCommand("cmd1");
  const SInt32 folderItem = Group(kProjectSourceType)->NewFolder("lib", 0);
  // The group's own root row, which the menu treats like a folder.
  const SInt32 groupRow = Group(kProjectResourceType)->ROOTITEM;

  // The order of these command IDs sets the letter positions of each case's string. For example,
  // "two sources" with "+.++++-+" means every command is enabled except the seventh, 'opnA', and
  // 'gINF' is not in the menu at all.
  const MenuCommand commands[] = {'fINF', 'gINF', 'RENM', 'revF', 'opnF', 'opnW', 'opnA', 'uplo'};
  struct Case {
    const char* what;
    std::vector<SInt32> items;
    std::string enabled;  // one letter per command above: + enabled, - disabled, . absent
  } cases[] = {
      // Upload (the last) sends file items, one or several.
      {"source", {a}, "+.++++++"},
      {"two sources", {missing, a}, "+.++++-+"},
      {"bookmark", {bookmark}, ".+--++--"},
      {"snippet", {snippet}, ".+------"},
      {"command", {command}, ".+------"},
      {"folder", {folderItem}, "-.+-----"},
      {"group", {groupRow}, "-.+-----"},
  };
  for (const Case& c : cases) {
    MenuRef menu = MenuFor(c.items);
    ASSERT_NE(menu, nullptr) << c.what;
    std::string got;
    for (MenuCommand command : commands) {
      MenuItemIndex index = 0;
      // A command counts as absent when the lookup fails or finds no item at index 0; otherwise
      // its enabled state gives '+' or '-'.
      if (GetIndMenuItemWithCommandID(menu, command, 1, nullptr, &index) != noErr || index == 0)
        got += '.';
      else
        got += IsMenuItemEnabled(menu, index) ? '+' : '-';
    }
    EXPECT_EQ(got, c.enabled) << c.what;
    ReleaseMenu(menu);
  }

  // One source found on disk gets the "Open With" submenu on item 5; a
  // source not found, or two, get none.
  for (std::vector<SInt32> items : {std::vector<SInt32>{missing}, std::vector<SInt32>{a, a}}) {
    MenuRef menu = MenuFor(items);
    EXPECT_EQ(Browser()->openWithMenu, nullptr);
    ReleaseMenu(menu);
  }
  MenuRef menu = MenuFor({a});
  MenuRef submenu = nullptr;
  // The hierarchical menu on item 5 must be the same submenu that the browser keeps in
  // openWithMenu, and it must carry the Open With menu ID.
  GetMenuItemHierarchicalMenu(menu, 5, &submenu);
  EXPECT_NE(submenu, nullptr);
  EXPECT_EQ(submenu, Browser()->openWithMenu);
  EXPECT_EQ(GetMenuID(submenu), kOpenWithMenuID);
  ReleaseMenu(menu);
}

TEST_F(ProjectBrowserTest, OpenWithOpensTheDocumentWithTheChosenApplication) {
  WriteMakingFolders(folder / "Sources/a.php", "<?php\n");
  project->AddFile(PathRef(folder / "Sources/a.php"), false);
  NodeInfoPtr node = Group(kProjectSourceType)->Items()[0];
  const FSRef file = PathRef(folder / "Sources/a.php");
  MenuRef menu = MenuFor({node->INDEX});
  ASSERT_NE(Browser()->openWithMenu, nullptr);
  // The real submenu that MenuFor built is released and replaced, so the launched application is
  // /bin/true whatever the machine has installed.
  ReleaseMenu(Browser()->openWithMenu);
  Browser()->openWithMenu = FakeOpenWithMenu(file);
  // Chooses item 1 of the Open With menu, as the contextual menu's handler would receive it; the
  // browser reads that item's two FSRef properties to make the launch.
  Browser()->SelectContextualMenu(node, menu, kOpenWithMenuID, 1);
  EXPECT_EQ(Browser()->openWithMenu, nullptr);  // let go after the choice
  // The headless host records launch requests instead of launching; exactly one is expected,
  // naming the application and the document's URL.
  std::vector<HeadlessLaunchRequest> launched = HeadlessCopyLaunchRequests();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_NE(launched[0].application.find("/bin/true"), std::string::npos);
  EXPECT_NE(launched[0].url.find("Sources/a.php"), std::string::npos);
  ReleaseMenu(menu);

  // An item without the application opens nothing.
  menu = MenuFor({node->INDEX});
  // The second MenuFor made a fresh submenu, which is released before the fake one takes its
  // place.
  ReleaseMenu(Browser()->openWithMenu);
  Browser()->openWithMenu = FakeOpenWithMenu(file);
  // With only the document property left, the choice finds no application, and the launch log,
  // cleared just before, stays empty.
  RemoveMenuItemProperty(Browser()->openWithMenu, 1, kProjectDialogsCreator, kOpenWithApplicationTag);
  HeadlessClearLaunchRequests();
  Browser()->SelectContextualMenu(node, menu, kOpenWithMenuID, 1);
  EXPECT_TRUE(HeadlessCopyLaunchRequests().empty());
  ReleaseMenu(menu);
}

TEST_F(ProjectBrowserTest, FinderFilesDroppedOnNoRowGoToSources) {
  WriteMakingFolders(folder / "in/x.php", "<?php\n");
  Ptr hfs = HFSData(PathRef(folder / "in/x.php"));
  TestDrag finder;
  finder.Add(kDragFlavorTypeHFS, hfs, GetPtrSize(hfs));
  TestDrag fromTree;
  fromTree.Add(kDragFlavorTypeHFS, hfs, GetPtrSize(hfs));
  NodeInfoPtr none = nullptr;
  // The 'NODE' flavour, even holding a null node, marks the drag as coming from the tree itself;
  // it is the only difference from the Finder drag.
  fromTree.Add('NODE', &none, sizeof none);
  EXPECT_TRUE(Browser()->AcceptItem(hfs, finder.drag, kDragFlavorTypeHFS));
  // The same HFS data is refused when the drag also carries a tree node, so only drags from
  // outside the tree are taken as Finder files here.
  EXPECT_FALSE(Browser()->AcceptItem(hfs, fromTree.drag, kDragFlavorTypeHFS));
  // A Finder drag offered under a text flavour is refused; only the HFS flavour is accepted.
  EXPECT_FALSE(Browser()->AcceptItem(hfs, finder.drag, 'utxt'));

  // The file is dropped on no row, so it goes to the Sources group as the single item x.php.
  EXPECT_TRUE(Browser()->ReceiveItem(hfs, finder.drag, kDragFlavorTypeHFS));
  std::vector<Str63> names = Group(kProjectSourceType)->ReturnGroupItems();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0] == "x.php");
  // HFSData's copy belongs to the test; the drags and the group do not dispose of it.
  DisposePtr(hfs);
}

TEST_F(ProjectBrowserTest, FocusMenuListsThePathUpToTheProject) {
  TProjectGroup* sources = Group(kProjectSourceType);
  const SInt32 lib = sources->NewFolder("lib", 0);
  const SInt32 sub = sources->NewFolder("sub", lib);
  Browser()->SetFocus(sub);
  MenuRef menu = project->headerMenu;
  struct Row {
    const char* title;
    SInt32 item;
  } rows[] = {{"sub", sub}, {"lib", lib}, {"Sources", sources->ROOTITEM}, {"Site.qvproj", 0}};
  ASSERT_EQ(CountMenuItems(menu), 4);
  for (MenuItemIndex i = 1; i <= 4; ++i) {
    const Row& row = rows[i - 1];
    CFStringRef text = nullptr;
    CopyMenuItemTextAsCFString(menu, i, &text);
    EXPECT_EQ(CFStringToPascal(text).str(), row.title);
    if (text) CFRelease(text);
    MenuCommand command = 0;
    GetMenuItemCommandID(menu, i, &command);
    EXPECT_EQ(command, MenuCommand('FOCb'));
    SInt32 index = -1;
    ControlRef control = nullptr;
    // Each menu item carries, under the 'BRKW' creator, the tree item to focus and the browser
    // control to focus it in.
    EXPECT_EQ(GetMenuItemProperty(menu, i, 'BRKW', 'cfix', sizeof index, nullptr, &index), noErr);
    EXPECT_EQ(index, row.item) << row.title;
    GetMenuItemProperty(menu, i, 'BRKW', 'ctrl', sizeof control, nullptr, &control);
    EXPECT_EQ(control, project->browserControl);
    UInt32 indent = 0;
    GetMenuItemIndent(menu, i, &indent);
    // The indent grows by one per row down the menu: sub, the focused folder, has indent 0, and
    // the project row has indent 3.
    EXPECT_EQ(indent, UInt32(i - 1));
  }
  CharParameter mark = 0;
  // Only the first item, the current focus, is checked for a mark.
  GetItemMark(menu, 1, &mark);
  EXPECT_NE(mark, 0);
  MenuRef attached = nullptr;
  // The menu is attached to the browser control as a property, which is where the header toolbar
  // finds it.
  GetControlProperty(project->browserControl, 'BRKW', 'MENU', sizeof attached, nullptr, &attached);
  EXPECT_EQ(attached, menu);

  // Choosing the project shows the whole tree again.
  EventRef event = nullptr;
  // A command event is built for item 4, the project row, and sent through ProcessCommand as a
  // menu choice would be.
  ASSERT_EQ(CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event), noErr);
  HICommand command{};
  command.commandID = 'FOCb';
  command.menu.menuRef = menu;
  command.menu.menuItemIndex = 4;
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  SInt32 result = eventNotHandledErr;
  // ProcessCommand sets result to noErr when it handles the command; it stays eventNotHandledErr
  // otherwise.
  project->ProcessCommand(command, event, result);
  ReleaseEvent(event);
  EXPECT_EQ(result, noErr);
  // Focusing item 0 shows the whole tree again, and the focus menu shrinks to the single project
  // row.
  EXPECT_EQ(BrackenrowGetFocusItem(project->browserControl), 0);
  EXPECT_EQ(CountMenuItems(menu), 1);
}

TEST_F(ProjectBrowserTest, SelectingASourceClearsItsUploadError) {
  const SInt32 source = AddFileItem(Group(kProjectSourceType), "a.php");
  const SInt32 resource = AddFileItem(Group(kProjectResourceType), "b.png");
  for (SInt32 item : {source, resource}) {
    auto* bytes = static_cast<UInt8*>(BrackenrowGetNodeAtIndex(item, project->browserControl)->DATA);
    bytes[72] = 3;  // domain
    bytes[76] = 9;  // code
  }
  // The selection is cleared, and each row's selection notification is then sent directly, so the
  // browser's handler is the only thing that changes the records.
  Select({});
  for (SInt32 item : {source, resource}) {
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(item, project->browserControl);
    Browser()->ItemNotification(node->DATA, node->DATATYPE, DataBrowserItemID(item), kDataBrowserItemSelected);
  }
  auto item = [&](SInt32 index) {
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(index, project->browserControl);
    return DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), node->DATALENGTH);
  };
  // The source's error is cleared while its domain word is left at 3, and HasUploadError no longer
  // reports it; the resource row keeps both words and its error.
  EXPECT_FALSE(HasUploadError(item(source)));
  EXPECT_EQ(item(source).errorDomain, 3);
  EXPECT_TRUE(HasUploadError(item(resource)));
}

TEST_F(ProjectBrowserTest, TransfersAreMarkedAndAnimatedWhileRunning) {
  const SInt32 a = AddFileItem(Group(kProjectSourceType), "a.php");
  // Reads byte 70 of the row's live record, which the test checks as the transfer mark.
  auto transferring = [&] { return static_cast<UInt8*>(BrackenrowGetNodeAtIndex(a, project->browserControl)->DATA)[70]; };
  // A timer tick with no transfer running leaves animationStep at 0.
  Browser()->EventLoopTimer();
  EXPECT_EQ(project->animationStep, 0);
  project->AppendTransfer("a.php");
  project->AppendTransfer("none.php");  // no such item: nothing
  EXPECT_TRUE(project->IsFileTransfering(a));
  // Only a.php is in the tree, so one transfer is listed and its row is marked.
  EXPECT_EQ(project->transfers.size(), 1u);
  EXPECT_EQ(transferring(), 1);
  Browser()->EventLoopTimer();
  Browser()->EventLoopTimer();
  // Each tick while a transfer runs advances animationStep by one, so two ticks take it from 0 to
  // 2.
  EXPECT_EQ(project->animationStep, 2);
  // Removing the last transfer clears the row's mark, and the next tick sets animationStep back to
  // 0.
  project->RemoveTransfer(a);
  EXPECT_FALSE(project->IsFileTransfering(a));
  EXPECT_EQ(transferring(), 0);
  Browser()->EventLoopTimer();
  EXPECT_EQ(project->animationStep, 0);
}

// The program's one server "Local": the loopback server, its folder "www".
void ChooseLoopbackServer(const LoopbackFTPServer& ftp) {
  // The server's root folder "www" is made under the loopback root, so uploads into the root
  // folder have somewhere to land.
  fs::create_directories(fs::path(ftp.Root()) / "www");
  FTPServerInfo server = NewFTPServerInfo();
  server.Name = "Local";
  // The host string carries the loopback server's port after a colon.
  server.Host = Str255("127.0.0.1:" + std::to_string(ftp.Port()));
  server.RootFolder = "www";
  server.UserName = LoopbackFTPServer::kUser;
  server.Password = LoopbackFTPServer::kPassword;
  // The server is stored in the application's preferences under "FTPServers"; each test that calls
  // this removes that value at its end.
  StoreOneFTPServer(AppPrefs, server);
}

TEST_F(ProjectBrowserTest, PublishSendsChangedSourcesAndMarksTheOnesThatFail) {
  LoopbackFTPServer ftp;
  ASSERT_TRUE(ftp.Ready());
  ChooseLoopbackServer(ftp);

  // a.php goes to the root folder; b.php to a folder the server lacks (it
  // refuses the store); c.php has no server and is passed over.
  fs::create_directories(folder / "Sources");
  for (const char* name : {"a.php", "b.php", "c.php"}) {
    WriteMakingFolders(folder / "Sources" / name, std::string("<?php echo '") + name + "';");
    project->AddFile(PathRef(folder / "Sources" / name), false);
  }
  auto setInfo = [&](const char* name, const char* key, const char* value) {
    TPreferenceHandlerDictionary* entry = project->CopyFileInfo(name);
    entry->SetStringValue(key, value);
    entry->Synchronize();
    entry->Release();
  };
  // a.php has its own server; b.php has the same server but a directory the server lacks; c.php
  // has no server at all.
  setInfo("a.php", "FileInfoServer", "Local");
  setInfo("b.php", "FileInfoServer", "Local");
  setInfo("b.php", "FileInfoDirectory", "missing");
  auto row = [&](const char* name) {
    NodeInfoPtr node = Group(kProjectSourceType)->GetFileItem(name);
    return DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), node->DATALENGTH);
  };
  const SInt32 a = SInt32(row("a.php").index), b = SInt32(row("b.php").index);
  // A newly added file starts marked as needing upload, which is what makes Publish pick it up.
  ASSERT_TRUE(row("a.php").needsUpload);

  HeadlessClearAlertAnswers();
  // Alerts are counted from the log's length before Publish, so only the reports it adds are
  // checked.
  const size_t alertsBefore = HeadlessCopyAlertLog().size();
  // Publish starts transfers only for files with a server: a and b. c, with no server, is passed
  // over, so two transfers run.
  project->Publish();
  EXPECT_TRUE(project->IsFileTransfering(a));
  EXPECT_TRUE(project->IsFileTransfering(b));
  EXPECT_EQ(project->transfers.size(), 2u);
  EXPECT_TRUE(row("a.php").transferring);
  // Runs the loop in one-second slices for at most sixty of them, stopping as soon as every
  // transfer has finished.
  for (int i = 0; i < 60 && !project->transfers.empty(); ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false);

  EXPECT_TRUE(project->transfers.empty());
  EXPECT_TRUE(project->uploadStreams.empty());
  EXPECT_EQ(ReadText(fs::path(ftp.Root()) / "www/a.php"), "<?php echo 'a.php';");
  EXPECT_FALSE(row("a.php").needsUpload);
  EXPECT_FALSE(row("a.php").transferring);
  EXPECT_FALSE(HasUploadError(row("a.php")));
  // The refused file keeps its change mark for the next publish, shows the
  // error, and the message names it; the local copy is untouched.
  EXPECT_TRUE(row("b.php").needsUpload);
  EXPECT_FALSE(row("b.php").transferring);
  EXPECT_TRUE(HasUploadError(row("b.php")));
  EXPECT_EQ(ReadText(folder / "Sources/b.php"), "<?php echo 'b.php';");
  EXPECT_TRUE(row("c.php").needsUpload);
  // One report names every file that could not go, and why.
  std::vector<HeadlessAlertRecord> alerts = HeadlessCopyAlertLog();
  // One report covers both failures, so the count is "2 files": b, refused with 550, and c, which
  // has no server.
  ASSERT_EQ(alerts.size(), alertsBefore + 1);
  EXPECT_EQ(alerts.back().error, "2 files could not be uploaded.");
  EXPECT_NE(alerts.back().explanation.find("b.php: FTP: Access denied (550)"), std::string::npos)
      << alerts.back().explanation;
  EXPECT_NE(alerts.back().explanation.find("c.php: No server is chosen"), std::string::npos)
      << alerts.back().explanation;

  // A file without a server of its own takes the project's, and goes where
  // it lies in the tree under the server's root folder (made when missing).
  project->projectPreferences->SetStringValue("ProjectServer", "Local");
  setInfo("b.php", "FileInfoDirectory", "");
  // d.php and f.php are added after the folder lib is made, and both land in it; this is where the
  // "lib/" in their upload paths comes from.
  project->AddFolder("lib");
  WriteMakingFolders(folder / "Sources" / "d.php", "<?php echo 'd.php';");
  project->AddFile(PathRef(folder / "Sources" / "d.php"), false);
  // A file of the folder that the server refuses is named by its path in the tree.
  WriteMakingFolders(folder / "Sources" / "f.php", "<?php echo 'f.php';");
  project->AddFile(PathRef(folder / "Sources" / "f.php"), false);
  setInfo("f.php", "FileInfoDirectory", "missing");
  project->insertionContainer = 0;
  project->Publish();
  // a.php is unchanged and is not sent again; the four transfers are b, c, d and f.
  EXPECT_EQ(project->transfers.size(), 4u);
  for (int i = 0; i < 60 && !project->transfers.empty(); ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false);
  EXPECT_EQ(ReadText(fs::path(ftp.Root()) / "www/b.php"), "<?php echo 'b.php';");
  EXPECT_EQ(ReadText(fs::path(ftp.Root()) / "www/c.php"), "<?php echo 'c.php';");
  // d.php goes under the server's root by its path in the tree, and www/lib is made on the server
  // because it was missing.
  EXPECT_EQ(ReadText(fs::path(ftp.Root()) / "www/lib/d.php"), "<?php echo 'd.php';");
  alerts = HeadlessCopyAlertLog();
  ASSERT_EQ(alerts.size(), alertsBefore + 2);
  // With a single failure, the message names the file by its tree path, in quotes, instead of
  // giving a count.
  EXPECT_EQ(alerts.back().error, "\"lib/f.php\" could not be uploaded.");
  EXPECT_NE(alerts.back().explanation.find("lib/f.php: FTP: Access denied (550)"), std::string::npos)
      << alerts.back().explanation;
  // f.php still needs upload after its refusal, so it is removed to leave nothing changed for the
  // next Publish.
  project->RemoveItem(Group(kProjectSourceType), SInt32(Group(kProjectSourceType)->GetFileItem("f.php")->INDEX));

  // Nothing left that changed: Publish says so.
  project->Publish();
  EXPECT_TRUE(project->transfers.empty());
  alerts = HeadlessCopyAlertLog();
  ASSERT_EQ(alerts.size(), alertsBefore + 3);
  // With no changed file, Publish starts no transfer and adds one alert saying so, the third alert
  // since the count began.
  EXPECT_EQ(alerts.back().explanation, "There were no files needing to be uploaded.");

  // A project that goes while an upload runs ends it first: nothing reports
  // into the freed project.
  WriteMakingFolders(folder / "Sources" / "e.php", "<?php echo 'e.php';");
  project->AddFile(PathRef(folder / "Sources" / "e.php"), false);
  project->Publish();
  ASSERT_EQ(project->uploadStreams.size(), 1u);
  const FTPUploadID running = project->uploadStreams[0];
  // The project is released while e.php's upload is still running, and releasing ends that upload
  // first.
  project->Release();
  project = nullptr;
  EXPECT_FALSE(FTPUploadPending(running));
  // Half a second of run loop gives any late upload callback a chance to fire; the alert count
  // must not grow.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false);
  EXPECT_EQ(HeadlessCopyAlertLog().size(), alertsBefore + 3);
  // The stored server is removed so that later tests start without it.
  AppPrefs->RemoveValue("FTPServers");
}

// A batch sends a few files at a time, the others marked and waiting; every
// file arrives. A project closed while files wait sends no more of them.
TEST_F(ProjectBrowserTest, PublishSendsTwoFilesAtATime) {
  LoopbackFTPServer ftp;
  ASSERT_TRUE(ftp.Ready());
  ChooseLoopbackServer(ftp);
  // Every file takes the project's server, since none has one of its own.
  project->projectPreferences->SetStringValue("ProjectServer", "Local");
  fs::create_directories(folder / "Sources");
  auto addFiles = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::string name = "p" + std::to_string(i) + ".php";
      WriteMakingFolders(folder / "Sources" / name, "<?php echo " + std::to_string(i) + ";");
      project->AddFile(PathRef(folder / "Sources" / name), false);
    }
  };
  addFiles(0, 10);
  project->Publish();
  // Publish lists a transfer for every changed file at once, although only some of them upload at
  // a time.
  EXPECT_EQ(project->transfers.size(), 10u);
  // The files wait in the upload queue; two of them run at a time.
  auto running = [&] {
    size_t n = 0;
    for (UInt32 upload : project->uploadStreams)
      if (FTPUploadStream(upload) != nullptr) ++n;
    return n;
  };
  size_t most = 0;
  // Samples the number of running uploads every 0.05 seconds, for at most 600 slices, and keeps
  // the largest number seen.
  for (int i = 0; i < 600 && !project->transfers.empty(); ++i) {
    most = std::max(most, running());
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
  }
  EXPECT_TRUE(project->transfers.empty());
  EXPECT_TRUE(project->uploadStreams.empty());
  // The peak is exactly two: never more, and two did run together at some point.
  EXPECT_EQ(most, 2u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(ReadText(fs::path(ftp.Root()) / "www" / ("p" + std::to_string(i) + ".php")),
              "<?php echo " + std::to_string(i) + ";");

  addFiles(10, 20);
  project->Publish();
  // Ten new files are queued, with two of them started by the time Publish returns.
  ASSERT_EQ(project->uploadStreams.size(), 10u);
  EXPECT_EQ(running(), 2u);
  // The project is released while eight files still wait; p19.php, the last one queued, must never
  // reach the server.
  project->Release();
  project = nullptr;
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false);
  EXPECT_FALSE(fs::exists(fs::path(ftp.Root()) / "www/p19.php"));
  AppPrefs->RemoveValue("FTPServers");
}

TEST_F(ProjectBrowserTest, NewRowsStayInTheirGroup) {
  WriteMakingFolders(folder / "drop/site/a.php", "<?php\n");
  WriteMakingFolders(folder / "drop/site/logo.png", "png");
  auto* sources = static_cast<TFileGroup*>(Group(kProjectSourceType));
  TProjectGroup* resources = Group(kProjectResourceType);
  // The folder is a Sources folder: the image goes to the root of Resources.
  sources->AddFolderItems(PathRef(folder / "drop/site"), false);
  // The files' folders reach the project's settings on disk.
  bool folderWritten = false;
  // Scans every regular file in the bundle for the dropped folder's path, to check that it was
  // written to the project's settings.
  for (const auto& file : fs::recursive_directory_iterator(bundle))
    if (file.is_regular_file() && ReadText(file.path()).find("drop/site") != std::string::npos) folderWritten = true;
  EXPECT_TRUE(folderWritten);
  ASSERT_EQ(resources->Items().size(), 1u);
  EXPECT_EQ(resources->Items()[0]->PARENT, resources->ROOTITEM);
  ASSERT_EQ(sources->Items().size(), 2u);
  // The folder row comes first in Sources, and a.php's parent is that folder's index.
  EXPECT_EQ(sources->Items()[1]->PARENT, sources->Items()[0]->INDEX);
  // A removed folder no longer takes files; a row selected in another group
  // does not pull them over.
  project->RemoveItem(sources, SInt32(project->insertionContainer));
  Select({resources->Items()[0]->INDEX});
  // The removed folder is passed as the container while a Resources row is selected, and the new
  // row still lands at the root of Sources.
  const SInt32 again = AddFileItem(sources, "b.php", SInt32(project->insertionContainer));
  EXPECT_EQ(BrackenrowGetNodeAtIndex(again, project->browserControl)->PARENT, sources->ROOTITEM);
  EXPECT_EQ(sources->GetNode(again)->INDEX, again);
}

// A folder of many files comes in whole: its files inside it in name order, each record knowing its own row, the images
// at the root of Resources, the last file selected, and the rows shown as the
// tree holds them.
TEST_F(ProjectBrowserTest, ManyFilesOfAFolderComeInOrder) {
  std::vector<std::string> php, images;
  // The zero-padded names make name order match number order. Images are made where i % 70 == 5,
  // so for i = 5, 75, 145, 215 and 285: five images.
  for (int i = 0; i < 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.php", i);
    php.push_back(name);
    if (i % 70 == 5) {
      std::snprintf(name, sizeof name, "p%03d.png", i);
      images.push_back(name);
    }
  }
  for (const auto& names : {php, images})
    for (const std::string& name : names) WriteMakingFolders(folder / "drop/many" / name, "x");
  auto* sources = static_cast<TFileGroup*>(Group(kProjectSourceType));
  TProjectGroup* resources = Group(kProjectResourceType);
  const SInt32 first = AddFileItem(sources, "first.php");
  AddFileItem(sources, "last.php");
  // An existing row is selected first, to show that the selection moves to the last file the
  // folder brings in.
  Select({first});
  sources->AddFolderItems(PathRef(folder / "drop/many"), false);

  std::vector<std::string> names, inside, shown;
  std::vector<NodeInfoPtr> files;
  // The folder that AddFolderItems made becomes the insertion container; its files are picked out
  // by that parent.
  const SInt32 many = SInt32(project->insertionContainer);
  for (NodeInfoPtr node : sources->Items()) {
    names.push_back(node->DATATYPE == kGroupBrowserFolderType ? "[]" : NameOf(node).str());
    if (node->PARENT == many) files.push_back(node);
  }
  // The two earlier items, then the new folder, then its 300 files in name order.
  std::vector<std::string> expected{"first.php", "last.php", "[]"};
  expected.insert(expected.end(), php.begin(), php.end());
  EXPECT_EQ(names, expected);
  ASSERT_EQ(files.size(), php.size());
  for (NodeInfoPtr node : files) {
    EXPECT_EQ(SInt32(DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), node->DATALENGTH).index),
              node->INDEX);
    EXPECT_EQ(sources->GetNode(node->INDEX), node);
  }
  // The files' indexes rise with name order, so rows are numbered in the order they are added.
  for (size_t i = 1; i < files.size(); ++i) EXPECT_GT(files[i]->INDEX, files[i - 1]->INDEX);
  std::vector<std::string> resourceNames;
  for (NodeInfoPtr node : resources->Items()) {
    EXPECT_EQ(node->PARENT, resources->ROOTITEM);
    resourceNames.push_back(NameOf(node).str());
  }
  // Every image lands at the root of Resources, in name order, and none of them lands in the
  // folder.
  EXPECT_EQ(resourceNames, images);
  NodeInfoPtr selected = BrackenrowGetSelection(project->browserControl);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected, files.back());
  // The rows, top to bottom, as the tree holds them.
  ControlRef view = project->browserControl;
  UInt32 rows = 0;
  // Counts every item of the tree, recursing into containers, in any state.
  GetDataBrowserItemCount(view, kDataBrowserNoItem, true, kDataBrowserItemAnyState, &rows);
  for (UInt32 row = 0; row < rows; ++row) {
    DataBrowserItemID id = 0;
    GetDataBrowserTableViewItemID(view, row, &id);
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(id), view);
    // Walks the rows by position and keeps only nodes that Sources itself holds, so the rows of
    // other groups are skipped.
    if (node != nullptr && sources->GetNode(node->INDEX) == node)
      shown.push_back(node->DATATYPE == kGroupBrowserFolderType ? "[]" : NameOf(node).str());
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(ProjectBrowserTest, FilesOfTheGroupsAreFoundByName) {
  WriteMakingFolders(folder / "Sources/a.php", "<?php\n");
  WriteMakingFolders(folder / "Resources/logo.png", "png");
  TProjectGroup* sources = Group(kProjectSourceType);
  AddFileItem(sources, "gone.php");
  AddFileItem(sources, "a.php", sources->NewFolder("lib", 0));
  AddFileItem(Group(kProjectResourceType), "logo.png");
  // Only a.php is returned: gone.php is not on disk, and logo.png, though on disk, belongs to
  // Resources and is not among them.
  CFArrayRef files = project->CopyQueryFiles();
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(CFArrayGetCount(files), 1);  // only what is found on disk, inside folders too
  const FSRef a = PathRef(folder / "Sources/a.php");
  // FSCompareFSRefs returns noErr only when both refs name the same file.
  EXPECT_EQ(FSCompareFSRefs(static_cast<const FSRef*>(CFArrayGetValueAtIndex(files, 0)), &a), noErr);
  CFRelease(files);
  // A group of snippets has no files to give, so it yields null.
  EXPECT_EQ(project->CopyGroupFSRefs(kProjectSnippetType), nullptr);
  EXPECT_NE(project->GetFileItem("logo.png"), nullptr);
  EXPECT_EQ(project->GetFileItem("lib"), nullptr);  // a folder is no file
  EXPECT_TRUE(project->ContainsFile(a));
  EXPECT_FALSE(project->ContainsFile(PathRef(folder / "app.plist")));
}

TEST_F(ProjectBrowserTest, RenameSheetsHoldTheItemsName) {
  WriteMakingFolders(folder / "Sources/a.php", "<?php\n");
  project->AddFile(PathRef(folder / "Sources/a.php"), false);
  const SInt32 found = Group(kProjectSourceType)->Items()[0]->INDEX;
  const SInt32 missing = AddFileItem(Group(kProjectSourceType), "gone.php");
  const SInt32 folderItem = Group(kProjectSourceType)->NewFolder("lib", 0);
  const SInt32 snippet = static_cast<TSnippetGroup*>(Group(kProjectSnippetType))->NewSnippet();
  // The sheet Rename opens for ITEM, and the sheet's buttons.
  auto renameSheet = [&](SInt32 item) {
    Select({item});
    HICommand rename{};
    rename.commandID = 'RENM';
    SInt32 status = eventNotHandledErr;
    project->ProcessCommand(rename, nullptr, status);
    return GetNextWindowOfClass(nullptr, kSheetWindowClass, true);
  };
  // Sends the button's command to the sheet's own window object, as a click would.
  auto press = [](WindowRef sheet, MenuCommand button) {
    HICommand command{};
    command.commandID = button;
    SInt32 status = eventNotHandledErr;
    GetWindowObject(sheet)->ProcessCommand(command, nullptr, status);
  };
  struct Case {
    SInt32 item;
    const char* name;
    // box says whether the sheet has the option checkbox, and boxEnabled whether it can be used:
    // both only for a file found on disk.
    bool box, boxEnabled;
  } cases[] = {{found, "a.php", true, true},
               {missing, "gone.php", true, false},
               {folderItem, "lib", false, false},
               {snippet, "untitled", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRef sheet = renameSheet(c.item);
    ASSERT_NE(sheet, nullptr);
    CFStringRef text = HIViewCopyText(HIViewFind(128, 'NAME', sheet));
    EXPECT_EQ(CFStringToPascal(text).str(), c.name);
    if (text) CFRelease(text);
    HIViewRef box = HIViewFind(128, 'OPTI', sheet);
    EXPECT_EQ(box != nullptr, c.box);
    if (box) EXPECT_EQ(bool(IsControlEnabled(box)), c.boxEnabled);
    // 'not!' is pressed so that this sheet is gone before the next case opens its own.
    press(sheet, 'not!');
  }
  // The sheet's OK renames through the item's group: a bookmark's title.
  const SInt32 bookmark = static_cast<TBookmarkGroup*>(Group(kProjectBookmarkType))->NewBookmark("http://a.example/x");
  WindowRef sheet = renameSheet(bookmark);
  ASSERT_NE(sheet, nullptr);
  HIViewSetText(HIViewFind(128, 'NAME', sheet), CFSTR("Docs"));
  // OK renames through the bookmark group, whose display then shows the new title.
  press(sheet, 'ok  ');
  IconRef icon = nullptr;
  Str63 title;
  Group(kProjectBookmarkType)->GetDisplay(BrackenrowGetNodeAtIndex(bookmark, project->browserControl), icon, title);
  EXPECT_EQ(title.str(), "Docs");

  // A folder's row takes a name of any script and shows it whole, in the
  // next sheet too.
  auto utf8 = [](CFStringRef text) {
    char buffer[256] = "";
    if (text != nullptr) CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    if (text != nullptr) CFRelease(text);
    return std::string(buffer);
  };
  // A Cyrillic name and a name with a space, to show that a folder keeps a name of any script
  // whole.
  for (const char* name : {"отчеты", "lib 2"}) {
    SCOPED_TRACE(name);
    sheet = renameSheet(folderItem);
    ASSERT_NE(sheet, nullptr);
    CFStringRef typed = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    HIViewSetText(HIViewFind(128, 'NAME', sheet), typed);
    CFRelease(typed);
    press(sheet, 'ok  ');
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(folderItem, project->browserControl);
    CFStringRef shown = Group(kProjectSourceType)->CopyDisplayText(node);
    // When the group gives no display text for the folder, the name is read from the browser's
    // folder name and decoded as MacRoman.
    if (shown == nullptr)
      shown = CFStringCreateWithPascalString(nullptr, project->browser->GetFolderName(node->DATA).data(),
                                             kCFStringEncodingMacRoman);
    EXPECT_EQ(utf8(shown), name);
    sheet = renameSheet(folderItem);
    ASSERT_NE(sheet, nullptr);
    // A second sheet on the same folder must show the new name as it was typed.
    EXPECT_EQ(utf8(HIViewCopyText(HIViewFind(128, 'NAME', sheet))), name);
    press(sheet, 'not!');
  }

  // The settings window is another unit's: without it 'pINF' travels on.
  HICommand command{};
  command.commandID = 'pINF';
  SInt32 result = eventNotHandledErr;
  project->ProcessCommand(command, nullptr, result);
  // Without the settings window's unit, 'pINF' is left unhandled, and result keeps
  // eventNotHandledErr.
  EXPECT_EQ(result, eventNotHandledErr);
}

TEST_F(ProjectBrowserTest, GroupsShowAndTakeTheirItems) {
  WriteMakingFolders(folder / "Sources/here.php", "<?php\n");
  TProjectGroup* sources = Group(kProjectSourceType);
  auto* snippets = static_cast<TSnippetGroup*>(Group(kProjectSnippetType));
  auto* bookmarks = static_cast<TBookmarkGroup*>(Group(kProjectBookmarkType));
  auto* commands = static_cast<TCommandGroup*>(Group(kProjectCommandType));
  IconRef unknown = nullptr;
  // The system's icon for an unknown file, against which the row of a missing file is compared.
  GetIconRef(kOnSystemDisk, 'macs', 'unfs', &unknown);

  struct Case {
    TProjectGroup* group;
    SInt32 item;
    const char* name;
    bool unknownIcon, noIcon;
  } cases[] = {
      {sources, AddFileItem(sources, "here.php"), "here.php", false, false},
      {sources, AddFileItem(sources, "gone.php"), "gone.php", true, false},
      {snippets, snippets->NewSnippet(), "untitled", false, true},
      {bookmarks, bookmarks->NewBookmark("http://a.example/docs/page.html"), "page.html", false, true},
      {bookmarks, bookmarks->NewBookmark("http://a.example/"), "untitled", false, true},
      {commands, commands->NewCommand("c1"), "untitled", false, true},
  };
  for (const Case& c : cases) {
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(c.item, project->browserControl);
    IconRef icon = nullptr;
    Str63 name;
    c.group->GetDisplay(node, icon, name);
    EXPECT_EQ(name.str(), c.name);
    if (c.noIcon) EXPECT_EQ(icon, nullptr) << c.name;
    else EXPECT_EQ(icon == unknown, c.unknownIcon) << c.name;
    if (icon) ReleaseIconRef(icon);
    // Every row draws its name, with an icon or without.
    std::vector<UInt8> pixels(200 * 20 * 4, 0xFF);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context =
        CGBitmapContextCreate(pixels.data(), 200, 20, 8, 800, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    // The row is drawn into the rectangle from x 30, 170 wide, as the tree would draw a cell.
    Browser()->DrawItem(node->DATA, node->DATATYPE, false, DataBrowserItemID(c.item), 'DATA', 0,
                        CGRectMake(30, 0, 170, 20), context);
    CGContextFlush(context);
    CGContextRelease(context);
    bool inked = false;
    // The row counts as drawn once any pixel is dark in red with some alpha, which the white
    // background never is.
    for (size_t i = 0; i < pixels.size() && !inked; i += 4) inked = pixels[i] < 100 && pixels[i + 3] > 0;
    EXPECT_TRUE(inked) << c.name;
  }
  if (unknown) ReleaseIconRef(unknown);

  // Dropped text: a snippet named "untitled" holding it; bookmarks take web
  // and file addresses only, named after the last path component.
  Ptr text = TextData("echo 1;");
  // A text drop makes a snippet named "untitled" whose text is the dropped string.
  EXPECT_TRUE(snippets->AcceptItem(text, nullptr, 'utxt'));
  EXPECT_TRUE(snippets->ReceiveItem(text, nullptr, 'utxt'));
  NodeInfoPtr made = snippets->Items().back();
  EXPECT_EQ(TSnippetGroup::GetName(made->DATA, made->DATALENGTH).str(), "untitled");
  EXPECT_EQ(TSnippetGroup::GetString(made->DATA, made->DATALENGTH).str(), "echo 1;");
  DisposePtr(text);
  struct Drop {
    const char* text;
    bool taken;
  } drops[] = {{"mailto:someone@example.com", false}, {"http://a.example/dir/file.php", true}, {"plain", false}};
  for (const Drop& d : drops) {
    Ptr data = TextData(d.text);
    EXPECT_EQ(bool(bookmarks->AcceptItem(data, nullptr, 'utxt')), d.taken) << d.text;
    DisposePtr(data);
  }
  Ptr url = TextData("http://a.example/dir/file.php");
  EXPECT_TRUE(bookmarks->ReceiveItem(url, nullptr, 'utxt'));
  DisposePtr(url);
  IconRef icon = nullptr;
  Str63 name;
  bookmarks->GetDisplay(bookmarks->Items().back(), icon, name);
  // The bookmark is named after the last path component of its address.
  EXPECT_EQ(name.str(), "file.php");
}

TEST_F(ProjectBrowserTest, SourceRowsDrawTheirMarks) {
  const SInt32 item = AddFileItem(Group(kProjectSourceType), "a.php");
  // Points into the row's live record, so each change below is what DrawItem reads on the next
  // render.
  auto* bytes = static_cast<UInt8*>(BrackenrowGetNodeAtIndex(item, project->browserControl)->DATA);
  auto* group = static_cast<TFileGroup*>(Group(kProjectSourceType));
  // Renders the row's marks into a white image; the pixel at (x, y) counted
  // from the top.
  auto render = [&](Boolean selected) {
    std::vector<UInt8> pixels(200 * 40 * 4, 0xFF);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context =
        CGBitmapContextCreate(pixels.data(), 200, 40, 8, 800, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    // The row is drawn into a rectangle from x 40 to 190 and from y 10 to 30 of the 200×40 image.
    group->DrawItem(bytes, selected, DataBrowserItemID(item), 'DATA', 0, CGRectMake(40, 10, 150, 20), context);
    CGContextFlush(context);
    CGContextRelease(context);
    return pixels;
  };
  // Points at pixel (x, y) counted from the top, at byte (y*200 + x)*4; for example, (33, 20) is
  // at byte (4000 + 33)*4 = 16132.
  auto at = [](const std::vector<UInt8>& pixels, int x, int y) { return &pixels[size_t((y * 200 + x) * 4)]; };
  // The unmarked row, against which every mark below is compared.
  const std::vector<UInt8> plain = render(false);

  bytes[68] = 1;  // edited: a blue dot left of the row
  std::vector<UInt8> edited = render(false);
  // x 33 is left of the row's rectangle, which starts at 40, and y 20 is mid-row, which spans 10
  // to 30.
  const UInt8* dot = at(edited, 33, 20);
  EXPECT_LT(dot[0], 200);
  EXPECT_GT(dot[2], dot[0]);
  bytes[68] = 0;

  // An error needs both its words: a domain alone draws nothing.
  bytes[72] = 1;
  // The domain alone draws nothing, so this image equals the plain one; once the code is set too,
  // it differs.
  EXPECT_EQ(render(false), plain);
  bytes[76] = 4;
  EXPECT_NE(render(false), plain);
  // Clears both four-byte words, bytes 72 to 79, to bring the row back to plain.
  std::memset(bytes + 72, 0, 8);

  // The colour label, unless the row is selected.
  SetLabel("a.php", "Red");
  std::vector<UInt8> labelled = render(false);
  EXPECT_NE(labelled, plain);
  // A selected row draws no label, so it matches the plain render.
  EXPECT_EQ(render(true), plain);
  SetLabel("a.php", "None");
  // Setting the label to "None" removes it from the drawing.
  EXPECT_EQ(render(false), plain);
}

TEST(ProjectGlobals, ScriptLanguagesOfFiles) {
  struct Case {
    const char* file;
    const char* language;
  } cases[] = {{"index.php", "php"}, {"tool.pl", "perl"}, {"app.rb", "ruby"}, {"page.html", "html"},
               {"site.css", ""},     {"data.xyz", ""},    {"README", ""}};
  // Only the listed script kinds get a language; a stylesheet, an unknown extension and a name
  // with no extension all give an empty one.
  for (const Case& c : cases) EXPECT_EQ(GetSupportedScriptLanguage(c.file).str(), c.language) << c.file;
}

TEST_F(ProjectBrowserTest, ResizingThePaneMovesTheTreeUnderTheToolbar) {
  WindowRef window = project->nibWindow;
  HIViewRef toolbar = HIViewFind(129, 'TOOL', window), tree = HIViewFind(128, 'BROW', window);
  ASSERT_TRUE(toolbar && tree);
  HIRect before{}, after{}, bar{};
  HIViewGetFrame(tree, &before);
  // Resizing sets the toolbar's height to 18 and moves the tree up by 2 while making it 2 taller,
  // so the tree's bottom edge stays where it was: origin - 2 plus height + 2.
  ResizeProjectPane(window);
  HIViewGetFrame(tree, &after);
  HIViewGetFrame(toolbar, &bar);
  EXPECT_EQ(bar.size.height, 18);
  EXPECT_EQ(after.origin.y, before.origin.y - 2);
  EXPECT_EQ(after.size.height, before.size.height + 2);
}
