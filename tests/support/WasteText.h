// A text engine's text as the tests read it: in UTF-8, or ('TEXT') in the
// engine's own bytes.
#pragma once

#include <string>

#include "MacMemory.h"
#include "WASTE.h"

// The text from START to END.
inline std::string WasteRange(WEReference we, SInt32 start, SInt32 end, FlavorType flavor = 'utf8') {
  Handle h = NewHandle(0);
  WEStreamRange(start, end, flavor, 0, h, we);
  std::string s(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return s;
}

inline std::string WasteText(WEReference we, FlavorType flavor = 'utf8') {
  return WasteRange(we, 0, WEGetTextLength(we), flavor);
}

// The selected text, in UTF-8; a line is selected with its line break, left out here.
inline std::string WasteSelectedLine(WEReference we) {
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  std::string s = WasteRange(we, start, end);
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}
