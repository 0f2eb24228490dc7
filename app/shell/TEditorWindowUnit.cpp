/*
 * Creates editor windows and feeds them documents, optionally bound to a project. The entry points
 * build a TEditorWindow through CreateEditorWindow, give it a first document through a callback,
 * show it, and for project windows restore the saved document list. Each file becomes an editor
 * pane that is appended to the tab pane or attached as the window's single pane, except files that
 * ShowsAsPage accepts, which go to NewURLString and a preview pane made by a hook. All project
 * behaviour goes through the gHooks table, and a null hook only switches its part off. Integrated
 * windows also build a side pane, split view, symbol browser and FTP pane, and window events load
 * or unload the project's macros in the CodeSense library.
 */
#include "TEditorWindowUnit.h"

#include <string>
#include <vector>

#include "ApplicationResources.h"
#include "CFPascal.h"
#include "PascalCarbonCommon.h"
#include "TApplicationUnit.h"
#include "TCodeSenseLibraryUnit.h"
#include "TDocumentListUnit.h"
#include "TEditorPaneUnit.h"
#include "TFileStampUnit.h"
#include "TFindUnit.h"
#include "TModePaneUnit.h"
#include "TPreferencesUnit.h"
#include "TQVEditorUnit.h"
#include "TSidePaneUnit.h"
#include "TSplitViewUnit.h"
#include "TSymbolPaneUnit.h"
#include "plinthora/Plinthora.h"

// Interface resource names looked up in the nib: the first two choose the window layout in
// CreateEditorWindow, the rest name the tab, editor, preview and side panes built in Create,
// NewFile and NewURLString.
const Str63 kEditorWindowResource = "EditorWindow";
const Str63 kEditorWindowIntegratedResource = "EditorWindow (Integrated Project)";
const Str63 kEditorTabbedPaneResource = "Tabbed Pane";
const Str63 kEditorPaneResource = "Editor Pane";
const Str63 kEditorPreviewPaneResource = "Preview Pane 2.1";
const Str63 kEditorSidePaneResource = "Side Pane";
const Str63 kEditorSidePaneStandAloneResource = "Side Pane (Stand Alone)";

namespace {

// Filled by EditorWindowSetHooks; every use in this file checks its hook for null first, so a
// zeroed table leaves the windows working with no project behaviour.
EditorWindowHooks gHooks{};

// Signature and ID by which Create finds the main split control in the window's views.
constexpr OSType kMainSplitSignature = 'SPLT';
constexpr SInt32 kMainSplitID = 128;
// Relative to the project bundle's root; ProjectMacrosFile joins the two with a slash.
const char* const kProjectMacrosPath = "Contents/Resources/Data/project.macros.plist";

// With no preferences loaded, every feature key reads true, so every feature is on.
Boolean AppBoolean(const char* key) { return AppPrefs != nullptr ? AppPrefs->GetBooleanValue(key) : true; }

// The file "Contents/Resources/Data/project.macros.plist" of the project's
// bundle; false when the project has none.
Boolean ProjectMacrosFile(TProject* project, FSRef& file) {
  FSRef bundle{};
  if (project == nullptr || gHooks.ProjectBundle == nullptr || !gHooks.ProjectBundle(project, bundle)) return false;
  // The bundle's full path; the file reference is then resolved from a path string.
  const Str255 root = FSGetFullPath(bundle);
  // An empty root would make the joined path start at the disk root, so it is refused.
  if (root.empty()) return false;
  return FSGetPathRef(root + "/" + kProjectMacrosPath, file);
}

// Null input or a failed conversion gives an empty string.
std::string CFStringToUTF8(CFStringRef text) {
  if (text == nullptr) return std::string();
  const CFIndex length = CFStringGetLength(text);
  // Sized for the worst case of the UTF-8 encoding plus one byte for the terminator, because the
  // exact byte count is not known before converting.
  std::string bytes(size_t(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)) + 1, '\0');
  if (!CFStringGetCString(text, bytes.data(), CFIndex(bytes.size()), kCFStringEncodingUTF8)) return std::string();
  // Trims the unused zero bytes past the terminator, so size() is the real byte count.
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

// A window that was made for a page it cannot show goes once the open that
// made it is over (its maker still shows it).
void CloseEmptyWindowLater(EventLoopTimerRef timer, void* data) {
  // The timer is installed with no repeat; removing it first keeps it from lingering whichever way
  // this function returns.
  RemoveEventLoopTimer(timer);
  auto window = static_cast<WindowRef>(data);
  // The window may have gone between the open and this call.
  if (!IsValidWindowPtr(window)) return;
  auto* editor = dynamic_cast<TEditorWindow*>(GetWindowObject(window));
  // A pane or a listed document means the window shows something after all, so it stays.
  if (editor == nullptr || editor->ActivePane() != nullptr || editor->SinglePane != nullptr) return;
  if (editor->documents != nullptr && editor->documents->GetCount() > 0) return;
  // The only window: it stays, with an empty document, as a run that opened
  // nothing would begin; beside others it goes.
  for (WindowRef w = GetFrontWindowOfClass(kDocumentWindowClass, true); w != nullptr;
       w = GetNextWindowOfClass(w, kDocumentWindowClass, true))
    if (w != window) {
      // Closed through its close command, so it goes the way a user's close would.
      SendHICommand(GetWindowEventTarget(window), kHICommandTWindowClose);
      return;
    }
  // Reached only when no other document window is visible.
  editor->NewFile(nullptr, nullptr);
}

// True for any image type by conformance, and for PDF, web archive and URL by exact type match
// only; an invalid reference is never a page.
Boolean ShowsAsPage(const FSRef& file) {
  if (!FSValidFSRef(file)) return false;
  if (FSConformsToUTIdentifier(file, "public.image")) return true;
  CFStringRef type = FSGetUTIdentifier(file, nullptr);
  if (type == nullptr) return false;
  Boolean page = false;
  for (CFStringRef other : {CFSTR("com.adobe.pdf"), CFSTR("com.apple.webarchive"), CFSTR("public.url")})
    page = page || CFStringCompare(type, other, 0) == kCFCompareEqualTo;
  // The type from FSGetUTIdentifier is released here once every comparison is done.
  CFRelease(type);
  return page;
}

// Used by Create to cascade a new non-integrated window on the one in front; integrated windows
// and the window itself are never returned.
TEditorWindow* FrontNonIntegratedEditorWindow(TEditorWindow* except) {
  auto* front = dynamic_cast<TEditorWindow*>(FrontEditorWindow());
  return front != nullptr && front != except && !front->Integrated ? front : nullptr;
}

// Until project documents come, a window's documents follow a new name in
// their tab and in the window's title as those will.
class TEditorDocument : public TSourceDocument {
 public:
  // After the base save-as, the tab and the window title take the new file; a document not owned
  // by a tab pane keeps only the base behaviour.
  void SavedAs() override {
    TSourceDocument::SavedAs();
    auto* pane = dynamic_cast<TTabPane*>(owner);
    if (pane == nullptr) return;
    pane->SetFileAppearance(file);
    if (TWindow* window = GetWindowObject(pane->GetWindow())) window->SetDocument(this);
  }
};

}  // namespace

// False for any window that is not an editor window.
Boolean EditorWindowIsIntegratedProjectWindow(TWindow* window) {
  auto* editorWindow = dynamic_cast<TEditorWindow*>(window);
  return editorWindow != nullptr && editorWindow->Integrated;
}

// Non-editor windows are ignored; UpdateSidePane itself decides whether symbols are refreshed.
void EditorWindowUpdateSidePane(TWindow* window) {
  if (auto* editorWindow = dynamic_cast<TEditorWindow*>(window))
    editorWindow->UpdateSidePane(editorWindow->GetActiveEditor());
}

// A null table resets every hook to null, turning off all project behaviour.
void EditorWindowSetHooks(const EditorWindowHooks* hooks) { gHooks = hooks != nullptr ? *hooks : EditorWindowHooks{}; }
const EditorWindowHooks& EditorWindowGetHooks() { return gHooks; }

// ---------------------------------------------------------------------------
// Entry points

TEditorWindow* CreateEditorWindow(const FSRef* project, const ApplicationOpenCommandOptions& options) {
  // projectMode 1 shares an open project, 2 hides the toolbar, and any other value opens the given
  // project file through a hook.
  auto* window = new TEditorWindow();
  if (options.projectMode == 1) {
    // Shared with the window it came from: no second copy of the project.
    if (gHooks.FrontProjectWindowProject != nullptr) window->Project = gHooks.FrontProjectWindowProject();
    if (window->Project == nullptr)
      if (TEditorWindowAbstract* front = FrontEditorWindow()) window->Project = front->Project;
  } else if (project != nullptr && gHooks.OpenProject != nullptr) {
    // Project stays null when the hook is missing or returns null, even though a project file was
    // given.
    window->Project = gHooks.OpenProject(*project);
  }
  if (options.projectMode == 2) window->NoToolbar = true;
  // Document lists are saved with the project when a project file is given, and with the
  // application otherwise.
  window->SetOptions(project != nullptr ? kTWindowOptionsSaveDocumentsPrivate : kTWindowOptionsSaveDocumentsApplication);
  // Integrated needs both the preference and a project file; when Project is still null, Create
  // takes the non-integrated layout for the panes.
  if (AppBoolean("GeneralEditorFeaturesProject") && project != nullptr) {
    window->Integrated = true;
    window->Create(kEditorWindowIntegratedResource, ApplicationNib);
  } else {
    window->Create(kEditorWindowResource, ApplicationNib);
  }
  return window;
}

namespace {

// A new window, given its first document by `open` when it was made, and
// shown; a project's window gets its list of documents back (when asked).
template <typename Open>
TEditorWindow* OpenEditorWindow(const FSRef* project, const ApplicationOpenCommandOptions& options, Open open,
                                bool restoreDocuments = true) {
  // The callback runs only when the window really exists; the window is shown either way.
  TEditorWindow* window = CreateEditorWindow(project, options);
  if (window->window != nullptr) open(window);
  window->Show();
  // Restored after showing, and after the first document, so the restored documents join it.
  if (restoreDocuments && project != nullptr) window->RestoreDocumentList();
  return window;
}

}  // namespace

TEditorWindow* OpenEditorWindowWithDocument(const FSRef* project, TDocument* document,
                                            const ApplicationOpenCommandOptions& options) {
  // Only FTP documents come this way; they arrive with the FTP unit.
  return OpenEditorWindow(project, options, [document](TEditorWindow* window) {
    // A null document leaves a shown, empty window.
    if (document != nullptr) window->NewFTPFile(document);
  });
}

TEditorWindow* OpenEditorWindowWithFileRef(const FSRef* project, const FSRef& file,
                                           const ApplicationOpenCommandOptions& options) {
  return OpenEditorWindow(project, options, [&file](TEditorWindow* window) { window->NewFile(&file, nullptr); });
}

TEditorWindow* OpenEditorWindowWithURL(const FSRef* project, const Str255& url,
                                       const ApplicationOpenCommandOptions& options) {
  // A URL window never restores the project's document list.
  return OpenEditorWindow(
      project, options, [&url](TEditorWindow* window) { window->NewURL(url, nullptr); }, false);
}

TEditorWindow* OpenEditorWindowEmpty(const FSRef* project, const ApplicationOpenCommandOptions& options) {
  return OpenEditorWindow(project, options, [](TEditorWindow* window) { window->NewFile(nullptr, nullptr); });
}

TEditorWindow* OpenEditorWindowIntegrated(const FSRef* project, const ApplicationOpenCommandOptions& options) {
  // No first document: the restored list is all the window shows.
  TEditorWindow* window = CreateEditorWindow(project, options);
  window->Show();
  window->RestoreDocumentList();
  return window;
}

// A window matches when either its stored project property or its Project field is the project;
// the excepted window is skipped.
void SendCommandToProjectWindows(TProject* project, UInt32 command, TEditorWindowAbstract* except) {
  if (project == nullptr) return;
  // Collected first: a detaching window may change the window list.
  std::vector<WindowRef> targets;
  for (WindowRef w = GetFrontWindowOfClass(kDocumentWindowClass, false); w != nullptr;
       w = GetNextWindowOfClass(w, kDocumentWindowClass, false)) {
    auto* other = dynamic_cast<TEditorWindowAbstract*>(GetWindowObject(w));
    if (other == nullptr || other == except) continue;
    void* stored = nullptr;
    TWindowGetProperty(kEditorWindowProjectTag, stored, w);
    if (stored == project || other->Project == project) targets.push_back(w);
  }
  for (WindowRef w : targets)
    if (IsValidWindowPtr(w)) SendHICommand(GetWindowEventTarget(w), command);
}

// ---------------------------------------------------------------------------
// Creation and end

Boolean TEditorWindow::UsesTabs() { return Integrated || AppBoolean("GeneralEditorFeaturesTabs"); }

// Order matters: preferences before the base Create, the base window before anything attached to
// it, the tab pane before the split view that takes it.
void TEditorWindow::Create(const Str63& name, IBNibRef inNib) {
  SetupToolbar();
  ErrorList = CFArrayCreatePascal();
  // Project windows read their settings from the project's preferences under their own key.
  if (Project != nullptr && gHooks.ProjectPreferences != nullptr) {
    SetPreferences(gHooks.ProjectPreferences(Project));
    SetPreferenceKey("Editor-Integrated");
  } else {
    SetPreferences(AppPrefs);
  }
  TWindow::Create(name, inNib);
  SetClassString("TEditorWindow");
  // When the nib fails there is no window, so none of the panes below are built.
  if (window == nullptr) return;
  // These event kinds reach HandleEvent, where they drive the project macros and the on-disk
  // check.
  AddEventType(kEventClassWindow, kEventWindowActivated);
  AddEventType(kEventClassWindow, kEventWindowFocusAcquired);
  AddEventType(kEventClassWindow, kEventWindowClosed);

  // Integrated and plain windows each have their own toolbar preference.
  if (Integrated ? !AppBoolean("GeneralEditorFeaturesProjectToolbar") : !AppBoolean("GeneralEditorFeaturesEditorToolbar"))
    Err = ShowHideWindowToolbar(window, false, false);
  // projectMode 2: the toolbar goes, and so does the title-bar button that would bring it back.
  if (NoToolbar) {
    Err = ShowHideWindowToolbar(window, false, false);
    Err = ChangeWindowAttributes(window, kWindowNoAttributes, kWindowToolbarButtonAttribute);
  }
  SetWindowKind(window, kEditorWindowKind);

  Find = new TFind();
  Find->SetWindow(this);
  // The window keeps a reference to its Find object as a property; Release removes it before
  // freeing Find.
  TWindowSetProperty(kEditorWindowFindTag, Find, kObjectReferenceSize, window);

  if (UsesTabs()) {
    // Always built for integrated windows, since UsesTabs is true for them.
    Tabs = new TEditorTabPane();
    Tabs->SetOwner(this);
    Tabs->Create(kEditorTabbedPaneResource, inNib);
    Err = ChangeWindowAttributes(window, kWindowUnifiedTitleAndToolbarAttribute | kWindowMetalNoContentSeparatorAttribute,
                                 kWindowNoAttributes);
  }
  // Read by SendCommandToProjectWindows and removed again in DetachProject.
  if (Project != nullptr) TWindowSetProperty(kEditorWindowProjectTag, Project, kObjectReferenceSize, window);

  if (Integrated && Project != nullptr) {
    if (gHooks.ProjectPreferences != nullptr) SetPreferences(gHooks.ProjectPreferences(Project));
    TFileSystem* index = gHooks.ProjectFileSystem != nullptr ? gHooks.ProjectFileSystem(Project) : nullptr;
    SymbolBrowser = MakeSymbolBrowserPane(window, index);
    const Boolean symbols = AppBoolean("GeneralEditorFeaturesSymbolPane");
    auto* side = new TSidePane();
    // Without the symbol pane a different side pane layout is loaded.
    side->Create(symbols ? kEditorSidePaneResource : kEditorSidePaneStandAloneResource, inNib);
    // The side pane is kept only when its view loaded; otherwise it is released and SidePane stays
    // null.
    if (side->paneView != nullptr) {
      SidePane = side;
      if (symbols) {
        side->symbolPane = MakeSymbolPane(window);
        side->SetLowerPane(side->symbolPane);
      }
      if (TModePane* projectPane = gHooks.ProjectPane != nullptr ? gHooks.ProjectPane(Project) : nullptr)
        side->SetModePane(projectPane);
      EditorToolbarSetModeSegment(toolbar, 1);
    } else {
      side->Release();
    }
    // When the nib has no split control, the tab pane is never attached here.
    if (ControlRef splitControl = HIViewFind(kMainSplitID, kMainSplitSignature, window)) {
      MainSplit = new TSplitView();
      MainSplit->SetPreferenceKey("MainSplit");
      MainSplit->Create(splitControl);
      if (SidePane != nullptr) MainSplit->SetPane(kSplitViewLeftPane, SidePane);
      // Tabs is non-null here, since integrated windows always use tabs.
      MainSplit->SetPane(kSplitViewRightPane, Tabs);
      if (SidePane != nullptr) SidePane->SetToolbarSlider(MainSplit);
    }
    if (gHooks.MakeFTPPane != nullptr && gHooks.ProjectPreferences != nullptr) {
      FTPServerInfo server{};
      // The FTP pane is made only when the project names a server that GetFTPServer finds.
      if (TPreferenceHandler* prefs = gHooks.ProjectPreferences(Project);
          prefs != nullptr && GetFTPServer(Str63(prefs->GetStringValue("ProjectServer")), server))
        FTPPane = gHooks.MakeFTPPane(server, this);
    }
    if (gHooks.AttachWindow != nullptr) gHooks.AttachWindow(Project, this);
  } else if (Tabs != nullptr) {
    // A non-integrated window, or an integrated one with no project, holds its tab pane directly.
    Tabs->Attach(window);
  }

  if (!Integrated)
    if (TEditorWindow* front = FrontNonIntegratedEditorWindow(this))
      Err = RepositionWindow(window, front->window, kWindowCascadeOnParentWindow);
}

// Only integrated windows do project cleanup before the base close.
void TEditorWindow::Close(SInt32& status) {
  if (Integrated) {
    // The other windows of this project let go of it before it goes.
    SendCommandToProjectWindows(Project, kEditorCommandDetachProject, this);
    // The window's own mode panes go with it, unless their views already went
    // (a pane ends with its view).
    auto end = [](TPane* pane) {
      // A pane ends with its view, so a pane whose view already went is not released again.
      if (TPaneIsLive(pane)) pane->Release();
    };
    end(FTPPane);
    end(SymbolBrowser);
    // Cleared so that nothing later reaches the released panes through these fields.
    FTPPane = nullptr;
    SymbolBrowser = nullptr;
    if (Project != nullptr && gHooks.CloseWindow != nullptr) gHooks.CloseWindow(Project, this);
  }
  TWindow::Close(status);
}

// Cuts every pane's owner link back to this window before the base release, since the panes
// outlive this object until the views go.
void TEditorWindow::Release() {
  // The panes end with the window's views, after this object: none may
  // lead back to it then.
  auto letGo = [this](TPane* pane) {
    if (pane != nullptr && pane->owner == this) pane->owner = nullptr;
  };
  // Each tab, counted from 1, gives its pane as the context; only live tab panes are touched.
  if (Tabs != nullptr && Tabs->tabs != nullptr) {
    if (ControlRef bar = Tabs->tabs->TabView) {
      const SInt16 count = TabViewGetCount(bar);
      for (SInt16 i = 1; i <= count; ++i) {
        SInt16 kind = 0;
        void* context = TabViewGetContext(bar, i, kTabViewActive, kind);
        if (TTabPaneIsLive(context)) letGo(static_cast<TTabPane*>(context));
      }
    }
    // The tab view is also told to stop calling back into the tab pane.
    Tabs->tabs->SetController(nullptr);
  }
  letGo(Tabs);
  if (TTabPaneIsLive(SinglePane)) letGo(SinglePane);
  // Each listed document's owning pane lets go as well, covering panes outside the tab view.
  if (documents != nullptr)
    for (SInt16 i = 0; i < documents->GetCount(); ++i)
      if (auto* document = static_cast<TDocument*>(const_cast<void*>(CFArrayGetValueAtIndex(documents->documents, i))))
        letGo(dynamic_cast<TPane*>(document->owner));
  // The window's Find property is removed before Find is freed, so it never names a freed object.
  if (window != nullptr && IsValidWindowPtr(window)) TWindowRemoveProperty(kEditorWindowFindTag, window);
  if (Find != nullptr) {
    Find->Release();
    Find = nullptr;
  }
  if (ErrorList != nullptr) CFRelease(ErrorList);
  ErrorList = nullptr;
  TWindow::Release();
}

// ---------------------------------------------------------------------------
// Documents and panes

void TEditorWindow::NewFile(const FSRef* file, Ptr text) {
  // Needs a window: panes cannot be built without it.
  if (window == nullptr) return;
  SelectWindow(window);
  // A project may supply its own document type; otherwise a TEditorDocument keeps its tab and
  // title in step on save-as.
  TSourceDocument* document = gHooks.MakeDocument != nullptr ? gHooks.MakeDocument(Project) : nullptr;
  if (document == nullptr) document = new TEditorDocument();
  if (file != nullptr) {
    document->Create(*file);
    // A single-pane window keys its saved layout by the file's name, e.g.
    // "Editor.single.index.html" for index.html.
    if (Tabs == nullptr) {
      SetPreferenceKey(Str63("Editor.single." + document->name));
      RestoreLayout();
    }
  } else {
    document->CreateEmpty();
  }
  auto* pane = new TEditorPane();
  pane->SetResource(kEditorPaneResource, nib);
  pane->SetAutoLoad(false);
  pane->SetDocument(document);
  pane->SetOwner(this);
  // Decided before AttachPane, because for a page AttachPane frees both the pane and the document.
  const Boolean page = file != nullptr && ShowsAsPage(*file);
  AttachPane(pane);
  if (page) return;  // shown as a page instead: the pane and document are gone
  document->SetEditor(pane->editor);
  // Only project windows opening a real file get the project's default file info.
  if (Project != nullptr && file != nullptr && gHooks.SetDefaultFileInfo != nullptr)
    gHooks.SetDefaultFileInfo(Project, *file);
  // Initial text is inserted at offset 0 as one typing step, its size taken from the pointer's
  // block, and a successful insert marks the document modified.
  if (text != nullptr)
    if (WEReference we = document->GetController()) {
      if (WEPut(0, 0, text, ByteCount(GetPtrSize(text)), kTextEncodingUnicodeDefault, wePutAddToTypingSequence, 0,
                nullptr, nullptr, we) == noErr)
        document->SetModifiedState(true);
    }
}

// The FTP document is used as it is; unlike NewFile, the page check in AttachPane still applies to
// its file.
void TEditorWindow::NewFTPFile(TDocument* document) {
  if (window == nullptr || document == nullptr) return;
  auto* pane = new TEditorPane();
  pane->SetResource(kEditorPaneResource, nib);
  pane->SetAutoLoad(false);
  pane->SetDocument(document);
  pane->SetOwner(this);
  pane->FTPDocument = true;
  AttachPane(pane);
}

void TEditorWindow::AttachPane(TEditorPane* pane) {
  if (pane == nullptr) return;
  TDocument* document = pane->document;
  // Page files never get an editor pane; the file's URL goes to NewURLString instead.
  if (document != nullptr && ShowsAsPage(document->file)) {
    // The whole file URL, every character that needs it escaped.
    std::string url;
    if (CFStringRef whole = FSCopyURLString(document->file)) {
      url = CFStringToUTF8(whole);
      CFRelease(whole);
    }
    // The pane never shows: it and its document go, the page comes instead.
    pane->document = nullptr;
    document->SetOwner(nullptr);
    pane->Release();
    document->Release();
    NewURLString(url, nullptr);
    return;
  }
  // The tab pane decides, whatever the preference says now.
  if (Tabs != nullptr && Tabs->tabs != nullptr) {
    // Appended to the tab pane whenever one exists, whatever the tabs preference says now.
    Tabs->tabs->Append(pane);
    return;
  }
  pane->Attach(window);
  SinglePane = pane;
  if (document != nullptr) {
    // Listed, so that it is asked about on close and reopened at the next start.
    if (documents != nullptr && documents->FindDocument(document->file) != document) documents->Append(document);
    if (documents != nullptr) documents->SetActive(document);
    SetDocument(document);
  }
  // No tab selection will tell the toolbar about the new pane.
  UpdateToolbarStatus();
}

void TEditorWindow::NewURL(const Str255& url, TDocumentPane* owner) { NewURLString(url.str(), owner); }

// Opens a URL as a preview: a file URL becomes a plain document, anything else a URL document, and
// the pane comes from the MakePreviewPane hook.
void TEditorWindow::NewURLString(const std::string& url, TDocumentPane* owner, const PreviewPage* page) {
  if (window == nullptr) return;
  TDocument* document = nullptr;
  FSRef local{};
  Boolean isLocal = false;
  // A Str255 holds at most 255 bytes, so longer URLs, say 300 bytes, are resolved through a CFURL
  // instead.
  if (url.size() <= 255) {
    isLocal = FSGetURLRef(Str255(url.c_str()), local);
  } else if (CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(url.data()),
                                                        CFIndex(url.size()), kCFStringEncodingUTF8, false)) {
    if (CFURLRef whole = CFURLCreateWithString(nullptr, text, nullptr)) {
      isLocal = CFURLGetFSRef(whole, &local);
      CFRelease(whole);
    }
    CFRelease(text);
  }
  if (isLocal) {
    document = new TDocument();
    document->Create(local);
  } else {
    auto* page = new TURLDocument();
    page->CreateWithURL(Str255(url.c_str()));
    document = page;
  }
  // A new tab only when the window has tabs and no pane asked for the preview; otherwise the
  // preview takes the owner's place.
  const Boolean newTab = Tabs != nullptr && Tabs->tabs != nullptr && owner == nullptr;
  TDocumentPane* preview =
      gHooks.MakePreviewPane != nullptr ? gHooks.MakePreviewPane(this, document, url, newTab ? nullptr : owner, page) : nullptr;
  // With no hook or no pane, the document is released and the user is told.
  if (preview == nullptr) {
    // No preview pane to show it in: say so rather than drop it.
    const Str255 name = FSValidFSRef(local) ? Str255(FSGetDisplayName(local)) : Str255(url.c_str());
    document->Release();
    UserNotificationDialog(Str255("The file \"") + name + "\" cannot be shown yet.");
    // A window left with nothing is checked again by a zero-delay timer, which fires after this
    // open returns.
    if (ActivePane() == nullptr && SinglePane == nullptr && (documents == nullptr || documents->GetCount() == 0)) {
      EventLoopTimerRef timer = nullptr;
      InstallEventLoopTimer(GetMainEventLoop(), 0, 0, NewEventLoopTimerUPP(CloseEmptyWindowLater), window, &timer);
    }
  } else if (newTab) {
    // A tab preview with no view gets its resource, so the tab pane can build it.
    if (preview->paneView == nullptr && preview->Resource.empty()) preview->SetResource(kEditorPreviewPaneResource, nib);
    Tabs->tabs->Append(preview);
  } else {
    // In place: the view is built now, the editor pane records it as its overlay, and it is
    // swapped into the owner's tab or attached to this window unless it is already there.
    if (preview->paneView == nullptr) preview->Create(kEditorPreviewPaneResource, nib);
    if (auto* editorPane = dynamic_cast<TEditorPane*>(owner)) editorPane->overlay = preview;
    if (owner != nullptr && owner->tabs != nullptr) owner->SwapPane(preview);
    else if (preview->paneView == nullptr || HIViewGetWindow(preview->paneView) != window) preview->Attach(window);
  }
  UpdateToolbarStatus();
}

void TEditorWindow::PreviewNewWindow(const Str255& url) {
  // projectMode 2: no toolbar and no project for the new window.
  ApplicationOpenCommandOptions options = GetDefaultOpenCommandOptions();
  options.projectMode = 2;
  OpenEditorWindowWithURL(nullptr, url, options);
}

TPane* TEditorWindow::ActivePane() {
  // With tabs, the active tab's pane; otherwise the single pane, which may be null.
  if (Tabs != nullptr && Tabs->tabs != nullptr) return Tabs->tabs->GetActive();
  return SinglePane;
}

// Null when the active pane is a preview or there is none.
TEditorPane* TEditorWindow::GetActiveEditor() { return dynamic_cast<TEditorPane*>(ActivePane()); }

TModePane* TEditorWindow::GetModePane() { return SidePane != nullptr ? SidePane->modePane : nullptr; }

// A save names an untitled file: what needs a file comes on in the toolbar.
// Each key typed reports the document modified again; typing on in a
// document already modified changes nothing the toolbar shows, and is left
// at that (the toolbar's state reads the disk and redraws every item).
void TEditorWindow::UpdateModifiedState() {
  // Worked case: the first key in a clean document goes from unmodified to modified and refreshes
  // the toolbar; the next key finds both flags true and skips it; a save goes from modified to
  // unmodified, refreshes the temporary file and the toolbar.
  TWindow::UpdateModifiedState();
  TDocument* active = documents != nullptr ? documents->GetActive() : nullptr;
  const Boolean modified = active != nullptr && active->modified;
  const Boolean typingOn = active != nullptr && active == toolbarDocument && toolbarDocumentModified && modified;
  // Just saved: the pages that show the document's text show what was saved.
  if (active != nullptr && active == toolbarDocument && toolbarDocumentModified && !modified)
    if (auto* pane = dynamic_cast<TEditorPane*>(active->owner)) pane->RefreshTemporaryFile();
  // Remembered so the next call can tell typing on from a change.
  toolbarDocument = active;
  toolbarDocumentModified = modified;
  if (!typingOn) UpdateToolbarStatus();
}

// Only integrated project windows with a side pane, and only for editor panes.
void TEditorWindow::UpdateSidePane(TDocumentPane* pane) {
  if (Integrated && Project != nullptr && SidePane != nullptr && pane != nullptr &&
      dynamic_cast<TEditorPane*>(pane) != nullptr)
    UpdateSymbols();
}

void TEditorWindow::UpdateSymbols() {
  if (!Integrated || Project == nullptr || SidePane == nullptr || SidePane->symbolPane == nullptr) return;
  // The symbol pane takes the lower slot again even when no editor is active.
  SidePane->SetLowerPane(SidePane->symbolPane);
  TEditorPane* pane = GetActiveEditor();
  TFileSystem* index = gHooks.ProjectFileSystem != nullptr ? gHooks.ProjectFileSystem(Project) : nullptr;
  // No active editor, document or project index leaves the pane as it is.
  if (pane == nullptr || pane->document == nullptr || index == nullptr) return;
  ShowDocumentSymbols(SidePane->symbolPane, index, pane->document->file, pane->editor);
}

void TEditorWindow::ShowModePane(TModePane* pane, const char* menuName) {
  if (SidePane == nullptr || pane == nullptr) return;
  if (Project != nullptr && gHooks.SetActionMenu != nullptr) {
    // The pane's own action menu, else the nib menu named by menuName; the hook may be given null
    // when both fail.
    MenuRef menu = pane->CreateActionMenu();
    if (menu == nullptr && ApplicationNib != nullptr) {
      CFStringRef name = CFStringCreateWithCString(nullptr, menuName, kCFStringEncodingUTF8);
      Err = CreateMenuFromNib(ApplicationNib, name, &menu);
      CFRelease(name);
    }
    gHooks.SetActionMenu(Project, menu);
  }
  SidePane->SetModePane(pane);
  // The tab pane is put back on the split view's right side.
  if (MainSplit != nullptr && Tabs != nullptr) MainSplit->SwapPane(kSplitViewRightPane, Tabs);
}

Boolean TEditorWindow::ShowServer(const FTPServerInfo& server) {
  // Without a side pane the server cannot be shown, and false is returned.
  if (SidePane == nullptr) return false;
  if (FTPPane != nullptr && TPaneIsLive(FTPPane) && gHooks.ShowFTPServer != nullptr) {
    // The window has one FTP pane: it shows the server now.
    gHooks.ShowFTPServer(FTPPane, server);
  } else {
    // False when no FTP pane exists and none can be made.
    if (gHooks.MakeFTPPane == nullptr) return false;
    auto* pane = dynamic_cast<TModePane*>(gHooks.MakeFTPPane(server, this));
    if (pane == nullptr) return false;
    FTPPane = pane;
  }
  // The mode command lets the side pane and mode button follow the FTP pane.
  SendHICommand(GetWindowEventTarget(window), kEditorCommandModeFTP);  // the mode button follows
  return true;
}

// ---------------------------------------------------------------------------
// Project binding

void TEditorWindow::DetachProject() {
  // Called when another window of the project closes; only this window's ties to the project are
  // cut.
  Project = nullptr;
  // Nothing may reach the project through the window once it has let go:
  // the project can be freed by the window that owns it.
  if (window != nullptr) TWindowRemoveProperty(kEditorWindowProjectTag, window);
  // With the project's preferences gone, none of its settings are read after this.
  SetPreferences(nullptr);
  if (documents != nullptr) {
    for (SInt16 i = 0; i < documents->GetCount(); ++i) {
      auto* document = static_cast<TDocument*>(const_cast<void*>(CFArrayGetValueAtIndex(documents->documents, i)));
      auto* pane = document != nullptr ? dynamic_cast<TEditorPane*>(document->owner) : nullptr;
      if (pane == nullptr) continue;
      // Each listed editor pane drops its editor's file system and its project link.
      if (pane->editor != nullptr) pane->editor->DetachFileSystem();
      pane->project = nullptr;
    }
  }
  UpdateToolbarStatus();
}

// Adds the project's bundle to the application's document list, then saves the window's own list;
// always reports success.
Boolean TEditorWindow::SaveDocumentList(CFArrayRef list) {
  FSRef bundle{};
  if (Project != nullptr && gHooks.ProjectBundle != nullptr && gHooks.ProjectBundle(Project, bundle) &&
      CurrentApplication != nullptr)
    CurrentApplication->AppendDocumentList(bundle);
  TWindow::SaveDocumentList(list);
  return true;
}

// True only when the file is the project's bundle itself.
Boolean TEditorWindow::CompareDocumentRoot(const FSRef& file) {
  FSRef bundle{};
  return Project != nullptr && gHooks.ProjectBundle != nullptr && gHooks.ProjectBundle(Project, bundle) &&
         FSCompareFSRefs(&bundle, &file) == noErr;
}

SInt32 TEditorWindow::HandleEvent(EventRef event) {
  // Every window event goes to ProjectMacrosEvent, which acts only on activated and closed.
  if (event != nullptr && GetEventClass(event) == kEventClassWindow) ProjectMacrosEvent(GetEventKind(event));
  // Back in front: the document shown follows what another program did to its file.
  if (event != nullptr && GetEventClass(event) == kEventClassWindow &&
      (GetEventKind(event) == kEventWindowActivated || GetEventKind(event) == kEventWindowFocusAcquired))
    FollowFileOnDiskLater(window);
  // Always unhandled, so other handlers still see each event.
  return eventNotHandledErr;
}

// The framework hands the closed event to Closed, not to HandleEvent.
void TEditorWindow::Closed() { ProjectMacrosEvent(kEventWindowClosed); }

// Activation loads the project's macros into CodeSense; a close unloads them when no other window
// of the project is left.
void TEditorWindow::ProjectMacrosEvent(UInt32 kind) {
  FSRef macros{};
  // Nothing happens without a project and a macros file in its bundle.
  if (Project == nullptr || !ProjectMacrosFile(Project, macros)) return;
  TCodeSenseLibrary* library = AppResources != nullptr ? AppResources->CodeSense : nullptr;
  if (library == nullptr) return;
  if (kind == kEventWindowActivated) {
    // The library loaded under the name "project" is dropped before loading, so switching between
    // windows of two projects swaps one set for the other.
    if (!library->ContainsLibrary(macros)) {
      library->UnloadLibraryWithName("project");
      library->LoadLibrary(macros);
    }
  } else if (kind == kEventWindowClosed) {
    // The project's macros stay while another window of the project uses them.
    for (WindowRef w = GetFrontWindowOfClass(kDocumentWindowClass, false); w != nullptr;
         w = GetNextWindowOfClass(w, kDocumentWindowClass, false)) {
      // The closing window is skipped by reference and by object.
      if (w == window) continue;
      auto* other = dynamic_cast<TEditorWindow*>(GetWindowObject(w));
      if (other != nullptr && other != this && other->Project == Project) return;
    }
    // Reached only when no other editor window shares this project.
    library->UnloadLibrary(macros);
  }
}
