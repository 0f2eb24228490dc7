// The Ostrelle bundle bound by name as the program binds it, and a host of
// its events that logs them (with what they carry) and answers as told.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CFBundle.h"
#include "CFDictionary.h"
#include "CFString.h"
#include "CFURL.h"
#include "CGImage.h"
#include "HIObject.h"
#include "Ostrelle.h"

namespace ostrelle_test {

// Gives the string's UTF-8 text for log lines and checks: a null string reads as "(nil)", and one
// whose UTF-8 form does not fit the 8192-byte buffer with its terminator reads as "(long)", so an
// oversized value shows plainly in a failed comparison.
inline std::string UTF8(CFStringRef s) {
  if (s == nullptr) return "(nil)";
  char buffer[8192];
  return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "(long)";
}

// A null URL reads as "(nil)", like a null string; otherwise the URL's string goes through UTF8
// and has its limits.
inline std::string URLText(CFURLRef url) { return url ? UTF8(CFURLGetString(url)) : "(nil)"; }

// The caller owns the string this makes and must release it, as the lookups in Bind and Record do
// right after using their keys.
inline CFStringRef CF(const std::string& s) { return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8); }

// Spells a four-character code high byte first, so a class packed as one UInt32 such as 'WBWO'
// comes back as the text "WBWO" and log lines stay readable.
inline std::string Code(UInt32 c) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((c >> (24 - 8 * i)) & 0xFF);
  return s;
}

// The nine functions and the stand-in's, bound as the program binds them.
struct Ostrelle {
  WebKitInitCarbonProc init = nullptr;
  WebKitCreateHIViewProc create = nullptr;
  WebKitLoadURLProc load = nullptr;
  WebKitLoadHTMLStringProc loadHTML = nullptr;
  WebKitViewProc reload = nullptr, stop = nullptr, back = nullptr, forward = nullptr;
  WebKitCanGoProc canGoBack = nullptr, canGoForward = nullptr;
  const char* (*calls)(HIViewRef) = nullptr;
  void (*hover)(HIViewRef, const char*, const char*) = nullptr;
  void (*setTitle)(HIViewRef, const char*) = nullptr;
  int (*dialog)(HIViewRef, int, const char*) = nullptr;
  void (*clickFileButton)(HIViewRef) = nullptr;
  const char* (*chosenFile)(HIViewRef) = nullptr;
  int (*openWindow)(HIViewRef, const char*) = nullptr;
};

// QUORVEL_BUNDLE must be set before this is called. Where the bundle cannot be made or its
// executable loaded, one failure is added and every pointer in the result stays null, so tests
// should not call through it.
inline Ostrelle Bind() {
  Ostrelle o;
  const std::string path = std::string(getenv("QUORVEL_BUNDLE")) + "/Contents/Frameworks/Ostrelle.bundle";
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                         CFIndex(path.size()), true);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  EXPECT_NE(bundle, nullptr) << path;
  if (bundle == nullptr || !CFBundleLoadExecutable(bundle)) {
    ADD_FAILURE() << "the bundle does not load";
    return o;
  }
  // Looks a function up by a CFString name, released right after; a name not found gives a null
  // pointer and a failed check naming it, and binding goes on, so one run reports every missing
  // name.
  auto fn = [&](const char* name) {
    CFStringRef n = CF(name);
    void* p = CFBundleGetFunctionPointerForName(bundle, n);
    CFRelease(n);
    EXPECT_NE(p, nullptr) << name;
    return p;
  };
  o.init = reinterpret_cast<WebKitInitCarbonProc>(fn("WebKitInitCarbon"));
  o.create = reinterpret_cast<WebKitCreateHIViewProc>(fn("WebKitCreateHIView"));
  o.load = reinterpret_cast<WebKitLoadURLProc>(fn("WebKitLoadURL"));
  o.loadHTML = reinterpret_cast<WebKitLoadHTMLStringProc>(fn("WebKitLoadHTMLString"));
  o.reload = reinterpret_cast<WebKitViewProc>(fn("WebKitReload"));
  o.stop = reinterpret_cast<WebKitViewProc>(fn("WebKitStopLoading"));
  o.back = reinterpret_cast<WebKitViewProc>(fn("WebKitGoBack"));
  o.forward = reinterpret_cast<WebKitViewProc>(fn("WebKitGoForward"));
  o.canGoBack = reinterpret_cast<WebKitCanGoProc>(fn("WebKitCanGoBack"));
  o.canGoForward = reinterpret_cast<WebKitCanGoProc>(fn("WebKitCanGoForward"));
  o.calls = reinterpret_cast<const char* (*)(HIViewRef)>(fn("OstrelleStandInCalls"));
  o.hover = reinterpret_cast<void (*)(HIViewRef, const char*, const char*)>(fn("OstrelleStandInHover"));
  o.setTitle = reinterpret_cast<void (*)(HIViewRef, const char*)>(fn("OstrelleStandInSetTitle"));
  o.dialog = reinterpret_cast<int (*)(HIViewRef, int, const char*)>(fn("OstrelleStandInScriptDialog"));
  o.clickFileButton = reinterpret_cast<void (*)(HIViewRef)>(fn("OstrelleStandInClickFileButton"));
  o.chosenFile = reinterpret_cast<const char* (*)(HIViewRef)>(fn("OstrelleStandInChosenFile"));
  o.openWindow = reinterpret_cast<int (*)(HIViewRef, const char*)>(fn("OstrelleStandInOpenWindow"));
  return o;
}

// A host of the events: logs each with what it carries, and answers the
// questions as told.
struct Host {
  // One line per event heard, in the order the handler saw them.
  std::vector<std::string> log;
  bool answerIDs = true;          // 'WBRL' 1: the URL's text as the identifier
  HIViewRef newView = nullptr;    // 'WBWO' 1
  OSStatus createStatus = noErr;  // what the 'WBWO' 1 handler returns
};

// Builds the line as the class code and kind number, then adds each parameter the event carries in
// a fixed order (id, title, icon size, length, error, the element's link and image URLs, URL),
// leaving out those it lacks; an event of class 'WBWO', kind 1, with none of them logs just "WBWO
// 1". Tests can then compare whole lines.
inline OSStatus Record(EventHandlerCallRef, EventRef event, void* data) {
  auto* host = static_cast<Host*>(data);
  const EventClass cls = GetEventClass(event);
  const EventKind kind = GetEventKind(event);
  std::string line = Code(cls) + " " + std::to_string(kind);
  CFTypeRef id = nullptr;
  if (GetEventParameter(event, kEventParamWebResourceID, typeCFTypeRef, nullptr, sizeof id, nullptr, &id) == noErr)
    line += " id=" + (id ? UTF8(static_cast<CFStringRef>(id)) : std::string("(nil)"));
  CFStringRef title = nullptr;
  if (GetEventParameter(event, kEventParamWebTitle, typeCFStringRef, nullptr, sizeof title, nullptr, &title) == noErr)
    line += " title=" + UTF8(title);
  CGImageRef icon = nullptr;
  if (GetEventParameter(event, kEventParamWebIcon, typeCGImageRef, nullptr, sizeof icon, nullptr, &icon) == noErr)
    line += " icon=" + std::to_string(CGImageGetWidth(icon)) + "x" + std::to_string(CGImageGetHeight(icon));
  UInt32 length = 0;
  if (GetEventParameter(event, kEventParamWebContentLength, typeUInt32, nullptr, sizeof length, nullptr, &length) ==
      noErr)
    line += " len=" + std::to_string(length);
  void* error = nullptr;
  if (GetEventParameter(event, kEventParamWebError, typeWebError, nullptr, sizeof error, nullptr, &error) == noErr)
    line += error ? " error" : " error=(nil)";
  CFDictionaryRef element = nullptr;
  if (GetEventParameter(event, kEventParamWebElement, typeCFDictionaryRef, nullptr, sizeof element, nullptr,
                        &element) == noErr) {
    for (const char* key : {kWebElementLinkURLKey, kWebElementImageURLKey}) {
      CFStringRef k = CF(key);
      auto value = static_cast<CFURLRef>(CFDictionaryGetValue(element, k));
      CFRelease(k);
      if (value != nullptr) line += std::string(" ") + key + "=" + URLText(value);
    }
  }
  CFURLRef url = nullptr;
  if (GetEventParameter(event, kEventParamWebURL, typeCFURLRef, nullptr, sizeof url, nullptr, &url) == noErr) {
    line += " url=" + URLText(url);
    // The identifier is answered only after the URL has gone into the line, and the answer is the
    // URL's own string, so later events about that resource log its URL text as id; with answerIDs
    // false the question goes unanswered.
    if (cls == kEventClassWebResourceLoad && kind == kEventWebResourceIdentifierForInitialRequest && host->answerIDs) {
      CFTypeRef answer = CFURLGetString(url);
      SetEventParameter(event, kEventParamWebResourceID, typeCFTypeRef, sizeof answer, &answer);
    }
  }
  host->log.push_back(line);
  // The window-creation question is logged like any other before it is answered; the new view is
  // set only where the test gave one, and returning createStatus lets a test make creation fail.
  if (cls == kEventClassWebWindow && kind == kEventWebWindowCreateWebView) {
    if (host->newView != nullptr)
      SetEventParameter(event, kEventParamWebNewView, typeWebView, sizeof host->newView, &host->newView);
    return host->createStatus;
  }
  return noErr;
}

// Installs Record for kinds 1 to 10 of frame-load, 1 to 7 of resource-load and 1 to 11 of window
// events on the view's own target, with HOST as its data, so HOST must outlive every event the
// view can send; no handler reference is kept.
inline void Listen(HIViewRef view, Host* host) {
  std::vector<EventTypeSpec> kinds;
  for (EventKind k = 1; k <= 10; ++k) kinds.push_back({kEventClassWebFrameLoad, k});
  for (EventKind k = 1; k <= 7; ++k) kinds.push_back({kEventClassWebResourceLoad, k});
  for (EventKind k = 1; k <= 11; ++k) kinds.push_back({kEventClassWebWindow, k});
  InstallEventHandler(HIObjectGetEventTarget(reinterpret_cast<HIObjectRef>(view)), Record, ItemCount(kinds.size()),
                      kinds.data(), host, nullptr);
}

}  // namespace ostrelle_test
