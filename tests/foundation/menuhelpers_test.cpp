// Menu helpers: finding, marking, command texts and item icons.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CFString.h"
#include "HeadlessHost.h"
#include "PascalCarbonCommon.h"
#include "FileBytes.h"
#include "ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// A red 2 x 2 PNG picture.
const char kPNG[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x06"
    "\x00\x00\x00\x72\xb6\x0d\x24\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x84\x19"
    "\x60\x0c\x00\x47\xca\x07\xf9\x67\x59\x6e\xb7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// The main bundle of this test program, named before anything asks for it,
// with a picture and a file that is no picture among its resources.
struct TestBundle : ScratchBundle {
  // An empty root means the scratch bundle could not be made, so no resources are written.
  TestBundle() : ScratchBundle("menubundle") {
    if (root.empty()) return;
    const std::string images = resources + "/Images";
    fs::create_directories(images);
    // Dropping one byte leaves out the literal's closing NUL, and the length-taking constructor
    // keeps the zero bytes inside the picture.
    WriteFile(images + "/red.png", std::string(kPNG, sizeof kPNG - 1));
    // Has a picture's name but not a picture's contents, so loads of it must fail.
    WriteFile(images + "/broken.png", "not a picture");
  }
} gTestBundle;

// Builds a menu whose items are numbered from 1 in the order given; the caller releases it.
MenuRef MakeMenu(std::initializer_list<const char*> items) {
  MenuRef menu = nullptr;
  CreateNewMenu(1, 0, &menu);
  for (const char* text : items) AppendMenuItemTextWithCFString(menu, CFSTR(text), 0, 0, nullptr);
  return menu;
}

TEST(MenuHelpersTest, FindAndMarkItems) {
  MenuRef menu = MakeMenu({"Alpha", "Beta", "Gamma"});
  // False here makes the search ignore case, so "bETA" finds item 2; an item that is absent, or a
  // null menu, gives 0.
  EXPECT_EQ(FindMenuItem("bETA", false, menu), 2);
  EXPECT_EQ(FindMenuItem("Delta", true, menu), 0);
  EXPECT_EQ(FindMenuItem("Alpha", false, nullptr), 0);

  EXPECT_EQ(GetSelectedMenuItem(menu), 0);
  EXPECT_TRUE(GetSelectedMenuItemText(menu).empty());
  ToggleMenuItem(3, menu);
  // Marking item 2 clears the mark on item 3, so at most one item stays marked, as the check of
  // item 3 below shows.
  ToggleMenuItem(2, menu);
  EXPECT_EQ(GetSelectedMenuItem(menu), 2);
  EXPECT_EQ(GetSelectedMenuItemText(menu).str(), "Beta");
  CharParameter mark = 0;
  GetItemMark(menu, 3, &mark);
  EXPECT_EQ(mark, noMark);
  // Item 0 removes every mark, so nothing is selected after it.
  ToggleMenuItem(0, menu);
  EXPECT_EQ(GetSelectedMenuItem(menu), 0);
  ReleaseMenu(menu);
}

TEST(MenuHelpersTest, CommandMenuItemText) {
  MenuRef menu = MakeMenu({"Open", "Save"});
  // A zero-filled command names no menu, so there is no text to give.
  HICommand command{};
  EXPECT_TRUE(GetCommandMenuItemText(command).empty());
  command.menu.menuRef = menu;
  command.menu.menuItemIndex = 2;
  EXPECT_EQ(GetCommandMenuItemText(command).str(), "Save");
  // An index past the last item gives empty text and sets Err.
  command.menu.menuItemIndex = 9;
  EXPECT_TRUE(GetCommandMenuItemText(command).empty());
  EXPECT_NE(Err, noErr);
  ReleaseMenu(menu);
}

TEST(MenuHelpersTest, ItemIconOutlivesTheCallersReference) {
  MenuRef menu = MakeMenu({"Folder"});
  SetMenuItemIconRef(menu, 1, kSystemIconsCreator, kGenericFolderIcon);
  EXPECT_EQ(Err, noErr);
  UInt8 type = 0;
  Handle icon = nullptr;
  ASSERT_EQ(GetMenuItemIconHandle(menu, 1, &type, &icon), noErr);
  EXPECT_EQ(type, kMenuIconRefType);
  EXPECT_TRUE(IsValidIconRef(reinterpret_cast<IconRef>(icon)));
  // Owner counts are compared against this starting value, not against fixed numbers.
  UInt16 owners = 0;
  GetIconRefOwners(reinterpret_cast<IconRef>(icon), &owners);
  RetainMenuIcon(icon, kMenuIconRefType);
  UInt16 more = 0;
  GetIconRefOwners(reinterpret_cast<IconRef>(icon), &more);
  EXPECT_EQ(more, owners + 1);
  ReleaseMenuIcon(icon, kMenuIconRefType);
  // The type 3 call changes no count, so the single release of the IconRef brings it back to the
  // start.
  ReleaseMenuIcon(icon, 3);  // other kinds are ignored
  GetIconRefOwners(reinterpret_cast<IconRef>(icon), &more);
  EXPECT_EQ(more, owners);
  ReleaseMenu(menu);
}

TEST(MenuHelpersTest, BundleImagesAndIcons) {
  CGImageRef image = LoadPNGImage("red.png", "Images");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 2u);
  CGImageRelease(image);
  EXPECT_EQ(LoadPNGImage("broken.png", "Images"), nullptr);

  // Registering under a creator and type lets GetIconRef with the same pair return the same ref.
  IconRef icon = RegisterIconRef('Test', 'redd', "red.png", "Images");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Err, noErr);
  IconRef again = nullptr;
  EXPECT_EQ(GetIconRef(0, 'Test', 'redd', &again), noErr);
  EXPECT_EQ(again, icon);
  // Two releases: one for the reference that GetIconRef handed out, one for the reference
  // RegisterIconRef returned.
  ReleaseIconRef(again);
  ReleaseIconRef(icon);
  // An icon loaded without being registered is still returned and must be released.
  IconRef unknown = LoadIconRef("red.png", "Images");
  EXPECT_NE(unknown, nullptr);
  ReleaseIconRef(unknown);
  EXPECT_EQ(LoadIconRef("broken.png", "Images"), nullptr);
  EXPECT_NE(Err, noErr);

  FSRef folder{};
  // An empty file name resolves to the Images folder itself.
  ASSERT_EQ(FSGetResourceFile("Images", "", folder), noErr);
  IconRef folderIcon = FSGetIcon(folder);
  EXPECT_NE(folderIcon, nullptr);
  EXPECT_EQ(Err, noErr);
  ReleaseIconRef(folderIcon);
}

TEST(MenuHelpersTest, SegmentContentStaysUsable) {
  HIViewRef segments = nullptr;
  CGRect frame{{0, 0}, {100, 20}};
  ASSERT_EQ(HISegmentedViewCreate(&frame, &segments), noErr);
  HISegmentedViewSetSegmentCount(segments, 2);
  HISegmentedViewSetContent(segments, 1, kSystemIconsCreator, kTrashIcon, kHISegmentBehaviorMomentary, 'trsh');
  EXPECT_EQ(Err, noErr);
  // The segment keeps its command and behaviour, which are read back below.
  HISegmentedViewSetContentWithImage(segments, 2, "red.png", "Images", kHISegmentBehaviorToggles, 'redd');
  EXPECT_EQ(HISegmentedViewGetSegmentCommand(segments, 2), UInt32('redd'));
  EXPECT_EQ(HISegmentedViewGetSegmentBehavior(segments, 2), kHISegmentBehaviorToggles);
  ControlButtonContentInfo content{};
  // Segment 1, set from an icon, copies out as an IconRef; segment 2, set from a picture, copies
  // out as a CGImage.
  HISegmentedViewCopySegmentImage(segments, 1, &content);
  EXPECT_EQ(content.contentType, kControlContentIconRef);
  EXPECT_TRUE(IsValidIconRef(static_cast<IconRef>(content.u.iconRef)));
  HISegmentedViewCopySegmentImage(segments, 2, &content);
  ASSERT_EQ(content.contentType, kControlContentCGImageRef);
  EXPECT_EQ(CGImageGetWidth(static_cast<CGImageRef>(content.u.imageRef)), 2u);
  CFRelease(segments);
}

TEST(MenuHelpersTest, OpenURLWithApplication) {
  // The headless host records launch requests instead of carrying them out, so the list starts
  // empty.
  HeadlessClearLaunchRequests();
  FSRef app{};
  ASSERT_EQ(FSGetResourceFile("red.png", "Images", app), noErr);
  // An empty URL makes no request.
  LSOpenURLWithApplication("", app);
  EXPECT_TRUE(HeadlessCopyLaunchRequests().empty());
  LSOpenURLWithApplication("http://example.com/", app);
  const auto requests = HeadlessCopyLaunchRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "http://example.com/");
  // The request names the application by its path, which holds the file name.
  EXPECT_NE(requests[0].application.find("red.png"), std::string::npos);
  HeadlessClearLaunchRequests();
  // An empty FSRef names no application, so nothing is recorded and Err is set.
  LSOpenURLWithApplication("http://example.com/", FSRef{});
  EXPECT_TRUE(HeadlessCopyLaunchRequests().empty());
  EXPECT_NE(Err, noErr);
}

TEST(MenuHelpersTest, MissingBundleFilesGiveNil) {
  EXPECT_EQ(LoadPNGImage("none.png", "Images"), nullptr);
  EXPECT_EQ(LoadIconRef("none.icns", "Icons"), nullptr);
  FSRef none{};
  // An empty FSRef gives no icon and sets Err, like the missing bundle files above.
  EXPECT_EQ(FSGetIcon(none), nullptr);
  EXPECT_NE(Err, noErr);
}

}  // namespace
