// TCodeSenseLibraryUnit: the libraries, the variables, loading and saving,
// the look-up of a command for the current language, the command menu and
// the editing operations of the macro editor.
#include "TCodeSenseLibraryUnit.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CFBundle.h"
#include "CFPascal.h"
#include "CFPreferenceUtilities.h"
#include "ApplicationFramework.h"
#include "CFNumber.h"
#include "CFURL.h"
#include "Dialogs.h"
#include "TPreferencesUnit.h"
#include "Folders.h"
#include "MacHelp.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "TCodeSenseLibraryUnit+Internal.h"

using codesense::Owned;

namespace {

// Load appends these in this order. Look-ups search libraries in array order, so an earlier
// library wins a command name.
const char* const kStandardLibraries[] = {"common", "html", "javascript", "php", "perl", "ruby", "xml", "pascal"};
const char* const kCodeSenseFolder = "Code Sense";
const char* const kVariablesFile = "variables.plist";
// A library file is named "<name>.macros.plist"; CreateLibraryName keeps the part before the first
// dot.
const char* const kLibrarySuffix = ".macros.plist";

// The caller owns the result; the Pascal bytes are read as Mac Roman.
CFStringRef CreateFromShort(ConstStringPtr s) {
  return CFStringCreateWithPascalString(nullptr, s, kCFStringEncodingMacRoman);
}

// Empty when the reference cannot be turned into a path.
std::string PathOf(const FSRef& ref) {
  char path[PATH_MAX + 1] = {0};
  if (FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path) != noErr) return std::string();
  return path;
}

// Empty for a path with no "/"; "/a/b" gives "/a".
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A library file's name is its file name up to its first ".".
CFStringRef CreateLibraryName(const FSRef& file) {
  const std::string path = PathOf(file);
  // With no "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is used;
  // "x/perl.macros.plist" gives "perl".
  std::string name = path.substr(path.rfind('/') + 1);
  name = name.substr(0, name.find('.'));
  return CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
}

Boolean IsDictionary(CFTypeRef value) { return value != nullptr && CFGetTypeID(value) == CFDictionaryGetTypeID(); }
Boolean IsString(CFTypeRef value) { return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID(); }

// The string under key, or nil when the entry is missing or of another type.
CFStringRef StringValue(CFDictionaryRef dictionary, const char* key) {
  CFTypeRef value = CFDictionaryGetValue(dictionary, CFStringMakeConstantUTF8(key));
  return IsString(value) ? static_cast<CFStringRef>(value) : nullptr;
}

// The application's own "Code Sense" folder, as the file manager names it.
std::string ApplicationFolder() {
  // Returns the resolved path of the resources folder's "Code Sense" subfolder, or the unresolved
  // path when it cannot be resolved. Save compares this with each library's parent folder.
  CFURLRef url = CFBundleCopyResourcesDirectoryURL(CFBundleGetMainBundle());
  if (url == nullptr) return std::string();
  char path[PATH_MAX + 1] = {0};
  const Boolean ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path);
  CFRelease(url);
  if (!ok) return std::string();
  FSRef folder;
  const std::string named = std::string(path) + "/" + kCodeSenseFolder;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(named.c_str()), &folder, nullptr) != noErr) return named;
  return PathOf(folder);
}

// The user's "Code Sense" folder; made when create is set. Empty when it
// does not exist (or cannot be made).
std::string UserFolder(bool create, FSRef* ref = nullptr) {
  FSRef support;
  if (FSFindFolder(kUserDomain, kApplicationSupportFolderType, create ? kCreateFolder : kDontCreateFolder,
                   &support) != noErr)
    return std::string();
  FSRef program, folder;
  if (create) {
    if (FSCreateFolder(CFStringMakeConstantUTF8("Quorvel"), support, program) != noErr ||
        FSCreateFolder(CFStringMakeConstantUTF8(kCodeSenseFolder), program, folder) != noErr)
      return std::string();
  } else {
    // Without create, the folder is only looked up by its path, and nothing is made.
    const std::string path = PathOf(support) + "/Quorvel/" + kCodeSenseFolder;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &folder, nullptr) != noErr) return std::string();
  }
  if (ref) *ref = folder;
  return PathOf(folder);
}

// FSCompareFSRefs returns noErr when both refer to the same file.
Boolean SameFile(const FSRef& a, const FSRef& b) { return FSCompareFSRefs(&a, &b) == noErr; }

// The file's variables; nil when it cannot be read or its root is no
// dictionary (a root of another kind is no set of variables).
CFMutableDictionaryRef ReadVariables(TCodeSenseLibrary* library, const FSRef& file) {
  CFTypeRef list = library->GetPropertyList(file);
  // On success the list's reference passes to the caller; otherwise it is released here.
  if (IsDictionary(list)) return static_cast<CFMutableDictionaryRef>(const_cast<void*>(list));
  if (list != nullptr) CFRelease(list);
  return nullptr;
}

Str255 ShortText(const std::string& utf8) {
  Owned text(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()),
                                     kCFStringEncodingUTF8, false));
  // Falls back to the raw bytes when they are not valid UTF-8.
  return text.cf != nullptr ? PCFSTR(text.str()) : Str255(utf8.c_str());
}

// A message of the load, shown once the program has a window (or after a
// few seconds without one), never alone on an empty screen before it.
struct PendingMessage {
  Str255 text;
  int waits = 0;  // tenths of a second without a window so far
};

void TellWhenAWindowShows(EventLoopTimerRef timer, void* data) {
  auto* message = static_cast<PendingMessage*>(data);
  // Fires every 0.1 s and gives up waiting on the 50th tick, about five seconds. It then shows the
  // message, removes the timer and frees the message.
  if (FrontNonFloatingWindow() == nullptr && ++message->waits < 50) return;
  RemoveEventLoopTimer(timer);
  UserNotificationDialog(message->text);
  delete message;
}

void TellOnceAWindowShows(const Str255& text) {
  EventLoopTimerRef timer = nullptr;
  // The timer callback owns the message and deletes it after showing it.
  InstallEventLoopTimer(GetMainEventLoop(), 0, 0.1, NewEventLoopTimerUPP(TellWhenAWindowShows),
                        new PendingMessage{text}, &timer);
}

}  // namespace

// ---------------------------------------------------------------------------
// MacroData

MacroDataPtr NewMacro(const Str63& name) {
  // The text starts as an empty mutable string, which ReleaseMacro releases.
  auto* macro = new MacroData();
  macro->commandName = name;
  macro->text = CFStringCreateMutable(nullptr, 0);
  return macro;
}

// Clears the caller's pointer, so a second call does nothing.
void ReleaseMacro(MacroDataPtr& macro) {
  if (macro == nullptr) return;
  if (macro->text) CFRelease(macro->text);
  delete macro;
  macro = nullptr;
}

// ---------------------------------------------------------------------------
// The library object

TCodeSenseLibrary::TCodeSenseLibrary() { SetClassString("TCodeSenseLibrary"); }

TCodeSenseLibrary::~TCodeSenseLibrary() {
  if (libraries) CFRelease(libraries);
  if (variables) CFRelease(variables);
  if (commands) CFRelease(commands);
}

TCodeSenseLibrary* LoadCodeSenseLibrary() {
  auto* library = new TCodeSenseLibrary();
  library->Load();
  return library;
}

void TCodeSenseLibrary::SetLanguage(const Str63& value) { language = value; }
void TCodeSenseLibrary::SetController(WEReference value) { controller = value; }
void TCodeSenseLibrary::SetLibraryContext(SyntaxLibraryPtr library, const Str255& context) {
  syntaxLibrary = library;
  libraryContext = context;
}

void TCodeSenseLibrary::GetStandardLibrary(const Str63& fileName, FSRef& ref) {
  // The user's own copy comes first: the application's folder is not theirs
  // to write, so edits of a standard library live there.
  const std::string user = UserFolder(false);
  if (!user.empty()) {
    const std::string path = user + "/" + fileName.str();
    FSRef found;
    Boolean folder = false;
    // A folder with that name does not count as the file.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &found, &folder) == noErr && !folder) {
      ref = found;
      return;
    }
  }
  FSRef found;
  // Otherwise the bundled copy is used; ref is left unchanged when neither copy exists.
  if (FSGetResourceFile(fileName, kCodeSenseFolder, found) == noErr) ref = found;
}

void TCodeSenseLibrary::AppendStandardLibrary(const Str63& name) {
  // ref stays zeroed when no copy is found, and it is appended all the same.
  FSRef ref = {};
  GetStandardLibrary(Str63(name + kLibrarySuffix), ref);
  AppendLibrary(ref);
}

void TCodeSenseLibrary::AppendLibrary(const FSRef& file) {
  if (libraries == nullptr) libraries = CFArrayCreatePascal();
  if (ContainsLibrary(file)) return;
  // Each entry is a heap copy of the FSRef; a file already present, compared by file identity, is
  // not added again.
  CFArrayAppendValue(libraries, NewPtrCopy(const_cast<FSRef*>(&file), sizeof(FSRef)));
}

Boolean TCodeSenseLibrary::ContainsLibrary(const FSRef& file) {
  if (libraries == nullptr) return false;
  for (CFIndex i = 0; i < CFArrayGetCount(libraries); ++i)
    if (SameFile(*static_cast<const FSRef*>(CFArrayGetValueAtIndex(libraries, i)), file)) return true;
  return false;
}

Boolean TCodeSenseLibrary::AcceptLibrary(const Str63& name) {
  // With no language set, every library is accepted; "common" and "project" are always accepted.
  return name == language || language.empty() || name == "common" || name == "project";
}

CFTypeRef TCodeSenseLibrary::GetPropertyList(const FSRef& file) { return CFPreferencesLoadPropertyList(file); }

void TCodeSenseLibrary::SavePropertyList(CFTypeRef list, const FSRef& file) {
  Err = CFPreferencesSavePropertyList(file, list);
}

// The first library loaded under a name keeps it: a later file with the same name joins libraries
// but not commands. An unreadable file leaves commands unchanged, and a root that is no dictionary
// loads as an empty library.
void TCodeSenseLibrary::LoadLibrary(const FSRef& file) {
  AppendLibrary(file);
  if (commands == nullptr)
    commands = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  Owned list(GetPropertyList(file));
  if (list.cf == nullptr) return;
  Owned name(CreateLibraryName(file));
  if (name.cf == nullptr || CFDictionaryContainsKey(commands, name.cf)) return;
  if (IsDictionary(list.cf)) {
    CFDictionarySetValue(commands, name.cf, list.cf);
  } else {
    Owned empty(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(commands, name.cf, empty.cf);
  }
}

// Removes the first matching array entry and the commands stored under the file's name, which may
// have come from another file with that name.
void TCodeSenseLibrary::UnloadLibrary(const FSRef& file) {
  if (libraries != nullptr) {
    for (CFIndex i = 0; i < CFArrayGetCount(libraries); ++i)
      if (SameFile(*static_cast<const FSRef*>(CFArrayGetValueAtIndex(libraries, i)), file)) {
        CFArrayRemoveValueAtIndex(libraries, i);
        break;
      }
  }
  Owned name(CreateLibraryName(file));
  if (commands != nullptr && name.cf != nullptr) CFDictionaryRemoveValue(commands, name.cf);
}

// Matches entries by library name rather than by file; only the first entry with that name leaves
// the array.
void TCodeSenseLibrary::UnloadLibraryWithName(const Str63& name) {
  Owned key(CreateFromShort(name));
  if (libraries != nullptr) {
    for (CFIndex i = 0; i < CFArrayGetCount(libraries); ++i) {
      Owned entry(CreateLibraryName(*static_cast<const FSRef*>(CFArrayGetValueAtIndex(libraries, i))));
      if (entry.cf != nullptr && CFEqual(entry.cf, key.cf)) {
        CFArrayRemoveValueAtIndex(libraries, i);
        break;
      }
    }
  }
  if (commands != nullptr && key.cf != nullptr) CFDictionaryRemoveValue(commands, key.cf);
}

// Rebuilds all state in order: the standard libraries, then the variables, then the commands.
// Libraries added earlier are dropped because the array is recreated.
void TCodeSenseLibrary::Load() {
  if (libraries) CFRelease(libraries);
  libraries = CFArrayCreatePascal();
  for (const char* name : kStandardLibraries) AppendStandardLibrary(name);
  if (variables) CFRelease(variables);
  variables = nullptr;
  FSRef file = {};
  GetStandardLibrary(kVariablesFile, file);
  if (FSRefExists(file)) {
    variables = ReadVariables(this, file);
    // The user's copy is damaged (or its root is of another kind): the
    // application's own is read in its place, and the user's file is left
    // as it is for its owner to mend. The message waits for a window.
    FSRef application = {};
    if (variables == nullptr && FSGetResourceFile(kVariablesFile, kCodeSenseFolder, application) == noErr &&
        FSCompareFSRefs(&file, &application) != noErr) {
      variables = ReadVariables(this, application);
      TellOnceAWindowShows(Str255("The variables file \"") + ShortText(PathOf(file)) +
                           "\" could not be read. The application's own variables are used; the file is left as it "
                           "is.");
    }
  }
  // Commands are loaded only for references that exist, in array order, so the first file for each
  // name wins.
  if (commands) CFRelease(commands);
  commands = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (CFIndex i = 0; i < CFArrayGetCount(libraries); ++i) {
    const FSRef entry = *static_cast<const FSRef*>(CFArrayGetValueAtIndex(libraries, i));
    if (FSRefExists(entry)) LoadLibrary(entry);
  }
}

namespace {

// Writes a standard file's list into the user's folder, unless it holds what
// the file it would be read from holds already. Err keeps the status.
void SaveStandardFile(TCodeSenseLibrary* library, const std::string& fileName, CFTypeRef list) {
  FSRef current = {};
  library->GetStandardLibrary(Str63(fileName), current);
  // Nothing is written when the list equals what would be read now, or the bundled copy when the
  // user's copy is damaged.
  if (FSRefExists(current)) {
    Owned stored(library->GetPropertyList(current));
    // A damaged copy of the user's is read as the application's: it is
    // written over only with a change of the user's.
    FSRef application = {};
    // The bundled copy is read only when the stored list is not a dictionary.
    Owned shipped(!IsDictionary(stored.cf) && FSGetResourceFile(Str63(fileName), kCodeSenseFolder, application) == noErr
                      ? library->GetPropertyList(application)
                      : nullptr);
    if ((stored.cf != nullptr && CFEqual(stored.cf, list)) || (shipped.cf != nullptr && CFEqual(shipped.cf, list))) {
      Err = noErr;
      return;
    }
  }
  FSRef folder;
  // The user's folder is created only when something has to be written.
  if (UserFolder(true, &folder).empty()) {
    Err = fnfErr;
    return;
  }
  Owned name(CFStringCreateWithCString(nullptr, fileName.c_str(), kCFStringEncodingUTF8));
  const std::string path = PathOf(folder) + "/" + fileName;
  FSRef file;
  // Remembers whether the file existed before, so a file created here and then not written can be
  // deleted again.
  const Boolean existed = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr) == noErr;
  if (!existed) {
    const OSStatus made = FSCreateFile(name.str(), folder, 0, 0, file);
    if (made != noErr) {
      Err = made;
      return;
    }
  }
  library->SavePropertyList(list, file);
  // A new empty file would hide the application's copy from now on.
  if (Err != noErr && !existed) {
    const OSStatus status = Err;
    FSDeleteObject(&file);
    Err = status;
  }
}

}  // namespace

// Saves the variables first, then each loaded library that has commands. Err ends as the last
// failure, or noErr if none failed.
void TCodeSenseLibrary::Save() {
  OSStatus status = noErr;
  if (variables != nullptr) {
    SaveStandardFile(this, kVariablesFile, variables);
    status = Err;
  }
  if (libraries == nullptr || commands == nullptr) {
    Err = status;
    return;
  }
  const std::string application = ApplicationFolder();
  for (CFIndex i = 0; i < CFArrayGetCount(libraries); ++i) {
    const FSRef entry = *static_cast<const FSRef*>(CFArrayGetValueAtIndex(libraries, i));
    if (!FSRefExists(entry)) continue;
    Owned name(CreateLibraryName(entry));
    CFTypeRef dictionary = name.cf ? CFDictionaryGetValue(commands, name.cf) : nullptr;
    if (dictionary == nullptr) continue;
    const std::string path = PathOf(entry);
    // Libraries in the application's folder are written to the user's folder; all others are
    // written in place.
    if (!application.empty() && Parent(path) == application)
      SaveStandardFile(this, path.substr(path.rfind('/') + 1), dictionary);
    else
      SavePropertyList(dictionary, entry);
    if (Err != noErr) status = Err;
  }
  Err = status;
}

// ---------------------------------------------------------------------------
// Look-up

CFDictionaryRef TCodeSenseLibrary::FindCommand(const Str255& name) { return FindCommandIn(name, nullptr); }

// Looks up by the file's name, so it returns whichever library was loaded under that name.
CFDictionaryRef TCodeSenseLibrary::LoadedCommandsOf(const FSRef& library) {
  if (commands == nullptr || !FSValidFSRef(library)) return nullptr;
  Owned name(CreateLibraryName(library));
  CFTypeRef dictionary = name.cf != nullptr ? CFDictionaryGetValue(commands, name.cf) : nullptr;
  return IsDictionary(dictionary) ? static_cast<CFDictionaryRef>(dictionary) : nullptr;
}

// ---------------------------------------------------------------------------
// Whether a project's commands may run

namespace {

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const std::string& bytes) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Padding is 0x80, then zeros up to 56 bytes mod 64, then the bit length as a big-endian 64-bit
  // number. Three bytes pad to one 64-byte block.
  std::string m = bytes;
  const uint64_t bits = uint64_t(bytes.size()) * 8;
  m += char(0x80);
  while (m.size() % 64 != 56) m += char(0);
  for (int i = 7; i >= 0; --i) m += char((bits >> (i * 8)) & 0xff);
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t w[64];
    // The message words are read big-endian.
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(uint8_t(m[block + 4 * i])) << 24 | uint32_t(uint8_t(m[block + 4 * i + 1])) << 16 |
             uint32_t(uint8_t(m[block + 4 * i + 2])) << 8 | uint32_t(uint8_t(m[block + 4 * i + 3]));
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Each state word gives eight hex digits, high nibble first.
  for (uint32_t word : h)
    for (int i = 28; i >= 0; i -= 4) out += kHex[(word >> i) & 0xf];
  return out;
}

// Two passes: the first measures the UTF-8 length, the second fills the buffer; null gives an
// empty string.
std::string UTF8Text(CFStringRef string) {
  if (string == nullptr) return std::string();
  const CFIndex length = CFStringGetLength(string);
  CFIndex bytes = 0;
  CFStringGetBytes(string, CFRange{0, length}, kCFStringEncodingUTF8, 0, false, nullptr, 0, &bytes);
  std::string out(size_t(bytes), '\0');
  CFStringGetBytes(string, CFRange{0, length}, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(out.data()),
                   bytes, nullptr);
  return out;
}

// What decides what a command does: its action, its destination and its text.
std::string CommandDigest(CFDictionaryRef command) {
  // The fields are joined with NUL separators, so ("ab","c") and ("a","bc") hash differently; a
  // missing or non-string field counts as empty.
  std::string what;
  for (const char* key : {"action", "output", "text"}) {
    what += UTF8Text(StringValue(command, key));
    what += '\0';
  }
  return Sha256Hex(what);
}

// Keys of a project's entry in the remembered answers.
const char kAnswerAllowed[] = "Allowed";
const char kAnswerCommands[] = "Commands";

CFMutableDictionaryRef NewDictionary() {
  return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

CFTypeRef ValueOf(CFTypeRef dictionary, const char* key) {
  return IsDictionary(dictionary) ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(dictionary),
                                                         CFStringMakeConstantUTF8(key))
                                  : nullptr;
}

bool SameString(CFTypeRef a, CFTypeRef b) {
  return IsString(a) && IsString(b) &&
         CFStringCompare(static_cast<CFStringRef>(a), static_cast<CFStringRef>(b), 0) == kCFCompareEqualTo;
}

}  // namespace

Boolean CodeSenseMayRunCommands(const FSRef& library, CFDictionaryRef commands) {
  // An invalid reference allows running, and a path that cannot be resolved refuses it.
  if (!FSValidFSRef(library)) return true;
  const std::string path = PathOf(library);
  if (path.empty()) return false;
  // The application's and the user's own libraries are trusted; a project's
  // ("project.macros.plist" in its bundle) is not until the user says so.
  std::string leaf = path.substr(path.rfind('/') + 1);
  // Only files whose name before the first dot is "project" are asked about.
  if (leaf.substr(0, leaf.find('.')) != "project") return true;
  // Answers are keyed by the library's full path.
  Owned key(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
  CFTypeRef stored = AppPrefs != nullptr ? AppPrefs->GetTypeValue(kProjectMacrosAllowedKey) : nullptr;
  // The answers are copied so they can be edited, and the stored answers change only when written
  // back.
  CFMutableDictionaryRef answers =
      stored != nullptr && CFGetTypeID(stored) == CFDictionaryGetTypeID()
          ? CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(stored))
          : NewDictionary();
  if (stored != nullptr) CFRelease(stored);
  // The library's commands as they would run now, each with its digest.
  Owned ownRead(commands == nullptr ? CFPreferencesLoadPropertyList(library) : nullptr);
  if (commands == nullptr && IsDictionary(ownRead.cf)) commands = static_cast<CFDictionaryRef>(ownRead.cf);
  CFMutableDictionaryRef digestsOf = NewDictionary();
  Owned digests(digestsOf);
  std::vector<std::pair<CFStringRef, CFDictionaryRef>> current;
  if (commands != nullptr) {
    const CFIndex count = CFDictionaryGetCount(commands);
    std::vector<const void*> names(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(commands, names.data(), values.data());
    for (CFIndex i = 0; i < count; ++i) {
      // Entries without a string name or a dictionary value are skipped and get no digest.
      if (!IsString(names[size_t(i)]) || !IsDictionary(values[size_t(i)])) continue;
      auto name = static_cast<CFStringRef>(names[size_t(i)]);
      auto command = static_cast<CFDictionaryRef>(values[size_t(i)]);
      Owned digest(CFStringCreateWithCString(nullptr, CommandDigest(command).c_str(), kCFStringEncodingUTF8));
      CFDictionarySetValue(digestsOf, name, digest.cf);
      current.emplace_back(name, command);
    }
  }
  // A refusal holds whatever the commands become. An Allow holds for the
  // commands it was given for: a command that is new or changed since
  // (a pull of a shared project, an archive unpacked over it) is asked about.
  CFTypeRef known = key.cf != nullptr ? CFDictionaryGetValue(answers, key.cf) : nullptr;
  // A stored refusal refuses again without asking.
  if (known == kCFBooleanFalse) {
    CFRelease(answers);
    return false;
  }
  std::vector<std::pair<CFStringRef, CFDictionaryRef>> changed;
  bool askedBefore = false;
  if (IsDictionary(known)) {
    CFTypeRef before = ValueOf(known, kAnswerCommands);
    // An Allow counts only if its digest table is there; an entry without one is asked about as a
    // new project.
    askedBefore = ValueOf(known, kAnswerAllowed) == kCFBooleanTrue && IsDictionary(before);
    if (askedBefore)
      for (const auto& [name, command] : current) {
        // A command whose digest differs, or that had none before, counts as changed; commands
        // removed since then do not.
        if (!SameString(CFDictionaryGetValue(static_cast<CFDictionaryRef>(before), name),
                        CFDictionaryGetValue(digestsOf, name)))
          changed.emplace_back(name, command);
      }
    // Allowed before with nothing changed: runs are allowed without a dialog, and the stored
    // answer stays.
    if (askedBefore && changed.empty()) {
      CFRelease(answers);
      return true;
    }
  } else if (known == kCFBooleanTrue) {
    // Allowed by an earlier version, which kept no commands: asked again,
    // all of them shown.
    askedBefore = true;
    changed = current;
  }
  // Don't Allow is the default and the answer to Escape.
  AlertStdCFStringAlertParamRec param{};
  GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
  param.movable = true;
  param.helpButton = false;
  Owned allow(CFStringCreateWithCString(nullptr, "Allow", kCFStringEncodingUTF8));
  Owned deny(CFStringCreateWithCString(nullptr, "Don't Allow", kCFStringEncodingUTF8));
  param.defaultText = allow.str();
  param.cancelText = deny.str();
  param.otherText = nullptr;
  param.defaultButton = kAlertStdAlertCancelButton;
  param.cancelButton = kAlertStdAlertCancelButton;
  Owned question(CFStringCreateWithCString(nullptr, kProjectMacrosQuestion, kCFStringEncodingUTF8));
  // The project is the part of the path before "/Contents/Resources/", and its last component
  // names it. Without that part, the whole path is used and the name is the file's.
  const std::string project = path.substr(0, path.find("/Contents/Resources/"));
  const std::string projectName = project.substr(project.rfind('/') + 1);
  std::string more;
  if (askedBefore) {
    more = "The commands of \"" + projectName + "\" changed since you allowed them:\n";
    size_t shown = 0;
    for (const auto& [name, command] : changed) {
      // At most eight changed commands are listed, each text cut to 160 bytes with line breaks and
      // tabs as spaces. With 11 changed, the ninth line reads "and 3 more".
      if (++shown > 8) {
        more += "and " + std::to_string(changed.size() - 8) + " more\n";
        break;
      }
      std::string text = UTF8Text(StringValue(command, "text"));
      if (text.size() > 160) text = text.substr(0, 160) + "...";
      for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      more += UTF8Text(name) + ": " + text + "\n";
    }
    more += "Allow them only when you trust where the change came from.";
  } else {
    more = "The macros and commands of \"" + projectName +
           "\" run shell commands with your rights. Allow them only when you trust where the project came from. "
           "The answer is remembered for this project until its commands change.";
  }
  Owned explanation(CFStringCreateWithCString(nullptr, more.c_str(), kCFStringEncodingUTF8));
  DialogRef alert = nullptr;
  // item stays Don't Allow when the alert cannot be made, so a failed alert refuses.
  DialogItemIndex item = kAlertStdAlertCancelButton;
  if (CreateStandardAlert(kAlertCautionAlert, question.str(), explanation.str(), &param, &alert) == noErr)
    RunStandardAlert(alert, nullptr, &item);
  const Boolean allowed = item == kAlertStdAlertOKButton;
  // An Allow stores the digests it was given for; a refusal stores false, which then holds
  // whatever the commands become.
  if (key.cf != nullptr && AppPrefs != nullptr) {
    if (allowed) {
      CFMutableDictionaryRef entry = NewDictionary();
      CFDictionarySetValue(entry, CFStringMakeConstantUTF8(kAnswerAllowed), kCFBooleanTrue);
      CFDictionarySetValue(entry, CFStringMakeConstantUTF8(kAnswerCommands), digestsOf);
      CFDictionarySetValue(answers, key.cf, entry);
      CFRelease(entry);
    } else {
      CFDictionarySetValue(answers, key.cf, kCFBooleanFalse);
    }
    AppPrefs->SetTypeValue(kProjectMacrosAllowedKey, answers);
    AppPrefs->Synchronize();
  }
  CFRelease(answers);
  return allowed;
}



namespace {

// Calls visit(file, name, its commands) for each loaded library the language
// accepts whose file is there, in search order, until visit returns true.
template <typename Visit>
void ForEachAcceptedLibrary(TCodeSenseLibrary& self, Visit visit) {
  if (self.libraries == nullptr || self.commands == nullptr) return;
  for (CFIndex i = 0; i < CFArrayGetCount(self.libraries); ++i) {
    const FSRef entry = *static_cast<const FSRef*>(CFArrayGetValueAtIndex(self.libraries, i));
    if (!FSRefExists(entry)) continue;
    Owned library(CreateLibraryName(entry));
    // Acceptance goes by the library's name, converted to a short Pascal string.
    if (library.cf == nullptr || !self.AcceptLibrary(Str63(PCFSTR(library.str())))) continue;
    CFTypeRef dictionary = CFDictionaryGetValue(self.commands, library.cf);
    if (!IsDictionary(dictionary)) continue;
    if (visit(entry, library.str(), static_cast<CFDictionaryRef>(dictionary))) return;
  }
}

}  // namespace

// where is cleared first, so it stays zeroed when nothing is found; the first accepted library
// with a dictionary under the name wins.
CFDictionaryRef TCodeSenseLibrary::FindCommandIn(const Str255& name, FSRef* where) {
  if (where != nullptr) *where = FSRef{};
  if (libraries == nullptr || commands == nullptr) return nullptr;
  Owned key(CreateFromShort(name));
  CFDictionaryRef found = nullptr;
  ForEachAcceptedLibrary(*this, [&](const FSRef& entry, CFStringRef, CFDictionaryRef dictionary) {
    CFTypeRef command = CFDictionaryGetValue(dictionary, key.cf);
    if (!IsDictionary(command)) return false;
    if (where != nullptr) *where = entry;
    found = static_cast<CFDictionaryRef>(command);
    return true;
  });
  return found;
}

// Takes the first match in search order, and the caller frees the result with ReleaseMacro. A
// missing public name falls back to the command name, and text stays null when absent.
MacroDataPtr TCodeSenseLibrary::GetCommandData(const Str63& name) {
  CFDictionaryRef command = FindCommand(name);
  if (command == nullptr) return nullptr;
  auto* macro = new MacroData();
  macro->commandName = name;
  CFStringRef publicName = StringValue(command, "public-name");
  macro->publicName = publicName ? Str63(PCFSTR(publicName)) : name;
  if (CFStringRef action = StringValue(command, "action")) macro->action = Str31(PCFSTR(action));
  if (CFStringRef output = StringValue(command, "output")) macro->output = Str31(PCFSTR(output));
  CFStringRef text = StringValue(command, "text");
  macro->text = text ? CFStringCreateMutableCopy(nullptr, 0, text) : nullptr;
  return macro;
}

Str255 TCodeSenseLibrary::GetUniqueCommand() {
  auto used = [&](const Str255& candidate) {
    if (commands == nullptr) return false;
    Owned key(CreateFromShort(candidate));
    const CFIndex count = CFDictionaryGetCount(commands);
    std::vector<const void*> values(size_t(count > 0 ? count : 0));
    CFDictionaryGetKeysAndValues(commands, nullptr, values.data());
    for (const void* library : values)
      if (IsDictionary(library) && CFDictionaryContainsKey(static_cast<CFDictionaryRef>(library), key.cf))
        return true;
    return false;
  };
  Str255 candidate("????");
  for (SInt32 n = 1; used(candidate); ++n) candidate = Str255("????_") + NStr(n);
  return candidate;
}

// Removes the command only from the named library, and nothing is saved here.
void TCodeSenseLibrary::RemoveCommand(const Str63& name, const Str63& library) {
  if (commands == nullptr) return;
  Owned key(CreateFromShort(library));
  CFTypeRef dictionary = CFDictionaryGetValue(commands, key.cf);
  if (!IsDictionary(dictionary)) return;
  Owned command(CreateFromShort(name));
  CFDictionaryRemoveValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(dictionary)), command.cf);
}

// Replaces any command of the same name in that library, stores action and output lower-cased, and
// then saves every library through Save.
void TCodeSenseLibrary::SaveCommand(MacroDataPtr macro, const Str63& library) {
  if (macro == nullptr || commands == nullptr) return;
  Owned key(CreateFromShort(library));
  CFTypeRef dictionary = CFDictionaryGetValue(commands, key.cf);
  if (!IsDictionary(dictionary)) return;
  // The caller owns the returned string.
  auto lower = [](ConstStringPtr s) {
    CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
    CFStringAppendPascalString(m, s, kCFStringEncodingMacRoman);
    CFStringLowercase(m, nullptr);
    return m;
  };
  Owned text(macro->text ? CFStringCreateCopy(nullptr, macro->text) : CFStringCreateWithCString(nullptr, "", 0));
  Owned title(CreateFromShort(macro->publicName));
  Owned action(lower(macro->action));
  Owned output(lower(macro->output));
  Owned command(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  auto* entry = static_cast<CFMutableDictionaryRef>(const_cast<void*>(command.cf));
  CFDictionarySetValue(entry, CFStringMakeConstantUTF8("text"), text.cf);
  CFDictionarySetValue(entry, CFStringMakeConstantUTF8("public-name"), title.cf);
  CFDictionarySetValue(entry, CFStringMakeConstantUTF8("action"), action.cf);
  CFDictionarySetValue(entry, CFStringMakeConstantUTF8("output"), output.cf);
  Owned name(CreateFromShort(macro->commandName));
  CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(dictionary)), name.cf, command.cf);
  Save();
}

// ---------------------------------------------------------------------------
// The command menu

namespace {

struct MenuBuild {
  MenuRef menu;
};

// Each command becomes an item titled with its public name, or with its key. The key is stored as
// a Pascal-string property (length byte plus text) so the item can find its command. The first 255
// characters of the text become the item's help tag.
void MacroMenuApplierFunction(const void* key, const void* value, void* context) {
  if (!IsDictionary(value) || !IsString(key)) return;
  MenuRef menu = static_cast<MenuBuild*>(context)->menu;
  auto name = static_cast<CFStringRef>(key);
  auto command = static_cast<CFDictionaryRef>(value);
  CFStringRef title = StringValue(command, "public-name");
  // An item that cannot be added gets no property and no tag.
  if (AppendMenuItemTextWithCFString(menu, title ? title : name, 0, kHICommandInsertMacro, nullptr) != noErr) return;
  const MenuItemIndex item = CountMenuItems(menu);
  const Str255 property = PCFSTR(name);
  unsigned char bytes[256] = {0};
  std::memcpy(bytes, property.data(), size_t(property.len()) + 1);
  SetMenuItemProperty(menu, item, 0, 0, sizeof bytes, bytes);
  if (CFStringRef text = StringValue(command, "text")) {
    Owned tag(CFStringCreateWithSubstring(nullptr, text, CFRangeMake(0, std::min<CFIndex>(255, CFStringGetLength(text)))));
    HMHelpContentRec content{};
    content.version = kMacHelpVersion;
    content.tagSide = kHMDefaultSide;
    content.content[kHMMinimumContentIndex].contentType = kHMCFStringContent;
    content.content[kHMMinimumContentIndex].u.tagCFString = tag.str();
    content.content[kHMMaximumContentIndex].contentType = kHMNoContent;
    HMSetMenuItemHelpContent(menu, item, &content);
  }
}

// Only dictionary entries count as commands.
CFIndex CountCommands(CFDictionaryRef dictionary) {
  const CFIndex count = CFDictionaryGetCount(dictionary);
  std::vector<const void*> values(size_t(count > 0 ? count : 0));
  CFDictionaryGetKeysAndValues(dictionary, nullptr, values.data());
  CFIndex commands = 0;
  for (const void* value : values) commands += IsDictionary(value) ? 1 : 0;
  return commands;
}

}  // namespace

// Builds one section per accepted library that has commands, each after a separator and a header
// with the library's name, in search order. The visitor always returns false, so every library is
// visited. Returns null when the menu cannot be made.
MenuRef TCodeSenseLibrary::BuildMenu() {
  MenuRef menu = nullptr;
  if (CreateNewMenu(0, 0x20, &menu) != noErr) return nullptr;
  SetContextualMenuFont(menu);
  ForEachAcceptedLibrary(*this, [&](const FSRef&, CFStringRef library, CFDictionaryRef dictionary) {
    if (CountCommands(dictionary) == 0) return false;
    AppendMenuItemTextWithCFString(menu, CFStringMakeConstantUTF8(""), kMenuItemAttrSeparator, 0, nullptr);
    AppendMenuItemTextWithCFString(menu, library, kMenuItemAttrSectionHeader, 0, nullptr);
    MenuBuild build{menu};
    CFDictionaryApplyFunction(dictionary, MacroMenuApplierFunction, &build);
    return false;
  });
  return menu;
}
