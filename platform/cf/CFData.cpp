/*
 * Byte buffers for the CF data type: immutable and mutable data keep their bytes in an owned
 * vector, while CFDataCreateWithBytesNoCopy makes immutable data that points at the caller's bytes
 * instead. Every read goes through Bytes and Length, which pick the outside bytes when set and the
 * vector otherwise, and never give nil for valid data. Arguments are checked through DataChecks,
 * which gives nil with a diagnostic for a wrong type or, for changes, for immutable data. Creation
 * copies through NewData, and resizes and replacements run inside Guarded, so an allocation
 * failure becomes a diagnostic.
 */
#include "CFData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "CFCollectionInternal.h"

namespace {
const UInt8 kNoBytes[1] = {0};  // what an empty data points at: never nil
}  // namespace

struct __CFData : __CFRuntimeBase {
  static constexpr const char* kImmutable = "immutable data, not changed";

  explicit __CFData(bool isMutable) : __CFRuntimeBase(kCFTypeIDData), mutableData(isMutable) {}

  // Outside bytes are released with std::free unless their deallocator is kCFAllocatorNull; the
  // vector frees itself.
  ~__CFData() override {
    if (external != nullptr && deallocator != kCFAllocatorNull)
      std::free(const_cast<UInt8*>(external));
  }

  // Outside bytes take precedence over storage. An empty vector gives kNoBytes, so memcmp, memcpy
  // and callers always get a pointer they may pass with a zero length.
  const UInt8* Bytes() const {
    if (external != nullptr) return external;
    return storage.empty() ? kNoBytes : storage.data();
  }
  CFIndex Length() const { return external != nullptr ? externalLength : CFIndex(storage.size()); }

  bool Equal(const __CFRuntimeBase* other) const override {
    // Lengths are compared first, so memcmp reads only as many bytes as each side holds.
    auto* o = static_cast<const __CFData*>(other);
    return o->Length() == Length() && std::memcmp(o->Bytes(), Bytes(), size_t(Length())) == 0;
  }

  // FNV-1a over the first bytes and the length: cheap for large data, and
  // equal data hash alike.
  CFHashCode Hash() const override {
    uint64_t h = 1469598103934665603ull;
    // Only the first 80 bytes are mixed in: a 200-byte data hashes bytes 0 to 79 and then the
    // length 200, so two data that agree there collide and Equal tells them apart.
    CFIndex n = Length() < 80 ? Length() : 80;
    const UInt8* p = Bytes();
    for (CFIndex i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    h = (h ^ uint64_t(Length())) * 1099511628211ull;
    return CFHashCode(h);
  }

  std::string Describe() const override {
    static const char kHex[] = "0123456789abcdef";
    std::string s = "<CFData " + __CFAddressText(this) + " [" + (mutableData ? "mutable" : "immutable") +
                    "]>{length = " + std::to_string(Length()) + ", bytes = 0x";
    const UInt8* p = Bytes();
    CFIndex n = Length();
    auto hex = [&](CFIndex from, CFIndex to) {
      for (CFIndex i = from; i < to; ++i) {
        s += kHex[p[i] >> 4];
        s += kHex[p[i] & 15];
      }
    };
    // Up to 24 bytes are shown whole. Longer data shows its first 16 and last 8, so a 30-byte data
    // prints bytes 0 to 15, then an ellipsis, then bytes 22 to 29.
    if (n <= 24) {
      hex(0, n);
    } else {
      hex(0, 16);
      s += " ... ";
      hex(n - 8, n);
    }
    return s + "}";
  }

  bool mutableData;
  std::vector<UInt8> storage;
  // Bytes kept without a copy (immutable data only).
  const UInt8* external = nullptr;
  CFIndex externalLength = 0;
  CFAllocatorRef deallocator = kCFAllocatorNull;
};

namespace {

using DataChecks = __CFTypeChecks<__CFData, CFMutableDataRef, kCFTypeIDData, &__CFData::mutableData>;

// New data holding a copy of the bytes; nil when memory runs out.
__CFData* NewData(bool isMutable, const UInt8* bytes, CFIndex length, CFIndex capacityHint,
                  const char* fn) {
  auto* d = new (std::nothrow) __CFData(isMutable);
  if (d == nullptr) return nullptr;
  try {
    // The hint is bounded: a hostile capacity must not reserve gigabytes.
    CFIndex reserve = capacityHint > length ? capacityHint : length;
    // The larger of hint and length is reserved, but a hint above 1 MiB falls back to the length:
    // hint 4,000,000 with length 10 reserves 10, and hint 100 with length 0 reserves 100.
    if (reserve > (CFIndex(1) << 20) && reserve > length) reserve = length;
    // With neither hint nor bytes, 16 bytes are still reserved.
    d->storage.reserve(size_t(reserve > 0 ? reserve : 16));
    if (length > 0) d->storage.assign(bytes, bytes + length);
  } catch (const std::exception&) {
    // Allocation failures inside the vector arrive as std::exception; the half-built object is
    // deleted and nil returned.
    __CFCollectionDiag(fn, "out of memory");
    delete d;
    return nullptr;
  }
  return d;
}

// Runs a change to the storage; a length that cannot be allocated leaves the
// data as it was.
template <typename F>
void Guarded(const char* fn, F change) {
  try {
    // Any std::exception from the change, such as std::bad_alloc or std::length_error from the
    // vector, is turned into a diagnostic instead of leaving the function.
    change();
  } catch (const std::exception&) {
    __CFCollectionDiag(fn, "out of memory, not changed");
  }
}

// Whether p points into the owned vector. Only storage is checked, since data that can be changed
// never has outside bytes.
bool Inside(const __CFData* d, const UInt8* p) {
  const UInt8* b = d->storage.data();
  return p != nullptr && b != nullptr && p >= b && p < b + d->storage.size();
}

}  // namespace

CFTypeID CFDataGetTypeID() { return kCFTypeIDData; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  // Zero bytes with a nil pointer is accepted; a positive length needs bytes.
  if (length < 0 || (length > 0 && bytes == nullptr)) {
    __CFCollectionDiag("CFDataCreate", "bad bytes or length");
    return nullptr;
  }
  return DataChecks::Ref(NewData(false, bytes, length, 0, "CFDataCreate"));
}

CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const UInt8* bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator) {
  if (length < 0 || (length > 0 && bytes == nullptr)) {
    __CFCollectionDiag("CFDataCreateWithBytesNoCopy", "bad bytes or length");
    return nullptr;
  }
  auto* d = new (std::nothrow) __CFData(false);
  if (d == nullptr) return nullptr;
  // With length 0 and nil bytes, external stays nil, so Bytes falls back to kNoBytes and the
  // deallocator is never used.
  if (bytes != nullptr) {
    d->external = bytes;
    d->externalLength = length;
    d->deallocator = bytesDeallocator;
  }
  return DataChecks::Ref(d);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef theData) {
  __CFData* src = DataChecks::Of(theData, "CFDataCreateCopy");
  if (src == nullptr) return nullptr;
  return DataChecks::Ref(NewData(false, src->Bytes(), src->Length(), 0, "CFDataCreateCopy"));
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
  if (!__CFCheckCapacity(capacity, "CFDataCreateMutable")) return nullptr;
  return DataChecks::Ref(NewData(true, nullptr, 0, capacity, "CFDataCreateMutable"));
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDataRef theData) {
  __CFData* src = DataChecks::Of(theData, "CFDataCreateMutableCopy");
  if (src == nullptr || capacity < 0) return nullptr;
  return DataChecks::Ref(NewData(true, src->Bytes(), src->Length(), capacity, "CFDataCreateMutableCopy"));
}

CFIndex CFDataGetLength(CFDataRef theData) {
  __CFData* d = DataChecks::Of(theData, "CFDataGetLength");
  return d ? d->Length() : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
  __CFData* d = DataChecks::Of(theData, "CFDataGetBytePtr");
  return d ? d->Bytes() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData) {
  __CFData* d = DataChecks::MutableOf(theData, "CFDataGetMutableBytePtr");
  if (d == nullptr) return nullptr;
  // An empty vector without a buffer has no data pointer; kNoBytes is returned then, so the result
  // is never nil for mutable data.
  return d->storage.data() ? d->storage.data() : const_cast<UInt8*>(kNoBytes);
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer) {
  __CFData* d = DataChecks::Of(theData, "CFDataGetBytes");
  // The range is checked against the current length, so the copy stays inside the data; the buffer
  // must hold range.length bytes.
  if (d == nullptr || buffer == nullptr || !__CFCheckRange(range, d->Length(), "CFDataGetBytes"))
    return;
  if (range.length > 0) std::memcpy(buffer, d->Bytes() + range.location, size_t(range.length));
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length) {
  __CFData* d = DataChecks::MutableOf(theData, "CFDataSetLength");
  if (d == nullptr) return;
  if (length < 0) {
    __CFCollectionDiag("CFDataSetLength", "negative length");
    return;
  }
  // Growing pads with zero bytes; shrinking drops the tail.
  Guarded("CFDataSetLength", [&] { d->storage.resize(size_t(length), 0); });
}

void CFDataIncreaseLength(CFMutableDataRef theData, CFIndex extraLength) {
  __CFData* d = DataChecks::MutableOf(theData, "CFDataIncreaseLength");
  if (d == nullptr) return;
  // Refuses an extra length that would push the total past PTRDIFF_MAX, so the sum handed to
  // resize cannot wrap.
  if (extraLength < 0 || extraLength > PTRDIFF_MAX - d->Length()) {
    __CFCollectionDiag("CFDataIncreaseLength", "bad length");
    return;
  }
  Guarded("CFDataIncreaseLength", [&] { d->storage.resize(d->storage.size() + size_t(extraLength), 0); });
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length) {
  // Appending is replacing the empty range at the end. For a reference that is not data,
  // CFDataGetLength gives 0, and both it and CFDataReplaceBytes report the wrong type.
  CFDataReplaceBytes(theData, CFRangeMake(CFDataGetLength(theData), 0), bytes, length);
}

void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8* newBytes,
                        CFIndex newLength) {
  __CFData* d = DataChecks::MutableOf(theData, "CFDataReplaceBytes");
  if (d == nullptr || !__CFCheckRange(range, d->Length(), "CFDataReplaceBytes")) return;
  if (newLength < 0 || (newLength > 0 && newBytes == nullptr)) {
    __CFCollectionDiag("CFDataReplaceBytes", "bad bytes or length");
    return;
  }
  Guarded("CFDataReplaceBytes", [&] {
    // Bytes taken from the data itself are copied before it moves.
    std::vector<UInt8> copy;
    const UInt8* src = newBytes;
    // Bytes pointing into this data's own vector would be left dangling when insert or swap
    // reallocates it, so they are copied first.
    if (Inside(d, newBytes)) {
      // The bytes from newBytes to the vector's end bound newLength, so the copy cannot read past
      // the vector.
      if (newLength > d->storage.data() + d->storage.size() - newBytes) {
        __CFCollectionDiag("CFDataReplaceBytes", "bytes run past the data's own end");
        return;
      }
      copy.assign(newBytes, newBytes + newLength);
      src = copy.data();
    }
    // Equal lengths overwrite in place with no allocation: range {2,3} of abcdef replaced by XYZ
    // gives abXYZf.
    if (range.length == newLength) {
      if (newLength > 0) std::memmove(d->storage.data() + range.location, src, size_t(newLength));
    } else if (range.location == d->Length()) {
      d->storage.insert(d->storage.end(), src, src + newLength);  // appending: amortised
    } else {
      // Built aside and swapped in, so a failed allocation changes nothing.
      std::vector<UInt8> out;
      out.reserve(d->storage.size() - size_t(range.length) + size_t(newLength));
      out.insert(out.end(), d->storage.begin(), d->storage.begin() + range.location);
      out.insert(out.end(), src, src + newLength);
      out.insert(out.end(), d->storage.begin() + range.location + range.length, d->storage.end());
      d->storage.swap(out);
    }
  });
}

void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range) {
  __CFData* d = DataChecks::MutableOf(theData, "CFDataDeleteBytes");
  if (d == nullptr || !__CFCheckRange(range, d->Length(), "CFDataDeleteBytes")) return;
  // The checked range keeps both iterators within the vector.
  auto first = d->storage.begin() + range.location;
  d->storage.erase(first, first + range.length);
}
