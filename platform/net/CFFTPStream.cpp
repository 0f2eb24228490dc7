// FTP read and write streams on libcurl's multi interface, driven from the
// GLib main context: libcurl's sockets are GLib fd sources, its timer a GLib
// timeout. A transfer's end is taken from curl_multi_info_read, outside every
// libcurl callback; the stream then tells its client from the run loop.
#include "CFFTPStream.h"

#include <curl/curl.h>
#include <glib-unix.h>
#include <glib.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "CFStringInternal.h"
#include "CFArray.h"
#include "CFNumber.h"
#include "CFStreamInternal.h"
#include "CFString.h"
#include "CFURL.h"
#include "FTPInternal.h"
#include "SCDynamicStore.h"

const CFStringRef kCFStreamPropertyFTPUserName = CFStringMakeConstantUTF8("kCFStreamPropertyFTPUserName");
const CFStringRef kCFStreamPropertyFTPPassword = CFStringMakeConstantUTF8("kCFStreamPropertyFTPPassword");
const CFStringRef kCFStreamPropertyFTPUsePassiveMode = CFStringMakeConstantUTF8("kCFStreamPropertyFTPUsePassiveMode");
const CFStringRef kCFStreamPropertyFTPAttemptPersistentConnection =
    CFStringMakeConstantUTF8("kCFStreamPropertyFTPAttemptPersistentConnection");
const CFStringRef kCFStreamPropertyFTPFetchResourceInfo =
    CFStringMakeConstantUTF8("kCFStreamPropertyFTPFetchResourceInfo");
const CFStringRef kCFStreamPropertyFTPResourceSize = CFStringMakeConstantUTF8("kCFStreamPropertyFTPResourceSize");
const CFStringRef kCFStreamPropertyFTPProxy = CFStringMakeConstantUTF8("kCFStreamPropertyFTPProxy");
const CFStringRef kCFStreamPropertyFTPCreateMissingFolders =
    CFStringMakeConstantUTF8("kCFStreamPropertyFTPCreateMissingFolders");
const CFStringRef kCFStreamPropertyFTPBytesSent = CFStringMakeConstantUTF8("kCFStreamPropertyFTPBytesSent");
const CFStringRef kCFStreamPropertyFTPServerReply = CFStringMakeConstantUTF8("kCFStreamPropertyFTPServerReply");
const CFStringRef kCFStreamPropertyFTPLoggedIn = CFStringMakeConstantUTF8("kCFStreamPropertyFTPLoggedIn");
const CFStringRef kCFStreamPropertyFTPReplaceRefused = CFStringMakeConstantUTF8("kCFStreamPropertyFTPReplaceRefused");
const CFStringRef kCFStreamPropertyFTPTargetRemoved = CFStringMakeConstantUTF8("kCFStreamPropertyFTPTargetRemoved");

namespace {

// --- Time limits ---------------------------------------------------------------------

long Seconds(const char* name, long fallback) {
  const char* text = getenv(name);
  if (text == nullptr || *text == 0) return fallback;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  return (end != nullptr && *end == 0 && v > 0 && v < 3600) ? v : fallback;
}
// The seconds a connection may take, and the seconds a transfer may move
// nothing (QUORVEL_FTP_CONNECT_SECONDS and QUORVEL_FTP_STALL_SECONDS change
// them, for tests of hung servers).
long ConnectSeconds() { return Seconds("QUORVEL_FTP_CONNECT_SECONDS", 30); }
long StallSeconds() { return Seconds("QUORVEL_FTP_STALL_SECONDS", 30); }

// --- Strings ------------------------------------------------------------------------

std::string UTF8(CFStringRef s) { return __CFStringGetCStringUTF8(s); }

// A URL segment with its escapes decoded by the URL functions; escapes
// that are not UTF-8 give their bytes as they are.
std::string Decode(const std::string& s) {
  CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()),
                                             kCFStringEncodingUTF8, false);
  if (text == nullptr) return s;
  std::string out = s;
  CFStringRef all = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  for (CFStringEncoding encoding : {kCFStringEncodingUTF8, kCFStringEncodingISOLatin1}) {
    CFStringRef decoded = CFURLCreateStringByReplacingPercentEscapesUsingEncoding(nullptr, text, all, encoding);
    if (decoded == nullptr) continue;
    CFIndex length = CFStringGetLength(decoded), used = 0;
    CFStringGetBytes(decoded, CFRangeMake(0, length), encoding, 0, false, nullptr, 0, &used);
    std::string bytes(static_cast<size_t>(used), '\0');
    CFStringGetBytes(decoded, CFRangeMake(0, length), encoding, 0, false, reinterpret_cast<UInt8*>(bytes.data()),
                     used, &used);
    CFRelease(decoded);
    out = bytes;
    break;
  }
  CFRelease(all);
  CFRelease(text);
  return out;
}

std::string EncodeSegment(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw) {
    if (isalnum(c) || strchr("-._~!$&'()*+,=:@", c) != nullptr)
      out += char(c);
    else
      __CFAppendHexEscape(out, '%', c);
  }
  return out;
}

bool HasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// --- The multi handle on the main context -----------------------------------------------

struct FTPTransfer;
struct Group;

// A handle that runs on after its stream went (the removal of a store's
// temporary file), with the command list it owns and the temporary it removes.
struct Orphan {
  curl_slist* commands = nullptr;
  std::string temporary;
  std::string key;
  Group* group = nullptr;
};

struct Driver {
  CURLM* multi = nullptr;
  std::map<curl_socket_t, guint> sources;
  guint timer = 0;
  guint tick = 0;
  std::map<CURL*, Orphan> orphans;
};

Driver& TheDriver();
void CheckDone();
std::map<CURL*, FTPTransfer*>& Transfers();
void NoteSocket(CURL* easy, curl_socket_t s);
void EnsureTick();
size_t FTPTransferDiscard(char*, size_t, size_t n, void*);

gboolean OnSocket(gint fd, GIOCondition cond, gpointer) {
  int ev = 0;
  if (cond & G_IO_IN) ev |= CURL_CSELECT_IN;
  if (cond & G_IO_OUT) ev |= CURL_CSELECT_OUT;
  if (cond & (G_IO_ERR | G_IO_HUP)) ev |= CURL_CSELECT_ERR;
  int running = 0;
  curl_multi_socket_action(TheDriver().multi, fd, ev, &running);
  CheckDone();
  return G_SOURCE_CONTINUE;  // a source libcurl gave up meanwhile is already destroyed
}

gboolean OnTimer(gpointer) {
  Driver& d = TheDriver();
  d.timer = 0;
  int running = 0;
  curl_multi_socket_action(d.multi, CURL_SOCKET_TIMEOUT, 0, &running);
  CheckDone();
  return G_SOURCE_REMOVE;
}

int SocketCallback(CURL* easy, curl_socket_t s, int what, void*, void*) {
  Driver& d = TheDriver();
  auto it = d.sources.find(s);
  if (it != d.sources.end()) {
    g_source_remove(it->second);
    d.sources.erase(it);
  }
  if (what == CURL_POLL_REMOVE) return 0;
  NoteSocket(easy, s);
  int cond = G_IO_ERR | G_IO_HUP;
  if (what & CURL_POLL_IN) cond |= G_IO_IN;
  if (what & CURL_POLL_OUT) cond |= G_IO_OUT;
  d.sources[s] = g_unix_fd_add_full(G_PRIORITY_DEFAULT, s, GIOCondition(cond), OnSocket, nullptr, nullptr);
  return 0;
}

// libcurl does not always ask to be called again where a reused
// connection's reply came at once (the data connection of a store is then
// never made, until its time limit): while handles run, every handle is
// looked at a few times a second besides the sockets and its own timer.
gboolean OnTick(gpointer) {
  Driver& d = TheDriver();
  if (Transfers().empty() && d.orphans.empty()) {
    d.tick = 0;
    return G_SOURCE_REMOVE;
  }
  int running = 0;
  curl_multi_socket_all(d.multi, &running);
  CheckDone();
  return G_SOURCE_CONTINUE;
}

void EnsureTick() {
  Driver& d = TheDriver();
  if (d.tick == 0) d.tick = g_timeout_add_full(G_PRIORITY_DEFAULT, 100, OnTick, nullptr, nullptr);
}

int TimerCallback(CURLM*, long timeoutMs, void*) {
  Driver& d = TheDriver();
  if (d.timer != 0) g_source_remove(d.timer);
  d.timer = 0;
  if (timeoutMs >= 0) d.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(timeoutMs), OnTimer, nullptr, nullptr);
  return 0;
}

Driver& TheDriver() {
  static Driver* d = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* driver = new Driver();
    driver->multi = curl_multi_init();
    curl_multi_setopt(driver->multi, CURLMOPT_SOCKETFUNCTION, SocketCallback);
    curl_multi_setopt(driver->multi, CURLMOPT_TIMERFUNCTION, TimerCallback);
    return driver;
  }();
  return *d;
}

// --- How a handle reaches the server ---------------------------------------------------

// The proxy of the settings dictionary, and the hosts that go around it.
struct ProxySetting {
  std::string proxy, exceptions;
  bool tunnel = false;
};

long DictNumber(CFDictionaryRef d, CFStringRef key);
std::string DictString(CFDictionaryRef d, CFStringRef key);

ProxySetting ProxyOf(CFDictionaryRef proxies) {
  ProxySetting p;
  if (proxies == nullptr || CFGetTypeID(proxies) != CFDictionaryGetTypeID()) return p;
  if (DictNumber(proxies, kSCPropNetProxiesFTPEnable) != 0) {
    std::string host = DictString(proxies, kSCPropNetProxiesFTPProxy);
    long port = DictNumber(proxies, kSCPropNetProxiesFTPPort);
    // An HTTP proxy must tunnel, or it would answer a listing with a web page.
    if (!host.empty()) {
      p.proxy = "http://" + host + ":" + std::to_string(port > 0 ? port : 80);
      p.tunnel = true;
    }
  } else if (DictNumber(proxies, kSCPropNetProxiesSOCKSEnable) != 0) {
    std::string host = DictString(proxies, kSCPropNetProxiesSOCKSProxy);
    long port = DictNumber(proxies, kSCPropNetProxiesSOCKSPort);
    if (!host.empty()) p.proxy = "socks5h://" + host + ":" + std::to_string(port > 0 ? port : 1080);
  }
  CFTypeRef list = CFDictionaryGetValue(proxies, kSCPropNetProxiesExceptionsList);
  if (list != nullptr && CFGetTypeID(list) == CFArrayGetTypeID()) {
    auto* array = static_cast<CFArrayRef>(list);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      CFTypeRef item = CFArrayGetValueAtIndex(array, i);
      if (item == nullptr || CFGetTypeID(item) != CFStringGetTypeID()) continue;
      if (!p.exceptions.empty()) p.exceptions += ",";
      p.exceptions += UTF8(static_cast<CFStringRef>(item));
    }
  }
  return p;
}

// What every handle of a server is given: its login, the way to it and the
// time limits.
struct Login {
  std::string user, password;
  bool passive = true;
  ProxySetting proxy;
  std::string key;  // "user@host:port": the connections a handle may share
};

void ApplyLogin(CURL* easy, const Login& login) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Without a user name the login is anonymous, libcurl's default.
  if (!login.user.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, login.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, login.password.c_str());
  }
  const long stall = StallSeconds();
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, ConnectSeconds());
  curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall);
  // Passive is libcurl's default (EPSV, then PASV); active mode lets the
  // system pick the address.
  if (!login.passive) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
  // An empty proxy goes direct: the stream never reads the environment itself.
  curl_easy_setopt(easy, CURLOPT_PROXY, login.proxy.proxy.c_str());
  if (login.proxy.tunnel) curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (!login.proxy.exceptions.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, login.proxy.exceptions.c_str());
}

// --- Connections kept for the next transfer ------------------------------------------------

// The streams of one login that ask for a persistent connection share their
// connections: a transfer that ends hands its logged-in connection to the
// next one, so that a batch of files costs one login per connection. Once
// no handle of the group has run for a moment, its connections are closed
// (a server counts an idle connection against the few it allows an
// address), after the temporaries of earlier failed stores that the
// program knows of were deleted over them.
struct Group {
  Login login;
  CURLSH* share = nullptr;
  int users = 0;
  guint closeTimer = 0;
  bool reached = false;  // a transfer went well since the last sweep of temporaries
};

std::map<std::string, Group*>& Groups() {
  static auto* groups = new std::map<std::string, Group*>();
  return *groups;
}

Group* JoinGroup(const Login& login) {
  Group*& group = Groups()[login.key];
  if (group == nullptr) {
    CURLSH* share = curl_share_init();
    if (share == nullptr || curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
      if (share != nullptr) curl_share_cleanup(share);
      Groups().erase(login.key);
      return nullptr;
    }
    group = new Group();
    group->share = share;
  }
  group->login = login;  // the latest settings serve the group's own handles
  if (group->closeTimer != 0) g_source_remove(group->closeTimer);
  group->closeTimer = 0;
  ++group->users;
  return group;
}

bool SweepLeftovers(Group* group);

gboolean CloseGroup(gpointer data) {
  auto* group = static_cast<Group*>(data);
  group->closeTimer = 0;
  if (group->users > 0) return G_SOURCE_REMOVE;
  if (group->reached && SweepLeftovers(group)) return G_SOURCE_REMOVE;
  Groups().erase(group->login.key);
  curl_share_cleanup(group->share);  // closes the connections it holds
  delete group;
  return G_SOURCE_REMOVE;
}

void LeaveGroup(Group* group) {
  if (group == nullptr || --group->users > 0) return;
  // The next transfer of a queue starts as the last one's end is told: a
  // moment's grace keeps the connection for it.
  if (group->closeTimer == 0) group->closeTimer = g_timeout_add_full(G_PRIORITY_LOW, 1500, CloseGroup, group, nullptr);
}

// --- Temporaries of stores that failed ----------------------------------------------------

// The temporaries the program made on servers and has not seen deleted:
// kept in a file, so that a store cut by a crash or a lost connection has
// its temporary deleted at the next store of that file, or when the
// program next leaves that server, whichever run of the program that is.
struct Leftover {
  std::string key;         // the login (Login::key)
  std::string folderURL;   // the transfer URL of the folder, without the login
  std::string name;        // the target's name
  std::string temporary;   // the temporary's name
};

std::string LeftoversPath() {
  const char* state = getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    base = std::string(home) + "/.local/state";
  }
  return base + "/Quorvel/ftp-temporaries";
}

std::vector<Leftover>& Leftovers() {
  static auto* list = [] {
    auto* l = new std::vector<Leftover>();
    const std::string path = LeftoversPath();
    gchar* text = nullptr;
    if (path.empty() || !g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return l;
    gchar** lines = g_strsplit(text, "\n", -1);
    for (gchar** line = lines; *line != nullptr; ++line) {
      gchar** fields = g_strsplit(*line, "\t", -1);
      if (g_strv_length(fields) == 4) {
        Leftover e;
        std::string* parts[4] = {&e.key, &e.folderURL, &e.name, &e.temporary};
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
          gchar* value = g_uri_unescape_string(fields[i], nullptr);
          if (value == nullptr) ok = false;
          else *parts[i] = value;
          g_free(value);
        }
        if (ok && !e.temporary.empty()) l->push_back(e);
      }
      g_strfreev(fields);
    }
    g_strfreev(lines);
    g_free(text);
    return l;
  }();
  return *list;
}

void SaveLeftovers() {
  const std::string path = LeftoversPath();
  if (path.empty()) return;
  std::string text;
  for (const Leftover& e : Leftovers()) {
    const std::string* parts[4] = {&e.key, &e.folderURL, &e.name, &e.temporary};
    for (int i = 0; i < 4; ++i) {
      gchar* escaped = g_uri_escape_string(parts[i]->c_str(), nullptr, false);
      text += escaped;
      g_free(escaped);
      text += i < 3 ? '\t' : '\n';
    }
  }
  gchar* folder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  if (text.empty()) {
    unlink(path.c_str());
    return;
  }
  g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), nullptr);
}

void ForgetLeftover(const std::string& key, const std::string& temporary) {
  auto& list = Leftovers();
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Leftover& e) { return e.key == key && e.temporary == temporary; }),
             list.end());
  if (list.size() != before) SaveLeftovers();
}

// Deletes a temporary in its folder on a connection of the group (a new one
// when none is free); the record of it goes once the server has it gone.
bool StartRemoval(Group* group, const Login& login, const std::string& folderURL, const std::string& temporary) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return false;
  Orphan orphan;
  orphan.temporary = temporary;
  orphan.key = login.key;
  orphan.commands = curl_slist_append(nullptr, ("DELE " + temporary).c_str());
  ApplyLogin(easy, login);
  // The folder's URL with no transfer: only the commands after the change into it.
  curl_easy_setopt(easy, CURLOPT_URL, folderURL.c_str());
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTQUOTE, orphan.commands);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &FTPTransferDiscard);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &FTPTransferDiscard);
  if (group != nullptr) {
    group = JoinGroup(login);
    if (group != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, group->share);
  } else {
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  orphan.group = group;
  Driver& d = TheDriver();
  if (curl_multi_add_handle(d.multi, easy) != CURLM_OK) {
    curl_easy_cleanup(easy);
    curl_slist_free_all(orphan.commands);
    LeaveGroup(group);
    return false;
  }
  d.orphans[easy] = orphan;
  EnsureTick();
  return true;
}

void OrphanDone(CURL* easy, CURLcode code, const Orphan& orphan) {
  // Deleted, or refused (the file or its folder is not there any more):
  // either way there is nothing left to delete.
  const bool gone = code == CURLE_OK || code == CURLE_QUOTE_ERROR || code == CURLE_REMOTE_ACCESS_DENIED ||
                    code == CURLE_REMOTE_FILE_NOT_FOUND;
  if (gone) ForgetLeftover(orphan.key, orphan.temporary);
  curl_easy_cleanup(easy);
  curl_slist_free_all(orphan.commands);
  LeaveGroup(orphan.group);
}

// The group's server answered: the temporaries the program knows it left
// there are deleted now. True when removals started (the group stays).
bool SweepLeftovers(Group* group) {
  group->reached = false;
  bool started = false;
  std::vector<Leftover> mine;
  for (const Leftover& e : Leftovers())
    if (e.key == group->login.key) mine.push_back(e);
  for (const Leftover& e : mine) started = StartRemoval(group, group->login, e.folderURL, e.temporary) || started;
  return started;
}

// --- One transfer -------------------------------------------------------------------

constexpr size_t kBufferLimit = 65536;  // bytes held between libcurl and the client

struct FTPTransfer {
  FTPTransfer(__CFStreamCommon* o, std::string u, bool up) : owner(o), url(std::move(u)), upload(up) {}
  ~FTPTransfer() { Stop(); }

  bool Start();
  void Stop();
  void Finished(CURLcode code);
  void Resume() {
    if (easy != nullptr && paused && !done) {
      paused = false;
      curl_easy_pause(easy, CURLPAUSE_CONT);
    }
  }
  void Opened() {
    if (openedTold) return;
    openedTold = true;
    owner->MarkOpened();
  }
  size_t Buffered() const { return buffer.size() - readPos; }
  void Consume(size_t n) {
    readPos += n;
    if (readPos == buffer.size()) {
      buffer.clear();
      readPos = 0;
    }
  }

  static int Prereq(void* self, char*, char*, int, int) {
    auto* t = static_cast<FTPTransfer*>(self);
    t->loggedIn = true;
    if (!t->awaitSize) t->Opened();
    return CURL_PREREQFUNC_OK;
  }
  static size_t Received(char* data, size_t, size_t n, void* self) {
    auto* t = static_cast<FTPTransfer*>(self);
    if (t->Buffered() > 0 && t->Buffered() + n > kBufferLimit) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->buffer.append(data, n);
    t->Opened();  // the size is known once the data comes
    t->owner->Wake();
    return n;
  }
  // Every reply line of the server comes here; the last refusal (4xx, 5xx)
  // is kept with its text, and whether it answered a rename (the reply
  // before it accepted the old name).
  static size_t Reply(char* line, size_t, size_t n, void* self) {
    auto* t = static_cast<FTPTransfer*>(self);
    if (n < 4 || !isdigit(static_cast<unsigned char>(line[0])) || !isdigit(static_cast<unsigned char>(line[1])) ||
        !isdigit(static_cast<unsigned char>(line[2])) || line[3] != ' ')
      return n;
    const long code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    if (line[0] == '4' || line[0] == '5') {
      t->lastRefusal = code;
      std::string text(line, n);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      t->refusalText = text;
      t->refusedRename = t->lastReply == 350;
    }
    if (code == 350) t->renameAccepted = true;
    t->lastReply = code;
    return n;
  }
  // The sockets of a store: the last one made is its data connection.
  static std::map<curl_socket_t, FTPTransfer*>& DataSockets() {
    static auto* sockets = new std::map<curl_socket_t, FTPTransfer*>();
    return *sockets;
  }
  static int SocketMade(void* self, curl_socket_t socket, curlsocktype purpose) {
    auto* t = static_cast<FTPTransfer*>(self);
    if (purpose == CURLSOCKTYPE_IPCXN) {
      if (t->dataSocket != CURL_SOCKET_BAD) DataSockets().erase(t->dataSocket);
      t->dataSocket = socket;
      DataSockets()[socket] = t;
    }
    return CURL_SOCKOPT_OK;
  }
  // Called also once the transfer is gone (a connection closed late): the
  // transfer is looked up, never assumed. A store's data connection is only
  // shut for writing (the server sees its end as from a close) and kept
  // until the server has answered, so that what it took can still be read.
  static int SocketClosed(void*, curl_socket_t socket) {
    auto it = DataSockets().find(socket);
    if (it == DataSockets().end()) return close(socket);
    FTPTransfer* t = it->second;
    DataSockets().erase(it);
    t->Measure();
    if (t->done || socket == t->controlSocket || shutdown(socket, SHUT_WR) != 0) {
      if (t->dataSocket == socket) t->dataSocket = CURL_SOCKET_BAD;
      return close(socket);
    }
    return 0;
  }
  void CloseDataSocket() {
    if (dataSocket == CURL_SOCKET_BAD) return;
    Measure();
    if (DataSockets().erase(dataSocket) == 0) close(dataSocket);  // shut, and no longer curl's
    dataSocket = CURL_SOCKET_BAD;
  }
  // What the server's side has acknowledged of a store (the kernel takes
  // the bytes long before the server has them); read again as the data
  // connection closes, whatever ended it.
  void Measure() {
    if (dataSocket == CURL_SOCKET_BAD || dataSocket == controlSocket) return;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(dataSocket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked))
      return;
    if (curl_off_t(info.tcpi_bytes_acked) > acknowledged) acknowledged = curl_off_t(info.tcpi_bytes_acked);
  }
  static size_t Send(char* data, size_t, size_t n, void* self) {
    auto* t = static_cast<FTPTransfer*>(self);
    t->Measure();
    size_t have = t->Buffered();
    if (have == 0) {
      if (t->endOfData && !t->AwaitReply()) return 0;
      t->paused = true;
      return CURL_READFUNC_PAUSE;
    }
    size_t k = have < n ? have : n;
    memcpy(data, t->buffer.data() + t->readPos, k);
    t->Consume(k);
    t->owner->Wake();  // room again for the writer
    return k;
  }

  __CFStreamCommon* owner;
  std::string url;
  bool upload;
  CURL* easy = nullptr;
  bool added = false;
  std::string buffer;
  size_t readPos = 0;
  bool paused = false;
  bool loggedIn = false;
  bool openedTold = false;
  bool awaitSize = false;
  bool endOfData = false;
  bool done = false;
  bool ok = false;
  long lastRefusal = 0;
  long lastReply = 0;
  std::string refusalText;      // the server's line of its last refusal
  bool refusedRename = false;   // that refusal answered the new name of a rename
  bool renameAccepted = false;  // the server accepted a rename's old name (350)
  bool replacing = false;       // the target is being deleted to put the store in its place
  bool replaceRefused = false;  // the server would not put the store in place of the target
  bool targetRemoved = false;   // ... although it deleted the target
  curl_off_t size = -1;
  curl_off_t sent = 0;        // bytes of a store the server took
  curl_off_t acknowledged = 0;
  curl_socket_t dataSocket = CURL_SOCKET_BAD;
  curl_socket_t controlSocket = CURL_SOCKET_BAD;  // the first socket libcurl watches for this transfer
  guint replyWatch = 0;       // the control connection, watched for the reply to a store
  guint replyTimer = 0;
  bool replyWaited = false;
  Login login;
  Group* group = nullptr;

  // libcurl waits for the server's reply to a store without giving the run
  // loop back, and the reply comes only when the server has read all of the
  // file: on a slow server every window would stop for that long. So the
  // end of the file is told to the server here (its data connection shut
  // for writing) and to libcurl only once the reply is there to read, or a
  // minute has gone. True while that wait goes on.
  bool AwaitReply() {
    if (replyWaited || !upload || dataSocket == CURL_SOCKET_BAD || controlSocket == CURL_SOCKET_BAD ||
        controlSocket == dataSocket)
      return false;
    if (replyWatch == 0) {
      if (shutdown(dataSocket, SHUT_WR) != 0) return false;
      replyWatch = g_unix_fd_add_full(G_PRIORITY_DEFAULT, controlSocket, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                      &FTPTransfer::ReplyReady, this, nullptr);
      replyTimer = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, 60, &FTPTransfer::ReplyLate, this, nullptr);
    }
    return true;
  }
  void EndReplyWait() {
    if (replyWatch != 0) g_source_remove(replyWatch);
    if (replyTimer != 0) g_source_remove(replyTimer);
    replyWatch = replyTimer = 0;
  }
  // The wait is over (the source that ends it is gone with its call):
  // libcurl is let on to the end of the file.
  void ReplyWaitOver() {
    EndReplyWait();
    replyWaited = true;
    Resume();
    CheckDone();
  }
  static gboolean ReplyReady(gint, GIOCondition, gpointer self) {
    static_cast<FTPTransfer*>(self)->replyWatch = 0;
    static_cast<FTPTransfer*>(self)->ReplyWaitOver();
    return G_SOURCE_REMOVE;
  }
  static gboolean ReplyLate(gpointer self) {
    static_cast<FTPTransfer*>(self)->replyTimer = 0;
    static_cast<FTPTransfer*>(self)->ReplyWaitOver();
    return G_SOURCE_REMOVE;
  }

  std::string temporary;      // a store's temporary name in the target's folder
  std::string targetName;     // the target's name in that folder
  std::string folderURL;      // the transfer URL of that folder (ends in "/")
  std::vector<std::string> earlier;  // temporaries of earlier stores of the target, deleted after this one
  curl_slist* renames = nullptr;

  // Deletes the temporary file of a store that did not end well, on a
  // connection of the group; nothing is told of how that goes.
  // Without a group the outcome is not followed: the record stays for the
  // next store of the file.
  void RemoveTemporary() {
    if (temporary.empty() || folderURL.empty()) return;
    StartRemoval(group, login, folderURL, temporary);
    temporary.clear();
  }
  // The server refused to rename the store over the target: the target is
  // deleted first and the rename tried again, on the same connection.
  bool StartReplacing();
  void Succeeded();
  curl_off_t SentSoFar() {
    if (done) return sent;
    Measure();
    return acknowledged;
  }
};

size_t FTPTransferDiscard(char*, size_t, size_t n, void*) { return n; }

void NoteSocket(CURL* easy, curl_socket_t s) {
  auto it = Transfers().find(easy);
  if (it != Transfers().end() && it->second->controlSocket == CURL_SOCKET_BAD) it->second->controlSocket = s;
}

std::string RandomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  for (int i = 0; i < 6; ++i) out += letters[generator() % 62];
  return out;
}

std::map<CURL*, FTPTransfer*>& Transfers() {
  static auto* m = new std::map<CURL*, FTPTransfer*>();
  return *m;
}

void CheckDone() {
  Driver& d = TheDriver();
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(d.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode result = msg->data.result;
    auto it = Transfers().find(easy);
    if (it != Transfers().end()) {
      it->second->Finished(result);
    } else {
      curl_multi_remove_handle(d.multi, easy);
      auto orphan = d.orphans.find(easy);
      if (orphan != d.orphans.end()) {
        const Orphan o = orphan->second;
        d.orphans.erase(orphan);
        OrphanDone(easy, result, o);
      }
    }
  }
}

CFStringRef StringProperty(__CFStreamCommon* s, CFStringRef key) {
  if (s->properties == nullptr) return nullptr;
  CFTypeRef v = CFDictionaryGetValue(s->properties, key);
  return (v != nullptr && CFGetTypeID(v) == CFStringGetTypeID()) ? static_cast<CFStringRef>(v) : nullptr;
}

bool BooleanProperty(__CFStreamCommon* s, CFStringRef key, bool fallback) {
  if (s->properties == nullptr) return fallback;
  CFTypeRef v = CFDictionaryGetValue(s->properties, key);
  if (v == nullptr) return fallback;
  if (CFGetTypeID(v) == CFBooleanGetTypeID()) return CFBooleanGetValue(static_cast<CFBooleanRef>(v));
  if (CFGetTypeID(v) == CFNumberGetTypeID()) {
    SInt32 n = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &n);
    return n != 0;
  }
  return fallback;
}

long DictNumber(CFDictionaryRef d, CFStringRef key) {
  CFTypeRef v = CFDictionaryGetValue(d, key);
  SInt32 n = 0;
  if (v != nullptr && CFGetTypeID(v) == CFNumberGetTypeID())
    CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &n);
  return n;
}

std::string DictString(CFDictionaryRef d, CFStringRef key) {
  CFTypeRef v = CFDictionaryGetValue(d, key);
  return (v != nullptr && CFGetTypeID(v) == CFStringGetTypeID()) ? UTF8(static_cast<CFStringRef>(v)) : "";
}

bool FTPTransfer::Start() {
  std::string transferURL;
  if (!__CFFTPTransferURL(url, transferURL, login.user, login.password)) {
    owner->Fail(kCFStreamErrorDomainFTP, 501);
    return false;
  }
  if (CFStringRef u = StringProperty(owner, kCFStreamPropertyFTPUserName)) {
    login.user = UTF8(u);
    login.password.clear();
    if (CFStringRef p = StringProperty(owner, kCFStreamPropertyFTPPassword)) login.password = UTF8(p);
  }
  login.passive = BooleanProperty(owner, kCFStreamPropertyFTPUsePassiveMode, true);
  login.proxy = ProxyOf(owner->properties ? static_cast<CFDictionaryRef>(
                                               CFDictionaryGetValue(owner->properties, kCFStreamPropertyFTPProxy))
                                         : nullptr);
  {
    // "user@host:port" of the transfer URL (which holds no login of its own).
    const size_t slash = transferURL.find('/', 6);
    login.key = login.user + "@" + transferURL.substr(6, slash == std::string::npos ? std::string::npos : slash - 6);
  }
  const bool persistent = BooleanProperty(owner, kCFStreamPropertyFTPAttemptPersistentConnection, false);
  if (upload) {
    // The bytes go to a temporary name beside the target, which is renamed
    // over it once the server confirmed the store.
    const size_t slash = transferURL.rfind('/');
    const std::string name = Decode(transferURL.substr(slash + 1));
    if (name.empty() || name == "." || name == "..") {
      owner->Fail(kCFStreamErrorDomainFTP, 553);
      return false;
    }
    folderURL = transferURL.substr(0, slash + 1);
    targetName = name;
    // The temporary's name keeps the target's, cut so that it stays a name servers take.
    std::string base = name;
    if (base.size() > 200) {
      size_t n = 200;
      while (n > 0 && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) --n;
      base.resize(n);
    }
    temporary = ".~" + base + "." + RandomSuffix();
    transferURL = folderURL + EncodeSegment(temporary);
    renames = curl_slist_append(renames, ("RNFR " + temporary).c_str());
    renames = curl_slist_append(renames, ("RNTO " + name).c_str());
    // The temporaries of this file's earlier stores that could not be
    // deleted go once this store is in place ("*": one already gone is no failure).
    for (const Leftover& e : Leftovers())
      if (e.key == login.key && e.folderURL == folderURL && e.name == name) {
        earlier.push_back(e.temporary);
        renames = curl_slist_append(renames, ("*DELE " + e.temporary).c_str());
      }
    Leftovers().push_back(Leftover{login.key, folderURL, name, temporary});
    SaveLeftovers();
  }
  easy = curl_easy_init();
  if (easy == nullptr) {
    owner->Fail(kCFStreamErrorDomainPOSIX, 12);
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_URL, transferURL.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  ApplyLogin(easy, login);
  if (persistent) group = JoinGroup(login);
  if (group != nullptr) {
    curl_easy_setopt(easy, CURLOPT_SHARE, group->share);
  } else {
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &FTPTransfer::Reply);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &FTPTransfer::Prereq);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
  if (upload) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &FTPTransfer::Send);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_POSTQUOTE, renames);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &FTPTransfer::SocketMade);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &FTPTransfer::SocketClosed);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    if (BooleanProperty(owner, kCFStreamPropertyFTPCreateMissingFolders, false))
      curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
  } else {
    awaitSize = BooleanProperty(owner, kCFStreamPropertyFTPFetchResourceInfo, false);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &FTPTransfer::Received);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  }
  Transfers()[easy] = this;
  if (curl_multi_add_handle(TheDriver().multi, easy) != CURLM_OK) {
    Stop();
    owner->Fail(kCFStreamErrorDomainPOSIX, 12);
    return false;
  }
  added = true;
  EnsureTick();
  return true;
}

void FTPTransfer::Stop() {
  EndReplyWait();
  if (easy != nullptr) {
    // A store stopped before its end leaves no temporary behind.
    if (upload && !done && loggedIn) RemoveTemporary();
    if (added) curl_multi_remove_handle(TheDriver().multi, easy);
    added = false;
    Transfers().erase(easy);
    curl_easy_cleanup(easy);
    easy = nullptr;
  }
  // A store that never reached the server made no temporary there.
  if (upload && !loggedIn && !temporary.empty()) ForgetLeftover(login.key, temporary);
  temporary.clear();
  CloseDataSocket();
  if (renames != nullptr) curl_slist_free_all(renames);
  renames = nullptr;
  LeaveGroup(group);
  group = nullptr;
}

void FTPTransfer::Succeeded() {
  // The temporary is the target now, and those of earlier stores are gone.
  if (upload) {
    ForgetLeftover(login.key, temporary);
    for (const std::string& t : earlier) ForgetLeftover(login.key, t);
  }
  temporary.clear();
  if (group != nullptr) group->reached = true;
  ok = true;
  if (loggedIn) Opened();
  owner->Wake();
}

bool FTPTransfer::StartReplacing() {
  CURL* again = curl_easy_init();
  if (again == nullptr) return false;
  curl_slist* commands = nullptr;
  commands = curl_slist_append(commands, ("DELE " + targetName).c_str());
  commands = curl_slist_append(commands, ("RNFR " + temporary).c_str());
  commands = curl_slist_append(commands, ("RNTO " + targetName).c_str());
  for (const std::string& t : earlier) commands = curl_slist_append(commands, ("*DELE " + t).c_str());
  ApplyLogin(again, login);
  curl_easy_setopt(again, CURLOPT_URL, folderURL.c_str());
  curl_easy_setopt(again, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(again, CURLOPT_POSTQUOTE, commands);
  curl_easy_setopt(again, CURLOPT_PRIVATE, this);
  curl_easy_setopt(again, CURLOPT_WRITEFUNCTION, &FTPTransferDiscard);
  curl_easy_setopt(again, CURLOPT_HEADERFUNCTION, &FTPTransfer::Reply);
  curl_easy_setopt(again, CURLOPT_HEADERDATA, this);
  if (group != nullptr) {
    curl_easy_setopt(again, CURLOPT_SHARE, group->share);
  } else {
    curl_easy_setopt(again, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(again, CURLOPT_FORBID_REUSE, 1L);
  }
  // The store's handle is done with; this one stands in for it.
  Transfers().erase(easy);
  curl_easy_cleanup(easy);
  easy = again;
  if (renames != nullptr) curl_slist_free_all(renames);
  renames = commands;
  Transfers()[easy] = this;
  replacing = true;
  renameAccepted = false;
  lastReply = 0;
  if (curl_multi_add_handle(TheDriver().multi, easy) != CURLM_OK) {
    replacing = false;
    return false;
  }
  added = true;
  EnsureTick();
  return true;
}

void FTPTransfer::Finished(CURLcode code) {
  if (added) curl_multi_remove_handle(TheDriver().multi, easy);
  added = false;
  if (replacing) {
    replacing = false;
    if (code == CURLE_OK) {
      Succeeded();
      return;
    }
    // The old name was accepted only after the target was deleted.
    replaceRefused = true;
    targetRemoved = renameAccepted;
  } else {
    CloseDataSocket();
    done = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) size = length;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    // A store that failed counts only what the server acknowledged.
    if (code != CURLE_OK && upload && acknowledged < sent) sent = acknowledged;
    if (code == CURLE_OK) {
      Succeeded();
      return;
    }
    // A server that will not rename over an existing file: the file is
    // stored, and goes in place of the target once that is deleted.
    if (upload && loggedIn && code == CURLE_QUOTE_ERROR && refusedRename && StartReplacing()) return;
  }
  // The server's refusal, not the reply to the QUIT that followed it.
  long reply = lastRefusal, os = 0;
  if (reply == 0) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply);
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os);
  CFStreamError e = __CFFTPStreamError(code, reply, os);
  // A server that answers a new connection with 421 and closes it refused
  // the connection, whatever the socket said after.
  if (!loggedIn && lastRefusal == 421) e = {kCFStreamErrorDomainFTP, 421};
  if (upload && loggedIn) RemoveTemporary();
  owner->Fail(e.domain, e.error);
}

// --- The two streams ----------------------------------------------------------------------

// What both streams tell of the server's answers.
CFTypeRef CopyServerProperty(const FTPTransfer& transfer, CFStringRef name) {
  if (name == nullptr) return nullptr;
  if (CFEqual(name, kCFStreamPropertyFTPServerReply)) {
    if (transfer.refusalText.empty()) return nullptr;
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(transfer.refusalText.data()),
                                   CFIndex(transfer.refusalText.size()), kCFStringEncodingUTF8, false);
  }
  if (CFEqual(name, kCFStreamPropertyFTPReplaceRefused))
    return CFRetain(transfer.replaceRefused ? kCFBooleanTrue : kCFBooleanFalse);
  if (CFEqual(name, kCFStreamPropertyFTPTargetRemoved))
    return CFRetain(transfer.targetRemoved ? kCFBooleanTrue : kCFBooleanFalse);
  if (CFEqual(name, kCFStreamPropertyFTPLoggedIn))
    return CFRetain(transfer.loggedIn ? kCFBooleanTrue : kCFBooleanFalse);
  return nullptr;
}

struct FTPReadStream : __CFReadStream {
  explicit FTPReadStream(std::string url) : transfer(this, std::move(url), false) {}
  bool DoOpen() override { return transfer.Start(); }
  void DoClose() override { transfer.Stop(); }
  bool Ready() override { return transfer.Buffered() > 0; }
  bool Ended() override { return transfer.done && transfer.ok && transfer.Buffered() == 0; }
  CFIndex Read(UInt8* out, CFIndex length) override {
    size_t n = transfer.Buffered();
    if (length <= 0 || n == 0) return 0;
    if (size_t(length) < n) n = size_t(length);
    memcpy(out, transfer.buffer.data() + transfer.readPos, n);
    transfer.Consume(n);
    if (transfer.Buffered() < kBufferLimit / 2) transfer.Resume();
    Rearm();
    return CFIndex(n);
  }
  CFTypeRef CopyProperty(CFStringRef name) override {
    if (name != nullptr && CFEqual(name, kCFStreamPropertyFTPResourceSize)) {
      curl_off_t length = transfer.size;
      if (length < 0 && transfer.easy != nullptr)
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length < 0) return nullptr;
      SInt64 v = length;
      return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    }
    if (CFTypeRef v = CopyServerProperty(transfer, name)) return v;
    return __CFReadStream::CopyProperty(name);
  }
  FTPTransfer transfer;
};

struct FTPWriteStream : __CFWriteStream {
  explicit FTPWriteStream(std::string url) : transfer(this, std::move(url), true) {}
  bool DoOpen() override { return transfer.Start(); }
  void DoClose() override { transfer.Stop(); }
  bool Ready() override { return !transfer.endOfData && transfer.Buffered() < kBufferLimit; }
  bool Ended() override { return transfer.done && transfer.ok; }
  CFIndex Write(const UInt8* data, CFIndex length) override {
    if (transfer.endOfData || transfer.done) return -1;
    size_t room = kBufferLimit - std::min(kBufferLimit, transfer.Buffered());
    size_t n = std::min(room, size_t(length));
    if (n == 0) return 0;
    transfer.buffer.append(reinterpret_cast<const char*>(data), n);
    transfer.Resume();
    Rearm();
    return CFIndex(n);
  }
  bool SetProperty(CFStringRef name, CFTypeRef value) override {
    if (name != nullptr && CFEqual(name, kCFStreamPropertyEndOfData)) {
      if (value != nullptr && CFGetTypeID(value) == CFBooleanGetTypeID() &&
          CFBooleanGetValue(static_cast<CFBooleanRef>(value))) {
        transfer.endOfData = true;
        transfer.Resume();
      }
      return true;
    }
    return __CFWriteStream::SetProperty(name, value);
  }
  CFTypeRef CopyProperty(CFStringRef name) override {
    if (name != nullptr && CFEqual(name, kCFStreamPropertyFTPBytesSent)) {
      SInt64 v = transfer.SentSoFar();
      return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    }
    if (CFTypeRef v = CopyServerProperty(transfer, name)) return v;
    return __CFWriteStream::CopyProperty(name);
  }
  FTPTransfer transfer;
};

std::string URLText(CFURLRef url) {
  if (url == nullptr) return "";
  CFURLRef absolute = CFURLCopyAbsoluteURL(url);
  std::string text = UTF8(CFURLGetString(absolute != nullptr ? absolute : url));
  if (absolute != nullptr) CFRelease(absolute);
  return text;
}

}  // namespace

// --- URLs and errors -------------------------------------------------------------------------

bool __CFFTPTransferURL(const std::string& url, std::string& transferURL, std::string& user, std::string& password) {
  user.clear();
  password.clear();
  if (url.size() < 6 || g_ascii_strncasecmp(url.c_str(), "ftp://", 6) != 0) return false;
  size_t start = 6;
  size_t slash = url.find('/', start);
  std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string info = authority.substr(0, at);
    authority = authority.substr(at + 1);
    size_t colon = info.find(':');
    user = Decode(info.substr(0, colon));
    if (colon != std::string::npos) password = Decode(info.substr(colon + 1));
  }
  if (authority.empty() || HasControl(authority) || authority.find_first_of(" \"<>\\^`{|}%") != std::string::npos)
    return false;
  std::string encoded;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    std::string segment = Decode(path.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    if (segment.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    encoded += EncodeSegment(segment);
    if (next == std::string::npos) break;
    encoded += '/';
    pos = next + 1;
  }
  transferURL = "ftp://" + authority + encoded;
  return true;
}

CFStreamError __CFFTPStreamError(int code, long reply, long os) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return {kCFStreamErrorDomainPOSIX, 60};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return {kCFStreamErrorDomainNetDB, 8};
    case CURLE_COULDNT_CONNECT:
      return {kCFStreamErrorDomainPOSIX, os != 0 ? __CFBSDErrno(int(os)) : 61};
    case CURLE_SEND_ERROR:
      return {kCFStreamErrorDomainPOSIX, os != 0 ? __CFBSDErrno(int(os)) : 32};
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return {kCFStreamErrorDomainPOSIX, os != 0 ? __CFBSDErrno(int(os)) : 54};
    default: break;
  }
  // Every other failure that came with a reply of the server names it.
  if (reply >= 400 && reply < 1000) return {kCFStreamErrorDomainFTP, SInt32(reply)};
  switch (code) {
    case CURLE_LOGIN_DENIED: return {kCFStreamErrorDomainFTP, 530};
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED: return {kCFStreamErrorDomainFTP, 550};
    case CURLE_REMOTE_DISK_FULL: return {kCFStreamErrorDomainFTP, 552};
    case CURLE_UPLOAD_FAILED: return {kCFStreamErrorDomainFTP, 451};
    // The data connection closed before all the file came.
    case CURLE_PARTIAL_FILE: return {kCFStreamErrorDomainPOSIX, 54};
    case CURLE_URL_MALFORMAT: return {kCFStreamErrorDomainFTP, 501};
    default: return {kCFStreamErrorDomainCustom, SInt32(code)};
  }
}

// --- Streams ------------------------------------------------------------------------------

namespace {

// A new stream of the URL; nil for a URL that names no FTP file.
template <typename Ref, typename Stream>
Ref CreateFTPStream(CFURLRef ftpURL) {
  std::string text = URLText(ftpURL);
  std::string transferURL, user, password;
  if (!__CFFTPTransferURL(text, transferURL, user, password)) return nullptr;
  auto* s = new Stream(text);
  return reinterpret_cast<Ref>(static_cast<__CFRuntimeBase*>(s));
}

}  // namespace

CFReadStreamRef CFReadStreamCreateWithFTPURL(CFAllocatorRef, CFURLRef ftpURL) {
  return CreateFTPStream<CFReadStreamRef, FTPReadStream>(ftpURL);
}

CFWriteStreamRef CFWriteStreamCreateWithFTPURL(CFAllocatorRef, CFURLRef ftpURL) {
  return CreateFTPStream<CFWriteStreamRef, FTPWriteStream>(ftpURL);
}
