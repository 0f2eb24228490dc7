/*
 * Splits FTP URLs into their non-empty "/" parts and joins the path parts back into server paths,
 * cut to 255 bytes to fit a Str255. GetListingPath builds on GetURLPath. FTPPrivateFolder makes a
 * per-file temporary folder, named by a hash of URL and user, checking each of its two levels with
 * PrivateFolder. The rest maps a server folder onto the server's root folder and posts the
 * open-file command to a target.
 */
#include "FTPUtilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "EditorUtilities.h"
#include "Files.h"
#include "Folders.h"

namespace {

// Keeps at most the first 255 bytes, the most a Str255 holds; a longer path is cut, not refused.
Str255 Cut(const std::string& s) { return Str255::FromBytes(s.data(), std::min<size_t>(s.size(), 255)); }

// Joins parts[first..last) after a leading "/": with parts "ftp:", "host", "www", "a.html",
// Join(parts, 2, 4) gives "/www/a.html", and an empty range gives "/".
std::string Join(const std::vector<std::string>& parts, size_t first, size_t last) {
  std::string out = "/";
  for (size_t i = first; i < last && i < parts.size(); ++i) {
    if (i > first) out += "/";
    out += parts[i];
  }
  return out;
}

}  // namespace

Str255 GetURLPath(const Str255& url, Boolean trailingSlash) {
  std::vector<std::string> parts = PathComponents(url.str());
  if (parts.size() < 2) return Str255();
  std::string path = FTPNameOfURLText(Join(parts, 2, parts.size()));
  if (trailingSlash && path.back() != '/') path += "/";
  return Cut(path);
}

Str255 GetURLRoot(const Str255& url) {
  std::vector<std::string> parts = PathComponents(url.str());
  if (parts.size() < 2) return Str255("/");
  std::string path = FTPNameOfURLText(Join(parts, 2, parts.size() - 1));
  if (path.back() != '/') path += "/";
  return Cut(path);
}

Str255 GetListingPath(FTPDirectoryListingPtr entry) {
  if (entry == nullptr) return Str255();
  // Only entries of type 4 get the trailing slash; any other type gives the bare path.
  return GetURLPath(entry->URL(), entry->type == 4);
}

void ExplodeURL(const Str255& url, CFArrayRef& components) {
  // The array passed in is released here, so the caller must not release it again after the call.
  if (components != nullptr) CFRelease(components);
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  std::vector<std::string> parts = PathComponents(url.str());
  for (size_t i = 2; i < parts.size(); ++i) {
    CFStringRef s = FTPCreateString(Cut(parts[i]));
    // A component FTPCreateString cannot turn into a string is skipped, leaving the array shorter
    // than the path.
    if (s == nullptr) continue;
    CFArrayAppendValue(array, s);
    CFRelease(s);
  }
  components = array;
}

namespace {

// A folder of this user alone at the path: made when missing; a link, a file
// or a folder of another user there is never used.
bool PrivateFolder(const std::string& path) {
  // EEXIST lets an existing entry through to the checks below instead of failing.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow links, so a symbolic link fails the directory test even when it points
  // at a folder; the owner must also be the effective user.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // Group and other permission bits on an existing folder are cleared; if chmod fails, the folder
  // is refused.
  return (st.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::string FTPPrivateFolder(const Str255& url, const Str255& user, const char* use) {
  FSRef temp{};
  std::string base;
  UInt8 path[4096] = {};
  if (FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &temp) == noErr &&
      FSRefMakePath(&temp, path, sizeof path) == noErr)
    base = reinterpret_cast<char*>(path);
  // Without the user's private temporary folder there is no safe place.
  if (base.empty()) return std::string();
  // A 64-bit hash over the URL, a newline and the user gives the folder's 16-hex-digit name, so
  // the same URL and user always map to the same folder.
  UInt64 hash = 1469598103934665603ULL;
  for (unsigned char c : url.str() + "\n" + user.str()) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  std::string folder = base + "/" + use;
  // The shared `use` folder is checked before the per-file one is made inside it.
  if (!PrivateFolder(folder)) return std::string();
  folder += "/";
  folder += name;
  if (!PrivateFolder(folder)) return std::string();
  return folder + "/";
}

bool FTPFolderInsideRoot(const FTPServerInfo& server, const Str255& folder, Str255& relative) {
  std::string root = GetURLPath(Cut(GetFTPServerURL(server, "")), true).str();
  std::string path = folder.str();
  if (path.empty() || path.back() != '/') path += '/';
  // Prefix match against the root with its trailing slash: with root "/www/", folder "/www/css"
  // gives "css", "/www" gives "" and "/wwwx/" fails.
  if (path.compare(0, root.size(), root) != 0) return false;
  path.erase(0, root.size());
  while (!path.empty() && path.back() == '/') path.pop_back();
  relative = Cut(path);
  return true;
}

std::string FTPNoPrivateFolderMessage(const std::string& name) {
  return "\"" + name + "\" was not downloaded: no private temporary folder could be made for it.";
}

void SendFTPOpenCommand(const Str255& url, EventTargetRef target) {
  if (target == nullptr) return;
  EventRef event = CreateCommandEvent(kFTPOpenFileCommand);
  if (event == nullptr) return;
  UInt8 text[256] = {};
  // Copies the length byte and the characters; the rest of the 256-byte buffer stays zero, and the
  // whole buffer is always sent.
  memcpy(text, url.s, size_t(url.len()) + 1);
  SetEventParameter(event, kEventParamFTPURL, typeFTPPascalString, sizeof text, text);
  SendEventToEventTarget(event, target);
  ReleaseEvent(event);
}
