// Icon Services: the registry of icons by (creator, type), icon files, the
// system's own icons (drawn with cairo, so they look the same everywhere and
// at every size), file icons and plotting.
#include <pango/pangocairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CFString.h"
#include "CFStringInternal.h"
#include "Files.h"
#include "Icons.h"
#include "IconsInternal.h"
#include "Menus.h"
#include "QuartzInternal.h"
#include "ThemeInternal.h"

// Keeps reference-counted icons, hands them out by (creator, type), by file and by type info, and
// draws them into cairo contexts. Icons come from three sources: registered icon files, whose PNG
// bytes are checked at once but decoded only on first draw; system icons created lazily in the
// registry under kSystemIconsCreator; and document icons cached by lower-case extension. The
// registry and the extension cache each hold one owner of their icons, each public Get call adds
// one for the caller, and ReleaseIconRef drops one, destroying the icon at zero. RenderIcon is the
// single drawing path: it paints the best-sized decoded image if there is one, else the picture
// chosen by systemType, and IconRender, IconCreateSurface and PlotIconRefInContext all go through
// it.
struct OpaqueIconRef {
  // Starts at one, owned by whoever called NewIcon; here that is always the registry or the
  // extension cache.
  UInt16 owners = 1;
  // From a file: the images, smallest first. They are decoded when the icon
  // is first drawn; until then the file's bytes wait in encoded.
  std::vector<cairo_surface_t*> images;
  std::vector<UInt8> encoded;
  // Drawn: the system icon of this type, marked with a text (documents).
  OSType systemType = 0;
  std::string mark;
};

namespace {

// The code of four question marks (written as a number: the literal would
// read as a trigraph).
constexpr OSType kQuestionMarks = 0x3F3F3F3F;

// The tables live as long as the process: menus may let their icons go
// while static objects are being destroyed.
std::unordered_set<IconRef>& Live() {
  // Every icon between NewIcon and DestroyIcon. Valid looks pointers up here, so a destroyed
  // icon's pointer is refused rather than followed.
  static auto* live = new std::unordered_set<IconRef>;
  return *live;
}

std::map<std::pair<OSType, OSType>, IconRef>& Registry() {
  // Each entry holds one owner of its icon. User registrations and lazily created system icons
  // share this map, so registering under (kSystemIconsCreator, type) replaces the drawn icon that
  // GetIconRef hands out for that type.
  static auto* registry = new std::map<std::pair<OSType, OSType>, IconRef>;
  return *registry;
}

// Document icons by lower-case extension, owned once by the cache.
std::unordered_map<std::string, IconRef>& ExtensionCache() {
  // Keyed by the lower-cased extension; nothing in this file erases entries, so each document icon
  // lives for the rest of the process.
  static auto* cache = new std::unordered_map<std::string, IconRef>;
  return *cache;
}

// Menu items keep the IconRefs they show.
const bool kMenuKeeperInstalled = [] {
  // Runs during static initialisation and gives the menu code a pair of callbacks, so a menu item
  // showing an IconRef takes an owner of it and later gives it back. The Handle casts only carry
  // the pointer through.
  MenuSetIconRefKeeper([](Handle icon) { AcquireIconRef(reinterpret_cast<IconRef>(icon)); },
                       [](Handle icon) { ReleaseIconRef(reinterpret_cast<IconRef>(icon)); });
  return true;
}();

// The new icon has one owner and is marked live; the caller stores it in the registry or cache,
// which then keeps that owner.
IconRef NewIcon() {
  IconRef icon = new OpaqueIconRef;
  Live().insert(icon);
  return icon;
}

// Reached only from Drop when the count hits zero. The pointer leaves Live first, then the decoded
// surfaces are released; encoded bytes go with the vector.
void DestroyIcon(IconRef icon) {
  Live().erase(icon);
  for (cairo_surface_t* s : icon->images) cairo_surface_destroy(s);
  delete icon;
}

// Null and pointers not in Live are invalid; every public call here that takes an IconRef checks
// this before touching it.
bool Valid(IconRef icon) { return icon != nullptr && Live().count(icon) != 0; }

void Acquire(IconRef icon) {
  // Saturates at UINT16_MAX instead of wrapping round to zero.
  if (icon->owners < UINT16_MAX) ++icon->owners;
}

// Drops one owner; the registry and caches use this as the callers do.
void Drop(IconRef icon) {
  // Invalid icons are ignored. At zero the icon is destroyed whatever tables still point at it,
  // which is why the registry and cache keep an owner of their own.
  if (!Valid(icon)) return;
  if (--icon->owners == 0) DestroyIcon(icon);
}

// ---------------------------------------------------------------------------
// Icon files

std::vector<UInt8> ReadFile(const char* path, bool* ok) {
  // Reads the whole file with no size limit; ok reports success, and the vector is empty on
  // failure. The block is freed on both paths.
  std::vector<UInt8> bytes;
  void* block = nullptr;
  size_t count = 0;
  *ok = FSReadRegularFile(path, SIZE_MAX, &block, &count) == noErr;
  if (*ok) bytes.assign(static_cast<const UInt8*>(block), static_cast<const UInt8*>(block) + count);
  std::free(block);
  return bytes;
}

// Most significant byte first: 00 00 04 08 gives 1032.
UInt32 BigEndian32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

void AddImage(std::vector<cairo_surface_t*>& images, const UInt8* bytes, size_t length) {
  // Bytes the PNG decoder refuses are skipped, which is how the non-PNG chunks of an .icns
  // container drop out. The surface gets its own reference before the image is released, so it
  // outlives the CGImage.
  CGImageRef image = QuartzCreateImageFromPNGBytes(bytes, length);
  if (image == nullptr) return;
  images.push_back(cairo_surface_reference(QuartzImageGetSurface(image)));
  CGImageRelease(image);
}

// The PNG images of an icon file: the file itself, or the chunks of an .icns
// container (four-byte type, four-byte big-endian length that counts the
// eight header bytes) that hold PNG data.
std::vector<cairo_surface_t*> ImagesOfIconFile(const std::vector<UInt8>& bytes) {
  std::vector<cairo_surface_t*> images;
  // A container is recognised by its first four bytes; anything else is tried as a single PNG.
  if (bytes.size() >= 8 && memcmp(bytes.data(), "icns", 4) == 0) {
    // The container's own length caps the walk, and so does the real file size if the header
    // claims more.
    const size_t total = std::min<size_t>(bytes.size(), BigEndian32(bytes.data() + 4));
    size_t at = 8;
    // A chunk header needs eight bytes; at + 8 <= total also keeps total - at below from
    // underflowing.
    while (at + 8 <= total) {
      const UInt32 length = BigEndian32(bytes.data() + at + 4);
      if (length < 8 || length > total - at) break;  // malformed: stop, keep what was read
      // A chunk at offset 8 with length 1032 passes the 1024 bytes after its header to AddImage,
      // and the next chunk starts at 1040.
      AddImage(images, bytes.data() + at + 8, length - 8);
      at += length;
    }
  } else {
    AddImage(images, bytes.data(), bytes.size());
  }
  // Ascending width: RenderIcon takes the first image wide enough and falls back to back() as the
  // largest.
  std::sort(images.begin(), images.end(), [](cairo_surface_t* a, cairo_surface_t* b) {
    return cairo_image_surface_get_width(a) < cairo_image_surface_get_width(b);
  });
  return images;
}

// Whether the bytes are a whole PNG stream: the signature, a header chunk
// first, every chunk within the bytes, and the end chunk. What the decoder
// would refuse at once (cut, empty or foreign files) fails here, without
// decoding the pixels.
bool IsWholePNG(const UInt8* bytes, size_t length) {
  static const UInt8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes is the least a stream can be: the 8-byte signature, plus one chunk's length, type and
  // CRC (12 bytes) around the 13-byte header.
  if (length < 8 + 12 + 13 || memcmp(bytes, kSignature, 8) != 0) return false;
  size_t at = 8;
  bool first = true;
  // Each chunk is a 4-byte big-endian data size, a 4-byte type, the data and a 4-byte CRC; the CRC
  // is skipped, not checked.
  while (at + 12 <= length) {
    const UInt32 size = BigEndian32(bytes + at);
    // at + 12 <= length keeps this subtraction from underflowing; a size that runs past the end
    // means the stream is cut.
    if (size > length - at - 12) return false;
    const UInt8* type = bytes + at + 4;
    // The first chunk must be a 13-byte header whose first two fields, width and height, are
    // non-zero.
    if (first && (memcmp(type, "IHDR", 4) != 0 || size != 13 || BigEndian32(bytes + at + 8) == 0 ||
                  BigEndian32(bytes + at + 12) == 0))
      return false;
    first = false;
    // Reaching the end chunk inside the bytes is the only success; running out of bytes first
    // returns false below.
    if (memcmp(type, "IEND", 4) == 0) return true;
    at += 12 + size;
  }
  return false;
}

// Whether an icon file holds an image ImagesOfIconFile would read.
bool HoldsIconImage(const std::vector<UInt8>& bytes) {
  // Walks the same chunks as ImagesOfIconFile; a single whole PNG chunk is enough for the file to
  // count.
  if (bytes.size() >= 8 && memcmp(bytes.data(), "icns", 4) == 0) {
    const size_t total = std::min<size_t>(bytes.size(), BigEndian32(bytes.data() + 4));
    size_t at = 8;
    while (at + 8 <= total) {
      const UInt32 length = BigEndian32(bytes.data() + at + 4);
      if (length < 8 || length > total - at) break;
      if (IsWholePNG(bytes.data() + at + 8, length - 8)) return true;
      at += length;
    }
    return false;
  }
  return IsWholePNG(bytes.data(), bytes.size());
}

// The icon's images, decoded from its file the first time they are needed.
const std::vector<cairo_surface_t*>& ImagesOf(OpaqueIconRef* icon) {
  // The first call decodes, then swaps the bytes out to free their storage, so later calls return
  // the cached images. If nothing decodes, images stays empty and RenderIcon draws the picture of
  // systemType instead.
  if (!icon->encoded.empty()) {
    icon->images = ImagesOfIconFile(icon->encoded);
    std::vector<UInt8>().swap(icon->encoded);
  }
  return icon->images;
}

// Puts icon under (creator, type), replacing any earlier entry, and always returns noErr. A new
// icon leaves with two owners: the registry keeps NewIcon's and the caller gets the one added
// below.
OSStatus Register(OSType creator, OSType type, IconRef icon, IconRef* out) {
  auto& reg = Registry();
  auto key = std::make_pair(creator, type);
  auto it = reg.find(key);
  if (it != reg.end()) {
    // Only the registry's own ownership goes; handed-out references stay.
    Drop(it->second);
    it->second = icon;
  } else {
    reg.emplace(key, icon);
  }
  Acquire(icon);  // the caller's
  *out = icon;
  return noErr;
}

// ---------------------------------------------------------------------------
// The system's icons

IconRef SystemIcon(OSType creator, OSType type) {
  // Returns the registry's entry without adding an owner; callers that hand it out call Acquire
  // themselves. A missing entry is created here with the registry as its only owner, and with no
  // images it is drawn by systemType.
  auto& reg = Registry();
  auto key = std::make_pair(creator, type);
  auto it = reg.find(key);
  if (it != reg.end()) return it->second;
  IconRef icon = NewIcon();
  icon->systemType = type;
  reg.emplace(key, icon);
  return icon;
}

IconRef DocumentIconFor(std::string extension) {
  // Lower-casing first makes "TXT" and "txt" share one cache entry.
  for (char& ch : extension) ch = char(tolower(static_cast<unsigned char>(ch)));
  auto& cache = ExtensionCache();
  auto it = cache.find(extension);
  if (it != cache.end()) return it->second;
  IconRef icon = NewIcon();
  icon->systemType = kGenericDocumentIcon;
  // The mark is at most four characters, upper-cased: "markdown" shows MARK and "c" shows C.
  std::string mark = extension.substr(0, 4);
  for (char& ch : mark) ch = char(toupper(static_cast<unsigned char>(ch)));
  icon->mark = mark;
  cache.emplace(extension, icon);
  return icon;
}

void VerticalGradient(cairo_t* cr, double y0, double y1, const double top[3], const double bottom[3]) {
  // cairo_set_source keeps its own reference to the pattern, so it can be destroyed straight
  // after.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top[0], top[1], top[2]);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom[0], bottom[1], bottom[2]);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// Centred text in the box (x, y, w, h), at most that wide.
void Glyph(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double px, bool bold,
           double r, double g, double b) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, kThemeFontFamily);
  // px is an absolute pixel size, at least 1.
  pango_font_description_set_absolute_size(desc, std::max(1.0, px) * PANGO_SCALE);
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  double scale = 1;
  // Text only shrinks to fit and never grows: a logical width of 60 in a 30-wide box gives scale
  // 0.5.
  if (logical.width > w && logical.width > 0) scale = w / logical.width;
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  cairo_scale(cr, scale, scale);
  // Horizontal placement uses the logical width and vertical placement the inked extent, so the
  // visible glyphs sit on the box's centre line whatever the font's ascent.
  cairo_move_to(cr, -logical.width / 2.0, -(ink.y + ink.height / 2.0));
  cairo_set_source_rgb(cr, r, g, b);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

// A closed figure through the corners, each a point in units of scale.
void Polygon(cairo_t* cr, double scale, std::initializer_list<CGPoint> corners) {
  bool first = true;
  for (const CGPoint& p : corners) {
    if (first)
      cairo_move_to(cr, scale * p.x, scale * p.y);
    else
      cairo_line_to(cr, scale * p.x, scale * p.y);
    first = false;
  }
  cairo_close_path(cr);
}

void DrawFolder(cairo_t* cr, double s, bool open) {
  const double top[3] = {0.55, 0.76, 0.96}, bottom[3] = {0.30, 0.57, 0.88};
  const double backTop[3] = {0.42, 0.64, 0.90}, backBottom[3] = {0.30, 0.52, 0.82};
  // Back with the tab.
  cairo_new_path(cr);
  // Corners in units of s on a y-down square: the tab reaches up to 0.22 on the left, and the
  // body's top edge is at 0.30.
  Polygon(cr, s, {{0.06, 0.22}, {0.38, 0.22}, {0.45, 0.30}, {0.94, 0.30}, {0.94, 0.86}, {0.06, 0.86}});
  VerticalGradient(cr, s * 0.2, s * 0.86, backTop, backBottom);
  cairo_fill(cr);
  // Front.
  if (open) {
    // Open: the front is a quadrilateral leaning right with its top at 0.42, so the back shows
    // above it.
    Polygon(cr, s, {{0.14, 0.42}, {0.99, 0.42}, {0.90, 0.86}, {0.06, 0.86}});
  } else {
    QuartzRoundedRectPath(cr, s * 0.06, s * 0.36, s * 0.88, s * 0.50, std::max(0.5, s * 0.04));
  }
  VerticalGradient(cr, s * 0.36, s * 0.86, top, bottom);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.1, 0.3, 0.6, 0.5);
  // At least half a pixel wide, so small icons keep an outline.
  cairo_set_line_width(cr, std::max(0.5, s / 40));
  cairo_stroke(cr);
}

void DrawDocument(cairo_t* cr, double s, const std::string& mark, bool question) {
  // For s = 32 the page spans x 5.76 to 26.24 and y 1.92 to 30.08, and the top-right corner is cut
  // by a 6.4-pixel fold.
  const double x0 = s * 0.18, x1 = s * 0.82, y0 = s * 0.06, y1 = s * 0.94, fold = s * 0.2;
  cairo_new_path(cr);
  // Polygon gets scale 1 because these corners are already in pixels.
  Polygon(cr, 1, {{x0, y0}, {x1 - fold, y0}, {x1, y0 + fold}, {x1, y1}, {x0, y1}});
  const double top[3] = {1, 1, 1}, bottom[3] = {0.93, 0.94, 0.96};
  VerticalGradient(cr, y0, y1, top, bottom);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_set_line_width(cr, std::max(0.5, s / 40));
  cairo_stroke(cr);
  // The fold's crease: two edges from the cut corner, drawn lighter than the outline.
  cairo_move_to(cr, x1 - fold, y0);
  cairo_line_to(cr, x1 - fold, y0 + fold);
  cairo_line_to(cr, x1, y0 + fold);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_stroke(cr);
  if (question) {
    Glyph(cr, "?", x0, y0 + fold, x1 - x0, y1 - y0 - fold, s * 0.45, true, 0.45, 0.45, 0.5);
  } else if (!mark.empty() && s >= 12) {
    QuartzRoundedRectPath(cr, x0 - s * 0.06, s * 0.58, x1 - x0 + s * 0.12, s * 0.22, std::max(0.5, s * 0.03));
    cairo_set_source_rgb(cr, 0.30, 0.52, 0.86);
    cairo_fill(cr);
    Glyph(cr, mark, x0 - s * 0.04, s * 0.58, x1 - x0 + s * 0.08, s * 0.22, s * 0.16, true, 1, 1, 1);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    // Four rules a tenth of s apart, with top edges from 0.40 s down to 0.70 s, each at least half
    // a pixel thick.
    for (int i = 0; i < 4; ++i) cairo_rectangle(cr, x0 + s * 0.1, s * (0.40 + 0.1 * i), (x1 - x0) - s * 0.2, std::max(0.5, s * 0.03));
    cairo_fill(cr);
  }
}

void DrawApplication(cairo_t* cr, double s) {
  const double top[3] = {0.45, 0.55, 0.95}, bottom[3] = {0.25, 0.30, 0.75};
  QuartzRoundedRectPath(cr, s * 0.1, s * 0.1, s * 0.8, s * 0.8, s * 0.18);
  VerticalGradient(cr, s * 0.1, s * 0.9, top, bottom);
  cairo_fill(cr);
  Polygon(cr, s, {{0.5, 0.24}, {0.76, 0.5}, {0.5, 0.76}, {0.24, 0.5}});
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_fill(cr);
}

void DrawTrash(cairo_t* cr, double s) {
  const double top[3] = {0.85, 0.87, 0.9}, bottom[3] = {0.62, 0.65, 0.7};
  Polygon(cr, s, {{0.22, 0.26}, {0.78, 0.26}, {0.72, 0.92}, {0.28, 0.92}});
  VerticalGradient(cr, s * 0.26, s * 0.92, top, bottom);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_set_line_width(cr, std::max(0.5, s / 40));
  cairo_stroke(cr);
  QuartzRoundedRectPath(cr, s * 0.16, s * 0.14, s * 0.68, s * 0.1, std::max(0.5, s * 0.03));
  cairo_set_source_rgb(cr, 0.55, 0.58, 0.62);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  for (double x : {0.38, 0.5, 0.62}) {
    cairo_move_to(cr, s * x, s * 0.36);
    cairo_line_to(cr, s * x, s * 0.84);
  }
  cairo_stroke(cr);
}

void DrawAlert(cairo_t* cr, double s, OSType type) {
  if (type == kAlertCautionIcon) {
    Polygon(cr, s, {{0.5, 0.08}, {0.95, 0.88}, {0.05, 0.88}});
    const double top[3] = {1.0, 0.86, 0.3}, bottom[3] = {0.96, 0.68, 0.1};
    VerticalGradient(cr, s * 0.08, s * 0.88, top, bottom);
    cairo_fill(cr);
    Glyph(cr, "!", s * 0.3, s * 0.34, s * 0.4, s * 0.5, s * 0.5, true, 0.25, 0.2, 0.1);
  } else if (type == kAlertStopIcon) {
    cairo_new_path(cr);
    for (int i = 0; i < 8; ++i) {
      // Eight corners a quarter turn apart, starting at π/8, give an octagon with a flat top,
      // bottom and sides. The first cairo_line_to has no current point and so acts as a move.
      const double a = M_PI / 8 + i * M_PI / 4;
      cairo_line_to(cr, s * (0.5 + 0.45 * std::cos(a)), s * (0.5 + 0.45 * std::sin(a)));
    }
    cairo_close_path(cr);
    const double top[3] = {0.95, 0.35, 0.3}, bottom[3] = {0.78, 0.12, 0.1};
    VerticalGradient(cr, s * 0.05, s * 0.95, top, bottom);
    cairo_fill(cr);
    Glyph(cr, "!", s * 0.2, s * 0.2, s * 0.6, s * 0.6, s * 0.55, true, 1, 1, 1);
  } else {
    cairo_arc(cr, s * 0.5, s * 0.5, s * 0.45, 0, 2 * M_PI);
    const double top[3] = {0.45, 0.68, 0.98}, bottom[3] = {0.2, 0.45, 0.85};
    VerticalGradient(cr, s * 0.05, s * 0.95, top, bottom);
    cairo_fill(cr);
    Glyph(cr, "i", s * 0.2, s * 0.2, s * 0.6, s * 0.6, s * 0.55, true, 1, 1, 1);
  }
}

// Anything else the system names: a tile with a sign.
void DrawTile(cairo_t* cr, double s, OSType type) {
  std::string sign;
  switch (type) {
    case 'cut ': sign = "\xE2\x9C\x82"; break;      // scissors
    case 'SPEL': sign = "\xE2\x9C\x93"; break;      // check mark
    case 'copy': sign = "\xE2\x9D\x90"; break;      // two squares
    case 'past': sign = "\xE2\x86\xB5"; break;      // return arrow
    case kInternetLocationFTPIcon: sign = "FTP"; break;
    case kInternetLocationHTTPIcon: sign = "www"; break;
    case kInternetLocationGenericIcon: sign = "@"; break;
    case kGenericFileServerIcon: sign = "\xE2\x96\xA4"; break;
    case 'FNDR': sign = "\xE2\x8C\x82"; break;  // a house: the root a server serves
    case 'root': sign = "/"; break;                // the system's root folder
    default: {
      // Takes the first letter or digit of the code, highest byte first, upper-cased: 'xy12' gives
      // X, and a code with none shows ?.
      for (int shift = 24; shift >= 0 && sign.size() < 1; shift -= 8) {
        const char ch = char((type >> shift) & 0xFF);
        if (isalnum(static_cast<unsigned char>(ch))) sign += char(toupper(static_cast<unsigned char>(ch)));
      }
      if (sign.empty()) sign = "?";
    }
  }
  // A colour from the code, so different tiles tell apart.
  const double hue = double((type * 2654435761u) >> 24) / 255.0;
  const double r = 0.45 + 0.3 * std::cos(2 * M_PI * hue), g = 0.5 + 0.25 * std::cos(2 * M_PI * (hue - 1.0 / 3)),
               b = 0.6 + 0.3 * std::cos(2 * M_PI * (hue - 2.0 / 3));
  QuartzRoundedRectPath(cr, s * 0.08, s * 0.08, s * 0.84, s * 0.84, s * 0.2);
  // The gradient runs from 0.15 lighter, capped at 1, down to 80 percent of the colour.
  const double top[3] = {std::min(1.0, r + 0.15), std::min(1.0, g + 0.15), std::min(1.0, b + 0.15)},
               bottom[3] = {r * 0.8, g * 0.8, b * 0.8};
  VerticalGradient(cr, s * 0.08, s * 0.92, top, bottom);
  cairo_fill(cr);
  // size() counts bytes, so the three-byte UTF-8 symbols, FTP and www all get the 0.5 size.
  Glyph(cr, sign, s * 0.14, s * 0.14, s * 0.72, s * 0.72, s * (sign.size() > 3 ? 0.34 : 0.5), true, 1, 1, 1);
}

// A folder that holds one kind of thing: the folder with the thing's sign.
void DrawMarkedFolder(cairo_t* cr, double s, const std::string& sign) {
  DrawFolder(cr, s, false);
  // Signs longer than two bytes, such as www, use the smaller size.
  Glyph(cr, sign, s * 0.06, s * 0.38, s * 0.88, s * 0.46, s * (sign.size() > 2 ? 0.26 : 0.34), true, 1, 1, 1);
}

void DrawSystemIcon(cairo_t* cr, const OpaqueIconRef* icon, double s) {
  // The three folder and clipping codes come first; any type without its own case falls through to
  // DrawTile.
  switch (icon->systemType) {
    case 'APLP': DrawMarkedFolder(cr, s, "A"); break;    // the applications folder
    case 'issf': DrawMarkedFolder(cr, s, "www"); break;  // the local web server's folder
    case 'clpt': DrawDocument(cr, s, "abc", false); break;  // a text clipping
    case kGenericFolderIcon: DrawFolder(cr, s, false); break;
    case kOpenFolderIcon: DrawFolder(cr, s, true); break;
    case kGenericDocumentIcon: DrawDocument(cr, s, icon->mark, false); break;
    case kUnknownFSObjectIcon:
    case kQuestionMarks: DrawDocument(cr, s, "", true); break;
    case kGenericApplicationIcon: DrawApplication(cr, s); break;
    case kTrashIcon:
    case kFullTrashIcon: DrawTrash(cr, s); break;
    case kAlertCautionIcon:
    case kAlertNoteIcon:
    case kAlertStopIcon: DrawAlert(cr, s, icon->systemType); break;
    default: DrawTile(cr, s, icon->systemType); break;
  }
}

// The system types drawn by their own pictures; every other type asked of
// the system is a document.
bool IsSystemType(OSType type) {
  // GetIconRef and GetIconRefFromTypeInfo use this to choose between a type's own drawing and the
  // generic document. A type drawn by DrawSystemIcon or DrawTile but missing here shows as a
  // document unless it is registered.
  switch (type) {
    case kGenericFolderIcon: case kOpenFolderIcon: case kGenericDocumentIcon: case kUnknownFSObjectIcon:
    case kQuestionMarks: case kGenericApplicationIcon: case kTrashIcon: case kFullTrashIcon: case kAlertCautionIcon:
    case kAlertNoteIcon: case kAlertStopIcon: case kGenericFileServerIcon: case kInternetLocationFTPIcon:
    case kInternetLocationGenericIcon: case kInternetLocationHTTPIcon: case 'cut ': case 'copy': case 'past':
    case 'SPEL': case 'FNDR': case 'root': case 'APLP': case 'issf': case 'clpt':
      return true;
    default: return false;
  }
}

// Draws the icon into the square (0, 0, w, h) of cr's y-down user space.
void RenderIcon(cairo_t* cr, OpaqueIconRef* icon, double w, double h) {
  const std::vector<cairo_surface_t*>& images = ImagesOf(icon);
  if (!images.empty()) {
    double sx = 1, sy = 1;
    cairo_user_to_device_distance(cr, &sx, &sy);
    // Device pixels needed across, taken with fabs because PlotIconRefInContext flips y. A
    // 32-point icon on a 2x context needs 64: with images 16, 32 and 128 wide, 128 is picked, and
    // if none is wide enough the largest is used.
    const double need = std::max(w * std::fabs(sx), h * std::fabs(sy));
    cairo_surface_t* pick = images.back();
    for (cairo_surface_t* s : images)
      if (cairo_image_surface_get_width(s) >= need) {
        pick = s;
        break;
      }
    const double iw = cairo_image_surface_get_width(pick), ih = cairo_image_surface_get_height(pick);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    // The image is stretched to fill w by h; its aspect ratio is not kept.
    cairo_scale(cr, w / iw, h / ih);
    cairo_set_source_surface(cr, pick, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    return;
  }
  // Drawn icons are made on a side of s = min(w, h).
  const double s = std::min(w, h);
  cairo_save(cr);
  cairo_translate(cr, (w - s) / 2, (h - s) / 2);
  // For a non-square box the centring is undone and the drawing stretched instead: w = 64 and h =
  // 32 give s = 32 and a scale of (2, 1).
  if (w != h) {
    cairo_translate(cr, -(w - s) / 2, -(h - s) / 2);
    cairo_scale(cr, w / s, h / s);
  }
  DrawSystemIcon(cr, icon, s);
  cairo_restore(cr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public calls

OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef) {
  // A null result pointer is the only failure; otherwise an icon comes back with one owner added
  // for the caller.
  if (theIconRef == nullptr) return paramErr;
  *theIconRef = nullptr;
  auto& reg = Registry();
  auto it = reg.find(std::make_pair(creator, iconType));
  // The exact (creator, type) pair first, then the system icon for a known system type, and
  // anything else is the generic document.
  IconRef icon = nullptr;
  if (it != reg.end()) icon = it->second;
  else if (IsSystemType(iconType)) icon = SystemIcon(kSystemIconsCreator, iconType);
  else icon = SystemIcon(kSystemIconsCreator, kGenericDocumentIcon);
  Acquire(icon);
  *theIconRef = icon;
  return noErr;
}

OSStatus RegisterIconRefFromFSRef(OSType creator, OSType iconType, const FSRef* iconFile, IconRef* theIconRef) {
  if (iconFile == nullptr || theIconRef == nullptr) return paramErr;
  *theIconRef = nullptr;
  // Fails with FSRefMakePath's error, fnfErr when the file can't be read, or
  // noIconDataAvailableErr when it holds no whole PNG; on each failure *theIconRef stays null and
  // nothing is registered.
  UInt8 path[PATH_MAX];
  OSStatus err = FSRefMakePath(iconFile, path, sizeof path);
  if (err != noErr) return err;
  bool ok;
  std::vector<UInt8> bytes = ReadFile(reinterpret_cast<const char*>(path), &ok);
  if (!ok) return fnfErr;
  // Start-up registers many icons that are never shown: the pixels are
  // decoded on first use.
  if (!HoldsIconImage(bytes)) return noIconDataAvailableErr;
  IconRef icon = NewIcon();
  icon->encoded = std::move(bytes);
  // If the bytes later decode to nothing, RenderIcon draws the system picture of iconType.
  icon->systemType = iconType;
  return Register(creator, iconType, icon, theIconRef);
}

OSErr RegisterIconRefFromIconFile(OSType creator, OSType iconType, const FSSpec* iconFile, IconRef* theIconRef) {
  if (iconFile == nullptr || theIconRef == nullptr) return paramErr;
  *theIconRef = nullptr;
  FSRef ref;
  // Converts the FSSpec and passes it on; the FSRef variant's status comes back narrowed to OSErr.
  OSErr err = FSpMakeFSRef(iconFile, &ref);
  if (err != noErr) return err;
  return OSErr(RegisterIconRefFromFSRef(creator, iconType, &ref, theIconRef));
}

OSErr UnregisterIconRef(OSType creator, OSType iconType) {
  auto& reg = Registry();
  auto it = reg.find(std::make_pair(creator, iconType));
  if (it == reg.end()) return noSuchIconErr;
  IconRef icon = it->second;
  reg.erase(it);
  // Drops only the registry's owner, so references already handed out stay valid until released.
  // After a system type is unregistered, the next lookup creates a fresh drawn icon.
  Drop(icon);
  return noErr;
}

OSStatus GetIconRefFromFileInfo(const FSRef* inRef, UniCharCount inFileNameLength, const UniChar* inFileName,
                                FSCatalogInfoBitmap inWhichInfo, const FSCatalogInfo* inCatalogInfo,
                                IconServicesUsageFlags inUsageFlags, IconRef* outIconRef, SInt16* outLabel) {
  if (outIconRef == nullptr) return paramErr;
  *outIconRef = nullptr;
  // The label is always 0.
  if (outLabel != nullptr) *outLabel = 0;
  std::string path, name;
  if (inRef != nullptr) {
    UInt8 buffer[PATH_MAX];
    OSStatus err = FSRefMakePath(inRef, buffer, sizeof buffer);
    if (err != noErr) return err;
    path = reinterpret_cast<const char*>(buffer);
    // The name is the last path component; if there is no slash, npos + 1 wraps to 0 and the whole
    // path is taken.
    name = path.substr(path.find_last_of('/') + 1);
  }
  if (inFileName != nullptr && inFileNameLength > 0) {
    name.clear();
    // An explicit name overrides the path's and is cut to 255 UTF-16 units.
    __CFAppendUTF8(name, inFileName, std::min<UniCharCount>(inFileNameLength, 255));
  }
  if (path.empty() && name.empty()) return paramErr;
  bool folder = false, executable = false;
  // Node flags from the catalog info, when given, decide whether this is a folder; stat fills in
  // only when they are absent.
  if (inCatalogInfo != nullptr && (inWhichInfo & kFSCatInfoNodeFlags) != 0) {
    folder = (inCatalogInfo->nodeFlags & kFSNodeIsDirectoryMask) != 0;
  }
  struct stat st;
  if (!path.empty() && stat(path.c_str(), &st) == 0) {
    if (inCatalogInfo == nullptr || (inWhichInfo & kFSCatInfoNodeFlags) == 0) folder = S_ISDIR(st.st_mode);
    // Executable means a regular file with any execute bit set.
    executable = S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
  }
  const size_t dot = name.find_last_of('.');
  // A name whose only dot is its first character, such as .profile, has no extension.
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
  std::string lower = extension;
  for (char& ch : lower) ch = char(tolower(static_cast<unsigned char>(ch)));
  IconRef icon;
  // Order matters: a folder named Foo.app is an application, other folders are folders, an
  // executable with no extension is an application, and notes.TXT gets the document icon marked
  // TXT.
  if (folder && lower == "app") icon = SystemIcon(kSystemIconsCreator, kGenericApplicationIcon);
  else if (folder) icon = SystemIcon(kSystemIconsCreator, kGenericFolderIcon);
  else if (executable && extension.empty()) icon = SystemIcon(kSystemIconsCreator, kGenericApplicationIcon);
  else if (extension.empty()) icon = SystemIcon(kSystemIconsCreator, kGenericDocumentIcon);
  else icon = DocumentIconFor(extension);
  // One owner for the caller, whichever branch chose the icon.
  Acquire(icon);
  *outIconRef = icon;
  return noErr;
}

OSErr GetIconRefFromFileRef(const FSRef* inRef, IconRef* outIconRef, SInt16* outLabel) {
  if (inRef == nullptr) return paramErr;
  // Derives everything from the path: with no name and no catalog info, stat decides whether it is
  // a folder.
  return OSErr(GetIconRefFromFileInfo(inRef, 0, nullptr, 0, nullptr, 0, outIconRef, outLabel));
}

OSErr GetIconRefFromTypeInfo(OSType inCreator, OSType inType, CFStringRef inExtension, CFStringRef inMIMEType,
                             IconServicesUsageFlags inUsageFlags, IconRef* outIconRef) {
  if (outIconRef == nullptr) return paramErr;
  *outIconRef = nullptr;
  // Creator and type win when the pair is registered, the type is a system type, or no extension
  // is given; an unregistered non-system type with extension "txt" falls through to the document
  // icon marked TXT.
  if (inType != 0 || inCreator != 0) {
    auto& reg = Registry();
    if (reg.count(std::make_pair(inCreator, inType)) != 0 || IsSystemType(inType) || inExtension == nullptr)
      return GetIconRef(kOnSystemDiskForIcons, inCreator, inType, outIconRef);
  }
  std::string ext = inExtension != nullptr ? __CFStringGetUTF8(inExtension) : "";
  // An empty extension string also gives the generic document.
  IconRef icon = ext.empty() ? SystemIcon(kSystemIconsCreator, kGenericDocumentIcon) : DocumentIconFor(ext);
  Acquire(icon);
  *outIconRef = icon;
  return noErr;
}

OSErr AcquireIconRef(IconRef theIconRef) {
  if (!Valid(theIconRef)) return invalidIconRefErr;
  Acquire(theIconRef);
  return noErr;
}

OSErr ReleaseIconRef(IconRef theIconRef) {
  if (!Valid(theIconRef)) return invalidIconRefErr;
  // The registry's and caches' own ownership keeps an icon alive for them.
  Drop(theIconRef);
  return noErr;
}

OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners) {
  if (owners == nullptr) return paramErr;
  if (!Valid(theIconRef)) return invalidIconRefErr;
  *owners = theIconRef->owners;
  return noErr;
}

Boolean IsValidIconRef(IconRef theIconRef) { return Valid(theIconRef); }

void IconRender(IconRef icon, cairo_t* cr, double width, double height) {
  // Invalid icons, a null context and empty sizes draw nothing.
  if (Valid(icon) && cr != nullptr && width > 0 && height > 0) RenderIcon(cr, icon, width, height);
}

cairo_surface_t* IconCreateSurface(IconRef icon, int size) {
  // Sizes above 1024 are refused. The caller owns the returned surface and must destroy it.
  if (!Valid(icon) || size <= 0 || size > 1024) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  RenderIcon(cr, icon, size, size);
  cairo_destroy(cr);
  // Flushed so the pixels drawn through cr are in the surface's memory before the caller reads
  // them.
  cairo_surface_flush(s);
  return s;
}

OSStatus PlotIconRefInContext(CGContextRef inContext, const CGRect* inRect, IconAlignmentType inAlign,
                              IconTransformType inTransform, const RGBColor* inLabelColor, PlotIconRefFlags inFlags,
                              IconRef inIconRef) {
  CGContext* ctx = QuartzContext(inContext);
  if (ctx == nullptr || inRect == nullptr) return paramErr;
  if (!Valid(inIconRef)) return invalidIconRefErr;
  CGRect r = *inRect;
  if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
      !std::isfinite(r.size.height))
    return paramErr;
  // Negative sizes are flipped: x 10 with width -20 becomes x -10 with width 20.
  if (r.size.width < 0) r.origin.x += r.size.width, r.size.width = -r.size.width;
  if (r.size.height < 0) r.origin.y += r.size.height, r.size.height = -r.size.height;
  // An empty rectangle succeeds without drawing.
  if (r.size.width == 0 || r.size.height == 0) return noErr;

  // Placement in a y-up sense: top is the maximum y.
  double w = r.size.width, h = r.size.height, x = r.origin.x, y = r.origin.y;
  if (inAlign != kAlignNone) {
    const double s = std::min(w, h);
    // The low two bits choose vertical placement and the next two horizontal; zero in either means
    // centred. A 100 by 40 rectangle centred gives s = 40 and x += 30.
    const int vertical = inAlign & 0x03, horizontal = inAlign & 0x0C;
    if (horizontal == kAlignHorizontalCenter) x += (w - s) / 2;
    else if (horizontal == kAlignRight) x += w - s;
    if (vertical == kAlignVerticalCenter || vertical == 0) y += (h - s) / 2;
    else if (vertical == kAlignTop) y += h - s;
    if (horizontal == 0) x += (w - s) / 2;
    w = h = s;
  }

  cairo_t* cr = ctx->cr;
  // The caller's current path survives: it is copied here, cleared for drawing, and appended back
  // after the restore, provided the copy succeeded.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_save(cr);
  cairo_new_path(cr);
  // Moves to the rectangle's top edge and flips y, so RenderIcon draws in its y-down space.
  cairo_translate(cr, x, y + h);
  cairo_scale(cr, 1, -1);
  // Drawn into a group so the tints below, all painted with ATOP, touch only the pixels the icon
  // covers.
  cairo_push_group(cr);
  RenderIcon(cr, inIconRef, w, h);
  // The low byte of inTransform is the base transform, and bits 8 to 10 the label number.
  const int base = inTransform & 0x00FF;
  const int label = (inTransform >> 8) & 0x07;
  // No image: the icon's shape is painted solid black.
  if ((inFlags & kPlotIconRefNoImage) != 0) {
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  if (label != 0 && inLabelColor != nullptr) {
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, inLabelColor->red / 65535.0, inLabelColor->green / 65535.0,
                          inLabelColor->blue / 65535.0, 0.4);
    cairo_paint(cr);
  }
  // Selected or open icons are darkened by a 35 percent black overlay.
  if ((inTransform & kTransformSelected) != 0 || base == kTransformOpen) {
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_paint(cr);
  }
  cairo_pop_group_to_source(cr);
  if ((inFlags & kPlotIconRefNoMask) != 0) {
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
  }
  // The context's alpha, halved for disabled or offline icons, and its blend mode apply to the
  // composited group.
  double alpha = ctx->state.alpha;
  if (base == kTransformDisabled || base == kTransformOffline) alpha *= 0.5;
  cairo_set_operator(cr, QuartzOperatorForBlendMode(ctx->state.blend));
  // Clipped to the icon's box in the flipped space.
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_new_path(cr);
  if (path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, path);
  cairo_path_destroy(path);
  return noErr;
}
