/*
 * Builds a list view split into groups, where each group owns a top-level row, and routes the
 * list's callbacks to the group each row belongs to. Folder rows carry a fixed-size zeroed block
 * that holds a Pascal name and, in little-endian order, the item type of the group that made them.
 * RowGroupType maps any row (group row, folder or item) to one type, and FindGroupByType turns
 * that type into the group that handles drawing, opening, menus, drags and removal. AddGroup must
 * run before a group's NewItem, NewFolder, Load or Save, since those need BROWSER and ROOTITEM.
 * AcceptDrag stores DROPGROUP, which ReceiveDrag then reads.
 */
#include "TGroupBrowserUnit.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "CFPascal.h"
#include "CFString.h"
#include "CGContext.h"
#include "Folders.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TWindowUnit.h"

// ---------------------------------------------------------------------------
// Folder payloads

Boolean StandardGroupBrowserType(UInt32 type) {
  // Only these two row kinds are handled by the browser itself; every other type is an item type
  // that some group claims.
  return type == kGroupBrowserGroupType || type == kGroupBrowserFolderType;
}

namespace {

void WriteFolderName(void* payload, const Str63& name) {
  // Precondition: the payload has at least kGroupFolderNameOffset + 64 bytes. All 64 are zeroed
  // first, so a shorter new name leaves no tail of the old one.
  auto* bytes = static_cast<unsigned char*>(payload);
  std::memset(bytes + kGroupFolderNameOffset, 0, 64);
  // Copies the length byte plus its characters. A 63-character name fills exactly the 64 cleared
  // bytes.
  std::memcpy(bytes + kGroupFolderNameOffset, name.data(), size_t(name.len()) + 1);
}

}  // namespace

Ptr NewGroupFolderData(const Str63& name, UInt32 groupType) {
  // The block is zeroed, so any bytes past the name and type stay zero. The caller gets the block,
  // or nullptr when allocation fails.
  Ptr block = NewPtrClear(kGroupFolderDataSize);
  if (block == nullptr) return nullptr;
  WriteFolderName(block, name);
  auto* bytes = reinterpret_cast<unsigned char*>(block) + kGroupFolderTypeOffset;
  // Stored least significant byte first whatever the host order. For example, 0x11223344 is
  // written as 44 33 22 11, which GroupFolderType reads back.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(groupType >> (8 * i));
  return block;
}

UInt32 GroupFolderType(const void* payload, CFIndex length) {
  // A null or short payload answers 0, which no group is expected to claim, so FindGroupByType
  // then finds nothing.
  if (payload == nullptr || GroupPayloadLength(payload, length) < kGroupFolderTypeOffset + 4) return 0;
  const auto* bytes = static_cast<const unsigned char*>(payload) + kGroupFolderTypeOffset;
  return UInt32(bytes[0]) | UInt32(bytes[1]) << 8 | UInt32(bytes[2]) << 16 | UInt32(bytes[3]) << 24;
}

Str63 GroupFolderName(const void* payload, CFIndex length) {
  // Clamps the caller's length to the real block size before any byte is read.
  length = GroupPayloadLength(payload, length);
  if (payload == nullptr || length <= kGroupFolderNameOffset) return Str63();
  const auto* bytes = static_cast<const unsigned char*>(payload) + kGroupFolderNameOffset;
  // Takes the smallest of the stored length byte, the bytes actually present after it, and 63. For
  // example, a length byte of 10 with only 6 bytes after it yields a 6-character name.
  const CFIndex count = std::min<CFIndex>({CFIndex(bytes[0]), length - kGroupFolderNameOffset - 1, 63});
  return Str63(std::string_view(reinterpret_cast<const char*>(bytes + 1), size_t(count)));
}

CFIndex GroupPayloadLength(const void* payload, CFIndex length) {
  // The claimed length is trusted only when the payload is not a recognised pointer block. For a
  // block, it is cut down to GetPtrSize.
  if (payload == nullptr || length <= 0) return 0;
  Ptr block = static_cast<Ptr>(const_cast<void*>(payload));
  return IsPointerValid(block) ? std::min<CFIndex>(length, GetPtrSize(block)) : length;
}

CFIndex GroupPayloadLength(const void* payload) {
  Ptr block = static_cast<Ptr>(const_cast<void*>(payload));
  // With no claimed length, only a recognised pointer block has a known size. Anything else
  // answers 0.
  return payload != nullptr && IsPointerValid(block) ? CFIndex(GetPtrSize(block)) : 0;
}

Boolean GrowGroupPayload(NodeInfoPtr node, CFIndex size) {
  // The upper bound keeps the size within the SInt32 DATALENGTH field.
  if (node == nullptr || size <= 0 || size > 0x7fffffff) return false;
  const CFIndex have = GroupPayloadLength(node->DATA, node->DATALENGTH);
  Ptr block = static_cast<Ptr>(node->DATA);
  // The block is already big enough, so only the recorded length is raised and the pointer stays
  // the same.
  if (have >= size && IsPointerValid(block) && GetPtrSize(block) >= size) {
    if (node->DATALENGTH < size) node->DATALENGTH = SInt32(size);
    return true;
  }
  // The new bytes beyond the old contents start at zero. For example, a 40-byte folder payload
  // grown to kGroupFolderDataSize keeps its 40 bytes and gets a zeroed tail.
  Ptr grown = NewPtrClear(Size(size));
  if (grown == nullptr) return false;
  if (have > 0) std::memcpy(grown, node->DATA, size_t(std::min(have, size)));
  // Only a recognised pointer block is disposed. Any other DATA is left to whoever owns it.
  if (IsPointerValid(block)) DisposePtr(block);
  node->DATA = grown;
  node->DATALENGTH = SInt32(size);
  return true;
}

void* TranslateBrowserGroupNode(NodeInfoPtr node, SInt16 direction, void* data, SInt32& length, void* context) {
  // The context is the group whose file is being read or written, as passed by Save and
  // LoadGroups.
  auto* group = static_cast<TBrowserGroup*>(context);
  return group != nullptr ? group->TranslateNode(node, direction, data, length) : nullptr;
}

namespace {

// Whether a new row placed at the item lands in the container: the item is
// the container itself or one of its direct children.
Boolean PlacesInto(SInt32 item, SInt32 container, ControlRef view) {
  if (item == container) return true;
  // Only direct children count. A row two levels down is not treated as inside the container.
  NodeInfoPtr parent = BrackenrowGetNodeParent(item, view);
  return parent != nullptr && parent->INDEX == container;
}

// A list that arranges its rows puts a new one beside the row under the
// mouse or the selected row: that row may lie in another group or folder.
void KeepNewRowInside(ControlRef view, SInt32 container) {
  if (NodeInfoPtr hover = BrackenrowGetHover(view); hover && !PlacesInto(hover->INDEX, container, view))
    BrackenrowClearHover(view);
  if (NodeInfoPtr selected = BrackenrowGetSelection(view); selected && !PlacesInto(selected->INDEX, container, view))
    Err = SetDataBrowserSelectedItems(view, 0, nullptr, kDataBrowserItemsAssign);
}

// Rows read from a file reach the list's release hook like new ones.
void AssociateAll(CFTreeRef tree, ControlRef view) {
  // Depth first: each row is associated before its own children are.
  for (CFTreeRef child = CFTreeGetFirstChild(tree); child != nullptr; child = CFTreeGetNextSibling(child)) {
    BrackenrowAssociateNode(BrackenrowGetNode(child), view);
    AssociateAll(child, view);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TBrowserGroup

void TBrowserGroup::Initialize(const Str63& name, const Str63& title, UInt32 itemType, OSType iconCreator,
                               OSType iconType) {
  NAME = name;
  TITLE = title;
  ITEMTYPE = itemType;
  ICONCREATOR = iconCreator;
  ICONTYPE = iconType;
  // Zero means the group has no row yet. AddGroup fills this in, and Save, Load and the lookups do
  // nothing until then.
  ROOTITEM = 0;
}

SInt32 TBrowserGroup::NewItem(void* data, SInt32 length, SInt32 container) {
  if (BROWSER == nullptr) return 0;
  ControlRef view = BROWSER->VIEW;
  // Container 0 stands for the group's own row.
  if (container == 0) container = ROOTITEM;
  // Opens the container first so that the new row is visible once it is added.
  Err = OpenDataBrowserContainer(view, DataBrowserItemID(container));
  KeepNewRowInside(view, container);
  SwapPointer(data, length);
  const SInt32 item = BROWSER->NewItem(data, length, ITEMTYPE, container);
  const DataBrowserItemID id = DataBrowserItemID(item);
  // The new row replaces the whole selection. On failure nothing is selected and 0 is returned.
  if (item != 0) Err = SetDataBrowserSelectedItems(view, 1, &id, kDataBrowserItemsAssign);
  return item;
}

std::vector<SInt32> TBrowserGroup::NewItems(std::vector<void*> data, SInt32 length, SInt32 container) {
  // One zero per payload when nothing can be added, so the result always lines up with the input.
  if (BROWSER == nullptr || data.empty()) return std::vector<SInt32>(data.size(), 0);
  ControlRef view = BROWSER->VIEW;
  if (container == 0) container = ROOTITEM;
  Err = OpenDataBrowserContainer(view, DataBrowserItemID(container));
  KeepNewRowInside(view, container);
  // The rows follow one another at the end of the container, as one by one
  // each went after the one before it.
  Err = SetDataBrowserSelectedItems(view, 0, nullptr, kDataBrowserItemsAssign);
  for (void*& payload : data) SwapPointer(payload, length);
  std::vector<SInt32> items = BROWSER->NewItems(data, length, ITEMTYPE, container);
  // Selects the last row that was really made. For example, items {5, 0, 7, 0} select 7.
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (*it != 0) {
      const DataBrowserItemID id = DataBrowserItemID(*it);
      Err = SetDataBrowserSelectedItems(view, 1, &id, kDataBrowserItemsAssign);
      break;
    }
  return items;
}

SInt32 TBrowserGroup::NewFolder(const Str63& name, SInt32 container) {
  if (BROWSER == nullptr) return 0;
  ControlRef view = BROWSER->VIEW;
  if (container == 0) container = ROOTITEM;
  Err = OpenDataBrowserContainer(view, DataBrowserItemID(container));
  KeepNewRowInside(view, container);
  Err = SetDataBrowserSelectedItems(view, 0, nullptr, kDataBrowserItemsAssign);
  // The folder records this group's item type, so later lookups of the folder, and of drags onto
  // it, resolve to this group.
  Ptr payload = NewGroupFolderData(name, ITEMTYPE);
  // The selection has already been cleared at this point, so a failed allocation leaves nothing
  // selected.
  if (payload == nullptr) return 0;
  const SInt32 item = BROWSER->NewContainer(payload, kGroupFolderDataSize, kGroupBrowserFolderType, container);
  const DataBrowserItemID id = DataBrowserItemID(item);
  if (item != 0) Err = SetDataBrowserSelectedItems(view, 1, &id, kDataBrowserItemsAssign);
  return item;
}

void TBrowserGroup::GetDisplay(NodeInfoPtr, IconRef& icon, Str63& name) {
  // A group that does not override this shows an empty name, so GetRowDisplay rejects its rows and
  // DrawItem draws nothing for them.
  icon = nullptr;
  name.Clear();
}

void TBrowserGroup::GetStandardDisplay(NodeInfoPtr node, UInt32 type, IconRef& icon, Str63& name) {
  icon = nullptr;
  name.Clear();
  if (type == kGroupBrowserGroupType) {
    // A reference from GetIconRef must later be released. RowDisplay does this for the draw and
    // hit paths.
    if (GetIconRef(kOnSystemDisk, ICONCREATOR, ICONTYPE, &icon) != noErr) icon = nullptr;
    name = TITLE;
  } else if (type == kGroupBrowserFolderType) {
    if (GetIconRef(kOnSystemDisk, kSystemIconsCreator, kGenericFolderIcon, &icon) != noErr) icon = nullptr;
    if (node != nullptr) name = GroupFolderName(node->DATA, node->DATALENGTH);
  }
}

void TBrowserGroup::Save() {
  FSRef file;
  // Having nothing to save is not an error: Err is set to noErr so SaveGroups does not count it as
  // a failure.
  if (BROWSER == nullptr || ROOTITEM == 0 || GetResourceFile(file) != noErr) {
    Err = noErr;
    return;
  }
  CFTreeRef tree = BrackenrowGetTree(BROWSER->VIEW);
  CFTreeRef subtree = tree != nullptr ? CFTreeRecurseGetChildAtIndex(tree, ROOTITEM) : nullptr;
  // A miss answers the whole tree: never write that as this group's file.
  NodeInfoPtr root = BrackenrowGetNode(subtree);
  if (root == nullptr || root->INDEX != ROOTITEM) {
    Err = noErr;
    return;
  }
  // Only the group's own subtree is written, with each row turned into file data by the group's
  // TranslateNode.
  const OSStatus status = CFTreeWritePropertyList(file, subtree, TranslateBrowserGroupNode, this);
  // The rows stay as they are: the next save writes them again.
  ReportFileNotSaved(FSGetActualName(file), status);
  // Err is what SaveGroups reads after each group.
  Err = status;
}

void TBrowserGroup::Load(CFTreeRef tree) {
  if (BROWSER == nullptr || tree == nullptr || ROOTITEM == 0) return;
  // The tree stays the caller's; LoadGroups releases it after this.
  AssociateAll(tree, BROWSER->VIEW);
  BROWSER->CopyTree(tree, ROOTITEM, 0);
}

// ---------------------------------------------------------------------------
// TGroupBrowser

namespace {

TBrowserGroup* GroupAt(CFArrayRef groups, CFIndex i) {
  // The array holds bare group pointers with no retain, so its elements are never released by it.
  return static_cast<TBrowserGroup*>(const_cast<void*>(CFArrayGetValueAtIndex(groups, i)));
}

CFIndex GroupCount(CFArrayRef groups) { return groups != nullptr ? CFArrayGetCount(groups) : 0; }

// The group type a row stands for: a folder's stored type, a group row's
// item type, else the row's own type.
UInt32 RowGroupType(UInt32 type, const void* data, CFIndex length) {
  // For example, a folder whose payload stores T, a group row whose group has ITEMTYPE T, and an
  // item of type T all resolve to T.
  if (type == kGroupBrowserFolderType) return GroupFolderType(data, length);
  if (type == kGroupBrowserGroupType) return data != nullptr ? static_cast<const TBrowserGroup*>(data)->ITEMTYPE : 0;
  return type;
}

// Matches by pointer identity, not by contents.
Boolean SamePayload(CFTreeRef, void* query, NodeInfoPtr, void* data, void*) { return data == query; }

// A stand-in record for a row the tree has no record of: what the list
// passed about it is all it holds.
NodeInfo PayloadProbe(void* data, UInt32 type) {
  NodeInfo probe{};
  probe.DATA = data;
  probe.DATATYPE = type;
  return probe;
}

// What a row shows, as its group gives it; the icon goes with it.
struct RowDisplay {
  IconRef icon = nullptr;
  Str63 name;
  TBrowserGroup* group = nullptr;
  RowDisplay() = default;
  // Copying is forbidden so that the icon is released exactly once, when the record goes.
  RowDisplay(const RowDisplay&) = delete;
  RowDisplay& operator=(const RowDisplay&) = delete;
  ~RowDisplay() {
    if (icon != nullptr) ReleaseIconRef(icon);
  }
};

// The record of a row, when only its payload is known.
NodeInfoPtr NodeOfPayload(ControlRef view, void* data) {
  CFTreeRef tree = BrackenrowGetTree(view);
  if (tree == nullptr || data == nullptr) return nullptr;
  // A search of the whole tree that returns the first row holding that exact pointer, or nullptr.
  return BrackenrowGetNode(BrackenrowSearch(tree, SamePayload, data, nullptr));
}

struct CollectContext {
  CFMutableArrayRef items;
  // True copies each row's payload bytes; false copies the row's NodeInfo record.
  Boolean data;
};

void CollectNode(CFTreeRef, NodeInfoPtr node, void* context) {
  auto* collect = static_cast<CollectContext*>(context);
  Ptr block = nullptr;
  if (collect->data) {
    // A row without payload has nothing to copy.
    if (node->DATA == nullptr || node->DATALENGTH <= 0) return;
    block = NewPtrCopy(node->DATA, node->DATALENGTH);
  } else {
    // A copy of the record only: its DATA still points at the live payload.
    block = NewPtrCopy(node, sizeof(NodeInfo));
  }
  if (block != nullptr) CFArrayAppendValue(collect->items, block);
}

}  // namespace

void TGroupBrowser::Release() {
  // Only the array is released; the groups themselves are not disposed here.
  if (GROUPS != nullptr) CFRelease(GROUPS);
  GROUPS = nullptr;
  // DROPGROUP points at one of the groups, so it is cleared together with them.
  DROPGROUP = nullptr;
  TBrowser::Release();
}

void TGroupBrowser::AddGroup(TBrowserGroup* group) {
  if (group == nullptr) return;
  if (GROUPS == nullptr) GROUPS = CFArrayCreateMutable(nullptr, 0, nullptr);
  // Must be set before NewContainer, which may already call back into the group.
  group->BROWSER = this;
  CFArrayAppendValue(GROUPS, group);
  // The group row is created at the top level and holds the group object itself, with length 0.
  group->ROOTITEM = NewContainer(group, 0, kGroupBrowserGroupType, 0);
  // A browser that copies payloads would have stored an empty block: the
  // group row must hold the object itself.
  NodeInfoPtr row = BrackenrowGetNodeAtIndex(group->ROOTITEM, VIEW);
  if (row != nullptr && row->DATA != group) {
    if (IsPointerAllocated(row->DATA)) DisposePtr(static_cast<Ptr>(row->DATA));
    row->DATA = group;
    row->DATALENGTH = 0;
  }
}

void TGroupBrowser::SaveGroups() {
  BeginFileSaveReport();
  OSStatus status = noErr;
  // Every group is saved even after a failure.
  for (CFIndex i = 0; i < GroupCount(GROUPS); ++i) {
    GroupAt(GROUPS, i)->Save();
    // Keeps the first error. For example, if the second group fails with -43 and the third with
    // -36, Err ends as -43.
    if (status == noErr) status = Err;
  }
  EndFileSaveReport();
  Err = status;
}

void TGroupBrowser::LoadGroups() {
  for (CFIndex i = 0; i < GroupCount(GROUPS); ++i) {
    TBrowserGroup* group = GroupAt(GROUPS, i);
    FSRef file;
    // A group without a file, or with an unreadable one, is skipped without any report.
    if (group->GetResourceFile(file) != noErr) continue;
    CFTreeRef tree = CFTreeReadPropertyList(file, TranslateBrowserGroupNode, group);
    if (tree == nullptr) continue;
    group->Load(tree);
    CFRelease(tree);
  }
}

TBrowserGroup* TGroupBrowser::FindGroupByType(UInt32 type) {
  for (CFIndex i = 0; i < GroupCount(GROUPS); ++i)
    if (GroupAt(GROUPS, i)->ITEMTYPE == type) return GroupAt(GROUPS, i);
  return nullptr;
}

TBrowserGroup* TGroupBrowser::FindGroupByItem(NodeInfoPtr node) {
  if (node == nullptr) return nullptr;
  // A group or folder row with no payload has no type that can be read.
  if (StandardGroupBrowserType(node->DATATYPE) && node->DATA == nullptr) return nullptr;
  return FindGroupByType(RowGroupType(node->DATATYPE, node->DATA, node->DATALENGTH));
}

TBrowserGroup* TGroupBrowser::GetSelectedGroup() {
  DataBrowserItemID first = kDataBrowserNoItem, last = kDataBrowserNoItem;
  // Only the first item of the selection is used.
  if (GetDataBrowserSelectionAnchor(VIEW, &first, &last) != noErr || first == kDataBrowserNoItem) return nullptr;
  return FindGroupByItem(BrackenrowGetNodeAtIndex(SInt32(first), VIEW));
}

CFArrayRef TGroupBrowser::ReturnGroupItems(UInt32 type, Boolean data) {
  TBrowserGroup* group = FindGroupByType(type);
  CFTreeRef tree = BrackenrowGetTree(VIEW);
  if (group == nullptr || group->ROOTITEM == 0 || tree == nullptr) return nullptr;
  CFTreeRef subtree = CFTreeRecurseGetChildAtIndex(tree, group->ROOTITEM);
  NodeInfoPtr root = BrackenrowGetNode(subtree);
  if (root == nullptr || root->INDEX != group->ROOTITEM) return nullptr;
  CollectContext collect{CFArrayCreatePascal(), data};
  // Walks the rows under the group's root row, but not the root row itself.
  CFTreeApplyFunctionToAllChildren(subtree, CollectNode, true, &collect);
  // No rows gives nullptr rather than an empty array.
  if (CFArrayGetCount(collect.items) == 0) {
    CFRelease(collect.items);
    return nullptr;
  }
  return collect.items;
}

void TGroupBrowser::ApplyFunction(UInt32 type, Boolean recursive, BrackenrowApplierFunction applier,
                                  void* context) {
  TBrowserGroup* group = FindGroupByType(type);
  if (group == nullptr || group->ROOTITEM == 0 || applier == nullptr) return;
  BrackenrowApplyFunction(VIEW, applier, group->ROOTITEM, kDataBrowserItemAnyState, recursive, context);
}

Str63 TGroupBrowser::GetFolderName(const void* payload) {
  NodeInfoPtr node = NodeOfPayload(VIEW, const_cast<void*>(payload));
  // The tree record is preferred because it knows the payload's length. A pointer that is no row's
  // falls back to its block size.
  return node != nullptr ? GroupFolderName(node->DATA, node->DATALENGTH)
                         : GroupFolderName(payload, GroupPayloadLength(payload));
}

void TGroupBrowser::RenameFolder(const Str63& name, void* payload) {
  if (payload == nullptr) return;
  // A folder row read short is made whole first; a payload that is no row's
  // is written only when it has room for the name.
  if (NodeInfoPtr node = NodeOfPayload(VIEW, payload)) {
    if (GrowGroupPayload(node, kGroupFolderDataSize)) WriteFolderName(node->DATA, name);
  } else if (GroupPayloadLength(payload) >= kGroupFolderNameOffset + 64) {
    WriteFolderName(payload, name);
  }
}

void TGroupBrowser::ItemNotification(void* data, UInt32 type, DataBrowserItemID item,
                                     DataBrowserItemNotification message) {
  if (message != kDataBrowserItemDoubleClicked) return;
  // Group and folder rows also take focus. The open itself goes to the group whose item type is
  // the row's type.
  if (StandardGroupBrowserType(type)) SetFocus(SInt32(item));
  if (TBrowserGroup* group = FindGroupByType(type)) {
    group->CURRENTNODE = BrackenrowGetNodeAtIndex(SInt32(item), VIEW);
    group->OpenItem(data);
  }
}

void TGroupBrowser::SelectContextualMenu(NodeInfoPtr node, MenuRef menu, SInt16, UInt16 menuItem) {
  MenuCommand command = 0;
  // If the command cannot be read, it is sent as 0 rather than dropped.
  if (GetMenuItemCommandID(menu, menuItem, &command) != noErr) command = 0;
  if (node == nullptr) return;
  // Every row, folders and group rows included, goes to the group it lies in.
  TBrowserGroup* group = FindGroupByItem(node);
  if (group == nullptr) return;
  group->CURRENTNODE = node;
  HICommand hiCommand{};
  hiCommand.commandID = command;
  hiCommand.menu.menuRef = menu;
  hiCommand.menu.menuItemIndex = menuItem;
  group->ProcessCommand(node->DATA, node->DATATYPE, hiCommand);
}

Boolean TGroupBrowser::AddDragItem(void* data, UInt32 type, DataBrowserItemID, DragRef drag, DragItemRef itemRef) {
  // Group rows cannot be dragged. Any other row is allowed, whether or not a group added a flavor
  // to it.
  if (type == kGroupBrowserGroupType) return false;
  if (TBrowserGroup* group = FindGroupByType(type)) group->AddItemFlavor(data, type, drag, itemRef);
  return true;
}

Boolean TGroupBrowser::AcceptDrag(NodeInfoPtr node, DragRef drag, void* data, FlavorType type) {
  DROPGROUP = nullptr;
  // A drop onto no row is left to the browser.
  if (node == nullptr) return AcceptItem(data, drag, type);
  TBrowserGroup* owner = FindGroupByItem(node);
  if (owner == nullptr) return false;
  const UInt32 targetType = RowGroupType(node->DATATYPE, node->DATA, node->DATALENGTH);
  const UInt32 draggedType = type == kGroupBrowserFolderType ? GroupFolderType(data, GroupPayloadLength(data)) : UInt32(type);
  // Rows of the owner's own type dropped onto the owner's rows are taken without asking. For
  // example, a T item dropped on a folder that stores T in a group with ITEMTYPE T. Anything else
  // is up to the owner.
  const Boolean accepted =
      (owner->ITEMTYPE == targetType && owner->ITEMTYPE == draggedType) || owner->AcceptItem(data, drag, type);
  // ReceiveDrag delivers only to this group, so this check must come before it.
  if (accepted) DROPGROUP = owner;
  return accepted;
}

void TGroupBrowser::ReceiveDrag(NodeInfoPtr node, DragRef drag, void* data, FlavorType type) {
  // Drags that started in this same list are ignored here.
  if (DragFromBrowserView(drag, VIEW)) return;
  if (node == nullptr) {
    ReceiveItem(data, drag, type);
    return;
  }
  TBrowserGroup* group = DROPGROUP;
  if (group == nullptr) return;
  // Delivered only onto a group row, onto a folder of the drop group's type, or onto one of its
  // items.
  if (node->DATATYPE == kGroupBrowserGroupType ||
      (node->DATATYPE == kGroupBrowserFolderType && GroupFolderType(node->DATA, node->DATALENGTH) == group->ITEMTYPE) ||
      node->DATATYPE == group->ITEMTYPE)
    group->ReceiveItem(data, drag, type);
}

Boolean TGroupBrowser::RemoveItem(void* data, UInt32 type, DataBrowserItemID item) {
  // Group rows are never removed.
  if (type == kGroupBrowserGroupType) return false;
  NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), VIEW);
  NodeInfo probe = PayloadProbe(data, type);
  if (node == nullptr) node = &probe;
  TBrowserGroup* group = FindGroupByItem(node);
  // A row that no group claims is allowed to go.
  return group != nullptr ? group->RemoveItem(data, type) : true;
}

Boolean TGroupBrowser::GetRowDisplay(NodeInfoPtr node, IconRef& icon, Str63& name, TBrowserGroup*& group) {
  icon = nullptr;
  name.Clear();
  group = nullptr;
  if (node == nullptr) return false;
  if (StandardGroupBrowserType(node->DATATYPE)) {
    group = FindGroupByItem(node);
    if (group == nullptr) return false;
    group->GetStandardDisplay(node, node->DATATYPE, icon, name);
    if (node->DATATYPE == kGroupBrowserGroupType && !name.empty()) {
      CFStringRef title = CFStringCreateWithPascalString(nullptr, name, kCFStringEncodingMacRoman);
      if (title != nullptr) {
        CFMutableStringRef upper = CFStringCreateMutableCopy(nullptr, 0, title);
        // Group titles are shown in upper case. If the uppercased text cannot be turned back into
        // a Pascal string, the original title is kept.
        CFStringUppercase(upper, nullptr);
        Str63 cut = CFStringToPascal(upper);
        if (!cut.empty()) name = cut;
        CFRelease(upper);
        CFRelease(title);
      }
    }
  } else {
    group = FindGroupByType(node->DATATYPE);
    if (group == nullptr) return false;
    group->GetDisplay(node, icon, name);
  }
  // A name is enough: a row without an icon shows its name in the icon's place.
  if (!name.empty()) return true;
  // A row with no name reports nothing, and any icon it got is released here so nothing leaks.
  if (icon != nullptr) ReleaseIconRef(icon);
  icon = nullptr;
  return false;
}

void TGroupBrowser::DrawItem(void* data, UInt32 type, Boolean container, DataBrowserItemID item,
                             DataBrowserPropertyID property, DataBrowserItemState state, CGRect bounds,
                             CGContextRef context) {
  NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32(item), VIEW);
  NodeInfo probe = PayloadProbe(data, type);
  if (node == nullptr) {
    probe.INDEX = SInt32(item);
    probe.CONTAINER = container;
    node = &probe;
  }
  RowDisplay row;
  // Every path where GetRowDisplay answers true also sets a group, so group is non-null from here
  // on.
  if (!GetRowDisplay(node, row.icon, row.name, row.group)) return;
  TBrowserGroup* group = row.group;
  // Items and folders may show more than their short name; groups never.
  CFStringRef text = group != nullptr && node->DATATYPE != kGroupBrowserGroupType ? group->CopyDisplayText(node)
                                                                                 : nullptr;
  // Falls back to the short name when the group gives no longer text.
  if (text == nullptr) text = CFStringCreateWithPascalString(nullptr, row.name, kCFStringEncodingMacRoman);
  if (type == kGroupBrowserGroupType)
    StandardCaptionPropertyDrawHandler(row.icon, text, container, property, item, state, bounds, context, VIEW);
  else
    StandardTextPropertyDrawHandler(row.icon, text, container, property, item, state, bounds, context, VIEW);
  if (text != nullptr) CFRelease(text);
  // The group's own marks go on its items only: a group or folder row holds
  // no payload of the group's kind.
  if (type == group->ITEMTYPE) {
    // The group's drawing is wrapped in a saved graphics state, so its changes to the context do
    // not reach later rows.
    CGContextSaveGState(context);
    group->DrawItem(data, (state & kDataBrowserItemIsSelected) != 0, item, property, state, bounds, context);
    CGContextRestoreGState(context);
  }
}

Boolean TGroupBrowser::HitTest(void* data, UInt32 type, CGRect itemRect, CGRect mouseRect) {
  // Group and folder rows are never searched for by payload: the probe built from the list's
  // values describes them.
  NodeInfoPtr node = StandardGroupBrowserType(type) ? nullptr : NodeOfPayload(VIEW, data);
  NodeInfo probe = PayloadProbe(data, type);
  if (node == nullptr || node->DATATYPE != type) node = &probe;
  RowDisplay row;
  // A row with nothing shown counts as hit everywhere.
  if (!GetRowDisplay(node, row.icon, row.name, row.group)) return true;
  return StandardTextPropertyHitTest(Str255(row.name), VIEW, itemRect, mouseRect);
}
