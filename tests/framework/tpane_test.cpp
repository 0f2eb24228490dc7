// Panes: attaching to windows, containers, closing, and the window's pane
// property that must never name a pane that is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandEvents.h"
#include "FrameworkFixtures.h"
#include "FrameworkTestSupport.h"
#include "TModePaneUnit.h"
#include "TPaneUnit.h"
#include "TWindowUnit.h"

namespace {

// Each TTestPane appends one "name destination title" entry here per PrepareDestination call, or
// "none" when the window is null, so tests can compare the order of those calls; SetUp clears it.
std::vector<std::string> gLog;
// Counts TTestPane objects constructed minus those destroyed. A test reads 0 to confirm that
// Close, Release or removing the window really deleted its panes.
int gLivePanes = 0;

// Derives from TModePane rather than TPane, so the same class can also serve as the upper pane
// that hosts a lower one.
class TTestPane : public TModePane {
 public:
  explicit TTestPane(const char* name) : name(name) { ++gLivePanes; }
  ~TTestPane() override { --gLivePanes; }
  void PrepareDestination(WindowRef window) override {
    // The base runs first, so the logged entry reflects a call the pane has already handled.
    TPane::PrepareDestination(window);
    gLog.push_back(name + " destination " + (window ? Title(window) : "none"));
  }
  std::string name;
};

// The pane is built from the fixture nib's window named nibWindow. "Pane" is a plain pane; "Mode
// Pane" also holds the container for a lower pane.
TTestPane* MakePane(const char* name, const char* nibWindow = "Pane") {
  auto* pane = new TTestPane(name);
  pane->Create(nibWindow, FixtureNib());
  return pane;
}

TWindow* MakeWindow(const char* title) {
  auto* w = new TWindow();
  w->Create("Document", FixtureNib());
  SetWindowTitleWithCFString(w->window, CFSTR(title));
  return w;
}

class TPaneTest : public ::testing::Test {
 protected:
  // Resets both globals so entries and counts from an earlier test cannot leak into this one.
  void SetUp() override {
    gLog.clear();
    gLivePanes = 0;
  }
  void TearDown() override { DisposeAllWindows(); }
};

TEST_F(TPaneTest, CreateLendsTheInterfaceWindowsPaneView) {
  TTestPane* pane = MakePane("p");
  ASSERT_NE(pane->paneView, nullptr);
  EXPECT_EQ(pane->GetClassString(), Str255("TPane"));
  EXPECT_EQ(HIViewGetWindow(pane->paneView), pane->nibWindow);
  EXPECT_EQ(pane->GetWindow(), pane->nibWindow);
  pane->Close();  // no owner: disposed where it lies
  EXPECT_EQ(gLivePanes, 0);
}

TEST_F(TPaneTest, AttachingReplacesTheWindowsPaneAndClosingUnpublishesIt) {
  TWindow* w = MakeWindow("W");
  TTestPane* first = MakePane("first");
  TTestPane* second = MakePane("second");
  first->Attach(w->window);
  EXPECT_EQ(TWindowGetPane(w->window), first);
  EXPECT_EQ(first->owner, w);
  EXPECT_EQ(first->GetWindow(), w->window);
  EXPECT_EQ(HIViewGetSuperview(first->paneView), HIViewGetRoot(w->window));
  HIRect frame{}, root{};
  HIViewGetFrame(first->paneView, &frame);
  HIViewGetBounds(HIViewGetRoot(w->window), &root);
  EXPECT_EQ(frame.size.width, root.size.width);
  EXPECT_EQ(frame.size.height, root.size.height);
  EXPECT_TRUE(HIViewIsVisible(first->paneView));
  second->Attach(w->window);
  EXPECT_EQ(TWindowGetPane(w->window), second);
  // Attaching a second pane takes the first one's view out of the window and hides it, but does
  // not delete it; it can be attached again later.
  EXPECT_EQ(HIViewGetSuperview(first->paneView), nullptr);  // detached
  EXPECT_FALSE(HIViewIsVisible(first->paneView));
  // Closing the attached pane leaves no pane named in the window.
  second->Close();
  EXPECT_EQ(TWindowGetPane(w->window), nullptr);
  // And a later pane attaches without touching the closed one.
  first->Attach(w->window);
  EXPECT_EQ(TWindowGetPane(w->window), first);
  first->Detach();
  EXPECT_EQ(TWindowGetPane(w->window), nullptr);
  // After Detach the window no longer owns the pane, so the test must release it itself.
  first->Release();
  EXPECT_EQ(gLivePanes, 0);
  w->Remove();
}

TEST_F(TPaneTest, PanesEndWithTheirWindow) {
  TWindow* w = MakeWindow("W");
  // The window takes ownership here: removing it, with no Close or Release, brings the count back
  // to 0.
  MakePane("p")->Attach(w->window);
  EXPECT_EQ(gLivePanes, 1);
  w->Remove();
  EXPECT_EQ(gLivePanes, 0);
}

TEST_F(TPaneTest, ADetachedPaneWithoutOwnerStaysPut) {
  TTestPane* pane = MakePane("p");
  // With no owner there is nothing to detach from, so the view stays in the nib window it came
  // from.
  pane->Detach();
  EXPECT_EQ(HIViewGetWindow(pane->paneView), pane->nibWindow);
  pane->Release();
}

TEST_F(TPaneTest, AContainerShowsOnePaneAtATime) {
  struct Case {
    int alreadyThere;
    int after;
  } cases[] = {{0, 1}, {1, 1}, {2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alreadyThere);
    TestWindow w;
    HIViewRef container = PlainView(w.root, {{0, 0}, {120, 80}});
    for (int i = 0; i < c.alreadyThere; ++i) PlainView(container, {{0, 0}, {10, 10}});
    TTestPane* pane = MakePane("p");
    pane->AddSubview(container);
    EXPECT_EQ(int(HIViewCountSubviews(container)), c.after);
    EXPECT_EQ(HIViewGetSuperview(pane->paneView), container);
    HIRect frame{};
    HIViewGetFrame(pane->paneView, &frame);
    // The pane's view is sized to the container's 120 by 80 bounds.
    EXPECT_EQ(frame.size.width, 120);
    EXPECT_EQ(frame.size.height, 80);
    pane->Close();
  }
}

TEST_F(TPaneTest, MovingThePaneViewPreparesTheNewWindow) {
  TWindow* a = MakeWindow("A");
  TWindow* b = MakeWindow("B");
  TTestPane* pane = MakePane("p");
  pane->Attach(a->window);
  // The view is moved with a plain HIViewAddSubview, not with Attach. Only the last log entry
  // names B, and destination follows it.
  HIViewAddSubview(HIViewGetRoot(b->window), pane->paneView);
  EXPECT_EQ(pane->destination, b->window);
  EXPECT_EQ(gLog, (std::vector<std::string>{"p destination A", "p destination A", "p destination B"}));
  pane->Close();
  a->Remove();
  b->Remove();
}

TEST_F(TPaneTest, OnlyAClosablePaneClosesOnCommand) {
  TWindow* w = MakeWindow("W");
  TTestPane* pane = new TTestPane("p");
  // The command handler target is set on the document window before Create, unlike in MakePane, so
  // the close-pane command sent to that window reaches this pane.
  pane->SetCommandHandlerTarget(w->window);
  pane->Create("Pane", FixtureNib());
  pane->Attach(w->window);
  auto send = [&] { return SendCommandEvent(GetWindowEventTarget(w->window), kHICommandClosePane); };
  // A pane that is not closable leaves the command unhandled and stays alive.
  EXPECT_EQ(send(), eventNotHandledErr);
  EXPECT_EQ(gLivePanes, 1);
  pane->closable = true;
  EXPECT_EQ(send(), noErr);
  EXPECT_EQ(gLivePanes, 0);
  EXPECT_EQ(TWindowGetPane(w->window), nullptr);
  w->Remove();
}

TEST_F(TPaneTest, AModePaneHostsItsLowerPane) {
  TTestPane* upper = MakePane("upper", "Mode Pane");
  TTestPane* lower = MakePane("lower");
  upper->SetLowerPane(lower);
  HIViewRef container = HIViewFind(kTModePaneLowerViewID, kTPaneViewSignature, upper->GetWindow());
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(HIViewGetSuperview(lower->paneView), container);
  // The expectation is that a mode pane offers no action menu.
  EXPECT_EQ(upper->CreateActionMenu(), nullptr);
  // The lower pane is never closed on its own, yet the count reaches 0.
  upper->Close();  // the lower pane's view goes with it
  EXPECT_EQ(gLivePanes, 0);
}

}  // namespace
