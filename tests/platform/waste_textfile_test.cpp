// Text files as documents read and write them: what the reader finds in a
// file, and that the writer gives the file's bytes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFString.h"
#include "WASTE.h"

namespace {

struct FileCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
  Boolean mark;
  UInt32 endOfLine;
  std::u16string text;  // as the engine holds it: line breaks CR
};

// Builds the string from an explicit length so embedded NUL bytes survive; S("a\0b\n", 4) keeps
// four bytes, where the literal alone would stop at the first NUL and keep one.
std::string S(const char* s, size_t n) { return std::string(s, n); }

// Returns n ASCII letters, mostly 'a', with 'a' + i % 26 at every 97th position i, so a long run
// is not one repeated byte; for example, i = 97 gets 'a' + 19, which is 't'.
std::string Big(size_t n) {
  std::string line(n, 'a');
  for (size_t i = 0; i < n; i += 97) line[i] = char('a' + i % 26);
  return line;
}

TEST(WETextFile, EachKindOfFileIsFoundAndWrittenBackByteForByte) {
  const std::string bigLine = Big(1 << 20);
  // Widening each char to one UTF-16 unit is only right because Big emits nothing but ASCII.
  const std::u16string bigText(bigLine.begin(), bigLine.end());
  // Each expected text has CR for every line break, whatever the file used. Only the first mark is
  // dropped: a second EF BB BF stays as U+FEFF. Of the Windows Latin 1 bytes, 0x80 and 0x9F map to
  // other characters, while the five unassigned ones come back as units of the same value.
  const FileCase cases[] = {
      {"UTF-8, LF", "caf\xC3\xA9\nzwei\n", kCFStringEncodingUTF8, false, weEndOfLineLF, u"caf\u00E9\rzwei\r"},
      {"UTF-8 with a mark", "\xEF\xBB\xBFx\n", kCFStringEncodingUTF8, true, weEndOfLineLF, u"x\r"},
      {"a mark before U+FEFF", "\xEF\xBB\xBF\xEF\xBB\xBFx", kCFStringEncodingUTF8, true, weEndOfLineLF, u"\uFEFFx"},
      {"CR LF", "a\r\nb\r\n", kCFStringEncodingUTF8, false, weEndOfLineCRLF, u"a\rb\r"},
      {"CR", "a\rb\r", kCFStringEncodingUTF8, false, weEndOfLineCR, u"a\rb\r"},
      {"no final line break", "a\nb", kCFStringEncodingUTF8, false, weEndOfLineLF, u"a\rb"},
      {"no line break at all", "abc", kCFStringEncodingUTF8, false, weEndOfLineLF, u"abc"},
      {"empty", "", kCFStringEncodingUTF8, false, weEndOfLineLF, u""},
      {"NUL bytes in UTF-8", S("a\0b\n", 4), kCFStringEncodingUTF8, false, weEndOfLineLF, std::u16string(u"a\0b\r", 4)},
      {"UTF-16 LE", S("\xFF\xFE" "a\0\n\0", 6), kCFStringEncodingUTF16LE, true, weEndOfLineLF, u"a\r"},
      {"UTF-16 BE, CR LF", S("\xFE\xFF\0a\0\r\0\n", 8), kCFStringEncodingUTF16BE, true, weEndOfLineCRLF, u"a\r"},
      {"UTF-32 LE", S("\xFF\xFE\0\0" "a\0\0\0\n\0\0\0", 12), kCFStringEncodingUTF32LE, true, weEndOfLineLF, u"a\r"},
      {"UTF-32 BE", S("\0\0\xFE\xFF\0\0\0a\0\x01\xF6\x00", 12), kCFStringEncodingUTF32BE, true, weEndOfLineLF,
       u"a\U0001F600"},
      {"Latin-1 caf\\xe9", "caf\xE9\n", kCFStringEncodingWindowsLatin1, false, weEndOfLineLF, u"caf\u00E9\r"},
      {"the five bytes Windows Latin 1 leaves unassigned", "\x80\x81\x8D\x8F\x90\x9D\x9F",
       kCFStringEncodingWindowsLatin1, false, weEndOfLineLF, u"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178"},
      {"a 1 MB line", bigLine + "\n", kCFStringEncodingUTF8, false, weEndOfLineLF, bigText + u"\r"},
  };
  // The write uses the format the read returned, so that format alone must carry what gives the
  // exact bytes back: encoding, mark and line ending.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UniChar> text;
    WETextFileFormat format;
    ASSERT_EQ(WEReadTextFile(c.bytes.data(), c.bytes.size(), kCFStringEncodingUTF8, &text, &format), noErr);
    EXPECT_EQ(format.encoding, c.encoding);
    EXPECT_EQ(format.byteOrderMark, c.mark);
    EXPECT_EQ(format.endOfLine, c.endOfLine);
    EXPECT_FALSE(format.mixedLineEndings);
    EXPECT_FALSE(format.notText);
    EXPECT_TRUE(std::u16string(text.begin(), text.end()) == c.text);
    std::string back;
    // The null last argument asks for no offset of an unmappable character; the test further down
    // passes one.
    ASSERT_EQ(WEWriteTextFile(text.data(), text.size(), &format, &back, nullptr), noErr);
    EXPECT_TRUE(back == c.bytes) << "written back as " << back.size() << " bytes, read from " << c.bytes.size();
  }
}

// UTF-8 that met an 8-bit editor once: the text reads as UTF-8, each stray
// byte stands for itself, and the file comes back byte for byte.
TEST(WETextFile, UTF8WithAFewStrayBytesStaysUTF8AndKeepsThem) {
  // A stray byte b is held as the lone unit 0xDC00 + b, for example 0xE9 as 0xDCE9. No valid UTF-8
  // decodes to a lone low surrogate, so the writer can tell it apart and emit byte b again.
  auto Stray = [](unsigned byte) { return std::u16string(1, char16_t(0xDC00 + byte)); };
  struct StrayCase {
    const char* name;
    std::string bytes;
    // The number of bytes the reader could not decode, expected in format.strayBytes.
    size_t stray;
    std::u16string text;
  };
  // In every case, the stray bytes are no more than the valid multi-byte sequences. For example,
  // "an encoded surrogate" has four sequences and three stray bytes, because each byte of ED A0 80
  // is stray.
  const StrayCase cases[] = {
      {"one Latin-1 byte among accented words", "hr\xC3\xA5vnia (1975\xE2\x80\x93" "1993) caf\xE9\n", 1,
       u"hr\u00E5vnia (1975\u20131993) caf" + Stray(0xE9) + u"\r"},
      {"a stray byte last, CR LF endings", "\xC3\xA9\r\n\xC3\xA9\r\n\xC3\xA9\xFF", 1, u"\u00E9\r\u00E9\r\u00E9" + Stray(0xFF)},
      {"a cut sequence at the end", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xE2\x80", 2,
       u"\U0001F600\U0001F600\U0001F600" + Stray(0xE2) + Stray(0x80)},
      {"a mark, then a stray byte", "\xEF\xBB\xBF" "caf\xC3\xA9\nlin\xB3\n", 1, u"caf\u00E9\rlin" + Stray(0xB3) + u"\r"},
      {"U+FEFF twice after a stray byte", "\xC3\xA9\xC3\xA9\xFF\xEF\xBB\xBF\xEF\xBB\xBFx", 1,
       u"\u00E9\u00E9" + Stray(0xFF) + u"\uFEFF\uFEFFx"},
      // As many stray bytes as sequences is still "a few": one accented word and one byte.
      {"one sequence, one stray byte", "// caf\xC3\xA9 and a stray \xE9 byte\n", 1,
       u"// caf\u00E9 and a stray " + Stray(0xE9) + u" byte\r"},
      {"an encoded surrogate", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xED\xA0\x80", 3, u"\u00E9\u00E9\u00E9\u00E9 " + Stray(0xED) + Stray(0xA0) + Stray(0x80)},
  };
  for (const StrayCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UniChar> text;
    WETextFileFormat format;
    ASSERT_EQ(WEReadTextFile(c.bytes.data(), c.bytes.size(), kCFStringEncodingUTF8, &text, &format), noErr);
    EXPECT_EQ(format.encoding, kCFStringEncodingUTF8);
    EXPECT_EQ(format.strayBytes, c.stray);
    EXPECT_TRUE(std::u16string(text.begin(), text.end()) == c.text);
    std::string back;
    ASSERT_EQ(WEWriteTextFile(text.data(), text.size(), &format, &back, nullptr), noErr);
    EXPECT_TRUE(back == c.bytes);
    // A character typed at the start: the file is that character plus the original.
    text.insert(text.begin(), UniChar(0x00FC));
    ASSERT_EQ(WEWriteTextFile(text.data(), text.size(), &format, &back, nullptr), noErr);
    // A marked file keeps its mark in front, so the new character goes after the first three
    // bytes.
    const bool marked = c.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    EXPECT_TRUE(back == (marked ? "\xEF\xBB\xBF\xC3\xBC" + c.bytes.substr(3) : "\xC3\xBC" + c.bytes));
  }
  // Mostly 8-bit text stays 8-bit (one more stray byte than sequences, or
  // high bytes with no sequence at all), and so does any file when an 8-bit
  // encoding was chosen.
  std::vector<UniChar> text;
  WETextFileFormat format;
  // The first string has one sequence and four stray bytes, the second one sequence and two stray
  // bytes, and the third no sequence at all. All of them read as Windows Latin 1, which decodes
  // every byte, so none is counted stray.
  for (const std::string latin : {"\xE9t\xE9 \xE0 Z\xFCrich, \xC3\xA9", "\xC3\xA9t\xE9 \xE9", "caf\xE9\n"}) {
    SCOPED_TRACE(latin);
    ASSERT_EQ(WEReadTextFile(latin.data(), latin.size(), kCFStringEncodingUTF8, &text, &format), noErr);
    EXPECT_EQ(format.encoding, kCFStringEncodingWindowsLatin1);
    EXPECT_EQ(format.strayBytes, 0u);
  }
  // Three sequences and one stray byte would stay UTF-8 under a UTF-8 preference, by the rule
  // above. Here ISO Latin 1 was named, so the file reads as that.
  const std::string mostlyUTF8 = "\xC3\xA9\xC3\xA9\xC3\xA9\xE9";
  ASSERT_EQ(WEReadTextFile(mostlyUTF8.data(), mostlyUTF8.size(), kCFStringEncodingISOLatin1, &text, &format), noErr);
  EXPECT_EQ(format.encoding, kCFStringEncodingISOLatin1);
}

TEST(WETextFile, EveryByteOfWindowsLatin1ReadsAndComesBack) {
  std::string all;
  // The loop starts at 1, so there is no NUL byte; a NUL among invalid sequences marks a file as
  // not text. CR and LF are left out so there is no line break for the reader to turn into CR and
  // the writer to rewrite.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') all.push_back(char(b));
  // 0xFF is thus in the file twice: once from the loop and once here.
  all.push_back(char(0xFF));  // never valid UTF-8
  std::vector<UniChar> text;
  WETextFileFormat format;
  ASSERT_EQ(WEReadTextFile(all.data(), all.size(), kCFStringEncodingUTF8, &text, &format), noErr);
  EXPECT_EQ(format.encoding, kCFStringEncodingWindowsLatin1);
  std::string back;
  ASSERT_EQ(WEWriteTextFile(text.data(), text.size(), &format, &back, nullptr), noErr);
  EXPECT_TRUE(back == all);
}

TEST(WETextFile, AnEightBitPreferenceDecidesTextThatIsNotUTF8) {
  struct HintCase {
    const char* name;
    std::string bytes;
    TextEncoding hint;
    TextEncoding found;
    UniChar first;
  };
  // An 8-bit preference decides only bytes that are not valid UTF-8, or pure ASCII. Valid
  // non-ASCII UTF-8 stays UTF-8 despite it. A UTF-8 preference falls back to Windows Latin 1, and
  // a named UTF-16 LE is taken without a mark.
  const HintCase cases[] = {
      {"Mac Roman named", "\x8E", kCFStringEncodingMacRoman, kCFStringEncodingMacRoman, 0x00E9},
      {"ASCII takes an 8-bit preference", "ab", kCFStringEncodingMacRoman, kCFStringEncodingMacRoman, 'a'},
      {"valid UTF-8 stays UTF-8", "\xC3\xA9", kCFStringEncodingMacRoman, kCFStringEncodingUTF8, 0x00E9},
      {"UTF-8 preferred: Windows Latin 1", "\x8E", kCFStringEncodingUTF8, kCFStringEncodingWindowsLatin1, 0x017D},
      {"UTF-16 LE named, no mark", S("a\0", 2), kCFStringEncodingUTF16LE, kCFStringEncodingUTF16LE, 'a'},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UniChar> text;
    WETextFileFormat format;
    ASSERT_EQ(WEReadTextFile(c.bytes.data(), c.bytes.size(), c.hint, &text, &format), noErr);
    EXPECT_EQ(format.encoding, c.found);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], c.first);
  }
}

TEST(WETextFile, MixedLineEndingsTakeTheFirstAndSayThatTheyWere) {
  const std::string bytes = "a\r\nb\nc\rd";
  std::vector<UniChar> text;
  WETextFileFormat format;
  ASSERT_EQ(WEReadTextFile(bytes.data(), bytes.size(), kCFStringEncodingUTF8, &text, &format), noErr);
  // CR LF comes first in the file, so it becomes the ending of the whole file.
  EXPECT_EQ(format.endOfLine, weEndOfLineCRLF);
  EXPECT_TRUE(format.mixedLineEndings);
  std::string back;
  // The writer puts that one ending at every break, so the mixed file does not come back byte for
  // byte. The final "d" had no break and gets none.
  ASSERT_EQ(WEWriteTextFile(text.data(), text.size(), &format, &back, nullptr), noErr);
  EXPECT_EQ(back, "a\r\nb\r\nc\r\nd");
}

TEST(WETextFile, NulBytesAmongInvalidSequencesAreNotText) {
  struct Case {
    const char* name;
    std::string bytes;
    Boolean notText;
  };
  // Only the case with both NUL bytes and invalid sequences counts as not text. NUL alone in valid
  // UTF-8 is text, and so are invalid bytes without NUL.
  const Case cases[] = {
      {"a program", S("\x7F" "ELF\x02\x01\x01\0\0\0\x90\xFF", 12), true},
      {"NUL bytes in valid UTF-8", S("a\0b", 3), false},
      {"invalid UTF-8 without NUL", "caf\xE9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UniChar> text;
    WETextFileFormat format;
    ASSERT_EQ(WEReadTextFile(c.bytes.data(), c.bytes.size(), kCFStringEncodingUTF8, &text, &format), noErr);
    EXPECT_EQ(format.notText, c.notText);
  }
}

TEST(WETextFile, ACharacterTheEncodingCannotHoldIsRefusedWithItsOffset) {
  // U+0416 at index 2 has no byte in any of the three 8-bit encodings tried.
  const std::u16string text = u"ab\u0416c";
  for (TextEncoding e : {kCFStringEncodingWindowsLatin1, kCFStringEncodingMacRoman, kCFStringEncodingISOLatin1}) {
    WETextFileFormat format;
    format.encoding = e;
    // Both outputs are preset, so the test sees the writer empty the bytes and replace 99 with the
    // offset.
    std::string bytes = "old";
    ByteCount bad = 99;
    EXPECT_EQ(WEWriteTextFile(reinterpret_cast<const UniChar*>(text.data()), text.size(), &format, &bytes, &bad),
              kTECUnmappableElementErr);
    // The offset counts UniChar units of the input. Every character here is one unit, so that
    // offset is 2.
    EXPECT_EQ(bad, 2u);
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace

// The reader steps over long runs of plain text many bytes at a time: line
// ends and non-ASCII characters at every position of such a step, in files of
// every ending, read as a character-by-character reader reads them.
TEST(WETextFile, LineEndsAndWideCharactersAtEveryPositionOfALongRun) {
  // Each piece is a line ending, a character two to four bytes long, or a control character that
  // is not a line end. Tab and vertical tab must pass through unchanged.
  struct Piece {
    const char* bytes;
    std::u16string units;  // as the engine holds it
  };
  const Piece pieces[] = {{"\n", u"\r"},           {"\r\n", u"\r"},          {"\r", u"\r"},
                          {"\xC3\xA9", u"\u00E9"}, {"\xE2\x82\xAC", u"\u20AC"}, {"\xF0\x9F\x98\x80", u"\U0001F600"},
                          {"\t", u"\t"},           {"\x0B", u"\x0B"}};
  for (const Piece& piece : pieces) {
    for (size_t at = 0; at < 40; ++at) {
      // Subtracting pointers gives the piece's index in the array, for the trace.
      SCOPED_TRACE(std::string("piece ") + std::to_string(&piece - pieces) + " at " + std::to_string(at));
      std::string bytes;
      std::u16string expected;
      // Three runs of 'a', 'b' and 'c' come before each copy of the piece, of lengths at, at + 17
      // and at + 34. For example, at = 5 gives 5, 22 and 39 letters, which puts the piece at many
      // offsets within any fixed-size step.
      for (size_t i = 0; i < 3; ++i) {
        const std::string plain(at + i * 17, char('a' + i));
        bytes += plain + piece.bytes;
        expected += std::u16string(plain.begin(), plain.end()) + piece.units;
      }
      // The tail keeps the last piece from being the end of the file.
      bytes += "tail";
      expected += u"tail";
      std::vector<UniChar> text;
      WETextFileFormat format;
      ASSERT_EQ(WEReadTextFile(bytes.data(), bytes.size(), kCFStringEncodingUTF8, &text, &format), noErr);
      EXPECT_EQ(format.encoding, kCFStringEncodingUTF8);
      // The three copies of the piece are alike, so a file with line-ending pieces has just one
      // kind of ending.
      EXPECT_FALSE(format.mixedLineEndings);
      ASSERT_TRUE(std::u16string(text.begin(), text.end()) == expected);
      std::string back;
      ASSERT_EQ(WEWriteTextFile(text.data(), text.size(), &format, &back, nullptr), noErr);
      EXPECT_TRUE(back == bytes);
    }
  }
  // A bad sequence late in a long run still makes the file eight-bit.
  std::string late(100, 'x');
  // The byte 0xC3 followed by '(' is not a valid sequence, since '(' is no continuation byte. With
  // one stray byte and no sequence, the file reads as Windows Latin 1.
  late += "\xC3(";
  std::vector<UniChar> text;
  WETextFileFormat format;
  ASSERT_EQ(WEReadTextFile(late.data(), late.size(), kCFStringEncodingUTF8, &text, &format), noErr);
  EXPECT_EQ(format.encoding, kCFStringEncodingWindowsLatin1);
  // Under Windows Latin 1 every byte becomes one unit: 102 bytes give 102 units, and byte 100
  // (0xC3) gives 0x00C3.
  EXPECT_EQ(text.size(), late.size());
  EXPECT_EQ(text[100], 0x00C3);
}
