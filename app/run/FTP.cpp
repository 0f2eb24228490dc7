/*
 * Ties an FTP pane, its browser and per-file documents together. The pane builds a browser and
 * toolbar from the nib, and Connect rebuilds the browser's connection from the server record the
 * settings hold before listing the root. Opening a file creates a TFTPDocument that registers a
 * download transfer and streams the file into a private local folder; the finished notification
 * then loads that copy and hands it to the browser. Saving writes the local copy first, then
 * uploads it to the file's remote folder. All stream events reach the document through
 * DocumentNotificationCallback, and an upload outliving its document reports through
 * OrphanUploadCallback.
 */
#include "FTP.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ApplicationFramework.h"
#include "CFURL.h"
#include "Folders.h"
#include "PascalCarbonCommon.h"
#include "TFTPInfoUnit.h"
#include "WASTE.h"
#include "brackenrow/Brackenrow.h"
#include "plinthora/Plinthora.h"

// User-facing messages: the lost-server text when the settings have no record for the pane's
// server, the busy text when Save finds a stream open, the missing text when Load finds no
// downloaded file, and the unchanged-server sentence appended to upload failures.
const char kFTPLostServerMessage[] = "Lost Server Info";
const char kFTPBusyDocumentMessage[] = "There is already a network operation in progress for this file.";
const char kFTPMissingDownloadMessage[] = "The downloaded file could not found in the temporary folder";
const char kFTPServerCopyKept[] = "The file on the server is unchanged.";

namespace {

constexpr OSType kFTPApplicationCreator = 'QVRL';
const char kFTPDownloadAbortMessage[] =
    "There was an error downloading the requested file which caused the process to abort";

// Str255 holds at most 255 bytes, so longer text is cut to its first 255 bytes; a 300-byte URL
// keeps bytes 0 to 254.
Str255 Cut(const std::string& s) { return Str255::FromBytes(s.data(), std::min<size_t>(s.size(), 255)); }

IconRef AppIcon(OSType type) {
  // The status of GetIconRef is not checked; the icon starts null and is returned as the call
  // leaves it.
  IconRef icon = nullptr;
  GetIconRef(kOnSystemDisk, kFTPApplicationCreator, type, &icon);
  return icon;
}

void SelectPathMenu(MenuRef menu, SInt16 item, void* context) {
  // Serves both the toolbar menu callback and kHICommandFocusBrowser. Menus other than the
  // browser's path menu are ignored.
  auto* pane = static_cast<TFTPPane*>(context);
  if (pane == nullptr || pane->fBrowser == nullptr || menu != pane->fBrowser->fPathMenu) return;
  // Menu items count from 1 and the path list from 0, so item 3 reads fPathMenuPaths[2]; item 0 or
  // one past the list end returns without effect.
  if (item < 1 || size_t(item) > pane->fBrowser->fPathMenuPaths.size()) return;
  const std::string path = pane->fBrowser->fPathMenuPaths[size_t(item) - 1];
  // The focus path is set before the listing for that path is requested.
  pane->fBrowser->SetFocusPath(Cut(path));
  pane->fBrowser->DownloadPath(Cut(path));
}

// The remote folder of a file URL: everything up to its last "/".
Str255 FolderOfURL(const Str255& url) {
  std::string s = url.str();
  size_t slash = s.rfind('/');
  return Cut(slash == std::string::npos ? s : s.substr(0, slash + 1));
}

// Documents and stream callbacks keep a plain browser pointer, so each use goes through this
// liveness check.
bool BrowserAlive(TFTPBrowser* browser) { return browser != nullptr && TBrowser::IsLive(browser); }

}  // namespace

// --- The pane ---------------------------------------------------------------------------------------

void TFTPPane::Create(const Str63& name, IBNibRef nib) {
  // With no pane view from the nib no browser is made, and CreateFTPPane then releases the pane.
  // fPathComponents is nulled early so Release never sees an unset value.
  TFTPPaneAbstract::Create(name, nib);
  SetClassString("TFTPPane");
  fPathComponents = nullptr;
  if (paneView == nullptr) return;
  fBrowser = new TFTPBrowser();
  fBrowser->fPreferences = preferences;
  fBrowser->fPane = this;
  fToolbar = HIViewFind(kFTPPaneToolbarID, kFTPPaneToolbarSignature, nibWindow);
  fBrowser->fToolbar = fToolbar;
  if (fToolbar != nullptr) {
    ToolbarSetOptions(fToolbar, ToolbarOption(kToolbarOptionHideSeparators) |
                                    ToolbarOption(kToolbarOptionDontReleaseResources));
    ToolbarCallbacks callbacks{};
    callbacks.SELECTMENU = SelectPathMenu;
    // The pane is the callback context that SelectPathMenu casts back.
    ToolbarSetCallbacks(fToolbar, callbacks, this);
  }
  // The browser is created last, once its preferences, pane and toolbar are set.
  fBrowser->Create(HIViewFind(kFTPPaneBrowserID, kFTPPaneBrowserSignature, nibWindow));
}

void TFTPPane::Release() {
  if (fPathComponents != nullptr) CFRelease(fPathComponents);
  fPathComponents = nullptr;
  // A browser already torn down elsewhere is only dropped, not released twice.
  if (fBrowser != nullptr && TBrowser::IsLive(fBrowser)) fBrowser->Release();
  fBrowser = nullptr;
  TFTPPaneAbstract::Release();
}

MenuRef TFTPPane::CreateActionMenu() {
  MenuRef menu = nullptr;
  // The creation status is stored in Err; the menu is returned as the call leaves it.
  Err = CreateMenuFromNib(ApplicationNib, CFSTR(kFTPActionsMenuResource), &menu);
  return menu;
}

void TFTPPane::ModeChanged() {
  if (WindowRef window = GetWindow()) SendHICommand(GetWindowEventTarget(window), kFTPCommandUpdateDisplay);
}

// The toolbar is rebuilt from empty on every call, and fPathItem is zeroed until a path item
// exists again.
void TFTPPane::UpdateToolbar(SInt16 state) {
  if (fToolbar == nullptr || fBrowser == nullptr) return;
  ToolbarRemoveAll(fToolbar);
  fBrowser->fPathItem = 0;
  // State 2, which Connect passes before it connects, shows only a Connect button; any other state
  // shows the path pop-up and the back button.
  if (state == 2) {
    fBrowser->fStatusItem = ToolbarAddButton(fToolbar, "Connect", AppIcon('Conn'), kMenuIconRefType, nullptr,
                                             kFTPCommandConnect, kToolbarItemDefaultOptions, this);
  } else {
    fBrowser->fStatusItem = 0;
    // Without a path menu the focus path is reapplied; with one, the focus item is kept and the
    // path left empty.
    if (fBrowser->fPathMenu == nullptr) fBrowser->SetFocus(fBrowser->fFocusItem, fBrowser->fFocusPath);
    else fBrowser->SetFocus(fBrowser->fFocusItem, Str255());
    fBrowser->fPathItem = ToolbarAddButton(fToolbar, "/", nullptr, 0, fBrowser->fPathMenu, 0,
                                           ToolbarOption(kToolbarItemAnchoredLeft) |
                                               ToolbarOption(kToolbarItemMenuDropDown),
                                           this);
    // The path pop-up names the folder shown.
    std::string path = GetURLPath(fBrowser->fConnection.URL, false).str();
    // For "/pub/docs/" the trailing slash is dropped and the label becomes "docs"; for "/" the
    // label stays "/". A path with no slash has rfind give npos, and npos + 1 wraps to 0, so the
    // whole path is used.
    if (path.size() > 1) {
      if (path.back() == '/') path.pop_back();
      ToolbarSetItemText(fToolbar, fBrowser->fPathItem, Cut(path.substr(path.rfind('/') + 1)));
    }
    ToolbarAddButton(fToolbar, "", AppIcon('bktb'), kMenuIconRefType, nullptr, kHICommandFocusBrowserGoBack,
                     ToolbarOption(kToolbarItemAnchoredRight), this);
  }
  HIViewSetNeedsDisplay(fToolbar, true);
}

void TFTPPane::DisplayError(const Str255& message) {
  // The error button is added to whatever the toolbar already holds.
  if (fToolbar == nullptr) return;
  ToolbarAddButton(fToolbar, message, AppIcon('ERRr'), kMenuIconRefType, nullptr, 0,
                   ToolbarOption(kToolbarItemAnchoredRight), this);
  HIViewSetNeedsDisplay(fToolbar, true);
}

// The login comes from the server's record as the settings hold it; the
// user and password given are those of the caller's copy of it.
void TFTPPane::Connect(const Str255& url, const Str255& /*user*/, const Str255& /*password*/) {
  if (fBrowser == nullptr) return;
  // The address only: it carries no credentials.
  std::printf("%s\n", url.str().c_str());
  std::fflush(stdout);
  // Listings and transfers of the previous connection go first, and the toolbar shows the Connect
  // state until the server record is found.
  fBrowser->Clear();
  fBrowser->RemoveAllTransfers();
  UpdateToolbar(2);
  ExplodeURL(url, fPathComponents);
  if (fPathComponents != nullptr) {
    // The components are copied with "/" put in front as the first element, and the old array is
    // released.
    CFMutableArrayRef components = CFArrayCreateMutableCopy(nullptr, 0, fPathComponents);
    CFArrayInsertValueAtIndex(components, 0, CFSTR("/"));
    CFRelease(fPathComponents);
    fPathComponents = components;
  }
  // The name is copied out because GetFTPServer overwrites fServer.
  const Str63 name = fServer.Name;
  if (GetFTPServer(name, fServer)) {
    // The server as the settings hold it now: a password or address changed
    // in Preferences counts from this connection on.
    FTPConnection connection{};
    const std::string root = GetFTPServerURL(fServer, "");
    // A folder of the server's root folder is kept; anything else starts at that root.
    connection.URL = Cut(url.str().rfind(root, 0) == 0 ? url.str() : root);
    connection.hostName = Str63(EncodeFTPServerHost(fServer.Host));
    connection.userName = fServer.UserName;
    connection.password = fServer.Password;
    fBrowser->fConnection = connection;
    BrackenrowClearFocus(fBrowser->VIEW);
    // The old focus is saved, zeroed while the listing is requested, and handed to SetFocus;
    // fFocusItem is zeroed again afterwards.
    const UInt32 focusItem = fBrowser->fFocusItem;
    const Str255 focusPath = fBrowser->fFocusPath;
    fBrowser->fFocusItem = 0;
    fBrowser->DownloadDirectory(nullptr);
    fBrowser->fFocusPath.Clear();
    fBrowser->fSelectionName.Clear();
    fBrowser->SetFocus(focusItem, focusPath);
    fBrowser->fFocusItem = 0;
    // Cached listings from the earlier connection must not answer for the new one.
    if (fBrowser->fDirectoryCache != nullptr) CFDictionaryRemoveAllValues(fBrowser->fDirectoryCache);
  } else {
    // The toolbar stays in state 2, so its Connect button can retry.
    fBrowser->fConnected = false;
    DisplayError(kFTPLostServerMessage);
  }
}

void TFTPPane::ShowServer(const FTPServerInfo& server) {
  if (fBrowser == nullptr) return;
  fServer = server;
  // Nothing of the folder shown before is kept: it may be another server's.
  fBrowser->fFocusItem = 0;
  fBrowser->fFocusPath.Clear();
  fBrowser->fSelectionName.Clear();
  if (fBrowser->fDirectoryCache != nullptr) CFDictionaryRemoveAllValues(fBrowser->fDirectoryCache);
  // Connect looks the server up by the name just stored in fServer.
  Connect(Cut(GetFTPServerURL(fServer, "")), fServer.UserName, fServer.Password);
}

void TFTPPane::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  // The base class answers first; only commands it leaves unhandled reach the switch.
  TFTPPaneAbstract::ProcessCommand(command, event, result);
  if (result != eventNotHandledErr || fBrowser == nullptr) return;
  switch (command.commandID) {
    case kFTPCommandNewFolder:
    case kFTPCommandNewFile:
    case kFTPCommandDelete:
    case kFTPCommandRefresh:
    case kFTPCommandInfo: {
      // The pane answers only when it is the one the window shows.
      if (paneView == nullptr || !HIViewIsVisible(paneView)) return;
      // The browser gets the command first, then the selection; the result is noErr whether or not
      // either handled it, so the command goes no further.
      SInt32 status = eventNotHandledErr;
      fBrowser->ProcessCommand(command, event, status);
      if (status == eventNotHandledErr) {
        NodeInfoPtr selected = BrackenrowGetSelection(fBrowser->VIEW);
        fBrowser->ProcessSelectionCommand(selected, command, event, status);
      }
      result = noErr;
      break;
    }
    case kFTPCommandConnect:
      Connect(Cut(GetFTPServerURL(fServer, "")), fServer.UserName, fServer.Password);
      result = noErr;
      break;
    case kHICommandFocusBrowserGoBack:
      fBrowser->FocusGoBack();
      result = noErr;
      break;
    case kHICommandFocusBrowser:
      // Only items of the browser's path menu are answered; other menus leave the command
      // unhandled.
      if (command.menu.menuRef != nullptr && command.menu.menuRef == fBrowser->fPathMenu) {
        SelectPathMenu(command.menu.menuRef, SInt16(command.menu.menuItemIndex), this);
        result = noErr;
      }
      break;
    case kFTPOpenFileCommand: {
      // 256 bytes hold a Pascal string: one length byte and up to 255 characters.
      UInt8 text[256] = {};
      if (event != nullptr &&
          GetEventParameter(event, kEventParamFTPURL, typeFTPPascalString, nullptr, sizeof text, nullptr, text) ==
              noErr) {
        OpenURL(Str255::FromPascal(text));
        result = noErr;
      }
      break;
    }
    default: break;
  }
}

void TFTPPane::OpenURL(const Str255& url) {
  if (fBrowser == nullptr) return;
  // The document gets copies of the browser's connection, not a shared one.
  auto* document = new TFTPDocument();
  document->CreateEmpty();
  document->fBrowser = fBrowser;
  document->fConnection = fBrowser->fConnection;
  // The listing entry, when the URL is listed, supplies the transfer's node and the shown name;
  // otherwise it is null.
  FTPDirectoryListingPtr entry = fBrowser->FindListingByURL(url, 0);
  // The download is the file's transfer until it ends: a second
  // double-click meanwhile starts nothing.
  if (fBrowser->GetTransfer(url) == nullptr)
    fBrowser->AppendTransfer(url, kFTPTransferDownload, entry != nullptr ? entry->node : 0);
  // The document keeps a copy of the transfer record; its name is then set to the URL, the key
  // later used to remove the transfer.
  if (TransferDataPtr transfer = fBrowser->GetTransfer(url)) document->fTransfer = *transfer;
  document->fTransfer.name = url;
  document->NewConnection(fBrowser->fConnection);
  // The stream points at the file itself, while the document's own connection keeps the browser's
  // URL.
  if (document->fStream != nullptr) document->fStream->fConnection.URL = url;
  std::string s = url.str();
  // Without a listing entry the name comes from the text after the URL's last "/".
  document->name = entry != nullptr ? Str63(entry->name()) : Str63(FTPNameOfURLText(s.substr(s.rfind('/') + 1)));
  document->Download();
}

TFTPPane* CreateFTPPane(const FTPServerInfo& server, TWindow* window) {
  // The server is set before Create so the pane is built for it.
  auto* pane = new TFTPPane();
  pane->fServer = server;
  if (window != nullptr) {
    pane->SetPreferences(window->preferences);
    pane->SetCommandHandlerTarget(window->window);
  }
  pane->Create(kFTPPaneResource, ApplicationNib);
  // A pane without a view or browser is released and null returned; owner and connection are only
  // set on success.
  if (pane->paneView == nullptr || pane->fBrowser == nullptr) {
    pane->Release();
    return nullptr;
  }
  if (window != nullptr) pane->SetOwner(window);
  pane->Connect(Cut(GetFTPServerURL(server, "")), server.UserName, server.Password);
  return pane;
}

// --- Documents -------------------------------------------------------------------------------------

std::string TFTPDocument::LocalFolderFor(const Str255& url, const FTPConnection& connection) {
  // An empty result means no private folder exists, and every caller treats it as failure. Load
  // joins this folder and the name with no separator added.
  return FTPPrivateFolder(url, connection.userName, "Quorvel FTP");
}

void TFTPDocument::NewConnection(const FTPConnection& connection) {
  // The stream copies the connection, points its local folder at the private folder when one
  // exists, and reports to this document.
  fStream = new TFTPDocumentStream();
  fStream->fConnection = connection;
  const std::string folder = LocalFolderFor(fTransfer.name, connection);
  if (!folder.empty())
    FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &fStream->fConnection.local, nullptr);
  fStream->SetCallback(DocumentNotificationCallback, this);
}

void TFTPDocument::Download() {
  if (fStream == nullptr) return;
  // Post runs before the folder is checked.
  fStream->Post();
  const std::string folder = LocalFolderFor(fTransfer.name, fConnection);
  if (folder.empty()) {
    // The stream is detached and its callback cleared before release, so no notification reaches a
    // document being torn down.
    TFTPDocumentStream* stream = fStream;
    fStream = nullptr;
    stream->SetCallback(nullptr, nullptr);
    stream->Release();
    if (BrowserAlive(fBrowser)) fBrowser->RemoveTransfer(fTransfer.name);
    UserNotificationDialog(Str255(FTPNoPrivateFolderMessage(name.str())));
    // The document releases itself, so nothing of it is used after this call.
    Release();
    return;
  }
  CFURLRef folderURL = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(folder.data()), CFIndex(folder.size()), true);
  CFStringRef u = FTPCreateString(fStream->fConnection.URL), n = FTPCreateString(fStream->fConnection.userName),
              p = FTPCreateString(fStream->fConnection.password);
  const bool started = fStream->Download(u, folderURL, n, p);
  // The four CF objects are released whether or not the download started.
  for (CFTypeRef r : {CFTypeRef(folderURL), CFTypeRef(u), CFTypeRef(n), CFTypeRef(p)})
    if (r != nullptr) CFRelease(r);
  if (started) {
    if (BrowserAlive(fBrowser)) fBrowser->SetStatus("Connecting...");
    return;
  }
  // A stream that could not start has gone already.
  fStream = nullptr;
  if (BrowserAlive(fBrowser)) fBrowser->RemoveTransfer(fTransfer.name);
  UserNotificationDialog(kFTPDownloadAbortMessage);
  Release();
}

void TFTPDocument::Load() {
  const std::string folder = LocalFolderFor(fTransfer.name, fConnection);
  // The local copy is the private folder plus the shown name, which must exist as a regular file
  // before the document is built on it.
  const std::string path = folder + name.str();
  FSRef local{};
  struct stat st;
  if (folder.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &local, nullptr) != noErr) {
    UserNotificationDialog(kFTPMissingDownloadMessage);
    Release();
    return;
  }
  // The shown name is saved and put back around Create, keeping the name set by OpenURL.
  const Str63 shown = name;
  Create(local);
  name = shown;
  SetClassString("TFTPDocument");
  // When the browser is gone there is nowhere to show the document, so it is released.
  if (BrowserAlive(fBrowser))
    fBrowser->OpenDocument(this);
  else
    Release();
}

SInt32 TFTPDocument::Save() {
  // Any open stream, download or upload, blocks saving.
  if (fStream != nullptr) {
    UserNotificationDialog(kFTPBusyDocumentMessage);
    return -1;
  }
  const SInt32 status = TSourceDocument::Save();
  // eofErr counts as a successful local save alongside noErr.
  if (status != noErr && status != eofErr) return status;
  // The text is in the local copy; the document stays modified until the
  // server has confirmed it has the text too.
  fUnsent = true;
  // fUnsent is already set, so this call leaves the document modified.
  SetModifiedState(false);
  NewConnection(fConnection);
  fStream->fConnection.URL = FolderOfURL(fTransfer.name);
  if (BrowserAlive(fBrowser)) fBrowser->AppendTransfer(fTransfer.name, kFTPTransferUpload, fTransfer.item);
  CFURLRef fileURL = CFURLCreateFromFSRef(nullptr, &file);
  CFStringRef u = FTPCreateString(fStream->fConnection.URL), n = FTPCreateString(fConnection.userName),
              p = FTPCreateString(fConnection.password);
  const bool started = fStream->Upload(u, fileURL, n, p);
  for (CFTypeRef r : {CFTypeRef(fileURL), CFTypeRef(u), CFTypeRef(n), CFTypeRef(p)})
    if (r != nullptr) CFRelease(r);
  if (started) {
    if (BrowserAlive(fBrowser)) fBrowser->SetStatus("Connecting...");
    return noErr;
  }
  // A failed start keeps fUnsent set, so the document stays modified and can be saved again.
  fStream = nullptr;
  if (BrowserAlive(fBrowser)) fBrowser->RemoveTransfer(fTransfer.name);
  return -1;
}

void TFTPDocument::SetModifiedState(Boolean flag) {
  // Clearing the flag only holds when fUnsent is false, which the finished-upload notification
  // arranges.
  TSourceDocument::SetModifiedState(flag);
  // Text the server does not have yet keeps the document modified.
  if (!flag && fUnsent) TSourceDocument::SetModifiedState(true);
}

namespace {

// An upload that runs on after its document was closed reports its failure alone.
void OrphanUploadCallback(SInt16 kind, float, CFStreamError error, TFTPStream* stream, void* data) {
  // data is the name string made in Release; it is deleted on the finished or failed notification,
  // and other notifications leave it alone.
  auto* name = static_cast<std::string*>(data);
  if (kind == kFTPNotifyFailed)
    UserNotificationDialog(Str255("The upload of \"" + *name + "\" failed: " +
                                  FTPSentence(GetTransferErrorString(error, stream).str()) + " " + kFTPServerCopyKept));
  if (kind == kFTPNotifyFinished || kind == kFTPNotifyFailed) delete name;
}

}  // namespace

void TFTPDocument::Release() {
  // An upload is handed to OrphanUploadCallback with its own copy of the name and runs on; a
  // download is stopped because nothing would show its result.
  if (fStream != nullptr) {
    TFTPDocumentStream* stream = fStream;
    fStream = nullptr;
    if (stream->fConnection.upload) {
      // The saved text is on its way: it goes on to the server.
      if (BrowserAlive(fBrowser)) fBrowser->RemoveTransfer(fTransfer.name);
      stream->SetCallback(OrphanUploadCallback, new std::string(name.str()));
    } else {
      stream->SetCallback(nullptr, nullptr);
      stream->Terminate();
    }
  }
  TSourceDocument::Release();
}

void DocumentNotificationCallback(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream, void* data) {
  auto* document = static_cast<TFTPDocument*>(data);
  if (document == nullptr) return;
  TFTPBrowser* browser = BrowserAlive(document->fBrowser) ? document->fBrowser : nullptr;
  // The stream's upload flag tells the direction; every message below depends on it.
  const bool download = !stream->fConnection.upload;
  switch (kind) {
    case kFTPNotifyOpened:
      if (browser != nullptr) browser->SetStatus("Transfering...");
      break;
    case kFTPNotifyProgress:
      if (browser != nullptr) {
        // Each progress event records the stream's handle in the transfer so the transfers list
        // can follow it.
        if (TransferDataPtr transfer = browser->GetTransfer(document->fTransfer.name))
          transfer->stream = stream->GetHandle();
        browser->UpdateProgress(stream, ratio);
      }
      break;
    case kFTPNotifyFinished:
      // fStream is cleared first so Save and Release see the document as idle.
      document->fStream = nullptr;
      if (!download) {
        // The server has the saved text; edits made since keep the document modified.
        document->fUnsent = false;
        WEReference we = document->GetController();
        // A zero modification count or no editor clears the mark; any edit since the save keeps
        // it.
        if (we == nullptr || WEGetModCount(we) == 0) document->SetModifiedState(false);
      }
      if (browser != nullptr) {
        browser->SetStatus("Idle");
        browser->RemoveTransfer(document->fTransfer.name);
        if (download && browser->fPreferences != nullptr && browser->fPane != nullptr) {
          // The file's folder is kept relative to the server's root folder,
          // as uploads read it; a file outside that folder gets no settings.
          Str255 relative;
          // Only downloads store default file settings, and only for a file inside the server's
          // root folder.
          if (FTPFolderInsideRoot(browser->fPane->fServer, GetURLRoot(stream->fConnection.URL), relative))
            SetDefaultFTPInfo(document->name, relative, browser->fPreferences);
        }
      }
      // Load may release the document, so it runs after the browser's bookkeeping.
      if (download) document->Load();
      break;
    case kFTPNotifyFailed:
      document->fStream = nullptr;
      if (browser != nullptr) {
        browser->SetStatus("Idle");
        browser->RemoveTransfer(document->fTransfer.name);
      }
      UserNotificationDialog(Str255(std::string(download ? "The download of \"" : "The upload of \"") +
                                    document->name.str() + "\" failed: " +
                                    (download ? GetTransferErrorString(error, stream).str()
                                              : FTPSentence(GetTransferErrorString(error, stream).str()) + " " +
                                                    kFTPServerCopyKept)));
      // A file that never came has nothing to show.
      if (download) document->Release();
      break;
    default: break;
  }
}

// --- The document's stream ---------------------------------------------------------------------------

void TFTPDocumentStream::HandleNotification(SInt16 kind, float ratio, CFStreamError error) {
  // After the base handling, progress redraws the transfers view if the stream has one.
  TFTPStream::HandleNotification(kind, ratio, error);
  if (kind == kFTPNotifyProgress && fTransfersBrowser != nullptr) HIViewSetNeedsDisplay(fTransfersBrowser, true);
}

void TFTPDocumentStream::Release() {
  // The stream's row is taken out of the transfers view before the base release.
  if (fTransfersBrowser != nullptr && fTransfersItem != 0)
    RemoveDataBrowserItems(fTransfersBrowser, kDataBrowserNoItem, 1, &fTransfersItem, 0);
  fTransfersBrowser = nullptr;
  TFTPStream::Release();
}

// Download calls this before starting; here it does nothing.
void TFTPDocumentStream::Post() {}
