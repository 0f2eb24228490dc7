// The built program started by a test on the display: places of its own
// (home and XDG folders, a scratch folder and a folder of files), its output
// in a log there, and its top-level windows found by their titles through X
// calls bound at run time (the tests do not link X).
//
// Include after the test framework's headers: X's macros would spoil them.
#pragma once

#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "FileBytes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The X calls that list and name the windows of the display.
struct XWindowCalls {
  decltype(&::XQueryTree) queryTree = nullptr;
  decltype(&::XGetWindowAttributes) attributes = nullptr;
  decltype(&::XFetchName) fetchName = nullptr;
  decltype(&::XFree) free = nullptr;
  Display* display = nullptr;
  void* x11 = nullptr;
  bool Load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (x11 == nullptr) return false;
    queryTree = reinterpret_cast<decltype(queryTree)>(dlsym(x11, "XQueryTree"));
    attributes = reinterpret_cast<decltype(attributes)>(dlsym(x11, "XGetWindowAttributes"));
    fetchName = reinterpret_cast<decltype(fetchName)>(dlsym(x11, "XFetchName"));
    free = reinterpret_cast<decltype(free)>(dlsym(x11, "XFree"));
    display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    return queryTree && attributes && fetchName && free && display;
  }

  // The viewable top-level windows and their titles.
  std::vector<std::pair<Window, std::string>> TopWindows() const {
    std::vector<std::pair<Window, std::string>> windows;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!queryTree(display, root, &root, &parent, &children, &count)) return windows;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (!attributes(display, children[i], &a) || a.map_state != IsViewable) continue;
      char* name = nullptr;
      std::string title;
      if (fetchName(display, children[i], &name) && name != nullptr) {
        title = name;
        free(name);
      }
      windows.emplace_back(children[i], title);
    }
    if (children != nullptr) free(children);
    return windows;
  }

  // The first viewable top-level window whose title holds the text; 0 when none.
  Window FindWindow(const std::string& text) const {
    for (const auto& [window, title] : TopWindows())
      if (title.find(text) != std::string::npos) return window;
    return 0;
  }

  // The window as the screen shows it, in a PNG file at PATH; false where
  // there was nothing to take or write.
  bool Photograph(Window window, const std::string& path) const {
    XWindowAttributes a{};
    attributes(display, window, &a);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), a.x, a.y, a.width, a.height);
    if (shot == nullptr) return false;
    const bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved;
  }
};

// A scratch folder (in TMPDIR, named after the test) holding the program's
// home, config, data, state, cache and tmp folders, and "files" for the test.
struct ProgramPlaces {
  std::string root;
  explicit ProgramPlaces(const std::string& name) {
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name + ".XXXXXX";
    std::vector<char> path(base.begin(), base.end());
    path.push_back('\0');
    std::string fallback = "/tmp/quorvel-" + name + ".XXXXXX";
    if (mkdtemp(path.data()) != nullptr) root = path.data();
    else if (mkdtemp(fallback.data()) != nullptr) root = fallback;
    if (root.empty()) return;  // nothing is made outside a folder of the test's own
    for (const char* d : {"home", "config", "data", "state", "cache", "tmp", "files"})
      std::filesystem::create_directories(root + "/" + d);
  }
  ~ProgramPlaces() {
    std::error_code error;
    if (!root.empty()) std::filesystem::remove_all(root, error);
  }
  ProgramPlaces(const ProgramPlaces&) = delete;
  ProgramPlaces& operator=(const ProgramPlaces&) = delete;
  std::string Log() const { return root + "/program.log"; }
};

// Starts the built program with the places and the FILES on its command line,
// on the session BUS (none where empty: then it is its own running instance);
// its output goes to the places' log.
inline pid_t LaunchProgram(const ProgramPlaces& places, const std::vector<std::string>& files, const std::string& bus) {
  const char* bundle = getenv("QUORVEL_BUNDLE");
  const std::string program = std::string(bundle != nullptr ? bundle : "") + "/Contents/MacOS/Quorvel";
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("HOME", (places.root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (places.root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (places.root + "/data").c_str(), 1);
  setenv("XDG_STATE_HOME", (places.root + "/state").c_str(), 1);
  setenv("XDG_CACHE_HOME", (places.root + "/cache").c_str(), 1);
  setenv("TMPDIR", (places.root + "/tmp").c_str(), 1);
  if (bus.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  else setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  unsetenv("QUORVEL_HEADLESS");
  freopen(places.Log().c_str(), "a", stdout);
  freopen(places.Log().c_str(), "a", stderr);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Waits for the condition, for half a minute at the most (the program's first
// start draws its artwork and fills its caches).
template <typename Condition>
bool WaitFor(Condition done) {
  for (int turn = 0; turn < 600; ++turn) {
    if (done()) return true;
    g_usleep(50000);
  }
  return done();
}

inline bool Exited(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }
