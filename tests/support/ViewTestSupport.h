// What the tests of single views and controls share: strings as UTF-8, a
// view's text, text typed into a control, a root view on an event target of
// its own (no window), and a document window to put views in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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
