/*
 * Runs FTP listings, downloads and uploads over CFNetwork streams scheduled on the current run
 * loop, and builds the compact listing entries and the texts and icons shown for them. Each
 * TFTPStream registers under a new handle when constructed. DirectoryListing, Download or Upload
 * then opens its streams, whose callbacks pass every event through BeforeEvent and AfterEvent into
 * ListingEvent, DownloadEvent or UploadEvent. Those report through Notify and finish with End. End
 * and every failed start call Release, which unregisters the stream, closes everything and deletes
 * the object at once or, inside a callback, when the event returns. Listing entries are
 * variable-length blocks that refer to their folder URL by a number into a table kept for the
 * whole process.
 */
#include "TFTPUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ApplicationFramework.h"
#include "CFDate.h"
#include "CFDateFormatter.h"
#include "CFNumber.h"
#include "CFRunLoop.h"
#include "CFStream.h"
#include "CFString.h"
#include "EditorUtilities.h"
#include "PreferenceUtilities.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "SCDynamicStore.h"

namespace {

// Maps each handle to its live stream. Entries are added by the constructor and erased by Release,
// and the map itself is never destroyed.
std::map<FTPStreamHandle, TFTPStream*>& Streams() {
  static auto* streams = new std::map<FTPStreamHandle, TFTPStream*>();
  return *streams;
}
// Handles are pre-incremented, so the first is 1 and 0 is never a stream's handle.
FTPStreamHandle gNextHandle = 0;

constexpr CFOptionFlags kAllEvents = kCFStreamEventOpenCompleted | kCFStreamEventHasBytesAvailable |
                                     kCFStreamEventCanAcceptBytes | kCFStreamEventErrorOccurred |
                                     kCFStreamEventEndEncountered;

constexpr CFStreamError kNoError{0, 0};

// The read and the write stream, driven alike: each step has one name for both.
Boolean SetClient(CFReadStreamRef stream, CFOptionFlags events, CFReadStreamClientCallBack callback,
                  CFStreamClientContext* context) {
  return CFReadStreamSetClient(stream, events, callback, context);
}
Boolean SetClient(CFWriteStreamRef stream, CFOptionFlags events, CFWriteStreamClientCallBack callback,
                  CFStreamClientContext* context) {
  return CFWriteStreamSetClient(stream, events, callback, context);
}
void Schedule(CFReadStreamRef stream) {
  CFReadStreamScheduleWithRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
}
void Schedule(CFWriteStreamRef stream) {
  CFWriteStreamScheduleWithRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
}
void Unschedule(CFReadStreamRef stream) {
  CFReadStreamUnscheduleFromRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
}
void Unschedule(CFWriteStreamRef stream) {
  CFWriteStreamUnscheduleFromRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
}
void SetFlag(CFReadStreamRef stream, CFStringRef key) { CFReadStreamSetProperty(stream, key, kCFBooleanTrue); }
void SetFlag(CFWriteStreamRef stream, CFStringRef key) { CFWriteStreamSetProperty(stream, key, kCFBooleanTrue); }
Boolean Open(CFReadStreamRef stream) { return CFReadStreamOpen(stream); }
Boolean Open(CFWriteStreamRef stream) { return CFWriteStreamOpen(stream); }
void Close(CFReadStreamRef stream) { CFReadStreamClose(stream); }
void Close(CFWriteStreamRef stream) { CFWriteStreamClose(stream); }

// A stream of this run loop taken down: no event comes to its client any more.
template <typename Stream>
void Shut(Stream& stream) {
  if (stream == nullptr) return;
  Unschedule(stream);
  SetClient(stream, 0, nullptr, nullptr);
  Close(stream);
  CFRelease(stream);
  stream = nullptr;
}

std::string UTF8(CFStringRef s) {
  if (s == nullptr) return "";
  CFIndex n = CFStringGetLength(s);
  CFIndex max = CFStringGetMaximumSizeForEncoding(n, kCFStringEncodingUTF8) + 1;
  std::string out(size_t(max), '\0');
  // A failed conversion gives an empty string rather than a partial one.
  if (!CFStringGetCString(s, out.data(), max, kCFStringEncodingUTF8)) return "";
  out.resize(strlen(out.c_str()));
  return out;
}

CFStringRef CreateUTF8(const std::string& s) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()),
                                 kCFStringEncodingUTF8, false);
}

std::string ShortText(const Str255& s) { return std::string(reinterpret_cast<const char*>(s.s + 1), size_t(s.len())); }

// The last "/"-separated name of a URL's text, its escapes decoded as the
// URL itself decodes them ("" for a folder URL or a text that is no URL).
std::string LastName(CFStringRef url) {
  std::string text = UTF8(url);
  if (text.empty() || text.back() == '/') return "";
  CFURLRef address = FTPCreateURL(url);
  if (address == nullptr) return "";
  CFStringRef name = CFURLCopyLastPathComponent(address);
  CFRelease(address);
  std::string out = UTF8(name);
  if (name != nullptr) CFRelease(name);
  return out;
}

SInt64 NumberValue(CFTypeRef v, bool* ok) {
  SInt64 n = 0;
  *ok = v != nullptr && CFGetTypeID(v) == CFNumberGetTypeID() &&
        CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &n);
  return n;
}

Str255 ASCIIShort(CFStringRef s) {
  std::string text = UTF8(s);
  std::string ascii;
  for (unsigned char c : text) ascii += c < 0x80 ? char(c) : '?';
  return Str255(ascii);
}

// The BSD number of a local file error (the numbers stream errors carry).
SInt32 LocalErrno(int e) {
  // Errors not listed are passed through unchanged.
  switch (e) {
    case EDQUOT: return 69;
    case ENAMETOOLONG: return 63;
    case ELOOP: return 62;
    case ENOTEMPTY: return 66;
    default: return e;
  }
}

}  // namespace

// --- Strings and URLs ---------------------------------------------------------------------

Str255 FTPShortString(CFStringRef text) { return ShortUTF8(UTF8(text)); }

CFStringRef FTPCreateString(const Str255& text) {
  CFStringRef s = CreateUTF8(ShortText(text));
  if (s == nullptr)
    s = CFStringCreateWithBytes(nullptr, text.s + 1, text.len(), kCFStringEncodingMacRoman, false);
  return s;
}

CFURLRef FTPCreateURL(CFStringRef text) {
  std::string s = UTF8(text);
  if (s.size() < 6 || strncasecmp(s.c_str(), "ftp://", 6) != 0) return nullptr;
  size_t slash = s.find('/', 6);
  std::string out = s.substr(0, slash);
  // A host part containing a blank, a quote or another character that cannot appear in a URL is
  // refused outright, not escaped.
  if (out.find_first_of(" \"<>\\^`{|}\r\n") != std::string::npos) return nullptr;
  if (slash != std::string::npos) {
    static const char* hex = "0123456789ABCDEF";
    for (size_t i = slash; i < s.size(); ++i) {
      unsigned char c = s[i];
      bool escape = c == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0;
      if (escape || isalnum(c) || strchr("/-._~!$&'()*+,=:@", c) != nullptr) {
        out += char(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
  } else {
    out += '/';
  }
  CFStringRef encoded = CreateUTF8(out);
  if (encoded == nullptr) return nullptr;
  CFURLRef url = CFURLCreateWithString(nullptr, encoded, nullptr);
  CFRelease(encoded);
  return url;
}

namespace {

// A stream to or from the server at that address; nil for an address that is none.
template <typename Stream>
Stream CreateServerStream(CFStringRef url, Stream (*create)(CFAllocatorRef, CFURLRef)) {
  // The caller owns the returned stream. A text that FTPCreateURL refuses gives nil.
  CFURLRef address = FTPCreateURL(url);
  if (address == nullptr) return nullptr;
  Stream stream = create(nullptr, address);
  CFRelease(address);
  return stream;
}

}  // namespace

// Only "%" is escaped, so a name that holds "%2F" stays a single name: "50%" becomes "50%25".
std::string FTPURLName(const std::string& name) { return ReplaceCharacter(name, '%', "%25"); }

std::string FTPShownDestination(const std::string& folder, const std::string& name) {
  std::string shown;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (folder.compare(i, 3, "%20") == 0) {
      shown += ' ';
      i += 2;
    } else {
      shown += folder[i];
    }
  }
  if (!shown.empty() && shown.back() != '/') shown += '/';
  return shown + FTPURLName(name);
}

std::string FTPNameOfURLText(const std::string& text) { return PercentDecode(text); }

// --- Messages and icons ---------------------------------------------------------------------

Str255 GetStreamErrorString(CFStreamError error) {
  struct Row {
    CFIndex domain;
    SInt32 error;
    const char* message;
  };
  static const Row rows[] = {
      {12, 7, "Internet Off"},
      {6, 404, "FTP: Resource not found (404)"},
      {6, 530, "FTP: Login denied (530)"},
      {6, 550, "FTP: Access denied (550)"},
      {1, 32, "Connection broke"},
      {1, 50, "Network is down"},
      {1, 51, "Network is unreachable"},
      {1, 52, "Network dropped connection"},
      {1, 54, "Connection reset"},
      {1, 57, "Internet Disconnected"},
      {1, 60, "Operation timed out"},
      {1, 61, "Connection refused"},
      // Failures this system's transfers give besides those.
      {12, 8, "Server not found"},
      {6, 451, "FTP: The server could not store the file (451)"},
      {6, 552, "FTP: The server has no room for the file (552)"},
      {6, 553, "FTP: File name not allowed (553)"},
      {6, 421, "FTP: Service not available (421)"},
      {1, 2, "No such file or folder"},
      {1, 13, "Permission denied"},
      {1, 28, "The disk is full"},
      {1, 65, "No route to host"},
      {kFTPStreamErrorDomain, kFTPErrorUnreadableListing, "The server's folder listing cannot be read"},
      {kFTPStreamErrorDomain, kFTPErrorListingTooLarge, "The server's folder listing is too large to show"},
  };
  // A match needs both the domain and the code. Anything else is shown by its numbers, as in
  // "Unknown 999.1".
  for (const Row& r : rows)
    if (r.domain == error.domain && r.error == error.error) return Str255(r.message);
  return Str255(std::string("Unknown ") + std::to_string(error.error) + "." + std::to_string(error.domain));
}

bool FTPListingTooLarge(CFStreamError error) {
  return error.domain == kFTPStreamErrorDomain && error.error == kFTPErrorListingTooLarge;
}

namespace {

// 1000000 as "1,000,000".
std::string Grouped(SInt64 n) {
  std::string digits = std::to_string(n), out;
  // Puts a comma before each digit that has a multiple of three digits after it. For "1000000" (7
  // digits), commas go before index 1 and index 4, giving "1,000,000".
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string FTPListingTooLargeMessage(const std::string& folderPath) {
  // The byte limit is shown in whole MB, shifted down by 20 bits and so rounded down.
  return "The folder \"" + folderPath + "\" holds more than " + Grouped(kFTPListingMostEntries) + " entries or " +
         Grouped(kFTPListingMostBytes >> 20) + " MB of listing: it was not listed.";
}

CFStringRef FTPDateText(CFDateRef date) {
  static CFDateFormatterRef dateFormat = nullptr, timeFormat = nullptr;
  // Both formatters are made once, with the locale current at the first call, and kept for every
  // later call.
  if (dateFormat == nullptr) {
    CFLocaleRef locale = CFLocaleCopyCurrent();
    dateFormat = CFDateFormatterCreate(nullptr, locale, kCFDateFormatterShortStyle, kCFDateFormatterNoStyle);
    timeFormat = CFDateFormatterCreate(nullptr, locale, kCFDateFormatterNoStyle, kCFDateFormatterShortStyle);
    if (locale != nullptr) CFRelease(locale);
  }
  CFAbsoluteTime at = CFDateGetAbsoluteTime(date);
  CFStringRef d = CFDateFormatterCreateStringWithAbsoluteTime(nullptr, dateFormat, at);
  CFStringRef t = CFDateFormatterCreateStringWithAbsoluteTime(nullptr, timeFormat, at);
  // The caller owns the result: the short date, a blank, then the short time.
  CFMutableStringRef out = CFStringCreateMutable(nullptr, 0);
  if (d != nullptr) CFStringAppend(out, d);
  CFStringAppendCString(out, " ", kCFStringEncodingUTF8);
  if (t != nullptr) CFStringAppend(out, t);
  if (d != nullptr) CFRelease(d);
  if (t != nullptr) CFRelease(t);
  return out;
}

std::string FTPAmountText(SInt64 done, SInt64 total) {
  char text[96];
  // The unit depends on the total. Done 524288 of total 2097152 gives "0.5 of 2.0 MB", and 200 of
  // 500 gives "200 of 500 bytes".
  if (total >= 1048576) {
    std::snprintf(text, sizeof text, "%.1f of %.1f MB", double(done) / 1048576.0, double(total) / 1048576.0);
  } else if (total >= 1024) {
    std::snprintf(text, sizeof text, "%.1f of %.1f KB", double(done) / 1024.0, double(total) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%lld of %lld bytes", static_cast<long long>(done), static_cast<long long>(total));
  }
  return text;
}

std::string FTPSentence(const std::string& text) {
  // An empty text stays empty, and a text that already ends in "." is returned as it is.
  if (text.empty() || text.back() == '.') return text;
  return text + ".";
}

bool FTPConnectionLost(CFStreamError error) {
  // Only these POSIX errors, plus FTP 421 and 426, count as a lost connection.
  // GetTransferErrorString then describes the failure by how much was moved.
  if (error.domain == kCFStreamErrorDomainPOSIX)
    return error.error == 32 || error.error == 50 || error.error == 51 || error.error == 52 || error.error == 54 ||
           error.error == 57 || error.error == 60;
  return error.domain == kCFStreamErrorDomainFTP && (error.error == 421 || error.error == 426);
}

SInt64 FTPBytesMoved(TFTPStream* stream) {
  if (stream == nullptr) return 0;
  SInt64 moved = stream->fTransferred;
  if (stream->fConnection.upload && stream->fWriteStream != nullptr) {
    // What the server took, not what waits in the stream's buffer.
    CFTypeRef sent = CFWriteStreamCopyProperty(stream->fWriteStream, kCFStreamPropertyFTPBytesSent);
    bool ok = false;
    SInt64 n = NumberValue(sent, &ok);
    // The server's count is used only when it is between 0 and the bytes already read from the
    // file. Otherwise the local count stands.
    if (ok && n >= 0 && n <= moved) moved = n;
    if (sent != nullptr) CFRelease(sent);
  }
  return moved;
}

bool FTPConnectionRefusedByServer(CFStreamError error, TFTPStream* stream) {
  // A 421 before the stream ever opened or logged in means the server refused the connection, not
  // that an open one dropped.
  return error.domain == kCFStreamErrorDomainFTP && error.error == 421 && (stream == nullptr || !stream->fOpened);
}

namespace {

// The server's line without its full stop ("421 Too many connections from the same IP address").
std::string ReplyText(const std::string& line) {
  std::string text = line;
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

Str255 GetTransferErrorString(CFStreamError error, TFTPStream* stream) {
  const std::string reply = stream != nullptr ? ReplyText(stream->fServerReply) : std::string();
  // The checks run in order, and the first that matches names the failure: refusal, then refused
  // replacement, then a lost connection after progress, then a refused store, then the generic
  // text.
  if (FTPConnectionRefusedByServer(error, stream))
    return Str255(ShortUTF8("The server refused another connection (" + (reply.empty() ? "421" : reply) + ")"));
  if (stream != nullptr && stream->fReplaceRefused)
    return Str255(ShortUTF8("The server stored the file but would not put it in place of the old one (" +
                            (reply.empty() ? std::to_string(error.error) : reply) + ")"));
  if (stream != nullptr && stream->fTotalSize > 0 && FTPConnectionLost(error))
    return Str255("The connection was lost after " + FTPAmountText(FTPBytesMoved(stream), stream->fTotalSize) + ".");
  // A store the server refused is named with the server's own words.
  if (stream != nullptr && stream->fConnection.upload && error.domain == kCFStreamErrorDomainFTP && !reply.empty() &&
      reply.compare(0, 3, std::to_string(error.error)) == 0)
    return Str255(ShortUTF8(FTPSentence(std::string(GetStreamErrorString(error).view())) + " The server said: \"" +
                            reply + "\""));
  return GetStreamErrorString(error);
}

std::string FTPUploadOutcome(TFTPStream* stream) {
  if (stream != nullptr && stream->fTargetRemoved)
    return "The server deleted its old copy of the file: the file is not on the server now.";
  return "The file on the server is unchanged.";
}

IconRef GetFTPListingIcon(FTPDirectoryListingPtr entry) {
  IconRef icon = nullptr;
  if (entry == nullptr) return nullptr;
  // Type 4 gets the folder icon, type 8 gets the icon for its extension, and every other type gets
  // the unknown-object icon. The caller releases the returned icon.
  if (entry->type == 4) {
    Err = GetIconRef(kOnSystemDisk, kSystemIconsCreator, kGenericFolderIcon, &icon);
  } else if (entry->type == 8) {
    const std::string name(entry->TextView(FTPDirectoryListing::kName));
    size_t dot = name.rfind('.');
    CFStringRef ext = CreateUTF8(dot == std::string::npos ? "" : name.substr(dot + 1));
    Err = GetIconRefFromTypeInfo(0, 0, ext, nullptr, kIconServicesNormalUsageFlag, &icon);
    if (ext != nullptr) CFRelease(ext);
  } else {
    Err = GetIconRef(kOnSystemDisk, kSystemIconsCreator, kUnknownFSObjectIcon, &icon);
  }
  return icon;
}

// --- Listing entries ------------------------------------------------------------------------------

namespace {

// An entry block is the 24-byte header, then a UInt32 folder number, then six texts, each one a
// length byte followed by that many bytes.
constexpr size_t kListingHeader = sizeof(FTPDirectoryListing);
static_assert(kListingHeader == 24, "a listing entry's numbers come first, then its folder and texts");
constexpr size_t kListingTexts = kListingHeader + sizeof(UInt32);

// The folder URLs of the entries made in this run, each kept once: an
// entry holds its folder's number. Main thread only, as all FTP is.
struct FolderURLs {
  // Number 0 is the empty URL. The table only grows, so a number handed out stays valid for the
  // rest of the run.
  std::vector<std::string> urls{std::string()};
  std::map<std::string, UInt32, std::less<>> numbers{{std::string(), 0}};
};
FolderURLs& Folders() {
  static auto* folders = new FolderURLs();
  return *folders;
}

UInt32 FolderNumber(std::string_view url) {
  FolderURLs& f = Folders();
  // A URL already in the table keeps its number, and a new one gets the next index: the first new
  // folder gets 1.
  if (auto it = f.numbers.find(url); it != f.numbers.end()) return it->second;
  const UInt32 number = UInt32(f.urls.size());
  f.urls.emplace_back(url);
  f.numbers.emplace(std::string(url), number);
  return number;
}

UInt32 FolderOf(const FTPDirectoryListing* entry) {
  UInt32 number = 0;
  // The folder number is read by byte copy from just after the header.
  std::memcpy(&number, reinterpret_cast<const UInt8*>(entry) + kListingHeader, sizeof number);
  return number;
}

// The last part of a URL as the entry's name gives it.
std::string URLTailOfName(std::string_view name, SInt32 type) {
  // Folder names end in "/": name "a%b" of type 4 gives "a%25b/".
  return FTPURLName(std::string(name)) + (type == 4 ? "/" : "");
}

}  // namespace

std::string_view FTPDirectoryListing::TextView(Text which) const {
  const auto* at = reinterpret_cast<const UInt8*>(this) + kListingTexts;
  // Skips the earlier texts by their length bytes, so text i starts after i length-prefixed texts.
  for (int i = 0; i < which; ++i) at += 1 + *at;
  return std::string_view(reinterpret_cast<const char*>(at + 1), *at);
}

const std::string& FTPDirectoryListing::FolderURL() const {
  const FolderURLs& f = Folders();
  const UInt32 number = FolderOf(this);
  // A number outside the table reads as the empty folder URL.
  return number < f.urls.size() ? f.urls[number] : f.urls[0];
}

Str255 FTPDirectoryListing::URL() const {
  const std::string_view tail = TextView(kURLTail);
  // An empty stored tail means the tail is the one derived from the name, so it is rebuilt here.
  // The result is cut to 255 bytes.
  const std::string url = FolderURL() + (tail.empty() ? URLTailOfName(TextView(kName), type) : std::string(tail));
  return Str255::FromBytes(url.data(), std::min<size_t>(url.size(), 255));
}

Str63 FTPDirectoryListing::parentName() const {
  const std::string& folder = FolderURL();
  std::string last;
  int components = 0;
  for (size_t pos = 0; pos < folder.size();) {
    size_t next = folder.find('/', pos);
    if (next == std::string::npos) next = folder.size();
    if (next > pos) {
      ++components;
      last = folder.substr(pos, next - pos);
    }
    pos = next + 1;
  }
  return components > 2 ? Str63::FromBytes(last.data(), std::min<size_t>(last.size(), 63)) : Str63("/");
}

FTPListingFields FTPDirectoryListing::Fields() const {
  FTPListingFields f;
  f.URL = URL();
  f.node = node;
  f.parentName = parentName();
  f.type = type;
  f.mode = mode;
  f.owner = owner();
  f.group = group();
  f.size = size;
  f.date = date();
  f.name = name();
  f.link = link();
  return f;
}

FTPDirectoryListing* FTPDirectoryListing::Create(const FTPListingFields& f) {
  // The URL: its folder (up to the last "/" before its end) and its last part.
  const std::string_view url = f.URL.view();
  const size_t cut = url.size() > 1 ? url.rfind('/', url.size() - 2) : std::string_view::npos;
  const std::string_view folder = cut == std::string_view::npos ? std::string_view() : url.substr(0, cut + 1);
  std::string_view tail = cut == std::string_view::npos ? url : url.substr(cut + 1);
  const std::string derived = URLTailOfName(f.name.view(), f.type);
  // A tail equal to the one derived from the name is not stored. For name "b" of type 4, the
  // derived tail is "b/", so "b/" is dropped and rebuilt on demand.
  if (tail == derived) tail = std::string_view();
  const std::string_view texts[kTexts] = {tail, f.owner.view(), f.group.view(), f.date.view(), f.name.view(),
                                          f.link.view()};
  size_t length = kListingTexts;
  for (std::string_view text : texts) length += 1 + text.size();
  // The block comes from NewPtr, is sized exactly to its texts, and is freed with DisposePtr. nil
  // is returned when allocation fails.
  auto* entry = reinterpret_cast<FTPDirectoryListing*>(NewPtr(Size(length)));
  if (entry == nullptr) return nullptr;
  entry->node = f.node;
  entry->type = f.type;
  entry->mode = f.mode;
  entry->length = UInt32(length);
  entry->size = f.size;
  const UInt32 number = FolderNumber(folder);
  auto* at = reinterpret_cast<UInt8*>(entry) + kListingHeader;
  std::memcpy(at, &number, sizeof number);
  at += sizeof number;
  for (std::string_view text : texts) {
    *at = UInt8(text.size());
    std::memcpy(at + 1, text.data(), text.size());
    at += 1 + text.size();
  }
  return entry;
}

FTPDirectoryListing* FTPDirectoryListing::Copy(const FTPDirectoryListing& entry) {
  // length covers the header and every text, so the copy is the whole block.
  auto* copy = reinterpret_cast<FTPDirectoryListing*>(NewPtr(Size(entry.length)));
  if (copy != nullptr) std::memcpy(copy, &entry, entry.length);
  return copy;
}

FTPDirectoryListing* FTPDirectoryListing::Read(const UInt8* bytes, size_t count) {
  // Checks outside bytes before trusting them: the stated length must fit in count, the folder
  // number must be one handed out in this run, and the six texts must end exactly at the stated
  // length.
  if (bytes == nullptr || count < kListingTexts) return nullptr;
  FTPDirectoryListing header;
  std::memcpy(&header, bytes, kListingHeader);
  if (header.length < kListingTexts || header.length > count) return nullptr;
  UInt32 folder = 0;
  std::memcpy(&folder, bytes + kListingHeader, sizeof folder);
  if (folder >= Folders().urls.size()) return nullptr;
  // The texts must fill the block exactly.
  size_t at = kListingTexts;
  for (int i = 0; i < kTexts; ++i) {
    if (at >= header.length) return nullptr;
    at += 1 + bytes[at];
  }
  if (at != header.length) return nullptr;
  auto* entry = reinterpret_cast<FTPDirectoryListing*>(NewPtr(Size(header.length)));
  if (entry != nullptr) std::memcpy(entry, bytes, header.length);
  return entry;
}

namespace {
// While this is set, the array's release callback leaves the entry blocks alone.
bool gTakingListings = false;  // entries leave the array without being freed
}  // namespace

// The array holds the blocks by pointer. Adding one does not copy it, and removing one frees it
// with DisposePtr unless it is being taken.
const void* RetainListingCallback(CFAllocatorRef, const void* value) { return value; }

void ReleaseListingCallback(CFAllocatorRef, const void* value) {
  if (value != nullptr && !gTakingListings) DisposePtr(static_cast<Ptr>(const_cast<void*>(value)));
}

// Ownership of every block passes to the caller, and the array is left empty.
std::vector<FTPDirectoryListingPtr> TFTPStream::TakeListings() {
  std::vector<FTPDirectoryListingPtr> entries;
  if (fListings == nullptr) return entries;
  const CFIndex count = CFArrayGetCount(fListings);
  entries.reserve(size_t(count));
  for (CFIndex i = 0; i < count; ++i)
    entries.push_back(static_cast<FTPDirectoryListingPtr>(const_cast<void*>(CFArrayGetValueAtIndex(fListings, i))));
  gTakingListings = true;
  CFArrayRemoveAllValues(fListings);
  gTakingListings = false;
  return entries;
}

// --- The stream ----------------------------------------------------------------------------------

TFTPStream::TFTPStream() : fHandle(++gNextHandle) { Streams()[fHandle] = this; }

TFTPStream::~TFTPStream() = default;

TFTPStream* TFTPStream::FromHandle(FTPStreamHandle handle) {
  auto it = Streams().find(handle);
  // A released stream is no longer in the map, so its old handle gives nil.
  return it == Streams().end() ? nullptr : it->second;
}

void TFTPStream::TerminateHandle(FTPStreamHandle handle) {
  if (TFTPStream* s = FromHandle(handle)) s->Terminate();
}

void TFTPStream::SetCallback(FTPStreamNotificationCallback callback, void* userData) {
  fCallback = callback;
  fUserData = userData;
}

void TFTPStream::HandleNotification(SInt16 kind, float ratio, CFStreamError error) {
  if (fCallback != nullptr) fCallback(kind, ratio, error, this, fUserData);
}

void TFTPStream::Terminate() { Release(); }

// The range is used as a pair: the location is the bytes moved and the length is the total size.
CFRange TFTPStream::GetTransferRatio() { return CFRangeMake(CFIndex(fTransferred), CFIndex(fTotalSize)); }

Str255 TFTPStream::GetFileRatioString() {
  Str255 text = GetMemoryString(SInt32(fTransferred));
  // The total is capped at INT32_MAX before it is formatted.
  std::string s = ShortText(text) + " of " + ShortText(GetMemoryString(SInt32(std::min<SInt64>(fTotalSize, INT32_MAX))));
  return Str255(s);
}

void TFTPStream::SetUserNamePassword(CFTypeRef stream, CFStringRef user, CFStringRef password) {
  // Without a user name nothing is set. The password is set only after the user name was accepted.
  if (stream == nullptr || user == nullptr || CFStringGetLength(user) == 0) return;
  bool read = CFGetTypeID(stream) == CFReadStreamGetTypeID();
  auto set = [&](CFStringRef key, CFTypeRef value) {
    return read ? CFReadStreamSetProperty((CFReadStreamRef)stream, key, value)
                : CFWriteStreamSetProperty((CFWriteStreamRef)stream, key, value);
  };
  if (set(kCFStreamPropertyFTPUserName, user) && password != nullptr) set(kCFStreamPropertyFTPPassword, password);
}

void TFTPStream::SetFTPProxy(CFTypeRef stream, CFDictionaryRef& proxies) {
  // Fetches the system proxy settings again each time, replacing any held from before. They are
  // kept until Detach.
  if (proxies != nullptr) CFRelease(proxies);
  proxies = SCDynamicStoreCopyProxies(nullptr);
  Boolean passive = true;
  if (proxies != nullptr) {
    bool ok = false;
    SInt64 v = NumberValue(CFDictionaryGetValue(proxies, kSCPropNetProxiesFTPPassive), &ok);
    // Passive mode stays on unless the system setting exists and is below 1.
    if (ok && v < 1) passive = false;
  }
  if (stream == nullptr) return;
  bool read = CFGetTypeID(stream) == CFReadStreamGetTypeID();
  auto set = [&](CFStringRef key, CFTypeRef value) {
    if (read)
      CFReadStreamSetProperty((CFReadStreamRef)stream, key, value);
    else
      CFWriteStreamSetProperty((CFWriteStreamRef)stream, key, value);
  };
  if (proxies != nullptr) set(kCFStreamPropertyFTPProxy, proxies);
  set(kCFStreamPropertyFTPUsePassiveMode, passive ? kCFBooleanTrue : kCFBooleanFalse);
  set(kCFStreamPropertyFTPAttemptPersistentConnection, fPersistent ? kCFBooleanTrue : kCFBooleanFalse);
}

FTPDirectoryListingPtr TFTPStream::NewDirectoryListing(CFDictionaryRef entry) {
  FTPListingFields fields;
  FTPListingFields* rec = &fields;
  // A missing dictionary still gives an entry, built from default fields.
  if (entry == nullptr) return FTPDirectoryListing::Create(fields);
  bool ok = false;
  SInt64 type = NumberValue(CFDictionaryGetValue(entry, kCFFTPResourceType), &ok);
  // The mode is read only when the type is present.
  if (ok) {
    rec->type = SInt32(type);
    SInt64 mode = NumberValue(CFDictionaryGetValue(entry, kCFFTPResourceMode), &ok);
    if (ok) rec->mode = SInt32(mode);
  }
  auto string = [&](CFStringRef key) -> CFStringRef {
    CFTypeRef v = CFDictionaryGetValue(entry, key);
    return (v != nullptr && CFGetTypeID(v) == CFStringGetTypeID()) ? static_cast<CFStringRef>(v) : nullptr;
  };
  // Owner and group are kept as ASCII only.
  if (CFStringRef owner = string(kCFFTPResourceOwner)) rec->owner = ASCIIShort(owner);
  if (CFStringRef group = string(kCFFTPResourceGroup)) rec->group = ASCIIShort(group);
  SInt64 size = NumberValue(CFDictionaryGetValue(entry, kCFFTPResourceSize), &ok);
  if (ok) rec->size = size;
  CFTypeRef date = CFDictionaryGetValue(entry, kCFFTPResourceModDate);
  if (date != nullptr && CFGetTypeID(date) == CFDateGetTypeID()) {
    // The entries of a folder share few dates (a minute's): each is written once.
    const CFAbsoluteTime at = CFDateGetAbsoluteTime(static_cast<CFDateRef>(date));
    // Most entries of a listing share a date, so formatting runs only when the time differs from
    // the last one. A hundred entries from the same minute are formatted once.
    if (!fListingMemo.dated || fListingMemo.date != at) {
      CFStringRef text = FTPDateText(static_cast<CFDateRef>(date));
      fListingMemo.dateText = FTPShortString(text);
      CFRelease(text);
      fListingMemo.date = at;
      fListingMemo.dated = true;
    }
    rec->date = fListingMemo.dateText;
  }
  if (CFStringRef name = string(kCFFTPResourceName)) {
    rec->name = FTPShortString(name);
    if (CFStringRef link = string(kCFFTPResourceLink)) rec->link = FTPShortString(link);
  }
  // The entry's URL is the listed folder's URL, then the escaped name, with "/" added for folders.
  std::string url = ShortText(fConnection.URL) + FTPURLName(ShortText(rec->name)) + (rec->type == 4 ? "/" : "");
  rec->URL = Str255::FromBytes(url.data(), std::min<size_t>(url.size(), 255));
  // The parent is the listed folder: its last name when the URL has more
  // than scheme and host (the same for every entry of the listing).
  if (!fListingMemo.parented || fListingMemo.parentOf != fConnection.URL) {
    std::string listing = ShortText(fConnection.URL);
    std::string last;
    int components = 0;
    size_t pos = 0;
    while (pos < listing.size()) {
      size_t next = listing.find('/', pos);
      std::string part = listing.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
      if (!part.empty()) {
        ++components;
        last = part;
      }
      if (next == std::string::npos) break;
      pos = next + 1;
    }
    fListingMemo.parentName = components > 2 ? Str63(last) : Str63("/");
    fListingMemo.parentOf = fConnection.URL;
    fListingMemo.parented = true;
  }
  rec->parentName = fListingMemo.parentName;
  return FTPDirectoryListing::Create(fields);
}

// --- Starting -------------------------------------------------------------------------------------

bool TFTPStream::StartFailed() {
  // Releasing here may delete the object at once, so callers return immediately and touch nothing
  // afterward.
  Release();
  return false;
}

template <typename Stream, typename Callback>
bool TFTPStream::OpenServerStream(Stream stream, Callback callback, CFStringRef user, CFStringRef password,
                                  CFStringRef flag) {
  // The context carries this stream as info, without retain or release, so the callbacks find the
  // stream while its lifetime stays with Release.
  CFStreamClientContext context{0, this, nullptr, nullptr, nullptr};
  // Steps run in order: client, scheduling, credentials, proxy and flag, and then the open. Any
  // failure releases the stream.
  if (!SetClient(stream, kAllEvents, callback, &context)) return StartFailed();
  Schedule(stream);
  SetUserNamePassword(stream, user, password);
  SetFTPProxy(stream, fProxies);
  if (flag != nullptr) SetFlag(stream, flag);
  if (!Open(stream)) return StartFailed();
  return true;
}

Boolean TFTPStream::DirectoryListing(CFStringRef url, CFStringRef user, CFStringRef password) {
  fConnection.URL = FTPShortString(url);
  fConnection.userName = FTPShortString(user);
  fConnection.password = FTPShortString(password);
  fReadStream = CreateServerStream(url, CFReadStreamCreateWithFTPURL);
  if (fReadStream == nullptr) return StartFailed();
  CFArrayCallBacks callbacks{0, RetainListingCallback, ReleaseListingCallback, nullptr, nullptr};
  fListings = CFArrayCreateMutable(nullptr, 0, &callbacks);
  // One byte more than the buffer size leaves room for the line break added at the end of the
  // stream.
  fBuffer = reinterpret_cast<UInt8*>(NewPtrClear(kFTPBufferSize + 1));
  return OpenServerStream(fReadStream, DirectoryListingCallback, user, password, nullptr);
}

Boolean TFTPStream::Upload(CFStringRef url, CFURLRef file, CFStringRef user, CFStringRef password) {
  fConnection.userName = FTPShortString(user);
  fConnection.password = FTPShortString(password);
  fConnection.upload = true;
  // The URL is taken as a folder, and "/" is added when it is missing.
  std::string folder = UTF8(url);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  UInt8 path[4096];
  if (file == nullptr || !CFURLGetFileSystemRepresentation(file, true, path, sizeof path)) return StartFailed();
  std::string local = reinterpret_cast<char*>(path);
  std::string name = local.substr(local.rfind('/') + 1);
  // The local name is one name on the server, whatever it holds ("%2F" included).
  std::string destination = folder + FTPURLName(name);
  // The connection keeps the destination as the program names it, blanks and all.
  const std::string shown = FTPShownDestination(folder, name);
  fConnection.URL = Str255::FromBytes(shown.data(), std::min<size_t>(shown.size(), 255));
  struct stat st;
  // Only a regular file can be uploaded, and its size from stat is the total used for progress.
  if (stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return StartFailed();
  fTotalSize = st.st_size;
  fReadStream = CFReadStreamCreateWithFile(nullptr, file);
  CFStringRef destText = CreateUTF8(destination);
  fWriteStream = CreateServerStream(destText, CFWriteStreamCreateWithFTPURL);
  if (destText != nullptr) CFRelease(destText);
  fBuffer = reinterpret_cast<UInt8*>(NewPtrClear(kFTPBufferSize));
  // The local file is opened here. The server side opens last, in OpenServerStream.
  if (fReadStream == nullptr || fWriteStream == nullptr || !CFReadStreamOpen(fReadStream)) return StartFailed();
  return OpenServerStream(fWriteStream, UploadCallback, user, password,
                          fCreateFolders ? kCFStreamPropertyFTPCreateMissingFolders : nullptr);
}

Boolean TFTPStream::Download(CFStringRef url, CFURLRef folder, CFStringRef user, CFStringRef password) {
  fConnection.URL = FTPShortString(url);
  fConnection.userName = FTPShortString(user);
  fConnection.password = FTPShortString(password);
  // The destination must be a folder URL.
  if (folder == nullptr || !CFURLHasDirectoryPath(folder)) return StartFailed();
  CFURLGetFSRef(folder, &fConnection.local);
  UInt8 path[4096];
  if (!CFURLGetFileSystemRepresentation(folder, true, path, sizeof path)) return StartFailed();
  // The local name is the remote one; a name that would leave the folder is refused.
  std::string name = LastName(url);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return StartFailed();
  std::string local = reinterpret_cast<char*>(path);
  if (local.empty() || local.back() != '/') local += '/';
  // The bytes go to a file of their own beside the target, which takes its
  // place only once all of them came: a failed download leaves a file of
  // that name as it was.
  std::string temp = local + ".~" + name + ".XXXXXX";
  local += name;
  int fd = mkstemp(temp.data());
  if (fd < 0) return StartFailed();
  // The file gets the permissions of the one it replaces, else the usual ones.
  struct stat existing;
  if (stat(local.c_str(), &existing) == 0) {
    fchmod(fd, existing.st_mode & 07777);
  } else {
    // Read, never set: setting the process's umask, even back at once,
    // would give a file another thread makes meanwhile the wrong permissions.
    fchmod(fd, 0666 & ~FSGetUmask());
  }
  // Only the name is kept. The file stream reopens the temporary file by its path.
  close(fd);
  fLocalPath = local;
  fTempPath = temp;
  CFURLRef localURL = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(temp.data()),
                                                              CFIndex(temp.size()), false);
  if (localURL == nullptr) return StartFailed();
  fWriteStream = CFWriteStreamCreateWithFile(nullptr, localURL);
  CFRelease(localURL);
  fReadStream = CreateServerStream(url, CFReadStreamCreateWithFTPURL);
  fBuffer = reinterpret_cast<UInt8*>(NewPtrClear(kFTPBufferSize));
  if (fWriteStream == nullptr || fReadStream == nullptr || !CFWriteStreamOpen(fWriteStream)) return StartFailed();
  // Asking for resource information makes the size available when the open completes.
  return OpenServerStream(fReadStream, DownloadCallback, user, password, kCFStreamPropertyFTPFetchResourceInfo);
}

// --- Ending -------------------------------------------------------------------------------------

void TFTPStream::Detach() {
  Shut(fReadStream);
  Shut(fWriteStream);
  if (fProxies != nullptr) CFRelease(fProxies);
  fProxies = nullptr;
  if (fBuffer != nullptr) DisposePtr(reinterpret_cast<Ptr>(fBuffer));
  fBuffer = nullptr;
  if (fListings != nullptr) CFRelease(fListings);
  fListings = nullptr;
  // The temporary path is cleared only after a successful rename. A failed or cancelled download
  // therefore has its partial file removed here.
  if (!fTempPath.empty()) unlink(fTempPath.c_str());
  fTempPath.clear();
}

void TFTPStream::Release() {
  // Release runs once. Later calls do nothing.
  if (fReleased) return;
  fReleased = true;
  Streams().erase(fHandle);
  Detach();
  // When the stream is released before End (for example by Terminate), the early-release callback
  // is told. It is moved out and cleared first, so it runs once even if it leads back into
  // Release.
  if (!fEnded && fOnEarlyRelease) {
    std::function<void()> told = std::move(fOnEarlyRelease);
    fOnEarlyRelease = nullptr;
    told();
  }
  // Freed once the callback that is running (if one is) has returned.
  if (fDepth == 0) delete this;
}

void TFTPStream::ReadServerAnswer() {
  // The server's stream: the FTP one of either direction.
  auto copy = [&](CFStringRef key) -> CFTypeRef {
    // Uploads ask the server's write stream, and listings and downloads ask the read stream.
    if (fConnection.upload) return fWriteStream != nullptr ? CFWriteStreamCopyProperty(fWriteStream, key) : nullptr;
    return fReadStream != nullptr ? CFReadStreamCopyProperty(fReadStream, key) : nullptr;
  };
  auto flag = [&](CFStringRef key) {
    CFTypeRef v = copy(key);
    const bool set = v != nullptr && CFGetTypeID(v) == CFBooleanGetTypeID() && CFBooleanGetValue(static_cast<CFBooleanRef>(v));
    if (v != nullptr) CFRelease(v);
    return set;
  };
  CFTypeRef reply = copy(kCFStreamPropertyFTPServerReply);
  if (reply != nullptr && CFGetTypeID(reply) == CFStringGetTypeID()) fServerReply = UTF8(static_cast<CFStringRef>(reply));
  if (reply != nullptr) CFRelease(reply);
  fReplaceRefused = flag(kCFStreamPropertyFTPReplaceRefused);
  fTargetRemoved = flag(kCFStreamPropertyFTPTargetRemoved);
  // A logged-in server marks the stream as opened, so a later 421 counts as a lost connection
  // rather than a refusal.
  if (flag(kCFStreamPropertyFTPLoggedIn)) fOpened = true;
}

void TFTPStream::Notify(SInt16 kind, float ratio, CFStreamError error) {
  if (kind == kFTPNotifyOpened) fOpened = true;
  // The depth keeps the object alive if the callback releases the stream while it runs.
  ++fDepth;
  HandleNotification(kind, ratio, error);
  --fDepth;
}

void TFTPStream::End(SInt16 kind, CFStreamError error) {
  // Only the first End counts. The server's answer is read before the failure is told, so the
  // callback can see the reply.
  if (fEnded || fReleased) return;
  fEnded = true;
  if (kind == kFTPNotifyFailed) ReadServerAnswer();
  Notify(kind, 0, kind == kFTPNotifyFailed ? error : kNoError);
  Release();
}

// --- Events ---------------------------------------------------------------------------------------

void TFTPStream::DirectoryListingCallback(CFReadStreamRef, CFStreamEventType event, void* info) {
  auto* self = static_cast<TFTPStream*>(info);
  // Every event is bracketed, so a stream released while handling it is deleted only in
  // AfterEvent.
  self->BeforeEvent();
  self->ListingEvent(event);
  self->AfterEvent();
}

void TFTPStream::DownloadCallback(CFReadStreamRef, CFStreamEventType event, void* info) {
  auto* self = static_cast<TFTPStream*>(info);
  self->BeforeEvent();
  self->DownloadEvent(event);
  self->AfterEvent();
}

void TFTPStream::UploadCallback(CFWriteStreamRef, CFStreamEventType event, void* info) {
  auto* self = static_cast<TFTPStream*>(info);
  self->BeforeEvent();
  self->UploadEvent(event);
  self->AfterEvent();
}

void TFTPStream::BeforeEvent() { ++fDepth; }

// The stream stays allocated while one of its events runs; it goes after the
// event in which it was released.
void TFTPStream::AfterEvent() {
  // Deletes only when the outermost event has returned and the stream was released during it.
  if (--fDepth == 0 && fReleased) {
    delete this;
    CFRunLoopStop(CFRunLoopGetCurrent());
  }
}

void TFTPStream::ParseListing(CFIndex count) {
  CFIndex at = 0;
  while (at < count) {
    CFDictionaryRef entry = nullptr;
    // A negative result means the line could not be parsed, and 0 means more bytes are needed.
    CFIndex used = CFFTPCreateParsedResourceListing(nullptr, fBuffer + at, count - at, &entry);
    if (used < 0) {
      // The line up to its break is passed over; an incomplete one waits for more.
      const UInt8* end = static_cast<const UInt8*>(memchr(fBuffer + at, '\n', size_t(count - at)));
      if (end == nullptr) break;
      used = CFIndex(end - (fBuffer + at)) + 1;
      ++fUnreadableLines;
      // An unreadable line also withdraws the entry made from the line just before it.
      if (fLastLineWasEntry && CFArrayGetCount(fListings) > 0)
        CFArrayRemoveValueAtIndex(fListings, CFArrayGetCount(fListings) - 1);
      fLastLineWasEntry = false;
      at += used;
      continue;
    }
    if (used == 0) break;
    fLastLineWasEntry = entry != nullptr;
    if (entry != nullptr) {
      CFArrayAppendValue(fListings, NewDirectoryListing(entry));
      CFRelease(entry);
      // Past the most a listing may hold, the listing stops here.
      if (CFArrayGetCount(fListings) > fMostEntries) {
        fPending = 0;
        End(kFTPNotifyFailed, CFStreamError{kFTPStreamErrorDomain, kFTPErrorListingTooLarge});
        return;
      }
    }
    at += used;
  }
  // The unparsed remainder moves to the front of the buffer, and fPending records its length.
  memmove(fBuffer, fBuffer + at, size_t(count - at));
  fPending = UInt32(count - at);
}

void TFTPStream::ListingEvent(CFStreamEventType event) {
  switch (event) {
    case kCFStreamEventOpenCompleted: Notify(kFTPNotifyOpened, 0, kNoError); break;
    case kCFStreamEventHasBytesAvailable: {
      CFIndex room = kFTPBufferSize - CFIndex(fPending);
      // The remainder already fills the buffer with no line break, so the read would have no room.
      if (room <= 0) {  // one line fills the whole buffer: no listing line is that long
        End(kFTPNotifyFailed, CFStreamError{kFTPStreamErrorDomain, kFTPErrorUnreadableListing});
        break;
      }
      CFIndex n = CFReadStreamRead(fReadStream, fBuffer + fPending, room);
      if (n < 0) {
        End(kFTPNotifyFailed, CFReadStreamGetError(fReadStream));
      } else if ((fListingBytes += n) > fMostListingBytes) {
        End(kFTPNotifyFailed, CFStreamError{kFTPStreamErrorDomain, kFTPErrorListingTooLarge});
      } else if (n > 0) {
        ParseListing(CFIndex(fPending) + n);
      }
      break;
    }
    case kCFStreamEventErrorOccurred: End(kFTPNotifyFailed, CFReadStreamGetError(fReadStream)); break;
    case kCFStreamEventEndEncountered:
      // A last line without its line break still counts.
      if (fPending > 0) {
        fBuffer[fPending] = '\n';
        ParseListing(CFIndex(fPending) + 1);
      }
      // Parsing the last line may itself have ended the stream, as when it passes the entry limit.
      if (fEnded) break;
      // Text in which no line is a listing's is no listing.
      if (fPending > 0 || (fUnreadableLines > 0 && CFArrayGetCount(fListings) == 0)) {
        End(kFTPNotifyFailed, CFStreamError{kFTPStreamErrorDomain, kFTPErrorUnreadableListing});
        break;
      }
      End(kFTPNotifyFinished, kNoError);
      break;
    default: break;
  }
}

void TFTPStream::DownloadEvent(CFStreamEventType event) {
  switch (event) {
    case kCFStreamEventOpenCompleted: {
      // A size of 0 means unknown, and no progress is reported while it is unknown.
      fTotalSize = 0;
      CFTypeRef size = CFReadStreamCopyProperty(fReadStream, kCFStreamPropertyFTPResourceSize);
      bool ok = false;
      SInt64 v = NumberValue(size, &ok);
      if (ok && v > 0) fTotalSize = v;
      if (size != nullptr) CFRelease(size);
      Notify(kFTPNotifyOpened, 0, kNoError);
      break;
    }
    case kCFStreamEventHasBytesAvailable: {
      CFIndex n = CFReadStreamRead(fReadStream, fBuffer, kFTPBufferSize);
      if (n < 0) {
        End(kFTPNotifyFailed, CFReadStreamGetError(fReadStream));
        break;
      }
      CFIndex written = 0;
      // Writes repeat until the local file has taken every byte read, since one write may take
      // only part.
      while (written < n) {
        CFIndex w = CFWriteStreamWrite(fWriteStream, fBuffer + written, n - written);
        if (w <= 0) {
          // The local file took nothing: its error, else an I/O error.
          CFStreamError e = CFWriteStreamGetError(fWriteStream);
          if (e.domain == 0 && e.error == 0) e = CFStreamError{kCFStreamErrorDomainPOSIX, 5};
          End(kFTPNotifyFailed, e);
          return;
        }
        written += w;
      }
      fTransferred += UInt32(written);
      if (n > 0 && fTotalSize > 0) Notify(kFTPNotifyProgress, float(double(fTransferred) / double(fTotalSize)), kNoError);
      break;
    }
    case kCFStreamEventErrorOccurred: End(kFTPNotifyFailed, CFReadStreamGetError(fReadStream)); break;
    case kCFStreamEventEndEncountered: {
      // The file is closed before the rename, so the target gets the complete file.
      CFWriteStreamClose(fWriteStream);
      if (rename(fTempPath.c_str(), fLocalPath.c_str()) != 0) {
        End(kFTPNotifyFailed, CFStreamError{kCFStreamErrorDomainPOSIX, LocalErrno(errno)});
        break;
      }
      // The temporary file now carries the target's name, so Detach must not unlink this path.
      fTempPath.clear();
      End(kFTPNotifyFinished, kNoError);
      break;
    }
    default: break;
  }
}

void TFTPStream::UploadEvent(CFStreamEventType event) {
  switch (event) {
    case kCFStreamEventOpenCompleted: Notify(kFTPNotifyOpened, 0, kNoError); break;
    case kCFStreamEventCanAcceptBytes: {
      // Once end-of-data is set and nothing is pending, there is nothing left to write. The end is
      // told by EndEncountered.
      if (fEndOfFile && fPending == 0) break;
      bool moved = false;
      if (fPending == 0) {
        CFIndex n = CFReadStreamRead(fReadStream, fBuffer, kFTPBufferSize);
        if (n < 0) {
          End(kFTPNotifyFailed, CFReadStreamGetError(fReadStream));
          break;
        }
        if (n == 0) {
          // All of the file is on its way: the end is told once the server has it.
          fEndOfFile = true;
          CFWriteStreamSetProperty(fWriteStream, kCFStreamPropertyEndOfData, kCFBooleanTrue);
          break;
        }
        fPending = UInt32(n);
        moved = true;
      }
      // Bytes the server did not take stay at the front of the buffer for the next CanAcceptBytes.
      CFIndex w = CFWriteStreamWrite(fWriteStream, fBuffer, CFIndex(fPending));
      if (w < 0) {
        End(kFTPNotifyFailed, CFWriteStreamGetError(fWriteStream));
        break;
      }
      if (w > 0) {
        fTransferred += UInt32(w);
        memmove(fBuffer, fBuffer + w, size_t(CFIndex(fPending) - w));
        fPending -= UInt32(w);
        moved = true;
      }
      if (moved) {
        // An empty file has a total of 0, so its ratio stays 0.
        float ratio = fTotalSize > 0 ? float(double(fTransferred) / double(fTotalSize)) : 0;
        Notify(kFTPNotifyProgress, ratio, kNoError);
      }
      break;
    }
    case kCFStreamEventErrorOccurred: End(kFTPNotifyFailed, CFWriteStreamGetError(fWriteStream)); break;
    case kCFStreamEventEndEncountered: End(kFTPNotifyFinished, kNoError); break;
    default: break;
  }
}

// --- Fire and forget --------------------------------------------------------------------------------

namespace {

// A transfer nobody follows: the stream starts it (the local side is a folder
// to download into or a file to upload) and goes with its end.
void StartSimpleTransfer(Boolean (TFTPStream::*start)(CFStringRef, CFURLRef, CFStringRef, CFStringRef),
                         const Str255& url, const Str255& user, const Str255& password, const FSRef& local) {
  CFURLRef localURL = CFURLCreateFromFSRef(nullptr, &local);
  CFStringRef u = FTPCreateString(url), n = FTPCreateString(user), p = FTPCreateString(password);
  // The stream has no callback and is not tracked. It releases itself at End, or within the start
  // method when the start fails.
  auto* stream = new TFTPStream();
  (stream->*start)(u, localURL, n, p);
  // The URL and the strings are released once the start method returns.
  for (CFTypeRef r : {CFTypeRef(localURL), CFTypeRef(u), CFTypeRef(n), CFTypeRef(p)})
    if (r != nullptr) CFRelease(r);
}

}  // namespace

void SimpleDownload(const Str255& url, const Str255& user, const Str255& password, const FSRef& folder) {
  // The local side must be a folder; the file is saved there under its server name.
  StartSimpleTransfer(&TFTPStream::Download, url, user, password, folder);
}

void SimpleUpload(const Str255& url, const Str255& user, const Str255& password, const FSRef& file) {
  // The URL is the server folder, and the file keeps its local name there.
  StartSimpleTransfer(&TFTPStream::Upload, url, user, password, file);
}
