// File-system helpers: FSRefs to paths, URLs and names and back, parents and
// children, creating, renaming and copying items, whole data forks, folder
// listings and walks.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CFArray.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFString.h"
#include "CFURL.h"
#include "Files.h"
#include "MacMemory.h"
#include "PascalCarbonCommon+FilesInternal.h"
#include "PascalCarbonCommon.h"

namespace pcc_files {

// The result is cleared first, so every false leaves it empty. A nil string gives false, and an
// empty string gives true with an empty result. Example: "abc" with capacity 2 gives false.
bool FitPascal(CFStringRef string, int capacity, Str255& result) {
  result.Clear();
  if (string == nullptr) return false;
  const CFIndex length = CFStringGetLength(string);
  if (length == 0) return true;
  // PCFSTR cuts strings of 255 characters or more; those do not fit.
  if (length >= 255) return false;
  // Plain ASCII is the same in Mac Roman: its characters are the bytes.
  if (const UniChar* units = CFStringGetCharactersPtr(string)) {
    bool ascii = true;
    for (CFIndex i = 0; i < length && ascii; ++i) ascii = units[i] < 0x80;
    if (ascii) {
      if (length > capacity) return false;
      for (CFIndex i = 0; i < length; ++i) result.s[i + 1] = static_cast<unsigned char>(units[i]);
      result.SetLength(int(length));
      return true;
    }
  }
  Str255 converted = PCFSTR(string);
  // A non-empty string that converts to nothing could not be converted, so it counts as not
  // fitting.
  if (converted.empty() || converted.len() > capacity) return false;
  result = converted;
  return true;
}

// Reads the Pascal string as Mac Roman and makes a string by the Create rule, which the caller
// releases. Callers treat nil as failure.
CFStringRef CreateString(const Str255& text) {
  return CFStringCreateWithPascalString(nullptr, text.data(), kCFStringEncodingMacRoman);
}

}  // namespace pcc_files

using namespace pcc_files;

namespace {

const FSRef kNoFSRef{};

// The item's file URL (Create rule); nil when the FSRef names nothing.
CFURLRef CreateURL(const FSRef& ref) { return CFURLCreateFromFSRef(nullptr, &ref); }

// The POSIX path of a URL as a short string; empty when it does not fit.
Str255 URLPath(CFURLRef url) {
  Str255 result;
  if (url == nullptr) return result;
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  if (path != nullptr) {
    // A path that does not fit is ignored here and leaves the result empty.
    FitPascal(path, 255, result);
    CFRelease(path);
  }
  return result;
}

// True when the item is a folder or a link to one: creating inside it works.
bool LeadsToFolder(const FSRef& ref) {
  UInt8 path[4096];
  struct stat st;
  return FSRefMakePath(&ref, path, sizeof path) == noErr && stat(reinterpret_cast<const char*>(path), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

// The UTF-16 characters of a CFString, held for one file-system call.
struct UnicodeName {
  // The characters are allocated by CreateUnicodeString and freed once, by the destructor. Copying
  // is deleted so that no second object frees them again.
  explicit UnicodeName(CFStringRef name)
      : chars(CreateUnicodeString(name)), length(UniCharCount(CFStringGetLength(name))) {}
  ~UnicodeName() { ReleasePtr(chars); }
  UnicodeName(const UnicodeName&) = delete;
  UnicodeName& operator=(const UnicodeName&) = delete;
  UniChar* chars;
  UniCharCount length;
};

// Appends when the result still fits a short string; false otherwise.
bool Append(std::string& s, std::string_view part) {
  // Appends even when the text grows too long. Callers chain calls with &&, which stops later
  // appends, and then drop the whole text.
  s.append(part);
  return s.size() <= 255;
}

// The object named by the URL that makeURL makes of the text; false, and
// kNoFSRef, when the text, the URL or the object is not there.
template <typename MakeURL>
Boolean RefOfURL(const Str255& text, FSRef& ref, MakeURL makeURL) {
  // Cleared first, and again on failure, so any false leaves kNoFSRef rather than a half-filled
  // reference.
  ref = kNoFSRef;
  CFStringRef string = CreateString(text);
  if (string == nullptr) return false;
  CFURLRef url = makeURL(string);
  CFRelease(string);
  if (url == nullptr) return false;
  const Boolean found = CFURLGetFSRef(url, &ref);
  CFRelease(url);
  if (!found) ref = kNoFSRef;
  return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// References, paths and URLs

Boolean FSGetPathRef(const Str255& path, FSRef& ref) {
  // The text is read as a POSIX path with isDirectory false. A folder still resolves, because
  // CFURLGetFSRef looks up the item itself.
  return RefOfURL(path, ref, [](CFStringRef string) {
    return CFURLCreateWithFileSystemPath(nullptr, string, kCFURLPOSIXPathStyle, false);
  });
}

// Ignores the found flag. A path that names nothing gives kNoFSRef, because FSGetPathRef clears
// ref on failure.
FSRef FSGetPathRef2(const Str255& path) {
  FSRef ref;
  FSGetPathRef(path, ref);
  return ref;
}

Boolean FSGetURLRef(const Str255& url, FSRef& ref) {
  return RefOfURL(url, ref, [](CFStringRef string) { return CFURLCreateWithString(nullptr, string, nullptr); });
}

// CFURLGetString follows the Get rule and the string belongs to the URL, so it is retained before
// the URL is released. The caller releases the result.
CFStringRef FSCopyURLString(const FSRef& ref) {
  CFURLRef url = CreateURL(ref);
  if (url == nullptr) return nullptr;
  CFStringRef string = CFURLGetString(url);
  if (string != nullptr) CFRetain(string);
  CFRelease(url);
  return string;
}

// Empty when the item has no URL or the URL text does not fit 255 Mac Roman characters.
Str255 FSGetURL(const FSRef& ref) {
  Str255 result;
  CFStringRef string = FSCopyURLString(ref);
  if (string == nullptr) return result;
  FitPascal(string, 255, result);
  CFRelease(string);
  return result;
}

// Returns a NewPtr block holding the URL's UTF-8 bytes, with no terminating NUL. The length is the
// block's size, and the caller disposes of it. Nil when the URL, its data or the block cannot be
// made.
Ptr FSCreateFURL(const FSRef& ref) {
  CFURLRef url = CreateURL(ref);
  if (url == nullptr) return nullptr;
  CFDataRef data = CFURLCreateData(nullptr, url, kCFStringEncodingUTF8, true);
  CFRelease(url);
  if (data == nullptr) return nullptr;
  const CFIndex length = CFDataGetLength(data);
  Ptr block = NewPtr(Size(length));
  if (block != nullptr) std::memcpy(block, CFDataGetBytePtr(data), size_t(length));
  CFRelease(data);
  return block;
}

Str255 FSGetFullPath(const FSRef& ref) {
  CFURLRef url = CreateURL(ref);
  Str255 result = URLPath(url);
  if (url != nullptr) CFRelease(url);
  return result;
}

Str255 FSGetParentPath(const FSRef& ref) {
  CFURLRef url = CreateURL(ref);
  if (url == nullptr) return Str255();
  // The parent is taken from the URL text by dropping its last component, not by asking the file
  // system. The item need not exist.
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
  CFRelease(url);
  Str255 result = URLPath(parent);
  if (parent != nullptr) CFRelease(parent);
  return result;
}

// Example: "/a/b" gives "/a" and "b"; "a//b" gives "a", "" and "b"; "a/b/" gives "a" and "b",
// because no empty last part is added. The array follows the Create rule.
CFArrayRef FSExplodePath(const Str255& path) {
  // A '/' after the first character ends a component; the first character
  // always joins the first component, so a leading '/' stays with it.
  std::vector<std::string_view> components;
  const std::string_view text = path.view();
  size_t start = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '/') {
      components.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) components.push_back(text.substr(start));
  // A path with no '/' after its first character gives nil rather than a one-element array.
  if (components.size() < 2) return nullptr;
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, CFIndex(components.size()), &kCFTypeArrayCallBacks);
  for (std::string_view component : components) {
    CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(component.data()),
                                            CFIndex(component.size()), kCFStringEncodingMacRoman, false);
    CFArrayAppendValue(array, s);
    CFRelease(s);
  }
  return array;
}

// Example: "lib" with name "x" gives "lib/x". "./lib" with base "/root" gives "/root/lib/x". With
// an empty base, or one starting with '#', it gives "/lib/x", since only the leading '.' is
// dropped. Anything longer than 255 characters gives an empty result.
Str255 FSMergeFilePath(const Str63& name, const Str255& path, const Str255& base) {
  std::string merged;
  bool fits;
  if (path.empty() || path[1] != '.') {
    fits = Append(merged, path.view()) && Append(merged, "/") && Append(merged, name.view());
  } else {
    const std::string_view rest = path.view().substr(1);
    fits = true;
    if (!base.empty() && base[1] != '#') fits = Append(merged, base.view());
    fits = fits && Append(merged, rest) && Append(merged, "/") && Append(merged, name.view());
  }
  return fits ? Str255(merged) : Str255();
}

// Keys are bases and values are arrays of search paths. Each search path is merged with its key's
// base and name, and the pairs are tried in the order the indexed copy gives. The first item that
// exists wins. Keys and entries that are not strings, or do not fit, are skipped.
Boolean FSResolveFile(const Str63& name, FSRef& ref, CFDictionaryRef paths) {
  ref = kNoFSRef;
  if (name.empty()) return false;
  CFArrayRef keys = nullptr;
  CFArrayRef values = nullptr;
  CFDictionaryCreateIndexedCopy(paths, keys, values);
  Boolean found = false;
  const CFIndex count = CFArrayGetCount(keys);
  for (CFIndex i = 0; i < count && !found; ++i) {
    CFTypeRef key = CFArrayGetValueAtIndex(keys, i);
    CFTypeRef list = CFArrayGetValueAtIndex(values, i);
    Str255 base;
    if (key == nullptr || CFGetTypeID(key) != CFStringGetTypeID() ||
        !FitPascal(static_cast<CFStringRef>(key), 255, base))
      continue;
    if (list == nullptr || CFGetTypeID(list) != CFArrayGetTypeID()) continue;
    const CFArrayRef searchPaths = static_cast<CFArrayRef>(list);
    const CFIndex pathCount = CFArrayGetCount(searchPaths);
    for (CFIndex j = 0; j < pathCount && !found; ++j) {
      CFTypeRef entry = CFArrayGetValueAtIndex(searchPaths, j);
      Str255 searchPath;
      if (entry == nullptr || CFGetTypeID(entry) != CFStringGetTypeID() ||
          !FitPascal(static_cast<CFStringRef>(entry), 255, searchPath))
        continue;
      const Str255 candidate = FSMergeFilePath(name, searchPath, base);
      if (!candidate.empty()) found = FSGetPathRef(candidate, ref);
    }
  }
  CFRelease(keys);
  CFRelease(values);
  return found;
}

Boolean FSValidFSRef(const FSRef& ref) {
  // Err keeps the comparison's status for the caller.
  Err = FSCompareFSRefs(&ref, &kNoFSRef);
  // All zeros is the same (absent) item as all zeros.
  return !IsNoRef(ref) && Err != noErr;
}

Boolean FSRefExists(const FSRef& ref) {
  // Err keeps the status, such as fnfErr for an item that is gone.
  Err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr);
  return Err == noErr;
}

Boolean FSIsFolder(const FSRef& ref) {
  Boolean alias = false;
  Boolean folder = false;
  // An error counts as not a folder. Err tells the two apart.
  Err = FSIsAliasFile(&ref, &alias, &folder);
  return Err == noErr && folder;
}

// ---------------------------------------------------------------------------
// Parents, children and named locations

FSRef FSGetParent(const FSRef& ref) {
  FSRef parent = kNoFSRef;
  // On failure the result is kNoFSRef rather than whatever the call left in parent.
  Err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, &parent);
  return Err == noErr ? parent : kNoFSRef;
}

// Example: levels 2 gives the grandparent, and levels 0 or less gives ref itself. The walk stops
// at the first failure and returns kNoFSRef, with Err set.
FSRef FSGetParentAtIndex(const FSRef& ref, SInt16 levels) {
  FSRef result = ref;
  for (SInt16 i = 0; i < levels; ++i) {
    result = FSGetParent(result);
    if (Err != noErr) break;
  }
  return result;
}

OSStatus FSGetSubFolder(const FSRef& folder, const Str255& name, FSRef& ref) {
  ref = kNoFSRef;
  // Only items inside the folder: no empty name and no way up.
  const std::string_view text = name.view();
  if (text.empty()) return fnfErr;
  // Checks every '/'-separated part, including the last one, which is why start may equal the
  // size. "a/../b" is refused and "a/b" is allowed.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == "..") return fnfErr;
    start = end + 1;
  }
  CFURLRef url = CreateURL(folder);
  if (url == nullptr) return fnfErr;
  CFStringRef component = CreateString(name);
  CFURLRef child = component ? CFURLCreateCopyAppendingPathComponent(nullptr, url, component, false) : nullptr;
  Boolean found = child != nullptr && CFURLGetFSRef(child, &ref);
  if (child != nullptr) CFRelease(child);
  if (component != nullptr) CFRelease(component);
  CFRelease(url);
  if (!found) ref = kNoFSRef;
  return found ? noErr : fnfErr;
}

// Looks on the system disk only and never creates the folder. The result is kNoFSRef when the
// folder or the item is missing. Err holds only FSFindFolder's status.
FSRef FSGetFileFromFolder(const Str255& name, OSType folderType) {
  FSRef folder = kNoFSRef;
  Err = FSFindFolder(kOnSystemDisk, folderType, kDontCreateFolder, &folder);
  FSRef item = kNoFSRef;
  if (Err == noErr) FSGetSubFolder(folder, name, item);
  return item;
}

Str63 FSGetActualName(const FSRef& ref) {
  HFSUniStr255 name;
  Err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr);
  if (Err != noErr) return Str63();
  CFStringRef string = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
  Str255 result;
  // bdNamErr means the name is longer than 63 characters or has no Mac Roman form. The result is
  // then empty.
  if (!FitPascal(string, 63, result)) Err = bdNamErr;
  if (string != nullptr) CFRelease(string);
  return result;
}

// ---------------------------------------------------------------------------
// Creating and changing items

OSStatus FSCreateFolder(CFStringRef name, const FSRef& parent, FSRef& ref) {
  // An existing folder, or a link to one, counts as success and is returned. An existing item that
  // is not a folder gives dupFNErr. Any other lookup error is returned as it is.
  ref = kNoFSRef;
  if (name == nullptr) return Err = paramErr;
  UnicodeName unicode(name);
  Err = FSMakeFSRefUnicode(&parent, unicode.length, unicode.chars, kTextEncodingUnicodeDefault, &ref);
  if (Err == fnfErr) {
    Err = FSCreateDirectoryUnicode(&parent, unicode.length, unicode.chars, kFSCatInfoNone, nullptr, &ref, nullptr,
                                   nullptr);
  } else if (Err == noErr && !LeadsToFolder(ref)) {
    Err = dupFNErr;
  }
  if (Err != noErr) ref = kNoFSRef;
  return Err;
}

// An existing file is returned with noErr and its type and creator left unchanged. A new file gets
// type and creator in its Finder info. Failing to set them lands only in Err; the returned status
// stays noErr and the file remains.
OSStatus FSCreateFile(CFStringRef name, const FSRef& parent, OSType type, OSType creator, FSRef& ref) {
  ref = kNoFSRef;
  if (name == nullptr) return paramErr;
  UnicodeName unicode(name);
  OSStatus status = FSMakeFSRefUnicode(&parent, unicode.length, unicode.chars, kTextEncodingUnicodeDefault, &ref);
  if (status == fnfErr) {
    status = FSCreateFileUnicode(&parent, unicode.length, unicode.chars, kFSCatInfoNone, nullptr, &ref, nullptr);
    if (status == noErr) {
      FSCatalogInfo info;
      Err = FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr);
      if (Err == noErr) {
        FileInfo finder;
        std::memcpy(&finder, info.finderInfo, sizeof finder);
        finder.fileType = type;
        finder.fileCreator = creator;
        std::memcpy(info.finderInfo, &finder, sizeof finder);
        Err = FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info);
      }
    }
  } else if (status == noErr && LeadsToFolder(ref)) {
    status = notAFileErr;
  }
  if (status != noErr) ref = kNoFSRef;
  return status;
}

OSStatus FSRename(FSRef& ref, const Str63& name) {
  CFStringRef string = CreateString(name);
  if (string == nullptr) return bdNamErr;
  FSRef renamed;
  OSStatus status;
  {
    UnicodeName unicode(string);
    status = FSRenameUnicode(&ref, unicode.length, unicode.chars, kTextEncodingUnicodeDefault, &renamed);
  }
  CFRelease(string);
  // ref changes only on success, because a rename can give the item a new reference.
  if (status == noErr) ref = renamed;
  return status;
}

OSStatus FSCopyToPath(const FSRef& source, const Str63& name, const Str255& folderPath, FSRef& newRef) {
  newRef = kNoFSRef;
  FSRef folder;
  // -1 when the folder path does not resolve to an item.
  if (!FSGetPathRef(folderPath, folder)) return Err = -1;
  CFStringRef string = CreateString(name);
  if (string == nullptr) return Err = bdNamErr;
  Err = FSCopyObjectSync(&source, &folder, string, &newRef, kFSFileOperationDefaultOptions);
  CFRelease(string);
  if (Err != noErr) newRef = kNoFSRef;
  return Err;
}

// ---------------------------------------------------------------------------
// Data forks and folder contents

Ptr FSReadDataFork(const FSRef& ref) {
  // Reads the whole data fork into a NewPtr block that the caller owns.
  HFSUniStr255 forkName;
  FSGetDataForkName(&forkName);
  FSIORefNum fork = 0;
  Err = FSOpenFork(&ref, forkName.length, forkName.unicode, fsRdPerm, &fork);
  if (Err != noErr) return nullptr;
  OSStatus status = noErr;
  Ptr block = nullptr;
  SInt64 size = 0;
  status = FSGetForkSize(fork, &size);
  if (status == noErr) {
    // The limit keeps the size within the signed Size type that NewPtr takes.
    block = size >= 0 && static_cast<UInt64>(size) <= static_cast<UInt64>(SIZE_MAX / 2) ? NewPtr(Size(size)) : nullptr;
    if (block == nullptr) status = memFullErr;
  }
  if (status == noErr) {
    ByteCount actual = 0;
    status = FSReadFork(fork, fsFromStart, 0, ByteCount(size), block, &actual);
    // Reading past the end only means the file is shorter than reported, so eofErr counts as
    // success.
    if (status == eofErr) status = noErr;
    // A file that shrank since its size was read keeps only what is there.
    if (status == noErr && SInt64(actual) < size) SetPtrSize(block, Size(actual));
  }
  if (status != noErr) ReleasePtr(block);
  const OSErr closed = FSCloseFork(fork);
  // A failed read stays visible in Err; otherwise Err is the close's status.
  Err = status != noErr ? status : closed;
  return block;
}

// The file is replaced at once, so that a failure leaves it as it was.
OSStatus FSWriteDataFork(const FSRef& ref, const void* block) {
  // The block must come from the pointer allocator, since the size written is GetPtrSize's.
  if (!IsPointerAllocated(block)) return Err = paramErr;
  const Size size = GetPtrSize(static_cast<Ptr>(const_cast<void*>(block)));
  return Err = FSRefWriteFileAtomically(&ref, block, size_t(size));
}

// Collects the folder's items in batches of 10. changed is true when any batch reported the folder
// changing during the listing. An empty folder gives an empty handle and a count of 0. On failure
// items stays nil; on success the caller disposes of the handle.
OSStatus FSGetDirectoryItems(const FSRef& folder, FSRefHandle& items, UInt32& count, Boolean& changed) {
  items = nullptr;
  count = 0;
  changed = false;
  Handle handle = NewHandle(0);
  if (handle == nullptr) return memFullErr;
  std::vector<FSRef> refs;
  FSIterator iterator = nullptr;
  OSStatus status = FSOpenIterator(&folder, kFSIterateFlat, &iterator);
  if (status == noErr) {
    FSRef batch[10];
    do {
      ItemCount actual = 0;
      Boolean batchChanged = false;
      status =
          FSGetCatalogInfoBulk(iterator, 10, &actual, &batchChanged, kFSCatInfoNone, nullptr, batch, nullptr, nullptr);
      if (batchChanged) changed = true;
      // The batch that reports errFSNoMoreItems can still carry the last items.
      if (status == noErr || status == errFSNoMoreItems) refs.insert(refs.end(), batch, batch + actual);
    } while (status == noErr);
    FSCloseIterator(iterator);
    if (status == errFSNoMoreItems) status = noErr;
  }
  if (status == noErr && !refs.empty()) {
    SetHandleSize(handle, Size(refs.size() * sizeof(FSRef)));
    if (MemError() != noErr)
      status = memFullErr;
    else
      std::memcpy(*handle, refs.data(), refs.size() * sizeof(FSRef));
  }
  if (status != noErr) {
    DisposeHandle(handle);
    return status;
  }
  items = reinterpret_cast<FSRefHandle>(handle);
  count = UInt32(refs.size());
  return noErr;
}

namespace {

// The device and inode name a folder whatever path reaches it.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
};

// The folders being walked, outermost first: a folder met again inside
// itself (through a bind mount) is reported but not walked a second time.
using WalkAncestors = std::vector<FolderIdentity>;

// False when the path does not fit or stat fails. Such folders are walked without the loop check.
bool Identify(const FSRef& folder, FolderIdentity& identity) {
  UInt8 path[4096];
  struct stat st;
  if (FSRefMakePath(&folder, path, sizeof path) != noErr || stat(reinterpret_cast<const char*>(path), &st) != 0)
    return false;
  identity = {st.st_dev, st.st_ino};
  return true;
}

// Declared ahead because it and WalkLevel call each other.
OSStatus IterateContainer(const FSRef& folder, FSIterateContainerCallback callback, void* userData,
                          WalkAncestors& ancestors);

// The core walk of one level, with its own stop flag.
OSStatus WalkLevel(const FSRef& folder, FSIterateContainerCallback callback, Boolean& stop, void* userData,
                   WalkAncestors& ancestors) {
  // Takes one item at a time and passes it to the callback, which may set stop. A folder is walked
  // fully, depth first, before its next sibling. Setting stop ends only this level; the parent's
  // walk goes on. Setting stop on a folder also skips walking into it.
  FSIterator iterator = nullptr;
  OSStatus status = FSOpenIterator(&folder, kFSIterateFlat, &iterator);
  if (status != noErr) return status;
  for (;;) {
    FSRef item;
    ItemCount actual = 0;
    status = FSGetCatalogInfoBulk(iterator, 1, &actual, nullptr, kFSCatInfoNone, nullptr, &item, nullptr, nullptr);
    // Ends at the last item, or at any error other than errFSNoMoreItems.
    if (actual != 1 || (status != noErr && status != errFSNoMoreItems)) break;
    const Boolean isFolder = FSIsFolder(item);
    if (callback != nullptr) callback(item, isFolder, stop, userData);
    if (isFolder && !stop) status = IterateContainer(item, callback, userData, ancestors);
    if (status != noErr || stop) break;
  }
  // Err gets the close's status, while the return value reports the walk itself.
  Err = FSCloseIterator(iterator);
  return status == noErr || status == errFSNoMoreItems ? noErr : status;
}

OSStatus IterateContainer(const FSRef& folder, FSIterateContainerCallback callback, void* userData,
                          WalkAncestors& ancestors) {
  FolderIdentity identity{};
  const bool known = Identify(folder, identity);
  // A folder already among the ancestors returns noErr without being walked.
  if (known) {
    for (const FolderIdentity& a : ancestors)
      if (a.device == identity.device && a.inode == identity.inode) return noErr;
    ancestors.push_back(identity);
  }
  Boolean stop = false;
  const OSStatus status = WalkLevel(folder, callback, stop, userData, ancestors);
  // The folder is popped so the list holds only the current chain. A folder reached again through
  // a sibling branch is therefore walked again.
  if (known) ancestors.pop_back();
  return status;
}

}  // namespace

// Each walk starts with an empty ancestor list. The starting folder itself is never passed to the
// callback; only the items below it are.
OSStatus FSIterateContainer(const FSRef& folder, FSIterateContainerCallback callback, void* userData) {
  WalkAncestors ancestors;
  return IterateContainer(folder, callback, userData, ancestors);
}
