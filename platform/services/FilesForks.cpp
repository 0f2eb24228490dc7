// Data forks: open files by reference number, with a mark (the position the
// next read or write at the mark starts from). Worker tasks read files too,
// so the table and each fork are locked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "FilesInternal.h"

using namespace files;

namespace {

struct Fork {
  ~Fork() {
    if (fd >= 0) close(fd);
  }
  std::mutex mu;
  int fd = -1;
  SInt64 mark = 0;
  bool canRead = false;
  bool canWrite = false;
};

struct ForkTable {
  std::mutex mu;
  std::unordered_map<FSIORefNum, std::shared_ptr<Fork>> forks;
  FSIORefNum last = 0;
};

ForkTable& Table() {
  static ForkTable* table = new ForkTable;
  return *table;
}

std::shared_ptr<Fork> Find(FSIORefNum refNum) {
  ForkTable& t = Table();
  std::lock_guard<std::mutex> guard(t.mu);
  auto it = t.forks.find(refNum);
  return it == t.forks.end() ? nullptr : it->second;
}

// Only the data fork exists; its name is the empty name.
OSErr CheckForkName(UniCharCount forkNameLength, const UniChar* forkName) {
  if (forkNameLength == 0) return noErr;
  if (forkName == nullptr) return paramErr;
  return errFSForkNotFound;
}

// The path and status of the file whose fork the name names.
OSErr ResolveFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, std::string* path,
                  struct stat* st) {
  OSErr err = CheckForkName(forkNameLength, forkName);
  if (err != noErr) return err;
  return ResolveRef(ref, path, st);
}

OSErr ForkLength(int fd, SInt64* size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return ErrnoToOSErr(errno);
  *size = SInt64(st.st_size);
  return noErr;
}

// The absolute position that a mode and an offset name.
OSErr Position(Fork& f, UInt16 positionMode, SInt64 offset, SInt64* position) {
  SInt64 base;
  switch (positionMode & 0x03) {
    case fsAtMark:
      *position = f.mark;
      return noErr;
    case fsFromStart: base = 0; break;
    case fsFromLEOF: {
      OSErr err = ForkLength(f.fd, &base);
      if (err != noErr) return err;
      break;
    }
    default: base = f.mark; break;  // fsFromMark
  }
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return posErr;
  *position = base + offset;
  return noErr;
}

// Moves count bytes at the position between the fork and the buffer with
// `io` (pread or pwrite), going on after an interruption; `stuck` is the error
// when the file takes or gives no more.
template <typename Bytes, typename IO>
OSErr MoveBytes(Fork& f, SInt64 position, ByteCount count, Bytes* bytes, ByteCount* done, IO io, OSErr stuck) {
  *done = 0;
  while (*done < count) {
    ssize_t n = io(f.fd, bytes + *done, count - *done, off_t(position + SInt64(*done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoToOSErr(errno);
    if (n == 0) return stuck;
    *done += ByteCount(n);
  }
  return noErr;
}

// Finds the open fork and runs `f` on it under its lock.
template <typename F>
OSErr WithFork(FSIORefNum refNum, F f) {
  auto fork = Find(refNum);
  if (fork == nullptr) return rfNumErr;
  std::lock_guard<std::mutex> guard(fork->mu);
  return f(*fork);
}

// Reads into or writes from the buffer at the position the mode and offset
// give, and leaves the mark after the bytes moved.
template <typename Buffer>
OSErr ReadOrWrite(FSIORefNum refNum, UInt16 positionMode, SInt64 offset, ByteCount count, Buffer buffer,
                  ByteCount* actual) {
  constexpr bool writing = std::is_const_v<std::remove_pointer_t<Buffer>>;
  ByteCount done = 0;
  if (actual != nullptr) *actual = 0;
  return WithFork(refNum, [&](Fork& fork) {
    if (buffer == nullptr && count > 0) return OSErr(paramErr);
    if (!(writing ? fork.canWrite : fork.canRead)) return OSErr(writing ? wrPermErr : permErr);
    SInt64 position;
    OSErr err = Position(fork, positionMode, offset, &position);
    if (err != noErr) return err;
    if constexpr (writing) {
      if (position > INT64_MAX - SInt64(count)) return OSErr(posErr);
      err = MoveBytes(fork, position, count, static_cast<const char*>(buffer), &done, pwrite, dskFulErr);
    } else {
      err = MoveBytes(fork, position, count, static_cast<char*>(buffer), &done, pread, eofErr);
    }
    fork.mark = position + SInt64(done);
    if (actual != nullptr) *actual = done;
    return err;
  });
}

// Reads or writes *count bytes at the mark; *count becomes the bytes moved.
template <typename Buffer>
OSErr ReadOrWriteAtMark(FSIORefNum refNum, SInt32* count, Buffer buffer) {
  if (count == nullptr || *count < 0) return paramErr;
  ByteCount done = 0;
  OSErr err = ReadOrWrite(refNum, fsAtMark, 0, ByteCount(*count), buffer, &done);
  *count = SInt32(done);
  return err;
}

}  // namespace

OSErr FSGetDataForkName(HFSUniStr255* dataForkName) {
  if (dataForkName == nullptr) return paramErr;
  dataForkName->length = 0;
  return noErr;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
  if (forkRefNum == nullptr) return paramErr;
  std::string path;
  struct stat st;
  OSErr err = ResolveFork(ref, forkNameLength, forkName, &path, &st);
  if (err != noErr) return err;
  if (S_ISDIR(st.st_mode)) return notAFileErr;
  // The deny modes of the classic call (0x10, 0x20) cannot be imposed on
  // other programs here; only the access asked for counts.
  int access = permissions & 0x07;
  bool read = access != fsWrPerm;
  bool write = access != fsRdPerm;
  int flags = (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  // The one checked open: a pipe cannot hang it, and only a regular file is kept.
  int fd = -1, e = 0;
  OSStatus status = FSOpenRegularFile(path.c_str(), flags, &fd, nullptr, &e);
  if (status != noErr && access == fsCurPerm && (e == EACCES || e == EPERM || e == EROFS)) {
    write = false;
    status = FSOpenRegularFile(path.c_str(), O_RDONLY, &fd, nullptr, &e);
  }
  if (status == notAFileErr) return notAFileErr;
  if (status != noErr) return ErrnoToOSErr(e);
  auto fork = std::make_shared<Fork>();
  fork->fd = fd;
  fork->canRead = read;
  fork->canWrite = write;

  ForkTable& t = Table();
  std::lock_guard<std::mutex> guard(t.mu);
  if (t.forks.size() >= 32767) return tmfoErr;  // the fork closes with its object
  // Numbers are not reused at once, so a stale number rarely names a new fork.
  FSIORefNum n = t.last;
  do n = n >= 32767 ? 1 : FSIORefNum(n + 1);
  while (t.forks.count(n));
  t.last = n;
  t.forks[n] = std::move(fork);
  *forkRefNum = n;
  return noErr;
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount) {
  return ReadOrWrite(forkRefNum, positionMode, positionOffset, requestCount, buffer, actualCount);
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount) {
  return ReadOrWrite(forkRefNum, positionMode, positionOffset, requestCount, buffer, actualCount);
}

OSErr FSRead(FSIORefNum refNum, SInt32* count, void* buffPtr) { return ReadOrWriteAtMark(refNum, count, buffPtr); }

OSErr FSWrite(FSIORefNum refNum, SInt32* count, const void* buffPtr) {
  return ReadOrWriteAtMark(refNum, count, buffPtr);
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position) {
  if (position == nullptr) return paramErr;
  return WithFork(forkRefNum, [&](Fork& fork) {
    *position = fork.mark;
    return OSErr(noErr);
  });
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  return WithFork(forkRefNum, [&](Fork& fork) {
    SInt64 position = 0, size = 0;
    OSErr err = Position(fork, positionMode, positionOffset, &position);
    if (err == noErr) err = ForkLength(fork.fd, &size);
    if (err != noErr) return err;
    if (position > size) {
      fork.mark = size;
      return OSErr(eofErr);
    }
    fork.mark = position;
    return OSErr(noErr);
  });
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize) {
  if (forkSize == nullptr) return paramErr;
  return WithFork(forkRefNum, [&](Fork& fork) { return ForkLength(fork.fd, forkSize); });
}

OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  return WithFork(forkRefNum, [&](Fork& fork) {
    if (!fork.canWrite) return OSErr(wrPermErr);
    SInt64 size;
    OSErr err = Position(fork, positionMode, positionOffset, &size);
    if (err != noErr) return err;
    int r;
    do r = ftruncate(fork.fd, off_t(size));
    while (r != 0 && errno == EINTR);
    if (r != 0) return errno == EINVAL ? OSErr(posErr) : ErrnoToOSErr(errno);
    if (fork.mark > size) fork.mark = size;
    return OSErr(noErr);
  });
}

OSErr FSFlushFork(FSIORefNum forkRefNum) {
  return WithFork(forkRefNum, [](Fork& fork) {
    if (fork.canWrite && fdatasync(fork.fd) != 0 && errno != EINVAL) return ErrnoToOSErr(errno);
    return OSErr(noErr);
  });
}

OSErr FSCloseFork(FSIORefNum forkRefNum) {
  std::shared_ptr<Fork> fork;
  {
    ForkTable& t = Table();
    std::lock_guard<std::mutex> guard(t.mu);
    auto it = t.forks.find(forkRefNum);
    if (it == t.forks.end()) return rfNumErr;
    fork = std::move(it->second);
    t.forks.erase(it);
  }
  // Wait for a call in progress on another thread, then report what the
  // close itself says (a delayed write error, for instance).
  std::lock_guard<std::mutex> guard(fork->mu);
  int fd = fork->fd;
  fork->fd = -1;
  return close(fd) == 0 ? OSErr(noErr) : ErrnoToOSErr(errno);
}

OSErr FSDeleteFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName) {
  std::string path;
  struct stat st;
  OSErr err = ResolveFork(ref, forkNameLength, forkName, &path, &st);
  if (err != noErr) return err;
  if (!S_ISREG(st.st_mode)) return notAFileErr;
  return truncate(path.c_str(), 0) == 0 ? OSErr(noErr) : ErrnoToOSErr(errno);
}
