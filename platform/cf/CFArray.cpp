/*
 * Implements CFArray as a vector of value pointers, together with plumbing shared by the
 * collections: range, list and capacity checks that print "function: what" to stderr and return
 * false, per-element description, a stable merge sort, and callbacks for CF types. Each array
 * copies its callbacks when it is created. Values pass through Retain as they come in and Release
 * as they go out. Every public function first resolves its argument through ArrayChecks::Of for
 * reads or MutableOf for changes, and a nil result ends the call. Range checks come next, and any
 * replacement goes through Replace so that releases run only once the vector is consistent.
 */
#include "CFArray.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "CFCollectionInternal.h"
#include "CFStringInternal.h"
#include "CFString.h"

// ---------------------------------------------------------------------------
// Plumbing shared by the collections.

void __CFCollectionDiag(const char* function, const char* what) {
  std::fprintf(stderr, "%s: %s\n", function, what);
}

// The test is written as length > count - location so that location + length cannot overflow. With
// count 5, {3,2} passes and {3,3} fails because 3 > 2. The empty range {5,0} at the end passes.
bool __CFCheckRange(CFRange range, CFIndex count, const char* function) {
  if (range.location < 0 || range.length < 0 || range.location > count ||
      range.length > count - range.location) {
    __CFCollectionDiag(function, "range outside the collection");
    return false;
  }
  return true;
}

// A zero count with no list passes, a positive count needs a list, and a negative count always
// fails.
bool __CFCheckList(CFIndex count, bool listGiven, const char* function, const char* what) {
  if (count < 0 || (count > 0 && !listGiven)) {
    __CFCollectionDiag(function, what);
    return false;
  }
  return true;
}

// Only the sign is checked; callers do not keep the capacity.
bool __CFCheckCapacity(CFIndex capacity, const char* function) {
  if (capacity < 0) {
    __CFCollectionDiag(function, "negative capacity");
    return false;
  }
  return true;
}

std::string __CFAddressText(const void* p) {
  char buf[32];
  // A "%p" rendering fits easily in 32 bytes, and snprintf truncates anything longer.
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

namespace {

constexpr int kMaxDescribeDepth = 64;
// This counts the live __CFDescribeDepth guards on this thread only, so separate threads
// describing at once do not add to each other's depth.
thread_local int gDescribeDepth = 0;

std::string UTF8OfString(CFStringRef s) { return __CFStringGetCStringUTF8(s); }

}  // namespace

// The guard is RAII: constructing it counts one level and destroying it uncounts that level.
// tooDeep is true once more than 64 guards are alive at the same time on this thread.
__CFDescribeDepth::__CFDescribeDepth() { ++gDescribeDepth; }
__CFDescribeDepth::~__CFDescribeDepth() { --gDescribeDepth; }
bool __CFDescribeDepth::tooDeep() const { return gDescribeDepth > kMaxDescribeDepth; }

// The null check comes after the callback check, so with no callback even a null value prints as
// its address in angle brackets. Any other callback's string is converted to UTF-8 and released,
// and a nil result also falls back to the address.
std::string __CFDescribeElement(const void* value, __CFCopyDescriptionFn copyDescription) {
  if (copyDescription == nullptr) return "<" + __CFAddressText(value) + ">";
  if (value == nullptr) return "(null)";
  // The standard callbacks describe CF objects: ask the object directly.
  if (copyDescription == CFCopyDescription) return CFObj(value)->Describe();
  CFStringRef text = copyDescription(value);
  std::string result = text ? UTF8OfString(text) : "<" + __CFAddressText(value) + ">";
  if (text) CFRelease(text);
  return result;
}

// Each pass merges runs of one width from one array into the other and then swaps the two. For n =
// 5, widths 1, 2 and 4 give three passes, so the result ends in the buffer and is copied back.
// Nothing is sorted for fewer than two values or a nil array or comparator.
void __CFMergeSort(const void** values, CFIndex n, CFComparatorFunction comparator,
                   void* context) {
  if (n < 2 || values == nullptr || comparator == nullptr) return;
  std::vector<const void*> buffer(static_cast<size_t>(n));
  const void** from = values;
  const void** to = buffer.data();
  // Bottom-up: runs of width 1, 2, 4, ... are merged from one array into the other.
  for (CFIndex width = 1; width < n; width *= 2) {
    for (CFIndex lo = 0; lo < n; lo += 2 * width) {
      // Both mid and hi are clamped to n, so the last run of a pass can be short or empty. For n =
      // 5 and width 2, lo 4 gives mid 5 and hi 5, and value 4 is just copied across.
      CFIndex mid = lo + width < n ? lo + width : n;
      CFIndex hi = lo + 2 * width < n ? lo + 2 * width : n;
      CFIndex i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // The right-hand value goes first only when strictly before: stable.
        if (comparator(from[j], from[i], context) < 0)
          to[k++] = from[j++];
        else
          to[k++] = from[i++];
      }
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    // After the swap, from names the array that holds this pass's merged output.
    std::swap(from, to);
  }
  // An odd number of passes leaves the result in the buffer.
  if (from != values)
    for (CFIndex i = 0; i < n; ++i) values[i] = from[i];
}

// These callbacks ignore the allocator for retain and release. Strings are copied rather than
// retained.
const void* __CFTypeCollectionRetain(CFAllocatorRef, const void* value) { return CFRetain(value); }
void __CFTypeCollectionRelease(CFAllocatorRef, const void* value) { CFRelease(value); }
const void* __CFStringCollectionCopy(CFAllocatorRef allocator, const void* value) {
  return CFStringCreateCopy(allocator, static_cast<CFStringRef>(value));
}

// ---------------------------------------------------------------------------
// CFArray

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, __CFTypeCollectionRetain,
                                                __CFTypeCollectionRelease, CFCopyDescription,
                                                CFEqual};

// The callbacks start zeroed. With none given, values are stored as raw pointers, compared only by
// identity and described by their address.
struct __CFArray : __CFRuntimeBase {
  static constexpr const char* kImmutable = "immutable array, not changed";

  __CFArray(CFAllocatorRef alloc, const CFArrayCallBacks* cb, bool isMutable)
      : __CFRuntimeBase(kCFTypeIDArray), allocator(alloc), mutableArray(isMutable) {
    if (cb != nullptr) callBacks = *cb;
  }

  // Values are swapped out first, so release callbacks run against an already empty array.
  ~__CFArray() override {
    std::vector<const void*> old;
    old.swap(values);
    for (const void* v : old) Release(v);
  }

  // Whatever the retain callback returns is what gets stored, which is the copy for the string
  // callbacks.
  const void* Retain(const void* v) const { return callBacks.retain ? callBacks.retain(allocator, v) : v; }
  void Release(const void* v) const {
    if (callBacks.release) callBacks.release(allocator, v);
  }
  // Identical pointers count as equal even without an equal callback.
  bool ValuesEqual(const void* a, const void* b) const {
    return a == b || (callBacks.equal != nullptr && callBacks.equal(a, b));
  }

  // Arrays are equal when they have the same count and pairwise-equal values, judged by this
  // array's own equal callback.
  bool Equal(const __CFRuntimeBase* other) const override {
    auto* o = static_cast<const __CFArray*>(other);
    if (o->values.size() != values.size()) return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (!ValuesEqual(values[i], o->values[i])) return false;
    return true;
  }
  // Hashing only the count keeps hashes consistent with Equal, because equal arrays always have
  // equal counts.
  CFHashCode Hash() const override { return CFHashCode(values.size()); }

  // Each line of the description reads "index : element".
  std::string Describe() const override {
    return __CFDescribeCollection("CFArray", this, mutableArray, CFIndex(values.size()), "values", [&](auto add) {
      for (size_t i = 0; i < values.size(); ++i)
        add(std::to_string(i) + " : " + __CFDescribeElement(values[i], callBacks.copyDescription));
    });
  }

  // This allocator is the one passed to every retain and release callback.
  CFAllocatorRef allocator;
  CFArrayCallBacks callBacks{0, nullptr, nullptr, nullptr, nullptr};
  // ArrayChecks names this field, so MutableOf can turn away immutable arrays.
  bool mutableArray;
  std::vector<const void*> values;
};

namespace {

using ArrayChecks = __CFTypeChecks<__CFArray, CFMutableArrayRef, kCFTypeIDArray, &__CFArray::mutableArray>;

CFIndex CountOf(const __CFArray* a) { return CFIndex(a->values.size()); }

// Replaces the values in range with newCount new ones: the new values are
// retained first, the old ones released last, once the array is consistent.
void Replace(__CFArray* a, CFRange range, const void** newValues, CFIndex newCount) {
  // With [A,B,C], range {1,1} and new values [X,Y]: X and Y are retained first and [B] is saved.
  // The lengths differ, so B is erased and X,Y inserted, giving [A,X,Y,C]. Only then is B
  // released.
  std::vector<const void*> incoming;
  incoming.reserve(size_t(newCount));
  for (CFIndex i = 0; i < newCount; ++i) incoming.push_back(a->Retain(newValues[i]));
  auto first = a->values.begin() + range.location;
  // The outgoing values are saved before erase and insert invalidate the iterators.
  std::vector<const void*> outgoing(first, first + range.length);
  if (range.length == newCount) {
    std::copy(incoming.begin(), incoming.end(), first);
  } else {
    a->values.erase(first, first + range.length);
    a->values.insert(a->values.begin() + range.location, incoming.begin(), incoming.end());
  }
  for (const void* v : outgoing) a->Release(v);
}

CFMutableArrayRef NewArray(CFAllocatorRef allocator, const CFArrayCallBacks* cb, bool isMutable,
                           const void* const* values, CFIndex count) {
  auto* a = new (std::nothrow) __CFArray(allocator, cb, isMutable);
  if (a == nullptr) return nullptr;
  try {
    // Reserving up front means the push_back loop below never reallocates, so the only allocation
    // failure is caught here.
    a->values.reserve(size_t(count));
  } catch (const std::exception&) {
    __CFCollectionDiag("CFArrayCreate", "out of memory");
    delete a;
    return nullptr;
  }
  for (CFIndex i = 0; i < count; ++i) a->values.push_back(a->Retain(values[i]));
  return ArrayChecks::Ref(a);
}

}  // namespace

CFTypeID CFArrayGetTypeID() { return kCFTypeIDArray; }

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
  if (!__CFCheckList(numValues, values != nullptr, "CFArrayCreate", "bad value list")) return nullptr;
  return NewArray(allocator, callBacks, false, values, numValues);
}

// The copy keeps the source's callbacks, which retain each value once more for the new array.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef theArray) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayCreateCopy");
  if (a == nullptr) return nullptr;
  return NewArray(allocator, &a->callBacks, false, a->values.data(), CountOf(a));
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks) {
  if (!__CFCheckCapacity(capacity, "CFArrayCreateMutable")) return nullptr;
  // The capacity is checked and then dropped, and the array starts empty.
  return NewArray(allocator, callBacks, true, nullptr, 0);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                           CFArrayRef theArray) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayCreateMutableCopy");
  // A negative capacity returns nil here without a diagnostic.
  if (a == nullptr || capacity < 0) return nullptr;
  return NewArray(allocator, &a->callBacks, true, a->values.data(), CountOf(a));
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayGetCount");
  return a ? CountOf(a) : 0;
}

CFIndex CFArrayGetCountOfValue(CFArrayRef theArray, CFRange range, const void* value) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayGetCountOfValue");
  if (a == nullptr || !__CFCheckRange(range, CountOf(a), "CFArrayGetCountOfValue")) return 0;
  CFIndex n = 0;
  // The loop is also bounded by the current count, in case the equal callback shrinks the array.
  for (CFIndex i = range.location; i < range.location + range.length && i < CountOf(a); ++i)
    if (a->ValuesEqual(a->values[size_t(i)], value)) ++n;
  return n;
}

Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value) {
  return CFArrayGetFirstIndexOfValue(theArray, range, value) != kCFNotFound;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayGetValueAtIndex");
  if (a == nullptr) return nullptr;
  if (idx < 0 || idx >= CountOf(a)) {
    __CFCollectionDiag("CFArrayGetValueAtIndex", "index outside the array");
    return nullptr;
  }
  return a->values[size_t(idx)];
}

void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayGetValues");
  if (a == nullptr || values == nullptr || !__CFCheckRange(range, CountOf(a), "CFArrayGetValues"))
    return;
  // The caller's buffer must hold range.length pointers. The values are not retained.
  for (CFIndex i = 0; i < range.length; ++i) values[i] = a->values[size_t(range.location + i)];
}

void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier,
                          void* context) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayApplyFunction");
  if (a == nullptr || applier == nullptr ||
      !__CFCheckRange(range, CountOf(a), "CFArrayApplyFunction"))
    return;
  // The count is read again each time: an applier that shrinks the array
  // ends the walk early instead of reading past it.
  for (CFIndex i = range.location; i < range.location + range.length && i < CountOf(a); ++i)
    applier(a->values[size_t(i)], context);
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayGetFirstIndexOfValue");
  if (a == nullptr || !__CFCheckRange(range, CountOf(a), "CFArrayGetFirstIndexOfValue"))
    return kCFNotFound;
  for (CFIndex i = range.location; i < range.location + range.length && i < CountOf(a); ++i)
    if (a->ValuesEqual(a->values[size_t(i)], value)) return i;
  return kCFNotFound;
}

CFIndex CFArrayGetLastIndexOfValue(CFArrayRef theArray, CFRange range, const void* value) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayGetLastIndexOfValue");
  if (a == nullptr || !__CFCheckRange(range, CountOf(a), "CFArrayGetLastIndexOfValue"))
    return kCFNotFound;
  // This walks backward from the end of the range. An empty range starts at location - 1 and finds
  // nothing.
  for (CFIndex i = range.location + range.length - 1; i >= range.location; --i)
    if (i < CountOf(a) && a->ValuesEqual(a->values[size_t(i)], value)) return i;
  return kCFNotFound;
}

// This needs the range sorted by comparator and returns the insertion point, or range.location on
// bad input. For [1,3,3,5] and value 3, it halves from 0..4 to 0..2, then 0..1, then 1..1, and
// returns 1. For value 6 it returns 4.
CFIndex CFArrayBSearchValues(CFArrayRef theArray, CFRange range, const void* value,
                             CFComparatorFunction comparator, void* context) {
  __CFArray* a = ArrayChecks::Of(theArray, "CFArrayBSearchValues");
  if (a == nullptr || !__CFCheckRange(range, CountOf(a), "CFArrayBSearchValues"))
    return range.location;
  if (comparator == nullptr) return range.location;
  // The first position whose value is not before the one sought.
  CFIndex lo = range.location, hi = range.location + range.length;
  while (lo < hi) {
    CFIndex mid = lo + (hi - lo) / 2;
    if (comparator(a->values[size_t(mid)], value, context) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value) {
  __CFArray* a = ArrayChecks::MutableOf(theArray, "CFArrayAppendValue");
  if (a == nullptr) return;
  a->values.push_back(a->Retain(value));
}

namespace {

// The array to change at idx, which may be its end; nil for an index outside
// it (with a diagnostic naming function).
__CFArray* MutableArrayUpTo(CFMutableArrayRef theArray, CFIndex idx, const char* function) {
  // Unlike a lookup, an index equal to the count passes, so callers may act at the end of the
  // array.
  __CFArray* a = ArrayChecks::MutableOf(theArray, function);
  if (a == nullptr || (idx >= 0 && idx <= CountOf(a))) return a;
  __CFCollectionDiag(function, "index outside the array");
  return nullptr;
}

}  // namespace

// An index equal to the count makes this an append.
void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
  __CFArray* a = MutableArrayUpTo(theArray, idx, "CFArrayInsertValueAtIndex");
  if (a == nullptr) return;
  a->values.insert(a->values.begin() + idx, a->Retain(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
  __CFArray* a = MutableArrayUpTo(theArray, idx, "CFArraySetValueAtIndex");
  if (a == nullptr) return;
  const void* v = value;
  // At the end of the array the range is empty, so setting a value appends it. Anywhere else, one
  // value is replaced.
  Replace(a, CFRangeMake(idx, idx == CountOf(a) ? 0 : 1), &v, 1);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
  __CFArray* a = ArrayChecks::MutableOf(theArray, "CFArrayRemoveValueAtIndex");
  if (a == nullptr) return;
  if (idx < 0 || idx >= CountOf(a)) {
    __CFCollectionDiag("CFArrayRemoveValueAtIndex", "index outside the array");
    return;
  }
  const void* old = a->values[size_t(idx)];
  // The value is erased before it is released, so the release callback never sees the array still
  // holding it.
  a->values.erase(a->values.begin() + idx);
  a->Release(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
  __CFArray* a = ArrayChecks::MutableOf(theArray, "CFArrayRemoveAllValues");
  if (a == nullptr) return;
  // The values are swapped out first, for the same reason as in the destructor.
  std::vector<const void*> old;
  old.swap(a->values);
  for (const void* v : old) a->Release(v);
}

void CFArrayReplaceValues(CFMutableArrayRef theArray, CFRange range, const void** newValues,
                          CFIndex newCount) {
  __CFArray* a = ArrayChecks::MutableOf(theArray, "CFArrayReplaceValues");
  if (a == nullptr || !__CFCheckRange(range, CountOf(a), "CFArrayReplaceValues")) return;
  // A negative count, or values promised but not given, changes nothing.
  if (newCount < 0 || (newCount > 0 && newValues == nullptr)) {
    __CFCollectionDiag("CFArrayReplaceValues", "bad value list");
    return;
  }
  Replace(a, range, newValues, newCount);
}

void CFArrayExchangeValuesAtIndices(CFMutableArrayRef theArray, CFIndex idx1, CFIndex idx2) {
  __CFArray* a = ArrayChecks::MutableOf(theArray, "CFArrayExchangeValuesAtIndices");
  if (a == nullptr) return;
  if (idx1 < 0 || idx1 >= CountOf(a) || idx2 < 0 || idx2 >= CountOf(a)) {
    __CFCollectionDiag("CFArrayExchangeValuesAtIndices", "index outside the array");
    return;
  }
  // The same values stay in the array, so nothing is retained or released.
  std::swap(a->values[size_t(idx1)], a->values[size_t(idx2)]);
}

void CFArraySortValues(CFMutableArrayRef theArray, CFRange range, CFComparatorFunction comparator,
                       void* context) {
  __CFArray* a = ArrayChecks::MutableOf(theArray, "CFArraySortValues");
  if (a == nullptr || !__CFCheckRange(range, CountOf(a), "CFArraySortValues")) return;
  if (comparator == nullptr || range.length < 2) return;
  // Sorted in a copy: a comparator that touches the array sees it unchanged.
  std::vector<const void*> part(a->values.begin() + range.location,
                                a->values.begin() + range.location + range.length);
  __CFMergeSort(part.data(), CFIndex(part.size()), comparator, context);
  // If the comparator shrank the array below the range, the sorted copy is thrown away.
  if (range.location + range.length <= CountOf(a))
    std::copy(part.begin(), part.end(), a->values.begin() + range.location);
}

void CFArrayAppendArray(CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange) {
  __CFArray* a = ArrayChecks::MutableOf(theArray, "CFArrayAppendArray");
  __CFArray* other = ArrayChecks::Of(otherArray, "CFArrayAppendArray");
  if (a == nullptr || other == nullptr ||
      !__CFCheckRange(otherRange, CountOf(other), "CFArrayAppendArray"))
    return;
  // Copied first, since other may be the array itself.
  std::vector<const void*> incoming(other->values.begin() + otherRange.location,
                                    other->values.begin() + otherRange.location + otherRange.length);
  // Appending is a replacement of the empty range at the end, so each value is retained once more.
  Replace(a, CFRangeMake(CountOf(a), 0), incoming.data(), CFIndex(incoming.size()));
}
