// Data providers and images. Every image keeps its picture as a cairo ARGB32
// surface (premultiplied), whatever layout it was made from.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files.h"
#include "QuartzInternal.h"

namespace {

CFTypeID ProviderType() { return CFRuntimeTypeIDNamed<"CGDataProvider">(); }

CFTypeID ImageType() { return CFRuntimeTypeIDNamed<"CGImage">(); }

CGDataProvider* Provider(CGDataProviderRef p) { return CFCast<CGDataProvider>(p, ProviderType()); }

// Images larger than this on a side are refused: cairo cannot hold them.
constexpr size_t kMaxSide = 32767;

// Rounds to nearest: for example, Premultiply(200, 128) = (25600 + 127) / 255 = 100.
inline uint8_t Premultiply(uint8_t c, uint8_t a) { return uint8_t((c * a + 127) / 255); }
// Inverts Premultiply with rounding, clamping to 255 when colour exceeds alpha. For example,
// Unpremultiply(100, 128) = (25500 + 64) / 128 = 199. A zero alpha gives black, since no colour
// can be recovered.
inline uint8_t Unpremultiply(uint8_t c, uint8_t a) {
  if (a == 0) return 0;
  unsigned v = (c * 255u + a / 2) / a;
  return uint8_t(v > 255 ? 255 : v);
}

bool AlphaIsFirst(CGImageAlphaInfo a) {
  return a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaFirst || a == kCGImageAlphaNoneSkipFirst;
}
bool AlphaIsStraight(CGImageAlphaInfo a) { return a == kCGImageAlphaFirst || a == kCGImageAlphaLast; }
bool AlphaIsSkipped(CGImageAlphaInfo a) {
  return a == kCGImageAlphaNone || a == kCGImageAlphaNoneSkipFirst || a == kCGImageAlphaNoneSkipLast;
}

// Cairo PNG read callback over a byte range; closure is a (next byte, bytes left) pair that
// advances with each read. A request longer than what is left fails the whole decode rather than
// reading past the end.
cairo_status_t ReadFromMemory(void* closure, unsigned char* data, unsigned int length) {
  auto* cursor = static_cast<std::pair<const UInt8*, size_t>*>(closure);
  if (cursor->second < length) return CAIRO_STATUS_READ_ERROR;
  memcpy(data, cursor->first, length);
  cursor->first += length;
  cursor->second -= length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Source bytes per pixel for each layout kind. kGray8 and kAlpha8 both fall to the default of one
// byte.
size_t QuartzPixelLayout::BytesPerPixel() const {
  switch (kind) {
    case kRGB32: return 4;
    case kRGB24: return 3;
    case kGrayAlpha16: return 2;
    default: return 1;
  }
}

// Maps a CoreGraphics pixel description onto one of the supported layouts, or returns false and
// leaves *out untouched. Only 8-bit integer components are accepted. The byte order is kept only
// as a little-endian flag, which the row converters consult for kRGB32 alone.
bool QuartzPixelLayoutFor(size_t bitsPerComponent, size_t bitsPerPixel, size_t spaceComponents,
                          CGBitmapInfo info, QuartzPixelLayout* out) {
  if (bitsPerComponent != 8 || (info & kCGBitmapFloatComponents) != 0) return false;
  QuartzPixelLayout l;
  l.alpha = info & kCGBitmapAlphaInfoMask;
  const CGBitmapInfo order = info & kCGBitmapByteOrderMask;
  if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big && order != kCGBitmapByteOrder32Little)
    return false;
  l.little = order == kCGBitmapByteOrder32Little;
  // kCGImageAlphaOnly is the highest alpha value accepted, so anything above it is refused here.
  if (l.alpha > kCGImageAlphaOnly) return false;
  if (l.alpha == kCGImageAlphaOnly) {
    if (bitsPerPixel != 8) return false;
    l.kind = QuartzPixelLayout::kAlpha8;
  } else if (spaceComponents == 3 && bitsPerPixel == 32 && l.alpha != kCGImageAlphaNone) {
    l.kind = QuartzPixelLayout::kRGB32;
  } else if (spaceComponents == 3 && bitsPerPixel == 24 && l.alpha == kCGImageAlphaNone) {
    l.kind = QuartzPixelLayout::kRGB24;
  } else if (spaceComponents == 1 && bitsPerPixel == 8 && l.alpha == kCGImageAlphaNone) {
    l.kind = QuartzPixelLayout::kGray8;
  } else if (spaceComponents == 1 && bitsPerPixel == 16 && !AlphaIsSkipped(l.alpha)) {
    l.kind = QuartzPixelLayout::kGrayAlpha16;
  } else {
    return false;
  }
  *out = l;
  return true;
}

// Converts width source pixels in layout l into cairo's premultiplied ARGB32 words, one uint32_t
// per pixel. s must hold width * l.BytesPerPixel() bytes.
void QuartzImportRow(const QuartzPixelLayout& l, const UInt8* s, uint32_t* d, size_t width) {
  const bool straight = AlphaIsStraight(l.alpha), skip = AlphaIsSkipped(l.alpha);
  for (size_t x = 0; x < width; ++x) {
    uint8_t r, g, b, a;
    switch (l.kind) {
      case QuartzPixelLayout::kRGB32: {
        uint8_t p[4] = {s[0], s[1], s[2], s[3]};
        // A little-endian 32-bit word stores its bytes reversed, so both pairs are swapped to
        // recover big-endian order first.
        if (l.little) std::swap(p[0], p[3]), std::swap(p[1], p[2]);
        if (AlphaIsFirst(l.alpha)) a = p[0], r = p[1], g = p[2], b = p[3];
        else r = p[0], g = p[1], b = p[2], a = p[3];
        s += 4;
        break;
      }
      case QuartzPixelLayout::kRGB24: r = s[0], g = s[1], b = s[2], a = 255, s += 3; break;
      case QuartzPixelLayout::kGray8: r = g = b = s[0], a = 255, s += 1; break;
      case QuartzPixelLayout::kGrayAlpha16:
        if (AlphaIsFirst(l.alpha)) a = s[0], r = g = b = s[1];
        else r = g = b = s[0], a = s[1];
        s += 2;
        break;
      // kAlpha8: colour is zero and only coverage is kept.
      default: r = g = b = 0, a = s[0], s += 1; break;
    }
    // Skipped or absent alpha bytes are ignored and the pixel is treated as opaque.
    if (skip) a = 255;
    if (straight) r = Premultiply(r, a), g = Premultiply(g, a), b = Premultiply(b, a);
    // Premultiplied input may claim colour above its alpha; cairo needs it not to.
    if (r > a) r = a;
    if (g > a) g = a;
    if (b > a) b = a;
    // Packed as a native word, which is what cairo's ARGB32 format expects.
    d[x] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  }
}

// Inverse of QuartzImportRow: writes width pixels of layout l from premultiplied ARGB32 words into
// d.
void QuartzExportRow(const QuartzPixelLayout& l, const uint32_t* src, UInt8* d, size_t width) {
  const bool straight = AlphaIsStraight(l.alpha), skip = AlphaIsSkipped(l.alpha);
  for (size_t x = 0; x < width; ++x) {
    const uint32_t w = src[x];
    uint8_t a = w >> 24, r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
    // Layouts that have no alpha channel, or straight alpha, need un-premultiplied colour.
    // Premultiplied kRGB32 and kGrayAlpha16 keep the stored values as they are.
    if (straight || skip || l.kind == QuartzPixelLayout::kGray8 || l.kind == QuartzPixelLayout::kRGB24)
      r = Unpremultiply(r, a), g = Unpremultiply(g, a), b = Unpremultiply(b, a);
    if (skip) a = 255;
    switch (l.kind) {
      case QuartzPixelLayout::kRGB32: {
        uint8_t p[4];
        if (AlphaIsFirst(l.alpha)) p[0] = a, p[1] = r, p[2] = g, p[3] = b;
        else p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        if (l.little) std::swap(p[0], p[3]), std::swap(p[1], p[2]);
        memcpy(d, p, 4);
        d += 4;
        break;
      }
      case QuartzPixelLayout::kRGB24: d[0] = r, d[1] = g, d[2] = b, d += 3; break;
      // Luma weights sum to 256, so white maps to (255 * 256) >> 8 = 255.
      case QuartzPixelLayout::kGray8: *d++ = uint8_t((r * 77 + g * 150 + b * 29) >> 8); break;
      case QuartzPixelLayout::kGrayAlpha16: {
        uint8_t y = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
        if (AlphaIsFirst(l.alpha)) d[0] = a, d[1] = y;
        else d[0] = y, d[1] = a;
        d += 2;
        break;
      }
      default: *d++ = a; break;
    }
  }
}

// ---------------------------------------------------------------------------
// Data providers

CGDataProvider::CGDataProvider() : __CFRuntimeBase(ProviderType()) {}
// releaseData is set only by CGDataProviderCreateWithData, and data only by
// CGDataProviderCreateWithCFData. Each is released exactly as it was handed in.
CGDataProvider::~CGDataProvider() {
  if (releaseData != nullptr) releaseData(info, bytes, length);
  if (data != nullptr) CFRelease(data);
}

CFTypeID CGDataProviderGetTypeID() { return ProviderType(); }

// Copies the whole file into the provider's own vector and frees the read block. bytes points into
// owned, so owned must not be resized afterwards. Returns null when the name is null or the read
// fails.
CGDataProviderRef CGDataProviderCreateWithFilename(const char* filename) {
  if (filename == nullptr) return nullptr;
  void* block = nullptr;
  size_t count = 0;
  if (FSReadRegularFile(filename, SIZE_MAX, &block, &count) != noErr) return nullptr;
  auto* p = new CGDataProvider;
  p->owned.assign(static_cast<const UInt8*>(block), static_cast<const UInt8*>(block) + count);
  std::free(block);
  p->bytes = p->owned.data();
  p->length = p->owned.size();
  return p;
}

CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url) {
  if (url == nullptr) return nullptr;
  UInt8 path[PATH_MAX];
  // Converts the URL to a local path, resolved against its base, that fits PATH_MAX bytes. URLs
  // that cannot be converted yield null.
  if (!CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) return nullptr;
  return CGDataProviderCreateWithFilename(reinterpret_cast<const char*>(path));
}

// Borrows the caller's bytes without copying. They must stay valid until releaseData is called
// with info, data and size on destruction. A null pointer is allowed only with size zero.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
  if (data == nullptr && size != 0) return nullptr;
  auto* p = new CGDataProvider;
  p->info = info;
  p->bytes = static_cast<const UInt8*>(data);
  p->length = size;
  p->releaseData = releaseData;
  return p;
}

CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data) {
  if (data == nullptr) return nullptr;
  auto* p = new CGDataProvider;
  // The CFData is retained so that the borrowed byte pointer stays valid for the provider's
  // lifetime.
  p->data = static_cast<CFDataRef>(CFRetain(data));
  p->bytes = CFDataGetBytePtr(data);
  p->length = size_t(CFDataGetLength(data));
  return p;
}

// Returns a new CFData holding a copy of the provider's bytes. Passing a non-provider yields null.
CFDataRef CGDataProviderCopyData(CGDataProviderRef provider) {
  auto* p = Provider(provider);
  if (p == nullptr) return nullptr;
  return CFDataCreate(nullptr, p->bytes, CFIndex(p->length));
}

// Non-provider arguments are returned unchanged and not retained; CGDataProviderRelease likewise
// ignores them.
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider) {
  if (Provider(provider) != nullptr) CFRetain(provider);
  return provider;
}

void CGDataProviderRelease(CGDataProviderRef provider) {
  if (Provider(provider) != nullptr) CFRelease(provider);
}

// ---------------------------------------------------------------------------
// Images

CGImage::CGImage() : __CFRuntimeBase(ImageType()) {}
CGImage::~CGImage() {
  if (surface != nullptr) cairo_surface_destroy(surface);
}

CGImage* QuartzImage(CGImageRef image) { return CFCast<CGImage>(image, ImageType()); }
CFTypeID CGImageGetTypeID() { return ImageType(); }

namespace {

// Allocates an image with a blank ARGB32 surface. Sides must be between 1 and kMaxSide. Cairo
// reports allocation failure through an error surface, not null, so that surface is destroyed
// before returning null.
CGImage* NewImage(size_t width, size_t height) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  auto* image = new CGImage;
  image->surface = s;
  image->width = width;
  image->height = height;
  return image;
}

}  // namespace

// Snapshots any cairo surface into a new image. Mapping yields an image-surface view, which is
// painted with SOURCE so that pixels, including alpha, are copied exactly rather than blended. The
// view is unmapped whether or not the copy succeeded.
CGImageRef QuartzCreateImageFromSurface(cairo_surface_t* surface) {
  if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_t* img = cairo_surface_map_to_image(surface, nullptr);
  if (img == nullptr || cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) return nullptr;
  const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  CGImage* image = NewImage(size_t(w), size_t(h));
  if (image != nullptr) {
    cairo_t* cr = cairo_create(image->surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushing makes the painted pixels visible to code that reads the surface data directly.
    cairo_surface_flush(image->surface);
    // An RGB24 source has no alpha channel, so the image records its alpha as skipped.
    if (cairo_image_surface_get_format(img) == CAIRO_FORMAT_RGB24) image->alphaInfo = kCGImageAlphaNoneSkipFirst;
  }
  cairo_surface_unmap_image(surface, img);
  return image;
}

CGImageRef QuartzCreateImageFromPNGBytes(const UInt8* bytes, size_t length) {
  static const UInt8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Checks the 8-byte PNG signature before handing the bytes to cairo. Short or foreign data
  // returns null without decoding.
  if (bytes == nullptr || length < 8 || memcmp(bytes, kSignature, 8) != 0) return nullptr;
  std::pair<const UInt8*, size_t> cursor{bytes, length};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadFromMemory, &cursor);
  CGImageRef image = nullptr;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) image = QuartzCreateImageFromSurface(s);
  // The decoded surface is destroyed here because the image holds its own copy of the pixels.
  cairo_surface_destroy(s);
  return image;
}

cairo_surface_t* QuartzImageGetSurface(CGImageRef image) {
  auto* i = QuartzImage(image);
  return i != nullptr ? i->surface : nullptr;
}

CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat decode[], bool shouldInterpolate,
                                            CGColorRenderingIntent intent) {
  auto* p = Provider(source);
  // Decode arrays are refused. The provider's bytes are read directly without being copied first.
  if (p == nullptr || decode != nullptr) return nullptr;
  CGImageRef image = QuartzCreateImageFromPNGBytes(p->bytes, p->length);
  if (auto* i = QuartzImage(image)) i->shouldInterpolate = shouldInterpolate;
  return image;
}

// Builds an image by converting each source row into the ARGB32 surface. The layout, the size
// limits and the provider's length are all checked before anything is allocated.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat decode[], bool shouldInterpolate,
                         CGColorRenderingIntent intent) {
  auto* p = Provider(provider);
  QuartzPixelLayout layout;
  if (p == nullptr || decode != nullptr) return nullptr;
  if (!QuartzPixelLayoutFor(bitsPerComponent, bitsPerPixel, CGColorSpaceGetNumberOfComponents(space), bitmapInfo,
                            &layout))
    return nullptr;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const size_t rowBytes = width * layout.BytesPerPixel();
  if (bytesPerRow < rowBytes) return nullptr;
  // The last row needs only its own pixels; divide rather than multiply, so a
  // huge bytesPerRow cannot wrap around.
  if (p->length < rowBytes) return nullptr;
  // Rows start at multiples of bytesPerRow. For example, with length 1000, rowBytes 40 and height
  // 5, bytesPerRow may be at most (1000 - 40) / 4 = 240, so the last row spans bytes 960 to 1000.
  if (height > 1 && bytesPerRow > (p->length - rowBytes) / (height - 1)) return nullptr;
  CGImage* image = NewImage(width, height);
  if (image == nullptr) return nullptr;
  unsigned char* dst = cairo_image_surface_get_data(image->surface);
  // Cairo's stride may be larger than width * 4, so destination rows are addressed by stride.
  const int stride = cairo_image_surface_get_stride(image->surface);
  for (size_t y = 0; y < height; ++y)
    QuartzImportRow(layout, p->bytes + y * bytesPerRow, reinterpret_cast<uint32_t*>(dst + y * size_t(stride)), width);
  // Tells cairo that the pixel data was written through the raw pointer.
  cairo_surface_mark_dirty(image->surface);
  image->alphaInfo = layout.alpha;
  image->shouldInterpolate = shouldInterpolate;
  return image;
}

// Copies the pixel-aligned part of image that covers rect, clipped to the image bounds. Edges are
// widened outward. For example, x = 1.5 with width 2 gives columns 1 to 4, three pixels wide.
// Negative sizes are normalised; empty or non-finite rects give null.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect) {
  auto* src = QuartzImage(image);
  if (src == nullptr || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
      !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
    return nullptr;
  double x0 = rect.origin.x, y0 = rect.origin.y, x1 = x0 + rect.size.width, y1 = y0 + rect.size.height;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const double left = std::max(0.0, std::floor(x0)), top = std::max(0.0, std::floor(y0));
  const double right = std::min(double(src->width), std::ceil(x1)), bottom = std::min(double(src->height), std::ceil(y1));
  if (right <= left || bottom <= top) return nullptr;
  CGImage* part = NewImage(size_t(right - left), size_t(bottom - top));
  if (part == nullptr) return nullptr;
  cairo_t* cr = cairo_create(part->surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Offsetting the source by the crop origin puts the rect's top-left corner at (0, 0) in the new
  // surface.
  cairo_set_source_surface(cr, src->surface, -left, -top);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(part->surface);
  part->alphaInfo = src->alphaInfo;
  part->shouldInterpolate = src->shouldInterpolate;
  return part;
}

// A full-bounds crop, giving a new image with its own surface rather than another reference to the
// same one.
CGImageRef CGImageCreateCopy(CGImageRef image) {
  auto* i = QuartzImage(image);
  if (i == nullptr) return nullptr;
  return CGImageCreateWithImageInRect(image, CGRect{{0, 0}, {double(i->width), double(i->height)}});
}

CGImageRef CGImageRetain(CGImageRef image) { return QuartzRetain(image, QuartzImage); }
void CGImageRelease(CGImageRef image) { QuartzRelease(image, QuartzImage); }

size_t CGImageGetWidth(CGImageRef image) {
  auto* i = QuartzImage(image);
  return i != nullptr ? i->width : 0;
}

size_t CGImageGetHeight(CGImageRef image) {
  auto* i = QuartzImage(image);
  return i != nullptr ? i->height : 0;
}

// Storage is always 8-bit ARGB32, whatever layout the image was made from, so these values are
// fixed.
size_t CGImageGetBitsPerComponent(CGImageRef image) { return QuartzImage(image) != nullptr ? 8 : 0; }
size_t CGImageGetBitsPerPixel(CGImageRef image) { return QuartzImage(image) != nullptr ? 32 : 0; }

// Returns cairo's stride, which may exceed width * 4.
size_t CGImageGetBytesPerRow(CGImageRef image) {
  auto* i = QuartzImage(image);
  return i != nullptr ? size_t(cairo_image_surface_get_stride(i->surface)) : 0;
}

CGColorSpaceRef CGImageGetColorSpace(CGImageRef image) {
  // Created once on the first call and shared by every image. It is returned without being
  // retained.
  static CGColorSpaceRef rgb = [] {
    CGColorSpaceRef s = CGColorSpaceCreateDeviceRGB();
    CFObjMut(s)->Pin();
    return s;
  }();
  return QuartzImage(image) != nullptr ? rgb : nullptr;
}

// Reports the alpha mode of the source layout, not of the stored pixels, which are always
// premultiplied.
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image) {
  auto* i = QuartzImage(image);
  return i != nullptr ? i->alphaInfo : kCGImageAlphaNone;
}

// The pixels are ARGB32 words in host order.
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image) {
  return QuartzImage(image) != nullptr ? (CGBitmapInfo(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little) : 0;
}

// Returns false for anything that is not an image.
bool CGImageGetShouldInterpolate(CGImageRef image) {
  auto* i = QuartzImage(image);
  return i != nullptr && i->shouldInterpolate;
}
