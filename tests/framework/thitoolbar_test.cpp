// The window toolbar built from item records: the identifier lists the
// delegate answers, items made from the first matching record, look-ups by
// command and identifier, and an item that brings a view of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Drag.h"
#include "FrameworkFixtures.h"
#include "HIToolbar.h"
#include "THIToolbarUnit.h"
#include "TWindowUnit.h"
#include "ToolbarLabels.h"

namespace {

// Counts calls to UpdateToolbarStatus. SetUp resets it to zero, so the first test can check that
// attaching the toolbar produced exactly one call.
int gToolbarUpdates = 0;

// A window whose only change is counting toolbar status updates in gToolbarUpdates.
class TToolbarWindow : public TWindow {
 public:
  void UpdateToolbarStatus() override { ++gToolbarUpdates; }
};

// An item whose view is a plain drawn view.
class TSwatchItem : public THIToolbarView {
 public:
  // Records that Initialize ran. The second test checks this on the view's object, not on the item
  // data.
  void Initialize() override { initialized = true; }
  bool initialized = false;
};
// The factory handed to AppendView. Each call returns a new object, which is how the item and its
// view can end up as two distinct instances.
THIView* NewSwatch() { return new TSwatchItem(); }

// Converts a CFArray of CFStrings to std::strings in array order. A null array gives an empty
// vector, because the loop condition checks it before counting.
std::vector<std::string> Strings(CFArrayRef array) {
  std::vector<std::string> out;
  for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i) {
    char buffer[256] = {0};
    CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i)), buffer, sizeof buffer,
                       kCFStringEncodingUTF8);
    out.push_back(buffer);
  }
  return out;
}

// Reads back the identifiers of the items actually on the toolbar, in order. The copied item array
// and each copied identifier are owned here and released before returning.
std::vector<std::string> ItemIdentifiers(HIToolbarRef toolbar) {
  CFArrayRef items = nullptr;
  HIToolbarCopyItems(toolbar, &items);
  std::vector<std::string> out;
  for (CFIndex i = 0; items && i < CFArrayGetCount(items); ++i) {
    CFStringRef id = nullptr;
    HIToolbarItemCopyIdentifier(static_cast<HIToolbarItemRef>(const_cast<void*>(CFArrayGetValueAtIndex(items, i))),
                                &id);
    // Wraps the single identifier in a one-element array so Strings can convert it. The array
    // retains id, so both releases below are needed.
    CFArrayRef one = CFArrayCreate(nullptr, reinterpret_cast<const void**>(&id), 1, &kCFTypeArrayCallBacks);
    out.push_back(Strings(one)[0]);
    CFRelease(one);
    CFRelease(id);
  }
  if (items) CFRelease(items);
  return out;
}

// What the delegate answers to one of the identifier questions.
std::vector<std::string> Ask(HIToolbarRef toolbar, UInt32 kind) {
  // Builds a toolbar event of the given kind carrying an empty mutable array, sends it to the
  // toolbar's target and returns what the delegate appended. If the event is not handled, the test
  // fails.
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassToolbar, kind, 0, kEventAttributeNone, &event);
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  // The parameter holds the array pointer itself, so the handler appends into the same array that
  // is read below after the event is released.
  SetEventParameter(event, kEventParamToolbarMutableArray, typeCFMutableArrayRef, sizeof array, &array);
  EXPECT_EQ(SendEventToEventTarget(event, HIObjectGetEventTarget(toolbar)), noErr);
  ReleaseEvent(event);
  std::vector<std::string> out = Strings(array);
  CFRelease(array);
  return out;
}

// Builds a toolbar from six records. The last two flags of each record decide membership: the
// first puts it in the default set and the second in the selectable set. So Run is in both, Run
// again in neither, Stop only in the defaults and Upload only in the selectable set.
class THIToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gToolbarUpdates = 0;
    window = new TToolbarWindow();
    // The toolbar object must exist before records are appended. Create then puts it on the
    // window, and GetWindowToolbar fetches the resulting system toolbar.
    window->CreateToolbar("com.test.editor", 0);
    THIToolbar* t = window->toolbar;
    ASSERT_NE(t, nullptr);
    t->Append(0, 'macs', 'APPL', "Run", 'run ', true, true);
    t->Append(0, 'macs', 'APPL', "Run again", 'run ', false, false);  // same command: never made
    t->AppendStandard(0, kHIToolbarSeparatorIdentifier, true);
    t->Append(0, 'macs', 'APPL', "Stop", 'stop', true, false);
    t->Append(0, 'macs', 'APPL', "Upload", 'upld', false, true);
    // The context pointer is stored by the item. The second test checks that both the item data
    // and the view's object hold this same address.
    t->AppendView(0, "com.test.toolbar.swatch", NewSwatch, &context, true);
    window->Create("Document", FixtureNib());
    GetWindowToolbar(window->window, &toolbar);
  }
  void TearDown() override {
    window->Remove();
    DisposeAllWindows();
  }
  TToolbarWindow* window = nullptr;
  HIToolbarRef toolbar = nullptr;
  // Only the address of this value is compared, never the value itself.
  int context = 7;
};

TEST_F(THIToolbarTest, TheDelegateAnswersFromTheRecords) {
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(IsWindowToolbarVisible(window->window));
  EXPECT_EQ(gToolbarUpdates, 1);  // told once the toolbar is on the window
  // An identifier is the prefix, a dot, the four-character command and ".item". The command 'run '
  // keeps its trailing space, which gives "com.test.editor.run .item".
  EXPECT_EQ(window->toolbar->GetIdentifierFromCommandID('run '), Str255("com.test.editor.run .item"));
  // Follows record order and skips the records whose default flag is false (Run again, Upload).
  // The items actually placed on the toolbar match this list.
  const std::vector<std::string> defaults = {"com.test.editor.run .item", "com.apple.hitoolbox.toolbar.separator",
                                             "com.test.editor.stop.item", "com.test.toolbar.swatch"};
  EXPECT_EQ(Ask(toolbar, kEventToolbarGetDefaultIdentifiers), defaults);
  EXPECT_EQ(ItemIdentifiers(toolbar), defaults);
  // The four system items, then every record but the standard ones.
  EXPECT_EQ(Ask(toolbar, kEventToolbarGetAllowedIdentifiers),
            (std::vector<std::string>{"com.apple.hitoolbox.toolbar.separator", "com.apple.hitoolbox.toolbar.space",
                                      "com.apple.hitoolbox.toolbar.flexiblespace",
                                      "com.apple.hitoolbox.toolbar.customize", "com.test.editor.run .item",
                                      "com.test.editor.run .item", "com.test.editor.stop.item",
                                      "com.test.editor.upld.item", "com.test.toolbar.swatch"}));
  // Only the records whose selectable flag is true: Run and Upload.
  EXPECT_EQ(Ask(toolbar, kEventToolbarGetSelectableIdentifiers),
            (std::vector<std::string>{"com.test.editor.run .item", "com.test.editor.upld.item"}));

  // Of two records with one command, the first makes the item.
  HIToolbarItemRef run = window->toolbar->GetItemByCommand('run ');
  // Its label is "Run", not "Run again", which shows the item came from the first record with the
  // command.
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(Label(run), "Run");
  HIToolbarItemRef made = nullptr;
  // Upload is not in the default set, but its record still makes an item on request. The caller
  // owns the new item and releases it.
  ASSERT_EQ(HIToolbarCreateItemWithIdentifier(toolbar, CFStringMakeConstantUTF8("com.test.editor.upld.item"), nullptr,
                                              &made),
            noErr);
  EXPECT_EQ(Label(made), "Upload");
  CFRelease(made);
  // An identifier with no record gives an error instead of an item.
  EXPECT_NE(HIToolbarCreateItemWithIdentifier(toolbar, CFStringMakeConstantUTF8("com.test.unknown"), nullptr, &made),
            noErr);

  // Enabling by command; icon buttons are not found by identifier.
  window->toolbar->SetItemEnabledByCommand('stop', false);
  // Disabling by command affects only the matching item, so Run stays enabled.
  EXPECT_FALSE(HIToolbarItemIsEnabled(window->toolbar->GetItemByCommand('stop')));
  EXPECT_TRUE(HIToolbarItemIsEnabled(run));
  // Stop comes from a plain record, not a view item, so the identifier and data look-ups return
  // null for it.
  EXPECT_EQ(window->toolbar->GetItemByIdentifier("com.test.editor.stop.item"), nullptr);
  EXPECT_EQ(window->toolbar->GetDataByCommand('stop'), nullptr);

  // Drops make no item.
  DragRef drag = nullptr;
  NewDrag(&drag);
  AddDragItemFlavor(drag, 1, 'TEXT', "abc", 3, 0);
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassToolbar, kEventToolbarCreateItemFromDrag, 0, kEventAttributeNone, &event);
  SetEventParameter(event, kEventParamDragRef, typeDragRef, sizeof drag, &drag);
  // A text drag gets eventNotHandledErr back, meaning the delegate made no item from it.
  EXPECT_EQ(SendEventToEventTarget(event, HIObjectGetEventTarget(toolbar)), eventNotHandledErr);
  ReleaseEvent(event);
  DisposeDrag(drag);
}

TEST_F(THIToolbarTest, AnItemWithItsOwnViewIsServedByTwoObjects) {
  // A view item is found by its identifier, unlike the plain records above.
  HIToolbarItemRef item = window->toolbar->GetItemByIdentifier("com.test.toolbar.swatch");
  ASSERT_NE(item, nullptr);
  THIToolbarItem* data = window->toolbar->GetDataByIdentifier("com.test.toolbar.swatch");
  ASSERT_NE(data, nullptr);
  // The same data object is returned whether it is looked up by identifier or from the item
  // reference.
  EXPECT_EQ(data, window->toolbar->GetToolbarItemData(item));
  EXPECT_EQ(data->ClassID, Str255("com.test.toolbar.swatch"));
  // The view class identifier is the item's class identifier with ".HIView" appended.
  EXPECT_EQ(data->ViewClassID, Str255("com.test.toolbar.swatch.HIView"));
  EXPECT_EQ(data->Context, &context);
  EXPECT_EQ(data->ItemRef, item);
  HIViewRef view = nullptr;
  ASSERT_EQ(HIToolbarItemGetView(item, &view), noErr);
  ASSERT_EQ(view, data->View);
  // The view's object is a second one of the item's class.
  auto* viewObject = dynamic_cast<TSwatchItem*>(HIViewGetObjectRef(view));
  ASSERT_NE(viewObject, nullptr);
  // The view's object and the item data are separate instances made by two calls to NewSwatch.
  EXPECT_NE(viewObject, data);
  EXPECT_TRUE(viewObject->initialized);
  EXPECT_EQ(viewObject->Context, &context);
  EXPECT_EQ(data->Toolbar, toolbar);
  // A command set through the item reaches both the view and the item.
  data->SetCommand('swch');
  // After SetCommand, a look-up by the new command finds the same item.
  EXPECT_EQ(window->toolbar->GetItemByCommand('swch'), item);
  // The small display size makes the view's control small.
  HIToolbarSetDisplaySize(toolbar, kHIToolbarDisplaySizeSmall);
  // The display size set on the toolbar is copied into the item data.
  EXPECT_EQ(data->DisplaySize, UInt32(kHIToolbarDisplaySizeSmall));
  // Starts at 9 so that the check fails if GetControlData writes nothing. A value of 1 is
  // kControlSizeSmall.
  UInt16 size = 9;
  GetControlData(view, 0, kControlSizeTag, sizeof size, &size, nullptr);
  EXPECT_EQ(size, 1);
}

}  // namespace
