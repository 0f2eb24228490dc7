// Pasteboards: named stores of items x flavours shared by every reference of
// the process, with the ownership rule of writers and the plain-text
// translations readers expect.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CFStringInternal.h"
#include "../cf/CFRuntime.h"
#include "CFString.h"
#include "PasteboardInternal.h"

namespace {

// The two plain-text types that Translate and PasteboardCopyItemFlavors convert between; the
// UTF-16 form is read and written as little-endian.
const char kUTF8Text[] = "public.utf8-plain-text";
const char kUTF16Text[] = "public.utf16-plain-text";

// One typed payload of an item; flags are kept as the writer gave them, minus the translated bit
// that PasteboardPutItemFlavor strips.
struct Flavor {
  std::string type;
  std::vector<UInt8> data;
  PasteboardFlavorFlags flags = 0;
};
// Items are matched by id alone; PasteboardPutItemFlavor makes one on the first put of an id, and
// PasteboardStoreReplace numbers them 1, 2, 3 in order.
struct Item {
  PasteboardItemID id = nullptr;
  std::vector<Flavor> flavors;
};
struct Store {
  std::vector<Item> items;
  // Bumped on every clear, put, replace and disown; it starts at 1 so a new reference, whose seen
  // is 0, reports the store as modified on its first PasteboardSynchronize.
  UInt64 changes = 1;
  // While false, reads first let the bridge refresh the store, and puts are refused.
  bool owned = false;  // this program cleared it last
  // Count of live PasteboardObject references naming this store; only unique stores are erased
  // when it drops to zero, named stores keep their items.
  int refs = 0;
  bool unique = false;
};

// Keyed by pasteboard name, so every reference with the same name shares one Store; std::map keeps
// element addresses stable across inserts of other names, but erasing an entry invalidates
// pointers to it.
std::map<std::string, Store>& Stores() {
  static auto* stores = new std::map<std::string, Store>;  // outlives exit-time destructors
  return *stores;
}
// Host hooks set by PasteboardSetBridge; either callback may be null and is then skipped.
const PasteboardBridge* gBridge = nullptr;
// Numbers the names of unnamed pasteboards so each PasteboardCreate with a null name gets a store
// of its own.
UInt64 gUniqueCounter = 0;

CFTypeID TypeID() { return CFRuntimeTypeIDNamed<"Pasteboard">(); }

struct PasteboardObject : __CFRuntimeBase {
  PasteboardObject() : __CFRuntimeBase(TypeID()) {}
  // Drops this reference's count; a unique store goes with its last reference, while a named store
  // stays for later references to the same name.
  ~PasteboardObject() override {
    auto it = Stores().find(name);
    if (it == Stores().end()) return;
    if (--it->second.refs <= 0 && it->second.unique) Stores().erase(it);
  }
  std::string Describe() const override { return "<Pasteboard " + name + ">"; }
  std::string name;
  UInt64 seen = 0;
};

// Null for a ref that CFCast does not accept as this type, which the public calls report as
// paramErr, or 0 from PasteboardSynchronize.
PasteboardObject* Of(PasteboardRef ref) {
  return CFCast<PasteboardObject>(reinterpret_cast<CFTypeRef>(ref), TypeID());
}

std::string UTF8(CFStringRef s) { return __CFStringGetLossyUTF8(s); }

CFStringRef MakeString(const std::string& s) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()),
                                 kCFStringEncodingUTF8, false);
}

// Before reading a store this program does not own, the host brings in what
// another program put there.
Store* Refreshed(PasteboardObject* pb) {
  // Only stores not owned here are refreshed, so the bridge never overwrites this program's own
  // writes; the entry is looked up again because the refresh may replace or erase it, invalidating
  // the iterator.
  auto it = Stores().find(pb->name);
  if (it == Stores().end()) return nullptr;
  if (!it->second.owned && gBridge != nullptr && gBridge->refresh != nullptr) {
    gBridge->refresh(pb->name);
    it = Stores().find(pb->name);
    if (it == Stores().end()) return nullptr;
  }
  return &it->second;
}

// Linear scan; ids are compared as opaque pointers, so any value the caller passes, null included,
// can name an item.
Item* FindItem(Store* store, PasteboardItemID id) {
  for (Item& item : store->items)
    if (item.id == id) return &item;
  return nullptr;
}

const Flavor* FindFlavor(const Item& item, const std::string& type) {
  for (const Flavor& f : item.flavors)
    if (f.type == type) return &f;
  return nullptr;
}

// Plain text in the other Unicode form; false when the bytes do not decode.
bool Translate(const Flavor& from, const std::string& to, std::vector<UInt8>* out) {
  // Only UTF-8 to UTF-16 and UTF-16 to UTF-8 are translated; every other pair, same-to-same
  // included, returns false.
  const bool toUTF16 = to == kUTF16Text;
  if (!(toUTF16 ? from.type == kUTF8Text : (to == kUTF8Text && from.type == kUTF16Text))) return false;
  // UTF-16 input must be whole 2-byte units: a 5-byte UTF-16 flavor is refused rather than
  // decoded.
  if (!toUTF16 && from.data.size() % 2 != 0) return false;
  CFStringRef s = CFStringCreateWithBytes(nullptr, from.data.data(), CFIndex(from.data.size()),
                                          toUTF16 ? kCFStringEncodingUTF8 : kCFStringEncodingUTF16LE, false);
  // Null here means the bytes did not decode in the source encoding.
  if (s == nullptr) return false;
  CFDataRef data =
      CFStringCreateExternalRepresentation(nullptr, s, toUTF16 ? kCFStringEncodingUTF16LE : kCFStringEncodingUTF8, 0);
  CFRelease(s);
  if (data == nullptr) return false;
  out->assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  CFRelease(data);
  return true;
}

void Changed(const std::string& name) {
  if (gBridge != nullptr && gBridge->changed != nullptr) gBridge->changed(name);
}

// The item a call names, from the store read afresh; null when there is none.
Item* FreshItem(PasteboardObject* pb, PasteboardItemID id) {
  Store* store = Refreshed(pb);
  return store ? FindItem(store, id) : nullptr;
}

// The item's flavor of this type: its own, or one translated from another of
// its flavors; false when there is neither. The bytes are read when asked for.
bool ReadFlavor(const Item& item, const std::string& type, PasteboardFlavorFlags* flags, std::vector<UInt8>* bytes) {
  if (const Flavor* f = FindFlavor(item, type)) {
    *flags = f->flags;
    if (bytes) *bytes = f->data;
    return true;
  }
  std::vector<UInt8> scratch;
  for (const Flavor& f : item.flavors) {
    // The first flavor that translates wins; when the caller wants no bytes the result goes to
    // scratch and is dropped, so only the flags are reported.
    if (Translate(f, type, bytes ? bytes : &scratch)) {
      *flags = kPasteboardFlavorSystemTranslated;
      return true;
    }
  }
  return false;
}

// The flavor of this type of the item a call names, read afresh: its flags
// and, when asked for, its bytes.
OSStatus ReadItemFlavor(PasteboardObject* pb, PasteboardItemID id, CFStringRef type, PasteboardFlavorFlags* flags,
                        std::vector<UInt8>* bytes) {
  Item* item = FreshItem(pb, id);
  if (item == nullptr) return badPasteboardItemErr;
  return ReadFlavor(*item, UTF8(type), flags, bytes) ? noErr : OSStatus(badPasteboardFlavorErr);
}

}  // namespace

CFTypeID PasteboardGetTypeID() { return TypeID(); }

OSStatus PasteboardCreate(CFStringRef inName, PasteboardRef* outPasteboard) {
  if (outPasteboard == nullptr) return paramErr;
  *outPasteboard = nullptr;
  auto* pb = new PasteboardObject;
  // A null name makes a private store no other reference can find; a name that converts to empty
  // UTF-8 is refused with paramErr.
  bool unique = inName == nullptr;
  pb->name = unique ? "com.quorvel.pasteboard.unique." + std::to_string(++gUniqueCounter) : UTF8(inName);
  if (pb->name.empty()) {
    delete pb;
    return paramErr;
  }
  // operator[] creates the store for the first reference to a name and reuses it for later ones.
  Store& store = Stores()[pb->name];
  store.unique = unique;
  ++store.refs;
  *outPasteboard = reinterpret_cast<PasteboardRef>(static_cast<__CFRuntimeBase*>(pb));
  return noErr;
}

OSStatus PasteboardCopyName(PasteboardRef inPasteboard, CFStringRef* outName) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr || outName == nullptr) return paramErr;
  *outName = MakeString(pb->name);
  return *outName ? noErr : OSStatus(memFullErr);
}

OSStatus PasteboardClear(PasteboardRef inPasteboard) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr) return paramErr;
  // Clearing is what makes this program the owner, which PasteboardPutItemFlavor requires; seen
  // takes the new count so this reference's next Synchronize does not report its own change.
  Store& store = Stores()[pb->name];
  store.items.clear();
  store.owned = true;
  ++store.changes;
  pb->seen = store.changes;
  Changed(pb->name);
  return noErr;
}

PasteboardSyncFlags PasteboardSynchronize(PasteboardRef inPasteboard) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr) return 0;
  Store* store = Refreshed(pb);
  if (store == nullptr) return 0;
  PasteboardSyncFlags flags = 0;
  // Example: seen 3 and changes 5 after two puts through another reference gives
  // kPasteboardModified; a second call with no change in between returns it clear, because seen is
  // updated below.
  if (pb->seen != store->changes) flags |= kPasteboardModified;
  if (store->owned) flags |= kPasteboardClientIsOwner;
  pb->seen = store->changes;
  return flags;
}

OSStatus PasteboardGetItemCount(PasteboardRef inPasteboard, ItemCount* outItemCount) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr || outItemCount == nullptr) return paramErr;
  Store* store = Refreshed(pb);
  *outItemCount = store ? ItemCount(store->items.size()) : 0;
  return noErr;
}

OSStatus PasteboardGetItemIdentifier(PasteboardRef inPasteboard, CFIndex inIndex, PasteboardItemID* outItem) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr || outItem == nullptr) return paramErr;
  Store* store = Refreshed(pb);
  // Indexes are 1-based: index 1 is items[0], and 0 or anything above the count fails.
  if (store == nullptr || inIndex < 1 || size_t(inIndex) > store->items.size()) return badPasteboardIndexErr;
  *outItem = store->items[size_t(inIndex - 1)].id;
  return noErr;
}

OSStatus PasteboardCopyItemFlavors(PasteboardRef inPasteboard, PasteboardItemID inItem, CFArrayRef* outFlavorTypes) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr || outFlavorTypes == nullptr) return paramErr;
  *outFlavorTypes = nullptr;
  Item* item = FreshItem(pb, inItem);
  if (item == nullptr) return badPasteboardItemErr;
  CFMutableArrayRef types = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  auto add = [&](const std::string& type) {
    if (CFStringRef s = MakeString(type)) {
      CFArrayAppendValue(types, s);
      CFRelease(s);
    }
  };
  for (const Flavor& f : item->flavors) add(f.type);
  // Plain text is offered in both Unicode forms: an item with only UTF-8 lists its own flavors
  // followed by the UTF-16 type, which ReadFlavor then produces by translation.
  if (FindFlavor(*item, kUTF8Text) && !FindFlavor(*item, kUTF16Text)) add(kUTF16Text);
  if (FindFlavor(*item, kUTF16Text) && !FindFlavor(*item, kUTF8Text)) add(kUTF8Text);
  *outFlavorTypes = types;
  return noErr;
}

OSStatus PasteboardGetItemFlavorFlags(PasteboardRef inPasteboard, PasteboardItemID inItem, CFStringRef inFlavorType,
                                      PasteboardFlavorFlags* outFlags) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr || outFlags == nullptr || inFlavorType == nullptr) return paramErr;
  // Null bytes makes ReadFlavor report the flags without copying data.
  return ReadItemFlavor(pb, inItem, inFlavorType, outFlags, nullptr);
}

OSStatus PasteboardCopyItemFlavorData(PasteboardRef inPasteboard, PasteboardItemID inItem, CFStringRef inFlavorType,
                                      CFDataRef* outData) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr || outData == nullptr || inFlavorType == nullptr) return paramErr;
  *outData = nullptr;
  PasteboardFlavorFlags flags = 0;
  std::vector<UInt8> bytes;
  if (OSStatus status = ReadItemFlavor(pb, inItem, inFlavorType, &flags, &bytes)) return status;
  *outData = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  return *outData ? noErr : OSStatus(memFullErr);
}

OSStatus PasteboardPutItemFlavor(PasteboardRef inPasteboard, PasteboardItemID inItem, CFStringRef inFlavorType,
                                 CFDataRef inData, PasteboardFlavorFlags inFlags) {
  PasteboardObject* pb = Of(inPasteboard);
  if (pb == nullptr || inFlavorType == nullptr) return paramErr;
  // Unlike reads, puts use the local store without refreshing it.
  Store& store = Stores()[pb->name];
  if (!store.owned) return notPasteboardOwnerErr;
  // Null data is taken as a promise; no promise keeper exists, so the call fails with this error.
  if (inData == nullptr) return noPasteboardPromiseKeeperErr;
  const std::string type = UTF8(inFlavorType);
  if (type.empty()) return paramErr;
  // An unknown id appends a new item at the end, so items keep the order of their first put.
  Item* item = FindItem(&store, inItem);
  if (item == nullptr) {
    store.items.push_back(Item{inItem, {}});
    item = &store.items.back();
  }
  // Each type appears once per item; a second put of the same type fails and leaves the first data
  // in place.
  if (FindFlavor(*item, type)) return duplicatePasteboardFlavorErr;
  const UInt8* bytes = CFDataGetBytePtr(inData);
  item->flavors.push_back(Flavor{type, std::vector<UInt8>(bytes, bytes + CFDataGetLength(inData)),
                                 inFlags & ~PasteboardFlavorFlags(kPasteboardFlavorSystemTranslated)});
  ++store.changes;
  pb->seen = store.changes;
  Changed(pb->name);
  return noErr;
}

void PasteboardSetBridge(const PasteboardBridge* bridge) { gBridge = bridge; }

// Snapshot for the host: each item becomes its flavors' bytes in order; item ids are not carried,
// and no refresh is done.
PasteboardContents PasteboardStoreCopy(const std::string& name) {
  PasteboardContents out;
  auto it = Stores().find(name);
  if (it == Stores().end()) return out;
  for (const Item& item : it->second.items) {
    std::vector<PasteboardFlavorBytes> flavors;
    for (const Flavor& f : item.flavors) flavors.push_back(PasteboardFlavorBytes{f.type, f.data, f.flags});
    out.push_back(std::move(flavors));
  }
  return out;
}

void PasteboardStoreReplace(const std::string& name, const PasteboardContents& contents) {
  Store& store = Stores()[name];
  store.items.clear();
  // Ids are renumbered from 1, so ids handed out before the replace may now name different items.
  std::uintptr_t next = 1;
  for (const auto& flavors : contents) {
    Item item;
    item.id = reinterpret_cast<PasteboardItemID>(next++);
    for (const PasteboardFlavorBytes& f : flavors) {
      // Empty types and repeats of a type within one item are dropped, keeping the first, which
      // holds the one-flavor-per-type rule that puts keep.
      if (f.type.empty() || FindFlavor(item, f.type)) continue;
      item.flavors.push_back(Flavor{f.type, f.data, f.flags});
    }
    store.items.push_back(std::move(item));
  }
  // Contents from elsewhere end local ownership; changes is bumped so Synchronize reports the
  // modification, but the changed callback is not called.
  store.owned = false;
  ++store.changes;
}

bool PasteboardStoreIsOwned(const std::string& name) {
  auto it = Stores().find(name);
  return it != Stores().end() && it->second.owned;
}

// Ends ownership without touching the items; the next read will go through the bridge's refresh.
void PasteboardStoreDisown(const std::string& name) {
  auto it = Stores().find(name);
  if (it == Stores().end() || !it->second.owned) return;
  it->second.owned = false;
  ++it->second.changes;
}
