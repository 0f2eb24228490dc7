// A document window of the program on the real (virtual) display.
#pragma once

#include <gtest/gtest.h>

#include "Host.h"
#include "MacWindows.h"

// The GTK host started and a document window made with BOUNDS in WINDOW, not
// shown yet.
inline void NewGtkDocumentWindow(Rect bounds, WindowRef& window) {
  ASSERT_EQ(kHostGtk, HostInitialize(nullptr, nullptr));
  ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window));
}
