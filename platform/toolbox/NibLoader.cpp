// The interface-file loader: reads "Interface/NAME.nib.plist" and builds its
// windows (with their view trees), menus and menu bars. Every entry is
// checked before it is used; a file is a hostile input like any other.
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <utility>

#include "CFArray.h"
#include "CFData.h"
#include "CFStringInternal.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPropertyList.h"
#include "CFURL.h"
#include "EventTargetInternal.h"
#include "HIObject.h"
#include "DataBrowser.h"
#include "HIView.h"
#include "IBCarbonRuntime.h"
#include "Folders.h"
#include "Icons.h"

// Handle behind an IBNibRef. It owns one reference to the parsed property-list root dictionary,
// set in CreateNibReferenceWithCFBundle and released in DisposeNibReference.
struct __CIBNibRef {
  // Every section lookup ("windows", "menus", "menuBars") starts from this dictionary. Strings and
  // arrays read from it are borrowed, so they are valid only while the handle lives.
  CFDictionaryRef root = nullptr;
};

namespace {

// View and MenuFrom fail with kBadEntry once depth passes 64. Name hops between menus count toward
// this too, so a deep or looping file ends in a status rather than unbounded recursion.
constexpr int kMaxDepth = 64;  // views inside views, menus inside menus

// A registered HIObject must be of this class before View accepts it as a view.
CFStringRef ViewClassID() { return CFStringMakeConstantUTF8("com.apple.hiview"); }

// --- Reading typed entries ---------------------------------------------------------

CFStringRef Key(const char* s) { return CFStringMakeConstantUTF8(s); }

// Accepts a null dictionary and returns null. This lets callers chain AsDict results without
// checking each one. An absent key also gives null.
CFTypeRef Value(CFDictionaryRef d, const char* key) {
  return d ? static_cast<CFTypeRef>(CFDictionaryGetValue(d, Key(key))) : nullptr;
}

// Type test behind every As* helper and typed reader; a null value matches no type.
bool Is(CFTypeRef v, CFTypeID type) { return v != nullptr && CFGetTypeID(v) == type; }

CFDictionaryRef AsDict(CFTypeRef v) { return Is(v, CFDictionaryGetTypeID()) ? CFDictionaryRef(v) : nullptr; }
CFArrayRef AsArray(CFTypeRef v) { return Is(v, CFArrayGetTypeID()) ? CFArrayRef(v) : nullptr; }
CFStringRef AsString(CFTypeRef v) { return Is(v, CFStringGetTypeID()) ? CFStringRef(v) : nullptr; }

// UTF-8 copy of a CFString, used to compare file names against the C-string tables and class names
// below.
std::string UTF8(CFStringRef s) { return __CFStringGetCStringUTF8(s); }

// A status that remembers the first fault.
struct Status {
  // Only the first failure is kept; later Fail calls leave it alone, so the caller sees the
  // earliest fault in reading order.
  OSStatus value = noErr;
  bool ok() const { return value == noErr; }
  void Fail(OSStatus st) {
    if (value == noErr) value = st;
  }
};

// Status for any entry of the wrong type, out of range, or with an unknown name.
constexpr OSStatus kBadEntry = kIBCarbonRuntimeObjectNotOfRequestedType;

// A number entry: false when absent; a wrong type or a non-finite value fails.
bool Number(CFDictionaryRef d, const char* key, double* out, Status& st) {
  // Returns true only when the entry is present and valid. An absent key returns false without
  // failing, so optional entries need no separate presence test. A string where a number belongs,
  // such as "width": "10", fails with kBadEntry.
  CFTypeRef v = Value(d, key);
  if (v == nullptr) return false;
  if (!Is(v, CFNumberGetTypeID())) {
    st.Fail(kBadEntry);
    return false;
  }
  double x = 0;
  // Reading as a double accepts both integer and floating CFNumbers.
  CFNumberGetValue(CFNumberRef(v), kCFNumberDoubleType, &x);
  if (!std::isfinite(x)) {
    st.Fail(kBadEntry);
    return false;
  }
  *out = x;
  return true;
}

// A whole number in SInt32 range. 3.0 gives 3; 3.5 and 2147483648 fail. Absent returns false with
// no failure.
bool Integer(CFDictionaryRef d, const char* key, SInt32* out, Status& st) {
  double x = 0;
  if (!Number(d, key, &x, st)) return false;
  // The floor comparison rejects fractions. The bounds keep the SInt32 conversion on the next line
  // in range.
  if (x < -2147483648.0 || x > 2147483647.0 || x != std::floor(x)) {
    st.Fail(kBadEntry);
    return false;
  }
  *out = SInt32(x);
  return true;
}

// Absent gives the fallback silently. A non-boolean fails but still returns the fallback, so
// callers carry on and the error surfaces through st.
bool Flag(CFDictionaryRef d, const char* key, bool fallback, Status& st) {
  CFTypeRef v = Value(d, key);
  if (v == nullptr) return fallback;
  if (!Is(v, CFBooleanGetTypeID())) {
    st.Fail(kBadEntry);
    return fallback;
  }
  return CFBooleanGetValue(CFBooleanRef(v));
}

// Returns the dictionary's own string without retaining it; callers must not release it.
CFStringRef Text(CFDictionaryRef d, const char* key, Status& st) {
  CFTypeRef v = Value(d, key);
  if (v == nullptr) return nullptr;
  if (!Is(v, CFStringGetTypeID())) {
    st.Fail(kBadEntry);
    return nullptr;
  }
  return CFStringRef(v);
}

// Four characters of Mac Roman ("word", "????") or a number.
bool FourCC(CFTypeRef v, OSType* out) {
  // Number form: a whole number from 0 to 0xFFFFFFFF is used as the code directly.
  if (Is(v, CFNumberGetTypeID())) {
    double x = 0;
    CFNumberGetValue(CFNumberRef(v), kCFNumberDoubleType, &x);
    if (!(x >= 0 && x <= 4294967295.0) || x != std::floor(x)) return false;
    *out = OSType(x);
    return true;
  }
  CFStringRef s = AsString(v);
  // The string must be four UTF-16 units long.
  if (s == nullptr || CFStringGetLength(s) != 4) return false;
  char bytes[8] = {};
  // The Mac Roman conversion must succeed and give exactly four bytes. strlen catches an embedded
  // zero. The bytes are packed with the first character in the top byte, so "abcd" gives
  // 0x61626364.
  if (!CFStringGetCString(s, bytes, sizeof bytes, kCFStringEncodingMacRoman) || std::strlen(bytes) != 4) return false;
  *out = (OSType(UInt8(bytes[0])) << 24) | (OSType(UInt8(bytes[1])) << 16) | (OSType(UInt8(bytes[2])) << 8) |
         OSType(UInt8(bytes[3]));
  return true;
}

// Like Number, but for four-character codes. Absent returns false; present but malformed fails.
bool Code(CFDictionaryRef d, const char* key, OSType* out, Status& st) {
  CFTypeRef v = Value(d, key);
  if (v == nullptr) return false;
  if (!FourCC(v, out)) {
    st.Fail(kBadEntry);
    return false;
  }
  return true;
}

// Every entry of a, each a number, into out as numberType gives it; false
// (a bad entry) when one is not a number.
template <typename T>
bool Numbers(CFArrayRef a, CFNumberType numberType, T* out, Status& st) {
  // The caller must give out room for every entry; Frame checks for 4 first and InitEvent for 2.
  // The first non-number stops the copy and fails.
  for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
    CFTypeRef e = CFArrayGetValueAtIndex(a, i);
    if (!Is(e, CFNumberGetTypeID())) {
      st.Fail(kBadEntry);
      return false;
    }
    // CFNumberGetValue converts each entry to the requested type in place.
    CFNumberGetValue(CFNumberRef(e), numberType, &out[i]);
  }
  return true;
}

// [x, y, width, height] with sizes that are not negative and fit 16 bits.
bool Frame(CFDictionaryRef d, const char* key, CGRect* out, Status& st) {
  // Absent returns false and leaves *out untouched, so callers can preset a default; Frame in
  // CreateWindowFromNib does this.
  CFTypeRef v = Value(d, key);
  if (v == nullptr) return false;
  CFArrayRef a = AsArray(v);
  if (a == nullptr || CFArrayGetCount(a) != 4) {
    st.Fail(kBadEntry);
    return false;
  }
  double n[4];
  if (!Numbers(a, kCFNumberDoubleType, n, st)) return false;
  for (double x : n) {
    // Each value stays within ±32767, and the checks below bound the far edges, because QDRect
    // narrows to SInt16. [10, 20, 300, 200] passes with right edge 310. [32000, 0, 1000, 0] fails
    // because 33000 is over 32767.
    if (!std::isfinite(x) || std::fabs(x) > 32767) {
      st.Fail(kBadEntry);
      return false;
    }
  }
  if (n[2] < 0 || n[3] < 0 || n[0] + n[2] > 32767 || n[1] + n[3] > 32767) {
    st.Fail(kBadEntry);
    return false;
  }
  *out = CGRect{{n[0], n[1]}, {n[2], n[3]}};
  return true;
}

// Converts to QuickDraw order (top, left, bottom, right), rounding each edge. Frame's checks keep
// the SInt16 casts in range. {{10.4, 20.6}, {100, 50}} gives top 21, left 10, bottom 71, right
// 110.
Rect QDRect(const CGRect& r) {
  return Rect{SInt16(std::lround(r.origin.y)), SInt16(std::lround(r.origin.x)),
              SInt16(std::lround(r.origin.y + r.size.height)), SInt16(std::lround(r.origin.x + r.size.width))};
}

// Maps a name used in the file to a flag or enum value. Bits, OneOf and ClassOf search these
// tables in order.
struct Name {
  const char* name;
  UInt32 value;
};

// A list of names, each adding its bits; an unknown name fails.
UInt32 Bits(CFDictionaryRef d, const char* key, const Name* table, size_t count, Status& st) {
  // ORs together the value of every listed name, so a repeated name is harmless. Absent gives 0.
  // An unknown name fails but the loop goes on, and the bits found so far are still returned;
  // callers must consult st.
  CFTypeRef v = Value(d, key);
  if (v == nullptr) return 0;
  CFArrayRef a = AsArray(v);
  if (a == nullptr) {
    st.Fail(kBadEntry);
    return 0;
  }
  UInt32 bits = 0;
  for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
    std::string n = UTF8(AsString(CFArrayGetValueAtIndex(a, i)));
    bool found = false;
    for (size_t k = 0; k < count; ++k) {
      if (n == table[k].name) {
        bits |= table[k].value;
        found = true;
        break;
      }
    }
    if (!found) st.Fail(kBadEntry);
  }
  return bits;
}

// --- Properties (views and menu items) -------------------------------------------------

// Each entry: creator, tag and one of string (UTF-8 bytes and a terminating
// zero), data, integer (SInt32), boolean (one byte).
template <typename Setter>
void Properties(CFDictionaryRef d, Status& st, Setter set) {
  // Absent "properties" does nothing. The loop stops at the first failure, including one reported
  // by the setter.
  CFTypeRef v = Value(d, "properties");
  if (v == nullptr) return;
  CFArrayRef a = AsArray(v);
  // st.Fail returns void, so "return st.Fail(...)" both records the fault and leaves the function.
  if (a == nullptr) return st.Fail(kBadEntry);
  for (CFIndex i = 0; i < CFArrayGetCount(a) && st.ok(); ++i) {
    CFDictionaryRef p = AsDict(CFArrayGetValueAtIndex(a, i));
    OSType creator = 0, tag = 0;
    // Both creator and tag are required. A missing one also fails, not just a malformed one.
    if (p == nullptr || !Code(p, "creator", &creator, st) || !Code(p, "tag", &tag, st)) return st.Fail(kBadEntry);
    std::vector<UInt8> bytes;
    // The first of string, data, integer and boolean present wins, in that order. An entry with
    // both "string" and "integer" stores only the string.
    if (CFTypeRef s = Value(p, "string")) {
      if (!Is(s, CFStringGetTypeID())) return st.Fail(kBadEntry);
      std::string u = UTF8(CFStringRef(s));
      bytes.assign(u.begin(), u.end());
      // The zero is appended so readers get a C string; "ab" is stored as three bytes.
      bytes.push_back(0);
    } else if (CFTypeRef dt = Value(p, "data")) {
      if (!Is(dt, CFDataGetTypeID())) return st.Fail(kBadEntry);
      const UInt8* b = CFDataGetBytePtr(CFDataRef(dt));
      bytes.assign(b, b + CFDataGetLength(CFDataRef(dt)));
    } else if (Value(p, "integer")) {
      SInt32 n = 0;
      // Integer has already recorded its own failure, so this just leaves.
      if (!Integer(p, "integer", &n, st)) return;
      // The SInt32 is stored as its four raw bytes in host byte order.
      bytes.resize(sizeof n);
      std::memcpy(bytes.data(), &n, sizeof n);
    } else if (Value(p, "boolean")) {
      // One byte, 1 for true and 0 for false.
      bytes.push_back(Flag(p, "boolean", false, st) ? 1 : 0);
    } else {
      return st.Fail(kBadEntry);
    }
    // The setter is the caller's lambda, SetMenuItemProperty or SetControlProperty; a non-noErr
    // result becomes the load's status.
    OSStatus result = set(creator, tag, bytes);
    if (result != noErr) st.Fail(result);
  }
}

// --- Menus ----------------------------------------------------------------------------

const Name kMenuAttributes[] = {
    {"excludesMarkColumn", kMenuAttrExcludesMarkColumn},
    {"autoDisable", kMenuAttrAutoDisable},
    {"usePencilGlyph", kMenuAttrUsePencilGlyph},
    {"hidden", kMenuAttrHidden},
};
// Names accepted in a menu item's "attributes" array.
const Name kItemAttributes[] = {
    {"disabled", kMenuItemAttrDisabled},
    {"iconDisabled", kMenuItemAttrIconDisabled},
    {"submenuParentChoosable", kMenuItemAttrSubmenuParentChoosable},
    {"dynamic", kMenuItemAttrDynamic},
    {"notPreviousAlternate", kMenuItemAttrNotPreviousAlternate},
    {"hidden", kMenuItemAttrHidden},
    {"separator", kMenuItemAttrSeparator},
    {"sectionHeader", kMenuItemAttrSectionHeader},
    {"ignoreMeta", kMenuItemAttrIgnoreMeta},
    {"autoRepeat", kMenuItemAttrAutoRepeat},
    {"customDraw", kMenuItemAttrCustomDraw},
    {"includeInCmdKeyMatching", kMenuItemAttrIncludeInCmdKeyMatching},
    {"autoDisable", kMenuItemAttrAutoDisable},
    {"updateSingleItem", kMenuItemAttrUpdateSingleItem},
};
// Modifier names for a menu item's "modifiers" list; Items narrows the OR to one byte.
const Name kModifiers[] = {
    {"shift", kMenuShiftModifier},
    {"option", kMenuOptionModifier},
    {"control", kMenuControlModifier},
    {"noCommand", kMenuNoCommandModifier},
};

// Per-call state for one public create call. It holds the nib root, the first failure and the
// named-menu cache. Each call makes a fresh Loader, so nothing is cached across calls.
struct Loader {
  CFDictionaryRef root;
  Status st;
  std::set<std::string> menusInProgress;  // named menus being built (a cycle fails)
  // Named menus built in the current menu tree, each holding one reference:
  // a name met again is the same menu, so menus that name the next one twice
  // cost one menu per name, not two to the power of the names.
  std::map<std::string, MenuRef> menusBuilt;

  // Drops any cache references still held, such as those left after CreateMenuFromNib returns.
  ~Loader() { ForgetMenus(); }

  // Null when the top-level section is absent or is not a dictionary.
  CFDictionaryRef Section(const char* name) { return AsDict(Value(root, name)); }

  // Releases only the cache's own reference for each name. A menu also attached to an item or
  // returned to a caller holds other references besides this one.
  void ForgetMenus() {
    for (auto& [name, menu] : menusBuilt) ReleaseMenu(menu);
    menusBuilt.clear();
  }
  // A menu tree of its own: a pop-up or a search field marks and edits its
  // menu, so two controls naming one menu each get their own.
  MenuRef TreeFrom(CFTypeRef spec) {
    // Clearing before and after keeps this control's menus apart from any other tree the same
    // loader builds.
    ForgetMenus();
    MenuRef m = MenuFrom(spec, 0);
    ForgetMenus();
    return m;
  }
  MenuRef MenuFrom(CFTypeRef spec, int depth);
  MenuRef NamedMenu(const std::string& name, int depth);
  void Items(MenuRef menu, CFArrayRef items, int depth);
  MenuRef MenuBar(CFArrayRef menus);
  HIViewRef View(CFDictionaryRef d, HIViewRef parent, int depth);
  void DataBrowserConfigure(HIViewRef browser, CFDictionaryRef d);
  void Configure(HIViewRef view, CFDictionaryRef d, const std::string& cls, int depth);
};

// Builds a menu from the "menus" section by name, reusing one already built in the current tree
// and refusing a name that is already being built.
MenuRef Loader::NamedMenu(const std::string& name, int depth) {
  CFDictionaryRef menus = Section("menus");
  CFStringRef key = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
  // No "menus" section, no such name, or a non-dictionary entry all give
  // kIBCarbonRuntimeCantFindObject.
  CFDictionaryRef d = key && menus ? AsDict(CFDictionaryGetValue(menus, key)) : nullptr;
  if (key) CFRelease(key);
  if (d == nullptr) {
    st.Fail(kIBCarbonRuntimeCantFindObject);
    return nullptr;
  }
  // Cache hit: one extra retain for the caller, because every caller releases what it receives;
  // Items does so after attaching a submenu.
  if (auto built = menusBuilt.find(name); built != menusBuilt.end()) {
    RetainMenu(built->second);
    return built->second;
  }
  // The insert fails when the name is already on the build chain. For example, menu "A" whose item
  // has submenu "A" fails here instead of recursing.
  if (!menusInProgress.insert(name).second) {
    st.Fail(kBadEntry);  // a menu that holds itself
    return nullptr;
  }
  // depth already counts the name hop, since MenuFrom passed depth + 1.
  MenuRef m = MenuFrom(d, depth);
  menusInProgress.erase(name);
  if (m != nullptr) {
    // One reference for the cache, plus the one MenuFrom returned, which goes to the caller.
    RetainMenu(m);
    menusBuilt.emplace(name, m);
  }
  return m;
}

// A menu dictionary, or the name of one in "menus".
MenuRef Loader::MenuFrom(CFTypeRef spec, int depth) {
  // Accepts a menu dictionary, or a string naming one in "menus". Returns one owned reference, or
  // null with the reason in st.
  if (depth > kMaxDepth) {
    st.Fail(kBadEntry);
    return nullptr;
  }
  // The name path adds one to depth, so chains of names count toward kMaxDepth.
  if (CFStringRef name = AsString(spec)) return NamedMenu(UTF8(name), depth + 1);
  CFDictionaryRef d = AsDict(spec);
  if (d == nullptr) {
    st.Fail(kBadEntry);
    return nullptr;
  }
  SInt32 id = 0;
  // An absent id gives menu ID 0. The range check keeps the value within a 16-bit MenuID.
  Integer(d, "id", &id, st);
  if (id < -32768 || id > 32767) st.Fail(kBadEntry);
  MenuAttributes attributes = Bits(d, "attributes", kMenuAttributes, std::size(kMenuAttributes), st);
  // The header is validated before CreateNewMenu, so a bad header creates nothing.
  if (!st.ok()) return nullptr;
  MenuRef menu = nullptr;
  OSStatus s = CreateNewMenu(MenuID(id), attributes, &menu);
  if (s != noErr) {
    st.Fail(s);
    return nullptr;
  }
  if (CFStringRef title = Text(d, "title", st)) SetMenuTitleWithCFString(menu, title);
  // Item index 0 stands for the menu as a whole.
  if (!Flag(d, "enabled", true, st)) DisableMenuItem(menu, 0);
  if (CFTypeRef items = Value(d, "items")) {
    if (CFArrayRef a = AsArray(items))
      Items(menu, a, depth);
    else
      st.Fail(kBadEntry);
  }
  // Any fault in the title, flags or items releases the half-built menu.
  if (!st.ok()) {
    ReleaseMenu(menu);
    return nullptr;
  }
  return menu;
}

// Appends one item per dictionary in items and sets each item's keys, marks, properties and
// submenu. It stops at the first failure.
void Loader::Items(MenuRef menu, CFArrayRef items, int depth) {
  for (CFIndex i = 0; i < CFArrayGetCount(items) && st.ok(); ++i) {
    CFDictionaryRef d = AsDict(CFArrayGetValueAtIndex(items, i));
    if (d == nullptr) return st.Fail(kBadEntry);
    MenuItemAttributes attributes = Bits(d, "attributes", kItemAttributes, std::size(kItemAttributes), st);
    // "separator" and "enabled" are shorthands merged into the attribute bits.
    if (Flag(d, "separator", false, st)) attributes |= kMenuItemAttrSeparator;
    if (!Flag(d, "enabled", true, st)) attributes |= kMenuItemAttrDisabled;
    OSType command = 0;
    Code(d, "command", &command, st);
    CFStringRef title = Text(d, "title", st);
    // Every entry read so far is checked before appending, so a bad item adds nothing to the menu.
    if (!st.ok()) return;
    MenuItemIndex index = 0;
    OSStatus s = AppendMenuItemTextWithCFString(menu, title, attributes, command, &index);
    if (s != noErr) return st.Fail(s);
    // "key" must be exactly one UTF-16 unit.
    if (CFStringRef key = Text(d, "key", st)) {
      if (CFStringGetLength(key) != 1) return st.Fail(kBadEntry);
      SetMenuItemCommandKey(menu, index, false, CFStringGetCharacterAtIndex(key, 0));
    }
    SInt32 virtualKey = 0;
    // "virtualKey" sets the key by virtual key code instead, in the range 0 to 0xFFFF. When both
    // "key" and "virtualKey" are present, both calls are made and the virtual key comes last.
    if (Integer(d, "virtualKey", &virtualKey, st)) {
      if (virtualKey < 0 || virtualKey > 0xFFFF) return st.Fail(kBadEntry);
      SetMenuItemCommandKey(menu, index, true, UInt16(virtualKey));
    }
    // An absent list gives modifiers 0. The named values fit the UInt8 narrowing.
    SetMenuItemModifiers(menu, index, UInt8(Bits(d, "modifiers", kModifiers, std::size(kModifiers), st)));
    if (Flag(d, "checked", false, st)) CheckMenuItem(menu, index, true);
    SInt32 indent = 0;
    if (Integer(d, "indent", &indent, st)) {
      // Indent levels outside 0 to 15 fail.
      if (indent < 0 || indent > 15) return st.Fail(kBadEntry);
      SetMenuItemIndent(menu, index, UInt32(indent));
    }
    // Properties are attached to this item through the index returned by the append.
    Properties(d, st, [&](OSType creator, OSType tag, const std::vector<UInt8>& bytes) {
      return SetMenuItemProperty(menu, index, creator, tag, ByteCount(bytes.size()), bytes.data());
    });
    if (CFTypeRef sub = Value(d, "submenu")) {
      // The submenu is one level deeper. On failure st already holds the reason, so the loop just
      // stops.
      MenuRef submenu = MenuFrom(sub, depth + 1);
      if (submenu == nullptr) return;
      SetMenuItemHierarchicalMenu(menu, index, submenu);
      // MenuFrom's reference is dropped once the submenu is attached to the item.
      ReleaseMenu(submenu);
    }
  }
}

// Builds an untitled root menu with one item per listed menu. Each item takes that menu's title
// and carries the menu as its submenu.
MenuRef Loader::MenuBar(CFArrayRef menus) {
  MenuRef root = nullptr;
  OSStatus s = CreateNewMenu(0, 0, &root);
  if (s != noErr) {
    st.Fail(s);
    return nullptr;
  }
  // The bar is one tree: a menu it names twice is one menu.
  ForgetMenus();
  for (CFIndex i = 0; i < CFArrayGetCount(menus) && st.ok(); ++i) {
    MenuRef m = MenuFrom(CFArrayGetValueAtIndex(menus, i), 0);
    // A null menu means MenuFrom recorded the reason in st.
    if (m == nullptr) break;
    CFStringRef title = nullptr;
    // If copying fails, title stays null and the item is appended with a null title.
    CopyMenuTitleAsCFString(m, &title);
    MenuItemIndex index = 0;
    s = AppendMenuItemTextWithCFString(root, title, 0, 0, &index);
    if (title) CFRelease(title);
    if (s == noErr) s = SetMenuItemHierarchicalMenu(root, index, m);
    // The reference from MenuFrom is released whether or not attaching succeeded.
    ReleaseMenu(m);
    if (s != noErr) st.Fail(s);
  }
  // Emptied here so the destructor has nothing left to release.
  ForgetMenus();
  if (!st.ok()) {
    ReleaseMenu(root);
    return nullptr;
  }
  return root;
}

// --- Views ----------------------------------------------------------------------------

const Name kBindings[] = {{"top", 1}, {"left", 2}, {"bottom", 4}, {"right", 8}};
// Names accepted in a search field's "attributes" array.
const Name kSearchFieldAttributes[] = {{"cancel", kHISearchFieldAttributesCancel},
                                       {"searchIcon", kHISearchFieldAttributesSearchIcon}};
const Name kComboBoxAttributes[] = {{"autoCompletion", kHIComboBoxAutoCompletionAttribute},
                                    {"autoSort", kHIComboBoxAutoSortAttribute}};

// An event carrying the creation parameters of a registered class: the frame
// as 'boun' and each entry of "parameters" (a four-character name) by its type.
EventRef InitEvent(CFDictionaryRef d, const CGRect& frame, Status& st, std::vector<CFTypeRef>& keep) {
  // Builds the kEventHIObjectInitialize event that View passes to HIObjectCreate. On a bad
  // parameter it still returns the event with st failed, so the caller must release it and check
  // st.
  EventRef e = nullptr;
  OSStatus s = CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectInitialize, 0, 0, &e);
  if (s != noErr) {
    st.Fail(s);
    return nullptr;
  }
  // The frame goes in as kEventParamBounds.
  SetEventParameter(e, kEventParamBounds, typeHIRect, sizeof frame, &frame);
  CFTypeRef v = Value(d, "parameters");
  if (v == nullptr) return e;
  CFDictionaryRef params = AsDict(v);
  if (params == nullptr) {
    st.Fail(kBadEntry);
    return e;
  }
  CFIndex count = CFDictionaryGetCount(params);
  // CFDictionary order is unspecified, so when several parameters are bad, which one is reported
  // first can vary.
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(params, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    OSType name = 0;
    // A key may be a four-character string or a whole number, as in FourCC.
    if (!FourCC(CFTypeRef(keys[size_t(i)]), &name)) {
      st.Fail(kBadEntry);
      break;
    }
    CFTypeRef value = CFTypeRef(values[size_t(i)]);
    if (Is(value, CFStringGetTypeID())) {
      // The event holds the reference; the string lives until creation ends.
      CFRetain(value);
      // Each string is retained and listed in keep; View releases the list after HIObjectCreate
      // returns.
      keep.push_back(value);
      SetEventParameter(e, name, typeCFStringRef, sizeof(CFStringRef), &value);
    } else if (Is(value, CFBooleanGetTypeID())) {
      Boolean b = CFBooleanGetValue(CFBooleanRef(value));
      SetEventParameter(e, name, typeBoolean, sizeof b, &b);
    } else if (Is(value, CFNumberGetTypeID())) {
      // Floating numbers are passed as typeFloat doubles; integer numbers are passed as
      // typeSInt32.
      if (CFNumberIsFloatType(CFNumberRef(value))) {
        double x = 0;
        CFNumberGetValue(CFNumberRef(value), kCFNumberDoubleType, &x);
        SetEventParameter(e, name, typeFloat, sizeof x, &x);
      } else {
        SInt64 n = 0;
        CFNumberGetValue(CFNumberRef(value), kCFNumberSInt64Type, &n);
        // The range admits both signed and unsigned 32-bit values. An unsigned one is passed as
        // the same 32 bits, so 4294967295 becomes -1.
        if (n < -2147483648LL || n > 4294967295LL) {
          st.Fail(kBadEntry);
          break;
        }
        SInt32 n32 = SInt32(n);
        SetEventParameter(e, name, typeSInt32, sizeof n32, &n32);
      }
    } else if (CFArrayRef a = AsArray(value); a && CFArrayGetCount(a) == 2) {
      // [location, length]: a CFRange.
      CFRange r{};
      SInt64 n[2];
      // A non-number element fails inside Numbers; returning the event leaves cleanup to View.
      if (!Numbers(a, kCFNumberSInt64Type, n, st)) return e;
      r.location = CFIndex(n[0]);
      r.length = CFIndex(n[1]);
      SetEventParameter(e, name, 'cfrg', sizeof r, &r);
    } else if (Is(value, CFDataGetTypeID())) {
      // The data's bytes and length are passed as a typeVoidPtr parameter.
      SetEventParameter(e, name, typeVoidPtr, ByteCount(CFDataGetLength(CFDataRef(value))),
                        CFDataGetBytePtr(CFDataRef(value)));
    } else {
      st.Fail(kBadEntry);
      break;
    }
  }
  return e;
}

// Creates one view from its dictionary, adds it to parent, applies its values and configuration,
// then builds its subviews. Returns null with st failed on any fault.
HIViewRef Loader::View(CFDictionaryRef d, HIViewRef parent, int depth) {
  if (d == nullptr || depth > kMaxDepth) {
    st.Fail(kBadEntry);
    return nullptr;
  }
  // "class" is required; its absence also fails, not just a wrong type.
  CFStringRef classID = Text(d, "class", st);
  if (classID == nullptr) {
    st.Fail(kBadEntry);
    return nullptr;
  }
  const std::string cls = UTF8(classID);
  CGRect frame{};
  // Without a "frame" the view gets an empty rectangle at the origin.
  Frame(d, "frame", &frame, st);
  CFStringRef title = Text(d, "title", st);
  SInt32 value = 0, minimum = 0, maximum = 0;
  const bool hasValue = Integer(d, "value", &value, st);
  const bool hasMinimum = Integer(d, "minimum", &minimum, st);
  const bool hasMaximum = Integer(d, "maximum", &maximum, st);
  // These four classes get maximum 100 when the file gives none. hasMaximum stays false, so this
  // value reaches only the create call below.
  if (!hasMaximum && (cls == "scrollBar" || cls == "slider" || cls == "progressBar" || cls == "littleArrows"))
    maximum = 100;
  // All common entries are checked before any view exists.
  if (!st.ok()) return nullptr;
  // The Create*Control calls take this QuickDraw rectangle; the HI*Create calls take the CGRect
  // frame.
  const Rect r = QDRect(frame);
  HIViewRef view = nullptr;
  OSStatus s = noErr;
  if (cls == "view") {
    s = HIViewCreate(&frame, &view);
  } else if (cls == "userPane") {
    SInt32 features = 0;
    Integer(d, "features", &features, st);
    s = CreateUserPaneControl(nullptr, &r, UInt32(features), &view);
  } else if (cls == "pushButton") {
    s = CreatePushButtonControl(nullptr, &r, title, &view);
    // Return presses the default button of its window, Escape the cancel one.
    for (auto [key, tag] : {std::pair{"default", kControlPushButtonDefaultTag}, {"cancel", kControlPushButtonCancelTag}}) {
      // Both keys are read even when creation failed, so their type errors are still recorded.
      const Boolean marked = Flag(d, key, false, st);
      if (s == noErr && marked) SetControlData(view, kControlEntireControl, tag, sizeof marked, &marked);
    }
  } else if (cls == "bevelButton") {
    s = CreateBevelButtonControl(nullptr, &r, title, kControlBevelButtonNormalBevel, kControlBehaviorPushbutton,
                                 nullptr, 0, 0, 0, &view);
  } else if (cls == "checkBox") {
    s = CreateCheckBoxControl(nullptr, &r, title, value, true, &view);
  } else if (cls == "radioButton") {
    s = CreateRadioButtonControl(nullptr, &r, title, value, true, &view);
  } else if (cls == "radioGroup") {
    s = CreateRadioGroupControl(nullptr, &r, &view);
  } else if (cls == "popupButton") {
    s = CreatePopupButtonControl(nullptr, &r, title, -12345, false, 0, 0, 0, &view);
  } else if (cls == "staticText") {
    s = CreateStaticTextControl(nullptr, &r, title, nullptr, &view);
  } else if (cls == "editText" || cls == "editUnicodeText") {
    // Both class names create the same Unicode edit control; "password" selects the password
    // variant.
    s = CreateEditUnicodeTextControl(nullptr, &r, title, Flag(d, "password", false, st), nullptr, &view);
  } else if (cls == "scrollBar") {
    SInt32 viewSize = 0;
    Integer(d, "viewSize", &viewSize, st);
    s = CreateScrollBarControl(nullptr, &r, value, minimum, maximum, viewSize, true, nullptr, &view);
  } else if (cls == "slider") {
    s = CreateSliderControl(nullptr, &r, value, minimum, maximum, 0, 0, true, nullptr, &view);
  } else if (cls == "placard") {
    s = CreatePlacardControl(nullptr, &r, &view);
  } else if (cls == "groupBox") {
    s = CreateGroupBoxControl(nullptr, &r, title, Flag(d, "primary", true, st), &view);
  } else if (cls == "separator") {
    s = CreateSeparatorControl(nullptr, &r, &view);
  } else if (cls == "dataBrowser") {
    s = CreateDataBrowserControl(nullptr, &r, kDataBrowserListView, &view);
  } else if (cls == "chasingArrows") {
    s = CreateChasingArrowsControl(nullptr, &r, &view);
  } else if (cls == "progressBar") {
    s = CreateProgressBarControl(nullptr, &r, value, minimum, maximum, Flag(d, "indeterminate", false, st), &view);
  } else if (cls == "disclosureTriangle") {
    // The title, when present, is passed and also turns on drawing it.
    s = CreateDisclosureTriangleControl(nullptr, &r, 0, title, value, title != nullptr, true, &view);
  } else if (cls == "littleArrows") {
    s = CreateLittleArrowsControl(nullptr, &r, value, minimum, maximum, 1, &view);
  } else if (cls == "imageWell") {
    // "iconType" (and "iconCreator", the system's when absent): the icon shown.
    OSType creator = kSystemIconsCreator, type = 0;
    Code(d, "iconCreator", &creator, st);
    IconRef icon = nullptr;
    // A failed icon lookup leaves the well empty instead of failing the load.
    if (Code(d, "iconType", &type, st) && GetIconRef(kOnSystemDisk, creator, type, &icon) != noErr) icon = nullptr;
    ControlButtonContentInfo content{kControlNoContent, {nullptr}};
    if (icon) {
      content.contentType = kControlContentIconRef;
      content.u.iconRef = icon;
    }
    s = CreateImageWellControl(nullptr, &r, &content, &view);
    if (icon) ReleaseIconRef(icon);  // the well keeps its own reference
  } else if (cls == "imageView") {
    s = HIImageViewCreate(nullptr, &view);
  } else if (cls == "segmentedView") {
    s = HISegmentedViewCreate(&frame, &view);
  } else if (cls == "searchField") {
    const OptionBits attributes = Bits(d, "attributes", kSearchFieldAttributes, std::size(kSearchFieldAttributes), st);
    s = HISearchFieldCreate(&frame, attributes, nullptr, Text(d, "descriptiveText", st), &view);
    if (s == noErr && title) HIViewSetText(view, title);
  } else if (cls == "comboBox") {
    // "list": the texts the button offers.
    const OptionBits attributes = Bits(d, "attributes", kComboBoxAttributes, std::size(kComboBoxAttributes), st);
    // "list" is passed only when it is an array; otherwise the combo box gets null.
    s = HIComboBoxCreate(&frame, title, nullptr, AsArray(Value(d, "list")), attributes, &view);
  } else if (cls.find('.') != std::string::npos) {
    // A registered HIObject class: construct and initialise with the
    // creation parameters.
    std::vector<CFTypeRef> keep;
    EventRef init = InitEvent(d, frame, st, keep);
    HIObjectRef object = nullptr;
    if (st.ok() && init != nullptr) {
      s = HIObjectCreate(classID, init, &object);
      // A class ID that nothing registered is reported the same way as an unknown built-in class.
      if (s == hiObjectClassNotFoundErr) s = errUnknownControl;
      if (s == noErr && !HIObjectIsOfClass(object, ViewClassID())) {
        CFRelease(object);  // an object that is no view has no place here
        object = nullptr;
        s = errUnknownControl;
      }
    }
    if (init) ReleaseEvent(init);
    // The retained parameter strings are released only after creation and the event are done.
    for (CFTypeRef k : keep) CFRelease(k);
    // The class check above makes this HIObjectRef usable as a view. It is null when creation
    // failed.
    view = reinterpret_cast<HIViewRef>(object);
  } else {
    s = errUnknownControl;
  }
  // Creation returning noErr without a view is reported as errUnknownControl. An earlier failure
  // already in st is kept, since Fail keeps the first.
  if (s != noErr || view == nullptr || !st.ok()) {
    st.Fail(s != noErr ? s : OSStatus(errUnknownControl));
    if (view) DisposeControl(view);
    return nullptr;
  }
  // The view is disposed if it cannot join its parent, so it is never left unowned.
  s = HIViewAddSubview(parent, view);
  if (s != noErr) {
    DisposeControl(view);
    st.Fail(s);
    return nullptr;
  }
  // The frame is applied again after insertion; imageView, for one, was created without a frame.
  HIViewSetFrame(view, &frame);
  // Minimum and maximum are set before the value, so that with minimum 10, maximum 20 and value 15
  // the value is applied against the file's own range.
  if (hasMinimum) SetControl32BitMinimum(view, minimum);
  if (hasMaximum) SetControl32BitMaximum(view, maximum);
  if (hasValue) SetControl32BitValue(view, value);
  // Configure applies the view's ID, command, layout, properties, menus, segments, list columns
  // and subviews.
  Configure(view, d, cls, depth);
  // Values that depend on content (a pop-up's menu, a radio group's buttons)
  // are set again once the content is there.
  if (hasValue && st.ok()) SetControl32BitValue(view, value);
  // On a late failure the view stays a subview of parent; only null tells the caller.
  return st.ok() ? view : nullptr;
}

// Applies the entries common to all views, then the class-specific ones, then subviews, then
// visibility and enabling. Failures go to st.
void Loader::Configure(HIViewRef view, CFDictionaryRef d, const std::string& cls, int depth) {
  OSType signature = 0;
  SInt32 id = 0;
  const bool hasSignature = Code(d, "signature", &signature, st);
  const bool hasID = Integer(d, "id", &id, st);
  // The ID is set when either part is present; a missing part is 0.
  if (hasSignature || hasID) HIViewSetID(view, HIViewID{signature, id});
  OSType command = 0;
  if (Code(d, "command", &command, st)) HIViewSetCommandID(view, command);
  // Built-in classes received the title at creation; only dotted HIObject classes get it here.
  if (CFStringRef title = Text(d, "title", st); title && cls.find('.') != std::string::npos)
    SetControlTitleWithCFString(view, title);
  // Layout bits are 1 top, 2 left, 4 bottom and 8 right. Each listed side is bound with no target
  // view and offset 0.
  if (UInt32 bind = Bits(d, "layout", kBindings, std::size(kBindings), st)) {
    HILayoutInfo layout{};
    layout.version = kHILayoutInfoVersionZero;
    // Reading the current layout first keeps any side not listed as it was.
    HIViewGetLayoutInfo(view, &layout);
    if (bind & 1) layout.binding.top = HISideBinding{nullptr, kHILayoutBindTop, 0};
    if (bind & 2) layout.binding.left = HISideBinding{nullptr, kHILayoutBindLeft, 0};
    if (bind & 4) layout.binding.bottom = HISideBinding{nullptr, kHILayoutBindBottom, 0};
    if (bind & 8) layout.binding.right = HISideBinding{nullptr, kHILayoutBindRight, 0};
    OSStatus s = HIViewSetLayoutInfo(view, &layout);
    if (s != noErr) st.Fail(s);
  }
  Properties(d, st, [&](OSType creator, OSType tag, const std::vector<UInt8>& bytes) {
    return SetControlProperty(view, creator, tag, ByteCount(bytes.size()), bytes.data());
  });
  // Search-field and pop-up menus are built with TreeFrom, so each control gets menus of its own.
  if (cls == "searchField") {
    if (CFTypeRef spec = Value(d, "menu")) {
      MenuRef menu = TreeFrom(spec);
      if (menu != nullptr) {
        OSStatus s = HISearchFieldSetSearchMenu(view, menu);
        ReleaseMenu(menu);  // the field keeps its own reference
        if (s != noErr) st.Fail(s);
      }
    }
  }
  if (cls == "popupButton") {
    if (CFTypeRef spec = Value(d, "menu")) {
      MenuRef menu = TreeFrom(spec);
      if (menu != nullptr) {
        OSErr s = SetControlData(view, 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu);
        ReleaseMenu(menu);  // the pop-up keeps its own reference
        if (s != noErr) st.Fail(s);
      }
    }
  }
  // Segments are numbered from 1. The count is set first so that each label, command and value
  // addresses an existing segment.
  if (cls == "segmentedView") {
    if (CFTypeRef v = Value(d, "segments")) {
      CFArrayRef segments = AsArray(v);
      if (segments == nullptr) return st.Fail(kBadEntry);
      const CFIndex count = CFArrayGetCount(segments);
      HISegmentedViewSetSegmentCount(view, UInt32(count));
      for (CFIndex i = 0; i < count && st.ok(); ++i) {
        CFDictionaryRef seg = AsDict(CFArrayGetValueAtIndex(segments, i));
        if (seg == nullptr) return st.Fail(kBadEntry);
        const UInt32 n = UInt32(i + 1);
        if (CFStringRef label = Text(seg, "title", st)) HISegmentedViewSetSegmentLabel(view, n, label);
        OSType c = 0;
        if (Code(seg, "command", &c, st)) HISegmentedViewSetSegmentCommand(view, n, c);
        HISegmentedViewSetSegmentEnabled(view, n, Flag(seg, "enabled", true, st));
        SInt32 on = 0;
        if (Integer(seg, "value", &on, st)) HISegmentedViewSetSegmentValue(view, n, on);
        double width = 0;
        // A width is set as an explicit content width, not an automatic one.
        if (Number(seg, "width", &width, st)) HISegmentedViewSetSegmentContentWidth(view, n, false, float(width));
      }
    }
  }
  if (cls == "dataBrowser") DataBrowserConfigure(view, d);
  // Subviews are built one level deeper, after this view's own configuration. A non-array fails,
  // and the loop stops at the first failure.
  if (CFTypeRef v = Value(d, "subviews")) {
    CFArrayRef subviews = AsArray(v);
    if (subviews == nullptr) return st.Fail(kBadEntry);
    for (CFIndex i = 0; i < CFArrayGetCount(subviews) && st.ok(); ++i)
      View(AsDict(CFArrayGetValueAtIndex(subviews, i)), view, depth + 1);
  }
  // Hidden and disabled last, so that subviews inherit the state.
  if (!Flag(d, "visible", true, st)) HIViewSetVisible(view, false);
  // An absent "visible" or "enabled" leaves the view as created.
  if (!Flag(d, "enabled", true, st)) HIViewSetEnabled(view, false);
}

// --- Lists ------------------------------------------------------------------------------

const Name kColumnTypes[] = {{"text", kDataBrowserTextType},
                             {"icon", kDataBrowserIconType},
                             {"iconAndText", kDataBrowserIconAndTextType},
                             {"checkbox", kDataBrowserCheckboxType},
                             {"custom", kDataBrowserCustomType}};
// Names accepted in a column's "flags" array.
const Name kColumnFlags[] = {{"editable", kDataBrowserPropertyIsEditable},
                             {"selectionColumn", kDataBrowserListViewSelectionColumn},
                             {"movable", kDataBrowserListViewMovableColumn},
                             {"sortable", kDataBrowserListViewSortableColumn},
                             {"typeSelect", kDataBrowserListViewTypeSelectColumn}};
const Name kBrowserAttributes[] = {{"alternatingRows", kDataBrowserAttributeListViewAlternatingRowColors},
                                   {"columnDividers", kDataBrowserAttributeListViewDrawColumnDividers}};
const Name kSelectionFlags[] = {{"dragSelect", kDataBrowserDragSelect},
                                {"selectOnlyOne", kDataBrowserSelectOnlyOne},
                                {"resetSelection", kDataBrowserResetSelection},
                                {"cmdTogglesSelection", kDataBrowserCmdTogglesSelection},
                                {"noDisjointSelection", kDataBrowserNoDisjointSelection},
                                {"alwaysExtendSelection", kDataBrowserAlwaysExtendSelection},
                                {"neverEmptySelectionSet", kDataBrowserNeverEmptySelectionSet}};
const Name kHiliteStyles[] = {{"fill", kDataBrowserTableViewFillHilite}, {"minimal", kDataBrowserTableViewMinimalHilite}};
const Name kSortOrders[] = {{"increasing", kDataBrowserOrderIncreasing}, {"decreasing", kDataBrowserOrderDecreasing}};

// One name of the table; false when absent, an unknown name fails.
bool OneOf(CFDictionaryRef d, const char* key, const Name* table, size_t count, UInt32* out, Status& st) {
  // A non-string value matches no table name and fails as unknown. Absent returns false without
  // failing.
  CFTypeRef v = Value(d, key);
  if (v == nullptr) return false;
  const std::string n = UTF8(AsString(v));
  for (size_t k = 0; k < count; ++k)
    if (AsString(v) && n == table[k].name) {
      *out = table[k].value;
      return true;
    }
  st.Fail(kBadEntry);
  return false;
}

// A width or height: 0 to 65535.
bool Size16(CFDictionaryRef d, const char* key, UInt16* out, Status& st) {
  // A whole number from 0 to 65535. Absent returns false; anything outside that range fails.
  SInt32 n = 0;
  if (!Integer(d, key, &n, st)) return false;
  if (n < 0 || n > 0xFFFF) {
    st.Fail(kBadEntry);
    return false;
  }
  *out = UInt16(n);
  return true;
}

// The columns and the look of a list; the host fills the rows in code.
void Loader::DataBrowserConfigure(HIViewRef browser, CFDictionaryRef d) {
  // Maps any failing data-browser call to kBadEntry rather than that call's own status.
  auto check = [&](OSStatus s) {
    if (s != noErr) st.Fail(kBadEntry);
  };
  if (CFTypeRef v = Value(d, "columns")) {
    CFArrayRef columns = AsArray(v);
    if (columns == nullptr) return st.Fail(kBadEntry);
    for (CFIndex i = 0; i < CFArrayGetCount(columns) && st.ok(); ++i) {
      CFDictionaryRef c = AsDict(CFArrayGetValueAtIndex(columns, i));
      if (c == nullptr) return st.Fail(kBadEntry);
      // Zero-initialized, so widths and flags that are not given stay 0.
      DataBrowserListViewColumnDesc desc{};
      desc.headerBtnDesc.version = kDataBrowserListViewLatestHeaderDesc;
      // "property" is required; it is the column's identity in later width, disclosure and sort
      // calls.
      if (!Code(c, "property", &desc.propertyDesc.propertyID, st)) return st.Fail(kBadEntry);
      // Columns are text when "type" is absent.
      UInt32 type = kDataBrowserTextType;
      OneOf(c, "type", kColumnTypes, std::size(kColumnTypes), &type, st);
      desc.propertyDesc.propertyType = type;
      desc.propertyDesc.propertyFlags = Bits(c, "flags", kColumnFlags, std::size(kColumnFlags), st);
      desc.headerBtnDesc.titleString = Text(c, "title", st);
      Size16(c, "minimumWidth", &desc.headerBtnDesc.minimumWidth, st);
      Size16(c, "maximumWidth", &desc.headerBtnDesc.maximumWidth, st);
      UInt16 width = 0;
      const bool hasWidth = Size16(c, "width", &width, st);
      // The column's entries are all checked before the column is added.
      if (!st.ok()) return;
      check(AddDataBrowserListViewColumn(browser, &desc, kDataBrowserListViewAppendColumn));
      // The width is set after the column exists, addressed by its property ID.
      if (hasWidth && st.ok())
        check(SetDataBrowserTableViewNamedColumnWidth(browser, desc.propertyDesc.propertyID, width));
    }
  }
  OSType disclosure = 0;
  // Read after all columns are added, so it can name any of them.
  if (Code(d, "disclosureColumn", &disclosure, st) && st.ok())
    check(SetDataBrowserListViewDisclosureColumn(browser, disclosure, true));
  UInt16 height = 0;
  if (Size16(d, "headerHeight", &height, st)) SetDataBrowserListViewHeaderBtnHeight(browser, height);
  if (Size16(d, "rowHeight", &height, st)) {
    // A row height of 0 fails.
    if (height == 0) return st.Fail(kBadEntry);
    SetDataBrowserTableViewRowHeight(browser, height);
  }
  if (UInt32 bits = Bits(d, "attributes", kBrowserAttributes, std::size(kBrowserAttributes), st))
    DataBrowserChangeAttributes(browser, bits, 0);
  // Selection flags are set only when the key is present; an empty list sets them to 0.
  if (Value(d, "selection"))
    SetDataBrowserSelectionFlags(browser, Bits(d, "selection", kSelectionFlags, std::size(kSelectionFlags), st));
  UInt32 choice = 0;
  if (OneOf(d, "hilite", kHiliteStyles, std::size(kHiliteStyles), &choice, st))
    SetDataBrowserTableViewHiliteStyle(browser, choice);
  OSType sortProperty = 0;
  if (Code(d, "sortProperty", &sortProperty, st) && st.ok()) {
    DataBrowserTableViewColumnIndex position = 0;  // it must name a column
    // An unknown property makes the position lookup fail; check turns that into kBadEntry and the
    // sort property is not set.
    check(GetDataBrowserTableViewColumnPosition(browser, sortProperty, &position));
    if (st.ok()) SetDataBrowserSortProperty(browser, sortProperty);
  }
  // choice is reused from the hilite lookup; OneOf overwrites it only on a match.
  if (OneOf(d, "sortOrder", kSortOrders, std::size(kSortOrders), &choice, st))
    SetDataBrowserSortOrder(browser, DataBrowserSortOrder(choice));
}

// --- Windows --------------------------------------------------------------------------

const Name kClasses[] = {
    {"alert", kAlertWindowClass},       {"modal", kModalWindowClass},
    {"movableModal", kMovableModalWindowClass}, {"movableAlert", kMovableAlertWindowClass},
    {"floating", kFloatingWindowClass}, {"document", kDocumentWindowClass},
    {"utility", kUtilityWindowClass},   {"help", kHelpWindowClass},
    {"sheet", kSheetWindowClass},       {"toolbar", kToolbarWindowClass},
    {"plain", kPlainWindowClass},       {"overlay", kOverlayWindowClass},
    {"sheetAlert", kSheetAlertWindowClass}, {"altPlain", kAltPlainWindowClass},
    {"drawer", kDrawerWindowClass},
};
// Names accepted in a window's "attributes" array; the two "standard" names each bring a combined
// set.
const Name kWindowAttributes[] = {
    {"closeBox", kWindowCloseBoxAttribute},
    {"horizontalZoom", kWindowHorizontalZoomAttribute},
    {"verticalZoom", kWindowVerticalZoomAttribute},
    {"fullZoom", kWindowFullZoomAttribute},
    {"collapseBox", kWindowCollapseBoxAttribute},
    {"resizable", kWindowResizableAttribute},
    {"sideTitlebar", kWindowSideTitlebarAttribute},
    {"toolbarButton", kWindowToolbarButtonAttribute},
    {"unifiedTitleAndToolbar", kWindowUnifiedTitleAndToolbarAttribute},
    {"metal", kWindowMetalAttribute},
    {"noTitleBar", kWindowNoTitleBarAttribute},
    {"metalNoContentSeparator", kWindowMetalNoContentSeparatorAttribute},
    {"doesNotCycle", kWindowDoesNotCycleAttribute},
    {"noUpdates", kWindowNoUpdatesAttribute},
    {"noActivates", kWindowNoActivatesAttribute},
    {"opaqueForEvents", kWindowOpaqueForEventsAttribute},
    {"compositing", kWindowCompositingAttribute},
    {"noShadow", kWindowNoShadowAttribute},
    {"asyncDrag", kWindowAsyncDragAttribute},
    {"hideOnSuspend", kWindowHideOnSuspendAttribute},
    {"standardHandler", kWindowStandardHandlerAttribute},
    {"hideOnFullScreen", kWindowHideOnFullScreenAttribute},
    {"inWindowMenu", kWindowInWindowMenuAttribute},
    {"liveResize", kWindowLiveResizeAttribute},
    {"ignoreClicks", kWindowIgnoreClicksAttribute},
    {"noConstrain", kWindowNoConstrainAttribute},
    {"standardDocument", kWindowStandardDocumentAttributes},
    {"standardFloating", kWindowStandardFloatingAttributes},
};
// Names accepted for "position", each a placement on the main screen.
const Name kPositions[] = {
    {"center", kWindowCenterOnMainScreen},
    {"alert", kWindowAlertPositionOnMainScreen},
    {"cascade", kWindowCascadeOnMainScreen},
};

// An absent class gives a document window. An unknown name fails with errUnrecognizedWindowClass
// rather than kBadEntry, and still returns the document class.
WindowClass ClassOf(CFDictionaryRef d, Status& st) {
  CFTypeRef v = Value(d, "class");
  if (v == nullptr) return kDocumentWindowClass;
  std::string n = UTF8(AsString(v));
  for (const auto& c : kClasses)
    if (n == c.name) return c.value;
  st.Fail(errUnrecognizedWindowClass);
  return kDocumentWindowClass;
}

// Finds a named dictionary in a section. It returns null for an invalid handle, a non-string name,
// a missing section or a non-dictionary entry.
CFDictionaryRef Entry(IBNibRef nib, const char* section, CFStringRef name) {
  if (nib == nullptr || name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) return nullptr;
  CFDictionaryRef s = AsDict(Value(nib->root, section));
  return s ? AsDict(CFDictionaryGetValue(s, name)) : nullptr;
}

// Whether the section has the name at all (of whatever type).
bool HasEntry(IBNibRef nib, const char* section, CFStringRef name) {
  // Unlike Entry, this is true for an entry of any type. Callers use it to tell "absent"
  // (kIBCarbonRuntimeCantFindObject) from "wrong type" (kBadEntry).
  if (nib == nullptr || name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) return false;
  CFDictionaryRef s = AsDict(Value(nib->root, section));
  return s && CFDictionaryGetValue(s, name) != nullptr;
}

// Registry of handles not yet disposed, allocated on first use and never destroyed.
std::set<IBNibRef>& LiveNibs() {
  static auto* s = new std::set<IBNibRef>;
  return *s;
}

// Public entry points accept only registered handles. A disposed or unknown handle gives paramErr
// or is ignored.
bool IsNib(IBNibRef nib) { return nib != nullptr && LiveNibs().count(nib) != 0; }

}  // namespace

// Loads Interface/NAME.nib.plist from the bundle's resources and wraps its root dictionary in a
// new registered handle; for example, "Main" gives Interface/Main.nib.plist. *outNibRef is cleared
// before any other check.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef* outNibRef) {
  if (outNibRef == nullptr) return paramErr;
  *outNibRef = nullptr;
  if (inBundle == nullptr || inNibName == nullptr || CFGetTypeID(inNibName) != CFStringGetTypeID()) return paramErr;
  const std::string name = UTF8(inNibName);
  // An empty name, ".", ".." or any slash is rejected, so only a plain file name inside
  // "Interface" is looked up.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return paramErr;
  CFURLRef url = CFBundleCopyResourceURL(inBundle, inNibName, CFStringMakeConstantUTF8("nib.plist"),
                                         CFStringMakeConstantUTF8("Interface"));
  if (url == nullptr) return fnfErr;
  CFDataRef data = nullptr;
  SInt32 error = 0;
  // An unreadable file is reported as fnfErr, the same as a missing one.
  const bool read = CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &error);
  CFRelease(url);
  if (!read || data == nullptr) return fnfErr;
  // The tree is parsed immutable, and its root must be a dictionary or the file is
  // kIBCarbonRuntimeMalformedFile.
  CFPropertyListRef plist = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
  CFRelease(data);
  if (plist == nullptr || CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
    if (plist) CFRelease(plist);
    return kIBCarbonRuntimeMalformedFile;
  }
  // Allocation failure gives memFullErr instead of throwing, and the parsed tree is released.
  auto* nib = new (std::nothrow) __CIBNibRef;
  if (nib == nullptr) {
    CFRelease(plist);
    return memFullErr;
  }
  nib->root = CFDictionaryRef(plist);
  // Registered so that IsNib accepts the handle until DisposeNibReference.
  LiveNibs().insert(nib);
  *outNibRef = nib;
  return noErr;
}

OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef* outNibRef) {
  return CreateNibReferenceWithCFBundle(CFBundleGetMainBundle(), inNibName, outNibRef);
}

// An unregistered handle is ignored, so disposing twice does nothing the second time.
void DisposeNibReference(IBNibRef inNibRef) {
  if (!IsNib(inNibRef)) return;
  LiveNibs().erase(inNibRef);
  CFRelease(inNibRef->root);
  delete inNibRef;
}

// Builds the named window with its view tree. The window is created only after class, attributes
// and bounds are valid, and is disposed if anything later fails.
OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef* outWindow) {
  if (outWindow == nullptr) return paramErr;
  *outWindow = nullptr;
  if (!IsNib(inNibRef)) return paramErr;
  // Windows are created only on the main thread; elsewhere this returns eventInternalErr.
  if (!EventCoreCheckMainThread("CreateWindowFromNib")) return eventInternalErr;
  CFDictionaryRef d = Entry(inNibRef, "windows", inName);
  if (d == nullptr)
    return HasEntry(inNibRef, "windows", inName) ? kBadEntry : OSStatus(kIBCarbonRuntimeCantFindObject);
  // A fresh loader with empty status and menu caches, over this nib's root.
  Loader loader{inNibRef->root, {}, {}, {}};
  Status& st = loader.st;
  const WindowClass windowClass = ClassOf(d, st);
  const WindowAttributes attributes = Bits(d, "attributes", kWindowAttributes, std::size(kWindowAttributes), st);
  // Used when "bounds" is absent: origin (100, 100), size 400 by 300.
  CGRect bounds{{100, 100}, {400, 300}};
  Frame(d, "bounds", &bounds, st);
  // These faults return before any window exists, so there is nothing to dispose.
  if (!st.ok()) return st.value;
  Rect content = QDRect(bounds);
  WindowRef window = nullptr;
  OSStatus s = CreateNewWindow(windowClass, attributes, &content, &window);
  if (s != noErr) return s;
  if (CFStringRef title = Text(d, "title", st)) SetWindowTitleWithCFString(window, title);
  SInt32 kind = 0;
  if (Integer(d, "kind", &kind, st)) SetWindowKind(window, SInt16(kind));
  CGRect limits{};
  // "sizeLimits" goes through the same reader as frames, so its four numbers are finite and within
  // the 16-bit bounds Frame enforces.
  if (Frame(d, "sizeLimits", &limits, st)) {
    // [minimum width, minimum height, maximum width, maximum height]
    HISize minimum{limits.origin.x, limits.origin.y}, maximum{limits.size.width, limits.size.height};
    SetWindowResizeLimits(window, &minimum, &maximum);
  }
  // A non-string or unknown position fails; a known name repositions the window at once.
  if (CFTypeRef position = Value(d, "position")) {
    std::string p = UTF8(AsString(position));
    bool found = false;
    for (const auto& n : kPositions) {
      if (p == n.name) {
        RepositionWindow(window, nullptr, n.value);
        found = true;
      }
    }
    if (!found) st.Fail(kBadEntry);
  }
  if (CFTypeRef v = Value(d, "views")) {
    CFArrayRef views = AsArray(v);
    // A non-array "views" fails and the loop below is skipped.
    if (views == nullptr) st.Fail(kBadEntry);
    HIViewRef root = HIViewGetRoot(window);
    for (CFIndex i = 0; views && i < CFArrayGetCount(views) && st.ok(); ++i)
      loader.View(AsDict(CFArrayGetValueAtIndex(views, i)), root, 0);
  }
  // Any failure after creation disposes the window, so the caller gets either a complete window or
  // none.
  if (!st.ok()) {
    DisposeWindow(window);
    return st.value;
  }
  *outWindow = window;
  return noErr;
}

// Builds the named menu with its submenus. The caller owns the one reference returned; the
// loader's destructor drops the cache's reference.
OSStatus CreateMenuFromNib(IBNibRef inNibRef, CFStringRef inName, MenuRef* outMenuRef) {
  if (outMenuRef == nullptr) return paramErr;
  *outMenuRef = nullptr;
  if (!IsNib(inNibRef)) return paramErr;
  if (!HasEntry(inNibRef, "menus", inName)) return kIBCarbonRuntimeCantFindObject;
  Loader loader{inNibRef->root, {}, {}, {}};
  // HasEntry has already confirmed inName is a string present in "menus".
  MenuRef menu = loader.NamedMenu(UTF8(inName), 0);
  // A null menu with no recorded status still reports kBadEntry, so failure is never returned as
  // noErr.
  if (menu == nullptr) return loader.st.ok() ? OSStatus(kBadEntry) : loader.st.value;
  *outMenuRef = menu;
  return noErr;
}

// Builds the named bar and returns its root menu cast to a Handle. SetMenuBar and DisposeMenuBar
// cast it back.
OSStatus CreateMenuBarFromNib(IBNibRef inNibRef, CFStringRef inName, Handle* outMenuBar) {
  if (outMenuBar == nullptr) return paramErr;
  *outMenuBar = nullptr;
  if (!IsNib(inNibRef)) return paramErr;
  if (!HasEntry(inNibRef, "menuBars", inName)) return kIBCarbonRuntimeCantFindObject;
  CFDictionaryRef bars = AsDict(Value(inNibRef->root, "menuBars"));
  // HasEntry guarantees bars exists here; only the entry's type is left to check.
  CFArrayRef menus = AsArray(CFDictionaryGetValue(bars, inName));
  if (menus == nullptr) return kBadEntry;
  Loader loader{inNibRef->root, {}, {}, {}};
  MenuRef root = loader.MenuBar(menus);
  if (root == nullptr) return loader.st.ok() ? OSStatus(kBadEntry) : loader.st.value;
  *outMenuBar = reinterpret_cast<Handle>(root);
  return noErr;
}

// Handles that are not valid menus are ignored.
void SetMenuBar(Handle inMenuBar) {
  MenuRef root = reinterpret_cast<MenuRef>(inMenuBar);
  if (!IsValidMenu(root)) return;
  // The hierarchical menus of the old bar go with it.
  ClearMenuBar();
  SetRootMenu(root);
  // Installing the root alone is not enough; the bar is redrawn to show it.
  DrawMenuBar();
}

// Releases the reference returned by CreateMenuBarFromNib; invalid handles are ignored.
void DisposeMenuBar(Handle inMenuBar) {
  MenuRef root = reinterpret_cast<MenuRef>(inMenuBar);
  if (IsValidMenu(root)) ReleaseMenu(root);
}

OSStatus SetMenuBarFromNib(IBNibRef inNibRef, CFStringRef inName) {
  Handle bar = nullptr;
  OSStatus st = CreateMenuBarFromNib(inNibRef, inName, &bar);
  if (st != noErr) return st;
  SetMenuBar(bar);
  // The reference from CreateMenuBarFromNib is released once the bar has been installed.
  DisposeMenuBar(bar);
  return noErr;
}
