/*
 * Tests the helpers that load a framework or bundle and look up a data or function symbol in it,
 * keeping the CFBundleRef in a variable the caller passes in. The fixture gives each test a
 * scratch folder of its own and can turn a folder into the volume and directory ID that the
 * by-folder calls take. Copies of the framework binary from the built bundle are placed in that
 * folder, so a second bundle can answer that is distinct from the one loaded by name. Failures are
 * checked for their error code and for the output being reset to null.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CFString.h"
#include "Files.h"
#include "MachO.h"
#include "UTType.h"
#include "BuiltBundle.h"

namespace {

namespace fs = std::filesystem;

const Str255 kFramework("ApplicationServices.framework");

// Path of the framework binary inside the bundle folder named by the environment variable; the
// test run needs that variable set.
fs::path StandIn() {
  return fs::path(getenv("QUORVEL_BUNDLE")) / "Contents/Frameworks/ApplicationServices.framework/ApplicationServices";
}

class MachOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    // The process ID keeps parallel test runs apart, and the remove_all clears anything left by an
    // earlier run that had the same ID.
    root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("macho-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // The folder's volume and directory ID, as the catalog reports them.
  void Folder(const fs::path& folder, SInt16* volume, SInt32* dirID, FSRef* ref = nullptr) {
    FSRef own;
    // Callers that don't need the reference still get one, so the catalog call has a ref to read.
    if (ref == nullptr) ref = &own;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), ref, nullptr), noErr);
    FSCatalogInfo info;
    ASSERT_EQ(FSGetCatalogInfo(ref, kFSCatInfoVolume | kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
    *volume = info.volume;
    *dirID = SInt32(info.nodeID);
  }

  fs::path root;
};

TEST_F(MachOTest, FrameworkDataIsBoundOnceAndTheBundleReused) {
  CFBundleRef bundle = nullptr;
  void* data = nullptr;
  // With no folder the framework is loaded by name; data points at the exported variable, so
  // dereferencing it must give the same string the test binary links against.
  ASSERT_EQ(MachOGetFrameworkDataRef(kFramework, nullptr, "kUTTagClassFilenameExtension", bundle, data), noErr);
  ASSERT_NE(bundle, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*static_cast<CFStringRef*>(data), kUTTagClassFilenameExtension);

  // A bundle already in the variable is used as it is, not loaded again by
  // name: here a copy of the framework in another folder answers.
  fs::create_directories(root / "ApplicationServices.framework");
  fs::copy_file(StandIn(), root / "ApplicationServices.framework/ApplicationServices");
  FSRef folder;
  SInt16 volume;
  SInt32 dirID;
  Folder(root, &volume, &dirID, &folder);
  CFBundleRef copy = nullptr;
  void* copied = nullptr;
  // Given the scratch folder, the copy is loaded, so both the bundle and the symbol address differ
  // from the first load.
  ASSERT_EQ(MachOGetFrameworkDataRef(kFramework, &folder, "kUTTagClassFilenameExtension", copy, copied), noErr);
  EXPECT_NE(copy, bundle);
  EXPECT_NE(copied, data);
  CFBundleRef kept = copy;
  void* again = nullptr;
  // No folder is given, yet the result comes from the copy: a non-null bundle variable is used as
  // it is, and the bundle is not loaded again by name.
  EXPECT_EQ(MachOGetFrameworkDataRef(kFramework, nullptr, "kUTTagClassFilenameExtension", copy, again), noErr);
  EXPECT_EQ(copy, kept);
  EXPECT_EQ(again, copied);
  CFRelease(copy);
  CFRelease(bundle);
}

TEST_F(MachOTest, MissingNamesAndBundles) {
  CFBundleRef bundle = nullptr;
  // Preset to a non-null value so the test can see the failure clear it.
  void* function = reinterpret_cast<void*>(1);
  EXPECT_EQ(MachOGetFrameworkFunctionRef(kFramework, nullptr, "NoSuchFunction", bundle, function), cfragNoSymbolErr);
  EXPECT_EQ(function, nullptr);
  ASSERT_NE(bundle, nullptr);  // kept for the next look-up
  EXPECT_EQ(MachOGetFrameworkFunctionRef(kFramework, nullptr, "UTTypeConformsTo", bundle, function), noErr);
  EXPECT_NE(function, nullptr);
  CFRelease(bundle);

  // An unknown framework, a parent-folder name and an empty name all fail the same way.
  for (const char* name : {"Nothing.framework", "..", ""}) {
    CFBundleRef none = reinterpret_cast<CFBundleRef>(1);
    EXPECT_EQ(MachOLoadFrameworkBundle(CFStringMakeConstantUTF8(name), nullptr, none), coreFoundationUnknownErr)
        << name;
    EXPECT_EQ(none, nullptr);
  }

  SInt16 volume;
  SInt32 dirID;
  Folder(root, &volume, &dirID);
  CFBundleRef missing = reinterpret_cast<CFBundleRef>(1);
  // A bundle name that does not exist in the folder gives fnfErr, while a folder that exists but
  // holds no code gives coreFoundationUnknownErr.
  EXPECT_EQ(MachOLoadBundle(volume, dirID, "Missing.bundle", missing), fnfErr);
  EXPECT_EQ(missing, nullptr);
  // A folder with no code in it is no loadable bundle.
  fs::create_directories(root / "Empty.bundle/Contents");
  EXPECT_EQ(MachOLoadBundle(volume, dirID, "Empty.bundle", missing), coreFoundationUnknownErr);
  EXPECT_EQ(missing, nullptr);
  void* found = reinterpret_cast<void*>(1);
  EXPECT_EQ(MachOGetPrivateFrameworkFunctionRef("Missing.bundle", "UTTypeEqual", found), fnfErr);
  EXPECT_EQ(found, nullptr);
}

TEST_F(MachOTest, BundlesByFolderAndPrivateFrameworks) {
  fs::create_directories(root / "Plug.bundle/Contents/Linux");
  // The binary is copied to where the loader looks for the bundle's code, as the noErr below
  // shows.
  fs::copy_file(StandIn(), root / "Plug.bundle/Contents/Linux/Plug.so");
  SInt16 volume;
  SInt32 dirID;
  Folder(root, &volume, &dirID);
  CFBundleRef bundle = nullptr;
  void* function = nullptr;
  ASSERT_EQ(MachOGetBundleFunctionRef(volume, dirID, "Plug.bundle", "UTTypeEqual", bundle, function), noErr);
  // Calling the symbol through the function type it has shows that the address is a working
  // function.
  auto equal = reinterpret_cast<Boolean (*)(CFStringRef, CFStringRef)>(function);
  EXPECT_TRUE(equal(CFStringMakeConstantUTF8("public.HTML"), kUTTypeHTML));
  void* data = nullptr;
  // The bundle loaded by the call before is reused here.
  EXPECT_EQ(MachOGetBundleDataRef(volume, dirID, "Plug.bundle", "kUTTagClassOSType", bundle, data), noErr);
  EXPECT_EQ(*static_cast<CFStringRef*>(data), kUTTagClassOSType);
  EXPECT_EQ(MachOGetBundleDataRef(volume, dirID, "Plug.bundle", "kNothing", bundle, data), cfragNoSymbolErr);
  EXPECT_EQ(data, nullptr);
  CFRelease(bundle);

  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(MachOGetPrivateFrameworkFunctionRef(kFramework, "UTTypeConformsTo", first), noErr);
  ASSERT_EQ(MachOGetPrivateFrameworkFunctionRef(kFramework, "UTTypeConformsTo", second), noErr);
  // Looking up the same private-framework function twice gives the same address.
  EXPECT_EQ(first, second);
  EXPECT_EQ(MachOGetPrivateFrameworkFunctionRef(kFramework, "NoSuchFunction", second), cfragNoSymbolErr);
}

}  // namespace
