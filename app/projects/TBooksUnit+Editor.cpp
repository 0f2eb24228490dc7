// The settings window of a book: its title, start address and jump address,
// and the lists of indexing rules and folders the indexer is given.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CFArray.h"
#include "CFString.h"
#include "HIView.h"
#include "PascalCarbonCommon.h"
#include "TBooksUnit.h"
#include "TPreferenceWindowUnit.h"
#include "brackenrow/Brackenrow.h"

namespace {

// Looks the view up from the window's root by signature and ID; the result is nullptr when the
// window is nullptr.
ControlRef FindInWindow(WindowRef window, OSType signature, SInt32 id) {
  HIViewRef view = nullptr;
  if (window != nullptr) HIViewFindByID(HIViewGetRoot(window), HIViewID{signature, id}, &view);
  return view;
}

// The caller owns the new key and releases it.
CFStringRef NewKey(const char* key) { return CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8); }

// The book's value at the key; nil when there is none.
CFTypeRef ValueAt(BookInfo* book, const char* key) {
  if (book == nullptr || book->list == nullptr || book->list->fValues == nullptr) return nullptr;
  CFStringRef name = NewKey(key);
  CFTypeRef value = CFDictionaryGetValue(book->list->fValues, name);
  CFRelease(name);
  return value;
}

void StoreValue(BookInfo* book, const char* key, CFTypeRef value) {
  if (book == nullptr || book->list == nullptr || book->list->fValues == nullptr || value == nullptr) return;
  CFStringRef name = NewKey(key);
  CFDictionarySetValue(book->list->fValues, name, value);
  CFRelease(name);
}

// The strings of the book's array at the key, each a mutable copy.
CFMutableArrayRef CopyEntries(BookInfo* book, const char* key) {
  CFMutableArrayRef entries = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFTypeRef value = ValueAt(book, key);
  if (value == nullptr || CFGetTypeID(value) != CFArrayGetTypeID()) return entries;
  auto array = static_cast<CFArrayRef>(value);
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    CFTypeRef entry = CFArrayGetValueAtIndex(array, i);
    CFMutableStringRef copy = CFStringCreateMutable(nullptr, 0);
    if (entry != nullptr && CFGetTypeID(entry) == CFStringGetTypeID())
      CFStringAppend(copy, static_cast<CFStringRef>(entry));
    CFArrayAppendValue(entries, copy);
    CFRelease(copy);
  }
  return entries;
}

void ShowValue(ControlRef field, CFTypeRef value) {
  if (field == nullptr) return;
  // A missing or non-string value clears the field.
  HIViewSetText(field, value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value)
                                                                                       : CFSTR(""));
}

// The indexes of the selected rows' strings in the array.
std::vector<CFIndex> SelectedEntries(TCFArrayBrowser* list, CFArrayRef entries) {
  std::vector<CFIndex> indexes;
  if (list == nullptr || list->VIEW == nullptr || entries == nullptr) return indexes;
  SInt16 count = 0;
  ItemArrayHandle items = GetSelectedBrowserItems(list->VIEW, count);
  for (SInt16 i = 0; items != nullptr && i < count; ++i) {
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32((*items)[i]), list->VIEW);
    if (node == nullptr || node->DATA == nullptr) continue;
    const CFIndex at = CFArrayGetFirstIndexOfValue(entries, CFRangeMake(0, CFArrayGetCount(entries)), node->DATA);
    if (at >= 0) indexes.push_back(at);
  }
  if (items != nullptr) DisposeHandle(reinterpret_cast<Handle>(items));
  return indexes;
}

// A list editor over the strings: each row edits its string in place; a
// double click opens the row for editing.
class TBookEntryList : public TCFArrayBrowser {
 public:
  // A double click starts editing the row's text in the title column.
  void ItemNotification(void*, UInt32, DataBrowserItemID item, DataBrowserItemNotification message) override {
    if (message == kDataBrowserItemDoubleClicked && VIEW != nullptr)
      Err = SetDataBrowserEditItem(VIEW, item, kBookTitleColumn);
  }
};

// Returns nullptr when the window has no such list view. The array is set before Create and
// Populate, so the first rows show its strings.
TCFArrayBrowser* MakeList(WindowRef window, SInt32 id, CFArrayRef entries) {
  ControlRef view = FindInWindow(window, kBookEntryListSignature, id);
  if (view == nullptr) return nullptr;
  auto* list = new TBookEntryList();
  list->SetArray(entries);
  list->Create(view);
  list->Populate();
  return list;
}

// The array retains the new empty string, so our own reference is released at once; Populate then
// adds its row.
void AddEntry(TCFArrayBrowser* list, CFMutableArrayRef entries) {
  if (list == nullptr || entries == nullptr) return;
  CFMutableStringRef entry = CFStringCreateMutable(nullptr, 0);
  CFArrayAppendValue(entries, entry);
  CFRelease(entry);
  list->Populate();
  // The new row opens for typing.
  UInt32 count = list->CountItems(0, false);
  DataBrowserItemID item = kDataBrowserNoItem;
  // The new string is the array's last, so its row is taken to be the last row, at count − 1.
  if (count > 0 && GetDataBrowserTableViewItemID(list->VIEW, DataBrowserTableViewRowIndex(count - 1), &item) == noErr) {
    Err = SetDataBrowserSelectedItems(list->VIEW, 1, &item, kDataBrowserItemsAssign);
    Err = SetDataBrowserEditItem(list->VIEW, item, kBookTitleColumn);
  }
}

void RemoveEntries(TCFArrayBrowser* list, CFMutableArrayRef entries) {
  std::vector<CFIndex> chosen = SelectedEntries(list, entries);
  if (chosen.empty()) return;
  // An edit still open ends first.
  Err = SetDataBrowserEditItem(list->VIEW, kDataBrowserNoItem, 0);
  // Removing from the highest index down keeps the lower indexes valid. For {1, 3}, 3 goes first;
  // removing 1 first would move the old 3 to 2.
  std::sort(chosen.rbegin(), chosen.rend());
  for (CFIndex at : chosen) CFArrayRemoveValueAtIndex(entries, at);
  list->Populate();
}

template <class Browser>
void ReleaseBrowser(Browser*& browser) {
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
}

}  // namespace

// TWindow::Create must come first, since every field is found in the window it makes, and book
// must already be set. The two arrays are this window's own copies, released in Release.
void TEditBookWindow::Create(const Str63& name, IBNibRef inNib) {
  TWindow::Create(name, inNib);
  SetClassString("TEditBookWindow");
  if (window == nullptr) return;
  ShowValue(FindInWindow(window, kBookFieldSignature, kBookTitleFieldID), ValueAt(book, "Title"));
  ShowValue(FindInWindow(window, kBookFieldSignature, kBookURLFieldID), ValueAt(book, "URL"));
  ShowValue(FindInWindow(window, kBookFieldSignature, kBookJumpURLFieldID), ValueAt(book, "JumpURL"));
  indexing = CopyEntries(book, "Indexing");
  directories = CopyEntries(book, "Directories");
  indexingList = MakeList(window, kBookIndexingListID, indexing);
  directoriesList = MakeList(window, kBookDirectoriesListID, directories);
}

void TEditBookWindow::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kBookCommandAddIndexing: AddEntry(indexingList, indexing); break;
    case kBookCommandRemoveIndexing: RemoveEntries(indexingList, indexing); break;
    case kBookCommandAddDirectory: AddEntry(directoriesList, directories); break;
    case kBookCommandRemoveDirectory: RemoveEntries(directoriesList, directories); break;
    // Done closes the window, and Close stores and saves what was typed.
    case kBookCommandDone: {
      SInt32 status = noErr;
      Close(status);
      break;
    }
    default:
      // Commands not handled here go to the window class, which sets result itself.
      TWindow::ProcessCommand(command, event, result);
      return;
  }
  result = noErr;
}

void TEditBookWindow::Store() {
  if (book == nullptr || window == nullptr) return;
  // A book without a list gets a new one, so its values have somewhere to go.
  if (book->list == nullptr) book->list = TPropertyListCreate();
  // An edit still open in a list is taken.
  for (TCFArrayBrowser* list : {indexingList, directoriesList})
    if (list != nullptr && TBrowser::IsLive(list) && list->VIEW != nullptr)
      Err = SetDataBrowserEditItem(list->VIEW, kDataBrowserNoItem, 0);
  const std::pair<SInt32, const char*> fields[] = {
      {kBookTitleFieldID, "Title"}, {kBookURLFieldID, "URL"}, {kBookJumpURLFieldID, "JumpURL"}};
  for (const auto& [id, key] : fields) {
    ControlRef field = FindInWindow(window, kBookFieldSignature, id);
    if (field == nullptr) continue;
    // HIViewCopyText hands back a copy, which is released once stored.
    if (CFStringRef text = HIViewCopyText(field)) {
      StoreValue(book, key, text);
      CFRelease(text);
    }
  }
  // Empty entries say nothing to the indexer: they are left out.
  const std::pair<CFArrayRef, const char*> lists[] = {{indexing, "Indexing"}, {directories, "Directories"}};
  for (const auto& [entries, key] : lists) {
    if (entries == nullptr) continue;
    CFMutableArrayRef stored = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFIndex i = 0; i < CFArrayGetCount(entries); ++i) {
      // Every entry is a string, since CopyEntries and AddEntry put only strings in these arrays.
      auto entry = static_cast<CFStringRef>(CFArrayGetValueAtIndex(entries, i));
      if (entry == nullptr || CFStringGetLength(entry) == 0) continue;
      // An immutable copy is stored, so the book holds none of the window's mutable strings, which
      // are released with the window.
      CFStringRef copy = CFStringCreateCopy(nullptr, entry);
      CFArrayAppendValue(stored, copy);
      CFRelease(copy);
    }
    // The filtered array replaces the book's array at the key.
    StoreValue(book, key, stored);
    CFRelease(stored);
  }
}

void TEditBookWindow::Close(SInt32& status) {
  if (book != nullptr && window != nullptr) {
    Store();
    // What was typed is kept on disk at once, not only at the next indexing.
    if (book->readable && book->list != nullptr && book->list->Save(book->file) != noErr)
      UserNotificationDialog(Str255("The book \"" + book->title.str() + "\" could not be saved to \"" + book->path +
                                    "\"."));
  }
  // With book cleared, a later Store finds no book and stores nothing.
  book = nullptr;
  TWindow::Close(status);
}

void TEditBookWindow::Release() {
  ReleaseBrowser(indexingList);
  ReleaseBrowser(directoriesList);
  // The lists are released before the arrays they show.
  if (indexing != nullptr) CFRelease(indexing);
  indexing = nullptr;
  if (directories != nullptr) CFRelease(directories);
  directories = nullptr;
  TWindow::Release();
}

TEditBookWindow* OpenEditBookWindow(BookInfo* book, WindowRef parent) {
  if (book == nullptr) return nullptr;
  auto* editor = new TEditBookWindow();
  // book is set before Create, which reads its values.
  editor->book = book;
  editor->SetParent(parent);
  editor->Create(kEditBookWindowName, BooksInterfaceFile());
  // A window that could not be made is freed, and nullptr is returned.
  if (editor->window == nullptr) {
    editor->Free();
    return nullptr;
  }
  editor->Show();
  return editor;
}
