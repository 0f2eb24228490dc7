// The real program on a display: started with a PHP file on its command
// line it shows the file in an editor window; typing goes into the document
// (saved and read back from disk), the window is photographed to
// build/editor-window.png, and after a quit the next start reopens the file.
#include <gtest/gtest.h>
// X's macros after the test framework's headers, which they would spoil.
#include <signal.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "ProgramLaunch.h"

namespace {

// X calls bound at run time: the windows', the test extension's and the key tables'.
struct X : XWindowCalls {
  using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
  using ToKeycode = KeyCode (*)(Display*, KeySym);
  using ToKeysym = KeySym (*)(Display*, KeyCode, int);
  FakeKey fakeKey = nullptr;
  ToKeycode toKeycode = nullptr;
  ToKeysym toKeysym = nullptr;
  decltype(&::XFlush) flush = nullptr;
  decltype(&::XSetInputFocus) setInputFocus = nullptr;
  bool Load() {
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst == nullptr || !XWindowCalls::Load()) return false;
    fakeKey = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    toKeycode = reinterpret_cast<ToKeycode>(dlsym(x11, "XKeysymToKeycode"));
    toKeysym = reinterpret_cast<ToKeysym>(dlsym(x11, "XKeycodeToKeysym"));
    flush = reinterpret_cast<decltype(flush)>(dlsym(x11, "XFlush"));
    setInputFocus = reinterpret_cast<decltype(setInputFocus)>(dlsym(x11, "XSetInputFocus"));
    return fakeKey && toKeycode && toKeysym && flush && setInputFocus;
  }
  void Key(KeySym sym, bool shift = false, bool control = false) {
    const KeyCode code = toKeycode(display, sym);
    const KeyCode shiftCode = toKeycode(display, XK_Shift_L), controlCode = toKeycode(display, XK_Control_L);
    if (control) fakeKey(display, controlCode, True, 0);
    if (shift) fakeKey(display, shiftCode, True, 0);
    fakeKey(display, code, True, 0);
    fakeKey(display, code, False, 0);
    if (shift) fakeKey(display, shiftCode, False, 0);
    if (control) fakeKey(display, controlCode, False, 0);
    flush(display);
    g_usleep(15000);
  }
  void Type(const std::string& text) {
    for (char c : text) {
      KeySym sym = c == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(c));
      const KeyCode code = toKeycode(display, sym);
      Key(sym, code != 0 && toKeysym(display, code, 0) != sym);
    }
  }
} gX;

TEST(AppWindow, ThePhpFileOnTheCommandLineOpensTakesTypingAndComesBackAfterAQuit) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_TRUE(gX.Load());
  ProgramPlaces places("appwindow");
  const std::string file = places.root + "/files/hello.php";
  std::ofstream(file) << "<?php\n// A greeting.\n$name = \"world\";\necho \"Hello, $name!\\n\";\n?>\n";

  pid_t pid = LaunchProgram(places, {file}, "");
  Window window = 0;
  ASSERT_TRUE(WaitFor([&] { return (window = gX.FindWindow("hello.php")) != 0; }))
      << ReadFile(places.Log());
  gX.setInputFocus(gX.display, window, RevertToParent, CurrentTime);
  gX.flush(gX.display);
  g_usleep(300000);

  // Into the PHP block, above its closing line: the file opens at its start.
  gX.Key(XK_End, false, true);
  gX.Key(XK_Up);
  gX.Type("$count = 42; // typed here\necho $count;\n");
  g_usleep(300000);
  EXPECT_TRUE(gX.Photograph(window, std::string(QUORVEL_TEST_OUTPUT_DIR) + "/editor-window.png"));

  gX.Key(XK_s, false, true);  // save
  ASSERT_TRUE(WaitFor([&] { return ReadFile(file).find("$count = 42;") != std::string::npos; }))
      << "the typed text reaches the document: " << ReadFile(file);
  EXPECT_NE(ReadFile(file).find("\n$count = 42; // typed here\necho $count;\n?>"), std::string::npos) << ReadFile(file);
  EXPECT_EQ(ReadFile(file).rfind("<?php\n// A greeting.\n$name = \"world\";\n", 0), 0u) << ReadFile(file);

  gX.Key(XK_q, false, true);  // quit
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return Exited(pid, &status); })) << ReadFile(places.Log());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The next start, with nothing on its command line, reopens the file.
  pid = LaunchProgram(places, {}, "");
  EXPECT_TRUE(WaitFor([&] { return gX.FindWindow("hello.php") != 0; })) << ReadFile(places.Log());
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
}

}  // namespace

namespace {

// A start with nothing to open shows an empty editor window, so there is
// always a window and its menus; closing that last window ends the run.
TEST(AppWindow, AStartWithNothingToOpenShowsAnEditorAndClosingItEndsTheRun) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_TRUE(gX.Load());
  ProgramPlaces places("appwindow");
  const pid_t pid = LaunchProgram(places, {}, "");
  Window window = 0;
  ASSERT_TRUE(WaitFor([&] { return (window = gX.FindWindow("")) != 0; })) << ReadFile(places.Log());
  gX.setInputFocus(gX.display, window, RevertToParent, CurrentTime);
  gX.flush(gX.display);
  g_usleep(300000);
  gX.Key(XK_w, false, true);  // close
  int status = -1;
  const bool ended = WaitFor([&] { return Exited(pid, &status); });
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << ReadFile(places.Log());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
