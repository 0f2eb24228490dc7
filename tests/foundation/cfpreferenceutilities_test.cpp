// Whole property-list files by FSRef, and the single values stored for
// dialog controls under "userprefs.".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CFArray.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFPreferenceUtilities.h"
#include "CFPreferences.h"
#include "CFString.h"
#include "Files.h"
#include "PascalCarbonCommon.h"
#include "FileBytes.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// The list holds a nested dictionary, an array and a string leaf, so one load exercises mutability
// at every level the test edits afterwards.
const char* kList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>outer</key>\n\t<dict>\n\t\t<key>name</key>\n\t\t<string>a</string>\n\t</dict>\n"
    "\t<key>list</key>\n\t<array>\n\t\t<integer>1</integer>\n\t</array>\n</dict>\n</plist>\n";

class PreferenceUtilitiesTest : public PrivatePreferencesTest {
 protected:
  PreferenceUtilitiesTest() : PrivatePreferencesTest("cfpu") {}
};

TEST_F(PreferenceUtilitiesTest, LoadsMutableListsAndSavesThemBack) {
  WriteFile(P("in.plist"), kList);
  FSRef file = Ref(P("in.plist"));
  CFTypeRef list = CFPreferencesLoadPropertyList(file);
  ASSERT_TRUE(list && CFGetTypeID(list) == CFDictionaryGetTypeID());
  // Casting away const is sound only because the loader is expected to return a mutable
  // dictionary; the type check above guards the cast.
  auto root = static_cast<CFMutableDictionaryRef>(const_cast<void*>(list));

  // Containers and leaves are the caller's to change.
  auto outer = static_cast<CFMutableDictionaryRef>(const_cast<void*>(CFDictionaryGetValue(root, CFSTR("outer"))));
  CFDictionarySetValue(outer, CFSTR("added"), kCFBooleanTrue);
  auto array = static_cast<CFMutableArrayRef>(const_cast<void*>(CFDictionaryGetValue(root, CFSTR("list"))));
  CFArrayAppendValue(array, CFSTR("two"));
  auto name = static_cast<CFMutableStringRef>(const_cast<void*>(CFDictionaryGetValue(outer, CFSTR("name"))));
  // The leaf "a" becomes "ab", so the reload below also checks that string leaves are mutable in
  // place.
  CFStringAppendCString(name, "b", kCFStringEncodingASCII);

  // A result of 0 means written. Reloading and comparing with CFEqual proves that the added key,
  // the appended "two" and the changed "ab" all reached the file.
  EXPECT_EQ(CFPreferencesSavePropertyList(file, list), 0);
  CFTypeRef back = CFPreferencesLoadPropertyList(file);
  EXPECT_TRUE(back && CFEqual(back, list));
  if (back) CFRelease(back);
  // The loaded list belongs to the caller and is released exactly once.
  CFRelease(list);
}

TEST_F(PreferenceUtilitiesTest, WhatIsNoReadableListGivesNil) {
  // The XML is cut off inside the dictionary, so it cannot be parsed.
  WriteFile(P("bad.plist"), "<plist><dict><key>a</key>");
  fs::create_directory(P("folder"));
  mkfifo(P("pipe").c_str(), 0600);  // a read would never end
  std::ofstream(P("huge.plist"));
  // Resizing makes a 1 GiB (1 << 30 bytes) file. It is expected to be refused rather than read.
  fs::resize_file(P("huge.plist"), std::uintmax_t(1) << 30);
  // Each of the four unreadable targets must give nil. SCOPED_TRACE names the one that failed.
  for (const char* name : {"bad.plist", "folder", "pipe", "huge.plist"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CFPreferencesLoadPropertyList(Ref(P(name))), nullptr);
  }
  // A value-initialised FSRef names no file.
  EXPECT_EQ(CFPreferencesLoadPropertyList(FSRef{}), nullptr);
}

TEST_F(PreferenceUtilitiesTest, FailedSavesReportAndKeepTheOldContents) {
  WriteFile(P("keep.plist"), kList);
  FSRef file = Ref(P("keep.plist"));
  // A list that XML cannot hold, and no list at all: -1, nothing written.
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // The control character "\x01" cannot appear in XML, so serialising this dictionary fails.
  CFDictionarySetValue(dict, CFSTR("control"), CFSTR("\x01"));
  EXPECT_EQ(CFPreferencesSavePropertyList(file, dict), -1);
  EXPECT_EQ(CFPreferencesSavePropertyList(file, nullptr), -1);
  // After both failed saves the file must still hold kList byte for byte.
  EXPECT_EQ(ReadFile(P("keep.plist")), kList);
  // No file, or a folder in its place.
  CFDictionaryRemoveAllValues(dict);
  // The dictionary is now empty and writable, so this -1 comes only from the empty FSRef.
  EXPECT_EQ(CFPreferencesSavePropertyList(FSRef{}, dict), -1);
  fs::create_directory(P("folder"));
  // Only a non-zero result is required here, not -1 exactly. The folder must also survive the
  // attempt.
  EXPECT_NE(CFPreferencesSavePropertyList(Ref(P("folder")), dict), 0);
  EXPECT_TRUE(fs::is_directory(P("folder")));
  CFRelease(dict);
}

TEST_F(PreferenceUtilitiesTest, ControlValuesLiveUnderUserprefs) {
  // With nothing stored, a string reads as empty and a boolean reads as true.
  EXPECT_EQ(CFPreferencesGetStringValue("Editor").str(), "");
  EXPECT_TRUE(CFPreferencesGetBooleanValue("Wrap"));

  // The getters take the bare control name and read it under the "userprefs." prefix, so "Editor"
  // finds this value.
  CFPreferencesSetAppValue(CFSTR("userprefs.Editor"), CFSTR("Monaco"), kCFPreferencesCurrentApplication);
  CFPreferencesSetAppValue(CFSTR("userprefs.Wrap"), kCFBooleanFalse, kCFPreferencesCurrentApplication);
  CFPreferencesSetAppValue(CFSTR("userprefs.Tabs"), kCFBooleanTrue, kCFPreferencesCurrentApplication);
  SInt32 four = 4;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &four);
  CFPreferencesSetAppValue(CFSTR("userprefs.Size"), number, kCFPreferencesCurrentApplication);
  CFRelease(number);
  // Another key outside "userprefs." is not a control's value.
  CFPreferencesSetAppValue(CFSTR("Editor"), CFSTR("other"), kCFPreferencesCurrentApplication);

  EXPECT_EQ(CFPreferencesGetStringValue("Editor").str(), "Monaco");
  EXPECT_FALSE(CFPreferencesGetBooleanValue("Wrap"));
  EXPECT_TRUE(CFPreferencesGetBooleanValue("Tabs"));
  // A stored number counts as true for the boolean getter, but the string getter gives "" for any
  // value that is not a string.
  EXPECT_TRUE(CFPreferencesGetBooleanValue("Size"));
  EXPECT_EQ(CFPreferencesGetStringValue("Size").str(), "");
}

}  // namespace
