// Whole files read at once, and only regular ones: the open does not wait,
// fstat says what was opened, and the read stops at the size found then.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FilesInternal.h"

namespace {

OSStatus OpenStatus(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return fnfErr;
    case EACCES:
    case EPERM:
      return permErr;
    case EISDIR:
    case ENXIO:  // a socket, or a device with nothing behind it
    case ENODEV:
      return notAFileErr;
    case ENOMEM:
      return memFullErr;
    default:
      return ioErr;
  }
}

}  // namespace

OSStatus FSOpenRegularFile(const char* path, int flags, int* outFd, struct stat* outStat, int* outErrno) {
  int ignored = 0;
  int& err = outErrno != nullptr ? *outErrno : ignored;
  struct stat own {};
  struct stat& st = outStat != nullptr ? *outStat : own;
  err = 0;
  if (outFd == nullptr) return paramErr;
  *outFd = -1;
  if (path == nullptr || *path == '\0') {
    err = ENOENT;
    return fnfErr;
  }
  // O_NONBLOCK: a named pipe opens at once instead of waiting for a writer
  // that may never come (and is refused below).
  const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    // What stands there, for the caller's message (a socket refuses the open).
    if (stat(path, &st) != 0) std::memset(&st, 0, sizeof st);
    return OpenStatus(err);
  }
  if (fstat(fd, &st) != 0) {
    err = errno;
    close(fd);
    return ioErr;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return notAFileErr;
  }
  // The flags it was opened with, less O_NONBLOCK (F_SETFL takes only the
  // status flags of them).
  if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    err = errno;
    close(fd);
    return ioErr;
  }
  *outFd = fd;
  return noErr;
}

OSStatus FSReadOpenFile(int fd, void* buffer, size_t size, size_t* outCount) {
  if (outCount == nullptr || (buffer == nullptr && size > 0)) return paramErr;
  *outCount = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (*outCount < size) {
    const ssize_t n = pread(fd, bytes + *outCount, size - *outCount, off_t(*outCount));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return files::ErrnoToOSErr(errno);
    if (n == 0) break;  // the file shrank since it was opened
    *outCount += size_t(n);
  }
  return noErr;
}

OSStatus FSReadRegularFile(const char* path, size_t maxSize, void** outBytes, size_t* outCount,
                           struct stat* outStat, int* outErrno) {
  int ignored = 0;
  int& err = outErrno != nullptr ? *outErrno : ignored;
  struct stat own {};
  struct stat& st = outStat != nullptr ? *outStat : own;
  if (outBytes == nullptr || outCount == nullptr) return paramErr;
  *outBytes = nullptr;
  *outCount = 0;
  int fd = -1;
  OSStatus status = FSOpenRegularFile(path, O_RDONLY, &fd, &st, &err);
  if (status != noErr) return status;
  if (st.st_size < 0 || UInt64(st.st_size) > UInt64(maxSize) || UInt64(st.st_size) >= UInt64(SIZE_MAX)) {
    close(fd);
    err = EFBIG;
    return memFullErr;
  }
  const size_t size = size_t(st.st_size);
  auto* block = static_cast<char*>(std::malloc(size + 1));
  if (block == nullptr) {
    close(fd);
    err = ENOMEM;
    return memFullErr;
  }
  size_t count = 0;
  status = FSReadOpenFile(fd, block, size, &count);
  if (status != noErr) err = errno;
  close(fd);
  if (status != noErr) {
    std::free(block);
    return status;
  }
  block[count] = '\0';
  *outBytes = block;
  *outCount = count;
  return noErr;
}

const char* FSSpecialFileKind(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

mode_t FSGetUmask() {
  // The kernel shows it in the process's status; umask() cannot read it
  // without setting it, and for that moment every file another thread made
  // would get the wrong permissions.
  mode_t mask = 077;  // unknown: the safe side
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = mode_t(value & 0777);
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}
