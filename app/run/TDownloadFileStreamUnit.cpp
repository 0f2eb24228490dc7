#include "TDownloadFileStreamUnit.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CFString.h"
#include "Files.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"

namespace {

// Reads the bytes after the length byte as UTF-8. The caller releases the result, and the result
// is nil when CF cannot read the bytes.
CFStringRef CreateUTF8(const Str255& text) {
  return CFStringCreateWithBytes(nullptr, text.data() + 1, text.len(), kCFStringEncodingUTF8, false);
}

// Gives the folder's POSIX path, or an empty string when the reference cannot be turned into one,
// so callers test empty() to find out that the folder could not be reached.
std::string FolderPath(const FSRef& folder) {
  UInt8 path[4096] = {};
  if (FSRefMakePath(&folder, path, sizeof path) != noErr) return {};
  return reinterpret_cast<const char*>(path);
}

// The status of FSPathMakeRef is ignored, so the reference stays zeroed when no item exists at the
// path.
FSRef RefOf(const std::string& path) {
  FSRef ref{};
  FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
  return ref;
}

// Moves the file to a name that nobody has, never over another file.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the kernel refuse with EEXIST when the target exists, so the check and
  // the move happen in one step.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EEXIST and every other error return here with errno kept for the caller; only a kernel or file
  // system that lacks the flag gets the link fallback.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: a second link fails as well when the
  // name is taken.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // The new name now holds the file, so the old link is dropped and the file is left under one
  // name.
  unlink(from.c_str());
  return true;
}

}  // namespace

// Example: "/pub/.profile" gives "profile", while "/pub/...", "/pub/" and "" all give "download".
std::string TDownloadFileStream::SavedName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  size_t dots = name.find_first_not_of('.');
  name = dots == std::string::npos ? std::string() : name.substr(dots);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  return name.empty() ? std::string("download") : name;
}

// Example: for "archive.tar.gz" and n=2, ".tar." is found at 7 with no dot after "gz", so dot=7
// and the result is "archive (2).tar.gz". For ".bashrc", dot is 0, so the whole name is the stem
// and the result is ".bashrc (2)".
std::string TDownloadFileStream::NumberedName(const std::string& name, int n) {
  // The extension stays at the end: the last one, or a tar archive's two.
  size_t dot = name.rfind('.');
  size_t tar = name.rfind(".tar.");
  if (tar != std::string::npos && tar > 0 && name.find('.', tar + 5) == std::string::npos) dot = tar;
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

// Nothing is cleaned here, unlike SavedName: "dir/" has an empty last component, so the whole text
// comes back.
Str255 TDownloadFileStream::FileNameOf(const Str255& path) {
  std::string text = path.str();
  size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  return Str255(name.empty() ? text : name);
}

Boolean TDownloadFileStream::DownloadFile(const Str255& host, const Str255& user, const Str255& password,
                                          const Str255& inPath) {
  path = inPath;
  // The stream writes into destination, which is the chosen folder or, with neverReplace, the
  // private folder made below.
  FSRef destination = folder;
  if (neverReplace) {
    // A folder of this download's own beside the files there: nothing in
    // the destination is touched until the file is complete.
    RemoveStaging();
    const std::string base = FolderPath(folder);
    // mkdtemp replaces the six X's in place, which is why the string's own buffer is passed; the
    // leading dot keeps the folder hidden in the destination.
    std::string made = base + (base.empty() || base.back() != '/' ? "/" : "") + ".quorvel-download-XXXXXX";
    if (base.empty() || mkdtemp(made.data()) == nullptr) {
      std::printf("TDownloadFileStream Can't find the destination folder.\n");
      std::fflush(stdout);
      return false;
    }
    staging = made;
    destination = RefOf(staging);
  }
  CFURLRef folderURL = CFURLCreateFromFSRef(nullptr, &destination);
  if (folderURL == nullptr) {
    std::printf("TDownloadFileStream Can't find the destination folder.\n");
    std::fflush(stdout);
    return false;
  }
  std::string hostText = host.str();
  // Example: "files" becomes "files:21", and "files:2121" stays as it is.
  if (hostText.find(':') == std::string::npos) hostText += ":21";
  std::string remote = path.str();
  while (!remote.empty() && remote.front() == '/') remote.erase(remote.begin());
  // The user name and password go to the stream, never into the URL.
  const std::string url = "ftp://" + hostText + "/" + remote;
  CFStringRef urlText = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(url.data()),
                                                CFIndex(url.size()), kCFStringEncodingUTF8, false);
  // Either text may be nil when the bytes are not UTF-8; Download gets them as they are.
  CFStringRef userText = CreateUTF8(user), passwordText = CreateUTF8(password);
  // Only the handle is kept. Release and the failure path below reach the stream through
  // FromHandle and TerminateHandle.
  auto* ftp = new TFTPStream();
  ftp->SetCallback(StreamNotificationCallback, this);
  stream = ftp->GetHandle();
  // If urlText is nil, started is false and Download is never called. All four CF objects are
  // released right after, whether the download started or not.
  Boolean started = urlText != nullptr && ftp->Download(urlText, folderURL, userText, passwordText);
  for (CFTypeRef t : {CFTypeRef(urlText), CFTypeRef(userText), CFTypeRef(passwordText), CFTypeRef(folderURL)})
    if (t != nullptr) CFRelease(t);
  if (!started) {
    // The stream is ended through its handle only if it still exists, and the staging folder is
    // removed, so a false return leaves no stream and no folder behind.
    if (TFTPStream::FromHandle(stream) != nullptr) TFTPStream::TerminateHandle(stream);
    stream = 0;
    RemoveStaging();
  }
  return started;
}

bool TDownloadFileStream::PlaceArrived(TFTPStream* ftp, std::string* placed, Str255* message) {
  // ftp may be nil. Then arrived is empty and the first test below fails with a message.
  const std::string arrived = ftp != nullptr ? ftp->LocalPath() : std::string();
  const std::string name = SavedName(path.str());
  struct stat st;
  // lstat is used rather than stat, so a symbolic link at that path is not a regular file and is
  // refused.
  if (arrived.empty() || lstat(arrived.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *message = Str255("The file " + name + " did not arrive");
    return false;
  }
  // A file cut short, or one with more than was announced, is not kept.
  const SInt64 announced = ftp->fTotalSize;
  // A size of zero or less is taken as not announced, and such a file is not kept.
  if (announced <= 0) {
    *message = Str255("The server did not announce the size of " + name + ", so it could not be checked");
    return false;
  }
  if (SInt64(st.st_size) != announced) {
    *message = Str255(name + " arrived with " + std::to_string(st.st_size) + " bytes where the server announced " +
                      std::to_string(announced));
    return false;
  }
  const std::string into = FolderPath(folder);
  // The names are tried in order: the name, then "name (2)", "name (3)" and so on up to 9999. Only
  // EEXIST moves on to the next number; any other error stops at once, and its errno goes into the
  // message.
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = into + (into.empty() || into.back() != '/' ? "/" : "") +
                                  (n == 1 ? name : NumberedName(name, n));
    if (MoveWithoutReplacing(arrived, candidate)) {
      *placed = candidate;
      return true;
    }
    if (errno != EEXIST) break;
  }
  *message = Str255("The file " + name + " could not be saved in " + into + ": " + std::strerror(errno));
  return false;
}

void TDownloadFileStream::RemoveStaging() {
  // Returns at once when there is no private folder, so every way out can call it.
  if (staging.empty()) return;
  // Whatever the download left in its own folder goes with it.
  if (DIR* dir = opendir(staging.c_str())) {
    // Only plain entries are unlinked, because flag 0 means no AT_REMOVEDIR; rmdir then removes
    // the folder once it is empty.
    while (dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        unlinkat(dirfd(dir), entry->d_name, 0);
    closedir(dir);
  }
  rmdir(staging.c_str());
  staging.clear();
}

// The object is the stream's callback data. Each finished or failed branch ends in Release, which
// deletes it, so nothing touches self after that call.
void TDownloadFileStream::StreamNotificationCallback(SInt16 kind, float ratio, CFStreamError error, TFTPStream* ftp,
                                                     void* data) {
  auto* self = static_cast<TDownloadFileStream*>(data);
  const FSRef none{};
  switch (kind) {
    case kFTPNotifyProgress:
      // Progress events carry no file and no message, and the ratio is passed on as the stream
      // gives it.
      if (self->callback != nullptr) self->callback(nullptr, none, ratio, Str255(), self->userData);
      break;
    case kFTPNotifyFinished: {
      // stream is cleared first, so Release does not terminate a stream that has already ended.
      self->stream = 0;
      // This is where the file lands without neverReplace; PlaceArrived replaces it with the name
      // actually taken.
      std::string file = FolderPath(self->folder) + "/" + FileNameOf(self->path).str();
      if (self->neverReplace) {
        Str255 message;
        if (!self->PlaceArrived(ftp, &file, &message)) {
          self->RemoveStaging();
          self->GotError(message);
          if (self->callback != nullptr) self->callback(nullptr, none, 0, message, self->userData);
          self->Release();
          break;
        }
        // On success the private folder is empty now and is removed.
        self->RemoveStaging();
      }
      FSRef ref = RefOf(file);
      Ptr block = nullptr;
      // The whole file is copied into a block one byte longer that ends in a NUL, so receivers can
      // read it as C text. A failed read or allocation leaves block nil.
      if (self->readText) {
        void* bytes = nullptr;
        size_t count = 0;
        if (FSReadRegularFile(file.c_str(), SIZE_MAX, &bytes, &count) == noErr) {
          block = NewPtr(Size(count + 1));
          if (block != nullptr) {
            std::memcpy(block, bytes, count);
            block[count] = 0;
          }
        }
        std::free(bytes);
      }
      self->GotFile(block, ref);
      // Ratio 100 marks arrival. The block is disposed right after, so a receiver has to copy
      // whatever it keeps.
      if (self->callback != nullptr) self->callback(block, ref, 100, Str255(), self->userData);
      if (block != nullptr) DisposePtr(block);
      self->Release();
      break;
    }
    case kFTPNotifyFailed: {
      self->stream = 0;
      Str255 message = GetStreamErrorString(error);
      // An end is told by its message: never an empty one.
      if (message.empty()) message = "The transfer failed";
      self->GotError(message);
      if (self->callback != nullptr) self->callback(nullptr, none, 0, message, self->userData);
      self->Release();
      break;
    }
    default:
      break;
  }
}

void TDownloadFileStream::Cancel() {
  // The callback is cleared first so that the end goes unreported; Release then ends the stream
  // and deletes the object.
  callback = nullptr;
  Release();
}

void TDownloadFileStream::Release() {
  // stream is zeroed before the stream is terminated, so this object no longer names it while it
  // ends.
  if (stream != 0) {
    FTPStreamHandle running = stream;
    stream = 0;
    TFTPStream::TerminateHandle(running);
  }
  RemoveStaging();
  delete this;
}
