// Standard alerts and the beep, through the display host's presenters.
#include <new>
#include <unordered_set>

#include "AlertsInternal.h"
#include "CFString.h"
#include "CFStringInternal.h"
#include "DesktopHost.h"
#include "EventTargetInternal.h"
#include "headless/HeadlessInternal.h"

// An alert made by CreateStandardAlert keeps only its request. Its address is the DialogRef handed
// to the caller and recorded in LiveDialogs.
struct __CDialog {
  AlertRequest request;
};

// A text button exists when its text is non-empty, and the help button exists when its flag is
// set. Any other item number, 0 included, counts as absent, which Present and Settle rely on.
bool AlertHasButton(const AlertRequest& r, SInt16 item) {
  switch (item) {
    case kAlertStdAlertOKButton: return !r.okText.empty();
    case kAlertStdAlertCancelButton: return !r.cancelText.empty();
    case kAlertStdAlertOtherButton: return !r.otherText.empty();
    case kAlertStdAlertHelpButton: return r.helpButton;
  }
  return false;
}

namespace {

AlertPresenter gAlertPresenter = nullptr;
BeepPresenter gBeepPresenter = nullptr;

// Holds the alerts that were created but not yet run or disposed. RunStandardAlert and
// DisposeDialog act only on members, so a ref that was already used returns paramErr or is
// ignored. The set is allocated once and never freed.
std::unordered_set<DialogRef>& LiveDialogs() {
  static auto* s = new std::unordered_set<DialogRef>;
  return *s;
}

const char* const kOKText = "OK";
const char* const kCancelText = "Cancel";
const char* const kOtherText = "Don't Save";

// The input is a Pascal string: a length byte, then that many Mac Roman bytes, each converted to
// UTF-8 on its own. A null pointer or a length of 0 gives an empty string.
std::string MacRomanToUTF8(ConstStringPtr p) {
  std::string out;
  if (p == nullptr) return out;
  for (int i = 1; i <= p[0]; ++i) {
    UniChar ch = __CFMacRomanToUnicode(p[i]);
    __CFAppendUTF8(out, &ch, 1);
  }
  return out;
}

// A null pointer leaves the button out, and the all-ones pointer asks for the standard text. A
// text that converts to nothing also falls back to the standard text, so a present button is never
// unlabeled.
std::string ButtonText(ConstStringPtr p, const char* standard) {
  if (p == nullptr) return std::string();
  if (p == reinterpret_cast<ConstStringPtr>(-1)) return standard;
  std::string s = MacRomanToUTF8(p);
  return s.empty() ? std::string(standard) : s;
}

// Null and any object that is not a CFString both read as empty text.
std::string CFText(CFStringRef s) {
  if (s == nullptr || CFGetTypeID(s) != CFStringGetTypeID()) return std::string();
  return __CFStringGetUTF8(s);
}

// Takes the same three cases as the Pascal-string overload, with CFString texts.
std::string ButtonText(CFStringRef s, const char* standard) {
  if (s == nullptr) return std::string();
  if (s == reinterpret_cast<CFStringRef>(-1)) return standard;
  std::string t = CFText(s);
  return t.empty() ? std::string(standard) : t;
}

bool Has(const AlertRequest& r, SInt16 item) { return AlertHasButton(r, item); }

// An alert always has a way out: without any button it gets OK, and the
// default and cancel buttons name buttons it has.
void Settle(AlertRequest& r, SInt16 defaultButton, SInt16 cancelButton) {
  // OK is added only when all three text buttons are absent. A help button alone does not count as
  // a way out.
  if (r.okText.empty() && r.cancelText.empty() && r.otherText.empty()) r.okText = kOKText;
  // A default that names a missing button, or the help button, moves to the first present one of
  // OK, Cancel and Other. Example: only cancelText is set and the default is OK, so the default
  // becomes Cancel, the same button as the cancel button.
  if (!Has(r, defaultButton) || defaultButton == kAlertStdAlertHelpButton) {
    defaultButton = !r.okText.empty()       ? kAlertStdAlertOKButton
                    : !r.cancelText.empty() ? kAlertStdAlertCancelButton
                                            : kAlertStdAlertOtherButton;
  }
  r.defaultButton = defaultButton;
  // A cancel button that the alert lacks, or the help button, becomes 0, meaning the alert has
  // none.
  r.cancelButton = Has(r, cancelButton) && cancelButton != kAlertStdAlertHelpButton ? cancelButton : 0;
}

SInt16 Present(const AlertRequest& r) {
  // With no presenter installed, the headless path answers.
  SInt16 hit = gAlertPresenter ? gAlertPresenter(r) : HeadlessPresentAlert(r);
  // An answer that names a button the alert does not have, such as 0, is replaced by the default
  // button. Callers therefore always get a present button.
  return Has(r, hit) ? hit : r.defaultButton;
}

}  // namespace

// Passing nullptr sends later alerts back to the headless path.
void DesktopHostSetAlertPresenter(AlertPresenter presenter) { gAlertPresenter = presenter; }
// Passing nullptr sends later beeps back to HeadlessBeep.
void DesktopHostSetBeepPresenter(BeepPresenter presenter) { gBeepPresenter = presenter; }

// The buttons of either parameter record (short-string or CFString texts);
// no record means OK alone.
template <typename ParamRec>
static void SettleButtons(AlertRequest& r, const ParamRec* param) {
  // With no record, the default stays OK and there is no cancel button.
  SInt16 defaultButton = kAlertStdAlertOKButton;
  SInt16 cancelButton = 0;
  if (param == nullptr) {
    r.okText = kOKText;
  } else {
    // Each text goes through ButtonText, where null leaves that button out. A record with all
    // three texts null still ends up with OK, which Settle adds.
    r.okText = ButtonText(param->defaultText, kOKText);
    r.cancelText = ButtonText(param->cancelText, kCancelText);
    r.otherText = ButtonText(param->otherText, kOtherText);
    r.helpButton = param->helpButton != 0;
    defaultButton = param->defaultButton;
    cancelButton = param->cancelButton;
  }
  Settle(r, defaultButton, cancelButton);
}

OSErr StandardAlert(AlertType inAlertType, ConstStr255Param inError, ConstStr255Param inExplanation,
                    const AlertStdAlertParamRec* inAlertParam, SInt16* outItemHit) {
  // Off the main thread nothing is shown and *outItemHit is left as it was.
  if (!EventCoreCheckMainThread("StandardAlert")) return paramErr;
  AlertRequest r;
  r.kind = inAlertType;
  r.error = MacRomanToUTF8(inError);
  r.explanation = MacRomanToUTF8(inExplanation);
  SettleButtons(r, inAlertParam);
  SInt16 hit = Present(r);
  if (outItemHit) *outItemHit = hit;
  return noErr;
}

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* param, UInt32 version) {
  // Only version one is accepted. The record is zeroed first, so every field not set below is 0 or
  // null.
  if (param == nullptr || version != kStdCFStringAlertVersionOne) return paramErr;
  *param = AlertStdCFStringAlertParamRec{};
  param->version = kStdCFStringAlertVersionOne;
  param->defaultText = kAlertDefaultOKTextCF;
  param->defaultButton = kAlertStdAlertOKButton;
  param->position = kWindowDefaultPosition;
  return noErr;
}

OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert) {
  // The output is cleared before any other check, so the caller sees null on every failure.
  if (outAlert == nullptr) return paramErr;
  *outAlert = nullptr;
  if (!EventCoreCheckMainThread("CreateStandardAlert")) return paramErr;
  // The nothrow form turns an allocation failure into memFullErr instead of an exception.
  auto* d = new (std::nothrow) __CDialog;
  if (d == nullptr) return memFullErr;
  AlertRequest& r = d->request;
  r.kind = alertType;
  r.error = CFText(error);
  r.explanation = CFText(explanation);
  SettleButtons(r, param);
  // The registration is what RunStandardAlert and DisposeDialog check before they touch the alert.
  LiveDialogs().insert(d);
  *outAlert = d;
  return noErr;
}

// The filter procedure is not used.
OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP, DialogItemIndex* outItemHit) {
  if (!EventCoreCheckMainThread("RunStandardAlert")) return paramErr;
  if (inAlert == nullptr || LiveDialogs().count(inAlert) == 0) return paramErr;
  // Taken out of the registry before it is shown: a nested loop cannot run it twice.
  LiveDialogs().erase(inAlert);
  SInt16 hit = Present(inAlert->request);
  // The alert is freed once it has been shown. Calling DisposeDialog on it afterwards does
  // nothing, because it is no longer registered.
  delete inAlert;
  if (outItemHit) *outItemHit = hit;
  return noErr;
}

void DisposeDialog(DialogRef theDialog) {
  // A null, unknown or already used ref is ignored, so a second disposal does nothing.
  if (theDialog == nullptr || LiveDialogs().erase(theDialog) == 0) return;
  delete theDialog;
}

// The argument is unused.
void SysBeep(short) {
  if (gBeepPresenter)
    gBeepPresenter();
  else
    HeadlessBeep();
}

// Shows a stop alert with UTF-8 texts and waits for it to be dismissed. The button chosen is
// discarded.
void RunStopAlert(const std::string& error, const std::string& explanation) {
  const auto copy = [](const std::string& text) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                   kCFStringEncodingUTF8, false);
  };
  CFStringRef e = copy(error), x = copy(explanation);
  DialogRef alert = nullptr;
  // Without an error text no alert is shown. An explanation that failed to convert is null and
  // reads as empty text through CFText.
  if (e != nullptr && CreateStandardAlert(kAlertStopAlert, e, x, nullptr, &alert) == noErr && alert != nullptr) {
    DialogItemIndex hit = 0;
    RunStandardAlert(alert, nullptr, &hit);
  }
  // Both strings are released here, because CreateStandardAlert keeps copies of their text rather
  // than the strings.
  if (e != nullptr) CFRelease(e);
  if (x != nullptr) CFRelease(x);
}
