// The find pane and the find window over a real text document in a headless
// editor window, with the fixture interface file "PaneFind": the find window
// opened once and brought forward after, the pane's settings read from and
// saved to the preferences (any character in the strings), the recent
// strings, and find all with its results strip stepped through.
#include <gtest/gtest.h>

#include <string>

#include "ApplicationFramework.h"
#include "CFArray.h"
#include "CFURL.h"
#include "HIObject.h"
#include "HeadlessHost.h"
#include "IBCarbonRuntime.h"
#include "MacWindows.h"
#include "TDocumentListUnit.h"
#include "TFindPaneUnit.h"
#include "TFindUnit.h"
#include "THIQueryViewUnit.h"
#include "TPreferencesUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWindowUnit.h"
#include "fenwicket/Fenwicket.h"
#include "TestNib.h"
#include "TextViews.h"
#include "CFStringText.h"

namespace {

// Loads the fixture interface file on each call; both the editor window and the find window are
// built from it.
IBNibRef FindNib() { return TestNib("shell/fixtures", "PaneFind"); }

// Converts UTF-8 bytes to a CFString under the Create rule, so the caller owns the result and must
// CFRelease it. The byte count is passed explicitly rather than relying on a terminator.
CFStringRef NewString(const std::string& utf8) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()),
                                 kCFStringEncodingUTF8, false);
}

std::string Text(CFStringRef s) { return CFStringText(s, "<nil>"); }

std::string FieldText(ControlRef field) { return ViewTextOf(field, "<nil>"); }

std::string StoredString(const char* key) {
  CFTypeRef value = AppPrefs->GetTypeValue(key);
  std::string s = value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() ? Text(CFStringRef(value)) : "<none>";
  if (value != nullptr) CFRelease(value);
  return s;
}

// Builds the array prefix1..prefixN, for example Strings(3, "r") gives r1, r2, r3. The array
// retains each string, so the local reference is dropped at once, and the caller owns the returned
// array.
CFArrayRef Strings(int count, const char* prefix) {
  CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (int i = 1; i <= count; ++i) {
    CFStringRef s = NewString(prefix + std::to_string(i));
    CFArrayAppendValue(list, s);
    CFRelease(s);
  }
  return list;
}

// An editor window (kind 1) holding one text document and its find object.
struct FindPaneTest : ::testing::Test {
  TWindow* window = nullptr;
  HIViewRef view = nullptr;
  WEReference we = nullptr;
  TWASTEDocument* document = nullptr;
  TFind* find = nullptr;
  TFindQueryDrawing* drawing = nullptr;

  // Runs once for the whole suite. The preferences handler is created only if none exists yet, so
  // every test shares it; each test's SetUp must therefore reset the keys it depends on.
  static void SetUpTestSuite() {
    HeadlessUseVirtualClock(true);
    RegisterWasteClass();
    THIViewRegister("com.brindlecote.view.queryview", HIQueryViewConstruct);
    if (AppPrefs == nullptr) {
      AppPrefs = new TPreferenceHandlerApplication();
      AppPrefs->SetDomain("user.");
    }
    InstallFindPaneHooks();
  }

  void SetUp() override {
    // Closing a pane writes its settings back to the preferences (the settings test leaves
    // FindWholeWords true). These keys are reset before every test so no values carry over between
    // tests.
    for (const char* key : {"FindWholeWords", "FindIgnoreCase", "FindFileWrap"}) AppPrefs->SetBooleanValue(key, false);
    for (const char* key : {"FindRecentFindStrings", "FindRecentReplaceStrings", "FindCurrentString",
                            "FindCurrentReplaceString"})
      AppPrefs->RemoveValue(key);
    window = new TWindow();
    window->Create("Pane Text Window", FindNib());
    ASSERT_NE(window->window, nullptr);
    WindowRef carbon = window->window;
    // The text view sits below the top 100 points, in the same window the find pane is later added
    // to.
    view = NewTextView(carbon, {{0, 100}, {600, 300}});
    ASSERT_NE(view, nullptr);
    we = WasteCreateController(view, carbon, 0);
    document = new TWASTEDocument();
    document->CreateEmpty();
    // The document only reaches the text through this controller, so it must be set before the
    // document is appended and made active.
    document->controller = we;
    window->documents->Append(document);
    window->documents->SetActive(document);
    window->Show();
    find = new TFind();
    find->SetWindow(window);
    drawing = new TFindQueryDrawing();
    drawing->view = view;
    find->SetDrawing(drawing);
    // Stores the find object's pointer as the window property; sizeof find is the pointer's size,
    // not the object's.
    window->SetProperty('QURY', find, sizeof find);
  }

  void TearDown() override {
    // The open find window is global, not owned by the fixture. Closing it here lets the next test
    // start with ActiveFindWindowPane() returning nullptr.
    if (TFindPane* open = ActiveFindWindowPane()) {
      SInt32 status = 0;
      GetWindowObject(open->GetWindow())->Close(status);
    }
    SInt32 status = 0;
    window->Close(status);
    find->Release();
    drawing->Release();
  }

  // Replaces the whole text and collapses the selection to offset 0, so each search starts from a
  // known caret.
  void SetText(const std::string& text) {
    WESetSelection(0, WEGetTextLength(we), we);
    WEDelete(we);
    WEPut(0, 0, text.data(), text.size(), kTextEncodingUTF8, 0, 0, nullptr, nullptr, we);
    WESetSelection(0, 0, we);
  }
};

TEST_F(FindPaneTest, TheFindWindowOpensOnceAndIsBroughtForwardAfter) {
  EXPECT_EQ(ActiveFindWindowPane(), nullptr);
  TFindPane* pane = OpenFindWindow(FindNib());
  ASSERT_NE(pane, nullptr);
  WindowRef findWindow = pane->GetWindow();
  EXPECT_EQ(GetWindowKind(findWindow), kFindWindowKind);
  EXPECT_TRUE(IsWindowVisible(findWindow));
  EXPECT_EQ(ActiveFindWindowPane(), pane);
  ASSERT_NE(pane->findField, nullptr);
  EXPECT_EQ(pane->queryView, nullptr);

  SelectWindow(window->window);
  // A second open creates nothing and returns nullptr. Instead, the existing find window moves to
  // the front with its find field focused.
  EXPECT_EQ(OpenFindWindow(FindNib()), nullptr);
  EXPECT_EQ(FrontNonFloatingWindow(), findWindow);
  ControlRef focus = nullptr;
  GetKeyboardFocus(findWindow, &focus);
  EXPECT_EQ(focus, pane->findField);

  // The engine takes the find window's settings when no pane drives it.
  SetText("one two one");
  HIViewSetText(pane->findField, CFSTR("one"));
  // The caret at offset 1 lies past the start of the first "one". In "one two one" the next match
  // is at offset 8, so the selection becomes 8..11.
  WESetSelection(1, 1, we);
  HICommand command{};
  command.commandID = 'WFdN';
  SInt32 result = eventNotHandledErr;
  find->ProcessCommand(command, result);
  EXPECT_EQ(result, noErr);
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  EXPECT_EQ(start, 8);
  EXPECT_EQ(end, 11);
}

TEST_F(FindPaneTest, SettingsComeFromThePreferencesAndGoBackWhenThePaneCloses) {
  AppPrefs->SetBooleanValue("FindIgnoreCase", true);
  AppPrefs->SetBooleanValue("FindFileWrap", true);
  CFStringRef current = NewString("café €5");
  AppPrefs->SetTypeValue("FindCurrentString", current);
  CFRelease(current);
  AppPrefs->SetStringValue("FindCurrentReplaceString", "plain");

  TFindPane* pane = OpenFindWindow(FindNib());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(FieldText(pane->findField), "café €5");
  EXPECT_EQ(FieldText(pane->replaceField), "plain");
  FindOptions options = pane->GetUserSettings();
  EXPECT_EQ(options.findText, "café €5");  // UTF-8 end to end
  EXPECT_EQ(options.replaceText, "plain");
  // Only ignore case is set in the preferences, so the flags hold the case-insensitive bit alone,
  // with no whole-words bit.
  EXPECT_EQ(options.flags, UInt32(weFindCaseInsensitive));
  EXPECT_TRUE(options.wrap);
  // A long text is taken whole, not cut at 255 bytes.
  const std::string longText = std::string(200, 'a') + "é" + std::string(200, 'b');
  CFStringRef longString = NewString(longText.c_str());
  HIViewSetText(pane->replaceField, longString);
  CFRelease(longString);
  EXPECT_EQ(pane->GetUserSettings().replaceText, longText);

  SetControl32BitValue(pane->wholeWordsBox, 1);
  SetControl32BitValue(pane->ignoreCaseBox, 0);
  CFStringRef typed = NewString("ŝtring");
  HIViewSetText(pane->findField, typed);
  CFRelease(typed);
  HIViewSetText(pane->replaceField, CFSTR(""));
  options = pane->GetUserSettings();
  // Whole words is now checked and ignore case unchecked, so the flags swap to the whole-words bit
  // only.
  EXPECT_EQ(options.flags, UInt32(weFindWholeWords));

  SInt32 status = 0;
  GetWindowObject(pane->GetWindow())->Close(status);
  EXPECT_EQ(ActiveFindWindowPane(), nullptr);
  EXPECT_TRUE(AppPrefs->GetBooleanValue("FindWholeWords"));
  EXPECT_FALSE(AppPrefs->GetBooleanValue("FindIgnoreCase"));
  EXPECT_TRUE(AppPrefs->GetBooleanValue("FindFileWrap"));
  EXPECT_EQ(StoredString("FindCurrentString"), "ŝtring");
  EXPECT_EQ(StoredString("FindCurrentReplaceString"), "");
}

TEST_F(FindPaneTest, RecentStringsKeepTheTwentyFiveMostRecent) {
  // Twenty-six stored strings f1..f26 exceed the limit of 25. Dropping the oldest, f1, leaves f2
  // as the first item.
  CFArrayRef many = Strings(26, "f");
  AppPrefs->SetTypeValue("FindRecentFindStrings", many);
  CFRelease(many);
  CFArrayRef few = Strings(3, "r");
  AppPrefs->SetTypeValue("FindRecentReplaceStrings", few);
  CFRelease(few);

  TFindPane* pane = OpenFindWindow(FindNib());
  ASSERT_NE(pane, nullptr);
  // A list grown past the limit by another version loses its oldest entry.
  ASSERT_EQ(HIComboBoxGetItemCount(pane->findField), 25u);
  CFStringRef first = nullptr;
  HIComboBoxCopyTextItemAtIndex(pane->findField, 0, &first);
  EXPECT_EQ(Text(first), "f2");
  CFRelease(first);
  EXPECT_EQ(HIComboBoxGetItemCount(pane->replaceField), 3u);

  // A new text goes last, and the oldest makes room, in the list and stored.
  SetText("x new x");
  HIViewSetText(pane->findField, CFSTR("new"));
  // Running a search records the find text as the most recent entry, in both the combo box and the
  // preferences.
  pane->Find(false);
  EXPECT_EQ(HIComboBoxGetItemCount(pane->findField), 25u);
  CFStringRef last = nullptr;
  HIComboBoxCopyTextItemAtIndex(pane->findField, 24, &last);
  EXPECT_EQ(Text(last), "new");
  CFRelease(last);
  CFTypeRef stored = AppPrefs->GetTypeValue("FindRecentFindStrings");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(CFArrayGetCount(CFArrayRef(stored)), 25);
  EXPECT_EQ(Text(CFStringRef(CFArrayGetValueAtIndex(CFArrayRef(stored), 24))), "new");
  CFRelease(stored);
  // A known text is not added twice.
  pane->Find(false);
  EXPECT_EQ(HIComboBoxGetItemCount(pane->findField), 25u);
}

TEST_F(FindPaneTest, FindAllFillsTheResultsStripWhichStepsThroughTheMatches) {
  // A pane created from this interface entry has a results strip, unlike the find window. With the
  // pane as the engine's controller, the engine follows the pane's settings.
  auto* pane = new TFindPane();
  pane->SetCommandHandlerTarget(window->window);
  pane->Create("Find Pane (Split 2.1)", FindNib());
  ASSERT_NE(pane->queryView, nullptr);
  pane->AddSubview(HIViewGetRoot(window->window));
  find->SetController(pane);

  SetText("ab x ab y ab");
  // All options are cleared so the three exact "ab" matches at offsets 0, 5 and 10 are the only
  // results.
  for (ControlRef box : {pane->wholeWordsBox, pane->ignoreCaseBox, pane->wrapBox}) SetControl32BitValue(box, 0);
  HIViewSetText(pane->findField, CFSTR("ab"));
  // The caret at 5 sits on the second match. Find all still reports three matches, so it does not
  // begin at the selection.
  WESetSelection(5, 5, we);
  pane->Find(true);
  // Found from the start, whatever the selection was.
  EXPECT_EQ(pane->queryView->Count, 3);
  ASSERT_NE(drawing->results, nullptr);
  EXPECT_EQ(CFArrayGetCount(drawing->results), 3);
  EXPECT_EQ(drawing->GetResultCount().str(), "Found 3 matches.");

  // Each step of the strip (its arrows send the commands to the front
  // window) moves the insertion point and the highlighted box.
  pane->queryView->ControlHit(kQueryViewPartRight);
  SInt32 start = 0, end = 0;
  WEGetSelection(&start, &end, we);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(drawing->selected, 1);
  pane->queryView->ControlHit(kQueryViewPartLeft);
  pane->queryView->ControlHit(kQueryViewPartLeft);
  WEGetSelection(&start, &end, we);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(drawing->selected, 2);

  // Closing the pane clears the drawn results and lets go of the engine.
  pane->Close();
  EXPECT_EQ(drawing->results, nullptr);
  EXPECT_EQ(find->controller, nullptr);
  EXPECT_EQ(find->drawing, nullptr);
  // Reattaches the fixture's drawing, which Close detached. This leaves find as SetUp built it
  // before TearDown releases both.
  find->SetDrawing(drawing);
}

}  // namespace
