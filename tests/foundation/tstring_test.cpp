/*
 * Tests TString's in-memory editing, searching, encoding conversion and scanning without the file
 * system. Most tests build an object through Make, which hands a CFString made from UTF-8 source
 * to CreateCopy, and read the result back through TextOf. TFileString makes the protected file
 * codec callable, so SetFileBytes and CreateFileBytes can be tested on byte buffers. Scanner
 * overrides the parser callbacks to record each word and character under a mutex, so that threaded
 * parses can be checked from the test thread once ParserTerminated has signalled.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CFString.h"
#include "MacMemory.h"
#include "Multiprocessing.h"
#include "PascalCarbonCommon.h"
#include "TStringUnit.h"
#include "CFStringText.h"

namespace {

// The explicit length keeps embedded zero bytes. CFStringCreateWithBytes returns NULL for bytes
// that are not valid UTF-8, and the caller must CFRelease any result.
CFStringRef U(const std::string& utf8) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()),
                                 kCFStringEncodingUTF8, false);
}

std::string Utf8(CFStringRef s) { return CFStringText(s); }

// Exposes the file codec, which the file operations use.
class TFileString : public TString {
 public:
  using TString::CreateFileBytes;
  using TString::SetFileBytes;
};

// A string object of the text (UTF-8 source).
template <typename T = TString>
T* Make(const std::string& utf8) {
  auto* t = new T();
  CFStringRef s = U(utf8);
  t->CreateCopy(s);
  // This releases only the test's own reference to the temporary.
  CFRelease(s);
  return t;
}

std::string TextOf(TString* t) { return Utf8(t->fText); }

// AppendLine ends with CR by default. SetLineEndings(10) switches later lines to LF and leaves the
// earlier CR alone, and each ending counts as one character (3+1+1+1 = 6).
TEST(TString, AppendLineEndsWithTheLineEnding) {
  TString* t = Make("");
  t->AppendLine("abc");
  EXPECT_EQ(TextOf(t), "abc\r");
  t->SetLineEndings(10);
  t->AppendLine("d");
  EXPECT_EQ(TextOf(t), "abc\rd\n");
  EXPECT_EQ(t->GetLength(), 6);
  t->Release();
}

// Positions are clamped, not rejected. The second argument of Delete and ReplaceLong is an end
// position clipped to the length, so Delete(12,40) on the 13-character text removes only the final
// "!". FindAndReplace is case-sensitive: only the lowercase o in "world" changes, and the O in
// HELLO stays.
TEST(TString, EditsByPosition) {
  TString* t = Make("hello world");
  t->Insert(5, ",");
  EXPECT_EQ(TextOf(t), "hello, world");
  t->Insert(99, "!");  // past the end: appended
  t->Insert(-3, ">");  // before the start: prepended
  EXPECT_EQ(TextOf(t), ">hello, world!");
  t->Delete(0, 1);
  t->Delete(5, 5);    // empty range
  t->Delete(12, 40);  // cut to the text
  EXPECT_EQ(TextOf(t), "hello, world");
  t->Replace(0, 5, "HELLO");
  t->FindAndReplace("o", "0");
  EXPECT_EQ(TextOf(t), "HELLO, w0rld");
  CFStringRef tail = U(" \xE2\x82\xAC");
  t->ReplaceLong(7, 99, tail);
  CFRelease(tail);
  EXPECT_EQ(TextOf(t), "HELLO,  \xE2\x82\xAC");
  EXPECT_TRUE(t->Find("hello", kCFCompareCaseInsensitive));
  EXPECT_FALSE(t->Find("hello", 0));
  t->Clear();
  EXPECT_EQ(t->GetLength(), 0);
  // An empty pattern is not found in the empty text.
  EXPECT_FALSE(t->Find("", 0));
  t->Release();
}

// CreateWithString reads bytes in the object's encoding. GetCharacter returns one byte in that
// encoding; after the switch to UTF-8 it gives 0 for a character that needs two bytes.
TEST(TString, ShortStringsFollowTheEncoding) {
  TString* t = new TString();
  t->CreateWithString("caf\x8E");  // Mac Roman e-acute
  EXPECT_EQ(TextOf(t), "caf\xC3\xA9");
  EXPECT_EQ(t->GetPascalString(), "caf\x8E");
  EXPECT_EQ(t->GetCharacter(3), 0x8E);
  t->SetEncoding(kCFStringEncodingUTF8);
  EXPECT_EQ(t->GetRange(0, 4), "caf\xC3\xA9");
  EXPECT_EQ(t->GetCharacter(3), 0);  // two bytes do not fit one
  // Appending null is accepted and leaves the text as it was.
  t->Append(nullptr);
  t->Insert(0, "\xC3\xA0 ");  // valid UTF-8
  t->Insert(0, "\x8E ");      // not: read as Mac Roman
  // Both inserts go at 0, so the later one comes first.
  EXPECT_EQ(TextOf(t), "\xC3\xA9 \xC3\xA0 caf\xC3\xA9");
  t->Release();
}

// On success, range.length receives the exclusive end of the match, not its length: "lo" at 3
// gives 3 and 5. A failed search leaves range unchanged, and a start past the text finds nothing.
TEST(TString, FindAdvancedGivesStartAndEnd) {
  TString* t = Make("hello world");
  CFRange range = CFRangeMake(0, 11);
  EXPECT_TRUE(t->FindAdvanced("lo", range, 0));
  EXPECT_EQ(range.location, 3);
  EXPECT_EQ(range.length, 5);
  range = CFRangeMake(4, 100);  // cut to the text
  EXPECT_TRUE(t->FindAdvanced("O", range, kCFCompareCaseInsensitive));
  EXPECT_EQ(range.location, 4);
  EXPECT_EQ(range.length, 5);
  range = CFRangeMake(5, 6);
  EXPECT_FALSE(t->FindAdvanced("hello", range, 0));
  EXPECT_EQ(range.location, 5);
  EXPECT_EQ(range.length, 6);
  range = CFRangeMake(50, 3);
  EXPECT_FALSE(t->FindAdvanced("d", range, 0));
  t->Release();
}

// An index equal to the length names the last character, so both GetCharacter and DeleteCharacter
// act on it. The four-byte sequence is two UTF-16 units: index 3 (the length) and index 1 (its
// first unit) both delete the whole pair, and GetCharacter gives 0 for it.
TEST(TString, CharacterAccessAtAndPastTheEnd) {
  struct Case {
    const char* text;
    SInt32 index;
    const char* afterDelete;
    UInt8 character;
  } cases[] = {
      {"hello", 5, "hell", 'o'},  // at the end: the last one
      {"hello", 0, "ello", 'h'},
      {"hello", 2, "helo", 'l'},
      {"hello", 9, "hello", 0},   // far past the end: nothing
      {"hello", -1, "hello", 0},
      {"hello", INT32_MAX, "hello", 0},
      {"", 0, "", 0},
      {"a\xF0\x9F\x98\x80", 3, "a", 0},  // a surrogate pair goes whole
      {"a\xF0\x9F\x98\x80" "b", 1, "ab", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.index));
    TString* t = Make(c.text);
    EXPECT_EQ(t->GetCharacter(c.index), c.character);
    t->DeleteCharacter(c.index);
    EXPECT_EQ(TextOf(t), c.afterDelete);
    t->Release();
  }
}

// range.length receives the inclusive last index, not a length: "cdef" spans 3 to 6. An empty line
// gives a last index one below the first, as in 2 and 1. An index on a CR, or on the LF of CR LF,
// picks the line that it ends. A negative index is treated as 0, and an index at the end picks the
// last line.
TEST(TString, GetLineRangeFindsTheLineAroundAPosition) {
  struct Case {
    const char* text;
    SInt32 index;
    CFIndex first, last;
    const char* line;
  } cases[] = {
      {"ab\rcdef\rg", 5, 3, 6, "cdef"},
      {"ab\rcdef\rg", 3, 3, 6, "cdef"},
      {"ab\rcdef\rg", 8, 8, 8, "g"},     // last line without an ending, once
      {"ab\rcdef\rg", 9, 8, 8, "g"},     // at the end
      {"ab\rcd", 5, 3, 4, "cd"},
      {"ab\rcd", 2, 0, 1, "ab"},         // on the CR: the line it ends
      {"ab\r\ncd", 3, 0, 1, "ab"},       // on the LF of CR LF
      {"ab\ncd\n", 6, 3, 4, "cd"},
      {"a\r\rb", 2, 2, 1, ""},           // an empty line
      {"\r", 0, 0, -1, ""},
      {"", 0, 0, -1, ""},
      {"abc", -4, 0, 2, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.index));
    TString* t = Make(c.text);
    // Sentinels in both outputs prove that every field is written, even for an empty line.
    CFRange range{-9, -9};
    Str255 line("junk");
    t->GetLineRange(c.index, &range, &line);
    EXPECT_EQ(range.location, c.first);
    EXPECT_EQ(range.length, c.last);
    EXPECT_EQ(line, c.line);
    // Both outputs are optional and may be null.
    t->GetLineRange(c.index, nullptr, nullptr);
    t->Release();
  }
}

TEST(TString, PiecesAsBlocks) {
  TString* t = Make("ab\xC3\xA9\xE4\xB8\xAD" "cd");  // a b e-acute CJK c d
  // The block is sized to the text's length, 6 bytes. The Mac Roman conversion fills it up to the
  // first character that encoding lacks, and zeros fill the rest.
  Ptr bytes = t->GetExtendedRange(0, 6);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(GetPtrSize(bytes), 6);  // the text's length
  EXPECT_EQ(std::string(bytes, 6), std::string("ab\x8E\0\0\0", 6));  // stops at what Mac Roman lacks
  ReleasePtr(bytes);
  // An end past the text is clipped, leaving the two characters from 4.
  bytes = t->GetExtendedRange(4, 99);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(bytes, 2), "cd");
  ReleasePtr(bytes);
  EXPECT_EQ(t->GetExtendedRange(3, 1), nullptr);  // nothing converts
  EXPECT_EQ(t->GetExtendedRange(6, 5), nullptr);

  // Units 2 and 3 are two UTF-16 units, so the block holds 4 bytes.
  UniChar* units = t->GetUnicodeRange(2, 4);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(units)), 4);
  EXPECT_EQ(units[0], 0xE9);
  EXPECT_EQ(units[1], 0x4E2D);
  ReleasePtr(units);
  EXPECT_EQ(t->GetUnicodeRange(4, 2), nullptr);

  UniChar* all = t->GetUnicodeString();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all[5], 'd');
  ReleasePtr(all);  // frees only a block
  // GetRange stops before the first character Mac Roman lacks. GetPascalString gives "" unless the
  // whole text converts and fits.
  EXPECT_EQ(t->GetRange(0, 99), "ab\x8E");
  EXPECT_EQ(t->GetPascalString(), "");  // does not convert whole
  t->Release();

  TString* big = Make(std::string(300, 'x'));
  EXPECT_EQ(big->GetPascalString(), "");
  // The 300 characters do not fit a Pascal string, so GetRange cuts them to 254.
  EXPECT_EQ(big->GetRange(0, 300).len(), 254);
  big->Release();
}

// Create wraps the caller's mutable string, so edits show up in it. After Release its retain count
// is back to 1, and the caller still frees it.
TEST(TString, WrappedStringStaysTheCallers) {
  CFMutableStringRef mine = CFStringCreateMutable(nullptr, 0);
  TString* t = new TString();
  t->Create(mine);
  t->AppendLine("x");
  EXPECT_EQ(Utf8(mine), "x\r");
  t->Release();
  EXPECT_EQ(CFGetRetainCount(mine), 1);
  CFRelease(mine);
}

TEST(TString, ShowOffsetsWritesARuler) {
  TString* t = Make("abcdefghijkl");
  testing::internal::CaptureStderr();
  t->ShowOffsets();
  std::string out = testing::internal::GetCapturedStderr();
  // The ruler under the text shows one digit per one-based position, so positions 10, 11 and 12
  // each show 1.
  EXPECT_NE(out.find("abcdefghijkl\n123456789111"), std::string::npos) << out;
  t->Release();
}

// The file codec: UTF-8 when the bytes are UTF-8, Mac Roman otherwise, and
// written back the way it was read.
TEST(TString, FilesRoundTripInTheirEncoding) {
  struct Case {
    std::string bytes;
    const char* text;
    CFStringEncoding encoding;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC\n", "caf\xC3\xA9 \xE2\x82\xAC\n", kCFStringEncodingUTF8},
      {"caf\x8E \xDB\r", "caf\xC3\xA9 \xE2\x82\xAC\r", kCFStringEncodingMacRoman},
      {"\xEF\xBB\xBFmark", "\xEF\xBB\xBFmark", kCFStringEncodingUTF8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto* t = new TFileString();
    t->SetFileBytes(reinterpret_cast<const UInt8*>(c.bytes.data()), Size(c.bytes.size()));
    EXPECT_EQ(TextOf(t), c.text);
    // fFileEncoding records which codec reading chose. The byte-order mark in the third case is
    // kept as text and written back.
    EXPECT_EQ(t->fFileEncoding, c.encoding);
    OSStatus status = -1;
    Ptr out = t->CreateFileBytes(status);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(status, noErr);
    // The output must be byte for byte the input, including the Mac Roman bytes and the CR.
    EXPECT_EQ(std::string(out, size_t(GetPtrSize(out))), c.bytes);
    ReleasePtr(out);
    t->Release();
  }
}

TEST(TString, TextAMacRomanFileCannotHoldIsNotWritten) {
  auto* t = new TFileString();
  const std::string bytes = "caf\x8E";
  t->SetFileBytes(reinterpret_cast<const UInt8*>(bytes.data()), Size(bytes.size()));
  CFStringRef cjk = U("\xE4\xB8\xAD");
  t->Append(cjk);
  CFRelease(cjk);
  OSStatus status = noErr;
  // Text read as Mac Roman that gains a character Mac Roman lacks yields no bytes and the
  // unmappable status, rather than lossy output.
  EXPECT_EQ(t->CreateFileBytes(status), nullptr);
  EXPECT_EQ(status, kTECUnmappableElementErr);
  t->Release();
}

// Both an empty buffer and one starting with a zero byte leave fText null. Every query and edit
// must then treat the missing text as empty.
TEST(TString, EmptyFileLeavesNoTextThatEditsThenMake) {
  auto* t = new TFileString();
  for (const std::string& bytes : {std::string(), std::string("\0abc", 4)}) {
    t->SetFileBytes(reinterpret_cast<const UInt8*>(bytes.data()), Size(bytes.size()));
    EXPECT_EQ(t->fText, nullptr);
    EXPECT_EQ(t->GetLength(), 0);
    EXPECT_EQ(t->GetCharacter(0), 0);
    EXPECT_FALSE(t->Find("a", 0));
    CFRange range{0, 5};
    EXPECT_FALSE(t->FindAdvanced("a", range, 0));
    EXPECT_EQ(t->GetUnicodeString(), nullptr);
    t->DeleteCharacter(0);
    t->Delete(0, 3);
    t->Clear();
    t->FindAndReplace("a", "b");
    OSStatus status = -1;
    Ptr out = t->CreateFileBytes(status);  // saving it writes an empty file
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(GetPtrSize(out), 0);
    ReleasePtr(out);
  }
  // A zero byte ends the text, so only the bytes before it are read.
  const std::string cut("ab\0cd", 5);
  t->SetFileBytes(reinterpret_cast<const UInt8*>(cut.data()), Size(cut.size()));
  EXPECT_EQ(TextOf(t), "ab");
  t->SetFileBytes(nullptr, 0);
  t->Insert(0, "new");
  EXPECT_EQ(TextOf(t), "new");
  // After a null buffer, Insert still works, and fOwned is true afterwards.
  EXPECT_TRUE(t->fOwned);
  t->Release();
}

// Records what the scanner reports.
class Scanner : public TString {
 public:
  // Runs for each scanned character with the word it completes, or an empty word; setting stop
  // ends the scan. With waitForStop, the first call signals started and then spins until
  // MPTaskShouldStop, which keeps the worker busy until Stop.
  void ParserState(SInt32 index, UInt8 character, const Str255& word, Boolean& stop) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (!word.empty()) words.push_back(std::to_string(index) + ":" + word.str());
    characters += char(character);
    lastIndex = index;
    if (index == stopAt) stop = true;
    if (waitForStop) {
      waitForStop = false;
      started = true;
      changed.notify_all();
      // Unlocking before the spin lets the test thread's WaitFor and its later reads take the
      // mutex.
      lock.unlock();
      while (!MPTaskShouldStop()) MPYield();
    }
  }
  // Counts terminations and records the calling thread, so tests can check that the end is
  // reported once and on which thread.
  void ParserTerminated() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++terminated;
    terminatedOn = std::this_thread::get_id();
    changed.notify_all();
  }
  // Also returns once the parse has ended, so a scan that finishes before setting the flag cannot
  // leave the test waiting forever.
  void WaitFor(bool Scanner::*flag) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return this->*flag || terminated > 0; });
  }
  void WaitTerminated() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return terminated > 0; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> words;
  std::string characters;
  SInt32 lastIndex = -1;
  SInt32 stopAt = -1;
  bool waitForStop = false;
  bool started = false;
  int terminated = 0;
  std::thread::id terminatedOn;
};

TEST(TString, ParserReportsCompletedWords) {
  auto* t = Make<Scanner>("a_b1 c");
  t->Parse(false);
  // A word is reported at the index of the character that ends it, the space at 4. The underscore
  // and the digit count as word characters.
  EXPECT_EQ(t->words, std::vector<std::string>{"4:a_b1"});  // the final c is not reported
  EXPECT_EQ(t->characters, "a_b1 c");
  EXPECT_EQ(t->terminated, 1);
  EXPECT_EQ(t->terminatedOn, std::this_thread::get_id());

  // A later scan reads the text as it is now, one byte per UTF-16 unit.
  t->Clear();
  CFStringRef text = U("x\xE4\xB8\xAD\xF0\x9F\x98\x80y z,");
  t->Append(text);
  CFRelease(text);
  t->words.clear();
  t->characters.clear();
  t->Parse(false);
  // The three-byte sequence is one unit and the four-byte one is two, each shown as "?". Word
  // indexes count units, so y ends at 5 and z at 7.
  EXPECT_EQ(t->characters, "x???y z,");
  EXPECT_EQ(t->words, (std::vector<std::string>{"1:x", "5:y", "7:z"}));
  t->Release();
}

TEST(TString, ParserStopsWhenAsked) {
  auto* t = Make<Scanner>("one two three");
  // Index 3 is the space after "one". The word it completes is still reported, and
  // ParserTerminated still runs once.
  t->stopAt = 3;
  t->Parse(false);
  EXPECT_EQ(t->lastIndex, 3);
  EXPECT_EQ(t->words, std::vector<std::string>{"3:one"});
  EXPECT_EQ(t->terminated, 1);
  t->Release();
}

TEST(TString, ThreadedParseRunsOnAWorker) {
  auto* t = Make<Scanner>("alpha beta gamma.");
  // Parse(true) returns before the scan ends. WaitTerminated blocks until ParserTerminated has run
  // on another thread, and the lock is needed because that worker wrote the fields.
  t->Parse(true);
  t->WaitTerminated();
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    EXPECT_EQ(t->words, (std::vector<std::string>{"5:alpha", "10:beta", "16:gamma"}));
    EXPECT_EQ(t->terminated, 1);
    EXPECT_NE(t->terminatedOn, std::this_thread::get_id());
    EXPECT_EQ(t->fTask, nullptr);  // the task no longer touches the string
  }
  t->Release();
}

TEST(TString, StoppedThreadedParseEndsOnceOnTheWorker) {
  // The 5000-character word keeps the scan busy. The first callback parks the worker until Stop,
  // so the word is never completed and no word is reported.
  auto* t = Make<Scanner>(std::string(5000, 'w') + " end");
  t->waitForStop = true;
  t->Parse(true);
  t->WaitFor(&Scanner::started);
  // fTask is read only after started, once the worker is known to be running.
  TStringParserTask* task = t->fTask;
  ASSERT_NE(task, nullptr);
  task->Stop();  // returns once the task has ended and been released
  EXPECT_EQ(t->fTask, nullptr);
  EXPECT_EQ(t->terminated, 1);
  EXPECT_NE(t->terminatedOn, std::this_thread::get_id());
  EXPECT_LT(t->lastIndex, 5000);
  EXPECT_TRUE(t->words.empty());
  t->Release();
}

}  // namespace
