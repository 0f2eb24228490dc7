// Editing mutable strings. Appends are amortised constant per unit; an edit
// in the middle moves the tail once.
#include <algorithm>
#include <cstring>

#include "CFStringInternal.h"

// Resolves a reference for the editing functions below: a nil, a non-string or an immutable string
// gets one complaint naming the caller's function and returns nil, and each caller then returns
// without changing anything.
__CFString* __CFStringMutableOrComplain(CFMutableStringRef str, const char* function) {
  __CFString* s = __CFStringCast(str);
  if (s == nullptr) {
    __CFStringComplain(function, "not a string");
    return nullptr;
  }
  if (!s->isMutable) {
    __CFStringComplain(function, "the string is not mutable");
    return nullptr;
  }
  return s;
}

namespace {

// The test length <= Length() - location cannot overflow the way location + length could. For a
// 5-unit string, {3,2} passes, {3,3} fails and {5,0} passes, so an insertion at the very end is
// allowed.
bool RangeInside(const __CFString* s, CFRange r, const char* function) {
  if (r.location >= 0 && r.length >= 0 && r.location <= s->Length() && r.length <= s->Length() - r.location)
    return true;
  __CFStringComplain(function, "range outside the string");
  return false;
}

// Replaces range by the units of source; source may be the target itself.
void Splice(__CFString* s, CFRange range, const __CFString* source) {
  // A vector cannot insert a range taken from itself, and the erase would change the source
  // anyway, so replacing a range with the string itself works from a full copy taken first.
  if (source == s) {
    const __CFUniChars copy = source->chars;
    s->chars.erase(s->chars.begin() + range.location, s->chars.begin() + range.location + range.length);
    s->chars.insert(s->chars.begin() + range.location, copy.begin(), copy.end());
    return;
  }
  const __CFUniChars empty;
  const __CFUniChars& in = source ? source->chars : empty;
  auto first = s->chars.begin() + range.location;
  // A nil source counts as empty. The overlap is overwritten in place, then only the surplus is
  // inserted or the leftover erased, so the tail moves once. Replacing {2,3} with 5 units copies 3
  // and inserts 2 at index 5; replacing it with 1 unit copies 1 and erases indices 3 and 4.
  const size_t common = std::min(size_t(range.length), in.size());
  std::copy(in.begin(), in.begin() + common, first);
  if (in.size() > size_t(range.length))
    s->chars.insert(first + common, in.begin() + common, in.end());
  else
    s->chars.erase(first + common, first + range.length);
}

}  // namespace

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringAppend");
  __CFString* a = __CFStringCast(appendedString);
  if (s == nullptr || a == nullptr) return;
  // Insert cannot take the string's own iterators, so appending a string to itself copies the
  // original n units one at a time. Reserving 2n first means the storage grows at most once.
  if (a == s) {
    const size_t n = s->chars.size();
    s->chars.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) s->chars.push_back(s->chars[i]);
    return;
  }
  s->chars.insert(s->chars.end(), a->chars.begin(), a->chars.end());
}

void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringAppendCharacters");
  // A non-positive count or a nil buffer is ignored without a complaint.
  if (s == nullptr || numChars <= 0 || chars == nullptr) return;
  s->chars.insert(s->chars.end(), chars, chars + numChars);
}

void CFStringAppendCString(CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringAppendCString");
  if (s == nullptr || cStr == nullptr) return;
  __CFUniChars units;
  // Decoding into a separate buffer first means that invalid bytes leave the string untouched.
  if (!__CFStringDecodeBytes(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, false, units)) {
    __CFStringComplain("CFStringAppendCString", "the bytes are not valid in the encoding");
    return;
  }
  s->chars.insert(s->chars.end(), units.begin(), units.end());
}

void CFStringAppendPascalString(CFMutableStringRef theString, ConstStr255Param pStr, CFStringEncoding encoding) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringAppendPascalString");
  if (s == nullptr || pStr == nullptr) return;
  __CFUniChars units;
  // The first byte is the length, so at most 255 bytes after it are read.
  if (!__CFStringDecodeBytes(pStr + 1, pStr[0], encoding, false, units)) {
    __CFStringComplain("CFStringAppendPascalString", "the bytes are not valid in the encoding");
    return;
  }
  s->chars.insert(s->chars.end(), units.begin(), units.end());
}

void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef insertedStr) {
  __CFString* s = __CFStringMutableOrComplain(str, "CFStringInsert");
  // idx may equal the length, which appends. A nil or non-string insertedStr inserts nothing.
  if (s == nullptr || !RangeInside(s, CFRangeMake(idx, 0), "CFStringInsert")) return;
  Splice(s, CFRangeMake(idx, 0), __CFStringCast(insertedStr));
}

void CFStringDelete(CFMutableStringRef theString, CFRange range) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringDelete");
  if (s == nullptr || !RangeInside(s, range, "CFStringDelete")) return;
  s->chars.erase(s->chars.begin() + range.location, s->chars.begin() + range.location + range.length);
}

void CFStringReplace(CFMutableStringRef theString, CFRange range, CFStringRef replacement) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringReplace");
  if (s == nullptr || !RangeInside(s, range, "CFStringReplace")) return;
  Splice(s, range, __CFStringCast(replacement));
}

void CFStringReplaceAll(CFMutableStringRef theString, CFStringRef replacement) {
  __CFString* s = __CFStringMutableOrComplain(theString, "CFStringReplaceAll");
  if (s == nullptr) return;
  __CFString* r = __CFStringCast(replacement);
  // Replacing a string with itself changes nothing; a nil replacement empties the string.
  if (r == s) return;
  if (r)
    s->chars.assign(r->chars.begin(), r->chars.end());
  else
    s->chars.clear();
}
