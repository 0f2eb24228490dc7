// The toolbar view: a strip of items laid out from both ends (buttons with
// an icon, a text, a pop-up menu or a pop-up window; embedded views; grips
// that drag a split view; animated items), drawn from images in one of
// seven styles.
#include <algorithm>

#include "HIViewClassHandler.h"
#include "HITheme.h"
#include "Icons.h"
#include "plinthora/PlatformGaps.h"
#include "plinthora/ToolbarClass.h"

using namespace plinthora;

namespace {

// The events the view class receives. ControlEvent dispatches on each of them, and anything else
// it answers as not handled.
constexpr auto kClassEvents = HIViewClassEvents({
    kEventControlInitialize, kEventControlDraw, kEventControlHit, kEventControlHitTest, kEventControlTrack,
    kEventControlHiliteChanged, kEventControlActivate, kEventControlDeactivate,
});

// Position i names style i+1, the value stored in STYLE. RegisterToolbarViewClass also builds each
// style's image file names from these.
const char* const kStyleNames[kToolbarStyleCount] = {"standard",   "metal",          "gray",   "light-gray",
                                                     "blue-steel", "header-toolbar", "Leopard"};

// The three artwork images of one style: the grip image, the separator between items, and the
// tiled background.
struct ToolbarImages {
  CGImageRef SLIDER, SEPERATOR, BACKGROUND;
};
// Filled once in RegisterToolbarViewClass and shared by all toolbars, indexed by STYLE-1.
ToolbarImages gImages[kToolbarStyleCount];

ToolbarData* Data(ControlRef view) { return RecordOfView<ToolbarData>(view, kToolbarCreatorTag, kToolbarClassID); }

const ToolbarImages& Images(const ToolbarData* d) {
  // A STYLE outside 1…kToolbarStyleCount falls back to the first style's images. For example,
  // STYLE 0 uses gImages[0].
  return gImages[d->STYLE >= 1 && d->STYLE <= kToolbarStyleCount ? d->STYLE - 1 : 0];
}

SInt16 StyleOfName(const Str255& name) {
  for (int i = 0; i < kToolbarStyleCount; ++i)
    if (name == kStyleNames[i]) return SInt16(i + 1);
  return 0;
}

// --- Item records ------------------------------------------------------------------

CFIndex Count(const ToolbarData* d) { return d->ITEMS ? CFArrayGetCount(d->ITEMS) : 0; }

// i is not range-checked, so callers must keep it below Count. A CFData of the wrong size yields a
// zeroed item.
ToolbarItemInfo ItemAt(const ToolbarData* d, CFIndex i) {
  ToolbarItemInfo item{};
  auto data = static_cast<CFDataRef>(CFArrayGetValueAtIndex(d->ITEMS, i));
  if (data && CFDataGetLength(data) == CFIndex(sizeof item)) CFDataGetBytes(data, CFRange{0, sizeof item}, reinterpret_cast<UInt8*>(&item));
  return item;
}

// Replaces element i, which must already exist, with a byte copy of item.
void StoreAt(ToolbarData* d, CFIndex i, const ToolbarItemInfo& item) {
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&item), sizeof item);
  CFArraySetValueAtIndex(d->ITEMS, i, data);
  CFRelease(data);
}

// The list position of the item with the reference, or -1.
CFIndex Find(const ToolbarData* d, ToolbarItemRef ref) {
  // A linear scan. REF values come from the ever-increasing COUNT, so the first match is the item.
  for (CFIndex i = 0; i < Count(d); ++i)
    if (ItemAt(d, i).REF == ref) return i;
  return -1;
}

// The list position of the item with the part code (its INDEX), or -1.
CFIndex FindPart(const ToolbarData* d, ControlPartCode part) {
  // Part codes of 0 or below mean no item, so the scan is skipped.
  if (part <= 0) return -1;
  for (CFIndex i = 0; i < Count(d); ++i)
    if (ItemAt(d, i).INDEX == part) return i;
  return -1;
}

void Redraw(ToolbarData* d) { HIViewSetNeedsDisplay(d->VIEW, true); }

// --- Pop-up windows ------------------------------------------------------------------

void ClosePopupHandler(ToolbarData* d) {
  // Only detaches the handler and forgets POPUP. Hiding the window is left to the caller.
  if (d->POPUPHANDLER) RemoveEventHandler(d->POPUPHANDLER);
  d->POPUPHANDLER = nullptr;
  d->POPUP = nullptr;
}

// While a pop-up window is open: any other window clicked or closed closes
// it, and once it is hidden (by this handler or anyone) the handler goes.
OSStatus PopupHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* d = static_cast<ToolbarData*>(userData);
  WindowRef concerned = nullptr;
  // The window the event concerns: the one clicked, disposed or hidden.
  GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof concerned, nullptr, &concerned);
  WindowRef popup = d->POPUP;
  if (popup == nullptr) return eventNotHandledErr;
  // Hiding of the pop-up itself just drops the handler and redraws, so the button loses its
  // pressed look.
  if (GetEventKind(event) == kEventWindowHidden) {
    if (concerned == popup) {
      ClosePopupHandler(d);
      Redraw(d);
    }
    // Every path returns eventNotHandledErr, so the window events still reach their usual
    // handlers.
    return eventNotHandledErr;
  }
  // A click-modality query or dispose event for any other window closes the pop-up.
  if (concerned != popup) {
    ClosePopupHandler(d);
    if (IsValidWindowPtr(popup)) HideWindow(popup);
    Redraw(d);
  }
  return eventNotHandledErr;
}

void OpenPopup(ToolbarData* d, const ToolbarItemInfo& item) {
  WindowRef popup = item.WINDOW;
  // A window that is invalid or already shown is left alone, so a second click does not reposition
  // it.
  if (!IsValidWindowPtr(popup) || IsWindowVisible(popup)) return;
  // Below the item's bottom-left corner, in global coordinates.
  CGPoint corner{item.BOUNDS.origin.x + 1, item.BOUNDS.origin.y + item.BOUNDS.size.height};
  HIViewConvertPoint(&corner, d->VIEW, nullptr);
  const Point global = HIViewWindowPointToGlobal(d->VIEW, HIPointToQD(corner));
  HIViewSetHilite(d->VIEW, item.INDEX);
  // Points the window's refcon at the toolbar view. ReleaseItem clears it when the item goes.
  SetWRefCon(popup, reinterpret_cast<SRefCon>(d->VIEW));
  ChangeWindowAttributes(popup, kWindowDoesNotCycleAttribute, 0);
  Rect structure{};
  GetWindowBounds(popup, kWindowStructureRgn, &structure);
  // Keeps the window's structure size and moves only its top-left corner. Rect order is top, left,
  // bottom, right. For example, a 200×100 window with global at v 300, h 50 gets {300, 50, 400,
  // 250}.
  const SInt16 width = structure.right - structure.left, height = structure.bottom - structure.top;
  structure = Rect{global.v, global.h, SInt16(global.v + height), SInt16(global.h + width)};
  SetWindowBounds(popup, kWindowStructureRgn, &structure);
  // One handler per open pop-up; a toolbar has one open at a time.
  if (d->POPUP != popup) {
    // Any handler for an earlier pop-up is removed first, so only one handler is ever installed.
    ClosePopupHandler(d);
    static const EventTypeSpec kTypes[] = {{kEventClassWindow, kEventWindowGetClickModality},
                                           {kEventClassWindow, kEventWindowDispose},
                                           {kEventClassWindow, kEventWindowHidden}};
    d->POPUP = popup;
    Err = InstallApplicationEventHandler(PopupHandler, 3, kTypes, d, &d->POPUPHANDLER);
  }
  SetWindowModality(popup, kWindowModalityAppModal, nullptr);
  ShowWindow(popup);
}

// --- Items ---------------------------------------------------------------------------

void ReleaseItem(ToolbarData* d, ToolbarItemInfo& item) {
  // Stops the animation timer first so it cannot fire for an item being released.
  if (item.TIMER) RemoveEventLoopTimer(item.TIMER);
  item.TIMER = nullptr;
  // Embedded view items own their view; it is disposed along with the item.
  if (item.KIND == kToolbarItemHIView && item.CONTEXT) DisposeControl(static_cast<ControlRef>(item.CONTEXT));
  // The pop-up window no longer names a toolbar that may go.
  if (item.WINDOW && IsValidWindowPtr(item.WINDOW) && GetWRefCon(item.WINDOW) == reinterpret_cast<SRefCon>(d->VIEW))
    SetWRefCon(item.WINDOW, 0);
  // If this item's window is the open pop-up, the handler is detached before hiding, so
  // PopupHandler does not run for it.
  if (item.WINDOW && item.WINDOW == d->POPUP) {
    WindowRef popup = d->POPUP;
    ClosePopupHandler(d);
    if (IsValidWindowPtr(popup)) HideWindow(popup);
  }
  // The toolbar options can make the toolbar keep menus and icons alive instead of releasing them.
  if (item.MENU && !HasElement(d->OPTIONS, kToolbarOptionDontReleaseResources)) ReleaseMenu(item.MENU);
  if (item.ICON && !HasElement(d->OPTIONS, kToolbarOptionDontReleaseIcons))
    ReleaseMenuIcon(item.ICON, UInt8(item.ICONTYPE));
}

// userData is the toolbar view. Each firing just marks it for redraw, and Draw then calls the
// host's draw callback.
void AnimationTimer(EventLoopTimerRef, void* userData) { HIViewSetNeedsDisplay(static_cast<ControlRef>(userData), true); }

ToolbarItemInfo NewItem(ToolbarData* d, SInt16 kind, ToolbarItemOptions options) {
  ToolbarItemInfo item{};
  item.KIND = kind;
  // REF comes from a counter that only grows until ToolbarRemoveAll resets it. INDEX is the
  // position the item will take when appended: with 3 items it is 4.
  item.REF = ++d->COUNT;
  item.INDEX = SInt16(Count(d) + 1);
  item.VIEW = d->VIEW;
  // The default set (and an empty one, which names no anchor) means a
  // left-anchored item with its menu centred.
  item.OPTIONS = options == ToolbarOption(kToolbarItemDefaultOptions) || options == 0
                     ? ToolbarOption(kToolbarItemAnchoredLeft) | ToolbarOption(kToolbarItemMenuCenter)
                     : options;
  return item;
}

ToolbarItemRef Append(ToolbarData* d, const ToolbarItemInfo& item) {
  // The record is copied into a CFData. The array's type callbacks keep that copy, so the local
  // reference is released.
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&item), sizeof item);
  CFArrayAppendValue(d->ITEMS, data);
  CFRelease(data);
  Redraw(d);
  return item.REF;
}

// The menu's selected item: the one marked.
MenuItemIndex SelectedItem(MenuRef menu) { return IsValidMenu(menu) ? MenuFirstMarkedItem(menu) : 0; }

// --- Drawing -------------------------------------------------------------------------

struct DrawState {
  // The state shared by the drawing helpers for one pass: the target context, the view height,
  // whether the view is active, and whether the background is transparent.
  CGContextRef context;
  CGFloat height;
  bool active;
  bool transparent;
};

HIThemeTextInfo TextInfo() { return HIThemeOneLineTextInfo(kThemeSmallSystemFont, kHIThemeTextHorizontalFlushLeft); }

void DrawIcon(const DrawState& s, void* icon, SInt16 type, CGFloat x, bool pressed) {
  // The icon is centred vertically in the toolbar height.
  const CGRect box{{x, (s.height - kToolbarIconSize) / 2}, {kToolbarIconSize, kToolbarIconSize}};
  CGContextSaveGState(s.context);
  if (type == kMenuCGImageRefType) {
    // Inactive toolbars draw images at half opacity. A pressed icon is drawn a second time in
    // multiply mode, which darkens it.
    if (!s.active) CGContextSetAlpha(s.context, 0.5);
    DrawImageIn(s.context, static_cast<CGImageRef>(icon), box);
    if (pressed) {
      CGContextSetBlendMode(s.context, kCGBlendModeMultiply);
      DrawImageIn(s.context, static_cast<CGImageRef>(icon), box);
    }
  } else if (type == kMenuIconRefType) {
    // Flips about the box's vertical centre: y maps to 2·box.y + h − y, so the box lands on
    // itself. PlotIconRefInContext then draws upright in the flipped context.
    CGContextTranslateCTM(s.context, 0, box.origin.y * 2 + box.size.height);
    CGContextScaleCTM(s.context, 1, -1);
    const IconTransformType transform =
        pressed ? kTransformSelected : (!s.active ? kTransformDisabled : kTransformNone);
    PlotIconRefInContext(s.context, &box, kAlignAbsoluteCenter, transform, nullptr, kPlotIconRefNormalFlags,
                         static_cast<IconRef>(icon));
  }
  // Restoring undoes the alpha, blend mode and flip for the next part.
  CGContextRestoreGState(s.context);
}

CGFloat TextWidth(CFStringRef text) {
  HIThemeTextInfo info = TextInfo();
  CGFloat width = 0;
  // Measures with the same small-font settings DrawText uses, so widths and drawing agree.
  HIThemeGetTextDimensions(text, 0, &info, &width, nullptr, nullptr);
  return width;
}

void DrawText(const DrawState& s, CFStringRef text, CGFloat x, CGFloat width) {
  CGContextSaveGState(s.context);
  CGContextSetRGBFillColor(s.context, 0, 0, 0, 1);
  // The text is drawn at 60% black.
  CGContextSetAlpha(s.context, 0.6);
  HIThemeTextInfo info = TextInfo();
  const CGRect box{{x, 0}, {width, s.height}};
  HIThemeDrawTextBox(text, &box, &info, s.context, kHIThemeOrientationNormal);
  CGContextRestoreGState(s.context);
}

// Two small arrows (up above, down below the middle) beside a text; one
// larger down arrow alone.
CGFloat DrawArrows(const DrawState& s, bool withText, CGFloat x) {
  // Returns the width used, 5 beside text or 7 alone, which the caller adds to the item's width.
  // For a height of 30, the middle is 15, so the up arrow spans 10–14 and the down arrow 16–20.
  CGContextSaveGState(s.context);
  CGContextSetShadow(s.context, CGSize{0, 0}, 1);
  HIThemePopupArrowDrawInfo info{0, s.active ? kThemeStateActive : kThemeStateInactive, kThemeArrowDown,
                                 withText ? kThemeArrow3pt : kThemeArrow5pt};
  CGContextSetRGBFillColor(s.context, 0, 0, 0, s.active ? 0.8 : 0.4);
  const CGFloat width = withText ? 5 : 7;
  const CGFloat middle = s.height / 2;
  if (withText) {
    const CGRect up{{x, middle - 5}, {width, 4}};
    const CGRect down{{x, middle + 1}, {width, 4}};
    HIThemePopupArrowDrawInfo upInfo = info;
    upInfo.orientation = kThemeArrowUp;
    HIThemeDrawPopupArrow(&up, &upInfo, s.context, kHIThemeOrientationNormal);
    HIThemeDrawPopupArrow(&down, &info, s.context, kHIThemeOrientationNormal);
  } else {
    const CGRect down{{x, middle - 3}, {width, 6}};
    HIThemeDrawPopupArrow(&down, &info, s.context, kHIThemeOrientationNormal);
  }
  CGContextRestoreGState(s.context);
  return width;
}

// The parts of a button, each advancing the width from the anchor side.
void DrawButton(ToolbarData* d, const DrawState& s, const ToolbarItemInfo& item, CGFloat cursor, bool right,
                CGFloat& width, bool pressed) {
  // The menu's marked item, if any, supplies the icon and text, standing in for the item's own.
  MenuItemIndex selected = SelectedItem(item.MENU);
  void* icon = item.ICON;
  SInt16 iconType = item.ICONTYPE;
  // The item's own icon wins. Only an item without one borrows the marked menu item's icon.
  if (icon == nullptr && selected != 0) {
    UInt8 type = 0;
    Handle handle = nullptr;
    if (GetMenuItemIconHandle(item.MENU, selected, &type, &handle) == noErr && handle) {
      icon = handle;
      iconType = type;
    }
  }
  CFStringRef text = nullptr;
  // The marked menu item's text takes precedence over item.TEXT, and both paths yield a reference
  // released at the end.
  if (selected != 0) CopyMenuItemTextAsCFString(item.MENU, selected, &text);
  if (text == nullptr && !item.TEXT.empty()) text = CopyString(item.TEXT);
  const bool hasMenu = item.MENU != nullptr || item.WINDOW != nullptr;
  // The x of a part of the width w that comes next.
  auto place = [&](CGFloat w) { return right ? cursor - width - w : cursor + width; };
  auto iconPart = [&] {
    if (icon == nullptr) return;
    DrawIcon(s, icon, iconType, place(kToolbarIconSize), pressed);
    width += kToolbarIconSize;
  };
  auto textPart = [&] {
    if (text == nullptr) return;
    width += kItemMargin;
    const CGFloat w = TextWidth(text);
    DrawText(s, text, place(w), w);
    width += w;
  };
  auto menuPart = [&] {
    if (!hasMenu) return;
    width += kItemMargin;
    width += DrawArrows(s, text != nullptr, place(text != nullptr ? 5 : 7));
  };
  // Right-anchored items grow leftward, so the parts are laid down in reverse. This keeps icon,
  // text and arrows in the same left-to-right order either way.
  if (right) {
    menuPart();
    textPart();
    iconPart();
  } else {
    iconPart();
    textPart();
    menuPart();
  }
  if (text) CFRelease(text);
  (void)d;
}

// What the draw callback is told of an item.
ToolbarContentsInfo ContentsOf(const ToolbarItemInfo& item) {
  // Copies only the fields the host needs to draw a button or animated item itself.
  ToolbarContentsInfo contents{};
  contents.TEXT = item.TEXT;
  contents.ICON = item.ICON;
  contents.ICONTYPE = item.ICONTYPE;
  contents.MENU = item.MENU;
  return contents;
}

OSStatus Draw(ToolbarData* d, EventRef event) {
  CGContextRef context = DrawContext(event);
  if (context == nullptr) return noErr;
  CGRect b{};
  HIViewGetBounds(d->VIEW, &b);
  CGRect frame{};
  HIViewGetFrame(d->VIEW, &frame);
  const ToolbarImages& images = Images(d);
  // Items are laid out in the view's own height: a style's artwork may be
  // taller than a header toolbar, and is fitted to the view.
  DrawState s{context, b.size.height, HIViewIsActive(d->VIEW, nullptr) != 0,
              HasElement(d->OPTIONS, kToolbarOptionTransparentBackground)};
  // Tiles the background image across the full frame width at its own width, stretched to the view
  // height. A zero-width image skips this so the loop cannot spin.
  if (!s.transparent && ImageWidth(images.BACKGROUND) > 0)
    for (CGFloat x = 0; x < frame.size.width; x += ImageWidth(images.BACKGROUND))
      DrawImageIn(context, images.BACKGROUND, CGRect{{x, 0}, {ImageWidth(images.BACKGROUND), s.height}});

  const ControlPartCode hilite = GetControlHilite(d->VIEW);
  CGFloat leftCursor = 0, rightCursor = b.size.width;
  // Each draw renumbers INDEX to the item's position and recomputes BOUNDS, then stores both.
  // HitTest and Track rely on these values from the last draw.
  for (CFIndex i = 0; i < Count(d); ++i) {
    ToolbarItemInfo item = ItemAt(d, i);
    // Hidden items take no space and keep their old BOUNDS. HitTest skips them by HIDDEN.
    if (item.HIDDEN) continue;
    item.INDEX = SInt16(i + 1);
    const bool right = HasElement(item.OPTIONS, kToolbarItemAnchoredRight);
    const CGFloat cursor = right ? rightCursor : leftCursor;
    CGFloat width = kItemMargin;
    // The item's hit rectangle for a width w, running the full view height on the anchor side.
    auto boundsFor = [&](CGFloat w) {
      return right ? CGRect{{cursor - w - 2, 0}, {w + 3, s.height}} : CGRect{{cursor - 2, 0}, {w, s.height}};
    };
    // A button looks pressed while the mouse holds it down or while its pop-up window is shown.
    const bool pressed = hilite == item.INDEX || (item.WINDOW && IsValidWindowPtr(item.WINDOW) &&
                                                  IsWindowVisible(item.WINDOW));
    switch (item.KIND) {
      case kToolbarItemHIView:
        if (auto view = static_cast<ControlRef>(item.CONTEXT)) {
          CGRect vf{};
          HIViewGetFrame(view, &vf);
          // Places the embedded view after the cursor, or before it when right-anchored, centred
          // vertically. Its width then counts toward the item.
          vf.origin.x = right ? cursor - (6 - width) - vf.size.width : cursor + 6 - width;
          vf.origin.y = s.height / 2 - vf.size.height / 2;
          HIViewSetFrame(view, &vf);
          HIViewSetVisible(view, true);
          width += vf.size.width;
        }
        break;
      case kToolbarItemSlider: {
        CGContextSaveGState(context);
        if (s.transparent && !s.active) CGContextSetAlpha(context, 0.5);
        const CGFloat w = ImageWidth(images.SLIDER);
        DrawImageIn(context, images.SLIDER, CGRect{{right ? cursor - width - w : cursor + width, 0}, {w, s.height}});
        CGContextRestoreGState(context);
        width += w;
        break;
      }
      case kToolbarItemButton: {
        Boolean drawn = false;
        // The host's draw callback runs first. Only when it reports false does the built-in button
        // drawing run.
        if (d->CALLBACKS.DRAW) drawn = d->CALLBACKS.DRAW(item.REF, ContentsOf(item), boundsFor(width), context,
                                                         d->CALLBACKS.CONTEXT);
        if (!drawn) DrawButton(d, s, item, cursor, right, width, pressed);
        break;
      }
      case kToolbarItemAnimated:
        // An icon-sized place whose picture the host draws anew at each
        // firing of the item's timer (which marks the toolbar for redraw).
        width += kToolbarIconSize;
        if (d->CALLBACKS.DRAW) {
          CGContextSaveGState(context);
          d->CALLBACKS.DRAW(item.REF, ContentsOf(item), boundsFor(width), context, d->CALLBACKS.CONTEXT);
          CGContextRestoreGState(context);
        }
        break;
      default:
        break;
    }
    // Sliders get no separator after them. The toolbar option can hide all separators.
    if (item.KIND != kToolbarItemSlider && !HasElement(d->OPTIONS, kToolbarOptionHideSeparators)) {
      CGContextSaveGState(context);
      if (s.transparent && !s.active) CGContextSetAlpha(context, 0.5);
      DrawImageIn(context, images.SEPERATOR,
                  CGRect{{right ? cursor - width - kItemMargin : cursor + width + kItemMargin, 0},
                         {ImageWidth(images.SEPERATOR), s.height}});
      CGContextRestoreGState(context);
    }
    width += kItemMargin;
    item.BOUNDS = boundsFor(width);
    // Right-anchored items push rightCursor leftward, with 2 extra points between items. Left
    // items just advance leftCursor.
    if (right)
      rightCursor = cursor - width - 2;
    else
      leftCursor += width;
    // A pressed item gets a 10% black multiply wash over its bounds.
    if (pressed) {
      CGContextSaveGState(context);
      CGContextSetBlendMode(context, kCGBlendModeMultiply);
      CGContextSetRGBFillColor(context, 0, 0, 0, 0.1);
      CGContextFillRect(context, item.BOUNDS);
      CGContextRestoreGState(context);
    }
    StoreAt(d, i, item);
  }
  return noErr;
}

// --- Events --------------------------------------------------------------------------

ControlPartCode HitTest(ToolbarData* d, CGPoint where) {
  for (CFIndex i = 0; i < Count(d); ++i) {
    // The first visible item whose bounds contain the point wins.
    const ToolbarItemInfo item = ItemAt(d, i);
    if (item.HIDDEN || !RectContains(item.BOUNDS, where)) continue;
    // A menu with no items makes the spot inert, so no tracking starts.
    if (item.MENU && IsValidMenu(item.MENU) && CountMenuItems(item.MENU) == 0) return kControlNoPart;
    return item.INDEX;
  }
  return kControlNoPart;
}

OSStatus Track(ToolbarData* d, EventRef event) {
  ControlPartCode part = kControlNoPart;
  GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  CGPoint where{};
  GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
  const CFIndex i = FindPart(d, part);
  if (i < 0) return eventNotHandledErr;
  const ToolbarItemInfo item = ItemAt(d, i);
  // With nothing to show or send, tracking ends here and no hit follows.
  const bool tracked = item.MENU != nullptr || item.WINDOW != nullptr || item.COMMAND != 0;
  const OSStatus status = tracked ? eventNotHandledErr : noErr;
  // A slider with a split view drags it. The mouse point is converted to window coordinates first.
  if (item.KIND == kToolbarItemSlider && item.CONTEXT) {
    CGPoint inWindow = where;
    HIViewConvertPoint(&inWindow, d->VIEW, nullptr);
    SplitViewTrackSlider(inWindow, static_cast<ControlRef>(item.CONTEXT));
  } else if (item.WINDOW) {
    OpenPopup(d, item);
  } else if (item.MENU) {
    CGPoint corner = item.BOUNDS.origin;
    // By default the menu is raised by half its height, centring it on the item. The drop-down
    // option instead puts its corner just below the item's bottom-left, overriding that.
    if (HasElement(item.OPTIONS, kToolbarItemMenuCenter)) corner.y -= PlinthoraMenuHeight(item.MENU) / 2;
    if (HasElement(item.OPTIONS, kToolbarItemMenuDropDown))
      corner = CGPoint{item.BOUNDS.origin.x + 1, item.BOUNDS.origin.y + item.BOUNDS.size.height + 4};
    HIViewConvertPoint(&corner, d->VIEW, nullptr);
    const Point global = HIViewWindowPointToGlobal(d->VIEW, HIPointToQD(corner));
    const MenuItemIndex chosen = PopUpContextualMenu(item.MENU, global);
    // A dismissed menu returns 0, and the callback is not called.
    if (chosen != 0 && d->CALLBACKS.SELECTMENU)
      d->CALLBACKS.SELECTMENU(item.MENU, SInt16(chosen), d->CALLBACKS.CONTEXT);
  }
  if (!tracked) part = kControlNoPart;
  // Writes the part back, so a cleared part means the control manager sends no hit.
  SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
  return status;
}

OSStatus Hit(ToolbarData* d, EventRef event) {
  ControlPartCode part = kControlNoPart;
  GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  const CFIndex i = FindPart(d, part);
  if (i < 0) return eventNotHandledErr;
  const ToolbarItemInfo item = ItemAt(d, i);
  // The host callback runs first. A non-zero command is then also sent as a command event to the
  // toolbar's window.
  if (d->CALLBACKS.HITBUTTON) d->CALLBACKS.HITBUTTON(item.COMMAND, item.REF, d->CALLBACKS.CONTEXT);
  WindowRef window = HIViewGetWindow(d->VIEW);
  if (item.COMMAND != 0 && window) {
    EventRef command = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &command);
    HICommandExtended hc{};
    hc.attributes = kHICommandFromControl;
    hc.commandID = item.COMMAND;
    hc.source.control = d->VIEW;
    SetEventParameter(command, kEventParamDirectObject, typeHICommand, sizeof hc, &hc);
    SendEventToEventTarget(command, GetWindowEventTarget(window));
    ReleaseEvent(command);
  }
  return noErr;
}

void ReleaseAll(ToolbarData* d) {
  if (d->ITEMS == nullptr) return;
  // Releasing may dispose views; take the items out first.
  const CFIndex n = Count(d);
  std::vector<ToolbarItemInfo> items;
  for (CFIndex i = 0; i < n; ++i) items.push_back(ItemAt(d, i));
  CFArrayRemoveAllValues(d->ITEMS);
  for (auto& item : items) ReleaseItem(d, item);
}

void TearDown(ToolbarData* d) {
  ReleaseAll(d);
  if (d->ITEMS) CFRelease(d->ITEMS);
  d->ITEMS = nullptr;
  // Called after ReleaseAll has already closed an open pop-up. This clears any handler still set.
  ClosePopupHandler(d);
  d->WINDOWEVENTS = nullptr;
}

OSStatus InitialiseView(ToolbarData* d, EventHandlerCallRef call, EventRef event) {
  // The base class initialises first. Its failure is passed on without setting up the record.
  const OSStatus status = CallNextEventHandler(call, event);
  if (status != noErr) return status;
  d->STYLE = 1;
  d->ITEMS = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  Str255 name;
  // A known style name in the initialise event overrides the default first style. An unknown name
  // keeps it.
  if (GetStringParameter(event, kToolbarStyleParameterTag, name))
    if (const SInt16 style = StyleOfName(name)) d->STYLE = style;
  return noErr;
}

OSStatus ControlEvent(ToolbarData* d, EventRef event) {
  switch (GetEventKind(event)) {
    case kEventControlInitialize:
      // Attaching the record lets Data() find this toolbar through the view.
      AttachRecord(d->VIEW, kToolbarCreatorTag, d);
      return noErr;
    case kEventControlDraw:
      return Draw(d, event);
    case kEventControlHitTest:
      return HIViewAnswerHitTest(event, [d](CGPoint where) -> ControlPartCode { return HitTest(d, where); });
    case kEventControlTrack:
      return Track(d, event);
    case kEventControlHit:
      return Hit(d, event);
    case kEventControlHiliteChanged:
      Redraw(d);
      return noErr;
    case kEventControlActivate:
    case kEventControlDeactivate:
      Redraw(d);
      // Activation only redraws and answers not handled, so default processing still runs.
      return eventNotHandledErr;
  }
  return eventNotHandledErr;
}

// Finds the item and hands it to the change; stores it and redraws.
template <class F>
void Change(ControlRef view, ToolbarItemRef ref, F change) {
  ToolbarData* d = Data(view);
  if (d == nullptr) return;
  // An unknown ref changes nothing and causes no redraw.
  const CFIndex i = Find(d, ref);
  if (i < 0) return;
  ToolbarItemInfo item = ItemAt(d, i);
  change(item);
  StoreAt(d, i, item);
  Redraw(d);
}

// Makes a new item of the kind, hands it to the fill and appends it; 0 when
// the view is no toolbar.
template <class F>
ToolbarItemRef Add(ControlRef view, SInt16 kind, ToolbarItemOptions options, F fill) {
  ToolbarData* d = Data(view);
  if (d == nullptr) return 0;
  ToolbarItemInfo item = NewItem(d, kind, options);
  // fill runs before Append, so the item is complete when it is stored and drawn.
  fill(d, item);
  return Append(d, item);
}

// Puts the icon in the item's place, retained, releasing the one it had.
void ReplaceIcon(ToolbarItemInfo& item, void* icon, SInt16 iconType) {
  // The new icon is retained for the item, and the caller keeps its own reference.
  if (item.ICON) ReleaseMenuIcon(item.ICON, UInt8(item.ICONTYPE));
  RetainMenuIcon(icon, UInt8(iconType));
  item.ICON = icon;
  item.ICONTYPE = iconType;
}

}  // namespace

// ---------------------------------------------------------------------------

OSStatus RegisterToolbarViewClass() {
  // Images are loaded only once the class registers; a registration failure returns before
  // loading.
  const OSStatus status =
      RegisterViewClass(kToolbarClassID, HIViewClassHandler<ToolbarData, InitialiseView, TearDown, ControlEvent>,
                        kClassEvents.size(), kClassEvents.data());
  if (status != noErr) return status;
  const Str255 folder("Images/Toolbar Images");
  for (int i = 0; i < kToolbarStyleCount; ++i) {
    // Each style's file names are built from its name, for example "Slider (metal).png", all in
    // the toolbar images folder.
    const Str255 n = Str255(kStyleNames[i]) + ").png";
    gImages[i].SLIDER = LoadImage(Str255("Slider (") + n, folder);
    gImages[i].SEPERATOR = LoadImage(Str255("Seperator (") + n, folder);
    gImages[i].BACKGROUND = LoadImage(Str255("Background (") + n, folder);
  }
  return noErr;
}

ToolbarItemRef ToolbarAddButton(ControlRef inView, const Str255& inText, void* inIcon, SInt16 inIconType,
                                 void* inMenu, UInt32 inCommand, ToolbarItemOptions inOptions, void* inContext) {
  return Add(inView, kToolbarItemButton, inOptions, [&](ToolbarData*, ToolbarItemInfo& item) {
    item.TEXT = inText;
    item.ICON = inIcon;
    item.ICONTYPE = inIconType;
    if (inIcon) RetainMenuIcon(inIcon, UInt8(inIconType));
    // One argument carries a menu or a window: the window registry tells.
    if (IsValidWindowPtr(static_cast<WindowRef>(inMenu))) {
      item.WINDOW = static_cast<WindowRef>(inMenu);
    } else if (inMenu && IsValidMenu(static_cast<MenuRef>(inMenu))) {
      item.MENU = static_cast<MenuRef>(inMenu);
      RetainMenu(item.MENU);
    }
    item.COMMAND = inCommand;
    item.CONTEXT = inContext;
  });
}

ToolbarItemRef ToolbarAddSlider(ControlRef inView, ToolbarItemOptions inOptions, ControlRef inSplitView) {
  // The split view stored in CONTEXT is what Track drags.
  return Add(inView, kToolbarItemSlider, inOptions,
             [&](ToolbarData*, ToolbarItemInfo& item) { item.CONTEXT = inSplitView; });
}

ToolbarItemRef ToolbarAddView(ControlRef inView, ToolbarItemOptions inOptions, ControlRef inItemView) {
  return Add(inView, kToolbarItemHIView, inOptions, [&](ToolbarData* d, ToolbarItemInfo& item) {
    item.CONTEXT = inItemView;
    if (inItemView) {
      // The toolbar must accept subviews before the item's view can be added to it. Draw positions
      // that view on each pass.
      HIViewChangeFeatures(d->VIEW, kHIViewFeatureAllowsSubviews, 0);
      HIViewAddSubview(d->VIEW, inItemView);
      HIViewSetVisible(inItemView, true);
    }
  });
}

ToolbarItemRef ToolbarAddAnimated(ControlRef inView, ToolbarItemOptions inOptions, void* inData) {
  return Add(inView, kToolbarItemAnimated, inOptions, [&](ToolbarData* d, ToolbarItemInfo& item) {
    item.CONTEXT = inData;
    // Fires at once and then 30 times a second, marking the toolbar for redraw. ReleaseItem
    // removes the timer.
    Err = InstallEventLoopTimer(GetCurrentEventLoop(), 0, 1.0 / 30, AnimationTimer, d->VIEW, &item.TIMER);
  });
}

void ToolbarChangeItem(ControlRef inView, ToolbarItemRef inRef, const Str255& inText, void* inIcon,
                       SInt16 inIconType) {
  // The text is always replaced, but a null icon keeps the current one.
  Change(inView, inRef, [&](ToolbarItemInfo& item) {
    item.TEXT = inText;
    if (inIcon) ReplaceIcon(item, inIcon, inIconType);
  });
}

void ToolbarSetItemText(ControlRef inView, ToolbarItemRef inRef, const Str255& inText) {
  Change(inView, inRef, [&](ToolbarItemInfo& item) { item.TEXT = inText; });
}

Str255 ToolbarGetItemText(ControlRef inView, ToolbarItemRef inRef) {
  ToolbarData* d = Data(inView);
  if (d == nullptr) return Str255();
  const CFIndex i = Find(d, inRef);
  // An unknown view or ref gives an empty string.
  return i < 0 ? Str255() : ItemAt(d, i).TEXT;
}

void ToolbarSetItemIcon(ControlRef inView, ToolbarItemRef inRef, void* inIcon, SInt16 inIconType) {
  // A null icon is ignored, so this cannot clear an icon.
  if (inIcon == nullptr) return;
  Change(inView, inRef, [&](ToolbarItemInfo& item) { ReplaceIcon(item, inIcon, inIconType); });
}

void ToolbarSetItemMenu(ControlRef inView, ToolbarItemRef inRef, MenuRef inMenu) {
  Change(inView, inRef, [&](ToolbarItemInfo& item) {
    // Retaining before releasing keeps the menu alive when the same menu is set again. Passing
    // nullptr removes the menu.
    if (inMenu) RetainMenu(inMenu);
    if (item.MENU) ReleaseMenu(item.MENU);
    item.MENU = inMenu;
  });
}

MenuRef ToolbarGetItemMenu(ControlRef inView, ToolbarItemRef inRef) {
  ToolbarData* d = Data(inView);
  if (d == nullptr) return nullptr;
  const CFIndex i = Find(d, inRef);
  return i < 0 ? nullptr : ItemAt(d, i).MENU;
}

void ToolbarSetItemHidden(ControlRef inView, ToolbarItemRef inRef, Boolean inHidden) {
  Change(inView, inRef, [&](ToolbarItemInfo& item) {
    item.HIDDEN = inHidden;
    // A hidden view item takes its view out of sight too.
    if (item.KIND == kToolbarItemHIView && item.CONTEXT && inHidden)
      HIViewSetVisible(static_cast<ControlRef>(item.CONTEXT), false);
  });
}

void ToolbarRemoveItem(ControlRef inView, ToolbarItemRef inRef) {
  ToolbarData* d = Data(inView);
  if (d == nullptr) return;
  const CFIndex i = Find(d, inRef);
  if (i < 0) return;
  ToolbarItemInfo item = ItemAt(d, i);
  // The item is taken out of the array before release, so its resources are freed only once it is
  // no longer listed.
  CFArrayRemoveValueAtIndex(d->ITEMS, i);
  // Later items keep their part codes current until the next draw.
  for (CFIndex k = i; k < Count(d); ++k) {
    ToolbarItemInfo later = ItemAt(d, k);
    later.INDEX = SInt16(k + 1);
    StoreAt(d, k, later);
  }
  ReleaseItem(d, item);
  Redraw(d);
}

void ToolbarRemoveAll(ControlRef inView) {
  ToolbarData* d = Data(inView);
  if (d == nullptr) return;
  ReleaseAll(d);
  // After everything is gone, refs restart at 1.
  d->COUNT = 0;
  Redraw(d);
}

void ToolbarSetOptions(ControlRef inView, ToolbarOptions inOptions) {
  // Options are only stored; they take effect at the next redraw.
  if (ToolbarData* d = Data(inView)) d->OPTIONS = inOptions;
}

void ToolbarSetStyle(ControlRef inView, const Str63& inStyle) {
  ToolbarData* d = Data(inView);
  if (d == nullptr) return;
  // An unknown style name keeps the current style, yet still redraws.
  if (const SInt16 style = StyleOfName(inStyle)) d->STYLE = style;
  Redraw(d);
}

void ToolbarSetCallbacks(ControlRef inView, const ToolbarCallbacks& inCallbacks, void* inContext) {
  ToolbarData* d = Data(inView);
  if (d == nullptr) return;
  d->CALLBACKS = inCallbacks;
  // The separate context replaces whatever context came inside inCallbacks.
  d->CALLBACKS.CONTEXT = inContext;
}
