// The split view object: its panes replaced, swapped and removed (after the
// collapse when animated), and its splitter position kept per window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameworkFixtures.h"
#include "TPaneUnit.h"
#include "TPreferencesUnit.h"
#include "TSplitViewUnit.h"
#include "TWindowUnit.h"
#include "plinthora/Plinthora.h"

namespace {

// Each TLogPane appends "<label> ends" here when released; SetUp clears it, and tests sort it
// wherever the order in which several panes are released is not fixed.
std::vector<std::string> gLog;

class TLogPane : public TPane {
 public:
  explicit TLogPane(const char* label) : label(label) {}
  // Logs before handing on to TPane::Release, so every entry marks a pane the split view actually
  // let go of.
  void Release() override {
    gLog.push_back(label + " ends");
    TPane::Release();
  }
  std::string label;
};

// The caller never releases the pane; once given to a split view it ends only through that view,
// which the log then records.
TLogPane* NewPane(const char* label) {
  auto* pane = new TLogPane(label);
  pane->Create("Pane", FixtureNib());
  return pane;
}

class TSplitViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    // With the virtual clock, an animated collapse ends only when a test calls
    // HeadlessAdvanceClock, so the pane waiting on it can be checked in between.
    HeadlessUseVirtualClock(true);
    RegisterSplitViewClass();
    prefs = new TPreferenceHandlerApplication();
    // The window's key "Editor" becomes the prefix of every position key checked below, such as
    // "Editor.TSplitViewPosition.Side".
    prefs->SetDomain("splittest.");
    window = new TWindow();
    window->SetPreferences(prefs);
    window->SetPreferenceKey("Editor");
    window->Create("Document", FixtureNib());
    ShowWindow(window->window);
  }
  void TearDown() override {
    // A test that removes the window itself sets it to null, so it is not removed twice.
    if (window != nullptr) window->Remove();
    prefs->Release();
    DisposeAllWindows();
    HeadlessUseVirtualClock(false);
  }
  // A split view of the class in the window, side by side, animated or not.
  HIViewRef NewSplitView(bool animated) {
    EventRef init = nullptr;
    CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectInitialize, 0, 0, &init);
    CFStringRef kind = CFStringMakeConstantUTF8("vertical");
    SetEventParameter(init, kSplitViewKindParameterTag, typeCFStringRef, sizeof kind, &kind);
    // The asynch flag is what makes RemovePane wait for the collapse instead of closing the pane
    // at once.
    Boolean asynch = animated;
    SetEventParameter(init, kSplitViewAsynchParameterTag, typeBoolean, sizeof asynch, &asynch);
    HIObjectRef object = nullptr;
    EXPECT_EQ(HIObjectCreate(kSplitViewClassID, init, &object), noErr);
    ReleaseEvent(init);
    auto view = reinterpret_cast<HIViewRef>(object);
    HIViewAddSubview(HIViewGetRoot(window->window), view);
    const CGRect frame{{0, 0}, {400, 200}};
    HIViewSetFrame(view, &frame);
    HIViewSetVisible(view, true);
    return view;
  }
  TSplitView* NewSplit(const char* key, bool animated = false, TPane* first = nullptr, TPane* second = nullptr) {
    auto* split = new TSplitView();
    split->SetPreferenceKey(key);
    // The panes are set as fields before Create, so Create takes them up; the test later checks
    // that the pane's owner is the split.
    split->firstPane = first;
    split->secondPane = second;
    split->Create(NewSplitView(animated));
    return split;
  }
  TPreferenceHandlerApplication* prefs = nullptr;
  TWindow* window = nullptr;
};

TEST_F(TSplitViewTest, ThePositionIsKeptUnderOneKeyHoweverLong) {
  // 60 characters after the 26-character prefix "Editor.TSplitViewPosition." gives an 86-character
  // key, still within a Str255.
  const std::string longKey(60, 'k');
  struct Case {
    const char* name;
    std::string key;
  } cases[] = {{"short", "Side"}, {"long", longKey}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSplitView* split = NewSplit(c.key.c_str());
    split->SetPosition(130);
    ControlRef control = split->control;
    // Disposing of the control alone is enough to store the position; the split object is not
    // released here.
    DisposeControl(control);  // saves on the way out
    const Str255 key = Str255("Editor.TSplitViewPosition.") + Str63(c.key.c_str());
    EXPECT_EQ(prefs->GetIntegerValue(key), 130);
    // A fresh split under the same key starts at the stored 130, not at a default.
    TSplitView* again = NewSplit(c.key.c_str());
    EXPECT_EQ(again->GetPosition(), 130);
    DisposeControl(again->control);
  }
  // Without a key nothing is read or written.
  TSplitView* unkept = NewSplit("");
  // The position is set, but with an empty key disposal must leave even the bare prefix unwritten.
  unkept->SetPosition(90);
  DisposeControl(unkept->control);
  EXPECT_FALSE(prefs->ContainsValue("Editor.TSplitViewPosition."));
}

TEST_F(TSplitViewTest, ClosingTheWindowKeepsThePosition) {
  TSplitView* split = NewSplit("Side", false, NewPane("a"), NewPane("b"));
  split->SetPosition(150);
  // The window is removed while the split still holds both panes; the position must be saved and
  // each pane released once.
  window->Remove();  // the window's object goes before its views
  window = nullptr;
  EXPECT_EQ(prefs->GetIntegerValue("Editor.TSplitViewPosition.Side"), 150);
  std::sort(gLog.begin(), gLog.end());
  EXPECT_EQ(gLog, (std::vector<std::string>{"a ends", "b ends"}));
}

TEST_F(TSplitViewTest, PanesAreReplacedSwappedAndBroughtBack) {
  TLogPane* a = NewPane("a");
  TLogPane* b = NewPane("b");
  TSplitView* split = NewSplit("Side", false, a, b);
  EXPECT_EQ(a->owner, split);
  EXPECT_EQ(SplitViewGetPane(split->control, kSplitViewLeftPane), a->paneView);
  EXPECT_EQ(split->GetPane(kSplitViewRightPane), b);
  EXPECT_EQ(split->GetPane(0), nullptr);

  // A swap keeps the earlier pane for the way back.
  TLogPane* c = NewPane("c");
  // The right side now shows c, while b is kept as previousPane rather than released.
  split->SwapPane(kSplitViewRightPane, c);
  EXPECT_EQ(split->previousPane, b);
  EXPECT_EQ(SplitViewGetPane(split->control, kSplitViewRightPane), c->paneView);
  // GoBack shows b's view again, but GetPane keeps reporting c, and nothing is released.
  split->GoBack();
  EXPECT_EQ(SplitViewGetPane(split->control, kSplitViewRightPane), b->paneView);
  EXPECT_EQ(split->GetPane(kSplitViewRightPane), c);
  EXPECT_TRUE(gLog.empty());

  // A replaced pane is closed.
  TLogPane* d = NewPane("d");
  // SetPane, unlike SwapPane, releases the pane it replaces.
  split->SetPane(kSplitViewLeftPane, d);
  EXPECT_EQ(gLog, std::vector<std::string>{"a ends"});

  // Every pane it holds, shown or not, ends with it.
  gLog.clear();
  // The hidden pane b is released along with the shown c and d.
  DisposeControl(split->control);
  std::sort(gLog.begin(), gLog.end());
  EXPECT_EQ(gLog, (std::vector<std::string>{"b ends", "c ends", "d ends"}));
}

TEST_F(TSplitViewTest, APaneNoLongerReachableBySwappingBackEnds) {
  TSplitView* split = NewSplit("Side", false, NewPane("a"), NewPane("b"));
  split->SwapPane(kSplitViewRightPane, NewPane("c"));
  split->GoBack();  // b shown again
  TLogPane* e = NewPane("e");
  // Only one way back is kept: after GoBack, c became the previous pane, so swapping in e drops b.
  split->SwapPane(kSplitViewRightPane, e);  // c is now the way back; b goes
  EXPECT_EQ(gLog, std::vector<std::string>{"b ends"});
  EXPECT_EQ(SplitViewGetPane(split->control, kSplitViewRightPane), e->paneView);
  split->SwapPane(kSplitViewRightPane, NewPane("f"));  // e the way back; c goes
  EXPECT_EQ(gLog, (std::vector<std::string>{"b ends", "c ends"}));
  EXPECT_EQ(split->previousPane, e);
  gLog.clear();
  DisposeControl(split->control);
  std::sort(gLog.begin(), gLog.end());
  EXPECT_EQ(gLog, (std::vector<std::string>{"a ends", "e ends", "f ends"}));
}

TEST_F(TSplitViewTest, ARemovedPaneClosesAtOnceOrOnceTheCollapseHasEnded) {
  TSplitView* plain = NewSplit("", false, NewPane("a"), NewPane("b"));
  plain->RemovePane(kSplitViewLeftPane);
  EXPECT_EQ(gLog, std::vector<std::string>{"a ends"});
  EXPECT_EQ(plain->GetPane(kSplitViewLeftPane), nullptr);
  // Removing the left pane collapses that side, which GetPosition reports as -1.
  EXPECT_EQ(plain->GetPosition(), -1);  // the left side collapsed
  DisposeControl(plain->control);

  gLog.clear();
  TSplitView* animated = NewSplit("", true, NewPane("c"), NewPane("d"));
  animated->RemovePane(kSplitViewRightPane);
  EXPECT_TRUE(gLog.empty());
  EXPECT_NE(animated->closingPane, nullptr);
  // Two seconds on the virtual clock is enough for the collapse to end, and only then is d
  // released and closingPane cleared.
  HeadlessAdvanceClock(2.0);
  EXPECT_EQ(gLog, std::vector<std::string>{"d ends"});
  EXPECT_EQ(animated->closingPane, nullptr);
  EXPECT_EQ(animated->GetPosition(), -1);  // collapsed
  DisposeControl(animated->control);
}

}  // namespace
