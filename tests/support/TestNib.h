// Interface files the tests read from folders laid out as a bundle (one that
// holds Interface/<name>.nib.plist): the fixture folders of tests/, the built
// bundle, or a scratch copy.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "CFBundle.h"
#include "CFString.h"
#include "CFURL.h"
#include "IBCarbonRuntime.h"

// The folder at PATH as a bundle, or nullptr where it is not one.
inline CFBundleRef BundleAt(const std::string& path) {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                         CFIndex(path.size()), true);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  return bundle;
}

// The interface file NAME of the bundle at PATH, opened anew (the caller may
// dispose of it); nullptr, and a failed check naming both, where it does not open.
inline IBNibRef OpenNib(const std::string& path, const std::string& name) {
  CFBundleRef bundle = BundleAt(path);
  EXPECT_NE(bundle, nullptr) << path;
  CFStringRef nibName = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
  IBNibRef made = nullptr;
  EXPECT_EQ(CreateNibReferenceWithCFBundle(bundle, nibName, &made), noErr) << path << " " << name;
  CFRelease(nibName);
  if (bundle != nullptr) CFRelease(bundle);  // the reference holds what it read, not the bundle
  return made;
}

// The interface file NAME of the bundle tests/FOLDER, opened once for the run.
inline IBNibRef TestNib(const std::string& folder, const std::string& name) {
  static std::map<std::pair<std::string, std::string>, IBNibRef> nibs;
  if (auto found = nibs.find({folder, name}); found != nibs.end()) return found->second;
  return nibs[{folder, name}] = OpenNib(QUORVEL_TEST_SOURCE_DIR "/" + folder, name);
}

// The interface file NAME of tests/FOLDER opened anew into NIB, and its window
// WINDOW made into MADE (the caller disposes of both); a fatal failed check
// naming them where either cannot be made.
inline void OpenNibWindow(const std::string& folder, const std::string& name, const char* window, IBNibRef& nib,
                          WindowRef& made) {
  nib = OpenNib(QUORVEL_TEST_SOURCE_DIR "/" + folder, name);
  ASSERT_NE(nib, nullptr);
  CFStringRef windowName = CFStringCreateWithCString(nullptr, window, kCFStringEncodingUTF8);
  const OSStatus status = CreateWindowFromNib(nib, windowName, &made);
  CFRelease(windowName);
  ASSERT_EQ(status, noErr) << folder << " " << name << " " << window;
}
