// Theme brushes and the drawing of standard control parts: soft vertical
// gradients, rounded corners, a blue accent for what is on or default.
#include <algorithm>
#include <cmath>

#include "HITheme.h"
#include "QuartzInternal.h"
#include "ThemeInternal.h"

namespace {

// One row of the brush table: a brush constant and its straight RGBA, each channel in the range 0
// to 1.
struct BrushEntry {
  ThemeBrush brush;
  double r, g, b, a;
};

// Searched front to back by ThemeBrushColor, so only the first row for a brush is ever used. A
// brush missing from the table makes the brush calls return themeInvalidBrushErr.
const BrushEntry kBrushes[] = {
    {kThemeBrushWhite, 1, 1, 1, 1},
    {kThemeBrushBlack, 0, 0, 0, 1},
    {kThemeBrushPrimaryHighlightColor, 0.22, 0.46, 0.84, 1},
    {kThemeBrushSecondaryHighlightColor, 0.83, 0.83, 0.83, 1},
    {kThemeBrushAlternatePrimaryHighlightColor, 0.22, 0.46, 0.84, 1},
    {kThemeBrushDialogBackgroundActive, 0.93, 0.93, 0.93, 1},
    {kThemeBrushDialogBackgroundInactive, 0.96, 0.96, 0.96, 1},
    {kThemeBrushAlertBackgroundActive, 0.93, 0.93, 0.93, 1},
    {kThemeBrushAlertBackgroundInactive, 0.96, 0.96, 0.96, 1},
    {kThemeBrushModelessDialogBackgroundActive, 0.93, 0.93, 0.93, 1},
    {kThemeBrushModelessDialogBackgroundInactive, 0.96, 0.96, 0.96, 1},
    {kThemeBrushUtilityWindowBackgroundActive, 0.93, 0.93, 0.93, 1},
    {kThemeBrushUtilityWindowBackgroundInactive, 0.96, 0.96, 0.96, 1},
    {kThemeBrushListViewSortColumnBackground, 0.95, 0.96, 0.98, 1},
    {kThemeBrushListViewBackground, 1, 1, 1, 1},
    {kThemeBrushIconLabelBackground, 1, 1, 1, 1},
    {kThemeBrushListViewSeparator, 0.85, 0.85, 0.85, 1},
    {kThemeBrushChasingArrows, 0.35, 0.35, 0.35, 1},
    {kThemeBrushDragHilite, 0.45, 0.65, 0.95, 1},
    {kThemeBrushDocumentWindowBackground, 1, 1, 1, 1},
    {kThemeBrushFinderWindowBackground, 1, 1, 1, 1},
    {kThemeBrushFocusHighlight, 0.36, 0.60, 0.95, 1},
    {kThemeBrushButtonFrameActive, 0.62, 0.62, 0.62, 1},
    {kThemeBrushButtonFrameInactive, 0.75, 0.75, 0.75, 1},
    {kThemeBrushButtonFaceActive, 0.98, 0.98, 0.98, 1},
    {kThemeBrushButtonFaceInactive, 0.95, 0.95, 0.95, 1},
    {kThemeBrushButtonFacePressed, 0.80, 0.80, 0.80, 1},
    {kThemeBrushListViewEvenRowBackground, 1, 1, 1, 1},
    {kThemeBrushListViewOddRowBackground, 0.94, 0.96, 1.0, 1},
};

// The accent of what is on, default or focused.
constexpr double kAccent[3] = {0.24, 0.50, 0.92};

// A theme part that starts from the plain stroke: antialiased, solid, butt
// ends and mitred joins.
class PartScope : public ThemePartScope {
 public:
  // The base constructor has already saved the state, cleared the path, applied the orientation
  // and pushed the part's group. cairo_save keeps the caller's antialias, dash, cap and join, so
  // they are reset here. Without this, a dashed or round-capped stroke set before the call would
  // carry into every part. cairo_restore in the base destructor puts the caller's settings back.
  PartScope(CGContext* ctx, const HIRect& r, HIThemeOrientation orientation) : ThemePartScope(ctx, r, orientation) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  }
};

// Draws one part of the theme in `rect` of the context: `draw` gets the
// part's cairo context and the rectangle. A nil or empty rectangle, a context
// that is not one, or a part that is not `valid` is refused with paramErr.
template <typename Draw>
OSStatus DrawPart(const HIRect* rect, bool valid, CGContextRef context, HIThemeOrientation orientation, Draw draw) {
  // The checks run before draw, so a lambda that reads its info pointer only runs when the
  // caller's valid flag, which covers nil info, was true.
  CGContext* ctx = QuartzContext(context);
  if (ctx == nullptr || !valid || !ThemeRectUsable(rect)) return paramErr;
  const HIRect r = *rect;
  // The scope lives until return, so its destructor composites the part after draw has finished.
  PartScope part(ctx, r, orientation);
  draw(part.cr, r);
  return noErr;
}

// The radius is clamped to half the smaller side and to at least 0. For example, w 10, h 4, r 6
// gives min(6, 5, 2) = 2, so the short ends become semicircles. A negative r gives square corners.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  QuartzRoundedRectPath(cr, x, y, w, h, std::max(0.0, std::min({r, w / 2, h / 2})));
}

// A grey vertical gradient running from top at y0 to bottom at y1, the same value in r, g and b. x
// is fixed at 0, so only y matters. cairo_set_source takes its own reference, so destroying ours
// leaves the source in use.
void Gradient(cairo_t* cr, double y0, double y1, double top, double bottom, double alpha = 1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top, top, top, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom, bottom, bottom, alpha);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// Pressed darkens the accent by k = 0.82. The top stop is lighter, each channel raised and capped
// at 1. Unpressed, the gradient runs from (0.46, 0.70, 0.98) at the top to (0.24, 0.50, 0.92).
// Pressed, it runs from (0.4168, 0.61, 0.8144) to (0.1968, 0.41, 0.7544).
void AccentGradient(cairo_t* cr, double y0, double y1, bool pressed) {
  const double k = pressed ? 0.82 : 1.0;
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, std::min(1.0, kAccent[0] * k + 0.22), std::min(1.0, kAccent[1] * k + 0.2),
                                   std::min(1.0, kAccent[2] * k + 0.06));
  cairo_pattern_add_color_stop_rgb(p, 1, kAccent[0] * k, kAccent[1] * k, kAccent[2] * k);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// Pressed and rollover states count as active. Every other state gets the fainter frames and no
// accent.
bool IsActive(ThemeDrawState s) { return s == kThemeStateActive || s == kThemeStatePressed || s == kThemeStatePressedDown || s == kThemeStateRollover; }
bool IsPressed(ThemeDrawState s) { return s == kThemeStatePressed || s == kThemeStatePressedDown; }
bool IsUnavailable(ThemeDrawState s) { return s == kThemeStateUnavailable || s == kThemeStateUnavailableInactive; }

// A raised rounded face: gradient, frame, a faint drop line below.
void Face(cairo_t* cr, double x, double y, double w, double h, double radius, ThemeDrawState state, bool accent) {
  // The face is drawn at y + 0.5 with height h − 1.5, so it ends one unit above the drop shape,
  // which ends at y + h. That leaves a one-unit band of the 8% black showing below. The half-unit
  // offsets put one-unit strokes on pixel centres in an unscaled space.
  const bool pressed = IsPressed(state);
  // Drop line.
  RoundedRect(cr, x + 0.5, y + 1.5, w - 1, h - 1.5, radius);
  // The drop shape is filled first so the face covers all of it but that bottom band.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
  cairo_fill(cr);
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1.5, radius);
  // The accent is used only while active, so an inactive or unavailable default button falls back
  // to the grey face.
  if (accent && IsActive(state)) AccentGradient(cr, y, y + h, pressed);
  else if (pressed) Gradient(cr, y, y + h, 0.80, 0.86);
  else Gradient(cr, y, y + h, 1.0, 0.92);
  // The path is kept so the frame stroke follows exactly the filled outline.
  cairo_fill_preserve(cr);
  // A darker accent frame: 0.7 of the accent in red and green, 0.75 in blue.
  if (accent && IsActive(state)) cairo_set_source_rgb(cr, kAccent[0] * 0.7, kAccent[1] * 0.7, kAccent[2] * 0.75);
  else cairo_set_source_rgba(cr, 0, 0, 0, IsActive(state) ? 0.32 : 0.2);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// An isosceles triangle with base `base` and depth base / 2, centred on (cx, cy) and pointing
// towards dir in y-down space. The default branch covers kThemeArrowDown and any other value. For
// example, base 9, up, at (0, 0) gives (−4.5, 2.25), (4.5, 2.25) and the tip (0, −2.25).
void Triangle(cairo_t* cr, double cx, double cy, double base, ThemeArrowOrientation dir) {
  const double half = base / 2, depth = base / 2;
  switch (dir) {
    case kThemeArrowUp:
      cairo_move_to(cr, cx - half, cy + depth / 2);
      cairo_line_to(cr, cx + half, cy + depth / 2);
      cairo_line_to(cr, cx, cy - depth / 2);
      break;
    case kThemeArrowLeft:
      cairo_move_to(cr, cx + depth / 2, cy - half);
      cairo_line_to(cr, cx + depth / 2, cy + half);
      cairo_line_to(cr, cx - depth / 2, cy);
      break;
    case kThemeArrowRight:
      cairo_move_to(cr, cx - depth / 2, cy - half);
      cairo_line_to(cr, cx - depth / 2, cy + half);
      cairo_line_to(cr, cx + depth / 2, cy);
      break;
    default:
      cairo_move_to(cr, cx - half, cy - depth / 2);
      cairo_line_to(cr, cx + half, cy - depth / 2);
      cairo_line_to(cr, cx, cy + depth / 2);
      break;
  }
  // The path is only closed here; each caller sets the source and fills.
  cairo_close_path(cr);
}

// The three points are fractions of s. The line width is at least 1.5; s 14 gives 2. The round cap
// and join stay set on cr for the rest of the part.
void CheckMark(cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x + s * 0.24, y + s * 0.52);
  cairo_line_to(cr, x + s * 0.43, y + s * 0.72);
  cairo_line_to(cr, x + s * 0.78, y + s * 0.28);
  cairo_set_line_width(cr, std::max(1.5, s / 7));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// The check box or radio indicator, a square of side s at (x, y).
void Indicator(cairo_t* cr, double x, double y, double s, bool radio, ThemeButtonValue value, ThemeDrawState state) {
  // Mixed counts as on. The accent needs on and active together.
  const bool on = value != kThemeButtonOff;
  const bool accent = on && IsActive(state);
  if (radio) {
    // Starting a new sub-path keeps cairo_arc from drawing a line in from any current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + s / 2, y + s / 2, s / 2 - 0.5, 0, 2 * M_PI);
  } else {
    // The corner radius is s / 5 but at least 2; s 14 gives 2.8.
    RoundedRect(cr, x + 0.5, y + 0.5, s - 1, s - 1, std::max(2.0, s / 5));
  }
  if (accent) AccentGradient(cr, y, y + s, IsPressed(state));
  else if (IsPressed(state)) Gradient(cr, y, y + s, 0.80, 0.86);
  else Gradient(cr, y, y + s, 1.0, 0.93);
  cairo_fill_preserve(cr);
  if (accent) cairo_set_source_rgb(cr, kAccent[0] * 0.7, kAccent[1] * 0.7, kAccent[2] * 0.75);
  else cairo_set_source_rgba(cr, 0, 0, 0, IsActive(state) ? 0.38 : 0.22);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // An off indicator is just the empty box.
  if (!on) return;
  // The mark is white on the accent and 45% black on grey.
  if (accent) cairo_set_source_rgb(cr, 1, 1, 1);
  else cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  // Mixed draws a bar across the middle. With s 14, it starts at (x + 3.5, y + 6.16) and measures
  // 7 by max(1.5, 1.68) = 1.68.
  if (value == kThemeButtonMixed) {
    cairo_rectangle(cr, x + s * 0.25, y + s * 0.44, s * 0.5, std::max(1.5, s * 0.12));
    cairo_fill(cr);
  } else if (radio) {
    // The radio dot has radius 0.18 s, 2.52 for s 14. The stroke above consumed the path, so the
    // arc starts fresh.
    cairo_arc(cr, x + s / 2, y + s / 2, s * 0.18, 0, 2 * M_PI);
    cairo_fill(cr);
  } else {
    CheckMark(cr, x, y, s);
  }
}

// Two filled triangles with base size, centred gap above and gap below cy. light gives white
// arrows for use on the accent cap.
void UpDownArrows(cairo_t* cr, double cx, double cy, double size, double gap, bool light) {
  if (light) cairo_set_source_rgb(cr, 1, 1, 1);
  else cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
  Triangle(cr, cx, cy - gap, size, kThemeArrowUp);
  cairo_fill(cr);
  Triangle(cr, cx, cy + gap, size, kThemeArrowDown);
  cairo_fill(cr);
}

}  // namespace

// Writes rgba only on a match. On a miss it returns false and leaves rgba untouched.
bool ThemeBrushColor(ThemeBrush brush, double rgba[4]) {
  for (const auto& b : kBrushes) {
    if (b.brush != brush) continue;
    rgba[0] = b.r, rgba[1] = b.g, rgba[2] = b.b, rgba[3] = b.a;
    return true;
  }
  return false;
}

namespace {
// Gives the context the brush's colour through `set` (its fill or stroke).
OSStatus SetBrush(ThemeBrush brush, CGContextRef context,
                  void (*set)(CGContextRef, CGFloat, CGFloat, CGFloat, CGFloat)) {
  // The context is checked before the brush, so a nil context with an unknown brush reports
  // paramErr.
  double c[4];
  if (QuartzContext(context) == nullptr) return paramErr;
  if (!ThemeBrushColor(brush, c)) return themeInvalidBrushErr;
  set(context, c[0], c[1], c[2], c[3]);
  return noErr;
}
}  // namespace

// The info pointer and the orientation are ignored. The colour goes through the public setter like
// any other RGB fill.
OSStatus HIThemeSetFill(ThemeBrush inBrush, void*, CGContextRef inContext, HIThemeOrientation) {
  return SetBrush(inBrush, inContext, CGContextSetRGBFillColor);
}

// Same as HIThemeSetFill, but through the stroke setter.
OSStatus HIThemeSetStroke(ThemeBrush inBrush, void*, CGContextRef inContext, HIThemeOrientation) {
  return SetBrush(inBrush, inContext, CGContextSetRGBStrokeColor);
}

// outColor is set to nil before the lookup, so an unknown brush leaves it nil alongside
// themeInvalidBrushErr.
OSStatus HIThemeBrushCreateCGColor(ThemeBrush inBrush, CGColorRef* outColor) {
  double c[4];
  if (outColor == nullptr) return paramErr;
  *outColor = nullptr;
  if (!ThemeBrushColor(inBrush, c)) return themeInvalidBrushErr;
  *outColor = CGColorCreateGenericRGB(c[0], c[1], c[2], c[3]);
  return noErr;
}

// Validates the inputs, draws the kind chosen by info->kind inside one part, and reports where the
// caller should put the label. label starts as the whole bounds.
OSStatus HIThemeDrawButton(const HIRect* inBounds, const HIThemeButtonDrawInfo* info, CGContextRef inContext,
                           HIThemeOrientation inOrientation, HIRect* outLabelRect) {
  CGContext* ctx = QuartzContext(inContext);
  if (ctx == nullptr || info == nullptr || !ThemeRectUsable(inBounds)) return paramErr;
  const HIRect r = *inBounds;
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  HIRect label = r;
  {
    PartScope part(ctx, r, inOrientation);
    cairo_t* cr = part.cr;
    // Inactive and unavailable buttons are drawn into a nested group. That group is later painted
    // at 0.7 or 0.45, so overlapping pieces fade as one image.
    if (IsUnavailable(info->state) || info->state == kThemeStateInactive) cairo_push_group(cr);
    const ThemeDrawState state = info->state;
    switch (info->kind) {
      case kThemeCheckBox:
      case kThemeSmallCheckBox:
      case kThemeMiniCheckBox:
      case kThemeRadioButton:
      case kThemeSmallRadioButton:
      case kThemeMiniRadioButton: {
        const bool radio = info->kind == kThemeRadioButton || info->kind == kThemeSmallRadioButton ||
                           info->kind == kThemeMiniRadioButton;
        // Box sizes are 10 for mini, 12 for small and 14 otherwise.
        double s = info->kind == kThemeMiniCheckBox || info->kind == kThemeMiniRadioButton ? 10
                   : info->kind == kThemeSmallCheckBox || info->kind == kThemeSmallRadioButton ? 12
                                                                                                 : 14;
        // The box shrinks to the height but never below 6. For example, h 8 gives 8, and h 3 gives
        // 6.
        s = std::min(s, std::max(6.0, h));
        // The box is placed one unit in and centred vertically, rounded to whole units.
        Indicator(cr, x + 1, y + std::round((h - s) / 2), s, radio, info->value, state);
        // The label starts 6 units past the box, and its width is clamped at 0.
        label = HIRect{{x + s + 6, y}, {std::max(0.0, w - s - 6), h}};
        break;
      }
      case kThemeDisclosureButton: {
        // The triangle's base is 0.7 of min(w, h, 13). Values other than down and left point
        // right. The label is an empty strip at the right edge.
        const double s = std::min({w, h, 13.0});
        cairo_set_source_rgba(cr, 0, 0, 0, IsActive(state) ? (IsPressed(state) ? 0.8 : 0.55) : 0.3);
        const ThemeArrowOrientation dir = info->value == kThemeDisclosureDown   ? kThemeArrowDown
                                          : info->value == kThemeDisclosureLeft ? kThemeArrowLeft
                                                                                : kThemeArrowRight;
        Triangle(cr, x + w / 2, y + h / 2, s * 0.7, dir);
        cairo_fill(cr);
        label = HIRect{{x + w, y}, {0, h}};
        break;
      }
      case kThemeArrowButton:
      case kThemeIncDecButton: {
        // The face is at most 13 by 22, centred in the bounds. The inc/dec kind adds a middle
        // divider. The arrows sit bh / 4 from the centre, 5.5 for bh 22. The label is empty at the
        // origin.
        const double bw = std::min(w, 13.0), bh = std::min(h, 22.0);
        const double bx = x + (w - bw) / 2, by = y + (h - bh) / 2;
        Face(cr, bx, by, bw, bh, 4, state, false);
        if (info->kind == kThemeIncDecButton) {
          cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
          cairo_rectangle(cr, bx + 2, by + bh / 2 - 0.5, bw - 4, 1);
          cairo_fill(cr);
        }
        UpDownArrows(cr, bx + bw / 2, by + bh / 2, 5, bh / 4, false);
        label = HIRect{{x, y}, {0, 0}};
        break;
      }
      case kThemePopupButton:
      case kThemeComboBox:
      case kThemeComboBoxSmall:
      case kThemeComboBoxMini: {
        // The field is at most 22 high and centred without rounding. The arrow cap is fh − 2 wide,
        // 20 for fh 22, but no wider than w.
        const double fh = std::min(h, 22.0), fy = y + (h - fh) / 2;
        const double cap = std::min(w, fh - 2);
        // Pop-ups get a raised face. Combo boxes get a white field with a grey frame.
        if (info->kind == kThemePopupButton) {
          Face(cr, x, fy, w, fh, 5, state, false);
        } else {
          RoundedRect(cr, x + 0.5, fy + 0.5, w - 1, fh - 1, 3);
          cairo_set_source_rgb(cr, 1, 1, 1);
          cairo_fill_preserve(cr);
          cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
          cairo_set_line_width(cr, 1);
          cairo_stroke(cr);
        }
        // The arrow cap at the right end.
        cairo_save(cr);
        // Clipping to the rounded outline lets the square cap rectangle take the right-hand
        // corners. The restore drops the clip before the arrows are drawn.
        RoundedRect(cr, x + 0.5, fy + 0.5, w - 1, fh - 1.5, 5);
        cairo_clip(cr);
        cairo_rectangle(cr, x + w - cap, fy, cap, fh);
        if (IsActive(state)) AccentGradient(cr, fy, fy + fh, IsPressed(state));
        else Gradient(cr, fy, fy + fh, 0.92, 0.85);
        cairo_fill(cr);
        cairo_restore(cr);
        UpDownArrows(cr, x + w - cap / 2, fy + fh / 2, 5, 3.2, IsActive(state));
        // The label runs from 8 units in to 4 units short of the cap.
        label = HIRect{{x + 8, fy}, {std::max(0.0, w - cap - 12), fh}};
        break;
      }
      case kThemeListHeaderButton: {
        // An on value gets the darker gradient. A bottom rule and a right divider, inset 3 top and
        // bottom, are filled together.
        if (info->value == kThemeButtonOn) Gradient(cr, y, y + h, 0.90, 0.84);
        else Gradient(cr, y, y + h, 1.0, 0.93);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
        cairo_rectangle(cr, x, y + h - 1, w, 1);
        cairo_rectangle(cr, x + w - 1, y + 3, 1, std::max(0.0, h - 6));
        cairo_fill(cr);
        label = HIRect{{x + 6, y}, {std::max(0.0, w - 12), h}};
        break;
      }
      case kThemeRoundButton:
      case kThemeLargeRoundButton: {
        // A circle of diameter min(w, h), centred. The label is the square inside it, inset 3 on
        // each side.
        const double s = std::min(w, h);
        cairo_save(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w / 2, y + h / 2, s / 2 - 0.5, 0, 2 * M_PI);
        if (IsPressed(state)) Gradient(cr, y, y + h, 0.80, 0.86);
        else Gradient(cr, y, y + h, 1.0, 0.92);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.32);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_restore(cr);
        label = HIRect{{x + (w - s) / 2 + 3, y + (h - s) / 2 + 3}, {std::max(0.0, s - 6), std::max(0.0, s - 6)}};
        break;
      }
      case kThemeBevelButton:
      case kThemeSmallBevelButton:
      case kThemeLargeBevelButton:
      case kThemeRoundedBevelButton: {
        // An on value is drawn as pressed, so a toggled bevel looks held down.
        const double radius = info->kind == kThemeRoundedBevelButton ? 6 : 3;
        const ThemeDrawState s = info->value == kThemeButtonOn && !IsPressed(state) ? kThemeStatePressed : state;
        Face(cr, x, y, w, h, radius, s, false);
        label = HIRect{{x + 3, y + 2}, {std::max(0.0, w - 6), std::max(0.0, h - 4)}};
        break;
      }
      default: {  // push buttons
        // The face height is 16 for mini, 19 for small and 22 otherwise, capped by h and centred
        // on a whole unit.
        const double fh = std::min(h, info->kind == kThemePushButtonMini ? 16.0 : info->kind == kThemePushButtonSmall ? 19.0 : 22.0);
        const double fy = y + std::round((h - fh) / 2);
        // The radius is min(6, fh / 2 − 2), so 22 gives 6 and 10 gives 3. The default adornment
        // selects the accent face.
        Face(cr, x, fy, w, fh, std::min(6.0, fh / 2 - 2), state, (info->adornment & kThemeAdornmentDefault) != 0);
        label = HIRect{{x + 8, fy}, {std::max(0.0, w - 16), fh}};
        break;
      }
    }
    // The focus ring sits 1.5 outside the bounds with width 3, for every kind but disclosure. It
    // is inside the fade group, so it fades too.
    if ((info->adornment & kThemeAdornmentFocus) != 0 && info->kind != kThemeDisclosureButton) {
      RoundedRect(cr, x - 1.5, y - 1.5, w + 3, h + 3, 6);
      cairo_set_source_rgba(cr, kAccent[0], kAccent[1], kAccent[2], 0.55);
      cairo_set_line_width(cr, 3);
      cairo_stroke(cr);
    }
    // Pops the nested group pushed above and paints it at the state's alpha.
    if (IsUnavailable(info->state) || info->state == kThemeStateInactive) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, IsUnavailable(info->state) ? 0.45 : 0.7);
    }
  }
  // Written only on success; on paramErr the caller's rectangle is left alone.
  if (outLabelRect != nullptr) *outLabelRect = label;
  return noErr;
}

// The rectangle is checked before the focus flag, so a bad rectangle reports paramErr even when
// unfocused. Without focus nothing is drawn.
OSStatus HIThemeDrawFocusRect(const HIRect* inRect, Boolean inHasFocus, CGContextRef inContext,
                              HIThemeOrientation inOrientation) {
  CGContext* ctx = QuartzContext(inContext);
  if (ctx == nullptr || !ThemeRectUsable(inRect)) return paramErr;
  if (!inHasFocus) return noErr;
  const HIRect r = *inRect;
  PartScope part(ctx, r, inOrientation);
  // The ring sits 2 units outside the rectangle, with radius 4 and width 3.
  RoundedRect(part.cr, r.origin.x - 2, r.origin.y - 2, r.size.width + 4, r.size.height + 4, 4);
  cairo_set_source_rgba(part.cr, kAccent[0], kAccent[1], kAccent[2], 0.6);
  cairo_set_line_width(part.cr, 3);
  cairo_stroke(part.cr);
  return noErr;
}

// A flat panel: a gradient fill, then a 1-unit frame on pixel centres.
OSStatus HIThemeDrawPlacard(const HIRect* inRect, const HIThemePlacardDrawInfo* info, CGContextRef inContext,
                            HIThemeOrientation inOrientation) {
  return DrawPart(inRect, info != nullptr, inContext, inOrientation, [&](cairo_t* cr, const HIRect& r) {
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    if (IsPressed(info->state)) Gradient(cr, r.origin.y, r.origin.y + r.size.height, 0.84, 0.88);
    else Gradient(cr, r.origin.y, r.origin.y + r.size.height, 0.99, 0.93);
    cairo_fill(cr);
    cairo_rectangle(cr, r.origin.x + 0.5, r.origin.y + 0.5, std::max(0.0, r.size.width - 1),
                    std::max(0.0, r.size.height - 1));
    cairo_set_source_rgba(cr, 0, 0, 0, IsActive(info->state) ? 0.28 : 0.16);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
}

OSStatus HIThemeDrawPopupArrow(const HIRect* inBounds, const HIThemePopupArrowDrawInfo* info, CGContextRef inContext,
                               HIThemeOrientation inOrientation) {
  // The range checks rely on the order of the enum values. The triangle's base grows by 2 units
  // per step of size.
  const bool valid = info != nullptr && info->orientation <= kThemeArrowUp && info->size <= kThemeArrow9pt;
  return DrawPart(inBounds, valid, inContext, inOrientation, [&](cairo_t* cr, const HIRect& r) {
    const double base = 3 + 2.0 * info->size;
    cairo_set_source_rgba(cr, 0, 0, 0, IsActive(info->state) ? 0.75 : 0.35);
    Triangle(cr, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2, base, info->orientation);
    cairo_fill(cr);
  });
}

// A wide rectangle gets a horizontal pair of lines, a tall one a vertical pair. A dark line sits
// just before the centre line, floored to a whole unit, and a light line just after it. Both are
// scaled to 0.6 when inactive.
OSStatus HIThemeDrawSeparator(const HIRect* inRect, const HIThemeSeparatorDrawInfo* info, CGContextRef inContext,
                              HIThemeOrientation inOrientation) {
  return DrawPart(inRect, info != nullptr, inContext, inOrientation, [&](cairo_t* cr, const HIRect& r) {
    const double a = IsActive(info->state) ? 1 : 0.6;
    if (r.size.width >= r.size.height) {
      const double y = std::floor(r.origin.y + r.size.height / 2);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.18 * a);
      cairo_rectangle(cr, r.origin.x, y - 1, r.size.width, 1);
      cairo_fill(cr);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.8 * a);
      cairo_rectangle(cr, r.origin.x, y, r.size.width, 1);
    } else {
      const double x = std::floor(r.origin.x + r.size.width / 2);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.18 * a);
      cairo_rectangle(cr, x - 1, r.origin.y, 1, r.size.height);
      cairo_fill(cr);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.8 * a);
      cairo_rectangle(cr, x, r.origin.y, 1, r.size.height);
    }
    // The one fill here paints the light line of whichever branch ran.
    cairo_fill(cr);
  });
}

// A faint rounded box. The secondary kind is filled at 3% black instead of 5%.
OSStatus HIThemeDrawGroupBox(const HIRect* inRect, const HIThemeGroupBoxDrawInfo* info, CGContextRef inContext,
                             HIThemeOrientation inOrientation) {
  return DrawPart(inRect, info != nullptr, inContext, inOrientation, [&](cairo_t* cr, const HIRect& r) {
    RoundedRect(cr, r.origin.x + 0.5, r.origin.y + 0.5, std::max(0.0, r.size.width - 1),
                std::max(0.0, r.size.height - 1), 5);
    cairo_set_source_rgba(cr, 0, 0, 0, info->kind == kHIThemeGroupBoxKindSecondary ? 0.03 : 0.05);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, IsActive(info->state) ? 0.16 : 0.1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
}

// A 1-unit frame with a soft line inside its top edge. A focused frame also gets the focus ring.
OSStatus HIThemeDrawFrame(const HIRect* inRect, const HIThemeFrameDrawInfo* info, CGContextRef inContext,
                          HIThemeOrientation inOrientation) {
  CGContext* ctx = QuartzContext(inContext);
  if (ctx == nullptr || info == nullptr || !ThemeRectUsable(inRect)) return paramErr;
  const HIRect r = *inRect;
  {
    PartScope part(ctx, r, inOrientation);
    cairo_t* cr = part.cr;
    cairo_rectangle(cr, r.origin.x + 0.5, r.origin.y + 0.5, std::max(0.0, r.size.width - 1),
                    std::max(0.0, r.size.height - 1));
    cairo_set_source_rgba(cr, 0, 0, 0, IsActive(info->state) ? 0.32 : 0.2);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A soft inner shadow along the top edge.
    cairo_rectangle(cr, r.origin.x + 1, r.origin.y + 1, std::max(0.0, r.size.width - 2), 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.07);
    cairo_fill(cr);
  }
  // Called after the frame's part is composited, so the ring is a part of its own. Its status is
  // not passed on.
  if (info->isFocused) HIThemeDrawFocusRect(inRect, true, inContext, inOrientation);
  return noErr;
}

// A raised face with a sunken well inset inside it.
OSStatus HIThemeDrawGenericWell(const HIRect* inRect, const HIThemeButtonDrawInfo* info, CGContextRef inContext,
                                HIThemeOrientation inOrientation) {
  return DrawPart(inRect, info != nullptr, inContext, inOrientation, [&](cairo_t* cr, const HIRect& r) {
    Face(cr, r.origin.x, r.origin.y, r.size.width, r.size.height, 3, info->state, false);
    // The sunken inner well.
    const double inset = std::min(5.0, std::min(r.size.width, r.size.height) / 4);
    cairo_rectangle(cr, r.origin.x + inset + 0.5, r.origin.y + inset + 0.5,
                    std::max(0.0, r.size.width - 2 * inset - 1), std::max(0.0, r.size.height - 2 * inset - 1));
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
}

// Rejects nil, non-finite values and negative sizes. A zero width or height is accepted.
bool ThemeRectUsable(const HIRect* r) {
  return r != nullptr && std::isfinite(r->origin.x) && std::isfinite(r->origin.y) && std::isfinite(r->size.width) &&
         std::isfinite(r->size.height) && r->size.width >= 0 && r->size.height >= 0;
}

// The current path is copied first, since parts build their own paths on cr. The inverted
// orientation maps y to 2·oy + h − y, which flips r onto itself. For example, with origin y 10 and
// height 20, 10 maps to 30 and 30 to 10. The group lets the part draw with plain OVER and be
// composited once.
ThemePartScope::ThemePartScope(CGContext* ctx, const HIRect& r, HIThemeOrientation orientation)
    : cr(ctx->cr), ctx_(ctx), path_(cairo_copy_path(ctx->cr)) {
  cairo_save(cr);
  cairo_new_path(cr);
  if (orientation == kHIThemeOrientationInverted) {
    cairo_translate(cr, 0, 2 * r.origin.y + r.size.height);
    cairo_scale(cr, 1, -1);
  }
  cairo_push_group(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// The group is popped before the restore because it was pushed after the save. Painting with the
// context's blend mode and alpha applies them once to the whole part, not per stroke. The path is
// not part of cairo's saved state, so it is cleared and the copied path appended, unless the copy
// failed, which leaves the path empty.
ThemePartScope::~ThemePartScope() {
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, QuartzOperatorForBlendMode(ctx_->state.blend));
  cairo_paint_with_alpha(cr, ctx_->state.alpha);
  cairo_restore(cr);
  cairo_new_path(cr);
  if (path_->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, path_);
  cairo_path_destroy(path_);
}
