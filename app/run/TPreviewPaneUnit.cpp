/*
 * Shows web previews of pages in a web view kept inside tab and split panes, with a navigation
 * toolbar (application menu, stop, back, forward, address) and a status toolbar (status text,
 * hovered link, notice). A pane shows either a URL or, as a text page, HTML handed to it by a
 * document: text pages are registered in one shared set so PreviewPanesShowText can reload every
 * pane of a source. For a local file, the pane subscribes to the file's folder and reloads only
 * when the file's own stamp (size, modification time, device, inode) has changed. The web view's
 * events reach the pane through TPreviewWebKit, which checks TPaneIsLive before each use because
 * it may outlive its pane. The file also holds the preview and console windows, the list of a
 * page's resources, and MakePreviewPane, which builds or reuses the editor window's preview pane.
 */
#include "TPreviewPaneUnit.h"

#include <sys/stat.h>

#include <cctype>

#include "ApplicationFramework.h"
#include "CFDictionary.h"
#include "CFURL.h"
#include "Icons.h"
#include "PascalCarbonCommon.h"
#include "PreferenceUtilities.h"
#include "TConsoleUnit.h"
#include "TSplitViewUnit.h"
#include "TTabsUnit.h"
#include "plinthora/Plinthora.h"

const char kPreviewPaneResource[] = "Preview Pane";
const char kPreviewWindowResource[] = "Preview Window";
const char kConsoleWindowResource[] = "Console Window";
const char kPreviewResourcePaneResource[] = "Preview Resource Pane";

namespace {

constexpr OSType kNavigationToolbarSignature = 'TOOL';
constexpr SInt32 kNavigationToolbarID = 128;
constexpr SInt32 kStatusToolbarID = 129;
constexpr OSType kTabsSignature = 'TABS';
constexpr OSType kConsoleSignature = 'OUTP';
constexpr OSType kResourceBrowserSignature = 'BROW';
constexpr SInt32 kInterfaceID = 128;
// These tell ToolbarAddButton and ToolbarChangeItem which kind of image they are given: an IconRef
// from ApplicationIcon or GetIconRef, or a CGImageRef from LoadPNGImage.
constexpr SInt16 kIconRefType = 6;
constexpr SInt16 kCGImageType = 7;
constexpr UInt32 kResourceItemType = 'PRES';
const char kImagesFolder[] = "Images/Application Images";

// The application's own icon of the given type; nil when the system has none, and the toolbar then
// gets a nil IconRef.
IconRef ApplicationIcon(OSType type) {
  IconRef icon = nullptr;
  if (GetIconRef(kOnSystemDisk, ApplicationCreator(), type, &icon) != noErr) icon = nullptr;
  return icon;
}

// Nil both when there is no view to search and when no subview carries the signature and id.
ControlRef FindControl(HIViewRef in, OSType signature, SInt32 id) {
  if (in == nullptr) return nullptr;
  HIViewRef found = nullptr;
  return HIViewFindByID(in, HIViewID{signature, id}, &found) == noErr ? found : nullptr;
}

// Sized for the worst case of the UTF-8 encoding plus the terminator, then cut back at the first
// NUL. Nil text or a failed conversion gives an empty string.
std::string UTF8(CFStringRef text) {
  if (text == nullptr) return std::string();
  const CFIndex length = CFStringGetLength(text);
  std::string bytes(size_t(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)) + 1, '\0');
  if (!CFStringGetCString(text, bytes.data(), CFIndex(bytes.size()), kCFStringEncodingUTF8)) return std::string();
  bytes.resize(strlen(bytes.c_str()));
  return bytes;
}

// CFStringCreateWithBytes returns nil for bytes that are not valid UTF-8. Callers check for nil
// and release the result.
CFStringRef CreateUTF8(const std::string& text) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                 kCFStringEncodingUTF8, false);
}

// The stamp of the file at the path as it is now; unknown when it is gone.
TFileStamp PathStamp(const std::string& path) {
  TFileStamp stamp;
  struct stat st{};
  // An empty path or a failed stat leaves the stamp unknown, so a file that disappears compares
  // unequal to a stamp taken while it existed.
  if (path.empty() || stat(path.c_str(), &st) != 0) return stamp;
  stamp.known = true;
  stamp.size = st.st_size;
  stamp.seconds = st.st_mtim.tv_sec;
  stamp.nanoseconds = st.st_mtim.tv_nsec;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  return stamp;
}

// Every field must match. A file rewritten with the same size still differs by its nanosecond
// time, and a file replaced by another differs by its inode.
Boolean SameStamp(const TFileStamp& a, const TFileStamp& b) {
  return a.known == b.known && a.size == b.size && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds &&
         a.device == b.device && a.inode == b.inode;
}

// One notification procedure for every preview pane; the pane is the context.
void PreviewFolderNotification(FNMessage, OptionBits, void* refcon, FNSubscriptionRef) {
  // The folder notification may arrive after the pane has closed, so the refcon is used only while
  // TPaneIsLive holds.
  auto* pane = static_cast<TPreviewPane*>(refcon);
  if (TPaneIsLive(pane)) pane->FolderChanged();
}

FNSubscriptionUPP NotificationProc() {
  // Made once and shared by every subscription, since each subscription's refcon names its own
  // pane.
  static FNSubscriptionUPP proc = NewFNSubscriptionUPP(PreviewFolderNotification);
  return proc;
}

// The pane moves or changes size (a tab or a split places it): the web
// view, which lives in the window's root, follows its container.
OSStatus PaneBoundsHandler(EventHandlerCallRef, EventRef, void* data) {
  // The web view is moved only while it is visible. The handler returns eventNotHandledErr so that
  // other handlers of the bounds change still run.
  auto* pane = static_cast<TPreviewPane*>(data);
  if (TPaneIsLive(pane) && pane->webkit != nullptr && pane->webkit->control != nullptr &&
      HIViewIsVisible(pane->webkit->control))
    pane->webkit->SynchBounds();
  return eventNotHandledErr;
}

void OpenWithApplication(TPreviewPane* pane, const FSRef& application) {
  if (pane == nullptr || !FSValidFSRef(application)) return;
  // The whole URL is used rather than the Str255 of the inherited pane. Nothing opens without a
  // URL.
  const std::string& url = pane->wholeURL;
  if (url.empty()) return;
  LSOpenURLWithApplication(Str255(url.c_str()), application);
}

void SelectPreviewApplicationMenu(MenuRef menu, SInt16 item, void* context) {
  OpenWithApplication(static_cast<TPreviewPane*>(context), GetPreviewApplicationMenuFileRef(menu, MenuItemIndex(item)));
}

void ClickURLButton(UInt32, ToolbarItemRef item, void* context) {
  auto* pane = static_cast<TPreviewPane*>(context);
  // The toolbar calls this for any click, and only a click on the address item opens the page in
  // the chosen application.
  if (pane != nullptr && item == pane->urlItem) OpenWithApplication(pane, PreviewApplication());
}

// A value of an element dictionary: a URL or a text.
CFStringRef ElementURL(CFDictionaryRef element, const char* key) {
  // The key is turned into a CFString for each lookup and released. The result comes from a Get
  // call, so the caller does not release it.
  if (element == nullptr) return nullptr;
  CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFTypeRef value = CFDictionaryGetValue(element, name);
  CFRelease(name);
  if (value == nullptr) return nullptr;
  if (CFGetTypeID(value) == CFURLGetTypeID()) return CFURLGetString(static_cast<CFURLRef>(value));
  if (CFGetTypeID(value) == CFStringGetTypeID()) return static_cast<CFStringRef>(value);
  return nullptr;
}

}  // namespace

static std::set<TPreviewPane*>& TextPages() {
  // Allocated once and never destroyed, so panes released late still find the set.
  static auto* pages = new std::set<TPreviewPane*>();
  return *pages;
}

// The browser the user chose for previews (no file when none was).
FSRef PreviewApplication() {
  FSRef application{};
  if (AppPrefs == nullptr) return application;
  // The preference holds the raw bytes of an FSRef. Any other type or size is ignored and leaves
  // the zeroed FSRef, which FSValidFSRef rejects.
  if (CFTypeRef data = AppPrefs->GetTypeValue("GeneralPreviewApplication")) {
    if (CFGetTypeID(data) == CFDataGetTypeID() && CFDataGetLength(static_cast<CFDataRef>(data)) == sizeof application)
      CFDataGetBytes(static_cast<CFDataRef>(data), CFRangeMake(0, sizeof application),
                     reinterpret_cast<UInt8*>(&application));
    CFRelease(data);
  }
  return application;
}

void PreviewPanesShowText(TDocument* source, const std::string& html) {
  if (source == nullptr) return;
  // A copy: loading may close panes.
  const std::vector<TPreviewPane*> pages(TextPages().begin(), TextPages().end());
  for (TPreviewPane* pane : pages) {
    // Each pane is checked again before use: Load of an earlier pane may have closed this one and
    // removed it from the set.
    if (TextPages().count(pane) == 0 || !TPaneIsLive(pane) || pane->page.source != source) continue;
    pane->page.html = html;
    pane->Load();
  }
}

Boolean PreviewPanesShowingText(TDocument* source) {
  // Only live panes whose text comes from this document count. A nil source matches none.
  for (TPreviewPane* pane : TextPages())
    if (source != nullptr && pane->page.source == source && TPaneIsLive(pane)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// URLs

std::string PreviewTabTitle(std::string_view url) {
  const size_t slash = url.rfind('/');
  std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  // Escapes read back as the characters they stand for ("%20" a blank), so
  // the tab names the file as its folder does.
  std::string title;
  for (size_t i = 0; i < last.size(); ++i) {
    // An escape is read only when two hex digits follow, so "100%" and "%zz" stay as written. A
    // decoded NUL becomes a blank.
    if (last[i] == '%' && i + 2 < last.size() && HexDigitValue(last[i + 1]) >= 0 &&
        HexDigitValue(last[i + 2]) >= 0) {
      const char c = char(HexDigitValue(last[i + 1]) * 16 + HexDigitValue(last[i + 2]));
      title += c != '\0' ? c : ' ';
      i += 2;
    } else {
      title += last[i];
    }
  }
  return title;
}

const char* PreviewURLImageName(std::string_view url) {
  // The scheme compares case by case: only a literal "file" gets the disk image. Every other URL,
  // including one with no colon, gets the globe.
  const size_t colon = url.find(':');
  const std::string_view scheme = colon == std::string_view::npos ? url : url.substr(0, colon);
  return scheme == "file" ? "Harddisk_16x16.png" : "Globe (Alt 2)_16x16.png";
}

Boolean PreviewURLLocalPath(std::string_view url, std::string& path) {
  path.clear();
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  std::string_view rest = url.substr(kScheme.size());
  // The host: none, or this machine.
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return false;
  rest = rest.substr(slash);
  // When neither "?" nor "#" is present, both finds return npos, so the whole rest is kept.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
  path = PercentDecode(rest);
  return !path.empty();
}

// ---------------------------------------------------------------------------
// TPreviewWebKit

void TPreviewWebKit::HandleEvent(EventRef event, OSStatus&) {
  // Only a committed load and a move within the page change the shown address. Other frame-load
  // events leave it alone.
  if (GetEventClass(event) != kEventClassWebFrameLoad) return;
  const EventKind kind = GetEventKind(event);
  if (kind != kEventWebFrameDidCommitLoad && kind != kEventWebFrameDidChangeLocationWithinPage) return;
  CFURLRef address = nullptr;
  if (GetEventParameter(event, kEventParamWebURL, typeCFURLRef, nullptr, sizeof address, nullptr, &address) != noErr ||
      address == nullptr)
    return;
  if (TPaneIsLive(pane)) pane->ShowAddress(UTF8(CFURLGetString(address)));
}

CFTypeRef TPreviewWebKit::EventWebResourceGetIdentifier(CFStringRef) { return nullptr; }
void TPreviewWebKit::EventWebResourceDidReceiveContentLength(CFTypeRef, UInt32) {}
void TPreviewWebKit::EventWebSetStatusText(CFStringRef text) {
  if (TPaneIsLive(pane)) pane->ShowNotice(text);
}
CFStringRef TPreviewWebKit::EventWebGetStatusText() { return nullptr; }

void TPreviewWebKit::EventWebMouseMovedOverElement(CFDictionaryRef element) {
  if (!TPaneIsLive(pane)) return;
  // A hovered link is shown before the URL of a hovered image. When neither exists, ShowLink(nil)
  // hides the link item.
  CFStringRef link = ElementURL(element, kWebElementLinkURLKey);
  if (link == nullptr) link = ElementURL(element, kWebElementImageURLKey);
  pane->ShowLink(link);
}

void TPreviewWebKit::EventWebFrameLoadStarted() {
  if (!TPaneIsLive(pane)) return;
  // A new page's resources replace the old ones, so the list is emptied at each start. The stop
  // button is shown until the load ends.
  if (pane->resources != nullptr && TPaneIsLive(pane->resources)) pane->resources->Clear();
  pane->ShowStop(true);
}

void TPreviewWebKit::EventWebFrameLoadDone() {
  if (!TPaneIsLive(pane)) return;
  pane->ClearStatus();
  pane->ShowStop(false);
}

// A failed load ends like a finished one: the status is cleared and the stop button is hidden.
void TPreviewWebKit::EventWebFrameLoadFailed(const Str255&) { EventWebFrameLoadDone(); }

void TPreviewWebKit::EventWebReceivedPageTitle(const Str255& title) {
  // A pane still inside its nib window never retitles that window.
  if (!TPaneIsLive(pane) || pane->paneView == nullptr || title.empty()) return;
  WindowRef window = HIViewGetWindow(pane->paneView);
  if (window == nullptr || window == pane->nibWindow) return;
  // The first title saves the window's former title and the window itself, so Close can restore
  // it. Later titles keep the saved one.
  if (pane->formerTitle == nullptr) {
    CopyWindowTitleAsCFString(window, &pane->formerTitle);
    pane->titledWindow = window;
  }
  // The Pascal title is read as UTF-8, and as Mac Roman when it is not valid UTF-8.
  CFStringRef text = CFStringCreateWithPascalString(nullptr, title.data(), kCFStringEncodingUTF8);
  if (text == nullptr) text = CFStringCreateWithPascalString(nullptr, title.data(), kCFStringEncodingMacRoman);
  if (text != nullptr) {
    SetWindowTitleWithCFString(window, text);
    CFRelease(text);
  }
}

// ---------------------------------------------------------------------------
// TPreviewPane

void TPreviewPane::Initialize() {
  // Safe to call again: an existing web view object is kept with its pane and URL.
  if (webkit != nullptr) return;
  auto* view = new TPreviewWebKit();
  view->pane = this;
  webkit = view;
}

void TPreviewPane::SetURL(const Str255& inURL) {
  // The inherited pane keeps a Str255, and wholeURL keeps the full text that loads, titles and
  // file paths are taken from.
  TWebKitPane::SetURL(inURL);
  wholeURL = inURL.str();
}

void TPreviewPane::SetWholeURL(const std::string& inURL) {
  TWebKitPane::SetURL(Str255(inURL.c_str()));
  wholeURL = inURL;
}

void TPreviewPane::SetPage(const PreviewPage* text) {
  // A text page joins the shared set that PreviewPanesShowText walks. Clearing the page takes the
  // pane out of the set.
  showsText = text != nullptr;
  if (text != nullptr) {
    page = *text;
    TextPages().insert(this);
    // Its text changes as it is typed, not on disk.
    Unsubscribe();
  } else {
    page = PreviewPage{};
    TextPages().erase(this);
  }
}

void TPreviewPane::ShowAddress(const std::string& address) {
  if (address.empty() || address == shownAddress) return;
  // A page from the text is at its base; any other address was followed.
  textLeft = showsText && !shownAddress.empty();
  shownAddress = address;
  // Without a toolbar or address item, only the address is recorded.
  if (navigation == nullptr || urlItem == 0) return;
  // The toolbar keeps its own reference to the image.
  CGImageRef image = LoadPNGImage(PreviewURLImageName(address), kImagesFolder);
  ToolbarChangeItem(navigation, urlItem, Str255(address.c_str()), image, kCGImageType);
  if (image != nullptr) CGImageRelease(image);
}

void TPreviewPane::Create(const Str63& name, IBNibRef nib) {
  // The web view object comes first, so the inherited creation keeps it.
  Initialize();
  // A web view object created before the pane gets the pane's URL when it has none of its own.
  if (webkit != nullptr && webkit->url.empty()) webkit->url = url;
  // The previewed site is the folder of the page (or of the text's page).
  std::string local;
  if (webkit != nullptr && (PreviewURLLocalPath(wholeURL.empty() ? url.str() : wholeURL, local) ||
                            PreviewURLLocalPath(page.baseURL, local)))
    webkit->siteFolder = local.substr(0, local.rfind('/'));
  TWebKitPane::Create(name, nib);
  SetClassString("TPreviewPane");
  // Commands come through the destination window when one was prepared, else the pane's own
  // window. The nib window never gets a handler.
  WindowRef target = destination != nullptr ? destination : GetWindow();
  if (commandHandler == nullptr && target != nullptr && target != nibWindow) InstallCommandHandler(target);

  if (paneView != nullptr) {
    static const EventTypeSpec kBounds[] = {{kEventClassControl, kEventControlBoundsChanged}};
    Err = InstallEventHandler(GetControlEventTarget(paneView), PaneBoundsHandler, 1, kBounds, this, nullptr);
  }
  navigation = FindControl(paneView, kNavigationToolbarSignature, kNavigationToolbarID);
  status = FindControl(paneView, kNavigationToolbarSignature, kStatusToolbarID);
  constexpr UInt32 kOptions = ToolbarOption(31);
  if (navigation != nullptr) {
    MenuRef applications = nullptr;
    // When the menu cannot be created, applications stays nil and the first button carries no
    // menu.
    if (CreateNewMenu(0, 0, &applications) == noErr && applications != nullptr) {
      PopulatePreviewApplicationMenu(applications, nullptr, PreviewApplication());
      SetContextualMenuFont(applications);
    }
    IconRef appIcon = nullptr;
    if (GetIconRef(kOnSystemDisk, 'macs', 'APPL', &appIcon) != noErr) appIcon = nullptr;
    // The button has no command; its application menu is served by SelectPreviewApplicationMenu.
    ToolbarAddButton(navigation, "", appIcon, appIcon != nullptr ? kIconRefType : 0, applications, 0, kOptions, this);
    stopItem = ToolbarAddButton(navigation, "", ApplicationIcon('!NOT'), kIconRefType, nullptr, kPreviewCommandStop,
                                kOptions, this);
    // The stop button starts hidden. EventWebFrameLoadStarted shows it and EventWebFrameLoadDone
    // hides it.
    ToolbarSetItemHidden(navigation, stopItem, true);
    hiddenStop = true;
    ToolbarAddButton(navigation, "", ApplicationIcon('BAC<'), kIconRefType, nullptr, kPreviewCommandBack, kOptions, this);
    ToolbarAddButton(navigation, "", ApplicationIcon('FOR<'), kIconRefType, nullptr, kPreviewCommandForward, kOptions,
                     this);
    urlItem = ToolbarAddButton(navigation, "http://", ApplicationIcon('tPRV'), kIconRefType, nullptr, kPreviewCommandURL,
                               kOptions, this);
    const ToolbarCallbacks callbacks{SelectPreviewApplicationMenu, ClickURLButton, nullptr, this};
    ToolbarSetCallbacks(navigation, callbacks, this);
  }
  if (status != nullptr) {
    statusItem = ToolbarAddButton(status, "", nullptr, 0, nullptr, 0, kOptions, this);
    ToolbarSetItemHidden(status, statusItem, true);
    linkItem = ToolbarAddButton(status, "", ApplicationIcon('tFND'), kIconRefType, nullptr, 0, kOptions, this);
    ToolbarSetItemHidden(status, linkItem, true);
    noticeItem = ToolbarAddButton(status, "", ApplicationIcon('ERRr'), kIconRefType, nullptr, 0, kOptions, this);
    ToolbarSetItemHidden(status, noticeItem, true);
    // A notice set before the toolbar existed was only saved, and it is shown now.
    if (!savedNotice.empty()) SetNotice(savedNotice);
  }
  hiddenStatus = hiddenLink = true;
  // The folder subscription needs the document's file, so it comes only after a document is set.
  if (document != nullptr) Subscribe();
}

void TPreviewPane::Subscribe() {
  // Text pages, panes already subscribed, and documents without a valid file are skipped. The
  // subscription is on the file's parent folder.
  if (showsText || subscription != nullptr || document == nullptr || !FSValidFSRef(document->file)) return;
  FSRef folder{};
  if (FSGetCatalogInfo(&document->file, kFSCatInfoNone, nullptr, nullptr, nullptr, &folder) != noErr) return;
  // On failure the subscription stays nil, so a later call can try again.
  if (FNSubscribe(&folder, NotificationProc(), this, 0, &subscription) != noErr) subscription = nullptr;
}

// Safe to call repeatedly. The field is cleared either way.
void TPreviewPane::Unsubscribe() {
  if (subscription != nullptr) FNUnsubscribe(subscription);
  subscription = nullptr;
}

void TPreviewPane::Load() {
  if (webkit == nullptr) return;
  // Without a whole URL, the web view's URL is used, else the pane's. The web view gets the whole
  // URL when it has none.
  if (wholeURL.empty()) wholeURL = (webkit->url.empty() ? url : webkit->url).str();
  if (webkit->url.empty()) webkit->url = Str255(wholeURL.c_str());
  const std::string title = PreviewTabTitle(wholeURL);
  SetAppearance(Str63(title.c_str()), nullptr, kCGImageType);
  // A title longer than the 63 bytes of the tab's Str63 is kept whole in FullTitle and shown on
  // the current tab.
  if (title.size() > 63) {
    FullTitle = title;
    if (const SInt16 index = CurrentTabIndex(); index > 0) ShowTitle(index);
  }
  // The address is cleared so ShowAddress does not skip a page that reloads at the same address.
  shownAddress.clear();
  ShowAddress(wholeURL.empty() ? std::string("about:blank") : wholeURL);
  textLeft = false;
  forwardAddress.clear();
  std::string path;
  // Only a local file that is not a text page gets a stamp. FolderChanged compares against it.
  modification = !showsText && PreviewURLLocalPath(wholeURL, path) ? PathStamp(path) : TFileStamp{};
  ClearStatus();
  ++loads;
  if (showsText) {
    CFStringRef text = CreateUTF8(page.html);
    CFStringRef base = page.baseURL.empty() ? nullptr : CreateUTF8(page.baseURL);
    // Text that fails to convert loads as an empty page. The base URL lets the page's relative
    // links resolve.
    webkit->LoadHTMLString(text != nullptr ? text : CFSTR(""), base);
    if (text != nullptr) CFRelease(text);
    if (base != nullptr) CFRelease(base);
    return;
  }
  if (CFStringRef whole = CreateUTF8(wholeURL)) {
    webkit->LoadURLString(whole);
    CFRelease(whole);
  }
}

// The folder notification fires for any file in the folder. For example, saving a sibling file
// leaves this file's stamp equal, and nothing reloads.
void TPreviewPane::FolderChanged() {
  std::string path;
  if (showsText || !PreviewURLLocalPath(wholeURL, path)) return;
  const TFileStamp now = PathStamp(path);
  if (SameStamp(now, modification)) return;
  modification = now;
  ++loads;
  if (webkit != nullptr) webkit->Reload();
}

void TPreviewPane::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  switch (command.commandID) {
    case kPreviewCommandBack:
    case kPreviewCommandForward:
    case kPreviewCommandStop: {
      // Ours when our toolbar sent it, or when we are the page in view.
      HICommandExtended sent{};
      if (event == nullptr || GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof sent,
                                                nullptr, &sent) != noErr)
        sent.attributes = 0;
      // The command is this pane's when both the command and the event's extended command come
      // from a control, and that control is this pane's navigation toolbar.
      const Boolean fromUs = (command.attributes & kHICommandFromControl) != 0 && navigation != nullptr &&
                             (sent.attributes & kHICommandFromControl) != 0 && sent.source.control == navigation;
      const Boolean fromOtherControl = (command.attributes & kHICommandFromControl) != 0 && !fromUs;
      const Boolean shown = paneView != nullptr && HIViewIsVisible(paneView) && HIViewGetWindow(paneView) != nibWindow;
      // A command from another pane's toolbar is left to it. A menu or key command is taken only
      // when this pane is visible outside the nib window.
      if (fromOtherControl || (!fromUs && !shown) || webkit == nullptr) break;
      if (command.commandID == kPreviewCommandBack && !webkit->CanGoBack() && showsText && textLeft) {
        // The engine keeps no history entry for a page from a text: back
        // from the first page followed from it shows the text again, and
        // forward goes to that page once more.
        const std::string left = shownAddress;
        Load();
        forwardAddress = left;
      } else if (command.commandID == kPreviewCommandForward && !webkit->CanGoForward() && showsText &&
                 !textLeft && !forwardAddress.empty()) {
        if (CFStringRef next = CreateUTF8(forwardAddress)) {
          webkit->LoadURLString(next);
          CFRelease(next);
        }
        forwardAddress.clear();
      } else if (command.commandID == kPreviewCommandBack) {
        webkit->GoBack();
      } else if (command.commandID == kPreviewCommandForward) {
        webkit->GoForward();
      } else {
        webkit->StopLoading();
      }
      // Any navigation clears the status and the hovered link, and the command counts as handled
      // here.
      ClearStatus();
      result = noErr;
      return;
    }
    default:
      break;
  }
  // Every other command, and the navigation commands this pane declines, go to the inherited
  // handler.
  TWebKitPane::ProcessCommand(command, event, result);
}

void TPreviewPane::SetItemHidden(ControlRef bar, SInt16 item, Boolean& state, Boolean hidden) {
  // The state is kept even without a toolbar, so the getters report what was asked for.
  state = hidden;
  if (bar != nullptr && item != 0) ToolbarSetItemHidden(bar, item, hidden);
}

Boolean TPreviewPane::StopHidden() { return hiddenStop; }
Boolean TPreviewPane::StatusHidden() { return hiddenStatus; }
Boolean TPreviewPane::LinkHidden() { return hiddenLink; }

void TPreviewPane::ClearStatus() {
  // The status item stays shown while a notice text is set. The link item is always hidden.
  SetItemHidden(status, statusItem, hiddenStatus, notice.empty());
  SetItemHidden(status, linkItem, hiddenLink, true);
}

void TPreviewPane::ShowNotice(CFStringRef text) {
  // An empty or nil status hides the item. The old text stays in the item but is not seen.
  notice = text != nullptr ? UTF8(text) : std::string();
  if (status != nullptr && statusItem != 0 && !notice.empty()) ToolbarSetItemText(status, statusItem, Str255(notice.c_str()));
  SetItemHidden(status, statusItem, hiddenStatus, notice.empty());
}

void TPreviewPane::SetNotice(const std::string& text) {
  // The notice is kept even before the toolbar exists, and Create shows it then.
  savedNotice = text;
  if (status == nullptr || noticeItem == 0) return;
  ToolbarSetItemText(status, noticeItem, Str255(text.c_str()));
  ToolbarSetItemHidden(status, noticeItem, text.empty());
  HIViewSetNeedsDisplay(status, true);
}

void TPreviewPane::ShowStop(Boolean shown) { SetItemHidden(navigation, stopItem, hiddenStop, !shown); }

void TPreviewPane::ShowLink(CFStringRef link) {
  // A nil or empty link hides the item and keeps the last text.
  if (link == nullptr || CFStringGetLength(link) == 0) {
    SetItemHidden(status, linkItem, hiddenLink, true);
    return;
  }
  shownLink = UTF8(link);
  if (status != nullptr && linkItem != 0) ToolbarSetItemText(status, linkItem, Str255(shownLink.c_str()));
  SetItemHidden(status, linkItem, hiddenLink, false);
}

void TPreviewPane::AppendEditButton() {
  if (navigation == nullptr) return;
  ToolbarAddButton(navigation, "Edit", ApplicationIcon('EDIM'), kIconRefType, nullptr, kPreviewCommandEdit,
                   ToolbarOption(30), this);
}

void TPreviewPane::AppendSlider(TSplitView* split) {
  if (navigation == nullptr || split == nullptr || split->control == nullptr) return;
  ToolbarAddSlider(navigation, ToolbarOption(30), split->control);
}

void TPreviewPane::Close() {
  // The folder subscription ends first. The window gets back the title it had before page titles
  // replaced it, when that window still exists.
  Unsubscribe();
  if (formerTitle != nullptr && titledWindow != nullptr && IsValidWindowPtr(titledWindow))
    SetWindowTitleWithCFString(titledWindow, formerTitle);
  if (resources != nullptr && TPaneIsLive(resources)) {
    // The field is cleared before the list pane is closed, so the list is not reached through it
    // during or after its close.
    TPreviewResourcePane* list = resources;
    resources = nullptr;
    list->Close();
  }
  TWebKitPane::Close();
}

void TPreviewPane::Release() {
  Unsubscribe();
  // The pane leaves the text set, so PreviewPanesShowText and PreviewPanesShowingText no longer
  // see it.
  TextPages().erase(this);
  // The web view object ends with its container (it may be gone already);
  // it asks whether its pane still lives before each use.
  webkit = nullptr;
  if (formerTitle != nullptr) CFRelease(formerTitle);
  formerTitle = nullptr;
  // The owned document is read before the inherited Release and released after it.
  TDocument* page = ownsDocument ? document : nullptr;
  TWebKitPane::Release();
  if (page != nullptr) page->Release();
}

// ---------------------------------------------------------------------------
// Windows

void TPreviewWindow::Create(const Str63& name, IBNibRef nib) {
  TWindow::Create(name, nib);
  SetClassString("TPreviewWindow");
  if (window == nullptr) return;
  // The window kind is what FrontWindowOf looks for when the next preview is opened.
  SetWindowKind(window, kPreviewWindowKind);
  if (ControlRef view = FindControl(HIViewGetRoot(window), kTabsSignature, kInterfaceID)) {
    tabs = new TTabs();
    tabs->Create(view);
  }
}

void TPreviewWindow::Release() {
  tabs = nullptr;  // it ends with its tab view
  TWindow::Release();
}

void TPreviewWindow::HandleOpenURLCommand(EventRef event) {
  if (event == nullptr || tabs == nullptr) return;
  ByteCount size = 0;
  // The parameter is a Pascal string of at most 255 bytes: a length byte, then the text.
  UInt8 bytes[256] = {0};
  if (GetEventParameter(event, kEventParamPreviewURL, typePreviewURL, nullptr, sizeof bytes, &size, bytes) != noErr ||
      size == 0)
    return;
  // The length byte is capped to the bytes received. For example, 10 bytes received with a length
  // byte of 20 give 9 characters.
  const std::string text(reinterpret_cast<const char*>(bytes + 1), std::min<size_t>(bytes[0], size - 1));
  if (text.empty()) return;
  // Each URL opens in a new tab whose pane keeps the whole URL.
  auto* pane = new TPreviewPane();
  pane->SetOwner(this);
  pane->SetWholeURL(text);
  pane->SetResource(kPreviewPaneResource, nib);
  tabs->Append(pane);
}

void TConsoleWindow::Create(const Str63& name, IBNibRef nib) {
  TWindow::Create(name, nib);
  SetClassString("TConsoleWindow");
  if (window == nullptr) return;
  SetWindowKind(window, kConsoleWindowKind);
  if (ControlRef view = FindControl(HIViewGetRoot(window), kConsoleSignature, kInterfaceID)) {
    // Only a view that is a TConsoleView is used. Otherwise the window has no console.
    console = dynamic_cast<TConsoleView*>(NewConsoleView());
    if (console != nullptr) {
      console->Create(view);
      console->Clear();
    }
  }
  Show();
}

void TConsoleWindow::Release() {
  // The console object is released here, with its window.
  if (console != nullptr) console->Release();
  console = nullptr;
  TWindow::Release();
}

namespace {

// The front visible window of the kind, as an object of the class.
template <class Window>
Window* FrontWindowOf(SInt16 kind) {
  // GetWindowList runs front to back, so the first visible window of the kind, and of the class,
  // is the frontmost one.
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w))
    if (IsWindowVisible(w) && GetWindowKind(w) == kind)
      if (auto* window = dynamic_cast<Window*>(GetWindowObject(w))) return window;
  return nullptr;
}

}  // namespace

TConsoleWindow* OpenConsoleWindow() {
  // An open console window is brought forward instead of a second one being made.
  if (auto* front = FrontWindowOf<TConsoleWindow>(kConsoleWindowKind)) {
    SelectWindow(front->window);
    return front;
  }
  auto* console = new TConsoleWindow();
  console->Create(kConsoleWindowResource, ApplicationNib);
  return console;
}

TPreviewWindow* OpenPreviewWindow(EventRef event) {
  // The front preview window is reused, and a new one is made and shown only when none is visible.
  auto* preview = FrontWindowOf<TPreviewWindow>(kPreviewWindowKind);
  if (preview == nullptr) {
    preview = new TPreviewWindow();
    preview->Create(kPreviewWindowResource, ApplicationNib);
    preview->Show();
  }
  // The event's URL opens in a new tab before the window is brought to the front.
  preview->HandleOpenURLCommand(event);
  if (preview->window != nullptr) SelectWindow(preview->window);
  return preview;
}

// ---------------------------------------------------------------------------
// Resources of a page

std::string PreviewResourceText(const PreviewResourceInfo& info) {
  // Example: a resource named "logo.png" of 2048 bytes reads "logo.png (2048 bytes)".
  return info.name.str() + " (" + std::to_string(info.size) + " bytes)";
}

void TPreviewResourceBrowser::SetItemData(void* data, UInt32 dataType, DataBrowserItemID, DataBrowserPropertyID,
                                          DataBrowserItemDataRef itemData) {
  // Only items this pane added, of type 'PRES', are filled.
  if (data == nullptr || dataType != kResourceItemType) return;
  const auto* info = static_cast<const PreviewResourceInfo*>(data);
  if (CFStringRef text = CreateUTF8(PreviewResourceText(*info))) {
    SetDataBrowserItemDataText(itemData, text);
    CFRelease(text);
  }
  // The file's own icon is used, else the generic document icon. The icon is released once the
  // item data holds it.
  IconRef icon = FSValidFSRef(info->file) ? FSGetIcon(info->file) : nullptr;
  if (icon == nullptr && GetIconRef(kOnSystemDisk, 'macs', kGenericDocumentIcon, &icon) != noErr) icon = nullptr;
  if (icon != nullptr) {
    SetDataBrowserItemDataIcon(itemData, icon);
    ReleaseIconRef(icon);
  }
}

Boolean TPreviewResourceBrowser::AddDragItem(void* data, UInt32 dataType, DataBrowserItemID, DragRef drag,
                                             DragItemRef itemRef) {
  if (data == nullptr || dataType != kResourceItemType) return false;
  const auto* info = static_cast<const PreviewResourceInfo*>(data);
  // A resource with no valid file, or no URL for it, adds no drag item.
  CFStringRef url = FSValidFSRef(info->file) ? FSCopyURLString(info->file) : nullptr;
  if (url == nullptr) return false;
  std::vector<UniChar> chars(size_t(CFStringGetLength(url)));
  CFStringGetCharacters(url, CFRangeMake(0, CFIndex(chars.size())), chars.data());
  CFRelease(url);
  // The URL goes as UTF-16 characters with no terminator. The toolbox status is kept in Err.
  Err = AddDragItemFlavor(drag, itemRef, 'utxt', chars.data(), Size(chars.size() * sizeof(UniChar)), 0);
  return Err == noErr;
}

void TPreviewResourcePane::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  SetClassString("TPreviewResourcePane");
  if (ControlRef view = FindControl(paneView, kResourceBrowserSignature, kInterfaceID)) {
    browser = new TPreviewResourceBrowser();
    browser->SetOptions(kBrackenrowAllocateTree);
    browser->Create(view);
  }
}

void TPreviewResourcePane::Append(const PreviewResourceInfo& info) {
  if (browser == nullptr || !TBrowser::IsLive(browser)) return;
  // The info is copied into a zeroed pointer block, so the item's data does not depend on the
  // caller's PreviewResourceInfo.
  auto* copy = static_cast<PreviewResourceInfo*>(static_cast<void*>(NewPtrClear(sizeof(PreviewResourceInfo))));
  if (copy == nullptr) return;
  *copy = info;
  browser->NewItem(copy, sizeof(PreviewResourceInfo), kResourceItemType, 0);
}

void TPreviewResourcePane::Clear() {
  // Only a browser that still lives is emptied.
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Clear();
}

void TPreviewResourcePane::Release() {
  // The browser goes with its list view; one still there is let go here.
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->Release();
  browser = nullptr;
  TPane::Release();
}

TPreviewResourcePane* CreatePreviewResourcePane() {
  auto* pane = new TPreviewResourcePane();
  // The pane is made from the application nib's "Preview Resource Pane" resource.
  pane->Create(kPreviewResourcePaneResource, ApplicationNib);
  return pane;
}

// ---------------------------------------------------------------------------
// The editor window's preview panes

TDocumentPane* MakePreviewPane(TWindow* window, TDocument* document, const std::string& url, TDocumentPane* owner,
                               TDocumentPane* reuse, const PreviewPage* page) {
  // A pane to reuse is taken only when it is a live preview pane. Otherwise a new one is made in
  // the window.
  auto* preview = dynamic_cast<TPreviewPane*>(reuse);
  if (preview != nullptr && !TPaneIsLive(preview)) preview = nullptr;
  if (preview != nullptr) {
    // The same pane shows the new page; the old page's document goes.
    TDocument* old = preview->document;
    // The old page's subscription ends. Its document is released unless the new page uses the same
    // one.
    preview->Unsubscribe();
    preview->document = nullptr;
    if (old != nullptr && old != document) {
      old->SetOwner(nullptr);
      old->Release();
    }
  } else {
    preview = new TPreviewPane();
    preview->SetOwner(window);
    if (window != nullptr) {
      preview->PrepareDestination(window->window);
      preview->SetResource(Str63("Preview Pane 2.1"), window->nib);
    }
  }
  // The page is set after the URL and before any Subscribe, so a text page never subscribes to a
  // folder.
  preview->SetDocument(document);
  preview->SetNotice(std::string());
  preview->SetWholeURL(url);
  preview->SetPage(page);
  // The pane owns the document only when there is an owner pane, and only then is it created or
  // refreshed and loaded. Without an owner, the pane is returned unloaded.
  preview->ownsDocument = owner != nullptr;
  if (owner != nullptr) {
    // A pane without a view is created and gets the Edit button. A reused pane only subscribes
    // again for its new document.
    if (preview->paneView == nullptr) {
      preview->Create(preview->Resource, preview->NibRef);
      preview->AppendEditButton();
    } else {
      preview->Subscribe();
    }
    preview->Load();
  }
  return preview;
}

Boolean IsPreviewPane(TPane* pane) { return dynamic_cast<TPreviewPane*>(pane) != nullptr; }
