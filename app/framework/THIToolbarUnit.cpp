/*
 * Builds a window toolbar from a list of item records and answers the toolbar's delegate events
 * from that list. Append, AppendStandard and AppendView fill an owning array of ToolbarItemRecord.
 * When the toolbar asks, the delegate turns these records into identifier lists and into icon
 * items or custom-view items. View items are HIObject subclasses of the toolbar item class,
 * registered once per class ID. Their construct, initialize, destruct and create-view events are
 * routed to a THIToolbarItem object whose pointer becomes the handler's data. THIToolbarView
 * registers a second class for the item's HIView. Lookups by command or identifier scan the
 * toolbar's current items.
 */
#include "THIToolbarUnit.h"

#include <set>
#include <string>

#include "CFString.h"
#include "Folders.h"
#include "HIView.h"
#include "Icons.h"
#include "MacMemory.h"
#include "PascalCarbonCommon.h"
#include "TWindowUnit.h"

namespace {

// The records array's release callback: removing a record or freeing the array deletes the record,
// so the array owns every record in it.
void ReleaseRecord(CFAllocatorRef, const void* value) {
  delete static_cast<const ToolbarItemRecord*>(value);
}

// Only a release callback: appending does not retain, so the array takes the new record as it is;
// without an equality callback, records compare by address.
const CFArrayCallBacks kRecordCallbacks = {0, nullptr, ReleaseRecord, nullptr, nullptr};

ToolbarItemRecord* RecordAt(CFArrayRef items, CFIndex i) {
  return static_cast<ToolbarItemRecord*>(const_cast<void*>(CFArrayGetValueAtIndex(items, i)));
}

// A new CFString of the short string (the caller releases it).
CFStringRef NewString(const Str255& text) { return CFStringCreateCopy(nullptr, CFSTR(text)); }

// Calls each(item) for the toolbar's current items until it answers true.
template <typename Each>
HIToolbarItemRef FindItem(HIToolbarRef toolbar, Each each) {
  if (toolbar == nullptr) return nullptr;
  CFArrayRef items = nullptr;
  if (HIToolbarCopyItems(toolbar, &items) != noErr || items == nullptr) return nullptr;
  HIToolbarItemRef found = nullptr;
  // Stops at the first item that each accepts, so a callback that always answers false visits
  // every item. The found item comes from the copied array and gets no retain of its own here.
  for (CFIndex i = 0; i < CFArrayGetCount(items) && found == nullptr; ++i) {
    auto item = static_cast<HIToolbarItemRef>(const_cast<void*>(CFArrayGetValueAtIndex(items, i)));
    if (each(item)) found = item;
  }
  CFRelease(items);
  return found;
}

// The class IDs registered as toolbar item classes, each once.
std::set<std::string>& RegisteredItemClasses() {
  // Allocated once and never deleted, so it stays usable for the whole run; entries are the class
  // IDs' bytes as strings.
  static auto* classes = new std::set<std::string>;
  return *classes;
}

// Passes every event on unhandled, so the default handling still runs.
OSStatus ToolbarItemHandler(EventHandlerCallRef, EventRef, void*) { return eventNotHandledErr; }

OSStatus ToolbarControlHandler(EventHandlerCallRef callRef, EventRef event, void* data) {
  if (GetEventClass(event) != kEventClassControl || GetEventKind(event) != kEventControlGetSizeConstraints)
    return eventNotHandledErr;
  // The default handler runs first so the event holds its sizes. The item then overwrites them,
  // and it leaves them as they are when it has no view or no optimal bounds.
  CallNextEventHandler(callRef, event);
  CGSize minimum{}, maximum{};
  GetEventParameter(event, kEventParamMinimumSize, typeHISize, nullptr, sizeof minimum, nullptr, &minimum);
  GetEventParameter(event, kEventParamMaximumSize, typeHISize, nullptr, sizeof maximum, nullptr, &maximum);
  static_cast<THIToolbarItem*>(data)->SetViewConstraints(minimum, maximum);
  SetEventParameter(event, kEventParamMinimumSize, typeHISize, sizeof minimum, &minimum);
  SetEventParameter(event, kEventParamMaximumSize, typeHISize, sizeof maximum, &maximum);
  return noErr;
}

OSStatus ToolbarViewHandler(EventHandlerCallRef callRef, EventRef event, void* data) {
  const UInt32 eventClass = GetEventClass(event), kind = GetEventKind(event);
  if (eventClass == kEventClassHIObject && kind == kEventHIObjectConstruct) {
    // For construct, data is the callback given to HIObjectRegisterSubclass. It builds the C++
    // object, and an object that is no THIToolbarItem refuses the construction.
    auto callback = reinterpret_cast<HIViewConstructObjectCallback>(data);
    auto* item = callback != nullptr ? dynamic_cast<THIToolbarItem*>(callback()) : nullptr;
    if (item == nullptr) return eventNotHandledErr;
    HIObjectRef instance = nullptr;
    GetEventParameter(event, kEventParamHIObjectInstance, typeHIObjectRef, nullptr, sizeof instance, nullptr,
                      &instance);
    item->ItemRef = instance;
    item->ConstructCallback = callback;
    void* self = item;
    // The object's pointer replaces the instance parameter; HIObject passes it back as data for
    // every later event of this instance, which the branches below rely on.
    SetEventParameter(event, kEventParamHIObjectInstance, typeVoidPtr, sizeof self, &self);
    return noErr;
  }
  auto* item = static_cast<THIToolbarItem*>(data);
  if (item == nullptr) return eventNotHandledErr;
  if (eventClass == kEventClassHIObject && kind == kEventHIObjectInitialize) {
    // The superclass initializes first; if that fails, the item's own setup is skipped.
    const OSStatus status = CallNextEventHandler(callRef, event);
    if (status != noErr) return eventNotHandledErr;
    if (CFStringRef id = HIObjectCopyClassID(item->ItemRef)) {
      // ClassID must be set before Register, because THIToolbarView derives its view class ID from
      // it.
      item->ClassID = CFStringToPascal(id);
      CFRelease(id);
    }
    item->Register();
    void* context = nullptr;
    // The config data is the context CreateView put into the init event; SetContext keeps an
    // earlier context when this one is nil.
    if (GetEventParameter(event, kEventParamToolbarItemConfigData, typeVoidPtr, nullptr, sizeof context, nullptr,
                          &context) == noErr)
      item->SetContext(context);
    item->Initialize();
    return noErr;
  }
  if (eventClass == kEventClassHIObject && kind == kEventHIObjectDestruct) {
    item->Release();
    return noErr;
  }
  if (eventClass == kEventClassToolbarItem && kind == kEventToolbarItemCreateCustomView) {
    item->Create();
    HIViewRef view = item->View;
    if (view != nullptr) {
      CFStringRef viewClass = NewString(item->ViewClassID);
      // The view's own object, found by casting to ViewClassID, gets the item's context and
      // toolbar item reference and is then initialized.
      if (auto* object = static_cast<THIToolbarItem*>(HIObjectDynamicCast(reinterpret_cast<HIObjectRef>(view), viewClass))) {
        object->SetContext(item->Context);
        object->ItemRef = item->ItemRef;
        object->Initialize();
      }
      CFRelease(viewClass);
    }
    // The toolbar, display mode and display size are cached even when there is no view.
    item->Toolbar = HIToolbarItemGetToolbar(item->ItemRef);
    if (item->Toolbar != nullptr) {
      HIToolbarGetDisplayMode(item->Toolbar, &item->DisplayMode);
      HIToolbarGetDisplaySize(item->Toolbar, &item->DisplaySize);
    }
    // Without a view the event goes unhandled.
    if (view == nullptr) return eventNotHandledErr;
    static const EventTypeSpec kConstraints = {kEventClassControl, kEventControlGetSizeConstraints};
    // The item is the data of its view's size-constraints handler, so the toolbar sizes the view
    // to the item's optimal bounds.
    InstallEventHandler(GetControlEventTarget(view), ToolbarControlHandler, 1, &kConstraints, item, nullptr);
    SetEventParameter(event, kEventParamControlRef, typeControlRef, sizeof view, &view);
    return noErr;
  }
  return eventNotHandledErr;
}

}  // namespace

void HIToolbarViewRegister(const Str255& classID, HIViewConstructObjectCallback callback) {
  // A class ID already in the set returns at once, so each class is registered only once per run
  // and a later callback for it is ignored.
  if (!RegisteredItemClasses().insert(classID.str()).second) return;
  static const EventTypeSpec kEvents[] = {{kEventClassHIObject, kEventHIObjectConstruct},
                                          {kEventClassHIObject, kEventHIObjectInitialize},
                                          {kEventClassHIObject, kEventHIObjectDestruct},
                                          {kEventClassToolbarItem, kEventToolbarItemCreateCustomView}};
  CFStringRef id = NewString(classID);
  // The callback travels as the subclass's user data, which the construct branch reads back; Err
  // holds the registration status.
  Err = HIObjectRegisterSubclass(id, kHIToolbarItemClassID, 0, ToolbarViewHandler, 4, kEvents,
                                 reinterpret_cast<void*>(callback), nullptr);
  CFRelease(id);
}

// ---------------------------------------------------------------------------
// THIToolbar

void THIToolbar::Create(WindowRef window, const Str255& identifier, UInt32 attributes) {
  Window = window;
  Identifier = identifier;
  Attributes = attributes;
  SetClassString("THIToolbar");
  HIToolbarRef toolbar = nullptr;
  CFStringRef id = NewString(identifier);
  Err = HIToolbarCreate(id, attributes, &toolbar);
  CFRelease(id);
  // Without a toolbar nothing else is set up, and Err holds the create status.
  if (toolbar == nullptr) return;
  static const EventTypeSpec kDelegateEvents[] = {
      {kEventClassToolbar, kEventToolbarGetDefaultIdentifiers},  {kEventClassToolbar, kEventToolbarGetAllowedIdentifiers},
      {kEventClassToolbar, kEventToolbarCreateItemWithIdentifier}, {kEventClassToolbar, kEventToolbarCreateItemFromDrag},
      {kEventClassToolbar, kEventToolbarDisplayModeChanged},     {kEventClassToolbar, kEventToolbarDisplaySizeChanged},
      {kEventClassToolbar, kEventToolbarGetSelectableIdentifiers}};
  // Each following call overwrites Err, so after Create it holds only the last call's status.
  Err = InstallEventHandler(HIObjectGetEventTarget(toolbar), ToolbarDelegate, 7, kDelegateEvents, this, nullptr);
  Err = HIToolbarSetDisplayMode(toolbar, kHIToolbarDisplayModeDefault);
  Err = SetWindowToolbar(window, toolbar);
  // Shows the toolbar at once, without animating.
  Err = ShowHideWindowToolbar(window, true, false);
  Err = SetAutomaticControlDragTrackingEnabledForWindow(window, true);
  SendHICommand(GetWindowEventTarget(window), kHICommandUpdateWindowToolbar);
  CFRelease(toolbar);  // the window keeps it
}

HIToolbarRef THIToolbar::GetToolbarRef() {
  HIToolbarRef toolbar = nullptr;
  // Nil without a window, or when the window has no toolbar.
  if (Window != nullptr) GetWindowToolbar(Window, &toolbar);
  return toolbar;
}

void THIToolbar::RedrawItemViews() {
  FindItem(GetToolbarRef(), [&](HIToolbarItemRef item) {
    if (THIToolbarItem* data = GetToolbarItemData(item))
      if (data->View != nullptr) HIViewSetNeedsDisplay(data->View, true);
    // Always false, so every current item's view is marked for redraw.
    return false;
  });
}

namespace {

ToolbarItemRecord* AppendRecord(CFMutableArrayRef& items) {
  // The array is made on the first append, with the owning callbacks.
  if (items == nullptr) items = CFArrayCreateMutable(nullptr, 0, &kRecordCallbacks);
  auto* record = new ToolbarItemRecord();
  CFArrayAppendValue(items, record);
  return record;
}

}  // namespace

void THIToolbar::Append(UInt32 attributes, UInt32 iconCreator, UInt32 iconType, const Str255& label, UInt32 command,
                        Boolean isDefault, Boolean selectable) {
  // Icon record: Identifier stays empty, so GetItemIdentifier derives it from the command.
  ToolbarItemRecord* r = AppendRecord(Items);
  r->Attributes = attributes;
  r->IconCreator = iconCreator;
  r->IconType = iconType;
  r->Label = label;
  r->Command = command;
  r->IsDefault = isDefault;
  r->Selectable = selectable;
}

void THIToolbar::AppendStandard(UInt32 attributes, CFStringRef identifier, Boolean isDefault) {
  ToolbarItemRecord* r = AppendRecord(Items);
  r->Identifier = CFStringToPascal(identifier);
  r->Attributes = attributes;
  r->IsDefault = isDefault;
  // IsStandard keeps the record out of the allowed list that this class builds, and CreateItem
  // matches no standard record.
  r->IsStandard = true;
}

void THIToolbar::AppendView(UInt32 attributes, const Str255& classID, HIViewConstructObjectCallback construct,
                            void* context, Boolean isDefault) {
  ToolbarItemRecord* r = AppendRecord(Items);
  // The class ID doubles as the item identifier, and CreateView later passes it to HIObjectCreate
  // as the class to instantiate.
  r->Identifier = classID;
  r->IsDefault = isDefault;
  r->IsView = true;
  r->Context = context;
  r->Attributes = attributes;
  HIToolbarViewRegister(classID, construct);
}

HIToolbarItemRef THIToolbar::CreateIcon(UInt32 attributes, CFStringRef identifier, UInt32 iconCreator,
                                        UInt32 iconType, const Str255& label, UInt32 command) {
  HIToolbarItemRef item = nullptr;
  Err = HIToolbarItemCreate(identifier, attributes, &item);
  if (item == nullptr) return nullptr;
  IconRef icon = nullptr;
  // The icon is set only when one is found on the system disk; this reference is released once the
  // item has it.
  if (GetIconRef(kOnSystemDisk, iconCreator, iconType, &icon) == noErr && icon != nullptr) {
    HIToolbarItemSetIconRef(item, icon);
    ReleaseIconRef(icon);
  }
  HIToolbarItemSetCommandID(item, command);
  CFStringRef text = NewString(label);
  HIToolbarItemSetLabel(item, text);
  CFRelease(text);
  return item;
}

HIToolbarItemRef THIToolbar::CreateView(UInt32 attributes, CFStringRef identifier, void* context) {
  EventRef init = nullptr;
  if (CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectInitialize, 0, kEventAttributeNone, &init) != noErr)
    return nullptr;
  // These parameters reach ToolbarViewHandler's initialize branch, which reads the config data as
  // the item's context.
  SetEventParameter(init, kEventParamToolbarItemIdentifier, typeCFStringRef, sizeof identifier, &identifier);
  SetEventParameter(init, kEventParamAttributes, typeUInt32, sizeof attributes, &attributes);
  SetEventParameter(init, kEventParamToolbarItemConfigData, typeVoidPtr, sizeof context, &context);
  HIObjectRef item = nullptr;
  // The identifier must name a class registered by HIToolbarViewRegister; the item stays nil when
  // creation fails.
  Err = HIObjectCreate(identifier, init, &item);
  ReleaseEvent(init);
  return item;
}

void THIToolbar::SetItemEnabledByCommand(UInt32 command, Boolean enabled) {
  if (HIToolbarItemRef item = GetItemByCommand(command)) HIToolbarItemSetEnabled(item, enabled);
}

void THIToolbar::SetItemEnabledByIdentifier(const Str255& identifier, Boolean enabled) {
  if (HIToolbarItemRef item = GetItemByIdentifier(identifier)) HIToolbarItemSetEnabled(item, enabled);
}

HIToolbarItemRef THIToolbar::GetItemAtIndex(SInt32 index) {
  if (Items == nullptr || index < 0 || index >= CFArrayGetCount(Items)) return nullptr;
  // Record Item is assigned only by CreateItem's view branch, so icon records give nil here.
  return RecordAt(Items, index)->Item;
}

HIToolbarItemRef THIToolbar::GetItemByIdentifier(const Str255& identifier) {
  return FindItem(GetToolbarRef(), [&](HIToolbarItemRef item) {
    THIToolbarItem* data = GetToolbarItemData(item);
    // Only items with an object can match, and they match on their object's ClassID; icon items
    // have none and never match.
    return data != nullptr && data->ClassID == identifier;
  });
}

HIToolbarItemRef THIToolbar::GetItemByCommand(UInt32 command) {
  return FindItem(GetToolbarRef(), [&](HIToolbarItemRef item) {
    MenuCommand own = 0;
    HIToolbarItemGetCommandID(item, &own);
    // When the item has no command of its own, the command of its view's control is used.
    if (own == 0)
      if (THIToolbarItem* data = GetToolbarItemData(item))
        if (data->View != nullptr) GetControlCommandID(data->View, &own);
    return own == command;
  });
}

THIToolbarItem* THIToolbar::GetDataByIdentifier(const Str255& identifier) {
  HIToolbarItemRef item = GetItemByIdentifier(identifier);
  return item != nullptr ? GetToolbarItemData(item) : nullptr;
}

THIToolbarItem* THIToolbar::GetDataByCommand(UInt32 command) {
  HIToolbarItemRef item = GetItemByCommand(command);
  return item != nullptr ? GetToolbarItemData(item) : nullptr;
}

THIToolbarItem* THIToolbar::GetToolbarItemData(HIToolbarItemRef item) {
  if (item == nullptr) return nullptr;
  CFStringRef identifier = nullptr;
  if (HIToolbarItemCopyIdentifier(item, &identifier) != noErr || identifier == nullptr) return nullptr;
  // Only a registered item class has an object behind it.
  THIToolbarItem* data = nullptr;
  // The item's identifier names its class only for registered view items, so other identifiers are
  // not cast.
  if (RegisteredItemClasses().count(CFStringToPascal(identifier).str()))
    data = static_cast<THIToolbarItem*>(HIObjectDynamicCast(item, identifier));
  CFRelease(identifier);
  return data;
}

Str255 THIToolbar::GetIdentifierFromCommandID(UInt32 command) {
  // Identifier, a dot, the command as FCCToString renders it, then ".item"; Append records with
  // the same command share one identifier.
  return Identifier + "." + Str255(FCCToString(command)) + ".item";
}

Str255 THIToolbar::GetItemIdentifier(const ToolbarItemRecord& record) {
  return record.Identifier.empty() ? GetIdentifierFromCommandID(record.Command) : record.Identifier;
}

// flag is a record member; a record is listed when its flag's truth equals wanted, in the records'
// order. The array's own reference is released after each append.
void THIToolbar::AppendItemIdentifiers(CFMutableArrayRef array, Boolean ToolbarItemRecord::*flag, bool wanted) {
  const CFIndex count = Items != nullptr ? CFArrayGetCount(Items) : 0;
  for (CFIndex i = 0; i < count; ++i) {
    ToolbarItemRecord* r = RecordAt(Items, i);
    if ((r->*flag != 0) != wanted) continue;
    CFStringRef id = NewString(GetItemIdentifier(*r));
    CFArrayAppendValue(array, id);
    CFRelease(id);
  }
}

void THIToolbar::AppendDefaultItems(CFMutableArrayRef array) {
  AppendItemIdentifiers(array, &ToolbarItemRecord::IsDefault, true);
}

void THIToolbar::AppendAllowedItems(CFMutableArrayRef array) {
  // The four system identifiers come first, then every record that is not standard.
  for (CFStringRef standard : {kHIToolbarSeparatorIdentifier, kHIToolbarSpaceIdentifier,
                               kHIToolbarFlexibleSpaceIdentifier, kHIToolbarCustomizeIdentifier})
    CFArrayAppendValue(array, standard);
  AppendItemIdentifiers(array, &ToolbarItemRecord::IsStandard, false);
}

void THIToolbar::AppendSelectableItems(CFMutableArrayRef array) {
  AppendItemIdentifiers(array, &ToolbarItemRecord::Selectable, true);
  // The item selected in the window stays selected.
  FindItem(GetToolbarRef(), [](HIToolbarItemRef item) {
    OptionBits attributes = 0;
    HIToolbarItemGetAttributes(item, &attributes);
    // Clears the selected attribute of each current item that has it.
    if (attributes & kHIToolbarItemSelected) HIToolbarItemChangeAttributes(item, kHIToolbarItemSelected, 0);
    return false;
  });
}

OSStatus THIToolbar::HandleToolbarDrag(DragRef drag, EventRef event) {
  UInt16 items = 0;
  if (CountDragItems(drag, &items) != noErr) return eventNotHandledErr;
  // Drag items and flavors are both numbered from 1.
  for (UInt16 i = 1; i <= items; ++i) {
    DragItemRef itemRef = 0;
    UInt16 flavors = 0;
    if (GetDragItemReferenceNumber(drag, i, &itemRef) != noErr ||
        CountDragItemFlavors(drag, itemRef, &flavors) != noErr)
      continue;
    for (UInt16 f = 1; f <= flavors; ++f) {
      FlavorType type = 0;
      Size size = 0;
      if (GetFlavorType(drag, itemRef, f, &type) != noErr || GetFlavorDataSize(drag, itemRef, type, &size) != noErr)
        continue;
      // A temporary copy, disposed right after CreateItemFromDrag, so that method must not keep
      // the pointer; a flavor whose copy cannot be allocated is skipped.
      Ptr data = NewPtr(size);
      if (data == nullptr) continue;
      GetFlavorData(drag, itemRef, type, data, &size, 0);
      HIToolbarItemRef made = CreateItemFromDrag(type, data);
      DisposePtr(data);
      // The first flavor that yields an item answers the event; the rest are not looked at.
      if (made != nullptr) {
        SetEventParameter(event, kEventParamToolbarItem, typeHIToolbarItemRef, sizeof made, &made);
        return noErr;
      }
    }
  }
  return eventNotHandledErr;
}

void THIToolbar::CreateItem(CFStringRef identifier, HIToolbarItemRef& item) {
  item = nullptr;
  const Str255 wanted = CFStringToPascal(identifier);
  const CFIndex count = Items != nullptr ? CFArrayGetCount(Items) : 0;
  // The first pass looks at view records only, matched by their identifier, and the item made is
  // kept in the record.
  for (CFIndex i = 0; i < count; ++i) {
    ToolbarItemRecord* r = RecordAt(Items, i);
    if (r->IsView && r->Identifier == wanted) {
      item = r->Item = CreateView(r->Attributes, identifier, r->Context);
      return;
    }
  }
  // The second pass looks at icon records, whose identifiers are derived from commands. Records
  // with an explicit identifier that are not views match in neither pass, so no item is made for
  // them here.
  for (CFIndex i = 0; i < count; ++i) {
    ToolbarItemRecord* r = RecordAt(Items, i);
    if (r->Identifier.empty() && !r->IsView && GetItemIdentifier(*r) == wanted) {
      item = CreateIcon(r->Attributes, identifier, r->IconCreator, r->IconType, r->Label, r->Command);
      return;
    }
  }
}

void THIToolbar::Release() {
  if (Items != nullptr) {
    for (CFIndex i = 0; i < CFArrayGetCount(Items); ++i) {
      auto* r = static_cast<ToolbarItemRecord*>(const_cast<void*>(CFArrayGetValueAtIndex(Items, i)));
      // Each context is freed through its record's ReleaseContext before the array goes, since
      // freeing the array deletes the records.
      if (r != nullptr && r->ReleaseContext != nullptr && r->Context != nullptr) r->ReleaseContext(r->Context);
    }
    CFRelease(Items);
  }
  Items = nullptr;
  Free();
}

OSStatus THIToolbar::ToolbarDelegate(EventHandlerCallRef, EventRef event, void* data) {
  auto* self = static_cast<THIToolbar*>(data);
  CFMutableArrayRef array = nullptr;
  auto readArray = [&] {
    return GetEventParameter(event, kEventParamToolbarMutableArray, typeCFMutableArrayRef, nullptr, sizeof array,
                             nullptr, &array) == noErr &&
           array != nullptr;
  };
  switch (GetEventKind(event)) {
    case kEventToolbarGetDefaultIdentifiers:
      // Answers noErr even when the array parameter is missing.
      if (readArray()) self->AppendDefaultItems(array);
      return noErr;
    case kEventToolbarGetAllowedIdentifiers:
      if (readArray()) self->AppendAllowedItems(array);
      return noErr;
    case kEventToolbarGetSelectableIdentifiers:
      if (readArray()) self->AppendSelectableItems(array);
      return noErr;
    case kEventToolbarCreateItemWithIdentifier: {
      CFStringRef identifier = nullptr;
      GetEventParameter(event, kEventParamToolbarItemIdentifier, typeCFStringRef, nullptr, sizeof identifier, nullptr,
                        &identifier);
      HIToolbarItemRef item = nullptr;
      if (identifier != nullptr) self->CreateItem(identifier, item);
      if (item != nullptr) {
        static const EventTypeSpec kItemEvents = {kEventClassToolbarItem, kEventToolbarItemEnabledStateChanged};
        // Every item made here gets the pass-through handler for enabled-state changes; noErr is
        // returned even when no item was made.
        InstallEventHandler(HIObjectGetEventTarget(item), ToolbarItemHandler, 1, &kItemEvents, self, nullptr);
        SetEventParameter(event, kEventParamToolbarItem, typeHIToolbarItemRef, sizeof item, &item);
      }
      return noErr;
    }
    case kEventToolbarCreateItemFromDrag: {
      DragRef drag = nullptr;
      if (GetEventParameter(event, kEventParamDragRef, typeDragRef, nullptr, sizeof drag, nullptr, &drag) != noErr)
        return eventNotHandledErr;
      return self->HandleToolbarDrag(drag, event);
    }
    case kEventToolbarDisplayModeChanged:
    case kEventToolbarDisplaySizeChanged: {
      // One branch serves both events; mode tells which cached value to refresh.
      const bool mode = GetEventKind(event) == kEventToolbarDisplayModeChanged;
      HIToolbarRef toolbar = self->GetToolbarRef();
      FindItem(toolbar, [&](HIToolbarItemRef item) {
        // Only items with an object are updated: first the cached value is refreshed from the
        // toolbar, then the object is notified.
        if (THIToolbarItem* object = self->GetToolbarItemData(item)) {
          if (mode) {
            HIToolbarGetDisplayMode(toolbar, &object->DisplayMode);
            object->DisplayModeChanged();
          } else {
            HIToolbarGetDisplaySize(toolbar, &object->DisplaySize);
            object->DisplaySizeChanged();
          }
        }
        return false;
      });
      return noErr;
    }
  }
  return eventNotHandledErr;
}

// ---------------------------------------------------------------------------
// THIToolbarItem and THIToolbarView

THIToolbarItem::THIToolbarItem() { SetClassString("THIToolbarItem"); }

void THIToolbarItem::SetContext(void* context) {
  // A nil context is ignored, so the one set at initialize stays.
  if (context != nullptr) Context = context;
}

void THIToolbarItem::SetViewConstraints(CGSize& minimum, CGSize& maximum) {
  if (View == nullptr) return;
  HIRect best{};
  float baseline = 0;
  if (HIViewGetOptimalBounds(View, &best, &baseline) != noErr) return;
  // Minimum and maximum both become the optimal size, so the view never stretches.
  minimum = best.size;
  maximum = best.size;
}

void THIToolbarItem::SetCommand(UInt32 command) {
  // Sets both the view and the toolbar item, so GetItemByCommand finds the item either way.
  if (View != nullptr) SetControlCommandID(View, command);
  if (ItemRef != nullptr) HIToolbarItemSetCommandID(ItemRef, command);
}

void THIToolbarItem::DisplaySizeChanged() {
  if (View == nullptr) return;
  const UInt16 size = DisplaySize == kHIToolbarDisplaySizeSmall ? 1 : 0;  // small : normal
  // Part 0 applies the size to the whole control.
  SetControlData(View, 0, kControlSizeTag, sizeof size, &size);
}

THIToolbarView::THIToolbarView() { SetClassString("THIToolbarView"); }

void THIToolbarView::Register() {
  // The view class ID is the item's class ID plus ".HIView"; it is registered with the item's own
  // construct callback, which also builds the view's object.
  ViewClassID = ClassID + ".HIView";
  THIViewRegister(ViewClassID, ConstructCallback);
}

void THIToolbarView::Create() {
  HIObjectRef view = nullptr;
  CFStringRef id = NewString(ViewClassID);
  // No init event is given; on failure View stays nil and the create-view event goes unhandled.
  Err = HIObjectCreate(id, nullptr, &view);
  CFRelease(id);
  View = reinterpret_cast<HIViewRef>(view);
}
