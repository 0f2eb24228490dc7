// Combo boxes: the list and its control data, sorting, the button popping
// up the list, completion while typing, the interface-file class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFArray.h"
#include "CFBundle.h"
#include "CFNumber.h"
#include "CFString.h"
#include "CFURL.h"
#include "HIView.h"
#include "IBCarbonRuntime.h"
#include "MacWindows.h"
#include "MenuInternal.h"
#include "Menus.h"
#include "ViewInternal.h"
#include "TestNib.h"
#include "ViewTestSupport.h"

namespace {

// Exercises the combo box view in a headless document window. The fixture's Make creates each box,
// adds it to the window's root view and counts its text-changed events. The tests then drive each
// box through the item calls, the list and text data tags, clicks whose pop-up menu answers come
// from a queue, typed keys, and an interface file. Queued menu choices are cleared before and
// after each test, and the menu log before it, so one test's choices and pop-ups never reach
// another. Items and Text turn a box's state into strings that can be compared directly.
std::string Text(HIViewRef box) { return ViewText(box); }

// The items, joined with "|".
std::string Items(HIViewRef box) {
  // Each item is copied and released in turn, and a "|" goes before every item but the first, so a
  // box with no items gives "" and the list "b","a" gives "b|a".
  std::string out;
  for (ItemCount i = 0; i < HIComboBoxGetItemCount(box); ++i) {
    CFStringRef s = nullptr;
    EXPECT_EQ(noErr, HIComboBoxCopyTextItemAtIndex(box, CFIndex(i), &s));
    out += (i ? "|" : "") + Utf8(s);
    if (s) CFRelease(s);
  }
  return out;
}

// The array is built with the CF type callbacks, so it retains each value; the caller owns the
// result and must release it, as every use here does.
CFArrayRef Array(std::vector<CFTypeRef> values) {
  return CFArrayCreate(nullptr, values.data(), CFIndex(values.size()), &kCFTypeArrayCallBacks);
}

// Counts kEventTextDidChange on every box made by Make, and SetUp resets it to zero. The handler
// returns eventNotHandledErr so the event still goes on to the box's own handling.
int gChanges = 0;
OSStatus CountChange(EventHandlerCallRef, EventRef, void*) {
  ++gChanges;
  return eventNotHandledErr;
}

class ComboBoxTest : public DocumentWindowTest {
 protected:
  void SetUp() override {
    DocumentWindowTest::SetUp();
    // Each test starts with no queued menu answers and an empty log, so the log holds only the
    // pop-ups that this test caused.
    HeadlessClearMenuChoices();
    HeadlessClearMenuLog();
    gChanges = 0;
  }
  void TearDown() override {
    // Drops any answer a test queued but never used before the window goes away.
    HeadlessClearMenuChoices();
    DocumentWindowTest::TearDown();
  }

  // The list and attributes go straight to the create call, so a null list gives an empty box. The
  // handler is installed after creation, so no change made while creating is counted.
  HIViewRef Make(const char* text, CFArrayRef list, OptionBits attributes) {
    HIRect frame = {{10, 10}, {200, 22}};
    HIViewRef box = nullptr;
    EXPECT_EQ(noErr, HIComboBoxCreate(&frame, Str(text), nullptr, list, attributes, &box));
    HIViewAddSubview(HIViewGetRoot(window), box);
    const EventTypeSpec changed = {kEventClassTextField, kEventTextDidChange};
    InstallEventHandler(GetControlEventTarget(box), CountChange, 1, &changed, nullptr, nullptr);
    return box;
  }

  // Every click is at height 11, and only x varies: the tests use 20 to land on the text and 195
  // to land on the button at the right end.
  ControlPartCode Click(HIViewRef box, CGFloat x) { return ClickAt(box, x, 11); }
};

TEST_F(ComboBoxTest, KeepsItsListAsItemsAndAsControlData) {
  CFArrayRef list = Array({Str("b"), Str("a")});
  HIViewRef box = Make("x", list, kHIComboBoxNoAttributes);
  CFRelease(list);  // the box keeps copies
  ControlKind kind{};
  GetControlKind(box, &kind);
  EXPECT_EQ(kControlKindHIComboBox, kind.kind);
  EXPECT_EQ("b|a", Items(box));

  CFIndex at = -1;
  EXPECT_EQ(noErr, HIComboBoxAppendTextItem(box, Str("c"), &at));
  // The third item appended gets index 2.
  EXPECT_EQ(2, at);
  EXPECT_EQ(noErr, HIComboBoxInsertTextItemAtIndex(box, 0, Str("z")));
  // An index past the end (99 with four items) appends the item instead of failing.
  EXPECT_EQ(noErr, HIComboBoxInsertTextItemAtIndex(box, 99, Str("end")));
  EXPECT_EQ("z|b|a|c|end", Items(box));
  EXPECT_EQ(noErr, HIComboBoxRemoveItemAtIndex(box, 1));
  EXPECT_EQ("z|a|c|end", Items(box));

  // Out of range and wrong views are errors, not crashes.
  CFStringRef none = nullptr;
  // After the removal there are four items, so 4 is one past the last valid index.
  EXPECT_EQ(paramErr, HIComboBoxCopyTextItemAtIndex(box, 4, &none));
  EXPECT_EQ(paramErr, HIComboBoxRemoveItemAtIndex(box, -1));
  HIViewRef plain = nullptr;
  HIRect frame = {{0, 0}, {50, 20}};
  HIViewCreate(&frame, &plain);
  // A view that is not a combo box refuses item calls and reports zero items.
  EXPECT_EQ(errDataNotSupported, HIComboBoxAppendTextItem(plain, Str("q"), nullptr));
  EXPECT_EQ(0u, HIComboBoxGetItemCount(plain));
  CFRelease(plain);

  // The list tag: set takes the strings of the array (others left out), get
  // gives a new array.
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &at);
  CFArrayRef stored = Array({Str("one"), number, Str("two")});
  CFRelease(number);
  // The data is the array reference itself, so its size is that of one pointer. The new list
  // replaces every earlier item, and the CFNumber is dropped, which leaves two items.
  EXPECT_EQ(noErr, SetControlData(box, 0, kHIComboBoxListTag, sizeof stored, &stored));
  CFRelease(stored);
  EXPECT_EQ("one|two", Items(box));
  CFArrayRef copy = nullptr;
  // The array returned is new and owned by the caller, which is why it is released below.
  EXPECT_EQ(noErr, GetControlData(box, 0, kHIComboBoxListTag, sizeof copy, &copy, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(2, CFArrayGetCount(copy));
  EXPECT_EQ("two", Utf8(CFStringRef(CFArrayGetValueAtIndex(copy, 1))));
  CFRelease(copy);
  // The text is the edit text's.
  CFStringRef text = nullptr;
  EXPECT_EQ(noErr, GetControlData(box, 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr));
  EXPECT_EQ("x", Utf8(text));
  CFRelease(text);
}

TEST_F(ComboBoxTest, AutoSortKeepsTheItemsInOrderIgnoringCase) {
  CFArrayRef list = Array({Str("pear"), Str("Apple"), Str("fig")});
  HIViewRef box = Make("", list, kHIComboBoxAutoSortAttribute);
  CFRelease(list);
  // Sorting ignores case, so "Apple" comes first and "pear" comes after "fig".
  EXPECT_EQ("Apple|fig|pear", Items(box));
  CFIndex at = -1;
  HIComboBoxAppendTextItem(box, Str("banana"), &at);
  // Under auto sort, an appended item goes to its sorted place, so the index reported is 1, not 3.
  EXPECT_EQ(1, at);
  // Under auto sort the index asked for is ignored, and "zucchini" lands at the end.
  HIComboBoxInsertTextItemAtIndex(box, 0, Str("zucchini"));
  EXPECT_EQ("Apple|banana|fig|pear|zucchini", Items(box));

  HIViewRef later = Make("", nullptr, kHIComboBoxNoAttributes);
  HIComboBoxAppendTextItem(later, Str("b"), nullptr);
  HIComboBoxAppendTextItem(later, Str("a"), nullptr);
  // The third argument is the set of attributes to clear. Turning sorting on later sorts the items
  // already in the box.
  EXPECT_EQ(noErr, HIComboBoxChangeAttributes(later, kHIComboBoxAutoSortAttribute, 0));
  EXPECT_EQ("a|b", Items(later));
  OptionBits bits = 0;
  EXPECT_EQ(noErr, HIComboBoxGetAttributes(later, &bits));
  EXPECT_EQ(OptionBits(kHIComboBoxAutoSortAttribute), bits);
}

TEST_F(ComboBoxTest, ButtonPopsUpTheListAndTheChoiceBecomesTheText) {
  CFArrayRef list = Array({Str("alpha"), Str("beta")});
  HIViewRef box = Make("beta", list, kHIComboBoxNoAttributes);
  CFRelease(list);
  // A click on the text part shows no menu, so the log stays empty.
  EXPECT_EQ(kHIComboBoxEditTextPart, Click(box, 20));  // the text: no list
  EXPECT_TRUE(HeadlessCopyMenuLog().empty());

  // The queued answer picks item 1 of the next pop-up.
  HeadlessQueueMenuChoice(nullptr, 1);
  EXPECT_EQ(kHIComboBoxDisclosurePart, Click(box, 195));
  auto log = HeadlessCopyMenuLog();
  ASSERT_EQ(1u, log.size());
  // The one logged pop-up has one enabled flag per item, two here.
  EXPECT_EQ(2u, log[0].enabled.size());
  EXPECT_EQ("alpha", Text(box));
  // Choosing item 1 sets the text to "alpha", selects all five characters and sends one did-change
  // event.
  EXPECT_EQ(1, gChanges);
  ControlEditTextSelectionRec sel{};
  GetControlData(box, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
  EXPECT_EQ(0, sel.selStart);
  EXPECT_EQ(5, sel.selEnd);

  // Dismissed: the text stays.
  HeadlessQueueMenuDismiss();
  // A dismissed pop-up neither changes the text nor sends another did-change event, so the count
  // stays at 1.
  Click(box, 195);
  EXPECT_EQ("alpha", Text(box));
  EXPECT_EQ(1, gChanges);

  // An empty list shows nothing.
  HIViewRef empty = Make("keep", nullptr, kHIComboBoxNoAttributes);
  // The log is cleared first, so an empty log afterwards shows that this click opened no menu.
  HeadlessClearMenuLog();
  Click(empty, 195);
  EXPECT_TRUE(HeadlessCopyMenuLog().empty());
  EXPECT_EQ("keep", Text(empty));
}

TEST_F(ComboBoxTest, TypingCompletesFromTheListWhenAsked) {
  CFArrayRef list = Array({Str("function"), Str("foreach"), Str("Format")});
  HIViewRef box = Make("", list, kHIComboBoxAutoCompletionAttribute);
  // Both boxes get the same list; only the first has completion turned on.
  HIViewRef plain = Make("", list, kHIComboBoxNoAttributes);
  CFRelease(list);
  struct Case {
    const char16_t* typed;
    const char* text;
    SInt16 selStart, selEnd;
  } cases[] = {
      {u"f", "function", 1, 8},  // the first item that fits
      {u"o", "foreach", 2, 7},   // typing replaces the completed part
      {u"X", "foX", 3, 3},       // nothing fits: as typed
      {u"\b", "fo", 2, 2},       // deleting never completes
      {u"R", "foReach", 3, 7},   // what was typed keeps its case
  };
  // Typing only reaches a focused box. "f" fits "function", the first item, and the added
  // "unction" is selected (1..8). "o" replaces that selection to give "fo", which "function" no
  // longer fits, so "foreach" completes it (2..7) even though "Format" fits too. "X" fits nothing
  // and leaves a caret at 3. The backspace removes "X" without completing. "R" gives "foR", which
  // fits "foreach" when case is ignored, so the typed "R" is kept and "each" is appended and
  // selected (3..7).
  ASSERT_EQ(noErr, SetKeyboardFocus(window, box, kControlFocusNextPart));
  for (const Case& c : cases) {
    Type(box, c.typed);
    EXPECT_EQ(c.text, Text(box)) << std::string(c.text);
    ControlEditTextSelectionRec sel{};
    GetControlData(box, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
    EXPECT_EQ(c.selStart, sel.selStart) << c.text;
    EXPECT_EQ(c.selEnd, sel.selEnd) << c.text;
  }
  // Without the completion attribute, the same typing is taken as it is.
  ASSERT_EQ(noErr, SetKeyboardFocus(window, plain, kControlFocusNextPart));
  Type(plain, u"f");
  EXPECT_EQ("f", Text(plain));
}

TEST_F(ComboBoxTest, InterfaceFileMakesComboBoxes) {
  IBNibRef nib = nullptr;
  WindowRef w = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenNibWindow("platform/fixtures/combobox", "Find", "Find", nib, w));
  HIViewRef box = nullptr;
  // The view is found by its signature and ID within the window loaded from the fixture.
  ASSERT_EQ(noErr, HIViewFindByID(HIViewGetRoot(w), HIViewID{'FIND', 128}, &box));
  EXPECT_EQ("needle", Text(box));
  EXPECT_EQ("haystack|needle", Items(box));
  OptionBits bits = 0;
  HIComboBoxGetAttributes(box, &bits);
  EXPECT_EQ(OptionBits(kHIComboBoxAutoCompletionAttribute), bits);
  // The window is disposed before the nib reference it came from.
  DisposeWindow(w);
  DisposeNibReference(nib);
}

}  // namespace
