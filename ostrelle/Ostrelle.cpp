// The Ostrelle bundle: nine C functions over the web engine, and the bridge
// that turns what the engine tells into events sent to the web view.
#include "Ostrelle.h"

#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "../platform/web/WebEngine.h"
#include "AppleEvents.h"
#include "CFBundle.h"
#include "CFDictionary.h"
#include "CFString.h"
#include "CFURL.h"
#include "CGImage.h"
#include "Dialogs.h"
#include "Files.h"
#include "HIObject.h"
#include "HINativeView.h"
#include "Navigation.h"

#include <cairo.h>

// Gives the exported functions C linkage and default visibility, so the host finds them by their
// plain names even when the rest of the library is built with hidden symbols.
#define OSTRELLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The caller owns the result and must release it. The result is nullptr when the bytes are not
// valid UTF-8, so every caller checks it before use.
CFStringRef UTF8String(const std::string& text) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                 kCFStringEncodingUTF8, false);
}

// Two passes over the string: the first, with no buffer, only counts the UTF-8 bytes it needs; the
// second fills a std::string of exactly that size. A null string gives an empty string.
std::string UTF8Of(CFStringRef string) {
  if (string == nullptr) return std::string();
  const CFIndex length = CFStringGetLength(string);
  CFIndex bytes = 0;
  CFStringGetBytes(string, CFRange{0, length}, kCFStringEncodingUTF8, 0, false, nullptr, 0, &bytes);
  std::string out(size_t(bytes), '\0');
  CFStringGetBytes(string, CFRange{0, length}, kCFStringEncodingUTF8, 0, false,
                   reinterpret_cast<UInt8*>(out.data()), bytes, nullptr);
  return out;
}

// Null when the text is not UTF-8 or CFURL refuses it as a URL; otherwise the caller owns and
// releases the URL.
CFURLRef URLOf(const std::string& uri) {
  CFStringRef string = UTF8String(uri);
  if (string == nullptr) return nullptr;
  CFURLRef url = CFURLCreateWithString(nullptr, string, nullptr);
  CFRelease(string);
  return url;
}

// The icon as an image of its own (cairo's ARGB32: premultiplied, native order).
CGImageRef ImageOf(cairo_surface_t* surface) {
  // Only image surfaces in ARGB32 with a positive size are taken; any other surface, or a null
  // one, gives no image and the caller sends no event.
  if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  // The flush makes pending drawing reach the pixel memory before it is copied.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 || width <= 0 || height <= 0) return nullptr;
  // Rows are stride bytes apart and may be padded, so stride times height bytes are copied. The
  // image then does not depend on the surface staying alive.
  CFDataRef bytes = CFDataCreate(nullptr, cairo_image_surface_get_data(surface), CFIndex(stride) * height);
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(bytes);
  // The provider retains the data, and the image retains the provider and the colour space. Each
  // local reference is therefore released here, and the caller owns only the image.
  CFRelease(bytes);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = CGImageCreate(size_t(width), size_t(height), 8, 32, size_t(stride), space,
                                   CGBitmapInfo(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little, provider, nullptr,
                                   true, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return image;
}

class Bridge;
// The map is allocated once and never destroyed, so it survives static destruction at exit. It
// maps each view this bundle made to its bridge, and an entry is removed only in ViewEnds.
std::unordered_map<HIViewRef, Bridge*>& Bridges() {
  static auto* bridges = new std::unordered_map<HIViewRef, Bridge*>();
  return *bridges;
}

// One web view: its engine, and the events of what it tells.
class Bridge : public web::EngineClient {
 public:
  // Set by CreateView once the native view exists. It is the key of this bridge in Bridges() and
  // the target of every event the bridge sends.
  HIViewRef view = nullptr;
  // Created by CreateView with this bridge as its client; callers of the exported functions reach
  // it only through a registered bridge, where it is never null.
  std::unique_ptr<web::Engine> engine;

  // Null for any view this bundle did not make, or one already disposed.
  static Bridge* Of(HIViewRef view) {
    auto it = Bridges().find(view);
    return it == Bridges().end() ? nullptr : it->second;
  }

  // --- Frame loading ('WBLC') ---
  void LoadStarted(void* dataSource) override {
    // Clearing the flag lets the finish of this new load be reported even if the previous load
    // failed.
    failed_ = false;
    FrameEvent(kEventWebFrameDidStartProvisionalLoad, dataSource);
  }
  void LoadRedirected(void* dataSource) override { FrameEvent(kEventWebFrameDidReceiveServerRedirect, dataSource); }
  void LoadCommitted(void* dataSource) override { AddressEvent(kEventWebFrameDidCommitLoad, dataSource); }
  // A load that failed does not finish as well (the engine says it does).
  void LoadFinished(void* dataSource) override {
    // Set by LoadFailed since the last LoadStarted.
    if (failed_) return;
    FrameEvent(kEventWebFrameDidFinishLoad, dataSource);
  }
  void LoadFailed(void* dataSource, void* error) override {
    // The error pointer itself is stored as the parameter: handlers receive the address as given,
    // not a copy of what it points to.
    failed_ = true;
    ValueEvent(kEventClassWebFrameLoad, kEventWebFrameDidFailLoad, dataSource, kEventParamWebError, typeWebError,
               sizeof error, &error);
  }
  void LocationChangedWithinPage(void* dataSource) override {
    AddressEvent(kEventWebFrameDidChangeLocationWithinPage, dataSource);
  }
  void TitleChanged(const std::string& title) override {
    // The engine gives no data source with a title, so the event carries dataSource_, the last one
    // any event carried.
    CFStringRef text = UTF8String(title);
    if (text == nullptr) return;
    ValueEvent(kEventClassWebFrameLoad, kEventWebFrameDidReceiveTitle, dataSource_, kEventParamWebTitle,
               typeCFStringRef, sizeof text, &text);
    CFRelease(text);
  }
  void IconChanged(cairo_surface_t* icon) override {
    CGImageRef image = ImageOf(icon);
    // The image is released once the event is sent; a handler that keeps it must retain it.
    if (image == nullptr) return;
    ValueEvent(kEventClassWebFrameLoad, kEventWebFrameDidReceiveIcon, dataSource_, kEventParamWebIcon, typeCGImageRef,
               sizeof image, &image);
    CGImageRelease(image);
  }

  // --- Resources ('WBRL') ---
  // The host's identifier is read back whatever the send answered, and kept
  // (retained) until the resource finished or failed.
  const void* ResourceStarted(void* dataSource, const std::string& uri, void* request) override {
    // Sent without propagation so only the view's own handlers can answer by setting
    // kEventParamWebResourceID on this event. The retained identifier is given back to the engine,
    // which passes it to ResourceResponse, ResourceFinished or ResourceFailed.
    EventRef e = Make(kEventClassWebResourceLoad, kEventWebResourceIdentifierForInitialRequest, dataSource);
    if (e == nullptr) return nullptr;
    CFURLRef url = URLOf(uri);
    if (url != nullptr) SetEventParameter(e, kEventParamWebURL, typeCFURLRef, sizeof url, &url);
    if (request != nullptr) SetEventParameter(e, kEventParamWebRequest, typeWebRequest, sizeof request, &request);
    SendEventToEventTargetWithOptions(e, Target(), kEventTargetDontPropagate);
    CFTypeRef id = nullptr;
    if (GetEventParameter(e, kEventParamWebResourceID, typeCFTypeRef, nullptr, sizeof id, nullptr, &id) != noErr)
      id = nullptr;
    if (id != nullptr) CFRetain(id);
    ReleaseEvent(e);
    if (url != nullptr) CFRelease(url);
    return id;
  }
  void ResourceResponse(void* dataSource, const void* id, void* response, uint64_t length) override {
    if (EventRef e = ResourceEvent(kEventWebResourceDidReceiveResponse, dataSource, id)) {
      if (response != nullptr) SetEventParameter(e, kEventParamWebResponse, typeWebResponse, sizeof response, &response);
      Send(e, kEventTargetDontPropagate | kEventTargetSendToAllHandlers);
    }
    if (EventRef e = ResourceEvent(kEventWebResourceDidReceiveContentLength, dataSource, id)) {
      // The length is clamped to fit the parameter: a 5 GiB resource is reported as 4294967295
      // bytes.
      const UInt32 received = length > UINT32_MAX ? UINT32_MAX : UInt32(length);
      SetEventParameter(e, kEventParamWebContentLength, typeUInt32, sizeof received, &received);
      Send(e, kEventTargetDontPropagate | kEventTargetSendToAllHandlers);
    }
  }
  void ResourceFinished(void* dataSource, const void* id) override {
    if (EventRef e = ResourceEvent(kEventWebResourceDidFinishLoading, dataSource, id))
      Send(e, kEventTargetDontPropagate | kEventTargetSendToAllHandlers);
    // Balances the retain in ResourceStarted. It happens even when the event could not be made, so
    // the identifier never leaks.
    if (id != nullptr) CFRelease(static_cast<CFTypeRef>(id));
  }
  void ResourceFailed(void* dataSource, const void* id, void* error) override {
    if (EventRef e = ResourceEvent(kEventWebResourceDidFailLoading, dataSource, id)) {
      SetEventParameter(e, kEventParamWebError, typeWebError, sizeof error, &error);
      Send(e, kEventTargetDontPropagate | kEventTargetSendToAllHandlers);
    }
    if (id != nullptr) CFRelease(static_cast<CFTypeRef>(id));
  }

  // --- The window ('WBWO') ---
  void MouseOverElement(const std::string& link, const std::string& image) override {
    // The dictionary holds only the entries whose URL is non-empty and parses. Over an element
    // with neither, an empty dictionary is still sent, so the host learns that the pointer left a
    // link.
    CFMutableDictionaryRef element =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The pairs hold references to the two parameters, which outlive the loop, so no string is
    // copied.
    for (const auto& [key, uri] : {std::pair<const char*, const std::string&>{kWebElementLinkURLKey, link},
                                   std::pair<const char*, const std::string&>{kWebElementImageURLKey, image}}) {
      if (uri.empty()) continue;
      CFURLRef url = URLOf(uri);
      if (url == nullptr) continue;
      CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
      // The dictionary's CF callbacks retain key and value, so both local references are released
      // right after.
      CFDictionarySetValue(element, name, url);
      CFRelease(name);
      CFRelease(url);
    }
    CFDictionaryRef value = element;
    ValueEvent(kEventClassWebWindow, kEventWebWindowMouseMovedOverElement, nullptr, kEventParamWebElement,
               typeCFDictionaryRef, sizeof value, &value);
    CFRelease(element);
  }

  // The host may answer a web view of this bundle: the new window's page
  // loads in it, which is then told to show.
  bool CreateWindow(const std::string& uri, void* request) override {
    // The host may answer with kEventParamWebNewView. Only a view registered in Bridges() counts;
    // for any other answer, or none, false is returned and nothing is loaded.
    EventRef e = Make(kEventClassWebWindow, kEventWebWindowCreateWebView, nullptr);
    if (e == nullptr) return false;
    if (request != nullptr) SetEventParameter(e, kEventParamWebRequest, typeWebRequest, sizeof request, &request);
    CFURLRef url = URLOf(uri);
    if (url != nullptr) SetEventParameter(e, kEventParamWebURL, typeCFURLRef, sizeof url, &url);
    HIViewRef answer = nullptr;
    // A failed send leaves no answer to read, so the parameter is read only after a successful
    // one.
    if (SendEventToEventTargetWithOptions(e, Target(), kEventTargetDontPropagate) != noErr ||
        GetEventParameter(e, kEventParamWebNewView, typeWebView, nullptr, sizeof answer, nullptr, &answer) != noErr)
      answer = nullptr;
    ReleaseEvent(e);
    if (url != nullptr) CFRelease(url);
    Bridge* other = answer != nullptr ? Of(answer) : nullptr;
    if (other == nullptr) return false;
    // An empty URI loads nothing, leaving the new view as the host made it before it is shown.
    if (!uri.empty()) other->engine->Load(uri);
    // The show event goes through the other bridge, so it reaches the new view's handlers and not
    // this view's.
    if (EventRef show = other->Make(kEventClassWebWindow, kEventWebWindowShow, nullptr))
      other->Send(show, kEventTargetDontPropagate);
    return true;
  }

  // Script dialogs and refused downloads are counted for the web view, not
  // for one page: a page that reloads itself (or another that it opens) goes
  // on with the count. From the third dialog in a row each offers to stop
  // them; past kDialogsBeforeDrop, or once stopped, further dialogs are
  // dropped (alerts pass, confirms answer Cancel) and the status line says
  // so. A refused download is told once; later ones only in the status line.
  // The count starts again when the host loads a page itself, or after a
  // minute without any.
  void ScriptAlert(const std::string& message) override {
    // An alert has nothing to answer; whether it was shown, dropped or stopped changes nothing for
    // the page.
    DialogItemIndex item = ScriptDialog(message, false);
    (void)item;
  }

  bool ScriptConfirm(const std::string& message) override {
    // Only OK answers true. A dropped confirm and one answered with Stop Dialogs both come back as
    // Cancel and read false.
    return ScriptDialog(message, true) == kAlertStdAlertOKButton;
  }

  void DownloadRefused(const std::string& name) override {
    // The quiet check runs before counting, so a refusal after a calm minute starts a fresh count
    // at one and shows its alert again.
    Quieted();
    lastFlood_ = GetCurrentEventTime();
    ++refusedDownloads_;
    // From the second refusal on, only the status line tells. The third refusal, for example, sets
    // "3 downloads refused."
    if (refusedDownloads_ > 1) {
      Notice();
      return;
    }
    const std::string text = "The page asked to download " + (name.empty() ? std::string("a file") : "\"" + name + "\"") +
                             ". A preview saves no downloads.";
    CFStringRef message = UTF8String(text);
    CFStringRef explanation =
        UTF8String("Open the page in a web browser to download the file there. Further downloads this page asks "
                   "for are refused without this message.");
    DialogRef alert = nullptr;
    if (CreateStandardAlert(kAlertNoteAlert, message, explanation, nullptr, &alert) == noErr) {
      DialogItemIndex item = 0;
      RunStandardAlert(alert, nullptr, &item);
    }
    if (message != nullptr) CFRelease(message);
    if (explanation != nullptr) CFRelease(explanation);
  }

  // The host loads a page itself: its dialogs may show again.
  void HostLoads() {
    // Notice writes the status line only when dialogs are stopped or more than one download was
    // refused. The line is cleared only in those cases, so a status the page set itself is
    // otherwise left alone.
    const bool told = dialogsStopped_ || refusedDownloads_ > 1;
    dialogs_ = 0;
    dialogsStopped_ = false;
    droppedDialogs_ = 0;
    refusedDownloads_ = 0;
    if (told) SetStatusText(std::string());
  }

  // Defined after Chooser, which it needs in full.
  void ChooseFile(std::function<void(const std::string* path)> done) override;

 private:
  EventTargetRef Target() { return HIObjectGetEventTarget(reinterpret_cast<HIObjectRef>(view)); }

  // A non-null data source is remembered in dataSource_, so later events that come without one,
  // such as titles and icons, name the latest. Returns nullptr when the event cannot be created,
  // and callers then send nothing.
  EventRef Make(EventClass cls, EventKind kind, void* dataSource) {
    EventRef e = nullptr;
    if (CreateEvent(nullptr, cls, kind, GetCurrentEventTime(), kEventAttributeNone, &e) != noErr) return nullptr;
    if (dataSource != nullptr) {
      dataSource_ = dataSource;
      SetEventParameter(e, kEventParamWebDataSource, typeWebDataSource, sizeof dataSource, &dataSource);
    }
    return e;
  }
  // The event is always released here; callers must not touch it after Send.
  OSStatus Send(EventRef e, OptionBits options) {
    const OSStatus status = SendEventToEventTargetWithOptions(e, Target(), options);
    ReleaseEvent(e);
    return status;
  }
  void FrameEvent(EventKind kind, void* dataSource) {
    if (EventRef e = Make(kEventClassWebFrameLoad, kind, dataSource))
      Send(e, kEventTargetDontPropagate | kEventTargetSendToAllHandlers);
  }
  // An event that carries one value besides its data source.
  void ValueEvent(EventClass cls, EventKind kind, void* dataSource, EventParamName name, EventParamType type,
                  ByteCount size, const void* value) {
    EventRef e = Make(cls, kind, dataSource);
    if (e == nullptr) return;
    SetEventParameter(e, name, type, size, value);
    Send(e, kEventTargetDontPropagate | kEventTargetSendToAllHandlers);
  }
  // A frame event that also names the address now on screen ('URL ').
  void AddressEvent(EventKind kind, void* dataSource) {
    EventRef e = Make(kEventClassWebFrameLoad, kind, dataSource);
    if (e == nullptr) return;
    // The address is read from the engine when the event is sent, so it names the engine's current
    // URI.
    CFURLRef url = engine != nullptr ? URLOf(engine->URI()) : nullptr;
    if (url != nullptr) SetEventParameter(e, kEventParamWebURL, typeCFURLRef, sizeof url, &url);
    Send(e, kEventTargetDontPropagate | kEventTargetSendToAllHandlers);
    if (url != nullptr) CFRelease(url);
  }

  // With the two limits, dialogs one and two show plainly and dialogs three to five offer Stop
  // Dialogs. The sixth call finds dialogs_ at 5, stops the dialogs and drops it, so at most five
  // dialogs show between resets.
  DialogItemIndex ScriptDialog(const std::string& message, bool confirm) {
    Quieted();
    lastFlood_ = GetCurrentEventTime();
    if (!dialogsStopped_ && dialogs_ >= kDialogsBeforeDrop) dialogsStopped_ = true;
    if (dialogsStopped_) {
      ++droppedDialogs_;
      Notice();
      return kAlertStdAlertCancelButton;
    }
    ++dialogs_;
    const bool offerStop = dialogs_ >= kDialogsBeforeStop;
    AlertStdCFStringAlertParamRec param{};
    GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
    param.movable = true;
    param.helpButton = false;
    param.defaultText = kAlertDefaultOKTextCF;
    // An alert gets a single OK button; only a confirm gets Cancel, and 0 means no button answers
    // as cancel.
    param.cancelText = confirm ? kAlertDefaultCancelTextCF : nullptr;
    CFStringRef stop = offerStop ? UTF8String("Stop Dialogs") : nullptr;
    param.otherText = stop;
    param.defaultButton = kAlertStdAlertOKButton;
    param.cancelButton = confirm ? kAlertStdAlertCancelButton : 0;
    CFStringRef text = UTF8String(message);
    CFStringRef explanation =
        offerStop ? UTF8String("This page keeps showing dialogs. Stop Dialogs silences this preview's dialogs until "
                               "you load a page in it again.")
                  : nullptr;
    DialogRef alert = nullptr;
    DialogItemIndex item = 0;
    if (CreateStandardAlert(kAlertStopAlert, text, explanation, &param, &alert) == noErr)
      RunStandardAlert(alert, nullptr, &item);
    // All three strings are released whether or not the alert could be created; null entries are
    // skipped.
    for (CFStringRef s : {text, explanation, stop})
      if (s != nullptr) CFRelease(s);
    // The time the user took to answer is not the page's.
    lastFlood_ = GetCurrentEventTime();
    if (offerStop && item == kAlertStdAlertOtherButton) {
      // Stopping also reports the stop in the status line, and the caller gets Cancel, so a
      // confirm answered with Stop Dialogs reads false.
      dialogsStopped_ = true;
      Notice();
      return kAlertStdAlertCancelButton;
    }
    return item;
  }

  // A minute without a dialog or a download: the page has calmed down.
  void Quieted() {
    // A lastFlood_ of 0 means nothing has been counted yet. Event times count seconds: a last
    // dialog at 100.0 and a new one at 161.0 differ by 61, which resets every count.
    if (lastFlood_ > 0 && GetCurrentEventTime() - lastFlood_ > kQuietSeconds) HostLoads();
  }

  // The status line tells what was held back.
  void Notice() {
    std::string text;
    // Both notes may combine: stopped dialogs with two held back and three refusals read "Dialogs
    // of this page are blocked (2 held back). 3 downloads refused."
    if (dialogsStopped_)
      text = droppedDialogs_ > 0 ? "Dialogs of this page are blocked (" + std::to_string(droppedDialogs_) + " held back)."
                                 : "Dialogs of this page are blocked.";
    if (refusedDownloads_ > 1)
      text += std::string(text.empty() ? "" : " ") + std::to_string(refusedDownloads_) + " downloads refused.";
    SetStatusText(text);
  }

  void SetStatusText(const std::string& text) {
    // An empty text makes an empty string, which clears the line; the event is a window event,
    // sent with no data source.
    CFStringRef value = UTF8String(text);
    if (value == nullptr) return;
    ValueEvent(kEventClassWebWindow, kEventWebWindowSetStatusText, nullptr, kEventParamWebStatusText, typeCFStringRef,
               sizeof value, &value);
    CFRelease(value);
  }

  static constexpr int kDialogsBeforeStop = 3;
  static constexpr int kDialogsBeforeDrop = 5;
  // Compared with differences of GetCurrentEventTime, which are in seconds.
  static constexpr double kQuietSeconds = 60;
  // Dialogs shown since the last reset; a dropped dialog adds to droppedDialogs_ instead.
  int dialogs_ = 0;
  bool dialogsStopped_ = false;
  int droppedDialogs_ = 0;
  int refusedDownloads_ = 0;
  // Time of the last dialog or refused download, updated again after each dialog is answered.
  EventTime lastFlood_ = 0;
  EventRef ResourceEvent(EventKind kind, void* dataSource, const void* id) {
    EventRef e = Make(kEventClassWebResourceLoad, kind, dataSource);
    // The identifier is stored as it came from the host, null included, so each resource event
    // carries the same value the host gave.
    if (e != nullptr) SetEventParameter(e, kEventParamWebResourceID, typeCFTypeRef, sizeof id, &id);
    return e;
  }

  // Set by LoadFailed, cleared by LoadStarted; it holds back the finish the engine reports after a
  // failure.
  bool failed_ = false;
  // Not owned; it is only passed on in later events.
  void* dataSource_ = nullptr;
};

// --- The file button's chooser ---

struct Chooser;
std::vector<Chooser*>& Choosers() {
  // Allocated once and never destroyed. It holds the choosers whose dialog has not terminated,
  // which lets ChooseFile tell whether the dialog's callback already ended its chooser.
  static auto* open = new std::vector<Chooser*>();
  return *open;
}

// One run of the choose-file dialog; it ends when the dialog terminates.
struct Chooser {
  std::function<void(const std::string* path)> done;
  // The dialog's callback may answer on the user's action and again on terminate; the flag makes
  // done run at most once.
  bool answered = false;
  static bool Open(Chooser* c) {
    for (Chooser* o : Choosers())
      if (o == c) return true;
    return false;
  }
  // Removes the chooser from the open list and deletes it; the pointer must not be used
  // afterwards.
  static void End(Chooser* c) {
    auto& open = Choosers();
    for (auto it = open.begin(); it != open.end(); ++it)
      if (*it == c) {
        open.erase(it);
        break;
      }
    delete c;
  }
  void Answer(const std::string* path) {
    if (answered) return;
    answered = true;
    done(path);
  }
};

std::string PathOf(const FSRef& ref) {
  // Starts at PATH_MAX and multiplies by four after each failure. From 4096 it tries 16384, 65536,
  // 262144 and 1048576; if that last try fails, the empty string is returned and the caller treats
  // it as no choice.
  std::vector<UInt8> path(PATH_MAX);
  for (;;) {
    const OSStatus status = FSRefMakePath(&ref, path.data(), UInt32(path.size()));
    // FSRefMakePath ends the path with a NUL, and the string stops there.
    if (status == noErr) return reinterpret_cast<const char*>(path.data());
    if (path.size() >= (1u << 20)) return std::string();
    path.resize(path.size() * 4);
  }
}

void OpenDialogEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* data) {
  auto* chooser = static_cast<Chooser*>(data);
  if (selector == kNavCBUserAction && parms != nullptr) {
    std::string path;
    bool chosen = false;
    // Any action other than Choose, or a reply that cannot be read, answers with nullptr, which
    // the page hears as Cancel.
    if (NavDialogGetUserAction(parms->context) == kNavUserActionChoose) {
      NavReplyRecord reply{};
      if (NavDialogGetReply(parms->context, &reply) == noErr) {
        FSRef ref{};
        // Only the first selected item is read; ChooseFile turns off multiple selection.
        if (reply.validRecord &&
            AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) == noErr) {
          path = PathOf(ref);
          chosen = !path.empty();
        }
        NavDisposeReply(&reply);
      }
    }
    chooser->Answer(chosen ? &path : nullptr);
  } else if (selector == kNavCBTerminate && parms != nullptr) {
    // Answering before End matters, because End deletes the chooser. After a user action this
    // answer is ignored, and without one the page still hears Cancel.
    chooser->Answer(nullptr);
    NavDialogDispose(parms->context);
    Chooser::End(chooser);
  }
}

CFStringRef CopyApplicationName() {
  if (CFBundleRef main = CFBundleGetMainBundle()) {
    CFStringRef key = CFStringCreateWithCString(nullptr, "CFBundleName", kCFStringEncodingUTF8);
    // The Info.plist value is not owned, so it is retained before returning, and the caller always
    // releases whatever comes back.
    CFTypeRef name = CFBundleGetValueForInfoDictionaryKey(main, key);
    CFRelease(key);
    if (name != nullptr && CFGetTypeID(name) == CFStringGetTypeID())
      return static_cast<CFStringRef>(CFRetain(name));
  }
  // The fallback name is used when the bundle has no such key or its value is not a string.
  return CFStringCreateWithCString(nullptr, "Quorvel", kCFStringEncodingUTF8);
}

void Bridge::ChooseFile(std::function<void(const std::string* path)> done) {
  auto* chooser = new Chooser{std::move(done)};
  // Registered before the dialog exists, so the terminate callback's End always finds it.
  Choosers().push_back(chooser);
  NavDialogCreationOptions options{};
  NavGetDefaultDialogCreationOptions(&options);
  options.optionFlags &= ~kNavAllowMultipleFiles;
  CFStringRef client = CopyApplicationName();
  options.clientName = client;
  options.parentWindow = HIViewGetWindow(view);
  // Window-modal on the view's window when it has one; otherwise the whole application waits.
  options.modality = options.parentWindow != nullptr ? kWindowModalityWindowModal : kWindowModalityAppModal;
  NavDialogRef dialog = nullptr;
  OSStatus status = NavCreateChooseFileDialog(&options, nullptr, OpenDialogEventProc, nullptr, nullptr, chooser, &dialog);
  if (client != nullptr) CFRelease(client);
  if (status == noErr) status = NavDialogRun(dialog);
  if (status != noErr) {
    // The dialog could not be made or run: the page hears Cancel.
    if (dialog != nullptr) NavDialogDispose(dialog);
    // If the callback already terminated the dialog, the chooser is gone from the list and is left
    // alone; otherwise the page hears Cancel and the chooser is freed here.
    if (Chooser::Open(chooser)) {
      chooser->Answer(nullptr);
      Chooser::End(chooser);
    }
  }
}

OSStatus ViewEnds(EventHandlerCallRef, EventRef, void* data) {
  auto* bridge = static_cast<Bridge*>(data);
  // Unregistering first makes BridgeOf answer null for this view, so the exported functions do
  // nothing for it. Returning eventNotHandledErr lets the other dispose handlers of the control
  // run as well.
  Bridges().erase(bridge->view);
  delete bridge;
  return eventNotHandledErr;
}

Bridge* BridgeOf(HIViewRef view) { return view != nullptr ? Bridge::Of(view) : nullptr; }

}  // namespace

// --- The nine functions ---

OSTRELLE_EXPORT void WebKitInitCarbon() { web::EngineInitialize(); }

namespace {

// A web view whose page processes may read the site's folder (in WebKit's
// sandbox; a folder is given to page processes before the first of them
// starts, so it is named when the view is made). Called by the exported
// functions, never through them: the host may hold variables of their names.
HIViewRef CreateView(CFStringRef folder) {
  // The folder goes to the engine as UTF-8, empty when null. If the engine or the native view
  // cannot be made, the bridge is deleted and null is returned.
  auto* bridge = new Bridge();
  bridge->engine = web::CreateEngine(bridge, UTF8Of(folder));
  HIViewRef view = nullptr;
  if (bridge->engine == nullptr || HINativeViewCreate(bridge->engine->Widget(), &view) != noErr) {
    delete bridge;
    return nullptr;
  }
  bridge->view = view;
  Bridges()[view] = bridge;
  // The dispose handler is what frees the bridge, and it receives the bridge as its data.
  static const EventTypeSpec kDispose[] = {{kEventClassControl, kEventControlDispose}};
  InstallEventHandler(HIObjectGetEventTarget(reinterpret_cast<HIObjectRef>(view)), ViewEnds, 1, kDispose, bridge,
                      nullptr);
  return view;
}

}  // namespace

OSTRELLE_EXPORT HIViewRef WebKitCreateHIView() { return CreateView(nullptr); }

OSTRELLE_EXPORT HIViewRef WebKitCreateHIViewForSite(CFStringRef folder) { return CreateView(folder); }

// Loads nothing for a text that is no URL.
OSTRELLE_EXPORT void WebKitLoadURL(CFStringRef url, HIViewRef view) {
  Bridge* bridge = BridgeOf(view);
  if (bridge == nullptr || url == nullptr) return;
  // The counts are reset before the URL is parsed, so even a text that is no URL lets dialogs show
  // again.
  bridge->HostLoads();
  CFURLRef parsed = CFURLCreateWithString(nullptr, url, nullptr);
  if (parsed == nullptr) return;
  // The engine receives the URL in CFURL's own string form.
  const std::string text = UTF8Of(CFURLGetString(parsed));
  CFRelease(parsed);
  if (!text.empty()) bridge->engine->Load(text);
}

// Shows the HTML text as a page at the base URL (none: about:blank), so
// that its relative links, images and style sheets resolve against it.
OSTRELLE_EXPORT void WebKitLoadHTMLString(CFStringRef html, CFStringRef baseURL, HIViewRef view) {
  Bridge* bridge = BridgeOf(view);
  if (bridge == nullptr || html == nullptr) return;
  bridge->HostLoads();
  // A null base URL becomes an empty string through UTF8Of.
  bridge->engine->LoadHTML(UTF8Of(html), UTF8Of(baseURL));
}

// Whether the view's pages run their scripts.
OSTRELLE_EXPORT void WebKitSetScriptsEnabled(HIViewRef view, Boolean enabled) {
  if (Bridge* bridge = BridgeOf(view)) bridge->engine->SetScriptsEnabled(enabled);
}

OSTRELLE_EXPORT void WebKitReload(HIViewRef view) {
  if (Bridge* bridge = BridgeOf(view)) {
    // A reload asked by the host counts as the host loading a page, so the page's dialogs may show
    // again.
    bridge->HostLoads();
    bridge->engine->Reload();
  }
}

OSTRELLE_EXPORT void WebKitStopLoading(HIViewRef view) {
  if (Bridge* bridge = BridgeOf(view)) bridge->engine->Stop();
}

OSTRELLE_EXPORT void WebKitGoBack(HIViewRef view) {
  if (Bridge* bridge = BridgeOf(view)) bridge->engine->GoBack();
}

OSTRELLE_EXPORT void WebKitGoForward(HIViewRef view) {
  if (Bridge* bridge = BridgeOf(view)) bridge->engine->GoForward();
}

OSTRELLE_EXPORT Boolean WebKitCanGoBack(HIViewRef view) {
  Bridge* bridge = BridgeOf(view);
  // False for any view this bundle did not make or has disposed; the same holds for
  // WebKitCanGoForward.
  return bridge != nullptr && bridge->engine->CanGoBack();
}

OSTRELLE_EXPORT Boolean WebKitCanGoForward(HIViewRef view) {
  Bridge* bridge = BridgeOf(view);
  return bridge != nullptr && bridge->engine->CanGoForward();
}
