/*
 * Checks the file layer end to end inside a scratch folder: FSRefs made from paths and back, the
 * registry that keeps an item's id through renames, moves, restarts and other processes, catalog
 * information, names, forks, listings, FSSpecs, URLs and date conversions. FilesTest gives each
 * test its own registry file by pointing XDG_STATE_HOME into the scratch folder and reloading, and
 * its Ref and PathOf helpers go from a path to an FSRef and back. Most registry checks run twice,
 * once in the running process and once after files::RegistryReload, which plays the part of the
 * next run. The multi-process tests fork; a child reports through its exit status and, where it
 * must hand FSRefs back, through a SharedRefs mapping.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "CFString.h"
#include "CFURL.h"
#include "Files.h"
#include "FilesInternal.h"
#include "FileBytes.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// A length-prefixed literal: "\x03abc"_s.
ConstStr255Param operator""_s(const char* s, size_t) { return reinterpret_cast<ConstStr255Param>(s); }

// Converts UTF-8 to UTF-16 code units by way of a CFString, so a character outside the basic plane
// comes out as a surrogate pair; the vector is sized by the CFString's length in units, for
// example "a" plus one emoji gives three units.
std::vector<UniChar> U(const char* utf8) {
  CFStringRef s = CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
  std::vector<UniChar> units(size_t(CFStringGetLength(s)));
  CFStringGetCharacters(s, CFRangeMake(0, CFIndex(units.size())), units.data());
  CFRelease(s);
  return units;
}

// Turns an HFSUniStr255 into UTF-8 for comparing names; a name that cannot be converted, or needs
// more than the 1024-byte buffer, comes back as "?" so the comparison fails instead of the helper.
std::string NameOf(const HFSUniStr255& name) {
  CFStringRef s = CFStringCreateWithCharacters(nullptr, name.unicode, name.length);
  char buf[1024];
  bool ok = s && CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
  if (s) CFRelease(s);
  return ok ? buf : "?";
}

// The buffer allows four bytes per UTF-16 unit plus the terminator, an upper bound on the UTF-8
// any unit can need, and is then cut at the first NUL; a null string and a failed conversion give
// marker texts that no expected URL can equal.
std::string UTF8(CFStringRef string) {
  if (string == nullptr) return "(nil)";
  std::string out(size_t(CFStringGetLength(string)) * 4 + 1, '\0');
  if (!CFStringGetCString(string, out.data(), CFIndex(out.size()), kCFStringEncodingUTF8)) return "(unconvertible)";
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Fixture over a scratch folder named "files"; dir and P() come from ScratchDirTest, and every
// test starts with a registry of its own.
class FilesTest : public ScratchDirTest {
 protected:
  FilesTest() : ScratchDirTest("files") {}
  void SetUp() override {
    ScratchDirTest::SetUp();
    // Stops before touching the environment when the scratch folder could not be set up, since the
    // state folder below lives inside dir.
    if (HasFatalFailure()) return;
    // Each test keeps its own registry file.
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    // Reloads after the environment change so the registry works from this test's state folder,
    // not from whatever an earlier test left.
    files::RegistryReload();
  }
  void TearDown() override {
    // Drops any hash override a test installed, so the next test hashes names the usual way.
    files::RegistrySetHashForTesting(nullptr);
    std::error_code ec;
    // Gives the owner full rights on dir again before the base teardown, in case a test locked
    // part of it; the error_code form keeps this from throwing when dir is already gone.
    fs::permissions(dir, fs::perms::owner_all, ec);
    ScratchDirTest::TearDown();
  }

  // Records a non-fatal failure naming the path when it cannot be made into a ref; the test goes
  // on with whatever the call left in ref, so later checks on it fail as well.
  FSRef Ref(const std::string& path) {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
    return ref;
  }

  // Returns an empty string on any error; callers that need to tell which error pass status, as
  // the deleted-item checks do with fnfErr.
  std::string PathOf(const FSRef& ref, OSStatus* status = nullptr) {
    UInt8 buf[4096];
    OSStatus err = FSRefMakePath(&ref, buf, sizeof buf);
    if (status) *status = err;
    return err == noErr ? reinterpret_cast<char*>(buf) : "";
  }
};

// ---------------------------------------------------------------------------
// References

TEST_F(FilesTest, SamePathGivesSameRefAndPathsAreCleaned) {
  fs::create_directory(P("d"));
  WriteFile(P("d/f.txt"), "abc");
  WriteFile(P("g.txt"), "");
  FSRef a = Ref(P("d/f.txt"));
  // Doubled slashes, "." and a ".." over a folder that does not even exist are removed as text,
  // and the result must be the very same ref byte for byte as the plain path's.
  FSRef b = Ref(dir + "//d/./x/../f.txt");
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(FSCompareFSRefs(&a, &b), noErr);
  EXPECT_EQ(PathOf(a), P("d/f.txt"));

  FSRef g = Ref(P("g.txt"));
  // Refs of two different items compare as diffRefNumErr; a zero-filled ref is refused with
  // errFSBadFSRef whichever side it is on.
  EXPECT_EQ(FSCompareFSRefs(&a, &g), diffRefNumErr);
  FSRef zero{};
  EXPECT_EQ(FSCompareFSRefs(&zero, &zero), errFSBadFSRef);
  EXPECT_EQ(FSCompareFSRefs(&a, &zero), errFSBadFSRef);

  Boolean isDir = false;
  FSRef d;
  // A trailing slash is accepted, isDir reports a folder, and the path made back from the ref has
  // no trailing slash.
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((P("d") + "/").c_str()), &d, &isDir), noErr);
  EXPECT_TRUE(isDir);
  EXPECT_EQ(PathOf(d), P("d"));
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(P("missing").c_str()), &d, nullptr), fnfErr);

  // A relative path is taken from the working folder.
  char cwd[4096];
  // The working folder is saved so it can be put back right after the relative lookup, keeping
  // later relative paths in this process unaffected.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(P("d").c_str()), 0);
  FSRef rel = Ref("f.txt");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(FSCompareFSRefs(&rel, &a), noErr);

  UInt8 tiny[8];
  // Eight bytes cannot hold the path, so the call fails with paramErr rather than returning a
  // cut-off path.
  EXPECT_EQ(FSRefMakePath(&a, tiny, sizeof tiny), paramErr);
}

TEST_F(FilesTest, RefsSurviveARestartAndADamagedRegistryFile) {
  fs::create_directory(P("d"));
  WriteFile(P("d/f"), "x");
  WriteFile(P("d/m"), "y");
  FSRef f = Ref(P("d/f")), d = Ref(P("d")), m = Ref(P("d/m"));
  FSRef stored;
  // An FSRef is plain bytes: this copy, kept apart from the registry, must still resolve after the
  // reload below.
  std::memcpy(&stored, &f, sizeof f);  // as a preference would keep it
  std::vector<UniChar> n = U("n"), o = U("o");
  // Renaming m appends a move record; the reload that follows shows f and d resolve without one
  // while m needs it.
  ASSERT_EQ(FSRenameUnicode(&m, n.size(), n.data(), 0, nullptr), noErr);

  files::RegistryReload();
  EXPECT_EQ(PathOf(stored), P("d/f"));
  EXPECT_EQ(PathOf(d), P("d"));
  EXPECT_EQ(PathOf(m), P("d/n"));

  // A writer that died mid-record leaves a damaged tail: what came before
  // still resolves, and records written after it are not lost.
  {
    // Appends a record cut short with no newline, as a writer dying mid-record would leave it.
    std::ofstream out(files::RegistryFilePath(), std::ios::app | std::ios::binary);
    out << "M 12 /trunc";
  }
  files::RegistryReload();
  EXPECT_EQ(PathOf(m), P("d/n"));
  // This rename's record lands after the damaged tail; finding d/o after the next reload shows
  // reading goes past the damage.
  ASSERT_EQ(FSRenameUnicode(&m, o.size(), o.data(), 0, nullptr), noErr);
  files::RegistryReload();
  EXPECT_EQ(PathOf(m), P("d/o"));

  // A file that is no registry at all is replaced, not trusted: the moves
  // it held are lost, and paths still lead to their items.
  WriteFile(files::RegistryFilePath(), "garbage\n\x01\x02");
  // The garbage file is replaced on reload, so m's rename record is gone and its ref leads to d/m,
  // which no longer exists, giving fnfErr; f never moved and still resolves, and the new file
  // starts with the registry's header line.
  files::RegistryReload();
  OSStatus status;
  PathOf(m, &status);
  EXPECT_EQ(status, fnfErr);
  EXPECT_EQ(PathOf(stored), P("d/f"));
  FSRef again = Ref(P("d/f"));
  EXPECT_EQ(FSCompareFSRefs(&f, &again), noErr);
  EXPECT_EQ(ReadFile(files::RegistryFilePath()).rfind("QuorvelFileReferences ", 0), 0u);
}

// FSRefs that a child process hands back (memory shared across fork).
class SharedRefs {
 public:
  // Maps room for count FSRefs as anonymous shared memory; MAP_SHARED keeps the pages shared after
  // fork, so refs a child writes are seen by the parent. A failed mapping leaves refs_ null and
  // ok() false, and operator[] does no check, so callers test ok() first.
  explicit SharedRefs(size_t count) : size_(count * sizeof(FSRef)) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    refs_ = p == MAP_FAILED ? nullptr : static_cast<FSRef*>(p);
  }
  // Unmaps only a mapping that was made.
  ~SharedRefs() {
    if (refs_ != nullptr) munmap(refs_, size_);
  }
  // Copying is deleted so two objects can never unmap the same pages.
  SharedRefs(const SharedRefs&) = delete;
  bool ok() const { return refs_ != nullptr; }
  FSRef& operator[](size_t i) { return refs_[i]; }

 private:
  // The byte length mapped, needed again by munmap.
  size_t size_;
  FSRef* refs_;
};

// The other program of the tests below: runs body in a child process and
// waits for it. No gtest assertions in there; body says whether it went well.
template <typename Body>
bool InChild(Body body) {
  // A failed fork counts as a failed child.
  pid_t pid = fork();
  if (pid < 0) return false;
  // _exit ends the child without running the parent's exit handlers or flushing the output buffers
  // it copied, so only the exit status carries the result.
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  // Only a normal exit with status 0 is success; a crash, a signal or a lost wait all count as
  // failure.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ref without gtest assertions, for use in child processes, reporting success as a bool.
bool MakeRefAt(const std::string& path, FSRef* ref) {
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), ref, nullptr) == noErr;
}

TEST_F(FilesTest, RegistryIsSharedByThreadsAndProcesses) {
  fs::create_directory(P("child"));
  fs::create_directory(P("parent"));
  for (int i = 0; i < 50; ++i) {
    WriteFile(P("child/") + std::to_string(i), "");
    WriteFile(P("parent/") + std::to_string(i), "");
  }
  // This program first sees the registry while its file is still empty (an
  // FSRef needs no record to resolve); another one then writes the file's
  // first records, and goes on writing while this one's threads rename
  // items of their own.
  FSRef early = Ref(P("parent/0"));
  // With the file removed and the registry reloaded, the early ref has no record behind it and
  // still resolves to parent/0.
  fs::remove(files::RegistryFilePath());
  files::RegistryReload();
  EXPECT_EQ(PathOf(early), P("parent/0"));

  // The child fills these 50 slots with refs to its renamed items so the parent can check them
  // after it exits.
  SharedRefs childRefs(50);
  ASSERT_TRUE(childRefs.ok());
  // The pipe tells the parent when the child is halfway through, so the parent's threads start
  // renaming while the child is still appending records.
  int halfway[2];
  ASSERT_EQ(pipe(halfway), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child keeps only the write end; any failure ends it with status 1, which the parent's
    // waitpid check turns into a test failure.
    close(halfway[0]);
    for (int i = 0; i < 50; ++i) {
      std::vector<UniChar> name = U(("r" + std::to_string(i)).c_str());
      if (!MakeRefAt(P("child/") + std::to_string(i), &childRefs[i]) ||
          FSRenameUnicode(&childRefs[i], name.size(), name.data(), 0, nullptr) != noErr)
        _exit(1);
      // After the 25th rename, indices 0 to 24, the child sends one byte.
      if (i == 24 && write(halfway[1], "h", 1) != 1) _exit(1);
    }
    _exit(0);
  }
  // The parent closes its write end so that if the child dies before sending, read returns 0
  // instead of blocking forever, and the assertion fails.
  close(halfway[1]);
  char c;
  ASSERT_EQ(read(halfway[0], &c, 1), 1);
  close(halfway[0]);
  std::vector<FSRef> parentRefs(50);
  std::vector<std::thread> threads;
  // Four threads take every fourth index, t, t+4, t+8 and so on, so the 50 indices are split with
  // none shared; parentRefs is sized up front, so threads write distinct elements and nothing
  // reallocates.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t, &parentRefs] {
      for (int i = t; i < 50; i += 4) {
        parentRefs[i] = Ref(P("parent/") + std::to_string(i));
        std::vector<UniChar> name = U(("r" + std::to_string(i)).c_str());
        EXPECT_EQ(FSRenameUnicode(&parentRefs[i], name.size(), name.data(), 0, nullptr), noErr);
        // Each thread checks its rename at once, while the other threads and the child may still
        // be writing.
        EXPECT_EQ(PathOf(parentRefs[i]), P("parent/r") + std::to_string(i));
      }
    });
  for (auto& th : threads) th.join();
  int childStatus = 0;
  // The child must have exited cleanly before its refs in the shared mapping are trusted.
  ASSERT_EQ(waitpid(pid, &childStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0);

  // Both programs' moves hold here, before and after a restart.
  for (int round = 0; round < 2; ++round) {
    // Round 0 checks this process after both have written; round 1 repeats after a reload, from
    // the file alone; early must follow parent/0's rename although it was made before the file
    // existed.
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(PathOf(childRefs[i]), P("child/r") + std::to_string(i)) << "round " << round;
      EXPECT_EQ(PathOf(parentRefs[i]), P("parent/r") + std::to_string(i)) << "round " << round;
    }
    EXPECT_EQ(PathOf(early), P("parent/r0"));
    files::RegistryReload();
  }
}

TEST_F(FilesTest, RenamesAndNewItemsOfAnotherProcessAreSeen) {
  // This program knows "a"; another one renames it to "b" and puts a new
  // item at "a", and does the same with "c", which this one never saw.
  WriteFile(P("a"), "1");
  WriteFile(P("c"), "2");
  FSRef a = Ref(P("a"));
  std::vector<UniChar> b = U("b"), d = U("d");
  // Three slots: the child's ref to c, and its refs to the new items it puts at a and c.
  SharedRefs child(3);
  ASSERT_TRUE(child.ok());
  // The child works on a copy of the parent's ref to a made before fork, renames a to b and c to
  // d, then creates new files at a and c.
  ASSERT_TRUE(InChild([&] {
    if (!MakeRefAt(P("c"), &child[0])) return false;
    if (FSRenameUnicode(&a, b.size(), b.data(), 0, nullptr) != noErr ||
        FSRenameUnicode(&child[0], d.size(), d.data(), 0, nullptr) != noErr)
      return false;
    WriteFile(P("a"), "3");
    WriteFile(P("c"), "4");
    return MakeRefAt(P("a"), &child[1]) && MakeRefAt(P("c"), &child[2]);
  }));
  // In round 0 the parent has not reloaded, so it learns the child's moves only from what the
  // child left on disk; round 1 repeats after a reload.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(PathOf(a), P("b")) << "round " << round;
    FSRef newA = Ref(P("a")), newC = Ref(P("c"));
    // The new items at the old paths must equal the refs the child made for them, not the items
    // that moved away.
    EXPECT_EQ(FSCompareFSRefs(&newA, &child[1]), noErr);
    EXPECT_EQ(FSCompareFSRefs(&newC, &child[2]), noErr);
    EXPECT_EQ(PathOf(child[0]), P("d"));
    files::RegistryReload();
  }
}

TEST_F(FilesTest, AMoveIsInTheRegistryFileBeforeTheItemMoves) {
  // Another process that finds the item at its new place must find the
  // record too; a move that fails leaves the file as it was, and this
  // process and a fresh one agree where the item is.
  struct Case {
    const char* to;
    bool succeeds;
    const char* after;
  };
  // The move to b succeeds; the move to "taken" fails because the action returns false without
  // renaming, so the item stays at a.
  const Case cases[] = {{"b", true, "b"}, {"taken", false, "a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // Clears what the previous case left so each case starts with the item at a.
    fs::remove_all(P("a"));
    fs::remove_all(P("b"));
    WriteFile(P("a"), "1");
    WriteFile(P("taken"), "2");
    FSRef a = Ref(P("a"));
    const std::string registry = files::RegistryFilePath();
    const auto before = fs::file_size(registry);
    std::uintmax_t during = 0;
    // RegistryMove calls the action to do the real move; measuring the file inside the action
    // shows what was written before the item moved.
    files::RegistryMove(P("a"), P(c.to), [&] {
      during = fs::file_size(registry);
      return c.succeeds && std::rename(P("a").c_str(), P(c.to).c_str()) == 0;
    });
    // In both cases the file has grown by the time the action runs: the record comes before the
    // move even when the move then fails.
    EXPECT_GT(during, before);
    // After a failed move the file is no larger than before, so the early record does not survive
    // it.
    EXPECT_EQ(fs::file_size(registry) > before, c.succeeds);
    EXPECT_EQ(PathOf(a), P(c.after));
    const std::string expected = P(c.after);
    // A forked child that reloads from the file alone must find the item where the parent does.
    EXPECT_TRUE(InChild([&] {
      files::RegistryReload();
      UInt8 path[1024];
      return FSRefMakePath(&a, path, sizeof path) == noErr && expected == reinterpret_cast<char*>(path);
    }));
  }
}

TEST_F(FilesTest, UnwrittenRecordsAreWrittenOnceAfterAFork) {
  // A move that cannot reach the file yet (the disk is full) stays with this
  // process; a child forked meanwhile must not write it a second time.
  WriteFile(P("x"), "");
  // x is renamed while records cannot be written; z gives the child something to look up.
  WriteFile(P("z"), "");
  FSRef x = Ref(P("x"));
  struct rlimit old, full;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  full = old;
  // Caps file size at the registry file's present size, so no record can be appended to it.
  full.rlim_cur = rlim_t(fs::file_size(files::RegistryFilePath()));
  std::vector<UniChar> y = U("y");
  // SIGXFSZ is ignored so writing past the cap fails with an error instead of killing the process.
  auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  OSErr err = FSRenameUnicode(&x, y.size(), y.data(), 0, nullptr);
  // The old limit and signal handling are put back before the rename's result is asserted, so a
  // failure cannot leave the process capped.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, oldSignal);
  // The rename itself succeeds; its record stays with this process until it can be written.
  ASSERT_EQ(err, noErr);
  // The child inherits the pending record through fork and does registry work of its own; it must
  // not write that record too.
  ASSERT_TRUE(InChild([&] {
    FSRef z;
    return MakeRefAt(P("z"), &z);
  }));
  // x resolving to y now and after a reload shows the pending record did reach the file.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(PathOf(x), P("y")) << "round " << round;
    files::RegistryReload();
  }
}

TEST_F(FilesTest, NoRewriteComesBetweenAMoveAndItsRecord) {
  // A rewrite of the registry drops the ids of items that are gone, and an
  // item being moved is gone from its old path until its move is recorded:
  // no other process may take the file's lock in between (a second open
  // file stands for the other process).
  WriteFile(P("a"), "");
  FSRef a = Ref(P("a"));
  // Starts true so that a failed rename, which skips the probe, leaves the check below failing.
  bool lockTaken = true;
  files::RegistryMove(P("a"), P("b"), [&] {
    if (rename(P("a").c_str(), P("b").c_str()) != 0) return false;
    // A second open of the file has its own flock lock, so LOCK_NB fails while the registry holds
    // its lock between the move and its record.
    int fd = open(files::RegistryFilePath().c_str(), O_RDONLY | O_CLOEXEC);
    // Failing to open the file counts as the lock being taken, so that case fails the test too.
    lockTaken = fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return true;
  });
  EXPECT_FALSE(lockTaken);
  EXPECT_EQ(PathOf(a), P("b"));
  // A move that did not happen is not recorded.
  files::RegistryMove(P("b"), P("c"), [] { return false; });
  // The action returned false, so no record was written: after a reload the item is still at b.
  files::RegistryReload();
  EXPECT_EQ(PathOf(a), P("b"));
}

TEST_F(FilesTest, RegistryDropsItemsThatAreGone) {
  fs::create_directory(P("many"));
  for (int i = 0; i < 1500; ++i) WriteFile(P("many/") + std::to_string(i), "");
  FSRef many = Ref(P("many"));
  FSIterator it;
  // One bulk request for exactly 1500 items returns them all together with errFSNoMoreItems.
  ASSERT_EQ(FSOpenIterator(&many, kFSIterateFlat, &it), noErr);
  std::vector<FSRef> refs(1500);
  ItemCount n = 0;
  EXPECT_EQ(FSGetCatalogInfoBulk(it, 1500, &n, nullptr, 0, nullptr, refs.data(), nullptr, nullptr),
            errFSNoMoreItems);
  EXPECT_EQ(n, 1500u);
  FSCloseIterator(it);
  // Deletes every item but many/0, leaving 1499 listed refs with nothing behind them.
  for (int i = 1; i < 1500; ++i) fs::remove(P("many/") + std::to_string(i));

  files::RegistryReload();  // the next run rewrites the file without them
  FSRef kept = Ref(P("many/0"));
  EXPECT_EQ(PathOf(kept), P("many/0"));
  std::string file = ReadFile(files::RegistryFilePath());
  // The rewritten file keeps fewer than 20 lines, far fewer than the 1500 items listed, so the
  // gone items left no records.
  EXPECT_LT(std::count(file.begin(), file.end(), '\n'), 20);
  OSStatus status;
  // A ref to a deleted item reports fnfErr.
  PathOf(refs[1], &status);
  EXPECT_EQ(status, fnfErr);
}

TEST(FilesPaths, NormalizePathKeepsNormalPathsAndMendsOthers) {
  struct Case {
    std::string path, normal;
  };
  // Names that only contain dots are kept; repeated slashes, a trailing slash and "." are removed;
  // ".." removes the component before it and stays at the root when there is none.
  const Case cases[] = {
      {"/", "/"},
      {"/a/b.php", "/a/b.php"},
      {"/a/.b/..c/c..", "/a/.b/..c/c.."},
      {"//a///b", "/a/b"},
      {"/a/b/", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/../b", "/b"},
      {"/a/b/..", "/a"},
      {"/..", "/"},
      {"/./", "/"},
  };
  for (const Case& c : cases) {
    // Starts with a value the call must overwrite, so a result left untouched is caught.
    std::string out = "stale";
    ASSERT_TRUE(files::NormalizePath(c.path, &out)) << c.path;
    EXPECT_EQ(out, c.normal) << c.path;
  }
  std::string out;
  // An empty path and a path with an embedded NUL are both refused.
  EXPECT_FALSE(files::NormalizePath("", &out));
  EXPECT_FALSE(files::NormalizePath(std::string_view("/a\0b", 4), &out));
  // A relative path stands below the working folder.
  ASSERT_TRUE(files::NormalizePath("x/./y", &out));
  // A relative path is placed under the process's current folder.
  EXPECT_EQ(out, fs::current_path().string() + "/x/y");
}

TEST_F(FilesTest, RefsFollowRenamesAndMoves) {
  fs::create_directories(P("a/sub"));
  fs::create_directory(P("b"));
  WriteFile(P("a/sub/f"), "1");
  FSRef a = Ref(P("a")), sub = Ref(P("a/sub")), f = Ref(P("a/sub/f")), b = Ref(P("b"));

  std::vector<UniChar> g = U("g");
  FSRef renamed;
  // The ref handed back by the rename equals the old one: renaming keeps an item's ref.
  ASSERT_EQ(FSRenameUnicode(&f, g.size(), g.data(), kTextEncodingUnicodeDefault, &renamed), noErr);
  EXPECT_EQ(FSCompareFSRefs(&f, &renamed), noErr);
  EXPECT_EQ(PathOf(f), P("a/sub/g"));

  std::vector<UniChar> e = U("e");
  // Renaming a folder carries the refs of everything below it, two levels deep here.
  ASSERT_EQ(FSRenameUnicode(&a, e.size(), e.data(), 0, nullptr), noErr);
  EXPECT_EQ(PathOf(a), P("e"));
  EXPECT_EQ(PathOf(sub), P("e/sub"));
  EXPECT_EQ(PathOf(f), P("e/sub/g"));

  FSRef moved;
  // The moved folder's ref and the ref handed back compare equal, and f follows it under b.
  ASSERT_EQ(FSMoveObject(&sub, &b, &moved), noErr);
  EXPECT_EQ(PathOf(f), P("b/sub/g"));
  EXPECT_EQ(FSCompareFSRefs(&moved, &sub), noErr);

  // A new item at an old path is another item.
  WriteFile(P("e/sub"), "new");
  // A new file at sub's old path is a different item from the folder that left.
  FSRef newcomer = Ref(P("e/sub"));
  EXPECT_EQ(FSCompareFSRefs(&sub, &newcomer), diffRefNumErr);

  // The renames are in the registry's file too.
  files::RegistryReload();
  // After a reload the refs still resolve, so both the rename and the move were recorded in the
  // file.
  EXPECT_EQ(PathOf(f), P("b/sub/g"));
  EXPECT_EQ(PathOf(a), P("e"));
}

TEST_F(FilesTest, PathsThatKeepTheirIdsWriteNothing) {
  // A tree like a project's: FSRefs for every item, by listing and by path.
  for (int d = 0; d < 30; ++d) {
    // 30 folders, each with a sub folder, and 100 files split evenly between them: 30 top entries,
    // plus 51 and 50 entries per folder, give 30 + 30 × 101 = 3060 listed items.
    fs::create_directories(P("tree/d") + std::to_string(d) + "/sub");
    for (int i = 0; i < 100; ++i)
      WriteFile(P("tree/d") + std::to_string(d) + (i % 2 ? "/sub/f" : "/f") + std::to_string(i), "");
  }
  // tree and all 60 folders under it are collected before listing.
  std::vector<std::string> folders = {P("tree")};
  for (const auto& entry : fs::recursive_directory_iterator(P("tree")))
    if (entry.is_directory()) folders.push_back(entry.path().string());
  std::vector<std::pair<FSRef, std::string>> refs;
  for (const std::string& folder : folders) {
    FSRef folderRef = Ref(folder);
    FSIterator it;
    ASSERT_EQ(FSOpenIterator(&folderRef, kFSIterateFlat, &it), noErr);
    FSRef batch[64];
    HFSUniStr255 names[64];
    ItemCount n = 0;
    OSErr err = noErr;
    while (err == noErr) {
      // The last call can return items together with errFSNoMoreItems, so each batch is added
      // before the loop condition ends it.
      err = FSGetCatalogInfoBulk(it, 64, &n, nullptr, 0, nullptr, batch, nullptr, names);
      for (ItemCount i = 0; i < n; ++i) refs.emplace_back(batch[i], folder + "/" + NameOf(names[i]));
    }
    EXPECT_EQ(err, errFSNoMoreItems);
    FSCloseIterator(it);
  }
  ASSERT_EQ(refs.size(), 3060u);
  // Every 50th item is also looked up by path, which must agree with the listing's ref and write
  // nothing.
  for (size_t i = 0; i < refs.size(); i += 50) Ref(refs[i].second);
  // After a flush the file stays under 64 bytes: items still at the paths their ids came from need
  // no records.
  files::RegistryFlush();
  EXPECT_LT(fs::file_size(files::RegistryFilePath()), 64u);

  // A next run finds them from the FSRefs alone.
  files::RegistryReload();
  // After a reload, every 17th ref resolves from the FSRef alone, and the file has still not
  // grown.
  for (size_t i = 0; i < refs.size(); i += 17) EXPECT_EQ(PathOf(refs[i].first), refs[i].second);
  EXPECT_LT(fs::file_size(files::RegistryFilePath()), 64u);
}

TEST_F(FilesTest, RenamesOntoOtherItemsPathsAndBack) {
  WriteFile(P("a"), "1");
  WriteFile(P("b"), "2");
  FSRef a = Ref(P("a")), b = Ref(P("b"));
  std::vector<UniChar> nameA = U("a"), nameB = U("b"), nameC = U("c"), nameD = U("d");
  // The item from "a" goes to "c"; the one from "b" takes "a", the path
  // whose hash is the first item's id; a new item takes "b".
  ASSERT_EQ(FSRenameUnicode(&a, nameC.size(), nameC.data(), 0, nullptr), noErr);
  // The item from b now stands at "a", whose path hash is the first item's id, while the first
  // item waits at c.
  ASSERT_EQ(FSRenameUnicode(&b, nameA.size(), nameA.data(), 0, nullptr), noErr);
  WriteFile(P("b"), "3");
  FSRef newB = Ref(P("b"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "this run" : "next run");
    EXPECT_EQ(PathOf(a), P("c"));
    EXPECT_EQ(PathOf(b), P("a"));
    EXPECT_EQ(PathOf(newB), P("b"));
    // Lookups by path must give the items by where they are now, not by path hash: the ref made at
    // "a" equals b's and differs from a's.
    FSRef atA = Ref(P("a")), atB = Ref(P("b")), atC = Ref(P("c"));
    EXPECT_EQ(FSCompareFSRefs(&atA, &b), noErr);
    EXPECT_EQ(FSCompareFSRefs(&atC, &a), noErr);
    EXPECT_EQ(FSCompareFSRefs(&atB, &newB), noErr);
    EXPECT_EQ(FSCompareFSRefs(&atB, &b), diffRefNumErr);
    EXPECT_EQ(FSCompareFSRefs(&atA, &a), diffRefNumErr);
    files::RegistryReload();
  }

  // Back where they were, and a new item where the first one waited.
  ASSERT_EQ(FSRenameUnicode(&b, nameD.size(), nameD.data(), 0, nullptr), noErr);
  // b moves on to d and a returns to "a", its own path hash again; the new item at c must not take
  // a's ref.
  ASSERT_EQ(FSRenameUnicode(&a, nameA.size(), nameA.data(), 0, nullptr), noErr);
  WriteFile(P("c"), "4");
  FSRef newC = Ref(P("c"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "this run" : "next run");
    EXPECT_EQ(PathOf(a), P("a"));
    EXPECT_EQ(PathOf(b), P("d"));
    EXPECT_EQ(PathOf(newC), P("c"));
    FSRef atA = Ref(P("a")), atC = Ref(P("c"));
    EXPECT_EQ(FSCompareFSRefs(&atA, &a), noErr);
    EXPECT_EQ(FSCompareFSRefs(&atC, &newC), noErr);
    EXPECT_EQ(FSCompareFSRefs(&atC, &a), diffRefNumErr);
    files::RegistryReload();
  }
}

TEST_F(FilesTest, RewritesDropStaleRecords) {
  // "p" goes away and comes back, "r" moves and is deleted, "t" moves for good.
  for (const char* name : {"p", "r", "t"}) WriteFile(P(name), name);
  FSRef p = Ref(P("p")), r = Ref(P("r")), t = Ref(P("t"));
  // Wraps FSRenameUnicode with a UTF-8 name.
  auto rename = [](FSRef* ref, const char* to) {
    std::vector<UniChar> name = U(to);
    return FSRenameUnicode(ref, name.size(), name.data(), 0, nullptr);
  };
  ASSERT_EQ(rename(&p, "q"), noErr);
  // p ends where it started, so after the rewrite it needs no record.
  ASSERT_EQ(rename(&p, "p"), noErr);
  ASSERT_EQ(rename(&r, "s"), noErr);
  ASSERT_EQ(FSDeleteObject(&r), noErr);
  ASSERT_EQ(rename(&t, "u"), noErr);
  // Before the rewrite the file still holds p's trip through q.
  const std::string before = ReadFile(files::RegistryFilePath());
  EXPECT_NE(before.find(P("q")), std::string::npos);

  files::RegistryReload();  // the next run rewrites the file
  EXPECT_EQ(PathOf(p), P("p"));
  EXPECT_EQ(PathOf(t), P("u"));
  OSStatus status;
  PathOf(r, &status);
  EXPECT_EQ(status, fnfErr);
  const std::string after = ReadFile(files::RegistryFilePath());
  // The rewrite keeps no record naming the paths of p, q, r or s: p is back home and r is deleted.
  for (const char* gone : {"/p ", "/q ", "/r ", "/s "})
    EXPECT_EQ(after.find(dir + gone), std::string::npos) << gone << " in\n" << after;
  // t's move to u is kept, since t's item no longer sits at the path its id came from.
  EXPECT_NE(after.find(P("u")), std::string::npos);
  EXPECT_LT(after.size(), before.size());
  // What is kept still tells a new item at "t" from the one that left.
  WriteFile(P("t"), "new");
  // The kept record lets a new item at t get another ref from the one that moved to u, before and
  // after a reload.
  FSRef newT = Ref(P("t"));
  EXPECT_EQ(FSCompareFSRefs(&newT, &t), diffRefNumErr);
  files::RegistryReload();
  EXPECT_EQ(PathOf(t), P("u"));
  EXPECT_EQ(PathOf(newT), P("t"));
}

TEST_F(FilesTest, CollidingHashesGetIdsOfTheirOwn) {
  // Both the ids and the name hashes of two siblings collide.
  files::RegistrySetHashForTesting([](std::string_view text, UInt64 usual) -> UInt64 {
    // Any text ending in twin1 or twin2, whether a whole path or a name, hashes to 42, so both
    // siblings collide on both hashes; other texts keep the usual hash.
    return text.ends_with("twin1") || text.ends_with("twin2") ? 42 : usual;
  });
  fs::create_directory(P("d"));
  WriteFile(P("d/twin1"), "1");
  WriteFile(P("d/twin2"), "2");
  FSRef one = Ref(P("d/twin1")), two = Ref(P("d/twin2"));
  // Even with colliding hashes the two items get different refs.
  EXPECT_EQ(FSCompareFSRefs(&one, &two), diffRefNumErr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "this run" : "next run");
    EXPECT_EQ(PathOf(two), P("d/twin2"));
    EXPECT_EQ(PathOf(one), P("d/twin1"));
    FSRef again1 = Ref(P("d/twin1")), again2 = Ref(P("d/twin2"));
    EXPECT_EQ(FSCompareFSRefs(&again1, &one), noErr);
    EXPECT_EQ(FSCompareFSRefs(&again2, &two), noErr);
    files::RegistryReload();
  }
  // The chosen id follows its item through a move.
  fs::create_directory(P("e"));
  FSRef e = Ref(P("e"));
  // two moves into e; after a reload its ref still finds it there and one stays in d.
  ASSERT_EQ(FSMoveObject(&two, &e, nullptr), noErr);
  files::RegistryReload();
  EXPECT_EQ(PathOf(two), P("e/twin2"));
  EXPECT_EQ(PathOf(one), P("d/twin1"));
}

TEST_F(FilesTest, DeepPathsAndRecordsOfTheEarlierFormat) {
  // Too deep for an FSRef to lead to it: the path is kept in the file.
  std::string deep = P("x");
  // 24 nested folders below x make a path too deep for an FSRef to lead to.
  for (int i = 0; i < 24; ++i) deep += "/" + std::to_string(i);
  fs::create_directories(deep);
  WriteFile(deep + "/f", "");
  FSRef f = Ref(deep + "/f");
  FSRef x = Ref(P("x"));
  std::vector<UniChar> y = U("y");
  // Renaming x puts f at a new path that can only be found through the path kept in the file.
  ASSERT_EQ(FSRenameUnicode(&x, y.size(), y.data(), 0, nullptr), noErr);
  files::RegistryReload();
  // The expected path swaps the x prefix for y and keeps the 24 nested folders and the file name.
  std::string moved = P("y") + deep.substr(P("x").size()) + "/f";
  EXPECT_EQ(PathOf(f), moved);
  FSRef again = Ref(moved);
  EXPECT_EQ(FSCompareFSRefs(&again, &f), noErr);

  // A file of the earlier format bound every path to its id: ids that are
  // not their path's hash are kept, for the FSRefs stored then.
  WriteFile(P("old"), "");
  // old gets an id that is not its path hash; plain gets exactly its path hash.
  WriteFile(P("plain"), "");
  FSRef plain = Ref(P("plain"));
  UInt64 plainId = 0;
  // Reads bytes 8 to 15 of plain's ref as a big-endian number, giving plain's id.
  for (int i = 8; i < 16; ++i) plainId = (plainId << 8) | plain.hidden[i];
  char hex[32];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(plainId));
  // Writes a version 1 file by hand with one A record per item: old with id 1234 in hex, and plain
  // with its own id, printed as hex too.
  WriteFile(files::RegistryFilePath(), "QuorvelFileReferences 1\nA 1234 1 2 " + std::to_string(P("old").size()) +
                                           " " + P("old") + "\nA " + hex + " 1 2 " +
                                           std::to_string(P("plain").size()) + " " + P("plain") + "\n");
  FSRef stored{};
  // Read the way plainId is read, this ref's id bytes give 0x1234, the id of old's record, as a
  // ref saved under the earlier format would carry it.
  const UInt8 head[16] = {'Q', 'F', 'S', 'R', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
  std::memcpy(stored.hidden, head, sizeof head);
  files::RegistryReload();
  EXPECT_EQ(PathOf(stored), P("old"));
  FSRef old = Ref(P("old"));
  EXPECT_EQ(FSCompareFSRefs(&old, &stored), noErr);
  const std::string file = ReadFile(files::RegistryFilePath());
  // The reload rewrites the file in the new format: old's record stays because its id is not its
  // path's hash, and plain's is dropped because its id is.
  EXPECT_EQ(file.rfind("QuorvelFileReferences 2\n", 0), 0u);
  EXPECT_NE(file.find(P("old")), std::string::npos);
  EXPECT_EQ(file.find(P("plain")), std::string::npos);
}

TEST_F(FilesTest, DeletedItemsGiveFnfErr) {
  WriteFile(P("f"), "x");
  fs::create_directory(P("d"));
  FSRef f = Ref(P("f")), d = Ref(P("d"));
  // Deletes a file and a folder through their refs; each later call on those refs reports fnfErr,
  // a second delete and a fork open included.
  ASSERT_EQ(FSDeleteObject(&f), noErr);
  ASSERT_EQ(FSDeleteObject(&d), noErr);
  OSStatus status;
  PathOf(f, &status);
  EXPECT_EQ(status, fnfErr);
  EXPECT_EQ(FSGetCatalogInfo(&d, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
  EXPECT_EQ(FSDeleteObject(&f), fnfErr);
  FSIORefNum fork;
  EXPECT_EQ(FSOpenFork(&f, 0, nullptr, fsRdPerm, &fork), fnfErr);
}

// ---------------------------------------------------------------------------
// Catalog information

TEST_F(FilesTest, CatalogInfoOfFilesAndFolders) {
  fs::create_directory(P("d"));
  WriteFile(P("d/f.txt"), "hello");
  FSRef d = Ref(P("d")), f = Ref(P("d/f.txt"));

  FSCatalogInfo info{};
  HFSUniStr255 name;
  FSRef parent;
  // Asks for all gettable fields plus name and parent; a five-byte file reports a data size of 5
  // and is no directory.
  ASSERT_EQ(FSGetCatalogInfo(&f, kFSCatInfoGettableInfo, &info, &name, nullptr, &parent), noErr);
  EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_EQ(info.dataLogicalSize, 5u);
  EXPECT_EQ(NameOf(name), "f.txt");
  EXPECT_EQ(FSCompareFSRefs(&parent, &d), noErr);
  FSPermissionInfo perms;
  // The permissions field is copied into FSPermissionInfo to read mode and owner.
  std::memcpy(&perms, info.permissions, sizeof perms);
  EXPECT_TRUE(S_ISREG(perms.mode));
  EXPECT_EQ(perms.userID, geteuid());

  // Dates: set one and read it back through the conversion.
  UTCDateTime when;
  // Converts 300000000.5 seconds of CF time and sets it as the content modification date.
  ASSERT_EQ(UCConvertCFAbsoluteTimeToUTCDateTime(300000000.5, &when), noErr);
  FSCatalogInfo set{};
  set.contentModDate = when;
  ASSERT_EQ(FSSetCatalogInfo(&f, kFSCatInfoContentMod, &set), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&f, kFSCatInfoContentMod | kFSCatInfoCreateDate, &info, nullptr, nullptr, nullptr),
            noErr);
  CFAbsoluteTime t;
  ASSERT_EQ(UCConvertUTCDateTimeToCFAbsoluteTime(&info.contentModDate, &t), noErr);
  EXPECT_NEAR(t, 300000000.5, 0.001);
  struct stat st;
  ASSERT_EQ(stat(P("d/f.txt").c_str(), &st), 0);
  // The stored whole seconds appear in the file's own modification time; the half second is
  // checked by the round trip above.
  EXPECT_EQ(st.st_mtim.tv_sec, time_t(300000000 + 978307200));

  ASSERT_EQ(FSGetCatalogInfo(&d, kFSCatInfoNodeFlags | kFSCatInfoValence | kFSCatInfoDataSizes, &info, nullptr,
                             nullptr, nullptr),
            noErr);
  EXPECT_NE(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  // A folder's valence counts its one file, and its data size is 0.
  EXPECT_EQ(info.valence, 1u);
  EXPECT_EQ(info.dataLogicalSize, 0u);

  FSRef root = Ref("/");
  // The root folder has no parent, so asking for one gives fnfErr.
  EXPECT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNone, nullptr, nullptr, nullptr, &parent), fnfErr);

  // Links are items of their own, never folders.
  fs::create_symlink(P("d"), P("link"));
  // folder starts true so the false result shows the call wrote it.
  Boolean alias = false, folder = true;
  FSRef link = Ref(P("link"));
  // A symlink to a folder is reported as an alias and not as a folder; the folder itself is the
  // opposite.
  ASSERT_EQ(FSIsAliasFile(&link, &alias, &folder), noErr);
  EXPECT_TRUE(alias);
  EXPECT_FALSE(folder);
  ASSERT_EQ(FSIsAliasFile(&d, &alias, &folder), noErr);
  EXPECT_FALSE(alias);
  EXPECT_TRUE(folder);
}

TEST_F(FilesTest, TypeAndCreatorRoundTrip) {
  WriteFile(P("f"), "");
  // Skips only when the file system refuses extended attributes outright.
  if (setxattr(P("f").c_str(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
    GTEST_SKIP() << "no extended attributes on this file system";
  FSRef f = Ref(P("f"));
  FSCatalogInfo info{};
  ASSERT_EQ(FSGetCatalogInfo(&f, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
  FileInfo fi;
  std::memcpy(&fi, info.finderInfo, sizeof fi);
  // A file with no stored finder info reports type 0.
  EXPECT_EQ(fi.fileType, 0u);  // none stored yet
  fi.fileType = 'TEXT';
  fi.fileCreator = 'Qrvl';
  fi.finderFlags = kHasBeenInited;
  std::memcpy(info.finderInfo, &fi, sizeof fi);
  ASSERT_EQ(FSSetCatalogInfo(&f, kFSCatInfoFinderInfo, &info), noErr);

  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&f, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  FileInfo got;
  std::memcpy(&got, back.finderInfo, sizeof got);
  EXPECT_EQ(got.fileType, FourCharCode('TEXT'));
  EXPECT_EQ(got.fileCreator, FourCharCode('Qrvl'));
  EXPECT_EQ(got.finderFlags, kHasBeenInited);
  // Stored big-endian, so the attribute reads the same on every machine.
  char raw[32];
  // The finder info attribute is 32 bytes; its first eight are the type then the creator, each in
  // big-endian order.
  ASSERT_EQ(getxattr(P("f").c_str(), "user.quorvel.finderinfo", raw, sizeof raw), 32);
  EXPECT_EQ(std::string(raw, 8), "TEXTQrvl");
}

// ---------------------------------------------------------------------------
// Names

TEST_F(FilesTest, NamesRoundTripAndBadNamesAreRefused) {
  FSRef d = Ref(dir);
  // The name holds an accented letter and an emoji, which becomes a surrogate pair in UTF-16.
  std::vector<UniChar> accented = U("caf\xC3\xA9 \xF0\x9F\x98\x80.txt");  // with a surrogate pair
  FSRef made;
  ASSERT_EQ(FSCreateFileUnicode(&d, accented.size(), accented.data(), 0, nullptr, &made, nullptr), noErr);
  EXPECT_TRUE(fs::exists(P("caf\xC3\xA9 \xF0\x9F\x98\x80.txt")));
  HFSUniStr255 name;
  ASSERT_EQ(FSGetCatalogInfo(&made, kFSCatInfoNone, nullptr, &name, nullptr, nullptr), noErr);
  // The name read back equals the one given unit for unit, and the file exists under its UTF-8
  // form.
  EXPECT_EQ(std::vector<UniChar>(name.unicode, name.unicode + name.length), accented);

  // A name that is not UTF-8 comes back in a form that finds the item again.
  WriteFile(P("bad\xFF"), "");
  // The byte 0xFF is no UTF-8, so the name cannot be decoded plainly.
  FSRef bad = Ref(P("bad\xFF"));
  ASSERT_EQ(FSGetCatalogInfo(&bad, kFSCatInfoNone, nullptr, &name, nullptr, nullptr), noErr);
  ASSERT_EQ(name.length, 4);
  // The bad byte comes back as the lone unit 0xDCFF after b, a and d, four units in all.
  EXPECT_EQ(name.unicode[3], 0xDCFF);
  FSRef again;
  // Handing that name back finds the same item.
  ASSERT_EQ(FSMakeFSRefUnicode(&d, name.length, name.unicode, 0, &again), noErr);
  EXPECT_EQ(FSCompareFSRefs(&again, &bad), noErr);

  struct Case {
    std::vector<UniChar> name;
    OSErr expected;
  } cases[] = {
      {{}, bdNamErr},
      {U("."), bdNamErr},
      {U(".."), bdNamErr},
      {U("a/b"), bdNamErr},
      {{'a', 0, 'b'}, bdNamErr},
      {{'a', 0xD800}, bdNamErr},  // unpaired high surrogate
      {{0xDC00, 'a'}, bdNamErr},  // a low surrogate that stands for no byte
      {std::vector<UniChar>(256, 'x'), errFSNameTooLong},
  };
  // Empty, dot and dot-dot names, a slash, a NUL and lone surrogates are refused with bdNamErr;
  // 256 units give errFSNameTooLong.
  for (const auto& c : cases) {
    FSRef r;
    EXPECT_EQ(FSCreateFileUnicode(&d, c.name.size(), c.name.data(), 0, nullptr, &r, nullptr), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Creating, renaming, moving, copying, deleting

TEST_F(FilesTest, CreateRenameDeleteStatuses) {
  FSRef d = Ref(dir);
  std::vector<UniChar> f = U("f"), sub = U("sub"), other = U("other");
  FSRef file, folder;
  ASSERT_EQ(FSCreateFileUnicode(&d, f.size(), f.data(), 0, nullptr, &file, nullptr), noErr);
  // Creating an existing name again gives dupFNErr and replaces nothing.
  EXPECT_EQ(FSCreateFileUnicode(&d, f.size(), f.data(), 0, nullptr, &file, nullptr), dupFNErr);
  UInt32 dirID = 0;
  ASSERT_EQ(FSCreateDirectoryUnicode(&d, sub.size(), sub.data(), 0, nullptr, &folder, nullptr, &dirID), noErr);
  // A new folder gets a nonzero directory ID.
  EXPECT_NE(dirID, 0u);
  // A folder cannot take a name a file already has.
  EXPECT_EQ(FSCreateDirectoryUnicode(&d, f.size(), f.data(), 0, nullptr, nullptr, nullptr, nullptr), dupFNErr);
  // A file cannot be the parent of a new item.
  EXPECT_EQ(FSCreateFileUnicode(&file, other.size(), other.data(), 0, nullptr, nullptr, nullptr), errFSNotAFolder);

  FSRef found;
  EXPECT_EQ(FSMakeFSRefUnicode(&d, other.size(), other.data(), 0, &found), fnfErr);
  ASSERT_EQ(FSMakeFSRefUnicode(&d, f.size(), f.data(), 0, &found), noErr);
  EXPECT_EQ(FSCompareFSRefs(&found, &file), noErr);

  // Renaming never replaces.
  EXPECT_EQ(FSRenameUnicode(&folder, f.size(), f.data(), 0, nullptr), dupFNErr);
  // A rename onto an existing name gives dupFNErr and leaves that item as it was, while renaming
  // an item to its own name succeeds.
  EXPECT_TRUE(fs::is_regular_file(P("f")));
  EXPECT_EQ(FSRenameUnicode(&file, f.size(), f.data(), 0, nullptr), noErr);  // its own name

  ASSERT_EQ(FSCreateFileUnicode(&folder, f.size(), f.data(), 0, nullptr, nullptr, nullptr), noErr);
  // A folder that still holds a file cannot be deleted.
  EXPECT_EQ(FSDeleteObject(&folder), fBsyErr);
  EXPECT_TRUE(fs::exists(P("sub/f")));
  FSRef inner = Ref(P("sub/f"));
  // Moving a folder into itself gives badMovErr; moving sub/f up beside the existing f gives
  // dupFNErr.
  EXPECT_EQ(FSMoveObject(&folder, &folder, nullptr), badMovErr);
  EXPECT_EQ(FSMoveObject(&inner, &d, nullptr), dupFNErr);

  // Exchanging swaps the contents; each ref keeps its name.
  WriteFile(P("f"), "one");
  WriteFile(P("sub/f"), "two");
  // Exchanging swaps contents while each ref keeps its path; a folder cannot take part in an
  // exchange.
  ASSERT_EQ(FSExchangeObjects(&file, &inner), noErr);
  EXPECT_EQ(ReadFile(P("f")), "two");
  EXPECT_EQ(ReadFile(P("sub/f")), "one");
  EXPECT_EQ(PathOf(file), P("f"));
  EXPECT_EQ(FSExchangeObjects(&file, &folder), notAFileErr);
}

TEST_F(FilesTest, CopiesAreRecursiveAndNeverOverwrite) {
  fs::create_directories(P("src/a/b"));
  WriteFile(P("src/top.txt"), "top");
  // A large file two folders down checks that copying is recursive and complete.
  WriteFile(P("src/a/b/deep.txt"), std::string(300000, 'z'));
  fs::create_symlink("top.txt", P("src/link"));
  // Owner read and write plus group read, so the permission check below compares bits other than
  // the defaults.
  fs::permissions(P("src/top.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_directory(P("dst"));
  FSRef src = Ref(P("src")), dst = Ref(P("dst"));

  CFStringRef name = CFStringCreateWithCString(nullptr, "copy", kCFStringEncodingUTF8);
  FSRef copy;
  // Copies src into dst under the name "copy" and hands back the copy's ref.
  ASSERT_EQ(FSCopyObjectSync(&src, &dst, name, &copy, kFSFileOperationDefaultOptions), noErr);
  EXPECT_EQ(PathOf(copy), P("dst/copy"));
  EXPECT_EQ(ReadFile(P("dst/copy/top.txt")), "top");
  EXPECT_EQ(ReadFile(P("dst/copy/a/b/deep.txt")), std::string(300000, 'z'));
  // The symlink is copied as a link with the same target, not followed.
  EXPECT_EQ(fs::read_symlink(P("dst/copy/link")), "top.txt");
  EXPECT_EQ(fs::status(P("dst/copy/top.txt")).permissions(), fs::status(P("src/top.txt")).permissions());

  // Copying again under the same name gives dupFNErr; copying into itself or a folder inside it
  // gives badMovErr.
  EXPECT_EQ(FSCopyObjectSync(&src, &dst, name, nullptr, 0), dupFNErr);
  EXPECT_EQ(FSCopyObjectSync(&src, &src, nullptr, nullptr, 0), badMovErr);  // into itself
  FSRef a = Ref(P("src/a"));
  EXPECT_EQ(FSCopyObjectSync(&src, &a, nullptr, nullptr, 0), badMovErr);
  FSRef same = Ref(P("src/top.txt"));
  // Copying a file into its own folder under its own name clashes with itself.
  EXPECT_EQ(FSCopyObjectSync(&same, &src, nullptr, nullptr, 0), dupFNErr);

  // A move under another name; refs inside follow.
  FSRef deep = Ref(P("src/a/b/deep.txt"));
  CFStringRef moved = CFStringCreateWithCString(nullptr, "moved", kCFStringEncodingUTF8);
  FSRef target;
  // Moves src/a into dst as "moved"; the ref to the file two levels inside follows.
  ASSERT_EQ(FSMoveObjectSync(&a, &dst, moved, &target, 0), noErr);
  EXPECT_EQ(PathOf(deep), P("dst/moved/b/deep.txt"));
  EXPECT_FALSE(fs::exists(P("src/a")));
  CFRelease(name);
  CFRelease(moved);
}

// ---------------------------------------------------------------------------
// Forks

TEST_F(FilesTest, ForkReadsWritesSizesAndMarks) {
  // Starts from an empty file and works on its data fork.
  WriteFile(P("f"), "");
  FSRef f = Ref(P("f"));
  HFSUniStr255 data;
  ASSERT_EQ(FSGetDataForkName(&data), noErr);
  FSIORefNum fork;
  ASSERT_EQ(FSOpenFork(&f, data.length, data.unicode, fsRdWrPerm, &fork), noErr);

  ByteCount done = 0;
  // Writing ten bytes from the start leaves the mark at 10.
  ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, 10, "0123456789", &done), noErr);
  EXPECT_EQ(done, 10u);
  SInt64 mark = -1, size = -1;
  ASSERT_EQ(FSGetForkPosition(fork, &mark), noErr);
  EXPECT_EQ(mark, 10);

  // A short read at the end gives eofErr together with the bytes.
  char buf[16] = {};
  // From offset 6 only 4 of the 8 requested bytes remain, so the call returns them with eofErr and
  // done set to 4.
  EXPECT_EQ(FSReadFork(fork, fsFromStart, 6, 8, buf, &done), eofErr);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  // At the mark, which sits at the end, nothing remains: eofErr with zero bytes.
  EXPECT_EQ(FSReadFork(fork, fsAtMark, 0, 4, buf, &done), eofErr);
  EXPECT_EQ(done, 0u);
  // Three before the end of a 10-byte fork is offset 7, giving "789".
  ASSERT_EQ(FSReadFork(fork, fsFromLEOF, -3, 3, buf, &done), noErr);
  EXPECT_EQ(std::string(buf, 3), "789");
  ASSERT_EQ(FSReadFork(fork, fsFromStart, 0, 2, buf, &done), noErr);
  // Reading 2 bytes from the start leaves the mark at 2, so one past the mark is offset 3 and
  // gives "34"; a negative start offset is refused with posErr.
  ASSERT_EQ(FSReadFork(fork, fsFromMark, 1, 2, buf, &done), noErr);
  EXPECT_EQ(std::string(buf, 2), "34");
  EXPECT_EQ(FSReadFork(fork, fsFromStart, -1, 2, buf, &done), posErr);

  // The classic calls work at the mark.
  ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 2), noErr);
  // FSWrite writes "abc" at mark 2 over offsets 2 to 4; FSRead then takes 10 bytes from 0.
  SInt32 count = 3;
  ASSERT_EQ(FSWrite(fork, &count, "abc"), noErr);
  count = 10;
  ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 0), noErr);
  EXPECT_EQ(FSRead(fork, &count, buf), noErr);
  EXPECT_EQ(std::string(buf, 10), "01abc56789");
  // A position past the end gives eofErr and leaves the mark at 10, where the read left it.
  EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, 99), eofErr);
  ASSERT_EQ(FSGetForkPosition(fork, &mark), noErr);
  EXPECT_EQ(mark, 10);

  // Cutting the fork pulls the mark back.
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 4), noErr);
  // Cutting the fork to 4 bytes pulls the mark from 10 back to 4.
  ASSERT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 4);
  ASSERT_EQ(FSGetForkPosition(fork, &mark), noErr);
  EXPECT_EQ(mark, 4);
  EXPECT_EQ(FSFlushFork(fork), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  // After closing, the refnum is gone for a second close and for reads.
  EXPECT_EQ(FSCloseFork(fork), rfNumErr);
  EXPECT_EQ(FSReadFork(fork, fsFromStart, 0, 1, buf, &done), rfNumErr);
  EXPECT_EQ(ReadFile(P("f")), "01ab");

  // Deleting the data fork empties the file but leaves the file itself.
  ASSERT_EQ(FSDeleteFork(&f, 0, nullptr), noErr);
  EXPECT_EQ(ReadFile(P("f")), "");

  std::vector<UniChar> rsrc = U("RESOURCE_FORK");
  // There is no resource fork, and a folder has no forks at all.
  EXPECT_EQ(FSOpenFork(&f, rsrc.size(), rsrc.data(), fsRdPerm, &fork), errFSForkNotFound);
  FSRef d = Ref(dir);
  EXPECT_EQ(FSOpenFork(&d, 0, nullptr, fsRdPerm, &fork), notAFileErr);
}

TEST_F(FilesTest, ReadOnlyFilesOpenForReadingOnly) {
  // Root writes through permission bits; a kernel attribute file refuses
  // writing to everyone.
  std::string path = P("ro");
  // Root passes permission bits, so the test uses a kernel file, and skips when that file opens
  // for writing or fails for any reason other than EACCES.
  if (geteuid() == 0) {
    path = "/sys/devices/system/cpu/online";
    int fd = open(path.c_str(), O_RDWR);
    if (fd >= 0 || errno != EACCES) {
      if (fd >= 0) close(fd);
      GTEST_SKIP() << "no read-only file for this user";
    }
  } else {
    WriteFile(path, "0\n");
    // Read-only for everyone.
    chmod(path.c_str(), 0444);
  }
  FSRef f = Ref(path);
  FSIORefNum fork;
  // Read-write and write-only opens are refused with permErr.
  EXPECT_EQ(FSOpenFork(&f, 0, nullptr, fsRdWrPerm, &fork), permErr);
  EXPECT_EQ(FSOpenFork(&f, 0, nullptr, fsWrPerm, &fork), permErr);

  ASSERT_EQ(FSOpenFork(&f, 0, nullptr, fsRdPerm, &fork), noErr);
  char buf[64];
  ByteCount done = 0;
  OSErr err = FSReadFork(fork, fsFromStart, 0, sizeof buf, buf, &done);
  // The file is short, so reading up to 64 bytes may end with eofErr, but at least one byte must
  // come.
  EXPECT_TRUE(err == noErr || err == eofErr);
  EXPECT_GT(done, 0u);
  // A fork opened for reading refuses writes and size changes with wrPermErr.
  EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 1, "x", &done), wrPermErr);
  EXPECT_EQ(FSSetForkSize(fork, fsFromStart, 0), wrPermErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);

  // Asking for whatever is allowed falls back to reading.
  ASSERT_EQ(FSOpenFork(&f, 0, nullptr, fsCurPerm, &fork), noErr);
  // The fork opened with fsCurPerm is read-only here, so writing is refused.
  EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 1, "x", &done), wrPermErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

// ---------------------------------------------------------------------------
// Listings

TEST_F(FilesTest, IteratorGivesEveryItemOnceThenNoMoreItems) {
  fs::create_directory(P("big"));
  std::set<std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    // Zero-padded names make the set's sorted order match the listing's order.
    std::snprintf(name, sizeof name, "f%04d", i);
    WriteFile(P("big/") + name, "");
    expected.insert(name);
  }
  FSRef big = Ref(P("big"));
  FSIterator it;
  ASSERT_EQ(FSOpenIterator(&big, kFSIterateFlat, &it), noErr);
  std::vector<std::string> seen;
  OSErr err = noErr;
  int calls = 0;
  while (err == noErr) {
    FSRef refs[10];
    HFSUniStr255 names[10];
    FSCatalogInfo infos[10];
    ItemCount n = 0;
    // changed starts true so a false result shows the call wrote it.
    Boolean changed = true;
    // 1000 items in batches of 10 take exactly 100 calls, each returning 10 items; the last batch
    // comes with errFSNoMoreItems instead of an empty extra call.
    err = FSGetCatalogInfoBulk(it, 10, &n, &changed, kFSCatInfoNodeFlags, infos, refs, nullptr, names);
    ++calls;
    EXPECT_FALSE(changed);
    EXPECT_EQ(n, 10u);
    for (ItemCount i = 0; i < n; ++i) {
      seen.push_back(NameOf(names[i]));
      EXPECT_EQ(infos[i].nodeFlags & kFSNodeIsDirectoryMask, 0);
      EXPECT_EQ(PathOf(refs[i]), P("big/") + seen.back());
    }
  }
  EXPECT_EQ(err, errFSNoMoreItems);  // with the last batch
  EXPECT_EQ(calls, 100);
  EXPECT_EQ(seen, std::vector<std::string>(expected.begin(), expected.end()));
  // n starts at 99 so the 0 set after the end is seen; a call after the end keeps giving
  // errFSNoMoreItems.
  ItemCount n = 99;
  EXPECT_EQ(FSGetCatalogInfoBulk(it, 10, &n, nullptr, 0, nullptr, nullptr, nullptr, nullptr), errFSNoMoreItems);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(FSCloseIterator(it), noErr);
  // A closed iterator is unknown to a second close.
  EXPECT_EQ(FSCloseIterator(it), errFSIteratorNotFound);
}

TEST_F(FilesTest, IteratorReportsLinksAndChanges) {
  fs::create_directories(P("d/inner"));
  WriteFile(P("d/B.txt"), "");
  // The link points at its own folder, so walking into it would never end.
  fs::create_symlink(P("d"), P("d/loop"));  // a link to a folder, here to its own
  FSRef d = Ref(P("d"));
  FSIterator it;
  ASSERT_EQ(FSOpenIterator(&d, kFSIterateFlat, &it), noErr);
  FSCatalogInfo infos[2];
  HFSUniStr255 names[2];
  ItemCount n = 0;
  Boolean changed = true;
  // Two of the three items come in the first batch, nothing having changed.
  ASSERT_EQ(FSGetCatalogInfoBulk(it, 2, &n, &changed, kFSCatInfoNodeFlags, infos, nullptr, nullptr, names), noErr);
  EXPECT_FALSE(changed);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(NameOf(names[0]), "B.txt");  // letters without case
  EXPECT_EQ(NameOf(names[1]), "inner");
  EXPECT_NE(infos[1].nodeFlags & kFSNodeIsDirectoryMask, 0);

  // A new file made after listing started sets changed on the next call, which still gives only
  // the one remaining item and errFSNoMoreItems.
  WriteFile(P("d/new"), "");
  ASSERT_EQ(FSGetCatalogInfoBulk(it, 2, &n, &changed, kFSCatInfoNodeFlags, infos, nullptr, nullptr, names),
            errFSNoMoreItems);
  EXPECT_TRUE(changed);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(NameOf(names[0]), "loop");
  // The link is listed as a non-folder and never walked into.
  EXPECT_EQ(infos[0].nodeFlags & kFSNodeIsDirectoryMask, 0);  // never walked into
  EXPECT_EQ(FSCloseIterator(it), noErr);

  FSRef file = Ref(P("d/B.txt"));
  // A file cannot be iterated, and the subtree flag is refused.
  EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &it), errFSNotAFolder);
  EXPECT_EQ(FSOpenIterator(&d, kFSIterateSubtree, &it), errFSBadIteratorFlags);
}

// ---------------------------------------------------------------------------
// FSSpec, URLs and dates

TEST_F(FilesTest, FSSpecsNameItemsByFolderIDAndName) {
  fs::create_directory(P("Frameworks"));
  fs::create_directory(P("Frameworks/Ostrelle.bundle"));
  FSRef folder = Ref(P("Frameworks"));
  FSCatalogInfo info;
  // The folder's volume and node ID name it in the FSSpec below.
  ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoVolume | kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);

  FSSpec spec;
  // The literal's first byte is the length, 15, of the name that follows.
  ASSERT_EQ(FSMakeFSSpec(info.volume, SInt32(info.nodeID), "\x0FOstrelle.bundle"_s, &spec), noErr);
  // spec is a packed struct, so the field is copied out before comparing.
  SInt32 parID = spec.parID;  // a packed field: read it by value
  EXPECT_EQ(parID, SInt32(info.nodeID));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(spec.name + 1), spec.name[0]), "Ostrelle.bundle");
  FSRef bundle;
  ASSERT_EQ(FSpMakeFSRef(&spec, &bundle), noErr);
  EXPECT_EQ(PathOf(bundle), P("Frameworks/Ostrelle.bundle"));

  // A name that does not exist gives fnfErr yet still fills spec, with name length 7, so it can be
  // used to create the item.
  EXPECT_EQ(FSMakeFSSpec(info.volume, SInt32(info.nodeID), "\x07Missing"_s, &spec), fnfErr);
  EXPECT_EQ(spec.name[0], 7);  // still good for creating it
  EXPECT_EQ(FSpMakeFSRef(&spec, &bundle), fnfErr);
  // An unknown directory ID gives dirNFErr.
  EXPECT_EQ(FSMakeFSSpec(info.volume, 0x7FFFFFF0, "\x01x"_s, &spec), dirNFErr);

  // The directory ID follows its folder through a rename.
  std::vector<UniChar> lib = U("Lib");
  // After the folder is renamed, the same node ID still finds the bundle at its new path.
  ASSERT_EQ(FSRenameUnicode(&folder, lib.size(), lib.data(), 0, nullptr), noErr);
  ASSERT_EQ(FSMakeFSSpec(info.volume, SInt32(info.nodeID), "\x0FOstrelle.bundle"_s, &spec), noErr);
  ASSERT_EQ(FSpMakeFSRef(&spec, &bundle), noErr);
  EXPECT_EQ(PathOf(bundle), P("Lib/Ostrelle.bundle"));
}

TEST_F(FilesTest, URLsFromAndToRefs) {
  fs::create_directory(P("a b"));
  WriteFile(P("a b/f"), "");
  FSRef folder = Ref(P("a b")), file = Ref(P("a b/f"));
  CFURLRef url = CFURLCreateFromFSRef(nullptr, &folder);
  ASSERT_NE(url, nullptr);
  // A folder's URL is a directory URL, and it leads back to the same ref.
  EXPECT_TRUE(CFURLHasDirectoryPath(url));
  FSRef back;
  ASSERT_TRUE(CFURLGetFSRef(url, &back));
  EXPECT_EQ(FSCompareFSRefs(&back, &folder), noErr);
  CFRelease(url);

  url = CFURLCreateFromFSRef(nullptr, &file);
  ASSERT_NE(url, nullptr);
  EXPECT_FALSE(CFURLHasDirectoryPath(url));
  ASSERT_EQ(FSDeleteObject(&file), noErr);
  // Once the file is deleted the old URL no longer gives a ref, and the deleted ref gives no URL.
  EXPECT_FALSE(CFURLGetFSRef(url, &back));
  EXPECT_EQ(CFURLCreateFromFSRef(nullptr, &file), nullptr);
  CFRelease(url);

  // Names with the characters a URL gives meaning to, bytes that are no
  // UTF-8, and a path far longer than a short string: each URL is GLib's for
  // the path, whole, and leads back to the item.
  std::string deep = P("deep");
  while (deep.size() < 600) deep += "/" + std::string(50, 'd');
  // The deep path grows by 51-character components until it is at least 600 characters long.
  fs::create_directories(deep);
  // Each name is given relative to dir; the last one is the deep file's path under dir.
  for (const std::string& name : {std::string("#frag?q=1;x"), std::string("100% & more"),
                                  std::string("caf\xC3\xA9 \xFF\xFE"), deep.substr(dir.size() + 1) + "/end.html"}) {
    SCOPED_TRACE(name);
    WriteFile(P(name), "");
    FSRef item = Ref(P(name));
    url = CFURLCreateFromFSRef(nullptr, &item);
    ASSERT_NE(url, nullptr);
    // The expected URL is GLib's g_filename_to_uri of the full path, escapes and all.
    gchar* expected = g_filename_to_uri(P(name).c_str(), nullptr, nullptr);
    EXPECT_EQ(UTF8(CFURLGetString(url)), expected);
    g_free(expected);
    ASSERT_TRUE(CFURLGetFSRef(url, &back));
    EXPECT_EQ(FSCompareFSRefs(&back, &item), noErr);
    CFRelease(url);
  }

  CFStringRef ftp = CFStringCreateWithCString(nullptr, "ftp://host/x", kCFStringEncodingUTF8);
  url = CFURLCreateWithString(nullptr, ftp, nullptr);
  ASSERT_NE(url, nullptr);
  // An ftp URL names no local item, so no ref comes from it.
  EXPECT_FALSE(CFURLGetFSRef(url, &back));
  CFRelease(url);
  CFRelease(ftp);
}

TEST(FilesDates, UTCDateTimeConversions) {
  UTCDateTime d{};
  CFAbsoluteTime t = 0;
  // 2001-01-01 is 3061152000 seconds after 1904-01-01.
  ASSERT_EQ(UCConvertCFAbsoluteTimeToUTCDateTime(0.25, &d), noErr);
  // 0.25 seconds of CF time is 3061152000 whole seconds since 1904 plus a fraction of 16384, a
  // quarter of 65536.
  EXPECT_EQ((UInt64(d.highSeconds) << 32) | d.lowSeconds, 3061152000u);
  EXPECT_EQ(d.fraction, 16384);
  ASSERT_EQ(UCConvertUTCDateTimeToCFAbsoluteTime(&d, &t), noErr);
  EXPECT_EQ(t, 0.25);
  // Past the 32-bit seconds.
  ASSERT_EQ(UCConvertCFAbsoluteTimeToUTCDateTime(2e9, &d), noErr);
  // 2e9 plus 3061152000 is 5061152000, more than 2^32 = 4294967296, so the high word of the
  // seconds is 1.
  EXPECT_EQ(d.highSeconds, 1);
  ASSERT_EQ(UCConvertUTCDateTimeToCFAbsoluteTime(&d, &t), noErr);
  EXPECT_EQ(t, 2e9);

  // One second before 1904 underflows, 3e14 seconds overflow, and a NaN time or a null date is
  // refused with paramErr.
  EXPECT_EQ(UCConvertCFAbsoluteTimeToUTCDateTime(-3061152001.0, &d), kUTCUnderflowErr);
  EXPECT_EQ(UCConvertCFAbsoluteTimeToUTCDateTime(3e14, &d), kUTCOverflowErr);
  EXPECT_EQ(UCConvertCFAbsoluteTimeToUTCDateTime(NAN, &d), paramErr);
  EXPECT_EQ(UCConvertUTCDateTimeToCFAbsoluteTime(nullptr, &t), paramErr);
}

}  // namespace
