// The PHP error pane on a real (virtual) display, under the source text as
// the editor pane shows it after a debug run: its toolbar (the error count
// and the log windows' buttons), its rows with their icons, and the stack
// trace window of the chosen error. The screenshots go to
// build/error-pane.png and build/error-log-window.png for a person to look
// at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cairo.h>

#include <fstream>
#include <string>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "GtkScreens.h"
#include "HIView.h"
#include "Host.h"
#include "IBCarbonRuntime.h"
#include "InterpreterDrivers.h"
#include "MacWindows.h"
#include "TPaneUnit.h"
#include "TSplitViewUnit.h"
#include "TWASTEPaneUnit.h"
#include "TWASTEViewUnit.h"
#include "TWindowUnit.h"
#include "fenwicket/Fenwicket.h"
#include "gtk/GtkHost.h"
#include "plinthora/Plinthora.h"

namespace {

const char kSource[] =
    "<?php\r"
    "// The shop's basket: totals by product.\r"
    "function line_total(array $line)\r"
    "{\r"
    "    return $line['price'] * $line['count'];\r"
    "}\r"
    "\r"
    "$total = 0;\r"
    "foreach ($basket as $line) {\r"
    "    $total += line_total($line);\r"
    "}\r"
    "printf(\"%.2f\\n\", $totl);\r";

const char kLog[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<php_errors>
<debugtrace type="Warning" message="Undefined variable $basket" file="/srv/shop/basket.php" line="9">
<stacktrace><entry function="{main}" file="/srv/shop/basket.php" line="9"/></stacktrace>
<localstack><element name="total" value="0"/></localstack>
</debugtrace>
<debugtrace type="Warning" message="foreach() argument must be of type array|object, null given" file="/srv/shop/basket.php" line="9"/>
<debugtrace type="Notice" message="Undefined variable $totl" file="/srv/shop/basket.php" line="12"/>
<debugtrace type="User Error" message="The basket is empty" file="/srv/shop/lib/checks.php" line="21">
<stacktrace>
<entry function="require_basket" file="/srv/shop/lib/checks.php" line="21"><element name="arg0" value="NULL"/></entry>
<entry function="{main}" file="/srv/shop/basket.php" line="3"/>
</stacktrace>
</debugtrace>
<debugtrace type="Fatal Error" message="Call to undefined function pay()" file="/srv/shop/basket.php" line="13"/>
</php_errors>
)xml";

// Whether the shot holds more than one colour.
bool Varied(const std::string& file) { return ReadShot(file, 5).varied; }

TEST(ErrorPaneScreenTest, ThePHPErrorPaneUnderTheSourceWithItsLogWindow) {
  ASSERT_EQ(kHostGtk, HostInitialize(nullptr, nullptr));
  RegisterEditorViewClasses();
  IBNibRef main = nullptr;
  ASSERT_EQ(noErr, CreateNibReference(CFSTR("main"), &main));
  ApplicationNib = main;

  TWindow* window = nullptr;
  TSplitView* split = EditorWindowSplit(main, CFSTR("basket.php"), window);
  ASSERT_NE(split, nullptr);
  TWASTEPane* source = SourceTextPane(main, kSource);
  ASSERT_NE(source->view, nullptr);
  split->SetPane(2, source);

  auto* pane = static_cast<TPHPPane*>(CreatePHPPane());
  ASSERT_NE(pane->paneView, nullptr);
  ASSERT_NE(pane->browser, nullptr);
  pane->text = source->view->controller;
  pane->script->path = "/srv/shop/basket.php";
  const std::string logFile = Output("error-pane-log.xml");
  std::ofstream(logFile) << kLog;
  FSRef ref{};
  ASSERT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8*>(logFile.c_str()), &ref, nullptr));
  pane->SetLog(ReadPHPErrorLog(ref));
  split->SetPane(1, pane);
  WindowRef w = ShowWithLowerPane(window, split, "metal", 132);
  // The first error is chosen: its line is selected in the source.
  SetDataBrowserSelectedItems(pane->browser->VIEW, 0, nullptr, kDataBrowserItemsAssign);
  pane->browser->SelectRow(0);
  Pump();

  EXPECT_EQ(ToolbarGetItemText(pane->toolbar, 1), Str255("5 "));
  EXPECT_EQ(ToolbarGetItemText(pane->toolbar, 2), Str255("Stack Trace"));
  HIRect list{};
  HIViewGetFrame(Find(pane->paneView, 'ERRO', 128), &list);
  EXPECT_EQ(960, list.size.width);
  EXPECT_GT(list.size.height, 60);
  ASSERT_EQ(noErr, GtkHostWriteScreenshot(w, Output("error-pane.png")));
  EXPECT_TRUE(Varied(Output("error-pane.png")));

  // The stack trace window of the chosen error, fitted to its rows.
  TPHPErrorLogWindow* stack = pane->logWindows[0];
  ShowAndWait(stack);
  Rect bounds{};
  GetWindowBounds(stack->window, kWindowStructureRgn, &bounds);
  EXPECT_EQ(144, bounds.bottom - bounds.top);
  ASSERT_EQ(noErr, GtkHostWriteScreenshot(stack->window, Output("error-log-window.png")));
  EXPECT_TRUE(Varied(Output("error-log-window.png")));
  stack->Hide();
  DisposeWindow(w);
  Pump();
}

}  // namespace
