// The program's bundle for tests that read from it: the harness names it in
// $QUORVEL_BUNDLE; a run without it uses the bundle the build makes beside
// the tests folder. Including this names it before any test runs.
#pragma once

#include <cstdlib>
#include <filesystem>

[[maybe_unused]] inline const bool kBuiltBundleNamed = [] {
  const char* named = getenv("QUORVEL_BUNDLE");
  if (named == nullptr || *named == '\0') {
    std::error_code error;
    std::filesystem::path tests = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    setenv("QUORVEL_BUNDLE", (tests.parent_path() / "Quorvel.app").c_str(), 1);
  }
  return true;
}();
