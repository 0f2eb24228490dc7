// Find and replace over a real text view in a headless window: find with and
// without wrap, the options, the find text from the selection (any
// character), find all with its query view and drawn boxes, replace and
// replace all (whole text, in the selection, growing and shrinking
// replacements), find in the next document, the commands, the source
// editor's hooks and the recent strings. Selections are written "[...]" in
// the texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFPascal.h"
#include "HIObject.h"
#include "HeadlessHost.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "TDocumentListUnit.h"
#include "THIQueryViewUnit.h"
#include "TFindUnit.h"
#include "TQVEditorUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWindowUnit.h"
#include "TestBitmap.h"
#include "fenwicket/Fenwicket.h"
#include "TextViews.h"
#include "WasteText.h"

namespace {

// A text view in a shown window, its document the active one of the
// window's list.
struct View {
  WindowRef window = nullptr;
  HIViewRef view = nullptr;
  WEReference we = nullptr;
  TWASTEDocument* document = nullptr;

  // Makes the view, its text controller and an empty document pointed at that controller. A find
  // on the active document then works on this view's text.
  explicit View(WindowRef w) : window(w) {
    view = NewTextView(window, {{10, 20}, {400, 300}});
    we = WasteCreateController(view, window, 0);
    document = new TWASTEDocument();
    document->CreateEmpty();
    document->controller = we;
  }
};

// The view's text between two offsets, as a std::string.
std::string Stream(SInt32 start, SInt32 end, WEReference we) { return WasteRange(we, start, end); }

// Inserts UTF-8 TEXT at AT over an empty range, so nothing is replaced.
void Put(SInt32 at, const std::string& text, WEReference we) {
  WEPut(at, at, text.data(), text.size(), kTextEncodingUTF8, 0, 0, nullptr, nullptr, we);
}

// Sets the text; "[" and "]" mark the selection (none: insertion point at 0).
void SetMarked(const std::string& marked, WEReference we) {
  WESetSelection(0, WEGetTextLength(we), we);
  WEDelete(we);
  const size_t open = marked.find('['), close = marked.find(']');
  if (open == std::string::npos) {
    Put(0, marked, we);
    WESetSelection(0, 0, we);
    return;
  }
  Put(0, marked.substr(0, open), we);
  const SInt32 start = WEGetTextLength(we);
  Put(start, marked.substr(open + 1, close - open - 1), we);
  const SInt32 end = WEGetTextLength(we);
  Put(end, marked.substr(close + 1), we);
  WESetSelection(start, end, we);
}

// Writes the text back with "[" and "]" around the selection, or "[]" for an insertion point.
std::string Marked(WEReference we) {
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  return Stream(0, start, we) + "[" + Stream(start, end, we) + "]" + Stream(end, WEGetTextLength(we), we);
}

std::string Text(WEReference we) { return Stream(0, WEGetTextLength(we), we); }

// Each value of LIST points to two SInt32, a match's start and end offset. A null list gives no
// pairs.
std::vector<std::pair<SInt32, SInt32>> Pairs(CFArrayRef list) {
  std::vector<std::pair<SInt32, SInt32>> pairs;
  for (CFIndex i = 0; list != nullptr && i < CFArrayGetCount(list); ++i) {
    auto* p = static_cast<const SInt32*>(CFArrayGetValueAtIndex(list, i));
    pairs.emplace_back(p[0], p[1]);
  }
  return pairs;
}

// Globals, so the captureless hook lambdas can return them.
THIQueryView* gQueryView = nullptr;
FindOptions gPaneSettings;
// A non-null pane pointer handed to SetController; the hooks in this file ignore their argument.
TFindPane* const kPane = reinterpret_cast<TFindPane*>(0x1);

struct FindTest : ::testing::Test {
  // The find pane's results go to QUERY, the find acting on the pane.
  void FeedQueryView(THIQueryView& query) {
    gQueryView = &query;
    FindPaneHooks hooks{};
    hooks.GetQueryView = [](TFindPane*) { return gQueryView; };
    FindSetPaneHooks(&hooks);
    find->SetController(kPane);
  }
  WindowRef carbon = nullptr;
  TWindow* window = nullptr;
  View* first = nullptr;
  TFind* find = nullptr;
  WEReference we = nullptr;

  // Builds a shown window whose document list has the first view's document active. It then binds
  // the find to the window and takes that document's text. Hooks are cleared, so each test starts
  // without a pane.
  void SetUp() override {
    RegisterTextViewClassOnce();
    Rect bounds = {100, 100, 500, 600};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &carbon), noErr);
    ShowWindow(carbon);
    window = new TWindow();
    window->documents = new TDocumentList();
    window->documents->Create();
    first = new View(carbon);
    we = first->we;
    window->documents->Append(first->document);
    window->documents->SetActive(first->document);
    find = new TFind();
    find->SetWindow(window);
    find->GetQueryDocument(window);
    FindSetPaneHooks(nullptr);
  }
  // Clears the hooks first, then releases in reverse order of setup.
  void TearDown() override {
    FindSetPaneHooks(nullptr);
    find->Release();
    window->documents->Release();
    delete window;
    delete first;
    DisposeWindow(carbon);
  }
  // Sets the match flags and wrap together as one option set.
  void Options(UInt32 flags, bool wrap) {
    FindOptions o;
    o.flags = flags;
    o.wrap = wrap;
    find->SetOptions(o);
  }
};

TEST_F(FindTest, FindSelectsTheNextMatchWrappingWhenAsked) {
  struct Case {
    const char* text;
    UInt32 flags;
    bool wrap;
    const char* what;
    const char* expected;
    int beeps;
  };
  // The search starts after the selection. At the last match it beeps and keeps the selection
  // without wrap, and starts again from the top with wrap. A text that is missing beeps and leaves
  // the selection alone.
  const Case cases[] = {
      {"alpha beta alpha", 0, false, "alpha", "[alpha] beta alpha", 0},
      {"[alpha] beta alpha", 0, false, "alpha", "alpha beta [alpha]", 0},
      {"alpha beta [alpha]", 0, false, "alpha", "alpha beta [alpha]", 1},
      {"alpha beta [alpha]", 0, true, "alpha", "[alpha] beta alpha", 0},
      {"alpha b[]eta", 0, true, "zeta", "alpha b[]eta", 1},
      {"x ALPHA alpha", weFindCaseInsensitive, false, "alpha", "x [ALPHA] alpha", 0},
      {"x ALPHA alpha", 0, false, "alpha", "x ALPHA [alpha]", 0},
      {"alphabet alpha", weFindWholeWords, false, "alpha", "alphabet [alpha]", 0},
      {"café crème", 0, false, "crème", "café [crème]", 0},
      {"CAFÉ café", weFindCaseInsensitive, false, "café", "[CAFÉ] café", 0},
      // An empty find text would match everywhere: it is refused.
      {"ab[]c", 0, true, "", "ab[]c", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::string(" / ") + c.what);
    SetMarked(c.text, we);
    Options(c.flags, c.wrap);
    // Beeps are counted as the difference from the count before the call.
    const int beeps = HeadlessBeepCount();
    find->Find(c.what);
    EXPECT_EQ(Marked(we), c.expected);
    EXPECT_EQ(HeadlessBeepCount() - beeps, c.beeps);
    // The request is kept as the find text, even when it is refused.
    EXPECT_EQ(find->options.findText, c.what);
  }
}

TEST_F(FindTest, FindSelectionSearchesForTheSelectedTextWhateverItsCharacters) {
  // The selected text, whatever its characters, is searched for, and its next occurrence after the
  // selection is selected.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"x [café] y café", "x café y [café]"},
           {"[€ 5] and € 5", "€ 5 and [€ 5]"},
           {"[plain] plain", "plain [plain]"}}) {
    SetMarked(text, we);
    find->FindSelection();
    EXPECT_EQ(Marked(we), expected);
  }
  // Nothing selected: nothing to look for.
  SetMarked("abc", we);
  // With only an insertion point there is nothing to find: one beep, and the selection is
  // unchanged.
  const int beeps = HeadlessBeepCount();
  find->FindSelection();
  EXPECT_EQ(HeadlessBeepCount() - beeps, 1);
  EXPECT_EQ(Marked(we), "[]abc");
}

TEST_F(FindTest, WithoutATextDocumentEveryOperationBeepsAndDoesNothing) {
  // With no document, the find has no text to work on.
  find->GetQueryDocument(nullptr);
  EXPECT_EQ(find->instance, nullptr);
  SetMarked("[a] a", we);
  const int beeps = HeadlessBeepCount();
  find->Find("a");
  EXPECT_EQ(find->FindAll("a"), nullptr);
  find->Replace("b");
  find->ReplaceAll("a", "b", false);
  // One beep comes from each of the four calls, and the text and selection stay as they were.
  EXPECT_EQ(HeadlessBeepCount() - beeps, 4);
  EXPECT_EQ(Marked(we), "[a] a");
}

TEST_F(FindTest, FindAllListsTheMatchesAfterTheSelectionAndFeedsTheQueryView) {
  THIQueryView query;
  FeedQueryView(query);

  // The insertion point sits at 1, after the first "a". Offsets count "é" as one unit, a0 b2 a4 c6
  // é8 a10, so the matches after it are 4–5 and 10–11.
  SetMarked("a[] b a c é a", we);
  CFArrayRef list = find->FindAll("a");
  EXPECT_EQ(Pairs(list), (std::vector<std::pair<SInt32, SInt32>>{{4, 5}, {10, 11}}));
  SInt32 start = 0, end = 0;
  // The selection becomes an insertion point at the first match's start.
  WEGetSelection(&start, &end, we);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 4);
  // The query view gets both matches, with the first active: offset 4, one unit long.
  EXPECT_EQ(query.Count, 2);
  EXPECT_EQ(query.Current, 1);
  const CFRange range = query.GetActiveRange();
  EXPECT_EQ(range.location, 4);
  EXPECT_EQ(range.length, 1);
  // The caller owns the array FindAll returns.
  CFRelease(list);

  // No match: an empty list, the selection stays.
  SetMarked("[x] y", we);
  // No match still gives an array, an empty one, and the selection stays.
  list = find->FindAll("z");
  EXPECT_EQ(CFArrayGetCount(list), 0);
  EXPECT_EQ(Marked(we), "[x] y");
  CFRelease(list);

  const int beeps = HeadlessBeepCount();
  // An empty find text gives no array and a beep.
  EXPECT_EQ(find->FindAll(""), nullptr);
  EXPECT_EQ(HeadlessBeepCount() - beeps, 1);
  query.Clear();  // the view owns the ranges it was last given
}

TEST_F(FindTest, ReplaceReplacesTheSelectionAndSelectsTheReplacement) {
  struct Case {
    const char* text;
    const char* replacement;
    const char* expected;
  };
  // The replacement takes the selection's place and is selected. An empty one leaves an insertion
  // point, and with nothing selected nothing is inserted.
  const Case cases[] = {
      {"x [ab] y", "café", "x [café] y"},
      {"x [ab] y", "", "x [] y"},
      {"x [] y", "Q", "x [] y"},
  };
  for (const Case& c : cases) {
    SetMarked(c.text, we);
    find->Replace(c.replacement);
    EXPECT_EQ(Marked(we), c.expected) << c.text;
  }
}

TEST_F(FindTest, ReplaceAllReplacesEachOriginalOccurrenceOnce) {
  struct Case {
    const char* text;
    const char* what;
    const char* replacement;
    bool inSelection;
    UInt32 flags;
    const char* expected;
    int beeps;
  };
  // Only occurrences present before the call are replaced, so "aa" for "a" doesn't grow again. In
  // the selection only the occurrences inside it change: in "a [b a b] a" only the middle "a". No
  // match, or an empty find text, beeps and leaves the text.
  const Case cases[] = {
      {"a b a", "a", "aa", false, 0, "aa b aa", 0},
      {"[a a] a", "a", "aaa", true, 0, "aaa aaa a", 0},
      {"[a a] a", "a", "", true, 0, "  a", 0},
      {"a [b a b] a", "a", "xyz", true, 0, "a b xyz b a", 0},
      {"A a", "a", "b", false, weFindCaseInsensitive, "b b", 0},
      {"é e é", "é", "e", false, 0, "e e e", 0},
      {"xyz", "q", "r", false, 0, "xyz", 1},
      {"abc", "", "r", false, 0, "abc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetMarked(c.text, we);
    // Flags are set directly; wrap plays no part here.
    find->options.flags = c.flags;
    const int beeps = HeadlessBeepCount();
    find->ReplaceAll(c.what, c.replacement, c.inSelection);
    EXPECT_EQ(Text(we), c.expected);
    EXPECT_EQ(HeadlessBeepCount() - beeps, c.beeps);
  }
  // The last replacement is selected.
  SetMarked("a b a", we);
  find->options.flags = 0;
  find->ReplaceAll("a", "cé", false);
  EXPECT_EQ(Marked(we), "cé b [cé]");
}

// However many occurrences, the text changes once: the view reports one
// replacement (its new text, then the removal), Undo takes it all back in
// one step, and what lies outside the first and last occurrence is not
// touched.
TEST_F(FindTest, ReplaceAllIsOneEditOfTheText) {
  std::string text = "keep\r";
  // 500 lines, each holding one "function", between "keep\r" and "tail".
  for (int i = 0; i < 500; ++i) text += "function f" + std::to_string(i) + "() {}\r";
  text += "tail";
  SetMarked(text, we);
  // Kept past the test: the view reports to it until the window goes.
  static std::vector<std::pair<SInt32, SInt32>> heard;
  heard.clear();
  WasteCustomCallbacks listener{};
  // Records each change the view reports as an offset and a length change; CONTEXT is HEARD.
  listener.USERFLUX = [](SInt32 offset, SInt32 delta, UInt8, WEReference, void* context) {
    static_cast<std::vector<std::pair<SInt32, SInt32>>*>(context)->emplace_back(offset, delta);
  };
  WasteRegisterCallbackClient(first->view, listener, &heard);
  find->options.flags = 0;
  find->ReplaceAll("function", "FUNC", false);
  std::string expected = text;
  // Builds the expected text. Stepping by 4, the length of "FUNC", continues past each
  // replacement.
  for (size_t at = 0; (at = expected.find("function", at)) != std::string::npos; at += 4)
    expected.replace(at, 8, "FUNC");
  EXPECT_EQ(Text(we), expected);
  // The stretch from the first occurrence to the end of the last: its new
  // text is reported, then the old one's removal right after it.
  const SInt32 from = 5, to = SInt32(text.rfind("function") + 8), inserted = to - from - 500 * 4;
  // Two reports: the new text inserted at FROM, then the old stretch removed just after it.
  EXPECT_EQ(heard, (std::vector<std::pair<SInt32, SInt32>>{{from, inserted}, {from + inserted, -(to - from)}}));
  Boolean redo = false;
  WEActionKind kind = weAKNone;
  WEGetUndoInfo(&redo, &kind, we);
  // Undo sees one paste, and one undo brings the whole text back.
  EXPECT_EQ(kind, weAKPaste);
  EXPECT_EQ(WEUndo(we), noErr);
  EXPECT_EQ(Text(we), text);
}

// Find and replace texts are taken whole, whatever their length: a long
// one is neither cut nor found by its first 255 bytes alone.
TEST_F(FindTest, LongFindAndReplaceTextsAreTakenWhole) {
  const std::string head(300, 'x');
  const std::string longKey = head + "é-end";       // over 255 bytes
  const std::string decoy = head + "é-other";       // the same first 300 bytes
  const std::string replacement(400, 'R');
  SetMarked(decoy + " " + longKey + " " + longKey, we);
  find->options.flags = 0;
  find->Find(longKey);
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  // The key is 300 "x" followed by "é-end", five units.
  const SInt32 keyUnits = SInt32(head.size() + 5);  // "é" is one unit
  // The match starts after the decoy (300 + 7 units for "é-other") and a space, at 308. The decoy
  // shares the key's first 300 characters plus "é-", well past 255 bytes, yet it is skipped.
  EXPECT_EQ(start, SInt32(head.size() + 7 + 1));
  EXPECT_EQ(end - start, keyUnits);
  EXPECT_EQ(find->options.findText, longKey);
  find->ReplaceAll(longKey, replacement, false);
  // Both whole occurrences are replaced by all 400 characters, and the decoy is untouched.
  EXPECT_EQ(Text(we), decoy + " " + replacement + " " + replacement);
  EXPECT_EQ(find->options.replaceText, replacement);
}

TEST_F(FindTest, FindInNextFileMovesToTheNextDocumentAndSearchesThere) {
  // A second view in the same window, with its own document.
  View second(carbon);
  SetMarked("nothing here", we);
  SetMarked("some needle", second.we);
  window->documents->Append(second.document);
  window->documents->SetActive(first->document);
  Options(0, false);
  find->options.findText = "needle";
  // Makes the next document active, takes its text and searches there from its selection.
  find->FindInNextFile();
  EXPECT_EQ(window->documents->GetActive(), second.document);
  EXPECT_EQ(find->instance, second.we);
  EXPECT_EQ(Marked(second.we), "some [needle]");
  // Round again to the first document.
  find->FindInNextFile();
  EXPECT_EQ(find->instance, we);

  // Taken out of the list and its document released before the view goes at the end of the test.
  window->documents->Remove(second.document);
  second.document->Release();
  // No active document: nothing after it.
  window->documents->SetActive(nullptr);
  const int beeps = HeadlessBeepCount();
  find->FindInNextFile();
  EXPECT_EQ(HeadlessBeepCount() - beeps, 1);
}

TEST_F(FindTest, CommandsTakeThePaneSettingsOrKeepTheRequestInForce) {
  FindPaneHooks hooks{};
  // The hook returns the pane's settings, find "one" and replace "two".
  hooks.GetUserSettings = [](TFindPane*) { return gPaneSettings; };
  FindSetPaneHooks(&hooks);
  gPaneSettings = FindOptions();
  gPaneSettings.findText = "one";
  gPaneSettings.replaceText = "two";

  struct Case {
    OSType command;
    bool pane;
    const char* text;
    const char* expected;
  };
  // Each case's expected text shows what its command did with the pane's "one" and "two", starting
  // from the case's selection.
  const Case cases[] = {
      {'WFdN', true, "one one", "[one] one"},
      {'ReFN', true, "[one] one", "two [one]"},
      {'RePA', true, "one x one", "two x [two]"},
      {'RePS', true, "[one x] one", "[two] x one"},
      {'FndS', true, "[x] one x", "x one [x]"},
      // Without a pane the request in force stays.
      {'WFdN', false, "two [two] two", "two two [two]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    find->SetController(c.pane ? kPane : nullptr);
    // "two" is the request in force before each command. The pane cases replace it with the pane's
    // settings; the no-pane case keeps it and finds the next "two".
    find->options.findText = "two";
    SetMarked(c.text, we);
    HICommand command{};
    command.commandID = c.command;
    SInt32 result = -1;
    find->ProcessCommand(command, result);
    // A handled command sets the result to 0.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Marked(we), c.expected);
  }
  HICommand other{};
  other.commandID = 'abcd';
  SInt32 result = -1;
  find->ProcessCommand(other, result);
  // An unknown command leaves the result as it was.
  EXPECT_EQ(result, -1);
}

TEST_F(FindTest, DrawingCountsAndBoxesAtMostFourHundredMatches) {
  // 400 is the cap: both counts give 400 boxes, and only 401 changes the count text.
  for (int n : {400, 401}) {
    std::string text;
    // Each line is "ab", so each "b" sits in the same column, one line further down.
    for (int i = 0; i < n; ++i) text += "ab\r";
    SetMarked(text, we);
    auto* drawing = new TFindQueryDrawing();
    drawing->view = first->view;
    // The drawing takes the array FindAll returns.
    drawing->SetResults(find->FindAll("b"));
    EXPECT_EQ(drawing->GetResultCount().str(),
              n == 400 ? "Found 400 matches." : "More than 400 matches.");
    const std::vector<CGRect> boxes = drawing->ResultBoxes(we);
    ASSERT_EQ(boxes.size(), 400u);
    // One character wide, one line high, each line below the last.
    EXPECT_GT(boxes[0].size.width, 0);
    EXPECT_GT(boxes[0].size.height, 0);
    // Same column, and each box one line below the last.
    EXPECT_EQ(boxes[1].origin.x, boxes[0].origin.x);
    EXPECT_EQ(boxes[1].origin.y - boxes[0].origin.y, boxes[0].size.height);
    drawing->SetSelected(3);
    EXPECT_EQ(drawing->selected, 3);
    // Clear drops the results, resets the selection to 0 and resets the count text.
    drawing->Clear();
    EXPECT_EQ(drawing->results, nullptr);
    EXPECT_EQ(drawing->selected, 0);
    EXPECT_EQ(drawing->GetResultCount().str(), "Found 0 matches.");
    drawing->Release();
  }
}

TEST_F(FindTest, TheEditorDrawsTheResultsUntilItsTextChanges) {
  // The editor's find hooks are installed for this test and removed at its end.
  InstallFindEditorHooks();
  THIQueryView query;
  FeedQueryView(query);
  auto* drawing = new TFindQueryDrawing();
  drawing->view = first->view;
  find->SetDrawing(drawing);
  SetMarked("x y x", we);
  drawing->SetResults(find->FindAll("x"));
  ASSERT_NE(drawing->results, nullptr);
  ASSERT_EQ(query.Count, 2);

  TQVEditor editor;
  editor.find = find;
  // The background shows the boxes, the selected one yellow.
  auto yellow = [&] {
    Bitmap bitmap(420, 340);
    const CGRect rect{{0, 0}, {420, 340}};
    editor.HandleDrawBackground(bitmap.context, rect, nullptr, we);
    bitmap.At(0, 0);  // what was drawn reaches the pixels
    int n = 0;
    for (size_t i = 0; i < bitmap.pixels.size(); i += 4) {
      const UInt8* p = &bitmap.pixels[i];
      n += p[0] > 240 && p[1] > 200 && p[2] < 60;
    }
    return n;
  };
  // More than 20 yellow pixels means the boxes are drawn.
  EXPECT_GT(yellow(), 20);

  // A change to the text, here one unit at offset 0, drops the results from both the drawing and
  // the query view, so nothing yellow is drawn.
  editor.HandleControllerFlux(0, 1, 'x', we);
  EXPECT_EQ(drawing->results, nullptr);
  EXPECT_EQ(query.Count, 0);
  EXPECT_EQ(query.Results, nullptr);
  EXPECT_EQ(yellow(), 0);
  // The editor is detached from the find before the drawing is released.
  editor.find = nullptr;
  drawing->Release();
  QVEditorSetFindHooks(nullptr);
}

// Converts each CFString to UTF-8 through a 256-byte buffer.
std::vector<std::string> Strings(CFArrayRef list) {
  std::vector<std::string> out;
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    char buffer[256] = {};
    CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(list, i)), buffer, sizeof buffer,
                       kCFStringEncodingUTF8);
    out.push_back(buffer);
  }
  return out;
}

// Builds CFStrings "FIRST" through "LAST"; the caller releases the array.
CFArrayRef Numbered(int first, int last) {
  CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (int i = first; i <= last; ++i) {
    CFStringRef s = CFStringCreateWithCString(nullptr, std::to_string(i).c_str(), kCFStringEncodingUTF8);
    CFArrayAppendValue(list, s);
    CFRelease(s);
  }
  return list;
}

// The same numbers as std::string, for expectations.
std::vector<std::string> NumberedStrings(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back(std::to_string(i));
  return out;
}

TEST(FindRecentStrings, KeepTheTwentyFiveMostRecentInsteadOfLosingThem) {
  struct Case {
    int stored;         // entries "1".."stored"
    const char* added;  // nil: only read
    std::vector<std::string> expected;
  };
  // FIRST through LAST, followed by TAIL.
  auto upTo = [](int first, int last, std::vector<std::string> tail = {}) {
    std::vector<std::string> v = NumberedStrings(first, last);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  // At most 25 are kept, with the oldest dropped from the front. A new string goes at the end. A
  // string already present, or an empty one, leaves the list as it is. For example, 30 stored plus
  // "new" gives 7 through 30 and "new", 25 in all.
  const Case cases[] = {
      {3, nullptr, upTo(1, 3)},
      {26, nullptr, upTo(2, 26)},
      {3, "new", upTo(1, 3, {"new"})},
      {3, "2", upTo(1, 3)},
      {3, "", upTo(1, 3)},
      {25, "new", upTo(2, 25, {"new"})},
      {30, "new", upTo(7, 30, {"new"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    CFArrayRef stored = Numbered(1, c.stored);
    CFArrayRef result = nullptr;
    if (c.added == nullptr) {
      result = FindCopyRecentStrings(stored);
    } else {
      CFStringRef text = CFStringCreateWithCString(nullptr, c.added, kCFStringEncodingUTF8);
      result = FindCopyAddingRecentString(stored, text);
      CFRelease(text);
    }
    EXPECT_EQ(Strings(result), c.expected);
    CFRelease(result);
    CFRelease(stored);
  }
  // A null list gives an empty array, not null.
  CFArrayRef none = FindCopyRecentStrings(nullptr);
  EXPECT_EQ(CFArrayGetCount(none), 0);
  CFRelease(none);
}

}  // namespace
