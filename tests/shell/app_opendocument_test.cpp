// Where an opened item goes: folders, project bundles, files named inside a
// project, URLs and plain files, by the front editor window's tabs and kind;
// what may enter the recent items.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AppShellTestSupport.h"
#include "MacWindows.h"
#include "PascalCarbonCommon.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TPreferencesUnit.h"
#include "TProjectUnit.h"
#include "TWindowUnit.h"

using namespace appshell;

namespace {

// Log of what the recorders saw, cleared before each case.
std::vector<std::string> gLog;
// Per-window facts keyed by window pointer, read by the recorders. A window without an entry reads
// "?" as a label, and std::map's operator[] gives false for unset tabs or integration.
std::map<TWindow*, std::string> gLabels;
std::map<TWindow*, bool> gTabs, gIntegrated;
// Project names keyed by the address of whatever object stands for the project. The resolve
// recorder reads names from here.
std::map<void*, std::string> gProjects;
// The FSRef that ResolveProjectFile hands back for "found.php". It is set again in each SetUp.
FSRef gResolved{};

std::string Label(TWindow* w) { return gLabels.count(w) ? gLabels[w] : "?"; }

ApplicationShellTargets Recorders() {
  ApplicationShellTargets t;
  t.OpenEditorWindowEmpty = [](const ApplicationOpenCommandOptions&) { gLog.push_back("empty window"); };
  t.OpenEditorWindowIntegrated = [](const FSRef& bundle, const ApplicationOpenCommandOptions&) {
    gLog.push_back("integrated " + NameOf(bundle));
  };
  t.OpenProjectWindow = [](const FSRef& bundle) { gLog.push_back("project window " + NameOf(bundle)); };
  t.OpenEditorWindowWithURL = [](const Str255& url, const ApplicationOpenCommandOptions&) {
    gLog.push_back("new window url " + url.str());
  };
  t.OpenEditorWindowWithFileRef = [](const FSRef& file, const ApplicationOpenCommandOptions&) {
    gLog.push_back("new window " + NameOf(file));
  };
  t.EditorWindowHasTabs = [](TWindow* w) -> Boolean { return gTabs[w]; };
  t.EditorWindowIsIntegrated = [](TWindow* w) -> Boolean { return gIntegrated[w]; };
  t.EditorWindowNewURL = [](TWindow* w, const Str255& url) { gLog.push_back("in " + Label(w) + " url " + url.str()); };
  t.EditorWindowNewFile = [](TWindow* w, const FSRef& file) { gLog.push_back("in " + Label(w) + " " + NameOf(file)); };
  t.SetDocumentSelection = [](TDocument* document, const Str255& query, SInt16 line) {
    gLog.push_back("select " + document->name.str() + " '" + query.str() + "' " + std::to_string(line));
  };
  t.OpenSaveProjectWindow = [](const FSRef& folder, const Str255& title, const Str255& message) {
    gLog.push_back("offer project " + NameOf(folder) + " | " + title.str() + " | " + message.str());
  };
  // Only "found.php" resolves. Any other name returns false, which the test needs to produce the
  // "could not be located" alert.
  t.ResolveProjectFile = [](void* project, const Str63& name, FSRef& file) -> Boolean {
    gLog.push_back("resolve in " + gProjects[project] + " " + name.str());
    if (name.str() != "found.php") return false;
    file = gResolved;
    return true;
  };
  return t;
}

// A real window whose CompareDocumentRoot answers true only when holds is a valid FSRef equal to
// the file asked about. That lets a test say which item a window already holds.
class TLabelledWindow : public TWindow {
 public:
  FSRef holds{};
  Boolean CompareDocumentRoot(const FSRef& file) override {
    return FSValidFSRef(holds) && FSCompareFSRefs(&holds, &file) == noErr;
  }
};

// A ScratchFolder member is built with each fixture, so every test starts from an emptied "open"
// folder.
class AppOpenDocument : public ::testing::Test {
 protected:
  ScratchFolder folder{"open"};
  ApplicationShellTargets saved;
  std::vector<TLabelledWindow*> windows;

  // "Shop.qvproj.old" only contains the project extension. It is expected to be treated as a plain
  // folder, not as a bundle.
  void SetUp() override {
    StartOnce();
    saved = ShellTargets;
    ShellTargets = Recorders();
    gLog.clear();
    HeadlessClearAlertLog();
    folder.Write("a.php", "<?php echo 1; ?>\n");
    folder.Write("found.php", "<?php echo 2; ?>\n");
    folder.Folder("Site");
    folder.Folder("Shop.qvproj");
    folder.Folder("Shop.qvproj.old");
    gResolved = folder.Ref("found.php");
  }
  // Windows are closed and the real targets restored. The project preference is then removed, so
  // its value does not carry into later tests.
  void TearDown() override {
    for (TLabelledWindow* w : windows) CloseApplicationWindow(w->window);
    ShellTargets = saved;
    MyApplication->preferences->RemoveValue("GeneralEditorFeaturesProject");
  }
  // Builds a window from the application nib, gives it a window kind and shows it. Its label and
  // flags are recorded for the recorders, and it is tracked for closing.
  TLabelledWindow* Window(const std::string& label, SInt16 kind, bool tabs, bool integrated = false) {
    auto* w = new TLabelledWindow();
    w->Create("AppWindow", ApplicationNib);
    EXPECT_NE(w->window, nullptr);
    SetWindowKind(w->window, kind);
    w->Show();
    gLabels[w] = label;
    gTabs[w] = tabs;
    gIntegrated[w] = integrated;
    windows.push_back(w);
    return w;
  }
  // The handled flag is not checked. Each test judges the outcome only by the log and the alerts.
  void Open(const std::string& item, ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions()) {
    Boolean handled = false;
    MyApplication->OpenDocument(folder.Ref(item), handled, options);
  }
  std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const auto& record : HeadlessCopyAlertLog()) texts.push_back(record.explanation);
    return texts;
  }
};

// kIntegratedTabs means a front window that both has tabs and is integrated.
enum Front { kNoFront, kTabs, kNoTabs, kIntegratedTabs };

TEST_F(AppOpenDocument, EachItemGoesWhereItsKindAndTheFrontWindowSay) {
  const std::string offer =
      " | Create New Project | Choose a location and creation method for the new project.";
  struct Case {
    const char* name;
    const char* item;
    Front front;
    bool noProjectWindow;
    const char* url;
    bool integratedProjects;
    std::vector<std::string> log;
  } cases[] = {
      {"plain folder", "Site", kTabs, false, "", true, {"offer project Site" + offer}},
      {"folder with text after .qvproj", "Shop.qvproj.old", kNoFront, false, "", true,
       {"offer project Shop.qvproj.old" + offer}},
      {"project bundle, integrated", "Shop.qvproj", kTabs, false, "", true, {"integrated Shop.qvproj"}},
      {"project bundle, own window", "Shop.qvproj", kNoFront, false, "", false, {"project window Shop.qvproj"}},
      {"file, no editor window", "a.php", kNoFront, false, "", true, {"new window a.php"}},
      {"file, front with tabs", "a.php", kTabs, false, "", true, {"in front a.php"}},
      {"file, front without tabs", "a.php", kNoTabs, false, "", true, {"new window a.php"}},
      {"file, integrated front with tabs", "a.php", kIntegratedTabs, false, "", true, {"in front a.php"}},
      {"desktop open, plain front with tabs", "a.php", kTabs, true, "", true, {"in front a.php"}},
      {"desktop open, integrated front", "a.php", kIntegratedTabs, true, "", true, {"new window a.php"}},
      {"URL, front with tabs", "a.php", kTabs, false, "http://localhost/a.php", true,
       {"in front url http://localhost/a.php"}},
      {"URL, no editor window", "a.php", kNoFront, false, "http://localhost/a.php", true,
       {"new window url http://localhost/a.php"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    // This preference decides where a project bundle opens. With true it goes to "integrated",
    // with false to its own "project window".
    MyApplication->preferences->SetBooleanValue("GeneralEditorFeaturesProject", c.integratedProjects);
    // kNoTabs gives a window without tabs. kIntegratedTabs gives one with tabs that is also
    // integrated.
    if (c.front != kNoFront) Window("front", kEditorWindowKind, c.front != kNoTabs, c.front == kIntegratedTabs);
    ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
    // noProjectWindow becomes options.newWindow. With it set, a plain tabbed front still takes the
    // file, but an integrated front gives way to a new window.
    options.newWindow = c.noProjectWindow;
    options.url = c.url;
    Open(c.item, options);
    EXPECT_EQ(gLog, c.log);
    EXPECT_TRUE(Alerts().empty());
    // Closing every window after each case leaves the next case's front window to be made by that
    // case alone.
    for (TLabelledWindow* w : windows) CloseApplicationWindow(w->window);
    windows.clear();
  }
}

// A file named inside the front project: the project window's project wins
// over the editor window's; without a project, or where it cannot be found,
// the user is told and nothing opens.
TEST_F(AppOpenDocument, FilesNamedInsideAProjectAreFoundThere) {
  // The addresses of these two ints serve as the two project objects. Their values are never read.
  int editorProject = 1, windowProject = 2;
  gProjects = {{&editorProject, "editor's project"}, {&windowProject, "window's project"}};
  auto named = [](const char* name) {
    ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
    options.fileName = name;
    return options;
  };

  // No window is open yet, so no project is asked. The file name only produces the "no project"
  // alert.
  Open("a.php", named("found.php"));
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(Alerts(), std::vector<std::string>{
                          "The file found.php could not be opened becuase there is no project to accept it."});

  TLabelledWindow* editor = Window("editor", kEditorWindowKind, true);
  // The project is attached to the editor window as a window property, under the tag the shell
  // reads for the front project.
  TWindowSetProperty(kEditorWindowProjectTag, &editorProject, kObjectReferenceSize, editor->window);
  HeadlessClearAlertLog();
  gLog.clear();
  Open("a.php", named("missing.php"));
  EXPECT_EQ(gLog, std::vector<std::string>{"resolve in editor's project missing.php"});
  EXPECT_EQ(Alerts(), std::vector<std::string>{"The file missing.php could not be located in the project."});

  // With a project window also present, the project window's project is the one searched. The
  // found file then opens in the front editor, which was brought forward with SelectWindow and has
  // tabs.
  TLabelledWindow* projectWindow = Window("project", kProjectWindowKind, false);
  TWindowSetProperty(kEditorWindowProjectTag, &windowProject, kObjectReferenceSize, projectWindow->window);
  SelectWindow(editor->window);
  HeadlessClearAlertLog();
  gLog.clear();
  Open("a.php", named("found.php"));
  EXPECT_EQ(gLog, (std::vector<std::string>{"resolve in window's project found.php", "in editor found.php"}));
  EXPECT_TRUE(Alerts().empty());
}

// An item a window already holds is brought forward, not opened again, even
// when the desktop asks for a new window; the text and line of the request go
// to the front editor window's active document either way.
TEST_F(AppOpenDocument, AnOpenItemComesForwardAndTakesTheSelection) {
  // The holder window claims a.php through holds and shows one document. That document is made the
  // active one for the selection to land on.
  TLabelledWindow* holder = Window("holder", kEditorWindowKind, true);
  holder->holds = folder.Ref("a.php");
  auto* document = new TDocument();
  document->CreateEmpty();
  document->name = "a.php";
  holder->AppendDocument(document);
  holder->documents->active = document;

  ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
  options.queryString = "echo";
  options.defaultLine = 3;
  Open("a.php", options);
  EXPECT_EQ(gLog, std::vector<std::string>{"select a.php 'echo' 3"});

  gLog.clear();
  // Even with a new window requested, the held item is not opened again. Only the line is applied,
  // because the query text is now empty.
  options.newWindow = true;
  options.queryString = "";
  Open("a.php", options);
  EXPECT_EQ(gLog, std::vector<std::string>{"select a.php '' 3"});

  gLog.clear();
  // With the default options giving no text and no line, SetDocumentSelection is not called at
  // all.
  Open("a.php");  // neither text nor line: no selection
  EXPECT_TRUE(gLog.empty());
}

TEST_F(AppOpenDocument, OnlyFilesAndProjectBundlesAreRecentItems) {
  // "Shop.qvprojx" only starts with the project extension, so it must not count as a bundle.
  folder.Folder("Shop.qvprojx");
  const std::pair<const char*, bool> cases[] = {{"a.php", true},
                                                {"Site", false},
                                                {"Shop.qvproj", true},
                                                {"Shop.qvproj.old", false},
                                                {"Shop.qvprojx", false}};
  // Files and real project bundles are accepted as recent items. Plain folders and folders whose
  // names merely resemble a bundle's are refused.
  for (const auto& [item, accepted] : cases) EXPECT_EQ(MyApplication->AcceptRecentItem(folder.Ref(item)), accepted) << item;
}

}  // namespace
