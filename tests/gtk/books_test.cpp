// The books on a display, the program's resources loaded in this process: a
// window holds the book list over the chapters, beside the viewer. A book
// of two local pages is indexed by php with the bundled indexer, a search
// finds a chapter, and choosing it shows its page in the real web view,
// photographed to build/books-viewer.png; the book's settings window to
// build/books-edit.png.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "DataBrowser.h"
#include "DesktopHost.h"
#include "GtkTestEvents.h"
#include "HeadlessHost.h"
#include "Host.h"
#include "PascalCarbonCommon.h"
#include "TBooksUnit.h"
#include "TPreviewPaneUnit.h"
#include "brackenrow/Brackenrow.h"
#include "gtk/GtkHost.h"
#include "PathFiles.h"

// The program's start (its resources, icons and interface files).
void StartApplication();

namespace {

namespace fs = std::filesystem;

// Screenshots go to the build's test output folder so a person can look at them after the run.
std::string Output(const std::string& name) { return std::string(QUORVEL_TEST_OUTPUT_DIR) + "/" + name; }


// Takes its edges in left, top, right, bottom order but fills the Rect as top, left, bottom,
// right; for example, Container(window, 0, 300, 260, 640) gives a pane 260 wide from y 300 to 640.
// It uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void.
ControlRef Container(WindowRef window, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  Rect bounds{top, left, bottom, right};
  ControlRef pane = nullptr;
  EXPECT_EQ(CreateUserPaneControl(window, &bounds, 0, &pane), noErr);
  return pane;
}

// Clears the selection first and then assigns exactly one item, so the list ends with that item
// alone selected, whatever was chosen before.
void Choose(ControlRef list, SInt32 item) {
  SetDataBrowserSelectedItems(list, 0, nullptr, kDataBrowserItemsAssign);
  const DataBrowserItemID id = DataBrowserItemID(item);
  ASSERT_EQ(SetDataBrowserSelectedItems(list, 1, &id, kDataBrowserItemsAssign), noErr);
}

// Gives an empty string when the window has no title or copying it fails; the CFString is released
// once its UTF-8 text is in the buffer.
std::string WindowTitle(WindowRef window) {
  CFStringRef title = nullptr;
  if (CopyWindowTitleAsCFString(window, &title) != noErr || title == nullptr) return std::string();
  char buffer[512] = {};
  CFStringGetCString(title, buffer, sizeof buffer, kCFStringEncodingUTF8);
  CFRelease(title);
  return buffer;
}

TEST(BooksScreenTest, AChapterFoundBySearchShowsItsPage) {
  // The host must come up as GTK, because the web view and screenshots need a real display.
  ASSERT_EQ(kHostGtk, HostInitialize(nullptr, nullptr));
  StartApplication();
  // Alerts answer from the queue, as headless.
  DesktopHostSetAlertPresenter(nullptr);
  HeadlessClearAlertLog();

  // Each run starts from an empty shelf, so no book or index left by an earlier run is counted.
  const fs::path folder = fs::path(getenv("TMPDIR")) / "Shelf";
  fs::remove_all(folder);
  const fs::path site = folder / "Tool Manual";
  WriteMakingFolders(site / "index.html",
        "<html><head><title>Tool Manual</title></head>"
        "<body style='background:#c8e0ff;font-family:sans-serif'>"
        "<h1 id='top'>Welcome to the tool</h1><p>Read on to set it up.</p>"
        "<h2 id='install' style='color:#a01010'>Installing the tool</h2>"
        "<p>Unpack it and run <code>make install</code>.</p><a href='usage.html'>Usage</a></body></html>\n");
  WriteMakingFolders(site / "usage.html",
        "<html><head><title>Usage</title></head><body><h1>Running it</h1><h2 id='opts'>Options</h2></body></html>\n");
  // The book's plist points at the local index page and names h1 and h2 as the tags to index, so
  // each page gives two chapters: top and install, then the two headings of usage.html.
  WriteMakingFolders(folder / "Books" / "Tool.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>Title</key><string>Tool</string><key>URL</key><string>" + (site / "index.html").string() +
        "</string><key>Indexing</key><array><string>h1</string><string>h2</string></array></dict></plist>\n");

  // Rect order is top, left, bottom, right, so this window is 1000 wide and 640 tall, which the
  // three containers below fill exactly.
  Rect bounds{40, 40, 680, 1040};
  WindowRef window = nullptr;
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass,
                            kWindowStandardHandlerAttribute | kWindowCompositingAttribute | kWindowCloseBoxAttribute,
                            &bounds, &window),
            noErr);
  SetWindowTitleWithCFString(window, CFSTR("Books"));
  // The list takes the top-left 260×300, the chapters the 260×340 below it, and the viewer the
  // 740×640 to their right.
  ControlRef listSide = Container(window, 0, 0, 260, 300);
  ControlRef chaptersSide = Container(window, 0, 300, 260, 640);
  ControlRef viewerSide = Container(window, 260, 0, 1000, 640);

  TBookViewer* viewer = CreateBookViewer(window);
  ASSERT_NE(viewer->preview, nullptr);
  viewer->AddSubview(viewerSide);
  auto* pane = new TBookPane();
  pane->folder = PathRef(folder / "Books");
  pane->PrepareDestination(window);
  pane->Create(kBookPaneName, BooksInterfaceFile());
  pane->SetViewer(viewer);
  pane->AddSubview(listSide);
  pane->chapters->AddSubview(chaptersSide);
  ShowWindow(window);
  SelectWindow(window);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GtkHostWindowWidget(window)); }));

  ASSERT_EQ(pane->books.books.size(), 1u);
  BookInfo* book = pane->books.books[0];
  Choose(pane->browser->VIEW, SInt32(book->item));
  // Indexing runs on the book chosen in the list; the test waits, up to WaitUntil's limit of 60,
  // for its busy flag to clear.
  HICommand index{};
  index.commandID = kBookCommandIndex;
  SInt32 result = eventNotHandledErr;
  pane->ProcessCommand(index, nullptr, result);
  ASSERT_TRUE(WaitUntil([&] { return !book->indexing; }, 60));
  // The alert is answered from the queue and logged, and the finishing notice must be its only
  // entry.
  ASSERT_EQ(HeadlessCopyAlertLog().size(), 1u);
  EXPECT_EQ(HeadlessCopyAlertLog()[0].explanation, "Indexing for book \"Tool\" has finished.");

  // Choosing item 0 and then the book again makes the book a fresh selection, so the chapter list
  // is filled from the new index.
  Choose(pane->browser->VIEW, 0);
  Choose(pane->browser->VIEW, SInt32(book->item));
  EXPECT_EQ(pane->chapters->browser->CountItems(0, false), 2u);  // the two pages
  DataBrowserItemID first = kDataBrowserNoItem;
  ASSERT_EQ(GetDataBrowserTableViewItemID(pane->chapters->browser->VIEW, 0, &first), noErr);
  ASSERT_EQ(OpenDataBrowserContainer(pane->chapters->browser->VIEW, first), noErr);
  EXPECT_EQ(pane->chapters->browser->CountItems(SInt32(first), false), 2u);  // its chapters
  // The search must find exactly one chapter, and choosing it must load index.html at the install
  // anchor.
  pane->GotQuery(Str255("^Install"));
  ASSERT_EQ(viewer->results->results.size(), 1u);
  DataBrowserItemID found = kDataBrowserNoItem;
  ASSERT_EQ(GetDataBrowserTableViewItemID(viewer->results->VIEW, 0, &found), noErr);
  Choose(viewer->results->VIEW, SInt32(found));
  const std::string address = viewer->preview->wholeURL;
  EXPECT_NE(address.find("index.html#install"), std::string::npos) << address;

  // The page's title reaches the window once the engine has read it, and
  // the stop button goes when the load is done.
  ASSERT_TRUE(WaitUntil([&] { return WindowTitle(window) == "Tool Manual" && viewer->preview->StopHidden(); }))
      << WindowTitle(window);
  // Extra event passes let the web view finish drawing before the screenshot is taken.
  for (int i = 0; i < 60; ++i) Pump();
  const std::string shot = Output("books-viewer.png");
  ASSERT_EQ(noErr, GtkHostWriteScreenshot(window, shot));

  // The page is drawn where the preview's web view is: its background shows
  // below the result list and the toolbar.
  cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* pixels = cairo_image_surface_get_data(image);
  HIRect web{};
  ASSERT_EQ(HIViewGetBounds(viewer->preview->webkit->control, &web), noErr);
  ASSERT_EQ(HIViewConvertRect(&web, viewer->preview->webkit->control, HIViewGetRoot(window)), noErr);
  // The probe point lies 30 pixels inside the web view's bottom-right corner, in the window's
  // coordinates, which the screenshot is assumed to share.
  const int x = int(web.origin.x + web.size.width - 30), y = int(web.origin.y + web.size.height - 30);
  ASSERT_LT(x, cairo_image_surface_get_width(image));
  ASSERT_LT(y, cairo_image_surface_get_height(image));
  // Cairo keeps each pixel as a native 32-bit value with red in bits 16–23, so this decodes to the
  // page's #c8e0ff background, within 8 per channel.
  const auto* pixel = reinterpret_cast<const uint32_t*>(pixels + y * stride) + x;
  const int red = (*pixel >> 16) & 0xFF, green = (*pixel >> 8) & 0xFF, blue = *pixel & 0xFF;
  EXPECT_NEAR(red, 0xc8, 8);
  EXPECT_NEAR(green, 0xe0, 8);
  EXPECT_NEAR(blue, 0xff, 8);
  cairo_surface_destroy(image);

  // The book's settings, in their window.
  HICommand edit{};
  edit.commandID = kBookCommandEdit;
  pane->ProcessCommand(edit, nullptr, result);
  TEditBookWindow* editor = nullptr;
  // The settings window is not returned by the command, so the window list is walked until one
  // window's object is a TEditBookWindow.
  for (WindowRef w = GetWindowList(); w != nullptr && editor == nullptr; w = GetNextWindow(w))
    editor = dynamic_cast<TEditBookWindow*>(GetWindowObject(w));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GtkHostWindowWidget(editor->window)); }));
  for (int i = 0; i < 20; ++i) Pump();
  ASSERT_EQ(noErr, GtkHostWriteScreenshot(editor->window, Output("books-edit.png")));
  HICommand done{};
  done.commandID = kBookCommandDone;
  editor->ProcessCommand(done, nullptr, result);

  // The pane is closed while its window still exists, and a last Pump lets GTK handle the
  // disposal.
  pane->Close();
  DisposeWindow(window);
  Pump();
}

}  // namespace
