// Events as the hosts send them: commands from a menu item (when MENU is
// given) or from a key, to any event target or an object's own handler; a
// click on a control; a press of the mouse.
#pragma once

#include "CGGeometry.h"
#include "CarbonEvents.h"
#include "HIView.h"
#include "Menus.h"

// The command ID sent to TARGET as an event of KIND; the target's answer.
inline OSStatus SendCommandEvent(EventTargetRef target, UInt32 id, MenuRef menu = nullptr, MenuItemIndex item = 0,
                                 EventKind kind = kEventCommandProcess) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kind, 0, 0, &e);
  HICommand command{};
  command.commandID = id;
  command.attributes = menu ? UInt32(kHICommandFromMenu) : 0u;
  command.menu.menuRef = menu;
  command.menu.menuItemIndex = item;
  SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  const OSStatus status = SendEventToEventTarget(e, target);
  ReleaseEvent(e);
  return status;
}

// The command ID handled by HANDLER's ProcessCommand, as from no event; its
// answer.
template <typename Handler>
SInt32 ProcessCommandID(Handler* handler, UInt32 id) {
  HICommand command{};
  command.commandID = id;
  SInt32 result = eventNotHandledErr;
  handler->ProcessCommand(command, nullptr, result);
  return result;
}

// A raw key-down of the key CODE with the MODIFIERS, sent to TARGET; the
// target's answer.
inline OSStatus SendRawKeyDown(EventTargetRef target, UInt32 code, UInt32 modifiers = 0) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, 0, &e);
  SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof code, &code);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  const OSStatus status = SendEventToEventTarget(e, target);
  ReleaseEvent(e);
  return status;
}

// A hit on PART of the control DIRECT, sent to TARGET; the target's answer.
inline OSStatus SendControlHit(EventTargetRef target, ControlRef direct, ControlPartCode part) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &e);
  SetEventParameter(e, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
  SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof direct, &direct);
  const OSStatus status = SendEventToEventTarget(e, target);
  ReleaseEvent(e);
  return status;
}

// A click at LOCAL, a point of the control, as the control hears it, with
// the MODIFIERS and the count of CLICKS.
inline void SendControlClick(ControlRef control, HIPoint local, UInt32 modifiers = 0, UInt32 clicks = 1) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassControl, kEventControlClick, 0, 0, &e);
  SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof control, &control);
  SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof local, &local);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  SetEventParameter(e, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
  SendEventToEventTarget(e, GetControlEventTarget(control));
  ReleaseEvent(e);
}

// A mouse-down at WHERE of the window with the MODIFIERS; the caller releases it.
inline EventRef NewMouseDownEvent(CGPoint where, UInt32 modifiers = 0) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &e);
  SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  return e;
}
