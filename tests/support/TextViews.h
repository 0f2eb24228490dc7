// Text views (of the registered text view class) made the way the tests put
// them in a window: at a frame of their parent, shown or hidden.
#pragma once

#include <gtest/gtest.h>

#include "HeadlessHost.h"
#include "HIObject.h"
#include "HIView.h"
#include "MacWindows.h"
#include "fenwicket/Fenwicket.h"

// The virtual clock and the text view class, once for the run.
inline void RegisterTextViewClassOnce() {
  static const bool registered = [] {
    HeadlessUseVirtualClock(true);
    RegisterWasteClass();
    return true;
  }();
  (void)registered;
}

// A new text view under PARENT (none: on its own) at FRAME, visible where
// VISIBLE; nullptr, and a failed check, where it could not be made.
inline HIViewRef NewTextViewUnder(HIViewRef parent, CGRect frame, bool visible = true) {
  HIObjectRef object = nullptr;
  EXPECT_EQ(HIObjectCreate(kWasteViewClassID, nullptr, &object), noErr);
  auto view = reinterpret_cast<HIViewRef>(object);
  if (view == nullptr) return nullptr;
  if (parent) HIViewAddSubview(parent, view);
  HIViewSetFrame(view, &frame);
  if (visible) HIViewSetVisible(view, true);
  return view;
}

// The same, in the window's root view.
inline HIViewRef NewTextView(WindowRef window, CGRect frame, bool visible = true) {
  return NewTextViewUnder(window ? HIViewGetRoot(window) : nullptr, frame, visible);
}

// A shown document window holding a text view at FRAME and the view's
// controller; a failed check where one could not be made.
inline void OpenTextWindow(CGRect frame, WindowRef& window, HIViewRef& view, WEReference& we) {
  Rect bounds = {100, 100, 500, 600};
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window), noErr);
  ShowWindow(window);
  view = NewTextView(window, frame);
  ASSERT_NE(view, nullptr);
  we = WasteCreateController(view, window, 0);
  ASSERT_NE(we, nullptr);
}
