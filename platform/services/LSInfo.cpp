// Launch Services information: display names, extensions and kinds of items,
// and the desktop's applications for them (GIO).
#include "LSInfo.h"

#include "DesktopAppInfo.h"
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CFStringInternal.h"
#include "FilesInternal.h"
#include "UTType.h"

namespace {

// The item's path; the File Manager's status when the FSRef does not resolve.
OSStatus PathOfRef(const FSRef* ref, std::string* path) {
  // The path is tried at PATH_MAX+1 bytes first; a paramErr is taken as a buffer too small and
  // retried with four times the room. Other errors return at once, so an FSRef that does not
  // resolve reports the File Manager's own status.
  std::vector<UInt8> buffer(PATH_MAX + 1);
  for (;;) {
    OSStatus err = FSRefMakePath(ref, buffer.data(), UInt32(buffer.size()));
    if (err == noErr) {
      *path = reinterpret_cast<const char*>(buffer.data());
      return noErr;
    }
    // Growth stops once the buffer reaches 1 MiB. A paramErr at that size is returned as it
    // stands, which keeps a ref that always answers paramErr from looping forever.
    if (err != paramErr || buffer.size() >= (1u << 20)) return err;
    buffer.resize(buffer.size() * 4);
  }
}

// The local path of a file URL; empty when the URL is none.
std::string PathOfURL(CFURLRef url) {
  // Anything that is not a URL, or a URL with no file-system form that fits PATH_MAX*4 bytes,
  // gives an empty string. Callers treat empty as "not a file".
  std::vector<UInt8> buffer(PATH_MAX * 4);
  if (!LSIsURL(url) || !CFURLGetFileSystemRepresentation(url, true, buffer.data(), CFIndex(buffer.size())))
    return std::string();
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

std::string LastComponent(const std::string& path) {
  // "/" keeps its own name, and a path without a slash is its own last component. "/a/b" gives
  // "b"; a trailing slash gives an empty name, which is why LSCopyItemInfoForURL strips trailing
  // slashes first.
  if (path == "/") return path;
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasSuffix(const std::string& s, const std::string& suffix) {
  // The string must be strictly longer than the suffix, so a name that is only ".desktop" does not
  // count as a desktop entry.
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Text as UTF-8, every byte that is not UTF-8 shown as U+FFFD.
CFStringRef DisplayString(const std::string& bytes) {
  // g_utf8_make_valid returns a new string that must be freed with g_free, and the CFString is
  // built from it before the free.
  gchar* valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
  CFStringRef result = __CFStringCreateWithUTF8(valid ? valid : "");
  g_free(valid);
  return result;
}

std::string DesktopEntryName(const std::string& path) {
#ifdef QUORVEL_HAVE_DESKTOP_APP_INFO
  // An empty result means the display name falls back to the file name: either desktop entries are
  // not supported in this build, or GIO could not load this entry.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) return std::string();
  const char* name = g_app_info_get_display_name(G_APP_INFO(info));
  std::string result = name ? name : "";
  g_object_unref(info);
  return result;
#else
  return std::string();
#endif
}

// The name of the item at the path, whose lstat data st holds.
OSStatus DisplayNameOfItem(const std::string& path, const struct stat& st, CFStringRef* out) {
  std::string name = LastComponent(path);
  // Only a regular file takes its entry's name. Since st comes from lstat, a link to a .desktop
  // file keeps its own file name.
  if (S_ISREG(st.st_mode) && HasSuffix(name, ".desktop")) {
    std::string entry = DesktopEntryName(path);
    if (!entry.empty()) name = entry;
  }
  *out = DisplayString(name);
  // A failed string conversion is reported as paramErr, and *out is left null.
  return *out ? noErr : paramErr;
}

OSStatus DisplayNameOfPath(const std::string& path, CFStringRef* out) {
  struct stat st;
  // lstat means a symbolic link is named as itself, not as the item it points to.
  if (lstat(path.c_str(), &st) != 0) return fnfErr;
  return DisplayNameOfItem(path, st, out);
}

// The extension rule of LSCopyItemInfoForRef.
std::string ExtensionOf(const std::string& name) {
  size_t dot = name.find_last_of('.');
  // "archive.tar.gz" gives "gz". ".bashrc" (dot at 0) and "name." (nothing after the dot) give no
  // extension.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::string();
  std::string ext = name.substr(dot + 1);
  // An extension containing a space, as in "a.b c", is not treated as one, and the item then has
  // no extension.
  return ext.find(' ') == std::string::npos ? ext : std::string();
}

bool ExtensionConformsTo(const std::string& ext, CFStringRef type) {
  if (ext.empty()) return false;
  CFStringRef tag = __CFStringCreateWithUTF8(ext);
  if (tag == nullptr) return false;
  CFStringRef uti = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, tag, nullptr);
  bool result = uti != nullptr && UTTypeConformsTo(uti, type);
  if (uti) CFRelease(uti);
  CFRelease(tag);
  return result;
}

OSStatus ItemInfoOfPath(const std::string& path, const FSRef* ref, LSRequestedInfo which, LSItemInfoRecord* out) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fnfErr;
  std::string name = LastComponent(path);
  // The root folder's name is "/", which has no extension.
  std::string ext = path == "/" ? std::string() : ExtensionOf(name);
  if (which & kLSRequestExtension) {
    out->extension = ext.empty() ? nullptr : DisplayString(ext);
  }
  if (which & kLSRequestTypeCreator) {
    FSRef own;
    // URL callers pass no ref, so one is made from the path. If that fails, type and creator stay
    // zero.
    if (ref == nullptr && FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &own, nullptr) == noErr)
      ref = &own;
    FSCatalogInfo info{};
    // Type and creator are copied only for items that are not folders. Folders keep the zeros of
    // the record the public callers cleared.
    if (ref != nullptr && FSGetCatalogInfo(ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) == noErr &&
        !S_ISDIR(st.st_mode)) {
      const auto* finder = reinterpret_cast<const FileInfo*>(info.finderInfo);
      out->filetype = finder->fileType;
      out->creator = finder->fileCreator;
    }
  }
  // Any of these four requests computes the same full set of flags.
  if (which & (kLSRequestBasicFlagsOnly | kLSRequestAppTypeFlags | kLSRequestAllFlags |
               kLSRequestExtensionFlagsOnly)) {
    LSItemInfoFlags flags = 0;
    if (S_ISLNK(st.st_mode)) {
      // A link is reported as a symlink and an alias and is not looked through. It gets no
      // container or file flags of its target.
      flags |= kLSItemInfoIsSymlink | kLSItemInfoIsAliasFile;
    } else if (S_ISDIR(st.st_mode)) {
      flags |= kLSItemInfoIsContainer;
      if (ExtensionConformsTo(ext, kUTTypePackage)) flags |= kLSItemInfoIsPackage;
      // A folder named "X.app" counts as a native application whether or not it holds a program.
      if (ext == "app") flags |= kLSItemInfoIsApplication | kLSItemInfoIsNativeApp;
      if (path == "/") flags |= kLSItemInfoIsVolume;
    } else {
      flags |= kLSItemInfoIsPlainFile;
      // A regular file is an application when it is a desktop entry, or when this process may
      // execute it. Devices, pipes and sockets are plain files only.
      if (S_ISREG(st.st_mode) && (ext == "desktop" || access(path.c_str(), X_OK) == 0))
        flags |= kLSItemInfoIsApplication;
    }
    // Names starting with a dot are invisible. "/" is excluded because it is the root, not a
    // hidden item.
    if (!name.empty() && name[0] == '.' && path != "/") flags |= kLSItemInfoIsInvisible;
    out->flags = flags;
  }
  return noErr;
}

// --- Applications (GIO) --------------------------------------------------------

// The MIME type our type table gives the extension; empty when none.
std::string TableMIMEType(const std::string& ext) {
  if (ext.empty()) return std::string();
  // The chain is extension → UTI → preferred MIME tag. Each CF object is released as soon as the
  // next step has it, and an empty result means the table knows no MIME type.
  CFStringRef tag = __CFStringCreateWithUTF8(ext);
  if (tag == nullptr) return std::string();
  CFStringRef uti = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, tag, nullptr);
  CFRelease(tag);
  if (uti == nullptr) return std::string();
  CFStringRef mime = UTTypeCopyPreferredTagWithClass(uti, kUTTagClassMIMEType);
  CFRelease(uti);
  std::string result = mime ? __CFStringGetUTF8(mime) : std::string();
  if (mime) CFRelease(mime);
  return result;
}

// The desktop's content type for the URL's item ("x-scheme-handler/<scheme>"
// for URLs that are not files); empty when unknown.
std::string ContentTypeOf(CFURLRef url) {
  std::string path = PathOfURL(url);
  if (path.empty()) {
    // A URL with no local path uses its scheme, so "mailto:" gives "x-scheme-handler/mailto".
    CFStringRef scheme = LSIsURL(url) ? CFURLCopyScheme(url) : nullptr;
    std::string text = scheme ? __CFStringGetUTF8(scheme) : std::string();
    if (scheme) CFRelease(scheme);
    return text.empty() ? std::string() : "x-scheme-handler/" + text;
  }
  // Our own type table names a file's type the same on every machine; the
  // desktop's MIME database only for what the table does not know.
  struct stat st;
  // stat follows links, so a link to a regular file also uses the table. Folders and special files
  // always go to GIO.
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::string mime = TableMIMEType(ExtensionOf(LastComponent(path)));
    if (!mime.empty()) return mime;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  // The query runs synchronously with no error out; a failure only leaves the type empty for the
  // guess below.
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                      nullptr, nullptr);
  std::string type;
  if (info != nullptr) {
    const char* ct = g_file_info_get_content_type(info);
    if (ct) type = ct;
    g_object_unref(info);
  }
  g_object_unref(file);
  if (type.empty()) {
    // The guess works from the file name alone, because no data is passed. The result is newly
    // allocated and freed after copying.
    gchar* guess = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    if (guess) type = guess;
    g_free(guess);
  }
  return type;
}

// The file URL that names the application: its desktop entry, or its program.
CFURLRef URLOfApplication(GAppInfo* app) {
  std::string path;
#ifdef QUORVEL_HAVE_DESKTOP_APP_INFO
  // A desktop entry's file is preferred, because it names the application as the desktop knows it.
  // Otherwise the executable is looked up on PATH.
  if (G_IS_DESKTOP_APP_INFO(app)) {
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app));
    if (file) path = file;
  }
#endif
  if (path.empty()) {
    const char* executable = g_app_info_get_executable(app);
    gchar* found = executable ? g_find_program_in_path(executable) : nullptr;
    if (found) path = found;
    g_free(found);
  }
  if (path.empty()) return nullptr;
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), false);
}

OSStatus DefaultApplication(CFURLRef url, FSRef* outAppRef, CFURLRef* outAppURL) {
  // Every failure after the content type is found is reported as kLSApplicationNotFoundErr,
  // including an application with no locatable file.
  if (outAppURL) *outAppURL = nullptr;
  std::string type = ContentTypeOf(url);
  if (type.empty()) return kLSApplicationNotFoundErr;
  // FALSE accepts default applications that cannot open URIs directly.
  GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (app == nullptr) return kLSApplicationNotFoundErr;
  CFURLRef appURL = URLOfApplication(app);
  g_object_unref(app);
  if (appURL == nullptr) return kLSApplicationNotFoundErr;
  // When no FSRef can be made, the URL is released and *outAppURL stays null, so either both
  // outputs are set or neither is.
  if (outAppRef != nullptr && !CFURLGetFSRef(appURL, outAppRef)) {
    CFRelease(appURL);
    return kLSApplicationNotFoundErr;
  }
  // The URL's reference passes to the caller here; otherwise it is released.
  if (outAppURL) *outAppURL = appURL;
  else CFRelease(appURL);
  return noErr;
}

}  // namespace

OSStatus LSCopyDisplayNameForRef(const FSRef* inRef, CFStringRef* outDisplayName) {
  if (outDisplayName == nullptr) return paramErr;
  *outDisplayName = nullptr;
  if (inRef == nullptr) return paramErr;
  // The item is looked at once: the look that finds it tells what it is.
  std::string path;
  struct stat st;
  // One ResolveRef call gives both the path and the stat data, so the name is chosen from the same
  // look that found the item.
  OSStatus err = files::ResolveRef(inRef, &path, &st);
  return err != noErr ? err : DisplayNameOfItem(path, st, outDisplayName);
}

OSStatus LSCopyDisplayNameForURL(CFURLRef inURL, CFStringRef* outDisplayName) {
  if (outDisplayName == nullptr) return paramErr;
  *outDisplayName = nullptr;
  if (!LSIsURL(inURL)) return paramErr;
  std::string path = PathOfURL(inURL);
  return path.empty() ? kLSDataUnavailableErr : DisplayNameOfPath(path, outDisplayName);
}

OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo) {
  if (outItemInfo == nullptr) return paramErr;
  *outItemInfo = LSItemInfoRecord{};
  if (inItemRef == nullptr) return paramErr;
  std::string path;
  OSStatus err = PathOfRef(inItemRef, &path);
  return err != noErr ? err : ItemInfoOfPath(path, inItemRef, inWhichInfo, outItemInfo);
}

OSStatus LSCopyItemInfoForURL(CFURLRef inURL, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo) {
  if (outItemInfo == nullptr) return paramErr;
  *outItemInfo = LSItemInfoRecord{};
  if (!LSIsURL(inURL)) return paramErr;
  std::string path = PathOfURL(inURL);
  if (path.empty()) return kLSDataUnavailableErr;
  // The URL's own path, with any trailing "/" of a folder URL removed.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return ItemInfoOfPath(path, nullptr, inWhichInfo, outItemInfo);
}

OSStatus LSGetApplicationForItem(const FSRef* inItemRef, LSRolesMask inRoleMask, FSRef* outAppRef,
                                 CFURLRef* outAppURL) {
  if (outAppURL) *outAppURL = nullptr;
  if (inItemRef == nullptr || (outAppRef == nullptr && outAppURL == nullptr)) return paramErr;
  // The URL is built from the ref and released after lookup, whatever the result.
  CFURLRef url = CFURLCreateFromFSRef(nullptr, inItemRef);
  if (url == nullptr) return fnfErr;
  OSStatus err = DefaultApplication(url, outAppRef, outAppURL);
  CFRelease(url);
  return err;
}

OSStatus LSGetApplicationForURL(CFURLRef inURL, LSRolesMask inRoleMask, FSRef* outAppRef, CFURLRef* outAppURL) {
  if (outAppURL) *outAppURL = nullptr;
  if (!LSIsURL(inURL) || (outAppRef == nullptr && outAppURL == nullptr)) return paramErr;
  return DefaultApplication(inURL, outAppRef, outAppURL);
}

CFURLRef LSCopyDefaultApplicationURLForURL(CFURLRef inURL, LSRolesMask inRoleMask, OSStatus* outError) {
  CFURLRef app = nullptr;
  // A non-URL gives paramErr and a null result without consulting GIO.
  OSStatus err = LSIsURL(inURL) ? DefaultApplication(inURL, nullptr, &app) : OSStatus(paramErr);
  if (outError) *outError = err;
  return app;
}

CFArrayRef LSCopyApplicationURLsForURL(CFURLRef inURL, LSRolesMask inRoleMask) {
  if (!LSIsURL(inURL)) return nullptr;
  std::string type = ContentTypeOf(inURL);
  if (type.empty()) return nullptr;
  CFMutableArrayRef result = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  // Each application is added once, compared by CFEqual on its URL. The array retains what it
  // holds, so the local reference is released either way.
  auto add = [result](GAppInfo* app) {
    CFURLRef url = URLOfApplication(app);
    if (url == nullptr) return;
    CFIndex n = CFArrayGetCount(result);
    bool seen = false;
    for (CFIndex i = 0; i < n && !seen; ++i) seen = CFEqual(CFArrayGetValueAtIndex(result, i), url);
    if (!seen) CFArrayAppendValue(result, url);
    CFRelease(url);
  };
  // The default application is added first so it leads the list. Its later duplicate in the full
  // list is skipped.
  if (GAppInfo* preferred = g_app_info_get_default_for_type(type.c_str(), FALSE)) {
    add(preferred);
    g_object_unref(preferred);
  }
  GList* all = g_app_info_get_all_for_type(type.c_str());
  for (GList* item = all; item != nullptr; item = item->next) add(G_APP_INFO(item->data));
  // g_list_free_full drops the list's reference to each GAppInfo.
  g_list_free_full(all, g_object_unref);
  // No usable application gives null rather than an empty array.
  if (CFArrayGetCount(result) == 0) {
    CFRelease(result);
    return nullptr;
  }
  return result;
}
