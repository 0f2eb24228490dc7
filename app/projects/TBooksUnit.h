// TBooksUnit: documentation books. A book is a property-list file in the
// "Books" resource folder ("Title", "URL", "JumpURL", "Indexing",
// "Directories", "Contents"). Indexing runs "webindexer.php" under PHP; its
// "#PAGE:" and "#CHAPTER:" lines fill the book's "Contents" dictionary, which
// is saved back into the book file. The chapter list and the search read
// "Contents".
//
// The book pane lists the books (its list offers indexing and the book's
// settings), the chapters pane below it shows the chosen book's chapters,
// and the viewer lists what a search found above a preview of the chosen
// chapter. The side pane offers books only when kDevelopmentFeatureBooks is
// set (it is not in this version); the pieces here work without it.
//
// The data part is in TBooksUnit.cpp, the book pane, its list and the
// chapters in TBooksUnit+Panes.cpp, the viewer in TBooksUnit+Viewer.cpp and
// the settings window in TBooksUnit+Editor.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CFBase.h"
#include "Files.h"
#include "IBCarbonRuntime.h"
#include "Menus.h"
#include "ProcessUtils.h"
#include "ShortString.h"
#include "TBrowserUnit.h"
#include "TFolderIteratorUnit.h"
#include "TModePaneUnit.h"
#include "TPaneUnit.h"
#include "TProcessUtilsUnit.h"
#include "TPropertyListUnit.h"
#include "TWindowUnit.h"

class TBookIndexer;
class TBookViewer;
class TCFArrayBrowser;
class TPreviewPane;
class TSplitView;

// ---------------------------------------------------------------------------
// Names, views, commands and texts

extern const char kBooksNibName[];              // "Books"
extern const char kBookPaneName[];              // "Book Pane"
extern const char kBookViewerPaneName[];        // "Viewer Pane"
extern const char kBookChaptersPaneName[];      // "Chapters Pane"
extern const char kBookPreviewPaneName[];       // "Preview Pane"
extern const char kBookContextualMenuName[];    // "Contextual Menu"
extern const char kEditBookWindowName[];        // "Edit Book"
extern const char kBooksFolderName[];           // "Books", in the application's resources
extern const char kBookIndexerScriptName[];     // "webindexer.php", in SharedSupport
extern const char kBookIndexerInterpreter[];    // "/usr/bin/php"

enum : UInt32 {
  kBookCommandIndex = 'INBK',
  kBookCommandEdit = 'EDBK',
  kBookCommandDelete = 'DLBK',
  kBookCommandReferenceMode = 'Mref',  // the side pane's reference mode
  kBookCommandAddIndexing = '+IDX',
  kBookCommandRemoveIndexing = '-IDX',
  kBookCommandAddDirectory = '+DIR',
  kBookCommandRemoveDirectory = '-DIR',
  kBookCommandDone = 'ok  ',
};

enum : OSType {
  kBookListSignature = 'BROW',      // 128, in each pane
  kBookSplitSignature = 'SPLT',     // 128, in the viewer
  kBookFieldSignature = 'BOOK',     // 128 "Title", 129 "URL", 130 "JumpURL"
  kBookEntryListSignature = 'LIST', // 128 "Indexing", 129 "Directories"
  kBookRowIcon = 'MREF',            // of the application's creator
};
enum : SInt32 {
  kBookViewID = 128,
  kBookTitleFieldID = 128,
  kBookURLFieldID = 129,
  kBookJumpURLFieldID = 130,
  kBookIndexingListID = 128,
  kBookDirectoriesListID = 129,
};

// Columns.
enum : DataBrowserPropertyID {
  kBookTitleColumn = 'TEXT',
  kBookBookColumn = 'BOOK',
  kBookAddressColumn = 'URL_',
};

// Payload types of the rows: a book (a BookRowData), a chapter or a search
// result (a ChapterRowData).
enum : UInt32 {
  kBookRowType = '?' << 24 | '?' << 16 | '?' << 8 | '?',  // four question marks
  kChapterRowType = 'CHAP',
};

// One listed book.
struct BookInfo {
  Str63 title;                    // the file's display name
  FSRef file{};
  std::string path;               // the file's path when listed
  UInt32 item = 0;                // its row in the book list
  Boolean indexing = false;       // the indexer runs for it
  TPropertyList* list = nullptr;  // the book file, owned
  std::string progress;           // "Indexing: " + the page, while indexing
  // The file could be read as a book; one that could not is listed (empty)
  // but never written over.
  Boolean readable = true;
  TBookIndexer* indexer = nullptr;  // while indexing
};

// The payload of a book row.
struct BookRowData {
  BookInfo* book;
};
// The payload of a chapter or result row: the index of its record in the
// browser's list.
struct ChapterRowData {
  UInt32 index;
};

// One row of the chapter list or of the search results. Texts are whole
// (UTF-8), not cut to a fixed length.
struct ChapterInfo {
  std::string title;
  std::string keyPath;  // a folder's path below "Contents"
  std::string address;  // a page's URL
  std::string bookTitle;
  Boolean folder = false;

  bool operator==(const ChapterInfo&) const = default;
};

// The books and the one being indexed.
class TBookList {
 public:
  ~TBookList();
  // Empties the list and adds every file of the folder (and of its folders)
  // as a book. A book being indexed stays the same record. The folders that
  // could not be read are kept in unreadable.
  void LoadBooks(const FSRef& folder);
  // A book for the file; a file that cannot be read gives an empty book.
  BookInfo* NewBook(const FSRef& file);
  // A book being indexed goes to its indexer, which ends it.
  void Clear();
  Boolean AnyIndexing() const;

  std::vector<BookInfo*> books;
  BookInfo* indexing = nullptr;
  std::vector<std::string> unreadable;  // paths of the folders the last LoadBooks could not read
  // Told when the indexing of a book ends.
  std::function<void(BookInfo*)> indexingEnded;

 private:
  std::vector<BookInfo*> kept;  // being indexed while LoadBooks runs
};

class TBookFolderIterator : public TFolderIterator {
 public:
  // A folder that cannot be read is noted in the list.
  SInt32 GotFolder(const FSRef& folder, SInt32 value) override;
  SInt32 GotFile(const FSRef& file, SInt32 value) override;

  TBookList* list = nullptr;
};

// The indexer's argument vector: the interpreter, the script, "URL=" + the
// book's URL, then "Index:<i>=" + each "Indexing" entry and "Directory:<i>="
// + each "Directories" entry, each one word however many blanks it holds.
ArgvType BookIndexerArguments(TPropertyList& book, const std::string& interpreter, const std::string& script);

enum class BookIndexerLine { kOther, kPage, kChapter };
// Takes one whole output line of the indexer into the book.
BookIndexerLine ApplyBookIndexerLine(BookInfo& book, const std::string& line);

// The rows of the dictionary at the path below "Contents" ("" for its
// root), sorted by title: a string is a page, a dictionary a folder.
std::vector<ChapterInfo> LoadBookKey(BookInfo& book, const std::string& keyPath);
// Every page of every book whose title matches the extended regular
// expression; none when it does not compile, or when it is one the language
// files may not hold either (a pattern typed here must not stall the
// program). *refusal (optional) receives why nothing was searched.
std::vector<ChapterInfo> SearchBooks(const TBookList& list, const std::string& query,
                                     std::string* refusal = nullptr);

class TBookIndexer : public TProcessUtils {
 public:
  void GotData(CFStringRef text) override;
  void Terminated(Boolean killed, SInt16 status) override;

  BookInfo* fBook = nullptr;
  TBookList* fList = nullptr;  // nil once the list has let go of the book
  Boolean fOwnsBook = false;   // the list went: the book ends with the indexing
  // Told the finishing message; the platform's alert when unset.
  std::function<void(const std::string&)> fNotify;
};

// Starts indexing the book: false (and nothing started) when it is already
// being indexed, another book is, or the interpreter is not there to run.
// When it ends the book is saved and the message says whether the indexer
// finished or failed (its exit status), naming the file when the save fails.
Boolean IndexBook(BookInfo* book, TBookList* list, const std::string& interpreter, const std::string& script,
                  std::function<void(const std::string&)> notify = nullptr);
// "/usr/bin/php" and the bundle's "webindexer.php".
Boolean IndexBook(BookInfo* book, TBookList* list);

// The message for a book whose file could not be read (it is left alone).
std::string BookUnreadableMessage(const BookInfo& book);
// The message for book folders that could not be read; empty for none.
std::string BookFoldersUnreadableMessage(const std::vector<std::string>& paths);

// ---------------------------------------------------------------------------
// The chapters of the chosen book

class TBookChaptersBrowser : public TBrowser {
 public:
  BookInfo* book = nullptr;        // the book shown; not owned
  TBookViewer* viewer = nullptr;   // where a chosen page goes; not owned
  std::vector<ChapterInfo> chapters;  // the rows' records, by their payload's index

  // Every row goes, then the rows of "Contents".
  void Populate() override;
  void Clear() override;
  // A folder opened for the first time is filled; a chosen page is shown.
  void ItemNotification(void* data, UInt32 dataType, DataBrowserItemID item,
                        DataBrowserItemNotification message) override;
  void SetItemData(void* data, UInt32 dataType, DataBrowserItemID item, DataBrowserPropertyID property,
                   DataBrowserItemDataRef itemData) override;
  // The title with the folder or the file icon.
  void DrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserItemID item,
                DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                CGContextRef context) override;

  // A folder row (a container) or a page row under container; its item.
  virtual SInt32 AddFolder(const ChapterInfo& folder, SInt32 container);
  virtual SInt32 AddPage(const ChapterInfo& page, SInt32 container);
  // The entries of the dictionary at the key path ("Contents" or below it)
  // as rows under container; a folder named "Home" is opened at once.
  virtual void LoadKey(const std::string& keyPath, SInt32 container);

  // The record of a row; nil for another browser's or a stale one.
  const ChapterInfo* ChapterOf(void* data, UInt32 dataType) const;

 private:
  SInt32 AddChapter(const ChapterInfo& chapter, SInt32 container, Boolean folder);
};

class TBookChaptersPane : public TPane {
 public:
  TBookChaptersBrowser* browser = nullptr;  // ends with its view

  void Create(const Str63& name, IBNibRef nib) override;
  void Release() override;
};

// ---------------------------------------------------------------------------
// The book list

class TBookPane;

class TBookBrowser : public TBrowser {
 public:
  TBookPane* pane = nullptr;  // not owned
  UInt32 animationStep = 0;   // of the indexing row's arrows

  // The "Contextual Menu" of the books' interface file for a chosen book,
  // indexing disabled while any book is being indexed.
  MenuRef GetContextualMenu(ItemArrayHandle items, SInt16 count) override;
  void SelectContextualMenu(NodeInfoPtr node, MenuRef menu, SInt16 menuID, UInt16 menuItem) override;
  // A chosen book that is not being indexed shows its chapters.
  void ItemNotification(void* data, UInt32 dataType, DataBrowserItemID item,
                        DataBrowserItemNotification message) override;
  void SetItemData(void* data, UInt32 dataType, DataBrowserItemID item, DataBrowserPropertyID property,
                   DataBrowserItemDataRef itemData) override;
  // The book's icon and title; while it is indexed, turning arrows and the
  // page being read.
  void DrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserItemID item,
                DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                CGContextRef context) override;
  // The row of the book being indexed is redrawn.
  void EventLoopTimer() override;

  // The book of a row; nil for none.
  static BookInfo* BookOf(void* data, UInt32 dataType);
};

// ---------------------------------------------------------------------------
// The book pane: the books, with the chapters pane below

class TBookPane : public TModePane {
 public:
  TBookList books;
  TBookBrowser* browser = nullptr;          // ends with its view
  TBookChaptersPane* chapters = nullptr;
  TBookViewer* viewer = nullptr;            // not owned
  std::string query;                        // the last search
  FSRef folder{};                           // where the books are; the resources' "Books" when not set

  void ProcessCommand(const HICommand& command, EventRef event, SInt32& result) override;
  // The chapters pane, the book list, then the books.
  void Create(const Str63& name, IBNibRef nib) override;
  // The books' "Contextual Menu".
  MenuRef CreateActionMenu() override;
  // The chapters pane goes below.
  void ModeChanged() override;
  void GotQuery(const Str255& query) override;
  void Release() override;

  // A row for the file's book.
  virtual void NewBook(const FSRef& file);
  // Has no effect: books are added as files.
  virtual void NewEmptyBook();
  // Indexes the chosen book; a book whose file could not be read is left
  // alone (the user is told).
  virtual void IndexBook();
  // The books of the folder, none chosen; folders that could not be read
  // are named to the user.
  virtual void LoadBooks();
  virtual void SetViewer(TBookViewer* bookViewer);
  // The chapters of every book whose titles match the query (an extended
  // regular expression), into the viewer's result list.
  virtual void SearchBooks(const std::string& text);

  // The chosen book; nil when none.
  BookInfo* SelectedBook();
  // The settings window of the chosen book, over the parent window.
  void EditBook(WindowRef parentWindow);
};

// ---------------------------------------------------------------------------
// The viewer: the search results above a preview of the chosen chapter

class TBookSearchBrowser : public TBrowser {
 public:
  TBookViewer* viewer = nullptr;  // not owned
  std::vector<ChapterInfo> results;

  void Clear() override;
  // A chosen result is shown.
  void ItemNotification(void* data, UInt32 dataType, DataBrowserItemID item,
                        DataBrowserItemNotification message) override;
  void SetItemData(void* data, UInt32 dataType, DataBrowserItemID item, DataBrowserPropertyID property,
                   DataBrowserItemDataRef itemData) override;
  // The title with the file icon, the book's title, the address.
  void DrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserItemID item,
                DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                CGContextRef context) override;

  virtual SInt32 AddResult(const ChapterInfo& result);
  const ChapterInfo* ResultOf(void* data, UInt32 dataType) const;
};

class TBookViewer : public TPane {
 public:
  TBookSearchBrowser* results = nullptr;  // ends with its view
  TPreviewPane* preview = nullptr;        // owned by the split view
  TSplitView* split = nullptr;            // ends with its view

  // The result list over the preview pane in the split view.
  void Create(const Str63& name, IBNibRef nib) override;
  void Release() override;

  // The active window's side pane goes to its reference mode; the viewer is
  // shown.
  virtual void Show();
  // The chapter's address in the preview.
  virtual void SelectChapter(const ChapterInfo& chapter);
};

// ---------------------------------------------------------------------------
// The settings of a book

class TEditBookWindow : public TWindow {
 public:
  BookInfo* book = nullptr;  // not owned
  CFMutableArrayRef indexing = nullptr;     // of CFMutableStrings, owned
  CFMutableArrayRef directories = nullptr;  // of CFMutableStrings, owned
  TCFArrayBrowser* indexingList = nullptr;     // end with their views
  TCFArrayBrowser* directoriesList = nullptr;

  // The fields and lists show the book's settings.
  void Create(const Str63& name, IBNibRef inNib) override;
  // '+IDX', '-IDX', '+DIR', '-DIR' add and remove entries; 'ok  ' closes.
  void ProcessCommand(const HICommand& command, EventRef event, SInt32& result) override;
  // The settings go back into the book and its file.
  void Close(SInt32& status) override;
  void Release() override;

  // The fields and lists into the book's property list.
  virtual void Store();
};

// The window for the book over the parent; nil when it cannot be made.
TEditBookWindow* OpenEditBookWindow(BookInfo* book, WindowRef parent);

// ---------------------------------------------------------------------------
// The panes, from the application's "Books" interface file

// The "Book Pane" for the window (nil: none yet).
TBookPane* CreateBookPane(WindowRef window);
// The "Viewer Pane" for the window.
TBookViewer* CreateBookViewer(WindowRef window);
// The "Chapters Pane".
TBookChaptersPane* CreateBookChapters();
// The application's "Books" interface file.
IBNibRef BooksInterfaceFile();
// A new pane of the class from the "Books" interface file, prepared for the
// window when there is one.
template <class Pane>
Pane* CreateBooksPane(const Str63& name, WindowRef window) {
  auto* pane = new Pane();
  if (window != nullptr) pane->PrepareDestination(window);
  pane->Create(name, BooksInterfaceFile());
  return pane;
}

// What the books' panes share: a text as a new string (UTF-8, or Mac Roman
// bytes when it is not UTF-8); the view (signature, id) below root, nil when
// none; a list cell's text as its data, and drawn with the icon of (creator,
// type) before it (type 0: no icon).
CFStringRef NewBookText(const std::string& text);
ControlRef FindBookView(HIViewRef root, OSType signature, SInt32 id);
void SetBookCellText(DataBrowserItemDataRef itemData, const std::string& text);
void DrawBookCell(ControlRef list, OSType creator, OSType type, const std::string& text, Boolean container,
                  DataBrowserPropertyID property, DataBrowserItemID item, DataBrowserItemState state, CGRect bounds,
                  CGContextRef context);
