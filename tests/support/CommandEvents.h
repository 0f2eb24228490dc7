// Events as the hosts send them: commands from a menu item (when MENU is
// given) or from a key, to any event target or an object's own handler; a
// click on a control; a press of the mouse. And the command a command event
// carries, as a handler reads it.
#pragma once

#include <initializer_list>

#include "CGGeometry.h"
#include "CarbonEvents.h"
#include "HIView.h"
#include "Menus.h"

// One parameter of an event: its name, type, size and where its value is.
struct TestEventParameter {
  EventParamName name;
  EventParamType type;
  ByteCount size;
  const void* value;
};

// An event of CLASS and KIND with the PARAMETERS, sent to TARGET; the
// target's answer.
inline OSStatus SendTestEvent(EventTargetRef target, UInt32 eventClass, UInt32 kind,
                              std::initializer_list<TestEventParameter> parameters) {
  EventRef e = nullptr;
  CreateEvent(nullptr, eventClass, kind, 0, 0, &e);
  for (const TestEventParameter& p : parameters) SetEventParameter(e, p.name, p.type, p.size, p.value);
  const OSStatus status = SendEventToEventTarget(e, target);
  ReleaseEvent(e);
  return status;
}

// The command ID as a host gives it: from the item ITEM of MENU, or from a
// key where MENU is nullptr.
inline HICommand MenuItemCommand(UInt32 id, MenuRef menu = nullptr, MenuItemIndex item = 0) {
  HICommand command{};
  command.commandID = id;
  command.attributes = menu ? UInt32(kHICommandFromMenu) : 0u;
  command.menu.menuRef = menu;
  command.menu.menuItemIndex = item;
  return command;
}

// The command ID sent to TARGET as an event of KIND; the target's answer.
inline OSStatus SendCommandEvent(EventTargetRef target, UInt32 id, MenuRef menu = nullptr, MenuItemIndex item = 0,
                                 EventKind kind = kEventCommandProcess) {
  const HICommand command = MenuItemCommand(id, menu, item);
  return SendTestEvent(target, kEventClassCommand, kind,
                       {{kEventParamDirectObject, typeHICommand, sizeof command, &command}});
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
  return SendTestEvent(target, kEventClassKeyboard, kEventRawKeyDown,
                       {{kEventParamKeyCode, typeUInt32, sizeof code, &code},
                        {kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers}});
}

// A hit on PART of the control DIRECT, sent to TARGET; the target's answer.
inline OSStatus SendControlHit(EventTargetRef target, ControlRef direct, ControlPartCode part) {
  return SendTestEvent(target, kEventClassControl, kEventControlHit,
                       {{kEventParamControlPart, typeControlPartCode, sizeof part, &part},
                        {kEventParamDirectObject, typeControlRef, sizeof direct, &direct}});
}

// A click at LOCAL, a point of the control, as the control hears it, with
// the MODIFIERS and the count of CLICKS.
inline void SendControlClick(ControlRef control, HIPoint local, UInt32 modifiers = 0, UInt32 clicks = 1) {
  SendTestEvent(GetControlEventTarget(control), kEventClassControl, kEventControlClick,
                {{kEventParamDirectObject, typeControlRef, sizeof control, &control},
                 {kEventParamMouseLocation, typeHIPoint, sizeof local, &local},
                 {kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers},
                 {kEventParamClickCount, typeUInt32, sizeof clicks, &clicks}});
}

// A mouse-down at WHERE of the window with the MODIFIERS; the caller releases it.
inline EventRef NewMouseDownEvent(CGPoint where, UInt32 modifiers = 0) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, 0, &e);
  SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  return e;
}

// The command EVENT carries (all zero where it carries none).
inline HICommandExtended CommandOf(EventRef event) {
  HICommandExtended command{};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
  return command;
}
