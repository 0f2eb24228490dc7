// The functions a shared library exports, as the dynamic symbol table lists
// them: C++ names demangled and without their parameters.
#pragma once

#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

// The exported names of the library that holds MEMBER (any of its functions)
// into NAMES; each must be found by name as well (a failed check names any
// that is not). LISTED is false where the symbol table could not be read.
inline void ReadExportedNames(const void* member, std::set<std::string>& names, bool& listed) {
  Dl_info info{};
  ASSERT_NE(dladdr(member, &info), 0);
  const std::string path = info.dli_fname;
  FILE* pipe = popen(("nm -D --defined-only '" + path + "' 2>/dev/null").c_str(), "r");
  listed = pipe != nullptr;
  if (!listed) return;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    char address[64], type[8], symbol[900];
    if (sscanf(line, "%63s %7s %899s", address, type, symbol) != 3) continue;
    if (std::string(type) != "T" && std::string(type) != "W") continue;
    EXPECT_NE(dlsym(library, symbol), nullptr) << symbol;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 ? demangled.get() : symbol;
    names.insert(name.substr(0, name.find('(')));
  }
  pclose(pipe);
  dlclose(library);
}

// The library that holds MEMBER exports EXPECTED, no more and no fewer; the
// test is skipped where the symbol table could not be read.
inline void ExpectExports(const void* member, const std::set<std::string>& expected) {
  std::set<std::string> names;
  bool listed = false;
  ASSERT_NO_FATAL_FAILURE(ReadExportedNames(member, names, listed));
  if (!listed) GTEST_SKIP() << "nm is not available";
  EXPECT_EQ(names, expected);
}
