// The program's wiring: the units reach each other through hook records
// whose empty entries mean "not there". Every entry is filled here, once, at
// start-up; the entries of units that are not part of the program yet stay
// empty and are listed below, so their commands show disabled and a wire
// forgotten anywhere else is caught by the start-up test.
#include "TDemoApplicationUnit.h"

#include <cstddef>
#include <cstring>

#include "PreferenceUtilities.h"
#include "Preferences.h"
#include "TBatchFindUnit.h"
#include "TEditorPaneUnit.h"
#include "TEditorWindowUnit.h"
#include "TFindPaneUnit.h"
#include "TFindUnit.h"
#include "THTMLViewerUnit.h"
#include "TMacroEditorUnit.h"
#include "TQVEditorUnit.h"
#include "FTP.h"
#include "TFileInfoUnit.h"
#include "TNewProjectUnit.h"
#include "TProjectDocumentUnit.h"
#include "TProjectInfoUnit.h"
#include "TProjectUnit.h"
#include "TProjectWindowUnit.h"
#include "TSourceDocumentUnit.h"

// Every entry starts null from the header's default initializers. InstallShellTargets fills them
// at start-up, and UpdateCommandStatus and LoadResources test entries for null before they use
// them.
ApplicationShellTargets ShellTargets;

namespace {

// Returns null both for a null window and for a window of another class, so each editor adapter
// below treats a foreign window as a no-op or as false.
TEditorWindow* EditorWindow(TWindow* window) { return dynamic_cast<TEditorWindow*>(window); }

// Each lambda below has no captures, so it converts to the plain function pointer the record
// holds. The lambdas adapt the record's signatures to the editor and project units' own calls,
// passing nullptr for an extra first argument where the record has none.
void InstallShellTargets() {
  ApplicationShellTargets& targets = ShellTargets;
  // Editor windows.
  targets.OpenEditorWindowEmpty = [](const ApplicationOpenCommandOptions& options) {
    OpenEditorWindowEmpty(nullptr, options);
  };
  targets.OpenEditorWindowIntegrated = [](const FSRef& bundle, const ApplicationOpenCommandOptions& options) {
    // Passes the bundle's address, because the unit's call takes a pointer where the record takes
    // a reference.
    OpenEditorWindowIntegrated(&bundle, options);
  };
  targets.OpenEditorWindowWithURL = [](const Str255& url, const ApplicationOpenCommandOptions& options) {
    OpenEditorWindowWithURL(nullptr, url, options);
  };
  targets.OpenEditorWindowWithFileRef = [](const FSRef& file, const ApplicationOpenCommandOptions& options) {
    OpenEditorWindowWithFileRef(nullptr, file, options);
  };
  // False for any window that is not an editor window, and false for an editor window that has no
  // tab bar.
  targets.EditorWindowHasTabs = [](TWindow* window) -> Boolean {
    TEditorWindow* editor = EditorWindow(window);
    return editor != nullptr && editor->Tabs != nullptr;
  };
  targets.EditorWindowIsIntegrated = [](TWindow* window) -> Boolean {
    TEditorWindow* editor = EditorWindow(window);
    return editor != nullptr && editor->Integrated;
  };
  // This and the next two adapters do nothing when the window is not an editor window; nullptr
  // fills the editor call's second argument.
  targets.EditorWindowNewURL = [](TWindow* window, const Str255& url) {
    if (TEditorWindow* editor = EditorWindow(window)) editor->NewURL(url, nullptr);
  };
  targets.EditorWindowNewFile = [](TWindow* window, const FSRef& file) {
    if (TEditorWindow* editor = EditorWindow(window)) editor->NewFile(&file, nullptr);
  };
  targets.EditorWindowNewFTPFile = [](TWindow* window, TDocument* document) {
    if (TEditorWindow* editor = EditorWindow(window)) editor->NewFTPFile(document);
  };
  targets.OpenEditorWindowWithDocument = [](TDocument* document, const ApplicationOpenCommandOptions& options) {
    OpenEditorWindowWithDocument(nullptr, document, options);
  };
  targets.SetDocumentSelection = [](TDocument* document, const Str255& query, SInt16 line) {
    auto* source = dynamic_cast<TSourceDocument*>(document);
    if (source == nullptr) return;
    if (!query.empty()) source->SetQueryString(query);
    if (line > 0) source->SetDefaultLine(line);
  };
  // Projects.
  targets.OpenProjectWindow = [](const FSRef& bundle) { OpenProjectWindow(bundle); };
  targets.OpenSaveProjectWindow = [](const FSRef& folder, const Str255& title, const Str255& message) {
    OpenSaveProjectWindow(folder, 0, title, message, nullptr);
  };
  // Assigned directly because the function already has the record's signature; the same holds for
  // the two assignments at the end of this function.
  targets.ResolveProjectFile = ProjectWindowResolveFile;
  targets.HandleNewProjectCommand = [](const Str255& templateName, Boolean basic) -> SInt32 {
    // The template name is converted to Str63 for the project unit's call.
    return HandleNewProjectCommand(Str63(templateName), basic);
  };
  // Other windows.
  targets.OpenFindWindow = [](IBNibRef nib) { OpenFindWindow(nib); };
  targets.OpenBatchFindWindow = [](IBNibRef nib) { OpenBatchFindWindow(nib); };
  targets.OpenMacroEditor = [](TCodeSenseLibrary* library) { OpenMacroEditor(library); };
  targets.OpenApplicationPreferences = OpenApplicationPreferences;
  targets.LoadHTMLIcons = LoadHTMLIcons;
}

void InstallEditorWindowHooks() {
  // Value-initialized, so any entry not assigned below stays null and reads as absent.
  EditorWindowHooks hooks{};
  hooks.OpenProject = ProjectWindowOpenProject;
  hooks.FrontProjectWindowProject = FrontProjectWindowProject;
  hooks.ProjectPreferences = ProjectHookPreferences;
  hooks.ProjectBundle = ProjectHookBundle;
  hooks.CopyFileInfo = ProjectHookCopyFileInfo;
  hooks.ProjectCommand = ProjectWindowProjectCommand;
  hooks.ProjectSupportsFTP = ProjectHookSupportsFTP;
  hooks.ProjectBrowserSelection = ProjectWindowBrowserSelection;
  hooks.CompileProject = ProjectWindowCompile;
  hooks.SetDefaultFileInfo = ProjectHookSetDefaultFileInfo;
  hooks.AttachWindow = ProjectWindowAttachWindow;
  hooks.CloseWindow = ProjectWindowCloseWindow;
  hooks.MakeDocument = ProjectHookMakeDocument;
  hooks.ProjectPane = ProjectWindowProjectPane;
  hooks.ProjectFileSystem = ProjectWindowFileSystem;
  hooks.SetActionMenu = ProjectWindowSetActionMenu;
  hooks.MakePreviewPane = EditorPaneMakePreviewPane;
  hooks.IsPreviewPane = EditorPaneIsPreviewPane;
  // A window that is not a TWindow reaches CreateFTPPane as nullptr.
  hooks.MakeFTPPane = [](const FTPServerInfo& server, TEditorWindowAbstract* window) -> TPane* {
    return CreateFTPPane(server, dynamic_cast<TWindow*>(window));
  };
  hooks.ShowFTPServer = [](TPane* pane, const FTPServerInfo& server) {
    // Shows the server only on FTP panes; any other pane is left alone.
    if (auto* ftp = dynamic_cast<TFTPPane*>(pane)) ftp->ShowServer(server);
  };
  hooks.OpenFileInfo = ProjectOpenFileInfo;
  EditorWindowSetHooks(&hooks);
}

void InstallEditorPaneHooks() {
  EditorPaneHooks hooks{};
  hooks.CopyFileInfo = ProjectHookCopyFileInfo;
  // Unlike the window record, whose ProjectFileSystem is ProjectWindowFileSystem, the pane record
  // takes ProjectHookFileSystem.
  hooks.ProjectFileSystem = ProjectHookFileSystem;
  hooks.IsIntegratedProjectWindow = EditorWindowIsIntegratedProjectWindow;
  hooks.UpdateSidePane = EditorWindowUpdateSidePane;
  hooks.CreateScriptErrorPane = EditorPaneCreateLanguagePane;
  hooks.CreateMacroErrorPane = [](const Str255& name, CFStringRef text, TQVEditor* editor) -> TPane* {
    return CreateMacroErrorPane(name, text, editor);
  };
  hooks.SetMacroErrorText = [](TPane* pane, const Str255& name, CFStringRef text) {
    // The name is set before the text is loaded; panes of any other class are ignored.
    if (auto* errors = dynamic_cast<TMacroErrorPane*>(pane)) {
      errors->SetName(name);
      errors->Load(text);
    }
  };
  hooks.IsMacroErrorPane = [](TPane* pane) -> Boolean { return dynamic_cast<TMacroErrorPane*>(pane) != nullptr; };
  EditorPaneSetHooks(&hooks);
}

void InstallProjectDocumentHooks() {
  ProjectDocumentHooks hooks{};
  // Uploads only when the owner view is an editor pane; any other owner is ignored.
  hooks.UploadFromPane = [](TView* owner) {
    if (auto* pane = dynamic_cast<TEditorPane*>(owner)) pane->Upload();
  };
  ProjectDocumentSetHooks(&hooks);
}

// Adds to what the project's dialog hooks hold: other units fill the rest.
void InstallProjectDialogHooks() {
  // Read-modify-write: it starts from the record as other units left it and replaces only the two
  // entries below, so entries those units filled survive.
  ProjectDialogHooks hooks = ProjectGetDialogHooks();
  hooks.OpenCommandEditor = ProjectOpenCommandEditor;
  // Opens nothing for a null project or for a project without project preferences.
  hooks.OpenProjectInfo = [](TProject* project) {
    if (project != nullptr && project->projectPreferences != nullptr)
      OpenProjectInfo(project->bundle, project->projectPreferences);
  };
  ProjectSetDialogHooks(&hooks);
}

}  // namespace

// Empty, so no entry of the wiring is listed as waiting for its unit.
const std::vector<std::string> kProgramWiresAwaitingUnits = {
};

// Called once. Each step replaces or adds to one record, so CopyProgramWiring reports these
// entries as set only after this function has run.
void InstallProgramWiring() {
  InstallShellTargets();
  InstallEditorWindowHooks();
  InstallEditorPaneHooks();
  InstallProjectDialogHooks();
  InstallProjectDocumentHooks();
  // The find engine and the find window's pane, in the language library.
  InstallFindPaneHooks();
  // The batch find's source of project files is a single function pointer, set through its own
  // setter.
  BatchFindSetProjectFiles(CopyActiveProjectSearchFiles);
  // A single global function pointer, adapted like the window record's MakeFTPPane but taking a
  // TWindow directly.
  ProjectWindowMakeFTPPane = [](const FTPServerInfo& server, TWindow* window) -> TPane* {
    return CreateFTPPane(server, window);
  };
}

namespace {

// A hook record holds function pointers only: its entries are read one by
// one, in the order the record declares them, and named from its table.
template <typename Record, size_t N>
void AddRecordWires(std::vector<ProgramWire>& wires, const char* record, const Record& value,
                    const char* const (&entries)[N]) {
  using Entry = void (*)();
  // The record's size must equal N pointer slots, so an entry added to a record without a name in
  // its table stops the build. A table that names the entries in a different order still compiles
  // and then mislabels them.
  static_assert(sizeof(Record) == N * sizeof(Entry), "every entry of the record is named in its table");
  for (size_t i = 0; i < N; ++i) {
    Entry entry = nullptr;
    // Copies the bytes of slot i into a pointer instead of casting the record, so any
    // function-pointer type reads as the generic Entry. Slot i begins i * sizeof(Entry) bytes into
    // the record.
    std::memcpy(&entry, reinterpret_cast<const char*>(&value) + i * sizeof entry, sizeof entry);
    // Each entry becomes record.name, as i = 1 of the two-name dialog table gives
    // "ProjectDialogHooks.OpenProjectInfo". The entry counts as set when its slot is not null.
    wires.push_back({std::string(record) + "." + entries[i], entry != nullptr});
  }
}

// The entries of each record, in its order.
constexpr const char* kEditorWindowEntries[] = {
    "OpenProject",     "FrontProjectWindowProject", "ProjectPreferences", "ProjectBundle",
    "CopyFileInfo",    "ProjectCommand",            "ProjectSupportsFTP", "ProjectBrowserSelection",
    "CompileProject",  "SetDefaultFileInfo",        "OpenFileInfo",       "AttachWindow",
    "CloseWindow",     "MakeDocument",              "MakePreviewPane",    "IsPreviewPane",
    "ProjectPane",     "ProjectFileSystem",         "SetActionMenu",      "MakeFTPPane",
    "ShowFTPServer"};
constexpr const char* kEditorPaneEntries[] = {
    "CopyFileInfo",         "ProjectFileSystem", "IsIntegratedProjectWindow", "UpdateSidePane",
    "CreateMacroErrorPane", "SetMacroErrorText", "IsMacroErrorPane",          "CreateScriptErrorPane"};
constexpr const char* kProjectDialogEntries[] = {"OpenCommandEditor", "OpenProjectInfo"};
constexpr const char* kProjectDocumentEntries[] = {"UploadFromPane"};
// Follows the declaration order of ApplicationShellTargets, all twenty of its entries; a member
// that is renamed or moved there must be changed here too.
constexpr const char* kShellTargetEntries[] = {
    "OpenEditorWindowEmpty",    "OpenEditorWindowIntegrated", "OpenEditorWindowWithURL",
    "OpenEditorWindowWithFileRef", "OpenEditorWindowWithDocument", "EditorWindowHasTabs",
    "EditorWindowIsIntegrated", "EditorWindowNewURL",         "EditorWindowNewFile",
    "EditorWindowNewFTPFile",   "SetDocumentSelection",       "OpenProjectWindow",
    "OpenSaveProjectWindow",    "ResolveProjectFile",         "HandleNewProjectCommand",
    "OpenFindWindow",           "OpenBatchFindWindow",        "OpenMacroEditor",
    "OpenApplicationPreferences", "LoadHTMLIcons"};
constexpr const char* kFindPaneEntries[] = {"GetUserSettings", "ActiveFindWindowPane", "GetQueryView",
                                            "FrontEditorWindow", "HoldsFocus"};
// InstallProgramWiring assigns nothing in this record directly; its entries are reported as other
// code leaves them.
constexpr const char* kQVEditorFindEntries[] = {"ClearResults", "DrawResults"};

}  // namespace

// Reads the records as they stand at the call, so before InstallProgramWiring every ShellTargets
// entry reports unset. Yields 61 wires: the 59 entries of the seven records in table order, then
// the two single entries.
std::vector<ProgramWire> CopyProgramWiring() {
  std::vector<ProgramWire> wires;
  AddRecordWires(wires, "EditorWindowHooks", EditorWindowGetHooks(), kEditorWindowEntries);
  AddRecordWires(wires, "EditorPaneHooks", EditorPaneGetHooks(), kEditorPaneEntries);
  AddRecordWires(wires, "ProjectDialogHooks", ProjectGetDialogHooks(), kProjectDialogEntries);
  AddRecordWires(wires, "ProjectDocumentHooks", ProjectDocumentGetHooks(), kProjectDocumentEntries);
  AddRecordWires(wires, "ShellTargets", ShellTargets, kShellTargetEntries);
  AddRecordWires(wires, "FindPaneHooks", FindGetPaneHooks(), kFindPaneEntries);
  AddRecordWires(wires, "QVEditorFindHooks", QVEditorGetFindHooks(), kQVEditorFindEntries);
  // Single entries.
  wires.push_back({"BatchFindProjectFiles", BatchFindGetProjectFiles() != nullptr});
  wires.push_back({"ProjectWindowMakeFTPPane", ProjectWindowMakeFTPPane != nullptr});
  return wires;
}
