// Documentation books: the indexer's argument vector, its output taken into
// the book, the chapter list and the search over the books, and the
// indexer itself under /usr/bin/php over a small folder of pages and over
// the help book the bundle ships.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CFArray.h"
#include "CFRunLoop.h"
#include "CFString.h"
#include "HeadlessHost.h"
#include "PascalCarbonCommon.h"
#include "BookFiles.h"
#include "TBooksUnit.h"
#include "regexc.h"

namespace {

namespace fs = std::filesystem;
using namespace bookfiles;

// Each call starts from an empty folder at $TMPDIR/books/<name>, removing whatever an earlier run
// of the same test left, so stale book files or pages cannot change a count; TMPDIR must be set.
fs::path Scratch(const std::string& name) {
  fs::path dir = fs::path(getenv("TMPDIR")) / "books" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The bundled indexer script; QUORVEL_BUNDLE must name the application bundle.
std::string Indexer() { return std::string(getenv("QUORVEL_BUNDLE")) + "/Contents/SharedSupport/webindexer.php"; }

// Runs the indexer for the book to its end (a limit, not a timing); the
// finishing messages.
std::vector<std::string> RunIndexer(BookInfo* book, TBookList& list, const std::string& interpreter,
                                    const std::string& script) {
  // The completion callback appends here, and the wait below ends as soon as the first message
  // arrives.
  std::vector<std::string> messages;
  // A refused start is turned into this one marker, so every test compares a single vector whether
  // or not the indexer began.
  if (!IndexBook(book, &list, interpreter, script, [&](const std::string& m) { messages.push_back(m); }))
    return {"<not started>"};
  // At most 600 turns of the run loop of up to 0.1 s each, about 60 s in all; an empty result
  // means the indexer never reported.
  for (int i = 0; i < 600 && messages.empty(); ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
  return messages;
}

// The expected argv is interpreter, script, URL=, then one Index:n= per Indexing entry and one
// Directory:n= per directory, each numbered from 0, with blanks and quotes kept inside their
// element.
TEST(Books, EachSettingIsOneArgumentInOrder) {
  fs::path dir = Scratch("arguments");
  WriteFile(dir / "Book.plist",
            Plist("<key>URL</key><string>/docs/My Manual/index.html</string>\n"
                  "<key>Indexing</key><array><string>h2 class=\"x y\"</string><string>h3</string></array>\n"
                  "<key>Directories</key><array><string>/docs/My Manual/part two</string></array>\n"));
  TBookList list;
  BookInfo* book = list.NewBook(Ref(dir / "Book.plist"));
  // The title is the book file's name without its extension.
  EXPECT_EQ(book->title.str(), "Book");
  EXPECT_EQ(BookIndexerArguments(*book->list, "/usr/bin/php", "/app/Shared Support/webindexer.php"),
            (ArgvType{"/usr/bin/php", "/app/Shared Support/webindexer.php", "URL=/docs/My Manual/index.html",
                      "Index:0=h2 class=\"x y\"", "Index:1=h3", "Directory:0=/docs/My Manual/part two"}));

  // A book file that cannot be read is still listed, with an empty URL.
  WriteFile(dir / "Broken.plist", "not a property list");
  BookInfo* broken = list.NewBook(Ref(dir / "Broken.plist"));
  EXPECT_EQ(list.books.size(), 2u);
  // With nothing readable, only the interpreter, the script and an empty URL= are passed.
  EXPECT_EQ(BookIndexerArguments(*broken->list, "php", "w.php"), (ArgvType{"php", "w.php", "URL="}));
}

TEST(Books, OutputLinesFillTheContentsWhole) {
  fs::path dir = Scratch("lines");
  WriteFile(dir / "Book.plist", Plist(""));
  TBookList list;
  BookInfo* book = list.NewBook(Ref(dir / "Book.plist"));
  // A 400-character address checks that a chapter's URL is stored whole, not cut to a fixed
  // length.
  const std::string longURL = "file:///docs/" + std::string(400, 'a') + ".html#end";
  struct {
    std::string line;
    BookIndexerLine kind;
  } lines[] = {
      {"#PAGE:Intro|file:///docs/intro.html", BookIndexerLine::kPage},
      {"#CHAPTER:Getting started|Intro|file:///docs/intro.html#start", BookIndexerLine::kChapter},
      {"#CHAPTER:Long one|Intro|" + longURL, BookIndexerLine::kChapter},
      // Met again (another page of the same title): its chapters stay.
      {"#PAGE:Intro|file:///docs/intro2.html", BookIndexerLine::kPage},
      {"#CHAPTER:Résumé|Intro|file:///docs/intro2.html#r", BookIndexerLine::kChapter},
      {"#CHAPTER:Chapter|" + std::string(300, 'P') + "|file:///docs/p.html", BookIndexerLine::kChapter},
      // A chapter whose page had no page line.
      {"#CHAPTER:Orphan|Elsewhere|file:///docs/else.html", BookIndexerLine::kChapter},
      {"warning: something", BookIndexerLine::kOther},
      {" #PAGE:Indented|x", BookIndexerLine::kOther},
      {"", BookIndexerLine::kOther},
  };
  // Each line must be classified as listed; streaming the line names the failing one.
  for (const auto& l : lines) EXPECT_EQ(ApplyBookIndexerLine(*book, l.line), l.kind) << l.line;
  // Progress follows the last page line met; the second Intro line leaves the text unchanged.
  EXPECT_EQ(book->progress, "Indexing: Intro");
  EXPECT_EQ(Text(book->list->GetValue("Contents/Intro/Getting started")), "file:///docs/intro.html#start");
  EXPECT_EQ(Text(book->list->GetValue("Contents/Intro/Long one")), longURL);
  EXPECT_EQ(Text(book->list->GetValue("Contents/Elsewhere/Orphan")), "file:///docs/else.html");
  // Chapters from both Intro pages share one folder and come back sorted by name; a leaf has an
  // empty key path, no folder flag, and the book's title.
  EXPECT_EQ(LoadBookKey(*book, "Intro"),
            (std::vector<ChapterInfo>{{"Getting started", "", "file:///docs/intro.html#start", "Book", false},
                                      {"Long one", "", longURL, "Book", false},
                                      {"Résumé", "", "file:///docs/intro2.html#r", "Book", false}}));
  // A 300-character page name still works as a key.
  EXPECT_EQ(LoadBookKey(*book, std::string(300, 'P')),
            (std::vector<ChapterInfo>{{"Chapter", "", "file:///docs/p.html", "Book", false}}));
  // The empty key lists the top level: Intro, the long P page and Elsewhere.
  EXPECT_EQ(LoadBookKey(*book, "").size(), 3u);
}

TEST(Books, ChaptersListAndSearchReadTheContents) {
  fs::path dir = Scratch("search");
  WriteFile(dir / "Alpha.plist",
            Plist("<key>Contents</key><dict>\n"
                  " <key>Home</key><dict><key>Welcome</key><string>a:home</string>"
                  "<key>Deep</key><dict><key>Arrays in depth</key><string>a:deep</string></dict></dict>\n"
                  " <key>Arrays</key><string>a:arrays</string>\n"
                  "</dict>\n"));
  WriteFile(dir / "Beta.plist",
            Plist("<key>Contents</key><dict><key>Page</key><dict>"
                  "<key>Sorting arrays</key><string>b:sort</string></dict></dict>\n"));
  TBookList list;
  // Loading a folder reads every book file in it; Alpha sorts first.
  list.LoadBooks(Ref(dir));
  ASSERT_EQ(list.books.size(), 2u);
  BookInfo* alpha = list.books[0];
  EXPECT_EQ(alpha->title.str(), "Alpha");

  // A folder comes back with its key path and no address, a chapter with its address and an empty
  // path, sorted by name within a level.
  EXPECT_EQ(LoadBookKey(*alpha, ""), (std::vector<ChapterInfo>{{"Arrays", "", "a:arrays", "Alpha", false},
                                                                {"Home", "Home", "", "Alpha", true}}));
  // Nested folders carry their full slash-separated key path, here Home/Deep.
  EXPECT_EQ(LoadBookKey(*alpha, "Home"), (std::vector<ChapterInfo>{{"Deep", "Home/Deep", "", "Alpha", true},
                                                                    {"Welcome", "", "a:home", "Alpha", false}}));
  EXPECT_EQ(LoadBookKey(*alpha, "Home/Deep"),
            (std::vector<ChapterInfo>{{"Arrays in depth", "", "a:deep", "Alpha", false}}));
  // A key with no entry yields an empty list rather than failing.
  EXPECT_TRUE(LoadBookKey(*alpha, "Nowhere").empty());

  struct {
    const char* query;
    std::vector<std::string> addresses;
  } searches[] = {
      {"[Aa]rrays", {"a:arrays", "a:deep", "b:sort"}},  // folders searched too, every book
      {"^Arrays$", {"a:arrays"}},
      {"Home", {}},             // folder names are not chapters
      {"nothing like it", {}},
      {"(unclosed", {}},        // not a regular expression
  };
  for (const auto& s : searches) {
    std::vector<std::string> found;
    // Results are compared by address in the order SearchBooks returns them, across both books.
    for (const ChapterInfo& c : SearchBooks(list, s.query)) found.push_back(c.address);
    EXPECT_EQ(found, s.addresses) << s.query;
  }
  // Each hit names the book it came from.
  EXPECT_EQ(SearchBooks(list, "Sorting")[0].bookTitle, "Beta");
}

// A pattern typed into the search field gets the bounds of the language
// files' patterns. This one compiles for seconds at every keystroke (its
// empty-matching groups nest); it is refused with the reason, and nothing is
// searched, while a plain pattern still finds the chapter.
TEST(Books, ATypedPatternBeyondTheLanguageFilesBoundsIsRefused) {
  fs::path dir = Scratch("catastrophic");
  WriteFile(dir / "Book.plist", Plist("<key>Contents</key><dict><key>Page</key><dict>"
                                      "<key>" + std::string(200, 'x') + "y</key><string>b:x</string></dict></dict>\n"));
  TBookList list;
  list.LoadBooks(Ref(dir));
  ASSERT_EQ(list.books.size(), 1u);
  const std::string nested = "(((((((((((x)?)?)?)?)?)?)?)+)+)+)+y";
  // A sentinel, so the test sees that SearchBooks wrote a reason.
  std::string why = "<unset>";
  EXPECT_TRUE(SearchBooks(list, nested, &why).empty());
  EXPECT_EQ(why, kRegExEmptyRepeatMessage);
  // A group repeating something that can match empty, nested counted repeats and a back-reference
  // must each be refused with some reason.
  for (const char* refused : {"(x*)*y", "(x{1,30}){1,30}y", "(x)\\1"}) {
    SCOPED_TRACE(refused);
    EXPECT_TRUE(SearchBooks(list, refused, &why).empty());
    EXPECT_FALSE(why.empty());
  }
  // An ordinary pattern finds the one chapter, and the reason is reset to empty.
  EXPECT_EQ(SearchBooks(list, "x+y$", &why).size(), 1u);
  EXPECT_EQ(why, "");
}

TEST(Books, IndexingWithPhpSavesTheBook) {
  fs::path dir = Scratch("php");
  fs::path site = dir / "My Manual";
  fs::create_directories(site / "more");
  const std::string tail(300, 'x');
  // The title holds "|", which the saved book shows as "-"; the page links to a percent-encoded
  // page inside the book, to an external site and to a page one folder above the start page.
  WriteFile(site / "index.html",
            "<html><head><title>The | Manual</title></head><body>\n<h1 id=\"top\">Start here</h1>\n"
            "<h2>Second</h2>\n<a href=\"more/next%20page.html\">next</a> <a href=\"http://example.org/x.html\">x</a>\n"
            "<a href=\"../outside.html\">out</a>\n</body></html>\n");
  // The h2's 300-character id becomes the anchor, its line break becomes a space, and the h3 is
  // skipped because only h1 and h2 are listed under Indexing.
  WriteFile(site / "more" / "next page.html",
            "<title>Next</title><h2 id=\"" + tail + "\">Long\nheading</h2><h3>Not counted</h3>");
  WriteFile(dir / "outside.html", "<title>Outside</title><h1>Must not be read</h1>");
  fs::create_directories(dir / "Books");
  WriteFile(dir / "Books" / "Manual.plist",
            Plist("<key>URL</key><string>" + (site / "index.html").string() + "</string>\n"
                  "<key>Indexing</key><array><string>h1</string><string>h2</string></array>\n"));
  TBookList list;
  BookInfo* book = list.NewBook(Ref(dir / "Books" / "Manual.plist"));

  // On success the single message names the book by its file title.
  EXPECT_EQ(RunIndexer(book, list, "/usr/bin/php", Indexer()),
            std::vector<std::string>{"Indexing for book \"Manual\" has finished."});
  // The book and the list are both cleared of their indexing marks, and progress is emptied.
  EXPECT_FALSE(book->indexing);
  EXPECT_EQ(list.indexing, nullptr);
  EXPECT_TRUE(book->progress.empty());

  // Reading the folder again in a fresh list proves the contents were written to disk.
  TBookList reread;
  reread.LoadBooks(Ref(dir / "Books"));
  ASSERT_EQ(reread.books.size(), 1u);
  TPropertyList& saved = *reread.books[0]->list;
  // A heading with an id gets #id on its page URL; for example "top" gives index.html#top, while
  // Second without an id gets the bare page URL.
  EXPECT_EQ(Text(saved.GetValue("Contents/The - Manual/Start here")), Url(site / "index.html") + "#top")
      << ReadFile(dir / "Books" / "Manual.plist");
  EXPECT_EQ(Text(saved.GetValue("Contents/The - Manual/Second")), Url(site / "index.html"));
  EXPECT_EQ(Text(saved.GetValue("Contents/Next/Long heading")),
            Url(site / "more" / "next page.html") + "#" + tail);
  // Two pages: the start page and the linked one; outside.html is above the book's folder and is
  // never read.
  EXPECT_EQ(saved.GetCountAtKey("Contents"), 2);  // the page outside the book is not walked
  EXPECT_EQ(saved.GetCountAtKey("Contents/Next"), 1);
}

TEST(Books, IndexingReportsAndRecoversFromFailures) {
  fs::path dir = Scratch("failures");
  // The start page does not exist, so php exits with status 1.
  WriteFile(dir / "Gone.plist", Plist("<key>URL</key><string>/no/such/page.html</string>\n"));
  TBookList list;
  BookInfo* book = list.NewBook(Ref(dir / "Gone.plist"));
  // A start page that cannot be read: the failure is said, not "finished".
  EXPECT_EQ(RunIndexer(book, list, "/usr/bin/php", Indexer()),
            std::vector<std::string>{"Indexing for book \"Gone\" did not finish: the indexer ended with status 1."});
  // The script prints one page line and then kills its own shell with SIGTERM, ending on a signal
  // instead of an exit status.
  fs::path killer = dir / "killed.sh";
  WriteFile(killer, "echo '#PAGE:Kept|x'\nkill -TERM $$\n");
  EXPECT_EQ(RunIndexer(book, list, "/bin/sh", killer.string()),
            std::vector<std::string>{"Indexing for book \"Gone\" was stopped before it finished."});
  // Output received before the stop is still saved into the book file.
  EXPECT_NE(ReadFile(dir / "Gone.plist").find("<key>Kept</key>"), std::string::npos);  // what was found is saved
  // No interpreter: nothing starts, and the book is not left marked.
  EXPECT_EQ(RunIndexer(book, list, "/no/such/php", Indexer()), std::vector<std::string>{"<not started>"});
  EXPECT_FALSE(book->indexing);
  EXPECT_EQ(list.indexing, nullptr);
  // One book at a time.
  book->indexing = true;
  EXPECT_EQ(RunIndexer(book, list, "/usr/bin/php", Indexer()), std::vector<std::string>{"<not started>"});
  book->indexing = false;
  // A book file that is gone by the end: the message names it.
  fs::path lost = dir / "Lost.plist";
  WriteFile(lost, Plist("<key>URL</key><string>/no/such/page.html</string>\n"));
  BookInfo* lostBook = list.NewBook(Ref(lost));
  fs::path script = dir / "slow.sh";
  // The script deletes the book file before printing, so the save at the end cannot write it and
  // the message names the path.
  WriteFile(script, "rm -f '" + lost.string() + "'\necho '#PAGE:P|x'\n");
  EXPECT_EQ(RunIndexer(lostBook, list, "/bin/sh", script.string()),
            std::vector<std::string>{"The book \"Lost\" could not be saved to \"" + lost.string() + "\"."});
}

TEST(Books, TheShippedBooksIndexWithTheBundledIndexer) {
  fs::path shipped = fs::path(getenv("QUORVEL_BUNDLE")) / "Contents" / "Resources" / "Books";
  fs::path dir = Scratch("shipped");
  // Copies go to scratch so indexing saves there and never into the bundle.
  for (const auto& item : fs::directory_iterator(shipped)) fs::copy_file(item.path(), dir / item.path().filename());
  TBookList list;
  list.LoadBooks(Ref(dir));
  std::vector<std::string> titles;
  for (BookInfo* b : list.books) titles.push_back(b->title.str());
  // Exactly these two shipped books, in this order.
  EXPECT_EQ(titles, (std::vector<std::string>{"Quorvel Help", "Users and Groups"}));
  for (BookInfo* b : list.books) {
    SCOPED_TRACE(b->title.str());
    HeadlessClearAlertLog();
    // Without interpreter and script arguments, IndexBook uses the bundled indexer under
    // /usr/bin/php.
    ASSERT_TRUE(IndexBook(b, &list));  // the bundled indexer under /usr/bin/php
    // Waiting on the indexing flag here, since completion is reported through an alert rather than
    // a callback.
    for (int i = 0; i < 600 && b->indexing; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
    EXPECT_FALSE(b->indexing);
    EXPECT_GT(b->list->GetCountAtKey("Contents"), 0);
    std::vector<HeadlessAlertRecord> alerts = HeadlessCopyAlertLog();
    // One alert per book: the finishing message and nothing else.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].explanation, "Indexing for book \"" + b->title.str() + "\" has finished.");
  }
  // The freshly indexed books can be searched for an exact chapter name.
  EXPECT_FALSE(SearchBooks(list, "^Projects$").empty());
}

}  // namespace
