// The engine's own view: a plain view that holds one instance, keeps the
// instance's rectangles on its place in the window, draws through WEUpdate,
// takes clicks, keys, text and drags, scrolls within a scroll view, and
// answers its instance as control data 'cref'.
#include <algorithm>
#include <cmath>

#include "HIView.h"
#include "MacWindows.h"
#include "WEInternal.h"

using namespace we;

namespace {

// One record per view, made by FenwicketCreate and handed to ViewHandler as its user data; it owns
// the instance and the handler, and both end with the record in the dispose branch.
struct ViewRecord {
  WEReference we = nullptr;
  HIViewRef view = nullptr;
  EventHandlerRef handler = nullptr;
  LongRect told{0, 0, 0, 0};  // the destination, against the view, a scroll view last heard of
};

// Clamping before the cast keeps a huge or infinite coordinate inside SInt32. It floors rather
// than truncates, so -0.5 gives -1, not 0.
SInt32 Floor(CGFloat v) { return SInt32(std::clamp<double>(std::floor(v), -1e9, 1e9)); }

// The view's bounds in the coordinates of its window's root view (the
// engine's coordinates); the bounds themselves outside a window.
HIRect RootBounds(HIViewRef view) {
  HIRect bounds{};
  HIViewGetBounds(view, &bounds);
  if (WindowRef window = HIViewGetWindow(view)) HIViewConvertRect(&bounds, view, HIViewGetRoot(window));
  return bounds;
}

// Tells a scroll view holding the view that the sizes or the origin changed.
void NotifyScroller(ViewRecord* rec) {
  HIViewRef parent = HIViewGetSuperview(rec->view);
  if (parent == nullptr) return;
  // The destination is stored against the view's top-left corner. If a move of the whole view
  // shifts both rectangles by the same amount, the told value stays the same. For example, a view
  // top of 100 and a destination top of 80 store -20, meaning the text is scrolled down 20 pixels.
  WEGetDestRect(&rec->told, rec->we);
  rec->told.top -= rec->we->view.top;
  rec->told.bottom -= rec->we->view.top;
  rec->told.left -= rec->we->view.left;
  rec->told.right -= rec->we->view.left;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassScrollable, kEventScrollableInfoChanged, 0, 0, &e) != noErr) return;
  SendEventToEventTarget(e, HIViewGetEventTarget(parent));
  ReleaseEvent(e);
}

// Keeps the view rectangle on the view and the text wrapped to its width;
// the scroll position (destination against view) is kept.
void Sync(ViewRecord* rec) {
  WEReference we = rec->we;
  const HIRect b = RootBounds(rec->view);
  const LongRect view{Floor(b.origin.y), Floor(b.origin.x), Floor(b.origin.y + b.size.height),
                      Floor(b.origin.x + b.size.width)};
  const LongRect old = we->view;
  // Draw, Click, Drag and Scrollable all call Sync first, so an unchanged rectangle must return at
  // once and leave the scroll offset alone.
  if (view.top == old.top && view.left == old.left && view.bottom == old.bottom && view.right == old.right) return;
  LongRect dest = we->dest;
  // The destination moves by the same delta as the view, which keeps the scroll offset. For
  // example, a view moving from left 10 to 30 takes a destination at left -5 to 15.
  const SInt32 dx = view.left - old.left, dy = view.top - old.top;
  dest.left += dx;
  dest.top += dy;
  // Wrap width is the view's width, with a floor of 1 so a zero-wide view still gives a valid
  // rectangle. The bottom is set equal to the top.
  dest.right = dest.left + std::max<SInt32>(1, view.right - view.left);
  dest.bottom = dest.top;
  WESetViewRect(&view, we);
  WESetDestRect(&dest, we);
  // A view that grew may show past the end: keep the text within reach.
  ScrollBy(we, 0);
}

OSStatus Draw(ViewRecord* rec, EventRef event) {
  CGContextRef context = nullptr;
  if (GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                        &context) != noErr ||
      context == nullptr)
    return eventNotHandledErr;
  // The rectangles are brought up to date before drawing, so a resize shows at its new size in the
  // same pass.
  Sync(rec);
  HIRect bounds{};
  HIViewGetBounds(rec->view, &bounds);
  const HIRect root = RootBounds(rec->view);
  CGContextSaveGState(context);
  // The engine draws in root coordinates, and this translation maps them into the view's local
  // context. For example, with root origin (50,20) and bounds origin (0,0), the translation is
  // (-50,-20), so the engine's point (50,20) lands at the view's corner.
  CGContextTranslateCTM(context, bounds.origin.x - root.origin.x, bounds.origin.y - root.origin.y);
  // The context is lent to the engine only for this one WEUpdate and cleared right after. The
  // engine keeps no context past the event that supplied it.
  WESetInfo(weCGContextInfo, &context, rec->we);
  WEUpdate(nullptr, rec->we);
  CGContextRef none = nullptr;
  WESetInfo(weCGContextInfo, &none, rec->we);
  CGContextRestoreGState(context);
  // Changes made by calls of the host (puts, loads, scrolls) show here first.
  LongRect dest;
  WEGetDestRect(&dest, rec->we);
  const LongRect& v = rec->we->view;
  // The scroll view is told only when the destination against the view differs from what it last
  // heard, so a plain redraw sends no event.
  if (dest.top - v.top != rec->told.top || dest.bottom - v.top != rec->told.bottom ||
      dest.left - v.left != rec->told.left || dest.right - v.left != rec->told.right)
    NotifyScroller(rec);
  return noErr;
}

OSStatus Click(ViewRecord* rec, EventRef event) {
  // A disabled view swallows the click by returning noErr. The event does not pass on, and neither
  // focus nor selection changes.
  if (!HIViewIsEnabled(rec->view, nullptr)) return noErr;
  Sync(rec);
  CGPoint where{};
  // The window's mouse location is taken as the engine's coordinates unchanged. The fallback is
  // view-local, so it is shifted by the root-minus-bounds offset.
  if (GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where) !=
      noErr) {
    // Without the window's location: the view's own, made root.
    GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
    HIRect bounds{};
    HIViewGetBounds(rec->view, &bounds);
    const HIRect root = RootBounds(rec->view);
    where.x += root.origin.x - bounds.origin.x;
    where.y += root.origin.y - bounds.origin.y;
  }
  UInt32 modifiers = 0;
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  // Taking focus first runs SetFocus, which activates the instance when the window is active,
  // before WEClick sees the click.
  if (WindowRef window = HIViewGetWindow(rec->view)) {
    ControlRef focus = nullptr;
    GetKeyboardFocus(window, &focus);
    if (focus != rec->view) SetKeyboardFocus(window, rec->view, kControlFocusNextPart);
  }
  // Each coordinate is rounded to the nearest pixel and clamped to the SInt16 range of a Point.
  // For example, x = 12.6 floors 13.1 to 13. Point takes the vertical coordinate first.
  const Point hit{SInt16(std::clamp<SInt32>(Floor(where.y + 0.5), -32768, 32767)),
                  SInt16(std::clamp<SInt32>(Floor(where.x + 0.5), -32768, 32767))};
  // Event time in seconds times 60 gives ticks, rounded and never negative. For example, 2.5
  // seconds gives 150.
  const UInt32 ticks = UInt32(std::max(0.0, GetCurrentEventTime() * 60 + 0.5));
  // Only the low 16 bits of the modifiers fit EventModifiers.
  WEClick(hit, EventModifiers(modifiers & 0xFFFF), ticks, rec->we);
  // A click can select and auto-scroll, so the scroll view is told afterwards.
  NotifyScroller(rec);
  return noErr;
}

OSStatus SetFocus(ViewRecord* rec, EventRef event) {
  ControlPartCode part = kControlFocusNoPart;
  GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  ControlPartCode answer = kControlFocusNoPart;
  // No part means the view is losing focus.
  if (part == kControlFocusNoPart) {
    WEDeactivate(rec->we);
  } else {
    ControlPartCode current = kControlFocusNoPart;
    HIViewGetFocusPart(rec->view, &current);
    // Moving on from the view leaves it; anything else enters it.
    if (current != kControlFocusNoPart && (part == kControlFocusNextPart || part == kControlFocusPrevPart)) {
      WEDeactivate(rec->we);
    } else {
      answer = kControlEditTextPart;
      WindowRef window = HIViewGetWindow(rec->view);
      // In an inactive window the instance stays inactive. The kEventControlActivate branch
      // activates it once the window becomes active and the view still has focus.
      if (window == nullptr || IsWindowActive(window)) WEActivate(rec->we);
    }
  }
  // The part written back is what the toolbox records as the view's focused part.
  SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof answer, &answer);
  return noErr;
}

OSStatus GetData(ViewRecord* rec, EventRef event) {
  ResType tag = 0;
  GetEventParameter(event, kEventParamControlDataTag, typeEnumeration, nullptr, sizeof tag, nullptr, &tag);
  if (tag != 'cref') return eventNotHandledErr;
  void* buffer = nullptr;
  SInt32 size = 0;
  GetEventParameter(event, kEventParamControlDataBuffer, typePtr, nullptr, sizeof buffer, nullptr, &buffer);
  GetEventParameter(event, kEventParamControlDataBufferSize, typeSInt32, nullptr, sizeof size, nullptr, &size);
  // The instance is a pointer: the whole of it or nothing.
  if (buffer != nullptr) {
    // A short buffer gets paramErr, and nothing is written into it.
    if (size < SInt32(sizeof(WEReference))) return paramErr;
    *static_cast<WEReference*>(buffer) = rec->we;
  }
  const SInt32 actual = SInt32(sizeof(WEReference));
  SetEventParameter(event, kEventParamControlDataBufferSize, typeSInt32, sizeof actual, &actual);
  return noErr;
}

OSStatus Drag(ViewRecord* rec, EventKind kind, EventRef event) {
  DragRef drag = nullptr;
  if (GetEventParameter(event, kEventParamDragRef, typeDragRef, nullptr, sizeof drag, nullptr, &drag) != noErr)
    return eventNotHandledErr;
  Sync(rec);
  switch (kind) {
    case kEventControlDragEnter: {
      // The drop is accepted exactly when the engine's enter tracking returns noErr.
      const Boolean accept = WETrackDrag(kDragTrackingEnterWindow, drag, rec->we) == noErr;
      SetEventParameter(event, kEventParamControlWouldAcceptDrop, typeBoolean, sizeof accept, &accept);
      return noErr;
    }
    case kEventControlDragWithin: WETrackDrag(kDragTrackingInWindow, drag, rec->we); return noErr;
    case kEventControlDragLeave: WETrackDrag(kDragTrackingLeaveWindow, drag, rec->we); return noErr;
    case kEventControlDragReceive: {
      const OSStatus status = WEReceiveDrag(drag, rec->we);
      // A received drop can change the text's length, so the scroll view hears of it whatever the
      // status.
      NotifyScroller(rec);
      return status;
    }
  }
  return eventNotHandledErr;
}

// The width of the text for the horizontal scroll bar: its widest row, never less than the view
// nor than the place scrolled to, never more than the width rows wrap at.
SInt32 ImageWidth(WEReference we, const LongRect& dest) {
  // Worked example: widest row 300 and wrap width 200 give 200. A view width of 250 raises that to
  // 250. A view scrolled so that view.right - dest.left is 400 gives 400.
  const SInt32 widest = std::min<SInt32>(WEGetWidestRow(we), dest.right - dest.left);
  return std::max<SInt32>({widest, we->view.right - we->view.left, we->view.right - dest.left});
}

OSStatus Scrollable(ViewRecord* rec, EventKind kind, EventRef event) {
  WEReference we = rec->we;
  Sync(rec);
  LongRect dest;
  WEGetDestRect(&dest, we);
  if (kind == kEventScrollableGetInfo) {
    const HISize image{CGFloat(ImageWidth(we, dest)), CGFloat(dest.bottom - dest.top)};
    const HISize view{CGFloat(we->view.right - we->view.left), CGFloat(we->view.bottom - we->view.top)};
    LongPt pt{};
    // The value 16 is kept only if WEGetPoint leaves it untouched. Otherwise the height of the
    // line at offset 0 becomes both the horizontal and vertical line step.
    SInt16 lineHeight = 16;
    WEGetPoint(0, 1, &pt, &lineHeight, we);
    const HISize line{CGFloat(lineHeight), CGFloat(lineHeight)};
    // The origin is how far the view sits past the destination's top-left. For example, a view top
    // of 100 and a destination top of 40 give y = 60.
    const HIPoint origin{CGFloat(we->view.left - dest.left), CGFloat(we->view.top - dest.top)};
    SetEventParameter(event, kEventParamImageSize, typeHISize, sizeof image, &image);
    SetEventParameter(event, kEventParamViewSize, typeHISize, sizeof view, &view);
    SetEventParameter(event, kEventParamLineSize, typeHISize, sizeof line, &line);
    SetEventParameter(event, kEventParamOrigin, typeHIPoint, sizeof origin, &origin);
    return noErr;
  }
  if (kind == kEventScrollableScrollTo) {
    HIPoint origin{};
    if (GetEventParameter(event, kEventParamOrigin, typeHIPoint, nullptr, sizeof origin, nullptr, &origin) != noErr)
      return eventNotHandledErr;
    // This inverts the origin into the destination corner wanted, then passes the change from the
    // current one. For example, view top 100 and origin y 80 want top 20, and a current top of 40
    // gives -20.
    const SInt32 left = we->view.left - Floor(origin.x), top = we->view.top - Floor(origin.y);
    WEScroll(left - dest.left, top - dest.top, we);
    return noErr;
  }
  return eventNotHandledErr;
}

OSStatus ViewHandler(EventHandlerCallRef call, EventRef event, void* userData) {
  auto* rec = static_cast<ViewRecord*>(userData);
  // Once dispose clears the instance, every event is passed on untouched.
  if (rec->we == nullptr) return eventNotHandledErr;
  const EventClass cls = GetEventClass(event);
  const EventKind kind = GetEventKind(event);
  if (cls == kEventClassTextInput) {
    // The engine's own handler types the text; the scroll view hears of it.
    const OSStatus status = CallNextEventHandler(call, event);
    // The scroll view is told only after the next handler returns, so it sees the text already
    // typed.
    NotifyScroller(rec);
    return status;
  }
  if (cls == kEventClassCommand && kind == kEventCommandProcess) {
    HICommand command{};
    if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
        noErr)
      return eventNotHandledErr;
    const OSStatus status = WEProcessHICommand(&command, rec->we);
    // Only a command the engine processed successfully changes sizes worth reporting.
    if (status == noErr) NotifyScroller(rec);
    return status;
  }
  if (cls == kEventClassScrollable) return Scrollable(rec, kind, event);
  if (cls != kEventClassControl) return eventNotHandledErr;
  HIViewRef direct = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof direct, nullptr, &direct);
  // Control events aimed at another view are left to it.
  if (direct != nullptr && direct != rec->view) return eventNotHandledErr;
  switch (kind) {
    case kEventControlDraw: return Draw(rec, event);
    case kEventControlHitTest: {
      CGPoint p{};
      GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof p, nullptr, &p);
      HIRect bounds{};
      HIViewGetBounds(rec->view, &bounds);
      // Points on the right and bottom edges fall outside. Any point inside counts as the
      // edit-text part.
      const bool inside = p.x >= bounds.origin.x && p.y >= bounds.origin.y && p.x < bounds.origin.x + bounds.size.width &&
                          p.y < bounds.origin.y + bounds.size.height;
      const ControlPartCode part = inside ? kControlEditTextPart : kControlNoPart;
      SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
      return noErr;
    }
    case kEventControlClick: return Click(rec, event);
    case kEventControlSetFocusPart: return SetFocus(rec, event);
    case kEventControlActivate:
    case kEventControlDeactivate: {
      ControlPartCode part = kControlFocusNoPart;
      HIViewGetFocusPart(rec->view, &part);
      // Activation happens only when the view holds focus. Deactivation is unconditional. Both
      // return not handled so default processing still runs.
      if (kind == kEventControlActivate && part != kControlFocusNoPart)
        WEActivate(rec->we);
      else if (kind == kEventControlDeactivate)
        WEDeactivate(rec->we);
      return eventNotHandledErr;
    }
    case kEventControlGetData: return GetData(rec, event);
    case kEventControlBoundsChanged:
    case kEventControlOwningWindowChanged:
      // A move, resize or new window changes root coordinates. Sync shifts both rectangles, and
      // the scroll view hears the new sizes.
      Sync(rec);
      NotifyScroller(rec);
      return eventNotHandledErr;
    case kEventControlSetCursor: {
      CGPoint p{};
      GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof p, nullptr, &p);
      // The location is floored and clamped to a Point without conversion. noErr means the engine
      // set the cursor.
      Point global{SInt16(std::clamp<SInt32>(Floor(p.y), -32768, 32767)),
                   SInt16(std::clamp<SInt32>(Floor(p.x), -32768, 32767))};
      return WEAdjustCursor(global, nullptr, rec->we) ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
    }
    case kEventControlDragEnter:
    case kEventControlDragWithin:
    case kEventControlDragLeave:
    case kEventControlDragReceive: return Drag(rec, kind, event);
    case kEventControlDispose: {
      // The instance, its timers and handlers end with the view.
      WEReference we = rec->we;
      // The instance is cleared before WEDispose, so any event reaching this handler during
      // disposal passes through. The handler is removed before the record is deleted, so no later
      // event finds freed memory. Not handled lets default disposal continue.
      rec->we = nullptr;
      WEDispose(we);
      if (rec->handler) RemoveEventHandler(rec->handler);
      rec->handler = nullptr;
      delete rec;
      return eventNotHandledErr;
    }
  }
  return eventNotHandledErr;
}

}  // namespace

SInt32 WEGetWidestRow(WEReference we) {
  // A null or empty instance reports width 0.
  if (we == nullptr || Length(we) == 0) return 0;
  // Extra pixels leave room for the caret after a row's last glyph.
  constexpr SInt32 kCaretRoom = 4;
  SInt32 widest = 0;
  for (const auto& [layout, made] : we->layoutRuns) {
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    SInt32 indent = 0;
    // A paragraph index outside the current partitions, such as -1, gets no indent. Negative
    // indents count as 0.
    if (made.paragraph >= 0 && made.paragraph < we->segs.Partitions())
      indent = std::max<SInt32>(0, LookOf(we, StyleAt(we, we->segs.Start(made.paragraph))).indent);
    // Worked example: indent 20, logical x 0 and width 150 give 20 + 0 + 150 + 4 = 174.
    widest = std::max<SInt32>(widest, indent + logical.x + logical.width + kCaretRoom);
  }
  return widest;
}

OSStatus FenwicketCreate(const CGRect* inBounds, OptionBits inFeatures, HIViewRef* outView) {
  if (outView == nullptr) return paramErr;
  *outView = nullptr;
  // Null bounds give an empty frame, and the destination is then 1 pixel wide.
  const HIRect frame = inBounds ? *inBounds : HIRect{};
  HIViewRef view = nullptr;
  if (OSStatus s = HIViewCreate(&frame, &view); s != noErr) return s;
  const LongRect rect{Floor(frame.origin.y), Floor(frame.origin.x), Floor(frame.origin.y + frame.size.height),
                      Floor(frame.origin.x + frame.size.width)};
  LongRect dest = rect;
  dest.right = dest.left + std::max<SInt32>(1, rect.right - rect.left);
  auto* rec = new ViewRecord;
  rec->view = view;
  // If WENew fails, the view and the record are released, and *outView stays null.
  if (OSStatus s = WENew(&dest, &rect, inFeatures, &rec->we); s != noErr) {
    delete rec;
    CFRelease(view);
    return s;
  }
  EventTargetRef target = HIViewGetEventTarget(view);
  // The engine types into the view; it also redraws the view after changes.
  WESetEventTarget(target, weTextInputEvents, rec->we);
  static const EventTypeSpec kEvents[] = {
      {kEventClassControl, kEventControlDraw},           {kEventClassControl, kEventControlHitTest},
      {kEventClassControl, kEventControlClick},          {kEventClassControl, kEventControlSetFocusPart},
      {kEventClassControl, kEventControlActivate},
      {kEventClassControl, kEventControlDeactivate},     {kEventClassControl, kEventControlGetData},
      {kEventClassControl, kEventControlBoundsChanged},  {kEventClassControl, kEventControlOwningWindowChanged},
      {kEventClassControl, kEventControlSetCursor},      {kEventClassControl, kEventControlDragEnter},
      {kEventClassControl, kEventControlDragWithin},     {kEventClassControl, kEventControlDragLeave},
      {kEventClassControl, kEventControlDragReceive},    {kEventClassControl, kEventControlDispose},
      {kEventClassTextInput, kEventTextInputUnicodeForKeyEvent},
      {kEventClassCommand, kEventCommandProcess},
      {kEventClassScrollable, kEventScrollableGetInfo},  {kEventClassScrollable, kEventScrollableScrollTo},
  };
  // The record is the handler's user data. The handler reference is kept so dispose can remove it.
  InstallEventHandler(target, ViewHandler, sizeof kEvents / sizeof kEvents[0], kEvents, rec, &rec->handler);
  HIViewChangeFeatures(view, kHIViewFeatureGetsFocusOnClick | kHIViewFeatureSupportsDragAndDrop, 0);
  // Drag tracking must be on for the DragEnter, Within, Leave and Receive events to reach the
  // handler.
  SetControlDragTrackingEnabled(view, true);
  *outView = view;
  return noErr;
}
