// The menu model: reference-counted menus of 1-based items with text, command
// ID, attributes, enabled state, mark, submenu and (creator, tag) data.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CFString.h"
#include "EventTargetInternal.h"
#include "Menus.h"

namespace {

// (creator, tag) data, kept in one block: for each value its creator, tag,
// size and the length of its packed bytes, then those. Runs of zero bytes
// (fixed records whose text fields are zero past their characters) are
// packed as their length: pieces of a count of literal bytes, the bytes, and
// a count of zeros, counts in 7-bit groups.
class PropertyBlock {
 public:
  // Starts with no buffer. Copying is deleted because the block owns its one buffer, and declaring
  // the copy members also removes the implicit moves.
  PropertyBlock() = default;
  PropertyBlock(const PropertyBlock&) = delete;
  PropertyBlock& operator=(const PropertyBlock&) = delete;

  bool Empty() const { return size_ == 0; }

  // The value's unpacked size, or nullopt-like false when absent.
  bool Find(OSType creator, OSType tag, size_t* at, UInt32* size, UInt32* packed) const {
    // Walks the entries from the head. Each is a 16-byte header of four host-order words (creator,
    // tag, unpacked size, packed length) followed by that many packed bytes, so the next entry
    // starts at p + 16 + k. The walk stops when fewer than a header's bytes remain, and the
    // outputs are written only on a match.
    for (size_t p = 0; p + kHeader <= size_;) {
      const UInt32 c = Word(p), t = Word(p + 4), n = Word(p + 8), k = Word(p + 12);
      if (c == creator && t == tag) {
        *at = p;
        *size = n;
        *packed = k;
        return true;
      }
      p += kHeader + k;
    }
    return false;
  }

  // at and packed must come from a matching Find, and out must hold size bytes. The loop reads
  // alternating counts, first literal bytes to copy and then zeros to write, each clamped so it
  // overruns neither size nor the packed bytes.
  void Unpack(size_t at, UInt32 packed, UInt32 size, UInt8* out) const {
    const UInt8* p = bytes_.get() + at + kHeader;
    const UInt8* end = p + packed;
    size_t done = 0;
    while (p < end && done < size) {
      const size_t literal = std::min<size_t>(Count(p, end), size - done);
      const size_t copy = std::min<size_t>(literal, size_t(end - p));
      std::memcpy(out + done, p, copy);
      p += copy;
      done += copy;
      const size_t zeros = std::min<size_t>(Count(p, end), size - done);
      std::memset(out + done, 0, zeros);
      done += zeros;
    }
    // Any bytes the loop did not write, because the packed bytes ended early, are zeroed here, so
    // out is always fully written.
    if (done < size) std::memset(out + done, 0, size - done);
  }

  // Replaces (or adds) the value; false when memory ran out, the block as it was.
  bool Set(OSType creator, OSType tag, const UInt8* data, size_t size) {
    // Packing comes first and may throw bad_alloc, which the caller catches; the block is
    // untouched then.
    std::vector<UInt8> packed;
    Pack(data, size, packed);
    size_t at = 0;
    UInt32 oldSize = 0, oldPacked = 0;
    const bool had = Find(creator, tag, &at, &oldSize, &oldPacked);
    // This is the size of everything but the old entry: with size_ 100 and an old entry of a
    // 16-byte header plus 20 packed bytes, keep is 64.
    const size_t keep = size_ - (had ? kHeader + oldPacked : 0);
    const size_t total = keep + kHeader + packed.size();
    std::unique_ptr<UInt8[]> next(new (std::nothrow) UInt8[total]);
    if (next == nullptr) return false;
    size_t w = 0;
    // The old entry is cut out by copying the bytes before it and after it, which closes the gap.
    // The new entry always goes at the end, so replacing a value moves it last in the walk order.
    if (had) {
      std::memcpy(next.get(), bytes_.get(), at);
      std::memcpy(next.get() + at, bytes_.get() + at + kHeader + oldPacked, size_ - at - kHeader - oldPacked);
    } else if (size_) {
      std::memcpy(next.get(), bytes_.get(), size_);
    }
    w = keep;
    // The header words are written in host byte order, the same way Word reads them back.
    for (UInt32 v : {UInt32(creator), UInt32(tag), UInt32(size), UInt32(packed.size())}) {
      std::memcpy(next.get() + w, &v, 4);
      w += 4;
    }
    if (!packed.empty()) std::memcpy(next.get() + w, packed.data(), packed.size());
    // The old buffer is freed only here, after the new one is complete.
    bytes_ = std::move(next);
    size_ = total;
    return true;
  }

  // Removes the entry in place by shifting the later entries down over it. The buffer is not
  // shrunk and only size_ drops, except that an empty block lets its buffer go.
  bool Remove(OSType creator, OSType tag) {
    size_t at = 0;
    UInt32 size = 0, packed = 0;
    if (!Find(creator, tag, &at, &size, &packed)) return false;
    const size_t gone = kHeader + packed;
    std::memmove(bytes_.get() + at, bytes_.get() + at + gone, size_ - at - gone);
    size_ -= gone;
    if (size_ == 0) bytes_.reset();
    return true;
  }

  void Clear() {
    bytes_.reset();
    size_ = 0;
  }

 private:
  // Four 4-byte words: creator, tag, unpacked size and packed length.
  static constexpr size_t kHeader = 16;
  static constexpr size_t kLeastZeroRun = 3;  // shorter runs stay in the literal bytes

  // memcpy keeps the read legal at any offset, since an entry starts wherever the previous packed
  // bytes ended.
  UInt32 Word(size_t at) const {
    UInt32 v;
    std::memcpy(&v, bytes_.get() + at, 4);
    return v;
  }

  // Writes 7-bit groups lowest first, with the high bit set on every group but the last: 300
  // becomes 0xAC 0x02, that is 44 with the flag and then 2, and 2·128 + 44 = 300.
  static void PutCount(std::vector<UInt8>& out, size_t n) {
    while (n >= 0x80) {
      out.push_back(UInt8(n | 0x80));
      n >>= 7;
    }
    out.push_back(UInt8(n));
  }

  // Advances p past the count it decodes. It stops at end, after five groups (35 bits), or on a
  // byte whose high bit is clear, so 0xAC 0x02 reads as 300.
  static size_t Count(const UInt8*& p, const UInt8* end) {
    size_t n = 0;
    for (int shift = 0; p < end && shift < 35; shift += 7) {
      const UInt8 b = *p++;
      n |= size_t(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    return n;
  }

  // Writes a series of pieces, each a literal count, that many bytes and a zero count. For example
  // 41 42 00 00 00 00 43 packs to 02 41 42 04 01 43 00: two literal bytes and four zeros, then one
  // literal byte and no zeros. Empty data packs to nothing.
  static void Pack(const UInt8* data, size_t size, std::vector<UInt8>& out) {
    size_t i = 0;
    while (i < size) {
      size_t j = i;  // the literal bytes end before a long enough run of zeros
      while (j < size) {
        if (data[j] != 0) {
          ++j;
          continue;
        }
        size_t k = j;
        while (k < size && data[k] == 0) ++k;
        // A zero run of three or more ends the literal bytes, as does a run that reaches the end
        // of the data. A shorter inner run, such as the single zero in 41 00 42, stays in the
        // literals and the scan goes on after it.
        if (k - j >= kLeastZeroRun || k == size) break;
        j = k;
      }
      // Measures the zero run that ended the literals; its length is zero when the data ended on a
      // nonzero byte.
      size_t k = j;
      while (k < size && data[k] == 0) ++k;
      PutCount(out, j - i);
      out.insert(out.end(), data + i, data + j);
      PutCount(out, k - j);
      i = k;
    }
  }

  // Holds size_ bytes of entries back to back; it is null whenever size_ is zero after Remove or
  // Clear.
  std::unique_ptr<UInt8[]> bytes_;
  size_t size_ = 0;
};

}  // namespace

// A menu is created with refs at 1 and is freed by FreeMenu when ReleaseMenu brings refs to zero;
// each entry point checks that the menu is in the live set before touching it.
struct __CMenu {
  // What few items have: kept out of line, made when first set.
  struct Extra {
    // Holds one reference, taken in SetMenuItemHierarchicalMenu and given back in ClearItem.
    MenuRef submenu = nullptr;
    UInt32 indent = 0;
    UInt16 commandKey = 0;  // a character, or a virtual key code with virtualKey
    UInt8 modifiers = kMenuNoModifiers;
    bool virtualKey = false;
    PropertyBlock properties;
  };

  // A menu may hold tens of thousands of items (a large file's functions):
  // each is a few words, its title in the menu's text store. The icon is
  // kept in the item: in such a menu every item has one.
  struct Item {
    // Offset in the menu's texts where this title begins; older titles left elsewhere in texts are
    // counted in textGarbage.
    UInt32 textAt = 0;      // in texts: bytes (8-bit units) or UTF-16 units
    UInt32 textLength = 0;  // in units
    MenuCommand command = 0;
    MenuItemAttributes attributes = 0;
    CharParameter mark = noMark;
    bool enabled = true;
    bool wideText = false;  // some unit is above 0xFF: UTF-16 units
    // Tells KeepIcon how icon is counted; it is kMenuNoIcon whenever icon is null.
    UInt8 iconType = kMenuNoIcon;
    Handle icon = nullptr;
    // Stays null until something other than a default is set; ExtraOf supplies the defaults
    // meanwhile.
    std::unique_ptr<Extra> extra;

    MenuRef Submenu() const { return extra ? extra->submenu : nullptr; }
    Extra& MakeExtra() {
      if (!extra) extra.reset(new Extra);
      return *extra;
    }
  };

  // Starts at one for the creator; ReleaseMenu frees the menu at zero.
  int refs = 1;
  MenuID id = 0;
  MenuAttributes attributes = 0;
  CFStringRef title = nullptr;
  // The menu's own enabled flag, reached through item index 0.
  bool enabled = true;
  std::vector<Item> items;
  // The items' titles, one after another; texts no item uses any longer
  // (textGarbage bytes) go when they come to half of it.
  std::vector<UInt8> texts;
  // Counts the bytes in texts that no item points at. Each StoreText adds the item's previous
  // title, and each deleted item adds its own.
  size_t textGarbage = 0;
  PropertyBlock properties;  // item 0: the menu's own data
  // Made in CreateNewMenu with the menu as its owner and disposed in FreeMenu.
  EventTargetRef target = nullptr;
  // Items promised to a maker that has not run yet (none are held).
  UInt16 promised = 0;
  // While this is set, items is empty and CountMenuItems reports promised; Realize clears it
  // before the maker runs.
  MenuItemsMakerProcPtr maker = nullptr;
  void* makerContext = nullptr;
  SInt16 fontID = 0;  // 0 and size 0: the theme's menu font
  UInt16 fontSize = 0;
};

namespace {

// Allocated once and never deleted, so the set stays usable during static destruction. A MenuRef
// counts as valid only while it is in this set, and FreeMenu erases it before the memory goes.
std::unordered_set<MenuRef>& LiveMenus() {
  static auto* s = new std::unordered_set<MenuRef>;
  return *s;
}

// A pointer to freed memory is only compared by value in the set, never dereferenced.
bool IsLive(MenuRef m) { return m != nullptr && LiveMenus().count(m) != 0; }

// Has a menu's promised items made, once, before they are looked at.
void Realize(MenuRef m) {
  // The fields are cleared before the maker runs. Calls it makes back into this file, such as
  // appending items (which calls Realize again), therefore see no pending maker and do not
  // recurse.
  if (m->maker == nullptr) return;
  const MenuItemsMakerProcPtr maker = m->maker;
  void* context = m->makerContext;
  m->maker = nullptr;
  m->makerContext = nullptr;
  m->promised = 0;
  maker(m, context);
}

// Index 0 never names an item here, so callers handle the menu itself before calling. Promised
// items are made first, so an index within the promised count is checked against the items the
// maker actually added.
__CMenu::Item* ItemOf(MenuRef m, MenuItemIndex i) {
  if (!IsLive(m) || i == 0) return nullptr;
  Realize(m);
  if (i > m->items.size()) return nullptr;
  return &m->items[i - 1];
}

// What an item has out of line; the defaults for one that has nothing there.
const __CMenu::Extra& ExtraOf(const __CMenu::Item& item) {
  // A single shared default object that is never written, so reading an item without extras
  // allocates nothing.
  static const __CMenu::Extra none;
  return item.extra ? *item.extra : none;
}

// The item's out-of-line part, made unless nothing is to be set in it (nil then).
__CMenu::Extra* ExtraFor(__CMenu::Item& item, bool settingSomething) {
  // Returning null when nothing is to be set lets callers skip storing defaults. Null while
  // settingSomething is true means the allocation failed.
  if (!item.extra && !settingSomething) return nullptr;
  try {
    return &item.MakeExtra();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Item 0 stands for the menu itself; made for an item when make is set.
PropertyBlock* PropertiesOf(MenuRef m, MenuItemIndex i, bool make) {
  // A read on an item without extras gets a shared empty block, so it finds nothing and allocates
  // nothing. With make set, the item's extras are allocated, which may throw bad_alloc.
  if (!IsLive(m)) return nullptr;
  if (i == 0) return &m->properties;
  auto* item = ItemOf(m, i);
  if (item == nullptr) return nullptr;
  if (!item->extra && !make) {
    static PropertyBlock none;
    return &none;
  }
  return &item->MakeExtra().properties;
}

// Tells a dead menu apart from a bad index on a live menu.
OSStatus ItemError(MenuRef m) { return IsLive(m) ? OSStatus(menuItemNotFoundErr) : OSStatus(errInvalidMenuRef); }

// Hands out what read() takes from an item: paramErr with nowhere to put it,
// the item's error without the item.
template <typename T, typename Read>
OSStatus ReadItem(MenuRef m, MenuItemIndex i, T* out, Read read) {
  // A null output is checked before the menu, so paramErr comes ahead of errInvalidMenuRef.
  if (out == nullptr) return paramErr;
  auto* item = ItemOf(m, i);
  if (item == nullptr) return ItemError(m);
  *out = read(*item);
  return noErr;
}

CFStringRef CopyText(CFStringRef s) {
  // Null and non-string input both become a new empty string.
  if (s == nullptr || CFGetTypeID(s) != CFStringGetTypeID())
    return CFStringCreateWithCString(kCFAllocatorDefault, "", kCFStringEncodingUTF8);
  return CFStringCreateCopy(kCFAllocatorDefault, s);
}

size_t TextBytes(const __CMenu::Item& item) { return size_t(item.textLength) * (item.wideText ? 2 : 1); }

// Writes the string's units at the end of the menu's text store for the
// item; false when memory ran out (the item as it was).
bool StoreText(MenuRef m, __CMenu::Item& item, CFStringRef s) {
  // A null or non-string text stores an empty title.
  const CFIndex length = (s != nullptr && CFGetTypeID(s) == CFStringGetTypeID()) ? CFStringGetLength(s) : 0;
  // Refuses lengths whose doubled byte count would push the store past 32-bit offsets, since
  // textAt is a UInt32.
  if (size_t(length) > 0x7FFFFFFF || m->texts.size() + size_t(length) * 2 > 0xFFFFFFFFu) return false;
  try {
    std::vector<UniChar> units(static_cast<size_t>(length));
    if (length > 0) CFStringGetCharacters(s, CFRangeMake(0, length), units.data());
    // A single unit above 0xFF makes the whole title two bytes per unit. "Café" (é is 0xE9) takes
    // 4 bytes, while a title holding an arrow takes 2 bytes for each unit.
    const bool wide = std::any_of(units.begin(), units.end(), [](UniChar u) { return u > 0xFF; });
    const size_t at = m->texts.size();
    if (wide) {
      // Wide units are copied in host byte order, and CopyItemText reads them back the same way.
      m->texts.resize(at + units.size() * 2);
      if (!units.empty()) std::memcpy(m->texts.data() + at, units.data(), units.size() * 2);
    } else {
      m->texts.resize(at + units.size());
      std::copy(units.begin(), units.end(), m->texts.begin() + SInt64(at));  // each unit below 0x100
    }
    // The item's previous title is now unused, so its bytes count as garbage until TidyTexts
    // compacts the store. A fresh item has textLength 0 and adds nothing.
    m->textGarbage += TextBytes(item);
    // The item changes only after every allocation has succeeded, so a failure leaves its old
    // title in place.
    item.textAt = UInt32(at);
    item.textLength = UInt32(length);
    item.wideText = wide;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Rebuilds UTF-16 from the store: a narrow title widens each byte to a unit, and a wide one is
// copied directly. A null result is reported by CopyMenuItemTextAsCFString as memFullErr.
CFStringRef CopyItemText(MenuRef m, const __CMenu::Item& item) {
  std::vector<UniChar> units(item.textLength);
  const UInt8* p = m->texts.data() + item.textAt;
  if (item.wideText) {
    if (!units.empty()) std::memcpy(units.data(), p, units.size() * 2);
  } else {
    for (size_t i = 0; i < units.size(); ++i) units[i] = p[i];
  }
  return CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(), CFIndex(units.size()));
}

// Gives back the text store's unused bytes once they are half of it.
void TidyTexts(MenuRef m) {
  // With no items every byte is garbage, so the store is freed outright; swapping with an empty
  // vector releases its capacity too.
  if (m->items.empty()) {
    std::vector<UInt8>().swap(m->texts);
    m->textGarbage = 0;
    return;
  }
  // Compacts only when the garbage is at least 4096 bytes and at least half the store. A
  // 10000-byte store with 5000 garbage compacts to 5000; with 4999 garbage it waits.
  if (m->textGarbage < 4096 || m->textGarbage * 2 < m->texts.size()) return;
  std::vector<UInt8> kept;
  kept.reserve(m->texts.size() - m->textGarbage);
  // Copies each live title in item order and rewrites its offset; bytes that no item points at are
  // dropped.
  for (auto& item : m->items) {
    const size_t n = TextBytes(item);
    const size_t at = kept.size();
    kept.insert(kept.end(), m->texts.begin() + item.textAt, m->texts.begin() + item.textAt + n);
    item.textAt = UInt32(at);
  }
  m->texts.swap(kept);
  m->textGarbage = 0;
}

// Set by MenuSetIconRefKeeper; while it is null, IconRef icons are stored without counting.
MenuIconRetainProc gIconRetain = nullptr;
MenuIconRetainProc gIconRelease = nullptr;

// Only CGImage and IconRef icons are reference counted; other types and a null icon pass through
// untouched.
void KeepIcon(UInt8 type, Handle icon, bool keep) {
  if (icon == nullptr) return;
  if (type == kMenuCGImageRefType) {
    if (keep)
      CFRetain(reinterpret_cast<CFTypeRef>(icon));
    else
      CFRelease(reinterpret_cast<CFTypeRef>(icon));
  } else if (type == kMenuIconRefType) {
    MenuIconRetainProc proc = keep ? gIconRetain : gIconRelease;
    if (proc) proc(icon);
  }
}

// Lets go of what the item holds; its title is the caller's to count.
void ClearItem(__CMenu::Item& item) {
  // The item is fully cleared before any submenu release runs.
  KeepIcon(item.iconType, item.icon, false);
  item.icon = nullptr;
  item.iconType = kMenuNoIcon;
  // Moving the extras out first means the item no longer points at its submenu when ReleaseMenu
  // runs, which may free more menus. The extras are destroyed when the local goes out of scope.
  std::unique_ptr<__CMenu::Extra> extra = std::move(item.extra);
  if (!extra) return;
  if (extra->submenu) ReleaseMenu(extra->submenu);
}

// Called only from ReleaseMenu, once refs reaches zero.
void FreeMenu(MenuRef m) {
  LiveMenus().erase(m);
  EventTargetDispose(m->target);
  // Submenus are released after the menu is gone from the registry, so a
  // submenu that holds its parent cannot free it twice.
  std::vector<__CMenu::Item> items;
  items.swap(m->items);
  if (m->title) CFRelease(m->title);
  // The menu is deleted before its items' submenus are released; the items were moved out first,
  // so they outlive the delete.
  delete m;
  for (auto& item : items) ClearItem(item);
}

OSStatus InsertItem(MenuRef m, size_t position, CFStringRef text, MenuItemAttributes attributes,
                    MenuCommand command) {
  if (!IsLive(m)) return errInvalidMenuRef;
  Realize(m);
  // At 65535 items, a new item could not be addressed by a 16-bit MenuItemIndex.
  if (m->items.size() >= 0xFFFF) return paramErr;  // indexes are 16-bit
  __CMenu::Item item;
  if (!StoreText(m, item, text)) return memFullErr;
  item.command = command;
  // The disabled bit is never kept in attributes. It lives in enabled, and GetMenuItemAttributes
  // adds it back.
  item.attributes = attributes & ~kMenuItemAttrDisabled;
  item.enabled = (attributes & kMenuItemAttrDisabled) == 0;
  // position is a 0-based slot clamped to the end, so the after-item index N from
  // InsertMenuItemTextWithCFString places the new item at index N+1.
  if (position > m->items.size()) position = m->items.size();
  try {
    m->items.insert(m->items.begin() + position, std::move(item));
  } catch (const std::bad_alloc&) {
    // The title was already appended to the store, but no item will point at it, so its bytes
    // count as garbage.
    m->textGarbage += TextBytes(item);
    return memFullErr;
  }
  return noErr;
}

// A menu shown in several places is searched once: its items are the same
// items, and menus that each hold the next twice stay linear to search.
bool FindCommand(MenuRef m, MenuCommand command, UInt32* remaining, MenuRef* outMenu, MenuItemIndex* outIndex,
                 int depth, std::unordered_set<MenuRef>& seen) {
  // seen is shared by the whole search, so a menu reached by two paths is scanned once, and the
  // depth cap bounds the recursion.
  if (depth > 32 || !seen.insert(m).second) return false;  // a submenu cycle, or searched already
  Realize(m);
  for (size_t i = 0; i < m->items.size(); ++i) {
    const auto& item = m->items[i];
    // remaining counts matches down across all menus in depth-first order: each item is checked
    // and its submenu searched before the next item. With remaining at 2, the second match in that
    // order is returned.
    if (item.command == command && --*remaining == 0) {
      *outMenu = m;
      *outIndex = MenuItemIndex(i + 1);
      return true;
    }
    if (item.Submenu() && IsLive(item.Submenu()) &&
        FindCommand(item.Submenu(), command, remaining, outMenu, outIndex, depth + 1, seen))
      return true;
  }
  return false;
}

}  // namespace

OSStatus CreateNewMenu(MenuID inMenuID, MenuAttributes inMenuAttributes, MenuRef* outMenuRef) {
  // The output is cleared first, so every failure leaves it null.
  if (outMenuRef == nullptr) return paramErr;
  *outMenuRef = nullptr;
  // When EventCoreCheckMainThread fails, nothing is allocated and the output stays null.
  if (!EventCoreCheckMainThread("CreateNewMenu")) return eventInternalErr;
  auto* m = new (std::nothrow) __CMenu;
  if (m == nullptr) return memFullErr;
  m->id = inMenuID;
  m->attributes = inMenuAttributes;
  m->target = EventTargetCreate(m, nullptr);
  // The menu becomes valid for every other call only once it is in the live set.
  LiveMenus().insert(m);
  *outMenuRef = m;
  return noErr;
}

OSStatus RetainMenu(MenuRef inMenu) {
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  ++inMenu->refs;
  return noErr;
}

OSStatus ReleaseMenu(MenuRef inMenu) {
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  // Freeing happens at once, and any MenuRef to the menu fails IsLive afterwards.
  if (--inMenu->refs == 0) FreeMenu(inMenu);
  return noErr;
}

// Drops just one reference, so a menu retained elsewhere survives.
void DisposeMenu(MenuRef theMenu) { ReleaseMenu(theMenu); }
// Dead or null menus report zero.
ItemCount GetMenuRetainCount(MenuRef inMenu) { return IsLive(inMenu) ? ItemCount(inMenu->refs) : 0; }
Boolean IsValidMenu(MenuRef inMenu) { return IsLive(inMenu); }

MenuID GetMenuID(MenuRef menu) { return IsLive(menu) ? menu->id : 0; }
void SetMenuID(MenuRef menu, MenuID menuID) {
  if (IsLive(menu)) menu->id = menuID;
}

OSStatus SetMenuTitleWithCFString(MenuRef inMenu, CFStringRef inString) {
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  // The copy is made before the old title is released, so a failed copy leaves the title unchanged
  // and passing the current title works.
  CFStringRef copy = CopyText(inString);
  if (copy == nullptr) return memFullErr;
  if (inMenu->title) CFRelease(inMenu->title);
  inMenu->title = copy;
  return noErr;
}

OSStatus CopyMenuTitleAsCFString(MenuRef inMenu, CFStringRef* outString) {
  if (outString == nullptr) return paramErr;
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  *outString = inMenu->title ? CFStringRef(CFRetain(inMenu->title)) : CopyText(nullptr);
  return noErr;
}

OSStatus GetMenuAttributes(MenuRef menu, MenuAttributes* outAttributes) {
  if (outAttributes == nullptr) return paramErr;
  if (!IsLive(menu)) return errInvalidMenuRef;
  *outAttributes = menu->attributes;
  return noErr;
}

OSStatus ChangeMenuAttributes(MenuRef menu, MenuAttributes setTheseAttributes, MenuAttributes clearTheseAttributes) {
  if (!IsLive(menu)) return errInvalidMenuRef;
  // Clearing is applied after setting, so a bit in both masks ends up cleared.
  menu->attributes = (menu->attributes | setTheseAttributes) & ~clearTheseAttributes;
  return noErr;
}

OSStatus SetMenuFont(MenuRef menu, SInt16 inFontID, UInt16 inFontSize) {
  if (!IsLive(menu)) return errInvalidMenuRef;
  menu->fontID = inFontID;
  menu->fontSize = inFontSize;
  return noErr;
}

OSStatus GetMenuFont(MenuRef menu, SInt16* outFontID, UInt16* outFontSize) {
  if (!IsLive(menu)) return errInvalidMenuRef;
  // Either output may be null.
  if (outFontID) *outFontID = menu->fontID;
  if (outFontSize) *outFontSize = menu->fontSize;
  return noErr;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemAttributes inAttributes,
                                        MenuCommand inCommandID, MenuItemIndex* outNewItem) {
  if (outNewItem) *outNewItem = 0;
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  // Realizing first puts the promised items ahead of the new one and makes items.size() the real
  // append slot.
  Realize(inMenu);
  OSStatus st = InsertItem(inMenu, inMenu->items.size(), inString, inAttributes, inCommandID);
  // The new item is last, so its index equals the item count.
  if (st == noErr && outNewItem) *outNewItem = MenuItemIndex(inMenu->items.size());
  return st;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemIndex inAfterItem,
                                        MenuItemAttributes inAttributes, MenuCommand inCommandID) {
  // inAfterItem becomes the 0-based slot, so 0 inserts at the front and an index past the end
  // appends.
  return InsertItem(inMenu, inAfterItem, inString, inAttributes, inCommandID);
}

// Any error is dropped.
void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item) { DeleteMenuItems(theMenu, item, 1); }

OSStatus DeleteMenuItems(MenuRef inMenu, MenuItemIndex inFirstItem, ItemCount inNumItems) {
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  if (inNumItems == 0) return noErr;
  // Deleting from the first item over at least the promised count drops the maker without ever
  // running it.
  if (inMenu->maker != nullptr && inFirstItem == 1 && inNumItems >= inMenu->promised) {
    SetMenuItemsMaker(inMenu, 0, nullptr, nullptr);  // all of them: none is made
    return noErr;
  }
  Realize(inMenu);
  if (inFirstItem == 0 || inFirstItem > inMenu->items.size()) return menuItemNotFoundErr;
  size_t first = inFirstItem - 1;
  // A count reaching past the end is clamped, so deleting 10 items from item 4 of 6 removes items
  // 4 to 6.
  size_t last = std::min(inMenu->items.size(), first + size_t(inNumItems));
  // Take the items out first: releasing a submenu must not see a half-edited menu.
  std::vector<__CMenu::Item> removed(std::make_move_iterator(inMenu->items.begin() + first),
                                     std::make_move_iterator(inMenu->items.begin() + last));
  inMenu->items.erase(inMenu->items.begin() + first, inMenu->items.begin() + last);
  // The removed titles become garbage, which may compact the store before the items' icons and
  // submenus are released.
  for (auto& item : removed) inMenu->textGarbage += TextBytes(item);
  TidyTexts(inMenu);
  for (auto& item : removed) ClearItem(item);
  return noErr;
}

UInt16 CountMenuItems(MenuRef theMenu) {
  if (!IsLive(theMenu)) return 0;
  // Pending items are counted without being made.
  return theMenu->maker != nullptr ? theMenu->promised : UInt16(theMenu->items.size());
}

OSStatus SetMenuItemsMaker(MenuRef inMenu, UInt16 count, MenuItemsMakerProcPtr maker, void* context) {
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  // A maker may be set only on an empty menu with a nonzero count. A null maker clears any pending
  // one along with its context.
  if (maker != nullptr && (count == 0 || !inMenu->items.empty())) return paramErr;
  inMenu->maker = maker;
  inMenu->makerContext = maker != nullptr ? context : nullptr;
  inMenu->promised = maker != nullptr ? count : 0;
  return noErr;
}

// Stays true until the first access that realizes the menu.
Boolean MenuItemsPending(MenuRef inMenu) { return IsLive(inMenu) && inMenu->maker != nullptr; }

OSStatus CopyMenuItemTextAsCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef* outString) {
  if (outString == nullptr) return paramErr;
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return ItemError(inMenu);
  *outString = CopyItemText(inMenu, *item);
  // Fails only when the string could not be created.
  return *outString ? noErr : OSStatus(memFullErr);
}

OSStatus SetMenuItemTextWithCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef inString) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return ItemError(inMenu);
  // The old title becomes garbage, and the tidy that follows may compact the store.
  if (!StoreText(inMenu, *item, inString)) return memFullErr;
  TidyTexts(inMenu);
  return noErr;
}

OSErr GetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand* outCommandID) {
  if (outCommandID == nullptr) return paramErr;
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return OSErr(ItemError(inMenu));
  *outCommandID = item->command;
  return noErr;
}

OSErr SetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand inCommandID) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return OSErr(ItemError(inMenu));
  item->command = inCommandID;
  return noErr;
}

OSStatus GetIndMenuItemWithCommandID(MenuRef inMenu, MenuCommand inCommandID, UInt32 inItemIndex,
                                     MenuRef* outMenu, MenuItemIndex* outIndex) {
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  // inItemIndex is 1-based, and 0 is taken as 1, the first match.
  UInt32 remaining = inItemIndex == 0 ? 1 : inItemIndex;
  MenuRef found = nullptr;
  MenuItemIndex index = 0;
  std::unordered_set<MenuRef> seen;
  // Searches inMenu and its submenus. The outputs are written only on success, and either may be
  // null.
  if (!FindCommand(inMenu, inCommandID, &remaining, &found, &index, 0, seen)) return menuItemNotFoundErr;
  if (outMenu) *outMenu = found;
  if (outIndex) *outIndex = index;
  return noErr;
}

OSStatus GetMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes* outAttributes) {
  return ReadItem(inMenu, inItem, outAttributes, [](const __CMenu::Item& item) {
    // The reported disabled bit comes from the enabled flag, not from the stored attributes.
    return item.attributes | (item.enabled ? MenuItemAttributes(0) : MenuItemAttributes(kMenuItemAttrDisabled));
  });
}

OSStatus ChangeMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes inSetTheseAttributes,
                                  MenuItemAttributes inClearTheseAttributes) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return ItemError(inMenu);
  // Setting and clearing the disabled bit together leaves the item enabled, since the clear is
  // applied last.
  if (inSetTheseAttributes & kMenuItemAttrDisabled) item->enabled = false;
  if (inClearTheseAttributes & kMenuItemAttrDisabled) item->enabled = true;
  // The other bits follow the same clear-after-set rule, and the disabled bit is stripped again so
  // attributes never holds it.
  item->attributes = ((item->attributes | inSetTheseAttributes) & ~inClearTheseAttributes) & ~kMenuItemAttrDisabled;
  return noErr;
}

void EnableMenuItem(MenuRef theMenu, MenuItemIndex item) {
  // Item 0 enables the menu itself. Any other index goes through ItemOf and may run a pending
  // maker.
  if (item == 0) {
    if (IsLive(theMenu)) theMenu->enabled = true;
  } else if (auto* it = ItemOf(theMenu, item)) {
    it->enabled = true;
  }
}

void DisableMenuItem(MenuRef theMenu, MenuItemIndex item) {
  if (item == 0) {
    if (IsLive(theMenu)) theMenu->enabled = false;
  } else if (auto* it = ItemOf(theMenu, item)) {
    it->enabled = false;
  }
}

Boolean IsMenuItemEnabled(MenuRef inMenu, MenuItemIndex inItem) {
  // Index 0 asks about the menu itself.
  if (inItem == 0) return IsLive(inMenu) && inMenu->enabled;
  auto* item = ItemOf(inMenu, inItem);
  return item != nullptr && item->enabled;
}

void CheckMenuItem(MenuRef theMenu, MenuItemIndex item, Boolean checked) {
  // Unchecking sets noMark, which also removes any other mark.
  SetItemMark(theMenu, item, checked ? checkMark : noMark);
}

void SetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter markChar) {
  if (auto* it = ItemOf(theMenu, item)) it->mark = markChar;
}

void GetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter* markChar) {
  if (markChar == nullptr) return;
  // A missing item or a dead menu reads as noMark.
  auto* it = ItemOf(theMenu, item);
  *markChar = it ? it->mark : CharParameter(noMark);
}

MenuItemIndex MenuFirstMarkedItem(MenuRef theMenu, MenuItemIndex after) {
  // after is the 1-based index to start after: 0 scans from item 1 and 3 from item 4. Pending
  // items are not made here.
  if (!IsLive(theMenu)) return 0;  // items still to be made carry no mark
  for (size_t i = after; i < theMenu->items.size() && i < 0xFFFF; ++i)
    if (theMenu->items[i].mark != CharParameter(noMark)) return MenuItemIndex(i + 1);
  return 0;
}

OSStatus SetMenuItemHierarchicalMenu(MenuRef inMenu, MenuItemIndex inItem, MenuRef inHierMenu) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return ItemError(inMenu);
  // A dead submenu is refused, and a null one detaches.
  if (inHierMenu != nullptr && !IsLive(inHierMenu)) return errInvalidMenuRef;
  // A menu cannot be its own direct submenu.
  if (inHierMenu == inMenu) return paramErr;
  // Detaching from an item with no extras needs no allocation.
  if (inHierMenu == nullptr && !item->extra) return noErr;
  try {
    item->MakeExtra();
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  // Retaining before releasing keeps a submenu alive when it is set again on the same item.
  if (inHierMenu) RetainMenu(inHierMenu);
  MenuRef old = item->extra->submenu;
  item->extra->submenu = inHierMenu;
  if (old) ReleaseMenu(old);
  return noErr;
}

OSStatus GetMenuItemHierarchicalMenu(MenuRef inMenu, MenuItemIndex inItem, MenuRef* outHierMenu) {
  // No reference is added, so the caller must retain the submenu to keep it.
  return ReadItem(inMenu, inItem, outHierMenu, [](const __CMenu::Item& item) { return item.Submenu(); });
}

OSStatus SetMenuItemProperty(MenuRef menu, MenuItemIndex item, OSType propertyCreator, OSType propertyTag,
                             ByteCount propertySize, const void* propertyData) {
  // A zero-size value may come with null data.
  if (propertySize > 0 && propertyData == nullptr) return paramErr;
  PropertyBlock* props = nullptr;
  try {
    // Index 0 addresses the menu's own block; any other index gets the item's extras, allocated
    // here if missing.
    props = PropertiesOf(menu, item, true);
    if (props == nullptr) return ItemError(menu);
    if (!props->Set(propertyCreator, propertyTag, static_cast<const UInt8*>(propertyData), propertySize))
      return memFullErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

OSStatus GetMenuItemProperty(MenuRef menu, MenuItemIndex item, OSType propertyCreator, OSType propertyTag,
                             ByteCount bufferSize, ByteCount* actualSize, void* propertyBuffer) {
  const PropertyBlock* props = PropertiesOf(menu, item, false);
  if (props == nullptr) return ItemError(menu);
  size_t at = 0;
  UInt32 stored = 0, packed = 0;
  if (!props->Find(propertyCreator, propertyTag, &at, &stored, &packed)) return menuPropertyNotFoundErr;
  const ByteCount size = stored;
  // A null buffer asks for the size only, which GetMenuItemPropertySize relies on. A non-null
  // buffer smaller than the value is refused without writing anything.
  if (propertyBuffer != nullptr) {
    if (bufferSize < size) return paramErr;
    if (size) props->Unpack(at, packed, stored, static_cast<UInt8*>(propertyBuffer));
  }
  if (actualSize) *actualSize = size;
  return noErr;
}

OSStatus GetMenuItemPropertySize(MenuRef menu, MenuItemIndex item, OSType propertyCreator, OSType propertyTag,
                                 ByteCount* size) {
  if (size == nullptr) return paramErr;
  return GetMenuItemProperty(menu, item, propertyCreator, propertyTag, 0, size, nullptr);
}

OSStatus RemoveMenuItemProperty(MenuRef menu, MenuItemIndex item, OSType propertyCreator, OSType propertyTag) {
  // For an item without extras this is the shared empty block, where Remove finds nothing and the
  // call reports not found.
  PropertyBlock* props = PropertiesOf(menu, item, false);
  if (props == nullptr) return ItemError(menu);
  return props->Remove(propertyCreator, propertyTag) ? noErr : OSStatus(menuPropertyNotFoundErr);
}

EventTargetRef GetMenuEventTarget(MenuRef inMenu) { return IsLive(inMenu) ? inMenu->target : nullptr; }

// --- Key equivalents, icons, indentation -----------------------------------------------

OSStatus SetMenuItemCommandKey(MenuRef inMenu, MenuItemIndex inItem, Boolean inSetVirtualKey, UInt16 inKey) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return ItemError(inMenu);
  // Extras are made only for a nonzero key or a virtual key, so clearing the key on an item
  // without extras stores nothing.
  if (auto* extra = ExtraFor(*item, inKey != 0 || inSetVirtualKey)) {
    extra->commandKey = inKey;
    extra->virtualKey = inSetVirtualKey != 0;
  } else if (inKey != 0 || inSetVirtualKey) {
    return memFullErr;
  }
  // The attribute bit mirrors the virtualKey flag kept in the extras.
  if (inSetVirtualKey)
    item->attributes |= kMenuItemAttrUseVirtualKey;
  else
    item->attributes &= ~kMenuItemAttrUseVirtualKey;
  return noErr;
}

OSStatus GetMenuItemCommandKey(MenuRef inMenu, MenuItemIndex inItem, Boolean inGetVirtualKey, UInt16* outKey) {
  // Asking for the other kind of key than the item has answers none.
  return ReadItem(inMenu, inItem, outKey, [&](const __CMenu::Item& item) {
    const __CMenu::Extra& extra = ExtraOf(item);
    // An item holding virtual key code 12 returns 12 to a virtual-key query and 0 to a character
    // query.
    return (extra.virtualKey == (inGetVirtualKey != 0)) ? extra.commandKey : 0;
  });
}

OSStatus SetMenuItemModifiers(MenuRef inMenu, MenuItemIndex inItem, UInt8 inModifiers) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return ItemError(inMenu);
  // Only the low four bits are kept. A value whose low bits are zero allocates nothing on an item
  // without extras.
  if (auto* extra = ExtraFor(*item, (inModifiers & 0x0F) != 0)) extra->modifiers = inModifiers & 0x0F;
  else if ((inModifiers & 0x0F) != 0) return memFullErr;
  return noErr;
}

OSStatus GetMenuItemModifiers(MenuRef inMenu, MenuItemIndex inItem, UInt8* outModifiers) {
  return ReadItem(inMenu, inItem, outModifiers, [](const __CMenu::Item& item) { return ExtraOf(item).modifiers; });
}

void SetItemCmd(MenuRef theMenu, MenuItemIndex item, CharParameter cmdChar) {
  // The character is cut to its low byte and stored as a non-virtual key.
  SetMenuItemCommandKey(theMenu, item, false, UInt16(UInt8(cmdChar)));
}

void GetItemCmd(MenuRef theMenu, MenuItemIndex item, CharParameter* cmdChar) {
  if (cmdChar == nullptr) return;
  UInt16 key = 0;
  // An error leaves key at 0, so a missing item reads as having no key.
  GetMenuItemCommandKey(theMenu, item, false, &key);
  *cmdChar = CharParameter(key);
}

// The procs are read when an icon is kept or let go, so icons stored earlier are released with
// whatever procs are current at that moment.
void MenuSetIconRefKeeper(MenuIconRetainProc retain, MenuIconRetainProc release) {
  gIconRetain = retain;
  gIconRelease = release;
}

OSErr SetMenuItemIconHandle(MenuRef inMenu, MenuItemIndex inItem, UInt8 inIconType, Handle inIconHandle) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return OSErr(ItemError(inMenu));
  if (inIconType > kMenuIconResourceType) return paramErr;
  // A kMenuNoIcon type always stores no icon, whatever handle is passed.
  if (inIconType == kMenuNoIcon) inIconHandle = nullptr;
  // Keep the new icon before letting the old one go: they may be the same.
  KeepIcon(inIconType, inIconHandle, true);
  KeepIcon(item->iconType, item->icon, false);
  // A null handle stores kMenuNoIcon whatever type was given.
  item->iconType = inIconHandle ? inIconType : UInt8(kMenuNoIcon);
  item->icon = inIconHandle;
  return noErr;
}

OSErr GetMenuItemIconHandle(MenuRef inMenu, MenuItemIndex inItem, UInt8* outIconType, Handle* outIconHandle) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return OSErr(ItemError(inMenu));
  if (outIconType) *outIconType = item->iconType;
  // The icon is returned without a retain.
  if (outIconHandle) *outIconHandle = item->icon;
  return noErr;
}

OSStatus SetMenuItemIndent(MenuRef inMenu, MenuItemIndex inItem, UInt32 inIndent) {
  auto* item = ItemOf(inMenu, inItem);
  if (item == nullptr) return ItemError(inMenu);
  // A zero indent on an item without extras allocates nothing.
  if (auto* extra = ExtraFor(*item, inIndent != 0)) extra->indent = inIndent;
  else if (inIndent != 0) return memFullErr;
  return noErr;
}

OSStatus GetMenuItemIndent(MenuRef inMenu, MenuItemIndex inItem, UInt32* outIndent) {
  return ReadItem(inMenu, inItem, outIndent, [](const __CMenu::Item& item) { return ExtraOf(item).indent; });
}

// --- The menu bar ----------------------------------------------------------------------------

namespace {

// Holds one reference once set, and Root creates it lazily.
MenuRef gRoot = nullptr;
// Holds the menus inserted with kInsertHierarchicalMenu, each retained once while listed. Like
// LiveMenus, it is never deleted.
std::vector<MenuRef>& Hierarchical() {
  static auto* v = new std::vector<MenuRef>;
  return *v;
}
void (*gMenuBarChanged)() = nullptr;

// Makes a new, empty root whenever the current one is missing or freed, and returns null if
// CreateNewMenu fails.
MenuRef Root() {
  if (!IsLive(gRoot)) {
    gRoot = nullptr;
    CreateNewMenu(0, 0, &gRoot);
  }
  return gRoot;
}

// Returns the first submenu with the id, checking each item's submenu before descending into it;
// seen and the depth cap bound the walk.
MenuRef FindByID(MenuRef m, MenuID id, int depth, std::unordered_set<MenuRef>& seen) {
  if (depth > 32 || !IsLive(m) || !seen.insert(m).second) return nullptr;
  Realize(m);
  for (auto& item : m->items) {
    MenuRef sub = item.Submenu();
    if (sub == nullptr || !IsLive(sub)) continue;
    if (sub->id == id) return sub;
    if (MenuRef found = FindByID(sub, id, depth + 1, seen)) return found;
  }
  return nullptr;
}

}  // namespace

void MenuSetMenuBarObserver(void (*changed)()) { gMenuBarChanged = changed; }

// Retaining before releasing lets a menu be set as root again while it is already the root.
OSStatus SetRootMenu(MenuRef inMenu) {
  if (!IsLive(inMenu)) return errInvalidMenuRef;
  RetainMenu(inMenu);
  MenuRef old = gRoot;
  gRoot = inMenu;
  if (old) ReleaseMenu(old);
  return noErr;
}

// The caller gets a reference it must release.
MenuRef AcquireRootMenu() {
  MenuRef root = Root();
  if (root) RetainMenu(root);
  return root;
}

// Only menus at the top level of the bar count; a submenu deeper down reports 0.
UInt16 GetMenuBarIndex(MenuRef inMenu) {
  MenuRef root = Root();
  if (!IsLive(inMenu) || root == nullptr) return 0;
  for (size_t i = 0; i < root->items.size(); ++i)
    if (root->items[i].Submenu() == inMenu) return UInt16(i + 1);
  return 0;
}

UInt16 CountMenuBarMenus() {
  MenuRef root = Root();
  return root ? UInt16(root->items.size()) : 0;
}

MenuRef GetMenuBarMenu(UInt16 index) {
  MenuRef root = Root();
  if (root == nullptr || index == 0 || index > root->items.size()) return nullptr;
  return root->items[index - 1].Submenu();
}

void InsertMenu(MenuRef theMenu, MenuID beforeID) {
  if (!IsLive(theMenu)) return;
  MenuRef root = Root();
  if (root == nullptr || theMenu == root) return;
  auto& hier = Hierarchical();
  // A menu already on the bar or in the hierarchical list is not added twice.
  if (GetMenuBarIndex(theMenu) != 0 || std::find(hier.begin(), hier.end(), theMenu) != hier.end()) return;
  if (beforeID == kInsertHierarchicalMenu) {
    RetainMenu(theMenu);
    hier.push_back(theMenu);
    return;
  }
  // beforeID 0, or an id that no bar menu has, appends the menu at the end.
  size_t at = root->items.size();
  if (beforeID != 0) {
    for (size_t i = 0; i < root->items.size(); ++i) {
      MenuRef sub = root->items[i].Submenu();
      if (sub && IsLive(sub) && sub->id == beforeID) {
        at = i;
        break;
      }
    }
  }
  // The menu's title becomes the bar item's text, and a null title stores an empty one.
  if (InsertItem(root, at, theMenu->title, 0, 0) != noErr) return;
  // Attaching retains the menu. If that fails, the item just inserted is removed so no empty bar
  // entry is left.
  if (SetMenuItemHierarchicalMenu(root, MenuItemIndex(at + 1), theMenu) != noErr)
    DeleteMenuItems(root, MenuItemIndex(at + 1), 1);
}

// Bar menus are searched before the hierarchical list, and only the first match is removed.
// Removing a bar item releases its menu through ClearItem.
void DeleteMenu(MenuID menuID) {
  MenuRef root = Root();
  if (root != nullptr) {
    for (size_t i = 0; i < root->items.size(); ++i) {
      MenuRef sub = root->items[i].Submenu();
      if (sub && IsLive(sub) && sub->id == menuID) {
        DeleteMenuItems(root, MenuItemIndex(i + 1), 1);
        return;
      }
    }
  }
  auto& hier = Hierarchical();
  for (auto it = hier.begin(); it != hier.end(); ++it) {
    if (IsLive(*it) && (*it)->id == menuID) {
      MenuRef m = *it;
      hier.erase(it);
      ReleaseMenu(m);
      return;
    }
  }
}

// Searches the bar menus, then the hierarchical list, then submenus at any depth under the root
// and under each listed menu, with one seen set shared by the deep searches. No reference is
// added.
MenuRef GetMenuRef(MenuID menuID) {
  MenuRef root = Root();
  if (root != nullptr) {
    for (auto& item : root->items)
      if (MenuRef sub = item.Submenu(); sub && IsLive(sub) && sub->id == menuID) return sub;
  }
  for (MenuRef m : Hierarchical())
    if (IsLive(m) && m->id == menuID) return m;
  std::unordered_set<MenuRef> seen;
  if (MenuRef found = FindByID(root, menuID, 0, seen)) return found;
  for (MenuRef m : Hierarchical())
    if (MenuRef found = FindByID(m, menuID, 0, seen)) return found;
  return nullptr;
}

void ClearMenuBar() {
  MenuRef root = Root();
  if (root && !root->items.empty()) DeleteMenuItems(root, 1, root->items.size());
  std::vector<MenuRef> hier;
  // The list is emptied before the releases, so they cannot see it half-edited.
  hier.swap(Hierarchical());
  for (MenuRef m : hier) ReleaseMenu(m);
}

void DrawMenuBar() {
  // Drawing is left to the observer set by MenuSetMenuBarObserver; with no observer, nothing
  // happens.
  if (gMenuBarChanged) gMenuBarChanged();
}

// Does exactly what DrawMenuBar does.
void InvalMenuBar() { DrawMenuBar(); }
