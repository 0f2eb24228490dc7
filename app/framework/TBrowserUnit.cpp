/*
 * Binds a list view to the tree library and turns each library callback into a call to a virtual
 * method of the TBrowser carried as the callback's context. Create records the object in a
 * process-wide set of live browsers, sets the view's spacing metrics and installs every callback.
 * Each callback first checks that set; if the object is gone, it does nothing and returns a fixed
 * answer. Release removes the object from the set before unbinding, so callbacks from records that
 * outlive it stop at that check. The other methods pass VIEW or TREE to the library or the Data
 * Browser and keep the last status in Err.
 */
#include "TBrowserUnit.h"

#include <unistd.h>

#include <unordered_set>

#include "HIView.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"

namespace {

// The set is allocated with new and never deleted. It is never destroyed at exit, so a lookup made
// late in shutdown still finds a valid set.
std::unordered_set<const TBrowser*>& LiveBrowsers() {
  static auto* browsers = new std::unordered_set<const TBrowser*>;
  return *browsers;
}

// The object a callback carries, when it is still alive.
TBrowser* Target(void* context) {
  auto* browser = static_cast<TBrowser*>(context);
  // A null context, or an object already erased from the set, gives nullptr, and the wrapper then
  // skips the call. Only the address is compared, so a freed pointer is never dereferenced here.
  return browser != nullptr && TBrowser::IsLive(browser) ? browser : nullptr;
}

void BrowserReleaseItem(void* data, UInt32 dataType, void* context) {
  if (TBrowser* b = Target(context)) b->ReleaseItem(data, dataType);
}

Boolean BrowserRemoveItem(void* data, UInt32 dataType, DataBrowserItemID item, void* context) {
  TBrowser* b = Target(context);
  // With the object gone, this answers true, the same as the base RemoveItem. The same pattern
  // holds for SetItemProperty, HitTest and CompareItem below.
  return b != nullptr ? b->RemoveItem(data, dataType, item) : true;
}

void BrowserSetItemText(void* data, DataBrowserItemID item, DataBrowserPropertyID property, CFStringRef text,
                        void* context) {
  if (TBrowser* b = Target(context)) b->SetItemText(data, item, property, text);
}

void BrowserSetItemCheckbox(void* data, DataBrowserItemID item, DataBrowserPropertyID property, Boolean checked,
                            void* context) {
  if (TBrowser* b = Target(context)) b->SetItemCheckbox(data, item, property, checked);
}

void BrowserSetItemData(void* data, UInt32 dataType, DataBrowserItemID item, DataBrowserPropertyID property,
                        DataBrowserItemDataRef itemData, void* context) {
  if (TBrowser* b = Target(context)) b->SetItemData(data, dataType, item, property, itemData);
}

Boolean BrowserSetItemProperty(void* data, UInt32 dataType, DataBrowserItemID item, DataBrowserPropertyID property,
                               DataBrowserPropertyID question, void* context) {
  TBrowser* b = Target(context);
  return b != nullptr ? b->SetItemProperty(data, dataType, item, property, question) : true;
}

void BrowserItemNotification(void* data, UInt32 dataType, ControlRef, DataBrowserItemID item,
                             DataBrowserItemNotification message, void* context) {
  if (TBrowser* b = Target(context)) b->ItemNotification(data, dataType, item, message);
}

// Draws cells and the items of a drag image alike.
void BrowserDrawItem(void* data, UInt32 dataType, Boolean container, DataBrowserPropertyID property,
                     DataBrowserItemID item, DataBrowserItemState state, CGRect bounds, CGContextRef context,
                     ControlRef, void* userContext) {
  // The library passes property before item, but DrawItem takes item before property, so the two
  // are swapped here on purpose.
  if (TBrowser* b = Target(userContext)) b->DrawItem(data, dataType, container, item, property, state, bounds, context);
}

Boolean BrowserHitTest(void* data, UInt32 dataType, ControlRef, CGRect itemRect, CGRect mouseRect, void* context) {
  TBrowser* b = Target(context);
  return b != nullptr ? b->HitTest(data, dataType, itemRect, mouseRect) : true;
}

Boolean BrowserCompareItem(NodeInfoPtr node1, NodeInfoPtr node2, DataBrowserPropertyID property, ControlRef,
                           void* context) {
  TBrowser* b = Target(context);
  return b != nullptr ? b->CompareItem(node1, node2, property) : true;
}

void BrowserReceiveDrag(ControlRef, NodeInfoPtr node, DragRef drag, void* data, FlavorType flavor, void* context) {
  if (TBrowser* b = Target(context)) b->ReceiveDrag(node, drag, data, flavor);
}

Boolean BrowserAcceptDrag(ControlRef, NodeInfoPtr node, DragRef drag, void* data, FlavorType flavor, void* context) {
  TBrowser* b = Target(context);
  // A dead object refuses the drag with false, although the base AcceptDrag accepts with true.
  return b != nullptr ? b->AcceptDrag(node, drag, data, flavor) : false;
}

void BrowserPostDrag(ControlRef, DragRef drag, OSStatus result, void* context) {
  if (TBrowser* b = Target(context)) b->PostDrag(drag, result);
}

Boolean BrowserAddDragItem(void* data, UInt32 dataType, DataBrowserItemID item, DragRef drag, DragItemRef itemRef,
                           ControlRef, void* context) {
  TBrowser* b = Target(context);
  return b != nullptr ? b->AddDragItem(data, dataType, item, drag, itemRef) : false;
}

MenuRef BrowserGetContextualMenu(ControlRef, ItemArrayHandle items, SInt16 count, void* context) {
  TBrowser* b = Target(context);
  return b != nullptr ? b->GetContextualMenu(items, count) : nullptr;
}

void BrowserSelectContextualMenu(ControlRef, NodeInfoPtr node, MenuRef menu, SInt16 menuID, UInt16 menuItem,
                                 void* context) {
  if (TBrowser* b = Target(context)) b->SelectContextualMenu(node, menu, menuID, menuItem);
}

// The list view is being disposed: the object goes with it.
void BrowserRelease(ControlRef, void* context) {
  // The object's Release erases it from the set before unbinding, so this reaches a given object
  // at most once.
  if (TBrowser* b = Target(context)) b->Release();
}

void BrowserEventLoopTimer(ControlRef, void* context) {
  if (TBrowser* b = Target(context)) b->EventLoopTimer();
}

// The keyboard focus of the view's window is the view or lies inside it.
bool FocusInside(ControlRef view) {
  // No view or no window means no focus inside.
  WindowRef window = view != nullptr ? HIViewGetWindow(view) : nullptr;
  if (window == nullptr) return false;
  ControlRef focus = nullptr;
  if (GetKeyboardFocus(window, &focus) != noErr) return false;
  // The walk goes from the focused view up through its superviews. For example, a text field
  // embedded in the list view counts as inside.
  for (HIViewRef v = focus; v != nullptr; v = HIViewGetSuperview(v))
    if (v == view) return true;
  return false;
}

}  // namespace

// This is a set lookup by address, so it is safe to call with a pointer that has already been
// freed.
Boolean TBrowser::IsLive(const TBrowser* browser) { return LiveBrowsers().count(browser) > 0; }

// OPTIONS is read at the end of Create, so SetOptions must be called before Create to have any
// effect.
void TBrowser::Create(ControlRef browser) {
  VIEW = browser;
  SetViewObject(reinterpret_cast<HIObjectRef>(browser));
  SetClassString("TBrowser");
  // The object is registered even when browser is null, so IsLive and Release behave the same
  // either way.
  LiveBrowsers().insert(this);
  if (browser == nullptr) return;
  Err = SetDataBrowserMetric(browser, kDataBrowserMetricCellContentInset, false, 3.0);
  Err = SetDataBrowserMetric(browser, kDataBrowserMetricDisclosureTriangleAndContentGap, false, 2.0);
  Err = SetDataBrowserMetric(browser, kDataBrowserMetricDisclosureColumnEdgeInset, false, 2.0);
  Err = SetDataBrowserMetric(browser, kDataBrowserMetricIconAndTextGap, false, 6.0);
  Err = SetDataBrowserMetric(browser, kDataBrowserMetricDisclosureColumnPerDepthGap, false, 12.0);
  // Value-initialised, so any callback not assigned below stays null.
  BrackenrowCallbacks callbacks{};
  callbacks.RELEASEITEM = BrowserReleaseItem;
  callbacks.REMOVEITEM = BrowserRemoveItem;
  callbacks.SETITEMTEXT = BrowserSetItemText;
  callbacks.SETITEMCHECKBOX = BrowserSetItemCheckbox;
  callbacks.SETITEMDATA = BrowserSetItemData;
  callbacks.SETITEMPROPERTY = BrowserSetItemProperty;
  callbacks.ITEMNOTIFICATION = BrowserItemNotification;
  callbacks.DRAWITEM = BrowserDrawItem;
  callbacks.DRAWDRAGIMAGE = BrowserDrawItem;
  callbacks.HITTEST = BrowserHitTest;
  callbacks.COMPAREITEM = BrowserCompareItem;
  callbacks.RECEIVEDRAG = BrowserReceiveDrag;
  callbacks.ACCEPTDRAG = BrowserAcceptDrag;
  callbacks.POSTDRAG = BrowserPostDrag;
  callbacks.ADDDRAGITEM = BrowserAddDragItem;
  callbacks.GETCONTEXTUALMENU = BrowserGetContextualMenu;
  callbacks.SELECTCONTEXTUALMENU = BrowserSelectContextualMenu;
  callbacks.RELEASE = BrowserRelease;
  callbacks.TIMER = BrowserEventLoopTimer;
  // This is the context every wrapper above hands to Target.
  callbacks.CONTEXT = this;
  BrackenrowInitialize(browser, OPTIONS, callbacks);
  // TREE is only fetched when the library allocates the tree; otherwise it keeps whatever SetTree
  // stored.
  if (OPTIONS & kBrackenrowAllocateTree) TREE = BrackenrowGetTree(browser);
}

void TBrowser::SetOptions(BrackenrowOptions options) { OPTIONS = options; }

void TBrowser::ProcessCommand(const HICommand& command, EventRef event, SInt32& status) {
  if (!FocusInside(VIEW)) return;
  SInt16 count = 0;
  // count is filled by this call, and the returned handle belongs to this method.
  ItemArrayHandle items = GetSelectedBrowserItems(VIEW, count);
  // A null handle returns before any command is handled; status is never written here.
  if (items == nullptr) return;
  for (SInt16 i = 0; i < count; ++i) {
    // Looked up one by one: an earlier command may have removed an item.
    if (NodeInfoPtr node = BrackenrowGetNodeAtIndex(SInt32((*items)[i]), VIEW))
      ProcessSelectionCommand(node, command, event, status);
  }
  // Every path that got a non-null handle reaches this disposal.
  DisposeHandle(reinterpret_cast<Handle>(items));
}

void TBrowser::Release() {
  // Gone first, so that nothing the unbinding frees calls back into it.
  LiveBrowsers().erase(this);
  // Unbinding comes after the erase and before VIEW is cleared, so it still gets the view.
  if (VIEW != nullptr) BrackenrowRelease(VIEW);
  VIEW = nullptr;
  TREE = nullptr;
  TView::Release();
  // Free ends the object's life, so nothing may touch members after it.
  Free();
}

SInt32 TBrowser::NewItem(void* userData, SInt32 length, UInt32 dataType, SInt32 inContainer) {
  // NewContainer makes this same call with the container flag set to true instead of false.
  return BrackenrowAppendItem(userData, length, dataType, 1, 0, inContainer, false, VIEW);
}

std::vector<SInt32> TBrowser::NewItems(const std::vector<void*>& payloads, SInt32 length, UInt32 dataType,
                                      SInt32 inContainer) {
  std::vector<BrackenrowNewItem> items;
  items.reserve(payloads.size());
  // Every payload gets the same length and is marked as a non-container.
  for (void* payload : payloads) items.push_back(BrackenrowNewItem{payload, length, false});
  // The IDs start at 0, so any entry the library does not fill reads as "not made".
  std::vector<SInt32> ids(items.size(), 0);
  BrackenrowAppendItems(items.data(), UInt32(items.size()), dataType, 1, inContainer, VIEW, ids.data());
  return ids;
}

SInt32 TBrowser::NewContainer(void* userData, SInt32 length, UInt32 dataType, SInt32 inContainer) {
  return BrackenrowAppendItem(userData, length, dataType, 1, 0, inContainer, true, VIEW);
}

void TBrowser::NewAlias(SInt32 item, SInt32 inContainer, CFTreeRef fromTree) {
  // The tree is stored and handed to the library before the reference is appended, so the alias
  // points into fromTree.
  SetTree(fromTree);
  BrackenrowAppendReference(item, inContainer, fromTree, VIEW);
}

void TBrowser::CopyTree(CFTreeRef tree, SInt32 inContainer, SInt16 group) {
  // group 0 or negative leaves the root out; for example, 1 gives the root its own row.
  BrackenrowAppendChild(tree, inContainer, 1, kTreeBrowserDontExpand,
                        group > 0 ? kTreeBrowserIncludeRoot : kTreeBrowserDontIncludeRoot, VIEW);
}

SInt32 TBrowser::WriteLn(void* userData) { return BrackenrowWriteLn(userData, VIEW); }

void TBrowser::AppendChildren(CFTreeRef tree, SInt32 inContainer) {
  // A null tree or an unbound view adds nothing.
  if (tree == nullptr || VIEW == nullptr) return;
  const CFIndex count = CFTreeGetChildCount(tree);
  for (CFIndex i = 0; i < count; ++i) {
    NodeInfoPtr node = BrackenrowGetNode(CFTreeGetChildAtIndex(tree, i));
    // Children without a library record are skipped, not added as empty rows.
    if (node == nullptr) continue;
    // The record's INDEX serves as the row's item ID.
    const DataBrowserItemID item = DataBrowserItemID(node->INDEX);
    // One call per child, so Err holds only the status of the last child added.
    Err = AddDataBrowserItems(VIEW, DataBrowserItemID(inContainer), 1, &item, kDataBrowserItemNoProperty);
  }
}

void TBrowser::Populate() { BrackenrowRemoveAll(VIEW); }

void TBrowser::Clear() { BrackenrowClear(VIEW); }

void TBrowser::UpdateItem(SInt32 item, SInt32 container) {
  const DataBrowserItemID id = DataBrowserItemID(item);
  Err = UpdateDataBrowserItems(VIEW, DataBrowserItemID(container), 1, &id, kDataBrowserItemNoProperty,
                               kDataBrowserNoItem);
}

UInt32 TBrowser::CountItems(SInt32 container, Boolean recurse) {
  UInt32 count = 0;
  // If the call fails, count stays 0.
  Err = GetDataBrowserItemCount(VIEW, DataBrowserItemID(container), recurse, kDataBrowserItemAnyState, &count);
  return count;
}

void TBrowser::ApplyFunction(BrackenrowApplierFunction applier, void* context) {
  BrackenrowApplyFunction(VIEW, applier, 0, kDataBrowserItemAnyState, true, context);
}

void TBrowser::ApplyFunctionToTree(TreeApplierFunction applier, void* context) {
  // Without a tree this does nothing.
  if (TREE != nullptr) CFTreeApplyFunctionToAllChildren(TREE, applier, true, context);
}

void TBrowser::SetTree(CFTreeRef tree) {
  // The member and the library are both updated, so ApplyFunctionToTree and the view see the same
  // tree.
  TREE = tree;
  BrackenrowSetTree(VIEW, tree);
}

void TBrowser::SelectRow(SInt16 row) {
  DataBrowserItemID item = kDataBrowserNoItem;
  // Rows count from 0; for example, row 2 is the third row. A negative row, a failed lookup or an
  // empty row leaves the selection unchanged.
  if (row < 0 || GetDataBrowserTableViewItemID(VIEW, DataBrowserTableViewRowIndex(row), &item) != noErr ||
      item == kDataBrowserNoItem)
    return;
  // kDataBrowserItemsAssign replaces the whole selection with this one item.
  Err = SetDataBrowserSelectedItems(VIEW, 1, &item, kDataBrowserItemsAssign);
  Err = RevealDataBrowserItem(VIEW, item, kDataBrowserNoItem, kDataBrowserRevealOnly);
}

void TBrowser::SetDisclosureColumn(DataBrowserPropertyID column) {
  Err = SetDataBrowserListViewDisclosureColumn(VIEW, column, true);
}

// Save keeps the status in Err, while Load returns its status.
void TBrowser::Save(const FSRef& where) { Err = BrackenrowSave(where, VIEW); }

OSStatus TBrowser::Load(const FSRef& where) { return BrackenrowLoad(where, VIEW); }

Boolean DragFromBrowserView(DragRef drag, ControlRef view) {
  UInt16 count = 0;
  if (CountDragItems(drag, &count) != noErr) return false;
  // Drag items are numbered from 1.
  for (UInt16 i = 1; i <= count; ++i) {
    DragItemRef ref = 0;
    if (GetDragItemReferenceNumber(drag, i, &ref) != noErr) continue;
    FlavorFlags flags = 0;
    // Items without the row flavor are not rows of any list view and are skipped.
    if (GetFlavorFlags(drag, ref, kBrackenrowItemDragFlavor, &flags) != noErr) continue;
    BrackenrowDragSource source{};
    Size size = sizeof source;
    // The source record must arrive at its exact size and name this process and this view. The
    // first such item answers true.
    if (GetFlavorData(drag, ref, kBrackenrowSourceDragFlavor, &source, &size, 0) == noErr && size == sizeof source &&
        source.process == SInt64(getpid()) && source.browser == view)
      return true;
  }
  return false;
}
