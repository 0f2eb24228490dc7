// Drawing the tab view from the image set of its style. Drawing also
// records each tab's rectangle and close box, which hit testing uses.
#include <cmath>

#include "HITheme.h"
#include "Icons.h"
#include "plinthora/TabDrawing.h"
#include "plinthora/TabUtilities.h"

using plinthora::DrawImageAt;
using plinthora::ImageHeight;
using plinthora::ImageWidth;

namespace tabs {

namespace {

// Per-draw state shared by the helpers: the view's data, the context, the image set of the current
// style and the view's hilite part at the start of drawing.
struct TabDraw {
  TabData* d;
  CGContextRef context;
  const TabImageRec& images;
  ControlPartCode hilite;
};

void SetFill(CGContextRef c, const ATSURGBAlphaColorRec& color) {
  CGContextSetRGBFillColor(c, color.red, color.green, color.blue, color.alpha);
}

void DrawBackground(const TabDraw& t, CGFloat width) {
  CGImageRef image = t.images.BACKGROUND;
  // A zero-width image is skipped; otherwise the tiling loop would never advance.
  if (ImageWidth(image) <= 0) return;
  CGContextSaveGState(t.context);
  for (CGFloat x = 0; x < width; x += ImageWidth(image)) DrawImageAt(t.context, image, x, 0);
  CGContextRestoreGState(t.context);
}

void DrawContent(const TabDraw& t, TabInfo& tab, SInt16 i, SInt16 s, CGFloat left, CGFloat width) {
  const CGFloat right = left + width;
  CGImageRef center = t.images.CENTER[s];
  CGContextSaveGState(t.context);
  // The clip stops before the right cap, so centre tiles never show beneath it. With left 20,
  // width 100 and a right cap 10 wide, the clip spans x 20 to 110.
  CGContextClipToRect(t.context,
                      CGRect{{left, 0}, {width - ImageWidth(t.images.RIGHT[s]), ImageHeight(center)}});
  if (ImageWidth(center) > 0)
    for (CGFloat x = left + ImageWidth(t.images.LEFT[s]); x < right; x += ImageWidth(center))
      DrawImageAt(t.context, center, x, 0);
  CGContextRestoreGState(t.context);
  DrawImageAt(t.context, t.images.LEFT[s], left, 0);
  DrawImageAt(t.context, t.images.RIGHT[s], right - ImageWidth(t.images.RIGHT[s]), 0);

  const TabImageMetrics& m = t.images.METRICS;
  // Close image 3 is used only while the close box of the tracked tab is being pressed; image 1 is
  // used otherwise.
  const SInt16 c = t.hilite == kTabViewCloseBoxPart && i == t.d->TRACKING ? 3 : 1;
  CGImageRef box = t.images.CLOSE[c][s];
  CGRect rect{{right - ImageWidth(box) - m.BUTTONOFFSET.x, m.BUTTONOFFSET.y}, {ImageWidth(box), ImageHeight(box)}};
  if (c == 3) {
    rect.origin.x += m.BUTTONPRESSOFFSET.x;
    rect.origin.y += m.BUTTONPRESSOFFSET.y;
  }
  // This rectangle is what TrackTab tests for close-box hits; DrawTabView writes the tab back with
  // SetTab after drawing.
  tab.CLOSEBOXBOUNDS = rect;
  plinthora::DrawImageIn(t.context, box, rect);
}

void DrawText(const TabDraw& t, const TabPaneInfo& pane, SInt16 s, CGFloat left, CGFloat right) {
  const TabImageMetrics& m = t.images.METRICS;
  CGContextRef c = t.context;
  CGContextSaveGState(c);
  if (m.TEXTSHADOW) CGContextSetShadow(c, CGSize{0, -1}, 1);
  // The inactive and pressed states set their colours here. The active colour is set below,
  // together with its font.
  if (s == kTabImageStateInactive) {
    CGContextSetBlendMode(c, kCGBlendModeDarken);
    SetFill(c, m.TEXTCOLORINACTIVE);
  } else if (s == kTabImageStatePressed) {
    SetFill(c, m.TEXTCOLORPRESSED);
  }
  if (pane.ICON) left += kDefaultIconSize;
  // The width leaves out twice the close-box width plus its offset, so that a centred title stays
  // clear of the box.
  const CGRect box{{left + kDefaultHorizantalTextInset, CGFloat(m.VERTICALOFFSET)},
                   {(right - left) - 2 * ImageWidth(t.images.CLOSE[1][1]) - m.BUTTONOFFSET.x,
                    ImageHeight(t.images.CENTER[1])}};
  HIThemeTextInfo info = HIThemeOneLineTextInfo(m.INACTIVEFONTID, kHIThemeTextHorizontalFlushCenter, 0);
  if (s == kTabImageStateActive) {
    info.fontID = m.ACTIVEFONTID;
    SetFill(c, m.TEXTCOLORACTIVE);
  }
  CFStringRef title = CopyPaneTitle(pane);
  // The embossed copy is drawn first in opaque white, one unit lower, with no shadow and normal
  // blending; the real title is then drawn over it.
  if (m.TEXTEMBOSS) {
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextSetShadow(c, CGSize{0, 0}, 0);
    CGContextSetBlendMode(c, kCGBlendModeNormal);
    CGContextSetAlpha(c, 1);
    CGRect lower = box;
    lower.origin.y += 1;
    HIThemeDrawTextBox(title, &lower, &info, c, kHIThemeOrientationNormal);
    CGContextRestoreGState(c);
  }
  HIThemeDrawTextBox(title, &box, &info, c, kHIThemeOrientationNormal);
  CFRelease(title);
  CGContextRestoreGState(c);
}

void DrawIcon(const TabDraw& t, const TabInfo& tab, const TabPaneInfo& pane, SInt16 s) {
  if (pane.ICON == nullptr) return;
  const TabImageMetrics& m = t.images.METRICS;
  CGContextRef c = t.context;
  CGContextSaveGState(c);
  const CGRect box{{tab.BOUNDS.origin.x + m.ICONOFFSET.x, tab.BOUNDS.origin.y + m.ICONOFFSET.y},
                   {kDefaultIconSize, kDefaultIconSize}};
  // Icons of inactive tabs are drawn at half opacity.
  if (s == kTabImageStateInactive) CGContextSetAlpha(c, 0.5);
  if (pane.ICONTYPE == kMenuCGImageRefType) {
    HIViewDrawCGImage(c, &box, static_cast<CGImageRef>(pane.ICON));
  } else if (pane.ICONTYPE == kMenuIconRefType) {
    // For an IconRef the context is flipped vertically about the tab's image height before
    // plotting.
    CGContextTranslateCTM(c, 0, ImageHeight(t.images.CENTER[1]));
    CGContextScaleCTM(c, 1, -1);
    PlotIconRefInContext(c, &box, kAlignNone, kTransformNone, nullptr, kPlotIconRefNormalFlags,
                         static_cast<IconRef>(pane.ICON));
  }
  CGContextRestoreGState(c);
}

void DrawTab(const TabDraw& t, TabInfo& tab, SInt16 i, SInt16 narrowing) {
  TabData* d = t.d;
  const TabImageMetrics& m = t.images.METRICS;
  CGContextSaveGState(t.context);
  TabPaneInfo pane{};
  GetPane(tab, tab.ACTIVE, pane);
  const CGFloat width = kDefaultWidth - narrowing;
  // Tabs are laid out left to right from their index. With i 3, width 120, margin 4 and start
  // offset 10, left = 2·120 + 3·4 + 10 = 262.
  const CGFloat left = (i - 1) * width + i * m.MARGIN + m.STARTOFFSET;
  const CGFloat right = left + width;
  tab.BOUNDS = CGRect{{left, 0}, {width, ImageHeight(t.images.CENTER[1])}};
  tab.INDEX = i;
  SInt16 s = i == d->ACTIVE ? kTabImageStateActive : kTabImageStateInactive;
  // A non-active tab looks pressed while its body is pressed or while a drag hovers on it.
  if (i == d->TRACKING && i != d->ACTIVE && t.hilite == kTabViewContentPart) s = kTabImageStatePressed;
  if (i == d->HOVERITEM && i != d->ACTIVE) s = kTabImageStatePressed;
  // When the view is inactive, each tab is drawn at 30% opacity.
  if (!HIViewIsActive(d->VIEW, nullptr)) CGContextSetAlpha(t.context, 0.3);
  DrawContent(t, tab, i, s, left, width);
  DrawText(t, pane, s, left, right);
  DrawIcon(t, tab, pane, s);
  CGContextRestoreGState(t.context);
}

}  // namespace

// Returns how much narrower each tab must be for count tabs to fit the width, or 0 when they
// already fit or count is not positive. If kDefaultWidth were 100, count 5 and width 430 would
// give (500 − 430)/5 + 1 = 15, so 85-wide tabs.
SInt16 GetTabRatio(SInt16 count, CGFloat width) {
  if (count <= 0 || count * kDefaultWidth <= width) return 0;
  return SInt16((SInt32(count * kDefaultWidth) - SInt32(std::lround(width))) / count + 1);
}

OSStatus DrawTabView(TabData* d, EventRef event) {
  CGContextRef context = plinthora::DrawContext(event);
  if (context == nullptr) return noErr;
  CGRect bounds{}, frame{};
  HIViewGetBounds(d->VIEW, &bounds);
  HIViewGetFrame(d->VIEW, &frame);
  // A style outside 1…kTabImageStyles falls back to the standard image set.
  const SInt16 style = d->STYLE >= 1 && d->STYLE <= kTabImageStyles ? d->STYLE : SInt16(kTabStyleStandardID);
  const TabDraw t{d, context, TabImages[style], GetControlHilite(d->VIEW)};
  DrawBackground(t, bounds.size.width);
  const SInt16 count = TabCount(d);
  // The narrowing is computed from the frame width, while the background is tiled across the
  // bounds width.
  const SInt16 narrowing = GetTabRatio(count, frame.size.width);
  d->VISIBLETABS = count;
  for (SInt16 i = 1; i <= count; ++i) {
    TabInfo tab{};
    if (!GetTab(d, i, tab)) continue;
    DrawTab(t, tab, i, narrowing);
    // Writing the tab back stores its BOUNDS, INDEX and close box, which TrackTab later reads.
    SetTab(d, i, tab);
  }
  // While a drag would be accepted, the whole bar is covered at 40% with the highlight colour.
  if (d->HILITE) {
    CGContextSaveGState(context);
    HIThemeSetFill(kThemeBrushPrimaryHighlightColor, nullptr, context, kHIThemeOrientationNormal);
    HIThemeSetStroke(kThemeBrushPrimaryHighlightColor, nullptr, context, kHIThemeOrientationNormal);
    CGContextSetAlpha(context, 0.4);
    CGContextFillRect(context, bounds);
    CGContextRestoreGState(context);
  }
  return noErr;
}

}  // namespace tabs
