// The XML form of property lists: the reader (driven by expat) and the
// writer of the standard form, with their base64 and date codecs.
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CFArray.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPropertyList.h"
#include "CFPropertyListInternal.h"
#include "CFStringInternal.h"

namespace {

// ---------------------------------------------------------------------------
// Base64

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsXMLSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// White space anywhere is skipped; padding is optional but nothing may follow it.
bool DecodeBase64(std::string_view text, std::string& out) {
  // The reserve bound counts every input byte, white space included, so it is only an upper limit.
  // Four significant characters give three bytes, and the extra three cover a final partial group.
  out.clear();
  out.reserve(text.size() / 4 * 3 + 3);
  // bits gathers up to four 6-bit values (24 bits), count is how many are pending, and padding
  // counts the '=' signs seen so far.
  UInt32 bits = 0;
  int count = 0, padding = 0;
  for (unsigned char c : text) {
    if (IsXMLSpace(c)) continue;
    if (c == '=') {
      // A third '=' in the text fails.
      if (++padding > 2) return false;
      continue;
    }
    int value = Base64Value(c);
    // A value character after any '=' fails, so "QQ==QQ" is rejected; unknown characters fail here
    // too.
    if (value < 0 || padding > 0) return false;
    bits = (bits << 6) | UInt32(value);
    // Four values fill 24 bits, which are split high byte first. For example, "TWFu" gives 19, 22,
    // 5, 46, so bits is 0x4D616E and the output is the bytes 'M', 'a', 'n'.
    if (++count == 4) {
      out += char(bits >> 16);
      out += char(bits >> 8);
      out += char(bits);
      bits = 0;
      count = 0;
    }
  }
  // A lone leftover character carries only 6 bits, less than a byte.
  if (count == 1) return false;
  // Two characters hold 12 bits, and the low 4 are dropped. For example, "QQ" gives 16, 16, so
  // bits is 0x410 and 0x410 >> 4 is 0x41.
  if (count == 2) out += char(bits >> 4);
  // Three characters hold 18 bits, which make two bytes after dropping the low 2.
  if (count == 3) {
    out += char(bits >> 10);
    out += char(bits >> 2);
  }
  return true;
}

// Lines of at most lineLength characters, each indented and ended by a line feed.
void EncodeBase64(const UInt8* bytes, size_t length, size_t lineLength, const std::string& indent,
                  std::string& out) {
  // column counts the characters on the current output line; the indent is written at its start
  // and a line feed once lineLength is reached.
  size_t column = 0;
  // Each group of three bytes becomes four characters. Missing trailing bytes read as zero and
  // show as '='. For example, the single byte 0x41 gives bits 0x410000 and the output "QQ==".
  for (size_t i = 0; i < length; i += 3) {
    UInt32 bits = UInt32(bytes[i]) << 16;
    if (i + 1 < length) bits |= UInt32(bytes[i + 1]) << 8;
    if (i + 2 < length) bits |= bytes[i + 2];
    if (column == 0) out += indent;
    out += kBase64[(bits >> 18) & 63];
    out += kBase64[(bits >> 12) & 63];
    out += i + 1 < length ? kBase64[(bits >> 6) & 63] : '=';
    out += i + 2 < length ? kBase64[bits & 63] : '=';
    column += 4;
    if (column >= lineLength) {
      out += '\n';
      column = 0;
    }
  }
  // A partial last line still gets its line feed. For length 0 nothing at all is appended.
  if (column > 0) out += '\n';
}

// ---------------------------------------------------------------------------
// Dates: "YYYY-MM-DDTHH:MM:SSZ" in UTC

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
SInt64 DaysFromCivil(SInt64 y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so a leap day always falls last in
  // the shifted year.
  y -= m <= 2;
  // An era is a 400-year cycle of 146097 days. Subtracting 399 makes the division round down for
  // negative years.
  const SInt64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // doy is the day within the March-based year: March 1 is 0 and January 1 is 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For example, 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080. Then 4 × 146097
  // + 135080 = 719468, which this line subtracts to give 0.
  return era * 146097 + SInt64(doe) - 719468;
}

// Inverse of DaysFromCivil. It shifts z to the March-based epoch, finds the era and the year
// within it while correcting for leap days every 4, 100 and 400 years, then turns the March-based
// month mp (0 to 11) back into 1 to 12.
void CivilFromDays(SInt64 z, SInt64& y, unsigned& m, unsigned& d) {
  z += 719468;
  const SInt64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = SInt64(yoe) + era * 400 + (m <= 2);
}

// Days from 1970-01-01 to 2001-01-01: 31 × 365 plus 8 leap days. It converts between the
// 1970-based day counts above and CFAbsoluteTime, which counts from 2001.
const SInt64 kDays1970To2001 = 11323;

bool IsLeap(SInt64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Accepts exactly one layout after trimming: no fractional seconds and no offset other than Z. For
// example, "2001-01-01T00:00:00Z" gives days 0 and at 0.
bool ParseDate(std::string_view text, CFAbsoluteTime& at) {
  while (!text.empty() && IsXMLSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXMLSpace(text.back())) text.remove_suffix(1);
  static const char kPattern[] = "dddd-dd-ddTdd:dd:ddZ";
  // Both the length check and the per-character check use kPattern, where 'd' stands for any digit
  // and every other character must match literally.
  if (text.size() != sizeof kPattern - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kPattern[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kPattern[i]) return false;
  }
  auto number = [&](size_t pos, size_t len) {
    int value = 0;
    for (size_t i = pos; i < pos + len; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is range-checked before it indexes kMonthDays, so the index stays within 0 to 11.
  if (month < 1 || month > 12 || day < 1) return false;
  // February gets a 29th day only in leap years, so 1900-02-29 fails and 2000-02-29 is accepted.
  int monthDays = kMonthDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > monthDays || hour > 23 || minute > 59 || second > 59) return false;
  SInt64 days = DaysFromCivil(year, unsigned(month), unsigned(day)) - kDays1970To2001;
  at = double(days * 86400 + hour * 3600 + minute * 60 + second);
  return true;
}

bool FormatDate(CFAbsoluteTime at, std::string& out) {
  // NaN and infinities have no date text.
  if (!std::isfinite(at)) return false;
  // Flooring drops fractional seconds, so 0.9 is written as 2001-01-01T00:00:00Z and reads back as
  // 0.
  double whole = std::floor(at);
  // Far beyond the four-digit years checked below; keeps the arithmetic in range.
  if (std::fabs(whole) > 1e15) return false;
  SInt64 seconds = SInt64(whole);
  // This division rounds toward minus infinity so that rest always lies in 0 to 86399. For
  // example, -1 gives days -1 and rest 86399, which is 2000-12-31T23:59:59Z.
  SInt64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  SInt64 rest = seconds - days * 86400;
  SInt64 year;
  unsigned month, day;
  CivilFromDays(days + kDays1970To2001, year, month, day);
  // Only years 0 to 9999 fit the four-digit field that ParseDate requires.
  if (year < 0 || year > 9999) return false;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(year), month, day, int(rest / 3600),
                int(rest / 60 % 60), int(rest % 60));
  out += buffer;
  return true;
}

// ---------------------------------------------------------------------------
// Numbers

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsXMLSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXMLSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Decimal or "0x" hexadecimal, with an optional sign; false when empty,
// malformed or outside the 64-bit signed range.
bool ParseInteger(std::string_view text, SInt64& value) {
  text = Trimmed(text);
  bool negative = false;
  // The sign comes before any "0x", so "-0x10" reads as -16. from_chars on an unsigned type takes
  // no sign itself, so a second sign fails.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // Requiring more than two characters keeps a bare "0x" in base 10. There from_chars stops at the
  // 'x', the end check fails, and the whole value is rejected.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  UInt64 magnitude = 0;
  // A magnitude beyond 64 unsigned bits makes from_chars report an error, which fails below.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (negative) {
    // 2^63 is allowed only when negative. It maps straight to INT64_MIN because negating
    // SInt64(2^63) would overflow.
    if (magnitude > UInt64(INT64_MAX) + 1) return false;
    value = magnitude == UInt64(INT64_MAX) + 1 ? INT64_MIN : -SInt64(magnitude);
  } else {
    if (magnitude > UInt64(INT64_MAX)) return false;
    value = SInt64(magnitude);
  }
  return true;
}

// Only a is folded to lower case, so b must already be lower case.
bool EqualsIgnoringCase(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

bool ParseReal(std::string_view text, double& value) {
  text = Trimmed(text);
  // The special words are matched before from_chars, in any case and with the surrounding white
  // space already trimmed.
  if (EqualsIgnoringCase(text, "nan")) {
    value = std::nan("");
    return true;
  }
  for (const char* word : {"inf", "+inf", "infinity", "+infinity"})
    if (EqualsIgnoringCase(text, word)) {
      value = HUGE_VAL;
      return true;
    }
  for (const char* word : {"-inf", "-infinity"})
    if (EqualsIgnoringCase(text, word)) {
      value = -HUGE_VAL;
      return true;
    }
  // from_chars takes no leading '+', so it is stripped here. "+1.5" reads as 1.5.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.' || text[0] == '-'))
    return false;
  // The whole text must be used, so "1.5x" fails. A value out of double range makes from_chars
  // report an error, so "1e999" fails too.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return ec == std::errc() && end == text.data() + text.size();
}

// ---------------------------------------------------------------------------
// Reader

enum ElementKind { kPlist, kDict, kArray, kKey, kString, kData, kDate, kInteger, kReal, kTrue, kFalse };

struct ElementName {
  std::string_view name;
  ElementKind kind;
};
constexpr ElementName kElements[] = {{"key", kKey},     {"string", kString}, {"dict", kDict},   {"array", kArray},
                                     {"true", kTrue},   {"false", kFalse},   {"integer", kInteger},
                                     {"real", kReal},   {"data", kData},     {"date", kDate},   {"plist", kPlist}};

// The element of a tag name (the list starts with the most frequent); false
// for a name a property list does not use.
bool FindElement(std::string_view name, ElementKind& kind) {
  // The comparison is exact and case-sensitive, so "<Dict>" is an unknown element.
  for (const ElementName& element : kElements) {
    if (element.name == name) {
      kind = element.kind;
      return true;
    }
  }
  return false;
}

// Only these kinds take child elements. Every other element is a leaf whose character data is
// collected in text.
bool IsContainer(ElementKind kind) { return kind == kPlist || kind == kDict || kind == kArray; }

// An open element. The items of the open containers wait on the reader's two
// stacks, keys and values, each container's after its parent's: a container
// that ends takes its items off the top.
struct Frame {
  ElementKind kind;
  size_t firstKey;             // dict: where its keys begin on the key stack
  size_t firstValue;           // dict, array, plist: where its values begin
  bool awaitingValue = false;  // dict: a key was read, its value comes next
};

// The state that expat's callbacks share through the user data pointer. keys, values and result
// each hold one reference per object they contain.
struct XMLReader {
  XML_Parser parser = nullptr;
  CFOptionFlags options = 0;
  std::vector<Frame> stack;
  std::vector<CFTypeRef> keys;    // of the open dictionaries
  std::vector<CFTypeRef> values;  // of the open containers
  std::string text;  // the character data of the open leaf element
  CFTypeRef result = nullptr;
  std::string error;
  // Open dict and array frames, bounded by kCFPropertyListMaxDepth. plist and leaf elements are
  // not counted.
  CFIndex containers = 0;

  // After a failure, objects still waiting on the stacks, and a result that was never handed out,
  // are released here.
  ~XMLReader() {
    for (CFTypeRef obj : keys) CFRelease(obj);
    for (CFTypeRef obj : values) CFRelease(obj);
    if (result) CFRelease(result);
  }

  // Only the first problem is kept. Stopping the parser makes XML_Parse return an error, and the
  // error checks in Start, Text and End ignore any callbacks that still arrive.
  void Fail(const std::string& problem) {
    if (!error.empty()) return;
    error = problem + " on line " + std::to_string(XML_GetCurrentLineNumber(parser));
    XML_StopParser(parser, XML_FALSE);
  }

  void Start(const char* name) {
    if (!error.empty()) return;
    ElementKind kind;
    if (!FindElement(name, kind)) return Fail(std::string("Encountered unknown element <") + name + ">");
    if (stack.empty()) {
      // At top level any element except <key> may be the root, so a bare <string> document reads
      // as that string.
      if (result != nullptr || kind == kKey) return Fail(std::string("Unexpected element <") + name + ">");
    } else {
      Frame& parent = stack.back();
      if (!IsContainer(parent.kind))
        return Fail(std::string("Element <") + name + "> inside an element that holds only text");
      if (kind == kPlist) return Fail("Nested <plist> element");
      if (parent.kind == kDict) {
        // Inside a dictionary, keys and values must alternate. For example,
        // <dict><key>a</key><key>b</key> fails at the second key.
        if (parent.awaitingValue == (kind == kKey))
          return Fail(parent.awaitingValue ? "A <key> without a value" : "A dictionary value without a <key>");
      } else if (kind == kKey) {
        return Fail("A <key> outside a dictionary");
      } else if (parent.kind == kPlist && values.size() > parent.firstValue) {
        return Fail("More than one object in <plist>");
      }
    }
    if ((kind == kDict || kind == kArray) && ++containers > kCFPropertyListMaxDepth) return Fail("Containers nested too deeply");
    // Clearing text keeps a leaf's data free of white space left over from earlier text.
    text.clear();
    // The frame records the current stack sizes as the start of its own items.
    stack.push_back(Frame{kind, keys.size(), values.size(), false});
  }

  // expat may hand one element's text over in several pieces, so a leaf appends each piece to
  // text.
  void Text(const char* data, int length) {
    if (!error.empty()) return;
    std::string_view chunk(data, size_t(length));
    if (!stack.empty() && !IsContainer(stack.back().kind)) {
      text.append(chunk);
      return;
    }
    // Between container items only white space is allowed.
    for (unsigned char c : chunk)
      if (!IsXMLSpace(c)) return Fail("Text outside a value element");
  }

  void End() {
    if (!error.empty() || stack.empty()) return;
    // The frame is copied because stack.pop_back() runs before frame is last used.
    const Frame frame = stack.back();
    CFTypeRef obj = nullptr;
    switch (frame.kind) {
      case kPlist:
        if (values.size() == frame.firstValue) return Fail("Empty <plist>");
        obj = values[frame.firstValue];
        // Cutting the stack back without a release moves the value's reference into obj.
        values.resize(frame.firstValue);
        break;
      case kDict: {
        // The frame stays open on failure: its items are released with the stacks.
        if (frame.awaitingValue) return Fail("A <key> without a value");
        const size_t count = keys.size() - frame.firstKey;
        // keys and values from firstKey and firstValue have the same count here, since every key
        // was followed by a value and awaitingValue is false.
        obj = __CFPListMakeDictionary(keys.data() + frame.firstKey, values.data() + frame.firstValue, count,
                                      options);
        // The stacks are cut back without releasing, so the reader no longer holds these
        // references.
        keys.resize(frame.firstKey);
        values.resize(frame.firstValue);
        --containers;
        break;
      }
      case kArray:
        obj = __CFPListMakeArray(values.data() + frame.firstValue, values.size() - frame.firstValue, options);
        values.resize(frame.firstValue);
        --containers;
        break;
      case kKey:
      case kString: {
        __CFUniChars units;
        if (!__CFDecodeUTF8(reinterpret_cast<const UInt8*>(text.data()), text.size(), units))
          return Fail("Text that is not UTF-8");
        // Keys always become plain strings, while string values go through __CFPListMakeString
        // with the reader's options.
        obj = frame.kind == kKey ? __CFStringCreateWithUnits(std::move(units))
                                 : __CFPListMakeString(std::move(units), options);
        break;
      }
      case kData: {
        std::string bytes;
        // An empty <data/> decodes to zero bytes.
        if (!DecodeBase64(text, bytes)) return Fail("Malformed base64 in <data>");
        obj = __CFPListMakeData(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), options);
        break;
      }
      case kDate: {
        CFAbsoluteTime at;
        if (!ParseDate(text, at)) return Fail("Malformed <date>");
        obj = CFDateCreate(nullptr, at);
        break;
      }
      case kInteger: {
        SInt64 value;
        if (!ParseInteger(text, value)) return Fail("Malformed or out-of-range <integer>");
        obj = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
        break;
      }
      case kReal: {
        double value;
        if (!ParseReal(text, value)) return Fail("Malformed <real>");
        obj = CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
        break;
      }
      case kTrue:
      case kFalse:
        // White space is allowed inside these elements, so "<true> </true>" reads as true.
        if (!Trimmed(text).empty()) return Fail("Text inside <true/> or <false/>");
        obj = CFRetain(frame.kind == kTrue ? kCFBooleanTrue : kCFBooleanFalse);
        break;
    }
    stack.pop_back();
    text.clear();
    // A null object from any of the creators above is reported as out of memory.
    if (obj == nullptr) return Fail("Out of memory");
    // The outermost element's object becomes the result; with a plist wrapper that happens when
    // </plist> closes.
    if (stack.empty()) {
      result = obj;
      return;
    }
    Frame& parent = stack.back();
    // A key sets awaitingValue for its dictionary and any value clears it; arrays and plist never
    // read the flag.
    if (frame.kind == kKey) {
      keys.push_back(obj);
      parent.awaitingValue = true;
    } else {
      values.push_back(obj);
      parent.awaitingValue = false;
    }
  }

  // Static entry points that expat calls with the reader as user data. Attributes are ignored, so
  // the plist version attribute is never checked.
  static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char**) {
    static_cast<XMLReader*>(user)->Start(name);
  }
  static void XMLCALL OnEnd(void* user, const XML_Char*) { static_cast<XMLReader*>(user)->End(); }
  static void XMLCALL OnText(void* user, const XML_Char* data, int length) {
    static_cast<XMLReader*>(user)->Text(data, length);
  }
  // Entity declarations are how a document blows up on expansion; a property
  // list never needs one.
  static void XMLCALL OnEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<XMLReader*>(user)->Fail("Entity declarations are not accepted");
  }
  // With a DOCTYPE that names an external DTD, expat cannot tell an unknown
  // entity from one the DTD defines and leaves it out; its text would be lost.
  static void XMLCALL OnSkippedEntity(void* user, const XML_Char* name, int) {
    static_cast<XMLReader*>(user)->Fail(std::string("Undefined entity &") + name + ";");
  }
};

// ---------------------------------------------------------------------------
// Writer

// The text as UTF-8 with the markup characters escaped; false for what XML
// cannot carry.
bool AppendEscaped(CFStringRef str, std::string& out) {
  // Works on UTF-16 units. runStart marks the first unit not yet written, and flush converts the
  // pending run to UTF-8 in one call.
  CFIndex length = 0;
  const UniChar* units = __CFStringGetUnits(str, &length);
  size_t runStart = 0;
  auto flush = [&](CFIndex upto) {
    if (CFIndex(runStart) < upto) __CFAppendUTF8(out, units + runStart, size_t(upto) - runStart);
  };
  for (CFIndex i = 0; i < length; ++i) {
    UniChar u = units[i];
    const char* entity = nullptr;
    if (u == '&') {
      entity = "&amp;";
    } else if (u == '<') {
      entity = "&lt;";
    } else if (u == '>') {
      entity = "&gt;";
    } else if (u == '\r') {
      entity = "&#13;";  // a raw carriage return would read back as a line feed
    } else if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF) {
      return false;
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= length || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
      continue;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
    // For example, "a&b": at i = 1 the run "a" is flushed and "&amp;" appended, runStart becomes
    // 2, and the final flush writes "b".
    if (entity) {
      flush(i);
      out += entity;
      runStart = size_t(i) + 1;
    }
  }
  flush(length);
  return true;
}

void Indent(std::string& out, int level) { out.append(size_t(level), '\t'); }

// "<tag/>" when there are no items; otherwise "<tag>", the items as
// writeItems() puts them, and "</tag>" at level. False when an item is not
// written.
template <typename WriteItems>
bool WriteContainer(const std::string& tag, CFIndex count, int level, std::string& out, WriteItems writeItems) {
  if (count == 0) {
    out += "<" + tag + "/>\n";
    return true;
  }
  out += "<" + tag + ">\n";
  // On failure the partial output stays in out, and the false result travels up to the caller.
  if (!writeItems()) return false;
  Indent(out, level);
  out += "</" + tag + ">\n";
  return true;
}

// Writes one element at level, ending in a line feed, choosing by type ID. Containers recurse with
// level + 1, and any unsupported object fails the whole write.
bool WriteObject(CFTypeRef obj, int level, std::string& out) {
  CFTypeID type = CFGetTypeID(obj);
  Indent(out, level);
  if (type == CFStringGetTypeID()) {
    out += "<string>";
    if (!AppendEscaped(static_cast<CFStringRef>(obj), out)) return false;
    out += "</string>\n";
  } else if (type == CFDictionaryGetTypeID()) {
    auto dict = static_cast<CFDictionaryRef>(obj);
    CFIndex count = CFDictionaryGetCount(dict);
    return WriteContainer("dict", count, level, out, [&] {
      // The keys are written in whatever order CFDictionaryGetKeysAndValues returns them.
      std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
      CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
      for (size_t i = 0; i < keys.size(); ++i) {
        Indent(out, level + 1);
        out += "<key>";
        if (!AppendEscaped(static_cast<CFStringRef>(keys[i]), out)) return false;
        out += "</key>\n";
        if (!WriteObject(values[i], level + 1, out)) return false;
      }
      return true;
    });
  } else if (type == CFArrayGetTypeID()) {
    auto array = static_cast<CFArrayRef>(obj);
    CFIndex count = CFArrayGetCount(array);
    return WriteContainer("array", count, level, out, [&] {
      for (CFIndex i = 0; i < count; ++i)
        if (!WriteObject(CFArrayGetValueAtIndex(array, i), level + 1, out)) return false;
      return true;
    });
  } else if (type == CFDataGetTypeID()) {
    auto data = static_cast<CFDataRef>(obj);
    out += "<data>\n";
    // Lines of 76 columns, counting a tab as eight, but never narrower than 16.
    size_t width = level * 8 + 16 > 76 ? 16 : size_t(76 - level * 8);
    EncodeBase64(CFDataGetBytePtr(data), size_t(CFDataGetLength(data)), width, std::string(size_t(level), '\t'),
                 out);
    Indent(out, level);
    out += "</data>\n";
  } else if (type == CFDateGetTypeID()) {
    out += "<date>";
    if (!FormatDate(CFDateGetAbsoluteTime(static_cast<CFDateRef>(obj)), out)) return false;
    out += "</date>\n";
  } else if (type == CFBooleanGetTypeID()) {
    out += CFBooleanGetValue(static_cast<CFBooleanRef>(obj)) ? "<true/>\n" : "<false/>\n";
  } else if (type == CFNumberGetTypeID()) {
    auto number = static_cast<CFNumberRef>(obj);
    char buffer[64];
    // %.17g gives enough digits for a double to read back unchanged. The words for NaN and
    // infinities are ones ParseReal accepts.
    if (CFNumberIsFloatType(number)) {
      double value = 0;
      CFNumberGetValue(number, kCFNumberFloat64Type, &value);
      if (std::isnan(value))
        std::snprintf(buffer, sizeof buffer, "nan");
      else if (std::isinf(value))
        std::snprintf(buffer, sizeof buffer, value > 0 ? "+infinity" : "-infinity");
      else
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
      out += "<real>";
      out += buffer;
      out += "</real>\n";
    } else {
      SInt64 value = 0;
      // Every integer is fetched as SInt64 and written in decimal.
      CFNumberGetValue(number, kCFNumberSInt64Type, &value);
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
      out += "<integer>";
      out += buffer;
      out += "</integer>\n";
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

CFPropertyListRef __CFPListReadXML(const UInt8* bytes, size_t length, CFOptionFlags options, std::string& error) {
  XMLReader reader;
  reader.options = options;
  reader.parser = XML_ParserCreate(nullptr);
  if (reader.parser == nullptr) {
    error = "Out of memory";
    return nullptr;
  }
  XML_SetUserData(reader.parser, &reader);
  XML_SetElementHandler(reader.parser, XMLReader::OnStart, XMLReader::OnEnd);
  XML_SetCharacterDataHandler(reader.parser, XMLReader::OnText);
  XML_SetEntityDeclHandler(reader.parser, XMLReader::OnEntityDecl);
  XML_SetSkippedEntityHandler(reader.parser, XMLReader::OnSkippedEntity);
  // Parameter entities are never parsed, so no external DTD is loaded.
  XML_SetParamEntityParsing(reader.parser, XML_PARAM_ENTITY_PARSING_NEVER);

  bool ok = true;
  // XML_Parse takes an int length, so the input is fed in pieces of 2^30 bytes, with the last flag
  // set on the final piece.
  const size_t kChunk = size_t(1) << 30;
  size_t offset = 0;
  // With length 0 the loop still runs once, passing an empty final piece, so expat reports its own
  // error for the empty document.
  do {
    size_t piece = std::min(kChunk, length - offset);
    bool last = offset + piece == length;
    if (XML_Parse(reader.parser, reinterpret_cast<const char*>(bytes + offset), int(piece), last) !=
        XML_STATUS_OK) {
      ok = false;
      break;
    }
    offset += piece;
  } while (offset < length);
  // expat's error text is used only when no handler has already recorded a problem.
  if (!ok && reader.error.empty()) {
    reader.error = std::string("Malformed XML: ") + XML_ErrorString(XML_GetErrorCode(reader.parser)) + " on line " +
                   std::to_string(XML_GetCurrentLineNumber(reader.parser));
  }
  XML_ParserFree(reader.parser);
  reader.parser = nullptr;
  // A parse that ends without an error yet produced no object also fails.
  if (!reader.error.empty() || reader.result == nullptr) {
    error = reader.error.empty() ? "No property list in the data" : reader.error;
    return nullptr;
  }
  CFPropertyListRef result = reader.result;
  // Clearing the member keeps the destructor from releasing the object being returned.
  reader.result = nullptr;
  return result;
}

bool __CFPListWriteXML(CFPropertyListRef plist, std::string& out) {
  // out is replaced, not appended to. The root object is written at level 0 inside a single plist
  // element.
  out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  if (!WriteObject(plist, 0, out)) return false;
  out += "</plist>\n";
  return true;
}
