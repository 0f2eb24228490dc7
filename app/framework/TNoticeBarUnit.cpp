#include "TNoticeBarUnit.h"

#include "CarbonEvents.h"
#include "Folders.h"
#include "Icons.h"
#include "plinthora/Plinthora.h"

namespace {

// The bar and the toolbar in it that holds the message and the hide button.
constexpr HIViewID kBarID{'NOTE', 128};
constexpr HIViewID kStripID{'NOTE', 129};
constexpr OSType kCloseIconType = 'XBUT';  // the system creator's close button

HIViewRef FindChild(HIViewRef parent, HIViewID id) {
  for (HIViewRef child = parent != nullptr ? HIViewGetFirstSubview(parent) : nullptr; child != nullptr;
       child = HIViewGetNextView(child)) {
    HIViewID found{};
    if (HIViewGetID(child, &found) == noErr && found.signature == id.signature && found.id == id.id) return child;
  }
  return nullptr;
}

// Bars are found by the view they stand above: each holds that view.
enum : OSType { kBarCreator = 'NOTE', kBarViewTag = 'view' };

HIViewRef BarAbove(HIViewRef view) {
  HIViewRef parent = view != nullptr ? HIViewGetSuperview(view) : nullptr;
  for (HIViewRef child = parent != nullptr ? HIViewGetFirstSubview(parent) : nullptr; child != nullptr;
       child = HIViewGetNextView(child)) {
    HIViewID id{};
    if (HIViewGetID(child, &id) != noErr || id.signature != kBarID.signature || id.id != kBarID.id) continue;
    HIViewRef below = nullptr;
    if (GetControlProperty(child, kBarCreator, kBarViewTag, sizeof below, nullptr, &below) == noErr && below == view)
      return child;
  }
  return nullptr;
}

// A pale yellow strip with a line below it, as a notice that needs no answer.
OSStatus DrawBar(EventHandlerCallRef, EventRef event, void*) {
  CGContextRef context = nullptr;
  GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr, &context);
  HIViewRef bar = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof bar, nullptr, &bar);
  if (context == nullptr || bar == nullptr) return noErr;
  HIRect bounds{};
  HIViewGetBounds(bar, &bounds);
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, 1.0, 0.97, 0.8, 1);
  CGContextFillRect(context, bounds);
  CGContextSetRGBFillColor(context, 0.8, 0.72, 0.45, 1);
  CGContextFillRect(context, CGRect{{bounds.origin.x, bounds.origin.y + bounds.size.height - 1}, {bounds.size.width, 1}});
  CGContextRestoreGState(context);
  return noErr;
}

// The hide button: the bar goes (it is only hidden here, inside the
// toolbar's own click, and made again never; a later notice shows it again).
void HitStrip(UInt32 command, ToolbarItemRef, void* context) {
  if (command == kNoticeBarHideCommand) HideNoticeBar(static_cast<HIViewRef>(context));
}

IconRef SystemIcon(OSType type) {
  IconRef icon = nullptr;
  return GetIconRef(kOnSystemDisk, kSystemIconsCreator, type, &icon) == noErr ? icon : nullptr;
}

HIViewRef MakeBar(HIViewRef view, const CGRect& frame) {
  static bool registered = false;
  if (!registered) {
    RegisterToolbarViewClass();  // once; the program has it registered already
    registered = true;
  }
  HIViewRef bar = nullptr;
  if (HIViewCreate(&frame, &bar) != noErr || bar == nullptr) return nullptr;
  HIViewSetVisible(bar, false);  // shown once the view below has made room
  EventRef init = nullptr;
  CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectInitialize, 0, 0, &init);
  const CGRect stripFrame{{0, 0}, frame.size};
  SetEventParameter(init, kEventParamBounds, typeHIRect, sizeof stripFrame, &stripFrame);
  HIObjectRef object = nullptr;
  const OSStatus made = HIObjectCreate(kToolbarClassID, init, &object);
  ReleaseEvent(init);
  if (made != noErr || object == nullptr) {
    DisposeControl(bar);
    return nullptr;
  }
  auto strip = reinterpret_cast<HIViewRef>(object);
  HIViewSetID(bar, kBarID);
  HIViewSetID(strip, kStripID);
  SetControlProperty(bar, kBarCreator, kBarViewTag, sizeof view, &view);
  static const EventTypeSpec kDraw[] = {{kEventClassControl, kEventControlDraw}};
  InstallEventHandler(GetControlEventTarget(bar), DrawBar, 1, kDraw, nullptr, nullptr);
  HIViewAddSubview(HIViewGetSuperview(view), bar);
  HIViewAddSubview(bar, strip);
  HIViewSetFrame(strip, &stripFrame);
  // The bar keeps to the top of the text and to its width as the window changes.
  HILayoutInfo layout{};
  layout.version = kHILayoutInfoVersionZero;
  layout.binding.top = HISideBinding{nullptr, kHILayoutBindTop, 0};
  layout.binding.left = HISideBinding{nullptr, kHILayoutBindLeft, 0};
  layout.binding.right = HISideBinding{nullptr, kHILayoutBindRight, 0};
  HIViewSetLayoutInfo(bar, &layout);
  HIViewSetLayoutInfo(strip, &layout);
  HIViewSetVisible(strip, true);
  ToolbarSetOptions(strip, ToolbarOption(kToolbarOptionHideSeparators) |
                               ToolbarOption(kToolbarOptionTransparentBackground));
  ToolbarCallbacks callbacks{};
  callbacks.HITBUTTON = HitStrip;
  ToolbarSetCallbacks(strip, callbacks, view);
  IconRef note = SystemIcon(kAlertNoteIcon);
  IconRef close = SystemIcon(kCloseIconType);
  ToolbarAddButton(strip, Str255(), note, kMenuIconRefType, nullptr, 0, kToolbarItemDefaultOptions, nullptr);
  ToolbarAddButton(strip, close != nullptr ? Str255() : Str255("Hide"), close, kMenuIconRefType, nullptr,
                   kNoticeBarHideCommand, ToolbarOption(kToolbarItemAnchoredRight), nullptr);
  // The toolbar holds its own references.
  if (note != nullptr) ReleaseIconRef(note);
  if (close != nullptr) ReleaseIconRef(close);
  return bar;
}

// Moves the view's top by dy, its bottom staying where it is.
void MoveTop(HIViewRef view, CGFloat dy) {
  HIRect frame{};
  HIViewGetFrame(view, &frame);
  frame.origin.y += dy;
  frame.size.height -= dy;
  HIViewSetFrame(view, &frame);
}

}  // namespace

HIViewRef NoticeBarOf(HIViewRef view) {
  HIViewRef bar = BarAbove(view);
  return bar != nullptr && HIViewIsLatentlyVisible(bar) ? bar : nullptr;
}

Boolean ShowNoticeBar(HIViewRef view, const Str255& message) {
  if (view == nullptr || HIViewGetSuperview(view) == nullptr) return false;
  HIViewRef bar = BarAbove(view);
  if (bar == nullptr) {
    HIRect frame{};
    HIViewGetFrame(view, &frame);
    bar = MakeBar(view, CGRect{frame.origin, {frame.size.width, kNoticeBarHeight}});
    if (bar == nullptr) return false;
  }
  HIViewRef strip = FindChild(bar, kStripID);
  // The message is the first item: the sign and the text.
  if (strip != nullptr) ToolbarSetItemText(strip, 1, message);
  if (!HIViewIsLatentlyVisible(bar)) {
    HIRect frame{};
    HIViewGetFrame(view, &frame);
    const HIRect place{frame.origin, {frame.size.width, kNoticeBarHeight}};
    HIViewSetFrame(bar, &place);
    MoveTop(view, kNoticeBarHeight);
    HIViewSetVisible(bar, true);
  }
  HIViewSetNeedsDisplay(bar, true);
  return true;
}

void HideNoticeBar(HIViewRef view) {
  HIViewRef bar = BarAbove(view);
  if (bar == nullptr || !HIViewIsLatentlyVisible(bar)) return;
  HIViewSetVisible(bar, false);
  MoveTop(view, -kNoticeBarHeight);
  HIViewSetNeedsDisplay(view, true);
}

Str255 NoticeBarMessage(HIViewRef view) {
  HIViewRef bar = NoticeBarOf(view);
  HIViewRef strip = bar != nullptr ? FindChild(bar, kStripID) : nullptr;
  return strip != nullptr ? ToolbarGetItemText(strip, 1) : Str255();
}
