// The console: lines after a line break, the line limit, emptiness,
// auto-scroll, a text the user cannot change or undo, and the console a
// process runner makes through the registered class.
#include <gtest/gtest.h>

#include <algorithm>

#include "HIView.h"
#include "MacWindows.h"
#include "CFString.h"
#include "HeadlessHost.h"
#include "MacMemory.h"
#include "TConsoleUnit.h"
#include "WASTE.h"
#include "WasteText.h"
#include "TextViews.h"

namespace {

// Makes a CF string from UTF-8 bytes. The caller owns it and must CFRelease it, as Write does once
// WriteLn has returned.
CFStringRef NewString(const std::string& utf8) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()),
                                 kCFStringEncodingUTF8, false);
}

std::string TextOf(WEReference we) { return WasteText(we); }

// Each test gets its own window, a text view in it, and a console over that view. Window, view and
// console are built in that order because each one needs the one before it.
class ConsoleTest : public ::testing::Test {
 protected:
  // The virtual clock lets the runner test move time forward in fixed steps. The Waste class is
  // registered before any text view is made.
  static void SetUpTestSuite() {
    HeadlessUseVirtualClock(true);
    RegisterWasteClass();
  }
  void SetUp() override {
    Rect bounds = {100, 100, 300, 400};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window), noErr);
    view = NewView();
    ShowWindow(window);
    console = new TConsoleView();
    console->Create(view);
  }
  void TearDown() override {
    SetConsoleFactory(nullptr);
    DisposeWindow(window);  // the console ends with its view
  }
  // A 300 by 120 view at the window's origin, small enough that 40 lines overflow it and the
  // auto-scroll test can see a non-zero scroll position.
  HIViewRef NewView() { return NewTextView(window, {{0, 0}, {300, 120}}); }
  void Write(const std::string& line) {
    CFStringRef s = NewString(line);
    console->WriteLn(s);
    CFRelease(s);
  }
  WindowRef window = nullptr;
  HIViewRef view = nullptr;
  TConsoleView* console = nullptr;
};

// Each WriteLn puts a '\r' before its line, so three writes give "\rfirst\r\rdéjà vu €" and a
// count of 3. An empty write still adds its break.
TEST_F(ConsoleTest, EachLineFollowsALineBreakAndTheTextStaysReadOnly) {
  ASSERT_NE(console->controller, nullptr);
  EXPECT_TRUE(console->IsEmpty());
  EXPECT_EQ(console->options, WasteOption(kWasteViewWordWrap) | WasteOption(kWasteViewVerticalScrollbar));
  Write("first");
  Write("");
  Write("d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC");
  EXPECT_EQ(TextOf(console->controller), "\rfirst\r\rd\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC");
  EXPECT_EQ(console->lineCount, 3);
  EXPECT_FALSE(console->IsEmpty());
  // With weBitTest, WEFeatureFlag reports the read-only flag's current state, 1 when it is set.
  EXPECT_EQ(WEFeatureFlag(weFReadOnly, weBitTest, console->controller), 1);

  // What was written is output, not an edit: undo does not take it away.
  WEUndo(console->controller);
  EXPECT_EQ(TextOf(console->controller), "\rfirst\r\rd\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC");

  console->Clear();
  EXPECT_TRUE(console->IsEmpty());
  EXPECT_EQ(WEGetTextLength(console->controller), 0);
  Write("");
  EXPECT_FALSE(console->IsEmpty()) << "an empty line is a line";
}

// Once the count is already above the maximum, the next write empties the console and then writes.
// With maximum 5, writes 1 to 6 give 6 lines, write 7 gives 1 and write 13 gives 1 again, so 13
// writes leave 1 line and 14 leave 2. With maximum 100, write 102 leaves 1. A maximum of 0 never
// empties.
TEST_F(ConsoleTest, TheLineLimitEmptiesTheConsoleOncePassed) {
  struct Case {
    SInt16 maximum;
    int writes;
    SInt16 count;
  };
  for (const Case& c : {Case{100, 101, 101}, Case{100, 102, 1}, Case{0, 300, 300}, Case{5, 13, 1}, Case{5, 14, 2}}) {
    console->Clear();
    console->SetMaximumLines(c.maximum);
    for (int i = 1; i <= c.writes; ++i) Write("line " + std::to_string(i));
    EXPECT_EQ(console->lineCount, c.count) << c.maximum << " / " << c.writes;
    const std::string text = TextOf(console->controller);
    // Every line starts with a '\r', so counting breaks counts lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), c.count) << c.maximum << " / " << c.writes;
    // The text always ends with the last write, so the emptying comes before that write and never
    // after it.
    EXPECT_EQ(text.substr(text.rfind('\r') + 1), "line " + std::to_string(c.writes));
  }
}

TEST_F(ConsoleTest, AutoScrollKeepsTheLastLineInView) {
  for (int i = 0; i < 40; ++i) Write("quiet " + std::to_string(i));
  EXPECT_EQ(WasteGetScrollPosition(view).y, 0) << "without auto-scroll the view stays at the top";
  console->SetAutoScroll(true);
  Write("last");
  // After a write, auto-scroll leaves an empty selection at the text's end, as well as scrolling.
  const SInt32 end = WEGetTextLength(console->controller);
  SInt32 start = -1, stop = -1;
  WEGetSelection(&start, &stop, console->controller);
  EXPECT_EQ(start, end);
  EXPECT_EQ(stop, end);
  const CGFloat bottom = WasteGetScrollPosition(view).y;
  EXPECT_GT(bottom, 0);

  // ScrollToEnd works with auto-scroll off and reaches the same bottom offset that auto-scroll
  // reached.
  console->SetAutoScroll(false);
  WasteSetScrollPosition(view, CGPoint{0, 0});
  console->ScrollToEnd();
  EXPECT_EQ(WasteGetScrollPosition(view).y, bottom);
}

TEST_F(ConsoleTest, ARunnerMakesItsConsoleFromTheRegisteredClass) {
  RegisterConsoleClass();
  class Runner : public TProcessUtils {
   public:
    // Sets the test's flag through a pointer so that the polling loop below can stop.
    void Terminated(Boolean, SInt16) override { *done = true; }
    bool* done = nullptr;
  };
  bool done = false;
  auto* runner = new Runner();
  runner->done = &done;
  HIViewRef output = NewView();
  // Given a view, the runner makes its console object through the registered class.
  runner->SetConsole(output);
  ASSERT_NE(runner->fConsole, nullptr);
  CFStringRef line = NewString("/bin/sh -c \"echo one; echo two\"");
  runner->Launch(line);
  CFRelease(line);
  ASSERT_NE(runner->fProcess, nullptr);
  // Waits up to 100 for output, then moves the virtual clock one frame (1/30 s) so the runner's
  // timers fire. The loop stops after 100000 rounds at most.
  for (int i = 0; i < 100000 && !done; ++i) {
    ProcessWaitForOutput(runner->fProcess, 100);
    HeadlessAdvanceClock(1.0 / 30);
  }
  ASSERT_TRUE(done);
  // The runner has gone with its console object; the text stays in the view.
  EXPECT_EQ(TextOf(WasteGetViewController(output)), "\rone\rtwo");
}

}  // namespace
