// Navigation dialogs on a real (virtual) display: a save sheet as a file
// chooser transient for its window, answered programmatically; an open
// dialog choosing a project folder by going into it; the save-changes
// question as a message dialog run modally. Screenshots go to the build folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include <cairo.h>

#include <fstream>
#include <string>
#include <vector>

#include "AppleEvents.h"
#include "CFString.h"
#include "Files.h"
#include "GtkScreens.h"
#include "Host.h"
#include "MacWindows.h"
#include "Navigation.h"
#include "gtk/GtkHost.h"
#include "PathFiles.h"

namespace {

// Collects everything Proc hears from one dialog: the user actions in the order they came, the
// selected paths, the typed save name, the replacing flag and whether the dialog terminated.
struct Heard {
  std::vector<NavUserAction> actions;
  std::vector<std::string> paths;
  std::string saveName;
  bool replacing = false;
  bool terminated = false;
};

// Proc is the navigation event callback and its data is a Heard. On a user action it records the
// action first and then reads the reply. On terminate it marks the end and disposes the dialog, so
// no test may touch the dialog ref after terminated is set.
void Proc(NavEventCallbackMessage message, NavCBRecPtr record, void* data) {
  auto* h = static_cast<Heard*>(data);
  if (message == kNavCBUserAction) {
    h->actions.push_back(NavDialogGetUserAction(record->context));
    NavReplyRecord reply;
    // When the reply cannot be had, only the action is recorded; paths, name and replacing keep
    // their earlier values.
    if (NavDialogGetReply(record->context, &reply) != noErr) return;
    for (const std::string& path : ListedPaths(reply.selection)) h->paths.push_back(path);
    h->replacing = reply.replacing;
    if (reply.saveFileName) h->saveName = GtkHostUTF8(reply.saveFileName);
    // Everything wanted from the reply is copied out above this line, because the reply is
    // disposed here.
    NavDisposeReply(&reply);
  } else if (message == kNavCBTerminate) {
    h->terminated = true;
    // The dialog is disposed from inside its own terminate message, so the tests never dispose it
    // themselves.
    NavDialogDispose(record->context);
  }
}

// Copies the chooser's current folder into a std::string, or returns empty when GTK reports none;
// the gchar string is freed once it is copied.
std::string CurrentFolder(GtkWidget* chooser) {
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  std::string out = folder ? folder : "";
  g_free(folder);
  return out;
}

// Each test gets a fresh temporary folder holding a site.qvproj folder and an index.php, a shown
// document window titled index.php, and default creation options.
class GtkNavigationTest : public testing::Test {
 protected:
  // The dialog opens in the test's folder.
  void StartInTheFolder(NavDialogRef dialog) {
    FSRef folder{};
    // These ASSERTs return only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test.
    ASSERT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8*>(dir_.c_str()), &folder, nullptr));
    AEDesc location;
    AECreateDesc(typeFSRef, &folder, sizeof folder, &location);
    // The dialog's location is passed as an AEDesc of typeFSRef that wraps the folder's FSRef.
    ASSERT_EQ(noErr, NavCustomControl(dialog, kNavCtlSetLocation, &location));
    AEDisposeDesc(&location);
  }
  static void SetUpTestSuite() {
    // The file chooser keeps its settings; here they stay in memory.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    // Every test needs the GTK host, so the whole suite stops if it does not come up.
    ASSERT_EQ(kHostGtk, HostInitialize(nullptr, nullptr));
  }
  void SetUp() override {
    // g_mkdtemp rewrites the XXXXXX in place, so the template must be a writable array that is
    // made fresh on each SetUp.
    char templ[] = "/tmp/qvgnavXXXXXX";
    dir_ = g_mkdtemp(templ);
    g_mkdir((dir_ + "/site.qvproj").c_str(), 0755);
    std::ofstream(dir_ + "/index.php") << "<?php";
    Rect bounds{120, 120, 420, 620};
    ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window_));
    SetWindowTitleWithCFString(window_, CFStringMakeConstantUTF8("index.php"));
    ShowWindow(window_);
    // The window must be mapped before a sheet can be made transient for its GTK toplevel.
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GtkHostWindowWidget(window_)); }));
    NavGetDefaultDialogCreationOptions(&options_);
    options_.optionFlags = 0x11F4;
  }
  void TearDown() override {
    DisposeWindow(window_);
    // The pump lets GTK finish destroying the window before the folder is removed.
    Pump();
    ASSERT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  std::string dir_;
  WindowRef window_ = nullptr;
  NavDialogCreationOptions options_{};
};

TEST_F(GtkNavigationTest, ASaveSheetIsAFileChooserOfItsWindowAndRepliesWhatWasTyped) {
  Heard h;
  options_.parentWindow = window_;
  options_.modality = kWindowModalityWindowModal;
  options_.windowTitle = CFStringMakeConstantUTF8("Save As");
  options_.saveFileName = CFStringMakeConstantUTF8("index.php");
  options_.preferenceKey = 4;
  NavDialogRef dialog = nullptr;
  ASSERT_EQ(noErr, NavCreatePutFileDialog(&options_, 0x3F3F3F3F, 0x3F3F3F3F, Proc, &h, &dialog));
  ASSERT_NO_FATAL_FAILURE(StartInTheFolder(dialog));
  // The dialog is window-modal, so this run returns before any answer.
  ASSERT_EQ(noErr, NavDialogRun(dialog));
  GtkWidget* chooser = GtkHostNavigationWidget(dialog);
  ASSERT_NE(nullptr, chooser);
  ASSERT_TRUE(GTK_IS_FILE_CHOOSER_DIALOG(chooser));
  // The chooser is transient for the GTK toplevel of window_, which makes it a sheet of that
  // window.
  EXPECT_EQ(GTK_WINDOW(GtkHostWindowWidget(window_)), gtk_window_get_transient_for(GTK_WINDOW(chooser)));
  EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SAVE, gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)));
  EXPECT_STREQ("Save As", gtk_window_get_title(GTK_WINDOW(chooser)));
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser)));
  // Waits until the location from StartInTheFolder has taken effect, so the screenshot shows dir_.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(chooser) && CurrentFolder(chooser) == dir_; }));
  // One more pump lets the mapped chooser draw before it is photographed.
  Pump();
  WriteWidgetShot(chooser, "gtk-navigation-save.png");
  EXPECT_TRUE(h.actions.empty());  // a sheet returns before the answer

  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "about.php");
  // The file name is typed and the dialog accepted through GTK, as a user would do it.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  // The answer reaches Proc only through the event loop, so the test pumps until the terminate
  // message comes.
  ASSERT_TRUE(PumpUntil([&] { return h.terminated; }));
  EXPECT_EQ((std::vector<NavUserAction>{kNavUserActionSaveAs}), h.actions);
  // The reply's selection is the folder and not the file; the file name comes back separately.
  // about.php does not exist yet, so replacing stays false.
  EXPECT_EQ((std::vector<std::string>{dir_}), h.paths);
  EXPECT_EQ("about.php", h.saveName);
  EXPECT_FALSE(h.replacing);
}

// Timer data: the dialog to drive and the folder it must show before it goes into the project.
struct Going {
  NavDialogRef dialog = nullptr;
  std::string dir;
};

// The user opens the project folder in the list, as with a double click.
gboolean GoIntoProject(gpointer data) {
  auto* going = static_cast<Going*>(data);
  GtkWidget* chooser = GtkHostNavigationWidget(going->dialog);
  // The timer keeps polling until the chooser exists, is mapped and shows the test folder, so the
  // move into the project is never undone by the starting location being applied later.
  if (chooser == nullptr || !gtk_widget_get_mapped(chooser) || CurrentFolder(chooser) != going->dir)
    return G_SOURCE_CONTINUE;
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), (going->dir + "/site.qvproj").c_str());
  // Returning G_SOURCE_REMOVE stops the timeout after the one move into the folder.
  return G_SOURCE_REMOVE;
}

TEST_F(GtkNavigationTest, AnOpenDialogTakesAProjectFolderAsADocument) {
  Heard h;
  Going going{nullptr, dir_};
  // dialog is a reference into going, so the create call fills going.dialog, which the timer
  // reads.
  NavDialogRef& dialog = going.dialog;
  ASSERT_EQ(noErr, NavCreateGetFileDialog(&options_, nullptr, Proc, nullptr, nullptr, &h, &dialog));
  ASSERT_NO_FATAL_FAILURE(StartInTheFolder(dialog));
  // The timer fires every 50 ms inside NavDialogRun's modal loop.
  g_timeout_add(50, GoIntoProject, &going);
  // Application-modal: the run returns once the dialog is over.
  ASSERT_EQ(noErr, NavDialogRun(dialog));
  // going lives on the stack, so no timeout may still hold its address once the test returns.
  g_source_remove_by_user_data(&going);
  EXPECT_TRUE(h.terminated);
  EXPECT_EQ((std::vector<NavUserAction>{kNavUserActionOpen}), h.actions);
  // The project folder itself comes back as the one opened path.
  EXPECT_EQ((std::vector<std::string>{dir_ + "/site.qvproj"}), h.paths);
}

// Timer data: the dialog, the text and button labels read from it, and the state DrawnOnce keeps
// between calls.
struct Question {
  NavDialogRef dialog = nullptr;
  std::string text;
  std::vector<std::string> buttons;
  bool shot = false;
};

gboolean AnswerQuestion(gpointer data) {
  auto* q = static_cast<Question*>(data);
  GtkWidget* widget = GtkHostNavigationWidget(q->dialog);
  // Keeps polling until DrawnOnce, which uses q->shot as its state, reports that the widget has
  // been drawn.
  if (!DrawnOnce(widget, q->shot)) return G_SOURCE_CONTINUE;
  ReadMessageDialog(widget, q->text, q->buttons);
  WriteWidgetShot(widget, "gtk-navigation-savechanges.png");
  // The GTK response id is the Nav user action itself; Proc sees the same value as the test sent.
  gtk_dialog_response(GTK_DIALOG(widget), kNavUserActionDontSaveChanges);
  return G_SOURCE_REMOVE;
}

TEST_F(GtkNavigationTest, TheSaveChangesQuestionIsAMessageDialog) {
  Heard h;
  Question q;
  options_.saveFileName = CFStringMakeConstantUTF8("index.php");
  ASSERT_EQ(noErr, NavCreateAskSaveChangesDialog(&options_, kNavSaveChangesClosingDocument, Proc, &h, &q.dialog));
  // The question is answered from a timer because the run below blocks until the dialog is over.
  g_timeout_add(20, AnswerQuestion, &q);
  ASSERT_EQ(noErr, NavDialogRun(q.dialog));
  EXPECT_EQ((std::vector<NavUserAction>{kNavUserActionDontSaveChanges}), h.actions);
  // The document name comes from saveFileName and appears between curly quotes.
  EXPECT_EQ("Do you want to save the changes you made in the document \u201Cindex.php\u201D?", q.text);
  EXPECT_EQ((std::vector<std::string>{"Don't Save", "Cancel", "Save"}), q.buttons);
  EXPECT_TRUE(h.terminated);
}

}  // namespace
