// A string's text in UTF-8, whole, for checks (NONE where there is no
// string), the text a view shows, a menu item's text, and an array of
// strings made from texts.
#pragma once

#include <initializer_list>
#include <string>

#include "CFArray.h"
#include "CFString.h"
#include "HIView.h"
#include "Menus.h"

inline std::string CFStringText(CFStringRef s, const char* none = "(nil)") {
  if (s == nullptr) return none;
  CFIndex length = CFStringGetLength(s), size = 0;
  CFStringGetBytes(s, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &size);
  std::string out(size_t(size), '\0');
  CFStringGetBytes(s, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(out.data()),
                   size, nullptr);
  return out;
}

inline std::string ViewTextOf(HIViewRef view, const char* none = "") {
  CFStringRef text = HIViewCopyText(view);
  std::string s = CFStringText(text, none);
  if (text != nullptr) CFRelease(text);
  return s;
}

inline std::string MenuItemTextOf(MenuRef menu, MenuItemIndex item, const char* none = "") {
  CFStringRef text = nullptr;
  CopyMenuItemTextAsCFString(menu, item, &text);
  std::string s = CFStringText(text, none);
  if (text != nullptr) CFRelease(text);
  return s;
}

// A new array of the strings of TEXTS (UTF-8), in their order.
inline CFMutableArrayRef CFStringArray(std::initializer_list<const char*> texts) {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const char* text : texts) {
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    CFArrayAppendValue(array, s);
    CFRelease(s);
  }
  return array;
}
