// A text engine's text as the tests read it: in UTF-8, or ('TEXT') in the
// engine's own bytes.
#pragma once

#include <string>

#include "MacMemory.h"
#include "WASTE.h"

inline std::string WasteText(WEReference we, FlavorType flavor = 'utf8') {
  Handle h = NewHandle(0);
  WEStreamRange(0, WEGetTextLength(we), flavor, 0, h, we);
  std::string s(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return s;
}
