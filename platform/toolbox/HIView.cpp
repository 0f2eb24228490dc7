// HIView: the view tree, geometry, state, values, text, properties and
// control data, and the events that report changes of them.
#include "HIView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "HIViewRecord.h"
#include "NativeViewInternal.h"
#include "ViewInternal.h"

namespace {

// Every view record is entered here by its constructor and removed by its destructor. Live
// requires membership, so a pointer to a view that has ended is refused.
std::unordered_set<__CView*>& LiveViews() {
  static auto* views = new std::unordered_set<__CView*>();
  return *views;
}

// Maps each window to its content root. Strip roots are never entered here.
std::unordered_map<WindowRef, __CView*>& WindowRoots() {
  static auto* roots = new std::unordered_map<WindowRef, __CView*>();
  return *roots;
}

// Parent lookup for event propagation. A subview passes events to its superview, a root to its
// window's target, and a detached view to no one.
EventTargetRef ViewParentTarget(void* owner) {
  auto* view = static_cast<__CView*>(owner);
  if (view->parent != nullptr) return view->parent->target;
  if (view->isRoot) return view->windowTarget;
  return nullptr;
}

__CView* Live(HIViewRef ref) {
  auto* view = ViewOf(ref);
  // A view that has been torn down but is still referenced is marked disposed and treated as dead
  // here.
  if (view == nullptr || LiveViews().count(view) == 0 || view->disposed) return nullptr;
  return view;
}

// Hands out what read() takes from a live view: errUnknownControl without a
// live view, paramErr with nowhere to put it.
template <typename T, typename Read>
OSStatus ReadLive(HIViewRef ref, T* out, Read read) {
  // A dead view is checked before a null output, so a dead view with a null output reports
  // errUnknownControl.
  __CView* view = Live(ref);
  if (view == nullptr) return errUnknownControl;
  if (out == nullptr) return paramErr;
  *out = read(*view);
  return noErr;
}

// Applies write() to a live view; errUnknownControl without one.
template <typename Write>
OSStatus WriteLive(HIViewRef ref, Write write) {
  __CView* view = Live(ref);
  if (view == nullptr) return errUnknownControl;
  write(*view);
  return noErr;
}

bool RectEqual(const CGRect& a, const CGRect& b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

// Each edge is rounded from the floating sum rather than from the rounded width. For example,
// origin x 10.5 with width 20.2 gives left 11 and right lround(30.7) = 31.
Rect ToQD(const CGRect& r) {
  Rect q;
  q.left = SInt16(std::lround(r.origin.x));
  q.top = SInt16(std::lround(r.origin.y));
  q.right = SInt16(std::lround(r.origin.x + r.size.width));
  q.bottom = SInt16(std::lround(r.origin.y + r.size.height));
  return q;
}

CGRect FromQD(const Rect& q) {
  return CGRect{{CGFloat(q.left), CGFloat(q.top)}, {CGFloat(q.right - q.left), CGFloat(q.bottom - q.top)}};
}

void SendSimple(__CView* view, EventKind kind) {
  EventRef e = ViewMakeEvent(kEventClassControl, kind, view);
  ViewSendEvent(view, e, true);
  ReleaseEvent(e);
}

void ApplyChildLayouts(__CView* view);

// Records where the view's bound sides are, so that layout keeps them.
void CaptureLayoutDistances(__CView* view) {
  // A view with no superview keeps no distances. Slots 0 to 3 hold the top, left, bottom and right
  // gaps. For example, parent 300x200 with frame origin (20,10) and size 100x50 gives 10, 20,
  // 200-60 = 140 and 300-120 = 180.
  if (view->parent == nullptr) return;
  CGSize ps = view->parent->frame.size;
  const CGRect& f = view->frame;
  view->layoutDistance[0] = f.origin.y;
  view->layoutDistance[1] = f.origin.x;
  view->layoutDistance[2] = ps.height - (f.origin.y + f.size.height);
  view->layoutDistance[3] = ps.width - (f.origin.x + f.size.width);
}

bool HasAnyLayout(const HILayoutInfo& l) {
  return l.binding.top.kind || l.binding.left.kind || l.binding.bottom.kind || l.binding.right.kind ||
         l.position.x.kind || l.position.y.kind || l.scale.x.ratio != 0 || l.scale.y.ratio != 0;
}

// Scale, then bindings, then position, each later step overriding the origin the earlier one set.
// Continuing the example above with the parent widened to 400, a view bound left and right gets x
// = 20 and width 400-20-180 = 200. A view bound on the right alone keeps width 100 and gets x =
// 400-180-100 = 120.
CGRect LayoutFrame(__CView* view) {
  CGRect f = view->frame;
  if (view->parent == nullptr || !view->hasLayout) return f;
  CGSize ps = view->parent->frame.size;
  const HILayoutInfo& l = view->layout;
  const CGFloat* d = view->layoutDistance;
  // Scaling: a ratio of the superview's size.
  if (l.scale.x.ratio != 0) f.size.width = ps.width * l.scale.x.ratio;
  if (l.scale.y.ratio != 0) f.size.height = ps.height * l.scale.y.ratio;
  // Horizontal bindings.
  bool left = l.binding.left.kind != kHILayoutBindNone, right = l.binding.right.kind != kHILayoutBindNone;
  if (left && right) {
    f.origin.x = d[1];
    // When both sides are bound, the width follows the parent. It is clamped at 0 when the parent
    // is narrower than the two gaps together.
    f.size.width = std::max<CGFloat>(0, ps.width - d[1] - d[3]);
  } else if (right) {
    f.origin.x = ps.width - d[3] - f.size.width;
  } else if (left) {
    f.origin.x = d[1];
  }
  bool top = l.binding.top.kind != kHILayoutBindNone, bottom = l.binding.bottom.kind != kHILayoutBindNone;
  if (top && bottom) {
    f.origin.y = d[0];
    f.size.height = std::max<CGFloat>(0, ps.height - d[0] - d[2]);
  } else if (bottom) {
    f.origin.y = ps.height - d[2] - f.size.height;
  } else if (top) {
    f.origin.y = d[0];
  }
  // Positioning.
  switch (l.position.x.kind) {
    // Centering adds the offset to the centred origin. Max measures the offset inward from the far
    // edge. For example, parent width 400, view width 100 and offset 10 give x = 160 for centre
    // and x = 290 for max.
    case kHILayoutPositionCenter: f.origin.x = (ps.width - f.size.width) / 2 + l.position.x.offset; break;
    case kHILayoutPositionMin: f.origin.x = l.position.x.offset; break;
    case kHILayoutPositionMax: f.origin.x = ps.width - f.size.width - l.position.x.offset; break;
    default: break;
  }
  switch (l.position.y.kind) {
    case kHILayoutPositionCenter: f.origin.y = (ps.height - f.size.height) / 2 + l.position.y.offset; break;
    case kHILayoutPositionMin: f.origin.y = l.position.y.offset; break;
    case kHILayoutPositionMax: f.origin.y = ps.height - f.size.height - l.position.y.offset; break;
    default: break;
  }
  return f;
}

OSStatus SetFrameInternal(__CView* view, const CGRect& rect) {
  CGRect old = view->frame;
  // An identical frame sends no event.
  if (RectEqual(old, rect)) return noErr;
  // Invalidating before and after the change redraws both the area the view leaves and the area it
  // now covers.
  ViewInvalidate(view);
  view->frame = rect;
  ViewInvalidate(view);
  UInt32 attributes = 0;
  bool sized = old.size.width != rect.size.width || old.size.height != rect.size.height;
  if (sized) attributes |= kControlBoundsChangeSizeChanged;
  if (old.origin.x != rect.origin.x || old.origin.y != rect.origin.y) attributes |= kControlBoundsChangePositionChanged;
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlBoundsChanged, view);
  SetEventParameter(e, kEventParamAttributes, typeUInt32, sizeof attributes, &attributes);
  Rect qOld = ToQD(old), qNew = ToQD(rect);
  // Previous and original bounds both carry the old frame. The HI and QD forms are both supplied,
  // so handlers can read either type.
  SetEventParameter(e, kEventParamPreviousBounds, typeHIRect, sizeof old, &old);
  SetEventParameter(e, kEventParamCurrentBounds, typeHIRect, sizeof rect, &rect);
  SetEventParameter(e, kEventParamOriginalBounds, typeHIRect, sizeof old, &old);
  SetEventParameter(e, kEventParamControlPreviousBounds, typeQDRectangle, sizeof qOld, &qOld);
  SetEventParameter(e, kEventParamControlCurrentBounds, typeQDRectangle, sizeof qNew, &qNew);
  SetEventParameter(e, kEventParamControlOriginalBounds, typeQDRectangle, sizeof qOld, &qOld);
  ViewSendEvent(view, e, true);
  ReleaseEvent(e);
  // Handlers of the bounds event may dispose the view, so liveness is checked again. Child layouts
  // run only on a size change and only while layout is not suspended.
  if (sized && Live(view) && view->layoutSuspended == 0) ApplyChildLayouts(view);
  return noErr;
}

void ApplyChildLayouts(__CView* view) {
  // Iterates over a copy because the child's bounds handlers may add, remove or reorder subviews.
  // Children that died or moved away in the meantime are skipped.
  std::vector<__CView*> kids = view->children;
  for (auto* child : kids) {
    if (Live(child) == nullptr || child->parent != view || !child->hasLayout) continue;
    SetFrameInternal(child, LayoutFrame(child));
  }
}

// The owning window of every view of the subtree changed.
void NotifyWindowChanged(__CView* view, WindowRef oldWindow, WindowRef newWindow) {
  // Nothing is sent when the window is unchanged, such as a move within one window. Otherwise
  // every live view of the subtree hears the old and new window, parent before children.
  if (oldWindow == newWindow) return;
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlOwningWindowChanged, view);
  SetEventParameter(e, kEventParamControlOriginalOwningWindow, typeWindowRef, sizeof oldWindow, &oldWindow);
  SetEventParameter(e, kEventParamControlCurrentOwningWindow, typeWindowRef, sizeof newWindow, &newWindow);
  ViewSendEvent(view, e, true);
  ReleaseEvent(e);
  std::vector<__CView*> kids = view->children;
  for (auto* child : kids)
    if (Live(child)) NotifyWindowChanged(child, oldWindow, newWindow);
}

void Detach(__CView* view, bool notify);

// Ends the subtree: each view is announced to its parent while its own
// subviews are still in it (so the parent's handlers see the whole subtree
// that leaves, as when a view is removed), then the children end before it.
void Teardown(__CView* view) {
  // disposing guards against re-entry from handlers that dispose the view again while it ends.
  if (view->disposing) return;
  view->disposing = true;
  if (view->parent != nullptr) {
    EventRef e = ViewMakeEvent(kEventClassControl, kEventControlRemovingSubControl, view->parent);
    HIViewRef ref = reinterpret_cast<HIViewRef>(view);
    SetEventParameter(e, kEventParamControlSubControl, typeControlRef, sizeof ref, &ref);
    ViewSendEvent(view->parent, e, true);
    ReleaseEvent(e);
  }
  // Teardown of a child ends with Detach, which removes it from this list, so the loop moves on. A
  // child that is already being disposed is erased directly, so the loop cannot stall on it.
  while (!view->children.empty()) {
    __CView* child = view->children.front();
    if (child->disposing) {
      view->children.erase(view->children.begin());
      continue;
    }
    // The temporary retain keeps the child alive through its own teardown. The second release then
    // drops the reference that creation gave and the tree held.
    CFRetain(reinterpret_cast<HIViewRef>(child));
    Teardown(child);
    CFRelease(reinterpret_cast<HIViewRef>(child));
    // The tree held the subview's creation reference.
    CFRelease(reinterpret_cast<HIViewRef>(child));
  }
  // The view hears dispose only after all its subviews are gone, and it is detached without a
  // focus change or a removing event.
  SendSimple(view, kEventControlDispose);
  NativeViewForget(view);
  Detach(view, false);
  for (auto* area : view->trackingAreas) {
    // Clearing each tracking area's back pointer before the delete means nothing reached through
    // the area still points at this view.
    area->view = nullptr;
    delete area;
  }
  view->trackingAreas.clear();
  ControlKindReleaseData(view);
  view->disposed = true;
  // Handlers of the view end with it.
  if (view->target) EventTargetDispose(view->target);
  view->target = nullptr;
  // Only a window's content root is removed from the window map; strip roots were never entered.
  if (view->isRoot && !view->isStripRoot && view->window) WindowRoots().erase(view->window);
}

}  // namespace

void ViewFocusForget(__CView* view);

// ---------------------------------------------------------------------------
// Records

__CView::__CView() {
  // The target's parent function climbs the view tree, so events that are not stopped travel to
  // the superview and finally to the window.
  target = EventTargetCreate(this, ViewParentTarget);
  InstallStandardEventHandler(target, ViewStandardHandler, 0, nullptr, this, nullptr);
  text = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  LiveViews().insert(this);
}

__CView::~__CView() {
  // A view that ends without DisposeControl, such as one released while detached, is still torn
  // down so its subviews and handlers end. Destruct then sends HIObject destruct before the view
  // leaves the live set.
  Pin();  // handlers may retain and release the view while it ends
  if (!disposed) {
    ViewFocusForget(this);
    Teardown(this);
  }
  Destruct();
  LiveViews().erase(this);
  if (text) CFRelease(text);
  for (auto& s : segments)
    if (s.label) CFRelease(s.label);
}

bool ViewIsLive(HIViewRef view) { return Live(view) != nullptr; }

__CView* ViewTop(__CView* view) {
  while (view->parent != nullptr) view = view->parent;
  return view;
}

// A view belongs to a window only when the top of its tree is a root; a detached subtree has none.
WindowRef ViewWindow(const __CView* view) {
  while (view->parent != nullptr) view = view->parent;
  return view->isRoot ? view->window : nullptr;
}

// Each view below the top adds its frame origin and removes its bounds origin. The top then
// removes its own bounds origin, and a strip root adds its frame origin within the window. For
// example, a view at (10,20) inside a view at (100,50) under a root with bounds origin 0 maps
// point (1,1) to (111,71).
CGPoint ViewToRoot(__CView* view, CGPoint p) {
  for (auto* v = view; v != nullptr && v->parent != nullptr; v = v->parent) {
    p.x += v->frame.origin.x - v->boundsOrigin.x;
    p.y += v->frame.origin.y - v->boundsOrigin.y;
  }
  __CView* top = ViewTop(view);
  p.x -= top->boundsOrigin.x;
  p.y -= top->boundsOrigin.y;
  if (top->isStripRoot) {
    p.x += top->frame.origin.x;
    p.y += top->frame.origin.y;
  }
  return p;
}

CGPoint ViewFromRoot(__CView* view, CGPoint p) {
  // The conversion is a pure translation, so the view's own origin in root coordinates gives the
  // inverse by subtraction.
  CGPoint zero = ViewToRoot(view, CGPoint{0, 0});
  return CGPoint{p.x - zero.x, p.y - zero.y};
}

EventRef ViewMakeEvent(EventClass cls, EventKind kind, __CView* view) {
  EventRef e = nullptr;
  // The caller owns the event and must release it. The view is its direct object as
  // typeControlRef.
  CreateEvent(nullptr, cls, kind, 0, 0, &e);
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof ref, &ref);
  return e;
}

OSStatus ViewSendEvent(__CView* view, EventRef event, bool dontPropagate) {
  // A view whose target is already gone, such as one being torn down, reports eventNotHandledErr
  // instead of sending.
  if (view == nullptr || view->target == nullptr) return eventNotHandledErr;
  return SendEventToEventTargetWithOptions(event, view->target, dontPropagate ? OptionBits(kEventTargetDontPropagate) : OptionBits(0));
}

// ---------------------------------------------------------------------------
// Windows

HIViewRef ViewCreateRoot(WindowRef window, EventTargetRef windowTarget, CGSize contentSize) {
  __CView* root = ViewCreateStandard(kControlKindRoot, CGRect{{0, 0}, contentSize});
  if (root == nullptr) return nullptr;
  root->isRoot = true;
  root->window = window;
  root->windowTarget = windowTarget;
  root->viewID = kHIViewWindowContentID;
  root->features |= kHIViewFeatureSupportsEmbedding;
  // A window has one content root. A second call for the same window replaces the map entry.
  WindowRoots()[window] = root;
  return reinterpret_cast<HIViewRef>(root);
}

// A strip root is not entered in the window map, so HIViewGetRoot never finds it. Its frame origin
// places its coordinates within the window (see ViewToRoot).
HIViewRef ViewCreateStripRoot(WindowRef window, EventTargetRef windowTarget, CGRect frame) {
  __CView* root = ViewCreateStandard(kControlKindRoot, frame);
  if (root == nullptr) return nullptr;
  root->isRoot = true;
  root->isStripRoot = true;
  root->window = window;
  root->windowTarget = windowTarget;
  root->features |= kHIViewFeatureSupportsEmbedding;
  return reinterpret_cast<HIViewRef>(root);
}

void ViewDisposeRoot(HIViewRef rootRef) {
  __CView* root = Live(rootRef);
  if (root == nullptr) return;
  // window and strip are read before DisposeControl, because the view may be freed by it.
  WindowRef window = root->window;
  const bool strip = root->isStripRoot;
  DisposeControl(rootRef);
  if (!strip) WindowRoots().erase(window);
}

void ViewSetRootSize(HIViewRef rootRef, CGSize contentSize) {
  __CView* root = Live(rootRef);
  if (root == nullptr) return;
  SetFrameInternal(root, CGRect{root->frame.origin, contentSize});
}

HIViewRef HIViewGetRoot(WindowRef inWindow) {
  auto it = WindowRoots().find(inWindow);
  return it == WindowRoots().end() ? nullptr : reinterpret_cast<HIViewRef>(it->second);
}

OSErr GetRootControl(WindowRef inWindow, ControlRef* outControl) {
  if (outControl == nullptr) return paramErr;
  *outControl = HIViewGetRoot(inWindow);
  // A window with no content root gives errNoRootControl and a null control.
  return *outControl ? OSErr(noErr) : OSErr(errNoRootControl);
}

void ViewEmbedInWindow(WindowRef window, __CView* view) {
  // A null window, or one without a root, leaves the view unembedded and reports nothing.
  if (window == nullptr) return;
  HIViewRef root = HIViewGetRoot(window);
  if (root) HIViewAddSubview(root, reinterpret_cast<HIViewRef>(view));
}

// ---------------------------------------------------------------------------
// The tree

namespace {

void ClearFocusIn(__CView* view);

// Without notify, focus is left alone; Teardown uses that path. The subtree is redrawn away and
// its tracking areas are marked as not containing the pointer before the view leaves its parent's
// list.
void Detach(__CView* view, bool notify) {
  __CView* parent = view->parent;
  if (parent == nullptr) return;
  if (notify) ClearFocusIn(view);
  ViewInvalidate(view);
  for (auto* area : view->trackingAreas) area->inside = false;
  auto& kids = parent->children;
  kids.erase(std::remove(kids.begin(), kids.end(), view), kids.end());
  view->parent = nullptr;
}

bool IsAncestorOrSelf(__CView* maybeAncestor, __CView* view) {
  for (auto* v = view; v != nullptr; v = v->parent)
    if (v == maybeAncestor) return true;
  return false;
}

}  // namespace

OSStatus HIViewAddSubview(HIViewRef inParent, HIViewRef inNewChild) {
  __CView* parent = Live(inParent);
  __CView* child = Live(inNewChild);
  if (parent == nullptr || child == nullptr) return errUnknownControl;
  // Root views cannot be embedded, and a view cannot be put inside itself or one of its own
  // descendants, since that would make the tree cyclic.
  if (child->isRoot || IsAncestorOrSelf(child, parent)) return paramErr;
  WindowRef oldWindow = ViewWindow(child);
  if (child->parent != nullptr) {
    // Adding a view to the superview it already has is a no-op and keeps its z-order.
    if (child->parent == parent) return noErr;
    // Moving away removes the view from its old superview, which hears so.
    EventRef removing = ViewMakeEvent(kEventClassControl, kEventControlRemovingSubControl, child->parent);
    SetEventParameter(removing, kEventParamControlSubControl, typeControlRef, sizeof inNewChild, &inNewChild);
    ViewSendEvent(child->parent, removing, true);
    ReleaseEvent(removing);
    // The old superview's handlers may dispose either view or re-embed the child, so both are
    // checked again before detaching.
    if (Live(inParent) == nullptr || Live(inNewChild) == nullptr) return errUnknownControl;
    if (child->parent == parent) return noErr;
    if (child->parent != nullptr) Detach(child, true);
  }
  child->parent = parent;
  parent->children.push_back(child);
  // Layout distances are measured against the new parent's size, so a bound view keeps the gaps it
  // has on arrival.
  if (child->hasLayout) CaptureLayoutDistances(child);
  ViewInvalidate(child);
  // The old window was read before the move, so subviews moving between windows, or from none into
  // one, hear the change.
  NotifyWindowChanged(child, oldWindow, ViewWindow(child));
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlAddedSubControl, parent);
  SetEventParameter(e, kEventParamControlSubControl, typeControlRef, sizeof inNewChild, &inNewChild);
  ViewSendEvent(parent, e, true);
  ReleaseEvent(e);
  return noErr;
}

OSStatus HIViewRemoveFromSuperview(HIViewRef inView) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  if (view->parent == nullptr) return noErr;
  WindowRef oldWindow = ViewWindow(view);
  // The old superview hears about the removal while the view is still its subview. Removing a
  // detached view is a no-op.
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlRemovingSubControl, view->parent);
  SetEventParameter(e, kEventParamControlSubControl, typeControlRef, sizeof inView, &inView);
  ViewSendEvent(view->parent, e, true);
  ReleaseEvent(e);
  Detach(view, true);
  // The view is not released here; it stays alive detached with no window.
  NotifyWindowChanged(view, oldWindow, nullptr);
  return noErr;
}

OSErr EmbedControl(ControlRef inControl, ControlRef inContainer) {
  return OSErr(HIViewAddSubview(inContainer, inControl));
}

HIViewRef HIViewGetSuperview(HIViewRef inView) {
  __CView* view = Live(inView);
  return view && view->parent ? reinterpret_cast<HIViewRef>(view->parent) : nullptr;
}

OSErr GetSuperControl(ControlRef inControl, ControlRef* outParent) {
  if (outParent == nullptr) return paramErr;
  *outParent = HIViewGetSuperview(inControl);
  return *outParent ? OSErr(noErr) : OSErr(errControlIsNotEmbedder);
}

HIViewRef HIViewGetFirstSubview(HIViewRef inView) {
  __CView* view = Live(inView);
  return view && !view->children.empty() ? reinterpret_cast<HIViewRef>(view->children.front()) : nullptr;
}

HIViewRef HIViewGetLastSubview(HIViewRef inView) {
  __CView* view = Live(inView);
  return view && !view->children.empty() ? reinterpret_cast<HIViewRef>(view->children.back()) : nullptr;
}

// Moves one place along the parent's list in drawing order; the ends and a detached view give
// null.
static HIViewRef Sibling(HIViewRef inView, int step) {
  __CView* view = Live(inView);
  if (view == nullptr || view->parent == nullptr) return nullptr;
  auto& kids = view->parent->children;
  auto it = std::find(kids.begin(), kids.end(), view);
  if (it == kids.end()) return nullptr;
  long index = long(it - kids.begin()) + step;
  if (index < 0 || index >= long(kids.size())) return nullptr;
  return reinterpret_cast<HIViewRef>(kids[size_t(index)]);
}

HIViewRef HIViewGetNextView(HIViewRef inView) { return Sibling(inView, 1); }
HIViewRef HIViewGetPreviousView(HIViewRef inView) { return Sibling(inView, -1); }

ItemCount HIViewCountSubviews(HIViewRef inView) {
  __CView* view = Live(inView);
  return view ? view->children.size() : 0;
}

OSErr CountSubControls(ControlRef inControl, UInt16* outNumChildren) {
  if (outNumChildren == nullptr) return paramErr;
  __CView* view = Live(inControl);
  if (view == nullptr) return errUnknownControl;
  *outNumChildren = UInt16(std::min<size_t>(view->children.size(), 0xFFFF));
  return noErr;
}

OSStatus HIViewGetIndexedSubview(HIViewRef inView, CFIndex inSubviewIndex, HIViewRef* outSubview) {
  if (outSubview == nullptr) return paramErr;
  *outSubview = nullptr;
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  // Indices are 1-based: index 1 gives children[0]. Index 0 or one past the end gives
  // errUnknownControl.
  if (inSubviewIndex < 1 || inSubviewIndex > CFIndex(view->children.size())) return errUnknownControl;
  *outSubview = reinterpret_cast<HIViewRef>(view->children[size_t(inSubviewIndex - 1)]);
  return noErr;
}

OSErr GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef* outSubControl) {
  return OSErr(HIViewGetIndexedSubview(inControl, inIndex, outSubControl));
}

// Index order is drawing order: the last subview is on top.
OSStatus HIViewSetZOrder(HIViewRef inView, HIViewZOrderOp inOp, HIViewRef inOther) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  if (view->parent == nullptr) return errUnknownControl;
  __CView* other = inOther ? Live(inOther) : nullptr;
  // The other view must be a live sibling distinct from the view. A null other means the top or
  // bottom of the whole sibling list.
  if (inOther && (other == nullptr || other->parent != view->parent || other == view)) return paramErr;
  if (inOp != kHIViewZOrderAbove && inOp != kHIViewZOrderBelow) return paramErr;
  auto& kids = view->parent->children;
  kids.erase(std::find(kids.begin(), kids.end(), view));
  if (other == nullptr) {
    if (inOp == kHIViewZOrderAbove) kids.push_back(view);
    else kids.insert(kids.begin(), view);
  } else {
    auto it = std::find(kids.begin(), kids.end(), other);
    // Before inserting, the view is erased, so positions are found afresh. For example, with
    // [A,B,C], moving A above B gives [B,A,C] and moving C below A gives [C,A,B].
    kids.insert(inOp == kHIViewZOrderAbove ? it + 1 : it, view);
  }
  ViewInvalidate(view);
  return noErr;
}

OSStatus HIViewSetID(HIViewRef inView, HIViewID inID) {
  return WriteLive(inView, [&](__CView& v) { v.viewID = inID; });
}

OSStatus HIViewGetID(HIViewRef inView, HIViewID* outID) {
  return ReadLive(inView, outID, [](const __CView& v) { return v.viewID; });
}

OSStatus SetControlID(ControlRef inControl, const ControlID* inID) {
  if (inID == nullptr) return paramErr;
  return HIViewSetID(inControl, *inID);
}

OSStatus GetControlID(ControlRef inControl, ControlID* outID) { return HIViewGetID(inControl, outID); }

static __CView* FindByID(__CView* view, const HIViewID& id) {
  // A depth-first, preorder search that includes the start view, so the first match in drawing
  // order along the leftmost path wins.
  if (view->viewID.signature == id.signature && view->viewID.id == id.id) return view;
  for (auto* child : view->children)
    if (auto* found = FindByID(child, id)) return found;
  return nullptr;
}

OSStatus HIViewFindByID(HIViewRef inStartView, HIViewID inID, HIViewRef* outView) {
  if (outView == nullptr) return paramErr;
  *outView = nullptr;
  __CView* start = Live(inStartView);
  if (start == nullptr) return errUnknownControl;
  __CView* found = FindByID(start, inID);
  if (found == nullptr) return errUnknownControl;
  *outView = reinterpret_cast<HIViewRef>(found);
  return noErr;
}

OSStatus GetControlByID(WindowRef inWindow, const ControlID* inID, ControlRef* outControl) {
  if (outControl == nullptr || inID == nullptr) return paramErr;
  *outControl = nullptr;
  HIViewRef root = HIViewGetRoot(inWindow);
  // A window without a content root gives errInvalidWindowRef rather than errUnknownControl.
  if (root == nullptr) return errInvalidWindowRef;
  return HIViewFindByID(root, *inID, outControl);
}

WindowRef HIViewGetWindow(HIViewRef inView) {
  __CView* view = Live(inView);
  return view ? ViewWindow(view) : nullptr;
}

WindowRef GetControlOwner(ControlRef inControl) { return HIViewGetWindow(inControl); }

EventTargetRef HIViewGetEventTarget(HIViewRef inView) {
  __CView* view = Live(inView);
  return view ? view->target : nullptr;
}

EventTargetRef GetControlEventTarget(ControlRef inControl) { return HIViewGetEventTarget(inControl); }

void DisposeControl(ControlRef theControl) {
  __CView* view = Live(theControl);
  // A second dispose of a view already ending returns at once.
  if (view == nullptr || view->disposing) return;
  // Focus is cleared before teardown, so focus handlers still see a whole, attached subtree.
  ClearFocusIn(view);
  Teardown(view);
  // The tree's reference (the one creation gave) ends now.
  CFRelease(theControl);
}

void KillControls(WindowRef theWindow) {
  __CView* root = Live(HIViewGetRoot(theWindow));
  if (root == nullptr) return;
  while (!root->children.empty()) {
    // Disposes from the top of the z-order down. If the child is still last afterwards, because it
    // was already being disposed, it is detached, so the loop always makes progress.
    __CView* child = root->children.back();
    DisposeControl(reinterpret_cast<HIViewRef>(child));
    if (!root->children.empty() && root->children.back() == child) Detach(child, false);
  }
}

OSStatus HIViewChangeFeatures(HIViewRef inView, HIViewFeatures inFeaturesToSet, HIViewFeatures inFeaturesToClear) {
  // Set bits are applied before clear bits, so a bit named in both ends up cleared.
  return WriteLive(inView, [&](__CView& v) { v.features = (v.features | inFeaturesToSet) & ~inFeaturesToClear; });
}

OSStatus HIViewGetFeatures(HIViewRef inView, HIViewFeatures* outFeatures) {
  return ReadLive(inView, outFeatures, [](const __CView& v) { return v.features; });
}

OSErr GetControlFeatures(ControlRef inControl, UInt32* outFeatures) {
  return OSErr(ReadLive(inControl, outFeatures, [](const __CView& v) { return UInt32(v.features); }));
}

// ---------------------------------------------------------------------------
// Geometry

OSStatus HIViewGetFrame(HIViewRef inView, HIRect* outRect) {
  return ReadLive(inView, outRect, [](const __CView& v) { return v.frame; });
}

OSStatus HIViewSetFrame(HIViewRef inView, const HIRect* inRect) {
  __CView* view = Live(inView);
  // A dead view reports errUnknownControl and a null rect reports paramErr.
  if (view == nullptr || inRect == nullptr) return view ? paramErr : errUnknownControl;
  // Non-finite values are refused, and negative sizes are clamped to 0 before the frame is
  // applied.
  if (!std::isfinite(inRect->origin.x) || !std::isfinite(inRect->origin.y) || !std::isfinite(inRect->size.width) ||
      !std::isfinite(inRect->size.height))
    return paramErr;
  CGRect r = *inRect;
  r.size.width = std::max<CGFloat>(0, r.size.width);
  r.size.height = std::max<CGFloat>(0, r.size.height);
  OSStatus status = SetFrameInternal(view, r);
  // An explicit frame becomes the new anchor for layout, so later parent resizes keep the gaps the
  // caller just set.
  if (view->hasLayout) CaptureLayoutDistances(view);
  return status;
}

OSStatus HIViewGetBounds(HIViewRef inView, HIRect* outRect) {
  return ReadLive(inView, outRect, [](const __CView& v) { return CGRect{v.boundsOrigin, v.frame.size}; });
}

OSStatus HIViewSetBoundsOrigin(HIViewRef inView, CGFloat inX, CGFloat inY) {
  // Only the content shifts. No bounds event is sent and the frame is unchanged.
  return WriteLive(inView, [&](__CView& v) {
    v.boundsOrigin = CGPoint{inX, inY};
    ViewInvalidate(&v);
  });
}

OSStatus HIViewPlaceInSuperviewAt(HIViewRef inView, CGFloat inX, CGFloat inY) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  CGRect r = view->frame;
  r.origin = CGPoint{inX, inY};
  return HIViewSetFrame(inView, &r);
}

OSStatus HIViewMoveBy(HIViewRef inView, CGFloat inDX, CGFloat inDY) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  CGRect r = view->frame;
  r.origin.x += inDX;
  r.origin.y += inDY;
  return HIViewSetFrame(inView, &r);
}

OSStatus HIViewReshapeStructure(HIViewRef inView) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  ViewInvalidate(view);
  return noErr;
}

Rect* GetControlBounds(ControlRef inControl, Rect* outBounds) {
  if (outBounds == nullptr) return nullptr;
  *outBounds = Rect{0, 0, 0, 0};
  __CView* view = Live(inControl);
  if (view == nullptr) return outBounds;
  CGRect r = view->frame;
  // The QD rectangle is in window-root coordinates: the frame origin is converted from parent
  // coordinates. A dead view yields an all-zero rectangle.
  if (view->parent) r.origin = ViewToRoot(view->parent, r.origin);
  *outBounds = ToQD(r);
  return outBounds;
}

void SetControlBounds(ControlRef inControl, const Rect* inBounds) {
  __CView* view = Live(inControl);
  if (view == nullptr || inBounds == nullptr) return;
  CGRect r = FromQD(*inBounds);
  // The incoming rectangle is in root coordinates and is converted back to the parent's space
  // before HIViewSetFrame.
  if (view->parent) r.origin = ViewFromRoot(view->parent, r.origin);
  HIViewSetFrame(inControl, &r);
}

void MoveControl(ControlRef theControl, SInt16 h, SInt16 v) {
  Rect r;
  // Keeps the size and moves the top-left corner. For example, bounds top 10, left 20, bottom 40,
  // right 80 moved to h 5, v 7 become 7, 5, 37, 65. A dead view reads as all zeros and the set is
  // then ignored.
  GetControlBounds(theControl, &r);
  SInt16 w = SInt16(r.right - r.left), ht = SInt16(r.bottom - r.top);
  Rect n = {v, h, SInt16(v + ht), SInt16(h + w)};
  SetControlBounds(theControl, &n);
}

void SizeControl(ControlRef theControl, SInt16 w, SInt16 h) {
  Rect r;
  GetControlBounds(theControl, &r);
  // Keeps the top-left corner and sets width and height: left 20 with w 30 gives right 50.
  r.right = SInt16(r.left + w);
  r.bottom = SInt16(r.top + h);
  SetControlBounds(theControl, &r);
}

OSStatus HIViewGetSizeConstraints(HIViewRef inView, HISize* outMinSize, HISize* outMaxSize) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  // Without a handler that answers noErr, the limits are 0 and 1e9. A handler that sets only one
  // parameter leaves the other at its default, because GetEventParameter writes nothing when it
  // fails.
  HISize minSize = {0, 0}, maxSize = {1e9, 1e9};
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlGetSizeConstraints, view);
  if (ViewSendEvent(view, e, true) == noErr) {
    GetEventParameter(e, kEventParamMinimumSize, typeHISize, nullptr, sizeof minSize, nullptr, &minSize);
    GetEventParameter(e, kEventParamMaximumSize, typeHISize, nullptr, sizeof maxSize, nullptr, &maxSize);
  }
  ReleaseEvent(e);
  if (outMinSize) *outMinSize = minSize;
  if (outMaxSize) *outMaxSize = maxSize;
  return noErr;
}

OSStatus HIViewGetOptimalBounds(HIViewRef inView, HIRect* outBounds, float* outBaseLineOffset) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  // The current frame and a zero baseline are the answer unless a handler takes the event.
  HIRect bounds = view->frame;
  SInt16 baseline = 0;
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlGetOptimalBounds, view);
  if (ViewSendEvent(view, e, true) == noErr) {
    GetEventParameter(e, kEventParamControlOptimalBounds, typeHIRect, nullptr, sizeof bounds, nullptr, &bounds);
    GetEventParameter(e, kEventParamControlOptimalBaselineOffset, typeSInt16, nullptr, sizeof baseline, nullptr,
                      &baseline);
  }
  ReleaseEvent(e);
  if (outBounds) *outBounds = bounds;
  if (outBaseLineOffset) *outBaseLineOffset = baseline;
  return noErr;
}

OSErr GetBestControlRect(ControlRef inControl, Rect* outRect, SInt16* outBaseLineOffset) {
  HIRect r;
  float baseline = 0;
  OSStatus status = HIViewGetOptimalBounds(inControl, &r, &baseline);
  if (status != noErr) return OSErr(status);
  __CView* view = Live(inControl);
  // Like GetControlBounds, the optimal bounds are reported in window-root coordinates.
  if (view->parent) r.origin = ViewToRoot(view->parent, r.origin);
  if (outRect) *outRect = ToQD(r);
  if (outBaseLineOffset) *outBaseLineOffset = SInt16(baseline);
  return noErr;
}

OSStatus HIViewConvertPoint(HIPoint* ioPoint, HIViewRef inSourceView, HIViewRef inDestView) {
  if (ioPoint == nullptr) return paramErr;
  // A null view stands for root coordinates on either side. Views in different trees cannot be
  // converted and give errUnknownControl.
  __CView* source = inSourceView ? Live(inSourceView) : nullptr;
  __CView* dest = inDestView ? Live(inDestView) : nullptr;
  if ((inSourceView && !source) || (inDestView && !dest)) return errUnknownControl;
  if (source && dest && ViewTop(source) != ViewTop(dest)) return errUnknownControl;
  CGPoint p = *ioPoint;
  if (source) p = ViewToRoot(source, p);
  if (dest) p = ViewFromRoot(dest, p);
  *ioPoint = p;
  return noErr;
}

OSStatus HIViewConvertRect(HIRect* ioRect, HIViewRef inSourceView, HIViewRef inDestView) {
  if (ioRect == nullptr) return paramErr;
  // Only the origin is converted; conversion is a translation, so the size stays the same.
  return HIViewConvertPoint(&ioRect->origin, inSourceView, inDestView);
}

OSStatus HIViewGetLayoutInfo(HIViewRef inView, HILayoutInfo* outLayoutInfo) {
  return ReadLive(inView, outLayoutInfo, [](const __CView& v) { return v.layout; });
}

OSStatus HIViewSetLayoutInfo(HIViewRef inView, const HILayoutInfo* inLayoutInfo) {
  __CView* view = Live(inView);
  if (view == nullptr || inLayoutInfo == nullptr) return view ? paramErr : errUnknownControl;
  // Only version zero is accepted. hasLayout turns off when every binding, position and scale is
  // empty.
  if (inLayoutInfo->version != kHILayoutInfoVersionZero) return paramErr;
  view->layout = *inLayoutInfo;
  view->hasLayout = HasAnyLayout(view->layout);
  CaptureLayoutDistances(view);
  SendSimple(view, kEventControlLayoutInfoChanged);
  return noErr;
}

OSStatus HIViewApplyLayout(HIViewRef inView) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  // Recomputes the frame from the captured distances against the parent's current size; a view
  // with no layout or no parent is left as it is.
  if (view->hasLayout && view->parent) SetFrameInternal(view, LayoutFrame(view));
  return noErr;
}

OSStatus HIViewSuspendLayout(HIViewRef inView) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  // Suspension nests as a counter: two suspends need two resumes before a parent resize moves
  // subviews again. A resume does not reapply layout.
  ++view->layoutSuspended;
  return noErr;
}

OSStatus HIViewResumeLayout(HIViewRef inView) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  if (view->layoutSuspended > 0) --view->layoutSuspended;
  return noErr;
}

// ---------------------------------------------------------------------------
// Visibility, enabled and active state, hilite

Boolean HIViewIsVisible(HIViewRef inView) {
  __CView* view = Live(inView);
  if (view == nullptr) return false;
  // Effective visibility: the view and every view above it must be visible.
  for (auto* v = view; v != nullptr; v = v->parent)
    if (!v->visible) return false;
  return true;
}

Boolean HIViewIsLatentlyVisible(HIViewRef inView) {
  __CView* view = Live(inView);
  // The view's own flag, whatever its ancestors are.
  return view && view->visible;
}

Boolean IsControlVisible(ControlRef inControl) { return HIViewIsVisible(inControl); }
void ShowControl(ControlRef theControl) { HIViewSetVisible(theControl, true); }
void HideControl(ControlRef theControl) { HIViewSetVisible(theControl, false); }
OSErr SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean) {
  return OSErr(HIViewSetVisible(inControl, inIsVisible));
}

namespace {

// A pointer to member lets one walk serve the visible, enabled and active flags.
bool Effective(__CView* view, bool __CView::*flag) {
  for (auto* v = view; v != nullptr; v = v->parent)
    if (!(v->*flag)) return false;
  return true;
}

// Sends the state event to the view and each subview whose effective state
// changed with it.
void AnnounceState(__CView* view, EventKind kind, const std::vector<std::pair<__CView*, bool>>& before,
                   bool __CView::*flag) {
  // Views disposed by earlier handlers in the same announcement are skipped. Only a view whose
  // effective state really flipped is redrawn and told.
  for (auto& [v, was] : before) {
    if (Live(reinterpret_cast<HIViewRef>(v)) == nullptr) continue;
    bool now = Effective(v, flag);
    if (now == was) continue;
    ViewInvalidate(v);
    EventKind k = kind;
    // Activation uses two event kinds: views that became effectively inactive hear deactivate
    // instead.
    if (kind == kEventControlActivate && !now) k = kEventControlDeactivate;
    SendSimple(v, k);
  }
  (void)view;
}

// Records each view's effective state before the change, in preorder, so the announcement can tell
// which views flipped.
void CollectState(__CView* view, bool __CView::*flag, std::vector<std::pair<__CView*, bool>>* out) {
  out->emplace_back(view, Effective(view, flag));
  for (auto* child : view->children) CollectState(child, flag, out);
}

OSStatus SetFlag(HIViewRef ref, bool __CView::*flag, bool value, EventKind kind) {
  __CView* view = Live(ref);
  if (view == nullptr) return errUnknownControl;
  // Setting the flag the view already has sends no events.
  if (view->*flag == value) return noErr;
  std::vector<std::pair<__CView*, bool>> before;
  CollectState(view, flag, &before);
  view->*flag = value;
  AnnounceState(view, kind, before, flag);
  return noErr;
}

}  // namespace

// The view hears its own change; each subview whose effective visibility
// changed with it hears it too (a text view in a tab pane that comes forward
// must learn that it shows).
OSStatus HIViewSetVisible(HIViewRef inView, Boolean inVisible) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  bool visible = inVisible != 0;
  if (view->visible == visible) return noErr;
  // Focus leaves the subtree before it hides, while the subtree is still shown.
  if (!visible) ClearFocusIn(view);
  std::vector<std::pair<__CView*, bool>> before;
  CollectState(view, &__CView::visible, &before);
  ViewInvalidate(view);
  view->visible = visible;
  ViewInvalidate(view);
  for (auto& [v, was] : before) {
    if (Live(reinterpret_cast<HIViewRef>(v)) == nullptr) continue;
    // The view itself always hears, even if a hidden ancestor keeps it effectively hidden. Its
    // subviews hear only when their effective visibility flipped; a subview whose own flag is off
    // stays hidden and stays silent.
    const bool now = v == view ? visible : Effective(v, &__CView::visible);
    if (v != view && now == was) continue;
    EventRef e = ViewMakeEvent(kEventClassControl, kEventControlVisibilityChanged, v);
    Boolean flag = now;
    SetEventParameter(e, kEventParamControlIsVisible, typeBoolean, sizeof flag, &flag);
    ViewSendEvent(v, e, true);
    ReleaseEvent(e);
  }
  return noErr;
}

OSStatus HIViewSetEnabled(HIViewRef inView, Boolean inSetEnabled) {
  return SetFlag(inView, &__CView::enabled, inSetEnabled != 0, kEventControlEnabledStateChanged);
}

namespace {
// Whether the view and every view above it have the flag; *latent, where
// asked, is the view's own flag.
Boolean FlagInEffect(HIViewRef inView, bool __CView::*flag, Boolean* latent) {
  __CView* view = Live(inView);
  // With no live view, both the latent output and the result are false.
  if (latent) *latent = view && view->*flag;
  return view && Effective(view, flag);
}
}  // namespace

Boolean HIViewIsEnabled(HIViewRef inView, Boolean* outIsLatentEnabled) {
  return FlagInEffect(inView, &__CView::enabled, outIsLatentEnabled);
}

Boolean IsControlEnabled(ControlRef inControl) { return HIViewIsEnabled(inControl, nullptr); }
OSErr EnableControl(ControlRef inControl) { return OSErr(HIViewSetEnabled(inControl, true)); }
OSErr DisableControl(ControlRef inControl) { return OSErr(HIViewSetEnabled(inControl, false)); }

OSStatus HIViewSetActivated(HIViewRef inView, Boolean inSetActivated) {
  return SetFlag(inView, &__CView::active, inSetActivated != 0, kEventControlActivate);
}

Boolean HIViewIsActive(HIViewRef inView, Boolean* outIsLatentActive) {
  return FlagInEffect(inView, &__CView::active, outIsLatentActive);
}

Boolean IsControlActive(ControlRef inControl) { return HIViewIsActive(inControl, nullptr); }
OSErr ActivateControl(ControlRef inControl) { return OSErr(HIViewSetActivated(inControl, true)); }
OSErr DeactivateControl(ControlRef inControl) { return OSErr(HIViewSetActivated(inControl, false)); }

OSStatus HIViewSetHilite(HIViewRef inView, HIViewPartCode inHilitePart) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  // Setting the current part again sends no event.
  if (view->hilite == inHilitePart) return noErr;
  ControlPartCode old = view->hilite;
  view->hilite = inHilitePart;
  ViewInvalidate(view);
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlHiliteChanged, view);
  SetEventParameter(e, kEventParamControlPreviousPart, typeControlPartCode, sizeof old, &old);
  SetEventParameter(e, kEventParamControlCurrentPart, typeControlPartCode, sizeof inHilitePart, &inHilitePart);
  ViewSendEvent(view, e, true);
  ReleaseEvent(e);
  return noErr;
}

void HiliteControl(ControlRef theControl, ControlPartCode hiliteState) { HIViewSetHilite(theControl, hiliteState); }

ControlPartCode GetControlHilite(ControlRef theControl) {
  __CView* view = Live(theControl);
  if (view == nullptr) return kControlNoPart;
  // Inactive takes precedence over disabled, and both override the stored hilite. For example, a
  // disabled view inside an inactive window root reports kControlInactivePart.
  if (!Effective(view, &__CView::active)) return kControlInactivePart;
  if (!Effective(view, &__CView::enabled)) return kControlDisabledPart;
  return view->hilite;
}

HIViewPartCode HIViewGetHilite(HIViewRef inView) { return GetControlHilite(inView); }

Boolean HIViewIsDrawingEnabled(HIViewRef inView) {
  __CView* view = Live(inView);
  return view && view->drawingEnabled;
}

OSStatus HIViewSetDrawingEnabled(HIViewRef inView, Boolean inEnabled) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  view->drawingEnabled = inEnabled != 0;
  // Turning drawing on redraws the view; turning it off does not.
  if (view->drawingEnabled) ViewInvalidate(view);
  return noErr;
}

// ---------------------------------------------------------------------------
// Values

void ViewSetValueInternal(__CView* view, SInt32 value) {
  // The value is clamped to the view's limits. For example, minimum 0, maximum 10 and 15 store 10.
  // An unchanged result sends no value-changed event.
  value = std::max(view->minimum, std::min(view->maximum, value));
  if (value == view->value) return;
  view->value = value;
  ViewInvalidate(view);
  SendSimple(view, kEventControlValueFieldChanged);
}

namespace {

void SetLimit(__CView* view, SInt32 SInt32Min, SInt32 SInt32Max) {
  const SInt32 oldMinimum = view->minimum, oldMaximum = view->maximum;
  view->minimum = SInt32Min;
  view->maximum = SInt32Max;
  // An inverted pair collapses to the minimum. The current value is then re-clamped and reported
  // if it moved.
  if (view->maximum < view->minimum) view->maximum = view->minimum;
  ViewSetValueInternal(view, view->value);
  // Scroll bars are told their limits after every scroll: unchanged ones
  // need no drawing.
  if (view->minimum != oldMinimum || view->maximum != oldMaximum) ViewInvalidate(view);
}

// Saturates for the 16-bit calls: 40000 reads as 32767 and -40000 as -32768.
SInt16 To16(SInt32 v) { return SInt16(std::max<SInt32>(-32768, std::min<SInt32>(32767, v))); }

}  // namespace

SInt32 GetControl32BitValue(ControlRef theControl) {
  __CView* view = Live(theControl);
  return view ? view->value : 0;
}

void SetControl32BitValue(ControlRef theControl, SInt32 newValue) {
  __CView* view = Live(theControl);
  if (view == nullptr) return;
  // Radio groups and segmented views select the matching item before the stored value is clamped
  // and set.
  if (IsRadioGroup(view)) RadioGroupSelectIndex(view, newValue);
  if (IsSegmentedView(view)) SegmentedViewSelectIndex(view, newValue);
  ViewSetValueInternal(view, newValue);
}

SInt32 GetControl32BitMinimum(ControlRef theControl) {
  __CView* view = Live(theControl);
  return view ? view->minimum : 0;
}

void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum) {
  // Raising the minimum above the maximum lifts the maximum with it: minimum 50 with maximum 10
  // gives both 50.
  if (__CView* view = Live(theControl)) SetLimit(view, newMinimum, std::max(view->maximum, newMinimum));
}

SInt32 GetControl32BitMaximum(ControlRef theControl) {
  __CView* view = Live(theControl);
  return view ? view->maximum : 0;
}

void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum) {
  // Lowering the maximum below the minimum drags the minimum down with it.
  if (__CView* view = Live(theControl)) SetLimit(view, std::min(view->minimum, newMaximum), newMaximum);
}

SInt32 GetControlViewSize(ControlRef theControl) {
  __CView* view = Live(theControl);
  return view ? view->viewSize : 0;
}

void SetControlViewSize(ControlRef theControl, SInt32 newViewSize) {
  if (__CView* view = Live(theControl)) {
    // The view size is not clamped to the limits and sends no event; only a change redraws.
    if (view->viewSize == newViewSize) return;
    view->viewSize = newViewSize;
    ViewInvalidate(view);
  }
}

SInt16 GetControlValue(ControlRef c) { return To16(GetControl32BitValue(c)); }
void SetControlValue(ControlRef c, SInt16 v) { SetControl32BitValue(c, v); }
SInt16 GetControlMinimum(ControlRef c) { return To16(GetControl32BitMinimum(c)); }
void SetControlMinimum(ControlRef c, SInt16 v) { SetControl32BitMinimum(c, v); }
SInt16 GetControlMaximum(ControlRef c) { return To16(GetControl32BitMaximum(c)); }
void SetControlMaximum(ControlRef c, SInt16 v) { SetControl32BitMaximum(c, v); }

// Hands the value to set() for a live view; errUnknownControl for any other.
static OSStatus SetOfLive(HIViewRef v, SInt32 value, void (*set)(ControlRef, SInt32)) {
  if (!Live(v)) return errUnknownControl;
  set(v, value);
  return noErr;
}
SInt32 HIViewGetValue(HIViewRef v) { return GetControl32BitValue(v); }
OSStatus HIViewSetValue(HIViewRef v, SInt32 value) { return SetOfLive(v, value, SetControl32BitValue); }
SInt32 HIViewGetMinimum(HIViewRef v) { return GetControl32BitMinimum(v); }
OSStatus HIViewSetMinimum(HIViewRef v, SInt32 value) { return SetOfLive(v, value, SetControl32BitMinimum); }
SInt32 HIViewGetMaximum(HIViewRef v) { return GetControl32BitMaximum(v); }
OSStatus HIViewSetMaximum(HIViewRef v, SInt32 value) { return SetOfLive(v, value, SetControl32BitMaximum); }
SInt32 HIViewGetViewSize(HIViewRef v) { return GetControlViewSize(v); }
OSStatus HIViewSetViewSize(HIViewRef v, SInt32 value) { return SetOfLive(v, value, SetControlViewSize); }

// ---------------------------------------------------------------------------
// Text, command, kind, reference constant, action

OSStatus HIViewSetText(HIViewRef inView, CFStringRef inText) {
  __CView* view = Live(inView);
  if (view == nullptr) return errUnknownControl;
  // A null text sets an empty string. The copy is made before the old text is released, so passing
  // the view's own text back is allowed.
  CFStringRef copy = inText ? CFStringCreateCopy(nullptr, inText) : CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  if (copy == nullptr) return paramErr;
  CFRelease(view->text);
  view->text = copy;
  // The selection stays inside the new text.
  SInt16 len = SInt16(std::min<CFIndex>(CFStringGetLength(copy), 32767));
  view->selection.selStart = std::min(view->selection.selStart, len);
  view->selection.selEnd = std::min(view->selection.selEnd, len);
  ViewInvalidate(view);
  SendSimple(view, kEventControlTitleChanged);
  return noErr;
}

CFStringRef HIViewCopyText(HIViewRef inView) {
  __CView* view = Live(inView);
  // The caller owns the copy. A dead view gives null, which CopyControlTitleAsCFString reports as
  // errUnknownControl.
  return view ? CFStringCreateCopy(nullptr, view->text) : nullptr;
}

OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString) {
  return HIViewSetText(inControl, inString);
}

OSStatus CopyControlTitleAsCFString(ControlRef inControl, CFStringRef* outString) {
  if (outString == nullptr) return paramErr;
  *outString = HIViewCopyText(inControl);
  return *outString ? noErr : errUnknownControl;
}

OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID) {
  return WriteLive(inControl, [&](__CView& v) { v.commandID = inCommandID; });
}

OSStatus GetControlCommandID(ControlRef inControl, UInt32* outCommandID) {
  return ReadLive(inControl, outCommandID, [](const __CView& v) { return v.commandID; });
}

OSStatus HIViewSetCommandID(HIViewRef v, UInt32 c) { return SetControlCommandID(v, c); }
OSStatus HIViewGetCommandID(HIViewRef v, UInt32* c) { return GetControlCommandID(v, c); }

OSStatus GetControlKind(ControlRef inControl, ControlKind* outControlKind) {
  return ReadLive(inControl, outControlKind, [](const __CView& v) { return v.kind; });
}

HIViewRef HIViewGetKind(HIViewRef inView, ControlKind* outKind) {
  // Returns the view itself on success, or null when the view is not live or outKind is null.
  return GetControlKind(inView, outKind) == noErr ? inView : nullptr;
}

void SetControlReference(ControlRef theControl, SRefCon data) {
  if (__CView* view = Live(theControl)) view->refCon = data;
}

SRefCon GetControlReference(ControlRef theControl) {
  __CView* view = Live(theControl);
  return view ? view->refCon : 0;
}

void SetControlAction(ControlRef theControl, ControlActionUPP actionProc) {
  if (__CView* view = Live(theControl)) view->action = actionProc;
}

ControlActionUPP GetControlAction(ControlRef theControl) {
  __CView* view = Live(theControl);
  return view ? view->action : nullptr;
}

OSStatus SetControlDragTrackingEnabled(ControlRef inControl, Boolean inTracks) {
  return WriteLive(inControl, [&](__CView& v) { v.dragTracking = inTracks != 0; });
}

OSStatus IsControlDragTrackingEnabled(ControlRef inControl, Boolean* outTracks) {
  return ReadLive(inControl, outTracks, [](const __CView& v) { return v.dragTracking; });
}

// ---------------------------------------------------------------------------
// Properties

OSStatus SetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, ByteCount propertySize,
                            const void* propertyData) {
  __CView* view = Live(control);
  if (view == nullptr) return errUnknownControl;
  if (propertySize > 0 && propertyData == nullptr) return paramErr;
  // Keyed by creator and tag. operator[] creates a missing entry, and overwriting an existing one
  // replaces its bytes but keeps its attributes.
  auto& prop = view->properties[{propertyCreator, propertyTag}];
  const UInt8* bytes = static_cast<const UInt8*>(propertyData);
  prop.bytes.assign(bytes, bytes + propertySize);
  return noErr;
}

OSStatus GetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, ByteCount bufferSize,
                            ByteCount* actualSize, void* propertyBuffer) {
  __CView* view = Live(control);
  if (view == nullptr) return errUnknownControl;
  auto it = view->properties.find({propertyCreator, propertyTag});
  if (it == view->properties.end()) return errControlPropertyNotFoundErr;
  ByteCount size = it->second.bytes.size();
  // The actual size is reported before any failure. A null buffer returns paramErr unless the
  // property is empty, even though the size has already been written.
  if (actualSize) *actualSize = size;
  if (propertyBuffer == nullptr) return size == 0 ? noErr : paramErr;
  if (bufferSize < size) return paramErr;
  if (size) memcpy(propertyBuffer, it->second.bytes.data(), size);
  return noErr;
}

namespace {

// Hands out what read() takes from a live view's property.
template <typename T, typename Read>
OSStatus ReadProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, T* out, Read read) {
  __CView* view = Live(control);
  if (view == nullptr) return errUnknownControl;
  if (out == nullptr) return paramErr;
  auto it = view->properties.find({propertyCreator, propertyTag});
  if (it == view->properties.end()) return errControlPropertyNotFoundErr;
  *out = read(it->second);
  return noErr;
}

}  // namespace

OSStatus GetControlPropertySize(ControlRef control, OSType propertyCreator, OSType propertyTag, ByteCount* size) {
  return ReadProperty(control, propertyCreator, propertyTag, size,
                      [](const auto& prop) { return ByteCount(prop.bytes.size()); });
}

OSStatus RemoveControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag) {
  __CView* view = Live(control);
  if (view == nullptr) return errUnknownControl;
  // erase returns how many entries it removed, so zero means the property was absent.
  return view->properties.erase({propertyCreator, propertyTag}) ? noErr : errControlPropertyNotFoundErr;
}

OSStatus GetControlPropertyAttributes(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                      OptionBits* attributes) {
  return ReadProperty(control, propertyCreator, propertyTag, attributes,
                      [](const auto& prop) { return prop.attributes; });
}

OSStatus ChangeControlPropertyAttributes(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                         OptionBits attributesToSet, OptionBits attributesToClear) {
  __CView* view = Live(control);
  if (view == nullptr) return errUnknownControl;
  auto it = view->properties.find({propertyCreator, propertyTag});
  if (it == view->properties.end()) return errControlPropertyNotFoundErr;
  it->second.attributes = (it->second.attributes | attributesToSet) & ~attributesToClear;
  return noErr;
}

// ---------------------------------------------------------------------------
// Control data: through the control's handlers, so that a program's view
// class can answer tags of its own.

OSErr SetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inSize,
                     const void* inData) {
  __CView* view = Live(inControl);
  if (view == nullptr) return errUnknownControl;
  if (inSize < 0 || (inSize > 0 && inData == nullptr)) return paramErr;
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlSetData, view);
  SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof inPart, &inPart);
  SetEventParameter(e, kEventParamControlDataTag, typeEnumeration, sizeof inTagName, &inTagName);
  const void* ptr = inData;
  // The caller's buffer pointer travels as typePtr. The handler reads it in place and nothing is
  // copied into the event.
  SetEventParameter(e, kEventParamControlDataBuffer, typePtr, sizeof ptr, &ptr);
  // Sizes beyond the SInt32 range are capped at 0x7FFFFFFF.
  SInt32 size = SInt32(std::min<Size>(inSize, 0x7FFFFFFF));
  SetEventParameter(e, kEventParamControlDataBufferSize, typeSInt32, sizeof size, &size);
  OSStatus status = ViewSendEvent(view, e, true);
  ReleaseEvent(e);
  // A tag no handler takes becomes errDataNotSupported.
  if (status == eventNotHandledErr) status = errDataNotSupported;
  return OSErr(status);
}

OSErr GetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inBufferSize,
                     void* inBuffer, Size* outActualSize) {
  __CView* view = Live(inControl);
  if (view == nullptr) return errUnknownControl;
  if (inBufferSize < 0) return paramErr;
  EventRef e = ViewMakeEvent(kEventClassControl, kEventControlGetData, view);
  SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof inPart, &inPart);
  SetEventParameter(e, kEventParamControlDataTag, typeEnumeration, sizeof inTagName, &inTagName);
  void* ptr = inBuffer;
  SetEventParameter(e, kEventParamControlDataBuffer, typePtr, sizeof ptr, &ptr);
  SInt32 size = SInt32(std::min<Size>(inBufferSize, 0x7FFFFFFF));
  SetEventParameter(e, kEventParamControlDataBufferSize, typeSInt32, sizeof size, &size);
  OSStatus status = ViewSendEvent(view, e, true);
  if (status == noErr && outActualSize) {
    SInt32 actual = 0;
    // The handler writes back the size it produced, or would produce, in the same buffer-size
    // parameter. That value is what the caller receives.
    GetEventParameter(e, kEventParamControlDataBufferSize, typeSInt32, nullptr, sizeof actual, nullptr, &actual);
    *outActualSize = actual;
  }
  ReleaseEvent(e);
  if (status == eventNotHandledErr) status = errDataNotSupported;
  return OSErr(status);
}

OSErr GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size* outMaxSize) {
  if (outMaxSize == nullptr) return paramErr;
  // A zero-size request with a null buffer, so the handler reports only the size it needs.
  return GetControlData(inControl, inPart, inTagName, 0, nullptr, outMaxSize);
}

// ---------------------------------------------------------------------------
// Creation of plain views

OSStatus HIViewCreate(const HIRect* inFrame, HIViewRef* outView) {
  if (outView == nullptr) return paramErr;
  *outView = nullptr;
  // A null frame gives an empty frame at the origin. The view is not in any window until it is
  // added as a subview.
  __CView* view = ViewCreateStandard(kControlKindHIView, inFrame ? *inFrame : CGRect{});
  if (view == nullptr) return paramErr;
  view->features |= kHIViewFeatureSupportsEmbedding;
  *outView = reinterpret_cast<HIViewRef>(view);
  return noErr;
}

__CView* ViewCreateStandard(OSType kind, const CGRect& frame) {
  HIObjectRef object = nullptr;
  // Creating through the view base class makes the record a __CView and runs construct, initialize
  // and control initialize before the kind and frame are set.
  if (HIObjectCreateOfClass(HIObjectClassViewBase(), nullptr, &object) != noErr) return nullptr;
  auto* view = reinterpret_cast<__CView*>(object);
  view->kind = ControlKind{kControlKindSignatureApple, kind};
  view->frame = frame;
  // Negative sizes are clamped to 0, as HIViewSetFrame does.
  view->frame.size.width = std::max<CGFloat>(0, frame.size.width);
  view->frame.size.height = std::max<CGFloat>(0, frame.size.height);
  return view;
}

// ---------------------------------------------------------------------------
// Focus records live in HIViewEvents.cpp; this file only clears them.

void ViewFocusForget(__CView* view);
namespace {
void ClearFocusIn(__CView* view) { ViewFocusForget(view); }
}  // namespace
