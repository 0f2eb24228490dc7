// Drawing: the cell draw callback that hands each cell to the host's
// DRAWITEM, the standard handlers hosts combine in it, the background below
// the last row, and the drag image. The handlers draw in a y-up context over
// the window's port, as the draw callback gives it.
#include <algorithm>
#include <cmath>

#include "CGColor.h"
#include "CGContextMore.h"
#include "CGImage.h"
#include "HITheme.h"
#include "MacMemory.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "QDRegions.h"
#include "QuickDraw.h"
#include "brackenrow/BrowserData.h"

namespace {

// Edge helpers that read origin plus size, so they give the true edges only for rectangles with
// non-negative width and height.
CGFloat MinX(CGRect r) { return r.origin.x; }
CGFloat MinY(CGRect r) { return r.origin.y; }
CGFloat MaxX(CGRect r) { return r.origin.x + r.size.width; }
CGFloat MaxY(CGRect r) { return r.origin.y + r.size.height; }
// Shrinks by dx on the left and right and by dy on the top and bottom. A negative amount grows the
// rectangle, as TextBoundsInFont does with -3.
CGRect Inset(CGRect r, CGFloat dx, CGFloat dy) {
  return CGRect{{r.origin.x + dx, r.origin.y + dy}, {r.size.width - 2 * dx, r.size.height - 2 * dy}};
}
// In the y-up contexts the handlers get, a dy of -1 moves a rectangle one point down. The engraved
// and shadow passes rely on this.
CGRect Offset(CGRect r, CGFloat dx, CGFloat dy) { return CGRect{{r.origin.x + dx, r.origin.y + dy}, r.size}; }
// An overlap test with strict comparisons: rectangles that only share an edge do not intersect,
// and a rectangle with zero or negative width or height intersects nothing.
bool Intersects(CGRect a, CGRect b) {
  return a.size.width > 0 && a.size.height > 0 && b.size.width > 0 && b.size.height > 0 && MinX(a) < MaxX(b) &&
         MinX(b) < MaxX(a) && MinY(a) < MaxY(b) && MinY(b) < MaxY(a);
}

// Stays 0 when the list view call fails. GetIconSize then picks 12 and GetStandardTextTheme the
// label font.
UInt16 RowHeightOf(ControlRef browser) {
  UInt16 height = 0;
  GetDataBrowserTableViewRowHeight(browser, &height);
  return height;
}

// Picks the icon size step that matches the row height. A 20-point row gets 16, a 40-point row 32,
// a 100-point row 92, and anything from 128 up gets 128.
CGFloat GetIconSize(ControlRef browser) {
  const UInt16 h = RowHeightOf(browser);
  if (h < 16) return 12;
  if (h < 24) return 16;
  if (h < 32) return 24;
  if (h < 64) return 32;
  if (h < 92) return 64;
  if (h < 128) return 92;
  return 128;
}

// Chooses the font by row height: under 16 the label font, under 24 the small system font,
// otherwise the views font. The text is one line, centred horizontally.
HIThemeTextInfo GetStandardTextTheme(ControlRef browser) {
  const UInt16 h = RowHeightOf(browser);
  return HIThemeOneLineTextInfo(h < 16 ? kThemeLabelFont : h < 24 ? kThemeSmallSystemFont : kThemeViewsFont,
                                kHIThemeTextHorizontalFlushCenter);
}

// Falls back to the fill style when the call fails, so a failed query never counts as minimal.
bool IsMinimal(ControlRef browser) {
  DataBrowserTableViewHiliteStyle style = kDataBrowserTableViewFillHilite;
  GetDataBrowserTableViewHiliteStyle(browser, &style);
  return style == kDataBrowserTableViewMinimalHilite;
}

// Counts as plain when the call fails, since the flag starts true.
bool UsesPlainBackground(ControlRef browser) {
  Boolean plain = true;
  GetDataBrowserListViewUsePlainBackground(browser, &plain);
  return plain;
}

CGFloat BrowserWidth(ControlRef browser) {
  HIRect bounds{};
  HIViewGetBounds(browser, &bounds);
  return bounds.size.width;
}

// An RGB bitmap context over a new block of wide * high * 4 bytes, which the
// caller frees.
CGContextRef CreateBitmapContext(size_t pixelsWide, size_t pixelsHigh, Ptr& data) {
  // The caller's pointer is cleared first, so after any early return it frees nothing.
  data = nullptr;
  // With a zero dimension no block is allocated and no context is made.
  if (pixelsWide == 0 || pixelsHigh == 0) return nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
  // Four bytes per pixel: 8-bit RGBA with alpha last and premultiplied. The rows are packed at
  // wide * 4 bytes.
  data = NewPtrClear(Size(pixelsWide * pixelsHigh * 4));
  CGContextRef context = nullptr;
  if (data)
    context = CGBitmapContextCreate(data, pixelsWide, pixelsHigh, 8, pixelsWide * 4, space,
                                    kCGImageAlphaPremultipliedLast);
  CGColorSpaceRelease(space);
  // If the context could not be made, the block is freed here and the pointer cleared, so the
  // caller only ever frees a block that backs a live context.
  if (context == nullptr && data) {
    ReleasePtr(data);
    data = nullptr;
  }
  return context;
}

// Draws a 2-point line with a ring at its left end, marking where a dragged row would go.
void DrawInsertionLine(CGContextRef context, CGRect bounds, SInt16 part) {
  // The context is y up, so the upper part's line sits 2 points below the top edge. For bounds at
  // y 100 with height 20, the upper part gives y 118 and any other part y 102.
  const CGFloat y = part == kTrackingUpperPart ? MaxY(bounds) - 2 : MinY(bounds) + 2;
  CGContextSaveGState(context);
  HIThemeSetStroke(kThemeBrushAlternatePrimaryHighlightColor, nullptr, context, kHIThemeOrientationInverted);
  CGContextSetLineWidth(context, 2);
  CGContextBeginPath(context);
  CGContextMoveToPoint(context, bounds.origin.x + 5, y);
  CGContextAddLineToPoint(context, bounds.size.width + 3, y);
  CGContextStrokePath(context);
  CGContextSetLineWidth(context, 1);
  // The ring is 5 points across, at the line's left end, with its box from y-3 to y+2.
  CGContextStrokeEllipseInRect(context, CGRect{{bounds.origin.x, y - 3}, {5, 5}});
  CGContextRestoreGState(context);
}

// Draws a translucent rounded box over a container row that is a drop target.
void DrawContainerOutline(CGContextRef context, CGRect bounds, ControlRef browser) {
  CGRect r = Inset(bounds, 1, 1);
  // The box runs from the inset row's left edge to 20 points short of the browser's width,
  // measured from that x. It is clamped to 0 so it never turns negative.
  r.size.width = std::max<CGFloat>(0, BrowserWidth(browser) - 20 - r.origin.x);
  CGContextSaveGState(context);
  HIThemeSetFill(kThemeBrushAlternatePrimaryHighlightColor, nullptr, context, kHIThemeOrientationInverted);
  HIThemeSetStroke(kThemeBrushAlternatePrimaryHighlightColor, nullptr, context, kHIThemeOrientationInverted);
  // The fill is drawn at 20% alpha. The same rounded path is then stroked opaque with a 2-point
  // line.
  CGContextSetAlpha(context, 0.2);
  CGContextBeginPath(context);
  CGContextAddRoundedRect(context, r, 4, 4);
  CGContextFillPath(context);
  CGContextSetAlpha(context, 1);
  CGContextSetLineWidth(context, 2);
  CGContextBeginPath(context);
  CGContextAddRoundedRect(context, r, 4, 4);
  CGContextStrokePath(context);
  CGContextRestoreGState(context);
}

// Gives the first ID of the selected items found recursively from the root, or 0 when nothing is
// selected or the query fails.
DataBrowserItemID FirstSelected(ControlRef browser) {
  Handle h = NewHandle(0);
  DataBrowserItemID first = 0;
  if (GetDataBrowserItems(browser, kDataBrowserNoItem, true, kDataBrowserItemIsSelected, h) == noErr &&
      GetHandleSize(h) >= Size(sizeof first))
    first = reinterpret_cast<DataBrowserItemID*>(*h)[0];
  DisposeHandle(h);
  return first;
}

// Sets the fill colour and draws the text in box once. Callers stack two passes with different
// colours and offsets.
void DrawTextPass(CFStringRef text, CGRect box, HIThemeTextInfo& info, CGContextRef context, CGFloat r, CGFloat g,
                  CGFloat b, CGFloat a) {
  CGContextSetRGBFillColor(context, r, g, b, a);
  HIThemeDrawTextBox(text, &box, &info, context, kHIThemeOrientationInverted);
}

// The list's own colour while the browser is active, the inactive dialog
// background otherwise.
void SetBackgroundFill(BrowserDataPtr data, ControlRef browser, CGContextRef context, HIThemeOrientation orientation) {
  // The active check runs on every draw, so toggling the control's activity changes the colour on
  // the next redraw without touching BACKGROUND.
  if (IsControlActive(browser))
    CGContextSetRGBFillColor(context, data->BACKGROUND.red, data->BACKGROUND.green, data->BACKGROUND.blue,
                             data->BACKGROUND.alpha);
  else
    HIThemeSetFill(kThemeBrushDialogBackgroundInactive, nullptr, context, orientation);
}

// Draws in a fixed order: cell background, selection, icon, text, then the drop-target mark on
// top. While DRAGGING is set, the background, selection and tracking passes are skipped, so the
// drag image holds only icon and text.
void CompositeHandler(bool caption, IconRef icon, CFStringRef text, Boolean container,
                      DataBrowserPropertyID property, DataBrowserItemID item, DataBrowserItemState itemState,
                      CGRect itemBounds, CGContextRef context, ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  const bool dragging = data && data->DRAGGING;
  if (!dragging) {
    StandardCellDrawHandler(property, item, itemBounds, context, browser);
    StandardSelectionDrawHandler(itemState, property, item, itemBounds, context, browser);
  }
  CGRect bounds = itemBounds;
  if (icon)
    StandardIconDrawHandler(icon, itemState, bounds, context, browser);
  else
    bounds.origin.x -= 18;  // the text takes the icon's place
  if (caption)
    StandardCaptionDrawHandler(text, itemState, bounds, context, browser);
  else
    StandardTextDrawHandler(text, itemState, bounds, context, browser);
  if (!dragging) StandardTrackingDrawHandler(container, item, itemState, itemBounds, context, browser);
}

// The text's rectangle measured in the font it is drawn in: captions are
// drawn bold, wider than the row's own font.
CGRect TextBoundsInFont(CFStringRef text, CGRect itemBounds, ControlRef browser, ThemeFontID font) {
  // The font is swapped in before measuring, so the width fits the font that will actually draw.
  HIThemeTextInfo info = GetStandardTextTheme(browser);
  info.fontID = font;
  CGFloat gap = 0;
  Boolean usingDefault = true;
  GetDataBrowserMetric(browser, kDataBrowserMetricIconAndTextGap, &usingDefault, &gap);
  // Minimal highlighting adds 3 points to the gap between icon and text.
  if (IsMinimal(browser)) gap += 3;
  const CGFloat iconSize = GetIconSize(browser);
  CGFloat width = 0, height = 0, baseline = 0;
  if (text) HIThemeGetTextDimensions(text, 0, &info, &width, &height, &baseline);
  // The width is capped at the space left in the browser after the icon, 18 points and the gap,
  // and it never goes below 0.
  width = std::max<CGFloat>(0, std::min(width, BrowserWidth(browser) - itemBounds.origin.x - (iconSize + 18 + gap)));
  CGRect r{{itemBounds.origin.x + iconSize + gap, itemBounds.origin.y}, {width, height}};
  // Inset by -3 pads the box by 3 points on every side. The vertical lines below then reset y and
  // height, so only the horizontal padding remains. With x 40, y 100, row height 20, icon 16, gap
  // 4 and text 50 by 14, the box ends at x 57, width 56, y 103, height 14.
  r = Inset(r, -3, -3);
  r.origin.y = itemBounds.origin.y + itemBounds.size.height / 2 - height / 2;
  r.size.height = height;
  return r;
}

}  // namespace

// --- The list view's draw callback --------------------------------------------------------

void BrowserDrawItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                     DataBrowserItemState itemState, const Rect* theRect, SInt16, Boolean) {
  // TestBrowserData only gives a record that also has a tree, so no cell is handed to the host
  // without a model.
  BrowserDataPtr data = TestBrowserData(browser);
  if (data == nullptr || theRect == nullptr) return;
  Rect cell = *theRect;
  // Replaces the rectangle with the cell's enclosing part. If the call fails, the list's rectangle
  // is kept.
  GetDataBrowserItemPartBounds(browser, item, property, kDataBrowserPropertyEnclosingPart, &cell);
  GrafPtr port = nullptr;
  GetPort(&port);
  Rect portBounds{};
  GetPortBounds(port, &portBounds);
  CGContextRef context = nullptr;
  // The Quartz context is taken over the current port. It is clipped to the port's clip region so
  // drawing stays where QuickDraw would allow it.
  if (QDBeginCGContext(port, &context) != noErr || context == nullptr) return;
  RgnHandle clip = NewRgn();
  GetPortClipRegion(port, clip);
  ClipCGContextToRegion(context, &portBounds, clip);
  DisposeRgn(clip);
  const CGFloat portHeight = CGFloat(portBounds.bottom - portBounds.top);
  // Converts from y-down port coordinates to y up. With a port 400 high, a cell bottom of 120 and
  // a row 18 high, the bounds start at y 280.
  const CGRect bounds{{CGFloat(theRect->left), portHeight - CGFloat(cell.bottom)},
                      {CGFloat(cell.right - cell.left), CGFloat(theRect->bottom - theRect->top)}};
  // The checks run in order, so when one item holds several pending actions, moved wins over up
  // and up over down.
  if (item == data->MOUSEDOWN) data->CURSORSTATE = kDataBrowserItemMouseDownState;
  if (item == data->MOUSEUP) data->CURSORSTATE = kDataBrowserItemMouseUpState;
  if (item == data->MOUSEMOVED) data->CURSORSTATE = kDataBrowserItemMouseMovedState;
  // The root and unknown IDs have no record, so the host's DRAWITEM is not called for them.
  NodeInfoPtr record = BrackenrowGetNode(NodeOfItem(data, SInt32(item)));
  if (data->CALLBACKS.DRAWITEM && record)
    data->CALLBACKS.DRAWITEM(record->DATA, record->DATATYPE, record->CONTAINER, property, item, itemState, bounds,
                             context, browser, data->CALLBACKS.CONTEXT);
  // Each mouse action is seen by one draw of its row; the list redraws every
  // row at once, so only the row drawn takes it.
  if ((data = GetBrowserData(browser)) != nullptr) {
    // The record is looked up again because the host's DRAWITEM ran in between. If no record is
    // found, nothing is cleared.
    if (data->MOUSEDOWN == item) data->MOUSEDOWN = 0;
    if (data->MOUSEUP == item) data->MOUSEUP = 0;
    if (data->MOUSEMOVED == item) data->MOUSEMOVED = 0;
  }
  // Must pair with the QDBeginCGContext above. Every path past that call reaches this line.
  QDEndCGContext(port, &context);
}

void PaintBrowserBackground(BrowserDataPtr data, CGContextRef context) {
  // This context is the view's own, with y growing down from the view's top, unlike the y-up
  // handlers.
  ControlRef browser = data->browser;
  HIRect bounds{};
  HIViewGetBounds(browser, &bounds);
  // The list draws its own frame and focus ring.
  CGRect area = Inset(bounds, 3, 3);
  // The number of rows, found with a doubling then a halving search: a list
  // of any length costs a few dozen look-ups, and the rows' foot is worked
  // out in floating point (a QuickDraw rectangle ends at 32767).
  auto hasRow = [browser](DataBrowserTableViewRowIndex row) {
    // A row counts only when the list gives a nonzero ID for its index. The search below assumes
    // the rows run without gaps from 0.
    DataBrowserItemID item = 0;
    return GetDataBrowserTableViewItemID(browser, row, &item) == noErr && item != 0;
  };
  DataBrowserTableViewRowIndex count = 0;
  if (hasRow(0)) {
    DataBrowserTableViewRowIndex low = 0, high = 1;  // low has a row; high may not
    // With 5 rows, doubling probes 1, 2, 4 and 8. The halving between 4 and 8 then probes 6 and 5,
    // and the count ends at 5. The cap stops the doubling before high could overflow.
    while (hasRow(high) && high < 0x40000000) {
      low = high;
      high *= 2;
    }
    while (high - low > 1) {
      const DataBrowserTableViewRowIndex mid = low + (high - low) / 2;
      (hasRow(mid) ? low : high) = mid;
    }
    count = low + 1;
  }
  if (count > 0) {
    UInt16 header = 0, rowHeight = 0;
    UInt32 top = 0, left = 0;
    GetDataBrowserListViewHeaderBtnHeight(browser, &header);
    GetDataBrowserTableViewRowHeight(browser, &rowHeight);
    GetDataBrowserScrollPosition(browser, &top, &left);
    // The rows' foot in view coordinates. With a 17-point header, 5 rows of 18 and no scroll, it
    // lies 107 points below the view's top.
    const CGFloat bottom = bounds.origin.y + header + CGFloat(count) * rowHeight - CGFloat(top);
    const CGFloat from = std::max(area.origin.y, bottom);
    area.size.height = MaxY(area) - from;
    area.origin.y = from;
    // When the rows reach past the inset area there is nothing left to paint. With no rows at all,
    // the whole inset area is painted.
    if (area.size.height <= 0) return;
  }
  CGContextSaveGState(context);
  // The normal orientation matches this view context, not the inverted one the cell handlers use.
  SetBackgroundFill(data, browser, context, kHIThemeOrientationNormal);
  CGContextFillRect(context, area);
  CGContextRestoreGState(context);
}

void BuildDragImage(BrowserDataPtr data, DragRef drag) {
  ControlRef browser = data->browser;
  // While DRAGGING is set, CompositeHandler leaves out backgrounds, selection and tracking marks,
  // so the host's drawing makes only the image's content.
  data->DRAGGING = true;
  SInt16 count = 0;
  ItemArrayHandle items = GetSelectedBrowserItems(browser, count);
  if (count > 0) {
    const CGFloat rowHeight = RowHeightOf(browser);
    const size_t wide = size_t(std::max<CGFloat>(1, BrowserWidth(browser)));
    // With this option only one row, the starter, goes into the image.
    const bool single = data->OPTIONS & kBrackenrowDrawSingleDragImage;
    // The item that started the drag: the row pressed, else the first selected.
    DataBrowserItemID starter = (*items)[0];
    for (SInt16 i = 0; i < count; ++i)
      if ((*items)[i] == data->MOUSEDOWN) starter = data->MOUSEDOWN;
    const size_t rows = single ? 1 : size_t(count);
    // At least one pixel high. Three rows of 18 give an image 54 high.
    const size_t high = size_t(std::max<CGFloat>(1, rowHeight * CGFloat(rows)));
    Ptr memory = nullptr;
    if (CGContextRef context = CreateBitmapContext(wide, high, memory)) {
      size_t drawn = 0;
      for (SInt16 i = 0; i < count; ++i) {
        DataBrowserItemID item = (*items)[i];
        // Skipped items do not advance drawn, so the drawn rows stay packed from the top.
        if (single && item != starter) continue;
        NodeInfoPtr record = BrackenrowGetNode(NodeOfItem(data, SInt32(item)));
        // Rows from the top of the image down (the context is y up).
        CGRect bounds{{0, CGFloat(high) - rowHeight * CGFloat(drawn + 1)}, {CGFloat(wide), rowHeight}};
        ++drawn;
        if (record && data->CALLBACKS.DRAWDRAGIMAGE) {
          DataBrowserItemState state = 0;
          GetDataBrowserItemState(browser, item, &state);
          data->CALLBACKS.DRAWDRAGIMAGE(record->DATA, record->DATATYPE, record->CONTAINER, data->DRAGCOLUMN, item,
                                        state, bounds, context, browser, data->CALLBACKS.CONTEXT);
        }
        // Stops drawing when the host's callback left the browser without this same record, so the
        // loop never uses a record that has been replaced.
        if (GetBrowserData(browser) != data) break;
      }
      if (CGImageRef image = CGBitmapContextCreateImage(context)) {
        // The image's top left sits where the first dragged row begins,
        // relative to the point pressed.
        Rect first{};
        GetDataBrowserItemPartBounds(browser, single ? starter : (*items)[0], 0, kDataBrowserPropertyEnclosingPart,
                                     &first);
        // The top left of the starter, or of the first selected row. It is converted into the
        // browser's own coordinates before being compared with DRAGORIGIN.
        HIPoint top{CGFloat(first.left), CGFloat(first.top)};
        HIViewConvertPoint(&top, nullptr, browser);
        // A row whose top left is at (0, 40), pressed at (30, 48), gives an offset of (-30, -8).
        HIPoint offset{top.x - CGFloat(data->DRAGORIGIN.h), top.y - CGFloat(data->DRAGORIGIN.v)};
        SetDragImageWithCGImage(drag, image, &offset, kDragStandardTranslucency);
        CGImageRelease(image);
      }
      CGContextRelease(context);
      // The context is released first and then the block it drew into.
      ReleasePtr(memory);
    }
  }
  if (items) DisposeHandle(reinterpret_cast<Handle>(items));
  // The flag is cleared only on the record it was set on. A replaced record is left untouched.
  if (GetBrowserData(browser) == data) data->DRAGGING = false;
}

// --- Exported handlers ---------------------------------------------------------------------

void StandardTextPropertyDrawHandler(IconRef icon, CFStringRef text, Boolean container, DataBrowserPropertyID property,
                                     DataBrowserItemID item, DataBrowserItemState itemState, CGRect itemBounds,
                                     CGContextRef context, ControlRef browser) {
  // Combines the standard passes with the plain text style.
  CompositeHandler(false, icon, text, container, property, item, itemState, itemBounds, context, browser);
}

void StandardCaptionPropertyDrawHandler(IconRef icon, CFStringRef text, Boolean container,
                                        DataBrowserPropertyID property, DataBrowserItemID item,
                                        DataBrowserItemState itemState, CGRect itemBounds, CGContextRef context,
                                        ControlRef browser) {
  // The same combination as above, but the text is drawn as a bold engraved caption.
  CompositeHandler(true, icon, text, container, property, item, itemState, itemBounds, context, browser);
}

void StandardSelectionDrawHandler(DataBrowserItemState itemState, DataBrowserPropertyID, DataBrowserItemID,
                                  CGRect itemBounds, CGContextRef context, ControlRef browser) {
  // Unselected cells and a missing context draw nothing.
  if (!(itemState & kDataBrowserItemIsSelected) || context == nullptr) return;
  BrowserDataPtr data = GetBrowserData(browser);
  const bool active = IsControlActive(browser);
  CGContextSaveGState(context);
  // A selection image is tiled across the cell at its own width and stretched to the row's height.
  // The last tile may run past the right edge.
  if (data && data->SELECTION) {
    const CGFloat width = CGFloat(CGImageGetWidth(data->SELECTION));
    if (!active) {
      // An inactive browser shows the image at 60% alpha with a luminosity blend.
      CGContextSetAlpha(context, 0.6);
      CGContextSetBlendMode(context, kCGBlendModeLuminosity);
    }
    // The width check keeps the loop from running forever on an image 0 pixels wide.
    if (width > 0)
      for (CGFloat x = itemBounds.origin.x; x < MaxX(itemBounds); x += width)
        CGContextDrawImage(context, CGRect{{x, itemBounds.origin.y}, {width, itemBounds.size.height}},
                           data->SELECTION);
  } else {
    // Without an image, the theme highlight colour fills the cell, in the secondary colour when
    // the browser is inactive.
    HIThemeSetFill(active ? kThemeBrushAlternatePrimaryHighlightColor : kThemeBrushSecondaryHighlightColor, nullptr,
                   context, kHIThemeOrientationInverted);
    // Minimal highlighting uses a rounded box with radius 4; other styles fill the whole
    // rectangle.
    if (IsMinimal(browser)) {
      CGContextBeginPath(context);
      CGContextAddRoundedRect(context, itemBounds, 4, 4);
      CGContextFillPath(context);
    } else {
      CGContextFillRect(context, itemBounds);
    }
  }
  CGContextRestoreGState(context);
}

void StandardCellDrawHandler(DataBrowserPropertyID property, DataBrowserItemID item, CGRect itemBounds,
                             CGContextRef context, ControlRef browser) {
  if (context == nullptr) return;
  BrowserDataPtr data = GetBrowserData(browser);
  // The cell's content, in the same y-up coordinates: the list's disclosure
  // triangle beside it stays visible.
  CGRect cell = itemBounds;
  // Falls back to the whole itemBounds when the port height is 0 or the content part cannot be
  // found.
  Rect r{};
  const CGFloat portHeight = PortHeightOf(browser);
  if (portHeight > 0 &&
      GetDataBrowserItemPartBounds(browser, item, property, kDataBrowserPropertyContentPart, &r) == noErr)
    cell = CGRect{{CGFloat(r.left), portHeight - CGFloat(r.bottom)}, {CGFloat(r.right - r.left), CGFloat(r.bottom - r.top)}};
  DataBrowserTableViewRowIndex row = 0;
  GetDataBrowserTableViewItemRow(browser, item, &row);
  CGContextSaveGState(context);
  // With the option set, odd rows (1, 3, 5 …) take the theme's odd-row brush instead of the
  // background.
  if ((row % 2) == 1 && data && (data->OPTIONS & kBrackenrowAlternatingRowColors)) {
    HIThemeSetFill(kThemeBrushListViewOddRowBackground, nullptr, context, kHIThemeOrientationInverted);
    CGContextFillRect(context, cell);
  } else {
    // White is laid down first, so a translucent BACKGROUND is seen over white.
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, cell);
    // A plain background, or a browser without a record, gets white again.
    if (UsesPlainBackground(browser) || data == nullptr)
      CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    else
      SetBackgroundFill(data, browser, context, kHIThemeOrientationInverted);
    CGContextFillRect(context, cell);
  }
  CGContextRestoreGState(context);
}

void StandardIconDrawHandler(IconRef icon, DataBrowserItemState, CGRect itemBounds, CGContextRef context,
                             ControlRef browser) {
  // A missing icon or context draws nothing.
  if (icon == nullptr || context == nullptr) return;
  // The icon goes into the square from GetStandardIconBounds, with no alignment or transform.
  CGRect box = GetStandardIconBounds(itemBounds, browser);
  PlotIconRefInContext(context, &box, kAlignNone, kTransformNone, nullptr, kPlotIconRefNormalFlags, icon);
}

void StandardTextDrawHandler(CFStringRef text, DataBrowserItemState itemState, CGRect itemBounds,
                             CGContextRef context, ControlRef browser) {
  if (text == nullptr || context == nullptr) return;
  HIThemeTextInfo info = GetStandardTextTheme(browser);
  // The box is measured in the row's standard font.
  const CGRect box = GetStandardTextBounds(text, itemBounds, browser);
  CGContextSaveGState(context);
  if (itemState & kDataBrowserItemIsSelected) {
    CGRect wide = box;
    // Only the small system font is widened, because selected text switches to its emphasised
    // version below.
    if (info.fontID == kThemeSmallSystemFont) {
      // The emphasised text is wider than the text the bounds were measured for.
      CGFloat plain = 0, bold = 0, height = 0, baseline = 0;
      HIThemeGetTextDimensions(text, 0, &info, &plain, &height, &baseline);
      // From here on info draws in the emphasised font, so both selected passes are bold.
      info.fontID = kThemeSmallEmphasizedSystemFont;
      HIThemeGetTextDimensions(text, 0, &info, &bold, &height, &baseline);
      wide.size.width += std::max<CGFloat>(0, bold - plain);
    }
    // The shadow is a half-transparent black pass one point lower, with the white text on top of
    // it.
    DrawTextPass(text, Offset(wide, 0, -1), info, context, 0, 0, 0, 0.5);
    DrawTextPass(text, wide, info, context, 1, 1, 1, 1);
  } else {
    // Unselected text is a single opaque black pass.
    DrawTextPass(text, box, info, context, 0, 0, 0, 1);
  }
  CGContextRestoreGState(context);
}

void StandardCaptionDrawHandler(CFStringRef text, DataBrowserItemState itemState, CGRect itemBounds,
                                CGContextRef context, ControlRef browser) {
  if (text == nullptr || context == nullptr) return;
  HIThemeTextInfo info = GetStandardTextTheme(browser);
  // Captions are always measured and drawn in the emphasised font, whatever the row height picked.
  info.fontID = kThemeSmallEmphasizedSystemFont;
  const CGRect box = TextBoundsInFont(text, itemBounds, browser, info.fontID);
  const bool selected = itemState & kDataBrowserItemIsSelected;
  CGContextSaveGState(context);
  // Engraved: a pass one point lower first.
  if (selected)
    DrawTextPass(text, Offset(box, 0, -1), info, context, 0.3412, 0.3412, 0.3412, 0.8);
  else
    DrawTextPass(text, Offset(box, 0, -1), info, context, 1, 1, 1, 0.8);
  // The main pass is white on a selected row and the caption colour otherwise.
  if (selected)
    DrawTextPass(text, box, info, context, 1, 1, 1, 1);
  else
    DrawTextPass(text, box, info, context, 0.4356, 0.3678, 0.3037, 1);
  CGContextRestoreGState(context);
}

void StandardTrackingDrawHandler(Boolean container, DataBrowserItemID item, DataBrowserItemState itemState,
                                 CGRect itemBounds, CGContextRef context, ControlRef browser) {
  BrowserDataPtr data = GetBrowserData(browser);
  if (data == nullptr || context == nullptr) return;
  // Row reordering marks are drawn only with the arrange option.
  const bool arrange = data->OPTIONS & kBrackenrowArrangeRowOrder;
  // A leaf row under a drag gets only the insertion line at the tracked part. The container checks
  // below are not reached for it.
  if (!container && (itemState & kDataBrowserItemIsDragTarget) && arrange) {
    DrawInsertionLine(context, itemBounds, data->TRACKINGPART);
    return;
  }
  // A container gets a mark only while it is the hovered item with a nonzero hover time, and not
  // when it is the first selected item.
  if (container && item == data->HOVERITEM && data->HOVERTIME != 0 && item != FirstSelected(browser)) {
    const SInt16 part = data->TRACKINGPART;
    // The lower part and the content part get the outline when outlines are enabled. The upper
    // part gets an insertion line when rows may be arranged. Any other case draws nothing.
    if ((data->OPTIONS & kBrackenrowDrawOutlines) && (part == kTrackingContentPart || part == kTrackingLowerPart))
      DrawContainerOutline(context, itemBounds, browser);
    else if (part == kTrackingUpperPart && arrange)
      DrawInsertionLine(context, itemBounds, part);
  }
}

// The icon is centred on the row height rather than on itemBounds' height. A 20-point row with a
// 16-point icon places it 2 points up from the origin.
CGRect GetStandardIconBounds(CGRect itemBounds, ControlRef browser) {
  const CGFloat size = GetIconSize(browser);
  const CGFloat rowHeight = RowHeightOf(browser);
  return CGRect{{itemBounds.origin.x, itemBounds.origin.y + rowHeight / 2 - size / 2}, {size, size}};
}

// Measured in the font GetStandardTextTheme picks for the row height, the one
// StandardTextDrawHandler draws unselected text in.
CGRect GetStandardTextBounds(CFStringRef text, CGRect itemBounds, ControlRef browser) {
  return TextBoundsInFont(text, itemBounds, browser, GetStandardTextTheme(browser).fontID);
}

// A hit is any overlap of mouseRect with the text's box or the icon's square. A nil text still
// yields a 6-point-wide padded box at the text's position.
Boolean StandardTextPropertyHitTest(ConstStr255Param text, ControlRef browser, CGRect itemBounds, CGRect mouseRect) {
  CFStringRef string = nullptr;
  // The Pascal string is read as MacRoman and released right after measuring.
  if (text) string = CFStringCreateWithPascalString(nullptr, text, kCFStringEncodingMacRoman);
  const CGRect textBounds = GetStandardTextBounds(string, itemBounds, browser);
  if (string) CFRelease(string);
  return Intersects(mouseRect, textBounds) ||
         Intersects(mouseRect, GetStandardIconBounds(itemBounds, browser));
}
