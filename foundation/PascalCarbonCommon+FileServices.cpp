// File-system helpers that ask other services: the application bundle's
// places, the names people see, name extensions, modification dates in the
// current locale, and showing an item in the file manager.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "CFBundle.h"
#include "CFDateFormatter.h"
#include "CFString.h"
#include "CFURL.h"
#include "Files.h"
#include "LSInfo.h"
#include "PascalCarbonCommon+FilesInternal.h"
#include "PascalCarbonCommon.h"

using namespace pcc_files;

namespace {

const FSRef kNoFSRef{};

// The named item inside the folder at the URL (which the caller keeps).
OSStatus ItemInFolderURL(CFURLRef folderURL, const Str255& name, FSRef& ref) {
  ref = kNoFSRef;
  FSRef folder;
  if (folderURL == nullptr || !CFURLGetFSRef(folderURL, &folder)) return fnfErr;
  return FSGetSubFolder(folder, name, ref);
}

}  // namespace

OSStatus FSGetSharedSupportFile(const Str255& name, FSRef& ref) {
  CFURLRef folder = CFBundleCopySharedSupportURL(CFBundleGetMainBundle());
  const OSStatus status = ItemInFolderURL(folder, name, ref);
  if (folder != nullptr) CFRelease(folder);
  return status;
}

OSStatus FSGetResourceFile(const Str63& name, const Str63& folder, FSRef& ref) {
  ref = kNoFSRef;
  CFStringRef resource = CreateString(name);
  CFStringRef subfolder = folder.empty() ? nullptr : CreateString(folder);
  CFURLRef url =
      resource != nullptr ? CFBundleCopyResourceURL(CFBundleGetMainBundle(), resource, nullptr, subfolder) : nullptr;
  const Boolean found = url != nullptr && CFURLGetFSRef(url, &ref);
  if (url != nullptr) CFRelease(url);
  if (subfolder != nullptr) CFRelease(subfolder);
  if (resource != nullptr) CFRelease(resource);
  if (!found) ref = kNoFSRef;
  return found ? noErr : fnfErr;
}

namespace {

// A name that does not fit a short string, made one for showing: Mac Roman
// with '?' for a character it lacks, and a name of more than 63 characters
// cut in the middle, so that its start and its extension stay.
Str63 ShortenedName(CFStringRef name) {
  const CFIndex length = name != nullptr ? CFStringGetLength(name) : 0;
  std::string bytes(size_t(length), '?');
  CFIndex used = 0;
  if (length > 0)
    CFStringGetBytes(name, CFRangeMake(0, length), kCFStringEncodingMacRoman, '?', false,
                     reinterpret_cast<UInt8*>(bytes.data()), length, &used);
  bytes.resize(size_t(used));
  if (bytes.size() > 63) bytes = bytes.substr(0, 40) + char(0xC9) + bytes.substr(bytes.size() - 22);
  return Str63::FromBytes(bytes.data(), bytes.size());
}

}  // namespace

Str63 FSGetDisplayName(const FSRef& ref) {
  CFStringRef name = nullptr;
  Err = LSCopyDisplayNameForRef(&ref, &name);
  Str255 result;
  Str63 shown;
  if (Err == noErr && !FitPascal(name, 63, result)) shown = ShortenedName(name);
  else shown = result;
  if (name != nullptr) CFRelease(name);
  return shown;
}

Str63 FSGetDisplayName(const FSRef& ref, std::string_view path) {
  // A plain name that fits is shown as it stands; a desktop entry shows the
  // name it gives, and other names are converted: those are asked anew.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const bool plain = !name.empty() && name.size() <= 63 && !name.ends_with(".desktop") &&
                     std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!plain) return FSGetDisplayName(ref);
  Err = noErr;
  return Str63(name);
}

std::string FSGetFullName(const FSRef& ref) {
  CFStringRef name = nullptr;
  Err = LSCopyDisplayNameForRef(&ref, &name);
  std::string out;
  if (Err == noErr && name != nullptr) {
    const CFIndex length = CFStringGetLength(name);
    CFIndex used = 0;
    CFStringGetBytes(name, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used);
    out.resize(size_t(used));
    CFStringGetBytes(name, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(out.data()), used, &used);
  }
  if (name != nullptr) CFRelease(name);
  return out;
}

Str15 FSGetExtension(const FSRef& ref) {
  LSItemInfoRecord info{};
  Err = LSCopyItemInfoForRef(&ref, kLSRequestExtension, &info);
  Str255 result;
  if (Err == noErr && info.extension != nullptr && !FitPascal(info.extension, 15, result)) Err = bdNamErr;
  if (info.extension != nullptr) CFRelease(info.extension);
  return result;
}

namespace {

// The time in the long date and time styles of the formatter's locale; nil
// when it cannot be formatted.
CFStringRef CreateLongDate(CFDateFormatterRef formatter, CFAbsoluteTime time) {
  if (formatter == nullptr) return nullptr;
  return CFDateFormatterCreateStringWithAbsoluteTime(nullptr, formatter, time);
}

// The formatters are made once: making a locale reads the system's locale
// data, and an index of a large tree asks for thousands of dates. They are
// never released, and only read afterwards, so workers share them.
CFDateFormatterRef LongDateFormatter() {
  static const CFDateFormatterRef formatter = [] {
    CFLocaleRef locale = CFLocaleCopyCurrent();
    if (locale == nullptr) return CFDateFormatterRef(nullptr);
    CFDateFormatterRef made =
        CFDateFormatterCreate(nullptr, locale, kCFDateFormatterLongStyle, kCFDateFormatterLongStyle);
    CFRelease(locale);
    return made;
  }();
  return formatter;
}

CFDateFormatterRef PlainLongDateFormatter() {
  static const CFDateFormatterRef formatter =
      CFDateFormatterCreate(nullptr, nullptr, kCFDateFormatterLongStyle, kCFDateFormatterLongStyle);
  return formatter;
}

// The formatter shows a time as the local time of its whole second, read
// in the zone it reads each time (the time zone may change while the program
// runs). Its text is made from that local time alone, the zone's name and
// offset included: a local time shown once is shown again from the text kept
// for it, with no formatting and no conversion. Files mostly come in groups
// of one time (a checkout, an unpacked archive), and an index asks for the
// date of every one.
struct ShownDate {
  struct tm local {};
  char zone[32] = {};
  Str255 text;
  bool kept = false;
};
constexpr size_t kShownDates = 16;
thread_local ShownDate tShownDates[kShownDates];

// The time zone is read again when TZ changes, and otherwise at most once a
// second: reading it looks at the zone's file on disk, and an index asks the
// date of thousands of files in a row. A zone changed in the system shows
// within a second.
void ReadTimeZone() {
  static std::mutex mu;
  static std::string zone;
  static bool unset = false;
  static struct timespec last {};
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const std::lock_guard<std::mutex> guard(mu);
  const char* tz = getenv("TZ");
  const bool sameZone = (tz == nullptr) == unset && (tz == nullptr || zone == tz);
  const bool recent = last.tv_sec != 0 && now.tv_sec == last.tv_sec;
  if (sameZone && recent) return;
  tzset();
  unset = tz == nullptr;
  zone = tz != nullptr ? tz : "";
  last = now;
}

// The local time of the second the formatter would show, in the time zone it
// would read; false when the formatter cannot show the time at all.
bool LocalTimeShown(CFAbsoluteTime time, time_t& second, struct tm& local) {
  const double seconds = std::floor(time + kCFAbsoluteTimeIntervalSince1970);
  if (!std::isfinite(seconds) || std::fabs(seconds) > 6.7e16) return false;
  second = time_t(seconds);
  ReadTimeZone();
  return localtime_r(&second, &local) != nullptr;
}

bool SameZoneName(const char* name, const char* kept) {
  const char* shown = name != nullptr ? name : "";
  return std::strlen(shown) < sizeof(ShownDate::zone) && std::strcmp(shown, kept) == 0;
}

bool SameLocalTime(const struct tm& a, const struct tm& b, const char* keptZone) {
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
         a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
         a.tm_isdst == b.tm_isdst && a.tm_gmtoff == b.tm_gmtoff && SameZoneName(a.tm_zone, keptZone);
}

Str255 FormatLongDate(CFAbsoluteTime time) {
  CFDateFormatterRef formatter = LongDateFormatter();
  if (formatter == nullptr) return Str255();
  Str255 result;
  CFStringRef text = CreateLongDate(formatter, time);
  // Callers compare these texts to notice changed files, so a locale whose
  // names Mac Roman cannot hold falls back to the plain "C" form rather than
  // giving no date at all.
  if (!FitPascal(text, 255, result)) {
    if (text != nullptr) CFRelease(text);
    text = CreateLongDate(PlainLongDateFormatter(), time);
    FitPascal(text, 255, result);
  }
  if (text != nullptr) CFRelease(text);
  return result;
}

}  // namespace

Str255 FSGetModifiedFileDate(const FSRef& ref) {
  // The date of the bytes the file holds: for a link, its target's (the
  // link's own date stays put while the file it shows is edited).
  UInt8 path[PATH_MAX + 1];
  Err = FSRefMakePath(&ref, path, sizeof path);
  if (Err != noErr) return Str255();
  struct stat st;
  if (stat(reinterpret_cast<const char*>(path), &st) != 0) {
    Err = fnfErr;
    return Str255();
  }
  return FSGetModifiedFileDate(FSUTCDateTimeFromTimespec(st.st_mtim));
}

Str255 FSGetModifiedFileDate(const UTCDateTime& date) {
  CFAbsoluteTime time = 0;
  Err = UCConvertUTCDateTimeToCFAbsoluteTime(&date, &time);
  if (Err != noErr) return Str255();
  time_t second = 0;
  struct tm local;
  if (!LocalTimeShown(time, second, local)) return FormatLongDate(time);
  // The second's bits mixed: times of files are often round numbers.
  ShownDate& shown = tShownDates[size_t((UInt64(second) * 0x9E3779B97F4A7C15ull) >> 60) % kShownDates];
  if (shown.kept && SameLocalTime(local, shown.local, shown.zone)) return shown.text;
  const Str255 result = FormatLongDate(time);
  // Kept only when the zone did not change while the text was made: the text
  // is then the one of this very local time.
  const char* zone = local.tm_zone != nullptr ? local.tm_zone : "";
  struct tm after;
  if (!result.empty() && std::strlen(zone) < sizeof shown.zone && LocalTimeShown(time, second, after) &&
      SameLocalTime(after, local, zone)) {
    shown.local = local;
    shown.local.tm_zone = nullptr;  // the name is kept beside it
    std::strcpy(shown.zone, zone);
    shown.text = result;
    shown.kept = true;
  }
  return result;
}
