/*
 * Runs the application's windows built from nib files: creating, showing, closing, save prompts,
 * and storing each window's layout and document list in preferences. TWindow::Create makes the
 * window, records the object both in the window's reference constant and in a set of live objects,
 * and installs a handler. That handler routes close, closed and dispose events to
 * HandleCloseEvent, Closed and Release. A close goes from HandleCloseEvent to Closing, which asks
 * about modified documents: one directly, several through a review command sent to the
 * application. Otherwise it goes straight to Close, then Release, and last ReleaseWindow. Save
 * failures become user-readable sentences, and between BeginFileSaveReport and EndFileSaveReport
 * they are gathered into one dialog. The save-question, Save As and toolbar steps are function
 * pointers with default implementations.
 */
#include "TWindowUnit.h"

#include <unordered_set>
#include <vector>

#include "ApplicationFramework.h"
#include "Dialogs.h"
#include "HIView.h"
#include "PascalCarbonCommon.h"
#include "TApplicationUnit.h"
#include "TControlUnit.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TFileStampUnit.h"
#include "TTabsUnit.h"
#include "THIToolbarUnit.h"
#include "TNavDialogsUnit.h"
#include "TPreferencePaneUnit.h"
#include "TPreferencesUnit.h"

namespace {

// Live window objects, so that a reference constant is taken for a TWindow
// only when it is one.
std::unordered_set<TWindow*>& LiveWindows() {
  // Allocated once and never deleted, so the set stays usable while the program exits.
  static auto* windows = new std::unordered_set<TWindow*>;
  return *windows;
}

// Joined to a window's preference key: "Main" gives "TWindowLayout.Main".
const Str63 kWindowLayoutPrefix("TWindowLayout.");

// Any close request other than quit or a close event counts as a plain close.
UInt32 ActionOfEvent(EventRef event) {
  switch (CloseRequestOf(event)) {
    case kCloseRequestQuit: return kTWindowActionQuit;
    case kCloseRequestCloseEvent: return kTWindowActionCloseEvent;
    default: return kTWindowActionClose;
  }
}

}  // namespace

// A sentence a user can act on; never a bare error number.
Str255 SaveFailureReason(SInt32 status) {
  switch (status) {
    case dskFulErr:
      return "The disk is full.";
    case permErr:
    case afpAccessDenied:
      return "You do not have permission to write in this folder.";
    case wrPermErr:
    case fLckdErr:
      return "You do not have permission to change the file.";
    case wPrErr:
    case vLckdErr:
      return "The disk is read-only.";
    case fnfErr:
    case dirNFErr:
      return "The file or its folder could not be found.";
    case bdNamErr:
    case errFSNameTooLong:
      return "The name is too long or not allowed in this folder.";
    case notAFileErr:
      return "A folder has that name.";
    case memFullErr:
      return "There is not enough memory.";
    case kTECUnmappableElementErr:
      return "Some characters cannot be written in the document's text encoding.";
    default:
      return "The disk could not be written.";
  }
}

namespace {

// depth counts open Begin calls, names holds each failed file once in order, and status keeps the
// first failure's code, which explains the whole list.
struct PendingSaveReport {
  int depth = 0;
  std::vector<Str255> names;
  SInt32 status = noErr;
};
PendingSaveReport pendingReport;

void ShowFilesNotSaved(const std::vector<Str255>& names, SInt32 status) {
  Str255 list;
  for (size_t i = 0; i < names.size(); ++i) {
    // For three names A, B, C: i = 1 adds ", " and i = 2, the last, adds " and ", giving "A", "B"
    // and "C".
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += Str255("\"") + names[i] + "\"";
  }
  UserNotificationDialog(Str255(names.size() == 1 ? "The file " : "The files ") + list + " could not be saved. " +
                         SaveFailureReason(status));
}

}  // namespace

void ReportFileNotSaved(const Str255& fileName, SInt32 status) {
  // Success and a cancel by the user are never reported.
  if (status == noErr || status == userCanceledErr) return;
  if (pendingReport.depth == 0) {
    ShowFilesNotSaved({fileName}, status);
    return;
  }
  // A file that failed again in the same batch is listed once.
  for (const Str255& name : pendingReport.names)
    if (name == fileName) return;
  pendingReport.names.push_back(fileName);
  if (pendingReport.status == noErr) pendingReport.status = status;
}

void BeginFileSaveReport() { ++pendingReport.depth; }

void EndFileSaveReport() {
  // An End with no Begin is ignored, and only the outermost End shows the dialog: Begin, Begin,
  // End leaves depth 1 and shows nothing; the next End shows it.
  if (pendingReport.depth == 0 || --pendingReport.depth > 0) return;
  std::vector<Str255> names;
  // The pending state is emptied before the dialog, so the batch is shown once and the next batch
  // starts fresh.
  names.swap(pendingReport.names);
  const SInt32 status = pendingReport.status;
  pendingReport.status = noErr;
  if (!names.empty()) ShowFilesNotSaved(names, status);
}

SInt32 SaveDocumentReporting(TDocument* document) {
  // Another program's change to the file is not written over unasked.
  if (FSValidFSRef(document->file) && FileChangedSince(document->file, document->diskStamp)) {
    document->askedStamp = FileStampOf(document->file);
    switch (AskAboutChangedFile(document)) {
      case kChangedFileOverwrite:
        break;
      case kChangedFileReload:
        // Reload replaces the contents from disk and returns that status without saving.
        return Err = document->Open();
      case kChangedFileCancel:
        return Err = userCanceledErr;
    }
  }
  const SInt32 status = document->Save();
  Err = status;
  if (status != noErr) {
    // A failed save leaves the document marked modified, so its changes are not taken as saved.
    if (!document->modified) document->SetModifiedState(true);
    // The user chose not to save (asked why it could not be as it was): nothing to report.
    if (status == userCanceledErr) return status;
    UserNotificationDialog(Str255("The document \"") + document->name + "\" could not be saved. " +
                           SaveFailureReason(status));
  }
  return status;
}

namespace {

void NavAskSaveChanges(TWindow* window, TDocument* document, UInt32 action) {
  TNavAskSaveChanges(window->window, document, action);
}

void NavSaveDocumentAs(TWindow* window, TDocument* document) { TNavSaveDocumentAs(window->window, document); }

}  // namespace

// Defaults that use Navigation Services dialogs; assigning these variables replaces the steps for
// every window.
TWindowAskSaveChangesProc TWindowAskSaveChanges = NavAskSaveChanges;
TWindowSaveAsProc TWindowSaveDocumentAs = NavSaveDocumentAs;
namespace {

// The identifier is known from the start: items appended before the window
// exists derive theirs from it.
THIToolbar* MakeToolbar(const Str255& identifier, UInt32) {
  // The toolbar is only made here; BuildToolbar creates it once the window exists.
  auto* toolbar = new THIToolbar();
  toolbar->Identifier = identifier;
  return toolbar;
}
void BuildToolbar(THIToolbar* toolbar, WindowRef window, const Str255& identifier, UInt32 value) {
  toolbar->Create(window, identifier, value);
}
void ReleaseToolbar(THIToolbar* toolbar) { toolbar->Release(); }

}  // namespace

// CreateToolbar calls make, Create calls build and Release calls release; each is skipped when
// null.
TWindowToolbarProcs TWindowToolbar = {MakeToolbar, BuildToolbar, ReleaseToolbar};

// Runs once a save question has been answered. The document leaves the window's list first. If a
// pane owns it, only that pane closes. Otherwise the document is released, and for a plain close
// HandleCloseCommand runs again, to ask about the next modified document or close the window.
void TWindowReleaseDocument(TWindow* window, TDocument* document, UInt32 action) {
  WindowRef w = window->window;
  TView* owner = document->owner;
  RemoveDocumentFromList(document, w);
  if (owner != nullptr && owner != window) {
    owner->ReleaseViewObject();  // its pane closes
  } else {
    // Only the window shows it: it goes now, and the window closes unless
    // other documents still need an answer.
    document->Release();
    if (action == kTWindowActionClose) {
      window->HandleCloseCommand();
      return;
    }
  }
  // For a quit or a close event, the close event is sent again so the window's close goes on,
  // unless the window is already gone.
  if ((action == kTWindowActionQuit || action == kTWindowActionCloseEvent) && IsValidWindowPtr(w)) SendCloseEvent(w);
}

// ---------------------------------------------------------------------------

namespace {

// closedCalled makes Closed run once, whether the closed event or Close comes first. Dispose
// releases the object but stays unhandled so the system still disposes the window. Every other
// event goes to HandleEvent.
OSStatus HandleWindowEvents(EventHandlerCallRef, EventRef event, void* userData) {
  auto* object = static_cast<TWindow*>(userData);
  if (GetEventClass(event) == kEventClassWindow) {
    switch (GetEventKind(event)) {
      case kEventWindowClose:
        return object->HandleCloseEvent(event);
      case kEventWindowClosed:
        if (!object->closedCalled) {
          object->closedCalled = true;
          object->Closed();
        }
        return eventNotHandledErr;
      case kEventWindowDispose:
        object->Release();
        return eventNotHandledErr;
    }
  }
  return object->HandleEvent(event);
}

}  // namespace

void TWindow::Create(const Str63& name, IBNibRef inNib) {
  nib = inNib;
  Err = CreateWindowFromNib(nib, CFSTR(name), &window);
  if (window == nullptr) {
    SetClassString("TWindow");
    return;  // unusable: nothing to bind
  }
  // A window with a parent becomes a sheet, without a title bar.
  if (parent != nullptr) {
    Err = SetWindowClass(window, kSheetWindowClass);
    Err = ChangeWindowAttributes(window, kWindowNoTitleBarAttribute, 0);
  }
  Err = SetAutomaticControlDragTrackingEnabledForWindow(window, true);
  SetViewObject(reinterpret_cast<HIObjectRef>(window));
  SetClassString("TWindow");
  InstallCommandHandler(window);
  SetPriority(10);
  // The reference constant and the live set together let GetWindowObject map the WindowRef back to
  // this object.
  SetWRefCon(window, SRefCon(this));
  LiveWindows().insert(this);
  SetPortWindowPort(window);
  documents = new TDocumentList();
  documents->Create();
  // The document list is also stored as a window property, which Release removes.
  TWindowSetProperty(kTWindowDocumentListTag, documents, kObjectReferenceSize, window);
  // The toolbar is built only if CreateToolbar was called before Create.
  if (toolbar != nullptr && TWindowToolbar.build != nullptr)
    TWindowToolbar.build(toolbar, window, toolbarIdentifier, toolbarValue);
  static const EventTypeSpec kWindowEvents[] = {{kEventClassWindow, kEventWindowClose},
                                                {kEventClassWindow, kEventWindowClosed},
                                                {kEventClassWindow, kEventWindowDispose}};
  Err = InstallEventHandler(GetWindowEventTarget(window), HandleWindowEvents, 3, kWindowEvents, this, &windowHandler);
  Rect bounds{};
  Err = GetWindowBounds(window, kWindowStructureRgn, &bounds);
  // Only positive values override the nib's bounds, and width and height count from the possibly
  // new left and top: left 50 with width 400 gives right 450.
  if (left > 0) bounds.left = SInt16(left);
  if (top > 0) bounds.top = SInt16(top);
  if (width > 0) bounds.right = SInt16(bounds.left + SInt32(width));
  if (height > 0) bounds.bottom = SInt16(bounds.top + SInt32(height));
  Err = SetWindowBounds(window, kWindowStructureRgn, &bounds);
  // A stored layout is applied after the explicit location and size, so it wins over them.
  if (preferences != nullptr && !preferenceKey.empty()) RestoreLayout();
  if ((options & kTWindowOptionsAutoManagePreferences) && preferences != nullptr)
    TPreferencePaneApply(HIViewGetRoot(window), preferences);
  Err = SetWindowModified(window, false);
}

void TWindow::SetOptions(TWindowOptions inOptions) { options = inOptions; }
void TWindow::SetPriority(SInt16 inPriority) { priority = inPriority; }
void TWindow::SetParent(WindowRef inParent) { parent = inParent; }
void TWindow::SetPreferences(TPreferenceHandler* handler) { preferences = handler; }
void TWindow::SetPreferenceKey(const Str63& key) { preferenceKey = key; }
void TWindow::SetTransitionEffect(UInt32 effect) { transitionEffect = effect; }
void TWindow::SetLocation(SInt16 inLeft, SInt16 inTop) {
  left = inLeft;
  top = inTop;
}
void TWindow::SetSize(SInt16 inWidth, SInt16 inHeight) {
  width = inWidth;
  height = inHeight;
}

void TWindow::CreateToolbar(const Str255& identifier, UInt32 value) {
  // A window has at most one toolbar, and it must be made before Create for Create to build it.
  if (toolbar != nullptr || TWindowToolbar.make == nullptr) return;
  toolbarIdentifier = identifier;
  toolbarValue = value;
  toolbar = TWindowToolbar.make(identifier, value);
}

void TWindow::SelectViewObject() { SelectWindow(window); }

void TWindow::ReleaseViewObject() { Remove(); }

void TWindow::Remove() {
  SInt32 status = 0;
  Close(status);
}

namespace {

bool IsSheet(WindowRef window) {
  WindowClass windowClass = 0;
  return GetWindowClass(window, &windowClass) == noErr && windowClass == kSheetWindowClass;
}

TransitionWindowOptions TransitionOptions(WindowRef window) {
  TransitionWindowOptions transition{};
  transition.version = 0;
  // A sixth of a second.
  transition.duration = kEventDurationSecond / 6;
  transition.window = window;
  transition.userData = nullptr;
  return transition;
}

// Shows or hides the window: a sheet on its parent, any other with its
// transition effect when it has one.
void ShowOrHide(WindowRef window, WindowRef parent, WindowTransitionEffect effect, bool show) {
  if (IsSheet(window)) {
    Err = show ? ShowSheetWindow(window, parent) : HideSheetWindow(window);
  } else if (effect != 0) {
    TransitionWindowOptions transition = TransitionOptions(window);
    Err = TransitionWindowWithOptions(window, effect, show ? kWindowShowTransitionAction : kWindowHideTransitionAction,
                                      nullptr, false, &transition);
  } else if (show) {
    ShowWindow(window);
  } else {
    HideWindow(window);
  }
}

}  // namespace

void TWindow::Show() {
  ShowOrHide(window, parent, transitionEffect, true);
  Err = HIViewAdvanceFocus(HIViewGetRoot(window), 0);
}

void TWindow::Hide() { ShowOrHide(window, parent, transitionEffect, false); }

void TWindow::Close(SInt32& status) {
  status = noErr;
  WindowRef w = window;
  // Both are captured first, so the end of Close still acts on the quit and on the application
  // that was current when the close began.
  const Boolean quitting = ApplicationQuitting;
  TApplication* application = CurrentApplication;
  if (application != nullptr) application->WindowClosing(this);
  if (w != nullptr && IsWindowVisible(w)) {
    // While quitting, the window is hidden at once, without a sheet or transition.
    if (quitting)
      HideWindow(w);
    else
      Hide();
  }
  // The closed hook runs here: the handler that would hear the window's
  // closed event goes next.
  if (!closedCalled) {
    closedCalled = true;
    Closed();
  }
  if (windowHandler != nullptr) Err = RemoveEventHandler(windowHandler);
  windowHandler = nullptr;
  if ((options & kTWindowOptionsAutoManagePreferences) && preferences != nullptr && w != nullptr)
    TPreferencePaneRetrieve(HIViewGetRoot(w), preferences);
  // The snapshot taken when the user asked to close is stored if there is one; otherwise the list
  // as it is now is stored.
  if ((options & kTWindowOptionsSaveDocumentsPrivate) && preferences != nullptr) {
    if (documentSnapshot == nullptr && documents != nullptr) documentSnapshot = documents->CopyList();
    SaveDocumentList(documentSnapshot);
    if (documentSnapshot != nullptr) CFRelease(documentSnapshot);
    documentSnapshot = nullptr;
  }
  if (preferences != nullptr && !preferenceKey.empty() && w != nullptr) SaveLayout();
  // The object and everything bound to the window go first; the window
  // itself last, so nothing touches a released window.
  Release();
  if (w != nullptr) ReleaseWindow(w);
  if (application != nullptr && application == CurrentApplication) application->WindowClosed();
  // The quit is sent again so it goes on to the next window.
  if (quitting) SendHICommand(GetApplicationEventTarget(), kHICommandQuit);
}

// Returns noErr once save questions are under way, so HandleCloseEvent does not close now.
// eventNotHandledErr lets the close go ahead.
SInt32 TWindow::Closing(EventRef event) {
  SInt32 status = eventNotHandledErr;
  // The list as the user asked to close: the save questions may let go of
  // documents before the window goes.
  if ((((options & kTWindowOptionsSaveDocumentsPrivate) && preferences != nullptr) ||
       (options & kTWindowOptionsSaveDocumentsApplication)) &&
      documents != nullptr) {
    if (documentSnapshot != nullptr) CFRelease(documentSnapshot);
    documentSnapshot = documents->CopyList();
  }
  if (documents != nullptr && documents->ContainsDirtyDocuments()) {
    status = noErr;
    AskAboutDirtyDocuments(event);  // may close the window: nothing follows
  }
  return status;
}

// One modified document is asked about directly. Several go to the application as a review command
// carrying this window, the event and the array.
void TWindow::AskAboutDirtyDocuments(EventRef event) {
  CFArrayRef dirty = documents->GetDirtyDocuments();
  const CFIndex count = CFArrayGetCount(dirty);
  if (count == 1) {
    auto* document = static_cast<TDocument*>(const_cast<void*>(CFArrayGetValueAtIndex(dirty, 0)));
    CFRelease(dirty);
    TWindowAskSaveChanges(this, document, ActionOfEvent(event));
    return;
  }
  if (count == 0) {
    CFRelease(dirty);
    return;
  }
  EventRef review = CreateCommandEvent(kHICommandReviewDocuments);
  if (review == nullptr) {
    CFRelease(dirty);
    return;
  }
  TWindow* self = this;
  SetEventParameter(review, kEventParamReviewWindow, typeWindowRef, sizeof self, &self);
  if (event != nullptr) SetEventParameter(review, kEventParamReviewEvent, typeEventRef, sizeof event, &event);
  SetEventParameter(review, kEventParamReviewDocuments, typeCFTypeRef, sizeof dirty, &dirty);
  // The application takes the array over when it handles the command.
  const OSStatus status = SendEventToEventTarget(review, GetApplicationEventTarget());
  // If no handler took the command, the array is still this method's to release.
  if (status == eventNotHandledErr) CFRelease(dirty);
  ReleaseEvent(review);
}

void TWindow::SaveLayout() {
  WindowLayoutInfo info{};
  Rect bounds{};
  Err = GetWindowBounds(window, kWindowStructureRgn, &bounds);
  info.top = bounds.top;
  info.left = bounds.left;
  info.bottom = bounds.bottom;
  info.right = bounds.right;
  preferences->SetDataValue(kWindowLayoutPrefix + preferenceKey, &info, sizeof info);
}

// info starts zeroed, so if nothing is copied in, top stays 0 and the window keeps its bounds. A
// stored top of 0 or less is also ignored.
void TWindow::RestoreLayout() {
  WindowLayoutInfo info{};
  preferences->CopyDataValue(kWindowLayoutPrefix + preferenceKey, &info, sizeof info);
  if (info.top <= 0) return;
  const Rect bounds = {info.top, info.left, info.bottom, info.right};
  Err = SetWindowBounds(window, kWindowStructureRgn, &bounds);
}

// A key "Main" gives "Main.DocumentList".
Str255 TWindow::DocumentListKey() const { return preferenceKey + "." + "DocumentList"; }

void TWindow::AppendDocumentList(CFTypeRef value) {
  if (preferences != nullptr) preferences->SetArrayValue(DocumentListKey(), value);
}

Boolean TWindow::SaveDocumentList(CFArrayRef list) {
  if (preferences == nullptr) return false;
  // The old list is removed before each entry is appended, so the stored list matches the given
  // one, and a null or empty list leaves the key removed.
  preferences->RemoveValue(DocumentListKey());
  // No list (an empty window) stores nothing.
  const CFIndex count = list != nullptr ? CFArrayGetCount(list) : 0;
  for (CFIndex i = 0; i < count; ++i) AppendDocumentList(CFArrayGetValueAtIndex(list, i));
  return false;
}

void TWindow::RestoreDocumentList() {
  if (!(options & kTWindowOptionsSaveDocumentsPrivate) || preferences == nullptr) return;
  CFTypeRef list = preferences->GetTypeValue(DocumentListKey());
  if (list == nullptr) return;
  // Only an array is opened; any other stored value is ignored. It is released either way.
  if (CFGetTypeID(list) == CFArrayGetTypeID()) OpenDocumentList(static_cast<CFArrayRef>(list));
  CFRelease(list);
}

void TWindow::SetDocument(TDocument* document) { TWindowSetDocument(document, window); }

// The owner is set before the document joins the list, so list code sees it owned by this window.
void TWindow::AppendDocument(TDocument* document) {
  document->SetOwner(this);
  SetDocument(document);
  documents->Append(document);
}

void TWindow::AddEventType(UInt32 eventClass, UInt32 eventKind) {
  const EventTypeSpec type = {eventClass, eventKind};
  // Needs the handler installed by Create.
  Err = AddEventTypesToHandler(windowHandler, 1, &type);
}

void TWindow::SetProperty(OSType tag, const void* value, ByteCount size) {
  TWindowSetProperty(tag, value, size, window);
}

void TWindow::GetProperty(OSType tag, void*& value) { TWindowGetProperty(tag, value, window); }

// The base class sees the command first, then the window's own commands. Anything else goes to the
// document named in the event, or else to the active document, and only to one that has an owner.
void TWindow::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  TView::ProcessCommand(command, event, result);
  switch (command.commandID) {
    case kHICommandTWindowClose:
      result = HandleCloseCommand();
      return;
    case kHICommandTWindowSave:
      result = HandleSaveCommand();
      return;
    case kHICommandSaveAs:
      if (TDocument* active = documents != nullptr ? documents->GetActive() : nullptr) {
        TWindowSaveDocumentAs(this, active);
        result = noErr;
      }
      return;
    case kHICommandTWindowRevert:
      result = HandleRevertCommand();
      return;
    case kHICommandUpdateModifiedState:
      UpdateModifiedState();
      return;
    case kHICommandUpdateWindowToolbar:
      UpdateToolbarStatus();
      return;
  }
  TDocument* document = nullptr;
  // When the event names a document, the active one is never used, even if the named one has no
  // owner.
  if (event != nullptr && GetEventParameter(event, kEventParamDocument, typeVoidPtr, nullptr, sizeof document, nullptr,
                                            &document) == noErr) {
    if (document != nullptr && document->owner != nullptr) ProcessDocumentCommand(command, event, document, result);
    return;
  }
  TDocument* active = documents != nullptr ? documents->GetActive() : nullptr;
  if (active != nullptr && active->owner != nullptr) ProcessDocumentCommand(command, event, active, result);
}

void TWindow::UpdateModifiedState() {
  if (documents != nullptr && documents->GetCount() > 0) {
    // The window's mark (the "*" of its title, and Save) follows the
    // document in front; each tab marks its own document.
    TDocument* active = documents->GetActive();
    // With two documents, the active one saved and the other modified, the window is unmarked
    // while the other document's tab is marked.
    Err = SetWindowModified(window, active != nullptr && active->modified);
    documents->ApplyFunction(
        [](TDocument* document, void*) {
          if (auto* pane = dynamic_cast<TTabPane*>(document->owner)) pane->SetModifiedMark(document->modified);
        },
        nullptr);
  } else {
    // With no documents left, the title, modified mark and proxy icon are cleared.
    Err = SetWindowTitleWithCFString(window, CFSTR(""));
    Err = SetWindowModified(window, false);
    Err = RemoveWindowProxy(window);
  }
}

// In order: a modified active document is asked about; with several documents, only the active
// one's pane closes; any other modified document is asked about; otherwise the window closes.
SInt32 TWindow::HandleCloseCommand() {
  TDocument* active = documents != nullptr ? documents->GetActive() : nullptr;
  if (active != nullptr && active->modified) {
    TWindowAskSaveChanges(this, active, kTWindowActionClose);
    return noErr;
  }
  if (active != nullptr && documents->GetCount() > 1 && active->owner != nullptr && active->owner != this) {
    active->owner->ReleaseViewObject();  // only that document's pane closes
    return noErr;
  }
  // The whole window closes: no modified document may go unasked, whether
  // or not it is the active one.
  if (documents != nullptr && documents->ContainsDirtyDocuments()) {
    AskAboutDirtyDocuments(nullptr);
    return noErr;
  }
  // The last document closed (File > Close), not a close of the whole
  // window under way: the user let go of every document, so none is kept
  // for the next start.
  if (documentSnapshot == nullptr && documents != nullptr && documents->GetCount() <= 1)
    documentSnapshot = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
  Remove();
  return noErr;
}

SInt32 TWindow::SaveDocument(TDocument* document) { return SaveDocumentReporting(document); }

SInt32 TWindow::HandleSaveCommand() {
  TDocument* active = documents != nullptr ? documents->GetActive() : nullptr;
  if (active == nullptr) return noErr;
  // A document with a file is saved in place; one without goes to Save As.
  if (FSValidFSRef(active->file)) {
    active->saveOption = 0;
    SaveDocument(active);
    UpdateModifiedState();
  } else {
    TWindowSaveDocumentAs(this, active);
  }
  return noErr;
}

SInt32 TWindow::HandleRevertCommand() {
  TDocument* active = documents != nullptr ? documents->GetActive() : nullptr;
  // eventNotHandledErr when there is nothing to revert, so the command can pass on.
  if (active == nullptr || !FSValidFSRef(active->file)) return eventNotHandledErr;
  // Unsaved changes are not thrown away unasked.
  if (active->modified && !AskRevertChanges(active)) return noErr;
  const SInt32 status = active->Open();
  UpdateModifiedState();
  return status;
}

SInt32 TWindow::HandleCloseEvent(EventRef event) {
  SInt32 status = eventNotHandledErr;
  // Any modified document is asked about, active or not.
  if (documents != nullptr && documents->ContainsDirtyDocuments()) status = Closing(event);
  // Close runs only when no questions were started.
  if (status == eventNotHandledErr) Close(status);
  return status;
}

namespace {

// Controls of the window save their settings while its object can still be
// asked for its preferences, and no longer lead back to it: the views, and
// the controls' own disposal, outlive the object.
void LetGoOfControls(HIViewRef view, TWindow* window) {
  if (view == nullptr) return;
  // Only controls bound to this window are touched. Subviews are indexed from 1 and visited
  // recursively.
  if (TControl* control = GetControlObject(view); control != nullptr && control->window == window) {
    control->SavePreferences();
    control->window = nullptr;
  }
  const ItemCount count = HIViewCountSubviews(view);
  for (ItemCount i = 1; i <= count; ++i) {
    HIViewRef subview = nullptr;
    if (HIViewGetIndexedSubview(view, CFIndex(i), &subview) == noErr) LetGoOfControls(subview, window);
  }
}

}  // namespace

void TWindow::Release() {
  // The window may already be invalid when Release runs from its dispose event.
  if (window != nullptr && IsValidWindowPtr(window)) LetGoOfControls(HIViewGetRoot(window), this);
  TView::Release();
  if (windowHandler != nullptr) Err = RemoveEventHandler(windowHandler);
  windowHandler = nullptr;
  if (preferences != nullptr) preferences->Synchronize();
  if (toolbar != nullptr && TWindowToolbar.release != nullptr) TWindowToolbar.release(toolbar);
  toolbar = nullptr;
  if (window != nullptr && documents != nullptr) TWindowRemoveProperty(kTWindowDocumentListTag, window);
  if (documents != nullptr) documents->Release();
  documents = nullptr;
  if (documentSnapshot != nullptr) CFRelease(documentSnapshot);
  documentSnapshot = nullptr;
  // The reference constant is cleared only if it still names this object.
  if (window != nullptr && GetWRefCon(window) == SRefCon(this)) SetWRefCon(window, 0);
  LiveWindows().erase(this);
  // The object is freed last, after every field has been let go.
  Free();
}

// ---------------------------------------------------------------------------

TWindow* GetWindowObject(WindowRef window) {
  TObject* object = TWindowGetObject(window);
  auto* candidate = reinterpret_cast<TWindow*>(object);
  // A reference constant counts only while it names a live TWindow, so another window's value or a
  // released object gives null.
  return object != nullptr && LiveWindows().count(candidate) ? candidate : nullptr;
}

void CloseApplicationWindow(WindowRef window) {
  // A window without a live object is released directly.
  if (TWindow* object = GetWindowObject(window))
    object->Remove();
  else
    ReleaseWindow(window);
}

void ApplyFunctionToAllWindows(TWindowApplierFunction function, void* userData) {
  if (function == nullptr) return;
  // Taken first: an applier may close windows on the way.
  std::vector<TWindow*> objects;
  // Only visible windows are collected. The live-set check below skips objects that an earlier
  // call has already released.
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w))
    if (IsWindowVisible(w))
      if (TWindow* object = GetWindowObject(w)) objects.push_back(object);
  for (TWindow* object : objects)
    if (LiveWindows().count(object)) function(object, userData);
}
