// Custom-drawn buttons: standard bevel buttons, placards, pop-up buttons,
// push buttons and segmented views given an image-based look by a draw
// handler that replaces the system's drawing.
#include "Folders.h"
#include "HITheme.h"
#include "Icons.h"
#include "plinthora/PlinthoraInternal.h"
#include "plinthora/TabTypes.h"

using namespace plinthora;

namespace {

// Three images of one face: a middle strip and its two end caps, which DrawStandardBackground
// stretches and places to fill any button width.
struct ButtonContent {
  CGImageRef CONTENT, LEFT, RIGHT;
};
// All images of one kind, loaded together by LoadFolder from that kind's folder;
// DrawStandardBackground uses PRESSED for draw state 2 and ACTIVE otherwise, SEPERATOR goes
// between segments and POPUPARROWS at a pop-up's right edge.
struct CustomButtonImages {
  CGImageRef SEPERATOR;
  CGImageRef POPUPARROWS;
  ButtonContent ACTIVE, PRESSED, SELECTED;
};
// Indexed [1..5] by the button kind; kind 5 (text only) has none.
CustomButtonImages ButtonIcons[6];

// Side in points of the down arrow DrawBevel puts in the bottom right corner of a bevel button
// that has a menu.
constexpr SInt16 kArrowSize = 5;
// Segment layout: the first segment's box starts at x 2, and each segment is 6 points wider than
// the content width the segmented view reports.
constexpr CGFloat kSegmentViewBevelOffset = 2;
constexpr CGFloat kSegmentViewContentOffset = 6;
// Passed as DrawStandardImage's transform, this lets it choose one from the control's state; any
// other value is used as given.
constexpr SInt32 kTransformDefault = -1;

// Everything a draw function needs for one draw event, filled in by DrawHandler; DrawSegments
// draws from copies with live forced on, so the control's own state stays in d.
struct Drawing {
  ControlRef control;
  CGContextRef context;
  CGRect bounds;
  SInt16 kind;   // the custom kind
  SInt16 state;  // 1 normal, 2 pressed
  bool live;     // enabled and active
};

// Fills ButtonIcons[kind] from "Images/Custom Buttons/<name>", e.g. "pressed_left.png" for the
// pressed face's left cap; kind must index the six slots of ButtonIcons.
void LoadFolder(SInt16 kind, const char* name) {
  const Str255 folder = Str255("Images/Custom Buttons/") + name;
  CustomButtonImages& images = ButtonIcons[kind];
  images.SEPERATOR = LoadImage("seperator.png", folder);
  images.POPUPARROWS = LoadImage("popup arrows.png", folder);
  // Pairs each face with its file-name prefix, so one loop loads the three images of all three
  // faces.
  const struct {
    ButtonContent* set;
    const char* face;
  } faces[] = {{&images.ACTIVE, "active"}, {&images.PRESSED, "pressed"}, {&images.SELECTED, "selected"}};
  for (const auto& f : faces) {
    f.set->CONTENT = LoadImage(Str255(f.face) + "_content.png", folder);
    f.set->LEFT = LoadImage(Str255(f.face) + "_left.png", folder);
    f.set->RIGHT = LoadImage(Str255(f.face) + "_right.png", folder);
  }
}

// Returns 2 (pressed) only when a real part is hilited and the control is both active and enabled;
// a hilited but inactive or disabled control draws as 1 (normal).
SInt16 GetDrawState(ControlRef control) {
  const ControlPartCode hilite = GetControlHilite(control);
  const bool pressed = hilite != kControlNoPart && hilite != kControlInactivePart && hilite != kControlDisabledPart;
  return pressed && IsControlActive(control) && IsControlEnabled(control) ? 2 : 1;
}

// Starts from the normal size, which is what callers get when the control keeps no size data.
ControlSize SizeOf(ControlRef control) {
  ControlSize size = kControlSizeNormal;
  GetControlData(control, 0, kControlSizeTag, sizeof size, &size, nullptr);
  return size;
}

// Left cap at x 0 and right cap flush right, both full height, the middle strip between them; e.g.
// width 100 with 6-point caps puts the middle at x 6, 88 wide. A control that is not live draws at
// 40% alpha.
void DrawStandardBackground(const Drawing& d, SInt16 state) {
  if (d.kind < 1 || d.kind > 4) return;  // text only: no background
  const ButtonContent& set = state == 2 ? ButtonIcons[d.kind].PRESSED : ButtonIcons[d.kind].ACTIVE;
  CGContextSaveGState(d.context);
  if (!d.live) CGContextSetAlpha(d.context, 0.4);
  const CGFloat w = d.bounds.size.width, h = d.bounds.size.height;
  const CGFloat left = ImageWidth(set.LEFT), right = ImageWidth(set.RIGHT);
  DrawImageIn(d.context, set.LEFT, CGRect{{0, 0}, {left, h}});
  DrawImageIn(d.context, set.RIGHT, CGRect{{w - right, 0}, {right, h}});
  // The middle runs from cap to cap, whatever their widths.
  if (set.LEFT && set.RIGHT && set.CONTENT) DrawImageIn(d.context, set.CONTENT, CGRect{{left, 0}, {w - left - right, h}});
  CGContextRestoreGState(d.context);
}

// Font by control size: small and mini use the label font, large the views font, any other the
// small system font; text is black at 80% alpha when live and 40% otherwise, and a null title
// draws nothing.
void DrawStandardTitle(const Drawing& d, CFStringRef title, HIThemeTextHorizontalFlush flush, CGRect box) {
  if (title == nullptr) return;
  ThemeFontID font = kThemeSmallSystemFont;
  switch (SizeOf(d.control)) {
    case kControlSizeSmall: font = kThemeLabelFont; break;
    case kControlSizeLarge: font = kThemeViewsFont; break;
    case kControlSizeMini: font = kThemeLabelFont; break;
    default: break;
  }
  HIThemeTextInfo info = HIThemeOneLineTextInfo(font, flush);
  CGContextSaveGState(d.context);
  CGContextSetRGBFillColor(d.context, 0, 0, 0, d.live ? 0.8 : 0.4);
  HIThemeDrawTextBox(title, &box, &info, d.context, kHIThemeOrientationNormal);
  CGContextRestoreGState(d.context);
}

// Draws a square image centred in area, sized by control size; normal size gives 16 when area is
// at least 20 high, else 14. E.g. area x 0, width 50, height 20 gives a 16-point box at (17, 2).
void DrawStandardImage(const Drawing& d, const ControlButtonContentInfo& content, SInt32 transform, CGRect area) {
  CGFloat size = 16;
  switch (SizeOf(d.control)) {
    case kControlSizeNormal: size = area.size.height >= 20 ? 16 : 14; break;
    case kControlSizeSmall: size = 12; break;
    case kControlSizeLarge: size = 16; break;
    case kControlSizeMini: size = 10; break;
    default: break;
  }
  const CGRect box{{area.origin.x + area.size.width / 2 - SInt32(size) / 2,
                    area.origin.y + area.size.height / 2 - SInt32(size) / 2},
                   {size, size}};
  CGContextSaveGState(d.context);
  // Flipped about the bounds' height so images come out upright in the view's top-down
  // coordinates.
  CGContextTranslateCTM(d.context, 0, d.bounds.size.height);
  CGContextScaleCTM(d.context, 1, -1);
  if (content.contentType == kControlContentCGImageRef && content.u.imageRef) {
    CGContextDrawImage(d.context, box, static_cast<CGImageRef>(content.u.imageRef));
  } else if (content.contentType == kControlContentIconRef && content.u.iconRef) {
    // With the default, the transform follows the control: selected while pressed, disabled when
    // not live, the latter winning since it is set last.
    if (transform == kTransformDefault) {
      transform = kTransformNone;
      if (GetDrawState(d.control) == 2) transform = kTransformSelected;
      if (!d.live) transform = kTransformDisabled;
    }
    PlotIconRefInContext(d.context, &box, kAlignAbsoluteCenter, IconTransformType(transform), nullptr,
                         kPlotIconRefNormalFlags, static_cast<IconRef>(content.u.iconRef));
  }
  CGContextRestoreGState(d.context);
}

// Only bevel and pop-up buttons carry a menu, each under its own data tag; missing data or an
// invalid menu gives null.
MenuRef MenuOf(ControlRef control) {
  ControlKind kind{};
  GetControlKind(control, &kind);
  MenuRef menu = nullptr;
  const ResType tag = kind.kind == kControlKindBevelButton ? kControlBevelButtonMenuRefTag
                                                           : kControlPopupButtonMenuRefTag;
  if (kind.kind != kControlKindBevelButton && kind.kind != kControlKindPopupButton) return nullptr;
  if (GetControlData(control, 0, tag, sizeof menu, &menu, nullptr) != noErr) return nullptr;
  return IsValidMenu(menu) ? menu : nullptr;
}

// Draws the icon of the chosen menu item, where the control's value is its 1-based index; a value
// of 0 or past the item count draws nothing. The icon sits 14 points square at x 7, in a space
// flipped about y 16.
void DrawStandardMenuContent(const Drawing& d) {
  MenuRef menu = MenuOf(d.control);
  const SInt32 value = GetControl32BitValue(d.control);
  if (menu == nullptr || value <= 0 || value > CountMenuItems(menu)) return;
  UInt8 type = 0;
  Handle icon = nullptr;
  if (GetMenuItemIconHandle(menu, MenuItemIndex(value), &type, &icon) != noErr || icon == nullptr) return;
  CGContextSaveGState(d.context);
  CGContextTranslateCTM(d.context, 0, 16);
  CGContextScaleCTM(d.context, 1, -1);
  const CGRect box{{7, -1}, {14, 14}};
  if (type == kMenuIconRefType)
    PlotIconRefInContext(d.context, &box, kAlignBottom, IsControlActive(d.control) ? kTransformNone : kTransformDisabled,
                         nullptr, kPlotIconRefNormalFlags, reinterpret_cast<IconRef>(icon));
  else if (type == kMenuCGImageRefType)
    CGContextDrawImage(d.context, box, reinterpret_cast<CGImageRef>(icon));
  CGContextRestoreGState(d.context);
}

// The caller owns the returned string and must release it; it stays null when the control gives no
// title.
CFStringRef CopyTitle(ControlRef control) {
  CFStringRef title = nullptr;
  CopyControlTitleAsCFString(control, &title);
  return title;
}

// Draws in order: background, chosen menu item's icon, the content image unless text only, a
// centred title if non-empty, and the menu arrow last so it lies on top.
void DrawBevel(const Drawing& d) {
  DrawStandardBackground(d, d.state);
  ControlButtonContentInfo content{};
  if (GetControlData(d.control, 0, kControlBevelButtonContentTag, sizeof content, &content, nullptr) == noErr) {
    DrawStandardMenuContent(d);
    if (content.contentType != kControlContentTextOnly) DrawStandardImage(d, content, kTransformDefault, d.bounds);
  }
  CFStringRef title = CopyTitle(d.control);
  if (title && CFStringGetLength(title) > 0)
    DrawStandardTitle(d, title, kHIThemeTextHorizontalFlushCenter, CGRect{{0, 0}, d.bounds.size});
  if (title) CFRelease(title);
  if (MenuOf(d.control)) {
    const CGFloat w = d.bounds.size.width, h = d.bounds.size.height;
    // Draw state 1 and 2 match the theme's active and pressed states, so the arrow follows the
    // button's press.
    HIThemePopupArrowDrawInfo info{0, ThemeDrawState(d.state), kThemeArrowDown, kThemeArrow5pt};
    // Arrow box 8 points from the right and 12 from the bottom edge, e.g. (32, 12) on a 40 by 24
    // button.
    const CGRect box{{w - 8, h - 8 - 4}, {kArrowSize, kArrowSize}};
    CGContextSaveGState(d.context);
    CGContextSetRGBFillColor(d.context, 0, 0, 0, d.live ? 0.8 : 0.4);
    HIThemeDrawPopupArrow(&box, &info, d.context, kHIThemeOrientationNormal);
    CGContextRestoreGState(d.context);
  }
}

// With a menu the text is the chosen item's, starting at x 24 to clear the item icon drawn at x 7;
// without one, the control's title from x 10. The arrows image sits 12 points from the right,
// dimmed only when the control is inactive.
void DrawPopup(const Drawing& d) {
  DrawStandardBackground(d, d.state);
  DrawStandardMenuContent(d);
  MenuRef menu = MenuOf(d.control);
  CGRect box{{0, 0}, d.bounds.size};
  CFStringRef title = nullptr;
  if (menu) {
    box.origin.x += 24;
    const SInt32 value = GetControl32BitValue(d.control);
    if (value > 0 && value <= CountMenuItems(menu)) CopyMenuItemTextAsCFString(menu, MenuItemIndex(value), &title);
  } else {
    box.origin.x = 10;
    title = CopyTitle(d.control);
  }
  // The text box ends at the right edge, e.g. a 120-point pop-up with a menu gets x 24, 96 wide.
  box.size.width -= box.origin.x;
  DrawStandardTitle(d, title, kHIThemeTextHorizontalFlushLeft, box);
  if (title) CFRelease(title);
  // Kinds outside 1 to 4 read slot 0 of ButtonIcons.
  if (CGImageRef arrows = ButtonIcons[d.kind >= 1 && d.kind <= 4 ? d.kind : 0].POPUPARROWS) {
    CGContextSaveGState(d.context);
    if (!IsControlActive(d.control)) CGContextSetAlpha(d.context, 0.4);
    // Centred vertically with whole-number halves, e.g. height 22 and a 9-point image give y 11 −
    // 4 = 7.
    DrawImageAt(d.context, arrows, d.bounds.size.width - 12,
                d.bounds.size.height / 2 - SInt32(ImageHeight(arrows)) / 2);
    CGContextRestoreGState(d.context);
  }
}

// Background and a centred title only; a control with no title gets just the background.
void DrawPush(const Drawing& d) {
  DrawStandardBackground(d, d.state);
  CFStringRef title = CopyTitle(d.control);
  DrawStandardTitle(d, title, kHIThemeTextHorizontalFlushCenter, CGRect{{0, 0}, d.bounds.size});
  if (title) CFRelease(title);
}

// Draws the whole background once in the normal face, then per 1-based segment: highlights clipped
// to that segment, its image, its label and a separator after it. E.g. content widths 40 and 30
// with a 1-point separator: segment 1 spans x 2 to 48 and highlights from x 0, 48 wide; the
// separator is at x 48; segment 2 highlights from x 49 to the right edge.
void DrawSegments(const Drawing& d) {
  Drawing whole = d;
  whole.live = true;
  DrawStandardBackground(whole, 1);
  const UInt32 n = HISegmentedViewGetSegmentCount(d.control);
  const bool active = IsControlActive(d.control);
  const SInt32 value = GetControl32BitValue(d.control);
  const ControlPartCode hilite = GetControlHilite(d.control);
  CGImageRef separator = d.kind >= 1 && d.kind <= 4 ? ButtonIcons[d.kind].SEPERATOR : nullptr;
  const bool separated = d.kind != kCustomButtonClassTextOnly;
  CGRect box{{kSegmentViewBevelOffset, 0}, {0, d.bounds.size.height}};
  for (UInt32 i = 1; i <= n; ++i) {
    const CGFloat segmentWidth = HISegmentedViewGetSegmentContentWidth(d.control, i, nullptr) + kSegmentViewContentOffset;
    box.size.width = segmentWidth;
    CGRect highlight = box;
    if (separated && separator && i > 1) {
      highlight.origin.x += ImageWidth(separator);
      highlight.size.width -= ImageWidth(separator);
    }
    if (i == 1) {
      highlight.origin.x = 0;
      highlight.size.width += 2;
    }
    // The last segment's highlight runs to the right edge whatever its content width.
    if (i == n) highlight.size.width = d.bounds.size.width - highlight.origin.x;
    // Redraws the standard background in the given state, clipped to this segment's highlight, at
    // the given alpha and blend mode; live is forced on so the overlay's alpha is not dimmed
    // again.
    auto withClip = [&](CGFloat alpha, CGBlendMode mode, SInt16 state) {
      CGContextSaveGState(d.context);
      CGContextClipToRect(d.context, highlight);
      CGContextSetAlpha(d.context, alpha);
      CGContextSetBlendMode(d.context, mode);
      Drawing part = d;
      part.live = true;
      DrawStandardBackground(part, state);
      CGContextRestoreGState(d.context);
    };
    // Overlays apply in order, later over earlier: a disabled segment gets the pressed face at 40%
    // (only while the control is active), the chosen segment the normal face multiplied at 60%,
    // and the pressed segment the full pressed face.
    if (active && !HISegmentedViewIsSegmentEnabled(d.control, i)) withClip(0.4, kCGBlendModeNormal, 2);
    if (active && value >= 0 && value == SInt32(i)) withClip(0.6, kCGBlendModeMultiply, 1);
    if (hilite == ControlPartCode(i)) withClip(1, kCGBlendModeNormal, 2);
    ControlButtonContentInfo image{};
    // The segment keeps its image without a reference of ours: nothing to release.
    if (HISegmentedViewCopySegmentImage(d.control, i, &image) == noErr && image.contentType != 0) {
      // Disabled wins over selected when the control is not live.
      SInt32 transform = kTransformNone;
      if (hilite == ControlPartCode(i)) transform = kTransformSelected;
      if (!d.live) transform = kTransformDisabled;
      DrawStandardImage(d, image, transform, box);
    }
    CFStringRef label = nullptr;
    if (HISegmentedViewCopySegmentLabel(d.control, i, &label) == noErr && label) {
      // The label box is inset 3 points from the segment's left edge.
      DrawStandardTitle(d, label, kHIThemeTextHorizontalFlushCenter,
                        CGRect{{box.origin.x + 3, box.origin.y}, {box.size.width - 3, box.size.height}});
      CFRelease(label);
    }
    box.origin.x += segmentWidth;
    // A separator, full height, at each boundary between segments; none after the last.
    if (separated && i < n && separator)
      DrawImageIn(d.context, separator, CGRect{{box.origin.x, 0}, {ImageWidth(separator), box.size.height}});
  }
}

// The three flat placard kinds fill the bounds with a theme brush at low alpha and outline it more
// strongly; the tab track tiles its tab style's background from x 0 until it passes the width.
// Other kinds draw nothing.
void DrawPlacard(const Drawing& d) {
  const CGRect r{{0, 0}, d.bounds.size};
  auto framed = [&](ThemeBrush brush, CGFloat fill, CGFloat stroke) {
    CGContextSaveGState(d.context);
    HIThemeSetFill(brush, nullptr, d.context, kHIThemeOrientationNormal);
    CGContextSetAlpha(d.context, fill);
    CGContextFillRect(d.context, r);
    HIThemeSetStroke(brush, nullptr, d.context, kHIThemeOrientationNormal);
    CGContextSetAlpha(d.context, stroke);
    CGContextStrokeRect(d.context, r);
    CGContextRestoreGState(d.context);
  };
  switch (d.kind) {
    case kCustomPlacardSmoothBlue: framed(kThemeBrushAlternatePrimaryHighlightColor, 0.2, 0.9); break;
    case kCustomPlacardFlatGrey: framed(kThemeBrushSecondaryHighlightColor, 0.2, 0.9); break;
    case kCustomPlacardDarkGrey: framed(kThemeBrushWhite, 0.2, 0.5); break;
    case kCustomPlacardTabTrack: {
      SInt16 style = kTabStyleStandardID;
      GetControlProperty(d.control, kCustomButtonCreatorTag, kCustomButtonTabPropertyTag, sizeof style, nullptr, &style);
      // A missing or out-of-range style falls back to the standard one, so TabImages is only
      // indexed within its styles.
      if (style < 1 || style > kTabImageStyles) style = kTabStyleStandardID;
      CGImageRef background = TabImages[style].BACKGROUND;
      // Without this check a zero-width image would never advance x and the loop would not end.
      if (ImageWidth(background) > 0)
        for (CGFloat x = 0; x <= d.bounds.size.width; x += ImageWidth(background))
          DrawImageAt(d.context, background, x, 0);
      break;
    }
  }
}

// Installed per control with the control as user data; without a context or a kind property the
// event goes unhandled so the system draws. Placards and segmented views return before the focus
// ring; controls of other kinds are left to the system.
OSStatus DrawHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto control = static_cast<ControlRef>(userData);
  // Only control and context are final here; kind, bounds, state and live are filled in below.
  Drawing d{control, DrawContext(event), {}, 0, 1, true};
  if (d.context == nullptr) return eventNotHandledErr;
  if (GetControlProperty(control, kCustomButtonCreatorTag, kCustomButtonKindPropertyTag, sizeof d.kind, nullptr,
                         &d.kind) != noErr)
    return eventNotHandledErr;
  HIViewGetBounds(control, &d.bounds);
  d.state = GetDrawState(control);
  d.live = IsControlEnabled(control) && IsControlActive(control);
  ControlKind kind{};
  GetControlKind(control, &kind);
  switch (kind.kind) {
    case kControlKindBevelButton: DrawBevel(d); break;
    case kControlKindPlacard: DrawPlacard(d); return noErr;
    case kControlKindPopupButton: DrawPopup(d); break;
    case kControlKindPushButton: DrawPush(d); break;
    case kControlKindHISegmentedView: DrawSegments(d); return noErr;
    default: return eventNotHandledErr;
  }
  // A button reached with Tab shows the theme's focus ring inside it.
  HIViewPartCode focus = kControlFocusNoPart;
  if (HIViewGetFocusPart(control, &focus) == noErr && focus != kControlFocusNoPart) {
    // Inset 3 points on every side, e.g. an 80 by 24 button at the origin gets a ring at (3, 3),
    // 74 by 18.
    const HIRect inside{{d.bounds.origin.x + 3, d.bounds.origin.y + 3},
                        {d.bounds.size.width - 6, d.bounds.size.height - 6}};
    HIThemeDrawFocusRect(&inside, true, d.context, kHIThemeOrientationNormal);
  }
  return noErr;
}

// The 'STYL' name of the view: its bytes without the final zero.
Str255 StyleName(ControlRef view) {
  // The size is read first so the buffer fits the property; an error or zero size gives an empty
  // name, which ApplyStyle ignores.
  ByteCount size = 0;
  if (GetControlPropertySize(view, kCustomButtonStyleCreator, kCustomButtonStylePropertyTag, &size) != noErr ||
      size == 0)
    return Str255();
  std::string bytes(size, '\0');
  if (GetControlProperty(view, kCustomButtonStyleCreator, kCustomButtonStylePropertyTag, size, nullptr,
                         bytes.data()) != noErr)
    return Str255();
  // Only one trailing zero is dropped.
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return Str255(std::string_view(bytes));
}

// Matches the view's style name exactly; unknown names leave the view alone. Placard names reuse
// the numbers 1 to 3, and the same number draws differently on a button and a placard, since
// DrawHandler dispatches on the control kind first.
void ApplyStyle(ControlRef view) {
  static const struct {
    const char* name;
    SInt16 kind;
  } kStyles[] = {{"BevelCorner", 1}, {"RoundCorner", 2}, {"Silver", 3},   {"Toolbar", 4},
                 {"TextOnly", 5},    {"SmoothBlue", 1},  {"FlatGrey", 2}, {"DarkGrey", 3}};
  const Str255 name = StyleName(view);
  if (name.empty()) return;
  for (const auto& s : kStyles)
    if (name == s.name) {
      HICustomButtonCreate(s.kind, view);
      return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void HICustomButtonLoadImages() {
  // ButtonIcons starts zeroed, so until this runs every image in it is null.
  LoadFolder(kCustomButtonClassRoundCorner, "Round Corner");
  LoadFolder(kCustomButtonClassBevelCorner, "Bevel Corner");
  LoadFolder(kCustomButtonClassSilver, "Silver");
  LoadFolder(kCustomButtonClassToolbar, "Toolbar");
}

// The kind is stored before the handler is installed, so the redraw asked for here already finds
// it; the control itself is the handler's user data.
void HICustomButtonCreate(SInt16 inKind, ControlRef inControl) {
  if (inControl == nullptr) return;
  Err = SetControlProperty(inControl, kCustomButtonCreatorTag, kCustomButtonKindPropertyTag, sizeof inKind, &inKind);
  static const EventTypeSpec kDraw[] = {{kEventClassControl, kEventControlDraw}};
  Err = InstallEventHandler(GetControlEventTarget(inControl), DrawHandler, 1, kDraw, inControl, nullptr);
  HIViewSetNeedsDisplay(inControl, true);
}

void HICustomButtonCreateBevel(SInt16 inKind, ControlRef inView, UInt32 inIconCreator, UInt32 inIconType) {
  HICustomButtonCreate(inKind, inView);
  IconRef icon = nullptr;
  // When no icon is found the button keeps its custom drawing but gets no icon content.
  Err = GetIconRef(kOnSystemDisk, inIconCreator, inIconType, &icon);
  if (Err != noErr || icon == nullptr) return;
  ControlButtonContentInfo content{};
  content.contentType = kControlContentIconRef;
  content.u.iconRef = icon;
  Err = SetControlData(inView, 0, kControlBevelButtonContentTag, sizeof content, &content);
  // The button's content holds the icon without a reference of its own, so
  // the reference made here stays with the button.
}

void HICustomButtonCreateTabTrack(const Str63& inKind, ControlRef inView) {
  if (inView == nullptr) return;
  const SInt16 style = GetTabStyleIndex(inKind);
  // The tab style is stored before the placard is made custom, so its first draw finds the style
  // DrawPlacard reads.
  Err = SetControlProperty(inView, kCustomButtonCreatorTag, kCustomButtonTabPropertyTag, sizeof style, &style);
  HICustomButtonCreate(kCustomPlacardTabTrack, inView);
}

void HICustomButtonApplyStyles(ControlRef inRoot) {
  if (inRoot == nullptr) return;
  ApplyStyle(inRoot);
  // Each view is styled once: a subview with children is styled by the recursive call on it, a
  // childless one directly.
  for (HIViewRef sub = HIViewGetFirstSubview(inRoot); sub != nullptr; sub = HIViewGetNextView(sub)) {
    if (HIViewCountSubviews(sub) > 0)
      HICustomButtonApplyStyles(sub);
    else
      ApplyStyle(sub);
  }
}
