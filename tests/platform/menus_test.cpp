// The menu model: items, their state and their (creator, tag) data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CFString.h"
#include "Menus.h"

namespace {

// Returns a new CFString made from a UTF-8 C string. The caller owns it, so each use here ends
// with a CFRelease.
CFStringRef Str(const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8); }

std::string Text(MenuRef m, MenuItemIndex i) {
  CFStringRef s = nullptr;
  if (CopyMenuItemTextAsCFString(m, i, &s) != noErr) return "<none>";
  char buf[256];
  CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
  // The copied string belongs to this helper and is released only after conversion, so the
  // std::string is built from buf, not from the CFString.
  CFRelease(s);
  return buf;
}

class MenusTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh menu whose ID is 128. ASSERT here stops the test before the body
  // runs if creation fails.
  void SetUp() override { ASSERT_EQ(CreateNewMenu(128, 0, &menu_), noErr); }
  void TearDown() override {
    // Releases only a live menu. The submenu test disposes menu_ itself and nulls it so this does
    // not release it a second time.
    if (menu_) ReleaseMenu(menu_);
  }

  // Appends one item and returns the 1-based index that the append call reports, or 0 if the call
  // leaves it unwritten. EXPECT is used because gtest's ASSERT cannot sit in a function that
  // returns a value.
  MenuItemIndex Append(const char* text, MenuCommand command = 0, MenuItemAttributes attrs = 0) {
    CFStringRef s = Str(text);
    MenuItemIndex index = 0;
    EXPECT_EQ(AppendMenuItemTextWithCFString(menu_, s, attrs, command, &index), noErr);
    CFRelease(s);
    return index;
  }

  MenuRef menu_ = nullptr;
};

// The four appends get indexes 1 to 4 in order, and the separator and disabled attributes given at
// creation are read back later from their shifted positions.
TEST_F(MenusTest, ItemsAreOneBasedAndKeepTheirState) {
  EXPECT_EQ(GetMenuID(menu_), 128);
  EXPECT_EQ(Append("Open", kHICommandOpen), 1);
  EXPECT_EQ(Append("Close", kHICommandClose), 2);
  EXPECT_EQ(Append("", 0, kMenuItemAttrSeparator), 3);
  EXPECT_EQ(Append("Quit", kHICommandQuit, kMenuItemAttrDisabled), 4);
  EXPECT_EQ(CountMenuItems(menu_), 4);

  // Inserted after item 0: at the top; past the end: at the end.
  CFStringRef top = Str("New");
  // Inserting after item 0 puts "New" first, so Open..Quit move from 1..4 to 2..5 and the count
  // becomes 5.
  ASSERT_EQ(InsertMenuItemTextWithCFString(menu_, top, 0, 0, kHICommandNew), noErr);
  // 200 is past the last item, so the copy lands at the end as item 6; item 7 then does not exist.
  ASSERT_EQ(InsertMenuItemTextWithCFString(menu_, top, 200, 0, 'last'), noErr);
  CFRelease(top);
  EXPECT_EQ(Text(menu_, 1), "New");
  EXPECT_EQ(Text(menu_, 2), "Open");
  EXPECT_EQ(Text(menu_, 6), "New");
  EXPECT_EQ(Text(menu_, 7), "<none>");
  EXPECT_EQ(Text(menu_, 0), "<none>");

  MenuCommand cmd = 0;
  // Quit was appended as item 4 and is now item 5 after the insert at the top, and its command and
  // disabled state moved with it.
  ASSERT_EQ(GetMenuItemCommandID(menu_, 5, &cmd), noErr);
  EXPECT_EQ(cmd, MenuCommand(kHICommandQuit));
  EXPECT_FALSE(IsMenuItemEnabled(menu_, 5));
  MenuItemAttributes attrs = 0;
  // The separator appended as item 3 now sits at 4, and its attributes hold exactly the separator
  // flag.
  ASSERT_EQ(GetMenuItemAttributes(menu_, 4, &attrs), noErr);
  EXPECT_EQ(attrs, MenuItemAttributes(kMenuItemAttrSeparator));

  EnableMenuItem(menu_, 5);
  DisableMenuItem(menu_, 2);
  EXPECT_TRUE(IsMenuItemEnabled(menu_, 5));
  EXPECT_FALSE(IsMenuItemEnabled(menu_, 2));
  // Item 0 stands for the menu itself, so disabling it is reported through the same enabled query.
  DisableMenuItem(menu_, 0);
  EXPECT_FALSE(IsMenuItemEnabled(menu_, 0));

  CheckMenuItem(menu_, 3, true);
  // Starts at -1 so that a GetItemMark that wrote nothing could not match checkMark by chance.
  CharParameter mark = -1;
  GetItemMark(menu_, 3, &mark);
  EXPECT_EQ(mark, checkMark);
  SetItemMark(menu_, 3, diamondMark);
  GetItemMark(menu_, 3, &mark);
  EXPECT_EQ(mark, diamondMark);
  // Unchecking clears any mark, including the diamond set by SetItemMark, back to noMark.
  CheckMenuItem(menu_, 3, false);
  GetItemMark(menu_, 3, &mark);
  EXPECT_EQ(mark, noMark);

  MenuRef found = nullptr;
  MenuItemIndex at = 0;
  // Finds the first item with the Close command. It reports the menu that holds it (which can be a
  // submenu, as a later test shows) and its index there: 3, since Close moved from 2 to 3.
  ASSERT_EQ(GetIndMenuItemWithCommandID(menu_, kHICommandClose, 1, &found, &at), noErr);
  EXPECT_EQ(found, menu_);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(GetIndMenuItemWithCommandID(menu_, 'none', 1, &found, &at), menuItemNotFoundErr);

  // A text set from a mutable string does not follow later edits of it.
  CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
  CFStringAppendCString(m, "Save", kCFStringEncodingUTF8);
  // The menu keeps the text as it was at this call; appending " All" afterwards leaves the item
  // reading "Save".
  ASSERT_EQ(SetMenuItemTextWithCFString(menu_, 1, m), noErr);
  CFStringAppendCString(m, " All", kCFStringEncodingUTF8);
  CFRelease(m);
  EXPECT_EQ(Text(menu_, 1), "Save");
}

TEST_F(MenusTest, DeletingItemsShiftsTheRest) {
  for (const char* t : {"a", "b", "c", "d", "e"}) Append(t);
  // Deleting "b" shifts c, d, e up one, leaving four items with "c" at 2.
  DeleteMenuItem(menu_, 2);
  EXPECT_EQ(CountMenuItems(menu_), 4);
  EXPECT_EQ(Text(menu_, 2), "c");
  // Only items 2 to 4 exist, so a count of 10 deletes those three and still succeeds, leaving just
  // "a".
  ASSERT_EQ(DeleteMenuItems(menu_, 2, 10), noErr);  // cut at the end
  EXPECT_EQ(CountMenuItems(menu_), 1);
  // A start past the last item, or at 0, is an error, while DeleteMenuItem on a missing index
  // below is silently ignored.
  EXPECT_EQ(DeleteMenuItems(menu_, 2, 1), menuItemNotFoundErr);
  EXPECT_EQ(DeleteMenuItems(menu_, 0, 1), menuItemNotFoundErr);
  DeleteMenuItem(menu_, 9);  // nothing there
  EXPECT_EQ(Text(menu_, 1), "a");
}

// A maker's items: counted before they exist, unmarked, made once by
// whatever first reads, marks, searches or adds to them, and dropped unmade
// by a deletion of all.
TEST_F(MenusTest, PromisedItemsAreMadeOnceWhenFirstNeeded) {
  // The maker counts its calls through the context pointer and appends three items with command
  // 'FSYM'. It passes a null index pointer because it needs no index back.
  struct Maker {
    int calls = 0;
    static void Make(MenuRef m, void* context) {
      ++static_cast<Maker*>(context)->calls;
      for (const char* t : {"one", "two", "three"}) {
        CFStringRef s = Str(t);
        AppendMenuItemTextWithCFString(m, s, 0, 'FSYM', nullptr);
        CFRelease(s);
      }
    }
  } maker;
  Append("held");
  // A maker can only be attached to an empty menu, so the held item makes this fail until it is
  // deleted.
  EXPECT_EQ(SetMenuItemsMaker(menu_, 3, Maker::Make, &maker), paramErr);  // only an empty menu
  DeleteMenuItem(menu_, 1);
  EXPECT_EQ(SetMenuItemsMaker(menu_, 0, Maker::Make, &maker), paramErr);

  // Each case names an action that must trigger the maker exactly once, the item count expected
  // afterwards, and the text then expected at item 2.
  struct Case {
    const char* what;
    void (*first)(MenuRef);
    int count;           // after the first call
    const char* second;  // the second item's text then
  } cases[] = {
      {"a text is read", [](MenuRef m) { EXPECT_EQ(Text(m, 3), "three"); }, 3, "two"},
      {"an item is marked", [](MenuRef m) { CheckMenuItem(m, 2, true); EXPECT_EQ(MenuFirstMarkedItem(m), 2); }, 3, "two"},
      {"a command is sought",
       [](MenuRef m) {
         MenuRef found = nullptr;
         MenuItemIndex at = 0;
         EXPECT_EQ(GetIndMenuItemWithCommandID(m, 'FSYM', 2, &found, &at), noErr);
         EXPECT_EQ(at, 2);
       },
       3, "two"},
      {"an item is added at the end",
       [](MenuRef m) {
         CFStringRef s = Str("four");
         MenuItemIndex at = 0;
         AppendMenuItemTextWithCFString(m, s, 0, 0, &at);
         CFRelease(s);
         EXPECT_EQ(at, 4);
       },
       4, "two"},
      {"one item is deleted", [](MenuRef m) { DeleteMenuItem(m, 1); }, 2, "three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    maker.calls = 0;
    ASSERT_EQ(SetMenuItemsMaker(menu_, 3, Maker::Make, &maker), noErr);
    EXPECT_TRUE(MenuItemsPending(menu_));
    EXPECT_EQ(CountMenuItems(menu_), 3);
    // Asking for the first marked item answers 0 from the promise alone; the next line shows the
    // maker was not run for it.
    EXPECT_EQ(MenuFirstMarkedItem(menu_), 0);  // none marked yet, and none made for it
    EXPECT_EQ(maker.calls, 0);
    c.first(menu_);
    EXPECT_FALSE(MenuItemsPending(menu_));
    EXPECT_EQ(maker.calls, 1);
    // Appending after the promise places "four" behind the three made items, giving 4. Deleting
    // item 1 removes "one", leaving 2 items with "three" second.
    EXPECT_EQ(CountMenuItems(menu_), c.count);
    EXPECT_EQ(Text(menu_, 2), c.second);
    EXPECT_EQ(maker.calls, 1);
    ASSERT_EQ(DeleteMenuItems(menu_, 1, CountMenuItems(menu_)), noErr);
  }

  // Deleting all of them, or a nil maker, makes none.
  maker.calls = 0;
  ASSERT_EQ(SetMenuItemsMaker(menu_, 3, Maker::Make, &maker), noErr);
  // Deleting all promised items drops the promise without making them, so the count goes to 0 and
  // the maker is never called.
  ASSERT_EQ(DeleteMenuItems(menu_, 1, CountMenuItems(menu_)), noErr);
  EXPECT_EQ(CountMenuItems(menu_), 0);
  ASSERT_EQ(SetMenuItemsMaker(menu_, 3, Maker::Make, &maker), noErr);
  ASSERT_EQ(SetMenuItemsMaker(menu_, 0, nullptr, nullptr), noErr);
  EXPECT_EQ(CountMenuItems(menu_), 0);
  EXPECT_EQ(Text(menu_, 1), "<none>");
  EXPECT_EQ(maker.calls, 0);
}

TEST_F(MenusTest, ItemPropertiesAreBytesKeyedByCreatorAndTag) {
  Append("Recent");
  Append("Other");
  UInt8 ref[80];
  for (int i = 0; i < 80; ++i) ref[i] = UInt8(i);
  // Stores 80 bytes (0, 1, ..., 79) under creator 'FREF' and tag typeFSRef.
  ASSERT_EQ(SetMenuItemProperty(menu_, 1, 'FREF', typeFSRef, sizeof ref, ref), noErr);
  UInt32 small = 42;
  // Same creator but another tag, so this adds a second entry instead of replacing the 80-byte
  // one.
  ASSERT_EQ(SetMenuItemProperty(menu_, 1, 'FREF', 'smal', sizeof small, &small), noErr);

  UInt8 buffer[100];
  ByteCount size = 0;
  // The 100-byte buffer is large enough, and size reports the stored length, 80, rather than the
  // buffer's.
  ASSERT_EQ(GetMenuItemProperty(menu_, 1, 'FREF', typeFSRef, sizeof buffer, &size, buffer), noErr);
  EXPECT_EQ(size, 80u);
  EXPECT_EQ(std::memcmp(buffer, ref, 80), 0);
  ASSERT_EQ(GetMenuItemPropertySize(menu_, 1, 'FREF', 'smal', &size), noErr);
  EXPECT_EQ(size, 4u);

  struct Case {
    const char* what;
    MenuItemIndex item;
    OSType creator, tag;
    ByteCount bufferSize;
    OSStatus status;
  };
  // The failing reads use 79 bytes, one short of the 80 stored, then a wrong tag, creator or item,
  // and an item index past the two that exist.
  const Case failures[] = {
      {"too small a buffer", 1, 'FREF', typeFSRef, 79, paramErr},
      {"another tag", 1, 'FREF', 'xxxx', 100, menuPropertyNotFoundErr},
      {"another creator", 1, 'xxxx', typeFSRef, 100, menuPropertyNotFoundErr},
      {"another item", 2, 'FREF', typeFSRef, 100, menuPropertyNotFoundErr},
      {"no such item", 3, 'FREF', typeFSRef, 100, menuItemNotFoundErr},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    // Fills the buffer with 0xEE and sets size to 999 so that any write on a failing call shows up
    // in the two checks below.
    std::memset(buffer, 0xEE, sizeof buffer);
    size = 999;
    EXPECT_EQ(GetMenuItemProperty(menu_, c.item, c.creator, c.tag, c.bufferSize, &size, buffer), c.status);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(size, 999u);
  }

  // The data goes with its item when others are inserted before it.
  CFStringRef s = Str("first");
  // Inserting at the top makes "Recent" item 2, and its property must be found there and no longer
  // at 1.
  InsertMenuItemTextWithCFString(menu_, s, 0, 0, 0);
  CFRelease(s);
  EXPECT_EQ(GetMenuItemPropertySize(menu_, 2, 'FREF', typeFSRef, &size), noErr);
  EXPECT_EQ(GetMenuItemPropertySize(menu_, 1, 'FREF', typeFSRef, &size), menuPropertyNotFoundErr);

  // Item 0 is the menu's own data.
  ASSERT_EQ(SetMenuItemProperty(menu_, 0, 'appl', 'data', sizeof small, &small), noErr);
  EXPECT_EQ(GetMenuItemPropertySize(menu_, 0, 'appl', 'data', &size), noErr);

  ASSERT_EQ(RemoveMenuItemProperty(menu_, 2, 'FREF', typeFSRef), noErr);
  // The entry is gone after the first removal, so a second removal reports it missing.
  EXPECT_EQ(RemoveMenuItemProperty(menu_, 2, 'FREF', typeFSRef), menuPropertyNotFoundErr);
  // A nonzero size with no data is refused, while a zero size with no data stores an empty value.
  EXPECT_EQ(SetMenuItemProperty(menu_, 2, 'FREF', 'nil ', 4, nullptr), paramErr);
  EXPECT_EQ(SetMenuItemProperty(menu_, 2, 'FREF', 'empt', 0, nullptr), noErr);
}

// Values come back byte for byte whatever runs of zeros they hold, next to
// the item's other values, through replacements and removals.
TEST_F(MenusTest, ItemPropertiesComeBackAsTheyWereSet) {
  Append("f");
  // Builds a byte run from signed counts: positive means that many 0xAB bytes, negative that many
  // zeros. For example {3, -1, 2} gives AB AB AB 00 AB AB.
  auto bytes = [](std::initializer_list<int> pieces) {  // a positive count of 0xAB, a negative one of zeros
    std::vector<UInt8> v;
    for (int n : pieces) v.insert(v.end(), size_t(n < 0 ? -n : n), UInt8(n < 0 ? 0 : 0xAB));
    return v;
  };
  // Five 6-byte copies of a length byte and "alpha" at fixed offsets in 360 zero bytes. Byte 130
  // lies inside the copy at 128 and is overwritten with 0x80.
  std::vector<UInt8> record(360, 0);  // a fixed record: short texts zero past their characters
  for (int at : {0, 64, 128, 162, 291}) std::memcpy(&record[size_t(at)], "\x05" "alpha", 6);
  record[130] = 0x80;
  std::vector<UInt8> counting(70000);
  // Every seventh byte is zero and the others are i truncated to 8 bits. For example i = 300 gives
  // 44, and i = 301 gives 0 because 301 is 43·7.
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = UInt8(i % 7 == 0 ? 0 : i);
  const struct {
    const char* what;
    std::vector<UInt8> value;
  } cases[] = {
      {"empty", {}},
      {"one zero", bytes({-1})},
      {"zeros only", bytes({-300})},
      {"no zeros", bytes({200})},
      {"short runs of zeros", bytes({3, -1, 2, -2, 1, -1})},
      {"zeros at both ends", bytes({-3, 5, -4})},
      {"long runs", bytes({130, -20000, 1, -129, 128})},
      {"a fixed record", record},
      {"large", counting},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const UInt32 neighbour = 0x01020304;
    // The neighbours stored before and after the value check that writing it does not disturb
    // other entries of the same item.
    ASSERT_EQ(SetMenuItemProperty(menu_, 1, 'QVtt', 'befo', sizeof neighbour, &neighbour), noErr);
    ASSERT_EQ(SetMenuItemProperty(menu_, 1, 'QVtt', 'valu', c.value.size(), c.value.data()), noErr);
    ASSERT_EQ(SetMenuItemProperty(menu_, 1, 'QVtt', 'afte', sizeof neighbour, &neighbour), noErr);
    for (int pass = 0; pass < 2; ++pass) {  // then once more after being set again
      std::vector<UInt8> back(c.value.size() + 8, 0xEE);
      ByteCount size = 0;
      ASSERT_EQ(GetMenuItemProperty(menu_, 1, 'QVtt', 'valu', back.size(), &size, back.data()), noErr);
      ASSERT_EQ(size, c.value.size());
      EXPECT_TRUE(std::equal(c.value.begin(), c.value.end(), back.begin()));
      EXPECT_EQ(back[size], 0xEE);  // nothing written past the value
      for (OSType tag : {OSType('befo'), OSType('afte')}) {
        UInt32 got = 0;
        ASSERT_EQ(GetMenuItemProperty(menu_, 1, 'QVtt', tag, sizeof got, &size, &got), noErr);
        EXPECT_EQ(got, neighbour);
      }
      // Replaces the value with identical bytes so that the second pass checks a replacement, not
      // only a first store.
      ASSERT_EQ(SetMenuItemProperty(menu_, 1, 'QVtt', 'valu', c.value.size(), c.value.data()), noErr);
    }
    ASSERT_EQ(RemoveMenuItemProperty(menu_, 1, 'QVtt', 'befo'), noErr);
    UInt32 got = 0;
    ByteCount size = 0;
    ASSERT_EQ(GetMenuItemProperty(menu_, 1, 'QVtt', 'afte', sizeof got, &size, &got), noErr);
    EXPECT_EQ(got, neighbour);
  }
}

// Titles of any characters stay with their items while thousands are
// replaced, inserted and deleted around them.
TEST_F(MenusTest, TitlesStayWithTheirItems) {
  // The kinds include an empty string and UTF-8 characters of two, three and four bytes, and each
  // title gets its index appended. For example item index 7 is "café7".
  const std::vector<std::string> kinds = {"plain_function", "", "caf\u00e9", "\u03bb\u2192x", "emoji \U0001F600 end"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    expected.push_back(kinds[size_t(i) % kinds.size()] + std::to_string(i));
    Append(expected.back().c_str());
  }
  // Each title set again several times, and every third item deleted.
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < expected.size(); i += 2) {
      // Only even indexes are renamed, three times over. For example, in round 0, i = 2 becomes
      // kinds[3] followed by "r0_2".
      expected[i] = kinds[(i + size_t(round) + 1) % kinds.size()] + "r" + std::to_string(round) + "_" + std::to_string(i);
      CFStringRef s = Str(expected[i].c_str());
      ASSERT_EQ(SetMenuItemTextWithCFString(menu_, MenuItemIndex(i + 1), s), noErr);
      CFRelease(s);
    }
  // Walks from the end so that deleting an item never shifts the indexes still to be visited. i %
  // 3 == 1 removes items 2, 5, 8 and so on: 1000 of the 3000, leaving 2000 plus "über".
  for (size_t i = expected.size(); i-- > 0;)
    if (i % 3 == 1) {
      DeleteMenuItem(menu_, MenuItemIndex(i + 1));
      expected.erase(expected.begin() + SInt64(i));
    }
  CFStringRef top = Str("\u00fcber");
  ASSERT_EQ(InsertMenuItemTextWithCFString(menu_, top, 0, 0, 0), noErr);
  CFRelease(top);
  expected.insert(expected.begin(), "\u00fcber");
  ASSERT_EQ(CountMenuItems(menu_), expected.size());
  // ASSERT stops at the first mismatch and prints its 0-based position.
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(Text(menu_, MenuItemIndex(i + 1)), expected[i]) << i;

  // Emptied and filled again.
  ASSERT_EQ(DeleteMenuItems(menu_, 1, CountMenuItems(menu_)), noErr);
  // After everything is deleted, a fresh append starts again at index 1.
  Append("again");
  EXPECT_EQ(Text(menu_, 1), "again");
}

TEST_F(MenusTest, MenusAreCountedAndHoldTheirSubmenus) {
  MenuRef sub = nullptr;
  ASSERT_EQ(CreateNewMenu(0, 0, &sub), noErr);
  Append("Open Recent");
  ASSERT_EQ(SetMenuItemHierarchicalMenu(menu_, 1, sub), noErr);
  // Two references: the one from CreateNewMenu and the one the item took when it was given the
  // submenu.
  EXPECT_EQ(GetMenuRetainCount(sub), 2u);
  // Dropping the creation reference leaves the item's, so the submenu stays valid and can still
  // take items.
  ReleaseMenu(sub);
  EXPECT_TRUE(IsValidMenu(sub));
  CFStringRef s = Str("file.php");
  AppendMenuItemTextWithCFString(sub, s, 0, 'OPND', nullptr);
  CFRelease(s);

  MenuRef found = nullptr;
  MenuItemIndex at = 0;
  // A search in menu_ also looks inside its submenu. found is the submenu, and at is the index
  // within it, not within menu_.
  ASSERT_EQ(GetIndMenuItemWithCommandID(menu_, 'OPND', 1, &found, &at), noErr);
  EXPECT_EQ(found, sub);
  EXPECT_EQ(at, 1);

  // The menu ends with its last release, and takes its submenu along.
  EXPECT_EQ(RetainMenu(menu_), noErr);
  // A retain and a release balance, so the menu lives on and still has an event target.
  EXPECT_EQ(ReleaseMenu(menu_), noErr);
  EXPECT_TRUE(IsValidMenu(menu_));
  EventTargetRef target = GetMenuEventTarget(menu_);
  EXPECT_NE(target, nullptr);
  // Disposing ends the menu, and with it the submenu, whose only remaining reference was the
  // item's.
  DisposeMenu(menu_);
  EXPECT_FALSE(IsValidMenu(menu_));
  EXPECT_FALSE(IsValidMenu(sub));
  // A disposed menu answers errInvalidMenuRef, a count of 0 and a null event target instead of
  // acting on it.
  EXPECT_EQ(ReleaseMenu(menu_), errInvalidMenuRef);
  EXPECT_EQ(CountMenuItems(menu_), 0);
  EXPECT_EQ(GetMenuEventTarget(menu_), nullptr);
  // Cleared so that TearDown does not release the disposed menu.
  menu_ = nullptr;
}

// Counts each event it receives in the int behind data, and returns noErr so the event counts as
// handled.
OSStatus TakeCommand(EventHandlerCallRef, EventRef, void* data) {
  ++*static_cast<int*>(data);
  return noErr;
}

TEST_F(MenusTest, MenuEventsClimbToTheApplication) {
  int taken = 0;
  EventTypeSpec type = {kEventClassCommand, kEventCommandProcess};
  EventHandlerRef h = nullptr;
  ASSERT_EQ(InstallApplicationEventHandler(TakeCommand, 1, &type, &taken, &h), noErr);
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e);
  // The handler sits only on the application target, so this noErr and the count of 1 show the
  // command passed from the menu's target up to the application.
  EXPECT_EQ(SendEventToEventTarget(e, GetMenuEventTarget(menu_)), noErr);
  EXPECT_EQ(taken, 1);
  ReleaseEvent(e);
  RemoveEventHandler(h);
}

}  // namespace
