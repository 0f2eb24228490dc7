/*
 * Draws a three-part result stepper (a left arrow, a centre showing the current 1-based result
 * number, and a right arrow) and lets the user step through an array whose values are read as
 * CFRange. SetResults hands over the array, and SetRange sets the current number and the count
 * separately. DrawControl lays out the three rects that HitTestControl later tests, so hit testing
 * follows the last draw. ControlHit wraps the current number and sends a previous or next command
 * to the active non-floating window, which can read the new position through GetActiveItem and
 * GetActiveRange. Release frees the images that AllocateResources loaded, and the results.
 */
#include "THIQueryViewUnit.h"

#include <string>

#include "CGContext.h"
#include "HITheme.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"

namespace {

// Releases the four images of a set, then value-initializes the struct so no stale pointer is left
// in it.
void ReleaseImages(HIControlImageInfo& info) {
  CGImageRelease(info.normal);
  CGImageRelease(info.selected);
  CGImageRelease(info.hover);
  CGImageRelease(info.unused);
  info = HIControlImageInfo{};
}

// Half-open test: a point on the right or bottom edge is outside, so two touching rects never both
// claim it.
bool Contains(CGRect r, CGPoint p) {
  return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
         p.y < r.origin.y + r.size.height;
}

void SendToFrontWindow(UInt32 command) {
  if (WindowRef window = ActiveNonFloatingWindow()) SendHICommand(GetWindowEventTarget(window), command);
}

}  // namespace

THIQueryView::THIQueryView() { SetClassString("THIQueryView"); }

THIView* HIQueryViewConstruct() { return new THIQueryView; }

void THIQueryView::AllocateResources() {
  const char* folder = "Images/query view";
  RightImages.normal = THIViewLoadImage("right.png", folder);
  RightImages.selected = THIViewLoadImage("right_selected.png", folder);
  RightImages.hover = THIViewLoadImage("right_hover.png", folder);
  LeftImages.normal = THIViewLoadImage("left.png", folder);
  LeftImages.selected = THIViewLoadImage("left_selected.png", folder);
  LeftImages.hover = THIViewLoadImage("left_hover.png", folder);
  CenterImages.normal = THIViewLoadImage("center.png", folder);
}

void THIQueryView::Clear() {
  if (Results != nullptr) CFRelease(Results);
  Results = nullptr;
  // With Count 0 the next draw dims the control and shows no number, and hit tests return no part.
  Current = 0;
  Count = 0;
  HIViewSetNeedsDisplay(View, true);
}

SInt16 THIQueryView::GetActiveItem() { return SInt16(Current); }

CFRange THIQueryView::GetActiveRange() {
  // The results and the range are set apart, so the index is checked.
  if (Results == nullptr || Current < 1 || Current > CFArrayGetCount(Results)) return CFRangeMake(0, 0);
  // Current is 1-based: Current 2 reads the array's value at index 1 as a CFRange.
  auto* range = static_cast<const CFRange*>(CFArrayGetValueAtIndex(Results, Current - 1));
  return range != nullptr ? *range : CFRangeMake(0, 0);
}

void THIQueryView::SetResults(CFArrayRef results) {
  // Takes over the caller's reference; passing the array already held releases nothing, so it
  // stays held once.
  if (Results != nullptr && Results != results) CFRelease(Results);
  Results = results;
}

void THIQueryView::SetRange(SInt16 current, SInt16 count) {
  // Results is left alone, so Count may differ from the array's size; GetActiveRange checks
  // Current against the array itself.
  Current = current;
  Count = count;
  HIViewSetNeedsDisplay(View, true);
}

void THIQueryView::DrawControl(CGRect bounds, CGContextRef context) {
  if (Results == nullptr || Count == 0) CGContextSetAlpha(context, 0.6);
  bool pressed = DrawState == kTHIViewDrawStatePressed;
  // The selected image is used only while pressed on that part and only when it was loaded;
  // otherwise the normal image is used.
  CGImageRef left = pressed && HitPart == kQueryViewPartLeft && LeftImages.selected ? LeftImages.selected
                                                                                     : LeftImages.normal;
  CGImageRef right = pressed && HitPart == kQueryViewPartRight && RightImages.selected ? RightImages.selected
                                                                                        : RightImages.normal;
  CGFloat top = bounds.origin.y;
  // The rects are kept in members because HitTestControl tests against them, not against the
  // bounds it is given.
  LeftRect = CGRect{{bounds.origin.x, top}, {CGFloat(CGImageGetWidth(left)), CGFloat(CGImageGetHeight(left))}};
  CGFloat rightWidth = CGImageGetWidth(right);
  RightRect = CGRect{{bounds.origin.x + bounds.size.width - rightWidth, top},
                     {rightWidth, CGFloat(CGImageGetHeight(right))}};
  CGFloat centerX = LeftRect.origin.x + LeftRect.size.width;
  CGFloat centerWidth = RightRect.origin.x - centerX;
  // Example: bounds at x 0 and 100 wide with 16-wide arrows give a centre at 16 that is 68 wide;
  // arrows wider than the bounds clamp it to 0.
  if (centerWidth < 0) centerWidth = 0;
  CenterRect = CGRect{{centerX, top}, {centerWidth, bounds.size.height}};
  THIViewDrawImage(context, LeftRect, left);
  THIViewDrawImage(context, RightRect, right);
  THIViewDrawImage(context, CenterRect, CenterImages.normal);
  if (Count != 0) {
    CFStringRef text = CFStringCreateWithCString(nullptr, std::to_string(Current).c_str(), kCFStringEncodingUTF8);
    HIThemeTextInfo info = HIThemeOneLineTextInfo(kThemeSmallSystemFont, kHIThemeTextHorizontalFlushCenter);
    CGContextSetRGBFillColor(context, 0, 0, 0, 1);
    HIThemeDrawTextBox(text, &CenterRect, &info, context, kHIThemeOrientationNormal);
    CFRelease(text);
  }
}

SInt16 THIQueryView::HitTestControl(CGRect bounds, CGPoint point) {
  HitPoint = point;
  if (Count == 0) return 0;
  SInt16 part = 0;
  // Left and right are tested after the centre, so they win where they overlap it.
  if (Contains(CenterRect, point)) part = kQueryViewPartCenter;
  if (Contains(LeftRect, point)) part = kQueryViewPartLeft;
  if (Contains(RightRect, point)) part = kQueryViewPartRight;
  return part;
}

// The left arrow steps back and the right arrow forward, wrapping at both
// ends; the number in the middle is no button.
void THIQueryView::ControlHit(SInt16 part) {
  if (Count <= 0) return;
  if (part == kQueryViewPartLeft) {
    // Example with Count 3: stepping back from 1 gives 0, which wraps to 3; stepping forward from
    // 3 gives 4, which wraps to 1. The command is sent after the change, so the window sees the
    // new Current.
    if (--Current < 1) Current = Count;
    SendToFrontWindow(kQueryViewPreviousCommand);
  } else if (part == kQueryViewPartRight) {
    if (++Current > Count) Current = 1;
    SendToFrontWindow(kQueryViewNextCommand);
  }
}

void THIQueryView::Release() {
  ReleaseImages(RightImages);
  ReleaseImages(CenterImages);
  ReleaseImages(LeftImages);
  if (Results != nullptr) CFRelease(Results);
  Results = nullptr;
  THIView::Release();
}
