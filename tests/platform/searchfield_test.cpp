// Search fields: attributes, menu and descriptive text; typing and Return as
// an edit text; the clear button and the magnifier with their events; the
// drawn look; the interface-file class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFBundle.h"
#include "CFString.h"
#include "CFURL.h"
#include "CGColor.h"
#include "CGContext.h"
#include "HIView.h"
#include "TestBitmap.h"
#include "IBCarbonRuntime.h"
#include "MacWindows.h"
#include "MenuInternal.h"
#include "Menus.h"
#include "ViewInternal.h"
#include "TestNib.h"
#include "ViewTestSupport.h"

namespace {

std::string FieldText(HIViewRef field) { return ViewText(field); }

// The text-field events of a field and the search-field and command events
// that reach the window, as "class/kind" (commands by their ID).
std::vector<std::string> gHeard;

// Unpacks a four-character code high byte first, so the command ID 'whol' becomes "whol".
std::string Code(UInt32 c) { return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)}; }

// Records every event it hears. Commands are consumed with noErr; all other events return
// eventNotHandledErr so the rest of the chain still handles them.
OSStatus Listen(EventHandlerCallRef, EventRef e, void*) {
  if (GetEventClass(e) == kEventClassCommand) {
    HICommand command{};
    GetEventParameter(e, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    gHeard.push_back("cmds/" + Code(command.commandID));
    return noErr;
  }
  // Entries read as class code, a slash and the numeric event kind.
  gHeard.push_back(Code(GetEventClass(e)) + "/" + std::to_string(GetEventKind(e)));
  return eventNotHandledErr;
}

constexpr CGFloat kWidth = 200, kHeight = 22;

class SearchFieldTest : public DocumentWindowTest {
 protected:
  void SetUp() override {
    DocumentWindowTest::SetUp();
    // The field's own events climb to its window.
    const EventTypeSpec events[] = {{kEventClassSearchField, kEventSearchFieldCancelClicked},
                                    {kEventClassSearchField, kEventSearchFieldSearchClicked},
                                    {kEventClassCommand, kEventCommandProcess}};
    // The window handler hears cancel, search and command events as they rise from the field.
    InstallEventHandler(GetWindowEventTarget(window), Listen, 3, events, nullptr, nullptr);
    // Cleared after setup so that only events raised by each test are compared.
    gHeard.clear();
  }

  // Builds a field at (10,10) in the window's root view. The text is set before the field handler
  // is installed, so the initial text's change event goes unrecorded.
  HIViewRef Make(OptionBits attributes, const char* text, MenuRef menu = nullptr, CFStringRef description = nullptr) {
    HIRect frame = {{10, 10}, {kWidth, kHeight}};
    HIViewRef field = nullptr;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(noErr, HISearchFieldCreate(&frame, attributes, menu, description, &field));
    HIViewAddSubview(HIViewGetRoot(window), field);
    HIViewSetText(field, Str(text));
    // Text-field events stay with the field.
    const EventTypeSpec events[] = {{kEventClassTextField, kEventTextAccepted},
                                    {kEventClassTextField, kEventTextDidChange}};
    InstallEventHandler(GetControlEventTarget(field), Listen, 2, events, nullptr, nullptr);
    return field;
  }

  // A click at a point of the field (its own coordinates).
  ControlPartCode Click(HIViewRef field, CGFloat x, CGFloat y) { return ClickAt(field, x, y); }
};

TEST_F(SearchFieldTest, KeepsItsAttributesMenuAndDescriptiveText) {
  MenuRef menu = nullptr;
  CreateNewMenu(300, 0, &menu);
  HIViewRef field = Make(kHISearchFieldAttributesCancel, "", menu, Str("Find in file"));
  ControlKind kind{};
  GetControlKind(field, &kind);
  EXPECT_EQ(kControlKindHISearchField, kind.kind);

  OptionBits bits = 0;
  EXPECT_EQ(noErr, HISearchFieldGetAttributes(field, &bits));
  EXPECT_EQ(kHISearchFieldAttributesCancel, bits);
  // The second argument adds attributes and the third removes them, leaving only the search icon.
  HISearchFieldChangeAttributes(field, kHISearchFieldAttributesSearchIcon, kHISearchFieldAttributesCancel);
  HISearchFieldGetAttributes(field, &bits);
  EXPECT_EQ(kHISearchFieldAttributesSearchIcon, bits);

  MenuRef back = nullptr;
  EXPECT_EQ(noErr, HISearchFieldGetSearchMenu(field, &back));
  EXPECT_EQ(menu, back);
  ReleaseMenu(menu);  // the field keeps its own reference
  // Setting a null menu clears it.
  EXPECT_EQ(noErr, HISearchFieldSetSearchMenu(field, nullptr));
  HISearchFieldGetSearchMenu(field, &back);
  EXPECT_EQ(nullptr, back);

  CFStringRef description = nullptr;
  EXPECT_EQ(noErr, HISearchFieldCopyDescriptiveText(field, &description));
  EXPECT_EQ("Find in file", Utf8(description));
  CFRelease(description);
  HISearchFieldSetDescriptiveText(field, nullptr);
  HISearchFieldCopyDescriptiveText(field, &description);
  // A cleared description reads back as an empty string, not null.
  EXPECT_EQ("", Utf8(description));
  CFRelease(description);

  // Other views and missing arguments.
  HIRect frame = {{0, 0}, {50, 20}};
  HIViewRef plain = nullptr;
  HIViewCreate(&frame, &plain);
  // Views that are not search fields give errDataNotSupported; a null view gives
  // errUnknownControl; null outputs give paramErr.
  EXPECT_EQ(errDataNotSupported, HISearchFieldChangeAttributes(plain, 1, 0));
  EXPECT_EQ(errDataNotSupported, HISearchFieldGetAttributes(plain, &bits));
  EXPECT_EQ(errDataNotSupported, HISearchFieldSetDescriptiveText(plain, Str("x")));
  EXPECT_EQ(errUnknownControl, HISearchFieldSetSearchMenu(nullptr, nullptr));
  EXPECT_EQ(paramErr, HISearchFieldGetAttributes(field, nullptr));
  EXPECT_EQ(paramErr, HISearchFieldCopyDescriptiveText(field, nullptr));
  EXPECT_EQ(paramErr, HISearchFieldCreate(&frame, 0, nullptr, nullptr, nullptr));
  DisposeControl(plain);
}

TEST_F(SearchFieldTest, TakesTypingWhenFocusedAndReturnAcceptsTheText) {
  HIViewRef field = Make(kHISearchFieldAttributesCancel, "");
  // The field has no keyboard focus yet, so typing is dropped.
  Type(field, u"lost");  // not focused: nothing
  EXPECT_EQ("", FieldText(field));
  ASSERT_EQ(noErr, SetKeyboardFocus(window, field, kControlFocusNextPart));
  Type(field, u"abc");
  // Backspace removes the c, leaving "ab" before the d.
  Type(field, u"\b");
  Type(field, u"d");
  EXPECT_EQ("abd", FieldText(field));
  CFStringRef text = nullptr;
  ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr));
  EXPECT_EQ("abd", Utf8(text));
  CFRelease(text);
  gHeard.clear();
  Type(field, u"\r");
  // Return yields only the text-accepted event: nothing else is heard.
  EXPECT_EQ((std::vector<std::string>{"txfd/1"}), gHeard);
}

TEST_F(SearchFieldTest, CancelButtonClearsTheTextAndSendsItsEvent) {
  HIViewRef field = Make(kHISearchFieldAttributesCancel, "query");
  // 8 points in from the right end and halfway down the 22-point height.
  const CGFloat right = kWidth - 8, middle = kHeight / 2;
  HIViewPartCode part = 0;
  HIPoint p = {right, middle};
  HIViewGetPartHit(field, &p, &part);
  EXPECT_EQ(kHISearchFieldCancelPart, part);

  EXPECT_EQ(kHISearchFieldCancelPart, Click(field, right, middle));
  EXPECT_EQ("", FieldText(field));
  // Clearing the text raises the text-changed event first, then the cancel-clicked event reaches
  // the window.
  EXPECT_EQ((std::vector<std::string>{"txfd/3", "srfd/1"}), gHeard);

  // No text, or no cancel attribute: the right end is text like the rest.
  HIViewGetPartHit(field, &p, &part);
  // With the text now empty, the cancel part no longer exists at that point.
  EXPECT_EQ(kControlEditTextPart, part);
  HIViewRef plain = Make(0, "query");
  HIViewGetPartHit(plain, &p, &part);
  EXPECT_EQ(kControlEditTextPart, part);
  gHeard.clear();
  Click(plain, right, middle);
  EXPECT_EQ("query", FieldText(plain));
  // Clicking a plain field's right end neither clears the text nor sends events.
  EXPECT_TRUE(gHeard.empty());
}

TEST_F(SearchFieldTest, MagnifierSearchesOrPopsUpTheSearchMenu) {
  HIViewRef plain = Make(0, "x");
  // With no search icon and no menu, the magnifier spot is ordinary text.
  EXPECT_EQ(kControlEditTextPart, Click(plain, 8, 11));  // not a button
  EXPECT_TRUE(gHeard.empty());

  HIViewRef button = Make(kHISearchFieldAttributesSearchIcon, "x");
  EXPECT_EQ(kHISearchFieldSearchPart, Click(button, 8, 11));
  EXPECT_EQ((std::vector<std::string>{"srfd/2"}), gHeard);

  MenuRef menu = nullptr;
  CreateNewMenu(301, 0, &menu);
  AppendMenuItemTextWithCFString(menu, Str("Whole words"), 0, 'whol', nullptr);
  AppendMenuItemTextWithCFString(menu, Str("Ignore case"), 0, 'icas', nullptr);
  HIViewRef withMenu = Make(0, "x", menu);
  ReleaseMenu(menu);
  gHeard.clear();
  HeadlessClearMenuChoices();
  // Queues a choice of item 2 of the next menu shown, so the click picks "Ignore case" without a
  // real menu.
  HeadlessQueueMenuChoice(nullptr, 2);
  EXPECT_EQ(kHISearchFieldSearchPart, Click(withMenu, 8, 11));
  // Only the chosen item's command is heard; no search-clicked event is sent when the menu pops
  // up.
  EXPECT_EQ((std::vector<std::string>{"cmds/icas"}), gHeard);
  gHeard.clear();
  HeadlessQueueMenuDismiss();
  Click(withMenu, 8, 11);
  // A dismissed menu sends no command.
  EXPECT_TRUE(gHeard.empty());
}


TEST_F(SearchFieldTest, DrawsAFieldWithMagnifierClearButtonAndGreyDescription) {
  HIViewRef field = Make(kHISearchFieldAttributesCancel, "", nullptr, Str("Search"));
  Bitmap empty(220, 42);
  ASSERT_EQ(noErr, HIViewDrawInContext(HIViewGetRoot(window), empty.context));
  // Origin of the field is (10, 10). Outside the rounded corner nothing, inside white.
  EXPECT_EQ(0, empty.At(10, 10)[3]);
  // A point inside the field reads full red in a white interior.
  EXPECT_EQ(255, empty.At(110, 14)[0]);
  EXPECT_GT(empty.Ink(12, 12, 30, 30), 4);    // the magnifier
  EXPECT_GT(empty.Ink(34, 12, 100, 30), 4);   // the description
  // With no text there is no clear button, so its area stays empty.
  EXPECT_EQ(0, empty.Ink(180, 13, 204, 29));  // no clear button without text
  const UInt8* grey = nullptr;
  // Scans the description area for the first opaque pixel darker than 200 in red. The break ends
  // the inner loop, and the grey test stops the outer one.
  for (int x = 34; x < 100 && grey == nullptr; ++x)
    for (int y = 12; y < 30; ++y)
      if (empty.At(x, y)[3] == 255 && empty.At(x, y)[0] < 200) {
        grey = empty.At(x, y);
        break;
      }
  ASSERT_NE(nullptr, grey);
  // Red above 90 shows the text is drawn grey, not near-black.
  EXPECT_GT(grey[0], 90);  // grey, not black ink

  // With a long text: the clear button shows and the text stops before it.
  HIViewSetText(field, Str("a rather long query that would run past the end of the field"));
  Bitmap full(220, 42);
  HIViewDrawInContext(HIViewGetRoot(window), full.context);
  // (188,6) in field coordinates falls in the clear button's area.
  const UInt8* disc = full.At(10 + 188, 10 + 6);
  EXPECT_EQ(255, disc[3]);
  // A grey near 158 means the text stopped before the button and did not draw over it.
  EXPECT_NEAR(158, disc[0], 30);  // the grey disc, not text over it
  EXPECT_GT(full.Ink(34, 12, 170, 30), 40);
  DisposeControl(field);
}

TEST_F(SearchFieldTest, InterfaceFileMakesSearchFields) {
  IBNibRef nib = nullptr;
  WindowRef w = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenNibWindow("platform/fixtures/searchfield", "Search", "Find", nib, w));
  HIViewRef field = nullptr;
  ASSERT_EQ(noErr, HIViewFindByID(HIViewGetRoot(w), HIViewID{'SRCH', 1}, &field));
  OptionBits bits = 0;
  EXPECT_EQ(noErr, HISearchFieldGetAttributes(field, &bits));
  // The interface file sets both attributes.
  EXPECT_EQ(kHISearchFieldAttributesCancel | kHISearchFieldAttributesSearchIcon, bits);
  EXPECT_EQ("needle", FieldText(field));
  CFStringRef description = nullptr;
  HISearchFieldCopyDescriptiveText(field, &description);
  EXPECT_EQ("Find", Utf8(description));
  CFRelease(description);
  MenuRef menu = nullptr;
  HISearchFieldGetSearchMenu(field, &menu);
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(2, CountMenuItems(menu));
  DisposeWindow(w);
  WindowRef bad = nullptr;
  // The file's "BadAttribute" window must fail to build.
  EXPECT_NE(noErr, CreateWindowFromNib(nib, Str("BadAttribute"), &bad));
  DisposeNibReference(nib);
}

}  // namespace
