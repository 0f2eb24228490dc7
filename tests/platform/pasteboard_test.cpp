// Pasteboards: the ownership rule, items x flavours, the plain-text
// translations, synchronisation between references, content another program
// put on the clipboard; help tags stored with their control and menu item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CFData.h"
#include "CFString.h"
#include "HIView.h"
#include "HelpInternal.h"
#include "MacHelp.h"
#include "Pasteboard.h"
#include "PasteboardInternal.h"

namespace {

CFStringRef S(const char* s) { return CFStringMakeConstantUTF8(s); }

// Copies the bytes of s into a new CFData the caller releases.
CFDataRef Data(const std::string& s) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()));
}

// Takes ownership of d and releases it, so callers pass a fresh copy.
std::string Bytes(CFDataRef d) {
  std::string s(reinterpret_cast<const char*>(CFDataGetBytePtr(d)), size_t(CFDataGetLength(d)));
  CFRelease(d);
  return s;
}

// Also takes ownership and releases s, so callers pass a string they own or retain one first; null
// comes back as "(nil)".
std::string Text(CFStringRef s) {
  if (s == nullptr) return "(nil)";
  char buffer[512] = {};
  CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
  CFRelease(s);
  return buffer;
}

TEST(Pasteboard, OwnerPutsAndReadersSeeItemsAndFlavours) {
  PasteboardRef writer = nullptr, reader = nullptr;
  // Two references to one find pasteboard: writer changes it, reader sees the changes after
  // synchronizing.
  ASSERT_EQ(noErr, PasteboardCreate(kPasteboardFind, &writer));
  ASSERT_EQ(noErr, PasteboardCreate(kPasteboardFind, &reader));
  // Six bytes of UTF-8 text; its UTF-16 form below is ten bytes.
  CFDataRef hello = Data("h\xC3\xA9llo");
  // Nobody may put before clearing.
  EXPECT_EQ(notPasteboardOwnerErr,
            PasteboardPutItemFlavor(writer, PasteboardItemID(1), S("public.utf8-plain-text"), hello, 0));
  // Synchronizing the reader now records its state, so the later call can report the change.
  PasteboardSynchronize(reader);
  // Clearing makes writer the owner, after which puts succeed.
  ASSERT_EQ(noErr, PasteboardClear(writer));
  EXPECT_EQ(noErr, PasteboardPutItemFlavor(writer, PasteboardItemID(1), S("public.utf8-plain-text"), hello, 0));
  // A second put of the same flavour on the same item is refused.
  EXPECT_EQ(duplicatePasteboardFlavorErr,
            PasteboardPutItemFlavor(writer, PasteboardItemID(1), S("public.utf8-plain-text"), hello, 0));
  CFDataRef url = Data("file:///tmp/a%20b");
  EXPECT_EQ(noErr, PasteboardPutItemFlavor(writer, PasteboardItemID(2), S("public.file-url"), url, 0));
  // Null data is a promise, and no promise keeper is installed, so it is refused.
  EXPECT_EQ(noPasteboardPromiseKeeperErr,
            PasteboardPutItemFlavor(writer, PasteboardItemID(2), S("public.tiff"), nullptr, 0));
  CFRelease(hello);
  CFRelease(url);

  // The reader sees the change once, and as owner since both references belong to this process;
  // the next call reports no change.
  const PasteboardSyncFlags flags = PasteboardSynchronize(reader);
  EXPECT_TRUE(flags & kPasteboardModified);
  EXPECT_TRUE(flags & kPasteboardClientIsOwner);
  EXPECT_FALSE(PasteboardSynchronize(reader) & kPasteboardModified);

  ItemCount count = 0;
  ASSERT_EQ(noErr, PasteboardGetItemCount(reader, &count));
  ASSERT_EQ(2u, count);
  PasteboardItemID first = nullptr, second = nullptr;
  ASSERT_EQ(noErr, PasteboardGetItemIdentifier(reader, 1, &first));
  ASSERT_EQ(noErr, PasteboardGetItemIdentifier(reader, 2, &second));
  // Item indexes run from 1 to the count, so 0 and 3 are both out of range.
  EXPECT_EQ(badPasteboardIndexErr, PasteboardGetItemIdentifier(reader, 3, &second));
  EXPECT_EQ(badPasteboardIndexErr, PasteboardGetItemIdentifier(reader, 0, &second));

  // UTF-8 text reads as UTF-16 too, marked as the system's translation.
  CFArrayRef types = nullptr;
  ASSERT_EQ(noErr, PasteboardCopyItemFlavors(reader, first, &types));
  // The one flavour put plus its UTF-16 translation, listed second.
  ASSERT_EQ(2, CFArrayGetCount(types));
  // Retained first because Text releases what it is given.
  EXPECT_EQ("public.utf16-plain-text", Text(CFStringRef(CFRetain(CFArrayGetValueAtIndex(types, 1)))));
  CFRelease(types);
  CFDataRef data = nullptr;
  ASSERT_EQ(noErr, PasteboardCopyItemFlavorData(reader, first, S("public.utf16-plain-text"), &data));
  // The length 10 is passed because the bytes hold zeros; each of the five characters is one
  // little-endian UTF-16 unit.
  EXPECT_EQ(std::string("h\0\xE9\0l\0l\0o\0", 10), Bytes(data));
  PasteboardFlavorFlags flavorFlags = 0;
  EXPECT_EQ(noErr, PasteboardGetItemFlavorFlags(reader, first, S("public.utf16-plain-text"), &flavorFlags));
  EXPECT_EQ(PasteboardFlavorFlags(kPasteboardFlavorSystemTranslated), flavorFlags);
  ASSERT_EQ(noErr, PasteboardCopyItemFlavorData(reader, second, S("public.file-url"), &data));
  EXPECT_EQ("file:///tmp/a%20b", Bytes(data));
  // A file URL has no text translation, so only its own flavour can be read.
  EXPECT_EQ(badPasteboardFlavorErr, PasteboardCopyItemFlavorData(reader, second, S("public.utf8-plain-text"), &data));
  // 99 names no item.
  EXPECT_EQ(badPasteboardItemErr, PasteboardCopyItemFlavorData(reader, PasteboardItemID(99),
                                                               S("public.file-url"), &data));
  CFRelease(writer);
  CFRelease(reader);
}

TEST(Pasteboard, AnotherProgramsContentEndsOwnershipAndBadTextDoesNotTranslate) {
  PasteboardRef clip = nullptr;
  ASSERT_EQ(noErr, PasteboardCreate(kPasteboardClipboard, &clip));
  // Clearing makes this reference the owner before the store is replaced behind its back.
  PasteboardClear(clip);
  PasteboardSynchronize(clip);
  // Malformed UTF-8 (a lone continuation byte, a truncated sequence) from elsewhere.
  PasteboardStoreReplace("com.apple.pasteboard.clipboard",
                         {{{"public.utf8-plain-text", {0x80, 'a', 0xE2, 0x82}, 0}},
                          {{"public.utf16-plain-text", {'a', 0, 'b'}, 0}}});
  // The replacement stands for another program's copy, so the sync reports a change and this
  // reference no longer owns the board.
  const PasteboardSyncFlags flags = PasteboardSynchronize(clip);
  EXPECT_TRUE(flags & kPasteboardModified);
  EXPECT_FALSE(flags & kPasteboardClientIsOwner);
  PasteboardItemID item = nullptr, odd = nullptr;
  PasteboardGetItemIdentifier(clip, 1, &item);
  PasteboardGetItemIdentifier(clip, 2, &odd);
  CFDataRef data = nullptr;
  // The first item's UTF-8 starts with a continuation byte and ends mid-sequence, so no UTF-16
  // form is offered; the second item's UTF-16 has an odd byte count, 3, so no UTF-8 form either.
  EXPECT_EQ(badPasteboardFlavorErr, PasteboardCopyItemFlavorData(clip, item, S("public.utf16-plain-text"), &data));
  EXPECT_EQ(badPasteboardFlavorErr, PasteboardCopyItemFlavorData(clip, odd, S("public.utf8-plain-text"), &data));
  // data stays null after the refused reads.
  EXPECT_EQ(nullptr, data);
  CFDataRef x = Data("x");
  // Without ownership, putting fails until the board is cleared again.
  EXPECT_EQ(notPasteboardOwnerErr, PasteboardPutItemFlavor(clip, item, S("public.plain"), x, 0));
  CFRelease(x);

  // A unique pasteboard is nobody else's.
  PasteboardRef mine = nullptr;
  ASSERT_EQ(noErr, PasteboardCreate(kPasteboardUniqueName, &mine));
  // count starts at 7, so the 0 must come from the call.
  ItemCount count = 7;
  PasteboardGetItemCount(mine, &count);
  EXPECT_EQ(0u, count);
  CFStringRef name = nullptr;
  PasteboardCopyName(mine, &name);
  // A unique name differs from the clipboard's.
  EXPECT_NE("com.apple.pasteboard.clipboard", Text(name));
  CFRelease(mine);
  CFRelease(clip);
}

TEST(HelpTags, ContentRoundTripsWithItsControlAndMenuItem) {
  HIRect frame{{0, 0}, {10, 10}};
  HIViewRef view = nullptr;
  ASSERT_EQ(noErr, HIViewCreate(&frame, &view));
  HMHelpContentRec rec{};
  rec.version = kMacHelpVersion;
  rec.tagSide = kHMOutsideBottomLeftAligned;
  rec.content[0].contentType = kHMCFStringContent;
  CFStringRef text = CFStringCreateWithCString(nullptr, "Opens the file", kCFStringEncodingUTF8);
  rec.content[0].u.tagCFString = text;
  rec.content[1].contentType = kHMPascalStrContent;
  // A Pascal string: the first byte is the length, 4, then the characters with no terminator.
  rec.content[1].u.tagString[0] = 4;
  std::memcpy(rec.content[1].u.tagString + 1, "More", 4);
  ASSERT_EQ(noErr, HMSetControlHelpContent(view, &rec));
  CFRelease(text);  // the store has its own copy

  HMHelpContentRec got{};
  ASSERT_EQ(noErr, HMGetControlHelpContent(view, &got));
  EXPECT_EQ(kHMOutsideBottomLeftAligned, got.tagSide);
  ASSERT_EQ(HMContentType(kHMCFStringContent), got.content[0].contentType);
  EXPECT_EQ("Opens the file", Text(got.content[0].u.tagCFString));
  // true picks the second content slot, "More", and false the first, as the calls here show.
  EXPECT_EQ("More", Text(HMCopyHelpContentText(&got, true)));

  // Menu items keep theirs; removing leaves nothing.
  MenuRef menu = nullptr;
  CreateNewMenu(0, 0, &menu);
  AppendMenuItemTextWithCFString(menu, S("Item"), 0, 0, nullptr);
  // The menu has one item, so index 2 is refused.
  EXPECT_EQ(menuItemNotFoundErr, HMSetMenuItemHelpContent(menu, 2, &rec));
  rec.content[0].contentType = kHMPascalStrContent;
  rec.content[0].u.tagString[0] = 3;
  std::memcpy(rec.content[0].u.tagString + 1, "Tip", 3);
  ASSERT_EQ(noErr, HMSetMenuItemHelpContent(menu, 1, &rec));
  ASSERT_EQ(noErr, HMGetMenuItemHelpContent(menu, 1, &got));
  EXPECT_EQ("Tip", Text(HMCopyHelpContentText(&got, false)));
  // Null content removes the item's entry; the next read fails and reports no content in slot 0.
  EXPECT_EQ(noErr, HMSetMenuItemHelpContent(menu, 1, nullptr));
  EXPECT_EQ(errHMContentNotFound, HMGetMenuItemHelpContent(menu, 1, &got));
  EXPECT_EQ(HMContentType(kHMNoContent), got.content[0].contentType);
  // An unknown content type is refused.
  rec.content[0].contentType = 'junk';
  EXPECT_EQ(paramErr, HMSetControlHelpContent(view, &rec));
  ReleaseMenu(menu);

  // A tag shown at a place, then hidden.
  rec.content[0].contentType = kHMPascalStrContent;
  // Rect fields are top, left, bottom, right, so {10, 20, 10, 20} puts the hot rect's left edge at
  // 20, the value checked below.
  rec.absHotRect = Rect{10, 20, 10, 20};
  ASSERT_EQ(noErr, HMDisplayTag(&rec));
  std::string shown;
  Rect where{};
  ASSERT_TRUE(HelpGetShownTag(&shown, &where));
  EXPECT_EQ("Tip", shown);
  EXPECT_EQ(20, where.left);
  // After hiding, no tag is reported.
  HMHideTag();
  EXPECT_FALSE(HelpGetShownTag(&shown, &where));
  DisposeControl(view);
}

// A menu's content procedure answers for the items that have no content of
// their own; an item it has nothing for has none.
TEST(HelpTags, AMenuMakesItsItemsContentWhenAsked) {
  MenuRef menu = nullptr;
  CreateNewMenu(0, 0, &menu);
  for (const char* title : {"own", "asked", "none"})
    AppendMenuItemTextWithCFString(menu, S(title), 0, 0, nullptr);
  HMHelpContentRec rec{};
  rec.version = kMacHelpVersion;
  rec.content[0].contentType = kHMPascalStrContent;
  rec.content[0].u.tagString[0] = 3;
  std::memcpy(rec.content[0].u.tagString + 1, "Own", 3);
  rec.content[1].contentType = kHMNoContent;
  ASSERT_EQ(noErr, HMSetMenuItemHelpContent(menu, 1, &rec));
  // The callback is asked only for items without content of their own: item 1 keeps "Own", item 2
  // gets its title, item 3 is refused by the callback and item 4 is past the three items.
  ASSERT_EQ(noErr, HMInstallMenuItemContentCallback(menu, [](MenuRef m, MenuItemIndex item, HMHelpContentRec* out) {
    if (item == 3) return OSStatus(errHMContentNotFound);
    CFStringRef title = nullptr;
    CopyMenuItemTextAsCFString(m, item, &title);
    out->content[0].contentType = kHMCFStringContent;
    // The title copied here is handed over in the record; the loop below releases it.
    out->content[0].u.tagCFString = title;
    out->content[1].contentType = kHMNoContent;
    return OSStatus(noErr);
  }));
  const struct {
    MenuItemIndex item;
    OSStatus status;
    std::string text;
  } cases[] = {{1, noErr, "Own"}, {2, noErr, "asked"}, {3, errHMContentNotFound, "(nil)"}, {4, errHMContentNotFound, "(nil)"}};
  for (const auto& c : cases) {
    HMHelpContentRec got{};
    EXPECT_EQ(c.status, HMGetMenuItemHelpContent(menu, c.item, &got)) << c.item;
    EXPECT_EQ(c.text, Text(HMCopyHelpContentText(&got, false))) << c.item;
    // Releases the string the callback copied; the Pascal-string item has nothing to release.
    if (got.content[0].contentType == kHMCFStringContent) CFRelease(got.content[0].u.tagCFString);
  }
  // Removing the callback leaves item 2 with no content.
  ASSERT_EQ(noErr, HMInstallMenuItemContentCallback(menu, nullptr));
  HMHelpContentRec got{};
  EXPECT_EQ(errHMContentNotFound, HMGetMenuItemHelpContent(menu, 2, &got));
  ReleaseMenu(menu);
}

TEST(MenuFont, KeptPerMenu) {
  MenuRef menu = nullptr;
  CreateNewMenu(0, 0, &menu);
  // id and size start at -1 and 9, so the zeros must come from the call.
  SInt16 id = -1;
  UInt16 size = 9;
  ASSERT_EQ(noErr, GetMenuFont(menu, &id, &size));
  EXPECT_EQ(0, id);
  EXPECT_EQ(0, size);
  SetMenuFont(menu, 1030, 11);
  GetMenuFont(menu, &id, &size);
  EXPECT_EQ(1030, id);
  EXPECT_EQ(11, size);
  ReleaseMenu(menu);
  // A null menu is refused with errInvalidMenuRef.
  EXPECT_EQ(errInvalidMenuRef, SetMenuFont(nullptr, 1, 1));
}

}  // namespace
