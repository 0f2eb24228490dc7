/*
 * TPreferenceWindow keeps a CF array of PaneRecords, one per toolbar button, which the array's
 * release callback deletes. A button's command or Ctrl+Page Up/Down goes through ShowPaneAt: the
 * ClosePane hook, the button's selected mark, then LoadPane, which stores and closes the shown
 * pane, makes a TWindowPreferencePane from the interface file, attaches it and resizes the window
 * to its height. The loaded pane calls the window's SetValue and RestoreValue hooks for each keyed
 * control. Input tracking shares one procedure across controls and keeps the installed handlers in
 * an array whose release callback removes them. TCFArrayBrowser shows and edits strings in place;
 * TPreferenceArrayBrowser reads data records from one preference key and writes them back on
 * Synchronize.
 */
#include "TPreferenceWindowUnit.h"

#include <algorithm>
#include <cstring>

#include "ApplicationFramework.h"
#include "CFPreferenceUtilities.h"
#include "CFString.h"
#include "CFTree.h"
#include "HIToolbar.h"
#include "KeyboardAccess.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "THIToolbarUnit.h"
#include "TPreferencesUnit.h"

namespace {

// The pane list owns its records.
void ReleasePaneRecord(CFAllocatorRef, const void* value) { delete static_cast<const PaneRecord*>(value); }
// No retain callback: the array takes the new record as is, and its release deletes it, so
// CFRelease(Panes) frees every record.
const CFArrayCallBacks kPaneRecordCallbacks = {0, nullptr, ReleasePaneRecord, nullptr, nullptr};

PaneRecord* PaneAt(CFArrayRef panes, CFIndex index) {
  return static_cast<PaneRecord*>(const_cast<void*>(CFArrayGetValueAtIndex(panes, index)));
}

// ---------------------------------------------------------------------------
// Input tracking: one procedure for the whole run, the window as its data.

EventHandlerUPP gInputHandler = nullptr;

// Both accepted text and control hits arrive here with the window as user data; other events of
// the class are not installed for.
OSStatus HandleInputTracking(EventHandlerCallRef, EventRef event, void* userData) {
  auto* window = static_cast<TPreferenceWindow*>(userData);
  ControlRef control = nullptr;
  if (GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control) !=
          noErr ||
      control == nullptr)
    return eventNotHandledErr;
  const Str255 key = CFPreferencesGetKey(control);
  if (GetEventClass(event) == kEventClassControl && GetEventKind(event) == kEventControlHit)
    window->HandleMenuPreference(key, control);
  else if (GetEventClass(event) == kEventClassTextField && GetEventKind(event) == kEventTextAccepted)
    window->HandleTextPreference(key, control);
  // Never handled, so the control's own behaviour continues after the hook.
  return eventNotHandledErr;
}

void RemoveTrackingHandler(CFAllocatorRef, const void* value) {
  RemoveEventHandler(static_cast<EventHandlerRef>(const_cast<void*>(value)));
}
// Releasing the array removes each handler it holds.
const CFArrayCallBacks kTrackingHandlerCallbacks = {0, nullptr, RemoveTrackingHandler, nullptr, nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// TPreferenceWindow

TPreferenceWindow::TPreferenceWindow() { SetClassString("TPreferenceWindow"); }

void TPreferenceWindow::SetToolbarIdentifier(const Str255& identifier) { ToolbarIdentifier = identifier; }

Str255 TPreferenceWindow::GetActivePane() { return ActivePane; }

void TPreferenceWindow::AddPane(UInt32 iconCreator, UInt32 iconType, UInt32 command, const Str63& label,
                                const Str63& paneName) {
  CreateToolbar(ToolbarIdentifier, 0);
  // Made on the first AddPane; SelectPane, MarkSelectedItem and key paging all return early while
  // it is nil.
  if (Panes == nullptr) Panes = CFArrayCreateMutable(nullptr, 0, &kPaneRecordCallbacks);
  auto* record = new PaneRecord();
  record->command = command;
  record->label = label;
  record->paneName = paneName;
  CFArrayAppendValue(Panes, record);
  // Without a toolbar the record is still kept, so the pane can be shown by SelectPane or paging.
  if (toolbar != nullptr) toolbar->Append(0, iconCreator, iconType, label, command, true, true);
}

void TPreferenceWindow::Create(const Str63& name, IBNibRef inNib) {
  TWindow::Create(name, inNib);
  SetClassString("TPreferenceWindow");
  if (window == nullptr) return;
  // Keys nothing in the pane took: Ctrl+Page Up/Down step through the
  // panes, Tab and Shift+Tab through every control of the pane shown.
  HIWindowSetKeyboardReachesEveryControl(window, true);
  // Raw key downs carry Ctrl+Page Up/Down, Unicode text input carries Tab; both reach HandleEvent.
  AddEventType(kEventClassKeyboard, kEventRawKeyDown);
  AddEventType(kEventClassTextInput, kEventTextInputUnicodeForKeyEvent);
  // The first pane is loaded before Show, so the window first appears at that pane's height; with
  // no panes nothing loads.
  SelectPane(0);
  Show();
}

Boolean TPreferenceWindow::CreateOfKind(const Str63& name, IBNibRef inNib, SInt16 kind) {
  Create(name, inNib);
  if (window == nullptr) {
    // Releases this object, so the caller must not use it after false.
    Release();
    return false;
  }
  SetWindowKind(window, kind);
  return true;
}

void TPreferenceWindow::MarkSelectedItem(CFIndex index) {
  if (Panes == nullptr || index < 0 || index >= CFArrayGetCount(Panes) || window == nullptr) return;
  HIToolbarRef bar = nullptr;
  if (GetWindowToolbar(window, &bar) != noErr || bar == nullptr) return;
  CFArrayRef items = nullptr;
  if (HIToolbarCopyItems(bar, &items) != noErr || items == nullptr) return;
  // Matching is by command ID, so every item with the pane's command is selected and all others
  // deselected.
  const UInt32 command = PaneAt(Panes, index)->command;
  // One button shows as chosen: the pane's.
  for (CFIndex i = 0; i < CFArrayGetCount(items); ++i) {
    auto item = static_cast<HIToolbarItemRef>(const_cast<void*>(CFArrayGetValueAtIndex(items, i)));
    MenuCommand own = 0;
    HIToolbarItemGetCommandID(item, &own);
    if (own == command)
      Err = HIToolbarItemChangeAttributes(item, kHIToolbarItemSelected, 0);
    else
      Err = HIToolbarItemChangeAttributes(item, 0, kHIToolbarItemSelected);
  }
  // HIToolbarCopyItems hands back a copy the caller releases.
  CFRelease(items);
}

void TPreferenceWindow::SelectPane(SInt16 index) {
  if (Panes == nullptr || index < 0 || index >= CFArrayGetCount(Panes)) return;
  // Unlike ShowPaneAt, the ClosePane hook is not called here.
  MarkSelectedItem(index);
  LoadPane(PaneAt(Panes, index));
}

TPane* TPreferenceWindow::GetShownPane() {
  if (window == nullptr) return nullptr;
  // The window's pane property can still name a pane its view has already ended; TPaneIsLive
  // filters that out.
  auto* pane = static_cast<TPane*>(TWindowGetPane(window));
  return TPaneIsLive(pane) ? pane : nullptr;
}

void TPreferenceWindow::LoadPane(PaneRecord* record) {
  if (record == nullptr || window == nullptr) return;
  if (TPane* shown = GetShownPane()) {
    // Called before Close so the subclass reads the pane's controls while they still exist.
    SetPaneValues(ActivePane, preferences);
    // Closing stores the values of its keyed controls.
    shown->Close();
    TWindowRemoveProperty(kTWindowPaneTag, window);
  }
  // Set before Create, so GetActivePane answers the new label during the restore hooks Create
  // runs.
  ActivePane = record->label;
  auto* pane = new TWindowPreferencePane();
  // Needed before Create: its restore walk calls RestoreValue on this window through the pane.
  pane->Window = this;
  pane->SetHandler(preferences);
  pane->Create(record->paneName, nib);
  if (pane->paneView == nullptr) {
    // No such pane in the interface file: nothing to show.
    pane->Release();
    return;
  }
  SetupPane(record->paneName, pane);
  pane->Attach(window);

  // The window takes the pane's height below its own title bar and toolbar,
  // and keeps its width.
  Rect structure{}, content{}, paneBounds{};
  if (GetWindowBounds(window, kWindowStructureRgn, &structure) == noErr &&
      GetWindowBounds(window, kWindowContentRgn, &content) == noErr &&
      GetWindowBounds(pane->nibWindow, kWindowContentRgn, &paneBounds) == noErr) {
    // With the structure top at 100 and the content top at 172, frameAbove is 72; a pane content
    // 300 high gives bottom 100 + 72 + 300 = 472, while left and right stay the structure's.
    const SInt32 frameAbove = content.top - structure.top;
    Rect bounds = structure;
    bounds.bottom = SInt16(structure.top + frameAbove + (paneBounds.bottom - paneBounds.top));
    // The resize is immediate here, whatever the effect asks.
    Err = TransitionWindow(window, kWindowSlideTransitionEffect, kWindowResizeTransitionAction, &bounds);
    HIRect frame{};
    // The root's bounds are read after the resize, so the pane view fills the new content.
    Err = HIViewGetBounds(HIViewGetRoot(window), &frame);
    Err = HIViewSetFrame(pane->paneView, &frame);
  }
}

void TPreferenceWindow::ProcessCommand(const HICommand& command, EventRef event, SInt32& result) {
  // Looked up first: the window's own commands may close it, and then
  // nothing of it may be touched.
  CFIndex index = -1;
  for (CFIndex i = 0; Panes != nullptr && i < CFArrayGetCount(Panes) && index < 0; ++i)
    if (PaneAt(Panes, i)->command == command.commandID) index = i;
  TWindow::ProcessCommand(command, event, result);
  // Not a pane command; a pane command reloads its pane even when it is already shown.
  if (index < 0) return;
  ShowPaneAt(index);
}

void TPreferenceWindow::ShowPaneAt(CFIndex index) {
  // The subclass hook runs before the button is marked and the new pane loads.
  ClosePane(ActivePane);
  MarkSelectedItem(index);
  LoadPane(PaneAt(Panes, index));
}

SInt32 TPreferenceWindow::HandleEvent(EventRef event) {
  // Mac key codes of Page Up and Page Down; the command key is Ctrl here.
  constexpr UInt32 kPageUpKeyCode = 116, kPageDownKeyCode = 121;
  constexpr UInt32 kCommandKey = 1u << 8, kShiftKey = 1u << 9, kOptionKey = 1u << 11, kControlKey = 1u << 12;
  if (window == nullptr) return TWindow::HandleEvent(event);
  if (GetEventClass(event) == kEventClassTextInput && GetEventKind(event) == kEventTextInputUnicodeForKeyEvent) {
    UniChar typed[2] = {0, 0};
    ByteCount size = 0;
    // Only a single UTF-16 unit that is a tab is taken; longer input and other characters pass on.
    if (GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, sizeof typed, &size, typed) !=
            noErr ||
        size != sizeof(UniChar) || typed[0] != '\t')
      return TWindow::HandleEvent(event);
    EventRef key = nullptr;
    UInt32 modifiers = 0;
    if (GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof key, nullptr,
                          &key) == noErr &&
        key != nullptr)
      GetEventParameter(key, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    // Shift moves the focus backwards; if no keyboard event is found the modifiers stay 0 and it
    // moves forwards.
    Err = HIViewAdvanceFocus(HIViewGetRoot(window), modifiers & kShiftKey);
    // A text field reached so has its text selected, ready to be typed over.
    ControlRef focus = nullptr;
    ControlKind kind{};
    if (GetKeyboardFocus(window, &focus) == noErr && focus != nullptr && GetControlKind(focus, &kind) == noErr &&
        kind.signature == kControlKindSignatureApple &&
        (kind.kind == kControlKindEditUnicodeText || kind.kind == kControlKindEditText)) {
      CFStringRef text = HIViewCopyText(focus);
      // Capped at 32767 because the selection record holds SInt16 values; a 40000-character text
      // selects 0 to 32767.
      const CFIndex length = text != nullptr ? std::min<CFIndex>(CFStringGetLength(text), 32767) : 0;
      if (text != nullptr) CFRelease(text);
      ControlEditTextSelectionRec all{0, SInt16(length)};
      Err = SetControlData(focus, kControlEntireControl, kControlEditTextSelectionTag, sizeof all, &all);
    }
    // A Tab is consumed here and goes no further.
    return noErr;
  }
  if (GetEventClass(event) != kEventClassKeyboard || GetEventKind(event) != kEventRawKeyDown || Panes == nullptr)
    return TWindow::HandleEvent(event);
  UInt32 code = 0, modifiers = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
  const CFIndex count = CFArrayGetCount(Panes);
  // The modifiers must be the command bit alone: Ctrl+Shift+Page Down, for example, passes on.
  if ((modifiers & (kCommandKey | kShiftKey | kOptionKey | kControlKey)) != kCommandKey ||
      (code != kPageUpKeyCode && code != kPageDownKeyCode) || count == 0)
    return TWindow::HandleEvent(event);
  // 0 when no label matches ActivePane; with repeated labels the last match wins.
  CFIndex shown = 0;
  for (CFIndex i = 0; i < count; ++i)
    if (Str255(PaneAt(Panes, i)->label) == ActivePane) shown = i;
  // With 3 panes and the first shown, Page Up gives (0 + 2) % 3 = 2, the last pane; Page Down from
  // 2 gives 0.
  ShowPaneAt((shown + (code == kPageDownKeyCode ? 1 : count - 1)) % count);
  return noErr;
}

void TPreferenceWindow::EnableViewInputTracking(ControlRef control) {
  if (control == nullptr) return;
  if (gInputHandler == nullptr) gInputHandler = NewEventHandlerUPP(HandleInputTracking);
  static const EventTypeSpec kInputEvents[] = {{kEventClassTextField, kEventTextAccepted},
                                               {kEventClassControl, kEventControlHit}};
  EventHandlerRef handler = nullptr;
  // This window is the handler's data, so the handlers must go before it does; Release removes
  // them through StopInputTracking.
  Err = InstallEventHandler(GetControlEventTarget(control), gInputHandler, 2, kInputEvents, this, &handler);
  // Failed installs are not recorded.
  if (handler == nullptr) return;
  if (trackingHandlers == nullptr) trackingHandlers = CFArrayCreateMutable(nullptr, 0, &kTrackingHandlerCallbacks);
  CFArrayAppendValue(trackingHandlers, handler);
}

void TPreferenceWindow::StopInputTracking() {
  // A handler whose control went before is no longer live and is skipped.
  if (trackingHandlers != nullptr) CFRelease(trackingHandlers);
  trackingHandlers = nullptr;
}

void TPreferenceWindow::Close(SInt32& status) {
  // The ClosePane hook runs before the window closes; SetPaneValues runs later, from Closed.
  ClosePane(ActivePane);
  TWindow::Close(status);
}

void TPreferenceWindow::Closed() {
  SetPaneValues(ActivePane, preferences);
  TWindow::Closed();
}

void TPreferenceWindow::Release() {
  // The pane shown goes while this object can still hear its values.
  if (TPane* shown = GetShownPane()) {
    shown->Close();
    // The window may already be disposed, so its pointer is checked before its property is
    // removed.
    if (window != nullptr && IsValidWindowPtr(window)) TWindowRemoveProperty(kTWindowPaneTag, window);
  }
  // Tracking stops before the pane records are freed.
  StopInputTracking();
  if (Panes != nullptr) CFRelease(Panes);
  Panes = nullptr;
  // The pane has written the handler; it may be gone once the window is.
  preferences = nullptr;
  TWindow::Release();
}

// ---------------------------------------------------------------------------
// TWindowPreferencePane

TWindowPreferencePane::TWindowPreferencePane() { SetClassString("TWindowPreferencePane"); }

void TWindowPreferencePane::SetValue(ControlRef control, const ControlKind&, const Str255& key) {
  // The handler passed is the pane's own, which LoadPane set to the window's preferences.
  if (Window != nullptr) Window->SetValue(control, Handler, key);
}

void TWindowPreferencePane::RestoreValue(ControlRef control, const ControlKind&, const Str255& key) {
  if (Window != nullptr) Window->RestoreValue(control, key);
}

// ---------------------------------------------------------------------------
// TCFArrayBrowser

namespace {

// Returns the data unchanged, and no release callback is set, so the tree neither copies nor frees
// a row's string.
const void* KeepAsGiven(const void* info) { return info; }

}  // namespace

TCFArrayBrowser::TCFArrayBrowser() { SetClassString("TCFArrayBrowser"); }

void TCFArrayBrowser::SetArray(CFArrayRef strings) { Strings = strings; }

void TCFArrayBrowser::Create(ControlRef control) {
  CFTreeContext context{};
  context.version = 0;
  context.info = nullptr;
  context.retain = KeepAsGiven;
  // The tree is made before TBrowser::Create and handed over after it.
  CFTreeRef tree = CFTreeCreate(nullptr, &context);
  TBrowser::Create(control);
  SetClassString("TCFArrayBrowser");
  SetTree(tree);
  // The browser holds it now.
  if (tree != nullptr) CFRelease(tree);
}

void TCFArrayBrowser::Populate() {
  TBrowser::Populate();
  // TBrowser::Populate runs first; without an array no rows follow.
  if (Strings == nullptr) return;
  for (CFIndex i = 0; i < CFArrayGetCount(Strings); ++i)
    NewItem(const_cast<void*>(CFArrayGetValueAtIndex(Strings, i)), 0, kTCFArrayBrowserItemType, 0);
}

void TCFArrayBrowser::SetItemData(void* data, UInt32, DataBrowserItemID, DataBrowserPropertyID,
                                  DataBrowserItemDataRef itemData) {
  // Only non-null data is shown; such a row shows nothing.
  if (data != nullptr) SetDataBrowserItemDataText(itemData, static_cast<CFStringRef>(data));
}

void TCFArrayBrowser::SetItemText(void* data, DataBrowserItemID, DataBrowserPropertyID, CFStringRef text) {
  if (data == nullptr || text == nullptr) return;
  // Edits go straight into the caller's string, which must be mutable.
  CFStringReplaceAll(static_cast<CFMutableStringRef>(data), text);
}

// ---------------------------------------------------------------------------
// TPreferenceArrayBrowser

TPreferenceArrayBrowser::TPreferenceArrayBrowser() { SetClassString("TPreferenceArrayBrowser"); }

void TPreferenceArrayBrowser::SetPreferences(TPreferenceHandler* preferences, const Str255& key) {
  Preferences = preferences;
  Key = key;
}

CFArrayRef TPreferenceArrayBrowser::CopyArray() {
  if (Preferences == nullptr) return nullptr;
  CFTypeRef value = Preferences->GetTypeValue(Key);
  if (value == nullptr) return nullptr;
  // A value of another type is released here and nil returned, so the caller owns only arrays.
  if (CFGetTypeID(value) != CFArrayGetTypeID()) {
    CFRelease(value);
    return nullptr;
  }
  return static_cast<CFArrayRef>(value);
}

void TPreferenceArrayBrowser::Populate() {
  // The rows and their records both go: a list filled again stores each
  // record once.
  Clear();
  CFArrayRef array = CopyArray();
  if (array == nullptr) return;
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    CFTypeRef item = CFArrayGetValueAtIndex(array, i);
    // Items that are not data are skipped and get no row.
    if (item == nullptr || CFGetTypeID(item) != CFDataGetTypeID()) continue;
    auto data = static_cast<CFDataRef>(item);
    const CFIndex length = CFDataGetLength(data);
    // With MinimumRecordSize 16, a 10-byte item gets a 16-byte block whose last 6 bytes stay zero.
    const CFIndex size = std::max<CFIndex>(length, MinimumRecordSize);
    // At least one byte, so a 0-byte item with a zero minimum still gets a block.
    Ptr block = NewPtrClear(Size(std::max<CFIndex>(size, 1)));
    if (block == nullptr) continue;
    if (length > 0) std::memcpy(block, CFDataGetBytePtr(data), size_t(length));
    // Direction 2 puts the record into the host's order before it is shown.
    ByteSwapper(block, 2);
    // The row's size is the padded size, not the stored length.
    NewItem(block, SInt32(size), kTPreferenceArrayBrowserItemType, 0);
  }
  CFRelease(array);
}

void TPreferenceArrayBrowser::Synchronize() {
  if (Preferences == nullptr) return;
  // The browser's own tree is used, else its view's.
  CFTreeRef tree = TREE != nullptr ? TREE : (VIEW != nullptr ? BrackenrowGetTree(VIEW) : nullptr);
  // No list to copy: what is stored stays.
  if (tree == nullptr) return;
  // Each record goes through TPreferenceArrayBrowserByteSwapper with this browser as context.
  CFArrayRef array = CFTreeCreateArrayCopy(tree, TPreferenceArrayBrowserByteSwapper, this);
  // No rows is an empty list, and it is stored so: otherwise the records
  // stored before would come back.
  if (array == nullptr) array = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
  Preferences->SetTypeValue(Key, array);
  // Only this reference is released, after the handler has been given the array.
  CFRelease(array);
}

void TPreferenceArrayBrowserByteSwapper(void* data, SInt16 direction, void* context) {
  auto* browser = static_cast<TPreferenceArrayBrowser*>(context);
  // A browser no longer live when the copy runs has its records passed over unconverted.
  if (browser != nullptr && TBrowser::IsLive(browser)) browser->ByteSwapper(static_cast<Ptr>(data), direction);
}
