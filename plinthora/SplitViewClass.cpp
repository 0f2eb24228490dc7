// The split view: two panes separated by a splitter that the user drags,
// that the host moves by number, and that can collapse one pane with an
// animation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "HIViewClassHandler.h"
#include "HITheme.h"
#include "MouseTracking.h"
#include "plinthora/SplitViewClass.h"

using namespace plinthora;

namespace {

// The control events the class registers for; ControlEvent answers each of these kinds, and any
// other kind goes back as not handled.
constexpr auto kClassEvents = HIViewClassEvents({
    kEventControlHitTest, kEventControlDraw, kEventControlTrack, kEventControlBoundsChanged, kEventControlInitialize,
});

// Points the splitter moves per animation tick; at 30 ticks a second, collapsing from 200 to the
// edge of an 800-point view takes 40 ticks, about 1.3 seconds.
constexpr float kMoveIncrement = 15;
constexpr EventTimerInterval kAnimationInterval = 1.0 / 30;

// Per style (1-6), index 0 for the vertical and 1 for the horizontal
// orientation. Loaded once, never released.
struct SplitViewImages {
  // SLIDER is the grip drawn once on the splitter, BACKGROUND the strip tiled along it; either may
  // be nil when its file failed to load.
  CGImageRef SLIDER[2];
  CGImageRef BACKGROUND[2];
};
// Indexed by style minus one and filled only by RegisterSplitViewClass, so a view drawn before
// registration has no images.
SplitViewImages gImages[kSplitViewStyleCount];
// In style-number order, so entry i names style i+1 in the image file names, e.g. style 3 gives
// "VSlider (metal).png".
const char* const kStyleNames[kSplitViewStyleCount] = {"standard", "header",  "metal",
                                                      "gray",     "minimal", "external"};

// The create-pane callback of the split view whose pane set-up is running:
// a split view made by it inherits it.
SplitViewCreatePaneCallback gEnclosingFactory = nullptr;

// Every public function stops when this is nil, which happens for a nil view, a view without a
// record, or a view of another class.
SplitViewData* Data(ControlRef view) {
  return RecordOfView<SplitViewData>(view, kSplitViewCreatorTag, kSplitViewClassID);
}

// Any orientation other than 2 counts as vertical, so an unset value of 0 lays the panes side by
// side.
bool Vertical(const SplitViewData* d) { return d->ORIENTATION != kSplitViewOrientationHorizantal; }
const SplitViewImages& Images(const SplitViewData* d) {
  // A style outside 1 to 6 falls back to the standard images; e.g. STYLE 0 reads gImages[0].
  const int style = d->STYLE >= 1 && d->STYLE <= kSplitViewStyleCount ? d->STYLE : 1;
  return gImages[style - 1];
}
// Index 0 serves the vertical orientation and index 1 the horizontal, matching the image table.
CGImageRef Background(const SplitViewData* d) { return Images(d).BACKGROUND[Vertical(d) ? 0 : 1]; }
CGImageRef Slider(const SplitViewData* d) { return Images(d).SLIDER[Vertical(d) ? 0 : 1]; }
// A missing image counts as one point.
CGFloat WidthOr1(CGImageRef image) { return image ? ImageWidth(image) : 1; }

// Returns 0 for an unknown name and also for "standard"; Initialise turns 0 into the standard
// style while SplitViewSetKind keeps the style it had.
SInt16 StyleOfName(const Str255& name) {
  if (name == "minimal") return kSplitViewStyleMinimal;
  if (name == "header") return kSplitViewStyleHeader;
  if (name == "metal") return kSplitViewStyleMetal;
  if (name == "gray") return kSplitViewStyleGray;
  if (name == "external") return kSplitViewStyleExternalSlider;
  return 0;
}

// Bounds are in the view's own coordinates, while FrameSize gives the frame's size; both are read
// afresh on each call.
CGRect Bounds(ControlRef view) {
  CGRect b{};
  HIViewGetBounds(view, &b);
  return b;
}
CGSize FrameSize(ControlRef view) {
  CGRect f{};
  HIViewGetFrame(view, &f);
  return f.size;
}

// Places the splitter band at POSITION; its thickness is the background image's width in both
// orientations. For example, vertical with POSITION 200 and a 9-point background gives {200, 0, 9,
// height}; the horizontal header style moves it to the right end and one point lower.
void ComputeSplitFrame(SplitViewData* d) {
  const CGRect b = Bounds(d->VIEW);
  const CGFloat thickness = WidthOr1(Background(d));
  const CGFloat grip = WidthOr1(Slider(d));
  if (!Vertical(d)) {
    if (d->STYLE == kSplitViewStyleHeader)
      d->SPLITFRAME = CGRect{{b.size.width - grip, d->POSITION + 1}, {b.size.width, thickness + 1}};
    else
      d->SPLITFRAME = CGRect{{b.origin.x, d->POSITION}, {b.size.width, thickness}};
  } else {
    d->SPLITFRAME = CGRect{{d->POSITION, b.origin.y}, {thickness, b.size.height}};
  }
}

// Keeps the splitter within the limits (and against the far edge while a
// pane is shut); true when the position changed.
bool Clamp(SplitViewData* d) {
  // LIMIT.location is the least splitter position and LIMIT.length the least room kept after the
  // splitter; e.g. width 800, splitter 9, LIMIT {50, 100} keeps the position between 50 and 691.
  const CGSize f = FrameSize(d->VIEW);
  const bool vertical = Vertical(d);
  const CGFloat s = vertical ? d->SPLITFRAME.size.width : d->SPLITFRAME.size.height;
  const CGFloat far = vertical ? f.width : f.height;
  float p = d->POSITION;
  // While the right (vertical) or bottom (horizontal) side is shut, the splitter is pinned to the
  // far limit before the two range checks run.
  if ((vertical && d->SHUT == 3) || (!vertical && d->SHUT == 1)) p = float(far - (s + d->LIMIT.length));
  if (d->POSITION < d->LIMIT.location) p = float(d->LIMIT.location);
  if (far - s - d->LIMIT.length < d->POSITION) p = float(far - s - d->LIMIT.length);
  // Callers use the result to recompute the splitter frame, which depends on POSITION.
  const bool changed = p != d->POSITION;
  d->POSITION = p;
  return changed;
}

void SetPaneFrame(ControlRef pane, CGRect frame) {
  // A missing pane is skipped, so a view with one or no panes still lays out.
  if (pane) HIViewSetFrame(pane, &frame);
}

// With constrained false the splitter may sit beyond the limits, which the animation needs to
// reach an edge. For example, vertical, 800 by 600, position 200, splitter 9, no margin: first
// pane {0, 0, 200, 600}, second pane {209, 0, 591, 600}.
void Layout(SplitViewData* d, bool constrained) {
  ComputeSplitFrame(d);
  // The clamp moves POSITION, so the splitter frame is computed again from the new value.
  if (constrained && Clamp(d)) ComputeSplitFrame(d);
  const CGSize f = FrameSize(d->VIEW);
  const CGRect& sf = d->SPLITFRAME;
  if (!Vertical(d)) {
    // When the other pane is hidden, the remaining pane takes the whole frame.
    SetPaneFrame(d->PANE1, d->HIDE == kSplitViewBottomPane ? CGRect{{0, 0}, f}
                                                           : CGRect{{0, 0}, {f.width, sf.origin.y}});
    // The second pane starts just below the splitter band and stops MARGIN.length short of the
    // bottom.
    SetPaneFrame(d->PANE2, d->HIDE == kSplitViewTopPane
                               ? CGRect{{0, 0}, f}
                               : CGRect{{0, sf.origin.y + sf.size.height},
                                        {f.width, f.height - sf.origin.y - sf.size.height - d->MARGIN.length}});
  } else {
    // In the vertical orientation the first pane is shifted right by MARGIN.location.
    const CGFloat margin = d->MARGIN.location;
    SetPaneFrame(d->PANE1, d->HIDE == kSplitViewRightPane ? CGRect{{margin, 0}, f}
                                                          : CGRect{{margin, 0}, {sf.origin.x, f.height}});
    SetPaneFrame(d->PANE2, d->HIDE == kSplitViewLeftPane
                               ? CGRect{{0, 0}, f}
                               : CGRect{{sf.origin.x + sf.size.width, 0},
                                        {f.width - sf.origin.x - sf.size.width, f.height}});
  }
}

void ShowAndHide(SplitViewData* d) {
  const bool vertical = Vertical(d);
  // A HIDE value naming the other orientation's side hides neither pane.
  const SInt16 first = vertical ? kSplitViewLeftPane : kSplitViewTopPane;
  const SInt16 second = vertical ? kSplitViewRightPane : kSplitViewBottomPane;
  if (d->PANE1) HIViewSetVisible(d->PANE1, d->HIDE != first);
  if (d->PANE2) HIViewSetVisible(d->PANE2, d->HIDE != second);
}

// Panes come from the create callback when one is set, replacing any panes already stored;
// otherwise the stored panes are used.
void SetupPanes(SplitViewData* d) {
  if (d->CREATEPANESCALLBACK) {
    WindowRef window = HIViewGetWindow(d->VIEW);
    SplitViewCreatePaneCallback outer = gEnclosingFactory;
    // Split views created inside the callback read gEnclosingFactory in Initialise and inherit
    // this callback; the outer value is put back afterwards so nesting unwinds correctly.
    gEnclosingFactory = d->CREATEPANESCALLBACK;
    // The callback is called twice, first for the first pane, then for the second.
    d->PANE1 = d->CREATEPANESCALLBACK(window);
    d->PANE2 = d->CREATEPANESCALLBACK(window);
    gEnclosingFactory = outer;
  }
  for (ControlRef pane : {d->PANE1, d->PANE2}) {
    if (pane == nullptr) continue;
    HIViewAddSubview(d->VIEW, pane);
    HIViewSetVisible(pane, true);
  }
  // A side hidden from the initialise parameters takes effect as soon as the panes exist.
  if (d->HIDE != 0) ShowAndHide(d);
  const CGRect b = Bounds(d->VIEW);
  // A view not yet sized skips layout: clamping against a zero frame would push the position
  // negative and lose the requested size.
  if (b.size.width > 0 && b.size.height > 0) Layout(d, true);
}

// A side that the orientation has: 1 and 2 are horizontal, 3 and 4 vertical.
bool SideFits(const SplitViewData* d, SInt16 side) {
  // Used so that a request naming a side of the other orientation changes nothing.
  return Vertical(d) ? (side == kSplitViewLeftPane || side == kSplitViewRightPane)
                     : (side == kSplitViewTopPane || side == kSplitViewBottomPane);
}

// Timer callback of an animated collapse or expand; a non-nil ANIMATION.PANE1 marks an animation
// as running, and FRAME.length holds the target position.
void AnimationTick(EventLoopTimerRef, void* userData) {
  auto* d = static_cast<SplitViewData*>(userData);
  HIViewRef view = d->VIEW;
  // The notification may end the view; its record lives until this tick ends.
  CFRetain(view);
  SplitViewAnimation& a = d->ANIMATION;
  if (a.PANE1 != nullptr) {
    // E.g. collapsing the right pane of an 800-point view from 200: target 800, the position steps
    // 215, 230, and so on, reaching 800 on the 40th tick.
    const float target = float(a.FRAME.length);
    // Toward the target, never past it: the splitter grows when collapsing
    // the right or bottom pane or expanding the left or top one.
    if (!HIViewIsVisible(view))
      d->POSITION = target;
    else if (d->POSITION < target)
      d->POSITION = std::min(d->POSITION + kMoveIncrement, target);
    else
      d->POSITION = std::max(d->POSITION - kMoveIncrement, target);
    // Exact equality is reached because the min and max above stop on the target itself.
    if (d->POSITION == target) {
      if (a.SHOW)
        a.SAVED = 0;  // the saved position is used up
      else
        d->HIDE = a.SIDE;
      a.PANE1 = nullptr;
      a.PANE2 = nullptr;
      if (d->TIMER) RemoveEventLoopTimer(d->TIMER);
      d->TIMER = nullptr;
      // The pane passed is the view's second pane, since the animation's pane pointers were just
      // cleared.
      if (d->NOTIFICATIONCALLBACK)
        d->NOTIFICATIONCALLBACK(kSplitViewMessageClosedPane, d->PANE2, view, d->CALLBACKCONTEXT);
      HIViewSetNeedsDisplay(view, true);
    }
  } else if (d->TIMER) {
    RemoveEventLoopTimer(d->TIMER);
    d->TIMER = nullptr;
  }
  // The splitter is drawn by the view itself, not by a pane: where it was
  // and where it is now are drawn again as it moves.
  const CGRect before = d->SPLITFRAME;
  // Unconstrained, so the limits do not stop the splitter short of the edge.
  Layout(d, false);
  ShowAndHide(d);
  // Only the old and new splitter bands are redrawn, and only when the band actually moved.
  if (std::memcmp(&before, &d->SPLITFRAME, sizeof before) != 0)
    for (const CGRect& r : {before, d->SPLITFRAME}) HIViewSetNeedsDisplayInRect(view, &r, true);
  CFRelease(view);
}

void StartTimer(SplitViewData* d) {
  // The first firing comes at once, then every thirtieth of a second; the record pointer is the
  // timer's user data, and Err takes the install status.
  Err = InstallEventLoopTimer(GetMainEventLoop(), 0, kAnimationInterval, AnimationTick, d, &d->TIMER);
}

// The argument names the side to keep showing, so it is mapped to the side to hide: showing the
// top hides the bottom. 0 or any other value shows both.
void SetVisible(SplitViewData* d, SInt16 side) {
  SInt16 hidden = 0;
  switch (side) {
    case kSplitViewTopPane: hidden = kSplitViewBottomPane; break;
    case kSplitViewBottomPane: hidden = kSplitViewTopPane; break;
    case kSplitViewLeftPane: hidden = kSplitViewRightPane; break;
    case kSplitViewRightPane: hidden = kSplitViewLeftPane; break;
    default: hidden = 0; break;
  }
  // Without animation the change is applied at once.
  if (!d->ASYNCH) {
    // A side the orientation lacks names no pane: the view stays as it is.
    if (hidden != 0 && !SideFits(d, hidden)) return;
    d->HIDE = hidden;
    ShowAndHide(d);
    Layout(d, false);
    HIViewSetNeedsDisplay(d->VIEW, true);
    return;
  }
  // One animation at a time: a call while one runs has nothing to start.
  if (d->TIMER != nullptr) return;
  SplitViewAnimation& a = d->ANIMATION;
  const CGSize v = FrameSize(d->VIEW);
  // Nothing collapsed: this call starts a collapse.
  if (d->HIDE == 0) {
    // Nothing collapsed and nothing asked to collapse, or a side the
    // orientation does not have: nothing to animate.
    if (hidden == 0 || !SideFits(d, hidden)) return;
    a.SIDE = hidden;
    a.PANE1 = d->PANE2;
    a.PANE2 = d->PANE1;
    a.SHOW = false;
    // The collapse starts where the splitter is, and that is where a later
    // expand brings it back.
    const float start = d->POSITION;
    // Collapsing left or top ends at 0, right at the view's width, bottom at its height.
    float target = 0;
    if (hidden == kSplitViewRightPane) target = float(v.width);
    if (hidden == kSplitViewBottomPane) target = float(v.height);
    a.FRAME = CFRange{CFIndex(start), CFIndex(target)};
    // The starting position is saved so that the later expand returns the splitter there.
    a.SAVED = SInt16(start);
    // For a hidden view the collapsed state is applied right away; the first tick then jumps to
    // the target.
    if (!HIViewIsVisible(d->VIEW)) {
      d->HIDE = hidden;
      ShowAndHide(d);
      Layout(d, false);
    }
  } else {
    // Whatever side is named, a collapsed view expands.
    a.PANE1 = d->PANE2;
    a.PANE2 = d->PANE1;
    a.SIDE = d->HIDE;
    // The expand starts from the collapsed edge and moves toward SAVED; e.g. collapsed right in an
    // 800-point view with SAVED 200 gives FRAME {800, 200}.
    float start = 0;
    if (d->HIDE == kSplitViewRightPane) start = float(v.width);
    if (d->HIDE == kSplitViewBottomPane) start = float(v.height);
    a.FRAME = CFRange{CFIndex(start), CFIndex(a.SAVED)};
    d->POSITION = start;
    // HIDE is cleared at the start so both panes show while the splitter opens.
    d->HIDE = 0;
    a.SHOW = true;
  }
  // Paneless views still animate: the first pane pointer marks a running
  // animation, so stand the view in for a missing pane.
  if (a.PANE1 == nullptr) a.PANE1 = d->VIEW;
  StartTimer(d);
  // Places the panes for the starting position before the first tick.
  Layout(d, false);
}

void SetPosition(SplitViewData* d, SInt16 position) {
  // While an animated view is collapsed, POSITION stays at the edge and only SAVED changes, so the
  // next expand goes to the new position.
  if (!(d->ASYNCH && d->HIDE != 0)) d->POSITION = position;
  d->ANIMATION.SAVED = position;
  // With a side hidden the layout is left as it is; the new position shows once both panes are
  // visible.
  if (d->HIDE == 0) Layout(d, false);
  HIViewSetNeedsDisplay(d->VIEW, true);
}

// Draws the title at 60% opacity with a small shadow, centred in a box spanning the band's width
// at the splitter's height.
void DrawTitle(SplitViewData* d, CGContextRef context, const CGRect& b) {
  if (d->TITLE.empty()) return;
  CGContextSaveGState(context);
  CGContextSetAlpha(context, 0.6);
  CGContextSetShadow(context, CGSize{2, -2}, 1);
  CGContextSetRGBFillColor(context, 0, 0, 0, 1);
  CFStringRef title = CopyString(d->TITLE);
  HIThemeTextInfo info = HIThemeOneLineTextInfo(kThemeSmallSystemFont, kHIThemeTextHorizontalFlushCenter);
  const CGRect box{{b.origin.x, d->SPLITFRAME.origin.y}, d->SPLITFRAME.size};
  HIThemeDrawTextBox(title, &box, &info, context, kHIThemeOrientationNormal);
  CFRelease(title);
  CGContextRestoreGState(context);
}

OSStatus Draw(SplitViewData* d, EventRef event) {
  // Nothing is drawn while a side is hidden, because the remaining pane covers the whole view.
  if (d->HIDE != 0) return noErr;
  CGContextRef context = DrawContext(event);
  if (context == nullptr) return noErr;
  const CGRect b = Bounds(d->VIEW);
  // The external style draws only a one-point grey line at the position, without images.
  if (d->STYLE == kSplitViewStyleExternalSlider) {
    CGContextSetRGBFillColor(context, 0.7, 0.7, 0.7, 1);
    CGContextFillRect(context, Vertical(d) ? CGRect{{d->POSITION, b.origin.y}, {1, b.size.height}}
                                           : CGRect{{b.origin.x, d->POSITION}, {b.size.width, 1}});
    return noErr;
  }
  CGImageRef background = Background(d);
  CGImageRef grip = Slider(d);
  const bool header = d->STYLE == kSplitViewStyleHeader;
  if (!Vertical(d)) {
    const CGFloat y = header ? d->POSITION + 1 : d->POSITION;
    // The width check guards the loop: a missing image would add zero each time and never end.
    if (ImageWidth(background) > 0)
      for (CGFloat x = b.origin.x; x <= b.size.width; x += ImageWidth(background)) DrawImageAt(context, background, x, y);
    if (header) {
      DrawImageAt(context, grip, b.size.width - ImageWidth(grip), d->POSITION + 1);
      DrawTitle(d, context, b);
    } else {
      // The grip is centred in whole points, e.g. width 801 and grip 10 give 400 - 5 = 395.
      const CGFloat x = CGFloat(SInt32(std::lround(b.size.width)) / 2 - SInt32(ImageWidth(grip)) / 2);
      DrawImageAt(context, grip, x, d->POSITION);
    }
  } else {
    if (ImageHeight(background) > 0)
      for (CGFloat y = b.origin.y; y <= b.size.height; y += ImageHeight(background))
        DrawImageAt(context, background, d->POSITION, y);
    const CGFloat y = CGFloat(SInt32(std::lround(b.size.height)) / 2 - SInt32(ImageHeight(grip)) / 2);
    DrawImageAt(context, grip, d->POSITION, y);
  }
  return noErr;
}

// Sets the defaults first; each creation parameter found in the event then overrides one of them.
void Initialise(SplitViewData* d, EventRef event) {
  d->ORIENTATION = kSplitViewOrientationVertical;
  d->RATIO = 0.5f;
  d->POSITION = 200;
  d->STYLE = kSplitViewStyleStandard;
  d->TITLE.Clear();
  d->HIDE = 0;
  d->PANE1 = d->PANE2 = nullptr;
  // A view made inside another split view's pane set-up inherits that view's create-pane callback.
  d->CREATEPANESCALLBACK = gEnclosingFactory;

  Str255 text;
  if (GetStringParameter(event, kSplitViewKindParameterTag, text)) {
    // Only these exact spellings are recognised; any other kind keeps the vertical default.
    if (text == "horizantal") d->ORIENTATION = kSplitViewOrientationHorizantal;
    if (text == "vertical") d->ORIENTATION = kSplitViewOrientationVertical;
  }
  Boolean asynch = false;
  if (GetEventParameter(event, kSplitViewAsynchParameterTag, typeBoolean, nullptr, sizeof asynch, nullptr, &asynch) ==
      noErr)
    d->ASYNCH = asynch;
  if (GetStringParameter(event, kSplitViewTitleParameterTag, text)) d->TITLE = text;
  UInt32 size = 0;
  // The size sets both the position and the saved position, so the first expand after a collapse
  // returns there.
  if (GetEventParameter(event, kSplitViewSizeParameterTag, typeUInt32, nullptr, sizeof size, nullptr, &size) == noErr) {
    d->POSITION = float(size);
    d->ANIMATION.SAVED = SInt16(size);
  }
  // One range variable serves both look-ups; each field is set only when its parameter is present.
  CFRange range{};
  if (GetEventParameter(event, kSplitViewLimitParameterTag, typeWildCard, nullptr, sizeof range, nullptr, &range) ==
      noErr)
    d->LIMIT = range;
  if (GetEventParameter(event, kSplitViewMarginParameterTag, typeWildCard, nullptr, sizeof range, nullptr, &range) ==
      noErr)
    d->MARGIN = range;
  // Unlike SplitViewSetVisible, this parameter names the side to hide, not the side to show.
  if (GetStringParameter(event, kSplitViewVisibilityParameterTag, text)) {
    if (text == "top") d->HIDE = kSplitViewTopPane;
    if (text == "bottom") d->HIDE = kSplitViewBottomPane;
    if (text == "left") d->HIDE = kSplitViewLeftPane;
    if (text == "right") d->HIDE = kSplitViewRightPane;
  }
  if (GetStringParameter(event, kSplitViewStyleParameterTag, text)) {
    const SInt16 style = StyleOfName(text);
    // An unrecognised style name falls back to standard.
    d->STYLE = style ? style : SInt16(kSplitViewStyleStandard);
  }
}

void TearDown(SplitViewData* d) {
  // A running animation must not tick on a freed record.
  if (d->TIMER) RemoveEventLoopTimer(d->TIMER);
  d->TIMER = nullptr;
  d->WINDOWEVENTS = nullptr;
}

// The base class initialises first; if that fails the record is never attached, and Data returns
// nil for this view.
OSStatus InitialiseView(SplitViewData* d, EventHandlerCallRef call, EventRef event) {
  const OSStatus status = CallNextEventHandler(call, event);
  if (status != noErr) return status;
  Initialise(d, event);
  // Attaching the record under (creator, 'DATA') is what lets the public functions find it.
  AttachRecord(d->VIEW, kSplitViewCreatorTag, d);
  return noErr;
}

OSStatus ControlEvent(SplitViewData* d, EventRef event) {
  switch (GetEventKind(event)) {
    case kEventControlInitialize:
      // Subviews must be allowed for the panes to be added to the view.
      HIViewChangeFeatures(d->VIEW, kHIViewFeatureAllowsSubviews, 0);
      return noErr;
    case kEventControlHitTest:
      // Only the splitter band reports a part; every other point reports no part of this view.
      return HIViewAnswerHitTest(event, [d](CGPoint where) {
        return RectContains(d->SPLITFRAME, where) ? ControlPartCode(kControlIndicatorPart)
                                                  : ControlPartCode(kControlNoPart);
      });
    case kEventControlDraw:
      return Draw(d, event);
    case kEventControlTrack: {
      // The event's point is the view's own; the drag loop takes window
      // content coordinates.
      CGPoint where{};
      GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
      HIViewConvertPoint(&where, d->VIEW, nullptr);
      SplitViewTrackSlider(where, d->VIEW);
      // Returns not handled even after the drag has run.
      return eventNotHandledErr;
    }
    // On resize the panes are laid out again with the limits applied, and the whole view is
    // redrawn.
    case kEventControlBoundsChanged:
      Layout(d, true);
      ComputeSplitFrame(d);
      HIViewSetNeedsDisplay(d->VIEW, true);
      return eventNotHandledErr;
  }
  return eventNotHandledErr;
}

}  // namespace

// ---------------------------------------------------------------------------

OSStatus RegisterSplitViewClass() {
  // Images are loaded only once the class registers; a failed registration returns before loading
  // any.
  const OSStatus status =
      RegisterViewClass(kSplitViewClassID, HIViewClassHandler<SplitViewData, InitialiseView, TearDown, ControlEvent>,
                        kClassEvents.size(), kClassEvents.data());
  if (status != noErr) return status;
  for (int i = 0; i < kSplitViewStyleCount; ++i) {
    // Together with the prefixes this gives names such as "HBackground (gray).png" in the image
    // folder.
    const Str255 n = Str255(kStyleNames[i]) + ").png";
    const Str255 folder("Images/SplitView Images");
    gImages[i].SLIDER[0] = LoadImage(Str255("VSlider (") + n, folder);
    gImages[i].SLIDER[1] = LoadImage(Str255("HSlider (") + n, folder);
    gImages[i].BACKGROUND[0] = LoadImage(Str255("VBackground (") + n, folder);
    gImages[i].BACKGROUND[1] = LoadImage(Str255("HBackground (") + n, folder);
  }
  return noErr;
}

// If a create-pane callback is set, SetupPanes replaces the panes passed here with the callback's.
void SplitViewSetupPanes(ControlRef inView, ControlRef inPane1, ControlRef inPane2) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return;
  d->PANE1 = inPane1;
  d->PANE2 = inPane2;
  SetupPanes(d);
}

void SplitViewSetPane(ControlRef inView, SInt16 inWhich, ControlRef inPane) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return;
  ControlRef* slot = nullptr;
  // Top or left selects the first slot and bottom or right the second, whatever the view's
  // orientation.
  if (inWhich == kSplitViewTopPane || inWhich == kSplitViewLeftPane) slot = &d->PANE1;
  if (inWhich == kSplitViewBottomPane || inWhich == kSplitViewRightPane) slot = &d->PANE2;
  // Any other side only adds the pane as a visible subview; it is not stored and takes no part in
  // layout.
  if (slot == nullptr) {
    if (inPane) {
      HIViewAddSubview(d->VIEW, inPane);
      HIViewSetVisible(inPane, true);
    }
    return;
  }
  // The old pane is hidden and removed only when a different pane replaces it.
  if (*slot != nullptr && *slot != inPane) {
    HIViewSetVisible(*slot, false);
    HIViewRemoveFromSuperview(*slot);
  }
  *slot = inPane;
  if (inPane) {
    // The pane's frame is read before adding it and put back afterwards; Layout then sets its
    // final frame.
    CGRect frame{};
    HIViewGetFrame(inPane, &frame);
    HIViewAddSubview(d->VIEW, inPane);
    HIViewSetFrame(inPane, &frame);
    HIViewSetVisible(inPane, true);
  }
  Layout(d, true);
}

ControlRef SplitViewGetPane(ControlRef inView, SInt16 inWhich) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return nullptr;
  if (inWhich == kSplitViewTopPane || inWhich == kSplitViewLeftPane) return d->PANE1;
  if (inWhich == kSplitViewBottomPane || inWhich == kSplitViewRightPane) return d->PANE2;
  return nullptr;
}

// Names the pane by the side matching the orientation; 0 for a non-split view, a nil pane or a
// pane the view does not hold.
SInt16 SplitViewGetPaneIndex(ControlRef inView, ControlRef inPane) {
  SplitViewData* d = Data(inView);
  if (d == nullptr || inPane == nullptr) return 0;
  if (inPane == d->PANE1) return Vertical(d) ? kSplitViewLeftPane : kSplitViewTopPane;
  if (inPane == d->PANE2) return Vertical(d) ? kSplitViewRightPane : kSplitViewBottomPane;
  return 0;
}

void SplitViewSetPosition(ControlRef inView, SInt16 inPosition) {
  if (SplitViewData* d = Data(inView)) SetPosition(d, inPosition);
}

SInt16 SplitViewGetPosition(ControlRef inView) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return 0;
  // Also returns -1 partway through an expand, where HIDE is already 0; any non-split view gives
  // 0.
  if (d->HIDE != 0) return -1;
  return SInt16(std::trunc(d->POSITION));
}

void SplitViewSetLimit(ControlRef inView, CFRange inLimit) {
  // Stored only; it takes effect at the next constrained layout, such as a resize, a new pane, a
  // style change or a drag.
  if (SplitViewData* d = Data(inView)) d->LIMIT = inLimit;
}

void SplitViewSetKind(ControlRef inView, const Str255& inKind) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return;
  // The name chooses the style; an unknown name, or "standard", keeps the current one.
  if (const SInt16 style = StyleOfName(inKind)) d->STYLE = style;
  if (d->HIDE == 0) Layout(d, true);
  HIViewSetNeedsDisplay(d->VIEW, true);
}

void SplitViewSetVisible(ControlRef inView, SInt16 inSide) {
  if (SplitViewData* d = Data(inView)) SetVisible(d, inSide);
}

// Moves the splitter to the chosen edge through SetPosition, so an animated view that is collapsed
// stores it only as the saved position.
void SplitViewClose(ControlRef inView, SInt16 inWhich) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return;
  const CGRect b = Bounds(d->VIEW);
  switch (inWhich) {
    case kSplitViewTopPane:
      d->SHUT = 0;
      SetPosition(d, SInt16(b.origin.y));
      break;
    case kSplitViewLeftPane:
      d->SHUT = 0;
      SetPosition(d, SInt16(b.origin.x));
      break;
    case kSplitViewBottomPane:
      // SHUT 1 for bottom and 3 for right make the next clamp pin the splitter at the far limit;
      // top and left clear SHUT and rely on the lower limit instead.
      d->SHUT = 1;
      SetPosition(d, SInt16(b.size.height));
      break;
    case kSplitViewRightPane:
      d->SHUT = 3;
      SetPosition(d, SInt16(b.size.width));
      break;
  }
}

Boolean SplitViewGetAsynchronous(ControlRef inView) {
  SplitViewData* d = Data(inView);
  return d ? d->ASYNCH : false;
}

void SplitViewSetNotificationCallback(ControlRef inView, SplitViewNotificationCallback inCallback, void* inContext) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return;
  d->NOTIFICATIONCALLBACK = inCallback;
  d->CALLBACKCONTEXT = inContext;
}

void SplitViewSetCreatePaneCallback(ControlRef inView, SplitViewCreatePaneCallback inCallback) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return;
  d->CREATEPANESCALLBACK = inCallback;
  if (inCallback) SetupPanes(d);
}

// The view is retained for the length of the loop so that it lives until the mouse goes up.
void SplitViewTrackSlider(CGPoint inMouse, ControlRef inView) {
  SplitViewData* d = Data(inView);
  if (d == nullptr) return;
  WindowRef window = HIViewGetWindow(inView);
  if (window == nullptr) return;
  CFRetain(inView);
  CGPoint previous = inMouse;
  // The starting point is converted into view coordinates, matching every tracked point after it.
  HIViewConvertPoint(&previous, nullptr, inView);
  const bool vertical = Vertical(d);
  MouseTrackingResult result = 0;
  do {
    Point pt{};
    // A tracking error ends the drag at its current position.
    if (TrackMouseLocation(window, &pt, &result) != noErr) break;
    CGPoint p = QDPointToHI(pt);
    HIViewConvertPoint(&p, nullptr, inView);
    // The position moves by the mouse's change along the splitter's axis, not to the mouse point
    // itself.
    d->POSITION += float(vertical ? p.x - previous.x : p.y - previous.y);
    previous = p;
    const CGSize f = FrameSize(inView);
    const CGFloat extent = vertical ? f.width : f.height;
    const CGFloat along = vertical ? d->SPLITFRAME.size.width : d->SPLITFRAME.size.height;
    // SHUT is set only when the splitter touches the far limit exactly; e.g. width 800, splitter
    // 9, limit length 100 marks it at position 691.
    d->SHUT = SInt16(extent == along + d->POSITION + d->LIMIT.length ? (vertical ? 3 : 1) : 0);
    // The constrained layout clamps the position at each step, so dragging beyond a limit leaves
    // the splitter at that limit.
    Layout(d, true);
    HIViewSetNeedsDisplay(inView, true);
  } while (result != kMouseTrackingMouseUp);
  CFRelease(inView);
}
