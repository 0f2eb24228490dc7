// Project files by their own place: the row of a file, the file of a row
// (found from the row's place in the tree where another row has its name),
// the settings of a row, and where a file goes on its server.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CFString.h"
#include "FileUploadUnit.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "ProjectRecords.h"
#include "ProjectRemotePath.h"
#include "TFileInfoUnit.h"
#include "TGroupBrowserUnit.h"
#include "TProjectUnit.h"
#include "TApplicationUnit.h"
#include "PathUtilities.h"
#include "QVGlobals.h"
#include "TUserPathsBrowserUnit.h"

namespace {

bool IsFileRow(NodeInfoPtr node) {
  return node != nullptr && node->DATA != nullptr && !node->CONTAINER &&
         (node->DATATYPE == kProjectSourceType || node->DATATYPE == kProjectResourceType);
}

Str63 RowName(NodeInfoPtr node) {
  return DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), GroupPayloadLength(node->DATA, node->DATALENGTH))
      .name;
}

// A stored string as UTF-8, of any length; empty for none or another type.
std::string StoredText(TPreferenceHandler* handler, const char* key) {
  std::string text;
  if (handler == nullptr) return text;
  CFTypeRef value = handler->GetTypeValue(key);
  if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()) {
    auto string = static_cast<CFStringRef>(value);
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(size), '\0');
    if (CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) text = buffer.c_str();
  }
  if (value != nullptr) CFRelease(value);
  return text;
}

std::string CFText(CFStringRef string) {
  if (string == nullptr) return std::string();
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string buffer(size_t(size), '\0');
  return CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8) ? std::string(buffer.c_str())
                                                                               : std::string();
}

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RefOfPath(const std::string& path, FSRef& ref) {
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) == noErr;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The folder of a "FileInfoPath" template kept as text, as UTF-8.
std::string TemplateFolder(const std::string& text, const FSRef& bundle) {
  std::string base, below = text;
  if (text.compare(0, 5, "{src}") == 0) {
    base = FSRefPathText(FSGetParent(bundle));
    below = text.substr(5);
  } else if (text.compare(0, 5, "{app}") == 0) {
    base = MacRomanToUTF8(GetApplicationPath());
    below = text.substr(5);
  } else if (text.compare(0, 5, "{sys}") == 0) {
    base = MacRomanToUTF8(GetSystemPath());
    below = text.substr(5);
  } else if (!text.empty() && text[0] == '{') {
    return std::string();  // no base here: never a folder of this machine
  }
  return base + (!base.empty() && !below.empty() && below[0] != '/' ? "/" : "") + below;
}

}  // namespace

std::vector<std::string> TProject::SearchFolders() {
  std::vector<std::string> folders;
  auto take = [&](CFArrayRef paths) {
    if (paths == nullptr) return;
    for (CFIndex i = 0; i < CFArrayGetCount(paths); ++i) {
      CFTypeRef entry = CFArrayGetValueAtIndex(paths, i);
      if (entry == nullptr || CFGetTypeID(entry) != CFStringGetTypeID()) continue;
      std::string path = CFText(static_cast<CFStringRef>(entry));
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      // Only folders of this machine (a localhost path is an address).
      if (!path.empty() && path[0] == '/') folders.push_back(path);
    }
    CFRelease(paths);
  };
  take(CopyUserPathsArray(projectPreferences, kUserPathsKey, ResolveUserPaths, this));
  TPreferenceHandler* application =
      CurrentApplication != nullptr && CurrentApplication->preferences != nullptr ? CurrentApplication->preferences
                                                                                 : AppPrefs;
  if (application != nullptr) take(CopyUserPathsArray(application, kUserPathsKey, ResolveUserPaths, nullptr));
  return folders;
}

std::string TProject::RowFolder(NodeInfoPtr node) {
  std::string folder;
  if (browserControl == nullptr || node == nullptr) return folder;
  for (NodeInfoPtr parent = BrackenrowGetNodeParent(node->INDEX, browserControl); parent != nullptr;
       parent = BrackenrowGetNodeParent(parent->INDEX, browserControl)) {
    if (parent->DATATYPE != kProjectFolderType || parent->DATA == nullptr) break;
    // The folder's whole name (UTF-8), as on disk: never its stand-in.
    const std::string name =
        ProjectItemFullName(GroupFolderName(parent->DATA, parent->DATALENGTH), projectPreferences);
    if (name.empty()) continue;
    folder = folder.empty() ? name : name + "/" + folder;
  }
  return folder;
}

std::string TProject::RowPlace(NodeInfoPtr node) {
  if (!IsFileRow(node)) return std::string();
  const std::string folder = RowFolder(node);
  const std::string name = ProjectItemFullName(RowName(node), projectPreferences);
  return folder.empty() ? name : folder + "/" + name;
}

Boolean TProject::RowNameShared(NodeInfoPtr node) {
  if (!IsFileRow(node)) return false;
  const Str63 name = RowName(node);
  if (rowNameCounts != nullptr) {
    auto count = rowNameCounts->find(name.str());
    return count != rowNameCounts->end() && count->second > 1;
  }
  for (OSType type : {kProjectSourceType, kProjectResourceType}) {
    TProjectGroup* group = FindGroupByType(type);
    if (group == nullptr) continue;
    for (NodeInfoPtr other : group->Items())
      if (other != node && IsFileRow(other) && RowName(other) == name) return true;
  }
  return false;
}

std::map<std::string, int> TProject::CountRowNames() {
  std::map<std::string, int> counts;
  for (OSType type : {kProjectSourceType, kProjectResourceType})
    if (TProjectGroup* group = FindGroupByType(type))
      for (NodeInfoPtr node : group->Items())
        if (IsFileRow(node)) ++counts[RowName(node).str()];
  return counts;
}

Str255 TProject::RowOwnInfoKey(NodeInfoPtr node) {
  if (!IsFileRow(node)) return Str255();
  const Str63 name = RowName(node);
  // The row's place as stored (names in the tree's own form), after a "/"
  // that no file name holds; a place too long for a key is told by a hash
  // of it.
  std::string place = name.str();
  if (browserControl != nullptr)
    for (NodeInfoPtr parent = BrackenrowGetNodeParent(node->INDEX, browserControl); parent != nullptr;
         parent = BrackenrowGetNodeParent(parent->INDEX, browserControl)) {
      if (parent->DATATYPE != kProjectFolderType || parent->DATA == nullptr) break;
      place = GroupFolderName(parent->DATA, parent->DATALENGTH).str() + "/" + place;
    }
  std::string key = std::string(kFileInfoPrefix) + "/" + place;
  if (key.size() > 255) {
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char c : place) hash = (hash ^ c) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", hash);
    key = std::string(kFileInfoPrefix) + "/~" + text + "/" + name.str();
  }
  return Str255(key);
}

Str255 TProject::RowInfoKey(NodeInfoPtr node) {
  if (!IsFileRow(node)) return Str255();
  const Str255 own = RowOwnInfoKey(node);
  // Settings a row has of its own stay its own, whether or not another row
  // still has its name.
  if (projectPreferences != nullptr) {
    const std::string indexed = own.str() + "#" + std::to_string(node->INDEX);
    if (indexed.size() <= 255 && projectPreferences->ContainsValue(Str255(indexed))) return Str255(indexed);
    if (projectPreferences->ContainsValue(own)) return own;
  }
  if (!RowNameShared(node)) return FileInfoKey(RowName(node));
  // Two rows of one name in one tree folder: the later one (in tree order)
  // is told apart by its item index.
  const Str63 name = RowName(node);
  for (OSType type : {kProjectSourceType, kProjectResourceType}) {
    TProjectGroup* group = FindGroupByType(type);
    if (group == nullptr) continue;
    for (NodeInfoPtr other : group->Items()) {
      if (other == node) return own;
      if (IsFileRow(other) && RowName(other) == name && RowOwnInfoKey(other) == own) {
        const std::string key = own.str() + "#" + std::to_string(node->INDEX);
        return key.size() <= 255 ? Str255(key) : own;
      }
    }
  }
  return own;
}

TPreferenceHandlerDictionary* TProject::CopyRowInfo(NodeInfoPtr node) {
  if (!IsFileRow(node)) return nullptr;
  const Str255 key = RowInfoKey(node);
  auto* entry = new TPreferenceHandlerDictionary();
  entry->Create(key, projectPreferences);
  const Str255 shared = FileInfoKey(RowName(node));
  if (key == shared || entry->fValues == nullptr || CFDictionaryGetCount(entry->fValues) != 0) return entry;
  // A row of a shared name reads what the name's entry holds until it has
  // settings of its own; where the name's file lies is no setting of this
  // row's.
  TPreferenceHandlerDictionary* named = CopyFileInfo(RowName(node));
  if (named->fValues != nullptr && CFDictionaryGetCount(named->fValues) != 0) {
    CFIndex count = CFDictionaryGetCount(named->fValues);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(named->fValues, keys.data(), values.data());
    for (CFIndex i = 0; i < count; ++i) {
      if (keys[i] == nullptr || CFGetTypeID(keys[i]) != CFStringGetTypeID()) continue;
      const Str255 each = CFStringToPascal(static_cast<CFStringRef>(keys[i]));
      if (each == kFileInfoPath) continue;
      entry->SetTypeValue(each, static_cast<CFTypeRef>(values[i]));
    }
  }
  named->Release();
  return entry;
}

Boolean TProject::ResolveRow(NodeInfoPtr node, FSRef& file) {
  if (!IsFileRow(node)) return false;
  const Str63 name = RowName(node);
  // Its place in the tree below a search folder: the widest folder first,
  // so a row at the top is never taken for the file of a row in a folder.
  auto inTree = [&]() {
    std::vector<std::string> folders = SearchFolders();
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    const std::string place = RowPlace(node);
    for (const std::string& folder : folders) {
      const std::string path = (folder == "/" ? std::string() : folder) + "/" + place;
      if (Exists(path) && RefOfPath(path, file)) return true;
    }
    return false;
  };
  if (!RowNameShared(node)) {
    // A row in a tree folder is the file at that place, unless its settings
    // keep where it lies; one at the top is found by its name, as always.
    if (!RowFolder(node).empty()) {
      TPreferenceHandlerDictionary* named = CopyFileInfo(name);
      const bool kept = !StoredText(named, kFileInfoPath).empty();
      named->Release();
      if (!kept && inTree()) return true;
    }
    return ResolveFile(name, file);
  }
  const std::string whole = ProjectItemFullName(name, projectPreferences);
  // Its own folder, when its settings keep one.
  TPreferenceHandlerDictionary* own = new TPreferenceHandlerDictionary();
  own->Create(RowInfoKey(node), projectPreferences);
  const std::string kept = StoredText(own, kFileInfoPath);
  own->Release();
  if (!kept.empty()) {
    const std::string folder = TemplateFolder(kept, bundle);
    if (Exists(folder + "/" + whole) && RefOfPath(folder + "/" + whole, file)) return true;
  }
  if (inTree()) return true;
  // A place that is in no search folder (a folder made in the tree only):
  // as any file, by its name.
  return ResolveFile(name, file);
}

NodeInfoPtr TProject::FileRow(const FSRef& file) {
  if (!FSValidFSRef(file)) return nullptr;
  const Str63 name = ProjectItemNameFor(FSGetFullName(file));
  if (name.empty()) return nullptr;
  for (OSType type : {kProjectSourceType, kProjectResourceType}) {
    TProjectGroup* group = FindGroupByType(type);
    if (group == nullptr) continue;
    for (NodeInfoPtr node : group->Items()) {
      if (!IsFileRow(node) || !(RowName(node) == name)) continue;
      FSRef found;
      if (ResolveRow(node, found) && FSCompareFSRefs(&found, &file) == noErr) return node;
    }
  }
  return nullptr;
}

TPreferenceHandlerDictionary* TProject::CopyFileInfoOf(const FSRef& file) {
  if (NodeInfoPtr row = FileRow(file)) return CopyRowInfo(row);
  return CopyFileInfo(ProjectItemNameFor(FSGetFullName(file)));
}

Str255 TProject::FileInfoKeyOf(const FSRef& file) {
  if (NodeInfoPtr row = FileRow(file)) return RowInfoKey(row);
  return FileInfoKey(ProjectItemNameFor(FSGetFullName(file)));
}

std::vector<Str255> TProject::OwnInfoKeysUnder(NodeInfoPtr node) {
  std::vector<Str255> keys;
  if (node == nullptr || browserControl == nullptr || projectPreferences == nullptr) return keys;
  auto take = [&](NodeInfoPtr row) {
    if (!IsFileRow(row)) return;
    const Str255 key = RowInfoKey(row);
    if (!(key == FileInfoKey(RowName(row))) && projectPreferences->ContainsValue(key)) keys.push_back(key);
  };
  if (!node->CONTAINER) {
    take(node);
    return keys;
  }
  // A folder or group: every row inside it.
  for (OSType type : {kProjectSourceType, kProjectResourceType}) {
    TProjectGroup* group = FindGroupByType(type);
    if (group == nullptr) continue;
    for (NodeInfoPtr row : group->Items()) {
      for (NodeInfoPtr parent = BrackenrowGetNodeParent(row->INDEX, browserControl); parent != nullptr;
           parent = BrackenrowGetNodeParent(parent->INDEX, browserControl)) {
        if (parent == node) {
          take(row);
          break;
        }
      }
    }
  }
  return keys;
}

void TProject::AppendTransferRow(NodeInfoPtr node) {
  if (!IsFileRow(node)) return;
  transfers.push_back(node->INDEX);
  if (!MakeProjectRecordWhole(node)) return;
  ProjectItemData item = DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), kProjectItemDataSize);
  item.transferring = true;
  UInt8 bytes[kProjectItemDataSize];
  EncodeProjectItemData(item, bytes);
  std::memcpy(node->DATA, bytes, kProjectItemDataSize);
  if (browserControl != nullptr) BrackenrowUpdateItem(node->INDEX, browserControl);
}

void TProject::SetFileNeedsUpload(const FSRef& file, Boolean changed) {
  NodeInfoPtr row = FileRow(file);
  if (row == nullptr || !MakeProjectRecordWhole(row)) return;
  UInt8 bytes[kProjectItemDataSize];
  ProjectItemData item = DecodeProjectItemData(static_cast<const UInt8*>(row->DATA), kProjectItemDataSize);
  if (item.needsUpload == changed) return;
  item.needsUpload = changed;
  EncodeProjectItemData(item, bytes);
  std::memcpy(row->DATA, bytes, kProjectItemDataSize);
  if (browserControl != nullptr) BrackenrowUpdateItem(row->INDEX, browserControl);
}

void TProject::RememberAcceptedLink(const Str63& name, const FSRef& file) {
  const std::string path = FSRefPathText(file);
  struct stat st;
  if (projectPreferences == nullptr || path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  const std::string target = RealPath(path);
  CFStringRef text = target.empty() ? nullptr
                                    : CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(target.data()),
                                                              CFIndex(target.size()), kCFStringEncodingUTF8, false);
  if (text == nullptr) return;
  TPreferenceHandlerDictionary* entry = CopyFileInfo(name);
  entry->SetTypeValue(kFileInfoLink, text);
  SaveSettings(entry);
  entry->Release();
  CFRelease(text);
}

Boolean TProject::LinkLeavesProject(const FSRef& file, NodeInfoPtr row, std::string& target) {
  target.clear();
  const std::string path = FSRefPathText(file);
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return false;
  target = RealPath(path);
  if (target.empty()) return false;  // a link that leads nowhere sends nothing
  std::vector<std::string> folders = SearchFolders();
  folders.push_back(FSRefPathText(FSGetParent(bundle)));
  for (const std::string& folder : folders) {
    const std::string real = RealPath(folder);
    if (!real.empty() && real != "/" && Inside(target, real)) return false;
  }
  // A link the user added as that very file, to the place it still leads to.
  TPreferenceHandlerDictionary* info = row != nullptr ? CopyRowInfo(row) : CopyFileInfoOf(file);
  const std::string accepted = StoredText(info, kFileInfoLink);
  if (info != nullptr) info->Release();
  return accepted != target;
}

SInt32 TProject::FileDestination(const FSRef& file, NodeInfoPtr row, ProjectFileDestination& destination) {
  destination = ProjectFileDestination{};
  if (row == nullptr) row = FileRow(file);
  destination.name = FSGetFullName(file);
  destination.place = row != nullptr ? RowPlace(row) : destination.name;
  TPreferenceHandlerDictionary* info = row != nullptr ? CopyRowInfo(row) : CopyFileInfoOf(file);
  const Boolean known = ProjectFileServer(projectPreferences, info, destination.server);
  const std::string directory = StoredText(info, kFileInfoDirectory);
  if (info != nullptr) info->Release();
  if (!known) return kProjectDestinationNoServer;
  const std::string treeFolder = row != nullptr ? RowFolder(row) : std::string();
  destination.fromTree = directory.empty() && !treeFolder.empty();
  if (!RemoteFolderFor(MacRomanToUTF8(destination.server.RootFolder), directory, treeFolder, destination.folder,
                       destination.refusal) ||
      !RemoteNameAllowed(destination.name, destination.refusal))
    return kProjectDestinationRefused;
  return kProjectDestinationReady;
}
