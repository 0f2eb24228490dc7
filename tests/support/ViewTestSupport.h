// What the tests of single views and controls share: strings as UTF-8, a
// view's text, text typed into a control, a root view on an event target of
// its own (no window), a document window to put views in, and a picture.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "CFString.h"
#include "EventTargetInternal.h"
#include "HIView.h"
#include "MacWindows.h"
#include "ViewInternal.h"

inline CFStringRef Str(const char* s) { return CFStringMakeConstantUTF8(s); }

// The string as UTF-8 (at most 255 bytes); "<nil>" for none.
inline std::string Utf8(CFStringRef s) {
  if (s == nullptr) return "<nil>";
  char buf[256] = {};
  CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
  return buf;
}

inline std::string ViewText(HIViewRef view) {
  CFStringRef text = HIViewCopyText(view);
  std::string out = Utf8(text);
  if (text) CFRelease(text);
  return out;
}

// The text as the keyboard's text input sends it to the control.
inline void Type(ControlRef control, const std::u16string& text) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, 0, 0, &e);
  SetEventParameter(e, kEventParamTextInputSendText, typeUnicodeText, text.size() * 2, text.data());
  SendEventToEventTarget(e, GetControlEventTarget(control));
  ReleaseEvent(e);
}

// A root view of that size for the window ID (no window is made), on an
// event target of its own.
struct TestWindow {
  WindowRef window;
  EventTargetRef target;
  HIViewRef root;
  explicit TestWindow(uintptr_t id, CGSize size = {400, 300}) {
    window = reinterpret_cast<WindowRef>(id);
    target = EventTargetCreate(window, nullptr);
    root = ViewCreateRoot(window, target, size);
  }
  ~TestWindow() {
    ViewDisposeRoot(root);
    EventTargetDispose(target);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
};

// A document window to put the views of a test in, at (10, 10) of it.
class DocumentWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Rect bounds = {100, 100, 200, 400};
    ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window));
  }
  void TearDown() override { DisposeWindow(window); }

  // A click at (X, Y) of a view placed at (10, 10) of the window.
  static ControlPartCode ClickAt(HIViewRef view, CGFloat x, CGFloat y) {
    ViewClearTrackEvents();
    return HandleControlClick(view, Point{SInt16(10 + y), SInt16(10 + x)}, 0, nullptr);
  }

  WindowRef window = nullptr;
};

// A 16 x 16 PNG in the temporary folder, red over blue, to tell an image and
// its way up apart; its path.
inline std::string WriteRedOverBluePNG(const char* name) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 16, 8);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 0, 8, 16, 8);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return path;
}
