// The list control on a real (virtual) display: folders with disclosure
// triangles, one open, alternating rows, a selected row and an icon-and-text
// column, drawn into the window and written to the build folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <map>
#include <string>
#include <vector>

#include "CFString.h"
#include "DataBrowser.h"
#include "GtkDocumentWindow.h"
#include "GtkTestEvents.h"
#include "Host.h"
#include "Icons.h"
#include "MacWindows.h"
#include "gtk/GtkHost.h"

namespace {

// Four-character property IDs for the two columns; ItemData switches on them and AddColumn
// registers them, so a column's ID and the callback's case must match.
constexpr DataBrowserPropertyID kName = 'NAME', kSize = 'SIZE';

// One row's data: the name shown with an icon, the size text (empty for folders) and, for folders,
// the IDs of the rows that appear when it is opened.
struct Entry {
  const char* name;
  const char* size;
  std::vector<DataBrowserItemID> children;  // a folder when not empty
};
// The tree keyed by item ID: IDs 1 to 5 are the top level, and a folder's children are its ID
// times ten plus an index, so folder 2 ("js") holds 20, 21 and 22.
std::map<DataBrowserItemID, Entry> gEntries = {
    {1, {"css", "", {10, 11}}},          {2, {"js", "", {20, 21, 22}}},
    {3, {"templates", "", {30}}},        {4, {"index.php", "4 KB", {}}},
    {5, {"README.md", "1 KB", {}}},      {10, {"site.css", "2 KB", {}}},
    {11, {"print.css", "1 KB", {}}},     {20, {"app.js", "12 KB", {}}},
    {21, {"menu.js", "3 KB", {}}},       {22, {"vendor.js", "88 KB", {}}},
    {30, {"page.html", "5 KB", {}}},
};

OSStatus ItemData(ControlRef, DataBrowserItemID item, DataBrowserPropertyID property, DataBrowserItemDataRef data,
                  Boolean setValue) {
  if (setValue) return errDataBrowserPropertyNotSupported;
  // operator[] inserts an empty Entry for an ID not in the map; the browser is only ever given IDs
  // listed in gEntries.
  const Entry& e = gEntries[item];
  switch (property) {
    // A non-empty child list is what makes a row a container and so gives it a disclosure
    // triangle.
    case kDataBrowserItemIsContainerProperty: return SetDataBrowserItemDataBooleanValue(data, !e.children.empty());
    case kName: {
      IconRef icon = nullptr;
      // Files get the generic document icon and folders the folder icon; the reference is released
      // once it is set, and a failed lookup leaves the row with text only.
      GetIconRef(0, 'macs', e.children.empty() ? kGenericDocumentIcon : kGenericFolderIcon, &icon);
      if (icon) {
        SetDataBrowserItemDataIcon(data, icon);
        ReleaseIconRef(icon);
      }
      return SetDataBrowserItemDataText(data, CFStringMakeConstantUTF8(e.name));
    }
    case kSize: return SetDataBrowserItemDataText(data, CFStringMakeConstantUTF8(e.size));
    default: return errDataBrowserPropertyNotFound;
  }
}

// Only the opening of a container is handled: its children are added beneath it, which is how
// OpenDataBrowserContainer on item 2 yields the rows 20 to 22.
void Notify(ControlRef browser, DataBrowserItemID item, DataBrowserItemNotification message) {
  if (message != kDataBrowserContainerOpened) return;
  auto& kids = gEntries[item].children;
  AddDataBrowserItems(browser, item, UInt32(kids.size()), kids.data(), 0);
}

// Setting the minimum and maximum width to the same value fixes the column at that width, and the
// named-width call applies it at once.
void AddColumn(ControlRef browser, DataBrowserPropertyID id, DataBrowserPropertyType type, const char* title,
               UInt16 width) {
  DataBrowserListViewColumnDesc column{};
  column.propertyDesc = {id, type, kDataBrowserListViewDefaultColumnFlags};
  column.headerBtnDesc.titleString = CFStringMakeConstantUTF8(title);
  column.headerBtnDesc.minimumWidth = width;
  column.headerBtnDesc.maximumWidth = width;
  ASSERT_EQ(noErr, AddDataBrowserListViewColumn(browser, &column, kDataBrowserListViewAppendColumn));
  SetDataBrowserTableViewNamedColumnWidth(browser, id, width);
}

TEST(GtkDataBrowserTest, AFolderListDrawsOnTheDesktop) {
  WindowRef window = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewGtkDocumentWindow({100, 100, 340, 460}, window));
  SetWindowTitleWithCFString(window, CFStringMakeConstantUTF8("Project"));
  Rect r{0, 0, 240, 360};
  ControlRef browser = nullptr;
  ASSERT_EQ(noErr, CreateDataBrowserControl(window, &r, kDataBrowserListView, &browser));
  // Name (260) plus Size (100) fill the 360-pixel-wide browser exactly, so the Size column spans x
  // from 260 to 360.
  AddColumn(browser, kName, kDataBrowserIconAndTextType, "Name", 260);
  AddColumn(browser, kSize, kDataBrowserTextType, "Size", 100);
  SetDataBrowserListViewDisclosureColumn(browser, kName, true);
  SetDataBrowserListViewHeaderBtnHeight(browser, 20);
  DataBrowserChangeAttributes(browser, kDataBrowserAttributeListViewAlternatingRowColors, 0);
  DataBrowserCallbacks callbacks;
  InitDataBrowserCallbacks(&callbacks);
  callbacks.u.v1.itemDataCallback = ItemData;
  callbacks.u.v1.itemNotificationCallback = Notify;
  SetDataBrowserCallbacks(browser, &callbacks);
  const DataBrowserItemID top[] = {1, 2, 3, 4, 5};
  // After item 2 is opened the rows run css, js, app.js, menu.js, vendor.js, templates, index.php,
  // README.md, which makes app.js the third row.
  AddDataBrowserItems(browser, kDataBrowserNoItem, 5, top, 0);
  ASSERT_EQ(noErr, OpenDataBrowserContainer(browser, 2));
  const DataBrowserItemID selected = 20;
  SetDataBrowserSelectedItems(browser, 1, &selected, kDataBrowserItemsAssign);
  ShowWindow(window);
  GtkWidget* area = GtkHostContentWidget(window);
  // The content height of 240 is the window rectangle's 340 minus 100, so the wait ends once the
  // area has its final size and not some interim one.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_allocated_height(area) == 240; }));
  Pump();

  const std::string path = std::string(QUORVEL_TEST_OUTPUT_DIR) + "/databrowser.png";
  ASSERT_EQ(noErr, GtkHostWriteScreenshot(window, path));
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(png));
  GtkWidget* bar = GtkHostMenuBarWidget(window);
  // The screenshot holds the menu bar above the content when the bar shows, so every content y
  // value is shifted down by the bar's height.
  const int barHeight = bar && gtk_widget_get_visible(bar) ? gtk_widget_get_allocated_height(bar) : 0;
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  auto pixel = [&](int x, int y) { return data + (barHeight + y) * stride + x * 4; };  // BGRA
  // The selected row (the third, "app.js") is filled with the highlight, a
  // stripe row is darker than a plain one, and the rows carry ink.
  Rect row{};
  ASSERT_EQ(noErr, GetDataBrowserItemPartBounds(browser, selected, 0, kDataBrowserPropertyEnclosingPart, &row));
  // x 330 lies in the Size column; the middle of the selected row's height is sampled.
  const unsigned char* hilite = pixel(330, (row.top + row.bottom) / 2);
  EXPECT_GT(hilite[0], hilite[2] + 40);  // blue above red
  Rect plain{}, stripe{};
  GetDataBrowserItemPartBounds(browser, 1, 0, kDataBrowserPropertyEnclosingPart, &plain);
  GetDataBrowserItemPartBounds(browser, 2, 0, kDataBrowserPropertyEnclosingPart, &stripe);
  // Item 1 is the first row and item 2 the second; the first row's green byte, three pixels below
  // its top, must be brighter than the striped second row's.
  EXPECT_GT(pixel(330, plain.top + 3)[1], pixel(330, stripe.top + 3)[1]);
  int ink = 0;
  Rect text{};
  // The text part of "index.php" in the Name column; its first 60 pixels across are scanned, and
  // each pixel with a green byte below 128 counts as ink.
  GetDataBrowserItemPartBounds(browser, 4, kName, kDataBrowserPropertyTextPart, &text);
  for (int y = text.top; y < text.bottom; ++y)
    for (int x = text.left; x < text.left + 60; ++x)
      if (pixel(x, y)[1] < 128) ++ink;
  EXPECT_GT(ink, 20);
  cairo_surface_destroy(png);
  DisposeWindow(window);
  Pump();
}

}  // namespace
