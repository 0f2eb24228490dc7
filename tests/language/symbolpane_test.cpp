// The symbol panes over real list views from the program's interface files:
// a PHP file opened in a source editor lists its symbols in the symbol pane
// (methods under their class, in name order), choosing a row moves the
// editor to the symbol's line; the project symbol browser over an index
// compiled from real PHP files lists each kind its filter names, offers the
// indexed files in its files menu and opens a chosen symbol's file at its
// declaration.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../support/CFRef.h"
#include "ApplicationFramework.h"
#include "CFURL.h"
#include "DataBrowser.h"
#include "HICommonThemes.h"
#include "HeadlessHost.h"
#include "IBCarbonRuntime.h"
#include "TQVEditorUnit.h"
#include "TSymbolPaneUnit.h"
#include "TWASTEDocumentUnit.h"
#include "fixtures/CodeSenseFixture.h"
#include "fixtures/EditorFixture.h"
#include "plinthora/Plinthora.h"
#include "TestNib.h"
#include "ListViewRows.h"

using namespace codesensetest;
using namespace editortest;

namespace {

// The program's own interface files, read through a folder that holds only
// them (the resource folder's other content is not a bundle's layout).
IBNibRef ResourceNib(const char* name) {
  char source[PATH_MAX] = "";
  EXPECT_NE(realpath(QUORVEL_TEST_SOURCE_DIR "/../resources/Interface", source), nullptr);
  const std::string folder = MakeScratch();
  EXPECT_EQ(symlink(source, (folder + "/Interface").c_str()), 0);
  IBNibRef nib = OpenNib(folder, name);
  std::system(("rm -rf '" + folder + "'").c_str());
  return nib;
}


std::string NameOf(ControlRef view, DataBrowserItemID item) {
  NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), view);
  auto* info = node != nullptr ? static_cast<SymbolInfoPtr>(node->DATA) : nullptr;
  return info != nullptr ? info->symbolName.str() : "?";
}

// The rows as an outline: a row's children follow it, indented; "+" marks
// a row the list shows as a container.
std::string Outline(ControlRef view, DataBrowserItemID container = kDataBrowserNoItem, int depth = 0) {
  std::string out;
  for (DataBrowserItemID item : ListItems(view, container, false)) {
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), view);
    CFTreeRef tree = BrackenrowGetTree(view);
    CFTreeRef self = node != nullptr ? CFTreeRecurseGetChildAtIndex(tree, node->INDEX) : nullptr;
    const bool container = node != nullptr && (node->CONTAINER || (self != nullptr && self != tree &&
                                                                   CFTreeGetChildCount(self) > 0));
    out += std::string(size_t(depth) * 2, ' ') + (container ? "+" : "") + NameOf(view, item) + "\n";
    out += Outline(view, item, depth + 1);
  }
  return out;
}

DataBrowserItemID ItemNamed(ControlRef view, const std::string& name, DataBrowserItemID container = kDataBrowserNoItem) {
  for (DataBrowserItemID item : ListItems(view, container, false)) {
    if (NameOf(view, item) == name) return item;
    if (DataBrowserItemID inside = ItemNamed(view, name, item)) return inside;
  }
  return 0;
}

void Choose(ControlRef view, DataBrowserItemID item) {
  ASSERT_NE(item, 0u);
  ASSERT_EQ(SetDataBrowserSelectedItems(view, 1, &item, kDataBrowserItemsAssign), noErr);
}

const char* const kCartFile =
    "<?php\n"
    "define('LIMIT', 10);\n"
    "global $total;\n"
    "function zeta() { return 1; }\n"
    "class Cart {\n"
    "  function remove($id) { }\n"
    "  function add($item) { }\n"
    "}\n"
    "function Alpha($x) { return $x; }\n"
    "?>\n";

// ---------------------------------------------------------------------------
// The symbol pane

struct SymbolPaneTest : IndexedEditorTest<TWASTEDocument> {
  TSymbolPane* pane = nullptr;

  void TearDown() override {
    if (pane != nullptr) pane->Release();
    IndexedEditorTest::TearDown();
  }
  void Open(const std::string& name, const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor(name, text));
    editor->Load();
    ASSERT_NO_FATAL_FAILURE(Finish());
  }
  // The line (from 1) of the editor's insertion point.
  int CaretLine() {
    SInt32 start = 0, end = 0;
    WEReference we = editor->GetWE();
    WEGetSelection(&start, &end, we);
    return int(WEOffsetToLine(start, we)) + 1;
  }
};

TEST_F(SymbolPaneTest, ListsTheDocumentsSymbolsAndRevealsTheChosenOne) {
  Open("cart.php", kCartFile);
  static IBNibRef nib = ResourceNib("FileSystemBrowser");
  pane = CreateSymbolPaneFromNib(nullptr, nib);
  ASSERT_NE(pane->browser, nullptr);
  ControlRef view = pane->browser->VIEW;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(pane->GetClassString(), Str255("TSymbolPane"));

  FileDescriptorPtr descriptor = index->GetDescriptor("cart.php");
  ASSERT_NE(descriptor, nullptr);
  pane->Load(descriptor, editor);
  // Name order ignoring case; methods under their class; the global
  // variable is left out.
  EXPECT_EQ(Outline(view),
            "Alpha\n"
            "+Cart\n"
            "  add\n"
            "  remove\n"
            "LIMIT\n"
            "zeta\n");

  // Choosing a row moves the editor to the symbol's declaration.
  Choose(view, ItemNamed(view, "add"));
  EXPECT_EQ(CaretLine(), 7);
  Choose(view, ItemNamed(view, "zeta"));
  EXPECT_EQ(CaretLine(), 4);

  // The filter command lists again; the clear command empties the list.
  HICommand command{};
  command.commandID = kSymbolCommandFilter;
  SInt32 result = eventNotHandledErr;
  pane->ProcessCommand(command, nullptr, result);
  EXPECT_EQ(ListItems(view, kDataBrowserNoItem, false).size(), 4u);
  command.commandID = kSymbolCommandClear;
  pane->ProcessCommand(command, nullptr, result);
  EXPECT_EQ(Outline(view), "");
  EXPECT_EQ(pane->browser->TREE, nullptr);
}

// A symbol that hangs under one of a kind the pane leaves out (the table
// puts a symbol whose parent name matches nothing under the last one added)
// is listed under its nearest listed ancestor, or at the top; it stays so
// when its row is closed and opened again.
TEST_F(SymbolPaneTest, ASymbolUnderAHiddenOneIsListedUnderItsNearestShownAncestor) {
  Open("cart.php", kCartFile);
  static IBNibRef nib = ResourceNib("FileSystemBrowser");
  pane = CreateSymbolPaneFromNib(nullptr, nib);
  ControlRef view = pane->browser->VIEW;
  FileDescriptorPtr descriptor = index->GetDescriptor("cart.php");
  ASSERT_NE(descriptor, nullptr);
  SyntaxLibraryPtr php = Languages()->GetLanguageLibrary("php");
  auto definition = [&](const char* name) {
    SyntaxStandardDataPtr found = Languages()->GetDefinition(Str31(name), php);
    EXPECT_NE(found, nullptr) << name;
    return found != nullptr ? *found : SyntaxStandardData{};
  };
  TSymbolTable* table = descriptor->symbolTable;
  auto add = [&](const char* name, const char* parent, const char* kind) {
    SymbolInfoPtr info = table->Add(Str63(name), Str63(parent), descriptor->fileName, definition(kind));
    info->library = php;
  };
  add("$registry", "", "global variable");  // hidden, at the top
  add("boot", "$registry", "function");     // under it: listed at the top
  add("helper", "none such", "function");   // under boot
  add("Box", "", "class");
  add("$shared", "Box", "global variable");  // hidden, inside Box
  add("open", "$shared", "method");          // listed under Box
  pane->Load(descriptor, editor);
  const std::string expected =
      "Alpha\n"
      "+boot\n"
      "  helper\n"
      "+Box\n"
      "  open\n"
      "+Cart\n"
      "  add\n"
      "  remove\n"
      "LIMIT\n"
      "zeta\n";
  EXPECT_EQ(Outline(view), expected);
  const DataBrowserItemID box = ItemNamed(view, "Box");
  ASSERT_EQ(CloseDataBrowserContainer(view, box), noErr);
  ASSERT_EQ(OpenDataBrowserContainer(view, box), noErr);
  EXPECT_EQ(Outline(view), expected);
}

// A JavaScript class's methods with computed or quoted names are listed
// under it as written, beside its plain ones; a row leads to its line.
TEST_F(SymbolPaneTest, ClassMethodsWithComputedAndQuotedNamesAreListedUnderTheClass) {
  Open("yallist.js",
       "class Yallist {\n"
       "  constructor (list = []) {\n    this.head = null\n  }\n"
       "  *[Symbol.iterator]() {\n    yield walker.value;\n  }\n"
       "  static [Symbol.hasInstance](instance) {\n    return instance && instance[kUndiciError] === true;\n  }\n"
       "  '.prod' (prevResults) {\n    return filterByType(prevResults, 'prod')\n  }\n"
       "  push (item) {\n    this.head = item\n  }\n"
       "}\n");
  static IBNibRef nib = ResourceNib("FileSystemBrowser");
  pane = CreateSymbolPaneFromNib(nullptr, nib);
  ControlRef view = pane->browser->VIEW;
  FileDescriptorPtr descriptor = index->GetDescriptor("yallist.js");
  ASSERT_NE(descriptor, nullptr);
  pane->Load(descriptor, editor);
  EXPECT_EQ(Outline(view),
            "+Yallist\n"
            "  '.prod'\n"
            "  [Symbol.hasInstance]\n"
            "  [Symbol.iterator]\n"
            "  constructor\n"
            "  push\n");
  // The class's badge counts the five rows listed under it, drawn as a
  // badge of "5" alone is.
  {
    DataBrowserItemID item = ItemNamed(view, "Yallist");
    NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), view);
    ASSERT_NE(node, nullptr);
    CGRect bounds{};
    ASSERT_EQ(HIViewGetBounds(view, &bounds), noErr);
    const int width = int(bounds.size.width);
    ASSERT_GT(width, 100);
    const CGRect row{{0, 0}, {CGFloat(width), 20}};
    auto badge = [&](auto draw) {
      std::vector<uint8_t> mem(size_t(width) * 20 * 4, 0);
      CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
      CGContextRef c = CGBitmapContextCreate(mem.data(), width, 20, 8, width * 4, rgb, kCGImageAlphaPremultipliedLast);
      CGColorSpaceRelease(rgb);
      draw(c);
      CGContextFlush(c);
      CGContextRelease(c);
      std::vector<uint8_t> right;  // the row's last 60 pixels, where the badge sits
      for (int y = 0; y < 20; ++y)
        right.insert(right.end(), mem.begin() + (y * width + width - 60) * 4, mem.begin() + (y * width + width) * 4);
      return right;
    };
    auto drawn = badge([&](CGContextRef c) {
      pane->browser->DrawItem(node->DATA, 0, true, item, 0, kDataBrowserItemNoState, row, c);
    });
    auto label = [&](const char* text) {
      return badge([&](CGContextRef c) { HIThemeDrawLabel(kThemeSmallSystemFont, text, 2, row, view, c); });
    };
    EXPECT_TRUE(drawn != badge([](CGContextRef) {}));
    EXPECT_TRUE(drawn == label("5"));
    EXPECT_FALSE(drawn == label("2"));
  }
  Choose(view, ItemNamed(view, "[Symbol.iterator]"));
  EXPECT_EQ(CaretLine(), 5);
  Choose(view, ItemNamed(view, "'.prod'"));
  EXPECT_EQ(CaretLine(), 11);
}

// ---------------------------------------------------------------------------
// The project symbol browser

struct OpenRequest {
  std::string fileName, query;
  int count = 0;
};

OSStatus RecordOpen(EventHandlerCallRef, EventRef event, void* context) {
  HICommand command{};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
  if (command.commandID != kHICommandOpenDocument) return eventNotHandledErr;
  ApplicationOpenCommandOptions options{};
  if (GetEventParameter(event, kEventParamOpenOptions, typeVoidPtr, nullptr, sizeof options, nullptr, &options) !=
      noErr)
    return eventNotHandledErr;
  auto* request = static_cast<OpenRequest*>(context);
  request->fileName = options.fileName.str();
  request->query = Str255(options.queryString).str();
  ++request->count;
  return noErr;
}

struct SymbolBrowserTest : ScratchTest {
  TFileSystem* index = nullptr;
  TSymbolBrowserPane* pane = nullptr;
  EventHandlerRef handler = nullptr;
  OpenRequest opened;

  void SetUp() override {
    ScratchTest::SetUp();
    HeadlessUseVirtualClock(true);
    static bool registered = false;
    if (!registered) {
      RegisterToolbarViewClass();
      registered = true;
    }
    mkdir((scratch + "/index").c_str(), 0700);
    index = CreateFileSystem(RefOf(scratch + "/index"), Languages(), nullptr);
    index->SetRoot(RefOf(scratch));
    static const EventTypeSpec kCommand{kEventClassCommand, kEventCommandProcess};
    InstallEventHandler(GetApplicationEventTarget(), RecordOpen, 1, &kCommand, &opened, &handler);
  }
  void TearDown() override {
    if (handler != nullptr) RemoveEventHandler(handler);
    if (pane != nullptr) pane->Release();
    if (index != nullptr) index->Release();
    ScratchTest::TearDown();
  }
  // Compiles the files into the index as a project compile does.
  void Compile(const std::vector<std::pair<std::string, std::string>>& files) {
    auto* parser = new TSyntaxParser();
    SyntaxParserDestination destination;
    destination.fileSystem = index;
    destination.collection = Languages();
    parser->SetDestination(destination);
    for (const auto& [name, text] : files) {
      WriteText(scratch + "/" + name, text);
      SyntaxParserSource source;
      source.file = RefOf(scratch + "/" + name);
      parser->AppendFile(source);
    }
    parser->ParseBatch(kSyntaxParserAsynchMode | kSyntaxParserCompileMode);
    for (int i = 0; i < 100000 && parser->busy; ++i) HeadlessAdvanceClock(0.001);
    ASSERT_FALSE(parser->busy);
    parser->Free();
  }
  void Filter(const char* title) {
    MenuItemIndex item = FindMenuItem(title, false, pane->filterMenu);
    ASSERT_NE(item, 0) << title;
    SelectSymbolFilterMenu(pane->filterMenu, SInt16(item), pane);
  }
  std::vector<std::string> FilesMenu() {
    std::vector<std::string> titles;
    for (UInt16 i = 1; i <= CountMenuItems(pane->filesMenu); ++i) {
      CFStringRef text = nullptr;
      CopyMenuItemTextAsCFString(pane->filesMenu, i, &text);
      char buffer[256] = "";
      if (text != nullptr) {
        CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(text);
      }
      titles.push_back(buffer);
    }
    return titles;
  }
};

TEST_F(SymbolBrowserTest, EachFilterListsItsKindAcrossTheIndexedFiles) {
  Compile({{"cart.php", kCartFile},
           {"shop.php",
            "<?php\n"
            "define('SHOP', 'x');\n"
            "class Empty { }\n"
            "function checkout($cart) { }\n"
            "?>\n"}});
  static IBNibRef nib = ResourceNib("main");
  pane = CreateSymbolBrowserPaneFromNib(nullptr, nib);
  ASSERT_NE(pane->browser, nullptr);
  ControlRef view = pane->browser->VIEW;
  ASSERT_NE(view, nullptr);
  ASSERT_NE(pane->toolbar, nullptr);
  EXPECT_EQ(pane->GetClassString(), Str255("TSymbolBrowserPane"));
  // The filter starts at its first item.
  EXPECT_EQ(GetSelectedMenuItemText(pane->filterMenu), Str255("Functions"));
  EXPECT_EQ(ToolbarGetItemText(pane->toolbar, 1), Str255("<Symbols>"));

  pane->SetFileSystem(index);
  EXPECT_EQ(Outline(view), "Alpha\ncheckout\nzeta\n");

  Filter("Methods");
  EXPECT_EQ(GetSelectedMenuItemText(pane->filterMenu), Str255("Methods"));
  EXPECT_EQ(Outline(view), "Cart_add\nCart_remove\n");

  // A class with methods is a closed container of them; one without is a
  // plain row.
  Filter("Classes");
  EXPECT_EQ(Outline(view), "+Cart\nEmpty\n");
  DataBrowserPropertyID disclosure = 0;
  GetDataBrowserListViewDisclosureColumn(view, &disclosure, nullptr);
  EXPECT_EQ(disclosure, DataBrowserPropertyID('SYMB'));
  ASSERT_EQ(OpenDataBrowserContainer(view, ItemNamed(view, "Cart")), noErr);
  EXPECT_EQ(Outline(view), "+Cart\n  add\n  remove\nEmpty\n");

  Filter("Constants");
  EXPECT_EQ(Outline(view), "LIMIT\nSHOP\n");
  // The document's pane leaves "global" declarations out; this list has them.
  Filter("Globals");
  EXPECT_EQ(Outline(view), "$total\n");

  // The files menu names every indexed file and opens it by name.
  std::vector<std::string> files = FilesMenu();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"cart.php", "shop.php"}));
  MenuCommand commandID = 0;
  GetMenuItemCommandID(pane->filesMenu, 1, &commandID);
  EXPECT_EQ(commandID, kHICommandOpenDocument);
  ApplicationOpenCommandOptions options{};
  ASSERT_EQ(GetMenuItemProperty(pane->filesMenu, 1, kEventParamOpenOptions, 'void', sizeof options, nullptr, &options),
            noErr);
  EXPECT_EQ(options.fileName.str(), FilesMenu()[0]);
}

TEST_F(SymbolBrowserTest, ChoosingASymbolOpensItsFileAtTheDeclaration) {
  Compile({{"cart.php", kCartFile}});
  static IBNibRef nib = ResourceNib("main");
  pane = CreateSymbolBrowserPaneFromNib(nullptr, nib);
  pane->SetFileSystem(index);
  ControlRef view = pane->browser->VIEW;
  Choose(view, ItemNamed(view, "Alpha"));
  ASSERT_GE(opened.count, 1);
  EXPECT_EQ(opened.fileName, "cart.php");
  EXPECT_NE(opened.query.find("Alpha"), std::string::npos) << opened.query;

  // Refreshing after the file changed shows the index as it is now.
  Compile({{"cart.php", "<?php\nfunction beta() { }\n?>\n"}});
  HICommand command{};
  command.commandID = kSymbolCommandRefresh;
  SInt32 result = eventNotHandledErr;
  pane->ProcessCommand(command, nullptr, result);
  EXPECT_EQ(Outline(view), "beta\n");
}

}  // namespace

namespace {

TEST_F(SymbolBrowserTest, AddedFilesAreCompiledIntoTheIndexAndListed) {
  static IBNibRef nib = ResourceNib("main");
  pane = CreateSymbolBrowserPaneFromNib(nullptr, nib);
  pane->SetFileSystem(index);
  ControlRef view = pane->browser->VIEW;
  EXPECT_EQ(Outline(view), "");
  WriteText(scratch + "/tools.php", "<?php\nfunction helper() { }\nclass Tool { function run() { } }\n?>\n");
  WriteText(scratch + "/more.php", "<?php\nfunction other() { }\n?>\n");
  HeadlessClearNavAnswers();
  HeadlessNavAnswer answer;
  answer.action = kNavUserActionOpen;
  answer.paths = {scratch + "/tools.php", scratch + "/more.php"};
  HeadlessQueueNavAnswer(answer);
  HICommand command{};
  command.commandID = kSymbolCommandAddFiles;
  SInt32 result = eventNotHandledErr;
  pane->ProcessCommand(command, nullptr, result);
  ASSERT_NE(pane->compiler, nullptr);
  for (int i = 0; i < 100000 && pane->compiler->busy; ++i) HeadlessAdvanceClock(0.001);
  ASSERT_FALSE(pane->compiler->busy);
  // The batch's end shows what it added.
  EXPECT_NE(index->GetDescriptor("tools.php"), nullptr);
  EXPECT_EQ(Outline(view), "helper\nother\n");
  Filter("Classes");
  EXPECT_EQ(Outline(view), "+Tool\n");

  // A cancelled dialog parses nothing and leaves the list as it was.
  HeadlessQueueNavAnswer(HeadlessNavAnswer{});
  pane->ProcessCommand(command, nullptr, result);
  EXPECT_FALSE(pane->compiler->busy);
  EXPECT_EQ(Outline(view), "+Tool\n");
}

TEST_F(SymbolBrowserTest, ALoadOnAWorkerTaskRunsOnTheMainThread) {
  Compile({{"cart.php", kCartFile}});
  static IBNibRef nib = ResourceNib("main");
  pane = CreateSymbolBrowserPaneFromNib(nullptr, nib);
  pane->fileSystem = index;  // not loaded yet
  ControlRef view = pane->browser->VIEW;
  EXPECT_EQ(Outline(view), "");
  pane->LoadAsynch();
  // Waiting on a queue runs the task's remote call here.
  MPQueueID idle = nullptr;
  ASSERT_EQ(MPCreateQueue(&idle), noErr);
  for (int i = 0; i < 1000 && ListItems(view, kDataBrowserNoItem, false).empty(); ++i)
    MPWaitOnQueue(idle, nullptr, nullptr, nullptr, 10);
  MPDeleteQueue(idle);
  EXPECT_EQ(Outline(view), "Alpha\nzeta\n");
  EXPECT_EQ(CountMenuItems(pane->filesMenu), 1);
}

}  // namespace
