// The parser of FTP folder listings: the Unix "ls -l" form most servers
// send, and the DOS form of Windows servers.
#include <glib.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CFDate.h"
#include "CFFTPStream.h"
#include "CFNumber.h"
#include "CFString.h"
#include "FTPInternal.h"

// Reads an FTP folder listing one line at a time and turns each entry into a dictionary under the
// resource keys defined here. __CFFTPParseListing cuts the first newline-ended line from the
// buffer, tidies its blanks, skips blank and "total" lines, then tries the Unix form when the line
// starts with a type letter and the DOS form when it starts with a digit. UnixEntry and DOSEntry
// split the line into words, decode permissions, size and date, and hand the fields to
// ListedEntry, which builds the dictionary. Dates pass through LocalTime, LocalZone and LocalYear,
// whose static caches are shared by every call.
const CFStringRef kCFFTPResourceMode = CFStringMakeConstantUTF8("kCFFTPResourceMode");
const CFStringRef kCFFTPResourceName = CFStringMakeConstantUTF8("kCFFTPResourceName");
const CFStringRef kCFFTPResourceOwner = CFStringMakeConstantUTF8("kCFFTPResourceOwner");
const CFStringRef kCFFTPResourceGroup = CFStringMakeConstantUTF8("kCFFTPResourceGroup");
const CFStringRef kCFFTPResourceLink = CFStringMakeConstantUTF8("kCFFTPResourceLink");
const CFStringRef kCFFTPResourceSize = CFStringMakeConstantUTF8("kCFFTPResourceSize");
const CFStringRef kCFFTPResourceType = CFStringMakeConstantUTF8("kCFFTPResourceType");
const CFStringRef kCFFTPResourceModDate = CFStringMakeConstantUTF8("kCFFTPResourceModDate");

namespace {

// Returned in place of a byte count for a line that is neither blank, a total, nor a readable
// entry.
constexpr CFIndex kUnreadable = -1;

// A half-open range [begin, end) of a word within the line, so that later text such as the name
// can be cut out by position with its inner spaces kept.
struct Token {
  size_t begin, end;
};

// Splits on spaces only (the caller has turned tabs into spaces) and stops after max words,
// leaving the rest unsplit; for example "a  bc" gives {0,1} and {3,5}.
std::vector<Token> Tokens(const std::string& line, size_t max) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size() && out.size() < max) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t b = i;
    while (i < line.size() && line[i] != ' ') ++i;
    out.push_back({b, i});
  }
  return out;
}

// Empty text counts as no number, so a missing field never passes as digits.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Text of the server: UTF-8 when it is, else Latin-1 (every byte a character).
CFStringRef Text(const std::string& s) {
  // The caller owns the string returned; nullptr only if neither decoding succeeds.
  auto* bytes = reinterpret_cast<const UInt8*>(s.data());
  CFStringRef str = CFStringCreateWithBytes(nullptr, bytes, CFIndex(s.size()), kCFStringEncodingUTF8, false);
  if (str == nullptr) str = CFStringCreateWithBytes(nullptr, bytes, CFIndex(s.size()), kCFStringEncodingISOLatin1, false);
  return str;
}

void PutString(CFMutableDictionaryRef d, CFStringRef key, const std::string& value) {
  // A value that cannot be made into text leaves its key out rather than storing nil.
  if (CFStringRef s = Text(value)) {
    CFDictionarySetValue(d, key, s);
    CFRelease(s);
  }
}

void PutNumber(CFMutableDictionaryRef d, CFStringRef key, SInt64 value) {
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
  CFDictionarySetValue(d, key, n);
  CFRelease(n);
}

void PutDate(CFMutableDictionaryRef d, CFStringRef key, CFAbsoluteTime value) {
  CFDateRef date = CFDateCreate(nullptr, value);
  CFDictionarySetValue(d, key, date);
  CFRelease(date);
}

// The entry of a listed name, its fields put in by fill: nil for no name,
// kCFNull for "." and "..".
template <typename Fill>
CFDictionaryRef ListedEntry(const std::string& name, Fill fill) {
  // No entry makes the caller report the line as unreadable.
  if (name.empty()) return nullptr;
  // kCFNull is a shared marker, not a new object: the caller compares against it and must not
  // release it.
  if (name == "." || name == "..") return reinterpret_cast<CFDictionaryRef>(kCFNull);
  CFMutableDictionaryRef d =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  fill(d);
  return d;
}

// The local time zone, looked up again at most once a second: a listing of
// many thousand lines would otherwise read the zone's file for every line.
GTimeZone* LocalZone() {
  static GTimeZone* zone = nullptr;
  static gint64 since = 0;
  const gint64 now = g_get_monotonic_time();
  // The zone is kept with one reference, dropped before the new one is made; a call 0.5 s after
  // the last lookup reuses it, one after more than a second looks it up again.
  if (zone == nullptr || now - since > G_USEC_PER_SEC) {
    if (zone != nullptr) g_time_zone_unref(zone);
    zone = g_time_zone_new_local();
    since = now;
  }
  return zone;
}

// A local time as an absolute time; false for a day the calendar lacks.
// The lines of a listing share few times (often one minute's): the last
// few answers are kept, for the zone they were worked out in.
bool LocalTime(int year, int month, int day, int hour, int minute, CFAbsoluteTime* out) {
  // Day is only checked against 31 here; the exact length of the month is checked further down.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return false;
  struct Known {
    GTimeZone* zone = nullptr;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool valid = false;
    CFAbsoluteTime at = 0;
  };
  // Four slots reused in turn through next; each remembers the zone pointer, so a zone looked up
  // anew misses every older slot. Failed days are remembered as well, with valid false.
  static Known known[4];
  static int next = 0;
  GTimeZone* zone = LocalZone();
  for (const Known& k : known)
    if (k.zone == zone && k.year == year && k.month == month && k.day == day && k.hour == hour && k.minute == minute) {
      if (k.valid) *out = k.at;
      return k.valid;
    }
  Known& k = known[next];
  next = (next + 1) % 4;
  // The slot is first filled as a failure, so each early return below leaves a remembered "false"
  // for these fields.
  k = Known{zone, year, month, day, hour, minute, false, 0};
  // Catches days such as 29 February 2023, where the month has 28 days.
  if (day > g_date_get_days_in_month(GDateMonth(month), GDateYear(year))) return false;
  GDateTime* t = g_date_time_new(zone, year, month, day, hour, minute, 0);
  if (t == nullptr) return false;
  // GLib counts seconds from 1970, an absolute time from 2001, hence the subtraction.
  k.at = *out = double(g_date_time_to_unix(t)) - kCFAbsoluteTimeIntervalSince1970;
  k.valid = true;
  g_date_time_unref(t);
  return true;
}

// The year of a moment, in the local zone (kept for the second it was asked for).
int LocalYear(CFAbsoluteTime now) {
  static gint64 second = 0;
  static int year = 0;
  static GTimeZone* zone = nullptr;
  // Whole seconds from 1970; the answer is reused only for the same second and the same zone
  // object.
  const gint64 at = gint64(std::floor(now + kCFAbsoluteTimeIntervalSince1970));
  if (year != 0 && at == second && zone == LocalZone()) return year;
  GDateTime* t = g_date_time_new_from_unix_local(at);
  // A year to go on with when GLib cannot make the moment.
  if (t == nullptr) return 2000;
  year = g_date_time_get_year(t);
  second = at;
  zone = LocalZone();
  g_date_time_unref(t);
  return year;
}

// A three-letter English month name in any case, as 1 to 12; 0 for anything else, "Sept" included.
int Month(std::string_view s) {
  static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                "jul", "aug", "sep", "oct", "nov", "dec"};
  if (s.size() != 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (g_ascii_strncasecmp(s.data(), names[i], 3) == 0) return i + 1;
  return 0;
}

// The type letter of ls as the numbers of dirent's DT_ values (4 directory, 8 file, 10 link); -1
// makes both callers treat the line as not of the Unix form.
int TypeOf(char c) {
  switch (c) {
    case 'd': return 4;
    case '-': return 8;
    case 'l': return 10;
    case 'c': return 2;
    case 'b': return 6;
    case 'p': return 1;
    case 's': return 12;
    default: return -1;
  }
}

// "rwxr-sr-t" as permission bits; -1 when it is not such a text.
long ModeOf(const std::string& p) {
  // Example: "rwxr-sr-t" gives 0700, then 040|010|02000 for "r-s", then 4|1|01000 for "r-t", 03755
  // in all; a capital S or T sets the special bit without execute.
  if (p.size() < 9) return -1;
  long mode = 0;
  for (int who = 0; who < 3; ++who) {
    char r = p[size_t(who * 3)], w = p[size_t(who * 3 + 1)], x = p[size_t(who * 3 + 2)];
    int shift = (2 - who) * 3;
    if (r == 'r') mode |= 4L << shift; else if (r != '-') return -1;
    if (w == 'w') mode |= 2L << shift; else if (w != '-') return -1;
    long special = who == 0 ? 04000 : who == 1 ? 02000 : 01000;
    char lower = who == 2 ? 't' : 's', upper = who == 2 ? 'T' : 'S';
    if (x == 'x') mode |= 1L << shift;
    else if (x == lower) mode |= (1L << shift) | special;
    else if (x == upper) mode |= special;
    else if (x != '-') return -1;
  }
  // After the nine letters only an ACL or attribute mark may follow.
  if (p.size() > 9 && !(p.size() == 10 && strchr("+@.", p[9]) != nullptr)) return -1;
  return mode;
}

CFDictionaryRef UnixEntry(const std::string& line, CFAbsoluteTime now) {
  std::vector<Token> t = Tokens(line, 12);
  auto word = [&](size_t i) { return line.substr(t[i].begin, t[i].end - t[i].begin); };
  auto view = [&](size_t i) { return std::string_view(line).substr(t[i].begin, t[i].end - t[i].begin); };
  // Seven words at least: type and permissions, owner, size, month, day, time or year, and a name.
  if (t.size() < 7) return nullptr;
  const std::string perms = word(0);
  int type = TypeOf(perms[0]);
  long mode = ModeOf(perms.substr(1));
  if (type < 0 || mode < 0) return nullptr;
  // The date is the first month name followed by a day and a time or year,
  // after at least the link count, an owner and a size.
  size_t m = 0;
  // From the fourth word on, so that a size word can precede the month; i + 2 below the count
  // makes sure the time word exists.
  for (size_t i = 3; i + 2 < t.size(); ++i) {
    if (Month(view(i)) != 0 && AllDigits(view(i + 1)) && AllDigits(view(i - 1))) {
      m = i;
      break;
    }
  }
  // m + 3 must be a word, so an entry always has a name.
  if (m == 0 || m + 3 > t.size()) return nullptr;
  // Owner and group come between the link count and the size (some servers
  // give no group, some no link count).
  std::string owner, group;
  // Example: "-rw-r--r-- 1 ann staff 42 Jan 5 2020 a.txt" gives first 2 and m 5, so owner "ann"
  // and group "staff"; without "staff", m is 4 and the group stays empty.
  size_t first = AllDigits(view(1)) ? 2 : 1;
  if (m - 1 <= first) return nullptr;
  owner = word(first);
  if (m - 1 > first + 1) group = word(first + 1);
  const std::string sizeText = word(m - 1);
  // At most 18 digits, which always fit in SInt64.
  if (sizeText.size() > 18) return nullptr;
  SInt64 size = g_ascii_strtoll(sizeText.c_str(), nullptr, 10);
  int month = Month(view(m));
  int day = atoi(word(m + 1).c_str());
  const std::string when = word(m + 2);
  CFAbsoluteTime date = 0;
  if (when.size() == 4 && AllDigits(when)) {
    if (!LocalTime(atoi(when.c_str()), month, day, 0, 0, &date)) return nullptr;
  } else if ((when.size() == 5 || when.size() == 4) && when[when.size() - 3] == ':') {
    int hour = atoi(when.c_str()), minute = atoi(when.c_str() + when.size() - 2);
    if (!AllDigits(when.substr(0, when.size() - 3)) || !AllDigits(when.substr(when.size() - 2))) return nullptr;
    // The year is the one that puts the date nearest the present.
    int year = LocalYear(now);
    bool found = false;
    // The previous, present and next year are tried and the nearest kept; on 3 January 2024 a line
    // "Dec 30 10:00" lands in 2023, some days back, rather than a year ahead.
    for (int y = year - 1; y <= year + 1; ++y) {
      CFAbsoluteTime candidate;
      if (!LocalTime(y, month, day, hour, minute, &candidate)) continue;
      if (!found || std::fabs(candidate - now) < std::fabs(date - now)) date = candidate;
      found = true;
    }
    if (!found) return nullptr;
  } else {
    return nullptr;
  }
  // One character past the time word, so spaces at the start of a name beyond the single separator
  // are kept.
  size_t nameStart = t[m + 2].end + 1;
  if (nameStart > line.size()) return nullptr;
  std::string name = line.substr(nameStart), link;
  // Only links are split at the first " -> "; a file whose name holds those characters keeps it
  // whole.
  if (type == 10) {
    size_t arrow = name.find(" -> ");
    if (arrow != std::string::npos) {
      link = name.substr(arrow + 4);
      name = name.substr(0, arrow);
    }
  }
  return ListedEntry(name, [&](CFMutableDictionaryRef d) {
    PutNumber(d, kCFFTPResourceType, type);
    PutNumber(d, kCFFTPResourceMode, mode);
    PutString(d, kCFFTPResourceOwner, owner);
    PutString(d, kCFFTPResourceGroup, group);
    PutNumber(d, kCFFTPResourceSize, size);
    PutDate(d, kCFFTPResourceModDate, date);
    PutString(d, kCFFTPResourceName, name);
    PutString(d, kCFFTPResourceLink, link);
  });
}

// "12-31-20  04:05PM       <DIR>          name" or "... 1234 name".
CFDictionaryRef DOSEntry(const std::string& line) {
  // Three words only: the name is then cut by position with its spaces kept.
  std::vector<Token> t = Tokens(line, 3);
  auto word = [&](size_t i) { return line.substr(t[i].begin, t[i].end - t[i].begin); };
  if (t.size() < 3) return nullptr;
  const std::string date = word(0), time = word(1), what = word(2);
  int month, day, year;
  char sep1, sep2;
  int consumed = 0;
  // %n proves the whole word was read; both separators must be the same, "-" or "/"; "12-31-20"
  // gives month 12, day 31, year 20.
  if (sscanf(date.c_str(), "%2d%c%2d%c%4d%n", &month, &sep1, &day, &sep2, &year, &consumed) != 5 ||
      size_t(consumed) != date.size() || sep1 != sep2 || (sep1 != '-' && sep1 != '/'))
    return nullptr;
  size_t yearDigits = date.size() - date.rfind(sep2) - 1;
  // Two-digit years below 70 fall in the 2000s, others in the 1900s: "20" is 2020, "99" is 1999.
  if (yearDigits == 2) year += year < 70 ? 2000 : 1900;
  else if (yearDigits != 4) return nullptr;
  int hour, minute;
  char ampm[3] = {0, 0, 0};
  consumed = 0;
  if (sscanf(time.c_str(), "%2d:%2d%n", &hour, &minute, &consumed) != 2) return nullptr;
  std::string rest = time.substr(size_t(consumed));
  if (!rest.empty()) {
    if (rest.size() != 2 || (toupper(rest[1]) != 'M')) return nullptr;
    ampm[0] = char(toupper(rest[0]));
    if (ampm[0] != 'A' && ampm[0] != 'P') return nullptr;
    if (hour < 1 || hour > 12) return nullptr;
    // 12 AM becomes 0, 12 PM stays 12, 4 PM becomes 16; without a suffix the hour is read as
    // 24-hour and LocalTime checks its range.
    hour = hour % 12 + (ampm[0] == 'P' ? 12 : 0);
  }
  CFAbsoluteTime when;
  if (!LocalTime(year, month, day, hour, minute, &when)) return nullptr;
  int type;
  SInt64 size = 0;
  if (g_ascii_strcasecmp(what.c_str(), "<DIR>") == 0) {
    type = 4;
  } else if (AllDigits(what) && what.size() <= 18) {
    type = 8;
    size = g_ascii_strtoll(what.c_str(), nullptr, 10);
  } else {
    return nullptr;
  }
  // All spaces before the name are skipped, so a DOS name loses any leading blanks.
  size_t nameStart = t[2].end;
  while (nameStart < line.size() && line[nameStart] == ' ') ++nameStart;
  std::string name = line.substr(nameStart);
  return ListedEntry(name, [&](CFMutableDictionaryRef d) {
    PutNumber(d, kCFFTPResourceType, type);
    PutNumber(d, kCFFTPResourceSize, size);
    PutDate(d, kCFFTPResourceModDate, when);
    PutString(d, kCFFTPResourceName, name);
  });
}

}  // namespace

// Reads only the first line of the buffer and returns the bytes it took, newline included; 0 means
// no whole line yet. *parsed is set only for a real entry, which the caller then owns; blank,
// "total", "." and ".." lines are consumed with *parsed left nil.
CFIndex __CFFTPParseListing(const UInt8* buffer, CFIndex length, CFAbsoluteTime now, CFDictionaryRef* parsed) {
  if (parsed != nullptr) *parsed = nullptr;
  if (buffer == nullptr || length <= 0) return 0;
  const void* nl = memchr(buffer, '\n', size_t(length));
  if (nl == nullptr) return 0;
  CFIndex consumed = CFIndex(static_cast<const UInt8*>(nl) - buffer) + 1;
  std::string line(reinterpret_cast<const char*>(buffer), size_t(consumed - 1));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  for (char& c : line)
    if (c == '\t') c = ' ';
  size_t lead = line.find_first_not_of(' ');
  if (lead == std::string::npos) return consumed;  // a blank line
  if (line.find('\0') != std::string::npos) return kUnreadable;
  if (line.compare(lead, 6, "total ") == 0) {
    size_t count = line.find_first_not_of(' ', lead + 6);
    if (count != std::string::npos && AllDigits(line.substr(count))) return consumed;
  }
  CFDictionaryRef entry = nullptr;
  // The Unix form only for a line without indent; a failed Unix reading still gets the DOS try
  // when the line starts with a digit.
  if (lead == 0 && TypeOf(line[0]) >= 0) entry = UnixEntry(line, now);
  if (entry == nullptr && isdigit(static_cast<unsigned char>(line[lead]))) entry = DOSEntry(line.substr(lead));
  if (entry == nullptr) return kUnreadable;
  if (entry == reinterpret_cast<CFDictionaryRef>(kCFNull)) return consumed;  // "." and ".."
  // Without a place to put it, the entry is released at once.
  if (parsed != nullptr)
    *parsed = entry;
  else
    CFRelease(entry);
  return consumed;
}

CFIndex CFFTPCreateParsedResourceListing(CFAllocatorRef, const UInt8* buffer, CFIndex bufferLength,
                                         CFDictionaryRef* parsed) {
  // The present moment is taken here so that Unix dates without a year can be placed; the
  // allocator goes unused.
  return __CFFTPParseListing(buffer, bufferLength, CFAbsoluteTimeGetCurrent(), parsed);
}
