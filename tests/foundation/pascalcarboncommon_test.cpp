// The core helpers: string conversions, memory blocks, command events,
// alerts, geometry and the status variable.
#include "PascalCarbonCommon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "CFString.h"
#include "HeadlessHost.h"
#include "MacMemory.h"
#include "Menus.h"
#include "QuickDraw.h"
#include "MemoryBlocks.h"

namespace {

// A CFString of UTF-8 text, released by the holder.
struct Text {
  explicit Text(const std::string& utf8)
      : ref(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()),
                                    kCFStringEncodingUTF8, false)) {}
  ~Text() {
    if (ref) CFRelease(ref);
  }
  CFStringRef ref;
};


}  // namespace

// ---------------------------------------------------------------------------
// Strings

TEST(PascalCarbonCommonTest, CFStringToPascalCutsLongStringsAndRefusesForeignCharacters) {
  // The 300-character text lets the cases run past the length limit that the expectations show.
  // 254 characters are kept, while 255 and 300 are both cut to 254. A character that Mac Roman
  // cannot hold empties a short result, but a long result stops just before that character: "ab",
  // a CJK character and then 300 a's gives "ab".
  const std::string ascii(300, 'a');
  struct Case {
    std::string utf8;
    std::string expected;  // Mac Roman bytes
  } cases[] = {
      {"", ""},
      {ascii.substr(0, 254), ascii.substr(0, 254)},
      {ascii.substr(0, 255), ascii.substr(0, 254)},
      {ascii, ascii.substr(0, 254)},
      {"caf\xC3\xA9", "caf\x8E"},                           // é is Mac Roman 0x8E
      {"ab\xE4\xB8\x80", ""},                               // a CJK character: all or nothing
      {"ab\xE4\xB8\x80" + ascii, "ab"},                     // long: up to the character
      {std::string(10, 'x') + "\xF0\x9F\x98\x80" + ascii, std::string(10, 'x')},  // surrogate pair
  };
  // Each case goes through both CFStringToPascal and the PCFSTR shorthand, and the two must agree.
  // A failure message shows only the first 20 input bytes, so the 300-character case stays
  // readable.
  for (const auto& c : cases) {
    Text text(c.utf8);
    ASSERT_NE(text.ref, nullptr);
    EXPECT_EQ(CFStringToPascal(text.ref).str(), c.expected) << c.utf8.substr(0, 20);
    EXPECT_EQ(PCFSTR(text.ref).str(), c.expected);
  }
  // A nil string converts to an empty Pascal string rather than failing.
  EXPECT_TRUE(CFStringToPascal(nullptr).empty());
}

// The second field of the range is an end position, not a length, and it counts from 1. For
// example, {7, 11} over "hello world" gives characters 7 through 11, "world". A start of 0 reads
// as 1, and an end past 11 is clamped. An end of 10 that would cut the text short gives empty
// rather than "hello worl". A start past the text, or an end below the start, also gives empty.
TEST(PascalCarbonCommonTest, CFStringToPascalRangeTakesAnEndPosition) {
  Text text("hello world");
  struct Case {
    CFIndex first, last;
    const char* expected;
  } cases[] = {
      {1, 11, "hello world"}, {7, 11, "world"}, {7, 40, "world"},  // an end past the string is fine
      {0, 11, "hello world"}, {1, 10, ""},                         // a string longer than the end fails
      {12, 20, ""},           {1, 0, ""},       {1, -3, ""},       {1, 300, "hello world"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CFStringToPascalRange(text.ref, CFRangeMake(c.first, c.last)).str(), c.expected)
        << c.first << ".." << c.last;
  // A nil string gives empty. A character outside Mac Roman inside the range also empties the
  // whole result, even though "a" precedes it.
  EXPECT_TRUE(CFStringToPascalRange(nullptr, CFRangeMake(1, 5)).empty());
  Text foreign("a\xE4\xB8\x80");
  EXPECT_TRUE(CFStringToPascalRange(foreign.ref, CFRangeMake(1, 5)).empty());
}

// The same text reaches CFSTR as a C string, a Str255 or a Str63, and the returned references must
// compare equal as pointers. That is what shows the text is interned.
TEST(PascalCarbonCommonTest, CFSTRInternsTheText) {
  EXPECT_EQ(CFSTR("abc"), CFSTR(Str255("abc")));
  EXPECT_EQ(CFSTR(Str63("abc")), CFSTR("abc"));
  EXPECT_NE(CFSTR("abc"), CFSTR("abd"));
  // A 255-byte Str255 becomes a 255-character CFString. Converting it back cuts it to 254, so a
  // round trip at the maximum length loses the last byte.
  const Str255 longest(std::string(255, 'z'));
  CFStringRef s = CFSTR(longest);
  EXPECT_EQ(CFStringGetLength(s), 255);
  EXPECT_EQ(PCFSTR(s).len(), 254);  // the conversion back cuts, as long strings do
  // Mac Roman bytes become their characters.
  EXPECT_EQ(CFStringGetCharacterAtIndex(CFSTR("\x8E"), 0), 0x00E9);
  // An empty Pascal string still yields a valid CFString of length 0.
  EXPECT_EQ(CFStringGetLength(CFSTR("")), 0);
}

TEST(PascalCarbonCommonTest, UnicodeBlocks) {
  // A block of UTF-16 characters; an odd trailing byte is no character.
  const UniChar chars[] = {'h', 0x00E9, 'y'};
  // The 5-byte block holds two whole UTF-16 units and one byte of the third. The conversion sizes
  // its input by the block, so 5 / 2 = 2 characters are read, giving 'h' and 0x8E.
  Ptr block = NewPtr(5);
  std::memcpy(block, chars, 5);
  EXPECT_EQ(UnicodeStringToPascal(reinterpret_cast<UniChar*>(block)).str(), "h\x8E");
  EXPECT_EQ(UStrP(reinterpret_cast<UniChar*>(block)).str(), "h\x8E");
  // Memory that is no block has no known size: nothing is read.
  EXPECT_TRUE(UnicodeStringToPascal(chars).empty());
  EXPECT_TRUE(UnicodeStringToPascal(reinterpret_cast<UniChar*>(block + 2)).empty());
  EXPECT_TRUE(UnicodeStringToPascal(nullptr).empty());
  DisposePtr(block);

  // A string with its own buffer hands that out, and ReleasePtr leaves it.
  Text text("h\xC3\xA9llo");
  // CreateUnicodeString may hand out the string's internal buffer. The release check runs only
  // when the pointer equals CFStringGetCharactersPtr, since that buffer is not always present.
  UniChar* own = CreateUnicodeString(text.ref);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own[1], 0x00E9);
  if (own == CFStringGetCharactersPtr(text.ref)) {
    UniChar* held = own;
    // ReleasePtr on a buffer that is not a block leaves both the variable and the string intact,
    // so index 1 still reads é afterwards.
    ReleasePtr(held);
    EXPECT_EQ(held, own);
    EXPECT_EQ(CFStringGetCharacterAtIndex(text.ref, 1), 0x00E9);
  }
  // The empty string has no buffer of its own: a block of size 0.
  Text empty("");
  // An empty string yields a real block of size 0, which the caller must release. ReleasePtr on a
  // real block sets the variable to nil.
  UniChar* none = UStr(empty.ref);
  ASSERT_TRUE(IsPointerAllocated(none));
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(none)), 0);
  ReleasePtr(none);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CreateUnicodeString(nullptr), nullptr);

  // The Pascal string "a\x8E" decoded as Mac Roman becomes 2 UniChars, which is 4 bytes: 'a' and
  // U+00E9.
  UniChar* copied = CreateUnicodeStringP(Str255("a\x8E"), kTextEncodingMacRoman);
  ASSERT_TRUE(IsPointerAllocated(copied));
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(copied)), 4);
  EXPECT_EQ(copied[0], 'a');
  EXPECT_EQ(copied[1], 0x00E9);
  ReleasePtr(copied);
  // Bytes that are not valid in the encoding give nil.
  EXPECT_EQ(CreateUnicodeStringP(Str255("\xFF"), kTextEncodingUTF8), nullptr);
}

TEST(PascalCarbonCommonTest, NumbersAndCodes) {
  // The round trip covers both SInt32 extremes, so NStr and StrN must handle INT32_MIN without
  // overflow.
  for (SInt32 n : {0, 7, -12, 1024, INT32_MAX, INT32_MIN}) EXPECT_EQ(StrN(NStr(n)), n);
  EXPECT_EQ(NStr(-12).str(), "-12");

  // StringToFloat reads a leading number and ignores the rest: "3.5kg" gives 3.5. Text with no
  // leading number gives 0, and so does "inf".
  struct FloatCase {
    const char* text;
    float expected;
  } floats[] = {{"", 0.0f}, {"3.5kg", 3.5f}, {"kg", 0.0f}, {"-2e2", -200.0f}, {".25", 0.25f}, {"inf", 0.0f}};
  for (const auto& c : floats) EXPECT_FLOAT_EQ(StringToFloat(c.text), c.expected) << c.text;

  // FCCToInteger packs characters from the high byte down. A 2-character string leaves the low
  // bytes zero: "ab" gives 0x61620000.
  EXPECT_EQ(FCCToInteger("abcd"), UInt32('abcd'));
  EXPECT_EQ(FCCToInteger("ab"), 0x61620000u);
  // FCCToString keeps all four bytes, including an embedded zero, so the result has length 4 and
  // not 2.
  const Str4 withZeros = FCCToString(0x41420043);
  ASSERT_EQ(withZeros.len(), 4);
  EXPECT_EQ(withZeros.str(), std::string("AB\0C", 4));
  EXPECT_EQ(FCCToInteger(FCCToString('TEXT')), UInt32('TEXT'));
}

// Values below 1024 are shown in bytes. From 1024 on they are shown in whole kilobytes rounded
// down, so 1048575 gives 1023k and 1049599 gives 1024k. The M unit starts only at 1049600, that is
// 1025 × 1024, and INT32_MAX gives 2047M.
TEST(PascalCarbonCommonTest, GetMemoryString) {
  struct Case {
    SInt32 count;
    const char* expected;
  } cases[] = {{0, "0b"},         {1023, "1023b"},    {1024, "1k"},         {1048575, "1023k"},
               {1048576, "1024k"}, {1049599, "1024k"}, {1049600, "1M"},     {INT32_MAX, "2047M"}};
  for (const auto& c : cases) EXPECT_EQ(GetMemoryString(c.count).str(), c.expected) << c.count;
}

// ---------------------------------------------------------------------------
// Memory blocks

TEST(PascalCarbonCommonTest, ReleasePtrFreesOnlyBlocks) {
  // A CFString's own character buffer is not a block, so ReleasePtr must leave the pointer
  // unchanged.
  Text text("some text");
  const UniChar* own = CFStringGetCharactersPtr(text.ref);
  ASSERT_NE(own, nullptr);
  const UniChar* ownHeld = own;
  ReleasePtr(ownHeld);
  EXPECT_EQ(ownHeld, own);

  // A pointer 4 bytes into a block is not its start. Releasing it changes neither the pointer nor
  // the block, which stays allocated.
  Ptr block = NewPtr(16);
  char* interior = block + 4;
  ReleasePtr(interior);
  EXPECT_EQ(interior, block + 4);
  EXPECT_TRUE(IsPointerAllocated(block));

  char local[4];
  char* stack = local;
  ReleasePtr(stack);
  EXPECT_EQ(stack, local);

  // Released through a void*, the real block is freed and the variable set to nil. A second call
  // then has nothing to do.
  void* held = block;
  ReleasePtr(held);
  EXPECT_EQ(held, nullptr);
  EXPECT_FALSE(IsPointerAllocated(block));
  ReleasePtr(held);  // nil stays nil

  // ReleaseHandle follows the same rule: memory that is not a handle is left alone, and a real
  // handle is freed and set to nil.
  Handle h = NewHandle(8);
  Handle notAHandle = reinterpret_cast<Handle>(local);
  ReleaseHandle(notAHandle);
  EXPECT_EQ(notAHandle, reinterpret_cast<Handle>(local));
  ReleaseHandle(h);
  EXPECT_EQ(h, nullptr);

  EXPECT_FALSE(IsPointerAllocated(nullptr));
  // IsObjectValid accepts stack memory here and rejects only nil.
  EXPECT_TRUE(IsObjectValid(local));
  EXPECT_FALSE(IsObjectValid(nullptr));
}

// Offsets 0 and 1 both write at the first byte, and offset 6 puts "AB" in the last two of 8 bytes.
// An offset of 8 or more, or a count of 0 or less, writes nothing. The negative offset -5 writes
// its one byte at the start.
TEST(PascalCarbonCommonTest, WriteByteRangeOffsetsAndClamp) {
  struct Case {
    Size offset, count;
    const char* expected;
  } cases[] = {
      {0, 2, "AB......"}, {1, 2, "AB......"}, {2, 2, "..AB...."},  // offsets 0 and 1 write at the start
      {6, 4, "......AB"},                                            // cut at the block's end
      {8, 4, "........"}, {20, 1, "........"}, {0, 0, "........"}, {3, -1, "........"},
      {-5, 1, "A......."},
  };
  for (const auto& c : cases) {
    Ptr dest = BlockOf("........");
    WriteByteRange(dest, "ABCD", c.offset, c.count);
    EXPECT_EQ(BlockBytes(dest), c.expected) << c.offset << "/" << c.count;
    DisposePtr(dest);
  }
  // A source block is never read past its end either.
  Ptr dest = BlockOf("........");
  Ptr source = BlockOf("xy");
  WriteByteRange(dest, source, 0, 6);
  EXPECT_EQ(BlockBytes(dest), "xy......");
  DisposePtr(source);
  DisposePtr(dest);
}

// Reading follows the same offsets as writing: 0 and 1 both start at the first byte, and 2 starts
// at the third. Offset 8 with count 5 copies only the 2 remaining bytes. Offset 10 at the end, or
// a negative count, copies nothing. Each dest is a fresh 9-byte array, so the terminator survives
// for EXPECT_STREQ.
TEST(PascalCarbonCommonTest, CopyByteRangeNeverReadsPastTheSource) {
  Ptr source = BlockOf("0123456789");
  struct Case {
    Size offset, count;
    const char* expected;
  } cases[] = {{0, 3, "012....."}, {1, 3, "012....."}, {2, 3, "234....."},
               {8, 5, "89......"}, {10, 2, "........"}, {0, -4, "........"}};
  for (const auto& c : cases) {
    char dest[9] = "........";
    CopyByteRange(source, c.offset, c.count, dest);
    EXPECT_STREQ(dest, c.expected) << c.offset << "/" << c.count;
  }
  // A destination block is not written past its end.
  Ptr small = BlockOf("...");
  CopyByteRange(source, 0, 10, small);
  EXPECT_EQ(BlockBytes(small), "012");
  // Memory that is no block has no size to cut at: nothing is copied.
  char foreign[] = "abc";
  char dest[4] = "...";
  CopyByteRange(foreign, 0, 3, dest);
  EXPECT_STREQ(dest, "...");
  DisposePtr(small);
  DisposePtr(source);
}

TEST(PascalCarbonCommonTest, BlockCopies) {
  // CopyPointer makes a new block of the same size and contents.
  Ptr source = BlockOf("abcdef");
  Ptr whole = CopyPointer(source);
  EXPECT_EQ(BlockBytes(whole), "abcdef");
  EXPECT_NE(whole, source);
  // Here the offset counts from 0: offset 2 with count 3 in "abcdef" is "cde".
  Ptr range = NewPtrCopyRange(source, 2, 3);
  EXPECT_EQ(BlockBytes(range), "cde");
  // Past the end of a source block the copy is zero-filled, not read.
  Ptr beyond = NewPtrCopyRange(source, 4, 4);
  EXPECT_EQ(BlockBytes(beyond), std::string("ef\0\0", 4));
  // A negative offset or a nil source gives nil. CloneObject of memory that is not a block also
  // gives nil.
  EXPECT_EQ(NewPtrCopyRange(source, -1, 2), nullptr);
  EXPECT_EQ(NewPtrCopy(nullptr, 4), nullptr);
  char local[] = "xyz";
  EXPECT_EQ(CloneObject(local), nullptr);

  // SwapPointer gives foreign memory a block of its own and leaves blocks be.
  char* held = local;
  SwapPointer(held, 3);
  ASSERT_TRUE(IsPointerAllocated(held));
  EXPECT_EQ(BlockBytes(held), "xyz");
  char* before = held;
  SwapPointer(held, 3);
  EXPECT_EQ(held, before);
  for (Ptr p : {source, whole, range, beyond, held}) DisposePtr(p);
}

// ---------------------------------------------------------------------------
// Command events

namespace {

// Received collects what the handler saw: how often it ran, the command it got, and the status of
// its parameter lookup.
struct Received {
  int calls = 0;
  HICommand command{};
  OSStatus lookup = noErr;
};

// The handler returns noErr only for 'tst1'. For any other command it returns eventNotHandledErr,
// so the sender's recorded status can be checked both ways.
OSStatus CommandHandler(EventHandlerCallRef, EventRef event, void* data) {
  auto* received = static_cast<Received*>(data);
  ++received->calls;
  EXPECT_EQ(GetEventClass(event), kEventClassCommand);
  EXPECT_EQ(GetEventKind(event), kEventCommandProcess);
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(HICommand), nullptr,
                    &received->command);
  // A receiver looking for a menu item property finds none.
  UInt8 ref[80];
  received->lookup = GetCommandParameter(event, 'FREF', typeFSRef, sizeof ref, ref);
  return received->command.commandID == 'tst1' ? noErr : eventNotHandledErr;
}

}  // namespace

TEST(PascalCarbonCommonTest, SendHICommandDeliversACommandWithoutMenu) {
  Received received;
  const EventTypeSpec spec = {kEventClassCommand, kEventCommandProcess};
  EventHandlerRef handler = nullptr;
  // The handler is installed on the application target with received as its user data. It is
  // removed at the end so later tests receive no commands.
  ASSERT_EQ(InstallApplicationEventHandler(CommandHandler, 1, &spec, &received, &handler), noErr);

  // Err starts at 1 so that SendHICommand is seen to overwrite it with the handler's result.
  Err = 1;
  SendHICommand(GetApplicationEventTarget(), 'tst1');
  EXPECT_EQ(received.calls, 1);
  EXPECT_EQ(received.command.commandID, UInt32('tst1'));
  // The sent command carries no attributes, no menu and item index 0.
  EXPECT_EQ(received.command.attributes, 0u);
  EXPECT_EQ(received.command.menu.menuRef, nullptr);
  EXPECT_EQ(received.command.menu.menuItemIndex, 0);
  EXPECT_NE(received.lookup, noErr);
  EXPECT_EQ(Err, noErr);

  // The handler still runs for 'tst2' but reports it unhandled.
  SendHICommand(GetApplicationEventTarget(), 'tst2');
  EXPECT_EQ(Err, eventNotHandledErr);  // the send's status
  RemoveEventHandler(handler);
}

TEST(PascalCarbonCommonTest, GetCommandParameterFromEventOrMenuItem) {
  MenuRef menu = nullptr;
  ASSERT_EQ(CreateNewMenu(1, 0, &menu), noErr);
  MenuItemIndex item = 0;
  AppendMenuItemTextWithCFString(menu, CFSTR("Recent"), 0, 'OPND', &item);
  // The menu item gets a property whose creator is 'test' and whose tag is typeSInt32. These are
  // the same values later passed to GetCommandParameter as parameter name and type, which is how
  // the menu fallback finds it.
  const SInt32 fromMenu = 4242;
  ASSERT_EQ(SetMenuItemProperty(menu, item, 'test', typeSInt32, sizeof fromMenu, &fromMenu), noErr);

  // makeCommand builds a command-process event whose HICommand names the given menu and the
  // appended item. Passing nullptr gives a command with no menu to fall back on. The caller
  // releases each event.
  auto makeCommand = [&](MenuRef commandMenu) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &event);
    HICommand command{};
    command.commandID = 'OPND';
    command.menu.menuRef = commandMenu;
    command.menu.menuItemIndex = item;
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    return event;
  };

  // The event's own parameter comes first.
  EventRef withParameter = makeCommand(menu);
  // The event parameter holds 7 and the menu item holds 4242, so reading 7 shows that the event is
  // checked first.
  const SInt32 fromEvent = 7;
  SetEventParameter(withParameter, 'test', typeSInt32, sizeof fromEvent, &fromEvent);
  SInt32 value = -1;
  EXPECT_EQ(GetCommandParameter(withParameter, 'test', typeSInt32, sizeof value, &value), noErr);
  EXPECT_EQ(value, 7);
  ReleaseEvent(withParameter);

  // Otherwise the menu item's property of the same creator and tag.
  EventRef fromItem = makeCommand(menu);
  value = -1;
  EXPECT_EQ(GetCommandParameter(fromItem, 'test', typeSInt32, sizeof value, &value), noErr);
  EXPECT_EQ(value, 4242);
  // Neither has it: an error and the buffer untouched.
  value = -1;
  EXPECT_NE(GetCommandParameter(fromItem, 'none', typeSInt32, sizeof value, &value), noErr);
  EXPECT_EQ(value, -1);
  // A size that does not hold the value reads nothing.
  UInt8 small[2] = {9, 9};
  EXPECT_NE(GetCommandParameter(fromItem, 'test', typeSInt32, sizeof small, small), noErr);
  EXPECT_EQ(small[0], 9);
  EXPECT_EQ(GetCommandParameter(fromItem, 'test', typeSInt32, -4, &value), paramErr);
  ReleaseEvent(fromItem);

  // With no menu, the event is the only source, so a missing parameter gives
  // eventParameterNotFoundErr and value stays -1.
  EventRef noMenu = makeCommand(nullptr);
  EXPECT_EQ(GetCommandParameter(noMenu, 'test', typeSInt32, sizeof value, &value), eventParameterNotFoundErr);
  EXPECT_EQ(value, -1);
  ReleaseEvent(noMenu);
  ReleaseMenu(menu);
}

// ---------------------------------------------------------------------------
// Alerts, URLs, system version, log

TEST(PascalCarbonCommonTest, AlertsShowTheirTexts) {
  // The alert log is cleared first, so entries 0 and 1 are the two alerts raised below.
  HeadlessClearAlertLog();
  Err = 99;
  // UserNotificationDialog raises a stop alert titled "Alert" with the text as its explanation and
  // only an OK button, and it sets Err to noErr.
  UserNotificationDialog("The file could not be saved.");
  EXPECT_EQ(Err, noErr);
  Err = 99;
  // ShowError puts the text in the caution alert's error field, with a single space as the
  // explanation.
  ShowError("Something went wrong");
  EXPECT_EQ(Err, 99);  // the caution alert leaves the status alone

  const auto log = HeadlessCopyAlertLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, kAlertStopAlert);
  EXPECT_EQ(log[0].error, "Alert");
  EXPECT_EQ(log[0].explanation, "The file could not be saved.");
  EXPECT_FALSE(log[0].okText.empty());
  EXPECT_TRUE(log[0].cancelText.empty());
  EXPECT_TRUE(log[0].otherText.empty());
  EXPECT_EQ(log[1].kind, kAlertCautionAlert);
  EXPECT_EQ(log[1].error, "Something went wrong");
  EXPECT_EQ(log[1].explanation, " ");
}

// Only the valid URL is handed on. The invalid one leaves Err at 99 and records no launch request.
// The request names no application.
TEST(PascalCarbonCommonTest, LSOpenURLOpensValidURLsOnly) {
  HeadlessClearLaunchRequests();
  Err = 99;
  LSOpenURL("http://localhost/~user/index.php");
  EXPECT_EQ(Err, noErr);
  Err = 99;
  LSOpenURL("not a url");
  EXPECT_EQ(Err, 99);
  const auto requests = HeadlessCopyLaunchRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "http://localhost/~user/index.php");
  EXPECT_TRUE(requests[0].application.empty());
}

// Under this host MacOSVersion reports 5, and it resets Err.
TEST(PascalCarbonCommonTest, MacOSVersionWriteLogAndPerThreadStatus) {
  Err = 99;
  EXPECT_EQ(MacOSVersion(), 5);
  EXPECT_EQ(Err, noErr);

  // WriteLog goes to stderr with its Mac Roman text converted to UTF-8, so 0x8E appears as the
  // bytes of é.
  testing::internal::CaptureStderr();
  WriteLog("log line \x8E");
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("log line \xC3\xA9"), std::string::npos) << written;

  // A worker's status does not reach the main thread's.
  Err = 1;
  std::thread([] { Err = -2; }).join();
  EXPECT_EQ(Err, 1);
}

// ---------------------------------------------------------------------------
// Colours, geometry and random numbers

TEST(PascalCarbonCommonTest, ColoursAndGeometry) {
  // Each component keeps only its low 16 bits: 0x12345 becomes 0x2345, and -1 becomes 0xFFFF.
  const RGBColor color = SetRGBColor(0x12345, -1, 0);
  EXPECT_EQ(color.red, 0x2345);
  EXPECT_EQ(color.green, 0xFFFF);
  EXPECT_EQ(color.blue, 0);
  CGRGB rgb{};
  // Components are scaled by 65535, so 32768 becomes 0.500008, which is why blue uses EXPECT_NEAR.
  // Alpha is passed through unchanged.
  CGConvertRGBColorToCGRGB(RGBColor{65535, 0, 32768}, 0.25f, rgb);
  EXPECT_FLOAT_EQ(rgb.red, 1.0f);
  EXPECT_FLOAT_EQ(rgb.green, 0.0f);
  EXPECT_NEAR(rgb.blue, 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(rgb.alpha, 0.25f);

  // Each edge is the truncated origin plus the truncated size. For example, x 10.7 and width 5.9
  // give left 10 and right 10 + 5 = 15, not the truncation of 16.6. Likewise y 20.2 and height 3.5
  // give top 20 and bottom 23.
  struct Case {
    CGRect rect;
    Rect expected;  // top, left, bottom, right
  } cases[] = {
      {CGRectMake(10.7, 20.2, 5.9, 3.5), {20, 10, 23, 15}},
      {CGRectMake(-1.5, -2.7, 3.9, 1.2), {-2, -1, -1, 2}},  // toward zero, not down
      {CGRectMake(NAN, 1e12, -1e12, INFINITY), {32767, 0, 32767, -32768}},  // hostile values are clamped
  };
  for (const auto& c : cases) {
    const Rect r = HIRectToQD(c.rect);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_EQ(r.right, c.expected.right);
  }
  // A QuickDraw rect lists top, left, bottom and right. The HI rect's origin is (left, top), and
  // its size is (40 - -3, 25 - 5) = 43 by 20. Converting back must give the identical rect.
  const Rect qd = {5, -3, 25, 40};
  const CGRect hi = QDRectToHI(qd);
  EXPECT_EQ(hi.origin.x, -3);
  EXPECT_EQ(hi.origin.y, 5);
  EXPECT_EQ(hi.size.width, 43);
  EXPECT_EQ(hi.size.height, 20);
  const Rect back = HIRectToQD(hi);
  EXPECT_EQ(std::memcmp(&back, &qd, sizeof qd), 0);
  // Coordinates are truncated toward zero, so -7.9 gives -7. A QuickDraw Point lists v before h,
  // so Point{4, 9} has h 9 and v 4.
  const Point p = HIPointToQD(CGPointMake(-7.9, 3.99));
  EXPECT_EQ(p.h, -7);
  EXPECT_EQ(p.v, 3);
  const CGPoint hp = QDPointToHI(Point{4, 9});
  EXPECT_EQ(hp.x, 9);
  EXPECT_EQ(hp.y, 4);
}

// A fixed seed makes the draws repeatable. Each range gets 500 draws, including the single value
// 0..0 and the full SInt32 range, whose width does not fit in 32 bits.
TEST(PascalCarbonCommonTest, GetRandomNumberStaysInItsBounds) {
  SetQDGlobalsRandomSeed(1);
  struct Bounds {
    SInt32 low, high;
  } bounds[] = {{1, 6}, {-10, 10}, {0, 0}, {100, 100000}, {INT32_MIN, INT32_MAX}};
  for (const auto& b : bounds)
    for (int i = 0; i < 500; ++i) {
      const SInt32 n = GetRandomNumber(b.low, b.high);
      ASSERT_GE(n, b.low);
      ASSERT_LE(n, b.high);
    }
  // An empty range answers its lower bound instead of dividing by zero.
  EXPECT_EQ(GetRandomNumber(5, 4), 5);
  // A reversed range with a wide gap also returns its first argument.
  EXPECT_EQ(GetRandomNumber(5, -100), 5);
}
