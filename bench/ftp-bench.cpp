// FTP through the platform's streams: the time to read a folder listing of
// 200,000 lines (the parser, then the entry records the FTP pane keeps), and,
// against Debian's pyftpdlib on 127.0.0.1, the wall time and throughput of a
// download and an upload of a large file, with the program's own buffer
// sizes, and of 300 small files sent through the upload queue (two kept
// connections, each logging in once) beside the same files sent two at a
// time with a login each. Prints figures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <thread>

#include "CFFTPStream.h"
#include "CFNumber.h"
#include "CFString.h"
#include "MacMemory.h"
#include "FTPUploadQueue.h"
#include "Files.h"
#include "TFTPUnit.h"

namespace {

// Reads the monotonic clock as seconds with a fraction, so the difference of two calls is not
// moved by changes to the wall clock.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Binds to port 0 on the loopback address so the kernel picks an unused port, reads the chosen
// number back with getsockname, then closes the socket so the server child can bind that port.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// Tells whether a TCP connect to the loopback port succeeds; main polls it to learn when the
// server is listening.
bool Accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// Progress shared by a stream callback and Wait: bytes counts what was read, toSend and sent drive
// the writer, done ends the run-loop wait and failed tells whether that end came from an error;
// chunk is 32 KiB of filler written again on every write.
struct State {
  size_t bytes = 0, toSend = 0, sent = 0;
  bool done = false, failed = false;
  std::string chunk = std::string(32768, 'x');
};

void OnRead(CFReadStreamRef s, CFStreamEventType ev, void* info) {
  auto* st = static_cast<State*>(info);
  // Each availability event reads at most one 32 KiB buffer, and further data brings further
  // events; zero or negative counts add nothing.
  if (ev == kCFStreamEventHasBytesAvailable) {
    UInt8 buf[32768];
    CFIndex n = CFReadStreamRead(s, buf, sizeof buf);
    if (n > 0) st->bytes += size_t(n);
  } else if (ev == kCFStreamEventEndEncountered || ev == kCFStreamEventErrorOccurred) {
    // failed is taken from the same event, so an end event leaves it false.
    st->done = true;
    st->failed = ev == kCFStreamEventErrorOccurred;
  }
}

void OnWrite(CFWriteStreamRef s, CFStreamEventType ev, void* info) {
  auto* st = static_cast<State*>(info);
  if (ev == kCFStreamEventCanAcceptBytes) {
    // Writes at most what remains, so 64 MiB in 32768-byte chunks takes 2048 full writes; a short
    // write leaves the rest for the next event.
    if (st->sent < st->toSend) {
      CFIndex n = CFWriteStreamWrite(s, reinterpret_cast<const UInt8*>(st->chunk.data()),
                                     CFIndex(std::min(st->chunk.size(), st->toSend - st->sent)));
      if (n > 0) st->sent += size_t(n);
    }
    // Once every byte is counted, end of data is set so the stream can finish and report the end
    // event that sets done.
    if (st->sent == st->toSend) CFWriteStreamSetProperty(s, kCFStreamPropertyEndOfData, kCFBooleanTrue);
  } else if (ev == kCFStreamEventEndEncountered || ev == kCFStreamEventErrorOccurred) {
    st->done = true;
    st->failed = ev == kCFStreamEventErrorOccurred;
  }
}

// The caller owns and releases the returned URL, while the temporary string is released here.
CFURLRef URL(const std::string& text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithString(nullptr, s, nullptr);
  CFRelease(s);
  return url;
}

// Runs the default mode up to one second at a time and returns after each handled source, so done
// is checked again after every callback.
void Wait(State& st) {
  while (!st.done) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, true);
}

// A listing as a server sends it ("ls -l" lines of one minute), read line by
// line as the stream reads it: the parse alone, then the records too.
void ListingFigures(int lines) {
  // Each line has a size that cycles below 99991 and a unique six-digit name, with CRLF endings.
  std::string text;
  for (int i = 0; i < lines; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "-rw-r--r--   1 www      www          %6d Dec 12 18:13 f%06d.txt\r\n", i % 99991, i);
    text += line;
  }
  const auto* bytes = reinterpret_cast<const UInt8*>(text.data());
  const CFIndex length = CFIndex(text.size());
  double t0 = Now();
  int parsed = 0;
  for (CFIndex at = 0; at < length;) {
    CFDictionaryRef entry = nullptr;
    // Each call parses from the current offset and returns the bytes it consumed; a non-positive
    // count ends the loop, and bytes consumed without an entry are skipped uncounted.
    const CFIndex used = CFFTPCreateParsedResourceListing(nullptr, bytes + at, length - at, &entry);
    if (used <= 0) break;
    if (entry != nullptr) {
      ++parsed;
      CFRelease(entry);
    }
    at += used;
  }
  const double parse = Now() - t0;
  // The second pass repeats the parse and also turns each entry into a record through a stream
  // whose URL is set first.
  auto* stream = new TFTPStream();
  stream->fConnection.URL = Str255("ftp://127.0.0.1/www/");
  std::vector<FTPDirectoryListingPtr> records;
  records.reserve(size_t(lines));
  t0 = Now();
  for (CFIndex at = 0; at < length;) {
    CFDictionaryRef entry = nullptr;
    const CFIndex used = CFFTPCreateParsedResourceListing(nullptr, bytes + at, length - at, &entry);
    if (used <= 0) break;
    if (entry != nullptr) {
      records.push_back(stream->NewDirectoryListing(entry));
      CFRelease(entry);
    }
    at += used;
  }
  const double both = Now() - t0;
  // Marked failed unless both passes gave exactly one entry per generated line.
  std::printf("listing of %d lines: parse %.3f s, parse and records %.3f s%s\n", lines, parse, both,
              parsed != lines || int(records.size()) != lines ? " (FAILED)" : "");
  // Records are freed with DisposePtr and the stream with Release, outside the timed part.
  for (FTPDirectoryListingPtr record : records) DisposePtr(reinterpret_cast<Ptr>(record));
  stream->Release();
}

// The small files of a site, sent as Publish sends them (the upload queue)
// or each on a connection of its own, two at a time.
struct Batch {
  int ended = 0, failed = 0;
};

// Counts each file once, when it finishes or fails, and failures also add to failed; other
// notification kinds are ignored.
void BatchCallback(SInt16 kind, float, CFStreamError, TFTPStream*, void* data) {
  auto* b = static_cast<Batch*>(data);
  if (kind == kFTPNotifyFinished || kind == kFTPNotifyFailed) ++b->ended;
  if (kind == kFTPNotifyFailed) ++b->failed;
}

void ManyFiles(const std::string& base, const char* root) {
  // Each file holds 2000 bytes, so the 300 files come to about 600 KB.
  constexpr int kFiles = 300;
  const std::string local = std::string(root) + "/site";
  mkdir(local.c_str(), 0755);
  std::vector<FSRef> refs(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = local + "/page" + std::to_string(i) + ".html";
    std::ofstream(path) << std::string(2000, 'p');
    FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &refs[size_t(i)], nullptr);
  }
  Batch queued;
  double t0 = Now();
  // Every request is queued at once with the same folder and credentials; the run loop then turns
  // until each callback has reported an end.
  for (int i = 0; i < kFiles; ++i) {
    FTPUploadRequest r;
    r.folderURL = base + "/queued/";
    r.file = refs[size_t(i)];
    r.user = "user";
    r.password = "pw";
    r.createFolders = true;
    r.callback = BatchCallback;
    r.data = &queued;
    FTPQueueUpload(r);
  }
  while (queued.ended < kFiles) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, true);
  double t1 = Now();
  std::printf("%d files of 2 KB through the upload queue: %.2f s, %.0f files/s%s\n", kFiles, t1 - t0,
              kFiles / (t1 - t0), queued.failed ? " (FAILED)" : "");

  Batch fresh;
  CFStringRef user = CFStringCreateWithCString(nullptr, "user", kCFStringEncodingUTF8);
  CFStringRef pw = CFStringCreateWithCString(nullptr, "pw", kCFStringEncodingUTF8);
  CFStringRef folder = CFStringCreateWithCString(nullptr, (base + "/fresh/").c_str(), kCFStringEncodingUTF8);
  int next = 0;
  // Each call starts one upload of the next file on a new stream; next advances here, so it counts
  // uploads started.
  auto start = [&] {
    auto* stream = new TFTPStream();
    stream->SetCallback(BatchCallback, &fresh);
    stream->fCreateFolders = true;
    CFURLRef file = CFURLCreateFromFSRef(nullptr, &refs[size_t(next++)]);
    stream->Upload(folder, file, user, pw);
    CFRelease(file);
  };
  t0 = Now();
  start();
  start();
  // Keeps at most two uploads in flight: after each run-loop turn, new ones start while started
  // minus ended is below two, so with next 5 and ended 3 none starts, and with ended 4 one starts.
  while (fresh.ended < kFiles) {
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, true);
    while (next < kFiles && next - fresh.ended < 2) start();
  }
  t1 = Now();
  std::printf("%d files of 2 KB, a login each, two at a time: %.2f s, %.0f files/s%s\n", kFiles, t1 - t0,
              kFiles / (t1 - t0), fresh.failed ? " (FAILED)" : "");
  CFRelease(user);
  CFRelease(pw);
  CFRelease(folder);
}

}  // namespace

int main() {
  ListingFigures(200000);
  // 64 << 20 bytes is 64 MiB, written below as 64 blocks of 1 MiB.
  const size_t size = 64u << 20;
  char root[] = "/tmp/ftp-bench.XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  {
    std::ofstream big(std::string(root) + "/big.bin", std::ios::binary);
    std::string block(1 << 20, 'q');
    for (size_t i = 0; i < size; i += block.size()) big << block;
  }
  int port = FreePort();
  // The child silences its stderr and replaces itself with a pyftpdlib server rooted at the
  // temporary folder, with write access and the fixed user and password; 127 is its exit status if
  // exec fails.
  pid_t pid = fork();
  if (pid == 0) {
    std::string p = std::to_string(port);
    freopen("/dev/null", "w", stderr);
    execl("/usr/bin/python3", "python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", p.c_str(), "-d", root, "-w",
          "-u", "user", "-P", "pw", (char*)nullptr);
    _exit(127);
  }
  // Polls up to 200 times, 50 ms apart, about 10 s in all, and goes on whether or not the server
  // answered.
  for (int i = 0; i < 200 && !Accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string base = "ftp://127.0.0.1:" + std::to_string(port);
  CFStringRef user = CFStringCreateWithCString(nullptr, "user", kCFStringEncodingUTF8);
  CFStringRef pw = CFStringCreateWithCString(nullptr, "pw", kCFStringEncodingUTF8);

  State down;
  CFURLRef u = URL(base + "/big.bin");
  CFReadStreamRef r = CFReadStreamCreateWithFTPURL(nullptr, u);
  CFReadStreamSetProperty(r, kCFStreamPropertyFTPUserName, user);
  CFReadStreamSetProperty(r, kCFStreamPropertyFTPPassword, pw);
  // The same context serves the upload with only info changed; info is the State the callbacks
  // receive.
  CFStreamClientContext ctx{0, &down, nullptr, nullptr, nullptr};
  CFReadStreamSetClient(r, 31, OnRead, &ctx);
  CFReadStreamScheduleWithRunLoop(r, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
  double t0 = Now();
  CFReadStreamOpen(r);
  Wait(down);
  double t1 = Now();
  // The download is marked failed on an error event or when the bytes read differ from the file
  // size.
  std::printf("download %zu MiB: %.2f s, %.1f MiB/s%s\n", size >> 20, t1 - t0, double(down.bytes) / 1048576 / (t1 - t0),
              down.failed || down.bytes != size ? " (FAILED)" : "");
  CFReadStreamClose(r);
  CFRelease(r);
  CFRelease(u);

  // The upload sends the same 64 MiB, made of the repeated chunk, to up.bin.
  State up;
  up.toSend = size;
  u = URL(base + "/up.bin");
  CFWriteStreamRef w = CFWriteStreamCreateWithFTPURL(nullptr, u);
  CFWriteStreamSetProperty(w, kCFStreamPropertyFTPUserName, user);
  CFWriteStreamSetProperty(w, kCFStreamPropertyFTPPassword, pw);
  ctx.info = &up;
  CFWriteStreamSetClient(w, 31, OnWrite, &ctx);
  CFWriteStreamScheduleWithRunLoop(w, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
  t0 = Now();
  CFWriteStreamOpen(w);
  Wait(up);
  t1 = Now();
  // The upload is marked failed only on an error event, and the rate divides the bytes sent by the
  // time.
  std::printf("upload %zu MiB: %.2f s, %.1f MiB/s%s\n", size >> 20, t1 - t0, double(up.sent) / 1048576 / (t1 - t0),
              up.failed ? " (FAILED)" : "");
  CFWriteStreamClose(w);
  CFRelease(w);
  CFRelease(u);

  ManyFiles(base, root);

  // Stops the server and reaps it before the temporary folder is removed through the shell; the
  // exit status is zero only if that removal succeeds.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::string rm = std::string("rm -rf '") + root + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
