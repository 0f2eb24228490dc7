// Browser: node records and the tree nodes that own them.
#include "brackenrow/Brackenrow.h"

#include "MacMemory.h"
#include "PascalCarbonCommon.h"

namespace {

// There is no reference count on a record: the one tree node holding it owns it.
const void* NodeRetainCallback(const void* info) { return info; }

// Frees a record known to be a live block, and its payload when that is one.
// The payload is handed straight to the Memory Manager, which frees only a
// block it made: a free costs one look-up a block.
void FreeRecord(NodeInfoPtr node) {
  // The payload is read from the record and disposed first. After the record's own DisposePtr,
  // nothing may read node again.
  if (node->DATA != nullptr) DisposePtr(static_cast<Ptr>(node->DATA));
  DisposePtr(reinterpret_cast<Ptr>(node));
}

// Runs when the owning tree node is freed.
void NodeReleaseCallback(const void* info) {
  // The tree hands back its context info as a const void*. This is the record that
  // BrackenrowCreateTree stored through BrackenrowContextCallbacks, so the cast recovers it.
  auto* node = static_cast<NodeInfoPtr>(const_cast<void*>(info));
  // A record that is not a live block is nobody's to free, and its fields
  // cannot be trusted.
  if (node == nullptr || !IsPointerValid(reinterpret_cast<Ptr>(node))) return;
  // The host's RELEASE runs while the payload is still live, with the DATATYPE and CONTEXT that
  // BrackenrowAssociateNode copied in. A record with no RELEASE or no live payload goes straight
  // to FreeRecord.
  if (node->RELEASE != nullptr && node->DATA != nullptr && IsPointerValid(static_cast<Ptr>(node->DATA)))
    node->RELEASE(node->DATA, node->DATATYPE, node->CONTEXT);
  // FreeRecord disposes the payload block whatever RELEASE did, so that block stays the record's
  // to free.
  FreeRecord(node);
}

}  // namespace

// Allocates the record with NewPtr and fills it from the arguments. CONTAINER is stored as 0 or 1
// and OPEN starts at 0. RELEASE and CONTEXT stay empty until BrackenrowAssociateNode sets them.
NodeInfoPtr BrackenrowNewNode(void* userData, SInt32 length, UInt32 dataType, SInt32 index, SInt32 inContainer,
                              Boolean container) {
  // Every field is written here, so the block need not be cleared first.
  auto node = reinterpret_cast<NodeInfoPtr>(NewPtr(sizeof(NodeInfo)));
  // When NewPtr fails, no record exists to take userData, so the caller still holds it.
  if (node == nullptr) return nullptr;
  *node = NodeInfo{};
  node->INDEX = index;
  node->PARENT = inContainer;
  node->CONTAINER = container ? 1 : 0;
  node->OPEN = 0;
  node->DATA = userData;
  node->DATALENGTH = length;
  node->DATATYPE = dataType;
  return node;
}

// Unlike NodeReleaseCallback, this never calls the host's RELEASE. A nil pointer, or one
// IsPointerValid rejects, is left alone.
void BrackenrowReleaseNode(NodeInfoPtr node) {
  if (node == nullptr || !IsPointerValid(reinterpret_cast<Ptr>(node))) return;
  FreeRecord(node);  // only a live payload block is freed
}

// Each tree node gets its record as info. Retain does nothing and release frees the record, so the
// record dies with the last reference to its node.
CFTreeContext BrackenrowContextCallbacks(void* info) {
  CFTreeContext context;
  context.version = 0;
  context.info = info;
  context.retain = NodeRetainCallback;
  context.release = NodeReleaseCallback;
  context.copyDescription = nullptr;
  return context;
}

// With a nil allocator, CFTreeCreate uses the default one. The caller gets the single reference to
// the new node.
CFTreeRef BrackenrowCreateTree(void* info) {
  CFTreeContext context = BrackenrowContextCallbacks(info);
  return CFTreeCreate(nullptr, &context);
}

// The record lives in the node's context info. A root made with nil info answers nil, which is how
// a root is told from an item node.
NodeInfoPtr BrackenrowGetNode(CFTreeRef tree) {
  if (tree == nullptr) return nullptr;
  CFTreeContext context = {};
  CFTreeGetContext(tree, &context);
  return static_cast<NodeInfoPtr>(context.info);
}

void* BrackenrowGetNodeData(CFTreeRef tree) {
  NodeInfoPtr node = BrackenrowGetNode(tree);
  return node ? node->DATA : nullptr;
}

// ===========================================================================
// The binding of a list view to a tree

#include <unistd.h>

#include "Appearance.h"
#include "MacWindows.h"
#include "QuickDraw.h"
#include "brackenrow/BrowserData.h"

namespace {

constexpr UInt32 kSpringTicks = 30;  // a drag resting this long on a container opens it

// --- Ids ---------------------------------------------------------------------


// --- The list view's callbacks -------------------------------------------------

OSStatus ItemData(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                  DataBrowserItemDataRef itemData, Boolean setValue) {
  // TestBrowserData answers nil for an unbound browser or one without a tree. A call arriving then
  // changes nothing and still reports noErr.
  BrowserDataPtr data = TestBrowserData(browser);
  if (data == nullptr) return noErr;
  // Item IDs are the records' INDEX values, so the list's item is turned back into its tree node
  // through the ID index.
  CFTreeRef node = NodeOfItem(data, SInt32(item));
  NodeInfoPtr record = BrackenrowGetNode(node);
  const BrackenrowCallbacks& cb = data->CALLBACKS;
  // setValue means the list is handing back an edited value. Text goes to SETITEMTEXT, a check-box
  // state goes to SETITEMCHECKBOX, and anything else is ignored.
  if (setValue) {
    if (record == nullptr) return noErr;
    Boolean checked = false;
    CFStringRef text = nullptr;
    if (GetDataBrowserItemDataText(itemData, &text) == noErr && text != nullptr) {
      if (cb.SETITEMTEXT) {
        cb.SETITEMTEXT(record->DATA, item, property, text, cb.CONTEXT);
        SetThemeCursor(kThemeArrowCursor);
      }
      CFRelease(text);
    } else if (GetDataBrowserItemDataBooleanValue(itemData, &checked) == noErr) {
      if (cb.SETITEMCHECKBOX) cb.SETITEMCHECKBOX(record->DATA, item, property, checked, cb.CONTEXT);
    }
    return noErr;
  }
  // Otherwise the list is asking for a value. The three state properties default to true, so
  // without SETITEMPROPERTY every row is active, selectable and editable.
  switch (property) {
    case kDataBrowserItemIsActiveProperty:
    case kDataBrowserItemIsSelectableProperty:
    case kDataBrowserItemIsEditableProperty: {
      Boolean answer = true;
      if (cb.SETITEMPROPERTY) {
        DataBrowserPropertyID column = 0;
        GetDataBrowserItemDataProperty(itemData, &column);
        // With SETITEMPROPERTY set but no record for the item, the answer is false. The column
        // passed to the host is read from the item data.
        answer = record ? cb.SETITEMPROPERTY(record->DATA, record->DATATYPE, item, column, property, cb.CONTEXT)
                        : false;
      }
      SetDataBrowserItemDataBooleanValue(itemData, answer);
      break;
    }
    case kDataBrowserItemIsContainerProperty:
      // A row gets a disclosure triangle when its node has children or its record was made as a
      // container, so an empty container can still be opened.
      SetDataBrowserItemDataBooleanValue(
          itemData, record != nullptr && (CFTreeGetChildCount(node) > 0 || record->CONTAINER));
      break;
    default:
      // Every other property, column contents included, goes to SETITEMDATA, and only for a record
      // with a payload. Otherwise the cell stays empty.
      if (record && cb.SETITEMDATA && record->DATA)
        cb.SETITEMDATA(record->DATA, record->DATATYPE, item, property, itemData, cb.CONTEXT);
      break;
  }
  return noErr;
}

void ItemNotification(ControlRef browser, DataBrowserItemID item, DataBrowserItemNotification message) {
  // Item 0 is kDataBrowserNoItem. Notifications about no item are not passed on.
  if (item == 0) return;
  BrowserDataPtr data = TestBrowserData(browser);
  if (data == nullptr) return;
  CFTreeRef node = NodeOfItem(data, SInt32(item));
  NodeInfoPtr record = BrackenrowGetNode(node);
  if (record == nullptr) return;
  switch (message) {
    case kDataBrowserEditStarted:
      data->EDITING = true;
      break;
    case kDataBrowserEditStopped:
      data->EDITING = false;
      break;
    case kDataBrowserItemDoubleClicked:
      // A double click starts editing the row's 'TEXT' property.
      SetDataBrowserEditItem(browser, item, 'TEXT');
      break;
    case kDataBrowserContainerOpened:
      // OPEN is set only after ExpandTree returns, so ExpandTree still sees the container's
      // earlier OPEN value.
      ExpandTree(node, item, browser);
      record->OPEN = true;
      break;
    case kDataBrowserUserToggledContainer: {
      // Each user toggle counts as one modification, which BrackenrowGetModCount reports.
      ++data->MODIFIED;
      DataBrowserItemState state = 0;
      GetDataBrowserItemState(browser, item, &state);
      // The list asks before it toggles: an open container is about to close.
      record->OPEN = (state & kDataBrowserContainerIsOpen) ? false : true;
      break;
    }
    default:
      break;
  }
  // The host may have ended the browser or removed the item meanwhile.
  data = TestBrowserData(browser);
  if (data == nullptr) return;
  // The host hears about the item only if it still has a record after the browser's own handling
  // of the message.
  record = BrackenrowGetNode(NodeOfItem(data, SInt32(item)));
  if (record && data->CALLBACKS.ITEMNOTIFICATION)
    data->CALLBACKS.ITEMNOTIFICATION(record->DATA, record->DATATYPE, browser, item, message,
                                     data->CALLBACKS.CONTEXT);
}

Boolean ItemCompare(ControlRef browser, DataBrowserItemID one, DataBrowserItemID two,
                    DataBrowserPropertyID sortProperty) {
  BrowserDataPtr data = TestBrowserData(browser);
  // Without COMPAREITEM the answer is false for every pair.
  if (data == nullptr || data->CALLBACKS.COMPAREITEM == nullptr) return false;
  // Either record may be nil when an item has no node; COMPAREITEM gets it as it is.
  return data->CALLBACKS.COMPAREITEM(BrackenrowGetNode(NodeOfItem(data, SInt32(one))),
                                     BrackenrowGetNode(NodeOfItem(data, SInt32(two))), sortProperty, browser,
                                     data->CALLBACKS.CONTEXT);
}

void GetContextualMenu(ControlRef browser, MenuRef* menu, UInt32* helpType, CFStringRef* helpItemString,
                       AEDesc*) {
  *menu = nullptr;
  if (helpType) *helpType = 0;  // no help is offered
  if (helpItemString) *helpItemString = nullptr;
  // The outputs were cleared before this look-up, so an unbound browser or a host without
  // GETCONTEXTUALMENU yields no menu.
  BrowserDataPtr data = TestBrowserData(browser);
  if (data == nullptr || data->CALLBACKS.GETCONTEXTUALMENU == nullptr) return;
  SInt16 count = 0;
  // The selection is copied into a handle that is disposed here once the host has built its menu,
  // so the host must not keep it.
  ItemArrayHandle items = GetSelectedBrowserItems(browser, count);
  *menu = data->CALLBACKS.GETCONTEXTUALMENU(browser, items, count, data->CALLBACKS.CONTEXT);
  if (items) DisposeHandle(reinterpret_cast<Handle>(items));
}

void SelectContextualMenu(ControlRef browser, MenuRef menu, UInt32, SInt16 menuID, MenuItemIndex menuItem) {
  BrowserDataPtr data = TestBrowserData(browser);
  // A menu dismissed without a choice only goes.
  if (data != nullptr && data->CALLBACKS.SELECTCONTEXTUALMENU != nullptr && menuItem != 0) {
    SInt16 count = 0;
    ItemArrayHandle items = GetSelectedBrowserItems(browser, count);
    // With nothing selected, the host is called once with a nil record. Otherwise it is called
    // once per selected item, in the order GetSelectedBrowserItems gives.
    if (count == 0) {
      data->CALLBACKS.SELECTCONTEXTUALMENU(browser, nullptr, menu, menuID, menuItem, data->CALLBACKS.CONTEXT);
    } else {
      for (SInt16 i = 0; i < count; ++i) {
        // The record is fetched again on each pass, because the host's callback may delete items
        // or end the browser. An ended browser stops the loop.
        data = TestBrowserData(browser);
        if (data == nullptr) break;
        // The IDs were captured before the loop, so each one is resolved against the tree as it
        // stands now.
        NodeInfoPtr record = BrackenrowGetNode(NodeOfItem(data, SInt32((*items)[i])));
        if (record == nullptr) continue;  // deleted by an earlier call
        data->CALLBACKS.SELECTCONTEXTUALMENU(browser, record, menu, menuID, menuItem, data->CALLBACKS.CONTEXT);
      }
    }
    if (items) DisposeHandle(reinterpret_cast<Handle>(items));
  }
  // The library owns the menu the host handed it.
  if (menu) ReleaseMenu(menu);
}

Boolean EditText(ControlRef, DataBrowserItemID, DataBrowserPropertyID, CFStringRef, Rect*, Boolean*) {
  // True lets the list's in-place edit go ahead, with the text and bounds left as given.
  return true;
}

// --- Timer ---------------------------------------------------------------------

void BrowserTimer(EventLoopTimerRef, void* userData) {
  // The timer's data is the control. GetBrowserData, rather than TestBrowserData, keeps the host's
  // TIMER running even while no tree is set.
  auto browser = static_cast<ControlRef>(userData);
  BrowserDataPtr data = GetBrowserData(browser);
  if (data == nullptr) return;
  if (data->CALLBACKS.TIMER) {
    data->CALLBACKS.TIMER(browser, data->CALLBACKS.CONTEXT);
    // The host's callback may release the browser, so the record is fetched again before the hover
    // check.
    data = GetBrowserData(browser);
    if (data == nullptr) return;
  }
  // HOVERITEM is the container under a drag and HOVERTIME is when it got there. A rest of more
  // than 30 ticks (half a second at 60 ticks a second) opens the container at the next 0.1 s
  // firing.
  if (data->HOVERITEM != 0 && TickCount() - data->HOVERTIME > kSpringTicks) {
    DataBrowserItemState state = 0;
    GetDataBrowserItemState(browser, data->HOVERITEM, &state);
    // Only a closed container is opened. Opening can run the list's notifications, which may end
    // the browser, hence the fetch that follows.
    if (!(state & kDataBrowserContainerIsOpen)) OpenDataBrowserContainer(browser, data->HOVERITEM);
    data = GetBrowserData(browser);
    if (data == nullptr) return;
    HIViewSetNeedsDisplay(browser, true);
    // Resetting HOVERTIME means a container still hovered is looked at again only after another 30
    // ticks.
    data->HOVERTIME = TickCount();
  }
}

// --- Events --------------------------------------------------------------------

// The item whose row's first-column content holds the point (browser
// coordinates); 0 when none.
DataBrowserItemID ItemUnderPoint(ControlRef browser, CGPoint p) {
  DataBrowserTableViewColumnID first = 0;
  // Column index 0 gives the property ID of the leftmost column, whose content part is the hit
  // area.
  GetDataBrowserTableViewColumnProperty(browser, 0, &first);
  // Rows are walked from the top until the list reports no item; 32767 bounds the scan.
  for (DataBrowserTableViewRowIndex row = 0; row < 32767; ++row) {
    DataBrowserItemID item = 0;
    if (GetDataBrowserTableViewItemID(browser, row, &item) != noErr || item == 0) break;
    Rect r{};
    // A row whose bounds the list will not give is skipped, not taken as the end.
    if (GetDataBrowserItemPartBounds(browser, item, first, kDataBrowserPropertyContentPart, &r) != noErr) continue;
    HIPoint topLeft{CGFloat(r.left), CGFloat(r.top)}, bottomRight{CGFloat(r.right), CGFloat(r.bottom)};
    // The part bounds are converted from the window's root view into the browser's coordinates, to
    // match the point passed in.
    HIViewConvertPoint(&topLeft, nullptr, browser);
    HIViewConvertPoint(&bottomRight, nullptr, browser);
    // The rectangle is half-open, so a point on a row's bottom edge belongs to the row below.
    if (p.x >= topLeft.x && p.x < bottomRight.x && p.y >= topLeft.y && p.y < bottomRight.y) return item;
  }
  return 0;
}

// Records mouse downs and ups over the browser at window level. It always answers
// eventNotHandledErr, so the list view and the window still get every event.
OSStatus WindowMouseHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto browser = static_cast<ControlRef>(userData);
  BrowserDataPtr data = TestBrowserData(browser);
  if (data == nullptr) return eventNotHandledErr;
  WindowRef window = GetControlOwner(browser);
  HIViewRef hit = nullptr;
  // Only events whose hit view is the browser itself are recorded; clicks elsewhere in the window
  // pass through untouched.
  if (window == nullptr || HIViewGetViewForMouseEvent(HIViewGetRoot(window), event, &hit) != noErr ||
      hit != browser)
    return eventNotHandledErr;
  HIPoint where{};
  if (GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr,
                        &where) != noErr)
    return eventNotHandledErr;
  HIViewConvertPoint(&where, nullptr, browser);
  DataBrowserItemID item = ItemUnderPoint(browser, where);
  switch (GetEventKind(event)) {
    case kEventMouseDown:
      data->MOUSEDOWN = item;
      // Point holds v before h, so y goes first. The browser coordinates are cut to 16 bits.
      data->DRAGORIGIN = Point{SInt16(where.y), SInt16(where.x)};
      // Updating a single item redraws only that row.
      if (item) UpdateDataBrowserItems(browser, kDataBrowserNoItem, 1, &item, 0, 0);
      break;
    case kEventMouseUp:
      data->MOUSEUP = item;
      if (item) UpdateDataBrowserItems(browser, kDataBrowserNoItem, 1, &item, 0, 0);
      break;
    default:
      break;
  }
  return eventNotHandledErr;
}

void InstallMouseHandler(BrowserDataPtr data) {
  // Called on every draw, this returns at once after the first success. While the control has no
  // owner window nothing is installed, and the next draw tries again.
  if (data->INSTALLEDMOUSEHANDLER) return;
  WindowRef window = GetControlOwner(data->browser);
  if (window == nullptr) return;
  static const EventTypeSpec kMouse[] = {
      {kEventClassMouse, kEventMouseDown}, {kEventClassMouse, kEventMouseUp}, {kEventClassMouse, kEventMouseMoved}};
  // The handler's data is the browser, not its record, so the handler looks the record up afresh
  // and stops once it is gone.
  if (InstallWindowEventHandler(window, WindowMouseHandler, 3, kMouse, data->browser, &data->mouseHandler) == noErr) {
    data->mouseWindow = window;
    data->INSTALLEDMOUSEHANDLER = true;
  }
}

void RemoveMouseHandler(BrowserDataPtr data) {
  // When no handler was installed, this only resets the fields, so Detach can call it
  // unconditionally.
  if (data->mouseHandler) RemoveEventHandler(data->mouseHandler);
  data->mouseHandler = nullptr;
  data->mouseWindow = nullptr;
  data->INSTALLEDMOUSEHANDLER = false;
}

// Ends what could call back into a browser that is going away: the timer,
// the window's mouse handler and the list view's callbacks.
void Detach(BrowserDataPtr data) {
  if (data->TIMER) RemoveEventLoopTimer(data->TIMER);
  data->TIMER = nullptr;
  RemoveMouseHandler(data);
  DataBrowserCallbacks callbacks;
  InitDataBrowserCallbacks(&callbacks);
  // Empty callback records replace the list's callbacks, so ItemData and the others can no longer
  // reach this browser's record once it is freed.
  SetDataBrowserCallbacks(data->browser, &callbacks);
  DataBrowserCustomCallbacks custom;
  InitDataBrowserCustomCallbacks(&custom);
  SetDataBrowserCustomCallbacks(data->browser, &custom);
}

void EndTracking(BrowserDataPtr data) {
  // Clears every piece of drag and hover state, then calls UpdateDataBrowserItems with no item
  // list.
  data->TRACKING = false;
  data->CONTROLTARGET = false;
  data->MOUSEMOVED = 0;
  data->HOVERITEM = 0;
  data->partItem = 0;
  UpdateDataBrowserItems(data->browser, kDataBrowserNoItem, 0, nullptr, 0, 0);
}

OSStatus BrowserEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
  auto browser = static_cast<ControlRef>(userData);
  // GetBrowserData is used here, not TestBrowserData: commands, keys and dispose are handled even
  // while no tree is set.
  BrowserDataPtr data = GetBrowserData(browser);
  if (data == nullptr) return eventNotHandledErr;
  const EventClass cls = GetEventClass(event);
  const EventKind kind = GetEventKind(event);
  if (cls == kEventClassCommand && kind == kEventCommandProcess) {
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    // A focus-menu command is handled entirely by BrackenrowHandleFocusEvent, and its status is
    // returned.
    if (command.commandID == kHICommandFocusBrowser) return BrackenrowHandleFocusEvent(event);
    // The remove command deletes the selection, recursing through open containers. It still
    // answers eventNotHandledErr, so later handlers hear it too.
    if (command.commandID == kHICommandRemoveItem) BrackenrowClearSelection(true, browser);
    return eventNotHandledErr;
  }
  if (cls == kEventClassKeyboard && kind == kEventRawKeyDown) {
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    // Deleting by one of these three key codes needs kBrackenrowKeyboardRemove. It is skipped
    // while a row's text is being edited.
    if ((data->OPTIONS & kBrackenrowKeyboardRemove) && !data->EDITING && (code == 51 || code == 71 || code == 117))
      BrackenrowClearSelection(true, browser);
    return eventNotHandledErr;  // the list view still hears the key
  }
  if (cls != kEventClassControl) return eventNotHandledErr;
  switch (kind) {
    case kEventControlDraw: {
      // Each draw retries installing the window mouse handler, which succeeds only once the
      // control has a window.
      InstallMouseHandler(data);
      Boolean plain = true;
      GetDataBrowserListViewUsePlainBackground(browser, &plain);
      // With the plain background, the list paints everything itself.
      if (plain) return eventNotHandledErr;
      // The list draws first; the browser's colour then fills what no row covers.
      OSStatus status = CallNextEventHandler(callRef, event);
      CGContextRef context = nullptr;
      GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                        &context);
      // Drawing may run callbacks that end the browser, so the record is checked again, and the
      // context may be absent.
      if ((data = TestBrowserData(browser)) != nullptr && context) PaintBrowserBackground(data, context);
      return status;
    }
    case kEventControlActivate:
    case kEventControlDeactivate:
      // The whole view is marked for redrawing when it gains or loses activation.
      HIViewSetNeedsDisplay(browser, true);
      return eventNotHandledErr;
    case kEventControlDragEnter:
    case kEventControlDragWithin:
      // TRACKING tells the hit test that a drag is over the list.
      data->TRACKING = true;
      return eventNotHandledErr;
    case kEventControlDragLeave:
      // Leaving the list ends the drag, so hover and tracking state are cleared.
      EndTracking(data);
      return eventNotHandledErr;
    case kEventControlDragReceive: {
      // The list finds the row under the drop again before it hands the drop
      // over (after the drag left it): the hit test must still see a drag.
      data->TRACKING = true;
      OSStatus status = CallNextEventHandler(callRef, event);
      // The drop may have ended the browser, so the record is fetched again before drag state is
      // cleared.
      if ((data = GetBrowserData(browser)) != nullptr) EndTracking(data);
      return status;
    }
    case kEventControlDispose: {
      // Nothing of the browser may run once the control is gone, even while
      // the host keeps the record until it releases it.
      Detach(data);
      // When the host supplied RELEASE, it ends the binding; otherwise BrackenrowRelease does so
      // now. Detach has already run, so neither timer, mouse nor list callbacks can reach the
      // record again.
      if (data->CALLBACKS.RELEASE)
        data->CALLBACKS.RELEASE(browser, data->CALLBACKS.CONTEXT);
      else
        BrackenrowRelease(browser);
      // Not handled, so the control's own disposal goes on.
      return eventNotHandledErr;
    }
    default:
      return eventNotHandledErr;
  }
}

}  // namespace

// --- Shared helpers ----------------------------------------------------------------

BrowserDataPtr GetBrowserData(ControlRef browser) {
  BrowserDataPtr data = nullptr;
  // Err always holds the status of the latest look-up; a nil control gives paramErr.
  if (browser == nullptr) {
    Err = paramErr;
    return nullptr;
  }
  // The property value is the record pointer itself, stored by BrackenrowInitialize. A control
  // never bound fails here and answers nil.
  Err = GetControlProperty(browser, kBrowserPropertyCreator, kBrowserPropertyDataTag, sizeof data, nullptr, &data);
  return Err == noErr ? data : nullptr;
}

BrowserDataPtr TestBrowserData(ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  // A bound browser without a tree counts as none for the code that needs the tree.
  return data && data->TREE ? data : nullptr;
}

CFTreeRef NodeOfItem(BrowserDataPtr data, SInt32 item) {
  // Item 0 and a browser without a tree have no node.
  if (data == nullptr || data->TREE == nullptr || item == 0) return nullptr;
  // The ID index is rebuilt first if the tree changed since it was made.
  ValidateIds(data);
  // A record's ID may have been changed in place since the index was made:
  // a node found must still carry the ID, and an ID not found is looked for
  // in the tree itself.
  if (auto it = data->nodes.find(item); it != data->nodes.end()) {
    NodeInfoPtr record = BrackenrowGetNode(it->second);
    if (record != nullptr && record->INDEX == item) return it->second;
  }
  // On a miss, the whole tree is searched; that search answers the root itself when no node
  // carries the ID.
  CFTreeRef node = CFTreeRecurseGetChildAtIndex(data->TREE, item);
  if (node == data->TREE) return nullptr;
  // Dropping the index makes the next look-up rebuild it with the IDs as the records now carry
  // them.
  InvalidateIds(data);
  return node;
}

SInt32 ItemOfNode(CFTreeRef node) {
  NodeInfoPtr record = BrackenrowGetNode(node);
  return record ? record->INDEX : 0;
}

DataBrowserItemID RowContainerOf(BrowserDataPtr data, CFTreeRef node) {
  // The focus node stands for the top level, so it and nil both map to kDataBrowserNoItem, the
  // list's own top-level container.
  if (node == nullptr || node == data->FOCUS) return kDataBrowserNoItem;
  return DataBrowserItemID(ItemOfNode(node));
}

void ValidateIds(BrowserDataPtr data) {
  // The index is kept while it is valid and _CFTreeChangesOnThisThread still answers the stamp
  // taken when it was built.
  if (data->idsValid && _CFTreeChangesOnThisThread() == data->idsStamp) return;
  data->nodes.clear();
  // The firstFree hints go with the index, since IDs may have been freed.
  data->firstFree.clear();
  if (data->TREE != nullptr) {
    // Children first, as CFTreeRecurseGetChildAtIndex finds them: of two
    // nodes that carry one ID, the one it finds first stands for it.
    CFTreeRef node = CFTreeGetFirstChild(data->TREE);
    while (node != nullptr && CFTreeGetFirstChild(node) != nullptr) node = CFTreeGetFirstChild(node);
    // This is a post-order walk. It descends to the deepest first child, records each node, then
    // moves to the sibling's deepest first descendant or up to the parent. For a root with
    // children A (holding A1) and B, it visits A1, A, B, then stops at the root.
    while (node != nullptr && node != data->TREE) {
      // emplace keeps an earlier entry, so of two nodes with one ID, the one visited first stays.
      // A node without a record adds nothing.
      if (NodeInfoPtr record = BrackenrowGetNode(node)) data->nodes.emplace(record->INDEX, node);
      if (CFTreeRef sibling = CFTreeGetNextSibling(node)) {
        node = sibling;
        while (CFTreeGetFirstChild(node) != nullptr) node = CFTreeGetFirstChild(node);
      } else {
        node = CFTreeGetParent(node);
      }
    }
  }
  data->idsStamp = _CFTreeChangesOnThisThread();
  data->idsValid = true;
}

// The library appended `node` carrying `id` right after bringing the IDs up
// to date, so they stay so with it.
void NoteIdAdded(BrowserDataPtr data, SInt32 id, CFTreeRef node) {
  // With no valid index there is nothing to keep up to date; the next ValidateIds rebuilds it
  // anyway.
  if (!data->idsValid) return;
  if (!data->nodes.emplace(id, node).second) {
    InvalidateIds(data);  // a second node of one ID: which one stands for it is the walk's to say
    return;
  }
  // Taking the stamp again treats the append as already reflected, so the index survives without a
  // rebuild. This holds only when the append was the one tree change since the last stamp.
  data->idsStamp = _CFTreeChangesOnThisThread();
}

void InvalidateIds(BrowserDataPtr data) {
  // The map is cleared, not only flagged, so no node reference outlives the index.
  data->idsValid = false;
  data->nodes.clear();
  data->firstFree.clear();
}

CGFloat PortHeightOf(ControlRef browser) {
  WindowRef window = GetControlOwner(browser);
  // A control outside a window gives height 0; otherwise the height of the window's port.
  if (window == nullptr) return 0;
  Rect bounds{};
  GetPortBounds(GetWindowPort(window), &bounds);
  return CGFloat(bounds.bottom - bounds.top);
}

// --- Exported ---------------------------------------------------------------------

void BrackenrowAssociateNode(NodeInfoPtr node, ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  if (data == nullptr || node == nullptr) return;
  // The record keeps its own copies, so a later BrackenrowRemoveCallbacks or rebinding does not
  // change how this record is released.
  node->RELEASE = data->CALLBACKS.RELEASEITEM;
  node->CONTEXT = data->CALLBACKS.CONTEXT;
}

SInt32 BrackenrowGetUniqueIndex(SInt16 group, ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  // An unbound browser answers 1.
  if (data == nullptr) return 1;
  ValidateIds(data);
  // Group 0 and negative groups share base 0. Group 2 starts just above 2 * kGroupIndexShift.
  const SInt64 base = group > 0 ? SInt64(group) * kGroupIndexShift : 0;
  // The first ID above the group's base that no record carries. IDs only
  // come while the set stays valid, so the search starts where the last one
  // ended instead of at the base each time.
  SInt64 candidate = base + 1;
  if (auto hint = data->firstFree.find(group); hint != data->firstFree.end())
    candidate = std::max(candidate, hint->second);
  while (candidate <= 0x7FFFFFFF && data->nodes.count(SInt32(candidate)) != 0) ++candidate;
  data->firstFree[group] = candidate;
  // Past the SInt32 range there is no free ID, and 1 is answered.
  if (candidate > 0x7FFFFFFF) return 1;
  // The answer is relative to the group's base. With base 2 * kGroupIndexShift and candidate base
  // + 7, it gives 7.
  return SInt32(candidate - base);
}

void BrackenrowInitialize(ControlRef browser, BrackenrowOptions options, const BrackenrowCallbacks& callbacks) {
  if (browser == nullptr) {
    Err = paramErr;
    return;
  }
  // Rebinding releases the old record first, its tree included, so a control never carries two
  // records.
  if (GetBrowserData(browser) != nullptr) BrackenrowRelease(browser);  // bound once at a time
  BrackenrowCallbacks copy = callbacks;
  // Automatic drag tracking makes the window send the drag enter, within, leave and receive
  // control events handled by BrowserEventHandler.
  if (WindowRef window = GetControlOwner(browser)) SetAutomaticControlDragTrackingEnabledForWindow(window, true);
  if (options & kBrackenrowColumnView) SetDataBrowserViewStyle(browser, kDataBrowserColumnView);
  if (options & kBrackenrowAlternatingRowColors)
    DataBrowserChangeAttributes(browser, kDataBrowserAttributeListViewAlternatingRowColors, 0);
  if (options & kBrackenrowColorBackground) SetDataBrowserListViewUsePlainBackground(browser, false);

  DataBrowserCallbacks db;
  InitDataBrowserCallbacks(&db);
  db.u.v1.itemDataCallback = ItemData;
  db.u.v1.itemNotificationCallback = ItemNotification;
  db.u.v1.addDragItemCallback = BrowserAddDragItem;
  db.u.v1.acceptDragCallback = BrowserAcceptDrag;
  db.u.v1.receiveDragCallback = BrowserReceiveDrag;
  db.u.v1.postProcessDragCallback = BrowserPostProcessDrag;
  db.u.v1.getContextualMenuCallback = GetContextualMenu;
  db.u.v1.selectContextualMenuCallback = SelectContextualMenu;
  // Without kBrackenrowSortRows no compare callback is installed.
  if (options & kBrackenrowSortRows) db.u.v1.itemCompareCallback = ItemCompare;
  SetDataBrowserCallbacks(browser, &db);
  DataBrowserCustomCallbacks custom;
  InitDataBrowserCustomCallbacks(&custom);
  custom.u.v1.drawItemCallback = BrowserDrawItem;
  custom.u.v1.editTextCallback = EditText;
  custom.u.v1.hitTestCallback = BrowserHitTest;
  custom.u.v1.trackingCallback = BrowserTracking;
  SetDataBrowserCustomCallbacks(browser, &custom);

  // The record becomes reachable through the control only once it is stored as the property below.
  auto data = new BrowserData;
  data->browser = browser;
  data->CALLBACKS = copy;
  data->OPTIONS = options;
  data->DRAGCOLUMN = 'DATA';
  if (options & kBrackenrowAllocateTree) {
    // The browser's one reference to its own root.
    data->TREE = BrackenrowCreateTree(nullptr);
    data->FOCUS = data->TREE;
    // kBrackenrowReleaseTree marks the tree as the browser's to free in BrackenrowRelease.
    data->OPTIONS |= kBrackenrowReleaseTree;
  }
  // Err carries the outcome of storing the record; the rest of setup goes ahead regardless.
  Err = SetControlProperty(browser, kBrowserPropertyCreator, kBrowserPropertyDataTag, sizeof data, &data);
  CGConvertRGBColorToCGRGB(SetRGBColor(52101, 55003, 57555), 1.0f, data->BACKGROUND);

  // Drag enter too: the list asks about the row under a drag as it enters.
  static const EventTypeSpec kEvents[] = {
      {kEventClassControl, kEventControlDraw},       {kEventClassControl, kEventControlDragEnter},
      {kEventClassControl, kEventControlDragWithin},
      {kEventClassControl, kEventControlDragLeave},  {kEventClassControl, kEventControlDragReceive},
      {kEventClassControl, kEventControlDispose},    {kEventClassControl, kEventControlActivate},
      {kEventClassControl, kEventControlDeactivate}, {kEventClassKeyboard, kEventRawKeyDown},
      {kEventClassCommand, kEventCommandProcess}};
  InstallEventHandler(GetControlEventTarget(browser), BrowserEventHandler, 10, kEvents, browser, &data->handler);
  // The timer fires at once and then every 0.1 s, with the control as its data, driving TIMER and
  // spring-loading.
  InstallEventLoopTimer(GetMainEventLoop(), 0, 0.1, BrowserTimer, browser, &data->TIMER);
}

void BrackenrowRelease(ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  if (data == nullptr) return;
  // The property is removed first, so anything that runs during teardown finds no record.
  RemoveControlProperty(browser, kBrowserPropertyCreator, kBrowserPropertyDataTag);
  // Detach stops the timer, the mouse handler and the list callbacks before the record is deleted.
  Detach(data);
  if (data->handler) RemoveEventHandler(data->handler);
  if (data->TREE) {
    // The browser's own reference, and the host's when it handed it over.
    if (data->treeTakenOver) CFRelease(data->TREE);
    CFRelease(data->TREE);
  }
  // This drops the reference taken by BrackenrowSetSelectionImage.
  if (data->SELECTION) CGImageRelease(data->SELECTION);
  delete data;
}

void BrackenrowSetOptions(ControlRef browser, BrackenrowOptions options) {
  if (BrowserDataPtr data = GetBrowserData(browser)) data->OPTIONS = options;
}

void BrackenrowRemoveCallbacks(ControlRef browser) {
  if (BrowserDataPtr data = GetBrowserData(browser)) data->CALLBACKS = BrackenrowCallbacks{};
}

void BrackenrowSetBackgroundColor(ControlRef browser, CGRGB color) {
  if (BrowserDataPtr data = GetBrowserData(browser)) data->BACKGROUND = color;
}

void BrackenrowSetSelectionImage(ControlRef browser, CGImageRef image) {
  BrowserDataPtr data = GetBrowserData(browser);
  if (data == nullptr) return;
  // Retaining before releasing keeps the image alive when the same image is set twice.
  if (image) CGImageRetain(image);
  if (data->SELECTION) CGImageRelease(data->SELECTION);
  data->SELECTION = image;
}

void BrackenrowSetDragColumn(DataBrowserPropertyID dragColumn, ControlRef browser) {
  if (BrowserDataPtr data = GetBrowserData(browser)) data->DRAGCOLUMN = dragColumn;
}

void BrackenrowSetModified(ControlRef browser) {
  if (BrowserDataPtr data = GetBrowserData(browser)) ++data->MODIFIED;
}

SInt16 BrackenrowGetModCount(ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  // The count is cut to 16 bits on the way out.
  return data ? SInt16(data->MODIFIED) : 0;
}

void BrackenrowResetModCount(ControlRef browser) {
  if (BrowserDataPtr data = GetBrowserData(browser)) data->MODIFIED = 0;
}

CFTreeRef BrackenrowGetTree(ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  return data ? data->TREE : nullptr;
}

UInt32 BrackenrowGetCursorState(ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  return data ? data->CURSORSTATE : 0;
}

CGPoint BrackenrowGetCursorLocation(ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  return data ? data->CURSORLOCATION : CGPoint{0, 0};
}
