// A text engine a test owns: made with its destination and view rectangles
// and features, and disposed with it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "WASTE.h"

struct WasteEngine {
  WEReference we = nullptr;
  WasteEngine(LongRect dest, LongRect view, OptionBits features) {
    EXPECT_EQ(WENew(&dest, &view, features, &we), noErr);
  }
  ~WasteEngine() { WEDispose(we); }
  WasteEngine(const WasteEngine&) = delete;
  WasteEngine& operator=(const WasteEngine&) = delete;
  // TEXT, in ENCODING, in place of START to END.
  void Put(SInt32 start, SInt32 end, const std::string& text, TextEncoding encoding = kTextEncodingMacRoman) {
    ASSERT_EQ(WEPut(start, end, text.data(), text.size(), encoding, 0, 0, nullptr, nullptr, we), noErr);
  }
};
