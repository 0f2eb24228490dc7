// The text engine's layout: offsets and points, wrapping, highlight areas,
// scrolling, clicks and keys, and the drawing of a line into a bitmap.
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HIView.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "ViewInternal.h"
#include "WASTE.h"
#include "WEInternal.h"
#include "WasteEngine.h"

namespace {

// A bitmap to draw into, in the y-down coordinates of a window's root
// (into pixels when given, else into memory of its own).
struct Bitmap {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = nullptr;
  Bitmap(int width, int height, void* pixels = nullptr)
      : context(CGBitmapContextCreate(pixels, size_t(width), size_t(height), 8, size_t(width) * 4, space,
                                      kCGImageAlphaPremultipliedLast)) {
    if (context == nullptr) return;
    CGContextTranslateCTM(context, 0, height);
    CGContextScaleCTM(context, 1, -1);
  }
  ~Bitmap() {
    if (context != nullptr) CGContextRelease(context);
    CGColorSpaceRelease(space);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
};

struct Engine : WasteEngine {
  explicit Engine(SInt32 destWidth = 2000, LongRect view = {10, 20, 210, 320})
      : WasteEngine({view.top, view.left, view.top, view.left + destWidth}, view, weDoUndo | weDoAutoScroll) {}
  void Put(const std::string& text) {
    ASSERT_EQ(WEPut(0, WEGetTextLength(we), text.data(), text.size(), 0, 0, 0, nullptr, nullptr, we), noErr);
    WECalText(we);
  }
  LongPt Point(SInt32 offset, SInt16* lh = nullptr, SInt16 direction = 1) const {
    LongPt p{};
    SInt16 h = 0;
    WEGetPoint(offset, direction, &p, &h, we);
    if (lh) *lh = h;
    return p;
  }
};

TEST(WasteLayout, OffsetsAndPointsRoundTripOnCarriageReturnText) {
  Engine e;
  e.Put("first line\rsecond\r\rla\tst");
  const SInt32 n = WEGetTextLength(e.we);
  SInt32 previousTop = -1;
  for (SInt32 offset = 0; offset <= n; ++offset) {
    SInt16 lh = 0;
    const LongPt p = e.Point(offset, &lh);
    EXPECT_GT(lh, 8) << offset;
    // The middle of the line at the point's x finds the offset again.
    LongPt probe{p.v + lh / 2, p.h};
    EXPECT_EQ(WEGetOffset(&probe, nullptr, e.we), offset) << offset;
    const SInt32 line = WEOffsetToLine(offset, e.we);
    SInt32 ls, le;
    WEGetLineRange(line, &ls, &le, e.we);
    if (offset == ls) {
      EXPECT_EQ(p.h, 20) << offset;  // lines start at the destination's left
      EXPECT_GT(p.v, previousTop) << offset;
      previousTop = p.v;
    }
  }
  EXPECT_EQ(e.Point(0).v, 10);
  // Above the text: the start; below it: the end; left of a line: its start.
  LongPt above{-50, 100}, below{5000, 0}, left{e.Point(11).v + 2, -100};
  EXPECT_EQ(WEGetOffset(&above, nullptr, e.we), 0);
  EXPECT_EQ(WEGetOffset(&below, nullptr, e.we), n);
  EXPECT_EQ(WEGetOffset(&left, nullptr, e.we), 11);
  // Right of a line's end: before its line break.
  LongPt right{e.Point(0).v + 2, 1500};
  EXPECT_EQ(WEGetOffset(&right, nullptr, e.we), 10);
  // The destination's bottom is the end of the text.
  LongRect dest;
  WEGetDestRect(&dest, e.we);
  SInt16 lh;
  const LongPt last = e.Point(n, &lh);
  EXPECT_EQ(dest.bottom, last.v + lh);
}

TEST(WasteLayout, TabStopsFollowTheTabWidth) {
  Engine e;
  e.Put("\tx\r    x");
  const SInt32 left = e.Point(0).h;
  const SInt32 fourSpaces = e.Point(7).h - left;
  ASSERT_GT(fourSpaces, 0);
  struct Case {
    SInt16 width;
    SInt32 stop;  // where the text after the tab starts
  } cases[] = {{4, fourSpaces}, {16, 4 * fourSpaces}, {0, 2 * fourSpaces}, {1, fourSpaces / 4}};
  for (const Case& c : cases) {
    ASSERT_EQ(WESetInfo(weTabWidthInfo, &c.width, e.we), noErr);
    SInt16 now = -1;
    WEGetInfo(weTabWidthInfo, &now, e.we);
    EXPECT_EQ(now, c.width);
    EXPECT_NEAR(e.Point(1).h - left, c.stop, 2) << c.width;
  }
  const SInt16 wrong = 256;
  EXPECT_EQ(WESetInfo(weTabWidthInfo, &wrong, e.we), paramErr);
}

TEST(WasteLayout, WrapsToTheDestinationWidth) {
  Engine wide;
  Engine narrow(120);
  const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  wide.Put(text);
  narrow.Put(text);
  EXPECT_EQ(WECountLines(narrow.we), 1);  // lines are paragraphs, not rows
  LongRect a, b;
  WEGetDestRect(&a, wide.we);
  WEGetDestRect(&b, narrow.we);
  EXPECT_GT(b.bottom - b.top, 2 * (a.bottom - a.top));
  // Every offset stays within the width, and rows go down.
  SInt32 rows = 0, lastV = -1;
  for (SInt32 i = 0; i <= SInt32(text.size()); ++i) {
    const LongPt p = narrow.Point(i);
    EXPECT_LE(p.h, 20 + 120) << i;
    if (p.v != lastV) ++rows, lastV = p.v;
  }
  EXPECT_GT(rows, 2);
  // At a wrap, direction 0 names the end of the upper row.
  SInt32 wrap = -1;
  for (SInt32 i = 1; i < SInt32(text.size()) && wrap < 0; ++i)
    if (narrow.Point(i).v > narrow.Point(i - 1).v) wrap = i;
  ASSERT_GT(wrap, 0);
  EXPECT_EQ(narrow.Point(wrap, nullptr, 0).v, narrow.Point(wrap - 1).v);
  EXPECT_GE(narrow.Point(wrap, nullptr, 0).h, narrow.Point(wrap - 1).h);
  // A new width re-wraps.
  LongRect dest = b;
  dest.right = dest.left + 2000;
  WESetDestRect(&dest, narrow.we);
  WEGetDestRect(&b, narrow.we);
  EXPECT_EQ(b.bottom - b.top, a.bottom - a.top);
}

TEST(WasteLayout, HiliteRegionCoversTheSelectedRows) {
  Engine e;
  e.Put("one\rtwo words\rthree");
  RgnHandle none = WEGetHiliteRgn(-1, -1, e.we);  // the empty selection
  EXPECT_TRUE(EmptyRgn(none));
  DisposeRgn(none);

  WESetSelection(8, 13, e.we);  // "words"
  RgnHandle rgn = WEGetHiliteRgn(-1, -1, e.we);
  Rect r;
  GetRegionBounds(rgn, &r);
  SInt16 lh;
  const LongPt p8 = e.Point(8, &lh), p13 = e.Point(13);
  EXPECT_EQ(r.top, p8.v);
  EXPECT_EQ(r.bottom, p8.v + lh);
  EXPECT_NEAR(r.left, p8.h, 1);
  EXPECT_NEAR(r.right, p13.h, 1);
  Point inside{SInt16(p8.v + 2), SInt16(p8.h + 3)}, outside{SInt16(p8.v + lh + 2), SInt16(p8.h + 3)};
  EXPECT_TRUE(PtInRgn(inside, rgn));
  EXPECT_FALSE(PtInRgn(outside, rgn));
  DisposeRgn(rgn);

  // Across a line break the first row reaches the view's right edge; all
  // stays within the view.
  rgn = WEGetHiliteRgn(2, 6, e.we);
  GetRegionBounds(rgn, &r);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.top, e.Point(2).v);
  EXPECT_GT(r.bottom, e.Point(6).v);
  DisposeRgn(rgn);
}

int gScrolls = 0;
void CountScroll(WEReference) { ++gScrolls; }

TEST(WasteLayout, ScrollingMovesTheDestinationAndKeepsTheCaretInView) {
  Engine e(2000, LongRect{0, 0, 100, 300});
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r";
  e.Put(text);
  WEScrollProcPtr hook = CountScroll;
  WESetInfo(weScrollHook, &hook, e.we);
  gScrolls = 0;
  WEScroll(-5, -30, e.we);
  LongRect dest;
  WEGetDestRect(&dest, e.we);
  EXPECT_EQ(dest.top, -30);
  EXPECT_EQ(dest.left, -5);
  EXPECT_EQ(gScrolls, 1);
  WEScroll(0, 0, e.we);
  EXPECT_EQ(gScrolls, 1);
  WEScroll(5, 30, e.we);

  // Selecting the end scrolls it into view (automatic scrolling is on).
  WESetSelection(WEGetTextLength(e.we), WEGetTextLength(e.we), e.we);
  SInt16 lh;
  const LongPt p = e.Point(WEGetTextLength(e.we), &lh);
  EXPECT_GE(p.v, 0);
  EXPECT_LE(p.v + lh, 100);
  EXPECT_GT(gScrolls, 2);
  // Points follow the scroll: offsets under the view's top are near the end.
  LongPt top{1, 1};
  EXPECT_GT(WEOffsetToLine(WEGetOffset(&top, nullptr, e.we), e.we), 30);
}

// A selection set from outside (a jump to a function, a find, an error)
// shows in the middle of the view when it was out of view, and with lines
// of context when it was near an edge; at the text's ends the context stops
// there. A caret moved by keys scrolls no further than it must.
TEST(WasteLayout, AJumpShowsItsTargetWithContext) {
  Engine e(2000, LongRect{0, 0, 200, 300});
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\r";
  e.Put(text + "end");
  auto jump = [&](int line) {
    SInt32 start = 0, end = 0;
    WEGetLineRange(line, &start, &end, e.we);
    WESetSelection(start, start, e.we);
    SInt16 lh = 0;
    const LongPt p = e.Point(start, &lh);
    return std::make_pair(p.v / lh, (200 - (p.v + lh)) / lh);  // whole lines above and below it
  };
  auto [above, below] = jump(60);  // below the view: in the middle
  EXPECT_GE(below, 3);
  EXPECT_LE(std::abs(above - below), 1);
  std::tie(above, below) = jump(20);  // above it
  EXPECT_LE(std::abs(above - below), 1);
  // On the last line in view: a few lines come up under it.
  const int last = 20 + below;
  std::tie(above, below) = jump(last);
  EXPECT_EQ(below, 3);
  std::tie(above, below) = jump(last - 1);  // in view with room around it: nothing moves
  EXPECT_EQ(below, 4);
  std::tie(above, below) = jump(1);  // near the start: nothing above the text
  LongRect dest{};
  WEGetDestRect(&dest, e.we);
  EXPECT_EQ(dest.top, 0);
  jump(100);  // the last line: no blank below the text
  WEGetDestRect(&dest, e.we);
  EXPECT_EQ(dest.bottom, 200);
}

// A jump made before the view took its final size (an error pane opening
// under the text, a window still being laid out) is shown again once it has
// it; after the user scrolled away, a new size leaves the text where it is.
TEST(WasteLayout, AJumpStaysInViewWhenTheViewShrinks) {
  Engine e(2000, LongRect{0, 0, 400, 300});
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r";
  e.Put(text);
  SInt32 start = 0, end = 0;
  WEGetLineRange(30, &start, &end, e.we);  // low in the view as it opens: no scroll
  WESetSelection(start, start, e.we);
  SInt16 lh = 0;
  ASSERT_LT(e.Point(start, &lh).v + lh, 400);
  const LongRect shrunk{0, 0, 200, 300};
  WESetViewRect(&shrunk, e.we);
  LongPt p = e.Point(start, &lh);
  EXPECT_GE(p.v, 3 * lh);
  EXPECT_LE(p.v + lh, 200 - 3 * lh);
  // Scrolled away by the user: the view keeps its place at the next size.
  WEScroll(0, 20 * lh, e.we);
  const LongPt before = e.Point(start);
  const LongRect smaller{0, 0, 150, 300};
  WESetViewRect(&smaller, e.we);
  EXPECT_EQ(e.Point(start).v, before.v);
  // And a jump into a view that has no size yet shows once it has one.
  WEGetLineRange(150, &start, &end, e.we);
  const LongRect none{0, 0, 0, 0};
  WESetViewRect(&none, e.we);
  WESetSelection(start, start, e.we);
  const LongRect shown{0, 0, 300, 300};
  WESetViewRect(&shown, e.we);
  p = e.Point(start, &lh);
  EXPECT_GE(p.v, 3 * lh);
  EXPECT_LE(p.v + lh, 300 - 3 * lh);
}

// Far into a long text, paragraphs are laid out when first needed (their
// heights are estimates till then). Scrolled to a caret below the view,
// the caret stays in view once the view is drawn: else the next key
// scrolls, and redraws the whole view, again.
TEST(WasteLayout, ACaretScrolledIntoViewStaysThereOnceTheViewIsDrawn) {
  constexpr int W = 160, H = 200;
  const Bitmap bitmap(W, H);
  CGContextRef ctx = bitmap.context;
  ASSERT_NE(ctx, nullptr);
  Engine e(W, LongRect{0, 0, H, W});
  std::string text;
  // Each paragraph wraps to a few rows at this width.
  for (int i = 0; i < 3000; ++i)
    text += "$total = $price * $quantity + $shipping - $discount; // " + std::to_string(i) + "\r";
  e.Put(text);
  WESetInfo(weCGContextInfo, &ctx, e.we);
  WEActivate(e.we);
  for (const int line : {2900, 2600}) {
    SInt32 start = 0, end = 0;
    WEGetLineRange(line, &start, &end, e.we);
    WESetSelection(start + 3, start + 3, e.we);
    WEUpdate(nullptr, e.we);
    SInt16 lh = 0;
    const LongPt p = e.Point(start + 3, &lh);
    EXPECT_GE(p.v, 0) << line;
    EXPECT_LE(p.v + lh, H) << line;
  }
}

TEST(WasteLayout, ClicksAndKeysMoveTheSelection) {
  Engine e;
  e.Put("foo bar\rbaz qux");
  SInt16 lh;
  const LongPt p5 = e.Point(5, &lh);
  Point hit{SInt16(p5.v + lh / 2), SInt16(p5.h + 1)};
  SInt32 s, end;
  WEClick(hit, 0, 100, e.we);
  WEGetSelection(&s, &end, e.we);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(end, 5);
  WEClick(hit, 0, 110, e.we);  // double click: the word
  WEGetSelection(&s, &end, e.we);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(end, 7);
  WEClick(hit, 0, 120, e.we);  // triple click: the line
  WEGetSelection(&s, &end, e.we);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(end, 8);
  const LongPt p10 = e.Point(10);
  Point later{SInt16(p10.v + lh / 2), SInt16(p10.h + 1)};
  WEClick(hit, 0, 500, e.we);
  WEClick(later, 0x0200, 600, e.we);  // shift extends from the anchor
  WEGetSelection(&s, &end, e.we);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(end, 10);

  struct {
    UniChar key;
    UInt32 modifiers;
    SInt32 from, wantStart, wantEnd;
  } keys[] = {
      {29, 0, 5, 6, 6},        {28, 0, 5, 4, 4},        {31, 0, 1, 9, 9},      {30, 0, 9, 1, 1},
      {29, 0x0200, 5, 5, 6},   {29, 0x0800, 1, 3, 3},   {28, 0x0100, 10, 8, 8}, {29, 0x0100, 1, 7, 7},
      {31, 0x0100, 2, 15, 15}, {30, 0x0100, 12, 0, 0},
      // With shift each gesture extends from the anchor.
      {28, 0x0300, 10, 8, 10}, {29, 0x0300, 1, 1, 7},  {31, 0x0300, 2, 2, 15}, {30, 0x0300, 12, 0, 12},
      {28, 0x0A00, 10, 8, 10}, {29, 0x0A00, 1, 1, 3},
      // Option-page down and up take the caret along (a short text: to its ends).
      {12, 0x0800, 2, 15, 15}, {11, 0x0800, 12, 0, 0},  {12, 0x0A00, 2, 2, 15},
  };
  for (auto& k : keys) {
    WESetSelection(k.from, k.from, e.we);
    ASSERT_EQ(WETextInput(&k.key, 1, 0, k.modifiers, e.we), noErr);
    WEGetSelection(&s, &end, e.we);
    EXPECT_EQ(s, k.wantStart) << int(k.key) << "/" << k.modifiers;
    EXPECT_EQ(end, k.wantEnd) << int(k.key) << "/" << k.modifiers;
  }
}

TEST(WasteLayout, OptionPageDownScrollsAPageAndTakesTheCaretAlong) {
  Engine e;
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line\r";
  e.Put(text);
  SInt16 lh = 0;
  e.Point(0, &lh);
  ASSERT_GT(lh, 0);
  const UniChar pageDown = 12, pageUp = 11;
  WESetSelection(0, 0, e.we);
  ASSERT_EQ(WETextInput(&pageDown, 1, 121, 0x0800, e.we), noErr);
  SInt32 s, end;
  WEGetSelection(&s, &end, e.we);
  EXPECT_EQ(s, end);
  // A page of rows further down, and the view went with it: the caret keeps
  // its place on the screen, near the top.
  const SInt32 line = WEOffsetToLine(s, e.we);
  EXPECT_GE(line, (200 - 10) / lh - 1);
  EXPECT_LE(line, (200 - 10) / lh + 1);
  LongRect dest;
  WEGetDestRect(&dest, e.we);
  EXPECT_LT(dest.top, 10);
  const LongPt caret = e.Point(s);
  EXPECT_GE(caret.v, 10);
  EXPECT_LT(caret.v, 10 + 2 * lh);
  ASSERT_EQ(WETextInput(&pageUp, 1, 116, 0x0800, e.we), noErr);
  WEGetSelection(&s, &end, e.we);
  EXPECT_EQ(s, 0);
  WEGetDestRect(&dest, e.we);
  EXPECT_EQ(dest.top, 10);
}

int gErases = 0;
CGRect gDirty;
void Erase(CGContextRef c, const CGRect* dirty, WEViewReference view, WEReference we) {
  ++gErases;
  gDirty = *dirty;
  EXPECT_EQ(view, WEGetCurrentView(we));
  CGContextSetRGBFillColor(c, 1, 1, 0.5, 1);  // a pale yellow
  CGContextFillRect(c, *dirty);
}

TEST(WasteLayout, DrawsTheTextIntoABitmap) {
  constexpr int W = 200, H = 60;
  const Bitmap bitmap(W, H);
  CGContextRef ctx = bitmap.context;
  ASSERT_NE(ctx, nullptr);

  Engine e(2000, LongRect{0, 0, H, W});
  e.Put("MMMMMM\r");
  const RGBColor red{0xFFFF, 0, 0};
  WESetOneAttribute(3, 6, 'colr', &red, 6, e.we);
  WESetInfo(weCGContextInfo, &ctx, e.we);
  WECGEraseProcPtr erase = Erase;
  WESetInfo(weCGEraseHook, &erase, e.we);
  WEActivate(e.we);
  WESetSelection(7, 7, e.we);
  gErases = 0;
  WEUpdate(nullptr, e.we);
  EXPECT_EQ(gErases, 1);
  EXPECT_EQ(gDirty.size.width, W);
  EXPECT_EQ(gDirty.size.height, H);

  auto* px = static_cast<const UInt8*>(CGBitmapContextGetData(ctx));
  ASSERT_NE(px, nullptr);
  auto at = [&](int x, int y) { return px + (size_t(y) * W + size_t(x)) * 4; };  // rows from the top
  SInt16 lh;
  const LongPt end3 = e.Point(3, &lh), end6 = e.Point(6);
  int black = 0, redInk = 0, yellowBelow = 0;
  for (int y = 0; y < lh; ++y) {
    for (int x = 0; x < end3.h; ++x)
      if (at(x, y)[0] < 80 && at(x, y)[1] < 80) ++black;
    for (int x = end3.h; x < end6.h; ++x)
      if (at(x, y)[0] > 180 && at(x, y)[1] < 80) ++redInk;
  }
  for (int x = 0; x < W; ++x) {
    const UInt8* p = at(x, lh + 2 + lh);  // the row under the second line
    if (p[0] > 240 && p[1] > 240 && p[2] > 100 && p[2] < 160) ++yellowBelow;
  }
  EXPECT_GT(black, 20);
  EXPECT_GT(redInk, 20);
  EXPECT_GT(yellowBelow, W - 4);
  // The caret: a dark one-pixel column at the start of the second line.
  const LongPt caret = e.Point(7);
  EXPECT_LT(at(caret.h, caret.v + 3)[0], 60);

  // Nothing is drawn while redrawing is inhibited.
  WEFeatureFlag(weFInhibitRedraw, weBitSet, e.we);
  WEUpdate(nullptr, e.we);
  EXPECT_EQ(gErases, 1);
}

// A redraw of some rows draws the paragraphs beside them too when their
// glyphs reach into those rows (stacked accents above, marks below): the
// rows come out as a drawing of everything shows them.
TEST(WasteLayout, RowsRedrawnAloneShowTheGlyphsThatReachIntoThem) {
  constexpr int W = 120, H = 120;
  struct Case {
    const char* text;  // UTF-8; the empty paragraph is the one redrawn
    SInt32 emptyLine;
  };
  for (const Case& c : {Case{"\r\xC3\x82\xCC\x82\xCC\x82\xCC\x82\xCC\x82\xCC\x82\r", 0},
                        Case{"\r\r\x67\xCC\xA3\xCC\xA3\xCC\xA3\xCC\xA3\xCC\xA3\xCC\xA3\xCC\xA3\r\r", 3}}) {
    Engine e(W, LongRect{0, 0, H, W});
    // Lines after the first of those: no room above the text.
    const std::string text = std::string("top\r") + c.text;
    ASSERT_EQ(WEPut(0, 0, text.data(), text.size(), kTextEncodingUTF8, 0, 0, nullptr, nullptr, e.we), noErr);
    WECalText(e.we);
    const SInt32 line = c.emptyLine + 1;
    SInt32 start = 0, end = 0;
    WEGetLineRange(line, &start, &end, e.we);
    SInt16 lh = 0;
    const LongPt row = e.Point(start, &lh);
    auto draw = [&](bool onlyRow) {
      std::vector<UInt8> pixels(size_t(W) * H * 4, 0);
      {  // the bitmap goes before its pixels are handed back
        const Bitmap bitmap(W, H, pixels.data());
        CGContextRef ctx = bitmap.context;
        WESetInfo(weCGContextInfo, &ctx, e.we);
        WEUpdate(nullptr, e.we);
        if (onlyRow) {
          RgnHandle rgn = NewRgn();
          SetRectRgn(rgn, 0, SInt16(row.v), W, SInt16(row.v + lh));
          WEUpdate(rgn, e.we);
          DisposeRgn(rgn);
        }
        CGContextRef none = nullptr;
        WESetInfo(weCGContextInfo, &none, e.we);
      }
      return pixels;
    };
    const std::vector<UInt8> whole = draw(false), partly = draw(true);
    int ink = 0;
    for (int y = row.v; y < row.v + lh; ++y)
      for (int x = 0; x < W; ++x) ink += whole[(size_t(y) * W + size_t(x)) * 4] < 255 ? 1 : 0;
    EXPECT_GT(ink, 0) << c.emptyLine << ": the glyphs beside reach into the row";
    EXPECT_TRUE(whole == partly) << c.emptyLine;
  }
}

// Only a carriage return ends a line: any other character that could pass
// for a break, and a NUL, is drawn within its line like any character, so
// lines, points and clicks agree.
TEST(WasteLayout, OnlyACarriageReturnEndsALine) {
  const struct {
    const char* name;
    char16_t c;
  } cases[] = {{"LF", u'\n'},          {"NUL", u'\0'},         {"VT", u'\v'},          {"FF", u'\f'},
               {"NEL", u'\u0085'},     {"LS", u'\u2028'},      {"PS", u'\u2029'},      {"DEL", u'\u007F'}};
  for (const auto& c : cases) {
    Engine e;
    std::u16string text = u"ab_cd";
    text[2] = c.c;
    ASSERT_EQ(WEPut(0, 0, text.data(), text.size() * 2, kTextEncodingUnicodeDefault, 0, 0, nullptr, nullptr, e.we),
              noErr);
    WECalText(e.we);
    EXPECT_EQ(WECountLines(e.we), 1) << c.name;
    SInt16 lh = 0;
    const LongPt first = e.Point(0, &lh);
    SInt32 lastH = first.h - 1;
    for (SInt32 i = 0; i <= 5; ++i) {
      const LongPt p = e.Point(i);
      EXPECT_EQ(p.v, first.v) << c.name << " at " << i;
      EXPECT_GT(p.h, lastH) << c.name << " at " << i;
      lastH = p.h;
      LongPt probe{p.v + lh / 2, p.h};
      EXPECT_EQ(WEGetOffset(&probe, nullptr, e.we), i) << c.name << " at " << i;
    }
    LongRect dest;
    WEGetDestRect(&dest, e.we);
    EXPECT_EQ(dest.bottom - dest.top, lh) << c.name;
  }
}

// A line of hundreds of thousands of characters (a minified script), in the
// usual destination and in one far wider than any screen: its rows stay
// within what the layout can count, and points and clicks along it stay in
// order.
TEST(WasteLayout, AVeryLongLineKeepsPointsInOrder) {
  std::string text;
  while (text.size() < 400000) text += "abcdefghij";
  // Also in many runs that differ only in colour (as a re-coloured line is).
  for (const auto& [width, coloured] : {std::pair<SInt32, bool>{2000, false}, {3000000, false}, {3000000, true}}) {
    Engine e(width, LongRect{0, 0, 400, 600});
    e.Put(text);
    if (coloured) {
      const RGBColor red{0xFFFF, 0, 0};
      for (SInt32 at = 3; at < SInt32(text.size()); at += 20) WESetOneAttribute(at, at + 10, 'colr', &red, 6, e.we);
    }
    LongPt previous{-1, -1};
    for (SInt32 i = 0; i <= SInt32(text.size()); i += 50000) {
      SInt16 lh = 0;
      const LongPt p = e.Point(i, &lh);
      EXPECT_GE(p.h, 0) << width << " at " << i;
      EXPECT_LE(p.h, width) << width << " at " << i;
      EXPECT_TRUE(p.v > previous.v || (p.v == previous.v && p.h > previous.h)) << width << " at " << i;
      previous = p;
      LongPt probe{p.v + lh / 2, p.h};
      EXPECT_EQ(WEGetOffset(&probe, nullptr, e.we), i) << width << " at " << i;
    }
  }
}

// Paragraphs restyled far below a short view (each wraps to rows of its
// own) take the heights they are laid out with: every point comes out as
// where the whole text is in view, before and after the view is scrolled
// down to them.
TEST(WasteLayout, ParagraphsSettledOutOfViewKeepTheirPlaces) {
  std::string text;
  for (int i = 0; i < 1200; ++i)
    text += "$row[" + std::to_string(i) + "] = fetch($query, " + std::to_string(i * 7) +
            ", 'a longer argument that wraps', $options);\r";
  Engine shortView(300, LongRect{0, 0, 100, 300});
  Engine tallView(300, LongRect{0, 0, 60000, 300});
  std::vector<SInt32> starts;
  for (Engine* e : {&shortView, &tallView}) {
    e->Put(text);
    // Every 40th line from the 300th on in a larger size, a batch at a time
    // as a parse sets them.
    for (int line = 300; line < 1200; line += 40) {
      SInt32 from = 0, to = 0;
      WEGetLineRange(line, &from, &to, e->we);
      const Fixed size = 30 << 16;
      ASSERT_EQ(WESetOneAttribute(from, to, 'ptsz', &size, 4, e->we), noErr);
      if (e == &shortView) starts.push_back(from);
      (void)e->Point(0);  // the geometry asked for between batches
    }
  }
  for (int line = 0; line < 1200; line += 13) {
    SInt32 from = 0, to = 0;
    WEGetLineRange(line, &from, &to, shortView.we);
    starts.push_back(from + 3);
  }
  auto same = [&](const char* when) {
    for (SInt32 at : starts) {
      SInt16 h1 = 0, h2 = 0;
      const LongPt a = shortView.Point(at, &h1), b = tallView.Point(at, &h2);
      // The two views' destinations differ only by their scroll.
      LongRect d1, d2;
      WEGetDestRect(&d1, shortView.we);
      WEGetDestRect(&d2, tallView.we);
      ASSERT_EQ(a.v - d1.top, b.v - d2.top) << when << " at " << at;
      ASSERT_EQ(a.h, b.h) << when << " at " << at;
      ASSERT_EQ(h1, h2) << when << " at " << at;
      LongPt probe{SInt32(a.v + h1 / 2), a.h};
      ASSERT_EQ(WEGetOffset(&probe, nullptr, shortView.we), at) << when;
    }
  };
  same("at the top");
  LongRect d1, d2;
  WEGetDestRect(&d1, shortView.we);
  WEGetDestRect(&d2, tallView.we);
  EXPECT_EQ(d1.bottom - d1.top, d2.bottom - d2.top);
  WEScroll(0, -(shortView.Point(starts[10]).v - d1.top), shortView.we);
  WEGetDestRect(&d1, shortView.we);
  EXPECT_LT(d1.top, -1000);
  same("scrolled down");
}

// Text styled again by a parse (reset, then coloured anew, its language
// marks changed) keeps its layout where it is laid out the same as before:
// a change of colour alone keeps it too, and the rows are drawn in the new
// colour; a margin changed lays it out again.
TEST(WasteLayout, ARestyleThatChangesNothingShownKeepsTheLayout) {
  Engine e(400, LongRect{0, 0, 300, 400});
  e.Put("first line\rsecond line, the one styled\rthird line\r");
  Bitmap bitmap(400, 300);
  CGContextRef ctx = bitmap.context;
  WESetInfo(weCGContextInfo, &ctx, e.we);
  WEUpdate(nullptr, e.we);
  const RGBColor black{0, 0, 0}, blue{0, 0, 0xFFFF}, red{0xFFFF, 0, 0};
  const char php[64] = "php", html[64] = "html";
  const Fixed indent = 12 << 16;
  struct Set {
    WESelector tag;
    const void* value;
    ByteCount size;
  };
  const struct {
    const char* what;
    std::vector<Set> sets;
    bool laidOutAgain;
    int channel;  // of the colour the styled word is drawn in (0 red, 2 blue)
  } restyles[] = {
      {"blue", {{'colr', &blue, 6}}, false, 2},
      {"reset, blue again, marked", {{'colr', &black, 6}, {'colr', &blue, 6}, {'ELNG', php, 64}}, false, 2},
      {"reset, blue again, marked otherwise", {{'colr', &black, 6}, {'ELNG', html, 64}, {'colr', &blue, 6}}, false, 2},
      {"red", {{'colr', &red, 6}}, false, 0},
      {"an indent", {{'lein', &indent, 4}}, true, 0},
  };
  // Pixels of the styled word's row where the channel stands out.
  auto coloured = [&](int channel) {
    SInt16 h = 0;
    const LongPt at = e.Point(11, &h);
    const auto* px = static_cast<const UInt8*>(CGBitmapContextGetData(ctx));
    int n = 0;
    for (SInt32 y = at.v; y < at.v + h; ++y)
      for (SInt32 x = 0; x < 400; ++x) {
        const UInt8* p = px + (size_t(y) * 400 + size_t(x)) * 4;
        n += p[channel] > 128 && p[2 - channel] < 64 && p[1] < 64;
      }
    return n;
  };
  for (const auto& r : restyles) {
    ASSERT_NE(e.we->paras[1].layout, nullptr) << r.what;
    g_object_set_data(G_OBJECT(e.we->paras[1].layout), "before", GINT_TO_POINTER(1));  // a new one is not marked
    for (const Set& set : r.sets) ASSERT_EQ(WESetOneAttribute(11, 18, set.tag, set.value, set.size, e.we), noErr) << r.what;
    WEUpdate(nullptr, e.we);
    EXPECT_EQ(g_object_get_data(G_OBJECT(e.we->paras[1].layout), "before") == nullptr, r.laidOutAgain) << r.what;
    EXPECT_GT(coloured(r.channel), 10) << r.what;
  }
}

// A long text laid out from end to end keeps only so many layouts: those
// out of view go, and are made again alike when their rows are drawn; the
// ones kept stay with their paragraphs while lines come and go above them.
TEST(WasteLayout, LayoutsOutOfViewAreGivenBackAndMadeAgainAlike) {
  constexpr int W = 300, H = 120;
  const Bitmap bitmap(W, H);
  CGContextRef ctx = bitmap.context;
  ASSERT_NE(ctx, nullptr);
  Engine e(2000, LongRect{0, 0, H, W});
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "$row[" + std::to_string(i) + "] = fetch($query);\r";
  e.Put(text);
  for (int line = 0; line < 6000; line += 5) {  // colours and sizes, as a parse sets them
    SInt32 from = 0, to = 0;
    WEGetLineRange(line, &from, &to, e.we);
    const RGBColor red{0xFFFF, 0, 0};
    ASSERT_EQ(WESetOneAttribute(from + 2, to - 3, 'colr', &red, 6, e.we), noErr);
    const Fixed size = (line % 3 == 0 ? 20 : 9) << 16;
    ASSERT_EQ(WESetOneAttribute(from, from + 4, 'ptsz', &size, 4, e.we), noErr);
  }
  WESetInfo(weCGContextInfo, &ctx, e.we);
  auto* px = static_cast<UInt8*>(CGBitmapContextGetData(ctx));
  auto draw = [&] {
    std::memset(px, 0, size_t(W) * H * 4);
    WEUpdate(nullptr, e.we);
    return std::vector<UInt8>(px, px + size_t(W) * H * 4);
  };
  auto scrollTo = [&](SInt32 line) {
    SInt32 from = 0, to = 0;
    WEGetLineRange(line, &from, &to, e.we);
    LongRect dest;
    WEGetDestRect(&dest, e.we);
    WEScroll(0, -(e.Point(from).v - dest.top) - dest.top, e.we);
  };
  auto kept = [&](const char* when) {
    const WEReference we = e.we;
    EXPECT_LE(we->layoutRuns.size(), 1200u) << when;
    for (const auto& [layout, made] : we->layoutRuns)
      ASSERT_EQ(we->paras[made.paragraph].layout, layout) << when << ": paragraph " << made.paragraph;
  };

  scrollTo(2500);
  draw();  // the rows in view take their heights
  const std::vector<UInt8> middle = draw();
  scrollTo(0);
  for (SInt32 line = 0; line < WECountLines(e.we); ++line) {  // each line laid out in turn
    SInt32 from = 0, to = 0;
    WEGetLineRange(line, &from, &to, e.we);
    (void)e.Point(from);
  }
  kept("every line laid out");
  // Lines inserted and removed above layouts that are kept.
  auto layOut = [&](SInt32 first, SInt32 last) {
    for (SInt32 line = first; line <= last; ++line) {
      SInt32 from = 0, to = 0;
      WEGetLineRange(line, &from, &to, e.we);
      (void)e.Point(from);
    }
  };
  for (int round = 0; round < 40; ++round) {
    SInt32 from = 0, to = 0;
    layOut(4997 + round, 5003 + round);
    layOut(3997 + round, 4004 + round);
    WEGetLineRange(5000 + round, &from, &to, e.we);
    ASSERT_EQ(WEPut(from, from, "$added = 1;\r$added = 2;\r", 24, 0, 0, 0, nullptr, nullptr, e.we), noErr);
    WEGetLineRange(4000 + round, &from, &to, e.we);
    SInt32 end = 0;
    WEGetLineRange(4000 + round + 2, &end, &to, e.we);
    ASSERT_EQ(WEPut(from, end, "", 0, 0, 0, 0, nullptr, nullptr, e.we), noErr);
    kept("lines added and removed");
  }
  scrollTo(2500);
  EXPECT_TRUE(draw() == middle) << "the rows laid out again draw otherwise";
}

// Paragraphs out of view are measured without their colours: each takes the
// height its whole layout gives it, wrapped or not, in one size or several.
TEST(WasteLayout, ParagraphsMeasuredOutOfViewTakeTheirLayoutsHeights) {
  Engine e(260, LongRect{0, 0, 80, 260});
  std::string text;
  for (int i = 0; i < 600; ++i)
    text += i % 4 == 0 ? "$short = " + std::to_string(i) + ";\r"
                       : "$row[" + std::to_string(i) + "] = fetch($query, 'a longer argument that wraps', $options);\r";
  e.Put(text);
  for (int batch = 0; batch < 600; batch += 50) {  // styled a batch at a time, as a parse does
    for (int line = batch; line < batch + 50; ++line) {
      SInt32 from = 0, to = 0;
      WEGetLineRange(line, &from, &to, e.we);
      for (SInt32 at = from; at + 3 < to; at += 7) {
        const RGBColor colour{UInt16(at * 977), 0x4000, UInt16(at * 131)};
        ASSERT_EQ(WESetOneAttribute(at, at + 3, 'colr', &colour, 6, e.we), noErr);
      }
      if (line % 9 == 0) {
        const Fixed size = 22 << 16;
        ASSERT_EQ(WESetOneAttribute(from + 2, from + 6, 'ptsz', &size, 4, e.we), noErr);
      }
    }
    LongRect dest;
    WEGetDestRect(&dest, e.we);  // the geometry asked for between batches
  }
  const WEReference we = e.we;
  auto height = [&](SInt32 line) { return we->paraY.Start(line + 1) - we->paraY.Start(line); };
  std::vector<SInt32> measured;
  for (SInt32 line = 0; line < 600; ++line) measured.push_back(height(line));
  for (SInt32 line = 0; line < 600; ++line) {
    SInt32 from = 0, to = 0;
    WEGetLineRange(line, &from, &to, e.we);
    (void)e.Point(from);  // laid out whole
    ASSERT_EQ(height(line), measured[size_t(line)]) << "line " << line;
  }
}

// A minified script: one line of a megabyte, a colour for each token, as a
// parse leaves it.
std::string MinifiedLine(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i)
    text += "function f" + std::to_string(i) + "(e,t){return null==e?\"\":(e+\"\").replace(t,\"x\")},";
  return text;
}

void ColourTokens(WEReference we, SInt32 length) {
  const RGBColor blue{0, 0, 0xFFFF}, red{0xFFFF, 0, 0};
  for (SInt32 at = 0; at + 12 < length; at += 23) {
    WESetOneAttribute(at, at + 8, 'colr', &blue, 6, we);
    WESetOneAttribute(at + 12, at + 17, 'colr', &red, 6, we);
  }
}

// The characters that have a layout now.
SInt64 LaidOutUnits(WEReference we) {
  SInt64 units = 0;
  for (const auto& [layout, made] : we->layoutRuns)
    units += we->segs.Start(made.paragraph + 1) - we->segs.Start(made.paragraph);
  return units;
}

// The engine's own books agree: every paragraph starts a piece, the pieces
// cover the text, each piece has its layout slot and height, and each
// layout kept belongs to the piece that holds it.
void ExpectConsistent(WEReference we, const std::string& when) {
  const SInt32 pieces = we->segs.Partitions();
  ASSERT_EQ(we->segs.Length(), WEGetTextLength(we)) << when;
  ASSERT_EQ(we->paras.Length(), pieces) << when;
  ASSERT_EQ(we->paraY.Partitions(), pieces) << when;
  for (SInt32 line = 0; line < we->lines.Partitions(); ++line) {
    const SInt32 start = we->lines.Start(line);
    const SInt32 piece = we->segs.PartitionOf(start);
    ASSERT_EQ(we->segs.Start(piece), start) << when << ": line " << line << " does not start a piece";
  }
  for (SInt32 i = 0; i < pieces; ++i) {
    ASSERT_GT(we->paraY.Start(i + 1) - we->paraY.Start(i), 0) << when << ": piece " << i << " has no height";
    ASSERT_LE(we->segs.Start(i + 1) - we->segs.Start(i), 8192) << when << ": piece " << i << " is not cut";
  }
  for (const auto& [layout, made] : we->layoutRuns) {
    ASSERT_LT(made.paragraph, pieces) << when;
    ASSERT_EQ(we->paras[made.paragraph].layout, layout) << when << ": piece " << made.paragraph;
  }
}

// A piece that continues a long paragraph and starts with a word in another
// face (a keyword in bold) shows the rest of its text in the paragraph's
// face, as the same text in one layout would.
TEST(WasteLayout, APieceOfALongLineKeepsTheParagraphsFace) {
  Engine e(1000, LongRect{0, 0, 600, 1000});
  e.Put(MinifiedLine(20000));
  const WEReference we = e.we;
  ASSERT_GT(we->segs.Partitions(), 4);
  const Boolean bold = true;
  for (SInt32 i = 1; i < we->segs.Partitions(); ++i)
    WESetOneAttribute(we->segs.Start(i), we->segs.Start(i) + 4, 'bold', &bold, 1, we);
  Bitmap bitmap(1000, 600);
  CGContextRef ctx = bitmap.context;
  WESetInfo(weCGContextInfo, &ctx, we);
  WEUpdate(nullptr, we);
  int checked = 0;
  for (SInt32 i = 1; i < we->segs.Partitions(); ++i) {
    PangoLayout* layout = we->paras[i].layout;
    if (layout == nullptr) continue;
    for (GSList* r = pango_layout_get_line_readonly(layout, 0)->runs; r != nullptr; r = r->next) {
      const PangoItem* item = static_cast<PangoGlyphItem*>(r->data)->item;
      PangoFontDescription* face = pango_font_describe(item->analysis.font);
      const PangoWeight weight = pango_font_description_get_weight(face);
      pango_font_description_free(face);
      EXPECT_EQ(weight >= PANGO_WEIGHT_BOLD, item->offset < 4) << "piece " << i << " at byte " << item->offset;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// A change of the frame (the view moved by a split pane's animation, a new
// width) on a coloured line of a megabyte lays out what is shown, not the
// line: the layouts made cover a few thousand characters.
TEST(WasteLayout, AFrameChangeOnAHugeLineLaysOutOnlyWhatIsShown) {
  const std::string text = MinifiedLine(1 << 20);
  Engine e(1000, LongRect{0, 0, 600, 1000});
  e.Put(text);
  ColourTokens(e.we, WEGetTextLength(e.we));
  Bitmap bitmap(1000, 700);
  CGContextRef ctx = bitmap.context;
  WESetInfo(weCGContextInfo, &ctx, e.we);
  for (SInt32 step = 0; step < 10; ++step) {  // the view grows a little at each tick
    LongRect view{0, 0, 500 + 10 * step, 1000}, dest{};
    WESetViewRect(&view, e.we);
    WEGetDestRect(&dest, e.we);
    dest.right = dest.left + 1000 - (step == 5 ? 40 : 0);  // and once a new width
    WESetDestRect(&dest, e.we);
    if (step == 5) WECalText(e.we);
    WEUpdate(nullptr, e.we);
    EXPECT_LT(LaidOutUnits(e.we), 40000) << "tick " << step;
  }
  // The caret at the end shows the end: the line's last characters are
  // laid out there, still not the whole line.
  const SInt32 n = WEGetTextLength(e.we);
  WESetSelection(n, n, e.we);
  WEUpdate(nullptr, e.we);
  SInt16 lh = 0;
  const LongPt end = e.Point(n, &lh);
  EXPECT_GE(end.v, 0);
  EXPECT_LE(end.v + lh, 600);
  LongPt probe{end.v + lh / 2, end.h};
  EXPECT_EQ(WEGetOffset(&probe, nullptr, e.we), n);
  EXPECT_LT(LaidOutUnits(e.we), 80000);
  ExpectConsistent(e.we, "after the frame changes");
}

// The end of what the view shows, asked right after a key in a long line
// (before a parse re-colours the typed piece): nothing is laid out for it,
// and it is never short of the character at the view's bottom right corner.
TEST(WasteLayout, TheShownEndIsFoundWithoutLayingOutTheTypedPiece) {
  const LongRect view{0, 0, 300, 600};
  for (const bool longLine : {true, false}) {
    Engine e(600, view);
    std::string text;
    if (longLine) text = MinifiedLine(200000);
    else
      for (int i = 0; i < 400; ++i) text += "$row[" + std::to_string(i) + "] = fetch($query, 'a long argument');\r";
    e.Put(text);
    ColourTokens(e.we, WEGetTextLength(e.we));
    WEUpdate(nullptr, e.we);
    for (const SInt32 at : {10, 1500, 3000}) {
      WEPut(at, at, "x", 1, kTextEncodingMacRoman, 0, 0, nullptr, nullptr, e.we);
      const SInt32 piece = e.we->segs.PartitionOf(at);
      ASSERT_EQ(e.we->paras[piece].layout, nullptr) << "the typed piece is laid out already";
      const SInt32 shown = WEGetShownEnd(e.we);
      EXPECT_EQ(e.we->paras[piece].layout, nullptr) << "laid out for the shown end, at " << at;
      const LongPt corner{view.bottom, view.right};
      const SInt32 exact = WEGetOffset(&corner, nullptr, e.we);
      EXPECT_GE(shown, exact) << (longLine ? "long line" : "lines") << ", at " << at;
      EXPECT_LE(shown, std::max<SInt32>(exact, at) + 3000) << (longLine ? "long line" : "lines") << ", at " << at;
      WEUpdate(nullptr, e.we);
    }
  }
  LongRect none{0, 0, 0, 0};
  Engine empty(600, none);
  EXPECT_EQ(WEGetShownEnd(empty.we), 0);
}

// Edits anywhere in long lines (typing, line breaks put in and taken out,
// pastes of long stretches, deletions across pieces, undo and redo) keep
// the text and the pieces that lay it out in step: points and offsets
// still round-trip and the drawing finds every piece where it is.
TEST(WasteLayout, EditsInLongLinesKeepThePiecesInStep) {
  Engine e(800, LongRect{0, 0, 400, 800});
  std::string text = MinifiedLine(60000) + "\r" + MinifiedLine(20000) + "\rshort\r";
  e.Put(text);
  ExpectConsistent(e.we, "after the put");
  Bitmap bitmap(800, 400);
  CGContextRef ctx = bitmap.context;
  WESetInfo(weCGContextInfo, &ctx, e.we);
  std::mt19937 random(5);
  const std::string pieces[] = {"x", "\r", "a,b;c\rd", MinifiedLine(9000), "\r\r", MinifiedLine(3000) + "\r" + MinifiedLine(5000)};
  for (int step = 0; step < 300; ++step) {
    const SInt32 n = WEGetTextLength(e.we);
    const SInt32 at = SInt32(random() % UInt32(n + 1));
    const std::string when = "step " + std::to_string(step);
    switch (random() % 5) {
      case 0:
      case 1: {
        const std::string& put = pieces[random() % std::size(pieces)];
        ASSERT_EQ(WEPut(at, at, put.data(), put.size(), 0, 0, 0, nullptr, nullptr, e.we), noErr) << when;
        text.insert(size_t(at), put);
        break;
      }
      case 2: {
        const SInt32 end = std::min(n, at + SInt32(random() % (random() % 4 == 0 ? 20000 : 50)));
        ASSERT_EQ(WEPut(at, end, "", 0, 0, 0, 0, nullptr, nullptr, e.we), noErr) << when;
        text.erase(size_t(at), size_t(end - at));
        break;
      }
      case 3: {
        WESetSelection(at, at, e.we);  // the view follows the caret
        WEUpdate(nullptr, e.we);
        break;
      }
      case 4: {
        WEUndo(e.we);
        WERedo(e.we);
        break;
      }
    }
    ExpectConsistent(e.we, when);
    if (step % 25 == 0) {
      Handle h = NewHandle(0);
      WEStreamRange(0, WEGetTextLength(e.we), 'TEXT', 0, h, e.we);
      ASSERT_EQ(std::string(*h, size_t(GetHandleSize(h))), text) << when;
      DisposeHandle(h);
      for (SInt32 offset : {SInt32(0), at / 2, std::min(at, WEGetTextLength(e.we)), WEGetTextLength(e.we)}) {
        SInt16 lh = 0;
        const LongPt p = e.Point(offset, &lh);
        LongPt probe{p.v + lh / 2, p.h};
        const SInt32 found = WEGetOffset(&probe, nullptr, e.we);
        // Where a piece ends its row early, its end and the next piece's start are one offset.
        EXPECT_EQ(found, offset) << when << " at " << offset;
      }
    }
  }
}

// The rows of a long paragraph, laid out in pieces, as the starts (offsets
// in the text) of every row of the pieces that have a layout; and the same
// paragraph laid out whole, with the pieces' font and width.
std::vector<SInt32> PieceRows(WEReference we, std::vector<SInt32>* empty) {
  std::vector<SInt32> rows;
  for (SInt32 i = 0; i < we->segs.Partitions(); ++i) {
    PangoLayout* layout = we->paras[i].layout;
    if (layout == nullptr) continue;
    const char* text = pango_layout_get_text(layout);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
      const auto* line = static_cast<PangoLayoutLine*>(l->data);
      if (we::ShownBytes(layout) >= 0 && line->start_index >= we::ShownBytes(layout)) break;
      const SInt32 at = we->segs.Start(i) + SInt32(g_utf8_pointer_to_offset(text, text + line->start_index));
      rows.push_back(at);
      if (line->length == 0 && we->segs.Start(i + 1) > we->segs.Start(i)) empty->push_back(at);
    }
  }
  return rows;
}

std::vector<SInt32> WholeRows(WEReference we, const std::string& text) {
  PangoLayout* piece = we->paras[0].layout;
  PangoLayout* whole = pango_layout_new(we->pango);
  pango_layout_set_font_description(whole, pango_layout_get_font_description(piece));
  pango_layout_set_width(whole, pango_layout_get_width(piece));
  pango_layout_set_wrap(whole, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(whole, text.data(), int(text.size()));
  std::vector<SInt32> rows;
  for (GSList* l = pango_layout_get_lines_readonly(whole); l != nullptr; l = l->next)
    rows.push_back(SInt32(g_utf8_pointer_to_offset(text.data(), text.data() + static_cast<PangoLayoutLine*>(l->data)->start_index)));
  g_object_unref(whole);
  return rows;
}

// A paragraph of words far longer than a piece, in a view that shows it
// all: its rows, laid out piece by piece, are the rows of the paragraph
// laid out whole (none empty, none cut short where a piece ends), before
// and after edits at and beside the places where pieces meet. A click on
// the first and on the last character of each row finds it, and the
// caret goes from row to row down across the joins. In a narrow view a
// piece holds a few rows; in a wide one its rows are longer than a piece
// is cut, and pieces take the rest of their rows from the next ones.
void CheckRowsFlowAcrossPieces(SInt32 width) {
  SCOPED_TRACE("rows of " + std::to_string(width) + " pixels");
  std::string text;
  const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit;",
                         "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna"};
  for (int k = 0; text.size() < 9000; ++k) text += std::string(words[(k * 7) % std::size(words)]) + " ";
  Engine e(width, LongRect{0, 0, 3000, width + 20});
  e.Put(text);
  ASSERT_GT(e.we->segs.Partitions(), 4);
  Bitmap bitmap(width + 20, 3000);
  CGContextRef ctx = bitmap.context;
  WESetInfo(weCGContextInfo, &ctx, e.we);
  auto check = [&](const std::string& when) {
    WEUpdate(nullptr, e.we);
    ExpectConsistent(e.we, when);
    std::vector<SInt32> empty;
    const std::vector<SInt32> rows = PieceRows(e.we, &empty);
    EXPECT_TRUE(empty.empty()) << when << ": an empty row at " << empty.front();
    EXPECT_EQ(rows, WholeRows(e.we, text)) << when;
    // Clicks at each row's ends, and the caret going down a row.
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
      SInt16 lh = 0;
      const LongPt first = e.Point(rows[r], &lh);
      LongPt probe{first.v + lh / 2, first.h + 1};
      EXPECT_EQ(WEGetOffset(&probe, nullptr, e.we), rows[r]) << when << ", row " << r;
      const LongPt last = e.Point(rows[r + 1] - 1, &lh);
      probe = {last.v + lh / 2, last.h + 1};
      EXPECT_EQ(WEGetOffset(&probe, nullptr, e.we), rows[r + 1] - 1) << when << ", row " << r;
      const LongPt wrapEnd = e.Point(rows[r + 1], nullptr, 0);
      EXPECT_EQ(wrapEnd.v, first.v) << when << ": the end of row " << r << " is on it";
      const LongPt next = e.Point(rows[r + 1]);
      EXPECT_NEAR(next.v, first.v + lh, 1) << when << ": row " << r + 1 << " is right below";
    }
    // A selection from within the row above a join to within the row
    // after it: the first row is lit to its right end, the second up to
    // the selection's end only.
    const SInt32 join = e.we->segs.Start(e.we->segs.Partitions() / 2);
    const size_t k = size_t(std::find(rows.begin(), rows.end(), join) - rows.begin());
    ASSERT_TRUE(k > 0 && k + 1 < rows.size()) << when;
    SInt16 lh = 0;
    const LongPt from = e.Point(rows[k - 1] + 3, &lh), to = e.Point(rows[k] + 3);
    RgnHandle lit = WEGetHiliteRgn(rows[k - 1] + 3, rows[k] + 3, e.we);
    Rect bounds;
    GetRegionBounds(lit, &bounds);
    EXPECT_EQ(bounds.top, from.v) << when;
    EXPECT_EQ(bounds.bottom, to.v + lh) << when;
    EXPECT_TRUE(PtInRgn(Point{SInt16(from.v + lh / 2), SInt16(e.Point(rows[k] - 1).h)}, lit)) << when;
    EXPECT_TRUE(PtInRgn(Point{SInt16(to.v + lh / 2), SInt16(to.h - 2)}, lit)) << when;
    EXPECT_FALSE(PtInRgn(Point{SInt16(to.v + lh / 2), SInt16(to.h + 20)}, lit)) << when;
    DisposeRgn(lit);
  };
  check("as put");
  ColourTokens(e.we, WEGetTextLength(e.we));  // each piece laid out again
  check("coloured");
  // Edits where pieces meet (a letter, a space, a long word, a deletion
  // across the join), in the rows above a join and in the row that ends
  // a piece (a letter typed over another too), and then anywhere.
  struct Edit {
    SInt32 shift, taken;
    std::string put;
  };
  const Edit edits[] = {{0, 0, "x"},   {1, 0, " "},    {-2, 0, "antidisestablishmentarianism"}, {3, 9, ""},
                        {-300, 0, "x"}, {-300, 4, ""}, {-5, 1, "W"},                           {-5, 0, "xx "}};
  std::mt19937 random(3);
  {
    // The first word of a piece cut to a letter, which fits on the row
    // above now: the join with the shortest row above it.
    std::vector<SInt32> none;
    const std::vector<SInt32> rows = PieceRows(e.we, &none);
    SInt32 join = 0, shortest = INT32_MAX;
    for (SInt32 i = 1; i < e.we->segs.Partitions(); ++i) {
      const SInt32 at = e.we->segs.Start(i);
      const SInt32 row = at - *std::prev(std::lower_bound(rows.begin(), rows.end(), at));
      if (row < shortest) join = at, shortest = row;
    }
    const SInt32 end = SInt32(text.find(' ', size_t(join)));
    ASSERT_EQ(WEPut(join + 1, end, "", 0, 0, 0, 0, nullptr, nullptr, e.we), noErr);
    text.erase(size_t(join + 1), size_t(end - join - 1));
    check("after the first word of a piece is cut");
  }
  for (size_t k = 0; k < std::size(edits) + 12; ++k) {
    Edit edit = k < std::size(edits) ? edits[k] : Edit{0, SInt32(random() % 12), random() % 2 ? "lorem " : "x"};
    const SInt32 join = e.we->segs.Start(e.we->segs.Partitions() / 2);
    const SInt32 at = k < std::size(edits) ? join + edit.shift : SInt32(random() % text.size());
    const SInt32 end = std::min<SInt32>(at + edit.taken, SInt32(text.size()));
    ASSERT_EQ(WEPut(at, end, edit.put.data(), edit.put.size(), 0, 0, 0, nullptr, nullptr, e.we), noErr);
    text.replace(size_t(at), size_t(end - at), edit.put);
    check("after \"" + edit.put + "\" for " + std::to_string(end - at) + " at " + std::to_string(at) + " (join " +
          std::to_string(join) + ")");
  }
}

TEST(WasteLayout, RowsFlowAcrossThePiecesOfALongParagraph) {
  for (const SInt32 width : {500, 2000}) CheckRowsFlowAcrossPieces(width);
}

// Rows of a coloured minified line far wider than the area drawn: a drawing
// of a part of the view (a band across it, a column down it, a small box)
// shows there what a drawing of all of it does.
TEST(WasteLayout, APartOfTheViewIsDrawnAsTheWholeViewShowsIt) {
  constexpr int W = 1200, H = 200;
  Engine e(W, LongRect{0, 0, H, W});
  e.Put(MinifiedLine(6000));
  ColourTokens(e.we, WEGetTextLength(e.we));
  const Boolean bold = true;
  WESetOneAttribute(100, 400, 'bold', &bold, 1, e.we);
  auto draw = [&](CGRect area) {
    std::vector<UInt8> pixels(size_t(W) * H * 4, 0);
    {
      const Bitmap bitmap(W, H, pixels.data());
      CGContextRef ctx = bitmap.context;
      WESetInfo(weCGContextInfo, &ctx, e.we);
      CGContextClipToRect(ctx, area);
      WEUpdate(nullptr, e.we);
      CGContextRef none = nullptr;
      WESetInfo(weCGContextInfo, &none, e.we);
    }
    return pixels;
  };
  const std::vector<UInt8> whole = draw(CGRect{{0, 0}, {W, H}});
  int ink = 0;
  for (size_t k = 0; k < whole.size(); k += 4) ink += whole[k] < 128 ? 1 : 0;
  ASSERT_GT(ink, 1000);
  for (const CGRect area : {CGRect{{0, 37}, {W, 20}}, CGRect{{613, 0}, {90, H}}, CGRect{{1001, 101}, {33, 17}},
                            CGRect{{0, 0}, {7, H}}}) {
    const std::vector<UInt8> part = draw(area);
    int differ = 0;
    for (int y = int(area.origin.y); y < int(area.origin.y + area.size.height); ++y)
      for (int x = int(area.origin.x); x < int(area.origin.x + area.size.width); ++x)
        differ += std::memcmp(&part[(size_t(y) * W + size_t(x)) * 4], &whole[(size_t(y) * W + size_t(x)) * 4], 4) != 0;
    EXPECT_EQ(differ, 0) << "the area at " << area.origin.x << "," << area.origin.y;
  }
}

// What the engine marks for drawing, rectangle by rectangle, as a host
// keeps it (not their union).
std::vector<CGRect> gMarks;
void Mark(WindowRef, CGRect r) { gMarks.push_back(r); }

// Keys typed into a long coloured line, each followed by a drawing of only
// the rectangles the engine marked (as a host draws its window's dirty
// area, until nothing is left marked), leave the picture that a drawing of
// the whole view makes: rows that flow from one piece of the line into the
// next are redrawn where they land.
TEST(WasteLayout, KeysInALongLineRedrawEveryRowTheyMove) {
  constexpr int W = 600, H = 420;
  Rect bounds{100, 100, 100 + H, 100 + W};
  WindowRef window = nullptr;
  ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window));
  ShowWindow(window);
  Rect paneBounds{0, 0, H, W};
  ControlRef pane = nullptr;
  ASSERT_EQ(noErr, CreateUserPaneControl(window, &paneBounds, 0, &pane));
  ViewSetWindowDisplay(ViewWindowDisplay{nullptr, Mark});
  {
    Engine e(W - 24, LongRect{0, 0, H, W});
    ASSERT_EQ(noErr, WESetEventTarget(HIViewGetEventTarget(pane), 0, e.we));
    e.Put(MinifiedLine(60000));
    ColourTokens(e.we, WEGetTextLength(e.we));
    ASSERT_GT(e.we->segs.Partitions(), 8);
    std::vector<UInt8> shown(size_t(W) * H * 4), whole(shown.size());
    auto draw = [&](std::vector<UInt8>& pixels, bool marked) {
      const Bitmap bitmap(W, H, pixels.data());
      CGContextRef ctx = bitmap.context;
      WESetInfo(weCGContextInfo, &ctx, e.we);
      for (int frame = 0; frame < 8; ++frame) {
        std::vector<CGRect> marks;
        marks.swap(gMarks);
        if (marked && marks.empty()) break;
        CGContextSaveGState(ctx);
        if (marked) {
          CGContextBeginPath(ctx);
          for (const CGRect& r : marks) CGContextAddRect(ctx, r);
          CGContextClip(ctx);
        }
        WEUpdate(nullptr, e.we);
        CGContextRestoreGState(ctx);
        if (!marked) break;
      }
      CGContextRef none = nullptr;
      WESetInfo(weCGContextInfo, &none, e.we);
    };
    draw(shown, false);
    gMarks.clear();
    std::mt19937 random(7);
    for (int key = 0; key < 120; ++key) {
      // Mostly at the ends of pieces, where rows move from one to the next.
      const SInt32 piece = 1 + SInt32(random() % 3);
      const SInt32 end = e.we->segs.Start(piece);
      const SInt32 at = std::max<SInt32>(0, end - SInt32(random() % 120));
      const char* put = random() % 3 == 0 ? "lorem ipsum " : "x";
      ASSERT_EQ(WEPut(at, at, put, std::strlen(put), 0, 0, 0, nullptr, nullptr, e.we), noErr);
      LongRect dest;
      WEGetDestRect(&dest, e.we);  // what a change's clients ask first
      draw(shown, true);
      draw(whole, false);
      gMarks.clear();
      size_t first = 0;
      while (first < shown.size() && shown[first] == whole[first]) ++first;
      ASSERT_EQ(first, shown.size()) << "key " << key << " at " << at << ": the row at y " << first / 4 / W
                                     << " is not what a whole drawing shows";
    }
  }
  ViewSetWindowDisplay(ViewWindowDisplay{});
  DisposeWindow(window);
}

TEST(WasteLayout, LargeTextStaysResponsive) {
  // 20,000 lines: look-ups and an edit in the middle touch only what they need.
  Engine e(2000, LongRect{0, 0, 400, 600});
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "$value = strlen($input) + " + std::to_string(i) + ";\r";
  e.Put(text);
  EXPECT_EQ(WECountLines(e.we), 20001);
  const SInt32 middle = WEGetTextLength(e.we) / 2;
  ASSERT_EQ(WEPut(middle, middle, "x", 1, 0, 0, 0, nullptr, nullptr, e.we), noErr);
  SInt16 lh;
  const LongPt p = e.Point(middle, &lh);
  LongPt probe{p.v + lh / 2, p.h};
  EXPECT_EQ(WEGetOffset(&probe, nullptr, e.we), middle);
  LongRect dest;
  WEGetDestRect(&dest, e.we);
  EXPECT_NEAR(double(dest.bottom - dest.top), 20001.0 * lh, 20001.0);
}

}  // namespace

// Colours moved after a drawing are drawn where they now are: a row whose
// runs carry only colours keeps its runs and takes each glyph's colour as it
// is drawn.
TEST(WasteLayout, ColoursMovedAfterADrawingAreDrawnWhereTheyNowAre) {
  Engine e(400, LongRect{0, 0, 60, 400});
  e.Put("MMMMMMMMM\r");
  Bitmap bitmap(400, 60);
  CGContextRef ctx = bitmap.context;
  WESetInfo(weCGContextInfo, &ctx, e.we);
  const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  WESetOneAttribute(3, 6, 'colr', &red, 6, e.we);
  WEUpdate(nullptr, e.we);
  auto count = [&](SInt32 from, SInt32 to, int channel) {
    SInt16 h = 0;
    const LongPt a = e.Point(from, &h), b = e.Point(to);
    const auto* px = static_cast<const UInt8*>(CGBitmapContextGetData(ctx));
    int n = 0;
    for (SInt32 y = a.v; y < a.v + h; ++y)
      for (SInt32 x = a.h; x < b.h; ++x) {
        const UInt8* p = px + (size_t(y) * 400 + size_t(x)) * 4;
        n += p[channel] > 128 && p[2 - channel] < 64 && p[1] < 64;
      }
    return n;
  };
  EXPECT_GT(count(3, 6, 0), 10);
  WESetOneAttribute(3, 6, 'colr', &blue, 6, e.we);
  WESetOneAttribute(6, 9, 'colr', &red, 6, e.we);
  WEUpdate(nullptr, e.we);
  EXPECT_GT(count(3, 6, 2), 10) << "blue where red was";
  EXPECT_EQ(count(3, 6, 0), 0) << "no red left at 3..6";
  EXPECT_GT(count(6, 9, 0), 10) << "red at 6..9";
}
