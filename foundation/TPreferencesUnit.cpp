// The preference handlers: the application's preferences, a property-list
// file, and a dictionary inside another handler.
#include "TPreferencesUnit.h"

#include <cstring>
#include <string>

#include "CFArray.h"
#include "CFData.h"
#include "CFNumber.h"
#include "CFPreferenceUtilities.h"
#include "CFPreferences.h"
#include "CFPropertyList.h"
#include "CFString.h"
#include "PascalCarbonCommon.h"

namespace {

// The key and order of the SwapTypeBytes walk under way, for its appliers.
thread_local Str255 gSwapKey;
// The CF applier functions take one context pointer, which carries the handler, so SwapTypeBytes
// leaves its key and order here and gSwapKey for the walk. NewStoredData passes 1 and
// CopyStoredData passes 2 straight to SwapBytes.
thread_local SInt16 gSwapOrder = 0;

// CountChange stops here, the largest SInt16, so the count stays at 32767 however many edits come
// before Synchronize.
constexpr SInt16 kMaxChangeCount = 32767;

// The null test comes first, so a missing key (nil) is just "not of this type" and CFGetTypeID
// never sees nil.
bool IsType(CFTypeRef value, CFTypeID type) { return value != nullptr && CFGetTypeID(value) == type; }

// The typed readings of a stored value (nil for a missing key).
Boolean BooleanOf(CFTypeRef value) {
  // Only a stored CFBoolean false reads as false. A missing key, or a value of another type such
  // as a string, reads as true: nil makes IsType false, so the result is !(false).
  return !(IsType(value, CFBooleanGetTypeID()) && !CFBooleanGetValue(static_cast<CFBooleanRef>(value)));
}

Str255 StringOf(CFTypeRef value) {
  return IsType(value, CFStringGetTypeID()) ? PCFSTR(static_cast<CFStringRef>(value)) : Str255();
}

SInt32 IntegerOf(CFTypeRef value) {
  // 0 stands for a missing key, for a value that is no CFNumber, and for a number CFNumberGetValue
  // cannot give exactly as SInt32 (5000000000, 2.5). A stored 0 looks the same.
  SInt32 result = 0;
  if (!IsType(value, CFNumberGetTypeID()) ||
      !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &result))
    return 0;
  return result;
}

CFTypeRef ElementOf(CFTypeRef value, CFIndex index) {
  if (!IsType(value, CFArrayGetTypeID())) return nullptr;
  auto array = static_cast<CFArrayRef>(value);
  // The element follows the Get rule: it is not retained and is valid only while its array lives.
  // A negative or too large index gives nil, and so does a value that is no array.
  return index >= 0 && index < CFArrayGetCount(array) ? CFArrayGetValueAtIndex(array, index) : nullptr;
}

CFNumberRef NewInteger(SInt32 value) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &value); }

// A copy of the caller's bytes, after the handler converted them in place;
// nil (nothing converted) for a negative length or missing bytes.
CFDataRef NewStoredData(TPreferenceHandler* handler, const Str255& key, void* data, SInt32 length) {
  // A length of 0 with nil data passes and yields an empty CFData. Nil data with a positive
  // length, or any negative length, yields nil without calling the swapper.
  if (length < 0 || (data == nullptr && length > 0)) return nullptr;
  // The swapper gets the caller's own block with order 1, so whatever it changes stays changed in
  // the caller's memory.
  handler->SwapBytes(key, 1, data);
  return CFDataCreate(nullptr, static_cast<const UInt8*>(data), length);
}

// Copies stored data of exactly size bytes, converted in a private block,
// into the destination.
Boolean CopyStoredData(TPreferenceHandler* handler, const Str255& key, CFTypeRef value, void* destination,
                       SInt32 size) {
  if (!IsType(value, CFDataGetTypeID()) || destination == nullptr) return false;
  auto data = static_cast<CFDataRef>(value);
  const CFIndex length = CFDataGetLength(data);
  // The stored length must equal size exactly: 8 stored bytes asked for with size 4 give false,
  // and the destination is left untouched.
  if (size < 0 || length != CFIndex(size)) return false;
  // Zero bytes on both sides count as copied, and the swapper is not called.
  if (length == 0) return true;
  // The bytes behind CFDataGetBytePtr are const and belong to the stored CFData, so the swapper
  // works on a private copy.
  Ptr buffer = NewPtrCopy(CFDataGetBytePtr(data), Size(length));
  if (buffer == nullptr) return false;
  handler->SwapBytes(key, 2, buffer);
  std::memcpy(destination, buffer, size_t(length));
  ReleasePtr(buffer);
  return true;
}

// The array stored (or nil) with the value appended, when it does not hold
// an equal value yet (Create rule); nil when nothing is to change.
CFMutableArrayRef NewAppendedArray(CFTypeRef stored, CFTypeRef value) {
  CFMutableArrayRef array;
  if (IsType(stored, CFArrayGetTypeID())) {
    auto old = static_cast<CFArrayRef>(stored);
    // The containment test uses the array's equal callback (CFEqual for CF types). An equal value
    // already stored gives nil, and the caller records no change.
    if (CFArrayContainsValue(old, CFRangeMake(0, CFArrayGetCount(old)), value)) return nullptr;
    // The mutable copy leaves the stored array untouched. A stored value that is no array is
    // replaced by a new array holding just the value.
    array = CFArrayCreateMutableCopy(nullptr, 0, old);
  } else {
    array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  }
  // A failed allocation also yields nil, which callers cannot tell apart from a duplicate.
  if (array != nullptr) CFArrayAppendValue(array, value);
  return array;
}

CFMutableDictionaryRef NewDictionary() {
  // The CFType callbacks make the dictionary retain its keys and values, so callers may release
  // what they store.
  return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

// True when the item is a file with some bytes in it.
bool HasContents(const FSRef& file) {
  FSCatalogInfo info;
  // A directory, an empty file and a failed catalog lookup all count as having no contents.
  return FSGetCatalogInfo(&file, kFSCatInfoNodeFlags | kFSCatInfoDataSizes, &info, nullptr, nullptr, nullptr) ==
             noErr &&
         !(info.nodeFlags & kFSNodeIsDirectoryMask) && info.dataLogicalSize > 0;
}

// Copies the file beside itself as "<name>.corrupt" (or "<name>.corrupt.1",
// ...), never over an earlier copy. noErr also when there is nothing to keep.
OSStatus KeepCopy(const FSRef& file) {
  FSCatalogInfo info;
  HFSUniStr255 name;
  FSRef parent;
  OSStatus status = FSGetCatalogInfo(&file, kFSCatInfoNodeFlags | kFSCatInfoDataSizes, &info, &name, nullptr, &parent);
  // A file that no longer exists has nothing to keep, so the caller may go ahead and write.
  if (status == fnfErr) return noErr;
  if (status != noErr) return status;
  // An empty file or a directory needs no copy either.
  if ((info.nodeFlags & kFSNodeIsDirectoryMask) || info.dataLogicalSize == 0) return noErr;
  // Up to 100 names are tried. dupFNErr means the name is taken, so the next suffix is tried;
  // after the hundredth, dupFNErr is returned and Synchronize does not write.
  for (int n = 0; n < 100; ++n) {
    CFStringRef base = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
    CFMutableStringRef aside = CFStringCreateMutableCopy(nullptr, 0, base);
    CFRelease(base);
    // prefs.plist is copied to prefs.plist.corrupt (n = 0), or to prefs.plist.corrupt.1 (n = 1)
    // when that name is taken, and so on.
    std::string suffix = ".corrupt" + (n == 0 ? std::string() : "." + std::to_string(n));
    CFStringAppendCString(aside, suffix.c_str(), kCFStringEncodingASCII);
    status = FSCopyObjectSync(&file, &parent, aside, nullptr, kFSFileOperationDefaultOptions);
    CFRelease(aside);
    // Any other status, success included, ends the loop at once.
    if (status != dupFNErr) return status;
  }
  return status;
}

// Application preferences: the current application's domain.
CFTypeRef AppCopy(CFStringRef key) { return CFPreferencesCopyAppValue(key, kCFPreferencesCurrentApplication); }
void AppSet(CFStringRef key, CFTypeRef value) {
  CFPreferencesSetAppValue(key, value, kCFPreferencesCurrentApplication);
}

}  // namespace

// ===========================================================================
// TPreferenceHandler

CFStringRef TPreferenceHandler::StoredKey(const Str255& key) const {
  // The handler's domain goes in front of every key: domain "Window." and key "Width" give
  // "Window.Width". Handlers with different domains can therefore share one store.
  Str255 stored(fDomain);
  stored += key;
  return CFSTR(stored);
}

void TPreferenceHandler::CountChange() {
  if (fChangeCount < kMaxChangeCount) ++fChangeCount;
}

void TPreferenceHandler::SetDomain(const Str63& domain) { fDomain = domain; }

void TPreferenceHandler::SetByteSwapperCallback(TPreferenceHandlerByteSwapperCallback callback) {
  fByteSwapper = callback;
}

void TPreferenceHandler::Synchronize() {}

Boolean TPreferenceHandler::ContainsValue(const Str255&) { return false; }

void TPreferenceHandler::RemoveValue(const Str255&) {}

void TPreferenceHandler::SwapBytes(const Str255& key, SInt16 order, void* data) {
  // Without a callback the bytes stay as they are.
  if (fByteSwapper != nullptr) fByteSwapper(key, order, data);
}

void TPreferenceHandler::SwapTypeBytes(const Str255& key, CFTypeRef value, SInt16 order) {
  // A value that is neither a dictionary nor an array is not walked, but the globals are still
  // set.
  gSwapKey = key;
  gSwapOrder = order;
  if (IsType(value, CFDictionaryGetTypeID()))
    CFDictionaryApplyFunction(static_cast<CFDictionaryRef>(value), SwapDictionaryBytes, this);
  else if (IsType(value, CFArrayGetTypeID()))
    CFArrayApplyFunction(static_cast<CFArrayRef>(value), CFRangeMake(0, CFArrayGetCount(static_cast<CFArrayRef>(value))),
                         SwapArrayBytes, this);
}

// The base handler stores nothing and reads defaults (nil, false, empty, 0). The subclasses below
// override each of these.
void TPreferenceHandler::SetArrayValue(const Str255&, CFTypeRef) {}
void TPreferenceHandler::SetTypeValue(const Str255&, CFTypeRef) {}
void TPreferenceHandler::SetBooleanValue(const Str255&, Boolean) {}
void TPreferenceHandler::SetStringValue(const Str255&, const Str255&) {}
void TPreferenceHandler::SetIntegerValue(const Str255&, SInt32) {}
void TPreferenceHandler::SetDataValue(const Str255&, void*, SInt32) {}
CFTypeRef TPreferenceHandler::GetArrayValue(const Str255&, CFIndex) { return nullptr; }
CFTypeRef TPreferenceHandler::GetTypeValue(const Str255&) { return nullptr; }
Boolean TPreferenceHandler::GetBooleanValue(const Str255&) { return false; }
Str255 TPreferenceHandler::GetStringValue(const Str255&) { return Str255(); }
SInt32 TPreferenceHandler::GetIntegerValue(const Str255&) { return 0; }
Boolean TPreferenceHandler::CopyDataValue(const Str255&, void*, SInt32) { return false; }

// The handler deletes itself, so it must have been made with new and must not be used after
// Release. The subclasses drop their CF references first and then call this.
void TPreferenceHandler::Release() { delete this; }

// Only values are walked, never keys.
void SwapDictionaryBytes(const void*, const void* value, void* handler) { SwapArrayBytes(value, handler); }

// Containers recurse to any depth. Each CFData found is copied into a new block and handed to
// SwapBytes with the walk's key and order; other value types are passed over.
void SwapArrayBytes(const void* value, void* handler) {
  if (IsType(value, CFDictionaryGetTypeID())) {
    CFDictionaryApplyFunction(static_cast<CFDictionaryRef>(value), SwapDictionaryBytes, handler);
  } else if (IsType(value, CFArrayGetTypeID())) {
    auto array = static_cast<CFArrayRef>(value);
    CFArrayApplyFunction(array, CFRangeMake(0, CFArrayGetCount(array)), SwapArrayBytes, handler);
  } else if (IsType(value, CFDataGetTypeID())) {
    auto data = static_cast<CFDataRef>(value);
    Ptr block = NewPtrCopy(CFDataGetBytePtr(data), Size(CFDataGetLength(data)));
    if (block == nullptr) return;
    static_cast<TPreferenceHandler*>(handler)->SwapBytes(gSwapKey, gSwapOrder, block);
    ReleasePtr(block);
  }
}

// ===========================================================================
// TPreferenceHandlerApplication

void TPreferenceHandlerApplication::Synchronize() {
  // A failed write stays pending in the preferences and goes out with the
  // next synchronisation of the application's domain.
  if (fChangeCount > 0) CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
  fChangeCount = 0;
}

Boolean TPreferenceHandlerApplication::ContainsValue(const Str255& key) {
  // The value is copied only to learn that it exists, and is released at once.
  CFTypeRef value = AppCopy(StoredKey(key));
  if (value == nullptr) return false;
  CFRelease(value);
  return true;
}

void TPreferenceHandlerApplication::RemoveValue(const Str255& key) {
  // A nil value removes the key from the application's preferences. The removal is counted even
  // when the key was absent.
  AppSet(StoredKey(key), nullptr);
  CountChange();
}

void TPreferenceHandlerApplication::SetArrayValue(const Str255& key, CFTypeRef value) {
  if (value == nullptr) return;
  CFStringRef stored = StoredKey(key);
  CFTypeRef old = AppCopy(stored);
  CFMutableArrayRef array = NewAppendedArray(old, value);
  // The old array is released only after NewAppendedArray, whose mutable copy holds its own
  // references to the elements.
  if (old) CFRelease(old);
  // A duplicate value changes nothing and is not counted.
  if (array == nullptr) return;
  AppSet(stored, array);
  CFRelease(array);
  CountChange();
}

void TPreferenceHandlerApplication::SetTypeValue(const Str255& key, CFTypeRef value) {
  // A nil value removes the key here, while the file handler ignores nil.
  AppSet(StoredKey(key), value);
  CountChange();
}

void TPreferenceHandlerApplication::SetBooleanValue(const Str255& key, Boolean value) {
  AppSet(StoredKey(key), value ? kCFBooleanTrue : kCFBooleanFalse);
  CountChange();
}

void TPreferenceHandlerApplication::SetStringValue(const Str255& key, const Str255& value) {
  AppSet(StoredKey(key), CFSTR(value));
  CountChange();
}

void TPreferenceHandlerApplication::SetIntegerValue(const Str255& key, SInt32 value) {
  CFNumberRef number = NewInteger(value);
  AppSet(StoredKey(key), number);
  CFRelease(number);
  CountChange();
}

void TPreferenceHandlerApplication::SetDataValue(const Str255& key, void* data, SInt32 length) {
  CFDataRef stored = NewStoredData(this, key, data, length);
  // Invalid data stores nothing and sets no status, unlike the file handler, which sets paramErr.
  if (stored == nullptr) return;
  AppSet(StoredKey(key), stored);
  CFRelease(stored);
  CountChange();
}

CFTypeRef TPreferenceHandlerApplication::GetArrayValue(const Str255& key, CFIndex index) {
  CFTypeRef value = AppCopy(StoredKey(key));
  // A missing key or a non-array value gives nil and keeps any held array.
  if (!IsType(value, CFArrayGetTypeID())) {
    if (value) CFRelease(value);
    return nullptr;
  }
  // The element comes back unretained, so its array is kept in fArrayHeld until another array is
  // fetched or Release runs. When the copy is the array already held, the extra reference is
  // dropped, so fArrayHeld keeps exactly one.
  if (value == fArrayHeld) {
    CFRelease(value);
  } else {
    if (fArrayHeld) CFRelease(fArrayHeld);
    fArrayHeld = static_cast<CFArrayRef>(value);
  }
  return ElementOf(fArrayHeld, index);
}

CFTypeRef TPreferenceHandlerApplication::GetTypeValue(const Str255& key) { return AppCopy(StoredKey(key)); }

Boolean TPreferenceHandlerApplication::GetBooleanValue(const Str255& key) {
  CFTypeRef value = AppCopy(StoredKey(key));
  Boolean result = BooleanOf(value);
  if (value) CFRelease(value);
  return result;
}

Str255 TPreferenceHandlerApplication::GetStringValue(const Str255& key) {
  CFTypeRef value = AppCopy(StoredKey(key));
  Str255 result = StringOf(value);
  if (value) CFRelease(value);
  return result;
}

SInt32 TPreferenceHandlerApplication::GetIntegerValue(const Str255& key) {
  CFTypeRef value = AppCopy(StoredKey(key));
  SInt32 result = IntegerOf(value);
  if (value) CFRelease(value);
  return result;
}

Boolean TPreferenceHandlerApplication::CopyDataValue(const Str255& key, void* destination, SInt32 size) {
  CFTypeRef value = AppCopy(StoredKey(key));
  Boolean copied = CopyStoredData(this, key, value, destination, size);
  if (value) CFRelease(value);
  return copied;
}

void TPreferenceHandlerApplication::Release() {
  // The array held for GetArrayValue is released before the handler deletes itself.
  if (fArrayHeld) CFRelease(fArrayHeld);
  fArrayHeld = nullptr;
  TPreferenceHandler::Release();
}

// ===========================================================================
// TPreferenceHandlerFile

void TPreferenceHandlerFile::SetFile(const FSRef& file) {
  fFile = file;
  // Each SetFile starts over, dropping the unreadable mark and any values from an earlier file.
  fUnreadable = false;
  if (fValues) CFRelease(fValues);
  fValues = nullptr;
  if (FSValidFSRef(file)) {
    CFTypeRef list = CFPreferencesLoadPropertyList(file);
    // A file whose root is no dictionary counts as unreadable.
    if (IsType(list, CFDictionaryGetTypeID()))
      fValues = static_cast<CFMutableDictionaryRef>(const_cast<void*>(list));
    else if (list)
      CFRelease(list);
    // Only a file that has bytes but yields no dictionary is unreadable. A missing or empty file
    // is simply a new one.
    fUnreadable = fValues == nullptr && HasContents(file);
  }
  // With no readable dictionary an empty one is used, so setters work and Synchronize creates the
  // file.
  if (fValues == nullptr) fValues = NewDictionary();
}

void TPreferenceHandlerFile::Synchronize() {
  // While fHeld is set nothing is written and the count stays, so a later Synchronize still writes
  // the changes.
  if (fHeld) return;
  if (fChangeCount > 0 && fValues != nullptr) {
    // What could not be read is kept beside the file before it is replaced;
    // without that copy nothing is written, and the changes stay counted.
    if (fUnreadable) {
      OSStatus kept = KeepCopy(fFile);
      if (kept != noErr) {
        Err = kept;
        return;
      }
      // The copy is made once; later saves replace the file without another copy.
      fUnreadable = false;
    }
    Err = CFPreferencesSavePropertyList(fFile, fValues);
    // Changes that did not reach the file stay counted: the next
    // Synchronize writes them.
    if (Err != noErr) return;
  } else {
    // With nothing to write, a status left by an earlier failed save is cleared.
    Err = noErr;
  }
  // Only a successful save, or having nothing to save, resets the count.
  fChangeCount = 0;
}

bool TPreferenceHandlerFile::Store(CFStringRef key, CFTypeRef value) {
  if (fValues == nullptr) {
    Err = paramErr;
    return false;
  }
  CFMutableDictionaryRef copy = nullptr;
  // Either fValues is edited in place (copy stays nil), or a new dictionary holding the change
  // comes back and must take fValues' place. RemoveValue passes nil as the value.
  if (!CFPreferencesEditValueOrCopy(fValues, key, value, &copy)) return false;
  return copy == nullptr || AdoptValues(copy);
}

bool TPreferenceHandlerFile::AdoptValues(CFMutableDictionaryRef copy) {
  // The copy arrives under the Create rule and becomes fValues' single reference.
  if (fValues) CFRelease(fValues);
  fValues = copy;
  return true;
}

Boolean TPreferenceHandlerFile::ContainsValue(const Str255& key) {
  return fValues != nullptr && CFDictionaryContainsKey(fValues, StoredKey(key));
}

void TPreferenceHandlerFile::RemoveValue(const Str255& key) {
  if (ContainsValue(key)) Store(StoredKey(key), nullptr);
}

void TPreferenceHandlerFile::SetArrayValue(const Str255& key, CFTypeRef value) {
  if (value == nullptr) return;
  if (fValues == nullptr) {
    Err = paramErr;
    return;
  }
  CFStringRef stored = StoredKey(key);
  // The stored array follows the Get rule and is not released here; NewAppendedArray copies it.
  CFMutableArrayRef array = NewAppendedArray(CFDictionaryGetValue(fValues, stored), value);
  if (array == nullptr) return;
  if (Store(stored, array)) CountChange();
  // The dictionary retains the array, so it is released whether or not Store succeeded.
  CFRelease(array);
}

void TPreferenceHandlerFile::SetTypeValue(const Str255& key, CFTypeRef value) {
  // A nil value is ignored here, while the application handler removes the key.
  if (value == nullptr) return;
  if (Store(StoredKey(key), value)) CountChange();
}

void TPreferenceHandlerFile::SetBooleanValue(const Str255& key, Boolean value) {
  if (Store(StoredKey(key), value ? kCFBooleanTrue : kCFBooleanFalse)) CountChange();
}

void TPreferenceHandlerFile::SetStringValue(const Str255& key, const Str255& value) {
  if (Store(StoredKey(key), CFSTR(value))) CountChange();
}

void TPreferenceHandlerFile::SetIntegerValue(const Str255& key, SInt32 value) {
  CFNumberRef number = NewInteger(value);
  if (number == nullptr) {
    Err = memFullErr;
    return;
  }
  if (Store(StoredKey(key), number)) CountChange();
  CFRelease(number);
}

void TPreferenceHandlerFile::SetDataValue(const Str255& key, void* data, SInt32 length) {
  if (fValues == nullptr) {
    Err = paramErr;
    return;
  }
  CFDataRef stored = NewStoredData(this, key, data, length);
  // Every nil from NewStoredData, a failed CFDataCreate included, is reported as paramErr.
  if (stored == nullptr) {
    Err = paramErr;
    return;
  }
  if (Store(StoredKey(key), stored)) CountChange();
  CFRelease(stored);
}

CFTypeRef TPreferenceHandlerFile::GetArrayValue(const Str255& key, CFIndex index) {
  // The element is not retained and may be freed by a later edit of the same key.
  return fValues ? ElementOf(CFDictionaryGetValue(fValues, StoredKey(key)), index) : nullptr;
}

CFTypeRef TPreferenceHandlerFile::GetTypeValue(const Str255& key) {
  CFTypeRef value = fValues ? CFDictionaryGetValue(fValues, StoredKey(key)) : nullptr;
  // The value is retained, so callers release it as they do the application handler's copy. Create
  // relies on that reference.
  return value ? CFRetain(value) : nullptr;
}

Boolean TPreferenceHandlerFile::GetBooleanValue(const Str255& key) {
  return BooleanOf(fValues ? CFDictionaryGetValue(fValues, StoredKey(key)) : nullptr);
}

Str255 TPreferenceHandlerFile::GetStringValue(const Str255& key) {
  return StringOf(fValues ? CFDictionaryGetValue(fValues, StoredKey(key)) : nullptr);
}

SInt32 TPreferenceHandlerFile::GetIntegerValue(const Str255& key) {
  return IntegerOf(fValues ? CFDictionaryGetValue(fValues, StoredKey(key)) : nullptr);
}

Boolean TPreferenceHandlerFile::CopyDataValue(const Str255& key, void* destination, SInt32 size) {
  return CopyStoredData(this, key, fValues ? CFDictionaryGetValue(fValues, StoredKey(key)) : nullptr,
                        destination, size);
}

void TPreferenceHandlerFile::Release() {
  if (fValues) CFRelease(fValues);
  fValues = nullptr;
  TPreferenceHandler::Release();
}

// ===========================================================================
// TPreferenceHandlerDictionary

void TPreferenceHandlerDictionary::Create(const Str255& name, TPreferenceHandler* parent) {
  fName = name;
  // A handler inside itself would synchronise itself for ever.
  fParent = parent == this ? nullptr : parent;
  // From here on only the checked parent is used, so a handler made inside itself is treated as
  // having none.
  parent = fParent;
  if (fValues) CFRelease(fValues);
  fValues = nullptr;
  const bool fileParent = dynamic_cast<TPreferenceHandlerFile*>(parent) != nullptr;
  const bool applicationParent = dynamic_cast<TPreferenceHandlerApplication*>(parent) != nullptr;
  // Any other parent leaves fValues nil, so Store fails with paramErr and Synchronize does
  // nothing.
  if (!fileParent && !applicationParent) return;

  CFTypeRef value = parent->GetTypeValue(name);
  if (IsType(value, CFDictionaryGetTypeID())) {
    // A file parent's nested dictionary is shared, so edits show in the parent at once. An
    // application parent's value is deep-copied with mutable containers and leaves, and it reaches
    // the parent only on Synchronize.
    if (fileParent) {
      // The parent's own nested dictionary, edited in place.
      fValues = static_cast<CFMutableDictionaryRef>(const_cast<void*>(value));
      // The reference from GetTypeValue now belongs to fValues, so it must not be released below.
      value = nullptr;
    } else {
      fValues = static_cast<CFMutableDictionaryRef>(const_cast<void*>(
          CFPropertyListCreateDeepCopy(nullptr, value, kCFPropertyListMutableContainersAndLeaves)));
    }
  }
  if (value) CFRelease(value);
  // A missing or non-dictionary entry starts the child empty; nothing reaches the parent until
  // Synchronize.
  if (fValues == nullptr) fValues = NewDictionary();
}

bool TPreferenceHandlerDictionary::AdoptValues(CFMutableDictionaryRef copy) {
  // When Store had to copy, a file parent first stores the copy under fName, so parent and child
  // keep sharing one dictionary. If the parent refuses, the copy is released and the child keeps
  // its old dictionary.
  if (auto* parent = dynamic_cast<TPreferenceHandlerFile*>(fParent)) {
    if (!parent->Store(parent->StoredKey(fName), copy)) {
      CFRelease(copy);
      return false;
    }
  }
  return TPreferenceHandlerFile::AdoptValues(copy);
}

void TPreferenceHandlerDictionary::Synchronize() {
  // A child without a parent or a dictionary writes nothing.
  if (fParent == nullptr || fValues == nullptr) return;
  // The whole dictionary is written under fName. For a file parent this counts as a change there,
  // so the parent's Synchronize saves it.
  fParent->SetTypeValue(fName, fValues);
  fParent->Synchronize();
}
