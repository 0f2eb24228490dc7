// The records inside project, group and index files, read by their decoders
// alone: a payload of any length and content decodes without reading past its
// end, and a record that decodes encodes to bytes that decode to the same
// values. The first input byte picks the record kind; the rest is the payload,
// in a block of exactly its size.
#include <vector>

#include "FuzzSupport.h"
#include "ProjectRecords.h"
#include "TFileSystemUnit.h"
#include "TSymbolTableUnit.h"

namespace {

// The record DECODE reads from the payload, encoded by ENCODE into a block of
// SIZE bytes and decoded again: SAME must hold of the two, or the input is a
// finding (WHAT says what changed).
template <size_t Size, class Decode, class Encode, class Same>
auto RoundTrip(const UInt8* bytes, CFIndex length, Decode decode, Encode encode, Same same, const char* what) {
  const auto record = decode(bytes, length);
  UInt8 out[Size];
  encode(record, out);
  if (!same(decode(out, CFIndex(Size)), record)) fuzz::Fail(what);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0];
  const std::vector<UInt8> payload(data + 1, data + size);
  const UInt8* bytes = payload.data();
  const auto length = CFIndex(payload.size());
  switch (kind % 9) {
    case 0:
      HasUploadError(RoundTrip<kProjectItemDataSize>(
          bytes, length, DecodeProjectItemData, EncodeProjectItemData,
          [](const ProjectItemData& again, const ProjectItemData& item) { return again.name == item.name; },
          "an item's name changed"));
      break;
    case 1:
      RoundTrip<kProjectBookmarkDataSize>(
          bytes, length, DecodeProjectBookmarkData, EncodeProjectBookmarkData,
          [](const ProjectBookmarkData& again, const ProjectBookmarkData& bookmark) {
            return again.name == bookmark.name && again.url == bookmark.url &&
                   again.application == bookmark.application;
          },
          "a bookmark changed");
      break;
    case 2:
      RoundTrip<kCommandDataSize>(
          bytes, length, DecodeCommandData, EncodeCommandData,
          [](const CommandData& again, const CommandData& command) {
            return again.title == command.title && again.command == command.command;
          },
          "a command changed");
      break;
    case 3:
      DecodeProjectFolderName(bytes, length);
      break;
    case 4: {
      SnippetGetName(bytes, length);
      SnippetGetUnicodeText(bytes, length);
      std::string snippet(payload.begin(), payload.end());
      SnippetRename(snippet, "renamed");
      if (!(SnippetGetName(snippet.data(), CFIndex(snippet.size())) == Str63("renamed")))
        fuzz::Fail("a renamed snippet has another name");
      break;
    }
    case 5:
      RoundTrip<kUserPathInfoSize>(
          bytes, length, DecodeUserPathInfo, EncodeUserPathInfo,
          [](const UserPathInfo& again, const UserPathInfo& info) { return again.path == info.path; },
          "a user path changed");
      break;
    case 6: {
      SymbolInfo info{};
      if (!SymbolInfoFromStoredBytes(bytes, length, info)) break;
      UInt8 out[kSymbolInfoStoredSize];
      SymbolInfoToStoredBytes(info, out);
      SymbolInfo again{};
      if (!SymbolInfoFromStoredBytes(out, kSymbolInfoStoredSize, again) || !(again.symbolName == info.symbolName) ||
          !(again.fileName == info.fileName))
        fuzz::Fail("a symbol changed");
      break;
    }
    case 7: {
      FileDescriptor descriptor{};
      FileDescriptorFromStoredBytes(bytes, length, descriptor);
      break;
    }
    default: {
      const std::string text(payload.begin(), payload.end());
      IsBookmarkText(text);
      ProjectLabelColor color{};
      GetProjectLabelColor(Str255(text), color);
      ProjectNameToUnicode(Str255(text));
      break;
    }
  }
  return 0;
}
