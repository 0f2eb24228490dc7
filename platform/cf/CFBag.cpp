/*
 * Keeps a counted multiset of opaque values: each distinct value, matched through the callbacks'
 * equality and hash, is one table entry carrying its number of occurrences, and total sums those
 * counts. Each public function resolves the reference through BagChecks, with MutableOf for
 * changing calls, and yields nothing, zero or false when that fails. Adding raises an existing
 * entry's count or inserts a new entry. Removing lowers the count and drops the entry at zero, so
 * the paths here leave every live entry with a count of one or more.
 */
#include "CFBag.h"

#include <new>

#include "CFCollectionInternal.h"
#include "CFString.h"

const CFBagCallBacks kCFTypeBagCallBacks = {
    0, __CFTypeCollectionRetain, __CFTypeCollectionRelease, CFCopyDescription, CFEqual, CFHash};

// Each distinct value is one entry of the table, with its number of occurrences.
struct __CFBag : __CFHashedValues<CFBagCallBacks> {
  static constexpr const char* kImmutable = "immutable bag, not changed";

  __CFBag(CFAllocatorRef alloc, const CFBagCallBacks* cb, bool isMutable)
      : __CFHashedValues(kCFTypeIDBag, alloc, cb, isMutable) {}

  // Rebuilds the bag by adding each live entry with its count, so the copy's total is recomputed
  // by Add; gives null if allocation fails.
  __CFBag* Copy(CFAllocatorRef alloc, bool isMutable) const {
    auto* b = new (std::nothrow) __CFBag(alloc, &callBacks, isMutable);
    if (b == nullptr) return nullptr;
    table.ForEachLive([&](const __CFOrderedHash::Entry& e) { b->Add(e.key, e.count); });
    return b;
  }

  // total grows by count whether or not the value was present, e.g. adding one value twice gives
  // one entry with count 2 and total 2.
  void Add(const void* value, CFIndex count) {
    CFIndex pos = table.Find(value);
    if (pos >= 0)
      table.At(pos).count += count;
    else
      Insert(value, count);
    total += count;
  }

  bool Equal(const __CFRuntimeBase* other) const override {
    auto* o = static_cast<const __CFBag*>(other);
    // Totals and distinct-entry counts are compared first; once they match, finding every entry
    // with the same count in the other bag shows both hold the same values.
    if (o->total != total || o->table.Count() != table.Count()) return false;
    for (const auto& e : table.Entries()) {
      if (!e.live) continue;
      const __CFOrderedHash::Entry* found = o->table.Lookup(e.key);
      if (found == nullptr || found->count != e.count) return false;
    }
    return true;
  }
  // Uses only the total, so equal bags hash alike and all bags of the same size collide.
  CFHashCode Hash() const override { return CFHashCode(total); }

  std::string Describe() const override {
    return __CFDescribeCollection("CFBag", this, mutableValues, total, "values", [&](auto add) {
      table.ForEachLive([&](const __CFOrderedHash::Entry& e) {
        add(__CFDescribeElement(e.key, callBacks.copyDescription) + " (" + std::to_string(e.count) + ")");
      });
    });
  }

  CFIndex total = 0;  // occurrences over all values
};

namespace {
using BagChecks = __CFTypeChecks<__CFBag, CFMutableBagRef, kCFTypeIDBag, &__CFBag::mutableValues>;
}  // namespace

CFTypeID CFBagGetTypeID() { return kCFTypeIDBag; }

CFBagRef CFBagCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                     const CFBagCallBacks* callBacks) {
  return BagChecks::Ref(__CFNewFilledCollection<__CFBag>("CFBagCreate", allocator, callBacks, values, numValues,
                                             [](__CFBag* b, const void* value) { b->Add(value, 1); }));
}

CFBagRef CFBagCreateCopy(CFAllocatorRef allocator, CFBagRef theBag) {
  return BagChecks::Copy(allocator, theBag, "CFBagCreateCopy");
}

CFMutableBagRef CFBagCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                   const CFBagCallBacks* callBacks) {
  return BagChecks::Ref(__CFNewMutableCollection<__CFBag>("CFBagCreateMutable", capacity, allocator, callBacks));
}

CFMutableBagRef CFBagCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFBagRef theBag) {
  return BagChecks::MutableCopy(allocator, capacity, theBag, "CFBagCreateMutableCopy");
}

CFIndex CFBagGetCount(CFBagRef theBag) {
  __CFBag* b = BagChecks::Of(theBag, "CFBagGetCount");
  // Counts occurrences rather than distinct values: a bag holding a, a and b gives 3.
  return b ? b->total : 0;
}

CFIndex CFBagGetCountOfValue(CFBagRef theBag, const void* value) {
  __CFBag* b = BagChecks::Of(theBag, "CFBagGetCountOfValue");
  // A missing bag or an absent value both give a count of 0.
  const __CFOrderedHash::Entry* e = b ? b->table.Lookup(value) : nullptr;
  return e ? e->count : 0;
}

Boolean CFBagContainsValue(CFBagRef theBag, const void* value) {
  return CFBagGetCountOfValue(theBag, value) > 0;
}

const void* CFBagGetValue(CFBagRef theBag, const void* value) {
  const void* stored = nullptr;
  return CFBagGetValueIfPresent(theBag, value, &stored) ? stored : nullptr;
}

Boolean CFBagGetValueIfPresent(CFBagRef theBag, const void* candidate, const void** value) {
  __CFBag* b = BagChecks::Of(theBag, "CFBagGetValueIfPresent");
  return b != nullptr && b->GetValueIfPresent(candidate, value);
}

// values must have room for total pointers, since each value is written once per occurrence, in
// table order.
void CFBagGetValues(CFBagRef theBag, const void** values) {
  __CFBag* b = BagChecks::Of(theBag, "CFBagGetValues");
  if (b == nullptr || values == nullptr) return;
  size_t i = 0;
  b->table.ForEachLive([&](const __CFOrderedHash::Entry& e) {
    for (CFIndex n = 0; n < e.count; ++n) values[i++] = e.key;
  });
}

void CFBagApplyFunction(CFBagRef theBag, CFBagApplierFunction applier, void* context) {
  __CFBag* b = BagChecks::Of(theBag, "CFBagApplyFunction");
  if (b == nullptr || applier == nullptr) return;
  b->table.ForEachLive([&](const __CFOrderedHash::Entry& e) {
    // The applier runs once per occurrence, not once per distinct value.
    for (CFIndex n = 0; n < e.count; ++n) applier(e.key, context);
  });
}

void CFBagAddValue(CFMutableBagRef theBag, const void* value) {
  __CFBag* b = BagChecks::MutableOf(theBag, "CFBagAddValue");
  if (b) b->Add(value, 1);
}

void CFBagReplaceValue(CFMutableBagRef theBag, const void* value) {
  __CFBag* b = BagChecks::MutableOf(theBag, "CFBagReplaceValue");
  if (b == nullptr) return;
  CFIndex pos = b->table.Find(value);
  // Acts only when an equal value is already stored; an absent value is ignored.
  if (pos >= 0) b->Replace(pos, value);
}

void CFBagSetValue(CFMutableBagRef theBag, const void* value) {
  __CFBag* b = BagChecks::MutableOf(theBag, "CFBagSetValue");
  if (b == nullptr) return;
  CFIndex pos = b->table.Find(value);
  // Replaces a stored equal value, or else adds the value as one new occurrence.
  if (pos >= 0)
    b->Replace(pos, value);
  else
    b->Add(value, 1);
}

void CFBagRemoveValue(CFMutableBagRef theBag, const void* value) {
  __CFBag* b = BagChecks::MutableOf(theBag, "CFBagRemoveValue");
  if (b == nullptr) return;
  CFIndex pos = b->table.Find(value);
  if (pos < 0) return;
  // Takes away one occurrence; at zero the entry is removed, so lookups and CFBagContainsValue
  // then report the value absent.
  --b->total;
  if (--b->table.At(pos).count == 0) b->RemoveAt(pos);
}

void CFBagRemoveAllValues(CFMutableBagRef theBag) {
  __CFBag* b = BagChecks::MutableOf(theBag, "CFBagRemoveAllValues");
  if (b == nullptr) return;
  // total is reset together with the table so the two stay in step.
  b->total = 0;
  b->RemoveAll();
}
