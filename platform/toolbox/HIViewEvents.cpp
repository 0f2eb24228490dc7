// HIView events: the standard handler of every view, hit testing, the click
// sequence (click, track, hit, command), system tracking, keyboard focus,
// tracking areas, invalidation and the display hooks of the hosts.
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "HIView.h"
#include "HIViewClassHandler.h"
#include "HIViewRecord.h"
#include "KeyboardAccess.h"
#include "NativeViewInternal.h"
#include "ViewInternal.h"
#include "WindowInternal.h"
#include "WindowsRecord.h"

namespace {

// Modifier bit tested by HIViewAdvanceFocus: when set, the focus moves backward.
// ReverseKeyboardFocus passes exactly this bit.
constexpr UInt32 kShiftKeyBit = 1 << 9;
// Modifier bit that, like a press of button 2, turns a mouse-down in ViewHandleMouseDown into a
// contextual-menu click before any ordinary click.
constexpr UInt32 kControlKeyBit = 1 << 12;

// Half-open test: the left and top edges are inside, the right and bottom edges are not. For a
// rect at (0,0) of size 10x10, (0,0) is inside and (10,5) is outside. A zero-width or zero-height
// rect contains no point.
bool Contains(const CGRect& r, CGPoint p) {
  return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
         p.y < r.origin.y + r.size.height;
}

// The view's rect in its own coordinates: the origin is boundsOrigin and the size is the frame's
// size. Points converted by ViewFromRoot are compared in this same space.
CGRect BoundsOf(__CView* view) { return CGRect{view->boundsOrigin, view->frame.size}; }

// A view counts as shown only when it and every ancestor up to the top are visible. One hidden
// parent hides the whole branch.
bool EffectiveVisible(__CView* view) {
  for (auto* v = view; v; v = v->parent)
    if (!v->visible) return false;
  return true;
}

// Reads the view an event is aimed at. The ref stays null when the event carries no direct object.
__CView* DirectObject(EventRef event) {
  HIViewRef ref = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof ref, nullptr, &ref);
  return ViewOf(ref);
}

// The part of the view at a point in its own coordinates, asked through
// kEventControlHitTest so that view classes answer parts of their own.
ControlPartCode HitTest(__CView* view, CGPoint p) {
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlHitTest, view);
  SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof p, &p);
  // When no handler answers the hit test, the part stays kControlNoPart.
  ControlPartCode part = kControlNoPart;
  if (ViewSendEvent(view, e, true) == noErr)
    GetEventParameter(e, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  ReleaseEvent(e);
  return part;
}

// --- Focus ---------------------------------------------------------------------

struct FocusRecord {
  // The focused view of one focus tree. A record whose view is null counts as no focus at all.
  __CView* view = nullptr;
  // The part the view answered with in kEventControlSetFocusPart, so it may differ from the part
  // asked for.
  ControlPartCode part = kControlFocusNoPart;
};

// Maps the top of each focus tree (see FocusTop) to its record. The map is allocated once and
// never freed.
std::unordered_map<__CView*, FocusRecord>& Focus() {
  static auto* focus = new std::unordered_map<__CView*, FocusRecord>();
  return *focus;
}

// The tree whose focus record a view shares: a toolbar strip's views share
// their window's.
__CView* FocusTop(__CView* view) {
  __CView* top = ViewTop(view);
  // A strip is redirected only when it belongs to a window that has a root; otherwise the strip is
  // a focus tree of its own.
  if (top->isStripRoot && top->window != nullptr)
    if (HIViewRef root = HIViewGetRoot(top->window)) return ViewOf(root);
  return top;
}

// Returns a pointer into the map entry, so callers must not keep it after that entry is erased (as
// LoseFocus and FocusOn do).
FocusRecord* FocusOf(__CView* view) {
  auto it = Focus().find(FocusTop(view));
  if (it == Focus().end() || it->second.view == nullptr) return nullptr;
  return &it->second;
}

// Sends kEventControlSetFocusPart; answers the part the view took, or
// kControlFocusNoPart when it refused or gave the focus up.
ControlPartCode AskFocus(__CView* view, ControlPartCode part, bool* handled) {
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlSetFocusPart, view);
  SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
  OSStatus status = ViewSendEvent(view, e, true);
  ControlPartCode result = kControlFocusNoPart;
  if (status == noErr)
    GetEventParameter(e, kEventParamControlPart, typeControlPartCode, nullptr, sizeof result, nullptr, &result);
  ReleaseEvent(e);
  // The caller learns whether any handler answered at all. FocusOn uses this to tell a refusal
  // (errCouldntSetFocus) from a view that does not support focus (errControlDoesntSupportFocus).
  if (handled) *handled = status == noErr;
  // A failed send yields kControlFocusNoPart even if the parameter was already written.
  return status == noErr ? result : ControlPartCode(kControlFocusNoPart);
}

// Drops the focus of one tree and tells the old view. If the view was disposed, only the record
// goes.
void LoseFocus(__CView* top) {
  auto it = Focus().find(top);
  if (it == Focus().end() || it->second.view == nullptr) return;
  __CView* old = it->second.view;
  // The record is erased before the old view hears kControlFocusNoPart. During that event, FocusOf
  // and GetFocusPart already report no focus.
  Focus().erase(it);
  if (ViewIsLive(reinterpret_cast<HIViewRef>(old))) {
    AskFocus(old, kControlFocusNoPart, nullptr);
    ViewInvalidate(old);
  }
}

// The text of a field the focus left is accepted once the move is over, so
// that what the acceptance does (a handler may move the focus or close the
// pane) cannot pull the views of the move away under it.
class CommitWhenDone {
 public:
  CommitWhenDone() = default;
  CommitWhenDone(const CommitWhenDone&) = delete;
  CommitWhenDone& operator=(const CommitWhenDone&) = delete;
  // Commits the kept view's text, then releases the retain taken in Take.
  ~CommitWhenDone() {
    if (view_ == nullptr) return;
    ControlKindCommitText(view_);
    CFRelease(reinterpret_cast<HIViewRef>(view_));
  }
  // Only the first non-null view is kept; later calls are ignored. The retain keeps that view
  // alive until the destructor runs, even if the move disposes it.
  void Take(__CView* view) {
    if (view_ != nullptr || view == nullptr) return;
    view_ = view;
    CFRetain(reinterpret_cast<HIViewRef>(view));
  }

 private:
  __CView* view_ = nullptr;
};

OSStatus FocusOn(__CView* top, __CView* view, ControlPartCode part) {
  FocusRecord* current = FocusOf(top);
  // A next or previous request for the view that already holds the focus changes nothing here.
  // Stepping through parts is done by HIViewAdvanceFocus.
  if (current && current->view == view && (part == kControlFocusNextPart || part == kControlFocusPrevPart))
    return noErr;
  CommitWhenDone commit;
  // A different focused view loses the focus before the new one is asked. If the new view then
  // refuses, the tree is left with no focus, and the old text is still committed when the function
  // returns.
  if (current && current->view != view) {
    commit.Take(current->view);
    LoseFocus(top);
  }
  // A hidden or disabled target fails, and any earlier focus is already gone.
  if (!EffectiveVisible(view) || !HIViewIsEnabled(reinterpret_cast<HIViewRef>(view), nullptr))
    return errCouldntSetFocus;
  bool handled = false;
  ControlPartCode took = AskFocus(view, part, &handled);
  if (took == kControlFocusNoPart) {
    // Covers asking the already focused view for an explicit part: if it now refuses, its record
    // is removed.
    Focus().erase(top);
    return handled ? errCouldntSetFocus : errControlDoesntSupportFocus;
  }
  Focus()[top] = FocusRecord{view, took};
  ViewInvalidate(view);
  return noErr;
}

// Pre-order walk: the view itself first, then each child's subtree in list order. The result is
// never empty.
void Flatten(__CView* view, std::vector<__CView*>* out) {
  out->push_back(view);
  for (auto* child : view->children) Flatten(child, out);
}

// False when the view has no window or the window is no longer live.
bool KeyboardReachesAll(__CView* view) {
  WindowRef window = ViewWindow(view);
  return window != nullptr && WindowIsLive(window) && window->keyboardReachesAll;
}

// The views of the tree in reading order: sorted by their top, a view starts
// a new row when it begins below the bottom of every view of the row before;
// within a row from left to right (and top to bottom for views one above the
// other beside a tall one). A view holding others (a pane, a group box) takes
// its place by its top but does not stretch its row, which would otherwise
// take in everything inside it.
std::vector<__CView*> ReadingOrder(const std::vector<__CView*>& tree) {
  struct Placed {
    __CView* view;
    CGRect frame;  // in root coordinates
    bool holder;
    size_t row = 0;
  };
  std::vector<Placed> placed;
  for (__CView* v : tree) {
    // The view's top-left in root coordinates, so views of different parents can be compared.
    const CGPoint origin = ViewToRoot(v, v->boundsOrigin);
    placed.push_back(Placed{v, CGRect{origin, v->frame.size}, !v->children.empty()});
  }
  // A stable sort keeps views with equal tops in tree order.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.frame.origin.y < b.frame.origin.y; });
  CGFloat rowBottom = 0;
  size_t row = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const CGFloat top = placed[i].frame.origin.y;
    // A holder's bottom is its top. With a pane at top 0 and height 200, rowBottom becomes 0, so a
    // field at top 10 (10 >= 0) starts row 1 instead of joining the pane's row.
    const CGFloat bottom = placed[i].holder ? top : top + placed[i].frame.size.height;
    if (i == 0) {
      rowBottom = bottom;
    } else if (top >= rowBottom) {
      ++row;
      rowBottom = bottom;
    } else {
      rowBottom = std::max(rowBottom, bottom);
    }
    placed[i].row = row;
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.row != b.row) return a.row < b.row;
    // Within a row, left to right. Views sharing an x are then ordered top to bottom.
    if (a.frame.origin.x != b.frame.origin.x) return a.frame.origin.x < b.frame.origin.x;
    return a.frame.origin.y < b.frame.origin.y;
  });
  std::vector<__CView*> order;
  for (const Placed& p : placed) order.push_back(p.view);
  return order;
}

// A view counts as inside its own subtree. A null view is in no subtree.
bool InSubtree(__CView* view, __CView* root) {
  for (auto* v = view; v; v = v->parent)
    if (v == root) return true;
  return false;
}

// --- Tracking input ------------------------------------------------------------

std::deque<ViewTrackEvent>& TrackQueue() {
  // Events queued by ViewQueueTrackEvent for the default source. The queue is allocated once and
  // never freed.
  static auto* queue = new std::deque<ViewTrackEvent>();
  return *queue;
}

// The default tracking source. It pops queued events oldest first and ignores the window. An empty
// queue returns false, which SystemTrack treats as a release.
bool QueueSource(WindowRef, ViewTrackEvent* out) {
  if (TrackQueue().empty()) return false;
  *out = TrackQueue().front();
  TrackQueue().pop_front();
  return true;
}

// Replaced through ViewSetTrackEventSource; passing null there restores QueueSource.
ViewTrackEventSource gTrackSource = QueueSource;
// The host's hooks. Either member may be null, and it is then skipped.
ViewWindowDisplay gDisplay = {nullptr, nullptr};

// When any is false, rect holds nothing meaningful.
struct InvalidRecord {
  bool any = false;
  CGRect rect{};
};
// For each window, the union of everything invalidated since the last ViewClearInvalid.
std::unordered_map<WindowRef, InvalidRecord>& Invalid() {
  static auto* invalid = new std::unordered_map<WindowRef, InvalidRecord>();
  return *invalid;
}

bool IsIndicatorKind(__CView* view) {
  // Only these two kinds make their value follow the pointer during SystemTrack.
  return view->kind.kind == kControlKindSlider || view->kind.kind == kControlKindScrollBar;
}

// The value of a slider or scroll bar whose thumb is at the point.
SInt32 ValueAtPoint(__CView* view, CGPoint p) {
  const CGRect b = BoundsOf(view);
  // Orientation comes from the shape: a view at least as wide as it is tall counts as horizontal,
  // and a square counts as horizontal too.
  bool horizontal = b.size.width >= b.size.height;
  CGFloat length = horizontal ? b.size.width : b.size.height;
  CGFloat pos = horizontal ? p.x - b.origin.x : p.y - b.origin.y;
  // A zero-length view keeps its current value rather than dividing by zero.
  if (length <= 0) return view->value;
  // The position is clamped, so a point before the start gives minimum and a point past the end
  // gives maximum.
  double fraction = std::max(0.0, std::min(1.0, double(pos / length)));
  double range = double(view->maximum) - double(view->minimum);
  // Example: width 100, minimum 0, maximum 10, x at 26. The fraction is 0.26, and 0 + 2.6 + 0.5 =
  // 3.1 truncates to 3.
  return SInt32(view->minimum + fraction * range + 0.5);
}

// The system's tracking: follows the pointer until release, highlighting the
// part while the pointer is in it; answers the part released in, or 0.
ControlPartCode SystemTrack(__CView* view, ControlPartCode startPart, CGPoint startRootPoint, ControlActionUPP action) {
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  // The retain keeps the view's memory valid while the action and handlers run, since any of them
  // may dispose the view. ViewIsLive is checked after each step.
  CFRetain(ref);
  WindowRef window = ViewWindow(view);
  // Value-following applies only when the press began on the indicator of a slider or scroll bar.
  bool indicator = startPart == kControlIndicatorPart && IsIndicatorKind(view);
  HIViewSetHilite(ref, startPart);
  // The action runs once at the press, before any movement is read.
  if (action) action(ref, startPart);
  bool inside = true;
  CGPoint last = startRootPoint;
  // The guard caps tracking at a million events, so a source that never reports a release cannot
  // loop forever.
  for (int guard = 0; guard < 1000000; ++guard) {
    ViewTrackEvent ev{};
    // An exhausted source ends tracking with a release at the last known point. With an empty
    // default queue, the click releases at once where it started.
    if (!gTrackSource(window, &ev)) {
      ev.released = true;
      ev.windowPoint = last;
    }
    last = ev.windowPoint;
    if (!ViewIsLive(ref)) break;
    CGPoint p = ViewFromRoot(view, ev.windowPoint);
    if (indicator) {
      // The value follows the pointer even outside the view, and inside stays true. A release
      // anywhere therefore counts as a hit on the indicator.
      ViewSetValueInternal(view, ValueAtPoint(view, p));
      inside = true;
      if (action) action(ref, startPart);
    } else {
      // Otherwise the part is hit-tested at every event. Moving off the part removes the
      // highlight, and moving back restores it.
      inside = HitTest(view, p) == startPart;
      HIViewSetHilite(ref, inside ? startPart : ControlPartCode(kControlNoPart));
      // The action runs only while the pointer is in the part, and never for the release event
      // itself.
      if (inside && action && !ev.released) action(ref, startPart);
    }
    if (ev.released) break;
  }
  ControlPartCode result = kControlNoPart;
  // A disposed view is not touched again, and the result is kControlNoPart.
  if (ViewIsLive(ref)) {
    HIViewSetHilite(ref, kControlNoPart);
    result = inside ? startPart : ControlPartCode(kControlNoPart);
  }
  CFRelease(ref);
  return result;
}

// After a click ends in a part: the kind's own behaviour, the hit event
// (which climbs), and when nobody handled it, the control's command.
void FinishHit(__CView* view, ControlPartCode part, UInt32 modifiers) {
  // Each step may dispose the view, so it is retained and checked for life before the next step.
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  CFRetain(ref);
  ControlKindOnHit(view, part);
  if (ViewIsLive(ref)) {
    EventRef hit = ViewMakeEvent(kEventClassControl, kEventControlHit, view);
    SetEventParameter(hit, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
    SetEventParameter(hit, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    OSStatus status = ViewSendEvent(view, hit, false);
    ReleaseEvent(hit);
    // The command is sent only when no handler took the hit and the control has a nonzero command
    // ID.
    if (status == eventNotHandledErr && ViewIsLive(ref) && view->commandID != 0)
      ViewSendCommand(view, view->commandID);
  }
  CFRelease(ref);
}

// The standard answer to kEventControlClick: track, then hit.
ControlPartCode StandardClick(__CView* view, EventRef click, ControlActionUPP action, bool* tookClick) {
  *tookClick = false;
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  // A disabled or inactive view leaves tookClick false, so the click goes on unhandled.
  if (!HIViewIsEnabled(ref, nullptr) || !HIViewIsActive(ref, nullptr)) return kControlNoPart;
  CGPoint p{};
  GetEventParameter(click, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof p, nullptr, &p);
  UInt32 modifiers = 0;
  GetEventParameter(click, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  ControlPartCode part = HitTest(view, p);
  // A miss, a negative part, or a disabled or inactive part is not taken.
  if (part <= 0 || part == kControlDisabledPart || part == kControlInactivePart) return kControlNoPart;
  *tookClick = true;
  CFRetain(ref);
  EventRef track = ViewMakeEvent(kEventClassControl, kEventControlTrack, view);
  SetEventParameter(track, kEventParamMouseLocation, typeHIPoint, sizeof p, &p);
  SetEventParameter(track, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  SetEventParameter(track, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
  // An action given to HandleControlClick wins over the view's own action.
  if (action == nullptr) action = view->action;
  ControlActionUPP upp = action;
  SetEventParameter(track, kEventParamControlAction, typeControlActionUPP, sizeof upp, &upp);
  OSStatus status = ViewSendEvent(view, track, true);
  // When nobody handles kEventControlTrack, the kind's own tracking is tried first. SystemTrack
  // follows, fed the press point in root coordinates.
  if (status == eventNotHandledErr) {
    ControlPartCode own = kControlNoPart;
    if (ViewIsLive(ref) && ControlKindTrack(view, part, &own)) part = own;
    else if (ViewIsLive(ref)) part = SystemTrack(view, part, ViewToRoot(view, p), action);
  } else {
    // A handler that tracked may rewrite the part. Any status other than noErr means no part was
    // hit.
    GetEventParameter(track, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
    if (status != noErr) part = kControlNoPart;
  }
  ReleaseEvent(track);
  // Only a positive part on a live view leads to the hit and the command.
  if (part > 0 && ViewIsLive(ref)) FinishHit(view, part, modifiers);
  CFRelease(ref);
  return part;
}

// These carry HandleControlClick's action into the standard handler's click case, and the
// resulting part back out, because the click travels as an event. Being thread_local, they are per
// thread.
thread_local ControlActionUPP gClickAction = nullptr;
thread_local ControlPartCode gClickResult = kControlNoPart;

// Builds kEventControlClick with the point in the view's coordinates and in root coordinates.
// Returns the send status, which is noErr when some handler took the click.
OSStatus SendClick(__CView* view, CGPoint rootPoint, UInt32 modifiers, EventRef source) {
  EventRef click = ViewMakeEvent(kEventClassControl, kEventControlClick, view);
  if (source) {
    // Button and click count are copied from the source event when present. A parameter that
    // cannot be read is left out.
    for (EventParamName name : {kEventParamMouseButton, kEventParamClickCount}) {
      UInt8 buffer[16];
      ByteCount size = 0;
      EventParamType type = 0;
      if (GetEventParameter(source, name, typeWildCard, &type, sizeof buffer, &size, buffer) == noErr)
        SetEventParameter(click, name, type, size, buffer);
    }
  }
  CGPoint local = ViewFromRoot(view, rootPoint);
  SetEventParameter(click, kEventParamMouseLocation, typeHIPoint, sizeof local, &local);
  SetEventParameter(click, kEventParamWindowMouseLocation, typeHIPoint, sizeof rootPoint, &rootPoint);
  SetEventParameter(click, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  OSStatus status = ViewSendEvent(view, click, false);
  ReleaseEvent(click);
  return status;
}

}  // namespace

// ---------------------------------------------------------------------------
// The standard handler: the bottom of every view's stack.

OSStatus ViewStandardHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* view = static_cast<__CView*>(userData);
  EventClass cls = GetEventClass(event);
  EventKind kind = GetEventKind(event);
  if (cls == kEventClassHIObject && kind == kEventHIObjectInitialize) {
    HIRect bounds;
    // A missing bounds parameter still counts as handled; the frame is just left alone.
    if (GetEventParameter(event, kEventParamBounds, typeHIRect, nullptr, sizeof bounds, nullptr, &bounds) == noErr)
      HIViewSetFrame(reinterpret_cast<HIViewRef>(view), &bounds);
    return noErr;
  }
  if (cls == kEventClassTextInput || cls == kEventClassKeyboard ||
      (cls == kEventClassCommand && kind == kEventCommandProcess)) {
    FocusRecord* focus = FocusOf(view);
    // Text, keys and command processing reach the kind only when this view holds the focus of its
    // tree.
    if (focus == nullptr || focus->view != view) return eventNotHandledErr;
    return ControlKindHandleText(view, event) ? noErr : eventNotHandledErr;
  }
  if (cls != kEventClassControl) return eventNotHandledErr;
  // Events climbing from a subview are not this view's.
  if (DirectObject(event) != view) return eventNotHandledErr;
  switch (kind) {
    case kEventControlClick: {
      bool took = false;
      gClickResult = StandardClick(view, event, gClickAction, &took);
      return took ? noErr : eventNotHandledErr;
    }
    case kEventControlHitTest:
      // A point outside the bounds answers kControlNoPart without asking the kind.
      return HIViewAnswerHitTest(event, [view](CGPoint p) {
        return Contains(BoundsOf(view), p) ? ControlKindHitTest(view, p) : ControlPartCode(kControlNoPart);
      });
    case kEventControlSetFocusPart: {
      ControlPartCode part = kControlFocusNoPart;
      GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
      // A view answers focus requests when its kind takes focus, or when its kind takes keyboard
      // focus, the window lets the keyboard reach every control, and the part is not
      // kControlFocusNoPart. Otherwise the request goes unhandled, which AskFocus reads as
      // kControlFocusNoPart.
      if (!ControlKindTakesFocus(view) &&
          !(ControlKindTakesKeyboardFocus(view) && KeyboardReachesAll(view) && part != kControlFocusNoPart))
        return eventNotHandledErr;
      FocusRecord* focus = FocusOf(view);
      bool focused = focus && focus->view == view;
      ControlPartCode answer = part;
      // The one part such a view offers: the edit-text part for focus-taking kinds, the button
      // part otherwise.
      const ControlPartCode whole = ControlKindTakesFocus(view) ? kControlEditTextPart : kControlButtonPart;
      if (part == kControlFocusNextPart || part == kControlFocusPrevPart)
        answer = focused ? ControlPartCode(kControlFocusNoPart) : whole;
      SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof answer, &answer);
      return noErr;
    }
    case kEventControlGetFocusPart: {
      FocusRecord* focus = FocusOf(view);
      ControlPartCode part = focus && focus->view == view ? focus->part : ControlPartCode(kControlFocusNoPart);
      SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
      return noErr;
    }
    case kEventControlDraw: {
      CGContextRef context = nullptr;
      GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr, &context);
      // With no context in the event, drawing is left unhandled.
      return context && ControlKindDraw(view, context) ? noErr : eventNotHandledErr;
    }
    case kEventControlSetData:
    case kEventControlGetData: {
      ControlPartCode part = 0;
      ResType tag = 0;
      void* buffer = nullptr;
      SInt32 size = 0;
      GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
      GetEventParameter(event, kEventParamControlDataTag, typeEnumeration, nullptr, sizeof tag, nullptr, &tag);
      GetEventParameter(event, kEventParamControlDataBuffer, typePtr, nullptr, sizeof buffer, nullptr, &buffer);
      GetEventParameter(event, kEventParamControlDataBufferSize, typeSInt32, nullptr, sizeof size, nullptr, &size);
      // Setting returns the kind's status as is.
      if (kind == kEventControlSetData) return ControlKindSetData(view, part, tag, size, buffer);
      Size actual = 0;
      OSStatus status = ControlKindGetData(view, part, tag, size, buffer, &actual);
      // The actual size is written back only on success, so on failure the caller's size parameter
      // is unchanged.
      if (status == noErr) {
        SInt32 a = SInt32(actual);
        SetEventParameter(event, kEventParamControlDataBufferSize, typeSInt32, sizeof a, &a);
      }
      return status;
    }
    default:
      return eventNotHandledErr;
  }
}

// ---------------------------------------------------------------------------
// Commands

void ViewSendCommand(__CView* view, UInt32 commandID) {
  // The command is marked as coming from a control, with this view as its source.
  HICommandExtended command{};
  command.attributes = kHICommandFromControl;
  command.commandID = commandID;
  command.source.control = reinterpret_cast<ControlRef>(view);
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e);
  SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  // Sent so that it can climb from the view. Its result is not looked at.
  ViewSendEvent(view, e, false);
  ReleaseEvent(e);
}

// ---------------------------------------------------------------------------
// Hit testing and clicks

ControlPartCode TestControl(ControlRef theControl, Point testPoint) {
  __CView* view = ViewOf(theControl);
  if (!ViewIsLive(theControl)) return kControlNoPart;
  // The point is taken in root coordinates and converted to the view's own before hit testing.
  CGPoint p = ViewFromRoot(view, CGPoint{CGFloat(testPoint.h), CGFloat(testPoint.v)});
  return HitTest(view, p);
}

// Unlike TestControl, the point is already in the view's own coordinates.
OSStatus HIViewGetPartHit(HIViewRef inView, const HIPoint* inPoint, HIViewPartCode* outPart) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  if (inPoint == nullptr || outPart == nullptr) return paramErr;
  *outPart = HitTest(ViewOf(inView), *inPoint);
  return noErr;
}

static __CView* SubviewHit(__CView* view, CGPoint p, bool deep) {
  // Children are scanned from last to first, so where siblings overlap, the later one in the list
  // wins.
  for (auto it = view->children.rbegin(); it != view->children.rend(); ++it) {
    __CView* child = *it;
    // Hidden children and those that ignore clicks are skipped together with their whole subtrees.
    if (!child->visible || (child->features & kHIViewFeatureIgnoresClicks)) continue;
    // Example: a child framed at (10,20) with boundsOrigin (0,5) sees p = (15,30) as local point
    // (5,15).
    CGPoint local{p.x - child->frame.origin.x + child->boundsOrigin.x,
                  p.y - child->frame.origin.y + child->boundsOrigin.y};
    if (!Contains(BoundsOf(child), local)) continue;
    if (deep)
      if (__CView* sub = SubviewHit(child, local, true)) return sub;
    return child;
  }
  return nullptr;
}

OSStatus HIViewGetSubviewHit(HIViewRef inView, const HIPoint* inPoint, Boolean inDeep, HIViewRef* outView) {
  if (outView == nullptr || inPoint == nullptr) return paramErr;
  *outView = nullptr;
  if (!ViewIsLive(inView)) return errUnknownControl;
  *outView = reinterpret_cast<HIViewRef>(SubviewHit(ViewOf(inView), *inPoint, inDeep));
  return noErr;
}

OSStatus HIViewGetViewForMouseEvent(HIViewRef inView, EventRef inEvent, HIViewRef* outView) {
  if (outView == nullptr || inEvent == nullptr) return paramErr;
  *outView = nullptr;
  if (!ViewIsLive(inView)) return errUnknownControl;
  __CView* view = ViewOf(inView);
  CGPoint where{};
  if (GetEventParameter(inEvent, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr,
                        &where) != noErr)
    return eventParameterNotFoundErr;
  CGPoint local = ViewFromRoot(view, where);
  __CView* hit = SubviewHit(view, local, true);
  *outView = reinterpret_cast<HIViewRef>(hit ? hit : view);
  return noErr;
}

ControlRef FindControlUnderMouse(Point inWhere, WindowRef inWindow, ControlPartCode* outPart) {
  if (outPart) *outPart = kControlNoPart;
  HIViewRef root = HIViewGetRoot(inWindow);
  if (root == nullptr) return nullptr;
  CGPoint p{CGFloat(inWhere.h), CGFloat(inWhere.v)};
  // Only subviews can be returned, never the root. Null means nothing was hit.
  __CView* hit = SubviewHit(ViewOf(root), ViewFromRoot(ViewOf(root), p), true);
  // The part is asked only of a hit view, at the point in that view's coordinates.
  if (hit && outPart) *outPart = HitTest(hit, ViewFromRoot(hit, p));
  return reinterpret_cast<ControlRef>(hit);
}

OSStatus HIViewClick(HIViewRef inView, EventRef inEvent) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  if (inEvent == nullptr) return paramErr;
  __CView* view = ViewOf(inView);
  CGPoint where{};
  if (GetEventParameter(inEvent, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr,
                        &where) != noErr)
    return eventParameterNotFoundErr;
  UInt32 modifiers = 0;
  // Modifiers are optional and default to 0.
  GetEventParameter(inEvent, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  return SendClick(view, where, modifiers, inEvent);
}

ControlPartCode HandleControlClick(ControlRef inControl, Point inWhere, EventModifiers inModifiers,
                                  ControlActionUPP inAction) {
  if (!ViewIsLive(inControl)) return kControlNoPart;
  // The previous values are saved and restored, so a click started from inside an action proc does
  // not overwrite the outer click's action or result.
  ControlActionUPP savedAction = gClickAction;
  ControlPartCode savedResult = gClickResult;
  gClickAction = inAction;
  gClickResult = kControlNoPart;
  // There is no source event, so the click carries no button or click count.
  SendClick(ViewOf(inControl), CGPoint{CGFloat(inWhere.h), CGFloat(inWhere.v)}, inModifiers, nullptr);
  // This stays kControlNoPart when a handler above the standard one took the click.
  ControlPartCode result = gClickResult;
  gClickAction = savedAction;
  gClickResult = savedResult;
  return result;
}

ControlPartCode TrackControl(ControlRef theControl, Point startPoint, ControlActionUPP actionProc) {
  // Same path as HandleControlClick, with no modifiers.
  return HandleControlClick(theControl, startPoint, 0, actionProc);
}

OSStatus HIViewSimulateClick(HIViewRef inView, HIViewPartCode inPartToClick, UInt32 inModifiers,
                             ControlPartCode* outPartClicked) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  __CView* view = ViewOf(inView);
  EventRef simulate = ViewMakeEvent(kEventClassControl, kEventControlSimulateHit, view);
  SetEventParameter(simulate, kEventParamControlPart, typeControlPartCode, sizeof inPartToClick, &inPartToClick);
  SetEventParameter(simulate, kEventParamKeyModifiers, typeUInt32, sizeof inModifiers, &inModifiers);
  // kEventControlSimulateHit goes to this view only, and its status is ignored. Whatever it does,
  // the hit and command still follow.
  ViewSendEvent(view, simulate, true);
  ReleaseEvent(simulate);
  if (inPartToClick > 0 && ViewIsLive(inView)) FinishHit(view, inPartToClick, inModifiers);
  // Reports the part that was asked for, not one found by testing.
  if (outPartClicked) *outPartClicked = inPartToClick;
  return noErr;
}

bool ViewHandleMouseDown(WindowRef window, EventRef mouseDown) {
  HIViewRef rootRef = HIViewGetRoot(window);
  if (rootRef == nullptr || mouseDown == nullptr) return false;
  CGPoint where{};
  if (GetEventParameter(mouseDown, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr,
                        &where) != noErr)
    return false;
  // Above the content lies the toolbar strip.
  if (where.y < 0)
    if (HIViewRef strip = WindowToolbarStrip(window)) rootRef = strip;
  __CView* root = ViewOf(rootRef);
  UInt32 modifiers = 0;
  GetEventParameter(mouseDown, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  // A mouse-down without a button parameter counts as button 1.
  UInt16 button = 1;
  GetEventParameter(mouseDown, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr, &button);
  __CView* hit = SubviewHit(root, ViewFromRoot(root, where), true);
  // False lets the caller handle a press that hit no view.
  if (hit == nullptr) return false;
  HIViewRef ref = reinterpret_cast<HIViewRef>(hit);
  CFRetain(ref);
  bool took = false;
  // Button 2 or the control key offers a contextual-menu click first. If a handler takes it, no
  // ordinary click follows.
  if (button == 2 || (modifiers & kControlKeyBit)) {
    EventRef e = ViewMakeEvent(kEventClassControl, kEventControlContextualMenuClick, hit);
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
    CGPoint local = ViewFromRoot(hit, where);
    SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof local, &local);
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    took = ViewSendEvent(hit, e, false) == noErr;
    ReleaseEvent(e);
  }
  if (!took && ViewIsLive(ref)) {
    // Text-taking kinds and views with kHIViewFeatureGetsFocusOnClick take the focus before the
    // click. kControlFocusNextPart makes the standard handler answer with the view's whole part.
    if ((ControlKindTakesFocus(hit) || (hit->features & kHIViewFeatureGetsFocusOnClick)) &&
        HIViewIsEnabled(ref, nullptr)) {
      FocusRecord* focus = FocusOf(hit);
      if (focus == nullptr || focus->view != hit) FocusOn(FocusTop(hit), hit, kControlFocusNextPart);
    }
    // The focus change can commit text, and handlers may dispose the view, so its life is checked
    // again before the click.
    if (ViewIsLive(ref)) took = SendClick(hit, where, modifiers, mouseDown) == noErr;
  }
  CFRelease(ref);
  return took;
}

// Null restores the queue-backed default.
void ViewSetTrackEventSource(ViewTrackEventSource source) { gTrackSource = source ? source : QueueSource; }
void ViewQueueTrackEvent(const ViewTrackEvent& event) { TrackQueue().push_back(event); }
void ViewClearTrackEvents() { TrackQueue().clear(); }

// ---------------------------------------------------------------------------
// Focus

void ViewFocusForget(__CView* view) {
  __CView* top = FocusTop(view);
  auto it = Focus().find(top);
  if (it == Focus().end() || it->second.view == nullptr) return;
  if (!InSubtree(it->second.view, view)) return;
  LoseFocus(top);
}

OSErr SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart) {
  HIViewRef rootRef = HIViewGetRoot(inWindow);
  if (rootRef == nullptr) return errInvalidWindowRef;
  __CView* root = ViewOf(rootRef);
  NativeViewsTouched(inWindow);
  // A null control or kControlFocusNoPart clears the focus. The old view's text is committed when
  // the function returns.
  if (inPart == kControlFocusNoPart || inControl == nullptr) {
    CommitWhenDone commit;
    if (FocusRecord* current = FocusOf(root)) commit.Take(current->view);
    LoseFocus(root);
    return noErr;
  }
  // The control must be live and belong to this window's focus tree. Views of the toolbar strip
  // pass because FocusTop maps them to the window's root.
  if (!ViewIsLive(inControl) || FocusTop(ViewOf(inControl)) != root) return errUnknownControl;
  return OSErr(FocusOn(root, ViewOf(inControl), inPart));
}

OSErr GetKeyboardFocus(WindowRef inWindow, ControlRef* outControl) {
  if (outControl == nullptr) return paramErr;
  *outControl = nullptr;
  HIViewRef rootRef = HIViewGetRoot(inWindow);
  if (rootRef == nullptr) return errInvalidWindowRef;
  // The output stays null when the window has no focus.
  if (FocusRecord* focus = FocusOf(ViewOf(rootRef))) *outControl = reinterpret_cast<ControlRef>(focus->view);
  return noErr;
}

OSErr ClearKeyboardFocus(WindowRef inWindow) { return SetKeyboardFocus(inWindow, nullptr, kControlFocusNoPart); }

OSStatus HIViewAdvanceFocus(HIViewRef inRootForFocus, EventModifiers inModifiers) {
  if (!ViewIsLive(inRootForFocus)) return errUnknownControl;
  __CView* root = ViewOf(inRootForFocus);
  __CView* top = FocusTop(root);
  // Shift moves backward; otherwise the focus moves forward.
  ControlPartCode direction = (inModifiers & kShiftKeyBit) ? kControlFocusPrevPart : kControlFocusNextPart;
  std::vector<__CView*> order;
  Flatten(root, &order);
  // Reading order is used only when the keyboard reaches every control; otherwise plain tree
  // order. Both lists include the root itself, so n is at least 1.
  if (KeyboardReachesAll(root)) order = ReadingOrder(order);
  long n = long(order.size());
  // The first step lands on index 0 going forward and on n-1 going back. For example, with n = 5
  // going back, start 5 gives index 4.
  long start = direction == kControlFocusNextPart ? -1 : n;
  FocusRecord* focus = FocusOf(top);
  CommitWhenDone commit;
  if (focus && InSubtree(focus->view, root)) {
    __CView* current = focus->view;
    // A view with several parts moves among them first.
    ControlPartCode part = AskFocus(current, direction, nullptr);
    if (part != kControlFocusNoPart) {
      Focus()[top] = FocusRecord{current, part};
      ViewInvalidate(current);
      return noErr;
    }
    // The current view gave the focus up, so the search starts just past its place in the order
    // and its text is committed afterward.
    Focus().erase(top);
    ViewInvalidate(current);
    start = long(std::find(order.begin(), order.end(), current) - order.begin());
    commit.Take(current);
  } else if (focus) {
    // The focus leaves a view outside the root: it hears so, as on any move.
    commit.Take(focus->view);
    LoseFocus(top);
  }
  long step = direction == kControlFocusNextPart ? 1 : -1;
  // n steps visit every view once. The view that just gave up the focus is tried last, and it is
  // no longer recorded as focused.
  for (long i = 1; i <= n; ++i) {
    // Wraps in both directions. With n = 5 and step 1, start 3 at i = 2 gives 5 % 5 = 0. With step
    // -1, start 0 at i = 1 gives (-1 % 5 + 5) % 5 = 4.
    long index = ((start + step * i) % n + n) % n;
    __CView* candidate = order[size_t(index)];
    HIViewRef ref = reinterpret_cast<HIViewRef>(candidate);
    if (!EffectiveVisible(candidate) || !HIViewIsEnabled(ref, nullptr)) continue;
    ControlPartCode part = AskFocus(candidate, direction, nullptr);
    if (part != kControlFocusNoPart) {
      Focus()[top] = FocusRecord{candidate, part};
      ViewInvalidate(candidate);
      return noErr;
    }
  }
  // No view accepted, so the tree is left with no focus.
  return errCouldntSetFocus;
}

OSStatus HIWindowSetKeyboardReachesEveryControl(WindowRef inWindow, Boolean inEvery) {
  if (!WindowIsLive(inWindow)) return errInvalidWindowRef;
  // Decides whether HIViewAdvanceFocus uses reading order, and whether keyboard-focusable kinds
  // answer focus requests.
  inWindow->keyboardReachesAll = inEvery;
  return noErr;
}

Boolean HIWindowKeyboardReachesEveryControl(WindowRef inWindow) {
  return WindowIsLive(inWindow) && inWindow->keyboardReachesAll;
}

OSErr AdvanceKeyboardFocus(WindowRef inWindow) {
  HIViewRef root = HIViewGetRoot(inWindow);
  return root ? OSErr(HIViewAdvanceFocus(root, 0)) : OSErr(errInvalidWindowRef);
}

OSErr ReverseKeyboardFocus(WindowRef inWindow) {
  HIViewRef root = HIViewGetRoot(inWindow);
  return root ? OSErr(HIViewAdvanceFocus(root, kShiftKeyBit)) : OSErr(errInvalidWindowRef);
}

// Checks the focus tree of the start view. The result is true when the focused view is the start
// view or lies below it.
Boolean HIViewSubtreeContainsFocus(HIViewRef inSubtreeStart) {
  if (!ViewIsLive(inSubtreeStart)) return false;
  __CView* start = ViewOf(inSubtreeStart);
  FocusRecord* focus = FocusOf(start);
  return focus && InSubtree(focus->view, start);
}

OSStatus HIViewGetFocusPart(HIViewRef inView, HIViewPartCode* outFocusPart) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  if (outFocusPart == nullptr) return paramErr;
  FocusRecord* focus = FocusOf(ViewOf(inView));
  *outFocusPart = focus && focus->view == ViewOf(inView) ? focus->part : ControlPartCode(kControlFocusNoPart);
  return noErr;
}

// ---------------------------------------------------------------------------
// Tracking areas

OSStatus HIViewNewTrackingArea(HIViewRef inView, HIShapeRef inShape, HIViewTrackingAreaID inID,
                               HIViewTrackingAreaRef* outRef) {
  if (outRef) *outRef = nullptr;
  if (!ViewIsLive(inView)) return errUnknownControl;
  // Only a null shape, meaning the whole view, is accepted.
  if (inShape != nullptr) return paramErr;  // shapes are not offered
  auto* area = new __CViewTrackingArea();
  area->view = inView;
  area->id = inID;
  // The area stays in the view's list until HIViewDisposeTrackingArea removes and deletes it.
  ViewOf(inView)->trackingAreas.push_back(area);
  if (outRef) *outRef = area;
  return noErr;
}

// A handle counts only while its view is live and the area is still in that view's list.
static bool AreaIsLive(HIViewTrackingAreaRef area) {
  if (area == nullptr || area->view == nullptr || !ViewIsLive(area->view)) return false;
  auto& list = ViewOf(area->view)->trackingAreas;
  return std::find(list.begin(), list.end(), area) != list.end();
}

OSStatus HIViewChangeTrackingArea(HIViewTrackingAreaRef inArea, HIShapeRef inShape) {
  if (!AreaIsLive(inArea)) return paramErr;
  // With no shapes offered, only a null shape is a valid change, and it changes nothing.
  return inShape == nullptr ? noErr : paramErr;
}

OSStatus HIViewGetTrackingAreaID(HIViewTrackingAreaRef inArea, HIViewTrackingAreaID* outID) {
  if (!AreaIsLive(inArea) || outID == nullptr) return paramErr;
  *outID = inArea->id;
  return noErr;
}

OSStatus HIViewDisposeTrackingArea(HIViewTrackingAreaRef inArea) {
  if (!AreaIsLive(inArea)) return paramErr;
  auto& list = ViewOf(inArea->view)->trackingAreas;
  list.erase(std::find(list.begin(), list.end(), inArea));
  delete inArea;
  return noErr;
}

// Gathers every area in the tree, parents before children.
static void CollectAreas(__CView* view, std::vector<__CViewTrackingArea*>* out) {
  for (auto* area : view->trackingAreas) out->push_back(area);
  for (auto* child : view->children) CollectAreas(child, out);
}

void ViewHandlePointerMoved(WindowRef window, CGPoint windowPoint, UInt32 modifiers) {
  HIViewRef rootRef = HIViewGetRoot(window);
  if (rootRef == nullptr) return;
  std::vector<__CViewTrackingArea*> areas;
  CollectAreas(ViewOf(rootRef), &areas);
  struct Change {
    __CViewTrackingArea* area;
    HIViewRef view;
    bool entered;
  };
  std::vector<Change> exits, enters;
  for (auto* area : areas) {
    __CView* view = ViewOf(area->view);
    // Each area covers its view's whole bounds. A view hidden by itself or by an ancestor counts
    // as outside.
    bool inside = EffectiveVisible(view) && Contains(BoundsOf(view), ViewFromRoot(view, windowPoint));
    // Only changes are announced. The area's inside flag holds what the last move found.
    if (inside == area->inside) continue;
    // All flags are updated before any event is sent, so handlers cannot change which crossings
    // this move reports.
    area->inside = inside;
    (inside ? enters : exits).push_back(Change{area, area->view, inside});
  }
  // Areas left are announced before areas entered.
  for (auto* list : {&exits, &enters}) {
    for (auto& change : *list) {
      // An earlier handler may have disposed this area or its view, so it is checked again before
      // use.
      if (!AreaIsLive(change.area)) continue;
      __CView* view = ViewOf(change.view);
      EventRef e = ViewMakeEvent(kEventClassControl,
                                 change.entered ? kEventControlTrackingAreaEntered : kEventControlTrackingAreaExited,
                                 view);
      HIViewTrackingAreaRef area = change.area;
      SetEventParameter(e, kEventParamHIViewTrackingArea, typeHIViewTrackingAreaRef, sizeof area, &area);
      SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof windowPoint, &windowPoint);
      CGPoint local = ViewFromRoot(view, windowPoint);
      SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof local, &local);
      SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
      // The event goes to the area's view only.
      ViewSendEvent(view, e, true);
      ReleaseEvent(e);
    }
  }
}

// ---------------------------------------------------------------------------
// Invalidation and display

void ViewSetWindowDisplay(const ViewWindowDisplay& display) { gDisplay = display; }

namespace {

// Adds a rectangle (root coordinates) to what the window must draw.
void InvalidateWindowRect(WindowRef window, const CGRect& r) {
  InvalidRecord& rec = Invalid()[window];
  if (!rec.any) {
    rec.rect = r;
    rec.any = true;
  } else {
    // Keeps the bounding box of both rects. Example: (0,0,10,10) joined with (20,5,5,5) gives x0
    // 0, y0 0, x1 25, y1 10, that is (0,0,25,10).
    CGFloat x0 = std::min(rec.rect.origin.x, r.origin.x), y0 = std::min(rec.rect.origin.y, r.origin.y);
    CGFloat x1 = std::max(rec.rect.origin.x + rec.rect.size.width, r.origin.x + r.size.width);
    CGFloat y1 = std::max(rec.rect.origin.y + rec.rect.size.height, r.origin.y + r.size.height);
    rec.rect = CGRect{{x0, y0}, {x1 - x0, y1 - y0}};
  }
  // The host hook gets only the new rect, not the union.
  if (gDisplay.invalidate) gDisplay.invalidate(window, r);
}

}  // namespace

void ViewInvalidate(__CView* view) {
  // The flag is set even for a hidden view or one without a window. Only a shown view in a window
  // adds a rect to redraw.
  view->needsDisplay = true;
  WindowRef window = ViewWindow(view);
  NativeViewsTouched(window);
  if (window == nullptr || !EffectiveVisible(view)) return;
  InvalidateWindowRect(window, CGRect{ViewToRoot(view, view->boundsOrigin), view->frame.size});
}

// False when nothing is pending. outRect is optional.
bool ViewGetInvalidRect(WindowRef window, CGRect* outRect) {
  auto it = Invalid().find(window);
  if (it == Invalid().end() || !it->second.any) return false;
  if (outRect) *outRect = it->second.rect;
  return true;
}

void ViewClearInvalid(WindowRef window) { Invalid().erase(window); }

OSStatus HIViewSetNeedsDisplay(HIViewRef inView, Boolean inNeedsDisplay) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  if (inNeedsDisplay) ViewInvalidate(ViewOf(inView));
  else ViewOf(inView)->needsDisplay = false;
  return noErr;
}

OSStatus HIViewSetNeedsDisplayInRect(HIViewRef inView, const HIRect* inRect, Boolean inNeedsDisplay) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  if (inRect == nullptr) return paramErr;
  if (!inNeedsDisplay) return noErr;
  __CView* view = ViewOf(inView);
  view->needsDisplay = true;
  WindowRef window = ViewWindow(view);
  if (window == nullptr || !EffectiveVisible(view)) return noErr;
  // Only the rectangle, within the view: a text view marks the lines an edit
  // changed, not the whole of itself.
  const CGRect bounds{view->boundsOrigin, view->frame.size};
  // Intersects the rect with the bounds in view coordinates. Bounds (0,0,100,50) and rect
  // (90,40,30,30) give (90,40,10,10).
  const CGFloat x0 = std::max(bounds.origin.x, inRect->origin.x), y0 = std::max(bounds.origin.y, inRect->origin.y);
  const CGFloat x1 = std::min(bounds.origin.x + bounds.size.width, inRect->origin.x + inRect->size.width);
  const CGFloat y1 = std::min(bounds.origin.y + bounds.size.height, inRect->origin.y + inRect->size.height);
  // An empty intersection adds nothing, though the view's flag is already set.
  if (x1 <= x0 || y1 <= y0) return noErr;
  InvalidateWindowRect(window, CGRect{ViewToRoot(view, CGPoint{x0, y0}), CGSize{x1 - x0, y1 - y0}});
  return noErr;
}

OSStatus HIViewSetNeedsDisplayInRegion(HIViewRef inView, RgnHandle inRgn, Boolean inNeedsDisplay) {
  // Only a null region, meaning the whole view, is accepted.
  if (inRgn != nullptr) return paramErr;  // regions are not offered
  return HIViewSetNeedsDisplay(inView, inNeedsDisplay);
}

Boolean HIViewGetNeedsDisplay(HIViewRef inView) { return ViewIsLive(inView) && ViewOf(inView)->needsDisplay; }

OSStatus HIViewRender(HIViewRef inView) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  WindowRef window = ViewWindow(ViewOf(inView));
  // The hook renders the view's whole window. Without a window or a hook, nothing happens and the
  // call still succeeds.
  if (window && gDisplay.render) gDisplay.render(window);
  return noErr;
}

// Both draw through HIViewRender, so the whole window is rendered.
void Draw1Control(ControlRef theControl) { HIViewRender(theControl); }
void DrawOneControl(ControlRef theControl) { HIViewRender(theControl); }

OSStatus HIViewDrawInContext(HIViewRef inView, CGContextRef inContext) {
  if (!ViewIsLive(inView)) return errUnknownControl;
  if (inContext == nullptr) return paramErr;
  // Draws the view and its tree into the caller's context, without going through the host's render
  // hook.
  return ViewDrawTree(ViewOf(inView), inContext);
}
