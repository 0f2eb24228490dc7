// The CoreFoundation collection helpers: copies between dictionaries, arrays
// and sets, the alphabetical comparator, and records stored as CFData.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CFArray.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFSet.h"
#include "CFString.h"
#include "CFStringText.h"
#include "PascalCarbonCommon.h"

namespace {

// Returns a newly created string, which the caller must release.
CFStringRef S(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

// Texts does not release anything it reads. Any element that is not a string shows as "?", so a
// type mix-up fails visibly.
std::vector<std::string> Texts(CFArrayRef array) {
  std::vector<std::string> out;
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    CFTypeRef v = CFArrayGetValueAtIndex(array, i);
    out.push_back(CFGetTypeID(v) == CFStringGetTypeID() ? PCFSTR(static_cast<CFStringRef>(v)).str() : "?");
  }
  return out;
}

TEST(CollectionHelpers, IndexedCopyKeepsEntriesTogetherInOrder) {
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (const char* k : {"zeta", "alpha", "mid"}) {
    CFStringRef key = S(k);
    CFStringRef value = S((std::string(k) + "-value").c_str());
    CFDictionarySetValue(dict, key, value);
    // The kCFType callbacks make the dictionary retain both key and value, so releasing them here
    // leaves the dictionary as their only owner.
    CFRelease(key);
    CFRelease(value);
  }
  CFArrayRef keys = nullptr;
  CFArrayRef values = nullptr;
  // The function fills both reference arguments, with each value at the same index as its key.
  CFDictionaryCreateIndexedCopy(dict, keys, values);
  // The expected order is the order the keys were set in, not alphabetical.
  EXPECT_EQ(Texts(keys), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(Texts(values), (std::vector<std::string>{"zeta-value", "alpha-value", "mid-value"}));
  // The copies own their values: they outlive the dictionary.
  CFRelease(dict);
  // Reading after the dictionary is gone proves that the arrays retained their elements.
  EXPECT_EQ(Texts(values)[1], "alpha-value");
  CFRelease(keys);
  CFRelease(values);

  // A nil dictionary still yields two empty arrays, which must be released like any others.
  CFDictionaryCreateIndexedCopy(nullptr, keys, values);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(CFArrayGetCount(keys), 0);
  EXPECT_EQ(CFArrayGetCount(values), 0);
  CFRelease(keys);
  CFRelease(values);
}

TEST(CollectionHelpers, SetsAndArrays) {
  // The input repeats "b", so the set built from it below has 3 members, not 4.
  CFMutableArrayRef array = CFStringArray({"b", "a", "b", "c"});
  CFMutableSetRef set = CFSetCreateCopyFromArray(array);
  EXPECT_EQ(CFSetGetCount(set), 3);

  CFMutableArrayRef more = CFStringArray({"c", "d"});
  CFSetAddArray(set, more);
  // Of "c" and "d", only "d" is new, so the count rises from 3 to 4.
  EXPECT_EQ(CFSetGetCount(set), 4);
  CFStringRef d = S("d");
  EXPECT_TRUE(CFSetContainsValue(set, d));
  CFRelease(d);

  CFMutableArrayRef back = CFArrayCreateCopyFromSet(set);
  EXPECT_EQ(CFArrayGetCount(back), 4);
  // Appending succeeds only because the copy is a mutable array.
  CFArrayAppendValue(back, CFArrayGetValueAtIndex(array, 0));  // mutable
  CFRelease(back);

  // Nil gives empty, new collections; adding nil changes nothing.
  CFSetAddArray(set, nullptr);
  // A nil set is ignored, and so is a nil array on the line above. The count stays at 4.
  CFSetAddArray(nullptr, array);
  EXPECT_EQ(CFSetGetCount(set), 4);
  CFMutableSetRef emptySet = CFSetCreateCopyFromArray(nullptr);
  CFMutableArrayRef emptyArray = CFArrayCreateCopyFromSet(nullptr);
  EXPECT_EQ(CFSetGetCount(emptySet), 0);
  EXPECT_EQ(CFArrayGetCount(emptyArray), 0);
  CFRelease(emptySet);
  CFRelease(emptyArray);
  CFRelease(set);
  CFRelease(more);
  CFRelease(array);
}

TEST(CollectionHelpers, AlphaOrderComparatorNeverAnswersEqual) {
  CFStringRef apple = S("apple");
  CFStringRef banana = S("Banana");
  CFStringRef apple2 = S("APPLE");
  // The order ignores case. "apple" sorts before "Banana", although 'B' precedes 'a' in ASCII.
  EXPECT_EQ(CFArrayCompareAlphaOrder(apple, banana, nullptr), kCFCompareLessThan);
  EXPECT_EQ(CFArrayCompareAlphaOrder(banana, apple, nullptr), kCFCompareGreaterThan);
  // Strings that are equal, or equal except for case, give GreaterThan, never EqualTo.
  EXPECT_EQ(CFArrayCompareAlphaOrder(apple, apple2, nullptr), kCFCompareGreaterThan);
  EXPECT_EQ(CFArrayCompareAlphaOrder(apple, apple, nullptr), kCFCompareGreaterThan);
  // Values that are no strings count as the empty string.
  SInt32 n = 7;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &n);
  // A number, or nil on the next line, in the first argument still gives GreaterThan.
  EXPECT_EQ(CFArrayCompareAlphaOrder(number, apple, nullptr), kCFCompareGreaterThan);
  EXPECT_EQ(CFArrayCompareAlphaOrder(nullptr, apple, nullptr), kCFCompareGreaterThan);
  CFRelease(number);

  CFMutableArrayRef array = CFStringArray({"pear", "Apple", "fig", "banana", "Cherry"});
  // Sorting with the comparator interleaves upper and lower case by letter, as the expected result
  // shows.
  CFArraySortValues(array, CFRangeMake(0, CFArrayGetCount(array)), CFArrayCompareAlphaOrder, nullptr);
  EXPECT_EQ(Texts(array), (std::vector<std::string>{"Apple", "banana", "Cherry", "fig", "pear"}));
  CFRelease(array);
  CFRelease(apple);
  CFRelease(banana);
  CFRelease(apple2);
}

TEST(CollectionHelpers, StoredRecordsAreCopiedOnlyAtTheirExactSize) {
  // A 1408-byte record between guard bytes.
  struct Guarded {
    // The 16 bytes on each side are guards that detect any write outside the record.
    UInt8 before[16];
    UInt8 record[1408];
    UInt8 after[16];
  } target;
  std::vector<UInt8> bytes(1408);
  // The pattern runs 1 to 251 and repeats (i = 250 gives 251, i = 251 gives 1). It is never zero,
  // so a zeroed or shifted copy fails the memcmp.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = UInt8(i % 251 + 1);
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  CFStringRef key = S("FTPServers");
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(dict, key, data);

  // All 1440 bytes start as 0xEE, so the guards show whether anything was written beyond the
  // 1408-byte record.
  std::memset(&target, 0xEE, sizeof target);
  // The requested size equals the stored data's length, so the copy succeeds.
  EXPECT_TRUE(CFDictionaryGetPointerValue(dict, key, target.record, sizeof target.record));
  EXPECT_EQ(std::memcmp(target.record, bytes.data(), bytes.size()), 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(target.before[i], 0xEE);
    EXPECT_EQ(target.after[i], 0xEE);
  }

  // Data of another size (a record written by another build, a hand-edited
  // file), a value that is no data, a missing key: nothing is copied.
  std::memset(&target, 0xEE, sizeof target);
  // Asking for 1000 bytes (fewer than 1408) or 2000 bytes (more) both fail, because only an exact
  // size match is copied.
  EXPECT_FALSE(CFDictionaryGetPointerValue(dict, key, target.record, 1000));
  EXPECT_FALSE(CFDictionaryGetPointerValue(dict, key, target.record, 2000));
  CFStringRef other = S("other");
  EXPECT_FALSE(CFDictionaryGetPointerValue(dict, other, target.record, sizeof target.record));
  CFDictionarySetValue(dict, other, key);
  // Key "other" now maps to a string, not to data, so nothing is copied.
  EXPECT_FALSE(CFDictionaryGetPointerValue(dict, other, target.record, sizeof target.record));
  EXPECT_FALSE(CFDictionaryGetPointerValue(nullptr, key, target.record, sizeof target.record));
  EXPECT_FALSE(CFDataGetPointerValue(nullptr, target.record, sizeof target.record));
  // Every failed call above left the record untouched. No partial copy happened.
  for (UInt8 b : target.record) ASSERT_EQ(b, 0xEE);

  // The data-level helper keeps the same exact-size rule as the dictionary lookup.
  EXPECT_TRUE(CFDataGetPointerValue(data, target.record, sizeof target.record));
  EXPECT_EQ(std::memcmp(target.record, bytes.data(), bytes.size()), 0);
  CFRelease(other);
  CFRelease(dict);
  CFRelease(key);
  CFRelease(data);
}

}  // namespace
