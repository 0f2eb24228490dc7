// The interface files on a real (virtual) display, put together as the
// program does: the editor window with its editor pane (the source pane below
// a find strip), the integrated window with its side pane and tabs, and the
// find window. The screenshots go to build/interface-*.png for a person to
// look at; the checks pin what a glance at them should find.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <string>

#include "CFBundle.h"
#include "CFString.h"
#include "GtkScreens.h"
#include "HIView.h"
#include "Host.h"
#include "IBCarbonRuntime.h"
#include "MacWindows.h"
#include "Menus.h"
#include "THIQueryViewUnit.h"
#include "THIViewUnit.h"
#include "TPaneUnit.h"
#include "TSplitViewUnit.h"
#include "TWASTEPaneUnit.h"
#include "TWASTEViewUnit.h"
#include "TWindowUnit.h"
#include "fenwicket/Fenwicket.h"
#include "gtk/GtkHost.h"
#include "plinthora/Plinthora.h"

namespace {

// Uses EXPECT rather than ASSERT, so a nib that fails to open marks the test failed but still
// returns, and callers go on with a null reference.
IBNibRef Nib(CFStringRef name) {
  IBNibRef nib = nullptr;
  EXPECT_EQ(noErr, CreateNibReference(name, &nib));
  return nib;
}

// Each line ends in a bare carriage return rather than a newline; the backslash-n inside the
// printf call is two literal characters of PHP text, not a line break.
const char kSample[] =
    "<?php\r"
    "// The shop's front page: the latest products, newest first.\r"
    "require_once 'lib/catalogue.php';\r"
    "\r"
    "function latest_products(PDO $db, int $count = 10): array\r"
    "{\r"
    "    $query = $db->prepare('SELECT id, name, price FROM products ORDER BY added DESC LIMIT ?');\r"
    "    $query->execute([$count]);\r"
    "    return $query->fetchAll(PDO::FETCH_ASSOC);\r"
    "}\r"
    "\r"
    "foreach (latest_products(catalogue_connect()) as $product) {\r"
    "    printf(\"<li>%s <em>%.2f</em></li>\\n\", htmlspecialchars($product['name']), $product['price']);\r"
    "}\r";

// The source pane as the editor builds it: its toolbar's menus, the text.
TWASTEPane* SourcePane(IBNibRef nib) {
  // When the text pane has no view, the toolbar, scope and placard are left untouched and the pane
  // is returned as it is.
  TWASTEPane* pane = SourceTextPane(nib, kSample);
  if (pane->view == nullptr) return pane;
  // Four buttons are added in order: an untitled one, then the functions menu, then two that carry
  // the right-anchored option so they sit at the toolbar's far end.
  if (HIViewRef toolbar = Find(pane->paneView, 'TOOL', 128)) {
    ToolbarAddButton(toolbar, "", nullptr, 7, nullptr, 0, 0, nullptr);
    ToolbarAddButton(toolbar, "< functions >", nullptr, 7, nullptr, 0, 0, nullptr);
    ToolbarAddButton(toolbar, "Macros", nullptr, 7, nullptr, 0, ToolbarOption(kToolbarItemAnchoredRight), nullptr);
    ToolbarAddButton(toolbar, "Mode", nullptr, 7, nullptr, 0, ToolbarOption(kToolbarItemAnchoredRight), nullptr);
  }
  // Every lookup here is guarded, so a nib without a scope or placard view still yields a usable
  // pane.
  if (HIViewRef scope = Find(pane->paneView, 'SCOP', 128))
    HIViewSetText(scope, CFStringMakeConstantUTF8("php \xE2\x80\x94 latest_products"));
  if (HIViewRef placard = Find(pane->paneView, 'PLAC', 128)) HICustomButtonCreate(3, placard);
  return pane;
}

// The find strip as the editor pane opens it.
TPane* FindStrip(IBNibRef find) {
  auto* pane = new TPane();
  pane->Create("Find Pane (Split)", find);
  // The first element is spelled as std::pair so the braced list deduces one element type for the
  // four-character constants. Each view that is found gets a custom button, and missing ones are
  // skipped.
  for (auto [signature, id] : {std::pair{'PLAC', 128}, {'FIND', 129}, {'REPL', 129}, {'REPA', 129}})
    if (HIViewRef v = Find(pane->paneView, signature, id)) HICustomButtonCreate(2, v);
  // The text field shares the 'FIND' signature with the button above and is told apart only by its
  // id, 128 against 129.
  if (HIViewRef field = Find(pane->paneView, 'FIND', 128)) HIViewSetText(field, CFSTR("latest_products"));
  // The 'OPTI' control with id 130 is switched on before display, so the screenshot shows it
  // checked.
  if (HIViewRef wrap = Find(pane->paneView, 'OPTI', 130)) SetControl32BitValue(wrap, 1);
  return pane;
}

// The window's picture in the file NAME of the build folder, and what it holds.
Shot Screenshot(WindowRef window, const std::string& name) {
  // A failed write is recorded but does not stop the test; the picture is then read back from the
  // same build path and its summary returned.
  EXPECT_EQ(noErr, GtkHostWriteScreenshot(window, Output(name)));
  return ReadShot(Output(name), 7);
}

class InterfaceScreenTest : public ::testing::Test {
 protected:
  // Runs once before every test in the suite. The host must come up before view classes are
  // registered and nibs opened, and the menu bar needs the main nib already loaded.
  static void SetUpTestSuite() {
    ASSERT_EQ(kHostGtk, HostInitialize(nullptr, nullptr));
    RegisterEditorViewClasses();
    THIViewRegister("com.brindlecote.view.queryview", HIQueryViewConstruct);
    main_ = Nib(CFSTR("main"));
    find_ = Nib(CFSTR("Find"));
    ASSERT_EQ(noErr, SetMenuBarFromNib(main_, CFSTR("MenuBar")));
  }
  // The window of the find interface file with the pane in it, a name to
  // find typed in.
  static void OpenFindWindow(const char* windowName, const char* paneName, TWindow*& window, TPane*& pane) {
    // Returns void so the ASSERTs can stop it early. Because that return only leaves this helper,
    // each caller wraps it in ASSERT_NO_FATAL_FAILURE.
    window = new TWindow();
    window->Create(windowName, find_);
    ASSERT_NE(window->window, nullptr);
    pane = new TPane();
    pane->Create(paneName, find_);
    pane->Attach(window->window);
    if (HIViewRef field = Find(pane->paneView, 'FIND', 128)) HIViewSetText(field, CFSTR("catalogue_connect"));
  }
  // The two nib references are shared by every test in the suite and are not released here.
  static inline IBNibRef main_ = nullptr;
  static inline IBNibRef find_ = nullptr;
};

TEST_F(InterfaceScreenTest, TheEditorWindowWithItsEditorPaneAndFindStrip) {
  TWindow* window = nullptr;
  // Fills in window as an out parameter; the split is null when the editor window could not be
  // built.
  TSplitView* split = EditorWindowSplit(main_, CFSTR("index.php"), window);
  ASSERT_NE(split, nullptr);
  // Slot 2 takes the source pane and slot 1 the find strip, with both panes built before they are
  // placed.
  split->SetPane(2, SourcePane(main_));
  split->SetPane(1, FindStrip(find_));
  WindowRef w = ShowWithLowerPane(window, split, "external", 92);
  Pump();

  // The window's size is the file's, and every part found its place in it.
  Rect content{};
  GetWindowBounds(w, kWindowContentRgn, &content);
  EXPECT_EQ(960, content.right - content.left);
  EXPECT_EQ(680, content.bottom - content.top);
  HIRect text{}, strip{}, status{};
  HIViewGetFrame(Find(HIViewGetRoot(w), 'WAST', 128), &text);
  HIViewGetFrame(Find(HIViewGetRoot(w), 'PLAC', 128), &strip);  // the find strip's, first in the window
  HIViewGetFrame(Find(HIViewGetRoot(w), 'SCOP', 128), &status);
  EXPECT_EQ(960, strip.size.width);
  // The text view's size is checked only against loose bounds, since its exact height depends on
  // the strip and status parts around it.
  EXPECT_GT(text.size.height, 300);
  EXPECT_GT(text.size.width, 900);
  const Shot shot = Screenshot(w, "interface-editor-window.png");
  EXPECT_TRUE(shot.varied);

  // It resizes as a whole: the text takes the new room.
  SizeWindow(w, 760, 480, true);
  Pump();
  HIRect smaller{};
  HIViewGetFrame(Find(HIViewGetRoot(w), 'WAST', 128), &smaller);
  EXPECT_EQ(text.size.width - 200, smaller.size.width);
  EXPECT_EQ(text.size.height - 200, smaller.size.height);
  Screenshot(w, "interface-editor-window-small.png");
  // Pumping after disposal lets the display handle pending events before the next test opens its
  // window.
  DisposeWindow(w);
  Pump();
}

TEST_F(InterfaceScreenTest, TheEditorPaneWithTheConsolePane) {
  TWindow* window = nullptr;
  TSplitView* split = EditorWindowSplit(main_, CFSTR("index.php"), window);
  ASSERT_NE(split, nullptr);
  split->SetPane(2, SourcePane(main_));
  auto* console = new TPane();
  console->Create("Console Pane", main_);
  // The console pane's toolbar gets a single button naming the interpreter path.
  if (HIViewRef toolbar = Find(console->paneView, 'TOOL', 128))
    ToolbarAddButton(toolbar, "/usr/bin/php", nullptr, 7, nullptr, 0, 0, nullptr);
  split->SetPane(1, console);
  WindowRef w = ShowWithLowerPane(window, split, "metal", 132);
  Pump();
  HIRect output{};
  HIViewGetFrame(Find(HIViewGetRoot(w), 'OUTP', 128), &output);
  EXPECT_EQ(960, output.size.width);
  // The output view fills the window's full width but has a fixed height of 100.
  EXPECT_EQ(100, output.size.height);
  EXPECT_TRUE(Screenshot(w, "interface-editor-console.png").varied);
  DisposeWindow(w);
  Pump();
}

TEST_F(InterfaceScreenTest, TheIntegratedWindowWithItsSidePaneAndTabs) {
  auto* window = new TWindow();
  window->Create("EditorWindow (Integrated Project)", main_);
  ASSERT_NE(window->window, nullptr);
  SetWindowTitleWithCFString(window->window, CFSTR("shop"));
  auto* side = new TPane();
  side->Create("Side Pane", main_);
  auto* sideSplit = new TSplitView();
  // The side pane holds its own split view; its second slot takes a view already inside the side
  // pane instead of a separate TPane.
  sideSplit->Create(Find(side->paneView, 'SPLT', 128));
  sideSplit->SetPaneWithHIView(2, Find(side->paneView, 'PANE', 129));
  if (HIViewRef toolbar = Find(side->paneView, 'TOOL', 128))
    ToolbarAddButton(toolbar, "Project", nullptr, 7, nullptr, 0, 0, nullptr);
  auto* tabs = new TPane();
  tabs->Create("Tabbed Pane", main_);
  auto* mainSplit = new TSplitView();
  // The window's split is looked up before SetPane places the side pane, which carries its own
  // 'SPLT' 128, into the window.
  mainSplit->Create(Find(HIViewGetRoot(window->window), 'SPLT', 128));
  mainSplit->SetPane(3, side);
  mainSplit->SetPane(4, tabs);
  WindowRef w = ShowAndWait(window);
  HIRect sideFrame{}, tabsFrame{};
  HIViewGetFrame(side->paneView, &sideFrame);
  HIViewGetFrame(tabs->paneView, &tabsFrame);
  EXPECT_EQ(250, sideFrame.size.width);
  // With the side pane 250 wide, tabs starting past 249 means they begin at or after its right
  // edge, so the two do not overlap.
  EXPECT_GT(tabsFrame.origin.x, sideFrame.size.width - 1);
  EXPECT_GT(tabsFrame.size.width, 800);
  EXPECT_TRUE(Screenshot(w, "interface-integrated-window.png").varied);
  DisposeWindow(w);
  Pump();
}

TEST_F(InterfaceScreenTest, TheFindWindowWithItsFullPane) {
  TWindow* window = nullptr;
  TPane* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFindWindow("Find Window", "Find Pane (Full)", window, pane));
  // Only the full find pane fills the replace field and checks the 'OPTI' 129 option before
  // showing.
  if (HIViewRef field = Find(pane->paneView, 'REPL', 128)) HIViewSetText(field, CFSTR("shop_connect"));
  if (HIViewRef ignore = Find(pane->paneView, 'OPTI', 129)) SetControl32BitValue(ignore, 1);
  WindowRef w = ShowAndWait(window);
  // The buttons keep to the right edge when the window widens.
  HIRect before{}, after{};
  HIViewGetFrame(Find(pane->paneView, 'FIND', 129), &before);
  const Shot shot = Screenshot(w, "interface-find-window.png");
  // At 620 wide, widening to 820 adds 200, and the check below expects the 'FIND' 129 button to
  // move right by exactly that amount.
  EXPECT_EQ(620, shot.width);
  EXPECT_TRUE(shot.varied);
  SizeWindow(w, 820, 140, true);
  Pump();
  HIViewGetFrame(Find(pane->paneView, 'FIND', 129), &after);
  EXPECT_EQ(before.origin.x + 200, after.origin.x);
  Screenshot(w, "interface-find-window-wide.png");
  DisposeWindow(w);
  Pump();
}

TEST_F(InterfaceScreenTest, TheBatchFindWindowListsResultsUnderItsFields) {
  TWindow* window = nullptr;
  TPane* pane = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFindWindow("Batch Find Window", "Find Pane (Batch)", window, pane));
  // The status line is given a result message before display so the screenshot shows it filled in.
  if (HIViewRef status = Find(pane->paneView, 'STAT', 128)) HIViewSetText(status, CFSTR("Found 3 matches in 2 files."));
  WindowRef w = ShowAndWait(window);
  // The replace field is read with the options but never offered.
  EXPECT_FALSE(HIViewIsVisible(Find(pane->paneView, 'REPL', 128)));
  // The progress view is also expected to stay hidden once the window is shown.
  EXPECT_FALSE(HIViewIsVisible(Find(pane->paneView, 'PROG', 128)));
  EXPECT_TRUE(Screenshot(w, "interface-batch-find.png").varied);
  DisposeWindow(w);
  Pump();
}

TEST_F(InterfaceScreenTest, TheAboutWindowSaysWhatTheProgramIs) {
  auto* window = new TWindow();
  window->Create("About", main_);
  ASSERT_NE(window->window, nullptr);
  WindowRef w = ShowAndWait(window);
  CFStringRef title = nullptr;
  CopyWindowTitleAsCFString(w, &title);
  // The title is checked for null before CFEqual. It came from a Copy call, so this test owns it
  // and releases it.
  EXPECT_TRUE(title && CFEqual(title, CFSTR("About Quorvel")));
  if (title) CFRelease(title);
  EXPECT_TRUE(Screenshot(w, "interface-about.png").varied);
  DisposeWindow(w);
  Pump();
}

}  // namespace
