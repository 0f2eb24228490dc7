// Child processes with real programs. Nothing here sleeps: the tests wait for
// a child's end with waitid(WNOWAIT) (which leaves the reaping to the code
// under test), wait for output with poll(2), and fire poll timers with the
// headless host's virtual clock.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CFString.h"
#include "HeadlessHost.h"
#include "ProcessUtils.h"
#include "UnixCommon.h"

namespace {

// Blocks until the child has ended, without reaping it.
void WaitExited(ProcessPtr p) {
  // waitid with WNOWAIT leaves the ended child as a zombie, so the poll or dispose under test
  // still has to reap it. An ASSERT failure here only returns from this helper, not from the
  // calling test.
  siginfo_t info;
  ASSERT_EQ(waitid(P_PID, id_t(p->pid), &info, WEXITED | WNOWAIT), 0);
}

// waitpid answers -1 with ECHILD only once the pid is no longer this process's child, that is,
// after something has already reaped it. A live child or an unreaped zombie gives 0 or the pid
// instead.
bool Reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

int OpenDescriptors() {
  // The count includes ".", ".." and the descriptor opendir itself holds. It is only compared with
  // another count taken the same way, so these extras cancel. Without /proc it stays 0.
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp rewrites the XXXXXX in place, so the pattern is
  // copied into a writable NUL-terminated buffer; failure yields an empty string.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/processutils.XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  // Falls back to the path unchanged when realpath fails, so both sides of a comparison can still
  // be compared.
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// What the callbacks of one record received.
struct Seen {
  std::vector<std::string> data;
  int prompts = 0;
  int dones = 0;
  bool killed = false;
  // Stays -1 until the done callback stores the real status.
  SInt16 status = -1;
  bool disposeOnDone = false;
  ProcessPtr record = nullptr;
};

void OnData(const std::string& text, void* user) { static_cast<Seen*>(user)->data.push_back(text); }
void OnDone(Boolean killed, SInt16 status, void* user) {
  auto* seen = static_cast<Seen*>(user);
  ++seen->dones;
  seen->killed = killed;
  seen->status = status;
  // ProcessDispose takes the record by reference and sets it to null, which the echo timer test
  // checks.
  if (seen->disposeOnDone) ProcessDispose(seen->record);
}
void OnPrompt(void* user) { ++static_cast<Seen*>(user)->prompts; }

ProcessPtr Start(const std::string& line, Seen& seen, bool poll = false) {
  ProcessPtr p = ProcessLaunch(line, poll, 0.1);
  // EXPECT rather than ASSERT, so the test goes on with a null record. Callbacks are attached
  // right after the launch, before any poll or clock advance in these tests.
  EXPECT_NE(p, nullptr) << line;
  ProcessSetCallbacks(p, OnData, OnDone, &seen);
  seen.record = p;
  return p;
}

// Polls explicitly until the done callback came, waiting for output between
// polls; bounded by a generous number of polls.
void PollToEnd(ProcessPtr p, Seen& seen) {
  // Polling before waiting delivers output that is already buffered without a wait. The bound
  // keeps a child that never ends from hanging the test forever.
  for (int i = 0; i < 100000 && seen.dones == 0; ++i) {
    ProcessPoll(p);
    if (seen.dones == 0) ProcessWaitForOutput(p, 100);
  }
}

// --- Command lines ---------------------------------------------------------------------

TEST(ProcessCommandLines, SplitIntoWords) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"/bin/echo hello", {"/bin/echo", "hello"}},
      {"/bin/prog \"a b\" c", {"/bin/prog", "a b", "c"}},
      {"/bin/prog name=\"a b\"", {"/bin/prog", "name=a b"}},
      {"/bin/prog x y z", {"/bin/prog", "x", "y", "z"}},
      {"  a   b ", {"a", "b"}},
      {"a\tb c", {"a\tb", "c"}},  // only the space separates
      {"a \"b c", {"a", "b c"}},  // an open quote runs to the end
      {"a \"\"", {"a", ""}},
      {"\"quo ted\"tail", {"quo ted", "tail"}},
      {"x=\"1 2\"y\"3 4\" z", {"x=1 2y3 4", "z"}},
      {"", {}},
      {"   ", {}},
  };
  // Only a space separates words. A quote groups its text, is removed, and joins the adjacent text
  // into the same word, as in the x= case.
  for (const auto& c : cases) EXPECT_EQ(BuildArgv(c.line), c.words) << c.line;
}

TEST(ProcessCommandLines, PathParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  } cases[] = {
      {"/bin/echo", "echo", "/bin"},
      {"echo", "echo", "echo"},
      {"/echo", "/echo", ""},
      {"/usr/bin/", "bin", "/usr/bin"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetNameOnly(c.path), c.name) << c.path;
    // The cases show a bare name is returned as its own folder, "/echo" keeps its slash with an
    // empty folder, and a trailing slash is dropped before splitting.
    EXPECT_EQ(TrimLastToken(c.path), c.folder) << c.path;
  }
  // Every double quote is removed, not just an outer pair.
  EXPECT_EQ(CleanLiterals("\"a\"b\""), "ab");
}

TEST(ProcessReading, EveryLineEndEndsOneLineAndTheRestFollowsTheEnd) {
  ProcessRec r;  // not launched: the buffer alone
  r.pending = "a\rb\nc\r\nd\r\r\ne\n\nf";
  r.running = true;
  // terminalDone is set by hand because no launch fed the buffer. With running still true, the
  // unterminated "f" is held back as the first loop shows.
  r.terminalDone = true;
  std::vector<std::string> lines;
  std::string line;
  while (ProcessReadLn(&r, line)) lines.push_back(line);
  // Tracing the buffer: "d\r\r\n" gives only "d" and "e\n\n" gives only "e", so one line end
  // absorbs the ending that directly follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "e"}))
      << "LF then LF: the optional LF after a line end is taken";
  r.running = false;  // after the end the unterminated rest is a line
  ASSERT_TRUE(ProcessReadLn(&r, line));
  EXPECT_EQ(line, "f");
  EXPECT_FALSE(ProcessReadLn(&r, line));
}

TEST(ProcessReading, NilRecordsAreHarmless) {
  std::string line;
  EXPECT_FALSE(ProcessReadLn(nullptr, line));
  EXPECT_EQ(ProcessRead(nullptr), "");
  EXPECT_FALSE(ProcessRunning(nullptr));
  EXPECT_EQ(ProcessResult(nullptr), -1);
  ProcessPoll(nullptr);
  ProcessTerminate(nullptr);
  ProcessWrite(nullptr, "x");
  ProcessPtr none = nullptr;
  ProcessDispose(none);
  EXPECT_EQ(ProcessLaunch("   ", false, 0), nullptr);
  // CaptureStdout is gtest's internal API for collecting what a call prints.
  testing::internal::CaptureStdout();
  DoProcessTimer(nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timer with nil userData!!! *********\n");
}

// --- Polling ---------------------------------------------------------------------------

class ProcessTimerTest : public ::testing::Test {
 protected:
  // With the virtual clock, poll timers fire only when the test advances it.
  void SetUp() override { HeadlessUseVirtualClock(true); }
  void TearDown() override { HeadlessUseVirtualClock(false); }
};

TEST_F(ProcessTimerTest, EchoDeliversItsLineThenItsEndFromTheTimer) {
  Seen seen;
  seen.disposeOnDone = true;  // the done callback may dispose the record
  ProcessPtr p = Start("/bin/echo hello", seen, true);
  pid_t pid = p->pid;
  // The child has both written and ended before the clock moves, so one timer firing sees the line
  // and the end together.
  WaitExited(p);
  HeadlessAdvanceClock(0.9);
  EXPECT_TRUE(seen.data.empty()) << "the first poll comes after one second";
  // 0.9 plus 0.2 passes the one second at which the first poll fires.
  HeadlessAdvanceClock(0.2);
  EXPECT_EQ(seen.data, std::vector<std::string>{"hello"});
  EXPECT_EQ(seen.dones, 1);
  EXPECT_FALSE(seen.killed);
  EXPECT_EQ(seen.status, 0);
  EXPECT_EQ(seen.record, nullptr);
  // The done callback disposed the record, and the child was reaped along the way.
  EXPECT_TRUE(Reaped(pid));
  HeadlessAdvanceClock(1.0);  // the timer is gone with the record
  EXPECT_EQ(seen.dones, 1);
}

TEST(ProcessPolling, AProgramThatCannotRunSaysFailedAndEndsWith32512) {
  std::string dir = TempDir();
  std::string plain = dir + "/not-executable";
  // No chmod follows, so the file lacks execute permission and cannot run, like the missing path.
  std::ofstream(plain) << "echo no\n";
  for (std::string line : {std::string("/nonexistent/program arg"), plain}) {
    Seen seen;
    ProcessPtr p = Start(line, seen);
    WaitExited(p);
    PollToEnd(p, seen);
    EXPECT_EQ(seen.data, std::vector<std::string>{"Failed!"}) << line;
    // 32512 is 127 * 256, the same status layout as 3 * 256 for exit 3 below.
    EXPECT_EQ(seen.status, 32512) << line;
    EXPECT_EQ(ProcessResult(p), 32512);
    ProcessDispose(p);
  }
}

// A bare interpreter name ("php") never runs a file of that name planted in
// the current folder or reached through an empty PATH entry: only PATH's
// absolute folders are searched.
TEST(ProcessPolling, ABareNameRunsFromPathNeverFromTheCurrentFolder) {
  const std::string dir = TempDir();
  const std::string planted = dir + "/qvplanted";
  std::ofstream(planted) << "#!/bin/sh\necho planted\n";
  chmod(planted.c_str(), 0755);
  // Saved so the working folder can be restored at the end of the test.
  char previous[PATH_MAX] = {0};
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  // The empty entry and "." are both in front, so either would find the planted file if relative
  // entries were searched.
  setenv("PATH", (":.:" + oldPath).c_str(), 1);
  EXPECT_EQ(FindProgramPath("qvplanted"), "");
  // A name containing a slash is returned as given, without searching.
  EXPECT_EQ(FindProgramPath("./qvplanted"), "./qvplanted");
  const std::string sh = FindProgramPath("sh");
  EXPECT_FALSE(sh.empty());
  EXPECT_EQ(sh[0], '/');
  Seen seen;
  ProcessPtr p = Start("qvplanted", seen);
  WaitExited(p);
  PollToEnd(p, seen);
  EXPECT_EQ(seen.data, std::vector<std::string>{"Failed!"});
  ProcessDispose(p);
  Seen echo;
  p = Start("echo found", echo);
  WaitExited(p);
  PollToEnd(p, echo);
  // echo is found through PATH's absolute folders.
  EXPECT_EQ(echo.data, std::vector<std::string>{"found"});
  ProcessDispose(p);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(chdir(previous), 0);
}

TEST(ProcessPolling, OnePollDeliversAtMostSixLines) {
  Seen seen;
  ProcessPtr p = Start("/bin/sh -c \"for i in 1 2 3 4 5 6 7 8 9 10; do echo line$i; done\"", seen);
  WaitExited(p);
  // Ten lines are already waiting, yet one poll hands out six and reports no end.
  ProcessPoll(p);
  EXPECT_EQ(seen.data.size(), 6u);
  EXPECT_EQ(seen.dones, 0);
  // The second poll delivers the remaining four lines and then the end.
  ProcessPoll(p);
  ASSERT_EQ(seen.data.size(), 10u);
  EXPECT_EQ(seen.data[9], "line10");
  EXPECT_EQ(seen.dones, 1);
  ProcessDispose(p);
}

TEST(ProcessPolling, OutputJustBeforeTheEndIsDeliveredBeforeTheEnd) {
  // An unterminated last line, and a CR LF ending (the terminal makes
  // it CR CR LF): both arrive, then the end, in one poll.
  Seen seen;
  // BuildArgv strips the double quotes, and printf turns the escapes into CR LF.
  ProcessPtr p = Start("/usr/bin/printf \"a\\r\\nb\"", seen);
  WaitExited(p);
  ProcessPoll(p);
  EXPECT_EQ(seen.data, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(seen.dones, 1);
  ProcessDispose(p);
}

TEST(ProcessPolling, ChunkModeHandsOutWhatWasRead) {
  Seen seen;
  ProcessPtr p = Start("/bin/echo one two", seen);
  ProcessSetLineBuffering(p, false);
  WaitExited(p);
  PollToEnd(p, seen);
  std::string all;
  // Only the concatenation is checked, because how the output splits into chunks is not fixed.
  for (auto& chunk : seen.data) all += chunk;
  EXPECT_EQ(all, "one two\r\n");  // the terminal turns LF into CR LF
  ProcessDispose(p);
}

TEST(ProcessPolling, APromptWithoutLineEndIsDeliveredOnceThenInputIsAnswered) {
  for (bool withCallback : {true, false}) {
    Seen seen;
    ProcessPtr p = Start("/bin/sh -c \"printf 'ftp> '; read x; echo got $x\"", seen);
    ProcessSetPrompt(p, "ftp> ", withCallback ? OnPrompt : nullptr);
    // The loop stops at the first sign of the prompt, whether it arrives as a prompt callback or
    // as data.
    for (int i = 0; i < 100000 && seen.prompts == 0 && seen.data.empty(); ++i) {
      ProcessWaitForOutput(p, 100);
      ProcessPoll(p);
    }
    if (withCallback) {
      EXPECT_EQ(seen.prompts, 1);
      EXPECT_TRUE(seen.data.empty());
    } else {
      // Without a prompt callback the prompt text arrives as ordinary data.
      EXPECT_EQ(seen.data, std::vector<std::string>{"ftp> "});
    }
    ProcessPoll(p);  // the prompt was emptied: no second delivery
    EXPECT_EQ(seen.prompts + int(seen.data.size()), 1);
    // The answer lets the shell's read return, so it prints "got abc" and exits 0.
    ProcessWriteLn(p, "abc");
    PollToEnd(p, seen);
    // Only the last line is checked, so any earlier output does not matter.
    EXPECT_EQ(seen.data.back(), "got abc");
    EXPECT_EQ(seen.status, 0);
    ProcessDispose(p);
  }
}

TEST(ProcessPolling, ExitCodesAndSignalsReachTheEnd) {
  struct Case {
    const char* line;
    SInt16 status;
  } cases[] = {
      {"/bin/sh -c \"exit 3\"", 3 * 256},
      {"/bin/sh -c \"kill -TERM $$\"", SIGTERM},
  };
  for (const auto& c : cases) {
    Seen seen;
    ProcessPtr p = Start(c.line, seen);
    PollToEnd(p, seen);
    EXPECT_EQ(seen.status, c.status) << c.line;
    EXPECT_FALSE(seen.killed);
    ProcessDispose(p);
  }
}

TEST(ProcessPolling, AChildThatClosesItsOutputEarlyEndsCleanly) {
  Seen seen;
  // The child closes stdout and stderr and then waits for input, so the terminal reaches its end
  // while the process still runs.
  ProcessPtr p = Start("/bin/sh -c \"exec >&- 2>&-; read x\"", seen);
  for (int i = 0; i < 1000 && !p->terminalDone; ++i) {
    ProcessWaitForOutput(p, 100);
    ProcessPoll(p);
  }
  // The terminal ending alone reports no end. Only the empty line, which releases the read, lets
  // the shell exit 0.
  EXPECT_TRUE(ProcessRunning(p));
  EXPECT_EQ(seen.dones, 0);
  ProcessWriteLn(p, "");
  PollToEnd(p, seen);
  EXPECT_EQ(seen.dones, 1);
  EXPECT_EQ(seen.status, 0);
  ProcessDispose(p);
}

// --- Termination, input, descriptors ------------------------------------------------------

TEST_F(ProcessTimerTest, TerminateKillsTheWholeGroupOnceAndRemovesTheTimer) {
  Seen seen;
  // The shell's child (sleep) holds the terminal too; it must go as well.
  ProcessPtr p = Start("/bin/sh -c \"sleep 1000; echo never\"", seen, true);
  pid_t pid = p->pid;
  // One MiB that sh never reads: the write has to return anyway, or Terminate below would never
  // run.
  ProcessWrite(p, std::string(1 << 20, 'x'));  // nobody reads it: must not block
  ProcessTerminate(p);
  // Terminate reports the end at once with killed set, and status 0 rather than a signal number.
  EXPECT_EQ(seen.dones, 1);
  EXPECT_TRUE(seen.killed);
  EXPECT_EQ(seen.status, 0);
  EXPECT_EQ(p->pollTimer, nullptr);
  EXPECT_FALSE(ProcessRunning(p));
  EXPECT_TRUE(Reaped(pid));
  // Once the whole group is gone nobody holds the terminal: it hangs up.
  struct pollfd fd = {p->terminal, POLLIN, 0};
  // Waits up to 60000 ms for the hang-up, which shows sleep was killed along with the shell.
  ASSERT_EQ(poll(&fd, 1, 60000), 1);
  EXPECT_TRUE(fd.revents & POLLHUP);
  HeadlessAdvanceClock(2.0);
  // A manual poll after the timer was removed must not report the end a second time.
  ProcessPoll(p);
  EXPECT_EQ(seen.dones, 1) << "no second end";
  ProcessDispose(p);
}

TEST(ProcessInput, WritingToAChildThatHasGoneDoesNotKillTheProgram) {
  Seen seen;
  ProcessPtr p = Start("/bin/true", seen);
  WaitExited(p);  // ended, not yet seen: the write meets a closed pipe
  ProcessWrite(p, std::string(200000, 'y'));
  ProcessWriteLn(p, "more");
  PollToEnd(p, seen);
  EXPECT_EQ(seen.status, 0);
  ProcessDispose(p);
}

TEST(ProcessDescriptors, ChildrenInheritNoneAndDisposeClosesTheirs) {
  const int before = OpenDescriptors();
  int stray = open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(stray, 0);
  Seen first;
  ProcessPtr a = Start("/bin/cat", first);
  std::string probe = "/bin/sh -c \"for f in " + std::to_string(a->terminal) + " " + std::to_string(a->input) +
                      " " + std::to_string(stray) + "; do [ -e /proc/self/fd/$f ] && echo open $f; done; echo end\"";
  StringArr lines = ProcessLaunchToStringArr(probe);
  EXPECT_EQ(lines, StringArr{"end"});
  ProcessDispose(a);
  close(stray);
  for (int i = 0; i < 5; ++i) {
    Seen seen;
    ProcessPtr p = Start("/bin/echo x", seen);
    PollToEnd(p, seen);
    ProcessDispose(p);
  }
  // Equal counts mean disposing cat and five finished runs left no descriptor open.
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ProcessDescriptors, DisposingARunningChildKillsAndReapsIt) {
  Seen seen;
  ProcessPtr p = Start("/bin/sleep 1000", seen);
  pid_t pid = p->pid;
  ProcessDispose(p);
  // The record is nulled through the reference.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(seen.dones, 1);
  // Disposing a live child still reports the end, marked as killed.
  EXPECT_TRUE(seen.killed);
  EXPECT_TRUE(Reaped(pid));
}

TEST(ProcessDescriptors, ARecordDisposedFromItsDataCallbackIsFreedAfterThePoll) {
  struct Disposer {
    static void Data(const std::string&, void* user) {
      auto* self = static_cast<Disposer*>(user);
      ++self->lines;
      ProcessDispose(self->record);
    }
    ProcessPtr record = nullptr;
    int lines = 0;
  } disposer;
  // Three lines are ready, but the data callback disposes the record on the first one.
  disposer.record = ProcessLaunch("/bin/sh -c \"echo 1; echo 2; echo 3\"", false, 0);
  ASSERT_NE(disposer.record, nullptr);
  ProcessSetCallbacks(disposer.record, Disposer::Data, nullptr, &disposer);
  ProcessPtr p = disposer.record;
  WaitExited(p);
  // p still holds the old address and is not used after this call.
  ProcessPoll(p);  // stops after the first line; the record is freed on return
  EXPECT_EQ(disposer.lines, 1);
  EXPECT_EQ(disposer.record, nullptr);
}

// --- Blocking runs ---------------------------------------------------------------------------

TEST(ProcessBlocking, ToStringArrKeepsEveryLineOfALargeOutputInOrder) {
  StringArr lines = ProcessLaunchToStringArr("/bin/sh -c \"seq 1 20000; printf tail\"");
  // 20000 numbered lines plus the unterminated "tail" make 20001 entries, all kept in order.
  ASSERT_EQ(lines.size(), 20001u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[19999], "20000");
  EXPECT_EQ(lines[20000], "tail");
  EXPECT_TRUE(ProcessLaunchToStringArr("/bin/true").empty());
  EXPECT_EQ(ProcessLaunchToStringArr("/nonexistent/x"), StringArr{"Failed!"});
}

TEST(ProcessBlocking, SilentRunsToTheEndAndAChildReadingInputGetsEndOfFile) {
  std::string dir = TempDir();
  std::string mark = dir + "/mark";
  // The child reads from its input; the call returns only after the child has run to the end,
  // since the mark file already exists.
  ProcessLaunchSilent("/bin/sh -c \"read x; echo done > " + mark + "\"");
  std::ifstream in(mark);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "done");
}

TEST(ProcessBlocking, AProgramInsideABundleRunsFromItsOwnFolder) {
  std::string dir = TempDir();
  std::string bundle = dir + "/Tool.app/Contents/MacOS";
  ASSERT_EQ(system(("mkdir -p " + bundle).c_str()), 0);
  // A script inside a .app/Contents/MacOS folder runs with that folder as its working folder. One
  // placed elsewhere keeps the test's own working folder.
  for (const std::string& folder : {bundle, dir}) {
    std::string script = folder + "/where";
    std::ofstream(script) << "#!/bin/sh\npwd\n";
    chmod(script.c_str(), 0755);
    StringArr lines = ProcessLaunchToStringArr(script);
    ASSERT_EQ(lines.size(), 1u);
    // Both sides are resolved, so a symlinked temp folder still compares equal.
    EXPECT_EQ(RealPath(lines[0]), RealPath(folder == bundle ? bundle : "."));
  }
}

// --- Shell commands ------------------------------------------------------------------------------

std::string Text(CFStringRef s) {
  // A UTF-16 unit never needs more than 4 UTF-8 bytes, and the extra byte holds the NUL. strlen
  // then trims the unused tail.
  std::string out(size_t(CFStringGetLength(s)) * 4 + 1, '\0');
  CFStringGetCString(s, out.data(), CFIndex(out.size()), kCFStringEncodingUTF8);
  out.resize(std::strlen(out.c_str()));
  return out;
}

TEST(ShellCommands, ReadShellTakesAtMost255BytesUpToANul) {
  EXPECT_EQ(ReadShell("printf 'ab\\n'").str(), "ab\n");
  // The read stops at the NUL byte, and 1000 z's are cut to 255.
  EXPECT_EQ(ReadShell("printf 'a\\000b'").str(), "a");
  EXPECT_EQ(ReadShell("head -c 1000 /dev/zero | tr '\\0' z").len(), 255);
  EXPECT_TRUE(ReadShell("true").empty());
  std::string dir = TempDir();
  DoShellCommand("echo hi > " + dir + "/done");
  // The file exists as soon as DoShellCommand returns, so the command has finished by then.
  EXPECT_TRUE(std::ifstream(dir + "/done").good());
}

TEST(ShellCommands, OutputIsUTF8WhenValidAndMacRomanOtherwise) {
  struct Case {
    const char* command;
    const char* expected;  // UTF-8
  } cases[] = {
      {"printf 'caf\\303\\251\\n'", "caf\xc3\xa9\n"},
      {"printf 'caf\\351'", "caf\xc3\x88"},  // 0xE9 is a capital E with grave in Mac Roman
      {"true", ""},
  };
  for (const auto& c : cases) {
    CFMutableStringRef s = ReadShellOutput(c.command);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Text(s), c.expected) << c.command;
    CFRelease(s);
  }
  CFMutableStringRef big = ReadShellOutput("seq 1 30000");
  // Every character is ASCII, so length counts bytes: 9×2 + 90×3 + 900×4 + 9000×5 + 20001×6 =
  // 168894.
  EXPECT_EQ(CFStringGetLength(big), 168894);  // every piece kept
  CFRelease(big);
}

}  // namespace
