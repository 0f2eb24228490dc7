/*
 * Runs the find pane: the find and replace fields, option boxes and result strip, either in its
 * own window or embedded in another. Create looks the controls up by signature and ID, restores
 * their states and strings from the preferences, and installs the key handlers; Close writes the
 * states back before the pane's view goes. Find and Replace act on the find object of the front
 * editor window, which PrepareFind first gives that window's document and the pane's settings, and
 * then add the used text to the recent list. The engine reaches the pane only through the hook
 * table that InstallFindPaneHooks registers.
 */
#include "TFindPaneUnit.h"

#include <string>
#include <utility>

#include "ApplicationFramework.h"
#include "CFArray.h"
#include "Dialogs.h"
#include "HIView.h"
#include "PascalCarbonCommon.h"
#include "THIQueryViewUnit.h"
#include "TPreferencesUnit.h"
#include "WASTE.h"
#include "plinthora/Plinthora.h"

// Create compares its own name with kFindPaneNibName to recognise the embedded layout, which needs
// its buttons made by hand.
const char kFindWindowNibName[] = "Find Window";
const char kFindPaneFullNibName[] = "Find Pane (Full)";
const char kFindPaneNibName[] = "Find Pane";
const char kFindPaneSplitNibName[] = "Find Pane (Split)";

namespace {

// The window property under which an editor window keeps its TFind; FindObjectOfWindow reads it
// back.
constexpr OSType kFindObjectTag = 'QURY';
constexpr SInt16 kEditorWindowKind = 1;
// Raw key codes tested by TFindButtonHandler::HandleEvent.
constexpr UInt32 kReturnKeyCode = 36;
constexpr UInt32 kEscapeKeyCode = 53;

// Create reads all of these; Close writes the three box states and the two current strings, and
// RememberString writes the two recent lists.
const char kFindWholeWordsKey[] = "FindWholeWords";
const char kFindIgnoreCaseKey[] = "FindIgnoreCase";
const char kFindFileWrapKey[] = "FindFileWrap";
const char kFindRecentFindKey[] = "FindRecentFindStrings";
const char kFindRecentReplaceKey[] = "FindRecentReplaceStrings";
const char kFindCurrentKey[] = "FindCurrentString";
const char kFindCurrentReplaceKey[] = "FindCurrentReplaceString";

// Set by FindPaneSetFrontEditorWindow; while it is nil, FindFrontEditorWindow falls back to the
// frontmost visible window of kind 1.
FindFrontEditorWindowProc gFrontEditorWindow = nullptr;

// Nil for a nil root; otherwise whatever HIViewFindByID leaves in view, which starts as nil.
HIViewRef FindView(HIViewRef root, OSType signature, SInt32 id) {
  HIViewRef view = nullptr;
  if (root != nullptr) HIViewFindByID(root, HIViewID{signature, id}, &view);
  return view;
}

// A field's text as UTF-8, whole.
std::string FieldText(ControlRef field) {
  if (field == nullptr) return std::string();
  CFStringRef text = HIViewCopyText(field);
  if (text == nullptr) return std::string();
  // The buffer holds the largest UTF-8 size the string could need, plus one byte for the
  // terminator.
  std::string bytes(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8)) + 1,
                    '\0');
  // A failed conversion gives an empty string rather than a partial one.
  if (!CFStringGetCString(text, bytes.data(), CFIndex(bytes.size()), kCFStringEncodingUTF8)) bytes.clear();
  // Cuts the string to the terminator that CFStringGetCString wrote, which drops the spare bytes
  // the buffer was sized with.
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  CFRelease(text);
  return bytes;
}

// The result can be nil, and RememberString checks for that.
CFStringRef CreateUTF8String(std::string_view bytes) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()),
                                 kCFStringEncodingUTF8, false);
}

// A missing box counts as unchecked, so GetUserSettings leaves that option off.
Boolean Checked(ControlRef box) { return box != nullptr && GetControl32BitValue(box) != 0; }

// Without preferences the box keeps the state the nib gave it.
void SetChecked(ControlRef box, const char* key) {
  if (box != nullptr && AppPrefs != nullptr) SetControl32BitValue(box, AppPrefs->GetBooleanValue(key) ? 1 : 0);
}

void SaveChecked(ControlRef box, const char* key) {
  if (box != nullptr && AppPrefs != nullptr) AppPrefs->SetBooleanValue(key, Checked(box));
}

// The stored recent strings as the combo box offers them: the 25 most recent.
void FillRecentList(ControlRef field, const char* key) {
  if (field == nullptr) return;
  CFArrayRef stored = nullptr;
  if (AppPrefs != nullptr) {
    CFTypeRef value = AppPrefs->GetTypeValue(key);
    // GetTypeValue's value is released by this code; a value that is not an array is released at
    // once and treated as no stored list.
    if (value != nullptr && CFGetTypeID(value) == CFArrayGetTypeID())
      stored = CFArrayRef(value);
    else if (value != nullptr)
      CFRelease(value);
  }
  // stored is nil here when the preference is missing or has the wrong type.
  CFArrayRef list = FindCopyRecentStrings(stored);
  SetControlData(field, 0, kHIComboBoxListTag, sizeof list, &list);
  CFRelease(list);
  if (stored != nullptr) CFRelease(stored);
}

// The current string of the field from the preferences, any character kept.
void FillCurrentString(ControlRef field, const char* key) {
  if (field == nullptr || AppPrefs == nullptr) return;
  CFTypeRef value = AppPrefs->GetTypeValue(key);
  // A value that is not a string leaves the field's text as the nib set it.
  if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()) HIViewSetText(field, CFStringRef(value));
  if (value != nullptr) CFRelease(value);
}

void SaveCurrentString(ControlRef field, const char* key) {
  if (field == nullptr || AppPrefs == nullptr) return;
  CFStringRef text = HIViewCopyText(field);
  // A field that gives no text still overwrites the preference with an empty string, so an older
  // string does not come back.
  if (text == nullptr) text = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  AppPrefs->SetTypeValue(key, text);
  CFRelease(text);
}

// Adds a used text to the recent strings (keeping the 25 most recent) and to
// the field's list when it is new there.
void RememberString(ControlRef field, const char* key, std::string_view text) {
  CFStringRef string = CreateUTF8String(text);
  if (string == nullptr) return;
  // Empty text is never remembered, neither in the preferences nor in the field's list.
  if (CFStringGetLength(string) > 0) {
    if (AppPrefs != nullptr) {
      CFTypeRef value = AppPrefs->GetTypeValue(key);
      CFArrayRef stored = value != nullptr && CFGetTypeID(value) == CFArrayGetTypeID() ? CFArrayRef(value) : nullptr;
      // A new array is built from the old one, which may be nil, and the text, and it replaces the
      // stored value.
      CFArrayRef updated = FindCopyAddingRecentString(stored, string);
      AppPrefs->SetTypeValue(key, updated);
      CFRelease(updated);
      if (value != nullptr) CFRelease(value);
    }
    if (field != nullptr) {
      Boolean known = false;
      // Linear scan for an exact, case-sensitive match among the combo box's items.
      const ItemCount count = HIComboBoxGetItemCount(field);
      for (CFIndex i = 0; i < CFIndex(count) && !known; ++i) {
        CFStringRef item = nullptr;
        if (HIComboBoxCopyTextItemAtIndex(field, i, &item) == noErr && item != nullptr) {
          known = CFStringCompare(item, string, 0) == kCFCompareEqualTo;
          CFRelease(item);
        }
      }
      if (!known) {
        // New items go at the end and the oldest are removed from index 0; with a full list, one
        // append is followed by one removal from the front.
        HIComboBoxAppendTextItem(field, string, nullptr);
        while (CFIndex(HIComboBoxGetItemCount(field)) > kFindRecentStringLimit) HIComboBoxRemoveItemAtIndex(field, 0);
      }
    }
  }
  CFRelease(string);
}

// --- The engine's hooks -----------------------------------------------------

FindOptions HookGetUserSettings(TFindPane* pane) { return pane->GetUserSettings(); }
// The hooks below adapt the pane's members to the engine's hook table.
THIQueryView* HookGetQueryView(TFindPane* pane) { return pane->queryView; }

// True only when the pane's view is visible, its window is the active non-floating one (or no
// window is active), and the keyboard focus is the pane's view or lies inside it, found by walking
// superviews up from the focus.
Boolean HookHoldsFocus(TFindPane* pane) {
  if (pane == nullptr || pane->paneView == nullptr || !HIViewIsVisible(pane->paneView)) return false;
  WindowRef window = HIViewGetWindow(pane->paneView);
  WindowRef active = ActiveNonFloatingWindow();
  if (window == nullptr || (active != nullptr && active != window)) return false;
  ControlRef focus = nullptr;
  if (GetKeyboardFocus(window, &focus) != noErr) return false;
  for (HIViewRef v = focus; v != nullptr; v = HIViewGetSuperview(v))
    if (v == pane->paneView) return true;
  return false;
}

}  // namespace

// Walks the window list from the front and skips invisible windows and windows that have no
// object.
TWindow* FrontWindowObjectOfKind(SInt16 kind) {
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w))
    if (IsWindowVisible(w) && GetWindowKind(w) == kind)
      if (TWindow* window = GetWindowObject(w)) return window;
  return nullptr;
}

// Nil when the front window of the kind has no pane that is a TPane.
TPane* FrontPaneOfKind(SInt16 kind) {
  TWindow* window = FrontWindowObjectOfKind(kind);
  if (window == nullptr || window->window == nullptr) return nullptr;
  return dynamic_cast<TPane*>(TWindowGetPane(window->window));
}

// On false nothing built is left alive: a window that fails to build releases both objects, and a
// pane that fails is released and its window closed. Callers must not touch either object after
// false.
Boolean BuildPaneWindow(TWindow* window, const char* windowNib, const char* preferenceKey, SInt16 kind, TPane* pane,
                        const char* paneNib, IBNibRef nib) {
  window->SetPreferences(AppPrefs);
  window->SetPreferenceKey(preferenceKey);
  window->Create(windowNib, nib);
  if (window->window == nullptr) {
    window->Release();
    pane->Release();
    return false;
  }
  // The kind is set so that later lookups by kind, such as OpenFindWindow's, find this window.
  SetWindowKind(window->window, kind);
  pane->Create(paneNib, nib);
  if (pane->paneView == nullptr) {
    pane->Release();
    SInt32 status = 0;
    window->Close(status);
    return false;
  }
  // The pane's command handler goes on the window, which is the target TFindButtonHandler sends
  // its commands to.
  pane->InstallCommandHandler(window->window);
  pane->Attach(window->window);
  return true;
}

void FindPaneSetFrontEditorWindow(FindFrontEditorWindowProc proc) { gFrontEditorWindow = proc; }

TWindow* FindFrontEditorWindow() {
  if (gFrontEditorWindow != nullptr) return gFrontEditorWindow();
  return FrontWindowObjectOfKind(kEditorWindowKind);
}

// Nil for a window without the property, because value starts as nil.
TFind* FindObjectOfWindow(TWindow* window) {
  if (window == nullptr || window->window == nullptr) return nullptr;
  void* value = nullptr;
  window->GetProperty(kFindObjectTag, value);
  return static_cast<TFind*>(value);
}

// The table is static so that the pointer handed to FindSetPaneHooks stays valid for the whole
// run.
void InstallFindPaneHooks() {
  static const FindPaneHooks hooks = {HookGetUserSettings, ActiveFindWindowPane, HookGetQueryView,
                                      FindFrontEditorWindow, HookHoldsFocus};
  FindSetPaneHooks(&hooks);
  InstallFindEditorHooks();
}

// ---------------------------------------------------------------------------
// TFindPane

void FindPaneFindControls(HIViewRef paneView, ControlRef& findField, ControlRef& replaceField,
                          ControlRef& wholeWordsBox, ControlRef& ignoreCaseBox) {
  // Both fields share kFindPaneFieldID and differ by signature; the option boxes use IDs 128 and
  // 129 here, and Create adds 130 for wrap. A view that is missing comes back nil, and every
  // helper accepts nil.
  findField = FindView(paneView, kFindPaneFindSignature, kFindPaneFieldID);
  replaceField = FindView(paneView, kFindPaneReplaceSignature, kFindPaneFieldID);
  wholeWordsBox = FindView(paneView, kFindPaneOptionSignature, 128);
  ignoreCaseBox = FindView(paneView, kFindPaneOptionSignature, 129);
}

void TFindPane::Create(const Str63& name, IBNibRef nib) {
  // The base Create makes paneView, and every lookup below needs it.
  TPane::Create(name, nib);
  SetClassString("TFindPane");
  FindPaneFindControls(paneView, findField, replaceField, wholeWordsBox, ignoreCaseBox);
  wrapBox = FindView(paneView, kFindPaneOptionSignature, 130);
  // A strip that is not a THIQueryView gives nil from the dynamic_cast.
  if (HIViewRef strip = FindView(paneView, kFindPaneQuerySignature, 128))
    queryView = dynamic_cast<THIQueryView*>(HIViewGetObjectRef(strip));
  if (name == Str63(kFindPaneNibName)) {
    // The embedded layout draws its buttons itself.
    const struct {
      OSType signature;
      SInt32 id;
      SInt16 kind;
    } buttons[] = {{kFindPanePlacardSignature, 128, 2}, {kFindPaneFindSignature, kFindPaneButtonID, 1},
                   {kFindPaneReplaceSignature, kFindPaneButtonID, 1}, {kFindPaneReplaceAllSignature, kFindPaneButtonID, 1},
                   {kFindPaneOptionSignature, 128, 2}, {kFindPaneOptionSignature, 129, 2}};
    for (const auto& b : buttons)
      if (HIViewRef view = FindView(paneView, b.signature, b.id)) HICustomButtonCreate(b.kind, view);
  }
  // States and strings are restored only after all the controls have been found.
  SetChecked(wholeWordsBox, kFindWholeWordsKey);
  SetChecked(ignoreCaseBox, kFindIgnoreCaseKey);
  SetChecked(wrapBox, kFindFileWrapKey);
  FillRecentList(findField, kFindRecentFindKey);
  FillRecentList(replaceField, kFindRecentReplaceKey);
  FillCurrentString(findField, kFindCurrentKey);
  FillCurrentString(replaceField, kFindCurrentReplaceKey);
  // The find field's handler turns Return into find and Escape into close; the pane-wide handler
  // is escapeOnly, so Return in other controls does nothing here.
  if (findField != nullptr) {
    keyHandler = new TFindButtonHandler();
    keyHandler->Install(GetControlEventTarget(findField));
    keyHandler->AppendEvent(kEventClassKeyboard, kEventRawKeyDown);
  }
  // Escape anywhere in the pane closes it.
  if (paneView != nullptr) {
    escapeHandler = new TFindButtonHandler();
    escapeHandler->escapeOnly = true;
    escapeHandler->Install(GetControlEventTarget(paneView));
    escapeHandler->AppendEvent(kEventClassKeyboard, kEventRawKeyDown);
  }
}

// Flags are ORed into the value options starts with; a missing wrap box gives wrap false.
FindOptions TFindPane::GetUserSettings() {
  FindOptions options;
  options.findText = FieldText(findField);
  options.replaceText = FieldText(replaceField);
  if (Checked(wholeWordsBox)) options.flags |= weFindWholeWords;
  if (Checked(ignoreCaseBox)) options.flags |= weFindCaseInsensitive;
  options.wrap = Checked(wrapBox);
  return options;
}

TFind* TFindPane::FrontFind() { return FindObjectOfWindow(FindFrontEditorWindow()); }

// destination is checked with IsValidWindowPtr before its object is read; failing that, the front
// editor's find object is used.
TFind* TFindPane::OwnFind() {
  // The owner may be gone already (a closing window): the window is the one
  // the pane's view went into, and only while its object lives.
  TWindow* window = destination != nullptr && IsValidWindowPtr(destination) ? GetWindowObject(destination) : nullptr;
  if (TFind* find = FindObjectOfWindow(window)) return find;
  return FrontFind();
}

namespace {

// The front editor window's find object, given the window's text document
// and the pane's settings; nil (with a beep) without one.
TFind* PrepareFind(TFindPane* pane) {
  // The document is set before the options, and both are set before each search.
  TWindow* window = FindFrontEditorWindow();
  TFind* find = FindObjectOfWindow(window);
  if (find == nullptr) {
    SysBeep(1);
    return nullptr;
  }
  find->GetQueryDocument(window);
  find->SetOptions(pane->GetUserSettings());
  return find;
}

}  // namespace

void TFindPane::Find(Boolean all) {
  TFind* find = PrepareFind(this);
  if (find == nullptr) return;
  // Read back from the options after SetOptions, so it equals the find field's text.
  const std::string text = find->options.findText;
  if (all) {
    // The caret goes to the start of the text before FindAll.
    if (find->instance != nullptr) WESetSelection(0, 0, find->instance);
    CFArrayRef list = find->FindAll(text);
    // The result list goes to the drawing when there is one; otherwise it is released here.
    if (list != nullptr && find->drawing != nullptr)
      find->drawing->SetResults(list);
    else if (list != nullptr)
      CFRelease(list);
  } else {
    find->Find(text);
  }
  // The text is remembered whether or not anything was found.
  RememberString(findField, kFindRecentFindKey, text);
}

void TFindPane::Replace(Boolean all) {
  TFind* find = PrepareFind(this);
  if (find == nullptr) return;
  const std::string findText = find->options.findText;
  const std::string replaceText = find->options.replaceText;
  if (all) {
    find->ReplaceAll(findText, replaceText, false);
  } else {
    SInt32 start = 0, end = 0;
    if (find->instance != nullptr) WEGetSelection(&start, &end, find->instance);
    // With an empty selection the next match is found first, so Replace has something selected to
    // replace.
    if (start == end) find->Find(findText);
    find->Replace(replaceText);
  }
  // Only the replacement text is remembered here, in the replace field's list.
  RememberString(replaceField, kFindRecentReplaceKey, replaceText);
}

void TFindPane::SelectRange(CFRange range) {
  TFind* find = FrontFind();
  if (find == nullptr) return;
  // The strip's active item is reduced by one before it reaches the drawing: item 1 selects result
  // 0.
  if (find->drawing != nullptr && queryView != nullptr) find->drawing->SetSelected(queryView->GetActiveItem() - 1);
  // The selection collapses to a caret at the result's start.
  if (find->instance != nullptr) WESetSelection(SInt32(range.location), SInt32(range.location), find->instance);
}

void TFindPane::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  TPane::ProcessCommand(command, event, result);
  // Runs only when the base class left the command unhandled and the pane is visible.
  if (result == noErr || paneView == nullptr || !HIViewIsVisible(paneView)) return;
  switch (command.commandID) {
    case kHICommandFindPaneFind:
      // Find All is used only when the deployment version is 2.1; with any other version the
      // button finds the next match.
      Find(kDeploymentVersionMajor == 2 && kDeploymentVersionMinor == 1);
      break;
    case kHICommandFindPaneReplace:
      Replace(false);
      break;
    case kHICommandFindPaneReplaceAll:
      Replace(true);
      break;
    case kHICommandFindPaneQueryBack:
    case kHICommandFindPaneQueryForward:
      // The strip has stepped already; its current result is the one to show.
      if (queryView == nullptr) return;
      SelectRange(queryView->GetActiveRange());
      break;
    default:
      // Commands not listed here leave result as it was, so they travel on.
      return;
  }
  result = noErr;
}

void TFindPane::Close() {
  // The find object is looked up before TPane::Close, while destination still leads to the window.
  TFind* find = OwnFind();
  if (find != nullptr && find->drawing != nullptr) find->drawing->Clear();
  // Another pane that drives the find object keeps it.
  if (find != nullptr && find->controller != nullptr && find->controller != this) find = nullptr;
  // States are saved before TPane::Close, because the controls end with the view.
  SaveChecked(wholeWordsBox, kFindWholeWordsKey);
  SaveChecked(ignoreCaseBox, kFindIgnoreCaseKey);
  SaveChecked(wrapBox, kFindFileWrapKey);
  SaveCurrentString(findField, kFindCurrentKey);
  SaveCurrentString(replaceField, kFindCurrentReplaceKey);
  // Closing ends the object with its view.
  TPane::Close();
  if (find != nullptr) {
    find->SetController(nullptr);
    find->SetDrawing(nullptr);
  }
}

void TFindPane::Release() {
  // The handlers are released before the pane so that no key event reaches a released pane.
  if (keyHandler != nullptr) keyHandler->Release();
  keyHandler = nullptr;
  if (escapeHandler != nullptr) escapeHandler->Release();
  escapeHandler = nullptr;
  // A find object must not lead back to a pane that is gone.
  if (TFind* find = OwnFind(); find != nullptr && find->controller == this) find->SetController(nullptr);
  TPane::Release();
}

// ---------------------------------------------------------------------------
// TFindButtonHandler

void TFindButtonHandler::HandleEvent(EventRef event, UInt32 eventClass, UInt32 eventKind, SInt32& result) {
  // Only raw key downs are handled; every other event keeps its result.
  if (eventClass != kEventClassKeyboard || eventKind != kEventRawKeyDown) return;
  UInt32 keyCode = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
  if (keyCode != kReturnKeyCode && keyCode != kEscapeKeyCode) return;
  if (keyCode == kReturnKeyCode && escapeOnly) return;
  // Falls back to the front non-floating window when no window is active.
  WindowRef active = ActiveNonFloatingWindow();
  if (active == nullptr) active = FrontNonFloatingWindow();
  if (active != nullptr)
    SendHICommand(GetWindowEventTarget(active),
                  keyCode == kReturnKeyCode ? kHICommandFindPaneFind : kHICommandFindPaneClose);
  // Return and Escape are marked handled even when no window received the command.
  result = noErr;
}

// ---------------------------------------------------------------------------
// The find window

void TFindWindow::Close(SInt32& status) {
  // The pane is closed first so that it saves its settings while its views still exist.
  if (window != nullptr) {
    if (auto* pane = dynamic_cast<TFindPane*>(TWindowGetPane(window))) pane->Close();
  }
  TWindow::Close(status);
}

TFindPane* ActiveFindWindowPane() { return dynamic_cast<TFindPane*>(FrontPaneOfKind(kFindWindowKind)); }

TFindPane* OpenFindWindow(IBNibRef nib) {
  // Only one find window is kept: an open one is brought forward with focus in its find field, and
  // nil is returned.
  if (TWindow* open = FrontWindowObjectOfKind(kFindWindowKind); open != nullptr && open->window != nullptr) {
    SelectWindow(open->window);
    if (auto* pane = dynamic_cast<TFindPane*>(TWindowGetPane(open->window)); pane != nullptr && pane->findField)
      SetKeyboardFocus(open->window, pane->findField, kControlFocusNextPart);
    return nullptr;
  }
  auto* window = new TFindWindow();
  auto* pane = new TFindPane();
  // On failure BuildPaneWindow has already disposed of both objects.
  if (!BuildPaneWindow(window, kFindWindowNibName, "Find", kFindWindowKind, pane, kFindPaneFullNibName, nib))
    return nullptr;
  window->Show();
  return pane;
}
