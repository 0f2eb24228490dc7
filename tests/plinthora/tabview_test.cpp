// The tab view: tabs and panes, selection and its notices, removal, the tab
// commands of the window, the record getters, drawing geometry, clicks,
// the pane menu and drags.
#include "MacMemory.h"
#include "CFStringText.h"
#include "MenuInternal.h"
#include "PlinthoraTestSupport.h"
#include "TestBitmap.h"
#include "plinthora/TabTypes.h"
#include "CommandEvents.h"

using namespace plinthora_test;

namespace {

// Reads the view's TabData record through the creator and property tags, so tests can check fields
// such as STYLE, VISIBLETABS, TRACKING, HOVERITEM and HILITE directly.
TabData* Record(HIViewRef view) {
  return ViewRecord<TabData>(view, kTabViewCreatorTag, kTabViewDataPropertyTag);
}

// Tab numbers are 1-based here and 0-based in the array, hence index - 1. The bytes are copied out
// of the CFData element, so the result is a snapshot: re-read it after any call that changes the
// view.
TabInfo Tab(HIViewRef view, CFIndex index) {
  TabInfo tab{};
  CFArrayRef tabs = TabViewGetTabArray(view);
  CFDataGetBytes(static_cast<CFDataRef>(CFArrayGetValueAtIndex(tabs, index - 1)), CFRange{0, sizeof tab},
                 reinterpret_cast<UInt8*>(&tab));
  return tab;
}

std::string MenuText(MenuRef menu, MenuItemIndex item) { return MenuItemTextOf(menu, item); }

// Shared state handed to every callback as its context. Notices collect one string per NOTIFY call
// in call order, panes collect every pane CREATEPANE made in creation order, and offered and
// received record the drag flavours seen.
struct Host {
  std::vector<std::string> notices;
  std::vector<HIViewRef> panes;
  WindowRef temporary = nullptr;  // handed back as outWindow once
  // The answer ACCEPTDRAG gives for every flavour it is offered; tests set it false to refuse a
  // drop.
  bool accept = true;
  std::vector<FlavorType> offered, received;
};

TabCallbacks HostCallbacks() {
  TabCallbacks c{};
  // std::exchange hands the temporary window out on the first CREATEPANE call only and clears it,
  // so later appends see outWindow untouched. Each new pane is pushed to host.panes, which makes
  // host.panes[i] the pane of the i-th successful append.
  c.CREATEPANE = [](SInt16, const Str63&, void*, WindowRef, WindowRef& outWindow, void* context) -> ControlRef {
    Host& h = *static_cast<Host*>(context);
    if (h.temporary) outWindow = std::exchange(h.temporary, nullptr);
    HIViewRef pane = NewPlainView(nullptr);
    h.panes.push_back(pane);
    return pane;
  };
  c.NOTIFY = [](SInt16 message, SInt16 tab, SInt16 kind, const Str63& name, void* paneContext, ControlRef,
                void* context) {
    // Indexed by the message number: 1 closed, 2 selected, 3 removed, with 0 left empty. A notice
    // reads "message tab name kind", plus " ctx" when the pane has a context, e.g. "selected 1 One
    // 1 ctx".
    static const char* const kMessages[] = {"", "closed", "selected", "removed"};
    static_cast<Host*>(context)->notices.push_back(std::string(kMessages[message]) + " " + std::to_string(tab) + " " +
                                                   name.str() + " " + std::to_string(kind) +
                                                   (paneContext ? " ctx" : ""));
  };
  // Logs each flavour offered and answers with host.accept, so the log shows how far the offering
  // went before a flavour was taken.
  c.ACCEPTDRAG = [](Ptr, UInt32 type, DragRef, void*, void* context) -> Boolean {
    static_cast<Host*>(context)->offered.push_back(type);
    return static_cast<Host*>(context)->accept;
  };
  // Logs every flavour delivered and reports success only when the flavour's data pointer is
  // non-null.
  c.RECEIVEDRAG = [](Ptr data, UInt32 type, DragRef, void*, void* context) -> Boolean {
    static_cast<Host*>(context)->received.push_back(type);
    return data != nullptr;
  };
  return c;
}

// The bar sits at the top of a 600 by 400 container; panes are added to that container beside the
// bar, which is why the container is given kHIViewFeatureAllowsSubviews.
struct TabViewTest : WindowTest {
  HIViewRef container = nullptr, tabs = nullptr;
  Host host;
  static constexpr CGFloat kWidth = 600;
  void SetUp() override {
    WindowTest::SetUp();
    container = NewPlainView(HIViewGetRoot(window), CGRect{{0, 0}, {kWidth, 400}});
    HIViewChangeFeatures(container, kHIViewFeatureAllowsSubviews, 0);
    tabs = Make({});
  }
  // Every view made here gets the same callbacks and &host as context, so notices from any bar
  // land in the one host.notices list.
  HIViewRef Make(const std::vector<Param>& params) {
    HIViewRef view = NewView(kTabViewClassID, nullptr, CGRect{{0, 0}, {kWidth, kTabHeight}}, params);
    HIViewAddSubview(container, view);
    TabViewSetCallbacks(view, HostCallbacks(), reinterpret_cast<Ptr>(&host));
    return view;
  }
  // kTabViewNewTab starts a new tab; any other number adds a pane to that existing tab. The
  // context becomes the pane's context seen by NOTIFY and the getters.
  void Append(const char* name, SInt16 tab = kTabViewNewTab, SInt16 kind = 1, void* context = nullptr) {
    TabViewAppend(tabs, tab, kind, name, nullptr, 0, static_cast<Ptr>(context));
  }
  // Renders the bar into a bitmap of its own size; the tests draw before checking tab bounds,
  // clicks and commands.
  void Draw() {
    Bitmap bitmap(int(kWidth), kTabHeight);
    HIViewDrawInContext(tabs, bitmap.context);
  }
  OSStatus Command(UInt32 id, MenuRef menu = nullptr, MenuItemIndex item = 0) {
    return SendCommandEvent(GetWindowEventTarget(window), id, menu, item);
  }
  // Returns the notices gathered so far and empties the list, so each check sees only what
  // happened since the last call.
  std::vector<std::string> TakeNotices() { return std::exchange(host.notices, {}); }
};

TEST(TabViewClass, RegistersOnceAndReadsItsStyle) {
  RegisterOnce();
  // The class is already registered, so a second registration reports hiObjectClassExistsErr.
  EXPECT_EQ(RegisterTabViewClass(), hiObjectClassExistsErr);
  struct Case {
    const char* name;
    SInt16 style;
  } cases[] = {{"standard", 1}, {"glossy metal", 2}, {"metallic", 3}, {"toolbar", 4}, {"other", 1}};
  for (const auto& c : cases) {
    HIViewRef view = NewView(kTabViewClassID, nullptr, CGRect{{0, 0}, {100, 24}},
                             {StringParam(kTabViewKindParameterTag, c.name)});
    EXPECT_EQ(Record(view)->STYLE, c.style) << c.name;
    // A tab-track placard takes the same style number by name.
    ControlRef placard = nullptr;
    Rect r = {0, 0, 20, 100};
    CreatePlacardControl(nullptr, &r, &placard);
    // The tab-track placard stores the style number for the same name as a control property, read
    // back below with kCustomButtonTabPropertyTag.
    HICustomButtonCreateTabTrack(c.name, placard);
    SInt16 stored = 0;
    GetControlProperty(placard, kCustomButtonCreatorTag, kCustomButtonTabPropertyTag, sizeof stored, nullptr, &stored);
    EXPECT_EQ(stored, c.style) << c.name;
    DisposeControl(placard);
    CFRelease(view);
  }
}

TEST_F(TabViewTest, AppendingMakesPanesBelowTheBarAndSelects) {
  Rect bounds = {0, 0, 10, 10};
  // This window is handed out by the first CREATEPANE call; the test expects the view to dispose
  // of it once the pane is placed.
  CreateNewWindow(kDocumentWindowClass, 0, &bounds, &host.temporary);
  WindowRef temporary = host.temporary;
  Append("One", kTabViewNewTab, 1, &host);
  EXPECT_FALSE(IsValidWindowPtr(temporary));  // released once the pane was in place
  Append("Two");
  // A 70-character name added as a second pane of tab 1 with kind 2; the notice shows it cut to
  // the 63 characters a Str63 holds, and tab 1 is selected again.
  Append(std::string(70, 'x').c_str(), 1, 2);  // a second pane of tab 1
  EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"selected 1 One 1 ctx", "selected 2 Two 1",
                                                      "selected 1 " + std::string(63, 'x') + " 2"}));
  EXPECT_EQ(TabViewGetCount(tabs), 2);
  EXPECT_EQ(TabViewGetActive(tabs), 1);
  ASSERT_EQ(host.panes.size(), 3u);
  for (HIViewRef pane : host.panes) {
    EXPECT_EQ(HIViewGetSuperview(pane), container);
    // Every pane, shown or hidden, spans the container's width and fills its height below the bar:
    // 400 - kTabHeight tall, starting at y = kTabHeight.
    EXPECT_EQ(FrameOf(pane), (CGRect{{0, kTabHeight}, {kWidth, 400 - kTabHeight}}));
  }
  // Only the shown pane of the selected tab is visible, below the bar.
  EXPECT_FALSE(HIViewIsVisible(host.panes[0]));
  EXPECT_FALSE(HIViewIsVisible(host.panes[1]));
  EXPECT_TRUE(HIViewIsVisible(host.panes[2]));
  // The shown pane is ordered right next to the bar in the container's subviews.
  EXPECT_EQ(HIViewGetNextView(host.panes[2]), tabs);
  // Panes follow their superview's size.
  CGRect bigger{{0, 0}, {kWidth + 100, 500}};
  HIViewSetFrame(container, &bigger);
  EXPECT_EQ(FrameOf(host.panes[0]), (CGRect{{0, kTabHeight}, {kWidth + 100, 500 - kTabHeight}}));

  const TabInfo first = Tab(tabs, 1);
  // Tab 1 now has two panes and its ACTIVE is 2, the 70-x pane appended last. Its menu lists one
  // item per pane, each carrying kHICommandSelectTabPane.
  EXPECT_EQ(first.ACTIVE, 2);
  EXPECT_EQ(first.OWNER, tabs);
  EXPECT_EQ(CountMenuItems(first.MENU), 2);
  EXPECT_EQ(MenuText(first.MENU, 1), "One");
  MenuCommand command = 0;
  GetMenuItemCommandID(first.MENU, 2, &command);
  EXPECT_EQ(command, kHICommandSelectTabPane);
  // Tab 7 does not exist, so no pane is created and host.panes keeps three entries.
  Append("Nowhere", 7);  // no such tab
  EXPECT_EQ(host.panes.size(), 3u);
}

TEST_F(TabViewTest, RemovingSelectsTheLastTabLeft) {
  Append("One");
  Append("Two");
  Append("Three");
  // Tab 1 is selected so that removing tab 2 below is not removing the selected tab; TakeNotices
  // then drops the setup notices.
  TabViewSelect(tabs, 1);
  TakeNotices();
  HIViewRef removedPane = host.panes[1];
  MenuRef menu = Tab(tabs, 2).MENU;
  // The extra retain keeps the menu alive after removal; a count of 1 afterwards shows the view
  // released its own reference.
  RetainMenu(menu);
  // TabViewRemove takes the tab number first and the view second, the reverse of the other calls.
  TabViewRemove(2, tabs);
  // After the removal the last remaining tab, Three, now numbered 2, is selected, though tab 1 was
  // selected before.
  EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"removed 2 Two 1", "selected 2 Three 1"}));
  EXPECT_EQ(GetMenuRetainCount(menu), 1u);  // the tab's menu went with it
  ReleaseMenu(menu);
  EXPECT_EQ(HIViewGetSuperview(removedPane), nullptr);
  EXPECT_EQ(Tab(tabs, 2).INDEX, 2);
  EXPECT_EQ(TabViewGetActive(tabs), 2);

  // Numbers past the end or below 1 are ignored: the count is unchanged and no notice is sent.
  TabViewRemove(9, tabs);  // past the end: nothing
  TabViewRemove(-5, tabs);
  EXPECT_EQ(TabViewGetCount(tabs), 2);
  EXPECT_TRUE(TakeNotices().empty());

  int marker = 0;
  Append("Marked", kTabViewNewTab, 3, &marker);
  TakeNotices();
  // No pane here was given &host as its context, so nothing matches and nothing is removed.
  TabViewRemoveByContext(reinterpret_cast<Ptr>(&host), tabs);  // nobody's context
  EXPECT_EQ(TabViewGetCount(tabs), 3);
  TabViewRemoveByContext(reinterpret_cast<Ptr>(&marker), tabs);
  EXPECT_EQ(TabViewGetCount(tabs), 2);
  TabViewRemove(1, tabs);
  TakeNotices();
  // Removing the only tab left sends just the removed notice, and the active tab becomes 0.
  TabViewRemove(1, tabs);
  EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"removed 1 Three 1"}));
  EXPECT_EQ(TabViewGetActive(tabs), 0);
}

TEST_F(TabViewTest, WindowCommandsStepAddAndChoosePanes) {
  Append("One");
  Append("Two");
  Append("Two b", 2);
  Draw();  // the commands arrive from the first draw on
  TakeNotices();
  struct Step {
    UInt32 command;
    SInt16 tab, pane;
  } steps[] = {{kHICommandNextTab, 1, 1},     {kHICommandPreviousTab, 2, 2}, {kHICommandPreviousTab, 1, 1},
               {kHICommandNextTab, 2, 2},     {kHICommandNextPane, 2, 1},    {kHICommandNextPane, 2, 2},
               {kHICommandPreviousPane, 2, 1}};
  for (const auto& s : steps) {
    EXPECT_EQ(Command(s.command), noErr);
    EXPECT_EQ(TabViewGetActive(tabs), s.tab);
    EXPECT_EQ(Tab(tabs, s.tab).ACTIVE, s.pane);
  }
  TakeNotices();
  // kHICommandAddTab makes a new selected tab 3 named "Untitled" with kind 0, whose pane comes
  // from CREATEPANE, making four panes in all.
  EXPECT_EQ(Command(kHICommandAddTab), noErr);
  EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"selected 3 Untitled 0"}));
  EXPECT_EQ(host.panes.size(), 4u);

  // A pane chosen from a tab's menu after an earlier tab went.
  MenuRef menu = Tab(tabs, 2).MENU;
  TabViewRemove(1, tabs);
  TakeNotices();
  EXPECT_EQ(Command(kHICommandSelectTabPane, menu, 2), noErr);
  EXPECT_EQ(TabViewGetActive(tabs), 1);
  EXPECT_EQ(Tab(tabs, 1).ACTIVE, 2);
  MenuRef stranger = nullptr;
  CreateNewMenu(0, 0, &stranger);
  // A menu that belongs to no tab is passed on as not handled.
  EXPECT_EQ(Command(kHICommandSelectTabPane, stranger, 1), eventNotHandledErr);
  ReleaseMenu(stranger);

  // A hidden bar leaves the tab commands unhandled, and once the bar is disposed its window
  // handles none either.
  HIViewSetVisible(tabs, false);
  EXPECT_EQ(Command(kHICommandNextTab), eventNotHandledErr);
  HIViewSetVisible(tabs, true);
  DisposeControl(tabs);
  EXPECT_EQ(Command(kHICommandNextTab), eventNotHandledErr);
}

TEST_F(TabViewTest, EachWindowGetsItsOwnTabCommands) {
  WindowRef other = nullptr;
  Rect bounds = {100, 100, 300, 400};
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &other), noErr);
  ShowWindow(other);
  // A second window with its own bar holding tabs A and B; B, appended last, stays selected there.
  HIViewRef second = NewView(kTabViewClassID, other, CGRect{{0, 0}, {300, kTabHeight}});
  TabViewSetCallbacks(second, HostCallbacks(), reinterpret_cast<Ptr>(&host));
  TabViewAppend(second, kTabViewNewTab, 1, "A", nullptr, 0, nullptr);
  TabViewAppend(second, kTabViewNewTab, 1, "B", nullptr, 0, nullptr);
  Append("One");
  Append("Two");
  Draw();
  Bitmap bitmap(300, kTabHeight);
  // Both bars are drawn, so both have been set up to take commands; the NextTab below must reach
  // only the bar in the event's window.
  HIViewDrawInContext(second, bitmap.context);
  EXPECT_EQ(Command(kHICommandNextTab), noErr);
  EXPECT_EQ(TabViewGetActive(tabs), 1);
  EXPECT_EQ(TabViewGetActive(second), 2);
  DisposeWindow(other);
}

TEST_F(TabViewTest, GettersAndIterationByIndex) {
  SInt16 kind = -1;
  // With no tabs the getters return nullptr, and GetContext also sets kind to 0.
  EXPECT_EQ(TabViewGetPanes(tabs, kTabViewAll), nullptr);
  EXPECT_EQ(TabViewGetContext(tabs, 0, 0, kind), nullptr);
  EXPECT_EQ(kind, 0);
  int a = 0, b = 0, c = 0;
  Append("A", kTabViewNewTab, 1, &a);
  Append("B", kTabViewNewTab, 2, &b);
  // C is a second pane of tab 1 with kind 2; adding it selects tab 1 with C shown.
  Append("C", 1, 2, &c);
  EXPECT_EQ(TabViewGetContext(tabs, 1, 1, kind), reinterpret_cast<Ptr>(&a));
  EXPECT_EQ(kind, 1);
  // Tab 0, pane 0 means the selected tab's shown pane, here C.
  EXPECT_EQ(TabViewGetContext(tabs, 0, 0, kind), reinterpret_cast<Ptr>(&c));  // tab 1 was selected again
  // A missing tab or pane number yields nullptr.
  EXPECT_EQ(TabViewGetContext(tabs, 5, 1, kind), nullptr);
  EXPECT_EQ(TabViewGetContext(tabs, 1, 9, kind), nullptr);
  EXPECT_EQ(TabViewGetPane(tabs, 2, 1), host.panes[1]);
  EXPECT_EQ(TabViewGetPane(tabs, 3, 1), nullptr);

  // kTabViewAll lists panes tab by tab and then in pane order: A and C of tab 1, then B of tab 2.
  // TabViewGetContextAtIndex is 1-based, and 4 is past the end.
  CFArrayRef all = TabViewGetPanes(tabs, kTabViewAll);
  ASSERT_EQ(CFArrayGetCount(all), 3);
  EXPECT_EQ(TabViewGetContextAtIndex(all, 1, kind), reinterpret_cast<Ptr>(&a));
  EXPECT_EQ(TabViewGetContextAtIndex(all, 2, kind), reinterpret_cast<Ptr>(&c));
  EXPECT_EQ(TabViewGetContextAtIndex(all, 3, kind), reinterpret_cast<Ptr>(&b));
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(TabViewGetContextAtIndex(all, 4, kind), nullptr);
  CFRelease(all);
  CFArrayRef second = TabViewGetPanes(tabs, 2);
  EXPECT_EQ(CFArrayGetCount(second), 1);
  CFRelease(second);

  // Static because the callback is a capture-less lambda converted to a function pointer, so it
  // cannot capture a local list.
  static std::vector<std::string> seen;
  seen.clear();
  TabViewIteratePaneCallback record = [](SInt16 k, const Str63& name, void*, void*) {
    seen.push_back(name.str() + std::to_string(k));
  };
  // kTabViewNoKind visits every pane; kind 2 visits only C and B, in the same tab-then-pane order.
  TabViewForEachPane(tabs, kTabViewNoKind, record, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "C2", "B2"}));
  seen.clear();
  TabViewForEachPane(tabs, 2, record, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"C2", "B2"}));
}

TEST_F(TabViewTest, TitlesIconsSwappedPanesAndHidingTheBar) {
  Append("One");
  Append("Two");
  // Renaming a tab changes both its menu item and its pane's NAME.
  TabViewSetTitle(tabs, 2, "Renamed");
  EXPECT_EQ(MenuText(Tab(tabs, 2).MENU, 1), "Renamed");
  SInt16 kind = 0;
  CFArrayRef panes = TabViewGetPanes(tabs, 2);
  TabPaneInfo pane{};
  CFDataGetBytes(static_cast<CFDataRef>(CFArrayGetValueAtIndex(panes, 0)), CFRange{0, sizeof pane},
                 reinterpret_cast<UInt8*>(&pane));
  CFRelease(panes);
  EXPECT_EQ(pane.NAME.str(), "Renamed");
  TabViewSetTitle(tabs, 8, "Nobody");  // ignored
  (void)kind;

  // A whole title of any script or length: the tab and its menu item show it,
  // the callbacks get the short Mac Roman name; a short title replaces it.
  const std::string longName = std::string(70, 'x') + ".php";
  // Each row gives a whole title, the short name the callbacks should see, and whether it is set
  // through the Str63 call or the CFString call. The Cyrillic letters have no Mac Roman form and
  // become '?'.
  const struct {
    std::string whole;
    const char* shortName;  // nullptr: cut at 63
    bool viaStr63;
  } titles[] = {
      {"\u041f\u0440\u0438\u0432\u0435\u0442.php", "??????.php", false},
      {longName, nullptr, false},
      {"plain.php", "plain.php", true},
  };
  for (const auto& t : titles) {
    SCOPED_TRACE(t.whole);
    if (t.viaStr63) {
      TabViewSetTitle(tabs, 2, Str63(t.whole.c_str()));
    } else {
      CFStringRef whole = CFStringCreateWithCString(nullptr, t.whole.c_str(), kCFStringEncodingUTF8);
      TabViewSetTitleWithCFString(tabs, 2, whole);
      CFRelease(whole);
    }
    EXPECT_EQ(MenuText(Tab(tabs, 2).MENU, 1), t.whole);
    CFArrayRef now = TabViewGetPanes(tabs, 2);
    TabPaneInfo shown{};
    CFDataGetBytes(static_cast<CFDataRef>(CFArrayGetValueAtIndex(now, 0)), CFRange{0, sizeof shown},
                   reinterpret_cast<UInt8*>(&shown));
    CFRelease(now);
    // A null shortName means the expected short name is the whole title cut to its first 63
    // characters.
    EXPECT_EQ(shown.NAME.str(), t.shortName ? std::string(t.shortName) : t.whole.substr(0, 63));
    // TITLE is null only when the title was set from a Str63; the CFString call keeps the whole
    // title there.
    EXPECT_EQ(shown.TITLE == nullptr, t.viaStr63);
    Draw();
  }

  // The view takes over the caller's reference to a new icon and lets go of the old.
  CGImageRef first = LoadPNGImage("background.png", "Images/Tab Images/standard");
  CGImageRef second = LoadPNGImage("background.png", "Images/Tab Images/toolbar");
  ASSERT_NE(first, nullptr);
  // The test adds its own retain, and the view takes that reference over: the count stays 2 after
  // setting the icon rather than rising. Setting a second icon releases the first, back to 1.
  CGImageRetain(first);
  TabViewSetIcon(tabs, 2, reinterpret_cast<Ptr>(first), kMenuCGImageRefType);
  EXPECT_EQ(CFGetRetainCount(first), 2);
  TabViewSetIcon(tabs, 2, reinterpret_cast<Ptr>(second), kMenuCGImageRefType);
  EXPECT_EQ(CFGetRetainCount(first), 1);
  CGImageRelease(first);

  HIViewRef replacement = NewPlainView(nullptr);
  // The old pane is detached from the container and returned to the caller, who releases it below.
  // The replacement takes the pane frame and is shown, since tab 2 is selected.
  HIViewRef old = TabViewSwapPane(tabs, 2, replacement);
  EXPECT_EQ(old, host.panes[1]);
  EXPECT_EQ(HIViewGetSuperview(old), nullptr);
  EXPECT_EQ(HIViewGetSuperview(replacement), container);
  EXPECT_EQ(FrameOf(replacement), FrameOf(host.panes[0]));
  EXPECT_TRUE(HIViewIsVisible(replacement));
  EXPECT_EQ(TabViewGetPane(tabs, 2, 0), replacement);
  // An unknown tab swaps nothing and returns nullptr.
  EXPECT_EQ(TabViewSwapPane(tabs, 5, replacement), nullptr);
  CFRelease(old);

  // Hiding the bar gives its room to the superview once, however often asked.
  TabViewSetVisible(tabs, false);
  TabViewSetVisible(tabs, false);
  EXPECT_EQ(FrameOf(container).size.height, 400 + kTabHeight);
  EXPECT_FALSE(HIViewIsVisible(tabs));
  TabViewSetVisible(tabs, true);
  EXPECT_TRUE(HIViewIsVisible(tabs));
  EXPECT_EQ(FrameOf(container).size.height, 400 + kTabHeight);
}

TEST_F(TabViewTest, TabsArePlacedByStyleAndNarrowWhenCrowded) {
  struct Case {
    const char* style;
    CGFloat width;
    int tabs;
    std::vector<CGFloat> lefts;
    CGFloat tabWidth;
  } cases[] = {
      {"standard", kWidth, 2, {2, 142}, 140},
      {"toolbar", kWidth, 3, {-1, 137, 275}, 140},
      {"standard", 280, 2, {2, 142}, 140},
      {"standard", 279, 2, {2, 141}, 139},  // (280 - 279) div 2 + 1
      {"standard", 400, 4, {2, 101, 200, 299}, 99},  // (560 - 400) div 4 + 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " " + std::to_string(c.width));
    // A fresh bar for each case so its style and tabs start from nothing.
    DisposeControl(tabs);
    tabs = Make({StringParam(kTabViewKindParameterTag, c.style)});
    const CGRect frame{{0, 0}, {c.width, kTabHeight}};
    HIViewSetFrame(tabs, &frame);
    for (int i = 0; i < c.tabs; ++i) Append("T");
    Draw();
    EXPECT_EQ(Record(tabs)->VISIBLETABS, c.tabs);
    for (int i = 0; i < c.tabs; ++i) {
      const TabInfo tab = Tab(tabs, i + 1);
      EXPECT_EQ(tab.BOUNDS, (CGRect{{c.lefts[size_t(i)], 0}, {c.tabWidth, kTabHeight}}));
      EXPECT_EQ(tab.INDEX, i + 1);
    }
  }
}

TEST_F(TabViewTest, ClicksSelectAndCloseBoxesOnlyTellTheHost) {
  Append("One");
  Append("Two");
  Draw();
  TakeNotices();
  // The close box sits BUTTONOFFSET (7, 10) in from the tab's top right.
  const TabInfo first = Tab(tabs, 1);
  // For tab 1 the close box is kCloseBox square; it is left at 2 + 140 - kCloseBox - 7, the tab's
  // right edge less the box and 7, and sits 10 down.
  EXPECT_EQ(first.CLOSEBOXBOUNDS, (CGRect{{2 + 140 - kCloseBox - 7, 10}, {kCloseBox, kCloseBox}}));
  // Tab 2 was selected by the last append; a click in tab 1's body selects tab 1.
  Click(window, CGPoint{20, 5});
  EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"selected 1 One 1"}));
  const CGRect box = Tab(tabs, 2).CLOSEBOXBOUNDS;
  // A click on tab 2's close box only sends a "closed" notice. The tab stays, and the selection
  // stays on tab 1.
  Click(window, CGPoint{box.origin.x + 3, box.origin.y + 3});
  EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"closed 2 Two 1"}));
  EXPECT_EQ(TabViewGetCount(tabs), 2);
  EXPECT_EQ(TabViewGetActive(tabs), 1);
  // A click past the last tab sends nothing and leaves TRACKING at 0.
  Click(window, CGPoint{kWidth - 5, 5});  // beyond the tabs
  EXPECT_TRUE(TakeNotices().empty());
  EXPECT_EQ(Record(tabs)->TRACKING, 0);

  // The pointer entering the bar is silent.
  const int beeps = HeadlessBeepCount();
  EventRef entered = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseEntered, 0, 0, &entered);
  SendEventToEventTarget(entered, HIViewGetEventTarget(tabs));
  ReleaseEvent(entered);
  EXPECT_EQ(HeadlessBeepCount(), beeps);
}

TEST_F(TabViewTest, PaneMenuShowsOnlyWithMoreThanOnePane) {
  Append("One");
  Append("One b", 1);
  Append("Two");
  Draw();
  // Sends a contextual-menu click at a bar point; the event always comes back as not handled, with
  // or without a menu.
  auto secondaryClick = [&](CGPoint where) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlContextualMenuClick, 0, 0, &e);
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
    EXPECT_EQ(SendEventToEventTarget(e, HIViewGetEventTarget(tabs)), eventNotHandledErr);
    ReleaseEvent(e);
  };
  HeadlessClearMenuLog();
  // Tab 2 has a single pane, so no menu is shown.
  secondaryClick(CGPoint{200, 5});  // tab 2: a single pane
  EXPECT_TRUE(HeadlessCopyMenuLog().empty());
  TabViewSelect(tabs, 1);
  TakeNotices();
  // Item 1 is queued as the choice of the next menu. Tab 1 was showing "One b", its second pane.
  HeadlessQueueMenuChoice(nullptr, 1);
  // With no tab under the point, the selected tab's menu is used. Choosing item 1 switches tab 1
  // to pane One, seen as ACTIVE 1 and one selected notice.
  secondaryClick(CGPoint{kWidth - 5, 5});  // no tab there: the selected tab's menu
  const auto shown = HeadlessCopyMenuLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].menu, Tab(tabs, 1).MENU);
  EXPECT_EQ(Tab(tabs, 1).ACTIVE, 1);  // the choice came back as the window's command
  EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"selected 1 One 1"}));
}

struct DragOverTabs : TabViewTest {
  DragRef drag = nullptr;
  // Two tabs with tab 1 selected and drawn. The drag has item 1 with TEXT and utf8 flavours, and
  // item 2 with TEXT only.
  void SetUp() override {
    TabViewTest::SetUp();
    Append("One");
    Append("Two");
    TabViewSelect(tabs, 1);
    Draw();
    TakeNotices();
    NewDrag(&drag);
    AddDragItemFlavor(drag, 1, 'TEXT', "hi", 2, 0);
    AddDragItemFlavor(drag, 1, 'utf8', "hi", 2, 0);
    AddDragItemFlavor(drag, 2, 'TEXT', "yo", 2, 0);
  }
  void TearDown() override {
    DisposeDrag(drag);
    TabViewTest::TearDown();
  }
  // Over tab 2 for the pause, then the drop at the point.
  OSErr Run(EventTime pause, CGPoint drop) {
    // The scripted drag pauses over tab 2 at (200, 5) for the given time, then moves to the drop
    // point with no pause.
    HeadlessQueueDrag({{window, {200, 5}, 0, pause}, {window, drop, 0, 0}}, nullptr);
    return TrackDrag(drag, nullptr, nullptr);
  }
};

TEST_F(DragOverTabs, HoveringOverATabSelectsItOnce) {
  // Half a second over tab 2 does not switch tabs; three seconds does, with one notice. Afterwards
  // HOVERITEM and HILITE are both reset.
  Run(0.5, CGPoint{300, 300});
  EXPECT_EQ(TabViewGetActive(tabs), 1);
  Run(3.0, CGPoint{300, 300});
  EXPECT_EQ(TabViewGetActive(tabs), 2);
  EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"selected 2 Two 1"}));
  EXPECT_EQ(Record(tabs)->HOVERITEM, 0);
  EXPECT_FALSE(Record(tabs)->HILITE);
}

TEST_F(DragOverTabs, EveryItemMustBeAcceptedAndDropsGoToTheHost) {
  // Each item's flavours are offered until one is taken.
  EXPECT_EQ(Run(0, CGPoint{20, 5}), noErr);
  EXPECT_EQ(host.offered, (std::vector<FlavorType>{'TEXT', 'TEXT'}));
  EXPECT_EQ(host.received, (std::vector<FlavorType>{'TEXT', 'utf8', 'TEXT'}));
  host.offered.clear();
  host.accept = false;
  // When the host refuses, every flavour of each item is offered in turn: TEXT and utf8 for item
  // 1, then TEXT for item 2.
  Run(0, CGPoint{300, 300});
  EXPECT_EQ(host.offered, (std::vector<FlavorType>{'TEXT', 'utf8', 'TEXT'}));

  // With both drag callbacks removed, a drag entering the bar is still reported as acceptable and
  // highlights the bar. The drop itself then ends in userCanceledErr.
  TabCallbacks none = HostCallbacks();
  none.ACCEPTDRAG = nullptr;
  none.RECEIVEDRAG = nullptr;
  TabViewSetCallbacks(tabs, none, reinterpret_cast<Ptr>(&host));
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassControl, kEventControlDragEnter, 0, 0, &e);
  SetEventParameter(e, kEventParamDragRef, typeDragRef, sizeof drag, &drag);
  EXPECT_EQ(SendEventToEventTarget(e, HIViewGetEventTarget(tabs)), noErr);
  Boolean would = false;
  GetEventParameter(e, kEventParamControlWouldAcceptDrop, typeBoolean, nullptr, sizeof would, nullptr, &would);
  EXPECT_TRUE(would);
  EXPECT_TRUE(Record(tabs)->HILITE);
  ReleaseEvent(e);
  EXPECT_EQ(Run(0, CGPoint{20, 5}), userCanceledErr);
}

TEST_F(TabViewTest, DestroyingFreesOnlyWhatTheViewOwns) {
  Ptr owned = NewPtrClear(16);
  Ptr kept = NewPtrClear(16);
  // Only this bar is told to free its pane contexts; keeper holds a context it must leave alone.
  Append("Owned", kTabViewNewTab, 1, owned);
  HIViewRef keeper = Make({});
  TabViewAppend(keeper, kTabViewNewTab, 1, "Kept", nullptr, 0, kept);
  TabViewAutoReleaseContext(tabs, true);
  Draw();
  HIViewRef pane = host.panes[0];
  // Disposing the bars frees the owned context and not the kept one. Their panes stay in the
  // container.
  DisposeControl(tabs);
  DisposeControl(keeper);
  EXPECT_FALSE(IsPointerValid(owned));
  EXPECT_TRUE(IsPointerValid(kept));
  EXPECT_EQ(HIViewGetSuperview(pane), container);  // panes belong to the window
  DisposePtr(kept);
  // With both bars gone, nothing in the window handles tab commands.
  EXPECT_EQ(Command(kHICommandNextTab), eventNotHandledErr);
}

}  // namespace
