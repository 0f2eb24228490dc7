// Event records: class, kind, time, attributes and typed, named parameters.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "CFString.h"
#include "CGGeometry.h"
#include "EventsInternal.h"

namespace {

// Linear search in insertion order. Names stay unique because SetEventParameter replaces an
// existing entry rather than adding a second one, so the first match is the only one.
__CEvent::Param* FindParam(EventRef event, EventParamName name) {
  for (auto& p : event->params)
    if (p.name == name) return &p;
  return nullptr;
}

bool IsIntegerType(EventParamType t) {
  return t == typeSInt16 || t == typeSInt32 || t == typeUInt32 || t == typeSInt64;
}

// Accepts only an exact byte count, so a parameter stored with a size other than sizeof(T) fails
// instead of being read short or past its end. The memcpy avoids an unaligned read from the
// vector's storage.
template <typename T>
bool ReadIntegerOf(const std::vector<UInt8>& b, long long* out) {
  if (b.size() != sizeof(T)) return false;
  T v;
  std::memcpy(&v, b.data(), sizeof v);
  *out = v;
  return true;
}

// fn(T()) for the C type T of an integer parameter type; false for any other type.
template <typename Fn>
bool WithIntegerType(EventParamType t, Fn fn) {
  switch (t) {
    case typeSInt16: return fn(SInt16());
    case typeSInt32: return fn(SInt32());
    case typeUInt32: return fn(UInt32());
    case typeSInt64: return fn(SInt64());
  }
  return false;
}

// Widens any of the four integer types to long long. UInt32 and SInt64 both fit without loss.
bool ReadInteger(EventParamType t, const std::vector<UInt8>& b, long long* out) {
  return WithIntegerType(t, [&](auto zero) { return ReadIntegerOf<decltype(zero)>(b, out); });
}

template <typename T>
bool WriteValue(const T& value, std::vector<UInt8>* out) {
  out->resize(sizeof value);
  std::memcpy(out->data(), &value, sizeof value);
  return true;
}

// Values outside T's range are rejected rather than wrapped. For example, 70000 written as
// typeSInt16 fails, and so does -1 as typeUInt32; GetEventParameter then reports
// errAECoercionFail.
template <typename T>
bool WriteInteger(long long v, std::vector<UInt8>* out) {
  if (v < (long long)std::numeric_limits<T>::min() || v > (long long)std::numeric_limits<T>::max()) return false;
  return WriteValue(static_cast<T>(v), out);
}

// Reads bytes as a From and writes convert(it) to out; false when the bytes
// are not the size of a From.
template <typename From, typename Convert>
bool ConvertValue(const std::vector<UInt8>& bytes, std::vector<UInt8>* out, Convert convert) {
  if (bytes.size() != sizeof(From)) return false;
  From from;
  std::memcpy(&from, bytes.data(), sizeof from);
  return WriteValue(convert(from), out);
}

SInt16 ToQD(CGFloat f) {
  if (!std::isfinite(f)) return 0;
  double t = std::trunc(f);
  if (t < -32768) return -32768;
  if (t > 32767) return 32767;
  return SInt16(t);
}

// The conversions callers rely on between parameter types that carry the same
// value: QuickDraw and HI points and rectangles, the integer types, and a
// CFString read as a CFType (or back, when it is one).
bool Coerce(const __CEvent::Param& p, EventParamType to, std::vector<UInt8>* out) {
  const auto& b = p.bytes;
  // Integer coercions pass through long long. A typeSInt16 holding -5 read as typeSInt64 gives -5,
  // while a typeSInt64 holding 1<<40 read as typeSInt32 fails the range check.
  if (IsIntegerType(p.type) && IsIntegerType(to)) {
    long long v;
    if (!ReadInteger(p.type, b, &v)) return false;
    return WithIntegerType(to, [&](auto zero) { return WriteInteger<decltype(zero)>(v, out); });
  }
  // The QD point is built with y in its first field and x in its second, each one truncated and
  // clamped by ToQD. The reverse direction reads h into x and v into y.
  if (p.type == typeHIPoint && to == typeQDPoint)
    return ConvertValue<CGPoint>(b, out, [](const CGPoint& hp) { return Point{ToQD(hp.y), ToQD(hp.x)}; });
  if (p.type == typeQDPoint && to == typeHIPoint)
    return ConvertValue<Point>(b, out, [](const Point& qp) { return CGPoint{CGFloat(qp.h), CGFloat(qp.v)}; });
  // The edges are computed from the unrounded sums and then truncated separately. For example,
  // origin x 1.5 with width 2.0 gives left 1 and right 3, not right 1 + 2.
  if (p.type == typeHIRect && to == typeQDRectangle)
    return ConvertValue<CGRect>(b, out, [](const CGRect& r) {
      Rect q;
      q.top = ToQD(r.origin.y);
      q.left = ToQD(r.origin.x);
      q.bottom = ToQD(r.origin.y + r.size.height);
      q.right = ToQD(r.origin.x + r.size.width);
      return q;
    });
  // Width and height are the differences of the edges. For example, left 10 and right 30 give
  // width 20; an inverted rectangle gives a negative size.
  if (p.type == typeQDRectangle && to == typeHIRect)
    return ConvertValue<Rect>(b, out, [](const Rect& q) {
      return CGRect{{CGFloat(q.left), CGFloat(q.top)}, {CGFloat(q.right - q.left), CGFloat(q.bottom - q.top)}};
    });
  // A CFString reference is already a CFType reference, so the pointer bytes are copied unchanged
  // and nothing is retained.
  if (p.type == typeCFStringRef && to == typeCFTypeRef && b.size() == sizeof(CFTypeRef)) {
    *out = b;
    return true;
  }
  // The opposite direction is allowed only when the stored object is null or really is a CFString.
  // Any other CF type fails the coercion.
  if (p.type == typeCFTypeRef && to == typeCFStringRef && b.size() == sizeof(CFTypeRef)) {
    CFTypeRef obj;
    std::memcpy(&obj, b.data(), sizeof obj);
    if (obj != nullptr && CFGetTypeID(obj) != CFStringGetTypeID()) return false;
    *out = b;
    return true;
  }
  return false;
}

}  // namespace

// The allocator is ignored. *outEvent is cleared before anything can fail, so a failed call leaves
// it null. An inWhen of 0 stamps the event with the current event time.
OSStatus CreateEvent(CFAllocatorRef, EventClass inClassID, EventKind inKind, EventTime inWhen,
                     EventAttributes inAttributes, EventRef* outEvent) {
  if (outEvent == nullptr) return paramErr;
  *outEvent = nullptr;
  auto* e = new (std::nothrow) __CEvent;
  if (e == nullptr) return memFullErr;
  e->eventClass = inClassID;
  e->eventKind = inKind;
  e->when = inWhen == 0 ? GetCurrentEventTime() : inWhen;
  e->attributes = inAttributes;
  *outEvent = e;
  return noErr;
}

// The parameters are copied byte for byte, so CF references held inside them are duplicated as raw
// pointers, not retained. Returns null for a null source or when allocation fails, deleting the
// partial record.
EventRef CopyEvent(EventRef inOther) {
  if (inOther == nullptr) return nullptr;
  auto* e = new (std::nothrow) __CEvent;
  if (e == nullptr) return nullptr;
  try {
    e->params = inOther->params;
  } catch (const std::bad_alloc&) {
    delete e;
    return nullptr;
  }
  e->eventClass = inOther->eventClass;
  e->eventKind = inOther->eventKind;
  e->when = inOther->when;
  e->attributes = inOther->attributes;
  return e;
}

EventRef RetainEvent(EventRef inEvent) {
  if (inEvent) inEvent->retainCount.fetch_add(1, std::memory_order_relaxed);
  return inEvent;
}

// fetch_sub returns the previous count, so a result of 1 means this call dropped the last
// reference. acq_rel makes other threads' earlier writes visible before the delete.
void ReleaseEvent(EventRef inEvent) {
  if (inEvent == nullptr) return;
  if (inEvent->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete inEvent;
}

// A null event gives 0 from every getter instead of an error.
ItemCount GetEventRetainCount(EventRef inEvent) { return inEvent ? inEvent->retainCount.load() : 0; }
EventClass GetEventClass(EventRef inEvent) { return inEvent ? inEvent->eventClass : 0; }
EventKind GetEventKind(EventRef inEvent) { return inEvent ? inEvent->eventKind : 0; }
EventTime GetEventTime(EventRef inEvent) { return inEvent ? inEvent->when : 0; }
EventAttributes GetEventAttributes(EventRef inEvent) { return inEvent ? inEvent->attributes : 0; }

OSStatus SetEventTime(EventRef inEvent, EventTime inTime) {
  if (inEvent == nullptr) return paramErr;
  inEvent->when = inTime;
  return noErr;
}

// The bytes are copied before the lookup, so a failed allocation leaves any existing value
// untouched. A replaced parameter keeps its place in the list and may change type. A zero size
// with a null pointer stores an empty value.
OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, ByteCount inSize,
                           const void* inPtr) {
  if (inEvent == nullptr || (inSize > 0 && inPtr == nullptr)) return paramErr;
  try {
    std::vector<UInt8> bytes(static_cast<const UInt8*>(inPtr), static_cast<const UInt8*>(inPtr) + inSize);
    if (auto* p = FindParam(inEvent, inName)) {
      p->type = inType;
      p->bytes.swap(bytes);
    } else {
      inEvent->params.push_back(__CEvent::Param{inName, inType, std::move(bytes)});
    }
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, ByteCount inBufferSize, ByteCount* outActualSize,
                           void* outData) {
  if (inEvent == nullptr) return paramErr;
  const __CEvent::Param* p = FindParam(inEvent, inName);
  if (p == nullptr) return eventParameterNotFoundErr;

  const std::vector<UInt8>* value = &p->bytes;
  EventParamType actualType = p->type;
  std::vector<UInt8> converted;
  // typeWildCard or the stored type hands out the stored bytes directly. Any other type is
  // converted into the local buffer, and the reported actual type becomes the desired one.
  if (inDesiredType != typeWildCard && inDesiredType != p->type) {
    if (!Coerce(*p, inDesiredType, &converted)) return errAECoercionFail;
    value = &converted;
    actualType = inDesiredType;
  }

  ByteCount size = ByteCount(value->size());
  // A null outData makes the call a query for size and type. A buffer that is too short returns
  // paramErr before either output is written.
  if (outData != nullptr) {
    if (inBufferSize < size) return paramErr;
    if (size) std::memcpy(outData, value->data(), size);
  }
  if (outActualSize) *outActualSize = size;
  if (outActualType) *outActualType = actualType;
  return noErr;
}

// Only the first match is erased, which is enough because names are unique.
OSStatus RemoveEventParameter(EventRef inEvent, EventParamName inName) {
  if (inEvent == nullptr) return paramErr;
  auto& ps = inEvent->params;
  for (auto it = ps.begin(); it != ps.end(); ++it) {
    if (it->name == inName) {
      ps.erase(it);
      return noErr;
    }
  }
  return eventParameterNotFoundErr;
}
