// The window toolbar's objects: the toolbar and item classes, the questions
// put to the delegate, items and their attributes.
#include <algorithm>
#include <cstring>

#include "CFArray.h"
#include "CGImage.h"
#include "EventTargetInternal.h"
#include "ToolbarInternal.h"

// Implements the toolbar and toolbar-item object classes and the public calls that read and change
// them. Each object's record (`ToolbarData` or `ToolbarItemData`) is made and freed by one
// templated class handler, and the public functions reach it through `ToolbarDataOf` or
// `ToolbarItemDataOf`. A toolbar keeps a retained, ordered list of its items, and each item points
// back to the toolbar holding it. Questions to the delegate (identifier lists, item creation,
// custom views) travel as events sent to the object's own event target. Changes that affect the
// window strip either re-lay it out or only mark it for redrawing, and only when the toolbar has a
// window.
const CFStringRef kHIToolbarClassID = CFStringMakeConstantUTF8("com.apple.hitoolbar");
const CFStringRef kHIToolbarItemClassID = CFStringMakeConstantUTF8("com.apple.hitoolbaritem");
const CFStringRef kHIToolbarSeparatorIdentifier = CFStringMakeConstantUTF8("com.apple.hitoolbox.toolbar.separator");
const CFStringRef kHIToolbarSpaceIdentifier = CFStringMakeConstantUTF8("com.apple.hitoolbox.toolbar.space");
const CFStringRef kHIToolbarFlexibleSpaceIdentifier =
    CFStringMakeConstantUTF8("com.apple.hitoolbox.toolbar.flexiblespace");
const CFStringRef kHIToolbarCustomizeIdentifier = CFStringMakeConstantUTF8("com.apple.hitoolbox.toolbar.customize");

namespace {

bool gRegistered = false;

// Stores the record pointer as the object's instance, so later HIObject events on this object
// receive it as `data`.
void SetInstance(EventRef event, void* data) {
  SetEventParameter(event, kEventParamHIObjectInstance, typeVoidPtr, sizeof data, &data);
}

HIObjectRef InstanceOf(EventRef event) {
  HIObjectRef object = nullptr;
  GetEventParameter(event, kEventParamHIObjectInstance, typeHIObjectRef, nullptr, sizeof object, nullptr, &object);
  return object;
}

CFStringRef CopyStringParam(EventRef event, EventParamName name) {
  CFStringRef s = nullptr;
  if (GetEventParameter(event, name, typeCFStringRef, nullptr, sizeof s, nullptr, &s) != noErr || s == nullptr)
    return nullptr;
  // The caller owns the copy; a missing or null parameter yields nullptr.
  return CFStringCreateCopy(nullptr, s);
}

// The toolbar and item classes: construct makes the record (its `self` the
// new object), initialise reads the identifier and attributes into it, and
// destruct lets go of what it holds and frees it.
template <typename Data, void (*Initialise)(Data*, EventRef), void (*TearDown)(Data*)>
OSStatus ObjectClassHandler(EventHandlerCallRef, EventRef event, void* data) {
  // Construct ignores `data` and stores a fresh record as the instance. Initialise and destruct
  // get that record back as `data`, and destruct deletes it after `TearDown` has released what it
  // holds.
  if (GetEventClass(event) != kEventClassHIObject) return eventNotHandledErr;
  auto* d = static_cast<Data*>(data);
  switch (GetEventKind(event)) {
    case kEventHIObjectConstruct: {
      auto* made = new Data;
      made->self = InstanceOf(event);
      SetInstance(event, made);
      return noErr;
    }
    case kEventHIObjectInitialize: {
      // Toolbars and items both read their identifier from `kEventParamToolbarItemIdentifier`,
      // which `CreateWithIdentifier` sets for either class.
      d->identifier = CopyStringParam(event, kEventParamToolbarItemIdentifier);
      UInt32 attributes = 0;
      // If the attributes parameter is absent, attributes stay 0.
      GetEventParameter(event, kEventParamAttributes, typeUInt32, nullptr, sizeof attributes, nullptr, &attributes);
      d->attributes = attributes;
      Initialise(d, event);
      return noErr;
    }
    case kEventHIObjectDestruct:
      TearDown(d);
      delete d;
      return noErr;
  }
  return eventNotHandledErr;
}

// Bits outside the valid toolbar attributes are dropped silently rather than refused.
void InitialiseToolbar(ToolbarData* d, EventRef) { d->attributes &= kHIToolbarValidAttrs; }

void TearDownToolbar(ToolbarData* d) {
  for (HIToolbarItemRef item : d->items) {
    // Clears each item's back pointer before releasing it, so an item still held elsewhere reports
    // no toolbar from `HIToolbarItemGetToolbar` rather than this freed one.
    if (ToolbarItemData* i = ToolbarItemDataOf(item)) i->toolbar = nullptr;
    CFRelease(item);
  }
  if (d->identifier) CFRelease(d->identifier);
}

void InitialiseItem(ToolbarItemData* d, EventRef) {
  d->attributes &= kHIToolbarItemValidAttrs;
  if (d->identifier) {
    // Only these three identifiers mark an item as standard; any other identifier leaves
    // `standard` at its default, and `ToolbarItemCustomView` asks a custom view only for
    // non-standard items.
    if (CFEqual(d->identifier, kHIToolbarSeparatorIdentifier)) d->standard = StandardItem::Separator;
    if (CFEqual(d->identifier, kHIToolbarSpaceIdentifier)) d->standard = StandardItem::Space;
    if (CFEqual(d->identifier, kHIToolbarFlexibleSpaceIdentifier)) d->standard = StandardItem::FlexibleSpace;
  }
}

void TearDownItem(ToolbarItemData* d) {
  // Called before any of the item's references are released.
  ToolbarStripForgetItem(d);
  for (CFTypeRef s : {CFTypeRef(d->identifier), CFTypeRef(d->label), CFTypeRef(d->help)})
    if (s) CFRelease(s);
  if (d->icon) ReleaseIconRef(d->icon);
  if (d->image) CGImageRelease(d->image);
  // Releases the custom view reference that `ToolbarItemCustomView` took over from the handler.
  if (d->view) CFRelease(d->view);
}

constexpr EventHandlerUPP ToolbarClassHandler = ObjectClassHandler<ToolbarData, InitialiseToolbar, TearDownToolbar>;
constexpr EventHandlerUPP ItemClassHandler = ObjectClassHandler<ToolbarItemData, InitialiseItem, TearDownItem>;

// Registration passes a count of 3, matching these three entries.
const EventTypeSpec kObjectEvents[] = {{kEventClassHIObject, kEventHIObjectConstruct},
                                       {kEventClassHIObject, kEventHIObjectInitialize},
                                       {kEventClassHIObject, kEventHIObjectDestruct}};

// Sends a toolbar-class event to the toolbar's own target. The optional value is always sent as a
// mutable array. With `keep` the caller receives the event and must release it; without it, the
// event is released here.
OSStatus Tell(HIToolbarRef toolbar, EventKind kind, EventParamName param = 0, CFTypeRef value = nullptr,
              EventRef* keep = nullptr) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassToolbar, kind, 0, 0, &e) != noErr) return eventInternalErr;
  SetEventParameter(e, kEventParamToolbar, typeHIToolbarRef, sizeof toolbar, &toolbar);
  if (param) SetEventParameter(e, param, typeCFMutableArrayRef, sizeof value, &value);
  OSStatus status = SendEventToEventTarget(e, HIObjectGetEventTarget(toolbar));
  if (keep)
    *keep = e;
  else
    ReleaseEvent(e);
  return status;
}

// Asks the delegate for a list of identifiers.
std::vector<CFStringRef> AskIdentifiers(HIToolbarRef toolbar, EventKind kind) {
  std::vector<CFStringRef> out;
  // The delegate fills this array in place; whatever non-string entries it adds are skipped below.
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  Tell(toolbar, kind, kEventParamToolbarMutableArray, array);
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    auto s = static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i));
    // Each kept string is retained, so the caller must release every element of the result, as
    // `ToolbarPopulate` does.
    if (s && CFGetTypeID(s) == CFStringGetTypeID()) out.push_back(static_cast<CFStringRef>(CFRetain(s)));
  }
  CFRelease(array);
  return out;
}

void Relayout(ToolbarData* d) {
  // A toolbar not yet attached to a window has nothing to re-lay out.
  if (d->window) ToolbarStripRelayout(d->window);
}

}  // namespace

// The toolbar classes exist once anything looks for a class.
void ToolbarClassesRegister() {
  // The flag is set before registering, so a failed registration is not retried on a later call.
  if (gRegistered) return;
  gRegistered = true;
  HIObjectClassRef cls = nullptr;
  if (HIObjectRegisterSubclass(kHIToolbarClassID, nullptr, 0, ToolbarClassHandler, 3, kObjectEvents, nullptr, &cls) ==
      noErr)
    cls->builtIn = true;
  if (HIObjectRegisterSubclass(kHIToolbarItemClassID, nullptr, 0, ItemClassHandler, 3, kObjectEvents, nullptr, &cls) ==
      noErr)
    cls->builtIn = true;
}

bool ToolbarIsItemClass(const __CHIObjectClass* cls) {
  // Walks the base chain, so a subclass of the item class counts as an item class too.
  for (auto* c = cls; c != nullptr; c = c->base)
    if (c->name == "com.apple.hitoolbaritem") return true;
  return false;
}

ToolbarData* ToolbarDataOf(HIToolbarRef toolbar) {
  // Returns the toolbar record only when the object is of the toolbar class or derives from it;
  // nullptr in goes straight to nullptr out.
  return toolbar ? static_cast<ToolbarData*>(HIObjectDynamicCast(toolbar, kHIToolbarClassID)) : nullptr;
}

ToolbarItemData* ToolbarItemDataOf(HIToolbarItemRef item) {
  return item ? static_cast<ToolbarItemData*>(HIObjectDynamicCast(item, kHIToolbarItemClassID)) : nullptr;
}

std::string ToolbarUTF8(CFStringRef s) {
  if (s == nullptr) return std::string();
  char buffer[1024];
  // A string that fails conversion, for instance one that does not fit in 1023 bytes plus
  // terminator, comes back empty.
  return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? std::string(buffer) : std::string();
}

// Send failures are ignored; if the event cannot be created, nothing is sent.
void ToolbarItemTell(ToolbarItemData* item, EventKind kind) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassToolbarItem, kind, 0, 0, &e) != noErr) return;
  HIToolbarItemRef ref = item->self;
  SetEventParameter(e, kEventParamDirectObject, typeHIToolbarItemRef, sizeof ref, &ref);
  SendEventToEventTarget(e, HIObjectGetEventTarget(item->self));
  ReleaseEvent(e);
}

HIViewRef ToolbarItemCustomView(ToolbarItemData* item) {
  if (item->askedView) return item->view;
  // Set before asking, so an item whose handler makes no view (or a standard item) is asked at
  // most once, and later calls return the cached result.
  item->askedView = true;
  // Separators and spaces never get a custom view.
  if (item->standard != StandardItem::None) return nullptr;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassToolbarItem, kEventToolbarItemCreateCustomView, 0, 0, &e) != noErr)
    return nullptr;
  HIToolbarItemRef ref = item->self;
  SetEventParameter(e, kEventParamDirectObject, typeHIToolbarItemRef, sizeof ref, &ref);
  HIViewRef view = nullptr;
  if (SendEventToEventTarget(e, HIObjectGetEventTarget(item->self)) == noErr &&
      GetEventParameter(e, kEventParamControlRef, typeControlRef, nullptr, sizeof view, nullptr, &view) == noErr &&
      view != nullptr)
    item->view = view;  // the handler hands its reference over
  // Only the view is kept; the event is released whether or not a handler answered.
  ReleaseEvent(e);
  return item->view;
}

namespace {

// Makes a toolbar or an item of the class, initialised with its identifier
// and attributes.
OSStatus CreateWithIdentifier(CFStringRef classID, CFStringRef identifier, OptionBits options, HIObjectRef* out) {
  // The out pointer is cleared before the identifier is checked, so even a nil identifier leaves
  // `*out` as nullptr.
  if (out == nullptr) return paramErr;
  *out = nullptr;
  if (identifier == nullptr) return paramErr;
  ToolbarClassesRegister();
  EventRef init = nullptr;
  CreateEvent(nullptr, kEventClassHIObject, kEventHIObjectInitialize, 0, 0, &init);
  SetEventParameter(init, kEventParamToolbarItemIdentifier, typeCFStringRef, sizeof identifier, &identifier);
  // Options go through unfiltered here; each class's initialise step masks them against its own
  // valid attributes.
  UInt32 attributes = options;
  SetEventParameter(init, kEventParamAttributes, typeUInt32, sizeof attributes, &attributes);
  OSStatus status = HIObjectCreate(classID, init, out);
  ReleaseEvent(init);
  return status;
}

// Hands one field of a toolbar's or an item's record to the caller.
template <typename Data, typename Field, typename Out>
OSStatus GetField(Data* d, Out* out, Field Data::*field) {
  if (d == nullptr || out == nullptr) return paramErr;
  *out = d->*field;
  return noErr;
}

// Hands the caller its own copy of a string of the record (nil stays nil).
template <typename Data>
OSStatus CopyString(Data* d, CFStringRef* out, CFStringRef Data::*field) {
  if (d == nullptr || out == nullptr) return paramErr;
  *out = d->*field ? CFStringCreateCopy(nullptr, d->*field) : nullptr;
  return noErr;
}

// Changes how the toolbar shows its items (a value past `last` is refused):
// it lays out again and tells its handlers.
template <typename Field>
OSStatus SetDisplay(HIToolbarRef toolbar, Field ToolbarData::*field, Field value, Field last, EventKind changed) {
  ToolbarData* d = ToolbarDataOf(toolbar);
  // Enum values run from 0 up to `last`, so e.g. a display mode above
  // `kHIToolbarDisplayModeLabelOnly` is refused.
  if (d == nullptr || value > last) return paramErr;
  // Setting the current value again neither re-lays out nor tells handlers.
  if (d->*field == value) return noErr;
  d->*field = value;
  Relayout(d);
  Tell(toolbar, changed);
  return noErr;
}

}  // namespace

// --- Toolbars ------------------------------------------------------------------------------

OSStatus HIToolbarCreate(CFStringRef inIdentifier, OptionBits inAttributes, HIToolbarRef* outToolbar) {
  return CreateWithIdentifier(kHIToolbarClassID, inIdentifier, inAttributes, outToolbar);
}

OSStatus HIToolbarGetAttributes(HIToolbarRef inToolbar, OptionBits* outAttributes) {
  return GetField(ToolbarDataOf(inToolbar), outAttributes, &ToolbarData::attributes);
}

OSStatus HIToolbarCopyIdentifier(HIToolbarRef inToolbar, CFStringRef* outIdentifier) {
  return CopyString(ToolbarDataOf(inToolbar), outIdentifier, &ToolbarData::identifier);
}

OSStatus HIToolbarGetDisplayMode(HIToolbarRef inToolbar, HIToolbarDisplayMode* outDisplayMode) {
  return GetField(ToolbarDataOf(inToolbar), outDisplayMode, &ToolbarData::mode);
}

OSStatus HIToolbarSetDisplayMode(HIToolbarRef inToolbar, HIToolbarDisplayMode inDisplayMode) {
  // The label-only mode is the highest display mode accepted.
  return SetDisplay(inToolbar, &ToolbarData::mode, inDisplayMode, HIToolbarDisplayMode(kHIToolbarDisplayModeLabelOnly),
                    kEventToolbarDisplayModeChanged);
}

OSStatus HIToolbarGetDisplaySize(HIToolbarRef inToolbar, HIToolbarDisplaySize* outSize) {
  return GetField(ToolbarDataOf(inToolbar), outSize, &ToolbarData::size);
}

OSStatus HIToolbarSetDisplaySize(HIToolbarRef inToolbar, HIToolbarDisplaySize inSize) {
  // The small size is the highest display size accepted.
  return SetDisplay(inToolbar, &ToolbarData::size, inSize, HIToolbarDisplaySize(kHIToolbarDisplaySizeSmall),
                    kEventToolbarDisplaySizeChanged);
}

OSStatus HIToolbarCopyItems(HIToolbarRef inToolbar, CFArrayRef* outItems) {
  ToolbarData* d = ToolbarDataOf(inToolbar);
  if (d == nullptr || outItems == nullptr) return paramErr;
  // The items are retained by the array's callbacks, so the caller owns the new array and the
  // toolbar keeps its own references.
  std::vector<const void*> values(d->items.begin(), d->items.end());
  *outItems = CFArrayCreate(nullptr, values.data(), CFIndex(values.size()),
                            &kCFTypeArrayCallBacks);
  return noErr;
}

OSStatus HIToolbarCreateItemWithIdentifier(HIToolbarRef inToolbar, CFStringRef inIdentifier, CFTypeRef inConfigData,
                                           HIToolbarItemRef* outItem) {
  if (outItem == nullptr) return paramErr;
  *outItem = nullptr;
  ToolbarData* d = ToolbarDataOf(inToolbar);
  if (d == nullptr || inIdentifier == nullptr) return paramErr;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassToolbar, kEventToolbarCreateItemWithIdentifier, 0, 0, &e) != noErr)
    return eventInternalErr;
  SetEventParameter(e, kEventParamToolbar, typeHIToolbarRef, sizeof inToolbar, &inToolbar);
  SetEventParameter(e, kEventParamToolbarItemIdentifier, typeCFStringRef, sizeof inIdentifier, &inIdentifier);
  if (inConfigData) SetEventParameter(e, kEventParamToolbarItemConfigData, typeCFTypeRef, sizeof inConfigData, &inConfigData);
  HIToolbarItemRef item = nullptr;
  // The delegate is asked first; an item is read only if some handler answered with noErr.
  if (SendEventToEventTarget(e, HIObjectGetEventTarget(inToolbar)) == noErr)
    GetEventParameter(e, kEventParamToolbarItem, typeHIToolbarItemRef, nullptr, sizeof item, nullptr, &item);
  ReleaseEvent(e);
  // An answer that is not a toolbar item falls through to the standard identifiers below.
  if (item != nullptr && ToolbarItemDataOf(item) != nullptr) {
    *outItem = item;  // the delegate's reference passes to the caller
    return noErr;
  }
  const bool standard = CFEqual(inIdentifier, kHIToolbarSeparatorIdentifier) ||
                        CFEqual(inIdentifier, kHIToolbarSpaceIdentifier) ||
                        CFEqual(inIdentifier, kHIToolbarFlexibleSpaceIdentifier);
  // Identifiers that neither the delegate nor the standard set can make give `errUnknownControl`.
  if (!standard) return errUnknownControl;
  // CFEqual yields 1 or 0, so the multiplication adds `kHIToolbarItemIsSeparator` only for the
  // separator; e.g. the flexible space gets just `kHIToolbarItemAllowDuplicates`. Every standard
  // item allows duplicates.
  return HIToolbarItemCreate(inIdentifier, kHIToolbarItemAllowDuplicates | kHIToolbarItemIsSeparator *
                                                                             CFEqual(inIdentifier, kHIToolbarSeparatorIdentifier),
                             outItem);
}

OSStatus HIToolbarInsertItemAtIndex(HIToolbarRef inToolbar, HIToolbarItemRef inItem, CFIndex inIndex) {
  ToolbarData* d = ToolbarDataOf(inToolbar);
  ToolbarItemData* i = ToolbarItemDataOf(inItem);
  // An item can belong to only one toolbar at a time; an item already inserted anywhere is
  // refused.
  if (d == nullptr || i == nullptr || i->toolbar != nullptr || inIndex < 0) return paramErr;
  // The toolbar takes its own reference, released on removal or when the toolbar is destroyed.
  CFRetain(inItem);
  i->toolbar = inToolbar;
  // Indexes past the end append: with 3 items, index 10 inserts at 3.
  const size_t at = std::min(size_t(inIndex), d->items.size());
  d->items.insert(d->items.begin() + long(at), inItem);
  Relayout(d);
  return noErr;
}

OSStatus HIToolbarAppendItem(HIToolbarRef inToolbar, HIToolbarItemRef inItem) {
  ToolbarData* d = ToolbarDataOf(inToolbar);
  if (d == nullptr) return paramErr;
  // Appending goes through the insert path, so its checks (item already in a toolbar, non-item
  // objects) apply here too.
  return HIToolbarInsertItemAtIndex(inToolbar, inItem, CFIndex(d->items.size()));
}

OSStatus HIToolbarRemoveItemAtIndex(HIToolbarRef inToolbar, CFIndex inIndex) {
  ToolbarData* d = ToolbarDataOf(inToolbar);
  // Only indexes within 0 to count−1 are accepted; anything else is refused.
  if (d == nullptr || inIndex < 0 || size_t(inIndex) >= d->items.size()) return paramErr;
  HIToolbarItemRef item = d->items[size_t(inIndex)];
  d->items.erase(d->items.begin() + inIndex);
  if (ToolbarItemData* i = ToolbarItemDataOf(item)) {
    ToolbarStripForgetItem(i);
    // The back pointer is cleared before the toolbar's reference is dropped, so an item the caller
    // still holds can be inserted again.
    i->toolbar = nullptr;
  }
  CFRelease(item);
  Relayout(d);
  return noErr;
}

// The delegate's default items, asked for once.
void ToolbarPopulate(HIToolbarRef toolbar) {
  ToolbarData* d = ToolbarDataOf(toolbar);
  if (d == nullptr || d->populated) return;
  // Set before asking, so a second call, even one made while the delegate is answering, returns at
  // once.
  d->populated = true;
  for (CFStringRef s : AskIdentifiers(toolbar, kEventToolbarGetSelectableIdentifiers)) {
    // Selectable identifiers are kept only as UTF-8 text; one that fails conversion is stored as
    // an empty string.
    d->selectable.push_back(ToolbarUTF8(s));
    CFRelease(s);
  }
  for (CFStringRef s : AskIdentifiers(toolbar, kEventToolbarGetDefaultIdentifiers)) {
    HIToolbarItemRef item = nullptr;
    if (HIToolbarCreateItemWithIdentifier(toolbar, s, nullptr, &item) == noErr && item) {
      HIToolbarAppendItem(toolbar, item);
      // The append took the toolbar's own reference, so the creation reference is released here;
      // if the append fails, the item is just freed.
      CFRelease(item);
    }
    CFRelease(s);
  }
}

// --- Items ---------------------------------------------------------------------------------

OSStatus HIToolbarItemCreate(CFStringRef inIdentifier, OptionBits inOptions, HIToolbarItemRef* outItem) {
  return CreateWithIdentifier(kHIToolbarItemClassID, inIdentifier, inOptions, outItem);
}

OSStatus HIToolbarItemCopyIdentifier(HIToolbarItemRef inItem, CFStringRef* outIdentifier) {
  return CopyString(ToolbarItemDataOf(inItem), outIdentifier, &ToolbarItemData::identifier);
}

OSStatus HIToolbarItemGetAttributes(HIToolbarItemRef inItem, OptionBits* outAttributes) {
  return GetField(ToolbarItemDataOf(inItem), outAttributes, &ToolbarItemData::attributes);
}

OSStatus HIToolbarItemChangeAttributes(HIToolbarItemRef inItem, OptionBits inAttrsToSet, OptionBits inAttrsToClear) {
  ToolbarItemData* i = ToolbarItemDataOf(inItem);
  if (i == nullptr) return paramErr;
  // Only mutable attributes may be set or cleared; one stray bit refuses the whole call without
  // changing anything.
  if ((inAttrsToSet | inAttrsToClear) & ~OptionBits(kHIToolbarItemMutableAttrs)) return paramErr;
  const OptionBits old = i->attributes;
  // Clearing wins over setting: a bit passed in both ends up cleared.
  i->attributes = (i->attributes | inAttrsToSet) & ~inAttrsToClear;
  // Example: old attributes hold `kHIToolbarItemDisabled`, and clearing it flips that bit in the
  // XOR, so handlers hear of the enable change. The notice is sent before the no-change check.
  if ((old ^ i->attributes) & kHIToolbarItemDisabled) ToolbarItemTell(i, kEventToolbarItemEnabledStateChanged);
  // Nothing changed, nothing to draw again (windows set their items' states
  // after every command).
  if (old == i->attributes) return noErr;
  if (i->toolbar)
    if (ToolbarData* d = ToolbarDataOf(i->toolbar); d && d->window) ToolbarStripInvalidate(d->window);
  return noErr;
}

namespace {
void Changed(ToolbarItemData* i, EventKind kind, bool relayout) {
  // Handlers are told even when the item belongs to no toolbar or the toolbar has no window.
  ToolbarItemTell(i, kind);
  if (i->toolbar == nullptr) return;
  ToolbarData* d = ToolbarDataOf(i->toolbar);
  if (d == nullptr || d->window == nullptr) return;
  if (relayout)
    ToolbarStripRelayout(d->window);
  else
    ToolbarStripInvalidate(d->window);
}

void SetString(CFStringRef* slot, CFStringRef value) {
  if (*slot) CFRelease(*slot);
  *slot = value ? CFStringCreateCopy(nullptr, value) : nullptr;
}
}  // namespace

OSStatus HIToolbarItemSetLabel(HIToolbarItemRef inItem, CFStringRef inLabel) {
  ToolbarItemData* i = ToolbarItemDataOf(inItem);
  if (i == nullptr) return paramErr;
  SetString(&i->label, inLabel);
  // Passing true makes label changes re-lay out the strip rather than only redraw it.
  Changed(i, kEventToolbarItemLabelChanged, true);
  return noErr;
}

OSStatus HIToolbarItemCopyLabel(HIToolbarItemRef inItem, CFStringRef* outLabel) {
  return CopyString(ToolbarItemDataOf(inItem), outLabel, &ToolbarItemData::label);
}

// Only the short help text is stored; the second text argument is ignored.
OSStatus HIToolbarItemSetHelpText(HIToolbarItemRef inItem, CFStringRef inShortText, CFStringRef) {
  ToolbarItemData* i = ToolbarItemDataOf(inItem);
  if (i == nullptr) return paramErr;
  SetString(&i->help, inShortText);
  // Help text changes notify handlers but do not touch the strip.
  ToolbarItemTell(i, kEventToolbarItemHelpTextChanged);
  return noErr;
}

namespace {
// Keeps a reference to the item's new icon or image and lets go of the old.
template <typename Ref, typename Retain, typename Release>
OSStatus SetPicture(HIToolbarItemRef item, Ref ToolbarItemData::*field, Ref value, Retain retain, Release release) {
  ToolbarItemData* i = ToolbarItemDataOf(item);
  if (i == nullptr) return paramErr;
  // The new picture is retained before the old one is released, so setting the picture the item
  // already holds does not free it.
  if (value) retain(value);
  if (i->*field) release(i->*field);
  i->*field = value;
  // Pictures only redraw the strip, no relayout.
  Changed(i, kEventToolbarItemImageChanged, false);
  return noErr;
}
}  // namespace

OSStatus HIToolbarItemSetIconRef(HIToolbarItemRef inItem, IconRef inIcon) {
  return SetPicture(inItem, &ToolbarItemData::icon, inIcon, AcquireIconRef, ReleaseIconRef);
}

OSStatus HIToolbarItemSetImage(HIToolbarItemRef inItem, CGImageRef inImage) {
  return SetPicture(inItem, &ToolbarItemData::image, inImage, CGImageRetain, CGImageRelease);
}

OSStatus HIToolbarItemSetCommandID(HIToolbarItemRef inItem, MenuCommand inCommandID) {
  ToolbarItemData* i = ToolbarItemDataOf(inItem);
  if (i == nullptr) return paramErr;
  // Handlers are told even when the command is unchanged.
  i->command = inCommandID;
  ToolbarItemTell(i, kEventToolbarItemCommandIDChanged);
  return noErr;
}

OSStatus HIToolbarItemGetCommandID(HIToolbarItemRef inItem, MenuCommand* outCommandID) {
  return GetField(ToolbarItemDataOf(inItem), outCommandID, &ToolbarItemData::command);
}

OSStatus HIToolbarItemSetEnabled(HIToolbarItemRef inItem, Boolean inEnabled) {
  // Enabling clears `kHIToolbarItemDisabled` and disabling sets it, both through the
  // mutable-attribute path and its enable-change notice.
  return inEnabled ? HIToolbarItemChangeAttributes(inItem, 0, kHIToolbarItemDisabled)
                   : HIToolbarItemChangeAttributes(inItem, kHIToolbarItemDisabled, 0);
}

Boolean HIToolbarItemIsEnabled(HIToolbarItemRef inItem) {
  ToolbarItemData* i = ToolbarItemDataOf(inItem);
  // A non-item or nullptr reports disabled.
  return i != nullptr && (i->attributes & kHIToolbarItemDisabled) == 0;
}

OSStatus HIToolbarItemGetView(HIToolbarItemRef inItem, HIViewRef* outView) {
  ToolbarItemData* i = ToolbarItemDataOf(inItem);
  if (i == nullptr || outView == nullptr) return paramErr;
  HIViewRef view = ToolbarItemCustomView(i);
  *outView = view ? view : i->cell;
  return noErr;
}

HIToolbarRef HIToolbarItemGetToolbar(HIToolbarItemRef inItem) {
  ToolbarItemData* i = ToolbarItemDataOf(inItem);
  // nullptr until the item is inserted and again after it is removed or its toolbar is destroyed.
  return i ? i->toolbar : nullptr;
}
