/*
 * Binds the keyed controls of a pane's view tree to a preference handler. Create walks the pane
 * view with CFPreferencesApplyFunction using ViewRestoreValue, and Release or a subview's removal
 * walks it again using ViewSetValue. Each control's kind picks one of four member operations
 * (text, menu item text, on/off, integer) from a table of member pointers; the virtual
 * RestoreValue or SetValue hook then runs for subclasses. An event handler on the pane view stores
 * subviews as they are taken out and synchronises the handler when the view is disposed.
 * TPreferencePaneApply and TPreferencePaneRetrieve run the same walks over any view with a
 * temporary pane.
 */
#include "TPreferencePaneUnit.h"

#include <array>
#include <iterator>

#include "CFPreferenceUtilities.h"
#include "Menus.h"
#include "PascalCarbonCommon.h"
#include "TPreferencesUnit.h"

namespace {

// The enumerator values index KindOperations, so this order and the tables' order must match;
// kNone is 0 and its slot is nullptr.
enum class Binding { kNone, kString, kMenu, kBoolean, kInteger };

// Only the kind field is tested, not the signature; every other kind, such as a push button, gives
// kNone and is neither restored nor stored.
Binding BindingOf(const ControlKind& kind) {
  switch (kind.kind) {
    case kControlKindHIComboBox:
    case kControlKindEditUnicodeText:
      return Binding::kString;
    case kControlKindCheckBox:
    case kControlKindRadioButton:
      return Binding::kBoolean;
    case kControlKindPopupButton:
    case kControlKindPopupGroupBox:
      return Binding::kMenu;
    case kControlKindRadioGroup:
    case kControlKindSlider:
      return Binding::kInteger;
  }
  return Binding::kNone;
}

// The restoring or the storing operation of the pane for each binding, in the
// order of Binding (kNone has none).
using KindOperation = void (TPreferencePane::*)(const Str255&, ControlRef);
using KindOperations = std::array<KindOperation, 5>;

// The kind's operation, when the pane has a handler and the kind keeps a value.
void ApplyKindOperation(TPreferencePane* pane, ControlRef control, const ControlKind& kind, const Str255& key,
                        const KindOperations& operations) {
  // A check box gives kBoolean, value 3, so the restore table yields RestoreBooleanValue and the
  // store table SetBooleanValue.
  const KindOperation operation = operations[std::size_t(BindingOf(kind))];
  // Without a handler nothing is read or written, but the caller still runs the pane's own hook
  // afterwards.
  if (pane->Handler != nullptr && operation != nullptr) (pane->*operation)(key, control);
}

// Stores what is being taken out of the pane, the moment it goes; when the
// pane view itself goes, the values are written out.
OSStatus HandlePaneEvent(EventHandlerCallRef, EventRef event, void* userData) {
  auto* pane = static_cast<TPreferencePane*>(userData);
  if (GetEventClass(event) != kEventClassControl) return eventNotHandledErr;
  switch (GetEventKind(event)) {
    case kEventControlRemovingSubControl: {
      ControlRef removed = nullptr;
      // The removed subview's controls are stored while they still exist; the walk starts at the
      // removed control, not at the pane view.
      if (GetEventParameter(event, kEventParamControlSubControl, typeControlRef, nullptr, sizeof removed, nullptr,
                            &removed) == noErr &&
          removed != nullptr)
        CFPreferencesApplyFunction(removed, ViewSetValue, pane);
      break;
    }
    case kEventControlDispose:
      if (pane->Handler != nullptr) pane->Handler->Synchronize();
      // The procedure is disposed here and nulled so that Release does not dispose it a second
      // time.
      if (pane->PaneEventHandler != nullptr) DisposeEventHandlerUPP(pane->PaneEventHandler);
      pane->PaneEventHandler = nullptr;
      // The view takes its handlers with it.
      pane->PaneEventHandlerRef = nullptr;
      break;
  }
  // Never handled, so the view's own removal and disposal go on.
  return eventNotHandledErr;
}

}  // namespace

TPreferencePane::TPreferencePane() { SetClassString("TPreferencePane"); }

void TPreferencePane::SetHandler(TPreferenceHandler* handler) { Handler = handler; }

void TPreferencePane::RestoreStringValue(const Str255& key, ControlRef control) {
  const Str255 value = Handler->GetStringValue(key);
  // An empty stored string leaves the text the control was given in the interface file.
  if (!value.empty()) Err = HIViewSetText(control, CFSTR(value));
}

// Menus are stored by item text rather than index, so reordering the menu keeps the choice; a text
// FindMenuItem does not find leaves the selection unchanged.
void TPreferencePane::RestoreMenuValue(const Str255& key, ControlRef control) {
  const Str255 value = Handler->GetStringValue(key);
  if (value.empty()) return;
  if (MenuItemIndex item = FindMenuItem(value, false, HIViewGetMenu(control)); item > 0)
    SetControl32BitValue(control, item);
}

void TPreferencePane::RestoreBooleanValue(const Str255& key, ControlRef control) {
  SetControl32BitValue(control, Handler->GetBooleanValue(key) ? 1 : 0);
}

void TPreferencePane::RestoreIntegerValue(const Str255& key, ControlRef control) {
  SetControl32BitValue(control, Handler->GetIntegerValue(key));
}

void TPreferencePane::SetStringValue(const Str255& key, ControlRef control) {
  // A control with no text stores nothing, and the value stored before stays.
  if (CFStringRef text = HIViewCopyText(control)) {
    Handler->SetStringValue(key, PCFSTR(text));
    CFRelease(text);
  }
}

void TPreferencePane::SetMenuValue(const Str255& key, ControlRef control) {
  const SInt32 item = GetControl32BitValue(control);
  MenuRef menu = HIViewGetMenu(control);
  CFStringRef text = nullptr;
  // Item 0 means nothing chosen; nothing is stored then.
  if (item > 0 && menu != nullptr && CopyMenuItemTextAsCFString(menu, MenuItemIndex(item), &text) == noErr &&
      text != nullptr) {
    Handler->SetStringValue(key, PCFSTR(text));
    CFRelease(text);
  }
}

void TPreferencePane::SetBooleanValue(const Str255& key, ControlRef control) {
  Handler->SetBooleanValue(key, GetControl32BitValue(control) != 0);
}

void TPreferencePane::SetIntegerValue(const Str255& key, ControlRef control) {
  Handler->SetIntegerValue(key, GetControl32BitValue(control));
}

void TPreferencePane::Create(const Str63& name, IBNibRef nib) {
  TPane::Create(name, nib);
  SetClassString("TPreferencePane");
  // Without a pane view no handler is installed and nothing is restored; Release then skips
  // storing too.
  if (paneView == nullptr) return;
  static const EventTypeSpec kPaneEvents[] = {{kEventClassControl, kEventControlRemovingSubControl},
                                              {kEventClassControl, kEventControlDispose}};
  PaneEventHandler = NewEventHandlerUPP(HandlePaneEvent);
  Err = InstallEventHandler(GetControlEventTarget(paneView), PaneEventHandler, std::size(kPaneEvents), kPaneEvents,
                            this, &PaneEventHandlerRef);
  // Restored only after the handler is in place, with this pane as the walk's data.
  CFPreferencesApplyFunction(paneView, ViewRestoreValue, this);
}

void TPreferencePane::Release() {
  // Released while the view lives on: the view goes with the pane, so its
  // values are stored now, and nothing of it may reach the freed object.
  if (PaneEventHandlerRef != nullptr && !disposing && paneView != nullptr) {
    CFPreferencesApplyFunction(paneView, ViewSetValue, this);
    if (Handler != nullptr) Handler->Synchronize();
  }
  // Removed before TPane::Release frees the object, so no later removal or dispose event reaches
  // it.
  if (PaneEventHandlerRef != nullptr) RemoveEventHandler(PaneEventHandlerRef);
  PaneEventHandlerRef = nullptr;
  if (PaneEventHandler != nullptr) DisposeEventHandlerUPP(PaneEventHandler);
  PaneEventHandler = nullptr;
  TPane::Release();
}

void ViewRestoreValue(ControlRef control, const ControlKind& kind, const Str255& key, void* data) {
  auto* pane = static_cast<TPreferencePane*>(data);
  ApplyKindOperation(pane, control, kind, key,
                     {nullptr, &TPreferencePane::RestoreStringValue, &TPreferencePane::RestoreMenuValue,
                      &TPreferencePane::RestoreBooleanValue, &TPreferencePane::RestoreIntegerValue});
  pane->RestoreValue(control, kind, key);
}

void ViewSetValue(ControlRef control, const ControlKind& kind, const Str255& key, void* data) {
  auto* pane = static_cast<TPreferencePane*>(data);
  ApplyKindOperation(pane, control, kind, key,
                     {nullptr, &TPreferencePane::SetStringValue, &TPreferencePane::SetMenuValue,
                      &TPreferencePane::SetBooleanValue, &TPreferencePane::SetIntegerValue});
  pane->SetValue(control, kind, key);
}

void TPreferencePaneApply(ControlRef root, TPreferenceHandler* handler) {
  // Either one missing does nothing and allocates no pane.
  if (root == nullptr || handler == nullptr) return;
  // The pane is never created, so it has no view and no event handler, and Release stores nothing.
  auto* pane = new TPreferencePane();
  pane->SetHandler(handler);
  CFPreferencesApplyFunction(root, ViewRestoreValue, pane);
  // Frees the temporary pane; the handler is not synchronised here.
  pane->Release();
}

void TPreferencePaneRetrieve(ControlRef root, TPreferenceHandler* handler) {
  if (root == nullptr || handler == nullptr) return;
  auto* pane = new TPreferencePane();
  pane->SetHandler(handler);
  CFPreferencesApplyFunction(root, ViewSetValue, pane);
  pane->Release();
}
