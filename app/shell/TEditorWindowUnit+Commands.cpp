// The editor window's toolbar, its window and document commands, the choice
// of run and preview modes, and the enabling of its menu and toolbar items.
#include <string>

#include "ApplicationResources.h"
#include "CFPascal.h"
#include "EditorUtilities.h"
#include "HIViewButtons.h"
#include "PascalCarbonCommon.h"
#include "TCodeSenseLibraryUnit.h"
#include "TDemoApplicationUnit.h"
#include "TEditorPaneUnit.h"
#include "TFileInfoUnit.h"
#include "TEditorWindowUnit.h"
#include "TWASTEViewUnit.h"
#include "TWebKitUnit.h"
#include "TFindPaneUnit.h"
#include "TFindUnit.h"
#include "TModePaneUnit.h"
#include "TPreferencesUnit.h"
#include "TProjectUnit.h"
#include "TQVEditorUnit.h"
#include "TSidePaneUnit.h"
#include "TSymbolPaneUnit.h"
#include "TSplitViewUnit.h"
#include "TSyntaxParserControllerUnit.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"

// Decides whether each of the editor window's run, preview, find, upload, compile and mode-pane
// commands is enabled, and carries them out. Free functions such as ResolveRunCommand,
// ResolvePreviewCommand, EditorCommandStatus and EditorToolbarStatus work only on plain values.
// The window methods gather those values from the active pane, the project's preferences and the
// file's info dictionary, then act or enable items. PaneState builds the one snapshot that both
// UpdateCommandStatus and UpdateToolbarStatus feed to the status functions, so menus and toolbar
// judge from the same facts. ProcessCommand lets the base window, the find object and the project
// hook answer a command before its own switch. Document commands go through ProcessDocumentCommand
// to HandleRunCommand and HandlePreviewCommand, and each hook from EditorWindowGetHooks is checked
// for null before it is called.
const Str255 kEditorToolbarIntegrated = "integrated editor";
// SetupToolbar picks one of these two names by Integrated. Because the toolbar auto-saves its
// configuration under its identifier, the integrated and simple windows keep separate saved
// layouts.
const Str255 kEditorToolbarSimple = "simple editor";
// UpdateToolbarStatus enables the run, preview and search items by these strings, and ItemData
// finds the segment and search items by them. Each string must therefore match what SetupToolbar
// appended under it.
const Str255 kEditorToolbarRunItem = "com.brindlecote.toolbar.editor.run";
const Str255 kEditorToolbarPreviewItem = "com.brindlecote.toolbar.editor.preview";
const Str255 kEditorToolbarSegmentItem = "com.brindlecote.view.segmentview.toolbar.item";
const Str255 kEditorToolbarSearchItem = "com.brindlecote.view.searchfield.toolbar.item";

// ProcessCommand shows this message when the FTP mode command cannot produce an FTP mode pane to
// show.
const char* const kEditorNoFTPMessage =
    "This project does not supported FTP. Make sure you have selected a valid server in the project preferences.";

// ---------------------------------------------------------------------------
// Run and preview modes

EditorRunChoice ResolveRunCommand(UInt32 command, Boolean hasProject, const Str255& fileRunMode,
                                  const Str255& projectRunMode) {
  using A = EditorRunChoice;
  // Only the plain Run command inside a project consults the stored modes; every other command,
  // and Run without a project, uses the fixed switch below. Example: file mode "" becomes
  // "Default", which gives way to project mode "Run & Preview", so the result is {kScript, 3}.
  if (hasProject && command == kEditorCommandRun) {
    Str255 mode = fileRunMode.empty() ? Str255("Default") : fileRunMode;
    if (mode == "Default") mode = projectRunMode;
    if (mode == "Run & Debug") return {A::kScript, 2};
    if (mode == "Run & Preview") return {A::kScript, 3};
    if (mode == "Run in Terminal Mode") return {A::kTerminal, 0};
    if (mode == "Check Syntax") return {A::kScript, 4};
    // A mode matching none of the four strings, including a project mode that is empty or itself
    // "Default", returns a value-initialized choice.
    return {};
  }
  // Without a project, Run and Run Debug give the same script mode, 2.
  switch (command) {
    case kEditorCommandCheckSyntax:
      return {A::kScript, 4};
    case kEditorCommandRun:
    case kEditorCommandRunDebug:
      return {A::kScript, 2};
    case kEditorCommandRunPreview:
      return {A::kScript, 3};
    case kEditorCommandRunTerminal:
      return {A::kTerminal, 0};
    default:
      return {};
  }
}

Str255 ResolvePreviewMode(const Str255& fileMode, const Str255& projectMode) {
  // Uses the same fallback as the run mode: an empty or "Default" file mode yields the project's
  // mode unchanged. Example: file "" with project "Server" gives "Server", while file "Disk" gives
  // "Disk" whatever the project says.
  Str255 mode = fileMode.empty() ? Str255("Default") : fileMode;
  return mode == "Default" ? projectMode : mode;
}

EditorPreviewRequest ResolvePreviewCommand(UInt32 command, const Str255& mode, Boolean external,
                                           const FSRef& application, const FTPServerInfo& server) {
  // The server and the external flag pass through for every command. Only Preview With carries the
  // chosen application; Disk, Server and Localhost force a fixed mode. Browser keeps the resolved
  // mode but always sets external, whatever the preference.
  EditorPreviewRequest request;
  request.server = server;
  request.external = external;
  switch (command) {
    case kEditorCommandPreviewWith:
      request.mode = mode;
      request.application = application;
      break;
    case kEditorCommandPreviewDisk:
      request.mode = "Disk";
      break;
    case kEditorCommandPreviewServer:
      request.mode = "Server";
      break;
    case kEditorCommandPreviewLocalhost:
      request.mode = "Localhost";
      break;
    case kEditorCommandPreviewBrowser:
      request.mode = mode;
      request.external = true;
      break;
    // An unknown command leaves the mode value-initialized.
    default:
      break;
  }
  return request;
}

namespace {

// Reads a Boolean flag from a file-info dictionary. A null dictionary, a missing key or a value of
// any other type gives false. The key string is created and released around the lookup, and the
// looked-up value follows the Get rule, so it is not released here.
Boolean InfoBoolean(CFDictionaryRef info, const char* key) {
  if (info == nullptr) return false;
  CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef value = CFDictionaryGetValue(info, name);
  CFRelease(name);
  // The type check comes before the cast, so a string or number stored under the key is never read
  // as a CFBoolean.
  return value != nullptr && CFGetTypeID(value) == CFBooleanGetTypeID() && CFBooleanGetValue(static_cast<CFBooleanRef>(value));
}

}  // namespace

// Fills server from the file's own server first and falls back to the project's server only when
// that lookup fails. It returns whether either lookup succeeded.
Boolean ResolvePreviewServer(CFDictionaryRef fileInfo, const Str63& projectServer, FTPServerInfo& server,
                             Boolean& external) {
  Boolean found = false;
  if (GetFTPServer(Str63(FileInfoString(fileInfo, "FileInfoServer")), server)) {
    found = true;
    const Str255 directory = FileInfoString(fileInfo, "FileInfoDirectory");
    // Example: a WebAddress of "site" with directory "docs" becomes "site/docs"; an empty
    // directory leaves the address alone.
    if (!directory.empty()) server.WebAddress = server.WebAddress + "/" + directory;
    server.Query = FileInfoString(fileInfo, "FileInfoGETArguments");
  }
  // external is only ever raised here, never cleared, so the caller's preference value stands when
  // the file sets no flag.
  if (InfoBoolean(fileInfo, "FileInfoPreviewExternal")) external = true;
  if (!found && GetFTPServer(projectServer, server)) found = true;
  return found;
}

// ---------------------------------------------------------------------------
// Command status

Boolean EditorCommandStatus(UInt32 command, const EditorPaneState& pane, Boolean& enabled) {
  // Returns true when it rules on the command, with enabled set. It returns false for any other
  // command, leaving enabled untouched, and UpdateCommandStatus then leaves that menu item as it
  // is. Every case requires an editor pane, so a preview pane or no pane disables them all.
  const Boolean editor = pane.kind == EditorPaneState::kEditor;
  switch (command) {
    case kEditorCommandRun:
    case kEditorCommandCheckSyntax:
    case kEditorCommandRunDebug:
    case kEditorCommandRunTerminal:
    case kEditorCommandShowError:  // a check whose errors show below the text
      enabled = editor && pane.supportsRun;
      return true;
    case kEditorCommandRunPreview:  // its page shows in the preview
      enabled = editor && pane.supportsRun && pane.previewUnit;
      return true;
    case kEditorCommandFind:
    case kEditorCommandReplace:
      enabled = editor && pane.findAvailable;
      return true;
    case kEditorCommandFindInProject:
      enabled = editor && pane.hasProject;
      return true;
    case kEditorCommandReplaceFind:
    case kEditorCommandReplaceAll:
    case kEditorCommandReplaceSelection:
    case kEditorCommandFindWindow:
      enabled = editor && pane.findAvailable && pane.lowerIsFindPane;
      return true;
    case kEditorCommandUpload:  // a saved project file with its own server
      enabled = editor && pane.hasProject && pane.fileExists && pane.supportsFTP;
      return true;
    case kEditorCommandPreviewDisk:
    case kEditorCommandPreviewWindow:
    case kEditorCommandPreviewWith:
    case kEditorCommandPreviewBrowser:
      enabled = editor && pane.supportsPreview && pane.previewUnit;
      return true;
    case kEditorCommandPreviewServer:
      enabled = editor && pane.supportsFTP && pane.previewUnit;
      return true;
    case kEditorCommandPreviewLocalhost:
      enabled = editor && pane.localhostURL && pane.previewUnit;
      return true;
    case kEditorCommandClosePreview:
      enabled = editor && pane.previewInPlace;
      return true;
    case kEditorCommandClosePane:
      enabled = editor && pane.hasLowerPane;
      return true;
    case kEditorCommandModeFTP:
      enabled = editor && pane.hasProject && pane.projectServer;
      return true;
    case kEditorCommandModeProject:
    case kEditorCommandModeSymbols:
      enabled = editor && pane.hasProject;
      return true;
    case kEditorCommandFileInfo:
      enabled = editor && pane.hasProject && pane.fileExists && pane.fileInfoUnit;
      return true;
    case kEditorCommandAbort:
      enabled = editor && pane.processRunning;
      return true;
    case kEditorCommandCompile:  // a project compiles (the window decides); a lone file does not
      enabled = false;
      return true;
    default:
      break;
  }
  // The range check runs after the switch, so any command with its own case above keeps that
  // case's rule even when its ID falls inside the find range.
  if (command >= kEditorCommandFindFirst && command <= kEditorCommandFindLast) {
    enabled = editor && pane.findAvailable && pane.lowerIsFindPane;
    return true;
  }
  return false;
}

Boolean EditorProjectMenuStatus(UInt32 command, Boolean hasProject, Boolean browserSelection, Boolean serverNamed) {
  // Without a project, every project-menu item is disabled; with one, any command not named below
  // is enabled.
  if (!hasProject) return false;
  // Upload sends the selected items, to a server that is named; publishing,
  // every changed file.
  if (command == kEditorCommandUpload) return browserSelection && serverNamed;
  if (command == kEditorCommandRename) return browserSelection;
  // Project Info is enabled only when the dialog hook that would open it exists.
  if (command == kEditorCommandProjectInfo) return ProjectGetDialogHooks().OpenProjectInfo != nullptr;
  return true;
}

EditorToolbarState EditorToolbarStatus(const EditorPaneState& pane, Boolean windowProject, Boolean projectFTP,
                                       Boolean paneFTP) {
  // The preview-pane branch leaves info, compile, upload, ftpSegment and redraw unset, and
  // UpdateToolbarStatus skips unset fields, so those items keep whatever state they had.
  EditorToolbarState state;
  if (pane.kind == EditorPaneState::kPreview) {
    state.run = state.preview = state.upload = state.search = state.find = false;
    return state;  // the toolbar keeps its look
  }
  // unsaved marks a window with nothing on disk to act on: either an editor whose file does not
  // exist, or no editor at all. With a project, that case enables only compile.
  Boolean unsaved = false;
  if (pane.kind == EditorPaneState::kEditor) {
    state.run = bool(pane.supportsRun);
    state.search = state.find = bool(pane.findAvailable);
    state.preview = pane.previewUnit && pane.supportsPreview;
    if (!pane.fileExists) {
      state.run = state.info = state.compile = state.upload = false;
      unsaved = true;
    } else {
      state.info = state.compile = state.upload = true;
    }
  } else {
    // No document at all: nothing to run, find or preview.
    state.run = state.preview = state.search = state.find = false;
    state.info = state.compile = state.upload = false;
    unsaved = true;
  }
  // Example: a saved file in a project whose pane has no FTP server gets compile on, info from
  // fileInfoUnit, and upload first set on and then turned off by the paneFTP test.
  if (!windowProject) {
    state.compile = state.info = state.upload = false;
  } else if (unsaved) {
    // A project compiles its sources, whatever the window shows.
    state.compile = true;
  } else {
    state.compile = true;
    state.info = bool(pane.fileInfoUnit);
    state.upload = true;
    // ftpSegment is set only on this path, so in every other case the FTP segment keeps its
    // current enabled state.
    state.ftpSegment = bool(projectFTP);
    if (pane.kind != EditorPaneState::kNone && !paneFTP) state.upload = false;
  }
  state.redraw = true;
  return state;
}

// ---------------------------------------------------------------------------
// Toolbar

namespace {

// The context of the run and preview items: the icon item's, and the project.
struct PopupIconInfo {
  // AppendPopupItem hands this item to the toolbar as the item's context.
  ToolbarIconViewInfo icon;
  // Read by the popup views' Initialize to fill their menus; null makes them build the menu
  // without a project mode.
  TProject* project = nullptr;
};

// Yields an empty string when there is no project, no preferences hook, or the hook returns no
// handler.
Str255 ProjectString(TProject* project, const char* key) {
  const EditorWindowHooks& hooks = EditorWindowGetHooks();
  TPreferenceHandler* prefs =
      project != nullptr && hooks.ProjectPreferences != nullptr ? hooks.ProjectPreferences(project) : nullptr;
  return prefs != nullptr ? prefs->GetStringValue(key) : Str255();
}

// Builds a new menu from the application nib on every call and records the status in the global
// Err. It returns null when no nib is loaded.
MenuRef MainMenu(const char* name) {
  MenuRef menu = nullptr;
  if (ApplicationNib != nullptr) {
    CFStringRef title = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    Err = CreateMenuFromNib(ApplicationNib, title, &menu);
    CFRelease(title);
  }
  return menu;
}

void SetItemLabel(HIToolbarItemRef item, const char* label) {
  if (item != nullptr) HIToolbarItemSetLabel(item, CFSTR(label));
}

class TRunPopupIconView : public TPopupIconView {
 public:
  // The label and menu are set after the base initialization. The menu is filled with the
  // project's run mode when the context names a project, otherwise with no mode, and it stays null
  // if the nib has no run menu.
  void Initialize() override {
    TPopupIconView::Initialize();
    SetItemLabel(ItemRef, "Run");
    auto* info = static_cast<PopupIconInfo*>(Context);
    PopupMenu = MainMenu("Run Menu");
    if (PopupMenu == nullptr) return;
    if (info != nullptr && info->project != nullptr) {
      const Str255 mode = ProjectString(info->project, "ProjectRunMode");
      SetupRunMenu(PopupMenu, &mode);
    } else {
      SetupRunMenu(PopupMenu, nullptr);
    }
  }
};

class TPreviewPopupIconView : public TPopupIconView {
 public:
  // Builds the preview popup menu from the application preferences and the project's preview mode.
  void Initialize() override {
    TPopupIconView::Initialize();
    SetItemLabel(ItemRef, "Preview");
    auto* info = static_cast<PopupIconInfo*>(Context);
    PopupMenu = MainMenu("Preview Menu");
    if (PopupMenu == nullptr) return;
    // The preferred preview application is stored as the raw bytes of an FSRef. They are copied
    // only when the value is CFData of exactly sizeof(FSRef), so anything else leaves the zeroed
    // reference.
    FSRef application{};
    if (AppPrefs != nullptr)
      if (CFTypeRef data = AppPrefs->GetTypeValue("GeneralPreviewApplication")) {
        if (CFGetTypeID(data) == CFDataGetTypeID() && CFDataGetLength(static_cast<CFDataRef>(data)) == sizeof application)
          CFDataGetBytes(static_cast<CFDataRef>(data), CFRangeMake(0, sizeof application),
                         reinterpret_cast<UInt8*>(&application));
        // The value from GetTypeValue is released here, so the caller owns it.
        CFRelease(data);
      }
    if (info != nullptr && info->project != nullptr) {
      const Str255 mode = ProjectString(info->project, "ProjectMode");
      SetupPreviewMenu(PopupMenu, &mode, application);
    } else {
      SetupPreviewMenu(PopupMenu, nullptr, application);
    }
  }
};

// AppendPopupItem passes these constructors so the toolbar creates the right subclass for each
// popup item.
THIView* ConstructRunPopupIconView() { return new TRunPopupIconView(); }
THIView* ConstructPreviewPopupIconView() { return new TPreviewPopupIconView(); }

void AppendPopupItem(THIToolbar* toolbar, const Str255& identifier, HIViewConstructObjectCallback construct,
                     UInt32 iconType, UInt32 command, TProject* project) {
  // The context is allocated here. Ownership passes to the toolbar only if its last item is the
  // one just appended with this context; its ReleaseContext then deletes it. Otherwise it is
  // deleted at once.
  auto* info = new PopupIconInfo{{kEditorApplicationCreator, iconType, "", command}, project};
  toolbar->AppendView(0, identifier, construct, info, true);
  const CFIndex count = toolbar->Items != nullptr ? CFArrayGetCount(toolbar->Items) : 0;
  auto* record =
      count > 0 ? static_cast<ToolbarItemRecord*>(const_cast<void*>(CFArrayGetValueAtIndex(toolbar->Items, count - 1)))
                : nullptr;
  if (record != nullptr && record->Context == info)
    record->ReleaseContext = [](void* context) { delete static_cast<PopupIconInfo*>(context); };
  else
    delete info;
}

// The field's text as the find object takes it: UTF-8, at most 255 bytes
// and never a character cut in two.
// The field's whole text in UTF-8, however long.
std::string Utf8Query(CFStringRef text) {
  // Converts in two passes. The first, with no buffer, measures the UTF-8 byte count; the second
  // fills a string of that size, and the resize trims to what was actually written. Empty text
  // measures 0 and skips the second call.
  const CFRange all = CFRangeMake(0, CFStringGetLength(text));
  CFIndex needed = 0;
  CFStringGetBytes(text, all, kCFStringEncodingUTF8, 0, false, nullptr, 0, &needed);
  std::string bytes(size_t(needed), '\0');
  CFIndex used = 0;
  if (needed > 0)
    CFStringGetBytes(text, all, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(bytes.data()), needed,
                     &used);
  bytes.resize(size_t(used));
  return bytes;
}

// Text accepted in the toolbar's search field: the mode pane gets it, and
// the window's find object looks for it in the active document.
OSStatus SearchFieldEventHandler(EventHandlerCallRef, EventRef, void* data) {
  // Always returns eventNotHandledErr, even after a search, so the event still reaches the field's
  // other handlers.
  auto field = static_cast<HIViewRef>(data);
  CFStringRef text = nullptr;
  if (field == nullptr || CopyControlTitleAsCFString(field, &text) != noErr || text == nullptr) return eventNotHandledErr;
  const std::string query = Utf8Query(text);
  CFRelease(text);
  auto* window = dynamic_cast<TEditorWindowAbstract*>(GetWindowObject(HIViewGetWindow(field)));
  // Empty text, or a window that is not an editor window, leaves both the mode pane and the find
  // object untouched.
  if (query.empty() || window == nullptr) return eventNotHandledErr;
  // The mode pane receives the ShortUTF8 form of the query, while the find object below gets every
  // byte.
  if (TModePane* mode = window->GetModePane()) mode->GotQuery(ShortUTF8(query));
  if (window->Find != nullptr) {
    // The document is searched for the whole text, never its first 255 bytes.
    window->Find->GetQueryDocument(window);
    FindOptions options;
    options.findText = query;
    // Searches from the field are always case-insensitive and wrap around the end of the document.
    options.flags = weFindCaseInsensitive;
    options.wrap = true;
    window->Find->SetOptions(options);
    window->Find->Find(query);
  }
  return eventNotHandledErr;
}

THIToolbarItem* ItemData(THIToolbar* toolbar, const Str255& identifier) {
  // Tolerates a null toolbar, so callers can ask before SetupToolbar has built one.
  return toolbar != nullptr ? toolbar->GetDataByIdentifier(identifier) : nullptr;
}

}  // namespace

void EditorToolbarSetModeSegment(THIToolbar* toolbar, SInt32 segment) {
  // Sets the segmented mode view's value; ProcessCommand uses 1 for the project pane, 2 for FTP
  // and 3 for symbols. A missing segment item or view is ignored.
  if (THIToolbarItem* segments = ItemData(toolbar, kEditorToolbarSegmentItem); segments && segments->View)
    SetControl32BitValue(segments->View, segment);
}

void TEditorWindow::SetupToolbar() {
  // toolbar stays null if creation fails, and then nothing is appended.
  CreateToolbar(Integrated ? kEditorToolbarIntegrated : kEditorToolbarSimple,
                kHIToolbarAutoSavesConfig | kHIToolbarIsConfigurable);
  if (toolbar == nullptr) return;
  const UInt32 app = kEditorApplicationCreator;
  // Only the integrated window gets the mode segments, placed before the first flexible space, and
  // the Options item. The order of the append calls is the toolbar's default item order.
  if (Integrated) {
    toolbar->AppendView(0, kEditorToolbarSegmentItem, ConstructHIToolbarSegmentView,
                        reinterpret_cast<void*>(MakeModeSegments), true);
    toolbar->AppendStandard(0, kHIToolbarFlexibleSpaceIdentifier, true);
  }
  AppendToolbarIconView(toolbar, 0, app, 'ADDD', "New", kEditorCommandNew, true);
  AppendToolbarIconView(toolbar, 0, app, 'tCMP', "Compile", kEditorCommandCompile, true);
  AppendPopupItem(toolbar, kEditorToolbarRunItem, ConstructRunPopupIconView, 'tRUN', kRunItemCommand, Project);
  AppendPopupItem(toolbar, kEditorToolbarPreviewItem, ConstructPreviewPopupIconView, 'tPRV', kPreviewItemCommand,
                  Project);
  AppendToolbarIconView(toolbar, 0, app, 'aOUL', "Upload", kEditorCommandUpload, true);
  AppendToolbarIconView(toolbar, 0, app, 'tINF', "Info", kEditorCommandFileInfo, true);
  if (Integrated) AppendToolbarIconView(toolbar, 0, app, 'tPRF', "Options", kEditorCommandProjectInfo, true);
  AppendToolbarIconView(toolbar, 0, app, 'tFND', "Find", kEditorCommandFind, true);
  toolbar->AppendStandard(0, kHIToolbarFlexibleSpaceIdentifier, true);
  // The search field receives SearchFieldEventHandler through its context pointer.
  toolbar->AppendView(0, kEditorToolbarSearchItem, ConstructHIToolbarSearchField,
                      reinterpret_cast<void*>(SearchFieldEventHandler), true);
}

EditorPaneState TEditorWindow::PaneState(TPane* pane) {
  const EditorWindowHooks& hooks = EditorWindowGetHooks();
  EditorPaneState state;
  // Pages show when there is a preview pane and a web view for it (once the
  // web view could not be had, the preview commands stay off).
  state.previewUnit = hooks.MakePreviewPane != nullptr && !WebKitUnavailable();
  state.fileInfoUnit = hooks.OpenFileInfo != nullptr;
  // For no pane, or a pane that is neither the preview pane nor an editor, kind keeps its default
  // value.
  if (pane == nullptr) return state;
  if (hooks.IsPreviewPane != nullptr && hooks.IsPreviewPane(pane)) {
    state.kind = EditorPaneState::kPreview;
    return state;
  }
  auto* editor = dynamic_cast<TEditorPane*>(pane);
  if (editor == nullptr) return state;
  state.kind = EditorPaneState::kEditor;
  state.supportsRun = editor->SupportsRun();
  state.findAvailable = editor->IsFindAvailable();
  state.hasProject = editor->project != nullptr;
  TPane* lower = editor->LowerPane();
  state.hasLowerPane = lower != nullptr;
  state.lowerIsFindPane = dynamic_cast<TFindPane*>(lower) != nullptr;
  state.supportsFTP = editor->SupportsFTP(nullptr);
  state.supportsPreview = editor->SupportsPreview();
  state.previewInPlace = editor->overlay != nullptr;
  TDocument* document = editor->document;
  state.fileExists = document != nullptr && FSRefExists(document->file);
  state.processRunning = editor->process != nullptr;
  // The localhost flag is computed only for a saved file: it is true when the file's full path
  // formats to a non-empty localhost URL.
  if (state.fileExists) state.localhostURL = !FormatLocalhostURL(FSGetFullPath(document->file).view()).empty();
  if (editor->project != nullptr) {
    FTPServerInfo server{};
    // True when the server named in the project's preferences resolves.
    state.projectServer = GetFTPServer(Str63(ProjectString(editor->project, "ProjectServer")), server);
  }
  return state;
}

namespace {

HIViewRef SearchFieldOf(THIToolbar* toolbar) {
  THIToolbarItem* item = ItemData(toolbar, kEditorToolbarSearchItem);
  return item != nullptr ? item->View : nullptr;
}

// Undo and Redo typed or chosen while the keyboard focus is in a find field
// (the find pane under a document, the toolbar's search field), whose text
// keeps no undo of its own, act on the document: the command goes to its
// text view, and no further.
Boolean ForwardUndoToDocument(WindowRef window, TEditorPane* pane, HIViewRef searchField, const HICommand& command,
                              EventRef event, EventKind kind) {
  // Only Undo and Redo are forwarded. Any other command, a missing text control or no keyboard
  // focus returns false, and the caller then handles the command normally.
  if (command.commandID != kHICommandUndo && command.commandID != kHICommandRedo) return false;
  if (window == nullptr || pane == nullptr || pane->editor == nullptr || pane->editor->view == nullptr ||
      pane->editor->view->control == nullptr)
    return false;
  ControlRef focus = nullptr;
  if (GetKeyboardFocus(window, &focus) != noErr || focus == nullptr) return false;
  auto* find = dynamic_cast<TFindPane*>(pane->LowerPane());
  // A hidden find pane gives a null view, so focus inside it never stops the walk below.
  HIViewRef findView = find != nullptr && find->paneView != nullptr && HIViewIsVisible(find->paneView) ? find->paneView
                                                                                                        : nullptr;
  HIViewRef v = focus;
  while (v != nullptr && v != findView && v != searchField) v = HIViewGetSuperview(v);
  if (v == nullptr) return false;
  EventTargetRef text = GetControlEventTarget(pane->editor->view->control);
  // When the incoming event already is the command event of the requested kind, it is resent as it
  // is. Otherwise a new one is built carrying the HICommand. kEventTargetDontPropagate keeps
  // either one from climbing past the text view.
  if (event != nullptr && GetEventClass(event) == kEventClassCommand && GetEventKind(event) == kind) {
    SendEventToEventTargetWithOptions(event, text, kEventTargetDontPropagate);
  } else {
    EventRef own = nullptr;
    if (CreateEvent(nullptr, kEventClassCommand, kind, 0, 0, &own) != noErr) return false;
    SetEventParameter(own, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    SendEventToEventTargetWithOptions(own, text, kEventTargetDontPropagate);
    ReleaseEvent(own);
  }
  // Returns true whatever the text view answered, and the caller counts the command as dealt with.
  return true;
}

}  // namespace

void TEditorWindow::UpdateCommandStatus(const HICommand& command, EventRef event, SInt32& result) {
  // The base status runs first; anything this method sets afterwards overrides it.
  TWindow::UpdateCommandStatus(command, event, result);
  if (ForwardUndoToDocument(window, GetActiveEditor(), SearchFieldOf(toolbar), command, event, kEventCommandUpdateStatus))
    return;
  MenuRef menu = command.menu.menuRef;
  // A command with no menu, such as one from a toolbar item, gets no status here.
  if (menu == nullptr) return;
  auto enable = [&](Boolean on) {
    if (on) EnableMenuItem(menu, command.menu.menuItemIndex);
    else DisableMenuItem(menu, command.menu.menuItemIndex);
  };
  // Items in the project menu are decided wholly by EditorProjectMenuStatus.
  if (GetMenuID(menu) == kEditorProjectMenuID) {
    const EditorWindowHooks& hooks = EditorWindowGetHooks();
    const Boolean selection = Project != nullptr && hooks.ProjectBrowserSelection != nullptr &&
                              hooks.ProjectBrowserSelection(Project);
    Boolean serverNamed = false;
    // A named server is looked up only for Upload. It counts when either the project's server
    // resolves or the front editor supports FTP.
    if (command.commandID == kEditorCommandUpload && Project != nullptr) {
      FTPServerInfo server{};
      TEditorPane* front = GetActiveEditor();
      serverNamed = GetFTPServer(Str63(ProjectString(Project, "ProjectServer")), server) ||
                    (front != nullptr && front->SupportsFTP(nullptr));
    }
    enable(EditorProjectMenuStatus(command.commandID, Project != nullptr, selection, serverNamed));
    return;
  }
  // A project compiles and is searched as a whole, with a file open or not.
  if (Project != nullptr && command.commandID == kEditorCommandCompile) {
    enable(EditorWindowGetHooks().CompileProject != nullptr);
    return;
  }
  if (Project != nullptr && command.commandID == kEditorCommandFindInProject) {
    enable(ShellTargets.OpenBatchFindWindow != nullptr);
    return;
  }
  if (Project != nullptr && SidePane != nullptr &&
      (command.commandID == kEditorCommandModeProject || command.commandID == kEditorCommandModeSymbols)) {
    enable(true);
    return;
  }
  // So is its server, once the project names one.
  if (Project != nullptr && SidePane != nullptr && command.commandID == kEditorCommandModeFTP) {
    FTPServerInfo server{};
    enable(EditorWindowGetHooks().MakeFTPPane != nullptr &&
           GetFTPServer(Str63(ProjectString(Project, "ProjectServer")), server));
    return;
  }
  TEditorPane* pane = GetActiveEditor();
  const EditorPaneState state = PaneState(pane);
  Boolean on = false;
  // A command outside EditorCommandStatus's rules keeps whatever the base class set.
  if (!EditorCommandStatus(command.commandID, state, on)) return;
  enable(on);
  // An enabled Preview On Server item is retitled with the pane's server name. Example: a server
  // named "Main" gives Preview On "Main", converted from MacRoman bytes.
  if (command.commandID == kEditorCommandPreviewServer && on && pane != nullptr) {
    FTPServerInfo server{};
    pane->SupportsFTP(&server);
    const std::string title = "Preview On \"" + server.Name.str() + "\"";
    CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(title.data()),
                                               CFIndex(title.size()), kCFStringEncodingMacRoman, false);
    if (text != nullptr) {
      SetMenuItemTextWithCFString(menu, command.menu.menuItemIndex, text);
      CFRelease(text);
    }
  }
}

void TEditorWindow::UpdateToolbarStatus() {
  if (toolbar == nullptr) return;
  const EditorWindowHooks& hooks = EditorWindowGetHooks();
  // Uses the active pane of any kind, not only editors, so a preview pane reaches
  // EditorToolbarStatus's preview branch.
  TPane* active = ActivePane();
  const EditorPaneState state = PaneState(active);
  TEditorPane* pane = dynamic_cast<TEditorPane*>(active);
  const Boolean projectFTP = Project != nullptr && hooks.ProjectSupportsFTP != nullptr && hooks.ProjectSupportsFTP(Project);
  const Boolean paneFTP = pane != nullptr && pane->SupportsFTP(nullptr);
  const EditorToolbarState s = EditorToolbarStatus(state, Project != nullptr, projectFTP, paneFTP);
  // Both helpers skip unset fields, which leaves those items as they were.
  auto byId = [&](const std::optional<bool>& on, const Str255& identifier) {
    if (on) toolbar->SetItemEnabledByIdentifier(identifier, *on);
  };
  auto byCommand = [&](const std::optional<bool>& on, UInt32 command) {
    if (on) toolbar->SetItemEnabledByCommand(command, *on);
  };
  byId(s.run, kEditorToolbarRunItem);
  byId(s.preview, kEditorToolbarPreviewItem);
  byId(s.search, kEditorToolbarSearchItem);
  byCommand(s.find, kEditorCommandFind);
  byCommand(s.upload, kEditorCommandUpload);
  byCommand(s.info, kEditorCommandFileInfo);
  byCommand(s.compile, kEditorCommandCompile);
  // The project's options need a project, and their window.
  toolbar->SetItemEnabledByCommand(kEditorCommandProjectInfo,
                                   Project != nullptr && ProjectGetDialogHooks().OpenProjectInfo != nullptr);
  if (s.ftpSegment)
    if (THIToolbarItem* segments = ItemData(toolbar, kEditorToolbarSegmentItem); segments && segments->View)
      HISegmentedViewSetSegmentEnabled(segments->View, 2, *s.ftpSegment);
  if (s.redraw) toolbar->RedrawItemViews();
}

// ---------------------------------------------------------------------------
// Commands

namespace {

void SetModeSegment(THIToolbar* toolbar, SInt32 segment) { EditorToolbarSetModeSegment(toolbar, segment); }

// The macro-output parameters: the text (a CFString the handler takes over)
// and the command's title.
CFStringRef MacroOutput(EventRef event, Str255& name) {
  CFStringRef text = nullptr;
  // With no event there is no text and name is unchanged; a missing title parameter likewise
  // leaves name as it was.
  if (event == nullptr) return nullptr;
  GetEventParameter(event, kEventParamMacroText, typeCFStringRef, nullptr, sizeof text, nullptr, &text);
  // A zeroed 256-byte buffer holds a Pascal string: one length byte and up to 255 characters.
  UInt8 title[256] = {0};
  if (GetEventParameter(event, kEventParamMacroName, typeMacroTitle, nullptr, sizeof title, nullptr, title) == noErr)
    name = Str255::FromPascal(title);
  return text;
}

}  // namespace

void TEditorWindow::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  TWindow::ProcessCommand(command, event, result);
  // A window closed by its own command is gone with its object.
  if (command.commandID == kHICommandTWindowClose && result != eventNotHandledErr) return;
  // The active editor is fetched only after the close check, once the window is known to still
  // exist.
  TEditorPane* pane = GetActiveEditor();
  // Undo is forwarded only when the base window left it unhandled.
  if (result == eventNotHandledErr &&
      ForwardUndoToDocument(window, pane, SearchFieldOf(toolbar), command, event, kEventCommandProcess)) {
    result = noErr;
    return;
  }
  const EditorWindowHooks& hooks = EditorWindowGetHooks();
  // The find object and then the project hook may each claim the command. This method's own switch
  // runs only if both leave it unhandled.
  if (Find != nullptr) Find->ProcessCommand(command, result);
  if (Project != nullptr && hooks.ProjectCommand != nullptr) hooks.ProjectCommand(Project, command, event, result);
  if (result != eventNotHandledErr) return;
  switch (command.commandID) {
    case kEditorCommandCompile:
      // With no file open the project still compiles.
      if (Project != nullptr && hooks.CompileProject != nullptr) {
        hooks.CompileProject(Project);
        result = noErr;
      }
      break;
    case kEditorCommandModeSymbols:
      // The mode commands switch the side pane without setting result, so they remain unhandled
      // for later handlers.
      if (SidePane == nullptr) break;
      SetModeSegment(toolbar, 3);
      ShowModePane(SymbolBrowser, "Actions Menu (Symbols)");
      break;
    case kEditorCommandModeProject:
      if (SidePane == nullptr) break;
      SetModeSegment(toolbar, 1);
      ShowModePane(hooks.ProjectPane != nullptr ? hooks.ProjectPane(Project) : nullptr, "Actions Menu");
      break;
    case kEditorCommandModeFTP: {
      // The segment moves to FTP before it is known whether an FTP pane can be shown.
      SetModeSegment(toolbar, 2);
      // The FTP pane is created once, from the project's named server, and reused from FTPPane on
      // later commands. If the server does not resolve, it stays null and the message is shown.
      if (FTPPane == nullptr && Project != nullptr && hooks.MakeFTPPane != nullptr) {
        FTPServerInfo server{};
        if (GetFTPServer(Str63(ProjectString(Project, "ProjectServer")), server)) FTPPane = hooks.MakeFTPPane(server, this);
      }
      if (SidePane != nullptr && dynamic_cast<TModePane*>(FTPPane) != nullptr) {
        ShowModePane(static_cast<TModePane*>(FTPPane), "Actions Menu (FTP)");
      } else {
        UserNotificationDialog(kEditorNoFTPMessage);
      }
      break;
    }
    case kEditorCommandConsoleOutput:
    case kEditorCommandMacroErrors: {
      Str255 name;
      CFStringRef text = MacroOutput(event, name);
      if (pane != nullptr) {
        if (command.commandID == kEditorCommandConsoleOutput) pane->PrintTerminal(name, text);
        else pane->ShowMacroErrors(name, text);
      }
      // The text is released here, whether or not a pane took it.
      if (text != nullptr) CFRelease(text);
      result = noErr;
      break;
    }
    case kEditorCommandNew:
    case kEditorCommandNewFile:
      // New creates a file only when the window has a tab view; otherwise result stays unhandled.
      if (Tabs != nullptr) {
        NewFile(nullptr, nullptr);
        result = noErr;
      }
      break;
    case kEditorCommandShowPage:
      // Puts the tab view back into the main split's right pane; result is not set.
      if (MainSplit != nullptr && Tabs != nullptr) MainSplit->SwapPane(kSplitViewRightPane, Tabs);
      break;
    case kEditorCommandDetachProject:
      DetachProject();
      break;
    case kEditorCommandSymbolsParsed:
      UpdateSymbols();
      break;
    case kSymbolCommandRefresh:
      // A project compile has ended: the symbol browser and the document's
      // symbols show what it found.
      if (SymbolBrowser != nullptr) SymbolBrowser->ProcessCommand(command, event, result);
      UpdateSymbols();
      break;
    case kEditorCommandUpdateSidePane:
      UpdateSidePane(pane);
      break;
    default:
      break;
  }
}

namespace {

// The editor font of the preferences on the whole text of the pane and on
// what is typed next; the text itself and its undo stay as they were.
void ApplyEditorFont(TEditorPane* pane) {
  // Nothing changes without preferences, a document or a text view. RTF documents keep their own
  // fonts.
  if (AppPrefs == nullptr || pane->document == nullptr || pane->editor == nullptr) return;
  WEReference we = pane->editor->GetWE();
  if (we == nullptr || pane->document->fileType == 'RTF ') return;
  SInt32 size = AppPrefs->GetIntegerValue("StylesEditorFontSize");
  // A size outside 1–288 falls back to the default size. Example: 12 becomes the Fixed value 12 <<
  // 16 = 786432.
  if (size <= 0 || size > 288) size = kEditorDefaultFontSize;
  // SetFont must come first, because the font family below is looked up from the document's font
  // name as SetFont leaves it.
  pane->document->SetFont(SInt16(AppPrefs->GetIntegerValue("StylesEditorFontFamily")), SInt16(size));
  const FMFontFamily family = FMGetFontFamilyFromName(pane->document->fontName.data());
  const Fixed points = Fixed(size << 16);
  // Undo is switched off so the attribute changes are not recorded. WEFeatureFlag returns the
  // previous state, which is turned back on only if it was 1.
  const SInt16 undo = WEFeatureFlag(weFUndo, weBitClear, we);
  // The first pass covers the whole text; the second, with the empty range 0–0, covers the typing
  // style.
  for (SInt32 end : {WEGetTextLength(we), SInt32(0)}) {
    WESetOneAttribute(0, end, 'font', &family, sizeof family, we);
    WESetOneAttribute(0, end, 'ptsz', &points, sizeof points, we);
  }
  if (undo == 1) WEFeatureFlag(weFUndo, weBitSet, we);
}

}  // namespace

void TEditorWindow::ProcessDocumentCommand(const HICommand& command, EventRef event, TDocument* document,
                                           SInt32& result) {
  // The pane is the document's owner when that owner is an editor pane, otherwise the window's
  // single pane. With neither, nothing happens.
  auto* pane = document != nullptr ? dynamic_cast<TEditorPane*>(document->owner) : nullptr;
  if (pane == nullptr) pane = SinglePane;
  if (pane == nullptr) return;
  const EditorWindowHooks& hooks = EditorWindowGetHooks();
  switch (command.commandID) {
    case kEditorCommandRun:
    case kEditorCommandCheckSyntax:
    case kEditorCommandRunDebug:
    case kEditorCommandRunPreview:
    case kEditorCommandRunTerminal:
      // The run and preview cases do not set result, so the command stays unhandled after they
      // act.
      HandleRunCommand(command.commandID, pane);
      break;
    case kEditorCommandPreviewBrowser:
    case kEditorCommandPreviewDisk:
    case kEditorCommandPreviewLocalhost:
    case kEditorCommandPreviewServer:
    case kEditorCommandPreviewWith:
      HandlePreviewCommand(command, pane);
      break;
    case kEditorCommandPreviewWindow:
      pane->PreviewNewWindow();
      result = noErr;
      break;
    case kEditorCommandShowError:
      HandleErrorCommand(command.commandID, pane);
      break;
    case kEditorCommandFind:
      pane->SearchDocument();
      result = noErr;
      break;
    case kHICommandFindPaneClose:
      pane->CloseFindPane();
      result = noErr;
      break;
    case kEditorCommandIdleTyping:
      pane->IdleTyping();
      break;
    case kEditorCommandFileInfo:
      // A missing document checks an empty FSRef, which fails the validity test, so the dialog
      // opens only for a valid file.
      if (Project != nullptr && FSValidFSRef(pane->document != nullptr ? pane->document->file : FSRef{}) &&
          hooks.OpenFileInfo != nullptr)
        hooks.OpenFileInfo(Project, pane->document->file);
      break;
    case kEditorCommandUpload: {
      if (Project == nullptr) break;
      // With the project's tree in the keyboard focus Upload sends its
      // selected rows (the project answers), not the front document.
      ControlRef focus = nullptr;
      if (Project->browserControl != nullptr && window != nullptr && GetKeyboardFocus(window, &focus) == noErr &&
          focus == Project->browserControl)
        break;
      // When the project tree does not have the focus, Upload goes to the front document's pane.
      pane->Upload();
      break;
    }
    // With a project, the whole project compiles; without one, the pane's own editor compiles.
    // Either way the command counts as handled.
    case kEditorCommandCompile:
      if (Project != nullptr) {
        if (hooks.CompileProject != nullptr) hooks.CompileProject(Project);
      } else if (pane->editor != nullptr) {
        pane->editor->Compile();
      }
      result = noErr;
      break;
    case kEditorCommandClosePreview:
    case kEditorCommandClosePane:
      // The result is whatever CloseActivePane reports.
      result = pane->CloseActivePane();
      break;
    case kEditorCommandAbort:
      // Only a running process is terminated; result is not set.
      if (pane->process != nullptr) pane->process->Terminate();
      break;
    case kEditorCommandTheme: {
      UInt8 bytes[kSyntaxThemeSize] = {0};
      ByteCount size = 0;
      // The theme is applied only when the event carries exactly kSyntaxThemeSize bytes. The font
      // is reapplied and the editor refreshed in either case.
      if (event != nullptr &&
          GetEventParameter(event, kEventParamSyntaxTheme, typeVoidPtr, nullptr, sizeof bytes, &size, bytes) == noErr &&
          size == sizeof bytes && pane->editor != nullptr) {
        const SyntaxTheme theme = DecodeSyntaxTheme(bytes, sizeof bytes);
        if (WEReference we = pane->editor->GetWE()) WESetTheme(theme, we);
        // The syntax controller's nil colour follows the theme's text colour.
        if (TWASTEController* controller = pane->editor->GetController()) SetSyntaxControllerNilColor(controller, theme.text);
      }
      ApplyEditorFont(pane);
      if (pane->editor != nullptr) pane->editor->Refresh();
      break;
    }
    default:
      break;
  }
}

void TEditorWindow::HandleRunCommand(UInt32 command, TEditorPane* pane) {
  if (pane == nullptr) return;
  Str255 fileMode, projectMode;
  const EditorWindowHooks& hooks = EditorWindowGetHooks();
  // The file's and project's run modes are read only for the plain Run command in a project. Every
  // other command passes empty modes, which ResolveRunCommand does not read.
  if (Project != nullptr && command == kEditorCommandRun) {
    CFDictionaryRef info = hooks.CopyFileInfo != nullptr && pane->document != nullptr
                               ? hooks.CopyFileInfo(Project, pane->document->file, pane->document->name)
                               : nullptr;
    fileMode = FileInfoString(info, "FileInfoRunMode");
    // The dictionary from CopyFileInfo is a copy owned here, so it is released once its run mode
    // has been read.
    if (info != nullptr) CFRelease(info);
    projectMode = ProjectString(Project, "ProjectRunMode");
  }
  const EditorRunChoice choice = ResolveRunCommand(command, Project != nullptr, fileMode, projectMode);
  // A choice that is neither script nor terminal runs nothing.
  if (choice.action == EditorRunChoice::kScript) pane->RunScript(choice.mode);
  else if (choice.action == EditorRunChoice::kTerminal) pane->RunTerminal();
}

void TEditorWindow::HandleErrorCommand(UInt32, TEditorPane* pane) {
  // Show Error runs script mode 2, the same mode ResolveRunCommand gives Run Debug.
  if (pane != nullptr) pane->RunScript(2);
}

void TEditorWindow::HandlePreviewCommand(const HICommand& command, TEditorPane* pane) {
  if (pane == nullptr) return;
  const EditorWindowHooks& hooks = EditorWindowGetHooks();
  // external starts from the application preference; only the file's info flag or the Browser
  // command can raise it later.
  Boolean external = AppPrefs != nullptr && AppPrefs->GetBooleanValue("GeneralUsePreviewApplication");
  FTPServerInfo server{};
  // The application comes from the chosen preview-application menu item. A command without a menu
  // gets an empty reference.
  const FSRef application = command.menu.menuRef != nullptr
                                ? GetPreviewApplicationMenuFileRef(command.menu.menuRef, command.menu.menuItemIndex)
                                : FSRef{};
  Str255 mode;
  if (Project != nullptr) {
    CFDictionaryRef info = hooks.CopyFileInfo != nullptr && pane->document != nullptr
                               ? hooks.CopyFileInfo(Project, pane->document->file, pane->document->name)
                               : nullptr;
    mode = ResolvePreviewMode(FileInfoString(info, "FileInfoPreviewMode"), ProjectString(Project, "ProjectMode"));
    const Str63 projectServer = Str63(ProjectString(Project, "ProjectServer"));
    // The file's own server and external flag are read only for a saved document; an unsaved one
    // uses the project's server alone.
    if (pane->document != nullptr && FSRefExists(pane->document->file)) {
      ResolvePreviewServer(info, projectServer, server, external);
    } else {
      GetFTPServer(projectServer, server);
    }
    if (info != nullptr) CFRelease(info);
  } else {
    // Without a project, the mode is "Disk" and the server stays zeroed.
    mode = "Disk";
  }
  const EditorPreviewRequest request = ResolvePreviewCommand(command.commandID, mode, external, application, server);
  // The application is passed only when it is a valid reference, otherwise as null.
  const FSRef* chosen = FSValidFSRef(request.application) ? &request.application : nullptr;
  pane->PreviewDocument(Str63(request.mode), request.external, chosen, request.server);
}
