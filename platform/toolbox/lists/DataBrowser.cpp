// The list control's model and its calls: items in containers, open state,
// selection and anchor, sorting through the host's compare callback, counts,
// iteration by state, reveal and scroll position. Every notification goes to
// the host as it happens; the host may add or remove rows from inside it, so
// loops work on copies and look items up again after each call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "DataBrowserInternal.h"

namespace {

std::unordered_map<__CView*, DBRecord*>& Records() {
  static auto* records = new std::unordered_map<__CView*, DBRecord*>;
  return *records;
}

// Item 0 is the root. CreateDataBrowserControl puts it in the map, so Known(rec, 0) is true for
// every registered record; callers that must exclude the root check id != 0 themselves.
bool Known(DBRecord* rec, DataBrowserItemID id) { return rec->items.count(id) != 0; }

// Rebuilds the visible row list depth-first: each child is appended with the given depth, and its
// own children follow it only while it is open. Example: the root holds A (open, children A1, A2)
// and B, giving rows A, A1, A2, B with depths 0, 1, 1, 0. It walks a copy of the child list and
// skips IDs no longer in the map.
void Flatten(DBRecord* rec, DataBrowserItemID container, int depth) {
  auto it = rec->items.find(container);
  if (it == rec->items.end()) return;
  std::vector<DataBrowserItemID> kids = it->second.children;
  for (DataBrowserItemID id : kids) {
    auto child = rec->items.find(id);
    if (child == rec->items.end()) continue;
    child->second.depth = depth;
    rec->rows.push_back(id);
    if (child->second.open) Flatten(rec, id, depth + 1);
  }
}

// Asks the host's compare callback whether a sorts before b under the current sort property. For
// decreasing order the arguments are swapped, so the same callback yields the reverse order.
bool Before(DBRecord* rec, DataBrowserItemID a, DataBrowserItemID b) {
  auto compare = rec->callbacks.u.v1.itemCompareCallback;
  ControlRef ref = reinterpret_cast<ControlRef>(rec->view);
  if (rec->sortOrder == kDataBrowserOrderDecreasing) return compare(ref, b, a, rec->sortProperty);
  return compare(ref, a, b, rec->sortProperty);
}

// Sorting is on only when a compare callback is set and the order is defined. Otherwise children
// keep the order in which they were added or moved.
bool Sorting(DBRecord* rec) {
  return rec->callbacks.u.v1.itemCompareCallback != nullptr && rec->sortOrder != kDataBrowserOrderUndefined;
}

// Reorders a container's children with Before. The sort works on a copy because the compare
// callback is host code. Afterwards the container is looked up again, and only IDs that still
// exist and still belong to this container are kept, so the child list never names a removed or
// moved item. Rows are marked stale. With recurse, each kept child's children are sorted too.
void SortChildren(DBRecord* rec, DataBrowserItemID container, bool recurse) {
  auto it = rec->items.find(container);
  if (it == rec->items.end()) return;
  std::vector<DataBrowserItemID> kids = it->second.children;
  // stable_sort keeps items that compare equal in their previous relative order.
  if (Sorting(rec)) std::stable_sort(kids.begin(), kids.end(), [rec](auto a, auto b) { return Before(rec, a, b); });
  it = rec->items.find(container);  // the compare callback may change the items
  if (it == rec->items.end()) return;
  std::vector<DataBrowserItemID> kept;
  for (auto id : kids)
    if (Known(rec, id) && rec->items[id].container == container) kept.push_back(id);
  it->second.children = kept;
  rec->rowsValid = false;
  if (recurse)
    for (auto id : kept) SortChildren(rec, id, true);
}

// Takes the item and everything inside it out of the model; the removed IDs
// come back in row order.
void Detach(DBRecord* rec, DataBrowserItemID id, std::vector<DataBrowserItemID>* removed) {
  // Visits the item before its children, so `removed` lists IDs in row order. It sets
  // lostSelection when any removed item was selected; callers reset the flag first and read it
  // afterwards.
  auto it = rec->items.find(id);
  if (it == rec->items.end()) return;
  removed->push_back(id);
  if (it->second.selected) rec->lostSelection = true;
  std::vector<DataBrowserItemID> kids = it->second.children;
  for (auto k : kids) Detach(rec, k, removed);
  // After ending an edit on this item, the item is looked up afresh rather than through `it`. If
  // it is gone by then, nothing more is done.
  if (rec->editItem == id) DBEndEdit(rec, false);
  auto again = rec->items.find(id);
  if (again == rec->items.end()) return;
  // A real item is unlinked from its parent's child list and erased. The root (0) is never erased;
  // only its child list is emptied.
  if (id != 0) {
    auto parent = rec->items.find(again->second.container);
    if (parent != rec->items.end()) {
      auto& c = parent->second.children;
      c.erase(std::remove(c.begin(), c.end(), id), c.end());
    }
    rec->items.erase(id);
  } else {
    again->second.children.clear();
  }
}

// Items inside the container (recursively through open containers), in row order.
void Collect(DBRecord* rec, DataBrowserItemID container, bool recurse, std::vector<DataBrowserItemID>* out) {
  // Pre-order walk: each child, then, with recurse, everything below it. Children exist only under
  // open containers, because AddDataBrowserItems refuses closed ones and CloseDataBrowserContainer
  // detaches them. The result therefore follows row order.
  auto it = rec->items.find(container);
  if (it == rec->items.end()) return;
  std::vector<DataBrowserItemID> kids = it->second.children;
  for (auto id : kids) {
    out->push_back(id);
    if (recurse) Collect(rec, id, true, out);
  }
}

// kDataBrowserItemAnyState matches everything, and kDataBrowserItemNoState matches only items with
// no state bits. Any other mask matches when it shares at least one bit with the item's state.
// Example: a mask of selected|open matches an item that is open but not selected.
bool Matches(DBRecord* rec, DataBrowserItemID id, DataBrowserItemState state) {
  if (state == kDataBrowserItemAnyState) return true;
  DataBrowserItemState s = DBState(rec, id);
  if (state == kDataBrowserItemNoState) return s == 0;
  return (s & state) != 0;
}

// Finishes a removal in a fixed order. Rows are marked stale, and anchors or a drag target naming
// a removed ID are cleared. Scroll is clamped to the shorter list and the view redrawn. Only then
// does the host get one Removed note per ID, in row order, followed by a single selection-changed
// note when a selected item went. The host therefore sees a consistent model from inside its
// callback.
void Removed(DBRecord* rec, const std::vector<DataBrowserItemID>& removed, bool selectionChanged) {
  rec->rowsValid = false;
  if (std::find(removed.begin(), removed.end(), rec->anchorFirst) != removed.end()) rec->anchorFirst = 0;
  if (std::find(removed.begin(), removed.end(), rec->anchorLast) != removed.end()) rec->anchorLast = 0;
  if (std::find(removed.begin(), removed.end(), rec->dragTarget) != removed.end()) rec->dragTarget = 0;
  DBClampScroll(rec);
  DBInvalidate(rec);
  for (auto id : removed) DBNotify(rec, id, kDataBrowserItemRemoved);
  if (selectionChanged) DBNotify(rec, kDataBrowserNoItem, kDataBrowserSelectionSetChanged);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared with the view

DBRecord* DBRecordOf(ControlRef browser) {
  // Returns null for a view that is no longer live or was never registered by
  // CreateDataBrowserControl. Every public call turns that into errUnknownControl through RECORD.
  if (!ViewIsLive(browser)) return nullptr;
  auto it = Records().find(ViewOf(browser));
  return it == Records().end() ? nullptr : it->second;
}

// The row list is cached. Any change to the tree, open state or order clears rowsValid, and the
// next call rebuilds it. The returned reference changes on a rebuild, so callers that call out to
// the host first take a copy.
const std::vector<DataBrowserItemID>& DBRows(DBRecord* rec) {
  if (!rec->rowsValid) {
    rec->rows.clear();
    Flatten(rec, 0, 0);
    rec->rowsValid = true;
  }
  return rec->rows;
}

// Does nothing without a notification callback. The host runs synchronously here and may add or
// remove items before returning.
void DBNotify(DBRecord* rec, DataBrowserItemID item, DataBrowserItemNotification message) {
  if (auto notify = rec->callbacks.u.v1.itemNotificationCallback)
    notify(reinterpret_cast<ControlRef>(rec->view), item, message);
}

// The root and unknown IDs report no state. The drag-target bit is reported only while the drag
// over that item is accepted.
DataBrowserItemState DBState(DBRecord* rec, DataBrowserItemID item) {
  auto it = rec->items.find(item);
  if (it == rec->items.end() || item == 0) return 0;
  DataBrowserItemState s = 0;
  if (it->second.selected) s |= kDataBrowserItemIsSelected;
  if (it->second.open) s |= kDataBrowserContainerIsOpen;
  if (rec->dragTarget == item && rec->dragAccepted) s |= kDataBrowserItemIsDragTarget;
  return s;
}

// Asks the host's item-data callback for a boolean property as a get request (last argument
// false). The fallback is preset in the cell, so a callback that does not answer leaves it in
// place. Any text the callback stored is released, because only the boolean is used.
bool DBAskBoolean(DBRecord* rec, DataBrowserItemID item, DataBrowserPropertyID property, bool fallback) {
  auto data = rec->callbacks.u.v1.itemDataCallback;
  if (data == nullptr) return fallback;
  OpaqueDataBrowserItemDataRef cell;
  cell.property = property;
  cell.boolean = fallback;
  data(reinterpret_cast<ControlRef>(rec->view), item, property, &cell, false);
  if (cell.text) CFRelease(cell.text);
  return cell.boolean != 0;
}

// The root is always a container. Any other item is one only if the host says so, and the default
// is no.
bool DBIsContainer(DBRecord* rec, DataBrowserItemID item) {
  if (item == 0) return true;
  return DBAskBoolean(rec, item, kDataBrowserItemIsContainerProperty, false);
}

// Valid metrics are 1 through 5, indexing the per-record tables directly. Any other number reads
// as 0.
CGFloat DBMetric(DBRecord* rec, DataBrowserMetric metric) {
  return metric >= 1 && metric <= 5 ? rec->metrics[metric] : 0;
}

// Skips the redraw request when the view is no longer live.
void DBInvalidate(DBRecord* rec) {
  if (ViewIsLive(reinterpret_cast<HIViewRef>(rec->view))) ViewInvalidate(rec->view);
}

void DBClampScroll(DBRecord* rec) {
  CGFloat content = CGFloat(DBRows(rec).size()) * rec->rowHeight;
  CGFloat shown = rec->view->frame.size.height - rec->headerHeight;
  rec->scroll.y = std::max<CGFloat>(0, std::min(rec->scroll.y, content - shown));
  CGFloat width = 0;
  for (auto& c : rec->columns) width += c.width;
  rec->scroll.x = std::max<CGFloat>(0, std::min(rec->scroll.x, width - rec->view->frame.size.width));
}

// Finds the row's top edge and scrolls so it shows. With center it goes to the middle; otherwise
// scrolling is minimal, up if the row is above the view and down if below. The visible height is
// never taken below one row. Example: rowHeight 20, row index 10 gives top 200; with visible
// height 100 and scroll 0, 220 > 100, so scroll.y becomes 120.
void DBRevealRow(DBRecord* rec, DataBrowserItemID item, bool center) {
  const auto& rows = DBRows(rec);
  auto at = std::find(rows.begin(), rows.end(), item);
  if (at == rows.end()) return;
  CGFloat top = CGFloat(at - rows.begin()) * rec->rowHeight;
  CGFloat shown = std::max<CGFloat>(rec->rowHeight, rec->view->frame.size.height - rec->headerHeight);
  if (center)
    rec->scroll.y = top - (shown - rec->rowHeight) / 2;
  else if (top < rec->scroll.y)
    rec->scroll.y = top;
  else if (top + rec->rowHeight > rec->scroll.y + shown)
    rec->scroll.y = top + rec->rowHeight - shown;
  DBClampScroll(rec);
  DBInvalidate(rec);
}

// Drops 0, unknown and repeated IDs from the request. The new state of every affected item is
// decided before anything is stored. Host notes go out only after the whole change is applied, so
// each note sees the final selection.
void DBSelect(DBRecord* rec, const std::vector<DataBrowserItemID>& given, DataBrowserSetOption op) {
  std::vector<DataBrowserItemID> items;
  for (auto id : given)
    if (id != 0 && Known(rec, id) && std::find(items.begin(), items.end(), id) == items.end()) items.push_back(id);
  // Decide every item's new state first, then tell the host.
  std::vector<std::pair<DataBrowserItemID, bool>> changes;
  // Records only real flips, so an item already in the wanted state produces no note.
  auto want = [&](DataBrowserItemID id, bool on) {
    if (rec->items[id].selected != on) changes.emplace_back(id, on);
  };
  // Assign clears every selected item not named. It does so first in row order, then for selected
  // items absent from the rows.
  if (op == kDataBrowserItemsAssign) {
    for (auto id : DBRows(rec))
      if (std::find(items.begin(), items.end(), id) == items.end()) want(id, false);
    for (auto& [id, item] : rec->items)
      if (id != 0 && item.selected && std::find(items.begin(), items.end(), id) == items.end() &&
          std::find(DBRows(rec).begin(), DBRows(rec).end(), id) == DBRows(rec).end())
        want(id, false);
  }
  for (auto id : items) {
    // Remove turns items off and Toggle flips them. Add and Assign turn them on, unless the host
    // reports the item as not selectable.
    bool on = op == kDataBrowserItemsRemove ? false : op == kDataBrowserItemsToggle ? !rec->items[id].selected : true;
    if (on && !DBAskBoolean(rec, id, kDataBrowserItemIsSelectableProperty, true)) continue;
    want(id, on);
  }
  // Single-selection mode keeps only the last item being turned on. Other turn-ons are dropped,
  // and every other selected item gets a turn-off.
  if ((rec->selectionFlags & kDataBrowserSelectOnlyOne) && op != kDataBrowserItemsRemove) {
    // Only the last item chosen stays selected.
    DataBrowserItemID keep = 0;
    for (auto& [id, on] : changes)
      if (on) keep = id;
    if (keep) {
      changes.erase(std::remove_if(changes.begin(), changes.end(), [&](auto& c) { return c.second && c.first != keep; }),
                    changes.end());
      for (auto& entry : rec->items) {
        const DataBrowserItemID id = entry.first;
        if (id != 0 && id != keep && entry.second.selected &&
            std::find_if(changes.begin(), changes.end(), [&](auto& c) { return c.first == id; }) == changes.end())
          changes.emplace_back(id, false);
      }
    }
  }
  // With nothing to change, the call ends here and no notification is sent.
  if (changes.empty()) return;
  for (auto& [id, on] : changes) rec->items[id].selected = on;
  // The anchor follows the selection's first and last rows.
  rec->anchorFirst = rec->anchorLast = 0;
  for (auto id : DBRows(rec))
    if (rec->items[id].selected) {
      if (!rec->anchorFirst) rec->anchorFirst = id;
      rec->anchorLast = id;
    }
  DBInvalidate(rec);
  // Items the host removed during an earlier note in this loop are skipped. The closing
  // selection-changed note is always sent.
  for (auto& [id, on] : changes)
    if (Known(rec, id)) DBNotify(rec, id, on ? kDataBrowserItemSelected : kDataBrowserItemDeselected);
  DBNotify(rec, kDataBrowserNoItem, kDataBrowserSelectionSetChanged);
}

// Toggles a container's open state; the root and non-containers are refused. For a user toggle the
// host is told first, and if it removes the item in response the call ends with noErr.
OSStatus DBToggle(DBRecord* rec, DataBrowserItemID item, bool byUser) {
  if (!Known(rec, item) || item == 0) return errDataBrowserItemNotFound;
  if (!DBIsContainer(rec, item)) return errDataBrowserItemNotFound;
  if (byUser) {
    DBNotify(rec, item, kDataBrowserUserToggledContainer);
    if (!Known(rec, item)) return noErr;
  }
  ControlRef ref = reinterpret_cast<ControlRef>(rec->view);
  // Goes through the public open and close calls, so their veto checks, sorting and notifications
  // apply.
  return rec->items[item].open ? CloseDataBrowserContainer(ref, item) : OpenDataBrowserContainer(ref, item);
}

// ---------------------------------------------------------------------------
// The control

OSStatus CreateDataBrowserControl(WindowRef window, const Rect* boundsRect, DataBrowserViewStyle style,
                                  ControlRef* outControl) {
  // Builds the view and a record holding an open root item 0 and zeroed callbacks, then registers
  // and installs it and embeds it when a window is given. Any style other than column view is
  // stored as list view.
  if (outControl == nullptr || boundsRect == nullptr) return paramErr;
  *outControl = nullptr;
  // Converts the Rect to an origin plus size. Example: top 10, left 20, bottom 110, right 220
  // gives origin (20, 10) and size 200 by 100.
  CGRect frame{{CGFloat(boundsRect->left), CGFloat(boundsRect->top)},
               {CGFloat(boundsRect->right - boundsRect->left), CGFloat(boundsRect->bottom - boundsRect->top)}};
  __CView* view = ViewCreateStandard(kControlKindDataBrowser, frame);
  if (view == nullptr) return memFullErr;
  auto* rec = new DBRecord;
  rec->view = view;
  rec->style = style == kDataBrowserColumnView ? kDataBrowserColumnView : kDataBrowserListView;
  rec->items[0] = DBItem{};
  rec->items[0].open = true;
  InitDataBrowserCallbacks(&rec->callbacks);
  InitDataBrowserCustomCallbacks(&rec->custom);
  // The record is in the registry before DBInstallView runs, so DBRecordOf already finds it from
  // there.
  Records()[view] = rec;
  DBInstallView(rec);
  if (window) ViewEmbedInWindow(window, view);
  *outControl = reinterpret_cast<ControlRef>(view);
  return noErr;
}

// Releases what the record holds, the spring timer and the column titles, then unregisters it and
// deletes it. After this, DBRecordOf for the view returns null; ForEachDataBrowserItem uses that
// to stop when a callback ends the browser.
void DBForget(DBRecord* rec) {
  if (rec->springTimer) RemoveEventLoopTimer(rec->springTimer);
  for (auto& c : rec->columns)
    if (c.title) CFRelease(c.title);
  Records().erase(rec->view);
  delete rec;
}

// Declares `rec` in the calling function and returns errUnknownControl from it when the browser
// has no record.
#define RECORD(browser)                              \
  DBRecord* rec = DBRecordOf(browser);               \
  if (rec == nullptr) return errUnknownControl;

namespace {

// What a setting's change asks of the browser afterwards, in this order.
enum : unsigned { kThenNothing = 0, kThenRows = 1, kThenResort = 2, kThenClamp = 4, kThenRedraw = 8 };

// Stores one setting of the browser's record and brings the browser up to date.
// A value that is not valid is refused with paramErr and changes nothing.
template <typename Field, typename Value>
OSStatus SetSetting(ControlRef browser, Field DBRecord::*field, Value value, unsigned then, bool valid = true) {
  // An unknown control is reported before an invalid value. The follow-up steps run in flag order:
  // rows, resort, clamp, redraw.
  RECORD(browser);
  if (!valid) return paramErr;
  rec->*field = Field(value);
  if (then & kThenRows) rec->rowsValid = false;
  if (then & kThenResort) SortChildren(rec, 0, true);
  if (then & kThenClamp) DBClampScroll(rec);
  if (then & kThenRedraw) DBInvalidate(rec);
  return noErr;
}

template <typename Field>
OSStatus SetSettingFrom(ControlRef browser, Field DBRecord::*field, const Field* value, unsigned then) {
  // A null pointer is turned into a refused setting, returning paramErr with nothing stored;
  // Field{} only fills the parameter's type.
  if (value == nullptr) return SetSetting(browser, field, Field{}, then, false);
  return SetSetting(browser, field, *value, then);
}

// Hands one setting of the browser's record to the caller.
template <typename Field, typename Out>
OSStatus GetSetting(ControlRef browser, Out* out, Field DBRecord::*field) {
  // paramErr for a null out pointer, checked after the control.
  RECORD(browser);
  if (out == nullptr) return paramErr;
  *out = rec->*field;
  return noErr;
}

// Hands two settings to the caller, each where the caller asks for it.
template <typename FieldA, typename OutA, typename FieldB, typename OutB>
OSStatus GetSettings(ControlRef browser, OutA* a, FieldA DBRecord::*fieldA, OutB* b, FieldB DBRecord::*fieldB) {
  // Either out pointer may be null, and that half is then skipped.
  RECORD(browser);
  if (a) *a = rec->*fieldA;
  if (b) *b = rec->*fieldB;
  return noErr;
}

// Zeroes the whole structure, so every callback starts null, then stores the version.
template <typename Callbacks>
OSStatus InitCallbacks(Callbacks* callbacks, UInt32 version) {
  if (callbacks == nullptr) return paramErr;
  memset(callbacks, 0, sizeof *callbacks);
  callbacks->version = version;
  return noErr;
}

}  // namespace

OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks) {
  return InitCallbacks(callbacks, kDataBrowserLatestCallbacks);
}
OSStatus InitDataBrowserCustomCallbacks(DataBrowserCustomCallbacks* callbacks) {
  return InitCallbacks(callbacks, kDataBrowserLatestCustomCallbacks);
}
OSStatus SetDataBrowserCallbacks(ControlRef browser, const DataBrowserCallbacks* callbacks) {
  // The callbacks are replaced as a whole; rows are rebuilt on next use.
  return SetSettingFrom(browser, &DBRecord::callbacks, callbacks, kThenRows);
}
OSStatus GetDataBrowserCallbacks(ControlRef browser, DataBrowserCallbacks* callbacks) {
  return GetSetting(browser, callbacks, &DBRecord::callbacks);
}
OSStatus SetDataBrowserCustomCallbacks(ControlRef browser, const DataBrowserCustomCallbacks* callbacks) {
  return SetSettingFrom(browser, &DBRecord::custom, callbacks, kThenNothing);
}
OSStatus GetDataBrowserCustomCallbacks(ControlRef browser, DataBrowserCustomCallbacks* callbacks) {
  return GetSetting(browser, callbacks, &DBRecord::custom);
}

// Only list view and column view are accepted.
OSStatus SetDataBrowserViewStyle(ControlRef browser, DataBrowserViewStyle style) {
  // Remembered; the browser draws as a list.
  return SetSetting(browser, &DBRecord::style, style, kThenNothing,
                    style == kDataBrowserListView || style == kDataBrowserColumnView);
}
OSStatus GetDataBrowserViewStyle(ControlRef browser, DataBrowserViewStyle* style) {
  return GetSetting(browser, style, &DBRecord::style);
}
OSStatus DataBrowserChangeAttributes(ControlRef browser, DataBrowserAttributes toSet, DataBrowserAttributes toClear) {
  RECORD(browser);
  // Sets bits first and clears afterwards, so a bit named in both ends up cleared. Example:
  // attributes 0101, set 0010, clear 0100 give 0011.
  return SetSetting(browser, &DBRecord::attributes, (rec->attributes | toSet) & ~toClear, kThenRedraw);
}
OSStatus DataBrowserGetAttributes(ControlRef browser, DataBrowserAttributes* attributes) {
  return GetSetting(browser, attributes, &DBRecord::attributes);
}
OSStatus SetDataBrowserListViewUsePlainBackground(ControlRef browser, Boolean usePlain) {
  return SetSetting(browser, &DBRecord::plainBackground, usePlain != 0, kThenRedraw);
}
OSStatus GetDataBrowserListViewUsePlainBackground(ControlRef browser, Boolean* usePlain) {
  return GetSetting(browser, usePlain, &DBRecord::plainBackground);
}
// Both flags are stored as given, with no check, and the view redrawn.
OSStatus SetDataBrowserHasScrollBars(ControlRef browser, Boolean horiz, Boolean vert) {
  RECORD(browser);
  rec->hScroll = horiz;
  rec->vScroll = vert;
  DBInvalidate(rec);
  return noErr;
}
OSStatus GetDataBrowserHasScrollBars(ControlRef browser, Boolean* horiz, Boolean* vert) {
  return GetSettings(browser, horiz, &DBRecord::hScroll, vert, &DBRecord::vScroll);
}
OSStatus SetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags flags) {
  return SetSetting(browser, &DBRecord::selectionFlags, flags, kThenNothing);
}
OSStatus GetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags* flags) {
  return GetSetting(browser, flags, &DBRecord::selectionFlags);
}
// Stored without checking that the item exists; the host is notified even when the target is
// unchanged.
OSStatus SetDataBrowserTarget(ControlRef browser, DataBrowserItemID target) {
  RECORD(browser);
  rec->target = target;
  DBNotify(rec, target, kDataBrowserTargetChanged);
  return noErr;
}
OSStatus GetDataBrowserTarget(ControlRef browser, DataBrowserItemID* target) {
  return GetSetting(browser, target, &DBRecord::target);
}
// Metric numbers outside 1..5 give paramErr. Using the default takes the value from the table
// indexed by metric number and marks the metric as not set by the caller.
OSStatus SetDataBrowserMetric(ControlRef browser, DataBrowserMetric metric, Boolean useDefaultValue, CGFloat value) {
  RECORD(browser);
  if (metric < 1 || metric > 5) return paramErr;
  // Entry 0 is never read, so the table can be indexed by metric number.
  static const CGFloat defaults[6] = {0, 2, 5, 2, 2, 16};
  rec->metricSet[metric] = !useDefaultValue;
  rec->metrics[metric] = useDefaultValue ? defaults[metric] : value;
  DBInvalidate(rec);
  return noErr;
}
OSStatus GetDataBrowserMetric(ControlRef browser, DataBrowserMetric metric, Boolean* usingDefaultValue,
                              CGFloat* value) {
  RECORD(browser);
  if (metric < 1 || metric > 5) return paramErr;
  // Reports default use as the inverse of metricSet; either out pointer may be null.
  if (usingDefaultValue) *usingDefaultValue = !rec->metricSet[metric];
  if (value) *value = rec->metrics[metric];
  return noErr;
}

// ---------------------------------------------------------------------------
// Columns

static DBColumn* Column(DBRecord* rec, DataBrowserPropertyID property) {
  // Linear search returning the first column with that property ID. IDs are unique because
  // AddDataBrowserListViewColumn refuses duplicates.
  for (auto& c : rec->columns)
    if (c.desc.propertyID == property) return &c;
  return nullptr;
}

OSStatus AddDataBrowserListViewColumn(ControlRef browser, DataBrowserListViewColumnDesc* columnDesc,
                                      DataBrowserTableViewColumnIndex position) {
  RECORD(browser);
  if (columnDesc == nullptr) return paramErr;
  // Refuses any property ID not above kDataBrowserItemParentContainerProperty and any ID already
  // used by a column.
  if (columnDesc->propertyDesc.propertyID <= kDataBrowserItemParentContainerProperty ||
      Column(rec, columnDesc->propertyDesc.propertyID))
    return errDataBrowserInvalidPropertyData;
  DBColumn c;
  c.desc = columnDesc->propertyDesc;
  c.minWidth = columnDesc->headerBtnDesc.minimumWidth;
  // A maximum width of 0 is read as no limit (0xFFFF).
  c.maxWidth = columnDesc->headerBtnDesc.maximumWidth ? columnDesc->headerBtnDesc.maximumWidth : 0xFFFF;
  // New columns start at 120, clamped into min..max. Taking max(min, max) as the upper bound keeps
  // the range valid when the maximum is below the minimum. Example: min 150 and max 100 give the
  // range 150..150, so the width becomes 150.
  c.width = std::clamp<UInt16>(120, c.minWidth, std::max(c.minWidth, c.maxWidth));
  // The column owns a copy of the title, released on column removal or in DBForget.
  if (columnDesc->headerBtnDesc.titleString) c.title = CFStringCreateCopy(nullptr, columnDesc->headerBtnDesc.titleString);
  // A position at or past the end appends.
  if (position >= rec->columns.size())
    rec->columns.push_back(c);
  else
    rec->columns.insert(rec->columns.begin() + position, c);
  DBInvalidate(rec);
  return noErr;
}
OSStatus RemoveDataBrowserTableViewColumn(ControlRef browser, DataBrowserTableViewColumnID column) {
  RECORD(browser);
  for (auto it = rec->columns.begin(); it != rec->columns.end(); ++it)
    if (it->desc.propertyID == column) {
      if (it->title) CFRelease(it->title);
      rec->columns.erase(it);
      // Removing the disclosure column resets the disclosure column to 0.
      if (rec->disclosureColumn == column) rec->disclosureColumn = 0;
      DBInvalidate(rec);
      return noErr;
    }
  return errDataBrowserPropertyNotFound;
}
OSStatus GetDataBrowserTableViewColumnCount(ControlRef browser, UInt32* numColumns) {
  RECORD(browser);
  if (numColumns == nullptr) return paramErr;
  *numColumns = UInt32(rec->columns.size());
  return noErr;
}
OSStatus GetDataBrowserTableViewColumnProperty(ControlRef browser, DataBrowserTableViewColumnIndex column,
                                               DataBrowserTableViewColumnID* property) {
  RECORD(browser);
  if (property == nullptr) return paramErr;
  if (column >= rec->columns.size()) return errDataBrowserPropertyNotFound;
  *property = rec->columns[column].desc.propertyID;
  return noErr;
}
OSStatus GetDataBrowserTableViewColumnPosition(ControlRef browser, DataBrowserTableViewColumnID column,
                                               DataBrowserTableViewColumnIndex* position) {
  RECORD(browser);
  if (position == nullptr) return paramErr;
  for (size_t i = 0; i < rec->columns.size(); ++i)
    if (rec->columns[i].desc.propertyID == column) {
      *position = DataBrowserTableViewColumnIndex(i);
      return noErr;
    }
  return errDataBrowserPropertyNotFound;
}
OSStatus SetDataBrowserTableViewNamedColumnWidth(ControlRef browser, DataBrowserTableViewColumnID column,
                                                 UInt16 width) {
  RECORD(browser);
  DBColumn* c = Column(rec, column);
  if (c == nullptr) return errDataBrowserPropertyNotFound;
  // Clamped like the initial width; widthSet records that a width was given explicitly.
  c->width = std::clamp<UInt16>(width, c->minWidth, std::max(c->minWidth, c->maxWidth));
  c->widthSet = true;
  DBInvalidate(rec);
  return noErr;
}
OSStatus GetDataBrowserTableViewNamedColumnWidth(ControlRef browser, DataBrowserTableViewColumnID column,
                                                 UInt16* width) {
  RECORD(browser);
  DBColumn* c = Column(rec, column);
  if (c == nullptr) return errDataBrowserPropertyNotFound;
  if (width == nullptr) return paramErr;
  *width = c->width;
  return noErr;
}
OSStatus SetDataBrowserListViewDisclosureColumn(ControlRef browser, DataBrowserTableViewColumnID column,
                                                Boolean expandableRows) {
  RECORD(browser);
  // Column 0 is accepted, to clear the disclosure column; any other ID must name an existing
  // column.
  if (column != 0 && Column(rec, column) == nullptr) return errDataBrowserPropertyNotFound;
  rec->disclosureColumn = column;
  rec->expandableRows = expandableRows;
  DBInvalidate(rec);
  return noErr;
}
OSStatus GetDataBrowserListViewDisclosureColumn(ControlRef browser, DataBrowserTableViewColumnID* column,
                                                Boolean* expandableRows) {
  return GetSettings(browser, column, &DBRecord::disclosureColumn, expandableRows, &DBRecord::expandableRows);
}
OSStatus SetDataBrowserListViewHeaderBtnHeight(ControlRef browser, UInt16 height) {
  // A taller header shrinks the visible area, so scroll is clamped again.
  return SetSetting(browser, &DBRecord::headerHeight, height, kThenClamp | kThenRedraw);
}
OSStatus GetDataBrowserListViewHeaderBtnHeight(ControlRef browser, UInt16* height) {
  return GetSetting(browser, height, &DBRecord::headerHeight);
}
OSStatus SetDataBrowserTableViewRowHeight(ControlRef browser, UInt16 height) {
  // A row height of 0 is refused with paramErr.
  return SetSetting(browser, &DBRecord::rowHeight, height, kThenClamp | kThenRedraw, height != 0);
}
OSStatus GetDataBrowserTableViewRowHeight(ControlRef browser, UInt16* height) {
  return GetSetting(browser, height, &DBRecord::rowHeight);
}
OSStatus SetDataBrowserTableViewHiliteStyle(ControlRef browser, DataBrowserTableViewHiliteStyle hiliteStyle) {
  return SetSetting(browser, &DBRecord::hilite, hiliteStyle, kThenRedraw);
}
OSStatus GetDataBrowserTableViewHiliteStyle(ControlRef browser, DataBrowserTableViewHiliteStyle* hiliteStyle) {
  return GetSetting(browser, hiliteStyle, &DBRecord::hilite);
}

// ---------------------------------------------------------------------------
// Sorting

OSStatus SetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID property) {
  // Changing the sort property resorts the whole tree from the root.
  return SetSetting(browser, &DBRecord::sortProperty, property, kThenResort | kThenRedraw);
}
OSStatus GetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID* property) {
  return GetSetting(browser, property, &DBRecord::sortProperty);
}
OSStatus SetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder order) {
  // Orders above kDataBrowserOrderDecreasing are refused. A valid change resorts the whole tree.
  return SetSetting(browser, &DBRecord::sortOrder, order, kThenResort | kThenRedraw,
                    order <= kDataBrowserOrderDecreasing);
}
OSStatus GetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder* order) {
  return GetSetting(browser, order, &DBRecord::sortOrder);
}
// Notifies the host before and after sorting; sortChildren decides whether nested containers are
// sorted too.
OSStatus SortDataBrowserContainer(ControlRef browser, DataBrowserItemID container, Boolean sortChildren) {
  RECORD(browser);
  if (!Known(rec, container)) return errDataBrowserItemNotFound;
  DBNotify(rec, container, kDataBrowserContainerSorting);
  SortChildren(rec, container, sortChildren);
  DBInvalidate(rec);
  DBNotify(rec, container, kDataBrowserContainerSorted);
  return noErr;
}

// ---------------------------------------------------------------------------
// Items

OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 numItems,
                             const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty) {
  // Items may be added only into the root or an open container. IDs that are 0 or already present
  // are skipped silently, which also drops repeats within the batch. New items take the parent's
  // depth plus one. If nothing new remains, it returns noErr without notifying. preSortProperty
  // has no effect.
  RECORD(browser);
  if (numItems > 0 && items == nullptr) return paramErr;
  auto parent = rec->items.find(container);
  if (parent == rec->items.end()) return errDataBrowserItemNotFound;
  if (container != 0 && !parent->second.open) return errDataBrowserItemNotAdded;
  std::vector<DataBrowserItemID> added;
  int depth = container == 0 ? 0 : parent->second.depth + 1;
  for (UInt32 i = 0; i < numItems; ++i) {
    DataBrowserItemID id = items[i];
    if (id == 0 || Known(rec, id)) continue;
    DBItem item;
    item.id = id;
    item.container = container;
    item.depth = depth;
    rec->items[id] = item;
    added.push_back(id);
  }
  if (added.empty()) return noErr;
  auto& kids = rec->items[container].children;
  if (Sorting(rec)) {
    // The new items, sorted among themselves, merge into the sorted rows:
    // O(n log n) for a batch (n comparisons for one already in order), and
    // one comparison for an item that belongs after the last row (a
    // listing that arrives in order, row by row).
    auto before = [rec](DataBrowserItemID a, DataBrowserItemID b) { return Before(rec, a, b); };
    // The batch is sorted only when it is not already in order, which costs n-1 comparisons when
    // it is.
    if (!std::is_sorted(added.begin(), added.end(), before)) std::stable_sort(added.begin(), added.end(), before);
    const auto middle = std::ptrdiff_t(kids.size());
    // When the first new item does not sort before the last existing child, appending keeps the
    // list sorted. Example: existing [a, c] plus new [d] with d after c needs no merge.
    const bool inOrder = middle == 0 || !before(added.front(), kids.back());
    kids.insert(kids.end(), added.begin(), added.end());
    // inplace_merge is stable, so existing children stay ahead of new ones that compare equal.
    if (!inOrder) std::inplace_merge(kids.begin(), kids.begin() + middle, kids.end(), before);
  } else {
    kids.insert(kids.end(), added.begin(), added.end());
  }
  (void)preSortProperty;
  rec->rowsValid = false;
  DBInvalidate(rec);
  // Added notes go out after the model and redraw are done. Items the host removed during an
  // earlier note are skipped.
  for (auto id : added)
    if (Known(rec, id)) DBNotify(rec, id, kDataBrowserItemAdded);
  return noErr;
}

OSStatus RemoveDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 numItems,
                                const DataBrowserItemID* items, DataBrowserPropertyID) {
  RECORD(browser);
  // With numItems 0, all children of the container are removed. Otherwise every ID is checked
  // before anything is removed, so one bad ID removes nothing. With container 0, items at any
  // depth are accepted.
  if (numItems > 0 && items == nullptr) return paramErr;
  if (!Known(rec, container)) return errDataBrowserItemNotFound;
  std::vector<DataBrowserItemID> targets;
  if (numItems == 0) {
    targets = rec->items[container].children;
  } else {
    for (UInt32 i = 0; i < numItems; ++i) {
      auto it = rec->items.find(items[i]);
      // An item must be inside the container named (the top level takes any).
      if (items[i] == 0 || it == rec->items.end() || (container != 0 && it->second.container != container))
        return errDataBrowserItemNotFound;
      targets.push_back(items[i]);
    }
  }
  std::vector<DataBrowserItemID> removed;
  // Reset here, then set by Detach when any removed item was selected.
  rec->lostSelection = false;
  for (auto id : targets) Detach(rec, id, &removed);
  // The selection changes whenever a selected item goes.
  Removed(rec, removed, rec->lostSelection);
  return noErr;
}

OSStatus UpdateDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 numItems,
                                const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty,
                                DataBrowserPropertyID) {
  RECORD(browser);
  if (numItems > 0 && items == nullptr) return paramErr;
  // Only re-sorts the container's direct children, and only when preSortProperty is nonzero and
  // sorting is on. Otherwise it just redraws. An unknown container is ignored by SortChildren.
  if (preSortProperty != 0 && Sorting(rec)) SortChildren(rec, container, false);
  DBInvalidate(rec);
  return noErr;
}

OSStatus GetDataBrowserItems(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                             DataBrowserItemState state, Handle items) {
  RECORD(browser);
  // Matching IDs are appended after the handle's current contents. Example: a handle holding 2 IDs
  // with 3 matches grows to 5 IDs, the new ones in row order.
  if (items == nullptr) return paramErr;
  if (!Known(rec, container)) return errDataBrowserItemNotFound;
  std::vector<DataBrowserItemID> all, chosen;
  Collect(rec, container, recurse, &all);
  for (auto id : all)
    if (Matches(rec, id, state)) chosen.push_back(id);
  Size old = GetHandleSize(items);
  SetHandleSize(items, old + Size(chosen.size() * sizeof(DataBrowserItemID)));
  // A failed resize is reported as memFullErr, and nothing is copied.
  if (MemError() != noErr) return memFullErr;
  if (!chosen.empty()) memcpy(*items + old, chosen.data(), chosen.size() * sizeof(DataBrowserItemID));
  return noErr;
}

OSStatus GetDataBrowserItemCount(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, UInt32* numItems) {
  RECORD(browser);
  if (numItems == nullptr) return paramErr;
  *numItems = 0;
  if (!Known(rec, container)) return errDataBrowserItemNotFound;
  std::vector<DataBrowserItemID> all;
  Collect(rec, container, recurse, &all);
  for (auto id : all)
    if (Matches(rec, id, state)) ++*numItems;
  return noErr;
}

OSStatus ForEachDataBrowserItem(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                                DataBrowserItemState state, DataBrowserItemUPP callback, void* clientData) {
  RECORD(browser);
  if (callback == nullptr) return paramErr;
  if (!Known(rec, container)) return errDataBrowserItemNotFound;
  std::vector<DataBrowserItemID> all;
  // IDs are collected before any callback runs. The loop stops if the browser lost its record, and
  // skips IDs removed along the way. Each callback gets the item's state at that moment.
  Collect(rec, container, recurse, &all);
  for (auto id : all) {
    // The callback may remove items: those already gone are skipped.
    if (DBRecordOf(browser) != rec) break;
    if (Known(rec, id) && Matches(rec, id, state)) callback(id, DBState(rec, id), clientData);
  }
  return noErr;
}

OSStatus GetDataBrowserItemState(ControlRef browser, DataBrowserItemID item, DataBrowserItemState* state) {
  RECORD(browser);
  if (state == nullptr) return paramErr;
  // The root and unknown items are not found.
  if (item == 0 || !Known(rec, item)) return errDataBrowserItemNotFound;
  *state = DBState(rec, item);
  return noErr;
}

Boolean IsDataBrowserItemSelected(ControlRef browser, DataBrowserItemID item) {
  DBRecord* rec = DBRecordOf(browser);
  // False for an unknown browser, the root or an unknown item.
  return rec && item != 0 && Known(rec, item) && rec->items[item].selected;
}

OSStatus OpenDataBrowserContainer(ControlRef browser, DataBrowserItemID container) {
  RECORD(browser);
  // The root and unknown items are refused. Opening an open container is a no-op, a non-container
  // is an error, and a host veto through the openable property returns noErr without opening.
  if (container == 0 || !Known(rec, container)) return errDataBrowserItemNotFound;
  if (rec->items[container].open) return noErr;
  if (!DBIsContainer(rec, container)) return errDataBrowserItemNotFound;
  if (!DBAskBoolean(rec, container, kDataBrowserContainerIsOpenableProperty, true)) return noErr;
  // The container is marked open before the Opened note so the host can add children from inside
  // it; AddDataBrowserItems refuses closed containers.
  rec->items[container].open = true;
  rec->rowsValid = false;
  DBInvalidate(rec);
  // The host adds the children from here.
  DBNotify(rec, container, kDataBrowserContainerOpened);
  // Children added during the note are sorted once, provided the container still exists.
  if (Known(rec, container) && Sorting(rec)) SortChildren(rec, container, false);
  return noErr;
}

OSStatus CloseDataBrowserContainer(ControlRef browser, DataBrowserItemID container) {
  RECORD(browser);
  if (container == 0 || !Known(rec, container)) return errDataBrowserItemNotFound;
  if (!rec->items[container].open) return noErr;
  // A host veto through the closable property returns noErr without closing. The Closing note may
  // remove the container, which ends the call.
  if (!DBAskBoolean(rec, container, kDataBrowserContainerIsClosableProperty, true)) return noErr;
  DBNotify(rec, container, kDataBrowserContainerClosing);
  if (!Known(rec, container)) return noErr;
  std::vector<DataBrowserItemID> kids = rec->items[container].children, removed;
  rec->lostSelection = false;
  // Closing discards the children from the model; they come back only if the host adds them again
  // on the next open.
  for (auto id : kids) Detach(rec, id, &removed);
  // The container is marked closed before the Removed notes go out.
  if (Known(rec, container)) rec->items[container].open = false;
  Removed(rec, removed, rec->lostSelection);
  DBNotify(rec, container, kDataBrowserContainerClosed);
  return noErr;
}

// ---------------------------------------------------------------------------
// Selection

OSStatus SetDataBrowserSelectedItems(ControlRef browser, UInt32 numItems, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation) {
  RECORD(browser);
  if (numItems > 0 && items == nullptr) return paramErr;
  // Operations above kDataBrowserItemsRemove are refused.
  if (operation > kDataBrowserItemsRemove) return paramErr;
  DBSelect(rec, std::vector<DataBrowserItemID>(items, items + numItems), operation);
  return noErr;
}

OSStatus GetDataBrowserSelectionAnchor(ControlRef browser, DataBrowserItemID* first, DataBrowserItemID* last) {
  return GetSettings(browser, first, &DBRecord::anchorFirst, last, &DBRecord::anchorLast);
}

OSStatus MoveDataBrowserSelectionAnchor(ControlRef browser, DataBrowserSelectionAnchorDirection direction,
                                        Boolean extendSelection) {
  RECORD(browser);
  // Takes a copy of the rows, because DBToggle and DBSelect notify the host, which may rebuild
  // them.
  const auto rows = DBRows(rec);
  if (rows.empty()) return noErr;
  ControlRef ref = browser;
  if (direction == kDataBrowserSelectionAnchorLeft || direction == kDataBrowserSelectionAnchorRight) {
    // Left closes the container under the anchor, right opens it.
    DataBrowserItemID item = rec->anchorLast;
    if (item == 0) return noErr;
    bool open = rec->items[item].open;
    // Toggles only when the direction disagrees with the current state: right on a closed
    // container opens it, left on an open one closes it. The toggle counts as done by the user.
    if ((direction == kDataBrowserSelectionAnchorRight) != open && DBIsContainer(rec, item)) DBToggle(rec, item, true);
    (void)ref;
    return noErr;
  }
  bool down = direction == kDataBrowserSelectionAnchorDown;
  // Down moves from the last anchored row and up from the first. With no anchor in the rows, down
  // picks the first row and up the last. Both stop at the ends. Example: rows [A, B, C] with
  // anchorLast C stay on C going down.
  DataBrowserItemID from = down ? rec->anchorLast : rec->anchorFirst;
  auto at = std::find(rows.begin(), rows.end(), from);
  size_t index;
  if (at == rows.end())
    index = down ? 0 : rows.size() - 1;
  else if (down)
    index = std::min(rows.size() - 1, size_t(at - rows.begin()) + 1);
  else
    index = at == rows.begin() ? 0 : size_t(at - rows.begin()) - 1;
  DataBrowserItemID next = rows[index];
  // Extending adds the row to the selection unless single selection is set; otherwise the row
  // replaces the selection.
  if (extendSelection && !(rec->selectionFlags & kDataBrowserSelectOnlyOne))
    DBSelect(rec, {next}, kDataBrowserItemsAdd);
  else
    DBSelect(rec, {next}, kDataBrowserItemsAssign);
  // The row is revealed only if the host did not remove it during selection notes.
  if (Known(rec, next)) DBRevealRow(rec, next, false);
  return noErr;
}

OSStatus RevealDataBrowserItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID,
                               DataBrowserRevealOptions options) {
  RECORD(browser);
  if (item == 0 || !Known(rec, item)) return errDataBrowserItemNotFound;
  // Every container above the item is open already (an item exists only
  // inside an open container); the row comes into view.
  DBRevealRow(rec, item, (options & kDataBrowserRevealAndCenterInView) != 0);
  return noErr;
}

// ---------------------------------------------------------------------------
// Rows and scrolling

OSStatus GetDataBrowserTableViewItemRow(ControlRef browser, DataBrowserItemID item,
                                        DataBrowserTableViewRowIndex* row) {
  RECORD(browser);
  if (row == nullptr) return paramErr;
  const auto& rows = DBRows(rec);
  auto at = std::find(rows.begin(), rows.end(), item);
  // Only items currently shown as rows have a row index; the root and unknown items are not found.
  if (item == 0 || at == rows.end()) return errDataBrowserItemNotFound;
  *row = DataBrowserTableViewRowIndex(at - rows.begin());
  return noErr;
}

OSStatus SetDataBrowserTableViewItemRow(ControlRef browser, DataBrowserItemID item, DataBrowserTableViewRowIndex row) {
  RECORD(browser);
  if (item == 0 || !Known(rec, item)) return errDataBrowserItemNotFound;
  // Moves the item among its siblings to the row given (clamped to them).
  const auto rows = DBRows(rec);
  DataBrowserItemID container = rec->items[item].container;
  auto& kids = rec->items[container].children;
  kids.erase(std::remove(kids.begin(), kids.end(), item), kids.end());
  size_t at = 0;
  for (auto k : kids) {
    auto r = std::find(rows.begin(), rows.end(), k);
    if (r != rows.end() && DataBrowserTableViewRowIndex(r - rows.begin()) < row) ++at;
  }
  kids.insert(kids.begin() + std::min(at, kids.size()), item);
  rec->rowsValid = false;
  DBInvalidate(rec);
  return noErr;
}

OSStatus GetDataBrowserTableViewItemID(ControlRef browser, DataBrowserTableViewRowIndex row, DataBrowserItemID* item) {
  RECORD(browser);
  if (item == nullptr) return paramErr;
  const auto& rows = DBRows(rec);
  // Out of range sets the item to 0 as well as returning not found.
  if (row >= rows.size()) {
    *item = 0;
    return errDataBrowserItemNotFound;
  }
  *item = rows[row];
  return noErr;
}

OSStatus GetDataBrowserItemPartBounds(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                      DataBrowserPropertyPart part, Rect* bounds) {
  RECORD(browser);
  if (bounds == nullptr) return paramErr;
  CGRect r;
  // DBCellRect gives a rectangle local to the view. It is converted to root coordinates and each
  // edge is rounded to the nearest integer.
  if (!DBCellRect(rec, item, property, part, &r)) return errDataBrowserItemNotFound;
  CGPoint o = ViewToRoot(rec->view, r.origin);
  bounds->left = SInt16(std::lround(o.x));
  bounds->top = SInt16(std::lround(o.y));
  bounds->right = SInt16(std::lround(o.x + r.size.width));
  bounds->bottom = SInt16(std::lround(o.y + r.size.height));
  return noErr;
}

OSStatus SetDataBrowserScrollPosition(ControlRef browser, UInt32 top, UInt32 left) {
  RECORD(browser);
  // The arguments come top then left, but the point is x = left and y = top. Out-of-range values
  // are clamped, not refused.
  rec->scroll = CGPoint{CGFloat(left), CGFloat(top)};
  DBClampScroll(rec);
  DBInvalidate(rec);
  return noErr;
}

OSStatus GetDataBrowserScrollPosition(ControlRef browser, UInt32* top, UInt32* left) {
  RECORD(browser);
  // Fractional scroll positions are truncated; either out pointer may be null.
  if (top) *top = UInt32(rec->scroll.y);
  if (left) *left = UInt32(rec->scroll.x);
  return noErr;
}

// ---------------------------------------------------------------------------
// Cell values

namespace {

using Cell = OpaqueDataBrowserItemDataRef;

// Stores one value of an item-data call; `has` (where the value has one)
// records that the callback gave it.
template <typename Field, typename Value>
OSStatus SetCell(DataBrowserItemDataRef d, Field Cell::*field, Value value, bool Cell::*has = nullptr) {
  // Stores the value in the item-data cell and marks the matching presence flag, when there is
  // one, so the reader knows the callback supplied it.
  if (d == nullptr) return paramErr;
  d->*field = value;
  if (has) d->*has = true;
  return noErr;
}

// Hands one value of an item-data call out; a value the callback did not give
// reads as invalid property data.
template <typename Field, typename Out>
OSStatus GetCell(DataBrowserItemDataRef d, Out* out, Field Cell::*field, bool Cell::*has = nullptr) {
  // The stored value is copied out even when the callback never supplied it. In that case the
  // result is errDataBrowserInvalidPropertyData, and the caller sees the preset value.
  if (d == nullptr || out == nullptr) return paramErr;
  *out = d->*field;
  return has == nullptr || d->*has ? OSStatus(noErr) : OSStatus(errDataBrowserInvalidPropertyData);
}

}  // namespace

// Releases any earlier text so repeated sets do not leak. The cell keeps its own copy, released by
// whoever reads the cell, as DBAskBoolean does.
OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef d, CFStringRef theData) {
  if (d == nullptr) return paramErr;
  if (d->text) CFRelease(d->text);
  d->text = nullptr;
  return SetCell(d, &Cell::text, theData ? CFStringCreateCopy(nullptr, theData) : nullptr, &Cell::hasText);
}
OSStatus GetDataBrowserItemDataText(DataBrowserItemDataRef d, CFStringRef* theData) {
  OSStatus err = GetCell(d, theData, &Cell::text, &Cell::hasText);
  // The caller receives a new copy to release, also when the result is invalid property data; it
  // is skipped only for paramErr, where theData may be null.
  if (err != paramErr && *theData) *theData = CFStringCreateCopy(nullptr, *theData);
  return err;
}
OSStatus SetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef d, Boolean theData) {
  return SetCell(d, &Cell::boolean, theData, &Cell::hasBoolean);
}
OSStatus GetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef d, Boolean* theData) {
  return GetCell(d, theData, &Cell::boolean, &Cell::hasBoolean);
}
OSStatus SetDataBrowserItemDataButtonValue(DataBrowserItemDataRef d, ThemeButtonValue theData) {
  return SetCell(d, &Cell::button, theData, &Cell::hasButton);
}
OSStatus GetDataBrowserItemDataButtonValue(DataBrowserItemDataRef d, ThemeButtonValue* theData) {
  return GetCell(d, theData, &Cell::button, &Cell::hasButton);
}
OSStatus SetDataBrowserItemDataIcon(DataBrowserItemDataRef d, IconRef theData) {
  return SetCell(d, &Cell::icon, theData);  // borrowed for the call, as the caller keeps it
}
OSStatus SetDataBrowserItemDataValue(DataBrowserItemDataRef d, SInt32 theData) {
  return SetCell(d, &Cell::value, theData, &Cell::hasValue);
}
OSStatus GetDataBrowserItemDataValue(DataBrowserItemDataRef d, SInt32* theData) {
  return GetCell(d, theData, &Cell::value, &Cell::hasValue);
}
OSStatus SetDataBrowserItemDataItemID(DataBrowserItemDataRef d, DataBrowserItemID theData) {
  // The item ID has no presence flag, so it is always stored as given.
  return SetCell(d, &Cell::itemID, theData);
}
OSStatus GetDataBrowserItemDataProperty(DataBrowserItemDataRef d, DataBrowserPropertyID* theData) {
  // The property has no presence flag, so valid pointers always give noErr.
  return GetCell(d, theData, &Cell::property);
}
