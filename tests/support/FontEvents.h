// What the font panel tells its target: each event's kind and, for a
// selection, the family's name, the style and the size.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CarbonEvents.h"
#include "FontPanel.h"

struct HeardFontEvent {
  UInt32 kind;
  std::string family;
  FMFontStyle style;
  FMFontSize size;
};

// An event handler that adds each font event to the std::vector<HeardFontEvent> at DATA.
inline OSStatus RecordFontEvent(EventHandlerCallRef, EventRef event, void* data) {
  auto* heard = static_cast<std::vector<HeardFontEvent>*>(data);
  HeardFontEvent h{GetEventKind(event), "", 0, 0};
  if (h.kind == kEventFontSelection) {
    FMFontFamily family = kInvalidFontFamily;
    EXPECT_EQ(noErr, GetEventParameter(event, kEventParamFMFontFamily, typeFMFontFamily, nullptr, sizeof family,
                                       nullptr, &family));
    GetEventParameter(event, kEventParamFMFontStyle, typeFMFontStyle, nullptr, sizeof h.style, nullptr, &h.style);
    GetEventParameter(event, kEventParamFMFontSize, typeFMFontSize, nullptr, sizeof h.size, nullptr, &h.size);
    unsigned char name[256] = {};
    if (FMGetFontFamilyName(family, name)) h.family.assign(reinterpret_cast<char*>(name + 1), name[0]);
  }
  heard->push_back(h);
  return noErr;
}

// HEARD is a pick of the FAMILY, STYLE and SIZE.
inline void ExpectFontPick(const HeardFontEvent& heard, const std::string& family, FMFontStyle style, FMFontSize size) {
  EXPECT_EQ(UInt32(kEventFontSelection), heard.kind);
  EXPECT_EQ(family, heard.family);
  EXPECT_EQ(style, heard.style);
  EXPECT_EQ(size, heard.size);
}
