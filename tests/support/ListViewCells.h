// An item's cell of a list view, as the list asks its source for it to draw
// it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CFString.h"
#include "DataBrowser.h"
#include "lists/DataBrowserInternal.h"

// The cell of the item in the column PROPERTY: its text ("" for none) and
// whether it shows an icon.
struct ListCell {
  std::string text;
  bool icon = false;
};
inline ListCell CellOf(ControlRef list, DataBrowserItemID item, DataBrowserPropertyID property) {
  DataBrowserCallbacks callbacks{};
  callbacks.version = kDataBrowserLatestCallbacks;
  EXPECT_EQ(noErr, GetDataBrowserCallbacks(list, &callbacks));
  OpaqueDataBrowserItemDataRef cell{};
  cell.property = property;
  callbacks.u.v1.itemDataCallback(list, item, property, &cell, false);
  char text[1024] = "";
  if (cell.text != nullptr) {
    CFStringGetCString(cell.text, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(cell.text);
  }
  return {text, cell.icon != nullptr};
}
