/*
 * Tests the preferences store against real files in a scratch folder. Each test points the XDG
 * state and config variables into its own folder, reloads the file registry and synchronises the
 * current application, so nothing cached survives from an earlier test. Values are set and copied
 * in memory and reach a domain's plist file only when that domain is synchronised. After that, the
 * next read parses the file afresh. The helpers parse written files back into dictionaries, so
 * each test checks both the in-memory answers and the file on disk: its mode, corrupt contents, a
 * folder, a dangling link or a read-only file in its place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CFRef.h"
#include "CFArray.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPreferences.h"
#include "CFPropertyList.h"
#include "CFString.h"
#include "CFStringInternal.h"
#include "CFURL.h"
#include "FilesInternal.h"
#include "FileBytes.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Returns an interned constant, which the tests pass straight into calls without releasing.
CFStringRef K(const char* s) { return CFStringMakeConstantUTF8(s); }
// Gives the UTF-8 text of a string, or "(none)" for null or any other type, so a wrong or missing
// value fails an equality check readably.
std::string Text(CFTypeRef s) {
  return s && CFGetTypeID(s) == CFStringGetTypeID() ? __CFStringGetUTF8(static_cast<CFStringRef>(s))
                                                     : std::string("(none)");
}
// Returns a new number with one reference; callers wrap it in Ref so it is released.
CFNumberRef Int(SInt32 v) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v); }

// The dictionary a written preferences file holds; nil when it holds none.
CFDictionaryRef ParseFile(const std::string& path) {
  std::string bytes = ReadFile(path);
  // Ref releases the data when the function returns; the parsed list is returned with its own
  // reference.
  Ref data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size())));
  // Parsed immutable with no error string; a parse failure gives null, which passes through as the
  // result.
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, static_cast<CFDataRef>(data.get()),
                                                           kCFPropertyListImmutable, nullptr);
  // A list whose root is not a dictionary is released here, so callers get one owned dictionary
  // reference or null, never another type.
  if (list && CFGetTypeID(list) != CFDictionaryGetTypeID()) {
    CFRelease(list);
    return nullptr;
  }
  return static_cast<CFDictionaryRef>(list);
}

// A well-formed plist holding one key, kept, with the string old; tests write it as another
// process's change and as the contents of a read-only file.
const char* kValidList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>kept</key>\n\t<string>old</string>\n</dict>\n</plist>\n";

// Each test gets preferences and file registry places of its own; the store
// forgets a domain when it is synchronised, so domains are read afresh.
class CFPreferencesTest : public ScratchDirTest {
 protected:
  // The base class is given prefs as the name of its scratch folder.
  CFPreferencesTest() : ScratchDirTest("prefs") {}
  using Ref = ::Ref;  // the holder of a CF object, not the folder's FSRef
  void SetUp() override {
    ScratchDirTest::SetUp();
    // A fatal failure in the base set-up leaves dir unusable, so the rest is skipped.
    if (HasFatalFailure()) return;
    // Both XDG variables point into the scratch folder, so preference files land under dir/config
    // rather than in the user's own folders.
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    // Reloaded after the variables change so the registry sees the new places.
    files::RegistryReload();
    prefs = dir + "/config/Quorvel";
    // Created up front so tests that place files, folders or links at File() have a parent folder.
    fs::create_directories(prefs);
    // Synchronising the current application makes the store forget what it held, so this test
    // starts from the files alone.
    CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
  }

  std::string Domain() const {
    // The domain is org.test. followed by the running test's name, so no two tests share a domain
    // or a file.
    return std::string("org.test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // For example, prefs + "/org.test.ValuesRoundTripThroughTheDomainFile.plist".
  std::string File() const { return prefs + "/" + Domain() + ".plist"; }
  // A constant string for this test's domain; callers do not release it.
  CFStringRef D() const { return CFStringMakeConstantUTF8(Domain().c_str()); }

  std::string prefs;
};

TEST_F(CFPreferencesTest, ValuesRoundTripThroughTheDomainFile) {
  CFStringRef domain = D();
  // A domain with no file has no values and no key list at all: null, not an empty array.
  EXPECT_EQ(CFPreferencesCopyAppValue(K("missing"), domain), nullptr);
  EXPECT_EQ(CFPreferencesCopyKeyList(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost), nullptr);

  Ref five(Int(5));
  CFPreferencesSetAppValue(K("b"), five.get(), domain);
  CFPreferencesSetAppValue(K("a"), K("text"), domain);
  CFPreferencesSetAppValue(K("flag"), kCFBooleanFalse, domain);
  CFPreferencesSetAppValue(K("gone"), K("soon"), domain);
  CFPreferencesSetAppValue(K("gone"), nullptr, domain);  // nil removes

  // Copies are the caller's: one reference each, released here.
  Ref a(CFPreferencesCopyAppValue(K("a"), domain));
  EXPECT_EQ(Text(a.get()), "text");
  Ref b(CFPreferencesCopyAppValue(K("b"), domain));
  // CFEqual compares the numbers by value, so the copy matches the number that was set.
  EXPECT_TRUE(b && CFEqual(b.get(), five.get()));
  EXPECT_EQ(CFPreferencesCopyAppValue(K("gone"), domain), nullptr);
  Ref keys(CFPreferencesCopyKeyList(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
  ASSERT_TRUE(keys);
  // Three keys remain, b, a and flag; gone was removed by the nil value.
  ASSERT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(keys.get())), 3);
  // Index 0 is b and index 2 is flag, the order the keys were set in rather than sorted order.
  EXPECT_EQ(Text(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(keys.get()), 0)), "b");
  EXPECT_EQ(Text(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(keys.get()), 2)), "flag");

  // Nothing reaches the disk before synchronising.
  EXPECT_FALSE(fs::exists(File()));
  // Writes the pending changes and reports success.
  EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
  Ref written(ParseFile(File()));
  ASSERT_TRUE(written);
  // Three entries are written; the removed key leaves no trace in the file.
  EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(written.get())), 3);
  EXPECT_EQ(Text(CFDictionaryGetValue(static_cast<CFDictionaryRef>(written.get()), K("a"))), "text");
  // A new file is its owner's only: servers and accounts are kept here.
  struct stat st;
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  // Only the permission bits are compared: 0600 is read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // After synchronising, the file is read again: a change made by another
  // process is seen.
  WriteFile(File(), kValidList);
  // The synchronise above made the store forget the domain, so this read parses kValidList, which
  // has no a.
  EXPECT_EQ(CFPreferencesCopyAppValue(K("a"), domain), nullptr);
  Ref kept(CFPreferencesCopyAppValue(K("kept"), domain));
  EXPECT_EQ(Text(kept.get()), "old");

  // A file someone made readable by others is the owner's alone again at
  // the next write, whatever mode it had.
  for (mode_t old : {0644, 0666, 0640}) {
    SCOPED_TRACE(old);
    // The test loosens the mode itself, so the write below has to tighten it again.
    ASSERT_EQ(chmod(File().c_str(), old), 0);
    Ref changed(Int(SInt32(old)));
    CFPreferencesSetAppValue(K("a"), changed.get(), domain);
    EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    // 07777 also takes in the set-id and sticky bits, so the mode must be exactly 0600 with none
    // of them.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  Ref last(CFPreferencesCopyAppValue(K("a"), domain));
  Ref expected(Int(0640));
  // The last pass stored 0640 as a number, and a fresh read after its synchronise finds it.
  EXPECT_TRUE(last && CFEqual(last.get(), expected.get()));
}

TEST_F(CFPreferencesTest, CurrentApplicationIsTheBundleDomainAndHostsHaveTheirOwnFile) {
  // The current-application domain is written to the application's bundle-identifier file in the
  // preferences folder.
  CFPreferencesSetAppValue(K("user.GeneralFileEncoding"), K("x"), kCFPreferencesCurrentApplication);
  EXPECT_TRUE(CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication));
  Ref app(ParseFile(prefs + "/com.brindlecote.Quorvel.plist"));
  ASSERT_TRUE(app);
  EXPECT_EQ(Text(CFDictionaryGetValue(static_cast<CFDictionaryRef>(app.get()), K("user.GeneralFileEncoding"))),
            "x");

  // This host's values live apart from the values of any host.
  CFStringRef domain = D();
  // Current-host values go to a separate store, so the any-host read of the same key finds
  // nothing.
  CFPreferencesSetValue(K("h"), K("here"), domain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost);
  EXPECT_EQ(CFPreferencesCopyAppValue(K("h"), domain), nullptr);
  EXPECT_TRUE(CFPreferencesSynchronize(domain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
  // The buffer is zeroed and one byte is held back, so the name stays terminated even if
  // gethostname truncates it.
  char host[256] = {0};
  gethostname(host, sizeof host - 1);
  // Per-host files sit in ByHost and carry the host name between the domain and .plist.
  EXPECT_TRUE(fs::exists(prefs + "/ByHost/" + Domain() + "." + host + ".plist"));
  Ref here(CFPreferencesCopyValue(K("h"), domain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
  EXPECT_EQ(Text(here.get()), "here");

  // Other users have no place here.
  CFPreferencesSetValue(K("h"), K("all"), domain, kCFPreferencesAnyUser, kCFPreferencesAnyHost);
  // Any-user values are neither kept nor written: the read gives null and the synchronise reports
  // failure.
  EXPECT_EQ(CFPreferencesCopyValue(K("h"), domain, kCFPreferencesAnyUser, kCFPreferencesAnyHost), nullptr);
  EXPECT_FALSE(CFPreferencesSynchronize(domain, kCFPreferencesAnyUser, kCFPreferencesAnyHost));
}

TEST_F(CFPreferencesTest, StoresItsOwnCopyOfPropertyListsOnly) {
  CFStringRef domain = D();
  // The caller's own reference is released by hand after the checks.
  CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(list, K("one"));
  CFPreferencesSetAppValue(K("list"), list, domain);
  CFArrayAppendValue(list, K("two"));  // the caller's later change is not the store's
  Ref stored(CFPreferencesCopyAppValue(K("list"), domain));
  ASSERT_TRUE(stored);
  // One element: the append after setting did not reach the stored copy.
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(stored.get())), 1);
  CFRelease(list);

  // A URL is no property list: refused, so the domain stays writable.
  Ref url(CFURLCreateWithString(nullptr, K("http://localhost/"), nullptr));
  CFPreferencesSetAppValue(K("url"), url.get(), domain);
  EXPECT_EQ(CFPreferencesCopyAppValue(K("url"), domain), nullptr);
  EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
  // The file appears even though the only value set in this domain before the URL was the array.
  EXPECT_TRUE(fs::exists(File()));
}

TEST_F(CFPreferencesTest, NamesThatAreNoFileNamesAreRefused) {
  // Each name would leave the folder, make a sub-path, be empty or be too long for a file name;
  // for each, nothing is kept and nothing is written.
  for (const std::string& name : {std::string("../escape"), std::string("a/b"), std::string(""),
                                  std::string(".."), std::string(400, 'x')}) {
    SCOPED_TRACE(name);
    CFStringRef domain = CFStringMakeConstantUTF8(name.c_str());
    CFPreferencesSetAppValue(K("k"), K("v"), domain);
    EXPECT_EQ(CFPreferencesCopyAppValue(K("k"), domain), nullptr);
    EXPECT_FALSE(CFPreferencesAppSynchronize(domain));
  }
  // The ../escape domain would have landed here, next to the preferences folder.
  EXPECT_FALSE(fs::exists(dir + "/config/escape.plist"));
  // A null key or a null domain is ignored without crashing, and a copy with a null key gives
  // null.
  CFPreferencesSetAppValue(nullptr, K("v"), D());
  CFPreferencesSetAppValue(K("k"), K("v"), nullptr);
  EXPECT_EQ(CFPreferencesCopyAppValue(nullptr, D()), nullptr);
}

TEST_F(CFPreferencesTest, UnreadableFilesReadEmptyAndAreKeptAsideWhenWritten) {
  struct Case {
    const char* what;
    std::string contents;
  };
  // Four kinds of unreadable contents: bytes that are not XML, a valid list cut at 80 bytes, a
  // list with an array at its root, and an empty file.
  const Case cases[] = {
      {"not xml", "this is no property list \x01\xff"},
      {"truncated", std::string(kValidList).substr(0, 80)},
      {"array root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
      {"empty", ""},
  };
  CFStringRef domain = D();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file and any copy set aside by the previous case are removed, so each case starts alike.
    fs::remove(File());
    fs::remove(File() + ".corrupt");
    WriteFile(File(), c.contents);
    // Unreadable contents read as an empty domain: no value and no key list.
    EXPECT_EQ(CFPreferencesCopyAppValue(K("kept"), domain), nullptr);
    EXPECT_EQ(CFPreferencesCopyKeyList(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost), nullptr);
    // Reading and synchronising without a change leave the file alone.
    EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
    EXPECT_EQ(ReadFile(File()), c.contents);

    // A real change makes the next synchronise replace the file, moving the unreadable one aside
    // first.
    CFPreferencesSetAppValue(K("new"), K("value"), domain);
    EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
    // An empty file held nothing worth keeping.
    if (c.contents.empty())
      EXPECT_FALSE(fs::exists(File() + ".corrupt"));
    else
      EXPECT_EQ(ReadFile(File() + ".corrupt"), c.contents);
    Ref now(ParseFile(File()));
    ASSERT_TRUE(now);
    EXPECT_EQ(Text(CFDictionaryGetValue(static_cast<CFDictionaryRef>(now.get()), K("new"))), "value");
  }

  // An older copy set aside is never replaced.
  WriteFile(File() + ".corrupt", "older");
  WriteFile(File(), "garbage again");
  // The garbage reads as empty, so new, written by the last case, is no longer seen.
  EXPECT_EQ(CFPreferencesCopyAppValue(K("new"), domain), nullptr);
  CFPreferencesSetAppValue(K("new"), K("value"), domain);
  EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
  // With .corrupt taken, the new copy goes to .corrupt.1 instead.
  EXPECT_EQ(ReadFile(File() + ".corrupt"), "older");
  EXPECT_EQ(ReadFile(File() + ".corrupt.1"), "garbage again");
}

TEST_F(CFPreferencesTest, AFolderInPlaceOfTheFileIsNeverReplaced) {
  CFStringRef domain = D();
  fs::create_directory(File());
  WriteFile(File() + "/inside", "data");
  // A folder at the file's path reads as an empty domain.
  EXPECT_EQ(CFPreferencesCopyAppValue(K("k"), domain), nullptr);
  CFPreferencesSetAppValue(K("k"), K("v"), domain);
  // The write fails rather than remove the folder, whose contents stay as they were.
  EXPECT_FALSE(CFPreferencesAppSynchronize(domain));
  EXPECT_EQ(ReadFile(File() + "/inside"), "data");
  // The change is kept for a later attempt.
  Ref kept(CFPreferencesCopyAppValue(K("k"), domain));
  EXPECT_EQ(Text(kept.get()), "v");
  // Once the folder is gone, the waiting change is written as a regular file.
  fs::remove_all(File());
  EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
  EXPECT_TRUE(fs::is_regular_file(File()));
}

TEST_F(CFPreferencesTest, ALinkToNothingGetsItsTargetWritten) {
  CFStringRef domain = D();
  fs::create_directory(dir + "/elsewhere");
  // File() becomes a link to a file that does not exist yet, in a folder outside the preferences
  // folder.
  fs::create_symlink(dir + "/elsewhere/prefs.plist", File());
  EXPECT_EQ(CFPreferencesCopyAppValue(K("k"), domain), nullptr);
  CFPreferencesSetAppValue(K("k"), K("v"), domain);
  EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
  // The link stays in place, and the write goes through it to its target.
  EXPECT_TRUE(fs::is_symlink(File()));
  Ref written(ParseFile(dir + "/elsewhere/prefs.plist"));
  ASSERT_TRUE(written);
  EXPECT_EQ(Text(CFDictionaryGetValue(static_cast<CFDictionaryRef>(written.get()), K("k"))), "v");
}

TEST_F(CFPreferencesTest, AReadOnlyFileIsNotReplacedAndTheChangeWaits) {
  // The superuser can write the file whatever its mode, so the failure this test expects would not
  // happen.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  CFStringRef domain = D();
  WriteFile(File(), kValidList);
  // Read-only for the owner; reading the values still works.
  fs::permissions(File(), fs::perms::owner_read);
  Ref kept(CFPreferencesCopyAppValue(K("kept"), domain));
  EXPECT_EQ(Text(kept.get()), "old");
  CFPreferencesSetAppValue(K("k"), K("v"), domain);
  // The write fails, and the file keeps its old bytes.
  EXPECT_FALSE(CFPreferencesAppSynchronize(domain));
  EXPECT_EQ(ReadFile(File()), kValidList);
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
  // With write permission back, the waiting change is written.
  EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
  Ref written(ParseFile(File()));
  ASSERT_TRUE(written);
  // Two entries: kept from the file and k from the waiting change.
  EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(written.get())), 2);
}

}  // namespace
