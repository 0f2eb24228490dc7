#include "CFBag.h"

#include <new>

#include "CFCollectionInternal.h"
#include "CFString.h"

const CFBagCallBacks kCFTypeBagCallBacks = {
    0, __CFTypeCollectionRetain, __CFTypeCollectionRelease, CFCopyDescription, CFEqual, CFHash};

// Each distinct value is one entry of the table, with its number of occurrences.
struct __CFBag : __CFHashedValues<CFBagCallBacks> {
  __CFBag(CFAllocatorRef alloc, const CFBagCallBacks* cb, bool isMutable)
      : __CFHashedValues(kCFTypeIDBag, alloc, cb, isMutable) {}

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
    if (o->total != total || o->table.Count() != table.Count()) return false;
    for (const auto& e : table.Entries()) {
      if (!e.live) continue;
      const __CFOrderedHash::Entry* found = o->table.Lookup(e.key);
      if (found == nullptr || found->count != e.count) return false;
    }
    return true;
  }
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

__CFBag* BagOf(CFTypeRef b, const char* fn) { return __CFCheckedCast<__CFBag>(b, kCFTypeIDBag, fn); }

__CFBag* MutableBagOf(CFTypeRef b, const char* fn) {
  return __CFCheckedMutableCast(BagOf(b, fn), &__CFBag::mutableValues, fn, "immutable bag, not changed");
}

CFMutableBagRef AsRef(__CFBag* b) {
  return reinterpret_cast<CFMutableBagRef>(static_cast<__CFRuntimeBase*>(b));
}

__CFBag* CopyOf(CFAllocatorRef allocator, const __CFBag* src, bool isMutable) {
  auto* b = new (std::nothrow) __CFBag(allocator, &src->callBacks, isMutable);
  if (b == nullptr) return nullptr;
  src->table.ForEachLive([&](const __CFOrderedHash::Entry& e) { b->Add(e.key, e.count); });
  return b;
}

}  // namespace

CFTypeID CFBagGetTypeID() { return kCFTypeIDBag; }

CFBagRef CFBagCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                     const CFBagCallBacks* callBacks) {
  return AsRef(__CFNewFilledCollection<__CFBag>("CFBagCreate", allocator, callBacks, values, numValues,
                                             [](__CFBag* b, const void* value) { b->Add(value, 1); }));
}

CFBagRef CFBagCreateCopy(CFAllocatorRef allocator, CFBagRef theBag) {
  __CFBag* src = BagOf(theBag, "CFBagCreateCopy");
  return src ? AsRef(CopyOf(allocator, src, false)) : nullptr;
}

CFMutableBagRef CFBagCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                   const CFBagCallBacks* callBacks) {
  return AsRef(__CFNewMutableCollection<__CFBag>("CFBagCreateMutable", capacity, allocator, callBacks));
}

CFMutableBagRef CFBagCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFBagRef theBag) {
  __CFBag* src = BagOf(theBag, "CFBagCreateMutableCopy");
  return src && capacity >= 0 ? AsRef(CopyOf(allocator, src, true)) : nullptr;
}

CFIndex CFBagGetCount(CFBagRef theBag) {
  __CFBag* b = BagOf(theBag, "CFBagGetCount");
  return b ? b->total : 0;
}

CFIndex CFBagGetCountOfValue(CFBagRef theBag, const void* value) {
  __CFBag* b = BagOf(theBag, "CFBagGetCountOfValue");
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
  __CFBag* b = BagOf(theBag, "CFBagGetValueIfPresent");
  return b != nullptr && b->GetValueIfPresent(candidate, value);
}

void CFBagGetValues(CFBagRef theBag, const void** values) {
  __CFBag* b = BagOf(theBag, "CFBagGetValues");
  if (b == nullptr || values == nullptr) return;
  size_t i = 0;
  b->table.ForEachLive([&](const __CFOrderedHash::Entry& e) {
    for (CFIndex n = 0; n < e.count; ++n) values[i++] = e.key;
  });
}

void CFBagApplyFunction(CFBagRef theBag, CFBagApplierFunction applier, void* context) {
  __CFBag* b = BagOf(theBag, "CFBagApplyFunction");
  if (b == nullptr || applier == nullptr) return;
  b->table.ForEachLive([&](const __CFOrderedHash::Entry& e) {
    for (CFIndex n = 0; n < e.count; ++n) applier(e.key, context);
  });
}

void CFBagAddValue(CFMutableBagRef theBag, const void* value) {
  __CFBag* b = MutableBagOf(theBag, "CFBagAddValue");
  if (b) b->Add(value, 1);
}

void CFBagReplaceValue(CFMutableBagRef theBag, const void* value) {
  __CFBag* b = MutableBagOf(theBag, "CFBagReplaceValue");
  if (b == nullptr) return;
  CFIndex pos = b->table.Find(value);
  if (pos >= 0) b->Replace(pos, value);
}

void CFBagSetValue(CFMutableBagRef theBag, const void* value) {
  __CFBag* b = MutableBagOf(theBag, "CFBagSetValue");
  if (b == nullptr) return;
  CFIndex pos = b->table.Find(value);
  if (pos >= 0)
    b->Replace(pos, value);
  else
    b->Add(value, 1);
}

void CFBagRemoveValue(CFMutableBagRef theBag, const void* value) {
  __CFBag* b = MutableBagOf(theBag, "CFBagRemoveValue");
  if (b == nullptr) return;
  CFIndex pos = b->table.Find(value);
  if (pos < 0) return;
  --b->total;
  if (--b->table.At(pos).count == 0) b->RemoveAt(pos);
}

void CFBagRemoveAllValues(CFMutableBagRef theBag) {
  __CFBag* b = MutableBagOf(theBag, "CFBagRemoveAllValues");
  if (b == nullptr) return;
  b->total = 0;
  b->RemoveAll();
}
