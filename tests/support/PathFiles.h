// Files of a test's scratch folder by their paths: a file's reference and a
// reference's path, and text written to a file whose folders are made first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Aliases.h"
#include "AppleEvents.h"
#include "Drag.h"
#include "MacMemory.h"
#include "Files.h"

// The reference of the file or folder at PATH; a failed check naming the
// path where there is none.
inline FSRef PathRef(const std::filesystem::path& path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

// The path of the file or folder REF stands for; NONE where it has none.
inline std::string RefPath(const FSRef& ref, const char* none = "") {
  UInt8 path[4096] = {0};
  return FSRefMakePath(&ref, path, sizeof path) == noErr ? std::string(reinterpret_cast<char*>(path)) : none;
}

// The paths of the files a list (a dialog's selection) holds, in order.
inline std::vector<std::string> ListedPaths(const AEDescList& list) {
  std::vector<std::string> paths;
  long count = 0;
  AECountItems(&list, &count);
  for (long i = 1; i <= count; ++i) {
    FSRef ref{};
    if (AEGetNthPtr(&list, i, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) == noErr)
      paths.push_back(RefPath(ref));
  }
  return paths;
}

// An alias of the folder at PATH, as the drop location of DRAG.
inline void DropIntoFolder(DragRef drag, const std::string& path) {
  FSRef ref{};
  ASSERT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr));
  AliasHandle alias = nullptr;
  ASSERT_EQ(noErr, FSNewAlias(nullptr, &ref, &alias));
  AEDesc desc;
  ASSERT_EQ(noErr, AECreateDesc(typeAlias, *alias, GetHandleSize(alias), &desc));
  SetDropLocation(drag, &desc);
  AEDisposeDesc(&desc);
  DisposeHandle(alias);
}

inline void WriteMakingFolders(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}
