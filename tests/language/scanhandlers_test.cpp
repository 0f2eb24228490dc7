// The scan engine's class handlers: what each definition class styles, marks
// and opens, on the fixture language.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "TFileSystemUnit.h"
#include "fixtures/ScanFixture.h"

using namespace scanfix;

namespace {

// A piece of the text and the style slot it must carry (0: no style).
struct Expect {
  const char* piece;
  SInt16 slot;
  // Needed when a piece occurs more than once. In "inner <?x inner 'ab' ?> inner", from 5 skips
  // the "inner" at 0 and finds the one at 10. From 20 finds the one at 24, past the closing "?>"
  // at 21.
  size_t from = 0;  // where to start looking for the piece
};

// One parse of text with the fixture language. The name labels failures through SCOPED_TRACE, and
// options is passed through to ParseText unchanged.
struct StyleCase {
  const char* name;
  std::string text;
  std::vector<Expect> expected;
  // 0 gives the default processing; only the last case sets kSyntaxParserProcessDisableActions.
  SyntaxParserProcessOptions options = 0;
};

// For each expectation, finds the piece in the recorded text and checks every character of it. A
// piece styled on only some of its characters fails with the offset of each wrong one.
void CheckStyles(const StyleCase& c, RecordingSyntaxController& controller) {
  // The controller's own copy of the text, not the case's. The recorded attributes are indexed by
  // offsets into this copy.
  const std::u16string& text = controller.text;
  for (const Expect& e : c.expected) {
    const std::string piece(e.piece);
    const std::u16string wide(piece.begin(), piece.end());
    const size_t at = text.find(wide, e.from);
    ASSERT_NE(at, std::u16string::npos) << "piece " << piece;
    for (size_t i = at; i < at + wide.size(); ++i) {
      const auto& a = controller.attributes[i];
      // Slot 0 means no style at all, whatever color the character carries.
      if (e.slot == 0) {
        EXPECT_FALSE(a.styled) << "'" << piece << "' character " << i - at << " is styled";
      } else {
        // Being styled is not enough: the color must equal the one SlotColor gives for the slot,
        // compared with the controller's Same.
        EXPECT_TRUE(a.styled && RecordingSyntaxController::Same(a.color, SlotColor(e.slot)))
            << "'" << piece << "' character " << i - at << " lacks style " << e.slot;
      }
    }
  }
}

// The languages loaded for each test; tests take a library from it by name.
class ScanHandlersTest : public ::testing::Test {
 protected:
  Languages languages;
};

// Each case parses its own text from scratch with the scanfix library and checks only the pieces
// it lists. Characters not named in any piece are left unchecked.
TEST_F(ScanHandlersTest, DefinitionsStyleWhatTheyMatch) {
  // Slots: 2 class, 3 comment, 6 function, 9 keyword, 11 string, 12 variable,
  // 13 instance variable, 14 global variable, 17 numbers.
  const std::vector<StyleCase> cases = {
      {"escaped quote stays inside", "a\"b\\\"c\"d", {{"\"b\\\"c\"", 11}, {"a", 0}, {"d", 0}}},
      {"doubled escape closes", "x \"C:\\\\\" echo", {{"\"C:\\\\\"", 11}, {"echo", 9}}},
      {"line comment stops before the break", "x // c\recho", {{"// c", 3}, {"\r", 0}, {"echo", 9}}},
      {"open text read once", "/*/ x */ echo", {{"/*/ x */", 3}, {"echo", 9}}},
      {"close text read once", "/* a *//* b */ echo", {{"/* a *//* b */", 3}, {"echo", 9}}},
      {"end-of-text close", "echo @@ rest echo", {{"echo", 9}, {"@@ rest echo", 3}}},
      {"string open at the end", "echo \"abc", {{"\"abc", 11}}},
      {"anchored at line starts", "=begin\rif x\r=end\recho", {{"=begin\rif x\r=end", 3}, {"echo", 9, 10}}},
      {"anchored elsewhere is text", "x =begin y", {{"x =begin y", 0}}},
      {"keywords fold case", "ECHO Echo echo", {{"ECHO", 9}, {"Echo", 9}, {"echo", 9, 9}}},
      // A capital anywhere in a word of more than eight letters, the eighth
      // included; a word one letter short is none.
      {"long keywords fold case",
       "require_once REQUIRE_ONCE requirE_once require_oncE functioN require_onc x",
       {{"require_once", 9}, {"REQUIRE_ONCE", 9}, {"requirE_once", 9}, {"require_oncE", 9}, {"functioN", 9},
        {"require_onc ", 0}}},
      {"numbers in the empty context", "12345 x1", {{"12345", 17}, {"x1", 0}}},
      {"numbers inside a string are the string's", "\"12345\"", {{"\"12345\"", 11}}},
      {"nested styles win over the range", "`a if b`", {{"`a ", 11}, {"if", 9}, {" b`", 11}}},
      {"range word stands right before", "q{abc} echo", {{"q{abc}", 11}, {"echo", 9}}},
      {"range word apart is no range", "q {abc}", {{"q {abc}", 0}}},
      {"character prefix", "$abc x", {{"$abc", 12}, {"x", 0}}},
      {"prefixes keep working after offset 0", "$a $b", {{"$a", 12}, {"$b", 12}}},
      {"ignored prefix", "@ivar", {{"@", 0}, {"ivar", 13}}},
      {"word prefix names the next word", "var foo", {{"var ", 0}, {"foo", 14}}},
      {"expression names a word after blanks", "function  foo(x) {}", {{"function", 9}, {"  ", 0}, {"foo", 6}}},
      {"regular-expression expression", "class Bar {}", {{"class", 9}, {" ", 0}, {"Bar", 2}}},
      {"anonymous function names nothing", "function (x)", {{"function", 9}, {" (x)", 0}}},
      {"unknown embedded language is not entered", "<?missing echo ?>", {{"echo", 9}}},
      {"embedded language uses its own library", "inner <?x inner 'ab' ?> inner",
       {{"inner", 0}, {"inner", 9, 5}, {"'ab'", 11}, {"inner", 0, 20}}},
      {"actions off", "$abc echo", {{"$abc", 0}, {"echo", 9}}, kSyntaxParserProcessDisableActions},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSyntaxController controller(c.text.c_str());
    // A nonzero result ends the whole test, so the cases after a failing one are not parsed.
    ASSERT_EQ(ParseText(controller, languages.Get("scanfix"), {}, CFRangeMake(0, 0), false, c.options), 0);
    CheckStyles(c, controller);
  }
}

// A "$" in the scandollar library is read as part of the word it starts: all five characters of
// "$name" carry slot 12, and nothing after them is styled.
TEST_F(ScanHandlersTest, APrefixCharacterInsideAWordStylesTheWord) {
  RecordingSyntaxController controller("$name x");
  ASSERT_EQ(ParseText(controller, languages.Get("scandollar")), 0);
  CheckStyles({"", "", {{"$name", 12}, {" x", 0}}}, controller);
}

TEST_F(ScanHandlersTest, AnEmbeddedLanguageIsMarkedFromAfterItsOpeningToBeforeItsClosing) {
  const char* text = "ab <?x inner ?> cd";
  RecordingSyntaxController controller(text);
  ASSERT_EQ(ParseText(controller, languages.Get("scanfix")), 0);
  // Only the kApplyEmbeddedLanguage calls are kept. One "<?" ... "?>" pair must give exactly one
  // mark.
  const auto marks = controller.CallsOf(RecordingSyntaxController::kApplyEmbeddedLanguage);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].span.location, 4);   // the "?" after "<"
  EXPECT_EQ(marks[0].span.length, 14);    // the ">" is not marked
  EXPECT_EQ(marks[0].language.str(), "scaninner");
  // In "ab <?x inner ?> cd" the "<" is at 3 and the ">" at 14. The characters from 4 up to 14 are
  // "?x inner ?", so both delimiters' outer characters stay unmarked.
  EXPECT_EQ(controller.Slice(4, 14), "?x inner ?");

  // Still open at the end of the text: marked to the end.
  RecordingSyntaxController open("ab <?x inner");
  // "ab <?x inner" ends at offset 12 with no "?>" to close the language.
  ASSERT_EQ(ParseText(open, languages.Get("scanfix")), 0);
  const auto openMarks = open.CallsOf(RecordingSyntaxController::kApplyEmbeddedLanguage);
  ASSERT_EQ(openMarks.size(), 1u);
  EXPECT_EQ(openMarks[0].span.location, 4);
  // Only a bound is checked: the span may reach the end of the text, 12, but not beyond it.
  EXPECT_LE(openMarks[0].span.length, 12);
}

// Records the depth of each stack at every position.
struct Depths {
  // One entry per inspector call. After the shift in ParseDepths, entry i is the depth once
  // character i has been read.
  std::vector<SInt16> scopes, blocks, ranges;
};
// Inspector callback. userData is the Depths passed in the destination, and each call appends the
// three stack depths the process holds at that moment.
void RecordDepths(TSyntaxParserProcess* process, void* userData) {
  auto* d = static_cast<Depths*>(userData);
  d->scopes.push_back(process->data.scopeDepth);
  d->blocks.push_back(process->data.scopeBlockDepth);
  d->ranges.push_back(process->data.rangeDepth);
}

// Parses text with scanfix and RecordDepths as the inspector, then returns what was recorded.
Depths ParseDepths(Languages& languages, const std::string& text) {
  RecordingSyntaxController controller(text.c_str());
  Depths d;
  SyntaxParserDestination destination;
  destination.inspector = RecordDepths;
  destination.userData = &d;
  // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns a
  // value. A failed parse is reported, and the depths recorded so far are still returned.
  EXPECT_EQ(ParseText(controller, languages.Get("scanfix"), destination), 0);
  // The inspector runs before each character: shift so that [i] is the depth
  // after character i.
  for (auto* v : {&d.scopes, &d.blocks, &d.ranges})
    if (!v->empty()) v->erase(v->begin());
  return d;
}

TEST_F(ScanHandlersTest, ATrackedScopeEndsAtTheBraceThatBalancesItsFirst) {
  const std::string text = "module { {} {} } z";
  const Depths d = ParseDepths(languages, text);
  const size_t last = text.rfind('}');
  // Guards the indexing by last below.
  ASSERT_GT(d.scopes.size(), last);
  // In "module { {} {} } z", the depth is 1 from the "e" at 5 that ends the keyword to the blank
  // at 14. The inner pairs at 9–10 and 12–13 do not close the scope; the "}" at 15 does.
  for (size_t i = 5; i < last; ++i) EXPECT_EQ(d.scopes[i], 1) << "at " << i;
  EXPECT_EQ(d.scopes[last], 0);

  // Scope keywords match in their own case only.
  const Depths upper = ParseDepths(languages, "Module { x }");
  // "Module" with a capital opens nothing, so every recorded depth stays 0.
  for (SInt16 depth : upper.scopes) EXPECT_EQ(depth, 0);

  // A function opens a scope that its braces close.
  const std::string fn = "function fn() { { } } z";
  const Depths f = ParseDepths(languages, fn);
  const size_t fnEnd = fn.rfind('}');
  // In "function fn() { { } } z", the first "{" is at 14 and the last "}" at 20. The depth is
  // already 1 at 14 and holds through 19, the inner pair at 16 and 18 leaving it open.
  EXPECT_EQ(f.scopes[fn.find('{')], 1);
  EXPECT_EQ(f.scopes[fnEnd - 1], 1);
  EXPECT_EQ(f.scopes[fnEnd], 0);
}

TEST_F(ScanHandlersTest, ScopeBlocksOpenOnReservedWordsAndCloseOnTheirEnd) {
  const std::string text = "def a\r  x\rend z";
  const Depths d = ParseDepths(languages, text);
  // In "def a\r  x\rend z", offset 2 is the "f" ending "def" and offset 12 the "d" ending "end".
  // The depth is 1 after the first and 0 after the second.
  EXPECT_EQ(d.blocks[text.find("def") + 2], 1);
  EXPECT_EQ(d.blocks[text.find("end") + 2], 0);

  // "if" opens a block only at the start of a line.
  const Depths inline_if = ParseDepths(languages, "x if y");
  // An "if" after other text on its line leaves every block depth at 0.
  for (SInt16 depth : inline_if.blocks) EXPECT_EQ(depth, 0);
  const Depths line_if = ParseDepths(languages, "x\r  if y\rend");
  // Offset 5 is the "f" of the "if" that follows two blanks after the break; the final "end"
  // brings the depth back to 0.
  EXPECT_EQ(line_if.blocks[5], 1);
  EXPECT_EQ(line_if.blocks.back(), 0);

  // The "end" of a close text "=end" is not read again as a keyword.
  const Depths doc = ParseDepths(languages, "def a\r=begin\r=end\rz");
  // Only "def" opened a block. The "=begin" ... "=end" comment leaves it open, so the last depth
  // is 1.
  EXPECT_EQ(doc.blocks.back(), 1);
}

TEST_F(ScanHandlersTest, StacksHoldTenAndRefuseMore) {
  std::string ranges, blocks, scopes;
  // Twelve openings of each kind, two more than the stacks hold, each kind parsed in its own text.
  for (int i = 0; i < 12; ++i) {
    ranges += "(";
    blocks += "do ";
    scopes += "module { ";
  }
  const Depths r = ParseDepths(languages, ranges + "x");
  const Depths b = ParseDepths(languages, blocks + "x");
  const Depths s = ParseDepths(languages, scopes + "x");
  // Each kind is checked by the highest depth seen anywhere in its text.
  EXPECT_EQ(*std::max_element(r.ranges.begin(), r.ranges.end()), 10);
  EXPECT_EQ(*std::max_element(b.blocks.begin(), b.blocks.end()), 10);
  EXPECT_EQ(*std::max_element(s.scopes.begin(), s.scopes.end()), 10);
}

// --- Symbols and the project symbol index ----------------------------------

struct IndexedParse {
  // The value Create returned; when it is nonzero, no Run is made.
  SInt32 result;
  int tracked;  // ApplySymbol calls that carried a symbol
};

// Drives a process by hand from the file on disk. It calls Create with the scanfix library, the
// file, an optional controller and the index as destination. It then calls Run until a call
// returns something other than 1 or stopAfter calls have been made, and calls Free at the end. A
// negative stopAfter sets no limit.
IndexedParse ParseIntoIndex(Languages& languages, TFileSystem* index, const FSRef& file,
                            RecordingSyntaxController* controller = nullptr, int stopAfter = -1) {
  SyntaxParserSource source;
  source.library = languages.Get("scanfix");
  source.file = file;
  source.controller = controller;
  SyntaxParserDestination destination;
  destination.fileSystem = index;
  destination.collection = languages.collection.get();
  // Released through Free below, not by delete.
  auto* process = new TSyntaxParserProcess();
  IndexedParse r{process->Create(source, destination), 0};
  if (r.result == 0) {
    TSyntaxParserProcess* next = nullptr;
    // With stopAfter 3, at most three Run calls are made. The loop also ends on the first Run that
    // does not return 1.
    for (int runs = 0; stopAfter < 0 || runs < stopAfter; ++runs)
      if (process->Run(next) != 1) break;
  }
  process->Free();  // a parse stopped half way is freed the same way
  // Counted after Free, over every ApplySymbol call the controller recorded; calls with a null
  // symbol are not counted.
  if (controller != nullptr)
    for (const auto& call : controller->CallsOf(RecordingSyntaxController::kApplySymbol))
      if (call.symbol != nullptr) ++r.tracked;
  return r;
}

// Flattens a descriptor's symbol table into sorted (name, parent) pairs, so tables compare with ==
// whatever order the visit takes. A null descriptor or table gives an empty list.
std::vector<std::pair<std::string, std::string>> SymbolsOf(FileDescriptorPtr descriptor) {
  std::vector<std::pair<std::string, std::string>> out;
  if (descriptor == nullptr || descriptor->symbolTable == nullptr) return out;
  descriptor->symbolTable->ApplyFunction(
      [](SymbolInfoPtr info, CFTreeRef, void* context) {
        static_cast<std::vector<std::pair<std::string, std::string>>*>(context)->emplace_back(
            info->symbolName.str(), info->parentName.str());
      },
      &out);
  std::sort(out.begin(), out.end());
  return out;
}

// Adds an index whose store sits in an "index" folder inside the language folder, the root it
// indexes.
class ScanSymbolsTest : public ScanHandlersTest {
 protected:
  void SetUp() override {
    fs::create_directories(languages.folder.path() / "index");
    index = CreateFileSystem(MakeRef(languages.folder.path() / "index"), languages.collection.get(), nullptr);
    ASSERT_NE(index, nullptr);
    // Descriptors are then looked up by the path below this root, such as "cart.sf" or
    // "admin/index.sf".
    index->SetRoot(MakeRef(languages.folder.path()));
  }
  void TearDown() override { index->Release(); }
  TFileSystem* index = nullptr;
};

TEST_F(ScanSymbolsTest, AParseRecordsSymbolsHeadersAndDateOnceForAnUnchangedFile) {
  const std::string text =
      "class Cart {\r  function add(x) {}\r}\rvar total\rconst MAX_ITEMS;\rinclude \"other.sf\";\r";
  const fs::path path = languages.folder.Write("cart.sf", text);
  const FSRef file = MakeRef(path);
  // Sorted as SymbolsOf sorts, so capitals come first in byte order. "add" is the one symbol with
  // a parent, "Cart".
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Cart", ""}, {"MAX_ITEMS", ""}, {"add", "Cart"}, {"total", ""}};

  RecordingSyntaxController first;
  const IndexedParse one = ParseIntoIndex(languages, index, file, &first);
  ASSERT_EQ(one.result, 0);
  FileDescriptorPtr descriptor = index->GetDescriptor(Str63("cart.sf"));
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(SymbolsOf(descriptor), expected);
  EXPECT_FALSE(descriptor->modifiedDate.empty());
  // The include line gives the one header recorded.
  ASSERT_EQ(CFArrayGetCount(descriptor->headers), 1);
  SymbolInfoPtr global = nullptr;
  // Found through the index's global lookup, carrying slot 2, the class style.
  ASSERT_TRUE(index->GetSymbol(Str63("Cart"), global));
  EXPECT_EQ(global->styleIndex, 2);
  SymbolInfoPtr add = nullptr;
  ASSERT_TRUE(descriptor->symbolTable->Find(Str63("add"), add));
  // The source kept for a symbol is the declaring text, here up to and including the "(".
  EXPECT_EQ(add->source.str(), "function add(");
  // The function's name carries its symbol, and each scope its own over its
  // body, the inner one winning.
  EXPECT_EQ(one.tracked, 3);
  SymbolInfoPtr cart = nullptr;
  ASSERT_TRUE(descriptor->symbolTable->Find(Str63("Cart"), cart));
  // "Cart" and "add" point to their own symbols, and the "{}" of add's body points to add. "var",
  // outside every scope, points to nothing.
  EXPECT_EQ(first.attributes[text.find("Cart")].symbol, cart);
  EXPECT_EQ(first.attributes[text.find("add")].symbol, add);
  EXPECT_EQ(first.attributes[text.find("{}")].symbol, add);
  EXPECT_EQ(first.attributes[text.find("var")].symbol, nullptr);

  // The same file again: nothing is collected, the symbols are looked up.
  RecordingSyntaxController second;
  // The file is unchanged on disk, so a second parse must leave the symbols and the single header
  // as they were. It must still attach the same three symbols.
  const IndexedParse two = ParseIntoIndex(languages, index, file, &second);
  ASSERT_EQ(two.result, 0);
  EXPECT_EQ(SymbolsOf(index->GetDescriptor(Str63("cart.sf"))), expected);
  EXPECT_EQ(CFArrayGetCount(descriptor->headers), 1);
  EXPECT_EQ(two.tracked, 3);

  // A global symbol styles its uses in other files.
  const FSRef use = MakeRef(languages.folder.Write("use.sf", "x Cart y"));
  RecordingSyntaxController user;
  ASSERT_EQ(ParseIntoIndex(languages, index, use, &user).result, 0);
  CheckStyles({"", "", {{"Cart", 2}, {"x", 0}}}, user);
}

TEST_F(ScanSymbolsTest, FilesOfOneNameInDifferentFoldersKeepTheirOwnSymbols) {
  fs::create_directories(languages.folder.path() / "admin");
  fs::create_directories(languages.folder.path() / "shop");
  // Two files both named index.sf, each in its own folder and each declaring one class.
  const FSRef admin = MakeRef(languages.folder.Write("admin/index.sf", "class Users {\r}\r"));
  const FSRef shop = MakeRef(languages.folder.Write("shop/index.sf", "class Basket {\r}\r"));
  ASSERT_EQ(ParseIntoIndex(languages, index, admin, nullptr).result, 0);
  ASSERT_EQ(ParseIntoIndex(languages, index, shop, nullptr).result, 0);
  using Symbols = std::vector<std::pair<std::string, std::string>>;
  // Each descriptor keeps only its own class, neither parse overwriting the other's, and both
  // names are found by the global lookup.
  EXPECT_EQ(SymbolsOf(index->GetDescriptor(Str63("admin/index.sf"))), (Symbols{{"Users", ""}}));
  EXPECT_EQ(SymbolsOf(index->GetDescriptor(Str63("shop/index.sf"))), (Symbols{{"Basket", ""}}));
  SymbolInfoPtr found = nullptr;
  EXPECT_TRUE(index->GetSymbol(Str63("Users"), found));
  EXPECT_TRUE(index->GetSymbol(Str63("Basket"), found));
}

TEST_F(ScanSymbolsTest, AParseStoppedHalfWayLeavesTheFileToBeParsedAgain) {
  const fs::path path = languages.folder.Write("page.sf", "var first\r");
  const FSRef file = MakeRef(path);
  ASSERT_EQ(ParseIntoIndex(languages, index, file).result, 0);
  FileDescriptorPtr descriptor = index->GetDescriptor(Str63("page.sf"));
  ASSERT_NE(descriptor, nullptr);
  // Copied as a string, so that a later change to the descriptor's date can be seen.
  const std::string firstDate = descriptor->modifiedDate.str();

  // The file changes; a parse of it is stopped after a few characters.
  languages.folder.Write("page.sf", "var second\r");
  // An hour added to the write time, so the date on disk differs from the recorded one whatever
  // the timestamp resolution.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
  // Three Run calls, then Free: the parse ends unfinished and must leave the first recorded date
  // in place.
  ASSERT_EQ(ParseIntoIndex(languages, index, file, nullptr, 3).result, 0);
  EXPECT_EQ(descriptor->modifiedDate.str(), firstDate);

  // So the next parse still sees a changed file and collects its symbols.
  ASSERT_EQ(ParseIntoIndex(languages, index, file).result, 0);
  // The finished parse replaces "first" with "second" and records a new date.
  EXPECT_EQ(SymbolsOf(descriptor), (std::vector<std::pair<std::string, std::string>>{{"second", ""}}));
  EXPECT_NE(descriptor->modifiedDate.str(), firstDate);
}

// A view that, once the file's text reaches it, sees the file saved anew on
// disk: the save falls between the parse's read and its end.
class SavedWhileReadController : public RecordingSyntaxController {
 public:
  // The path to rewrite and the text to write into it, for the one save made during the parse.
  SavedWhileReadController(const fs::path& path, std::string text) : path_(path), text_(std::move(text)) {}
  // Records the inserted text first. On the first call only, it then rewrites the file and moves
  // its date an hour past the date it had before the write; later calls only record.
  void InsertText(const UniChar* chars, SInt32 length) override {
    RecordingSyntaxController::InsertText(chars, length);
    if (saved_) return;
    saved_ = true;
    const auto before = fs::last_write_time(path_);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text_;
    fs::last_write_time(path_, before + std::chrono::hours(1));
  }

 private:
  fs::path path_;
  std::string text_;
  bool saved_ = false;
};

TEST_F(ScanSymbolsTest, AFileSavedWhileItIsReadIsReadAgainNextTime) {
  using Symbols = std::vector<std::pair<std::string, std::string>>;
  // Run once for a file the index has never seen, and once for one it has already indexed.
  for (const bool known : {false, true}) {
    SCOPED_TRACE(known ? "a file the index knows" : "a new file");
    const std::string name = known ? "known.sf" : "new.sf";
    const fs::path path = languages.folder.Write(name, "var first\r");
    const FSRef file = MakeRef(path);
    if (known) {
      ASSERT_EQ(ParseIntoIndex(languages, index, file).result, 0);
      // Two hours back: the file on disk no longer has the date the first parse recorded, so the
      // parse with the view reads it. The save during that parse then dates it one hour back.
      fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(2));
    }
    SavedWhileReadController view(path, "var second\r");
    ASSERT_EQ(ParseIntoIndex(languages, index, file, &view).result, 0);
    FileDescriptorPtr descriptor = index->GetDescriptor(Str63(name));
    ASSERT_NE(descriptor, nullptr);
    // The symbols are those of the bytes read, and the file shows as changed.
    EXPECT_EQ(SymbolsOf(descriptor), (Symbols{{"first", ""}}));
    EXPECT_TRUE(index->GetFileModifiedWithFSRef(file));
    // So the next parse reads what was saved.
    ASSERT_EQ(ParseIntoIndex(languages, index, file).result, 0);
    // Only this later parse collects "second"; afterwards the recorded date matches the disk.
    EXPECT_EQ(SymbolsOf(descriptor), (Symbols{{"second", ""}}));
    EXPECT_FALSE(index->GetFileModifiedWithFSRef(file));
  }
}

// A file reached through a link is dated by what it shows: the target's
// date. The link's own date never moves when the target is edited, so an
// index that kept it would never read the edited file again.
TEST_F(ScanSymbolsTest, ALinkedFileEditedThroughItsTargetIsReadAgain) {
  using Symbols = std::vector<std::pair<std::string, std::string>>;
  fs::create_directories(languages.folder.path() / "shared");
  const fs::path target = languages.folder.Write("shared/real.sf", "var first\r");
  const fs::path link = languages.folder.path() / "linked.sf";
  // A relative link, resolved from the folder holding linked.sf into shared.
  fs::create_symlink("shared/real.sf", link);
  const FSRef file = MakeRef(link);
  ASSERT_EQ(ParseIntoIndex(languages, index, file).result, 0);
  // The descriptor is found under the link's name, not the target's.
  FileDescriptorPtr descriptor = index->GetDescriptor(Str63("linked.sf"));
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(SymbolsOf(descriptor), (Symbols{{"first", ""}}));
  EXPECT_FALSE(index->GetFileModifiedWithFSRef(file));

  // The target saved anew, an hour later; the link itself is untouched.
  const auto before = fs::last_write_time(target);
  std::ofstream(target, std::ios::binary | std::ios::trunc) << "var second\r";
  fs::last_write_time(target, before + std::chrono::hours(1));
  // The change shows through the link before any parse, though only the target was written.
  EXPECT_TRUE(index->GetFileModifiedWithFSRef(file));
  ASSERT_EQ(ParseIntoIndex(languages, index, file).result, 0);
  EXPECT_EQ(SymbolsOf(descriptor), (Symbols{{"second", ""}}));
  EXPECT_FALSE(index->GetFileModifiedWithFSRef(file));
}

// --- The shipped languages -----------------------------------------------------
// One small sample per language, parsed from its file as the program parses
// it (language from the file name, root language first), with the index.

struct ShippedCase {
  // The sample's file name; the language is taken from it.
  const char* file;
  std::string text;
  std::vector<Expect> styles;
  std::vector<std::pair<std::string, std::string>> symbols;  // (name, parent) that must be there
  std::vector<const char*> embedded;                            // languages marked, in order
};

TEST(ShippedLanguages, SamplesGetTheirStylesAndSymbols) {
  // Slots: 1 built-in function, 2 class, 3 comment, 4 constant, 5 element,
  // 6 function, 7 method, 9 keyword, 11 string, 12 variable, 13 instance
  // variable, 14 global variable, 15 tag title, 16 attribute, 17 numbers.
  const std::vector<ShippedCase> cases = {
      {"cart.php",
       "<html><body>\r<?php\rinclude 'lib.php';\r// note\rclass Cart extends Base {\r  const LIMIT = 10;\r"
       "  public function add($item, $n = 2) {\r    return strlen($item) + 42;\r  }\r}\r"
       "function total() { return null; }\r?>\r<p id=\"x\">hi</p>\r",
       {{"<body", 15}, {"include", 9}, {"'lib.php'", 11}, {"// note", 3}, {"Cart", 2}, {"add", 7},
        {"$item", 12}, {"strlen", 1}, {"42", 17}, {"total", 6}, {"null", 4}, {"<p", 15}},
       {{"Cart", ""}, {"add", "Cart"}, {"total", ""}},
       {"php"}},
      {"tool.pl",
       "#!/usr/bin/perl\ruse strict;\r# comment\rsub greet {\r  my ($name) = @_;\r"
       "  print \"Hello $name\";\r  return length($name) + 3;\r}\r",
       {{"# comment", 3}, {"sub", 9}, {"greet", 6}, {"$name", 12}, {"print", 1}, {"\"Hello ", 11}},
       {{"greet", ""}},
       {}},
      {"Shop.pm", "package Shop::Cart;\rsub add {\r  return 1;\r}\r",
       {{"package", 9}, {"Shop::Cart", 2}, {"add", 7}},
       {{"Shop::Cart", ""}, {"add", "Shop::Cart"}},
       {}},
      {"page.html",
       "<html>\r<!-- c -->\r<head><style>\rbody { color: red; }\r#main { margin: 0 }\r</style>\r"
       "<script>\rfunction go(a) { return \"s\"; }\r</script></head>\r<div id=\"main\">t</div>\r</html>\r",
       {{"<!-- c -->", 3}, {"<head", 15}, {"color", 16}, {"function", 9}, {"go", 6}, {"\"s\"", 11},
        {"<div", 15}},
       {{"go", ""}, {"#main", ""}},
       {"css", "javascript"}},
      {"data.xml", "<?xml version=\"1.0\"?>\r<!-- c -->\r<root a=\"1\"><item>t</item><![CDATA[ x ]]></root>\r",
       {{"<!-- c -->", 3}, {"<root", 15}, {"<![CDATA[ x ]]>", 11}},
       {},
       {}},
      {"site.css", "/* c */\rbody, #main .nav > a { color: #fff; }\r.box { width: 10px; }\r",
       {{"/* c */", 3}, {"body", 5}, {".nav", 2}, {"color", 16}, {"#fff", 4}, {".box", 2}},
       {{".box", ""}, {".nav", ""}},
       {}},
      {"app.js", "// c\rvar x = 1;\rfunction go(a, b) {\r  return 'q' + \"r\";\r}\rclass Shape { }\r",
       {{"// c", 3}, {"var", 9}, {"function", 9}, {"go", 6}, {"'q'", 11}, {"\"r\"", 11}, {"Shape", 2}},
       {{"go", ""}, {"Shape", ""}},
       {}},
      {"app.rb",
       "# c\rmodule Shop\r  class Cart < Base\r    def add(item)\r      @items << item\r    end\r  end\rend\r"
       "$glob = 1\r",
       {{"# c", 3}, {"module", 9}, {"Shop", 2}, {"Cart", 2}, {"def", 9}, {"add", 7}, {"@items", 13},
        {"end", 9}, {"$glob", 14}},
       {{"Shop", ""}, {"Cart", "Shop"}, {"add", "Cart"}},
       {}},
  };
  // One collection for all cases, every library loaded by name first. source.library is never set,
  // so the file name chooses the language.
  std::unique_ptr<TSyntaxCollection> collection(CreateSyntaxCollection(nullptr));
  for (const char* language : {"php", "perl", "html", "xml", "css", "javascript", "ruby"})
    collection->LoadLibrary(Str63(language));
  for (const ShippedCase& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh folder and index for each case, so no symbol of one sample reaches the next.
    TempFolder folder;
    fs::create_directories(folder.path() / "index");
    TFileSystem* index = CreateFileSystem(MakeRef(folder.path() / "index"), collection.get(), nullptr);
    index->SetRoot(MakeRef(folder.path()));
    RecordingSyntaxController controller;
    SyntaxParserSource source;
    source.file = MakeRef(folder.Write(c.file, c.text));
    source.controller = &controller;
    SyntaxParserDestination destination;
    destination.collection = collection.get();
    destination.fileSystem = index;
    auto* process = new TSyntaxParserProcess();
    // Create's result decides whether the process is run; Free is called either way.
    const SInt32 result = process->Create(source, destination);
    if (result == 0) RunToEnd(process);
    process->Free();
    EXPECT_EQ(result, 0);
    if (result == 0) {
      CheckStyles({c.file, c.text, c.styles}, controller);
      const auto symbols = SymbolsOf(index->GetDescriptor(Str63(c.file)));
      std::string found;
      // Every pair found, as " name<parent>", for the failure message only.
      for (const auto& [name, parent] : symbols) found += " " + name + "<" + parent + ">";
      // Expected symbols need only be present; extra symbols found do not fail the case.
      for (const auto& expected : c.symbols)
        EXPECT_NE(std::find(symbols.begin(), symbols.end(), expected), symbols.end())
            << "symbol " << expected.first << " under '" << expected.second << "'; found" << found;
      std::vector<std::string> marked;
      for (const auto& call : controller.CallsOf(RecordingSyntaxController::kApplyEmbeddedLanguage))
        marked.push_back(call.language.str());
      // The embedded languages must match exactly and in order; an empty list means nothing may be
      // marked.
      EXPECT_EQ(marked, std::vector<std::string>(c.embedded.begin(), c.embedded.end()));
    }
    // Each case's index is released before the next case creates its own.
    index->Release();
  }
}

}  // namespace
