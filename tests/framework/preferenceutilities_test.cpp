// Server records in the application preferences: their stored bytes, the
// look-up by name, the addresses built from them and the server pop-up; a
// colour theme on a real text view; the menu of preview applications over
// real desktop entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CFString.h"
#include "CFStringText.h"
#include "CFURL.h"
#include "FrameworkTestSupport.h"
#include "HIObject.h"
#include "HeadlessHost.h"
#include "Icons.h"
#include "PascalCarbonCommon.h"
#include "ApplicationFramework.h"
#include "PreferenceUtilities.h"
#include "fenwicket/Fenwicket.h"
#include "TextViews.h"

namespace {

namespace fs = std::filesystem;

FTPServerInfo Server(const char* name, const char* host = "ftp.shop.test") {
  FTPServerInfo info = NewFTPServerInfo();
  info.Name = name;
  info.Host = host;
  return info;
}

std::string Text(CFStringRef s) {
  char buffer[512] = {0};
  if (s) CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

struct ServersTest : ::testing::Test {
  TPreferenceHandlerApplication* prefs = nullptr;
  void SetUp() override {
    prefs = new TPreferenceHandlerApplication;
    prefs->SetDomain("user.");
    prefs->RemoveValue("FTPServers");
    // The servers are read from the application preferences.
    AppPrefs = prefs;
  }
  void TearDown() override {
    prefs->RemoveValue("FTPServers");
    AppPrefs = nullptr;
    prefs->Release();
  }
  // Stores the items as "FTPServers", as the preference window does.
  void Store(const std::vector<CFDataRef>& items) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFDataRef item : items) {
      CFArrayAppendValue(array, item);
      CFRelease(item);
    }
    prefs->SetTypeValue("FTPServers", array);
    CFRelease(array);
  }
};

TEST(ServerRecord, StoredBytesFollowTheRecordLayout) {
  FTPServerInfo info = Server("Shop", "ftp.shop.test");
  info.RootFolder = "www";
  info.UserName = "anna";
  info.Password = "secret";
  info.WebAddress = "shop.test";
  info.Query = "debug=1";
  UInt8 bytes[kFTPServerInfoSize];
  EncodeFTPServerInfo(info, bytes);
  struct Field {
    CFIndex offset, width;
    const char* text;
  } fields[] = {{0, 64, "Shop"},      {64, 256, "ftp.shop.test"}, {320, 256, "www"},
                {576, 32, "anna"},    {608, 32, "secret"},        {640, 256, "shop.test"},
                {896, 256, "debug=1"}, {1152, 256, "public_html"}};
  for (const Field& f : fields) {
    const size_t length = std::strlen(f.text);
    EXPECT_EQ(bytes[f.offset], length) << f.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + f.offset + 1), length), f.text);
    for (CFIndex i = f.offset + 1 + CFIndex(length); i < f.offset + f.width; ++i)
      ASSERT_EQ(bytes[i], 0) << f.text << " at " << i;
  }
  const FTPServerInfo back = DecodeFTPServerInfo(bytes, kFTPServerInfoSize);
  UInt8 again[kFTPServerInfoSize];
  EncodeFTPServerInfo(back, again);
  EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);

  // A new record: "untitled", a placeholder host and "public_html".
  const FTPServerInfo fresh = NewFTPServerInfo();
  EXPECT_EQ(fresh.Name.str(), "untitled");
  EXPECT_FALSE(fresh.Host.empty());
  EXPECT_EQ(fresh.PublicFolder.str(), "public_html");
  EXPECT_TRUE(fresh.RootFolder.empty() && fresh.UserName.empty() && fresh.Password.empty() &&
              fresh.WebAddress.empty() && fresh.Query.empty());
}

TEST(ServerRecord, ShortOrDamagedItemsAreReadWithinTheirBytes) {
  UInt8 bytes[kFTPServerInfoSize];
  EncodeFTPServerInfo(Server("Shop", "ftp.shop.test"), bytes);
  // Cut inside the host: what is missing reads as zeros.
  const FTPServerInfo cut = DecodeFTPServerInfo(bytes, 70);
  EXPECT_EQ(cut.Name.str(), "Shop");
  EXPECT_EQ(cut.Host.str(), "ftp.s");
  EXPECT_TRUE(cut.PublicFolder.empty());
  // A user name whose length byte claims more than its slot holds.
  bytes[576] = 200;
  EXPECT_EQ(DecodeFTPServerInfo(bytes, kFTPServerInfoSize).UserName.len(), 31);
  EXPECT_TRUE(DecodeFTPServerInfo(nullptr, 0).Name.empty());
}

TEST_F(ServersTest, AServerIsFoundByItsExactName) {
  FTPServerInfo shop = Server("Shop", "ftp.shop.test");
  shop.Password = "pw";
  UInt8 shortItem[80] = {0};
  // A short item: name "Tiny" and nothing else, in 80 bytes.
  shortItem[0] = 4;
  std::memcpy(shortItem + 1, "Tiny", 4);
  Store({CreateFTPServerData(Server("Blog", "ftp.blog.test")), CreateFTPServerData(shop),
         CFDataCreate(nullptr, shortItem, sizeof shortItem), CreateFTPServerData(Server("Shop", "second.test"))});

  FTPServerInfo found = NewFTPServerInfo();
  ASSERT_TRUE(GetFTPServer("Shop", found));
  EXPECT_EQ(found.Host.str(), "ftp.shop.test");  // the first of that name
  EXPECT_EQ(found.Password.str(), "pw");
  ASSERT_TRUE(GetFTPServer("Tiny", found));
  EXPECT_TRUE(found.Host.empty());
  // Letter case and length count; a miss leaves the record as it was.
  for (const char* name : {"shop", "Sho", "Shops", ""}) {
    FTPServerInfo untouched = Server("Keep", "keep.test");
    EXPECT_FALSE(GetFTPServer(name, untouched)) << name;
    EXPECT_EQ(untouched.Host.str(), "keep.test");
  }
  prefs->RemoveValue("FTPServers");
  EXPECT_FALSE(GetFTPServer("Shop", found));
}

TEST(ServerAddresses, AddressesAreBuiltFromTheRecord) {
  FTPServerInfo info = Server("Shop", "ftp.shop.test");
  info.UserName = "anna";
  info.Password = "pa:ss@w/rd#?%";
  info.WebAddress = "www.shop.test";
  // Credentials never change the host the address names.
  EXPECT_EQ(GetFTPServerRoot(info), "ftp://anna:pa%3Ass%40w%2Frd%23%3F%25@ftp.shop.test:21/");
  info.UserName = "";
  info.Password = "";
  EXPECT_EQ(GetFTPServerRoot(info), "ftp://:@ftp.shop.test:21/");

  EXPECT_EQ(GetFTPServerURL(info, "index.php"), "ftp://ftp.shop.test/index.php");
  info.RootFolder = "public_html";
  EXPECT_EQ(GetFTPServerURL(info, "css/site.css"), "ftp://ftp.shop.test/public_html/css/site.css");
  // However the root folder is typed, the pieces are joined with one "/".
  for (const char* root : {"/public_html/", "public_html/", "//public_html"}) {
    info.RootFolder = root;
    EXPECT_EQ(GetFTPServerURL(info, "/info.php"), "ftp://ftp.shop.test/public_html/info.php") << root;
  }
  info.RootFolder = "/";
  EXPECT_EQ(GetFTPServerURL(info, "info.php"), "ftp://ftp.shop.test/info.php");
  EXPECT_EQ(GetFTPServerURL(info, ""), "ftp://ftp.shop.test/");
  info.RootFolder = "public_html";

  struct Case {
    const char* web;
    const char* query;
    const char* url;
  } cases[] = {
      {"www.shop.test", "", "http://www.shop.test/a.php"},
      {"http://www.shop.test", "", "http://www.shop.test/a.php"},
      {"https://www.shop.test", "", "https://www.shop.test/a.php"},
      {"www.shop.test", "debug=1", "http://www.shop.test/a.php?debug=1"},
      {"127.0.0.1:40182/", "", "http://127.0.0.1:40182/a.php"},
      {"http://www.shop.test/site/", "", "http://www.shop.test/site/a.php"},
  };
  for (const Case& c : cases) {
    info.WebAddress = c.web;
    info.Query = c.query;
    EXPECT_EQ(GetHTTPServerURL(info, "a.php"), c.url) << c.web;
  }
  // Long paths and addresses are kept whole.
  info.Query = "";
  info.WebAddress = std::string(200, 'w').c_str();
  const std::string path = std::string(120, 'p') + "/page.html";
  const std::string url = GetHTTPServerURL(info, path);
  EXPECT_EQ(url.size(), 7 + 200 + 1 + path.size());
  EXPECT_EQ(url.substr(url.size() - path.size()), path);
  EXPECT_EQ(GetFTPServerURL(info, path).substr(GetFTPServerURL(info, path).size() - path.size()), path);
}

struct ServerMenuTest : ServersTest {
  TestWindow window;
  ControlRef popup = nullptr;
  MenuRef menu = nullptr;
  void SetUp() override {
    ServersTest::SetUp();
    Rect bounds = {10, 10, 30, 200};
    ASSERT_EQ(CreatePopupButtonControl(window.window, &bounds, nullptr, -12345, false, 0, 0, 0, &popup), noErr);
    ASSERT_EQ(CreateNewMenu(300, 0, &menu), noErr);
    AppendMenuItemTextWithCFString(menu, CFSTR("stale"), 0, 0, nullptr);
    ASSERT_EQ(SetControlData(popup, kControlNoPart, kControlPopupButtonMenuRefTag, sizeof menu, &menu), noErr);
  }
  void TearDown() override {
    ReleaseMenu(menu);
    ServersTest::TearDown();
  }
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (UInt16 i = 1; i <= CountMenuItems(menu); ++i) {
      MenuItemAttributes attributes = 0;
      GetMenuItemAttributes(menu, i, &attributes);
      items.push_back((attributes & kMenuItemAttrSeparator) ? "-" : MenuItemTextOf(menu, i));
    }
    return items;
  }
};

TEST(ServerAddresses, TheHostIsEncodedAsAURLHost) {
  struct Case {
    const char* host;  // as stored (Mac Roman)
    const char* encoded;
  } cases[] = {
      {"ftp.shop.test", "ftp.shop.test"},
      {"  FTP.Shop.TEST ", "ftp.shop.test"},
      {"127.0.0.1:2121", "127.0.0.1:2121"},
      {"b\x9F" "cher.example", "xn--bcher-kva.example"},
      {"M\x9F" "nchen.de:21", "xn--mnchen-3ya.de:21"},
      {"::1", "[::1]"},
      {"[::1]:2121", "[::1]:2121"},
      {"ftp shop.test", ""},
      {"ftp.shop.test\x0D", ""},
      {"user@ftp.shop.test", ""},
      {"ftp.shop.test/www", ""},
      {"ftp.shop.test:", ""},
      {"ftp.shop.test:99999", ""},
      {"ftp.shop.test:2a", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(EncodeFTPServerHost(Str255(c.host)), c.encoded);
  }
  FTPServerInfo info = Server("Shop", "b\x9F" "cher.example:2121");
  info.UserName = "anna";
  EXPECT_EQ(GetFTPServerURL(info, "a.php"), "ftp://xn--bcher-kva.example:2121/a.php");
  EXPECT_EQ(GetFTPServerRoot(info), "ftp://anna:@xn--bcher-kva.example:2121/");
}

TEST_F(ServerMenuTest, ThePopupListsTheServersAndSelectsOneIgnoringCase) {
  Store({CreateFTPServerData(Server("Blog")), CreateFTPServerData(Server("Shop"))});
  struct Case {
    const char* selected;
    SInt32 value;
  } cases[] = {{"Shop", 4}, {"shop", 4}, {"BLOG", 3}, {"None", 1}, {"Gone", 1}, {"", 1}};
  for (const Case& c : cases) {
    CreateServerMenu(popup, c.selected);
    EXPECT_EQ(Items(), (std::vector<std::string>{"None", "-", "Blog", "Shop"})) << c.selected;
    EXPECT_EQ(GetControl32BitValue(popup), c.value) << c.selected;
  }
  // Each server carries the FTP location icon.
  UInt8 type = 0;
  Handle icon = nullptr;
  ASSERT_EQ(GetMenuItemIconHandle(menu, 3, &type, &icon), noErr);
  EXPECT_EQ(type, kMenuIconRefType);
  EXPECT_TRUE(IsValidIconRef(reinterpret_cast<IconRef>(icon)));
  // Without stored servers only "None" and the separator remain.
  prefs->RemoveValue("FTPServers");
  CreateServerMenu(popup, "Shop");
  EXPECT_EQ(Items(), (std::vector<std::string>{"None", "-"}));
  EXPECT_EQ(GetControl32BitValue(popup), 1);
}

TEST(SyntaxThemeRecord, ThemesStoreIn56BigEndianBytes) {
  SyntaxTheme theme;
  theme.Name = "Night";
  theme.text = {0x0102, 0x0304, 0x0506};
  theme.background = {0x1112, 0x1314, 0x1516};
  theme.caret = {0x2122, 0x2324, 0x2526};
  theme.selection = {0x3132, 0x3334, 0x3536};
  UInt8 bytes[kSyntaxThemeSize];
  EncodeSyntaxTheme(theme, bytes);
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 1), 5), "Night");
  const UInt8 colours[] = {1, 2, 3, 4, 5, 6, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                           0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36};
  EXPECT_EQ(std::memcmp(bytes + 32, colours, sizeof colours), 0);
  const SyntaxTheme back = DecodeSyntaxTheme(bytes, sizeof bytes);
  EXPECT_EQ(back.Name.str(), "Night");
  EXPECT_EQ(back.selection.blue, 0x3536);
  EXPECT_EQ(back.caret.red, 0x2122);
}

TEST(Theme, ATextViewTakesTheThemesColours) {
  HeadlessUseVirtualClock(true);
  RegisterWasteClass();
  TestWindow window;
  HIViewRef view = NewTextViewUnder(window.root, {{0, 0}, {200, 100}});
  ASSERT_NE(view, nullptr);
  WEReference we = WasteCreateController(view, window.window, 0);
  ASSERT_NE(we, nullptr);

  SyntaxTheme theme;
  theme.Name = "Night";
  theme.text = {0xFFFF, 0xFFFF, 0};
  theme.background = {0, 0, 0x8000};
  theme.caret = {0xFFFF, 0, 0};
  theme.selection = {0, 0x8000, 0};
  WESetTheme(theme, we);
  EXPECT_EQ(Err, noErr);

  // Text typed next takes the text colour.
  WEPut(0, 0, "abc", 3, kTextEncodingMacRoman, 0, 0, nullptr, nullptr, we);
  RGBColor colour{};
  ASSERT_EQ(WEGetOneAttribute(1, 'colr', &colour, sizeof colour, we), noErr);
  EXPECT_EQ(colour.red, 0xFFFF);
  EXPECT_EQ(colour.blue, 0);
  // The view's selection and caret colours.
  WEViewReference current = WEGetCurrentView(we);
  ASSERT_NE(current, nullptr);
  for (WESelector tag : {'hili', 'inhi', 'cart'}) {
    RGBColor c{1, 1, 1};
    ASSERT_EQ(WEGetViewInfo(tag, &c, sizeof c, current), noErr);
    const RGBColor& want = tag == 'cart' ? theme.caret : theme.selection;
    EXPECT_TRUE(c.red == want.red && c.green == want.green && c.blue == want.blue) << tag;
  }
  // The background is drawn in the background colour.
  WasteUpdateView(view);
  Bitmap bitmap(200, 100);
  HIViewDrawInContext(view, bitmap.context);
  const UInt8* pixel = bitmap.At(150, 80);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_NEAR(pixel[2], 128, 1);
  WESetTheme(theme, nullptr);
  EXPECT_EQ(Err, paramErr);
}

// Desktop entries in a scratch folder stand for the installed browsers.
std::vector<fs::path> gApplications;

CFArrayRef Applications() {
  if (gApplications.empty()) return nullptr;
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const fs::path& p : gApplications) {
    const std::string s = p.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(s.data()),
                                                           CFIndex(s.size()), false);
    CFArrayAppendValue(array, url);
    CFRelease(url);
  }
  return array;
}

struct PreviewMenuTest : ::testing::Test {
  fs::path folder;
  MenuRef menu = nullptr;
  TestWindow window;
  ControlRef popup = nullptr;
  void SetUp() override {
    folder = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "previewapps";
    fs::create_directories(folder);
    gApplications.clear();
    for (const char* name : {"Page Viewer", "Web Browser"}) {
      std::string file = name;
      file.erase(file.find(' '), 1);
      const fs::path p = folder / (file + ".desktop");
      std::ofstream(p) << "[Desktop Entry]\nType=Application\nName=" << name
                       << "\nExec=/bin/true %u\nMimeType=x-scheme-handler/http;\n";
      gApplications.push_back(p);
    }
    SetPreviewApplicationSource(Applications);
    ASSERT_EQ(CreateNewMenu(301, 0, &menu), noErr);
    AppendMenuItemTextWithCFString(menu, CFSTR("stale"), 0, 0, nullptr);
    Rect bounds = {10, 10, 30, 200};
    ASSERT_EQ(CreatePopupButtonControl(window.window, &bounds, nullptr, -12345, false, 0, 0, 0, &popup), noErr);
  }
  void TearDown() override {
    SetPreviewApplicationSource(nullptr);
    ReleaseMenu(menu);
    fs::remove_all(folder);
  }
  FSRef Ref(size_t i) {
    FSRef ref{};
    FSPathMakeRef(reinterpret_cast<const UInt8*>(gApplications[i].c_str()), &ref, nullptr);
    return ref;
  }
};

TEST_F(PreviewMenuTest, TheMenuListsTheApplicationsAndChecksTheChosenOne) {
  PopulatePreviewApplicationMenu(menu, popup, Ref(1));
  ASSERT_EQ(CountMenuItems(menu), 2);
  for (MenuItemIndex item : {1, 2}) {
    CFStringRef title = nullptr;
    CopyMenuItemTextAsCFString(menu, item, &title);
    EXPECT_EQ(Text(title), item == 1 ? "Page Viewer" : "Web Browser");
    if (title) CFRelease(title);
    MenuCommand command = 0;
    GetMenuItemCommandID(menu, item, &command);
    EXPECT_EQ(command, kPreviewApplicationCommand);
    CharParameter mark = 0;
    GetItemMark(menu, item, &mark);
    EXPECT_EQ(mark != 0, item == 2);
    const FSRef ref = GetPreviewApplicationMenuFileRef(menu, item);
    const FSRef want = Ref(item - 1);
    EXPECT_EQ(FSCompareFSRefs(&ref, &want), noErr);
    UInt8 type = 0;
    Handle icon = nullptr;
    EXPECT_EQ(GetMenuItemIconHandle(menu, item, &type, &icon), noErr);
    EXPECT_EQ(type, kMenuIconRefType);
  }
  EXPECT_EQ(GetControl32BitMaximum(popup), 2);
  EXPECT_EQ(GetControl32BitValue(popup), 2);
  // No application chosen (all zeros): nothing checked, the first shown.
  PopulatePreviewApplicationMenu(menu, popup, FSRef{});
  CharParameter mark = 0;
  GetItemMark(menu, 2, &mark);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(GetControl32BitValue(popup), 1);
  // An item of another menu without the property gives no file.
  MenuRef other = nullptr;
  CreateNewMenu(302, 0, &other);
  AppendMenuItemTextWithCFString(other, CFSTR("plain"), 0, 0, nullptr);
  const FSRef none = GetPreviewApplicationMenuFileRef(other, 1), zero{};
  EXPECT_EQ(std::memcmp(&none, &zero, sizeof none), 0);
  ReleaseMenu(other);
}

TEST_F(PreviewMenuTest, WithNoApplicationTheMenuIsEmptyAndTheValueIsOne) {
  gApplications.clear();
  PopulatePreviewApplicationMenu(menu, popup, FSRef{});
  EXPECT_EQ(CountMenuItems(menu), 0);
  EXPECT_EQ(GetControl32BitValue(popup), 1);
}

}  // namespace
