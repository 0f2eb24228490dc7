// Project windows and the projects of editor windows over real bundles and
// the application's own interface file (headless): one window per bundle,
// each project's document list kept apart, the toolbar, the side-pane
// modes, the project's windows let go of it as it closes and reopen with
// it, the side pane's placement of mode panes and its remembered split.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ApplicationFramework.h"
#include "CFBundle.h"
#include "CFString.h"
#include "HIToolbar.h"
#include "HeadlessHost.h"
#include "PascalCarbonCommon.h"
#include "TApplicationUnit.h"
#include "TDemoApplicationUnit.h"
#include "TDocumentListUnit.h"
#include "TEditorPaneUnit.h"
#include "TEditorWindowUnit.h"
#include "THIToolbarUnit.h"
#include "TPreferencesUnit.h"
#include "TProjectUnit.h"
#include "TFileSystemUnit.h"
#include "TProjectDocumentUnit.h"
#include "TSyntaxCollectionUnit.h"
#include "TProjectWindowUnit.h"
#include "TQVEditorUnit.h"
#include "TSidePaneUnit.h"
#include "TSplitViewUnit.h"
#include "TSymbolPaneUnit.h"
#include "TWASTEViewUnit.h"
#include "WASTE.h"
#include "fenwicket/Fenwicket.h"
#include "plinthora/Plinthora.h"
#include "TestNib.h"
#include "PathFiles.h"
#include "WindowViewClasses.h"
#include "DocumentWindows.h"
#include "CommandEvents.h"
#include "AlertLog.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as text, so a test can check that a compile left the saved copy on disk
// untouched.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The application's main interface file, from the built bundle.
IBNibRef MainNib() {
  // The interface file is opened once per test process and shared by every test. The built
  // bundle's location comes from the QUORVEL_BUNDLE environment variable, and a missing variable
  // is recorded as a test failure.
  static IBNibRef nib = [] {
    const char* built = getenv("QUORVEL_BUNDLE");
    EXPECT_NE(built, nullptr);
    return OpenNib(built != nullptr ? built : "", "main");
  }();
  return nib;
}

// A document list is a CFArray of CFData values, each holding the raw bytes of one FSRef. The
// result keeps the array's order, skips any value whose length is not exactly sizeof(FSRef), and
// is empty for a null list or for anything that is not an array.
std::vector<std::string> NamesIn(CFTypeRef list) {
  std::vector<std::string> names;
  if (list == nullptr || CFGetTypeID(list) != CFArrayGetTypeID()) return names;
  for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(list)); ++i) {
    auto data = static_cast<CFDataRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list), i));
    FSRef file{};
    if (CFDataGetLength(data) == sizeof file) {
      CFDataGetBytes(data, CFRangeMake(0, sizeof file), reinterpret_cast<UInt8*>(&file));
      names.push_back(FSGetDisplayName(file).str());
    }
  }
  return names;
}

// Reads the project pointer that an editor window stores under kEditorWindowProjectTag. It starts
// as nullptr, so a window that holds no project gives null, which the closing test relies on.
void* ProjectOf(TWindow* window) {
  void* project = nullptr;
  TWindowGetProperty(kEditorWindowProjectTag, project, window->window);
  return project;
}

// Returns the handler's status: noErr when a handler took the command, eventNotHandledErr when
// nothing did.
SInt32 Command(TWindow* window, UInt32 id) { return ProcessCommandID(window, id); }

// Opened documents go where the application's open command sends them: a
// new editor window, or a tab of the front one.
class TTestApplication : public TApplication {
 public:
  // The base class runs first and handles what it knows, such as project bundles. Anything it
  // leaves is claimed here: a new editor window when the options ask for one or no editor window
  // is in front, otherwise a new tab in the front window.
  void OpenDocument(const FSRef& file, Boolean& done, const ApplicationOpenCommandOptions& options) override {
    TApplication::OpenDocument(file, done, options);
    if (done) return;
    done = true;
    auto* front = dynamic_cast<TEditorWindow*>(FrontEditorWindow());
    if (options.newWindow || front == nullptr) OpenEditorWindowWithFileRef(nullptr, file, options);
    else front->NewFile(&file, nullptr);
  }
};

// Each test gets a fresh application, preferences and scratch folder, and leaves no document
// windows behind.
struct ProjectWindowTest : ::testing::Test {
  // Named after the running test and emptied in SetUp, so files from earlier tests or runs can't
  // leak in.
  fs::path scratch;
  TPreferenceHandlerApplication* prefs = nullptr;
  TTestApplication* app = nullptr;

  // The order matters. The nib and AppPrefs must be set before the application is created, and the
  // application must be current before Create and the wiring run. The feature switches turn on
  // projects, tabs, both toolbars and the symbol pane, and both import switches are turned off.
  void SetUp() override {
    RegisterWindowViewClassesOnce();
    scratch = fs::path(getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    ApplicationNib = MainNib();
    prefs = new TPreferenceHandlerApplication();
    prefs->SetDomain("user.");
    for (const char* key : {"GeneralEditorFeaturesProject", "GeneralEditorFeaturesTabs",
                            "GeneralEditorFeaturesProjectToolbar", "GeneralEditorFeaturesEditorToolbar",
                            "GeneralEditorFeaturesSymbolPane"})
      prefs->SetBooleanValue(key, true);
    prefs->SetBooleanValue("GeneralImportCopyFiles", false);
    prefs->SetBooleanValue("GeneralImportAddPath", false);
    AppPrefs = prefs;
    app = new TTestApplication();
    app->preferences = prefs;
    SetCurrentApplication(app);
    app->Create('QVRL');
    InstallProgramWiring();
    // Cleared so that AlertSaid sees only the alerts raised by this test.
    HeadlessClearAlertLog();
  }
  // The front document window is looked up again on each pass because Remove or DisposeWindow
  // takes it off the list. A window without a TWindow object is disposed directly, or the loop
  // would find it forever.
  void TearDown() override {
    for (WindowRef w = GetFrontWindowOfClass(kDocumentWindowClass, false); w != nullptr;
         w = GetFrontWindowOfClass(kDocumentWindowClass, false)) {
      if (TWindow* object = GetWindowObject(w)) object->Remove();
      else DisposeWindow(w);
    }
    EditorWindowSetHooks(nullptr);
    SetCurrentApplication(nullptr);
    AppPrefs = nullptr;
    // The application's document list names the projects to reopen, so it is removed here to keep
    // them from reopening in the next test.
    prefs->RemoveValue(kApplicationDocumentListKey);
    prefs->Release();
  }

  // A project folder: the bundle, and Sources with the given PHP files.
  fs::path Project(const std::string& name, const std::vector<std::string>& sources = {}) {
    // Project("Alpha", {"a1.php"}), for example, creates scratch/Alpha/Alpha.qvproj with its
    // Preferences and Data folders, plus scratch/Alpha/Sources/a1.php beside the bundle. The
    // bundle path is returned.
    const fs::path folder = scratch / name;
    const fs::path bundle = folder / (name + ".qvproj");
    fs::create_directories(bundle / "Contents/Resources/Preferences");
    fs::create_directories(bundle / "Contents/Resources/Data");
    fs::create_directories(folder / "Sources");
    for (const std::string& file : sources) WriteMakingFolders(folder / "Sources" / file, "<?php function f() {} ?>\n");
    return bundle;
  }
  // Sources is a sibling of the bundle, not inside it.
  fs::path Source(const fs::path& bundle, const std::string& name) { return bundle.parent_path() / "Sources" / name; }
  // The project's integrated window, its file system knowing PHP.
  static void OpenIntegratedWithPHP(const fs::path& bundle, TEditorWindow*& window) {
    // A single PHP syntax collection is built on first use and kept for all later tests, so later
    // compiles can parse the PHP sources.
    static TSyntaxCollection* php = [] {
      TSyntaxCollection* c = CreateSyntaxCollection(nullptr);
      c->LoadLibrary("php");
      return c;
    }();
    ShellTargets.OpenEditorWindowIntegrated(PathRef(bundle), GetDefaultOpenCommandOptions());
    // The front editor window is taken to be the integrated window just opened. The ASSERTs return
    // from this void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    window = dynamic_cast<TEditorWindow*>(FrontEditorWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Project->GetFileSystem(), nullptr);
    window->Project->GetFileSystem()->SetCollection(php);
  }

  // An editor window bound to the front project window's project.
  TEditorWindow* ChildWindow(const fs::path& file) {
    // projectMode 1 asks for the new window to join the project of the front project window. That
    // is why each child must be opened right after its own project's window.
    ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
    options.projectMode = 1;
    return OpenEditorWindowWithFileRef(nullptr, PathRef(file), options);
  }

  // Two projects' windows, each with an editor window of its own: Alpha's
  // holds a1.php and a2.php, Beta's b1.php.
  struct TwoProjects {
    fs::path a, b;
    TProjectWindow *alpha, *beta;
    TEditorWindow *alphaChild, *betaChild;
  };
  // Order matters: Alpha's window and then its child, Beta's window and then its child. Each child
  // binds to whichever project window is in front at that moment.
  TwoProjects OpenTwoProjects() {
    TwoProjects two;
    two.a = Project("Alpha", {"a1.php", "a2.php"});
    two.b = Project("Beta", {"b1.php"});
    two.alpha = OpenProjectWindow(PathRef(two.a));
    two.alphaChild = ChildWindow(Source(two.a, "a1.php"));
    // The second file goes into Alpha's child as a tab, so Alpha's list holds two documents and
    // Beta's holds one.
    two.alphaChild->NewFile(&static_cast<const FSRef&>(PathRef(Source(two.a, "a2.php"))), nullptr);
    two.beta = OpenProjectWindow(PathRef(two.b));
    two.betaChild = ChildWindow(Source(two.b, "b1.php"));
    return two;
  }
};

// Opening the same bundle again, through any path, must return the existing window instead of
// creating a second one.
TEST_F(ProjectWindowTest, ABundleOpensOneWindowThatShowsItsProject) {
  const fs::path bundle = Project("Site");
  TProjectWindow* window = OpenProjectWindow(PathRef(bundle));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->window, nullptr);
  EXPECT_EQ(GetWindowKind(window->window), kProjectWindowKind);
  ASSERT_NE(window->project, nullptr);
  EXPECT_EQ(ProjectOf(window), window->project);
  EXPECT_EQ(FrontProjectWindowProject(), window->project);
  EXPECT_EQ(window->preferences, window->project->projectPreferences);
  EXPECT_EQ(window->preferenceKey, Str63("ProjectWindow"));
  // A fresh project window shows the project itself in its side, before any mode command.
  EXPECT_EQ(window->ShownPane(), window->project);
  ASSERT_NE(window->project->browserControl, nullptr);
  EXPECT_EQ(HIViewGetWindow(window->project->browserControl), window->window);
  ASSERT_NE(window->toolbar, nullptr);
  EXPECT_EQ(window->toolbar->Identifier, Str255("project.") + FSGetDisplayName(PathRef(bundle)));

  // Opened again, directly or through the application, it is the same window.
  EXPECT_EQ(OpenProjectWindow(PathRef(bundle)), window);
  EXPECT_EQ(app->FindWindow(PathRef(bundle)), window);
  Boolean opened = false;
  app->OpenDocument(PathRef(bundle), opened, GetDefaultOpenCommandOptions());
  EXPECT_TRUE(opened);
  // Every document window is counted by kind; three opens of one bundle must leave exactly one
  // project window.
  int projectWindows = 0;
  for (WindowRef w = GetFrontWindowOfClass(kDocumentWindowClass, false); w != nullptr;
       w = GetNextWindowOfClass(w, kDocumentWindowClass, false))
    projectWindows += GetWindowKind(w) == kProjectWindowKind;
  EXPECT_EQ(projectWindows, 1);
  // The application's open path reaches it for a bundle it does not hold.
  ASSERT_NE(ShellTargets.OpenProjectWindow, nullptr);
  ASSERT_NE(ShellTargets.ResolveProjectFile, nullptr);
  // Only index.php exists, so each name in the table that refers to another file must fail.
  WriteMakingFolders(Source(bundle, "index.php"), "<?php ?>\n");
  // By name, as a project names its files, or by the path from the project
  // folder, as the symbol index names them; nothing outside the project.
  const struct {
    const char* name;
    bool found;
  } kNames[] = {{"index.php", true}, {"Sources/index.php", true}, {"Sources/missing.php", false},
                {"../Site/Sources/index.php", false}, {"missing.php", false}};
  // The relative name "../Site/Sources/index.php" leads to the very same file, yet it must be
  // refused because it steps outside the project folder.
  for (const auto& c : kNames) {
    FSRef resolved{};
    EXPECT_EQ(bool(ShellTargets.ResolveProjectFile(window->project, c.name, resolved)), c.found) << c.name;
    if (c.found) {
      // Both accepted forms must resolve to the same full path under Sources.
      EXPECT_EQ(FSGetFullPath(resolved).str(), Source(bundle, "index.php").string()) << c.name;
    }
  }
}

TEST_F(ProjectWindowTest, EachProjectsDocumentListHoldsOnlyItsOwnDocuments) {
  const auto [a, b, alpha, beta, alphaChild, betaChild] = OpenTwoProjects();
  EXPECT_EQ(alphaChild->Project, alpha->project);
  EXPECT_EQ(betaChild->Project, beta->project);
  EXPECT_EQ(alphaChild->GetActiveEditor()->project, alpha->project);

  // A null argument is passed, and each project writes its list into its own project preferences
  // under its own DocumentListKey.
  EXPECT_TRUE(alpha->SaveDocumentList(nullptr));
  EXPECT_TRUE(beta->SaveDocumentList(nullptr));
  CFTypeRef alphaList = alpha->preferences->GetTypeValue(alpha->DocumentListKey());
  CFTypeRef betaList = beta->preferences->GetTypeValue(beta->DocumentListKey());
  EXPECT_EQ(NamesIn(alphaList), (std::vector<std::string>{"a1.php", "a2.php"}));
  EXPECT_EQ(NamesIn(betaList), (std::vector<std::string>{"b1.php"}));
  // The test treats the values from GetTypeValue as owned and releases them.
  if (alphaList != nullptr) CFRelease(alphaList);
  if (betaList != nullptr) CFRelease(betaList);
  // Each project itself reopens at the next start.
  CFTypeRef appList = prefs->GetTypeValue(kApplicationDocumentListKey);
  std::vector<std::string> bundles = NamesIn(appList);
  if (appList != nullptr) CFRelease(appList);
  for (const fs::path& bundle : {a, b})
    EXPECT_NE(std::find(bundles.begin(), bundles.end(), FSGetDisplayName(PathRef(bundle)).str()), bundles.end());
}

TEST_F(ProjectWindowTest, ClosingTheWindowDetachesItsProjectsWindowsAndReopeningRestoresTheirDocuments) {
  const auto [a, b, alpha, beta, alphaChild, betaChild] = OpenTwoProjects();
  // Kept before closing, so Beta's child can be checked against its unchanged project.
  TProject* betaProject = beta->project;

  SInt32 status = 0;
  // The status out-parameter is required by Close; its value is not checked here.
  alpha->Close(status);
  // The project's window let go of it, 'PROJ' and all; the other project's
  // window kept its own.
  EXPECT_EQ(alphaChild->Project, nullptr);
  EXPECT_EQ(ProjectOf(alphaChild), nullptr);
  EXPECT_EQ(alphaChild->GetActiveEditor()->project, nullptr);
  EXPECT_EQ(alphaChild->preferences, nullptr);
  EXPECT_EQ(betaChild->Project, betaProject);
  EXPECT_EQ(ProjectOf(betaChild), betaProject);
  // A command in the detached window reaches no project.
  EXPECT_EQ(Command(alphaChild, 'COMP'), eventNotHandledErr);
  // Removing the detached window means the front editor window after reopening can only be the one
  // the project restored.
  alphaChild->Remove();

  // Reopened, the project brings back its documents, bound to it.
  TProjectWindow* again = OpenProjectWindow(PathRef(a));
  ASSERT_NE(again, nullptr);
  auto* reopened = dynamic_cast<TEditorWindow*>(FrontEditorWindow());
  ASSERT_NE(reopened, nullptr);
  EXPECT_NE(reopened, betaChild);
  EXPECT_EQ(reopened->Project, again->project);
  std::vector<std::string> names = DocumentNames(reopened);
  // Sorted because the order in which the restored tabs come back is not what is being tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a1.php", "a2.php"}));
}

// Run > Compile in a project window compiles the project, as the toolbar's
// Compile does.
TEST_F(ProjectWindowTest, RunCompileCompilesTheProject) {
  const fs::path bundle = Project("Site", {"a.php"});
  TProjectWindow* window = OpenProjectWindow(PathRef(bundle));
  ASSERT_NE(window, nullptr);
  TProject* project = window->project;
  // Without at least one source file the compile would have nothing to parse.
  project->AddFile(PathRef(Source(bundle, "a.php")), false);
  EXPECT_EQ(Command(window, 'ECMP'), noErr);
  EXPECT_EQ(project->compileCount, 1);
  // The parser still exists right after the command, because the compile runs on as the clock
  // advances.
  EXPECT_NE(project->parser, nullptr);
  // The headless clock advances 1 ms per step, for at most 20,000 steps (20 simulated seconds),
  // until the parser finishes and is cleared.
  for (int i = 0; i < 20000 && project->parser != nullptr; ++i) HeadlessAdvanceClock(0.001);
  EXPECT_EQ(project->parser, nullptr);
}

TEST_F(ProjectWindowTest, TheToolbarPreferenceHidesTheToolbarButKeepsItsItems) {
  // Each pass uses a differently named project. Reopening the same bundle would return the first
  // pass's window and hide the preference's effect.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    prefs->SetBooleanValue("GeneralEditorFeaturesProjectToolbar", shown);
    TProjectWindow* window = OpenProjectWindow(PathRef(Project(shown ? "Shown" : "Hidden")));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(bool(IsWindowToolbarVisible(window->window)), shown);
    ASSERT_NE(window->toolbar, nullptr);
    ASSERT_NE(window->toolbar->Items, nullptr);
    // Expected order: the segment view, then a flexible space, then the five command items. Their
    // identifiers are looked up through the toolbar's own command mapping instead of being written
    // out here.
    std::vector<std::string> items, expected = {"com.brindlecote.view.segmentview.toolbar.item",
                                                "com.apple.hitoolbox.toolbar.flexiblespace"};
    for (CFIndex i = 0; i < CFArrayGetCount(window->toolbar->Items); ++i)
      items.push_back(static_cast<const ToolbarItemRecord*>(CFArrayGetValueAtIndex(window->toolbar->Items, i))->Identifier.str());
    for (UInt32 command : {'new ', 'COMP', 'fINF', 'FNDP', 'pINF'})
      expected.push_back(window->toolbar->GetIdentifierFromCommandID(command).str());
    EXPECT_EQ(items, expected);
  }
}

TEST_F(ProjectWindowTest, TheModeCommandsSwitchTheSideAndFTPWithoutAServerSaysSo) {
  TProjectWindow* window = OpenProjectWindow(PathRef(Project("Site")));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->symbolPane, nullptr);
  // In a project window, the mode command is handled and returns noErr.
  EXPECT_EQ(Command(window, 'Msym'), noErr);
  EXPECT_EQ(window->ShownPane(), window->symbolPane);
  // The symbol pane reads from the same file system as the project, so it lists the project's
  // symbols.
  EXPECT_EQ(static_cast<TSymbolBrowserPane*>(window->symbolPane)->fileSystem, window->project->GetFileSystem());

  // No server: the message, and the side stays as it was.
  EXPECT_EQ(Command(window, 'Mftp'), noErr);
  EXPECT_TRUE(AlertSaid(kProjectNoFTPMessage));
  EXPECT_EQ(window->ftpPane, nullptr);
  EXPECT_EQ(window->ShownPane(), window->symbolPane);

  EXPECT_EQ(Command(window, 'Mpro'), noErr);
  EXPECT_EQ(window->ShownPane(), window->project);
  // Project commands reach the project.
  EXPECT_EQ(Command(window, 'ADIR'), noErr);
  EXPECT_EQ(window->project->FindGroupByType(kProjectSourceType)->Items().size(), 1u);

  // Closed while another mode shows, the project still ends with its
  // window and keeps what was added.
  const FSRef bundle = window->bundle;
  Command(window, 'Msym');
  window->Remove();
  // Reopening shows whether the item added before closing was kept with the project.
  window = OpenProjectWindow(bundle);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->project->FindGroupByType(kProjectSourceType)->Items().size(), 1u);
}

TEST_F(ProjectWindowTest, AnIntegratedWindowShowsItsProjectBesideTheTabsAndSwitchesModes) {
  const fs::path bundle = Project("Site", {"index.php"});
  ASSERT_NE(ShellTargets.OpenEditorWindowIntegrated, nullptr);
  ShellTargets.OpenEditorWindowIntegrated(PathRef(bundle), GetDefaultOpenCommandOptions());
  auto* window = dynamic_cast<TEditorWindow*>(FrontEditorWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->Integrated);
  ASSERT_NE(window->Project, nullptr);
  ASSERT_NE(window->SidePane, nullptr);
  ASSERT_NE(window->MainSplit, nullptr);
  // Layout: the main split holds the side pane on its left; the side pane's own split holds the
  // current mode pane on top and the symbol list in its lower pane.
  EXPECT_EQ(window->MainSplit->GetPane(kSplitViewLeftPane), window->SidePane);
  EXPECT_EQ(window->GetModePane(), window->Project);
  EXPECT_EQ(window->SidePane->split->GetPane(kSplitViewTopPane), window->Project);
  ASSERT_NE(window->SidePane->symbolPane, nullptr);
  EXPECT_EQ(HIViewGetSuperview(window->SidePane->symbolPane->paneView),
            window->SidePane->FindPaneView('PANE', kSidePaneLowerPaneID));
  EXPECT_EQ(HIViewGetWindow(window->Project->paneView), window->window);

  // Unlike in a project window, the command here reports eventNotHandledErr, yet the mode still
  // switches.
  EXPECT_EQ(Command(window, 'Msym'), eventNotHandledErr);
  EXPECT_EQ(window->GetModePane(), window->SymbolBrowser);
  EXPECT_EQ(window->SidePane->split->GetPane(kSplitViewTopPane), window->SymbolBrowser);
  Command(window, 'Mpro');
  EXPECT_EQ(window->GetModePane(), window->Project);
  Command(window, 'Mftp');
  // The integrated window raises the editor's no-FTP message, not the project window's.
  EXPECT_TRUE(AlertSaid(kEditorNoFTPMessage));
  EXPECT_EQ(window->GetModePane(), window->Project);
  // The project's commands reach it.
  EXPECT_EQ(Command(window, 'ADIR'), noErr);
  // Closed in the symbols mode, every pane ends with the window.
  Command(window, 'Msym');
  SInt32 status = 0;
  window->Close(status);
  // Closing while the symbol browser is shown must still close the window completely, with no
  // editor window left.
  EXPECT_EQ(FrontEditorWindow(), nullptr);
}

// The window stands for the bundle through the project's document. A
// temporary project asks to be saved elsewhere before its window goes;
// declining closes it, and any other project closes at once.
TEST_F(ProjectWindowTest, TheWindowStandsForTheBundleAndATemporaryProjectAsksBeforeClosing) {
  // The save sheet is recognised by its control of signature 'OPTI' and ID 128.
  auto sheetWindow = [] {
    for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w))
      if (HIViewFind(128, 'OPTI', w) != nullptr) return w;
    return WindowRef(nullptr);
  };
  // A window's life is checked through the window list, since the TWindow object may already be
  // freed.
  auto alive = [](WindowRef window) {
    for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w))
      if (w == window) return true;
    return false;
  };
  for (const bool temporary : {true, false}) {
    SCOPED_TRACE(temporary ? "temporary" : "saved");
    const fs::path bundle = Project(temporary ? "Scratch" : "Site", {"index.php"});
    TProjectWindow* window = OpenProjectWindow(PathRef(bundle));
    ASSERT_NE(window, nullptr);
    TProject* project = window->project;
    ASSERT_NE(project->document, nullptr);
    // The project's document stands for the bundle itself, so its file is the bundle.
    EXPECT_EQ(FSCompareFSRefs(&project->document->file, &project->bundle), noErr);
    EXPECT_EQ(project->owner, window);
    CFStringRef title = nullptr;
    ASSERT_EQ(CopyWindowTitleAsCFString(window->window, &title), noErr);
    char text[256] = {0};
    CFStringGetCString(title, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(title);
    EXPECT_EQ(std::string(text), FSGetDisplayName(project->bundle).str());
    // Setting a temporary folder is what makes this project temporary; the saved pass leaves it
    // unset.
    if (temporary) project->temporaryFolder = PathRef(bundle.parent_path());

    WindowRef windowRef = window->window;
    // The close command reports noErr in both passes. Only the temporary project stops to ask
    // before the window goes.
    EXPECT_EQ(Command(window, kHICommandTWindowClose), noErr);
    if (temporary) {
      ASSERT_TRUE(alive(windowRef));
      WindowRef sheet = sheetWindow();
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(HIViewGetText(HIViewFind(128, 'TITL', sheet)).str(), "Save project?");
      EXPECT_EQ(HIViewGetText(HIViewFind(128, 'MESS', sheet)).str(),
                "This project has not been saved. If not saved to a new location it will be deleted.");
      EXPECT_TRUE(HIViewIsVisible(HIViewFind(128, 'dont', sheet)));
      // Choosing not to save closes the window and its project.
      Command(GetWindowObject(sheet), 'dont');
    }
    // After either pass, no sheet may remain and the window must be gone.
    EXPECT_EQ(sheetWindow(), nullptr);
    EXPECT_FALSE(alive(windowRef));
  }
}

// A compile reads a file open in the project's editor from its unsaved
// text, gives the editor the symbols found and tells the window; the text
// stays unsaved.
TEST_F(ProjectWindowTest, ACompileParsesAnOpenFileFromItsEditorAndKeepsItUnsaved) {
  const fs::path bundle = Project("Site");
  // The saved copy defines on_disk. The editor will define in_editor instead, so the symbols found
  // show which text was read.
  WriteMakingFolders(Source(bundle, "shop.php"), "<?php\nfunction on_disk() {}\n");
  TEditorWindow* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenIntegratedWithPHP(bundle, window));
  TProject* project = window->Project;
  const FSRef file = PathRef(Source(bundle, "shop.php"));
  project->AddFile(file, false);
  window->NewFile(&file, nullptr);
  TEditorPane* pane = window->GetActiveEditor();
  ASSERT_NE(pane, nullptr);
  auto* document = dynamic_cast<TProjectDocument*>(pane->document);
  ASSERT_NE(document, nullptr);
  WEReference we = pane->editor->GetWE();
  // The editor loads its text asynchronously, so the clock is advanced until some text appears,
  // for at most 20,000 steps.
  for (int i = 0; i < 20000 && WEGetTextLength(we) == 0; ++i) HeadlessAdvanceClock(0.001);
  ASSERT_GT(WEGetTextLength(we), 0);
  const std::string edited = "<?php\nfunction in_editor() {}\n";
  // The whole text is replaced with the edited version.
  WESetSelection(0, WEGetTextLength(we), we);
  WEPut(0, WEGetTextLength(we), edited.data(), edited.size(), kTextEncodingUTF8, 0, 0, nullptr, nullptr, we);
  // Marked modified, as a user's edit would leave it, so the compile should take the unsaved
  // editor text.
  document->SetModifiedState(true);

  std::vector<std::string> told;
  // A capture-less lambda converts to the plain function pointer that InstallEventHandler needs.
  // It records the name of each document named in an 'sptm' command, and returns
  // eventNotHandledErr so the window's own handlers still run.
  static auto record = [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus {
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    TDocument* about = nullptr;
    GetEventParameter(event, kEventParamDocument, typeVoidPtr, nullptr, sizeof about, nullptr, &about);
    if (command.commandID == 'sptm' && about != nullptr)
      static_cast<std::vector<std::string>*>(data)->push_back(about->name.str());
    return eventNotHandledErr;
  };
  const EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef handler = nullptr;
  // The vector 'told' is passed as the handler's user data.
  ASSERT_EQ(InstallEventHandler(GetWindowEventTarget(window->window), record, 1, &spec, &told, &handler), noErr);
  // The editor's own parse indexed the file as it opened: forgotten, so the
  // compile takes it.
  project->GetFileSystem()->CleanAll();
  project->Compile();
  ASSERT_EQ(project->compileCount, 1);
  // Allows up to 200,000 one-millisecond steps for the background parse.
  for (int i = 0; i < 200000 && project->parser != nullptr; ++i) HeadlessAdvanceClock(0.001);
  // The handler is removed before any fatal assert, so it can never outlive 'told'.
  RemoveEventHandler(handler);
  ASSERT_EQ(project->parser, nullptr);

  SymbolInfoPtr info = nullptr;
  EXPECT_TRUE(project->GetFileSystem()->GetSymbol("in_editor", info));
  EXPECT_FALSE(project->GetFileSystem()->GetSymbol("on_disk", info));
  EXPECT_EQ(told, std::vector<std::string>{"shop.php"});
  std::vector<std::string> functions;
  // Menu items are numbered from 1, and a missing functions menu simply yields an empty list.
  for (UInt16 i = 1; pane->editor->functionsMenu != nullptr && i <= CountMenuItems(pane->editor->functionsMenu); ++i)
  {
    CFStringRef text = nullptr;
    CopyMenuItemTextAsCFString(pane->editor->functionsMenu, i, &text);
    char buffer[256] = {0};
    if (text != nullptr) CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    if (text != nullptr) CFRelease(text);
    functions.push_back(buffer);
  }
  EXPECT_NE(std::find(functions.begin(), functions.end(), "in_editor"), functions.end())
      << ::testing::PrintToString(functions);
  // The compile reads the editor text but must neither save it nor clear its modified mark.
  EXPECT_TRUE(document->modified);
  EXPECT_EQ(ReadFile(Source(bundle, "shop.php")), "<?php\nfunction on_disk() {}\n");
}

// A file whose tab closes while a compile waits to read it is read from
// disk instead of from the editor that went.
TEST_F(ProjectWindowTest, AFileClosedDuringACompileIsReadFromDisk) {
  const fs::path bundle = Project("Site");
  WriteMakingFolders(Source(bundle, "a.php"), "<?php\nfunction a_on_disk() {}\n");
  WriteMakingFolders(Source(bundle, "b.php"), "<?php\nfunction b_on_disk() {}\n");
  TEditorWindow* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenIntegratedWithPHP(bundle, window));
  TProject* project = window->Project;
  std::vector<TEditorPane*> panes;
  for (const char* name : {"a.php", "b.php"}) {
    const FSRef file = PathRef(Source(bundle, name));
    project->AddFile(file, false);
    window->NewFile(&file, nullptr);
    panes.push_back(window->GetActiveEditor());
    ASSERT_NE(panes.back(), nullptr);
    WEReference we = panes.back()->editor->GetWE();
    // Each file's text must have loaded before the next file opens, for up to 20,000 steps.
    for (int i = 0; i < 20000 && WEGetTextLength(we) == 0; ++i) HeadlessAdvanceClock(0.001);
  }
  WEReference we = panes[0]->editor->GetWE();
  const std::string edited = "<?php\nfunction a_in_editor() {}\n";
  // Only a.php is edited; b.php keeps its text from disk.
  WEPut(0, WEGetTextLength(we), edited.data(), edited.size(), kTextEncodingUTF8, 0, 0, nullptr, nullptr, we);
  project->GetFileSystem()->CleanAll();
  project->Compile();
  ASSERT_EQ(project->compileCount, 2);
  // Closed without saving.
  panes[0]->document->SetModifiedState(false);
  // The tab closes while the compile has yet to read a.php, so a.php must come from disk.
  panes[0]->Close();
  for (int i = 0; i < 200000 && project->parser != nullptr; ++i) HeadlessAdvanceClock(0.001);
  ASSERT_EQ(project->parser, nullptr);
  SymbolInfoPtr info = nullptr;
  // a.php's symbols come from disk, not from the closed editor, and b.php is indexed as usual.
  EXPECT_TRUE(project->GetFileSystem()->GetSymbol("a_on_disk", info));
  EXPECT_FALSE(project->GetFileSystem()->GetSymbol("a_in_editor", info));
  EXPECT_TRUE(project->GetFileSystem()->GetSymbol("b_on_disk", info));
}

// A file of a project opens in its editor with the editor font of the
// preferences, as in a plain window, whatever its per-file settings hold.
TEST_F(ProjectWindowTest, AProjectsFileTakesTheEditorFontOfAPlainWindow) {
  // A size that differs from the default, so the check shows the preference was actually used.
  prefs->SetIntegerValue("StylesEditorFontSize", 15);
  const fs::path bundle = Project("Site", {"index.php"});
  const fs::path loose = scratch / "loose.php";
  WriteMakingFolders(loose, "<?php echo 1; ?>\n");
  // Returns the document's font size and the size WASTE applies at offset 0. 'ptsz' is a 16.16
  // Fixed value, so 15.0 is 0x000F0000, and shifting right by 16 gives 15. A missing pane or
  // editor gives (0, 0).
  auto textSize = [](TEditorWindow* window) {
    TEditorPane* pane = window != nullptr ? window->GetActiveEditor() : nullptr;
    WEReference we = pane != nullptr && pane->editor != nullptr ? pane->editor->GetWE() : nullptr;
    Fixed points = 0;
    if (we != nullptr) EXPECT_EQ(WEGetOneAttribute(0, 'ptsz', &points, sizeof points, we), noErr);
    return std::make_pair(pane != nullptr && pane->document != nullptr ? pane->document->fontSize : SInt16(0),
                          SInt32(points >> 16));
  };
  TEditorWindow* plain = OpenEditorWindowWithFileRef(nullptr, PathRef(loose), GetDefaultOpenCommandOptions());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(textSize(plain), std::make_pair(SInt16(15), SInt32(15)));

  ShellTargets.OpenEditorWindowIntegrated(PathRef(bundle), GetDefaultOpenCommandOptions());
  auto* window = dynamic_cast<TEditorWindow*>(FrontEditorWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->Integrated);
  // A per-file setting of the project entry is changed, and the font in the project window must
  // not depend on it.
  TPreferenceHandlerDictionary* info = window->Project->CopyFileInfo("index.php");
  info->SetStringValue("FileInfoRunMode", "Check Syntax");
  info->Synchronize();
  info->Release();
  const FSRef file = PathRef(Source(bundle, "index.php"));
  window->NewFile(&file, nullptr);
  ASSERT_NE(window->GetActiveEditor(), nullptr);
  ASSERT_EQ(window->GetActiveEditor()->document->name, Str63("index.php"));
  // The project's file must get the same sizes as the loose file in a plain window.
  EXPECT_EQ(textSize(window), textSize(plain));
}

TEST_F(ProjectWindowTest, WithoutTheSymbolListTheModePaneGoesBelowAndTheSplitKeepsItsFirstPane) {
  // A side pane and two mode panes are built straight from the nib, with no window around them.
  auto* side = new TSidePane();
  side->Create("Side Pane", MainNib());
  ASSERT_NE(side->split, nullptr);
  ASSERT_NE(side->toolbar, nullptr);
  auto* first = new TModePane();
  first->Create("Project Pane", MainNib());
  auto* second = new TModePane();
  second->Create("Symbol Browser Pane", MainNib());

  prefs->SetBooleanValue("GeneralEditorFeaturesSymbolPane", true);
  // With the symbol list enabled, a new mode pane takes the split's top pane.
  side->SetModePane(first);
  EXPECT_EQ(side->split->GetPane(kSplitViewTopPane), first);
  // With the symbol list disabled, the new mode pane goes into the lower pane area. The split's
  // top keeps the first pane, and the new pane becomes the side pane's mode pane.
  prefs->SetBooleanValue("GeneralEditorFeaturesSymbolPane", false);
  side->SetModePane(second);
  EXPECT_EQ(side->split->GetPane(kSplitViewTopPane), first);
  EXPECT_EQ(HIViewGetSuperview(second->paneView), side->FindPaneView('PANE', kSidePaneLowerPaneID));
  EXPECT_TRUE(HIViewIsVisible(second->paneView));
  EXPECT_EQ(side->modePane, second);
  // The pane's view was never placed in a window, so it is disposed here by hand.
  DisposeControl(side->paneView);
}

TEST_F(ProjectWindowTest, TheSideSplitPositionSurvivesClosingAndReopening) {
  const fs::path bundle = Project("Site");
  auto open = [&] {
    ShellTargets.OpenEditorWindowIntegrated(PathRef(bundle), GetDefaultOpenCommandOptions());
    return dynamic_cast<TEditorWindow*>(FrontEditorWindow());
  };
  TEditorWindow* window = open();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->SidePane, nullptr);
  const SInt16 initial = window->SidePane->split->GetPosition();
  // An offset of 57, so a starting position of 200, for example, becomes 257. That is far enough
  // from the default that it can't match by chance.
  const SInt16 moved = initial + 57;
  window->SidePane->split->SetPosition(moved);
  ASSERT_EQ(window->SidePane->split->GetPosition(), moved);
  SInt32 status = 0;
  // Closing is when the position must be recorded, so that the reopened window can start from it.
  window->Close(status);

  window = open();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->SidePane, nullptr);
  // The reopened window's side split must start at the moved position, not at its initial one.
  EXPECT_EQ(window->SidePane->split->GetPosition(), moved);
}

}  // namespace
