// Rows of a browser list: the time to add n rows at the top level and n rows
// into an open folder (a folder listing of a server or of the disk), one at a
// time, and n rows into the folder of a list sorted by name all in one append
// (as a folder listing comes in), for n growing tenfold, so that a cost that
// grows faster than the rows shows. Runs headless (QUORVEL_HEADLESS=1 is set
// here).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DataBrowser.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "brackenrow/Brackenrow.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Boolean ByName(NodeInfoPtr a, NodeInfoPtr b, DataBrowserPropertyID, ControlRef, void*) {
  return std::strcmp(static_cast<const char*>(a->DATA), static_cast<const char*>(b->DATA)) < 0;
}

ControlRef NewList(WindowRef window, bool sorted = false) {
  Rect r{0, 0, 600, 400};
  ControlRef list = nullptr;
  CreateDataBrowserControl(window, &r, kDataBrowserListView, &list);
  DataBrowserListViewColumnDesc column{};
  column.propertyDesc = {'DATA', kDataBrowserCustomType, kDataBrowserDefaultPropertyFlags};
  column.headerBtnDesc.minimumWidth = 200;
  AddDataBrowserListViewColumn(list, &column, kDataBrowserListViewAppendColumn);
  SetDataBrowserListViewDisclosureColumn(list, 'DATA', true);
  SetDataBrowserTableViewRowHeight(list, 18);
  BrackenrowCallbacks callbacks{};
  if (sorted) {
    callbacks.COMPAREITEM = ByName;
    BrackenrowInitialize(list, kBrackenrowAllocateTree | kBrackenrowSortRows, callbacks);
    SetDataBrowserSortProperty(list, 'DATA');
    SetDataBrowserSortOrder(list, kDataBrowserOrderIncreasing);
  } else {
    BrackenrowInitialize(list, kBrackenrowAllocateTree, callbacks);
  }
  return list;
}

SInt32 Append(ControlRef list, const std::string& name, SInt32 container, bool folder) {
  return BrackenrowAppendItem(NewPtrCopy(name.c_str(), Size(name.size() + 1)), SInt32(name.size() + 1), 'TEXT', 1, 0,
                              container, folder, list);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QUORVEL_HEADLESS", "1", 1);
  const int largest = argc > 1 ? std::atoi(argv[1]) : 200000;
  Rect bounds{40, 40, 640, 840};
  WindowRef window = nullptr;
  CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window);
  std::printf("%10s %14s %14s %14s\n", "rows", "top level s", "in a folder s", "sorted, one s");
  for (int n = 2000; n <= largest; n *= 10) {
    ControlRef top = NewList(window);
    double t = Now();
    for (int i = 0; i < n; ++i) Append(top, "entry-" + std::to_string(i) + ".php", 0, false);
    const double flat = Now() - t;
    ControlRef nested = NewList(window);
    const SInt32 folder = Append(nested, "www", 0, true);
    OpenDataBrowserContainer(nested, DataBrowserItemID(folder));
    t = Now();
    for (int i = 0; i < n; ++i) Append(nested, "entry-" + std::to_string(i) + ".php", folder, false);
    const double inside = Now() - t;
    ControlRef sorted = NewList(window, true);
    const SInt32 site = Append(sorted, "www", 0, true);
    OpenDataBrowserContainer(sorted, DataBrowserItemID(site));
    t = Now();
    std::vector<BrackenrowNewItem> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const std::string name = "entry-" + std::to_string(i) + ".php";
      items[size_t(i)] = {NewPtrCopy(name.c_str(), Size(name.size() + 1)), SInt32(name.size() + 1), false};
    }
    BrackenrowAppendItems(items.data(), UInt32(n), 'TEXT', 1, site, sorted, nullptr);
    const double once = Now() - t;
    std::printf("%10d %14.3f %14.3f %14.3f\n", n, flat, inside, once);
    std::fflush(stdout);
    DisposeControl(top);
    DisposeControl(nested);
    DisposeControl(sorted);
    if (n * 10 > largest && n != largest) n = largest / 10;
  }
  DisposeWindow(window);
  return 0;
}
