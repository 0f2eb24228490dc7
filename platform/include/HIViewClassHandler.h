// The class handler of a view class whose instance data is a record of its
// own. The record type names its view `VIEW` and is made value-initialised.
#pragma once

#include <array>
#include <cstddef>

#include "CarbonEvents.h"
#include "HIObject.h"
#include "HIView.h"

// The events such a class listens to: the object events, then the control
// events of the kinds given.
template <std::size_t N>
constexpr std::array<EventTypeSpec, N + 3> HIViewClassEvents(const EventKind (&controlKinds)[N]) {
  std::array<EventTypeSpec, N + 3> events{{{kEventClassHIObject, kEventHIObjectConstruct},
                                           {kEventClassHIObject, kEventHIObjectInitialize},
                                           {kEventClassHIObject, kEventHIObjectDestruct}}};
  for (std::size_t i = 0; i < N; ++i) events[i + 3] = EventTypeSpec{kEventClassControl, controlKinds[i]};
  return events;
}

// Construct makes the record, sets its VIEW to the new view and answers it as
// the instance data. Initialise goes to `Initialise`, which calls the base
// classes (CallNextEventHandler) where its own set-up needs them done first or
// last. Destruct hands the record to `TearDown` and frees it. Control events
// go to `ControlEvent` once the record is there; every other event is left to
// the next handler.
template <typename Record, OSStatus (*Initialise)(Record*, EventHandlerCallRef, EventRef),
          void (*TearDown)(Record*), OSStatus (*ControlEvent)(Record*, EventRef)>
OSStatus HIViewClassHandler(EventHandlerCallRef call, EventRef event, void* userData) {
  auto* record = static_cast<Record*>(userData);
  const EventClass cls = GetEventClass(event);
  if (cls == kEventClassHIObject) {
    switch (GetEventKind(event)) {
      case kEventHIObjectConstruct: {
        auto* made = new Record{};
        HIObjectRef object = nullptr;
        GetEventParameter(event, kEventParamHIObjectInstance, typeHIObjectRef, nullptr, sizeof object, nullptr,
                          &object);
        made->VIEW = reinterpret_cast<ControlRef>(object);
        void* instance = made;
        SetEventParameter(event, kEventParamHIObjectInstance, typeVoidPtr, sizeof instance, &instance);
        return noErr;
      }
      case kEventHIObjectInitialize:
        return Initialise(record, call, event);
      case kEventHIObjectDestruct:
        TearDown(record);
        delete record;
        return noErr;
    }
    return eventNotHandledErr;
  }
  if (cls != kEventClassControl || record == nullptr) return eventNotHandledErr;
  return ControlEvent(record, event);
}

// Answers kEventControlHitTest with the part that `partAt` finds at the mouse
// location (a CGPoint in the view's coordinates).
template <typename PartAt>
OSStatus HIViewAnswerHitTest(EventRef event, PartAt partAt) {
  CGPoint where{};
  GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, &where);
  ControlPartCode part = partAt(where);
  SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
  return noErr;
}
