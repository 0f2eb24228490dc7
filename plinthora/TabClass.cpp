// The tab view class: registration, its events, clicks, and drags onto the
// bar (a drag resting on a tab selects it).
#include "HIViewClassHandler.h"
#include "MacMemory.h"
#include "plinthora/TabDrawing.h"
#include "plinthora/TabEvents.h"
#include "plinthora/TabUtilities.h"

using namespace tabs;

namespace {

// The pointer entering the bar is not listened for: it needs no answer.
constexpr auto kClassEvents = HIViewClassEvents({
    kEventControlInitialize, kEventControlDraw, kEventControlHit, kEventControlHitTest,
    kEventControlContextualMenuClick, kEventControlHiliteChanged, kEventControlActivate, kEventControlDeactivate,
    kEventControlDragEnter, kEventControlDragWithin, kEventControlDragLeave, kEventControlDragReceive,
});

// Repeat interval of the hover timer, thirty fires a second; TrackDrag also uses it as the delay
// before the next fire while a drag moves over the bar.
constexpr EventTimerInterval kDragTimerInterval = 1.0 / 30;

// Only marks the view dirty; the actual drawing happens later in DrawTabView.
void Redraw(TabData* d) { HIViewSetNeedsDisplay(d->VIEW, true); }

// The part and tab under the point (view coordinates): the first tab drawn
// there; a tab never drawn cannot be hit.
ControlPartCode TrackTab(TabData* d, CGPoint where, SInt16& outTab) {
  // A miss leaves 0 here, which the rest of the file reads as no tab: DragTimer does nothing while
  // HOVERITEM is 0, and SelectTab ignores index 0.
  outTab = 0;
  // Tabs are tested from 1 upward, so where two rectangles overlap the lower-numbered tab wins.
  for (SInt16 i = 1; i <= TabCount(d); ++i) {
    TabInfo tab{};
    if (!GetTab(d, i, tab) || !plinthora::RectContains(tab.BOUNDS, where)) continue;
    // The stored INDEX is used, not the loop counter; DrawTab writes it when laying the tab out,
    // and Remove renumbers it after a removal.
    outTab = tab.INDEX;
    // The close box is tested only after the point is inside the tab's bounds, so a close box
    // reaching outside its tab is hit only in the shared part.
    return plinthora::RectContains(tab.CLOSEBOXBOUNDS, where) ? ControlPartCode(kTabViewCloseBoxPart)
                                                              : ControlPartCode(kTabViewContentPart);
  }
  return kControlNoPart;
}

// Context of the pane shown in the tab a drag rests on, handed to the drag callbacks; null when no
// tab is hovered or its pane cannot be read.
void* HoverPaneContext(TabData* d) {
  TabPaneInfo pane{};
  if (d->HOVERITEM > 0 && ShownPane(d, d->HOVERITEM, pane)) return pane.CONTEXT;
  return nullptr;
}

// Offers every flavour of every item to the callback with a copy of its
// data; stops looking at an item's flavours once one is taken when asked.
template <class F>
void ForEachFlavor(DragRef drag, F offer) {
  // Each flavour's data is read into a zeroed block of its reported size, at least one byte so
  // that an empty flavour still gets a buffer, and the block is freed right after the callback;
  // the callback's result is returned as the stop flag.
  DragForEachFlavor(drag, [&](UInt16 i, DragItemRef item, FlavorType type, Size size) {
    Ptr data = NewPtrClear(size > 0 ? size : 1);
    GetFlavorData(drag, item, type, data, &size, 0);
    const bool stop = offer(i, type, data);
    ReleasePtr(data);
    return stop;
  });
}

DragRef DragOf(EventRef event) {
  DragRef drag = nullptr;
  // If the parameter is absent, the null set just above is what callers get.
  GetEventParameter(event, kEventParamDragRef, typeDragRef, nullptr, sizeof drag, nullptr, &drag);
  return drag;
}

OSStatus AcceptDrag(TabData* d, EventRef event) {
  DragRef drag = DragOf(event);
  UInt16 items = 0;
  CountDragItems(drag, &items);
  // Slot 0 is unused because drag items are numbered from 1. With no ACCEPTDRAG callback every
  // slot starts true, so any drag is accepted; with two items that gives {true, true, true}.
  std::vector<bool> accepted(size_t(items) + 1, d->CALLBACKS.ACCEPTDRAG == nullptr);
  if (d->CALLBACKS.ACCEPTDRAG) {
    ForEachFlavor(drag, [&](UInt16 item, FlavorType type, Ptr data) {
      // A refused flavour returns false, so the item's next flavour is tried; the first accepted
      // flavour marks the item and stops the search for that item.
      if (!d->CALLBACKS.ACCEPTDRAG(data, type, drag, HoverPaneContext(d), d->CONTEXT)) return false;
      accepted[item] = true;
      return true;
    });
  }
  bool all = true;
  // The drop is accepted only if every item has an accepted flavour; a drag with zero items leaves
  // all true.
  for (UInt16 i = 1; i <= items; ++i) all = all && accepted[i];
  // HILITE makes DrawTabView paint its translucent highlight over the whole bar.
  d->HILITE = all;
  if (all) {
    Boolean yes = true;
    // The would-accept flag is set only on acceptance; a refused drag leaves the parameter unset.
    SetEventParameter(event, kEventParamControlWouldAcceptDrop, typeBoolean, sizeof yes, &yes);
  }
  Redraw(d);
  return noErr;
}

OSStatus TrackDrag(TabData* d, EventRef event) {
  DragRef drag = DragOf(event);
  Point mouse{};
  // The drag mouse comes in global coordinates. It is made window-local through the window's port,
  // then converted from window to view coordinates, so TrackTab gets the same space drawing used.
  GetDragMouse(drag, &mouse, nullptr);
  if (WindowRef window = HIViewGetWindow(d->VIEW)) {
    SetPortWindowPort(window);
    GlobalToLocal(&mouse);
  }
  CGPoint where = QDPointToHI(mouse);
  HIViewConvertPoint(&where, nullptr, d->VIEW);
  SInt16 tab = 0;
  TrackTab(d, where, tab);
  // Moving onto another tab, or off every tab (tab 0), restarts the hover clock.
  if (tab != d->HOVERITEM) {
    d->HOVERITEM = tab;
    d->HOVERTIME = 0;
  }
  // A HOVERTIME of 0 means the clock has not started. It is stamped on the first move over a tab
  // and then kept, so the delay counts from arrival, not from the latest move.
  if (d->HOVERTIME == 0) d->HOVERTIME = TickCount();
  // The hover timer runs only while a drag is over the bar.
  if (d->TIMER) SetEventLoopTimerNextFireTime(d->TIMER, kDragTimerInterval);
  Redraw(d);
  return noErr;
}

// Runs when the drag leaves. It clears the highlight and hover state and sets the timer's next
// fire to forever, which idles it.
void EndHover(TabData* d) {
  d->HILITE = false;
  d->HOVERITEM = 0;
  d->HOVERTIME = 0;
  if (d->TIMER) SetEventLoopTimerNextFireTime(d->TIMER, kEventDurationForever);
  Redraw(d);
}

// The lambda never asks to stop, so every flavour of every item is offered. The drop counts as
// handled if any callback took a flavour; otherwise eventNotHandledErr passes it on.
OSStatus ReceiveDrag(TabData* d, EventRef event) {
  DragRef drag = DragOf(event);
  bool taken = false;
  if (d->CALLBACKS.RECEIVEDRAG) {
    ForEachFlavor(drag, [&](UInt16, FlavorType type, Ptr data) {
      if (d->CALLBACKS.RECEIVEDRAG(data, type, drag, HoverPaneContext(d), d->CONTEXT)) taken = true;
      return false;
    });
  }
  return taken ? noErr : eventNotHandledErr;
}

void DragTimer(EventLoopTimerRef, void* userData) {
  auto* d = static_cast<TabData*>(userData);
  // Selection waits until the drag has rested on one tab longer than kSelectTabDelay ticks; with
  // HOVERTIME 1000 and a delay of D, nothing happens until TickCount exceeds 1000 + D.
  if (d->HOVERITEM == 0 || TickCount() <= d->HOVERTIME + UInt32(kSelectTabDelay)) return;
  if (d->HOVERITEM != d->ACTIVE) {
    TabViewSelect(d->VIEW, d->HOVERITEM);
    Redraw(d);
  }
  // Restamping the clock means each further check waits a full delay again.
  d->HOVERTIME = TickCount();
}

// Records the tab under the pointer in TRACKING. The tab's menu pops up only when it has more than
// one item; TabViewAppend adds one item per pane, so this means more than one pane.
OSStatus ContextualClick(TabData* d, EventRef event) {
  CGPoint where{};
  GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
  CGPoint local = where;
  HIViewConvertPoint(&local, nullptr, d->VIEW);
  // The mouse location is in window coordinates. It is converted to view coordinates for the hit
  // test, while the unconverted point is made global for the menu position.
  TrackTab(d, local, d->TRACKING);
  const Point global = HIViewWindowPointToGlobal(d->VIEW, HIPointToQD(where));
  TabInfo tab{};
  if (GetTab(d, ResolveTab(d, d->TRACKING), tab) && tab.MENU && CountMenuItems(tab.MENU) > 1)
    PopUpContextualMenu(tab.MENU, global);
  // Reports not handled even after showing the menu, so other handlers still see the click.
  return eventNotHandledErr;
}

// TRACKING was set by the hit test that preceded this event; the part code in the event chooses
// between closing and selecting.
OSStatus Hit(TabData* d, EventRef event) {
  ControlPartCode part = kControlNoPart;
  GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  if (part == kTabViewCloseBoxPart) {
    // The host decides: nothing is removed here.
    TabPaneInfo pane{};
    if (ShownPane(d, d->TRACKING, pane)) Notify(d, kEventTabClosed, d->TRACKING, pane);
  } else {
    // SelectTab ignores 0 and the already active tab, so a press that misses every tab or lands on
    // the current one changes nothing.
    SelectTab(d, d->TRACKING);
  }
  // Clearing TRACKING ends the pressed look of the tab and its close box at the next draw.
  d->TRACKING = 0;
  Redraw(d);
  return noErr;
}

void Destroy(TabData* d) {
  ForEachTab(d, [d](const TabInfo& tab) {
    ForEachPane(tab, [d](TabPaneInfo& pane) {
      // Pane contexts are freed only when AUTORELEASE is set; otherwise they stay with the host.
      if (d->AUTORELEASE && pane.CONTEXT) ReleasePtr(pane.CONTEXT);
      if (pane.ICON) ReleaseMenuIcon(pane.ICON, UInt8(pane.ICONTYPE));
      if (pane.TITLE) CFRelease(pane.TITLE);
    });
    if (tab.PANE) CFRelease(tab.PANE);
    if (tab.MENU) ReleaseMenu(tab.MENU);
  });
  RemoveCommandHandler(d);
  if (d->TIMER) RemoveEventLoopTimer(d->TIMER);
  d->TIMER = nullptr;
  if (d->ITEMS) CFRelease(d->ITEMS);
  d->ITEMS = nullptr;
}

// The inherited handler runs first, and its error is returned unchanged. The timer is installed
// with its first fire at forever, so it stays idle until TrackDrag arms it.
OSStatus InitialiseView(TabData* d, EventHandlerCallRef call, EventRef event) {
  const OSStatus status = CallNextEventHandler(call, event);
  if (status != noErr) return status;
  d->CALLBACKS.CREATEPANE = nullptr;
  d->ACTIVE = 0;
  d->TRACKING = 0;
  d->VISIBLE = true;
  d->HILITE = false;
  d->STYLE = kTabStyleStandard;
  d->ITEMS = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  Err = InstallEventLoopTimer(GetMainEventLoop(), kEventDurationForever, kDragTimerInterval, DragTimer, d, &d->TIMER);
  Str255 name;
  // A style-name parameter, when present, replaces the standard style set above.
  if (plinthora::GetStringParameter(event, kTabViewKindParameterTag, name)) d->STYLE = GetTabStyleIndex(name);
  return noErr;
}

OSStatus ControlEvent(TabData* d, EventRef event) {
  switch (GetEventKind(event)) {
    case kEventControlInitialize: {
      HIViewTrackingAreaRef area = nullptr;
      // A null shape makes the tracking area cover the whole view.
      HIViewNewTrackingArea(d->VIEW, nullptr, 0, &area);
      HIViewChangeFeatures(d->VIEW, kHIViewFeatureAllowsSubviews | kHIViewFeatureSupportsDragAndDrop, 0);
      SetControlDragTrackingEnabled(d->VIEW, true);
      plinthora::AttachRecord(d->VIEW, kTabViewCreatorTag, d);
      return noErr;
    }
    case kEventControlDraw:
      // The command handler is installed on drawing because it needs the view's window;
      // InstallCommandHandler returns at once if it is already installed or there is no window
      // yet.
      InstallCommandHandler(d);
      if (WindowRef window = HIViewGetWindow(d->VIEW)) SetAutomaticControlDragTrackingEnabledForWindow(window, true);
      return DrawTabView(d, event);
    case kEventControlHitTest:
      // Hit testing stores the tab in TRACKING as a side effect; Hit and the pressed state in
      // drawing both read it.
      return HIViewAnswerHitTest(event, [d](CGPoint where) { return TrackTab(d, where, d->TRACKING); });
    case kEventControlHit:
      return Hit(d, event);
    case kEventControlContextualMenuClick:
      return ContextualClick(d, event);
    case kEventControlHiliteChanged:
      Redraw(d);
      return noErr;
    case kEventControlActivate:
    case kEventControlDeactivate:
      Redraw(d);
      // Activation is reported as not handled so that other handlers still receive it.
      return eventNotHandledErr;
    case kEventControlDragEnter:
      return AcceptDrag(d, event);
    case kEventControlDragWithin:
      return TrackDrag(d, event);
    case kEventControlDragLeave:
      EndHover(d);
      return eventNotHandledErr;
    case kEventControlDragReceive:
      return ReceiveDrag(d, event);
  }
  return eventNotHandledErr;
}

}  // namespace

OSStatus RegisterTabViewClass() {
  const OSStatus status =
      plinthora::RegisterViewClass(kTabViewClassID, HIViewClassHandler<TabData, InitialiseView, Destroy, ControlEvent>,
                                   kClassEvents.size(), kClassEvents.data());
  if (status != noErr) return status;
  // Tab images are loaded only after the class has been registered successfully.
  LoadTabImages();
  return noErr;
}
