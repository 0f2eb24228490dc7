// The list control's view: rows drawn with cairo and pango through the theme
// (disclosure triangles, alternating rows, highlight styles, custom cells
// drawn by the host into the port's context), clicks with their hit-test and
// tracking callbacks, the keyboard, a text cell edited in place, drags out of
// and into the list, and containers that spring open under a resting drag.
#include <algorithm>
#include <cmath>

#include "../../quartz/QDPortInternal.h"
#include "../DragInternal.h"
#include "CGColor.h"
#include "DataBrowserInternal.h"
#include "HITheme.h"
#include "MacWindows.h"
#include "MouseTracking.h"
#include "QuickDraw.h"

namespace {

constexpr CGFloat kTriangle = 12;        // the disclosure triangle's box
constexpr EventTime kSpringDelay = 0.5;  // a drag resting this long opens a container
// Pixels the pointer may move from the press along either axis before FollowForDrag reports a drag
// rather than a click.
constexpr CGFloat kDragSlop = 3;
// Mac modifier bits of the key and mouse events.
constexpr UInt32 kCommandBit = 1 << 8, kShiftBit = 1 << 9, kOptionBit = 1 << 11;

// Shrinks r by dx on the left and right and by dy on the top and bottom, keeping width and height
// at zero or more: a rect 10 wide inset by 6 moves its origin 6 to the right and gets width 0.
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
  return CGRect{{r.origin.x + dx, r.origin.y + dy},
                {std::max<CGFloat>(0, r.size.width - 2 * dx), std::max<CGFloat>(0, r.size.height - 2 * dy)}};
}

// The record's view pointer is also the ControlRef handed to every host callback, and
// DBRecordOf(Ref(rec)) is how later code checks that a callback has not ended the browser.
ControlRef Ref(DBRecord* rec) { return reinterpret_cast<ControlRef>(rec->view); }

// A row's top in view coordinates: rows start below the header band and move up with vertical
// scroll. With header 20, row height 18 and scroll 30, row 2 starts at 20 + 36 - 30 = 26.
CGFloat RowTop(DBRecord* rec, size_t row) { return rec->headerHeight + CGFloat(row) * rec->rowHeight - rec->scroll.y; }

// The columns' x ranges; the last column reaches the view's right edge.
std::vector<std::pair<CGFloat, CGFloat>> ColumnSpans(DBRecord* rec) {
  std::vector<std::pair<CGFloat, CGFloat>> spans;
  // Spans start at the negated horizontal scroll, so each x is already in view coordinates.
  CGFloat x = -rec->scroll.x;
  for (size_t i = 0; i < rec->columns.size(); ++i) {
    CGFloat w = rec->columns[i].width;
    // Only the last column stretches, to reach from its start to the frame's right edge, and it
    // never gets narrower than its own width. With a 300-wide frame, columns 100 and 80 and no
    // scroll, the last span is (100, 200).
    if (i + 1 == rec->columns.size()) w = std::max(w, rec->view->frame.size.width - x);
    spans.emplace_back(x, w);
    x += w;
  }
  return spans;
}

// A linear search for the column that shows the property; -1 when no column has it.
int ColumnIndex(DBRecord* rec, DataBrowserPropertyID property) {
  for (size_t i = 0; i < rec->columns.size(); ++i)
    if (rec->columns[i].desc.propertyID == property) return int(i);
  return -1;
}

// Active needs the view's own flag and, when there is a window, an active window; a view with no
// window goes by its flag alone.
bool IsActive(DBRecord* rec) {
  WindowRef w = ViewWindow(rec->view);
  return rec->view->active && (w == nullptr || IsWindowActive(w));
}

// Converts a view rect to a QuickDraw Rect (top, left, bottom, right) in root coordinates,
// rounding each edge to the nearest whole pixel before narrowing it to SInt16.
Rect ToQD(DBRecord* rec, CGRect r) {
  CGPoint o = ViewToRoot(rec->view, r.origin);
  return Rect{SInt16(std::lround(o.y)), SInt16(std::lround(o.x)), SInt16(std::lround(o.y + r.size.height)),
              SInt16(std::lround(o.x + r.size.width))};
}

CFStringRef CopyCellText(DBRecord* rec, DataBrowserItemID item, DataBrowserPropertyID property, IconRef* icon,
                         ThemeButtonValue* button) {
  auto data = rec->callbacks.u.v1.itemDataCallback;
  // With no data callback nothing can be asked; the caller gets null and icon and button are left
  // as the caller set them.
  if (data == nullptr) return nullptr;
  OpaqueDataBrowserItemDataRef cell;
  cell.property = property;
  // A false last argument asks the callback to fill cell; ToggleCheckbox and DBEndEdit pass true
  // to hand a new value back through the same callback.
  data(Ref(rec), item, property, &cell, false);
  if (icon) *icon = cell.icon;
  if (button) *button = cell.button;
  return cell.text;  // the call's reference passes to the caller
}

// The row and column under a point of the view; false outside the rows.
bool RowAt(DBRecord* rec, CGPoint p, size_t* row, int* column) {
  // Points in the header band, above the first row or below the last row return false and leave
  // row and column untouched.
  if (p.y < rec->headerHeight) return false;
  CGFloat y = p.y - rec->headerHeight + rec->scroll.y;
  if (y < 0) return false;
  // The row index comes from content-space y: y 40 with row height 18 gives row 2.
  size_t r = size_t(y / rec->rowHeight);
  if (r >= DBRows(rec).size()) return false;
  *row = r;
  *column = -1;
  // The column stays -1 when p lies left of the first span; later spans overwrite earlier ones
  // only where they overlap.
  auto spans = ColumnSpans(rec);
  for (size_t i = 0; i < spans.size(); ++i)
    if (p.x >= spans[i].first && p.x < spans[i].first + spans[i].second) *column = int(i);
  return true;
}

// Fills a small closed triangle centred in box, pointing down when open and right when closed; it
// is near white over a filled selection and dark grey otherwise.
void DrawTriangle(CGContextRef ctx, CGRect box, bool open, bool selected) {
  CGFloat cx = box.origin.x + box.size.width / 2, cy = box.origin.y + box.size.height / 2;
  CGContextBeginPath(ctx);
  if (open) {
    CGContextMoveToPoint(ctx, cx - 4.5, cy - 2.5);
    CGContextAddLineToPoint(ctx, cx + 4.5, cy - 2.5);
    CGContextAddLineToPoint(ctx, cx, cy + 3);
  } else {
    CGContextMoveToPoint(ctx, cx - 2.5, cy - 4.5);
    CGContextAddLineToPoint(ctx, cx + 3, cy);
    CGContextAddLineToPoint(ctx, cx - 2.5, cy + 4.5);
  }
  CGContextClosePath(ctx);
  if (selected)
    CGContextSetGrayFillColor(ctx, 1, 0.95);
  else
    CGContextSetGrayFillColor(ctx, 0.38, 1);
  CGContextFillPath(ctx);
}

void DrawText(CGContextRef ctx, CFStringRef text, CGRect box, bool white) {
  // Null text or a box with no width draws nothing; otherwise the text is one line in the small
  // system font, flush left.
  if (text == nullptr || box.size.width <= 0) return;
  HIThemeTextInfo info = HIThemeOneLineTextInfo(kThemeSmallSystemFont, kHIThemeTextHorizontalFlushLeft);
  if (white)
    CGContextSetGrayFillColor(ctx, 1, 1);
  else
    CGContextSetGrayFillColor(ctx, 0.1, 1);
  HIThemeDrawTextBox(text, &box, &info, ctx, kHIThemeOrientationNormal);
}

void DrawHeader(DBRecord* rec, CGContextRef ctx, CGFloat width) {
  // A zero header height means no band. Otherwise there is a light band with a one-pixel rule
  // along its bottom, titles inset 6 on each side, and a short divider at the right edge of every
  // column but the last.
  if (rec->headerHeight == 0) return;
  CGRect band{{0, 0}, {width, CGFloat(rec->headerHeight)}};
  CGContextSetGrayFillColor(ctx, 0.96, 1);
  CGContextFillRect(ctx, band);
  CGContextSetGrayFillColor(ctx, 0.80, 1);
  CGContextFillRect(ctx, CGRect{{0, band.size.height - 1}, {width, 1}});
  auto spans = ColumnSpans(rec);
  for (size_t i = 0; i < spans.size(); ++i) {
    CGRect cell{{spans[i].first, 0}, {spans[i].second, band.size.height - 1}};
    if (rec->columns[i].title) DrawText(ctx, rec->columns[i].title, CGRectInset(cell, 6, 0), false);
    if (i + 1 < spans.size()) {
      CGContextSetGrayFillColor(ctx, 0.82, 1);
      CGContextFillRect(ctx, CGRect{{cell.origin.x + cell.size.width - 1, 3}, {1, band.size.height - 7}});
    }
  }
}

void DrawCell(DBRecord* rec, CGContextRef ctx, DataBrowserItemID item, size_t column, CGRect cell,
              DataBrowserItemState state, bool white) {
  const DBColumn& col = rec->columns[column];
  DataBrowserPropertyID property = col.desc.propertyID;
  CGRect content;
  // In the disclosure column the content rect already begins right of the triangle, so the drawing
  // below does not overlap it. The result of this call is not checked.
  DBCellRect(rec, item, property, kDataBrowserPropertyContentPart, &content);
  // The triangle is drawn before the content and only for containers in the disclosure column; the
  // open state comes from the item's state bits.
  if (property == rec->disclosureColumn && DBIsContainer(rec, item)) {
    CGRect tri;
    if (DBCellRect(rec, item, property, kDataBrowserPropertyDisclosurePart, &tri))
      DrawTriangle(ctx, tri, (state & kDataBrowserContainerIsOpen) != 0, white);
  }
  switch (col.desc.propertyType) {
    // The host draws custom cells through QuickDraw. The current port is saved, the window's port
    // is set, and the port's drawing goes to ctx clipped to this cell in root coordinates; each
    // step is undone in reverse order after the call.
    case kDataBrowserCustomType: {
      auto draw = rec->custom.u.v1.drawItemCallback;
      if (draw == nullptr) return;
      WindowRef window = ViewWindow(rec->view);
      CGPoint origin = ViewToRoot(rec->view, rec->view->boundsOrigin);
      CGRect clip{ViewToRoot(rec->view, cell.origin), cell.size};
      GrafPtr saved = nullptr;
      GetPort(&saved);
      if (window) SetPortWindowPort(window);
      QDPushPortDrawing(window, ctx, origin, clip);
      CGContextSaveGState(ctx);
      // The host gets the content rect in root QuickDraw coordinates, the same rect AskCell passes
      // to its hit-test.
      Rect r = ToQD(rec, content);
      draw(Ref(rec), item, property, state, &r, 32, true);
      CGContextRestoreGState(ctx);
      QDPopPortDrawing();
      SetPort(saved);
      return;
    }
    case kDataBrowserCheckboxType: {
      ThemeButtonValue value = 0;
      // A check box draws no text; only the button value is kept, and the returned string is still
      // released because its reference belongs to this caller.
      CFStringRef text = CopyCellText(rec, item, property, nullptr, &value);
      if (text) CFRelease(text);
      HIThemeButtonDrawInfo info{};
      info.state = IsActive(rec) ? kThemeStateActive : kThemeStateInactive;
      info.kind = kThemeSmallCheckBox;
      info.value = value;
      // The box is at most 14 square and vertically centred at the content's left edge;
      // ToggleCheckbox tests clicks against the same size.
      CGFloat side = std::min<CGFloat>(14, content.size.height);
      CGRect box{{content.origin.x, content.origin.y + (content.size.height - side) / 2}, {side, side}};
      HIThemeDrawButton(&box, &info, ctx, kHIThemeOrientationNormal, nullptr);
      return;
    }
    default: {
      IconRef icon = nullptr;
      CFStringRef text = CopyCellText(rec, item, property, &icon, nullptr);
      CGRect textBox = content;
      // An icon is drawn only in icon and icon-and-text columns, at most 16 square. The text then
      // moves right by the icon plus the icon-and-text gap metric, so a 16 icon and a gap of 4
      // shift it by 20.
      if (icon && (col.desc.propertyType == kDataBrowserIconType || col.desc.propertyType == kDataBrowserIconAndTextType)) {
        CGFloat side = std::min<CGFloat>(16, content.size.height);
        CGRect iconBox{{content.origin.x, content.origin.y + (content.size.height - side) / 2}, {side, side}};
        PlotIconRefInContext(ctx, &iconBox, 0, 0, nullptr, 0, icon);
        CGFloat shift = side + DBMetric(rec, kDataBrowserMetricIconAndTextGap);
        textBox.origin.x += shift;
        textBox.size.width -= shift;
      }
      // Icon-only columns draw no text, and neither does the cell being edited, so the edit field
      // is not drawn over.
      if (col.desc.propertyType != kDataBrowserIconType && !(rec->editItem == item && rec->editProperty == property))
        DrawText(ctx, text, textBox, white);
      if (text) CFRelease(text);
      return;
    }
  }
}

void Draw(DBRecord* rec, CGContextRef ctx) {
  // Draws the whole view, translated so the bounds origin maps to zero. The layers go in order:
  // background, stripes, rows clipped below the header, header, frame and focus ring.
  CGRect b{rec->view->boundsOrigin, rec->view->frame.size};
  CGContextSaveGState(ctx);
  CGContextTranslateCTM(ctx, b.origin.x, b.origin.y);
  const CGFloat width = b.size.width, height = b.size.height;
  const bool active = IsActive(rec);
  const bool alternate = (rec->attributes & kDataBrowserAttributeListViewAlternatingRowColors) != 0;
  // Background, then the stripes of alternating rows over the whole height.
  CGContextSetGrayFillColor(ctx, 1, 1);
  CGContextFillRect(ctx, CGRect{{0, 0}, {width, height}});
  const auto rows = DBRows(rec);
  if (alternate) {
    HIThemeSetFill(kThemeBrushListViewOddRowBackground, nullptr, ctx, kHIThemeOrientationNormal);
    // Stripes start one row below the header, moved by the scroll modulo two rows so they travel
    // with the rows. With header 20, row 18 and scroll 10, the first stripe is at 20 - 10 + 18 =
    // 28, the top of row 1. They continue down past the last row to the bottom of the view.
    for (CGFloat y = rec->headerHeight - std::fmod(rec->scroll.y, 2.0 * rec->rowHeight) + rec->rowHeight; y < height;
         y += 2 * rec->rowHeight)
      CGContextFillRect(ctx, CGRect{{0, y}, {width, CGFloat(rec->rowHeight)}});
  }
  CGContextSaveGState(ctx);
  // Rows are clipped below the header band so a partly scrolled row never covers the titles.
  CGContextClipToRect(ctx, CGRect{{0, CGFloat(rec->headerHeight)}, {width, height - rec->headerHeight}});
  auto spans = ColumnSpans(rec);
  // Starts at the first row the scroll reaches; the loop stops at the first row whose top is past
  // the bottom, so only visible rows are asked for their state.
  size_t first = size_t(std::max<CGFloat>(0, rec->scroll.y / rec->rowHeight));
  for (size_t r = first; r < rows.size(); ++r) {
    CGFloat top = RowTop(rec, r);
    if (top >= height) break;
    DataBrowserItemID item = rows[r];
    DataBrowserItemState state = DBState(rec, item);
    CGRect row{{0, top}, {width, CGFloat(rec->rowHeight)}};
    bool selected = state & kDataBrowserItemIsSelected;
    // Only the fill highlight style paints a selected row, and its text turns white only while the
    // view is active.
    bool fill = selected && rec->hilite == kDataBrowserTableViewFillHilite;
    if (fill) {
      HIThemeSetFill(active ? kThemeBrushPrimaryHighlightColor : kThemeBrushSecondaryHighlightColor, nullptr, ctx,
                     kHIThemeOrientationNormal);
      CGContextFillRect(ctx, row);
    }
    // A row under an accepted or pending drop gets a 2-pixel outline, inset by 1 inside the row,
    // in the primary highlight colour.
    if (state & kDataBrowserItemIsDragTarget) {
      HIThemeSetStroke(kThemeBrushPrimaryHighlightColor, nullptr, ctx, kHIThemeOrientationNormal);
      CGContextSetLineWidth(ctx, 2);
      CGContextStrokeRect(ctx, CGRectInset(row, 1, 1));
    }
    for (size_t c = 0; c < spans.size(); ++c) {
      CGRect cell{{spans[c].first, top}, {spans[c].second, CGFloat(rec->rowHeight)}};
      // Cells scrolled entirely off either side are skipped.
      if (cell.origin.x >= width || cell.origin.x + cell.size.width <= 0) continue;
      CGContextSaveGState(ctx);
      // Each cell gets its own clip so that long text or host drawing cannot spill into the cells
      // beside it.
      CGContextClipToRect(ctx, cell);
      DrawCell(rec, ctx, item, c, cell, state, fill && active);
      CGContextRestoreGState(ctx);
      if (DBRecordOf(Ref(rec)) != rec) break;  // a callback ended the browser
    }
  }
  // Restoring drops the row clip, so the header draws over the top band last.
  CGContextRestoreGState(ctx);
  DrawHeader(rec, ctx, width);
  // A thin frame; the focus ring around it while the list has the keyboard.
  CGContextSetGrayStrokeColor(ctx, 0.72, 1);
  CGContextSetLineWidth(ctx, 1);
  CGContextStrokeRect(ctx, CGRect{{0.5, 0.5}, {width - 1, height - 1}});
  ControlRef focus = nullptr;
  WindowRef window = ViewWindow(rec->view);
  // The focus is asked of the window on each draw; without a window there is no ring.
  if (window && GetKeyboardFocus(window, &focus) == noErr && focus == Ref(rec)) {
    CGRect inner{{1, 1}, {width - 2, height - 2}};
    HIThemeDrawFocusRect(&inner, true, ctx, kHIThemeOrientationNormal);
  }
  CGContextRestoreGState(ctx);
}

// --- Hits ----------------------------------------------------------------------

// Whether a click at p (view coordinates) in a custom cell hits the item.
DataBrowserTrackingResult AskCell(DBRecord* rec, DataBrowserItemID item, size_t column, CGPoint p, UInt32 modifiers) {
  const DBColumn& col = rec->columns[column];
  // Columns that are not custom always count as a content hit, with no callbacks.
  if (col.desc.propertyType != kDataBrowserCustomType) return kDataBrowserContentHit;
  CGRect content;
  DBCellRect(rec, item, col.desc.propertyID, kDataBrowserPropertyContentPart, &content);
  Rect cell = ToQD(rec, content);
  CGPoint root = ViewToRoot(rec->view, p);
  // The host receives the mouse as a 1x1 rect at the root point, truncated rather than rounded.
  Rect mouse{SInt16(root.y), SInt16(root.x), SInt16(root.y + 1), SInt16(root.x + 1)};
  bool hit = true;
  // Without a hit-test callback every point in the cell hits.
  if (auto test = rec->custom.u.v1.hitTestCallback) {
    hit = test(Ref(rec), item, col.desc.propertyID, &cell, &mouse);
    // With the fill style the whole row takes the click.
    if (rec->hilite == kDataBrowserTableViewFillHilite) hit = true;
  }
  if (!hit) return kDataBrowserNothingHit;
  // After a hit, the tracking callback, if there is one, decides the result (Click stops on a
  // stop-tracking answer); otherwise the result is a content hit.
  if (auto track = rec->custom.u.v1.trackingCallback)
    return track(Ref(rec), item, col.desc.propertyID, &cell, Point{mouse.top, mouse.left}, EventModifiers(modifiers));
  return kDataBrowserContentHit;
}

void StartDrag(DBRecord* rec, EventRef mouseDown, CGPoint where) {
  // Nothing happens without an add-drag callback or when NewDrag fails.
  auto add = rec->callbacks.u.v1.addDragItemCallback;
  if (add == nullptr) return;
  DragRef drag = nullptr;
  if (NewDrag(&drag) != noErr) return;
  ControlRef ref = Ref(rec);
  std::vector<DataBrowserItemID> dragged;
  // The selected ids are gathered before any callback runs, so the host's changes during the loop
  // do not alter which items are offered.
  for (auto id : DBRows(rec))
    if (IsDataBrowserItemSelected(ref, id)) dragged.push_back(id);
  UInt16 count = 0;
  for (auto id : dragged) {
    // Any callback may end the browser, so the record is checked again before every use of rec.
    if (DBRecordOf(ref) != rec) break;
    ItemReference itemRef = id;
    // itemRef starts as the item id and the host may replace it; an item the host refuses is
    // skipped and not counted.
    if (!add(ref, drag, id, &itemRef)) continue;
    CGRect row;
    // Each item's drag bounds are its full row (property 0, enclosing part) in root coordinates.
    if (DBRecordOf(ref) == rec && DBCellRect(rec, id, 0, kDataBrowserPropertyEnclosingPart, &row)) {
      Rect r = ToQD(rec, row);
      SetDragItemBounds(drag, itemRef, &r);
    }
    ++count;
  }
  // After the loop the drag itself is asked for its item count, which decides whether tracking
  // starts.
  CountDragItems(drag, &count);
  if (count > 0 && DBRecordOf(ref) == rec) {
    EventRecord record{};
    if (mouseDown) ConvertEventRefToEventRecord(mouseDown, &record);
    // The drag begins where the row was pressed, in global coordinates.
    CGPoint root = ViewToRoot(rec->view, where);
    Rect content{};
    if (WindowRef window = ViewWindow(rec->view)) GetWindowBounds(window, kWindowContentRgn, &content);
    // The root point plus the content region's top-left gives global coordinates; with no window
    // the offset stays zero.
    record.where = Point{SInt16(root.y + content.top), SInt16(root.x + content.left)};
    record.what = mouseDown ? record.what : 1;
    OSErr result = TrackDrag(drag, &record, nullptr);
    if (DBRecordOf(ref) == rec)
      if (auto post = rec->callbacks.u.v1.postProcessDragCallback) post(ref, drag, result);
  }
  // Once NewDrag has succeeded, the drag is disposed on every path, including when no item was
  // added.
  DisposeDrag(drag);
}

// Follows the button after a mouse-down on a row: a move past the slop while
// it is held starts a drag of the selection.
bool FollowForDrag(DBRecord* rec, CGPoint start) {
  // Without a drag callback or a window no drag can start, and the click ends as a plain click.
  if (rec->callbacks.u.v1.addDragItemCallback == nullptr) return false;
  WindowRef window = ViewWindow(rec->view);
  if (window == nullptr) return false;
  CGPoint rootStart = ViewToRoot(rec->view, start);
  for (;;) {
    Point pt{};
    MouseTrackingResult result = 0;
    // Each call waits for the mouse to move or the button to change; an error or a mouse-up
    // returns false.
    if (TrackMouseLocation(GetWindowPort(window), &pt, &result) != noErr) return false;
    if (result == kMouseTrackingMouseUp) return false;
    // Slop is tested per axis: a 4-pixel move to the right with no vertical move exceeds 3 and
    // starts the drag.
    if (std::fabs(pt.h - rootStart.x) > kDragSlop || std::fabs(pt.v - rootStart.y) > kDragSlop) return true;
  }
}

// A click on the box of an editable check-box cell turns it over: the item's
// data hears the new value. False for any other cell, or beside the box.
bool ToggleCheckbox(DBRecord* rec, DataBrowserItemID item, size_t column, CGPoint p) {
  const DBColumn& col = rec->columns[column];
  // Only columns that are both check-box typed and flagged editable toggle.
  if (col.desc.propertyType != kDataBrowserCheckboxType || !(col.desc.propertyFlags & kDataBrowserPropertyIsEditable))
    return false;
  CGRect content;
  if (!DBCellRect(rec, item, col.desc.propertyID, kDataBrowserPropertyContentPart, &content)) return false;
  // The box as it is drawn, a little wider to the right for the finger.
  const CGFloat side = std::min<CGFloat>(14, content.size.height);
  // Only x is tested, because the point is already inside the row. The band is side + 4 wide from
  // the content's left, which is 18 pixels for a 14-pixel box.
  if (p.x < content.origin.x || p.x >= content.origin.x + side + 4) return false;
  auto data = rec->callbacks.u.v1.itemDataCallback;
  if (data == nullptr) return false;
  ThemeButtonValue value = 0;
  // The current value is read first so that the new value is its opposite: on becomes false, and
  // any other value becomes true.
  if (CFStringRef text = CopyCellText(rec, item, col.desc.propertyID, nullptr, &value)) CFRelease(text);
  ControlRef ref = Ref(rec);
  OpaqueDataBrowserItemDataRef cell;
  cell.property = col.desc.propertyID;
  cell.boolean = value != kThemeButtonOn;
  cell.hasBoolean = true;
  data(ref, item, col.desc.propertyID, &cell, true);
  // The redraw is skipped if the callback ended the browser; the click still counts as taken.
  if (DBRecordOf(ref) == rec) DBInvalidate(rec);
  return true;
}

// The column whose right edge lies under a point of the header band, -1 for
// none. A column whose least and greatest widths are equal does not resize.
constexpr CGFloat kEdgeGrip = 4;
int HeaderEdgeAt(DBRecord* rec, CGPoint p) {
  // Only points inside the header band can grab an edge.
  if (rec->headerHeight == 0 || p.y < 0 || p.y >= rec->headerHeight) return -1;
  auto spans = ColumnSpans(rec);
  int found = -1;
  for (size_t i = 0; i < spans.size(); ++i) {
    const DBColumn& col = rec->columns[i];
    // Fixed columns, where min is greater than or equal to max, never offer a grip.
    if (col.minWidth >= col.maxWidth) continue;
    // The edge uses the column's set width, not its stretched span, so the last column's grip
    // stays at its own width.
    CGFloat edge = spans[i].first + col.width;
    if (std::fabs(p.x - edge) <= kEdgeGrip) found = int(i);  // the rightmost wins where edges meet
  }
  return found;
}

// Follows the button after a mouse-down on a column's edge in the header: the
// column's width follows the pointer until the button comes up.
void TrackColumnEdge(DBRecord* rec, int column, CGPoint start) {
  WindowRef window = ViewWindow(rec->view);
  ControlRef ref = Ref(rec);
  const DataBrowserPropertyID property = rec->columns[size_t(column)].desc.propertyID;
  // The width follows the pointer's horizontal distance from the press: starting at 100 and moving
  // 30 to the right gives 130.
  const CGFloat startWidth = rec->columns[size_t(column)].width;
  const CGFloat rootStart = ViewToRoot(rec->view, start).x;
  if (window == nullptr) return;
  for (;;) {
    Point pt{};
    MouseTrackingResult result = 0;
    if (TrackMouseLocation(GetWindowPort(window), &pt, &result) != noErr) return;
    // The setter below may reach the host, so the record is checked on every step.
    if (DBRecordOf(ref) != rec) return;
    // The width is held between 8 and 0xFFFF so it fits the UInt16 that the setter takes.
    CGFloat width = std::clamp<CGFloat>(startWidth + (pt.h - rootStart), 8, 0xFFFF);
    SetDataBrowserTableViewNamedColumnWidth(ref, property, UInt16(std::lround(width)));
    // A narrower column can leave the horizontal scroll past the content, so the scroll is clamped
    // after each step.
    DBClampScroll(rec);
    // The mouse-up position is applied before returning, so the final width matches where the
    // button came up.
    if (result == kMouseTrackingMouseUp) return;
  }
}

OSStatus Click(DBRecord* rec, EventRef event) {
  CGPoint p{};
  UInt32 modifiers = 0, clicks = 1;
  GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof p, nullptr, &p);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
  ControlRef ref = Ref(rec);
  // An edit in progress is committed before anything else; a click anywhere ends it.
  if (rec->editItem) DBEndEdit(rec, true);
  // Each click gives the list the keyboard focus.
  if (WindowRef window = ViewWindow(rec->view)) SetKeyboardFocus(window, ref, kControlFocusNextPart);
  // Column edge grips come before rows and take the whole click.
  if (int edge = HeaderEdgeAt(rec, p); edge >= 0) {
    TrackColumnEdge(rec, edge, p);
    return noErr;
  }
  size_t row = 0;
  int column = -1;
  if (!RowAt(rec, p, &row, &column)) {
    if (p.y < rec->headerHeight) return noErr;  // a click on a header leaves the selection
    // A click below the last row clears the selection unless the flags forbid an empty selection.
    if (!(rec->selectionFlags & kDataBrowserNeverEmptySelectionSet)) DBSelect(rec, {}, kDataBrowserItemsAssign);
    return noErr;
  }
  DataBrowserItemID item = DBRows(rec)[row];
  CGRect tri;
  // The triangle's hit area is its box widened by 2 on each side in x; y is already inside the
  // row. It toggles the container and touches neither the selection nor any drag.
  if (rec->disclosureColumn && DBIsContainer(rec, item) &&
      DBCellRect(rec, item, rec->disclosureColumn, kDataBrowserPropertyDisclosurePart, &tri) &&
      p.x >= tri.origin.x - 2 && p.x < tri.origin.x + tri.size.width + 2) {
    DBToggle(rec, item, true);
    return noErr;
  }
  // A toggled check box ends the click without changing the selection.
  if (column >= 0 && ToggleCheckbox(rec, item, size_t(column), p)) return noErr;
  if (column >= 0) {
    // A custom cell may report no hit or stop tracking, and its callbacks may end the browser,
    // which is checked right after.
    DataBrowserTrackingResult hit = AskCell(rec, item, size_t(column), p, modifiers);
    if (DBRecordOf(ref) != rec) return noErr;
    if (hit == kDataBrowserStopTracking) return noErr;
    if (hit == kDataBrowserNothingHit) {
      if (!(rec->selectionFlags & kDataBrowserNeverEmptySelectionSet)) DBSelect(rec, {}, kDataBrowserItemsAssign);
      return noErr;
    }
  }
  // A callback may have removed the item.
  if (!rec->items.count(item)) return noErr;
  bool single = rec->selectionFlags & kDataBrowserSelectOnlyOne;
  bool wasSelected = rec->items[item].selected;
  // Command toggles the item unless the list allows only one selection or the CmdTogglesSelection
  // flag is set; in those cases the click falls to the later branches.
  if ((modifiers & kCommandBit) && !single && !(rec->selectionFlags & kDataBrowserCmdTogglesSelection)) {
    DBSelect(rec, {item}, kDataBrowserItemsToggle);
  } else if ((modifiers & kShiftBit) && !single && rec->anchorFirst) {
    const auto rows = DBRows(rec);
    auto a = std::find(rows.begin(), rows.end(), rec->anchorFirst) - rows.begin();
    auto z = std::find(rows.begin(), rows.end(), rec->anchorLast) - rows.begin();
    size_t lo = std::min<size_t>({size_t(a), size_t(z), row}), hi = std::max<size_t>({size_t(a), size_t(z), row});
    DBSelect(rec, std::vector<DataBrowserItemID>(rows.begin() + lo, rows.begin() + hi + 1), kDataBrowserItemsAdd);
  } else if (!wasSelected || clicks >= 2) {
    DBSelect(rec, {item}, kDataBrowserItemsAssign);
  }
  if (DBRecordOf(ref) != rec) return noErr;
  // A double click only notifies; it never starts a drag.
  if (clicks >= 2) {
    if (rec->items.count(item)) DBNotify(rec, item, kDataBrowserItemDoubleClicked);
    return noErr;
  }
  // A drag starts only when the item is still selected and the button moves past the slop before
  // coming up.
  if (rec->items.count(item) && rec->items[item].selected && FollowForDrag(rec, p)) {
    StartDrag(rec, event, p);
  } else if (wasSelected && DBRecordOf(ref) == rec && !(modifiers & (kCommandBit | kShiftBit))) {
    DBSelect(rec, {item}, kDataBrowserItemsAssign);  // a plain click on a selection keeps only this row
  }
  return noErr;
}

// --- Keyboard ---------------------------------------------------------------------

OSStatus Key(DBRecord* rec, EventRef event) {
  UInt32 code = 0, modifiers = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  ControlRef ref = Ref(rec);
  // Shift extends for up, down, home, end and page moves; left and right always pass false.
  bool extend = (modifiers & kShiftBit) != 0;
  const auto rows = DBRows(rec);
  // Clamps r to the last row and selects that row (adding with shift unless only one may be
  // selected), then scrolls it into view if the item still exists. An empty list does nothing.
  auto selectRow = [&](size_t r) {
    if (rows.empty()) return;
    r = std::min(r, rows.size() - 1);
    DBSelect(rec, {rows[r]}, extend && !(rec->selectionFlags & kDataBrowserSelectOnlyOne) ? kDataBrowserItemsAdd
                                                                                             : kDataBrowserItemsAssign);
    if (DBRecordOf(ref) == rec && rec->items.count(rows[r])) DBRevealRow(rec, rows[r], false);
  };
  // A page is one row less than the number of rows that fit, and at least 1: a 200-high view with
  // header 20 and row height 18 holds 10 rows, so a page is 9.
  size_t page = std::max<size_t>(1, size_t((rec->view->frame.size.height - rec->headerHeight) / rec->rowHeight) - 1);
  // An id not among the rows, 0 included, counts as row 0.
  auto rowOf = [&](DataBrowserItemID id) {
    auto at = std::find(rows.begin(), rows.end(), id);
    return at == rows.end() ? size_t(0) : size_t(at - rows.begin());
  };
  // The desktop's Home and End (Ctrl+Home, Ctrl+End) arrive as the Mac's
  // Command+Left/Right (Command+Up/Down), Page Up/Down as Option+Up/Down: in
  // a list they go to the first or last row, or a page up or down.
  const bool command = (modifiers & kCommandBit) != 0, option = (modifiers & kOptionBit) != 0;
  if (command && (code == 126 || code == 123)) code = 115;
  else if (command && (code == 125 || code == 124)) code = 119;
  else if (option && code == 126) code = 116;
  else if (option && code == 125) code = 121;
  switch (code) {
    case 126: MoveDataBrowserSelectionAnchor(ref, kDataBrowserSelectionAnchorUp, extend); return noErr;
    case 125: MoveDataBrowserSelectionAnchor(ref, kDataBrowserSelectionAnchorDown, extend); return noErr;
    case 123: MoveDataBrowserSelectionAnchor(ref, kDataBrowserSelectionAnchorLeft, false); return noErr;
    case 124: MoveDataBrowserSelectionAnchor(ref, kDataBrowserSelectionAnchorRight, false); return noErr;
    case 115: selectRow(0); return noErr;                        // home
    case 119: selectRow(rows.empty() ? 0 : rows.size() - 1); return noErr;  // end
    // Page up goes back a page from the anchor's first row and stops at row 0; page down goes
    // forward from the anchor's last row, and selectRow clamps it to the end.
    case 116: selectRow(rowOf(rec->anchorFirst) > page ? rowOf(rec->anchorFirst) - page : 0); return noErr;
    case 121: selectRow(rowOf(rec->anchorLast) + page); return noErr;
    case 36:  // return
    case 76: {  // enter
      // The selected rows are opened as a double-click opens them; nothing
      // selected leaves the key to the window.
      std::vector<DataBrowserItemID> chosen;
      // The chosen rows are collected in row order before any notification runs, so notifications
      // cannot change which rows are opened.
      for (DataBrowserItemID id : rows)
        if (rec->items.count(id) && rec->items[id].selected) chosen.push_back(id);
      // With nothing selected the key goes back to the window.
      if (chosen.empty()) return eventNotHandledErr;
      for (DataBrowserItemID id : chosen) {
        if (DBRecordOf(ref) != rec) break;  // a notification may end the list
        if (rec->items.count(id)) DBNotify(rec, id, kDataBrowserItemDoubleClicked);
      }
      return noErr;
    }
    default: return eventNotHandledErr;
  }
}

// --- Drags into the list -------------------------------------------------------------

CGPoint DragPoint(DBRecord* rec, DragRef drag) {
  // The drag's global mouse point minus the window's drag origin is taken as root coordinates and
  // then mapped into the view.
  Point mouse{};
  GetDragMouse(drag, &mouse, nullptr);
  WindowRef window = ViewWindow(rec->view);
  CGPoint origin = window ? DragWindowOrigin(window) : CGPoint{0, 0};
  return ViewFromRoot(rec->view, CGPoint{mouse.h - origin.x, mouse.v - origin.y});
}

void SetTarget(DBRecord* rec, DragRef drag, DataBrowserItemID target) {
  // Hovering over the same target again skips the accept callback and the redraw. Drag enter
  // clears dragInside first, so the first hover always asks.
  if (target == rec->dragTarget && rec->dragInside) return;
  rec->dragTarget = target;
  rec->dragInside = true;
  auto accept = rec->callbacks.u.v1.acceptDragCallback;
  // A missing accept callback means the target is not accepted; the redraw shows the new target
  // outline.
  rec->dragAccepted = accept && accept(Ref(rec), drag, target);
  DBInvalidate(rec);
}

void Hover(DBRecord* rec, DragRef drag) {
  CGPoint p = DragPoint(rec, drag);
  size_t row = 0;
  int column = -1;
  DataBrowserItemID target = 0, under = 0;
  if (RowAt(rec, p, &row, &column)) {
    under = DBRows(rec)[row];
    bool hit = true;
    // When the point lies outside every column, column 0's type decides whether the host's
    // hit-test is asked.
    size_t c = column >= 0 ? size_t(column) : 0;
    if (!rec->columns.empty() && rec->columns[c].desc.propertyType == kDataBrowserCustomType)
      if (auto test = rec->custom.u.v1.hitTestCallback) {
        CGRect content;
        DBCellRect(rec, under, rec->columns[c].desc.propertyID, kDataBrowserPropertyContentPart, &content);
        Rect cell = ToQD(rec, content);
        CGPoint root = ViewToRoot(rec->view, p);
        Rect mouse{SInt16(root.y), SInt16(root.x), SInt16(root.y + 1), SInt16(root.x + 1)};
        hit = test(Ref(rec), under, rec->columns[c].desc.propertyID, &cell, &mouse);
      }
    // The hit-test callback may end the browser, and then nothing more is touched.
    if (DBRecordOf(Ref(rec)) != rec) return;
    // The target stays 0 (the list itself) unless the row was hit and its item still exists.
    if (hit && rec->items.count(under)) target = under;
  }
  // The spring timer restarts its wait whenever the row under the drag changes, including a change
  // to no row.
  if (under != rec->springItem) {
    rec->springItem = under;
    rec->springSince = GetCurrentEventTime();
  }
  SetTarget(rec, drag, target);
}

void SpringTimer(EventLoopTimerRef, void* data) {
  auto* rec = static_cast<DBRecord*>(data);
  DataBrowserItemID item = rec->springItem;
  // Nothing springs open while the drag is outside the list, over no row, over an unknown item or
  // over one that is already open.
  if (!rec->dragInside || item == 0 || !rec->items.count(item) || rec->items[item].open) return;
  // The item must have been under the drag for at least half a second without a change.
  if (GetCurrentEventTime() - rec->springSince < kSpringDelay) return;
  if (rec->items[item].selected) return;  // the dragged rows never open under themselves
  // Only containers open; the timer keeps running and checks again at its next tick.
  if (DBIsContainer(rec, item)) OpenDataBrowserContainer(Ref(rec), item);
}

void EndDragOver(DBRecord* rec) {
  // Clears all hover and spring state and removes the timer; used when the drag leaves and before
  // a drop is passed to the host.
  rec->dragInside = false;
  rec->dragTarget = 0;
  rec->dragAccepted = false;
  rec->springItem = 0;
  if (rec->springTimer) {
    RemoveEventLoopTimer(rec->springTimer);
    rec->springTimer = nullptr;
  }
  DBInvalidate(rec);
}

OSStatus DragEvent(DBRecord* rec, EventRef event) {
  DragRef drag = nullptr;
  GetEventParameter(event, kEventParamDragRef, typeDragRef, nullptr, sizeof drag, nullptr, &drag);
  ControlRef ref = Ref(rec);
  switch (GetEventKind(event)) {
    case kEventControlDragEnter: {
      // The list offers to take drops only when the host has an accept callback.
      Boolean yes = rec->callbacks.u.v1.acceptDragCallback != nullptr;
      SetEventParameter(event, kEventParamControlWouldAcceptDrop, typeBoolean, sizeof yes, &yes);
      if (yes) {
        rec->dragInside = false;
        if (rec->springTimer == nullptr)
          InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.1, SpringTimer, rec, &rec->springTimer);
        Hover(rec, drag);
      }
      return noErr;
    }
    case kEventControlDragWithin:
      Hover(rec, drag);
      return noErr;
    case kEventControlDragLeave:
      EndDragOver(rec);
      return noErr;
    case kEventControlDragReceive: {
      // The drop point is hovered once more so that the target and acceptance match where the drop
      // happened.
      Hover(rec, drag);
      if (DBRecordOf(ref) != rec) return eventNotHandledErr;
      // The target and acceptance are read before EndDragOver clears them.
      bool accepted = rec->dragAccepted;
      DataBrowserItemID target = rec->dragTarget;
      EndDragOver(rec);
      auto receive = rec->callbacks.u.v1.receiveDragCallback;
      if (!accepted || receive == nullptr) return eventNotHandledErr;
      // A false answer from the host reports the drop as not accepted.
      return receive(ref, drag, target) ? noErr : OSStatus(dragNotAcceptedErr);
    }
  }
  return eventNotHandledErr;
}

// --- The contextual menu -----------------------------------------------------------

OSStatus Contextual(DBRecord* rec, EventRef event) {
  auto get = rec->callbacks.u.v1.getContextualMenuCallback;
  // Without a menu callback the click goes back to the system.
  if (get == nullptr) return eventNotHandledErr;
  ControlRef ref = Ref(rec);
  CGPoint p{};
  GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof p, nullptr, &p);
  // The menu is about the row under the pointer: a row outside the
  // selection becomes the selection first; a click on a selected row keeps
  // the whole selection.
  size_t row = 0;
  int column = -1;
  // A click below the rows leaves the selection as it is and still asks for a menu.
  if (RowAt(rec, p, &row, &column)) {
    const DataBrowserItemID item = DBRows(rec)[row];
    if (rec->items.count(item) && !rec->items[item].selected) DBSelect(rec, {item}, kDataBrowserItemsAssign);
    if (DBRecordOf(ref) != rec) return noErr;
  }
  MenuRef menu = nullptr;
  UInt32 helpType = 0;
  CFStringRef helpString = nullptr;
  get(ref, &menu, &helpType, &helpString, nullptr);
  // A host that supplies no menu ends the click quietly.
  if (menu == nullptr) return noErr;
  CGPoint root = ViewToRoot(rec->view, p);
  // The menu opens where the click was, on the screen.
  Point where = ViewGlobalPoint(rec->view, Point{SInt16(root.y), SInt16(root.x)});
  UInt32 selectionType = 0;
  SInt16 menuID = 0;
  MenuItemIndex menuItem = 0;
  // The choice is made on screen at the click point; the host hears it only if the browser still
  // exists.
  ContextualMenuSelect(menu, where, false, helpType, nullptr, nullptr, &selectionType, &menuID, &menuItem);
  if (DBRecordOf(ref) == rec)
    if (auto select = rec->callbacks.u.v1.selectContextualMenuCallback)
      select(ref, menu, selectionType, menuID, menuItem);
  return noErr;
}

// --- The handler ---------------------------------------------------------------------

OSStatus Handler(EventHandlerCallRef, EventRef event, void* data) {
  auto* view = static_cast<__CView*>(data);
  // Events can arrive after the record is gone, and these are passed on unhandled.
  DBRecord* rec = DBRecordOf(reinterpret_cast<ControlRef>(view));
  if (rec == nullptr) return eventNotHandledErr;
  EventClass cls = GetEventClass(event);
  EventKind kind = GetEventKind(event);
  if (cls == kEventClassKeyboard)
    return kind == kEventRawKeyDown || kind == kEventRawKeyRepeat ? Key(rec, event) : OSStatus(eventNotHandledErr);
  if (cls == kEventClassMouse && kind == kEventMouseWheelMoved) {
    SInt32 delta = 0;
    GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
    // Each wheel step scrolls three rows, and a positive delta lowers the scroll to show earlier
    // rows: delta 1 with row height 18 moves 54 pixels. The result is then clamped to the content.
    rec->scroll.y -= CGFloat(delta) * rec->rowHeight * 3;
    DBClampScroll(rec);
    DBInvalidate(rec);
    return noErr;
  }
  if (cls != kEventClassControl) return eventNotHandledErr;
  HIViewRef direct = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof direct, nullptr, &direct);
  // Control events aimed at a different view, such as the edit field, are left alone.
  if (direct != nullptr && ViewOf(direct) != view) return eventNotHandledErr;
  switch (kind) {
    case kEventControlDraw: {
      CGContextRef ctx = nullptr;
      GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof ctx, nullptr, &ctx);
      if (ctx) Draw(rec, ctx);
      return noErr;
    }
    case kEventControlHitTest: {
      // Every point in the view hits part 1, so the list takes every click inside its bounds.
      ControlPartCode part = 1;
      SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
      return noErr;
    }
    case kEventControlClick:
      return Click(rec, event);
    case kEventControlContextualMenuClick:
      return Contextual(rec, event);
    case kEventControlSetFocusPart: {
      ControlPartCode part = 0;
      GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
      ControlRef focus = nullptr;
      WindowRef window = ViewWindow(view);
      bool focused = window && GetKeyboardFocus(window, &focus) == noErr && focus == Ref(rec);
      ControlPartCode answer = part;
      // For tabbing, the answer is part 1 when focus arrives and 0 when the list already had it,
      // so focus moves on past the list.
      if (part == kControlFocusNextPart || part == kControlFocusPrevPart) answer = focused ? 0 : 1;
      SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof answer, &answer);
      DBInvalidate(rec);
      return noErr;
    }
    case kEventControlActivate:
    case kEventControlDeactivate:
    case kEventControlBoundsChanged:
      DBClampScroll(rec);
      DBInvalidate(rec);
      // These return not handled so that the standard handler also processes them after the scroll
      // is clamped.
      return eventNotHandledErr;
    case kEventControlDragEnter:
    case kEventControlDragWithin:
    case kEventControlDragLeave:
    case kEventControlDragReceive:
      return DragEvent(rec, event);
    case kEventControlDispose:
      // The record is dropped here, and the standard handler still runs its own dispose.
      DBForget(rec);
      return eventNotHandledErr;
    default:
      return eventNotHandledErr;
  }
}

// --- Editing --------------------------------------------------------------------------

OSStatus FieldHandler(EventHandlerCallRef, EventRef event, void* data) {
  auto* view = static_cast<__CView*>(data);
  DBRecord* rec = DBRecordOf(reinterpret_cast<ControlRef>(view));
  // Events are ignored while an edit is ending, so focus changes made by DBEndEdit cannot re-enter
  // it.
  if (rec == nullptr || rec->editField == nullptr || rec->ending) return eventNotHandledErr;
  // An accepted text field commits the edit.
  if (GetEventClass(event) == kEventClassTextField) {
    DBEndEdit(rec, true);
    return noErr;
  }
  if (GetEventClass(event) == kEventClassKeyboard) {
    UInt32 code = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    if (code == 53) {  // escape
      DBEndEdit(rec, false);
      return noErr;
    }
    if (code == 36 || code == 76) {  // return, enter: the edit ends here and does not open the row too
      DBEndEdit(rec, true);
      return noErr;
    }
    return eventNotHandledErr;
  }
  if (GetEventKind(event) == kEventControlSetFocusPart) {
    ControlPartCode part = 0;
    GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
    // Losing focus commits the edit; other focus changes are passed on.
    if (part == kControlFocusNoPart) DBEndEdit(rec, true);
  }
  return eventNotHandledErr;
}

}  // namespace

// Computes a part's rect for an item's cell in view coordinates. It fails for item 0, for an item
// that is not among the rows, for an unknown property, and for a disclosure part outside the
// disclosure column.
bool DBCellRect(DBRecord* rec, DataBrowserItemID item, DataBrowserPropertyID property, DataBrowserPropertyPart part,
                CGRect* out) {
  const auto& rows = DBRows(rec);
  auto at = std::find(rows.begin(), rows.end(), item);
  if (item == 0 || at == rows.end()) return false;
  CGFloat top = RowTop(rec, size_t(at - rows.begin()));
  auto spans = ColumnSpans(rec);
  // Property 0 stands for the whole row: it is measured from column 0, or across the view's width
  // when there are no columns.
  int c = property == 0 ? 0 : ColumnIndex(rec, property);
  CGRect cell;
  if (spans.empty() || c < 0) {
    if (property != 0) return false;
    cell = CGRect{{0, top}, {rec->view->frame.size.width, CGFloat(rec->rowHeight)}};
  } else {
    cell = CGRect{{spans[size_t(c)].first, top}, {spans[size_t(c)].second, CGFloat(rec->rowHeight)}};
  }
  if (part == kDataBrowserPropertyEnclosingPart) {
    // For property 0 the enclosing part is always the full width of the view, even when column 0
    // is narrower.
    if (property == 0) cell = CGRect{{0, top}, {rec->view->frame.size.width, CGFloat(rec->rowHeight)}};
    *out = cell;
    return true;
  }
  CGFloat inset = DBMetric(rec, kDataBrowserMetricCellContentInset);
  // The content part is inset horizontally by the content inset metric and keeps the full row
  // height.
  CGRect content = CGRectInset(cell, inset, 0);
  if (c >= 0 && !rec->columns.empty() && rec->columns[size_t(c)].desc.propertyID == rec->disclosureColumn &&
      rec->disclosureColumn != 0) {
    CGFloat depth = rec->items.count(item) ? rec->items[item].depth : 0;
    // The triangle sits at the edge inset plus one per-depth gap for each level of nesting: an
    // inset of 4, a gap of 16 and a depth of 2 put it 36 from the cell's left.
    CGFloat x = cell.origin.x + DBMetric(rec, kDataBrowserMetricDisclosureColumnEdgeInset) +
                depth * DBMetric(rec, kDataBrowserMetricDisclosureColumnPerDepthGap);
    CGRect tri{{x, top + (rec->rowHeight - kTriangle) / 2}, {kTriangle, kTriangle}};
    if (part == kDataBrowserPropertyDisclosurePart) {
      *out = tri;
      return true;
    }
    CGFloat left = x + kTriangle + DBMetric(rec, kDataBrowserMetricDisclosureTriangleAndContentGap);
    // The content starts after the triangle and its gap and ends at the cell's right inset; its
    // width never goes below zero.
    content = CGRect{{left, top}, {std::max<CGFloat>(0, cell.origin.x + cell.size.width - inset - left),
                                   CGFloat(rec->rowHeight)}};
  } else if (part == kDataBrowserPropertyDisclosurePart) {
    // Only the disclosure column has a disclosure part.
    return false;
  }
  if (part == kDataBrowserPropertyIconPart) {
    // The icon part is at most 16 square at the content's left edge, vertically centred in the
    // row.
    CGFloat side = std::min<CGFloat>(16, rec->rowHeight);
    *out = CGRect{{content.origin.x, top + (rec->rowHeight - side) / 2}, {side, side}};
    return true;
  }
  // In icon-and-text columns the text part starts past the icon and gap, the same shift DrawCell
  // applies.
  if (part == kDataBrowserPropertyTextPart && c >= 0 &&
      rec->columns[size_t(c)].desc.propertyType == kDataBrowserIconAndTextType) {
    CGFloat shift = std::min<CGFloat>(16, rec->rowHeight) + DBMetric(rec, kDataBrowserMetricIconAndTextGap);
    content.origin.x += shift;
    content.size.width = std::max<CGFloat>(0, content.size.width - shift);
  }
  *out = content;
  return true;
}

void DBInstallView(DBRecord* rec) {
  // Turns on drag tracking so the control receives the drag enter, within, leave and receive
  // events registered below.
  rec->view->dragTracking = true;
  const EventTypeSpec types[] = {{kEventClassControl, kEventControlDraw},
                                 {kEventClassControl, kEventControlHitTest},
                                 {kEventClassControl, kEventControlClick},
                                 {kEventClassControl, kEventControlContextualMenuClick},
                                 {kEventClassControl, kEventControlSetFocusPart},
                                 {kEventClassControl, kEventControlActivate},
                                 {kEventClassControl, kEventControlDeactivate},
                                 {kEventClassControl, kEventControlBoundsChanged},
                                 {kEventClassControl, kEventControlDragEnter},
                                 {kEventClassControl, kEventControlDragWithin},
                                 {kEventClassControl, kEventControlDragLeave},
                                 {kEventClassControl, kEventControlDragReceive},
                                 {kEventClassControl, kEventControlDispose},
                                 {kEventClassKeyboard, kEventRawKeyDown},
                                 {kEventClassKeyboard, kEventRawKeyRepeat},
                                 {kEventClassMouse, kEventMouseWheelMoved}};
  // The view itself is the handler's data; Handler looks up the record from it on every event.
  InstallStandardEventHandler(rec->view->target, Handler, sizeof types / sizeof types[0], types, rec->view, nullptr);
}

void DBBeginEdit(DBRecord* rec, DataBrowserItemID item, DataBrowserPropertyID property) {
  ControlRef ref = Ref(rec);
  // Only one edit exists at a time; any earlier edit is committed first, and that may end the
  // browser.
  if (rec->editItem) DBEndEdit(rec, true);
  if (DBRecordOf(ref) != rec || !rec->items.count(item)) return;
  int c = ColumnIndex(rec, property);
  if (c < 0) return;
  const DBColumn& col = rec->columns[size_t(c)];
  // Only text, icon-and-text and custom columns can be edited in place.
  bool textual = col.desc.propertyType == kDataBrowserTextType || col.desc.propertyType == kDataBrowserIconAndTextType ||
                 col.desc.propertyType == kDataBrowserCustomType;
  if (!textual) return;
  if (!DBAskBoolean(rec, item, kDataBrowserItemIsEditableProperty, true) || DBRecordOf(ref) != rec) return;
  // The row is scrolled into view before measuring, so the field lands on the visible cell.
  DBRevealRow(rec, item, false);
  CGRect box;
  if (!DBCellRect(rec, item, property, kDataBrowserPropertyTextPart, &box)) return;
  CFStringRef text = CopyCellText(rec, item, property, nullptr, nullptr);
  // For custom cells the host's edit-text callback can refuse; the string is released on that path
  // too.
  if (col.desc.propertyType == kDataBrowserCustomType) {
    Rect limit = ToQD(rec, box);
    Boolean shrink = false;
    auto edit = rec->custom.u.v1.editTextCallback;
    bool allowed = edit == nullptr || edit(ref, item, property, text, &limit, &shrink);
    if (!allowed || DBRecordOf(ref) != rec) {
      if (text) CFRelease(text);
      return;
    }
  }
  // Any leftover field from an earlier edit is disposed before a new one is made.
  if (rec->editField) {
    DisposeControl(rec->editField);
    rec->editField = nullptr;
  }
  // The field's rect is the text part in view coordinates, truncated, and the field is added as a
  // subview of the list.
  Rect r{SInt16(box.origin.y), SInt16(box.origin.x), SInt16(box.origin.y + box.size.height),
         SInt16(box.origin.x + box.size.width)};
  ControlRef field = nullptr;
  CFStringRef empty = CFStringMakeConstantUTF8("");
  if (CreateEditUnicodeTextControl(nullptr, &r, text ? text : empty, false, nullptr, &field) != noErr) {
    if (text) CFRelease(text);
    return;
  }
  if (text) CFRelease(text);
  HIViewAddSubview(ref, field);
  rec->editField = field;
  rec->editItem = item;
  rec->editProperty = property;
  const EventTypeSpec types[] = {{kEventClassTextField, kEventTextAccepted},
                                 {kEventClassKeyboard, kEventRawKeyDown},
                                 {kEventClassControl, kEventControlSetFocusPart}};
  // The field's events carry the list's view as data, so FieldHandler can find the record the same
  // way Handler does.
  InstallEventHandler(GetControlEventTarget(field), FieldHandler, 3, types, rec->view, nullptr);
  CFStringRef now = HIViewCopyText(field);
  // All of the field's text is selected so that typing replaces it.
  ControlEditTextSelectionRec all{0, SInt16(now ? CFStringGetLength(now) : 0)};
  if (now) CFRelease(now);
  SetControlData(field, kControlEntireControl, kControlEditTextSelectionTag, sizeof all, &all);
  if (WindowRef window = ViewWindow(rec->view)) SetKeyboardFocus(window, field, kControlEditTextPart);
  DBInvalidate(rec);
  // The host hears that the edit started only after the field has focus and the cell has been
  // invalidated.
  DBNotify(rec, item, kDataBrowserEditStarted);
}

void DBEndEdit(DBRecord* rec, bool commit) {
  // With no edit, or while one is ending, the call returns at once; the ending flag blocks
  // re-entry through FieldHandler.
  if (rec->editItem == 0 || rec->ending) return;
  rec->ending = true;
  ControlRef ref = Ref(rec);
  DataBrowserItemID item = rec->editItem;
  DataBrowserPropertyID property = rec->editProperty;
  HIViewRef field = rec->editField;
  // The edit ids are cleared before any callback, so a redraw from inside the callback draws the
  // cell's text again.
  rec->editItem = 0;
  rec->editProperty = 0;
  // The text is copied before the field is hidden and focus moves back to the list.
  CFStringRef text = field ? HIViewCopyText(field) : nullptr;
  if (field) {
    HIViewSetVisible(field, false);
    WindowRef window = ViewWindow(rec->view);
    ControlRef focus = nullptr;
    // Focus returns to the list only if the field still holds it.
    if (window && GetKeyboardFocus(window, &focus) == noErr && focus == field) SetKeyboardFocus(window, ref, 1);
  }
  // Committing needs text, a living item and a data callback; cancelling writes nothing.
  if (commit && text && rec->items.count(item))
    if (auto data = rec->callbacks.u.v1.itemDataCallback) {
      OpaqueDataBrowserItemDataRef cell;
      cell.property = property;
      // The callback gets its own copy of the text, and it is released after the call.
      cell.text = CFStringCreateCopy(nullptr, text);
      cell.hasText = true;
      data(ref, item, property, &cell, true);
      if (cell.text) CFRelease(cell.text);
    }
  if (text) CFRelease(text);
  // If a callback ended the browser, nothing more is touched.
  if (DBRecordOf(ref) != rec) return;
  rec->ending = false;
  DBInvalidate(rec);
  DBNotify(rec, item, kDataBrowserEditStopped);
}

OSStatus SetDataBrowserEditItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property) {
  DBRecord* rec = DBRecordOf(browser);
  if (rec == nullptr) return errUnknownControl;
  // Item 0 commits any current edit and succeeds.
  if (item == 0) {
    DBEndEdit(rec, true);
    return noErr;
  }
  if (!rec->items.count(item)) return errDataBrowserItemNotFound;
  if (ColumnIndex(rec, property) < 0) return errDataBrowserPropertyNotFound;
  DBBeginEdit(rec, item, property);
  return noErr;
}

OSStatus GetDataBrowserEditItem(ControlRef browser, DataBrowserItemID* item, DataBrowserPropertyID* property) {
  DBRecord* rec = DBRecordOf(browser);
  if (rec == nullptr) return errUnknownControl;
  // Both ids are 0 when no edit is under way; either out pointer may be null.
  if (item) *item = rec->editItem;
  if (property) *property = rec->editProperty;
  return noErr;
}

OSStatus SetDataBrowserEditText(ControlRef browser, CFStringRef text) {
  DBRecord* rec = DBRecordOf(browser);
  if (rec == nullptr) return errUnknownControl;
  // Setting text needs a live edit with a field.
  if (rec->editItem == 0 || rec->editField == nullptr) return errDataBrowserNotConfigured;
  return HIViewSetText(rec->editField, text);
}

OSStatus CopyDataBrowserEditText(ControlRef browser, CFStringRef* text) {
  DBRecord* rec = DBRecordOf(browser);
  if (rec == nullptr) return errUnknownControl;
  if (text == nullptr) return paramErr;
  *text = nullptr;
  if (rec->editItem == 0 || rec->editField == nullptr) return errDataBrowserNotConfigured;
  *text = HIViewCopyText(rec->editField);
  return noErr;
}
