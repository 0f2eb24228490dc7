// Smart folders over a real folder and real change notifications: the tree
// mirrors the folder, a change refills the changed folder with the folders
// the user had open opened again, a folder the user closed stays closed,
// and a folder that cannot be watched is not listed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CarbonEvents.h"
#include "DataBrowser.h"
#include "HeadlessHost.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "TSmartFolderUnit.h"
#include "brackenrow/Browser.h"
#include "PathFiles.h"

namespace {

namespace fs = std::filesystem;

// Four-character property ID of the one list column, which SetUp also makes the disclosure column,
// so folder rows open and close in it.
constexpr DataBrowserPropertyID kNameColumn = 'NAME';

void Write(const fs::path& path, const std::string& text = "x") { WriteMakingFolders(path, text); }

// Folder nodes get a trailing "/" so that paths can tell them from files, e.g. "sub/" against
// "b.txt". File nodes carry an FSRef and are named by what is on disk.
std::string NameOf(NodeInfoPtr node) {
  if (node->DATATYPE == kSmartFolderNodeType) return static_cast<SmartFolderInfo*>(node->DATA)->name.str() + "/";
  return FSGetActualName(*static_cast<const FSRef*>(node->DATA)).str();
}

// Walks PATH one segment at a time, keeping each folder segment's slash: "smartfolder-X/sub/"
// first matches "smartfolder-X/", then recurses on "sub/". Gives nullptr where no child at some
// level matches.
CFTreeRef FindNode(CFTreeRef tree, const std::string& path) {
  const size_t slash = path.find('/');
  const std::string first = path.substr(0, slash == std::string::npos ? path.size() : slash + 1);
  for (CFIndex i = 0; i < CFTreeGetChildCount(tree); ++i) {
    CFTreeRef child = CFTreeGetChildAtIndex(tree, i);
    if (NameOf(BrackenrowGetNode(child)) != first) continue;
    // Stops at a file name (no slash) or at a folder whose slash ends the path. Otherwise it
    // descends into the matched folder.
    if (slash == std::string::npos || slash + 1 == path.size()) return child;
    return FindNode(child, path.substr(slash + 1));
  }
  return nullptr;
}

bool RunUntil(const std::function<bool()>& done) {
  // Runs the event loop up to 3000 times, ten milliseconds each, about thirty seconds, so that
  // change notifications can arrive. The last call answers even when the count runs out.
  for (int i = 0; i < 3000 && !done(); ++i) RunCurrentEventLoop(kEventDurationSecond / 100);
  return done();
}

class SmartFolderTest : public ::testing::Test {
 protected:
  fs::path folder;
  WindowRef window = nullptr;
  ControlRef list = nullptr;
  TMySmartFolderBrowser* browser = nullptr;
  SInt32 rootItem = 0;

  // The folder is named after the test so that tests never share one, and it is emptied first in
  // case an earlier run left it. The tests expect ".hidden" not to appear among the rows.
  void SetUp() override {
    folder = fs::path(getenv("TMPDIR")) /
             (std::string("smartfolder-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    Write(folder / "a.txt");
    Write(folder / "sub" / "b.txt");
    Write(folder / "other" / "c.txt");
    Write(folder / ".hidden");
    Rect bounds = {50, 50, 450, 350};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute, &bounds, &window), noErr);
    Rect r = {0, 0, 400, 300};
    ASSERT_EQ(CreateDataBrowserControl(window, &r, kDataBrowserListView, &list), noErr);
    DataBrowserListViewColumnDesc column{};
    column.propertyDesc = {kNameColumn, kDataBrowserIconAndTextType, kDataBrowserDefaultPropertyFlags};
    ASSERT_EQ(AddDataBrowserListViewColumn(list, &column, kDataBrowserListViewAppendColumn), noErr);
    browser = new TMySmartFolderBrowser();
    browser->SetOptions(kBrackenrowAllocateTree);
    browser->Create(list);
    browser->SetDisclosureColumn(kNameColumn);
    // The watched folder is the list's one top row.
    SmartFolderInfo* info = NewSmartFolder(PathRef(folder), browser);
    ASSERT_NE(info, nullptr);
    // The container's item ID is stored back in the smart folder so it knows its own row.
    // UpdateSmartFolder then fills it, which is what the first test checks.
    rootItem = browser->NewContainer(info, sizeof(SmartFolderInfo), kSmartFolderNodeType, 0);
    info->item = UInt32(rootItem);
    UpdateSmartFolder(info);
  }
  void TearDown() override {
    browser->Release();
    DisposeWindow(window);
  }

  // Paths are relative to the watched folder, whose row is named by its last component plus "/".
  // So "" finds the root row itself.
  CFTreeRef Node(const std::string& path) { return FindNode(browser->TREE, folder.filename().string() + "/" + path); }
  SInt32 Item(const std::string& path) {
    CFTreeRef node = Node(path);
    // Gives 0 where no row matches PATH.
    return node != nullptr ? BrackenrowGetNode(node)->INDEX : 0;
  }
  std::vector<std::string> Children(const std::string& path) {
    std::vector<std::string> names;
    // Gives no names where PATH names no row.
    if (CFTreeRef node = Node(path))
      for (CFIndex i = 0; i < CFTreeGetChildCount(node); ++i)
        names.push_back(NameOf(BrackenrowGetNode(CFTreeGetChildAtIndex(node, i))));
    return names;
  }
  bool IsOpen(const std::string& path) {
    DataBrowserItemState state = 0;
    // Open only when the query succeeds and the open bit is set. A row that cannot be queried
    // reads as closed.
    return GetDataBrowserItemState(list, DataBrowserItemID(Item(path)), &state) == noErr &&
           (state & kDataBrowserContainerIsOpen) != 0;
  }
  // The browser's expanded set holds the full paths of the folders the user opened.
  bool Remembered(const fs::path& path) {
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    const bool found = CFSetContainsValue(browser->expanded, text);
    CFRelease(text);
    return found;
  }
};

}  // namespace

TEST_F(SmartFolderTest, TheTreeMirrorsTheFolder) {
  // Rows are sorted by name, with folders marked by their slash.
  EXPECT_EQ(Children(""), (std::vector<std::string>{"a.txt", "other/", "sub/"}));
  EXPECT_EQ(Children("sub/"), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(Children("other/"), std::vector<std::string>{"c.txt"});
  // The fill in SetUp leaves the browser no longer busy.
  EXPECT_FALSE(browser->busy);
}

TEST_F(SmartFolderTest, AChangeRefillsTheFolderAndKeepsOpenFoldersOpen) {
  ASSERT_EQ(OpenDataBrowserContainer(list, DataBrowserItemID(rootItem)), noErr);
  ASSERT_EQ(OpenDataBrowserContainer(list, DataBrowserItemID(Item("sub/"))), noErr);
  // Opening a folder records its path, and a refill reopens from that record.
  EXPECT_TRUE(Remembered(folder));
  EXPECT_TRUE(Remembered(folder / "sub"));
  // Kept to show that the refill makes a new row for the sub-folder.
  const SInt32 oldSub = Item("sub/");

  Write(folder / "new.txt");
  // Waits for the notification of the new file to refill the root.
  ASSERT_TRUE(RunUntil([&] { return Children("").size() == 4; }));
  EXPECT_EQ(Children(""), (std::vector<std::string>{"a.txt", "new.txt", "other/", "sub/"}));
  // The sub-folder was made again, and opened again.
  EXPECT_NE(Item("sub/"), oldSub);
  EXPECT_TRUE(IsOpen(""));
  EXPECT_TRUE(IsOpen("sub/"));
  // "other/" was never opened, so the refill does not open it.
  EXPECT_FALSE(IsOpen("other/"));
  EXPECT_EQ(Children("sub/"), std::vector<std::string>{"b.txt"});

  // A change inside the rebuilt sub-folder reaches its own new watch.
  fs::remove(folder / "sub" / "b.txt");
  Write(folder / "sub" / "d.txt");
  // The new sub-folder row must have a watch of its own for this to pass.
  ASSERT_TRUE(RunUntil([&] { return Children("sub/") == std::vector<std::string>{"d.txt"}; }));
  EXPECT_TRUE(IsOpen("sub/"));
  EXPECT_FALSE(browser->busy);
}

TEST_F(SmartFolderTest, AFolderClosedStaysClosedAfterARefill) {
  ASSERT_EQ(OpenDataBrowserContainer(list, DataBrowserItemID(rootItem)), noErr);
  ASSERT_EQ(OpenDataBrowserContainer(list, DataBrowserItemID(Item("sub/"))), noErr);
  ASSERT_EQ(CloseDataBrowserContainer(list, DataBrowserItemID(Item("sub/"))), noErr);
  // Closing drops only that folder's path; the root stays recorded.
  EXPECT_FALSE(Remembered(folder / "sub"));
  EXPECT_TRUE(Remembered(folder));

  fs::remove(folder / "a.txt");
  // Removing a.txt leaves the two folders.
  ASSERT_TRUE(RunUntil([&] { return Children("").size() == 2; }));
  EXPECT_TRUE(IsOpen(""));
  EXPECT_FALSE(IsOpen("sub/"));
  EXPECT_EQ(Children("sub/"), std::vector<std::string>{"b.txt"});  // still filled, only closed
}

TEST_F(SmartFolderTest, AFolderThatCannotBeWatchedIsNotListed) {
  // Only folders can be watched.
  EXPECT_EQ(NewSmartFolder(PathRef(folder / "a.txt"), browser), nullptr);
  TSmartFolderIterator iterator;
  iterator.browser = browser;
  // A plain file offered as a folder gives the not-listed value instead of an item.
  EXPECT_EQ(iterator.GotFolder(PathRef(folder / "a.txt"), rootItem), kSmartFolderNotListed);
  // What lies inside a folder left out is left out too.
  EXPECT_EQ(iterator.GotFile(PathRef(folder / "sub" / "b.txt"), kSmartFolderNotListed), 0);
  EXPECT_EQ(iterator.GotFolder(PathRef(folder / "sub"), kSmartFolderNotListed), kSmartFolderNotListed);
  // None of these calls added rows.
  EXPECT_EQ(Children(""), (std::vector<std::string>{"a.txt", "other/", "sub/"}));
}
