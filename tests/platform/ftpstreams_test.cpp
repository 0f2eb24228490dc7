// FTP and file streams against a real FTP server on 127.0.0.1, the run
// loop's stop, the proxy settings, and how failures become stream errors.
#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CFArray.h"
#include "CarbonEvents.h"
#include "CFFTPStream.h"
#include "CFNumber.h"
#include "CFRef.h"
#include "CFStreamInternal.h"
#include "CFString.h"
#include "FTPInternal.h"
#include "LoopbackFTPServer.h"
#include "SCDynamicStore.h"
#include "FileBytes.h"

#include <curl/curl.h>

namespace {

CFStringRef S(const std::string& s) { return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8); }

CFURLRef URL(const std::string& s) {
  Ref text(S(s));
  return CFURLCreateWithString(nullptr, text.str(), nullptr);
}

// Records what a stream tells its client, reads what it offers and writes
// what it is given, and stops the run loop at the end or an error.
struct Client {
  std::vector<CFStreamEventType> events;
  std::string received;
  std::string toSend;
  size_t sent = 0;
  CFStreamError error{0, 0};
  bool finished = false;
  long long sizeAtOpen = -1;

  static void OnRead(CFReadStreamRef s, CFStreamEventType ev, void* info) {
    auto* c = static_cast<Client*>(info);
    c->events.push_back(ev);
    if (ev == kCFStreamEventOpenCompleted) {
      Ref size(CFReadStreamCopyProperty(s, kCFStreamPropertyFTPResourceSize));
      SInt64 v = -1;
      if (size) CFNumberGetValue(static_cast<CFNumberRef>(size.get()), kCFNumberSInt64Type, &v);
      c->sizeAtOpen = v;
    } else if (ev == kCFStreamEventHasBytesAvailable) {
      UInt8 buf[1000];
      CFIndex n = CFReadStreamRead(s, buf, sizeof buf);
      if (n > 0) c->received.append(reinterpret_cast<char*>(buf), size_t(n));
    } else if (ev == kCFStreamEventErrorOccurred || ev == kCFStreamEventEndEncountered) {
      c->error = CFReadStreamGetError(s);
      c->finished = true;
      CFRunLoopStop(CFRunLoopGetCurrent());
    }
  }
  static void OnWrite(CFWriteStreamRef s, CFStreamEventType ev, void* info) {
    auto* c = static_cast<Client*>(info);
    c->events.push_back(ev);
    if (ev == kCFStreamEventCanAcceptBytes) {
      if (c->sent < c->toSend.size()) {
        CFIndex n = CFWriteStreamWrite(s, reinterpret_cast<const UInt8*>(c->toSend.data() + c->sent),
                                       CFIndex(std::min<size_t>(7000, c->toSend.size() - c->sent)));
        if (n > 0) c->sent += size_t(n);
      }
      if (c->sent == c->toSend.size()) CFWriteStreamSetProperty(s, kCFStreamPropertyEndOfData, kCFBooleanTrue);
    } else if (ev == kCFStreamEventErrorOccurred || ev == kCFStreamEventEndEncountered) {
      c->error = CFWriteStreamGetError(s);
      c->finished = true;
      CFRunLoopStop(CFRunLoopGetCurrent());
    }
  }

  void Wait() {
    for (int i = 0; i < 60 && !finished; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false);
  }
  bool Ended() const { return finished && !events.empty() && events.back() == kCFStreamEventEndEncountered; }
  // Every event once at most, except the bytes ones.
  int Count(CFStreamEventType ev) const { return int(std::count(events.begin(), events.end(), ev)); }
};

constexpr CFOptionFlags kAllEvents = kCFStreamEventOpenCompleted | kCFStreamEventHasBytesAvailable |
                                     kCFStreamEventCanAcceptBytes | kCFStreamEventErrorOccurred |
                                     kCFStreamEventEndEncountered;

void SetLogin(CFReadStreamRef r, CFWriteStreamRef w, const char* user, const char* password) {
  Ref u(S(user)), p(S(password));
  if (r) {
    CFReadStreamSetProperty(r, kCFStreamPropertyFTPUserName, u.get());
    CFReadStreamSetProperty(r, kCFStreamPropertyFTPPassword, p.get());
  }
  if (w) {
    CFWriteStreamSetProperty(w, kCFStreamPropertyFTPUserName, u.get());
    CFWriteStreamSetProperty(w, kCFStreamPropertyFTPPassword, p.get());
  }
}

// Runs a read stream (a listing or a download) to its end.
Client Fetch(const std::string& url, const char* user = LoopbackFTPServer::kUser,
             const char* password = LoopbackFTPServer::kPassword, CFDictionaryRef proxies = nullptr,
             bool fetchInfo = false) {
  Client c;
  Ref u(URL(url));
  EXPECT_TRUE(u) << url;
  if (!u) return c;
  Ref stream(CFReadStreamCreateWithFTPURL(nullptr, u.url()));
  EXPECT_TRUE(stream);
  if (!stream) return c;
  auto* r = (CFReadStreamRef)stream.get();
  if (user != nullptr) SetLogin(r, nullptr, user, password);
  if (proxies != nullptr) CFReadStreamSetProperty(r, kCFStreamPropertyFTPProxy, proxies);
  if (fetchInfo) CFReadStreamSetProperty(r, kCFStreamPropertyFTPFetchResourceInfo, kCFBooleanTrue);
  CFStreamClientContext ctx{0, &c, nullptr, nullptr, nullptr};
  CFReadStreamSetClient(r, kAllEvents, Client::OnRead, &ctx);
  CFReadStreamScheduleWithRunLoop(r, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
  EXPECT_TRUE(CFReadStreamOpen(r));
  c.Wait();
  CFReadStreamUnscheduleFromRunLoop(r, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
  CFReadStreamSetClient(r, 0, nullptr, nullptr);
  CFReadStreamClose(r);
  return c;
}

Client Store(const std::string& url, const std::string& bytes) {
  Client c;
  c.toSend = bytes;
  Ref u(URL(url));
  EXPECT_TRUE(u) << url;
  if (!u) return c;
  Ref stream(CFWriteStreamCreateWithFTPURL(nullptr, u.url()));
  auto* w = (CFWriteStreamRef)stream.get();
  SetLogin(nullptr, w, LoopbackFTPServer::kUser, LoopbackFTPServer::kPassword);
  CFStreamClientContext ctx{0, &c, nullptr, nullptr, nullptr};
  CFWriteStreamSetClient(w, kAllEvents, Client::OnWrite, &ctx);
  CFWriteStreamScheduleWithRunLoop(w, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
  EXPECT_TRUE(CFWriteStreamOpen(w));
  c.Wait();
  CFWriteStreamSetClient(w, 0, nullptr, nullptr);
  CFWriteStreamClose(w);
  return c;
}

std::string Big(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('a' + (i * 7 + i / 251) % 26);
  return s;
}

// --- Without a server ---------------------------------------------------------------

TEST(FTPStreams, FailuresBecomeTheErrorsOfTheMessageTable) {
  struct {
    int curl;
    long reply, os;
    CFIndex domain;
    SInt32 error;
  } cases[] = {
      {CURLE_LOGIN_DENIED, 530, 0, 6, 530},
      {CURLE_LOGIN_DENIED, 0, 0, 6, 530},
      {CURLE_REMOTE_FILE_NOT_FOUND, 550, 0, 6, 550},
      {CURLE_REMOTE_ACCESS_DENIED, 0, 0, 6, 550},
      // A store the server refuses at its end.
      {CURLE_PARTIAL_FILE, 552, 0, 6, 552},
      {CURLE_UPLOAD_FAILED, 451, 0, 6, 451},
      {CURLE_COULDNT_CONNECT, 0, ECONNREFUSED, 1, 61},
      {CURLE_COULDNT_CONNECT, 0, ENETUNREACH, 1, 51},
      {CURLE_COULDNT_CONNECT, 0, EHOSTUNREACH, 1, 65},
      {CURLE_RECV_ERROR, 0, ECONNRESET, 1, 54},
      {CURLE_SEND_ERROR, 0, EPIPE, 1, 32},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, 1, 60},
      {CURLE_OPERATION_TIMEDOUT, 226, ETIMEDOUT, 1, 60},
      {CURLE_COULDNT_RESOLVE_HOST, 0, 0, 12, 8},
      {CURLE_OUT_OF_MEMORY, 0, 0, -1, CURLE_OUT_OF_MEMORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curl);
    CFStreamError e = __CFFTPStreamError(c.curl, c.reply, c.os);
    EXPECT_EQ(e.domain, c.domain);
    EXPECT_EQ(e.error, c.error);
  }
  EXPECT_EQ(__CFBSDErrno(ETIMEDOUT), 60);
  EXPECT_EQ(__CFBSDErrno(ENETDOWN), 50);
  EXPECT_EQ(__CFBSDErrno(ENETRESET), 52);
  EXPECT_EQ(__CFBSDErrno(ENOTCONN), 57);
  EXPECT_EQ(__CFBSDErrno(ENOENT), 2);
}

TEST(FTPStreams, TheTransferURLHoldsNoCredentialsAndEncodesEachSegment) {
  struct {
    const char *url, *transfer, *user, *password;
  } cases[] = {
      {"ftp://example.org/", "ftp://example.org/", "", ""},
      {"ftp://example.org", "ftp://example.org/", "", ""},
      {"ftp://u%40x:p%3Aw%2Fd@example.org:2121/a/b.txt", "ftp://example.org:2121/a/b.txt", "u@x", "p:w/d"},
      {"ftp://u@example.org/x/", "ftp://example.org/x/", "u", ""},
      // Blanks given as escapes stay one blank; names with # ? % ; reach the server whole.
      {"ftp://h/my%20site/a b#1?.txt", "ftp://h/my%20site/a%20b%231%3F.txt", "", ""},
      {"ftp://h/100%/x;type=a", "ftp://h/100%25/x%3Btype=a", "", ""},
      {"FTP://h/%e6%97%a5/", "ftp://h/%E6%97%A5/", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string transfer, user, password;
    ASSERT_TRUE(__CFFTPTransferURL(c.url, transfer, user, password));
    EXPECT_EQ(transfer, c.transfer);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
  }
  // A line break would end the FTP command early and start another.
  for (const char* bad : {"ftp://h/a%0D%0ADELE%20x", "ftp://h/a%0Ab", "ftp://h/a%00b", "http://h/x", "ftp:///x",
                          "ftp://h\r\n/x", "ftp://h o/x"}) {
    SCOPED_TRACE(bad);
    std::string transfer, user, password;
    EXPECT_FALSE(__CFFTPTransferURL(bad, transfer, user, password));
  }
}

TEST(FTPStreams, ProxySettingsComeFromTheEnvironment) {
  const char* names[] = {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};
  for (const char* n : names) unsetenv(n);
  auto number = [](CFDictionaryRef d, CFStringRef key) {
    SInt32 v = -1;
    if (auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(d, key))) CFNumberGetValue(n, kCFNumberSInt32Type, &v);
    return v;
  };
  auto text = [](CFDictionaryRef d, CFStringRef key) {
    auto s = static_cast<CFStringRef>(CFDictionaryGetValue(d, key));
    char buf[256] = "<none>";
    if (s) CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
    return std::string(buf);
  };
  {
    Ref d(SCDynamicStoreCopyProxies(nullptr));
    EXPECT_EQ(number(d.dict(), kSCPropNetProxiesFTPPassive), 1);
    EXPECT_EQ(number(d.dict(), kSCPropNetProxiesFTPEnable), 0);
    EXPECT_EQ(CFDictionaryGetValue(d.dict(), kSCPropNetProxiesExceptionsList), nullptr);
  }
  setenv("all_proxy", "socks5://who:pw@socks.example:1081", 1);
  setenv("ftp_proxy", "http://proxy.example:3128/", 1);
  setenv("no_proxy", "localhost, .internal ,127.0.0.1", 1);
  {
    Ref d(SCDynamicStoreCopyProxies(nullptr));
    EXPECT_EQ(number(d.dict(), kSCPropNetProxiesFTPEnable), 1);
    EXPECT_EQ(text(d.dict(), kSCPropNetProxiesFTPProxy), "proxy.example");
    EXPECT_EQ(number(d.dict(), kSCPropNetProxiesFTPPort), 3128);
    EXPECT_EQ(number(d.dict(), kSCPropNetProxiesFTPPassive), 1);
    auto list = static_cast<CFArrayRef>(CFDictionaryGetValue(d.dict(), kSCPropNetProxiesExceptionsList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(CFArrayGetCount(list), 3);
    char buf[64];
    CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(list, 1)), buf, sizeof buf,
                       kCFStringEncodingUTF8);
    EXPECT_STREQ(buf, ".internal");
  }
  unsetenv("ftp_proxy");
  {
    Ref d(SCDynamicStoreCopyProxies(nullptr));
    EXPECT_EQ(number(d.dict(), kSCPropNetProxiesFTPEnable), 0);
    EXPECT_EQ(number(d.dict(), kSCPropNetProxiesSOCKSEnable), 1);
    EXPECT_EQ(text(d.dict(), kSCPropNetProxiesSOCKSProxy), "socks.example");
    EXPECT_EQ(number(d.dict(), kSCPropNetProxiesSOCKSPort), 1081);
  }
  for (const char* n : names) unsetenv(n);
}

TEST(FTPStreams, RunLoopStopEndsOnlyTheInnermostRunAndIsNotRemembered) {
  // A stop with no run going does nothing, so the next run is not cut short.
  CFRunLoopStop(CFRunLoopGetCurrent());
  EXPECT_FALSE(CFRunLoopIsWaiting(CFRunLoopGetCurrent()));
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false), kCFRunLoopRunTimedOut);
  // Nor does it end the application's own loop.
  g_idle_add(
      [](gpointer) -> gboolean {
        CFRunLoopStop(CFRunLoopGetCurrent());
        return G_SOURCE_REMOVE;
      },
      nullptr);
  EXPECT_EQ(RunCurrentEventLoop(0.05), eventLoopTimedOutErr);

  struct State {
    int outerResult = 0, innerResult = 0;
  } st;
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* st = static_cast<State*>(p);
        g_idle_add(
            [](gpointer) -> gboolean {
              CFRunLoopStop(CFRunLoopGetCurrent());
              return G_SOURCE_REMOVE;
            },
            nullptr);
        st->innerResult = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false);
        // The outer run is still going after the inner one stopped.
        EXPECT_TRUE(CFRunLoopIsWaiting(CFRunLoopGetCurrent()));
        CFRunLoopStop(CFRunLoopGetCurrent());
        return G_SOURCE_REMOVE;
      },
      &st);
  st.outerResult = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false);
  EXPECT_EQ(st.innerResult, kCFRunLoopRunStopped);
  EXPECT_EQ(st.outerResult, kCFRunLoopRunStopped);
}

TEST(FTPStreams, FileStreamsTellTheirEventsAndErrors) {
  std::string dir = std::string(getenv("TMPDIR")) + "/filestreams";
  g_mkdir_with_parents(dir.c_str(), 0700);
  const std::string bytes = Big(70000);
  WriteFile(dir + "/in.bin", bytes);
  Ref in(URL("file://" + dir + "/in.bin"));
  Ref r(CFReadStreamCreateWithFile(nullptr, in.url()));
  Client c;
  CFStreamClientContext ctx{0, &c, nullptr, nullptr, nullptr};
  auto* rs = (CFReadStreamRef)r.get();
  CFReadStreamSetClient(rs, kAllEvents, Client::OnRead, &ctx);
  CFReadStreamScheduleWithRunLoop(rs, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
  ASSERT_TRUE(CFReadStreamOpen(rs));
  c.Wait();
  EXPECT_TRUE(c.Ended());
  EXPECT_EQ(c.received, bytes);
  EXPECT_EQ(c.events.front(), kCFStreamEventOpenCompleted);
  EXPECT_EQ(c.Count(kCFStreamEventEndEncountered), 1);
  CFReadStreamClose(rs);

  // A file that is not there: the open fails with its POSIX error.
  Ref missing(URL("file://" + dir + "/missing.bin"));
  Ref m(CFReadStreamCreateWithFile(nullptr, missing.url()));
  EXPECT_FALSE(CFReadStreamOpen((CFReadStreamRef)m.get()));
  CFStreamError e = CFReadStreamGetError((CFReadStreamRef)m.get());
  EXPECT_EQ(e.domain, kCFStreamErrorDomainPOSIX);
  EXPECT_EQ(e.error, 2);

  Ref out(URL("file://" + dir + "/out.bin"));
  Ref w(CFWriteStreamCreateWithFile(nullptr, out.url()));
  auto* ws = (CFWriteStreamRef)w.get();
  ASSERT_TRUE(CFWriteStreamOpen(ws));
  EXPECT_EQ(CFWriteStreamWrite(ws, reinterpret_cast<const UInt8*>("hello"), 5), 5);
  CFWriteStreamClose(ws);
  EXPECT_EQ(ReadFile(dir + "/out.bin"), "hello");
  Ref nowhere(URL("file://" + dir + "/no/such/folder/x"));
  Ref w2(CFWriteStreamCreateWithFile(nullptr, nowhere.url()));
  EXPECT_FALSE(CFWriteStreamOpen((CFWriteStreamRef)w2.get()));
  EXPECT_EQ(CFWriteStreamGetError((CFWriteStreamRef)w2.get()).error, 2);
}

// --- Against the server ---------------------------------------------------------------

class FTPServerStreams : public LoopbackFTPServerSuite {};

TEST_F(FTPServerStreams, AListingIsOpenedThenReadThenEnded) {
  g_mkdir_with_parents((server_->Root() + "/css").c_str(), 0755);
  WriteFile(server_->Root() + "/index.php", "<?php echo 1;\n");
  Client c = Fetch(server_->URL("/"));
  ASSERT_TRUE(c.Ended()) << c.error.domain << "/" << c.error.error;
  EXPECT_EQ(c.events.front(), kCFStreamEventOpenCompleted);
  EXPECT_EQ(c.Count(kCFStreamEventOpenCompleted), 1);
  EXPECT_EQ(c.Count(kCFStreamEventEndEncountered), 1);
  EXPECT_NE(c.received.find(" css\n"), std::string::npos) << c.received;
  EXPECT_NE(c.received.find(" index.php\n"), std::string::npos) << c.received;
}

TEST_F(FTPServerStreams, ADownloadKnowsItsSizeWhenOpenedAndGivesEveryByte) {
  const std::string bytes = Big(300000);  // more than the stream holds at once
  WriteFile(server_->Root() + "/big.bin", bytes);
  Client c = Fetch(server_->URL("/big.bin"), LoopbackFTPServer::kUser, LoopbackFTPServer::kPassword, nullptr, true);
  ASSERT_TRUE(c.Ended()) << c.error.domain << "/" << c.error.error;
  EXPECT_EQ(c.sizeAtOpen, 300000);
  EXPECT_EQ(c.received.size(), bytes.size());
  EXPECT_TRUE(c.received == bytes);
}

TEST_F(FTPServerStreams, AnUploadEndsOnceTheServerHasTheFile) {
  const std::string bytes = Big(150000);
  Client c = Store(server_->URL("/up.bin"), bytes);
  ASSERT_TRUE(c.Ended()) << c.error.domain << "/" << c.error.error;
  EXPECT_EQ(c.events.front(), kCFStreamEventOpenCompleted);
  EXPECT_TRUE(ReadFile(server_->Root() + "/up.bin") == bytes);
  // An empty file is a file too.
  Client empty = Store(server_->URL("/empty.txt"), "");
  ASSERT_TRUE(empty.Ended());
  EXPECT_TRUE(g_file_test((server_->Root() + "/empty.txt").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(ReadFile(server_->Root() + "/empty.txt"), "");
}

TEST_F(FTPServerStreams, NamesWithURLCharactersAndCredentialsInTheURLReachTheServerWhole) {
  const std::string encoded = "a%20%231%20%2541%3F%3Bx.txt";
  Client up = Store(server_->URL("/" + encoded), "odd name");
  ASSERT_TRUE(up.Ended()) << up.error.domain << "/" << up.error.error;
  EXPECT_EQ(ReadFile(server_->Root() + "/a #1 %41?;x.txt"), "odd name");
  // The user information of a URL logs in when no properties are set.
  std::string withLogin = "ftp://user:p%40ss%3Aw%2Frd@127.0.0.1:" + std::to_string(server_->Port()) + "/" + encoded;
  Client down = Fetch(withLogin, nullptr);
  ASSERT_TRUE(down.Ended()) << down.error.domain << "/" << down.error.error;
  EXPECT_EQ(down.received, "odd name");
}

TEST_F(FTPServerStreams, FailuresEndInOneErrorWithTheServersReplyOrTheSocketError) {
  Client badLogin = Fetch(server_->URL("/"), LoopbackFTPServer::kUser, "wrong");
  Client missing = Fetch(server_->URL("/no-such-file.txt"));
  Client missingFolder = Fetch(server_->URL("/no-such-folder/"));
  Client refused = Fetch("ftp://127.0.0.1:" + std::to_string(LoopbackFTPServer::FreePort()) + "/");
  struct {
    const char* what;
    const Client& c;
    CFIndex domain;
    SInt32 error;
  } cases[] = {
      {"login", badLogin, 6, 530},
      {"file", missing, 6, 550},
      {"folder", missingFolder, 6, 550},
      {"refused", refused, 1, 61},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(k.c.finished);
    EXPECT_EQ(k.c.events.back(), kCFStreamEventErrorOccurred);
    EXPECT_EQ(k.c.Count(kCFStreamEventErrorOccurred), 1);
    EXPECT_EQ(k.c.Count(kCFStreamEventEndEncountered), 0);
    EXPECT_EQ(k.c.error.domain, k.domain);
    EXPECT_EQ(k.c.error.error, k.error);
  }
  // The login failed, so the stream never opened.
  EXPECT_EQ(badLogin.Count(kCFStreamEventOpenCompleted), 0);
}

TEST_F(FTPServerStreams, TheProxySettingsAreHonouredWithTheirExceptions) {
  const char* names[] = {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};
  for (const char* n : names) unsetenv(n);
  setenv("ftp_proxy", ("http://127.0.0.1:" + std::to_string(LoopbackFTPServer::FreePort())).c_str(), 1);
  Ref through(SCDynamicStoreCopyProxies(nullptr));
  Client viaProxy = Fetch(server_->URL("/"), LoopbackFTPServer::kUser, LoopbackFTPServer::kPassword, through.dict());
  setenv("no_proxy", "127.0.0.1", 1);
  Ref around(SCDynamicStoreCopyProxies(nullptr));
  Client direct = Fetch(server_->URL("/"), LoopbackFTPServer::kUser, LoopbackFTPServer::kPassword, around.dict());
  for (const char* n : names) unsetenv(n);
  // The proxy is not there: its connection is refused.
  ASSERT_TRUE(viaProxy.finished);
  EXPECT_EQ(viaProxy.error.domain, 1);
  EXPECT_EQ(viaProxy.error.error, 61);
  EXPECT_TRUE(direct.Ended()) << direct.error.domain << "/" << direct.error.error;
}

TEST(FTPFaultyServer, AStoreRefusedAtItsEndAndAStalledTransferEndInErrors) {
  LoopbackFTPServer server(true);
  ASSERT_TRUE(server.Ready());
  setenv("QUORVEL_FTP_STALL_SECONDS", "2", 1);
  Client full = Store(server.URL("/full.bin"), Big(20000));
  Client local = Store(server.URL("/fail.bin"), "x");
  WriteFile(server.Root() + "/stall.bin", "never sent");
  Client stalled = Fetch(server.URL("/stall.bin"));
  Client fine = Store(server.URL("/fine.bin"), "ok");
  unsetenv("QUORVEL_FTP_STALL_SECONDS");
  struct {
    const char* what;
    const Client& c;
    CFIndex domain;
    SInt32 error;
  } cases[] = {{"552", full, 6, 552}, {"451", local, 6, 451}, {"stall", stalled, 1, 60}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(k.c.finished);
    EXPECT_EQ(k.c.Count(kCFStreamEventEndEncountered), 0);
    EXPECT_EQ(k.c.Count(kCFStreamEventErrorOccurred), 1);
    EXPECT_EQ(k.c.error.domain, k.domain);
    EXPECT_EQ(k.c.error.error, k.error);
  }
  EXPECT_TRUE(fine.Ended());
  EXPECT_EQ(ReadFile(server.Root() + "/fine.bin"), "ok");
}

}  // namespace
