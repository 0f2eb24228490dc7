// The look of the standard controls: each kind draws itself through the
// theme in its standard draw handler (a program's draw handler, installed
// above it, replaces it by answering the event).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ChasingArrowsInternal.h"
#include "CGContext.h"
#include "CGImage.h"
#include "HITheme.h"
#include "Icons.h"
#include "HIViewRecord.h"
#include "ComboBoxInternal.h"
#include "SearchFieldInternal.h"

namespace {

// True only when the view's data holds an entry for the tag whose first byte is nonzero; a missing
// or empty entry reads as off, so a kind that never stores the tag gets its default look.
bool Flag(__CView* view, ResType tag) {
  auto it = view->data.find(tag);
  return it != view->data.end() && !it->second.empty() && it->second[0] != 0;
}

// The checks run in order, so inactive wins over disabled and both win over pressed. A hilite
// counts as pressed only for part codes from 1 up to just below kControlDisabledPart, so 0 (no
// part) and the disabled and inactive codes never press.
ThemeDrawState StateOf(__CView* view) {
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  if (!HIViewIsActive(ref, nullptr)) return kThemeStateInactive;
  if (!HIViewIsEnabled(ref, nullptr)) return kThemeStateUnavailable;
  if (view->hilite > 0 && view->hilite < kControlDisabledPart) return kThemeStatePressed;
  return kThemeStateActive;
}

// The width of text set in font.
CGFloat TextWidth(CFStringRef text, ThemeFontID font) {
  HIThemeTextInfo info = {};
  info.fontID = font;
  CGFloat width = 0;
  HIThemeGetTextDimensions(text, 0, &info, &width, nullptr, nullptr);
  return width;
}

// The width of the text's first character and an ellipsis: the least a
// truncated line shows of the text.
CGFloat NarrowestTruncation(CFStringRef text, ThemeFontID font) {
  // Reads index 0, so the text must not be empty; Text returns early on empty text before it gets
  // here.
  UniChar chars[2] = {CFStringGetCharacterAtIndex(text, 0), 0x2026};
  CFStringRef shortest = CFStringCreateWithCharacters(nullptr, chars, 2);
  const CGFloat width = TextWidth(shortest, font);
  CFRelease(shortest);
  return width;
}

// Draws one label in box. Without wrap it is centred vertically and truncated with an ellipsis at
// the end. With wrap it is set from the top and not truncated.
void Text(CFStringRef text, CGRect box, ThemeFontID font, ThemeDrawState state, HIThemeTextHorizontalFlush flush,
          CGContextRef ctx, bool wrap = false) {
  // Null or empty text draws nothing and leaves the context untouched, not even the fill colour.
  if (text == nullptr || CFStringGetLength(text) == 0) return;
  HIThemeTextInfo info = {};
  info.state = state;
  info.fontID = font;
  info.horizontalFlushness = flush;
  info.verticalFlushness = wrap ? kHIThemeTextVerticalFlushTop : kHIThemeTextVerticalFlushCenter;
  info.truncationPosition = wrap ? kHIThemeTextTruncationNone : kHIThemeTextTruncationEnd;
  info.truncationMaxLines = 1;
  // A box without width holds no text (the theme would take no width as no
  // limit and draw over the neighbours).
  if (!(box.size.width >= 1)) return;
  bool dim = state == kThemeStateInactive || state == kThemeStateUnavailable;
  // The text colour is set before the save, so it stays set in the caller's context after the
  // restore: gray 0.55 for inactive or disabled, near black otherwise.
  CGContextSetGrayFillColor(ctx, dim ? 0.55 : 0.1, 1);
  CGContextSaveGState(ctx);
  // The clip keeps every drawing below, including the very wide box, inside box until the restore.
  CGContextClipToRect(ctx, box);
  // For example, if the first letter and the ellipsis measure 12 and box is 5 wide, the fallback
  // runs. At 40 wide the theme truncates at the end as usual.
  if (!wrap && box.size.width < NarrowestTruncation(text, font)) {
    // Too narrow for a letter and the ellipsis, which alone would hide the
    // title: its first letters show, cut at the box.
    info.truncationPosition = kHIThemeTextTruncationNone;
    info.horizontalFlushness = kHIThemeTextHorizontalFlushLeft;
    CGRect wide = box;
    // A box far wider than any label lets the line lay out whole without truncation, and the clip
    // cuts it at the real box edge.
    wide.size.width = 1e4;
    HIThemeDrawTextBox(text, &wide, &info, ctx, kHIThemeOrientationNormal);
  } else {
    HIThemeDrawTextBox(text, &box, &info, ctx, kHIThemeOrientationNormal);
  }
  CGContextRestoreGState(ctx);
}

ThemeButtonValue ButtonValue(SInt32 value) {
  // 2 gives mixed, any other nonzero value (such as -1 or 5) gives on, and 0 gives off.
  return value == 2 ? kThemeButtonMixed : value ? kThemeButtonOn : kThemeButtonOff;
}

// The theme fills label with the area left for content inside the button. Callers pass null when
// the kind has no label.
void Button(__CView* view, CGRect bounds, ThemeButtonKind kind, ThemeButtonValue value, ThemeButtonAdornment adornment,
            CGContextRef ctx, CGRect* label) {
  HIThemeButtonDrawInfo info = {};
  info.state = StateOf(view);
  info.kind = kind;
  info.value = value;
  info.adornment = adornment;
  HIThemeDrawButton(&bounds, &info, ctx, kHIThemeOrientationNormal, label);
}

// The text of a pop-up's chosen item, or its title when it has none.
CFStringRef CopyPopupText(__CView* view) {
  CFStringRef text = nullptr;
  // Uses the chosen item only when value lies from 1 to the item count. Otherwise it falls back to
  // a copy of the title, so the caller always owns the returned string and must release it.
  if (view->menu && view->value > 0 && view->value <= CountMenuItems(view->menu))
    CopyMenuItemTextAsCFString(view->menu, MenuItemIndex(view->value), &text);
  return text ? text : CFStringCreateCopy(nullptr, view->text);
}

// A white face, a square text-field frame that carries the focus flag, then the text inset by 4
// across and 2 down. For example, bounds of 100×22 at the origin give a text box of 92×18 at
// (4,2).
void DrawEditText(__CView* view, CGRect bounds, CGContextRef ctx, bool focused) {
  CGContextSetGrayFillColor(ctx, 1, 1);
  CGContextFillRect(ctx, bounds);
  HIThemeFrameDrawInfo frame = {0, kHIThemeFrameTextFieldSquare, StateOf(view), focused};
  HIThemeDrawFrame(&bounds, &frame, ctx, kHIThemeOrientationNormal);
  CGRect box = CGRect{{bounds.origin.x + 4, bounds.origin.y + 2}, {bounds.size.width - 8, bounds.size.height - 4}};
  ControlDrawFieldText(view, box, ctx, focused);
}

// Draws a scroll bar. The orientation comes from the shape, and a square counts as horizontal. The
// background, a 1-pixel border at half-pixel offsets, and end arrows are drawn first, then the
// thumb when there is a range to show.
void DrawTrack(__CView* view, CGRect b, CGContextRef ctx) {
  bool horizontal = b.size.width >= b.size.height;
  CGFloat length = horizontal ? b.size.width : b.size.height;
  CGFloat thick = horizontal ? b.size.height : b.size.width;
  CGContextSetGrayFillColor(ctx, 0.92, 1);
  CGContextFillRect(ctx, b);
  CGContextSetGrayStrokeColor(ctx, 0.7, 1);
  CGContextSetLineWidth(ctx, 1);
  CGContextStrokeRect(ctx, CGRect{{b.origin.x + 0.5, b.origin.y + 0.5}, {b.size.width - 1, b.size.height - 1}});
  // Each arrow is as long as the bar is thick, but never more than a quarter of the length. For
  // example, 200×15 gives 15, and 40×15 gives 10.
  CGFloat arrow = std::min(thick, length / 4);
  // The orientation set here is replaced for each end before drawing.
  HIThemePopupArrowDrawInfo ai = {0, StateOf(view), kThemeArrowLeft, kThemeArrow7pt};
  CGRect first = horizontal ? CGRect{b.origin, {arrow, thick}} : CGRect{b.origin, {thick, arrow}};
  CGRect last = horizontal ? CGRect{{b.origin.x + length - arrow, b.origin.y}, {arrow, thick}}
                           : CGRect{{b.origin.x, b.origin.y + length - arrow}, {thick, arrow}};
  ai.orientation = horizontal ? kThemeArrowLeft : kThemeArrowUp;
  CGContextSetGrayFillColor(ctx, 0.3, 1);
  HIThemeDrawPopupArrow(&first, &ai, ctx, kHIThemeOrientationNormal);
  ai.orientation = horizontal ? kThemeArrowRight : kThemeArrowDown;
  HIThemeDrawPopupArrow(&last, &ai, ctx, kHIThemeOrientationNormal);
  double range = double(view->maximum) - double(view->minimum);
  // With maximum not above minimum, or while disabled, only the track and arrows show.
  if (range <= 0 || StateOf(view) == kThemeStateUnavailable) return;
  CGFloat track = length - 2 * arrow;
  // On whole pixels: an edge that covers part of a pixel is blended, and a
  // part of the bar drawn again alone (under rows of text marked for
  // drawing) would blend it otherwise than a drawing of the whole bar.
  const CGFloat thumb = std::round(std::min(track, std::max<CGFloat>(thick, track * view->viewSize / (range + view->viewSize))));
  // Offset is the arrow plus the spare travel times the value's fraction. For example, arrow 15,
  // track 170, thumb 85 and value 50 in 0..100 give 15+42.5=57.5, which rounds to 58.
  const CGFloat start = std::round(arrow + (track - thumb) * (view->value - view->minimum) / range);
  CGRect knob = horizontal ? CGRect{{b.origin.x + start, b.origin.y + 2}, {thumb, thick - 4}}
                           : CGRect{{b.origin.x + 2, b.origin.y + start}, {thick - 4, thumb}};
  // The thumb is darker while its part is hilited.
  CGContextSetGrayFillColor(ctx, view->hilite == kControlIndicatorPart ? 0.45 : 0.6, 1);
  CGContextFillRect(ctx, knob);
}

// Draws a 4-pixel groove through the middle and a round knob, the short side less 2, placed along
// the spare length by the value's fraction. For example, 100×20 gives knob 18 and travel 82, and
// value 25 of 0..100 puts it at 20.5.
void DrawSlider(__CView* view, CGRect b, CGContextRef ctx) {
  bool horizontal = b.size.width >= b.size.height;
  double range = double(view->maximum) - double(view->minimum);
  // An empty or inverted range leaves the knob at the start.
  double fraction = range > 0 ? (view->value - view->minimum) / range : 0;
  CGFloat knob = std::min(b.size.width, b.size.height) - 2;
  CGContextSetGrayFillColor(ctx, 0.7, 1);
  if (horizontal) {
    CGContextFillRect(ctx, CGRect{{b.origin.x, b.origin.y + b.size.height / 2 - 2}, {b.size.width, 4}});
  } else {
    CGContextFillRect(ctx, CGRect{{b.origin.x + b.size.width / 2 - 2, b.origin.y}, {4, b.size.height}});
  }
  CGFloat travel = (horizontal ? b.size.width : b.size.height) - knob;
  CGFloat at = CGFloat(travel * fraction);
  CGRect k = horizontal ? CGRect{{b.origin.x + at, b.origin.y + 1}, {knob, knob}}
                        : CGRect{{b.origin.x + 1, b.origin.y + at}, {knob, knob}};
  // Only the active state gets the lighter knob. Pressed, inactive and disabled all get 0.85.
  CGContextSetGrayFillColor(ctx, StateOf(view) == kThemeStateActive ? 0.97 : 0.85, 1);
  CGContextFillEllipseInRect(ctx, k);
  CGContextSetGrayStrokeColor(ctx, 0.45, 1);
  CGContextSetLineWidth(ctx, 1);
  CGContextStrokeEllipseInRect(ctx, k);
}

// Draws a light ground, then the highlight brush as either stripes or a filled share, then a
// 1-pixel border on top.
void DrawProgress(__CView* view, CGRect b, CGContextRef ctx) {
  CGContextSetGrayFillColor(ctx, 0.9, 1);
  CGContextFillRect(ctx, b);
  double range = double(view->maximum) - double(view->minimum);
  bool indeterminate = Flag(view, kControlProgressBarIndeterminateTag);
  HIThemeSetFill(kThemeBrushPrimaryHighlightColor, nullptr, ctx, kHIThemeOrientationNormal);
  if (indeterminate) {
    // Indeterminate bars show 8-wide stripes every 16 pixels from the left edge, whatever the
    // value.
    for (CGFloat x = b.origin.x; x < b.origin.x + b.size.width; x += 16)
      CGContextFillRect(ctx, CGRect{{x, b.origin.y}, {8, b.size.height}});
  } else if (range > 0) {
    // The fraction is clamped to 0..1. For example, 30 in 0..120 on a 200-wide bar fills 50.
    double fraction = std::max(0.0, std::min(1.0, (view->value - view->minimum) / range));
    CGContextFillRect(ctx, CGRect{b.origin, {CGFloat(b.size.width * fraction), b.size.height}});
  }
  CGContextSetGrayStrokeColor(ctx, 0.6, 1);
  CGContextSetLineWidth(ctx, 1);
  CGContextStrokeRect(ctx, CGRect{{b.origin.x + 0.5, b.origin.y + 0.5}, {b.size.width - 1, b.size.height - 1}});
}

// The icon in the largest square at whole pixels centred in area.
void PlotIconCentred(CGContextRef ctx, CGRect area, IconTransformType transform, IconRef icon) {
  // The side is floored to whole pixels, so an area under 1 pixel on either side draws nothing.
  // For example, 33.5×20 at x=10 gives side 20 at x=floor(16.75)=16.
  const CGFloat side = std::floor(std::min(area.size.width, area.size.height));
  if (side <= 0) return;
  const CGRect box{{std::floor(area.origin.x + (area.size.width - side) / 2),
                    std::floor(area.origin.y + (area.size.height - side) / 2)},
                   {side, side}};
  // Icons are plotted y-up; the view's context is y-down.
  CGContextSaveGState(ctx);
  // Translating by 2y+h and then flipping maps the box onto itself. For example, y 10 and h 20
  // give a translation of 40, and 10 maps to 30 while 30 maps to 10, so only the icon's direction
  // turns.
  CGContextTranslateCTM(ctx, 0, box.origin.y * 2 + box.size.height);
  CGContextScaleCTM(ctx, 1, -1);
  PlotIconRefInContext(ctx, &box, kAlignAbsoluteCenter, transform, nullptr, kPlotIconRefNormalFlags, icon);
  CGContextRestoreGState(ctx);
}

// A segment's icon or picture, centred in its face at its own size or
// smaller.
void DrawSegmentImage(const ControlButtonContentInfo& image, CGRect face, ThemeDrawState state, CGContextRef ctx) {
  // Pressed plots selected and disabled plots dimmed. Inactive draws like active here.
  if (image.contentType == kControlContentIconRef && IsValidIconRef(static_cast<IconRef>(image.u.iconRef))) {
    const IconTransformType transform = state == kThemeStatePressed       ? kTransformSelected
                                        : state == kThemeStateUnavailable ? kTransformDisabled
                                                                          : kTransformNone;
    PlotIconCentred(ctx, face, transform, static_cast<IconRef>(image.u.iconRef));
  } else if (image.contentType == kControlContentCGImageRef && image.u.imageRef != nullptr) {
    const auto picture = static_cast<CGImageRef>(image.u.imageRef);
    // Width and height are each capped at the face separately, so a larger picture is squeezed to
    // the face in that direction rather than scaled whole.
    const CGFloat w = std::min<CGFloat>(CGFloat(CGImageGetWidth(picture)), face.size.width);
    const CGFloat h = std::min<CGFloat>(CGFloat(CGImageGetHeight(picture)), face.size.height);
    const CGRect box{{face.origin.x + (face.size.width - w) / 2, face.origin.y + (face.size.height - h) / 2}, {w, h}};
    HIViewDrawCGImage(ctx, &box, picture);
  }
}

// An image well: a sunken frame, and its icon filling the square centred in
// the frame's inside (a picture scaled down to fit, never up), faded while
// the well is inactive or disabled.
void DrawImageWell(__CView* view, CGRect b, CGContextRef ctx) {
  const ThemeDrawState state = StateOf(view);
  CGContextSetGrayFillColor(ctx, 0.97, 1);
  CGContextFillRect(ctx, b);
  HIThemeFrameDrawInfo frame = {0, kHIThemeFrameTextFieldSquare, state, false};
  HIThemeDrawFrame(&b, &frame, ctx, kHIThemeOrientationNormal);
  // The well's content is read from its stored data bytes.
  auto it = view->data.find(kControlImageWellContentTag);
  ControlButtonContentInfo content{};
  // Anything but exactly one ControlButtonContentInfo's worth of bytes leaves the well empty.
  if (it == view->data.end() || it->second.size() != sizeof content) return;
  std::memcpy(&content, it->second.data(), sizeof content);
  const CGRect inside = {{b.origin.x + 4, b.origin.y + 4}, {b.size.width - 8, b.size.height - 8}};
  // Bounds of 8 or less on a side leave no inside.
  if (inside.size.width <= 0 || inside.size.height <= 0) return;
  const bool faded = state == kThemeStateInactive || state == kThemeStateUnavailable;
  if (content.contentType == kControlContentIconRef && IsValidIconRef(static_cast<IconRef>(content.u.iconRef))) {
    PlotIconCentred(ctx, inside, faded ? kTransformDisabled : kTransformNone, static_cast<IconRef>(content.u.iconRef));
  } else if (content.contentType == kControlContentCGImageRef && content.u.imageRef != nullptr) {
    const auto picture = static_cast<CGImageRef>(content.u.imageRef);
    const CGFloat w = CGFloat(CGImageGetWidth(picture)), h = CGFloat(CGImageGetHeight(picture));
    if (w <= 0 || h <= 0) return;
    // Never enlarges. For example, a 64×32 picture in a 40×40 inside gets scale min(1, 0.625,
    // 1.25)=0.625, giving a 40×20 box 10 down from the top.
    const CGFloat scale = std::min<CGFloat>({1.0, inside.size.width / w, inside.size.height / h});
    const CGRect box{{inside.origin.x + (inside.size.width - w * scale) / 2,
                      inside.origin.y + (inside.size.height - h * scale) / 2},
                     {w * scale, h * scale}};
    // The fade is set inside a save and restore so the alpha does not reach later drawing.
    CGContextSaveGState(ctx);
    if (faded) CGContextSetAlpha(ctx, 0.5);
    HIViewDrawCGImage(ctx, &box, picture);
    CGContextRestoreGState(ctx);
  }
}

// Segments share the width equally; for example, 3 in 150 are 50 each. A disabled segment shows
// unavailable, but a hilite equal to its 1-based part code presses it anyway, so hilite 2 presses
// the middle one.
void DrawSegments(__CView* view, CGRect b, CGContextRef ctx) {
  size_t n = view->segments.size();
  if (n == 0) return;
  CGFloat w = b.size.width / CGFloat(n);
  for (size_t i = 0; i < n; ++i) {
    const SegmentRecord& seg = view->segments[i];
    CGRect r = {{b.origin.x + w * CGFloat(i), b.origin.y}, {w, b.size.height}};
    HIThemeButtonDrawInfo info = {};
    info.state = StateOf(view);
    if (!seg.enabled) info.state = kThemeStateUnavailable;
    if (view->hilite == ControlPartCode(i + 1)) info.state = kThemeStatePressed;
    info.kind = kThemeBevelButton;
    info.value = seg.value ? kThemeButtonOn : kThemeButtonOff;
    CGRect label = r;
    HIThemeDrawButton(&r, &info, ctx, kHIThemeOrientationNormal, &label);
    // The image and the label go into the same content area the theme left.
    DrawSegmentImage(seg.image, label, info.state, ctx);
    if (seg.label) Text(seg.label, label, kThemeSmallSystemFont, info.state, kHIThemeTextHorizontalFlushCenter, ctx);
  }
}

}  // namespace

// Draws the field's selection or caret first, then the text over it. Password fields show one
// bullet per UTF-16 unit of the text, so indices into the text map one to one onto the bullets.
void ControlDrawFieldText(__CView* view, CGRect box, CGContextRef ctx, bool focused) {
  CFStringRef shown = view->text;
  CFMutableStringRef bullets = nullptr;
  if (Flag(view, kControlEditTextPasswordTag)) {
    bullets = CFStringCreateMutable(nullptr, 0);
    UniChar bullet = 0x2022;
    for (CFIndex i = 0; i < CFStringGetLength(view->text); ++i) CFStringAppendCharacters(bullets, &bullet, 1);
    shown = bullets;
  }
  if (focused) {
    // The selection or the insertion point, measured in the field's font.
    auto offset = [&](CFIndex index) -> CGFloat {
      // Measures in the same font the text is drawn in below, so the caret lines up with the
      // characters.
      if (index <= 0) return 0;
      CFStringRef prefix = CFStringCreateWithSubstring(nullptr, shown, CFRange{0, index});
      const CGFloat w = TextWidth(prefix, kThemeSystemFont);
      CFRelease(prefix);
      return w;
    };
    CFIndex len = CFStringGetLength(shown);
    // Selection ends past the text are clamped to its length.
    CGFloat x0 = box.origin.x + offset(std::min<CFIndex>(view->selection.selStart, len));
    CGFloat x1 = box.origin.x + offset(std::min<CFIndex>(view->selection.selEnd, len));
    // A reversed or empty selection draws a 1-pixel caret at the start, inset 1 at top and bottom.
    if (x1 > x0) {
      HIThemeSetFill(kThemeBrushPrimaryHighlightColor, nullptr, ctx, kHIThemeOrientationNormal);
      CGContextFillRect(ctx, CGRect{{x0, box.origin.y}, {x1 - x0, box.size.height}});
    } else {
      CGContextSetGrayFillColor(ctx, 0, 1);
      CGContextFillRect(ctx, CGRect{{x0, box.origin.y + 1}, {1, box.size.height - 2}});
    }
  }
  HIThemeTextInfo info = {};
  info.state = StateOf(view);
  info.fontID = kThemeSystemFont;
  info.verticalFlushness = kHIThemeTextVerticalFlushCenter;
  // Only the active state draws black; pressed, inactive and disabled draw gray.
  CGContextSetGrayFillColor(ctx, info.state == kThemeStateActive ? 0 : 0.5, 1);
  if (CFStringGetLength(shown) > 0) HIThemeDrawTextBox(shown, &box, &info, ctx, kHIThemeOrientationNormal);
  // The bullet string was created here, so it is released here.
  if (bullets) CFRelease(bullets);
}

namespace {

// The kinds that one drawer of their own paints whole.
struct WholeDrawer {
  // Matched against the view's kind alone; the signature is checked by the caller.
  OSType kind;
  void (*draw)(__CView* view, CGRect b, CGContextRef ctx);
};
// Searched before the switch in ControlKindDraw, so a kind listed here never reaches its cases.
constexpr WholeDrawer kWholeDrawers[] = {
    {kControlKindScrollBar, DrawTrack},        {kControlKindSlider, DrawSlider},
    {kControlKindProgressBar, DrawProgress},   {kControlKindHISegmentedView, DrawSegments},
    {kControlKindImageWell, DrawImageWell},
};

// The kinds of text field, painted whole with their focus ring when focused.
struct FieldDrawer {
  OSType kind;
  // focused is true when the view holds any focus part.
  void (*draw)(__CView* view, CGRect b, CGContextRef ctx, bool focused);
};
// Both edit-text kinds share one drawer.
constexpr FieldDrawer kFieldDrawers[] = {
    {kControlKindEditText, DrawEditText},
    {kControlKindEditUnicodeText, DrawEditText},
    {kControlKindHISearchField, SearchFieldDraw},
    {kControlKindHIComboBox, ComboBoxDraw},
};

// The theme's focus ring around a button, check box or pop-up that has the
// keyboard focus, as text fields show theirs; drawn inside its bounds.
void KeyFocusRing(const CGRect& b, CGContextRef ctx) {
  // The ring is inset 3 on each side so it stays within the control's own bounds.
  const HIRect inside{{b.origin.x + 3, b.origin.y + 3}, {b.size.width - 6, b.size.height - 6}};
  HIThemeDrawFocusRect(&inside, true, ctx, kHIThemeOrientationNormal);
}

// A piece the theme draws over the whole bounds from its record.
template <typename Info>
bool ThemePiece(OSStatus (*draw)(const HIRect*, const Info*, CGContextRef, HIThemeOrientation), const CGRect& b,
                const Info& info, CGContextRef ctx) {
  // The theme's status is dropped and true returned, so a case can return the call directly.
  draw(&b, &info, ctx, kHIThemeOrientationNormal);
  return true;
}

}  // namespace

// Returns true when it drew the view. It returns false for other signatures and for kinds it does
// not know, having drawn nothing. Bounds are in the view's own space: its bounds origin with its
// frame size.
bool ControlKindDraw(__CView* view, CGContextRef ctx) {
  if (view->kind.signature != kControlKindSignatureApple) return false;
  CGRect b = {view->boundsOrigin, view->frame.size};
  ThemeDrawState state = StateOf(view);
  CGRect label = b;
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  HIViewPartCode focusPart = 0;
  // Read once; any part other than none counts as focused for every kind below.
  HIViewGetFocusPart(ref, &focusPart);
  for (const WholeDrawer& d : kWholeDrawers) {
    if (d.kind == view->kind.kind) {
      d.draw(view, b, ctx);
      return true;
    }
  }
  for (const FieldDrawer& d : kFieldDrawers) {
    if (d.kind == view->kind.kind) {
      d.draw(view, b, ctx, focusPart != kControlFocusNoPart);
      return true;
    }
  }
  switch (view->kind.kind) {
    case kControlKindPushButton:
      Button(view, b, kThemePushButton, kThemeButtonOff,
             Flag(view, kControlPushButtonDefaultTag) ? kThemeAdornmentDefault : kThemeAdornmentNone, ctx, &label);
      // The title goes in the area the theme left inside the button.
      Text(view->text, label, kThemePushButtonFont, state, kHIThemeTextHorizontalFlushCenter, ctx);
      if (focusPart != kControlFocusNoPart) KeyFocusRing(b, ctx);
      return true;
    case kControlKindBevelButton: {
      Button(view, b, kThemeBevelButton, ButtonValue(view->value), kThemeAdornmentNone, ctx, &label);
      Text(view->text, label, kThemeSmallSystemFont, state, kHIThemeTextHorizontalFlushCenter, ctx);
      if (view->menu) {
        // A 7×5 down arrow sits 10 from the right and 8 from the bottom, shown only when the bevel
        // button has a menu.
        CGRect arrow = {{b.origin.x + b.size.width - 10, b.origin.y + b.size.height - 8}, {7, 5}};
        HIThemePopupArrowDrawInfo ai = {0, state, kThemeArrowDown, kThemeArrow5pt};
        CGContextSetGrayFillColor(ctx, 0.2, 1);
        HIThemeDrawPopupArrow(&arrow, &ai, ctx, kHIThemeOrientationNormal);
      }
      if (focusPart != kControlFocusNoPart) KeyFocusRing(b, ctx);
      return true;
    }
    case kControlKindCheckBox:
    case kControlKindRadioButton:
      Button(view, b, view->kind.kind == kControlKindCheckBox ? kThemeCheckBox : kThemeRadioButton,
             ButtonValue(view->value), kThemeAdornmentNone, ctx, &label);
      Text(view->text, label, kThemeSystemFont, state, kHIThemeTextHorizontalFlushLeft, ctx);
      if (focusPart != kControlFocusNoPart) KeyFocusRing(b, ctx);
      return true;
    case kControlKindDisclosureTriangle:
      // Nonzero value shows the triangle pointing down. Disclosure triangles and little arrows get
      // no focus ring.
      Button(view, b, kThemeDisclosureButton, view->value ? kThemeDisclosureDown : kThemeDisclosureRight,
             kThemeAdornmentNone, ctx, &label);
      Text(view->text, label, kThemeSystemFont, state, kHIThemeTextHorizontalFlushLeft, ctx);
      return true;
    case kControlKindLittleArrows:
      Button(view, b, kThemeIncDecButton, kThemeButtonOff, kThemeAdornmentNone, ctx, nullptr);
      return true;
    case kControlKindPopupButton: {
      Button(view, b, kThemePopupButton, kThemeButtonOff, kThemeAdornmentNone, ctx, &label);
      CFStringRef text = CopyPopupText(view);
      Text(text, label, kThemeSystemFont, state, kHIThemeTextHorizontalFlushLeft, ctx);
      // CopyPopupText always returns an owned string.
      CFRelease(text);
      if (focusPart != kControlFocusNoPart) KeyFocusRing(b, ctx);
      return true;
    }
    case kControlKindStaticText: {
      // Height above 24 wraps even without the flag. For example, a 17-high label is one centred
      // line, while a 40-high one wraps from the top.
      bool multiline = Flag(view, kControlStaticTextIsMultilineTag) || b.size.height > 24;
      Text(view->text, b, kThemeSystemFont, state, kHIThemeTextHorizontalFlushLeft, ctx, multiline);
      return true;
    }
    case kControlKindPlacard:
      return ThemePiece(HIThemeDrawPlacard, b, HIThemePlacardDrawInfo{0, state}, ctx);
    case kControlKindGroupBox: {
      // A nonzero 'prim' entry selects the primary kind; otherwise the box is secondary.
      HIThemeGroupBoxDrawInfo info = {0, state, Flag(view, 'prim') ? kHIThemeGroupBoxKindPrimary
                                                                   : kHIThemeGroupBoxKindSecondary};
      // With a title, the frame moves down 8 so the title's 16-high strip, inset 8 on each side,
      // sits across its top edge. For example, 200×100 gives a frame 92 high at y+8 and a title
      // box 184×16.
      bool titled = CFStringGetLength(view->text) > 0;
      CGRect box = b;
      if (titled) {
        box.origin.y += 8;
        box.size.height -= 8;
      }
      HIThemeDrawGroupBox(&box, &info, ctx, kHIThemeOrientationNormal);
      if (titled)
        Text(view->text, CGRect{{b.origin.x + 8, b.origin.y}, {b.size.width - 16, 16}}, kThemeSmallSystemFont, state,
             kHIThemeTextHorizontalFlushLeft, ctx);
      return true;
    }
    case kControlKindSeparator:
      return ThemePiece(HIThemeDrawSeparator, b, HIThemeSeparatorDrawInfo{0, state}, ctx);
    case kControlKindChasingArrows:
      // The frame drawn is the current step from ChasingArrowsStep.
      return ThemePiece(HIThemeDrawChasingArrows, b, HIThemeChasingArrowsDrawInfo{0, state, ChasingArrowsStep()}, ctx);
    case kControlKindHIImageView:
      // The image is stretched to the whole bounds. With no image nothing draws, but true is still
      // returned.
      if (view->image) HIViewDrawCGImage(ctx, &b, static_cast<CGImageRef>(view->image));
      return true;
    default:
      // Apple kinds not handled above are left to other drawing.
      return false;
  }
}
