// Scroll bars, wheel scrolling, drawing, the background and the gutter.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CFString.h"
#include "HITheme.h"
#include "QDRegions.h"
#include "fenwicket/FenwicketInternal.h"

using namespace fenwicket;

namespace {

// Draws the text view and keeps its scroll bars in step with the text engine. DrawView fills the
// frame, sets the engine's drawing context for one full update and then clears it, and draws the
// focus ring and the gutter over the text. FollowText sets each bar's range from the engine's view
// and destination rectangles. ScrollToBars moves the engine to wherever the bars now stand. Wheel
// events, bar clicks and the exported setters all change a bar's value first and then call
// ScrollToBars, so the bar values act as the scroll position. The engine's scroll hook calls
// FollowText, which keeps the bars matched to scrolls the engine makes itself.
constexpr float kGutterFillAlpha = 0.3f;
constexpr float kGutterLineAlpha = 0.5f;
constexpr float kLineNumberAlpha = 0.5f;

SInt32 Height(const LongRect& r) { return r.bottom - r.top; }
SInt32 Width(const LongRect& r) { return r.right - r.left; }

// Scroll bars whose creation failed stay nil, so every frame change goes through this check.
void SetFrameIfLive(ControlRef bar, const CGRect& frame) {
  if (bar) HIViewSetFrame(bar, &frame);
}

// The point (root-view coordinates) in the view's own coordinates.
CGPoint RootToView(HIViewRef view, CGPoint p) {
  HIViewConvertPoint(&p, nullptr, view);
  return p;
}

// Whether a line number of this many digits, drawn centred in a cell of
// this width, stays within a cell of this height: then the numbers of the
// cells beside a drawn area leave no mark in it. Measured once for each
// shape of cell.
bool NumberStaysInCell(int digits, CGFloat width, CGFloat height, const HIThemeTextInfo& info) {
  struct Measured {
    int digits;
    CGFloat width;
    ThemeFontID font;
    CGFloat height;
  };
  static Measured known[16];
  static int count = 0;
  for (int i = 0; i < count; ++i)
    if (known[i].digits == digits && known[i].width == width && known[i].font == info.fontID)
      return known[i].height <= height;
  // A run of '8' characters stands in for the widest number of that length, and the count is held
  // to 1..15 so the buffer keeps its closing zero.
  char widest[16] = {};
  for (int i = 0; i < std::clamp(digits, 1, 15); ++i) widest[i] = '8';
  CFStringRef text = CFStringCreateWithCString(nullptr, widest, kCFStringEncodingASCII);
  HIThemeTextInfo measure = info;
  CGFloat h = 0;
  const CGFloat measured =
      text != nullptr && HIThemeGetTextDimensions(text, width, &measure, nullptr, &h, nullptr) == noErr ? h : 1e9;
  if (text != nullptr) CFRelease(text);
  known[count < 16 ? count++ : 15] = {digits, width, info.fontID, measured};
  return measured <= height;
}

int DigitsOf(SInt32 count) {
  int digits = 1;
  // Counts decimal digits, and a count of 0 or less is treated as 1. For example 999 gives 3 and
  // 1000 gives 4.
  for (SInt32 n = std::max<SInt32>(count, 1); n >= 10; n /= 10) ++digits;
  return digits;
}

// Fills and frames the gutter strip at the left of the bounds, and then walks the visible lines,
// drawing each number centred in a cell as tall as its line. For each line it also lets the
// clients draw into that cell.
void DrawGutter(WasteData* data, CGContextRef context) {
  WEReference we = data->CONTROLLER;
  CGRect bounds{};
  HIViewGetBounds(data->VIEW, &bounds);
  const SInt16 gutterWidth = GutterWidth(data);
  const CGRect gutter{{bounds.origin.x, bounds.origin.y}, {CGFloat(gutterWidth), bounds.size.height}};

  CGContextSaveGState(context);
  HIThemeSetFill(kThemeBrushSecondaryHighlightColor, nullptr, context, kHIThemeOrientationNormal);
  CGContextSetAlpha(context, kGutterFillAlpha);
  CGContextFillRect(context, gutter);
  CGContextSetAlpha(context, 1);
  CGContextSetShouldAntialias(context, false);
  CGContextSetRGBStrokeColor(context, 0, 0, 0, kGutterLineAlpha);
  // The frame starts one point to the left of the strip, so its left side falls outside the gutter
  // and only the top, right and bottom edges show.
  CGContextStrokeRect(context, CGRect{{gutter.origin.x - 1, gutter.origin.y}, {gutter.size.width + 1, gutter.size.height}});
  CGContextRestoreGState(context);

  LongRect view{}, dest{};
  WEGetViewRect(&view, we);
  WEGetDestRect(&dest, we);
  WEEdge edge = kLeadingEdge;
  LongPt top{view.top, dest.left};
  LongPt bottom{view.bottom, dest.left};
  // The first and last lines are those at the top and bottom edges of the engine's view rectangle,
  // taken at the destination's left edge. The last is capped at the final line, because the bottom
  // edge may lie below the end of the text.
  SInt32 first = WEOffsetToLine(WEGetOffset(&top, &edge, we), we);
  const SInt32 last = std::min(WEOffsetToLine(WEGetOffset(&bottom, &edge, we), we), WECountLines(we) - 1);

  HIThemeTextInfo info{};
  info.version = 0;
  info.state = kThemeStateActive;
  info.fontID = kThemeMiniSystemFont;
  info.horizontalFlushness = kHIThemeTextHorizontalFlushCenter;
  info.verticalFlushness = kHIThemeTextVerticalFlushCenter;
  // Only the cells of the area being drawn. The walk starts a few lines
  // above it rather than at the top of the view (a key redraws one line).
  const CGRect clip = CGContextGetClipBoundingBox(context);
  {
    // The clip's top is converted into root coordinates, which are what the engine's offsets work
    // in.
    CGPoint clipTop{0, clip.origin.y};
    HIViewConvertPoint(&clipTop, data->VIEW, nullptr);
    LongPt at{SInt32(std::floor(clipTop.y)), dest.left};
    // When the clip starts below the view's top, the walk starts three lines above the clip's
    // first line, and never before the first visible line.
    if (at.v > view.top) first = std::max(first, WEOffsetToLine(WEGetOffset(&at, &edge, we), we) - 3);
  }
  for (SInt32 line = first; line <= last; ++line) {
    SInt32 start = 0, end = 0;
    WEGetLineRange(line, &start, &end, we);
    LongPt pt{};
    SInt16 lineHeight = 0;
    WEGetPoint(start, 1, &pt, &lineHeight, we);
    // The engine gives the line's position in root coordinates, and the cell needs it in the
    // view's own coordinates.
    const CGPoint local = RootToView(data->VIEW, CGPoint{CGFloat(pt.h), CGFloat(pt.v)});
    const CGRect cell{{bounds.origin.x, local.y}, {CGFloat(gutterWidth), CGFloat(lineHeight)}};
    // A number can reach into the cells beside its own: those next to the
    // area are drawn too.
    if (cell.origin.y + 2 * cell.size.height <= clip.origin.y) continue;
    if (cell.origin.y - cell.size.height >= clip.origin.y + clip.size.height) break;
    const bool meetsArea = cell.origin.y + cell.size.height > clip.origin.y &&
                           cell.origin.y < clip.origin.y + clip.size.height;
    if (HasOption(data, kWasteViewDrawLineNumbers) &&
        (meetsArea || !NumberStaysInCell(int(std::floor(std::log10(double(line + 1)))) + 1, cell.size.width,
                                         cell.size.height, info))) {
      CGContextSaveGState(context);
      CGContextSetRGBFillColor(context, 0, 0, 0, kLineNumberAlpha);
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", int(line + 1));
      CFStringRef number = CFStringCreateWithCString(nullptr, digits, kCFStringEncodingASCII);
      if (number) {
        HIThemeDrawTextBox(number, &cell, &info, context, kHIThemeOrientationNormal);
        CFRelease(number);
      }
      CGContextRestoreGState(context);
    }
    CGContextSaveGState(context);
    // Following the record's convention, the range's length field holds the line's end offset, not
    // its length.
    const CFRange range = CFRangeMake(start, end);
    // Clients receive the 1-based line number. Saving and restoring the state around the call
    // keeps their drawing settings from carrying over to the next line.
    NotifyDrawGutter(data, context, line + 1, range, cell);
    CGContextRestoreGState(context);
  }
}

// The engine's view and destination rectangles; false when the view has no
// engine.
bool GetViewAndDest(WEReference we, LongRect& view, LongRect& dest) {
  if (we == nullptr) return false;
  view = LongRect{};
  dest = LongRect{};
  WEGetViewRect(&view, we);
  WEGetDestRect(&dest, we);
  return true;
}

// A scroll bar over 0..max showing a page of the size at the value; true
// when the value lies outside that range.
bool SetBarRange(ControlRef bar, SInt32 page, SInt32 max, SInt32 value) {
  SetControlViewSize(bar, page);
  SetControl32BitMinimum(bar, 0);
  SetControl32BitMaximum(bar, max);
  SetControl32BitValue(bar, value);
  return value > max || value < 0;
}

}  // namespace

namespace fenwicket {

SInt16 GutterWidth(WasteData* data) {
  // Without line numbers, without an engine, or when the set width is zero or negative, the gutter
  // has exactly the width that was set.
  if (!HasOption(data, kWasteViewDrawLineNumbers) || data->CONTROLLER == nullptr || data->GUTTERWIDTH <= 0)
    return data->GUTTERWIDTH;
  const int digits = DigitsOf(WECountLines(data->CONTROLLER));
  // The numbers are measured again only when the digit count changes, or when nothing has been
  // measured yet.
  if (digits != data->gutterDigits || data->gutterNumbersWidth == 0) {
    // The widest digits, with a margin on either side.
    char widest[16] = {};
    for (int i = 0; i < std::clamp(digits, 1, 15); ++i) widest[i] = '8';
    HIThemeTextInfo info{};
    info.version = 0;
    info.state = kThemeStateActive;
    info.fontID = kThemeMiniSystemFont;
    CGFloat width = 0;
    if (CFStringRef text = CFStringCreateWithCString(nullptr, widest, kCFStringEncodingASCII)) {
      if (HIThemeGetTextDimensions(text, 0, &info, &width, nullptr, nullptr) != noErr) width = 0;
      CFRelease(text);
    }
    data->gutterDigits = SInt16(digits);
    // The width is the measured text width rounded up, plus 10 points of margin. For example 13.2
    // becomes 14 + 10 = 24, and with the set width of 30 the gutter stays 30 wide.
    data->gutterNumbersWidth = SInt16(std::ceil(width)) + 10;
  }
  return std::max(data->GUTTERWIDTH, data->gutterNumbersWidth);
}

void FollowLineCountDigits(WasteData* data) {
  if (!HasOption(data, kWasteViewDrawLineNumbers) || data->CONTROLLER == nullptr) return;
  if (DigitsOf(WECountLines(data->CONTROLLER)) == data->gutterDigits) return;
  // This is the width the last layout used, because GutterWidth below overwrites the cached digits
  // and width.
  const SInt16 before = std::max(data->GUTTERWIDTH, data->gutterNumbersWidth);  // as laid out
  // A new digit count that does not change the width, such as numbers still narrower than the set
  // width, needs no new layout.
  if (GutterWidth(data) == before) return;
  LayoutView(data);
  HIViewSetNeedsDisplay(data->VIEW, true);
}

// Makes a horizontal bar and then a vertical one as subviews of the view, each sharing the
// record's action procedure. A bar that fails to be created is left nil.
void CreateScrollBars(WasteData* data) {
  WindowRef window = HIViewGetWindow(data->VIEW);
  const Rect empty{0, 0, 0, 0};
  ControlRef* bars[] = {&data->SCROLLBAR.H, &data->SCROLLBAR.V};
  for (int i = 0; i < 2; ++i) {
    ControlRef bar = nullptr;
    // Each bar starts with an empty rectangle and a range and value of zero. Its real frame and
    // range come from LayOutScrollBars and FollowText.
    Err = CreateScrollBarControl(window, &empty, 0, 0, 0, 0, true, data->CALLBACKS.SCROLLBAR, &bar);
    if (Err != noErr || bar == nullptr) continue;
    *bars[i] = bar;
    HIViewAddSubview(data->VIEW, bar);
    LayOutScrollBars(data);
    HILayoutInfo layout{};
    layout.version = kHILayoutInfoVersionZero;
    HIViewGetLayoutInfo(data->VIEW, &layout);
    layout.binding = HIBinding{};
    layout.position = HIPositioning{};
    // Index 0 is the horizontal bar: it is bound to the left and right of the view and pinned to
    // the bottom. The vertical bar is bound to the top and bottom and pinned to the right.
    if (i == 0) {
      layout.binding.left = HISideBinding{nullptr, kHILayoutBindMin, 0};
      layout.binding.right = HISideBinding{nullptr, kHILayoutBindMax, 0};
      layout.position.y = HIAxisPosition{nullptr, kHILayoutPositionMax, 0};
    } else {
      layout.binding.top = HISideBinding{nullptr, kHILayoutBindMin, 0};
      layout.binding.bottom = HISideBinding{nullptr, kHILayoutBindMax, 0};
      layout.position.x = HIAxisPosition{nullptr, kHILayoutPositionMax, 0};
    }
    HIViewSetLayoutInfo(bar, &layout);
    HIViewApplyLayout(bar);
  }
}

void LayOutScrollBars(WasteData* data) {
  CGRect frame{};
  HIViewGetFrame(data->VIEW, &frame);
  // Each bar is one point thinner than the set width. Both are shortened at the far end by that
  // thickness plus the inset's size, which leaves the corner between them free.
  const CGFloat w = data->SCROLLBARWIDTH - 1;
  const CGFloat W = frame.size.width, H = frame.size.height;
  const CGRect& inset = data->SCROLLBARINSET;
  SetFrameIfLive(data->SCROLLBAR.H,
                 CGRect{{inset.origin.x, H - w}, {W - (w + inset.size.width), w}});
  SetFrameIfLive(data->SCROLLBAR.V,
                 CGRect{{W - w, inset.origin.y}, {w, H - (w + inset.size.height)}});
}

void ShowScrollBarsForOptions(WasteData* data) {
  // Start from the plain frames each time, so that the corner is taken
  // over once however often the options are applied.
  LayOutScrollBars(data);
  const bool vertical = HasOption(data, kWasteViewVerticalScrollbar);
  const bool horizontal = HasOption(data, kWasteViewHorizantalScrollbar);
  // When the frame is drawn, the corner extension is one point shorter.
  const CGFloat corner = data->SCROLLBARWIDTH - (HasOption(data, kWasteViewDrawFrame) ? 1 : 0);
  // A bar shows with its option; without the other bar it also runs over
  // the corner between them.
  auto place = [corner](ControlRef bar, bool shown, bool alone, CGFloat CGSize::*length) {
    if (bar == nullptr) return;
    HIViewSetVisible(bar, shown);
    if (!shown || !alone) return;
    CGRect frame{};
    HIViewGetFrame(bar, &frame);
    frame.size.*length += corner;
    HIViewSetFrame(bar, &frame);
  };
  place(data->SCROLLBAR.V, vertical, !horizontal, &CGSize::height);
  place(data->SCROLLBAR.H, horizontal, !vertical, &CGSize::width);
  HIViewSetNeedsDisplay(data->VIEW, true);
}

void FollowText(WasteData* data) {
  WEReference we = data->CONTROLLER;
  LongRect view, dest;
  if (!GetViewAndDest(we, view, dest)) return;
  bool rescroll = false;
  if (ControlRef bar = data->SCROLLBAR.V) {
    // The vertical range is the amount of text that lies below the view. For example a destination
    // 1000 tall shown in a view 400 tall gives a range of 0..600 with a page of 400. A scroll
    // position of 700 then falls outside it, and the engine is scrolled back.
    const SInt32 max = std::max<SInt32>(0, Height(dest) - Height(view));
    rescroll = SetBarRange(bar, Height(view), max, view.top - dest.top) || rescroll;
  }
  // The horizontal range is the text's widest row (not the frame rows wrap at): an empty text, or
  // one whose rows fit, has nothing to scroll. The axis is held to its range as well, so that a
  // view that grew wider does not stay scrolled past the text's right end.
  if (ControlRef bar = data->SCROLLBAR.H) {
    // The widest row is capped at the destination's width.
    const SInt32 widest = std::min<SInt32>(WEGetWidestRow(we), Width(dest));
    const SInt32 max = std::max<SInt32>(0, widest - Width(view));
    rescroll = SetBarRange(bar, Width(view), max, view.left - dest.left) || rescroll;
  }
  if (rescroll) ScrollToBars(data);
}

// Moves the engine so that its scroll position matches the bar values, and redraws the view even
// when nothing moved.
void ScrollToBars(WasteData* data) {
  WEReference we = data->CONTROLLER;
  LongRect view, dest;
  if (!GetViewAndDest(we, view, dest)) return;
  // An axis without a bar keeps its current offset, which makes its difference zero.
  const SInt32 h = data->SCROLLBAR.H ? GetControl32BitValue(data->SCROLLBAR.H) : view.left - dest.left;
  const SInt32 v = data->SCROLLBAR.V ? GetControl32BitValue(data->SCROLLBAR.V) : view.top - dest.top;
  const SInt32 dh = (view.left - dest.left) - h;
  // The difference is the current position minus the target. For example a position of 100 with
  // the bar at 160 gives dv = -60, passed to the engine to scroll the text 60 further into view.
  const SInt32 dv = (view.top - dest.top) - v;
  if (dh != 0 || dv != 0) WEScroll(dh, dv, we);
  HIViewSetNeedsDisplay(data->VIEW, true);
}

void ScrollByWheel(WasteData* data, UInt16 axis, SInt32 delta) {
  // A zero delta (the other axis of a smooth scroll, or its stop) moves nothing.
  if (delta == 0) return;
  // A positive wheel delta lowers the bar value by one fixed step and a negative delta raises it,
  // whatever the size of the delta.
  const SInt32 step = delta > 0 ? -kWheelScrollDelta : kWheelScrollDelta;
  // Axis 0 is horizontal, and any other axis goes to the vertical bar.
  ControlRef bar = axis == 0 ? data->SCROLLBAR.H : data->SCROLLBAR.V;
  if (bar) SetControl32BitValue(bar, GetControl32BitValue(bar) + step);
  ScrollToBars(data);
}

void ScrollBarAction(ControlRef bar, ControlPartCode part) {
  // The bar's superview chain leads to its text view's record, so one action procedure serves
  // every bar.
  WasteData* data = TextViewAtOrAbove(HIViewGetSuperview(bar));
  if (data == nullptr || data->CONTROLLER == nullptr) return;
  LongRect view{};
  WEGetViewRect(&view, data->CONTROLLER);
  const SInt32 extent = bar == data->SCROLLBAR.H ? Width(view) : Height(view);
  SInt32 step = 0;
  switch (part) {
    case kControlUpButtonPart: step = -kScrollDelta; break;
    case kControlDownButtonPart: step = kScrollDelta; break;
    // A page is the view's extent less one line step, so the text after the jump overlaps the text
    // before it by kScrollDelta.
    case kControlPageUpPart: step = -(extent - kScrollDelta); break;
    case kControlPageDownPart: step = extent - kScrollDelta; break;
    default: break;
  }
  const SInt32 value = GetControl32BitValue(bar);
  // A step is taken only when the bar is not already at its end in that direction. Other parts
  // give a step of 0 and only resynchronise the engine.
  if ((step > 0 && value < GetControl32BitMaximum(bar)) || (step < 0 && value > 0))
    SetControl32BitValue(bar, value + step);
  ScrollToBars(data);
}

bool CanDraw(HIViewRef view) {
  // A view must be drawing-enabled, inside a superview, visible and not empty before anything is
  // drawn.
  if (!HIViewIsDrawingEnabled(view) || HIViewGetSuperview(view) == nullptr || !HIViewIsVisible(view)) return false;
  CGRect bounds{};
  HIViewGetBounds(view, &bounds);
  return bounds.size.width > 0 && bounds.size.height > 0;
}

OSStatus DrawView(WasteData* data, EventRef event) {
  CGContextRef context = nullptr;
  OSStatus status =
      GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr, &context);
  WEReference we = data->CONTROLLER;
  // The clients' read-only answer is applied again at each draw.
  ApplyClientsReadOnly(data);
  // A text read in without change reports may have brought new digits.
  FollowLineCountDigits(data);
  if (data->TRACKINGAREA == nullptr && status == noErr)
    status = HIViewNewTrackingArea(data->VIEW, nullptr, 0, &data->TRACKINGAREA);
  // Returns noErr even when nothing can be drawn, so the event always counts as handled here.
  if (status != noErr || context == nullptr || !CanDraw(data->VIEW)) return noErr;

  CGRect bounds{};
  HIViewGetBounds(data->VIEW, &bounds);
  if (HasOption(data, kWasteViewDrawFrame)) {
    HIThemePlacardDrawInfo info{0, kThemeStateActive};
    HIThemeDrawPlacard(&bounds, &info, context, kHIThemeOrientationNormal);
  }

  // The engine draws in root-view coordinates.
  CGRect inRoot = bounds;
  HIViewConvertRect(&inRoot, data->VIEW, nullptr);
  CGContextSaveGState(context);
  // The context is shifted so that root coordinates land on the view's own. For example a view
  // whose bounds start at 0,0 and sit at 50,20 in the root is shifted by -50,-20.
  CGContextTranslateCTM(context, bounds.origin.x - inRoot.origin.x, bounds.origin.y - inRoot.origin.y);
  // The engine draws only through the context set here. It is cleared again after the update, so
  // the engine holds no context once this draw is over.
  WESetInfo(weCGContextInfo, &context, we);
  RgnHandle region = NewRgn();
  const Rect qd = HIRectToQD(inRoot);
  RectRgn(region, &qd);
  // The update region is the whole bounds in root coordinates, which makes the engine redraw
  // everything it shows.
  WEUpdate(region, we);
  DisposeRgn(region);
  CGContextRef none = nullptr;
  WESetInfo(weCGContextInfo, &none, we);
  CGContextRestoreGState(context);

  if (HasOption(data, kWasteViewDrawFocus) && HIViewSubtreeContainsFocus(data->VIEW) &&
      HIViewIsActive(data->VIEW, nullptr)) {
    const CGFloat inset = kFocusRectInset;
    const CGRect ring{{bounds.origin.x + inset, bounds.origin.y + inset},
                      {bounds.size.width - 2 * inset, bounds.size.height - 2 * inset}};
    HIThemeDrawFocusRect(&ring, true, context, kHIThemeOrientationNormal);
  }
  // The gutter is drawn last, so it covers the text and any background below it.
  if (HasOption(data, kWasteViewDrawGutter) && GutterWidth(data) > 0) DrawGutter(data, context);
  return noErr;
}

// Called by the engine after it scrolls the text itself. The bars are updated to match, which can
// move the engine again if its position is now outside the new range.
void ScrollHook(WEReference we) {
  WasteData* data = DataOfController(we);
  if (data == nullptr) return;
  FollowText(data);
  HIViewSetNeedsDisplay(data->VIEW, true);
}

void EraseHook(CGContextRef context, const CGRect* dirty, WEViewReference view, WEReference we) {
  WasteData* data = DataOfController(we);
  if (data == nullptr || context == nullptr || dirty == nullptr || !CanDraw(data->VIEW)) return;
  // The clip keeps both the fill and the clients' background drawing inside the dirty rectangle.
  CGContextClipToRect(context, *dirty);
  CGContextSetRGBFillColor(context, data->BACKGROUND.red, data->BACKGROUND.green, data->BACKGROUND.blue,
                           data->BACKGROUND.alpha);
  CGContextFillRect(context, *dirty);
  CGContextSaveGState(context);
  // Clients draw over the background colour.
  NotifyDrawBackground(data, context, *dirty, view);
  CGContextRestoreGState(context);
}

}  // namespace fenwicket

// ---------------------------------------------------------------------------
// Exports

void WasteSetScrollPosition(HIViewRef inView, CGPoint inPosition) {
  // Sets the bars and then lets ScrollToBars move the engine. Coordinates are truncated toward
  // zero, and an axis without a bar is left where it is.
  WasteData* data = DataOfView(inView);
  if (data == nullptr) return;
  if (data->SCROLLBAR.H) SetControl32BitValue(data->SCROLLBAR.H, SInt32(std::trunc(inPosition.x)));
  if (data->SCROLLBAR.V) SetControl32BitValue(data->SCROLLBAR.V, SInt32(std::trunc(inPosition.y)));
  ScrollToBars(data);
}

CGPoint WasteGetScrollPosition(HIViewRef inView) {
  // Returns the bar values. An axis without a bar, or a view without a record, reads as 0.
  WasteData* data = DataOfView(inView);
  if (data == nullptr) return CGPoint{0, 0};
  return CGPoint{CGFloat(data->SCROLLBAR.H ? GetControl32BitValue(data->SCROLLBAR.H) : 0),
                 CGFloat(data->SCROLLBAR.V ? GetControl32BitValue(data->SCROLLBAR.V) : 0)};
}

void WasteSetScrollBarInset(HIViewRef inView, CGRect inInset) {
  WasteData* data = DataOfView(inView);
  if (data == nullptr) return;
  data->SCROLLBARINSET = inInset;
  // The bars are laid out and shown again at once, so the new inset takes effect straight away.
  ShowScrollBarsForOptions(data);
}
