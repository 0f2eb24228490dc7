/*
 * Sets built on the shared hashed-values collection: each value is stored once as the key of an
 * ordered hash table, whose live entries give the order of iteration. The create and copy
 * functions make a __CFSet and fill it through Put, whose two flags choose add-only, replace-only
 * or both. Every public function first gets the object through SetChecks; the mutating ones use
 * MutableOf. A reference that is rejected makes the function return 0, nil or false, or do
 * nothing.
 */
#include "CFSet.h"

#include <new>

#include "CFCollectionInternal.h"
#include "CFString.h"

// These values are retained and released, and compared and hashed with CFEqual and CFHash. The
// string variant below copies each value on insertion instead of retaining it.
const CFSetCallBacks kCFTypeSetCallBacks = {
    0, __CFTypeCollectionRetain, __CFTypeCollectionRelease, CFCopyDescription, CFEqual, CFHash};
const CFSetCallBacks kCFCopyStringSetCallBacks = {
    0, __CFStringCollectionCopy, __CFTypeCollectionRelease, CFCopyDescription, CFEqual, CFHash};

struct __CFSet : __CFHashedValues<CFSetCallBacks> {
  static constexpr const char* kImmutable = "immutable set, not changed";

  __CFSet(CFAllocatorRef alloc, const CFSetCallBacks* cb, bool isMutable)
      : __CFHashedValues(kCFTypeIDSet, alloc, cb, isMutable) {}

  // The new set keeps the same callbacks and adds each live value in table order. It is nil when
  // allocation fails.
  __CFSet* Copy(CFAllocatorRef alloc, bool isMutable) const {
    auto* s = new (std::nothrow) __CFSet(alloc, &callBacks, isMutable);
    if (s == nullptr) return nullptr;
    table.ForEachLive([&](const __CFOrderedHash::Entry& e) { s->Put(e.key, true, false); });
    return s;
  }

  // Add passes (true, false), so an equal value already stored stays. Replace passes (false,
  // true), so an absent value is ignored. Set passes (true, true).
  void Put(const void* value, bool mayAdd, bool mayReplace) {
    CFIndex pos = table.Find(value);
    if (pos >= 0) {
      if (mayReplace) Replace(pos, value);
    } else if (mayAdd) {
      Insert(value, 1);
    }
  }

  // Each value is held once, so equal counts plus every live value of this set being found in the
  // other (by the other's callbacks) means equal.
  bool Equal(const __CFRuntimeBase* other) const override {
    auto* o = static_cast<const __CFSet*>(other);
    if (o->table.Count() != table.Count()) return false;
    for (const auto& e : table.Entries())
      if (e.live && o->table.Find(e.key) < 0) return false;
    return true;
  }
  // The count is the hash, so equal sets hash alike; unequal sets of the same size collide.
  CFHashCode Hash() const override { return CFHashCode(table.Count()); }

  std::string Describe() const override {
    return __CFDescribeCollection("CFSet", this, mutableValues, table.Count(), "values", [&](auto add) {
      table.ForEachLive([&](const __CFOrderedHash::Entry& e) { add(__CFDescribeElement(e.key, callBacks.copyDescription)); });
    });
  }
};

namespace {
using SetChecks = __CFTypeChecks<__CFSet, CFMutableSetRef, kCFTypeIDSet, &__CFSet::mutableValues>;
}  // namespace

CFTypeID CFSetGetTypeID() { return kCFTypeIDSet; }

CFSetRef CFSetCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                     const CFSetCallBacks* callBacks) {
  // Values are added in array order with add-only Put, so of equal duplicates the first one is
  // kept.
  return SetChecks::Ref(__CFNewFilledCollection<__CFSet>("CFSetCreate", allocator, callBacks, values, numValues,
                                             [](__CFSet* s, const void* value) { s->Put(value, true, false); }));
}

CFSetRef CFSetCreateCopy(CFAllocatorRef allocator, CFSetRef theSet) {
  return SetChecks::Copy(allocator, theSet, "CFSetCreateCopy");
}

CFMutableSetRef CFSetCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                   const CFSetCallBacks* callBacks) {
  return SetChecks::Ref(__CFNewMutableCollection<__CFSet>("CFSetCreateMutable", capacity, allocator, callBacks));
}

CFMutableSetRef CFSetCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFSetRef theSet) {
  return SetChecks::MutableCopy(allocator, capacity, theSet, "CFSetCreateMutableCopy");
}

CFIndex CFSetGetCount(CFSetRef theSet) {
  __CFSet* s = SetChecks::Of(theSet, "CFSetGetCount");
  return s ? s->table.Count() : 0;
}

CFIndex CFSetGetCountOfValue(CFSetRef theSet, const void* value) {
  __CFSet* s = SetChecks::Of(theSet, "CFSetGetCountOfValue");
  // The result is only 0 or 1, since a set holds one copy of each value.
  return s && s->table.Find(value) >= 0 ? 1 : 0;
}

Boolean CFSetContainsValue(CFSetRef theSet, const void* value) {
  return CFSetGetCountOfValue(theSet, value) > 0;
}

const void* CFSetGetValue(CFSetRef theSet, const void* value) {
  const void* stored = nullptr;
  // Nil both when the value is absent and for a rejected set. The stored value may be a different
  // object that is equal to the argument.
  return CFSetGetValueIfPresent(theSet, value, &stored) ? stored : nullptr;
}

Boolean CFSetGetValueIfPresent(CFSetRef theSet, const void* candidate, const void** value) {
  __CFSet* s = SetChecks::Of(theSet, "CFSetGetValueIfPresent");
  return s != nullptr && s->GetValueIfPresent(candidate, value);
}

// The buffer must have room for CFSetGetCount values, which are written in table order.
void CFSetGetValues(CFSetRef theSet, const void** values) {
  __CFSet* s = SetChecks::Of(theSet, "CFSetGetValues");
  if (s == nullptr || values == nullptr) return;
  size_t i = 0;
  s->table.ForEachLive([&](const __CFOrderedHash::Entry& e) { values[i++] = e.key; });
}

void CFSetApplyFunction(CFSetRef theSet, CFSetApplierFunction applier, void* context) {
  __CFSet* s = SetChecks::Of(theSet, "CFSetApplyFunction");
  if (s == nullptr || applier == nullptr) return;
  // The applier is called once per live value, in table order.
  s->table.ForEachLive([&](const __CFOrderedHash::Entry& e) { applier(e.key, context); });
}

void CFSetAddValue(CFMutableSetRef theSet, const void* value) {
  __CFSet* s = SetChecks::MutableOf(theSet, "CFSetAddValue");
  if (s) s->Put(value, true, false);
}

void CFSetReplaceValue(CFMutableSetRef theSet, const void* value) {
  __CFSet* s = SetChecks::MutableOf(theSet, "CFSetReplaceValue");
  if (s) s->Put(value, false, true);
}

void CFSetSetValue(CFMutableSetRef theSet, const void* value) {
  __CFSet* s = SetChecks::MutableOf(theSet, "CFSetSetValue");
  if (s) s->Put(value, true, true);
}

void CFSetRemoveValue(CFMutableSetRef theSet, const void* value) {
  __CFSet* s = SetChecks::MutableOf(theSet, "CFSetRemoveValue");
  if (s == nullptr) return;
  CFIndex pos = s->table.Find(value);
  // A value that is not present leaves the set unchanged.
  if (pos >= 0) s->RemoveAt(pos);
}

void CFSetRemoveAllValues(CFMutableSetRef theSet) {
  __CFSet* s = SetChecks::MutableOf(theSet, "CFSetRemoveAllValues");
  if (s) s->RemoveAll();
}
