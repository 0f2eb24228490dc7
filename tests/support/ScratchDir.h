// Scratch folders in TMPDIR for the tests that read and write real files,
// and a test fixture that gives each test one of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "CFPreferences.h"
#include "PathFiles.h"

// A new folder TMPDIR/<name>-XXXXXX; empty where it could not be made.
inline std::string MakeScratchDir(const std::string& name) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A bundle of the test program's own (root/Quorvel.app, its resources in
// resources) in a scratch folder, named in $QUORVEL_BUNDLE before anything
// asks for it, and removed with its folder at the end. root is empty where
// the folder could not be made.
struct ScratchBundle {
  std::string root, contents, resources;
  explicit ScratchBundle(const std::string& name) : root(MakeScratchDir(name)) {
    if (root.empty()) return;
    contents = root + "/Quorvel.app/Contents";
    resources = contents + "/Resources";
    std::filesystem::create_directories(resources);
    setenv("QUORVEL_BUNDLE", (root + "/Quorvel.app").c_str(), 1);
  }
  ~ScratchBundle() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  ScratchBundle(const ScratchBundle&) = delete;
  ScratchBundle& operator=(const ScratchBundle&) = delete;
};

// Each test has a scratch folder of its own (dir: its path with links
// resolved), removed after the test with all it holds.
class ScratchDirTest : public ::testing::Test {
 protected:
  explicit ScratchDirTest(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    const std::string made = MakeScratchDir(name_);
    ASSERT_FALSE(made.empty()) << name_;
    dir = std::filesystem::canonical(made).string();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string P(const std::string& name) const { return dir + "/" + name; }
  static FSRef Ref(const std::string& path) { return PathRef(path); }

  std::string dir;

 private:
  std::string name_;
};

// The same, with the user's preferences in the scratch folder's "config",
// the application's domain read afresh before and after each test.
class PrivatePreferencesTest : public ScratchDirTest {
 protected:
  using ScratchDirTest::ScratchDirTest;
  void SetUp() override {
    ScratchDirTest::SetUp();
    if (HasFatalFailure()) return;
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
  }
  void TearDown() override {
    CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
    ScratchDirTest::TearDown();
  }
};
