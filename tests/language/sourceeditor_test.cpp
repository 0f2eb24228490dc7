// The source editor over a real text view and the shipped languages: a PHP
// file opened and coloured with its symbols, keystrokes through the macro
// library's key filter and the typing helpers, each edit's re-parse (a paste
// over a selection too), a whole-text re-parse after the text changed
// unseen, the functions menu, and the parser driver's batch queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/CFRef.h"
#include "CFURL.h"
#include "DynamicParser.h"
#include "HeadlessHost.h"
#include "IBCarbonRuntime.h"
#include "MacHelp.h"
#include "PascalCarbonCommon.h"
#include "TQVEditorUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWASTEViewUnit.h"
#include "fixtures/CodeSenseFixture.h"
#include "fixtures/EditorFixture.h"
#include "plinthora/Plinthora.h"
#include "CommandEvents.h"

using namespace codesensetest;
using namespace editortest;

namespace {


bool SameColour(const RGBColor& a, const RGBColor& b) { return CompareRGBColor(a, b); }

struct EditorTest : IndexedEditorTest<TWASTEDocument> {
  TCodeSenseLibrary* macros = nullptr;

  void SetUp() override {
    IndexedEditorTest::SetUp();
    WriteText(scratch + "/common.macros.plist",
              Library({{"hello", "macro", "Hello, $CURSOR world", "", ""}}));
    macros = new TCodeSenseLibrary();
    macros->LoadLibrary(RefOf(scratch + "/common.macros.plist"));
  }
  void TearDown() override {
    if (editor != nullptr) editor->ReleaseViewObject();
    if (document != nullptr) document->Release();
    editor = nullptr;
    document = nullptr;
    if (macros != nullptr) macros->Free();
    IndexedEditorTest::TearDown();
  }

  // Opens the file in a new editor and waits for its full parse.
  void Open(const std::string& name, const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor(name, text, true, macros));
    editor->AddModeMenu();
    editor->AddMacroMenu();
    editor->Load();
    Finish();
    // Moving the insertion point chooses the language under it.
    editor->SetSyntaxMode("default", false);
  }
  SInt32 Find(const std::string& what, int nth = 1) {
    const std::string text = TextOf(we);
    size_t at = std::string::npos, from = 0;
    for (int i = 0; i < nth; ++i, from = at + 1) at = text.find(what, from);
    EXPECT_NE(at, std::string::npos) << what;
    return SInt32(at);
  }
  RGBColor ColourAt(SInt32 offset) { return GetOffsetColor(offset, we); }
  bool Plain(SInt32 offset) { return SameColour(ColourAt(offset), editor->GetController()->nilColor); }
  void Type(const std::string& keys) {
    for (char c : keys) {
      UniChar ch = UniChar(c);
      UInt32 code = c == '\r' ? UInt32(kCodeSenseReturnKey) : c == '\t' ? UInt32(kCodeSenseTabKey) : 0;
      WETextInput(&ch, 1, code, 0, we);
    }
  }
  std::string Marked() {
    std::string text = TextOf(we);
    SInt32 start = 0, end = 0;
    WEGetSelection(&start, &end, we);
    return text.insert(size_t(start), "|");
  }
  // The mode follows the language under the insertion point, as the view's
  // cursor tracking makes it (the pane's window is never shown here).
  void Select(SInt32 offset) {
    WESetSelection(offset, offset, we);
    editor->SetSyntaxMode(Str255(editor->GetController()->GetEmbeddedLanguage(offset)), false);
  }
  std::vector<std::string> MenuTitles(MenuRef menu) {
    std::vector<std::string> titles;
    for (UInt16 i = 1; i <= CountMenuItems(menu); ++i) {
      CFStringRef title = nullptr;
      CopyMenuItemTextAsCFString(menu, i, &title);
      titles.push_back(Utf8(title));
      if (title) CFRelease(title);
    }
    return titles;
  }
};

// The items of a menu that carry a mark.
std::vector<MenuItemIndex> MarkedItems(MenuRef menu) {
  std::vector<MenuItemIndex> marked;
  for (MenuItemIndex i = MenuFirstMarkedItem(menu); i != 0; i = MenuFirstMarkedItem(menu, i)) marked.push_back(i);
  return marked;
}

const char* const kPage =
    "<html>\n"
    "<?php\n"
    "function beta() { echo 1; }\n"
    "function alpha() { return 2; }\n"
    "$name = 'text';\n"
    "?>\n"
    "</html>\n";

// The function the insertion point is in carries the check mark; a menu
// never opened makes its items only once one is to be marked.
TEST_F(EditorTest, TheFunctionsMenuChecksTheFunctionOfTheInsertionPoint) {
  Open("page.php", kPage);
  ASSERT_NE(editor->functionsMenu, nullptr);
  EXPECT_TRUE(MenuItemsPending(editor->functionsMenu));  // never opened: no items held yet
  EXPECT_EQ(CountMenuItems(editor->functionsMenu), 2);
  // The view reports where the insertion point went on its next tick.
  WEActivate(we);
  auto moveTo = [&](SInt32 offset) {
    Select(offset);
    HeadlessAdvanceClock(0.5);
  };
  moveTo(Find("$name"));  // in no function: nothing to mark, nothing made
  EXPECT_TRUE(MenuItemsPending(editor->functionsMenu));
  moveTo(Find("beta") + 1);
  EXPECT_FALSE(MenuItemsPending(editor->functionsMenu));
  EXPECT_EQ(MarkedItems(editor->functionsMenu), std::vector<MenuItemIndex>{2});
  moveTo(Find("alpha") + 1);
  EXPECT_EQ(MarkedItems(editor->functionsMenu), std::vector<MenuItemIndex>{1});
  moveTo(Find("$name"));
  EXPECT_EQ(MarkedItems(editor->functionsMenu), std::vector<MenuItemIndex>{});
}

TEST_F(EditorTest, AnOpenedFileIsColouredAndItsSymbolsListed) {
  Open("page.php", kPage);
  std::string shown = kPage;
  for (char& c : shown)
    if (c == '\n') c = '\r';
  EXPECT_EQ(TextOf(we), shown);
  EXPECT_FALSE(Plain(Find("function")));        // a keyword
  EXPECT_FALSE(Plain(Find("'text'") + 1));      // a string
  EXPECT_FALSE(SameColour(ColourAt(Find("function")), ColourAt(Find("'text'") + 1)));
  EXPECT_FALSE(document->modified);
  // The functions menu lists the file's functions, alphabetically.
  ASSERT_NE(editor->functionsMenu, nullptr);
  EXPECT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"alpha", "beta"}));
  MenuCommand command = 0;
  GetMenuItemCommandID(editor->functionsMenu, 1, &command);
  EXPECT_EQ(command, MenuCommand(kHICommandFindSymbol));
  EXPECT_EQ(editor->FindSymbolMenuItem("beta"), 2);
  EXPECT_EQ(editor->FindSymbolMenuItem("gamma"), 0);
  // Each item's help tag is the line that declares it.
  for (MenuItemIndex item : {1, 2}) {
    HMHelpContentRec help{};
    ASSERT_EQ(HMGetMenuItemHelpContent(editor->functionsMenu, item, &help), noErr);
    CFStringRef text = HMCopyHelpContentText(&help, false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(CFStringToPascal(text).str(), item == 1 ? "function alpha(" : "function beta(");
    CFRelease(text);
    CFRelease(help.content[kHMMinimumContentIndex].u.tagCFString);
  }
  // The mode menu checks the file's language, and ends with the encoding
  // the file was read in.
  const std::vector<std::string> modes = MenuTitles(editor->modeMenu);
  ASSERT_EQ(modes.size(), size_t(Languages()->GetLibraryCount()) + 2);
  EXPECT_EQ(modes.back(), "Encoding: UTF-8, LF");
}

// The mode menu's check is the document's language wherever the insertion
// point is (the mode in force follows the language under it): a PHP page
// shows PHP in its HTML too, a style sheet CSS; a mode the user chose shows
// until Revert lets it go.
TEST_F(EditorTest, TheModeMenuChecksTheDocumentsLanguage) {
  struct Case {
    const char* name;
    const char* text;
    const char* places[2];
    const char* shown;
  } cases[] = {
      {"page.php", kPage, {"<html>", "beta"}, "PHP"},
      {"style.css", "a { color: red; }\np { margin: 0; }\n", {"a {", "margin"}, "CSS"},
      {"page.html", "<html>\n<?php echo 1; ?>\n</html>\n", {"<html>", "echo"}, "HTML"},
  };
  auto checked = [&] {
    const std::vector<MenuItemIndex> marked = MarkedItems(editor->modeMenu);
    return marked.size() == 1 ? MenuTitles(editor->modeMenu)[marked[0] - 1] : std::string("(none)");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.name, c.text);
    EXPECT_EQ(checked(), c.shown);
    for (const char* place : c.places) {
      Select(Find(place));
      EXPECT_EQ(checked(), c.shown) << place;
    }
    editor->ReleaseViewObject();
    document->Release();
    editor = nullptr;
    document = nullptr;
  }
  Open("page.php", kPage);
  editor->modeName = "javascript";
  editor->SetSyntaxMode("javascript", true);
  Finish();
  Select(Find("<html>"));
  EXPECT_EQ(checked(), "JavaScript");
}

// The colours a re-parse gives are no step of the user's: edits of a
// coloured file are undone and redone one by one, with time for the view's
// work between them.
TEST_F(EditorTest, EditsOfAColouredFileAreUndoneOneByOne) {
  Open("page.php", kPage);
  WEActivate(we);
  std::vector<std::string> states{TextOf(we)};
  auto edit = [&](const std::string& at, const std::string& keys) {
    WESetSelection(Find(at), Find(at) + 1, we);
    for (char c : keys) {
      UniChar ch = UniChar(c);
      WETextInput(&ch, 1, 0, 0, we);
    }
    HeadlessAdvanceClock(1.0);
    states.push_back(TextOf(we));
  };
  edit("beta", "    b");
  edit("= 'text'", "=");
  edit("alpha()", "$x, a");
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_EQ(WEUndo(we), noErr) << i;
    HeadlessAdvanceClock(1.0);
    EXPECT_EQ(TextOf(we), states[i - 1]) << i;
  }
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_EQ(WERedo(we), noErr) << i;
    HeadlessAdvanceClock(1.0);
    EXPECT_EQ(TextOf(we), states[i]) << i;
  }
}

// The tab width of the preferences moves the drawn tab stops.
TEST_F(EditorTest, TheTabWidthMovesTheTabStops) {
  Open("tabs.php", "\tx\n    x\n");
  LongPt start{}, tab{}, spaces{};
  SInt16 height = 0;
  WEGetPoint(0, 1, &start, &height, we);
  WEGetPoint(7, 1, &spaces, &height, we);  // after the four spaces
  for (SInt16 width : {4, 16}) {
    editor->SetTabWidth(width);
    WEGetPoint(1, 1, &tab, &height, we);
    EXPECT_NEAR(tab.h - start.h, (spaces.h - start.h) * width / 4, 2) << width;
  }
}

// A function chosen in the functions menu is selected in this very file, a
// file of a project or of none (whose symbols name it by another key).
TEST_F(EditorTest, AChosenFunctionIsSelectedWhereItIsDeclared) {
  for (const char* root : {"", "/index"}) {
    SCOPED_TRACE(*root ? "a file of no project" : "a file of the project");
    index->SetRoot(RefOf(scratch + root));
    Open(*root ? "elsewhere.php" : "page.php", kPage);
    ASSERT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"alpha", "beta"}));
    editor->HandleFindSymbolCommand(MenuItemCommand(kHICommandFindSymbol, editor->functionsMenu, 2));
    SInt32 start = 0, end = 0;
    WEGetSelection(&start, &end, we);
    EXPECT_EQ(start, Find("function beta"));
    EXPECT_EQ(end, Find("function alpha"));
    editor->ReleaseViewObject();
    editor = nullptr;
    document->Release();
    document = nullptr;
  }
}

// The symbols follow the text: after a change of many characters, or a
// pause in typing, the text is parsed whole in the main loop's idle slices
// and the functions menu shows what it declares now; typing meanwhile is
// not held up, and the choice leads to the symbol's current line. Symbols of
// text not saved leave the file marked as changed in the index.
TEST_F(EditorTest, TheFunctionsMenuFollowsTheText) {
  Open("page.php", kPage);
  ASSERT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"alpha", "beta"}));
  // A change of many characters: soon after.
  const std::string added = "\rfunction gamma() { }\r";
  WEPut(Find("$name"), Find("$name"), added.data(), added.size(), kTextEncodingMacRoman, 0, 0, nullptr, nullptr, we);
  EXPECT_TRUE(editor->SymbolsPending());
  EXPECT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"alpha", "beta"}));
  for (int i = 0; i < 1000 && editor->SymbolsPending(); ++i) HeadlessAdvanceClock(0.01);
  for (int i = 0; i < 1000 && MenuTitles(editor->functionsMenu).size() < 3; ++i) HeadlessAdvanceClock(0.01);
  EXPECT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_FALSE(editor->parser->busy);  // the editor's own driver took no part
  // Typing a new name: nothing before the pause, the new name after it.
  const SInt32 beta = Find("beta");
  WESetSelection(beta, beta + 4, we);
  Type("delta");
  EXPECT_TRUE(editor->SymbolsPending());
  HeadlessAdvanceClock(TSourceEditor::kSymbolsTypingDelay / 2);
  EXPECT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  for (int i = 0; i < 1000 && MenuTitles(editor->functionsMenu)[1] != "delta"; ++i) HeadlessAdvanceClock(0.01);
  EXPECT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"alpha", "delta", "gamma"}));
  editor->HandleFindSymbolCommand(MenuItemCommand(kHICommandFindSymbol, editor->functionsMenu, 2));
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  EXPECT_EQ(start, Find("function delta"));
  // The index holds the text's symbols, and says the file is not parsed as it is on disk.
  FileDescriptorPtr descriptor = index->GetDescriptor("page.php");
  ASSERT_NE(descriptor, nullptr);
  SymbolInfoPtr found = nullptr;
  EXPECT_TRUE(descriptor->symbolTable->Find("gamma", found));
  EXPECT_FALSE(descriptor->symbolTable->Find("beta", found));
  EXPECT_TRUE(index->GetSymbol("delta", found));
  EXPECT_FALSE(index->GetSymbol("beta", found));
  EXPECT_TRUE(descriptor->modifiedDate.empty());
  // A change finished at once when asked for.
  WESetSelection(Find("gamma"), Find("gamma") + 5, we);
  Type("omega");
  EXPECT_TRUE(editor->FinishSymbols());
  EXPECT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"alpha", "delta", "omega"}));
  EXPECT_FALSE(editor->FinishSymbols());
}

// Each symbol leads to its own declaration: of two methods declared by the
// same text, each to its line (not both to the last), and right after an
// edit moved them, to where they are now.
TEST_F(EditorTest, ASymbolLeadsToItsOwnDeclaration) {
  Open("two.php",
       "<?php\n"
       "class A {\n"
       "  function __construct() { }\n"
       "}\n"
       "class B {\n"
       "  function __construct() { }\n"
       "}\n");
  // A, A___construct, B, B___construct (the classes' names first, as the
  // menu sorts by name and keeps the file's order among equal ones).
  const std::vector<std::string> titles = MenuTitles(editor->functionsMenu);
  ASSERT_EQ(titles.size(), 4u);
  auto choose = [&](const std::string& title) {
    const auto at = std::find(titles.begin(), titles.end(), title);
    ASSERT_NE(at, titles.end()) << title;
    editor->HandleFindSymbolCommand(
        MenuItemCommand(kHICommandFindSymbol, editor->functionsMenu, MenuItemIndex(at - titles.begin() + 1)));
  };
  auto selectedLine = [&] {
    SInt32 start = 0, end = 0;
    WEGetSelection(&start, &end, we);
    return int(WEOffsetToLine(start, we)) + 1;
  };
  choose("A___construct");
  EXPECT_EQ(selectedLine(), 3);
  choose("B___construct");
  EXPECT_EQ(selectedLine(), 6);
  // Two lines typed above both: the menu is chosen from before the pause.
  WESetSelection(Find("class A"), Find("class A"), we);
  Type("// one\r// two\r");
  ASSERT_TRUE(editor->SymbolsPending());
  choose("A___construct");
  EXPECT_EQ(selectedLine(), 5);
}

TEST_F(EditorTest, KeystrokesGoThroughTheTypingHelpersAndTheMacros) {
  Open("keys.php", "<html>\n\n</html>\n");
  struct Case {
    const char* what;
    const char* keys;
    const char* after;
  } cases[] = {
      {"a php block", "<?", "<html>\r<?php |?>\r</html>\r"},
      {"a bracket pair", "(", "<html>\r(|)\r</html>\r"},
      {"a macro and Tab", "[hello", "<html>\r[hello|]\r</html>\r"},
  };
  for (const Case& c : cases) {
    WasteSetFluxState(editor->view->control, false);
    WEPut(0, WEGetTextLength(we), "<html>\r\r</html>\r", 16, kTextEncodingMacRoman, 0, 0, nullptr, nullptr, we);
    WasteSetFluxState(editor->view->control, true);
    Select(7);
    Type(c.keys);
    EXPECT_EQ(Marked(), c.after) << c.what;
  }
  // Past the paired "]", Tab runs the command.
  Select(Find("]") + 1);
  Type("\t");
  EXPECT_EQ(Marked(), "<html>\rHello, | world\r</html>\r");
  // Return between braces opens an indented block.
  WasteSetFluxState(editor->view->control, false);
  WEPut(0, WEGetTextLength(we), "<?php\rif (1) {}\r?>", 18, kTextEncodingMacRoman, 0, 0, nullptr, nullptr, we);
  WasteSetFluxState(editor->view->control, true);
  Select(14);
  Type("\r");
  EXPECT_EQ(Marked(), "<?php\rif (1) {\r\t|\r}\r?>");
}

TEST_F(EditorTest, AnEditReparsesItsStretch) {
  Open("edit.php", kPage);
  const RGBColor keyword = ColourAt(Find("echo"));
  // Typing a keyword on a new line inside the PHP block colours it.
  const SInt32 at = Find("$name");
  Select(at);
  Type("echo 3;\r");
  EXPECT_TRUE(SameColour(ColourAt(Find("echo", 2)), keyword));
  EXPECT_TRUE(document->modified);
  // A word typed over the keyword's end is no keyword any more.
  Select(Find("echo", 2) + 4);
  Type("x");
  EXPECT_FALSE(SameColour(ColourAt(Find("echox")), keyword));
  // A paste over a selection: the new text first, then the removal.
  const SInt32 word = Find("echox");
  WEPut(word, word + 5, "return", 6, kTextEncodingMacRoman, 0, 0, nullptr, nullptr, we);
  EXPECT_TRUE(SameColour(ColourAt(Find("return", 2)), ColourAt(Find("return", 1))));
  EXPECT_FALSE(Plain(Find("return", 2)));
  // The string's colour is where it was.
  EXPECT_FALSE(Plain(Find("'text'") + 1));
}

TEST_F(EditorTest, AWholeTextReparseResetsTheStylesFirst) {
  Open("whole.php", kPage);
  Select(Find("$name"));
  Type("x");  // an edit re-parsed on its own
  // The text changes while nothing listens: "echo" stays coloured.
  const SInt32 echo = Find("echo");
  WasteSetFluxState(editor->view->control, false);
  WEPut(echo, echo + 4, "ecko", 4, kTextEncodingMacRoman, 0, 0, nullptr, nullptr, we);
  WasteSetFluxState(editor->view->control, true);
  ASSERT_FALSE(Plain(echo));
  editor->Refresh();
  Finish();
  EXPECT_TRUE(Plain(echo)) << "a whole-text parse leaves no colour of the text before";
  EXPECT_FALSE(Plain(Find("function")));
}

// The items keep no declaration text: each takes its own symbol's from the
// file's table, also where names repeat, and after the file's symbols were
// made again.
TEST_F(EditorTest, FunctionsMenuItemsShowTheirOwnDeclarations) {
  Open("help.php",
       "<?php\n"
       "function bravo() {}\n"
       "class Zed {\n"
       "  static function   bravo($x) {}\n"
       "}\n"
       "?>\n");
  auto help = [&](MenuItemIndex item) {
    HMHelpContentRec content{};
    if (HMGetMenuItemHelpContent(editor->functionsMenu, item, &content) != noErr) return std::string("<none>");
    CFStringRef text = HMCopyHelpContentText(&content, false);
    const std::string shown = text != nullptr ? CFStringToPascal(text).str() : "<none>";
    if (text != nullptr) CFRelease(text);
    CFRelease(content.content[kHMMinimumContentIndex].u.tagCFString);
    return shown;
  };
  EXPECT_EQ(MenuTitles(editor->functionsMenu), (std::vector<std::string>{"bravo", "Zed_bravo", "Zed"}));
  EXPECT_EQ(help(1), "function bravo(");
  EXPECT_EQ(help(2), "function   bravo(");
  editor->Refresh();
  Finish();
  EXPECT_EQ(help(2), "function   bravo(");
  SymbolInfo symbol{};
  ASSERT_TRUE(editor->GetMenuItemSymbol(editor->functionsMenu, 2, symbol));
  EXPECT_EQ(symbol.parentName.str(), "Zed");
  EXPECT_EQ(symbol.source.str(), "function   bravo(");
}

TEST_F(EditorTest, TheFunctionsMenuIsSortedStably) {
  // A function and a method of one name.
  Open("sort.php",
       "<?php\n"
       "function Delta() {}\n"
       "function charlie() {}\n"
       "function bravo() {}\n"
       "function Alpha() {}\n"
       "class Zed { function bravo() {} }\n"
       "?>\n");
  const std::vector<std::string> titles = MenuTitles(editor->functionsMenu);
  // Sorted on the names without regard to case; the two "bravo" keep the
  // order of the symbol table.
  EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "bravo", "Zed_bravo", "charlie", "Delta", "Zed"}));
  std::vector<std::string> parents;
  for (UInt16 item : {2, 3}) {
    SymbolInfo symbol{};
    ASSERT_TRUE(editor->GetMenuItemSymbol(editor->functionsMenu, item, symbol));
    parents.push_back(symbol.parentName.str());
  }
  EXPECT_EQ(parents, (std::vector<std::string>{"", "Zed"}));
}

// ---------------------------------------------------------------------------
// The driver

struct DriverTest : ScratchTest {
  std::vector<std::string> started;
  int released = 0;
  TSyntaxParser* appendTo = nullptr;  // gets d.html when the first parse starts
  SyntaxParserSource late;
  static void Notify(FileDescriptorPtr, const SyntaxParserSource& source, SInt16 kind, void*, void* context) {
    auto* self = static_cast<DriverTest*>(context);
    if (kind == kSyntaxParserNotifyStarted) {
      self->started.push_back(FSGetActualName(source.file).str());
      if (self->appendTo != nullptr) self->appendTo->AppendFile(self->late);
      self->appendTo = nullptr;
    }
    if (kind == kSyntaxParserNotifyReleased) ++self->released;
  }
  TSyntaxParser* NewDriver() {
    HeadlessUseVirtualClock(true);
    auto* driver = new TSyntaxParser();
    SyntaxParserDestination destination;
    destination.collection = Languages();
    destination.notification = Notify;
    destination.userData = this;
    driver->SetDestination(destination);
    return driver;
  }
  SyntaxParserSource SourceOf(const std::string& name, const std::string& text) {
    WriteText(scratch + "/" + name, text);
    SyntaxParserSource source;
    source.file = RefOf(scratch + "/" + name);
    return source;
  }
  void Run(TSyntaxParser* driver) {
    for (int i = 0; i < 100000 && driver->busy; ++i) HeadlessAdvanceClock(0.001);
  }
};

TEST_F(DriverTest, TheQueueIsParsedFromItsEnd) {
  TSyntaxParser* driver = NewDriver();
  for (const char* name : {"a.php", "b.js", "c.css"}) driver->AppendFile(SourceOf(name, "x y z\n"));
  // A file appended while the batch runs is parsed too, and every file once.
  late = SourceOf("d.html", "<p>x</p>\n");
  appendTo = driver;
  driver->ParseBatch(kSyntaxParserAsynchMode);
  Run(driver);
  EXPECT_FALSE(driver->busy);
  EXPECT_EQ(driver->GetQueueCount(), 0);
  EXPECT_EQ(started, (std::vector<std::string>{"c.css", "d.html", "b.js", "a.php"}));
  EXPECT_EQ(released, 1);
  driver->Free();
}

TEST_F(DriverTest, BatchesThatParseNothing) {
  TSyntaxParser* driver = NewDriver();
  // Without the asynchronous mode nothing is parsed.
  driver->AppendFile(SourceOf("a.php", "x\n"));
  driver->ParseBatch(0);
  HeadlessAdvanceClock(0.1);
  EXPECT_TRUE(started.empty());
  driver->Release();
  released = 0;
  // An empty asynchronous batch releases itself at once.
  driver->ParseBatch(kSyntaxParserAsynchMode);
  EXPECT_EQ(driver->lastError, -1);
  EXPECT_FALSE(driver->busy);
  EXPECT_EQ(released, 1);
  // A file no language reads is dropped and the next one parsed.
  driver->AppendFile(SourceOf("b.php", "x\n"));
  driver->AppendFile(SourceOf("notes.unknown", "x\n"));
  driver->ParseBatch(kSyntaxParserAsynchMode);
  Run(driver);
  EXPECT_EQ(started, std::vector<std::string>{"b.php"});
  driver->Free();
}

}  // namespace
