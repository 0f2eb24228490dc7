/*
 * Packs and unpacks the fixed-size byte records of project items, bookmarks, commands, folders and
 * script arguments, and the snippet format of a name header followed by UTF-16 text. Each Encode
 * zeroes its whole array first, then writes Pascal strings into fixed slots and numbers in host
 * byte order. Each Decode reads the same offsets back, cutting every length byte to its slot and
 * to the given size, and reading a field past the end as 0, false or empty. It also converts
 * project names between MacRoman, UTF-8 and UTF-16, and maps label names to colours.
 */
#include "ProjectRecords.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "CFString.h"

namespace {

// Writes s as a length byte followed by its characters into an N+1 byte slot, zeroing the slot
// first so the bytes after the string are always zero.
template <int N>
void PutString(UInt8* at, const ShortString<N>& s) {
  std::memset(at, 0, N + 1);
  at[0] = static_cast<UInt8>(s.len());
  std::memcpy(at + 1, s.data() + 1, s.len());
}

// A length byte past the slot or the item is cut to them.
template <int N>
ShortString<N> GetString(const UInt8* bytes, CFIndex size, CFIndex offset) {
  // An offset at or past size gives an empty string; e.g. size 10, offset 0 and a length byte of
  // 20 give 9 characters, since only bytes 1 to 9 lie inside.
  if (size <= offset) return ShortString<N>();
  CFIndex available = std::min<CFIndex>(size - offset - 1, N);
  CFIndex length = std::min<CFIndex>(bytes[offset], available);
  return ShortString<N>::FromBytes(bytes + offset + 1, static_cast<size_t>(std::max<CFIndex>(length, 0)));
}

template <typename T>
void PutNumber(UInt8* at, T value) {
  std::memcpy(at, &value, sizeof value);  // host order
}

// A number that does not lie wholly inside size reads as 0, never as part of its bytes.
template <typename T>
T GetNumber(const UInt8* bytes, CFIndex size, CFIndex offset) {
  T value{};
  if (size >= offset + static_cast<CFIndex>(sizeof value)) std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// A flag byte outside size reads as false.
Boolean GetFlag(const UInt8* bytes, CFIndex size, CFIndex offset) {
  return size > offset && bytes[offset] != 0;
}

}  // namespace

// ---------------------------------------------------------------------------

const char* UserPathPlaceholder(SInt16 kind) {
  // An unknown kind gives an empty string.
  switch (kind) {
    case kUserPathRoot: return "{root}";
    case kUserPathURL: return "{url}";
    case kUserPathProject: return "{src}";
    case kUserPathApplication: return "{app}";
    case kUserPathSystem: return "{sys}";
    case kUserPathLocalhost: return "{host}";
    default: return "";
  }
}

// ---------------------------------------------------------------------------

void EncodeProjectItemData(const ProjectItemData& item, UInt8 (&bytes)[kProjectItemDataSize]) {
  // Layout: the name slot at 0–63 (length byte plus 63 characters), index at 64, four one-byte
  // flags at 68–71, error domain at 72 and error code at 76, numbers in host order.
  std::memset(bytes, 0, sizeof bytes);
  PutString(bytes, item.name);
  PutNumber<UInt32>(bytes + 64, item.index);
  bytes[68] = item.edited ? 1 : 0;
  bytes[69] = item.compiling ? 1 : 0;
  bytes[70] = item.transferring ? 1 : 0;
  bytes[71] = item.needsUpload ? 1 : 0;
  PutNumber<SInt32>(bytes + 72, item.errorDomain);
  PutNumber<SInt32>(bytes + 76, item.errorCode);
}

// Null bytes give a default item; a field past size reads as 0 or false.
ProjectItemData DecodeProjectItemData(const UInt8* bytes, CFIndex size) {
  ProjectItemData item;
  if (!bytes) return item;
  // The size is capped at 64 so a damaged name length byte cannot pull in the index bytes.
  item.name = GetString<63>(bytes, std::min<CFIndex>(size, 64), 0);
  item.index = GetNumber<UInt32>(bytes, size, 64);
  item.edited = GetFlag(bytes, size, 68);
  item.compiling = GetFlag(bytes, size, 69);
  item.transferring = GetFlag(bytes, size, 70);
  item.needsUpload = GetFlag(bytes, size, 71);
  item.errorDomain = GetNumber<SInt32>(bytes, size, 72);
  item.errorCode = GetNumber<SInt32>(bytes, size, 76);
  return item;
}

// ---------------------------------------------------------------------------

std::string SnippetCreateData(std::string_view name, const std::u16string& text) {
  // Cuts the name at its first ':' (the whole name when it has none), then to kSnippetNameSize - 1
  // bytes so the ':' after it fits; e.g. "loop:x" becomes "loop".
  std::string_view cut = name.substr(0, std::min(name.find(':'), name.size()));
  cut = cut.substr(0, std::min<size_t>(cut.size(), kSnippetNameSize - 1));
  // A header of kSnippetNameSize zero bytes, then two bytes for each UTF-16 unit of text, copied
  // in host order.
  std::string data(kSnippetNameSize + text.size() * 2, '\0');
  std::memcpy(data.data(), cut.data(), cut.size());
  data[cut.size()] = ':';
  if (!text.empty()) std::memcpy(data.data() + kSnippetNameSize, text.data(), text.size() * 2);
  return data;
}

Str63 SnippetGetName(const void* data, CFIndex size) {
  if (!data || size <= 0) return Str63();
  const char* bytes = static_cast<const char*>(data);
  // Only the header is searched, and a record shorter than the header only up to size.
  std::string_view head(bytes, static_cast<size_t>(std::min<CFIndex>(size, kSnippetNameSize)));
  size_t colon = head.find(':');
  if (colon == std::string_view::npos) {
    // Without its ":" the name runs to the first zero.
    colon = std::min(head.find('\0'), head.size());
  }
  // The name is cut to 63 characters to fit Str63.
  return Str63(head.substr(0, std::min<size_t>(colon, 63)));
}

// A record no longer than its header gives empty text; an odd trailing byte is dropped, e.g.
// kSnippetNameSize + 5 bytes give two units.
std::u16string SnippetGetUnicodeText(const void* data, CFIndex size) {
  if (!data || size <= kSnippetNameSize) return std::u16string();
  std::u16string text(static_cast<size_t>((size - kSnippetNameSize) / 2), u'\0');
  std::memcpy(text.data(), static_cast<const char*>(data) + kSnippetNameSize, text.size() * 2);
  return text;
}

void SnippetRename(std::string& data, std::string_view name) {
  // A record too short for a header is zero-padded to one first.
  if (data.size() < static_cast<size_t>(kSnippetNameSize)) data.resize(kSnippetNameSize, '\0');
  // A fresh header overwrites only the first kSnippetNameSize bytes, so the text after them is
  // kept.
  std::string head = SnippetCreateData(name, std::u16string());
  std::memcpy(data.data(), head.data(), kSnippetNameSize);
}

// ---------------------------------------------------------------------------

void EncodeProjectBookmarkData(const ProjectBookmarkData& bookmark, UInt8 (&bytes)[kProjectBookmarkDataSize]) {
  // Layout: name at 0–63, url at 64–319 (length byte plus 255), the application as a
  // zero-terminated string from 320 of at most kBookmarkApplicationSize - 1 characters, and the
  // open-inside flag at 400.
  std::memset(bytes, 0, sizeof bytes);
  PutString(bytes, bookmark.name);
  PutString(bytes + 64, bookmark.url);
  size_t length = std::min<size_t>(bookmark.application.size(), kBookmarkApplicationSize - 1);
  std::memcpy(bytes + 320, bookmark.application.data(), length);
  bytes[400] = bookmark.openInside ? 1 : 0;
}

ProjectBookmarkData DecodeProjectBookmarkData(const UInt8* bytes, CFIndex size) {
  ProjectBookmarkData bookmark;
  if (!bytes) return bookmark;
  bookmark.name = GetString<63>(bytes, std::min<CFIndex>(size, 64), 0);
  // The size is capped at 320 so a damaged url length byte cannot reach the application bytes.
  bookmark.url = GetString<255>(bytes, std::min<CFIndex>(size, 320), 64);
  // The application is read only when its whole slot lies inside size; strnlen stops at the first
  // zero or at the slot's last character.
  if (size >= 320 + kBookmarkApplicationSize) {
    const char* app = reinterpret_cast<const char*>(bytes + 320);
    bookmark.application.assign(app, strnlen(app, kBookmarkApplicationSize - 1));
  }
  bookmark.openInside = GetFlag(bytes, size, 400);
  return bookmark;
}

ProjectBookmarkData NewBookmarkData(const Str255& url) {
  ProjectBookmarkData bookmark;
  bookmark.url = url;
  bookmark.openInside = true;
  std::string_view text = url.view();
  size_t slash = text.rfind('/');
  std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  bookmark.name = last.empty() ? Str63("untitled") : Str63(last);
  return bookmark;
}

// The scheme is the text before the first ':' and must match exactly, so "HTTP:" and text with no
// ':' give false.
Boolean IsBookmarkText(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = text.substr(0, colon);
  return scheme == "http" || scheme == "ftp" || scheme == "file";
}

// ---------------------------------------------------------------------------

void EncodeCommandData(const CommandData& command, UInt8 (&bytes)[kCommandDataSize]) {
  // Layout: title slot at 0–63 and command slot at 64 with at most 31 characters.
  std::memset(bytes, 0, sizeof bytes);
  PutString(bytes, command.title);
  PutString(bytes + 64, command.command);
}

CommandData DecodeCommandData(const UInt8* bytes, CFIndex size) {
  CommandData command;
  if (!bytes) return command;
  command.title = GetString<63>(bytes, std::min<CFIndex>(size, 64), 0);
  // The command's length is cut to 31 and to the bytes left after offset 65.
  command.command = GetString<31>(bytes, size, 64);
  return command;
}

// ---------------------------------------------------------------------------

void EncodeProjectFolder(const Str63& name, OSType groupType, UInt8 (&bytes)[kProjectFolderDataSize]) {
  // Layout: name slot at 0–63 and group type at 64 in host order; only the name is decoded.
  std::memset(bytes, 0, sizeof bytes);
  PutString(bytes, name);
  PutNumber<UInt32>(bytes + 64, groupType);
}

Str63 DecodeProjectFolderName(const UInt8* bytes, CFIndex size) {
  if (!bytes) return Str63();
  return GetString<63>(bytes, std::min<CFIndex>(size, 64), 0);
}

// ---------------------------------------------------------------------------

Boolean GetProjectLabelColor(const Str255& label, ProjectLabelColor& color) {
  struct Entry {
    const char* name;
    ProjectLabelColor color;
  };
  static const Entry kLabels[] = {
      {"Gray", {0, 0, 0, 0.3f}},     {"Purple", {0.5f, 0, 0.5f, 0.3f}}, {"Yellow", {0.3f, 0.3f, 0, 0.3f}},
      {"Orange", {1, 0.5f, 0, 0.3f}}, {"Red", {1, 0, 0, 0.3f}},          {"Green", {0, 1, 0, 0.3f}},
      {"Blue", {0, 0, 1, 0.3f}},
  };
  // The first exact, case-sensitive match fills color and gives true; an unknown label gives false
  // and leaves color as it was.
  for (const Entry& entry : kLabels) {
    if (label == entry.name) {
      color = entry.color;
      return true;
    }
  }
  return false;
}

// Reads the name as MacRoman into UTF-16 units; empty when the CFString cannot be made.
std::u16string ProjectNameToUnicode(const Str255& name) {
  CFStringRef string = CFStringCreateWithPascalString(nullptr, name.data(), kCFStringEncodingMacRoman);
  std::u16string result;
  if (string) {
    result.resize(static_cast<size_t>(CFStringGetLength(string)));
    CFStringGetCharacters(string, CFRangeMake(0, CFStringGetLength(string)),
                          reinterpret_cast<UniChar*>(result.data()));
    CFRelease(string);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Script arguments

void EncodeScriptArgumentInfo(const ScriptArgumentInfo& info, UInt8 (&bytes)[kScriptArgumentInfoSize]) {
  // Layout: active flag at 0, then name at 1 and value at 65, each copied as a Pascal string with
  // its length byte.
  std::memset(bytes, 0, sizeof bytes);
  bytes[0] = info.active ? 1 : 0;
  std::memcpy(bytes + 1, info.name.data(), size_t(info.name.len()) + 1);
  std::memcpy(bytes + 65, info.value.data(), size_t(info.value.len()) + 1);
}

// Null or empty input gives a default info; a slot past size reads as empty.
ScriptArgumentInfo DecodeScriptArgumentInfo(const UInt8* bytes, CFIndex size) {
  ScriptArgumentInfo info;
  if (bytes == nullptr || size < 1) return info;
  info.active = bytes[0] != 0;
  // A length byte that runs past its slot or the item is cut to them.
  auto field = [&](CFIndex offset) {
    if (size <= offset) return Str63();
    // The length is cut to 63 and to the bytes after the length byte; e.g. size 70 at offset 65
    // leaves room for 4.
    const CFIndex room = std::min<CFIndex>(63, size - offset - 1);
    return Str63::FromBytes(bytes + offset + 1, size_t(std::min<CFIndex>(bytes[offset], room)));
  };
  info.name = field(1);
  info.value = field(65);
  return info;
}

ScriptArgumentInfo NewScriptArgumentInfo() {
  ScriptArgumentInfo info;
  info.active = true;
  info.name = "untitled";
  info.value = "none";
  return info;
}

// Gives a MacRoman name of at most 63 characters for a UTF-8 file name: the name itself when it
// converts and fits, else printable ASCII from its start, a "~" hash tag and any plain extension.
Str63 ProjectItemNameFor(std::string_view fullName) {
  if (fullName.empty()) return Str63();
  Str63 kept;
  if (CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(fullName.data()),
                                                   CFIndex(fullName.size()), kCFStringEncodingUTF8, false)) {
    // The 64-byte buffer is a length byte plus 63 characters; CFStringGetPascalString fails when
    // the name is too long or holds a character MacRoman lacks.
    const Boolean fits = CFStringGetPascalString(string, kept.data(), 64, kCFStringEncodingMacRoman);
    CFRelease(string);
    if (fits && !kept.empty()) return kept;
  }
  // The 32-bit hash covers every byte of the full name, so long names sharing their first
  // characters usually get different tags.
  UInt32 hash = 2166136261u;  // FNV-1a
  for (unsigned char c : fullName) hash = (hash ^ c) * 16777619u;
  std::string_view stem = fullName;
  std::string extension;
  // An extension is kept only after a last dot that is not the first character and only when it is
  // 1 to 15 letters or digits: "notes.txt" keeps ".txt", while ".profile" and "a.tar-gz" keep
  // none.
  if (const size_t dot = fullName.rfind('.'); dot != std::string_view::npos && dot > 0) {
    const std::string_view ext = fullName.substr(dot + 1);
    const bool plain = !ext.empty() && ext.size() <= 15 &&
                       std::all_of(ext.begin(), ext.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (plain) {
      extension = "." + std::string(ext);
      stem = fullName.substr(0, dot);
    }
  }
  std::string start;
  // The stem is cut so the result fits 63 characters: with ".html", at most 63 − 9 − 5 = 49
  // characters remain for it.
  for (size_t i = 0; i < stem.size() && start.size() < 63 - 9 - extension.size();) {
    const unsigned char c = static_cast<unsigned char>(stem[i]);
    start += c >= 0x20 && c < 0x7F ? char(c) : '_';
    // A character of several bytes is one '_'.
    ++i;
    // Lead bytes are 0xC0 and above; the loop then skips the following 10xxxxxx continuation
    // bytes, while a stray continuation byte on its own becomes its own '_'.
    if (c >= 0xC0)
      while (i < stem.size() && (static_cast<unsigned char>(stem[i]) & 0xC0) == 0x80) ++i;
  }
  // Ten bytes hold '~', eight hex digits and the terminating zero.
  char tag[10];
  std::snprintf(tag, sizeof tag, "~%08x", unsigned(hash));
  return Str63(start + tag + extension);
}

std::string ProjectItemNameText(const Str63& name) { return MacRomanToUTF8(Str255(name)); }

std::string MacRomanToUTF8(const Str255& name) {
  std::string text;
  if (CFStringRef string = CFStringCreateWithPascalString(nullptr, name.data(), kCFStringEncodingMacRoman)) {
    // The largest UTF-8 size the string can need, plus one byte for the terminating zero.
    const CFIndex length = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(length), '\0');
    // c_str() stops at the first zero and drops the unused buffer; a failed conversion leaves text
    // empty.
    if (CFStringGetCString(string, buffer.data(), length, kCFStringEncodingUTF8)) text = buffer.c_str();
    CFRelease(string);
  }
  return text;
}
