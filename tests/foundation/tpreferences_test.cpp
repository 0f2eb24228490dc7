// The preference handlers over the application preferences, real
// property-list files in a scratch folder, and dictionaries inside either.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CFArray.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPreferences.h"
#include "CFPropertyList.h"
#include "CFString.h"
#include "Files.h"
#include "PascalCarbonCommon.h"
#include "TPreferencesUnit.h"
#include "FileBytes.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// The dictionary a written file holds (the caller releases it); nil when none.
CFDictionaryRef ParseFile(const std::string& path) {
  // ReadFile yields the whole file, and an empty file yields empty bytes. These are wrapped in
  // CFData only for the parser and released right after parsing.
  std::string bytes = ReadFile(path);
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
  // The list is parsed immutable and without an error string. Text that is not a property list
  // gives nil, which skips the type check below and is returned as nil.
  CFPropertyListRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
  CFRelease(data);
  // A root that is an array or any other non-dictionary is released here, so the caller only ever
  // gets a dictionary to release, or nil.
  if (list && CFGetTypeID(list) != CFDictionaryGetTypeID()) {
    CFRelease(list);
    return nullptr;
  }
  return static_cast<CFDictionaryRef>(list);
}

// Gives the key's value as a 32-bit integer, or -1 when there is no dictionary, no such key, or a
// value that is not a number. The removal checks rely on -1 to tell an absent key from a stored 0.
SInt32 IntegerIn(CFDictionaryRef dict, const char* key) {
  CFTypeRef value = dict ? CFDictionaryGetValue(dict, CFSTR(key)) : nullptr;
  SInt32 result = -1;
  if (value && CFGetTypeID(value) == CFNumberGetTypeID())
    CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &result);
  return result;
}

// A valid list whose only key, kept, holds old. The read-only test expects a handler to read it
// back, and its first 90 bytes serve as a truncated list.
const char* kValidList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>kept</key>\n\t<string>old</string>\n</dict>\n</plist>\n";

// Each test has its own preferences folder and scratch files.
class PreferencesTest : public PrivatePreferencesTest {
 protected:
  PreferencesTest() : PrivatePreferencesTest("tprefs") {}
  void SetUp() override {
    PrivatePreferencesTest::SetUp();
    // The path of the application preferences file under the scratch folder. Tests expect it to be
    // absent until the first Synchronize, and parse it afterwards.
    appFile = dir + "/config/Quorvel/com.brindlecote.Quorvel.plist";
  }
  // A file handler over a file with these contents ("" makes an empty file).
  TPreferenceHandlerFile* FileHandler(const std::string& name, const std::string& contents = "") {
    // The file is written before SetFile so the handler finds it on disk. Empty contents give a
    // zero-length file, which the tests expect to load as no values.
    WriteFile(P(name), contents);
    // The caller owns the handler and gives it up with Release rather than delete.
    auto* handler = new TPreferenceHandlerFile;
    handler->SetFile(Ref(P(name)));
    return handler;
  }
  TPreferenceHandlerApplication* AppHandler(const char* domain) {
    auto* handler = new TPreferenceHandlerApplication;
    // The domain is put in front of every key, so domain user. with key GeneralFileEncoding is
    // stored as user.GeneralFileEncoding.
    handler->SetDomain(domain);
    return handler;
  }

 public:
  using PrivatePreferencesTest::dir;
  std::string appFile;
};

// The three concrete kinds answer alike; each case makes a fresh handler
// (and whatever it stands in) and tears it down.
struct Kind {
  const char* name;
  // make receives the fixture for its folder and a vector. Into that vector it pushes any extra
  // handler it builds, so the loop can release those after the handler it returns.
  std::function<TPreferenceHandler*(PreferencesTest&, std::vector<TPreferenceHandler*>&)> make;
};

std::vector<Kind> Kinds() {
  return {
      {"application",
       [](PreferencesTest&, std::vector<TPreferenceHandler*>&) -> TPreferenceHandler* {
         auto* h = new TPreferenceHandlerApplication;
         h->SetDomain("kinds.");
         return h;
       }},
      {"file",
       [](PreferencesTest& t, std::vector<TPreferenceHandler*>&) -> TPreferenceHandler* {
         std::string path = t.dir + "/kind.plist";
         // The file is removed and rewritten empty, so the file kind starts each pass with no
         // values, whatever an earlier run left.
         fs::remove(path);
         WriteFile(path, "");
         FSRef ref{};
         FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
         auto* h = new TPreferenceHandlerFile;
         h->SetFile(ref);
         return h;
       }},
      {"dictionary",
       [](PreferencesTest&, std::vector<TPreferenceHandler*>& parents) -> TPreferenceHandler* {
         // A dictionary handler needs a parent. This file handler has an empty FSRef, so it holds
         // values only in memory; it is kept in parents so it is released after its child.
         auto* parent = new TPreferenceHandlerFile;
         parent->SetFile(FSRef{});
         parents.push_back(parent);
         auto* h = new TPreferenceHandlerDictionary;
         h->Create("inner", parent);
         return h;
       }},
  };
}

TEST_F(PreferencesTest, EveryKindAnswersAndStoresAlike) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    std::vector<TPreferenceHandler*> parents;
    TPreferenceHandler* h = kind.make(*this, parents);

    // An empty handler: the neutral answers.
    EXPECT_FALSE(h->ContainsValue("k"));
    // With nothing stored, a Boolean reads true, while the other getters give an empty string, 0
    // or nil.
    EXPECT_TRUE(h->GetBooleanValue("k"));
    EXPECT_EQ(h->GetStringValue("k").str(), "");
    EXPECT_EQ(h->GetIntegerValue("k"), 0);
    EXPECT_EQ(h->GetTypeValue("k"), nullptr);
    EXPECT_EQ(h->GetArrayValue("k", 0), nullptr);

    h->SetBooleanValue("k", false);
    EXPECT_FALSE(h->GetBooleanValue("k"));
    EXPECT_TRUE(h->ContainsValue("k"));
    h->SetIntegerValue("k", -7);  // a number reads true as a Boolean
    EXPECT_TRUE(h->GetBooleanValue("k"));
    EXPECT_EQ(h->GetIntegerValue("k"), -7);
    EXPECT_EQ(h->GetStringValue("k").str(), "");  // wrong type: ignored
    h->SetStringValue("s", "text");
    EXPECT_EQ(h->GetStringValue("s").str(), "text");
    EXPECT_EQ(h->GetIntegerValue("s"), 0);
    CFTypeRef s = h->GetTypeValue("s");  // the caller's reference
    ASSERT_NE(s, nullptr);
    CFRelease(s);
    // Three setters have run (Boolean, integer, string), each counted once; none of the getters
    // changed the count.
    EXPECT_EQ(h->fChangeCount, 3);

    // Arrays take each distinct value once; only a real append is counted.
    h->SetArrayValue("list", CFSTR("a"));
    // The second a equals the first and is not appended, so the count goes from 3 to 4 on the
    // first call and stays 4 here.
    h->SetArrayValue("list", CFSTR("a"));
    EXPECT_EQ(h->fChangeCount, 4);
    h->SetArrayValue("list", CFSTR("b"));
    EXPECT_EQ(h->fChangeCount, 5);
    CFTypeRef first = h->GetArrayValue("list", 0);
    EXPECT_TRUE(first && CFEqual(first, CFSTR("a")));
    EXPECT_TRUE(CFEqual(h->GetArrayValue("list", 1), CFSTR("b")));
    // Index 2 is past the two elements and -1 is negative; below, s holds a string rather than an
    // array. Each case gives nil instead of failing.
    EXPECT_EQ(h->GetArrayValue("list", 2), nullptr);
    EXPECT_EQ(h->GetArrayValue("list", -1), nullptr);
    EXPECT_EQ(h->GetArrayValue("s", 0), nullptr);

    // Every key is removed before release, so no values linger for the next kind or the next run.
    h->RemoveValue("s");
    EXPECT_FALSE(h->ContainsValue("s"));
    h->RemoveValue("list");
    h->RemoveValue("k");
    // The child is released before its parent, which the dictionary kind refers to.
    h->Release();
    for (TPreferenceHandler* p : parents) p->Release();
  }

  // The root class stores nothing and answers false even for Booleans.
  auto* base = new TPreferenceHandler;
  // The root class keeps no values: the false is not stored, the count stays 0, and the Boolean
  // getter answers false rather than the true that the concrete kinds give for a missing key.
  base->SetBooleanValue("k", false);
  EXPECT_FALSE(base->GetBooleanValue("k"));
  EXPECT_FALSE(base->ContainsValue("k"));
  EXPECT_EQ(base->fChangeCount, 0);
  base->Release();
}

TEST_F(PreferencesTest, ApplicationKeysJoinTheDomainAndReachTheFile) {
  TPreferenceHandlerApplication* user = AppHandler("user.");
  user->SetIntegerValue("GeneralFileEncoding", 4);
  // The value is read straight from CFPreferences under the joined key. This shows the handler
  // stores it in the current application's preferences under domain plus key.
  CFTypeRef stored = CFPreferencesCopyAppValue(CFSTR("user.GeneralFileEncoding"), kCFPreferencesCurrentApplication);
  ASSERT_NE(stored, nullptr);
  SInt32 value = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(stored), kCFNumberSInt32Type, &value);
  EXPECT_EQ(value, 4);
  CFRelease(stored);
  EXPECT_TRUE(user->ContainsValue("GeneralFileEncoding"));
  // An empty domain looks up the bare key, which was never stored, so the two handlers do not see
  // each other's keys.
  TPreferenceHandlerApplication* bare = AppHandler("");
  EXPECT_FALSE(bare->ContainsValue("GeneralFileEncoding"));

  // Setting values writes nothing to disk; only Synchronize creates the file.
  EXPECT_FALSE(fs::exists(appFile));
  user->Synchronize();
  // A successful Synchronize resets the change count to 0.
  EXPECT_EQ(user->fChangeCount, 0);
  CFDictionaryRef written = ParseFile(appFile);
  EXPECT_EQ(IntegerIn(written, "user.GeneralFileEncoding"), 4);
  if (written) CFRelease(written);

  // The element of an array stays valid across the preferences' reloading.
  user->SetArrayValue("Recent", CFSTR("one"));
  // The element is fetched before Synchronize and compared after it, so it must still be a live
  // string once the preferences are reloaded.
  CFTypeRef element = user->GetArrayValue("Recent", 0);
  user->Synchronize();
  EXPECT_TRUE(CFEqual(element, CFSTR("one")));

  // A removal counts, and reaches the file.
  user->RemoveValue("GeneralFileEncoding");
  // For the application handler a removal is counted: the count goes from 0 after the last
  // Synchronize to 1. The file handler below does not count a lone removal.
  EXPECT_EQ(user->fChangeCount, 1);
  user->Synchronize();
  written = ParseFile(appFile);
  // -1 means the key is absent from the written file, not a stored value.
  EXPECT_EQ(IntegerIn(written, "user.GeneralFileEncoding"), -1);
  if (written) CFRelease(written);
  user->Release();
  bare->Release();
}

TEST_F(PreferencesTest, FileHandlerWritesOnlyCountedChanges) {
  // A new, empty file: the handler starts empty and writes nothing unasked.
  TPreferenceHandlerFile* h = FileHandler("project.plist");
  // Even a zero-length file gives the handler an existing dictionary, with no entries.
  ASSERT_NE(h->fValues, nullptr);
  EXPECT_EQ(CFDictionaryGetCount(h->fValues), 0);
  h->Synchronize();
  // Nothing has been counted, so Synchronize leaves the empty file untouched.
  EXPECT_EQ(ReadFile(P("project.plist")), "");

  h->SetStringValue("Name", "site");
  h->Synchronize();
  // The global Err carries the outcome of the last Synchronize.
  EXPECT_EQ(Err, noErr);
  EXPECT_EQ(h->fChangeCount, 0);
  h->Release();

  // Read back by a new handler; a removal alone does not reach the file.
  h = new TPreferenceHandlerFile;
  h->SetFile(Ref(P("project.plist")));
  EXPECT_EQ(h->GetStringValue("Name").str(), "site");
  // The bytes are kept before the removal, to show that a removal alone changes neither the count
  // nor the file.
  const std::string before = ReadFile(P("project.plist"));
  h->RemoveValue("Name");
  EXPECT_EQ(h->fChangeCount, 0);
  h->Synchronize();
  EXPECT_EQ(ReadFile(P("project.plist")), before);
  // ... but it goes with the next counted change.
  h->SetBooleanValue("Open", true);
  h->Synchronize();
  CFDictionaryRef written = ParseFile(P("project.plist"));
  ASSERT_NE(written, nullptr);
  // The earlier removal is written out together with the counted Open change.
  EXPECT_FALSE(CFDictionaryContainsKey(written, CFSTR("Name")));
  EXPECT_EQ(CFDictionaryGetValue(written, CFSTR("Open")), kCFBooleanTrue);
  CFRelease(written);
  h->Release();
}

// A write that fails (its folder went away) reports it and forgets nothing:
// the same handler writes every change once the folder is back.
TEST_F(PreferencesTest, FileHandlerKeepsChangesAFailedWriteDidNotStore) {
  fs::create_directories(P("bundle"));
  TPreferenceHandlerFile* h = FileHandler("bundle/project.plist");
  h->SetStringValue("Name", "site");
  // The folder is removed between the change and the write, so Synchronize cannot store the file.
  fs::remove_all(P("bundle"));
  h->Synchronize();
  EXPECT_NE(Err, noErr);
  // The count survives the failure, which is what lets the later write carry Name as well.
  EXPECT_GT(h->fChangeCount, 0);

  fs::create_directories(P("bundle"));
  // The folder and an empty file are restored before the next counted change.
  WriteFile(P("bundle/project.plist"), "");
  h->SetBooleanValue("Open", true);
  h->Synchronize();
  EXPECT_EQ(Err, noErr);
  EXPECT_EQ(h->fChangeCount, 0);
  CFDictionaryRef written = ParseFile(P("bundle/project.plist"));
  ASSERT_NE(written, nullptr);
  // Name, set before the failed write, reaches the file together with Open.
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(written, CFSTR("Name")), CFSTR("site")));
  EXPECT_EQ(CFDictionaryGetValue(written, CFSTR("Open")), kCFBooleanTrue);
  CFRelease(written);
  // Nothing counted: nothing to write, and no stale error.
  Err = ioErr;
  h->Synchronize();
  EXPECT_EQ(Err, noErr);
  h->Release();
}

TEST_F(PreferencesTest, TheChangeCountStopsInsteadOfWrapping) {
  TPreferenceHandlerFile* h = FileHandler("busy.plist");
  // 40000 changes are counted. The count stops at 32767, the largest signed 16-bit value, instead
  // of wrapping to a negative number.
  for (int i = 0; i < 40000; ++i) h->SetIntegerValue("n", i);
  EXPECT_EQ(h->fChangeCount, 32767);
  // The capped count is still above 0, so the write happens and stores the last value, 39999.
  h->Synchronize();
  EXPECT_EQ(h->fChangeCount, 0);
  CFDictionaryRef written = ParseFile(P("busy.plist"));
  EXPECT_EQ(IntegerIn(written, "n"), 39999);
  if (written) CFRelease(written);
  h->Release();
}

TEST_F(PreferencesTest, UnusableFilesStartEmptyAndAreNeverLost) {
  struct Case {
    const char* what;
    std::string contents;
  };
  const Case cases[] = {
      {"not a property list", "{ this is not a property list"},
      {"array root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
      {"truncated", std::string(kValidList).substr(0, 90)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are removed in each case, so a .corrupt file left from an earlier case cannot
    // satisfy the check below.
    fs::remove(P("bad.plist"));
    fs::remove(P("bad.plist.corrupt"));
    TPreferenceHandlerFile* h = FileHandler("bad.plist", c.contents);
    // None of these contents loads, so the handler starts empty even though the truncated text
    // begins like the valid list.
    EXPECT_FALSE(h->ContainsValue("kept"));
    h->Synchronize();
    // Nothing counted yet, so the unreadable file is left byte for byte.
    EXPECT_EQ(ReadFile(P("bad.plist")), c.contents);
    h->SetStringValue("new", "value");
    h->Synchronize();
    EXPECT_EQ(Err, noErr);
    // The first counted write keeps the unusable contents under the .corrupt name and replaces
    // bad.plist with a valid list.
    EXPECT_EQ(ReadFile(P("bad.plist.corrupt")), c.contents);
    CFDictionaryRef written = ParseFile(P("bad.plist"));
    EXPECT_TRUE(written && CFDictionaryContainsKey(written, CFSTR("new")));
    if (written) CFRelease(written);
    h->Release();
  }

  // A folder where the file should be: nothing is replaced, Err tells.
  fs::create_directory(P("folder.plist"));
  // A folder sits at the file's path, and the save must neither succeed nor remove it.
  auto* h = new TPreferenceHandlerFile;
  h->SetFile(Ref(P("folder.plist")));
  h->SetStringValue("k", "v");
  h->Synchronize();
  EXPECT_NE(Err, noErr);
  EXPECT_TRUE(fs::is_directory(P("folder.plist")));
  h->Release();

  // No file at all: empty, and the save fails with -1.
  h = new TPreferenceHandlerFile;
  // With an empty FSRef, values are still kept and read back in memory, but Synchronize sets Err
  // to -1.
  h->SetFile(FSRef{});
  h->SetStringValue("k", "v");
  EXPECT_EQ(h->GetStringValue("k").str(), "v");
  h->Synchronize();
  EXPECT_EQ(Err, -1);
  h->Release();
}

TEST_F(PreferencesTest, DictionaryHandlerWritesThroughItsParent) {
  TPreferenceHandlerFile* parent = FileHandler("parent.plist");
  auto* child = new TPreferenceHandlerDictionary;
  child->Create("Files", parent);
  EXPECT_FALSE(child->ContainsValue("index.php"));
  child->SetIntegerValue("index.php", 3);
  // The child's Synchronize writes the parent file and resets the parent's count to 0.
  child->Synchronize();
  EXPECT_EQ(parent->fChangeCount, 0);
  CFDictionaryRef written = ParseFile(P("parent.plist"));
  ASSERT_NE(written, nullptr);
  CFTypeRef inner = CFDictionaryGetValue(written, CFSTR("Files"));
  ASSERT_TRUE(inner && CFGetTypeID(inner) == CFDictionaryGetTypeID());
  EXPECT_EQ(IntegerIn(static_cast<CFDictionaryRef>(inner), "index.php"), 3);
  CFRelease(written);

  // A second child over the same name edits the parent's dictionary in place.
  auto* again = new TPreferenceHandlerDictionary;
  // A second child over the same key finds the parent's existing dictionary and reads index.php as
  // 3.
  again->Create("Files", parent);
  EXPECT_EQ(again->GetIntegerValue("index.php"), 3);
  again->SetIntegerValue("about.php", 1);
  // The parent shows about.php at once, with no Synchronize. GetTypeValue hands back a reference
  // that the caller releases.
  CFTypeRef shared = parent->GetTypeValue("Files");
  EXPECT_EQ(IntegerIn(static_cast<CFDictionaryRef>(shared), "about.php"), 1);
  CFRelease(shared);
  again->Release();
  child->Release();
  parent->Release();

  // Over the application preferences, whose values are fixed, the child
  // edits a copy of its own and stores it back.
  TPreferenceHandlerApplication* app = AppHandler("user.");
  CFMutableDictionaryRef seed =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(seed, CFSTR("old"), kCFBooleanFalse);
  // The seed is stored through the application handler, and the test then gives up its own
  // reference.
  app->SetTypeValue("Server", seed);
  CFRelease(seed);
  auto* server = new TPreferenceHandlerDictionary;
  server->Create("Server", app);
  EXPECT_FALSE(server->GetBooleanValue("old"));
  server->SetIntegerValue("port", 21);
  server->Synchronize();
  written = ParseFile(appFile);
  ASSERT_NE(written, nullptr);
  inner = CFDictionaryGetValue(written, CFSTR("user.Server"));
  ASSERT_TRUE(inner && CFGetTypeID(inner) == CFDictionaryGetTypeID());
  EXPECT_EQ(IntegerIn(static_cast<CFDictionaryRef>(inner), "port"), 21);
  // Two entries, old and port: the child's copy kept the seeded value and added its own.
  EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(inner)), 2);
  CFRelease(written);
  server->Release();
  app->Release();

  // A parent of no known kind leaves the child without a dictionary.
  auto* base = new TPreferenceHandler;
  auto* orphan = new TPreferenceHandlerDictionary;
  // The root class is no known kind, so Create leaves the child with no dictionary.
  orphan->Create("x", base);
  Err = noErr;
  orphan->SetStringValue("k", "v");
  EXPECT_FALSE(orphan->ContainsValue("k"));
  // The setter on the orphan sets Err to paramErr, stores nothing and counts nothing.
  EXPECT_EQ(Err, paramErr);  // refused, and not counted
  EXPECT_EQ(orphan->fChangeCount, 0);
  orphan->Synchronize();
  orphan->Release();
  base->Release();
}

TEST_F(PreferencesTest, EditsThroughImmutableDictionariesStick) {
  // A caller may store an immutable dictionary as a value. Here the parent
  // file holds Outer, which holds Inner, both immutable; a handler over Inner
  // inside a handler over Outer makes each kind of edit.
  auto immutable = [](CFStringRef key, CFTypeRef value) {
    const void* keys[] = {key};
    const void* values[] = {value};
    return CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
  };
  struct Case {
    const char* what;
    std::function<void(TPreferenceHandler*)> edit;
    std::function<bool(CFDictionaryRef)> holds;  // in the written Inner
  };
  // The array is static so the capture-free lambda below can pass it.
  static UInt8 bytes[2] = {1, 2};
  const Case cases[] = {
      {"boolean", [](TPreferenceHandler* h) { h->SetBooleanValue("k", false); },
       [](CFDictionaryRef d) { return CFDictionaryGetValue(d, CFSTR("k")) == kCFBooleanFalse; }},
      {"string", [](TPreferenceHandler* h) { h->SetStringValue("k", "v"); },
       [](CFDictionaryRef d) { return CFEqual(CFDictionaryGetValue(d, CFSTR("k")), CFSTR("v")); }},
      {"integer", [](TPreferenceHandler* h) { h->SetIntegerValue("k", 21); },
       [](CFDictionaryRef d) { return IntegerIn(d, "k") == 21; }},
      {"data", [](TPreferenceHandler* h) { h->SetDataValue("k", bytes, 2); },
       [](CFDictionaryRef d) {
         CFTypeRef v = CFDictionaryGetValue(d, CFSTR("k"));
         return v && CFGetTypeID(v) == CFDataGetTypeID() && CFDataGetLength(static_cast<CFDataRef>(v)) == 2;
       }},
      {"type", [](TPreferenceHandler* h) { h->SetTypeValue("k", CFSTR("t")); },
       [](CFDictionaryRef d) { return CFEqual(CFDictionaryGetValue(d, CFSTR("k")), CFSTR("t")); }},
      {"array", [](TPreferenceHandler* h) { h->SetArrayValue("k", CFSTR("a")); },
       [](CFDictionaryRef d) {
         CFTypeRef v = CFDictionaryGetValue(d, CFSTR("k"));
         return v && CFGetTypeID(v) == CFArrayGetTypeID() && CFArrayGetCount(static_cast<CFArrayRef>(v)) == 1;
       }},
      {"removal", [](TPreferenceHandler* h) { h->RemoveValue("old"); },
       [](CFDictionaryRef d) { return !CFDictionaryContainsKey(d, CFSTR("old")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The removal case counts nothing, and checks for old instead of k.
    const bool removal = std::string(c.what) == "removal";
    // Each case starts from a fresh, empty parent file.
    fs::remove(P("parent.plist"));
    TPreferenceHandlerFile* parent = FileHandler("parent.plist");
    CFDictionaryRef inner = immutable(CFSTR("old"), kCFBooleanFalse);
    CFDictionaryRef outer = immutable(CFSTR("Inner"), inner);
    parent->SetTypeValue("Outer", outer);
    CFRelease(outer);
    CFRelease(inner);
    auto* outerHandler = new TPreferenceHandlerDictionary;
    outerHandler->Create("Outer", parent);
    auto* innerHandler = new TPreferenceHandlerDictionary;
    // Two levels: the handler over Inner has the handler over Outer as its parent, which sits over
    // the file handler.
    innerHandler->Create("Inner", outerHandler);

    Err = noErr;
    c.edit(innerHandler);
    EXPECT_EQ(Err, noErr);
    // One counted change for each setter, none for the removal.
    EXPECT_EQ(innerHandler->fChangeCount, removal ? 0 : 1);
    EXPECT_EQ(innerHandler->ContainsValue(removal ? "old" : "k"), !removal);
    // The parents share the edited dictionary at once, before any Synchronize.
    CFTypeRef shared = parent->GetTypeValue("Outer");
    ASSERT_TRUE(shared && CFGetTypeID(shared) == CFDictionaryGetTypeID());
    // Inner is read from the Outer that the parent now holds. c.holds must already see the edit
    // there.
    auto sharedInner = static_cast<CFDictionaryRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(shared), CFSTR("Inner")));
    EXPECT_TRUE(sharedInner && c.holds(sharedInner));
    CFRelease(shared);

    // A removal alone would not be written, so a counted change is added to carry it.
    if (removal) innerHandler->SetStringValue("other", "x");  // a removal goes with a counted change
    // The inner handler is synchronized first, then the outer one; the file is checked only after
    // both.
    innerHandler->Synchronize();
    outerHandler->Synchronize();
    CFDictionaryRef written = ParseFile(P("parent.plist"));
    ASSERT_NE(written, nullptr);
    auto writtenOuter = static_cast<CFDictionaryRef>(CFDictionaryGetValue(written, CFSTR("Outer")));
    auto writtenInner =
        writtenOuter ? static_cast<CFDictionaryRef>(CFDictionaryGetValue(writtenOuter, CFSTR("Inner"))) : nullptr;
    ASSERT_NE(writtenInner, nullptr);
    EXPECT_TRUE(c.holds(writtenInner));
    // old must remain after every edit except the removal, so editing through the immutable
    // dictionaries loses no other entry.
    EXPECT_EQ(CFDictionaryContainsKey(writtenInner, CFSTR("old")), !removal);  // nothing else lost
    CFRelease(written);
    innerHandler->Release();
    outerHandler->Release();
    parent->Release();
  }
}

// The byte swapper sees which buffer it converts and in which order.
struct SwapCall {
  std::string key;
  SInt16 order;
  const void* data;
};
// Records every swapper call in order, cleared by the test before each pass.
std::vector<SwapCall> gSwaps;

// Logs the key, order and buffer address, then swaps the first two bytes. This makes each
// conversion visible and undoes itself when applied twice.
void Swapper(const Str255& key, SInt16 order, void* data) {
  gSwaps.push_back({key.str(), order, data});
  auto* bytes = static_cast<UInt8*>(data);
  std::swap(bytes[0], bytes[1]);
}

TEST_F(PreferencesTest, StoredRecordsAreSwappedAndSizeChecked) {
  for (bool application : {false, true}) {
    SCOPED_TRACE(application ? "application" : "file");
    gSwaps.clear();
    TPreferenceHandler* h = application ? static_cast<TPreferenceHandler*>(AppHandler("rec."))
                                        : FileHandler("records.plist");
    h->SetByteSwapperCallback(Swapper);

    UInt8 record[4] = {1, 2, 3, 4};
    // On store the swapper runs once with order 1 on the caller's buffer. {1,2,3,4} becomes
    // {2,1,3,4}, and that form is what gets stored.
    h->SetDataValue("Layout", record, sizeof record);
    ASSERT_EQ(gSwaps.size(), 1u);
    EXPECT_EQ(gSwaps[0].order, 1);
    EXPECT_EQ(gSwaps[0].data, record);  // the caller's own buffer, converted in place
    EXPECT_EQ(record[0], 2);

    UInt8 back[4] = {0, 0, 0, 0};
    // On read the swapper runs with order 2 on a copy of the stored {2,1,3,4}. Swapping gives
    // {1,2,3,4}, which lands in back.
    EXPECT_TRUE(h->CopyDataValue("Layout", back, sizeof back));
    ASSERT_EQ(gSwaps.size(), 2u);
    EXPECT_EQ(gSwaps[1].order, 2);
    EXPECT_NE(gSwaps[1].data, back);  // a private copy
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 4), std::string("\x01\x02\x03\x04", 4));

    // Data of another length than the record is refused, untouched.
    UInt8 small[2] = {9, 9};
    // Lengths 2 and 8 differ from the stored 4, so the copy is refused, the buffer keeps its 9s,
    // and the swapper is not called.
    EXPECT_FALSE(h->CopyDataValue("Layout", small, sizeof small));
    UInt8 large[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(h->CopyDataValue("Layout", large, sizeof large));
    EXPECT_FALSE(h->CopyDataValue("missing", large, sizeof large));
    h->SetStringValue("text", "abcd");
    // A string value is refused even when the length asked for matches.
    EXPECT_FALSE(h->CopyDataValue("text", large, 4));
    EXPECT_EQ(small[0], 9);
    EXPECT_EQ(large[0], 9);
    EXPECT_EQ(gSwaps.size(), 2u);

    // The walk presents copies of nested data and leaves the value alone.
    gSwaps.clear();
    CFDataRef leaf = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("xy"), 2);
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(array, leaf);
    CFArrayAppendValue(array, CFSTR("skipped"));
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(dict, CFSTR("list"), array);
    CFDictionarySetValue(dict, CFSTR("data"), leaf);
    // The walk reaches the data in the array and the data under the dictionary key, two calls with
    // order 2, and skips the string.
    h->SwapTypeBytes("Walk", dict, 2);
    ASSERT_EQ(gSwaps.size(), 2u);
    for (const SwapCall& call : gSwaps) {
      EXPECT_EQ(call.key, "Walk");
      EXPECT_EQ(call.order, 2);
      // Each call got a copy rather than the leaf's own bytes, which is why the leaf still reads
      // xy below.
      EXPECT_NE(call.data, CFDataGetBytePtr(leaf));
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(leaf)), 2), "xy");
    CFRelease(dict);
    CFRelease(array);
    CFRelease(leaf);
    h->RemoveValue("Layout");
    h->RemoveValue("text");
    h->Release();
  }
}

TEST_F(PreferencesTest, AReadOnlyFileIsLeftAsItWas) {
  // The superuser can write a read-only file, so the test would not hold for that user.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TPreferenceHandlerFile* h = FileHandler("locked.plist", kValidList);
  // The file is made read-only after the handler has loaded it, so kept still reads old.
  fs::permissions(P("locked.plist"), fs::perms::owner_read);
  EXPECT_EQ(h->GetStringValue("kept").str(), "old");
  h->SetStringValue("k", "v");
  h->Synchronize();
  EXPECT_NE(Err, noErr);
  // The failed save leaves the original bytes in place.
  EXPECT_EQ(ReadFile(P("locked.plist")), kValidList);
  h->Release();
}

}  // namespace
