// Property lists: the entry points, validity, deep copies, and the object
// makers that both readers share. The XML reader and writer live in
// CFPropertyList+XML.cpp, the binary reader in CFPropertyList+Binary.cpp.
#include "CFPropertyList.h"

#include <cstring>
#include <string>
#include <vector>

#include "CFArray.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPropertyListInternal.h"
#include "CFStringInternal.h"

namespace {

// Option bits 1 and 2 each make containers mutable, but only bit 2 makes leaves (strings and data)
// mutable. For example, options 1 gives 1 & 3 = 1, so containers are mutable, and 1 & 2 = 0, so
// leaves stay immutable; options 2 or 3 make both mutable.
bool MutableContainers(CFOptionFlags options) { return (options & 3) != 0; }
bool MutableLeaves(CFOptionFlags options) { return (options & 2) != 0; }

// Releases each non-null reference and then empties the vector, so a second call releases nothing.
void ReleaseAll(std::vector<CFTypeRef>& objects) {
  for (CFTypeRef obj : objects)
    if (obj) CFRelease(obj);
  objects.clear();
}

// Recursive check. A null object is invalid. Strings and data pass in every format, while numbers,
// booleans and dates pass in every format except OpenStep. Arrays and dictionaries must sit no
// deeper than kCFPropertyListMaxDepth, where the top container counts as depth 1. Dictionary keys
// must be non-null strings. Any other type fails.
bool IsValid(CFTypeRef obj, CFPropertyListFormat format, CFIndex depth) {
  if (obj == nullptr) return false;
  CFTypeID type = CFGetTypeID(obj);
  if (type == CFStringGetTypeID() || type == CFDataGetTypeID()) return true;
  bool openStep = format == kCFPropertyListOpenStepFormat;
  if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID() || type == CFDateGetTypeID()) return !openStep;
  // depth counts the containers down to this one.
  if (depth > kCFPropertyListMaxDepth) return false;
  // Leaves are accepted before the depth test, so only a container past the limit fails, not a
  // leaf inside the last allowed container.
  if (type == CFArrayGetTypeID()) {
    auto array = static_cast<CFArrayRef>(obj);
    CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i)
      if (!IsValid(CFArrayGetValueAtIndex(array, i), format, depth + 1)) return false;
    return true;
  }
  if (type == CFDictionaryGetTypeID()) {
    auto dict = static_cast<CFDictionaryRef>(obj);
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (CFIndex i = 0; i < count; ++i) {
      if (keys[size_t(i)] == nullptr || CFGetTypeID(keys[size_t(i)]) != CFStringGetTypeID()) return false;
      if (!IsValid(values[size_t(i)], format, depth + 1)) return false;
    }
    return true;
  }
  return false;
}

// Returns a new reference the caller owns, or null if any part fails. Strings and data are copied,
// mutable or not per the options, and the unchanging leaf types are retained. Containers are
// rebuilt from copied children through the makers, which take over the children's references.
CFTypeRef DeepCopy(CFTypeRef obj, CFOptionFlags options, CFIndex depth) {
  if (obj == nullptr) return nullptr;
  CFTypeID type = CFGetTypeID(obj);
  if (type == CFStringGetTypeID()) {
    auto str = static_cast<CFStringRef>(obj);
    return MutableLeaves(options) ? CFStringCreateMutableCopy(nullptr, 0, str) : CFStringCreateCopy(nullptr, str);
  }
  if (type == CFDataGetTypeID()) {
    auto data = static_cast<CFDataRef>(obj);
    return __CFPListMakeData(CFDataGetBytePtr(data), size_t(CFDataGetLength(data)), options);
  }
  if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID() || type == CFDateGetTypeID())
    return CFRetain(obj);  // values that never change
  // One container past the limit makes the whole copy return null, because each parent checks for
  // a null child.
  if (depth > kCFPropertyListMaxDepth) return nullptr;
  std::vector<CFTypeRef> keys, values;
  bool ok = true;
  if (type == CFArrayGetTypeID()) {
    auto array = static_cast<CFArrayRef>(obj);
    CFIndex count = CFArrayGetCount(array);
    values.reserve(size_t(count));
    // The loop stops at the first failed child. The null it pushed is harmless, because ReleaseAll
    // skips nulls.
    for (CFIndex i = 0; i < count && ok; ++i) {
      values.push_back(DeepCopy(CFArrayGetValueAtIndex(array, i), options, depth + 1));
      ok = values.back() != nullptr;
    }
    // The maker releases and clears the values, so nothing is left for the cleanup below on
    // success.
    if (ok) return __CFPListMakeArray(values, options);
  } else if (type == CFDictionaryGetTypeID()) {
    auto dict = static_cast<CFDictionaryRef>(obj);
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> k(static_cast<size_t>(count)), v(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, k.data(), v.data());
    for (CFIndex i = 0; i < count && ok; ++i) {
      CFTypeRef key = k[size_t(i)];
      // Keys are always copied as immutable strings, whatever the options. A null or non-string
      // key aborts the copy.
      ok = key != nullptr && CFGetTypeID(key) == CFStringGetTypeID();
      if (!ok) break;
      keys.push_back(CFStringCreateCopy(nullptr, static_cast<CFStringRef>(key)));
      values.push_back(DeepCopy(v[size_t(i)], options, depth + 1));
      ok = values.back() != nullptr;
    }
    if (ok) return __CFPListMakeDictionary(keys, values, options);
  }
  // Reached when a child failed or the type is none of the above (then both vectors are empty),
  // releasing the copies made so far.
  ReleaseAll(keys);
  ReleaseAll(values);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Object makers: they honour the mutability option and take over (release)
// the references they are given.

CFStringRef __CFPListMakeString(__CFUniChars&& units, CFOptionFlags options) {
  // The units are moved in, so the caller's buffer is consumed either way.
  if (MutableLeaves(options)) return __CFStringCreateMutableWithUnits(std::move(units));
  return __CFStringCreateWithUnits(std::move(units));
}

// The mutable case starts empty and appends, skipping the append when the length is zero.
CFDataRef __CFPListMakeData(const UInt8* bytes, size_t length, CFOptionFlags options) {
  if (!MutableLeaves(options)) return CFDataCreate(nullptr, bytes, CFIndex(length));
  CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
  if (data && length > 0) CFDataAppendBytes(data, bytes, CFIndex(length));
  return data;
}

// Both branches use kCFTypeArrayCallBacks, which retain each item. Releasing the caller's
// references afterwards therefore leaves the array as their only owner. Items keep their order,
// and null entries are skipped when releasing.
CFTypeRef __CFPListMakeArray(const CFTypeRef* values, size_t count, CFOptionFlags options) {
  CFTypeRef result;
  if (MutableContainers(options)) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (size_t i = 0; i < count; ++i) CFArrayAppendValue(array, values[i]);
    result = array;
  } else {
    result = CFArrayCreate(nullptr, const_cast<const void**>(values), CFIndex(count), &kCFTypeArrayCallBacks);
  }
  for (size_t i = 0; i < count; ++i)
    if (values[i]) CFRelease(values[i]);
  return result;
}

// keys[i] pairs with values[i]. The key and value callbacks retain both, so the release loop hands
// ownership to the dictionary.
CFTypeRef __CFPListMakeDictionary(const CFTypeRef* keys, const CFTypeRef* values, size_t count,
                                  CFOptionFlags options) {
  CFTypeRef result;
  if (MutableContainers(options)) {
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // With repeated keys, the mutable dictionary keeps the value set last.
    for (size_t i = 0; i < count; ++i) CFDictionarySetValue(dict, keys[i], values[i]);
    result = dict;
  } else {
    result = CFDictionaryCreate(nullptr, const_cast<const void**>(keys), const_cast<const void**>(values),
                                CFIndex(count), &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  }
  for (size_t i = 0; i < count; ++i) {
    if (keys[i]) CFRelease(keys[i]);
    if (values[i]) CFRelease(values[i]);
  }
  return result;
}

// The vector is cleared after the hand-over, so it no longer holds references that the maker has
// released.
CFTypeRef __CFPListMakeArray(std::vector<CFTypeRef>& values, CFOptionFlags options) {
  CFTypeRef result = __CFPListMakeArray(values.data(), values.size(), options);
  values.clear();
  return result;
}

CFTypeRef __CFPListMakeDictionary(std::vector<CFTypeRef>& keys, std::vector<CFTypeRef>& values,
                                  CFOptionFlags options) {
  // The count comes from keys, so values must be at least as long.
  CFTypeRef result = __CFPListMakeDictionary(keys.data(), values.data(), keys.size(), options);
  keys.clear();
  values.clear();
  return result;
}

// ---------------------------------------------------------------------------
// Entry points

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags mutabilityOption,
                                                  CFStringRef* errorString) {
  // The error is cleared first, so it stays null on success.
  if (errorString) *errorString = nullptr;
  std::string error;
  CFPropertyListRef result = nullptr;
  if (xmlData == nullptr || CFGetTypeID(xmlData) != CFDataGetTypeID()) {
    error = "No data to read a property list from";
  } else {
    const UInt8* bytes = CFDataGetBytePtr(xmlData);
    size_t length = size_t(CFDataGetLength(xmlData));
    // Data starting with the six bytes "bplist" goes to the binary reader. Anything else,
    // including data shorter than six bytes, goes to the XML reader.
    if (length >= 6 && std::memcmp(bytes, "bplist", 6) == 0)
      result = __CFPListReadBinary(bytes, length, mutabilityOption, error);
    else
      result = __CFPListReadXML(bytes, length, mutabilityOption, error);
  }
  if (result == nullptr && errorString) {
    // A reader that failed without a message gets this generic one.
    if (error.empty()) error = "Malformed property list";
    *errorString = __CFStringCreateWithUTF8(error);
  }
  return result;
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef propertyList) {
  // The list is checked against XML format rules from depth 1, so an invalid list yields null
  // without any writing.
  if (!IsValid(propertyList, kCFPropertyListXMLFormat_v1_0, 1)) return nullptr;
  std::string out;
  if (!__CFPListWriteXML(propertyList, out)) return nullptr;
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(out.data()), CFIndex(out.size()));
}

// The allocator is not used; the copy starts at depth 1 like IsValid.
CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption) {
  return DeepCopy(propertyList, mutabilityOption, 1);
}

Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format) {
  // An unknown format is rejected before any object is examined.
  if (format != kCFPropertyListOpenStepFormat && format != kCFPropertyListXMLFormat_v1_0 &&
      format != kCFPropertyListBinaryFormat_v1_0)
    return false;
  return IsValid(plist, format, 1);
}
