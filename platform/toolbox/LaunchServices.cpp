// Opening URLs: with the desktop's default application or a chosen one
// through GIO, or, under the headless host, recorded and never launched.
#include "DesktopAppInfo.h"

#include <cstdio>
#include <string>
#include <vector>

#include "CFArray.h"
#include "CFString.h"
#include "CFStringInternal.h"
#include "CFURL.h"
#include "Host.h"
#include "LaunchServices.h"
#include "LaunchServicesInternal.h"
#include "headless/HeadlessInternal.h"

namespace {

// The absolute form turns a relative URL into full text. If no absolute copy can be made, the
// URL's own string is used.
std::string URLText(CFURLRef url) {
  CFURLRef absolute = CFURLCopyAbsoluteURL(url);
  std::string text = absolute ? __CFStringGetUTF8(CFURLGetString(absolute)) : __CFStringGetUTF8(CFURLGetString(url));
  if (absolute) CFRelease(absolute);
  return text;
}

// The local path of a file URL; false for other URLs.
bool FilePath(CFURLRef url, std::string* path) {
  // A fixed 16 KiB buffer. A path too long for it fails the conversion and is treated like a URL
  // that is not a file.
  std::vector<UInt8> buffer(16384);
  if (!CFURLGetFileSystemRepresentation(url, true, buffer.data(), CFIndex(buffer.size()))) return false;
  *path = reinterpret_cast<const char*>(buffer.data());
  // An empty path also counts as not a file.
  return !path->empty();
}

bool HasSuffix(const std::string& s, const char* suffix) {
  std::string t(suffix);
  // e.g. "a.desktop" with ".desktop": 9 ≥ 8, so the comparison starts at index 1 and matches.
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

void Complain(const char* what, const std::string& subject, GError* error) {
  std::fprintf(stderr, "Quorvel: cannot %s %s: %s\n", what, subject.c_str(), error ? error->message : "unknown error");
  // The error is freed here, so callers must not use it afterwards.
  if (error) g_error_free(error);
}

OSStatus OpenDefault(const std::string& uri) {
  GError* error = nullptr;
  // No launch context is passed, and any failure becomes kLSApplicationNotFoundErr.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    Complain("open", uri, error);
    return kLSApplicationNotFoundErr;
  }
  return noErr;
}

OSStatus LaunchDesktopEntry(const std::string& path, const std::vector<CFURLRef>& items) {
#ifdef QUORVEL_HAVE_DESKTOP_APP_INFO
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) return kLSApplicationNotFoundErr;
  GList* uris = nullptr;
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (CFURLRef item : items) texts.push_back(URLText(item));
  // Prepending in reverse keeps the list in item order. The nodes point into texts, which outlives
  // the launch, and g_list_free frees only the nodes.
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) uris = g_list_prepend(uris, const_cast<char*>(it->c_str()));
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error);
  g_list_free(uris);
  g_object_unref(info);
  if (!ok) {
    Complain("launch", path, error);
    return kLSApplicationNotFoundErr;
  }
  return noErr;
#else
  std::fprintf(stderr, "Quorvel: cannot launch %s: desktop entries are not supported in this build\n", path.c_str());
  return kLSApplicationNotFoundErr;
#endif
}

OSStatus LaunchExecutable(const std::string& path, const std::vector<CFURLRef>& items) {
  // argv[0] is the executable path. Items that are file URLs are passed as local paths and the
  // rest as URL text.
  std::vector<std::string> args{path};
  for (CFURLRef item : items) {
    std::string local;
    args.push_back(FilePath(item, &local) ? local : URLText(item));
  }
  std::vector<char*> argv;
  // argv points into args, which stays alive until g_spawn_async returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    Complain("start", path, error);
    return kLSApplicationNotFoundErr;
  }
  return noErr;
}

}  // namespace

OSStatus LSOpenWithDesktop(CFURLRef appURL, const std::vector<CFURLRef>& items) {
  // With no application, every item is opened with its default handler. All items are tried even
  // after a failure, and the last failing status is returned.
  if (appURL == nullptr) {
    OSStatus result = noErr;
    for (CFURLRef item : items) {
      OSStatus st = OpenDefault(URLText(item));
      if (st != noErr) result = st;
    }
    return result;
  }
  std::string path;
  if (!FilePath(appURL, &path)) return kLSApplicationNotFoundErr;
  if (HasSuffix(path, ".desktop")) {
    // A .desktop path must be a regular file.
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return kLSApplicationNotFoundErr;
    return LaunchDesktopEntry(path, items);
  }
  // Any other path must be an executable that is not a directory.
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) || !g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE))
    return kLSApplicationNotFoundErr;
  return LaunchExecutable(path, items);
}

OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL) {
  if (outLaunchedURL) *outLaunchedURL = nullptr;
  if (!LSIsURL(inURL)) return paramErr;
  // Under the headless host the launch is recorded with empty application text and nothing is
  // started.
  if (HostGetKind() == kHostHeadless) {
    HeadlessRecordLaunch(std::string(), URLText(inURL));
    return noErr;
  }
  return LSOpenWithDesktop(nullptr, {inURL});
}

OSStatus LSOpenFromURLSpec(const LSLaunchURLSpec* inLaunchSpec, CFURLRef* outLaunchedURL) {
  if (outLaunchedURL) *outLaunchedURL = nullptr;
  if (inLaunchSpec == nullptr) return paramErr;
  CFURLRef app = inLaunchSpec->appURL;
  if (app != nullptr && !LSIsURL(app)) return paramErr;
  std::vector<CFURLRef> items;
  // Everything is validated before anything is opened: one element that is not a URL fails the
  // whole call.
  if (CFArrayRef list = inLaunchSpec->itemURLs) {
    if (CFGetTypeID(list) != CFArrayGetTypeID()) return paramErr;
    CFIndex n = CFArrayGetCount(list);
    for (CFIndex i = 0; i < n; ++i) {
      auto item = static_cast<CFURLRef>(CFArrayGetValueAtIndex(list, i));
      if (!LSIsURL(item)) return paramErr;
      items.push_back(item);
    }
  }
  // At least an application or one item is needed.
  if (app == nullptr && items.empty()) return paramErr;
  std::string appPath;
  // The application must be a file URL, even under the headless host.
  if (app != nullptr && !FilePath(app, &appPath)) return kLSApplicationNotFoundErr;

  OSStatus status;
  if (HostGetKind() == kHostHeadless) {
    std::string appText = app ? URLText(app) : std::string();
    // An application launched with no items is recorded once with empty item text; otherwise one
    // record is made per item.
    if (items.empty()) HeadlessRecordLaunch(appText, std::string());
    for (CFURLRef item : items) HeadlessRecordLaunch(appText, URLText(item));
    status = noErr;
  } else {
    status = LSOpenWithDesktop(app, items);
  }
  // Set only for an explicit application, and retained, so the caller releases it. With only
  // items, it stays nil even on success.
  if (status == noErr && app != nullptr && outLaunchedURL) *outLaunchedURL = CFURLRef(CFRetain(app));
  return status;
}
