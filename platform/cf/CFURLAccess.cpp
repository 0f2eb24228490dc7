// Whole-file access by URL: reading a file's data and properties, writing
// its data atomically, creating folders and removing items. Only file URLs
// are served here; network schemes have their own streams.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CFArray.h"
#include "CFData.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFString.h"
#include "CFURL.h"
#include "Files.h"

// Keys of the property dictionary that FileProperties fills and that a desiredProperties array
// selects from; of these, the write call reads only the POSIX mode key.
const CFStringRef kCFURLFileExists = CFStringMakeConstantUTF8("kCFURLFileExists");
const CFStringRef kCFURLFileDirectoryContents = CFStringMakeConstantUTF8("kCFURLFileDirectoryContents");
const CFStringRef kCFURLFileLength = CFStringMakeConstantUTF8("kCFURLFileLength");
const CFStringRef kCFURLFileLastModificationTime = CFStringMakeConstantUTF8("kCFURLFileLastModificationTime");
const CFStringRef kCFURLFilePOSIXMode = CFStringMakeConstantUTF8("kCFURLFilePOSIXMode");
const CFStringRef kCFURLFileOwnerID = CFStringMakeConstantUTF8("kCFURLFileOwnerID");

namespace {

// Folds errno into the URL error codes: missing-path cases become not found, permission and
// read-only cases an access violation, a folder or too long a name improper arguments, and every
// other value unknown.
SInt32 ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return kCFURLResourceNotFoundError;
    case EACCES:
    case EPERM:
    case EROFS:
      return kCFURLResourceAccessViolationError;
    case EISDIR:
    case ENAMETOOLONG:
      return kCFURLImproperArgumentsError;
    default:
      return kCFURLUnknownError;
  }
}

// The local path a URL names; 0 or an error code.
SInt32 LocalPath(CFURLRef url, std::string& path) {
  // Null and non-URL objects are refused before any URL call; a relative URL is then resolved
  // against its base, so the path comes out complete.
  if (url == nullptr || CFGetTypeID(url) != CFURLGetTypeID()) return kCFURLImproperArgumentsError;
  CFURLRef absolute = CFURLCopyAbsoluteURL(url);
  if (absolute == nullptr) return kCFURLImproperArgumentsError;
  SInt32 status = 0;
  CFStringRef scheme = CFURLCopyScheme(absolute);
  // Only the file scheme, compared without case, has a local path; a URL with no scheme counts as
  // an unknown scheme too.
  if (scheme == nullptr ||
      CFStringCompare(scheme, CFStringMakeConstantUTF8("file"), kCFCompareCaseInsensitive) != kCFCompareEqualTo) {
    status = kCFURLUnknownSchemeError;
  } else {
    // The decoded path is never longer than the escaped string.
    std::vector<UInt8> buffer(size_t(CFStringGetLength(CFURLGetString(absolute))) + 2);
    // The two spare bytes leave room for the terminating NUL; the true argument resolves against
    // the base, and a false return from the conversion is reported as improper arguments.
    if (CFURLGetFileSystemRepresentation(absolute, true, buffer.data(), CFIndex(buffer.size())))
      path.assign(reinterpret_cast<const char*>(buffer.data()));
    else
      status = kCFURLImproperArgumentsError;
  }
  // Both copies are released on every path, whichever status is returned.
  if (scheme) CFRelease(scheme);
  CFRelease(absolute);
  return status;
}

// The error out-parameter is optional; a null pointer means the caller does not want the code.
void SetError(SInt32* errorCode, SInt32 value) {
  if (errorCode) *errorCode = value;
}

// Returns null when the folder can't be opened, and FileProperties then leaves the contents key
// out. Each entry becomes a URL whose directory flag comes from d_type, with stat as the fallback
// when the file system reports DT_UNKNOWN.
CFArrayRef DirectoryContents(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return nullptr;
  std::vector<std::pair<std::string, bool>> items;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Joining against the root avoids a doubled slash: "/" and "etc" give "/etc", while "/tmp" and
    // "a" give "/tmp/a".
    std::string full = path == "/" ? "/" + name : path + "/" + name;
    bool isDir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    items.emplace_back(std::move(full), isDir);
  }
  closedir(dir);
  // The file system gives no order; callers get one that does not vary.
  std::sort(items.begin(), items.end());
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (auto& [full, isDir] : items) {
    CFURLRef item = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(full.data()), CFIndex(full.size()), isDir);
    // An entry whose URL cannot be made is dropped; the rest of the listing is still returned.
    if (item == nullptr) continue;
    CFArrayAppendValue(array, item);
    CFRelease(item);
  }
  return array;
}

// The dictionary retains the number, so the local reference is released right after it is stored.
void SetNumber(CFMutableDictionaryRef dict, CFStringRef key, SInt64 value) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
  CFDictionarySetValue(dict, key, number);
  CFRelease(number);
}

// A null desired array means every property is wanted.
bool Wants(CFArrayRef desired, CFStringRef key) {
  return desired == nullptr || CFArrayContainsValue(desired, CFRangeMake(0, CFArrayGetCount(desired)), key);
}

CFDictionaryRef FileProperties(const std::string& path, CFArrayRef desired) {
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  struct stat st;
  // stat follows symbolic links, so the properties describe the target, and a broken link reads as
  // not existing.
  bool exists = stat(path.c_str(), &st) == 0;
  if (Wants(desired, kCFURLFileExists))
    CFDictionarySetValue(dict, kCFURLFileExists, exists ? kCFBooleanTrue : kCFBooleanFalse);
  // For a missing item only the existence flag is returned, and only if it was asked for.
  if (!exists) return dict;
  if (Wants(desired, kCFURLFileLength)) SetNumber(dict, kCFURLFileLength, SInt64(st.st_size));
  // Only the permission, set-id and sticky bits are kept and the file-type bits are masked off, so
  // a regular 0644 file reports 420.
  if (Wants(desired, kCFURLFilePOSIXMode)) SetNumber(dict, kCFURLFilePOSIXMode, SInt64(st.st_mode & 07777));
  if (Wants(desired, kCFURLFileOwnerID)) SetNumber(dict, kCFURLFileOwnerID, SInt64(st.st_uid));
  if (Wants(desired, kCFURLFileLastModificationTime)) {
    // Adds the nanoseconds as a fraction and subtracts kCFAbsoluteTimeIntervalSince1970, moving
    // the Unix epoch onto the epoch that CFAbsoluteTime counts from.
    CFAbsoluteTime at = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9 -
                        kCFAbsoluteTimeIntervalSince1970;
    CFDateRef date = CFDateCreate(nullptr, at);
    CFDictionarySetValue(dict, kCFURLFileLastModificationTime, date);
    CFRelease(date);
  }
  // Contents are listed only for folders; if the folder can't be opened, the key is quietly left
  // out.
  if (S_ISDIR(st.st_mode) && Wants(desired, kCFURLFileDirectoryContents)) {
    if (CFArrayRef contents = DirectoryContents(path)) {
      CFDictionarySetValue(dict, kCFURLFileDirectoryContents, contents);
      CFRelease(contents);
    }
  }
  return dict;
}

// Replaces the file's contents at once through the File Manager (a
// temporary file renamed over it): a failure at any point leaves the old
// contents whole, the file keeps its mode, and a symbolic link stays.
SInt32 WriteAtomically(const std::string& path, const UInt8* bytes, size_t length) {
  int err = 0;
  const OSStatus status = FSWriteFileAtomically(path.c_str(), bytes, length, &err);
  if (status == noErr) return 0;
  // notAFileErr, meaning the target is not a regular file, maps to improper arguments; every other
  // failure goes through the saved errno.
  if (status == notAFileErr) return kCFURLImproperArgumentsError;
  return ErrorFromErrno(err);
}

}  // namespace

// Both outputs are cleared first, so a failed call never leaves stale pointers behind. The
// allocator is ignored. A failed read returns false before any properties are gathered.
Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef url, CFDataRef* resourceData,
                                                 CFDictionaryRef* properties, CFArrayRef desiredProperties,
                                                 SInt32* errorCode) {
  if (resourceData) *resourceData = nullptr;
  if (properties) *properties = nullptr;
  SetError(errorCode, 0);
  std::string path;
  if (SInt32 status = LocalPath(url, path)) {
    SetError(errorCode, status);
    return false;
  }
  if (resourceData) {
    // Only a regular file, read to the size it had when opened: a folder,
    // a device or a named pipe (which would never end) is refused.
    void* bytes = nullptr;
    size_t length = 0;
    int err = 0;
    const OSStatus status = FSReadRegularFile(path.c_str(), SIZE_MAX, &bytes, &length, nullptr, &err);
    if (status == notAFileErr) {
      SetError(errorCode, kCFURLImproperArgumentsError);
      return false;
    }
    if (status != noErr) {
      // A failure that left no errno is mapped as EIO, which ends up as kCFURLUnknownError.
      SetError(errorCode, ErrorFromErrno(err != 0 ? err : EIO));
      return false;
    }
    // The data takes the buffer and frees it with free().
    *resourceData = CFDataCreateWithBytesNoCopy(nullptr, static_cast<UInt8*>(bytes), CFIndex(length), nullptr);
  }
  // The properties come from a separate stat after the read, so they can describe a later state of
  // the file than the data does.
  if (properties) *properties = FileProperties(path, desiredProperties);
  return true;
}

// A URL with a directory path names a folder: the folder is created, an existing folder counts as
// success, and data for it is refused. Otherwise any data replaces the file. With null data and
// only properties, just the mode of an existing item changes. The mode is applied after the
// content, and only when that step succeeded.
Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef dataToWrite, CFDictionaryRef propertiesToWrite,
                                              SInt32* errorCode) {
  SetError(errorCode, 0);
  std::string path;
  if (SInt32 status = LocalPath(url, path)) {
    SetError(errorCode, status);
    return false;
  }
  SInt32 status = 0;
  if (CFURLHasDirectoryPath(url)) {
    struct stat st;
    // EEXIST is accepted only when the item already there is a folder; an existing regular file at
    // a folder URL is an error.
    if (dataToWrite != nullptr)
      status = kCFURLImproperArgumentsError;
    else if (mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      status = ErrorFromErrno(errno);
  } else if (dataToWrite != nullptr) {
    status = WriteAtomically(path, CFDataGetBytePtr(dataToWrite), size_t(CFDataGetLength(dataToWrite)));
  }
  if (status == 0 && propertiesToWrite != nullptr) {
    CFTypeRef mode = CFDictionaryGetValue(propertiesToWrite, kCFURLFilePOSIXMode);
    SInt32 bits = 0;
    if (mode != nullptr) {
      // A mode that is not a number, or that does not fit in 32 bits, is refused before the file
      // is touched; bits above 07777 are dropped, so 0100644 is applied as 0644.
      if (CFGetTypeID(mode) != CFNumberGetTypeID() ||
          !CFNumberGetValue(static_cast<CFNumberRef>(mode), kCFNumberSInt32Type, &bits))
        status = kCFURLImproperArgumentsError;
      else if (chmod(path.c_str(), mode_t(bits) & 07777) != 0)
        status = ErrorFromErrno(errno);
    }
  }
  SetError(errorCode, status);
  return status == 0;
}

// Removes a single item. lstat is used, so a symbolic link is unlinked itself rather than its
// target. A folder goes through rmdir, which fails unless the folder is empty; ENOTEMPTY then maps
// to the unknown error.
Boolean CFURLDestroyResource(CFURLRef url, SInt32* errorCode) {
  SetError(errorCode, 0);
  std::string path;
  if (SInt32 status = LocalPath(url, path)) {
    SetError(errorCode, status);
    return false;
  }
  struct stat st;
  int result = lstat(path.c_str(), &st) != 0 ? -1 : S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  if (result != 0) {
    SetError(errorCode, ErrorFromErrno(errno));
    return false;
  }
  return true;
}
