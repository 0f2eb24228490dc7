// HIObject: the class registry, the construct / initialise / destruct
// protocol and the object record every view builds on.
#include "HIObject.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "CFStringInternal.h"
#include "../toolbox/EventsInternal.h"
#include "HIViewRecord.h"

namespace {

CFTypeID ObjectTypeID() { return CFRuntimeTypeIDNamed<"HIObject">(); }

std::string Utf8(CFStringRef s) { return __CFStringGetCStringUTF8(s); }

// Class records are keyed by UTF-8 class ID. The map is heap-allocated and never freed, so it
// still exists while other static objects are destroyed.
std::unordered_map<std::string, __CHIObjectClass*>& Registry() {
  static auto* registry = new std::unordered_map<std::string, __CHIObjectClass*>();
  return *registry;
}

// Built-in classes have no construct proc, and each is registered under its name as soon as it is
// made.
__CHIObjectClass* MakeBuiltIn(const char* name, __CHIObjectClass* base, bool isView) {
  auto* cls = new __CHIObjectClass();
  cls->classID = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
  cls->name = name;
  cls->base = base;
  cls->isView = isView;
  cls->builtIn = true;
  Registry()[name] = cls;
  return cls;
}

__CHIObjectClass* RootClass() {
  // The function-local static creates the root class once, on first use, with no base class.
  static __CHIObjectClass* cls = MakeBuiltIn("com.apple.hiobject", nullptr, false);
  return cls;
}

// Forces the built-in classes and the toolbar classes into the registry before the lookup, so a
// lookup made before anything else has run still finds them.
__CHIObjectClass* FindClass(CFStringRef id) {
  RootClass();
  HIObjectClassViewBase();
  ToolbarClassesRegister();
  auto it = Registry().find(Utf8(id));
  return it == Registry().end() ? nullptr : it->second;
}

// Delivers the event to one class's handler alone (construct and destruct
// reach each class of the chain separately), through a target of its own.
OSStatus SendToClass(__CHIObjectClass* cls, void* userData, EventRef event, void* owner) {
  // Built-in classes have no handler and report eventNotHandledErr. The temporary target has no
  // parent, and the event is sent with kEventTargetDontPropagate, so only this class's proc sees
  // the event, with userData as its refcon.
  if (cls->proc == nullptr) return eventNotHandledErr;
  EventTargetRef temp = EventTargetCreate(owner, [](void*) -> EventTargetRef { return nullptr; });
  EventTypeSpec spec = {GetEventClass(event), GetEventKind(event)};
  OSStatus status = InstallEventHandler(temp, cls->proc, 1, &spec, userData, nullptr);
  if (status == noErr) status = SendEventToEventTargetWithOptions(event, temp, kEventTargetDontPropagate);
  EventTargetDispose(temp);
  return status;
}

// The instance data a construct handler gave back: 'hioi' or 'hivi' set to
// typeVoidPtr.
bool ReadInstance(EventRef event, void** out) {
  // The creator stores the object instance as typeHIObjectRef, so that entry is skipped. Only a
  // parameter that a handler replaced with a pointer-sized typeVoidPtr value counts. The object
  // instance parameter is checked before the view instance parameter.
  for (EventParamName name : {kEventParamHIObjectInstance, kEventParamHIViewInstance}) {
    EventParamType type = 0;
    ByteCount size = 0;
    if (GetEventParameter(event, name, typeWildCard, &type, 0, &size, nullptr) != noErr) continue;
    if (type != typeVoidPtr || size != sizeof(void*)) continue;
    void* value = nullptr;
    GetEventParameter(event, name, typeVoidPtr, nullptr, sizeof value, nullptr, &value);
    *out = value;
    return true;
  }
  return false;
}

// For a class S registered on the view base, the result is the root class, then the view base,
// then S.
std::vector<__CHIObjectClass*> ChainRootFirst(__CHIObjectClass* cls) {
  std::vector<__CHIObjectClass*> chain;
  for (auto* c = cls; c != nullptr; c = c->base) chain.push_back(c);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// An object's target has no parent, so events sent to it stop there.
EventTargetRef ObjectParent(void*) { return nullptr; }

}  // namespace

const CFStringRef kHIObjectClassID = CFStringMakeConstantUTF8("com.apple.hiobject");
const CFStringRef kHIViewClassID = CFStringMakeConstantUTF8("com.apple.hiview");

__CHIObjectClass* HIObjectClassViewBase() {
  static __CHIObjectClass* cls = MakeBuiltIn("com.apple.hiview", RootClass(), true);
  return cls;
}

CFTypeID HIObjectGetTypeID() { return ObjectTypeID(); }

__CHIObject::__CHIObject() : __CFRuntimeBase(ObjectTypeID()) {}

// Destruct is guarded by the destructed flag, so running it here after a subclass destructor has
// already run it does nothing.
__CHIObject::~__CHIObject() { Destruct(); }

std::string __CHIObject::Describe() const {
  char buf[96];
  snprintf(buf, sizeof buf, "<HIObject %p>{class = ", static_cast<const void*>(this));
  return std::string(buf) + (cls ? cls->name : std::string("?")) + "}";
}

void __CHIObject::Destruct() {
  if (destructed) return;
  destructed = true;
  // Handlers may retain and release the object while it ends.
  Pin();
  // Only an object whose construct phase finished, or partly finished, hears destruct. instances
  // is ordered subclass first, so the most derived class ends before its bases.
  if (constructed) {
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectDestruct, 0, 0, &event) == noErr) {
      for (auto& [cls, data] : instances) SendToClass(cls, data, event, this);
      ReleaseEvent(event);
    }
  }
  if (target != nullptr) EventTargetDispose(target);
  target = nullptr;
  // Balances the increments made along the chain in HIObjectCreateOfClass, even when creation
  // failed.
  if (cls != nullptr) {
    for (auto* c = cls; c != nullptr; c = c->base) --c->instances;
  }
}

OSStatus HIObjectRegisterSubclass(CFStringRef inClassID, CFStringRef inBaseClassID, HIObjectClassOptions,
                                  EventHandlerUPP inConstructProc, ItemCount inNumEvents,
                                  const EventTypeSpec* inEventList, void* inConstructData,
                                  HIObjectClassRef* outClassRef) {
  if (outClassRef) *outClassRef = nullptr;
  // An empty or null class ID or a missing construct proc is refused. Built-in names are already
  // registered, so registering one of them returns hiObjectClassExistsErr.
  if (inClassID == nullptr || CFStringGetLength(inClassID) == 0 || inConstructProc == nullptr) return paramErr;
  if (inNumEvents > 0 && inEventList == nullptr) return paramErr;
  if (FindClass(inClassID) != nullptr) return hiObjectClassExistsErr;
  // A null base means the root class. A subclass of the view base, or of any view class, inherits
  // isView and so is created as a view record.
  __CHIObjectClass* base = inBaseClassID ? FindClass(inBaseClassID) : RootClass();
  if (base == nullptr) return hiObjectClassNotFoundErr;
  auto* cls = new __CHIObjectClass();
  cls->classID = CFStringCreateCopy(nullptr, inClassID);
  cls->name = Utf8(inClassID);
  cls->base = base;
  cls->proc = inConstructProc;
  // The event list is copied, so the caller's array need not outlive the call.
  cls->events.assign(inEventList, inEventList + inNumEvents);
  cls->constructData = inConstructData;
  cls->isView = base->isView;
  // The base counts its subclasses so that HIObjectUnregisterClass can refuse to remove a class
  // that others still derive from.
  ++base->subclasses;
  Registry()[cls->name] = cls;
  if (outClassRef) *outClassRef = cls;
  return noErr;
}

OSStatus HIObjectUnregisterClass(HIObjectClassRef inClassRef) {
  // Built-in classes cannot be removed. The registry entry must be this exact record, so a stale
  // or foreign class reference is refused.
  if (inClassRef == nullptr || inClassRef->builtIn) return paramErr;
  auto it = Registry().find(inClassRef->name);
  if (it == Registry().end() || it->second != inClassRef) return paramErr;
  if (inClassRef->instances > 0) return hiObjectClassHasInstancesErr;
  if (inClassRef->subclasses > 0) return hiObjectClassHasSubclassesErr;
  Registry().erase(it);
  --inClassRef->base->subclasses;
  CFRelease(inClassRef->classID);
  delete inClassRef;
  return noErr;
}

OSStatus HIObjectCreateOfClass(__CHIObjectClass* cls, EventRef initEvent, HIObjectRef* outObject) {
  *outObject = nullptr;
  // The root class alone is abstract, while the view base can be instantiated directly.
  if (cls == RootClass()) return hiObjectClassIsAbstractErr;
  __CHIObject* object = cls->isView ? static_cast<__CHIObject*>(new __CView()) : new __CHIObject();
  object->cls = cls;
  // Instance counts rise along the whole chain before construction starts. The decrement in
  // Destruct then balances them whether or not construction succeeds.
  for (auto* c = cls; c != nullptr; c = c->base) ++c->instances;
  if (!cls->isView) object->target = EventTargetCreate(object, ObjectParent);
  // (a view made its target in its constructor)
  HIObjectRef ref = reinterpret_cast<HIObjectRef>(object);

  // Construct, root class first; each class hands back its instance data.
  std::vector<std::pair<__CHIObjectClass*, void*>> made;
  OSStatus status = noErr;
  for (auto* c : ChainRootFirst(cls)) {
    // A class with no proc keeps the object itself as its instance data. A class with a proc gets
    // null unless its construct handler hands back a typeVoidPtr instance.
    void* data = object;  // the built-in classes' instance is the object itself
    if (c->proc != nullptr) {
      EventRef construct = nullptr;
      status = CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectConstruct, 0, 0, &construct);
      if (status != noErr) break;
      SetEventParameter(construct, kEventParamHIObjectInstance, typeHIObjectRef, sizeof ref, &ref);
      // Toolbar items hear their instance as views do.
      if (cls->isView || ToolbarIsItemClass(cls)) {
        HIViewRef view = reinterpret_cast<HIViewRef>(object);
        SetEventParameter(construct, kEventParamHIViewInstance, typeControlRef, sizeof view, &view);
      }
      status = SendToClass(c, c->constructData, construct, object);
      data = nullptr;
      if (status == noErr && !ReadInstance(construct, &data)) data = nullptr;
      ReleaseEvent(construct);
      // The class that failed is left out of made, so only the classes constructed before it
      // receive destruct.
      if (status != noErr) break;
    }
    made.emplace_back(c, data);
  }
  // made is reversed so that it runs subclass first. This is the order Destruct uses and the order
  // HIObjectDynamicCast searches.
  std::reverse(made.begin(), made.end());
  object->instances = made;
  if (status != noErr) {
    // Classes already constructed hear destruct.
    object->constructed = true;
    // Releases the reference creation would have handed out. The object's Destruct then delivers
    // destruct to the classes in made.
    CFRelease(ref);
    return status;
  }
  object->constructed = true;

  // Each class's handler on the object's target, root first, so that the
  // subclass runs first and CallNextEventHandler reaches its base.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    __CHIObjectClass* c = it->first;
    if (c->proc == nullptr) continue;
    InstallEventHandler(object->target, c->proc, c->events.size(), c->events.data(), it->second, nullptr);
  }

  // Initialise with the caller's parameters.
  EventRef init = nullptr;
  // The caller's parameters are copied onto a fresh initialize event, so the caller's event is not
  // changed. Class and kind always come from this call.
  CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectInitialize, 0, 0, &init);
  if (initEvent != nullptr) init->params = initEvent->params;
  status = SendEventToEventTargetWithOptions(init, object->target, kEventTargetDontPropagate);
  ReleaseEvent(init);
  // An initialize event that no handler took counts as success. Any other error releases the
  // object after it has already been constructed.
  if (status == eventNotHandledErr) status = noErr;
  if (status != noErr) {
    CFRelease(ref);
    return status;
  }
  // A view also hears kEventControlInitialize with its features parameter set to zero, sent
  // through its own target.
  if (cls->isView) {
    auto* view = static_cast<__CView*>(object);
    EventRef event = ViewMakeEvent(kEventClassControl, kEventControlInitialize, view);
    UInt32 features = 0;
    SetEventParameter(event, kEventParamControlFeatures, typeUInt32, sizeof features, &features);
    ViewSendEvent(view, event, true);
    ReleaseEvent(event);
  }
  *outObject = ref;
  return noErr;
}

OSStatus HIObjectCreate(CFStringRef inClassID, EventRef inConstructData, HIObjectRef* outObject) {
  if (outObject == nullptr) return paramErr;
  *outObject = nullptr;
  __CHIObjectClass* cls = FindClass(inClassID);
  if (cls == nullptr) return hiObjectClassNotFoundErr;
  return HIObjectCreateOfClass(cls, inConstructData, outObject);
}

// Returns null for an object that is not an HIObject or whose destruction has begun.
static __CHIObject* LiveObject(HIObjectRef object) {
  auto* base = CFCast<__CHIObject>(object, ObjectTypeID());
  if (base == nullptr || base->destructed) return nullptr;
  return base;
}

EventTargetRef HIObjectGetEventTarget(HIObjectRef inObject) {
  auto* object = LiveObject(inObject);
  return object ? object->target : nullptr;
}

Boolean HIObjectIsOfClass(HIObjectRef inObject, CFStringRef inObjectClassID) {
  auto* object = CFCast<__CHIObject>(inObject, ObjectTypeID());
  if (object == nullptr || inObjectClassID == nullptr) return false;
  std::string name = Utf8(inObjectClassID);
  // Walks the class chain, so an object is also of every base class: any view is of
  // com.apple.hiview and com.apple.hiobject.
  for (auto* c = object->cls; c != nullptr; c = c->base)
    if (c->name == name) return true;
  return false;
}

void* HIObjectDynamicCast(HIObjectRef inObject, CFStringRef inClassID) {
  auto* object = CFCast<__CHIObject>(inObject, ObjectTypeID());
  if (object == nullptr || inClassID == nullptr) return nullptr;
  std::string name = Utf8(inClassID);
  // Returns the instance data the named class's construct handler gave back. That is the object
  // itself for built-in classes, and null for a class that is not in the object's chain or whose
  // handler gave none.
  for (auto& [cls, data] : object->instances)
    if (cls->name == name) return data;
  return nullptr;
}

CFStringRef HIObjectCopyClassID(HIObjectRef inObject) {
  auto* object = CFCast<__CHIObject>(inObject, ObjectTypeID());
  if (object == nullptr || object->cls == nullptr) return nullptr;
  // The caller owns the returned copy.
  return CFStringCreateCopy(nullptr, object->cls->classID);
}

Boolean HIObjectIsArchivingIgnored(HIObjectRef) { return true; }
