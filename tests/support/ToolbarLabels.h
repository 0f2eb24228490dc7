// A toolbar item's label as UTF-8 (at most 255 bytes), for checks.
#pragma once

#include <string>

#include "HIToolbar.h"

inline std::string Label(HIToolbarItemRef item) {
  CFStringRef label = nullptr;
  HIToolbarItemCopyLabel(item, &label);
  char buffer[256] = {0};
  if (label) CFStringGetCString(label, buffer, sizeof buffer, kCFStringEncodingUTF8), CFRelease(label);
  return buffer;
}
