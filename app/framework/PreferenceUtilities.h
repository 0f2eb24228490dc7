// PreferenceUtilities: settings that are not single values and that several
// windows share: the FTP server records stored under "FTPServers" (find by
// name, FTP and web addresses, the server pop-up), the colour theme applied
// to a text view, and the pop-up of applications that can preview a page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "CFArray.h"
#include "CFData.h"
#include "Files.h"
#include "HIView.h"
#include "MacTypes.h"
#include "Menus.h"
#include "ShortString.h"
#include "TPreferencesUnit.h"
#include "WASTE.h"

// ---------------------------------------------------------------------------
// Arrays of records

// The data items of the array stored under the key, in order, until the
// visitor answers true; items of another type are passed over. False when
// the key holds no array (a nil handler too).
Boolean EachStoredRecord(TPreferenceHandler* handler, const Str255& key,
                         const std::function<bool(CFDataRef record)>& visit);

// ---------------------------------------------------------------------------
// Server records

// One FTP server. Stored as 1408 bytes: each field a length byte and its
// characters (Mac Roman) in a slot of the width below, bytes after the text
// zero; no numbers, so no byte order.
struct FTPServerInfo {
  Str63 Name;            // offset 0, width 64: the key other settings use
  Str255 Host;           // 64, 256
  Str255 RootFolder;     // 320, 256: may be empty
  Str31 UserName;        // 576, 32
  Str31 Password;        // 608, 32: kept in clear, as stored files have it
  Str255 WebAddress;     // 640, 256: with or without its scheme
  Str255 Query;          // 896, 256: appended after "?" to web addresses
  Str255 PublicFolder;   // 1152, 256: "public_html" in a new record
};
enum : CFIndex { kFTPServerInfoSize = 1408 };

// The record a new server starts as.
FTPServerInfo NewFTPServerInfo();
void EncodeFTPServerInfo(const FTPServerInfo& info, UInt8 (&bytes)[kFTPServerInfoSize]);
// A shorter item reads as far as it goes (the fields it lacks are empty);
// a length byte past its slot or its item is cut to them.
FTPServerInfo DecodeFTPServerInfo(const UInt8* bytes, CFIndex size);
// One item of "FTPServers" (Create rule).
CFDataRef CreateFTPServerData(const FTPServerInfo& info);

// The servers are read from "FTPServers" of the application's preferences
// (AppPrefs), where the preference window stores them.

// The first stored server whose name equals name exactly; false, with info
// untouched, when the key is absent or no name matches.
Boolean GetFTPServer(const Str63& name, FTPServerInfo& info);

// The server's host as a URL takes it: blanks around it gone, letters in
// lower case, a name with other characters in its ASCII (xn--) form, an IPv6
// address in brackets, and a port after ":" kept. Empty for a host no URL
// can carry (blanks or control characters inside, "/", "@", a bad port).
std::string EncodeFTPServerHost(const Str255& host);

// The text with every byte as %XX (upper-case hex digits) but the ASCII
// letters and digits and the marks.
std::string PercentEncode(std::string_view text, const char* marks);
// The value of a hexadecimal digit (either case); -1 for another character.
int HexDigitValue(char c);
// The text with every "%" and two hexadecimal digits as the byte they give;
// any other "%" stays as it is.
std::string PercentDecode(std::string_view text);

// "ftp://user:password@host:21/" (the host's own port instead of 21 when it
// names one), the user name and password
// percent-encoded so that no character of theirs changes the address.
std::string GetFTPServerRoot(const FTPServerInfo& info);
// "ftp://host/[root folder/]path", without credentials, the host encoded as above. Addresses are UTF-8
// and are never cut, whatever their length.
std::string GetFTPServerURL(const FTPServerInfo& info, std::string_view path);
// The web address (given the http scheme when it names none) + "/" + path,
// then "?" + the query when there is one.
std::string GetHTTPServerURL(const FTPServerInfo& info, std::string_view path);

// Fills the pop-up button's menu: "None", a separator, then the stored
// servers with the FTP location icon; selects the item whose text equals
// selectedName ignoring case, else the first.
void CreateServerMenu(ControlRef popup, const Str63& selectedName);

// ---------------------------------------------------------------------------
// Colour themes

// 56 bytes when stored: a Str31 name, then text, background, caret and
// selection colours, each three unsigned 16-bit components.
struct SyntaxTheme {
  Str31 Name;
  RGBColor text;
  RGBColor background;
  RGBColor caret;
  RGBColor selection;
};
enum : CFIndex { kSyntaxThemeSize = 56 };
// Components big-endian.
void EncodeSyntaxTheme(const SyntaxTheme& theme, UInt8 (&bytes)[kSyntaxThemeSize]);
SyntaxTheme DecodeSyntaxTheme(const UInt8* bytes, CFIndex size);

// The theme on the text view of the instance: its background, the colour of
// text typed next, and the selection and caret colours of its current view.
// Statuses go to Err.
void WESetTheme(const SyntaxTheme& theme, WEReference we);

// ---------------------------------------------------------------------------
// Preview applications

enum : OSType {
  kPreviewApplicationCreator = '?' << 24 | '?' << 16 | '?' << 8 | '?',  // four question marks
  kPreviewApplicationRefTag = 'FREF',
  kPreviewApplicationCommand = 'prvf',
};

// Where the applications come from: the file URLs of the applications that
// can view or edit a web page (Create rule; nil when none). Launch Services
// by default; a test hands its own list.
typedef CFArrayRef (*PreviewApplicationSource)();
void SetPreviewApplicationSource(PreviewApplicationSource source);

// Empties the menu and lists the applications: their names, the command
// 'prvf', their file reference as the item property ('????', 'FREF'),
// their icon, and a check mark on the selected one. The control, when
// given, gets their count (at least 1) as its maximum and the checked item
// (else 1) as its value.
void PopulatePreviewApplicationMenu(MenuRef menu, ControlRef control, const FSRef& selected);
// The item's file reference; all zeros when it has none.
FSRef GetPreviewApplicationMenuFileRef(MenuRef menu, MenuItemIndex item);
