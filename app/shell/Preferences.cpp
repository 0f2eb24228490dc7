/*
 * The application's preferences window, built from a table of six panes (General, Styles,
 * Terminal, Paths, Servers, Advanced) and kept as the single window in gWindow, so opening it
 * again brings the existing one forward. Each pane's controls are filled by SetupPane when the
 * pane is shown and written back by SetPaneValues, SetValue, ClosePane and the command handlers,
 * into a TPreferenceHandler under string keys; colours and style records are stored as big-endian
 * byte blocks. The Styles pane keeps a theme record and the name of the style shown in the window;
 * before it switches either one, it stores what the controls show, and UpdateDocumentStyles sends
 * the result to open documents. The Servers pane edits FTP server records through a
 * TServersBrowser whose items own fixed-size encoded blocks, storing the fields back whenever the
 * selection moves. The colour, server-list and font-panel handlers reach the window through their
 * user data and do nothing unless it is still gWindow.
 */
#include "Preferences.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ApplicationFramework.h"
#include "ApplicationResources.h"
#include "CFNumber.h"
#include "CFString.h"
#include "CFURL.h"
#include "FontPanel.h"
#include "HIViewButtons.h"
#include "Icons.h"
#include "LaunchServices.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "ProjectRecords.h"
#include "TApplicationUnit.h"
#include "TDemoApplicationUnit.h"
#include "TDocumentUnit.h"
#include "TEditorWindowUnit.h"
#include "THIViewUnit.h"
#include "TPreferencesUnit.h"
#include "TUserPathsBrowserUnit.h"
#include "TextEncodings.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"

namespace {

// The panes in toolbar order, each a label and two four-character codes that
// OpenApplicationPreferences passes to AddPane as the icon type and command; PreferencePanes hands
// out the same table.
const PreferencePaneInfo kPanes[] = {
    {"General", 'prfG', 'GENE'}, {"Styles", 'prfS', 'STYL'}, {"Terminal", 'pTRM', 'TERM'},
    {"Paths", 'prfP', 'PATH'},   {"Servers", 'prSV', 'SERV'}, {"Advanced", 'pfIM', 'IMPO'},
};

inline constexpr const char* kToolbarIdentifier = "com.brindlecote.Quorvel.preferences";
// The item type given to every server list item, whether it was read from the preferences or added
// as a new server.
constexpr UInt32 kServerRecordType = 'FTPS';
constexpr SInt16 kDefaultFontSize = 12;

// The one open preferences window. It is set before Create, cleared in Release or when Create
// leaves no window, and compared by the event handlers with their user data, so a handler left on
// a released window does nothing.
TApplicationPreferenceWindow* gWindow = nullptr;

// The text is read as Mac Roman; the caller owns the result and releases it, and every caller
// checks it for null.
CFStringRef NewString(ConstStringPtr text) {
  return CFStringCreateWithPascalString(nullptr, text, kCFStringEncodingMacRoman);
}

// The text of a pop-up's chosen item; empty when none is chosen.
Str255 PopupText(ControlRef popup) {
  // Every failure gives the empty string: a null control, no menu, a value outside 1 to the item
  // count (for example 0 while nothing is chosen), or text that cannot be copied, so callers treat
  // "" as no choice.
  MenuRef menu = nullptr;
  if (popup == nullptr ||
      GetControlData(popup, kControlNoPart, kControlPopupButtonMenuRefTag, sizeof menu, &menu, nullptr) != noErr ||
      menu == nullptr)
    return Str255();
  const SInt32 value = GetControl32BitValue(popup);
  if (value < 1 || value > CountMenuItems(menu)) return Str255();
  CFStringRef text = nullptr;
  if (CopyMenuItemTextAsCFString(menu, MenuItemIndex(value), &text) != noErr || text == nullptr) return Str255();
  const Str255 result = CFStringToPascal(text);
  CFRelease(text);
  return result;
}

// The pop-up's menu, or null when the control is null or the lookup fails; no caller releases it.
MenuRef PopupMenu(ControlRef popup) {
  MenuRef menu = nullptr;
  if (popup == nullptr ||
      GetControlData(popup, kControlNoPart, kControlPopupButtonMenuRefTag, sizeof menu, &menu, nullptr) != noErr)
    return nullptr;
  return menu;
}

// Selects the item whose text equals the text (ignoring case); false when
// none does.
Boolean SelectPopupText(ControlRef popup, const Str255& text) {
  // An empty text or a missing menu selects nothing. The search stops at the first match, so of
  // two items differing only in case the earlier one is chosen; if the wanted string cannot be
  // made, the loop never runs and false is returned.
  MenuRef menu = PopupMenu(popup);
  if (menu == nullptr || text.empty()) return false;
  CFStringRef wanted = NewString(text);
  Boolean found = false;
  for (MenuItemIndex i = 1; i <= CountMenuItems(menu) && !found && wanted != nullptr; ++i) {
    CFStringRef title = nullptr;
    if (CopyMenuItemTextAsCFString(menu, i, &title) != noErr || title == nullptr) continue;
    if (CFStringCompare(title, wanted, kCFCompareCaseInsensitive) == kCFCompareEqualTo) {
      SetControl32BitValue(popup, i);
      found = true;
    }
    CFRelease(title);
  }
  if (wanted != nullptr) CFRelease(wanted);
  return found;
}

// The stored data under the key, copied into a block of exactly size bytes
// (zero when absent or of another size).
void CopyStoredBytes(TPreferenceHandler* handler, const Str255& key, void* bytes, size_t size) {
  // The block is zeroed first, so a null handler, a missing key or a value that is not data leaves
  // all zeros; the copy then takes the smaller of size and the stored length.
  std::memset(bytes, 0, size);
  if (handler == nullptr) return;
  CFTypeRef value = handler->GetTypeValue(key);
  if (value == nullptr) return;
  if (CFGetTypeID(value) == CFDataGetTypeID()) {
    auto data = static_cast<CFDataRef>(value);
    std::memcpy(bytes, CFDataGetBytePtr(data), std::min(size, size_t(CFDataGetLength(data))));
  }
  // Every value from GetTypeValue is released by its caller in this file, as here.
  CFRelease(value);
}

void StoreBytes(TPreferenceHandler* handler, const Str255& key, const void* bytes, size_t size) {
  if (handler == nullptr) return;
  // Nothing is stored with a null handler or when the data cannot be made; the local reference is
  // released after SetTypeValue.
  CFDataRef data = CFDataCreate(nullptr, static_cast<const UInt8*>(bytes), CFIndex(size));
  if (data == nullptr) return;
  handler->SetTypeValue(key, data);
  CFRelease(data);
}

// Two bytes per component, high byte first: bytes 12 34 56 78 9A BC give red 0x1234, green 0x5678,
// blue 0x9ABC on any host.
RGBColor ReadColor(const UInt8* p) {
  return RGBColor{UInt16((p[0] << 8) | p[1]), UInt16((p[2] << 8) | p[3]), UInt16((p[4] << 8) | p[5])};
}

// The inverse of ReadColor: red 0xABCD is written as 0xAB then 0xCD, so a colour stored with
// StoreColor reads back unchanged through StoredColor.
void WriteColor(const RGBColor& c, UInt8* p) {
  const UInt16 parts[3] = {c.red, c.green, c.blue};
  for (int i = 0; i < 3; ++i) {
    p[2 * i] = UInt8(parts[i] >> 8);
    p[2 * i + 1] = UInt8(parts[i]);
  }
}

// A 6-byte stored RGBColor (big-endian components).
RGBColor StoredColor(TPreferenceHandler* handler, const Str255& key) {
  // A missing key gives six zero bytes, so the colour comes back as black (0, 0, 0).
  UInt8 bytes[6];
  CopyStoredBytes(handler, key, bytes, sizeof bytes);
  return ReadColor(bytes);
}

void StoreColor(TPreferenceHandler* handler, const Str255& key, const RGBColor& color) {
  UInt8 bytes[6];
  WriteColor(color, bytes);
  StoreBytes(handler, key, bytes, sizeof bytes);
}

// The stored style record, in host order; zero when absent.
ExtendedTextStyle StoredStyle(CFDataRef data) {
  // A null value, or one that is not data, gives a zero style: black colours and no bold, italic
  // or underline.
  ExtendedTextStyle style{};
  if (data != nullptr && CFGetTypeID(data) == CFDataGetTypeID())
    ExtendedTextStyleFromStoredBytes(CFDataGetBytePtr(data), CFDataGetLength(data), style);
  return style;
}

CFDataRef CreateStoredStyle(const ExtendedTextStyle& host) {
  // The swap is made on a copy, so the caller's host-order style stays as it was; the caller
  // releases the returned data.
  ExtendedTextStyle stored = host;
  SwapExtendedTextStyleBytes(stored, 1);
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&stored), sizeof stored);
}

// The theme's name inside a stored theme record.
Str31 ThemeRecordName(const UInt8 (&record)[kSyntaxThemeSize]) {
  // The first byte is the name's length, as in a Pascal string; a length above 31 is cut to 31, so
  // a length byte of 40 yields the next 31 bytes.
  return Str31::FromBytes(record + 1, std::min<size_t>(record[0], 31));
}

// A colour control's hit: the picker (the control's own handler) runs
// first, then the window takes the new colour.
OSStatus ColorControlHit(EventHandlerCallRef call, EventRef event, void* data) {
  // The next handler runs first, so the picker has already set the control's new colour when it is
  // read below; its status is what this handler returns.
  const OSStatus status = CallNextEventHandler(call, event);
  auto* window = static_cast<TApplicationPreferenceWindow*>(data);
  // A handler still installed for a window released since then finds window != gWindow and leaves
  // the hit to the picker alone.
  if (window == gWindow && window != nullptr) {
    ControlRef control = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
    HIViewID id{};
    if (control != nullptr && HIViewGetID(control, &id) == noErr) {
      const Str255 active = window->GetActivePane();
      // In Styles, a theme-colour well stores into the theme record and a text or second-colour
      // well into the style shown, each with store set to true, before the documents are updated.
      if (active == "Styles") {
        // The theme and the style shown take the colour at once, and the
        // open editors show it.
        if (id.signature == kPreferencesThemeColorSignature) window->SelectSyntaxTheme(window->ThemeName(), true);
        if (id.signature == kPreferencesColorSignature && !window->currentStyle.empty())
          window->SelectSyntaxStyle(window->currentStyle, true);
        window->UpdateDocumentStyles();
      } else if (active == "Terminal") {
        // In Terminal, the four wells and the stored font are written straight into the stored
        // terminal style and colours.
        window->SetPaneValues(active, window->preferences);
      }
    }
  }
  return status;
}

// Installed each time SetupPane shows a pane, with the window as user data; no handler reference
// is kept, so it is never removed here.
void TrackColorControl(ControlRef control, TApplicationPreferenceWindow* window) {
  if (control == nullptr) return;
  static const EventTypeSpec kHit[] = {{kEventClassControl, kEventControlHit}};
  InstallEventHandler(GetControlEventTarget(control), ColorControlHit, 1, kHit, window, nullptr);
}

// F2 renames the selected server, as in the desktop's file lists (Return
// opens it, as a double-click does).
constexpr UInt32 kRenameKeyCode = 120;

// The tab width field takes digits only, two at most.
OSStatus TabWidthShouldChange(EventHandlerCallRef, EventRef event, void*) {
  // Returning userCanceledErr refuses the edit; eventNotHandledErr lets the field apply it.
  CFStringRef insert = nullptr;
  ControlRef field = nullptr;
  GetEventParameter(event, kEventParamTextInputSendText, typeCFStringRef, nullptr, sizeof insert, nullptr, &insert);
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof field, nullptr, &field);
  if (insert == nullptr) return eventNotHandledErr;
  for (CFIndex i = 0; i < CFStringGetLength(insert); ++i) {
    const UniChar c = CFStringGetCharacterAtIndex(insert, i);
    // A single non-digit refuses the whole insertion, so pasting "1a" inserts nothing.
    if (c < '0' || c > '9') return userCanceledErr;
  }
  CFStringRef text = field != nullptr ? HIViewCopyText(field) : nullptr;
  const CFIndex now = text != nullptr ? CFStringGetLength(text) : 0;
  if (text != nullptr) CFRelease(text);
  ControlEditTextSelectionRec selection{};
  if (field != nullptr) GetControlData(field, 0, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  // Length after the edit = current length − selected length + inserted length. With "4" fully
  // selected, typing "12" gives 1 − 1 + 2 = 2 and is allowed; with "12" and no selection, typing
  // "3" gives 3 and is refused. A deletion inserts nothing and always passes.
  if (now - (selection.selEnd - selection.selStart) + CFStringGetLength(insert) > 2) return userCanceledErr;
  return eventNotHandledErr;
}

// Only the rename key, with a live server list that has a selected item, is taken; every other
// key, Return included, goes on to the list's own handling.
OSStatus ServerListKey(EventHandlerCallRef, EventRef event, void* data) {
  auto* window = static_cast<TApplicationPreferenceWindow*>(data);
  UInt32 code = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  if (code != kRenameKeyCode || window != gWindow || window->servers == nullptr ||
      !TBrowser::IsLive(window->servers) || window->servers->selected == 0)
    return eventNotHandledErr;
  window->servers->RenameServer(window->servers->selected);
  return noErr;
}

// A close of the panel goes to FontPanelClosed. A selection passes family, style and size to
// FontPanelSelection, each left at kInvalidFontFamily or 0 when its parameter is missing, and
// FontPanelSelection ignores that family and any size of 0 or less.
OSStatus HandleFontPanelEvents(EventHandlerCallRef, EventRef event, void* data) {
  auto* window = static_cast<TApplicationPreferenceWindow*>(data);
  if (window == nullptr || window != gWindow) return eventNotHandledErr;
  if (GetEventKind(event) == kEventFontPanelClosed) {
    window->FontPanelClosed();
    return noErr;
  }
  FMFontFamily family = kInvalidFontFamily;
  FMFontStyle style = 0;
  FMFontSize size = 0;
  GetEventParameter(event, kEventParamFMFontFamily, typeFMFontFamily, nullptr, sizeof family, nullptr, &family);
  GetEventParameter(event, kEventParamFMFontStyle, typeFMFontStyle, nullptr, sizeof style, nullptr, &style);
  GetEventParameter(event, kEventParamFMFontSize, typeFMFontSize, nullptr, sizeof size, nullptr, &size);
  window->FontPanelSelection(SInt16(family), SInt16(style), SInt16(size));
  return noErr;
}

}  // namespace

// A null count is allowed; otherwise it gets the table's length.
const PreferencePaneInfo* PreferencePanes(size_t* count) {
  if (count != nullptr) *count = sizeof kPanes / sizeof kPanes[0];
  return kPanes;
}

// ---------------------------------------------------------------------------
// Server records

Str255 GetServerField(const FTPServerInfo& info, SInt32 field) {
  // An unknown field gives the empty string.
  switch (field) {
    case kServerHostField:
      return info.Host;
    case kServerRootFolderField:
      return info.RootFolder;
    case kServerUserNameField:
      return info.UserName;
    case kServerPasswordField:
      return info.Password;
    case kServerWebAddressField:
      return info.WebAddress;
    case kServerPublicFolderField:
      return info.PublicFolder;
    default:
      return Str255();
  }
}

// The names used in the alert from StoreServerFields; the empty string marks an unknown field,
// which SetServerField refuses.
const char* ServerFieldLabel(SInt32 field) {
  switch (field) {
    case kServerHostField: return "host";
    case kServerRootFolderField: return "root folder";
    case kServerUserNameField: return "user name";
    case kServerPasswordField: return "password";
    case kServerWebAddressField: return "web address";
    case kServerPublicFolderField: return "web folder";
    default: return "";
  }
}

Boolean SetServerField(FTPServerInfo& info, SInt32 field, CFStringRef text) {
  // An unknown field is refused before anything is read or written.
  if (*ServerFieldLabel(field) == 0) return false;
  // What the record holds: Mac Roman bytes, 31 or 255 of them.
  const CFIndex most = field == kServerUserNameField || field == kServerPasswordField ? 31 : 255;
  const CFIndex length = text != nullptr ? CFStringGetLength(text) : 0;
  CFIndex bytes = 0;
  // With lossByte 0 the conversion stops at the first character Mac Roman cannot hold, so a count
  // below length means such a character; bytes then gets the byte count, checked against the
  // limit. A 32-character password is refused, while a null or empty text passes and clears the
  // field.
  if (length > 0 && (CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingMacRoman, 0, false, nullptr, 0,
                                      &bytes) != length ||
                     bytes > most))
    return false;
  // Reached only when the whole text fits, so the record's field is replaced whole and never cut.
  const Str255 value = CFStringToPascal(text);
  switch (field) {
    case kServerHostField:
      info.Host = value;
      break;
    case kServerRootFolderField:
      info.RootFolder = value;
      break;
    case kServerUserNameField:
      info.UserName = value;
      break;
    case kServerPasswordField:
      info.Password = value;
      break;
    case kServerWebAddressField:
      info.WebAddress = value;
      break;
    case kServerPublicFolderField:
      info.PublicFolder = value;
      break;
    default:
      return false;
  }
  return true;
}

// A server opens in the FTP pane of the frontmost project window.
void OpenServerInPane(const FTPServerInfo& info) {
  // Document windows are tried front to back; the first that is an integrated project window and
  // accepts the server (ShowServer returns true) is brought forward, and with none the user is
  // told to open a project.
  for (WindowRef w = GetFrontWindowOfClass(kDocumentWindowClass, false); w != nullptr;
       w = GetNextWindowOfClass(w, kDocumentWindowClass, false)) {
    auto* window = dynamic_cast<TEditorWindow*>(GetWindowObject(w));
    if (window != nullptr && EditorWindowIsIntegratedProjectWindow(window) && window->ShowServer(info)) {
      SelectWindow(w);
      return;
    }
  }
  UserNotificationDialog(Str255("The server \"") + Str255(info.Name) +
                         "\" opens in the FTP pane of a project window: open a project first.");
}

// ---------------------------------------------------------------------------
// Encodings, colours, the terminal style

void PopulateTextEncodingMenu(ControlRef popup, UInt32 encoding) {
  // The menu is rebuilt from nothing each time. The first call gets the count, the second fills
  // the vector, and resize trims it to what the second call reported.
  MenuRef menu = PopupMenu(popup);
  if (menu == nullptr) return;
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  ItemCount count = 0;
  TECGetAvailableTextEncodings(nullptr, 0, &count);
  std::vector<TextEncoding> encodings(count);
  if (count > 0) TECGetAvailableTextEncodings(encodings.data(), count, &count);
  encodings.resize(count);
  // Starting at item 1 means that a stored encoding missing from the list shows the first item.
  MenuItemIndex chosen = 1;
  for (TextEncoding available : encodings) {
    UInt8 name[512] = {0};
    ByteCount length = 0;
    RegionCode region = 0;
    TextEncoding nameEncoding = 0;
    // Encodings whose name cannot be had, or is empty, are left out, so item indexes do not follow
    // positions in the vector; the encoding travels with its item as a property instead.
    if (GetTextEncodingName(available, kTextEncodingFullName, 0, kCFStringEncodingUTF8, sizeof name, &length, &region,
                            &nameEncoding, name) != noErr ||
        length == 0)
      continue;
    // The name comes in UTF-8, or else as UTF-16 code units.
    CFStringRef title =
        nameEncoding == kCFStringEncodingUTF8
            ? CFStringCreateWithBytes(nullptr, name, CFIndex(length), kCFStringEncodingUTF8, false)
            : CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(name), CFIndex(length / 2));
    if (title == nullptr) continue;
    MenuItemIndex item = 0;
    AppendMenuItemTextWithCFString(menu, title, 0, 0, &item);
    CFRelease(title);
    const UInt32 value = available;
    // GetTextEncodingMenuValue reads this property back, so the chosen item's encoding never
    // depends on its index.
    SetMenuItemProperty(menu, item, kTextEncodingPropertyCreator, kTextEncodingPropertyTag, sizeof value, &value);
    if (available == encoding) chosen = item;
  }
  // The maximum follows the rebuilt item count, so every item index is a value the control
  // accepts.
  SetControl32BitMaximum(popup, CountMenuItems(menu));
  SetControl32BitValue(popup, chosen);
}

// False, with encoding unchanged, when no item in range is chosen or the item has no property of
// exactly four bytes.
Boolean GetTextEncodingMenuValue(ControlRef popup, UInt32& encoding) {
  MenuRef menu = PopupMenu(popup);
  const SInt32 value = popup != nullptr ? GetControl32BitValue(popup) : 0;
  if (menu == nullptr || value < 1 || value > CountMenuItems(menu)) return false;
  UInt32 stored = 0;
  ByteCount size = 0;
  if (GetMenuItemProperty(menu, MenuItemIndex(value), kTextEncodingPropertyCreator, kTextEncodingPropertyTag,
                          sizeof stored, &size, &stored) != noErr ||
      size != sizeof stored)
    return false;
  encoding = stored;
  return true;
}

// Family and size go into firstNumber and secondNumber and every other field stays zero; the
// record is swapped to stored order before copying, matching the ExtendedTextStyleFromStoredBytes
// reading in SetupPane.
void BuildTerminalStyle(const RGBColor& text, const RGBColor& second, SInt16 family, SInt16 size,
                        UInt8 (&bytes)[sizeof(ExtendedTextStyle)]) {
  ExtendedTextStyle style{};
  style.textColor = text;
  style.secondColor = second;
  style.firstNumber = family;
  style.secondNumber = size;
  SwapExtendedTextStyleBytes(style, 1);
  std::memcpy(bytes, &style, sizeof style);
}

// False, with color unchanged, for a null control or one whose object is not a colour picker view;
// callers rely on this to keep a colour they read before.
Boolean GetColorControlValue(ControlRef control, RGBColor& color) {
  auto* well = control != nullptr ? dynamic_cast<TColorPickerView*>(HIViewGetObjectRef(control)) : nullptr;
  if (well == nullptr) return false;
  color = well->Color;
  return true;
}

// A null control, or one that is not a colour picker view, is left alone.
void SetColorControlValue(ControlRef control, const RGBColor& color) {
  if (auto* well = control != nullptr ? dynamic_cast<TColorPickerView*>(HIViewGetObjectRef(control)) : nullptr)
    well->SetColor(color);
}

// ---------------------------------------------------------------------------
// The server list

Boolean TServersBrowser::GetServer(SInt32 item, FTPServerInfo& info) {
  // Item 0 means no item. The block's size is read from the block itself, so decoding sees the
  // length actually held.
  NodeInfoPtr node = item != 0 && VIEW != nullptr ? BrackenrowGetNodeAtIndex(item, VIEW) : nullptr;
  if (node == nullptr || node->DATA == nullptr) return false;
  info = DecodeFTPServerInfo(static_cast<const UInt8*>(node->DATA), GetPtrSize(static_cast<Ptr>(node->DATA)));
  return true;
}

void TServersBrowser::SetServer(SInt32 item, const FTPServerInfo& info) {
  NodeInfoPtr node = item != 0 && VIEW != nullptr ? BrackenrowGetNodeAtIndex(item, VIEW) : nullptr;
  // A block shorter than a full record is never written, so encoding cannot run past its end.
  if (node == nullptr || node->DATA == nullptr || GetPtrSize(static_cast<Ptr>(node->DATA)) < kFTPServerInfoSize)
    return;
  EncodeFTPServerInfo(info, *reinterpret_cast<UInt8(*)[kFTPServerInfoSize]>(node->DATA));
  // The row is redrawn, so a changed name shows at once.
  UpdateItem(item, 0);
}

void TServersBrowser::Populate() {
  TBrowser::Populate();
  // No item is chosen after the list is rebuilt, so StoreServerFields finds nothing to write until
  // a server is selected.
  selected = 0;
  EachStoredRecord(preferences, "FTPServers", [this](CFDataRef data) {
    // Every record is kept whole, whatever the stored item's length.
    UInt8 bytes[kFTPServerInfoSize];
    // Decoding and re-encoding gives each item a full kFTPServerInfoSize block, so a stored record
    // shorter or longer than that still yields one of the right size.
    EncodeFTPServerInfo(DecodeFTPServerInfo(CFDataGetBytePtr(data), CFDataGetLength(data)), bytes);
    Ptr block = NewPtr(kFTPServerInfoSize);
    if (block == nullptr) return false;
    std::memcpy(block, bytes, kFTPServerInfoSize);
    NewItem(block, kFTPServerInfoSize, kServerRecordType, 0);
    return false;
  });
}

// The new record comes from NewFTPServerInfo and is made the only selected item; 0 is returned
// when the block cannot be allocated, and the item is not selected when NewItem gives 0.
SInt32 TServersBrowser::AddServer() {
  UInt8 bytes[kFTPServerInfoSize];
  EncodeFTPServerInfo(NewFTPServerInfo(), bytes);
  Ptr block = NewPtr(kFTPServerInfoSize);
  if (block == nullptr) return 0;
  std::memcpy(block, bytes, kFTPServerInfoSize);
  const SInt32 item = NewItem(block, kFTPServerInfoSize, kServerRecordType, 0);
  if (item != 0) {
    const DataBrowserItemID id = DataBrowserItemID(item);
    SetDataBrowserSelectedItems(VIEW, 1, &id, kDataBrowserItemsAssign);
  }
  return item;
}

// Opens the name cell for typing; SetItemText receives what is typed.
void TServersBrowser::RenameServer(SInt32 item) {
  if (item != 0 && VIEW != nullptr) SetDataBrowserEditItem(VIEW, DataBrowserItemID(item), kServerNameColumn);
}

// The selection is copied into a vector so its handle can be disposed before anything is removed.
void TServersBrowser::RemoveSelectedServers() {
  SInt16 count = 0;
  ItemArrayHandle items = GetSelectedBrowserItems(VIEW, count);
  if (items == nullptr) return;
  std::vector<SInt32> chosen(*items, *items + count);
  DisposeHandle(reinterpret_cast<Handle>(items));
  // Clearing the fields and zeroing selected first means that the deselection of each removed
  // item, whose id no longer equals selected, stores nothing into a server being removed.
  if (owner != nullptr) owner->ShowServerFields(0);
  selected = 0;
  for (SInt32 item : chosen) BrackenrowRemoveItem(VIEW, item);
}

// A new array is returned in every case, empty when there is no view or no items; the caller
// releases it. Items whose record cannot be read or turned into data are skipped.
CFArrayRef TServersBrowser::CopyServers() {
  CFMutableArrayRef servers = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  if (VIEW == nullptr) return servers;
  SInt16 count = 0;
  ItemArrayHandle items = GetContainerItems(VIEW, 0, count);
  if (items == nullptr) return servers;
  for (SInt16 i = 0; i < count; ++i) {
    FTPServerInfo info;
    if (!GetServer((*items)[i], info)) continue;
    if (CFDataRef data = CreateFTPServerData(info)) {
      CFArrayAppendValue(servers, data);
      CFRelease(data);
    }
  }
  DisposeHandle(reinterpret_cast<Handle>(items));
  return servers;
}

void TServersBrowser::ItemNotification(void*, UInt32, DataBrowserItemID item, DataBrowserItemNotification message) {
  switch (message) {
    case kDataBrowserItemDeselected:
      // What the fields hold belongs to the server they showed, however the
      // user left them.
      if (owner != nullptr && SInt32(item) == selected) {
        owner->StoreServerFields();
        owner->ShowServerFields(0);
      }
      break;
    case kDataBrowserItemSelected:
      if (owner != nullptr) {
        // On a move from one server to another, selected still names the old one here, so its
        // fields are stored before ShowServerFields makes the new item selected.
        if (selected != 0 && selected != SInt32(item)) owner->StoreServerFields();
        owner->ShowServerFields(SInt32(item));
      }
      break;
    case kDataBrowserItemDoubleClicked: {
      FTPServerInfo info;
      // The fields are stored first, so the server opens with what they show.
      if (owner != nullptr) owner->StoreServerFields();
      if (GetServer(SInt32(item), info)) OpenServerInPane(info);
      break;
    }
    default:
      break;
  }
}

void TServersBrowser::SetItemData(void* data, UInt32, DataBrowserItemID, DataBrowserPropertyID property,
                                  DataBrowserItemDataRef itemData) {
  // Only the name column is filled: the name, then the system's FTP location icon, released once
  // it has been handed to the item.
  if (data == nullptr || property != kServerNameColumn) return;
  const FTPServerInfo info = DecodeFTPServerInfo(static_cast<const UInt8*>(data), GetPtrSize(static_cast<Ptr>(data)));
  if (CFStringRef text = NewString(info.Name)) {
    SetDataBrowserItemDataText(itemData, text);
    CFRelease(text);
  }
  IconRef icon = nullptr;
  if (GetIconRef(kOnSystemDisk, kSystemIconsCreator, kInternetLocationFTPIcon, &icon) == noErr && icon != nullptr) {
    SetDataBrowserItemDataIcon(itemData, icon);
    ReleaseIconRef(icon);
  }
}

void TServersBrowser::SetItemText(void* data, DataBrowserItemID item, DataBrowserPropertyID property,
                                  CFStringRef text) {
  // The name is written into the item's own block, redrawn, and the whole list stored through the
  // owner, so a rename is kept at once.
  if (data == nullptr || property != kServerNameColumn || text == nullptr) return;
  FTPServerInfo info = DecodeFTPServerInfo(static_cast<const UInt8*>(data), GetPtrSize(static_cast<Ptr>(data)));
  const Str255 name = CFStringToPascal(text);
  if (name.empty()) return;  // a server keeps a name other settings can refer to
  info.Name = name;          // at most 63 characters
  EncodeFTPServerInfo(info, *reinterpret_cast<UInt8(*)[kFTPServerInfoSize]>(data));
  UpdateItem(SInt32(item), 0);
  if (owner != nullptr) owner->SetValue(VIEW, preferences, "FTPServers");
}

// ---------------------------------------------------------------------------
// The window

TApplicationPreferenceWindow::TApplicationPreferenceWindow() { SetClassString("TApplicationPreferenceWindow"); }

// Empty while no theme is loaded into the window.
Str31 TApplicationPreferenceWindow::ThemeName() const { return themeCurrent ? ThemeRecordName(theme) : Str31(); }

ControlRef TApplicationPreferenceWindow::PaneControl(OSType signature, SInt32 id) const {
  // Null when no pane is shown or its view is gone; the search covers the shown pane's view only,
  // so a control of another pane is never found.
  if (shownPane == nullptr || !TPaneIsLive(shownPane) || shownPane->paneView == nullptr) return nullptr;
  HIViewRef control = nullptr;
  if (HIViewFindByID(shownPane->paneView, HIViewID{signature, id}, &control) != noErr) return nullptr;
  return control;
}

void TApplicationPreferenceWindow::Release() {
  // gWindow is cleared first, so handlers still installed on controls, which compare their user
  // data with it, stop acting; the font handler is removed and an open font panel hidden.
  if (gWindow == this) gWindow = nullptr;
  if (fontPanelHandler != nullptr) RemoveEventHandler(fontPanelHandler);
  fontPanelHandler = nullptr;
  if (FPIsFontPanelVisible()) FPShowHideFontPanel();
  TPreferenceWindow::Release();
}

void TApplicationPreferenceWindow::ShowFont(const Str255& familyKey, const Str255& sizeKey) {
  // Shows the family name, a space, the size and " pt"; a stored size of 0 or less shows 12, and a
  // family this machine lacks shows kDefaultDocumentFont's name.
  ControlRef field = PaneControl(kPreferencesFontSignature, 128);
  if (field == nullptr || preferences == nullptr) return;
  Str255 name;
  // A family this machine does not know leaves the documents at their own font.
  if (!FMGetFontFamilyName(FMFontFamily(preferences->GetIntegerValue(familyKey)), name.data()))
    name = kDefaultDocumentFont;
  SInt32 size = preferences->GetIntegerValue(sizeKey);
  if (size <= 0) size = kDefaultFontSize;
  const Str255 text = name + " " + NStr(size) + " pt";
  if (CFStringRef s = NewString(text)) {
    HIViewSetText(field, s);
    CFRelease(s);
  }
}

void TApplicationPreferenceWindow::StoreServerFields() {
  // Each field from host to public folder is read into the selected server's record; fields the
  // record cannot hold are named together in one alert and shown again with the kept value, and
  // the rest are written to the item and then to the whole stored list.
  if (servers == nullptr || !TBrowser::IsLive(servers) || servers->selected == 0) return;
  FTPServerInfo info;
  if (!servers->GetServer(servers->selected, info)) return;
  const Str255 oldHost = info.Host;
  std::string refused;
  for (SInt32 id = kServerHostField; id <= kServerPublicFolderField; ++id) {
    ControlRef field = PaneControl(kPreferencesServerFieldSignature, id);
    if (field == nullptr) continue;
    CFStringRef text = HIViewCopyText(field);
    // A missing text counts as "", so emptying a field clears the record's field.
    if (!SetServerField(info, id, text != nullptr ? text : CFSTR(""))) {
      // Never cut: the field shows again what the record keeps.
      refused += std::string(refused.empty() ? "" : ", ") + ServerFieldLabel(id);
      // info still holds the old value of a refused field, so the field shows that value again.
      if (CFStringRef kept = NewString(GetServerField(info, id))) {
        HIViewSetText(field, kept);
        CFRelease(kept);
      }
    }
    if (text != nullptr) CFRelease(text);
  }
  if (!refused.empty()) {
    CautionAlertRequest alert;
    alert.error = "The server \"" + MacRomanToUTF8(Str255(info.Name)) + "\" cannot keep its new " + refused + ".";
    alert.explanation = "The user name and the password hold at most 31 bytes, the other fields 255, in Western "
                        "(Mac Roman) characters. The field keeps what it had.";
    RunCautionAlert(alert);
  }
  // Written even when some field was refused: the accepted fields are kept.
  servers->SetServer(servers->selected, info);
  SetValue(servers->VIEW, preferences, "FTPServers");
  // What was typed is kept; a host no address can carry is said at once.
  if (!(info.Host == oldHost) && !info.Host.empty() && EncodeFTPServerHost(info.Host).empty())
    UserNotificationDialog(Str255("The host \"") + info.Host + "\" of the server \"" + info.Name +
                           "\" is not a host name: write it as a name or address, with \":\" and a port number "
                           "when the server uses another port.");
}

void TApplicationPreferenceWindow::ShowServerFields(SInt32 item) {
  FTPServerInfo info;
  // An item of 0, or one whose record cannot be read, clears and disables every field; selected
  // follows what is shown, so a later StoreServerFields writes into the server shown.
  const Boolean has = servers != nullptr && TBrowser::IsLive(servers) && servers->GetServer(item, info);
  if (servers != nullptr && TBrowser::IsLive(servers)) servers->selected = has ? item : 0;
  for (SInt32 id = kServerHostField; id <= kServerPublicFolderField; ++id) {
    ControlRef field = PaneControl(kPreferencesServerFieldSignature, id);
    if (field == nullptr) continue;
    CFStringRef text = NewString(has ? GetServerField(info, id) : Str255());
    HIViewSetText(field, text != nullptr ? text : CFSTR(""));
    if (text != nullptr) CFRelease(text);
    HIViewSetEnabled(field, has);
  }
}

void TApplicationPreferenceWindow::AddRemoveButtons(OSType add, OSType remove) {
  // Each button, found under the command code as signature with id 128, gets a corner bevel with
  // the system's add or remove icon; a missing button is skipped.
  if (ControlRef button = PaneControl(add, 128))
    HICustomButtonCreateBevel(kCustomButtonClassBevelCorner, button, kSystemIconsCreator, 'GADD');
  if (ControlRef button = PaneControl(remove, 128))
    HICustomButtonCreateBevel(kCustomButtonClassBevelCorner, button, kSystemIconsCreator, 'GREM');
}

void TApplicationPreferenceWindow::SetupPane(const Str63& name, TPane* pane) {
  // Set first because every PaneControl call below looks inside this pane.
  shownPane = pane;
  if (name == "General") {
    PopulateTextEncodingMenu(PaneControl(kPreferencesEncodingSignature, 128),
                             UInt32(preferences != nullptr ? preferences->GetIntegerValue("GeneralFileEncoding") : 0));
    if (ControlRef preview = PaneControl(kPreferencesPreviewSignature, 128)) {
      FSRef chosen{};
      CopyStoredBytes(preferences, "GeneralPreviewApplication", &chosen, sizeof chosen);
      PopulatePreviewApplicationMenu(PopupMenu(preview), preview, chosen);
    }
  } else if (name == "Styles") {
    // With themeCurrent false and store false, the SelectSyntaxTheme call below stores nothing and
    // only loads the theme the pop-up shows.
    currentStyle.Clear();
    themeCurrent = false;
    SelectSyntaxTheme(PopupText(PaneControl(kPreferencesThemeSignature, 128)), false);
    ShowFont("StylesEditorFontFamily", "StylesEditorFontSize");
    // The width SetValue falls back to; a stored "", "0" or non-number gives 4.
    tabWidthShown = preferences != nullptr ? std::atoi(std::string(preferences->GetStringValue("StylesTabWidth").view()).c_str()) : 0;
    if (tabWidthShown <= 0) tabWidthShown = 4;
    // These handlers are installed each time the pane is shown.
    for (SInt32 id : kThemeColorControls) TrackColorControl(PaneControl(kPreferencesThemeColorSignature, id), this);
    for (SInt32 id = 128; id <= 129; ++id) TrackColorControl(PaneControl(kPreferencesColorSignature, id), this);
    if (ControlRef field = PaneControl(kPreferencesTabWidthSignature, 128)) {
      static const EventTypeSpec kChange[] = {{kEventClassTextField, kEventTextShouldChangeInRange}};
      InstallEventHandler(GetControlEventTarget(field), TabWidthShouldChange, 1, kChange, this, nullptr);
    }
  } else if (name == "Terminal") {
    UInt8 stored[sizeof(ExtendedTextStyle)];
    // The stored record is read as raw bytes of the record's size and converted, so a missing key
    // shows black wells.
    CopyStoredBytes(preferences, "TerminalStyle", stored, sizeof stored);
    ExtendedTextStyle style{};
    ExtendedTextStyleFromStoredBytes(stored, sizeof stored, style);
    SetColorControlValue(PaneControl(kPreferencesColorSignature, 128), style.textColor);
    SetColorControlValue(PaneControl(kPreferencesColorSignature, 129), style.secondColor);
    SetColorControlValue(PaneControl(kPreferencesColorSignature, 130), StoredColor(preferences, "TerminaHiliteColor"));
    SetColorControlValue(PaneControl(kPreferencesColorSignature, 131), StoredColor(preferences, "TerminalCursorColor"));
    for (SInt32 id = 128; id <= 131; ++id) TrackColorControl(PaneControl(kPreferencesColorSignature, id), this);
    ShowFont("TerminaFontFamily", "TerminaFontSize");
  } else if (name == "Paths") {
    if (ControlRef list = PaneControl(kPreferencesPathsSignature, 128))
      userPaths = CreateUserPathsBrowser(list, "UserPaths", preferences);
    AddRemoveButtons(kPreferencesAddPathCommand, kPreferencesRemovePathCommand);
  } else if (name == "Servers") {
    // With no list control servers stays null, and every server command and key becomes a no-op.
    servers = nullptr;
    if (ControlRef list = PaneControl(kPreferencesServersSignature, 128)) {
      servers = new TServersBrowser();
      servers->preferences = preferences;
      servers->owner = this;
      servers->SetOptions(kBrackenrowAllocateTree);
      servers->Create(list);
      servers->Populate();
      static const EventTypeSpec kKeys[] = {{kEventClassKeyboard, kEventRawKeyDown}};
      InstallEventHandler(GetControlEventTarget(list), ServerListKey, 1, kKeys, this, nullptr);
    }
    // The fields start empty and disabled until a server is selected.
    ShowServerFields(0);
    for (SInt32 id = kServerHostField; id <= kServerPublicFolderField; ++id)
      if (ControlRef field = PaneControl(kPreferencesServerFieldSignature, id)) EnableViewInputTracking(field);
    AddRemoveButtons(kPreferencesAddServerCommand, kPreferencesRemoveServerCommand);
  }
}

void TApplicationPreferenceWindow::ClosePane(const Str255& label) {
  // Selecting no style and then no theme stores the style shown and the theme colours (while a
  // theme is current) and leaves no theme current.
  if (label == "Styles") {
    SelectSyntaxStyle(Str255(), false);
    SelectSyntaxTheme(Str255(), false);
  } else if (label == "Servers") {
    StoreServerFields();
  }
}

void TApplicationPreferenceWindow::SetPaneValues(const Str255& label, TPreferenceHandler* handler) {
  // Nothing is stored with a null handler.
  if (handler == nullptr) return;
  if (label == "Terminal") {
    RGBColor text{}, second{}, hilite{}, cursor{};
    // Only the first well is tested; a missing second, selection or cursor well stores black, as
    // its colour stays zero.
    if (!GetColorControlValue(PaneControl(kPreferencesColorSignature, 128), text)) return;  // the pane is gone
    GetColorControlValue(PaneControl(kPreferencesColorSignature, 129), second);
    GetColorControlValue(PaneControl(kPreferencesColorSignature, 130), hilite);
    GetColorControlValue(PaneControl(kPreferencesColorSignature, 131), cursor);
    UInt8 style[sizeof(ExtendedTextStyle)];
    // The font comes from the stored values, so a font change has to be stored before this runs,
    // as FontPanelSelection does.
    BuildTerminalStyle(text, second, SInt16(handler->GetIntegerValue("TerminaFontFamily")),
                       SInt16(handler->GetIntegerValue("TerminaFontSize")), style);
    StoreBytes(handler, "TerminalStyle", style, sizeof style);
    StoreColor(handler, "TerminaHiliteColor", hilite);
    StoreColor(handler, "TerminalCursorColor", cursor);
  } else if (label == "Servers") {
    StoreServerFields();
  }
}

void TApplicationPreferenceWindow::SetValue(ControlRef control, TPreferenceHandler* handler, const Str255& key) {
  // Each key has its own conversion; a key not named below stores nothing here.
  if (handler == nullptr) return;
  if (key == "GeneralFileEncoding") {
    UInt32 encoding = 0;
    // An item without an encoding leaves the stored value as it was.
    if (GetTextEncodingMenuValue(control, encoding)) handler->SetIntegerValue(key, SInt32(encoding));
  } else if (key == "GeneralPreviewApplication") {
    MenuRef menu = PopupMenu(control);
    const SInt32 value = control != nullptr ? GetControl32BitValue(control) : 0;
    if (menu != nullptr && value >= 1 && value <= CountMenuItems(menu)) {
      // The chosen application's FSRef is stored as raw bytes; SetupPane reads them back with
      // CopyStoredBytes.
      FSRef chosen = GetPreviewApplicationMenuFileRef(menu, MenuItemIndex(value));
      StoreBytes(handler, key, &chosen, sizeof chosen);
    }
  } else if (key == "FTPServers") {
    // The whole list, an empty one too: a user who deleted every server
    // finds none after a restart.
    if (servers == nullptr || !TBrowser::IsLive(servers) || servers->VIEW != control) return;
    CFArrayRef list = servers->CopyServers();
    handler->SetTypeValue(key, list);
    CFRelease(list);
    // The list is synchronised at once, as each change to it is.
    handler->Synchronize();
  } else if (key == "UserPaths") {
    if (userPaths != nullptr && TBrowser::IsLive(userPaths)) userPaths->Synchronize();
  } else if (key == "StylesTabWidth") {
    // A width of at least one space: an empty field keeps the one stored before.
    if (std::atoi(std::string(handler->GetStringValue(key).view()).c_str()) <= 0) {
      handler->SetStringValue(key, Str255(std::to_string(tabWidthShown).c_str()));
      if (control != nullptr) {
        CFStringRef text = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%d"), int(tabWidthShown));
        HIViewSetText(control, text);
        CFRelease(text);
      }
    }
  }
}

void TApplicationPreferenceWindow::HandleTextPreference(const Str255&, ControlRef control) {
  HIViewID id{};
  // Only server fields are handled; a change to any one of them stores the whole selected record.
  if (control == nullptr || HIViewGetID(control, &id) != noErr || id.signature != kPreferencesServerFieldSignature)
    return;
  StoreServerFields();
}

void TApplicationPreferenceWindow::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  // The base class handles the command first; the cases below set result to noErr for their own
  // commands.
  TPreferenceWindow::ProcessCommand(command, event, result);
  switch (command.commandID) {
    case kPreferencesAddPathCommand:
      if (userPaths != nullptr && TBrowser::IsLive(userPaths)) {
        // A new path starts as "/", of kind kUserPathSystem, and the list is stored straight
        // after.
        userPaths->AddPath("/", kUserPathSystem);
        userPaths->Synchronize();
      }
      result = noErr;
      break;
    case kPreferencesRemovePathCommand:
      if (userPaths != nullptr && TBrowser::IsLive(userPaths)) {
        BrackenrowClearSelection(false, userPaths->VIEW);
        userPaths->Synchronize();
      }
      result = noErr;
      break;
    case kPreferencesAddServerCommand:
      if (servers != nullptr && TBrowser::IsLive(servers)) {
        // The list is stored before the name cell opens, so the new server is kept even if the
        // rename is left.
        const SInt32 item = servers->AddServer();
        SetValue(servers->VIEW, preferences, "FTPServers");
        servers->RenameServer(item);  // its name can be typed at once
      }
      result = noErr;
      break;
    case kPreferencesRemoveServerCommand:
      if (servers != nullptr && TBrowser::IsLive(servers)) {
        // The list is stored after removal, an empty one too.
        servers->RemoveSelectedServers();
        SetValue(servers->VIEW, preferences, "FTPServers");
      }
      result = noErr;
      break;
    case kPreferencesThemeCommand: {
      // The style shown belongs to the theme being left: stored first.
      SelectSyntaxStyle(Str255(), false);
      SelectSyntaxTheme(PopupText(PaneControl(kPreferencesThemeSignature, 128)), false);
      // The new theme's name becomes the stored choice that UpdateDocumentStyles falls back to.
      if (preferences != nullptr) preferences->SetStringValue("StylesTheme", ThemeName());
      UpdateDocumentStyles();
      result = noErr;
      break;
    }
    case kPreferencesStyleCommand:
      // Selecting with store false stores the style being left, if any, before the new one is
      // shown.
      SelectSyntaxStyle(PopupText(PaneControl(kPreferencesStyleSignature, 128)), false);
      result = noErr;
      break;
    case kPreferencesApplyThemeCommand:
      // store is true, so the theme and the style are written from the controls even if nothing
      // was stored for them before.
      SelectSyntaxTheme(ThemeName(), true);
      if (!currentStyle.empty()) SelectSyntaxStyle(currentStyle, true);
      UpdateDocumentStyles();
      result = noErr;
      break;
    case kPreferencesSelectFontCommand: {
      // The panel opens on the font the pane shows.
      const Boolean terminal = GetActivePane() == "Terminal";
      if (preferences != nullptr) {
        // The panel is told the font the pane shows, with a stored size of 0 or less sent as 12,
        // and is then shown if it is hidden.
        FontSelectionQDStyle shown{};
        shown.version = kFontSelectionQDStyleVersionZero;
        shown.instance.fontFamily =
            FMFontFamily(preferences->GetIntegerValue(terminal ? "TerminaFontFamily" : "StylesEditorFontFamily"));
        shown.size = FMFontSize(preferences->GetIntegerValue(terminal ? "TerminaFontSize" : "StylesEditorFontSize"));
        if (shown.size <= 0) shown.size = kDefaultFontSize;
        SetFontInfoForSelection(kFontSelectionQDType, 1, &shown, nullptr);
      }
      if (!FPIsFontPanelVisible()) FPShowHideFontPanel();
      result = noErr;
      break;
    }
    default:
      break;
  }
}

void TApplicationPreferenceWindow::SelectSyntaxStyle(const Str255& name, Boolean store) {
  // No theme current means no dictionary to store into, so nothing happens.
  if (preferences == nullptr || !themeCurrent) return;
  const Str255 key = Str255("SyntaxStyles.") + ThemeName();
  CFMutableDictionaryRef styles = nullptr;
  // The theme's styles, stored under "SyntaxStyles." plus the theme's name, are copied into a
  // mutable dictionary, or a new one is made when absent or not a dictionary.
  if (CFTypeRef value = preferences->GetTypeValue(key)) {
    if (CFGetTypeID(value) == CFDictionaryGetTypeID())
      styles = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(value));
    CFRelease(value);
  }
  if (styles == nullptr)
    styles = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  ControlRef text = PaneControl(kPreferencesColorSignature, 128);
  ControlRef second = PaneControl(kPreferencesColorSignature, 129);
  // The style shown is stored; with none shown and store true, name itself is stored from the
  // controls, so Apply can write a style never stored before.
  const Str255 storeName = !currentStyle.empty() ? currentStyle : (store ? name : Str255());
  if (!storeName.empty() && text != nullptr) {
    CFStringRef styleKey = NewString(storeName);
    // Starting from the stored record keeps every field other than the two colours and the three
    // flags.
    ExtendedTextStyle style = StoredStyle(static_cast<CFDataRef>(CFDictionaryGetValue(styles, styleKey)));
    GetColorControlValue(text, style.textColor);
    GetColorControlValue(second, style.secondColor);
    Boolean* flags[3] = {&style.bold, &style.italic, &style.underline};
    for (SInt32 i = 0; i < 3; ++i)
      if (ControlRef box = PaneControl(kPreferencesStyleOptionSignature, 128 + i))
        *flags[i] = GetControl32BitValue(box) != 0;
    if (CFDataRef data = CreateStoredStyle(style)) {
      CFDictionarySetValue(styles, styleKey, data);
      CFRelease(data);
    }
    CFRelease(styleKey);
    preferences->SetTypeValue(key, styles);
  }
  // Cleared here, so an empty name leaves no style shown.
  currentStyle.Clear();
  if (!name.empty()) {
    CFStringRef styleKey = NewString(name);
    // A style missing from the dictionary shows black wells and no flags.
    const ExtendedTextStyle style = StoredStyle(static_cast<CFDataRef>(CFDictionaryGetValue(styles, styleKey)));
    CFRelease(styleKey);
    SetColorControlValue(text, style.textColor);
    SetColorControlValue(second, style.secondColor);
    const Boolean flags[3] = {style.bold, style.italic, style.underline};
    for (SInt32 i = 0; i < 3; ++i)
      if (ControlRef box = PaneControl(kPreferencesStyleOptionSignature, 128 + i)) SetControl32BitValue(box, flags[i]);
    currentStyle = name;
  }
  CFRelease(styles);
}

void TApplicationPreferenceWindow::SelectSyntaxTheme(const Str255& name, Boolean store) {
  if (preferences == nullptr) return;
  // The controls are written into the theme record only while a theme is loaded (or with store)
  // and the theme-colour wells exist, so a pane not yet built stores nothing.
  if ((themeCurrent || store) && PaneControl(kPreferencesThemeColorSignature, kThemeColorControls[0]) != nullptr) {
    // With no theme loaded, the record takes the name passed in, so Apply from a fresh pane stores
    // under that name.
    const Str31 current = ThemeName().empty() ? Str31(name) : ThemeName();
    SyntaxTheme record = DecodeSyntaxTheme(theme, kSyntaxThemeSize);
    record.Name = current;
    RGBColor* colors[4] = {&record.text, &record.background, &record.caret, &record.selection};
    for (int i = 0; i < 4; ++i)
      GetColorControlValue(PaneControl(kPreferencesThemeColorSignature, kThemeColorControls[i]), *colors[i]);
    EncodeSyntaxTheme(record, theme);
    // Saved under "StylesTheme." plus the name; an empty name stores nothing.
    if (!current.empty()) StoreBytes(preferences, Str255("StylesTheme.") + current, theme, kSyntaxThemeSize);
  }
  // An empty name leaves the window with no theme, as ClosePane needs.
  if (name.empty()) {
    themeCurrent = false;
    return;
  }
  UInt8 stored[kSyntaxThemeSize];
  // A theme never stored loads as a zero record carrying the new name.
  CopyStoredBytes(preferences, Str255("StylesTheme.") + name, stored, sizeof stored);
  SyntaxTheme record = DecodeSyntaxTheme(stored, kSyntaxThemeSize);
  record.Name = name;
  EncodeSyntaxTheme(record, theme);
  themeCurrent = true;
  const RGBColor colors[4] = {record.text, record.background, record.caret, record.selection};
  for (int i = 0; i < 4; ++i)
    SetColorControlValue(PaneControl(kPreferencesThemeColorSignature, kThemeColorControls[i]), colors[i]);

  // The style pop-up lists the theme's styles; the first is shown.
  ControlRef popup = PaneControl(kPreferencesStyleSignature, 128);
  MenuRef menu = PopupMenu(popup);
  if (menu == nullptr) return;
  // The style shown before is kept when the new theme has one of the same name (ignoring case);
  // otherwise item 1 is shown.
  const Str255 shown = PopupText(popup);
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  if (CFTypeRef value = preferences->GetTypeValue(Str255("SyntaxStyles.") + name)) {
    if (CFGetTypeID(value) == CFDictionaryGetTypeID()) {
      auto styles = static_cast<CFDictionaryRef>(value);
      const CFIndex count = CFDictionaryGetCount(styles);
      std::vector<const void*> keys(static_cast<size_t>(count));
      CFDictionaryGetKeysAndValues(styles, keys.data(), nullptr);
      // The items follow the dictionary's key order, which CFDictionary leaves unspecified; keys
      // that are not strings are skipped.
      for (const void* key : keys)
        if (key != nullptr && CFGetTypeID(key) == CFStringGetTypeID())
          AppendMenuItemTextWithCFString(menu, static_cast<CFStringRef>(key), 0, kPreferencesStyleCommand, nullptr);
    }
    CFRelease(value);
  }
  SetControl32BitMaximum(popup, CountMenuItems(menu));
  SetControl32BitValue(popup, 1);
  // With no styles the pop-up is empty and no style is loaded.
  if (CountMenuItems(menu) == 0) return;
  SelectPopupText(popup, shown);
  SelectSyntaxStyle(PopupText(popup), false);
}

void TApplicationPreferenceWindow::UpdateDocumentStyles() {
  if (preferences == nullptr) return;
  // The theme's style dictionary updates the shared syntax collection only while a theme is loaded
  // and the collection exists.
  if (AppResources != nullptr && AppResources->SyntaxCollection != nullptr && themeCurrent) {
    if (CFTypeRef value = preferences->GetTypeValue(Str255("SyntaxStyles.") + ThemeName())) {
      if (CFGetTypeID(value) == CFDictionaryGetTypeID())
        UpdateSyntaxCollectionStyles(AppResources->SyntaxCollection, static_cast<CFDictionaryRef>(value));
      CFRelease(value);
    }
  }
  // The theme the editors take: the one shown, else the stored choice.
  UInt8 record[kSyntaxThemeSize];
  // The editors take the theme shown, else the record stored under the chosen name, zero when none
  // is stored.
  if (themeCurrent)
    std::memcpy(record, theme, sizeof record);
  else
    CopyStoredBytes(preferences, Str255("StylesTheme.") + preferences->GetStringValue("StylesTheme"), record,
                    sizeof record);
  preferences->Synchronize();
  EventRef event = CreateCommandEvent(kEditorCommandTheme);
  if (event == nullptr) return;
  // The record's bytes are passed as the parameter's data with its size, to every document.
  SetEventParameter(event, kEventParamSyntaxTheme, typeVoidPtr, sizeof record, record);
  SendEventToAllDocuments(event);
  ReleaseEvent(event);
}

void TApplicationPreferenceWindow::InstallFontPanelEventHandler() {
  static const EventTypeSpec kFontEvents[] = {{kEventClassFont, kEventFontSelection},
                                              {kEventClassFont, kEventFontPanelClosed}};
  // The handler reference is kept so Release can remove it.
  InstallEventHandler(GetApplicationEventTarget(), HandleFontPanelEvents, 2, kFontEvents, this, &fontPanelHandler);
}

void TApplicationPreferenceWindow::FontPanelSelection(SInt16 family, SInt16, SInt16 size) {
  // The style argument is ignored; outside the Styles and Terminal panes a selection changes
  // nothing.
  if (preferences == nullptr) return;
  const Str255 active = GetActivePane();
  Str255 familyKey, sizeKey;
  if (active == "Styles") {
    familyKey = "StylesEditorFontFamily";
    sizeKey = "StylesEditorFontSize";
  } else if (active == "Terminal") {
    familyKey = "TerminaFontFamily";
    sizeKey = "TerminaFontSize";
  } else {
    return;
  }
  // An invalid family or a size of 0 or less keeps the stored one, so a size-only change keeps the
  // family.
  if (family != kInvalidFontFamily) preferences->SetIntegerValue(familyKey, family);
  if (size > 0) preferences->SetIntegerValue(sizeKey, size);
  ShowFont(familyKey, sizeKey);
  if (active == "Styles") {
    UpdateDocumentStyles();
  } else {
    SetPaneValues(active, preferences);  // the terminal's record carries the font
    preferences->Synchronize();
  }
}

TApplicationPreferenceWindow* GetApplicationPreferenceWindow() { return gWindow; }

void OpenApplicationPreferences() {
  // A second request brings the open window forward instead of making another.
  if (gWindow != nullptr && gWindow->window != nullptr) {
    SelectWindow(gWindow->window);
    return;
  }
  IBNibRef nib = AppResources != nullptr ? AppResources->PreferencesNib : nullptr;
  if (nib == nullptr) {
    UserNotificationDialog("The preferences cannot be shown: the interface file \"Preferences\" is missing.");
    return;
  }
  auto* window = new TApplicationPreferenceWindow();
  // gWindow is set before Create and reset when Create leaves no window, so a later request tries
  // again.
  gWindow = window;
  window->SetPreferenceKey(kPreferencesWindowKey);
  window->SetToolbarIdentifier(kToolbarIdentifier);
  for (const PreferencePaneInfo& pane : kPanes)
    window->AddPane(kQuorvelCreator, pane.iconType, pane.command, pane.label, pane.label);
  window->SetPreferences(AppPrefs);
  window->Create(kPreferencesWindowName, nib);
  if (window->window == nullptr) {
    gWindow = nullptr;
    return;
  }
  // Installed only after Create succeeded, with the window as the handler's user data.
  window->InstallFontPanelEventHandler();
  SetWindowKind(window->window, kPreferencesWindowKind);
}
