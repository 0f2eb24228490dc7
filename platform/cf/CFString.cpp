// The string object: creation, access, the constant-string table and the
// mutations that are not searches.
#include <clocale>
#include <locale.h>
#include <stdlib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <span>
#include <unordered_set>

#include "CFData.h"
#include "CFStringInternal.h"

// ---------------------------------------------------------------------------
// The object

__CFString::~__CFString() {
  // Frees a caller's buffer that a no-copy creator adopted through AdoptBuffer; strings made any
  // other way leave ownedBytes nil.
  if (ownedBytes) std::free(ownedBytes);
}

bool __CFString::Equal(const __CFRuntimeBase* other) const {
  // Only the units are compared, not mutability, so a mutable and an immutable string with the
  // same content are equal, in step with Hash.
  return chars == static_cast<const __CFString*>(other)->chars;
}

namespace {

CFHashCode HashUnits(const UniChar* u, size_t n) {
  // FNV-1a over the units: equal content, equal hash, whatever the mutability.
  UInt64 h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < n; ++i) {
    h ^= u[i];
    h *= 0x100000001b3ULL;
  }
  return CFHashCode(h);
}

}  // namespace

// The constant table hashes raw spans with the same HashUnits, so a lookup by units finds a string
// with equal content.
CFHashCode __CFString::Hash() const { return HashUnits(chars.data(), chars.size()); }

std::string __CFString::Describe() const {
  std::string out;
  __CFAppendUTF8(out, chars.data(), chars.size());
  return out;
}

void __CFStringComplain(const char* function, const char* problem) {
  std::fprintf(stderr, "%s: %s\n", function, problem);
}

CFTypeID CFStringGetTypeID() { return kCFTypeIDString; }

CFStringRef __CFStringCreateWithUnits(__CFUniChars&& units) { return new __CFString(std::move(units), false); }

CFMutableStringRef __CFStringCreateMutableWithUnits(__CFUniChars&& units) {
  return new __CFString(std::move(units), true);
}

CFStringRef __CFStringCreateWithUTF8(std::string_view utf8) {
  __CFUniChars units;
  if (!__CFDecodeUTF8(reinterpret_cast<const UInt8*>(utf8.data()), utf8.size(), units)) return nullptr;
  return __CFStringCreateWithUnits(std::move(units));
}

std::string __CFStringGetCStringUTF8(CFStringRef str) {
  if (str == nullptr) return std::string();
  // One extra byte holds the terminating NUL that CFStringGetCString writes.
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8) + 1;
  // A size that is not positive cannot make a usable buffer, so it gives an empty result.
  if (size <= 0) return std::string();
  std::string out(size_t(size), '\0');
  if (!CFStringGetCString(str, out.data(), size, kCFStringEncodingUTF8)) return std::string();
  // The buffer was sized for the worst case. Cutting at the first NUL trims the unused tail and
  // also stops at a NUL unit inside the string.
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string __CFStringGetLossyUTF8(CFStringRef str) {
  if (str == nullptr) return std::string();
  // Characters that UTF-8 cannot hold become '?'. The data object is released once its bytes are
  // copied.
  CFDataRef data = CFStringCreateExternalRepresentation(nullptr, str, kCFStringEncodingUTF8, '?');
  if (data == nullptr) return std::string();
  std::string out(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
  CFRelease(data);
  return out;
}

std::string __CFStringGetUTF8(CFStringRef str) {
  std::string out;
  if (__CFString* s = __CFStringCast(str)) __CFAppendUTF8(out, s->chars.data(), s->chars.size());
  return out;
}

const UniChar* __CFStringGetUnits(CFStringRef str, CFIndex* length) {
  __CFString* s = __CFStringCast(str);
  // An empty string gives nil here even though the string exists, so callers must go by the
  // length, not by whether the pointer is nil.
  if (s == nullptr || s->chars.empty()) {
    if (length) *length = 0;
    return nullptr;
  }
  if (length) *length = s->Length();
  return s->chars.data();
}

// ---------------------------------------------------------------------------
// Creation

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  // A negative count, or a nil buffer with a nonzero count, is refused. A nil buffer with count 0
  // reaches the decoder as empty input.
  if (numBytes < 0 || (bytes == nullptr && numBytes != 0)) return nullptr;
  __CFUniChars units;
  if (!__CFStringDecodeBytes(bytes, size_t(numBytes), encoding, isExternalRepresentation, units)) return nullptr;
  return __CFStringCreateWithUnits(std::move(units));
}

namespace {

// The no-copy creators decode into the string's own storage and keep the
// caller's buffer only to give it back at the end, so that the string never
// exposes it (CFStringGetCharactersPtr must not return a caller's block).
CFStringRef AdoptBuffer(CFStringRef str, const void* buffer, CFAllocatorRef deallocator) {
  // The buffer is taken over only when creation succeeded and the deallocator is not
  // kCFAllocatorNull. On failure, or with kCFAllocatorNull, it stays the caller's.
  if (str != nullptr && buffer != nullptr && deallocator != kCFAllocatorNull)
    __CFStringCast(str)->ownedBytes = const_cast<void*>(buffer);
  return str;
}

}  // namespace

CFStringRef CFStringCreateWithBytesNoCopy(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                          CFStringEncoding encoding, Boolean isExternalRepresentation,
                                          CFAllocatorRef contentsDeallocator) {
  return AdoptBuffer(CFStringCreateWithBytes(alloc, bytes, numBytes, encoding, isExternalRepresentation), bytes,
                     contentsDeallocator);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding) {
  if (cStr == nullptr) return nullptr;
  return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), CFIndex(std::strlen(cStr)),
                                 encoding, false);
}

CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding,
                                            CFAllocatorRef contentsDeallocator) {
  return AdoptBuffer(CFStringCreateWithCString(alloc, cStr, encoding), cStr, contentsDeallocator);
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr, CFStringEncoding encoding) {
  if (pStr == nullptr) return nullptr;
  // The first byte is the length, so the bytes read are the 0 to 255 that follow it.
  return CFStringCreateWithBytes(alloc, pStr + 1, pStr[0], encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (chars == nullptr && numChars != 0)) return nullptr;
  // The units are copied, so the caller's buffer may change afterwards without affecting the
  // string.
  return __CFStringCreateWithUnits(__CFUniChars(chars, chars + numChars));
}

CFStringRef CFStringCreateWithCharactersNoCopy(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars,
                                               CFAllocatorRef contentsDeallocator) {
  return AdoptBuffer(CFStringCreateWithCharacters(alloc, chars, numChars), chars, contentsDeallocator);
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range) {
  __CFString* s = __CFStringCast(str);
  if (s == nullptr) return nullptr;
  // These are the same bounds as the editing functions' range check, in the subtraction form that
  // cannot overflow.
  if (range.location < 0 || range.length < 0 || range.location > s->Length() ||
      range.length > s->Length() - range.location) {
    __CFStringComplain("CFStringCreateWithSubstring", "range outside the string");
    return nullptr;
  }
  auto first = s->chars.begin() + range.location;
  return __CFStringCreateWithUnits(__CFUniChars(first, first + range.length));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
  __CFString* s = __CFStringCast(theString);
  if (s == nullptr) return nullptr;
  // An immutable string cannot change, so its copy is the same object with one more reference. A
  // mutable one is copied so that later edits do not reach the copy.
  if (!s->isMutable) return static_cast<CFStringRef>(CFRetain(s));
  return __CFStringCreateWithUnits(__CFUniChars(s->chars));
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex maxLength) {
  auto* s = new __CFString(true);
  // Only a hint: a huge value must not make us reserve memory up front.
  if (maxLength > 0 && maxLength <= 4096) s->chars.reserve(size_t(maxLength));
  return s;
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
  __CFString* s = __CFStringCast(theString);
  // The capacity argument is not used. A nil or non-string source gives an empty mutable string.
  return __CFStringCreateMutableWithUnits(s ? __CFUniChars(s->chars) : __CFUniChars());
}

// ---------------------------------------------------------------------------
// Constant strings

namespace {

// Both forms run HashUnits over the same units, which the table relies on: a span and a string
// with equal content must fall in the same bucket.
struct ConstantHash {
  using is_transparent = void;
  size_t operator()(std::span<const UniChar> u) const { return HashUnits(u.data(), u.size()); }
  size_t operator()(const __CFString* s) const { return s->Hash(); }
};

struct ConstantEqual {
  using is_transparent = void;
  // View turns both key forms into a span, so one template compares any pairing: span with string,
  // string with span, or two strings.
  static std::span<const UniChar> View(std::span<const UniChar> u) { return u; }
  static std::span<const UniChar> View(const __CFString* s) { return s->chars; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    auto x = View(a), y = View(b);
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }
};

struct ConstantTable {
  std::mutex lock;
  std::unordered_set<__CFString*, ConstantHash, ConstantEqual> strings;
};

ConstantTable& Constants() {
  // Never destroyed: constant strings outlive every static destructor.
  static ConstantTable* table = new ConstantTable;
  return *table;
}

// The lock covers both the lookup and the insertion, so two threads interning the same text get
// one object. Equal text always yields the object made first, never a second one.
CFStringRef Intern(__CFUniChars&& units) {
  ConstantTable& table = Constants();
  std::lock_guard<std::mutex> guard(table.lock);
  // The transparent hash and equality let find take the units as a span, so a lookup that hits
  // allocates no string.
  auto it = table.strings.find(std::span<const UniChar>(units));
  if (it != table.strings.end()) return *it;
  auto* s = new __CFString(std::move(units), false);
  s->Pin();
  table.strings.insert(s);
  return s;
}

void DecodeMacRoman(const char* bytes, __CFUniChars& out) {
  // Every byte maps in Mac Roman, so this decoding cannot fail; it stops at the first NUL.
  for (const char* p = bytes; *p; ++p) out.push_back(__CFMacRomanToUnicode(UInt8(*p)));
}

}  // namespace

CFStringRef __CFStringMakeConstantString(const char* macRomanBytes) {
  if (macRomanBytes == nullptr) return nullptr;
  __CFUniChars units;
  DecodeMacRoman(macRomanBytes, units);
  return Intern(std::move(units));
}

CFStringRef CFStringMakeConstantUTF8(const char* utf8Bytes) {
  if (utf8Bytes == nullptr) return nullptr;
  __CFUniChars units;
  // Bytes that are not valid UTF-8 are not refused. Any partial output is dropped and the same
  // bytes are read again as Mac Roman.
  if (!__CFDecodeUTF8(reinterpret_cast<const UInt8*>(utf8Bytes), std::strlen(utf8Bytes), units)) {
    units.clear();
    DecodeMacRoman(utf8Bytes, units);
  }
  return Intern(std::move(units));
}

// ---------------------------------------------------------------------------
// Access

CFIndex CFStringGetLength(CFStringRef theString) {
  __CFString* s = __CFStringCast(theString);
  return s ? s->Length() : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
  __CFString* s = __CFStringCast(theString);
  // An out-of-range index returns 0, with a complaint only when the string itself is valid.
  if (s == nullptr || idx < 0 || idx >= s->Length()) {
    if (s) __CFStringComplain("CFStringGetCharacterAtIndex", "index outside the string");
    return 0;
  }
  return s->chars[size_t(idx)];
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
  __CFString* s = __CFStringCast(theString);
  if (s == nullptr || buffer == nullptr) return;
  if (range.location < 0 || range.length < 0 || range.location > s->Length() ||
      range.length > s->Length() - range.location) {
    __CFStringComplain("CFStringGetCharacters", "range outside the string");
    return;
  }
  // The copy is skipped for an empty range, so memcpy is never handed the data pointer of a
  // possibly empty vector.
  if (range.length > 0) std::memcpy(buffer, s->chars.data() + range.location, size_t(range.length) * sizeof(UniChar));
}

const UniChar* CFStringGetCharactersPtr(CFStringRef theString) { return __CFStringGetUnits(theString, nullptr); }

// This always returns nil, so callers must copy the characters out instead, for instance with
// CFStringGetCString.
const char* CFStringGetCStringPtr(CFStringRef, CFStringEncoding) { return nullptr; }

// ---------------------------------------------------------------------------
// Numbers

namespace {

bool IsAsciiDigit(UniChar c) { return c >= '0' && c <= '9'; }

size_t SkipWhitespace(const __CFUniChars& u) {
  size_t i = 0;
  while (i < u.size() && __CFUniCharIsWhitespace(u[i])) ++i;
  return i;
}

}  // namespace

SInt32 CFStringGetIntValue(CFStringRef str) {
  __CFString* s = __CFStringCast(str);
  if (s == nullptr) return 0;
  const auto& u = s->chars;
  size_t i = SkipWhitespace(u);
  bool negative = false;
  // One leading sign is accepted; without one the number is positive.
  if (i < u.size() && (u[i] == '+' || u[i] == '-')) negative = (u[i++] == '-');
  SInt64 value = 0;
  // The magnitude may reach 2147483648 when negative and 2147483647 otherwise. SInt64 holds
  // either, plus one more step of times 10 plus a digit, without overflow.
  const SInt64 limit = negative ? -SInt64(std::numeric_limits<SInt32>::min()) : std::numeric_limits<SInt32>::max();
  bool overflow = false;
  // Digits are still consumed after an overflow but no longer change the value. The first
  // non-digit ends the number, so "12abc" gives 12, and a string with no digits gives 0.
  for (; i < u.size() && IsAsciiDigit(u[i]); ++i) {
    if (!overflow) {
      value = value * 10 + (u[i] - '0');
      if (value > limit) overflow = true;
    }
  }
  // Out-of-range values saturate. "-2147483648" reaches 2147483648 before negation and fits, while
  // "2147483648" exceeds 2147483647 and gives the SInt32 maximum.
  if (overflow) return negative ? std::numeric_limits<SInt32>::min() : std::numeric_limits<SInt32>::max();
  return SInt32(negative ? -value : value);
}

double CFStringGetDoubleValue(CFStringRef str) {
  __CFString* s = __CFStringCast(str);
  if (s == nullptr) return 0.0;
  const auto& u = s->chars;
  size_t i = SkipWhitespace(u);
  // Copy the longest decimal prefix as ASCII and let strtod read it under the
  // C locale (never the process locale, which may want a comma).
  std::string text;
  // Only the characters that form the number are copied, so any trailing text is already left out
  // before strtod sees it.
  if (i < u.size() && (u[i] == '+' || u[i] == '-')) text.push_back(char(u[i++]));
  size_t digits = 0;
  while (i < u.size() && IsAsciiDigit(u[i])) text.push_back(char(u[i++])), ++digits;
  if (i < u.size() && u[i] == '.') {
    size_t save = text.size();
    text.push_back('.');
    ++i;
    size_t fraction = 0;
    while (i < u.size() && IsAsciiDigit(u[i])) text.push_back(char(u[i++])), ++fraction;
    // A '.' with no digits on either side is dropped, so "." alone counts no digits and returns
    // 0.0. ".5" keeps the point and counts 1 digit, and "5." stays as it is.
    if (fraction == 0 && digits == 0) text.resize(save);
    digits += fraction;
  }
  if (digits == 0) return 0.0;
  // The exponent is appended only when at least one digit follows the 'e' and its optional sign,
  // so "1e" and "1e+" both read as 1.
  if (i < u.size() && (u[i] == 'e' || u[i] == 'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < u.size() && (u[j] == '+' || u[j] == '-')) exponent.push_back(char(u[j++]));
    size_t expDigits = 0;
    while (j < u.size() && IsAsciiDigit(u[j])) exponent.push_back(char(u[j++])), ++expDigits;
    if (expDigits > 0) text += exponent;
  }
  // The locale is made once, by a thread-safe static initialiser, and kept for the life of the
  // process.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(text.c_str(), nullptr, cLocale);
}
