// The books' data: the list of books, the indexer and its output, the
// chapters and the search.
#include "TBooksUnit.h"

#include <algorithm>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include "CFArray.h"
#include "CFDictionary.h"
#include "CFString.h"
#include "EditorUtilities.h"
#include "GNURegex.h"
#include "PascalCarbonCommon.h"

const char kBooksNibName[] = "Books";
const char kBookPaneName[] = "Book Pane";
const char kBookViewerPaneName[] = "Viewer Pane";
const char kBookChaptersPaneName[] = "Chapters Pane";
const char kBookPreviewPaneName[] = "Preview Pane";
const char kBookContextualMenuName[] = "Contextual Menu";
const char kEditBookWindowName[] = "Edit Book";
const char kBooksFolderName[] = "Books";
const char kBookIndexerScriptName[] = "webindexer.php";
const char kBookIndexerInterpreter[] = "/usr/bin/php";

namespace {

// The buffer has room for the longest UTF-8 form plus the terminator; it is then cut at the
// terminator, and a failed conversion gives an empty string.
std::string UTF8(CFStringRef s) {
  if (s == nullptr) return std::string();
  CFIndex length = CFStringGetLength(s);
  CFIndex size = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::string out(size_t(size), '\0');
  if (!CFStringGetCString(s, out.data(), size, kCFStringEncodingUTF8)) return std::string();
  out.resize(strlen(out.c_str()));
  return out;
}

std::string PathOf(const FSRef& ref) {
  UInt8 path[4096];
  // Paths longer than the 4096-byte buffer, like any other failure, give an empty string.
  if (FSRefMakePath(&ref, path, sizeof path) != noErr) return std::string();
  return reinterpret_cast<const char*>(path);
}

// The file name without its extension.
std::string DisplayName(const FSRef& file) {
  std::string path = PathOf(file);
  // With no '/', npos + 1 wraps to 0 and the whole path is kept.
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  // dot > 0 keeps names that only start with a dot: ".notes" stays whole, while "Guide.plist"
  // becomes "Guide".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string StringAt(TPropertyList& list, const char* key) {
  CFTypeRef value = list.GetValue(Str255(key));
  // A missing key or a value that is not a string gives an empty string.
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return std::string();
  return UTF8(static_cast<CFStringRef>(value));
}

// Each array entry becomes prefix, index, '=' and text: ["a", "b"] under "Index:" gives
// "Index:0=a" and "Index:1=b". An entry that is not a string keeps its index with empty text.
void AppendEntries(TPropertyList& list, const char* key, const std::string& prefix, ArgvType& words) {
  CFTypeRef value = list.GetValue(Str255(key));
  if (value == nullptr || CFGetTypeID(value) != CFArrayGetTypeID()) return;
  auto array = static_cast<CFArrayRef>(value);
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    CFTypeRef entry = CFArrayGetValueAtIndex(array, i);
    std::string text = entry != nullptr && CFGetTypeID(entry) == CFStringGetTypeID()
                           ? UTF8(static_cast<CFStringRef>(entry))
                           : std::string();
    words.push_back(prefix + std::to_string(i) + "=" + text);
  }
}

// Group g of the last match of handle, taken from the whole line.
std::string Group(const RegExType& handle, const std::string& line, SInt16 g) {
  SInt16 start = 0, length = 0;
  GetMatchRegEx(handle, g, start, length);
  // Group starts are 1-based, and 0 or less means the group took part in no match: start 3 with
  // length 2 gives substr(2, 2).
  if (start <= 0 || size_t(start - 1) > line.size()) return std::string();
  return line.substr(size_t(start - 1), size_t(length));
}

// Matches the pattern against the whole line; the groups, or false.
bool Match(const char* pattern, const std::string& line, int groups, std::vector<std::string>& out) {
  // The pattern is compiled on each call and always disposed. Groups are appended only on a match,
  // and out is never cleared here, so callers clear it between calls.
  RegExType handle{};
  NewRegEx(handle, pattern, true, false, false);
  bool matched = handle.errortext == nullptr && MatchRegEx(handle, line, false, false);
  if (matched)
    for (int g = 1; g <= groups; ++g) out.push_back(Group(handle, line, SInt16(g)));
  DisposeRegEx(&handle);
  return matched;
}

struct Collect {
  std::vector<std::pair<std::string, CFTypeRef>> entries;
  static void Apply(const void* key, const void* value, void* context) {
    // Entries whose keys are not strings are left out.
    if (key == nullptr || CFGetTypeID(key) != CFStringGetTypeID()) return;
    static_cast<Collect*>(context)->entries.emplace_back(UTF8(static_cast<CFStringRef>(key)),
                                                         static_cast<CFTypeRef>(value));
  }
};

std::vector<std::pair<std::string, CFTypeRef>> Entries(CFDictionaryRef dictionary) {
  Collect c;
  CFDictionaryApplyFunction(dictionary, Collect::Apply, &c);
  // Dictionary order is not fixed, so the entries are sorted by key to give a stable order. The
  // values are not retained and hold only while the dictionary is unchanged.
  std::sort(c.entries.begin(), c.entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return c.entries;
}

void SearchIn(CFDictionaryRef dictionary, RegExType& handle, const std::string& bookTitle,
              std::vector<ChapterInfo>& results, int depth) {
  // Nesting deeper than 64 levels is not searched.
  if (depth > 64) return;
  for (auto& [key, value] : Entries(dictionary)) {
    if (CFGetTypeID(value) == CFDictionaryGetTypeID()) {
      SearchIn(static_cast<CFDictionaryRef>(value), handle, bookTitle, results, depth + 1);
    } else if (CFGetTypeID(value) == CFStringGetTypeID() && MatchRegEx(handle, key, false, false)) {
      // The key is the title and the string value the address, with an empty key path and the flag
      // false, as for leaf rows in LoadBookKey.
      results.push_back({key, std::string(), UTF8(static_cast<CFStringRef>(value)), bookTitle, false});
    }
  }
}

CFStringRef NewUTF8(const std::string& text) {
  // The caller owns the string; CFStringCreateWithBytes gives null when the bytes are not valid
  // UTF-8.
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                 kCFStringEncodingUTF8, false);
}

// The dictionary at the key path below the root, keys taken whole as UTF-8
// (no length limit). With make, missing dictionaries are made on the way and
// a value of another kind in the way is replaced by one; without, nil when
// there is none.
CFMutableDictionaryRef DictionaryAt(CFMutableDictionaryRef root, const std::string& path, bool make) {
  CFMutableDictionaryRef current = root;
  for (const std::string& part : PathComponents(path)) {
    // Without make, a missing step has left current null, and every later step ends here.
    if (current == nullptr) return nullptr;
    CFStringRef key = NewUTF8(part);
    if (key == nullptr) return nullptr;
    CFTypeRef found = CFDictionaryGetValue(current, key);
    if (found != nullptr && CFGetTypeID(found) == CFDictionaryGetTypeID()) {
      current = static_cast<CFMutableDictionaryRef>(const_cast<void*>(found));
    } else if (make) {
      CFMutableDictionaryRef made =
          CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
      CFDictionarySetValue(current, key, made);
      // The parent dictionary retains the new one through its value callbacks, so current stays
      // valid after this release.
      CFRelease(made);
      current = made;
    } else {
      current = nullptr;
    }
    CFRelease(key);
  }
  return current;
}

}  // namespace

// The book's property list is released with the book.
static void ReleaseBook(BookInfo* book) {
  if (book == nullptr) return;
  if (book->list != nullptr) book->list->Release();
  delete book;
}

std::string BookUnreadableMessage(const BookInfo& book) {
  return "The book file \"" + book.path + "\" could not be read as a book. It is left as it is.";
}

std::string BookFoldersUnreadableMessage(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::string();
  std::string names;
  // Two paths give "\"a\", \"b\"", with a comma only between names.
  for (const std::string& path : paths) names += (names.empty() ? "\"" : ", \"") + path + "\"";
  if (paths.size() == 1) return "The folder of books " + names + " could not be read. Its books are not listed.";
  return "The folders of books " + names + " could not be read. Their books are not listed.";
}

TBookList::~TBookList() { Clear(); }

void TBookList::Clear() {
  // A book with a running indexer is not freed: its indexer no longer reports to this list and
  // frees the book itself when it ends.
  for (BookInfo* book : books) {
    if (book->indexer != nullptr) {
      // The indexing goes on: the indexer saves the book and ends it.
      book->indexer->fList = nullptr;
      book->indexer->fOwnsBook = true;
      continue;
    }
    ReleaseBook(book);
  }
  books.clear();
  // indexing is cleared even when a book handed over to its indexer was the one being indexed.
  indexing = nullptr;
}

Boolean TBookList::AnyIndexing() const {
  return std::any_of(books.begin(), books.end(), [](const BookInfo* b) { return b->indexing; });
}

BookInfo* TBookList::NewBook(const FSRef& file) {
  // The path is the key for finding a kept book; an empty path from a failed lookup matches only a
  // kept book with an empty path.
  const std::string path = PathOf(file);
  // The book being indexed keeps its record.
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if ((*it)->path != path) continue;
    BookInfo* book = *it;
    kept.erase(it);
    books.push_back(book);
    indexing = book;
    return book;
  }
  auto* book = new BookInfo();
  book->title = Str63(DisplayName(file));
  book->file = file;
  book->path = path;
  book->list = TPropertyListLoad(file);
  // readable reflects the global Err left by the load, so a failed load still lists the book.
  book->readable = Err == noErr;
  books.push_back(book);
  return book;
}

void TBookList::LoadBooks(const FSRef& folder) {
  // Books still being indexed are moved aside before Clear, so Clear does not hand them to their
  // indexers; NewBook takes back each one whose file is found again.
  for (auto it = books.begin(); it != books.end();) {
    if ((*it)->indexer != nullptr) {
      kept.push_back(*it);
      it = books.erase(it);
    } else {
      ++it;
    }
  }
  Clear();
  unreadable.clear();
  FSIterator probe = nullptr;
  // The folder is first opened only as a probe: if that fails, it is reported as unreadable, under
  // the folder name when even its path is unknown.
  if (FSOpenIterator(&folder, kFSIterateFlat, &probe) != noErr) {
    std::string path = PathOf(folder);
    unreadable.push_back(path.empty() ? std::string(kBooksFolderName) : path);
  } else {
    FSCloseIterator(probe);
    TBookFolderIterator iterator;
    iterator.list = this;
    iterator.Run(folder);
  }
  // A book being indexed whose file went is listed still, until it ends.
  for (BookInfo* book : kept) books.push_back(book);
  kept.clear();
  // The whole list, kept books included, is sorted by title.
  std::sort(books.begin(), books.end(), [](const BookInfo* a, const BookInfo* b) {
    return a->title.str() < b->title.str();
  });
}

SInt32 TBookFolderIterator::GotFolder(const FSRef& folder, SInt32 value) {
  FSIterator probe = nullptr;
  // Unreadable subfolders are recorded, and the walk's value is passed on unchanged.
  if (FSOpenIterator(&folder, kFSIterateFlat, &probe) == noErr)
    FSCloseIterator(probe);
  else if (list != nullptr)
    list->unreadable.push_back(PathOf(folder));
  return value;
}

SInt32 TBookFolderIterator::GotFile(const FSRef& file, SInt32) {
  // Every file met becomes a book, readable or not.
  if (list != nullptr) list->NewBook(file);
  return 0;
}

ArgvType BookIndexerArguments(TPropertyList& book, const std::string& interpreter, const std::string& script) {
  // The words run interpreter, script, "URL=…", then the "Index:n=…" entries, then the
  // "Directory:n=…" entries; a missing URL gives "URL=".
  ArgvType words{interpreter, script, "URL=" + StringAt(book, "URL")};
  AppendEntries(book, "Indexing", "Index:", words);
  AppendEntries(book, "Directories", "Directory:", words);
  return words;
}

BookIndexerLine ApplyBookIndexerLine(BookInfo& book, const std::string& line) {
  if (book.list == nullptr) return BookIndexerLine::kOther;
  std::vector<std::string> g;
  // The groups are greedy, so the first takes everything up to the last '|': "#PAGE:Intro|x" gives
  // "Intro", but "#PAGE:a|b|c" gives "a|b".
  if (Match("^#PAGE:(.*)\\|(.*)", line, 2, g)) {
    // A page met again (two pages of one title) keeps the chapters it has.
    DictionaryAt(book.list->fValues, "Contents/" + g[0], true);
    book.progress = "Indexing: " + g[0];
    return BookIndexerLine::kPage;
  }
  g.clear();
  // With exactly two bars, "#CHAPTER:Part/Start|Guide|addr" stores "addr" under key "Start" in
  // Contents/Guide/Part.
  if (Match("^#CHAPTER:(.*)\\|(.*)\\|(.*)", line, 3, g)) {
    std::vector<std::string> parts = PathComponents(g[0]);
    // A chapter path with no parts adds nothing.
    if (parts.empty()) return BookIndexerLine::kOther;
    std::string chapter = parts.back();
    parts.pop_back();
    std::string folder = "Contents/" + g[1];
    for (const std::string& p : parts) folder += "/" + p;
    CFMutableDictionaryRef page = DictionaryAt(book.list->fValues, folder, true);
    CFStringRef key = NewUTF8(chapter);
    CFStringRef address = NewUTF8(g[2]);
    // If the dictionary or either string cannot be made, the chapter is dropped, while the
    // dictionaries made on the way are kept.
    if (page != nullptr && key != nullptr && address != nullptr) CFDictionarySetValue(page, key, address);
    if (key != nullptr) CFRelease(key);
    if (address != nullptr) CFRelease(address);
    return BookIndexerLine::kChapter;
  }
  return BookIndexerLine::kOther;
}

std::vector<ChapterInfo> LoadBookKey(BookInfo& book, const std::string& keyPath) {
  std::vector<ChapterInfo> rows;
  if (book.list == nullptr) return rows;
  // The lookup never creates anything, so a missing path gives no rows.
  CFMutableDictionaryRef value = DictionaryAt(book.list->fValues, "Contents/" + keyPath, false);
  if (value == nullptr) return rows;
  for (auto& [key, entry] : Entries(value)) {
    if (CFGetTypeID(entry) == CFStringGetTypeID())
      rows.push_back({key, std::string(), UTF8(static_cast<CFStringRef>(entry)), book.title.str(), false});
    else if (CFGetTypeID(entry) == CFDictionaryGetTypeID())
      rows.push_back({key, keyPath.empty() ? key : keyPath + "/" + key, std::string(), book.title.str(), true});
  }
  return rows;
}

std::vector<ChapterInfo> SearchBooks(const TBookList& list, const std::string& query, std::string* refusal) {
  std::vector<ChapterInfo> results;
  // The refusal is cleared first, so a search that finds nothing without a complaint leaves it
  // empty.
  if (refusal != nullptr) refusal->clear();
  // Typed patterns get the bounds of the language files' patterns: a search
  // time linear in each title, whatever was typed.
  if (const char* refused = CRegExRefusal(query.c_str(), int32_t(query.size()), 1, 1)) {
    if (refusal != nullptr) *refusal = refused;
    return results;
  }
  RegExType handle{};
  NewRegEx(handle, query.c_str(), true, false, false);
  // A pattern that fails to compile is reported through refusal and searches no book.
  if (handle.errortext != nullptr && refusal != nullptr) *refusal = handle.errortext;
  if (handle.errortext == nullptr) {
    for (BookInfo* book : list.books) {
      // Books with no property list, or with no Contents dictionary, add no results.
      if (book->list == nullptr) continue;
      CFMutableDictionaryRef contents = DictionaryAt(book->list->fValues, "Contents", false);
      if (contents != nullptr) SearchIn(contents, handle, book->title.str(), results, 0);
    }
  }
  DisposeRegEx(&handle);
  return results;
}

void TBookIndexer::GotData(CFStringRef text) {
  if (fBook == nullptr) return;
  std::string line = UTF8(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  ApplyBookIndexerLine(*fBook, line);
}

void TBookIndexer::Terminated(Boolean killed, SInt16 status) {
  if (fBook == nullptr) return;
  fBook->indexer = nullptr;
  // What the indexer found so far is kept and saved either way.
  int code = int(UInt16(status));
  std::string message = "Indexing for book \"" + fBook->title.str() + "\" has finished.";
  if (killed || !WIFEXITED(code))
    message = "Indexing for book \"" + fBook->title.str() + "\" was stopped before it finished.";
  else if (WEXITSTATUS(code) != 0)
    message = "Indexing for book \"" + fBook->title.str() + "\" did not finish: the indexer ended with status " +
              std::to_string(WEXITSTATUS(code)) + ".";
  // A failed save replaces whatever message was built above.
  if (fBook->list != nullptr && fBook->list->Save(fBook->file) != noErr)
    message = "The book \"" + fBook->title.str() + "\" could not be saved to \"" + fBook->path + "\".";
  fBook->indexing = false;
  fBook->progress.clear();
  if (fList != nullptr && fList->indexing == fBook) fList->indexing = nullptr;
  BookInfo* ended = fBook;
  // fBook is cleared before the callbacks, so a later call does nothing.
  fBook = nullptr;
  if (fList != nullptr && fList->indexingEnded) fList->indexingEnded(ended);
  // A book handed over by TBookList::Clear is freed only after indexingEnded has seen it.
  if (fOwnsBook) ReleaseBook(ended);
  if (fNotify)
    fNotify(message);
  else
    UserNotificationDialog(Str255(message));
}

Boolean IndexBook(BookInfo* book, TBookList* list, const std::string& interpreter, const std::string& script,
                  std::function<void(const std::string&)> notify) {
  // Only one book at a time is indexed in a list, and a missing or non-executable interpreter is
  // refused before anything changes.
  if (book == nullptr || book->indexing || (list != nullptr && list->AnyIndexing())) return false;
  if (access(interpreter.c_str(), X_OK) != 0) return false;
  if (book->list == nullptr) book->list = TPropertyListCreate();
  auto* indexer = new TBookIndexer();
  indexer->fBook = book;
  indexer->fList = list;
  indexer->fNotify = std::move(notify);
  book->indexing = true;
  book->indexer = indexer;
  if (list != nullptr) list->indexing = book;
  // The book is marked as indexing before the launch; if no process starts, that state is undone
  // and the indexer released.
  indexer->LaunchWords(BookIndexerArguments(*book->list, interpreter, script), nullptr);
  if (indexer->fProcess == nullptr) {
    book->indexing = false;
    book->indexer = nullptr;
    if (list != nullptr) list->indexing = nullptr;
    indexer->Release();
    return false;
  }
  return true;
}

Boolean IndexBook(BookInfo* book, TBookList* list) {
  FSRef script{};
  // The script is looked up among the application's shared support files; if it is not found,
  // nothing starts.
  if (FSGetSharedSupportFile(Str255("webindexer.php"), script) != noErr) return false;
  return IndexBook(book, list, "/usr/bin/php", PathOf(script));
}
