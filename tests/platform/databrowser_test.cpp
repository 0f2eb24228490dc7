// The list control headless: containers filled from their opened
// notification, sorting through the compare callback, selection with its
// anchor and notifications, the keyboard, editing a text cell in place, and
// rows removed from inside a notification; clicks, custom cells, drags out
// of and into the list with spring-loaded containers, and rows changed from
// inside a drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CFBundle.h"
#include "CFURL.h"
#include "CommandEvents.h"
#include "DataBrowser.h"
#include "HeadlessHost.h"
#include "MacWindows.h"
#include "IBCarbonRuntime.h"
#include "ListViewRows.h"
#include "QuickDraw.h"
#include "TestBitmap.h"
#include "TestNib.h"

namespace {

// Drives a headless list-view data browser through its public calls and callbacks, and checks
// rows, selection, notifications and host callbacks. The shared globals are the host's model:
// gNames holds each item's text, gChildren lists each container's children, and gLog records
// notifications as "message:item" alongside edits and drag events. SetUp builds one Name column
// with disclosure and resets the model. Install must then be called to set the callbacks and add
// the top rows 1, 2 and 3. The click, drag and contextual-menu tests swap in extra callbacks after
// Install. They feed input through the headless mouse-track and drag queues before sending the
// click.
constexpr DataBrowserPropertyID kName = 'TEXT';
// Each test clears the log before the action it checks and compares it with an exact expected
// sequence, so order matters.
std::vector<std::string> gLog;
// Read by ItemData and Compare; operator[] inserts an empty name for an ID not listed.
std::map<DataBrowserItemID, std::string> gNames;
// An item is a container exactly when it has an entry here, even an empty one; the order of the
// vector is the order its children are added when it opens.
std::map<DataBrowserItemID, std::vector<DataBrowserItemID>> gChildren;
// Zero disables the removal, since items start at 1.
DataBrowserItemID gRemoveOnSelect = 0;

// A null string gives an empty result.
std::string Utf8(CFStringRef s) {
  char buf[256] = {};
  if (s) CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
  return buf;
}

// Serves both directions: writes store the edited text and log "set <item> <text>", and reads
// answer the container flag and the name.
OSStatus ItemData(ControlRef, DataBrowserItemID item, DataBrowserPropertyID property, DataBrowserItemDataRef data,
                  Boolean setValue) {
  // The edit commit arrives here; the string obtained from the data ref is released after it is
  // copied into gNames.
  if (setValue) {
    CFStringRef text = nullptr;
    GetDataBrowserItemDataText(data, &text);
    gNames[item] = Utf8(text);
    gLog.push_back("set " + std::to_string(item) + " " + gNames[item]);
    if (text) CFRelease(text);
    return noErr;
  }
  // Without this answer no row could be opened, and OpenDataBrowserContainer on item 2 fails.
  if (property == kDataBrowserItemIsContainerProperty)
    return SetDataBrowserItemDataBooleanValue(data, gChildren.count(item) != 0);
  if (property == kName) return SetDataBrowserItemDataText(data, CFStringMakeConstantUTF8(gNames[item].c_str()));
  return errDataBrowserPropertyNotFound;
}

// Strict less-than on names; the decreasing order case relies on the browser reversing this
// result.
Boolean Compare(ControlRef, DataBrowserItemID a, DataBrowserItemID b, DataBrowserPropertyID) {
  return gNames[a] < gNames[b];
}

// Logs every notification first, so rows added or removed from inside it appear after the
// triggering entry.
void Notify(ControlRef browser, DataBrowserItemID item, DataBrowserItemNotification message) {
  gLog.push_back(std::to_string(message) + ":" + std::to_string(item));
  // The browser asks the host to fill a container when it opens; for item 3 this adds 11 then 10,
  // the order kept when unsorted.
  if (message == kDataBrowserContainerOpened) {
    auto& kids = gChildren[item];
    AddDataBrowserItems(browser, item, UInt32(kids.size()), kids.data(), 0);
  }
  // Removes the row while its own selected notification is being delivered, to check the browser
  // survives changes during a callback.
  if (message == kDataBrowserItemSelected && item == gRemoveOnSelect)
    RemoveDataBrowserItems(browser, kDataBrowserNoItem, 1, &item, 0);
}

// Fixture owning one window and browser per test; TearDown disposes the window, which takes the
// browser with it.
class DataBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Rect bounds = {100, 100, 300, 400};
    ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window));
    Rect r = {0, 0, 200, 300};
    ASSERT_EQ(noErr, CreateDataBrowserControl(window, &r, kDataBrowserListView, &browser));
    DataBrowserListViewColumnDesc column{};
    column.propertyDesc = {kName, kDataBrowserTextType, kDataBrowserDefaultPropertyFlags};
    ASSERT_EQ(noErr, AddDataBrowserListViewColumn(browser, &column, kDataBrowserListViewAppendColumn));
    // Puts the disclosure triangle in the Name column, so PointIn with a small dx lands on it.
    SetDataBrowserListViewDisclosureColumn(browser, kName, true);
    gLog.clear();
    // Sorted by name: alpha(2), bravo(10), charlie(3), delta(1), echo(11).
    gNames = {{1, "delta"}, {2, "alpha"}, {3, "charlie"}, {10, "bravo"}, {11, "echo"}};
    gChildren = {{3, {11, 10}}};
    gRemoveOnSelect = 0;
  }
  void TearDown() override { DisposeWindow(window); }

  // Must run after SetUp; the log is cleared after adding the top rows so tests see only their own
  // notifications.
  void Install(bool sorted) {
    DataBrowserCallbacks callbacks;
    InitDataBrowserCallbacks(&callbacks);
    callbacks.u.v1.itemDataCallback = ItemData;
    callbacks.u.v1.itemNotificationCallback = Notify;
    if (sorted) callbacks.u.v1.itemCompareCallback = Compare;
    SetDataBrowserCallbacks(browser, &callbacks);
    const DataBrowserItemID top[] = {1, 2, 3};
    AddDataBrowserItems(browser, kDataBrowserNoItem, 3, top, 0);
    gLog.clear();
  }

  // Rows in display order, open containers' children included.
  std::vector<DataBrowserItemID> Rows() { return ListRows(browser); }

  // A point inside the item's cell, in the browser's coordinates; dx from
  // the cell's left edge (the disclosure triangle sits near it).
  CGPoint PointIn(DataBrowserItemID item, CGFloat dx, DataBrowserPropertyID property = kName) {
    Rect r{};
    EXPECT_EQ(noErr, GetDataBrowserItemPartBounds(browser, item, property, kDataBrowserPropertyEnclosingPart, &r));
    // Vertical centre of the cell, converted from window content coordinates (nullptr) into the
    // browser's own.
    HIPoint p{CGFloat(r.left) + dx, CGFloat(r.top + r.bottom) / 2};
    HIViewConvertPoint(&p, nullptr, browser);
    return p;
  }

  void Click(CGPoint p, UInt32 modifiers = 0, UInt32 clicks = 1) { SendControlClick(browser, p, modifiers, clicks); }

  // Built from Rows(), so only visible rows are reported, in display order.
  std::vector<DataBrowserItemID> Selected() {
    std::vector<DataBrowserItemID> selected;
    for (auto id : Rows())
      if (IsDataBrowserItemSelected(browser, id)) selected.push_back(id);
    return selected;
  }

  WindowRef window = nullptr;
  ControlRef browser = nullptr;
};

// Each case rebuilds the list, opens container 3 and checks the display order and state; the last
// part closes it.
TEST_F(DataBrowserTest, KeepsInsertionOrderOrSortsThroughTheCompareCallback) {
  struct Case {
    bool sorted;
    DataBrowserSortOrder order;
    std::vector<DataBrowserItemID> rows;
  };
  // Unsorted: insertion order, children after 3. Increasing: alpha(2), charlie(3), bravo(10),
  // echo(11), delta(1). Children sort within their parent. Decreasing reverses each level: 1, 3,
  // 11, 10, 2.
  for (const Case& c : {Case{false, kDataBrowserOrderIncreasing, {1, 2, 3, 11, 10}},
                        Case{true, kDataBrowserOrderIncreasing, {2, 3, 10, 11, 1}},
                        Case{true, kDataBrowserOrderDecreasing, {1, 3, 11, 10, 2}}}) {
    // A zero count with no IDs is used to empty the whole list before each case.
    RemoveDataBrowserItems(browser, kDataBrowserNoItem, 0, nullptr, 0);
    SetDataBrowserSortOrder(browser, c.order);
    Install(c.sorted);
    // The host fills the container from inside its opened notification.
    ASSERT_EQ(noErr, OpenDataBrowserContainer(browser, 3));
    // The sorted flag and the order are printed on failure to tell the cases apart.
    EXPECT_EQ(c.rows, Rows()) << c.sorted << " " << c.order;
    UInt32 count = 0;
    // Non-recursive count of 3's children, so only 11 and 10.
    GetDataBrowserItemCount(browser, 3, false, kDataBrowserItemAnyState, &count);
    EXPECT_EQ(2u, count);
    DataBrowserItemState state = 0;
    GetDataBrowserItemState(browser, 3, &state);
    EXPECT_EQ(kDataBrowserContainerIsOpen, state);
  }
  // Closing takes the children out, with their removed notifications.
  gLog.clear();
  CloseDataBrowserContainer(browser, 3);
  // The close notification, then one removal per child in display order, then a closing message
  // for 3.
  EXPECT_EQ((std::vector<std::string>{"9:3", "2:11", "2:10", "10:3"}), gLog);
  EXPECT_EQ(3u, Rows().size());
  // Item 2 has no entry in gChildren, so it reports itself as not a container.
  EXPECT_EQ(errDataBrowserItemNotFound, OpenDataBrowserContainer(browser, 2));  // not a container
}

TEST_F(DataBrowserTest, SelectionKeepsAnAnchorAndTellsTheHost) {
  Install(false);
  const DataBrowserItemID two[] = {2, 3};
  SetDataBrowserSelectedItems(browser, 2, two, kDataBrowserItemsAssign);
  // One entry per newly selected item, then one entry with item 0 once the selection has changed.
  EXPECT_EQ((std::vector<std::string>{"5:2", "5:3", "14:0"}), gLog);
  DataBrowserItemID first = 0, last = 0;
  // The anchor spans the first and last items of the assigned selection.
  GetDataBrowserSelectionAnchor(browser, &first, &last);
  EXPECT_EQ(2u, first);
  EXPECT_EQ(3u, last);
  UInt32 count = 0;
  GetDataBrowserItemCount(browser, kDataBrowserNoItem, true, kDataBrowserItemIsSelected, &count);
  EXPECT_EQ(2u, count);

  // The keyboard: up from the anchor selects the row above it only; shift-down extends.
  struct Key {
    UInt32 code, modifiers;
    std::vector<DataBrowserItemID> selected;
  };
  SetKeyboardFocus(window, browser, kControlFocusNextPart);
  // Home and End (Ctrl+Home, Ctrl+End) come as Command+Left/Right (Up/Down): the first or last row.
  for (const Key& k : {Key{126, 0, {1}}, Key{126, 0, {1}}, Key{125, 1 << 9, {1, 2}}, Key{125, 0, {3}},
                       Key{126, 1 << 8, {1}}, Key{125, 1 << 8, {3}}, Key{123, 1 << 8, {1}}, Key{124, 1 << 8, {3}}}) {
    // Traced from {2,3}: the row above the anchor gives {1}, and again stays {1} at the top. With
    // 1<<9 (kShift) it extends to {1,2}, and plain down then moves to {3}. With 1<<8 (kCommand) it
    // jumps to the first or last row.
    EXPECT_EQ(noErr, SendRawKeyDown(GetControlEventTarget(browser), k.code, k.modifiers));
    std::vector<DataBrowserItemID> selected;
    for (auto id : Rows())
      if (IsDataBrowserItemSelected(browser, id)) selected.push_back(id);
    EXPECT_EQ(k.selected, selected) << k.code;
  }
  // Return and Enter open the selected rows as a double-click does; with
  // nothing selected the key travels on.
  auto press = [&](UInt32 code) { return SendRawKeyDown(GetControlEventTarget(browser), code); };
  // The key steps left the selection at {3}, so both keys open 3, and nothing else is logged.
  for (UInt32 code : {36u, 76u}) {
    gLog.clear();
    EXPECT_EQ(noErr, press(code));
    EXPECT_EQ((std::vector<std::string>{"7:3"}), gLog) << code;
  }
  // With the selection empty, the browser passes the key on and reports it as not handled.
  SetDataBrowserSelectedItems(browser, 0, nullptr, kDataBrowserItemsAssign);
  gLog.clear();
  EXPECT_EQ(eventNotHandledErr, press(36));
  EXPECT_TRUE(std::find(gLog.begin(), gLog.end(), "7:3") == gLog.end());

  // A host that removes the row from inside its selected notification.
  gRemoveOnSelect = 1;
  // Row 1 is removed inside its selected notification, so the anchor must not point at the removed
  // item.
  gLog.clear();
  const DataBrowserItemID one = 1;
  SetDataBrowserSelectedItems(browser, 1, &one, kDataBrowserItemsAssign);
  EXPECT_EQ((std::vector<DataBrowserItemID>{2, 3}), Rows());
  GetDataBrowserSelectionAnchor(browser, &first, &last);
  // A zero anchor means the selection ended up empty after the row vanished.
  EXPECT_EQ(0u, first);
}

TEST_F(DataBrowserTest, EditsATextCellInPlace) {
  Install(false);
  // Starting the edit reads the current text through ItemData, so the field holds "alpha".
  ASSERT_EQ(noErr, SetDataBrowserEditItem(browser, 2, kName));
  DataBrowserItemID item = 0;
  DataBrowserPropertyID property = 0;
  GetDataBrowserEditItem(browser, &item, &property);
  EXPECT_EQ(2u, item);
  EXPECT_EQ(kName, property);
  CFStringRef text = nullptr;
  CopyDataBrowserEditText(browser, &text);
  EXPECT_EQ("alpha", Utf8(text));
  CFRelease(text);
  SetDataBrowserEditText(browser, CFStringMakeConstantUTF8("omega"));
  // Clearing the edit item commits the field's text through ItemData's write path before the
  // end-of-edit notification.
  SetDataBrowserEditItem(browser, kDataBrowserNoItem, 0);  // commits
  // Begin-edit notification for 2, the host's write, then the end-of-edit notification; no open
  // message.
  EXPECT_EQ((std::vector<std::string>{"3:2", "set 2 omega", "4:2"}), gLog);
  GetDataBrowserEditItem(browser, &item, &property);
  EXPECT_EQ(0u, item);
  // A property with no column cannot be edited.
  EXPECT_EQ(errDataBrowserPropertyNotFound, SetDataBrowserEditItem(browser, 2, 'NONE'));

  // Return (or Enter) in the field ends the edit there: the row is not also
  // opened, as Return on a selected row would.
  const DataBrowserItemID two = 2;
  // Item 2 is selected, so a Return reaching the browser would open it and log an open message.
  SetDataBrowserSelectedItems(browser, 1, &two, kDataBrowserItemsAssign);
  for (UInt32 code : {36u, 76u}) {
    ASSERT_EQ(noErr, SetDataBrowserEditItem(browser, 2, kName));
    ControlRef field = nullptr;
    // The edit field takes keyboard focus as a control separate from the browser, so the key goes
    // to the field.
    GetKeyboardFocus(window, &field);
    ASSERT_NE(nullptr, field);
    ASSERT_NE(browser, field);
    gLog.clear();
    SendRawKeyDown(GetControlEventTarget(field), code);
    // The commit and end-of-edit only; the absence of an open entry shows the key stopped in the
    // field.
    EXPECT_EQ((std::vector<std::string>{"set 2 omega", "4:2"}), gLog) << code;
    GetDataBrowserEditItem(browser, &item, &property);
    EXPECT_EQ(0u, item);
  }
}

TEST_F(DataBrowserTest, PartBoundsIndentByDepthAndScrollingRevealsRows) {
  Install(false);
  OpenDataBrowserContainer(browser, 3);
  Rect top{}, child{};
  // 11 is 3's first child, so it sits in the row directly below 3.
  ASSERT_EQ(noErr, GetDataBrowserItemPartBounds(browser, 3, kName, kDataBrowserPropertyContentPart, &top));
  ASSERT_EQ(noErr, GetDataBrowserItemPartBounds(browser, 11, kName, kDataBrowserPropertyContentPart, &child));
  CGFloat gap = 0;
  // The per-depth gap is read back so the test does not hard-code the indent.
  GetDataBrowserMetric(browser, kDataBrowserMetricDisclosureColumnPerDepthGap, nullptr, &gap);
  EXPECT_EQ(SInt16(gap), child.left - top.left);
  UInt16 height = 0;
  GetDataBrowserTableViewRowHeight(browser, &height);
  EXPECT_EQ(height, child.top - top.top);
  // Many rows: revealing the last scrolls it into view.
  std::vector<DataBrowserItemID> many;
  // Adds 40 more top-level rows, for 45 in all with 3's two children.
  for (DataBrowserItemID id = 100; id < 140; ++id) many.push_back(id);
  AddDataBrowserItems(browser, kDataBrowserNoItem, UInt32(many.size()), many.data(), 0);
  RevealDataBrowserItem(browser, 139, kName, kDataBrowserRevealOnly);
  UInt32 scrollTop = 0;
  GetDataBrowserScrollPosition(browser, &scrollTop, nullptr);
  // The last row's bottom is 45 row heights down; revealing it scrolls so that bottom meets the
  // 200-point view bottom, e.g. 45×20 − 200 = 700 for 20-point rows.
  EXPECT_EQ(UInt32(45 * height - 200), scrollTop);
}

// Rows added to a sorted list land in order however they come: one at a
// time in order or against it, or as a batch with equal names (which keep
// the order they were added in, after the equal rows already there).
TEST_F(DataBrowserTest, AddedRowsMergeIntoTheSortedRows) {
  Install(true);
  RemoveDataBrowserItems(browser, kDataBrowserNoItem, 0, nullptr, 0);
  // 37 and 60 share no factor, so IDs 100–159 get 60 distinct names n1000–n1059; e.g. 100×37 =
  // 3700, 3700 mod 60 = 40, giving n1040.
  for (DataBrowserItemID id = 100; id < 160; ++id) gNames[id] = "n" + std::to_string(1000 + (id * 37) % 60);
  // n1030 is also the name of one of the 60 rows, so these three tie with a row already present.
  gNames[200] = gNames[201] = gNames[202] = "n1030";
  struct Case {
    std::vector<std::vector<DataBrowserItemID>> calls;
  };
  std::vector<DataBrowserItemID> ascending, descending;
  for (DataBrowserItemID id = 100; id < 160; ++id) ascending.push_back(id);
  std::sort(ascending.begin(), ascending.end(), [](auto a, auto b) { return gNames[a] < gNames[b]; });
  descending.assign(ascending.rbegin(), ascending.rend());
  std::vector<std::vector<DataBrowserItemID>> one, against;
  for (auto id : ascending) one.push_back({id});
  for (auto id : descending) against.push_back({id});
  std::vector<DataBrowserItemID> shuffled;
  for (DataBrowserItemID id = 100; id < 160; ++id) shuffled.push_back(id);
  // Two calls of 30 in ID order, which is not name order, so the second batch must merge between
  // rows of the first.
  const std::vector<DataBrowserItemID> front(shuffled.begin(), shuffled.begin() + 30),
      back(shuffled.begin() + 30, shuffled.end());
  // One row per call ascending, one per call descending, all 60 in one call, and two halves.
  const std::vector<Case> cases{Case{one}, Case{against}, Case{{shuffled}}, Case{{front, back}}};
  for (const Case& c : cases) {
    RemoveDataBrowserItems(browser, kDataBrowserNoItem, 0, nullptr, 0);
    for (const auto& ids : c.calls) AddDataBrowserItems(browser, kDataBrowserNoItem, UInt32(ids.size()), ids.data(), 0);
    // Added in the order 202 then 200, and the expected result keeps that order rather than
    // sorting by ID.
    const DataBrowserItemID ties[] = {202, 200};
    AddDataBrowserItems(browser, kDataBrowserNoItem, 2, ties, 0);
    const DataBrowserItemID last = 201;
    AddDataBrowserItems(browser, kDataBrowserNoItem, 1, &last, 0);
    std::vector<DataBrowserItemID> want = ascending;
    // upper_bound finds the position after the existing n1030 row, where the three ties go in the
    // order they were added.
    auto at = std::upper_bound(want.begin(), want.end(), DataBrowserItemID(200),
                               [](auto a, auto b) { return gNames[a] < gNames[b]; });
    want.insert(at, {202, 200, 201});
    EXPECT_EQ(want, Rows()) << c.calls.size();
  }
}

// Pressing on the edge between two column headers and moving sizes the
// column on its left (within its least and greatest widths); a press on a
// header away from an edge leaves widths and selection alone.
TEST_F(DataBrowserTest, DraggingAHeaderEdgeSizesTheColumn) {
  HeadlessClearMouseTrack();
  constexpr DataBrowserPropertyID kSize = 'SIZE';
  DataBrowserListViewColumnDesc column{};
  column.propertyDesc = {kSize, kDataBrowserTextType, kDataBrowserDefaultPropertyFlags};
  column.headerBtnDesc.minimumWidth = 20;
  column.headerBtnDesc.maximumWidth = 400;
  ASSERT_EQ(noErr, AddDataBrowserListViewColumn(browser, &column, kDataBrowserListViewAppendColumn));
  // An 18-point header, so y = 9 presses the middle of the header row.
  SetDataBrowserListViewHeaderBtnHeight(browser, 18);
  // Name spans 0–100 and Size 100–160 in the browser's coordinates, so the edges start at 100 and
  // 160.
  SetDataBrowserTableViewNamedColumnWidth(browser, kName, 100);
  SetDataBrowserTableViewNamedColumnWidth(browser, kSize, 60);
  Install(false);
  ShowWindow(window);
  const DataBrowserItemID one = 1;
  SetDataBrowserSelectedItems(browser, 1, &one, kDataBrowserItemsAssign);
  auto inWindow = [&](CGFloat x, CGFloat y) {
    HIPoint p{x, y};
    HIViewConvertPoint(&p, browser, nullptr);
    return p;
  };
  // Widths are checked after each case, and each case starts from the widths the one before it
  // left.
  struct Case {
    CGFloat pressX, moveTo;
    UInt16 name, size;
  };
  for (const Case& c : {Case{101, 181, 180, 60},   // the Name|Size edge, 80 to the right
                        Case{179, 59, 60, 60},     // back, past its start
                        Case{121, 300, 60, 239},   // the Size column's right edge
                        Case{90, 200, 60, 239}}) { // a title away from an edge: nothing
    // The queued pointer positions are in window coordinates, at the target x and the header's
    // middle.
    HeadlessQueueMouseTrack({{window, inWindow(c.moveTo, 9), 0, 0, false}, {window, inWindow(c.moveTo, 9), 0, 0, true}});
    // Traces: 101 grabs the 100 edge, and moving to 181 makes Name 180. Then 179 grabs the 180
    // edge, and 59 leaves Name 60. Size now ends at 120, so 121 and 300 make it 60 + 179 = 239,
    // under its 400 limit. At 90, inside Size's title, nothing changes.
    Click(CGPoint{c.pressX, 9});
    HeadlessClearMouseTrack();
    UInt16 name = 0, size = 0;
    GetDataBrowserTableViewNamedColumnWidth(browser, kName, &name);
    GetDataBrowserTableViewNamedColumnWidth(browser, kSize, &size);
    EXPECT_EQ(c.name, name) << c.pressX;
    EXPECT_EQ(c.size, size) << c.pressX;
    // A header press never changes the selection, whether or not it resizes.
    EXPECT_EQ(std::vector<DataBrowserItemID>{1}, Selected()) << c.pressX;
  }
}

TEST_F(DataBrowserTest, ClicksSelectExtendToggleAndOpenContainers) {
  Install(false);
  // The same bit values used as key modifiers in the keyboard test.
  constexpr UInt32 kShift = 1 << 9, kCommand = 1 << 8;
  struct Step {
    DataBrowserItemID item;  // 0: below the rows
    CGFloat dx;              // 5: on the disclosure triangle
    UInt32 modifiers, clicks;
    std::vector<DataBrowserItemID> rows, selected;
    std::vector<std::string> log;
  };
  const std::vector<DataBrowserItemID> closed{1, 2, 3}, open{1, 2, 3, 11, 10};
  // Each step starts from the state the one before it left. A plain click on 3 within {1,3}
  // deselects 1 only. The double click then selects 2 and logs an open. Clicks at dx 5 toggle 3's
  // disclosure without touching the selection.
  const Step steps[] = {
      {1, 60, 0, 1, closed, {1}, {"5:1", "14:0"}},
      {3, 60, kShift, 1, closed, {1, 2, 3}, {"5:2", "5:3", "14:0"}},
      {2, 60, kCommand, 1, closed, {1, 3}, {"6:2", "14:0"}},
      {3, 60, 0, 1, closed, {3}, {"6:1", "14:0"}},  // a plain click on a selection keeps that row
      {2, 60, 0, 2, closed, {2}, {"6:3", "5:2", "14:0", "7:2"}},
      {3, 5, 0, 1, open, {2}, {"16:3", "8:3", "1:11", "1:10"}},
      {3, 5, 0, 1, closed, {2}, {"16:3", "9:3", "2:11", "2:10", "10:3"}},
      {0, 60, 0, 1, closed, {}, {"6:2", "14:0"}},
  };
  for (const Step& s : steps) {
    gLog.clear();
    // Item 0 means a point at y 190, below the three closed rows, which clears the selection.
    CGPoint p = s.item ? PointIn(s.item, s.dx) : CGPoint{60, 190};
    Click(p, s.modifiers, s.clicks);
    EXPECT_EQ(s.rows, Rows()) << s.item << " " << s.dx;
    EXPECT_EQ(s.selected, Selected()) << s.item << " " << s.modifiers;
    EXPECT_EQ(s.log, gLog) << s.item << " " << s.modifiers << " " << s.clicks;
  }
}

// The contextual menu is about the row under the pointer: a row outside
// the selection becomes the selection before the host is asked for the
// menu; a selected row keeps the whole selection; below the rows nothing
// changes.
std::vector<DataBrowserItemID> gSelectedAtMenu;
void ContextualMenu(ControlRef browser, MenuRef* menu, UInt32* helpType, CFStringRef*, AEDesc*) {
  // Records the selection as the browser has it when it asks for the menu, before any menu would
  // show.
  gSelectedAtMenu.clear();
  for (DataBrowserItemID id : {1u, 2u, 3u})
    if (IsDataBrowserItemSelected(browser, id)) gSelectedAtMenu.push_back(id);
  *menu = nullptr;  // nothing to show
  *helpType = 0;
}

TEST_F(DataBrowserTest, AContextualClickSelectsTheRowUnderThePointer) {
  Install(false);
  // Replaces the callbacks Install set, without a compare callback, so the rows stay in insertion
  // order.
  DataBrowserCallbacks callbacks;
  InitDataBrowserCallbacks(&callbacks);
  callbacks.u.v1.itemDataCallback = ItemData;
  callbacks.u.v1.itemNotificationCallback = Notify;
  callbacks.u.v1.getContextualMenuCallback = ContextualMenu;
  SetDataBrowserCallbacks(browser, &callbacks);
  // Each case starts from the selection the one before it left: {1,2}, then {3}.
  const DataBrowserItemID two[] = {1, 2};
  SetDataBrowserSelectedItems(browser, 2, two, kDataBrowserItemsAssign);
  struct Case {
    CGPoint where;
    std::vector<DataBrowserItemID> selected;
  };
  // Row 2 is already selected, so {1,2} stays; row 3 is not, so it becomes the only selection;
  // below the rows, {3} is kept.
  for (const Case& c : {Case{PointIn(2, 60), {1, 2}}, Case{PointIn(3, 60), {3}}, Case{CGPoint{60, 190}, {3}}}) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlContextualMenuClick, 0, 0, &e);
    // The click location is sent in the browser's coordinates, as PointIn returns it.
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof browser, &browser);
    SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof c.where, &c.where);
    SendEventToEventTarget(e, GetControlEventTarget(browser));
    ReleaseEvent(e);
    EXPECT_EQ(c.selected, gSelectedAtMenu) << c.where.y;
    EXPECT_EQ(c.selected, Selected()) << c.where.y;
  }
}

// Custom cells: drawn by the host in the port, hit-tested by the host.
constexpr DataBrowserPropertyID kSwatch = 'SWCH';
// Each draw call's item and cell rectangle, in draw order.
std::vector<std::pair<DataBrowserItemID, Rect>> gDrawn;
bool gHits = false;
// Counts hit-test calls, to show the host is asked exactly once per click in its cell.
int gHitTests = 0;

// Fills the whole cell red through a CG context on the current port; other properties are ignored.
void DrawSwatch(ControlRef, DataBrowserItemID item, DataBrowserPropertyID property, DataBrowserItemState,
                const Rect* rect, SInt16, Boolean) {
  if (property != kSwatch) return;
  gDrawn.emplace_back(item, *rect);
  GrafPtr port = nullptr;
  GetPort(&port);
  CGContextRef ctx = nullptr;
  ASSERT_EQ(noErr, QDBeginCGContext(port, &ctx));
  Rect bounds{};
  // The port bounds give the height needed to flip the cell's top-down QuickDraw y into CG's
  // bottom-up y.
  GetPortBounds(port, &bounds);
  CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
  // With bounds.bottom 200 and a cell from 20 to 40, the CG rectangle starts at y 160 and is 20
  // tall.
  CGContextFillRect(ctx, CGRect{{CGFloat(rect->left), CGFloat(bounds.bottom - rect->bottom)},
                                {CGFloat(rect->right - rect->left), CGFloat(rect->bottom - rect->top)}});
  QDEndCGContext(port, &ctx);
}

Boolean HitSwatch(ControlRef, DataBrowserItemID, DataBrowserPropertyID, const Rect* cell, const Rect* mouse) {
  ++gHitTests;
  // The mouse rectangle handed to the host must lie within the cell rectangle.
  EXPECT_TRUE(mouse->left >= cell->left && mouse->right <= cell->right && mouse->top >= cell->top &&
              mouse->bottom <= cell->bottom);
  return gHits;
}

// Adds a custom column after Name; with Name at 100 wide, the swatch cell starts at x 100.
TEST_F(DataBrowserTest, CustomCellsAreDrawnAndHitTestedByTheHost) {
  Install(false);
  DataBrowserListViewColumnDesc column{};
  column.propertyDesc = {kSwatch, kDataBrowserCustomType, kDataBrowserDefaultPropertyFlags};
  column.headerBtnDesc.minimumWidth = 40;
  ASSERT_EQ(noErr, AddDataBrowserListViewColumn(browser, &column, kDataBrowserListViewAppendColumn));
  SetDataBrowserTableViewNamedColumnWidth(browser, kName, 100);
  DataBrowserCustomCallbacks custom;
  InitDataBrowserCustomCallbacks(&custom);
  custom.u.v1.drawItemCallback = DrawSwatch;
  custom.u.v1.hitTestCallback = HitSwatch;
  SetDataBrowserCustomCallbacks(browser, &custom);

  gDrawn.clear();
  // 300×200, the size of the browser, so browser coordinates index pixels directly.
  Bitmap drawn(300, 200);
  HIViewDrawInContext(browser, drawn.context);
  // Three closed top rows, so the host draws three swatches, one per row in display order.
  ASSERT_EQ(3u, gDrawn.size());
  for (size_t i = 0; i < gDrawn.size(); ++i) {
    Rect content{};
    GetDataBrowserItemPartBounds(browser, gDrawn[i].first, kSwatch, kDataBrowserPropertyContentPart, &content);
    EXPECT_EQ(Rows()[i], gDrawn[i].first);
    EXPECT_EQ(content.top, gDrawn[i].second.top);
    EXPECT_EQ(content.left, gDrawn[i].second.left);
    // The host's red lands inside its cell, in the browser's coordinates.
    HIPoint mid{CGFloat(content.left + content.right) / 2, CGFloat(content.top + content.bottom) / 2};
    HIViewConvertPoint(&mid, nullptr, browser);
    // The first two bytes read as red 255 and green 0 for the host's red fill.
    const UInt8* px = drawn.At(int(mid.x), int(mid.y));
    EXPECT_EQ(255, px[0]) << i;
    EXPECT_EQ(0, px[1]) << i;
  }

  // The host's hit test decides a click in its cell with the minimal
  // highlight; with the fill style the whole row takes the click.
  struct Case {
    DataBrowserTableViewHiliteStyle style;
    bool hits;
    std::vector<DataBrowserItemID> selected;
  };
  // Minimal highlight selects row 2 only when the host reports a hit; fill highlight selects it
  // either way.
  for (const Case& c : {Case{kDataBrowserTableViewMinimalHilite, false, {}},
                        Case{kDataBrowserTableViewMinimalHilite, true, {2}},
                        Case{kDataBrowserTableViewFillHilite, false, {2}},
                        Case{kDataBrowserTableViewFillHilite, true, {2}}}) {
    SetDataBrowserSelectedItems(browser, 0, nullptr, kDataBrowserItemsAssign);
    SetDataBrowserTableViewHiliteStyle(browser, c.style);
    // Sets what HitSwatch returns for this case.
    gHits = c.hits;
    gHitTests = 0;
    Click(PointIn(2, 120));
    EXPECT_EQ(c.selected, Selected()) << c.style << " " << c.hits;
    // Fill highlight does not need the host's hit test, so the count is checked only for minimal.
    if (c.style == kDataBrowserTableViewMinimalHilite) EXPECT_EQ(1, gHitTests);
  }
}

// Drags: the host's drag callbacks, logged; the drop moves the dragged rows
// into the target container, from inside the receive callback.
std::vector<DataBrowserItemID> gDragged;

// Logs and records each row the browser puts in the drag, and stores its ID as an 'ITEM' flavor
// for ReceiveDrag to read back.
Boolean AddDragItem(ControlRef, DragRef drag, DataBrowserItemID item, ItemReference* ref) {
  gLog.push_back("add " + std::to_string(item));
  gDragged.push_back(item);
  return AddDragItemFlavor(drag, *ref, 'ITEM', &item, sizeof item, 0) == noErr;
}

// Accepts the list background (item 0) and any container; other rows refuse.
Boolean AcceptDrag(ControlRef, DragRef, DataBrowserItemID item) {
  gLog.push_back("accept " + std::to_string(item));
  return item == 0 || gChildren.count(item) != 0;
}

// Moves every dragged row under the target while the drop is being received. Each row is removed
// from the list and recorded as a child of the target in gChildren, then added under the target.
Boolean ReceiveDrag(ControlRef browser, DragRef drag, DataBrowserItemID item) {
  gLog.push_back("receive " + std::to_string(item));
  UInt16 count = 0;
  CountDragItems(drag, &count);
  // Drag item indexes start at 1.
  for (UInt16 i = 1; i <= count; ++i) {
    DragItemRef ref = 0;
    GetDragItemReferenceNumber(drag, i, &ref);
    DataBrowserItemID moved = 0;
    Size size = sizeof moved;
    GetFlavorData(drag, ref, 'ITEM', &moved, &size, 0);
    // Removal comes first so the same ID is never in the list twice when it is added under the
    // target.
    RemoveDataBrowserItems(browser, kDataBrowserNoItem, 1, &moved, 0);
    gChildren[item].push_back(moved);
    AddDataBrowserItems(browser, item, 1, &moved, 0);
  }
  return true;
}

// Logs the drag's final status; 0 means the drop completed.
void PostDrag(ControlRef, DragRef, OSStatus result) { gLog.push_back("post " + std::to_string(result)); }

TEST_F(DataBrowserTest, DragsOutAndInSpringOpenContainersAndMoveRowsOnDrop) {
  HeadlessUseVirtualClock(true);
  HeadlessClearDrags();
  HeadlessClearMouseTrack();
  Install(false);
  // Read back the callbacks Install set and add the drag ones, so item data and notifications keep
  // working.
  DataBrowserCallbacks callbacks;
  GetDataBrowserCallbacks(browser, &callbacks);
  callbacks.u.v1.addDragItemCallback = AddDragItem;
  callbacks.u.v1.acceptDragCallback = AcceptDrag;
  callbacks.u.v1.receiveDragCallback = ReceiveDrag;
  callbacks.u.v1.postProcessDragCallback = PostDrag;
  SetDataBrowserCallbacks(browser, &callbacks);
  // Lets the window route drags over the browser to its drag callbacks.
  SetAutomaticControlDragTrackingEnabledForWindow(window, true);
  ShowWindow(window);

  // Converts a point in a row from the browser's coordinates to window coordinates, the form the
  // headless queues take.
  auto inWindow = [&](DataBrowserItemID item, CGFloat dx) {
    HIPoint p = PointIn(item, dx);
    HIViewConvertPoint(&p, browser, nullptr);
    return p;
  };
  const DataBrowserItemID two[] = {1, 2};
  // Rows 1 and 2 are selected, so pressing on 2 drags both.
  SetDataBrowserSelectedItems(browser, 2, two, kDataBrowserItemsAssign);
  gDragged.clear();

  // Press on a selected row and move past the slop: the selection is dragged.
  // The drag rests on the closed container 3 until it springs open, then is
  // dropped on it.
  CGPoint start = inWindow(2, 60);
  // A move 10 points right of the press, past the slop, turns the press into a drag.
  HeadlessQueueMouseTrack({{window, {start.x + 10, start.y}, 0, 0, false}});
  CGPoint over = inWindow(3, 60);
  // Three stops over row 3; the fourth field differs between stops and the virtual clock lets the
  // spring-loaded open happen without real waiting.
  HeadlessQueueDrag({{window, over, 0, 0.1}, {window, over, 0, 0.8}, {window, over, 0, 0}}, nullptr);
  gLog.clear();
  // The press is given in the browser's coordinates, while the queued moves use window
  // coordinates.
  Click(PointIn(2, 60));
  // The drop is asked about again where it lands, after the drag left the view.
  const std::vector<std::string> expected = {"add 1",     "add 2", "accept 3", "8:3", "1:11", "1:10", "accept 3",
                                             "receive 3", "2:1",   "14:0",     "1:1", "2:2",  "14:0", "1:2",
                                             "post 0"};
  // Both rows are added, 3 is accepted, springs open and is filled, then asked again at the drop.
  // Each moved row is removed with a selection change and added under 3. The drag reports success.
  EXPECT_EQ(expected, gLog);
  EXPECT_EQ((std::vector<DataBrowserItemID>{1, 2}), gDragged);
  // Rows 1 and 2 now show as children of 3, after its original children 11 and 10.
  EXPECT_EQ((std::vector<DataBrowserItemID>{3, 11, 10, 1, 2}), Rows());
  DataBrowserItemState state = 0;
  GetDataBrowserItemState(browser, 3, &state);
  // After the drop, row 3 no longer carries the drag-target state.
  EXPECT_EQ(0u, state & kDataBrowserItemIsDragTarget);

  // Into a row that refuses: nothing is received, and the drag ends unaccepted.
  DragRef drag = nullptr;
  // A drag built by hand with one flavor at item reference 1, as if coming from elsewhere.
  NewDrag(&drag);
  DataBrowserItemID ten = 10;
  AddDragItemFlavor(drag, 1, 'ITEM', &ten, sizeof ten, 0);
  // Row 11 is not a container, so AcceptDrag refuses it.
  HeadlessQueueDrag({{window, inWindow(11, 60), 0, 0.8}}, nullptr);
  gLog.clear();
  // The refused drop makes the drag end as cancelled.
  EXPECT_EQ(userCanceledErr, TrackDrag(drag, nullptr, nullptr));
  // Asked once while the drag hovers and again at the drop, and ReceiveDrag is never called.
  EXPECT_EQ((std::vector<std::string>{"accept 11", "accept 11"}), gLog);
  DisposeDrag(drag);
  HeadlessUseVirtualClock(false);
}

TEST(DataBrowserNibTest, ColumnsAndLookComeFromTheInterfaceFile) {
  IBNibRef nib = nullptr;
  WindowRef window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenNibWindow("platform/fixtures/nib", "Browser", "Files", nib, window));
  ControlRef browser = nullptr;
  // The browser control is found in the nib window by this ID.
  const ControlID id{'FILE', 128};
  ASSERT_EQ(noErr, GetControlByID(window, &id, &browser));
  struct Column {
    DataBrowserPropertyID property;
    UInt16 width;
  };
  // Columns in display order with the widths the interface file gives them.
  const Column expected[] = {{'ICON', 24}, {'FILE', 150}, {'PATH', 120}};
  UInt32 count = 0;
  GetDataBrowserTableViewColumnCount(browser, &count);
  ASSERT_EQ(3u, count);
  for (UInt32 i = 0; i < count; ++i) {
    DataBrowserTableViewColumnID property = 0;
    GetDataBrowserTableViewColumnProperty(browser, i, &property);
    EXPECT_EQ(expected[i].property, property) << i;
    UInt16 width = 0;
    GetDataBrowserTableViewNamedColumnWidth(browser, property, &width);
    EXPECT_EQ(expected[i].width, width) << i;
  }
  // Disclosure column, header and row heights, attributes, selection flags, highlight style and
  // sort settings all come from the interface file.
  DataBrowserTableViewColumnID disclosure = 0;
  Boolean expandable = false;
  GetDataBrowserListViewDisclosureColumn(browser, &disclosure, &expandable);
  EXPECT_EQ(DataBrowserTableViewColumnID('FILE'), disclosure);
  UInt16 header = 0, row = 0;
  GetDataBrowserListViewHeaderBtnHeight(browser, &header);
  GetDataBrowserTableViewRowHeight(browser, &row);
  EXPECT_EQ(20, header);
  EXPECT_EQ(22, row);
  DataBrowserAttributes attributes = 0;
  DataBrowserGetAttributes(browser, &attributes);
  EXPECT_EQ(kDataBrowserAttributeListViewAlternatingRowColors, attributes);
  DataBrowserSelectionFlags selection = 0;
  GetDataBrowserSelectionFlags(browser, &selection);
  EXPECT_EQ(kDataBrowserSelectOnlyOne, selection);
  // Starts at a non-zero value so the check proves the getter wrote the style.
  DataBrowserTableViewHiliteStyle hilite = 1;
  GetDataBrowserTableViewHiliteStyle(browser, &hilite);
  EXPECT_EQ(kDataBrowserTableViewMinimalHilite, hilite);
  DataBrowserPropertyID sort = 0;
  DataBrowserSortOrder order = 0;
  GetDataBrowserSortProperty(browser, &sort);
  GetDataBrowserSortOrder(browser, &order);
  EXPECT_EQ(DataBrowserPropertyID('FILE'), sort);
  EXPECT_EQ(kDataBrowserOrderDecreasing, order);
  DisposeWindow(window);

  // Entries that cannot make a list fail, and leave no window behind.
  for (const char* name : {"NoProperty", "BadType", "SameColumnTwice", "WideColumn", "UnknownDisclosure",
                           "UnknownSort", "NoRows", "BadHilite"}) {
    // Preset to a non-null value so the later check shows a failed load writes nullptr back.
    WindowRef w = reinterpret_cast<WindowRef>(1);
    // Each named window has an entry the browser cannot accept, and each fails with the same
    // error.
    EXPECT_EQ(kIBCarbonRuntimeObjectNotOfRequestedType, CreateWindowFromNib(nib, CFStringMakeConstantUTF8(name), &w))
        << name;
    EXPECT_EQ(nullptr, w) << name;
    // A failed load must leave no window in the window list.
    EXPECT_EQ(nullptr, GetWindowList()) << name;
  }
  DisposeNibReference(nib);
}

}  // namespace
