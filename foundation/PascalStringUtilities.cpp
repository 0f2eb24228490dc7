/*
 * Provides byte-level editing, searching and splitting for Str255 Pascal strings, whose bytes sit
 * at positions 1 to len() after the length byte, so byte i is at data() + i. Most functions clamp
 * their positions and return a new string. The component functions all split through Components,
 * which drops empty runs. Functions that return CFArrays build them from Mac Roman CFStrings
 * through AppendOwned and hand them to the caller, who must release them; most return nil instead
 * of an array with too few values.
 */
#include "PascalStringUtilities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "CFArray.h"
#include "CFSet.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TextUtils.h"

namespace {

// Only ASCII letters, digits and underscore count, so Mac Roman bytes above 127, such as accented
// letters, split words.
bool IsWordCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Clamps [first, last] to the string; false when nothing is left.
bool ClampRange(const Str255& s, SInt32& first, SInt32& last) {
  // For example, on a 5-byte string [0, 300] becomes [1, 5], and [4, 2] returns false.
  if (first < 1) first = 1;
  if (last > s.len()) last = s.len();
  return first <= last;
}

// A new CFString of the bytes (Mac Roman maps every byte), owned by the caller.
CFStringRef CreateString(const unsigned char* bytes, CFIndex count) {
  return CFStringCreateWithBytes(nullptr, bytes, count, kCFStringEncodingMacRoman, false);
}

CFStringRef CreateString(const Str255& s) { return CreateString(s.data() + 1, s.len()); }

// The array retains the string through kCFTypeArrayCallBacks, so releasing the creation reference
// leaves the array as its only owner; a null string is skipped.
void AppendOwned(CFMutableArrayRef array, CFStringRef string) {
  if (!string) return;
  CFArrayAppendValue(array, string);
  CFRelease(string);
}

// The array, or nil (released) when it holds fewer than minimum values.
CFArrayRef ArrayOrNil(CFMutableArrayRef array, CFIndex minimum) {
  // Ownership of array either passes to the return value or ends here, so the caller must not
  // release array afterwards.
  if (CFArrayGetCount(array) >= minimum) return array;
  CFRelease(array);
  return nullptr;
}

// The non-empty components of s at the separator, as (first, last) positions.
struct Component {
  SInt32 first;
  SInt32 last;
};

// The loop runs to len() + 1 so that the end of the string closes the last run like a separator.
// Runs with no bytes, from leading, trailing or doubled separators, are dropped: "/a//bc/" at '/'
// gives {2,2} and {5,6}.
std::vector<Component> Components(const Str255& s, unsigned char separator) {
  std::vector<Component> parts;
  SInt32 begin = 1;
  for (SInt32 i = 1; i <= s.len() + 1; ++i) {
    if (i > s.len() || s[i] == separator) {
      if (i > begin) parts.push_back({begin, i - 1});
      begin = i + 1;
    }
  }
  return parts;
}

}  // namespace

namespace PascalStringUtilities {

void AppendStringCharacter(Str255& s, unsigned char c) {
  // A string already 255 bytes long stays unchanged.
  if (s.len() < 255) s += c;
}

Str255 GetStringRange(const Str255& s, SInt32 first, SInt32 last) {
  Str255 r;
  // The bytes start at data() + first because byte 0 is the length; an empty clamped range leaves
  // r empty.
  if (ClampRange(s, first, last)) r.Assign(reinterpret_cast<const char*>(s.data() + first), size_t(last - first + 1));
  return r;
}

}  // namespace PascalStringUtilities

using PascalStringUtilities::AppendStringCharacter;
using PascalStringUtilities::GetStringRange;

// ---------------------------------------------------------------------------
// Appending, cutting and copying

void AppendStringCharacterWithLimit(Str255& s, SInt32 limit, Boolean scroll, unsigned char c) {
  // With scroll set, a full string first keeps only its last limit - 1 bytes: "abcde" with limit 3
  // becomes "de", then "dec". Without scroll, a full string ignores c.
  if (limit < 1) return;
  if (limit > 255) limit = 255;
  if (scroll && s.len() >= limit) s = GetStringRange(s, s.len() - (limit - 1) + 1, s.len());
  if (s.len() < limit) AppendStringCharacter(s, c);
}

// text is indexed from 0 and read a byte at a time. When it is a Memory Manager pointer, last is
// clamped to its block size; otherwise last is used as given. The result stops at 255 bytes.
Str255 GetExtendedStringRange(PascalExtendedStringPtr text, SInt32 first, SInt32 last) {
  Str255 r;
  if (!text) return r;
  if (first < 0) first = 0;
  if (IsPointerValid(reinterpret_cast<Ptr>(text))) {
    const Size size = GetPtrSize(reinterpret_cast<Ptr>(text));
    if (Size(last) >= size) last = SInt32(size - 1);
  }
  for (SInt32 i = first; i <= last && r.len() < 255; ++i) r += text[i];
  return r;
}

Str255 SliceString(const Str255& s, SInt32 first, SInt32 last) {
  // Removes the bytes from first to last: "abcdef" with 2..3 gives "adef". An empty clamped range
  // returns s unchanged.
  if (!ClampRange(s, first, last)) return s;
  Str255 r = GetStringRange(s, 1, first - 1);
  r += GetStringRange(s, last + 1, s.len());
  return r;
}

void TrimStringBounds(Str255& s, SInt32 n) {
  if (n < 0) n = 0;
  if (n > s.len()) n = s.len();
  // Removes n bytes from each end: "abcdef" with n 2 gives "cd", and any n of half the length or
  // more gives an empty string.
  s = GetStringRange(s, n + 1, s.len() - n);
}

Str255 TruncateString(const Str255& s, SInt32 n, SInt32 mode) {
  if (n < 0) n = 0;
  // Mode 0 keeps the last n bytes ("abcdef", 2 gives "ef"), mode 1 keeps the first n (clamped by
  // GetStringRange), and any other mode gives an empty string.
  switch (mode) {
    case 0:
      return n >= s.len() ? s : GetStringRange(s, s.len() - n + 1, s.len());
    case 1:
      return GetStringRange(s, 1, n);
    default:
      return Str255();
  }
}

Str255 WriteToString(const Str255& s, const Str255& overlay, SInt32 position) {
  Str255 r = s;
  // Overwrites the leading bytes of s and keeps its length: "abcdef" with "XY" gives "XYcdef".
  for (SInt32 i = 1; i <= s.len() && i <= overlay.len(); ++i) r[i] = overlay[i];
  return r;
}

void JoinStrings(Str255& s, const Str255& part, const Str63& separator) {
  // The separator is added even when s is empty, so joins that start from an empty string begin
  // with it.
  s += separator;
  s += part;
}

Str255 ReverseString(const Str255& s) {
  Str255 r = s;
  // Only the text bytes are reversed; the length byte stays in place.
  std::reverse(r.data() + 1, r.data() + 1 + r.len());
  return r;
}

Str255 CompactString(const Str255& s) {
  Str255 r;
  for (SInt32 i = 1; i <= s.len(); ++i) {
    const unsigned char c = s[i];
    // Removes tab, line feed, carriage return and space wherever they occur.
    if (c != 9 && c != 10 && c != 13 && c != ' ') r += c;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Searching and testing

Boolean StringStartsWith(const Str255& s, const Str255& prefix) {
  // The length test comes first so that substr compares whole prefixes; an empty prefix always
  // matches.
  return prefix.len() <= s.len() && s.view().substr(0, prefix.len()) == prefix.view();
}

Boolean StringIsWrapped(const Str255& s, unsigned char open, unsigned char close) {
  // A one-byte string matches when that byte equals both open and close.
  return !s.empty() && s[1] == open && s[s.len()] == close;
}

Boolean StringIsNumber(const Str255& s) {
  for (SInt32 i = 1; i <= s.len(); ++i) {
    const unsigned char c = s[i];
    // Accepts any mix of digits, '-' and '.', so "1.2.3" and an empty string both pass.
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

SInt32 FindStringCharacter(const Str255& s, unsigned char c, SInt32 start) {
  for (SInt32 i = start < 1 ? 1 : start; i <= s.len(); ++i)
    if (s[i] == c) return i;
  // Returns the 1-based position, or 0 when c does not occur at or after start.
  return 0;
}

Str255 GetRangeAtChar(const Str255& s, unsigned char c, SInt32 start) {
  const SInt32 at = FindStringCharacter(s, c, start);
  // Returns an empty string both when c is absent and when c is the last byte.
  return at == 0 ? Str255() : GetStringRange(s, at + 1, s.len());
}

CFRange StringFind(const Str255& text, const Str255& target, CFStringCompareFlags options) {
  CFStringRef t = CreateString(text);
  CFStringRef f = CreateString(target);
  // The returned range uses CFString's zero-based location and holds kCFNotFound when target is
  // absent.
  CFRange r = CFStringFind(t, f, options);
  CFRelease(t);
  CFRelease(f);
  return r;
}

Str255 StringReplace(const Str255& text, const Str255& find, const Str255& replacement, CFStringCompareFlags options) {
  CFStringRef t = CreateString(text);
  CFStringRef f = CreateString(find);
  CFStringRef with = CreateString(replacement);
  CFMutableStringRef work = CFStringCreateMutableCopy(nullptr, 0, t);
  const CFIndex count = CFStringFindAndReplace(work, f, with, CFRangeMake(0, CFStringGetLength(work)), options);
  // With no replacement made, text is returned directly instead of being converted back with
  // PCFSTR.
  Str255 r = count > 0 ? PCFSTR(work) : text;
  CFRelease(work);
  CFRelease(with);
  CFRelease(f);
  CFRelease(t);
  return r;
}

Str255 ReplaceStringCharacter(const Str255& s, unsigned char c, const Str255& replacement) {
  Str255 r;
  // Stops once the result reaches 255 bytes; an empty replacement deletes each c.
  for (SInt32 i = 1; i <= s.len() && r.len() < 255; ++i) {
    if (s[i] == c)
      r += replacement;
    else
      r += s[i];
  }
  return r;
}

// Returns whether a sorts strictly before b. Strings equal over the shorter length compare as
// equivalent, so "ab" and "abc" give false in both orders.
Boolean CompareStringAlphaOrder(const Str255& a, const Str255& b) {
  // Lists sort by this many thousand times: each byte is lowered through
  // the table of the Roman case mapping, without copying the strings.
  static const std::array<UInt8, 256> lower = [] {
    // The table is built once, on the first call, as a static local.
    std::array<UInt8, 256> table{};
    for (int c = 0; c < 256; ++c) table[size_t(c)] = UInt8(c);
    LowercaseText(reinterpret_cast<Ptr>(table.data()), 256, smRoman);
    return table;
  }();
  const SInt32 n = std::min(a.len(), b.len());
  for (SInt32 i = 1; i <= n; ++i) {
    const UInt8 x = lower[a[i]], y = lower[b[i]];
    if (x != y) return x < y;
  }
  return false;
}

SInt32 CalculateStringValue(const Str255& s) {
  SInt32 sum = 0;
  // Sums the byte values, for example "AB" gives 65 + 66 = 131; at most 255 × 255 bytes, so it
  // never overflows.
  for (SInt32 i = 1; i <= s.len(); ++i) sum += s[i];
  return sum;
}

Str255 LowercaseString(const Str255& s) {
  Str255 r = s;
  // Only the text bytes are converted with the Roman script's case rules; the length byte is left
  // alone.
  LowercaseText(reinterpret_cast<Ptr>(r.data() + 1), SInt16(r.len()), smRoman);
  return r;
}

Str255 UppercaseString(const Str255& s) {
  Str255 r = s;
  UppercaseText(reinterpret_cast<Ptr>(r.data() + 1), SInt16(r.len()), smRoman);
  return r;
}

// Requires a location other than -1 and a length greater than the location: {3,5} passes, {5,5}
// does not.
Boolean IsValidRange(CFRange range) { return range.length > range.location && range.location != -1; }

// ---------------------------------------------------------------------------
// Prefixes, suffixes and words

Str255 GetStringPrefix(const Str255& s, unsigned char separator) {
  const SInt32 at = FindStringCharacter(s, separator, 1);
  // An absent separator gives an empty prefix, not the whole string.
  return at == 0 ? Str255() : GetStringRange(s, 1, at - 1);
}

Str255 GetStringSuffix(const Str255& s, unsigned char separator) {
  for (SInt32 i = s.len(); i >= 1; --i)
    if (s[i] == separator) return GetStringRange(s, i + 1, s.len());
  return Str255();
}

Str255 SliceStringPrefix(const Str255& s, unsigned char separator) {
  const Str255 prefix = GetStringPrefix(s, separator);
  // Drops the prefix but keeps its separator: "ab/cd" gives "/cd". With no prefix, s is returned
  // unchanged.
  return prefix.empty() ? s : GetStringRange(s, prefix.len() + 1, s.len());
}

Str255 SliceStringSuffix(const Str255& s, unsigned char separator) {
  const Str255 suffix = GetStringSuffix(s, separator);
  // Drops the last separator along with the suffix: "ab/cd" gives "ab".
  return suffix.empty() ? s : GetStringRange(s, 1, s.len() - suffix.len() - 1);
}

Str255 TrimString(const Str255& s, unsigned char c) {
  SInt32 first = 1, last = s.len();
  while (first <= last && s[first] == c) ++first;
  // A string made only of c is returned unchanged. Otherwise s[first] is not c, which bounds the
  // loop below.
  if (first > last) return s;
  while (s[last] == c) --last;
  return GetStringRange(s, first, last);
}

// Trims as TrimString does for each of the blanks in turn (a string made
// only of one of them keeps it), in place.
void TrimWhiteSpace(Str255& s) {
  SInt32 first = 1, last = s.len();
  // Each blank is trimmed once, in this order, so a space after a tab survives: " \t a" becomes "
  // a".
  for (unsigned char c : {' ', '\t', '\r', '\n'}) {
    SInt32 f = first;
    while (f <= last && s[f] == c) ++f;
    if (f > last) continue;
    while (s[last] == c) --last;
    first = f;
  }
  if (first == 1 && last == s.len()) return;
  // memmove is needed because the source and destination overlap inside the same buffer.
  std::memmove(s.s + 1, s.s + first, size_t(last - first + 1));
  s.SetLength(int(last - first + 1));
}

// Keeps only the bytes whose one-character Mac Roman CFString is in set; a nil set gives an empty
// string.
Str255 StripWordWithCharacterSet(const Str255& s, CFSetRef set) {
  Str255 r;
  if (!set) return r;
  // Each distinct byte is looked up once.
  signed char member[256] = {0};  // 0 unknown, 1 in the set, -1 not
  for (SInt32 i = 1; i <= s.len(); ++i) {
    const unsigned char c = s[i];
    if (member[c] == 0) {
      CFStringRef one = CreateString(&c, 1);
      member[c] = CFSetContainsValue(set, one) ? 1 : -1;
      CFRelease(one);
    }
    if (member[c] > 0) r += c;
  }
  return r;
}

// Keeps word characters only: "a-b_c!" gives "ab_c".
Str255 StripWordSymbolCharacters(const Str255& s) {
  Str255 r;
  for (SInt32 i = 1; i <= s.len(); ++i)
    if (IsWordCharacter(s[i])) r += s[i];
  return r;
}

// Keeps everything but word characters: "a-b_c!" gives "-!".
Str255 StripWordAlphaCharacters(const Str255& s) {
  Str255 r;
  for (SInt32 i = 1; i <= s.len(); ++i)
    if (!IsWordCharacter(s[i])) r += s[i];
  return r;
}

Str255 GetLeadingWord(const Str255& s, SInt32 position) {
  // position counts bytes to skip, so a start inside a word takes only its tail: in "  foo bar",
  // position 4 gives "o".
  SInt32 i = (position < 0 ? 0 : position) + 1;
  while (i <= s.len() && !IsWordCharacter(s[i])) ++i;
  const SInt32 first = i;
  while (i <= s.len() && IsWordCharacter(s[i])) ++i;
  return GetStringRange(s, first, i - 1);
}

Str255 GetTrailingWord(const Str255& s, SInt32 position) {
  // Scans backward from position: in "foo bar", 4 skips the space and gives "foo", 5 gives "b". A
  // position below 1 gives an empty string.
  SInt32 i = position > s.len() ? s.len() : position;
  while (i >= 1 && !IsWordCharacter(s[i])) --i;
  const SInt32 last = i;
  while (i >= 1 && IsWordCharacter(s[i])) --i;
  return GetStringRange(s, i + 1, last);
}

// The result's location is the 1-based start of the match, and its length is one past the last
// matched position: "abc" in "abc" gives {1,4}. No match gives {0,0}.
CFRange FindStringWord(const Str255& text, const Str255& word, CFSetRef set, ParseOptions options) {
  if (text == word) return CFRangeMake(1, text.len() + 1);
  const SInt32 wordLength = word.len();
  CFRange result = CFRangeMake(0, 0);
  if (wordLength == 0) return result;

  signed char member[256] = {0};  // 0 unknown, 1 counts, -1 does not
  // Without a set every byte counts; otherwise each byte's membership is looked up once and
  // cached.
  auto counts = [&](unsigned char c) {
    if (!set) return true;
    if (member[c] == 0) {
      CFStringRef one = CreateString(&c, 1);
      member[c] = CFSetContainsValue(set, one) ? 1 : -1;
      CFRelease(one);
    }
    return member[c] > 0;
  };

  SInt32 matched = 0;  // word characters matched so far
  for (SInt32 i = 1; i <= text.len(); ++i) {
    const unsigned char c = text[i];
    // A byte outside the set is skipped, so a match can span it, unless kStrictCharacterSet ends
    // the scan.
    if (!counts(c)) {
      if (options.Contains(kStrictCharacterSet)) break;
      continue;
    }
    if (matched > 0 && c == word[matched + 1]) {
      ++matched;
      result.length = i + 1;
    } else {
      if (matched > 0) {
        // Abandoned: the search resumes after the abandoned start, so that an
        // occurrence overlapping the failed attempt ("aab" in "aaab") is found.
        i = SInt32(result.location);
        matched = 0;
        result = CFRangeMake(0, 0);
        continue;
      }
      if (c == word[1]) {
        matched = 1;
        result = CFRangeMake(i, i + 1);
      }
    }
    if (matched == wordLength) break;  // complete
  }
  if (matched < wordLength && !options.Contains(kReturnPartialResults)) return CFRangeMake(0, 0);
  // The span test rejects matches that skipped bytes: "abc" in "a-bc" with '-' outside the set
  // ends at {1,5}, a span of 4, which is returned only with kReturnPartialResults.
  if (!options.Contains(kReturnPartialResults) && result.length - result.location != wordLength)
    return CFRangeMake(0, 0);
  return result;
}

// ---------------------------------------------------------------------------
// Components

CFArrayRef ExplodeString(const Str255& s, unsigned char separator) {
  const std::vector<Component> parts = Components(s, separator);
  // Fewer than two components, which includes a string without the separator, give nil instead of
  // a one-value array.
  if (parts.size() < 2) return nullptr;
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const Component& part : parts)
    AppendOwned(array, CreateString(s.data() + part.first, part.last - part.first + 1));
  return array;
}

SInt16 CountStringComponents(const Str255& s, unsigned char separator) {
  const size_t n = Components(s, separator).size();
  // A single component counts as 0, like ExplodeString returning nil: "a/b//c" gives 3, "abc"
  // gives 0.
  return n < 2 ? 0 : SInt16(n);
}

Str255 GetStringAtIndex(CFArrayRef array, SInt32 index) {
  // index is 1-based; values that are not CFStrings give an empty string.
  if (!array || index < 1 || index > CFArrayGetCount(array)) return Str255();
  CFTypeRef value = CFArrayGetValueAtIndex(array, index - 1);
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return Str255();
  return PCFSTR(static_cast<CFStringRef>(value));
}

Str255 GetStringComponentAtIndex(const Str255& s, unsigned char separator, SInt32 index) {
  // The same as ExplodeString then GetStringAtIndex, without the array.
  const std::vector<Component> parts = Components(s, separator);
  if (parts.size() < 2 || index < 1 || size_t(index) > parts.size()) return Str255();
  // For example, "a//b/c" at index 2 gives "b".
  return GetStringRange(s, parts[index - 1].first, parts[index - 1].last);
}

Str255 ImplodeString(CFArrayRef array, unsigned char separator, SInt32 first, SInt32 last) {
  Str255 r;
  if (!array || first < 1 || last < 1) return r;
  const CFIndex count = CFArrayGetCount(array);
  for (CFIndex i = first; i <= last && i <= count; ++i) {
    // The separator precedes every value, including the first: {"a","b"} with '/' gives "/a/b".
    AppendStringCharacter(r, separator);
    r += GetStringAtIndex(array, SInt32(i));
  }
  return r;
}

void GetStringDelimiterPack(Str255& s, unsigned char separator, SInt32 first, SInt32 last) {
  const std::vector<Component> parts = Components(s, separator);
  if (parts.size() < 2) return;
  if (first < 1) first = 1;
  if (size_t(last) > parts.size()) last = SInt32(parts.size());
  Str255 r;
  const Str63 sep = Str63::FromBytes(&separator, 1);
  // Empty runs are gone, so the kept components are rejoined with single separators and a leading
  // one: "a//b/c" with 2..3 gives "/b/c".
  for (SInt32 i = first; i <= last; ++i) JoinStrings(r, GetStringRange(s, parts[i - 1].first, parts[i - 1].last), sep);
  s = r;
}

Str255 TrimStringComponents(const Str255& s, SInt32 fromStart, SInt32 fromEnd, unsigned char separator) {
  const SInt32 count = CountStringComponents(s, separator);
  if (count < 2) {
    // A single component after a leading separator (/a) trims to the separator.
    if (!s.empty() && s[1] == separator && (fromStart >= 1 || fromEnd >= 1)) return Str63::FromBytes(&separator, 1);
    return s;
  }
  Str255 r = s;
  // Drops fromStart leading and fromEnd trailing components: "a/b/c/d" with 1 and 1 gives "/b/c".
  GetStringDelimiterPack(r, separator, (fromStart < 0 ? 0 : fromStart) + 1, count - (fromEnd < 0 ? 0 : fromEnd));
  return r;
}

void SliceResultsArray(CFArrayRef& array, SInt32 first, SInt32 last) {
  if (!array) return;
  const CFIndex count = CFArrayGetCount(array);
  CFMutableArrayRef sliced = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (CFIndex i = 1; i <= count; ++i)
    if (i < first || i > last) CFArrayAppendValue(sliced, CFArrayGetValueAtIndex(array, i - 1));
  CFRelease(array);
  array = sliced;
}

CFArrayRef ChunkString(const Str255& s, SInt32 n) {
  if (n < 1 || s.len() <= n) return nullptr;
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  // The last chunk may be shorter: "abcdefg" with 3 gives "abc", "def", "g". The function returns
  // nil when the string fits in one chunk.
  for (SInt32 i = 1; i <= s.len(); i += n) AppendOwned(array, CreateString(s.data() + i, std::min(n, s.len() - i + 1)));
  return array;
}

CFRange GetStringDelimiterRange(const Str255& s, SInt32 start, unsigned char open, unsigned char close) {
  CFRange r = CFRangeMake(0, 0);
  for (SInt32 i = start < 1 ? 1 : start; i <= s.len(); ++i) {
    if (s[i] == open && r.location == 0) r.location = i;
    // location holds the first open and length the last close, both as positions, or 0 when
    // absent: "x(a(b)c)" gives {2,8}.
    if (s[i] == close) r.length = i;
  }
  return r;
}

namespace {
struct NestedRange {
  SInt32 first;
  SInt32 last;
};
static_assert(sizeof(NestedRange) == 8);
constexpr int kNestingLevels = 32;
}  // namespace

CFComparisonResult SortNestedResultsToLinear(const void* a, const void* b, void* context) {
  // This comparator never returns 0, so equal starts count as greater. The stable_sort wrapper
  // reads only a negative result as less, which keeps a strict ordering.
  return static_cast<const NestedRange*>(a)->first < static_cast<const NestedRange*>(b)->first ? -1 : 1;
}

CFArrayRef GetStringNestedDelimiter(const Str255& s, SInt32 start, unsigned char open, unsigned char close) {
  NestedRange stack[kNestingLevels + 1];  // levels 1..32
  std::vector<NestedRange> pairs;
  SInt32 depth = 0;
  for (SInt32 i = start < 1 ? 1 : start; i <= s.len(); ++i) {
    const unsigned char c = s[i];
    if (c == open) {
      ++depth;
      // Deeper opens are counted (to pair their closes) but not recorded.
      if (depth <= kNestingLevels) stack[depth].first = i + 1;
    }
    // Closes at depth 0 are ignored, and opens that never close are never recorded.
    if (c == close && depth > 0) {
      if (depth <= kNestingLevels) {
        // Pairs are pushed as they close, innermost first, and hold the bytes strictly inside the
        // delimiters. An empty pair, "()", adds an empty string.
        stack[depth].last = i - 1;
        pairs.push_back(stack[depth]);
      }
      --depth;
    }
  }
  // Sorting by start gives outer-first, left-to-right order: "(a(b)c)" yields "a(b)c" then "b".
  std::stable_sort(pairs.begin(), pairs.end(), [](const NestedRange& a, const NestedRange& b) {
    return SortNestedResultsToLinear(&a, &b, nullptr) < 0;
  });
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const NestedRange& pair : pairs) AppendOwned(array, CreateString(GetStringRange(s, pair.first, pair.last)));
  return ArrayOrNil(array, 1);
}

CFArrayRef GetStringExpression(const Str255& pattern, Boolean characterMode, const Str255& text, SInt32 start,
                               ParseOptions options) {
  // kIgnoreWhiteSpace compacts only the text; character mode compacts only the pattern.
  const Str255 t = options.Contains(kIgnoreWhiteSpace) ? CompactString(text) : text;
  const Str255 p = characterMode ? CompactString(pattern) : pattern;
  // A position beyond the pattern's end holds no character: -1 equals no byte.
  auto at = [&p](SInt32 k) { return k >= 1 && k <= p.len() ? int(p[k]) : -1; };

  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  Str255 piece, nextWord, word;
  auto emit = [&] {
    AppendOwned(array, CreateString(piece));
    piece.Clear();
    nextWord.Clear();
  };
  // k is the current position in the pattern. While at(k) is '*', the text bytes gather in piece
  // until the wildcard ends, and each finished piece becomes one array value.
  SInt32 k = 1;
  for (SInt32 i = start < 1 ? 1 : start; i <= t.len(); ++i) {
    const unsigned char c = t[i];
    if (!characterMode) word = GetLeadingWord(t, i);
    if (at(k) == '*') {
      // In character mode the wildcard ends at the pattern byte after the '*'. In word mode it
      // ends where the word starting at i equals nextWord, the first pattern word after the '*',
      // which is fetched once and cleared by emit.
      const bool ends = characterMode ? at(k + 1) == c : word == nextWord;
      if (ends) {
        k += 2;
        // A word of one character ends the wildcard on its first character:
        // it is the whole piece.
        if (!characterMode && (!piece.empty() || IsWordCharacter(c))) AppendStringCharacter(piece, c);
        if (!piece.empty() && at(k) == '*') emit();
      } else {
        AppendStringCharacter(piece, c);
        if (!characterMode) {
          if (nextWord.empty()) nextWord = GetLeadingWord(p, k);
          if (word == nextWord) k += 2;
        }
      }
    } else {
      // Outside a wildcard, a matching text byte moves k on; leaving a wildcard emits any pending
      // piece. For example, "a*c" on "abbc" in character mode yields ["bb"].
      if (characterMode ? at(k) == c : !(word == nextWord)) ++k;
      if (!piece.empty()) emit();
    }
  }
  if (!piece.empty()) emit();
  // Returns nil when no wildcard captured anything.
  return ArrayOrNil(array, 1);
}
