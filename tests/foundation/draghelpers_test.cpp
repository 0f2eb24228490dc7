// Drag helpers: flavour look-up and walks, file promises for the file
// manager and where they were dropped; menu item help and the contextual
// menu font.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Aliases.h"
#include "HITheme.h"
#include "MacHelp.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "WASTE.h"
#include "PathFiles.h"

namespace {

// Item 10 holds 'utxt' then 'TEXT', and item 20 holds 'TEXT' then 'furl'. The sizes leave out the
// terminating NUL.
struct DragFixture : ::testing::Test {
  DragRef drag = nullptr;
  void SetUp() override {
    ASSERT_EQ(noErr, NewDrag(&drag));
    AddDragItemFlavor(drag, 10, 'utxt', "u1", 2, 0);
    AddDragItemFlavor(drag, 10, 'TEXT', "t1", 2, 0);
    AddDragItemFlavor(drag, 20, 'TEXT', "t22", 3, 0);
    AddDragItemFlavor(drag, 20, 'furl', "file:///x", 9, 0);
  }
  void TearDown() override { DisposeDrag(drag); }
};

// Copies the whole block into a string, then frees it. Nil becomes "(nil)" so that both outcomes
// compare as strings.
std::string Block(Ptr p) {
  if (p == nullptr) return "(nil)";
  std::string s(p, size_t(GetPtrSize(p)));
  void* v = p;
  ReleasePtr(v);
  return s;
}

TEST_F(DragFixture, FlavourLookUpAndWalk) {
  EXPECT_TRUE(DragContainsFlavor(drag, 'furl'));
  EXPECT_EQ(noErr, Err);
  EXPECT_TRUE(DragContainsFlavor(drag, 'TEXT'));
  EXPECT_FALSE(DragContainsFlavor(drag, 'PICT'));

  struct {
    UInt16 index;
    FlavorType type;
    const char* expected;
  } cases[] = {
      {1, 'TEXT', "t1"}, {2, 'TEXT', "t22"}, {1, 0, "u1"}, {2, 0, "t22"}, {2, 'utxt', "(nil)"}, {3, 'TEXT', "(nil)"},
  };
  // The index is the item's position from 1, not its reference number. Type 0 takes the item's
  // first flavour. A missing flavour, or index 3 past the two items, gives nil.
  for (const auto& c : cases) EXPECT_EQ(c.expected, Block(DragGetFlavorData(drag, c.index, c.type))) << c.index;
  // The last case, index 3, leaves badDragItemErr in Err.
  EXPECT_EQ(badDragItemErr, Err);

  std::vector<std::string> seen;
  // The walk visits items in order and each item's flavours in the order they were added, passing
  // each data block sized by GetPtrSize.
  DragApplyFunction(
      drag,
      [](FlavorType type, Ptr data, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(FCCToString(type).str() + "=" +
                                                                  std::string(data, size_t(GetPtrSize(data))));
      },
      &seen);
  EXPECT_EQ((std::vector<std::string>{"utxt=u1", "TEXT=t1", "TEXT=t22", "furl=file:///x"}), seen);
  EXPECT_EQ(noErr, Err);
}

TEST_F(DragFixture, FinderPromiseFlavours) {
  FSAddDragFinderAlias(drag, 30, "report.txt");
  EXPECT_EQ(noErr, Err);
  Size size = 0;
  ASSERT_EQ(noErr, GetFlavorDataSize(drag, 30, 'alia', &size));
  // The 256-byte 'alia' is a Pascal string (length byte 10, then "report.txt") followed by 245
  // zero bytes: 1 + 10 + 245 = 256.
  EXPECT_EQ(256, size);
  // The reference number is 30, but it is the third item, so its index is 3.
  std::string alia = Block(DragGetFlavorData(drag, 3, 'alia'));
  EXPECT_EQ(std::string("\x0Areport.txt", 11), alia.substr(0, 11));
  EXPECT_EQ(std::string(245, '\0'), alia.substr(11));

  HFSFlavor hfs{};
  size = sizeof hfs;
  ASSERT_EQ(noErr, GetFlavorData(drag, 30, 'hfs ', &hfs, &size, 0));
  // The 'hfs ' flavour is 80 bytes, with file type 0 and a 10-character name.
  EXPECT_EQ(80, size);
  EXPECT_EQ(0u, hfs.fileType);
  EXPECT_EQ(10, hfs.fileSpec.name[0]);
  PromiseHFSFlavor promise{};
  size = sizeof promise;
  ASSERT_EQ(noErr, GetFlavorData(drag, 30, 'phfs', &promise, &size, 0));
  EXPECT_EQ(14, size);
  const FlavorType promised = promise.promisedFlavor;  // a packed record: read by value
  EXPECT_EQ(FlavorType('hfs '), promised);
  FlavorType third = 0;
  GetFlavorType(drag, 30, 3, &third);
  EXPECT_EQ(FlavorType('phfs'), third);
}

struct DropLocation : DragFixture {
  std::string folder;
  void SetUp() override {
    DragFixture::SetUp();
    const char* tmp = getenv("TMPDIR");
    // The folder is unique per process, under TMPDIR or else /tmp.
    folder = std::string(tmp ? tmp : "/tmp") + "/promise-drop-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0755);
  }
  void TearDown() override {
    // rmdir succeeds only on an empty folder, and the test creates nothing inside it.
    rmdir(folder.c_str());
    DragFixture::TearDown();
  }
  // The :: prefix is needed because this member hides the free function of the same name.
  void DropIntoFolder() { ::DropIntoFolder(drag, folder); }
};

TEST_F(DropLocation, PromisedNameAndFolder) {
  // The name is seeded with "stale" so the test can see it cleared on failure.
  Str255 name = "stale";
  CFURLRef url = nullptr;
  // Not dropped into a folder.
  EXPECT_EQ(fnfErr, FSGetDragFinderLocation(drag, 1, name, url));
  EXPECT_TRUE(name.empty());
  // Err mirrors the returned fnfErr.
  EXPECT_EQ(fnfErr, Err);

  DropIntoFolder();
  // The item carries no 'alia' flavour.
  name = "stale";
  // Item 1 has no 'alia', so the lookup fails even though a drop folder is now set.
  EXPECT_EQ(fnfErr, FSGetDragFinderLocation(drag, 1, name, url));
  EXPECT_TRUE(name.empty());
  // A URL may have been set despite the error, so it is released if present.
  if (url) CFRelease(url);
  url = nullptr;

  FSAddDragFinderAlias(drag, 30, "report.txt");
  ASSERT_EQ(noErr, FSGetDragFinderLocation(drag, 3, name, url));
  EXPECT_EQ(noErr, Err);
  EXPECT_EQ(std::string("report.txt"), name.str());
  ASSERT_NE(nullptr, url);
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  // The URL is the drop folder itself, not the folder joined with "report.txt".
  EXPECT_EQ(folder, PCFSTR(path).str());
  CFRelease(path);
  CFRelease(url);

  // A short 'alia' from elsewhere whose length byte claims more than it holds.
  AddDragItemFlavor(drag, 40, 'alia', "\xC8" "ab", 3, 0);
  // The literal is split after the escape so that "ab" is not read as more hex digits.
  url = nullptr;
  // The name is clipped to the two bytes actually present, so it comes back as "ab".
  ASSERT_EQ(noErr, FSGetDragFinderLocation(drag, 4, name, url));
  EXPECT_EQ(std::string("ab"), name.str());
  CFRelease(url);

  // A drop location whose alias bytes are damaged resolves to nothing.
  AEDesc bad;
  AECreateDesc(typeAlias, "QALS", 4, &bad);
  // The damaged descriptor replaces the good drop folder, so item 3 now fails with paramErr and
  // the URL stays nil.
  SetDropLocation(drag, &bad);
  AEDisposeDesc(&bad);
  url = nullptr;
  EXPECT_EQ(paramErr, FSGetDragFinderLocation(drag, 3, name, url));
  EXPECT_EQ(nullptr, url);
}

TEST(MenuHelpAndFont, ItemHelpTagAndToolbarFont) {
  MenuRef menu = nullptr;
  ASSERT_EQ(noErr, CreateNewMenu(0, 0, &menu));
  AppendMenuItemTextWithCFString(menu, CFSTR("Open"), 0, 0, nullptr);
  SetMenuItemHelp(menu, 1, "Opens the selected file");
  EXPECT_EQ(noErr, Err);
  HMHelpContentRec content{};
  ASSERT_EQ(noErr, HMGetMenuItemHelpContent(menu, 1, &content));
  EXPECT_EQ(0, content.version);
  // The help text arrives in the first content slot as a CFString, which the caller releases. The
  // second slot is empty.
  EXPECT_EQ(HMContentType(kHMCFStringContent), content.content[0].contentType);
  EXPECT_EQ(HMContentType(kHMNoContent), content.content[1].contentType);
  EXPECT_EQ(std::string("Opens the selected file"), PCFSTR(content.content[0].u.tagCFString).str());
  CFRelease(content.content[0].u.tagCFString);
  SetMenuItemHelp(menu, 9, "none");
  // Menu item 9 does not exist, so Err reports a failure.
  EXPECT_NE(noErr, Err);

  // A return of 0 means the menu now uses the toolbar theme font, which the checks below compare.
  EXPECT_EQ(0, SetContextualMenuFont(menu));
  EXPECT_EQ(noErr, Err);
  unsigned char family[256] = {};
  SInt16 size = 0;
  Style style = 0;
  ASSERT_EQ(noErr, GetThemeFont(kThemeToolbarFont, 0, family, &size, &style));
  SInt16 id = 0;
  UInt16 menuSize = 0;
  GetMenuFont(menu, &id, &menuSize);
  EXPECT_EQ(UInt16(size), menuSize);
  unsigned char named[256] = {};
  ASSERT_TRUE(FMGetFontFamilyName(id, named));
  // Both names are Pascal strings, so family[0] + 1 bytes cover the length byte and every
  // character.
  EXPECT_EQ(0, std::memcmp(named, family, size_t(family[0]) + 1));
  ReleaseMenu(menu);
}

}  // namespace
