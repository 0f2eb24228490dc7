// Streams with clients, and the file streams.
#include "CFStream.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "CFNumber.h"
#include "CFStreamInternal.h"
#include "CFString.h"
#include "Files.h"

const CFStringRef kCFStreamPropertyEndOfData = CFStringMakeConstantUTF8("kCFStreamPropertyEndOfData");

namespace {

// These type IDs are registered by name on first use. R and W use them to reject the other kind,
// and NextEvent uses them to pick the readiness event.
CFTypeID ReadTypeID() { return CFRuntimeTypeIDNamed<"CFReadStream">(); }
CFTypeID WriteTypeID() { return CFRuntimeTypeIDNamed<"CFWriteStream">(); }

// --- Dispatch --------------------------------------------------------------------

std::vector<__CFStreamCommon*> gDue;  // streams to look at in the next dispatch
// The id of the pending idle source, or 0 when none is pending, so Wake adds at most one.
guint gIdle = 0;

// gIdle is cleared and the list swapped out first, so streams woken during this pass queue a fresh
// idle pass rather than extending this one. Each stream is retained for the pass so that a
// callback releasing it cannot free it mid-loop. A Deliver that returns true has hit its event
// limit, so the stream is queued again.
gboolean DispatchDue(gpointer) {
  gIdle = 0;
  std::vector<__CFStreamCommon*> due;
  due.swap(gDue);
  for (__CFStreamCommon* s : due) {
    // A stream released by an earlier client of this pass has left the list.
    CFRetain(reinterpret_cast<CFTypeRef>(static_cast<__CFRuntimeBase*>(s)));
  }
  for (size_t i = 0; i < due.size(); ++i) {
    __CFStreamCommon* s = due[i];
    if (s->Deliver()) s->Wake();
  }
  for (__CFStreamCommon* s : due) CFRelease(reinterpret_cast<CFTypeRef>(static_cast<__CFRuntimeBase*>(s)));
  return G_SOURCE_REMOVE;
}

// Removes every occurrence from the queue. It is called on destruction, close, unregistering the
// client and unscheduling.
void Forget(__CFStreamCommon* s) { gDue.erase(std::remove(gDue.begin(), gDue.end(), s), gDue.end()); }

}  // namespace

// Maps Linux errno values to their BSD numbers. For example, EAGAIN (11 on Linux) becomes 35 and
// EDEADLK becomes 11. Values not listed pass through unchanged.
SInt32 __CFBSDErrno(int e) {
  switch (e) {
    case EDEADLK: return 11;
    case EAGAIN: return 35;
    case EINPROGRESS: return 36;
    case EALREADY: return 37;
    case ENOTSOCK: return 38;
    case EDESTADDRREQ: return 39;
    case EMSGSIZE: return 40;
    case EPROTOTYPE: return 41;
    case ENOPROTOOPT: return 42;
    case EPROTONOSUPPORT: return 43;
    case EOPNOTSUPP: return 45;
    case EAFNOSUPPORT: return 47;
    case EADDRINUSE: return 48;
    case EADDRNOTAVAIL: return 49;
    case ENETDOWN: return 50;
    case ENETUNREACH: return 51;
    case ENETRESET: return 52;
    case ECONNABORTED: return 53;
    case ECONNRESET: return 54;
    case ENOBUFS: return 55;
    case EISCONN: return 56;
    case ENOTCONN: return 57;
    case ESHUTDOWN: return 58;
    case ETIMEDOUT: return 60;
    case ECONNREFUSED: return 61;
    case ELOOP: return 62;
    case ENAMETOOLONG: return 63;
    case EHOSTDOWN: return 64;
    case EHOSTUNREACH: return 65;
    case ENOTEMPTY: return 66;
    case EUSERS: return 68;
    case EDQUOT: return 69;
    case ESTALE: return 70;
    case ENOLCK: return 77;
    case ENOSYS: return 78;
    case EOVERFLOW: return 84;
    case ECANCELED: return 89;
    case EIDRM: return 90;
    case ENOMSG: return 91;
    case EILSEQ: return 92;
    default: return e;  // 1 to 34 are the same on both
  }
}

// Empty when the URL is nil or has no file system path that fits in 4096 bytes. The stream makers
// treat empty as failure.
std::string __CFStreamFilePath(CFURLRef url) {
  if (url == nullptr) return "";
  UInt8 path[4096];
  if (!CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) return "";
  return reinterpret_cast<const char*>(path);
}

// --- Common ------------------------------------------------------------------------

__CFStreamCommon::__CFStreamCommon(CFTypeID type) : __CFRuntimeBase(type) {}

// Leaves the dispatch queue, hands the client info to its release callback, and drops the
// properties.
__CFStreamCommon::~__CFStreamCommon() {
  Forget(this);
  if (context.release != nullptr && context.info != nullptr) context.release(context.info);
  if (properties != nullptr) CFRelease(properties);
}

// The caller owns the returned value; it is nil when it is unset.
CFTypeRef __CFStreamCommon::CopyProperty(CFStringRef name) {
  if (properties == nullptr || name == nullptr) return nullptr;
  CFTypeRef v = CFDictionaryGetValue(properties, name);
  return v != nullptr ? CFRetain(v) : nullptr;
}

// The dictionary is made on first use. A nil value removes the name, so this fails only for a nil
// name.
bool __CFStreamCommon::SetProperty(CFStringRef name, CFTypeRef value) {
  if (name == nullptr) return false;
  if (properties == nullptr)
    properties = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                           &kCFTypeDictionaryValueCallBacks);
  if (value != nullptr)
    CFDictionarySetValue(properties, name, value);
  else
    CFDictionaryRemoveValue(properties, name);
  return true;
}

// Only a stream that was never opened can open. The status is Opening before DoOpen so that
// MarkOpened can advance it. A DoOpen that fails without recording an error gets POSIX error 5.
bool __CFStreamCommon::Open() {
  if (status != kCFStreamStatusNotOpen) return false;
  status = kCFStreamStatusOpening;
  if (!DoOpen()) {
    if (status != kCFStreamStatusError) Fail(kCFStreamErrorDomainPOSIX, 5);
    return false;
  }
  return true;
}

// Repeat calls do nothing. DoClose runs only if an open was tried. Afterwards NextEvent reports
// nothing.
void __CFStreamCommon::Close() {
  if (status == kCFStreamStatusClosed) return;
  if (status != kCFStreamStatusNotOpen) DoClose();
  status = kCFStreamStatusClosed;
  Forget(this);
}

// The first error is kept, and errors after close are ignored. Wake queues the error event.
void __CFStreamCommon::Fail(CFIndex domain, SInt32 code) {
  if (status == kCFStreamStatusError || status == kCFStreamStatusClosed) return;
  error = CFStreamError{domain, code};
  status = kCFStreamStatusError;
  Wake();
}

// openDue lets NextEvent report OpenCompleted exactly once, after which openTold is set.
void __CFStreamCommon::MarkOpened() {
  if (status == kCFStreamStatusOpening) status = kCFStreamStatusOpen;
  openDue = true;
  Wake();
}

// Queues the stream only when it is scheduled, has a client and has not yet sent its final event.
// The find keeps each stream in the list once.
void __CFStreamCommon::Wake() {
  if (!scheduled || clientCallback == nullptr || finalTold) return;
  if (std::find(gDue.begin(), gDue.end(), this) == gDue.end()) gDue.push_back(this);
  if (gIdle == 0) gIdle = g_idle_add_full(G_PRIORITY_DEFAULT, DispatchDue, nullptr, nullptr);
}

// The previous info is released and the context cleared before anything else. A nil callback or
// zero events unregisters the client and dequeues the stream. Otherwise the context is copied and
// its info retained, and Wake sends any events already due.
void __CFStreamCommon::SetClient(CFOptionFlags events, void* callback, CFStreamClientContext* ctx) {
  if (context.release != nullptr && context.info != nullptr) context.release(context.info);
  context = CFStreamClientContext{};
  if (callback == nullptr || events == 0) {
    clientCallback = nullptr;
    clientEvents = 0;
    Forget(this);
    return;
  }
  clientCallback = callback;
  clientEvents = events;
  if (ctx != nullptr) {
    context = *ctx;
    if (context.retain != nullptr && context.info != nullptr) context.info = context.retain(context.info);
  }
  Wake();
}

// Scheduling wakes the stream so that pending events go out; unscheduling drops it from the queue.
void __CFStreamCommon::Schedule(bool on) {
  scheduled = on;
  if (on)
    Wake();
  else
    Forget(this);
}

// Events are chosen in priority order. Nothing is reported after the final event, when closed, or
// before opening. An error wins over all else. Open completion comes next, and nothing more until
// it is told. Readiness is reported while readyTold is unset, then the end.
CFStreamEventType __CFStreamCommon::NextEvent() {
  if (finalTold || status == kCFStreamStatusClosed || status == kCFStreamStatusNotOpen) return kCFStreamEventNone;
  if (status == kCFStreamStatusError) return kCFStreamEventErrorOccurred;
  if (openDue && !openTold) return kCFStreamEventOpenCompleted;
  if (!openTold) return kCFStreamEventNone;
  if (!readyTold && Ready()) return typeID == ReadTypeID() ? kCFStreamEventHasBytesAvailable : kCFStreamEventCanAcceptBytes;
  if (Ended()) return kCFStreamEventEndEncountered;
  return kCFStreamEventNone;
}

// Sends up to 16 events. Each event's told flag is set before the callback, so a callback that
// re-enters sees the updated state. It returns true only when the limit was reached, which may
// leave events for the next pass.
bool __CFStreamCommon::Deliver() {
  // A few events a pass, so that a fast stream leaves room for the windows.
  for (int n = 0; n < 16; ++n) {
    if (!scheduled || clientCallback == nullptr) return false;
    CFStreamEventType ev = NextEvent();
    if (ev == kCFStreamEventNone) return false;
    switch (ev) {
      case kCFStreamEventOpenCompleted: openTold = true; break;
      case kCFStreamEventHasBytesAvailable:
      case kCFStreamEventCanAcceptBytes: readyTold = true; break;
      case kCFStreamEventEndEncountered:
        // The end event moves the status to AtEnd, so later reads go to the stream's Read.
        status = kCFStreamStatusAtEnd;
        finalTold = true;
        break;
      case kCFStreamEventErrorOccurred: finalTold = true; break;
      default: break;
    }
    // An event the client did not ask for is still marked as told, and it is skipped silently.
    if ((clientEvents & ev) == 0) continue;
    void* info = context.info;
    auto* self = reinterpret_cast<CFTypeRef>(static_cast<__CFRuntimeBase*>(this));
    if (typeID == ReadTypeID())
      reinterpret_cast<CFReadStreamClientCallBack>(clientCallback)((CFReadStreamRef)self, ev, info);
    else
      reinterpret_cast<CFWriteStreamClientCallBack>(clientCallback)((CFWriteStreamRef)self, ev, info);
  }
  return true;
}

__CFReadStream::__CFReadStream() : __CFStreamCommon(ReadTypeID()) {}
__CFWriteStream::__CFWriteStream() : __CFStreamCommon(WriteTypeID()) {}

// --- File streams --------------------------------------------------------------------

namespace {

// A stream of the kind Base on a file opened with flags (a new file gets
// mode 0666 less the umask).
template <typename Base, int Flags>
struct FileStream : Base {
  explicit FileStream(std::string p) : path(std::move(p)) {}
  ~FileStream() override { DoClose(); }
  // The file is opened with Flags and mode 0666. On failure errno is mapped and recorded, and no
  // open event is queued.
  bool DoOpen() override {
    fd = ::open(path.c_str(), Flags, 0666);
    if (fd < 0) {
      this->Fail(kCFStreamErrorDomainPOSIX, __CFBSDErrno(errno));
      return false;
    }
    this->MarkOpened();
    return true;
  }
  // Setting fd to -1 makes a second call, such as from the destructor after Close, close nothing.
  void DoClose() override {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // The bytes transfer() moved, tried again when a signal interrupts it; -1,
  // with the stream failed, on an error.
  template <typename Transfer>
  ssize_t Move(Transfer transfer) {
    // The transfer is retried while a signal interrupts it. Any other error fails the stream and
    // returns -1.
    ssize_t n;
    do n = transfer();
    while (n < 0 && errno == EINTR);
    if (n < 0) this->Fail(kCFStreamErrorDomainPOSIX, __CFBSDErrno(errno));
    return n;
  }
  std::string path;
  int fd = -1;
};

// Only a regular file is read (the open neither waits for a named pipe's
// writer nor reads a device), and only as much as it held when opened: an
// upload of a file that keeps growing still ends.
struct FileReadStream : FileStream<__CFReadStream, O_RDONLY | O_CLOEXEC> {
  using FileStream::FileStream;
  // FSOpenRegularFile fills fd and the file's stat. A failure without an errno is reported as
  // EINVAL. The size at open becomes the read limit.
  bool DoOpen() override {
    struct stat st {};
    int err = 0;
    if (FSOpenRegularFile(path.c_str(), O_RDONLY, &fd, &st, &err) != noErr) {
      fd = -1;
      Fail(kCFStreamErrorDomainPOSIX, __CFBSDErrno(err != 0 ? err : EINVAL));
      return false;
    }
    left = st.st_size;
    MarkOpened();
    return true;
  }
  bool Ready() override { return !eof; }
  bool Ended() override { return eof; }
  // Each read is capped at the bytes left. For example, a 10-byte file read 8 at a time gives 8,
  // then 2, then 0. That last read makes no system call, sets eof and wakes the stream, so the end
  // event goes out.
  CFIndex Read(UInt8* buffer, CFIndex length) override {
    if (fd < 0 || length <= 0) return 0;
    const size_t want = size_t(std::min<off_t>(off_t(length), left));
    const ssize_t n = want == 0 ? 0 : Move([&] { return ::read(fd, buffer, want); });
    if (n < 0) return -1;
    if (n == 0) {
      eof = true;
      Wake();
    } else {
      left -= off_t(n);
      // After data has been read, Rearm is called before returning the count.
      Rearm();
    }
    return CFIndex(n);
  }
  bool eof = false;
  off_t left = 0;  // bytes still to read of the size found at the open
};

struct FileWriteStream : FileStream<__CFWriteStream, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC> {
  using FileStream::FileStream;
  bool Ready() override { return true; }
  bool Ended() override { return false; }
  // The write is a single call and may write fewer bytes than asked; the count written is
  // returned.
  CFIndex Write(const UInt8* buffer, CFIndex length) override {
    if (fd < 0 || length <= 0) return 0;
    const ssize_t n = Move([&] { return ::write(fd, buffer, size_t(length)); });
    if (n < 0) return -1;
    Rearm();
    return CFIndex(n);
  }
};

// Nil when the reference is nil or of the other stream type.
template <typename T>
T* Stream(CFTypeRef s, CFTypeID type) {
  return CFCast<T>(s, type);
}
__CFReadStream* R(CFReadStreamRef s) { return Stream<__CFReadStream>(s, ReadTypeID()); }
__CFWriteStream* W(CFWriteStreamRef s) { return Stream<__CFWriteStream>(s, WriteTypeID()); }

// AtEnd counts as active, so HasBytesAvailable asks the stream, which answers false once it has
// hit eof.
bool ActiveStatus(CFStreamStatus st) {
  return st == kCFStreamStatusOpen || st == kCFStreamStatusOpening || st == kCFStreamStatusAtEnd;
}

}  // namespace

CFTypeID CFReadStreamGetTypeID() { return ReadTypeID(); }
CFTypeID CFWriteStreamGetTypeID() { return WriteTypeID(); }

namespace {

// A file stream of the kind on the URL's path; nil when it is not a file URL.
template <typename Ref, typename Kind>
Ref CreateFileStream(CFURLRef fileURL) {
  // The new stream is owned by the caller; nil when the URL gives no file path.
  std::string path = __CFStreamFilePath(fileURL);
  if (path.empty()) return nullptr;
  return reinterpret_cast<Ref>(static_cast<__CFRuntimeBase*>(new Kind(path)));
}

// What read and write streams answer alike; each takes nil for a reference
// that is not a stream of the kind asked for.
Boolean Open(__CFStreamCommon* s) { return s != nullptr && s->Open(); }
void Close(__CFStreamCommon* s) {
  if (s) s->Close();
}
// A rejected reference reports the Error status.
CFStreamStatus Status(__CFStreamCommon* s) { return s ? s->status : kCFStreamStatusError; }
CFStreamError Error(__CFStreamCommon* s) { return s ? s->error : CFStreamError{0, 0}; }
Boolean Ready(__CFStreamCommon* s) { return s != nullptr && ActiveStatus(s->status) && s->Ready(); }
CFTypeRef CopyProperty(__CFStreamCommon* s, CFStringRef name) { return s ? s->CopyProperty(name) : nullptr; }
Boolean SetProperty(__CFStreamCommon* s, CFStringRef name, CFTypeRef value) {
  return s != nullptr && s->SetProperty(name, value);
}
Boolean SetClient(__CFStreamCommon* s, CFOptionFlags events, void* callback, CFStreamClientContext* context) {
  if (s == nullptr) return false;
  s->SetClient(events, callback, context);
  return true;
}
void Schedule(__CFStreamCommon* s, bool on) {
  if (s) s->Schedule(on);
}

}  // namespace

CFReadStreamRef CFReadStreamCreateWithFile(CFAllocatorRef, CFURLRef fileURL) {
  return CreateFileStream<CFReadStreamRef, FileReadStream>(fileURL);
}
CFWriteStreamRef CFWriteStreamCreateWithFile(CFAllocatorRef, CFURLRef fileURL) {
  return CreateFileStream<CFWriteStreamRef, FileWriteStream>(fileURL);
}

Boolean CFReadStreamOpen(CFReadStreamRef stream) { return Open(R(stream)); }
void CFReadStreamClose(CFReadStreamRef stream) { Close(R(stream)); }
CFStreamStatus CFReadStreamGetStatus(CFReadStreamRef stream) { return Status(R(stream)); }
CFStreamError CFReadStreamGetError(CFReadStreamRef stream) { return Error(R(stream)); }
Boolean CFReadStreamHasBytesAvailable(CFReadStreamRef stream) { return Ready(R(stream)); }
// -1 for a rejected stream, a nil buffer or an error status, and -1 or 0 for an inactive one
// depending on the status.
CFIndex CFReadStreamRead(CFReadStreamRef stream, UInt8* buffer, CFIndex bufferLength) {
  auto* s = R(stream);
  if (s == nullptr || buffer == nullptr) return -1;
  if (s->status == kCFStreamStatusError) return -1;
  if (!ActiveStatus(s->status)) return s->status == kCFStreamStatusAtEnd ? 0 : -1;
  return s->Read(buffer, bufferLength);
}
CFTypeRef CFReadStreamCopyProperty(CFReadStreamRef stream, CFStringRef name) { return CopyProperty(R(stream), name); }
Boolean CFReadStreamSetProperty(CFReadStreamRef stream, CFStringRef name, CFTypeRef value) {
  return SetProperty(R(stream), name, value);
}
Boolean CFReadStreamSetClient(CFReadStreamRef stream, CFOptionFlags events, CFReadStreamClientCallBack cb,
                              CFStreamClientContext* context) {
  return SetClient(R(stream), events, reinterpret_cast<void*>(cb), context);
}
// The mode and which run loop is given are ignored: any non-nil run loop schedules the stream, and
// nil unschedules it.
void CFReadStreamScheduleWithRunLoop(CFReadStreamRef stream, CFRunLoopRef runLoop, CFStringRef) {
  Schedule(R(stream), runLoop != nullptr);
}
void CFReadStreamUnscheduleFromRunLoop(CFReadStreamRef stream, CFRunLoopRef, CFStringRef) {
  Schedule(R(stream), false);
}

Boolean CFWriteStreamOpen(CFWriteStreamRef stream) { return Open(W(stream)); }
void CFWriteStreamClose(CFWriteStreamRef stream) { Close(W(stream)); }
CFStreamStatus CFWriteStreamGetStatus(CFWriteStreamRef stream) { return Status(W(stream)); }
CFStreamError CFWriteStreamGetError(CFWriteStreamRef stream) { return Error(W(stream)); }
Boolean CFWriteStreamCanAcceptBytes(CFWriteStreamRef stream) { return Ready(W(stream)); }
// -1 for a rejected stream, a nil buffer, or a stream that is not opening, open or at its end.
CFIndex CFWriteStreamWrite(CFWriteStreamRef stream, const UInt8* buffer, CFIndex bufferLength) {
  auto* s = W(stream);
  if (s == nullptr || buffer == nullptr || !ActiveStatus(s->status)) return -1;
  return s->Write(buffer, bufferLength);
}
CFTypeRef CFWriteStreamCopyProperty(CFWriteStreamRef stream, CFStringRef name) { return CopyProperty(W(stream), name); }
Boolean CFWriteStreamSetProperty(CFWriteStreamRef stream, CFStringRef name, CFTypeRef value) {
  return SetProperty(W(stream), name, value);
}
Boolean CFWriteStreamSetClient(CFWriteStreamRef stream, CFOptionFlags events, CFWriteStreamClientCallBack cb,
                               CFStreamClientContext* context) {
  return SetClient(W(stream), events, reinterpret_cast<void*>(cb), context);
}
// As for read streams, only whether the run loop is nil matters.
void CFWriteStreamScheduleWithRunLoop(CFWriteStreamRef stream, CFRunLoopRef runLoop, CFStringRef) {
  Schedule(W(stream), runLoop != nullptr);
}
void CFWriteStreamUnscheduleFromRunLoop(CFWriteStreamRef stream, CFRunLoopRef, CFStringRef) {
  Schedule(W(stream), false);
}
