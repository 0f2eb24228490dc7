/*
 * Links a Toolbox control and its TControl object in both directions. Create stores the object's
 * pointer as a control property and installs a handler for the control's dispose and
 * owning-window-changed events. When the owning window changes, the handler adopts the new
 * window's object and restores preferences. When the control is disposed, it saves preferences and
 * releases the object. GetControlObject reads the property back, and WindowSaveControlPreferences
 * walks a view and all its subviews.
 */
#include "TControlUnit.h"

#include "ApplicationFramework.h"
#include "PascalCarbonCommon.h"
#include "TWindowUnit.h"

namespace {

OSStatus TControlEventHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* object = static_cast<TControl*>(userData);
  switch (GetEventKind(event)) {
    case kEventControlOwningWindowChanged: {
      // A window without a framework object leaves window and preferences as they were.
      if (TWindow* framework = GetWindowObject(NewOwningWindow(event))) {
        object->window = framework;
        object->RestorePreferences();
      }
      break;
    }
    case kEventControlDispose:
      object->SavePreferences();
      // Release frees the object, so nothing after it may use object.
      object->Release();
      break;
  }
  // The Toolbox's own handling of both events goes on.
  return eventNotHandledErr;
}

}  // namespace

void TControl::ReleaseViewObject() { DisposeControl(control); }

void TControl::Release() {
  // A control that outlives its object must not lead back to it.
  if (control != nullptr && GetControlObject(control) == this)
    RemoveControlProperty(control, kTControlPropertyCreator, kTControlPropertyTag);
  TView::Release();
  if (controlHandler != nullptr) Err = RemoveEventHandler(controlHandler);
  controlHandler = nullptr;
  Free();
}

TWindow* TControl::GetWindow() { return window; }

void TControl::Create(ControlRef inControl) {
  control = inControl;
  SetViewObject(reinterpret_cast<HIObjectRef>(inControl));
  SetClassString("TControl");
  // Without an owning window, window stays unset until the window-changed event.
  if (WindowRef owner = GetViewOwner()) window = GetWindowObject(owner);
  TControl* self = this;
  Err = SetControlProperty(control, kTControlPropertyCreator, kTControlPropertyTag, sizeof self, &self);
  static const EventTypeSpec kControlEvents[] = {{kEventClassControl, kEventControlDispose},
                                                 {kEventClassControl, kEventControlOwningWindowChanged}};
  Err = InstallEventHandler(GetControlEventTarget(control), TControlEventHandler, 2, kControlEvents, this,
                            &controlHandler);
}

TControl* GetControlObject(ControlRef control) {
  if (control == nullptr) return nullptr;
  TControl* object = nullptr;
  ByteCount size = 0;
  if (GetControlProperty(control, kTControlPropertyCreator, kTControlPropertyTag, sizeof object, &size, &object) !=
          noErr ||
      size != sizeof object)
    return nullptr;
  return object;
}

void WindowSaveControlPreferences(ControlRef control) {
  if (control == nullptr) return;
  if (TControl* object = GetControlObject(control)) object->SavePreferences();
  const ItemCount count = HIViewCountSubviews(control);
  // Subviews are numbered from 1.
  for (ItemCount i = 1; i <= count; ++i) {
    HIViewRef subview = nullptr;
    if (HIViewGetIndexedSubview(control, CFIndex(i), &subview) == noErr && subview != nullptr)
      WindowSaveControlPreferences(subview);
  }
}
