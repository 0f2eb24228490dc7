// The book pane with its list of books, and the chapters pane below it.
#include <algorithm>
#include <cstring>

#include "ApplicationFramework.h"
#include "ApplicationResources.h"
#include "CFString.h"
#include "HITheme.h"
#include "HIView.h"
#include "Icons.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TBooksUnit.h"
#include "TWindowUnit.h"
#include "UnixCommon.h"
#include "brackenrow/Brackenrow.h"

namespace {

constexpr OSType kSystemCreator = 'macs';
constexpr OSType kPageIcon = 'ilfi';

// The buffer holds the largest UTF-8 size plus a terminator and is then cut at the terminator. A
// failed conversion gives "".
std::string UTF8(CFStringRef s) {
  if (s == nullptr) return std::string();
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
  std::string out(size_t(size), '\0');
  if (!CFStringGetCString(s, out.data(), size, kCFStringEncodingUTF8)) return std::string();
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The image is set only when the application's resources hold a selection image.
void SetSelectionImage(ControlRef view) {
  if (view != nullptr && AppResources != nullptr && AppResources->SelectionImage != nullptr)
    BrackenrowSetSelectionImage(view, AppResources->SelectionImage);
}

// Disables the first item with the command; a menu without it is left as it is.
void DisableCommand(MenuRef menu, MenuCommand command) {
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(menu, command, 1, nullptr, &item) == noErr && item != 0) DisableMenuItem(menu, item);
}

// A payload block for a row.
template <typename Record>
Record* NewRow(const Record& record) {
  auto* block = reinterpret_cast<Record*>(NewPtrClear(sizeof(Record)));
  if (block != nullptr) std::memcpy(static_cast<void*>(block), &record, sizeof record);
  return block;
}

}  // namespace

CFStringRef NewBookText(const std::string& text) { return CreateStringFromProcessOutput(text); }

ControlRef FindBookView(HIViewRef root, OSType signature, SInt32 id) {
  HIViewRef view = nullptr;
  if (root != nullptr) HIViewFindByID(root, HIViewID{signature, id}, &view);
  return view;
}

// The cell is given the text, and then our reference is released.
void SetBookCellText(DataBrowserItemDataRef itemData, const std::string& text) {
  if (CFStringRef string = NewBookText(text)) {
    Err = SetDataBrowserItemDataText(itemData, string);
    CFRelease(string);
  }
}

void DrawBookCell(ControlRef list, OSType creator, OSType type, const std::string& text, Boolean container,
                  DataBrowserPropertyID property, DataBrowserItemID item, DataBrowserItemState state, CGRect bounds,
                  CGContextRef context) {
  IconRef icon = nullptr;
  // A zero type draws no icon, and an icon that cannot be found draws none either.
  if (type != 0 && GetIconRef(kOnSystemDisk, creator, type, &icon) != noErr) icon = nullptr;
  CFStringRef string = NewBookText(text);
  StandardTextPropertyDrawHandler(icon, string, container, property, item, state, bounds, context, list);
  if (string != nullptr) CFRelease(string);
  if (icon != nullptr) ReleaseIconRef(icon);
}

// Uses the application's own nib when it has one. Otherwise a nib is opened on first use and kept
// in a static for every later call. If opening fails, it stays nullptr and is tried again on the
// next call.
IBNibRef BooksInterfaceFile() {
  if (AppResources != nullptr && AppResources->BooksNib != nullptr) return AppResources->BooksNib;
  static IBNibRef own = nullptr;
  if (own == nullptr) Err = CreateNibReference(CFSTR(kBooksNibName), &own);
  return own;
}

// ---------------------------------------------------------------------------
// The chapters

const ChapterInfo* TBookChaptersBrowser::ChapterOf(void* data, UInt32 dataType) const {
  if (data == nullptr || dataType != kChapterRowType) return nullptr;
  const UInt32 index = static_cast<const ChapterRowData*>(data)->index;
  return index < chapters.size() ? &chapters[index] : nullptr;
}

SInt32 TBookChaptersBrowser::AddChapter(const ChapterInfo& chapter, SInt32 container, Boolean folder) {
  // The row's index is the size before push_back, which is the new chapter's place: with 3
  // chapters, it gets 3.
  ChapterRowData* row = NewRow(ChapterRowData{UInt32(chapters.size())});
  // When the block cannot be made, no chapter is added and 0 is returned.
  if (row == nullptr) return 0;
  chapters.push_back(chapter);
  chapters.back().folder = folder;
  // Folders become containers so the list can open them. The result is the new row's item.
  return folder ? NewContainer(row, sizeof(ChapterRowData), kChapterRowType, container)
                : NewItem(row, sizeof(ChapterRowData), kChapterRowType, container);
}

SInt32 TBookChaptersBrowser::AddFolder(const ChapterInfo& folder, SInt32 container) {
  return AddChapter(folder, container, true);
}

SInt32 TBookChaptersBrowser::AddPage(const ChapterInfo& page, SInt32 container) {
  return AddChapter(page, container, false);
}

void TBookChaptersBrowser::LoadKey(const std::string& keyPath, SInt32 container) {
  if (book == nullptr) return;
  // Below "Contents": "Contents" itself is its root.
  std::string below = keyPath;
  // For example, "Contents/Guide" becomes "Guide" and "Contents" becomes ""; any other path is
  // passed on as it is.
  if (below == "Contents")
    below.clear();
  else if (below.compare(0, 9, "Contents/") == 0)
    below.erase(0, 9);
  // Folders titled "Home" are opened only after every row of this level is in.
  std::vector<SInt32> open;
  for (const ChapterInfo& entry : LoadBookKey(*book, below)) {
    if (entry.folder) {
      const SInt32 item = AddFolder(entry, container);
      if (item != 0 && entry.title == "Home") open.push_back(item);
    } else {
      AddPage(entry, container);
    }
  }
  // Opening fills the folder (the list tells us it opened).
  for (SInt32 item : open) Err = OpenDataBrowserContainer(VIEW, DataBrowserItemID(item));
}

void TBookChaptersBrowser::Clear() {
  // The rows go first, then the chapters their indexes point into.
  TBrowser::Clear();
  chapters.clear();
}

void TBookChaptersBrowser::Populate() {
  Clear();
  // The whole list is rebuilt from the book's root level.
  LoadKey("Contents", 0);
}

void TBookChaptersBrowser::ItemNotification(void* data, UInt32 dataType, DataBrowserItemID item,
                                            DataBrowserItemNotification message) {
  const ChapterInfo* chapter = ChapterOf(data, dataType);
  if (chapter == nullptr) return;
  if (message == kDataBrowserContainerOpened && chapter->folder) {
    // Filled once, the first time it opens.
    if (CountItems(SInt32(item), false) == 0) {
      // keyPath lies below "Contents", and LoadKey strips the prefix again, so a folder at
      // "Guide/Start" loads the key "Guide/Start".
      const std::string path = "Contents/" + chapter->keyPath;
      LoadKey(path, SInt32(item));
    }
  } else if (message == kDataBrowserItemSelected && !chapter->folder) {
    // Only pages reach the viewer; selecting a folder sends nothing to it.
    if (TPaneIsLive(viewer)) viewer->SelectChapter(*chapter);
  }
}

void TBookChaptersBrowser::SetItemData(void* data, UInt32 dataType, DataBrowserItemID, DataBrowserPropertyID property,
                                       DataBrowserItemDataRef itemData) {
  const ChapterInfo* chapter = ChapterOf(data, dataType);
  if (chapter != nullptr && property == kBookTitleColumn) SetBookCellText(itemData, chapter->title);
}

void TBookChaptersBrowser::DrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserItemID item,
                                    DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                                    CGContextRef context) {
  const ChapterInfo* chapter = ChapterOf(data, dataType);
  if (chapter == nullptr) return;
  // Folders take the generic folder icon and pages take the page icon, both from the system
  // creator.
  DrawBookCell(VIEW, kSystemCreator, chapter->folder ? OSType(kGenericFolderIcon) : kPageIcon, chapter->title,
               container, property, item, state, bounds, context);
}

void TBookChaptersPane::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  SetClassString("TBookChaptersPane");
  if (ControlRef view = FindBookView(paneView, kBookListSignature, kBookViewID)) {
    browser = new TBookChaptersBrowser();
    browser->SetOptions(kBrackenrowAllocateTree | kBrackenrowColorBackground | kBrackenrowLinearAutoIncrement);
    browser->Create(view);
    // The disclosure triangles go in the title column, where folders are opened.
    browser->SetDisclosureColumn(kBookTitleColumn);
    SetSelectionImage(view);
  }
}

void TBookChaptersPane::Release() {
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
  TPane::Release();
}

TBookChaptersPane* CreateBookChapters() {
  return CreateBooksPane<TBookChaptersPane>(kBookChaptersPaneName, nullptr);
}

// ---------------------------------------------------------------------------
// The book list

BookInfo* TBookBrowser::BookOf(void* data, UInt32 dataType) {
  // Book rows hold the book's pointer itself, not an index.
  if (data == nullptr || dataType != kBookRowType) return nullptr;
  return static_cast<BookRowData*>(data)->book;
}

MenuRef TBookBrowser::GetContextualMenu(ItemArrayHandle, SInt16 count) {
  // No menu is made when nothing is selected.
  if (count == 0 || pane == nullptr) return nullptr;
  MenuRef menu = nullptr;
  if (CreateMenuFromNib(BooksInterfaceFile(), CFSTR(kBookContextualMenuName), &menu) != noErr) return nullptr;
  // Only one book is indexed at a time, so Index is disabled while any book is being indexed.
  if (pane->books.AnyIndexing()) DisableCommand(menu, kBookCommandIndex);
  // Books are files of the application: none is deleted from here.
  DisableCommand(menu, kBookCommandDelete);
  return menu;
}

void TBookBrowser::SelectContextualMenu(NodeInfoPtr, MenuRef menu, SInt16, UInt16 menuItem) {
  MenuCommand command = 0;
  // A chosen item without a command does nothing.
  if (pane == nullptr || GetMenuItemCommandID(menu, MenuItemIndex(menuItem), &command) != noErr || command == 0) return;
  HICommand hiCommand{};
  hiCommand.commandID = command;
  SInt32 status = eventNotHandledErr;
  // The command goes to the pane as if chosen from its own menu, with no event; its status is not
  // read.
  pane->ProcessCommand(hiCommand, nullptr, status);
}

void TBookBrowser::ItemNotification(void* data, UInt32 dataType, DataBrowserItemID,
                                    DataBrowserItemNotification message) {
  BookInfo* book = BookOf(data, dataType);
  // Only selecting a book that is not being indexed fills the chapters pane.
  if (book == nullptr || pane == nullptr || message != kDataBrowserItemSelected || book->indexing) return;
  TBookChaptersPane* chapters = pane->chapters;
  if (!TPaneIsLive(chapters) || chapters->browser == nullptr || !TBrowser::IsLive(chapters->browser)) return;
  // The chapters browser is pointed at the book before Populate reads it.
  chapters->browser->book = book;
  chapters->browser->Populate();
}

void TBookBrowser::SetItemData(void* data, UInt32 dataType, DataBrowserItemID, DataBrowserPropertyID property,
                               DataBrowserItemDataRef itemData) {
  BookInfo* book = BookOf(data, dataType);
  if (book == nullptr || property != kBookTitleColumn) return;
  if (CFStringRef text = NewBookText(book->title.str())) {
    Err = SetDataBrowserItemDataText(itemData, text);
    CFRelease(text);
  }
}

void TBookBrowser::DrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserItemID item,
                            DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                            CGContextRef context) {
  BookInfo* book = BookOf(data, dataType);
  if (book == nullptr) return;
  IconRef icon = nullptr;
  // The book icon comes from the application's creator; without it, the row draws no icon.
  if (GetIconRef(kOnSystemDisk, ApplicationCreator(), kBookRowIcon, &icon) != noErr) icon = nullptr;
  CFStringRef title = NewBookText(book->title.str());
  if (!book->indexing) {
    StandardTextPropertyDrawHandler(icon, title, container, property, item, state, bounds, context, VIEW);
  } else {
    // The arrows turn at the right of the row; the page being read goes
    // between the title and them.
    const CGFloat arrows = 16, midY = bounds.origin.y + bounds.size.height / 2;
    const CGFloat right = bounds.origin.x + bounds.size.width - 4;
    StandardTextPropertyDrawHandler(icon, title, container, property, item, state, bounds, context, VIEW);
    const CGRect titleBox = GetStandardTextBounds(title, bounds, VIEW);
    HIThemeChasingArrowsDrawInfo info{};
    info.state = kThemeStateActive;
    // The step from EventLoopTimer picks the arrows' frame, wrapping at the step count.
    info.index = animationStep % kHIThemeChasingArrowsSteps;
    HIRect arrowBox = CGRectMake(right - arrows, midY - arrows / 2, arrows, arrows);
    HIThemeDrawChasingArrows(&arrowBox, &info, context, kHIThemeOrientationNormal);
    // The progress text starts 8 past the title's end: with the title ending at 100, that is 108,
    // leaving 66, which is more than the 20 needed.
    const CGFloat left = titleBox.origin.x + titleBox.size.width + 8;
    if (CFStringRef progress = !book->progress.empty() ? NewBookText(book->progress) : nullptr) {
      if (right - arrows - 6 > left + 20) {
        HIRect box = CGRectMake(left, bounds.origin.y, right - arrows - 6 - left, bounds.size.height);
        HIThemeTextInfo text = HIThemeOneLineTextInfo(kThemeSmallSystemFont, kHIThemeTextHorizontalFlushRight,
                                                      kThemeStateActive, kHIThemeTextTruncationMiddle);
        // The text box draws top down: the row is turned over for it.
        CGContextSaveGState(context);
        // Translating by 2y + h and then flipping maps each y to 2y + h − y, so the row's top and
        // bottom trade places.
        CGContextTranslateCTM(context, 0, 2 * bounds.origin.y + bounds.size.height);
        CGContextScaleCTM(context, 1, -1);
        CGContextSetRGBFillColor(context, 0.4, 0.4, 0.4, 1);
        HIThemeDrawTextBox(progress, &box, &text, context, kHIThemeOrientationNormal);
        CGContextRestoreGState(context);
      }
      // The text is released whether or not the box was wide enough to draw it.
      CFRelease(progress);
    }
  }
  if (title != nullptr) CFRelease(title);
  if (icon != nullptr) ReleaseIconRef(icon);
}

void TBookBrowser::EventLoopTimer() {
  if (pane == nullptr || pane->books.indexing == nullptr) return;
  // Each tick advances the arrows and redraws only the indexing book's row.
  ++animationStep;
  UpdateItem(SInt32(pane->books.indexing->item), 0);
}

// ---------------------------------------------------------------------------
// The book pane

void TBookPane::Create(const Str63& name, IBNibRef nib) {
  TModePane::Create(name, nib);
  SetClassString("TBookPane");
  // The chapters pane is made first so its browser can take the viewer.
  chapters = CreateBookChapters();
  if (chapters != nullptr && chapters->browser != nullptr) chapters->browser->viewer = viewer;
  if (ControlRef view = FindBookView(paneView, kBookListSignature, kBookViewID)) {
    browser = new TBookBrowser();
    browser->pane = this;
    browser->SetOptions(kBrackenrowAllocateTree | kBrackenrowColorBackground);
    browser->Create(view);
    SetSelectionImage(view);
  }
  // When a book's indexing ends, its row is redrawn, provided the browser is live and the book has
  // a row.
  books.indexingEnded = [this](BookInfo* book) {
    if (browser != nullptr && TBrowser::IsLive(browser) && book->item != 0) browser->UpdateItem(SInt32(book->item), 0);
  };
  // Books load last, once the list they fill exists.
  LoadBooks();
}

void TBookPane::Release() {
  // The callback is cleared first, so an indexing that ends from now on no longer redraws rows of
  // this pane.
  books.indexingEnded = nullptr;
  // A settings window of one of these books closes (and stores) first.
  std::vector<TEditBookWindow*> editors;
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w))
    if (auto* editor = dynamic_cast<TEditBookWindow*>(GetWindowObject(w)))
      if (std::find(books.books.begin(), books.books.end(), editor->book) != books.books.end())
        editors.push_back(editor);
  // Editors are gathered before any closes, so the window list is not walked while windows leave
  // it.
  for (TEditBookWindow* editor : editors) {
    SInt32 status = noErr;
    editor->Close(status);
  }
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
  // The chapters pane shows this pane's books: it goes with it.
  if (TPaneIsLive(chapters)) chapters->Close();
  chapters = nullptr;
  viewer = nullptr;
  TModePane::Release();
}

MenuRef TBookPane::CreateActionMenu() {
  MenuRef menu = nullptr;
  if (CreateMenuFromNib(BooksInterfaceFile(), CFSTR(kBookContextualMenuName), &menu) != noErr) return nullptr;
  // The pane's action menu is the same menu with Delete disabled; Index is left for IndexBook to
  // check.
  DisableCommand(menu, kBookCommandDelete);
  return menu;
}

void TBookPane::ModeChanged() {
  if (!TPaneIsLive(chapters)) return;
  // The side pane that shows this pane puts it in its lower place; shown
  // otherwise, the place is looked for in the window.
  if (auto* side = dynamic_cast<TModePane*>(owner)) {
    side->SetLowerPane(chapters);
    return;
  }
  WindowRef shown = paneView != nullptr ? HIViewGetWindow(paneView) : nullptr;
  // Nothing is done when the pane is not shown, or when it is still in its own nib window.
  if (shown == nullptr || shown == nibWindow) return;
  if (HIViewRef lower = HIViewFind(kTModePaneLowerViewID, kTPaneViewSignature, shown)) chapters->AddSubview(lower);
}

void TBookPane::GotQuery(const Str255& text) {
  // The query arrives as Mac Roman and is searched as UTF-8.
  CFStringRef string = CFStringCreateWithPascalString(nullptr, text.data(), kCFStringEncodingMacRoman);
  SearchBooks(UTF8(string));
  if (string != nullptr) CFRelease(string);
}

void TBookPane::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kBookCommandIndex:
      IndexBook();
      break;
    case kBookCommandEdit:
      EditBook(ActiveNonFloatingWindow());
      break;
    case kBookCommandDelete:
      // Delete only beeps; no book is deleted.
      SysBeep(1);
      break;
    default:
      TModePane::ProcessCommand(command, event, result);
      return;
  }
  result = noErr;
}

BookInfo* TBookPane::SelectedBook() {
  if (browser == nullptr || !TBrowser::IsLive(browser)) return nullptr;
  NodeInfoPtr node = BrackenrowGetSelection(browser->VIEW);
  // The result is nullptr when nothing, or a row that is not a book, is selected.
  return node != nullptr ? TBookBrowser::BookOf(node->DATA, node->DATATYPE) : nullptr;
}

void TBookPane::NewBook(const FSRef& file) {
  BookInfo* book = books.NewBook(file);
  if (book == nullptr || browser == nullptr) return;
  BookRowData* row = NewRow(BookRowData{book});
  if (row == nullptr) return;
  // The row's item is kept in the book so its row can be redrawn later.
  book->item = UInt32(browser->NewItem(row, sizeof(BookRowData), kBookRowType, 0));
}

void TBookPane::NewEmptyBook() {}

void TBookPane::IndexBook() {
  BookInfo* book = SelectedBook();
  // Nothing starts when no book is selected, when this book is already indexing, or while another
  // book is being indexed.
  if (book == nullptr || book->indexing || books.AnyIndexing()) return;
  // Indexing saves the book: a file that could not be read is not written over.
  if (!book->readable) {
    UserNotificationDialog(Str255(BookUnreadableMessage(*book)));
    return;
  }
  // The global ::IndexBook does the work; this member only checks and reports.
  if (!::IndexBook(book, &books)) {
    UserNotificationDialog(Str255("Indexing for book \"" + book->title.str() + "\" could not start: " +
                                  kBookIndexerInterpreter + " or the indexer " + kBookIndexerScriptName +
                                  " is missing."));
    return;
  }
  // The row is redrawn so it starts showing its arrows.
  if (browser != nullptr) browser->UpdateItem(SInt32(book->item), 0);
}

void TBookPane::EditBook(WindowRef parentWindow) {
  BookInfo* book = SelectedBook();
  if (book == nullptr) return;
  if (!book->readable) {
    UserNotificationDialog(Str255(BookUnreadableMessage(*book)));
    return;
  }
  OpenEditBookWindow(book, parentWindow);
}

void TBookPane::LoadBooks() {
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Clear();
  if (TPaneIsLive(chapters) && chapters->browser != nullptr && TBrowser::IsLive(chapters->browser)) {
    chapters->browser->Clear();
    chapters->browser->book = nullptr;
  }
  // The pane's folder is used when valid, else the application's books folder. When neither is
  // found, the books are cleared and the user is told.
  FSRef where = folder;
  if (!FSValidFSRef(where) && FSGetResourceFile(Str63(kBooksFolderName), Str63(), where) != noErr) {
    books.Clear();
    UserNotificationDialog(Str255(BookFoldersUnreadableMessage({kBooksFolderName})));
    return;
  }
  books.LoadBooks(where);
  for (BookInfo* book : books.books) {
    // Each book gets a row and keeps its item for later redraws.
    BookRowData* row = browser != nullptr ? NewRow(BookRowData{book}) : nullptr;
    if (row != nullptr) book->item = UInt32(browser->NewItem(row, sizeof(BookRowData), kBookRowType, 0));
  }
  // No book starts selected, so the chapters pane stays empty until one is chosen.
  if (browser != nullptr && browser->VIEW != nullptr)
    Err = SetDataBrowserSelectedItems(browser->VIEW, 0, nullptr, kDataBrowserItemsAssign);
  // Folders that could not be read are reported once, after the rest have loaded.
  if (!books.unreadable.empty()) UserNotificationDialog(Str255(BookFoldersUnreadableMessage(books.unreadable)));
}

void TBookPane::SetViewer(TBookViewer* bookViewer) {
  viewer = bookViewer;
  // The chapters browser is kept on the same viewer as the pane.
  if (TPaneIsLive(chapters) && chapters->browser != nullptr) chapters->browser->viewer = bookViewer;
}

void TBookPane::SearchBooks(const std::string& text) {
  // The query is kept even when no viewer can show results.
  query = text;
  if (!TPaneIsLive(viewer) || viewer->results == nullptr ||
      !TBrowser::IsLive(viewer->results))
    return;
  // The results replace those of any earlier search.
  viewer->results->Clear();
  for (const ChapterInfo& result : ::SearchBooks(books, text)) viewer->results->AddResult(result);
  viewer->Show();
}

TBookPane* CreateBookPane(WindowRef window) { return CreateBooksPane<TBookPane>(kBookPaneName, window); }
