// TFileSystemUnit: the project symbol index and its "FileSystem.plist".
#include "TFileSystemUnit.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CFArray.h"
#include "CFData.h"
#include "CFPreferenceUtilities.h"
#include "CFString.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"

namespace {

// The index file's name in the project folder; Complain also begins each of its messages with it.
const char* const kIndexFileName = "FileSystem.plist";
// The creator given to the index file, with type 'TEXT', when FSCreateFile makes it for Save or
// Load.
constexpr OSType kUnknownCreator = FOUR_CHAR_CODE("????");

// Only reports to stderr: each caller goes on and leaves out the damaged part.
void Complain(const std::string& what) { std::fprintf(stderr, "%s: %s\n", kIndexFileName, what.c_str()); }

// A CFString of a Mac Roman short string (Create rule).
template <int N>
CFStringRef CreateName(const ShortString<N>& name) {
  // The caller releases the result; callers that test it treat nullptr as a name that makes no
  // key.
  return CFStringCreateWithPascalString(nullptr, name.data(), kCFStringEncodingMacRoman);
}

// Only used to name a key in Complain messages, through a Pascal string.
std::string Printable(CFStringRef key) {
  Str255 text = CFStringToPascal(key);
  return text.str();
}

// The descriptor goes with its table and headers.
void ReleaseFileDescriptor(FileDescriptorPtr descriptor) {
  // The guard lets this serve as the files dictionary's release callback for any stored value; the
  // table goes through its own Release, the headers through CFRelease, and then the block itself.
  if (descriptor == nullptr || !IsPointerValid(reinterpret_cast<Ptr>(descriptor))) return;
  if (descriptor->symbolTable != nullptr) descriptor->symbolTable->Release();
  if (descriptor->headers != nullptr) CFRelease(descriptor->headers);
  ReleasePtr(descriptor);
}

// Matches CFDictionaryReleaseCallBack, so removing, replacing or releasing a value of files frees
// that descriptor and all it holds.
void ReleaseDescriptorValue(CFAllocatorRef, const void* value) {
  ReleaseFileDescriptor(static_cast<FileDescriptorPtr>(const_cast<void*>(value)));
}

CFMutableDictionaryRef CreateOwningDictionary(CFDictionaryReleaseCallBack release) {
  // No retain, copyDescription or equal callback: values are raw blocks compared by pointer and
  // freed only by the given release; keys are retained CF objects.
  CFDictionaryValueCallBacks values = {0, nullptr, release, nullptr, nullptr};
  return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &values);
}

// The entries of a dictionary in its order.
void GetEntries(CFDictionaryRef dictionary, std::vector<const void*>& keys, std::vector<const void*>& values) {
  // A null dictionary gives zero entries, so a missing section reads as empty; the resize also
  // shrinks vectors that a caller reuses.
  CFIndex count = dictionary ? CFDictionaryGetCount(dictionary) : 0;
  keys.resize(size_t(count));
  values.resize(size_t(count));
  if (count > 0) CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
}

// XML carries no control character but tab, line feed and carriage return,
// and one name it cannot carry would keep the whole index from being
// written. The others are stored as their control pictures (U+2400 + c),
// which no Mac Roman name holds, and turned back when read.
enum : UniChar { kControlPictures = 0x2400 };

// Tab (9), line feed (10) and carriage return (13) pass unchanged; for example 0x01 is stored as
// U+2401.
bool Unwritable(UniChar c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// The text as it is stored (toStorage) or as it was before (Create rule).
CFStringRef CreateConvertedText(CFStringRef text, bool toStorage) {
  // The caller always releases the result: an unchanged text comes back retained rather than
  // copied.
  const CFIndex length = CFStringGetLength(text);
  // The extra element keeps data() valid for an empty text.
  std::vector<UniChar> characters(size_t(length) + 1);
  CFStringGetCharacters(text, CFRangeMake(0, length), characters.data());
  bool changed = false;
  for (CFIndex i = 0; i < length; ++i) {
    UniChar& c = characters[size_t(i)];
    if (toStorage && Unwritable(c)) {
      c = UniChar(kControlPictures + c);
      changed = true;
    } else if (!toStorage && c >= kControlPictures && c < kControlPictures + 0x20 &&
               Unwritable(UniChar(c - kControlPictures))) {
      c = UniChar(c - kControlPictures);
      changed = true;
    }
  }
  if (!changed) return static_cast<CFStringRef>(CFRetain(text));
  return CFStringCreateWithCharacters(nullptr, characters.data(), length);
}

// An array of the stored (or the read) forms of the strings of list; other
// values are left out.
CFMutableArrayRef CreateConvertedTexts(CFArrayRef list, bool toStorage) {
  // A null list gives an empty array; the caller releases the result.
  CFMutableArrayRef result = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (CFIndex i = 0, count = list ? CFArrayGetCount(list) : 0; i < count; ++i) {
    CFTypeRef value = CFArrayGetValueAtIndex(list, i);
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) continue;
    CFStringRef converted = CreateConvertedText(static_cast<CFStringRef>(value), toStorage);
    CFArrayAppendValue(result, converted);
    CFRelease(converted);
  }
  return result;
}

// The item's path, without a limit on its length; empty when it is gone.
std::string PathOf(const FSRef& ref) {
  std::vector<UInt8> buffer(PATH_MAX + 1);
  // Any failure gives the empty string, which RootPath reads as the top of the file system.
  if (FSRefMakePath(&ref, buffer.data(), UInt32(buffer.size())) != noErr) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

// The folder keys are relative to; empty for the top of the file system.
std::string RootPath(const FSRef& root) {
  std::string path = FSValidFSRef(root) ? PathOf(root) : std::string();
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// The file's own name, the last part of its key: it tells the language.
Str63 BareName(const Str63& key) {
  // For example "src/main.c" gives "main.c", and a hashed key "#…/main.c" also ends in the file's
  // own name.
  const std::string_view text = key.view();
  const size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? key : Str63(text.substr(slash + 1));
}

// Each byte is folded in by xor and then a multiply; there is no seed, so the same path gives the
// same hash on every run.
UInt64 HashOf(std::string_view text) {
  UInt64 h = 0xCBF29CE484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

CFDictionaryRef DictionaryValue(CFDictionaryRef dictionary, const char* key) {
  // nullptr both when the key is missing and when its value is not a dictionary.
  CFTypeRef value = CFDictionaryGetValue(dictionary, CFSTR(key));
  return value && CFGetTypeID(value) == CFDictionaryGetTypeID() ? static_cast<CFDictionaryRef>(value) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stored descriptors

void FileDescriptorToStoredBytes(const FileDescriptor& descriptor, UInt8 (&bytes)[kFileDescriptorStoredSize]) {
  // Zeroing first means the bytes no field covers are the same on each save. fileName takes 64
  // bytes from 0 and filePath 256 from 64, so modifiedDate starts at 320.
  std::memset(bytes, 0, sizeof bytes);
  CopyField(descriptor.fileName, bytes + 0);
  CopyField(descriptor.filePath, bytes + 64);
  CopyField(descriptor.modifiedDate, bytes + 320);
}

Boolean FileDescriptorFromStoredBytes(const UInt8* bytes, CFIndex length, FileDescriptor& descriptor) {
  // Any other length is refused, so a record of another size is left out rather than read in part;
  // headers and symbolTable are not stored, and Load builds them.
  if (bytes == nullptr || length != kFileDescriptorStoredSize) return false;
  ReadField(bytes + 0, descriptor.fileName);
  ReadField(bytes + 64, descriptor.filePath);
  ReadField(bytes + 320, descriptor.modifiedDate);
  return true;
}

// ---------------------------------------------------------------------------
// The index

TFileSystem* CreateFileSystem(const FSRef& folder, TSyntaxCollection* collection, CFDictionaryRef paths) {
  auto* index = new TFileSystem();
  // Paths and collection come before Create and Load, because Load picks each file's library
  // through the collection; the index takes over paths without retaining it.
  index->SetPaths(paths);
  index->SetCollection(collection);
  index->Create(folder);
  index->Load();
  return index;
}

TFileSystem::~TFileSystem() {
  // Releasing files frees every descriptor through ReleaseDescriptorValue, and oddGlobals_ frees
  // its records through ReleaseRecordValue.
  if (paths != nullptr) CFRelease(paths);
  if (files != nullptr) CFRelease(files);
  if (oddGlobals_ != nullptr) CFRelease(oddGlobals_);
  ReleaseOwnedGlobals();
}

namespace {

void ReleaseRecord(const void* record) {
  // The records freed here are the blocks Load makes with NewPtrCopy.
  Ptr block = static_cast<Ptr>(const_cast<void*>(record));
  ReleasePtr(block);
}

void ReleaseRecordValue(CFAllocatorRef, const void* value) { ReleaseRecord(value); }

// The Mac Roman name of 63 bytes at most that makes exactly the key, as
// AddSymbol keys a name; false for a key that no such name makes.
bool NameOfKey(CFStringRef key, Str63& name) {
  if (key == nullptr || CFStringGetLength(key) > 63) return false;
  Str255 bytes;
  if (!CFStringGetPascalString(key, bytes.s, 256, kCFStringEncodingMacRoman) || bytes.len() > 63) return false;
  name = Str63(bytes);
  CFStringRef again = CreateName(name);
  const bool exact = again != nullptr && CFEqual(again, key);
  if (again != nullptr) CFRelease(again);
  return exact;
}

}  // namespace

void TFileSystem::ReleaseOwnedGlobals() {
  // Only records read from the index file are listed here; those that AddSymbol enters stay owned
  // by their symbol tables.
  for (const void* record : ownedGlobals_) ReleaseRecord(record);
  ownedGlobals_.clear();
}

void TFileSystem::ForgetGlobal(std::string_view name) {
  // The entry is dropped by name, but the record is freed only if the index owns it.
  const void* record = globalNames_.Find(name);
  if (record == nullptr) return;
  globalNames_.Erase(name);
  if (ownedGlobals_.erase(record) > 0) ReleaseRecord(record);
}

// The index deletes itself, so the caller's pointer must not be used afterwards.
void TFileSystem::Release() { delete this; }

void TFileSystem::Create(const FSRef& folder) {
  this->folder = folder;
  // A second call keeps the existing table of files, as when Load calls it again.
  if (files == nullptr) files = CreateOwningDictionary(ReleaseDescriptorValue);
}

void TFileSystem::SetPaths(CFDictionaryRef paths) {
  // Passing the same dictionary again keeps it; passing another one releases the old one, and
  // passing nullptr just drops it.
  if (this->paths != nullptr && this->paths != paths) CFRelease(this->paths);
  this->paths = paths;
}

void TFileSystem::SetCollection(TSyntaxCollection* collection) { this->collection = collection; }

FileDescriptorPtr TFileSystem::NewFileDescriptor(const Str63& name, const Str255& path) {
  // NewPtrClear zeroes the block, so modifiedDate starts at zero until a caller sets it.
  auto descriptor = reinterpret_cast<FileDescriptorPtr>(NewPtrClear(sizeof(FileDescriptor)));
  if (descriptor == nullptr) return nullptr;
  descriptor->fileName = name;
  descriptor->filePath = path;
  descriptor->headers = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  descriptor->symbolTable = new TSymbolTable();
  // The language library comes from the file's bare name; the descriptor is not yet in files, and
  // Enter puts it there.
  descriptor->symbolTable->Create(collection ? collection->GetFileLibrary(BareName(name)) : nullptr);
  return descriptor;
}

FileDescriptorPtr TFileSystem::Add(const Str63& name, const Str255& path) {
  bool isNew = false;
  return Enter(name, path, isNew);
}

FileDescriptorPtr TFileSystem::Enter(const Str63& name, const Str255& path, bool& isNew) {
  // isNew turns true as soon as no entry is found, even when the allocation then fails and nullptr
  // comes back.
  isNew = false;
  if (files == nullptr) return nullptr;
  // One key both looks and enters.
  CFStringRef key = CreateName(name);
  if (key == nullptr) return nullptr;
  if (auto existing = static_cast<FileDescriptorPtr>(const_cast<void*>(CFDictionaryGetValue(files, key)))) {
    CFRelease(key);
    return existing;
  }
  isNew = true;
  FileDescriptorPtr descriptor = NewFileDescriptor(name, path);
  if (descriptor != nullptr) {
    CFDictionarySetValue(files, key, descriptor);
    // modified is set only when an entry is really added; finding an existing one changes nothing.
    modified = true;
  }
  CFRelease(key);
  return descriptor;
}

FileDescriptorPtr TFileSystem::GetDescriptor(const Str63& name) {
  if (files == nullptr) return nullptr;
  CFStringRef key = CreateName(name);
  // Only a lookup: an unknown name gives nullptr and no entry is made.
  auto descriptor = static_cast<FileDescriptorPtr>(const_cast<void*>(CFDictionaryGetValue(files, key)));
  CFRelease(key);
  return descriptor;
}

CFTreeRef TFileSystem::GetSymbolics(const Str63& name) {
  FileDescriptorPtr descriptor = GetDescriptor(name);
  return descriptor && descriptor->symbolTable ? descriptor->symbolTable->GetTable() : nullptr;
}

void TFileSystem::AddSymbol(SymbolInfoPtr info) {
  // modified is set before the null check, so even a null info marks the index for saving.
  modified = true;
  if (info == nullptr) return;
  // The record itself, not a copy: it stays in its file's table until the
  // file's symbols go, and its global entry goes with them.
  globalNames_.SetIfAbsent(info->symbolName.view(), info);
}

void TFileSystem::RemoveSymbol(SymbolInfoPtr info) {
  modified = true;
  if (info == nullptr) return;
  // The name is taken first: info may be the very record this frees.
  const Str63 name = info->symbolName;
  // Whichever record the name holds is forgotten, whether or not it is info.
  ForgetGlobal(name.view());
}

Boolean TFileSystem::GetSymbol(const Str63& name, SymbolInfoPtr& info) {
  info = FindSymbol(name.view());
  return info != nullptr;
}

size_t TFileSystem::GlobalCount() const {
  // The odd globals are those whose stored names make no Str63, so they are kept in their own CF
  // dictionary.
  return globalNames_.Count() + size_t(oddGlobals_ != nullptr ? CFDictionaryGetCount(oddGlobals_) : 0);
}

void TFileSystem::ExamineGlobals(void (*applier)(SymbolInfoPtr info, void* context), void* context) const {
  if (applier == nullptr) return;
  // Named globals are visited first, then the odd ones in that dictionary's order.
  globalNames_.ForEach([&](std::string_view, SymbolInfoPtr info) { applier(info, context); });
  std::vector<const void*> keys, values;
  GetEntries(oddGlobals_, keys, values);
  for (const void* value : values) applier(static_cast<SymbolInfoPtr>(const_cast<void*>(value)), context);
}

namespace {

// Carries the index and the cleaned file's name, so RemoveGlobalOfFile can tell which file made a
// global.
struct CleanContext {
  TFileSystem* index;
  Str63 fileName;
};

}  // namespace

// Only an entry that this file made goes: another file that defines the same
// name keeps its global symbol.
void RemoveGlobalOfFile(SymbolInfoPtr info, CFTreeRef, void* context) {
  auto* clean = static_cast<CleanContext*>(context);
  TFileSystem* index = clean->index;
  SymbolInfoPtr global = index->FindSymbol(info->symbolName.view());
  // For example, if a.c and b.c both define foo and the global foo came from a.c, cleaning b.c
  // leaves it in place.
  if (global == nullptr || !(global->fileName == clean->fileName)) return;
  // The name is copied first, because ForgetGlobal may free the record it came from.
  const Str63 name = info->symbolName;
  index->ForgetGlobal(name.view());
}

void TFileSystem::CleanFile(const Str63& name) {
  FileDescriptorPtr descriptor = GetDescriptor(name);
  if (descriptor == nullptr) return;
  modified = true;
  if (descriptor->symbolTable != nullptr) {
    // Globals are forgotten while the table still holds the records RemoveGlobalOfFile reads, and
    // only then is the table cleaned; the descriptor itself stays in files.
    CleanContext clean{this, descriptor->fileName};
    descriptor->symbolTable->ApplyFunction(RemoveGlobalOfFile, &clean);
    descriptor->symbolTable->Clean();
  }
  if (descriptor->headers != nullptr) CFArrayRemoveAllValues(descriptor->headers);
}

void TFileSystem::TakeFileSymbols(const Str63& name, FileDescriptor& found) {
  // An existing entry is used as it is; found.filePath matters only when the entry is made here.
  FileDescriptorPtr descriptor = Add(name, found.filePath);
  if (descriptor == nullptr) return;
  modified = true;
  if (descriptor->symbolTable != nullptr) {
    CleanContext clean{this, descriptor->fileName};
    // The old symbols' globals go first, while the old table is still in this descriptor.
    descriptor->symbolTable->ApplyFunction(RemoveGlobalOfFile, &clean);
  }
  // The swap hands the old table and headers to found, so the caller disposes of them; each new
  // symbol is then entered as a global.
  std::swap(descriptor->symbolTable, found.symbolTable);
  std::swap(descriptor->headers, found.headers);
  descriptor->modifiedDate = found.modifiedDate;
  if (descriptor->symbolTable != nullptr)
    descriptor->symbolTable->ApplyFunction(
        [](SymbolInfoPtr info, CFTreeRef, void* index) { static_cast<TFileSystem*>(index)->AddSymbol(info); }, this);
}

void TFileSystem::CleanAll() {
  modified = true;
  // Removing the values frees every descriptor and its table through the release callback.
  if (files != nullptr) CFDictionaryRemoveAllValues(files);
  globalNames_.Clear();
  ReleaseOwnedGlobals();
  if (oddGlobals_ != nullptr) CFDictionaryRemoveAllValues(oddGlobals_);
}

Boolean TFileSystem::GetFileModified(const Str63& name) {
  FileDescriptorPtr descriptor = GetDescriptor(name);
  // A file the index does not know counts as modified, so it is read; a known file that cannot be
  // found counts as unchanged.
  if (descriptor == nullptr) return true;
  FSRef file;
  if (!ResolveFile(name, file)) return false;
  return !(FSGetModifiedFileDate(file) == descriptor->modifiedDate);
}

Boolean TFileSystem::GetFileModifiedWithFSRef(const FSRef& file) {
  const Str63 key = GetFileKey(file);
  // An empty key, for a path that cannot be made, counts as an unknown file.
  FileDescriptorPtr descriptor = key.empty() ? nullptr : GetDescriptor(key);
  if (descriptor == nullptr) return true;
  return !(FSGetModifiedFileDate(file) == descriptor->modifiedDate);
}

Boolean TFileSystem::ResolveFile(const Str63& name, FSRef& file) {
  // The caller's paths are tried first; the rest works out the file from the key itself.
  if (paths != nullptr && FSResolveFile(name, file, paths)) return true;
  file = FSRef();
  // A hashed key names no path, and a key never leads upwards.
  if (name.empty() || name[1] == '#') return false;
  const std::string_view text = name.view();
  // Whole segments are compared: "a/../b" is refused but "a..b" is not.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  CFStringRef key = CreateName(name);
  if (key == nullptr) return false;
  // A key beginning with "/" lies outside the root and is used as it stands; any other key is
  // relative to the root.
  std::string path = name[1] == '/' ? std::string() : RootPath(root) + "/";
  // Room for 63 characters at four UTF-8 bytes each, plus the terminator.
  char utf8[4 * 63 + 1];
  const bool converted = CFStringGetCString(key, utf8, sizeof utf8, kCFStringEncodingUTF8);
  CFRelease(key);
  if (!converted) return false;
  path += utf8;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr) == noErr) return true;
  file = FSRef();
  return false;
}

Str63 TFileSystem::GetFileKey(const FSRef& file) const {
  char buffer[PATH_MAX + 1];
  // An empty key when no path can be made.
  if (FSRefMakePath(&file, reinterpret_cast<UInt8*>(buffer), UInt32(sizeof buffer)) != noErr) return Str63();
  return GetFileKeyOfPath(buffer);
}

Str63 TFileSystem::GetFileKeyOfPath(std::string_view path) const {
  if (path.empty()) return Str63();
  const std::string base = RootPath(root);
  std::string_view relative = path;  // outside the root: no relative key begins with "/"
  // The character after the root must be "/": with root "/p", "/p/src/a.c" gives "src/a.c", while
  // "/pother/x" and "/p" itself keep their full paths.
  if (path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
    relative = path.substr(base.size() + 1);

  // Plain ASCII reads the same in UTF-8 and Mac Roman: no conversion.
  const bool ascii = std::all_of(relative.begin(), relative.end(), [](char c) { return (unsigned char)c < 0x80; });
  // ASCII of 63 bytes or fewer is the key itself.
  if (ascii && relative.size() <= 63) return Str63(relative);
  CFStringRef text = ascii ? nullptr
                           : CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(relative.data()),
                                                     CFIndex(relative.size()), kCFStringEncodingUTF8, false);
  Str63 key;
  // The Pascal conversion fails when the text is over 63 bytes or holds a character Mac Roman
  // lacks, and the hashed form is used instead.
  if (text != nullptr && CFStringGetPascalString(text, key.s, 64, kCFStringEncodingMacRoman)) {
    CFRelease(text);
    return key;
  }
  // Too long, or a character Mac Roman lacks: the hash keeps two such paths
  // apart, the end keeps the file's name readable and its language known.
  std::string converted;
  if (text != nullptr) {
    const CFIndex length = CFStringGetLength(text);
    converted.resize(size_t(length));
    CFIndex used = 0;
    // Characters that Mac Roman lacks become '?' here, so this text serves only as the readable
    // tail.
    CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingMacRoman, '?', false,
                     reinterpret_cast<UInt8*>(converted.data()), length, &used);
    converted.resize(size_t(used));
    CFRelease(text);
  } else if (!ascii) {
    // When the bytes are not valid UTF-8, each non-ASCII byte becomes '?'.
    for (unsigned char c : relative) converted += c < 0x80 ? char(c) : '?';
  }
  const std::string_view roman = ascii ? relative : std::string_view(converted);
  // "#", twelve hex digits of the hash, "/".
  char head[14];
  // The hash is of the original relative path, and its low 48 bits are written as twelve hex
  // digits, most significant first.
  const UInt64 hash = HashOf(relative) & 0xFFFFFFFFFFFFull;
  head[0] = '#';
  for (int k = 0; k < 12; ++k) head[1 + k] = "0123456789abcdef"[(hash >> (44 - 4 * k)) & 0xF];
  head[13] = '/';
  // 63 minus the 14-byte head leaves 49 bytes for the tail; a 70-byte path keeps its last 49.
  const size_t room = 63 - sizeof head;
  std::string_view tail = roman.size() > room ? roman.substr(roman.size() - room) : roman;
  // If the cut falls inside a folder name, the tail skips to after its first slash, as long as
  // something remains after that slash.
  if (roman.size() > room && roman[roman.size() - room - 1] != '/') {
    // Start at a whole folder name when one fits before the file's name.
    const size_t slash = tail.find('/');
    if (slash != std::string_view::npos && slash + 1 < tail.size()) tail.remove_prefix(slash + 1);
  }
  char made[63];
  std::memcpy(made, head, sizeof head);
  std::memcpy(made + sizeof head, tail.data(), tail.size());
  return Str63(std::string_view(made, sizeof head + tail.size()));
}

void TFileSystem::ExamineFiles(FileSystemExamineApplierFunctionCallback applier, void* context) {
  if (applier == nullptr) return;
  std::vector<const void*> keys, values;
  // All entries are gathered first and the applier is then called for each descriptor in the
  // dictionary's order.
  GetEntries(files, keys, values);
  for (const void* value : values) applier(static_cast<FileDescriptorPtr>(const_cast<void*>(value)), context);
}

void TFileSystem::ExamineSymbols(FileSystemSearchApplierFunctionCallback applier, void* context) {
  // No filter and an empty query: every symbol of every file goes to the applier.
  SearchSymbolTable(applier, nullptr, Str255(), context);
}

namespace {

struct SearchContext {
  FileSystemSearchApplierFunctionCallback applier;
  FileDescriptorPtr descriptor;
  const Str255* query;
  void* context;
  // The number of answers of 1; an answer of 3 sets stopped.
  SInt32 matches;
  bool stopped;
};

void SearchSymbol(SymbolInfoPtr info, CFTreeRef node, void* context) {
  auto* search = static_cast<SearchContext*>(context);
  // Once stopped, the rest of the current table is still walked but ignored, and the file loop
  // then ends.
  if (search->stopped) return;
  SInt16 answer = search->applier(info, *search->descriptor, *search->query, node, search->context);
  if (answer == 1) ++search->matches;
  if (answer == 3) search->stopped = true;
}

}  // namespace

SInt16 TFileSystem::SearchSymbolTable(FileSystemSearchApplierFunctionCallback applier, CFArrayRef files,
                                      const Str255& query, void* context) {
  if (applier == nullptr) return 0;
  SearchContext search{applier, nullptr, &query, context, 0, false};
  std::vector<const void*> keys, values;
  GetEntries(this->files, keys, values);
  CFIndex filterCount = files ? CFArrayGetCount(files) : 0;
  for (size_t i = 0; i < keys.size() && !search.stopped; ++i) {
    // The filter is compared by CF equality with the in-memory keys, not their stored forms.
    if (files != nullptr && !CFArrayContainsValue(files, CFRangeMake(0, filterCount), keys[i])) continue;
    search.descriptor = static_cast<FileDescriptorPtr>(const_cast<void*>(values[i]));
    if (search.descriptor->symbolTable != nullptr) search.descriptor->symbolTable->ApplyFunction(SearchSymbol, &search);
  }
  // The count is capped at 0x7fff, the largest SInt16.
  return SInt16(search.matches > 0x7fff ? 0x7fff : search.matches);
}

// ---------------------------------------------------------------------------
// "FileSystem.plist"

void TFileSystem::Save() {
  // Nothing is written unless something has changed.
  if (!modified) return;
  CFMutableDictionaryRef root = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                          &kCFTypeDictionaryValueCallBacks);
  CFMutableDictionaryRef storedGlobals = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                   &kCFTypeDictionaryValueCallBacks);
  CFMutableDictionaryRef fileTable = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks);
  auto storeGlobal = [&](CFStringRef name, const SymbolInfo& info) {
    UInt8 image[kSymbolInfoStoredSize];
    SymbolInfoToStoredBytes(info, image);
    CFDataRef data = CFDataCreate(nullptr, image, kSymbolInfoStoredSize);
    // Names are written in their stored form, with their control pictures.
    CFStringRef key = CreateConvertedText(name, true);
    CFDictionarySetValue(storedGlobals, key, data);
    CFRelease(key);
    CFRelease(data);
  };
  // By name: the same globals are written in the same order, whatever
  // order they came in.
  std::vector<std::pair<std::string_view, SymbolInfoPtr>> named;
  named.reserve(globalNames_.Count());
  globalNames_.ForEach([&](std::string_view name, SymbolInfoPtr info) { named.emplace_back(name, info); });
  // Pairs sort by name; a pointer decides only between equal names.
  std::sort(named.begin(), named.end());
  for (const auto& [name, info] : named) {
    CFStringRef key = CreateName(Str63(name));
    // A name that makes no CFString is left out of the file.
    if (key == nullptr) continue;
    storeGlobal(key, *info);
    CFRelease(key);
  }
  std::vector<const void*> keys, values;
  GetEntries(oddGlobals_, keys, values);
  for (size_t i = 0; i < keys.size(); ++i)
    storeGlobal(static_cast<CFStringRef>(keys[i]), *static_cast<const SymbolInfo*>(values[i]));
  GetEntries(files, keys, values);
  for (size_t i = 0; i < keys.size(); ++i) {
    auto descriptor = static_cast<FileDescriptorPtr>(const_cast<void*>(values[i]));
    CFMutableDictionaryRef entry = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks);
    UInt8 image[kFileDescriptorStoredSize];
    FileDescriptorToStoredBytes(*descriptor, image);
    CFDataRef data = CFDataCreate(nullptr, image, kFileDescriptorStoredSize);
    CFDictionarySetValue(entry, CFSTR("descriptor"), data);
    CFRelease(data);
    if (descriptor->headers != nullptr) {
      CFArrayRef headers = CreateConvertedTexts(descriptor->headers, true);
      CFDictionarySetValue(entry, CFSTR("headers"), headers);
      CFRelease(headers);
    }
    if (descriptor->symbolTable != nullptr) {
      // The flattened table is released once the entry holds it.
      if (CFTypeRef table = descriptor->symbolTable->Flatten()) {
        CFDictionarySetValue(entry, CFSTR("symbol table"), table);
        CFRelease(table);
      }
    }
    // File keys are stored the same way: a key holding 0x07 is written with U+2407.
    CFStringRef key = CreateConvertedText(static_cast<CFStringRef>(keys[i]), true);
    CFDictionarySetValue(fileTable, key, entry);
    CFRelease(key);
    CFRelease(entry);
  }
  CFDictionarySetValue(root, CFSTR("global symbols"), storedGlobals);
  CFDictionarySetValue(root, CFSTR("file table"), fileTable);
  CFRelease(storedGlobals);
  CFRelease(fileTable);

  FSRef file;
  if (FSCreateFile(CFSTR(kIndexFileName), folder, 'TEXT', kUnknownCreator, file) == noErr)
    Err = CFPreferencesSavePropertyList(file, root);
  CFRelease(root);
}

void TFileSystem::Load() {
  FSRef file;
  if (FSCreateFile(CFSTR(kIndexFileName), folder, 'TEXT', kUnknownCreator, file) != noErr) return;
  CFTypeRef list = CFPreferencesLoadPropertyList(file);
  // A missing or empty index leaves the index as it stands.
  if (list == nullptr) return;  // a new, empty file reads as nothing
  if (CFGetTypeID(list) != CFDictionaryGetTypeID()) {
    Complain("the index is not a dictionary; it was not loaded");
    CFRelease(list);
    return;
  }
  auto root = static_cast<CFDictionaryRef>(list);
  // Descriptors need the files dictionary; an index that was never given one gets it here.
  if (files == nullptr) Create(folder);

  // Read back, the globals are records of their own (the tables read below
  // hold theirs apart): the index owns them.
  globalNames_.Clear();
  ReleaseOwnedGlobals();
  if (oddGlobals_ != nullptr) CFDictionaryRemoveAllValues(oddGlobals_);
  std::vector<const void*> keys, values;
  GetEntries(DictionaryValue(root, "global symbols"), keys, values);
  CFIndex damaged = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Zeroed first, so any field the stored bytes leave out reads as zero.
    SymbolInfo info = {};
    bool good = CFGetTypeID(keys[i]) == CFStringGetTypeID() && CFGetTypeID(values[i]) == CFDataGetTypeID() &&
                SymbolInfoFromStoredBytes(CFDataGetBytePtr(static_cast<CFDataRef>(values[i])),
                                          CFDataGetLength(static_cast<CFDataRef>(values[i])), info);
    if (!good) {
      ++damaged;
      continue;
    }
    // The stored library word means nothing here: the symbol's file tells
    // its language.
    info.library = collection ? collection->GetFileLibrary(BareName(info.fileName)) : nullptr;
    Ptr copy = NewPtrCopy(&info, sizeof info);
    // A record that cannot be copied is left out without a message.
    if (copy == nullptr) continue;
    CFStringRef key = CreateConvertedText(static_cast<CFStringRef>(keys[i]), false);
    Str63 name;
    if (NameOfKey(key, name)) {
      // Two stored names may read back as one: the later one stands.
      ForgetGlobal(name.view());
      globalNames_.Set(name.view(), reinterpret_cast<SymbolInfoPtr>(copy));
      ownedGlobals_.insert(copy);
    } else {
      // The odd dictionary is made only when a name needs it.
      if (oddGlobals_ == nullptr) oddGlobals_ = CreateOwningDictionary(ReleaseRecordValue);
      CFDictionarySetValue(oddGlobals_, key, copy);
    }
    CFRelease(key);
  }
  if (damaged > 0)
    Complain(std::to_string(damaged) + " global symbol(s) of the wrong type or size were left out");

  GetEntries(DictionaryValue(root, "file table"), keys, values);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (CFGetTypeID(keys[i]) != CFStringGetTypeID() || CFGetTypeID(values[i]) != CFDictionaryGetTypeID()) {
      Complain("a file table entry that is not a named dictionary was left out");
      continue;
    }
    CFStringRef key = CreateConvertedText(static_cast<CFStringRef>(keys[i]), false);
    auto entry = static_cast<CFDictionaryRef>(values[i]);
    CFTypeRef stored = CFDictionaryGetValue(entry, CFSTR("descriptor"));
    auto descriptor = reinterpret_cast<FileDescriptorPtr>(NewPtrClear(sizeof(FileDescriptor)));
    if (descriptor == nullptr) {
      CFRelease(key);
      // Without memory for a descriptor, the remaining files are not read.
      break;
    }
    if (stored == nullptr || CFGetTypeID(stored) != CFDataGetTypeID() ||
        !FileDescriptorFromStoredBytes(CFDataGetBytePtr(static_cast<CFDataRef>(stored)),
                                       CFDataGetLength(static_cast<CFDataRef>(stored)), *descriptor)) {
      Complain("the descriptor of \"" + Printable(key) + "\" is not a " + std::to_string(kFileDescriptorStoredSize) +
               "-byte record; the file was left out");
      ReleasePtr(descriptor);
      CFRelease(key);
      continue;
    }
    CFTypeRef headers = CFDictionaryGetValue(entry, CFSTR("headers"));
    // A missing or wrong headers value gives an empty array.
    descriptor->headers = CreateConvertedTexts(
        headers != nullptr && CFGetTypeID(headers) == CFArrayGetTypeID() ? static_cast<CFArrayRef>(headers) : nullptr,
        false);
    // The key in memory gives the bare name that picks the file's library.
    Str63 name(CFStringToPascal(key));
    descriptor->symbolTable = new TSymbolTable();
    descriptor->symbolTable->Create(collection ? collection->GetFileLibrary(BareName(name)) : nullptr);
    if (CFTypeRef table = CFDictionaryGetValue(entry, CFSTR("symbol table"))) {
      // A table that expands only in part is kept, with a message.
      if (!descriptor->symbolTable->Expand(table))
        Complain("damaged records of the symbol table of \"" + Printable(key) + "\" were left out");
    }
    // Setting a key that is already there replaces the entry, and the release callback frees the
    // old descriptor.
    CFDictionarySetValue(files, key, descriptor);
    CFRelease(key);
  }
  CFRelease(list);
}
