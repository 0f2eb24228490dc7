// The books' panes headless, built from the bundle's "Books" interface file
// over a folder of books in a temporary folder: the book list and its menu,
// indexing with the real php and the bundled indexer, the chapters (filled
// when a folder opens), the search and the viewer showing the chosen page on
// the web view's stand-in engine, the settings window writing back to the
// book file, books and folders that cannot be read, and the books the
// application ships.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CFArray.h"
#include "CFBundle.h"
#include "CFRunLoop.h"
#include "CFString.h"
#include "HeadlessHost.h"
#include "IBCarbonRuntime.h"
#include "OstrelleTestHost.h"
#include "PascalCarbonCommon.h"
#include "BookFiles.h"
#include "TBooksUnit.h"
#include "TPreferenceWindowUnit.h"
#include "TPreviewPaneUnit.h"
#include "TSourceDocumentUnit.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"
#include "CommandEvents.h"
#include "ScratchDir.h"
#include "AlertLog.h"

namespace {

namespace fs = std::filesystem;
using namespace bookfiles;

std::vector<std::string> Strings(CFTypeRef value) {
  std::vector<std::string> out;
  if (value == nullptr || CFGetTypeID(value) != CFArrayGetTypeID()) return out;
  for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(value)); ++i)
    out.push_back(Text(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(value), i)));
  return out;
}

template <class Condition>
bool Spin(Condition done) {
  for (int i = 0; i < 3000 && !done(); ++i) RunCurrentEventLoop(0.01);
  return done();
}

void Command(TView* target, UInt32 id) { ProcessCommandID(target, id); }

// Chooses the row alone, as a click does (the list tells its browser).
void Choose(ControlRef list, SInt32 item) {
  SetDataBrowserSelectedItems(list, 0, nullptr, kDataBrowserItemsAssign);
  const DataBrowserItemID id = DataBrowserItemID(item);
  ASSERT_EQ(SetDataBrowserSelectedItems(list, 1, &id, kDataBrowserItemsAssign), noErr);
}

// The records of the rows directly inside the container, in row order.
template <class Browser>
std::vector<ChapterInfo> Rows(Browser* browser, SInt32 container, std::vector<SInt32>* items = nullptr) {
  std::vector<ChapterInfo> rows;
  SInt16 count = 0;
  ItemArrayHandle handle = GetContainerItems(browser->VIEW, container, count);
  for (SInt16 i = 0; handle != nullptr && i < count; ++i) {
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32((*handle)[i]), browser->VIEW);
    if (node == nullptr) continue;
    const UInt32 index = static_cast<ChapterRowData*>(node->DATA)->index;
    if constexpr (std::is_same_v<Browser, TBookSearchBrowser>)
      rows.push_back(browser->results.at(index));
    else
      rows.push_back(browser->chapters.at(index));
    if (items != nullptr) items->push_back(SInt32((*handle)[i]));
  }
  if (handle != nullptr) DisposeHandle(reinterpret_cast<Handle>(handle));
  return rows;
}

std::vector<std::string> Titles(const std::vector<ChapterInfo>& rows) {
  std::vector<std::string> titles;
  for (const ChapterInfo& row : rows) titles.push_back(row.title);
  return titles;
}

Boolean CommandEnabled(MenuRef menu, MenuCommand command) {
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(menu, command, 1, nullptr, &item) != noErr) return false;
  return IsMenuItemEnabled(menu, item);
}

class BookPanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      RegisterToolbarViewClass();
      RegisterSplitViewClass();
      registered = true;
    }
    const std::string made = MakeScratchDir("books");
    ASSERT_FALSE(made.empty());
    dir = fs::canonical(made);
    site = dir / "My Manual";
    fs::create_directories(site);
    fs::create_directories(dir / "Books");
    WriteFile(site / "index.html",
              "<html><head><title>Home</title></head><body><h1 id=\"top\">Welcome</h1>\n"
              "<h2 id=\"install\">Installing the tool</h2>\n<a href=\"usage.html\">usage</a></body></html>\n");
    WriteFile(site / "usage.html",
              "<html><head><title>Usage</title></head><body><h1>Running it</h1><h2 id=\"opts\">Options</h2>"
              "</body></html>\n");
    WriteFile(dir / "Books" / "Manual.plist",
              Plist("<key>Title</key><string>The Manual</string>\n"
                    "<key>URL</key><string>" + (site / "index.html").string() + "</string>\n"
                    "<key>JumpURL</key><string></string>\n"
                    "<key>Indexing</key><array><string>h1</string><string>h2</string></array>\n"
                    "<key>Directories</key><array></array>\n"));
    HeadlessClearAlertLog();
    HeadlessClearAlertAnswers();
  }
  void TearDown() override {
    if (viewer != nullptr && TPaneIsLive(viewer)) viewer->Close();
    if (pane != nullptr && TPaneIsLive(pane)) pane->Close();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  TBookPane* MakePane() {
    pane = new TBookPane();
    pane->folder = Ref(dir / "Books");
    pane->Create(kBookPaneName, BooksInterfaceFile());
    EXPECT_NE(pane->browser, nullptr);
    EXPECT_NE(pane->chapters, nullptr);
    return pane;
  }
  BookInfo* Book(const std::string& title) {
    for (BookInfo* b : pane->books.books)
      if (b->title.str() == title) return b;
    ADD_FAILURE() << "no book " << title;
    return nullptr;
  }

  fs::path dir, site;
  TBookPane* pane = nullptr;
  TBookViewer* viewer = nullptr;
};

TEST_F(BookPanesTest, AnIndexedBookListsItsChaptersAndASearchShowsThePage) {
  ostrelle_test::Ostrelle o = ostrelle_test::Bind();
  MakePane();
  viewer = CreateBookViewer(nullptr);
  ASSERT_NE(viewer->results, nullptr);
  ASSERT_NE(viewer->preview, nullptr);
  ASSERT_NE(viewer->split, nullptr);
  pane->SetViewer(viewer);

  ASSERT_EQ(pane->books.books.size(), 1u);
  BookInfo* book = Book("Manual");
  EXPECT_EQ(pane->browser->CountItems(0, false), 1u);
  EXPECT_EQ(pane->SelectedBook(), nullptr);  // none chosen at first
  // No menu without a chosen book.
  EXPECT_EQ(pane->browser->GetContextualMenu(nullptr, 0), nullptr);

  Choose(pane->browser->VIEW, SInt32(book->item));
  ASSERT_EQ(pane->SelectedBook(), book);
  EXPECT_EQ(pane->chapters->browser->book, book);
  EXPECT_TRUE(Rows(pane->chapters->browser, 0).empty());  // not indexed yet

  MenuRef menu = pane->browser->GetContextualMenu(nullptr, 1);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(CommandEnabled(menu, kBookCommandIndex));
  EXPECT_TRUE(CommandEnabled(menu, kBookCommandEdit));
  EXPECT_FALSE(CommandEnabled(menu, kBookCommandDelete));  // nothing deletes a book here
  ReleaseMenu(menu);

  // Indexing runs php with the bundled indexer; while it runs the menu does
  // not offer it again and the row shows what is being read.
  Command(pane, kBookCommandIndex);
  ASSERT_TRUE(book->indexing);
  EXPECT_EQ(pane->books.indexing, book);
  menu = pane->browser->GetContextualMenu(nullptr, 1);
  EXPECT_FALSE(CommandEnabled(menu, kBookCommandIndex));
  ReleaseMenu(menu);
  ASSERT_TRUE(Spin([&] { return !book->indexing; }));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Indexing for book \"Manual\" has finished."});
  EXPECT_NE(ReadFile(dir / "Books" / "Manual.plist").find("<key>Installing the tool</key>"), std::string::npos);

  // Chosen again, the book lists its pages; "Home" opens at once, other
  // folders fill when they are opened.
  Choose(pane->browser->VIEW, 0);
  Choose(pane->browser->VIEW, SInt32(book->item));
  TBookChaptersBrowser* chapters = pane->chapters->browser;
  std::vector<SInt32> items;
  std::vector<ChapterInfo> top = Rows(chapters, 0, &items);
  ASSERT_EQ(Titles(top), (std::vector<std::string>{"Home", "Usage"}));
  EXPECT_TRUE(top[0].folder);
  EXPECT_EQ(top[1].keyPath, "Usage");
  EXPECT_EQ(Titles(Rows(chapters, items[0])), (std::vector<std::string>{"Installing the tool", "Welcome"}));
  EXPECT_TRUE(Rows(chapters, items[1]).empty());
  ASSERT_EQ(OpenDataBrowserContainer(chapters->VIEW, DataBrowserItemID(items[1])), noErr);
  std::vector<SInt32> usageItems;
  std::vector<ChapterInfo> usage = Rows(chapters, items[1], &usageItems);
  ASSERT_EQ(Titles(usage), (std::vector<std::string>{"Options", "Running it"}));
  EXPECT_EQ(usage[0].address, Url(site / "usage.html") + "#opts");
  // Closed and opened again, a folder is not filled twice.
  CloseDataBrowserContainer(chapters->VIEW, DataBrowserItemID(items[1]));
  OpenDataBrowserContainer(chapters->VIEW, DataBrowserItemID(items[1]));
  EXPECT_EQ(Rows(chapters, items[1]).size(), 2u);

  // A chapter chosen in the list goes to the viewer.
  TPreviewPane* preview = viewer->preview;
  ASSERT_NE(preview->webkit, nullptr);
  ASSERT_NE(preview->webkit->webView, nullptr);
  Choose(chapters->VIEW, usageItems[0]);
  EXPECT_EQ(preview->wholeURL, Url(site / "usage.html") + "#opts");
  ASSERT_NE(dynamic_cast<TURLDocument*>(preview->document), nullptr);
  EXPECT_TRUE(Spin([&] { return std::string(o.calls(preview->webkit->webView)).find("usage.html#opts") != std::string::npos; }))
      << o.calls(preview->webkit->webView);

  // The search matches chapter titles as a regular expression, in every
  // book; choosing a result shows its page in the same document.
  TDocument* page = preview->document;
  pane->GotQuery(Str255("^Install|^Runn"));
  EXPECT_EQ(pane->query, "^Install|^Runn");
  std::vector<SInt32> found;
  std::vector<ChapterInfo> results = Rows(viewer->results, 0, &found);
  ASSERT_EQ(Titles(results), (std::vector<std::string>{"Installing the tool", "Running it"}));
  EXPECT_EQ(results[0].bookTitle, "Manual");
  EXPECT_EQ(results[0].address, Url(site / "index.html") + "#install");
  Choose(viewer->results->VIEW, found[0]);
  EXPECT_EQ(preview->wholeURL, Url(site / "index.html") + "#install");
  EXPECT_EQ(preview->document, page);
  EXPECT_EQ(static_cast<TURLDocument*>(page)->url, Str255((Url(site / "index.html") + "#install").c_str()));
  EXPECT_TRUE(Spin([&] { return std::string(o.calls(preview->webkit->webView)).find("index.html#install") != std::string::npos; }));

  for (const char* query : {"nothing like this", "(unclosed", "Home"}) {
    pane->SearchBooks(query);
    EXPECT_EQ(viewer->results->CountItems(0, false), 0u) << query;
  }
}

// The pane goes while its book is being indexed: the indexing ends as it
// would, and what it found is saved.
TEST_F(BookPanesTest, IndexingOutlivesThePane) {
  MakePane();
  BookInfo* book = Book("Manual");
  Choose(pane->browser->VIEW, SInt32(book->item));
  Command(pane, kBookCommandIndex);
  ASSERT_TRUE(book->indexing);
  pane->Close();
  pane = nullptr;
  ASSERT_TRUE(Spin([&] { return !Alerts().empty(); }));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Indexing for book \"Manual\" has finished."});
  EXPECT_NE(ReadFile(dir / "Books" / "Manual.plist").find("<key>Running it</key>"), std::string::npos);
}

TEST_F(BookPanesTest, TheSettingsWindowWritesTheBookBack) {
  MakePane();
  BookInfo* book = Book("Manual");
  Choose(pane->browser->VIEW, SInt32(book->item));
  Command(pane, kBookCommandEdit);
  TEditBookWindow* editor = nullptr;
  for (WindowRef w = GetWindowList(); w != nullptr && editor == nullptr; w = GetNextWindow(w))
    editor = dynamic_cast<TEditBookWindow*>(GetWindowObject(w));
  ASSERT_NE(editor, nullptr);
  WindowRef window = editor->window;
  auto field = [&](SInt32 id) {
    HIViewRef view = nullptr;
    HIViewFindByID(HIViewGetRoot(window), HIViewID{kBookFieldSignature, id}, &view);
    return view;
  };
  CFStringRef shown = HIViewCopyText(field(kBookTitleFieldID));
  EXPECT_EQ(Text(shown), "The Manual");
  CFRelease(shown);
  ASSERT_NE(editor->indexingList, nullptr);
  ASSERT_NE(editor->directoriesList, nullptr);
  EXPECT_EQ(editor->indexingList->CountItems(0, false), 2u);

  CFStringRef typed = CFStringCreateWithCString(nullptr, "Das Handbuch – zweite Ausgabe", kCFStringEncodingUTF8);
  HIViewSetText(field(kBookTitleFieldID), typed);
  CFRelease(typed);
  HIViewSetText(field(kBookJumpURLFieldID), CFSTR("file:///docs/jump.html"));
  // A folder added and typed into its new row, which opens for editing.
  Command(editor, kBookCommandAddDirectory);
  ControlRef directories = editor->directoriesList->VIEW;
  DataBrowserItemID editing = kDataBrowserNoItem;
  DataBrowserPropertyID column = 0;
  ASSERT_EQ(GetDataBrowserEditItem(directories, &editing, &column), noErr);
  ASSERT_NE(editing, kDataBrowserNoItem);
  SetDataBrowserEditText(directories, CFSTR("/srv/docs/part two"));
  SetDataBrowserEditItem(directories, kDataBrowserNoItem, 0);
  // An added folder left empty says nothing and is not kept.
  Command(editor, kBookCommandAddDirectory);
  // The first indexing rule removed.
  DataBrowserItemID first = kDataBrowserNoItem;
  ASSERT_EQ(GetDataBrowserTableViewItemID(editor->indexingList->VIEW, 0, &first), noErr);
  Choose(editor->indexingList->VIEW, SInt32(first));
  Command(editor, kBookCommandRemoveIndexing);
  EXPECT_EQ(editor->indexingList->CountItems(0, false), 1u);

  Command(editor, kBookCommandDone);
  EXPECT_FALSE(IsValidWindowPtr(window) && IsWindowVisible(window));
  EXPECT_TRUE(Alerts().empty()) << ::testing::PrintToString(Alerts());
  // On disk at once, and in the listed book.
  TPropertyList* saved = TPropertyListLoad(Ref(dir / "Books" / "Manual.plist"));
  EXPECT_EQ(Text(saved->GetValue("Title")), "Das Handbuch – zweite Ausgabe");
  EXPECT_EQ(Text(saved->GetValue("JumpURL")), "file:///docs/jump.html");
  EXPECT_EQ(Text(saved->GetValue("URL")), (site / "index.html").string());
  EXPECT_EQ(Strings(saved->GetValue("Directories")), std::vector<std::string>{"/srv/docs/part two"});
  EXPECT_EQ(Strings(saved->GetValue("Indexing")), std::vector<std::string>{"h2"});
  saved->Release();
  EXPECT_EQ(BookIndexerArguments(*book->list, "php", "w.php"),
            (ArgvType{"php", "w.php", "URL=" + (site / "index.html").string(), "Index:0=h2",
                      "Directory:0=/srv/docs/part two"}));

  // A settings window still open when the book pane goes keeps what was typed.
  Command(pane, kBookCommandEdit);
  editor = nullptr;
  for (WindowRef w = GetWindowList(); w != nullptr && editor == nullptr; w = GetNextWindow(w))
    editor = dynamic_cast<TEditBookWindow*>(GetWindowObject(w));
  ASSERT_NE(editor, nullptr);
  HIViewRef jump = nullptr;
  HIViewFindByID(HIViewGetRoot(editor->window), HIViewID{kBookFieldSignature, kBookJumpURLFieldID}, &jump);
  HIViewSetText(jump, CFSTR("file:///docs/other.html"));
  pane->Close();
  pane = nullptr;
  saved = TPropertyListLoad(Ref(dir / "Books" / "Manual.plist"));
  EXPECT_EQ(Text(saved->GetValue("JumpURL")), "file:///docs/other.html");
  EXPECT_EQ(Text(saved->GetValue("Title")), "Das Handbuch – zweite Ausgabe");
  saved->Release();
}

TEST_F(BookPanesTest, UnreadableBooksAndFoldersAreSaidAndLeftAlone) {
  const std::string broken = "<plist><dict><key>Title</key><string>half";
  WriteFile(dir / "Books" / "Broken.plist", broken);
  MakePane();
  EXPECT_TRUE(Alerts().empty());
  BookInfo* book = Book("Broken");
  ASSERT_NE(book, nullptr);
  EXPECT_FALSE(book->readable);
  EXPECT_TRUE(Book("Manual")->readable);
  Choose(pane->browser->VIEW, SInt32(book->item));
  const std::string said = "The book file \"" + (dir / "Books" / "Broken.plist").string() +
                           "\" could not be read as a book. It is left as it is.";
  for (UInt32 command : {kBookCommandIndex, kBookCommandEdit}) {
    HeadlessClearAlertLog();
    Command(pane, command);
    EXPECT_EQ(Alerts(), std::vector<std::string>{said});
    EXPECT_FALSE(book->indexing);
  }
  for (int i = 0; i < 20; ++i) RunCurrentEventLoop(0.01);
  EXPECT_EQ(ReadFile(dir / "Books" / "Broken.plist"), broken);

  // A folder of books that cannot be read is named, not passed over.
  HeadlessClearAlertLog();
  WriteFile(dir / "Shelf", "not a folder");
  auto* other = new TBookPane();
  other->folder = Ref(dir / "Shelf");
  other->Create(kBookPaneName, BooksInterfaceFile());
  EXPECT_TRUE(other->books.books.empty());
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "The folder of books \"" + (dir / "Shelf").string() +
                            "\" could not be read. Its books are not listed.");
  other->Close();
}

}  // namespace

namespace {

TEST(BookPaneShippedTest, ThePaneListsTheBooksTheApplicationShips) {
  HeadlessClearAlertLog();
  TBookPane* pane = CreateBookPane(nullptr);
  std::vector<std::string> titles;
  for (BookInfo* book : pane->books.books) titles.push_back(book->title.str());
  EXPECT_EQ(titles, (std::vector<std::string>{"Quorvel Help", "Users and Groups"}));
  EXPECT_EQ(pane->browser->CountItems(0, false), 2u);
  EXPECT_TRUE(HeadlessCopyAlertLog().empty());
  // Nothing to add a book from: the command does nothing.
  pane->NewEmptyBook();
  EXPECT_EQ(pane->books.books.size(), 2u);
  MenuRef actions = pane->CreateActionMenu();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(CountMenuItems(actions), 4);
  ReleaseMenu(actions);
  pane->Close();
}

OSStatus RecordCommand(EventHandlerCallRef, EventRef event, void* data) {
  HICommand command{};
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) ==
      noErr)
    static_cast<std::vector<UInt32>*>(data)->push_back(command.commandID);
  return eventNotHandledErr;
}

// In a window with the side pane's lower place ('PANE' 130): the book mode
// puts the chapters there, and the viewer asks the window for its
// reference mode when it shows.
TEST(BookPaneShippedTest, TheModePutsTheChaptersBelowAndTheViewerAsksForTheReferenceMode) {
  RegisterToolbarViewClass();
  RegisterSplitViewClass();
  Rect bounds{40, 40, 640, 900};
  WindowRef window = nullptr;
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute | kWindowCompositingAttribute,
                            &bounds, &window),
            noErr);
  Rect lowerBounds{300, 0, 600, 260};
  ControlRef lower = nullptr;
  ASSERT_EQ(CreateUserPaneControl(window, &lowerBounds, 0, &lower), noErr);
  const HIViewID lowerID{kTPaneViewSignature, kTModePaneLowerViewID};
  SetControlID(lower, &lowerID);
  ShowWindow(window);
  SelectWindow(window);
  std::vector<UInt32> commands;
  static const EventTypeSpec kCommand[] = {{kEventClassCommand, kEventCommandProcess}};
  InstallWindowEventHandler(window, RecordCommand, 1, kCommand, &commands, nullptr);

  TBookPane* pane = CreateBookPane(window);
  pane->Attach(window);
  pane->ModeChanged();
  EXPECT_EQ(HIViewGetSuperview(pane->chapters->paneView), lower);
  EXPECT_TRUE(HIViewIsVisible(pane->chapters->paneView));

  TBookViewer* viewer = CreateBookViewer(window);
  pane->SetViewer(viewer);
  EXPECT_EQ(pane->chapters->browser->viewer, viewer);
  pane->SearchBooks("anything");
  EXPECT_EQ(commands, std::vector<UInt32>{kBookCommandReferenceMode});
  viewer->Close();
  pane->Close();
  DisposeWindow(window);
}

}  // namespace
