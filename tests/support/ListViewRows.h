// The items of a list view's rows, top to bottom, as the screen shows them,
// and the items it holds, as it gives them.
#pragma once

#include <cstring>
#include <vector>

#include "DataBrowser.h"
#include "MacMemory.h"

inline std::vector<DataBrowserItemID> ListRows(ControlRef list) {
  std::vector<DataBrowserItemID> rows;
  for (DataBrowserTableViewRowIndex r = 0;; ++r) {
    DataBrowserItemID id = 0;
    if (GetDataBrowserTableViewItemID(list, r, &id) != noErr) return rows;
    rows.push_back(id);
  }
}

// The items LIST holds in CONTAINER (kDataBrowserNoItem: at its top), with
// RECURSE those inside its open containers too.
inline std::vector<DataBrowserItemID> ListItems(ControlRef list, DataBrowserItemID container = kDataBrowserNoItem,
                                                bool recurse = true) {
  Handle h = NewHandle(0);
  GetDataBrowserItems(list, container, recurse, kDataBrowserItemAnyState, h);
  std::vector<DataBrowserItemID> items(size_t(GetHandleSize(h)) / sizeof(DataBrowserItemID));
  if (!items.empty()) std::memcpy(items.data(), *h, items.size() * sizeof(DataBrowserItemID));
  DisposeHandle(h);
  return items;
}
