// Toolbar items with views of their own (icon, search field, segmented view,
// icon with a pop-up menu) and the colour well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandEvents.h"
#include "FrameworkFixtures.h"
#include "FrameworkTestSupport.h"
#include "HIToolbar.h"
#include "HIViewButtons.h"
#include "HeadlessHost.h"
#include "TWindowUnit.h"
#include "ToolbarLabels.h"

namespace {

// Compares component by component, since RGBColor is compared field by field here.
bool Equal(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Sends a hit on the given part to the view's own event target and returns the handler's status.
OSStatus SendHit(HIViewRef view, ControlPartCode part) {
  return SendControlHit(HIViewGetEventTarget(view), view, part);
}

// Sends a track event at point (2,2) in the view, standing in for a press. The tests then advance
// the clock to decide between a release and a hold.
void SendTrack(HIViewRef view) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassControl, kEventControlTrack, 0, 0, &e);
  CGPoint p = {2, 2};
  SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof p, &p);
  SendEventToEventTarget(e, HIViewGetEventTarget(view));
  ReleaseEvent(e);
}

// The minimum and maximum sizes the view's toolbar item asks for.
std::pair<CGSize, CGSize> Constraints(HIViewRef view) {
  // Sends a size-constraints event with zeroed sizes and reads them back after the handlers ran. A
  // size that no handler sets stays zero.
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassControl, kEventControlGetSizeConstraints, 0, 0, &e);
  CGSize minimum{}, maximum{};
  SetEventParameter(e, kEventParamMinimumSize, typeHISize, sizeof minimum, &minimum);
  SetEventParameter(e, kEventParamMaximumSize, typeHISize, sizeof maximum, &maximum);
  SendEventToEventTarget(e, HIViewGetEventTarget(view));
  GetEventParameter(e, kEventParamMinimumSize, typeHISize, nullptr, sizeof minimum, nullptr, &minimum);
  GetEventParameter(e, kEventParamMaximumSize, typeHISize, nullptr, sizeof maximum, nullptr, &maximum);
  ReleaseEvent(e);
  return {minimum, maximum};
}

TEST(ColorPickerView, AClickRunsThePickerAndACancelKeepsTheColour) {
  // Registration comes before the object is created by its class identifier.
  ColorPickerViewRegister();
  THIView* object = HIViewCreateObject(kColorPickerViewClassID);
  auto* well = dynamic_cast<TColorPickerView*>(object);
  ASSERT_NE(well, nullptr);
  const RGBColor start = {0x1000, 0x2000, 0x3000}, chosen = {0xFFFF, 0x8000, 0};
  well->SetColor(start);
  struct Case {
    bool choose;
    RGBColor answer;
    RGBColor expected;
  };
  // The cases run in order on the same well. A cancel keeps the starting colour, a choice takes
  // the chosen colour, and a later cancel whose answer carries the start colour still keeps the
  // chosen one.
  const Case cases[] = {{false, chosen, start}, {true, chosen, chosen}, {false, start, chosen}};
  for (const Case& c : cases) {
    HeadlessClearColorLog();
    HeadlessQueueColorAnswer({c.choose, c.answer});
    // The picker must be given the well's colour from before the click as its input.
    const RGBColor before = well->Color;
    SendHit(well->View, 1);
    EXPECT_TRUE(Equal(well->Color, c.expected)) << c.choose;
    const std::vector<HeadlessColorRecord> log = HeadlessCopyColorLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].prompt, "Pick Color");
    EXPECT_TRUE(Equal(log[0].input, before));
  }
  HeadlessClearColorAnswers();
  // Releases the well's view once all cases are done.
  CFRelease(well->View);
}

// Counters written by TextAccepted and reset by the fixture before each test.
int gAccepted = 0;
HIViewRef gAcceptedField = nullptr;
// Installed through the search field's context. The check expects data to be the field's view.
OSStatus TextAccepted(EventHandlerCallRef, EventRef, void* data) {
  ++gAccepted;
  gAcceptedField = static_cast<HIViewRef>(data);
  return noErr;
}

HIViewRef gSegmentView = nullptr;
THIToolbarSegmentView* gSegmentItem = nullptr;
// The segment item's callback. It keeps the item it is given and the 80 by 22 view it returns, so
// the test can check that the toolbar uses exactly this view.
HIViewRef MakeSegments(THIToolbarSegmentView* item) {
  gSegmentItem = item;
  gSegmentView = PlainView(nullptr, {{0, 0}, {80, 22}});
  return gSegmentView;
}

// An icon item whose pop-up menu has two entries, noting where it was asked
// to show it.
class TMenuIconView : public TPopupIconView {
 public:
  // Runs the base Initialize first and adds the two-entry menu only if no pop-up menu exists yet.
  void Initialize() override {
    TPopupIconView::Initialize();
    if (PopupMenu != nullptr) return;
    CreateNewMenu(300, 0, &PopupMenu);
    AppendMenuItemTextWithCFString(PopupMenu, CFSTR("One"), 0, 0, nullptr);
    AppendMenuItemTextWithCFString(PopupMenu, CFSTR("Two"), 0, 0, nullptr);
  }
  // Counts each request, then returns the base class's menu.
  MenuRef GetContextualMenu(CGPoint point) override {
    ++asked;
    return TPopupIconView::GetContextualMenu(point);
  }
  int asked = 0;
};
THIView* NewMenuIcon() { return new TMenuIconView(); }

class ToolbarItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gAccepted = 0;
    gAcceptedField = nullptr;
    window = new TWindow();
    window->CreateToolbar("com.test.items", 0);
    THIToolbar* t = window->toolbar;
    ASSERT_NE(t, nullptr);
    AppendToolbarIconView(t, 0, 'macs', 'APPL', "Preview", 'prev', true);
    // Passes TextAccepted as the context, which is what makes this search field install a text
    // handler.
    t->AppendView(0, kSearchFieldToolbarItemClassID, ConstructHIToolbarSearchField,
                  reinterpret_cast<void*>(&TextAccepted), true);
    // The same constructor without a context, used as the case in which no handler is installed.
    t->AppendView(0, "com.test.items.plainsearch", ConstructHIToolbarSearchField, nullptr, true);
    // Passes MakeSegments as the context; the segment item calls it to get its view.
    t->AppendView(0, kSegmentViewToolbarItemClassID, ConstructHIToolbarSegmentView,
                  reinterpret_cast<void*>(&MakeSegments), true);
    t->AppendView(0, "com.test.items.menuicon", NewMenuIcon, &menuIconInfo, true);
    window->Create("Document", FixtureNib());
    GetWindowToolbar(window->window, &toolbar);
  }
  void TearDown() override {
    // Turns the virtual clock off again, because the pop-up test turns it on.
    HeadlessUseVirtualClock(false);
    window->Remove();
    DisposeAllWindows();
  }
  TWindow* window = nullptr;
  HIToolbarRef toolbar = nullptr;
  // The menu icon's record, from which it takes the label "Run" and the command 'run '.
  ToolbarIconViewInfo menuIconInfo{'macs', 'APPL', "Run", 'run '};
};

TEST_F(ToolbarItemsTest, IconItemTakesItsRecordAndSizesByDisplaySize) {
  // The identifier follows the same prefix, command and ".item" pattern as plain records.
  HIToolbarItemRef item = window->toolbar->GetItemByIdentifier("com.test.items.prev.item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Label(item), "Preview");
  EXPECT_EQ(window->toolbar->GetItemByCommand('prev'), item);
  auto* data = dynamic_cast<TToolbarIconView*>(window->toolbar->GetToolbarItemData(item));
  ASSERT_NE(data, nullptr);
  HIViewRef view = data->View;
  // The view's own object is also a TToolbarIconView and carries the command and an icon.
  auto* drawn = dynamic_cast<TToolbarIconView*>(HIViewGetObjectRef(view));
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->CommandID, UInt32('prev'));
  EXPECT_NE(drawn->Icon, nullptr);
  UInt32 command = 0;
  GetControlCommandID(view, &command);
  EXPECT_EQ(command, UInt32('prev'));

  struct Case {
    HIToolbarDisplaySize size;
    CGFloat side;
  };
  // Normal and default both give 32 and small gives 16. The minimum and maximum are equal, so the
  // item keeps a fixed square size.
  for (const Case& c : {Case{kHIToolbarDisplaySizeNormal, 32}, Case{kHIToolbarDisplaySizeSmall, 16},
                        Case{kHIToolbarDisplaySizeDefault, 32}}) {
    HIToolbarSetDisplaySize(toolbar, c.size);
    auto [minimum, maximum] = Constraints(view);
    EXPECT_EQ(minimum.width, c.side) << c.size;
    EXPECT_EQ(minimum.height, c.side) << c.size;
    EXPECT_EQ(maximum.width, c.side) << c.size;
    EXPECT_EQ(maximum.height, c.side) << c.size;
  }
}

TEST_F(ToolbarItemsTest, SearchFieldItemInstallsTheTextHandlerOnlyWithAContext) {
  struct Case {
    const char* identifier;
    bool handled;
  };
  // Both items use the same constructor, but only the first has a context, so only the first
  // should call TextAccepted.
  for (const Case& c : {Case{kSearchFieldToolbarItemClassID, true}, Case{"com.test.items.plainsearch", false}}) {
    HIToolbarItemRef item = window->toolbar->GetItemByIdentifier(c.identifier);
    ASSERT_NE(item, nullptr) << c.identifier;
    EXPECT_EQ(Label(item), "Search");
    auto* data = dynamic_cast<THIToolbarSearchField*>(window->toolbar->GetToolbarItemData(item));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->View, nullptr);
    // The width may range from 60 to 150, while the height is fixed at 22.
    auto [minimum, maximum] = Constraints(data->View);
    EXPECT_EQ(minimum.width, 60);
    EXPECT_EQ(minimum.height, 22);
    EXPECT_EQ(maximum.width, 150);
    EXPECT_EQ(maximum.height, 22);

    gAccepted = 0;
    gAcceptedField = nullptr;
    EventRef e = nullptr;
    // The event goes to the field's control target. With the handler installed, it counts once and
    // receives the field's view as its data.
    CreateEvent(nullptr, kEventClassTextField, kEventTextAccepted, 0, 0, &e);
    SendEventToEventTarget(e, GetControlEventTarget(data->View));
    ReleaseEvent(e);
    EXPECT_EQ(gAccepted, c.handled ? 1 : 0) << c.identifier;
    EXPECT_EQ(gAcceptedField, c.handled ? data->View : nullptr);

    // SetSearchMenu leaves a menu in SearchMenu whether or not a context was given.
    data->SetSearchMenu();
    EXPECT_NE(data->SearchMenu, nullptr);
  }
}

TEST_F(ToolbarItemsTest, SegmentItemTakesTheViewItsCallbackMakes) {
  HIToolbarItemRef item = window->toolbar->GetItemByIdentifier(kSegmentViewToolbarItemClassID);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Label(item), "Mode");
  auto* data = dynamic_cast<THIToolbarSegmentView*>(window->toolbar->GetToolbarItemData(item));
  ASSERT_NE(data, nullptr);
  // The callback was given this item's own data object.
  EXPECT_EQ(gSegmentItem, data);
  HIViewRef view = nullptr;
  HIToolbarItemGetView(item, &view);
  EXPECT_EQ(view, gSegmentView);
}

TEST_F(ToolbarItemsTest, PopupIconShowsItsMenuOnlyWhenHeld) {
  // With the virtual clock, the hold timer fires only when HeadlessAdvanceClock moves time
  // forward.
  HeadlessUseVirtualClock(true);
  HIToolbarItemRef item = window->toolbar->GetItemByIdentifier("com.test.items.menuicon");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Label(item), "Run");
  HIViewRef view = nullptr;
  HIToolbarItemGetView(item, &view);
  auto* icon = dynamic_cast<TMenuIconView*>(HIViewGetObjectRef(view));
  ASSERT_NE(icon, nullptr);
  // The hold is detected through this timer, so it must exist before the presses below.
  ASSERT_NE(icon->Timer, nullptr);

  // Released soon: a plain click (which sends the command), no menu.
  SendTrack(view);
  // After 0.15 s the timer has not fired, so DeepHit stays false and the following hit goes
  // through as a plain click.
  HeadlessAdvanceClock(0.15);
  EXPECT_FALSE(icon->DeepHit);
  SendHit(view, 1);
  EXPECT_EQ(icon->asked, 0);

  // Held: the menu, and the press counts as no click.
  SendTrack(view);
  // After 0.5 s the timer has fired: the menu is requested once and DeepHit is set.
  HeadlessAdvanceClock(0.5);
  EXPECT_EQ(icon->asked, 1);
  EXPECT_TRUE(icon->DeepHit);
  // The hit that follows a hold is consumed with noErr and clears DeepHit.
  EXPECT_EQ(SendHit(view, 1), noErr);
  EXPECT_FALSE(icon->DeepHit);
}

}  // namespace
