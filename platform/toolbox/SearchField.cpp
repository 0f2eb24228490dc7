// Search fields: an edit text (its text, focus, typing and Return come from
// the edit-text kind) drawn as a rounded field with a magnifier at its left
// end and a clear button at its right end, with the parts and events of those
// two buttons.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CGContext.h"
#include "HITheme.h"
#include "HIView.h"
#include "HIViewRecord.h"
#include "MacWindows.h"
#include "QuickDraw.h"
#include "SearchFieldInternal.h"

namespace {

// Private control data of the kind: the attributes and the descriptive text
// (UTF-16), kept with the view's other data so that they end with it.
constexpr ResType kAttributesTag = 'sfat';
constexpr ResType kDescriptionTag = 'sfdt';

// Null unless ref is a view of the search-field kind; Check then returns whatever ViewKindError
// reports for it.
__CView* FieldOf(HIViewRef ref) { return ViewOfStandardKind(ref, kControlKindHISearchField); }

OSStatus Check(HIViewRef ref) { return ViewKindError(ref); }

// Applies change() to the search field and redraws it; the field's error for
// anything else.
template <typename Change>
OSStatus ChangeField(HIViewRef ref, Change change) {
  // Every change invalidates the view so it redraws with the new attributes, menu or description.
  __CView* view = FieldOf(ref);
  if (view == nullptr) return Check(ref);
  change(view);
  ViewInvalidate(view);
  return noErr;
}

// Hands out what read() takes from the search field; nil and the field's
// error for anything else.
template <typename T, typename Read>
OSStatus ReadField(HIViewRef ref, T** out, Read read) {
  // out is cleared before the kind check, so every failure after the null check leaves it nil.
  if (out == nullptr) return paramErr;
  *out = nullptr;
  __CView* view = FieldOf(ref);
  if (view == nullptr) return Check(ref);
  *out = read(view);
  return noErr;
}

OptionBits Attributes(__CView* view) { return ViewDataBits(view, kAttributesTag); }

void SetAttributes(__CView* view, OptionBits bits) { ViewSetDataBits(view, kAttributesTag, bits); }

// The description is kept as raw UTF-16 code units; a missing or empty entry yields a new empty
// string, so callers get a string to release either way.
CFStringRef CopyDescription(__CView* view) {
  auto it = view->data.find(kDescriptionTag);
  if (it == view->data.end() || it->second.empty())
    return CFStringCreateWithCharacters(nullptr, nullptr, 0);
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(it->second.data()),
                                      CFIndex(it->second.size() / sizeof(UniChar)));
}

// A null text stores an empty entry, which CopyDescription reads back as an empty string.
void SetDescription(__CView* view, CFStringRef text) {
  CFIndex len = text ? CFStringGetLength(text) : 0;
  std::vector<UniChar> chars(static_cast<size_t>(len));
  if (len) CFStringGetCharacters(text, CFRange{0, len}, chars.data());
  auto bytes = reinterpret_cast<const UInt8*>(chars.data());
  view->data[kDescriptionTag].assign(bytes, bytes + chars.size() * sizeof(UniChar));
}

// The field's geometry: the magnifier's square at the left end and the clear
// button's square at the right end, each as wide as the field is high (at
// most 22), the text between them.
struct Layout {
  CGRect field, search, cancel, text;
};

Layout LayoutOf(__CView* view, CGRect b) {
  Layout l;
  l.field = b;
  // side is the least of the height, 22 and half the width: a 200x22 field gives 22 and a 30x22
  // field gives 15, so the two squares never overlap.
  const CGFloat side = std::min<CGFloat>({b.size.height, 22, b.size.width / 2});
  // Squares are centred vertically: a 30-high field with side 22 puts them 4 above the field's
  // origin.
  l.search = CGRect{{b.origin.x, b.origin.y + (b.size.height - side) / 2}, {side, side}};
  l.cancel = CGRect{{b.origin.x + b.size.width - side, l.search.origin.y}, {side, side}};
  const CGFloat left = side + 2, right = side;
  // Text gets a 2-point gap after the magnifier, none before the clear button, and 2 points top
  // and bottom: a 200x22 field at the origin gives text at x 24, width 154, height 18; sizes are
  // clamped at 0.
  l.text = CGRect{{b.origin.x + left, b.origin.y + 2},
                  {std::max<CGFloat>(0, b.size.width - left - right), std::max<CGFloat>(0, b.size.height - 4)}};
  return l;
}

// Half-open: points on the right or bottom edge fall outside.
bool Contains(const CGRect& r, CGPoint p) {
  return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
         p.y < r.origin.y + r.size.height;
}

// An empty field neither draws nor hit-tests a clear button, even with the attribute set.
bool ShowsCancel(__CView* view) {
  return (Attributes(view) & kHISearchFieldAttributesCancel) && CFStringGetLength(view->text) > 0;
}

// The magnifier is clickable when the search-icon attribute is set or a menu is attached;
// otherwise clicks there fall to the text.
bool SearchIsButton(__CView* view) {
  return (Attributes(view) & kHISearchFieldAttributesSearchIcon) || view->menu != nullptr;
}

// Rounded rectangle with radius half the shorter side, so a wide field gets semicircular ends;
// each arc turns its corner toward the next side.
void AddCapsule(CGContextRef ctx, CGRect r) {
  const CGFloat radius = std::min(r.size.width, r.size.height) / 2;
  const CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, x0 + radius, y0);
  CGContextAddArcToPoint(ctx, x1, y0, x1, y1, radius);
  CGContextAddArcToPoint(ctx, x1, y1, x0, y1, radius);
  CGContextAddArcToPoint(ctx, x0, y1, x0, y0, radius);
  CGContextAddArcToPoint(ctx, x0, y0, x1, y0, radius);
  CGContextClosePath(ctx);
}

void SendFieldEvent(__CView* view, EventKind kind) {
  EventRef e = ViewMakeEvent(kEventClassSearchField, kind, view);
  ViewSendEvent(view, e, false);
  ReleaseEvent(e);
}

void SendTextChanged(__CView* view) { ViewSendTextFieldEvent(view, kEventTextDidChange); }

}  // namespace

// The clear button is tested first; every other point, a non-button magnifier included, is an
// edit-text click, in view coordinates from the bounds origin.
ControlPartCode SearchFieldHitTest(__CView* view, CGPoint p) {
  const Layout l = LayoutOf(view, CGRect{view->boundsOrigin, view->frame.size});
  if (ShowsCancel(view) && Contains(l.cancel, p)) return kHISearchFieldCancelPart;
  if (SearchIsButton(view) && Contains(l.search, p)) return kHISearchFieldSearchPart;
  return kControlEditTextPart;
}

void SearchFieldOnHit(__CView* view, ControlPartCode part) {
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  if (part == kHISearchFieldCancelPart) {
    // With the field already empty, clearing is skipped and only the cancel event is sent.
    if (CFStringGetLength(view->text) > 0) {
      CFStringRef empty = CFStringCreateWithCharacters(nullptr, nullptr, 0);
      HIViewSetText(ref, empty);
      CFRelease(empty);
      // Setting the text and sending the text-changed event can run handlers, so the view is
      // checked alive after each before it is touched again.
      if (!ViewIsLive(ref)) return;
      // Caret goes to the start of the now-empty text.
      view->selection = ControlEditTextSelectionRec{0, 0};
      SendTextChanged(view);
      if (!ViewIsLive(ref)) return;
    }
    SendFieldEvent(view, kEventSearchFieldCancelClicked);
    return;
  }
  if (part != kHISearchFieldSearchPart) return;
  // Without a non-empty menu the magnifier acts as a plain button and sends the search event.
  if (view->menu == nullptr || CountMenuItems(view->menu) == 0) {
    SendFieldEvent(view, kEventSearchFieldSearchClicked);
    return;
  }
  // The menu opens below the magnifier.
  const Layout l = LayoutOf(view, CGRect{view->boundsOrigin, view->frame.size});
  // Bottom-left corner of the magnifier square, taken to root and then global coordinates; a
  // QuickDraw Point lists the vertical value first.
  CGPoint corner = ViewToRoot(view, CGPoint{l.search.origin.x, l.search.origin.y + l.search.size.height});
  Point where = ViewGlobalPoint(view, Point{SInt16(corner.y), SInt16(corner.x)});
  MenuRef menu = view->menu;
  // Held for the whole of the menu tracking, so the menu stays valid even if it is replaced on the
  // view meanwhile.
  RetainMenu(menu);
  SInt32 chosen = PopUpMenuSelect(menu, where.v, where.h, 0);
  // The result packs the menu ID in the high 16 bits and the item in the low 16; item 0 means
  // nothing was chosen, and a choice from another menu's ID gives no command.
  MenuItemIndex item = MenuItemIndex(chosen & 0xFFFF);
  MenuCommand command = 0;
  if (item != 0 && MenuID(chosen >> 16) == GetMenuID(menu)) GetMenuItemCommandID(menu, item, &command);
  ReleaseMenu(menu);
  // Items without a command ID send nothing, and nothing is sent if the view is gone after
  // tracking.
  if (command != 0 && ViewIsLive(ref)) ViewSendCommand(view, command);
}

void SearchFieldDraw(__CView* view, CGRect b, CGContextRef ctx, bool focused) {
  // Empty or negative bounds draw nothing.
  if (b.size.width <= 0 || b.size.height <= 0) return;
  const Layout l = LayoutOf(view, b);
  HIViewRef ref = reinterpret_cast<HIViewRef>(view);
  const bool active = HIViewIsActive(ref, nullptr) && HIViewIsEnabled(ref, nullptr);
  // Inset by half a point so the 1-point outline falls on whole pixels: a 200x22 field strokes a
  // 199x21 capsule at 0.5, 0.5.
  const CGRect inner = {{b.origin.x + 0.5, b.origin.y + 0.5}, {b.size.width - 1, b.size.height - 1}};
  CGContextSaveGState(ctx);
  AddCapsule(ctx, inner);
  CGContextSetGrayFillColor(ctx, 1, 1);
  CGContextFillPath(ctx);
  AddCapsule(ctx, inner);
  // Black outline at 0.34 alpha, dropping to 0.2 when the view is inactive or disabled.
  CGContextSetGrayStrokeColor(ctx, 0, active ? 0.34 : 0.2);
  CGContextSetLineWidth(ctx, 1);
  CGContextStrokePath(ctx);
  if (focused) {
    // Focus ring traced 1 point outside the bounds with a 2.5-point line at 60% alpha; alpha is
    // reset to 1 so later drawing is unaffected.
    AddCapsule(ctx, CGRect{{b.origin.x - 1, b.origin.y - 1}, {b.size.width + 2, b.size.height + 2}});
    HIThemeSetStroke(kThemeBrushFocusHighlight, nullptr, ctx, kHIThemeOrientationNormal);
    CGContextSetAlpha(ctx, 0.6);
    CGContextSetLineWidth(ctx, 2.5);
    CGContextStrokePath(ctx);
    CGContextSetAlpha(ctx, 1);
  }
  // The magnifier; a small arrow beside it when it opens a menu.
  const CGFloat s = l.search.size.width;
  // Lens sits a little left of and above the square's middle: for side 22 its centre is 9.24, 9.68
  // from the corner and its radius 3.74; the handle runs along the diagonal from 0.75r to 1.7r.
  const CGFloat cx = l.search.origin.x + s * 0.42, cy = l.search.origin.y + s * 0.44, r = s * 0.17;
  const bool pressed = view->hilite == kHISearchFieldSearchPart;
  // Grey level: darkest while pressed (0.1), middle when active (0.38), lightest otherwise (0.6).
  const CGFloat glyph = pressed ? 0.1 : active ? 0.38 : 0.6;
  CGContextSetGrayStrokeColor(ctx, glyph, 1);
  // Line widths scale with the lens but never fall below 1.2 and 1.6 points.
  CGContextSetLineWidth(ctx, std::max<CGFloat>(1.2, r * 0.45));
  CGContextStrokeEllipseInRect(ctx, CGRect{{cx - r, cy - r}, {2 * r, 2 * r}});
  CGContextSetLineWidth(ctx, std::max<CGFloat>(1.6, r * 0.6));
  CGContextSetLineCap(ctx, kCGLineCapRound);
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, cx + r * 0.75, cy + r * 0.75);
  CGContextAddLineToPoint(ctx, cx + r * 1.7, cy + r * 1.7);
  CGContextStrokePath(ctx);
  if (view->menu != nullptr) {
    CGContextSetGrayFillColor(ctx, glyph, 1);
    // Drawn whenever a menu is attached: a downward triangle 5 wide and 3 high at 0.8 of the
    // square's side.
    const CGFloat ax = l.search.origin.x + s * 0.8, ay = cy + 1;
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, ax - 2.5, ay - 1.5);
    CGContextAddLineToPoint(ctx, ax + 2.5, ay - 1.5);
    CGContextAddLineToPoint(ctx, ax, ay + 1.5);
    CGContextClosePath(ctx);
    CGContextFillPath(ctx);
  }
  // The clear button: a grey disc with a white cross.
  if (ShowsCancel(view)) {
    // Disc diameter is 60% of the square, at least 6: side 22 gives 13.2 and side 8 gives 6; its
    // centre sits a little left of the square's middle.
    const CGFloat cs = l.cancel.size.width, d = std::max<CGFloat>(6, cs * 0.6);
    const CGFloat ccx = l.cancel.origin.x + cs * 0.45, ccy = l.cancel.origin.y + cs / 2;
    const bool down = view->hilite == kHISearchFieldCancelPart;
    // Darker while pressed; half alpha when inactive or disabled.
    CGContextSetGrayFillColor(ctx, down ? 0.35 : 0.62, active ? 1 : 0.5);
    CGContextFillEllipseInRect(ctx, CGRect{{ccx - d / 2, ccy - d / 2}, {d, d}});
    const CGFloat k = d * 0.2;
    CGContextSetGrayStrokeColor(ctx, 1, 1);
    CGContextSetLineWidth(ctx, 1.5);
    CGContextSetLineCap(ctx, kCGLineCapRound);
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, ccx - k, ccy - k);
    CGContextAddLineToPoint(ctx, ccx + k, ccy + k);
    CGContextMoveToPoint(ctx, ccx + k, ccy - k);
    CGContextAddLineToPoint(ctx, ccx - k, ccy + k);
    CGContextStrokePath(ctx);
  }
  // State is restored before the text so the text's clip does not limit the buttons already drawn.
  CGContextRestoreGState(ctx);
  // The text, kept between the buttons.
  CGContextSaveGState(ctx);
  // Clip spans the text rect's width but the field's full height, keeping text out of the button
  // areas.
  CGContextClipToRect(ctx, CGRect{{l.text.origin.x, b.origin.y}, {l.text.size.width, b.size.height}});
  // The description shows only when the field is empty and unfocused; a focused empty field goes
  // through ControlDrawFieldText instead.
  if (CFStringGetLength(view->text) == 0 && !focused) {
    CFStringRef description = CopyDescription(view);
    if (CFStringGetLength(description) > 0) {
      HIThemeTextInfo info = {};
      info.state = kThemeStateActive;
      info.fontID = kThemeSystemFont;
      info.verticalFlushness = kHIThemeTextVerticalFlushCenter;
      info.truncationPosition = kHIThemeTextTruncationEnd;
      info.truncationMaxLines = 1;
      CGContextSetGrayFillColor(ctx, 0.6, 1);
      CGRect box = l.text;
      HIThemeDrawTextBox(description, &box, &info, ctx, kHIThemeOrientationNormal);
    }
    CFRelease(description);
  } else {
    ControlDrawFieldText(view, l.text, ctx, focused);
  }
  CGContextRestoreGState(ctx);
}

// ---------------------------------------------------------------------------

OSStatus HISearchFieldCreate(const HIRect* inBounds, OptionBits inAttributes, MenuRef inSearchMenu,
                             CFStringRef inDescriptiveText, HIViewRef* outRef) {
  if (outRef == nullptr) return paramErr;
  *outRef = nullptr;
  // Null bounds gives a zero rect.
  __CView* view = ViewCreateStandard(kControlKindHISearchField, inBounds ? *inBounds : CGRect{});
  if (view == nullptr) return memFullErr;
  SetAttributes(view, inAttributes);
  // The field holds its own retain on the menu, which HISearchFieldSetSearchMenu releases when
  // replacing it.
  if (inSearchMenu) {
    RetainMenu(inSearchMenu);
    view->menu = inSearchMenu;
  }
  if (inDescriptiveText) SetDescription(view, inDescriptiveText);
  *outRef = reinterpret_cast<HIViewRef>(view);
  return noErr;
}

OSStatus HISearchFieldSetSearchMenu(HIViewRef inSearchField, MenuRef inSearchMenu) {
  return ChangeField(inSearchField, [&](__CView* view) {
    // Retain comes before release so passing the menu already attached does not free it in
    // between; null detaches.
    if (inSearchMenu) RetainMenu(inSearchMenu);
    if (view->menu) ReleaseMenu(view->menu);
    view->menu = inSearchMenu;
  });
}

OSStatus HISearchFieldGetSearchMenu(HIViewRef inSearchField, MenuRef* outSearchMenu) {
  // Hands out the field's menu with no extra retain for the caller.
  return ReadField(inSearchField, outSearchMenu, [](__CView* view) { return view->menu; });
}

OSStatus HISearchFieldChangeAttributes(HIViewRef inSearchField, OptionBits inAttributesToSet,
                                       OptionBits inAttributesToClear) {
  return ChangeField(inSearchField, [&](__CView* view) {
    // Set bits are applied before clear bits, so a bit in both ends up cleared.
    SetAttributes(view, (Attributes(view) | inAttributesToSet) & ~inAttributesToClear);
  });
}

OSStatus HISearchFieldGetAttributes(HIViewRef inSearchField, OptionBits* outAttributes) {
  return ViewKindGetBits(inSearchField, kControlKindHISearchField, kAttributesTag, outAttributes);
}

OSStatus HISearchFieldSetDescriptiveText(HIViewRef inSearchField, CFStringRef inDescription) {
  return ChangeField(inSearchField, [&](__CView* view) { SetDescription(view, inDescription); });
}

OSStatus HISearchFieldCopyDescriptiveText(HIViewRef inSearchField, CFStringRef* outDescription) {
  // Unlike the menu getter, this hands out a new string the caller must release.
  return ReadField(inSearchField, outDescription, [](__CView* view) { return CopyDescription(view); });
}
