// Icon Services: ownership, the registry, icon files, file icons and
// plotting; and a sampler picture of the theme and icons for a person to
// look at (theme-sampler.png in the test's working folder).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CFString.h"
#include "Files.h"
#include "HITheme.h"
#include "Icons.h"
#include "QuartzInternal.h"

namespace {

// Passing this value as both creator and type to RegisterIconRefFromFSRef, UnregisterIconRef and
// GetIconRef lets the registry tests share one registration key.
constexpr OSType kAny = 0x3F3F3F3F;  // four question marks

// Both file writing and folder lookups go through this, so every helper recomputes the same folder
// under TMPDIR, or under /tmp when TMPDIR is unset; mkdir -p makes repeated calls harmless, and
// the EXPECT records a failure without stopping the test.
std::string TempDir() {
  const char* t = getenv("TMPDIR");
  std::string dir = std::string(t != nullptr ? t : "/tmp") + "/icons_test";
  std::string cmd = "mkdir -p '" + dir + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
  return dir;
}

// A PNG of size x size: the top half in one colour, the bottom in another.
std::vector<UInt8> TwoTonePNG(int size, double top[3], double bottom[3]) {
  // A y-down image surface, so the first rectangle (rows 0 to size/2) is the top half as the PNG
  // stores it; with size 16 the rows 0 to 7 get top and the rows 8 to 15 get bottom.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, top[0], top[1], top[2]);
  cairo_rectangle(cr, 0, 0, size, size / 2.0);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, bottom[0], bottom[1], bottom[2]);
  cairo_rectangle(cr, 0, size / 2.0, size, size / 2.0);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::vector<UInt8> png;
  // Cairo calls the lambda once per chunk of encoded bytes, and the lambda appends each chunk to
  // png through the closure pointer, so the vector ends up holding the whole file.
  cairo_surface_write_to_png_stream(
      s,
      [](void* c, const unsigned char* d, unsigned int n) {
        static_cast<std::vector<UInt8>*>(c)->insert(static_cast<std::vector<UInt8>*>(c)->end(), d, d + n);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  return png;
}

// Red on top and blue below, so a plotted icon's orientation can be checked by sampling one pixel
// near the top and one near the bottom.
std::vector<UInt8> RedOverBlue(int size = 16) {
  double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
  return TwoTonePNG(size, red, blue);
}

// Appends x big-endian, most significant byte first: 0x01020304 pushes 01, 02, 03, 04.
void Put32(std::vector<UInt8>& v, UInt32 x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(UInt8(x >> s));
}

// Builds an icns file: an 'icns' tag and total length, then one 'ic08' chunk per PNG, each with a
// length that counts its own 8-byte header; a 100-byte PNG gives a chunk length of 108 and a file
// length of 116.
std::vector<UInt8> Icns(const std::vector<std::vector<UInt8>>& pngs) {
  std::vector<UInt8> body;
  for (const auto& png : pngs) {
    body.insert(body.end(), {'i', 'c', '0', '8'});
    Put32(body, UInt32(png.size() + 8));
    body.insert(body.end(), png.begin(), png.end());
  }
  std::vector<UInt8> file = {'i', 'c', 'n', 's'};
  Put32(file, UInt32(body.size() + 8));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Returns an FSRef for the written file so the tests can hand it to the FSRef-based icon calls; an
// empty byte vector still creates an empty file.
FSRef WriteFile(const std::string& name, const std::vector<UInt8>& bytes) {
  std::string path = TempDir() + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  return ref;
}

// A cairo image surface wrapped in a Quartz context; yDown is passed through to
// QuartzCreateContextForSurface, and the destructor releases the context before destroying the
// surface it draws on.
struct Canvas {
  Canvas(int w, int h, bool yDown)
      : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), c(QuartzCreateContextForSurface(s, yDown)) {}
  ~Canvas() {
    CGContextRelease(c);
    cairo_surface_destroy(s);
  }
  // (r, g, b, a) of the device pixel from the top-left, premultiplied.
  std::vector<int> At(int x, int y) {
    // Flushing first makes any drawing done through the context visible in the raw pixel data.
    cairo_surface_flush(s);
    uint32_t w;
    // Row y starts at y times the stride, and each ARGB32 pixel is one native-endian 32-bit word,
    // so the shifts below take alpha from the top byte, then red, green and blue.
    memcpy(&w, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
    return {int((w >> 16) & 255), int((w >> 8) & 255), int(w & 255), int(w >> 24)};
  }
  cairo_surface_t* s;
  CGContextRef c;
};

// Wraps GetIconRefOwners so a failed call is recorded while the count can still be compared
// inline.
UInt16 Owners(IconRef icon) {
  UInt16 n = 0;
  EXPECT_EQ(GetIconRefOwners(icon, &n), noErr);
  return n;
}

}  // namespace

TEST(Icons, SystemIconsCountTheirOwners) {
  IconRef a = nullptr, b = nullptr;
  // Two lookups of the same system icon must give one shared IconRef, each lookup adding an owner.
  ASSERT_EQ(GetIconRef(-32768, kSystemIconsCreator, kGenericFolderIcon, &a), noErr);
  ASSERT_EQ(GetIconRef(-32768, kSystemIconsCreator, kGenericFolderIcon, &b), noErr);
  EXPECT_EQ(a, b);
  const UInt16 held = Owners(a);
  EXPECT_EQ(AcquireIconRef(a), noErr);
  EXPECT_EQ(Owners(a), held + 1);
  // Three releases balance the one acquire and the two lookups, bringing the count back below
  // where it started.
  EXPECT_EQ(ReleaseIconRef(a), noErr);
  EXPECT_EQ(ReleaseIconRef(a), noErr);
  EXPECT_EQ(ReleaseIconRef(b), noErr);
  EXPECT_TRUE(IsValidIconRef(a));  // the system keeps its own
  // Unknown types get a document icon, not an error.
  IconRef doc = nullptr, odd = nullptr;
  GetIconRef(-32768, kSystemIconsCreator, kGenericDocumentIcon, &doc);
  ASSERT_EQ(GetIconRef(-32768, 'zzzz', 'qqqq', &odd), noErr);
  EXPECT_EQ(odd, doc);
  ReleaseIconRef(doc);
  ReleaseIconRef(odd);
  EXPECT_EQ(ReleaseIconRef(nullptr), invalidIconRefErr);
  // A pointer that was never handed out by Icon Services is rejected rather than treated as an
  // icon.
  EXPECT_EQ(ReleaseIconRef(reinterpret_cast<IconRef>(&doc)), invalidIconRefErr);
  EXPECT_EQ(GetIconRef(0, 0, 0, nullptr), paramErr);
}

TEST(Icons, RegisteringAgainKeepsHandedOutIcons) {
  double green[3] = {0, 1, 0};
  FSRef first = WriteFile("first.png", RedOverBlue());
  FSRef second = WriteFile("second.png", TwoTonePNG(16, green, green));
  IconRef one = nullptr, two = nullptr;
  // Registering makes the registry hold one owner and hands the caller a second.
  ASSERT_EQ(RegisterIconRefFromFSRef(kAny, kAny, &first, &one), noErr);
  EXPECT_EQ(Owners(one), 2);  // the registry's and ours
  // Registering another file under the same key replaces the entry; the registry drops its hold on
  // the first icon, but the first stays alive because the caller still owns it.
  ASSERT_EQ(RegisterIconRefFromFSRef(kAny, kAny, &second, &two), noErr);
  EXPECT_NE(one, two);
  ASSERT_TRUE(IsValidIconRef(one));
  EXPECT_EQ(Owners(one), 1);

  // The first still draws its own picture.
  Canvas cv(16, 16, false);
  CGRect r{{0, 0}, {16, 16}};
  // In this y-up context, device row 2 from the top is in the icon's top half, so a red pixel
  // there shows the first file's picture survived the re-registration.
  ASSERT_EQ(PlotIconRefInContext(cv.c, &r, kAlignNone, kTransformNone, nullptr, 0, one), noErr);
  EXPECT_EQ(cv.At(8, 2), (std::vector<int>{255, 0, 0, 255}));

  IconRef looked = nullptr;
  GetIconRef(-32768, kAny, kAny, &looked);
  EXPECT_EQ(looked, two);
  ReleaseIconRef(looked);

  // Ours was the last owner, so releasing it must free the icon.
  EXPECT_EQ(ReleaseIconRef(one), noErr);
  EXPECT_FALSE(IsValidIconRef(one));
  // Unregistering drops the registry's hold on the second icon; a second unregister finds no
  // entry, and the icon stays valid only because the caller still owns it.
  EXPECT_EQ(UnregisterIconRef(kAny, kAny), noErr);
  EXPECT_EQ(UnregisterIconRef(kAny, kAny), noSuchIconErr);
  EXPECT_TRUE(IsValidIconRef(two));
  ReleaseIconRef(two);
  EXPECT_FALSE(IsValidIconRef(two));
}

TEST(Icons, IconFilesAndMalformedOnes) {
  // One icns file holding the same picture at 16 and 64 pixels must register.
  FSRef icns = WriteFile("pair.icns", Icns({RedOverBlue(16), RedOverBlue(64)}));
  IconRef icon = nullptr;
  ASSERT_EQ(RegisterIconRefFromFSRef('Test', 'icns', &icns, &icon), noErr);
  ReleaseIconRef(icon);

  std::vector<UInt8> png = RedOverBlue();
  std::vector<UInt8> badLength = Icns({png});
  // Byte 12 is the first byte of the chunk's big-endian length, so the length becomes at least
  // 0x7F000000 while the file is only a few hundred bytes long.
  badLength[12] = 0x7F;  // the chunk claims more than the file holds
  std::vector<UInt8> cut(png.begin(), png.begin() + long(png.size() / 2));
  const struct {
    const char* name;
    std::vector<UInt8> bytes;
  } broken[] = {{"bad-length.icns", badLength}, {"cut.png", cut}, {"empty.icns", {}}, {"text.png", {'h', 'i'}}};
  for (const auto& b : broken) {
    FSRef ref = WriteFile(b.name, b.bytes);
    // A non-null sentinel, so the check below can show that a failed registration clears the
    // output.
    IconRef out = reinterpret_cast<IconRef>(1);
    EXPECT_EQ(RegisterIconRefFromFSRef('Test', 'bad ', &ref, &out), noIconDataAvailableErr) << b.name;
    EXPECT_EQ(out, nullptr);
  }
  FSRef folder;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(TempDir().c_str()), &folder, nullptr), noErr);
  // A folder is not an icon file, and the expected error is fnfErr rather than
  // noIconDataAvailableErr.
  EXPECT_EQ(RegisterIconRefFromFSRef('Test', 'dir ', &folder, &icon), fnfErr);
  // None of the broken files were registered, so there is no entry to remove.
  EXPECT_EQ(UnregisterIconRef('Test', 'bad '), noSuchIconErr);
  UnregisterIconRef('Test', 'icns');
}

TEST(Icons, FileIconsByKindAndExtension) {
  FSRef folder, php1 = WriteFile("a.php", {'x'}), php2 = WriteFile("b.PHP", {'x'}), txt = WriteFile("c.txt", {'x'});
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(TempDir().c_str()), &folder, nullptr), noErr);
  IconRef f = nullptr, sys = nullptr, p1 = nullptr, p2 = nullptr, t = nullptr;
  // With no catalog information passed in, the folder's icon must come from the file system, and
  // it must be the system's generic folder icon.
  ASSERT_EQ(GetIconRefFromFileInfo(&folder, 0, nullptr, 0, nullptr, 0, &f, nullptr), noErr);
  GetIconRef(-32768, kSystemIconsCreator, kGenericFolderIcon, &sys);
  EXPECT_EQ(f, sys);
  GetIconRefFromFileRef(&php1, &p1, nullptr);
  GetIconRefFromFileRef(&php2, &p2, nullptr);
  GetIconRefFromFileRef(&txt, &t, nullptr);
  // The extension match ignores case: a.php and b.PHP share one icon, distinct from both the text
  // file's icon and the folder icon.
  EXPECT_EQ(p1, p2);
  EXPECT_NE(p1, t);
  EXPECT_NE(p1, sys);
  // The catalog information decides when it carries the node flags.
  FSCatalogInfo info{};
  info.nodeFlags = kFSNodeIsDirectoryMask;
  IconRef byInfo = nullptr;
  // The text file is reported as a directory through kFSCatInfoNodeFlags, so the folder icon is
  // returned instead of the text icon.
  GetIconRefFromFileInfo(&txt, 0, nullptr, kFSCatInfoNodeFlags, &info, 0, &byInfo, nullptr);
  EXPECT_EQ(byInfo, sys);
  // Each of the six lookups added one owner, so each release must succeed.
  for (IconRef i : {f, sys, p1, p2, t, byInfo}) EXPECT_EQ(ReleaseIconRef(i), noErr);
  EXPECT_EQ(GetIconRefFromFileInfo(nullptr, 0, nullptr, 0, nullptr, 0, &f, nullptr), paramErr);
}

TEST(Icons, PlottingIsUprightAndTransformed) {
  FSRef file = WriteFile("plot.png", RedOverBlue(32));
  IconRef icon = nullptr;
  ASSERT_EQ(RegisterIconRefFromFSRef('Test', 'plot', &file, &icon), noErr);
  CGRect r{{0, 0}, {16, 16}};
  // A y-up bitmap context as it is, and a view context flipped the way the
  // program flips before plotting: red (the top) on top in both.
  Canvas up(16, 16, false), view(16, 16, true);
  // Centred in a 16-point rectangle, the 32-pixel PNG fills the whole canvas, so rows 3 and 12
  // land in the red and blue halves.
  PlotIconRefInContext(up.c, &r, kAlignAbsoluteCenter, kTransformNone, nullptr, 0, icon);
  // Translating by the height and scaling y by -1 maps 0 to 16 onto 16 to 0, so the flipped
  // rectangle still covers the whole view canvas.
  CGContextTranslateCTM(view.c, 0, 16);
  CGContextScaleCTM(view.c, 1, -1);
  PlotIconRefInContext(view.c, &r, kAlignAbsoluteCenter, kTransformNone, nullptr, 0, icon);
  for (Canvas* c : {&up, &view}) {
    EXPECT_EQ(c->At(8, 3), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(c->At(8, 12), (std::vector<int>{0, 0, 255, 255}));
  }
  // Alignment in a wide rectangle: a 16-point square at the right end.
  Canvas wide(48, 16, false);
  CGRect w{{0, 0}, {48, 16}};
  // kAlignCenterRight puts the 16-point square at x 32 to 48 of the 48-wide rectangle, so x 8
  // stays transparent and x 40 is covered.
  PlotIconRefInContext(wide.c, &w, kAlignCenterRight, kTransformNone, nullptr, 0, icon);
  EXPECT_EQ(wide.At(8, 8)[3], 0);
  EXPECT_EQ(wide.At(40, 8)[3], 255);

  Canvas sel(16, 16, false), dis(16, 16, false);
  PlotIconRefInContext(sel.c, &r, kAlignNone, kTransformSelected, nullptr, 0, icon);
  PlotIconRefInContext(dis.c, &r, kAlignNone, kTransformDisabled, nullptr, 0, icon);
  EXPECT_LT(sel.At(8, 3)[0], 200);  // darkened, still opaque
  EXPECT_EQ(sel.At(8, 3)[3], 255);
  // The disabled look halves alpha, so 255 becomes about 128, with a margin of 2 for rounding.
  EXPECT_NEAR(dis.At(8, 3)[3], 128, 2);  // faded

  EXPECT_EQ(PlotIconRefInContext(sel.c, nullptr, 0, 0, nullptr, 0, icon), paramErr);
  ReleaseIconRef(icon);
  UnregisterIconRef('Test', 'plot');
  // The icon was released and then unregistered, leaving no owners, so plotting it must now fail.
  EXPECT_EQ(PlotIconRefInContext(sel.c, &r, 0, 0, nullptr, 0, icon), invalidIconRefErr);
}

// Not a check: a picture of the theme for a person to look at.
TEST(Icons, SamplerPicture) {
  const int W = 520, H = 300;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  // A y-down context, so every rectangle in this picture is given from the top-left of the image.
  CGContextRef c = QuartzCreateContextForSurface(s, true);
  HIThemeSetFill(kThemeBrushDialogBackgroundActive, nullptr, c, kHIThemeOrientationNormal);
  CGContextFillRect(c, CGRect{{0, 0}, {double(W), double(H)}});

  // Non-white text is drawn black at 0.85 alpha; white at full alpha is used on the default button
  // and the highlighted row.
  auto text = [&](const char* str, HIRect box, ThemeFontID font, HIThemeTextHorizontalFlush flush, bool white) {
    CFStringRef cf = CFStringCreateWithCString(nullptr, str, kCFStringEncodingUTF8);
    HIThemeTextInfo info = HIThemeOneLineTextInfo(font, flush);
    CGContextSetGrayFillColor(c, white ? 1 : 0, white ? 1 : 0.85);
    HIThemeDrawTextBox(cf, &box, &info, c, kHIThemeOrientationNormal);
    CFRelease(cf);
  };

  const struct {
    ThemeButtonKind kind;
    ThemeDrawState state;
    ThemeButtonValue value;
    ThemeButtonAdornment adorn;
    const char* title;
  } buttons[] = {
      {kThemePushButton, kThemeStateActive, 0, kThemeAdornmentDefault, "OK"},
      {kThemePushButton, kThemeStateActive, 0, 0, "Cancel"},
      {kThemePushButton, kThemeStatePressed, 0, 0, "Pressed"},
      {kThemePushButton, kThemeStateUnavailable, 0, 0, "Disabled"},
      {kThemePopupButton, kThemeStateActive, 0, 0, "Pop-up menu"},
      {kThemeBevelButton, kThemeStateActive, 0, 0, "Bevel"},
      {kThemeLargeBevelButton, kThemeStatePressed, 0, 0, "Pressed"},
      {kThemeCheckBox, kThemeStateActive, kThemeButtonOn, 0, "Check box on"},
      {kThemeCheckBox, kThemeStateActive, kThemeButtonOff, 0, "Check box off"},
      {kThemeRadioButton, kThemeStateActive, kThemeButtonOn, 0, "Radio on"},
      {kThemeRadioButton, kThemeStateInactive, kThemeButtonOff, 0, "Radio inactive"},
      {kThemeCheckBox, kThemeStateActive, kThemeButtonMixed, 0, "Mixed"},
  };
  for (size_t i = 0; i < sizeof buttons / sizeof buttons[0]; ++i) {
    const auto& b = buttons[i];
    // Four buttons per row, 120 points apart, with rows 34 points apart; button 5, for example,
    // sits at (140, 54), and the three rows end at y 110, above the list at 130.
    HIRect bounds{{20 + (i % 4) * 120.0, 20 + (i / 4) * 34.0}, {108, 22}};
    HIThemeButtonDrawInfo info{};
    info.state = b.state;
    info.kind = b.kind;
    info.value = b.value;
    info.adornment = b.adorn;
    HIRect label;
    // The label rectangle that HIThemeDrawButton returns is where the title is then drawn.
    HIThemeDrawButton(&bounds, &info, c, kHIThemeOrientationNormal, &label);
    const bool push = b.kind == kThemePushButton || b.kind == kThemePopupButton || b.kind == kThemeBevelButton ||
                      b.kind == kThemeLargeBevelButton;
    text(b.title, label, push ? kThemeSystemFont : kThemeSmallSystemFont,
         push ? kHIThemeTextHorizontalFlushCenter : kHIThemeTextHorizontalFlushLeft,
         (b.adorn & kThemeAdornmentDefault) != 0);
  }

  // A list with a selected row, text of several fonts, a truncated title.
  HIRect list{{20, 130}, {230, 150}};
  // The fill below clears the list to white before the frame is drawn around it.
  HIThemeFrameDrawInfo frame{0, kHIThemeFrameListBox, kThemeStateActive, true};
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, list);
  HIThemeDrawFrame(&list, &frame, c, kHIThemeOrientationNormal);
  const OSType types[] = {kGenericFolderIcon, kGenericDocumentIcon, kGenericApplicationIcon, kTrashIcon,
                          kUnknownFSObjectIcon, kInternetLocationFTPIcon, kAlertCautionIcon};
  const char* names[] = {"Projects", "index.php", "Quorvel", "Trash", "Unknown item", "FTP server",
                         "A very long name that will not fit in the row at all"};
  // Seven rows of 20 points from y 131 end at 271, inside the list's 130 to 280.
  for (int row = 0; row < 7; ++row) {
    CGRect rr{{21, 131 + row * 20.0}, {228, 20}};
    if (row % 2 == 1) {
      HIThemeSetFill(kThemeBrushListViewOddRowBackground, nullptr, c, kHIThemeOrientationNormal);
      CGContextFillRect(c, rr);
    }
    // The highlight is filled after the odd-row band, so on row 1 it covers the band.
    if (row == 1) {
      HIThemeSetFill(kThemeBrushAlternatePrimaryHighlightColor, nullptr, c, kHIThemeOrientationNormal);
      CGContextFillRect(c, rr);
    }
    IconRef icon = nullptr;
    GetIconRef(-32768, kSystemIconsCreator, types[row], &icon);
    CGContextSaveGState(c);
    // Translating by 2y + 20 and then scaling y by -1 maps each y to 2y + 20 - y, so the row's
    // band from y to y + 20 maps onto itself; the icon stays in place but is drawn upright.
    CGContextTranslateCTM(c, 0, 2 * rr.origin.y + 20);
    CGContextScaleCTM(c, 1, -1);
    CGRect ib{{26, rr.origin.y + 2}, {16, 16}};
    PlotIconRefInContext(c, &ib, kAlignAbsoluteCenter, row == 1 ? kTransformSelected : kTransformNone, nullptr, 0,
                         icon);
    CGContextRestoreGState(c);
    ReleaseIconRef(icon);
    text(names[row], HIRect{{48, rr.origin.y}, {195, 20}}, kThemeSmallSystemFont, kHIThemeTextHorizontalFlushLeft,
         row == 1);
  }

  // Large icons, disabled and selected looks, and the smaller parts.
  const OSType big[] = {kGenericFolderIcon, kGenericApplicationIcon, kAlertNoteIcon, kAlertStopIcon};
  for (int i = 0; i < 4; ++i) {
    IconRef icon = nullptr;
    GetIconRef(-32768, kSystemIconsCreator, big[i], &icon);
    CGContextSaveGState(c);
    // The same flip for the band from 130 to 178, so the 48-point icons land where ib says.
    CGContextTranslateCTM(c, 0, 2 * 130.0 + 48);
    CGContextScaleCTM(c, 1, -1);
    CGRect ib{{270 + i * 60.0, 130}, {48, 48}};
    PlotIconRefInContext(c, &ib, kAlignAbsoluteCenter, i == 3 ? kTransformDisabled : kTransformNone, nullptr, 0,
                         icon);
    CGContextRestoreGState(c);
    ReleaseIconRef(icon);
  }
  HIRect placard{{270, 200}, {110, 22}};
  HIThemePlacardDrawInfo pinfo{0, kThemeStateActive};
  HIThemeDrawPlacard(&placard, &pinfo, c, kHIThemeOrientationNormal);
  text("Line 12, Col 4", placard, kThemeMiniSystemFont, kHIThemeTextHorizontalFlushCenter, false);
  HIRect sep{{270, 232}, {230, 4}};
  HIThemeSeparatorDrawInfo sinfo{0, kThemeStateActive};
  HIThemeDrawSeparator(&sep, &sinfo, c, kHIThemeOrientationNormal);
  HIRect group{{390, 196}, {110, 84}};
  HIThemeGroupBoxDrawInfo ginfo{0, kThemeStateActive, kHIThemeGroupBoxKindPrimary};
  HIThemeDrawGroupBox(&group, &ginfo, c, kHIThemeOrientationNormal);
  HIThemeButtonDrawInfo disc{};
  disc.state = kThemeStateActive;
  disc.kind = kThemeDisclosureButton;
  disc.value = kThemeDisclosureDown;
  HIRect db{{398, 204}, {14, 14}};
  HIThemeDrawButton(&db, &disc, c, kHIThemeOrientationNormal, nullptr);
  text("Group", HIRect{{414, 204}, {80, 14}}, kThemeSmallEmphasizedSystemFont, kHIThemeTextHorizontalFlushLeft,
       false);
  HIThemePopupArrowDrawInfo arrow{0, kThemeStateActive, kThemeArrowDown, kThemeArrow7pt};
  HIRect ab{{400, 240}, {10, 10}};
  HIThemeDrawPopupArrow(&ab, &arrow, c, kHIThemeOrientationNormal);
  HIRect field{{270, 250}, {110, 22}};
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, field);
  HIThemeFrameDrawInfo finfo{0, kHIThemeFrameTextFieldSquare, kThemeStateActive, false};
  HIThemeDrawFrame(&field, &finfo, c, kHIThemeOrientationNormal);
  text("Search", HIRect{{276, 250}, {100, 22}}, kThemeSmallSystemFont, kHIThemeTextHorizontalFlushLeft, false);
  // The shadow is set last, so it falls only on the ellipse filled below.
  CGContextSetShadow(c, CGSize{0, -1}, 2);
  CGContextSetRGBFillColor(c, 0.531, 0.595, 0.741, 1);
  CGContextAddEllipseInRect(c, CGRect{{440, 240}, {40, 30}});
  CGContextFillPath(c);

  // The context is released before the surface is written out and destroyed.
  CGContextRelease(c);
  EXPECT_EQ(cairo_surface_write_to_png(s, "theme-sampler.png"), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}
