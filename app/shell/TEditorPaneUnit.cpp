/*
 * The editor pane for one document. Create builds a source editor inside a split view and sets it
 * up from the application's preferences: encoding, font, editing options, theme and tab width. It
 * also wires in the window's project and find objects. The split's lower side holds one extra pane
 * at a time: a find pane, a script's error pane, a terminal console or a macro error list.
 * OpenSplit, SearchDocument and ScriptProcessNotification put that pane there, and CloseActivePane
 * takes it away. Runs report back through ConsoleNotification and ScriptProcessNotification, which
 * find the pane through their data pointer. Hooks set with EditorPaneSetHooks supply project file
 * info, file systems and error panes. TTerminalPane styles its console from stored preferences.
 */
#include "TEditorPaneUnit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ApplicationFramework.h"
#include "ApplicationResources.h"
#include "CFArray.h"
#include "CFData.h"
#include "FTPUploadQueue.h"
#include "Dialogs.h"
#include "Icons.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "QVGlobals.h"
#include "TConsoleUnit.h"
#include "TFindPaneUnit.h"
#include "TFindUnit.h"
#include "TFTPUnit.h"
#include "TPreferencesUnit.h"
#include "TPropertyListUnit.h"
#include "TQVEditorUnit.h"
#include "TSplitViewUnit.h"
#include "TSyntaxCollectionUnit.h"
#include "TSyntaxParserControllerUnit.h"
#include "TWASTEDocumentUnit.h"
#include "TWASTEViewUnit.h"
#include "TWindowUnit.h"
#include "fenwicket/Fenwicket.h"
#include "plinthora/Plinthora.h"

const char kEditorPaneNibName[] = "Editor Pane";
const char kEditorPaneSourceNibName[] = "Source Pane (Alt 1)";
const char kConsolePaneNibName[] = "Console Pane";
const char kEditorPaneNoRunMessage[] = "This document does not support being run from the command line.";
const char kEditorPaneNoTerminalMessage[] = "the document does not support being run from the command line";
const char kEditorToolbarRunKey[] = "com.brindlecote.toolbar.editor.run";

// The error panes' factories live beside the runners (TEditorPaneUnit+Runners.cpp).
TScriptPane* EditorPaneCreateLanguagePane(const Str63& language);
TScript* EditorPaneCreateTerminalScript(const Str63& language);

namespace {

// Every hook is null until EditorPaneSetHooks is called, and every use below checks its own hook
// first. A missing hook means the step is skipped, or CreateErrorPane falls back to
// EditorPaneCreateLanguagePane.
EditorPaneHooks gHooks{};

// Window property tags. Create reads the project stored under kProjectTag, and WindowFind and
// Release read the find object stored under kFindObjectTag, both with GetProperty.
constexpr OSType kProjectTag = 'PROJ';
constexpr OSType kFindObjectTag = 'QURY';
constexpr SInt16 kEditorWindowKind = 1;
constexpr OSType kSystemIconCreator = 'macs';
constexpr SInt16 kIconRefType = 6;
constexpr SInt16 kCGImageType = 7;

// The split positions and limits the lower panes are shown with.
constexpr SInt16 kLowerPanePosition = 132;
constexpr SInt16 kFindPanePosition = 92;
constexpr SInt16 kErrorPanePosition = 89;
// OpenSplit, SearchDocument and RunScript (without inline errors) pass this as the split's limit.
// The inline-errors mode uses the fixed range 20..20 instead.
constexpr CFRange kNoSplitLimit = {-1, 0};

TWindow* FrontWindowOfKind(SInt16 kind) { return FrontWindowObjectOfKind(kind); }

// An icon of the application's (nil when it is not registered).
IconRef ApplicationIcon(OSType type, OSType creator) {
  IconRef icon = nullptr;
  // Any error leaves the result as nullptr, so callers add their toolbar button with no icon
  // rather than a stale reference.
  if (GetIconRef(kOnSystemDisk, creator, type, &icon) != noErr) icon = nullptr;
  return icon;
}

// An RGB colour stored as three big-endian 16-bit components.
Boolean StoredColor(const Str255& key, RGBColor& color) {
  if (AppPrefs == nullptr) return false;
  CFTypeRef value = AppPrefs->GetTypeValue(key);
  Boolean read = false;
  // The stored data must be exactly 6 bytes; anything else returns false and leaves color
  // untouched. For example, bytes 12 34 56 78 9A BC give red 0x1234, green 0x5678 and blue 0x9ABC.
  if (value != nullptr && CFGetTypeID(value) == CFDataGetTypeID() && CFDataGetLength(CFDataRef(value)) == 6) {
    const UInt8* b = CFDataGetBytePtr(CFDataRef(value));
    color = RGBColor{UInt16(b[0] << 8 | b[1]), UInt16(b[2] << 8 | b[3]), UInt16(b[4] << 8 | b[5])};
    read = true;
  }
  // GetTypeValue's result is released here whether or not it could be read as a colour.
  if (value != nullptr) CFRelease(value);
  return read;
}

ATSURGBAlphaColor AlphaColor(const RGBColor& c) {
  // Each 16-bit component is divided by 65535, so 0..65535 maps to 0.0..1.0 (0x8000 gives about
  // 0.5). Alpha is always fully opaque.
  return ATSURGBAlphaColor{float(c.red) / 65535.0f, float(c.green) / 65535.0f, float(c.blue) / 65535.0f, 1.0f};
}

// The file information of the document in the project (a new dictionary).
CFDictionaryRef CopyDocumentFileInfo(TProject* project, TDocument* document) {
  // Returns null when there is no project, no document or no CopyFileInfo hook. A non-null result
  // must be released by the caller, as SupportsFTP and AppendArguments do.
  if (project == nullptr || document == nullptr || gHooks.CopyFileInfo == nullptr) return nullptr;
  return gHooks.CopyFileInfo(project, document->file, document->name);
}

// A Str63 field of a stored record; a length past the field is cut.
Str63 StoredString63(const UInt8* field) {
  // The first byte is the length of a Pascal string. Capping it at 63 keeps a damaged length byte
  // such as 200 from reading past the 64-byte field.
  const size_t length = std::min<size_t>(field[0], 63);
  return Str63(std::string_view(reinterpret_cast<const char*>(field + 1), length));
}

}  // namespace

// The hooks are copied by value, so the caller's struct need not outlive the call. A null pointer
// resets every hook to null.
void EditorPaneSetHooks(const EditorPaneHooks* hooks) { gHooks = hooks != nullptr ? *hooks : EditorPaneHooks{}; }
const EditorPaneHooks& EditorPaneGetHooks() { return gHooks; }

float EditorPaneCompletionDelay(const Str255& text) {
  const std::string s(text.view());
  char* end = nullptr;
  // strtod leaves end at the start for non-numeric text. An empty string skips the parse with
  // value 0.
  const double value = s.empty() ? 0 : std::strtod(s.c_str(), &end);
  // Text that is not a number reads as 0, as the number of nothing.
  if (end == s.c_str() || !(value > 0)) return 0.3f;
  // Traced: "0.5" gives 0.5 and "2x" gives 2. "", "abc", "0", "-1" and "nan" all fail the checks
  // above and give the 0.3 second default, so the delay is never zero or negative.
  return float(value);
}

// ---------------------------------------------------------------------------
// TEditorPane

TWindow* TEditorPane::OwnerWindow() { return GetWindowObject(GetWindow()); }

// Returns null when the pane has no owner window, when that window has lost its WindowRef, or when
// no find object was stored on it (value stays null).
TFind* TEditorPane::WindowFind() {
  TWindow* window = OwnerWindow();
  if (window == nullptr || window->window == nullptr) return nullptr;
  void* value = nullptr;
  window->GetProperty(kFindObjectTag, value);
  return static_cast<TFind*>(value);
}

// Null until Create has made the split. Callers identify the kind of lower pane with dynamic_cast.
TPane* TEditorPane::LowerPane() { return split != nullptr ? split->GetPane(kEditorPaneLowerSide) : nullptr; }

Str63 TEditorPane::ScriptLanguage() {
  return document != nullptr ? GetSupportedScriptLanguage(document->name) : Str63();
}

void TEditorPane::Create(const Str63& name, IBNibRef nib) {
  // The base pane is created first. The nib reference kept here is later used by RunTerminal and
  // PrintTerminal to build console panes.
  TPane::Create(name, nib);
  SetClassString("TEditorPane");
  if (NibRef == nullptr) NibRef = nib;
  TWindow* window = OwnerWindow();
  WindowRef windowRef = window != nullptr ? window->window : GetWindow();
  editor = new TQVEditor();
  findDrawing = new TFindQueryDrawing();

  if (document != nullptr && AppPrefs != nullptr) {
    // The encoding and font are set on the document before editor->SetDocument below hands it to
    // the editor.
    document->SetEncoding(UInt32(AppPrefs->GetIntegerValue("GeneralFileEncoding")));
    // A preferences file without the size (written by an older version, or
    // edited by hand) must not leave the text unreadably small.
    SInt32 size = AppPrefs->GetIntegerValue("StylesEditorFontSize");
    // Sizes are accepted only in 1..288. For example, 0 (a missing key) or 500 fall back to
    // kEditorDefaultFontSize.
    if (size <= 0 || size > 288) size = kEditorDefaultFontSize;
    document->SetFont(SInt16(AppPrefs->GetIntegerValue("StylesEditorFontFamily")), SInt16(size));
  }
  editor->find = WindowFind();
  editor->SetDocument(document);

  if (window != nullptr) {
    void* value = nullptr;
    window->GetProperty(kProjectTag, value);
    // project stays null when the window stores no project under kProjectTag. Every
    // project-dependent step below checks for that.
    project = static_cast<TProject*>(value);
  }
  TFileSystem* fileSystem = AppResources != nullptr ? AppResources->FileSystem : nullptr;
  // A project's file system replaces the application's. If the hook returns null, fileSystem
  // becomes null and no file system is set at all.
  if (project != nullptr && gHooks.ProjectFileSystem != nullptr) fileSystem = gHooks.ProjectFileSystem(project);
  if (fileSystem != nullptr) editor->SetFileSystem(fileSystem);
  if (AppResources != nullptr && AppResources->CodeSense != nullptr) editor->SetCodeSense(AppResources->CodeSense);
  editor->SetOwner(window);

  // Options start empty and each enabled preference adds bits. Showing line numbers turns on the
  // gutter as well.
  SourceEditorOptions options = 0;
  if (AppPrefs != nullptr) {
    if (AppPrefs->GetBooleanValue("GeneralOptionCodeSense")) options |= SourceEditorOption(kSourceEditorCodeSense);
    if (AppPrefs->GetBooleanValue("GeneralSymbolCompletion"))
      options |= SourceEditorOption(kSourceEditorCodeCompletion);
    if (AppPrefs->GetBooleanValue("GeneralShowLineNumbers"))
      options |= SourceEditorOption(kSourceEditorGutter) | SourceEditorOption(kSourceEditorLineNumbers);
    if (AppPrefs->GetBooleanValue("GeneralOptionWrapLines")) options |= SourceEditorOption(kSourceEditorWrapLines);
    if (AppPrefs->GetBooleanValue("GeneralMultipleUndo")) options |= SourceEditorOption(kSourceEditorMultipleUndo);
  }
  editor->SetOptions(options);
  // An untitled document is in the default language (HTML, in which PHP
  // blocks are PHP) from the start, as the caret's first move would make it.
  if (document == nullptr || !FSValidFSRef(document->file)) editor->SetSyntaxMode("default", false);

  // The editor's view exists only after this call, which is why the find drawing gets its control
  // just below.
  editor->Create(kEditorPaneSourceNibName, nib);
  if (editor->view != nullptr) findDrawing->view = editor->view->control;

  if (AppPrefs != nullptr) {
    editor->SetCodeCompletionDelay(EditorPaneCompletionDelay(AppPrefs->GetStringValue("GeneralSymbolCompletionDelay")));
    // atoi gives 0 for text that is not a number, and 0 is skipped, keeping the editor's own tab
    // width. "4" sets 4.
    const int tabWidth = std::atoi(std::string(AppPrefs->GetStringValue("StylesTabWidth").view()).c_str());
    if (tabWidth > 0) editor->SetTabWidth(SInt16(tabWidth));
  }
  // The theme: stored under its name, as a big-endian record.
  Boolean themed = false;
  SyntaxTheme theme{};
  if (AppPrefs != nullptr) {
    // The key is built from the chosen theme's name: a theme named Night is read from
    // "StylesTheme.Night".
    const Str255 key = Str255("StylesTheme.") + AppPrefs->GetStringValue("StylesTheme");
    CFTypeRef value = AppPrefs->GetTypeValue(key);
    if (value != nullptr && CFGetTypeID(value) == CFDataGetTypeID()) {
      theme = DecodeSyntaxTheme(CFDataGetBytePtr(CFDataRef(value)), CFDataGetLength(CFDataRef(value)));
      // themed is set once the data is decoded, even if the editor has no WASTE instance to apply
      // it to. The controller's nil colour below still follows the theme.
      themed = true;
      if (WEReference we = editor->GetWE()) WESetTheme(theme, we);
    }
    if (value != nullptr) CFRelease(value);
  }

  if (windowRef != nullptr) editor->InstallCommandHandler(windowRef);
  editor->Load();
  // The file as it is read, so that a save notices another program's change.
  if (document != nullptr) document->diskStamp = FileStampOf(document->file);
  // Runs only when a theme was decoded and the editor has a controller after Load; otherwise the
  // controller keeps its own nil colour.
  if (themed && editor->GetController() != nullptr) editor->GetController()->nilColor = theme.text;

  if (FTPDocument && document != nullptr) {
    // The tab keeps a borrowed image, so one image serves every pane.
    static CGImageRef networkImage = LoadPNGImage("Network_16x16.png", "Images/Application Images");
    SetAppearance(document->name, networkImage, kCGImageType);
  }
  // The placard lies in the editor's own interface window (or the window's).
  HIViewRef placard = editor->nibWindow != nullptr
                          ? HIViewFind(kEditorPanePlacardID, kEditorPanePlacardSignature, editor->nibWindow)
                          : nullptr;
  if (placard == nullptr && windowRef != nullptr)
    placard = HIViewFind(kEditorPanePlacardID, kEditorPanePlacardSignature, windowRef);
  if (placard != nullptr) HICustomButtonCreate(3, placard);
  // From here on the document's owner is this pane.
  if (document != nullptr) document->SetOwner(this);

  split = new TSplitView();
  // The editor is the split's second pane. When the nib has no split control, the split object
  // still exists but is never created.
  split->secondPane = editor;
  HIViewRef splitControl = nullptr;
  if (paneView != nullptr) HIViewFindByID(paneView, HIViewID{kEditorPaneSplitSignature, kEditorPaneSplitID}, &splitControl);
  if (splitControl != nullptr) {
    split->Create(splitControl);
    // At first only the editor side is shown; a lower pane appears only when OpenSplit or
    // SearchDocument adds one.
    split->SetVisible(kEditorPaneEditorSide);
  }

  if (editor->view != nullptr) {
    HIViewRef text = editor->view->control;
    const Boolean integrated =
        gHooks.IsIntegratedProjectWindow != nullptr && window != nullptr && gHooks.IsIntegratedProjectWindow(window);
    // Integrated project windows get a different content inset and no scroll bar inset.
    if (integrated) {
      WasteSetContentInset(text, CGRectMake(0, -1, -1, 0));
    } else {
      WasteSetContentInset(text, CGRectMake(0, 0, -1, 0));
      WasteSetScrollBarInset(text, CGRectMake(0, 0, 0, 2));
    }
  }
  editor->AddModeMenu();
  editor->AddMacroMenu();
}

void TEditorPane::Release() {
  // Retire runs before anything else is torn down.
  Retire();
  // A running upload reports to this pane: it ends first.
  if (uploadStream != 0) FTPCancelUpload(uploadStream);
  uploadStream = 0;
  // The owner may be gone already (a closing window): the window is found
  // from the one the pane went into, and only while its object lives.
  TWindow* window = destination != nullptr && IsValidWindowPtr(destination) ? GetWindowObject(destination) : nullptr;
  void* value = nullptr;
  if (window != nullptr) window->GetProperty(kFindObjectTag, value);
  // The find object's drawing is cleared only when it is this pane's own. This keeps the window's
  // find from holding a drawing released on the next line, while another pane's drawing is left
  // alone.
  if (auto* find = static_cast<TFind*>(value); find != nullptr && find->drawing == findDrawing)
    find->SetDrawing(nullptr);
  if (findDrawing != nullptr) findDrawing->Release();
  findDrawing = nullptr;
  // errorPane is a pane made by RunScript whose errors never reached the split, so it is released
  // here. ScriptProcessNotification clears it once the split shows it.
  if (errorPane != nullptr) errorPane->Release();
  errorPane = nullptr;
  TDocumentPane::Release();
}

void TEditorPane::Detach() {
  // Same rule as in Release: the find object only forgets the drawing if it belongs to this pane.
  if (TFind* find = WindowFind(); find != nullptr && find->drawing == findDrawing) find->SetDrawing(nullptr);
  TDocumentPane::Detach();
}

void TEditorPane::SelectViewObject() {
  TDocumentPane::SelectViewObject();
  if (TFind* find = WindowFind()) {
    // The find is driven by this pane's find pane only when one sits below the text; otherwise the
    // controller is left as it was.
    if (auto* pane = dynamic_cast<TFindPane*>(LowerPane())) find->SetController(pane);
    // The results of a find all are drawn over the editor shown now.
    find->SetDrawing(findDrawing);
  }
  if (editor != nullptr) editor->SelectViewObject();
}

TScriptPane* TEditorPane::CreateErrorPane() {
  // Without a supported script language there is no error pane. A hook-made pane is preferred over
  // the language's own.
  const Str63 language = ScriptLanguage();
  if (language.empty()) return nullptr;
  if (gHooks.CreateScriptErrorPane != nullptr) return gHooks.CreateScriptErrorPane(language);
  return EditorPaneCreateLanguagePane(language);
}

void TEditorPane::RunScript(SInt16 mode) {
  auto* lower = dynamic_cast<TScriptPane*>(LowerPane());
  // The terminal's console is no error pane.
  if (dynamic_cast<TTerminalPane*>(lower) != nullptr) lower = nullptr;
  if (ScriptLanguage().empty()) {
    UserNotificationDialog(kEditorPaneNoRunMessage);
    return;
  }
  // A run still going is stopped before a new one starts, so only one process reports to this
  // pane.
  if (process != nullptr && process->Running()) process->Terminate();
  // A pane made by an earlier run whose errors never showed is that run's.
  if (lower == nullptr) lower = errorPane;
  if (lower == nullptr) {
    lower = CreateErrorPane();
    if (lower == nullptr) return;
    errorPane = lower;
  }
  if (split != nullptr) {
    // Inline errors pin the split at 20 with a fixed limit of 20..20; otherwise the pane opens at
    // 89 and can be sized freely.
    if (kDevelopmentFeatureInlineErrors) {
      split->SetPosition(20);
      split->SetLimit(CFRangeMake(20, 20));
    } else {
      split->SetPosition(kErrorPanePosition);
      split->SetLimit(kNoSplitLimit);
    }
  }
  // The error pane is pointed at the editor's text, or null when there is no editor.
  lower->text = editor != nullptr ? editor->GetWE() : nullptr;
  lower->PrepareDestination(GetWindow());
  // PrepareDestination may leave the pane without a script; nothing is run then.
  if (lower->script == nullptr) return;
  // The callback gets this pane, so run start, finish, preview and errors come back to
  // ScriptProcessNotification.
  lower->script->SetCallback(ScriptProcessNotification, this);
  lower->script->SetBlocking(false);
  // Project arguments from the file's info are added only when the window has a project.
  if (project != nullptr) AppendArguments(document, project, lower->script);
  lower->script->Run(document, mode);
}

void TEditorPane::RunTerminal() {
  auto* lower = dynamic_cast<TTerminalPane*>(LowerPane());
  const Str63 language = ScriptLanguage();
  // No interpreter runs the document (html has no terminal runner either).
  TScript* fresh = lower == nullptr && !language.empty() ? EditorPaneCreateTerminalScript(language) : nullptr;
  // If a terminal is already showing, only the language check can refuse; otherwise the language
  // must also have a terminal runner.
  if (language.empty() || (lower == nullptr && fresh == nullptr)) {
    UserNotificationDialog(kEditorPaneNoTerminalMessage);
    return;
  }
  if (process != nullptr && process->Running()) process->Terminate();
  if (lower == nullptr) {
    // The new console is owned by the front editor window, falling back to this pane's own window.
    TWindow* front = FrontWindowOfKind(kEditorWindowKind);
    if (front == nullptr) front = OwnerWindow();
    auto* pane = new TTerminalPane();
    pane->SetOwner(front);
    pane->Create(kConsolePaneNibName, NibRef);
    TScript* script = fresh;
    script->SetPane(pane);
    script->SetCallback(ConsoleNotification, this);
    script->SetConsole(pane->console);
    OpenSplit(pane);
    lower = pane;
  }
  TScript* script = lower->script;
  if (script == nullptr) return;
  if (project != nullptr) AppendArguments(document, project, script);
  // The terminal always runs in kScriptModeRun. The pane's title and toolbar item 1 then show the
  // interpreter the script reports.
  script->Run(document, kScriptModeRun);
  lower->SetTitle(script->interpreter);
  if (lower->toolbar != nullptr) ToolbarSetItemText(lower->toolbar, 1, script->interpreter);
}

namespace {

// The find field takes the focus with its text selected, so that what is
// typed next replaces it (as find bars do). False while it cannot show.
bool FocusFindField(WindowRef window, ControlRef field) {
  if (SetKeyboardFocus(window, field, kControlFocusNextPart) != noErr) return false;
  // The range 0..32767 selects the field's whole text, so the next keystroke replaces the previous
  // search.
  ControlEditTextSelectionRec all{0, 32767};
  SetControlData(field, kControlEntireControl, kControlEditTextSelectionTag, sizeof all, &all);
  return true;
}

// Tries to give the find field of pane the focus every 20 ms until it shows,
// for a second at most.
struct FindFocusWait {
  // The pane is not owned. Each timer firing checks that it is still live before using it.
  TEditorPane* pane;
  // Counts firings; past 50 (50 × 20 ms, about one second) the wait gives up.
  int tries = 0;
};

void TryFindFieldFocus(EventLoopTimerRef timer, void* data) {
  auto* wait = static_cast<FindFocusWait*>(data);
  // TPaneIsLive comes first, so a pane released while waiting is never dereferenced.
  auto* find = TPaneIsLive(wait->pane) ? dynamic_cast<TFindPane*>(wait->pane->LowerPane()) : nullptr;
  // The wait stops when the pane or its find pane is gone, when there is no field, after the 50th
  // try, or once the focus takes. Short-circuiting means the focus is tried at most 50 times.
  const bool done = find == nullptr || find->findField == nullptr || ++wait->tries > 50 ||
                    FocusFindField(wait->pane->GetWindow(), find->findField);
  if (!done) return;
  // The timer is removed before the wait is deleted; the timer is the wait's only owner.
  RemoveEventLoopTimer(timer);
  delete wait;
}

void FocusFindFieldWhenShown(TEditorPane* pane) {
  EventLoopTimerRef timer = nullptr;
  auto* wait = new FindFocusWait{pane};
  // The timer first fires after 20 ms and then every 20 ms. If it cannot be installed, nothing
  // else will delete the wait, so it is deleted here.
  if (InstallEventLoopTimer(GetMainEventLoop(), 0.02, 0.02, NewEventLoopTimerUPP(TryFindFieldFocus), wait, &timer) !=
      noErr)
    delete wait;
}

}  // namespace

void TEditorPane::SearchDocument() {
  if (auto* pane = dynamic_cast<TFindPane*>(LowerPane())) {
    // An existing find pane is simply shown again, with the same SetVisible(0) that OpenSplit uses
    // to show the lower side.
    if (split != nullptr) split->SetVisible(0);
    // The split shows the pane in steps: the field takes the focus as soon
    // as it shows.
    if (pane->findField != nullptr && !FocusFindField(GetWindow(), pane->findField)) FocusFindFieldWhenShown(this);
    return;
  }
  IBNibRef nib = AppResources != nullptr ? AppResources->FindNib : nullptr;
  if (nib == nullptr || split == nullptr) {
    SysBeep(1);
    return;
  }
  WindowRef window = GetWindow();
  auto* pane = new TFindPane();
  pane->SetCommandHandlerTarget(window);
  pane->SetOwner(this);
  pane->PrepareDestination(window);
  pane->Create(kFindPaneSplitNibName, nib);
  // A pane whose nib gave no view is released rather than put in the split, and the user hears a
  // beep.
  if (pane->paneView == nullptr) {
    pane->Release();
    SysBeep(1);
    return;
  }
  const struct {
    OSType signature;
    SInt32 id;
  } buttons[] = {{kFindPanePlacardSignature, 128},
                 {kFindPaneFindSignature, kFindPaneButtonID},
                 {kFindPaneReplaceSignature, kFindPaneButtonID},
                 {kFindPaneReplaceAllSignature, kFindPaneButtonID}};
  for (const auto& b : buttons) {
    HIViewRef view = nullptr;
    HIViewFindByID(pane->paneView, HIViewID{b.signature, b.id}, &view);
    if (view != nullptr) HICustomButtonCreate(2, view);
  }
  // The find pane uses the "external" split kind, while OpenSplit's RestoreSplitView switches back
  // to "metal" for the other lower panes.
  split->SetKind("external");
  split->SetLimit(kNoSplitLimit);
  split->SetPosition(kFindPanePosition);
  split->SetPane(kEditorPaneLowerSide, pane);
  split->SetVisible(0);
  // The window's find is now driven by the new pane and draws its results over this editor.
  if (TFind* find = WindowFind()) {
    find->SetController(pane);
    find->SetDrawing(findDrawing);
  }
  // A freshly made field is focused without selecting, as it starts out empty.
  if (pane->findField != nullptr) SetKeyboardFocus(window, pane->findField, kControlFocusNextPart);
}

void TEditorPane::CloseFindPane() {
  // Does nothing unless a find pane is below the text.
  if (dynamic_cast<TFindPane*>(LowerPane()) == nullptr || split == nullptr) return;
  // Highlighted results are cleared from the editor.
  if (TFind* find = WindowFind(); find != nullptr && find->drawing != nullptr) find->drawing->Clear();
  // Only the editor side is shown again; the find pane stays in the split for SearchDocument to
  // show again.
  split->SetVisible(kEditorPaneEditorSide);
  if (editor != nullptr) editor->SelectViewObject();
}

Boolean TEditorPane::SupportsRun() {
  if (document == nullptr) return false;
  const Str63 language = GetSupportedFileLanguage(document->name);
  if (language.empty()) return false;
  TPropertyList* toolbarPreferences = AppResources != nullptr ? AppResources->ToolbarPreferences : nullptr;
  if (toolbarPreferences == nullptr) return false;
  // The setting is read from the toolbar preferences under the language's name. For example, a
  // language named Python reads "Python/com.brindlecote.toolbar.editor.run".
  return toolbarPreferences->GetBooleanValue(Str255(language) + "/" + kEditorToolbarRunKey);
}

Boolean TEditorPane::SupportsFTP(FTPServerInfoPtr server) {
  CFDictionaryRef info = CopyDocumentFileInfo(project, document);
  if (info == nullptr) return false;
  Boolean found = false;
  CFTypeRef name = CFDictionaryGetValue(info, CFSTR("FileInfoServer"));
  if (name != nullptr && CFGetTypeID(name) == CFStringGetTypeID() && CFStringGetLength(CFStringRef(name)) > 0) {
    Str63 serverName;
    // The server name is converted as a MacRoman Pascal string into 64 bytes: a length byte plus
    // up to 63 characters.
    CFStringGetPascalString(CFStringRef(name), serverName.data(), 64, kCFStringEncodingMacRoman);
    FTPServerInfo record = NewFTPServerInfo();
    found = GetFTPServer(serverName, record);
    // The server record is copied out only when the server was found and the caller passed
    // somewhere to put it.
    if (found && server != nullptr) *server = record;
  }
  CFRelease(info);
  return found;
}

// Preview needs a file that exists on disk; an untitled document cannot be previewed this way.
Boolean TEditorPane::SupportsPreview() { return document != nullptr && FSRefExists(document->file); }

// Find is offered only while no overlay pane covers the editor.
Boolean TEditorPane::IsFindAvailable() { return overlay == nullptr; }

void TEditorPane::PrintTerminal(const Str255& title, CFStringRef text) {
  auto* lower = dynamic_cast<TTerminalPane*>(LowerPane());
  // With no terminal below, a new console is made with the given title and opened in the split,
  // just as in RunTerminal.
  if (lower == nullptr) {
    TWindow* front = FrontWindowOfKind(kEditorWindowKind);
    if (front == nullptr) front = OwnerWindow();
    lower = new TTerminalPane();
    lower->SetOwner(front);
    lower->Create(kConsolePaneNibName, NibRef);
    lower->SetTitle(title);
    if (lower->toolbar != nullptr) ToolbarSetItemText(lower->toolbar, 1, title);
    OpenSplit(lower);
  }
  if (lower->console != nullptr) {
    // The console is cleared first, so each call replaces whatever an earlier one printed.
    lower->console->Clear();
    if (text != nullptr) lower->console->WriteLn(text);
  }
}

void TEditorPane::ShowMacroErrors(const Str255& text, CFStringRef data) {
  TPane* lower = LowerPane();
  // An existing macro error list is reused for the new errors rather than stacking a second pane.
  if (lower != nullptr && gHooks.IsMacroErrorPane != nullptr && gHooks.IsMacroErrorPane(lower)) {
    // The list shows the new errors under the command's title.
    if (gHooks.SetMacroErrorText != nullptr) gHooks.SetMacroErrorText(lower, text, data);
    return;
  }
  // Without a CreateMacroErrorPane hook, or when it returns null, no errors are shown.
  TPane* pane = gHooks.CreateMacroErrorPane != nullptr ? gHooks.CreateMacroErrorPane(text, data, editor) : nullptr;
  if (pane != nullptr) OpenSplit(pane);
}

void TEditorPane::ShowHideProcessStatus(TProcessUtils* inProcess) {
  ControlRef toolbar = editor != nullptr ? editor->toolbar : nullptr;
  // A non-null process records it as the one the Abort button stands for; null forgets it and
  // removes the button. abortItem 0 means no button is present.
  if (inProcess != nullptr) {
    process = inProcess;
    // One button however many runs report a start.
    if (abortItem == 0 && toolbar != nullptr)
      abortItem = ToolbarAddButton(toolbar, "Abort", ApplicationIcon(kEditorPaneAbortIconType, ApplicationCreator()),
                                   kIconRefType, nullptr, kHICommandAbortProcess,
                                   ToolbarOption(kToolbarItemDefaultOptions), nullptr);
    return;
  }
  process = nullptr;
  if (abortItem != 0 && toolbar != nullptr) ToolbarRemoveItem(toolbar, abortItem);
  abortItem = 0;
}

SInt32 TEditorPane::CloseActivePane() {
  SInt32 status = eventNotHandledErr;
  // An overlay such as a preview is closed first, but only while its view still sits in a view
  // hierarchy.
  if (overlay != nullptr && overlay->paneView != nullptr && HIViewGetSuperview(overlay->paneView) != nullptr) {
    TPane* shown = overlay;
    // overlay is cleared before the overlay is closed, so IsFindAvailable reports true again
    // afterwards.
    overlay = nullptr;
    TWindow* window = OwnerWindow();
    // This pane goes back first, so the tab never shows a disposed view.
    if (tabs != nullptr && CurrentTabIndex() > 0)
      SwapPane(this);
    else if (window != nullptr && window->window != nullptr)
      Attach(window->window);
    shown->Close();
    // The tab goes back to the document's name with no image, dropping the preview icon.
    if (document != nullptr) SetAppearance(document->name, nullptr, 0);
    Select();
    if (window != nullptr) {
      window->UpdateToolbarStatus();
      if (gHooks.UpdateSidePane != nullptr) gHooks.UpdateSidePane(window);
    }
    // Only closing the overlay reports noErr. Closing a lower pane below still returns
    // eventNotHandledErr.
    return noErr;
  }
  TPane* lower = LowerPane();
  if (lower == nullptr || split == nullptr) return status;
  if (auto* scriptPane = dynamic_cast<TScriptPane*>(lower)) {
    // A script pane's run is terminated before its pane leaves the split.
    if (scriptPane->script != nullptr) scriptPane->script->Terminate();
    split->RemovePane(kEditorPaneLowerSide);
  } else if (dynamic_cast<TFindPane*>(lower) != nullptr ||
             (gHooks.IsMacroErrorPane != nullptr && gHooks.IsMacroErrorPane(lower))) {
    split->RemovePane(kEditorPaneLowerSide);
  }
  return status;
}

void TEditorPane::OpenSplit(TPane* pane) {
  if (split == nullptr) return;
  // The split goes back to the "metal" kind that a find pane's "external" may have replaced.
  RestoreSplitView();
  split->SetPosition(kLowerPanePosition);
  split->SetLimit(kNoSplitLimit);
  split->SetPane(kEditorPaneLowerSide, pane);
  split->SetVisible(0);
}

void TEditorPane::RestoreSplitView() {
  if (split != nullptr) split->SetKind("metal");
}

// ---------------------------------------------------------------------------
// The notifications of the pane's runs

void ConsoleNotification(SInt16 code, TScript* script, void* data) {
  auto* pane = static_cast<TEditorPane*>(data);
  if (pane == nullptr) return;
  if (code == kScriptProcessStarted) {
    // Each start points the Abort button at the newest run's process.
    pane->ShowHideProcessStatus(script->process);
  } else if (code == kScriptProcessFinished) {
    // The end of a run the button no longer stands for leaves it.
    if (pane->process == nullptr || script->process == nullptr || pane->process == script->process)
      pane->ShowHideProcessStatus(nullptr);
  }
}

void ScriptProcessNotification(SInt16 code, TScript* script, void* data) {
  auto* pane = static_cast<TEditorPane*>(data);
  if (pane == nullptr) return;
  switch (code) {
    case kScriptProcessStarted:
    case kScriptProcessFinished:
      ConsoleNotification(code, script, data);
      break;
    case kScriptProcessPreview: {
      // The run's output page is kept on the pane, where PreviewDocument's "Precompiled" mode
      // reads it.
      pane->runPage = script->page;
      // "Precompiled" takes the document's own URL in PreviewDocumentURL and never reads the
      // server.
      const FTPServerInfo server{};  // all zero: no server
      pane->PreviewDocument("Precompiled",
                            AppPrefs != nullptr && AppPrefs->GetBooleanValue("GeneralUsePreviewApplication"), nullptr,
                            server);
      break;
    }
    case kScriptProcessErrors:
      // The errors take the place of whatever is below the text (a
      // terminal, a find pane): they answer what was just asked for.
      if (pane->split != nullptr && script->pane != nullptr && pane->LowerPane() != script->pane) {
        pane->RestoreSplitView();
        pane->split->SetPane(kEditorPaneLowerSide, script->pane);
        pane->split->SetVisible(0);
        // Once the split holds the pane, errorPane no longer marks it as pending, so RunScript's
        // fallback and Release stop treating it that way.
        if (pane->errorPane == script->pane) pane->errorPane = nullptr;
      }
      break;
  }
}

void AppendArguments(TDocument* document, TProject* project, TScript* script) {
  if (script == nullptr) return;
  CFDictionaryRef info = CopyDocumentFileInfo(project, document);
  if (info == nullptr) return;
  CFTypeRef value = CFDictionaryGetValue(info, CFSTR("FileInfoArguments"));
  if (value != nullptr && CFGetTypeID(value) == CFArrayGetTypeID()) {
    CFArrayRef list = CFArrayRef(value);
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
      CFTypeRef item = CFArrayGetValueAtIndex(list, i);
      // Only data of exactly sizeof(ScriptArgumentInfo) bytes is read; other entries are skipped,
      // not failed on.
      if (item == nullptr || CFGetTypeID(item) != CFDataGetTypeID() ||
          CFDataGetLength(CFDataRef(item)) != CFIndex(sizeof(ScriptArgumentInfo)))
        continue;
      const UInt8* record = CFDataGetBytePtr(CFDataRef(item));
      // A record whose first byte is zero is skipped.
      if (record[0] == 0) continue;
      // One element "name=value" whatever the two hold, quotes and blanks too.
      const Str63 name = StoredString63(record + 1);
      // The name field starts at byte 1 and the value field 64 bytes later, at 65.
      const Str63 val = StoredString63(record + 1 + 64);
      const std::string word = UTF8FromShortString(Str255(name)) + "=" + UTF8FromShortString(Str255(val));
      // For example, name mode and value fast give the word mode=fast and the quoted form
      // "mode=fast", so blanks inside either stay in one argument.
      script->AppendArgumentWord(Str255("\"") + name + "=" + val + "\"", word);
    }
  }
  // The info from CopyDocumentFileInfo is released after all records are read.
  CFRelease(info);
}

// ---------------------------------------------------------------------------
// TTerminalPane

void TTerminalPane::Create(const Str63& name, IBNibRef nib) {
  TConsolePane::Create(name, nib);
  SetClassString("TTerminalPane");
  if (paneView != nullptr)
    HIViewFindByID(paneView, HIViewID{kTerminalPaneToolbarSignature, kTerminalPaneToolbarID}, &toolbar);
  if (toolbar != nullptr) {
    ToolbarSetOptions(toolbar, ToolbarOption(kToolbarOptionHideSeparators));
    // An empty first item. RunTerminal and PrintTerminal later set the text of item 1 to the
    // interpreter or title.
    ToolbarAddButton(toolbar, "", nullptr, 0, nullptr, 0, ToolbarOption(kToolbarItemDefaultOptions), nullptr);
    // The close button sends kHICommandClosePane and stays at the right edge.
    ToolbarAddButton(toolbar, "", ApplicationIcon(kTerminalPaneCloseIconType, kSystemIconCreator), kIconRefType,
                     nullptr, kHICommandClosePane, ToolbarOption(kToolbarItemAnchoredRight), nullptr);
  }
  // Without a console there is nothing to style.
  if (console == nullptr) return;
  HIViewRef text = console->control;
  WEReference we = console->controller;

  ExtendedTextStyle style{};
  Boolean styled = false;
  if (AppPrefs != nullptr) {
    CFTypeRef value = AppPrefs->GetTypeValue("TerminalStyle");
    if (value != nullptr && CFGetTypeID(value) == CFDataGetTypeID())
      styled = ExtendedTextStyleFromStoredBytes(CFDataGetBytePtr(CFDataRef(value)), CFDataGetLength(CFDataRef(value)),
                                                style);
    if (value != nullptr) CFRelease(value);
  }
  Str255 fontName;
  SInt16 fontSize = 12;
  if (styled) {
    CGRGB background{};
    CGConvertRGBColorToCGRGB(style.secondColor, 1.0f, background);
    WasteSetBackgroundColor(text, background);
    // The size is taken from the style only when its font family has a name; otherwise fontName
    // stays empty.
    if (FMGetFontFamilyName(FMFontFamily(style.firstNumber), fontName.data())) fontSize = style.secondNumber;
  }
  // No stored style, or an unknown family, gives Andale Mono at 12 points.
  if (fontName.empty()) {
    fontName = "Andale Mono";
    fontSize = 12;
  }
  console->SetStyle(fontName, fontSize);
  // The stored text colour is applied to the whole current text, from 0 to its length.
  if (styled && we != nullptr) WESetOneAttribute(0, WEGetTextLength(we), 'colr', &style.textColor, sizeof(RGBColor), we);

  if (WEViewReference view = we != nullptr ? WEGetCurrentView(we) : nullptr) {
    RGBColor color{};
    // The stored highlight colour is used for both the active and the inactive selection.
    if (StoredColor("TerminaHiliteColor", color)) {
      const ATSURGBAlphaColor hilite = AlphaColor(color);
      WESetViewInfo('hili', &hilite, sizeof hilite, view);
      WESetViewInfo('inhi', &hilite, sizeof hilite, view);
    }
    if (StoredColor("TerminalCursorColor", color)) {
      const ATSURGBAlphaColor caret = AlphaColor(color);
      WESetViewInfo('cart', &caret, sizeof caret, view);
    }
  }
  WasteSetContentInset(text, CGRectMake(-1, -1, -1, -1));
}
