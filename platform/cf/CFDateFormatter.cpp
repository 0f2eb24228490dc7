// Locales and date formatting over the C library's locale data: each locale
// object holds its own locale_t, so formatting never touches the process's
// global locale.
#include "CFDateFormatter.h"

#include <glib.h>
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "CFRuntime.h"
#include "CFStringInternal.h"

namespace {

CFTypeID LocaleTypeID() { return CFRuntimeTypeIDNamed<"CFLocale">(); }

CFTypeID FormatterTypeID() { return CFRuntimeTypeIDNamed<"CFDateFormatter">(); }

}  // namespace

// Owns its locale_t, freed on destruction, and an identifier string; if the identifier cannot be
// made from id, it falls back to C.
struct __CFLocale : __CFRuntimeBase {
  __CFLocale(locale_t l, std::string id) : __CFRuntimeBase(LocaleTypeID()), loc(l) {
    identifier = __CFStringCreateWithUTF8(id);
    if (identifier == nullptr) identifier = __CFStringCreateWithUTF8("C");
  }
  ~__CFLocale() override {
    if (loc != (locale_t)0) freelocale(loc);
    if (identifier) CFRelease(identifier);
  }
  std::string Describe() const override { return "<CFLocale " + __CFStringGetUTF8(identifier) + ">"; }

  locale_t loc;
  CFStringRef identifier;
};

// The patterns are worked out once, when the formatter is created, from its locale and clamped
// styles, and are only read afterwards; the locale stays retained until destruction.
struct __CFDateFormatter : __CFRuntimeBase {
  __CFDateFormatter() : __CFRuntimeBase(FormatterTypeID()) {}
  ~__CFDateFormatter() override {
    if (locale) CFRelease(locale);
  }

  CFLocaleRef locale = nullptr;
  CFDateFormatterStyle dateStyle = kCFDateFormatterNoStyle;
  CFDateFormatterStyle timeStyle = kCFDateFormatterNoStyle;
  std::string datePattern;  // strftime patterns
  std::string timePattern;
};

namespace {

__CFLocale* LocaleCast(CFTypeRef cf) { return CFCast<__CFLocale>(cf, LocaleTypeID()); }
__CFDateFormatter* FormatterCast(CFTypeRef cf) { return CFCast<__CFDateFormatter>(cf, FormatterTypeID()); }

std::string IdentifierOf(const std::string& posixName) {
  // Cuts off the codeset and modifier: de_DE.UTF-8@euro gives de_DE. An empty name or POSIX gives
  // C.
  std::string id = posixName.substr(0, posixName.find_first_of(".@"));
  return id.empty() || id == "POSIX" ? std::string("C") : id;
}

// A locale for dates and their character set; nil when not installed.
__CFLocale* MakeLocale(const std::string& name) {
  // Empty names, names over 256 bytes and names with a slash are refused before newlocale sees
  // them.
  if (name.empty() || name.size() > 256 || name.find('/') != std::string::npos) return nullptr;
  // The plain name is tried first, then with two UTF-8 codeset suffixes. Only the time and
  // character-type categories are loaded, the ones LangInfo and strftime_l read here.
  for (const std::string& candidate : {name, name + ".UTF-8", name + ".utf8"}) {
    locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, candidate.c_str(), (locale_t)0);
    if (loc != (locale_t)0) return new __CFLocale(loc, IdentifierOf(name));
  }
  return nullptr;
}

__CFLocale* CLocale() {
  // If newlocale fails, the locale holds (locale_t)0, which the destructor skips and LangInfo
  // turns into empty text, so the built-in fallback patterns apply.
  locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", (locale_t)0);
  return new __CFLocale(loc, "C");
}

// --- Patterns ---------------------------------------------------------------------

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The next search starts after the inserted text, so a replacement that contains the searched
  // text is not expanded again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

std::string LangInfo(locale_t loc, nl_item item) {
  // A null locale and a null answer both give an empty string, which callers treat as absent.
  const char* text = loc != (locale_t)0 ? nl_langinfo_l(item, loc) : nullptr;
  return text ? std::string(text) : std::string();
}

// The composite conversions spelled out, so that the fields can be read.
std::string Expand(std::string pattern, locale_t loc) {
  std::string ampm = LangInfo(loc, T_FMT_AMPM);
  // A missing 12-hour format, or one that itself uses %r, falls back to a fixed one, so expanding
  // %r cannot bring %r back.
  if (ampm.empty() || ampm.find("%r") != std::string::npos) ampm = "%I:%M:%S %p";
  // Composite conversions are replaced by their fields so that FieldOrder sees d, m and y: %D
  // becomes %m/%d/%y.
  ReplaceAll(pattern, "%D", "%m/%d/%y");
  ReplaceAll(pattern, "%F", "%Y-%m-%d");
  ReplaceAll(pattern, "%T", "%H:%M:%S");
  ReplaceAll(pattern, "%R", "%H:%M");
  ReplaceAll(pattern, "%r", ampm);
  return pattern;
}

// The order of day, month and year in the short date format ("mdy", "dmy", ...).
std::string FieldOrder(const std::string& pattern, char* daySeparator) {
  std::string order;
  *daySeparator = 0;
  // Example: %d.%m.%Y gives dmy with separator '.', and %m/%d/%y gives mdy with '/'. Flag and
  // modifier characters after % are skipped, and each field counts only at its first appearance.
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    size_t j = i + 1;
    while (j < pattern.size() && (pattern[j] == '-' || pattern[j] == '_' || pattern[j] == '0' ||
                                  pattern[j] == 'E' || pattern[j] == 'O'))
      ++j;
    if (j >= pattern.size()) break;
    char c = pattern[j];
    char field = 0;
    if (c == 'd' || c == 'e') field = 'd';
    else if (c == 'm' || c == 'b' || c == 'B' || c == 'h') field = 'm';
    else if (c == 'y' || c == 'Y' || c == 'C') field = 'y';
    if (field && order.find(field) == std::string::npos) {
      order += field;
      if (field == 'd' && j + 1 < pattern.size()) *daySeparator = pattern[j + 1];
    }
    // Continuing after the conversion character keeps %% from starting another conversion, so %%d
    // is read as literal text.
    i = j;
  }
  return order;
}

bool HasNonASCII(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

std::string DatePattern(locale_t loc, CFDateFormatterStyle style) {
  // No style, or one below it, gives an empty pattern, which Format turns into empty text.
  if (style <= kCFDateFormatterNoStyle) return std::string();
  std::string shortFormat = Expand(LangInfo(loc, D_FMT), loc);
  if (shortFormat.empty()) shortFormat = "%m/%d/%y";
  if (style == kCFDateFormatterShortStyle) return shortFormat;
  char separator = 0;
  std::string order = FieldOrder(shortFormat, &separator);
  bool medium = style == kCFDateFormatterMediumStyle, full = style >= kCFDateFormatterFullStyle;
  const char* month = medium ? "%b" : "%B";
  std::string result;
  // Month-first locales read like %B %-d, %Y, with %b for medium and a leading weekday for full;
  // the - flag drops the day's padding.
  if (order == "mdy") {
    result = std::string(month) + " %-d, %Y";
    if (full) result = "%A, " + result;
  } else if (order == "dmy") {
    result = separator == '.' ? std::string("%-d. ") + month + " %Y" : std::string("%-d ") + month + " %Y";
    if (full) result = (separator == '.' ? "%A, " : "%A ") + result;
  } else if (order == "ymd") {
    // A year-first short format with non-ASCII text keeps its own characters, with month and day
    // unpadded and the weekday after. An ASCII one is rebuilt as %Y %B %-d.
    if (HasNonASCII(shortFormat)) {
      result = shortFormat;
      ReplaceAll(result, "%m", "%-m");
      ReplaceAll(result, "%d", "%-d");
      if (full) result += " %A";
    } else {
      result = std::string("%Y ") + month + " %-d";
      if (full) result = "%A, " + result;
    }
  } else {
    result = shortFormat;
  }
  return result;
}

std::string TimePattern(locale_t loc, CFDateFormatterStyle style) {
  if (style <= kCFDateFormatterNoStyle) return std::string();
  std::string medium = Expand(LangInfo(loc, T_FMT), loc);
  if (medium.empty()) medium = "%H:%M:%S";
  // The 12-hour hour loses its padding in every style.
  ReplaceAll(medium, "%I", "%-I");
  if (style == kCFDateFormatterShortStyle) {
    std::string shortened = medium;
    // The separated forms are tried before a bare %S, so %H:%M:%S shortens to %H:%M rather than
    // leaving a trailing colon.
    for (const char* seconds : {":%S", ".%S", "%S"}) {
      size_t at = shortened.find(seconds);
      if (at != std::string::npos) {
        shortened.erase(at, std::string(seconds).size());
        break;
      }
    }
    return shortened;
  }
  if (style == kCFDateFormatterMediumStyle) return medium;
  // Long and full styles add the time zone name.
  return medium + " %Z";
}

CFDateFormatterStyle Clamp(CFDateFormatterStyle style) {
  // Out-of-range styles are pulled to the nearest end, so the pattern builders only see values
  // from no style to full style.
  if (style < kCFDateFormatterNoStyle) return kCFDateFormatterNoStyle;
  if (style > kCFDateFormatterFullStyle) return kCFDateFormatterFullStyle;
  return style;
}

// strftime in the locale, as UTF-8; false when the text cannot be made.
bool Format(const std::string& pattern, const struct tm& when, locale_t loc, std::string* out) {
  out->clear();
  if (pattern.empty()) return true;
  std::vector<char> buffer(256);
  // strftime_l gives 0 when the buffer is too small, so the buffer grows fourfold, through 256,
  // 1024, 4096 and then 16384 bytes, before giving up.
  for (;;) {
    size_t n = strftime_l(buffer.data(), buffer.size(), pattern.c_str(), &when, loc);
    if (n > 0) {
      out->assign(buffer.data(), n);
      break;
    }
    if (buffer.size() >= 8192) return false;
    buffer.resize(buffer.size() * 4);
  }
  // Text in a UTF-8 locale is only validated. Other codesets are converted to UTF-8 with GLib, and
  // a failed conversion gives false.
  std::string codeset = LangInfo(loc, CODESET);
  if (codeset.empty() || g_ascii_strcasecmp(codeset.c_str(), "UTF-8") == 0 ||
      g_ascii_strcasecmp(codeset.c_str(), "utf8") == 0)
    return g_utf8_validate(out->data(), gssize(out->size()), nullptr);
  gchar* converted = g_convert(out->data(), gssize(out->size()), "UTF-8", codeset.c_str(), nullptr, nullptr, nullptr);
  if (converted == nullptr) return false;
  *out = converted;
  g_free(converted);
  return true;
}

}  // namespace

CFTypeID CFLocaleGetTypeID() { return LocaleTypeID(); }

CFLocaleRef CFLocaleCopyCurrent() {
  // The first set variable among LC_ALL, LC_TIME and LANG decides. If its locale cannot be made,
  // the search stops and the C locale is used, not the next variable.
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    if (__CFLocale* locale = MakeLocale(value)) return locale;
    break;
  }
  return CLocale();
}

CFLocaleRef CFLocaleCreate(CFAllocatorRef allocator, CFStringRef localeIdentifier) {
  // A missing identifier or one of the wrong type gives nil without a diagnostic.
  if (localeIdentifier == nullptr || CFGetTypeID(localeIdentifier) != CFStringGetTypeID()) return nullptr;
  std::string name = __CFStringGetUTF8(localeIdentifier);
  // An embedded NUL would cut the name short at c_str, so such names are refused.
  if (name.find('\0') != std::string::npos) return nullptr;
  return MakeLocale(name);
}

CFStringRef CFLocaleGetIdentifier(CFLocaleRef locale) {
  __CFLocale* l = LocaleCast(locale);
  return l ? l->identifier : nullptr;
}

CFTypeID CFDateFormatterGetTypeID() { return FormatterTypeID(); }

CFDateFormatterRef CFDateFormatterCreate(CFAllocatorRef allocator, CFLocaleRef locale, CFDateFormatterStyle dateStyle,
                                         CFDateFormatterStyle timeStyle) {
  __CFLocale* l = LocaleCast(locale);
  // An argument that is not a locale is replaced by a fresh C locale, so the formatter always
  // holds one.
  auto* formatter = new __CFDateFormatter();
  formatter->locale = l ? static_cast<CFLocaleRef>(CFRetain(l)) : CLocale();
  formatter->dateStyle = Clamp(dateStyle);
  formatter->timeStyle = Clamp(timeStyle);
  // The cast succeeds here because the locale is either the retained argument or a C locale just
  // made.
  locale_t loc = LocaleCast(formatter->locale)->loc;
  formatter->datePattern = DatePattern(loc, formatter->dateStyle);
  formatter->timePattern = TimePattern(loc, formatter->timeStyle);
  return formatter;
}

CFLocaleRef CFDateFormatterGetLocale(CFDateFormatterRef formatter) {
  __CFDateFormatter* f = FormatterCast(formatter);
  return f ? f->locale : nullptr;
}

CFDateFormatterStyle CFDateFormatterGetDateStyle(CFDateFormatterRef formatter) {
  __CFDateFormatter* f = FormatterCast(formatter);
  return f ? f->dateStyle : kCFDateFormatterNoStyle;
}

CFDateFormatterStyle CFDateFormatterGetTimeStyle(CFDateFormatterRef formatter) {
  __CFDateFormatter* f = FormatterCast(formatter);
  return f ? f->timeStyle : kCFDateFormatterNoStyle;
}

CFStringRef CFDateFormatterCreateStringWithAbsoluteTime(CFAllocatorRef allocator, CFDateFormatterRef formatter,
                                                        CFAbsoluteTime at) {
  __CFDateFormatter* f = FormatterCast(formatter);
  if (f == nullptr || !std::isfinite(at)) return nullptr;
  // Adding kCFAbsoluteTimeIntervalSince1970 turns CF absolute time into seconds since the Unix
  // epoch. Floor moves fractions toward the earlier second, so -0.5 becomes -1 rather than 0.
  double seconds = std::floor(at + kCFAbsoluteTimeIntervalSince1970);
  // time_t and struct tm's int year hold far less than a double.
  if (std::fabs(seconds) > 6.7e16) return nullptr;
  time_t t = time_t(seconds);
  struct tm when;
  // tzset makes localtime_r follow the current TZ setting, which POSIX does not require
  // localtime_r to read itself.
  tzset();
  if (localtime_r(&t, &when) == nullptr) return nullptr;
  locale_t loc = LocaleCast(f->locale)->loc;
  std::string date, time;
  if (!Format(f->datePattern, when, loc, &date) || !Format(f->timePattern, when, loc, &time)) return nullptr;
  // Date and time are joined by one space. With only one style set, no separator appears, and with
  // neither, the string is empty.
  std::string text = date.empty() ? time : time.empty() ? date : date + " " + time;
  return __CFStringCreateWithUTF8(text);
}

CFStringRef CFDateFormatterCreateStringWithDate(CFAllocatorRef allocator, CFDateFormatterRef formatter,
                                                CFDateRef date) {
  // The type is checked here so that CFDateGetAbsoluteTime is given only a date.
  if (date == nullptr || CFGetTypeID(date) != CFDateGetTypeID()) return nullptr;
  return CFDateFormatterCreateStringWithAbsoluteTime(allocator, formatter, CFDateGetAbsoluteTime(date));
}
