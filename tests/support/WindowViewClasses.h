// The view classes the program's windows are made of (text, toolbar, tabs,
// split views), registered once for the run, on the virtual clock.
#pragma once

#include "HeadlessHost.h"
#include "fenwicket/Fenwicket.h"
#include "plinthora/Plinthora.h"

inline void RegisterWindowViewClassesOnce() {
  static const bool registered = [] {
    HeadlessUseVirtualClock(true);
    RegisterWasteClass();
    RegisterToolbarViewClass();
    RegisterTabViewClass();
    RegisterSplitViewClass();
    return true;
  }();
  (void)registered;
}
