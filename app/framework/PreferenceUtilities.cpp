/*
 * Stores FTP server descriptions and colour themes as fixed-size byte records in the preferences,
 * and builds URLs and menus from them. Each text field is a length-prefixed string that Put writes
 * into its own slot and Get reads back, clamped to the slot and to the bytes actually stored, so a
 * short record decodes with empty trailing fields. EncodeFTPServerHost validates ports and IPv6
 * literals and turns non-ASCII labels into Punycode before GetFTPServerRoot and GetFTPServerURL
 * place the host in ftp URLs. Server menus read the 'FTPServers' array through CopyServers, and
 * preview-application menus list whatever the replaceable application source returns, keeping each
 * application's file reference on its item.
 */
#include "PreferenceUtilities.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "CFURL.h"
#include "Folders.h"
#include "Icons.h"
#include "LSInfo.h"
#include "PascalCarbonCommon.h"
#include "fenwicket/Fenwicket.h"

namespace {

// Asks Launch Services for the applications registered to view or edit this http URL. The caller
// releases the array, which is nil when the URL cannot be made or nothing is found.
CFArrayRef CopyLaunchServicesApplications() {
  CFURLRef page = CFURLCreateWithString(nullptr, CFSTR("http://localhost/"), nullptr);
  if (page == nullptr) return nullptr;
  CFArrayRef applications = LSCopyApplicationURLsForURL(page, kLSRolesViewer | kLSRolesEditor);
  CFRelease(page);
  return applications;
}

// Replaced through SetPreviewApplicationSource, which never lets it become nil.
PreviewApplicationSource gApplicationSource = CopyLaunchServicesApplications;

// Stored field slots, in record order.
struct Slot {
  // Byte offset of the slot's length byte within the record.
  CFIndex offset;
  // Slot size including the length byte, so at most width-1 text bytes fit.
  CFIndex width;
};
// Slots follow each other without gaps: each offset is the previous offset plus its width, e.g.
// kHost 64 + 256 = kRootFolder 320.
constexpr Slot kName{0, 64}, kHost{64, 256}, kRootFolder{320, 256}, kUserName{576, 32}, kPassword{608, 32},
    kWebAddress{640, 256}, kQuery{896, 256}, kPublicFolder{1152, 256};
static_assert(kPublicFolder.offset + kPublicFolder.width == kFTPServerInfoSize, "the record is 1408 bytes");

template <int N>
void Put(const ShortString<N>& field, Slot slot, UInt8* bytes) {
  // The field's capacity must fit a one-byte length.
  static_assert(N + 1 <= 256);
  // Longer text is cut to the slot: a 70-byte Name keeps 63 bytes in its 64-byte slot.
  const int length = std::min<int>(field.len(), int(slot.width) - 1);
  bytes[slot.offset] = UInt8(length);
  // data()+1 skips the source's own length byte; slot bytes past length keep the caller's zero
  // fill.
  std::memcpy(bytes + slot.offset + 1, field.data() + 1, size_t(length));
}

// A text never runs past its slot, nor past the bytes an item really has.
template <int N>
void Get(ShortString<N>& field, Slot slot, const UInt8* bytes, CFIndex size) {
  // A record that ends before this slot leaves the field empty.
  if (size <= slot.offset) return field.Clear();
  // The length is the smallest of the stored length byte, the slot's room and the bytes left in
  // the item. For example, a 100-byte item read at Host's offset 64 yields at most 100-64-1 = 35
  // bytes, whatever its length byte says.
  const CFIndex length = std::min<CFIndex>({bytes[slot.offset], slot.width - 1, size - slot.offset - 1});
  field = ShortString<N>::FromBytes(bytes + slot.offset + 1, size_t(length));
}

CFStringRef CreateString(ConstStringPtr text) {
  // Record fields are Mac Roman; nil when no string can be made.
  return CFStringCreateWithPascalString(nullptr, text, kCFStringEncodingMacRoman);
}

// A record field (Mac Roman) as UTF-8.
std::string UTF8(ConstStringPtr text) {
  CFStringRef s = CreateString(text);
  if (s == nullptr) return std::string();
  // Room for three UTF-8 bytes per UTF-16 unit plus the terminator; every Mac Roman character lies
  // in the BMP, so none needs more.
  std::string out(size_t(CFStringGetLength(s)) * 3 + 1, '\0');
  // A failed conversion yields an empty string, and strlen trims the unused zero tail.
  if (!CFStringGetCString(s, out.data(), CFIndex(out.size()), kCFStringEncodingUTF8)) out.clear();
  out.resize(std::strlen(out.c_str()));
  CFRelease(s);
  return out;
}

// Most significant byte first, so stored colours read the same on any processor.
void PutBigEndian(UInt16 value, UInt8* bytes) {
  bytes[0] = UInt8(value >> 8);
  bytes[1] = UInt8(value);
}
UInt16 GetBigEndian(const UInt8* bytes) { return UInt16((bytes[0] << 8) | bytes[1]); }

}  // namespace

// Returns -1 for anything that is not a hex digit, and callers then treat the text as no escape.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after '%'; a lone or malformed '%', as in "50%" or "%zz", is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      // For example, "%2F" gives 2*16+15 = 47, which is '/'.
      out += char(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text, const char* marks) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The c != 0 test keeps NUL from matching the terminator, which strchr also finds.
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      (c != 0 && std::strchr(marks, c) != nullptr);
    if (kept) {
      out += char(c);
    } else {
      out += '%';
      // Upper-case hex, so a space (32) becomes %20.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Boolean EachStoredRecord(TPreferenceHandler* handler, const Str255& key,
                         const std::function<bool(CFDataRef record)>& visit) {
  // The value from GetTypeValue is owned here and released below, whatever its type.
  CFTypeRef value = handler != nullptr ? handler->GetTypeValue(key) : nullptr;
  if (value == nullptr) return false;
  const Boolean isArray = CFGetTypeID(value) == CFArrayGetTypeID();
  if (isArray) {
    auto array = static_cast<CFArrayRef>(value);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      CFTypeRef item = CFArrayGetValueAtIndex(array, i);
      // Items that are not data are skipped without ending the walk.
      if (item == nullptr || CFGetTypeID(item) != CFDataGetTypeID()) continue;
      // A visitor returns true to stop early.
      if (visit(static_cast<CFDataRef>(item))) break;
    }
  }
  CFRelease(value);
  // True when the key held an array, even an empty one or one with no data items; false for no
  // value or any other type.
  return isArray;
}

// ---------------------------------------------------------------------------
// Server records

FTPServerInfo NewFTPServerInfo() {
  FTPServerInfo info;
  info.Name = "untitled";
  info.Host = "ftp.example.com";
  info.PublicFolder = "public_html";
  return info;
}

void EncodeFTPServerInfo(const FTPServerInfo& info, UInt8 (&bytes)[kFTPServerInfoSize]) {
  // Zero fill comes first, so the bytes past each text and all unused space are zero.
  std::memset(bytes, 0, sizeof bytes);
  Put(info.Name, kName, bytes);
  Put(info.Host, kHost, bytes);
  Put(info.RootFolder, kRootFolder, bytes);
  Put(info.UserName, kUserName, bytes);
  Put(info.Password, kPassword, bytes);
  Put(info.WebAddress, kWebAddress, bytes);
  Put(info.Query, kQuery, bytes);
  Put(info.PublicFolder, kPublicFolder, bytes);
}

FTPServerInfo DecodeFTPServerInfo(const UInt8* bytes, CFIndex size) {
  FTPServerInfo info;
  if (bytes == nullptr || size <= 0) return info;
  // No byte past the record size is read; a longer item is decoded from its first
  // kFTPServerInfoSize bytes.
  size = std::min<CFIndex>(size, kFTPServerInfoSize);
  Get(info.Name, kName, bytes, size);
  Get(info.Host, kHost, bytes, size);
  Get(info.RootFolder, kRootFolder, bytes, size);
  Get(info.UserName, kUserName, bytes, size);
  Get(info.Password, kPassword, bytes, size);
  Get(info.WebAddress, kWebAddress, bytes, size);
  Get(info.Query, kQuery, bytes, size);
  Get(info.PublicFolder, kPublicFolder, bytes, size);
  return info;
}

CFDataRef CreateFTPServerData(const FTPServerInfo& info) {
  UInt8 bytes[kFTPServerInfoSize];
  EncodeFTPServerInfo(info, bytes);
  // The caller owns the returned data.
  return CFDataCreate(nullptr, bytes, kFTPServerInfoSize);
}

namespace {

// The stored servers (a copy for the caller to release); nil when there are
// none or the key holds something else.
// The code points of UTF-8 text; false when it is not UTF-8.
bool CodePoints(const std::string& text, std::vector<UInt32>& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = text[i];
    // Counts continuation bytes from the lead byte's high bits: 0xxxxxxx has 0, 110xxxxx 1,
    // 1110xxxx 2 and 11110xxx 3. A stray continuation byte, or a lead byte of 0xF8 and up, gives
    // -1.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // Rejects a sequence cut off by the end of the text; for ASCII the added 1 keeps the test from
    // ever failing.
    if (extra < 0 || i + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0)) return false;
    // Keeps the lead byte's payload bits, masking with 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // continuation bytes.
    UInt32 cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = text[i + size_t(k)];
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits, e.g. C3 A9 gives (0x03<<6)|0x29 = 0xE9.
      cp = (cp << 6) | (d & 0x3F);
    }
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return true;
}

// One label in its ASCII form: "xn--" and the label's Punycode when it
// holds other characters.
std::string ASCIILabel(const std::vector<UInt32>& label) {
  std::string basic;
  for (UInt32 c : label)
    if (c < 0x80) basic += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // An all-ASCII label needs no encoding.
  if (basic.size() == label.size()) return basic;
  // The Punycode parameters.
  const UInt32 base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
  auto digit = [](UInt32 d) { return char(d < 26 ? 'a' + d : '0' + (d - 26)); };
  // Rescales the bias after each encoded character: the first delta is divided by damp and later
  // ones by 2, then scaled by the number of points handled so far.
  auto adapt = [&](UInt32 delta, UInt32 points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    UInt32 k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
      delta /= base - tmin;
      k += base;
    }
    return k + (base - tmin + 1) * delta / (delta + skew);
  };
  std::string out = basic;
  const UInt32 b = UInt32(basic.size());
  // The '-' separates the ASCII characters from the encoded part and is left out when there are
  // none.
  if (b > 0) out += '-';
  // n is the next code point to encode, h counts the points already handled (the ASCII ones
  // first), and delta is the distance run up toward the next insertion.
  UInt32 n = 128, delta = 0, bias = 72, h = b;
  while (h < label.size()) {
    UInt32 m = 0xFFFFFFFF;
    for (UInt32 c : label)
      if (c >= n && c < m) m = c;
    // Jumps to the smallest unhandled code point m, adding h+1 positions for each step up from n.
    delta += (m - n) * (h + 1);
    n = m;
    for (UInt32 c : label) {
      // Each smaller point already handled adds one to the distance before the next occurrence of
      // n.
      if (c < n) ++delta;
      if (c != n) continue;
      UInt32 q = delta;
      for (UInt32 k = base;; k += base) {
        // Digit threshold, clamped between tmin and tmax around the current bias.
        const UInt32 t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
        if (q < t) break;
        // Emits a digit of the variable-length number; a value below the threshold ends it with
        // the digit added after the loop.
        out += digit(t + (q - t) % (base - t));
        q = (q - t) / (base - t);
      }
      out += digit(q);
      bias = adapt(delta, h + 1, h == b);
      delta = 0;
      ++h;
    }
    ++delta;
    ++n;
  }
  // The "xn--" prefix marks an encoded label.
  return "xn--" + out;
}

}  // namespace

std::string EncodeFTPServerHost(const Str255& host) {
  // The Mac Roman field is decoded to UTF-8 first, so non-ASCII host names can reach the Punycode
  // step.
  std::string text = UTF8(host);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  while (!text.empty() && blank(text.front())) text.erase(0, 1);
  // A blank host yields an empty string, as does every rejection below.
  if (text.empty()) return "";
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F || c == ' ' || strchr("/?#@\\%\"<>^`{|}", c) != nullptr) return "";
  // The port, when one is given, is digits after the last ":".
  std::string name = text, port;
  // A bracketed IPv6 literal, optionally followed by ":port" after the ']'.
  if (text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return "";
    name = text.substr(0, close + 1);
    port = text.substr(close + 1);
    if (!port.empty() && port.front() != ':') return "";
    if (!port.empty()) port.erase(0, 1);
    // Inside the brackets only hex digits, ':' and '.' are allowed, as in ::ffff:1.2.3.4.
    for (char c : name.substr(1, name.size() - 2))
      if (!isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return "";
  } else if (std::count(text.begin(), text.end(), ':') > 1) {
    // Two or more colons without brackets are taken as an IPv6 address, so no port is split off
    // and the text is bracketed: "fe80::1" becomes "[fe80::1]".
    for (char c : text)
      if (!isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return "";
    return "[" + text + "]";  // an IPv6 address as typed
  } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
    // A single colon separates host and port, e.g. "ftp.example.com:2121".
    name = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // The length test runs before stoul, so at most five digits are converted; 0 and values above
  // 65535 are rejected.
  if (!port.empty() && (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
                        std::stoul(port) == 0 || std::stoul(port) > 65535))
    return "";
  // A colon with nothing after it, as in "host:", is rejected.
  if (text.find(':') != std::string::npos && port.empty()) return "";
  if (name.front() != '[') {
    // Empty labels are rejected, except one left by a single trailing dot.
    if (name.find("..") != std::string::npos || name.front() == '.') return "";
    std::string ascii;
    size_t at = 0;
    // The <= also visits the piece after the last dot; a trailing dot gives an empty label, which
    // is skipped, so "example.com." becomes "example.com".
    while (at <= name.size()) {
      size_t dot = name.find('.', at);
      if (dot == std::string::npos) dot = name.size();
      std::vector<UInt32> label;
      // A label that is not valid UTF-8 rejects the whole host.
      if (!CodePoints(name.substr(at, dot - at), label)) return "";
      if (!label.empty()) {
        if (!ascii.empty()) ascii += '.';
        ascii += ASCIILabel(label);
      }
      at = dot + 1;
    }
    name = ascii;
    // After Punycode, only letters, digits, '-', '.' and '_' may remain.
    for (char c : name)
      if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return "";
  }
  return port.empty() ? name : name + ":" + port;
}

namespace {

CFArrayRef CopyServers() {
  // Without preferences there are no servers.
  if (AppPrefs == nullptr) return nullptr;
  CFTypeRef value = AppPrefs->GetTypeValue("FTPServers");
  if (value == nullptr) return nullptr;
  if (CFGetTypeID(value) != CFArrayGetTypeID()) {
    CFRelease(value);
    return nullptr;
  }
  // The copy now belongs to the caller.
  return static_cast<CFArrayRef>(value);
}

// The record of one item; false when the item is no data.
bool ServerAt(CFArrayRef servers, CFIndex index, FTPServerInfo& info) {
  CFTypeRef item = CFArrayGetValueAtIndex(servers, index);
  if (item == nullptr || CFGetTypeID(item) != CFDataGetTypeID()) return false;
  auto data = static_cast<CFDataRef>(item);
  // DecodeFTPServerInfo clamps to the item's length, so a short item yields empty trailing fields.
  info = DecodeFTPServerInfo(CFDataGetBytePtr(data), CFDataGetLength(data));
  return true;
}

}  // namespace

Boolean GetFTPServer(const Str63& name, FTPServerInfo& info) {
  CFArrayRef servers = CopyServers();
  if (servers == nullptr) return false;
  Boolean found = false;
  for (CFIndex i = 0; i < CFArrayGetCount(servers) && !found; ++i) {
    FTPServerInfo candidate;
    // The first record whose name equals name wins, and the loop stops there.
    if (ServerAt(servers, i, candidate) && candidate.Name == name) {
      info = candidate;
      found = true;
    }
  }
  CFRelease(servers);
  return found;
}

std::string GetFTPServerRoot(const FTPServerInfo& info) {
  const std::string host = EncodeFTPServerHost(info.Host);
  // A host without a port of its own takes the FTP port.
  const bool hasPort = !host.empty() && host.back() != ']' && host.find(':') != std::string::npos;
  // Only letters, digits and these marks stay literal, so ':', '@' and '/' in a user name or
  // password are escaped.
  const char* unreserved = "-._~";
  return "ftp://" + PercentEncode(UTF8(info.UserName), unreserved) + ":" +
         PercentEncode(UTF8(info.Password), unreserved) + "@" + host + (hasPort ? "/" : ":21/");
}

std::string GetFTPServerURL(const FTPServerInfo& info, std::string_view path) {
  // One "/" between the pieces, however the root folder was typed.
  std::string url = "ftp://" + EncodeFTPServerHost(info.Host) + "/";
  std::string root = UTF8(info.RootFolder);
  while (!root.empty() && root.front() == '/') root.erase(0, 1);
  while (!root.empty() && root.back() == '/') root.pop_back();
  if (!root.empty()) url += root + "/";
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return url.append(path);
}

std::string GetHTTPServerURL(const FTPServerInfo& info, std::string_view path) {
  const std::string web = UTF8(info.WebAddress);
  // An address that names its scheme (http, https) keeps it.
  std::string url = web.find("://") != std::string::npos ? web : "http://" + web;
  while (!url.empty() && url.back() == '/' && url.find("://") + 3 < url.size()) url.pop_back();
  url += "/";
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  url.append(path);
  // The query text is appended as stored, after a '?'.
  if (!info.Query.empty()) url += "?" + UTF8(info.Query);
  return url;
}

void CreateServerMenu(ControlRef popup, const Str63& selectedName) {
  MenuRef menu = nullptr;
  // The popup's own menu is rebuilt; without one nothing changes.
  Err = GetControlData(popup, kControlNoPart, kControlPopupButtonMenuRefTag, sizeof menu, &menu, nullptr);
  if (Err != noErr || menu == nullptr) return;
  // The menu is rebuilt from scratch: None, a separator, then one item per stored server record.
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  AppendMenuItemTextWithCFString(menu, CFSTR("None"), 0, 0, nullptr);
  AppendMenuItemTextWithCFString(menu, CFSTR(""), kMenuItemAttrSeparator, 0, nullptr);
  SetControl32BitMaximum(popup, CountMenuItems(menu));
  // None stays selected until a server name matches.
  SetControl32BitValue(popup, 1);

  CFStringRef wanted = CreateString(selectedName);
  MenuItemIndex selected = 1;
  if (CFArrayRef servers = CopyServers()) {
    IconRef icon = nullptr;
    // One FTP icon is shared by every server item; a failed lookup leaves the items without icons.
    Err = GetIconRef(kOnSystemDisk, kSystemIconsCreator, kInternetLocationFTPIcon, &icon);
    for (CFIndex i = 0; i < CFArrayGetCount(servers); ++i) {
      FTPServerInfo server;
      if (!ServerAt(servers, i, server)) continue;
      CFStringRef title = CreateString(server.Name);
      MenuItemIndex item = 0;
      Err = AppendMenuItemTextWithCFString(menu, title ? title : CFSTR(""), 0, 0, &item);
      if (icon) SetMenuItemIconHandle(menu, item, kMenuIconRefType, reinterpret_cast<Handle>(icon));
      // The selected == 1 test keeps the first case-insensitive match when names repeat.
      if (selected == 1 && title && wanted &&
          CFStringCompare(title, wanted, kCFCompareCaseInsensitive) == kCFCompareEqualTo)
        selected = item;
      if (title) CFRelease(title);
    }
    if (icon) ReleaseIconRef(icon);
    CFRelease(servers);
  }
  if (wanted) CFRelease(wanted);
  // The maximum is set again to include the server items just added.
  SetControl32BitMaximum(popup, CountMenuItems(menu));
  SetControl32BitValue(popup, selected);
}

// ---------------------------------------------------------------------------
// Colour themes

void EncodeSyntaxTheme(const SyntaxTheme& theme, UInt8 (&bytes)[kSyntaxThemeSize]) {
  std::memset(bytes, 0, sizeof bytes);
  // The name sits in a 32-byte slot at offset 0, followed from offset 32 by four colours, each
  // three big-endian 16-bit components in 6 bytes.
  Put(theme.Name, Slot{0, 32}, bytes);
  UInt8* p = bytes + 32;
  for (const RGBColor* c : {&theme.text, &theme.background, &theme.caret, &theme.selection}) {
    PutBigEndian(c->red, p);
    PutBigEndian(c->green, p + 2);
    PutBigEndian(c->blue, p + 4);
    p += 6;
  }
}

SyntaxTheme DecodeSyntaxTheme(const UInt8* bytes, CFIndex size) {
  // Decoding works from a zeroed copy, so colours past the stored bytes read as 0, and nil or
  // empty input gives an empty name and black colours.
  UInt8 record[kSyntaxThemeSize] = {0};
  if (bytes != nullptr && size > 0) std::memcpy(record, bytes, size_t(std::min<CFIndex>(size, kSyntaxThemeSize)));
  SyntaxTheme theme;
  // Get is given the real size, capped to the record, so the name never runs into the zero
  // padding.
  Get(theme.Name, Slot{0, 32}, record, std::min<CFIndex>(std::max<CFIndex>(size, 0), kSyntaxThemeSize));
  const UInt8* p = record + 32;
  for (RGBColor* c : {&theme.text, &theme.background, &theme.caret, &theme.selection}) {
    *c = RGBColor{GetBigEndian(p), GetBigEndian(p + 2), GetBigEndian(p + 4)};
    p += 6;
  }
  return theme;
}

void WESetTheme(const SyntaxTheme& theme, WEReference we) {
  if (we == nullptr) {
    // A nil reference is reported through Err only.
    Err = paramErr;
    return;
  }
  // The background goes to the controller view, when there is one, converted to a CG colour.
  if (HIViewRef view = WasteGetControllerView(we)) {
    CGRGB background{};
    CGConvertRGBColorToCGRGB(theme.background, 1.0f, background);
    WasteSetBackgroundColor(view, background);
  }
  // The text colour is set as the 'colr' attribute.
  Err = WESetOneAttribute(0, 0, 'colr', &theme.text, sizeof(RGBColor), we);
  // The selection colour is set under two view tags and the caret colour under a third; with no
  // current view all three are skipped.
  if (WEViewReference view = WEGetCurrentView(we)) {
    Err = WESetViewInfo('hili', &theme.selection, sizeof(RGBColor), view);
    Err = WESetViewInfo('inhi', &theme.selection, sizeof(RGBColor), view);
    Err = WESetViewInfo('cart', &theme.caret, sizeof(RGBColor), view);
  }
}

// ---------------------------------------------------------------------------
// Preview applications

void SetPreviewApplicationSource(PreviewApplicationSource source) {
  // A nil source restores the Launch Services query.
  gApplicationSource = source ? source : CopyLaunchServicesApplications;
}

void PopulatePreviewApplicationMenu(MenuRef menu, ControlRef control, const FSRef& selected) {
  if (menu == nullptr) return;
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  MenuItemIndex checked = 0;
  // The source's array is owned here and released below.
  CFArrayRef applications = gApplicationSource();
  const CFIndex count = applications ? CFArrayGetCount(applications) : 0;
  for (CFIndex i = 0; i < count; ++i) {
    auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(applications, i));
    CFStringRef name = nullptr;
    // The display name comes first, with the URL's last path component as the fallback.
    if (LSCopyDisplayNameForURL(url, &name) != noErr || name == nullptr) name = CFURLCopyLastPathComponent(url);
    MenuItemIndex item = 0;
    Err = AppendMenuItemTextWithCFString(menu, name ? name : CFSTR(""), 0, kPreviewApplicationCommand, &item);
    if (name) CFRelease(name);
    FSRef ref{};
    if (CFURLGetFSRef(url, &ref)) {
      // The application's file reference is kept on the item for GetPreviewApplicationMenuFileRef
      // to read back.
      SetMenuItemProperty(menu, item, kPreviewApplicationCreator, kPreviewApplicationRefTag, sizeof ref, &ref);
      // FSCompareFSRefs returns noErr when both refer to the same object; that item is checked,
      // and with several matches the last one becomes the value.
      if (FSCompareFSRefs(&ref, &selected) == noErr) {
        CheckMenuItem(menu, item, true);
        checked = item;
      }
      IconRef icon = nullptr;
      if (GetIconRefFromFileInfo(&ref, 0, nullptr, 0, nullptr, 0, &icon, nullptr) == noErr && icon) {
        SetMenuItemIconHandle(menu, item, kMenuIconRefType, reinterpret_cast<Handle>(icon));
        ReleaseIconRef(icon);
      }
    }
  }
  if (applications) CFRelease(applications);
  if (control) {
    // At least 1, so that the value 1 stands also over an empty menu.
    SetControl32BitMaximum(control, std::max<SInt32>(SInt32(count), 1));
    // With no match, the first item is selected.
    SetControl32BitValue(control, checked ? checked : 1);
  }
}

FSRef GetPreviewApplicationMenuFileRef(MenuRef menu, MenuItemIndex item) {
  FSRef ref{};
  ByteCount size = 0;
  // A missing property, or one of any other size, yields a zeroed reference.
  if (GetMenuItemProperty(menu, item, kPreviewApplicationCreator, kPreviewApplicationRefTag, sizeof ref, &size,
                          &ref) != noErr ||
      size != sizeof ref)
    ref = FSRef{};
  return ref;
}
