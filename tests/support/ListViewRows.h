// The items of a list view's rows, top to bottom, as the screen shows them.
#pragma once

#include <vector>

#include "DataBrowser.h"

inline std::vector<DataBrowserItemID> ListRows(ControlRef list) {
  std::vector<DataBrowserItemID> rows;
  for (DataBrowserTableViewRowIndex r = 0;; ++r) {
    DataBrowserItemID id = 0;
    if (GetDataBrowserTableViewItemID(list, r, &id) != noErr) return rows;
    rows.push_back(id);
  }
}
