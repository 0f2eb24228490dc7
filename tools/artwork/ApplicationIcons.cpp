// The application's icons: the ones it registers by (creator, type) as .icns
// files holding PNG images at 16, 32 and 128 pixels, a few small PNG images
// the editor windows show, the browser's selection image, and the program's
// own icon at the sizes a desktop installs.
//
// Same look as the other pieces: soft vertical gradients, thin darker
// borders, dark grey glyphs with a white emboss. Colour is kept for meaning
// only (errors red, warnings amber, notices blue, adding green) and muted.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ArtworkDraw.h"

using namespace art;

namespace {

using Glyph = std::function<void(cairo_t*, double)>;  // draws into an s x s box

constexpr Colour kGreen = {0.33, 0.65, 0.32};
constexpr Colour kTeal = {0.22, 0.60, 0.62};
constexpr Colour kPurple = {0.52, 0.38, 0.72};
constexpr Colour kGrey = {0.55, 0.55, 0.55};
constexpr Colour kFolder = {0.60, 0.72, 0.86};


// Sets a solid source from a Colour; alpha defaults to 1, so most callers pass only the colour.
void Source(cairo_t* cr, Colour c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Fills the current path with a top-to-bottom gradient of the colour and
// strokes it with a darker border.
void Body(cairo_t* cr, double s, double y0, double y1, Colour c) { ColourBody(cr, y0, y1, c, std::fmax(0.8, s / 28)); }

// A light grey body, as the bars and buttons have.
void GreyBody(cairo_t* cr, double s, double y0, double y1) { Body(cr, s, y0, y1, {0.84, 0.84, 0.84}); }

// Strokes one segment with round caps. It sets width and cap but not colour, so callers set the
// source first. The cap stays set on the context for later strokes. cairo_move_to starts a new
// sub-path without clearing any path already built, so such a path would be stroked along with the
// segment.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

// Text centred on (cx, cy), height about px.
void Text(cairo_t* cr, const char* text, double cx, double cy, double px, Colour c, bool bold = true,
          bool serif = false) {
  // A new layout is made on each call, so the text follows the context's current transform and
  // size.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, serif ? "Serif" : "Sans");
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // Absolute sizes are in Pango units, hence PANGO_SCALE. The height is clamped to at least 1 px,
  // so a tiny px still gives a positive font size.
  pango_font_description_set_absolute_size(desc, std::fmax(1, px) * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text, -1);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  // Centres on the ink box, not the logical box. ink.x and ink.y are the inked glyphs' offset from
  // the layout origin, so subtracting them and half the ink size puts the visible text's centre on
  // (cx, cy). For example, ink {x 1, y 4, w 10, h 12} drawn at (50, 50) moves to (44, 40).
  cairo_move_to(cr, cx - ink.x - ink.width / 2.0, cy - ink.y - ink.height / 2.0);
  // The source is set after the move; pango_cairo_show_layout draws at the current point with the
  // current source.
  Source(cr, c);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// ---------------------------------------------------------------------------
// Shapes

void DocumentShape(cairo_t* cr, double x, double y, double w, double h) {
  // Outlines a page whose top-right corner is cut off. The same fold length is used across and
  // down, so the cut is at 45 degrees, and it is 30% of the width. Only the path is built; callers
  // fill or stroke it.
  const double fold = w * 0.3;
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + w - fold, y);
  cairo_line_to(cr, x + w, y + fold);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_close_path(cr);
}

// Paints the page body, then the fold crease as an L from the cut's top point down and across to
// the right edge, then ruled lines. At h = 0.84s, lines start at 0.38h and step by 0.12h while
// below 0.88h, which gives five rows: 0.38, 0.50, 0.62, 0.74 and 0.86 of h.
void Document(cairo_t* cr, double s, double x, double y, double w, double h, bool lines = true) {
  DocumentShape(cr, x, y, w, h);
  Body(cr, s, y, y + h, {0.90, 0.90, 0.90});
  const double fold = w * 0.3;
  cairo_move_to(cr, x + w - fold, y);
  cairo_line_to(cr, x + w - fold, y + fold);
  cairo_line_to(cr, x + w, y + fold);
  Grey(cr, 0.55);
  // The crease width scales with the icon but never drops below 0.6 px, so it stays visible at 16
  // px.
  cairo_set_line_width(cr, std::fmax(0.6, s / 40));
  cairo_stroke(cr);
  // Below 20 px the ruled lines are left out, so at 16 px only the outline and fold are drawn. The
  // lines flag also lets overlays such as text or badges sit on a blank page.
  if (!lines || s < 20) return;
  Grey(cr, 0.6);
  for (double ly = y + h * 0.38; ly < y + h * 0.88; ly += h * 0.12) Line(cr, x + w * 0.18, ly, x + w * 0.8, ly, s / 40);
}

// Paints the back panel with its tab a little darker, then the front panel from 0.38s down over
// it, so only the tab and a rim of the back show. The order matters: painting the back second
// would cover the front.
void FolderShape(cairo_t* cr, double s, Colour c) {
  cairo_new_path(cr);
  // The points are fractions of the icon size and are passed together with s.
  Polygon(cr, s, {{0.08, 0.24}, {0.38, 0.24}, {0.45, 0.32}, {0.92, 0.32}, {0.92, 0.84}, {0.08, 0.84}});
  Body(cr, s, s * 0.24, s * 0.84, Darker(c, 0.12));
  cairo_new_path(cr);
  RoundedRect(cr, s * 0.08, s * 0.38, s * 0.84, s * 0.46, s * 0.04);
  Body(cr, s, s * 0.38, s * 0.84, c);
}

// A round badge of the colour at (cx, cy) with a white glyph.
void Badge(cairo_t* cr, double s, double cx, double cy, double r, Colour c, const Glyph& glyph) {
  // Fills a circle with a gradient over its diameter. It then moves the origin to the circle's
  // bounding-box corner and hands the glyph a box of side 2r, so a glyph written for an s x s box
  // lands centred on the badge. save/restore keep the translation from reaching later drawing.
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  Body(cr, s, cy - r, cy + r, c);
  cairo_save(cr);
  cairo_translate(cr, cx - r, cy - r);
  glyph(cr, 2 * r);
  cairo_restore(cr);
}

// White cross bars over the middle half of the box, each 0.16 of the box wide.
void PlusGlyph(cairo_t* cr, double s) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  Line(cr, s * 0.5, s * 0.25, s * 0.5, s * 0.75, s * 0.16);
  Line(cr, s * 0.25, s * 0.5, s * 0.75, s * 0.5, s * 0.16);
}
// White diagonals from 0.3 to 0.7 of the box, each 0.14 of the box wide.
void CrossGlyph(cairo_t* cr, double s) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  Line(cr, s * 0.3, s * 0.3, s * 0.7, s * 0.7, s * 0.14);
  Line(cr, s * 0.7, s * 0.3, s * 0.3, s * 0.7, s * 0.14);
}
// A two-segment tick in white. Round caps and joins give it soft ends and a rounded corner; both
// settings stay on the context afterwards.
void CheckGlyph(cairo_t* cr, double s) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, s * 0.26, s * 0.52);
  cairo_line_to(cr, s * 0.44, s * 0.7);
  cairo_line_to(cr, s * 0.74, s * 0.32);
  cairo_set_line_width(cr, s * 0.14);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}
// The lambda stores the pointer, not a copy of the characters, so the string must outlive the
// painter; every call here passes a literal. The glyph is bold text 0.58 of the box high, and
// serif when asked.
Glyph LetterGlyph(const char* text, bool serif = false) {
  return [text, serif](cairo_t* cr, double s) { Text(cr, text, s * 0.5, s * 0.5, s * 0.58, {1, 1, 1}, true, serif); };
}

// Builds an arrow pointing right around the origin, then rotates it. angle is indexed by d, so it
// depends on the Direction values kLeft, kRight, kUp, kDown being 0 to 3 in that order. The shaft
// is 0.32 of the length wide, and the head is half the length long and 1.6 heads tall. With a
// length of 97 px (0.76 of 128), the shaft is about 31 px and the head about 49 px long and 78 px
// tall.
void Arrow(cairo_t* cr, double s, double cx, double cy, double length, Direction d, Colour c) {
  const double w = length * 0.32, head = length * 0.5;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  const double angle[] = {M_PI, 0, -M_PI / 2, M_PI / 2};  // kLeft, kRight, kUp, kDown
  cairo_rotate(cr, angle[d]);
  cairo_new_path(cr);
  cairo_move_to(cr, -length / 2, -w / 2);
  cairo_line_to(cr, length / 2 - head, -w / 2);
  cairo_line_to(cr, length / 2 - head, -head * 0.8);
  cairo_line_to(cr, length / 2, 0);
  cairo_line_to(cr, length / 2 - head, head * 0.8);
  cairo_line_to(cr, length / 2 - head, w / 2);
  cairo_line_to(cr, -length / 2, w / 2);
  cairo_close_path(cr);
  // cairo stores path points in device space, so the rotated outline survives the restore, while
  // Body's gradient is laid out in plain icon coordinates.
  cairo_restore(cr);
  // The gradient always spans the length vertically, even on a left or right arrow.
  Body(cr, s, cy - length / 2, cy + length / 2, c);
}

// Walks 2 x teeth equal arcs around the centre, alternating full radius for a tooth and 0.78r for
// a gap. Each arc is joined to the end of the previous one by a straight line, which forms the
// tooth flanks. For example, 8 teeth give 16 arcs of 22.5 degrees each.
void Gear(cairo_t* cr, double s, double cx, double cy, double r, int teeth, Colour c) {
  cairo_new_path(cr);
  for (int i = 0; i < teeth * 2; ++i) {
    const double a0 = i * M_PI / teeth, a1 = (i + 1) * M_PI / teeth;
    const double rr = i % 2 == 0 ? r : r * 0.78;
    cairo_arc(cr, cx, cy, rr, a0, a1);
  }
  cairo_close_path(cr);
  // The hub hole is a separate sub-path traced backwards, 0.32r wide; with the even-odd rule it is
  // left unfilled.
  cairo_new_sub_path(cr);
  cairo_arc_negative(cr, cx, cy, r * 0.32, 2 * M_PI, 0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  Body(cr, s, cy - r, cy + r, c);
  // Puts the fill rule back to cairo's default, so later fills on this context are not affected by
  // the hole.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// A drive body, then a green light, then a grey slot line on the upper half.
void Disk(cairo_t* cr, double s) {
  cairo_new_path(cr);
  RoundedRect(cr, s * 0.1, s * 0.36, s * 0.8, s * 0.36, s * 0.06);
  GreyBody(cr, s, s * 0.36, s * 0.72);
  cairo_set_source_rgb(cr, 0.35, 0.75, 0.35);
  // The light's radius is clamped to 0.8 px; at 16 px, 0.04 x 16 would give only 0.64.
  cairo_arc(cr, s * 0.78, s * 0.6, std::fmax(0.8, s * 0.04), 0, 2 * M_PI);
  cairo_fill(cr);
  Grey(cr, 0.55);
  Line(cr, s * 0.18, s * 0.48, s * 0.6, s * 0.48, std::fmax(0.6, s / 40));
}

// Blue ball, then white lines at 80% opacity: one meridian ellipse, the equator and the central
// meridian.
void Globe(cairo_t* cr, double s, double cx, double cy, double r) {
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  Body(cr, s, cy - r, cy + r, kBlue);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_set_line_width(cr, std::fmax(0.6, s / 36));
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The ellipse is made by squashing x to 0.45 around the centre. The stroke happens after the
  // restore, so its width is not squashed with the shape.
  cairo_scale(cr, 0.45, 1);
  cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_stroke(cr);
  Line(cr, cx - r, cy, cx + r, cy, std::fmax(0.6, s / 36));
  Line(cr, cx, cy - r, cx, cy + r, std::fmax(0.6, s / 36));
}

// Three stacked units at 0.14, 0.39 and 0.64 of s. Each is 0.21 tall, which leaves 0.04 gaps
// between them. The light and the grey line sit at the unit's middle (0.105 = 0.21 / 2).
void Server(cairo_t* cr, double s) {
  for (int i = 0; i < 3; ++i) {
    const double y = s * (0.14 + i * 0.25);
    cairo_new_path(cr);
    RoundedRect(cr, s * 0.2, y, s * 0.6, s * 0.21, s * 0.04);
    GreyBody(cr, s, y, y + s * 0.21);
    cairo_set_source_rgb(cr, 0.35, 0.75, 0.35);
    cairo_arc(cr, s * 0.7, y + s * 0.105, std::fmax(0.7, s * 0.035), 0, 2 * M_PI);
    cairo_fill(cr);
    Grey(cr, 0.5);
    Line(cr, s * 0.28, y + s * 0.105, s * 0.55, y + s * 0.105, std::fmax(0.6, s / 36));
  }
}

// Pale window body, then a title band over the top 20%, then the full rectangle stroked last, so
// the border lies over the band's edges.
void Window(cairo_t* cr, double s, double x, double y, double w, double h) {
  cairo_new_path(cr);
  RoundedRect(cr, x, y, w, h, s * 0.04);
  Body(cr, s, y, y + h, {0.95, 0.95, 0.95});
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h * 0.2);
  VerticalGradient(cr, y, y + h * 0.2, 0.9, 0.72);
  cairo_fill(cr);
  Grey(cr, 0.45);
  cairo_set_line_width(cr, std::fmax(0.8, s / 28));
  cairo_rectangle(cr, x, y, w, h);
  cairo_stroke(cr);
}

// An almond made of two mirrored Bézier curves meeting at the side points, then a blue iris of
// 0.16s and a dark pupil of 0.07s on top.
void Eye(cairo_t* cr, double s) {
  cairo_new_path(cr);
  cairo_move_to(cr, s * 0.08, s * 0.5);
  cairo_curve_to(cr, s * 0.3, s * 0.2, s * 0.7, s * 0.2, s * 0.92, s * 0.5);
  cairo_curve_to(cr, s * 0.7, s * 0.8, s * 0.3, s * 0.8, s * 0.08, s * 0.5);
  cairo_close_path(cr);
  Body(cr, s, s * 0.25, s * 0.75, {0.96, 0.96, 0.96});
  cairo_new_path(cr);
  cairo_arc(cr, s * 0.5, s * 0.5, s * 0.16, 0, 2 * M_PI);
  Body(cr, s, s * 0.34, s * 0.66, kBlue);
  Grey(cr, 0.15);
  cairo_arc(cr, s * 0.5, s * 0.5, s * 0.07, 0, 2 * M_PI);
  cairo_fill(cr);
}

// Warning sign with a dark "!". The mark is centred at 0.6s rather than 0.5s because the
// triangle's centroid is at (0.1 + 0.88 + 0.88) / 3, about 0.62 of s.
void Triangle(cairo_t* cr, double s, Colour c) {
  cairo_new_path(cr);
  Polygon(cr, s, {{0.5, 0.1}, {0.94, 0.88}, {0.06, 0.88}});
  Body(cr, s, s * 0.1, s * 0.88, c);
  Text(cr, "!", s * 0.5, s * 0.6, s * 0.44, {0.2, 0.2, 0.2});
}

// Board, then a page over it, then the clip drawn last, so it overlaps the top of the page.
void Clipboard(cairo_t* cr, double s) {
  cairo_new_path(cr);
  RoundedRect(cr, s * 0.18, s * 0.14, s * 0.64, s * 0.78, s * 0.05);
  Body(cr, s, s * 0.14, s * 0.92, {0.78, 0.64, 0.45});
  Document(cr, s, s * 0.26, s * 0.26, s * 0.48, s * 0.58);
  cairo_new_path(cr);
  RoundedRect(cr, s * 0.36, s * 0.08, s * 0.28, s * 0.12, s * 0.03);
  GreyBody(cr, s, s * 0.08, s * 0.2);
}

// Four bars start at 0.14 + i x 0.19 and are 0.15 wide, so the last one ends at 0.86. Every bar
// sits on 0.88, just above the axis line at 0.9.
void Bars(cairo_t* cr, double s) {
  const double heights[] = {0.35, 0.6, 0.45, 0.75};
  const Colour colours[] = {kBlue, kGreen, kAmber, kRed};
  for (int i = 0; i < 4; ++i) {
    const double x = s * (0.14 + i * 0.19), h = s * heights[i];
    cairo_new_path(cr);
    cairo_rectangle(cr, x, s * 0.88 - h, s * 0.15, h);
    Body(cr, s, s * 0.88 - h, s * 0.88, colours[i]);
  }
  Grey(cr, 0.35);
  Line(cr, s * 0.08, s * 0.9, s * 0.92, s * 0.9, std::fmax(0.8, s / 28));
}

// stops are cumulative fractions, and slice i runs from stops[i] to stops[i + 1]: 35%, 25%, 22%
// and 18%. Angles start at -pi/2, so the first slice begins at twelve o'clock. Because cairo's y
// axis points down, rising angles go clockwise.
void Pie(cairo_t* cr, double s) {
  const double cx = s * 0.5, cy = s * 0.52, r = s * 0.38;
  const double stops[] = {0, 0.35, 0.6, 0.82, 1};
  const Colour colours[] = {kBlue, kGreen, kAmber, kRed};
  for (int i = 0; i < 4; ++i) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, r, -M_PI / 2 + stops[i] * 2 * M_PI, -M_PI / 2 + stops[i + 1] * 2 * M_PI);
    cairo_close_path(cr);
    Body(cr, s, cy - r, cy + r, colours[i]);
  }
}

// The side outline runs down the left edge, along the front half of the bottom ellipse, up the
// right edge, and closes across the top. The bottom arc uses a unit circle scaled to w/2 by ry;
// going from pi down to 0 with arc_negative passes through pi/2, which is the lower, front half.
void Cylinder(cairo_t* cr, double s) {
  const double x = s * 0.2, w = s * 0.6, top = s * 0.16, bottom = s * 0.84, ry = s * 0.09;
  cairo_new_path(cr);
  cairo_move_to(cr, x, top);
  cairo_line_to(cr, x, bottom);
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, bottom);
  cairo_scale(cr, w / 2, ry);
  cairo_arc_negative(cr, 0, 0, 1, M_PI, 0);
  cairo_restore(cr);
  cairo_line_to(cr, x + w, top);
  cairo_close_path(cr);
  GreyBody(cr, s, top, bottom);
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, top);
  cairo_scale(cr, w / 2, ry);
  // The top ellipse is a full scaled circle in a lighter grey, painted over the side outline's
  // straight top edge.
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  Body(cr, s, top - ry, top + ry, {0.92, 0.92, 0.92});
  Grey(cr, 0.55);
  // Two band lines at 0.4s and 0.62s use the same front half-ellipse. The line width is set after
  // each restore, so the stroke is not flattened by the y scale.
  for (double y : {0.4, 0.62}) {
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, s * y);
    cairo_scale(cr, w / 2, ry);
    cairo_arc_negative(cr, 0, 0, 1, M_PI, 0);
    cairo_restore(cr);
    cairo_set_line_width(cr, std::fmax(0.6, s / 36));
    cairo_stroke(cr);
  }
}

// Each of the three parts is built in a frame rotated by -45 degrees around the centre and then
// filled after the restore, so every gradient runs vertically in icon space. The tip, at the
// negative x end, lands at the lower left, and the pink end, at +0.2s to +0.3s, lands at the upper
// right. Each Body span approximates that part's height on screen.
void Pencil(cairo_t* cr, double s) {
  cairo_save(cr);
  cairo_translate(cr, s * 0.5, s * 0.5);
  cairo_rotate(cr, -M_PI / 4);
  cairo_new_path(cr);
  cairo_rectangle(cr, -s * 0.3, -s * 0.09, s * 0.5, s * 0.18);
  cairo_restore(cr);
  Body(cr, s, s * 0.2, s * 0.8, kAmber);
  cairo_save(cr);
  cairo_translate(cr, s * 0.5, s * 0.5);
  cairo_rotate(cr, -M_PI / 4);
  cairo_new_path(cr);
  cairo_move_to(cr, -s * 0.3, -s * 0.09);
  cairo_line_to(cr, -s * 0.44, 0);
  cairo_line_to(cr, -s * 0.3, s * 0.09);
  cairo_close_path(cr);
  cairo_restore(cr);
  Body(cr, s, s * 0.6, s * 0.85, {0.93, 0.82, 0.65});
  cairo_save(cr);
  cairo_translate(cr, s * 0.5, s * 0.5);
  cairo_rotate(cr, -M_PI / 4);
  cairo_new_path(cr);
  cairo_rectangle(cr, s * 0.2, -s * 0.09, s * 0.1, s * 0.18);
  cairo_restore(cr);
  Body(cr, s, s * 0.1, s * 0.4, {0.85, 0.55, 0.6});
}

// Cover, a pale page strip near the bottom edge, and a translucent white title bar near the top.
void Book(cairo_t* cr, double s, Colour c) {
  cairo_new_path(cr);
  RoundedRect(cr, s * 0.2, s * 0.1, s * 0.6, s * 0.8, s * 0.04);
  Body(cr, s, s * 0.1, s * 0.9, c);
  cairo_new_path(cr);
  cairo_rectangle(cr, s * 0.26, s * 0.8, s * 0.52, s * 0.06);
  Body(cr, s, s * 0.8, s * 0.86, {0.96, 0.96, 0.96});
  cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
  Line(cr, s * 0.34, s * 0.28, s * 0.66, s * 0.28, std::fmax(0.8, s / 24));
}

// A pale face with two dark hands from the centre: one straight up to 0.24s, one down and right to
// (0.68, 0.58).
void Clock(cairo_t* cr, double s) {
  cairo_new_path(cr);
  cairo_arc(cr, s * 0.5, s * 0.5, s * 0.4, 0, 2 * M_PI);
  Body(cr, s, s * 0.1, s * 0.9, {0.95, 0.95, 0.95});
  Grey(cr, 0.25);
  Line(cr, s * 0.5, s * 0.5, s * 0.5, s * 0.24, s * 0.07);
  Line(cr, s * 0.5, s * 0.5, s * 0.68, s * 0.58, s * 0.07);
}

// A grey case with a blue screen inset by 0.06s, a stand base, and a neck line that joins them.
void Monitor(cairo_t* cr, double s) {
  cairo_new_path(cr);
  RoundedRect(cr, s * 0.1, s * 0.14, s * 0.8, s * 0.54, s * 0.04);
  GreyBody(cr, s, s * 0.14, s * 0.68);
  cairo_new_path(cr);
  cairo_rectangle(cr, s * 0.16, s * 0.2, s * 0.68, s * 0.42);
  Body(cr, s, s * 0.2, s * 0.62, kBlue);
  cairo_new_path(cr);
  cairo_rectangle(cr, s * 0.3, s * 0.78, s * 0.4, s * 0.08);
  GreyBody(cr, s, s * 0.78, s * 0.86);
  Grey(cr, 0.5);
  Line(cr, s * 0.5, s * 0.68, s * 0.5, s * 0.78, s * 0.08);
}

// A dark rounded screen with a light prompt chevron and an underscore cursor. Both stroke widths
// are clamped to at least 1 px.
void Terminal(cairo_t* cr, double s) {
  cairo_new_path(cr);
  RoundedRect(cr, s * 0.1, s * 0.16, s * 0.8, s * 0.68, s * 0.06);
  Body(cr, s, s * 0.16, s * 0.84, {0.22, 0.22, 0.24});
  cairo_set_source_rgb(cr, 0.85, 0.95, 0.85);
  cairo_move_to(cr, s * 0.22, s * 0.36);
  cairo_line_to(cr, s * 0.36, s * 0.48);
  cairo_line_to(cr, s * 0.22, s * 0.6);
  cairo_set_line_width(cr, std::fmax(1, s * 0.06));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  Line(cr, s * 0.42, s * 0.64, s * 0.62, s * 0.64, std::fmax(1, s * 0.06));
}

// Fills the lens with pale blue, then calls Magnifier with the same centre and radius over it.
void Magnify(cairo_t* cr, double s) {
  cairo_new_path(cr);
  cairo_arc(cr, s * 0.42, s * 0.42, s * 0.24, 0, 2 * M_PI);
  Body(cr, s, s * 0.18, s * 0.66, {0.85, 0.92, 0.98});
  Magnifier(cr, s * 0.42, s * 0.42, s * 0.24, 0.3);
}

// Ten vertices 36 degrees apart that alternate between radius r and 0.45r, starting straight up at
// -90 degrees. Only the first vertex uses move_to, so the outline does not connect to an earlier
// current point.
void Star(cairo_t* cr, double s, double cx, double cy, double r, Colour c) {
  cairo_new_path(cr);
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5, rr = i % 2 == 0 ? r : r * 0.45;
    if (i == 0) cairo_move_to(cr, cx + rr * cos(a), cy + rr * sin(a));
    else cairo_line_to(cr, cx + rr * cos(a), cy + rr * sin(a));
  }
  cairo_close_path(cr);
  Body(cr, s, cy - r, cy + r, c);
}

void Sliders(cairo_t* cr, double s) {
  for (int i = 0; i < 3; ++i) {
    const double y = s * (0.25 + i * 0.25), knob = s * (0.3 + 0.2 * ((i * 2) % 3));
    Grey(cr, 0.45);
    Line(cr, s * 0.14, y, s * 0.86, y, std::fmax(1, s * 0.05));
    cairo_new_path(cr);
    cairo_arc(cr, knob, y, s * 0.09, 0, 2 * M_PI);
    GreyBody(cr, s, y - s * 0.09, y + s * 0.09);
  }
}

// A rounded tile with a white letter 0.56 of the icon high, centred on it.
void Symbol(cairo_t* cr, double s, const char* letter, Colour c) {
  cairo_new_path(cr);
  RoundedRect(cr, s * 0.08, s * 0.08, s * 0.84, s * 0.84, s * 0.18);
  Body(cr, s, s * 0.08, s * 0.92, c);
  Text(cr, letter, s * 0.5, s * 0.5, s * 0.56, {1, 1, 1});
}

// ---------------------------------------------------------------------------
// The icons by file

struct Icon {
  const char* folder;  // "" for the resources root
  // File name with its extension; the bytes are written unchanged under this name.
  const char* file;
  // Called once per output size, with s equal to the image height.
  Glyph paint;
};

// Builds the whole table on each call. The painters are lambdas that capture by value, so a table
// can be dropped once used. Factories such as tag, folder, badged, disk, button and badge return
// painters set up by colour, direction or glyph, and some painters are shared by several entries.
// Order matters in one place: the program's icon sizes are drawn from the first entry.
std::vector<Icon> Icons() {
  const char* P = "Images/Preference Images";
  const char* A = "Images/Application Images";
  const char* S = "Images/Symbolic Images";
  const char* H = "Images/HTMLViewer";
  // Font height shrinks with label length: 1 character 0.54s, 2 characters 0.42s, 3 characters
  // 0.32s, 4 or more 0.26s. So "html" at 128 px is drawn about 33 px high. The label pointer is
  // captured, and every entry passes a literal.
  auto tag = [](const char* label, Colour c) {
    return [label, c](cairo_t* cr, double s) {
      cairo_new_path(cr);
      RoundedRect(cr, s * 0.06, s * 0.14, s * 0.88, s * 0.72, s * 0.16);
      Body(cr, s, s * 0.14, s * 0.86, c);
      const size_t n = std::strlen(label);
      Text(cr, label, s * 0.5, s * 0.5, s * (n <= 1 ? 0.54 : n == 2 ? 0.42 : n == 3 ? 0.32 : 0.26), {1, 1, 1});
    };
  };
  auto folder = [](Colour c) { return [c](cairo_t* cr, double s) { FolderShape(cr, s, c); }; };
  // A single page, 0.6 of the icon wide, centred horizontally.
  auto doc = [](cairo_t* cr, double s) { Document(cr, s, s * 0.2, s * 0.08, s * 0.6, s * 0.84); };
  // Draws the base and then a small badge at the lower right (centre 0.72s, radius 0.22s). base
  // and glyph are copied into the closure, so temporaries may be passed.
  auto badged = [](Glyph base, Colour c, Glyph glyph) {
    return [base, c, glyph](cairo_t* cr, double s) {
      base(cr, s);
      Badge(cr, s, s * 0.72, s * 0.72, s * 0.22, c, glyph);
    };
  };
  // The drive with a green arrow 0.34s long above it. An up arrow is centred at 0.2s and spans
  // 0.03s to 0.37s; a down arrow is centred at 0.22s and spans 0.05s to 0.39s. Both just overlap
  // the drive's top at 0.36s.
  auto disk = [](Direction d) {
    return [d](cairo_t* cr, double s) {
      Disk(cr, s);
      Arrow(cr, s, s * 0.5, d == kUp ? s * 0.2 : s * 0.22, s * 0.34, d, kGreen);
    };
  };
  // A round grey button with a dark arrow half the icon long.
  auto button = [](Direction d) {
    return [d](cairo_t* cr, double s) {
      cairo_new_path(cr);
      cairo_arc(cr, s * 0.5, s * 0.5, s * 0.4, 0, 2 * M_PI);
      GreyBody(cr, s, s * 0.1, s * 0.9);
      Arrow(cr, s, s * 0.5, s * 0.5, s * 0.5, d, {0.4, 0.4, 0.4});
    };
  };
  auto triangle = [](Direction d) {
    return [d](cairo_t* cr, double s) {
      // art:: is written out because this file's own Triangle, the warning sign, would otherwise
      // hide the header's version here.
      Embossed(cr, 0.3, [&](cairo_t* c) { art::Triangle(c, s * 0.5, s * 0.5, s * 0.6, s * 0.5, d); });
    };
  };
  // One badge filling 80% of the icon, centred.
  auto badge = [](Colour c, Glyph glyph) {
    return [c, glyph](cairo_t* cr, double s) { Badge(cr, s, s * 0.5, s * 0.5, s * 0.4, c, glyph); };
  };
  auto gear = [](int teeth) { return [teeth](cairo_t* cr, double s) { Gear(cr, s, s * 0.5, s * 0.5, s * 0.4, teeth, kGrey); }; };
  // Three nodes in a triangle. The links are drawn first so the node discs cover their ends, and
  // (i + 1) % 3 closes the loop from the last point back to the first.
  auto network = [](cairo_t* cr, double s) {
    const double pts[][2] = {{0.5, 0.22}, {0.22, 0.74}, {0.78, 0.74}};
    Grey(cr, 0.4);
    for (int i = 0; i < 3; ++i)
      Line(cr, s * pts[i][0], s * pts[i][1], s * pts[(i + 1) % 3][0], s * pts[(i + 1) % 3][1], std::fmax(1, s * 0.05));
    for (auto& p : pts) {
      cairo_new_path(cr);
      cairo_arc(cr, s * p[0], s * p[1], s * 0.15, 0, 2 * M_PI);
      Body(cr, s, s * (p[1] - 0.15), s * (p[1] + 0.15), kBlue);
    }
  };
  // c and 1 - c mirror each other. c = 0.28 puts a green node at (0.28, 0.72), lower left, and c =
  // 0.72 puts a blue one at (0.72, 0.28), upper right, on the link's two ends.
  auto connect = [](cairo_t* cr, double s) {
    Grey(cr, 0.4);
    Line(cr, s * 0.3, s * 0.7, s * 0.7, s * 0.3, std::fmax(1, s * 0.08));
    for (double c : {0.28, 0.72}) {
      cairo_new_path(cr);
      cairo_arc(cr, s * c, s * (1 - c), s * 0.17, 0, 2 * M_PI);
      Body(cr, s, s * (1 - c - 0.17), s * (1 - c + 0.17), c < 0.5 ? kGreen : kBlue);
    }
  };
  // The back page, upper right, is drawn first, so the front page, lower left, covers it.
  auto documents = [](cairo_t* cr, double s) {
    Document(cr, s, s * 0.3, s * 0.06, s * 0.56, s * 0.74);
    Document(cr, s, s * 0.14, s * 0.2, s * 0.56, s * 0.74);
  };
  // A sky-blue frame, a green mountain range from one polygon, then an amber sun.
  auto images = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    cairo_rectangle(cr, s * 0.1, s * 0.18, s * 0.8, s * 0.64);
    Body(cr, s, s * 0.18, s * 0.82, {0.75, 0.86, 0.96});
    cairo_new_path(cr);
    Polygon(cr, s, {{0.14, 0.78}, {0.4, 0.44}, {0.58, 0.66}, {0.68, 0.54}, {0.86, 0.78}});
    Body(cr, s, s * 0.44, s * 0.78, kGreen);
    cairo_new_path(cr);
    cairo_arc(cr, s * 0.7, s * 0.34, s * 0.07, 0, 2 * M_PI);
    Body(cr, s, s * 0.27, s * 0.41, kAmber);
  };
  // A yellow pad with ruled lines at 0.34, 0.46, 0.58, 0.70 and 0.82 of s. The red binding is
  // drawn last over the top strip.
  auto notepad = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    cairo_rectangle(cr, s * 0.2, s * 0.12, s * 0.6, s * 0.78);
    Body(cr, s, s * 0.12, s * 0.9, {0.98, 0.9, 0.55});
    Grey(cr, 0.55);
    for (double y = 0.34; y < 0.85; y += 0.12) Line(cr, s * 0.28, s * y, s * 0.72, s * y, std::fmax(0.6, s / 40));
    cairo_new_path(cr);
    cairo_rectangle(cr, s * 0.2, s * 0.12, s * 0.6, s * 0.1);
    Body(cr, s, s * 0.12, s * 0.22, kRed);
  };
  // The arc runs from -0.35 pi to 1.3 pi, about 297 degrees. The gap it leaves at the upper right
  // is where the arrowhead polygon sits.
  auto refresh = [](cairo_t* cr, double s) {
    Source(cr, Darker(kGreen, 0.1));
    cairo_set_line_width(cr, s * 0.12);
    cairo_new_path(cr);
    cairo_arc(cr, s * 0.5, s * 0.52, s * 0.3, -M_PI * 0.35, M_PI * 1.3);
    cairo_stroke(cr);
    cairo_new_path(cr);
    Polygon(cr, s, {{0.58, 0.1}, {0.9, 0.22}, {0.64, 0.42}});
    Body(cr, s, s * 0.1, s * 0.42, kGreen);
  };
  // A tapered bin, a small lineless page rising from it, then the lid drawn last, so it covers the
  // page's lower edge.
  auto junk = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    Polygon(cr, s, {{0.22, 0.28}, {0.78, 0.28}, {0.72, 0.9}, {0.28, 0.9}});
    GreyBody(cr, s, s * 0.28, s * 0.9);
    Document(cr, s, s * 0.34, s * 0.08, s * 0.3, s * 0.3, false);
    cairo_new_path(cr);
    RoundedRect(cr, s * 0.16, s * 0.24, s * 0.68, s * 0.08, s * 0.03);
    GreyBody(cr, s, s * 0.24, s * 0.32);
  };
  // The glass is an arc from 0.8 pi to 2.2 pi over the top (lower left, through the top, to lower
  // right), then straight sides to the neck. The grey base is drawn below it.
  auto bulb = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    cairo_arc(cr, s * 0.5, s * 0.4, s * 0.28, M_PI * 0.8, M_PI * 2.2);
    cairo_line_to(cr, s * 0.62, s * 0.7);
    cairo_line_to(cr, s * 0.38, s * 0.7);
    cairo_close_path(cr);
    Body(cr, s, s * 0.12, s * 0.7, {1.0, 0.85, 0.3});
    cairo_new_path(cr);
    cairo_rectangle(cr, s * 0.38, s * 0.7, s * 0.24, s * 0.16);
    GreyBody(cr, s, s * 0.7, s * 0.86);
  };
  // One stroked path: down the right leg, a U-turn at the bottom, up the left leg, a small turn
  // over the top, and back down inside.
  auto clip = [](cairo_t* cr, double s) {
    Grey(cr, 0.4);
    cairo_set_line_width(cr, std::fmax(1, s * 0.07));
    cairo_new_path(cr);
    cairo_move_to(cr, s * 0.62, s * 0.3);
    cairo_line_to(cr, s * 0.62, s * 0.72);
    cairo_arc_negative(cr, s * 0.5, s * 0.72, s * 0.12, 0, M_PI);
    cairo_line_to(cr, s * 0.38, s * 0.22);
    cairo_arc(cr, s * 0.46, s * 0.22, s * 0.08, M_PI, 0);
    cairo_line_to(cr, s * 0.54, s * 0.64);
    cairo_stroke(cr);
  };
  // A white card with a blue header band and a blue star below it.
  auto event = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    RoundedRect(cr, s * 0.14, s * 0.18, s * 0.72, s * 0.68, s * 0.06);
    Body(cr, s, s * 0.18, s * 0.86, {0.97, 0.97, 0.97});
    cairo_new_path(cr);
    cairo_rectangle(cr, s * 0.14, s * 0.18, s * 0.72, s * 0.18);
    Body(cr, s, s * 0.18, s * 0.36, kBlue);
    Star(cr, s, s * 0.5, s * 0.6, s * 0.18, kBlue);
  };
  // Two crossing blades, then red rings for the handles; the ring width is set again before each
  // stroke.
  auto scissors = [](cairo_t* cr, double s) {
    Grey(cr, 0.35);
    Line(cr, s * 0.3, s * 0.12, s * 0.6, s * 0.62, std::fmax(1, s * 0.07));
    Line(cr, s * 0.7, s * 0.12, s * 0.4, s * 0.62, std::fmax(1, s * 0.07));
    for (double x : {0.34, 0.66}) {
      cairo_new_path(cr);
      cairo_arc(cr, s * x, s * 0.74, s * 0.13, 0, 2 * M_PI);
      cairo_set_line_width(cr, std::fmax(1, s * 0.07));
      Source(cr, kRed);
      cairo_stroke(cr);
    }
  };
  // Grey "abc" in the upper half and a green check badge below it.
  auto spelling = [](cairo_t* cr, double s) {
    Text(cr, "abc", s * 0.5, s * 0.34, s * 0.34, {0.3, 0.3, 0.3}, true);
    Badge(cr, s, s * 0.5, s * 0.7, s * 0.2, kGreen, CheckGlyph);
  };
  // An eight-tooth gear left of centre, with a small embossed down triangle to its right.
  auto action = [](cairo_t* cr, double s) {
    Gear(cr, s, s * 0.42, s * 0.5, s * 0.32, 8, kGrey);
    Embossed(cr, 0.3, [&](cairo_t* c) { art::Triangle(c, s * 0.84, s * 0.56, s * 0.2, s * 0.14, kDown); });
  };
  // A page with a globe overlapping its lower right corner.
  auto website = [](cairo_t* cr, double s) {
    Document(cr, s, s * 0.12, s * 0.08, s * 0.56, s * 0.76);
    Globe(cr, s, s * 0.64, s * 0.64, s * 0.26);
  };
  // Serif capital and small letters, offset so the small one sits lower right.
  auto styles = [](cairo_t* cr, double s) {
    Text(cr, "A", s * 0.36, s * 0.46, s * 0.6, Darker(kBlue, 0.2), true, true);
    Text(cr, "a", s * 0.72, s * 0.58, s * 0.4, Darker(kRed, 0.1), false, true);
  };
  // A blank page with a markup sign in blue.
  auto fileTypes = [](cairo_t* cr, double s) {
    Document(cr, s, s * 0.2, s * 0.08, s * 0.6, s * 0.84, false);
    Text(cr, "</>", s * 0.5, s * 0.6, s * 0.24, Darker(kBlue, 0.2));
  };
  // A folder with a grey right arrow across its front.
  auto paths = [](cairo_t* cr, double s) {
    FolderShape(cr, s, kFolder);
    Arrow(cr, s, s * 0.5, s * 0.6, s * 0.46, kRight, {0.45, 0.45, 0.45});
  };
  // The program's own icon, the first table entry. A blue tile holds a blank page with four
  // coloured lines. Rows 1 and 2 are indented: they run from 0.40 to 0.56 of s, against 0.32 to
  // 0.60 for rows 0 and 3. A white "Q" goes at the lower right.
  auto application = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    RoundedRect(cr, s * 0.06, s * 0.06, s * 0.88, s * 0.88, s * 0.2);
    Body(cr, s, s * 0.06, s * 0.94, {0.28, 0.45, 0.72});
    Document(cr, s, s * 0.24, s * 0.16, s * 0.52, s * 0.68, false);
    const Colour lines[] = {kPurple, kBlue, kGreen, kRed};
    for (int i = 0; i < 4; ++i) {
      const double y = s * (0.4 + i * 0.1), indent = (i == 1 || i == 2) ? 0.08 : 0;
      Source(cr, lines[i]);
      Line(cr, s * (0.32 + indent), y, s * (0.6 - indent * 0.5), y, std::fmax(0.8, s * 0.045));
    }
    Text(cr, "Q", s * 0.74, s * 0.74, s * 0.34, {1, 1, 1});
  };
  // A folder with braces on its front panel.
  auto project = [](cairo_t* cr, double s) {
    FolderShape(cr, s, kFolder);
    Text(cr, "{ }", s * 0.5, s * 0.62, s * 0.28, {0.25, 0.35, 0.5});
  };
  // A window with a gear centred in its body.
  auto general = [](cairo_t* cr, double s) {
    Window(cr, s, s * 0.1, s * 0.14, s * 0.8, s * 0.72);
    Gear(cr, s, s * 0.5, s * 0.56, s * 0.22, 8, kGrey);
  };
  // A grey disc with a dark cross; the cross width is clamped to at least 1 px.
  auto closeButton = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    cairo_arc(cr, s * 0.5, s * 0.5, s * 0.32, 0, 2 * M_PI);
    GreyBody(cr, s, s * 0.18, s * 0.82);
    Grey(cr, 0.35);
    Line(cr, s * 0.38, s * 0.38, s * 0.62, s * 0.62, std::fmax(1, s * 0.08));
    Line(cr, s * 0.62, s * 0.38, s * 0.38, s * 0.62, std::fmax(1, s * 0.08));
  };
  // A light green rounded tile with "$x" in white.
  auto localVariables = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    RoundedRect(cr, s * 0.1, s * 0.2, s * 0.8, s * 0.6, s * 0.1);
    Body(cr, s, s * 0.2, s * 0.8, Lighter(kGreen, 0.3));
    Text(cr, "$x", s * 0.5, s * 0.5, s * 0.34, {1, 1, 1});
  };
  // A window with three rows, each a coloured dot and a grey line, at 0.42, 0.56 and 0.70 of s.
  auto symbolBrowser = [](cairo_t* cr, double s) {
    Window(cr, s, s * 0.08, s * 0.12, s * 0.84, s * 0.76);
    const Colour c[] = {kBlue, kPurple, kTeal};
    for (int i = 0; i < 3; ++i) {
      const double y = s * (0.42 + i * 0.14);
      cairo_new_path(cr);
      cairo_arc(cr, s * 0.24, y, s * 0.05, 0, 2 * M_PI);
      Body(cr, s, y - s * 0.05, y + s * 0.05, c[i]);
      Grey(cr, 0.5);
      Line(cr, s * 0.34, y, s * 0.8, y, std::fmax(0.6, s / 32));
    }
  };
  auto preview = [](cairo_t* cr, double s) { Eye(cr, s); };
  // The eye is drawn in a box 0.6 of the icon, moved to (0.2s, 0.3s), so it spans about 0.25s to
  // 0.75s across. Since Eye gets the smaller s, its border widths shrink as well.
  auto view = [](cairo_t* cr, double s) {
    Window(cr, s, s * 0.08, s * 0.12, s * 0.84, s * 0.76);
    cairo_save(cr);
    cairo_translate(cr, s * 0.2, s * 0.3);
    Eye(cr, s * 0.6);
    cairo_restore(cr);
  };
  // The tray is one U-shaped polygon, open at the top; the blue arrow points down into it.
  auto importGlyph = [](cairo_t* cr, double s) {
    cairo_new_path(cr);
    Polygon(cr, s,
            {{0.12, 0.56}, {0.12, 0.88}, {0.88, 0.88}, {0.88, 0.56}, {0.72, 0.56}, {0.72, 0.72}, {0.28, 0.72},
             {0.28, 0.56}});
    GreyBody(cr, s, s * 0.56, s * 0.88);
    Arrow(cr, s, s * 0.5, s * 0.36, s * 0.5, kDown, kBlue);
  };
  auto window = [](cairo_t* cr, double s) { Window(cr, s, s * 0.1, s * 0.14, s * 0.8, s * 0.72); };
  // Both bars go into one path, so Embossed gets the whole plus as a single shape.
  auto genericPlus = [](cairo_t* cr, double s) {
    Embossed(cr, 0.3, [&](cairo_t* c) {
      cairo_rectangle(c, s * 0.44, s * 0.2, s * 0.12, s * 0.6);
      cairo_rectangle(c, s * 0.2, s * 0.44, s * 0.6, s * 0.12);
    });
  };
  auto genericMinus = [](cairo_t* cr, double s) {
    Embossed(cr, 0.3, [&](cairo_t* c) { cairo_rectangle(c, s * 0.2, s * 0.44, s * 0.6, s * 0.12); });
  };
  // Same layering as documents, with smaller pages.
  auto copy = [](cairo_t* cr, double s) {
    Document(cr, s, s * 0.32, s * 0.08, s * 0.54, s * 0.66);
    Document(cr, s, s * 0.14, s * 0.26, s * 0.54, s * 0.66);
  };
  auto paste = [](cairo_t* cr, double s) { Clipboard(cr, s); };
  // A blue badge with a serif "i".
  auto information = badge(kBlue, LetterGlyph("i", true));

  // Each entry pairs a folder and a file name with a painter. Duplicate names such as Connect.icns
  // are told apart by folder. The first entry must stay the program's icon, because the desktop
  // sizes are drawn from Icons().front().
  return {
      {"", "app.icns", application},
      {"", "project.icns", project},
      {P, "General.icns", general},
      {P, "Styles.icns", styles},
      {P, "Paths.icns", paths},
      {P, "File Types.icns", fileTypes},
      {P, "Connect.icns", connect},
      {P, "Network.icns", network},
      {A, "Web Server.icns", [](cairo_t* cr, double s) { Server(cr, s); }},
      {A, "Gear (Alt 2).icns", gear(6)},
      {A, "Gear.icns", gear(9)},
      {A, "Preview.icns", preview},
      {A, "Terminal.icns", [](cairo_t* cr, double s) { Terminal(cr, s); }},
      {A, "Import.icns", importGlyph},
      {A, "Checkmark.icns", badge(kGreen, CheckGlyph)},
      {A, "Connect.icns", connect},
      {A, "Network.icns", network},
      {A, "Up.icns", [](cairo_t* cr, double s) { Arrow(cr, s, s * 0.5, s * 0.5, s * 0.76, kUp, kGrey); }},
      {A, "Down.icns", [](cairo_t* cr, double s) { Arrow(cr, s, s * 0.5, s * 0.5, s * 0.76, kDown, kGrey); }},
      {A, "Backward.icns", button(kLeft)},
      {A, "Forward.icns", button(kRight)},
      {A, "backwards-toolbar.icns",
       [](cairo_t* cr, double s) { Arrow(cr, s, s * 0.5, s * 0.5, s * 0.76, kLeft, kGrey); }},
      {A, "backwards-triangle.icns", triangle(kLeft)},
      {A, "forward-triangle.icns", triangle(kRight)},
      {A, "Harddisk.icns", [](cairo_t* cr, double s) { Disk(cr, s); }},
      {A, "Harddisk (Upload).icns", disk(kUp)},
      {A, "Harddisk (Download).icns", disk(kDown)},
      {A, "User Error.icns", badge(kOrange, LetterGlyph("!"))},
      {A, "Notice.icns", badge(kBlue, LetterGlyph("!"))},
      {A, "Fatal Error.icns",
       [](cairo_t* cr, double s) {
         // An octagon: 8 vertices at 22.5 + k x 45 degrees, radius 0.42s, which gives flat top and
         // bottom edges. The first line_to on an empty path acts as a move_to.
         cairo_new_path(cr);
         for (int i = 0; i < 8; ++i) {
           const double a = M_PI / 8 + i * M_PI / 4;
           cairo_line_to(cr, s * 0.5 + s * 0.42 * cos(a), s * 0.5 + s * 0.42 * sin(a));
         }
         cairo_close_path(cr);
         Body(cr, s, s * 0.08, s * 0.92, kRed);
         cairo_save(cr);
         // The cross glyph is given a box 0.8 of the icon, shifted by 0.1s, so it is centred.
         cairo_translate(cr, s * 0.1, s * 0.1);
         CrossGlyph(cr, s * 0.8);
         cairo_restore(cr);
       }},
      {A, "Error.icns", badge(kRed, LetterGlyph("!"))},
      {A, "Warning.icns", [](cairo_t* cr, double s) { Triangle(cr, s, kAmber); }},
      {A, "Warning (Alt 2).icns", [](cairo_t* cr, double s) { Triangle(cr, s, kOrange); }},
      {A, "Local Variables.icns", localVariables},
      {A, "Cancel.icns", badge(kRed, CrossGlyph)},
      {A, "Pencil.icns", [](cairo_t* cr, double s) { Pencil(cr, s); }},
      {A, "Book.icns", [](cairo_t* cr, double s) { Book(cr, s, Darker(kRed, 0.1)); }},
      {A, "Add.icns", badge(kGreen, PlusGlyph)},
      {A, "symbol browser.icns", symbolBrowser},
      {A, "Refresh.icns", refresh},
      {A, "Junk (Full).icns", junk},
      {A, "Chart.icns", [](cairo_t* cr, double s) { Bars(cr, s); }},
      {A, "Chart (Alt 2).icns", [](cairo_t* cr, double s) { Pie(cr, s); }},
      {A, "Search.icns", [](cairo_t* cr, double s) { Magnify(cr, s); }},
      {A, "Light Bulb (On).icns", bulb},
      {A, "Information.icns", information},
      {A, "Preferences.icns", [](cairo_t* cr, double s) { Sliders(cr, s); }},
      {A, "Notepad.icns", notepad},
      {A, "History.icns", [](cairo_t* cr, double s) { Clock(cr, s); }},
      {A, "Database.icns", [](cairo_t* cr, double s) { Cylinder(cr, s); }},
      {A, "View.icns", view},
      {A, "Folder.icns", folder(kFolder)},
      {A, "Folder (Alt 2).icns", folder(Darker(kFolder, 0.15))},
      {A, "Folder (Add).icns", badged(folder(kFolder), kGreen, PlusGlyph)},
      {A, "Folder (Favorites).icns",
       [folder](cairo_t* cr, double s) {
         // The folder factory makes a new painter here on each call; it is captured by value.
         folder(kFolder)(cr, s);
         Star(cr, s, s * 0.5, s * 0.62, s * 0.17, kAmber);
       }},
      {A, "Document.icns", doc},
      {A, "Document (Add).icns", badged(doc, kGreen, PlusGlyph)},
      {A, "Documents.icns", documents},
      {A, "Images.icns", images},
      {A, "Event (Blue).icns", event},
      {A, "Paper Clip.icns", clip},
      {A, "Desktop.icns", [](cairo_t* cr, double s) { Monitor(cr, s); }},
      {A, "close button.icns", closeButton},
      {A, "Paste.icns", paste},
      {A, "Action.icns", action},
      {A, "Generic Add.icns", genericPlus},
      {A, "Generic Remove.icns", genericMinus},
      {A, "Window.icns", window},
      {A, "Website.icns", website},
      {A, "Cut.icns", scissors},
      {A, "Copy.icns", copy},
      {A, "Spelling.icns", spelling},
      {S, "local.icns", [](cairo_t* cr, double s) { Symbol(cr, s, "L", kGreen); }},
      {S, "global.icns", [](cairo_t* cr, double s) { Symbol(cr, s, "G", kPurple); }},
      {S, "constant.icns", [](cairo_t* cr, double s) { Symbol(cr, s, "C", kOrange); }},
      {S, "function.icns", [](cairo_t* cr, double s) { Symbol(cr, s, "f", kBlue); }},
      {S, "class.icns", [](cairo_t* cr, double s) { Symbol(cr, s, "C", kRed); }},
      {S, "method.icns", [](cairo_t* cr, double s) { Symbol(cr, s, "m", kTeal); }},
      // The HTML structure pane's tag kinds: a tile with the tag's name.
      {H, "form.icns", tag("form", kOrange)},
      {H, "h.icns", tag("H", kBlue)},
      {H, "head.icns", tag("hd", kTeal)},
      {H, "html.icns", tag("html", kRed)},
      {H, "img.icns", tag("img", kGreen)},
      {H, "input.icns", tag("in", kOrange)},
      {H, "li.icns", tag("li", kPurple)},
      {H, "object.icns", tag("obj", kPurple)},
      {H, "p.icns", tag("P", kBlue)},
      {H, "script.icns", tag("js", kAmber)},
      {H, "style.icns", tag("css", kTeal)},
      {H, "table.icns", tag("tab", kGreen)},
      {H, "td.icns", tag("td", kGreen)},
      {H, "tr.icns", tag("tr", kGreen)},
      {H, "a.icns", tag("a", kBlue)},
      {H, "tag.icns", tag("<>", kGrey)},
      {H, "textnode.icns", doc},
  };
}

// The small PNG images the editor windows show beside tabs and buttons.
std::vector<Icon> SmallImages() {
  const char* A = "Images/Application Images";
  // These are written as single 16 x 16 PNG files, not wrapped in an icon container.
  return {
      {A, "Harddisk_16x16.png", [](cairo_t* cr, double s) { Disk(cr, s); }},
      {A, "Globe (Alt 2)_16x16.png", [](cairo_t* cr, double s) { Globe(cr, s, s * 0.5, s * 0.5, s * 0.42); }},
      {A, "Network_16x16.png",
       [](cairo_t* cr, double s) {
         Globe(cr, s, s * 0.5, s * 0.5, s * 0.42);
       }},
      {A, "Preview_16x16.png", [](cairo_t* cr, double s) { Eye(cr, s); }},
  };
}

std::vector<unsigned char> DrawPNG(const Glyph& paint, int width, int height) {
  // A new ARGB32 surface starts fully transparent, so anything the painter leaves untouched stays
  // see-through.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // The painter gets the height as its box size.
  paint(cr, height);
  // The context is destroyed and the surface flushed before encoding, so all drawing has reached
  // the pixels.
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::vector<unsigned char> bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<unsigned char>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

void PutBigEndian32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
  // Stores most significant byte first. Each assignment to an unsigned char keeps the low 8 bits,
  // so 0x00001234 becomes 00 00 12 34. out must already hold at + 4 bytes.
  out[at] = value >> 24, out[at + 1] = value >> 16, out[at + 2] = value >> 8, out[at + 3] = value;
}

// An icon container: "icns", its length, then one chunk per size (type,
// length counting the chunk's eight header bytes, PNG data).
std::vector<unsigned char> IconFile(const Glyph& paint) {
  // Each chunk type is paired with its pixel size; each PNG is drawn at exactly that size.
  const struct {
    const char* type;
    int size;
  } kSizes[] = {{"icp4", 16}, {"icp5", 32}, {"ic07", 128}};
  // The first 8 bytes are the four-character signature and a total length, which is filled in once
  // all chunks are added.
  std::vector<unsigned char> out(8, 0);
  // Copies the literal's four characters, without its terminating zero.
  std::copy_n("icns", 4, out.begin());
  for (const auto& entry : kSizes) {
    const std::vector<unsigned char> png = DrawPNG(paint, entry.size, entry.size);
    const size_t at = out.size();
    // Room for the chunk's type and length is made first, and the PNG bytes are appended after it.
    out.resize(at + 8);
    std::copy_n(entry.type, 4, out.begin() + at);
    // The length counts the 8 header bytes, so a 1000-byte PNG is recorded as 1008.
    PutBigEndian32(out, at + 4, uint32_t(png.size() + 8));
    out.insert(out.end(), png.begin(), png.end());
  }
  // Written last, when the size is final; it counts the 8-byte file header too. PNGs of 500, 900
  // and 4000 bytes give 8 + 508 + 908 + 4008 = 5432.
  PutBigEndian32(out, 4, uint32_t(out.size()));
  return out;
}

// Creates the parent folders first. The error_code overload reports a failure there instead of
// throwing, and the fopen that follows then fails and is reported. ok needs a full write and a
// successful close, since buffered bytes reach the file only at close. On failure the path is
// printed to stderr and false is returned.
bool WriteFile(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  FILE* f = fopen(file.c_str(), "wb");
  bool ok = f != nullptr && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && fclose(f) != 0) ok = false;
  if (!ok) fprintf(stderr, "quorvel-artwork: cannot write %s\n", file.c_str());
  return ok;
}

// The browser's selected row: a blue band, lighter at the top.
void Selection(cairo_t* cr, double w, double h) {
  // A gradient over the full height, then a 1-px line painted over the top row.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.42, 0.62, 0.90);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.20, 0.44, 0.80);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_rectangle(cr, 0, 0, w, 1);
  cairo_set_source_rgb(cr, 0.30, 0.52, 0.86);
  cairo_fill(cr);
}

}  // namespace

// Writes every file under resources and returns the number of files that failed, 0 when all
// succeed. A failure does not stop the run. Order: icon containers, small PNGs, the selection
// band, then the program's icon sizes.
int ArtworkWriteApplicationIcons(const std::string& resources) {
  const std::filesystem::path root = resources;
  int failures = 0;
  for (const Icon& icon : Icons())
    if (!WriteFile(root / icon.folder / icon.file, IconFile(icon.paint))) ++failures;
  for (const Icon& image : SmallImages())
    if (!WriteFile(root / image.folder / image.file, DrawPNG(image.paint, 16, 16))) ++failures;
  // The selection image is stretched across a row: a few pixels wide.
  const std::vector<unsigned char> selection =
      DrawPNG([](cairo_t* cr, double) { Selection(cr, 4, 18); }, 4, 18);
  if (!WriteFile(root / "Images/Browser Images/selection_leopard_blue.png", selection)) ++failures;
  // The program's own icon at the sizes a desktop's icon theme holds.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string name = "Images/Application Icon/" + std::to_string(size) + ".png";
    if (!WriteFile(root / name, DrawPNG(Icons().front().paint, size, size))) ++failures;
  }
  return failures;
}
