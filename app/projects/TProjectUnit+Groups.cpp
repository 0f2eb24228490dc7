// The project's five groups: their files, display, opening, renaming, drags,
// commands and the drawing of source rows.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <unordered_set>

#include "ApplicationFramework.h"
#include "ApplicationResources.h"
#include "CFPascal.h"
#include "CFString.h"
#include "CGContextMore.h"
#include "HITheme.h"
#include "LaunchServices.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TCodeSenseLibraryUnit.h"
#include "TDocumentListUnit.h"
#include "TEditorTabsUnit.h"
#include "TFileInfoUnit.h"
#include "TProjectBrowserUnit.h"
#include "TProjectDialogsUnit.h"
#include "TProjectUnit.h"
#include "TWindowUnit.h"
#include "TSourceDocumentUnit.h"
#include "TSourceEditorUnit.h"
#include "brackenrow/Browser.h"
#include "brackenrow/Drawing.h"

namespace {

// Holds a copy of the hooks given to ProjectSetDialogHooks; until then every member is
// value-initialized, which is why a hook such as OpenCommandEditor is checked before it is called.
ProjectDialogHooks gDialogHooks{};

// Only source and resource rows count as file items; these are the rows whose payload is an item
// record with a name and an index, as read by GetFileItem, ReturnGroupItems and Renumber.
Boolean IsFileItemType(UInt32 type) { return type == kProjectSourceType || type == kProjectResourceType; }


// The group's subtree in the browser's tree; nil before the group is added.
CFTreeRef GroupSubtree(const TBrowserGroup* group) {
  if (group->BROWSER == nullptr || group->ROOTITEM == 0) return nullptr;
  CFTreeRef tree = BrackenrowGetTree(group->BROWSER->VIEW);
  CFTreeRef subtree = tree != nullptr ? CFTreeRecurseGetChildAtIndex(tree, group->ROOTITEM) : nullptr;
  NodeInfoPtr root = BrackenrowGetNode(subtree);
  // The child found at ROOTITEM is used only when its own node's INDEX equals ROOTITEM; otherwise
  // the group reads as empty instead of walking some other subtree.
  return root != nullptr && root->INDEX == group->ROOTITEM ? subtree : nullptr;
}

// Walks depth-first in pre-order: each child is pushed before its descendants. A child without
// node info is skipped, but its children are still walked.
void Collect(CFTreeRef tree, std::vector<NodeInfoPtr>& nodes) {
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child; child = CFTreeGetNextSibling(child)) {
    if (NodeInfoPtr node = BrackenrowGetNode(child)) nodes.push_back(node);
    Collect(child, nodes);
  }
}

// The indexes in use, and the highest of them.
void CollectIndexes(CFTreeRef tree, std::unordered_set<SInt32>& indexes, SInt32& highest) {
  // `highest` is only ever raised, so the caller seeds it with the lowest SInt32; a tree with no
  // nodes leaves it there and leaves `indexes` empty.
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child; child = CFTreeGetNextSibling(child)) {
    if (NodeInfoPtr node = BrackenrowGetNode(child)) {
      indexes.insert(node->INDEX);
      if (node->INDEX > highest) highest = node->INDEX;
    }
    CollectIndexes(child, indexes, highest);
  }
}

// Gives every node of the loaded tree whose index is taken a fresh one, its
// children their parent's new index, and a file item its own index.
void Renumber(CFTreeRef tree, SInt32 parentIndex, std::unordered_set<SInt32>& taken, SInt32& next,
              ControlRef view) {
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child; child = CFTreeGetNextSibling(child)) {
    NodeInfoPtr node = BrackenrowGetNode(child);
    if (node == nullptr) continue;
    // `parentIndex` is nonzero only when the parent was just given a new index, so a child follows
    // a renumbered parent and otherwise keeps the PARENT it was read with.
    if (parentIndex != 0) node->PARENT = parentIndex;
    SInt32 newParent = 0;
    // Index 0 or an index already taken (in the browser, or earlier in this same load) gets
    // `next`, moved up to the first free value. With taken {1,2,3} and next 4, a node read as 2
    // becomes 4; a later clash skips 4, since 4 is now taken, and gets 5.
    if (node->INDEX == 0 || taken.count(node->INDEX) > 0) {
      while (taken.count(next) > 0) ++next;
      node->INDEX = next;
      newParent = next;
      // A record read short has no room for its index.
      if (IsFileItemType(node->DATATYPE) && GroupPayloadLength(node->DATA, node->DATALENGTH) >= kProjectItemDataSize) {
        UInt32 index = UInt32(node->INDEX);
        // The new index is copied into the four payload bytes starting at offset 64, in host byte
        // order, so the record agrees with its node.
        std::memcpy(static_cast<UInt8*>(node->DATA) + 64, &index, 4);
      }
    }
    // Kept indexes are inserted as well, so a second node in the loaded tree with the same index
    // is renumbered instead of colliding.
    taken.insert(node->INDEX);
    // Items read from a file are told to the tree's release hook like new ones.
    BrackenrowAssociateNode(node, view);
    // `newParent` stays 0 when this node kept its index, so its children's PARENT fields are left
    // as read.
    Renumber(child, newParent, taken, next, view);
  }
}

// A null node or null data gives an empty name; otherwise the record is decoded no further than
// GroupPayloadLength reports.
Str63 PayloadName(const NodeInfoPtr node) {
  if (node == nullptr || node->DATA == nullptr) return Str63();
  return DecodeProjectItemData(static_cast<const UInt8*>(node->DATA), GroupPayloadLength(node->DATA, node->DATALENGTH))
      .name;
}

// The short string a payload begins with (its name or title), cut to the
// bytes the payload has.
Str63 ShortName(const void* data) {
  return DecodeProjectFolderName(static_cast<const UInt8*>(data), GroupPayloadLength(data));
}

// A payload's decoded record, read no further than the payload goes.
ProjectItemData ItemOf(const void* data) {
  return DecodeProjectItemData(static_cast<const UInt8*>(data), GroupPayloadLength(data));
}

// A row whose file is not where the project looks: said, never silent.
void TellFileNotFound(const Str63& name) {
  UserNotificationDialog(Str255("The file \"" + name.str() + "\" could not be found in the project's folders."));
}

// The payload's text of a dragged 'utxt' flavour, as UTF-8.
std::string DraggedText(const void* data, DragRef drag) {
  (void)drag;
  // Only a valid Memory Manager pointer is read, because its GetPtrSize byte count is the only
  // length the flavour data carries.
  if (data == nullptr || !IsPointerValid(static_cast<Ptr>(const_cast<void*>(data)))) return std::string();
  const Size size = GetPtrSize(static_cast<Ptr>(const_cast<void*>(data)));
  // The byte size is halved into UTF-16 units, dropping an odd last byte: 10 bytes give 5
  // characters.
  CFStringRef text = CFStringCreateWithCharacters(nullptr, static_cast<const UniChar*>(data), CFIndex(size / 2));
  if (text == nullptr) return std::string();
  // The worst-case UTF-8 size plus one byte for the terminating NUL that CFStringGetCString
  // writes.
  CFIndex length = CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::string result(size_t(length), '\0');
  if (!CFStringGetCString(text, result.data(), length, kCFStringEncodingUTF8)) result.clear();
  // The string is trimmed to the text before the first NUL; a failed conversion was cleared and
  // yields an empty string.
  result.resize(std::strlen(result.c_str()));
  CFRelease(text);
  return result;
}

void AddTextFlavor(DragRef drag, DragItemRef item, const std::u16string& text) {
  // The size is in bytes, two per UTF-16 unit, with no terminator; the flavour flags are 0.
  AddDragItemFlavor(drag, item, 'utxt', text.data(), Size(text.size() * 2), 0);
}

// UTF-8 that cannot be made into a CFString gives an empty result.
std::u16string Utf16(const std::string& utf8) {
  CFStringRef string = CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
  std::u16string result;
  if (string) {
    result.resize(size_t(CFStringGetLength(string)));
    // CFString lengths count UTF-16 units, so the resized u16string holds exactly the characters
    // copied.
    CFStringGetCharacters(string, CFRangeMake(0, CFStringGetLength(string)), reinterpret_cast<UniChar*>(result.data()));
    CFRelease(string);
  }
  return result;
}

// The file of a dropped 'hfs ' flavour.
Boolean DroppedFile(const void* data, FSRef& file) {
  if (data == nullptr) return false;
  HFSFlavor flavor;
  // Copied into a local HFSFlavor, so the drag data need not be aligned; `sizeof flavor` bytes are
  // read from `data`.
  std::memcpy(&flavor, data, sizeof flavor);
  return FSpMakeFSRef(&flavor.fileSpec, &file) == noErr;
}

// Exactly the option key is down during the drag: the dropped files are
// copied.
Boolean OptionKeyAlone(DragRef drag) {
  constexpr SInt16 kCommand = 0x0100, kShift = 0x0200, kOption = 0x0800, kControl = 0x1000;
  SInt16 modifiers = 0, down = 0, up = 0;
  if (drag == nullptr || GetDragModifiers(drag, &modifiers, &down, &up) != noErr) return false;
  // Caps lock and other bits outside the four masks are ignored; option together with shift, for
  // example, is not a copy.
  return (modifiers & (kCommand | kShift | kOption | kControl)) == kOption;
}

}  // namespace

// Passing null resets every hook to its default instead of keeping the old ones.
void ProjectSetDialogHooks(const ProjectDialogHooks* hooks) { gDialogHooks = hooks ? *hooks : ProjectDialogHooks{}; }
const ProjectDialogHooks& ProjectGetDialogHooks() { return gDialogHooks; }

// ---------------------------------------------------------------------------
// TProjectGroup

OSStatus TProjectGroup::GetResourceFile(FSRef& file) {
  if (owner == nullptr) return fnfErr;
  OSStatus status = GetProjectResourceFile(owner->bundle, NAME, file);
  // Only fnfErr leads to creating the folder; noErr and any other status are returned as they are.
  if (status != fnfErr) return status;
  // A bundle without its Data folder gets one: the groups are never left
  // without a place to be saved.
  FSRef resources, data;
  // If the Resources folder cannot be found or the Data folder cannot be made, the first lookup's
  // fnfErr is returned.
  if (FSGetSubFolder(owner->bundle, "Contents/Resources", resources) != noErr) return status;
  std::u16string name = u"Data";
  if (FSCreateDirectoryUnicode(&resources, name.size(), reinterpret_cast<const UniChar*>(name.data()), 0, nullptr,
                               &data, nullptr, nullptr) != noErr)
    return status;
  return GetProjectResourceFile(owner->bundle, NAME, file);
}

void TProjectGroup::Save() {
  FSRef file;
  // Only a group that has an owner, a browser and a root row checks its resource file first. A
  // failure is reported, kept in Err, and the base Save is skipped. A group not yet added to a
  // browser goes straight to the base Save.
  if (owner != nullptr && BROWSER != nullptr && ROOTITEM != 0) {
    const OSStatus status = GetResourceFile(file);
    if (status != noErr) {
      ReportFileNotSaved(NAME, status);
      Err = status;
      return;
    }
  }
  TBrowserGroup::Save();
}

void TProjectGroup::Load(CFTreeRef tree) {
  if (BROWSER == nullptr || tree == nullptr) return;
  // Looked up once per node of the loaded tree: a hash, not a sorted set.
  std::unordered_set<SInt32> taken;
  SInt32 highest = std::numeric_limits<SInt32>::min();
  if (CFTreeRef whole = BrackenrowGetTree(BROWSER->VIEW)) CollectIndexes(whole, taken, highest);
  // An empty browser starts numbering at 1; otherwise numbering starts past the highest index in
  // use, so browser indexes {1,5,7} give next 8.
  SInt32 next = taken.empty() ? 1 : highest + 1;
  // Renumbering comes before the base Load, so loaded nodes are already free of clashes with the
  // browser's nodes when they join its tree.
  Renumber(tree, 0, taken, next, BROWSER->VIEW);
  TBrowserGroup::Load(tree);
}

namespace {

// Whether a new row placed at the item lands in the container: the item is
// the container itself or one of its direct children.
Boolean PlacesInto(SInt32 item, SInt32 container, ControlRef view) {
  if (item == container) return true;
  NodeInfoPtr parent = BrackenrowGetNodeParent(item, view);
  return parent != nullptr && parent->INDEX == container;
}

void KeepInside(TBrowserGroup* group, SInt32 container) {
  if (group->BROWSER == nullptr) return;
  ControlRef view = group->BROWSER->VIEW;
  // A container of 0 means the group's own root row.
  const SInt32 target = container != 0 ? container : group->ROOTITEM;
  // Hover and selection that are neither the target nor a direct child of it are dropped before a
  // row is made. A row nested deeper inside the target also counts as outside.
  if (NodeInfoPtr hover = BrackenrowGetHover(view); hover && !PlacesInto(hover->INDEX, target, view))
    BrackenrowClearHover(view);
  if (NodeInfoPtr selected = BrackenrowGetSelection(view); selected && !PlacesInto(selected->INDEX, target, view))
    SetDataBrowserSelectedItems(view, 0, nullptr, kDataBrowserItemsAssign);
}

}  // namespace

// A container that is not a folder of the group (gone, or another group's)
// stands for the group's root.
SInt32 OwnFolder(const TProjectGroup* group, SInt32 container) {
  if (container == 0) return 0;
  NodeInfoPtr node = group->GetNode(container);
  // Only a folder node found among this group's own items is kept; an item row, another group's
  // node or a missing index becomes 0.
  return node != nullptr && node->DATATYPE == kGroupBrowserFolderType ? container : 0;
}

SInt32 TProjectGroup::NewItem(void* data, SInt32 length, SInt32 container) {
  // The container is resolved first, so KeepInside and the base class both see the same target.
  container = OwnFolder(this, container);
  KeepInside(this, container);
  return TBrowserGroup::NewItem(data, length, container);
}

std::vector<SInt32> TProjectGroup::NewItems(std::vector<void*> data, SInt32 length, SInt32 container) {
  container = OwnFolder(this, container);
  KeepInside(this, container);
  return TBrowserGroup::NewItems(std::move(data), length, container);
}

SInt32 TProjectGroup::NewFolder(const Str63& name, SInt32 container) {
  container = OwnFolder(this, container);
  KeepInside(this, container);
  return TBrowserGroup::NewFolder(name, container);
}

std::vector<NodeInfoPtr> TProjectGroup::Items() const {
  std::vector<NodeInfoPtr> nodes;
  // Builds a fresh list on every call; a group that is not in a browser yields no items.
  if (CFTreeRef subtree = GroupSubtree(this)) Collect(subtree, nodes);
  return nodes;
}

NodeInfoPtr TProjectGroup::GetNode(SInt32 index) const {
  // A linear walk over a freshly collected list on each call; the first node in pre-order with the
  // index wins.
  for (NodeInfoPtr node : Items())
    if (node->INDEX == index) return node;
  return nullptr;
}

NodeInfoPtr TProjectGroup::NodeOfData(const void* data) const {
  // Matches by payload pointer identity, not by contents; null data returns null rather than
  // matching a node that has no data.
  if (data == nullptr) return nullptr;
  for (NodeInfoPtr node : Items())
    if (node->DATA == data) return node;
  return nullptr;
}

NodeInfoPtr TProjectGroup::GetFileItem(const Str63& name) const {
  for (NodeInfoPtr node : Items()) {
    if (!IsFileItemType(node->DATATYPE) || !node->DATA) continue;
    // With several file rows of the same name, the first in pre-order is returned.
    if (PayloadName(node) == name) return node;
  }
  return nullptr;
}

// Names come in tree pre-order, and duplicates are kept.
std::vector<Str63> TProjectGroup::ReturnGroupItems() const {
  std::vector<Str63> names;
  for (NodeInfoPtr node : Items())
    if (IsFileItemType(node->DATATYPE) && node->DATA) names.push_back(PayloadName(node));
  return names;
}

// ---------------------------------------------------------------------------
// Sources and Resources

namespace {

// The file of a row's payload: the row's own, never another of its name.
Boolean ResolveData(TProject* owner, const TProjectGroup* group, void* data, FSRef& file) {
  if (owner == nullptr || data == nullptr) return false;
  // A payload that belongs to a row of this group is resolved through that row; one that does not
  // is resolved by its short name.
  if (NodeInfoPtr node = group->NodeOfData(data)) return owner->ResolveRow(node, file);
  return owner->ResolveFile(ShortName(data), file);
}

}  // namespace

void TFileGroup::GetDisplay(NodeInfoPtr node, IconRef& icon, Str63& name) {
  icon = nullptr;
  name = PayloadName(node);
  FSRef file;
  // An unresolved name is shown as stored; a resolved file replaces it with its display name and
  // icon when those exist.
  if (owner != nullptr && !name.empty() && owner->ResolveFile(name, file)) {
    Str63 display = FSGetDisplayName(file);
    if (!display.empty()) name = display;
    icon = FSGetIcon(file);
  }
  // With no file icon, the system's unknown-object icon is used; the caller releases any icon
  // returned, as DrawItem does.
  if (icon == nullptr && GetIconRef(kOnSystemDisk, kSystemIconsCreator, kUnknownFSObjectIcon, &icon) != noErr)
    icon = nullptr;
}

CFStringRef TFileGroup::CopyDisplayText(NodeInfoPtr node) {
  const Str63 name = PayloadName(node);
  // Returns null when there is nothing to show; a returned string is created here and owned by the
  // caller.
  if (owner == nullptr || name.empty()) return nullptr;
  // A folder's row shows the whole name its stand-in keeps.
  if (node->DATATYPE == kProjectFolderType) {
    const std::string whole = ProjectItemFullName(name, owner->projectPreferences);
    // No text is given when the full name is empty or is the same as the row's own text.
    if (whole.empty() || whole == ProjectItemNameText(name)) return nullptr;
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(whole.data()), CFIndex(whole.size()),
                                   kCFStringEncodingUTF8, false);
  }
  FSRef file;
  // A resolved file's full name is preferred, and the name kept in the preferences is the
  // fallback; both may be empty, which still yields an empty string.
  std::string whole = owner->ResolveFile(name, file) ? FSGetFullName(file) : std::string();
  if (whole.empty()) whole = ProjectItemFullName(name, owner->projectPreferences);
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(whole.data()), CFIndex(whole.size()),
                                 kCFStringEncodingUTF8, false);
}

void TFileGroup::ProcessCommand(void* data, UInt32 type, const HICommand& command) {
  if (owner == nullptr) return;
  // Folder rows answer only to rename; rows of any type other than ITEMTYPE are ignored after
  // this.
  if (type == kProjectFolderType) {
    if (command.commandID == 'RENM') owner->RenameItem(data, type, this);
    return;
  }
  if (type != ITEMTYPE) return;
  FSRef file;
  // A row whose file cannot be resolved is reported only for the two open commands; other commands
  // are dropped silently.
  if (!ResolveData(owner, this, data, file)) {
    if (command.commandID == 'opnF' || command.commandID == 'opnW') TellFileNotFound(ShortName(data));
    return;
  }
  switch (command.commandID) {
    case 'fINF':
      ProjectOpenFileInfo(owner, file);
      break;
    case 'opnF':
      // The project's sources are this program's documents: they open here,
      // as a double-click opens them.
      OpenItem(data);
      break;
    case 'opnW': {
      // Same as OpenItem, but the document is asked for in a new window.
      ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
      options.file = file;
      options.newWindow = true;
      options.projectMode = 1;
      SendOpenDocumentCommandWithOptions(options);
      break;
    }
    // Err keeps the status of the reveal.
    case 'revF': Err = FSRevealFile(file); break;
    case 'RENM': owner->RenameItem(data, type, this); break;
    default: break;
  }
}

void TFileGroup::RenameItem(void* data, const Str63& name, TWindow* window) {
  NodeInfoPtr node = NodeOfData(data);
  if (owner == nullptr || node == nullptr) return;
  Boolean onDisk = false;
  if (window != nullptr && window->window != nullptr) {
    // The on-disk choice is read from the rename window's checkbox found by this ID; without that
    // window or control, only the project row is renamed.
    if (HIViewRef box = HIViewFind(128, 'OPTI', window->window)) onDisk = GetControl32BitValue(box) != 0;
  }
  owner->RenameItem(this, node->INDEX, Str255(name), onDisk);
}

void TFileGroup::OpenItem(void* data) {
  FSRef file;
  if (owner == nullptr) return;
  if (!ResolveData(owner, this, data, file)) {
    TellFileNotFound(ShortName(data));
    return;
  }
  // The project-mode option is set as 'opnW' sets it, but without a new window.
  ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
  options.file = file;
  options.projectMode = 1;
  SendOpenDocumentCommandWithOptions(options);
}

void TResourceGroup::OpenItem(void* data) {
  FSRef file;
  // Unlike TFileGroup::OpenItem, an unresolved row is ignored without telling the user. Images
  // open in this program, and any other file opens through Launch Services.
  if (owner == nullptr || !ResolveData(owner, this, data, file)) return;
  if (FSConformsToUTIdentifier(file, "public.image"))
    SendOpenDocumentCommand(file, false);
  else
    Err = LSOpenFSRef(&file, nullptr);
}

Boolean TFileGroup::AcceptItem(void* data, DragRef drag, UInt32 type) {
  // Only HFS file flavours are considered; text and other flavours are refused.
  if (type != kDragFlavorTypeHFS) return false;
  FSRef file;
  if (!DroppedFile(data, file)) return false;
  // The cursor shows a copy only while option alone is down, the same test ReceiveItem uses.
  SetThemeCursor(OptionKeyAlone(drag) ? kThemeCopyArrowCursor : kThemeArrowCursor);
  // Any folder is accepted; a file must be of this group's document type.
  return GetDocumentType(file) == ITEMTYPE || FSIsFolder(file);
}

Boolean TFileGroup::ReceiveItem(void* data, DragRef drag, UInt32 type) {
  // Returns true for every HFS drop once an owner exists, even when the flavour yields no file.
  if (type != kDragFlavorTypeHFS || owner == nullptr) return false;
  FSRef file;
  if (DroppedFile(data, file)) {
    // The copy choice is taken from the modifiers at drop time. A folder adds its top-level
    // entries; a single file goes through the owner's AddFile.
    const Boolean copy = OptionKeyAlone(drag);
    if (FSIsFolder(file))
      AddFolderItems(file, copy);
    else
      owner->AddFile(file, copy);
  }
  SetThemeCursor(kThemeArrowCursor);
  return true;
}

void TFileGroup::AddItemFlavor(void* data, UInt32 type, DragRef drag, DragItemRef item) {
  FSRef file;
  if (type != ITEMTYPE || owner == nullptr || !ResolveData(owner, this, data, file)) return;
  // The URL is created here and released below; the string from CFURLGetString follows the get
  // rule and is not released.
  CFURLRef url = CFURLCreateFromFSRef(nullptr, &file);
  if (url != nullptr) {
    CFStringRef string = CFURLGetString(url);
    // A URL that does not fit in 1024 bytes fails to convert, and no 'furl' flavour is added; the
    // text flavour with the path is still added.
    char buffer[1024];
    if (CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8))
      AddDragItemFlavor(drag, item, 'furl', buffer, Size(std::strlen(buffer)), 0);
    CFRelease(url);
  }
  AddTextFlavor(drag, item, Utf16(FSGetFullPath(file).str()));
}

void TFileGroup::AddFolderItems(const FSRef& folder, Boolean copy) {
  if (owner == nullptr) return;
  // Paths and names of any script: the folder's items are reached by their
  // own (UTF-8) paths, never through a short Mac Roman one.
  const std::string path = FSRefPathText(folder);
  if (path.empty()) return;
  std::error_code error;
  std::vector<std::string> entries;
  // Lists one level only, not recursively, and skips names that begin with a dot. The error_code
  // form reports a failure instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] != '.') entries.push_back(entry.path().string());
  }
  if (error) return;  // a folder that cannot be listed adds nothing
  // Sorted by full path string, byte by byte, so the files are added in a stable order.
  std::sort(entries.begin(), entries.end());
  const Str63 actual = FSGetActualName(folder);
  // The folder row is made before the files. It takes the folder's display name, or a name derived
  // from its full name when the actual name is empty.
  owner->AddFolder(actual.empty() ? ProjectItemNameForFile(FSGetFullName(folder), owner->projectPreferences)
                                  : FSGetDisplayName(folder));
  if (BROWSER != nullptr) BrackenrowClearHover(BROWSER->VIEW);
  // The files' settings (their folders) are written once, after the last.
  TPreferenceHandlerFile* settings = owner->projectPreferences;
  // HoldWrites(true) is paired with HoldWrites(false) and SaveSettings below, so settings are
  // saved once for the whole batch.
  if (settings != nullptr) settings->HoldWrites(true);
  std::vector<FSRef> files;
  files.reserve(entries.size());
  for (const std::string& entry : entries) {
    FSRef ref;
    // A path that cannot be turned into an FSRef is dropped without notice.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(entry.c_str()), &ref, nullptr) == noErr) files.push_back(ref);
  }
  // The flag is set only for the duration of AddFiles and cleared right after it.
  owner->addingFolderItems = true;
  owner->AddFiles(files, copy);
  owner->addingFolderItems = false;
  if (settings != nullptr) {
    settings->HoldWrites(false);
    owner->SaveSettings(settings);
  }
}

void TFileGroup::DrawItem(void* data, Boolean selected, DataBrowserItemID itemID, DataBrowserPropertyID,
                          DataBrowserItemState, CGRect bounds, CGContextRef context) {
  // All the badges are drawn to the left of the row's bounds, at negative x offsets; only the
  // colour label lies under the name.
  if (data == nullptr || context == nullptr) return;
  const ProjectItemData item = ItemOf(data);
  const CGFloat midY = bounds.origin.y + bounds.size.height / 2;
  // Plots a square icon of `size` points, ending 2 points left of the row and centred vertically.
  // A missing icon draws nothing.
  auto plotIcon = [&](OSType type, CGFloat size, CGFloat alpha) {
    IconRef icon = nullptr;
    if (GetIconRef(kOnSystemDisk, kQuorvelCreator, type, &icon) != noErr || icon == nullptr) return;
    CGContextSaveGState(context);
    CGContextSetAlpha(context, alpha);
    CGContextSetShadow(context, CGSizeMake(1, -1), 1);
    CGRect rect = CGRectMake(bounds.origin.x - size - 2, midY - size / 2, size, size);
    PlotIconRefInContext(context, &rect, kAlignNone, kTransformNone, nullptr, kPlotIconRefNormalFlags, icon);
    CGContextRestoreGState(context);
    ReleaseIconRef(icon);
  };
  // 1. edited: a dot left of the row.
  if (item.edited) {
    CGContextSaveGState(context);
    CGContextSetShadow(context, CGSizeMake(1, -1), 1);
    if (selected)
      CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    else
      CGContextSetRGBFillColor(context, 0, 0.3, 0.8, 0.5);
    // A 6-point dot whose left edge is 10 points left of the row, centred on the row's middle.
    CGContextFillEllipseInRect(context, CGRectMake(bounds.origin.x - 10, midY - 3, 6, 6));
    CGContextRestoreGState(context);
  }
  // 2. the last upload failed.
  if (HasUploadError(item)) plotIcon('errW', 12, 0.8);
  // 3. an upload runs: the chasing arrows, turned by the browser's timer.
  if (item.transferring) {
    HIThemeChasingArrowsDrawInfo info{};
    info.state = kThemeStateActive;
    // The owner's animation step is wrapped into the range of chasing-arrow frames; with no owner,
    // the first frame is drawn.
    info.index = UInt32(owner != nullptr ? owner->animationStep : 0) % kHIThemeChasingArrowsSteps;
    HIRect rect = CGRectMake(bounds.origin.x - 18, midY - 8, 16, 16);
    HIThemeDrawChasingArrows(&rect, &info, context, kHIThemeOrientationNormal);
  }
  // 4. a compile parses the file.
  if (item.compiling) plotIcon('tCMP', 16, 1);
  // 5. the colour label behind the name.
  if (selected || owner == nullptr || owner->projectPreferences == nullptr) return;
  // The row's own settings when it has them (a row that shares its name).
  // (The row by its item: drawing never walks the tree.)
  NodeInfoPtr row = owner->browserControl != nullptr
                        ? BrackenrowGetNodeAtIndex(SInt32(itemID), owner->browserControl)
                        : nullptr;
  // Selected rows never reach this point. The node at itemID is used only when its payload is this
  // very data; otherwise the settings are looked up by the record's name.
  if (row != nullptr && row->DATA != data) row = nullptr;
  const Str255 ownKey = row != nullptr ? owner->RowOwnInfoKey(row) : Str255();
  // A row's own key is used only when the preferences already contain it; otherwise the file's
  // settings by name apply.
  TPreferenceHandlerDictionary* entry = !ownKey.empty() && owner->projectPreferences->ContainsValue(ownKey)
                                            ? owner->CopyRowInfo(row)
                                            : owner->CopyFileInfo(item.name);
  // Only the label is read; the entry is released right after.
  Str255 label = entry->GetStringValue(kFileInfoLabel);
  entry->Release();
  ProjectLabelColor color;
  // No label, "None", or a label without a known colour draws no fill.
  if (label.empty() || label == "None" || !GetProjectLabelColor(label, color)) return;
  IconRef icon = nullptr;
  Str63 name;
  // The name is computed as GetDisplay computes it, so the filled box matches the drawn text; the
  // icon is not needed and is released.
  GetDisplay(NodeOfData(data), icon, name);
  if (icon != nullptr) ReleaseIconRef(icon);
  // The name's own box, as the tree draws it, grown with the row size.
  CFStringRef text = CFStringCreateWithPascalString(nullptr, name.data(), kCFStringEncodingMacRoman);
  if (text == nullptr) return;
  const CGRect box = GetStandardTextBounds(text, bounds, BROWSER != nullptr ? BROWSER->VIEW : nullptr);
  CFRelease(text);
  const SInt32 size = owner->size;
  // Row size 3 and up gets radius 10 and inset 6; size 2 gets 6 and 4. With inset 4, the box grows
  // 8 points wider and 4 taller, shifted by (-4, -2).
  const CGFloat radius = size >= 3 ? 10 : 6;
  const CGFloat inset = size >= 3 ? 6 : size == 2 ? 4 : 3;
  const CGRect rect = CGRectMake(box.origin.x - inset, box.origin.y - inset / 2, box.size.width + 2 * inset,
                                 box.size.height + inset);
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, color.red, color.green, color.blue, color.alpha);
  CGContextBeginPath(context);
  CGContextAddRoundedRect(context, rect, radius, radius);
  CGContextFillPath(context);
  CGContextRestoreGState(context);
}

// ---------------------------------------------------------------------------
// Records read short

CFIndex ProjectRecordSize(UInt32 type) {
  switch (type) {
    case kProjectSourceType:
    case kProjectResourceType: return kProjectItemDataSize;
    case kProjectFolderType: return kProjectFolderDataSize;
    case kProjectBookmarkType: return kProjectBookmarkDataSize;
    case kProjectCommandType: return kCommandDataSize;
    default: return 0;
  }
}

Boolean MakeProjectRecordWhole(NodeInfoPtr node) {
  if (node == nullptr) return false;
  // A size of 0 marks a type that has no fixed record here, and returns false.
  const CFIndex size = ProjectRecordSize(node->DATATYPE);
  const auto* bytes = static_cast<const UInt8*>(node->DATA);
  const CFIndex length = GroupPayloadLength(node->DATA, node->DATALENGTH);
  if (size == 0) return false;
  // A payload already as long as its record is passed to GrowGroupPayload with the full size,
  // without being re-encoded.
  if (length >= size) return GrowGroupPayload(node, size);
  // The record as the short row reads, written out whole.
  std::string record(size_t(size), '\0');
  // The short bytes are decoded and re-encoded at full length into a zero-filled buffer of the
  // record's size.
  auto* out = reinterpret_cast<UInt8*>(record.data());
  switch (node->DATATYPE) {
    case kProjectSourceType:
    case kProjectResourceType: {
      UInt8 encoded[kProjectItemDataSize];
      EncodeProjectItemData(DecodeProjectItemData(bytes, length), encoded);
      std::memcpy(out, encoded, sizeof encoded);
      break;
    }
    case kProjectFolderType: {
      UInt8 encoded[kProjectFolderDataSize];
      EncodeProjectFolder(DecodeProjectFolderName(bytes, length), GroupFolderType(bytes, length), encoded);
      std::memcpy(out, encoded, sizeof encoded);
      break;
    }
    case kProjectBookmarkType: {
      UInt8 encoded[kProjectBookmarkDataSize];
      EncodeProjectBookmarkData(DecodeProjectBookmarkData(bytes, length), encoded);
      std::memcpy(out, encoded, sizeof encoded);
      break;
    }
    // Only command rows reach the default case, since any type other than the five listed gave
    // size 0 above.
    default: {
      UInt8 encoded[kCommandDataSize];
      EncodeCommandData(DecodeCommandData(bytes, length), encoded);
      std::memcpy(out, encoded, sizeof encoded);
      break;
    }
  }
  // The payload is grown before the whole record is copied in; if growing fails, the payload is
  // left as it was and false is returned.
  if (!GrowGroupPayload(node, size)) return false;
  std::memcpy(node->DATA, record.data(), record.size());
  return true;
}

// ---------------------------------------------------------------------------
// Snippets

Ptr TSnippetGroup::CreateData(const Str63& name, const std::u16string& text, SInt32& length) {
  // The length is set to the byte count of the encoded snippet, and the returned pointer is a new
  // copy of those bytes.
  std::string data = SnippetCreateData(name.view(), text);
  length = SInt32(data.size());
  return NewPtrCopy(data.data(), length);
}

Str63 TSnippetGroup::GetName(const void* data, SInt32 length) { return SnippetGetName(data, length); }

std::u16string TSnippetGroup::GetUnicodeText(const void* data, SInt32 length) {
  return SnippetGetUnicodeText(data, length);
}

// Goes through a CFString; an empty result means the text could not be made into one.
Str255 TSnippetGroup::GetString(const void* data, SInt32 length) {
  std::u16string text = GetUnicodeText(data, length);
  CFStringRef string = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                    CFIndex(text.size()));
  Str255 result;
  if (string) {
    result = CFStringToPascal(string);
    CFRelease(string);
  }
  return result;
}

SInt32 TSnippetGroup::NewSnippet() {
  SInt32 length = 0;
  // A new snippet is named "untitled", has empty text and is placed at the group's root.
  Ptr data = CreateData("untitled", u"", length);
  SInt32 index = data != nullptr ? NewItem(data, length, 0) : 0;
  // The editor opens only when the row was made and an owner exists; 0 is returned when no payload
  // or row could be made.
  if (index != 0 && owner != nullptr) {
    if (NodeInfoPtr node = GetNode(index)) OpenSnippetEditor(node, owner->GetWindow());
  }
  return index;
}

void TSnippetGroup::GetDisplay(NodeInfoPtr node, IconRef& icon, Str63& name) {
  icon = nullptr;
  name = node != nullptr && node->DATA ? GetName(node->DATA, node->DATALENGTH) : Str63();
}

void TSnippetGroup::ProcessCommand(void* data, UInt32 type, const HICommand& command) {
  if (owner == nullptr) return;
  // Rename applies to any row type, while 'gINF' opens the editor only for snippet rows.
  if (command.commandID == 'RENM')
    owner->RenameItem(data, type, this);
  else if (command.commandID == 'gINF' && type == ITEMTYPE)
    OpenItem(data);
}

void TSnippetGroup::RenameItem(void* data, const Str63& name, TWindow*) {
  NodeInfoPtr node = NodeOfData(data);
  if (owner != nullptr && node != nullptr) owner->RenameItem(this, node->INDEX, Str255(name), false);
}

void TSnippetGroup::OpenItem(void* data) {
  if (NodeInfoPtr node = NodeOfData(data)) OpenSnippetEditor(node, owner != nullptr ? owner->GetWindow() : nullptr);
}

Boolean TSnippetGroup::AcceptItem(void*, DragRef, UInt32 type) { return type == 'utxt'; }

Boolean TSnippetGroup::ReceiveItem(void* data, DragRef, UInt32 type) {
  // Only a valid Memory Manager pointer is read, and its byte size is halved into UTF-16 units.
  if (type != 'utxt' || data == nullptr || !IsPointerValid(static_cast<Ptr>(data))) return false;
  const Size size = GetPtrSize(static_cast<Ptr>(data));
  std::u16string text(static_cast<const char16_t*>(data), size_t(size / 2));
  SInt32 length = 0;
  Ptr payload = CreateData("untitled", text, length);
  if (payload == nullptr) return false;
  NewItem(payload, length, 0);
  return true;
}

void TSnippetGroup::AddItemFlavor(void* data, UInt32 type, DragRef drag, DragItemRef item) {
  NodeInfoPtr node = NodeOfData(data);
  if (type != ITEMTYPE || node == nullptr) return;
  // The text is read using the row's own DATALENGTH; payloads that belong to no row are ignored.
  AddTextFlavor(drag, item, GetUnicodeText(data, node->DATALENGTH));
}

// ---------------------------------------------------------------------------
// Bookmarks

SInt32 TBookmarkGroup::NewBookmark(const Str255& url) {
  UInt8 bytes[kProjectBookmarkDataSize];
  EncodeProjectBookmarkData(NewBookmarkData(url), bytes);
  // The record is encoded into a local buffer of its full size before it becomes a row at the
  // root.
  return NewItem(bytes, kProjectBookmarkDataSize, 0);
}

void TBookmarkGroup::GetDisplay(NodeInfoPtr node, IconRef& icon, Str63& name) {
  icon = nullptr;
  name = node != nullptr ? ShortName(node->DATA) : Str63();
}

namespace {

ProjectBookmarkData BookmarkOf(const void* data) {
  return DecodeProjectBookmarkData(static_cast<const UInt8*>(data), GroupPayloadLength(data));
}

// The application a bookmark names (a desktop-file ID), when it is installed.
Boolean BookmarkApplication(const std::string& id, FSRef& application) {
  if (id.empty()) return false;
  std::vector<std::string> folders;
  // XDG_DATA_HOME is searched first when it is set and non-empty; there is no fallback to a home
  // folder when it is unset.
  const char* home = getenv("XDG_DATA_HOME");
  if (home && *home) folders.push_back(home);
  const char* dirs = getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  // Splits on colons and skips empty pieces, so "/a::/b" gives "/a" and "/b"; the `<=` lets the
  // last piece be read.
  for (size_t start = 0; start <= list.size();) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    if (colon > start) folders.push_back(list.substr(start, colon - start));
    start = colon + 1;
  }
  // The first data folder whose applications folder holds the ID wins.
  for (const std::string& folder : folders)
    if (FSGetPathRef(Str255(folder + "/applications/" + id), application)) return true;
  return false;
}

}  // namespace

void TBookmarkGroup::OpenItem(void* data) {
  if (data == nullptr) return;
  ProjectBookmarkData bookmark = BookmarkOf(data);
  // A bookmark marked to open inside is handed to this program with its URL.
  if (bookmark.openInside) {
    ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
    options.url = bookmark.url;
    SendOpenDocumentCommandWithOptions(options);
    return;
  }
  // Otherwise the named application is used when it is found, and the system's default for the URL
  // when it is not.
  FSRef application;
  if (BookmarkApplication(bookmark.application, application))
    LSOpenURLWithApplication(bookmark.url, application);
  else
    LSOpenURL(bookmark.url);
}

void TBookmarkGroup::ProcessCommand(void* data, UInt32 type, const HICommand& command) {
  if (type == kProjectFolderType) {
    if (command.commandID == 'RENM' && owner != nullptr) owner->RenameItem(data, type, this);
    return;
  }
  if (type != ITEMTYPE || data == nullptr) return;
  switch (command.commandID) {
    case 'gINF': {
      // The editor writes a whole record back: a row read short is made
      // whole before the editor is given it.
      NodeInfoPtr node = NodeOfData(data);
      if (node == nullptr || !MakeProjectRecordWhole(node)) break;
      OpenBookmarkEditor(static_cast<UInt8*>(node->DATA), owner != nullptr ? owner->GetWindow() : nullptr,
                         GroupPayloadLength(node->DATA, node->DATALENGTH));
      break;
    }
    // Unlike OpenItem, 'opnF' always uses the system default, ignoring both the open-inside flag
    // and the named application.
    case 'opnF': LSOpenURL(BookmarkOf(data).url); break;
    case 'opnW': {
      ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
      options.url = BookmarkOf(data).url;
      options.newWindow = true;
      SendOpenDocumentCommandWithOptions(options);
      break;
    }
    default: break;
  }
}

void TBookmarkGroup::RenameItem(void* data, const Str63& name, TWindow*) {
  NodeInfoPtr node = NodeOfData(data);
  if (owner != nullptr && node != nullptr) owner->RenameItem(this, node->INDEX, Str255(name), false);
}

Boolean TBookmarkGroup::AcceptItem(void* data, DragRef drag, UInt32 type) {
  return type == 'utxt' && IsBookmarkText(DraggedText(data, drag));
}

Boolean TBookmarkGroup::ReceiveItem(void* data, DragRef drag, UInt32 type) {
  if (type != 'utxt') return false;
  std::string text = DraggedText(data, drag);
  if (!IsBookmarkText(text)) return false;
  NewBookmark(Str255(text));
  return true;
}

void TBookmarkGroup::AddItemFlavor(void* data, UInt32 type, DragRef drag, DragItemRef item) {
  if (type != ITEMTYPE || data == nullptr) return;
  // The URL is converted to UTF-16 for the text flavour.
  AddTextFlavor(drag, item, ProjectNameToUnicode(BookmarkOf(data).url));
}

// ---------------------------------------------------------------------------
// Commands

SInt32 TCommandGroup::NewCommand(const Str31& command) {
  UInt8 bytes[kCommandDataSize];
  // Every new command row is named "untitled" and holds the given command.
  EncodeCommandData(CommandData{"untitled", command}, bytes);
  return NewItem(bytes, kCommandDataSize, 0);
}

void TCommandGroup::GetDisplay(NodeInfoPtr node, IconRef& icon, Str63& name) {
  icon = nullptr;
  name = node != nullptr ? ShortName(node->DATA) : Str63();
}

void TCommandGroup::RenameItem(void* data, const Str63& name, TWindow*) {
  NodeInfoPtr node = NodeOfData(data);
  if (owner != nullptr && node != nullptr) owner->RenameItem(this, node->INDEX, Str255(name), false);
}

void TCommandGroup::OpenItem(void* data) {
  // Nothing happens without CodeSense or a source document active in the front editor window.
  if (data == nullptr || AppResources == nullptr || AppResources->CodeSense == nullptr) return;
  TEditorWindowAbstract* window = FrontEditorWindow();
  TDocument* document = window && window->documents ? window->documents->GetActive() : nullptr;
  auto* source = dynamic_cast<TSourceDocument*>(document);
  if (source == nullptr || source->editor == nullptr) return;
  const CommandData command = DecodeCommandData(static_cast<const UInt8*>(data), GroupPayloadLength(data));
  // The controller is set to that editor first, so the command runs on its selection.
  AppResources->CodeSense->SetController(source->editor->GetWE());
  AppResources->CodeSense->ExecuteCommandWithSelection(Str63(command.command));
}

Boolean TCommandGroup::RemoveItem(void* data, UInt32 type) {
  // Only a command row's registration is removed, under the "project" source; folders and null
  // data skip this.
  if (type == ITEMTYPE && data != nullptr && AppResources != nullptr && AppResources->CodeSense != nullptr) {
    const CommandData command = DecodeCommandData(static_cast<const UInt8*>(data), GroupPayloadLength(data));
    AppResources->CodeSense->RemoveCommand(Str63(command.command), "project");
  }
  // Always true, so removing the row goes ahead even when no command was unregistered.
  return true;
}

void TCommandGroup::ProcessCommand(void* data, UInt32 type, const HICommand& command) {
  // The command editor is reached only through the dialog hook, and only when that hook has been
  // set.
  if (command.commandID == 'RENM' && owner != nullptr)
    owner->RenameItem(data, type, this);
  else if (command.commandID == 'gINF' && type == ITEMTYPE && gDialogHooks.OpenCommandEditor && owner != nullptr)
    gDialogHooks.OpenCommandEditor(owner, data);
}
