// The FTP stream: listings, downloads and uploads against a real FTP server
// on 127.0.0.1, each ending with exactly one kind 2 or kind 4.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CFRef.h"
#include "CFRunLoop.h"
#include "CFString.h"
#include "LoopbackFTPServer.h"
#include "MacMemory.h"
#include "TFTPUnit.h"
#include "FileBytes.h"

// Every call of umask() in this program comes here: a download must read
// the mask, never set it (for that moment a file another thread makes would
// get the wrong permissions).
static std::atomic<int> gUmaskCalls{0};
// With C linkage this definition replaces umask for the whole program. It counts the call and goes
// to the kernel through syscall, because calling umask here would only call this function again.
extern "C" mode_t umask(mode_t mask) noexcept {
  ++gUmaskCalls;
  return mode_t(syscall(SYS_umask, mask));
}

namespace {

// Returns a string the caller owns; callers wrap it in Ref to release it.
CFStringRef S(const std::string& s) { return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8); }

// Makes each ancestor of an absolute path and then the path itself. The search starts at 1 to skip
// the leading slash: for "/a/b" it makes "/a", then at = npos makes substr return all of "/a/b"
// and the loop ends. Errors such as an existing folder are ignored.
void MakeDirs(const std::string& path) {
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    mkdir(path.substr(0, at).c_str(), 0755);
    if (at == std::string::npos) break;
  }
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Counts the entries other than "." and "..". It is used to show that a transfer left no second
// file or temporary beside the one expected.
int CountEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  int count = 0;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++count;
  closedir(d);
  return count;
}

std::string Text(const Str255& s) { return std::string(reinterpret_cast<const char*>(s.s + 1), size_t(s.len())); }

// Each test gets its own folder, so files from one test never show in another's counts.
std::string Scratch(const std::string& name) {
  std::string dir = std::string(getenv("TMPDIR")) + "/ftpstream-" + name;
  MakeDirs(dir);
  return dir;
}

// Marked as a directory, so the URL ends in '/'; a URL not marked this way is refused as a
// download target.
CFURLRef FolderURL(const std::string& dir) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(dir.data()),
                                                 CFIndex(dir.size()), true);
}

// One listing entry copied out of the stream, so it can still be read after the stream has freed
// itself.
struct Entry {
  std::string url, parent, name;
  SInt32 type;
  SInt64 size;
};

// What a receiver sees: the kinds in order, the error of kind 4, and the
// listing entries it takes during kind 2.
struct Receiver {
  std::vector<int> kinds;
  CFStreamError error{0, 0};
  std::vector<Entry> entries;
  float lastRatio = 0;
  bool terminateAtOpen = false;
  FTPStreamHandle handle = 0;

  // Records every kind in order. The listing is copied during the finished notification, the one
  // point at which these tests read fListings. With terminateAtOpen set, the stream is terminated
  // from inside its own opened notification.
  static void Callback(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream, void* data) {
    auto* r = static_cast<Receiver*>(data);
    r->kinds.push_back(kind);
    if (kind == kFTPNotifyProgress) r->lastRatio = ratio;
    if (kind == kFTPNotifyFailed) r->error = error;
    if (kind == kFTPNotifyFinished && stream->fListings != nullptr) {
      for (CFIndex i = 0; i < CFArrayGetCount(stream->fListings); ++i) {
        auto* e = static_cast<FTPDirectoryListingPtr>(const_cast<void*>(CFArrayGetValueAtIndex(stream->fListings, i)));
        r->entries.push_back({Text(e->URL()), Text(e->parentName()), Text(e->name()), e->type, e->size});
      }
    }
    if (kind == kFTPNotifyOpened && r->terminateAtOpen) stream->Terminate();
  }
  bool Ended() const {
    for (int k : kinds)
      if (k == kFTPNotifyFinished || k == kFTPNotifyFailed) return true;
    return false;
  }
  int Count(int kind) const { return int(std::count(kinds.begin(), kinds.end(), kind)); }
  // Runs the loop until the stream has ended (a limit, not a timing).
  void Wait() {
    // Runs in one-second slices for at most 60, stopping early once an end kind has arrived or the
    // handle no longer finds a stream.
    for (int i = 0; i < 60 && !Ended() && TFTPStream::FromHandle(handle) != nullptr; ++i)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false);
    // What is still due after the end would show up here.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
  }
  // Every stream must end this way: exactly one finished or failed notification, as the last kind,
  // after which the handle finds nothing because the stream has freed itself.
  void ExpectOneEnd(int kind) const {
    EXPECT_EQ(Count(kFTPNotifyFinished) + Count(kFTPNotifyFailed), 1);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), kind);
    EXPECT_EQ(TFTPStream::FromHandle(handle), nullptr);
  }
};

TFTPStream* NewStream(Receiver& r) {
  auto* s = new TFTPStream();
  s->SetCallback(Receiver::Callback, &r);
  // The handle is taken at once, so it can still be asked about after the stream is gone.
  r.handle = s->GetHandle();
  return s;
}

// The start must succeed here; a bad login or a refused connection shows up only through the
// notifications.
Receiver List(const std::string& url, const char* password = LoopbackFTPServer::kPassword) {
  Receiver r;
  Ref u(S(url)), user(S(LoopbackFTPServer::kUser)), pw(S(password));
  EXPECT_TRUE(NewStream(r)->DirectoryListing(u.str(), user.str(), pw.str()));
  r.Wait();
  return r;
}

Receiver Download(const std::string& url, const std::string& folder) {
  Receiver r;
  Ref u(S(url)), user(S(LoopbackFTPServer::kUser)), pw(S(LoopbackFTPServer::kPassword)), dir(FolderURL(folder));
  EXPECT_TRUE(NewStream(r)->Download(u.str(), dir.url(), user.str(), pw.str()));
  r.Wait();
  return r;
}

Receiver Upload(const std::string& folderURL, const std::string& file) {
  Receiver r;
  Ref u(S(folderURL)), user(S(LoopbackFTPServer::kUser)), pw(S(LoopbackFTPServer::kPassword));
  Ref local(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(file.data()),
                                                    CFIndex(file.size()), false));
  EXPECT_TRUE(NewStream(r)->Upload(u.str(), local.url(), user.str(), pw.str()));
  r.Wait();
  return r;
}

// Builds n letters that are the same for every call with the same n, so a copy can be compared
// byte for byte. 13*i mod 26 alternates 0 and 13, and i/97 adds one every 97 bytes: bytes 0 and 1
// are 'A' and 'N', and byte 97 is 'O'.
std::string Big(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('A' + (i * 13 + i / 97) % 26);
  return s;
}

class FTPStreamTest : public LoopbackFTPServerSuite {};

TEST_F(FTPStreamTest, AListingGivesItsEntriesWithURLsAndParentNames) {
  MakeDirs(server_->Root() + "/my site/css");
  WriteFile(server_->Root() + "/my site/index page.html", "<p>hi</p>");
  WriteFile(server_->Root() + "/top.txt", "12345");

  // The root holds the folder "my site" (type 4, URL ending in '/', parent "/") and top.txt (type
  // 8), whose size of 5 comes from "12345".
  Receiver root = List(server_->URL("/"));
  root.ExpectOneEnd(kFTPNotifyFinished);
  EXPECT_EQ(root.kinds.front(), kFTPNotifyOpened);
  ASSERT_EQ(root.entries.size(), 2u);
  // pyftpdlib lists in name order.
  EXPECT_EQ(root.entries[0].name, "my site");
  EXPECT_EQ(root.entries[0].type, 4);
  EXPECT_EQ(root.entries[0].url, server_->URL("/my site/"));
  EXPECT_EQ(root.entries[0].parent, "/");
  EXPECT_EQ(root.entries[1].url, server_->URL("/top.txt"));
  EXPECT_EQ(root.entries[1].type, 8);
  EXPECT_EQ(root.entries[1].size, 5);

  Receiver sub = List(server_->URL("/my site/"));
  sub.ExpectOneEnd(kFTPNotifyFinished);
  ASSERT_EQ(sub.entries.size(), 2u);
  EXPECT_EQ(sub.entries[0].url, server_->URL("/my site/css/"));
  EXPECT_EQ(sub.entries[1].url, server_->URL("/my site/index page.html"));
  EXPECT_EQ(sub.entries[1].parent, "my site");

  // A name with a line break costs its own entry only; a "%" in a name is
  // written "%25" in its URL.
  MakeDirs(server_->Root() + "/odd");
  WriteFile(server_->Root() + "/odd/a.txt", "a");
  WriteFile(server_->Root() + "/odd/bad\nname.txt", "b");
  WriteFile(server_->Root() + "/odd/c%41.txt", "c");
  // Three files are written, but only two entries come back: the name with a line break is dropped
  // alone.
  Receiver odd = List(server_->URL("/odd/"));
  odd.ExpectOneEnd(kFTPNotifyFinished);
  ASSERT_EQ(odd.entries.size(), 2u);
  EXPECT_EQ(odd.entries[0].name, "a.txt");
  EXPECT_EQ(odd.entries[1].name, "c%41.txt");
  EXPECT_EQ(odd.entries[1].url, server_->URL("/odd/c%2541.txt"));
}

// A listing stops once it holds more entries, or more text, than a listing
// may: it ends in kind 4 with its own error instead of growing, and a listing
// within both limits ends as usual. The limits are lowered here; a folder of
// forty files stands for a server that sends without end.
TEST_F(FTPStreamTest, AListingPastItsLimitStopsWithItsOwnError) {
  MakeDirs(server_->Root() + "/many");
  // Forty one-byte files give a listing with a known count of entries.
  for (int i = 0; i < 40; ++i) WriteFile(server_->Root() + "/many/f" + std::to_string(i) + ".txt", "x");
  struct Case {
    const char* what;
    CFIndex entries;
    SInt64 bytes;
    int end;
  } cases[] = {
      {"too many entries", 25, kFTPListingMostBytes, kFTPNotifyFailed},
      {"too much text", kFTPListingMostEntries, 1000, kFTPNotifyFailed},
      {"within both", 40, 100000, kFTPNotifyFinished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Receiver r;
    Ref u(S(server_->URL("/many/"))), user(S(LoopbackFTPServer::kUser)), pw(S(LoopbackFTPServer::kPassword));
    TFTPStream* s = NewStream(r);
    // The limits are plain fields and must be set before DirectoryListing starts.
    s->fMostEntries = c.entries;
    s->fMostListingBytes = c.bytes;
    ASSERT_TRUE(s->DirectoryListing(u.str(), user.str(), pw.str()));
    r.Wait();
    r.ExpectOneEnd(c.end);
    if (c.end == kFTPNotifyFailed) {
      // FTPListingTooLarge recognises the stream's own error, so it can be told apart from any
      // error the server sends.
      EXPECT_TRUE(FTPListingTooLarge(r.error));
      EXPECT_EQ(Text(GetStreamErrorString(r.error)), "The server's folder listing is too large to show");
    } else {
      EXPECT_EQ(r.entries.size(), 40u);
    }
  }
  // The message is written with the real limits, not the lowered ones used above.
  EXPECT_EQ(FTPListingTooLargeMessage("/www/big/"),
            "The folder \"/www/big/\" holds more than 1,000,000 entries or 256 MB of listing: it was not listed.");
}

// An entry holds the room of its texts, and every text and number comes back
// as it went in; a block that is not whole is not read.
TEST(FTPListingEntry, KeepsItsFieldsInTheRoomTheyNeed) {
  FTPListingFields f;
  f.URL = "ftp://127.0.0.1:2121/www/f000001.txt";
  f.node = 7;
  f.parentName = "www";
  f.type = 8;
  f.mode = 0644;
  f.owner = "www";
  f.group = "staff";
  // A size past 40 bits checks that all 64 bits are kept.
  f.size = (SInt64(1) << 40) + 3;
  f.date = "12/12/26 18:13";
  f.name = "f000001.txt";
  f.link = "";
  FTPDirectoryListingPtr e = FTPDirectoryListing::Create(f);
  ASSERT_NE(e, nullptr);
  // The entry is one block sized to its texts: under 80 bytes with these fields, and its length
  // equals the size of the Ptr block.
  EXPECT_LT(e->length, 80u);
  EXPECT_EQ(Size(e->length), GetPtrSize(reinterpret_cast<Ptr>(e)));
  const FTPListingFields back = e->Fields();
  for (auto [a, b] : {std::pair{&back.URL, &f.URL}, {&back.owner, &f.owner}, {&back.group, &f.group},
                      {&back.date, &f.date}, {&back.name, &f.name}, {&back.link, &f.link}})
    EXPECT_EQ(a->str(), b->str());
  EXPECT_EQ(back.parentName.str(), "www");
  EXPECT_EQ(back.node, 7u);
  EXPECT_EQ(back.type, 8);
  EXPECT_EQ(back.mode, 0644);
  EXPECT_EQ(back.size, f.size);
  const auto* bytes = reinterpret_cast<const UInt8*>(e);
  // Read accepts a block of exactly length bytes; one byte fewer gives nullptr.
  FTPDirectoryListingPtr read = FTPDirectoryListing::Read(bytes, e->length);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->name().str(), "f000001.txt");
  EXPECT_EQ(FTPDirectoryListing::Read(bytes, e->length - 1), nullptr);
  // Read made a separate block, so it and the original are each freed.
  DisposePtr(reinterpret_cast<Ptr>(read));
  DisposePtr(reinterpret_cast<Ptr>(e));
}

TEST_F(FTPStreamTest, ADownloadReportsProgressAndEndsWithTheWholeFile) {
  // 200000 bytes is enough for progress notifications before the end, and the last ratio must be
  // exactly 1.
  const std::string bytes = Big(200000);
  WriteFile(server_->Root() + "/down load.bin", bytes);
  std::string dir = Scratch("download");
  Receiver r = Download(server_->URL("/down load.bin"), dir);
  r.ExpectOneEnd(kFTPNotifyFinished);
  EXPECT_EQ(r.kinds.front(), kFTPNotifyOpened);
  EXPECT_GT(r.Count(kFTPNotifyProgress), 0);
  EXPECT_FLOAT_EQ(r.lastRatio, 1.0f);
  EXPECT_TRUE(ReadFile(dir + "/down load.bin") == bytes);
  // Downloaded again over itself, it keeps the permissions it had.
  chmod((dir + "/down load.bin").c_str(), 0640);
  Receiver again = Download(server_->URL("/down load.bin"), dir);
  again.ExpectOneEnd(kFTPNotifyFinished);
  struct stat st;
  ASSERT_EQ(stat((dir + "/down load.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only the file is in the folder: the second download left no temporary or second copy.
  EXPECT_EQ(CountEntries(dir), 1);
}

TEST_F(FTPStreamTest, ANewDownloadTakesTheUmasksModeWithoutSettingIt) {
  WriteFile(server_->Root() + "/new.txt", "fresh");
  std::string dir = Scratch("umask");
  unlink((dir + "/new.txt").c_str());
  // The mask is set to 077 by syscall, so the counter is not touched and any umask call after the
  // reset is the download's own.
  const mode_t before = mode_t(syscall(SYS_umask, 077));
  gUmaskCalls = 0;
  Receiver r = Download(server_->URL("/new.txt"), dir);
  const int calls = gUmaskCalls;
  // The mask is restored before any check, so a failing check cannot leave it changed for later
  // tests.
  syscall(SYS_umask, before);
  r.ExpectOneEnd(kFTPNotifyFinished);
  EXPECT_EQ(calls, 0) << "the process's umask was set";
  struct stat st;
  ASSERT_EQ(stat((dir + "/new.txt").c_str(), &st), 0);
  // With 077 in force only owner bits can remain; 0600 is owner read-write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(dir + "/new.txt"), "fresh");
}

TEST_F(FTPStreamTest, AFailedDownloadEndsOnceAndLeavesTheLocalFileAsItWas) {
  std::string dir = Scratch("failed");
  WriteFile(dir + "/gone.txt", "my own copy");
  Receiver r = Download(server_->URL("/gone.txt"), dir);
  r.ExpectOneEnd(kFTPNotifyFailed);
  // Domain 6 is the domain whose codes read as FTP replies in the message table; 550 is the
  // server's reply for the missing file.
  EXPECT_EQ(r.error.domain, 6);
  EXPECT_EQ(r.error.error, 550);
  EXPECT_EQ(Text(GetStreamErrorString(r.error)), "FTP: Access denied (550)");
  EXPECT_EQ(ReadFile(dir + "/gone.txt"), "my own copy");
  // Nothing else was left in the folder.
  EXPECT_EQ(CountEntries(dir), 1);
}

TEST_F(FTPStreamTest, AnUploadEndsOnlyOnceTheServerHasTheFile) {
  std::string dir = Scratch("upload");
  const std::string bytes = Big(100000);
  WriteFile(dir + "/page one.html", bytes);
  MakeDirs(server_->Root() + "/up");
  Receiver r = Upload(server_->URL("/up/"), dir + "/page one.html");
  r.ExpectOneEnd(kFTPNotifyFinished);
  EXPECT_EQ(r.kinds.front(), kFTPNotifyOpened);
  EXPECT_GT(r.Count(kFTPNotifyProgress), 0);
  EXPECT_FLOAT_EQ(r.lastRatio, 1.0f);
  EXPECT_TRUE(ReadFile(server_->Root() + "/up/page one.html") == bytes);

  // An empty file: opened, then the end, and the server has it.
  WriteFile(dir + "/empty.txt", "");
  Receiver empty = Upload(server_->URL("/up"), dir + "/empty.txt");
  empty.ExpectOneEnd(kFTPNotifyFinished);
  // An empty file gives no progress notification at all, only opened and the end.
  EXPECT_EQ(empty.Count(kFTPNotifyProgress), 0);
  EXPECT_TRUE(IsFile(server_->Root() + "/up/empty.txt"));

  // A store over a file replaces it whole, and nothing else is left beside it.
  WriteFile(dir + "/page one.html", "shorter");
  Receiver again = Upload(server_->URL("/up/"), dir + "/page one.html");
  again.ExpectOneEnd(kFTPNotifyFinished);
  EXPECT_EQ(ReadFile(server_->Root() + "/up/page one.html"), "shorter");
  // The folder holds page one.html and empty.txt: replacing the file left nothing beside it.
  EXPECT_EQ(CountEntries(server_->Root() + "/up"), 2);

  // A local name that reads like escapes is one name in the folder.
  WriteFile(dir + "/%2E%2E%2Fup2.php", "one name");
  Receiver odd = Upload(server_->URL("/up/"), dir + "/%2E%2E%2Fup2.php");
  odd.ExpectOneEnd(kFTPNotifyFinished);
  EXPECT_EQ(ReadFile(server_->Root() + "/up/%2E%2E%2Fup2.php"), "one name");
  // The escapes in the local name are not decoded, so nothing was written in the server's root.
  EXPECT_FALSE(IsFile(server_->Root() + "/up2.php"));
}

TEST_F(FTPStreamTest, ALoginThatFailsAndARefusedServerEndInKindFour) {
  Receiver login = List(server_->URL("/"), "wrong");
  login.ExpectOneEnd(kFTPNotifyFailed);
  EXPECT_EQ(Text(GetStreamErrorString(login.error)), "FTP: Login denied (530)");
  // FreePort gives a port on which nothing listens, so the connection is refused.
  Receiver refused = List("ftp://127.0.0.1:" + std::to_string(LoopbackFTPServer::FreePort()) + "/");
  refused.ExpectOneEnd(kFTPNotifyFailed);
  EXPECT_EQ(Text(GetStreamErrorString(refused.error)), "Connection refused");
}

TEST_F(FTPStreamTest, AFailedStartLeavesNothingToFree) {
  Ref user(S("user")), pw(S("pw"));
  std::string dir = Scratch("start");
  Ref folder(FolderURL(dir));
  Ref notFolder(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(dir.data()),
                                                        CFIndex(dir.size()), false));
  // 13 is the length of "/no/such/file".
  Ref missing(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>("/no/such/file"), 13,
                                                      false));
  struct {
    const char* what;
    std::function<Boolean(TFTPStream*)> start;
  } cases[] = {
      {"listing of no FTP URL", [&](TFTPStream* s) { Ref u(S("http://x/")); return s->DirectoryListing(u.str(), user.str(), pw.str()); }},
      {"download into a file URL", [&](TFTPStream* s) { Ref u(S(server_->URL("/a.txt"))); return s->Download(u.str(), notFolder.url(), user.str(), pw.str()); }},
      // A name the server chose may not leave the folder.
      {"download of ..", [&](TFTPStream* s) { Ref u(S(server_->URL("/x/%2E%2E"))); return s->Download(u.str(), folder.url(), user.str(), pw.str()); }},
      {"download of a/b", [&](TFTPStream* s) { Ref u(S(server_->URL("/x/a%2Fb"))); return s->Download(u.str(), folder.url(), user.str(), pw.str()); }},
      {"upload of a missing file", [&](TFTPStream* s) { Ref u(S(server_->URL("/"))); return s->Upload(u.str(), missing.url(), user.str(), pw.str()); }},
  };
  // Every case fails in the start call itself. The handle then finds nothing, terminating it has
  // no effect, and no notification arrives even after the run loop has run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Receiver r;
    TFTPStream* s = NewStream(r);
    EXPECT_FALSE(c.start(s));
    EXPECT_EQ(TFTPStream::FromHandle(r.handle), nullptr);
    TFTPStream::TerminateHandle(r.handle);  // does nothing
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false);
    EXPECT_TRUE(r.kinds.empty());
  }
}

TEST_F(FTPStreamTest, TerminatingInANotificationEndsTheStreamWithoutMoreNotifications) {
  WriteFile(server_->Root() + "/t.bin", Big(50000));
  Receiver r;
  r.terminateAtOpen = true;
  Ref u(S(server_->URL("/t.bin"))), user(S(LoopbackFTPServer::kUser)), pw(S(LoopbackFTPServer::kPassword));
  std::string dir = Scratch("terminate");
  Ref folder(FolderURL(dir));
  ASSERT_TRUE(NewStream(r)->Download(u.str(), folder.url(), user.str(), pw.str()));
  // Waits until the handle no longer finds the stream, that is until the termination from inside
  // the notification has taken effect.
  for (int i = 0; i < 60 && TFTPStream::FromHandle(r.handle) != nullptr; ++i)
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
  // Only the opened kind came: terminating from inside a notification ends the stream without a
  // finished or failed notification, and no downloaded file is left behind.
  EXPECT_EQ(r.kinds, std::vector<int>{kFTPNotifyOpened});
  TFTPStream::TerminateHandle(r.handle);  // ended: does nothing
  EXPECT_FALSE(IsFile(dir + "/t.bin"));
}

TEST(FTPFaultyServerStream, AStoreRefusedAtTheEndAndAnUnreadableListingEndInKindFour) {
  // A server started with faults on; the cases below show how it refuses full.html with 552,
  // fail.html with 451, and gives /garbage a listing that cannot be read.
  LoopbackFTPServer server(true);
  ASSERT_TRUE(server.Ready());
  std::string dir = Scratch("faulty");
  WriteFile(dir + "/full.html", Big(40000));
  WriteFile(dir + "/fail.html", "x");
  WriteFile(server.Root() + "/full.html", "the server's own");
  MakeDirs(server.Root() + "/garbage");
  Receiver full = Upload(server.URL("/"), dir + "/full.html");
  Receiver local = Upload(server.URL("/"), dir + "/fail.html");
  Receiver garbage = List(server.URL("/garbage/"));
  struct {
    const char* what;
    // Held by reference; all three transfers had ended before these checks run.
    const Receiver& r;
    const char* message;
  } cases[] = {
      {"552", full, "FTP: The server has no room for the file (552)"},
      {"451", local, "FTP: The server could not store the file (451)"},
      {"listing", garbage, "The server's folder listing cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.r.ExpectOneEnd(kFTPNotifyFailed);
    EXPECT_EQ(Text(GetStreamErrorString(c.r.error)), c.message);
  }
  // A refused store leaves the server's file as it was, and its temporary goes.
  EXPECT_EQ(ReadFile(server.Root() + "/full.html"), "the server's own");
  // Waits up to 5 s for the refused store's temporary to go; the count reaches 2 only once it is
  // removed.
  for (int i = 0; i < 50 && CountEntries(server.Root()) != 2; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
  EXPECT_EQ(CountEntries(server.Root()), 2);  // full.html and the folder garbage
  // A server that tells no size: no progress, but the whole file and the end.
  WriteFile(server.Root() + "/nosize.txt", Big(70000));
  Receiver nosize = Download(server.URL("/nosize.txt"), dir);
  nosize.ExpectOneEnd(kFTPNotifyFinished);
  EXPECT_EQ(nosize.Count(kFTPNotifyProgress), 0);
  EXPECT_TRUE(ReadFile(dir + "/nosize.txt") == Big(70000));
}

TEST(FTPStreamText, MessagesRatiosAndURLs) {
  struct {
    CFIndex domain;
    SInt32 error;
    const char* message;
  } messages[] = {
      {12, 7, "Internet Off"},          {6, 404, "FTP: Resource not found (404)"},
      {6, 530, "FTP: Login denied (530)"}, {1, 54, "Connection reset"},
      {1, 57, "Internet Disconnected"}, {1, 60, "Operation timed out"},
      {2, 9, "Unknown 9.2"},            {12, 2, "Unknown 2.12"},
  };
  for (const auto& m : messages)
    EXPECT_EQ(Text(GetStreamErrorString(CFStreamError{m.domain, m.error})), m.message);

  struct {
    const char *text, *url;
  } urls[] = {
      {"ftp://h/my site/a#1?.html", "ftp://h/my%20site/a%231%3F.html"},
      {"ftp://h/already%20escaped/", "ftp://h/already%20escaped/"},
      {"ftp://h:2121", "ftp://h:2121/"},
      {"ftp://h/caf\xc3\xa9/", "ftp://h/caf%C3%A9/"},
  };
  for (const auto& u : urls) {
    SCOPED_TRACE(u.text);
    Ref text(S(u.text));
    Ref url(FTPCreateURL(text.str()));
    ASSERT_TRUE(url);
    char buf[256];
    CFStringGetCString(CFURLGetString(url.url()), buf, sizeof buf, kCFStringEncodingUTF8);
    EXPECT_STREQ(buf, u.url);
  }
  Ref notFTP(S("http://h/"));
  // A scheme other than ftp gives no URL.
  EXPECT_FALSE(FTPCreateURL(notFTP.str()));

  // Folders, files by their extension, and anything else as unknown.
  for (SInt32 type : {4, 8, 10, -1}) {
    SCOPED_TRACE(type);
    FTPListingFields fields;
    fields.type = type;
    fields.name = "page.html";
    FTPDirectoryListingPtr entry = FTPDirectoryListing::Create(fields);
    IconRef icon = GetFTPListingIcon(entry);
    DisposePtr(reinterpret_cast<Ptr>(entry));
    // Each type, including the unknown -1, must still give an icon, which the caller releases.
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr) ReleaseIconRef(icon);
  }

  Receiver r;
  TFTPStream* s = NewStream(r);
  // 12 KB of 40 KB reads "12k of 40k"; the transfer ratio's length is the total in bytes.
  s->fTransferred = 12 * 1024;
  s->fTotalSize = 40 * 1024;
  EXPECT_EQ(Text(s->GetFileRatioString()), "12k of 40k");
  EXPECT_EQ(s->GetTransferRatio().length, 40 * 1024);
  // A lost connection says how much had moved; other failures say what they are.
  EXPECT_EQ(Text(GetTransferErrorString(CFStreamError{1, 54}, s)), "The connection was lost after 12.0 of 40.0 KB.");
  EXPECT_EQ(Text(GetTransferErrorString(CFStreamError{6, 550}, s)), "FTP: Access denied (550)");
  EXPECT_EQ(Text(GetTransferErrorString(CFStreamError{1, 54}, nullptr)), "Connection reset");
  s->Terminate();
  struct {
    SInt64 done, total;
    const char* text;
  } amounts[] = {{6501171, 20971520, "6.2 of 20.0 MB"}, {5, 9, "5 of 9 bytes"}, {0, 2048, "0.0 of 2.0 KB"}};
  for (const auto& a : amounts) EXPECT_EQ(FTPAmountText(a.done, a.total), a.text);
}

}  // namespace
