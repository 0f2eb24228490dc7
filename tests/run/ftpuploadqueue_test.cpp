// The upload queue against real servers on 127.0.0.1 (pyftpdlib through
// tests/support/ftp_faults_server.py): a server that allows one connection
// per address gets every file over one login, a refused login waits for a
// connection that works, a server that will not rename over a file still
// gets it, and the failure texts name the server's own reason.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CFRunLoop.h"
#include "FTPUploadQueue.h"
#include "FileBytes.h"
#include "Files.h"
#include "LoopbackFTPServer.h"

namespace {

std::string Text(const Str255& s) { return std::string(s.view()); }

// Builds a template such as "/tmp/queue-one.XXXXXX" (or under TMPDIR when it is set and not
// empty); mkdtemp rewrites the six X's in the string's own buffer, so on success the returned
// string names the new folder, and on failure the result is empty.
std::string Scratch(const char* name) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/queue-" + name + ".XXXXXX";
  return mkdtemp(dir.data()) != nullptr ? dir : std::string();
}

// EXPECT rather than ASSERT because the helper returns a value: a path that cannot be made into a
// ref records a failure and yields a zeroed FSRef.
FSRef Ref(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

// Names in a folder and its subfolders that start with ".~" (temporaries of stores).
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return found;
  // Subfolders are searched by recursion; stat follows links, and a folder whose name starts with
  // ".~" is both listed and searched.
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // rfind at position 0 is a prefix test: only names that begin with ".~" match.
    if (name.rfind(".~", 0) == 0) found.push_back(dir + "/" + name);
    struct stat st;
    if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      for (const std::string& inner : Temporaries(dir + "/" + name)) found.push_back(inner);
  }
  closedir(d);
  return found;
}

// Failure is ignored, so a folder that already exists is not an error.
void MakeFolder(const std::string& path) { mkdir(path.c_str(), 0755); }

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Counts newline characters, so a last line without a newline is not counted.
int Lines(const std::string& path) {
  const std::string text = ReadFile(path);
  return int(std::count(text.begin(), text.end(), '\n'));
}

// The outcome of one upload as its callback heard it.
struct Outcome {
  // Every notification kind in the order it arrived; error and message are filled only by a
  // failure.
  std::vector<int> kinds;
  CFStreamError error{0, 0};
  std::string message;
  static void Callback(SInt16 kind, float, CFStreamError error, TFTPStream* stream, void* data) {
    auto* o = static_cast<Outcome*>(data);
    o->kinds.push_back(kind);
    if (kind == kFTPNotifyFailed) {
      o->error = error;
      // The message joins the error text and the outcome text with one space, and the rename test
      // compares this whole joined string.
      o->message = Text(GetTransferErrorString(error, stream)) + " " + FTPUploadOutcome(stream);
    }
  }
  // An upload has ended only when its latest notification is finished or failed; an empty list has
  // not ended.
  bool Ended() const {
    return !kinds.empty() && (kinds.back() == kFTPNotifyFinished || kinds.back() == kFTPNotifyFailed);
  }
};

// A faulty server with the given environment (FTP_MAX_CONS_PER_IP, ...), set only while it starts.
std::unique_ptr<LoopbackFTPServer> StartServer(const std::map<std::string, std::string>& env) {
  // The environment is process-wide, so the keys are set before the server starts and removed
  // right after, leaving later StartServer calls with other maps unaffected.
  for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
  auto server = std::make_unique<LoopbackFTPServer>(true);
  for (const auto& [key, value] : env) unsetenv(key.c_str());
  return server;
}

FTPUploadRequest Request(const LoopbackFTPServer& server, const std::string& folder, const std::string& file,
                         Outcome* outcome) {
  FTPUploadRequest r;
  r.folderURL = server.URL(folder);
  r.file = Ref(file);
  r.user = LoopbackFTPServer::kUser;
  r.password = LoopbackFTPServer::kPassword;
  // createFolders lets uploads into folders such as "/site/sub/" make them first.
  r.createFolders = true;
  r.callback = Outcome::Callback;
  r.data = outcome;
  return r;
}

// Runs the loop until every outcome has ended (a limit, not a timing).
void WaitAll(std::vector<Outcome>& outcomes, int seconds = 60) {
  auto all = [&] {
    for (const Outcome& o : outcomes)
      if (!o.Ended()) return false;
    return true;
  };
  // The deadline only stops a stuck test; the loop returns as soon as every outcome has ended,
  // running the loop in 0.1 s slices.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!all() && std::chrono::steady_clock::now() < end) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
  // The connections are closed a moment after the last transfer.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 2.0, false);
}

TEST(FTPUploadQueue, AServerOfOneConnectionGetsEveryFileOverOneLogin) {
  const std::string local = Scratch("one");
  const std::string logins = local + "/logins";
  auto server = StartServer({{"FTP_MAX_CONS_PER_IP", "1"}, {"FTP_LOGIN_LOG", logins}});
  ASSERT_TRUE(server->Ready());
  constexpr int kFiles = 60;
  std::vector<Outcome> outcomes(kFiles);
  std::vector<std::string> bytes(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    // Every tenth file is 204800 bytes and the rest are 100 + i*3000, e.g. i=1 gives 3100 and i=59
    // gives 177100; the fill letter cycles, so i=27 is all 'b'.
    bytes[i] = std::string(size_t(i % 10 == 0 ? 204800 : 100 + i * 3000), char('a' + i % 26));
    WriteFile(local + "/f" + std::to_string(i) + ".html", bytes[i]);
  }
  // Odd files go to "/site/sub/" and even ones to "/site/", so both folders share the single
  // connection.
  for (int i = 0; i < kFiles; ++i)
    ASSERT_NE(FTPQueueUpload(Request(*server, i % 2 ? "/site/sub/" : "/site/", local + "/f" + std::to_string(i) + ".html",
                                     &outcomes[i])),
              0u);
  WaitAll(outcomes);
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_FALSE(outcomes[i].kinds.empty()) << i;
    EXPECT_EQ(outcomes[i].kinds.back(), kFTPNotifyFinished) << i << ": " << outcomes[i].message;
    EXPECT_EQ(outcomes[i].kinds.front(), kFTPNotifyOpened) << i;
    EXPECT_TRUE(ReadFile(server->Root() + (i % 2 ? "/site/sub/f" : "/site/f") + std::to_string(i) + ".html") ==
                bytes[i])
        << i;
  }
  // The second connection was refused; every file went over the one that works.
  EXPECT_EQ(FTPUploadConnections(server->URL("/site/"), LoopbackFTPServer::kUser), 1);
  // The server writes the login log named in FTP_LOGIN_LOG; one line here means one login for all
  // sixty files.
  EXPECT_EQ(Lines(logins), 1);
  // No ".~" temporary may be left anywhere under the server's root.
  EXPECT_TRUE(Temporaries(server->Root()).empty());
}

TEST(FTPUploadQueue, ARefusedLoginWaitsForAConnectionAndCancelledFilesNeverGo) {
  const std::string local = Scratch("refused");
  auto server = StartServer({{"FTP_MAX_CONS_PER_IP", "1"}});
  ASSERT_TRUE(server->Ready());
  WriteFile(local + "/page.html", "the page");
  WriteFile(local + "/later.html", "never sent");
  // Another program holds the one connection the server allows (it tries
  // until the server has let go of the probe that saw it ready).
  int holder = -1;
  // Up to 50 tries 100 ms apart (about 5 s); a try counts only when the server greets with "220",
  // so a connection the server turns away with another reply is closed and retried.
  for (int attempt = 0; attempt < 50 && holder < 0; ++attempt) {
    holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Zeroed and read one byte short, so the greeting stays terminated.
    char greeting[256] = {};
    if (connect(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        read(holder, greeting, sizeof greeting - 1) < 3 || strncmp(greeting, "220", 3) != 0) {
      close(holder);
      holder = -1;
      usleep(100000);
    }
  }
  ASSERT_GE(holder, 0);
  std::vector<Outcome> outcomes(2);
  const FTPUploadID page = FTPQueueUpload(Request(*server, "/www/", local + "/page.html", &outcomes[0]));
  const FTPUploadID later = FTPQueueUpload(Request(*server, "/www/", local + "/later.html", &outcomes[1]));
  ASSERT_NE(page, 0u);
  ASSERT_NE(later, 0u);
  // Refused for a while: nothing has ended, the file waits.
  for (int i = 0; i < 20; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
  EXPECT_TRUE(outcomes[0].kinds.empty());
  EXPECT_TRUE(FTPUploadPending(page));
  // Cancelling returns the data pointer the request was queued with.
  EXPECT_EQ(FTPCancelUpload(later), &outcomes[1]);
  close(holder);
  // The cancelled file's outcome is dropped so WaitAll waits only for the page.
  outcomes.pop_back();
  WaitAll(outcomes);
  ASSERT_FALSE(outcomes[0].kinds.empty());
  EXPECT_EQ(outcomes[0].kinds.back(), kFTPNotifyFinished) << outcomes[0].message;
  EXPECT_EQ(ReadFile(server->Root() + "/www/page.html"), "the page");
  struct stat st;
  // A non-zero stat means the cancelled file never reached the server.
  EXPECT_NE(stat((server->Root() + "/www/later.html").c_str(), &st), 0);
}

TEST(FTPUploadQueue, AServerThatWillNotRenameOverAFileHasItDeletedFirst) {
  const std::string local = Scratch("rename");
  auto server = StartServer({{"FTP_NO_RENAME_OVER", "1"}});
  ASSERT_TRUE(server->Ready());
  // Old copies exist on the server first, so each upload must replace a file.
  MakeFolder(server->Root() + "/www");
  WriteFile(server->Root() + "/www/index.html", "old");
  WriteFile(server->Root() + "/www/norename.html", "old too");
  WriteFile(local + "/index.html", "new");
  WriteFile(local + "/norename.html", "new too");
  std::vector<Outcome> outcomes(2);
  ASSERT_NE(FTPQueueUpload(Request(*server, "/www/", local + "/index.html", &outcomes[0])), 0u);
  ASSERT_NE(FTPQueueUpload(Request(*server, "/www/", local + "/norename.html", &outcomes[1])), 0u);
  WaitAll(outcomes);
  EXPECT_EQ(outcomes[0].kinds.back(), kFTPNotifyFinished) << outcomes[0].message;
  EXPECT_EQ(ReadFile(server->Root() + "/www/index.html"), "new");
  // Refused even then: the report says so, and that the old copy went.
  EXPECT_EQ(outcomes[1].kinds.back(), kFTPNotifyFailed);
  EXPECT_EQ(outcomes[1].message,
            "The server stored the file but would not put it in place of the old one (553 Rename refused: the "
            "target exists) The server deleted its old copy of the file: the file is not on the server now.");
  EXPECT_TRUE(Temporaries(server->Root()).empty());
}

// The fault server on a port and folder of the test's choosing (RATE: stored bytes a second, 0 for no limit).
pid_t StartFaultServer(int port, const std::string& root, int rate) {
  const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR) + "/support/ftp_faults_server.py";
  const std::string p = std::to_string(port), r = std::to_string(rate);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    // The rate is passed as a fifth argument only when positive; without it the script gets four.
    if (rate > 0)
      execl("/usr/bin/python3", "python3", script.c_str(), p.c_str(), root.c_str(), LoopbackFTPServer::kUser,
            LoopbackFTPServer::kPassword, r.c_str(), (char*)nullptr);
    else
      execl("/usr/bin/python3", "python3", script.c_str(), p.c_str(), root.c_str(), LoopbackFTPServer::kUser,
            LoopbackFTPServer::kPassword, (char*)nullptr);
    // Reached only if execl fails.
    _exit(127);
  }
  // The parent polls for up to 200 × 50 ms (10 s) until the port accepts connections.
  for (int i = 0; i < 200 && !LoopbackAccepts(port); ++i) usleep(50000);
  return pid;
}

TEST(FTPUploadQueue, TheTemporaryOfACutStoreGoesWithTheNextStoreByItsExactName) {
  const std::string local = Scratch("cut");
  const std::string root = Scratch("cut-server");
  MakeFolder(root + "/www");
  // A name of the same shape that the program did not make stays.
  WriteFile(root + "/www/.~big.html.Decoy1", "someone else's");
  const std::string bytes(600000, 'b');
  WriteFile(local + "/big.html", bytes);
  const int port = LoopbackFTPServer::FreePort();
  // At 20000 bytes a second the 600000-byte file needs about 30 s, leaving time to catch a partial
  // temporary.
  pid_t pid = StartFaultServer(port, root, 20000);
  const std::string folder = "ftp://127.0.0.1:" + std::to_string(port) + "/www/";
  auto request = [&](Outcome* o) {
    FTPUploadRequest r;
    r.folderURL = folder;
    r.file = Ref(local + "/big.html");
    r.user = LoopbackFTPServer::kUser;
    r.password = LoopbackFTPServer::kPassword;
    r.callback = Outcome::Callback;
    r.data = o;
    return r;
  };
  std::vector<Outcome> first(1);
  ASSERT_NE(FTPQueueUpload(request(&first[0])), 0u);
  // Once part of the file is there, the server dies.
  auto partial = [&] {
    // A temporary other than the decoy that already holds more than 40000 bytes counts as partly
    // stored.
    for (const std::string& t : Temporaries(root))
      if (t.find("Decoy1") == std::string::npos) {
        struct stat st;
        if (stat(t.c_str(), &st) == 0 && st.st_size > 40000) return t;
      }
    return std::string();
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (partial().empty() && std::chrono::steady_clock::now() < end)
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
  const std::string left = partial();
  ASSERT_FALSE(left.empty());
  // SIGKILL leaves the server no chance to remove the temporary; waitpid reaps the child before
  // the port is reused.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  WaitAll(first);
  ASSERT_EQ(first[0].kinds.back(), kFTPNotifyFailed);
  // With the server dead, the partial temporary is still on disk.
  EXPECT_TRUE(Exists(left));  // no server to delete it

  // Same port and root, now with no rate limit, so the second store finishes.
  pid = StartFaultServer(port, root, 0);
  std::vector<Outcome> again(1);
  ASSERT_NE(FTPQueueUpload(request(&again[0])), 0u);
  WaitAll(again);
  EXPECT_EQ(again[0].kinds.back(), kFTPNotifyFinished) << again[0].message;
  EXPECT_TRUE(ReadFile(root + "/www/big.html") == bytes);
  // The next store removed the cut store's temporary, found by its exact name.
  EXPECT_FALSE(Exists(left));
  // Only the decoy remains, so the cleanup did not delete by name pattern alone.
  EXPECT_EQ(Temporaries(root), std::vector<std::string>{root + "/www/.~big.html.Decoy1"});
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST(FTPUploadQueue, ADeniedLoginEndsEveryWaitingFileOfTheServer) {
  const std::string local = Scratch("denied");
  auto server = StartServer({});
  ASSERT_TRUE(server->Ready());
  std::vector<Outcome> outcomes(5);
  for (size_t i = 0; i < outcomes.size(); ++i) {
    WriteFile(local + "/f" + std::to_string(i) + ".html", "x");
    FTPUploadRequest r = Request(*server, "/www/", local + "/f" + std::to_string(i) + ".html", &outcomes[i]);
    r.password = "wrong";
    ASSERT_NE(FTPQueueUpload(r), 0u);
  }
  WaitAll(outcomes);
  for (const Outcome& o : outcomes) {
    ASSERT_FALSE(o.kinds.empty());
    EXPECT_EQ(o.kinds.back(), kFTPNotifyFailed);
    EXPECT_EQ(o.error.error, 530);
    // A prefix test: the text must begin with the login-denied phrase.
    EXPECT_EQ(o.message.rfind("FTP: Login denied (530)", 0), 0u) << o.message;
  }
}

TEST(FTPUploadQueue, FailuresNameTheServersOwnReason) {
  // A stream built by hand with no server, to check the texts directly; it is released at the end.
  auto* stream = new TFTPStream();
  stream->fConnection.upload = true;
  stream->fServerReply = "421 Too many connections from the same IP address.";
  EXPECT_EQ(Text(GetTransferErrorString(CFStreamError{kCFStreamErrorDomainFTP, 421}, stream)),
            "The server refused another connection (421 Too many connections from the same IP address)");
  EXPECT_TRUE(FTPConnectionRefusedByServer(CFStreamError{kCFStreamErrorDomainFTP, 421}, stream));
  // Once logged in, a 421 is a connection lost, not a refusal.
  stream->fOpened = true;
  // With 126 bytes expected and none sent, the lost-connection text reads "0 of 126".
  stream->fTotalSize = 126;
  EXPECT_FALSE(FTPConnectionRefusedByServer(CFStreamError{kCFStreamErrorDomainFTP, 421}, stream));
  EXPECT_EQ(Text(GetTransferErrorString(CFStreamError{kCFStreamErrorDomainFTP, 421}, stream)),
            "The connection was lost after 0 of 126 bytes.");
  stream->fServerReply = "550 No such file or directory.";
  EXPECT_EQ(Text(GetTransferErrorString(CFStreamError{kCFStreamErrorDomainFTP, 550}, stream)),
            "FTP: Access denied (550). The server said: \"550 No such file or directory\"");
  // Here the outcome text says the server's copy is unchanged.
  EXPECT_EQ(FTPUploadOutcome(stream), "The file on the server is unchanged.");
  stream->Release();
}

}  // namespace
