/*
 * Implements CFDictionary on __CFOrderedHash, which keeps entries in a vector in insertion order
 * and finds them through a power-of-two slot array of entry indices, where -1 marks an empty slot
 * and -2 a removed one. Lookups probe linearly from SlotOf(hash) and stop at the first empty slot,
 * so inserts keep at most half the slots in use. __CFDictionary owns one table plus copies of its
 * key and value callbacks. It retains through those callbacks on insert and releases on replace,
 * removal and destruction. The public functions validate the reference through DictionaryChecks,
 * then call Set, Find, Lookup or the iteration helpers.
 */
#include "CFDictionary.h"

#include <new>
#include <vector>

#include "CFCollectionInternal.h"
#include "CFString.h"

// ---------------------------------------------------------------------------
// The insertion-ordered hash table shared with sets and bags.

size_t __CFOrderedHash::SlotOf(CFHashCode hash) const {
  // Fibonacci mixing: addresses used as hashes share their low bits.
  uint64_t mixed = uint64_t(hash) * 0x9E3779B97F4A7C15ull;
  // The xor-shift folds high product bits into the low bits the mask keeps; callers must not reach
  // this with slots_ empty, since size() - 1 would wrap.
  mixed ^= mixed >> 29;
  return size_t(mixed) & (slots_.size() - 1);
}

CFIndex __CFOrderedHash::Find(const void* key) const {
  // Guards the empty slot array that SlotOf cannot handle, and skips probing when nothing is live.
  if (slots_.empty() || live_ == 0) return -1;
  CFHashCode h = HashOf(key);
  size_t mask = slots_.size() - 1;
  // The loop ends only at a -1 slot, which exists because the table stays at most half used; -2
  // slots are passed over so keys placed after a removal stay reachable.
  for (size_t i = SlotOf(h);; i = (i + 1) & mask) {
    CFIndex s = slots_[i];
    if (s == -1) return -1;
    if (s >= 0) {
      const Entry& e = entries_[size_t(s)];
      // The stored hash is compared first, so KeysEqual runs only on likely matches.
      if (e.hash == h && KeysEqual(e.key, key)) return s;
    }
  }
}

void __CFOrderedHash::Rebuild(size_t minSlots) {
  // Drop removed entries, keeping the order of the rest.
  if (CFIndex(entries_.size()) != live_) {
    // Compaction keeps the order but shifts positions, so a position taken before a Rebuild may
    // name a different entry afterward.
    size_t out = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].live) entries_[out++] = entries_[i];
    entries_.resize(out);
  }
  size_t size = 16;
  while (size < minSlots || size < 2 * (entries_.size() + 1)) size *= 2;
  // Resetting every slot to -1 also drops all -2 markers.
  slots_.assign(size, -1);
  size_t mask = size - 1;
  for (size_t pos = 0; pos < entries_.size(); ++pos) {
    size_t i = SlotOf(entries_[pos].hash);
    while (slots_[i] != -1) i = (i + 1) & mask;
    slots_[i] = CFIndex(pos);
  }
  // After a rebuild only live entries occupy slots, so no tombstones count toward the half-full
  // limit.
  usedSlots_ = entries_.size();
}

// Appends a new entry and returns its position; the caller must have used Find to check that the
// key is absent, since duplicates are not detected here.
CFIndex __CFOrderedHash::Insert(const void* key, const void* value, CFHashCode hash,
                                CFIndex count) {
  // At most half the slots in use, so every probe meets an empty slot.
  if ((usedSlots_ + 1) * 2 > slots_.size()) Rebuild(4 * size_t(live_ + 1));
  CFIndex pos = CFIndex(entries_.size());
  entries_.push_back(Entry{key, value, hash, count, true});
  size_t mask = slots_.size() - 1;
  size_t i = SlotOf(hash);
  while (slots_[i] >= 0) i = (i + 1) & mask;
  // Only a -1 slot raises usedSlots_, because a -2 slot was already counted.
  if (slots_[i] == -1) ++usedSlots_;
  slots_[i] = pos;
  ++live_;
  return pos;
}

// Replaces the key at pos; when the new key hashes the same, only the pointer changes and the slot
// stays.
void __CFOrderedHash::Rekey(CFIndex pos, const void* key) {
  Entry& e = entries_[size_t(pos)];
  CFHashCode h = HashOf(key);
  if (h == e.hash) {
    e.key = key;
    return;
  }
  // A hash that disagrees with equality: move the entry's slot, keep its position.
  size_t mask = slots_.size() - 1;
  // Probes from the old hash for the slot that points at pos and marks it removed.
  for (size_t i = SlotOf(e.hash);; i = (i + 1) & mask) {
    if (slots_[i] == pos) {
      slots_[i] = -2;
      break;
    }
    if (slots_[i] == -1) break;
  }
  e.key = key;
  e.hash = h;
  size_t i = SlotOf(h);
  while (slots_[i] >= 0) i = (i + 1) & mask;
  if (slots_[i] == -1) ++usedSlots_;
  slots_[i] = pos;
  // Rekeying may fill a fresh -1 slot, so the half-full limit is checked afterward.
  if (usedSlots_ * 2 > slots_.size()) Rebuild(slots_.size() * 2);
}

void __CFOrderedHash::Erase(CFIndex pos) {
  // Out-of-range or already removed positions are ignored, so a repeated Erase has no effect.
  if (pos < 0 || size_t(pos) >= entries_.size() || !entries_[size_t(pos)].live) return;
  size_t mask = slots_.size() - 1;
  for (size_t i = SlotOf(entries_[size_t(pos)].hash);; i = (i + 1) & mask) {
    if (slots_[i] == pos) {
      slots_[i] = -2;
      break;
    }
    if (slots_[i] == -1) break;  // not reachable while the table is consistent
  }
  entries_[size_t(pos)].live = false;
  --live_;
  // Counts dead entries still held in entries_.
  CFIndex removed = CFIndex(entries_.size()) - live_;
  // The last removal frees both vectors; the next Insert rebuilds from an empty slot array.
  if (live_ == 0) {
    entries_.clear();
    slots_.clear();
    usedSlots_ = 0;
  } else if (removed > 16 && removed > live_) {
    Rebuild(slots_.size());
  }
}

// Empties the table and hands back the live entries; the caller becomes responsible for releasing
// their keys and values.
std::vector<__CFOrderedHash::Entry> __CFOrderedHash::TakeAll() {
  std::vector<Entry> out;
  out.reserve(size_t(live_));
  for (const Entry& e : entries_)
    if (e.live) out.push_back(e);
  entries_.clear();
  slots_.clear();
  usedSlots_ = 0;
  live_ = 0;
  return out;
}

// ---------------------------------------------------------------------------
// CFDictionary

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, __CFTypeCollectionRetain, __CFTypeCollectionRelease, CFCopyDescription, CFEqual, CFHash};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, __CFStringCollectionCopy, __CFTypeCollectionRelease, CFCopyDescription, CFEqual, CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, __CFTypeCollectionRetain, __CFTypeCollectionRelease, CFCopyDescription, CFEqual};

namespace {
// With these all-null callbacks nothing is retained or released, and ValuesEqual compares values
// by pointer alone.
const CFDictionaryKeyCallBacks kNoKeyCallBacks = {0, nullptr, nullptr, nullptr, nullptr, nullptr};
const CFDictionaryValueCallBacks kNoValueCallBacks = {0, nullptr, nullptr, nullptr, nullptr};
}  // namespace

struct __CFDictionary : __CFRuntimeBase {
  static constexpr const char* kImmutable = "immutable dictionary, not changed";

  // The callback structs are copied, so the caller's structs need not outlive the dictionary.
  // table is built from the member copy, which needs keyCallBacks declared before table.
  __CFDictionary(CFAllocatorRef alloc, const CFDictionaryKeyCallBacks* kcb,
                 const CFDictionaryValueCallBacks* vcb, bool isMutable)
      : __CFRuntimeBase(kCFTypeIDDictionary),
        allocator(alloc),
        keyCallBacks(kcb ? *kcb : kNoKeyCallBacks),
        valueCallBacks(vcb ? *vcb : kNoValueCallBacks),
        mutableDictionary(isMutable),
        table(keyCallBacks.equal, keyCallBacks.hash) {}

  ~__CFDictionary() override {
    // TakeAll empties the table before any release callback runs.
    for (const auto& e : table.TakeAll()) ReleasePair(e.key, e.value);
  }

  const void* RetainKey(const void* k) const {
    return keyCallBacks.retain ? keyCallBacks.retain(allocator, k) : k;
  }
  const void* RetainValue(const void* v) const {
    return valueCallBacks.retain ? valueCallBacks.retain(allocator, v) : v;
  }
  void ReleaseValue(const void* v) const {
    if (valueCallBacks.release) valueCallBacks.release(allocator, v);
  }
  void ReleasePair(const void* k, const void* v) const {
    if (keyCallBacks.release) keyCallBacks.release(allocator, k);
    ReleaseValue(v);
  }
  bool ValuesEqual(const void* a, const void* b) const {
    // Pointer identity counts as equal even without an equal callback.
    return a == b || (valueCallBacks.equal != nullptr && valueCallBacks.equal(a, b));
  }

  // Adds the pair, or replaces the value of a present key (which keeps its
  // key and its position).
  void Set(const void* key, const void* value, bool mayAdd, bool mayReplace) {
    CFIndex pos = table.Find(key);
    if (pos >= 0) {
      if (!mayReplace) return;
      // The new value is retained before the old one is released, so setting the value already
      // stored never drops its last reference midway.
      const void* incoming = RetainValue(value);
      const void* old = table.At(pos).value;
      table.At(pos).value = incoming;
      ReleaseValue(old);
    } else if (mayAdd) {
      // The retained key, which a copying callback makes a new object, is what gets hashed and
      // stored.
      const void* k = RetainKey(key);
      const void* v = RetainValue(value);
      table.Insert(k, v, table.HashOf(k));
    }
  }

  __CFDictionary* Copy(CFAllocatorRef alloc, bool isMutable) const {
    // Uses the source's callbacks, so each pair is retained again through them; an allocation
    // failure returns null.
    auto* d = new (std::nothrow) __CFDictionary(alloc, &keyCallBacks, &valueCallBacks, isMutable);
    if (d == nullptr) return nullptr;
    table.ForEachLive([&](const __CFOrderedHash::Entry& e) { d->Set(e.key, e.value, true, true); });
    return d;
  }

  bool Equal(const __CFRuntimeBase* other) const override {
    auto* o = static_cast<const __CFDictionary*>(other);
    // Keys are matched through the other dictionary's table, values through this one's callbacks.
    if (o->table.Count() != table.Count()) return false;
    for (const auto& e : table.Entries()) {
      if (!e.live) continue;
      const __CFOrderedHash::Entry* found = o->table.Lookup(e.key);
      if (found == nullptr || !ValuesEqual(e.value, found->value)) return false;
    }
    return true;
  }
  // Only the count is hashed, which keeps equal dictionaries at equal hashes, since Equal requires
  // equal counts.
  CFHashCode Hash() const override { return CFHashCode(table.Count()); }

  std::string Describe() const override {
    return __CFDescribeCollection("CFDictionary", this, mutableDictionary, table.Count(), "pairs", [&](auto add) {
      table.ForEachLive([&](const __CFOrderedHash::Entry& e) {
        add(__CFDescribeElement(e.key, keyCallBacks.copyDescription) + " : " +
            __CFDescribeElement(e.value, valueCallBacks.copyDescription));
      });
    });
  }

  CFAllocatorRef allocator;
  CFDictionaryKeyCallBacks keyCallBacks;
  CFDictionaryValueCallBacks valueCallBacks;
  bool mutableDictionary;
  __CFOrderedHash table;
};

namespace {
using DictionaryChecks = __CFTypeChecks<__CFDictionary, CFMutableDictionaryRef, kCFTypeIDDictionary,
                                    &__CFDictionary::mutableDictionary>;
}  // namespace

CFTypeID CFDictionaryGetTypeID() { return kCFTypeIDDictionary; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  if (!__CFCheckList(numValues, keys != nullptr && values != nullptr, "CFDictionaryCreate", "bad key or value list"))
    return nullptr;
  auto* d = new (std::nothrow) __CFDictionary(allocator, keyCallBacks, valueCallBacks, false);
  if (d == nullptr) return nullptr;
  // A repeated key keeps its first position and takes the last value.
  for (CFIndex i = 0; i < numValues; ++i) d->Set(keys[i], values[i], true, true);
  return DictionaryChecks::Ref(d);
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef theDict) {
  return DictionaryChecks::Copy(allocator, theDict, "CFDictionaryCreateCopy");
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  return DictionaryChecks::Ref(__CFNewMutableCollection<__CFDictionary>("CFDictionaryCreateMutable", capacity, allocator,
                                                        keyCallBacks, valueCallBacks));
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                     CFDictionaryRef theDict) {
  return DictionaryChecks::MutableCopy(allocator, capacity, theDict, "CFDictionaryCreateMutableCopy");
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
  __CFDictionary* d = DictionaryChecks::Of(theDict, "CFDictionaryGetCount");
  return d ? d->table.Count() : 0;
}

CFIndex CFDictionaryGetCountOfKey(CFDictionaryRef theDict, const void* key) {
  __CFDictionary* d = DictionaryChecks::Of(theDict, "CFDictionaryGetCountOfKey");
  // A key is held at most once, so the result is 0 or 1; an invalid reference also gives 0.
  return d && d->table.Find(key) >= 0 ? 1 : 0;
}

CFIndex CFDictionaryGetCountOfValue(CFDictionaryRef theDict, const void* value) {
  __CFDictionary* d = DictionaryChecks::Of(theDict, "CFDictionaryGetCountOfValue");
  if (d == nullptr) return 0;
  CFIndex n = 0;
  // Linear scan counting every live value that is the same pointer or equal by the value callback.
  for (const auto& e : d->table.Entries())
    if (e.live && d->ValuesEqual(e.value, value)) ++n;
  return n;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
  return CFDictionaryGetCountOfKey(theDict, key) > 0;
}

Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void* value) {
  __CFDictionary* d = DictionaryChecks::Of(theDict, "CFDictionaryContainsValue");
  if (d == nullptr) return false;
  for (const auto& e : d->table.Entries())
    if (e.live && d->ValuesEqual(e.value, value)) return true;
  return false;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
  const void* value = nullptr;
  // A present key whose value is null also yields null here; GetValueIfPresent tells the two
  // apart.
  return CFDictionaryGetValueIfPresent(theDict, key, &value) ? value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key,
                                      const void** value) {
  __CFDictionary* d = DictionaryChecks::Of(theDict, "CFDictionaryGetValueIfPresent");
  const __CFOrderedHash::Entry* e = d ? d->table.Lookup(key) : nullptr;
  if (e == nullptr) return false;
  // A null value pointer lets callers test presence only.
  if (value != nullptr) *value = e->value;
  return true;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
  __CFDictionary* d = DictionaryChecks::Of(theDict, "CFDictionaryGetKeysAndValues");
  if (d == nullptr) return;
  size_t i = 0;
  // Each array given must have room for CFDictionaryGetCount entries; either may be null to skip
  // it.
  d->table.ForEachLive([&](const __CFOrderedHash::Entry& e) {
    if (keys) keys[i] = e.key;
    if (values) values[i] = e.value;
    ++i;
  });
}

void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier,
                               void* context) {
  __CFDictionary* d = DictionaryChecks::Of(theDict, "CFDictionaryApplyFunction");
  if (d == nullptr || applier == nullptr) return;
  d->table.ForEachLive([&](const __CFOrderedHash::Entry& e) { applier(e.key, e.value, context); });
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* d = DictionaryChecks::MutableOf(theDict, "CFDictionaryAddValue");
  // Add never replaces: a present key keeps its value.
  if (d) d->Set(key, value, true, false);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* d = DictionaryChecks::MutableOf(theDict, "CFDictionarySetValue");
  if (d) d->Set(key, value, true, true);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  __CFDictionary* d = DictionaryChecks::MutableOf(theDict, "CFDictionaryReplaceValue");
  // Replace never adds: an absent key is ignored.
  if (d) d->Set(key, value, false, true);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
  __CFDictionary* d = DictionaryChecks::MutableOf(theDict, "CFDictionaryRemoveValue");
  if (d == nullptr) return;
  CFIndex pos = d->table.Find(key);
  if (pos < 0) return;
  // Key and value are read before Erase, which may compact or clear entries_ and invalidate pos;
  // they are released only once the table no longer holds them.
  const void* k = d->table.At(pos).key;
  const void* v = d->table.At(pos).value;
  d->table.Erase(pos);
  d->ReleasePair(k, v);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
  __CFDictionary* d = DictionaryChecks::MutableOf(theDict, "CFDictionaryRemoveAllValues");
  if (d == nullptr) return;
  // The table is emptied first, so release callbacks run against an already empty dictionary.
  for (const auto& e : d->table.TakeAll()) d->ReleasePair(e.key, e.value);
}
