// A text view in a real window: a gutter with line numbers, text typed
// through GTK key events, and a screenshot a person can look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <string>

#include "CFString.h"
#include "GtkTestEvents.h"
#include "HIView.h"
#include "Host.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "WASTE.h"
#include "fenwicket/Fenwicket.h"
#include "gtk/GtkHost.h"
#include "WasteText.h"

namespace {

// Option bits for WasteCreateController; the test passes all five at once.
constexpr UInt32 kDrawFocus = 1u << 0, kDrawGutter = 1u << 2, kLineNumbers = 1u << 3, kVertical = 1u << 5,
                 kHorizontal = 1u << 6;

// Reads the engine's whole text as a std::string, so the test can compare it with what was typed.
std::string EngineText(WEReference we) { return WasteText(we); }

TEST(FenwicketWindow, TypedTextWithGutterAndLineNumbers) {
  ASSERT_EQ(kHostGtk, HostInitialize(nullptr, nullptr));
  RegisterWasteClass();

  WindowRef window = nullptr;
  // Top 100, left 100, bottom 460, right 620: a content area 520 wide and 360 high, which the
  // view's frame then fills.
  Rect bounds{100, 100, 460, 620};
  ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass,
                                   kWindowStandardDocumentAttributes | kWindowStandardHandlerAttribute |
                                       kWindowCompositingAttribute,
                                   &bounds, &window));
  SetWindowTitleWithCFString(window, CFStringMakeConstantUTF8("hello.php"));
  HIObjectRef object = nullptr;
  ASSERT_EQ(noErr, HIObjectCreate(CFStringMakeConstantUTF8("com.brindlecote.waste"), nullptr, &object));
  auto view = reinterpret_cast<HIViewRef>(object);
  HIViewAddSubview(HIViewGetRoot(window), view);
  const CGRect frame{{0, 0}, {520, 360}};
  HIViewSetFrame(view, &frame);
  HIViewSetVisible(view, true);
  WEReference we =
      WasteCreateController(view, window, kDrawFocus | kDrawGutter | kLineNumbers | kVertical | kHorizontal);
  ASSERT_NE(we, nullptr);
  ShowWindow(window);
  GtkWidget* area = GtkHostContentWidget(window);
  GtkWidget* top = GtkHostWindowWidget(window);
  // Waits until the content is mapped and has a real height, so the click below lands on a view
  // that has been laid out.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_allocated_height(area) > 1; }));
  Pump();

  // A press and a release inside the view give it the keyboard focus, which is checked next; keys
  // typed before that would reach no view.
  PutButton(area, GDK_BUTTON_PRESS, 200, 100);
  PutButton(area, GDK_BUTTON_RELEASE, 200, 100, 1, GDK_BUTTON1_MASK);
  Pump();
  ASSERT_TRUE(HIViewSubtreeContainsFocus(view));
  const std::string typed =
      "<?php\n// greet the visitor\nfunction greet($name) {\n\treturn \"Hello, \" . $name;\n}\n\necho greet('world');\n";
  TypeText(top, typed);
  // The engine stores line ends as carriage returns, so each typed newline is expected back as a
  // CR.
  std::string expected = typed;
  for (char& c : expected)
    if (c == '\n') c = '\r';
  EXPECT_EQ(EngineText(we), expected);
  // The text has seven line ends, which makes eight lines, the last of them empty after the final
  // CR.
  EXPECT_EQ(WECountLines(we), 8);
  Pump();

  const std::string path = std::string(QUORVEL_TEST_OUTPUT_DIR) + "/fenwicket-window.png";
  ASSERT_EQ(noErr, GtkHostWriteScreenshot(window, path));
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(png));
  const int width = cairo_image_surface_get_width(png);
  const int height = cairo_image_surface_get_height(png);
  // The shot is exactly as wide as the 520-pixel content.
  EXPECT_EQ(width, 520);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  // Each pixel is read as one 32-bit value: masking with 0xFFFFFF drops alpha and keeps RGB, and
  // masking with 0xFF keeps only the blue byte.
  auto pixel = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };
  // The gutter is darker than the white text area at the bottom of the window.
  const int y = height - 40;
  // x 10 falls in the gutter at the left edge and x 300 in the text, both 40 rows above the bottom
  // of the shot.
  const uint32_t gutter = pixel(10, y), text = pixel(300, y);
  EXPECT_EQ(text & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(gutter & 0xFFFFFF, 0xFFFFFFu);
  // Ink in the text area's first lines: the typed text.
  int ink = 0;
  // height minus 360 is the top of the 360-pixel view, so this scans its first 80 rows from x 40
  // to 300 and counts each pixel whose blue byte is below 128.
  for (int yy = height - 360; yy < height - 360 + 80; ++yy)
    for (int x = 40; x < 300; ++x) ink += (pixel(x, yy) & 0xFF) < 128;
  EXPECT_GT(ink, 100);
  cairo_surface_destroy(png);
  DisposeWindow(window);
  Pump();
}

}  // namespace
