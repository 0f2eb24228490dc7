// The window model: records, the front-to-back list with its layers,
// activation, bounds, titles, properties, and the close / closed / dispose
// flow with the standard window handler.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "EventTargetInternal.h"
#include "WindowsRecord.h"

namespace {

// Views and rendering live in WindowsViews.cpp.
std::unordered_set<WindowRef>& Records() {
  // Allocated once and never deleted, so the set stays usable through static teardown. It holds
  // every record not yet freed, disposed ones still held by references included, which is why
  // WindowIsLive also checks the disposed flag.
  static auto* s = new std::unordered_set<WindowRef>;
  return *s;
}

// Front to back, every window not yet disposed.
std::vector<WindowRef>& List() {
  // Holds only windows not yet ended, since EndWindow takes each one out. Place and PlaceAtBack
  // keep higher layers ahead of lower ones.
  static auto* v = new std::vector<WindowRef>;
  return *v;
}

// Copied by value and zero-initialised, so every hook is nil until WindowSetHostHooks supplies
// some.
WindowHostHooks gHooks{};
// QuickDraw order top, left, bottom, right: a screen 900 high and 1440 wide until a host calls
// WindowSetScreenBounds.
Rect gScreen{0, 0, 900, 1440};
// Taken off the top of the screen by GetAvailableWindowPositioningBounds, so windows are placed
// below the menu bar.
SInt16 gMenuBarHeight = 22;
// Changed only by MakeActive, EndWindow, ActivateWindow and SetWindowActivationScope. Floating
// windows never land here, because MakeActive is reached only through CanActivate or non-floating
// paths.
WindowRef gActive = nullptr;  // the active non-floating window
// Cleared when its window ends. SetPort stores nil for anything not live, so LocalToGlobal and
// GlobalToLocal see either nil or a live window.
GrafPtr gPort = nullptr;

// The only class filter here: CreateNewWindow and SetWindowClass answer errUnrecognizedWindowClass
// for any class not listed.
bool KnownClass(WindowClass c) {
  switch (c) {
    case kAlertWindowClass: case kModalWindowClass: case kMovableModalWindowClass:
    case kMovableAlertWindowClass: case kFloatingWindowClass: case kDocumentWindowClass:
    case kUtilityWindowClass: case kHelpWindowClass: case kSheetWindowClass: case kToolbarWindowClass:
    case kPlainWindowClass: case kOverlayWindowClass: case kSheetAlertWindowClass: case kAltPlainWindowClass:
    case kDrawerWindowClass:
      return true;
  }
  return false;
}

// Higher layers sit in front of lower ones whatever their order of selection.
int LayerOf(WindowClass c) {
  // Layer 4 for help and overlay, 3 for alerts and modals, 2 for floating, utility and toolbar
  // windows, and 1 for the rest (documents, sheets, plain windows, drawers). A help window
  // therefore stays ahead of a document even when the document is selected later.
  switch (c) {
    case kHelpWindowClass: case kOverlayWindowClass: return 4;
    case kAlertWindowClass: case kModalWindowClass: case kMovableModalWindowClass: case kMovableAlertWindowClass:
      return 3;
    case kFloatingWindowClass: case kUtilityWindowClass: case kToolbarWindowClass: return 2;
  }
  return 1;
}

// Classes that float: never the active non-floating window.
bool Floats(WindowClass c) { return LayerOf(c) == 2 || c == kHelpWindowClass || c == kOverlayWindowClass; }

// kWindowNoTitleBarAttribute wins over the class. Classes not listed, such as alerts, plain
// windows and sheets, get no title bar at all.
SInt16 TitleBarHeight(WindowRef w) {
  if (w->attributes & kWindowNoTitleBarAttribute) return 0;
  switch (w->windowClass) {
    case kDocumentWindowClass: case kMovableModalWindowClass: case kMovableAlertWindowClass: return 22;
    case kFloatingWindowClass: case kUtilityWindowClass: return 16;
  }
  return 0;
}

// The frame above the content: the title bar, and the toolbar strip while it shows.
SInt16 FrameTop(WindowRef w) { return SInt16(TitleBarHeight(w) + w->toolbarHeight); }

// Only the top grows; left, right and bottom stay those of the content. A document window with
// content top 100 has structure top 78.
Rect StructureOf(WindowRef w) {
  Rect r = w->content;
  r.top = SInt16(r.top - FrameTop(w));
  return r;
}

// The window target's parent is the application target, so events a window leaves unhandled go on
// to the application.
EventTargetRef ParentOfWindow(void*) { return GetApplicationEventTarget(); }

void Notify(void (*hook)(WindowRef), WindowRef w) {
  if (hook) hook(w);
}

// The window goes in as the direct object and fill adds any other parameters. The result is
// eventInternalErr when no event can be made, otherwise the dispatch status; the event is released
// either way.
OSStatus SendWindowEvent(WindowRef w, EventClass cls, EventKind kind, void (*fill)(EventRef, void*) = nullptr,
                         void* data = nullptr) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, cls, kind, 0, 0, &e) != noErr) return eventInternalErr;
  SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof(WindowRef), &w);
  if (fill) fill(e, data);
  OSStatus st = SendEventToEventTarget(e, w->target);
  ReleaseEvent(e);
  return st;
}

// Places the window at the front of its layer (or right behind another).
void Place(WindowRef w, WindowRef behind) {
  auto& list = List();
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  const int layer = LayerOf(w->windowClass);
  size_t at = 0;
  if (behind != nullptr) {
    auto it = std::find(list.begin(), list.end(), behind);
    at = it == list.end() ? list.size() : size_t(it - list.begin()) + 1;
    // Keep the layers apart.
    while (at < list.size() && LayerOf(list[at]->windowClass) > layer) ++at;
    while (at > 0 && LayerOf(list[at - 1]->windowClass) < layer) --at;
  } else {
    while (at < list.size() && LayerOf(list[at]->windowClass) > layer) ++at;
  }
  // The index always ends up between the last window of a higher layer and the first window of a
  // lower one.
  list.insert(list.begin() + at, w);
}

// Skips every window of the same or a higher layer. The window lands behind its own layer but
// still ahead of all lower layers.
void PlaceAtBack(WindowRef w) {
  auto& list = List();
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  const int layer = LayerOf(w->windowClass);
  size_t at = 0;
  while (at < list.size() && LayerOf(list[at]->windowClass) >= layer) ++at;
  list.insert(list.begin() + at, w);
}

// The window must be visible, must not float, must lack kWindowNoActivatesAttribute, and must have
// an activation scope other than none.
bool CanActivate(WindowRef w) {
  return w->visible && !Floats(w->windowClass) && (w->attributes & kWindowNoActivatesAttribute) == 0 &&
         w->activationScope != kWindowActivationScopeNone;
}

// The early return keeps repeated calls from sending duplicate activated or deactivated events.
// The highlight follows the active state, and the root view hears of the change before the
// handlers and the host do.
void SetActiveState(WindowRef w, bool active) {
  if (w->active == active) return;
  w->active = active;
  w->hilited = active;
  WindowRootActivationChanged(w, active);
  SendWindowEvent(w, kEventClassWindow, active ? kEventWindowActivated : kEventWindowDeactivated);
  Notify(gHooks.invalidated, w);
}

// The front visible window that may be the active one.
WindowRef FrontActivatable() {
  for (WindowRef w : List())
    if (CanActivate(w)) return w;
  return nullptr;
}

// Makes the window the active non-floating one (nil: none).
void MakeActive(WindowRef w) {
  // gActive is set before the old window is deactivated, so its handlers already see the new
  // active window. The gActive == w test skips the activation when such a handler has picked
  // another window meanwhile.
  if (gActive == w) return;
  WindowRef old = gActive;
  gActive = w;
  if (old != nullptr && WindowIsLive(old)) SetActiveState(old, false);
  if (w != nullptr && gActive == w) SetActiveState(w, true);
}

// After a hide or a disposal the window in front takes over.
void ActivateFront() { MakeActive(FrontActivatable()); }

// Drops the pointer from the set before deleting it, so the set no longer lists the freed record.
void FreeRecord(WindowRef w) {
  Records().erase(w);
  delete w;
}

// The data is the (old, new) content pair. Example: old {10,20,110,220} and new {10,20,210,220}
// keep the origin but change the height from 100 to 200, so only kWindowBoundsChangeSizeChanged is
// set. The old rectangle goes in as both the original and the previous bounds.
void BoundsFill(EventRef e, void* data) {
  auto* d = static_cast<std::pair<Rect, Rect>*>(data);
  UInt32 attributes = 0;
  const Rect& a = d->first;
  const Rect& b = d->second;
  if (a.left != b.left || a.top != b.top) attributes |= kWindowBoundsChangeOriginChanged;
  if (a.right - a.left != b.right - b.left || a.bottom - a.top != b.bottom - b.top)
    attributes |= kWindowBoundsChangeSizeChanged;
  SetEventParameter(e, kEventParamAttributes, typeUInt32, sizeof attributes, &attributes);
  SetEventParameter(e, kEventParamOriginalBounds, typeQDRectangle, sizeof(Rect), &a);
  SetEventParameter(e, kEventParamPreviousBounds, typeQDRectangle, sizeof(Rect), &a);
  SetEventParameter(e, kEventParamCurrentBounds, typeQDRectangle, sizeof(Rect), &b);
}

// Changes the content bounds, lays the views out and tells the handlers.
void SetContent(WindowRef w, Rect content) {
  // memcmp compares all four fields. An unchanged rectangle sends no event and calls no hook.
  Rect old = w->content;
  if (std::memcmp(&old, &content, sizeof(Rect)) == 0) return;
  // The record and the view layout are updated before the event goes out, so handlers and the host
  // read the new bounds.
  w->content = content;
  WindowRootResized(w);
  std::pair<Rect, Rect> change{old, content};
  SendWindowEvent(w, kEventClassWindow, kEventWindowBoundsChanged, BoundsFill, &change);
  Notify(gHooks.boundsChanged, w);
}

// Callers widen to long before adding, so a sum of two shorts cannot wrap: 32000 + 1000 clamps to
// 32767.
SInt16 Clamp16(long v) { return SInt16(std::clamp<long>(v, -32768, 32767)); }

}  // namespace

// Example: a document window with content top 100 going from no toolbar to a 30-pixel one keeps
// its structure top at 78. Its content moves to 130 and its bottom also moves down 30.
void WindowSetToolbarHeight(WindowRef w, SInt16 height) {
  if (!WindowIsLive(w) || w->toolbarHeight == height) return;
  // The structure's top stays; the content keeps its size and moves.
  const SInt16 shift = SInt16(height - w->toolbarHeight);
  Rect c = w->content;
  w->toolbarHeight = height;
  SetContent(w, Rect{Clamp16(long(c.top) + shift), c.left, Clamp16(long(c.bottom) + shift), c.right});
  // Called even though SetContent may already have notified, so the host also hears of the new
  // frame height when clamping leaves the content where it was.
  Notify(gHooks.boundsChanged, w);
}

// --- Internal ---------------------------------------------------------------------

bool WindowIsLive(WindowRef w) { return w != nullptr && Records().count(w) != 0 && !w->disposed; }
EventTargetRef WindowTarget(WindowRef w) { return WindowIsLive(w) ? w->target : nullptr; }
HIViewRef WindowRootView(WindowRef w) { return WindowIsLive(w) ? w->root : nullptr; }
// A dead window gives an empty rectangle. Otherwise the origin is the global top-left and the size
// comes from the edge differences.
CGRect WindowContentBounds(WindowRef w) {
  if (!WindowIsLive(w)) return CGRect{};
  const Rect& r = w->content;
  return CGRect{{double(r.left), double(r.top)}, {double(r.right - r.left), double(r.bottom - r.top)}};
}
RGBColor WindowContentColorOf(WindowRef w) { return WindowIsLive(w) ? w->contentColor : RGBColor{}; }

// Stored as given, unchecked. Positioning, cascading and zooming all measure against it.
void WindowSetScreenBounds(const Rect& screen, SInt16 menuBarHeight) {
  gScreen = screen;
  gMenuBarHeight = menuBarHeight;
}

// The hooks are copied, so the caller need not keep its struct alive. A nil pointer resets every
// hook to nil.
void WindowSetHostHooks(const WindowHostHooks* hooks) { gHooks = hooks ? *hooks : WindowHostHooks{}; }

// --- Life -----------------------------------------------------------------------------

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
  // The output is nilled first, so every later failure leaves nil in it.
  if (outWindow == nullptr) return paramErr;
  *outWindow = nullptr;
  if (!EventCoreCheckMainThread("CreateNewWindow")) return eventInternalErr;
  if (!KnownClass(windowClass)) return errUnrecognizedWindowClass;
  // An empty rectangle (right equal to left) is accepted; only inverted ones are refused.
  if (contentBounds == nullptr || contentBounds->right < contentBounds->left ||
      contentBounds->bottom < contentBounds->top)
    return paramErr;
  // With nothrow new, running out of memory becomes memFullErr instead of an exception.
  auto* w = new (std::nothrow) __CWindow;
  if (w == nullptr) return memFullErr;
  w->windowClass = windowClass;
  w->attributes = attributes;
  w->content = *contentBounds;
  // The same light grey that SetThemeWindowBackground uses for brushes it does not list.
  w->contentColor = RGBColor{0xECEC, 0xECEC, 0xECEC};
  w->target = EventTargetCreate(w, ParentOfWindow);
  // Registered and placed before the root view is made. The failure path below undoes the list,
  // the target and the record in reverse order. The window starts hidden, so it is placed but not
  // activated.
  Records().insert(w);
  Place(w, nullptr);
  if (!WindowMakeRootView(w)) {
    List().erase(std::remove(List().begin(), List().end(), w), List().end());
    EventTargetDispose(w->target);
    FreeRecord(w);
    return memFullErr;
  }
  // The standard handler goes in only when the attribute is asked for. ChangeWindowAttributes can
  // add it later.
  if (attributes & kWindowStandardHandlerAttribute) InstallStandardEventHandler(w->target);
  // The host hears of the window only once it is fully built.
  Notify(gHooks.created, w);
  *outWindow = w;
  return noErr;
}

namespace {

// Ends the window: out of the list, closed and dispose events, views gone.
// The caller holds a reference across the call, so the record outlives the
// handlers that run here.
void EndWindow(WindowRef w) {
  // A second call, for example from a dispose handler, does nothing.
  if (w->disposed) return;
  // A sheet goes with its parent; a parent loses its sheet.
  if (w->sheet && WindowIsLive(w->sheet)) DisposeWindow(w->sheet);
  // The parent is touched only while its record still exists and still names this window as its
  // sheet.
  if (w->sheetParent && Records().count(w->sheetParent) && w->sheetParent->sheet == w)
    w->sheetParent->sheet = nullptr;
  w->modalQuit = true;
  // A modal loop running on this window is told to stop, since the window it serves is going.
  if (w->modalRuns > 0) QuitEventLoop(GetMainEventLoop());  // its modal run ends with it
  // gActive is cleared before deactivating, so ActivateFront will not try to deactivate this
  // window again. The window is made invisible and taken out of the list first, so it cannot be
  // chosen as the new active one.
  const bool wasActive = gActive == w;
  w->visible = false;
  if (wasActive) {
    gActive = nullptr;
    SetActiveState(w, false);
  }
  List().erase(std::remove(List().begin(), List().end(), w), List().end());
  if (wasActive) ActivateFront();
  // Closed comes before dispose, both while the target still exists. The disposed flag is set only
  // afterwards, so handlers of either event still see a live window.
  SendWindowEvent(w, kEventClassWindow, kEventWindowClosed);
  SendWindowEvent(w, kEventClassWindow, kEventWindowDispose);
  w->disposed = true;
  if (gPort == w) gPort = nullptr;
  // The toolbar and the root view go before the host hook and the target. The record itself stays
  // allocated until its last reference is dropped.
  WindowDropToolbar(w);
  WindowDropRootView(w);
  Notify(gHooks.disposed, w);
  EventTargetDispose(w->target);
  w->target = nullptr;
  if (w->title) CFRelease(w->title);
  w->title = nullptr;
  w->properties.clear();
}

// Ends the window with a guard reference held, then drops the guard; answers
// whether the record is gone (a handler may have let go of references).
bool EndGuarded(WindowRef w) {
  // The guard reference keeps the count above zero while handlers run. A handler's ReleaseWindow
  // then only decrements instead of freeing the record under EndWindow. The answer is true only
  // when the guard was the last reference.
  ++w->refs;
  EndWindow(w);
  if (--w->refs <= 0) {
    FreeRecord(w);
    return true;
  }
  return false;
}

}  // namespace

// Example with one reference: the guard raises it to 2, the guard drop brings it back to 1, and
// the drop below frees the record. With an extra retain, the record stays, dead, until that holder
// calls ReleaseWindow.
void DisposeWindow(WindowRef window) {
  if (!WindowIsLive(window)) return;
  if (EndGuarded(window)) return;
  // The creator's reference goes with it; others keep the (dead) record.
  if (--window->refs <= 0) FreeRecord(window);
}

// Only live windows can gain references; a dead record can only lose them.
OSStatus RetainWindow(WindowRef window) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  ++window->refs;
  return noErr;
}

OSStatus ReleaseWindow(WindowRef window) {
  // Dead records still in the set are accepted, so holders can drop their references after
  // disposal.
  if (window == nullptr || Records().count(window) == 0 || window->refs <= 0) return errInvalidWindowRef;
  // Releasing the last reference of a live window ends it first. Example with one reference:
  // EndGuarded goes 1 → 2 → 1, then the decrement below reaches 0 and frees the record. If
  // EndGuarded already freed it, nothing is left to drop.
  if (window->refs == 1 && !window->disposed) {
    if (EndGuarded(window)) return noErr;
  }
  if (--window->refs <= 0) FreeRecord(window);
  return noErr;
}

// A dead record still reports its remaining references; an unknown pointer reports 0.
ItemCount GetWindowRetainCount(WindowRef window) {
  return window != nullptr && Records().count(window) ? ItemCount(window->refs) : 0;
}

// False for a disposed record even while references keep it allocated.
Boolean IsValidWindowPtr(WindowPtr possibleWindow) { return WindowIsLive(possibleWindow); }

// --- Class and attributes ------------------------------------------------------------

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass) {
  if (outClass == nullptr) return paramErr;
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  *outClass = window->windowClass;
  return noErr;
}

// The structure's top stays fixed. Example: a document window with content top 100 (structure 78)
// made plain gets content top 78. Its bottom stays put, so the content grows by 22. The top is set
// directly, so no bounds event or hook fires, and the window is moved to the front of its new
// layer.
OSStatus SetWindowClass(WindowRef window, WindowClass inWindowClass) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  if (!KnownClass(inWindowClass)) return errUnrecognizedWindowClass;
  Rect structure = StructureOf(window);
  window->windowClass = inWindowClass;
  // The structure stays where it was; the content follows the new frame.
  window->content.top = SInt16(structure.top + FrameTop(window));
  Place(window, nullptr);
  // A window that can no longer be active in its new class, such as one that now floats, hands
  // activation to the front candidate.
  if (gActive == window && !CanActivate(window)) ActivateFront();
  return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
  if (outAttributes == nullptr) return paramErr;
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  *outAttributes = window->attributes;
  return noErr;
}

OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setTheseAttributes,
                                WindowAttributes clearTheseAttributes) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // An attribute may not be both set and cleared in one call.
  if (setTheseAttributes & clearTheseAttributes) return windowAttributesConflictErr;
  Rect structure = StructureOf(window);
  const bool hadStandard = window->attributes & kWindowStandardHandlerAttribute;
  window->attributes = (window->attributes | setTheseAttributes) & ~clearTheseAttributes;
  // The structure top is kept here as well: setting kWindowNoTitleBarAttribute on a document
  // window raises its content top by 22.
  window->content.top = SInt16(structure.top + FrameTop(window));
  // The handler is installed only when the attribute changes from off to on. Clearing the
  // attribute leaves an installed handler where it is.
  if (!hadStandard && (window->attributes & kWindowStandardHandlerAttribute))
    InstallStandardEventHandler(window->target);
  Notify(gHooks.invalidated, window);
  return noErr;
}

OSStatus SetWindowModality(WindowRef inWindow, WindowModality inModalKind, WindowRef inUnavailableWindow) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // The check relies on the enum order, which puts window-modal last among accepted kinds.
  if (inModalKind > kWindowModalityWindowModal) return paramErr;
  inWindow->modality = inModalKind;
  // The unavailable window is kept only for window-modal windows and is nil for every other kind.
  inWindow->modalParent = inModalKind == kWindowModalityWindowModal ? inUnavailableWindow : nullptr;
  return noErr;
}

OSStatus GetWindowModality(WindowRef inWindow, WindowModality* outModalKind, WindowRef* outUnavailableWindow) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // Either output may be nil; only the ones supplied are written.
  if (outModalKind) *outModalKind = inWindow->modality;
  if (outUnavailableWindow) *outUnavailableWindow = inWindow->modalParent;
  return noErr;
}

// --- Geometry ------------------------------------------------------------------------------

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds) {
  if (globalBounds == nullptr) return paramErr;
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // The title-bar, drag and title-text regions cover the whole frame above the content, toolbar
  // strip included.
  Rect s = StructureOf(window);
  switch (regionCode) {
    case kWindowContentRgn: case kWindowGlobalPortRgn: case kWindowUpdateRgn:
      *globalBounds = window->content;
      return noErr;
    case kWindowStructureRgn: case kWindowOpaqueRgn:
      *globalBounds = s;
      return noErr;
    case kWindowTitleBarRgn: case kWindowDragRgn: case kWindowTitleTextRgn:
      *globalBounds = Rect{s.top, s.left, window->content.top, s.right};
      return noErr;
    case kWindowCloseBoxRgn:
      if (TitleBarHeight(window) == 0 || !(window->attributes & kWindowCloseBoxAttribute)) return paramErr;
      *globalBounds = Rect{SInt16(s.top + 4), SInt16(s.left + 8), SInt16(s.top + 18), SInt16(s.left + 22)};
      return noErr;
    case kWindowGrowRgn:
      if (!(window->attributes & kWindowResizableAttribute)) return paramErr;
      *globalBounds = Rect{SInt16(s.bottom - 15), SInt16(s.right - 15), s.bottom, s.right};
      return noErr;
  }
  return paramErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds) {
  if (globalBounds == nullptr) return paramErr;
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  if (globalBounds->right < globalBounds->left || globalBounds->bottom < globalBounds->top) return paramErr;
  Rect content = *globalBounds;
  if (regionCode == kWindowStructureRgn) {
    // A structure rectangle becomes content by adding the frame top. For a document window,
    // structure {50,0,60,100} gives content top 72; the bottom is raised to 72, leaving zero
    // height instead of an inverted rectangle.
    content.top = Clamp16(long(content.top) + FrameTop(window));
    if (content.bottom < content.top) content.bottom = content.top;
  } else if (regionCode != kWindowContentRgn) {
    return paramErr;
  }
  SetContent(window, content);
  return noErr;
}

// The coordinate-space argument is ignored; results are always in global coordinates.
OSStatus HIWindowGetBounds(WindowRef inWindow, WindowRegionCode inRegion, UInt32, HIRect* outBounds) {
  if (outBounds == nullptr) return paramErr;
  Rect r;
  OSStatus st = GetWindowBounds(inWindow, inRegion, &r);
  if (st != noErr) return st;
  *outBounds = HIRect{{double(r.left), double(r.top)}, {double(r.right - r.left), double(r.bottom - r.top)}};
  return noErr;
}

void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean front) {
  if (!WindowIsLive(window)) return;
  Rect c = window->content;
  // The arguments give the content's new top-left; the size is kept and each far edge is clamped.
  Rect moved{vGlobal, hGlobal, Clamp16(long(vGlobal) + (c.bottom - c.top)), Clamp16(long(hGlobal) + (c.right - c.left))};
  SetContent(window, moved);
  // Selecting brings the window forward and activates it when it can be.
  if (front) SelectWindow(window);
}

void SizeWindow(WindowRef window, short w, short h, Boolean) {
  // Negative sizes are ignored. The top-left stays fixed, and the update flag is unused.
  if (!WindowIsLive(window) || w < 0 || h < 0) return;
  Rect c = window->content;
  SetContent(window, Rect{c.top, c.left, Clamp16(long(c.top) + h), Clamp16(long(c.left) + w)});
}

Rect* GetWindowPortBounds(WindowRef window, Rect* bounds) {
  if (bounds == nullptr) return nullptr;
  *bounds = Rect{0, 0, 0, 0};
  if (WindowIsLive(window)) {
    const Rect& c = window->content;
    *bounds = Rect{0, 0, SInt16(c.bottom - c.top), SInt16(c.right - c.left)};
  }
  return bounds;
}

OSStatus GetAvailableWindowPositioningBounds(GDHandle, Rect* outAvailableRect) {
  if (outAvailableRect == nullptr) return paramErr;
  *outAvailableRect = gScreen;
  // The device is ignored. With the default screen, the available area is {22,0,900,1440}.
  outAvailableRect->top = SInt16(gScreen.top + gMenuBarHeight);
  return noErr;
}

OSStatus HIWindowGetAvailablePositioningBounds(UInt32, UInt32, HIRect* outAvailableRect) {
  if (outAvailableRect == nullptr) return paramErr;
  Rect r;
  GetAvailableWindowPositioningBounds(nullptr, &r);
  *outAvailableRect = HIRect{{double(r.left), double(r.top)}, {double(r.right - r.left), double(r.bottom - r.top)}};
  return noErr;
}

OSStatus RepositionWindow(WindowRef window, WindowRef parentWindow, WindowPositionMethod method) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  const bool onParent = method == kWindowCenterOnParentWindow || method == kWindowCascadeOnParentWindow ||
                        method == kWindowAlertPositionOnParentWindow;
  // onParent is worked out before this range check, which relies on the enum order of placement
  // methods.
  if (method < kWindowCenterOnMainScreen || method > kWindowCascadeStartAtParentWindowScreen) return paramErr;
  if (onParent && !WindowIsLive(parentWindow)) return paramErr;
  Rect area;
  GetAvailableWindowPositioningBounds(nullptr, &area);
  Rect s = StructureOf(window);
  const long width = s.right - s.left, height = s.bottom - s.top;
  long left = 0, top = 0;
  switch (method) {
    case kWindowCascadeOnMainScreen: case kWindowCascadeOnParentWindow: case kWindowCascadeOnParentWindowScreen:
    case kWindowCascadeStartAtParentWindowScreen: {
      // Down and right of the reference window, wrapping at the screen's edge.
      Rect ref = onParent || WindowIsLive(parentWindow) ? StructureOf(parentWindow) : area;
      left = ref.left + 20;
      top = ref.top + 20;
      if (left + width > area.right) left = area.left;
      if (top + height > area.bottom) top = area.top;
      break;
    }
    default: {
      Rect ref = onParent ? StructureOf(parentWindow) : area;
      // Example: on the default area, a 600×300 structure is centred at left (1440 − 600) / 2 =
      // 420 and top 22 + (878 − 300) / 2 = 311. The alert placement below gives 22 + 578 / 3 =
      // 214.
      left = ref.left + ((ref.right - ref.left) - width) / 2;
      top = ref.top + ((ref.bottom - ref.top) - height) / 2;
      if (method == kWindowAlertPositionOnMainScreen || method == kWindowAlertPositionOnParentWindow ||
          method == kWindowAlertPositionOnParentWindowScreen)
        top = ref.top + ((ref.bottom - ref.top) - height) / 3;  // alerts sit higher than centre
      if (top < area.top) top = area.top;
      break;
    }
  }
  // The computed position is the structure's, so the content goes the frame top lower, keeping its
  // size.
  const SInt16 bar = FrameTop(window);
  Rect c = window->content;
  SetContent(window, Rect{Clamp16(top + bar), Clamp16(left), Clamp16(top + bar + (c.bottom - c.top)),
                          Clamp16(left + (c.right - c.left))});
  return noErr;
}

OSStatus SetWindowResizeLimits(WindowRef inWindow, const HISize* inMinLimits, const HISize* inMaxLimits) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // Only stored and read back. Neither SizeWindow nor SetWindowBounds here consults the limits.
  if (inMinLimits) inWindow->minLimits = *inMinLimits;
  if (inMaxLimits) inWindow->maxLimits = *inMaxLimits;
  return noErr;
}

OSStatus GetWindowResizeLimits(WindowRef inWindow, HISize* outMinLimits, HISize* outMaxLimits) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  if (outMinLimits) *outMinLimits = inWindow->minLimits;
  if (outMaxLimits) *outMaxLimits = inWindow->maxLimits;
  return noErr;
}

// --- Title, modified mark, proxy ---------------------------------------------------------

OSStatus SetWindowTitleWithCFString(WindowRef inWindow, CFStringRef inString) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // A nil string clears the title. The copy is made before the old title is released, so a failed
  // copy leaves the old title in place.
  if (inString != nullptr && CFGetTypeID(inString) != CFStringGetTypeID()) return paramErr;
  CFStringRef copy = inString ? CFStringCreateCopy(nullptr, inString) : nullptr;
  if (inString && copy == nullptr) return memFullErr;
  if (inWindow->title) CFRelease(inWindow->title);
  inWindow->title = copy;
  Notify(gHooks.titleChanged, inWindow);
  return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef inWindow, CFStringRef* outString) {
  if (outString == nullptr) return paramErr;
  *outString = nullptr;
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  *outString = inWindow->title ? CFStringRef(CFRetain(inWindow->title)) : CFStringMakeConstantUTF8("");
  if (!inWindow->title) CFRetain(*outString);
  return noErr;
}

OSStatus SetWindowModified(WindowRef window, Boolean modified) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // The modified mark is shown with the title, so the host learns of it through the title hook.
  window->modified = modified != 0;
  Notify(gHooks.titleChanged, window);
  return noErr;
}

Boolean IsWindowModified(WindowRef window) { return WindowIsLive(window) && window->modified; }

OSStatus SetWindowProxyFSRef(WindowRef window, const FSRef* inRef) {
  if (inRef == nullptr) return paramErr;
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // A file proxy replaces any creator-and-type proxy.
  window->proxy = *inRef;
  window->hasProxy = true;
  window->proxyByType = false;
  Notify(gHooks.titleChanged, window);
  return noErr;
}

OSStatus HIWindowSetProxyFSRef(WindowRef window, const FSRef* inRef) { return SetWindowProxyFSRef(window, inRef); }

OSStatus GetWindowProxyFSRef(WindowRef window, FSRef* outRef) {
  if (outRef == nullptr) return paramErr;
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // A creator-and-type proxy has no file to give back.
  if (!window->hasProxy || window->proxyByType) return errWindowDoesNotHaveProxy;
  *outRef = window->proxy;
  return noErr;
}

OSStatus SetWindowProxyCreatorAndType(WindowRef window, OSType fileCreator, OSType fileType, SInt16) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // The icon argument is ignored. A stored file proxy stays in the record but is hidden by
  // proxyByType.
  window->hasProxy = true;
  window->proxyByType = true;
  window->proxyCreator = fileCreator;
  window->proxyType = fileType;
  Notify(gHooks.titleChanged, window);
  return noErr;
}

OSStatus RemoveWindowProxy(WindowRef window) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // Only the flags are cleared; stored proxy data stays but is no longer reported.
  window->hasProxy = false;
  window->proxyByType = false;
  Notify(gHooks.titleChanged, window);
  return noErr;
}

// --- Data ----------------------------------------------------------------------------------

OSStatus SetWindowProperty(WindowRef window, PropertyCreator propertyCreator, PropertyTag propertyTag,
                           ByteCount propertySize, const void* propertyBuffer) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // The key is the (creator, tag) pair and a new value overwrites the old one. Size zero with a
  // nil buffer stores an empty value.
  if (propertySize > 0 && propertyBuffer == nullptr) return paramErr;
  try {
    auto* bytes = static_cast<const UInt8*>(propertyBuffer);
    window->properties[{propertyCreator, propertyTag}].assign(bytes, bytes + propertySize);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

OSStatus GetWindowProperty(WindowRef window, PropertyCreator propertyCreator, PropertyTag propertyTag,
                           ByteCount bufferSize, ByteCount* actualSize, void* propertyBuffer) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  auto it = window->properties.find({propertyCreator, propertyTag});
  if (it == window->properties.end()) return errWindowPropertyNotFound;
  const ByteCount size = ByteCount(it->second.size());
  // A nil buffer makes this a size query. A buffer that is too small answers
  // errInvalidWindowProperty without copying or reporting a size.
  if (propertyBuffer != nullptr) {
    if (bufferSize < size) return errInvalidWindowProperty;
    if (size) std::memcpy(propertyBuffer, it->second.data(), size);
  }
  if (actualSize) *actualSize = size;
  return noErr;
}

OSStatus GetWindowPropertySize(WindowRef window, PropertyCreator creator, PropertyTag tag, ByteCount* size) {
  if (size == nullptr) return paramErr;
  // Passes a nil buffer, so only the size is read.
  return GetWindowProperty(window, creator, tag, 0, size, nullptr);
}

OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator propertyCreator, PropertyTag propertyTag) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // erase answers the number removed, which is 0 or 1 for a map.
  return window->properties.erase({propertyCreator, propertyTag}) ? noErr : OSStatus(errWindowPropertyNotFound);
}

void SetWRefCon(WindowRef window, SRefCon data) {
  // Writes to dead windows are dropped and reads from them give 0.
  if (WindowIsLive(window)) window->refCon = data;
}
SRefCon GetWRefCon(WindowRef window) { return WindowIsLive(window) ? window->refCon : 0; }
void SetWindowKind(WindowRef window, SInt16 kind) {
  if (WindowIsLive(window)) window->kind = kind;
}
SInt16 GetWindowKind(WindowRef window) { return WindowIsLive(window) ? window->kind : 0; }

OSStatus SetAutomaticControlDragTrackingEnabledForWindow(WindowRef inWindow, Boolean inTracks) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // Only stored, for readers elsewhere to consult.
  inWindow->dragTracking = inTracks != 0;
  return noErr;
}

OSStatus IsAutomaticControlDragTrackingEnabledForWindow(WindowRef inWindow, Boolean* outTracks) {
  if (outTracks == nullptr) return paramErr;
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  *outTracks = inWindow->dragTracking;
  return noErr;
}

OSStatus SetWindowContentColor(WindowRef window, const RGBColor* color) {
  if (color == nullptr) return paramErr;
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  window->contentColor = *color;
  Notify(gHooks.invalidated, window);
  return noErr;
}

OSStatus GetWindowContentColor(WindowRef window, RGBColor* color) {
  if (color == nullptr) return paramErr;
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  *color = window->contentColor;
  return noErr;
}

OSStatus SetThemeWindowBackground(WindowRef inWindow, SInt16 inBrush, Boolean) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // The theme's window backgrounds: active and inactive dialogs and documents,
  // sheets, utility windows; anything else is the plain light grey.
  RGBColor c{0xECEC, 0xECEC, 0xECEC};
  switch (inBrush) {
    // Brushes not listed keep the default grey. The third argument is ignored.
    case 2: case 4: c = RGBColor{0xF6F6, 0xF6F6, 0xF6F6}; break;                       // inactive backgrounds
    case 15: case 56: c = RGBColor{0xE8E8, 0xE8E8, 0xE8E8}; break;                      // sheet / drawer
    case -1: c = RGBColor{0xFFFF, 0xFFFF, 0xFFFF}; break;                               // white
    case -2: c = RGBColor{0, 0, 0}; break;                                              // black
  }
  inWindow->contentColor = c;
  Notify(gHooks.invalidated, inWindow);
  return noErr;
}

// --- Visibility, order, activation ----------------------------------------------------------

void ShowWindow(WindowRef window) {
  if (!WindowIsLive(window) || window->visible) return;
  // A showing handler may dispose the window, so liveness is checked again before it is marked
  // visible.
  SendWindowEvent(window, kEventClassWindow, kEventWindowShowing);
  if (!WindowIsLive(window)) return;
  window->visible = true;
  if (gHooks.visibilityChanged) gHooks.visibilityChanged(window, true);
  SendWindowEvent(window, kEventClassWindow, kEventWindowShown);
  // The window is activated only when it is now the frontmost candidate. ShowWindow does not
  // reorder, so a window shown behind another stays inactive.
  if (WindowIsLive(window) && CanActivate(window) && FrontActivatable() == window) MakeActive(window);
}

void HideWindow(WindowRef window) {
  if (!WindowIsLive(window) || !window->visible) return;
  // A hiding handler may dispose the window, so liveness is checked again.
  SendWindowEvent(window, kEventClassWindow, kEventWindowHiding);
  if (!WindowIsLive(window)) return;
  window->visible = false;
  if (gHooks.visibilityChanged) gHooks.visibilityChanged(window, false);
  // With visible already false, FrontActivatable passes over this window. The new active window is
  // settled before the hidden event goes out.
  if (gActive == window) ActivateFront();
  SendWindowEvent(window, kEventClassWindow, kEventWindowHidden);
}

void ShowHide(WindowRef window, Boolean showFlag) {
  if (showFlag)
    ShowWindow(window);
  else
    HideWindow(window);
}

Boolean IsWindowVisible(WindowRef window) { return WindowIsLive(window) && window->visible; }

void BringToFront(WindowRef window) {
  if (!WindowIsLive(window)) return;
  Place(window, nullptr);
  // The sheet is placed after its parent, so within the same layer it ends up just in front of it.
  // Neither window is activated here.
  if (window->sheet && WindowIsLive(window->sheet)) Place(window->sheet, nullptr);
  Notify(gHooks.orderChanged, window);
}

void SelectWindow(WindowRef window) {
  if (!WindowIsLive(window)) return;
  // A parent with a sheet hands the selection to the sheet.
  if (window->sheet && WindowIsLive(window->sheet) && window->sheet->visible) window = window->sheet;
  BringToFront(window);
  // Floating windows are brought forward but never become the active window.
  if (CanActivate(window)) MakeActive(window);
}

void SendBehind(WindowRef window, WindowRef behindWindow) {
  if (!WindowIsLive(window) || window == behindWindow) return;
  // A nil or dead window to go behind sends the window to the back of its own layer.
  if (behindWindow != nullptr && WindowIsLive(behindWindow))
    Place(window, behindWindow);
  else
    PlaceAtBack(window);
  Notify(gHooks.orderChanged, window);
  // The front candidate takes over, which may be this window again if it is still frontmost.
  if (gActive == window) ActivateFront();
}

OSStatus ActivateWindow(WindowRef inWindow, Boolean inActivate) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  if (inActivate) {
    // A pop-up looks active but leaves the active window as it is.
    if (Floats(inWindow->windowClass) || inWindow->activationScope == kWindowActivationScopeNone)
      SetActiveState(inWindow, true);
    else
      MakeActive(inWindow);
  } else if (gActive == inWindow) {
    // Deactivating the active window leaves no window active; nothing else is activated in its
    // place.
    gActive = nullptr;
    SetActiveState(inWindow, false);
  } else {
    SetActiveState(inWindow, false);
  }
  return noErr;
}

// --- Look and activation scope -------------------------------------------------------------

OSStatus SetWindowAlpha(WindowRef inWindow, CGFloat inAlpha) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // Clamped into 0 to 1, so 1.5 is stored as 1.
  inWindow->alpha = std::clamp<CGFloat>(inAlpha, 0, 1);
  Notify(gHooks.styleChanged, inWindow);
  return noErr;
}

OSStatus GetWindowAlpha(WindowRef inWindow, CGFloat* outAlpha) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  if (outAlpha == nullptr) return paramErr;
  *outAlpha = inWindow->alpha;
  return noErr;
}

OSStatus SetWindowActivationScope(WindowRef inWindow, WindowActivationScope inScope) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // The range check relies on the enum order, with kWindowActivationScopeAll last.
  if (inScope > kWindowActivationScopeAll) return paramErr;
  inWindow->activationScope = inScope;
  if (gActive == inWindow && !CanActivate(inWindow)) {
    // gActive is cleared first, so MakeActive inside ActivateFront does not deactivate this window
    // a second time.
    gActive = nullptr;
    SetActiveState(inWindow, false);
    ActivateFront();
  }
  Notify(gHooks.styleChanged, inWindow);
  return noErr;
}

OSStatus GetWindowActivationScope(WindowRef inWindow, WindowActivationScope* outScope) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  if (outScope == nullptr) return paramErr;
  *outScope = inWindow->activationScope;
  return noErr;
}

Boolean IsWindowActive(WindowRef inWindow) {
  if (!WindowIsLive(inWindow)) return false;
  // Floating windows look active while they show.
  if (Floats(inWindow->windowClass)) return inWindow->visible || inWindow->active;
  return inWindow->active;
}

OSStatus HiliteWindow(WindowRef window, Boolean fHilite) {
  if (!WindowIsLive(window)) return errInvalidWindowRef;
  // Independent of activation, though the next SetActiveState overwrites it.
  window->hilited = fHilite != 0;
  Notify(gHooks.invalidated, window);
  return noErr;
}

Boolean IsWindowHilited(WindowRef window) { return WindowIsLive(window) && window->hilited; }

WindowRef FrontWindow() {
  // Includes floating windows; FrontNonFloatingWindow below skips them.
  for (WindowRef w : List())
    if (w->visible) return w;
  return nullptr;
}

WindowRef FrontNonFloatingWindow() {
  for (WindowRef w : List())
    if (w->visible && !Floats(w->windowClass)) return w;
  return nullptr;
}

// Nil when no window is active.
WindowRef ActiveNonFloatingWindow() { return gActive; }

WindowRef GetNextWindowOfClass(WindowRef inWindow, WindowClass inWindowClass, Boolean mustBeVisible) {
  auto& list = List();
  size_t start = 0;
  if (inWindow != nullptr) {
    // A window not in the list, such as a disposed one, answers nil instead of starting from the
    // front.
    auto it = std::find(list.begin(), list.end(), inWindow);
    if (it == list.end()) return nullptr;
    start = size_t(it - list.begin()) + 1;
  }
  for (size_t i = start; i < list.size(); ++i) {
    WindowRef w = list[i];
    // kAllWindowClasses matches every class.
    if ((inWindowClass == kAllWindowClasses || w->windowClass == inWindowClass) && (!mustBeVisible || w->visible))
      return w;
  }
  return nullptr;
}

WindowRef GetFrontWindowOfClass(WindowClass inWindowClass, Boolean mustBeVisible) {
  return GetNextWindowOfClass(nullptr, inWindowClass, mustBeVisible);
}

// Hidden windows are included; the list is front to back.
WindowRef GetWindowList() { return List().empty() ? nullptr : List().front(); }

WindowRef GetNextWindow(WindowRef window) {
  auto& list = List();
  auto it = std::find(list.begin(), list.end(), window);
  // Nil for the last window or for any window not in the list.
  if (it == list.end() || ++it == list.end()) return nullptr;
  return *it;
}

WindowRef GetUserFocusWindow() { return gActive; }

OSStatus SetUserFocusWindow(WindowRef inWindow) {
  // Nil clears the active window without activating another.
  if (inWindow == nullptr) {
    MakeActive(nullptr);
    return noErr;
  }
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // Hidden, floating and no-activates windows, and those with no activation scope, are refused.
  if (!CanActivate(inWindow)) return windowWrongStateErr;
  MakeActive(inWindow);
  return noErr;
}

EventTargetRef GetWindowEventTarget(WindowRef inWindow) { return WindowTarget(inWindow); }

EventTargetRef GetUserFocusEventTarget() {
  WindowRef w = gActive;
  // With no active window, input goes to the application target.
  if (!WindowIsLive(w)) return GetApplicationEventTarget();
  // A window's sheet keeps it from input: what is typed goes to the sheet;
  // a modal dialog shown keeps every window from it.
  if (WindowIsLive(w->sheet) && IsWindowVisible(w->sheet)) w = w->sheet;
  // The classes are tried in this order, and the first one with a visible window wins, even if a
  // window of a later class is further forward. Modal windows that belong to a sheet parent are
  // skipped.
  for (WindowClass c : {kAlertWindowClass, kMovableModalWindowClass, kModalWindowClass})
    if (WindowRef modal = GetFrontWindowOfClass(c, true); modal != nullptr && modal != w && modal->sheetParent == nullptr) {
      w = modal;
      break;
    }
  return WindowFocusTarget(w);
}

// The window record is its own port; dead windows map to nil both ways.
CGrafPtr GetWindowPort(WindowRef window) { return WindowIsLive(window) ? window : nullptr; }
WindowRef GetWindowFromPort(CGrafPtr port) { return WindowIsLive(port) ? port : nullptr; }
void SetPortWindowPort(WindowRef window) {
  if (WindowIsLive(window)) gPort = window;
}
// A dead or nil port leaves no current port, and coordinate conversions then do nothing.
void SetPort(GrafPtr port) { gPort = WindowIsLive(port) ? port : nullptr; }
void GetPort(GrafPtr* port) {
  if (port) *port = gPort;
}

void LocalToGlobal(Point* pt) {
  // Adds the port's content origin. With content left 100 and top 78, the local point (10,5)
  // becomes (110,83).
  if (pt == nullptr || !WindowIsLive(gPort)) return;
  pt->h = Clamp16(long(pt->h) + gPort->content.left);
  pt->v = Clamp16(long(pt->v) + gPort->content.top);
}

Point WindowLocalToGlobal(WindowRef window, Point local) {
  // The current port is saved and restored around the conversion, so callers keep theirs, nil
  // included.
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortWindowPort(window);
  LocalToGlobal(&local);
  SetPort(saved);
  return local;
}

void GlobalToLocal(Point* pt) {
  // The inverse of LocalToGlobal, subtracting the content origin with clamping.
  if (pt == nullptr || !WindowIsLive(gPort)) return;
  pt->h = Clamp16(long(pt->h) - gPort->content.left);
  pt->v = Clamp16(long(pt->v) - gPort->content.top);
}

// --- Standard behaviour ---------------------------------------------------------------------

namespace {

// The enabled, visible push button of the window marked with tag (default
// or cancel), depth first.
HIViewRef MarkedButton(HIViewRef view, ResType tag) {
  // Depth first, checking each view before its subviews, so the first marked button in that order
  // wins. A failed GetControlData counts as unmarked, and marked buttons that are hidden or
  // disabled are passed over.
  for (HIViewRef v = HIViewGetFirstSubview(view); v != nullptr; v = HIViewGetNextView(v)) {
    Boolean marked = false;
    if (GetControlData(v, kControlEntireControl, tag, sizeof marked, &marked, nullptr) == noErr && marked &&
        HIViewIsVisible(v) && IsControlEnabled(v))
      return v;
    if (HIViewRef inner = MarkedButton(v, tag)) return inner;
  }
  return nullptr;
}

// Return and Enter press a dialog's default button, Escape its Cancel
// button, when nothing in the window took the key.
OSStatus PressMarkedButton(WindowRef w, EventRef event) {
  UInt32 code = 0, modifiers = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  constexpr UInt32 kCommandOptionControl = (1u << 8) | (1u << 11) | (1u << 12);
  // Any of the three modifier bits hands the key on unhandled.
  if ((modifiers & kCommandOptionControl) != 0) return eventNotHandledErr;
  constexpr UInt32 kReturnKey = 36, kEnterKey = 76, kEscapeKey = 53;
  ResType tag = 0;
  if (code == kReturnKey || code == kEnterKey)
    tag = kControlPushButtonDefaultTag;
  else if (code == kEscapeKey)
    tag = kControlPushButtonCancelTag;
  // Keys other than Return, Enter and Escape are left to other handlers.
  if (tag == 0) return eventNotHandledErr;
  HIViewRef button = MarkedButton(HIViewGetRoot(w), tag);
  if (button == nullptr) return eventNotHandledErr;
  // A click is simulated on the button part, and noErr marks the key as consumed.
  HIViewSimulateClick(button, kControlButtonPart, 0, nullptr);
  return noErr;
}

OSStatus StandardWindowHandler(EventHandlerCallRef, EventRef event, void* userData) {
  // userData is the window passed at installation. A dead window leaves every event unhandled.
  auto* w = static_cast<WindowRef>(userData);
  if (!WindowIsLive(w)) return eventNotHandledErr;
  const EventClass cls = GetEventClass(event);
  const EventKind kind = GetEventKind(event);
  if (cls == kEventClassKeyboard && kind == kEventRawKeyDown) return PressMarkedButton(w, event);
  // This handler sits after handlers installed later on the same target, so it disposes the window
  // only when none of them handled the close.
  if (cls == kEventClassWindow && kind == kEventWindowClose) {
    // Nobody above took the close: the window goes.
    DisposeWindow(w);
    return noErr;
  }
  if (cls == kEventClassCommand) {
    HICommand command{};
    if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                          &command) != noErr)
      return eventNotHandledErr;
    const bool closable = (w->attributes & kWindowCloseBoxAttribute) != 0;
    const bool zoomable = (w->attributes & kWindowFullZoomAttribute) != 0;
    // For menu-driven status updates, Close and Zoom items are enabled according to the close-box
    // and full-zoom attributes; other commands pass on.
    if (kind == kEventCommandUpdateStatus && (command.attributes & kHICommandFromMenu)) {
      if (command.commandID == kHICommandClose || command.commandID == kHICommandZoomWindow) {
        const bool on = command.commandID == kHICommandClose ? closable : zoomable;
        if (on)
          EnableMenuItem(command.menu.menuRef, command.menu.menuItemIndex);
        else
          DisableMenuItem(command.menu.menuRef, command.menu.menuItemIndex);
        return noErr;
      }
      return eventNotHandledErr;
    }
    if (kind == kEventCommandProcess) {
      // Close goes through HIWindowClose, whose close event comes back here to dispose. Zoom
      // passes part code 8, which ZoomWindowIdeal treats as anything but 7: zoom to standard
      // unless already there.
      if (command.commandID == kHICommandClose && closable) return HIWindowClose(w);
      if (command.commandID == kHICommandZoomWindow && zoomable) return ZoomWindowIdeal(w, 8, nullptr);
    }
  }
  return eventNotHandledErr;
}

}  // namespace

OSStatus InstallStandardEventHandler(EventTargetRef inTarget) {
  auto* w = static_cast<WindowRef>(EventTargetGetOwner(inTarget));
  // The owner must be a live window whose target is this one. The application target is accepted
  // without installing anything, and any other target answers paramErr.
  if (w == nullptr || !WindowIsLive(w) || w->target != inTarget) {
    // Only windows have standard handlers of their own here; the
    // application's standard behaviour is always present.
    return inTarget == GetApplicationEventTarget() ? noErr : OSStatus(paramErr);
  }
  // A second install returns noErr without adding a second handler.
  if (w->standardHandler != nullptr) return noErr;
  static const EventTypeSpec kTypes[] = {
      {kEventClassWindow, kEventWindowClose},
      {kEventClassCommand, kEventCommandProcess},
      {kEventClassCommand, kEventCommandUpdateStatus},
      {kEventClassKeyboard, kEventRawKeyDown},
  };
  // Four event types are registered, and the handler reference is kept in the record.
  return InstallStandardEventHandler(inTarget, StandardWindowHandler, 4, kTypes, w, &w->standardHandler);
}

OSStatus HIWindowClose(WindowRef inWindow) {
  // The result is the dispatch status of the close event.
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // No reference is held across the send: a handler that releases the window
  // ends it there and then (the event core survives its target's end).
  return SendWindowEvent(inWindow, kEventClassWindow, kEventWindowClose);
}

Boolean IsWindowInStandardState(WindowRef inWindow, Point* inIdealSize, Rect* outIdealStandardState) {
  if (!WindowIsLive(inWindow)) return false;
  Rect area;
  GetAvailableWindowPositioningBounds(nullptr, &area);
  const SInt16 bar = FrameTop(inWindow);
  // The standard state is the largest content that fits the available area below the frame, capped
  // by the ideal size when one is given.
  long width = area.right - area.left, height = area.bottom - area.top - bar;
  if (inIdealSize != nullptr) {
    width = std::min<long>(width, inIdealSize->h);
    height = std::min<long>(height, inIdealSize->v);
  }
  const Rect& c = inWindow->content;
  // The top-left is kept unless the edge would overflow, in which case it moves to the area's
  // edge. Example: default area, document frame, no ideal size, content at top 100 and left 50:
  // height 856 overflows the bottom, so top becomes 44; width 1440 overflows the right, so left
  // becomes 0. The result is {44,0,900,1440}.
  Rect standard{c.top, c.left, Clamp16(c.top + height), Clamp16(c.left + width)};
  if (standard.bottom > area.bottom) {
    standard.top = SInt16(area.top + bar);
    standard.bottom = Clamp16(long(standard.top) + height);
  }
  if (standard.right > area.right) {
    standard.left = area.left;
    standard.right = Clamp16(long(area.left) + width);
  }
  if (outIdealStandardState) *outIdealStandardState = standard;
  // True only when the content matches the standard rectangle exactly.
  return std::memcmp(&standard, &c, sizeof(Rect)) == 0;
}

OSStatus ZoomWindowIdeal(WindowRef inWindow, WindowPartCode inPartCode, Point* ioIdealSize) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  Point ideal{};
  Point* idealPtr = ioIdealSize;
  if (idealPtr == nullptr) {
    // Ask the window for its ideal size ('wind' 80, 'mxsz' as a QuickDraw point).
    EventRef e = nullptr;
    // When no ideal size is given, the window's handlers are asked. If none answers, the standard
    // size is capped only by the screen.
    if (CreateEvent(nullptr, kEventClassWindow, kEventWindowGetIdealSize, 0, 0, &e) == noErr) {
      SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof(WindowRef), &inWindow);
      if (SendEventToEventTarget(e, inWindow->target) == noErr &&
          GetEventParameter(e, kEventParamDimensions, typeQDPoint, nullptr, sizeof ideal, nullptr, &ideal) == noErr)
        idealPtr = &ideal;
      ReleaseEvent(e);
    }
  }
  Rect standard;
  const bool inStandard = IsWindowInStandardState(inWindow, idealPtr, &standard);
  Rect target = standard;
  // A window already in standard state, or asked to zoom in, returns to its saved user state. With
  // no saved state it stays as it is.
  if (inStandard || inPartCode == 7 /* zoom in */) {
    if (!inWindow->hasUserState) return noErr;
    target = inWindow->userState;
  } else {
    // Zooming out saves the current content first, so a later zoom back can restore it.
    inWindow->userState = inWindow->content;
    inWindow->hasUserState = true;
  }
  // The ideal size passed in is only read, never written back.
  SetContent(inWindow, target);
  return noErr;
}
