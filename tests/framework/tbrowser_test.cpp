// The browser class over a real list view: items and their IDs, what the
// tree library asks reaching the object's methods, selection commands only
// with the keyboard focus in the list, the tree grafted, replaced and
// walked, and the object's end with its list view. A tree that outlives its
// browser lets its nodes go without reaching the freed object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DataBrowser.h"
#include "FrameworkTestSupport.h"
#include "HeadlessHost.h"
#include "ListViewCells.h"
#include "ListViewRows.h"
#include "MacMemory.h"
#include "TBrowserUnit.h"
#include "lists/DataBrowserInternal.h"

namespace {

// The property ID of the one text column added in SetUp; SetItemData appends " ?" to its log line
// when the list asks for any other property.
constexpr DataBrowserPropertyID kName = 'TEXT';
// The data type passed with every item in these tests; SetItemData marks any other type with " ?"
// so a mismatch shows up in the compared log text.
constexpr UInt32 kType = 'TEST';

// What reached a method after the object was gone.
int gLateReleases = 0;
// Counts Release calls on RecordingBrowser; it lives at file scope so a test can read it after the
// list view has ended the object.
int gEnded = 0;

// Builds a 4-byte block holding value; every call here passes size 4 alongside it, matching
// sizeof(SInt32), and the test itself never frees the block.
Ptr Payload(SInt32 value) {
  Ptr block = NewPtr(sizeof value);
  *reinterpret_cast<SInt32*>(block) = value;
  return block;
}

// Null item data reads as -1, so a log line shows a missing payload instead of crashing.
SInt32 ValueOf(void* data) { return data != nullptr ? *static_cast<SInt32*>(data) : -1; }

// Each override turns the call into one line of text, so a test can compare the exact order and
// arguments of what reached the object.
class RecordingBrowser : public TBrowser {
 public:
  std::vector<std::string> log;
  // Cleared in Release; ReleaseItem checks it to count any node freed after the object has ended.
  bool alive = true;

  // The status is logged as it arrives and left unchanged, so the caller can check that each
  // selected item saw the same value and that it survives the loop.
  void ProcessSelectionCommand(NodeInfoPtr node, const HICommand& command, EventRef, SInt32& status) override {
    log.push_back("command " + std::to_string(node->INDEX) + " " + std::to_string(ValueOf(node->DATA)) +
                  " status " + std::to_string(status) + (command.commandID == 'Cmd1' ? "" : " ?"));
  }
  void SetItemData(void* data, UInt32 dataType, DataBrowserItemID item, DataBrowserPropertyID property,
                   DataBrowserItemDataRef itemData) override {
    log.push_back("data " + std::to_string(item) + " " + std::to_string(ValueOf(data)) +
                  (dataType == kType ? "" : " ?") + (property == kName ? "" : " ?"));
    // Gives every cell the text "cell", which lets Cell() confirm that the list's data request
    // reached this method.
    SetDataBrowserItemDataText(itemData, CFStringMakeConstantUTF8("cell"));
  }
  void ItemNotification(void* data, UInt32, DataBrowserItemID item, DataBrowserItemNotification message) override {
    // Only selection messages are logged, so other notifications do not shift the positions the
    // tests check.
    if (message == kDataBrowserItemSelected)
      log.push_back("selected " + std::to_string(item) + " " + std::to_string(ValueOf(data)));
  }
  void ReleaseItem(void* data, UInt32) override {
    if (!alive) ++gLateReleases;
    log.push_back("release " + std::to_string(ValueOf(data)));
  }
  void EventLoopTimer() override { log.push_back("timer"); }
  // Both the flag and the counter are set before the base Release, after which the object is no
  // longer touched.
  void Release() override {
    alive = false;
    ++gEnded;
    TBrowser::Release();
  }
};

class TBrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    // A virtual clock makes timers fire only when a test advances it; TearDown switches it off
    // again.
    HeadlessUseVirtualClock(true);
    // The globals are reset per test because they outlive each browser object.
    gLateReleases = 0;
    gEnded = 0;
    Rect r = {0, 0, 150, 280};
    ASSERT_EQ(noErr, CreateDataBrowserControl(window_.window, &r, kDataBrowserListView, &list_));
    DataBrowserListViewColumnDesc column{};
    column.propertyDesc = {kName, kDataBrowserTextType, kDataBrowserDefaultPropertyFlags};
    // A single text column keyed by kName, so every cell request arrives as SetItemData for that
    // property.
    ASSERT_EQ(noErr, AddDataBrowserListViewColumn(list_, &column, kDataBrowserListViewAppendColumn));
  }
  void TearDown() override { HeadlessUseVirtualClock(false); }

  // Options are set before Create, which binds the object to list_; with kBrackenrowAllocateTree
  // Create also builds a tree (TREE is non-null afterwards).
  RecordingBrowser* Make(BrackenrowOptions options) {
    auto* b = new RecordingBrowser();
    b->SetOptions(options);
    b->Create(list_);
    return b;
  }
  // A cell's value as the list view asks for it.
  std::string Cell(DataBrowserItemID item) {
    // Asks the list view for the cell, which goes through SetItemData on the object.
    return CellOf(list_, item, kName).text;
  }
  // Item IDs in the order the list shows them.
  std::vector<DataBrowserItemID> Rows() { return ListItems(list_); }

  TestWindow window_;
  ControlRef list_ = nullptr;
};

TEST_F(TBrowserTest, CreateBindsTheListAndItemsAreNumberedFrom10001) {
  RecordingBrowser* b = Make(kBrackenrowAllocateTree);
  EXPECT_EQ(list_, b->VIEW);
  EXPECT_EQ(reinterpret_cast<HIObjectRef>(list_), b->viewObject);
  EXPECT_EQ(Str255("TBrowser"), b->GetClassString());
  ASSERT_NE(nullptr, b->TREE);
  EXPECT_EQ(BrackenrowGetTree(list_), b->TREE);
  struct Metric {
    DataBrowserMetric metric;
    CGFloat value;
  };
  // Create overrides each of these metrics, so the list reports them as not default and with these
  // exact values.
  for (Metric m : {Metric{kDataBrowserMetricCellContentInset, 3}, {kDataBrowserMetricDisclosureTriangleAndContentGap, 2},
                   {kDataBrowserMetricDisclosureColumnEdgeInset, 2}, {kDataBrowserMetricIconAndTextGap, 6},
                   {kDataBrowserMetricDisclosureColumnPerDepthGap, 12}}) {
    Boolean byDefault = true;
    CGFloat value = 0;
    EXPECT_EQ(noErr, GetDataBrowserMetric(list_, m.metric, &byDefault, &value));
    EXPECT_FALSE(byDefault) << m.metric;
    EXPECT_EQ(m.value, value) << m.metric;
  }
  // IDs start at 10001 and go up by one for each new row, whether made by NewItem, NewContainer or
  // WriteLn.
  EXPECT_EQ(10001, b->NewItem(Payload(1), 4, kType, 0));
  EXPECT_EQ(10002, b->NewItem(Payload(2), 4, kType, 0));
  const SInt32 folder = b->NewContainer(Payload(3), 4, kType, 0);
  EXPECT_EQ(10003, folder);
  EXPECT_TRUE(BrackenrowGetNodeAtIndex(folder, list_)->CONTAINER);
  EXPECT_FALSE(BrackenrowGetNodeAtIndex(10001, list_)->CONTAINER);
  EXPECT_EQ(3u, b->CountItems(0, false));
  EXPECT_EQ(10004, b->WriteLn(Payload(4)));
  EXPECT_EQ((std::vector<DataBrowserItemID>{10001, 10002, 10003, 10004}), Rows());
  // SelectRow counts rows from zero: row 1 is 10002 and row 3 is 10004, and each call replaces the
  // earlier selection.
  b->SelectRow(1);
  EXPECT_TRUE(IsDataBrowserItemSelected(list_, 10002));
  b->SelectRow(3);
  EXPECT_FALSE(IsDataBrowserItemSelected(list_, 10002));
  EXPECT_TRUE(IsDataBrowserItemSelected(list_, 10004));
  b->Populate();  // the base class empties the list; the tree stays
  // After Populate the list has no rows, yet the node for 10002 is still in the tree until Clear
  // removes it.
  EXPECT_EQ(0u, b->CountItems(0, true));
  EXPECT_NE(nullptr, BrackenrowGetNodeAtIndex(10002, list_));
  b->Clear();
  EXPECT_EQ(nullptr, BrackenrowGetNodeAtIndex(10002, list_));
  b->Release();
}

TEST_F(TBrowserTest, WhatTheListAsksReachesTheObjectWithThePayload) {
  RecordingBrowser* b = Make(kBrackenrowAllocateTree);
  b->NewItem(Payload(7), 4, kType, 0);
  b->NewItem(Payload(8), 4, kType, 0);
  b->log.clear();
  // Asking for a cell is the first call the object sees, hence "data 10002 8" at index 0.
  EXPECT_EQ("cell", Cell(10002));
  const DataBrowserItemID item = 10001;
  SetDataBrowserSelectedItems(list_, 1, &item, kDataBrowserItemsAssign);
  // 0.15 s of virtual time is enough for the object's timer to fire; only the first three log
  // entries are checked, so extra timer lines are allowed.
  HeadlessAdvanceClock(0.15);
  ASSERT_GE(b->log.size(), 3u);
  EXPECT_EQ("data 10002 8", b->log[0]);
  EXPECT_EQ("selected 10001 7", b->log[1]);
  EXPECT_EQ("timer", b->log[2]);
  b->Release();
}

TEST_F(TBrowserTest, SelectionCommandsNeedTheKeyboardFocusInTheList) {
  RecordingBrowser* b = Make(kBrackenrowAllocateTree);
  for (SInt32 v : {1, 2, 3}) b->NewItem(Payload(v), 4, kType, 0);
  const DataBrowserItemID chosen[] = {10001, 10003};
  SetDataBrowserSelectedItems(list_, 2, chosen, kDataBrowserItemsAssign);
  HICommand command{};
  command.commandID = 'Cmd1';
  b->log.clear();
  // Each selected item's call should see this value, logged as -9874, unchanged.
  SInt32 status = eventNotHandledErr;
  b->ProcessCommand(command, nullptr, status);  // the focus is elsewhere
  EXPECT_TRUE(b->log.empty());
  // Only with the keyboard focus in the list does the command reach ProcessSelectionCommand, once
  // for each selected item in ID order.
  ASSERT_EQ(noErr, SetKeyboardFocus(window_.window, list_, kControlFocusNextPart));
  b->ProcessCommand(command, nullptr, status);
  EXPECT_EQ((std::vector<std::string>{"command 10001 1 status -9874", "command 10003 3 status -9874"}), b->log);
  EXPECT_EQ(eventNotHandledErr, status);
  // With nothing selected nothing is asked.
  b->log.clear();
  SetDataBrowserSelectedItems(list_, 0, nullptr, kDataBrowserItemsAssign);
  b->ProcessCommand(command, nullptr, status);
  EXPECT_TRUE(b->log.empty());
  b->Release();
}

TEST_F(TBrowserTest, TreesAreGraftedReplacedAndWalked) {
  RecordingBrowser* b = Make(kBrackenrowAllocateTree);
  struct Case {
    SInt16 group;
    std::vector<DataBrowserItemID> rows;
  };
  // With group 0 the grafted tree adds no rows, with group 1 only its root 501 becomes a row; the
  // child 502 is in the model in both cases.
  for (const Case& c : {Case{0, {}}, Case{1, {501}}}) {
    SCOPED_TRACE(c.group);
    b->Clear();
    // Root 501 is a container, and child 502 names 501 as its parent.
    CFTreeRef root = BrackenrowCreateTree(BrackenrowNewNode(Payload(50), 4, kType, 501, 0, true));
    CFTreeRef child = BrackenrowCreateTree(BrackenrowNewNode(Payload(51), 4, kType, 502, 501, false));
    CFTreeAppendChild(root, child);
    // The root retains the appended child, so the local reference can go.
    CFRelease(child);
    b->CopyTree(root, 0, c.group);
    CFRelease(root);  // the browser's tree holds it now
    EXPECT_EQ(c.rows, Rows());
    ASSERT_NE(nullptr, BrackenrowGetNodeAtIndex(502, list_));
  }
  // Rows for a tree's children leave the model as it is.
  b->Clear();
  // The root carries no node info, so only its children have indexes to show or walk.
  CFTreeRef other = BrackenrowCreateTree(nullptr);
  for (SInt32 i : {601, 602}) {
    CFTreeRef node = BrackenrowCreateTree(BrackenrowNewNode(Payload(i), 4, kType, i, 0, false));
    CFTreeAppendChild(other, node);
    CFRelease(node);
  }
  // Rows are added for 601 and 602 while other keeps both children.
  b->AppendChildren(other, 0);
  EXPECT_EQ((std::vector<DataBrowserItemID>{601, 602}), Rows());
  EXPECT_EQ(2, CFTreeGetChildCount(other));
  // The browser shows another tree, and walks it.
  b->NewAlias(0, 0, other);
  EXPECT_EQ(other, b->TREE);
  EXPECT_EQ(other, BrackenrowGetTree(list_));
  std::vector<SInt32> walked;
  // The walk reaches the nodes with info, 601 and 602, in child order; ApplyFunction below visits
  // the list's rows and gives the same order.
  b->ApplyFunctionToTree(
      [](CFTreeRef, NodeInfoPtr node, void* context) {
        static_cast<std::vector<SInt32>*>(context)->push_back(node->INDEX);
      },
      &walked);
  EXPECT_EQ((std::vector<SInt32>{601, 602}), walked);
  std::vector<SInt32> rows;
  b->ApplyFunction(
      [](ControlRef, NodeInfoPtr node, void* context) {
        static_cast<std::vector<SInt32>*>(context)->push_back(node->INDEX);
      },
      &rows);
  EXPECT_EQ((std::vector<SInt32>{601, 602}), rows);
  b->Release();
  EXPECT_EQ(2, CFTreeGetChildCount(other));  // not the browser's to free
  CFRelease(other);
}

TEST_F(TBrowserTest, TheObjectEndsWithItsListAndATreeThatOutlivesItDoesNotCallIt) {
  // Default options make no tree, so the test supplies one it keeps a reference to.
  RecordingBrowser* b = Make(kBrackenrowDefaultOptions);
  CFTreeRef kept = BrackenrowCreateTree(nullptr);
  b->SetTree(kept);
  // The new item's node lands in kept, as the child count shows.
  b->NewItem(Payload(9), 4, kType, 0);
  ASSERT_EQ(1, CFTreeGetChildCount(kept));
  DisposeControl(list_);  // the list goes, and the object with it
  list_ = nullptr;
  // Disposing the list view ended the object exactly once.
  EXPECT_EQ(1, gEnded);
  CFRelease(kept);  // its node still carries the browser's callbacks
  // Freeing the kept tree's node after the object ended must not reach ReleaseItem.
  EXPECT_EQ(0, gLateReleases);
}

TEST_F(TBrowserTest, NodesFreedWhileTheBrowserLivesReachReleaseItem) {
  RecordingBrowser* b = Make(kBrackenrowAllocateTree);
  b->NewItem(Payload(5), 4, kType, 0);
  b->log.clear();
  // Removing the item frees its node, which hands the payload to ReleaseItem while the object is
  // still alive.
  BrackenrowRemoveItem(list_, 10001);
  EXPECT_EQ((std::vector<std::string>{"release 5"}), b->log);
  b->Release();
}

}  // namespace
