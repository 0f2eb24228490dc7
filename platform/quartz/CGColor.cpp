// Colour spaces and colours.
#include <algorithm>
#include <cmath>

#include "CFString.h"
#include "QuartzInternal.h"

namespace {

// Each public function below goes through the Space or Color cast and returns its empty value (0,
// null or the unknown model) when the cast yields null.
CFTypeID ColorSpaceType() { return CFRuntimeTypeIDNamed<"CGColorSpace">(); }

CFTypeID ColorType() { return CFRuntimeTypeIDNamed<"CGColor">(); }

CGColorSpace* Space(CGColorSpaceRef s) { return CFCast<CGColorSpace>(s, ColorSpaceType()); }
CGColor* Color(CGColorRef c) { return CFCast<CGColor>(c, ColorType()); }

// NaN becomes 0 and every other value is pinned to 0...1, so 1.3 gives 1 and -0.2 gives 0; stored
// colour components never leave that range.
double Clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

}  // namespace

const CFStringRef kCGColorSpaceGenericRGB = CFStringMakeConstantUTF8("kCGColorSpaceGenericRGB");
const CFStringRef kCGColorSpaceGenericGray = CFStringMakeConstantUTF8("kCGColorSpaceGenericGray");
const CFStringRef kCGColorSpaceSRGB = CFStringMakeConstantUTF8("kCGColorSpaceSRGB");

CGColorSpace::CGColorSpace(CGColorSpaceModel m) : __CFRuntimeBase(ColorSpaceType()), model(m) {}

CGColor::CGColor() : __CFRuntimeBase(ColorType()) {}
// Drops the reference CGColorCreate took on the space.
CGColor::~CGColor() { CGColorSpaceRelease(space); }

bool CGColor::Equal(const __CFRuntimeBase* other) const {
  auto* o = static_cast<const CGColor*>(other);
  // Colours match only when both spaces have the same model and every component, alpha included,
  // is exactly equal; two distinct RGB space objects still compare equal.
  return CGColorSpaceGetModel(space) == CGColorSpaceGetModel(o->space) && components == o->components;
}

CFTypeID CGColorSpaceGetTypeID() { return ColorSpaceType(); }
CFTypeID CGColorGetTypeID() { return ColorType(); }

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return new CGColorSpace(kCGColorSpaceModelRGB); }
CGColorSpaceRef CGColorSpaceCreateDeviceGray() { return new CGColorSpace(kCGColorSpaceModelMonochrome); }

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
  if (name == nullptr) return nullptr;
  // Generic RGB and sRGB both give the same device RGB space; names not listed here yield null.
  if (CFEqual(name, kCGColorSpaceGenericRGB) || CFEqual(name, kCGColorSpaceSRGB)) return CGColorSpaceCreateDeviceRGB();
  if (CFEqual(name, kCGColorSpaceGenericGray)) return CGColorSpaceCreateDeviceGray();
  return nullptr;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) { return QuartzRetain(space, Space); }
void CGColorSpaceRelease(CGColorSpaceRef space) { QuartzRelease(space, Space); }

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) {
  auto* s = Space(space);
  return s != nullptr ? s->Components() : 0;
}

CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space) {
  auto* s = Space(space);
  return s != nullptr ? s->model : kCGColorSpaceModelUnknown;
}

CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat components[]) {
  auto* s = Space(space);
  if (s == nullptr || components == nullptr) return nullptr;
  auto* c = new CGColor;
  c->space = CGColorSpaceRetain(space);
  // Copies one value more than the space's component count, the trailing one being alpha, so the
  // caller's array must hold the colour components plus alpha; each value is clamped.
  for (size_t i = 0; i <= s->Components(); ++i) c->components.push_back(Clamp01(components[i]));
  return c;
}

CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  const CGFloat parts[4] = {red, green, blue, alpha};
  CGColorRef c = CGColorCreate(space, parts);
  // CGColorCreate took its own reference on the space, so this one can be dropped.
  CGColorSpaceRelease(space);
  return c;
}

CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceGray();
  const CGFloat parts[2] = {gray, alpha};
  CGColorRef c = CGColorCreate(space, parts);
  CGColorSpaceRelease(space);
  return c;
}

CGColorRef CGColorCreateCopy(CGColorRef color) {
  auto* c = Color(color);
  return c != nullptr ? CGColorCreate(c->space, c->components.data()) : nullptr;
}

CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha) {
  auto* c = Color(color);
  if (c == nullptr) return nullptr;
  std::vector<CGFloat> parts = c->components;
  // Alpha is the last component; the new value is clamped by CGColorCreate like the rest.
  parts.back() = alpha;
  return CGColorCreate(c->space, parts.data());
}

CGColorRef CGColorRetain(CGColorRef color) { return QuartzRetain(color, Color); }
void CGColorRelease(CGColorRef color) { QuartzRelease(color, Color); }

Boolean CGColorEqualToColor(CGColorRef color1, CGColorRef color2) {
  // Identical references, two nulls included, are equal before the type checks run.
  if (color1 == color2) return true;
  if (Color(color1) == nullptr || Color(color2) == nullptr) return false;
  return CFEqual(color1, color2);
}

size_t CGColorGetNumberOfComponents(CGColorRef color) {
  auto* c = Color(color);
  return c != nullptr ? c->components.size() : 0;
}

const CGFloat* CGColorGetComponents(CGColorRef color) {
  auto* c = Color(color);
  return c != nullptr ? c->components.data() : nullptr;
}

CGFloat CGColorGetAlpha(CGColorRef color) {
  auto* c = Color(color);
  // The last component is alpha; a reference that is not a colour gives 0.
  return c != nullptr ? c->components.back() : 0;
}

CGColorSpaceRef CGColorGetColorSpace(CGColorRef color) {
  auto* c = Color(color);
  return c != nullptr ? c->space : nullptr;
}

QuartzRGBA QuartzColorToRGBA(CGColorRef color) {
  auto* c = Color(color);
  if (c == nullptr) return QuartzRGBA{0, 0, 0, 0};
  const auto& p = c->components;
  // Four components are read as RGBA; anything else as gray plus alpha, so gray 0.5 with alpha 1
  // becomes {0.5, 0.5, 0.5, 1}.
  if (p.size() == 4) return QuartzRGBA{p[0], p[1], p[2], p[3]};
  return QuartzRGBA{p[0], p[0], p[0], p[1]};
}
