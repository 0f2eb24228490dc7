/*
 * Keeps each user path as a fixed 260-byte record, reads the enabled ones out of a preference
 * handler's array, checks preview URLs, makes chosen folders relative to a base, and edits the
 * records in a list browser. Each row's data is a raw record block. Every callback decodes a copy
 * with RecordOf, changes it, and writes all of it back with StoreRecord. The kind is picked from a
 * pop-up menu that PathOptions limits. A folder is picked through TChoosePathDialog, which finds
 * its row again by item and pointer when the answer comes. It then turns the folder into a path
 * below GetKindBase of the record's kind.
 */
#include "TUserPathsBrowserUnit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "ApplicationFramework.h"
#include "CFString.h"
#include "HITheme.h"
#include "HIView.h"
#include "Icons.h"
#include "MacMemory.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "PathUtilities.h"
#include "PreferenceUtilities.h"
#include "TPreferencesUnit.h"

namespace {

// The kind follows the enabled byte (0), the length byte (1), up to 255 characters (2 to 256) and
// one pad byte (257), so it fills bytes 258 and 259.
constexpr CFIndex kKindOffset = 258;

// The rows' records are kept as the 260 stored bytes.
UserPathInfo RecordOf(const void* data) {
  // The result is a copy, so a change made to it is lost unless StoreRecord writes it back.
  return DecodeUserPathInfo(static_cast<const UInt8*>(data), kUserPathInfoSize);
}

// Encodes into a zeroed buffer and then overwrites all 260 bytes, so data must point to at least
// kUserPathInfoSize writable bytes.
void StoreRecord(void* data, const UserPathInfo& info) {
  UInt8 bytes[kUserPathInfoSize];
  EncodeUserPathInfo(info, bytes);
  std::memcpy(data, bytes, sizeof bytes);
}

// Returns nullptr when the allocation fails, and the callers then add no row.
Ptr NewRecordBlock(const UserPathInfo& info) {
  Ptr block = NewPtrClear(kUserPathInfoSize);
  if (block != nullptr) StoreRecord(block, info);
  return block;
}

// Follows the Create rule and may return nullptr, so every caller checks the result and releases
// it.
CFStringRef CreateMacRomanString(const Str255& text) {
  return CFStringCreateWithPascalString(nullptr, text.data(), kCFStringEncodingMacRoman);
}

struct KindPresentation {
  const char* label;
  OSType creator;  // 0: the application's signature
  OSType type;
};
// Indexed by kind - 1, so the order must follow the kind enum from Root (1) to Localhost (6).
constexpr KindPresentation kKinds[] = {
    {"Root", 'macs', 'FNDR'},        {"URL", 'macs', 'ilge'},    {"Project", 0, 'PROJ'},
    {"Application", 'macs', 'APLP'}, {"System", 'macs', 'root'}, {"Localhost", 'macs', 'issf'},
};

const KindPresentation* PresentationOf(SInt16 kind) {
  // For example, kind 3 gives kKinds[2], "Project", while 0 or 7 give nullptr.
  return kind >= 1 && kind <= SInt16(std::size(kKinds)) ? &kKinds[kind - 1] : nullptr;
}

// "/a/b//" becomes "/a/b" and "//" becomes "/", so a lone root slash survives.
std::string Trimmed(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

void EncodeUserPathInfo(const UserPathInfo& info, UInt8 (&bytes)[kUserPathInfoSize]) {
  std::memset(bytes, 0, sizeof bytes);
  bytes[0] = info.enabled ? 1 : 0;
  bytes[1] = UInt8(info.path.len());
  // The copy starts at data() + 1 to skip the Pascal length byte: "abc" gives bytes[1] = 3 and
  // bytes 2 to 4 = 'a', 'b', 'c'.
  std::memcpy(bytes + 2, info.path.data() + 1, info.path.len());
  std::memcpy(bytes + kKindOffset, &info.kind, sizeof info.kind);  // host order
}

UserPathInfo DecodeUserPathInfo(const UInt8* bytes, CFIndex size) {
  UserPathInfo info;
  // The size check covers every read below, up to byte 259.
  if (bytes == nullptr || size < kUserPathInfoSize) return info;
  info.enabled = bytes[0] != 0;
  info.path = Str255::FromBytes(bytes + 2, bytes[1]);
  std::memcpy(&info.kind, bytes + kKindOffset, sizeof info.kind);
  return info;
}

CFDataRef NewUserPath(const Str255& path, SInt16 kind, Boolean enabled) {
  UserPathInfo info;
  info.enabled = enabled;
  info.path = path;
  info.kind = kind;
  UInt8 bytes[kUserPathInfoSize];
  EncodeUserPathInfo(info, bytes);
  // The CFData is made from the local buffer, which leaves the function's scope.
  return CFDataCreate(nullptr, bytes, kUserPathInfoSize);
}

Boolean EachUserPath(TPreferenceHandler* handler, const Str255& key,
                     const std::function<bool(const UserPathInfo& info)>& visit) {
  return EachStoredRecord(handler, key, [&visit](CFDataRef data) {
    // A short record answers false, the answer a visitor gives to go on, so it is passed over
    // without ending the walk.
    if (CFDataGetLength(data) < kUserPathInfoSize) return false;
    return visit(DecodeUserPathInfo(CFDataGetBytePtr(data), CFDataGetLength(data)));
  });
}

CFArrayRef CopyUserPathStrings(TPreferenceHandler* handler, const Str255& key,
                               const std::function<CFStringRef(const UserPathInfo& info)>& make) {
  CFMutableArrayRef result = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  EachUserPath(handler, key, [&](const UserPathInfo& info) {
    // The maker's string follows the Create rule, and the array retains its own reference, so the
    // string is released after the append.
    if (CFStringRef string = make(info)) {
      CFArrayAppendValue(result, string);
      CFRelease(string);
    }
    // Answering false visits every record.
    return false;
  });
  if (CFArrayGetCount(result) == 0) {
    CFRelease(result);
    return nullptr;
  }
  return result;
}

CFArrayRef CopyUserPathsArray(TPreferenceHandler* handler, const Str255& key, UserPathFormatter formatter,
                              void* context) {
  return CopyUserPathStrings(handler, key, [&](const UserPathInfo& info) -> CFStringRef {
    if (!info.enabled) return nullptr;
    // A nullptr from the conversion is simply left out of the array by CopyUserPathStrings.
    return CreateMacRomanString(formatter != nullptr ? formatter(info.path, info.kind, context) : info.path);
  });
}

Boolean UserPathURLIsValid(const Str255& url) {
  const std::string text = url.str();
  const size_t colon = text.find("://");
  // A colon at 0 refuses a text such as "://x" that has no scheme.
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme = text.substr(0, colon);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string rest = text.substr(colon + 3);
  // The whole text is scanned, scheme included, so any space, control character, quote, angle
  // bracket or backslash refuses it.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  if (scheme == "file") return !rest.empty() && rest[0] == '/';
  if (scheme != "http" && scheme != "https") return false;
  // The host: up to the path, the query or the fragment, without the user
  // part and the port.
  std::string host = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (!host.empty() && host[0] == '[') return host.find(']') != std::string::npos && host.size() > 2;
  const size_t port = host.find(':');
  if (port != std::string::npos) {
    const std::string digits = host.substr(port + 1);
    // At most five digits keeps stoi in range before the 65535 test. "h:" and "h:70000" both fail,
    // and "h:8000" leaves the host "h".
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(digits) > 65535)
      return false;
    host = host.substr(0, port);
  }
  return !host.empty();
}

Str255 UserPathURLRefusal(const Str255& url) {
  // An empty text or one of only spaces and tabs gets the empty-address message, and any other
  // text is quoted back.
  if (url.str().find_first_not_of(" \t") == std::string::npos)
    return "A preview address cannot be empty. Type an address such as http://127.0.0.1:8000/.";
  return Str255("\"") + url + "\" is not an address a preview can open. Type an address such as "
                             "http://127.0.0.1:8000/.";
}

Str31 UserPathKindLabel(SInt16 kind) {
  const KindPresentation* p = PresentationOf(kind);
  return p != nullptr ? Str31(p->label) : Str31();
}

IconRef CopyUserPathKindIcon(SInt16 kind) {
  const KindPresentation* p = PresentationOf(kind);
  if (p == nullptr) return nullptr;
  IconRef icon = nullptr;
  // A creator of 0 means the application's signature. A failed lookup gives nullptr rather than a
  // partial reference.
  if (GetIconRef(kOnSystemDisk, p->creator != 0 ? p->creator : ApplicationSignature, p->type, &icon) != noErr)
    return nullptr;
  return icon;
}

Boolean UserPathMakeRelative(const Str255& path, const Str255& base, Str255& relative) {
  const std::string b = Trimmed(base.str());
  const std::string p = Trimmed(path.str());
  // Trimming first means a base "/Users/a/Site/" and a path "/Users/a/Site/img" compare as
  // "/Users/a/Site" and "/Users/a/Site/img", which gives "/img".
  if (b.empty() || p.empty()) return false;
  if (b == "/") {
    // Every absolute path lies inside the root.
    if (p.front() != '/') return false;
    relative = Str255(p == "/" ? std::string() : p);
    return true;
  }
  if (p == b) {
    relative.Clear();
    return true;
  }
  // The slash test keeps "/Users/a/Sitemap" from counting as inside "/Users/a/Site".
  if (p.size() > b.size() && p.compare(0, b.size(), b) == 0 && p[b.size()] == '/') {
    relative = Str255(p.substr(b.size()));
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TUserPathsBrowser

Boolean PathListButton(TUserPathsBrowser* list, UInt32 command, UInt32 addCommand, UInt32 removeCommand,
                       void (*add)(TUserPathsBrowser* list)) {
  // Any other command gives false so that the caller can handle it.
  if (command != addCommand && command != removeCommand) return false;
  if (!TBrowser::IsLive(list)) return false;
  if (command == removeCommand)
    BrackenrowClearSelection(true, list->VIEW);
  else if (add != nullptr)
    add(list);
  else
    list->AddEmptyPath();
  return true;
}

TUserPathsBrowser::TUserPathsBrowser() {
  SetClassString("TUserPathsBrowser");
  // Every record this class reads is decoded as 260 bytes.
  MinimumRecordSize = kUserPathInfoSize;
}

void TUserPathsBrowser::SetPathOptions(UserPathOptions options) { PathOptions = options; }

void TUserPathsBrowser::AddPath(const Str255& path, SInt16 kind) {
  UserPathInfo info;
  info.enabled = true;
  info.path = path;
  info.kind = kind;
  if (Ptr block = NewRecordBlock(info)) NewItem(block, kUserPathInfoSize, kUserPathItemType, 0);
}

void TUserPathsBrowser::AddEmptyPath() {
  UserPathInfo info;
  info.enabled = true;
  info.path = "http://";
  info.kind = kUserPathURL;
  Ptr block = NewRecordBlock(info);
  if (block == nullptr) return;
  const SInt32 item = NewItem(block, kUserPathInfoSize, kUserPathItemType, 0);
  // Only a positive item number is opened for typing.
  if (item > 0) EditPath(DataBrowserItemID(item));
}

void TUserPathsBrowser::EditPath(DataBrowserItemID item) {
  if (VIEW == nullptr || item == 0) return;
  Err = SetDataBrowserEditItem(VIEW, item, kUserPathTextColumn);
}

void TUserPathsBrowser::SelectPath(Ptr record) {
  if (record == nullptr) return;
  auto* dialog = new TChoosePathDialog();
  dialog->Record = record;
  dialog->Browser = this;
  // The row is found again by its item when the answer comes.
  ApplyFunctionToTree(
      [](CFTreeRef, NodeInfoPtr node, void* context) {
        auto* d = static_cast<TChoosePathDialog*>(context);
        // The row is matched by its record pointer, and its index is kept for HandleChooseResult.
        if (node != nullptr && node->DATA == d->Record) d->Item = DataBrowserItemID(node->INDEX);
      },
      dialog);
  FSRef start{};
  const Str255 base = GetKindBase(RecordOf(record).kind);
  // The dialog starts at the base folder only when the base is non-empty and resolves to a
  // reference.
  if (!base.empty() && FSGetPathRef(base, start)) dialog->SetDefaultLocation(start);
  dialog->ChooseFolderDialog();
}

Str255 TUserPathsBrowser::GetKindBase(SInt16 kind) {
  switch (kind) {
    case kUserPathProject:
      // Without a valid BaseFile, the empty base later makes UserPathMakeRelative fail, so a
      // chosen folder is refused with the message.
      return FSValidFSRef(BaseFile) ? GetBaseFilePath(BaseFile) : Str255();
    case kUserPathApplication:
      return GetApplicationPath();
    case kUserPathSystem:
      return GetSystemPath();
    case kUserPathLocalhost:
      return GetLocalhostPath();
  }
  // Root, URL and any unknown kind have no base.
  return Str255();
}

void TUserPathsBrowser::RefreshRows() {
  if (VIEW != nullptr)
    Err = UpdateDataBrowserItems(VIEW, kDataBrowserNoItem, 0, nullptr, kDataBrowserItemNoProperty,
                                 kDataBrowserNoItem);
}

void TUserPathsBrowser::ItemNotification(void* data, UInt32, DataBrowserItemID item,
                                         DataBrowserItemNotification message) {
  if (message != kDataBrowserItemDoubleClicked || data == nullptr) return;
  const SInt16 kind = RecordOf(data).kind;
  // A kind outside 1 to 6 does nothing on a double-click.
  if (UserPathKindHasBase(kind)) SelectPath(static_cast<Ptr>(data));
  else if (kind == kUserPathURL || kind == kUserPathRoot) EditPath(item);
}

void TUserPathsBrowser::SetItemData(void* data, UInt32, DataBrowserItemID, DataBrowserPropertyID property,
                                    DataBrowserItemDataRef itemData) {
  if (data == nullptr) return;
  const UserPathInfo info = RecordOf(data);
  switch (property) {
    case kUserPathEnabledColumn:
      SetDataBrowserItemDataButtonValue(itemData, info.enabled ? kThemeButtonOn : kThemeButtonOff);
      break;
    case kUserPathTextColumn:
      if (CFStringRef text = CreateMacRomanString(info.path)) {
        SetDataBrowserItemDataText(itemData, text);
        CFRelease(text);
      }
      break;
  }
}

void TUserPathsBrowser::SetItemCheckbox(void* data, DataBrowserItemID, DataBrowserPropertyID property, Boolean value) {
  if (data == nullptr || property != kUserPathEnabledColumn) return;
  UserPathInfo info = RecordOf(data);
  info.enabled = value;
  // The record is changed in place in the row's block.
  StoreRecord(data, info);
}

void TUserPathsBrowser::SetItemText(void* data, DataBrowserItemID, DataBrowserPropertyID property, CFStringRef text) {
  if (data == nullptr || text == nullptr || property != kUserPathTextColumn) return;
  UserPathInfo info = RecordOf(data);
  // PCFSTR cuts the text to 255 characters before the trimming.
  Str255 typed = PCFSTR(text);  // at most 255 characters
  // Blanks around what was typed are no part of it.
  std::string trimmed = typed.str();
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.erase(0, 1);
  typed = Str255(trimmed);
  if (typed == info.path) return;  // left as it was: nothing to refuse
  // Only URL rows are validated. Root and base-relative rows store what was typed.
  if (info.kind == kUserPathURL && !UserPathURLIsValid(typed)) {
    UserNotificationDialog(UserPathURLRefusal(typed));
    // Redrawing shows the stored path again in place of the refused text.
    RefreshRows();
    return;
  }
  info.path = typed;
  StoreRecord(data, info);
}

void TUserPathsBrowser::DrawItem(void* data, UInt32, Boolean container, DataBrowserItemID item,
                                 DataBrowserPropertyID property, DataBrowserItemState state, CGRect cell,
                                 CGContextRef context) {
  if (data == nullptr || context == nullptr) return;
  const SInt16 kind = RecordOf(data).kind;
  IconRef icon = CopyUserPathKindIcon(kind);
  CFStringRef label = CreateMacRomanString(Str255(UserPathKindLabel(kind)));
  // An unknown kind draws with an empty label and no icon.
  StandardTextPropertyDrawHandler(icon, label != nullptr ? label : CFSTR(""), container, property, item, state, cell,
                                  context, VIEW);
  if (label != nullptr) CFRelease(label);
  if (icon != nullptr) ReleaseIconRef(icon);
  // The arrow says the kind is a menu: 12 points in from the cell's right
  // edge, a 7-point arrow pointing down, centred on the row.
  HIThemePopupArrowDrawInfo arrow{};
  arrow.version = 0;
  arrow.state = kThemeStateActive;
  arrow.orientation = kThemeArrowDown;
  arrow.size = kThemeArrow7pt;
  // A cell at x 100, width 200, y 0 and height 21 puts the 5-by-5 box at (288, 8).
  const HIRect box = {{cell.origin.x + cell.size.width - 12, cell.origin.y + (cell.size.height - 5) / 2}, {5, 5}};
  // The list draws its cells in a y-up context.
  HIThemeDrawPopupArrow(&box, &arrow, context, kHIThemeOrientationInverted);
}

MenuRef TUserPathsBrowser::CreateKindMenu(SInt16 checkedKind) {
  MenuRef menu = nullptr;
  if (CreateNewMenu(0, 0, &menu) != noErr || menu == nullptr) return nullptr;
  SetContextualMenuFont(menu);
  // Items are appended in kind order, so item index k is kind k, and HitTest depends on that.
  for (SInt16 kind = kUserPathRoot; kind <= kUserPathLocalhost; ++kind) {
    CFStringRef label = CreateMacRomanString(Str255(UserPathKindLabel(kind)));
    MenuItemIndex at = 0;
    AppendMenuItemTextWithCFString(menu, label, 0, 0, &at);
    if (label != nullptr) CFRelease(label);
    if (PathOptions & UserPathOption(kind))
      EnableMenuItem(menu, at);
    else
      DisableMenuItem(menu, at);
    if (IconRef icon = CopyUserPathKindIcon(kind)) {
      // The item keeps its own reference.
      SetMenuItemIconHandle(menu, at, kMenuIconRefType, reinterpret_cast<Handle>(icon));
      ReleaseIconRef(icon);
    }
    CheckMenuItem(menu, at, kind == checkedKind);
  }
  return menu;
}

Boolean TUserPathsBrowser::HitTest(void* data, UInt32, CGRect itemRect, CGRect) {
  if (data == nullptr || VIEW == nullptr) return true;
  UserPathInfo info = RecordOf(data);
  MenuRef menu = CreateKindMenu(info.kind);
  if (menu == nullptr) return true;
  // Opens over the cell: 2 points to its left and half the menu's height up.
  constexpr CGFloat kMenuItemHeight = 18;
  // With six items of 18 points, 108 / 2 = 54, so a cell at y 40 opens the menu at y -14 in view
  // coordinates before conversion.
  HIPoint where = {itemRect.origin.x - 2, itemRect.origin.y - CGFloat(SInt32(CountMenuItems(menu) * kMenuItemHeight) / 2)};
  HIPointConvert(&where, kHICoordSpaceView, VIEW, kHICoordSpaceScreenPixel, nullptr);
  const SInt32 chosen = PopUpMenuSelect(menu, short(where.y), short(where.x), 0);
  // The low 16 bits are the item number, and 0 when the menu is dismissed, which the test below
  // rejects.
  const MenuItemIndex item = MenuItemIndex(chosen & 0xFFFF);
  // A disabled kind is rechecked against PathOptions, so it is never stored.
  if (item >= 1 && item <= kUserPathLocalhost && (PathOptions & UserPathOption(SInt16(item)))) {
    info.kind = SInt16(item);
    StoreRecord(data, info);
    RefreshRows();
  }
  DisposeMenu(menu);
  // Always true, whether or not a kind was chosen.
  return true;
}

MenuRef TUserPathsBrowser::GetContextualMenu(ItemArrayHandle, SInt16) {
  MenuRef menu = nullptr;
  if (CreateNewMenu(0, 0, &menu) != noErr || menu == nullptr) return nullptr;
  SetContextualMenuFont(menu);
  AppendMenuItemTextWithCFString(menu, CFSTR("Select Path..."), 0, 0, nullptr);
  return menu;
}

void TUserPathsBrowser::SelectContextualMenu(NodeInfoPtr node, MenuRef, SInt16, UInt16 menuItem) {
  // An item of 0 means nothing was chosen.
  if (menuItem == 0 || node == nullptr || node->DATA == nullptr) return;
  if (UserPathKindHasBase(RecordOf(node->DATA).kind)) SelectPath(static_cast<Ptr>(node->DATA));
}

// ---------------------------------------------------------------------------
// TChoosePathDialog

void TChoosePathDialog::HandleChooseResult(const FSRef& folder) {
  // The row may have gone while the dialog was up.
  if (Browser == nullptr || !TBrowser::IsLive(Browser) || Browser->VIEW == nullptr) return;
  // Item stays 0 when SelectPath found no node for the record.
  NodeInfoPtr node = Item != 0 ? BrackenrowGetNodeAtIndex(SInt32(Item), Browser->VIEW) : nullptr;
  // The pointer comparison keeps the answer out of a different row that now sits at the same
  // index.
  if (node == nullptr || node->DATA != Record) return;
  UserPathInfo info = RecordOf(Record);
  const Str255 path = FSGetFullPath(folder);
  const Str255 base = Browser->GetKindBase(info.kind);
  Str255 relative;
  if (UserPathMakeRelative(path, base, relative)) {
    info.path = relative;
    StoreRecord(Record, info);
  } else {
    UserNotificationDialog(Str255("The selected path is not relative to the base ") + base +
                           " so it will not resolve correctly.");
  }
  // Redraws in both cases, so the cell shows the stored path.
  Browser->RefreshRows();
}

// ---------------------------------------------------------------------------

TUserPathsBrowser* CreateUserPathsBrowser(ControlRef control, const Str255& key, TPreferenceHandler* handler) {
  auto* browser = new TUserPathsBrowser();
  browser->SetPreferences(handler, key);
  browser->SetOptions(kBrackenrowKeyboardRemove | kBrackenrowAllocateTree | kBrackenrowAlternatingRowColors);
  browser->Create(control);
  browser->Populate();
  return browser;
}
