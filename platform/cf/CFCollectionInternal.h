// Internal to the platform library: what the CF collections share — argument
// checks with their diagnostics, element descriptions, the stable merge sort
// and the insertion-ordered hash table behind dictionaries, sets and bags.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "CFRuntime.h"

// One diagnostic line on standard error: "<function>: <what>".
void __CFCollectionDiag(const char* function, const char* what);

// The object as T when it is of the expected type. Nil gives nil quietly; an
// object of another type gives nil and a diagnostic.
template <typename T>
T* __CFCheckedCast(CFTypeRef cf, CFTypeID type, const char* function) {
  if (cf == nullptr) return nullptr;
  T* obj = CFCast<T>(cf, type);
  if (obj == nullptr) __CFCollectionDiag(function, "object of another type");
  return obj;
}

// As __CFCheckedCast, for a change: an immutable object (its flag false) also
// gives nil, with the diagnostic given.
template <typename T, typename Owner>
T* __CFCheckedMutableCast(T* obj, bool Owner::*mutableFlag, const char* function, const char* immutable) {
  if (obj != nullptr && !(obj->*mutableFlag)) {
    __CFCollectionDiag(function, immutable);
    return nullptr;
  }
  return obj;
}

// The argument checks of the functions of one CF type T: Of gives the T behind
// a reference (nil, with a diagnostic naming the function, for another type);
// MutableOf also refuses a T whose flag says it is immutable, with the
// diagnostic T::kImmutable; Ref gives a T back as the reference callers hold;
// Copy and MutableCopy copy the T behind a reference through T::Copy.
template <typename T, typename MutableRef, CFTypeID Type, auto MutableFlag>
struct __CFTypeChecks {
  static T* Of(CFTypeRef cf, const char* function) { return __CFCheckedCast<T>(cf, Type, function); }
  static T* MutableOf(CFTypeRef cf, const char* function) {
    return __CFCheckedMutableCast(Of(cf, function), MutableFlag, function, T::kImmutable);
  }
  static MutableRef Ref(T* obj) { return reinterpret_cast<MutableRef>(static_cast<__CFRuntimeBase*>(obj)); }
  static MutableRef Copy(CFAllocatorRef allocator, CFTypeRef cf, const char* function) {
    T* src = Of(cf, function);
    return src ? Ref(src->Copy(allocator, false)) : nullptr;
  }
  static MutableRef MutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFTypeRef cf, const char* function) {
    T* src = Of(cf, function);
    return src && capacity >= 0 ? Ref(src->Copy(allocator, true)) : nullptr;
  }
};

// True when range lies within [0, count]; writes a diagnostic otherwise.
bool __CFCheckRange(CFRange range, CFIndex count, const char* function);

// True when a list of count entries is sound: count not negative, and the
// list there when count is not zero. Writes "<function>: <what>" otherwise.
bool __CFCheckList(CFIndex count, bool listGiven, const char* function, const char* what);

// True when capacity is not negative; writes a diagnostic otherwise.
bool __CFCheckCapacity(CFIndex capacity, const char* function);

// A new empty mutable collection T(allocator, callbacks..., true), or nil for
// a negative capacity or no memory.
template <typename T, typename... CallBacks>
T* __CFNewMutableCollection(const char* function, CFIndex capacity, CFAllocatorRef allocator,
                            const CallBacks*... callBacks) {
  if (!__CFCheckCapacity(capacity, function)) return nullptr;
  return new (std::nothrow) T(allocator, callBacks..., true);
}

// A new immutable collection T(allocator, callBacks, false) holding the
// values, each put in by add(collection, value); nil for a bad list.
template <typename T, typename CallBacks, typename Add>
T* __CFNewFilledCollection(const char* function, CFAllocatorRef allocator, const CallBacks* callBacks,
                           const void** values, CFIndex count, Add add) {
  if (!__CFCheckList(count, values != nullptr, function, "bad value list")) return nullptr;
  T* collection = new (std::nothrow) T(allocator, callBacks, false);
  if (collection == nullptr) return nullptr;
  for (CFIndex i = 0; i < count; ++i) add(collection, values[i]);
  return collection;
}

// The description of one element: through its copy-description callback when
// there is one, the CF object's own description for the standard callbacks,
// the address otherwise. Nesting deeper than a fixed limit is shown as "...",
// so a hostile nest of collections cannot exhaust the stack.
typedef CFStringRef (*__CFCopyDescriptionFn)(const void* value);
std::string __CFDescribeElement(const void* value, __CFCopyDescriptionFn copyDescription);

// Keeps the depth of nested descriptions; false when too deep.
class __CFDescribeDepth {
 public:
  __CFDescribeDepth();
  ~__CFDescribeDepth();
  bool tooDeep() const;
  __CFDescribeDepth(const __CFDescribeDepth&) = delete;
  __CFDescribeDepth& operator=(const __CFDescribeDepth&) = delete;
};

std::string __CFAddressText(const void* p);

// "<name address [mutable]>{count = n, items = (" and then one line an item:
// eachItem(add) calls add(line) for each; "..." in place of the items when
// nested too deep.
template <typename EachItem>
std::string __CFDescribeCollection(const char* name, const void* self, bool isMutable, CFIndex count,
                                   const char* items, EachItem eachItem) {
  __CFDescribeDepth depth;
  std::string s = std::string("<") + name + " " + __CFAddressText(self) + " [" +
                  (isMutable ? "mutable" : "immutable") + "]>{count = " + std::to_string(count) + ", " +
                  items + " = (";
  if (depth.tooDeep()) return s + "...)}";
  bool any = false;
  eachItem([&](const std::string& line) {
    s += "\n\t" + line;
    any = true;
  });
  return s + (any ? "\n)}" : ")}");
}

// Stable merge sort of n values: a later value moves before an earlier one only
// when comparator(later, earlier, context) < 0. Never reads outside the values,
// whatever the comparator answers.
void __CFMergeSort(const void** values, CFIndex n, CFComparatorFunction comparator, void* context);

// The standard callbacks on CF objects.
const void* __CFTypeCollectionRetain(CFAllocatorRef allocator, const void* value);
void __CFTypeCollectionRelease(CFAllocatorRef allocator, const void* value);
const void* __CFStringCollectionCopy(CFAllocatorRef allocator, const void* value);

// Hash table over entries kept in insertion order. Entries are looked up by
// hash and an equality callback (nil: identity); removal leaves a hole that
// is compacted away later, so enumeration order is never disturbed.
class __CFOrderedHash {
 public:
  typedef Boolean (*EqualFn)(const void*, const void*);
  typedef CFHashCode (*HashFn)(const void*);

  struct Entry {
    const void* key;
    const void* value;
    CFHashCode hash;
    CFIndex count;  // occurrences (bags); 1 otherwise
    bool live;
  };

  __CFOrderedHash(EqualFn equal, HashFn hash) : equal_(equal), hash_(hash) {}

  CFHashCode HashOf(const void* key) const {
    return hash_ ? hash_(key) : CFHashCode(reinterpret_cast<uintptr_t>(key));
  }
  bool KeysEqual(const void* stored, const void* candidate) const {
    return stored == candidate || (equal_ != nullptr && equal_(stored, candidate));
  }

  // Position in Entries() of the live entry whose key equals key, or -1.
  CFIndex Find(const void* key) const;
  // Appends an entry whose key is known to be absent; returns its position.
  CFIndex Insert(const void* key, const void* value, CFHashCode hash, CFIndex count = 1);
  // Gives the entry at pos a new key (an equal one) in place.
  void Rekey(CFIndex pos, const void* key);
  // Marks the entry at pos removed. Positions of other entries may change.
  void Erase(CFIndex pos);
  // Moves the live entries out, in order, and empties the table.
  std::vector<Entry> TakeAll();

  CFIndex Count() const { return live_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  Entry& At(CFIndex pos) { return entries_[size_t(pos)]; }

  // The live entry whose key equals key, or nil.
  const Entry* Lookup(const void* key) const {
    CFIndex pos = Find(key);
    return pos < 0 ? nullptr : &entries_[size_t(pos)];
  }

  // Calls fn(entry) with a copy of each live entry, in order. By position,
  // checked each time: an fn that changes the table may see an incomplete
  // walk, but nothing is read outside it.
  template <typename Fn>
  void ForEachLive(Fn fn) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].live) continue;
      const Entry e = entries_[i];
      fn(e);
    }
  }

 private:
  void Rebuild(size_t minSlots);
  size_t SlotOf(CFHashCode hash) const;

  EqualFn equal_;
  HashFn hash_;
  std::vector<Entry> entries_;
  std::vector<CFIndex> slots_;  // -1 empty, -2 removed, else position in entries_
  CFIndex live_ = 0;
  size_t usedSlots_ = 0;  // slots that are not empty (live or removed)
};

// What sets and bags share: values in an ordered hash table, each distinct
// value held once through the retain and release callbacks.
template <typename CallBacks>
struct __CFHashedValues : __CFRuntimeBase {
  __CFHashedValues(CFTypeID type, CFAllocatorRef alloc, const CallBacks* cb, bool isMutable)
      : __CFRuntimeBase(type),
        allocator(alloc),
        callBacks(cb ? *cb : CallBacks{}),
        mutableValues(isMutable),
        table(callBacks.equal, callBacks.hash) {}

  ~__CFHashedValues() override { RemoveAll(); }

  const void* Retain(const void* v) const { return callBacks.retain ? callBacks.retain(allocator, v) : v; }
  void Release(const void* v) const {
    if (callBacks.release) callBacks.release(allocator, v);
  }

  // Adds a value known to be absent.
  void Insert(const void* value, CFIndex count) {
    const void* v = Retain(value);
    table.Insert(v, v, table.HashOf(v), count);
  }
  // Puts an equal value in place of the one at pos.
  void Replace(CFIndex pos, const void* value) {
    const void* incoming = Retain(value);
    const void* old = table.At(pos).key;
    table.Rekey(pos, incoming);
    Release(old);
  }
  void RemoveAt(CFIndex pos) {
    const void* old = table.At(pos).key;
    table.Erase(pos);
    Release(old);
  }
  void RemoveAll() {
    for (const auto& e : table.TakeAll()) Release(e.key);
  }

  // The stored value equal to candidate, put in *value (when given).
  bool GetValueIfPresent(const void* candidate, const void** value) const {
    const __CFOrderedHash::Entry* e = table.Lookup(candidate);
    if (e == nullptr) return false;
    if (value != nullptr) *value = e->key;
    return true;
  }

  CFAllocatorRef allocator;
  CallBacks callBacks;
  bool mutableValues;
  __CFOrderedHash table;
};
