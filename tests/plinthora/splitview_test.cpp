// The split view: creation parameters, layout, clamping, the drag, the
// collapse animation on the virtual clock, and drawing.
#include "PlinthoraTestSupport.h"
#include "TestBitmap.h"
#include "plinthora/SplitViewClass.h"

using namespace plinthora_test;

namespace {

// Reads the view's private SplitViewData through its control property, so tests can check fields
// that no public getter exposes.
SplitViewData* Record(HIViewRef view) {
  return ViewRecord<SplitViewData>(view, kSplitViewCreatorTag, kSplitViewDataPropertyTag);
}

// Every test builds on the 600 x 400 window from WindowTest. Make overwrites split and both panes,
// so a test may call it again to start over with a fresh view.
struct SplitViewTest : WindowTest {
  HIViewRef split = nullptr, pane1 = nullptr, pane2 = nullptr;
  // A split view of 400 x 300 at (50, 20) in the window, with two panes.
  void Make(const std::vector<Param>& params = {}) {
    split = NewView(kSplitViewClassID, window, CGRect{{50, 20}, {400, 300}}, params);
    ASSERT_NE(split, nullptr);
    // The panes start without a parent; SplitViewSetupPanes hands them to the split view, which
    // lays them out around the splitter.
    pane1 = NewPlainView(nullptr);
    pane2 = NewPlainView(nullptr);
    SplitViewSetupPanes(split, pane1, pane2);
  }
  // The origin stays at (50, 20), so only the size changes and the view relays out against the new
  // width or height.
  void Resize(CGFloat width, CGFloat height) {
    const CGRect frame{{50, 20}, {width, height}};
    HIViewSetFrame(split, &frame);
  }
};

TEST(SplitViewClass, RegistersOnce) {
  RegisterOnce();
  // RegisterOnce has already registered the class, so a second registration must report
  // hiObjectClassExistsErr rather than replace it.
  EXPECT_EQ(RegisterSplitViewClass(), hiObjectClassExistsErr);
}

TEST_F(SplitViewTest, CreationParameters) {
  // "horizantal" is the kind name the view takes for horizontal orientation. The 70-character
  // title is longer than the view stores.
  Make({StringParam(kSplitViewKindParameterTag, "horizantal"),
        ValueParam(kSplitViewAsynchParameterTag, typeBoolean, Boolean(true)),
        ValueParam(kSplitViewSizeParameterTag, typeSInt32, SInt32(120)),
        ValueParam(kSplitViewLimitParameterTag, 'cfrg', CFRange{10, 20}),
        ValueParam(kSplitViewMarginParameterTag, 'cfrg', CFRange{3, 4}),
        StringParam(kSplitViewStyleParameterTag, "header"),
        StringParam(kSplitViewTitleParameterTag, std::string(70, 'T').c_str())});
  SplitViewData* d = Record(split);
  EXPECT_EQ(SplitViewGetPaneIndex(split, pane1), kSplitViewTopPane);
  EXPECT_EQ(SplitViewGetPaneIndex(split, pane2), kSplitViewBottomPane);
  // A view that is neither pane gives index 0.
  EXPECT_EQ(SplitViewGetPaneIndex(split, split), 0);
  EXPECT_TRUE(SplitViewGetAsynchronous(split));
  EXPECT_EQ(SplitViewGetPosition(split), 120);
  // The size given at creation is also kept as the saved position that an expand animation returns
  // to.
  EXPECT_EQ(d->ANIMATION.SAVED, 120);
  EXPECT_EQ(d->LIMIT.location, 10);
  EXPECT_EQ(d->LIMIT.length, 20);
  EXPECT_EQ(d->MARGIN.location, 3);
  EXPECT_EQ(d->STYLE, kSplitViewStyleHeader);
  // The 70-character title is kept cut down to 63 characters.
  EXPECT_EQ(d->TITLE.len(), 63);

  // Defaults, and names the view does not know.
  HIViewRef plain = NewView(kSplitViewClassID, window, CGRect{{0, 0}, {400, 300}},
                            {StringParam(kSplitViewStyleParameterTag, "standard"),
                             StringParam(kSplitViewKindParameterTag, "diagonal")});
  // "diagonal" is not a kind the view knows, so the orientation stays vertical. With no size
  // given, the position is 200.
  EXPECT_EQ(Record(plain)->STYLE, kSplitViewStyleStandard);
  EXPECT_EQ(Record(plain)->ORIENTATION, kSplitViewOrientationVertical);
  EXPECT_EQ(SplitViewGetPosition(plain), 200);
  EXPECT_FALSE(SplitViewGetAsynchronous(plain));

  HIViewRef hidden = NewView(kSplitViewClassID, window, CGRect{{0, 0}, {400, 300}},
                             {StringParam(kSplitViewVisibilityParameterTag, "right")});
  // A view created with its right side hidden reports position -1, the collapsed value.
  EXPECT_EQ(SplitViewGetPosition(hidden), -1);
}

TEST_F(SplitViewTest, LaysOutThePanesAroundTheSplitter) {
  struct Case {
    const char* name;
    std::vector<Param> params;
    // Frames are in the split view's coordinates. Vertical: the splitter is 8 wide at x 200, so
    // the second pane starts at 208 and is 400 - 208 = 192 wide. A collapsed pane keeps its frame
    // while the other pane spans the whole view. With no images ("metal") the splitter is 1 wide,
    // so the second pane starts at 201 and is 199 wide. With a bottom margin of 10, the second
    // pane is 300 - 106 - 10 = 184 tall instead of 194. The header splitter starts at 400 - 16 =
    // 384.
    CGRect splitter, first, second;
  } cases[] = {
      {"vertical", {}, {{200, 0}, {8, 300}}, {{0, 0}, {200, 300}}, {{208, 0}, {192, 300}}},
      {"vertical, right pane collapsed",
       {StringParam(kSplitViewVisibilityParameterTag, "right")},
       {{200, 0}, {8, 300}},
       {{0, 0}, {400, 300}},
       {{208, 0}, {192, 300}}},
      {"vertical, left pane collapsed",
       {StringParam(kSplitViewVisibilityParameterTag, "left")},
       {{200, 0}, {8, 300}},
       {{0, 0}, {200, 300}},
       {{0, 0}, {400, 300}}},
      {"vertical with margins",
       {ValueParam(kSplitViewMarginParameterTag, 'cfrg', CFRange{5, 10})},
       {{200, 0}, {8, 300}},
       {{5, 0}, {200, 300}},
       {{208, 0}, {192, 300}}},
      {"vertical without images",
       {StringParam(kSplitViewStyleParameterTag, "metal")},
       {{200, 0}, {1, 300}},
       {{0, 0}, {200, 300}},
       {{201, 0}, {199, 300}}},
      {"horizontal",
       {StringParam(kSplitViewKindParameterTag, "horizantal"), ValueParam(kSplitViewSizeParameterTag, typeSInt32, 100),
        ValueParam(kSplitViewMarginParameterTag, 'cfrg', CFRange{5, 10})},
       {{0, 100}, {400, 6}},
       {{0, 0}, {400, 100}},
       {{0, 106}, {400, 184}}},
      {"horizontal, bottom pane collapsed",
       {StringParam(kSplitViewKindParameterTag, "horizantal"), ValueParam(kSplitViewSizeParameterTag, typeSInt32, 100),
        StringParam(kSplitViewVisibilityParameterTag, "bottom")},
       {{0, 100}, {400, 6}},
       {{0, 0}, {400, 300}},
       {{0, 106}, {400, 194}}},
      {"header: only the grip at the right end is the splitter",
       {StringParam(kSplitViewKindParameterTag, "horizantal"), ValueParam(kSplitViewSizeParameterTag, typeSInt32, 100),
        StringParam(kSplitViewStyleParameterTag, "header")},
       {{400 - kHeaderGripWidth, 101}, {400, 11}},
       {{0, 0}, {400, 101}},
       {{0, 112}, {400, 188}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round replaces split, pane1 and pane2, and disposes the split view at the end, so each
    // case starts from a fresh view.
    Make(c.params);
    EXPECT_EQ(Record(split)->SPLITFRAME, c.splitter);
    EXPECT_EQ(FrameOf(pane1), c.first);
    EXPECT_EQ(FrameOf(pane2), c.second);
    // A pane is shown exactly when HIDE does not name its side. Left and right apply to vertical
    // views, top and bottom to horizontal ones.
    const SInt16 hide = Record(split)->HIDE;
    const bool vertical = Record(split)->ORIENTATION == kSplitViewOrientationVertical;
    EXPECT_EQ(HIViewIsVisible(pane1), hide != (vertical ? kSplitViewLeftPane : kSplitViewTopPane));
    EXPECT_EQ(HIViewIsVisible(pane2), hide != (vertical ? kSplitViewRightPane : kSplitViewBottomPane));
    DisposeControl(split);
  }
}

TEST_F(SplitViewTest, HostPositionsAreNotClampedButRestylingAndResizingAre) {
  Make();
  // Limit {50, 30}: location is the least distance from the near edge, and length is the least
  // distance from the far edge, as the numbers below show.
  SplitViewSetLimit(split, CFRange{50, 30});
  // The host's 10 is taken as given even though it is under the limit of 50, and the first pane
  // follows it.
  SplitViewSetPosition(split, 10);
  EXPECT_EQ(SplitViewGetPosition(split), 10);
  EXPECT_EQ(FrameOf(pane1).size.width, 10);
  SplitViewSetKind(split, "gray");
  EXPECT_EQ(Record(split)->STYLE, kSplitViewStyleGray);
  // Restyling relays out the view and pulls the position up to the limit location, 50.
  EXPECT_EQ(SplitViewGetPosition(split), 50);
  SplitViewSetKind(split, "standard");  // reached by no name: the style stays
  EXPECT_EQ(Record(split)->STYLE, kSplitViewStyleGray);

  SplitViewSetPosition(split, 390);
  EXPECT_EQ(SplitViewGetPosition(split), 390);
  Resize(380, 300);  // the gray style has no images: a one-point splitter
  // At 380 wide, 390 is too far: 380 minus the one-point splitter minus the far limit 30 gives
  // 349.
  EXPECT_EQ(SplitViewGetPosition(split), 380 - 1 - 30);
}

TEST_F(SplitViewTest, ClosingTheFarPaneKeepsTheSplitterAtTheFarEdge) {
  Make();
  SplitViewClose(split, kSplitViewRightPane);
  // Closing the right pane puts the splitter at the full width, 400. Resizes keep it flush with
  // the far edge: 500 - 8 = 492, then 300 - 8 = 292, where the second pane is 0 wide.
  EXPECT_EQ(SplitViewGetPosition(split), 400);
  Resize(500, 300);
  EXPECT_EQ(SplitViewGetPosition(split), 500 - kVSplitThickness);
  Resize(300, 300);
  EXPECT_EQ(SplitViewGetPosition(split), 300 - kVSplitThickness);
  EXPECT_EQ(FrameOf(pane2).size.width, 0);

  SplitViewClose(split, kSplitViewLeftPane);
  // Closing the near pane pins the position at 0 whatever the width.
  EXPECT_EQ(SplitViewGetPosition(split), 0);
  Resize(350, 300);
  EXPECT_EQ(SplitViewGetPosition(split), 0);

  Make({StringParam(kSplitViewKindParameterTag, "horizantal")});
  SplitViewClose(split, kSplitViewBottomPane);
  EXPECT_EQ(SplitViewGetPosition(split), 300);
  Resize(400, 250);
  // A horizontal view does the same along its height: 250 - 6 = 244.
  EXPECT_EQ(SplitViewGetPosition(split), 250 - kHSplitThickness);
}

TEST_F(SplitViewTest, DraggingTheSplitterMovesItWithinTheLimits) {
  Make();
  // With limit {20, 30} on a 400-wide view, the splitter may range from 20 to 400 - 8 - 30 = 362.
  SplitViewSetLimit(split, CFRange{20, 30});
  HIViewPartCode part = 0;
  CGPoint onSplitter{203, 100};
  // x 203 lies on the 8-wide splitter starting at 200, so it is reported as the indicator part; x
  // 190 is beside it and hits nothing.
  HIViewGetPartHit(split, &onSplitter, &part);
  EXPECT_EQ(part, kControlIndicatorPart);
  CGPoint beside{190, 100};
  HIViewGetPartHit(split, &beside, &part);
  EXPECT_EQ(part, kControlNoPart);

  // A click on the splitter in the window (the view sits at 50, 20).
  HeadlessQueueMouseTrack({{window, {50 + 233, 120}, 0, 0.01, false}, {window, {50 + 243, 130}, 0, 0.01, true}});
  // The click is at window x 253 (view x 203). The queued track moves to 283 and releases at 293,
  // a drag of 40, so the splitter goes from 200 to 240 and the second pane starts at 248.
  Click(window, CGPoint{50 + 203, 120});
  EXPECT_EQ(SplitViewGetPosition(split), 240);
  EXPECT_EQ(FrameOf(pane1).size.width, 240);
  EXPECT_EQ(FrameOf(pane2).origin.x, 248);
  EXPECT_EQ(Record(split)->SHUT, 0);

  // Past the far edge: the splitter stops at the limit and is shut there.
  HeadlessQueueMouseTrack({{window, {500, 120}, 0, 0.01, false}, {window, {500, 120}, 0, 0.01, true}});
  // Window x 500 is view x 450, beyond the far limit. The splitter stops at 362 and SHUT becomes
  // 3.
  SplitViewTrackSlider(CGPoint{50 + 243, 120}, split);
  EXPECT_EQ(SplitViewGetPosition(split), 400 - kVSplitThickness - 30);
  EXPECT_EQ(Record(split)->SHUT, 3);
  Resize(450, 300);
  // A shut splitter keeps its distance from the far edge: 450 - 8 - 30 = 412.
  EXPECT_EQ(SplitViewGetPosition(split), 450 - kVSplitThickness - 30);
}

// Holds how many times the notification callback ran and the arguments of its latest call.
struct Notice {
  int count = 0;
  ControlRef pane = nullptr, view = nullptr;
  SInt16 message = 0;
};
// The context is the Notice given to SplitViewSetNotificationCallback.
void Notify(SInt16 message, ControlRef pane, ControlRef view, void* context) {
  auto* n = static_cast<Notice*>(context);
  n->count++;
  n->message = message;
  n->pane = pane;
  n->view = view;
}

// Ticks of the animation: the first fires at once, the next every 1/30 s.
void Tick(int n = 1) {
  // The headless clock is virtual, so each step runs one animation interval without real waiting.
  for (int i = 0; i < n; ++i) HeadlessAdvanceClock(1.0 / 30);
}

TEST_F(SplitViewTest, AnimatedCollapseAndExpandReturnToTheSamePosition) {
  Make({ValueParam(kSplitViewAsynchParameterTag, typeBoolean, Boolean(true))});
  Notice notice;
  SplitViewSetNotificationCallback(split, Notify, &notice);
  SplitViewSetPosition(split, 300);

  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    SplitViewSetVisible(split, kSplitViewLeftPane);  // collapse the right pane
    HeadlessAdvanceClock(0.001);
    EXPECT_EQ(Record(split)->POSITION, 315);
    // A second request while the animation runs does not restart it; the next tick still gives
    // 330.
    SplitViewSetVisible(split, kSplitViewLeftPane);  // nothing more to start
    Tick();
    EXPECT_EQ(Record(split)->POSITION, 330);
    Tick(10);
    // After collapsing, the position reads -1, the second pane is hidden, the first fills the view
    // and the timer is gone.
    EXPECT_EQ(SplitViewGetPosition(split), -1);
    EXPECT_FALSE(HIViewIsVisible(pane2));
    EXPECT_EQ(FrameOf(pane1), (CGRect{{0, 0}, {400, 300}}));
    // Each cycle notifies once on collapse and once on expand, hence 2 * cycle + 1 here and 2 *
    // cycle + 2 below.
    EXPECT_EQ(notice.count, 2 * cycle + 1);
    EXPECT_EQ(notice.message, kSplitViewMessageClosedPane);
    EXPECT_EQ(notice.pane, pane2);
    EXPECT_EQ(notice.view, split);
    EXPECT_EQ(Record(split)->TIMER, nullptr);

    SplitViewSetVisible(split, kSplitViewTopPane);  // any side expands
    Tick(10);
    // Expanding returns to the saved 300, not to the default position.
    EXPECT_EQ(SplitViewGetPosition(split), 300);
    EXPECT_TRUE(HIViewIsVisible(pane2));
    EXPECT_EQ(FrameOf(pane2).origin.x, 300 + kVSplitThickness);
    EXPECT_EQ(notice.count, 2 * cycle + 2);
  }
  // Nothing collapsed and nothing to collapse, or a side the view lacks.
  SplitViewSetVisible(split, kSplitViewVisible);
  SplitViewSetVisible(split, kSplitViewTopPane);
  // Neither call starts a timer, and the ticks after them add nothing to the four notifications
  // from the two cycles.
  EXPECT_EQ(Record(split)->TIMER, nullptr);
  Tick(3);
  EXPECT_EQ(notice.count, 4);
}

// The splitter is the view's own drawing: each place it moves to is marked
// for drawing, also beside a side that has no pane (which marks nothing).
TEST_F(SplitViewTest, TheMovingSplitterIsDrawnWhereItGoes) {
  Make({ValueParam(kSplitViewAsynchParameterTag, typeBoolean, Boolean(true))});
  // Without a left pane, the splitter moves beside a side with no view to mark.
  SplitViewSetPane(split, kSplitViewLeftPane, nullptr);
  SplitViewSetPosition(split, 300);
  SplitViewSetVisible(split, kSplitViewRightPane);  // collapse the left side
  for (int tick = 0; tick < 3; ++tick) {
    SCOPED_TRACE(tick);
    // Clearing the marked area before each tick leaves only what that tick marked.
    ViewClearInvalid(window);
    tick == 0 ? HeadlessAdvanceClock(0.001) : Tick();
    const CGRect splitter = Record(split)->SPLITFRAME;
    // Collapsing the left side moves the splitter from 300 toward 0.
    ASSERT_LT(splitter.origin.x, 300);
    CGRect marked{};
    ASSERT_TRUE(ViewGetInvalidRect(window, &marked));
    // The view sits at (50, 20) in the window.
    EXPECT_LE(marked.origin.x, 50 + splitter.origin.x);
    EXPECT_GE(marked.origin.x + marked.size.width, 50 + splitter.origin.x + splitter.size.width);
  }
}

TEST_F(SplitViewTest, HostSidesWithoutAnimation) {
  // Without the asynchronous flag, SplitViewSetVisible takes effect at once. Naming the bottom
  // pane shows only that pane, hiding the top one.
  Make({StringParam(kSplitViewKindParameterTag, "horizantal")});
  SplitViewSetVisible(split, kSplitViewBottomPane);
  EXPECT_EQ(Record(split)->HIDE, kSplitViewTopPane);
  EXPECT_FALSE(HIViewIsVisible(pane1));
  EXPECT_EQ(FrameOf(pane2), (CGRect{{0, 0}, {400, 300}}));
  SplitViewSetVisible(split, kSplitViewTopPane);
  EXPECT_EQ(Record(split)->HIDE, kSplitViewBottomPane);
  EXPECT_TRUE(HIViewIsVisible(pane1));
  EXPECT_FALSE(HIViewIsVisible(pane2));
  SplitViewSetVisible(split, kSplitViewVisible);
  // Showing both sides brings back the default position, 200.
  EXPECT_EQ(SplitViewGetPosition(split), 200);
  EXPECT_TRUE(HIViewIsVisible(pane2));

  // A side the orientation lacks changes nothing, and layout goes on.
  for (SInt16 side : {kSplitViewLeftPane, kSplitViewRightPane}) {
    // Left and right are sides of vertical views only, so on this horizontal view they leave HIDE
    // at 0 and the position at 200.
    SplitViewSetVisible(split, side);
    EXPECT_EQ(Record(split)->HIDE, 0) << side;
    EXPECT_EQ(SplitViewGetPosition(split), 200) << side;
    EXPECT_TRUE(HIViewIsVisible(pane1) && HIViewIsVisible(pane2)) << side;
  }
  Resize(400, 500);
  // The second pane still reaches the new bottom edge, so layout kept working after the ignored
  // calls.
  EXPECT_EQ(FrameOf(pane2).size.height, 500 - FrameOf(pane2).origin.y);
}

TEST_F(SplitViewTest, HiddenViewCollapsesOnTheFirstTick) {
  Make({ValueParam(kSplitViewAsynchParameterTag, typeBoolean, Boolean(true)),
        StringParam(kSplitViewKindParameterTag, "horizantal")});
  Notice notice;
  SplitViewSetNotificationCallback(split, Notify, &notice);
  // While the view is hidden, the collapse is marked at once (position -1). The first tick puts
  // POSITION at the far edge, 300, and notifies once; later ticks add nothing.
  HIViewSetVisible(split, false);
  SplitViewSetVisible(split, kSplitViewTopPane);  // collapse the bottom pane
  EXPECT_EQ(SplitViewGetPosition(split), -1);
  HeadlessAdvanceClock(0.001);
  EXPECT_EQ(Record(split)->POSITION, 300);
  EXPECT_EQ(notice.count, 1);
  Tick(3);
  EXPECT_EQ(notice.count, 1);
}

TEST_F(SplitViewTest, DestroyingTheViewEndsItsAnimation) {
  Make({ValueParam(kSplitViewAsynchParameterTag, typeBoolean, Boolean(true))});
  Notice notice;
  SplitViewSetNotificationCallback(split, Notify, &notice);
  SplitViewSetVisible(split, kSplitViewRightPane);
  HeadlessAdvanceClock(0.001);
  ASSERT_NE(Record(split)->TIMER, nullptr);
  // The collapse timer is running at disposal. The test expects that thirty more ticks bring no
  // notification, so disposal must stop the timer.
  DisposeControl(split);
  Tick(30);
  EXPECT_EQ(notice.count, 0);
}

TEST_F(SplitViewTest, ReplacingAPaneAndMakingPanesOnRequest) {
  Make();
  HIViewRef other = NewPlainView(nullptr);
  SplitViewSetPane(split, kSplitViewRightPane, other);
  // The right and bottom slots are the same pane, and kSplitViewVisible names no pane at all.
  EXPECT_EQ(SplitViewGetPane(split, kSplitViewRightPane), other);
  EXPECT_EQ(SplitViewGetPane(split, kSplitViewBottomPane), other);
  EXPECT_EQ(SplitViewGetPane(split, kSplitViewVisible), nullptr);
  // The replaced pane is detached and hidden, and the test then releases the reference it created.
  // The new pane takes the same frame, from x 208 to 400.
  EXPECT_EQ(HIViewGetSuperview(pane2), nullptr);
  EXPECT_FALSE(HIViewIsVisible(pane2));
  EXPECT_EQ(HIViewGetSuperview(other), split);
  EXPECT_EQ(FrameOf(other), (CGRect{{208, 0}, {192, 300}}));
  CFRelease(pane2);

  // A factory asked for both panes; a split view it makes inherits it.
  static std::vector<HIViewRef> made;
  static HIViewRef nested = nullptr;
  made.clear();
  nested = nullptr;
  SplitViewCreatePaneCallback factory = [](WindowRef) -> ControlRef {
    HIViewRef v = nullptr;
    // The first call makes a split view and later calls make plain views, so the test can check
    // that a split view made by the factory inherits it.
    if (nested == nullptr) {
      nested = NewView(kSplitViewClassID, nullptr, CGRect{{0, 0}, {50, 50}});
      v = nested;
    } else {
      v = NewPlainView(nullptr);
    }
    made.push_back(v);
    return v;
  };
  HIViewRef outer = NewView(kSplitViewClassID, window, CGRect{{0, 0}, {400, 300}});
  SplitViewSetCreatePaneCallback(outer, factory);
  // Setting the factory asks at once for the left and right panes. A count of exactly two shows
  // that the nested split view made no calls of its own by then.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(SplitViewGetPane(outer, kSplitViewLeftPane), made[0]);
  EXPECT_EQ(SplitViewGetPane(outer, kSplitViewRightPane), made[1]);
  EXPECT_EQ(Record(nested)->CREATEPANESCALLBACK, factory);
  EXPECT_EQ(HIViewGetSuperview(made[1]), outer);
}

TEST_F(SplitViewTest, DrawsTheSplitterByStyleAndNothingWhileCollapsed) {
  Make();
  struct Probe {
    int x, y;
    int grey;  // 0..255, -1 for untouched
  };
  // Probes are in view coordinates: grey is the first byte, compared within 2, and an untouched
  // pixel has alpha 0. In the standard style, the background grey 0.6 gives 153 and the grip grey
  // 0.2 gives 51. The 20-tall grip is centred at y 150, so y 139 shows background. x 199 and 209
  // lie outside the splitter, which spans 200 to 208.
  auto check = [&](const char* name, std::vector<Probe> probes) {
    SCOPED_TRACE(name);
    Bitmap bitmap(400, 300);
    HIViewDrawInContext(split, bitmap.context);
    for (const auto& p : probes) {
      const UInt8* px = bitmap.At(p.x, p.y);
      if (p.grey < 0)
        EXPECT_EQ(px[3], 0) << p.x << "," << p.y;
      else
        EXPECT_NEAR(px[0], p.grey, 2) << p.x << "," << p.y;
    }
  };
  // The background tiles down the splitter; the grip is centred on it.
  check("standard", {{203, 5, 153}, {203, 290, 153}, {203, 150, 51}, {203, 139, 153}, {199, 5, -1}, {209, 5, -1}});
  // The "external" kind draws a one-point line of grey 178 at x 200 and leaves x 201 untouched.
  SplitViewSetKind(split, "external");
  check("external", {{200, 10, 178}, {201, 10, -1}});
  // Without the asynchronous flag the collapse is immediate, and the splitter is then drawn
  // nowhere.
  SplitViewSetVisible(split, kSplitViewLeftPane);
  check("collapsed", {{200, 10, -1}, {203, 150, -1}});
}

}  // namespace
