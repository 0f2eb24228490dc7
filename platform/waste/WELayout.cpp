// The text engine's layout and drawing: one pango layout per piece of text
// (a paragraph, or a stretch of a long one), made when it is first needed
// and dropped when its text or style changes; the vertical position of every
// piece in a partitioning, so that finding the piece at a height is a binary
// search.
//
// A paragraph longer than kPieceMost units is cut into pieces of about
// kPiece units, each laid out on its own, its last row ending at its end (a
// cut is put after a space or a punctuation mark near the even spot where
// one is found). A line of megabytes, a minified script, then costs what the
// pieces in view cost: pieces out of view keep heights estimated from their
// length until they are shown.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "EventTargetInternal.h"
#include "HIView.h"
#include "QuartzInternal.h"
#include "WEFonts.h"
#include "WEInternal.h"

using namespace we;

namespace {

// Pieces laid out at once by WECalText and when the geometry is asked for,
// and the most units they hold between them; beyond, heights are estimates
// until the pieces are reached.
constexpr SInt32 kEagerParagraphs = 2000;
constexpr SInt32 kEagerUnits = 1 << 17;
constexpr SInt32 kSettleParagraphs = 256;
constexpr SInt32 kSettleUnits = 1 << 15;
// Rows that flow on from piece to piece after an edit are laid out a piece
// a round, down to the view's bottom (pieces below it only keep heights):
// enough rounds for the rows of a tall view.
constexpr int kSettleRounds = 512;

// Pieces of a long paragraph: cut at about kPiece units, once longer than
// kPieceMost; a piece that continues a paragraph joins the one before when
// both fit in kPiece. A key typed into a long line lays out the piece it is
// typed in again, and what follows only where its rows move: a piece of a
// row or a few.
constexpr SInt32 kPiece = 256;
constexpr SInt32 kPieceMost = 2 * kPiece;

// Layouts kept besides those of the paragraphs in view. A large file is laid
// out piece by piece as it is coloured (to learn the heights, which stay
// known); a layout out of view that goes is made again when it is needed.
constexpr size_t kKeptLayouts = 1024;
UInt64 gLayoutClock = 0;  // counts uses of layouts, for the order of their going
// The engine whose waiting pieces are being laid out, up to which piece.
WEReference gSettling = nullptr;
SInt32 gSettlingUpTo = -1;

void TrimLayouts(WEReference we);
void MarkDirty(WEReference we, SInt32 first, SInt32 last);
void JoinPiece(WEReference we, SInt32 index);
void ShiftPieces(WEReference we, SInt32 from, SInt32 delta);
SInt32 ParagraphAt(WEReference we, SInt32 y);
SInt32 UnitsOf(PangoLayout* layout, int byte);
int ByteOf(PangoLayout* layout, SInt32 units);

// Where a piece gave its last row to the next one, its layout keeps the
// row, hidden: the byte where the rows hidden start, -1 when none are.
GQuark RowsEndKey() {
  static const GQuark key = g_quark_from_static_string("we-rows-end");
  return key;
}
int RowsEnd(PangoLayout* layout) { return GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(layout), RowsEndKey())) - 1; }

// Whether the layout's line is shown.
bool Shown(PangoLayout* layout, const PangoLayoutLine* line) {
  const int end = RowsEnd(layout);
  return end < 0 || line->start_index < end;
}
// Marks for drawing the rows of pieces first .. last across the whole view,
// or from piece first down to the view's bottom when toEnd.
void RedrawPieces(WEReference we, SInt32 first, SInt32 last, bool toEnd);

PangoFontMap* FontMap() {
  static PangoFontMap* map = pango_cairo_font_map_new();
  return map;
}

// Pango counts in units of 1/1024 pixel in an int, so a row much wider than
// a million pixels would overflow: no row is laid out wider than this.
constexpr SInt32 kMaxRowWidth = 1 << 20;
constexpr SInt32 kLayoutPiece = 1024;

SInt32 Width(WEReference we) {
  return SInt32(std::clamp<SInt64>(SInt64(we->dest.right) - we->dest.left, 1, kMaxRowWidth));
}

// What a paragraph's character looks like in its layout. Only a carriage
// return ends a line here, so the characters the layout would break a line
// at (LF, VT, FF, NEL, U+2028, U+2029) are shown as symbols, as are the
// other control characters (a NUL would end the layout's text); each stays
// one unit, so offsets and layout positions keep in step.
UniChar DisplayUnit(UniChar c) {
  if (c < 0x20) return c == '\t' ? c : UniChar(0x2400 + c);  // the control pictures
  if (c == 0x7F) return 0x2421;
  if (c == 0x85 || c == 0x2028 || c == 0x2029) return 0x2424;  // the newline symbol
  return c;
}

SInt32 Pixels(int pangoUnits) { return SInt32(std::floor(double(pangoUnits) / PANGO_SCALE)); }
SInt32 PixelsUp(int pangoUnits) { return SInt32(std::ceil(double(pangoUnits) / PANGO_SCALE)); }

PangoFontDescription* FontFor(const StyleLook& look) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, look.family.c_str());
  pango_font_description_set_absolute_size(desc, std::max(1.0, look.size) * PANGO_SCALE);
  pango_font_description_set_weight(desc, look.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, look.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

bool SameFont(const StyleLook& a, const StyleLook& b) {
  return a.family == b.family && std::max(1.0, a.size) == std::max(1.0, b.size) && a.bold == b.bold &&
         a.italic == b.italic;
}

// Whether text in a and in b has the same colours, of its own and behind it.
bool SameColours(const StyleLook& a, const StyleLook& b) {
  return a.rgb[0] == b.rgb[0] && a.rgb[1] == b.rgb[1] && a.rgb[2] == b.rgb[2] && a.hasBackground == b.hasBackground &&
         (!a.hasBackground ||
          (a.background[0] == b.background[0] && a.background[1] == b.background[1] && a.background[2] == b.background[2]));
}

// Whether text in a and in b is laid out alike: what a layout holds (the
// font, the underline) and the paragraph's margins and spacing are the same.
// Colours are given when the rows are drawn, and move no glyph.
bool SameLaidOutLook(const StyleLook& a, const StyleLook& b) {
  if (&a == &b) return true;
  return SameFont(a, b) && a.underline == b.underline && a.indent == b.indent && a.rowSpacing == b.rowSpacing &&
         a.paraSpacing == b.paraSpacing;
}

// The height of one empty row in the style, and the width of an average
// character, measured once a style.
const StyleLook& Measured(WEReference we, const StyleLook& look) {
  if (look.rowHeight > 0) return look;
  auto& m = const_cast<StyleLook&>(look);
  PangoLayout* layout = pango_layout_new(we->pango);
  PangoFontDescription* desc = FontFor(look);
  pango_layout_set_font_description(layout, desc);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  m.rowHeight = std::max<SInt32>(1, PixelsUp(logical.height));
  PangoFontMetrics* metrics = pango_context_get_metrics(we->pango, desc, nullptr);
  m.charWidth = metrics ? double(pango_font_metrics_get_approximate_char_width(metrics)) / PANGO_SCALE : 0;
  if (metrics) pango_font_metrics_unref(metrics);
  pango_font_description_free(desc);
  if (!(m.charWidth > 0)) m.charWidth = look.size * 0.6;
  return look;
}

// Whether a piece starting at position starts a paragraph.
bool StartsParagraph(WEReference we, SInt32 position) { return position <= 0 || we->text.ValueAt(position - 1) == 13; }

// Whether piece i is its paragraph's last.
bool EndsParagraph(WEReference we, SInt32 i) {
  return i + 1 >= we->segs.Partitions() || StartsParagraph(we, we->segs.Start(i + 1));
}

// The look of piece i's paragraph (its first character's style).
const StyleLook& ParagraphLook(WEReference we, SInt32 i) {
  const SInt32 start = we->segs.Start(i);
  const SInt32 paragraphStart = StartsParagraph(we, start) ? start : we->lines.Start(we->lines.PartitionOf(start));
  return LookOf(we, StyleAt(we, paragraphStart));
}

// What follows the rows of piece i: the paragraph's spacing after its last
// piece, the spacing between rows after the others.
SInt32 SpacingAfter(WEReference we, SInt32 i, const StyleLook& para) {
  return std::max<SInt32>(0, EndsParagraph(we, i) ? para.paraSpacing : para.rowSpacing);
}

SInt32 EstimateOf(WEReference we, const StyleLook& look, const StyleLook& para, SInt32 units, bool ends);

// Where the paragraph's rows start.
SInt32 ParaLeft(WEReference we, SInt32 i) { return we->dest.left + ParagraphLook(we, i).indent; }

SInt32 ParagraphHeight(WEReference we, SInt32 i) { return we->paraY.Start(i + 1) - we->paraY.Start(i); }

void SetParagraphHeight(WEReference we, SInt32 i, SInt32 height) {
  const SInt32 delta = height - ParagraphHeight(we, i);
  if (delta != 0) we->paraY.Grow(i, delta);
}

// The piece's text without its line break.
SInt32 TextEnd(WEReference we, SInt32 i) {
  SInt32 end = we->segs.Start(i + 1);
  if (end > we->segs.Start(i) && we->text.ValueAt(end - 1) == 13) --end;
  return end;
}

// The height piece i is given until it is laid out: its length in average
// characters, in rows of the view's width.
SInt32 EstimateOf(WEReference we, const StyleLook& look, const StyleLook& para, SInt32 units, bool ends) {
  Measured(we, look);
  const double width = double(std::max<SInt32>(1, Width(we) - std::max<SInt32>(0, para.indent)));
  const SInt32 rows = std::max<SInt32>(1, SInt32(std::min(1e6, std::ceil(double(units) * look.charWidth / width))));
  return rows * look.rowHeight + (rows - 1) * std::max<SInt32>(0, para.rowSpacing) +
         std::max<SInt32>(0, ends ? para.paraSpacing : para.rowSpacing);
}

SInt32 EstimateHeight(WEReference we, SInt32 i) {
  const StyleLook& para = ParagraphLook(we, i);
  return EstimateOf(we, LookOf(we, StyleAt(we, we->segs.Start(i))), para, TextEnd(we, i) - we->segs.Start(i),
                    EndsParagraph(we, i));
}

void ForgetColours(LayoutRuns& made) { made.coloursKnown = false; }

void DropLayout(WEReference we, SInt32 i) {
  const ParagraphLayout p = we->paras[i];
  if (p.layout) {
    if (auto made = we->layoutRuns.find(p.layout); made != we->layoutRuns.end()) {
      // The rows hold their runs as cut, which go with the layout.
      for (auto& [line, plain] : made->second.plainRuns) g_slist_free_full(plain, GDestroyNotify(pango_glyph_item_free));
      we->layoutRuns.erase(made);
    }
    g_object_unref(p.layout);
    we->paras.Set(i, nullptr);
  }
}

// The style runs of piece i, starts relative to it.
std::vector<std::pair<SInt32, UInt32>> ParagraphRuns(WEReference we, SInt32 i) {
  std::vector<std::pair<SInt32, UInt32>> runs;
  const SInt32 start = we->segs.Start(i), end = std::max(TextEnd(we, i), start + 1);
  for (SInt32 r = we->runs.PartitionOf(start); r < we->runs.Partitions() && we->runs.Start(r) < end; ++r)
    runs.emplace_back(std::max(we->runs.Start(r), start) - start, we->runStyles.ValueAt(r));
  return runs;
}

// A layout of paragraph i, its height recorded. It holds what places the
// glyphs (fonts, and the pieces the font attributes cut) and, with looks,
// the underlines (they reach into the ink drawn); colours, which neither
// shape nor move a glyph, are given when its rows are drawn (see Colour),
// so that a change of colour alone keeps the layout. Without looks, the
// layout measures the paragraph as its whole layout does at less cost.
PangoLayout* BuildLayout(WEReference we, SInt32 i, SInt32 start, SInt32 end, bool looks) {
  std::u16string chars = Copy(we, start, end);
  for (char16_t& c : chars) c = DisplayUnit(c);
  const std::string utf8 = ToUTF8(chars);

  PangoLayout* layout = pango_layout_new(we->pango);
  pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
  const StyleLook& para = ParagraphLook(we, i);
  pango_layout_set_width(layout, std::max<SInt32>(1, Width(we) - std::max<SInt32>(0, para.indent)) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (para.rowSpacing > 0) pango_layout_set_spacing(layout, para.rowSpacing * PANGO_SCALE);
  PangoFontDescription* desc = FontFor(para);  // runs in the paragraph's font take it
  pango_layout_set_font_description(layout, desc);
  if (we->tabWidth > 0) {
    // One stop at the width of that many spaces; the layout repeats it.
    PangoLayout* spaces = pango_layout_new(we->pango);
    pango_layout_set_font_description(spaces, desc);
    const std::string run(size_t(we->tabWidth), ' ');
    pango_layout_set_text(spaces, run.data(), int(run.size()));
    PangoRectangle logical;
    pango_layout_get_extents(spaces, nullptr, &logical);
    g_object_unref(spaces);
    PangoTabArray* tabs = pango_tab_array_new_with_positions(1, FALSE, PANGO_TAB_LEFT, std::max(1, logical.width));
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);
  }
  pango_font_description_free(desc);

  // Attributes from the style runs, at UTF-8 byte indexes.
  PangoAttrList* attrs = pango_attr_list_new();
  if (end > start) {
    SInt32 unit = 0;
    size_t byte = 0;
    auto byteAt = [&](SInt32 target) {
      while (unit < target && byte < utf8.size()) {
        const UniChar c = chars[size_t(unit)];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && size_t(unit) + 1 < chars.size() &&
                          chars[size_t(unit) + 1] >= 0xDC00 && chars[size_t(unit) + 1] <= 0xDFFF;
        unit += pair ? 2 : 1;
        byte = size_t(g_utf8_next_char(utf8.data() + byte) - utf8.data());
      }
      return guint(byte);
    };
    // The layout measures each item (a stretch it shapes as one) in an int
    // of 1/1024 pixels, and a long line in one item would overflow it: no
    // item is let run past kLayoutPiece units (nor comes near, each glyph
    // at most 1000 pixels). A run in the paragraph's own font needs no
    // font of its own, so runs that differ only in colour are shaped as
    // one item; such a stretch is cut by giving its piece that reaches
    // kLayoutPiece the paragraph's font, whose ends are item boundaries.
    PangoFontDescription* paraFont = nullptr;
    SInt32 open = 0;  // where the stretch without an item boundary began
    for (SInt32 r = we->runs.PartitionOf(start); r < we->runs.Partitions() && we->runs.Start(r) < end; ++r) {
      const SInt32 runStart = std::max(we->runs.Start(r), start) - start;
      const StyleLook& look = LookOf(we, we->runStyles.ValueAt(r));
      // Runs laid out the same (they differ in colour, or in what a parse
      // marks and nothing shows) are given as one: a minified script has a
      // run for each token, and the layout's cost grows with its attributes.
      auto alike = [&](const StyleLook& next) { return SameFont(next, look) && (!looks || next.underline == look.underline); };
      while (r + 1 < we->runs.Partitions() && we->runs.Start(r + 1) < end &&
             alike(LookOf(we, we->runStyles.ValueAt(r + 1))))
        ++r;
      const SInt32 runEnd = std::min(we->runs.Start(r + 1), end) - start;
      const bool ownFont = !SameFont(look, para);
      PangoFontDescription* d = ownFont ? FontFor(look) : nullptr;
      for (SInt32 s = runStart; s < runEnd;) {
        SInt32 e = std::min(runEnd, s + kLayoutPiece);
        PangoFontDescription* font = d;
        if (!ownFont) {
          e = std::min(runEnd, open + kLayoutPiece);
          if (e == open + kLayoutPiece) {
            if (paraFont == nullptr) paraFont = FontFor(para);
            font = paraFont;
            open = e;
          }
        }
        const guint bs = byteAt(s), be = byteAt(e);
        auto add = [&](PangoAttribute* a) {
          a->start_index = bs;
          a->end_index = be;
          pango_attr_list_insert(attrs, a);
        };
        if (font != nullptr) add(pango_attr_font_desc_new(font));
        if (looks && look.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        s = e;
      }
      if (ownFont) open = runEnd;
      if (d != nullptr) pango_font_description_free(d);
    }
    if (paraFont != nullptr) pango_font_description_free(paraFont);
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

// Where piece i ends and the next of its paragraph begins, the rows must
// go on as if the paragraph were laid out whole: the piece's end must be
// where its last row wraps. That row is laid out again with what follows
// it, far enough for it to wrap (an end of text cut short would look like
// a place to wrap, and a word cut there might fit where the whole word
// does not); when it does not wrap at the piece's end, the piece gives
// that row to the next one (or, a piece of a single row, takes the rest of
// its row from it).
SInt32 ParagraphTextEnd(WEReference we, SInt32 position) {
  const SInt32 l = we->lines.PartitionOf(position);
  SInt32 end = we->lines.Start(l + 1);
  if (end > we->lines.Start(l) && we->text.ValueAt(end - 1) == 13) --end;
  return end;
}

// A piece that continues its paragraph is laid out with the start of the
// next piece after it, hidden: whether a row of the paragraph laid out
// whole would wrap at the piece's end depends on the word that follows.
// A word longer than this is cut, which can only make the row seem to go
// on past the end (when the row is handed on whole, which is right either
// way), never seem to wrap there when it would not.
constexpr SInt32 kLookAhead = 48;

// Characters that mostly fill more than a row of piece i's paragraph.
SInt32 JoinReach(WEReference we, SInt32 i) {
  const StyleLook& look = Measured(we, ParagraphLook(we, i));
  return 32 + SInt32(std::min(1e6, 1.25 * double(Width(we)) / std::max(1.0, look.charWidth)));
}

// Where the row of piece i's paragraph that starts at rowStart wraps
// (the paragraph's end when it does not).
SInt32 WrapOf(WEReference we, SInt32 i, SInt32 rowStart) {
  const SInt32 paraEnd = ParagraphTextEnd(we, rowStart);
  for (SInt32 reach = JoinReach(we, i);; reach *= 4) {
    const SInt32 probeEnd = SInt32(std::min<SInt64>(paraEnd, SInt64(rowStart) + reach));
    PangoLayout* probe = BuildLayout(we, i, rowStart, probeEnd, false);
    SInt32 wrap = -1;
    if (pango_layout_get_line_count(probe) > 1)
      wrap = rowStart + UnitsOf(probe, pango_layout_get_line_readonly(probe, 1)->start_index);
    g_object_unref(probe);
    if (wrap >= 0) return wrap;
    if (probeEnd >= paraEnd) return paraEnd;
  }
}

// Whether the row of piece i's paragraph that starts at rowStart wraps at
// end: laid out with the look-ahead after end (see LayoutEnd).
bool WrapsAt(WEReference we, SInt32 i, SInt32 rowStart, SInt32 end) {
  if (end <= rowStart) return false;
  PangoLayout* probe =
      BuildLayout(we, i, rowStart, std::min(ParagraphTextEnd(we, rowStart), end + kLookAhead), false);
  const int endByte = ByteOf(probe, end - rowStart);
  bool wraps = false;
  for (GSList* l = pango_layout_get_lines_readonly(probe); l != nullptr && !wraps; l = l->next)
    wraps = static_cast<const PangoLayoutLine*>(l->data)->start_index == endByte;
  g_object_unref(probe);
  return wraps;
}

// Where the last row shown of piece i, laid out, starts.
SInt32 LastRowStart(WEReference we, SInt32 i, PangoLayout* layout) {
  int start = 0;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
    const auto* line = static_cast<const PangoLayoutLine*>(l->data);
    if (!Shown(layout, line)) break;
    start = line->start_index;
  }
  return we->segs.Start(i) + UnitsOf(layout, start);
}

// The height of the rows that start before byte (all of them when byte is
// negative), in pango units.
int HeightBefore(PangoLayout* layout, int byte) {
  PangoRectangle logical;
  if (byte < 0) {
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.height;
  }
  int height = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    if (pango_layout_iter_get_line_readonly(iter)->start_index >= byte) break;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    height = logical.y + logical.height;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return height;
}

// The height of the rows shown, in pango units.
int ShownHeight(PangoLayout* layout) { return HeightBefore(layout, RowsEnd(layout)); }

void HideRowsFrom(PangoLayout* layout, int byte) {
  g_object_set_qdata(G_OBJECT(layout), RowsEndKey(), GINT_TO_POINTER(byte + 1));
}

SInt32 LaidOutHeight(WEReference we, SInt32 i, PangoLayout* layout) {
  return std::max<SInt32>(1, PixelsUp(ShownHeight(layout))) + SpacingAfter(we, i, ParagraphLook(we, i));
}


// Where the text of piece i's layout ends: past the piece's end by the
// look-ahead, within its paragraph.
SInt32 LayoutEnd(WEReference we, SInt32 i) {
  const SInt32 end = TextEnd(we, i);
  if (EndsParagraph(we, i)) return end;
  return std::min(ParagraphTextEnd(we, end), end + kLookAhead);
}

// Moves piece i's end to where its last row wraps, from its layout (see
// LayoutEnd). Wrapping at the end, the piece keeps it, the rows of what
// follows hidden. Otherwise, giving its last row to the next piece, its
// layout stays, that row hidden (its first rows are those a layout of what
// is left would make); taking the rest of its row, it is laid out again.
// The next piece waits for its layout. before: the height of the piece's
// rows up to the one it gives or takes (pango units).
enum class Join { kKept, kRowGiven, kRowTaken, kJoined };

Join EndAtRow(WEReference we, SInt32 i, PangoLayout* layout, int* before) {
  *before = 0;
  if (EndsParagraph(we, i)) return Join::kKept;
  const SInt32 start = we->segs.Start(i), end = we->segs.Start(i + 1), next = we->segs.Start(i + 2);
  if (end <= start) return Join::kKept;
  // The row that holds the end, and the one after it.
  const int endByte = ByteOf(layout, end - start);
  int rowByte = 0, afterByte = -1;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
    const int at = static_cast<const PangoLayoutLine*>(l->data)->start_index;
    if (at >= endByte && at > 0) {
      afterByte = at;
      break;
    }
    rowByte = at;
  }
  if (afterByte == endByte) {
    // A row wraps at the end: the look-ahead's rows are hidden.
    HideRowsFrom(layout, endByte);
    we->joinedRows.Set(i, end - (start + UnitsOf(layout, rowByte)));
    return Join::kKept;
  }
  we->joinedRows.Set(i, -1);
  const SInt32 rowStart = start + UnitsOf(layout, rowByte);
  *before = HeightBefore(layout, afterByte);
  Join made = Join::kKept;
  SInt32 to = end;
  if (rowStart > start) {
    to = rowStart;
    made = Join::kRowGiven;
    HideRowsFrom(layout, rowByte);
  } else {
    // The piece's only row goes on past its end: where it wraps, when the
    // look-ahead shows it, or as a layout of more of the paragraph does.
    const bool seen = afterByte >= 0 && start + UnitsOf(layout, afterByte) < LayoutEnd(we, i);
    const SInt32 wrap = seen ? start + UnitsOf(layout, afterByte) : WrapOf(we, i, start);
    if (wrap > end && wrap < next) {
      to = wrap;
      made = Join::kRowTaken;
      // The layout holds the row whole: what follows it is hidden.
      if (seen) HideRowsFrom(layout, afterByte);
    } else if (wrap >= next && next > end) {
      // The row takes in all of the next piece (a short one, left by the
      // rows taken before it): the two are one piece now, laid out again.
      const SInt32 height = ParagraphHeight(we, i + 1);
      JoinPiece(we, i + 1);
      ShiftPieces(we, i + 2, -1);
      SetParagraphHeight(we, i, ParagraphHeight(we, i) + height);
      RedrawPieces(we, i, i, false);
      return Join::kJoined;
    }
  }
  if (made == Join::kKept) {
    // The row is the paragraph's to its end, or the next piece is in it:
    // shown as it is.
    *before = 0;
    return made;
  }
  we->segs.SetStart(i + 1, to);
  // The next piece starts elsewhere: its rows are to be laid out again,
  // before they are drawn when they are in view.
  DropLayout(we, i + 1);
  const bool shown = we->view.bottom > we->view.top && i + 1 >= ParagraphAt(we, we->view.top) - 1 &&
                     i + 1 <= ParagraphAt(we, we->view.bottom - 1) + 1;
  if (shown && (gSettling != we || i + 1 > gSettlingUpTo)) MarkDirty(we, i + 1, i + 1);
  RedrawPieces(we, i + 1, i + 1, false);
  return made;
}

// A layout of piece i, its height recorded; its end is moved to where its
// last row wraps first (see EndAtRow). The rows the piece gives to the next
// one (or takes from it) go with their height, so that what follows stays
// where it is until the next piece is laid out.
PangoLayout* MakeLayout(WEReference we, SInt32 i, bool looks) {
  PangoLayout* layout = nullptr;
  int before = 0;
  Join join = Join::kKept;
  for (int joined = 0;; ++joined) {
    layout = BuildLayout(we, i, we->segs.Start(i), LayoutEnd(we, i), looks);
    join = EndAtRow(we, i, layout, &before);
    if (join != Join::kJoined) break;
    if (joined >= 4) {
      join = Join::kKept;  // shown as it is, its row to its end
      break;
    }
    g_object_unref(layout);
  }
  if (RowsEnd(layout) < 0 && join != Join::kRowGiven && LayoutEnd(we, i) > TextEnd(we, i)) {
    // Its row goes on past its end, and it ends there now (it took the
    // rest of its row, found beyond the look-ahead) or stays as it is: it
    // is laid out to its end alone.
    g_object_unref(layout);
    layout = BuildLayout(we, i, we->segs.Start(i), TextEnd(we, i), looks);
  }
  if (join != Join::kKept) {
    const SInt32 spacing = SpacingAfter(we, i, ParagraphLook(we, i));
    SetParagraphHeight(we, i + 1, std::max<SInt32>(1, ParagraphHeight(we, i + 1) + std::max<SInt32>(1, PixelsUp(before)) +
                                                          spacing - LaidOutHeight(we, i, layout)));
  }
  SetParagraphHeight(we, i, LaidOutHeight(we, i, layout));
  // The rows that moved between the two pieces, where they are now: EndAtRow
  // marked the next piece where it was, and a piece above that gave it a row
  // may have left it taller for now than it will be.
  if (join != Join::kKept) RedrawPieces(we, i, i + 1, false);
  return layout;
}

// Whether text in runs a and in runs b is laid out alike: runs laid out the
// same are taken as one (they may differ in colour, and a parse marks what
// is not shown as well).
bool SameLaidOutRuns(WEReference we, const std::vector<std::pair<SInt32, UInt32>>& a,
                     const std::vector<std::pair<SInt32, UInt32>>& b) {
  auto alike = [](const StyleLook& x, const StyleLook& y) { return SameLaidOutLook(x, y); };
  auto shown = [&](const std::vector<std::pair<SInt32, UInt32>>& runs) {
    std::vector<std::pair<SInt32, const StyleLook*>> out;
    for (const auto& [start, style] : runs) {
      const StyleLook& look = LookOf(we, style);
      if (out.empty() || !alike(*out.back().second, look)) out.emplace_back(start, &look);
    }
    return out;
  };
  const auto x = shown(a), y = shown(b);
  if (x.size() != y.size()) return false;
  for (size_t k = 0; k < x.size(); ++k)
    if (x[k].first != y[k].first || !alike(*x[k].second, *y[k].second)) return false;
  return true;
}

PangoLayout* EnsureLayout(WEReference we, SInt32 i) {
  const ParagraphLayout p = we->paras[i];
  if (p.layout) {
    // A re-parse resets a stretch and styles it again, mostly as it was.
    auto made = we->layoutRuns.find(p.layout);
    if (made == we->layoutRuns.end()) return p.layout;
    made->second.used = ++gLayoutClock;
    if (!made->second.restyled) return p.layout;
    made->second.restyled = false;
    std::vector<std::pair<SInt32, UInt32>> runs = ParagraphRuns(we, i);
    if (runs == made->second.runs) return p.layout;
    if (SameLaidOutRuns(we, runs, made->second.runs)) {
      // Only colours changed: the rows stand, drawn in the new ones.
      made->second.runs = std::move(runs);
      ForgetColours(made->second);
      return p.layout;
    }
    DropLayout(we, i);
  }
  PangoLayout* layout = MakeLayout(we, i, true);
  we->paras.Set(i, layout);
  LayoutRuns& made = we->layoutRuns[layout];
  made.runs = ParagraphRuns(we, i);
  made.paragraph = i;
  made.used = ++gLayoutClock;
  TrimLayouts(we);
  return layout;
}

// The piece that find() names, laid out. Laying a piece out may move its
// end (see EndAtRow) and its height, and with them the piece that holds an
// offset or a height: find is asked again until it names the piece laid out.
template <typename Find>
PangoLayout* LaidOut(WEReference we, SInt32* piece, Find find) {
  SInt32 i = find();
  PangoLayout* layout = EnsureLayout(we, i);
  for (int tries = 0; tries < 8; ++tries) {
    const SInt32 again = find();
    if (again == i) break;
    i = again;
    layout = EnsureLayout(we, i);
  }
  *piece = i;
  return layout;
}

// Lays out what waits within the dirty range, when it is small; then an
// edit that took another height marks what follows it.
void Settle(WEReference we, SInt32 limit = kSettleParagraphs, SInt32 unitLimit = kSettleUnits) {
  // A piece laid out may move the start of the next one (see EndAtRow),
  // which then waits for layout too: it is laid out in a round of its own,
  // unless this one reaches it.
  for (int round = 0; round < kSettleRounds && we->dirtyLast >= we->dirtyFirst; ++round) {
    const SInt32 last = std::min(we->dirtyLast, we->segs.Partitions() - 1);
    const SInt32 first = std::max<SInt32>(0, we->dirtyFirst);
    we->dirtyFirst = 0;
    we->dirtyLast = -1;
    if (last - first + 1 <= limit && we->segs.Start(last + 1) - we->segs.Start(first) <= unitLimit &&
        !we->Feature(weFInhibitRecal)) {
      // A piece out of view is only measured (a parse colours a large
      // file a stretch at a time, far from the view); one in view, or laid
      // out already, gets its layout. A range larger than the limits keeps
      // its heights until its pieces are shown: then a change of the frame
      // or of the colours never lays out what is not in view.
      SInt32 shownFirst = 0, shownLast = -1;
      if (we->view.bottom > we->view.top) {
        shownFirst = ParagraphAt(we, we->view.top) - 1;
        shownLast = ParagraphAt(we, we->view.bottom - 1) + 1;
      }
      gSettling = we;
      for (SInt32 i = first; i <= last && i < we->segs.Partitions(); ++i) {
        gSettlingUpTo = last;
        if (we->paras[i].layout != nullptr || (i >= shownFirst && i <= shownLast)) EnsureLayout(we, i);
        else g_object_unref(MakeLayout(we, i, false));
      }
      gSettling = nullptr;
    }
  }
  we->dirtyFirst = 0;
  we->dirtyLast = -1;
  if (we->editHeightBefore >= 0) {
    const SInt32 before = we->editHeightBefore;
    we->editHeightBefore = -1;
    if (TextHeight(we) != before) RedrawPieces(we, we->editFrom, we->editFrom, true);
  }
}

void MarkDirty(WEReference we, SInt32 first, SInt32 last) {
  if (we->dirtyLast < we->dirtyFirst) {
    we->dirtyFirst = first;
    we->dirtyLast = last;
  } else {
    we->dirtyFirst = std::min(we->dirtyFirst, first);
    we->dirtyLast = std::max(we->dirtyLast, last);
  }
}

SInt32 ParagraphTop(WEReference we, SInt32 i) { return we->dest.top + we->paraY.Start(i); }

// UTF-16 offset within a paragraph's text <-> byte index of its layout.
int ByteOf(PangoLayout* layout, SInt32 units) {
  const char* text = pango_layout_get_text(layout);
  const char* p = text;
  while (units > 0 && *p) {
    const gunichar c = g_utf8_get_char(p);
    units -= c > 0xFFFF ? 2 : 1;
    p = g_utf8_next_char(p);
  }
  return int(p - text);
}

SInt32 UnitsOf(PangoLayout* layout, int byte) {
  const char* text = pango_layout_get_text(layout);
  SInt32 units = 0;
  for (const char* p = text; *p && p - text < byte; p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  return units;
}

SInt32 ParagraphAt(WEReference we, SInt32 y) {
  const SInt32 rel = y - we->dest.top;
  if (rel <= 0) return 0;
  return we->paraY.PartitionOf(rel);
}

// Lets the layouts go that were used longest ago, once more than
// kKeptLayouts are kept, down to half of that; those of the paragraphs in
// view and next to it stay, and so does the one just made or used.
void TrimLayouts(WEReference we) {
  if (we->layoutRuns.size() <= kKeptLayouts) return;
  SInt32 first = 0, last = -1;
  if (we->view.bottom > we->view.top) {
    first = ParagraphAt(we, we->view.top) - 1;
    last = ParagraphAt(we, we->view.bottom - 1) + 1;
  }
  std::vector<std::pair<UInt64, SInt32>> out;  // (used, paragraph) of those out of view
  out.reserve(we->layoutRuns.size());
  for (const auto& [layout, made] : we->layoutRuns)
    if (made.paragraph < first || made.paragraph > last) out.emplace_back(made.used, made.paragraph);
  const size_t excess = we->layoutRuns.size() - kKeptLayouts / 2;
  if (out.size() > excess) {
    std::nth_element(out.begin(), out.begin() + SInt64(excess), out.end());
    out.resize(excess);
  }
  // The newest (its caller holds it) is out of the count: it stays.
  for (const auto& [used, paragraph] : out)
    if (used != gLayoutClock) DropLayout(we, paragraph);
}

struct Box {
  SInt32 left, top, right, bottom;
};

// The boxes of start .. end within the paragraphs that meet the view.
std::vector<Box> RangeBoxes(WEReference we, SInt32 start, SInt32 end) {
  std::vector<Box> boxes;
  if (end <= start) return boxes;
  Settle(we);
  // The last piece is found again as the pieces are laid out: one may give
  // its last row to the next.
  auto lastOf = [&] { return std::min(we->segs.PartitionOf(end), ParagraphAt(we, we->view.bottom)); };
  const SInt32 first = std::max(we->segs.PartitionOf(start), ParagraphAt(we, we->view.top));
  for (SInt32 i = first; i <= lastOf(); ++i) {
    PangoLayout* layout = EnsureLayout(we, i);
    const SInt32 ls = we->segs.Start(i);
    const SInt32 te = TextEnd(we, i);
    const SInt32 a = std::max(start, ls) - ls;
    const SInt32 b = std::min(end, te) - ls;
    // The line break is selected, or the selection goes on into the next piece.
    const bool toRight = end > te && (we->segs.Start(i + 1) > te || i + 1 < we->segs.Partitions());
    const int ba = ByteOf(layout, a), bb = ByteOf(layout, std::max(a, b));
    const SInt32 top = ParagraphTop(we, i);
    const SInt32 left = ParaLeft(we, i);
    const int rowsEnd = RowsEnd(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      if (!Shown(layout, line)) break;
      int y0 = 0, y1 = 0;
      pango_layout_iter_get_line_yrange(iter, &y0, &y1);
      const int lineStart = line->start_index, lineEnd = line->start_index + line->length;
      const bool lastLine = pango_layout_iter_at_last_line(iter) || (rowsEnd >= 0 && lineEnd >= rowsEnd);
      const int s = std::max(ba, lineStart), e = std::min(bb, lineEnd);
      if (s < e || (lastLine && toRight && ba <= lineEnd)) {
        int* ranges = nullptr;
        int n = 0;
        SInt32 x0 = INT32_MAX, x1 = INT32_MIN;
        if (s < e) {
          pango_layout_line_get_x_ranges(line, s, e, &ranges, &n);
          for (int k = 0; k < n; ++k) {
            x0 = std::min(x0, Pixels(ranges[2 * k]));
            x1 = std::max(x1, PixelsUp(ranges[2 * k + 1]));
          }
          g_free(ranges);
        }
        if (lastLine && toRight) {
          if (x0 == INT32_MAX) {
            int x = 0;
            pango_layout_line_index_to_x(line, std::min(std::max(ba, lineStart), lineEnd), FALSE, &x);
            x0 = Pixels(x);
          }
          x1 = std::max(x1, std::max(we->view.right, we->dest.right) - left);
        }
        if (x0 < x1)
          boxes.push_back({left + x0, top + Pixels(y0), left + x1, top + PixelsUp(y1)});
      }
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }
  return boxes;
}

void CaretBox(WEReference we, SInt32 offset, SInt16 direction, LongPt* pt, SInt16* height) {
  Settle(we);
  offset = ClampOffset(we, offset);
  SInt32 i = 0;
  PangoLayout* layout = LaidOut(we, &i, [&] {
    const SInt32 piece = we->segs.PartitionOf(offset);
    // Where a long paragraph is cut, the upper piece's end when asked for.
    if (direction == 0 && piece > 0 && offset == we->segs.Start(piece) && !StartsParagraph(we, offset))
      return piece - 1;
    return piece;
  });
  const int byte = ByteOf(layout, offset - we->segs.Start(i));
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout, byte, &strong, nullptr);
  if (direction == 0 && byte > 0) {
    // At a wrap, the end of the upper line.
    int lineNo = 0, x = 0;
    pango_layout_index_to_line_x(layout, byte, FALSE, &lineNo, &x);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, lineNo);
    if (lineNo > 0 && line && line->start_index == byte) {
      const char* text = pango_layout_get_text(layout);
      const int prev = int(g_utf8_prev_char(text + byte) - text);
      PangoRectangle pos;
      pango_layout_index_to_pos(layout, prev, &pos);
      strong.x = pos.x + pos.width;
      strong.y = pos.y;
      strong.height = pos.height;
    }
  }
  pt->h = ParaLeft(we, i) + Pixels(strong.x);
  pt->v = ParagraphTop(we, i) + Pixels(strong.y);
  if (height) *height = SInt16(std::clamp<SInt32>(PixelsUp(strong.height), 1, INT16_MAX));
}

// Whether the ink of a layout reaches above or below its rows (a tall or
// low glyph): only then is a paragraph beside a drawn area drawn too.
// Worked out once, and kept with the layout.
constexpr unsigned kInkAbove = 1, kInkBelow = 2, kInkKnown = 4;
unsigned InkReach(PangoLayout* layout) {
  static const GQuark key = g_quark_from_static_string("we-ink-reach");
  const unsigned known = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(layout), key));
  if (known & kInkKnown) return known;
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  // Within a pixel of the edge counts as reaching over it: the outlines
  // are drawn smoothed, and the extents of stacked marks are not exact.
  unsigned reach = kInkKnown;
  if (ink.height > 0 && ink.y < logical.y + PANGO_SCALE) reach |= kInkAbove;
  if (ink.height > 0 && ink.y + ink.height > logical.y + logical.height - PANGO_SCALE) reach |= kInkBelow;
  g_object_set_qdata(G_OBJECT(layout), key, GUINT_TO_POINTER(reach));
  return reach;
}

// Gives the rows of piece i's layout the colours of its runs, unless they
// have them: each row's runs as the layout made them are cut where the
// colours change, as a layout given the colours would cut them after
// placing its glyphs.
const std::vector<LayoutRuns::Colours>* Colour(WEReference we, SInt32 i, PangoLayout* layout) {
  auto made = we->layoutRuns.find(layout);
  if (made == we->layoutRuns.end()) return nullptr;
  LayoutRuns& runsMade = made->second;
  // Rows made again (the fonts the system has changed) hold their runs
  // uncut, and those kept went with the rows they were taken from.
  if (!runsMade.plainRuns.empty() && pango_layout_get_serial(layout) != runsMade.plainSerial) {
    for (auto& [line, plain] : runsMade.plainRuns) g_slist_free_full(plain, GDestroyNotify(pango_glyph_item_free));
    runsMade.plainRuns.clear();
    runsMade.coloursKnown = false;
  }
  if (runsMade.coloursKnown) return runsMade.colours.empty() ? nullptr : &runsMade.colours;
  runsMade.coloursKnown = true;
  runsMade.colours.clear();
  // The stretches of one colour (of the text, and behind it), at the
  // layout's byte indexes, each with a style that has its colours.
  struct Span {
    UInt32 start, end, style;
  };
  std::vector<Span> spans;
  const char* text = pango_layout_get_text(layout);
  const char* p = text;
  const SInt32 start = we->segs.Start(i);
  SInt32 unit = 0;  // of p, from start
  auto byteAt = [&](SInt32 target) {
    while (unit < target && *p) {
      unit += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
      p = g_utf8_next_char(p);
    }
    return UInt32(p - text);
  };
  const SInt32 runs = we->runs.Partitions();
  for (SInt32 r = we->runs.PartitionOf(start); r < runs && *p;) {
    const UInt32 style = we->runStyles.ValueAt(r);
    const StyleLook& look = LookOf(we, style);
    const UInt32 bs = byteAt(std::max(we->runs.Start(r), start) - start);
    while (++r < runs && SameColours(LookOf(we, we->runStyles.ValueAt(r)), look)) {
    }
    const UInt32 be = r < runs ? byteAt(we->runs.Start(r) - start) : byteAt(INT32_MAX);
    if (be > bs) spans.push_back({bs, be, style});
  }
  if (runsMade.plainRuns.empty()) {
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
      auto* line = static_cast<PangoLayoutLine*>(l->data);
      runsMade.plainRuns.emplace_back(line, line->runs);
      line->runs = nullptr;
    }
    runsMade.plainSerial = pango_layout_get_serial(layout);
  }
  // Without a colour behind the text, nor marks of the layout's own (an
  // underline), nor glyphs the font lacks, the rows keep their runs whole.
  bool whole = !spans.empty();
  for (const Span& span : spans) whole = whole && !LookOf(we, span.style).hasBackground;
  for (auto& [line, plain] : runsMade.plainRuns)
    for (GSList* l = plain; l != nullptr && whole; l = l->next) {
      const auto* run = static_cast<const PangoGlyphItem*>(l->data);
      whole = run->item->analysis.extra_attrs == nullptr && run->y_offset == 0 && run->start_x_offset == 0 &&
              run->end_x_offset == 0 && run->item->analysis.font != nullptr && PANGO_IS_CAIRO_FONT(run->item->analysis.font);
      for (int k = 0; k < run->glyphs->num_glyphs && whole; ++k)
        whole = run->glyphs->glyphs[k].glyph == PANGO_GLYPH_EMPTY || !(run->glyphs->glyphs[k].glyph & PANGO_GLYPH_UNKNOWN_FLAG);
    }
  if (whole) {
    for (const Span& span : spans) {
      const StyleLook& look = LookOf(we, span.style);
      runsMade.colours.push_back({span.start, span.end, guint16(look.rgb[0] * 65535), guint16(look.rgb[1] * 65535),
                                  guint16(look.rgb[2] * 65535)});
    }
    for (auto& [line, plain] : runsMade.plainRuns) {
      g_slist_free_full(line->runs, GDestroyNotify(pango_glyph_item_free));
      GSList* copy = nullptr;
      for (GSList* l = plain; l != nullptr; l = l->next)
        copy = g_slist_prepend(copy, pango_glyph_item_copy(static_cast<PangoGlyphItem*>(l->data)));
      line->runs = g_slist_reverse(copy);
    }
    return &runsMade.colours;
  }
  for (auto& [line, plain] : runsMade.plainRuns) {
    g_slist_free_full(line->runs, GDestroyNotify(pango_glyph_item_free));
    GSList* cut = nullptr;
    for (GSList* l = plain; l != nullptr; l = l->next) {
      auto* run = static_cast<PangoGlyphItem*>(l->data);
      // The colours of the run's stretch alone: the cut walks all it is given.
      const UInt32 runStart = UInt32(run->item->offset), runEnd = UInt32(run->item->offset + run->item->length);
      PangoAttrList* colours = pango_attr_list_new();
      auto k = std::upper_bound(spans.begin(), spans.end(), runStart, [](UInt32 at, const Span& s) { return at < s.end; });
      for (; k != spans.end() && k->start < runEnd; ++k) {
        const StyleLook& look = LookOf(we, k->style);
        auto add = [&](PangoAttribute* a) {
          a->start_index = std::max(k->start, runStart);
          a->end_index = std::min(k->end, runEnd);
          pango_attr_list_insert(colours, a);
        };
        add(pango_attr_foreground_new(guint16(look.rgb[0] * 65535), guint16(look.rgb[1] * 65535),
                                      guint16(look.rgb[2] * 65535)));
        if (look.hasBackground)
          add(pango_attr_background_new(guint16(look.background[0] * 65535), guint16(look.background[1] * 65535),
                                        guint16(look.background[2] * 65535)));
      }
      cut = g_slist_concat(cut, pango_glyph_item_apply_attrs(pango_glyph_item_copy(run), text, colours));
      pango_attr_list_unref(colours);
    }
    line->runs = cut;
  }
  return nullptr;
}

// Draws the runs from first up to end, the first one's left end at x and
// the baseline at y, with a call of cairo for each colour and font rather
// than for each run (a row of a minified line has a run for each token):
// the glyphs where the renderer would place them. Only runs with no more
// than a colour of their own are drawn so (and glyphs the font has, and
// runs on the baseline); false, having drawn nothing, for any other.
bool ShowRunsByColour(cairo_t* cr, GSList* first, GSList* end, double x, double y,
                      const std::vector<LayoutRuns::Colours>* colours) {
  struct Group {
    PangoFont* font;
    guint16 red, green, blue;
    std::vector<cairo_glyph_t> glyphs;
  };
  std::vector<Group> groups;
  for (GSList* l = first; l != end; l = l->next) {
    const auto* run = static_cast<const PangoGlyphItem*>(l->data);
    if (run->y_offset != 0 || run->start_x_offset != 0 || run->end_x_offset != 0) return false;
    const PangoColor* colour = nullptr;
    for (GSList* a = run->item->analysis.extra_attrs; a != nullptr; a = a->next) {
      const auto* attr = static_cast<const PangoAttribute*>(a->data);
      if (attr->klass->type != PANGO_ATTR_FOREGROUND) return false;
      colour = &reinterpret_cast<const PangoAttrColor*>(attr)->color;
    }
    if ((colour == nullptr) == (colours == nullptr) || run->item->analysis.font == nullptr ||
        !PANGO_IS_CAIRO_FONT(run->item->analysis.font))
      return false;
    const PangoGlyphString* glyphs = run->glyphs;
    for (int k = 0; k < glyphs->num_glyphs; ++k)
      if (glyphs->glyphs[k].glyph != PANGO_GLYPH_EMPTY && (glyphs->glyphs[k].glyph & PANGO_GLYPH_UNKNOWN_FLAG))
        return false;
  }
  int at = 0;  // of the run, from x
  for (GSList* l = first; l != end; l = l->next) {
    const auto* run = static_cast<const PangoGlyphItem*>(l->data);
    PangoColor colour{0, 0, 0};
    for (GSList* a = run->item->analysis.extra_attrs; a != nullptr; a = a->next)
      colour = reinterpret_cast<const PangoAttrColor*>(a->data)->color;
    PangoFont* font = run->item->analysis.font;
    auto groupOf = [&](const PangoColor& c) {
      auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
        return g.font == font && g.red == c.red && g.green == c.green && g.blue == c.blue;
      });
      return g != groups.end() ? g : groups.insert(groups.end(), Group{font, c.red, c.green, c.blue, {}});
    };
    auto group = groupOf(colour);
    const double baseX = x + double(at) / PANGO_SCALE;
    const PangoGlyphString* glyphs = run->glyphs;
    // The stretch of one colour of the glyph's text (uncut rows).
    auto span = colours ? colours->begin() : std::vector<LayoutRuns::Colours>::const_iterator{};
    UInt32 spanEnd = 0;
    int position = 0;
    for (int k = 0; k < glyphs->num_glyphs; ++k) {
      const PangoGlyphInfo& g = glyphs->glyphs[k];
      if (colours != nullptr) {
        const UInt32 byte = UInt32(run->item->offset + glyphs->log_clusters[k]);
        if (byte >= spanEnd || byte < (span != colours->end() ? span->start : 0)) {
          span = std::upper_bound(colours->begin(), colours->end(), byte,
                                  [](UInt32 at, const LayoutRuns::Colours& c) { return at < c.end; });
          PangoColor c{0, 0, 0};
          spanEnd = UINT32_MAX;
          if (span != colours->end() && span->start <= byte) {
            c = {span->red, span->green, span->blue};
            spanEnd = span->end;
          } else if (span != colours->end()) {
            spanEnd = span->start;
          }
          group = groupOf(c);
        }
      }
      if (g.glyph != PANGO_GLYPH_EMPTY) {
        const double gx = baseX + double(position + g.geometry.x_offset) / PANGO_SCALE;
        const double gy = g.geometry.y_offset == 0 ? y : y + double(g.geometry.y_offset) / PANGO_SCALE;
        group->glyphs.push_back({g.glyph, gx, gy});
      }
      position += g.geometry.width;
    }
    at += position;
  }
  for (const Group& g : groups) {
    if (g.glyphs.empty()) continue;
    cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(g.font));
    if (scaled == nullptr) continue;
    cairo_save(cr);
    cairo_set_scaled_font(cr, scaled);
    cairo_set_source_rgba(cr, g.red / 65535., g.green / 65535., g.blue / 65535., 1.0);
    cairo_show_glyphs(cr, g.glyphs.data(), int(g.glyphs.size()));
    cairo_restore(cr);
  }
  return true;
}

// Draws a row, its left end at x and its baseline at y, with only the
// runs of glyphs that reach from lo to hi across it (pixels from its left
// end): a row of a minified line is far wider than the view, and its runs
// are many.
void ShowLineWithin(cairo_t* cr, PangoLayoutLine* line, double x, double y, double lo, double hi,
                    const std::vector<LayoutRuns::Colours>* colours) {
  // The line keeps its extents once measured: measured whole first.
  PangoRectangle ink, logical;
  pango_layout_line_get_extents(line, &ink, &logical);
  const int from = int(std::max(-1e9, lo * PANGO_SCALE)), to = int(std::min(1e9, hi * PANGO_SCALE));
  GSList *first = nullptr, *last = nullptr;
  int at = 0, firstAt = 0;
  for (GSList* l = line->runs; l != nullptr && at <= to; l = l->next) {
    const int width = pango_glyph_string_get_width(static_cast<PangoGlyphItem*>(l->data)->glyphs);
    if (at + width >= from) {
      if (first == nullptr) first = l, firstAt = at;
      last = l;
    }
    at += width;
  }
  if (first == nullptr) return;
  if (ShowRunsByColour(cr, first, last->next, x + double(firstAt) / PANGO_SCALE, y, colours)) return;
  GSList* const runs = line->runs;
  GSList* const after = last->next;
  line->runs = first;
  last->next = nullptr;
  cairo_move_to(cr, x + double(firstAt) / PANGO_SCALE, y);
  pango_cairo_show_layout_line(cr, line);
  last->next = after;
  line->runs = runs;
}

bool SetColor(cairo_t* cr, const double rgba[4]) {
  cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal interface

namespace we {

const StyleLook& LookOf(WEReference we, UInt32 style) {
  const StyleLook*& slot = we->looks[style];
  if (slot != nullptr) return *slot;
  StyleLook made;
  StyleLook* const look = &made;
  const StyleView s = we->styles[style];
  SInt16 family = 4;
  if (const StyleValue v = s.Find('font'); v && v->size() >= 2) std::memcpy(&family, v->data(), 2);
  look->family = WEFontFace(family);
  if (const StyleValue v = s.Find('ptsz'); v && v->size() >= 4) {
    Fixed size;
    std::memcpy(&size, v->data(), 4);
    look->size = std::clamp(double(size) / 65536.0, 1.0, 1000.0);
  }
  auto rgb = [](const StyleValue& v, double out[3]) {
    RGBColor c{};
    std::memcpy(&c, v->data(), std::min<size_t>(v->size(), sizeof c));
    out[0] = c.red / 65535.0;
    out[1] = c.green / 65535.0;
    out[2] = c.blue / 65535.0;
  };
  if (const StyleValue v = s.Find('colr'); v && !v->empty()) rgb(v, look->rgb);
  if (const StyleValue v = s.Find('pbcl'); v && v->size() >= 6) {
    look->hasBackground = true;
    rgb(v, look->background);
  }
  auto flag = [&](FourCharCode tag) {
    const StyleValue v = s.Find(tag);
    return v && !v->empty() && (*v)[0] != 0;
  };
  look->bold = flag('bold');
  look->italic = flag('ital');
  look->underline = flag('undl');
  // Paragraph attributes are 16.16 fixed pixels, kept within sane bounds.
  auto fixedAt = [&](FourCharCode tag, size_t at) -> SInt32 {
    const StyleValue v = s.Find(tag);
    if (v == nullptr || v->size() < at + 4) return 0;
    Fixed f;
    std::memcpy(&f, v->data() + at, 4);
    return SInt32(std::clamp(std::lround(double(f) / 65536.0), 0L, 4000L));
  };
  look->indent = fixedAt('lein', 0);
  look->rowSpacing = fixedAt('ledg', 0);
  look->paraSpacing = fixedAt('ledg', 4);
  // Styles that differ only in marks (a symbol's, a language's) look the
  // same: a large text has tens of thousands of styles and a few looks,
  // found by a hash of what they hold.
  char held[3 * sizeof(double) * 2 + sizeof(double) + 3 * sizeof(SInt32) + 1];
  char* at = held;
  auto put = [&at](const void* bytes, size_t count) {
    std::memcpy(at, bytes, count);
    at += count;
  };
  put(&made.size, sizeof made.size);
  put(made.rgb, sizeof made.rgb);
  put(made.background, sizeof made.background);
  const SInt32 paragraph[3] = {made.indent, made.rowSpacing, made.paraSpacing};
  put(paragraph, sizeof paragraph);
  *at++ = char(made.bold | made.italic << 1 | made.underline << 2 | made.hasBackground << 3);
  const UInt64 hash = std::hash<std::string_view>{}(std::string_view(held, size_t(at - held))) * 31 +
                      std::hash<std::string>{}(made.family);
  auto same = [&made](const StyleLook& o) {
    return o.family == made.family && o.size == made.size && std::equal(o.rgb, o.rgb + 3, made.rgb) &&
           o.bold == made.bold && o.italic == made.italic && o.underline == made.underline &&
           o.hasBackground == made.hasBackground && std::equal(o.background, o.background + 3, made.background) &&
           o.indent == made.indent && o.rowSpacing == made.rowSpacing && o.paraSpacing == made.paraSpacing;
  };
  auto [found, added] = we->lookIndex.try_emplace(hash, nullptr);
  if (!added && same(*found->second)) return *(slot = found->second);
  if (!added) {
    // Another look has the same hash: the few looks are gone through.
    for (const auto& look : we->lookList)
      if (same(*look)) return *(slot = look.get());
  }
  we->lookList.push_back(std::make_unique<StyleLook>(std::move(made)));
  slot = we->lookList.back().get();
  if (added) found->second = slot;
  return *slot;
}

int ShownBytes(PangoLayout* layout) { return RowsEnd(layout); }

void LayoutInit(WEReference we) {
  we->pango = pango_font_map_create_context(FontMap());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(we->pango, options);
  cairo_font_options_destroy(options);
  we->paras.Insert(0);
  we->paraY.Grow(0, EstimateHeight(we, 0));
  we->layoutWidth = Width(we);
}

void LayoutDispose(WEReference we) {
  for (SInt32 i = 0; i < we->paras.Length(); ++i) DropLayout(we, i);
  if (we->pango) g_object_unref(we->pango);
  we->pango = nullptr;
}

}  // namespace we

namespace {

// Pieces numbered from `from` on (as they were numbered) moved by delta:
// delta pieces were added before them, or -delta just before them taken
// away. The layouts and the range waiting for layout follow.
void ShiftPieces(WEReference we, SInt32 from, SInt32 delta) {
  if (delta == 0) return;
  for (auto& [layout, made] : we->layoutRuns)
    if (made.paragraph >= from) made.paragraph += delta;
  if (we->dirtyLast >= we->dirtyFirst) {
    if (delta > 0) {
      if (we->dirtyFirst >= from) we->dirtyFirst += delta;
      if (we->dirtyLast >= from) we->dirtyLast += delta;
    } else {
      // Pieces from + delta .. from - 1 went.
      const SInt32 gone = from + delta;
      auto fix = [&](SInt32 p) { return p >= from ? p + delta : std::min(p, gone - 1); };
      we->dirtyFirst = std::max<SInt32>(0, fix(we->dirtyFirst));
      we->dirtyLast = fix(we->dirtyLast);
    }
  }
}

// A new piece boundary at position, numbered index: it cuts piece index - 1,
// and the new piece has no height until it is given one.
void CutPiece(WEReference we, SInt32 index, SInt32 position) {
  if (index > 0) we->joinedRows.Forget(index - 1);  // it ends elsewhere
  we->segs.Insert(index, position);
  we->paraY.Insert(index, we->paraY.Start(index));
  we->paras.Insert(index);
  we->joinedRows.Inserted(index);
}

// Piece index joins the one before; its rows go.
void JoinPiece(WEReference we, SInt32 index) {
  if (index > 0) we->joinedRows.Forget(index - 1);
  DropLayout(we, index);
  we->paraY.Grow(index, -ParagraphHeight(we, index));
  we->paraY.Remove(index);
  we->paras.Delete(index);
  we->joinedRows.Deleted(index);
  we->segs.Remove(index);
}

// Where to cut a long paragraph near target (never before low, nor inside
// a character): after a space or a punctuation mark within a short way back,
// so that the row the cut ends looks as a wrap there would.
SInt32 CutNear(WEReference we, SInt32 target, SInt32 low) {
  auto splits = [&](SInt32 p) {
    const UniChar c = we->text.ValueAt(p);
    return !(c >= 0xDC00 && c <= 0xDFFF) && !g_unichar_ismark(c) && c != 0x200D && c != 13;
  };
  for (SInt32 p = target; p > std::max(low, target - 64); --p) {
    const UniChar before = we->text.ValueAt(p - 1);
    if ((before == ' ' || before == '\t' || before == ',' || before == ';' || before == '{' || before == '}' ||
         before == ')' || before == '>') &&
        splits(p))
      return p;
  }
  for (SInt32 p = target; p > std::max(low, target - 16); --p)
    if (splits(p)) return p;
  return target;
}

// Whether piece i is laid out in no more than two rows.
bool FewRows(WEReference we, SInt32 i) {
  PangoLayout* layout = we->paras[i].layout;
  if (layout == nullptr) return false;
  int rows = 0;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr && rows <= 2; l = l->next)
    rows += Shown(layout, static_cast<const PangoLayoutLine*>(l->data)) ? 1 : 0;
  return rows <= 2;
}

// Where piece i starts, when it is laid out in no more than two rows and
// the edit made in it is small (see Tidy); -1 otherwise.
SInt32 KeptWhole(WEReference we, SInt32 i, SInt32 count) {
  return count < kPiece && FewRows(we, i) ? we->segs.Start(i) : -1;
}

// An edit at position in piece i, near its start, may let the first word of
// the piece fit on the last row of the piece before, or no longer fit
// there: when that piece is laid out and its last row now wraps elsewhere,
// it is laid out again (and its end found again). The piece before was laid
// out with the look-ahead only (see LayoutEnd): an edit past it leaves the
// word it saw, and so its end, as they were.
void RecheckJoinBefore(WEReference we, SInt32 i, SInt32 position) {
  if (i <= 0 || i >= we->segs.Partitions() || StartsParagraph(we, we->segs.Start(i)) ||
      position - we->segs.Start(i) >= kLookAhead)
    return;
  // Only the piece's first word (up to where a row may wrap first) decides
  // whether it fits on the row before.
  const SInt32 from = we->segs.Start(i);
  if (position - from >= 2) {
    const std::string utf8 = ToUTF8(Copy(we, from, position));
    const glong chars = g_utf8_strlen(utf8.data(), glong(utf8.size()));
    std::vector<PangoLogAttr> attrs(size_t(chars) + 1);
    pango_get_log_attrs(utf8.data(), int(utf8.size()), -1, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    for (glong k = 1; k + 1 < chars; ++k)
      if (attrs[size_t(k)].is_line_break) return;  // a wrap could come before the edit
  }
  we->joinedRows.Forget(i - 1);
  PangoLayout* layout = we->paras[i - 1].layout;
  if (layout != nullptr && WrapsAt(we, i - 1, LastRowStart(we, i - 1, layout), we->segs.Start(i))) return;
  DropLayout(we, i - 1);
  MarkDirty(we, i - 1, i - 1);
}

// Gives pieces first .. last their estimated heights and marks them to be
// laid out.
void Estimate(WEReference we, SInt32 first, SInt32 last) {
  for (SInt32 i = first; i <= last; ++i) {
    DropLayout(we, i);
    SetParagraphHeight(we, i, EstimateHeight(we, i));
  }
  MarkDirty(we, first, last);
}

// Cuts the pieces first .. last that grew longer than kPieceMost, and joins
// a piece that continues a paragraph to the one before it when both fit in
// kPiece (or it is empty). A piece laid out in a row or two is not cut, nor
// the one that starts at keepStart (it was, before a small edit): cut,
// each part would only take the rest of its row back from the next.
void Tidy(WEReference we, SInt32 first, SInt32 last, SInt32 keepStart = -1) {
  first = std::max<SInt32>(0, first);
  last = std::min(last, we->segs.Partitions() - 1);
  for (SInt32 i = first; i <= last && i < we->segs.Partitions();) {
    const SInt32 start = we->segs.Start(i), length = we->segs.Start(i + 1) - start;
    if (i > 0 && !StartsParagraph(we, start) &&
        (length == 0 || we->segs.Start(i + 1) - we->segs.Start(i - 1) <= kPiece)) {
      JoinPiece(we, i);
      ShiftPieces(we, i + 1, -1);
      we->segmentsMoved = true;
      --last;
      --i;
      Estimate(we, i, i);
      if (i < first) first = i;
      continue;
    }
    if (length > kPieceMost && start != keepStart && !FewRows(we, i)) {
      const SInt32 pieces = (length + kPiece - 1) / kPiece;
      SInt32 made = 0, previous = start;
      for (SInt32 k = 1; k < pieces; ++k) {
        const SInt32 at = CutNear(we, start + SInt32(SInt64(length) * k / pieces), previous + 1);
        if (at <= previous || at >= start + length) continue;
        CutPiece(we, i + 1 + made, at);
        previous = at;
        ++made;
      }
      ShiftPieces(we, i + 1, made);  // those that followed piece i
      Estimate(we, i, i + made);
      we->segmentsMoved = we->segmentsMoved || made > 0;
      last += made;
      i += made + 1;
      continue;
    }
    ++i;
  }
}

}  // namespace

namespace we {

void LayoutTextRemoved(WEReference we, SInt32 start, SInt32 count) {
  // The piece boundaries within the text taken away go with it.
  const SInt32 s0 = we->segs.PartitionOf(start);
  SInt32 removed = 0;
  while (s0 + 1 < we->segs.Partitions() && we->segs.Start(s0 + 1) <= start + count) {
    JoinPiece(we, s0 + 1);
    ++removed;
  }
  // Text taken from the last row of a piece, or after it, leaves its wrap unknown.
  if (start + count > we->segs.Start(s0 + 1) - std::max<SInt32>(0, we->joinedRows.Get(s0))) we->joinedRows.Forget(s0);
  const SInt32 keep = removed == 0 ? KeptWhole(we, s0, count) : -1;
  we->segs.Grow(s0, -count);
  ShiftPieces(we, s0 + 1 + removed, -removed);
  DropLayout(we, s0);
  MarkDirty(we, s0, s0);
  RecheckJoinBefore(we, s0, start);
  Tidy(we, s0 - 1, s0 + 1, keep);
}

void LayoutTextInserted(WEReference we, SInt32 start, SInt32 count) {
  const SInt32 s0 = we->segs.PartitionOf(start);
  const SInt32 keep = KeptWhole(we, s0, count);
  // So does text put in its last row.
  if (start >= we->segs.Start(s0 + 1) - std::max<SInt32>(0, we->joinedRows.Get(s0))) we->joinedRows.Forget(s0);
  we->segs.Grow(s0, count);
  // Each paragraph begun in the new text begins a piece.
  const SInt32 line0 = we->lines.PartitionOf(start);
  SInt32 added = 0;
  for (SInt32 l = line0 + 1; l < we->lines.Partitions() && we->lines.Start(l) <= start + count; ++l) {
    if (we->lines.Start(l) <= start) continue;
    CutPiece(we, s0 + 1 + added, we->lines.Start(l));
    ++added;
  }
  ShiftPieces(we, s0 + 1, added);  // those that followed piece s0
  if (added > 0) {
    // Heights from the inserted text's style (one look-up serves all the
    // new paragraphs of an insertion, which is mostly uniform).
    const StyleLook& look = LookOf(we, StyleAt(we, start));
    for (SInt32 i = s0 + 1; i <= s0 + added; ++i)
      SetParagraphHeight(we, i, EstimateOf(we, look, look, TextEnd(we, i) - we->segs.Start(i), EndsParagraph(we, i)));
  }
  DropLayout(we, s0);
  MarkDirty(we, s0, s0 + added);
  RecheckJoinBefore(we, s0, start);
  // The pieces made and those beside them: a long one is cut, a short one
  // that continues a paragraph joins the one before.
  Tidy(we, s0 - 1, s0 + added + 1, added == 0 ? keep : -1);
}

void LayoutReadyAt(WEReference we, SInt32 offset) {
  const SInt32 piece = we->segs.PartitionOf(offset);
  we->segs.ReadyAt(piece);
  we->paraY.ReadyAt(piece);
}

}  // namespace we

namespace {

// The first piece of line, and the last.
SInt32 FirstPieceOf(WEReference we, SInt32 line) { return we->segs.PartitionOf(we->lines.Start(line)); }
SInt32 LastPieceOf(WEReference we, SInt32 line) {
  if (line + 1 >= we->lines.Partitions()) return we->segs.Partitions() - 1;
  return std::max<SInt32>(0, we->segs.PartitionOf(we->lines.Start(line + 1)) - 1);
}

void InvalidatePieces(WEReference we, SInt32 first, SInt32 last) {
  first = std::max<SInt32>(0, first);
  last = std::min(last, we->segs.Partitions() - 1);
  for (SInt32 i = first; i <= last; ++i) {
    DropLayout(we, i);
    we->joinedRows.Forget(i);  // rows of another width, or other fonts
  }
  MarkDirty(we, first, last);
}

}  // namespace

namespace we {

void LayoutInvalidate(WEReference we, SInt32 firstLine, SInt32 lastLine) {
  firstLine = std::max<SInt32>(0, firstLine);
  lastLine = std::min(lastLine, we->lines.Partitions() - 1);
  if (lastLine < firstLine) return;
  InvalidatePieces(we, FirstPieceOf(we, firstLine), LastPieceOf(we, lastLine));
}

void LayoutRestyled(WEReference we, SInt32 start, SInt32 end, bool coloursOnly) {
  const SInt32 first = we->segs.PartitionOf(start);
  SInt32 last = we->segs.PartitionOf(end);
  // A style set up to a piece's start leaves that piece as it was.
  if (last > first && end == we->segs.Start(last)) --last;
  for (SInt32 i = first; i <= last; ++i) {
    if (PangoLayout* layout = we->paras[i].layout) {
      auto made = we->layoutRuns.find(layout);
      if (made != we->layoutRuns.end()) made->second.restyled = true;
      else DropLayout(we, i);
    }
  }
  // New colours keep every row and height: a piece takes them when it is
  // drawn, and one out of view is not laid out for them (a parse colours a
  // long line's pieces far beyond the view).
  if (!coloursOnly) MarkDirty(we, first, last);
}

bool SameLaidOut(WEReference we, UInt32 a, UInt32 b) { return a == b || SameLaidOutLook(LookOf(we, a), LookOf(we, b)); }

bool SameShown(WEReference we, UInt32 a, UInt32 b) {
  if (a == b) return true;
  const StyleLook &x = LookOf(we, a), &y = LookOf(we, b);
  return SameLaidOutLook(x, y) && SameColours(x, y);
}

void LayoutInvalidateAll(WEReference we) { InvalidatePieces(we, 0, we->segs.Partitions() - 1); }

SInt32 TextHeight(WEReference we) { return we->paraY.Length(); }

SInt32 ParagraphIndent(WEReference we, SInt32 line) {
  line = std::clamp(line, 0, we->lines.Partitions() - 1);
  return LookOf(we, StyleAt(we, we->lines.Start(line))).indent;
}

namespace {

void Hold(WEReference we, SInt32 first, SInt32 last, bool toEnd) {
  if (we->heldLast < we->heldFirst) {
    we->heldFirst = first;
    we->heldLast = last;
  } else {
    we->heldFirst = std::min(we->heldFirst, first);
    we->heldLast = std::max(we->heldLast, last);
  }
  we->heldToEnd = we->heldToEnd || toEnd;
}

}  // namespace

void Redraw(WEReference we) {
  if (we->Feature(weFInhibitRedraw)) we->heldWhole = true;
  else if (we->hiView) HIViewSetNeedsDisplay(we->hiView, true);
}

void RedrawHeld(WEReference we) {
  const bool whole = we->heldWhole, any = we->heldLast >= we->heldFirst;
  const SInt32 first = we->heldFirst, last = we->heldLast;
  const bool toEnd = we->heldToEnd;
  we->heldWhole = we->heldToEnd = false;
  we->heldFirst = 0;
  we->heldLast = -1;
  if (whole) Redraw(we);
  else if (any) RedrawPieces(we, first, last, toEnd);
}

}  // namespace we

namespace {

void RedrawPieces(WEReference we, SInt32 first, SInt32 last, bool toEnd) {
  if (we->Feature(weFInhibitRedraw)) {
    Hold(we, first, last, toEnd);
    return;
  }
  if (we->hiView == nullptr) return;
  const SInt32 count = we->segs.Partitions();
  first = std::clamp<SInt32>(first, 0, count - 1);
  last = std::clamp<SInt32>(last, first, count - 1);
  const SInt32 top = std::max(we->view.top, ParagraphTop(we, first));
  const SInt32 bottom = toEnd ? we->view.bottom : std::min(we->view.bottom, ParagraphTop(we, last + 1));
  if (bottom <= top) return;
  // The rows across the whole view (its gutter and margins too), in its
  // own coordinates.
  HIRect r{{double(we->view.left), double(top)}, {double(std::max<SInt32>(1, we->view.right - we->view.left)),
                                                   double(bottom - top)}};
  if (WindowRef window = HIViewGetWindow(we->hiView)) HIViewConvertRect(&r, HIViewGetRoot(window), we->hiView);
  HIRect bounds{};
  HIViewGetBounds(we->hiView, &bounds);
  r.origin.x = bounds.origin.x;
  r.size.width = bounds.size.width;
  // What moved goes on below the view's rectangle, into the view's margin
  // (a gutter draws its marks there too).
  if (toEnd) r.size.height = std::max<CGFloat>(r.size.height, bounds.origin.y + bounds.size.height - r.origin.y);
  HIViewSetNeedsDisplayInRect(we->hiView, &r, true);
}

}  // namespace

namespace we {

void RedrawParagraphs(WEReference we, SInt32 first, SInt32 last, bool toEnd) {
  const SInt32 count = we->lines.Partitions();
  first = std::clamp<SInt32>(first, 0, count - 1);
  last = std::clamp<SInt32>(last, first, count - 1);
  RedrawPieces(we, FirstPieceOf(we, first), LastPieceOf(we, last), toEnd);
}

void RedrawRange(WEReference we, SInt32 start, SInt32 end) {
  const SInt32 first = we->segs.PartitionOf(start);
  SInt32 last = we->segs.PartitionOf(end);
  if (last > first && end == we->segs.Start(last)) --last;
  RedrawPieces(we, first, last, false);
}

void RedrawEdit(WEReference we, SInt32 start, SInt32 end, bool linesChanged, SInt32 heightBefore,
                SInt32 dirtyBefore) {
  // A cut or a join moved rows beside the edit as a new line would.
  linesChanged = linesChanged || we->segmentsMoved;
  we->segmentsMoved = false;
  const SInt32 first = we->segs.PartitionOf(start), last = we->segs.PartitionOf(end);
  if (we->Feature(weFInhibitRedraw)) {
    // Heights are checked when the rows are drawn.
    Hold(we, first, last, linesChanged);
    return;
  }
  if (we->hiView == nullptr || we->view.bottom <= we->view.top) return;
  const SInt32 from = dirtyBefore >= 0 ? std::min(first, dirtyBefore) : first;
  if (linesChanged) {
    RedrawPieces(we, from, last, true);
    return;
  }
  // Whether what follows moved is known once the changed pieces are laid
  // out: that waits for the next look at the geometry (a typed key's
  // scroll to the caret, the drawing), after the change's report, whose
  // re-colouring would otherwise have them laid out a second time.
  if (we->editHeightBefore >= 0) Settle(we);  // an earlier edit's first
  RedrawPieces(we, first, last, false);
  we->editFrom = from;
  we->editHeightBefore = heightBefore;
}

void SettleEdit(WEReference we) { Settle(we); }

namespace {

void RememberJump(WEReference we) {
  we->jump.pending = true;
  we->jump.sel = we->sel;
  we->jump.top = we->view.top - we->dest.top;
  we->jump.left = we->view.left - we->dest.left;
}

}  // namespace

void ScrollToSelection(WEReference we, bool context) {
  if (we->view.bottom <= we->view.top || we->view.right <= we->view.left) {
    // Shown once the view has a size.
    if (context) RememberJump(we);
    return;
  }
  const SInt32 p = we->sel.anchor == we->sel.start ? we->sel.end : we->sel.start;
  LongPt pt{};
  SInt16 lh = 0;
  CaretBox(we, p, 1, &pt, &lh);
  if (pt.v + lh > we->view.bottom) {
    // The caret goes to the bottom of the view: what will show above it is
    // laid out first. Left to the drawing, heights that were estimates
    // would push the caret out of view again, and the next key would
    // scroll (and draw) the whole view once more.
    // Top down, from where the heights known now put the view's top: a
    // piece laid out may move the start of the next (see EndAtRow).
    const SInt32 heightBefore = TextHeight(we);
    const SInt32 caretPiece = we->segs.PartitionOf(p);
    SInt32 room = we->view.bottom - we->view.top, first = caretPiece;
    while (first > 0 && room > 0) room -= ParagraphHeight(we, --first);
    for (SInt32 i = first; i < caretPiece; ++i) EnsureLayout(we, i);
    // Then from higher up while the rows laid out leave room, top down
    // again to the caret: a piece laid out after the one below it may have
    // moved that one's start, which is then laid out again in turn.
    room = we->view.bottom - we->view.top;
    SInt32 top = caretPiece;
    for (SInt32 i = caretPiece - 1; i >= 0 && room > 0; --i) {
      room -= ParagraphHeight(we, i);
      top = i;
    }
    if (top < first)
      for (SInt32 i = top; i < we->segs.PartitionOf(p); ++i) EnsureLayout(we, i);
    if (TextHeight(we) != heightBefore) {
      Redraw(we);  // rows in view may have moved, scrolled or not
      CaretBox(we, p, 1, &pt, &lh);
    }
  }
  // Three lines of context, or what the view has room for.
  const SInt32 height = we->view.bottom - we->view.top;
  const SInt32 margin = context ? std::max<SInt32>(0, std::min<SInt32>(3 * lh, (height - lh) / 2)) : 0;
  SInt32 dv = 0, dh = 0;
  // The least that shows the caret whole.
  const SInt32 least = pt.v < we->view.top          ? we->view.top - pt.v
                       : pt.v + lh > we->view.bottom ? std::max(we->view.bottom - (pt.v + lh), we->view.top - pt.v)
                                                     : 0;
  if (context && (pt.v + lh <= we->view.top || pt.v >= we->view.bottom))
    dv = we->view.top + (height - lh) / 2 - pt.v;  // from out of view: to the middle
  else if (pt.v < we->view.top + margin)
    dv = we->view.top + margin - pt.v;
  else if (pt.v + lh > we->view.bottom - margin)
    dv = std::max(we->view.bottom - (pt.v + lh) - margin, we->view.top - pt.v);
  // The context stops at the text's end.
  if (dv < 0) dv = std::max(dv, std::min(least, we->view.bottom - (we->dest.top + TextHeight(we))));
  // Never above the text's start.
  if (dv > 0) dv = std::min(dv, we->view.top - we->dest.top);
  if (pt.h < we->view.left)
    dh = we->view.left - pt.h + (we->view.right - we->view.left) / 4;
  else if (pt.h >= we->view.right)
    dh = we->view.right - pt.h - 1 - (we->view.right - we->view.left) / 4;
  dh = std::min(dh, we->view.left - we->dest.left);  // never past the left edge
  if (dh != 0 || dv != 0) WEScroll(dh, dv, we);
  if (context) RememberJump(we);
}

void KeepJumpInView(WEReference we) {
  if (!we->jump.pending) return;
  const Selection& s = we->jump.sel;
  if (s.start != we->sel.start || s.end != we->sel.end || s.anchor != we->sel.anchor ||
      we->jump.top != we->view.top - we->dest.top || we->jump.left != we->view.left - we->dest.left) {
    we->jump.pending = false;
    return;
  }
  ScrollToSelection(we, true);
}

}  // namespace we

// ---------------------------------------------------------------------------
// Rectangles and layout

void WEGetDestRect(LongRect* outDestRect, WEReference we) {
  if (outDestRect == nullptr || we == nullptr) return;
  Settle(we);
  *outDestRect = we->dest;
  outDestRect->bottom = we->dest.top + TextHeight(we);
}

void WESetDestRect(const LongRect* inDestRect, WEReference we) {
  if (inDestRect == nullptr || we == nullptr) return;
  we->dest = *inDestRect;
  if (Width(we) != we->layoutWidth) {
    we->layoutWidth = Width(we);
    LayoutInvalidateAll(we);
  }
  Redraw(we);
}

void WEGetViewRect(LongRect* outViewRect, WEReference we) {
  if (outViewRect && we) *outViewRect = we->view;
}

void WESetViewRect(const LongRect* inViewRect, WEReference we) {
  if (inViewRect == nullptr || we == nullptr) return;
  const bool resized = inViewRect->bottom - inViewRect->top != we->view.bottom - we->view.top ||
                       inViewRect->right - inViewRect->left != we->view.right - we->view.left;
  we->view = *inViewRect;
  Redraw(we);
  if (resized) KeepJumpInView(we);
}

OSStatus WECalText(WEReference we) {
  if (we == nullptr) return paramErr;
  we->layoutWidth = Width(we);
  LayoutInvalidateAll(we);
  Settle(we, kEagerParagraphs, kEagerUnits);
  Redraw(we);
  // New widths move the lines: a jump still standing is shown again.
  KeepJumpInView(we);
  return noErr;
}

void WEScroll(SInt32 inHOffset, SInt32 inVOffset, WEReference we) {
  if (we == nullptr || (inHOffset == 0 && inVOffset == 0)) return;
  we->dest.left += inHOffset;
  we->dest.right += inHOffset;
  we->dest.top += inVOffset;
  we->dest.bottom += inVOffset;
  Redraw(we);
  if (we->scrollHook) we->scrollHook(we);
}

// ---------------------------------------------------------------------------
// Offsets and points

SInt32 WEGetOffset(const LongPt* inPoint, WEEdge* outEdge, WEReference we) {
  if (we == nullptr || inPoint == nullptr) return 0;
  Settle(we);
  if (outEdge) *outEdge = kLeadingEdge;
  const SInt32 rel = inPoint->v - we->dest.top;
  if (rel < 0) return 0;
  if (rel >= TextHeight(we)) {
    if (outEdge) *outEdge = kTrailingEdge;
    return Length(we);
  }
  SInt32 i = 0;
  PangoLayout* layout = LaidOut(we, &i, [&] { return we->paraY.PartitionOf(rel); });
  const SInt32 top = ParagraphTop(we, i);
  int index = 0, trailing = 0;
  const double x = double(inPoint->h - ParaLeft(we, i)), y = double(inPoint->v - top);
  constexpr double kReach = 2.0 * kMaxRowWidth - 1;  // still an int in pango units
  // Below the rows shown (in the spacing after them), the last row shown.
  const int yUnits = std::min(int(std::clamp(y, 0.0, kReach) * PANGO_SCALE), std::max(0, ShownHeight(layout) - 1));
  pango_layout_xy_to_index(layout, int(std::clamp(x, -kReach, kReach) * PANGO_SCALE), yUnits, &index, &trailing);
  SInt32 units = UnitsOf(layout, index);
  if (trailing > 0) {
    const char* p = pango_layout_get_text(layout) + index;
    for (int k = 0; k < trailing && *p; ++k, p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    if (outEdge) *outEdge = kTrailingEdge;
  }
  return std::min(we->segs.Start(i) + units, TextEnd(we, i));
}

SInt32 WEGetShownEnd(WEReference we) {
  if (we == nullptr || we->view.bottom <= we->view.top) return 0;
  const SInt32 pieces = we->segs.Partitions();
  if (pieces <= 0) return 0;
  const SInt32 i = std::min(ParagraphAt(we, we->view.bottom - 1) + 1, pieces - 1);
  return we->segs.Start(i + 1);
}

void WEGetPoint(SInt32 inOffset, SInt16 inDirection, LongPt* outPoint, SInt16* outLineHeight, WEReference we) {
  if (we == nullptr || outPoint == nullptr) return;
  CaretBox(we, inOffset, inDirection, outPoint, outLineHeight);
}

RgnHandle WEGetHiliteRgn(SInt32 inStart, SInt32 inEnd, WEReference we) {
  RgnHandle rgn = NewRgn();
  if (we == nullptr || rgn == nullptr) return rgn;
  SInt32 start = inStart < 0 ? we->sel.start : inStart;
  SInt32 end = inEnd < 0 ? we->sel.end : inEnd;
  if (start > end) std::swap(start, end);
  RgnHandle box = NewRgn();
  for (const Box& b : RangeBoxes(we, ClampOffset(we, start), ClampOffset(we, end))) {
    const SInt32 l = std::max(b.left, we->view.left), t = std::max(b.top, we->view.top);
    const SInt32 r = std::min(b.right, we->view.right), btm = std::min(b.bottom, we->view.bottom);
    if (l >= r || t >= btm) continue;
    auto s16 = [](SInt32 v) { return SInt16(std::clamp<SInt32>(v, INT16_MIN, INT16_MAX)); };
    SetRectRgn(box, s16(l), s16(t), s16(r), s16(btm));
    UnionRgn(rgn, box, rgn);
  }
  DisposeRgn(box);
  return rgn;
}

// ---------------------------------------------------------------------------
// Drawing

void WEUpdate(RgnHandle inUpdateRgn, WEReference we) {
  if (we == nullptr || we->context == nullptr || we->Feature(weFInhibitRedraw)) return;
  cairo_t* cr = QuartzContextGetCairo(we->context);
  if (cr == nullptr) return;
  SInt32 left = we->view.left, top = we->view.top, right = we->view.right, bottom = we->view.bottom;
  if (inUpdateRgn) {
    Rect r;
    GetRegionBounds(inUpdateRgn, &r);
    left = std::max<SInt32>(left, r.left);
    top = std::max<SInt32>(top, r.top);
    right = std::min<SInt32>(right, r.right);
    bottom = std::min<SInt32>(bottom, r.bottom);
  }
  {
    // Only what the context still lets through (a host draws the dirty
    // area of its window).
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    left = std::max<SInt32>(left, SInt32(std::floor(x0)));
    top = std::max<SInt32>(top, SInt32(std::floor(y0)));
    right = std::min<SInt32>(right, SInt32(std::ceil(x1)));
    bottom = std::min<SInt32>(bottom, SInt32(std::ceil(y1)));
  }
  if (left >= right || top >= bottom) return;
  const SInt32 heightBefore = TextHeight(we);
  const SInt32 dirtyBefore = we->dirtyLast >= we->dirtyFirst ? we->dirtyFirst : -1;
  Settle(we);
  // Laid out only now, a paragraph took another height: what follows it
  // moved, outside the area drawn now as well.
  if (dirtyBefore >= 0 && TextHeight(we) != heightBefore) RedrawPieces(we, dirtyBefore, dirtyBefore, true);

  cairo_save(cr);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);

  const CGRect dirty{{double(left), double(top)}, {double(right - left), double(bottom - top)}};
  if (we->eraseHook) {
    CGContextSaveGState(we->context);
    we->eraseHook(we->context, &dirty, &we->viewRecord, we);
    CGContextRestoreGState(we->context);
  } else {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }

  // The selection under the text.
  if (we->sel.end > we->sel.start && (we->active || we->Feature(weFOutlineHilite))) {
    for (const Box& b : RangeBoxes(we, we->sel.start, we->sel.end)) {
      cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
      if (we->active) {
        SetColor(cr, we->viewRecord.hilite);
        cairo_fill(cr);
      } else {
        cairo_save(cr);
        cairo_clip(cr);
        cairo_rectangle(cr, b.left + 0.5, b.top + 0.5, b.right - b.left - 1, b.bottom - b.top - 1);
        SetColor(cr, we->viewRecord.inactiveHilite);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_restore(cr);
      }
    }
  }

  // The paragraphs that meet the dirty area, and the one on each side when
  // its glyphs reach into it.
  // Those below are found again as each is laid out: a piece laid out
  // only now takes its own height, and may give its last row to the next.
  const SInt32 heightDrawn = TextHeight(we);
  const SInt32 firstMet = ParagraphAt(we, top);
  const SInt32 first = std::max<SInt32>(0, firstMet - 1);
  SInt32 changedFrom = -1;
  for (SInt32 i = first; i <= std::min(ParagraphAt(we, bottom - 1) + 1, we->segs.Partitions() - 1); ++i) {
    const SInt32 heightThen = TextHeight(we);
    PangoLayout* layout = EnsureLayout(we, i);
    if (changedFrom < 0 && TextHeight(we) != heightThen) changedFrom = i;
    const SInt32 lastMet = ParagraphAt(we, bottom - 1);
    if ((i < firstMet && !(InkReach(layout) & kInkBelow)) || (i > lastMet && !(InkReach(layout) & kInkAbove)))
      continue;
    const std::vector<LayoutRuns::Colours>* colours = Colour(we, i, layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      if (!Shown(layout, line)) break;
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      const double x = ParaLeft(we, i) + double(logical.x) / PANGO_SCALE;
      const double rowTop = ParagraphTop(we, i) + double(logical.y) / PANGO_SCALE;
      const double rowHeight = double(logical.height) / PANGO_SCALE;
      // The rows that meet the area, and those beside them whose glyphs
      // reach into it.
      if (rowTop + 2 * rowHeight <= top || rowTop - rowHeight >= bottom) continue;
      const double baseline = ParagraphTop(we, i) + double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
      if (rowTop + rowHeight <= top || rowTop >= bottom) {
        // The line keeps its extents: measured once. A pixel of room, as
        // the outlines are drawn smoothed.
        PangoRectangle ink;
        pango_layout_line_get_extents(line, &ink, nullptr);
        const double inkTop = baseline + double(ink.y) / PANGO_SCALE, inkBottom = inkTop + double(ink.height) / PANGO_SCALE;
        if (ink.height <= 0 || inkBottom + 1 <= top || inkTop - 1 >= bottom) continue;
      }
      ShowLineWithin(cr, line, x, baseline, left - x - 2 * rowHeight, right - x + 2 * rowHeight, colours);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }
  // What follows a piece that took another height moved, beyond the area
  // drawn now as well.
  if (changedFrom >= 0 && TextHeight(we) != heightDrawn) RedrawPieces(we, changedFrom, changedFrom, true);

  // The caret.
  if (we->active && we->caretOn && we->sel.start == we->sel.end && !we->Feature(weFReadOnly)) {
    LongPt pt{};
    SInt16 lh = 0;
    CaretBox(we, we->sel.start, 1, &pt, &lh);
    cairo_rectangle(cr, pt.h, pt.v, 1, lh);
    SetColor(cr, we->viewRecord.caret);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// The view record

WEViewReference WEGetCurrentView(WEReference we) { return we ? &we->viewRecord : nullptr; }

namespace {

double* ViewColor(WESelector tag, WEViewReference view) {
  switch (tag) {
    case 'hili': return view->hilite;
    case 'inhi': return view->inactiveHilite;
    case 'cart': return view->caret;
  }
  return nullptr;
}

}  // namespace

OSStatus WESetViewInfo(WESelector inTag, const void* inValue, ByteCount inValueSize, WEViewReference inView) {
  if (inView == nullptr || inValue == nullptr) return paramErr;
  double* color = ViewColor(inTag, inView);
  if (color == nullptr) return paramErr;
  if (inValueSize == sizeof(ATSURGBAlphaColor)) {
    const auto* c = static_cast<const ATSURGBAlphaColor*>(inValue);
    color[0] = c->red, color[1] = c->green, color[2] = c->blue, color[3] = c->alpha;
  } else if (inValueSize == sizeof(RGBColor)) {
    const auto* c = static_cast<const RGBColor*>(inValue);
    color[0] = c->red / 65535.0, color[1] = c->green / 65535.0, color[2] = c->blue / 65535.0, color[3] = 1;
  } else {
    return paramErr;
  }
  if (inView->owner) Redraw(inView->owner);
  return noErr;
}

OSStatus WEGetViewInfo(WESelector inTag, void* outValue, ByteCount inValueSize, WEViewReference inView) {
  if (inView == nullptr || outValue == nullptr) return paramErr;
  const double* color = ViewColor(inTag, inView);
  if (color == nullptr) return paramErr;
  if (inValueSize == sizeof(ATSURGBAlphaColor)) {
    *static_cast<ATSURGBAlphaColor*>(outValue) = {float(color[0]), float(color[1]), float(color[2]), float(color[3])};
  } else if (inValueSize == sizeof(RGBColor)) {
    *static_cast<RGBColor*>(outValue) = {UInt16(color[0] * 65535 + 0.5), UInt16(color[1] * 65535 + 0.5),
                                         UInt16(color[2] * 65535 + 0.5)};
  } else {
    return paramErr;
  }
  return noErr;
}
