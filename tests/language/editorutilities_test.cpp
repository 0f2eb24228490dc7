// Editor window pieces: the local web server's address of a file, the
// check marks and icons of the preview and run menus, and the side pane's
// mode switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CFString.h"
#include "CFStringText.h"
#include "CFURL.h"
#include "EditorUtilities.h"
#include "Icons.h"
#include "PreferenceUtilities.h"

namespace {

namespace fs = std::filesystem;

std::string Title(MenuRef menu, MenuItemIndex item) { return MenuItemTextOf(menu, item); }

// "x" for each checked item, "." for the others.
std::string Checks(MenuRef menu) {
  std::string out;
  // Menu items are numbered from 1, so the loop runs up to and including CountMenuItems; any
  // nonzero mark counts as checked, so a four-item menu with only its first item marked reads
  // "x...".
  for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
    CharParameter mark = 0;
    GetItemMark(menu, i, &mark);
    out += mark ? 'x' : '.';
  }
  return out;
}

// True only when the call succeeds, the icon is of IconRef type and the handle is set; an item
// carrying an icon of another type counts as having none.
bool HasIcon(MenuRef menu, MenuItemIndex item) {
  UInt8 type = 0;
  Handle icon = nullptr;
  return GetMenuItemIconHandle(menu, item, &type, &icon) == noErr && type == kMenuIconRefType && icon != nullptr;
}

MenuRef NewMenu(std::initializer_list<const char*> items) {
  MenuRef menu = nullptr;
  CreateNewMenu(400, 0, &menu);
  for (const char* item : items) {
    CFStringRef title = CFStringCreateWithCString(nullptr, item, kCFStringEncodingUTF8);
    // An item whose text starts with '-' becomes a separator, and its text still holds the dash.
    const MenuItemAttributes attributes = *item == '-' ? MenuItemAttributes(kMenuItemAttrSeparator) : 0;
    AppendMenuItemTextWithCFString(menu, title, attributes, 0, nullptr);
    // Balances the Create above; the loop holds no reference to the title after the append.
    CFRelease(title);
  }
  return menu;
}

TEST(EditorUtilities, AFileInAUsersWebFolderHasALocalAddress) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/Users/someuser/Sites/shop/index.php", "http://localhost/~someuser/shop/index.php"},
      {"/Users/someuser/Sites/my page.html", "http://localhost/~someuser/my%20page.html"},
      {"/Users/someuser/Documents/a.php", ""},
      {"/Users/someuser/Sites", "/Users/someuser/Sites"},
      {"/home/anna/public_html/blog/post.php", "http://localhost/~anna/blog/post.php"},
      {"//home//anna//public_html//a b//c.html", "http://localhost/~anna/a%20b/c.html"},
      // A web folder with no user before it: the path itself.
      {"/srv/Sites/a.html", "/srv/Sites/a.html"},
      // Fewer than two components: unchanged, blanks encoded.
      {"/my file", "/my%20file"},
      {"", ""},
  };
  // The failing path is streamed into the message; the cases cover blanks encoded as %20 (my
  // page.html gives my%20page.html), doubled slashes collapsed, a path outside the web folder
  // giving an empty string, and the bare web folder coming back unchanged.
  for (const Case& c : cases) EXPECT_EQ(FormatLocalhostURL(c.path), c.url) << c.path;
  // Long paths are not cut.
  const std::string longName(300, 'x');
  // The name alone is 300 characters, longer than any Str255 can hold, and the expected address
  // keeps every one of them.
  EXPECT_EQ(FormatLocalhostURL("/home/anna/public_html/" + longName), "http://localhost/~anna/" + longName);
}

TEST(EditorUtilities, TheProjectsModesCheckTheirMenuItems) {
  MenuRef run = NewMenu({"Run & Debug", "Run & Preview", "Run in Terminal Mode", "Check Syntax"});
  struct Case {
    const char* mode;
    const char* checks;
  } runs[] = {{"Run & Debug", "x..."}, {"Run & Preview", ".x.."}, {"Run in Terminal Mode", "..x."},
              {"Check Syntax", "...x"}, {"Default", "...."}, {"check syntax", "...."}};
  // "Default" and the lower-case "check syntax" mark nothing, so only an exact match checks an
  // item.
  for (const Case& c : runs) {
    const Str255 mode(c.mode);
    // The same menu is reused, so each call must also clear the previous mark: after "x..." the
    // next mode must give ".x..", not "xx..".
    SetupRunMenu(run, &mode);
    EXPECT_EQ(Checks(run), c.checks) << c.mode;
  }
  // A null mode clears every mark.
  SetupRunMenu(run, nullptr);
  EXPECT_EQ(Checks(run), "....");
  for (MenuItemIndex i = 1; i <= 4; ++i) EXPECT_TRUE(HasIcon(run, i)) << i;
  ReleaseMenu(run);

  MenuRef preview = NewMenu({"Disk", "Server", "Localhost", "-", "Preview in", "Window", "-", "Applications"});
  const Str255 server("Server");
  SetupPreviewMenu(preview, &server, FSRef{});
  EXPECT_EQ(Checks(preview), ".x......");
  const Str255 disk("Disk");
  SetupPreviewMenu(preview, &disk, FSRef{});
  EXPECT_EQ(Checks(preview), "x.......");
  SetupPreviewMenu(preview, nullptr, FSRef{});
  EXPECT_EQ(Checks(preview), "........");
  // Every item except the separators at 4 and 7 carries an icon.
  for (MenuItemIndex i : {1, 2, 3, 5, 6, 8}) EXPECT_TRUE(HasIcon(preview, i)) << i;
  // Without a preview application item 5 keeps its text.
  EXPECT_EQ(Title(preview, 5), "Preview in");
  ReleaseMenu(preview);
}

// OneBrowser is installed as a plain function with no context argument, so the path reaches it
// through this global.
fs::path gBrowser;
CFArrayRef OneBrowser() {
  const std::string s = gBrowser.string();
  CFURLRef url =
      CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()), false);
  // The array callbacks retain the URL, so the release below leaves the array as its only owner,
  // and the caller owns the returned array.
  CFArrayRef array = CFArrayCreate(nullptr, reinterpret_cast<const void**>(&url), 1, &kCFTypeArrayCallBacks);
  CFRelease(url);
  return array;
}

TEST(EditorUtilities, ThePreviewMenuNamesTheChosenApplication) {
  const fs::path folder = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "editorutilities";
  fs::create_directories(folder);
  gBrowser = folder / "browser.desktop";
  // The Name line is the text the preview menu is expected to show for this application.
  std::ofstream(gBrowser) << "[Desktop Entry]\nType=Application\nName=Web Browser\nExec=/bin/true %u\n";
  SetPreviewApplicationSource(OneBrowser);
  FSRef browser{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(gBrowser.c_str()), &browser, nullptr), noErr);

  MenuRef preview = NewMenu({"Disk", "Server", "Localhost", "-", "Preview in", "Window", "-", "Applications"});
  MenuRef applications = NewMenu({"stale"});
  // The submenu starts with one stale item, so the count below proves SetupPreviewMenu rebuilt it
  // rather than appending.
  SetMenuItemHierarchicalMenu(preview, 8, applications);
  SetupPreviewMenu(preview, nullptr, browser);
  EXPECT_EQ(Title(preview, 5), "Preview in Web Browser");
  ASSERT_EQ(CountMenuItems(applications), 1);
  EXPECT_EQ(Title(applications, 1), "Web Browser");
  EXPECT_EQ(Checks(applications), "x");

  // Clears the global source so later tests do not list a file that is deleted just below.
  SetPreviewApplicationSource(nullptr);
  ReleaseMenu(applications);
  ReleaseMenu(preview);
  fs::remove_all(folder);
}

TEST(EditorUtilities, TheModeSwitchHasOneRadioSegmentPerMode) {
  HIViewRef view = CreateModeSegmentView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(HISegmentedViewGetSegmentCount(view), 3u);
  const UInt32 commands[] = {kModeProjectCommand, kModeFTPCommand, kModeSymbolsCommand};
  // Segments are numbered from 1 while commands is indexed from 0, hence segment - 1.
  for (UInt32 segment = 1; segment <= 3; ++segment) {
    EXPECT_EQ(HISegmentedViewGetSegmentBehavior(view, segment), kHISegmentBehaviorRadio);
    EXPECT_EQ(HISegmentedViewGetSegmentCommand(view, segment), commands[segment - 1]);
    // Starts as true so that the EXPECT_FALSE below shows the call wrote false, meaning a fixed
    // width of at least 16.
    Boolean automatic = true;
    EXPECT_GE(HISegmentedViewGetSegmentContentWidth(view, segment, &automatic), 16.0f);
    EXPECT_FALSE(automatic);
    ControlButtonContentInfo content{};
    ASSERT_EQ(HISegmentedViewCopySegmentImage(view, segment, &content), noErr);
    EXPECT_EQ(content.contentType, kControlContentIconRef);
    EXPECT_TRUE(IsValidIconRef(static_cast<IconRef>(content.u.iconRef)));
  }
  // The view came from a Create call, so the test owns it and releases it here.
  CFRelease(view);
}

}  // namespace
