// A text engine's text as the tests read it: in UTF-8, or ('TEXT') in the
// engine's own bytes.
#pragma once

#include <array>
#include <string>
#include <vector>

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

// The look of each character from START to END: colour, bold, italic,
// underline, as the parse sets them.
using WasteLook = std::array<UInt16, 6>;

inline std::vector<WasteLook> WasteLooks(WEReference we, SInt32 start, SInt32 end) {
  std::vector<WasteLook> looks;
  for (SInt32 i = start; i < end; ++i) {
    RGBColor rgb{};
    Boolean bold = false, italic = false, underline = false;
    WEGetOneAttribute(i, 'colr', &rgb, sizeof rgb, we);
    WEGetOneAttribute(i, 'bold', &bold, 1, we);
    WEGetOneAttribute(i, 'ital', &italic, 1, we);
    WEGetOneAttribute(i, 'undl', &underline, 1, we);
    looks.push_back({rgb.red, rgb.green, rgb.blue, UInt16(bold), UInt16(italic), UInt16(underline)});
  }
  return looks;
}
