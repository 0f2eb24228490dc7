// A project folder of the test's own, TMPDIR/<kind>-<test name>, made anew
// for each test: the bundle Site.qvproj in it with its preferences folder,
// and the application's preferences in app.plist there, importing files in
// place (no copies, no paths added), as the project tests assume.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "ApplicationFramework.h"
#include "PathFiles.h"
#include "PreferenceUtilities.h"
#include "TPreferencesUnit.h"

class ProjectFolderTest : public ::testing::Test {
 protected:
  explicit ProjectFolderTest(std::string kind) : kind_(std::move(kind)) {}

  std::filesystem::path folder, bundle;
  TPreferenceHandlerFile* application = nullptr;

  void SetUp() override {
    folder = std::filesystem::path(getenv("TMPDIR")) /
             (kind_ + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    bundle = folder / "Site.qvproj";
    std::filesystem::create_directories(bundle / "Contents/Resources/Preferences");
    WriteMakingFolders(folder / "app.plist", "");
    application = new TPreferenceHandlerFile();
    application->SetFile(PathRef(folder / "app.plist"));
    // A missing Boolean reads as true: say what these tests assume.
    application->SetBooleanValue("GeneralImportCopyFiles", false);
    application->SetBooleanValue("GeneralImportAddPath", false);
    AppPrefs = application;
  }
  void TearDown() override {
    AppPrefs = nullptr;
    application->Release();
  }

 private:
  std::string kind_;
};
