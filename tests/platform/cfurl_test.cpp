#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CFRef.h"
#include "CFArray.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFString.h"
#include "CFStringInternal.h"
#include "CFURL.h"
#include "ScratchDir.h"

namespace {

CFStringRef S(const std::string& s) { return __CFStringCreateWithUTF8(s); }
std::string Text(CFStringRef s) { return s ? __CFStringGetUTF8(s) : std::string("(nil)"); }
// Takes over a returned string and gives its text.
std::string Take(CFStringRef s) {
  Ref owner(s);
  return Text(s);
}

CFURLRef URL(const std::string& s, CFURLRef base = nullptr) {
  Ref str(S(s));
  return CFURLCreateWithString(nullptr, str.str(), base);
}
CFURLRef PathURL(const std::string& path, bool isDirectory = false) {
  Ref str(S(path));
  return CFURLCreateWithFileSystemPath(nullptr, str.str(), kCFURLPOSIXPathStyle, isDirectory);
}
std::string StringOf(CFURLRef url) { return url ? Text(CFURLGetString(url)) : "(nil)"; }

std::string FileSystemBytes(CFURLRef url, bool resolve = true) {
  UInt8 buffer[1024];
  if (!CFURLGetFileSystemRepresentation(url, resolve, buffer, sizeof buffer)) return "(failed)";
  return reinterpret_cast<char*>(buffer);
}

// ---------------------------------------------------------------------------
// File URLs

TEST(CFURLFile, PathsRoundTripWithEscapes) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/tmp/a b/c.txt", "file:///tmp/a%20b/c.txt"},
      {"/tmp/\xC3\x9C" "ber/\xE2\x82\xAC.php", "file:///tmp/%C3%9Cber/%E2%82%AC.php"},
      {"/a?b#c;d%e\tf", "file:///a%3Fb%23c%3Bd%25e%09f"},
      {"/", "file:///"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Ref url(PathURL(c.path));
    ASSERT_TRUE(url);
    EXPECT_EQ(StringOf(url.url()), c.url);
    EXPECT_EQ(Take(CFURLCopyFileSystemPath(url.url(), kCFURLPOSIXPathStyle)), c.path);
    EXPECT_EQ(FileSystemBytes(url.url()), c.path);
    Ref fromBytes(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(c.path),
                                                          CFIndex(std::strlen(c.path)), false));
    EXPECT_TRUE(CFEqual(fromBytes.get(), url.get()));
    Ref parsed(URL(c.url));
    EXPECT_TRUE(CFEqual(parsed.get(), url.get()));
  }
  // Bytes that are no UTF-8 still round trip through the file-system form.
  const UInt8 latin[] = {'/', 't', 'm', 'p', '/', 0xE9};
  Ref raw(CFURLCreateFromFileSystemRepresentation(nullptr, latin, sizeof latin, false));
  EXPECT_EQ(StringOf(raw.url()), "file:///tmp/%E9");
  EXPECT_EQ(FileSystemBytes(raw.url()), std::string(reinterpret_cast<const char*>(latin), sizeof latin));
  EXPECT_EQ(CFURLCopyFileSystemPath(raw.url(), kCFURLPOSIXPathStyle), nullptr);
}

TEST(CFURLFile, DirectoryURLsEndInASlash) {
  Ref dir(PathURL("/srv/www", true));
  EXPECT_EQ(StringOf(dir.url()), "file:///srv/www/");
  EXPECT_TRUE(CFURLHasDirectoryPath(dir.url()));
  EXPECT_EQ(Take(CFURLCopyFileSystemPath(dir.url(), kCFURLPOSIXPathStyle)), "/srv/www");
  EXPECT_EQ(FileSystemBytes(dir.url()), "/srv/www");

  Ref file(PathURL("/srv/www/", false));
  EXPECT_EQ(StringOf(file.url()), "file:///srv/www");
  EXPECT_FALSE(CFURLHasDirectoryPath(file.url()));

  Ref root(PathURL("/", true));
  EXPECT_EQ(StringOf(root.url()), "file:///");
  EXPECT_EQ(Take(CFURLCopyFileSystemPath(root.url(), kCFURLPOSIXPathStyle)), "/");
  EXPECT_EQ(Take(CFURLCopyLastPathComponent(root.url())), "/");
}

TEST(CFURLFile, RelativePathsHangOffTheWorkingFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  Ref url(PathURL("notes/a:b.txt"));
  ASSERT_TRUE(url);
  ASSERT_NE(CFURLGetBaseURL(url.url()), nullptr);
  EXPECT_EQ(FileSystemBytes(CFURLGetBaseURL(url.url())), std::string(cwd));
  EXPECT_EQ(Take(CFURLCopyFileSystemPath(url.url(), kCFURLPOSIXPathStyle)), "notes/a:b.txt");
  EXPECT_EQ(FileSystemBytes(url.url(), false), "notes/a:b.txt");
  EXPECT_EQ(FileSystemBytes(url.url(), true), std::string(cwd) + "/notes/a:b.txt");
  Ref scheme(CFURLCopyScheme(url.url()));
  EXPECT_EQ(Text(scheme.str()), "file");
  Ref absolute(CFURLCopyAbsoluteURL(url.url()));
  EXPECT_EQ(CFURLGetBaseURL(absolute.url()), nullptr);
  EXPECT_EQ(FileSystemBytes(absolute.url()), std::string(cwd) + "/notes/a:b.txt");
}

TEST(CFURLFile, BadPathsGiveNil) {
  Ref empty(S(""));
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, empty.str(), kCFURLPOSIXPathStyle, false), nullptr);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, nullptr, kCFURLPOSIXPathStyle, false), nullptr);
  Ref path(S("/tmp"));
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, path.str(), kCFURLHFSPathStyle, false), nullptr);
  const UInt8 withNul[] = {'/', 'a', 0, 'b'};
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, withNul, sizeof withNul, false), nullptr);
  const UniChar lone[] = {'/', 0xD800};
  Ref surrogate(CFStringCreateWithCharacters(nullptr, lone, 2));
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, surrogate.str(), kCFURLPOSIXPathStyle, false), nullptr);
  // An escaped NUL never reaches the file system; nor does a too-small buffer overflow.
  Ref nul(URL("file:///a%00b"));
  EXPECT_EQ(FileSystemBytes(nul.url()), "(failed)");
  Ref fine(URL("file:///abc"));
  UInt8 small[4];
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(fine.url(), true, small, sizeof small));
  Ref ftp(URL("ftp://host/abc"));
  EXPECT_EQ(FileSystemBytes(ftp.url()), "(failed)");
}

// ---------------------------------------------------------------------------
// Network URLs and validation

TEST(CFURLParts, FtpURLParts) {
  Ref url(URL("ftp://me:p%40ss@ftp.example.org:2121/pub/my%20file.tar.gz"));
  ASSERT_TRUE(url);
  EXPECT_EQ(Take(CFURLCopyScheme(url.url())), "ftp");
  EXPECT_EQ(Take(CFURLCopyUserName(url.url())), "me");
  EXPECT_EQ(Take(CFURLCopyPassword(url.url())), "p@ss");
  EXPECT_EQ(Take(CFURLCopyHostName(url.url())), "ftp.example.org");
  EXPECT_EQ(CFURLGetPortNumber(url.url()), 2121);
  EXPECT_EQ(Take(CFURLCopyPath(url.url())), "/pub/my%20file.tar.gz");
  EXPECT_EQ(Take(CFURLCopyLastPathComponent(url.url())), "my file.tar.gz");
  EXPECT_EQ(Take(CFURLCopyPathExtension(url.url())), "gz");

  Ref bare(URL("ftp://host"));
  EXPECT_EQ(CFURLGetPortNumber(bare.url()), -1);
  EXPECT_EQ(CFURLCopyUserName(bare.url()), nullptr);
  EXPECT_EQ(CFURLCopyPassword(bare.url()), nullptr);
  EXPECT_EQ(Take(CFURLCopyPath(bare.url())), "");
  EXPECT_FALSE(CFURLHasDirectoryPath(bare.url()));

  Ref v6(URL("http://[::1]:8080/x"));
  EXPECT_EQ(Take(CFURLCopyHostName(v6.url())), "::1");
  EXPECT_EQ(CFURLGetPortNumber(v6.url()), 8080);

  Ref userOnly(URL("ftp://anonymous@host/"));
  EXPECT_EQ(Take(CFURLCopyUserName(userOnly.url())), "anonymous");
  EXPECT_EQ(CFURLCopyPassword(userOnly.url()), nullptr);
}

TEST(CFURLParts, InvalidStringsGiveNil) {
  const char* invalid[] = {
      "http://host/a b",       "http://host/%zz",  "http://host/%4",     "http://host:port/",
      "http://host:70000/",    "a#b#c",            "http://h\xC3\xA4/",  "http://[::1/",
      "http://ho]st/",         "http://host/\"q\"", "http://host/<x>",    "",
      "http://host/a\\b",      "mailto:a{b}",
  };
  for (const char* s : invalid) {
    SCOPED_TRACE(s);
    Ref url(URL(s));
    EXPECT_FALSE(url);
  }
  EXPECT_EQ(CFURLCreateWithString(nullptr, nullptr, nullptr), nullptr);
  // What a web editor meets every day stays valid.
  for (const char* s : {"http://localhost/~me/index.php?a[]=1&b=%20#top", "mailto:me@example.org", "page.html",
                        "file://localhost/tmp/x"}) {
    Ref url(URL(s));
    EXPECT_TRUE(url) << s;
  }
}

TEST(CFURLParts, RelativeURLsResolveAgainstTheirBase) {
  Ref base(URL("http://a/b/c/d;p?q"));
  struct Case {
    const char* relative;
    const char* absolute;
  } cases[] = {
      {"g", "http://a/b/c/g"},        {"./g/", "http://a/b/c/g/"},      {"/g", "http://a/g"},
      {"//g", "http://g"},            {"?y", "http://a/b/c/d;p?y"},     {"#s", "http://a/b/c/d;p?q#s"},
      {"../g", "http://a/b/g"},       {"../../../g", "http://a/g"},     {"g/./h/../i", "http://a/b/c/g/i"},
      {"g?y#s", "http://a/b/c/g?y#s"}, {"ftp://x/y", "ftp://x/y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    Ref rel(URL(c.relative, base.url()));
    ASSERT_TRUE(rel);
    Ref absolute(CFURLCopyAbsoluteURL(rel.url()));
    EXPECT_EQ(StringOf(absolute.url()), c.absolute);
  }
  Ref rel(URL("x/y.html", base.url()));
  EXPECT_EQ(StringOf(rel.url()), "x/y.html");
  EXPECT_EQ(CFURLGetBaseURL(rel.url()), base.url());
  EXPECT_EQ(Take(CFURLCopyHostName(rel.url())), "a");
  EXPECT_EQ(Take(CFURLCopyScheme(rel.url())), "http");
  EXPECT_EQ(Take(CFURLCopyPath(rel.url())), "x/y.html");
}

TEST(CFURLParts, EqualityCoversStringAndBase) {
  Ref a(URL("file:///x/"));
  Ref b(URL("file:///x/"));
  Ref c(URL("file:///y/"));
  EXPECT_TRUE(CFEqual(a.get(), b.get()));
  EXPECT_EQ(CFHash(a.get()), CFHash(b.get()));
  EXPECT_FALSE(CFEqual(a.get(), c.get()));
  Ref relA(URL("z", a.url()));
  Ref relB(URL("z", b.url()));
  Ref relC(URL("z", c.url()));
  EXPECT_TRUE(CFEqual(relA.get(), relB.get()));
  EXPECT_FALSE(CFEqual(relA.get(), relC.get()));
  Ref absolute(URL("file:///x/z"));
  EXPECT_FALSE(CFEqual(relA.get(), absolute.get()));
  EXPECT_EQ(CFGetTypeID(a.get()), CFURLGetTypeID());
}

// ---------------------------------------------------------------------------
// Derived URLs

TEST(CFURLDerived, AppendingAndDeletingComponentsAndExtensions) {
  Ref dir(URL("file:///srv/"));
  Ref file(URL("file:///srv/site/index.html"));
  Ref ftp(URL("ftp://h/pub?x"));
  Ref name(S("my page"));
  Ref sub(S("a/b"));
  Ref php(S("php"));
  Ref root(URL("file:///"));
  Ref archive(URL("file:///a/b.tar.gz/"));
  Ref hidden(URL("file:///a/.htaccess"));

  struct Case {
    CFURLRef got;
    const char* expected;
  } cases[] = {
      {CFURLCreateCopyAppendingPathComponent(nullptr, dir.url(), name.str(), false), "file:///srv/my%20page"},
      {CFURLCreateCopyAppendingPathComponent(nullptr, dir.url(), name.str(), true), "file:///srv/my%20page/"},
      {CFURLCreateCopyAppendingPathComponent(nullptr, file.url(), sub.str(), false),
       "file:///srv/site/index.html/a/b"},
      {CFURLCreateCopyAppendingPathComponent(nullptr, ftp.url(), name.str(), false), "ftp://h/pub/my%20page?x"},
      {CFURLCreateCopyDeletingLastPathComponent(nullptr, file.url()), "file:///srv/site/"},
      {CFURLCreateCopyDeletingLastPathComponent(nullptr, dir.url()), "file:///"},
      {CFURLCreateCopyDeletingLastPathComponent(nullptr, root.url()), "file:///"},
      {CFURLCreateCopyAppendingPathExtension(nullptr, file.url(), php.str()), "file:///srv/site/index.html.php"},
      {CFURLCreateCopyAppendingPathExtension(nullptr, dir.url(), php.str()), "file:///srv.php/"},
      {CFURLCreateCopyDeletingPathExtension(nullptr, file.url()), "file:///srv/site/index"},
      {CFURLCreateCopyDeletingPathExtension(nullptr, archive.url()), "file:///a/b.tar/"},
      {CFURLCreateCopyDeletingPathExtension(nullptr, hidden.url()), "file:///a/.htaccess"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringOf(c.got), c.expected);
    if (c.got) CFRelease(c.got);
  }
  EXPECT_EQ(CFURLCopyPathExtension(hidden.url()), nullptr);
  EXPECT_EQ(CFURLCreateCopyAppendingPathExtension(nullptr, file.url(), sub.str()), nullptr);

  // A relative URL keeps its base through every derivation.
  Ref rel(URL("docs/readme.txt", dir.url()));
  Ref parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, rel.url()));
  EXPECT_EQ(StringOf(parent.url()), "docs/");
  EXPECT_EQ(CFURLGetBaseURL(parent.url()), dir.url());
  Ref top(CFURLCreateCopyDeletingLastPathComponent(nullptr, parent.url()));
  EXPECT_EQ(StringOf(top.url()), "./");
}

// ---------------------------------------------------------------------------
// Percent escapes and bytes

TEST(CFURLEscapes, AddingAndReplacing) {
  Ref raw(S("a b%c/\xC3\xBC?"));
  EXPECT_EQ(Take(CFURLCreateStringByAddingPercentEscapes(nullptr, raw.str(), nullptr, nullptr,
                                                         kCFStringEncodingUTF8)),
            "a%20b%25c/%C3%BC?");
  Ref leave(S(" "));
  Ref escape(S("/?"));
  EXPECT_EQ(Take(CFURLCreateStringByAddingPercentEscapes(nullptr, raw.str(), leave.str(), escape.str(),
                                                         kCFStringEncodingUTF8)),
            "a b%25c%2F%C3%BC%3F");
  EXPECT_EQ(Take(CFURLCreateStringByAddingPercentEscapes(nullptr, raw.str(), nullptr, nullptr,
                                                         kCFStringEncodingISOLatin1)),
            "a%20b%25c/%FC?");
  Ref euro(S("\xE2\x82\xAC"));
  EXPECT_EQ(CFURLCreateStringByAddingPercentEscapes(nullptr, euro.str(), nullptr, nullptr, kCFStringEncodingASCII),
            nullptr);

  Ref escaped(S("a%20b%C3%BC%2F"));
  Ref all(S(""));
  Ref keepSlash(S("/"));
  EXPECT_EQ(Take(CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped.str(), all.str())),
            "a b\xC3\xBC/");
  EXPECT_EQ(Take(CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped.str(), keepSlash.str())),
            "a b\xC3\xBC%2F");
  EXPECT_EQ(Take(CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped.str(), nullptr)), "a%20b%C3%BC%2F");
  Ref latin(S("%FC%20"));
  EXPECT_EQ(Take(CFURLCreateStringByReplacingPercentEscapesUsingEncoding(nullptr, latin.str(), all.str(),
                                                                        kCFStringEncodingISOLatin1)),
            "\xC3\xBC ");
  for (const char* bad : {"%", "%4", "%zz", "%FF", "%C3", "%C3%28"}) {
    Ref s(S(bad));
    EXPECT_EQ(CFURLCreateStringByReplacingPercentEscapes(nullptr, s.str(), all.str()), nullptr) << bad;
  }
}

TEST(CFURLEscapes, BytesInAndOut) {
  const UInt8 latin[] = {'h', 't', 't', 'p', ':', '/', '/', 'h', '/', 0xFC};
  Ref url(CFURLCreateWithBytes(nullptr, latin, sizeof latin, kCFStringEncodingISOLatin1, nullptr));
  EXPECT_EQ(StringOf(url.url()), "http://h/%FC");
  const UInt8 utf8[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 0xC3, 0xBC};
  Ref file(CFURLCreateWithBytes(nullptr, utf8, sizeof utf8, kCFStringEncodingUTF8, nullptr));
  EXPECT_EQ(StringOf(file.url()), "file:///%C3%BC");
  const UInt8 badUTF8[] = {'a', 0xFF};
  EXPECT_EQ(CFURLCreateWithBytes(nullptr, badUTF8, sizeof badUTF8, kCFStringEncodingUTF8, nullptr), nullptr);
  const UInt8 space[] = {'a', ' ', 'b'};
  EXPECT_EQ(CFURLCreateWithBytes(nullptr, space, sizeof space, kCFStringEncodingUTF8, nullptr), nullptr);

  Ref path(PathURL("/tmp/a b"));
  Ref data(CFURLCreateData(nullptr, path.url(), kCFStringEncodingUTF8, true));
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data.data())),
                        size_t(CFDataGetLength(data.data()))),
            "file:///tmp/a%20b");
}

// ---------------------------------------------------------------------------
// Whole resources

class CFURLResource : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchDir("cfurl");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    DIR* dir = opendir(folder_.c_str());
    while (struct dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(dir);
    return names;
  }
  static CFDataRef Bytes(const std::string& s) {
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()));
  }
  static std::string Read(CFURLRef url, SInt32* error) {
    CFDataRef data = nullptr;
    if (!CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, error)) return "(failed)";
    Ref owner(data);
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
  }

  std::string folder_;
};

TEST_F(CFURLResource, WriteThenReadBack) {
  Ref url(PathURL(Path("page one.php")));
  std::string contents = "<?php echo 1; ?>\n";
  contents += std::string(100000, 'x');
  Ref data(Bytes(contents));
  SInt32 error = 99;
  ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(url.url(), data.data(), nullptr, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Read(url.url(), &error), contents);
  EXPECT_EQ(error, 0);

  CFDictionaryRef props = nullptr;
  ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(nullptr, url.url(), nullptr, &props, nullptr, &error));
  Ref propsOwner(props);
  EXPECT_EQ(CFDictionaryGetValue(props, kCFURLFileExists), kCFBooleanTrue);
  SInt64 length = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(props, kCFURLFileLength)), kCFNumberSInt64Type,
                   &length);
  EXPECT_EQ(length, SInt64(contents.size()));

  Ref empty(Bytes(""));
  ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(url.url(), empty.data(), nullptr, &error));
  EXPECT_EQ(Read(url.url(), &error), "");
  EXPECT_EQ(error, 0);
}

TEST_F(CFURLResource, FailuresGiveErrorCodes) {
  SInt32 error = 0;
  Ref missing(PathURL(Path("missing.txt")));
  EXPECT_EQ(Read(missing.url(), &error), "(failed)");
  EXPECT_EQ(error, kCFURLResourceNotFoundError);

  Ref inMissingFolder(PathURL(Path("no/such/file.txt")));
  Ref data(Bytes("x"));
  EXPECT_FALSE(CFURLWriteDataAndPropertiesToResource(inMissingFolder.url(), data.data(), nullptr, &error));
  EXPECT_EQ(error, kCFURLResourceNotFoundError);

  Ref ftp(URL("ftp://127.0.0.1/file.txt"));
  EXPECT_EQ(Read(ftp.url(), &error), "(failed)");
  EXPECT_EQ(error, kCFURLUnknownSchemeError);
  EXPECT_FALSE(CFURLWriteDataAndPropertiesToResource(ftp.url(), data.data(), nullptr, &error));
  EXPECT_EQ(error, kCFURLUnknownSchemeError);

  Ref folder(PathURL(folder_, true));
  EXPECT_EQ(Read(folder.url(), &error), "(failed)");
  EXPECT_NE(error, 0);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(CFURLResource, AtomicWriteKeepsModeAndLinkAndLeavesNoTemporaryFile) {
  std::string target = Path("real.txt");
  Ref url(PathURL(target));
  Ref old(Bytes("old"));
  SInt32 error = 0;
  ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(url.url(), old.data(), nullptr, &error));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.txt", Path("link.txt").c_str()), 0);

  Ref link(PathURL(Path("link.txt")));
  Ref fresh(Bytes("new contents"));
  ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(link.url(), fresh.data(), nullptr, &error));
  EXPECT_EQ(Read(url.url(), &error), "new contents");

  struct stat st;
  ASSERT_EQ(lstat(Path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::vector<std::string> names = Listing();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST_F(CFURLResource, FoldersModesAndRemoval) {
  SInt32 error = 0;
  Ref sub(PathURL(Path("sub"), true));
  ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(sub.url(), nullptr, nullptr, &error));
  struct stat st;
  ASSERT_EQ(stat(Path("sub").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  Ref file(PathURL(Path("sub/b.txt")));
  Ref other(PathURL(Path("sub/a dir"), true));
  Ref data(Bytes("b"));
  SInt32 mode = 0600;
  Ref modeNumber(CFNumberCreate(nullptr, kCFNumberSInt32Type, &mode));
  const void* keys[] = {kCFURLFilePOSIXMode};
  const void* values[] = {modeNumber.get()};
  Ref props(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                               &kCFTypeDictionaryValueCallBacks));
  ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(file.url(), data.data(), props.dict(), &error));
  ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(other.url(), nullptr, nullptr, &error));
  ASSERT_EQ(stat(Path("sub/b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  CFDictionaryRef listing = nullptr;
  const void* wanted[] = {kCFURLFileDirectoryContents};
  Ref wantedArray(CFArrayCreate(nullptr, wanted, 1, &kCFTypeArrayCallBacks));
  ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(nullptr, sub.url(), nullptr, &listing,
                                                       static_cast<CFArrayRef>(wantedArray.get()), &error));
  Ref listingOwner(listing);
  EXPECT_EQ(CFDictionaryGetCount(listing), 1);
  auto contents = static_cast<CFArrayRef>(CFDictionaryGetValue(listing, kCFURLFileDirectoryContents));
  ASSERT_EQ(CFArrayGetCount(contents), 2);
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(contents, 0), other.get()));
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(contents, 1), file.get()));

  EXPECT_FALSE(CFURLDestroyResource(sub.url(), &error));  // not empty
  EXPECT_TRUE(CFURLDestroyResource(file.url(), &error));
  EXPECT_TRUE(CFURLDestroyResource(other.url(), &error));
  EXPECT_TRUE(CFURLDestroyResource(sub.url(), &error));
  EXPECT_FALSE(CFURLDestroyResource(sub.url(), &error));
  EXPECT_EQ(error, kCFURLResourceNotFoundError);
  EXPECT_TRUE(Listing().empty());
}

}  // namespace
