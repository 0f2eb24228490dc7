// Whole files replaced at once: the bytes, the mode, the owner, the
// attributes and links survive; a failure leaves the original and nothing else.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Files.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Writes in binary so the bytes land unchanged, and truncates any existing file. A failed open
// raises nothing, so a later Get or Names check is what catches it.
void Put(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Reads the whole file as bytes. A missing or unreadable file yields an empty string rather than
// an error.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Masks with 07777 so the file-type bits drop out and only the permission, set-id and sticky bits
// are compared. A failed stat gives all ones, which no case expects, so a vanished file fails the
// check.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Collects the entry names of one folder. The tests compare this set with the names they expect,
// to show that a write left no temporary sibling behind.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Passes the size explicitly, so empty content is written as zero bytes. When err is given, the
// tests expect it to hold the errno behind a failing status, such as EACCES or EFBIG.
OSStatus Write(const std::string& path, const std::string& data, int* err = nullptr) {
  return FSWriteFileAtomically(path.c_str(), data.data(), data.size(), err);
}

class AtomicWrite : public ::testing::Test {
 protected:
  // Gives each test a fresh scratch folder. An empty name means the folder could not be made, and
  // the ASSERT stops the test before dir is used.
  void SetUp() override {
    const std::string made = MakeScratchDir("qv-atomic");
    ASSERT_FALSE(made.empty());
    dir = made;
  }
  // Restores owner rights first, because a test may leave the folder at 0555, and remove_all could
  // not delete its entries then. Errors go into ec and are ignored.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(AtomicWrite, ReplacesTheBytesAndKeepsTheMode) {
  struct Case {
    mode_t mode;
    std::string before, after;
  } cases[] = {
      {0755, "#!/bin/sh\necho old\n", "#!/bin/sh\necho new\n"},
      {0644, "<p>old</p>\n", "<p>new page, longer than before</p>\n"},
      {0600, "secret and long", ""},
      {0640, "", "from nothing"},
      {04751, "odd bits", "odd bits too"},
  };
  // Every case reuses the same name and deletes the file at the end, so each round's name check
  // sees only that round's file. The cases cover shrinking to zero bytes, growing from zero bytes,
  // and 04751, where the set-user-id bit must survive along with the plain bits.
  for (const Case& c : cases) {
    const std::string path = dir + "/file";
    Put(path, c.before);
    // The mode is set explicitly, so the umask applied when Put created the file has no effect on
    // the check.
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(Write(path, c.after), noErr) << std::oct << c.mode;
    EXPECT_EQ(Get(path), c.after) << std::oct << c.mode;
    EXPECT_EQ(ModeOf(path), c.mode) << std::oct << c.mode;
    EXPECT_EQ(Names(dir), std::set<std::string>{"file"}) << "a temporary file was left";
    fs::remove(path);
  }
}

TEST_F(AtomicWrite, ANewFileGetsTheUsualModeLessTheUmask) {
  // Each mask is in force only around the write and is restored at once, so the other checks and
  // later tests run under the usual umask. For example, with mask 027 the new file must get 0666 &
  // ~027 = 0640.
  for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
    const mode_t old = umask(mask);
    const std::string path = dir + "/new.html";
    const OSStatus status = Write(path, "<html>");
    umask(old);
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(Get(path), "<html>");
    EXPECT_EQ(ModeOf(path), 0666 & ~mask) << std::oct << mask;
    fs::remove(path);
  }
}

TEST_F(AtomicWrite, ALinkIsWrittenThroughAndStaysALink) {
  fs::create_directory(dir + "/site");
  Put(dir + "/site/page.html", "old");
  chmod((dir + "/site/page.html").c_str(), 0644);
  // A null target stands for the absolute path of page.html. The chain link points at the relative
  // link, so that write must follow two hops.
  struct Case {
    const char* link;
    const char* target;
  } cases[] = {{"relative", "site/page.html"}, {"absolute", nullptr}, {"chain", "relative"}};
  for (const Case& c : cases) {
    const std::string link = dir + "/" + c.link;
    fs::create_symlink(c.target != nullptr ? c.target : dir + "/site/page.html", link);
    EXPECT_EQ(Write(link, std::string("through ") + c.link), noErr) << c.link;
    // The link itself must not be replaced by a regular file; only its final target gets the new
    // bytes.
    EXPECT_TRUE(fs::is_symlink(link)) << c.link;
    EXPECT_EQ(Get(dir + "/site/page.html"), std::string("through ") + c.link);
    EXPECT_EQ(ModeOf(dir + "/site/page.html"), 0644u);
  }
  // After three writes the target's folder still holds only page.html, so no temporary was left
  // beside the target.
  EXPECT_EQ(Names(dir + "/site"), std::set<std::string>{"page.html"});
  // A link to nothing yet makes its target.
  fs::create_symlink("site/later.html", dir + "/dangling");
  // The target does not exist yet; the test expects the write to create it where the link points
  // and to keep the link.
  EXPECT_EQ(Write(dir + "/dangling", "made"), noErr);
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling"));
  EXPECT_EQ(Get(dir + "/site/later.html"), "made");
  // A loop of links is refused, and nothing is made.
  fs::create_symlink("loop-b", dir + "/loop-a");
  fs::create_symlink("loop-a", dir + "/loop-b");
  // A loop never reaches a file, so the test only asks for a failing status, without naming a
  // particular one.
  EXPECT_NE(Write(dir + "/loop-a", "x"), noErr);
}

// A link another user planted (in a shared folder, in place of a name the
// program writes) is not followed: the user's file it points at stays whole,
// and so does the link.
TEST_F(AtomicWrite, ALinkOfAnotherUserIsNotFollowed) {
  // The lchown below sets the owner of the link itself to a different uid, and only root may do
  // that.
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a link that belongs to another user";
  Put(dir + "/precious", "mine");
  const std::string link = dir + "/~name.php.html";
  fs::create_symlink(dir + "/precious", link);
  // lchown changes the link and leaves precious alone, so precious still belongs to the caller
  // while the link does not.
  ASSERT_EQ(lchown(link.c_str(), 4321, 4321), 0);
  int err = 0;
  EXPECT_EQ(Write(link, "overwritten", &err), wrPermErr);
  EXPECT_EQ(err, EACCES);
  EXPECT_EQ(Get(dir + "/precious"), "mine");
  EXPECT_TRUE(fs::is_symlink(link));
  // Further along a chain of the user's own links too.
  fs::create_symlink(link, dir + "/mine");
  EXPECT_EQ(Write(dir + "/mine", "overwritten"), wrPermErr);
  EXPECT_EQ(Get(dir + "/precious"), "mine");
}

TEST_F(AtomicWrite, ExtendedAttributesGoWithTheContents) {
  const std::string path = dir + "/typed";
  Put(path, "old");
  const char info[] = "TEXTQrvl";
  // A failing setxattr means this file system cannot take the attribute, so the test is skipped
  // rather than failed. All 8 bytes are written, without a terminating zero.
  if (setxattr(path.c_str(), "user.quorvel.finderinfo", info, 8, 0) != 0)
    GTEST_SKIP() << "this file system keeps no extended attributes";
  ASSERT_EQ(Write(path, "new"), noErr);
  char back[16] = {};
  // back has room for 16 bytes, so a value longer than 8 would show up as a different size.
  EXPECT_EQ(getxattr(path.c_str(), "user.quorvel.finderinfo", back, sizeof back), 8);
  EXPECT_EQ(std::string(back, 8), "TEXTQrvl");
}

TEST_F(AtomicWrite, AsRootTheOwnerAndGroupStay) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string path = dir + "/theirs";
  Put(path, "old");
  // The file is given a uid and gid other than the caller's. Without this, owner and group would
  // match the caller anyway, and their survival would prove nothing.
  ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
  ASSERT_EQ(Write(path, "new"), noErr);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

// Each failure gives its own status, leaves the original whole and leaves no
// temporary file behind.
TEST_F(AtomicWrite, AFailureLeavesTheOriginalAndNoTemporary) {
  Put(dir + "/kept", "the original");
  fs::create_directory(dir + "/folder");
  // Each bad call must return its own status: a folder as the target, a missing parent folder, a
  // name of 300 bytes (longer than common file systems allow for one name), and a null path.
  EXPECT_EQ(Write(dir + "/folder", "x"), notAFileErr);
  EXPECT_TRUE(fs::is_directory(dir + "/folder"));
  EXPECT_EQ(Write(dir + "/missing/file", "x"), dirNFErr);
  EXPECT_EQ(Write(std::string(dir + "/") + std::string(300, 'n'), "x"), bdNamErr);
  EXPECT_EQ(FSWriteFileAtomically(nullptr, "x", 1), paramErr);

  // The file grows past what the process may write: the disk refuses it.
  struct rlimit old {};
  // The soft file-size limit drops to 4096 bytes, and SIGXFSZ is ignored, so going past the limit
  // makes the write fail with EFBIG instead of killing the process. Both are restored before any
  // EXPECT, so a failure cannot leave them in force.
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int err = 0;
  const OSStatus big = Write(dir + "/kept", std::string(100000, 'b'), &err);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(big, dskFulErr);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(Get(dir + "/kept"), "the original");
  // Only the entries that existed before remain, so the partly written temporary was removed.
  EXPECT_EQ(Names(dir), (std::set<std::string>{"folder", "kept"}));
}

TEST_F(AtomicWrite, AFileOrFolderThatMayNotBeWrittenIsToldApart) {
  // Root passes permission checks, so as root the two refusals below could not be told apart.
  if (geteuid() == 0) GTEST_SKIP() << "root passes the permission checks";
  Put(dir + "/kept", "the original");
  // First a read-only file in a writable folder, then a writable file in a 0555 folder. The test
  // expects a different status for each.
  chmod((dir + "/kept").c_str(), 0444);
  EXPECT_EQ(Write(dir + "/kept", "over"), wrPermErr);
  chmod((dir + "/kept").c_str(), 0644);
  chmod(dir.c_str(), 0555);
  EXPECT_EQ(Write(dir + "/kept", "over"), permErr);
  // The folder's rights are restored before the final read and listing, so those checks run with
  // normal rights.
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(Get(dir + "/kept"), "the original");
  EXPECT_EQ(Names(dir), std::set<std::string>{"kept"});
}

TEST_F(AtomicWrite, AFullOrReadOnlyDiskLeavesTheOriginalWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string disk = dir + "/disk";
  fs::create_directory(disk);
  // The disk is a 64 KiB tmpfs. The 40000-byte original and 50000 new bytes need 90000 bytes, more
  // than 65536, so a new copy written beside the original must run out of space.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs here";
  const std::string path = disk + "/page.html";
  const std::string original(40000, 'o');
  Put(path, original);
  int err = 0;
  // Every result is gathered before the unmount, because afterwards the path shows the empty
  // folder underneath. The unmount then runs even when an EXPECT fails.
  const OSStatus status = Write(path, std::string(50000, 'n'), &err);
  const std::string after = Get(path);
  const std::set<std::string> names = Names(disk);
  // The same disk made read-only refuses even root.
  const bool readOnly = mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  // If the remount fails, refused is preset to the expected status, so only the out-of-space
  // checks decide the outcome.
  const OSStatus refused = readOnly ? Write(path, "short") : OSStatus(wPrErr);
  const std::string afterRefusal = Get(path);
  umount(disk.c_str());
  EXPECT_EQ(status, dskFulErr);
  EXPECT_EQ(err, ENOSPC);
  EXPECT_EQ(after, original);
  EXPECT_EQ(names, std::set<std::string>{"page.html"});
  EXPECT_EQ(refused, wPrErr);
  EXPECT_EQ(afterRefusal, original);
}

TEST_F(AtomicWrite, AnFSRefNamesTheFile) {
  const std::string path = dir + "/ref.txt";
  Put(path, "old");
  FSRef ref{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(FSRefWriteFileAtomically(&ref, "new", 3), noErr);
  EXPECT_EQ(Get(path), "new");
  // A file deleted meanwhile is made again where it was.
  fs::remove(path);
  EXPECT_EQ(FSRefWriteFileAtomically(&ref, "again", 5), noErr);
  EXPECT_EQ(Get(path), "again");
  // A ref never filled by FSPathMakeRef is expected to be refused with errFSBadFSRef.
  const FSRef none{};
  EXPECT_EQ(FSRefWriteFileAtomically(&none, "x", 1), errFSBadFSRef);
}

}  // namespace
