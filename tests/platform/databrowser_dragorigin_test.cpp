// A drag out of the list begins where the row was pressed, in global
// coordinates, so that the drag knows its source window (the desktop host
// starts the pointer drag from that window).
#include <gtest/gtest.h>

#include "CFString.h"
#include "CommandEvents.h"
#include "DataBrowser.h"
#include "HeadlessHost.h"
#include "MacWindows.h"

namespace {

// Checks the global point a drag out of the list starts from. The test builds a one-column list
// with one selected row, then queues a pointer move and a drag for the headless host. It presses
// in that row, and the post-process drag callback records the drag origin into gOrigin. The
// recorded origin must equal the press point plus the window content's top-left corner.
constexpr DataBrowserPropertyID kName = 'TEXT';
// Written only by PostDrag, after the drag ends; the test reads it at the end.
Point gOrigin{};

// Every row shows the text "row" in the single column; writes are refused.
OSStatus ItemData(ControlRef, DataBrowserItemID, DataBrowserPropertyID property, DataBrowserItemDataRef data,
                  Boolean setValue) {
  if (setValue) return errDataBrowserPropertyNotSupported;
  if (property == kName) return SetDataBrowserItemDataText(data, CFStringMakeConstantUTF8("row"));
  return errDataBrowserPropertyNotFound;
}

// Each dragged row becomes one 'ITEM' flavor holding its item ID; the drag proceeds only if adding
// the flavor succeeds.
Boolean AddDragItem(ControlRef, DragRef drag, DataBrowserItemID item, ItemReference* ref) {
  return AddDragItemFlavor(drag, *ref, 'ITEM', &item, sizeof item, 0) == noErr;
}

void PostDrag(ControlRef, DragRef drag, OSStatus) { GetDragOrigin(drag, &gOrigin); }

TEST(DataBrowserDragOriginTest, ADragBeginsAtThePressedPointInGlobalCoordinates) {
  HeadlessUseVirtualClock(true);
  HeadlessClearDrags();
  HeadlessClearMouseTrack();
  // QuickDraw order is top, left, bottom, right, so the window's top-left sits at 240,120 and
  // content coordinates differ from global ones.
  Rect bounds = {120, 240, 320, 540};
  WindowRef window = nullptr;
  ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window));
  Rect r = {0, 0, 200, 300};
  ControlRef browser = nullptr;
  ASSERT_EQ(noErr, CreateDataBrowserControl(window, &r, kDataBrowserListView, &browser));
  DataBrowserListViewColumnDesc column{};
  column.propertyDesc = {kName, kDataBrowserTextType, kDataBrowserDefaultPropertyFlags};
  AddDataBrowserListViewColumn(browser, &column, kDataBrowserListViewAppendColumn);
  DataBrowserCallbacks callbacks;
  InitDataBrowserCallbacks(&callbacks);
  callbacks.u.v1.itemDataCallback = ItemData;
  callbacks.u.v1.addDragItemCallback = AddDragItem;
  callbacks.u.v1.postProcessDragCallback = PostDrag;
  SetDataBrowserCallbacks(browser, &callbacks);
  ShowWindow(window);
  const DataBrowserItemID item = 7;
  AddDataBrowserItems(browser, kDataBrowserNoItem, 1, &item, 0);
  SetDataBrowserSelectedItems(browser, 1, &item, kDataBrowserItemsAssign);

  Rect cell{};
  GetDataBrowserItemPartBounds(browser, item, kName, kDataBrowserPropertyEnclosingPart, &cell);
  // 40 points in and 5 down from the cell's top-left, measured in window content coordinates.
  const CGPoint pressed{CGFloat(cell.left + 40), CGFloat(cell.top + 5)};  // window content
  // The queued move goes 10 points to the right of the press, past the drag slop, so the press
  // turns into a drag rather than a click.
  HeadlessQueueMouseTrack({{window, {pressed.x + 10, pressed.y}, 0, 0, false}});
  HeadlessQueueDrag({{window, {pressed.x + 10, pressed.y}, 0, 0}}, nullptr);
  HIPoint local = pressed;
  // Converting from the window's root (nullptr) into the browser gives the view-local point that
  // SendControlClick expects.
  HIViewConvertPoint(&local, nullptr, browser);
  SendControlClick(browser, local);

  Rect content{};
  GetWindowBounds(window, kWindowContentRgn, &content);
  // Global = content origin + window-content press point; with content.left 240, for example, h
  // would be 240 + pressed.x.
  EXPECT_EQ(SInt16(content.left + pressed.x), gOrigin.h);
  EXPECT_EQ(SInt16(content.top + pressed.y), gOrigin.v);
  DisposeWindow(window);
  HeadlessClearDrags();
  HeadlessUseVirtualClock(false);
}

}  // namespace
