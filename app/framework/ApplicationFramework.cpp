/*
 * Binds Carbon windows to framework objects through the reference constant and pointer-sized
 * window properties under the 'WIND' creator, sets a window's title and proxy icon from its
 * document, and builds the open-document and window-close events and sends them to their targets.
 * Alerts turn UTF-8 or Latin-1 texts into CFStrings, run a standard caution alert and release
 * every string they made. Most calls leave their Toolbox result in the shared Err global rather
 * than returning it, and each later call overwrites it, so a caller checks Err right after the
 * call it cares about.
 */
#include "ApplicationFramework.h"

#include <cstdint>
#include <string>

#include "PascalCarbonCommon.h"
#include "TDocumentUnit.h"

// These globals start empty; ApplicationCreator falls back to kQuorvelCreator while
// ApplicationSignature is 0.
TPreferenceHandler* AppPrefs = nullptr;
OSType ApplicationSignature = 0;
IBNibRef ApplicationNib = nullptr;
Boolean ApplicationQuitting = false;

TObject* TWindowGetObject(WindowRef window) {
  if (window == nullptr) return nullptr;
  // The reference constant is pointer-sized; 0 or negative means none.
  const intptr_t value = intptr_t(GetWRefCon(window));
  return value > 0 ? reinterpret_cast<TObject*>(value) : nullptr;
}

TObject* TWindowGetPane(WindowRef window) {
  void* pane = nullptr;
  // A missing or oversized property leaves pane nil, so this returns nil too.
  TWindowGetProperty(kTWindowPaneTag, pane, window);
  return static_cast<TObject*>(pane);
}

void TWindowSetProperty(OSType tag, const void* value, ByteCount size, WindowRef window) {
  // Only the pointer value itself is stored: size is capped at a pointer's, and the address of the
  // parameter, not the data it points to, is handed over. For example, a size of 16 on a 64-bit
  // build becomes 8.
  if (size > sizeof value) size = sizeof value;
  Err = SetWindowProperty(window, kTWindowPropertyCreator, tag, size, &value);
}

void TWindowGetProperty(OSType tag, void*& value, WindowRef window) {
  value = nullptr;
  ByteCount size = 0;
  Err = GetWindowPropertySize(window, kTWindowPropertyCreator, tag, &size);
  // A property larger than a pointer cannot fit in value, so it counts as absent and value stays
  // nil; Err is still noErr when only this size test failed.
  if (Err != noErr || size > sizeof value) return;
  void* read = nullptr;
  Err = GetWindowProperty(window, kTWindowPropertyCreator, tag, size, nullptr, &read);
  if (Err == noErr) value = read;
}

void TWindowRemoveProperty(OSType tag, WindowRef window) {
  Err = RemoveWindowProperty(window, kTWindowPropertyCreator, tag);
}

void TWindowSetDocument(TDocument* document, WindowRef window) {
  // With no document, the window gets an empty title and no proxy icon.
  if (document == nullptr) {
    Err = SetWindowTitleWithCFString(window, CFSTR(""));
    Err = RemoveWindowProxy(window);
  } else if (FSValidFSRef(document->file)) {
    // The whole name, in every script: the short form is for lists.
    // A file another program deleted keeps the name it had.
    const std::string full = FSRefExists(document->file) ? FSGetFullName(document->file) : std::string();
    // Title stays nil when the file is gone, its name is empty or the name is not valid UTF-8, and
    // the document's own name is shown instead.
    CFStringRef title = full.empty() ? nullptr : CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(full.data()),
                                                CFIndex(full.size()), kCFStringEncodingUTF8, false);
    Err = SetWindowTitleWithCFString(window, title != nullptr ? title : CFSTR(document->name));
    // Only the string created here is released; the CFSTR fallback is a constant.
    if (title != nullptr) CFRelease(title);
    // The proxy icon is set to the document's file reference.
    Err = HIWindowSetProxyFSRef(window, &document->file);
  } else {
    // A document without a valid file reference shows its name and no proxy icon.
    Err = SetWindowTitleWithCFString(window, CFSTR(document->name));
    Err = RemoveWindowProxy(window);
  }
}

ApplicationOpenCommandOptions GetDefaultOpenCommandOptions() {
  // Value-initialised, so every field is zero or empty: no URL, no line, no event and no data
  // block.
  ApplicationOpenCommandOptions options{};
  return options;
}

EventRef CreateCommandEvent(UInt32 commandID) {
  EventRef event = nullptr;
  // The outcome is read from event, not from Err; a failed CreateEvent leaves event nil.
  Err = CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &event);
  if (event == nullptr) return nullptr;
  HICommand command{};
  command.commandID = commandID;
  // Only commandID is set; every other HICommand field stays zero.
  Err = SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  return event;
}

void SendOpenDocumentCommand(const FSRef& file, Boolean newWindow) {
  EventRef event = CreateCommandEvent(kHICommandOpenDocument);
  if (event == nullptr) return;
  Err = SetEventParameter(event, kEventParamOpenFile, typeFSRef, sizeof file, &file);
  Err = SetEventParameter(event, kEventParamOpenNewWindow, typeBoolean, sizeof newWindow, &newWindow);
  // The file and flag were copied into the event, and the application target handles it before
  // this returns.
  Err = SendEventToEventTarget(event, GetApplicationEventTarget());
  ReleaseEvent(event);
}

void SendOpenDocumentCommandWithOptions(const ApplicationOpenCommandOptions& options) {
  EventRef event = CreateCommandEvent(kHICommandOpenDocument);
  if (event == nullptr) return;
  // An invalid file is left out, so receivers reading 'FREF' find no file.
  if (FSValidFSRef(options.file))
    Err = SetEventParameter(event, kEventParamOpenFile, typeFSRef, sizeof options.file, &options.file);
  // The record's bytes are copied into one parameter; the event and data pointers inside it travel
  // as bare addresses.
  Err = SetEventParameter(event, kEventParamOpenOptions, typeVoidPtr, sizeof options, &options);
  Err = SendEventToEventTarget(event, GetApplicationEventTarget());
  ReleaseEvent(event);
}

WindowRef NewOwningWindow(EventRef event) {
  WindowRef window = nullptr;
  // The result is ignored; on failure window stays nil.
  GetEventParameter(event, kEventParamControlCurrentOwningWindow, typeWindowRef, nullptr, sizeof window, nullptr,
                    &window);
  return window;
}

Str255 ShortUTF8(std::string bytes) {
  // A Str255 holds at most 255 bytes.
  if (bytes.size() > 255) {
    size_t cut = 255;
    while (cut > 0 && (UInt8(bytes[cut]) & 0xC0) == 0x80) --cut;
    bytes.resize(cut);
  }
  return Str255(std::string_view(bytes));
}

CFStringRef CreateTextUTF8OrLatin1(const std::string& utf8) {
  const auto* bytes = reinterpret_cast<const UInt8*>(utf8.data());
  // Strict UTF-8 first; any invalid sequence makes this nil and the same bytes are read as
  // Latin-1.
  CFStringRef text = CFStringCreateWithBytes(nullptr, bytes, CFIndex(utf8.size()), kCFStringEncodingUTF8, false);
  if (text == nullptr)
    text = CFStringCreateWithBytes(nullptr, bytes, CFIndex(utf8.size()), kCFStringEncodingISOLatin1, false);
  return text;
}

DialogItemIndex RunCautionAlert(const CautionAlertRequest& request) {
  CFStringRef error = CreateTextUTF8OrLatin1(request.error);
  CFStringRef explanation = CreateTextUTF8OrLatin1(request.explanation);
  // A nil button text creates no string, leaving that field of the alert parameters nil.
  CFStringRef ok = request.okText != nullptr ? CreateTextUTF8OrLatin1(request.okText) : nullptr;
  CFStringRef other = request.otherText != nullptr ? CreateTextUTF8OrLatin1(request.otherText) : nullptr;
  AlertStdCFStringAlertParamRec param{};
  GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne);
  param.defaultText = ok;
  // The system's own cancel text is used; it is not created here, so it is not released.
  param.cancelText = request.cancel ? kAlertDefaultCancelTextCF : nullptr;
  param.otherText = other;
  param.defaultButton = request.defaultButton;
  param.cancelButton = request.cancelButton;
  DialogRef alert = nullptr;
  // Preset so that a failed CreateStandardAlert still returns a button. For example, cancelButton
  // 0 with defaultButton OK returns OK.
  DialogItemIndex hit = request.cancelButton != 0 ? request.cancelButton : request.defaultButton;
  if (CreateStandardAlert(kAlertCautionAlert, error, explanation, &param, &alert) == noErr)
    RunStandardAlert(alert, nullptr, &hit);
  // Releases only the strings made above and skips the nil ones.
  for (CFStringRef text : {error, explanation, ok, other})
    if (text != nullptr) CFRelease(text);
  return hit;
}

Boolean ConfirmByClick(const std::string& error, const std::string& explanation, const char* okText) {
  CautionAlertRequest request;
  request.error = error;
  request.explanation = explanation;
  request.okText = okText;
  request.cancel = true;
  // Default and cancel both point at Cancel, so Return and Escape both cancel; only a click on the
  // ok button yields true.
  request.defaultButton = kAlertStdAlertCancelButton;
  request.cancelButton = kAlertStdAlertCancelButton;
  return RunCautionAlert(request) == kAlertStdAlertOKButton;
}

EventRef CreateWindowCloseEvent(WindowRef window) {
  EventRef event = nullptr;
  // Unlike CreateCommandEvent, the result code decides here.
  if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, 0, kEventAttributeNone, &event) != noErr)
    return nullptr;
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  return event;
}

void SendCloseEvent(WindowRef window) {
  EventRef event = CreateWindowCloseEvent(window);
  if (event == nullptr) return;
  // Handled by the window's own event target before this returns.
  Err = SendEventToEventTarget(event, GetWindowEventTarget(window));
  ReleaseEvent(event);
}

CloseRequest CloseRequestOf(EventRef event) {
  if (event == nullptr) return kCloseRequestOther;
  Boolean quit = false;
  // The quit flag is tested first, so a window close event carrying kEventParamCloseAllWindows
  // true counts as a quit. A missing parameter simply falls through.
  if (GetEventParameter(event, kEventParamCloseAllWindows, typeBoolean, nullptr, sizeof quit, nullptr, &quit) ==
          noErr &&
      quit)
    return kCloseRequestQuit;
  if (GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowClose)
    return kCloseRequestCloseEvent;
  return kCloseRequestOther;
}

// Picks one of three values by close source in a single call; a nil event yields other.
UInt32 CloseRequestAction(EventRef event, UInt32 quit, UInt32 closeEvent, UInt32 other) {
  switch (CloseRequestOf(event)) {
    case kCloseRequestQuit: return quit;
    case kCloseRequestCloseEvent: return closeEvent;
    default: return other;
  }
}

OSType ApplicationCreator() { return ApplicationSignature != 0 ? ApplicationSignature : kQuorvelCreator; }
