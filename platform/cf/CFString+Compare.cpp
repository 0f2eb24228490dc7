// Comparing, finding and replacing, and the per-unit case mapping they use.
//
// Case mapping is one-to-one per UTF-16 unit, so a range found in a folded
// text is the same range in the original. It covers ASCII, Latin-1, Latin
// Extended-A, basic Greek and Cyrillic; characters that would need more than
// one unit (the sharp s upper-cased) or a language rule keep their case.
// Lower- and upper-casing keep Mac Roman text Mac Roman (the micro sign, pi
// and omega, symbols there, keep their case); case folding for comparison
// has no such limit.
// Searching is Knuth-Morris-Pratt: linear in the text whatever the pattern.
#include <algorithm>
#include <cstring>

#include "CFStringInternal.h"

// Maps one UTF-16 unit to its lower case block by block, and returns any unit no branch claims
// unchanged. In ASCII, and in 0xC0-0xDE except 0xD7, each capital sits 32 below its small form, so
// 'A' (0x41) becomes 0x61.
UniChar __CFUniCharToLower(UniChar c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? UniChar(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return UniChar(c + 32);
  // Capitals and small letters alternate here. Up to 0x137 and from 0x14A to 0x177 the capital is
  // even, so setting the low bit lowers it (0x100 -> 0x101). In 0x139-0x148 and 0x179-0x17E the
  // capital is odd and lowering adds one (0x139 -> 0x13A). 0x130, 0x131 and 0x178 break the
  // pattern and are taken apart or left alone.
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    if ((c <= 0x137 && c != 0x131) || (c >= 0x14A && c <= 0x177)) return UniChar(c | 1);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? UniChar(c + 1) : c;
    return c;
  }
  // Capitals 0x391-0x3AB, except 0x3A2, lie 32 below their small forms. The few capitals below
  // 0x391 use an offset of 37 or 63 or a direct value; for example 0x388 + 37 gives 0x3AD.
  if (c >= 0x386 && c <= 0x3AB) {
    if (c == 0x3A9) return c;  // Mac Roman's ohm sign: its small letter is not Mac Roman
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return UniChar(c + 32);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return UniChar(c + 37);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return UniChar(c + 63);
    return c;
  }
  // 0x400-0x40F lower by adding 80 (0x400 -> 0x450), and 0x410-0x42F by adding 32. The two later
  // ranges pair an even capital with the odd unit after it, as in Latin Extended-A.
  if (c >= 0x400 && c <= 0x42F) return c < 0x410 ? UniChar(c + 80) : UniChar(c + 32);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return UniChar(c | 1);
  return c;
}

// Undoes __CFUniCharToLower for the same blocks, except for the units kept for Mac Roman and for
// 0x17F, which rises to plain 'S'. 0xFF rises to 0x178, outside its own block.
UniChar __CFUniCharToUpper(UniChar c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? UniChar(c - 32) : c;
  // The micro sign stays: its capital (Greek Mu) is not a Mac Roman character.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return UniChar(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    // The even/odd pairs: clearing the low bit turns the small letter into its capital (0x101 ->
    // 0x100). 0x131 is never reached here because it has already been mapped to 'I' above.
    if ((c <= 0x137 && c != 0x130) || (c >= 0x14A && c <= 0x177)) return UniChar(c & ~UniChar(1));
    // The odd-capital pairs: an even small letter drops by one (0x13A -> 0x139), and the odd
    // capital is returned as it is.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : UniChar(c - 1);
    return c;
  }
  // Both 0x3C2 and 0x3C3 rise to 0x3A3 (0x3C3 - 32), so upper-casing cannot be undone there.
  if (c >= 0x3AC && c <= 0x3CE) {
    if (c == 0x3C0) return c;  // Mac Roman's pi: its capital is not Mac Roman
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return UniChar(c - 32);
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return UniChar(c - 37);
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return UniChar(c - 63);
    return c;
  }
  // 0x450-0x45F drop by 80 and 0x430-0x44F by 32, which undoes the two offsets of the lower-case
  // mapping.
  if (c >= 0x430 && c <= 0x45F) return c < 0x450 ? UniChar(c - 32) : UniChar(c - 80);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return UniChar(c & ~UniChar(1));
  return c;
}

// Folds a unit for caseless matching: it lower-cases the unit, but sends variant forms to one
// unit. For example 0x3C2, 0x3C3 and 0x3A3 all fold to 0x3C3, and 0xB5, 0x39C and 0x3BC all fold
// to 0x3BC. Each unit still folds to exactly one unit.
UniChar __CFUniCharFold(UniChar c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? UniChar(c + 32) : c;
  switch (c) {
    case 0x130: return c;       // dotted capital I folds only by a language rule
    case 0x17F: return 's';     // long s
    case 0x3C2: return 0x3C3;   // final sigma
    case 0x3A9: return 0x3C9;   // omega, kept as it is by the case mapping
    case 0x00B5: return 0x3BC;  // micro sign and small mu
    case 0x39C: return 0x3BC;
    default: return __CFUniCharToLower(c);
  }
}

// The units CFStringTrimWhitespace strips. They include 0xFEFF, so a leading byte-order mark is
// trimmed like a space.
bool __CFUniCharIsWhitespace(UniChar c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

namespace {

// r must lie inside s: both fields non-negative and the end no further than Length(). The length
// is tested against what remains after location, so location + length is never computed and cannot
// overflow.
bool ValidRange(const __CFString* s, CFRange r) {
  return r.location >= 0 && r.length >= 0 && r.location <= s->Length() && r.length <= s->Length() - r.location;
}

// The identity unless folding, which lets exact and caseless searches share one path.
inline UniChar Norm(UniChar c, bool fold) { return fold ? __CFUniCharFold(c) : c; }

// Without folding, units need only exact equality, so one memcmp over n * sizeof(UniChar) bytes
// decides.
bool UnitsEqualAt(const UniChar* a, const UniChar* b, size_t n, bool fold) {
  if (!fold) return std::memcmp(a, b, n * sizeof(UniChar)) == 0;
  for (size_t i = 0; i < n; ++i)
    if (__CFUniCharFold(a[i]) != __CFUniCharFold(b[i])) return false;
  return true;
}

// Start positions of non-overlapping occurrences of pat in hay, in the order
// of the scan (from the end when backwards). Stops after the first when
// firstOnly.
void FindAll(const UniChar* hay, size_t n, const UniChar* pat, size_t m, bool fold, bool backwards,
             bool firstOnly, std::vector<size_t>& out) {
  // An empty pattern matches nowhere, and a pattern longer than the text cannot match.
  if (m == 0 || m > n) return;
  std::vector<UniChar> p(m);
  // The pattern is normalized once and reversed for a backwards search, so the scan below always
  // runs forwards over its input.
  for (size_t k = 0; k < m; ++k) p[k] = Norm(backwards ? pat[m - 1 - k] : pat[k], fold);
  // fail[k] is the length of the longest proper prefix of p that is also a suffix of p[0..k]; for
  // "abab" the values are 0,0,1,2. On a mismatch the match falls back to that length rather than
  // re-reading text.
  std::vector<size_t> fail(m, 0);
  for (size_t k = 1, q = 0; k < m; ++k) {
    while (q > 0 && p[k] != p[q]) q = fail[q - 1];
    if (p[k] == p[q]) ++q;
    fail[k] = q;
  }
  // q counts the pattern units matched so far. Each text unit is normalized and read once, which
  // keeps the scan linear.
  size_t q = 0;
  for (size_t t = 0; t < n; ++t) {
    UniChar c = Norm(backwards ? hay[n - 1 - t] : hay[t], fold);
    while (q > 0 && p[q] != c) q = fail[q - 1];
    if (p[q] == c) ++q;
    if (q == m) {
      // In a reversed scan t counts from the end, so a match completing at t starts at n-1-t.
      // Searching "abcab" backwards for "ab", matches complete at t = 1 and t = 4, which gives
      // starts 3 and then 0.
      out.push_back(backwards ? n - 1 - t : t + 1 - m);
      if (firstOnly) return;
      // Restarting at zero, not at fail[m-1], keeps matches from overlapping: "aaa" holds "aa"
      // once, at 0, or at 1 when searched backwards.
      q = 0;
    }
  }
}

// The occurrences within range, as absolute positions, honouring the
// anchored and backwards flags.
void Occurrences(const __CFString* s, CFRange range, const __CFString* f, CFStringCompareFlags opts, bool firstOnly,
                 std::vector<size_t>& out) {
  // Positions are found relative to the range and shifted to string positions at the end.
  const size_t m = f->chars.size();
  const size_t n = size_t(range.length);
  if (m == 0 || m > n) return;
  const UniChar* hay = s->chars.data() + range.location;
  const bool fold = opts & kCFCompareCaseInsensitive;
  const bool backwards = opts & kCFCompareBackwards;
  // Anchored tries one place only: the range's start, or its end (at = n - m) when backwards. It
  // adds at most one position, whatever firstOnly says.
  if (opts & kCFCompareAnchored) {
    size_t at = backwards ? n - m : 0;
    if (UnitsEqualAt(hay + at, f->chars.data(), m, fold)) out.push_back(size_t(range.location) + at);
    return;
  }
  // Entries already in out stay as they are; only the ones added now are shifted by
  // range.location.
  size_t first = out.size();
  FindAll(hay, n, f->chars.data(), m, fold, backwards, firstOnly, out);
  for (size_t i = first; i < out.size(); ++i) out[i] += size_t(range.location);
}

bool IsAsciiDigit(UniChar c) { return c >= '0' && c <= '9'; }

CFComparisonResult Sign(long v) { return v < 0 ? kCFCompareLessThan : (v > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo); }

// Lexicographic comparison of normalized units. With the numeric flag, a run of ASCII digits on
// both sides compares as a whole number.
CFComparisonResult CompareUnits(const UniChar* a, size_t na, const UniChar* b, size_t nb, CFStringCompareFlags opts) {
  const bool fold = opts & kCFCompareCaseInsensitive;
  const bool numeric = opts & kCFCompareNumerically;
  size_t i = 0, j = 0;
  while (i < na && j < nb) {
    if (numeric && IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
      size_t ie = i, je = j;
      while (ie < na && IsAsciiDigit(a[ie])) ++ie;
      while (je < nb && IsAsciiDigit(b[je])) ++je;
      // Leading zeros are skipped but one digit is always kept, so "007" and "7" compare as equal
      // runs and "000" keeps its last zero.
      size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      // Once leading zeros are gone, the longer run is the larger number: "10" (2 digits) beats
      // "9" (1 digit).
      if (ie - is != je - js) return Sign(long(ie - is) - long(je - js));
      for (; is < ie; ++is, ++js)
        if (a[is] != b[js]) return Sign(long(a[is]) - long(b[js]));
      // Equal runs move both sides past their digits, so "a007b" against "a7c" is decided at 'b'
      // against 'c'.
      i = ie, j = je;
      continue;
    }
    UniChar x = Norm(a[i], fold), y = Norm(b[j], fold);
    if (x != y) return Sign(long(x) - long(y));
    ++i, ++j;
  }
  // When one side runs out, the side with units left is greater: "ab" against "abc" gives 0 - 1,
  // so less than.
  return Sign(long(na - i) - long(nb - j));
}

// A unit belongs to a word if it is an ASCII letter or digit, has a case mapping here, or lies in
// the listed Latin, Greek and Cyrillic ranges. For ASCII, c | 0x20 folds capitals into the small
// range before the test.
bool IsWordUnit(UniChar c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return __CFUniCharToLower(c) != c || __CFUniCharToUpper(c) != c || c == 0xDF || c == 0xAA || c == 0xBA ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x4FF);
}

}  // namespace

// The range applies only to theString1; theString2 is always compared whole.
CFComparisonResult CFStringCompareWithOptions(CFStringRef theString1, CFStringRef theString2, CFRange rangeToCompare,
                                              CFStringCompareFlags compareOptions) {
  __CFString* a = __CFStringCast(theString1);
  __CFString* b = __CFStringCast(theString2);
  // A nil string sorts before every string.
  if (a == nullptr || b == nullptr) return a == b ? kCFCompareEqualTo : (a == nullptr ? kCFCompareLessThan : kCFCompareGreaterThan);
  // After the complaint, an out-of-bounds range is clamped into the string. Location 5, length 10
  // on an 8-unit string becomes 5, 3, and a negative location becomes 0.
  if (!ValidRange(a, rangeToCompare)) {
    __CFStringComplain("CFStringCompareWithOptions", "range outside the string");
    CFIndex loc = std::clamp<CFIndex>(rangeToCompare.location, 0, a->Length());
    CFIndex len = std::clamp<CFIndex>(rangeToCompare.length, 0, a->Length() - loc);
    rangeToCompare = CFRangeMake(loc, len);
  }
  return CompareUnits(a->chars.data() + rangeToCompare.location, size_t(rangeToCompare.length), b->chars.data(),
                      b->chars.size(), compareOptions);
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFStringCompareFlags compareOptions) {
  return CFStringCompareWithOptions(theString1, theString2, CFRangeMake(0, CFStringGetLength(theString1)),
                                    compareOptions);
}

namespace {

// Where stringToFind stands in range (only its first place when firstOnly);
// nowhere for a nil string, or for a range outside the string, which function
// complains of.
std::vector<size_t> FindIn(CFStringRef theString, CFStringRef stringToFind, CFRange range,
                           CFStringCompareFlags opts, bool firstOnly, const char* function) {
  std::vector<size_t> found;
  __CFString* s = __CFStringCast(theString);
  __CFString* f = __CFStringCast(stringToFind);
  if (s == nullptr || f == nullptr) return found;
  if (!ValidRange(s, range)) {
    __CFStringComplain(function, "range outside the string");
    return found;
  }
  Occurrences(s, range, f, opts, firstOnly, found);
  return found;
}

}  // namespace

// The length reported is stringToFind's, and it equals the length matched even when folding, since
// folding maps each unit to one unit.
Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags searchOptions, CFRange* result) {
  std::vector<size_t> found =
      FindIn(theString, stringToFind, rangeToSearch, searchOptions, true, "CFStringFindWithOptions");
  if (found.empty()) return false;
  if (result) *result = CFRangeMake(CFIndex(found.front()), __CFStringCast(stringToFind)->Length());
  return true;
}

// Searches the whole string. When no match is found the result is {kCFNotFound, 0}.
CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags compareOptions) {
  CFRange result;
  if (CFStringFindWithOptions(theString, stringToFind, CFRangeMake(0, CFStringGetLength(theString)), compareOptions,
                              &result))
    return result;
  return CFRangeMake(kCFNotFound, 0);
}

// An exact, case-sensitive test. An empty prefix, or one longer than the string, gives false.
Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix) {
  __CFString* s = __CFStringCast(theString);
  __CFString* p = __CFStringCast(prefix);
  if (s == nullptr || p == nullptr || p->chars.empty() || p->chars.size() > s->chars.size()) return false;
  return UnitsEqualAt(s->chars.data(), p->chars.data(), p->chars.size(), false);
}

// Compares against the last p->chars.size() units. An empty suffix gives false, as it does for
// prefixes.
Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix) {
  __CFString* s = __CFStringCast(theString);
  __CFString* p = __CFStringCast(suffix);
  if (s == nullptr || p == nullptr || p->chars.empty() || p->chars.size() > s->chars.size()) return false;
  return UnitsEqualAt(s->chars.data() + (s->chars.size() - p->chars.size()), p->chars.data(), p->chars.size(), false);
}

// Returns every non-overlapping occurrence in scan order, from the end when backwards.
// CFStringCreateArrayWithFindResults is the name given in complaints.
std::vector<size_t> __CFStringFindAll(CFStringRef theString, CFStringRef stringToFind, CFRange range,
                                      CFStringCompareFlags opts) {
  return FindIn(theString, stringToFind, range, opts, false, "CFStringCreateArrayWithFindResults");
}

// Returns the number of occurrences replaced, and 0 when the arguments are rejected.
CFIndex CFStringFindAndReplace(CFMutableStringRef theString, CFStringRef stringToFind, CFStringRef replacementString,
                               CFRange rangeToSearch, CFStringCompareFlags compareOptions) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringFindAndReplace");
  __CFString* f = __CFStringCast(stringToFind);
  __CFString* r = __CFStringCast(replacementString);
  if (s == nullptr || f == nullptr) return 0;
  if (!ValidRange(s, rangeToSearch)) {
    __CFStringComplain("CFStringFindAndReplace", "range outside the string");
    return 0;
  }
  std::vector<size_t> found;
  Occurrences(s, rangeToSearch, f, compareOptions, false, found);
  if (found.empty()) return 0;
  // A backwards search lists positions from the end. The copy loop walks forwards and needs them
  // ascending, so they are reversed.
  if (compareOptions & kCFCompareBackwards) std::reverse(found.begin(), found.end());
  // One pass into a new buffer; the replacement may be the string itself.
  const __CFUniChars replacement = r ? r->chars : __CFUniChars();
  const size_t m = f->chars.size();
  __CFUniChars out;
  // This is the exact final size: each match takes away m units and adds the replacement. For 10
  // units with 2 matches of 3 and a replacement of 1 unit, that is 10 - 6 + 2 = 6.
  out.reserve(s->chars.size() - found.size() * m + found.size() * replacement.size());
  size_t from = 0;
  for (size_t at : found) {
    out.insert(out.end(), s->chars.begin() + from, s->chars.begin() + at);
    out.insert(out.end(), replacement.begin(), replacement.end());
    // Setting from to at + m skips the matched text. Since matches never overlap, the next
    // position is never below from.
    from = at + m;
  }
  out.insert(out.end(), s->chars.begin() + from, s->chars.end());
  // The swap installs the new text in one step; the old buffer goes away with out.
  s->chars.swap(out);
  return CFIndex(found.size());
}

// Maps unit by unit, so the length never changes. The unnamed second argument is ignored.
void CFStringLowercase(CFMutableStringRef theString, const void*) {
  if (__CFString* s = __CFStringMutableOrComplain(theString, "CFStringLowercase"))
    for (UniChar& c : s->chars) c = __CFUniCharToLower(c);
}

void CFStringUppercase(CFMutableStringRef theString, const void*) {
  if (__CFString* s = __CFStringMutableOrComplain(theString, "CFStringUppercase"))
    for (UniChar& c : s->chars) c = __CFUniCharToUpper(c);
}

void CFStringCapitalize(CFMutableStringRef theString, const void*) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringCapitalize");
  if (s == nullptr) return;
  // inWord is true after a word unit. The first word unit after anything else is upper-cased and
  // the rest lower-cased, so "hELLO wORLD" becomes "Hello World" and "it's" becomes "It's".
  bool inWord = false;
  for (size_t i = 0; i < s->chars.size(); ++i) {
    UniChar& c = s->chars[i];
    if (IsWordUnit(c)) {
      c = inWord ? __CFUniCharToLower(c) : __CFUniCharToUpper(c);
      inWord = true;
    } else if ((c == '\'' || c == 0x2019) && inWord && i + 1 < s->chars.size() && IsWordUnit(s->chars[i + 1])) {
      // An apostrophe inside a word does not start a new one ("It's").
    } else {
      // Any other unit ends the word, including an apostrophe that no word unit follows.
      inWord = false;
    }
  }
}

void CFStringTrimWhitespace(CFMutableStringRef theString) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringTrimWhitespace");
  if (s == nullptr) return;
  // The end is trimmed first, and the begin scan stops at end. An all-whitespace string therefore
  // leaves begin = end = 0 and becomes empty.
  size_t end = s->chars.size();
  while (end > 0 && __CFUniCharIsWhitespace(s->chars[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && __CFUniCharIsWhitespace(s->chars[begin])) ++begin;
  // Truncating before erasing the head keeps both indices valid. Erasing first would shift the
  // units, and resize(end) would then keep trailing whitespace.
  s->chars.resize(end);
  s->chars.erase(s->chars.begin(), s->chars.begin() + begin);
}

void CFStringTrim(CFMutableStringRef theString, CFStringRef trimString) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringTrim");
  __CFString* t = __CFStringCast(trimString);
  if (s == nullptr || t == nullptr || t->chars.empty()) return;
  const __CFUniChars trim = t->chars;  // trimString may be theString
  const size_t m = trim.size();
  // Whole copies of trimString are peeled from each end, but only while a full copy still fits
  // between begin and end. Trimming "ababXab" of "ab" leaves "X", and trimming "aba" leaves "a".
  size_t begin = 0, end = s->chars.size();
  while (end - begin >= m && UnitsEqualAt(s->chars.data() + begin, trim.data(), m, false)) begin += m;
  while (end - begin >= m && UnitsEqualAt(s->chars.data() + end - m, trim.data(), m, false)) end -= m;
  s->chars.resize(end);
  s->chars.erase(s->chars.begin(), s->chars.begin() + begin);
}

// Grows theString to length by cycling through padString from indexIntoPad. When the string is
// already that long or longer, it is cut to length instead.
void CFStringPad(CFMutableStringRef theString, CFStringRef padString, CFIndex length, CFIndex indexIntoPad) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringPad");
  if (s == nullptr) return;
  if (length < 0) {
    __CFStringComplain("CFStringPad", "negative length");
    return;
  }
  // Truncation needs no pad string, so it is done before padString is checked.
  if (length <= s->Length()) {
    s->chars.resize(size_t(length));
    return;
  }
  __CFString* p = __CFStringCast(padString);
  if (p == nullptr || p->chars.empty() || indexIntoPad < 0 || indexIntoPad >= p->Length()) {
    __CFStringComplain("CFStringPad", "no pad characters at that index");
    return;
  }
  // The pad is copied because padString may be theString, whose buffer can move when it is
  // reserved or appended to.
  const __CFUniChars pad = p->chars;
  size_t k = size_t(indexIntoPad);
  s->chars.reserve(size_t(length));
  // Padding "ab" to length 6 with pad "xyz" and index 1 adds y, z, x, y, which gives "abyzxy".
  while (s->Length() < length) {
    s->chars.push_back(pad[k]);
    k = (k + 1) % pad.size();
  }
}
