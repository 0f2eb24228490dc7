#include "FTPUploadQueue.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "CFString.h"
#include "CFURL.h"
#include "CarbonEvents.h"

namespace {

// Connections to one server at once, unless it refuses that many.
constexpr int kConnectionsPerServer = 2;
// A file refused a connection this often fails with the server's reason.
constexpr int kRefusalsPerFile = 8;

struct Server;

struct Job {
  FTPUploadID id = 0;
  FTPUploadRequest request;
  Server* server = nullptr;
  FTPStreamHandle stream = 0;
  bool opened = false;  // kind 1 told
  int refusals = 0;
};

// The uploads of one server (host, port and user).
struct Server {
  std::string key;
  std::deque<Job*> waiting;
  std::vector<Job*> running;
  EventLoopTimerRef retry = nullptr;  // a refused file waits for it when nothing runs
};

std::map<std::string, std::unique_ptr<Server>>& Servers() {
  static auto* servers = new std::map<std::string, std::unique_ptr<Server>>();
  return *servers;
}

// What each server was found to allow, for the rest of the run.
std::map<std::string, int>& Limits() {
  static auto* limits = new std::map<std::string, int>();
  return *limits;
}

std::map<FTPUploadID, Job*>& Jobs() {
  static auto* jobs = new std::map<FTPUploadID, Job*>();
  return *jobs;
}

FTPUploadID gNextID = 0;

int Limit(const std::string& key) {
  auto it = Limits().find(key);
  return it == Limits().end() ? kConnectionsPerServer : it->second;
}

// "user@host:port" of a folder URL ("ftp://host:port/www/").
std::string ServerKey(const std::string& folderURL, const Str255& user) {
  std::string rest = folderURL.size() > 6 ? folderURL.substr(6) : folderURL;
  const size_t slash = rest.find('/');
  return std::string(user.view()) + "@" + rest.substr(0, slash);
}

void StartWaiting(Server* server, Job* quiet = nullptr);
void Notification(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream, void* data);

void Forget(Job* job) {
  Jobs().erase(job->id);
  delete job;
}

// A server with nothing to do goes (its limit stays known).
void DropIfIdle(Server* server) {
  if (!server->waiting.empty() || !server->running.empty() || server->retry != nullptr) return;
  Servers().erase(server->key);
}

// Tells the caller that its upload failed, once.
void Fail(Job* job, CFStreamError error, TFTPStream* stream) {
  const FTPUploadRequest request = job->request;
  Forget(job);
  if (request.callback != nullptr) request.callback(kFTPNotifyFailed, 0, error, stream, request.data);
}

void StreamGone(FTPUploadID id) {
  auto it = Jobs().find(id);
  if (it == Jobs().end()) return;
  Job* job = it->second;
  Server* server = job->server;
  auto& running = server->running;
  running.erase(std::remove(running.begin(), running.end(), job), running.end());
  Forget(job);
  StartWaiting(server);
}

bool Start(Job* job) {
  CFURLRef local = CFURLCreateFromFSRef(nullptr, &job->request.file);
  CFStringRef url = CFStringCreateWithCString(nullptr, job->request.folderURL.c_str(), kCFStringEncodingUTF8);
  CFStringRef user = FTPCreateString(job->request.user);
  CFStringRef password = FTPCreateString(job->request.password);
  auto* stream = new TFTPStream();
  stream->SetCallback(Notification, job);
  stream->fCreateFolders = job->request.createFolders;
  stream->fPersistent = true;
  const FTPUploadID id = job->id;
  // Terminated by someone else (a window's cancel): the upload goes without a word.
  stream->fOnEarlyRelease = [id] { StreamGone(id); };
  const FTPStreamHandle handle = stream->GetHandle();
  job->stream = handle;
  job->server->running.push_back(job);
  const Boolean started = local != nullptr && url != nullptr && stream->Upload(url, local, user, password);
  for (CFTypeRef r : {CFTypeRef(local), CFTypeRef(url), CFTypeRef(user), CFTypeRef(password)})
    if (r != nullptr) CFRelease(r);
  if (started) return true;
  // A stream that did not start has gone already, or goes now.
  if (TFTPStream* s = TFTPStream::FromHandle(handle)) {
    s->SetCallback(nullptr, nullptr);
    s->fOnEarlyRelease = nullptr;
    s->Release();
  }
  auto& running = job->server->running;
  running.erase(std::remove(running.begin(), running.end(), job), running.end());
  return false;
}

void RetryTimer(EventLoopTimerRef timer, void* data) {
  auto* server = static_cast<Server*>(data);
  RemoveEventLoopTimer(timer);
  server->retry = nullptr;
  StartWaiting(server);
}

// Starts what may start; a file that cannot start fails (the one being
// queued, `quiet`, without a word: its caller hears it from the answer).
void StartWaiting(Server* server, Job* quiet) {
  while (server->retry == nullptr && !server->waiting.empty() && int(server->running.size()) < Limit(server->key)) {
    Job* job = server->waiting.front();
    server->waiting.pop_front();
    if (Start(job)) continue;
    if (job == quiet)
      Forget(job);
    else
      Fail(job, CFStreamError{kCFStreamErrorDomainPOSIX, 2}, nullptr);
  }
  DropIfIdle(server);
}

// The login of a file was refused for too many connections: the server is
// given fewer from now on, and the file waits for one that works.
void Refused(Job* job) {
  Server* server = job->server;
  ++job->refusals;
  int working = 0;
  for (Job* other : server->running)
    if (other->opened) ++working;
  Limits()[server->key] = std::max(1, std::min(Limit(server->key), std::max(working, int(server->running.size()))));
  server->waiting.push_front(job);
  if (server->running.empty() && server->retry == nullptr) {
    // Nothing runs whose end would let it go: it tries again in a moment, a longer one each time.
    const double delay = std::min(8.0, 0.5 * double(1 << std::min(job->refusals, 5)));
    InstallEventLoopTimer(GetMainEventLoop(), delay, 0, NewEventLoopTimerUPP(RetryTimer), server, &server->retry);
  }
}

void Notification(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream, void* data) {
  auto* job = static_cast<Job*>(data);
  Server* server = job->server;
  const std::string key = server->key;
  const FTPUploadRequest request = job->request;
  switch (kind) {
    case kFTPNotifyOpened:
      if (job->opened) return;
      job->opened = true;
      if (request.callback != nullptr) request.callback(kind, ratio, error, stream, request.data);
      return;
    case kFTPNotifyProgress:
      if (request.callback != nullptr) request.callback(kind, ratio, error, stream, request.data);
      return;
    default: break;
  }
  if (kind != kFTPNotifyFinished && kind != kFTPNotifyFailed) return;
  auto& running = server->running;
  running.erase(std::remove(running.begin(), running.end(), job), running.end());
  job->stream = 0;
  if (kind == kFTPNotifyFailed && !job->opened && FTPConnectionRefusedByServer(error, stream) &&
      job->refusals < kRefusalsPerFile) {
    Refused(job);
    StartWaiting(server);
    return;
  }
  // A denied login is denied to every file of the server that waits.
  std::vector<Job*> denied;
  if (kind == kFTPNotifyFailed && !job->opened && error.domain == kCFStreamErrorDomainFTP && error.error == 530) {
    denied.assign(server->waiting.begin(), server->waiting.end());
    server->waiting.clear();
  }
  Forget(job);
  if (request.callback != nullptr) request.callback(kind, ratio, error, stream, request.data);
  for (Job* other : denied) Fail(other, error, nullptr);
  // The server may have gone with the callback's doings; it is looked up again.
  auto it = Servers().find(key);
  if (it != Servers().end()) StartWaiting(it->second.get());
}

}  // namespace

FTPUploadID FTPQueueUpload(const FTPUploadRequest& request) {
  if (request.folderURL.size() < 7 || request.folderURL.compare(0, 6, "ftp://") != 0) return 0;
  UInt8 path[4096];
  struct stat st;
  if (FSRefMakePath(&request.file, path, sizeof path) != noErr ||
      stat(reinterpret_cast<const char*>(path), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  const std::string key = ServerKey(request.folderURL, request.user);
  std::unique_ptr<Server>& slot = Servers()[key];
  if (slot == nullptr) {
    slot = std::make_unique<Server>();
    slot->key = key;
  }
  auto* job = new Job();
  job->id = ++gNextID;
  job->request = request;
  job->server = slot.get();
  Jobs()[job->id] = job;
  slot->waiting.push_back(job);
  const FTPUploadID id = job->id;
  StartWaiting(slot.get(), job);
  return Jobs().count(id) != 0 ? id : 0;
}

void* FTPCancelUpload(FTPUploadID id) {
  auto it = Jobs().find(id);
  if (it == Jobs().end()) return nullptr;
  Job* job = it->second;
  Server* server = job->server;
  void* data = job->request.data;
  auto& waiting = server->waiting;
  waiting.erase(std::remove(waiting.begin(), waiting.end(), job), waiting.end());
  auto& running = server->running;
  running.erase(std::remove(running.begin(), running.end(), job), running.end());
  if (TFTPStream* stream = TFTPStream::FromHandle(job->stream)) {
    stream->SetCallback(nullptr, nullptr);
    stream->fOnEarlyRelease = nullptr;
    stream->Terminate();
  }
  Forget(job);
  if (waiting.empty() && server->retry != nullptr) {
    RemoveEventLoopTimer(server->retry);
    server->retry = nullptr;
  }
  StartWaiting(server);
  return data;
}

Boolean FTPUploadPending(FTPUploadID id) { return Jobs().count(id) != 0; }

TFTPStream* FTPUploadStream(FTPUploadID id) {
  auto it = Jobs().find(id);
  return it == Jobs().end() ? nullptr : TFTPStream::FromHandle(it->second->stream);
}

int FTPUploadConnections(const std::string& folderURL, const Str255& user) {
  return Limit(ServerKey(folderURL, user));
}
