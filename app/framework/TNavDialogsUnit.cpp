/*
 * Runs one Navigation Services dialog per TNavDialogs object and acts on the user's answer. A
 * caller sets the parent and action, then calls one of the *Dialog methods. Each one goes through
 * Prepare, which fills the default options, the preference key, the title and, for saves, the
 * document's name. It then goes through Run, which drops the option strings, points the dialog at
 * defaultLocation when asked, and starts it. NavEventHandler is the dialog's callback and receives
 * the object as its data: it fits a nib's custom area into the dialog, sends user actions to
 * HandleUserAction, and on terminate disposes the dialog and releases the object. HandleUserAction
 * opens, saves or discards documents, lets an interrupted close continue through ReleaseOwner, and
 * either resumes or cancels an application quit.
 */
#include "TNavDialogsUnit.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "AppleEvents.h"
#include "ApplicationFramework.h"
#include "CFString.h"
#include "HIView.h"
#include "PascalCarbonCommon.h"
#include "TDocumentListUnit.h"
#include "TDocumentUnit.h"
#include "TViewUnit.h"
#include "TWindowUnit.h"

namespace {

// The name as typed, in UTF-8: every script and length reaches the file.
std::string CFStringToUTF8(CFStringRef text) {
  // A null string gives an empty name rather than reaching CFStringGetLength.
  if (text == nullptr) return std::string();
  const CFIndex length = CFStringGetLength(text);
  CFIndex used = 0;
  // This first pass has no buffer and only measures: used receives the UTF-8 byte count, so the
  // second pass writes into a string of exactly that size.
  CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used);
  std::string bytes(size_t(used), '\0');
  CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                   reinterpret_cast<UInt8*>(bytes.data()), used, &used);
  return bytes;
}

constexpr NavDialogOptionFlags kTNavOptionFlags = 0x11F4;
constexpr OSType kUnknownType = 0x3F3F3F3F;  // four question marks

// Returns an empty string when the reference cannot be turned into a path within 4096 bytes;
// SaveDocumentAs treats an empty path as dirNFErr.
std::string PathOf(const FSRef& ref) {
  UInt8 path[4096];
  if (FSRefMakePath(&ref, path, sizeof path) != noErr) return {};
  return reinterpret_cast<const char*>(path);
}

std::string UTF8(CFStringRef text) {
  if (text == nullptr) return {};
  const CFIndex length = CFStringGetLength(text);
  // Reserves four bytes per UTF-16 unit plus one, then trims to the bytes actually written; for
  // example, an ASCII name of 3 characters reserves 13 bytes and ends at 3.
  std::string out(size_t(length) * 4 + 1, '\0');
  CFIndex used = 0;
  CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                   reinterpret_cast<UInt8*>(out.data()), CFIndex(out.size()), &used);
  out.resize(size_t(used));
  return out;
}

// Maps the errno of the exclusive create in SaveDocumentAs to a File Manager status that is
// reported to the user; for example, EDQUOT gives dskFulErr, EROFS gives wPrErr, and any unlisted
// errno gives ioErr.
OSStatus StatusOfErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return dskFulErr;
    case EACCES:
    case EPERM:
      return permErr;
    case EROFS:
      return wPrErr;
    case ENOENT:
    case ENOTDIR:
      return dirNFErr;
  }
  return ioErr;
}

// Each 'fsrf' item of the reply's selection that can be read, in order.
template <typename Each>
void ForEachSelected(NavReplyRecord& reply, Each each) {
  long count = 0;
  // A selection that cannot be counted produces no calls at all; Apple event list indices start at
  // 1, so the loop runs from 1 through count.
  if (AECountItems(&reply.selection, &count) != noErr) return;
  for (long i = 1; i <= count; ++i) {
    FSRef ref{};
    AEKeyword keyword = 0;
    DescType type = 0;
    Size size = 0;
    // Items that cannot be read as an FSRef are skipped without notice, so each may be called
    // fewer times than count.
    if (AEGetNthPtr(&reply.selection, i, typeFSRef, &keyword, &type, &ref, sizeof ref, &size) == noErr) each(ref);
  }
}

}  // namespace

// customWindow and dialog are not copied and start out null, so the copy creates and disposes only
// its own.
TNavDialogs::TNavDialogs(const TNavDialogs& other)
    : TCloneable<TNavDialogs>(other),
      options(other.options),
      eventProc(other.eventProc),
      parent(other.parent),
      document(other.document),
      documents(other.documents),
      action(other.action),
      defaultLocation(other.defaultLocation),
      customNib(other.customNib),
      customWindowName(other.customWindowName) {
  // Retained because the Release of each object releases documents once.
  if (documents != nullptr) CFRetain(documents);
  // The options' strings belong to the dialog that was made from them.
  options.windowTitle = nullptr;
  options.saveFileName = nullptr;
  options.clientName = nullptr;
}

void TNavDialogs::SetParent(WindowRef window) { parent = window; }
void TNavDialogs::SetAction(UInt32 inAction) { action = inAction; }
void TNavDialogs::SetDefaultLocation(const FSRef& location) { defaultLocation = location; }

void TNavDialogs::SetActionWithEvent(EventRef event) {
  action = CloseRequestAction(event, kTNavActionQuit, kTNavActionCloseEvent, kTNavActionClose);
}

void TNavDialogs::GetDefaultDialogCreationOptions() {
  // The UPP is made once per object, so later dialogs of the same object reuse it until Release
  // disposes of it.
  if (eventProc == nullptr) eventProc = NewNavEventUPP(NavEventHandler);
  Err = NavGetDefaultDialogCreationOptions(&options);
  if (parent != nullptr) options.parentWindow = parent;
  // With a parent, whether set here or already in the defaults, the dialog is window-modal;
  // otherwise it blocks the whole application.
  options.modality = options.parentWindow != nullptr ? kWindowModalityWindowModal : kWindowModalityAppModal;
  options.optionFlags = kTNavOptionFlags;
}

void TNavDialogs::Prepare(UInt32 preferenceKey, const char* title) {
  GetDefaultDialogCreationOptions();
  options.preferenceKey = preferenceKey;
  // The object owns the title from here until Run or Release releases it.
  options.windowTitle = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
}

void TNavDialogs::PrepareSave(UInt32 preferenceKey, const char* title, TDocument* inDocument) {
  Prepare(preferenceKey, title);
  document = inDocument;
  // The suggested file name is a copy of the document's current name; without a document,
  // saveFileName keeps its default.
  if (document != nullptr) options.saveFileName = CFStringCreateCopy(nullptr, CFSTR(document->name));
}

void TNavDialogs::Run(OSStatus created, Boolean setLocation) {
  Err = created;
  // The dialog keeps its own copies of the strings.
  for (CFStringRef* s : {&options.windowTitle, &options.saveFileName}) {
    if (*s != nullptr) CFRelease(*s);
    *s = nullptr;
  }
  // Callers such as TNavAskSaveChanges do not touch the object after calling a *Dialog method, and
  // this early Release depends on that.
  if (created != noErr || dialog == nullptr) {
    dialog = nullptr;
    Release();  // nothing will call back: the object ends here
    return;
  }
  // Only a valid FSRef moves the dialog; for example, Save As on an untitled document passes false
  // and keeps the dialog's own starting folder.
  if (setLocation && FSValidFSRef(defaultLocation)) {
    AEDesc location{};
    if (AECreateDesc(typeFSRef, &defaultLocation, sizeof defaultLocation, &location) == noErr) {
      NavCustomControl(dialog, kNavCtlSetLocation, &location);
      AEDisposeDesc(&location);
    }
  }
  // Results arrive later through NavEventHandler, not through this status.
  Err = NavDialogRun(dialog);
}

void TNavDialogs::OpenDialog() {
  // Each kind of dialog passes its own preference key, so Navigation Services keeps their settings
  // apart.
  Prepare(3, "Open");
  Run(NavCreateGetFileDialog(&options, nullptr, eventProc, nullptr, nullptr, this, &dialog), true);
}

void TNavDialogs::SaveDialog(TDocument* inDocument) {
  PrepareSave(5, "Save", inDocument);
  // The save-changes question has no location to show, so setLocation is false.
  Run(NavCreateAskSaveChangesDialog(&options, kNavSaveChangesClosingDocument, eventProc, this, &dialog), false);
}

void TNavDialogs::SaveAsDialog(TDocument* inDocument) {
  PrepareSave(4, "Save As", inDocument);
  // A document with a file is saved as another beside it by default.
  const Boolean beside = document != nullptr && FSValidFSRef(document->file);
  // For example, a document at /tmp/notes.txt opens the sheet in /tmp.
  if (beside) defaultLocation = FSGetParent(document->file);
  Run(NavCreatePutFileDialog(&options, kUnknownType, kUnknownType, eventProc, this, &dialog), beside);
}

void TNavDialogs::NewFileDialog() {
  Prepare(10, "New File");
  Run(NavCreatePutFileDialog(&options, kUnknownType, kUnknownType, eventProc, this, &dialog), true);
}

void TNavDialogs::ChooseFolderDialog() {
  Prepare(2, "Choose Folder");
  Run(NavCreateChooseFolderDialog(&options, eventProc, nullptr, this, &dialog), true);
}

void TNavDialogs::HandleSingleResult(const FSRef& file) { SendOpenDocumentCommand(file, true); }

// With a live TWindow for the parent, the window takes the document off itself and the method
// returns. Otherwise the document is removed from the parent's list and its view is released here,
// and a quit or close-event action then re-sends the window's close.
void TNavDialogs::ReleaseOwner() {
  TWindow* window = parent != nullptr ? GetWindowObject(parent) : nullptr;
  if (document != nullptr && document->owner != nullptr) {
    if (window != nullptr) {
      // Removes it from the window, lets its pane (or the window) go and
      // carries the interrupted close on.
      TWindowReleaseDocument(window, document, action);
      document = nullptr;
      return;
    }
    // The document is removed from the list before its view goes, so the parent's list does not
    // name a released document.
    if (parent != nullptr) RemoveDocumentFromList(document, parent);
    document->owner->ReleaseViewObject();
    document = nullptr;
  }
  // A plain kTNavActionClose is not re-sent. IsValidWindowPtr covers a parent that was closed
  // while the sheet was open.
  if ((action == kTNavActionQuit || action == kTNavActionCloseEvent) && parent != nullptr &&
      IsValidWindowPtr(parent))
    SendCloseEvent(parent);
}

// Releases everything the object acquired and then ends the object itself through Free; nothing
// may touch the object afterwards.
void TNavDialogs::Release() {
  if (eventProc != nullptr) DisposeNavEventUPP(eventProc);
  eventProc = nullptr;
  if (customWindow != nullptr) ReleaseWindow(customWindow);
  customWindow = nullptr;
  if (documents != nullptr) CFRelease(documents);
  documents = nullptr;
  for (CFStringRef* s : {&options.windowTitle, &options.saveFileName}) {
    if (*s != nullptr) CFRelease(*s);
    *s = nullptr;
  }
  Free();
}

// Checks the target, makes the file if it is absent, stamps its type and creator, then lets the
// document write itself. Any failure restores the document's file, marks it modified and tells the
// user.
SInt32 TNavDialogs::SaveDocumentAs(const FSRef& folder, CFStringRef name) {
  // Without a document it returns paramErr and the user is not told.
  if (document == nullptr) return paramErr;
  const std::string folderPath = PathOf(folder);
  const std::string leaf = UTF8(name);
  OSStatus status = noErr;
  if (folderPath.empty()) status = dirNFErr;
  else if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('/') != std::string::npos) status = bdNamErr;
  const std::string target = folderPath + "/" + leaf;
  // Kept so the document's file can be restored if the save fails.
  const FSRef previous = document->file;
  // The document is written over the target at once, as every save is: a
  // file that is replaced keeps its mode and stays whole until the new text
  // is, and a link is written through. A new file is made first (0666 less
  // the umask) and taken away again when the save fails.
  std::string created;
  FSRef ref{};
  if (status == noErr) {
    status = FSPathMakeRef(reinterpret_cast<const UInt8*>(target.c_str()), &ref, nullptr);
    // Only a missing file is created; any other FSPathMakeRef error becomes the status. Because of
    // O_EXCL, a name that appears between the two calls fails with EEXIST, which maps to ioErr.
    if (status == fnfErr) {
      const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        status = StatusOfErrno(errno);
      } else {
        close(fd);
        // Recorded so that only a file made by this call is removed on failure; a file that
        // existed before is never deleted here.
        created = target;
        status = FSPathMakeRef(reinterpret_cast<const UInt8*>(target.c_str()), &ref, nullptr);
      }
    }
  }
  if (status == noErr) {
    FSCatalogInfo info{};
    // The status of FSSetCatalogInfo is ignored, so the save goes on even when the Finder info
    // cannot be set.
    auto* finder = reinterpret_cast<FileInfo*>(info.finderInfo);
    finder->fileType = document->fileType;
    finder->fileCreator = ApplicationSignature;
    FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info);
    // The new file is set before Save so that Save sees it; saveOption passes on the action that
    // was interrupted.
    document->file = ref;
    document->saveOption = action;
    status = document->Save();
  }
  if (status != noErr && !created.empty()) std::remove(created.c_str());
  if (status != noErr) {
    document->file = previous;
    // The document still counts as unsaved, so a later close will ask about it again.
    if (!document->modified) document->SetModifiedState(true);
    Err = status;
    UserNotificationDialog(Str255("The document \"") + document->name + "\" could not be saved. " +
                           SaveFailureReason(status));
    return status;
  }
  return noErr;
}

// stopQuit ends a pending application quit. chained marks a follow-up sheet that carries the quit
// on itself, so this object must not resume it.
void TNavDialogs::HandleUserAction(NavDialogRef inDialog) {
  const NavUserAction userAction = NavDialogGetUserAction(inDialog);
  // Cancel always stops a pending quit; a failed save sets stopQuit as well below.
  Boolean stopQuit = userAction == kNavUserActionCancel;
  Boolean chained = false;
  switch (userAction) {
    case kNavUserActionOpen:
    case kNavUserActionChoose: {
      NavReplyRecord reply{};
      if (NavDialogGetReply(inDialog, &reply) != noErr) break;
      // In selection order, Open passes each file to HandleSingleResult and Choose passes each
      // folder to HandleChooseResult.
      ForEachSelected(reply, [&](const FSRef& ref) {
        if (userAction == kNavUserActionOpen)
          HandleSingleResult(ref);
        else
          HandleChooseResult(ref);
      });
      NavDisposeReply(&reply);
      break;
    }
    case kNavUserActionSaveAs: {
      NavReplyRecord reply{};
      if (NavDialogGetReply(inDialog, &reply) != noErr) break;
      if (reply.validRecord) {
        FSRef folder{};
        // Only the first readable item is kept as the target folder.
        ForEachSelected(reply, [&](const FSRef& ref) {
          if (!FSValidFSRef(folder)) folder = ref;
        });
        SInt32 status = noErr;
        if (document != nullptr) {
          status = SaveDocumentAs(folder, reply.saveFileName);
          if (status == noErr) {
            // The rename and the ReleaseOwner below run only after the save succeeded.
            document->SavedAs();
            // Named as the file now is, whatever its length or script.
            document->name = FSGetDisplayName(document->file);
            // The close that asked goes on now that the document is saved.
            if (action == kTNavActionClose || action == kTNavActionCloseEvent) ReleaseOwner();
          } else {
            // The failed save stops any quit; SaveDocumentAs has already told the user why.
            stopQuit = true;
          }
        }
        // Runs without a document too (New File); with a document it runs only after a successful
        // save.
        if (status == noErr) HandleNewFile(folder, CFStringToUTF8(reply.saveFileName));
        // Runs for every valid reply, even after a failed save.
        Err = NavCompleteSave(&reply, kNavTranslateInPlace);
      }
      NavDisposeReply(&reply);
      break;
    }
    case kNavUserActionSaveChanges:
      if (document == nullptr) break;
      if (FSValidFSRef(document->file)) {
        document->saveOption = action;
        // A titled document is saved in place: success lets the close continue, and failure keeps
        // the document.
        if (SaveDocumentReporting(document) == noErr)
          ReleaseOwner();
        else
          stopQuit = true;  // the document stays, unsaved: nothing goes on
      } else if (auto* copy = static_cast<TNavDialogs*>(Clone())) {
        // Untitled: a Save As sheet follows this one, on a copy, since this
        // object ends with its sheet. The copy carries a quit on.
        chained = true;
        // If Clone returns null, no sheet follows, chained stays false, and a pending quit resumes
        // below.
        copy->SaveAsDialog(document);
      }
      break;
    case kNavUserActionDontSaveChanges:
      // Don't Save drops the document unsaved and lets the close go on.
      ReleaseOwner();
      break;
    case kNavUserActionDiscardDocuments: {
      // Only untitled documents that still have an owner view are released here; titled documents
      // and those without an owner are skipped.
      const CFIndex count = documents != nullptr ? CFArrayGetCount(documents) : 0;
      for (CFIndex i = 0; i < count; ++i) {
        auto* each = static_cast<TDocument*>(const_cast<void*>(CFArrayGetValueAtIndex(documents, i)));
        if (each == nullptr || FSValidFSRef(each->file) || each->owner == nullptr) continue;
        TView* owner = each->owner;
        // The owner is cleared before its view is released, so the document does not point at a
        // view that is being freed.
        each->SetOwner(nullptr);
        owner->ReleaseViewObject();
      }
      break;
    }
  }
  // Either the quit is stopped and the parent window's noted document list is dropped, or, while
  // quitting and with no chained sheet, kHICommandQuit is sent again to resume the quit.
  if (stopQuit) {
    // Clearing the flag cancels the quit under way.
    ApplicationQuitting = false;
    // The window stays: the list it noted for its close is not the one it
    // will close with.
    if (TWindow* window = parent != nullptr && IsValidWindowPtr(parent) ? GetWindowObject(parent) : nullptr;
        window != nullptr && window->documentSnapshot != nullptr) {
      CFRelease(window->documentSnapshot);
      window->documentSnapshot = nullptr;
    }
  } else if (ApplicationQuitting && !chained)
    SendHICommand(GetApplicationEventTarget(), kHICommandQuit);
}

// Dispatches callbacks to the object that was passed as callback data when the dialog was created.
void TNavDialogs::NavEventHandler(NavEventCallbackMessage message, NavCBRecPtr record, void* data) {
  auto* self = static_cast<TNavDialogs*>(data);
  if (self == nullptr || record == nullptr) return;
  switch (message) {
    case kNavCBCustomize: {
      // A custom area is added only when a subclass has set both a nib and a window name.
      if (self->customWindowName.empty() || self->customNib == nullptr) break;
      // The nib window is made once and reused if this message comes again.
      if (self->customWindow == nullptr)
        Err = CreateWindowFromNib(self->customNib, CFSTR(self->customWindowName), &self->customWindow);
      HIViewRef area = self->customWindow != nullptr
                           ? HIViewFind(kTNavCustomAreaID, kTNavCustomAreaSignature, self->customWindow)
                           : nullptr;
      if (area == nullptr) break;
      HIRect bounds{};
      HIViewGetBounds(area, &bounds);
      Rect& custom = record->customRect;
      // The custom rect only grows to fit the area and never shrinks; for example, a rect 0 wide
      // with an area 300 wide gets right = left + 300.
      if (custom.right - custom.left < SInt16(bounds.size.width)) custom.right = SInt16(custom.left + bounds.size.width);
      if (custom.bottom - custom.top < SInt16(bounds.size.height))
        custom.bottom = SInt16(custom.top + bounds.size.height);
      break;
    }
    case kNavCBStart:
      if (self->customWindow != nullptr) {
        if (HIViewRef area = HIViewFind(kTNavCustomAreaID, kTNavCustomAreaSignature, self->customWindow)) {
          HIViewAddSubview(HIViewGetRoot(self->customWindow), area);
          Err = NavCustomControl(record->context, kNavCtlAddControl, area);
        }
        // The nib window is released once the area has been handed to the dialog, so Release finds
        // nothing left to release for it.
        ReleaseWindow(self->customWindow);
        self->customWindow = nullptr;
      }
      break;
    case kNavCBTerminate:
      // Terminate is the last message: the dialog is disposed and the object frees itself, so self
      // must not be used afterwards.
      NavDialogDispose(record->context);
      self->dialog = nullptr;
      self->Release();
      break;
    case kNavCBUserAction:
      self->HandleUserAction(record->context);
      break;
  }
}

// The object owns itself from here on: it ends in Release, at once if the dialog cannot be
// created, or otherwise on terminate.
void TNavAskSaveChanges(WindowRef window, TDocument* document, UInt32 action) {
  auto* dialogs = new TNavDialogs();
  dialogs->SetParent(window);
  dialogs->SetAction(action);
  dialogs->SaveDialog(document);
}

// No action is set, so this save carries on no close or quit.
void TNavSaveDocumentAs(WindowRef window, TDocument* document) {
  auto* dialogs = new TNavDialogs();
  dialogs->SetParent(window);
  dialogs->SaveAsDialog(document);
}
