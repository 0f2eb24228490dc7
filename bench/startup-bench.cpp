// startup-bench: the built program's start-up to a mapped window, under a
// virtual X server of its own with a window manager and a private session
// bus, as a person's desktop has them.
//
// Each run is a fresh process with its own scratch home; the time counted
// runs from the exec of the program to the moment the window manager maps
// the frame of a window whose title names the file ("(Untitled)" for a start
// with no file). Prints, against the goal of 250 ms, the median and the
// spread of N runs (7 unless given) for:
//   - a start with no file;
//   - a start with a small PHP file;
//   - a start with a 10 MB PHP file (generated, shaped like real PHP);
//   - a start with 10 MB of packaged PHP (editor-bench --real; where packages
//     hold files in an 8-bit encoding it is UTF-8 but for their bytes, and
//     the window opens with a notice above the text), and the same
//     start in Geany and gedit where they are installed (the bench's peers;
//     apt-get install geany gedit);
//   - the memory each holds for 1, 10 and 50 MB of packaged PHP above its
//     window with no file, once settled (STARTUP_BENCH_NO_MEMORY=1: not).
// The first run of each case only makes the caches a first run makes and is
// not counted.
//
//   startup-bench [RUNS]
//   QUORVEL_EXE=PATH   another build of the program (the bundle's
//                      executable); the bundle of this build otherwise
//
// Wall time, and the CPU time of the program's main thread up to the map:
// the machine's other work shows in the first, so compare medians of runs
// made at the same time, and look at the spread.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kGoalMs = 250.0;
constexpr double kWaitSeconds = 30.0;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

const char* Verdict(double figure, double goal) { return figure < goal ? "meets" : "MISSES"; }

std::string gScratch;
pid_t gXvfb = 0, gBus = 0, gWindowManager = 0;

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

void Cleanup() {
  Stop(gWindowManager);
  Stop(gBus);
  Stop(gXvfb);
  if (!gScratch.empty()) {
    std::error_code ignored;
    fs::remove_all(gScratch, ignored);
  }
}

[[noreturn]] void Die(const char* message) {
  std::fprintf(stderr, "startup-bench: %s\n", message);
  Cleanup();
  std::exit(1);
}

// Starts ARGS with its output into LOG; with OUTPUT_FD set, that descriptor
// of the child is a pipe whose reading end is returned in *read_end.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log, int output_fd = -1, int* read_end = nullptr) {
  int fds[2] = {-1, -1};
  if (output_fd >= 0 && pipe(fds) != 0) Die("no pipe");
  const pid_t pid = fork();
  if (pid < 0) Die("no fork");
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (output_fd >= 0) {
      close(fds[0]);
      if (fds[1] != output_fd) {
        dup2(fds[1], output_fd);
        close(fds[1]);
      }
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (output_fd >= 0) {
    close(fds[1]);
    *read_end = fds[0];
  }
  return pid;
}

// Reads one line from FD (the child's first output), waiting up to SECONDS.
std::string ReadLine(int fd, double seconds) {
  std::string line;
  const double end = Now() + seconds;
  while (Now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') break;
    line += c;
  }
  return line;
}

void MakeDir(const std::string& path, fs::perms perms = fs::perms::owner_all) {
  fs::create_directories(path);
  fs::permissions(path, perms);
}

// The desktop: a virtual X server on a free display, a session bus, and the
// window manager; the environment the program runs in is set here.
Display* StartDesktop() {
  MakeDir(gScratch + "/run");
  int displayFd = -1;
  gXvfb = Spawn({"Xvfb", "-displayfd", "9", "-screen", "0", "1400x900x24", "-nolisten", "tcp"}, gScratch + "/xvfb.log", 9,
                &displayFd);
  const std::string display = ReadLine(displayFd, kWaitSeconds);
  close(displayFd);
  if (display.empty()) Die("the virtual X server did not start (is Xvfb installed?)");
  setenv("DISPLAY", (":" + display).c_str(), 1);

  int busFd = -1;
  gBus = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, gScratch + "/dbus.log", 3, &busFd);
  const std::string bus = ReadLine(busFd, kWaitSeconds);
  close(busFd);
  if (bus.empty()) Die("no session bus (is dbus-daemon installed?)");
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) Die("cannot reach the virtual X server");
  gWindowManager = Spawn({"openbox", "--sm-disable"}, gScratch + "/openbox.log");
  // The window manager owns the root window once it runs.
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  for (const double end = Now() + kWaitSeconds;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                          &after, &data) == Success &&
                       count == 1;
    if (data != nullptr) XFree(data);
    if (found) break;
    if (Now() > end) Die("the window manager did not start (is openbox installed?)");
    usleep(20000);
  }
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  return x;
}

// The title of W (the window manager's name first, then the plain one).
std::string Title(Display* x, Window w) {
  static const Atom netName = XInternAtom(x, "_NET_WM_NAME", False);
  static const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(x, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && count > 0)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data != nullptr) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(x, w, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// Whether W or a window inside it (the frame holds the program's window)
// has a title that contains NAME.
bool Titled(Display* x, Window w, const std::string& name, int depth = 0) {
  if (Title(x, w).find(name) != std::string::npos) return true;
  if (depth > 3) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, w, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) found = Titled(x, children[i], name, depth + 1);
  if (children != nullptr) XFree(children);
  return found;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // windows that went away meanwhile

void MakeHome(const std::string& home) {
  std::error_code ignored;
  fs::remove_all(home, ignored);
  for (const char* sub : {"home", "config", "data", "state", "cache", "tmp"}) MakeDir(home + "/" + sub);
}

// One start: the time in milliseconds from the exec to the map of the
// window titled NAME, or a negative figure when none came.
// The process's CPU time so far (clock ticks) and its resident bytes.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  return utime + stime;
}

// The time the process's main thread has run so far (ms): the program's
// own work to its window, apart from the machine's other work.
double MainThreadCpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  if (!(in >> ns)) return -1;
  return ns / 1e6;
}

long ResidentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
  return -1;
}

double RunOnce(Display* x, const std::vector<std::string>& command, const std::string& home, const std::string& file,
               const std::string& name, long* resident = nullptr, double* cpu = nullptr) {
  while (XPending(x) > 0) {
    XEvent discarded;
    XNextEvent(x, &discarded);
  }
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) Die("no fork");
  if (pid == 0) {
    setenv("HOME", (home + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("TMPDIR", (home + "/tmp").c_str(), 1);
    const int out = open((home + "/qv.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    if (!file.empty()) args.push_back(const_cast<char*>(file.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  double shown = -1;
  const double end = start + kWaitSeconds;
  // A window mapped before it takes the file's name in its title (gedit
  // names it once the file is loaded) counts from when the name is there.
  std::vector<Window> mapped;
  while (shown < 0 && Now() < end) {
    if (XPending(x) == 0) {
      pollfd p{ConnectionNumber(x), POLLIN, 0};
      poll(&p, 1, mapped.empty() ? 50 : 2);
      if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
      for (Window w : mapped)
        if (shown < 0 && Titled(x, w, name)) {
          shown = (Now() - start) * 1e3;
          if (cpu != nullptr) *cpu = MainThreadCpuMs(pid);
        }
      continue;
    }
    XEvent event;
    XNextEvent(x, &event);
    if (event.type != MapNotify) continue;
    const double at = Now();
    if (Titled(x, event.xmap.window, name)) {
      shown = (at - start) * 1e3;
      if (cpu != nullptr) *cpu = MainThreadCpuMs(pid);
    }
    else mapped.push_back(event.xmap.window);
  }
  if (resident != nullptr) {
    // Once the window is there, until the process has done its work (no
    // CPU time for half a second: the file read, coloured, its symbols
    // listed), then its resident size.
    *resident = -1;
    long before = CpuTicks(pid);
    for (int quiet = 0, polls = 0; shown >= 0 && quiet < 5 && polls < 600; ++polls) {
      while (XPending(x) > 0) {
        XEvent discarded;
        XNextEvent(x, &discarded);
      }
      usleep(100000);
      const long now = CpuTicks(pid);
      quiet = now == before ? quiet + 1 : 0;
      before = now;
    }
    if (shown >= 0) *resident = ResidentBytes(pid);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return shown;
}

void Measure(Display* x, const std::vector<std::string>& exe, const char* label, const std::string& file,
             const std::string& name, int runs) {
  const std::string home = gScratch + "/home-" + std::to_string(std::hash<std::string>{}(label) % 100000);
  MakeHome(home);
  const double first = RunOnce(x, exe, home, file, name);  // makes the caches a first run makes
  std::vector<double> times, cpus;
  for (int i = 0; i < runs; ++i) {
    double cpu = -1;
    const double t = RunOnce(x, exe, home, file, name, nullptr, &cpu);
    if (t >= 0) times.push_back(t);
    if (cpu >= 0) cpus.push_back(cpu);
  }
  if (times.empty()) {
    std::printf("  %-26s no window titled '%s' was mapped (output in %s/qv.log)\n", label, name.c_str(), home.c_str());
    return;
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::sort(cpus.begin(), cpus.end());
  const double cpuMedian = cpus.empty() ? -1 : cpus[cpus.size() / 2];
  std::printf("  %-26s median %6.1f ms, spread %6.1f .. %6.1f ms (%zu runs; first run %.1f ms; main thread's CPU "
              "%.1f ms)  [goal < %.0f ms: %s]\n",
              label, median, times.front(), times.back(), times.size(), first, cpuMedian, kGoalMs,
              Verdict(median, kGoalMs));
  std::fflush(stdout);
}

// The memory a program holds for a file: its resident size once it has
// settled with the file open, above its size settled with no file (the
// median of runs each).
void MeasureMemory(Display* x, const std::vector<std::string>& exe, const char* label, const std::string& empty,
                   const std::vector<std::pair<std::string, std::string>>& files, int runs) {
  const std::string home = gScratch + "/home-memory-" + std::to_string(std::hash<std::string>{}(label) % 100000);
  MakeHome(home);
  auto settled = [&](const std::string& file, const std::string& name) {
    std::vector<long> sizes;
    for (int i = 0; i < runs; ++i) {
      long resident = -1;
      RunOnce(x, exe, home, file, name, &resident);
      if (resident > 0) sizes.push_back(resident);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes.empty() ? -1L : sizes[sizes.size() / 2];
  };
  const long base = settled("", empty);
  std::printf("  %-26s settled with no file: %.1f MB", label, double(base) / 1048576.0);
  for (const auto& [file, name] : files) {
    const long held = settled(file, name);
    const double bytes = double(fs::file_size(file));
    if (base < 0 || held < 0) std::printf("; %s: no window", name.c_str());
    else
      std::printf("; %s: %.2f bytes a byte", name.c_str(), double(held - base) / bytes);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const char* named = std::getenv("QUORVEL_EXE");
  const std::string exe = named != nullptr && *named != '\0'
                              ? std::string(named)
                              : std::string(QUORVEL_BUNDLE_DIR) + "/Contents/MacOS/Quorvel";
  if (access(exe.c_str(), X_OK) != 0) Die(("no program at " + exe).c_str());

  char pattern[] = "/tmp/qv-startup-bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) Die("no scratch folder");
  gScratch = pattern;
  signal(SIGPIPE, SIG_IGN);

  // The files: generated PHP, written by the editor's benchmark beside this one.
  const std::string files = gScratch + "/files";
  MakeDir(files);
  const std::string generator = (fs::read_symlink("/proc/self/exe").parent_path() / "editor-bench").string();
  const std::string small = files + "/small.php", large = files + "/large-10mb.php", real = files + "/real-10mb.php";
  for (const auto& [path, size] : {std::pair{small, "16384"}, std::pair{large, "10485760"}}) {
    const std::string command = "'" + generator + "' --generate '" + path + "' " + size;
    if (std::system(command.c_str()) != 0) Die("cannot generate the PHP files (editor-bench --generate)");
  }
  const std::string real1 = files + "/real-1mb.php", real50 = files + "/real-50mb.php";
  // What the packaged PHP is (editor-bench says: how many files, and how many
  // bytes of another encoding they hold, which the program keeps and tells of).
  std::string realSource;
  if (FILE* said = popen(("'" + generator + "' --real '" + real + "' 10485760").c_str(), "r")) {
    char line[512] = {0};
    if (std::fgets(line, sizeof line, said) != nullptr) realSource = line;
    if (pclose(said) != 0) realSource.clear();
    while (!realSource.empty() && realSource.back() == '\n') realSource.pop_back();
  }
  const bool haveReal =
      !realSource.empty() &&
      std::system(("'" + generator + "' --real '" + real1 + "' 1048576 >/dev/null").c_str()) == 0 &&
      std::system(("'" + generator + "' --real '" + real50 + "' 52428800 >/dev/null").c_str()) == 0;

  // The environment of a desktop session, as the desktop tests give it.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("XDG_RUNTIME_DIR", (gScratch + "/run").c_str(), 1);
  unsetenv("QUORVEL_HEADLESS");
  unsetenv("WAYLAND_DISPLAY");

  Display* x = StartDesktop();
  XSetErrorHandler(IgnoreXErrors);
  std::printf("start-up to a mapped window, from exec to the map (%s, %d runs a case, wall time):\n", exe.c_str(), runs);
  const std::vector<std::string> program{exe};
  Measure(x, program, "no file", "", "(Untitled)", runs);
  Measure(x, program, "small PHP file (16 KB)", small, "small.php", runs);
  Measure(x, program, "10 MB PHP file", large, "large-10mb.php", runs);
  if (haveReal) {
    std::printf("  (packaged PHP: %s)\n", realSource.c_str());
    Measure(x, program, "10 MB packaged PHP", real, "real-10mb.php", runs);
    // The same file in the peers that are installed, each in a fresh
    // process of its own (no instance to hand the file to).
    const std::pair<const char*, std::vector<std::string>> peers[] = {
        {"  Geany, the same file", {"/usr/bin/geany", "--new-instance", "--no-session"}},
        {"  gedit, the same file", {"/usr/bin/gedit", "--standalone"}},
    };
    for (const auto& [label, command] : peers)
      if (access(command[0].c_str(), X_OK) == 0) Measure(x, command, label, real, "real-10mb.php", runs);
      else std::printf("  %-26s not installed (%s)\n", label, command[0].c_str());
    if (std::getenv("STARTUP_BENCH_NO_MEMORY") == nullptr) {
      std::printf("memory held for packaged PHP above the window with no file, settled (goal: at most 6 bytes a "
                  "byte at 1 MB, 4.5 at 10 and 50 MB; median of 3 runs):\n");
      const std::vector<std::pair<std::string, std::string>> sized{
          {real1, "real-1mb.php"}, {real, "real-10mb.php"}, {real50, "real-50mb.php"}};
      MeasureMemory(x, program, "Quorvel", "(Untitled)", sized, 3);
      const std::tuple<const char*, std::vector<std::string>, const char*> peerMemory[] = {
          {"Geany", {"/usr/bin/geany", "--new-instance", "--no-session"}, "untitled"},
          {"gedit", {"/usr/bin/gedit", "--standalone"}, "Untitled"},
      };
      for (const auto& [label, command, empty] : peerMemory)
        if (access(command[0].c_str(), X_OK) == 0) MeasureMemory(x, command, label, empty, sized, 3);
    }
  }
  XCloseDisplay(x);
  Cleanup();
  return 0;
}
