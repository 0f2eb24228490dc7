// The real web view on the desktop: the Ostrelle bundle on WebKitGTK, its
// view a native child of a real window, pages from files. Alerts answer from
// the scripted queue (a dialog nobody answers would hold the page's script).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DesktopHost.h"
#include "gtk/GtkHost.h"
#include "GtkTestEvents.h"
#include "HINativeView.h"
#include "HeadlessHost.h"
#include "Host.h"
#include "MacWindows.h"
#include "OstrelleTestHost.h"
#include "LoopbackPorts.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrelle_test;


int Count(const std::vector<std::string>& log, const std::string& start) {
  return int(std::count_if(log.begin(), log.end(),
                           [&](const std::string& l) { return l.compare(0, start.size(), start) == 0; }));
}

std::vector<std::string> FrameEvents(const std::vector<std::string>& log) {
  std::vector<std::string> frames;
  for (const std::string& line : log)
    if (line.compare(0, 4, "WBLC") == 0) frames.push_back(line);
  return frames;
}

std::string Describe(GtkWidget* widget, GtkWidget* area) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  gtk_widget_translate_coordinates(widget, area, 0, 0, &a.x, &a.y);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  return "at " + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
         std::to_string(a.height) + (gtk_widget_get_mapped(widget) ? " mapped" : " unmapped") +
         (gtk_widget_get_visible(widget) ? " visible" : " hidden") + " in " +
         (parent ? G_OBJECT_TYPE_NAME(parent) : "nothing");
}

class WebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(kHostGtk, HostInitialize(nullptr, nullptr));
    // Alerts answer from the queue, as headless.
    DesktopHostSetAlertPresenter(nullptr);
    o = Bind();
  }
  void SetUp() override {
    ASSERT_NE(o.create, nullptr);
    o.init();
    const std::string made = MakeScratchDir("webview");
    ASSERT_FALSE(made.empty());
    dir = fs::canonical(made).string();
    Rect bounds{60, 60, 460, 660};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &bounds, &window), noErr);
    view = o.create();
    ASSERT_NE(view, nullptr);
    Listen(view, &host);
    HIViewAddSubview(HIViewGetRoot(window), view);
    HIRect frame{{20, 30}, {500, 320}};
    HIViewSetFrame(view, &frame);
    HIViewSetVisible(view, true);
    ShowWindow(window);
    widget = static_cast<GtkWidget*>(HINativeViewGetWidget(view));
    ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(widget));
    GtkWidget* area = GtkHostContentWidget(window);
    ASSERT_TRUE(WaitUntil([&] {
      GtkAllocation a;
      gtk_widget_get_allocation(widget, &a);
      int x = -1, y = -1;
      gtk_widget_translate_coordinates(widget, area, 0, 0, &x, &y);
      return gtk_widget_get_mapped(widget) && x == 20 && y == 30 && a.width == 500 && a.height == 320;
    })) << "the web view shows at its view's frame, over the window's content: " << Describe(widget, area);
    HeadlessClearAlertAnswers();
    HeadlessClearAlertLog();
  }
  void TearDown() override {
    DisposeWindow(window);
    Pump();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A square PNG of the size, one colour.
  void WritePNG(const std::string& name, int size) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(image, (dir + "/" + name).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(image);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return "file://" + dir + "/" + name;
  }
  void Load(const std::string& url) {
    CFStringRef s = CF(url);
    o.load(s, view);
    CFRelease(s);
  }
  // Until the log has the line, and the engine has stopped loading.
  bool LoadedUntil(const std::string& start) {
    return WaitUntil([&] { return Count(host.log, start) > 0 && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(widget)); });
  }
  // The page NAME holding HTML, loaded to its end.
  bool LoadPage(const std::string& name, const std::string& html) {
    Load(Write(name, html));
    return LoadedUntil("WBLC 6");
  }

  static Ostrelle o;
  std::string dir;
  WindowRef window = nullptr;
  HIViewRef view = nullptr;
  GtkWidget* widget = nullptr;
  Host host;
};
Ostrelle WebViewTest::o;

TEST_F(WebViewTest, APageLoadsInOrderWithItsTitle) {
  WritePNG("square.png", 40);
  const std::string url = Write("page.html",
                                "<html><head><title>Static Title</title></head>"
                                "<body style='background:#c8e0ff'><h1>Hello from the page</h1>"
                                "<img src='square.png'></body></html>");
  const std::string square = "file://" + dir + "/square.png";
  Load(url);
  ASSERT_TRUE(LoadedUntil("WBLC 6"));
  // The title and the resources' ends may come after the load finished.
  WaitUntil([&] { return Count(host.log, "WBLC 4") > 0 && Count(host.log, "WBRL 5") > 1; });
  const std::vector<std::string> frames = FrameEvents(host.log);
  SCOPED_TRACE(::testing::PrintToString(host.log));
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0], "WBLC 1");
  EXPECT_EQ(frames[1], "WBLC 3 url=" + url);
  EXPECT_EQ(Count(frames, "WBLC 4 title=Static Title"), 1) << ::testing::PrintToString(frames);
  EXPECT_EQ(Count(frames, "WBLC 6"), 1);
  EXPECT_EQ(Count(frames, "WBLC 7"), 0);
  // The main resource was asked about first, and finished with the host's identifier.
  EXPECT_EQ(Count(host.log, "WBRL 1 url=" + url), 1);
  EXPECT_EQ(Count(host.log, "WBRL 5 id=" + url), 1);
  // The page's image, a resource of its own.
  EXPECT_EQ(Count(host.log, "WBRL 1 url=" + square), 1);
  EXPECT_EQ(Count(host.log, "WBRL 5 id=" + square), 1);
  EXPECT_EQ(Count(host.log, "WBRL 6"), 0);
  Pump();
  EXPECT_EQ(GtkHostWriteScreenshot(window, std::string(QUORVEL_TEST_OUTPUT_DIR) + "/webview-page.png"), noErr);
}

// A page that cannot be loaded gives way to one that names its address and
// the reason, at that address: a missing file, a closed port.
TEST_F(WebViewTest, AFailedLoadShowsWhyAtItsAddress) {
  // A port nobody listens on: bound, read, closed.
  const int number = FreeLoopbackPort();
  ASSERT_NE(number, 0);
  const std::string port = std::to_string(number);
  struct Case {
    std::string url, message;
  };
  for (const Case& c : std::vector<Case>{
           {"file://" + dir + "/missing.html", "The file " + dir + "/missing.html does not exist."},
           {"http://127.0.0.1:" + port + "/info.php", "Could not connect to 127.0.0.1:" + port + "."},
       }) {
    SCOPED_TRACE(c.url);
    host.log.clear();
    Load(c.url);
    ASSERT_TRUE(WaitUntil([&] { return Count(host.log, "WBLC 4 title=" + c.message) > 0; }))
        << ::testing::PrintToString(host.log);
    const std::vector<std::string> frames = FrameEvents(host.log);
    EXPECT_EQ(Count(frames, "WBLC 7 error"), 1);
    EXPECT_EQ(Count(frames, "WBLC 3 url=" + c.url), 1) << ::testing::PrintToString(frames);
    EXPECT_STREQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget)), c.url.c_str());
  }
  Pump();
  EXPECT_EQ(GtkHostWriteScreenshot(window, std::string(QUORVEL_TEST_OUTPUT_DIR) + "/webview-failure.png"), noErr);
}

// A server whose certificate nobody vouches for (made here, self-signed):
// the page says so, naming the host, and nothing of the server's shows.
TEST_F(WebViewTest, AnUntrustedCertificateIsSaidSo) {
  if (system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl to make a certificate";
  const std::string key = dir + "/key.pem", cert = dir + "/cert.pem", www = dir + "/www", log = dir + "/https.log";
  fs::create_directory(www);
  std::ofstream(www + "/index.html") << "<title>Secret page</title>";
  ASSERT_EQ(system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" + key +
                    "' -out '" + cert + "' >/dev/null 2>&1")
                       .c_str()),
            0);
  const int number = FreeLoopbackPort();
  ASSERT_NE(number, 0);
  const std::string port = std::to_string(number);
  const std::string server =
      "import http.server, ssl, functools\n"
      "h = functools.partial(http.server.SimpleHTTPRequestHandler, directory='" + www + "')\n"
      "s = http.server.HTTPServer(('127.0.0.1', " + port + "), h)\n"
      "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); c.load_cert_chain('" + cert + "', '" + key + "')\n"
      "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
      "s.timeout = 1\n"
      "import time; end = time.time() + 60\n"
      "while time.time() < end: s.handle_request()\n";
  std::ofstream(dir + "/https.py") << server;
  ASSERT_EQ(system(("/usr/bin/python3 '" + dir + "/https.py' >'" + log + "' 2>&1 & echo $! >'" + dir + "/pid'").c_str()), 0);
  const std::string url = "https://127.0.0.1:" + port + "/index.html";
  // Wait for the server to listen.
  ASSERT_TRUE(WaitUntil([&] { return LoopbackAccepts(number); }, 20));
  host.log.clear();
  Load(url);
  const std::string message = "The certificate of 127.0.0.1 is not trusted.";
  const bool said = WaitUntil([&] { return Count(host.log, "WBLC 4 title=" + message) > 0; }, 30);
  system(("kill $(cat '" + dir + "/pid') 2>/dev/null").c_str());
  ASSERT_TRUE(said) << ::testing::PrintToString(host.log);
  EXPECT_EQ(Count(host.log, "WBLC 4 title=Secret page"), 0);
  EXPECT_STREQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget)), url.c_str());
}

// A page's download is refused with a word to the user: nothing is saved
// anywhere, and the page goes on.
TEST_F(WebViewTest, ADownloadIsRefused) {
  Write("data.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  const std::string url = Write("download.html",
                                "<html><body><script>location.href = 'data.zip';</script></body></html>");
  Load(url);
  ASSERT_TRUE(WaitUntil([&] { return !HeadlessCopyAlertLog().empty(); }, 10)) << ::testing::PrintToString(host.log);
  const std::vector<HeadlessAlertRecord> told = HeadlessCopyAlertLog();
  EXPECT_EQ(told[0].error, "The page asked to download \"data.zip\". A preview saves no downloads.");
  Pump();
  for (const std::string& folder : {home, home + "/Downloads", dir})
    for (const char* name : {"data.zip", "data (1).zip"})
      if (folder != dir || std::string(name) != "data.zip")
        EXPECT_FALSE(fs::exists(folder + "/" + name)) << folder << "/" << name;
}

// A page from a text stands at its base address: its relative image comes
// from the folder, and nothing is written for it.
TEST_F(WebViewTest, ATextPageResolvesAgainstItsBase) {
  WritePNG("square.png", 40);
  const std::string base = "file://" + dir + "/page.html";
  CFStringRef html = CF("<html><head><title>From text</title></head><body><img src='square.png'></body></html>");
  CFStringRef baseURL = CF(base);
  o.loadHTML(html, baseURL, view);
  CFRelease(html);
  CFRelease(baseURL);
  ASSERT_TRUE(LoadedUntil("WBLC 6"));
  WaitUntil([&] { return Count(host.log, "WBRL 5 id=file://" + dir + "/square.png") > 0; });
  EXPECT_EQ(Count(host.log, "WBRL 5 id=file://" + dir + "/square.png"), 1) << ::testing::PrintToString(host.log);
  EXPECT_EQ(Count(FrameEvents(host.log), "WBLC 3 url=" + base), 1);
  EXPECT_FALSE(fs::exists(dir + "/page.html"));
}

// alert() in a loop: from the third dialog on, each offers Stop Dialogs,
// which ends them; the page finishes and the program goes on.
TEST_F(WebViewTest, AnAlertLoopCanBeStopped) {
  HeadlessQueueAlertAnswer(kAlertStdAlertOKButton);
  HeadlessQueueAlertAnswer(kAlertStdAlertOKButton);
  HeadlessQueueAlertAnswer(kAlertStdAlertOtherButton);
  const std::string url = Write("loop.html",
                                "<html><body><script>"
                                "for (let i = 0; i < 1000; ++i) alert('again ' + i);"
                                "document.title = confirm('still?') ? 'confirmed' : 'done';"
                                "</script></body></html>");
  Load(url);
  ASSERT_TRUE(WaitUntil([&] { return Count(host.log, "WBLC 4 title=done") > 0; }))
      << ::testing::PrintToString(host.log);
  const std::vector<HeadlessAlertRecord> shown = HeadlessCopyAlertLog();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].error, "again 0");
  EXPECT_EQ(shown[1].otherText, "");
  EXPECT_EQ(shown[2].error, "again 2");
  EXPECT_EQ(shown[2].otherText, "Stop Dialogs");
}

TEST_F(WebViewTest, ConfirmIsAnsweredThroughTheAlertQueue) {
  HeadlessQueueAlertAnswer(kAlertStdAlertCancelButton);
  ASSERT_TRUE(LoadPage("confirm.html",
                       "<html><body><script>"
                       "document.title = confirm('Go on?') ? 'went on' : 'stopped';"
                       "</script></body></html>"));
  ASSERT_TRUE(WaitUntil([&] { return Count(host.log, "WBLC 4") > 0; }));
  EXPECT_EQ(Count(host.log, "WBLC 4 title=stopped"), 1) << ::testing::PrintToString(host.log);
  const std::vector<HeadlessAlertRecord> alerts = HeadlessCopyAlertLog();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].error, "Go on?");
  EXPECT_EQ(alerts[0].kind, kAlertStopAlert);
  EXPECT_EQ(alerts[0].itemHit, kAlertStdAlertCancelButton);
}

TEST_F(WebViewTest, AHoveredLinkIsTold) {
  ASSERT_TRUE(LoadPage("link.html",
                       "<html><body style='margin:0'>"
                       "<a href='target.html' style='display:block;width:400px;height:200px'>a link</a>"
                       "</body></html>"));
  const std::string expected = "WBWO 6 WebElementLinkURL=file://" + dir + "/target.html";
  // The pointer moves over the link until the page has heard of it.
  int turn = 0;
  ASSERT_TRUE(WaitUntil([&] {
    if (turn++ % 50 == 0) PutMotion(widget, 50 + turn % 7, 60, 0);
    return Count(host.log, expected) > 0;
  })) << ::testing::PrintToString(host.log);
}

TEST_F(WebViewTest, ThePagesIconArrivesAsAnImage) {
  WritePNG("icon.png", 16);
  Write("icon.html", "<html><head><link rel='icon' href='icon.png'><title>Iconic</title></head><body>x</body></html>");
  // Served over HTTP on a free port of 127.0.0.1 (icons of file pages are not kept).
  const int number = FreeLoopbackPort();
  ASSERT_NE(number, 0);
  const std::string port = std::to_string(number);
  gchar* argv[] = {const_cast<gchar*>("/usr/bin/python3"), const_cast<gchar*>("-m"), const_cast<gchar*>("http.server"),
                   const_cast<gchar*>("--bind"), const_cast<gchar*>("127.0.0.1"), const_cast<gchar*>(port.c_str()),
                   nullptr};
  struct Server {
    GPid pid = 0;
    ~Server() {
      if (pid == 0) return;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      g_spawn_close_pid(pid);
    }
  } server;
  ASSERT_TRUE(g_spawn_async(dir.c_str(), argv, nullptr, GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                            nullptr, nullptr, &server.pid, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return LoopbackAccepts(number); }, 30));
  Load("http://127.0.0.1:" + port + "/icon.html");
  ASSERT_TRUE(LoadedUntil("WBLC 6"));
  EXPECT_TRUE(WaitUntil([&] { return Count(host.log, "WBLC 5") > 0; }, 60)) << ::testing::PrintToString(host.log);
  EXPECT_EQ(Count(host.log, "WBLC 5 icon=16x16"), 1) << ::testing::PrintToString(host.log);
}

TEST_F(WebViewTest, TheFocusedPageTakesTheKeysAndAHiddenViewHidesIt) {
  ASSERT_TRUE(LoadPage("input.html",
                       "<html><body><input id=field autofocus "
                       "oninput='document.title = \"typed \" + this.value'></body></html>"));
  // The window's focus moves into the web view: the widget takes GTK's.
  ASSERT_EQ(SetKeyboardFocus(window, view, kControlFocusNextPart), noErr);
  ASSERT_TRUE(WaitUntil([&] { return gtk_widget_has_focus(widget); }));
  GtkWidget* top = GtkHostWindowWidget(window);
  ASSERT_TRUE(WaitUntil([&] {
    if (Count(host.log, "WBLC 4 title=typed ") == 0 && Count(host.log, "WBLC 4 title=typed q") == 0) {
      // The page may still be giving its field the focus: type until it shows.
      PutKey(top, GDK_KEY_q);
    }
    return Count(host.log, "WBLC 4 title=typed q") > 0;
  })) << ::testing::PrintToString(host.log);

  // The window's focus leaving the view takes GTK's from the widget.
  ClearKeyboardFocus(window);
  EXPECT_TRUE(WaitUntil([&] { return !gtk_widget_has_focus(widget); }));

  HIViewSetVisible(view, false);
  EXPECT_TRUE(WaitUntil([&] { return !gtk_widget_get_visible(widget); }));
  HIViewSetVisible(view, true);
  EXPECT_TRUE(WaitUntil([&] { return gtk_widget_get_mapped(widget); }));
}

}  // namespace

