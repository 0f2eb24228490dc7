// newproject-bench: a new project made from a folder of many files, as the
// program makes it when a person opens a folder and keeps the folder where it
// is: the template copied, the folder walked into the project's source tree
// and settings (the project file written), the project opened, and its
// Sources group opened on its rows and drawn. Runs the program's own code
// headless (QUORVEL_HEADLESS=1 is set here) in a scratch home of its own.
//
//   newproject-bench [FILES] [flat]   200,000 files unless given; flat: all
//                                     in the one folder, no sub-folders
//   NEWPROJECT_BENCH_KEEP=1           the project made is kept (its place is
//                                     printed), the scratch folder with it
//
// The folder is made once, in /tmp/newproject-bench-site-FILES, and kept
// for the next runs (making it costs far more than the project does).
//
// The folder is shaped like a site: a few files at its top, folders of
// modules, each with folders of a few dozen scripts, styles and templates,
// some nested three and four deep. Wall time of each step; run it under
// `perf record -g` to see where a step's time goes.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppleEvents.h"
#include "ApplicationFramework.h"
#include "CGContext.h"
#include "DataBrowser.h"
#include "Files.h"
#include "HIView.h"
#include "Host.h"
#include "MacWindows.h"
#include "TApplicationUnit.h"
#include "TDemoApplicationUnit.h"
#include "TNewProjectUnit.h"
#include "TProjectUnit.h"

namespace fs = std::filesystem;

namespace {

double Clock(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Wall time and the process's CPU time (all threads), so that a busy
// machine's share shows.
struct Stamp {
  double wall = Clock(CLOCK_MONOTONIC), cpu = Clock(CLOCK_PROCESS_CPUTIME_ID);
};

void Report(const char* step, const Stamp& since) {
  const Stamp now;
  std::printf("  %-28s %8.3f %8.3f\n", step, now.wall - since.wall, now.cpu - since.cpu);
}

std::string gScratch;

void MakePlaces() {
  const char* tmp = getenv("TMPDIR");
  std::string base = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/newproject-bench.XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("newproject-bench: scratch folder");
    std::exit(1);
  }
  gScratch = name.data();
  for (const auto& [variable, folder] :
       {std::pair<const char*, const char*>{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
        {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"}, {"TMPDIR", "tmp"}}) {
    fs::create_directories(gScratch + "/" + folder);
    setenv(variable, (gScratch + "/" + folder).c_str(), 1);
  }
}

void Touch(const fs::path& path, int i) {
  std::ofstream out(path);
  out << "<?php echo " << i << ";\n";
}

// count files under site: 20 at the top, then modules of folders of 40;
// flat: all at the top.
void MakeSite(const fs::path& site, int count, bool flat) {
  fs::create_directories(site);
  if (flat) {
    char name[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, "p%06d.php", i);
      Touch(site / name, i);
    }
    return;
  }
  static const char* const kinds[] = {"php", "php", "php", "inc", "css", "js", "html", "tpl"};
  int made = 0;
  for (; made < 20 && made < count; ++made) Touch(site / ("index" + std::to_string(made) + ".php"), made);
  for (int module = 0; made < count; ++module) {
    const fs::path top = site / "modules" / ("module" + std::to_string(module));
    for (int part = 0; part < 8 && made < count; ++part) {
      fs::path folder = top / ("part" + std::to_string(part));
      if (part % 3 == 2) folder /= "templates/blocks";
      fs::create_directories(folder);
      for (int i = 0; i < 40 && made < count; ++i, ++made)
        Touch(folder / ("file" + std::to_string(i) + "." + kinds[(i + part) % 8]), made);
    }
  }
}

void Draw(WindowRef window) {
  Rect bounds{};
  GetWindowBounds(window, kWindowContentRgn, &bounds);
  const int w = std::max(1, bounds.right - bounds.left), h = std::max(1, bounds.bottom - bounds.top);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                         CGBitmapInfo(kCGImageAlphaPremultipliedFirst) |
                                             CGBitmapInfo(kCGBitmapByteOrder32Little));
  CGContextTranslateCTM(c, 0, h);
  CGContextScaleCTM(c, 1, -1);
  HIViewDrawInContext(HIViewGetRoot(window), c);
  CGContextFlush(c);
  CGContextRelease(c);
  CGColorSpaceRelease(space);
}

}  // namespace

int main(int argc, char** argv) {
  const char* named = std::getenv("QUORVEL_BUNDLE");
  if (named == nullptr || *named == '\0') setenv("QUORVEL_BUNDLE", QUORVEL_BUNDLE_DIR, 1);
  setenv("QUORVEL_HEADLESS", "1", 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  MakePlaces();
  const bool flat = argc > 2 && std::string(argv[2]) == "flat";
  const fs::path kept = "/tmp/newproject-bench-site-" + std::to_string(count) + (flat ? "-flat" : "");
  if (!fs::exists(kept / "made")) {
    std::error_code error;
    fs::remove_all(kept, error);
    MakeSite(kept / "site", count, flat);
    std::ofstream(kept / "made") << count << "\n";
  }
  const fs::path site = kept / "site", place = gScratch + "/files";
  fs::create_directories(place);

  char* args[] = {argv[0], nullptr};
  int argCount = 1;
  char** hostArgs = args;
  HostInitialize(&argCount, &hostArgs);
  AEStartApplicationInstance(nullptr, argCount, hostArgs);
  StartApplication();
  for (int i = 0; i < 50; ++i) RunCurrentEventLoop(0.001);

  std::printf("newproject-bench: a project from a folder of %d files%s\n", count, flat ? ", all in one" : "");
  std::printf("  %-28s %8s %8s\n", "step", "wall s", "CPU s");
  FSRef folder{}, where{};
  FSPathMakeRef(reinterpret_cast<const UInt8*>(site.c_str()), &folder, nullptr);
  FSPathMakeRef(reinterpret_cast<const UInt8*>(place.c_str()), &where, nullptr);
  Stamp t;
  const FSRef bundle = CreateNewProject("site Project", kProjectTemplateName, where);
  Report("template copied", t);
  t = Stamp();
  const Stamp start = t;
  const SInt32 status = ProjectInsertFolderContents(bundle, folder, kImportInPlace);
  Report("folder imported, written", t);
  if (status != noErr) std::printf("  the import failed (%d)\n", int(status));
  t = Stamp();
  ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
  Boolean handled = false;
  MyApplication->OpenDocument(bundle, handled, options);
  auto* project = static_cast<TProject*>(GetWindowProject(GetWindowObject(FrontNonFloatingWindow())));
  Report("project opened", t);
  if (project == nullptr) {
    std::printf("  no project window\n");
    return 1;
  }
  t = Stamp();
  TProjectGroup* sources = project->FindGroupByType(kProjectSourceType);
  if (sources != nullptr) OpenDataBrowserContainer(project->browserControl, DataBrowserItemID(sources->ROOTITEM));
  Draw(FrontNonFloatingWindow());
  Report("Sources opened, drawn", t);
  Report("from the import to the rows", start);
  t = Stamp();
  for (int i = 0; i < 20; ++i) RunCurrentEventLoop(0.001);
  Report("event loop settles", t);
  // NEWPROJECT_BENCH_KEEP=1: the project stays, for a look at its files.
  if (const char* keep = std::getenv("NEWPROJECT_BENCH_KEEP"); keep != nullptr && *keep == '1') {
    std::printf("  the project: %s\n", place.c_str());
  } else {
    std::error_code error;
    fs::remove_all(gScratch, error);
  }
  std::fflush(stdout);
  _exit(0);
}
