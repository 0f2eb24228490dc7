// Whole-file reads open only regular files: a named pipe, a device, a socket
// or a folder (also behind a link) is refused without waiting and without
// reading, and a file is read to the size it had when it was opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "CFData.h"
#include "CFStream.h"
#include "CFURL.h"
#include "FileBytes.h"
#include "Files.h"
#include "ScratchDir.h"

namespace {

class RegularRead : public ScratchDirTest {
 protected:
  RegularRead() : ScratchDirTest("regular-read") {}

  // A listening socket at path, closed with the test.
  void MakeSocket(const std::string& path) {
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(socket_, 1), 0);
  }
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
    ScratchDirTest::TearDown();
  }
  int socket_ = -1;
};

TEST_F(RegularRead, OnlyRegularFilesAreReadAndTheRestIsNamed) {
  WriteFile(P("page.php"), "<?php echo 1;\n");
  WriteFile(P("empty.txt"), "");
  ASSERT_EQ(mkfifo(P("pipe.php").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", P("zero.php").c_str()), 0);
  ASSERT_EQ(symlink(P("pipe.php").c_str(), P("to-pipe.php").c_str()), 0);
  ASSERT_EQ(symlink(P("nowhere").c_str(), P("dangling.php").c_str()), 0);
  ASSERT_EQ(mkdir(P("folder").c_str(), 0700), 0);
  MakeSocket(P("socket"));
  if (HasFatalFailure()) return;

  const struct {
    const char* name;
    OSStatus status;
    const char* kind;  // what a message calls it
    const char* bytes;
  } kCases[] = {
      {"page.php", noErr, nullptr, "<?php echo 1;\n"},
      {"empty.txt", noErr, nullptr, ""},
      // No writer ever comes: the open must not wait for one.
      {"pipe.php", notAFileErr, "a named pipe", nullptr},
      {"to-pipe.php", notAFileErr, "a named pipe", nullptr},
      // A read would never end.
      {"zero.php", notAFileErr, "a device", nullptr},
      {"socket", notAFileErr, "a socket", nullptr},
      {"folder", notAFileErr, "a folder", nullptr},
      {"dangling.php", fnfErr, nullptr, nullptr},
      {"missing.php", fnfErr, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    void* bytes = reinterpret_cast<void*>(1);
    size_t count = 99;
    struct stat st {};
    EXPECT_EQ(FSReadRegularFile(P(c.name).c_str(), SIZE_MAX, &bytes, &count, &st), c.status);
    if (c.status == noErr) {
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(std::string(static_cast<char*>(bytes), count), c.bytes);
      EXPECT_EQ(static_cast<char*>(bytes)[count], '\0');
    } else {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(count, 0u);
    }
    if (c.status != fnfErr) {
      EXPECT_STREQ(FSSpecialFileKind(st.st_mode), c.kind);
    }

    // The property-list read of the CF layer goes the same way.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(P(c.name).c_str()), CFIndex(P(c.name).size()), false);
    CFDataRef data = nullptr;
    SInt32 error = 0;
    EXPECT_EQ(bool(CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &error)),
              c.status == noErr);
    if (data != nullptr) {
      EXPECT_EQ(CFDataGetLength(data), CFIndex(std::strlen(c.bytes)));
      CFRelease(data);
    }
    CFRelease(url);
  }
}

TEST_F(RegularRead, ALimitRefusesALargerFile) {
  WriteFile(P("big"), std::string(1000, 'x'));
  void* bytes = nullptr;
  size_t count = 0;
  EXPECT_EQ(FSReadRegularFile(P("big").c_str(), 999, &bytes, &count), memFullErr);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(FSReadRegularFile(P("big").c_str(), 1000, &bytes, &count), noErr);
  EXPECT_EQ(count, 1000u);
  std::free(bytes);
}

// A file that grows while it is read (a log being written) is read to the
// size it had when it was opened; one that shrinks, to its new end.
TEST_F(RegularRead, AFileIsReadToTheSizeItHadWhenOpened) {
  WriteFile(P("log"), "first line\n");
  int fd = -1;
  struct stat st {};
  ASSERT_EQ(FSOpenRegularFile(P("log").c_str(), O_RDONLY, &fd, &st), noErr);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the descriptor waits again once checked";
  {
    std::ofstream more(P("log"), std::ios::app);
    more << std::string(100000, 'y');
  }
  std::string buffer(size_t(st.st_size), '\0');
  size_t count = 0;
  ASSERT_EQ(FSReadOpenFile(fd, buffer.data(), size_t(st.st_size), &count), noErr);
  EXPECT_EQ(buffer.substr(0, count), "first line\n");
  ASSERT_EQ(truncate(P("log").c_str(), 5), 0);
  ASSERT_EQ(FSReadOpenFile(fd, buffer.data(), size_t(st.st_size), &count), noErr);
  EXPECT_EQ(buffer.substr(0, count), "first");
  close(fd);

  // A pipe opened for writing has no reader: refused, not waited on.
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
  EXPECT_EQ(FSOpenRegularFile(P("pipe").c_str(), O_RDWR, &fd), notAFileErr);
  EXPECT_EQ(FSOpenRegularFile(P("pipe").c_str(), O_WRONLY, &fd), notAFileErr);
  EXPECT_EQ(fd, -1);
}

// The file stream an upload reads: only a regular file, and only the bytes
// it held when the stream opened.
TEST_F(RegularRead, AnUploadStreamReadsARegularFileToItsSizeWhenOpened) {
  ASSERT_EQ(mkfifo(P("pipe.php").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", P("zero.php").c_str()), 0);
  WriteFile(P("page.php"), "12345");
  auto stream = [&](const char* name) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(P(name).c_str()), CFIndex(P(name).size()), false);
    CFReadStreamRef s = CFReadStreamCreateWithFile(nullptr, url);
    CFRelease(url);
    return s;
  };
  for (const char* name : {"pipe.php", "zero.php"}) {
    SCOPED_TRACE(name);
    CFReadStreamRef s = stream(name);
    EXPECT_FALSE(CFReadStreamOpen(s));
    EXPECT_EQ(CFReadStreamGetStatus(s), kCFStreamStatusError);
    CFRelease(s);
  }
  CFReadStreamRef s = stream("page.php");
  ASSERT_TRUE(CFReadStreamOpen(s));
  std::ofstream(P("page.php"), std::ios::app) << "6789";
  std::string got;
  UInt8 buffer[3];
  for (CFIndex n; (n = CFReadStreamRead(s, buffer, sizeof buffer)) > 0;) got.append(buffer, buffer + n);
  EXPECT_EQ(got, "12345");
  CFReadStreamClose(s);
  CFRelease(s);
}

}  // namespace
