/*
 * Reads and writes a project item's per-file settings, kept in the project preferences as a
 * dictionary under "FileInfo::" plus the item name. Each routine opens that dictionary by creating
 * a TPreferenceHandlerDictionary on FileInfoKey(name) over the project handler, reads or sets
 * values, calls Synchronize after a write, and releases it. ProjectItemNameForFile records the
 * whole UTF-8 name under "FileInfoName" when the short item name differs from it, so
 * ProjectItemFullName can recover it later. GetActiveUserPath walks the stored user-path records
 * with EachUserPath and turns the first enabled one into a UTF-8 location, adding the item name
 * when the location does not already name a file.
 */
#include "TFileInfoUnit.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "CFString.h"
#include "PascalCarbonCommon.h"
#include "PascalStringUtilities.h"
#include "PathUtilities.h"
#include "ProjectRecords.h"

const char kFileInfoPrefix[] = "FileInfo::";
const char kFileInfoPreviewMode[] = "FileInfoPreviewMode";
const char kFileInfoRunMode[] = "FileInfoRunMode";
const char kFileInfoPreviewExternal[] = "FileInfoPreviewExternal";
const char kFileInfoServer[] = "FileInfoServer";
const char kFileInfoLabel[] = "FileInfoLabel";
const char kFileInfoDirectory[] = "FileInfoDirectory";
const char kFileInfoPath[] = "FileInfoPath";
const char kFileInfoNotes[] = "FileInfoNotes";
const char kFileInfoArguments[] = "FileInfoArguments";
const char kFileInfoPreviewPaths[] = "FileInfoPreviewPaths";
const char kFileInfoGETArguments[] = "FileInfoGETArguments";

// Holds the whole UTF-8 file name in an entry whose short item name cannot spell it; SeedFileInfo
// treats an entry holding only this key as empty.
const char kFileInfoName[] = "FileInfoName";
const char kFileInfoLink[] = "FileInfoLink";

namespace {

// A stored string value as UTF-8; empty for none or another type.
std::string TextOf(CFTypeRef value) {
  std::string text;
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return text;
  auto string = static_cast<CFStringRef>(value);
  // The buffer is sized for the worst-case UTF-8 length plus the terminating NUL; c_str() then
  // drops the unused tail, and a failed conversion leaves text empty.
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string buffer(size_t(size), '\0');
  if (CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) text = buffer.c_str();
  return text;
}

}  // namespace

Str255 FileInfoKey(const Str63& name) {
  // "FileInfo::" is 10 bytes, so a 63-byte name gives a key of at most 73 bytes, well inside the
  // Str255 limit.
  return Str255(kFileInfoPrefix) + name;
}

Str63 ProjectItemNameForFile(const std::string& fullName, TPreferenceHandler* prefs) {
  const Str63 name = ProjectItemNameFor(fullName);
  // Returns without writing when no short name could be made, when there are no preferences, or
  // when the short name already spells the whole name, since then there is nothing to recover
  // later.
  if (name.empty() || prefs == nullptr || ProjectItemNameText(name) == fullName) return name;
  // Skips the write when the entry already records this very name, so repeated calls do not
  // rewrite the project preferences.
  if (ProjectItemFullName(name, prefs) == fullName) return name;
  auto* entry = new TPreferenceHandlerDictionary();
  entry->Create(FileInfoKey(name), prefs);
  // Bytes that are not valid UTF-8 give no string; then nothing is set and only the Synchronize
  // and Release below happen.
  if (CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(fullName.data()),
                                                 CFIndex(fullName.size()), kCFStringEncodingUTF8, false)) {
    entry->SetTypeValue(kFileInfoName, text);
    CFRelease(text);
  }
  entry->Synchronize();
  entry->Release();
  return name;
}

Str63 ProjectItemNameOfFile(const FSRef& file, TPreferenceHandler* prefs) {
  return ProjectItemNameForFile(FSGetFullName(file), prefs);
}

std::string ProjectItemFullName(const Str63& name, TPreferenceHandler* prefs) {
  if (prefs != nullptr && !name.empty()) {
    auto* entry = new TPreferenceHandlerDictionary();
    entry->Create(FileInfoKey(name), prefs);
    CFTypeRef value = entry->GetTypeValue(kFileInfoName);
    const std::string full = TextOf(value);
    // The value is released only after its text has been copied out, as every reader in this file
    // does.
    if (value != nullptr) CFRelease(value);
    entry->Release();
    // Only a stand-in has a whole name of its own, and only its own.
    if (!full.empty() && ProjectItemNameFor(full) == name) return full;
  }
  // Falls back to the short name's own text when prefs or name is missing, when the entry holds no
  // string, or when the stored name maps to another item name.
  return ProjectItemNameText(name);
}

void SetFileInfoFolderText(const Str63& name, const std::string& folder, TPreferenceHandler* prefs) {
  // An empty folder writes nothing, so an existing FileInfoPath cannot be cleared through this
  // call.
  if (prefs == nullptr || name.empty() || folder.empty()) return;
  // The text is made before the entry is opened, so a folder that is not valid UTF-8 returns
  // without touching the preferences.
  CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(folder.data()),
                                             CFIndex(folder.size()), kCFStringEncodingUTF8, false);
  if (text == nullptr) return;
  auto* entry = new TPreferenceHandlerDictionary();
  entry->Create(FileInfoKey(name), prefs);
  entry->SetTypeValue(kFileInfoPath, text);
  entry->Synchronize();
  entry->Release();
  CFRelease(text);
}

std::string FileInfoFolderText(const Str63& name, TPreferenceHandler* prefs) {
  if (prefs == nullptr || name.empty()) return std::string();
  auto* entry = new TPreferenceHandlerDictionary();
  entry->Create(FileInfoKey(name), prefs);
  CFTypeRef value = entry->GetTypeValue(kFileInfoPath);
  // The entry is released before the value is read; the value itself is released only after TextOf
  // has copied it.
  entry->Release();
  const std::string text = TextOf(value);
  if (value != nullptr) CFRelease(value);
  return text;
}

std::string ProjectFolderText(const std::string& folder, const FSRef& bundle) {
  // Example: a bundle at /work/Site/Proj gives the base /work/Site. Then /work/Site/css becomes
  // "{src}/css" and /work/Site becomes "{src}", while /work/SiteOld stays whole because the
  // character after the base is not '/'. An empty base keeps every folder whole.
  const std::string base = FSRefPathText(FSGetParent(bundle));
  if (!base.empty() && folder.compare(0, base.size(), base) == 0 &&
      (folder.size() == base.size() || folder[base.size()] == '/'))
    return "{src}" + folder.substr(base.size());
  return folder;
}

std::string FSRefPathText(const FSRef& ref) {
  // The path is written into a 4096-byte buffer. Any error returns an empty string, and c_str()
  // cuts the buffer at the first NUL.
  std::string path(4096, '\0');
  if (FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path.data()), UInt32(path.size())) != noErr) return std::string();
  return path.c_str();
}

void SetDefaultFileInfoForName(const Str63& name, TPreferenceHandler* prefs) {
  // Nothing is written for an empty name or a missing handler; whether the entry counts as empty
  // is left to SeedFileInfo.
  if (!prefs || name.empty()) return;
  auto* entry = new TPreferenceHandlerDictionary();
  entry->Create(FileInfoKey(name), prefs);
  SeedFileInfo(entry, prefs);
  entry->Release();
}

std::string FileInfoText(TPreferenceHandler* entry, const char* key) {
  if (entry == nullptr) return std::string();
  CFTypeRef value = entry->GetTypeValue(key);
  std::string text = TextOf(value);
  if (value != nullptr) CFRelease(value);
  return text;
}

void SeedFileInfo(TPreferenceHandlerDictionary* entry, TPreferenceHandler* prefs) {
  if (entry == nullptr || prefs == nullptr) return;
  // The whole name of a stand-in is no setting.
  const CFIndex count = entry->fValues ? CFDictionaryGetCount(entry->fValues) : -1;
  // Example: an entry holding only FileInfoName has a count of 1 and is seeded, while one holding
  // FileInfoName and FileInfoNotes has a count of 2 and is left as it is.
  if (count == 0 || (count == 1 && entry->ContainsValue(kFileInfoName))) {
    entry->SetStringValue(kFileInfoPreviewMode, "Default");
    entry->SetStringValue(kFileInfoRunMode, "Default");
    entry->SetBooleanValue(kFileInfoPreviewExternal, false);
    // Copies the project's ProjectServer as it is now; later changes to the project setting do not
    // reach an entry already seeded.
    entry->SetStringValue(kFileInfoServer, prefs->GetStringValue("ProjectServer"));
    entry->SetStringValue(kFileInfoLabel, "None");
    entry->Synchronize();
  }
}

void SetDefaultFileInfo(const FSRef& file, TPreferenceHandler* prefs) {
  SetDefaultFileInfoForName(ProjectItemNameOfFile(file, prefs), prefs);
}

Str255 FileInfoString(CFDictionaryRef info, const char* key) {
  if (info == nullptr) return Str255();
  // The C key becomes a temporary CFString for the lookup; a missing value, or a value of any type
  // but string, gives an empty Str255.
  CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef value = CFDictionaryGetValue(info, name);
  CFRelease(name);
  return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID() ? CFStringToPascal(static_cast<CFStringRef>(value))
                                                                       : Str255();
}

namespace {

// Whether a location already names a file: its last path component has text
// after a ".". Only that component counts, so folders with a dot in their
// name further up ("/home/john.doe/site") still get the file name, and the
// host of an address without a path ("http://127.0.0.1") is no file.
// A local location that is a folder on disk never names a file, whatever its
// name ("/home/john.doe").
Boolean NamesAFile(const std::string& location) {
  std::string_view text = location;
  if (text.substr(0, 7) == "file://") {
    struct stat info {};
    const std::string path(text.substr(7));
    if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  }
  if (size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    size_t path = text.find('/', scheme + 3);
    if (path == std::string_view::npos) return false;
    text.remove_prefix(path);
  }
  const size_t slash = text.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  const size_t dot = last.rfind('.');
  // The dot needs text after it: "page." and "dir" are no files, while "page.html" and ".htaccess"
  // are.
  return dot != std::string_view::npos && dot + 1 < last.size();
}

// A base and a path with one "/" between them, as JoinBaseWithPath joins
// them (a path that begins with "/" keeps it), at any length.
std::string JoinedPath(const std::string& base, const std::string& path) {
  // Example: base "/srv/www" with path "img" or "/img" gives "/srv/www/img", and with an empty
  // path gives "/srv/www/". A base that ends in '/' is not trimmed.
  return base + (path.empty() || path.front() != '/' ? "/" : "") + path;
}

}  // namespace

std::string GetActiveUserPath(const Str63& name, const FSRef& base, const Str255& key, TPreferenceHandler* prefs,
                              SInt16* kind) {
  std::string result;
  // The kind starts at 0, so a caller sees 0 whenever no record decides.
  if (kind != nullptr) *kind = 0;
  // Returning true from the callback ends the walk with this record's result; returning false
  // passes to the next record.
  EachUserPath(prefs, key, [&](const UserPathInfo& info) {
    if (!info.enabled) return false;
    const std::string path = MacRomanToUTF8(info.path);
    switch (info.kind) {
      case kUserPathRoot: result = "file://" + path; break;
      case kUserPathURL:
        // An empty or unfinished address ("http://") is no place: the next
        // record, or the preview mode, decides.
        if (!UserPathURLIsValid(info.path)) return false;
        result = path;
        break;
      case kUserPathProject: result = "file://" + JoinedPath(FSRefPathText(FSGetParent(base)), path); break;
      case kUserPathApplication: result = "file://" + JoinedPath(MacRomanToUTF8(GetApplicationPath()), path); break;
      case kUserPathSystem: result = "file://" + JoinedPath(MacRomanToUTF8(GetSystemPath()), path); break;
      case kUserPathLocalhost: result = JoinedPath(MacRomanToUTF8(GetLocalhostURL()), path); break;
      // The kind stays 0 here even though this record ends the walk, and the location is empty.
      default: result.clear(); return true;  // an unknown kind names no place
    }
    if (info.kind != kUserPathURL && !NamesAFile(result)) {
      if (result.empty() || result.back() != '/') result += "/";
      result += MacRomanToUTF8(name);
    }
    if (kind != nullptr) *kind = info.kind;
    return true;  // the first enabled record decides
  });
  return result;
}

Boolean UserPathExists(const Str255& path, const Str255& key, TPreferenceHandler* prefs) {
  Boolean found = false;
  // The assignment inside the return ends the walk at the first match with found true; disabled
  // records are compared too.
  EachUserPath(prefs, key, [&](const UserPathInfo& info) { return found = (info.path == path); });
  return found;
}

Boolean UserPathKindExists(const Str255& path, SInt16 kind, const Str255& key, TPreferenceHandler* prefs) {
  Boolean found = false;
  EachUserPath(prefs, key, [&](const UserPathInfo& info) {
    return found = (info.path == path && info.kind == kind);
  });
  return found;
}

CFArrayRef SerializeUserPaths(const Str255& key, TPreferenceHandler* prefs) {
  return CopyUserPathStrings(prefs, key, [](const UserPathInfo& info) {
    // Each record becomes its kind's placeholder text followed by its stored path, encoded as Mac
    // Roman.
    Str255 text = Str255(UserPathPlaceholder(info.kind)) + info.path;
    return CFStringCreateWithPascalString(nullptr, text.data(), kCFStringEncodingMacRoman);
  });
}
