// The title a tab view shows on a tab, for checks; "<none>" for no tab there.
#pragma once

#include <string>

#include "CFArray.h"
#include "CFData.h"
#include "plinthora/Plinthora.h"

inline std::string TabTitle(ControlRef tabs, SInt16 index) {
  CFArrayRef panes = TabViewGetPanes(tabs, index);
  if (panes == nullptr) return "<none>";
  TabPaneInfo info{};
  CFDataGetBytes(static_cast<CFDataRef>(CFArrayGetValueAtIndex(panes, 0)), CFRangeMake(0, sizeof info),
                 reinterpret_cast<UInt8*>(&info));
  CFRelease(panes);
  return info.NAME.str();
}
