// The desktop host: one GtkWindow per platform window, a drawing area into
// which the view tree draws through a y-down CGContext, GTK pointer and key
// input turned into Carbon events, and alerts as GTK message dialogs.
#include "GtkHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <unordered_map>
#include <vector>

#include "CFStringInternal.h"
#include "DesktopHost.h"
#include "EventTargetInternal.h"
#include "QuartzInternal.h"
#include "ViewInternal.h"
#include "WindowInternal.h"

namespace {

// Per-window record kept in gWindows and passed as the data pointer of every GTK signal the host
// connects. The vertical box stacks, from top to bottom, the optional menu bar, the toolbar strip
// and the overlay that holds the drawing area.
struct HostWindow {
  WindowRef window = nullptr;
  GtkWidget* top = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menuBar = nullptr;
  GtkWidget* strip = nullptr;  // the toolbar strip, shown while the window has one
  GtkWidget* area = nullptr;
  GtkWidget* overlay = nullptr;  // holds the area and, above it, the native child views' widgets
  GtkIMContext* im = nullptr;
  // A counter rather than a flag, so nested raises (OnVisibility calling ApplyBounds) stay
  // non-zero until the outermost one ends. OnBounds, OnOrder, OnFocusIn, OnAreaAllocate and
  // OnConfigure do nothing while it is non-zero, so GTK's echoes of the host's own changes are not
  // fed back into the platform.
  int syncing = 0;  // the host is applying the platform's state to GTK
  // Set and cleared only by OnVisibility. OnOrder, OnConfigure, ParentForDialog and
  // GtkHostActiveWidget ignore a window whose flag is false.
  bool shown = false;
  bool popup = false;  // a GTK pop-up: the window never takes the focus
};

// Makes GtkHostStart do its setup once; later calls return true at once.
bool gRunning = false;
// Owns the HostWindow records. OnDisposed erases an entry before the record itself is deleted on
// idle.
std::unordered_map<WindowRef, HostWindow*> gWindows;

// Null for a window never created here or already disposed, so every hook and public accessor
// checks the result before using it.
HostWindow* Find(WindowRef w) {
  auto it = gWindows.find(w);
  return it == gWindows.end() ? nullptr : it->second;
}

// One of the widgets the host made for the window, or null for a window it has not.
GtkWidget* WidgetOf(WindowRef w, GtkWidget* HostWindow::*part) {
  HostWindow* hw = Find(w);
  return hw ? hw->*part : nullptr;
}

// Window positions are known on X11 only; elsewhere windows stay local.
bool IsX11() {
  // Checks the GObject type name of the default display. Without a display this is false, and
  // positions are then not synced.
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(display), "GdkX11Display") == 0;
}

// The content rectangle in global coordinates. It stays all-zero if GetWindowBounds fails, because
// r is value-initialised.
Rect ContentOf(WindowRef w) {
  Rect r{};
  GetWindowBounds(w, kWindowContentRgn, &r);
  return r;
}

// The bar's natural height. It is 0 when there is no bar or it is hidden, so the geometry sums add
// nothing for it.
int MenuBarHeight(HostWindow* hw) {
  if (hw->menuBar == nullptr || !gtk_widget_get_visible(hw->menuBar)) return 0;
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(hw->menuBar, &minimum, &natural);
  return natural;
}

// After OnDisposed has cleared hw->window this gives 0, so late geometry calls see no strip.
int StripHeight(HostWindow* hw) { return hw->window ? WindowToolbarStripHeight(hw->window) : 0; }

// Windows of these classes are not selected on a click or on focus-in, and they receive no
// focus-acquired event.
bool Floats(WindowRef w) {
  WindowClass c = 0;
  GetWindowClass(w, &c);
  return c == kFloatingWindowClass || c == kUtilityWindowClass || c == kToolbarWindowClass ||
         c == kHelpWindowClass || c == kOverlayWindowClass;
}

// --- Platform state -> GTK --------------------------------------------------------

GdkWindowTypeHint HintOf(WindowClass c) {
  // Dialog-like classes map to the dialog hint, palettes to the utility hint and help windows to
  // the tooltip hint. Any class not listed falls through to a normal window.
  switch (c) {
    case kAlertWindowClass: case kModalWindowClass: case kMovableModalWindowClass: case kMovableAlertWindowClass:
    case kSheetWindowClass: case kSheetAlertWindowClass:
      return GDK_WINDOW_TYPE_HINT_DIALOG;
    case kFloatingWindowClass: case kUtilityWindowClass: case kToolbarWindowClass:
      return GDK_WINDOW_TYPE_HINT_UTILITY;
    case kHelpWindowClass: return GDK_WINDOW_TYPE_HINT_TOOLTIP;
  }
  return GDK_WINDOW_TYPE_HINT_NORMAL;
}


// The title is converted to UTF-8 and released. A modified window titled "Report" is shown as
// "*Report".
void ApplyTitle(HostWindow* hw) {
  CFStringRef title = nullptr;
  CopyWindowTitleAsCFString(hw->window, &title);
  std::string text = title ? GtkHostUTF8(title) : std::string();
  if (title) CFRelease(title);
  // The desktop's way of showing unsaved changes.
  if (IsWindowModified(hw->window)) text = "*" + text;
  gtk_window_set_title(GTK_WINDOW(hw->top), text.c_str());
}

// Turns the platform's content rectangle into GTK sizes. Width and height are clamped to at least
// 1, so an empty or inverted rectangle still gives a valid size.
void ApplyBounds(HostWindow* hw) {
  const Rect c = ContentOf(hw->window);
  const int width = std::max(1, c.right - c.left), height = std::max(1, c.bottom - c.top);
  WindowAttributes attributes = 0;
  GetWindowAttributes(hw->window, &attributes);
  // Raised before any size request, so the size-allocate and configure events these calls cause do
  // not call SizeWindow or MoveWindow back.
  ++hw->syncing;
  const bool resizable = (attributes & kWindowResizableAttribute) != 0;
  gtk_window_set_resizable(GTK_WINDOW(hw->top), resizable);
  if (resizable) {
    HISize minimum{0, 0}, maximum{0, 0};
    GetWindowResizeLimits(hw->window, &minimum, &maximum);
    // For a resizable window only the minimum becomes the area's size request, so the user can
    // make the window larger than the current content.
    gtk_widget_set_size_request(hw->area, std::max(1, int(minimum.width)), std::max(1, int(minimum.height)));
  } else {
    // A fixed-size window requests exactly the content size.
    gtk_widget_set_size_request(hw->area, width, height);
  }
  const int barHeight = MenuBarHeight(hw);
  const int strip = StripHeight(hw);
  // The strip always requests at least 1 pixel, but it is visible only while the platform reports
  // a strip height above 0.
  gtk_widget_set_size_request(hw->strip, -1, std::max(1, strip));
  gtk_widget_set_visible(hw->strip, strip > 0);
  // The toplevel also holds the bar and the strip above the content. Content 600x400 with a
  // 28-pixel bar and a 40-pixel strip gives a 600x468 window.
  gtk_window_resize(GTK_WINDOW(hw->top), width, height + barHeight + strip);
  if (IsX11()) {
    // The window's origin goes above the content by the bar and the strip, so the area lands at
    // c.top. With c.top 100, bar 28 and strip 40, the window moves to y 32.
    gtk_window_move(GTK_WINDOW(hw->top), c.left, c.top - barHeight - strip);
  } else if (hw->popup) {
    // Elsewhere a pop-up is placed against the window it belongs to, whose
    // content's origin is where global coordinates start.
    if (GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(hw->top))) {
      WindowRef owner = GtkHostWindowOf(GTK_WIDGET(parent));
      HostWindow* ph = owner ? Find(owner) : nullptr;
      const Rect pc = owner ? ContentOf(owner) : Rect{};
      const int above = ph ? MenuBarHeight(ph) + StripHeight(ph) : 0;
      // Placed relative to the owner's content, moved down past the owner's bar and strip. Pop-up
      // content at (300,250), owner content at (100,80) and an owner bar of 28 give (200,198).
      gtk_window_move(GTK_WINDOW(hw->top), c.left - pc.left, c.top - pc.top + above);
    }
  }
  --hw->syncing;
}

void OnCreated(WindowRef w);
void Unbuild(HostWindow* hw);

// Called when the platform disposes the window. It tears down the GTK side and defers freeing the
// record.
void OnDisposed(WindowRef w) {
  HostWindow* hw = Find(w);
  if (hw == nullptr) return;
  // Erasing first and clearing window means Find returns null and every handler returns early for
  // any signal emitted while Unbuild destroys the widgets.
  gWindows.erase(w);
  hw->window = nullptr;
  Unbuild(hw);
  // A handler of this very window may still be running: the record goes
  // once the loop is idle.
  g_idle_add(
      [](gpointer data) -> gboolean {
        delete static_cast<HostWindow*>(data);
        return G_SOURCE_REMOVE;
      },
      hw);
}

void OnVisibility(WindowRef w, bool visible) {
  HostWindow* hw = Find(w);
  if (hw == nullptr) return;
  ++hw->syncing;
  if (visible) {
    // A sheet stays with its parent and keeps it from input; a pop-up stays
    // with the window that is active as it shows.
    WindowRef parent = nullptr;
    // Non-null only for a sheet whose parent window has a host record.
    HostWindow* parentHost = GetSheetWindowParent(w, &parent) == noErr && parent ? Find(parent) : nullptr;
    HostWindow* owner = hw->popup ? Find(ActiveNonFloatingWindow()) : nullptr;
    // A pop-up becomes transient for the active non-floating window. ApplyBounds later reads this
    // to place the pop-up relative to it outside X11.
    if (hw->popup) gtk_window_set_transient_for(GTK_WINDOW(hw->top), owner ? GTK_WINDOW(owner->top) : nullptr);
    else gtk_window_set_transient_for(GTK_WINDOW(hw->top), parentHost ? GTK_WINDOW(parentHost->top) : nullptr);
    // Only sheets are modal.
    gtk_window_set_modal(GTK_WINDOW(hw->top), parentHost != nullptr);
    WindowClass windowClass = kDocumentWindowClass;
    GetWindowClass(w, &windowClass);  // a sheet may have changed class since
    // A type hint takes effect only before the window is mapped, so a window that is already
    // mapped keeps the hint it has.
    if (!gtk_widget_get_mapped(hw->top))
      gtk_window_set_type_hint(GTK_WINDOW(hw->top), hw->popup ? GDK_WINDOW_TYPE_HINT_COMBO : HintOf(windowClass));
    // Bounds are applied before showing, so the window first appears at its platform size and
    // place.
    ApplyBounds(hw);
    // show_all reveals every child except the strip, which has no_show_all set, so the strip's
    // visibility stays as ApplyBounds left it.
    gtk_widget_show_all(hw->top);
    hw->shown = true;
  } else {
    gtk_widget_hide(hw->top);
    hw->shown = false;
  }
  --hw->syncing;
}

// Skipped while syncing: platform bounds changed by OnAreaAllocate or OnConfigure already match
// GTK.
void OnBounds(WindowRef w) {
  HostWindow* hw = Find(w);
  if (hw && hw->syncing == 0) ApplyBounds(hw);
}

void OnTitle(WindowRef w) {
  if (HostWindow* hw = Find(w)) ApplyTitle(hw);
}

// Reflects a change in the platform's window order in GTK. Hidden windows and changes made while
// syncing are ignored.
void OnOrder(WindowRef w) {
  HostWindow* hw = Find(w);
  if (hw == nullptr || hw->syncing || !hw->shown) return;
  // A pop-up is raised but never presented: presenting gives the focus.
  if (hw->popup) {
    if (GdkWindow* gw = gtk_widget_get_window(hw->top)) gdk_window_raise(gw);
    return;
  }
  // Only the front window is raised; the window manager keeps the rest.
  if (FrontWindow() == w && !gtk_window_is_active(GTK_WINDOW(hw->top))) {
    ++hw->syncing;
    gtk_window_present(GTK_WINDOW(hw->top));
    --hw->syncing;
  }
}

// The whole drawing area is redrawn. The strip is redrawn only through DisplayInvalidate.
void OnInvalidated(WindowRef w) {
  if (HostWindow* hw = Find(w)) gtk_widget_queue_draw(hw->area);
}

// Synchronous redraw. The draw is queued, then pending updates are processed at once, so OnDraw
// has run by the time this returns.
void DisplayRender(WindowRef w) {
  HostWindow* hw = Find(w);
  if (hw == nullptr) return;
  gtk_widget_queue_draw(hw->area);
  if (GdkWindow* gw = gtk_widget_get_window(hw->area)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gw, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

// r is in content coordinates with y growing downward. Negative y lies in the toolbar strip above
// the content.
void DisplayInvalidate(WindowRef w, CGRect r) {
  HostWindow* hw = Find(w);
  if (hw == nullptr) return;
  // Above the content: the toolbar strip.
  if (r.origin.y < 0) {
    gtk_widget_queue_draw(hw->strip);
    if (r.origin.y + r.size.height <= 0) return;
    r.size.height += r.origin.y;
    r.origin.y = 0;
  }
  // Rounded outward so partially covered pixels repaint. x 10.4 with width 5.2 gives x 10 to x1
  // 16, a width of 6.
  const int x = int(std::floor(r.origin.x)), y = int(std::floor(r.origin.y));
  const int x1 = int(std::ceil(r.origin.x + r.size.width)), y1 = int(std::ceil(r.origin.y + r.size.height));
  // A zero-width or zero-height rectangle queues nothing.
  if (x1 <= x || y1 <= y) return;
  gtk_widget_queue_draw_area(hw->area, x, y, x1 - x, y1 - y);
}

// --- Drawing ------------------------------------------------------------------------

void DrawContent(WindowRef w, cairo_t* cr) {
  // The 16-bit colour channels are scaled to cairo's 0..1 range, so 65535 becomes 1.0. save and
  // restore keep this source colour out of the context handed to the view tree.
  const RGBColor bg = WindowContentColorOf(w);
  cairo_save(cr);
  cairo_set_source_rgb(cr, bg.red / 65535.0, bg.green / 65535.0, bg.blue / 65535.0);
  cairo_paint(cr);
  cairo_restore(cr);
  if (HIViewRef root = WindowRootView(w)) {
    if (CGContextRef context = QuartzCreateContextForCairo(cr, true)) {
      HIViewDrawInContext(root, context);
      CGContextRelease(context);
    }
  }
  // Runs after the root view has drawn into this cairo context, once per draw of the area.
  ViewClearInvalid(w);
}

// Draws the window's toolbar strip view into the strip widget. It returns FALSE so GTK's other
// draw handlers still run.
gboolean OnStripDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  // The liveness check covers the gap between a window's disposal and the idle deletion of its
  // record.
  HIViewRef strip = hw->window && WindowIsLive(hw->window) ? WindowToolbarStrip(hw->window) : nullptr;
  if (strip == nullptr) return FALSE;
  if (CGContextRef context = QuartzCreateContextForCairo(cr, true)) {
    HIViewDrawInContext(strip, context);
    CGContextRelease(context);
  }
  return FALSE;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->window && WindowIsLive(hw->window)) DrawContent(hw->window, cr);
  return FALSE;
}

// --- Pointer --------------------------------------------------------------------------

struct PointerState {
  bool buttonDown = false;
  bool tracking = false;
  WindowRef trackWindow = nullptr;
  std::deque<ViewTrackEvent> queue;
  // Click counting.
  guint lastButton = 0;
  guint32 lastTime = 0;
  double lastX = 0, lastY = 0;
  UInt32 clickCount = 0;
};
PointerState gPointer;

// GDK numbers the middle button 2 and the secondary button 3, so those two swap. Other buttons
// keep their number: 8 stays 8.
UInt16 MacButton(guint gdkButton) {
  switch (gdkButton) {
    case 1: return 1;  // primary
    case 3: return 2;  // secondary
    case 2: return 3;  // middle
  }
  return UInt16(gdkButton);
}

// With the defaults of 400 ms and 5 px, a press at t=1000 at (10,10) followed by one at t=1300 at
// (12,11) with the same button counts 2. A further press at t=1800 is 500 ms later and counts 1
// again.
UInt32 CountClick(const GdkEventButton* ev) {
  GtkSettings* settings = gtk_settings_get_default();
  gint interval = 400, distance = 5;
  if (settings) g_object_get(settings, "gtk-double-click-time", &interval, "gtk-double-click-distance", &distance, nullptr);
  // clickCount > 0 keeps the very first press from matching the zero-initialised last values.
  const bool again = gPointer.clickCount > 0 && ev->button == gPointer.lastButton &&
                     ev->time - gPointer.lastTime <= guint32(interval) &&
                     std::fabs(ev->x - gPointer.lastX) <= distance && std::fabs(ev->y - gPointer.lastY) <= distance;
  gPointer.clickCount = again ? gPointer.clickCount + 1 : 1;
  gPointer.lastButton = ev->button;
  gPointer.lastTime = ev->time;
  gPointer.lastX = ev->x;
  gPointer.lastY = ev->y;
  return gPointer.clickCount;
}

// The local point is relative to the content, and the global point adds the content origin:
// content at (100,80) and local (15,20) give global (115,100). Returns null if the event cannot be
// created; the caller releases it otherwise.
EventRef MouseEvent(EventKind kind, WindowRef w, double x, double y, UInt32 modifiers) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassMouse, kind, 0, kEventAttributeUserEvent, &e) != noErr) return nullptr;
  const Rect c = ContentOf(w);
  CGPoint local{x, y};
  CGPoint global{c.left + x, c.top + y};
  SetEventParameter(e, kEventParamWindowRef, typeWindowRef, sizeof w, &w);
  SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof local, &local);
  SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof global, &global);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  return e;
}

// The tracking loop's input: runs the main loop until the pointer moves or
// the button goes up.
bool TrackSource(WindowRef w, ViewTrackEvent* out) {
  // Each iteration dispatches GTK events, which may append to the queue, clear buttonDown or
  // dispose the window.
  while (gPointer.queue.empty() && gPointer.buttonDown && WindowIsLive(w) && Find(w) != nullptr)
    g_main_context_iteration(nullptr, TRUE);
  // False ends the track: the button went up or the window went away with nothing queued.
  if (gPointer.queue.empty()) return false;
  *out = gPointer.queue.front();
  gPointer.queue.pop_front();
  return true;
}

// Turns a GTK press into the click-modality announcement, window selection and a Carbon
// mouse-down. Unhandled clicks go to the view tree, which runs its tracking loop from here.
gboolean OnButtonPress(GtkWidget* area, GdkEventButton* ev, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  // GTK repeats a double click as its own event: the press before it counts.
  if (ev->type != GDK_BUTTON_PRESS || hw->window == nullptr || gPointer.tracking) return TRUE;
  WindowRef w = hw->window;
  // Focusing the area takes the keyboard from any native child widget, so NativeHasFocus turns
  // false.
  gtk_widget_grab_focus(area);
  {
    // Every click is announced to the window first (pop-up windows listen on
    // the application for clicks in other windows).
    EventRef modality = nullptr;
    if (CreateEvent(nullptr, kEventClassWindow, kEventWindowGetClickModality, 0, 0, &modality) == noErr) {
      SetEventParameter(modality, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
      SendEventToEventTarget(modality, GetWindowEventTarget(w));
      ReleaseEvent(modality);
    }
  }
  // Modality handlers may dispose the window, so liveness is checked again, and once more after
  // SelectWindow.
  if (!WindowIsLive(w)) return TRUE;
  // A non-floating window that is not active is selected before the mouse-down. Floating windows
  // are clicked without activating them.
  if (!Floats(w) && ActiveNonFloatingWindow() != w) SelectWindow(w);
  if (!WindowIsLive(w)) return TRUE;
  const UInt32 modifiers = GtkHostMacModifiers(ev->state);
  EventRef e = MouseEvent(kEventMouseDown, w, ev->x, ev->y, modifiers);
  if (e == nullptr) return TRUE;
  UInt16 button = MacButton(ev->button);
  UInt32 clicks = CountClick(ev);
  SetEventParameter(e, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
  SetEventParameter(e, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
  // Keeps the window alive across handlers that may close it. It is released at the end of this
  // function.
  RetainWindow(w);
  gPointer.buttonDown = true;
  // Drops stale track events left from an earlier track.
  gPointer.queue.clear();
  // A handler of the window or the application may take the click itself.
  OSStatus status = SendEventToEventTarget(e, GetWindowEventTarget(w));
  // Only clicks no handler took go to the view tree. tracking is set around the call so motion and
  // release events are queued, not dispatched.
  if (status == eventNotHandledErr && WindowIsLive(w)) {
    gPointer.tracking = true;
    gPointer.trackWindow = w;
    ViewHandleMouseDown(w, e);
    gPointer.tracking = false;
    gPointer.trackWindow = nullptr;
    gPointer.queue.clear();
  }
  ReleaseEvent(e);
  ReleaseWindow(w);
  return TRUE;
}

// Ends a press. During a track the release only becomes a queued event; otherwise a mouse-up is
// sent to the window.
gboolean OnButtonRelease(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  // Cleared first, even for a disposed window, so a TrackSource loop waiting on the button ends.
  gPointer.buttonDown = false;
  if (hw->window == nullptr) return TRUE;
  if (gPointer.tracking) {
    // The up flag is true. No Carbon mouse-up is sent for a tracked click; the tracking loop
    // consumes the release instead.
    gPointer.queue.push_back(ViewTrackEvent{true, CGPoint{ev->x, ev->y}, GtkHostMacModifiers(ev->state)});
    return TRUE;
  }
  if (EventRef e = MouseEvent(kEventMouseUp, hw->window, ev->x, ev->y, GtkHostMacModifiers(ev->state))) {
    UInt16 button = MacButton(ev->button);
    SetEventParameter(e, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
    SendEventToEventTarget(e, GetWindowEventTarget(hw->window));
    ReleaseEvent(e);
  }
  return TRUE;
}

// Pointer motion is queued for a running track, or otherwise reported to the view tree for hover
// handling.
gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->window == nullptr) return TRUE;
  const UInt32 modifiers = GtkHostMacModifiers(ev->state);
  if (gPointer.tracking) {
    gPointer.queue.push_back(ViewTrackEvent{false, CGPoint{ev->x, ev->y}, modifiers});
    return TRUE;
  }
  ViewHandlePointerMoved(hw->window, CGPoint{ev->x, ev->y}, modifiers);
  return TRUE;
}

// Reports a point far outside every view, so the view tree treats the pointer as gone. It returns
// FALSE so other handlers see the crossing.
gboolean OnLeave(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->window && !gPointer.tracking)
    ViewHandlePointerMoved(hw->window, CGPoint{-1e9, -1e9}, GtkHostMacModifiers(ev->state));
  return FALSE;
}

// Appends a synthetic release at the last queued point, or at a far-off point when none is queued.
// Modifiers are 0.
gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer) {
  // A lost grab ends a track where it is.
  if (gPointer.tracking) {
    CGPoint last = gPointer.queue.empty() ? CGPoint{-1e9, -1e9} : gPointer.queue.back().windowPoint;
    gPointer.queue.push_back(ViewTrackEvent{true, last, 0});
  }
  gPointer.buttonDown = false;
  return FALSE;
}

// Wheel input becomes one Carbon wheel event per axis, sent to the view under the pointer.
gboolean OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->window == nullptr) return TRUE;
  double dx = 0, dy = 0;
  switch (ev->direction) {
    // Discrete scrolls are one step, with up and left positive. Smooth deltas are negated to keep
    // the same sign: a delta_y of 2.6 becomes -2.6, which rounds to -3 steps.
    case GDK_SCROLL_UP: dy = 1; break;
    case GDK_SCROLL_DOWN: dy = -1; break;
    case GDK_SCROLL_LEFT: dx = 1; break;
    case GDK_SCROLL_RIGHT: dx = -1; break;
    case GDK_SCROLL_SMOOTH: dx = -ev->delta_x; dy = -ev->delta_y; break;
  }
  HIViewRef root = WindowRootView(hw->window);
  HIViewRef target = nullptr;
  HIPoint p{ev->x, ev->y};
  // Falls back to the root view when the hit test fails or hits nothing.
  if (root == nullptr || HIViewGetSubviewHit(root, &p, true, &target) != noErr || target == nullptr) target = root;
  if (target == nullptr) return TRUE;
  for (int axis = 0; axis < 2; ++axis) {
    const double delta = axis == 0 ? dx : dy;
    // Smooth deltas smaller than 0.5 round to 0 steps and send nothing for that axis.
    const SInt32 steps = SInt32(std::lround(delta));
    if (steps == 0) continue;
    EventRef e = MouseEvent(kEventMouseWheelMoved, hw->window, ev->x, ev->y, GtkHostMacModifiers(ev->state));
    if (e == nullptr) continue;
    UInt16 wheelAxis = axis == 0 ? 0 : 1;  // x, y
    SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof wheelAxis, &wheelAxis);
    SetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, sizeof steps, &steps);
    SendEventToEventTarget(e, GetControlEventTarget(target));
    ReleaseEvent(e);
  }
  return TRUE;
}

// --- Keys ---------------------------------------------------------------------------------

EventRef gKeyEvent = nullptr;  // the raw key the input method is working on

// Sends UTF-16 text to the user focus, with the raw key attached when one is given. A count of 0
// sends nothing.
void SendText(const UniChar* chars, size_t count, EventRef rawKey) {
  if (count == 0) return;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, 0, kEventAttributeUserEvent, &e) !=
      noErr)
    return;
  SetEventParameter(e, kEventParamTextInputSendText, typeUnicodeText, count * sizeof(UniChar), chars);
  if (rawKey) SetEventParameter(e, kEventParamTextInputSendKeyboardEvent, typeEventRef, sizeof rawKey, &rawKey);
  SendEventToEventTarget(e, GetUserFocusEventTarget());
  ReleaseEvent(e);
}

// UTF-8 from the input method becomes UTF-16 units: "é" is one unit, a character outside the BMP
// is two. Invalid UTF-8 gives null, and nothing is sent.
void OnCommit(GtkIMContext*, const gchar* text, gpointer) {
  if (text == nullptr) return;
  glong count = 0;
  gunichar2* units = g_utf8_to_utf16(text, -1, nullptr, &count, nullptr);
  if (units == nullptr) return;
  std::vector<UniChar> chars(units, units + count);
  g_free(units);
  SendText(chars.data(), chars.size(), gKeyEvent);
}

// The keyval of the physical key with no modifiers at group 0. Shift+1 on a US layout yields the
// keyval for "1", while ev->keyval is "!". It falls back to ev->keyval if the translation fails.
guint BaseKeyval(const GdkEventKey* ev) {
  guint base = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(ev->window));
  if (!gdk_keymap_translate_keyboard_state(keymap, ev->hardware_keycode, GdkModifierType(0), 0, &base, nullptr,
                                           nullptr, nullptr))
    base = ev->keyval;
  return base;
}

// The raw key event of a GTK key; a navigation key of this desktop arrives as
// the Mac gesture that means the same (outNavigation true).
EventRef KeyEvent(EventKind kind, const GdkEventKey* ev, GtkHostKey* outKey, bool* outNavigation = nullptr) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassKeyboard, kind, 0, kEventAttributeUserEvent, &e) != noErr) return nullptr;
  GtkHostKey key = GtkHostMapKey(ev->keyval, BaseKeyval(ev));
  UInt32 modifiers = GtkHostMacModifiers(ev->state);
  const bool navigation = GtkHostMapNavigation(ev->keyval, ev->state, &key, &modifiers);
  if (outNavigation) *outNavigation = navigation;
  UInt32 keyboard = 0;
  char charCode = char(key.charCode);
  SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof key.keyCode, &key.keyCode);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &charCode);
  if (key.unicode != 0) SetEventParameter(e, kEventParamKeyUnicodes, typeUnicodeText, sizeof key.unicode, &key.unicode);
  SetEventParameter(e, kEventParamKeyboardType, typeUInt32, sizeof keyboard, &keyboard);
  if (outKey) *outKey = key;
  return e;
}

// Modifier keys alone are passed back to GTK by both key handlers and never become Carbon events.
bool IsModifierKeyval(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: case GDK_KEY_Control_L: case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Meta_L: case GDK_KEY_Meta_R: case GDK_KEY_Super_L:
    case GDK_KEY_Super_R: case GDK_KEY_Caps_Lock: case GDK_KEY_ISO_Level3_Shift: case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
      return true;
  }
  return false;
}

// A native child view (a web view) has GTK's focus: keys are its own.
bool NativeHasFocus(HostWindow* hw) {
  GtkWidget* focus = hw->top ? gtk_window_get_focus(GTK_WINDOW(hw->top)) : nullptr;
  return focus != nullptr && focus != hw->area && hw->overlay != nullptr && gtk_widget_is_ancestor(focus, hw->overlay);
}

// Sends key equivalents to the menus first, then the raw key to the user focus, then text to the
// input method. It returns TRUE except for modifier keys, a disposed window, or a key a focused
// native child keeps.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* ev, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->window == nullptr) return FALSE;
  if (IsModifierKeyval(ev->keyval)) return FALSE;
  WindowRef w = hw->window;
  GtkHostKey key{};
  bool navigation = false;
  EventRef raw = KeyEvent(kEventRawKeyDown, ev, &key, &navigation);
  // Returns TRUE if the event cannot be created, so the key is swallowed.
  if (raw == nullptr) return TRUE;
  RetainWindow(w);
  EventLoopNoteUserActivity();
  // Key equivalents of the menu bar first, then the focus, then typing. A
  // native child view with the focus (a web view) types its keys itself.
  if (NativeHasFocus(hw)) {
    // Only menu equivalents are taken. Anything else returns FALSE so GTK delivers the key to the
    // native widget.
    const bool taken = MenuEvent(raw) != 0;
    ReleaseEvent(raw);
    ReleaseWindow(w);
    return taken ? TRUE : FALSE;
  }
  // MenuEvent returns non-zero when a menu item took the key, and then the focus never sees it.
  if (MenuEvent(raw) == 0 && WindowIsLive(w)) {
    OSStatus status = SendEventToEventTarget(raw, GetUserFocusEventTarget());
    const UInt32 modifiers = GtkHostMacModifiers(ev->state);
    if (status == eventNotHandledErr && navigation) {
      // A movement gesture is text input whatever its modifiers.
      SendText(&key.unicode, 1, raw);
    } else if (status == eventNotHandledErr && (modifiers & kGtkHostCmdKey) == 0) {
      // The outer key is saved and restored, so a key press handled in a nested loop during
      // filtering leaves it intact.
      EventRef saved = gKeyEvent;
      gKeyEvent = raw;
      // The window check skips the input method if handlers disposed the window. Command
      // combinations never reach this branch, so they are never typed.
      bool consumed = hw->window == w && hw->im && gtk_im_context_filter_keypress(hw->im, ev);
      gKeyEvent = saved;
      // Control characters and 0x7F are not committed by the input method, so they are sent as
      // text here when it did not consume the key.
      if (!consumed && key.unicode != 0 && (key.unicode < 0x20 || key.unicode == 0x7F)) SendText(&key.unicode, 1, raw);
    }
  }
  ReleaseEvent(raw);
  ReleaseWindow(w);
  return TRUE;
}

// The input method also sees releases. The raw key-up goes to the user focus whether or not the
// input method used it.
gboolean OnKeyRelease(GtkWidget*, GdkEventKey* ev, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->window == nullptr || IsModifierKeyval(ev->keyval) || NativeHasFocus(hw)) return FALSE;
  if (hw->im) gtk_im_context_filter_keypress(hw->im, ev);
  if (EventRef raw = KeyEvent(kEventRawKeyUp, ev, nullptr)) {
    SendEventToEventTarget(raw, GetUserFocusEventTarget());
    ReleaseEvent(raw);
  }
  return TRUE;
}

// --- Window life --------------------------------------------------------------------------

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  // The close box asks the window: its handlers decide, the record goes
  // through DisposeWindow and the disposed hook destroys the GtkWindow.
  if (hw->window && WindowIsLive(hw->window)) HIWindowClose(hw->window);
  // TRUE stops GTK from destroying the window itself; destruction comes only through the disposed
  // hook.
  return TRUE;
}

// GTK focus on this window selects it in the platform. syncing stops the order change this causes
// from presenting the window again.
gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->im) gtk_im_context_focus_in(hw->im);
  if (hw->window && hw->syncing == 0 && !Floats(hw->window) && ActiveNonFloatingWindow() != hw->window) {
    ++hw->syncing;
    SelectWindow(hw->window);
    --hw->syncing;
  }
  // The window has the keyboard again, also when it was the active one all
  // along (restored from the dock, back from another program).
  EventRef focused = nullptr;
  if (hw->window && WindowIsLive(hw->window) && !Floats(hw->window) &&
      CreateEvent(nullptr, kEventClassWindow, kEventWindowFocusAcquired, 0, 0, &focused) == noErr) {
    WindowRef w = hw->window;
    SetEventParameter(focused, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
    SendEventToEventTarget(focused, GetWindowEventTarget(w));
    ReleaseEvent(focused);
  }
  return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  // Tells the input method the window lost the keyboard; FALSE lets GTK's default handling run.
  if (hw->im) gtk_im_context_focus_out(hw->im);
  return FALSE;
}

// A size given by GTK, such as the user dragging the frame, becomes SizeWindow on the platform
// window. An unchanged size returns early.
void OnAreaAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->window == nullptr || hw->syncing || !WindowIsLive(hw->window)) return;
  const Rect c = ContentOf(hw->window);
  if (allocation->width == c.right - c.left && allocation->height == c.bottom - c.top) return;
  ++hw->syncing;
  SizeWindow(hw->window, short(allocation->width), short(allocation->height), true);
  --hw->syncing;
}

// On X11 only: a frame move becomes MoveWindow. It inverts ApplyBounds, so a window at y 32 with
// bar 28 and strip 40 has content top 100.
gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->window == nullptr || hw->syncing || !hw->shown || !IsX11()) return FALSE;
  gint x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(hw->top), &x, &y);
  const Rect c = ContentOf(hw->window);
  const int top = y + MenuBarHeight(hw) + StripHeight(hw);
  if (x != c.left || top != c.top) {
    ++hw->syncing;
    MoveWindow(hw->window, short(x), short(top), false);
    --hw->syncing;
  }
  return FALSE;
}

// The input method needs the area's GdkWindow, which exists only once the area is realised.
void OnAreaRealize(GtkWidget* area, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  if (hw->im) gtk_im_context_set_client_window(hw->im, gtk_widget_get_window(area));
}


// Pointer input on the toolbar strip is the window's, at negative y above
// the content.
template <typename Event, gboolean (*Handler)(GtkWidget*, Event*, gpointer)>
gboolean OnStripInput(GtkWidget*, Event* ev, gpointer data) {
  auto* hw = static_cast<HostWindow*>(data);
  Event moved = *ev;
  moved.y -= StripHeight(hw);
  return Handler(hw->area, &moved, data);
}

// The GTK side of a window: a pop-up for a window that never takes the focus
// (activation scope none), a toplevel otherwise.
void Build(HostWindow* hw) {
  WindowRef w = hw->window;
  WindowClass windowClass = kDocumentWindowClass;
  GetWindowClass(w, &windowClass);
  WindowAttributes attributes = 0;
  GetWindowAttributes(w, &attributes);
  WindowActivationScope scope = kWindowActivationScopeAll;
  GetWindowActivationScope(w, &scope);
  // The GTK window type follows from popup here and cannot change later; OnStyle rebuilds when it
  // must.
  hw->popup = scope == kWindowActivationScopeNone;
  hw->top = gtk_window_new(hw->popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  // The host holds its own reference, dropped by Unbuild after the window is destroyed.
  g_object_ref_sink(hw->top);
  // Positions are those of the window itself, not of the frame the window
  // manager puts around it: global coordinates (a pop-up under a word, a
  // menu at the mouse) are the content's screen position plus local ones.
  gtk_window_set_gravity(GTK_WINDOW(hw->top), GDK_GRAVITY_STATIC);
  gtk_window_set_type_hint(GTK_WINDOW(hw->top), HintOf(windowClass));
  if (attributes & kWindowNoTitleBarAttribute) gtk_window_set_decorated(GTK_WINDOW(hw->top), FALSE);
  // Document windows always keep the close button; other classes keep it only with the close box
  // attribute.
  if (!(attributes & kWindowCloseBoxAttribute) && windowClass != kDocumentWindowClass)
    gtk_window_set_deletable(GTK_WINDOW(hw->top), FALSE);
  hw->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(hw->top), hw->box);
  // Only the program's main windows (those listed in the Window menu) carry the menu bar: dialogs,
  // utility windows and About do not.
  if (windowClass == kDocumentWindowClass && (attributes & kWindowInWindowMenuAttribute)) {
    hw->menuBar = GtkHostBuildMenuBar();
    gtk_box_pack_start(GTK_BOX(hw->box), hw->menuBar, FALSE, FALSE, 0);
  }
  hw->strip = gtk_drawing_area_new();
  // Keeps OnVisibility's show_all from showing the strip; ApplyBounds alone decides.
  gtk_widget_set_no_show_all(hw->strip, TRUE);
  gtk_widget_add_events(hw->strip, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_box_pack_start(GTK_BOX(hw->box), hw->strip, FALSE, FALSE, 0);
  g_signal_connect(hw->strip, "draw", G_CALLBACK(OnStripDraw), hw);
  g_signal_connect(hw->strip, "button-press-event", G_CALLBACK((OnStripInput<GdkEventButton, OnButtonPress>)), hw);
  g_signal_connect(hw->strip, "button-release-event", G_CALLBACK((OnStripInput<GdkEventButton, OnButtonRelease>)), hw);
  g_signal_connect(hw->strip, "motion-notify-event", G_CALLBACK((OnStripInput<GdkEventMotion, OnMotion>)), hw);
  hw->area = gtk_drawing_area_new();
  // Needed for the gtk_widget_grab_focus in OnButtonPress to take effect.
  gtk_widget_set_can_focus(hw->area, TRUE);
  gtk_widget_add_events(hw->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                      GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_KEY_RELEASE_MASK);
  hw->overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(hw->overlay), hw->area);
  gtk_box_pack_start(GTK_BOX(hw->box), hw->overlay, TRUE, TRUE, 0);
  GtkHostNativeAttachOverlay(hw->overlay);
  hw->im = gtk_im_multicontext_new();
  g_signal_connect(hw->im, "commit", G_CALLBACK(OnCommit), hw);
  g_signal_connect(hw->area, "draw", G_CALLBACK(OnDraw), hw);
  g_signal_connect(hw->area, "button-press-event", G_CALLBACK(OnButtonPress), hw);
  g_signal_connect(hw->area, "button-release-event", G_CALLBACK(OnButtonRelease), hw);
  g_signal_connect(hw->area, "motion-notify-event", G_CALLBACK(OnMotion), hw);
  g_signal_connect(hw->area, "leave-notify-event", G_CALLBACK(OnLeave), hw);
  g_signal_connect(hw->area, "grab-broken-event", G_CALLBACK(OnGrabBroken), hw);
  g_signal_connect(hw->area, "scroll-event", G_CALLBACK(OnScroll), hw);
  g_signal_connect(hw->area, "size-allocate", G_CALLBACK(OnAreaAllocate), hw);
  g_signal_connect(hw->area, "realize", G_CALLBACK(OnAreaRealize), hw);
  // Keys are connected on the toplevel, so they arrive whichever child has focus; NativeHasFocus
  // sorts them out.
  g_signal_connect(hw->top, "key-press-event", G_CALLBACK(OnKeyPress), hw);
  g_signal_connect(hw->top, "key-release-event", G_CALLBACK(OnKeyRelease), hw);
  g_signal_connect(hw->top, "delete-event", G_CALLBACK(OnDelete), hw);
  g_signal_connect(hw->top, "focus-in-event", G_CALLBACK(OnFocusIn), hw);
  g_signal_connect(hw->top, "focus-out-event", G_CALLBACK(OnFocusOut), hw);
  g_signal_connect(hw->top, "configure-event", G_CALLBACK(OnConfigure), hw);
  GtkHostDragAttach(hw->area);
  GtkHostHelpAttach(hw->area);
  CGFloat alpha = 1;
  GetWindowAlpha(w, &alpha);
  gtk_widget_set_opacity(hw->top, alpha);
  ApplyTitle(hw);
  // ApplyBounds needs the area and the strip, so it runs only after both exist.
  ApplyBounds(hw);
  GtkHostNativeChanged(w);
}

// Frees the input method, detaches the native widgets, then destroys the window and drops the
// host's reference. Clearing the pointers makes WidgetOf return null until Build runs again.
void Unbuild(HostWindow* hw) {
  if (hw->im) {
    gtk_im_context_set_client_window(hw->im, nullptr);
    g_object_unref(hw->im);
    hw->im = nullptr;
  }
  // The native views' widgets outlive this GtkWindow (a rebuilt window gets them back).
  GtkHostNativeDetachAll(hw->overlay, hw->area);
  gtk_widget_destroy(hw->top);
  g_object_unref(hw->top);
  hw->top = hw->box = hw->menuBar = hw->strip = hw->area = hw->overlay = nullptr;
}

// Registers the record before Build, so Find succeeds for any hook Build triggers.
void OnCreated(WindowRef w) {
  auto* hw = new HostWindow;
  hw->window = w;
  gWindows[w] = hw;
  Build(hw);
}

// A window that stops or starts taking the focus is shown by a GtkWindow of
// the other type (the type is fixed when GTK makes it); opacity follows.
void OnStyle(WindowRef w) {
  HostWindow* hw = Find(w);
  if (hw == nullptr) return;
  WindowActivationScope scope = kWindowActivationScopeAll;
  GetWindowActivationScope(w, &scope);
  const bool popup = scope == kWindowActivationScopeNone;
  if (popup != hw->popup) {
    const bool shown = hw->shown;
    if (shown) OnVisibility(w, false);
    Unbuild(hw);
    Build(hw);
    if (shown) OnVisibility(w, true);
  }
  CGFloat alpha = 1;
  GetWindowAlpha(w, &alpha);
  gtk_widget_set_opacity(hw->top, alpha);
}

// --- Alerts ---------------------------------------------------------------------------------

GtkWindow* ParentForDialog() {
  WindowRef w = ActiveNonFloatingWindow();
  HostWindow* hw = w ? Find(w) : nullptr;
  return hw && hw->shown ? GTK_WINDOW(hw->top) : nullptr;
}

// An explanation of many lines (the files of a failed upload, one a line)
// would make the alert taller than the screen, its buttons out of reach.
bool LongText(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n') >= 8 || text.size() > 1200;
}

// The explanation in a list that scrolls: at most the height the screen
// leaves once the alert's title, message and buttons are in; selectable, so
// that it can be copied.
void AddScrollingText(GtkWidget* dialog, const std::string& text) {
  // A 1040-pixel work area leaves 720 for the list; the room is never below 120, and is 400
  // without a monitor.
  int room = 400;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
  if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) {
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    room = std::max(120, work.height - 320);
  }
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 100);
  gtk_widget_set_margin_start(label, 6);
  gtk_widget_set_margin_end(label, 6);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  // Wide enough for a path and its reason on a line or two; as tall as its lines need, up to the room.
  const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
  gtk_widget_set_size_request(scroller, 640, std::min(room, 24 + lines * 22));
  gtk_container_add(GTK_CONTAINER(scroller), label);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  gtk_widget_show_all(scroller);
}

// Runs a modal GTK message dialog for the request and returns the chosen button's constant. Escape
// and the close box map to cancel or default rules.
SInt16 PresentAlert(const AlertRequest& request) {
  GtkMessageType type = GTK_MESSAGE_OTHER;
  switch (request.kind) {
    case kAlertStopAlert: type = GTK_MESSAGE_ERROR; break;
    case kAlertNoteAlert: type = GTK_MESSAGE_INFO; break;
    case kAlertCautionAlert: type = GTK_MESSAGE_WARNING; break;
  }
  GtkWidget* dialog = gtk_message_dialog_new(ParentForDialog(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             request.error.c_str());
  if (LongText(request.explanation))
    AddScrollingText(dialog, request.explanation);
  else if (!request.explanation.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.explanation.c_str());
  // The desktop's order: help, other, cancel, then the default at the end.
  if (request.helpButton) gtk_dialog_add_button(GTK_DIALOG(dialog), "Help", kAlertStdAlertHelpButton);
  if (!request.otherText.empty())
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.otherText.c_str(), kAlertStdAlertOtherButton);
  if (!request.cancelText.empty())
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancelText.c_str(), kAlertStdAlertCancelButton);
  if (!request.okText.empty()) gtk_dialog_add_button(GTK_DIALOG(dialog), request.okText.c_str(), kAlertStdAlertOKButton);
  // Used only when the request names no default: OK when there is OK text, else cancel, else
  // other, else OK.
  SInt16 fallback = request.okText.empty() ? SInt16(0) : SInt16(kAlertStdAlertOKButton);
  if (fallback == 0) fallback = !request.cancelText.empty() ? kAlertStdAlertCancelButton
                                : !request.otherText.empty() ? kAlertStdAlertOtherButton
                                                               : kAlertStdAlertOKButton;
  // The default is set only when a button with that response was added.
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), request.defaultButton)) {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), request.defaultButton);
    // The focus on the default button, not in a selectable list (Return answers it).
    if (LongText(request.explanation)) gtk_widget_grab_focus(button);
  }
  // Blocks in GTK's own nested loop until a response arrives.
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response >= kAlertStdAlertOKButton && response <= kAlertStdAlertHelpButton) return SInt16(response);
  // Escape or the close box: the cancel button when there is one.
  if (request.cancelButton != 0) return request.cancelButton;
  if (!request.cancelText.empty()) return kAlertStdAlertCancelButton;
  return request.defaultButton != 0 ? request.defaultButton : fallback;
}

void Beep() { gdk_display_beep(gdk_display_get_default()); }

// Uses the primary monitor, or the first one. Coordinates are clamped to SInt16 and laid out top,
// left, bottom, right. A 1080-pixel screen with its work area starting at y 32 reports a 32-pixel
// menu bar.
void SetScreen() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  auto clamp = [](int v) { return SInt16(std::max(-32768, std::min(32767, v))); };
  Rect screen{clamp(geometry.y), clamp(geometry.x), clamp(geometry.y + geometry.height),
              clamp(geometry.x + geometry.width)};
  // What the desktop's panels take at the top stands for the menu bar.
  WindowSetScreenBounds(screen, clamp(std::max(0, work.y - geometry.y)));
}

}  // namespace

std::string GtkHostUTF8(CFStringRef string) { return __CFStringGetCStringUTF8(string); }

void GtkHostTrackingStart();  // GtkHostTracking.cpp: pointer tracking and cursors

// Returns false when GTK cannot initialise, for example with no display. The hooks are static, so
// the pointer handed to WindowSetHostHooks stays valid.
bool GtkHostStart(int* argc, char*** argv) {
  if (gRunning) return true;
  if (!gtk_init_check(argc, argv)) return false;
  gRunning = true;
  SetScreen();
  static const WindowHostHooks hooks = {OnCreated, OnDisposed, OnVisibility, OnBounds, OnTitle, OnOrder,
                                         OnInvalidated, OnStyle};
  WindowSetHostHooks(&hooks);
  ViewSetWindowDisplay(ViewWindowDisplay{DisplayRender, DisplayInvalidate});
  ViewSetTrackEventSource(TrackSource);
  DesktopHostSetAlertPresenter(PresentAlert);
  DesktopHostSetBeepPresenter(Beep);
  GtkHostMenusStart();
  GtkHostClipboardStart();
  GtkHostDragStart();
  GtkHostHelpStart();
  GtkHostTrackingStart();
  GtkHostNavigationStart();
  GtkHostColorStart();
  GtkHostNativeStart();
  GtkHostFontStart();
  return true;
}

// Ends a running track from outside the pointer handlers, the same way a broken grab does.
void GtkHostEndPointerTrack() {
  if (gPointer.tracking) {
    CGPoint last = gPointer.queue.empty() ? CGPoint{-1e9, -1e9} : gPointer.queue.back().windowPoint;
    gPointer.queue.push_back(ViewTrackEvent{true, last, 0});
  }
  gPointer.buttonDown = false;
}

bool GtkHostIsRunning() { return gRunning; }

GtkWidget* GtkHostWindowWidget(WindowRef window) { return WidgetOf(window, &HostWindow::top); }

GtkWidget* GtkHostOverlayWidget(WindowRef window) { return WidgetOf(window, &HostWindow::overlay); }

GtkWidget* GtkHostContentWidget(WindowRef window) { return WidgetOf(window, &HostWindow::area); }

GtkWidget* GtkHostToolbarWidget(WindowRef window) { return WidgetOf(window, &HostWindow::strip); }

GtkWidget* GtkHostMenuBarWidget(WindowRef window) { return WidgetOf(window, &HostWindow::menuBar); }

// Linear search of all records by toplevel widget; null for widgets that are not host windows.
WindowRef GtkHostWindowOf(GtkWidget* toplevel) {
  for (auto& [w, hw] : gWindows)
    if (hw->top == toplevel) return w;
  return nullptr;
}

// Refills every menu bar. Bounds are reapplied only where the bar's visibility changed, since the
// bar's height counts in the toplevel's size.
void GtkHostRefreshMenuBars() {
  std::vector<HostWindow*> windows;
  for (auto& [w, hw] : gWindows)
    if (hw->menuBar) windows.push_back(hw);
  for (HostWindow* hw : windows) {
    const bool had = gtk_widget_get_visible(hw->menuBar);
    GtkHostFillMenuBar(hw->menuBar);
    if (had != bool(gtk_widget_get_visible(hw->menuBar))) ApplyBounds(hw);
  }
}

// The active non-floating window, else the front window. Null, with a null window out, when that
// window is not shown.
GtkWidget* GtkHostActiveWidget(WindowRef* outWindow) {
  WindowRef w = ActiveNonFloatingWindow();
  if (w == nullptr) w = FrontWindow();
  HostWindow* hw = w ? Find(w) : nullptr;
  if (outWindow) *outWindow = hw && hw->shown ? w : nullptr;
  return hw && hw->shown ? hw->area : nullptr;
}

// Draws the whole box (menu bar, strip and content) into an ARGB surface and writes a PNG. Returns
// paramErr for an unknown window, an empty path, or an unrealised or empty box; memFullErr if the
// surface fails; ioErr if the write fails.
OSStatus GtkHostWriteScreenshot(WindowRef window, const std::string& path) {
  HostWindow* hw = Find(window);
  if (hw == nullptr || path.empty()) return paramErr;
  GtkAllocation box{};
  gtk_widget_get_allocation(hw->box, &box);
  if (!gtk_widget_get_realized(hw->box) || box.width <= 0 || box.height <= 0) return paramErr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width, box.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return memFullErr;
  }
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(hw->box, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const cairo_status_t written = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return written == CAIRO_STATUS_SUCCESS ? noErr : OSStatus(ioErr);
}
