/*
 * Loads the web-view functions once from a bundle in the application's private frameworks folder,
 * then shows each web view over a container control. Each web view sits in its window's root view
 * rather than inside the container, so a container handler copies the container's bounds,
 * visibility and window onto it. A second handler turns the web view's Carbon events into virtual
 * calls on TWebKit, whose empty defaults subclasses override. The function pointers, WebKitLoaded
 * and gWebKitFailed are shared by every web view, and TWebKit::Create calls LoadFunctions before
 * any pointer is used. TWebKitPane owns one TWebKit and loads either a whole file URL or the
 * short-string URL into it.
 */
#include "TWebKitUnit.h"

#include <vector>

#include "CFBundle.h"
#include "CFString.h"
#include "CFURL.h"
#include "Files.h"
#include "MachO.h"
#include "PascalCarbonCommon.h"

// Set only once all nine required functions were found and WebKitInitCarbon has run; every other
// use of the pointers below depends on it.
Boolean WebKitLoaded = false;
WebKitCreateHIViewProc WebKitCreateHIView = nullptr;
WebKitLoadURLProc WebKitLoadURL = nullptr;
WebKitViewProc WebKitReload = nullptr;
WebKitViewProc WebKitStopLoading = nullptr;
WebKitViewProc WebKitGoBack = nullptr;
WebKitCanGoProc WebKitCanGoBack = nullptr;
WebKitViewProc WebKitGoForward = nullptr;
WebKitCanGoProc WebKitCanGoForward = nullptr;
WebKitInitCarbonProc WebKitInitCarbon = nullptr;
// The last three pointers are optional: LoadFunctions does not require them, and each caller
// checks them for nil before calling.
WebKitLoadHTMLStringProc WebKitLoadHTMLString = nullptr;
WebKitSetScriptsEnabledProc WebKitSetScriptsEnabled = nullptr;
WebKitCreateHIViewForSiteProc WebKitCreateHIViewForSite = nullptr;

namespace {

// The bundle could not be loaded: said once, not tried again.
Boolean gWebKitFailed = false;

// Builds a MacRoman CFString from the C name for the lookup and releases it afterwards; returns
// nil when the bundle has no such function.
void* Function(CFBundleRef bundle, const char* name) {
  CFStringRef string = CFStringCreateWithCString(nullptr, name, kCFStringEncodingMacRoman);
  void* function = CFBundleGetFunctionPointerForName(bundle, string);
  CFRelease(string);
  return function;
}

// Returns an empty Str255 when the parameter is missing or nil, so callers never see a failed read
// as a title.
Str255 StringParameter(EventRef event, EventParamName name) {
  CFStringRef text = nullptr;
  Err = GetEventParameter(event, name, typeCFStringRef, nullptr, sizeof text, nullptr, &text);
  return Err == noErr && text != nullptr ? CFStringToPascal(text) : Str255();
}

// Nil when the event carries no resource identifier; the Err global is left holding the result of
// the read.
CFTypeRef IdentifierParameter(EventRef event) {
  CFTypeRef id = nullptr;
  Err = GetEventParameter(event, kEventParamWebResourceID, typeCFTypeRef, nullptr, sizeof id, nullptr, &id);
  return Err == noErr ? id : nullptr;
}

// Bounds and visibility of the container move the web view (and, when the
// container moves to another window, the web view goes with it). Other
// handlers of the container run as well.
OSStatus ContainerEventHandler(EventHandlerCallRef, EventRef event, void* data) {
  // Until Create has made both the container and the web view, there is nothing to move.
  auto* self = static_cast<TWebKit*>(data);
  if (self->webView == nullptr || self->control == nullptr) return eventNotHandledErr;
  switch (GetEventKind(event)) {
    case kEventControlBoundsChanged:
      // A hidden container is not tracked; the view gets its bounds again when it is shown.
      if (HIViewIsVisible(self->control)) self->SynchBounds();
      break;
    case kEventControlVisibilityChanged:
      // The web view is a subview of the root view, not of the container, so hiding the container
      // does not hide it: it is hidden, sent below everything else and moved far off the window
      // with zero size.
      if (!HIViewIsVisible(self->control)) {
        HIViewSetVisible(self->webView, false);
        HIViewSetZOrder(self->webView, kHIViewZOrderBelow, nullptr);
        const HIRect away{{-32767, -32767}, {0, 0}};
        HIViewSetFrame(self->webView, &away);
      } else {
        HIViewSetVisible(self->webView, true);
        HIViewSetZOrder(self->webView, kHIViewZOrderAbove, nullptr);
        // The container is redrawn as well as the web view being raised, because the view was left
        // off-window while hidden.
        HIViewSetNeedsDisplay(self->control, true);
        self->SynchBounds();
      }
      break;
    case kEventControlOwningWindowChanged: {
      // Into another window (or back into the window it was made for, from
      // the pane's own interface window): the web view follows and shows as
      // the container now does.
      WindowRef now = GetControlOwner(self->control);
      if (now == nullptr) break;
      // SetRoot comes before SynchBounds, which converts into the root view of `root`; otherwise
      // the frame would be taken from the old window.
      if (now != self->root) {
        self->SetRoot(now);
        HIViewAddSubview(HIViewGetRoot(now), self->webView);
      }
      const Boolean shown = HIViewIsVisible(self->control);
      HIViewSetVisible(self->webView, shown);
      if (shown) {
        HIViewSetZOrder(self->webView, kHIViewZOrderAbove, nullptr);
        self->SynchBounds();
      }
      break;
    }
  }
  return eventNotHandledErr;
}

OSStatus WebKitEventHandler(EventHandlerCallRef, EventRef event, void* data) {
  auto* self = static_cast<TWebKit*>(data);
  // HandleEvent sees every event first and may set the status. The cases below only set noErr
  // where they answer the event.
  OSStatus status = eventNotHandledErr;
  self->HandleEvent(event, status);
  const EventClass cls = GetEventClass(event);
  const EventKind kind = GetEventKind(event);
  if (cls == kEventClassWebFrameLoad) {
    switch (kind) {
      case kEventWebFrameDidStartProvisionalLoad: self->EventWebFrameLoadStarted(); break;
      case kEventWebFrameDidReceiveTitle: self->EventWebReceivedPageTitle(StringParameter(event, kEventParamWebTitle)); break;
      case kEventWebFrameDidReceiveIcon: {
        CGImageRef icon = nullptr;
        Err = GetEventParameter(event, kEventParamWebIcon, typeCGImageRef, nullptr, sizeof icon, nullptr, &icon);
        self->EventWebReceivedPageIcon(Err == noErr ? icon : nullptr);
        break;
      }
      case kEventWebFrameDidFinishLoad: self->EventWebFrameLoadDone(); break;
      // The failure is passed on with an empty string: no error text is read from the event.
      case kEventWebFrameDidFailLoad: self->EventWebFrameLoadFailed(Str255()); break;
    }
  } else if (cls == kEventClassWebResourceLoad) {
    switch (kind) {
      case kEventWebResourceIdentifierForInitialRequest: {
        CFURLRef url = nullptr;
        Err = GetEventParameter(event, kEventParamWebURL, typeCFURLRef, nullptr, sizeof url, nullptr, &url);
        if (Err == noErr) {
          CFTypeRef id = self->EventWebResourceGetIdentifier(url != nullptr ? CFURLGetString(url) : nullptr);
          if (id != nullptr) SetEventParameter(event, kEventParamWebResourceID, typeCFTypeRef, sizeof id, &id);
          // Answered once the URL parameter was read, even when the identifier is nil and nothing
          // was stored.
          status = noErr;
        }
        break;
      }
      case kEventWebResourceDidReceiveResponse: self->EventWebResourceDidReceiveResponse(IdentifierParameter(event)); break;
      case kEventWebResourceDidReceiveContentLength: {
        CFTypeRef id = IdentifierParameter(event);
        UInt32 length = 0;
        Err = GetEventParameter(event, kEventParamWebContentLength, typeUInt32, nullptr, sizeof length, nullptr, &length);
        self->EventWebResourceDidReceiveContentLength(id, length);
        break;
      }
      case kEventWebResourceDidFinishLoading: self->EventWebResourceLoadFinished(IdentifierParameter(event)); break;
      case kEventWebResourceDidFailLoading: self->EventWebResourceLoadFailed(IdentifierParameter(event), Str255()); break;
    }
  } else if (cls == kEventClassWebWindow) {
    switch (kind) {
      case kEventWebWindowCreateWebView: self->EventWebCreateWindow(Str255()); break;
      case kEventWebWindowShow:
      case kEventWebWindowShowBehindFrontmost: self->EventWebShowWindow(); break;
      case kEventWebWindowSetStatusText: {
        CFStringRef text = nullptr;
        Err = GetEventParameter(event, kEventParamWebStatusText, typeCFStringRef, nullptr, sizeof text, nullptr, &text);
        self->EventWebSetStatusText(Err == noErr ? text : nullptr);
        break;
      }
      case kEventWebWindowGetStatusText: {
        // The default returns a static empty string, so unless a subclass returns nil, this
        // request is answered with noErr.
        CFStringRef text = self->EventWebGetStatusText();
        if (text != nullptr) {
          SetEventParameter(event, kEventParamWebStatusText, typeCFStringRef, sizeof text, &text);
          status = noErr;
        }
        break;
      }
      case kEventWebWindowMouseMovedOverElement: {
        CFDictionaryRef element = nullptr;
        Err = GetEventParameter(event, kEventParamWebElement, typeCFDictionaryRef, nullptr, sizeof element, nullptr,
                                &element);
        self->EventWebMouseMovedOverElement(Err == noErr ? element : nullptr);
        break;
      }
    }
  }
  return status;
}

}  // namespace

Boolean WebKitUnavailable() { return gWebKitFailed; }

TWebKit* HIWebKitCreate(ControlRef container) {
  auto* webkit = new TWebKit();
  webkit->SetRoot(GetControlOwner(container));
  webkit->Create(container);
  return webkit;
}

void TWebKit::LoadFunctions() {
  // After a success or a failed bundle load, every later call returns at once; only a missing
  // frameworks folder is tried again.
  if (WebKitLoaded || gWebKitFailed) return;
  CFURLRef folderURL = CFBundleCopyPrivateFrameworksURL(CFBundleGetMainBundle());
  FSRef folder;
  const bool found = folderURL != nullptr && CFURLGetFSRef(folderURL, &folder);
  if (folderURL != nullptr) CFRelease(folderURL);
  if (!found) return;  // a later call tries again
  FSCatalogInfo info;
  if (FSGetCatalogInfo(&folder, kFSCatInfoVolume | kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr) != noErr) return;
  CFBundleRef bundle = nullptr;
  // The bundle is found by the folder's volume and node ID rather than by a path.
  if (MachOLoadBundle(info.volume, SInt32(info.nodeID), "Ostrelle.bundle", bundle) != noErr || bundle == nullptr) {
    gWebKitFailed = true;
    UserNotificationDialog("Ostrelle failed to load!");
    return;
  }
  WebKitCreateHIView = reinterpret_cast<WebKitCreateHIViewProc>(Function(bundle, "WebKitCreateHIView"));
  WebKitLoadURL = reinterpret_cast<WebKitLoadURLProc>(Function(bundle, "WebKitLoadURL"));
  WebKitReload = reinterpret_cast<WebKitViewProc>(Function(bundle, "WebKitReload"));
  WebKitStopLoading = reinterpret_cast<WebKitViewProc>(Function(bundle, "WebKitStopLoading"));
  WebKitGoBack = reinterpret_cast<WebKitViewProc>(Function(bundle, "WebKitGoBack"));
  WebKitCanGoBack = reinterpret_cast<WebKitCanGoProc>(Function(bundle, "WebKitCanGoBack"));
  WebKitGoForward = reinterpret_cast<WebKitViewProc>(Function(bundle, "WebKitGoForward"));
  WebKitCanGoForward = reinterpret_cast<WebKitCanGoProc>(Function(bundle, "WebKitCanGoForward"));
  WebKitInitCarbon = reinterpret_cast<WebKitInitCarbonProc>(Function(bundle, "WebKitInitCarbon"));
  WebKitLoadHTMLString = reinterpret_cast<WebKitLoadHTMLStringProc>(Function(bundle, "WebKitLoadHTMLString"));
  WebKitSetScriptsEnabled = reinterpret_cast<WebKitSetScriptsEnabledProc>(Function(bundle, "WebKitSetScriptsEnabled"));
  WebKitCreateHIViewForSite =
      reinterpret_cast<WebKitCreateHIViewForSiteProc>(Function(bundle, "WebKitCreateHIViewForSite"));
  // A bundle that lacks any of the nine is no web view either.
  if (WebKitCreateHIView == nullptr || WebKitLoadURL == nullptr || WebKitReload == nullptr ||
      WebKitStopLoading == nullptr || WebKitGoBack == nullptr || WebKitCanGoBack == nullptr ||
      WebKitGoForward == nullptr || WebKitCanGoForward == nullptr || WebKitInitCarbon == nullptr) {
    gWebKitFailed = true;
    UserNotificationDialog("Ostrelle failed to load!");
    return;
  }
  // WebKitInitCarbon runs once, before WebKitLoaded is set and before any web view exists.
  WebKitInitCarbon();
  WebKitLoaded = true;
}

void TWebKit::Create(ControlRef container) {
  LoadFunctions();
  // TControl::Create comes before any early return, so the TWebKit is a control even when it has
  // no web view.
  TControl::Create(container);
  SetViewObject(reinterpret_cast<HIObjectRef>(container));
  SetClassString("TWebKit");
  if (!WebKitLoaded || container == nullptr) return;  // an empty container: no web view to call
  if (root == nullptr) root = GetControlOwner(container);
  // A non-empty siteFolder picks the per-site constructor, with the folder passed as a UTF-8
  // CFString. Without that function, the plain view is made.
  if (!siteFolder.empty() && WebKitCreateHIViewForSite != nullptr) {
    CFStringRef folder = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(siteFolder.data()),
                                                 CFIndex(siteFolder.size()), kCFStringEncodingUTF8, false);
    webView = WebKitCreateHIViewForSite(folder);
    if (folder != nullptr) CFRelease(folder);
  } else {
    webView = WebKitCreateHIView();
  }
  if (webView == nullptr) return;
  // The web view goes into the window's root view, which is why SynchBounds converts the
  // container's bounds into root coordinates.
  if (HIViewRef top = root != nullptr ? HIViewGetRoot(root) : nullptr) HIViewAddSubview(top, webView);
  HIViewSetVisible(webView, HIViewIsVisible(container));
  SynchBounds();
  static const EventTypeSpec kContainerEvents[] = {{kEventClassControl, kEventControlBoundsChanged},
                                                   {kEventClassControl, kEventControlVisibilityChanged},
                                                   {kEventClassControl, kEventControlOwningWindowChanged}};
  // Installed on the container, with this object as user data, so the container's later bounds,
  // visibility and window changes reach ContainerEventHandler.
  Err = InstallEventHandler(GetControlEventTarget(container), ContainerEventHandler, 3, kContainerEvents, this,
                            &containerHandler);
  std::vector<EventTypeSpec> kinds;
  // Every kind from 1 up to the given count in each of the three web event classes, 7 + 11 + 10 =
  // 28 event types in all, goes to WebKitEventHandler.
  for (EventKind k = 1; k <= 7; ++k) kinds.push_back({kEventClassWebResourceLoad, k});
  for (EventKind k = 1; k <= 11; ++k) kinds.push_back({kEventClassWebWindow, k});
  for (EventKind k = 1; k <= 10; ++k) kinds.push_back({kEventClassWebFrameLoad, k});
  Err = InstallEventHandler(HIObjectGetEventTarget(reinterpret_cast<HIObjectRef>(webView)), WebKitEventHandler,
                            ItemCount(kinds.size()), kinds.data(), this, &webViewHandler);
}

void TWebKit::Release() {
  // Both handlers hold this object as user data; they are removed before the view is disposed of,
  // so no later event reaches a released TWebKit.
  if (containerHandler != nullptr) RemoveEventHandler(containerHandler);
  containerHandler = nullptr;
  if (webView != nullptr) {
    if (webViewHandler != nullptr) RemoveEventHandler(webViewHandler);
    webViewHandler = nullptr;
    DisposeControl(webView);
    webView = nullptr;
  }
  TControl::Release();
}

void TWebKit::SetRoot(WindowRef window) { root = window; }

void TWebKit::SynchBounds() {
  // Needs all three: the web view to move, the container to measure and the window whose root view
  // gives the coordinates.
  if (webView == nullptr || control == nullptr || root == nullptr) return;
  HIRect bounds;
  if (HIViewGetBounds(control, &bounds) != noErr) return;
  // For example, bounds {0,0,300,200} of a container placed at (10,40) in its window convert to
  // {10,40,300,200}, which becomes the web view's frame.
  if (HIViewConvertRect(&bounds, control, HIViewGetRoot(root)) != noErr) return;
  HIViewSetFrame(webView, &bounds);
}

void TWebKit::LoadURLString(CFStringRef inURL) {
  // A nil or empty URL loads nothing, and the page on screen stays.
  if (webView == nullptr || inURL == nullptr || CFStringGetLength(inURL) == 0) return;
  WebKitLoadURL(inURL, webView);
}

void TWebKit::LoadHTMLString(CFStringRef html, CFStringRef baseURL) {
  if (webView == nullptr || html == nullptr || WebKitLoadHTMLString == nullptr) return;
  WebKitLoadHTMLString(html, baseURL, webView);
}

void TWebKit::SetScriptsEnabled(Boolean enabled) {
  if (webView != nullptr && WebKitSetScriptsEnabled != nullptr) WebKitSetScriptsEnabled(webView, enabled);
}

void TWebKit::LoadURL(const Str255& inURL) {
  // The Pascal string holds at most 255 bytes, read as MacRoman; longer addresses need
  // LoadURLString or LoadFile.
  if (webView == nullptr || inURL.empty()) return;
  CFStringRef string = CFStringCreateWithPascalString(nullptr, inURL.data(), kCFStringEncodingMacRoman);
  LoadURLString(string);
  if (string != nullptr) CFRelease(string);
}

void TWebKit::LoadFile(const FSRef& file) {
  // The whole URL goes to the web view as a CFString, so its length is not cut to a short string.
  CFStringRef whole = FSCopyURLString(file);
  if (whole == nullptr) return;
  LoadURLString(whole);
  CFRelease(whole);
}

void TWebKit::Reload() {
  if (webView != nullptr) WebKitReload(webView);
}
void TWebKit::StopLoading() {
  if (webView != nullptr) WebKitStopLoading(webView);
}
void TWebKit::GoBack() {
  if (webView != nullptr) WebKitGoBack(webView);
}
void TWebKit::GoForward() {
  if (webView != nullptr) WebKitGoForward(webView);
}
// Both are false without a web view, so the navigation buttons can be disabled before one exists.
Boolean TWebKit::CanGoBack() { return webView != nullptr && WebKitCanGoBack(webView); }
Boolean TWebKit::CanGoForward() { return webView != nullptr && WebKitCanGoForward(webView); }

void TWebKit::HandleEvent(EventRef, OSStatus&) {}
CFTypeRef TWebKit::EventWebResourceGetIdentifier(CFStringRef) { return nullptr; }
void TWebKit::EventWebResourceDidReceiveResponse(CFTypeRef) {}
void TWebKit::EventWebResourceDidReceiveContentLength(CFTypeRef, UInt32) {}
void TWebKit::EventWebResourceLoadFinished(CFTypeRef) {}
void TWebKit::EventWebResourceLoadFailed(CFTypeRef, const Str255&) {}
void TWebKit::EventWebSetStatusText(CFStringRef) {}
CFStringRef TWebKit::EventWebGetStatusText() {
  // Created on the first call and kept for the life of the process; it is never released.
  static CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  return empty;
}
void TWebKit::EventWebMouseMovedOverElement(CFDictionaryRef) {}
Boolean TWebKit::EventWebSetStatusBarVisible() { return true; }
void TWebKit::EventWebCreateWindow(const Str255&) {}
void TWebKit::EventWebShowWindow() {}
void TWebKit::EventWebFrameLoadStarted() {}
void TWebKit::EventWebFrameLoadDone() {}
void TWebKit::EventWebFrameLoadFailed(const Str255&) {}
void TWebKit::EventWebReceivedPageTitle(const Str255&) {}
void TWebKit::EventWebReceivedPageIcon(CGImageRef) {}

// --- TWebKitPane ---

void TWebKitPane::Initialize() {
  // Creates a web view only when none exists yet. Create and SetFile call it first, so a
  // subclass's override decides the TWebKit kind.
  if (webkit == nullptr) webkit = new TWebKit();
}

void TWebKitPane::Create(const Str63& name, IBNibRef nib) {
  TDocumentPane::Create(name, nib);
  SetClassString("TWebKitPane");
  // A second Create keeps the web view made by the first.
  if (webkit != nullptr && webkit->control != nullptr) return;
  Initialize();
  // Setting the root before webkit->Create makes the web view go into this pane's window.
  webkit->SetRoot(GetWindow());
  HIViewRef container = nullptr;
  // Without a container with the web-kit ID in the pane's view, no web view is made, and every
  // load call does nothing.
  if (paneView != nullptr &&
      HIViewFindByID(paneView, HIViewID{kWebKitControlSignature, kWebKitControlID}, &container) == noErr)
    webkit->Create(container);
}

void TWebKitPane::SetURL(const Str255& inURL) {
  // Stored in the pane and in its TWebKit, so Load finds it in either.
  url = inURL;
  if (webkit != nullptr) webkit->url = inURL;
}

void TWebKitPane::SetFile(const FSRef& file) {
  Initialize();
  // Keeps a short-string copy for the TWebKit and the whole URL in fileURL; the previous fileURL
  // is released first.
  webkit->url = FSGetURL(file);
  if (fileURL != nullptr) CFRelease(fileURL);
  fileURL = FSCopyURLString(file);
}

void TWebKitPane::Load() {
  if (webkit == nullptr) return;
  // A file set by SetFile takes precedence over any short URL.
  if (fileURL != nullptr) {
    webkit->LoadURLString(fileURL);
    return;
  }
  // When the TWebKit has no URL of its own, the pane's URL is used.
  if (webkit->url.empty()) webkit->url = url;
  if (!webkit->url.empty()) webkit->LoadURL(webkit->url);
}

void TWebKitPane::SelectViewObject() {
  // Focus goes to the web view in the window it was placed in, and only once it exists.
  if (webkit != nullptr && webkit->webView != nullptr && webkit->root != nullptr)
    SetKeyboardFocus(webkit->root, webkit->webView, kControlFocusNextPart);
}

void TWebKitPane::Release() {
  // The pane owns fileURL and releases it before the base class's Release.
  if (fileURL != nullptr) CFRelease(fileURL);
  fileURL = nullptr;
  TDocumentPane::Release();
}
