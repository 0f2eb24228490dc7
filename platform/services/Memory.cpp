// Memory Manager over the C heap. One registry, shared by every thread and
// every library of the process, records each live block (address -> size and
// kind) and each live handle; validity tests are look-ups in it and never read
// the memory they are asked about.
//
// Small pointer blocks (the records an index makes by the hundred thousand)
// are slots of 64 KB slabs taken from the heap, one slab size per 16 bytes of
// block size: a slab keeps each slot's size beside its slots, so a block is
// known by the slab its address falls in, with no entry of its own. A slab
// goes back to the heap as soon as its last block does. Slabs of their own
// hold the platform's small records (tree nodes: Memory.h), which are no
// blocks to anyone asking.
#include "MacMemory.h"

#include "Memory.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Larger requests fail as memFullErr without reaching the allocator (which
// may abort on absurd sizes under the sanitizers).
constexpr Size kMaxBlockSize = Size(1) << 40;

enum class Kind : UInt8 { kPointer, kHandleContents };

// A block's size and kind in one word (sizes stay below 2^40): the table
// holds a slot for every live block, and a parse makes hundreds of thousands.
struct Block {
  UInt64 bits = 0;  // the size, the kind in the top byte
  Block() = default;
  Block(Size size, Kind kind) : bits(UInt64(size) | UInt64(kind) << 56) {}
  Size size() const { return Size(bits & ((UInt64(1) << 56) - 1)); }
  Kind kind() const { return Kind(bits >> 56); }
};
static_assert(sizeof(Block) == 8, "a slot is a key and one word");

struct HandleState {
  SInt8 flags;
};

// Live blocks by address: an open-addressed table, so that listing a block
// costs no allocation of its own (an index makes a few blocks for every
// symbol it finds, hundreds of thousands of them).
class BlockTable {
 public:
  Block& operator[](const void* p) {
    if ((count_ + 1) * 4 > keys_.size() * 3) Grow();
    size_t i = Home(p);
    for (; keys_[i] != nullptr; i = (i + 1) & mask_)
      if (keys_[i] == p) return blocks_[i];
    keys_[i] = p;
    blocks_[i] = Block{};
    ++count_;
    return blocks_[i];
  }
  Block* find(const void* p) {
    if (count_ == 0) return nullptr;
    for (size_t i = Home(p); keys_[i] != nullptr; i = (i + 1) & mask_)
      if (keys_[i] == p) return &blocks_[i];
    return nullptr;
  }
  void erase(const void* p) {
    if (count_ == 0) return;
    size_t i = Home(p);
    for (;; i = (i + 1) & mask_) {
      if (keys_[i] == nullptr) return;
      if (keys_[i] == p) break;
    }
    // Later entries of the run move back, so that no probe stops short.
    keys_[i] = nullptr;
    --count_;
    for (size_t j = (i + 1) & mask_; keys_[j] != nullptr; j = (j + 1) & mask_) {
      const size_t home = Home(keys_[j]);
      const bool stays = (i < j) ? (home > i && home <= j) : (home > i || home <= j);
      if (stays) continue;
      keys_[i] = keys_[j];
      blocks_[i] = blocks_[j];
      keys_[j] = nullptr;
      i = j;
    }
  }

 private:
  size_t Home(const void* p) const {
    const UInt64 h = (UInt64(reinterpret_cast<uintptr_t>(p)) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 20) & mask_;
  }
  void Grow() {
    std::vector<const void*> keys;
    std::vector<Block> blocks;
    keys.swap(keys_);
    blocks.swap(blocks_);
    const size_t size = keys.empty() ? 1024 : keys.size() * 2;
    keys_.assign(size, nullptr);
    blocks_.assign(size, Block{});
    mask_ = size - 1;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == nullptr) continue;
      size_t i = Home(keys[k]);
      while (keys_[i] != nullptr) i = (i + 1) & mask_;
      keys_[i] = keys[k];
      blocks_[i] = blocks[k];
    }
  }
  std::vector<const void*> keys_;
  std::vector<Block> blocks_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// Slabs ---------------------------------------------------------------------

// Under the address sanitizer every block comes from the heap, so that the
// sanitizer still sees each one's use after free and each one's leak.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlabsUsed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSlabsUsed = false;
#else
constexpr bool kSlabsUsed = true;
#endif
#else
constexpr bool kSlabsUsed = true;
#endif

// Just under 64 KB: the heap consolidates its free lists whenever a block of
// 64 KB or more is freed to it.
constexpr size_t kSlabBytes = (size_t(64) << 10) - 64;
constexpr size_t kSlotStep = 16;                   // slot sizes: 16, 32, ... 256
constexpr size_t kSlotClasses = 16;
constexpr Size kLargestSlot = Size(kSlotStep * kSlotClasses);
constexpr UInt16 kFreeSlot = 0xFFFF;               // in sizes: the slot holds no block
constexpr UInt32 kNoSlot = 0xFFFFFFFF;

// One slab: this header, the size of each slot's block (kFreeSlot for a free
// slot), then the slots. Slots past `used` have never held a block; the free
// slots before it are chained through their first four bytes.
struct Slab {
  char* slots;         // the first slot
  char* end;           // past the last slot
  UInt32 slotSize;
  UInt32 perSlot;      // 2^32 / slotSize, rounded up: a slot's number without a division
  UInt32 slotCount;
  UInt32 used;         // slots handed out at least once
  UInt32 live;         // blocks now in the slab
  UInt32 freeSlot;     // the latest slot freed, kNoSlot for none
  UInt32 slotClass;
  bool raw;            // holds records, not blocks
  Slab* nextRoom;      // the next slab of its class with a free slot
  Slab* previousRoom;
  bool hasRoom;        // on its class's list of slabs with a free slot
  UInt16* sizes;       // slotCount of them, after this header

  // Exact for every offset within a slab (below 2^16, slots of at most 256).
  UInt32 SlotOf(const void* p) const {
    return UInt32((UInt64(static_cast<const char*>(p) - slots) * perSlot) >> 32);
  }
};

size_t SlotClassOf(Size byteCount) { return byteCount <= Size(kSlotStep) ? 0 : size_t(byteCount - 1) / kSlotStep; }

class SlabPool {
 public:
  // A slot for a block (or a raw record) of byteCount bytes (at most
  // kLargestSlot); nil when the heap has no room for a new slab.
  void* Take(Size byteCount, bool raw = false) {
    const size_t slotClass = SlotClassOf(byteCount);
    Slab* slab = room_[raw][slotClass];
    if (slab == nullptr && (slab = NewSlab(slotClass, raw)) == nullptr) return nullptr;
    UInt32 slot;
    if (slab->freeSlot != kNoSlot) {
      slot = slab->freeSlot;
      std::memcpy(&slab->freeSlot, slab->slots + size_t(slot) * slab->slotSize, sizeof(UInt32));
    } else {
      slot = slab->used++;
    }
    slab->sizes[slot] = UInt16(byteCount);
    if (++slab->live == slab->slotCount) LeaveRoom(slab);
    return slab->slots + size_t(slot) * slab->slotSize;
  }

  // The slab p lies in (a live block or not), nil when it lies in none.
  Slab* SlabOf(const void* p) {
    if (slabs_.empty()) return nullptr;
    const char* at = static_cast<const char*>(p);
    // Blocks made together are mostly freed together, two or three of
    // different sizes at a time: the slabs of the latest look-ups are looked
    // at first, the latest first.
    for (size_t k = 0; k < kRecent; ++k) {
      Slab* slab = last_[k];
      if (slab != nullptr && at >= reinterpret_cast<const char*>(slab) && at < slab->end) {
        // The slab met longest ago is always the last.
        for (; k > 0; --k) last_[k] = last_[k - 1];
        return last_[0] = slab;
      }
    }
    auto after = std::upper_bound(slabs_.begin(), slabs_.end(), at,
                                  [](const char* a, const Slab* s) { return a < reinterpret_cast<const char*>(s); });
    if (after == slabs_.begin()) return nullptr;
    Slab* slab = *(after - 1);
    if (at >= slab->end) return nullptr;
    last_[3] = last_[2];
    last_[2] = last_[1];
    last_[1] = last_[0];
    return last_[0] = slab;
  }

  // The size slot of the live block that begins at p in slab, nil when no
  // live block begins there (a raw record is no block).
  static UInt16* SizeOf(Slab* slab, const void* p) { return slab->raw ? nullptr : LiveSlot(slab, p); }
  // The same of a live block or record.
  static UInt16* LiveSlot(Slab* slab, const void* p) {
    const char* at = static_cast<const char*>(p);
    if (at < slab->slots) return nullptr;
    const UInt32 slot = slab->SlotOf(p);
    if (slab->slots + size_t(slot) * slab->slotSize != at) return nullptr;  // inside a slot
    if (slot >= slab->used || slab->sizes[slot] == kFreeSlot) return nullptr;
    return &slab->sizes[slot];
  }

  // Frees the live block at p of slab; an emptied slab goes back to the heap.
  void Give(Slab* slab, void* p) {
    const UInt32 slot = slab->SlotOf(p);
    slab->sizes[slot] = kFreeSlot;
    std::memcpy(p, &slab->freeSlot, sizeof(UInt32));
    slab->freeSlot = slot;
    if (--slab->live == 0) {
      FreeSlab(slab);
      return;
    }
    if (!slab->hasRoom) EnterRoom(slab);
  }

 private:
  Slab* NewSlab(size_t slotClass, bool raw) {
    const UInt32 slotSize = UInt32((slotClass + 1) * kSlotStep);
    const size_t fixed = sizeof(Slab);
    // Header, sizes and slots within the slab, the slots 16-byte aligned.
    UInt32 count = UInt32((kSlabBytes - fixed - kSlotStep) / (slotSize + sizeof(UInt16)));
    auto* slab = static_cast<Slab*>(std::malloc(kSlabBytes));
    if (slab == nullptr) return nullptr;
    const size_t header = (fixed + count * sizeof(UInt16) + kSlotStep - 1) / kSlotStep * kSlotStep;
    slab->sizes = reinterpret_cast<UInt16*>(slab + 1);
    slab->slots = reinterpret_cast<char*>(slab) + header;
    slab->slotSize = slotSize;
    slab->perSlot = UInt32(((UInt64(1) << 32) + slotSize - 1) / slotSize);
    slab->slotCount = count;
    slab->end = slab->slots + size_t(count) * slotSize;
    slab->used = 0;
    slab->live = 0;
    slab->freeSlot = kNoSlot;
    slab->slotClass = UInt32(slotClass);
    slab->raw = raw;
    slab->nextRoom = slab->previousRoom = nullptr;
    slab->hasRoom = false;
    slabs_.insert(std::upper_bound(slabs_.begin(), slabs_.end(), slab), slab);
    EnterRoom(slab);
    return slab;
  }
  void FreeSlab(Slab* slab) {
    if (slab->hasRoom) LeaveRoom(slab);
    slabs_.erase(std::lower_bound(slabs_.begin(), slabs_.end(), slab));
    for (Slab*& last : last_)
      if (last == slab) last = nullptr;
    std::free(slab);
    if (slabs_.empty()) std::vector<Slab*>().swap(slabs_);
  }
  // The latest slab given room is used first.
  void EnterRoom(Slab* slab) {
    Slab*& first = room_[slab->raw][slab->slotClass];
    slab->previousRoom = nullptr;
    slab->nextRoom = first;
    if (first != nullptr) first->previousRoom = slab;
    first = slab;
    slab->hasRoom = true;
  }
  void LeaveRoom(Slab* slab) {
    if (slab->previousRoom != nullptr) slab->previousRoom->nextRoom = slab->nextRoom;
    else room_[slab->raw][slab->slotClass] = slab->nextRoom;
    if (slab->nextRoom != nullptr) slab->nextRoom->previousRoom = slab->previousRoom;
    slab->nextRoom = slab->previousRoom = nullptr;
    slab->hasRoom = false;
  }

  std::vector<Slab*> slabs_;  // by address
  Slab* room_[2][kSlotClasses] = {};  // by raw, then by slot size
  static constexpr size_t kRecent = 4;  // written out in SlabOf
  Slab* last_[kRecent] = {};  // the slabs of the latest look-ups, latest first
};

// The registry's lock: held for a few dozen instructions at a time, so a
// waiter spins a little before it gives up its turn. Taken and let go without
// a call, it costs a block a small part of what a mutex does.
class SpinLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins)
        if (spins >= 64) std::this_thread::yield();
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

struct Registry {
  SpinLock lock;
  BlockTable blocks;
  SlabPool slabs;
  std::unordered_map<const void*, HandleState> handles;
};

inline __attribute__((always_inline)) Registry& TheRegistry() {
  // Never destroyed: blocks may be freed from static destructors of other
  // libraries after this unit's own statics are gone.
  static Registry* registry = new Registry;
  return *registry;
}

// In the process's first block of thread storage (the library is loaded with
// the program), so that setting it is a plain store.
thread_local OSErr gMemErr __attribute__((tls_model("initial-exec"))) = noErr;

inline void SetMemErr(OSErr err) { gMemErr = err; }

// A heap region of at least one byte, so that a zero-size block still has an
// address of its own.
void* AllocateRaw(Size byteCount, bool clear) {
  size_t n = byteCount > 0 ? size_t(byteCount) : 1;
  return clear ? std::calloc(1, n) : std::malloc(n);
}

OSErr CheckSize(Size byteCount) {
  if (byteCount < 0) return paramErr;
  if (byteCount > kMaxBlockSize) return memFullErr;
  return noErr;
}

Ptr NewBlock(Size byteCount, bool clear, Kind kind) {
  OSErr err = CheckSize(byteCount);
  if (err != noErr) {
    SetMemErr(err);
    return nullptr;
  }
  Registry& reg = TheRegistry();
  if (kSlabsUsed && kind == Kind::kPointer && byteCount <= kLargestSlot) {
    void* p;
    {
      std::lock_guard<SpinLock> guard(reg.lock);
      p = reg.slabs.Take(byteCount);
    }
    if (p == nullptr) {
      SetMemErr(memFullErr);
      return nullptr;
    }
    if (clear) std::memset(p, 0, size_t(byteCount));
    SetMemErr(noErr);
    return static_cast<Ptr>(p);
  }
  void* p = AllocateRaw(byteCount, clear);
  if (p == nullptr) {
    SetMemErr(memFullErr);
    return nullptr;
  }
  {
    std::lock_guard<SpinLock> guard(reg.lock);
    reg.blocks[p] = Block(byteCount, kind);
  }
  SetMemErr(noErr);
  return static_cast<Ptr>(p);
}

// Caller holds the lock.
Block* FindBlock(Registry& reg, const void* p, Kind kind) {
  Block* b = reg.blocks.find(p);
  if (b == nullptr || b->kind() != kind) return nullptr;
  return b;
}

HandleState* FindHandle(Registry& reg, Handle h) {
  auto it = reg.handles.find(h);
  return it == reg.handles.end() ? nullptr : &it->second;
}

// The record of h, the caller holding the registry's lock; null, with MemErr
// set, for no handle or one not made here.
HandleState* HandleOrMemErr(Registry& reg, Handle h) {
  HandleState* st = h ? FindHandle(reg, h) : nullptr;
  if (st == nullptr) SetMemErr(h ? memWZErr : nilHandleErr);
  return st;
}

inline bool IsLocked(const HandleState& st) { return (UInt8(st.flags) & kHandleLockedMask) != 0; }

}  // namespace

OSErr MemError() { return gMemErr; }

Ptr NewPtr(Size byteCount) { return NewBlock(byteCount, false, Kind::kPointer); }

Ptr NewPtrClear(Size byteCount) { return NewBlock(byteCount, true, Kind::kPointer); }

void DisposePtr(Ptr p) {
  if (p == nullptr) {
    SetMemErr(noErr);
    return;
  }
  Registry& reg = TheRegistry();
  {
    std::lock_guard<SpinLock> guard(reg.lock);
    if (Slab* slab = reg.slabs.SlabOf(p)) {
      if (SlabPool::SizeOf(slab, p) == nullptr) {
        SetMemErr(memWZErr);
        return;
      }
      reg.slabs.Give(slab, p);
      SetMemErr(noErr);
      return;
    }
    if (FindBlock(reg, p, Kind::kPointer) == nullptr) {
      SetMemErr(memWZErr);
      return;
    }
    // Leave the registry before the memory goes back to the heap, so that no
    // other thread can be handed the address while it is still listed.
    reg.blocks.erase(p);
  }
  std::free(p);
  SetMemErr(noErr);
}

Size GetPtrSize(Ptr p) {
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  if (Slab* slab = p ? reg.slabs.SlabOf(p) : nullptr) {
    const UInt16* size = SlabPool::SizeOf(slab, p);
    SetMemErr(size ? noErr : memWZErr);
    return size ? Size(*size) : 0;
  }
  Block* b = p ? FindBlock(reg, p, Kind::kPointer) : nullptr;
  if (b == nullptr) {
    SetMemErr(memWZErr);
    return 0;
  }
  SetMemErr(noErr);
  return b->size();
}

void SetPtrSize(Ptr p, Size newSize) {
  OSErr err = CheckSize(newSize);
  if (err != noErr) {
    SetMemErr(err);
    return;
  }
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  if (Slab* slab = p ? reg.slabs.SlabOf(p) : nullptr) {
    // A block in a slab grows only within its slot.
    UInt16* size = SlabPool::SizeOf(slab, p);
    if (size == nullptr) {
      SetMemErr(memWZErr);
    } else if (newSize > *size && size_t(newSize) > slab->slotSize) {
      SetMemErr(memFullErr);
    } else {
      *size = UInt16(newSize);
      SetMemErr(noErr);
    }
    return;
  }
  Block* b = p ? FindBlock(reg, p, Kind::kPointer) : nullptr;
  if (b == nullptr) {
    SetMemErr(memWZErr);
    return;
  }
  // Blocks are nonrelocatable: callers keep their addresses, so a block can
  // only grow into the slack the heap already gave it.
  if (newSize > b->size() && size_t(newSize) > malloc_usable_size(p)) {
    SetMemErr(memFullErr);
    return;
  }
  *b = Block(newSize, b->kind());
  SetMemErr(noErr);
}

void* MemoryTakeSlot(size_t byteCount) {
  if (!kSlabsUsed || byteCount == 0 || Size(byteCount) > kLargestSlot) return std::malloc(byteCount > 0 ? byteCount : 1);
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  return reg.slabs.Take(Size(byteCount), true);
}

void MemoryGiveSlot(void* slot) {
  if (slot == nullptr) return;
  {
    Registry& reg = TheRegistry();
    std::lock_guard<SpinLock> guard(reg.lock);
    if (Slab* slab = reg.slabs.SlabOf(slot)) {
      if (slab->raw && SlabPool::LiveSlot(slab, slot) != nullptr) reg.slabs.Give(slab, slot);
      return;  // a block's address is not for this call to free
    }
    if (reg.blocks.find(slot) != nullptr) return;
  }
  std::free(slot);  // a large record, or any record under the sanitizer
}

Boolean IsPointerValid(Ptr p) {
  if (p == nullptr) return false;
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  if (Slab* slab = reg.slabs.SlabOf(p)) return SlabPool::SizeOf(slab, p) != nullptr;
  return FindBlock(reg, p, Kind::kPointer) != nullptr;
}

void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount) {
  if (srcPtr == nullptr || destPtr == nullptr || byteCount <= 0) return;
  std::memmove(destPtr, srcPtr, size_t(byteCount));
}

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount) {
  BlockMoveData(srcPtr, destPtr, byteCount);
}

void BlockZero(void* destPtr, Size byteCount) {
  if (destPtr == nullptr || byteCount <= 0) return;
  std::memset(destPtr, 0, size_t(byteCount));
}

// Handles -------------------------------------------------------------------

namespace {

Handle NewHandleWith(Size byteCount, bool clear, bool empty) {
  Ptr contents = nullptr;
  if (!empty) {
    contents = NewBlock(byteCount, clear, Kind::kHandleContents);
    if (contents == nullptr) return nullptr;  // MemError set
  }
  auto* master = static_cast<Handle>(std::malloc(sizeof(Ptr)));
  if (master == nullptr) {
    if (contents) {
      Registry& reg = TheRegistry();
      std::lock_guard<SpinLock> guard(reg.lock);
      reg.blocks.erase(contents);
    }
    std::free(contents);
    SetMemErr(memFullErr);
    return nullptr;
  }
  *master = contents;
  Registry& reg = TheRegistry();
  {
    std::lock_guard<SpinLock> guard(reg.lock);
    reg.handles[master] = HandleState{0};
  }
  SetMemErr(noErr);
  return master;
}

// Resizes the contents of a live handle; the caller holds the lock.
OSErr ResizeHandleLocked(Registry& reg, Handle h, const HandleState& st, Size newSize) {
  OSErr err = CheckSize(newSize);
  if (err != noErr) return err;
  Ptr old = *h;
  if (old == nullptr) {
    void* p = AllocateRaw(newSize, false);
    if (p == nullptr) return memFullErr;
    reg.blocks[p] = Block(newSize, Kind::kHandleContents);
    *h = static_cast<Ptr>(p);
    return noErr;
  }
  Block* b = FindBlock(reg, old, Kind::kHandleContents);
  if (b == nullptr) return memWZErr;  // the master pointer was overwritten
  if (newSize <= b->size() || size_t(newSize) <= malloc_usable_size(old)) {
    *b = Block(newSize, b->kind());
    return noErr;
  }
  // Growing past the slack moves the contents, which a locked handle forbids.
  if (IsLocked(st)) return memFullErr;
  // Unlist the old address first: once realloc has run it may be handed out
  // again at any moment.
  const Block saved = *b;
  reg.blocks.erase(old);
  void* p = std::realloc(old, size_t(newSize));
  if (p == nullptr) {
    reg.blocks[old] = saved;
    return memFullErr;
  }
  reg.blocks[p] = Block(newSize, Kind::kHandleContents);
  *h = static_cast<Ptr>(p);
  return noErr;
}

// Size of a live handle's contents; the caller holds the lock.
Size HandleSizeLocked(Registry& reg, Handle h) {
  if (*h == nullptr) return 0;
  Block* b = FindBlock(reg, *h, Kind::kHandleContents);
  return b ? b->size() : 0;
}

}  // namespace

Handle NewHandle(Size byteCount) { return NewHandleWith(byteCount, false, false); }

Handle NewHandleClear(Size byteCount) { return NewHandleWith(byteCount, true, false); }

Handle NewEmptyHandle() { return NewHandleWith(0, false, true); }

void DisposeHandle(Handle h) {
  Ptr contents = nullptr;
  Registry& reg = TheRegistry();
  {
    std::lock_guard<SpinLock> guard(reg.lock);
    if (HandleOrMemErr(reg, h) == nullptr) return;
    reg.handles.erase(h);
    contents = *h;
    if (contents && FindBlock(reg, contents, Kind::kHandleContents)) {
      reg.blocks.erase(contents);
    } else {
      contents = nullptr;  // not ours to free
    }
  }
  std::free(contents);
  std::free(h);
  SetMemErr(noErr);
}

Size GetHandleSize(Handle h) {
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  if (HandleOrMemErr(reg, h) == nullptr) return 0;
  if (*h == nullptr) {
    SetMemErr(nilHandleErr);
    return 0;
  }
  SetMemErr(noErr);
  return HandleSizeLocked(reg, h);
}

void SetHandleSize(Handle h, Size newSize) {
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  HandleState* st = HandleOrMemErr(reg, h);
  if (st == nullptr) return;
  SetMemErr(ResizeHandleLocked(reg, h, *st, newSize));
}

void EmptyHandle(Handle h) {
  Ptr contents = nullptr;
  Registry& reg = TheRegistry();
  {
    std::lock_guard<SpinLock> guard(reg.lock);
    HandleState* st = HandleOrMemErr(reg, h);
    if (st == nullptr) return;
    if (IsLocked(*st)) {
      SetMemErr(memFullErr);  // someone may hold the contents' address
      return;
    }
    contents = *h;
    if (contents && FindBlock(reg, contents, Kind::kHandleContents)) reg.blocks.erase(contents);
    else contents = nullptr;
    *h = nullptr;
  }
  std::free(contents);
  SetMemErr(noErr);
}

SInt8 HGetState(Handle h) {
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  HandleState* st = HandleOrMemErr(reg, h);
  if (st == nullptr) return 0;
  SetMemErr(noErr);
  return st->flags;
}

void HSetState(Handle h, SInt8 flags) {
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  HandleState* st = HandleOrMemErr(reg, h);
  if (st == nullptr) return;
  st->flags = flags;
  SetMemErr(noErr);
}

namespace {

void ChangeHandleFlags(Handle h, UInt8 set, UInt8 clear) {
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  HandleState* st = HandleOrMemErr(reg, h);
  if (st == nullptr) return;
  st->flags = SInt8((UInt8(st->flags) | set) & UInt8(~clear));
  SetMemErr(noErr);
}

}  // namespace

void HLock(Handle h) { ChangeHandleFlags(h, kHandleLockedMask, 0); }

void HUnlock(Handle h) { ChangeHandleFlags(h, 0, kHandleLockedMask); }

Boolean IsHandleValid(Handle h) {
  if (h == nullptr) return false;
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  return FindHandle(reg, h) != nullptr;
}

// Copies and appends ---------------------------------------------------------

OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size) {
  if (dstHndl == nullptr || (srcPtr == nullptr && size > 0)) {
    SetMemErr(paramErr);
    return paramErr;
  }
  Handle h = NewHandle(size);
  if (h == nullptr) return MemError();
  BlockMoveData(srcPtr, *h, size);
  *dstHndl = h;
  return noErr;
}

OSErr PtrAndHand(const void* ptr1, Handle hand2, long size) {
  if (hand2 == nullptr) {
    SetMemErr(nilHandleErr);
    return nilHandleErr;
  }
  if (size < 0 || (ptr1 == nullptr && size > 0)) {
    SetMemErr(paramErr);
    return paramErr;
  }
  Registry& reg = TheRegistry();
  std::lock_guard<SpinLock> guard(reg.lock);
  HandleState* st = FindHandle(reg, hand2);
  if (st == nullptr) {
    SetMemErr(memWZErr);
    return memWZErr;
  }
  Size old = HandleSizeLocked(reg, hand2);
  if (size > kMaxBlockSize - old) {
    SetMemErr(memFullErr);
    return memFullErr;
  }
  // The source may lie inside the handle itself and move with it: take its
  // offset first.
  Ptr base = *hand2;
  bool inside = base && ptr1 >= base && static_cast<const char*>(ptr1) < base + old;
  ptrdiff_t offset = inside ? static_cast<const char*>(ptr1) - base : 0;
  OSErr err = ResizeHandleLocked(reg, hand2, *st, old + size);
  if (err == noErr) BlockMoveData(inside ? *hand2 + offset : ptr1, *hand2 + old, size);
  SetMemErr(err);
  return err;
}

OSErr HandToHand(Handle* theHndl) {
  if (theHndl == nullptr || *theHndl == nullptr) {
    SetMemErr(nilHandleErr);
    return nilHandleErr;
  }
  Handle src = *theHndl;
  Handle copy = nullptr;
  {
    Registry& reg = TheRegistry();
    std::lock_guard<SpinLock> guard(reg.lock);
    if (FindHandle(reg, src) == nullptr) {
      SetMemErr(memWZErr);
      return memWZErr;
    }
  }
  Size n = GetHandleSize(src);
  if (*src == nullptr) {
    copy = NewEmptyHandle();
  } else {
    copy = NewHandle(n);
    if (copy) BlockMoveData(*src, *copy, n);
  }
  if (copy == nullptr) return MemError();
  *theHndl = copy;
  return noErr;
}

OSErr HandAndHand(Handle hand1, Handle hand2) {
  if (hand1 == nullptr || hand2 == nullptr) {
    SetMemErr(nilHandleErr);
    return nilHandleErr;
  }
  if (!IsHandleValid(hand1)) {
    SetMemErr(memWZErr);
    return memWZErr;
  }
  Size n = GetHandleSize(hand1);
  if (n == 0) {
    // Nothing to append; still report on the destination.
    if (!IsHandleValid(hand2)) {
      SetMemErr(memWZErr);
      return memWZErr;
    }
    SetMemErr(noErr);
    return noErr;
  }
  // PtrAndHand copes with hand1 == hand2 (the source moving with the target).
  return PtrAndHand(*hand1, hand2, n);
}
