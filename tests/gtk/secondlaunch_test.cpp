// The real program started twice on one session bus: the second start, with
// another PHP file, hands the file to the running instance and ends at once,
// and the first instance shows it as a tab of its editor window (the window
// is photographed to build/second-launch.png).
#include <gtest/gtest.h>
// X's macros after the test framework's headers, which they would spoil.
#include <signal.h>

#include <fstream>
#include <string>

#include "ProgramLaunch.h"

namespace {

XWindowCalls gX;

// A session bus of the test's own, so that the two starts find each other
// and nothing reaches an instance the person running the tests may have open.
struct PrivateBus {
  GPid pid = 0;
  std::string address;
  PrivateBus() {
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"), const_cast<gchar*>("--nofork"),
                     const_cast<gchar*>("--print-address=1"), nullptr};
    gint out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                  nullptr, nullptr, &pid, nullptr, &out, nullptr, nullptr))
      return;
    // The daemon prints its address once it listens.
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address += c;
    close(out);
  }
  ~PrivateBus() {
    if (pid == 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

std::string Titles() {
  std::string all;
  for (const auto& [window, title] : gX.TopWindows()) all += "[" + title + "] ";
  return all;
}

TEST(SecondLaunch, ASecondStartWithAFileEndsAndTheRunningInstanceShowsTheFileAsATab) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_TRUE(gX.Load());
  ProgramPlaces places("secondlaunch");
  ASSERT_FALSE(places.root.empty());
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty()) << "a private session bus starts";
  const std::string first = places.root + "/files/first.php", second = places.root + "/files/second.php";
  std::ofstream(first) << "<?php\necho \"first\";\n?>\n";
  std::ofstream(second) << "<?php\necho \"second\";\n?>\n";

  const pid_t running = LaunchProgram(places, {first}, bus.address);
  Window window = 0;
  ASSERT_TRUE(WaitFor([&] { return (window = gX.FindWindow("first.php")) != 0; })) << ReadFile(places.Log());
  const size_t windowsBefore = gX.TopWindows().size();

  const pid_t again = LaunchProgram(places, {second}, bus.address);
  int status = -1;
  const bool ended = WaitFor([&] { return Exited(again, &status); });
  if (!ended) {
    kill(again, SIGTERM);
    waitpid(again, &status, 0);
  }
  EXPECT_TRUE(ended) << "the second start ends by itself\n" << ReadFile(places.Log());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The same window, now showing the second file: a tab, not a window of its own.
  EXPECT_TRUE(WaitFor([&] { return gX.FindWindow("second.php") == window; }))
      << Titles() << "\n" << ReadFile(places.Log());
  EXPECT_EQ(gX.TopWindows().size(), windowsBefore) << Titles();
  EXPECT_EQ(gX.FindWindow("first.php"), Window(0)) << Titles();
  EXPECT_TRUE(Exited(running, &status) == false) << "the running instance goes on";
  g_usleep(300000);
  gX.Photograph(window, std::string(QUORVEL_TEST_OUTPUT_DIR) + "/second-launch.png");

  kill(running, SIGTERM);
  waitpid(running, &status, 0);
}

}  // namespace
