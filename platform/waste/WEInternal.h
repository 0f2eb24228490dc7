// Internal to the text engine: the record behind a WEReference and the
// containers it is built from.
//
// The text is UTF-16 code units in a gap buffer, a byte each while they
// are below 256 (see TextStore). Lines (paragraphs ended by a carriage
// return), style runs and the vertical position of each paragraph are kept
// as partitionings: sorted start positions in a gap buffer, two bytes each
// (see PackedPositions), with one pending shift applied lazily, so an edit
// costs time in proportion to the distance from the previous edit and a
// look-up is a binary search.
#pragma once

#include <pango/pango.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "WASTE.h"

namespace we {

// ---------------------------------------------------------------------------
// Gap buffer

// Blocks from this size on are made of large pages where the system has them;
// they are freed with std::free.
constexpr size_t kLargeBlock = size_t(4) << 20;
// The gap left after a text put in at once (units).
constexpr size_t kWholeTextGap = size_t(1) << 16;
void* AllocateLargeBlock(size_t bytes);
// Blocks from this size on are mapped from the system page by page, so that
// growing one moves its pages instead of copying them, and room never
// written costs no memory. MapBlock's and RemapBlock's sizes are whole
// pages (RoundToPages); both answer nullptr when the system has no room.
// Large pages are asked for a block written whole at once (a text read in):
// a block that fills bit by bit would hold its room in them.
constexpr size_t kMappedBlock = size_t(1) << 20;
size_t RoundToPages(size_t bytes);
void* MapBlock(size_t bytes, bool largePages);
void* RemapBlock(void* block, size_t bytes, size_t newBytes);
void UnmapBlock(void* block, size_t bytes);
// Gives back the pages of a mapped block between start and start + bytes
// (whole pages): they read as zeros after.
void ReleasePages(void* start, size_t bytes);
// The least stretch of a mapped block's gap given back (see SplitVector).
constexpr size_t kLeastStaleBytes = size_t(256) << 10;

template <typename T>
class SplitVector {
 public:
  SplitVector() = default;
  SplitVector(const SplitVector&) = delete;
  SplitVector& operator=(const SplitVector&) = delete;
  ~SplitVector() { Release(); }

  SInt32 Length() const { return lengthBody_; }

  T ValueAt(SInt32 position) const {
    if (position < part1Length_) return position >= 0 ? body_[size_t(position)] : T();
    if (position >= lengthBody_) return T();
    return body_[size_t(position + gapLength_)];
  }
  T& operator[](SInt32 position) {
    return position < part1Length_ ? body_[size_t(position)] : body_[size_t(position + gapLength_)];
  }
  void SetValueAt(SInt32 position, T value) {
    if (position >= 0 && position < lengthBody_) (*this)[position] = value;
  }

  void Insert(SInt32 position, T value) { InsertMany(position, &value, 1); }
  void InsertMany(SInt32 position, const T* values, SInt32 count) {
    if (count <= 0 || position < 0 || position > lengthBody_) return;
    RoomFor(count);
    GapTo(position);
    std::copy(values, values + count, body_ + part1Length_);
    lengthBody_ += count;
    part1Length_ += count;
    gapLength_ -= count;
  }
  // Puts in count values that fill writes, given where they go.
  template <typename Fill>
  void InsertWith(SInt32 position, SInt32 count, Fill fill) {
    if (count <= 0 || position < 0 || position > lengthBody_) return;
    RoomFor(count);
    GapTo(position);
    fill(body_ + part1Length_);
    lengthBody_ += count;
    part1Length_ += count;
    gapLength_ -= count;
  }
  // Calls visit(values, n, at) for the stretches, one or two, that hold
  // position .. position + count: at is a stretch's place within the range.
  template <typename Visit>
  void VisitRange(SInt32 position, SInt32 count, Visit visit) const {
    if (count <= 0) return;
    const SInt32 n1 = std::min(count, std::max<SInt32>(0, part1Length_ - position));
    if (n1 > 0) visit(body_ + position, n1, SInt32(0));
    if (count > n1) visit(body_ + position + n1 + gapLength_, count - n1, n1);
  }
  // The same, for values to change in place.
  template <typename Visit>
  void VisitMutable(SInt32 position, SInt32 count, Visit visit) {
    if (count <= 0) return;
    const SInt32 n1 = std::min(count, std::max<SInt32>(0, part1Length_ - position));
    if (n1 > 0) visit(body_ + position, n1, SInt32(0));
    if (count > n1) visit(body_ + position + n1 + gapLength_, count - n1, n1);
  }
  void InsertValue(SInt32 position, SInt32 count, T value) {
    if (count <= 0 || position < 0 || position > lengthBody_) return;
    RoomFor(count);
    GapTo(position);
    std::fill(body_ + part1Length_, body_ + part1Length_ + count, value);
    lengthBody_ += count;
    part1Length_ += count;
    gapLength_ -= count;
  }
  void Delete(SInt32 position) { DeleteRange(position, 1); }
  void DeleteRange(SInt32 position, SInt32 count) {
    if (count <= 0 || position < 0 || position + count > lengthBody_) return;
    if (position == 0 && count == lengthBody_) {
      Release();
      size_ = 0;
      lengthBody_ = part1Length_ = gapLength_ = 0;
      return;
    }
    GapTo(position);
    lengthBody_ -= count;
    gapLength_ += count;
    // The values deleted are the gap's last count now.
    ReleaseStale(part1Length_ + gapLength_ - count, part1Length_ + gapLength_);
  }
  // Copies count values from position into out (of T or a wider type).
  template <typename U>
  void GetRange(U* out, SInt32 position, SInt32 count) const {
    if (count <= 0) return;
    SInt32 n1 = std::min(count, std::max<SInt32>(0, part1Length_ - position));
    if (n1 > 0) std::copy(body_ + position, body_ + position + n1, out);
    if (count > n1)
      std::copy(body_ + position + n1 + gapLength_, body_ + position + count + gapLength_, out + n1);
  }
  void MoveGapTo(SInt32 position) { GapTo(std::clamp<SInt32>(position, 0, lengthBody_)); }
  // A contiguous view of position .. position + count (moves the gap away).
  const T* RangePointer(SInt32 position, SInt32 count) {
    if (position < part1Length_ && position + count > part1Length_) GapTo(position);
    if (position < part1Length_) return body_ + position;
    return body_ + position + gapLength_;
  }

 private:
  void GapTo(SInt32 position) {
    if (position == part1Length_) return;
    if (gapLength_ > 0) {
      T* b = body_;
      const SInt32 from = part1Length_;
      if (position < from) {
        std::move_backward(b + position, b + from, b + from + gapLength_);
        ReleaseStale(position, std::min(from, position + gapLength_));
      } else {
        std::move(b + from + gapLength_, b + position + gapLength_, b + from);
        ReleaseStale(std::max(position, from + gapLength_), position + gapLength_);
      }
    }
    part1Length_ = position;
  }
  // Values first .. last (block positions) are in the gap now and will not
  // be read again: a mapped block gives the whole pages among them back to
  // the system, so that a gap that once held values (a large text's indexes
  // moved to the far end when the caret goes to its top, a long stretch
  // deleted) costs no memory. Small stretches are left: an edit's moves
  // make no system call.
  void ReleaseStale(SInt32 first, SInt32 last) {
    if (mappedBytes_ == 0 || last - first < SInt32(kLeastStaleBytes / sizeof(T))) return;
    static const uintptr_t page = uintptr_t(RoundToPages(1));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(body_ + first) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(body_ + last) & ~(page - 1);
    if (end > start) ReleasePages(reinterpret_cast<void*>(start), end - start);
  }
  // Grows the block and never clears it: the gap is not read, and a large
  // text is not written twice. A block grows by half of what it holds, so
  // that one filled a value at a time (the style runs of a file being
  // coloured) moves a few times in all, not once per fixed step. Small
  // blocks grow in place where the allocator can; large ones are mapped
  // (see kMappedBlock). A block made for one insertion that is most of it
  // (a text read in whole) is made of large pages (a fresh page costs a
  // fault on first touch, and large pages take far fewer) and gets a gap
  // for typing and pastes, not half as much again.
  void RoomFor(SInt32 count) {
    if (gapLength_ >= count) return;
    const size_t part2 = size_t(lengthBody_ - part1Length_);
    const size_t needed = size_t(lengthBody_) + size_t(count);
    size_t size = 0;
    bool whole = false;
    if (needed * sizeof(T) >= kLargeBlock) {
      whole = size_t(count) >= needed / 2;
      const size_t room = whole ? std::min<size_t>(needed / 8, kWholeTextGap) : needed / 2;
      size = needed + std::max<size_t>(8, room);
    } else {
      size = size_ + std::max<size_t>(size_t(count) + 8, size_ / 2);
    }
    if (size > SIZE_MAX / 2 / sizeof(T)) throw std::bad_alloc();
    T* body = nullptr;
    if (size * sizeof(T) >= kMappedBlock) {
      const size_t bytes = RoundToPages(size * sizeof(T));
      if (mappedBytes_ != 0) {
        // The pages move as they are: part 2 then goes to the new end.
        body = static_cast<T*>(RemapBlock(body_, mappedBytes_, bytes));
        if (body == nullptr) throw std::bad_alloc();
        size = bytes / sizeof(T);
        if (part2 > 0) std::memmove(body + size - part2, body + part1Length_ + gapLength_, part2 * sizeof(T));
      } else {
        body = static_cast<T*>(MapBlock(bytes, whole));
        if (body == nullptr) throw std::bad_alloc();
        size = bytes / sizeof(T);
        if (body_ != nullptr) {
          std::memcpy(body, body_, size_t(part1Length_) * sizeof(T));
          std::memcpy(body + size - part2, body_ + part1Length_ + gapLength_, part2 * sizeof(T));
          Release();
        }
      }
      mappedBytes_ = bytes;
    } else {
      body = static_cast<T*>(std::realloc(body_, size * sizeof(T)));
      if (body == nullptr) throw std::bad_alloc();
      if (part2 > 0) std::memmove(body + size - part2, body + part1Length_ + gapLength_, part2 * sizeof(T));
    }
    body_ = body;
    size_ = size;
    gapLength_ = SInt32(size - size_t(lengthBody_));
  }
  void Release() {
    if (body_ != nullptr) {
      if (mappedBytes_ != 0)
        UnmapBlock(body_, mappedBytes_);
      else
        std::free(body_);
    }
    body_ = nullptr;
    mappedBytes_ = 0;
  }

  static_assert(std::is_trivially_copyable_v<T>, "the block is moved as bytes");
  T* body_ = nullptr;
  size_t size_ = 0;  // values the block has room for
  size_t mappedBytes_ = 0;  // the block's mapped size, 0 for one of the allocator's
  SInt32 lengthBody_ = 0;
  SInt32 part1Length_ = 0;
  SInt32 gapLength_ = 0;
};

// ---------------------------------------------------------------------------
// The text's UTF-16 code units, one byte each while they are below 256
// (nearly all of a program's text): the few others are kept apart, by
// position, and their bytes hold kWideByte. Those before the place of the
// last edit are kept by their offset, those after it by their distance from
// the end, so that an edit moves none but those it passes over. A text with
// many such units is kept at two bytes a unit, as they come.

class TextStore {
 public:
  SInt32 Length() const { return wide_ ? units_.Length() : bytes_.Length(); }

  UniChar ValueAt(SInt32 position) const {
    if (wide_) return units_.ValueAt(position);
    const UInt8 b = bytes_.ValueAt(position);
    return b != kWideByte || position < 0 || position >= bytes_.Length() ? b : WideAt(position);
  }
  void InsertMany(SInt32 position, const UniChar* values, SInt32 count) {
    if (count <= 0 || position < 0 || position > Length()) return;
    if (!wide_) {
      const SInt32 others = CountOthers(values, count);
      if (others > 0 && Widens(SInt32(before_.size() + after_.size()) + others, Length() + count)) Widen();
    }
    if (wide_) return units_.InsertMany(position, values, count);
    PlaceAt(position);
    bytes_.InsertWith(position, count, [&](UInt8* out) {
      // A block of units all below a byte (nearly every one) is narrowed
      // whole; the units of the others are kept apart one by one.
      SInt32 i = 0;
      for (; i + kBlock <= count; i += kBlock)
        if (CountOthers(values + i) == 0)
          NarrowBlock(values + i, out + i);
        else
          for (SInt32 k = i; k < i + kBlock; ++k) Put(values[k], out + k, position + k);
      for (; i < count; ++i) Put(values[i], out + i, position + i);
    });
    place_ = position + count;
  }
  void DeleteRange(SInt32 position, SInt32 count) {
    if (count <= 0 || position < 0 || position + count > Length()) return;
    if (position == 0 && count == Length()) {
      // An empty text starts again at a byte a unit.
      units_.DeleteRange(0, units_.Length());
      bytes_.DeleteRange(0, bytes_.Length());
      std::vector<Wide>().swap(before_);
      std::vector<Wide>().swap(after_);
      wide_ = false;
      place_ = 0;
      return;
    }
    if (wide_) return units_.DeleteRange(position, count);
    PlaceAt(position);
    const SInt32 length = bytes_.Length();
    while (!after_.empty() && length - after_.back().at < position + count) after_.pop_back();
    bytes_.DeleteRange(position, count);
  }
  void GetRange(UniChar* out, SInt32 position, SInt32 count) const {
    if (wide_) return units_.GetRange(out, position, count);
    bytes_.VisitRange(position, count, [out](const UInt8* bytes, SInt32 n, SInt32 at) {
      UniChar* to = out + at;
      SInt32 i = 0;
      for (; i + kBlock <= n; i += kBlock) WidenBlock(bytes + i, to + i);
      for (; i < n; ++i) to[i] = bytes[i];
    });
    if (before_.empty() && after_.empty()) return;
    const SInt32 end = position + count, length = bytes_.Length();
    for (auto at = First(before_, position); at != before_.end() && at->at < end; ++at)
      out[at->at - position] = at->unit;
    // after_ holds rising distances from the end: those of the span are
    // from length - end + 1 to length - position.
    auto at = std::lower_bound(after_.begin(), after_.end(), length - end + 1,
                               [](const Wide& w, SInt32 d) { return w.at < d; });
    for (; at != after_.end() && at->at <= length - position; ++at) out[length - at->at - position] = at->unit;
  }
  void MoveGapTo(SInt32 position) {
    if (wide_) return units_.MoveGapTo(position);
    bytes_.MoveGapTo(position);
    PlaceAt(std::clamp<SInt32>(position, 0, bytes_.Length()));
  }
  // Bytes a unit now (1 or 2).
  int Width() const { return wide_ ? 2 : 1; }

 private:
  static constexpr UInt8 kWideByte = 0x1A;
  struct Wide {
    SInt32 at;  // the offset (before the place) or the distance from the end (after it)
    UniChar unit;
  };
  static bool Other(UniChar c) { return c > 0xFF || c == kWideByte; }
  // Units are narrowed and widened in blocks of a fixed count, each a loop
  // the compiler makes of vector instructions.
  static constexpr SInt32 kBlock = 32;
  static SInt32 CountOthers(const UniChar* values) {
    SInt32 n = 0;
    for (SInt32 k = 0; k < kBlock; ++k) n += SInt32((values[k] >> 8) != 0) | SInt32(values[k] == kWideByte);
    return n;
  }
  static SInt32 CountOthers(const UniChar* values, SInt32 count) {
    SInt32 n = 0, i = 0;
    for (; i + kBlock <= count; i += kBlock) n += CountOthers(values + i);
    for (; i < count; ++i) n += Other(values[i]);
    return n;
  }
  static void NarrowBlock(const UniChar* __restrict in, UInt8* __restrict out) {
    for (SInt32 k = 0; k < kBlock; ++k) out[k] = UInt8(in[k]);
  }
  static void WidenBlock(const UInt8* __restrict in, UniChar* __restrict out) {
    for (SInt32 k = 0; k < kBlock; ++k) out[k] = in[k];
  }
  void Put(UniChar c, UInt8* out, SInt32 at) {
    if (Other(c)) {
      *out = kWideByte;
      before_.push_back({at, c});
    } else {
      *out = UInt8(c);
    }
  }
  // Past a unit kept apart in 32 (8 bytes each: a quarter of a byte a unit
  // more), the text is better kept at two bytes a unit.
  static bool Widens(SInt32 others, SInt32 length) { return others > 4096 && others > length / 32; }

  static std::vector<Wide>::const_iterator First(const std::vector<Wide>& v, SInt32 position) {
    return std::lower_bound(v.begin(), v.end(), position, [](const Wide& w, SInt32 p) { return w.at < p; });
  }
  UniChar WideAt(SInt32 position) const {
    if (position < place_) {
      auto at = First(before_, position);
      return at != before_.end() && at->at == position ? at->unit : kWideByte;
    }
    // after_ is in falling positions: rising distances from the end.
    const SInt32 distance = bytes_.Length() - position;
    auto at = std::lower_bound(after_.begin(), after_.end(), distance,
                               [](const Wide& w, SInt32 d) { return w.at < d; });
    return at != after_.end() && at->at == distance ? at->unit : kWideByte;
  }
  // Units before position are kept by offset, those from it on by distance.
  void PlaceAt(SInt32 position) {
    const SInt32 length = bytes_.Length();
    while (!before_.empty() && before_.back().at >= position) {
      after_.push_back({length - before_.back().at, before_.back().unit});
      before_.pop_back();
    }
    while (!after_.empty() && length - after_.back().at < position) {
      before_.push_back({length - after_.back().at, after_.back().unit});
      after_.pop_back();
    }
    place_ = position;
  }
  void Widen() {
    const SInt32 length = bytes_.Length();
    if (length > 0) {
      std::vector<UniChar> all(static_cast<size_t>(length));
      GetRange(all.data(), 0, length);
      units_.InsertMany(0, all.data(), length);
    }
    bytes_.DeleteRange(0, length);
    std::vector<Wide>().swap(before_);
    std::vector<Wide>().swap(after_);
    place_ = 0;
    wide_ = true;
  }

  bool wide_ = false;
  SplitVector<UInt8> bytes_;
  SplitVector<UniChar> units_;
  std::vector<Wide> before_;  // rising offsets, all below place_
  std::vector<Wide> after_;   // rising distances from the end (falling offsets), all at place_ or past it
  SInt32 place_ = 0;
};

// ---------------------------------------------------------------------------
// The style of each run, as an index held in as few bytes as the largest
// index needs: two while the instance has at most 65,536 styles, three up to
// 16,777,216, four beyond. A large text has a run every few characters, so
// the width is most of what its runs cost; it only ever grows, by copying
// the indexes once into wider ones.

class RunStyleVector {
 public:
  SInt32 Length() const {
    switch (width_) {
      case 2: return narrow_.Length();
      case 3: return middle_.Length();
      default: return wide_.Length();
    }
  }
  UInt32 ValueAt(SInt32 position) const {
    switch (width_) {
      case 2: return narrow_.ValueAt(position);
      case 3: return middle_.ValueAt(position).Value();
      default: return wide_.ValueAt(position);
    }
  }
  void SetValueAt(SInt32 position, UInt32 value) {
    if (position < 0 || position >= Length()) return;
    WidenFor(value);
    switch (width_) {
      case 2: narrow_.SetValueAt(position, UInt16(value)); break;
      case 3: middle_.SetValueAt(position, Index24::Of(value)); break;
      default: wide_.SetValueAt(position, value);
    }
  }
  void Insert(SInt32 position, UInt32 value) {
    WidenFor(value);
    switch (width_) {
      case 2: narrow_.Insert(position, UInt16(value)); break;
      case 3: middle_.Insert(position, Index24::Of(value)); break;
      default: wide_.Insert(position, value);
    }
  }
  void Delete(SInt32 position) {
    switch (width_) {
      case 2: narrow_.Delete(position); break;
      case 3: middle_.Delete(position); break;
      default: wide_.Delete(position);
    }
  }
  void MoveGapTo(SInt32 position) {
    switch (width_) {
      case 2: narrow_.MoveGapTo(position); break;
      case 3: middle_.MoveGapTo(position); break;
      default: wide_.MoveGapTo(position);
    }
  }
  // Bytes an index takes now (2, 3 or 4).
  int Width() const { return width_; }

 private:
  struct Index24 {
    UInt8 b[3];
    UInt32 Value() const { return UInt32(b[0]) | (UInt32(b[1]) << 8) | (UInt32(b[2]) << 16); }
    static Index24 Of(UInt32 v) { return Index24{{UInt8(v), UInt8(v >> 8), UInt8(v >> 16)}}; }
  };
  static_assert(sizeof(Index24) == 3);

  template <typename From, typename To, typename Convert>
  static void CopyInto(const SplitVector<From>& from, SplitVector<To>& to, Convert convert) {
    const SInt32 length = from.Length();
    std::vector<To> values;
    values.reserve(size_t(length));
    for (SInt32 i = 0; i < length; ++i) values.push_back(convert(from.ValueAt(i)));
    to.InsertMany(0, values.data(), length);
  }
  void WidenFor(UInt32 value) {
    if (width_ == 2 && value > 0xFFFF) {
      if (value > 0xFFFFFF) {
        CopyInto(narrow_, wide_, [](UInt16 v) { return UInt32(v); });
        width_ = 4;
      } else {
        CopyInto(narrow_, middle_, [](UInt16 v) { return Index24::Of(v); });
        width_ = 3;
      }
      narrow_.DeleteRange(0, narrow_.Length());
    }
    if (width_ == 3 && value > 0xFFFFFF) {
      CopyInto(middle_, wide_, [](Index24 v) { return v.Value(); });
      middle_.DeleteRange(0, middle_.Length());
      width_ = 4;
    }
  }

  int width_ = 2;
  SplitVector<UInt16> narrow_;
  SplitVector<Index24> middle_;
  SplitVector<UInt32> wide_;
};

// ---------------------------------------------------------------------------
// A partitioning's starts at two bytes each: the low 16 bits of each value in
// a gap buffer, and the high part, which changes only where the values pass a
// multiple of 65,536 (a few hundred times in a large text), as the list of
// the indexes where it changes (marks). The marks before the place of the
// last change are kept by index, those from it on by their distance from the
// end, so that putting a value in or taking one out moves none but the marks
// it passes over.
//
// A value is any SInt32, its high part its top 16 bits (signed). The store
// keeps values in any order; LastAtMost needs them to rise where it looks.

class PackedPositions {
 public:
  SInt32 Length() const { return low_.Length(); }

  SInt32 ValueAt(SInt32 i) const {
    if (i < 0 || i >= Length()) return 0;
    return Join(HighAt(i), low_.ValueAt(i));
  }
  // The same, leaving the stretch looked at last as it is (for a look
  // aside, at the ends, before a search).
  SInt32 PeekAt(SInt32 i) const {
    if (i < 0 || i >= Length()) return 0;
    if (UInt32(i - seen_.from) < UInt32(seen_.count)) return Join(seen_.high, low_.ValueAt(i));
    const Mark& last = after_.empty() ? before_.back() : after_.front();
    if (i >= (after_.empty() ? last.at : Length() - last.at)) return Join(last.high, low_.ValueAt(i));
    return Join(MarkHigh(MarkOf(i)), low_.ValueAt(i));
  }
  void SetValueAt(SInt32 i, SInt32 value) {
    if (i < 0 || i >= Length()) return;
    // A value that keeps its high part changes its low half only.
    if (HighAt(i) == High(value)) return low_.SetValueAt(i, Low(value));
    const bool hasNext = i + 1 < Length();
    const SInt32 next = hasNext ? HighAt(i + 1) : 0;
    low_.SetValueAt(i, Low(value));
    const Mark fresh{i, High(value)};
    Remark(i, i, &fresh, 1, hasNext, next);
  }
  void Insert(SInt32 i, SInt32 value) {
    if (i < 0 || i > Length()) return;
    const bool hasNext = i < Length();
    const SInt32 next = hasNext ? HighAt(i) : 0;
    const bool same = i > 0 && High(value) == HighAt(i - 1) && (!hasNext || next == High(value));
    PlaceAt(i);
    low_.Insert(i, Low(value));
    // A value of the high part of those on both sides needs no mark, and
    // those after it, kept by their distance from the end, move by one as
    // they are.
    if (same) {
      if (i <= seen_.from) seen_.count = 0;
      else if (i <= seen_.from + seen_.count) ++seen_.count;
      return;
    }
    const Mark fresh{i, High(value)};
    Remark(i, i, &fresh, 1, hasNext, next);
  }
  void Delete(SInt32 i) {
    const SInt32 length = Length();
    if (i < 0 || i >= length) return;
    const SInt32 next = i + 1 < length ? HighAt(i + 1) : 0;
    if (i > 0 && HighAt(i - 1) == HighAt(i) && (i + 1 == length || next == HighAt(i))) {
      // Neither it nor the value after it has a mark: those after it,
      // kept by their distance from the end, move back by one as they are.
      PlaceAt(i + 1);
      low_.Delete(i);
      if (i <= seen_.from) seen_.count = 0;
      else if (i < seen_.from + seen_.count) --seen_.count;
      return;
    }
    const SInt32 second = i + 2 < length ? HighAt(i + 2) : 0;
    PlaceAt(i + 1);
    if (!before_.empty() && before_.back().at == i) before_.pop_back();
    low_.Delete(i);
    seen_.count = 0;
    // The value that takes i's place keeps its high part.
    if (i < length - 1) {
      const Mark fresh{i, next};
      Remark(i, i, &fresh, 1, i + 1 < length - 1, second);
    }
  }
  // Adds delta to the values first .. last.
  void Add(SInt32 first, SInt32 last, SInt32 delta) {
    first = std::max<SInt32>(first, 0);
    last = std::min<SInt32>(last, Length() - 1);
    if (delta == 0 || first > last) return;
    if (first == last) {
      // One value (a line grown, most often) that keeps its high part.
      const SInt32 value = SInt32(UInt32(ValueAt(first)) + UInt32(delta));
      if (High(value) == HighAt(first)) return low_.SetValueAt(first, Low(value));
    }
    const SInt32 length = Length();
    const bool hasNext = last + 1 < length;
    const SInt32 next = hasNext ? HighAt(last + 1) : 0;
    SInt32 high = HighAt(first);
    PlaceAt(first);
    // The marks of first .. last are at after_'s back now, the first of
    // them last: those past first give the high part of their stretches.
    size_t k = after_.size();
    fresh_.clear();
    SInt32 freshHigh = INT32_MIN;
    SInt32 i = first;
    while (i <= last) {
      // A stretch of one high part, within one side of the gap.
      SInt32 end = last + 1;
      if (k > 0) end = std::min(end, length - after_[k - 1].at);
      low_.VisitMutable(i, end - i, [&](UInt16* lows, SInt32 n, SInt32 at) {
        const UInt32 base = (UInt32(high) << 16) + UInt32(delta);
        for (SInt32 j = 0; j < n; ++j) {
          const UInt32 value = base + lows[j];
          lows[j] = UInt16(value);
          const SInt32 h = High(SInt32(value));
          if (h != freshHigh) {
            fresh_.push_back({i + at + j, h});
            freshHigh = h;
          }
        }
      });
      i = end;
      if (k > 0 && i == length - after_[k - 1].at) high = after_[--k].high;
    }
    Remark(first, last, fresh_.data(), fresh_.size(), hasNext, next);
  }
  // The gap and the place of the marks brought to i, for changes there.
  void MoveGapTo(SInt32 i) {
    low_.MoveGapTo(i);
    PlaceAt(std::clamp<SInt32>(i, 0, Length()));
  }
  // The last index of first .. last whose value is at most value, given that
  // the values rise over first .. last and the first is at most value.
  SInt32 LastAtMost(SInt32 first, SInt32 last, SInt32 value) const {
    const SInt32 high = High(value);
    const UInt16 low = Low(value);
    // Values rise: those of the high part sought are one stretch, which is
    // often the one looked at last.
    if (seen_.count > 0 && seen_.high == high && seen_.from <= last && seen_.from + seen_.count > first)
      return LastLowAtMost(std::max(first, seen_.from), std::min(last, seen_.from + seen_.count - 1), low);
    // The marks over first .. last rise: the last of them at most high. A
    // mark is most often the next multiple of 65,536 after the one before.
    size_t lower = MarkOf(first), upper = MarkOf(last);
    const size_t guess = lower + size_t(std::clamp<SInt32>(high - MarkHigh(lower), 0, SInt32(upper - lower)));
    if (MarkHigh(guess) <= high && (guess == upper || MarkHigh(guess + 1) > high)) lower = upper = guess;
    while (lower < upper) {
      const size_t middle = (lower + upper + 1) / 2;
      if (MarkHigh(middle) <= high)
        lower = middle;
      else
        upper = middle - 1;
    }
    See(lower);  // the partition found is mostly looked at next
    const Mark mark = MarkAt(lower);
    const SInt32 from = std::max(first, mark.at);
    const SInt32 to = lower + 1 < Marks() ? std::min(last, MarkAt(lower + 1).at - 1) : last;
    if (mark.high < high) return to;
    return LastLowAtMost(from, to, low);
  }
  // The last index of from .. to whose low half is at most low, given that
  // they rise there (from - 1 when none is).
  SInt32 LastLowAtMost(SInt32 from, SInt32 to, UInt16 low) const {
    // In one stretch of the block or two.
    SInt32 found = from - 1;
    low_.VisitRange(from, to - from + 1, [&](const UInt16* lows, SInt32 n, SInt32 at) {
      if (lows[0] <= low) found = from + at + SInt32(std::upper_bound(lows, lows + n, low) - lows) - 1;
    });
    return found;
  }
  // Marks now (for tests).
  size_t Marks() const { return before_.size() + after_.size(); }

 private:
  struct Mark {
    SInt32 at;    // the index (before the place) or the distance from the end (from it on)
    SInt32 high;  // of the values from here to the next mark
  };
  static SInt32 High(SInt32 value) { return value >> 16; }
  static UInt16 Low(SInt32 value) { return UInt16(UInt32(value)); }
  static SInt32 Join(SInt32 high, UInt16 low) { return SInt32((UInt32(high) << 16) | low); }

  // The high part of the value at i (0 <= i < Length()): that of the last
  // mark at or before it.
  SInt32 HighAt(SInt32 i) const {
    if (UInt32(i - seen_.from) < UInt32(seen_.count)) return seen_.high;
    return HighAtFar(i);
  }
  // The same, out of line: the common case above is small enough to inline.
  __attribute__((noinline)) SInt32 HighAtFar(SInt32 i) const {
    // The stretch at the place of the last change, or found by a search.
    if (!before_.empty() && i >= before_.back().at && (after_.empty() || i < Length() - after_.back().at))
      return See(before_.size() - 1);
    return See(MarkOf(i));
  }
  // Remembers the stretch of mark k (and answers its high part).
  SInt32 See(size_t k) const {
    const Mark mark = MarkAt(k);
    seen_.from = mark.at;
    seen_.count = (k + 1 < Marks() ? MarkAt(k + 1).at : Length()) - mark.at;
    seen_.high = mark.high;
    return mark.high;
  }
  // Mark k of all, in order of index, by index.
  Mark MarkAt(size_t k) const {
    if (k < before_.size()) return before_[k];
    const Mark& m = after_[after_.size() - 1 - (k - before_.size())];
    return Mark{Length() - m.at, m.high};
  }
  SInt32 MarkHigh(size_t k) const {
    return k < before_.size() ? before_[k].high : after_[after_.size() - 1 - (k - before_.size())].high;
  }
  // The number of the last mark at or before i (0 <= i < Length()).
  size_t MarkOf(SInt32 i) const {
    const size_t marks = Marks();
    if (i >= (after_.empty() ? before_.back().at : Length() - after_.front().at)) return marks - 1;
    if (i < MarkAt(1).at) return 0;
    if (!after_.empty() && i >= Length() - after_.back().at) {
      auto at = std::lower_bound(after_.begin(), after_.end(), Length() - i,
                                 [](const Mark& m, SInt32 d) { return m.at < d; });
      return before_.size() + size_t(after_.end() - 1 - at);
    }
    auto at = std::upper_bound(before_.begin(), before_.end(), i,
                               [](SInt32 index, const Mark& m) { return index < m.at; });
    return size_t(at - before_.begin()) - 1;
  }
  // Marks before position are kept by index, those from it on by distance.
  void PlaceAt(SInt32 position) {
    const SInt32 length = Length();
    while (!before_.empty() && before_.back().at >= position) {
      after_.push_back({length - before_.back().at, before_.back().high});
      before_.pop_back();
    }
    while (!after_.empty() && length - after_.back().at < position) {
      before_.push_back({length - after_.back().at, after_.back().high});
      after_.pop_back();
    }
  }
  // The values first .. last have new high parts, whose changes are fresh
  // (count of them, the first at first); the value after last, if any
  // (hasNext), has the high part next.
  void Remark(SInt32 first, SInt32 last, const Mark* fresh, size_t count, bool hasNext, SInt32 next) {
    seen_.count = 0;
    PlaceAt(first);
    const SInt32 length = Length();
    while (!after_.empty() && length - after_.back().at <= last + 1) after_.pop_back();
    if (hasNext && next != fresh[count - 1].high) after_.push_back({length - (last + 1), next});
    const bool sameAsBefore = !before_.empty() && before_.back().high == fresh[0].high;
    for (size_t j = count; j-- > (sameAsBefore ? 1 : 0);) after_.push_back({length - fresh[j].at, fresh[j].high});
    // What is looked at next is mostly where the change was.
    See(sameAsBefore ? before_.size() - 1 : before_.size());
  }

  SplitVector<UInt16> low_;
  std::vector<Mark> before_;  // rising indexes, all before the place
  std::vector<Mark> after_;   // rising distances from the end (falling indexes), all at the place or past it
  std::vector<Mark> fresh_;   // Add's scratch
  // The stretch of values of one high part looked at last: a walk through
  // the values, or a look at what a search found, stays in it. Every change
  // moves it, or forgets it (count 0). The engine is used from its one
  // thread.
  struct Seen {
    SInt32 from = 0, count = 0, high = 0;
  };
  mutable Seen seen_;
};

// ---------------------------------------------------------------------------
// Partitioning: partition i covers Start(i) .. Start(i + 1); the last entry is
// the total length. Partitions after stepPartition_ owe stepLength_.

class Partitioning {
 public:
  Partitioning() {
    body_.Insert(0, 0);
    body_.Insert(1, 0);
  }
  SInt32 Partitions() const { return body_.Length() - 1; }

  SInt32 Start(SInt32 partition) const {
    if (partition < 0) return 0;
    if (partition > Partitions()) partition = Partitions();
    SInt32 pos = body_.ValueAt(partition);
    if (partition > stepPartition_) pos += stepLength_;
    return pos;
  }
  SInt32 Length() const { return Edge(Partitions()); }

  // The partition holding position; the last one for the total length.
  SInt32 PartitionOf(SInt32 position) const {
    const SInt32 parts = Partitions();
    if (parts <= 1) return 0;
    if (position >= Edge(parts)) return parts - 1;
    if (position < Edge(1)) return 0;
    // The starts rise on either side of the step, as stored.
    if (stepLength_ != 0 && stepPartition_ < parts) {
      const SInt32 stepped = stepPartition_ + 1;
      if (position >= Edge(stepped)) return body_.LastAtMost(stepped, parts, position - stepLength_);
      return body_.LastAtMost(1, stepPartition_, position);
    }
    return body_.LastAtMost(1, parts, position);
  }

  // Partition grows by delta: everything after it moves.
  void Grow(SInt32 partition, SInt32 delta) {
    if (delta == 0) return;
    if (stepLength_ != 0) {
      if (partition >= stepPartition_) {
        ApplyStep(partition);
      } else if (partition >= stepPartition_ - Partitions() / 10) {
        BackStep(partition);
      } else {
        ApplyStep(Partitions());
        stepPartition_ = partition;
        stepLength_ = delta;
        return;
      }
      stepLength_ += delta;
    } else {
      stepPartition_ = partition;
      stepLength_ = delta;
    }
  }
  // A new partition starting at position, numbered partition.
  void Insert(SInt32 partition, SInt32 position) {
    if (stepPartition_ < partition) ApplyStep(partition);
    body_.Insert(partition, position);
    stepPartition_++;
  }
  // The step and the gap brought to partition, ready for changes there.
  void ReadyAt(SInt32 partition) {
    partition = std::clamp<SInt32>(partition, 0, Partitions());
    if (stepLength_ != 0) {
      if (partition > stepPartition_) ApplyStep(partition);
      else if (partition < stepPartition_) BackStep(partition);
    }
    body_.MoveGapTo(partition + 1);
  }
  // The partition's start moves to position, between its neighbours'.
  void SetStart(SInt32 partition, SInt32 position) {
    body_.SetValueAt(partition, partition > stepPartition_ ? position - stepLength_ : position);
  }
  // Removes the start of the partition (it joins the one before).
  void Remove(SInt32 partition) {
    if (partition > stepPartition_) ApplyStep(partition);
    stepPartition_--;
    body_.Delete(partition);
  }

 private:
  // Start(partition) of a partition looked at aside (0 < partition <= Partitions()).
  SInt32 Edge(SInt32 partition) const {
    return body_.PeekAt(partition) + (partition > stepPartition_ ? stepLength_ : 0);
  }
  void ApplyStep(SInt32 upTo) {
    if (stepLength_ != 0)
      body_.Add(stepPartition_ + 1, upTo, stepLength_);
    stepPartition_ = upTo;
    if (stepPartition_ >= Partitions()) {
      stepPartition_ = Partitions();
      stepLength_ = 0;
    }
  }
  void BackStep(SInt32 downTo) {
    if (stepLength_ != 0)
      body_.Add(downTo + 1, stepPartition_, -stepLength_);
    stepPartition_ = downTo;
  }

  PackedPositions body_;
  SInt32 stepPartition_ = 0;
  SInt32 stepLength_ = 0;
};

// ---------------------------------------------------------------------------
// Styles: sorted (tag, bytes) lists, interned so that a run holds an index.

// A value a style holds for a tag, or none (compares equal to nullptr).
class StyleValue {
 public:
  StyleValue() = default;
  explicit StyleValue(std::string_view value) : value_(value), present_(true) {}
  bool operator==(std::nullptr_t) const { return !present_; }
  explicit operator bool() const { return present_; }
  const std::string_view& operator*() const { return value_; }
  const std::string_view* operator->() const { return &value_; }

 private:
  std::string_view value_;
  bool present_ = false;
};

// The attributes, sorted by tag, packed into one string: each is its tag
// (4 bytes), its value's size (4 bytes) and the value. The form a style is
// built and changed in; the table keeps it in a smaller one (StyleView).
struct StyleView;
struct Style {
  std::string packed;
  Style() = default;
  Style(const StyleView& view);  // NOLINT: a held style, to change
  StyleValue Find(FourCharCode tag) const;
  void Set(FourCharCode tag, std::string_view value);
  void Remove(FourCharCode tag);
  const std::string& Key() const { return packed; }
};

class StyleTable;
// A style as the table holds it: the numbers of its attributes (each a
// tag and a value, held once by the table for all the styles that carry
// it), in the order of their tags, each in 7-bit groups. A view stands
// until the next style is added; the values it finds stay where they are.
struct StyleView {
  std::string_view encoded;
  const StyleTable* table = nullptr;
  StyleValue Find(FourCharCode tag) const;
};

// The styles of an instance, each once: a style's index never changes, and
// the look-up by contents is an open table of indexes (no key is kept twice).
// A large text has a style for each of its symbols (their marks), which
// differ in that one attribute: each style is a few bytes, its attributes
// (a symbol's mark of 64 bytes, a colour) held once among the table's.
class StyleTable {
 public:
  struct Attribute {
    FourCharCode tag;
    UInt32 size;
    const char* value;  // in blocks that never move
  };
  size_t size() const { return starts_.size(); }
  StyleView operator[](UInt32 index) const {
    const size_t end = index + 1 < starts_.size() ? starts_[index + 1] : encoded_.size();
    return StyleView{std::string_view(encoded_).substr(starts_[index], end - starts_[index]), this};
  }
  // The index of the style with these attributes, added when new.
  UInt32 Intern(const Style& style);
  // The index of the style that is `from` with the tag's value set to
  // *value, or without the tag (value nil).
  UInt32 Derive(UInt32 from, FourCharCode tag, const std::string_view* value);
  const Attribute& AttributeAt(UInt32 index) const { return attributes_[index]; }

 private:
  static size_t Hash(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }
  static size_t HashOf(const Attribute& a) {
    return Hash(std::string_view(a.value, a.size)) * 31 + a.tag;
  }
  const char* Keep(std::string_view bytes);
  UInt32 InternAttribute(FourCharCode tag, std::string_view value);
  // The index of the style held in scratch_, added when new.
  UInt32 Add();
  template <typename Hasher>
  static void GrowSlots(std::vector<UInt32>& slots, size_t count, Hasher hashOf);
  std::string encoded_;         // the styles one after the other
  std::vector<UInt32> starts_;  // where each starts in encoded_
  std::vector<UInt32> slots_;   // index + 1 of a style, 0 where free
  std::vector<Attribute> attributes_;
  std::vector<UInt32> attributeSlots_;  // index + 1 of an attribute, 0 where free
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* filling_ = nullptr;  // the block being filled
  size_t blockUsed_ = 0;
  std::string scratch_;
};

// What the layout needs of a style.
struct StyleLook {
  std::string family;
  double size = 12;
  double rgb[3] = {0, 0, 0};
  bool bold = false, italic = false, underline = false;
  bool hasBackground = false;
  double background[3] = {0, 0, 0};
  // Paragraph attributes, read from the style at a paragraph's start.
  SInt32 indent = 0;         // 'lein': left indent of every row
  SInt32 rowSpacing = 0;     // 'ledg' first half: added between rows
  SInt32 paraSpacing = 0;    // 'ledg' second half: added after the paragraph
  // Measured once, for the estimates of rows not laid out yet: the height
  // of an empty row, and the width of an average character (pixels).
  SInt32 rowHeight = 0;
  double charWidth = 0;
};

// The extent of one attribute's value found last, over whole runs: a
// language mark can span most of a large text, so the walk over its runs is
// made once and the edits keep its ends (as they keep the runs).
struct AttributeExtent {
  FourCharCode tag = 0;
  bool valid = false;
  bool present = false;  // whether the runs carry the tag at all
  std::string value;
  SInt32 start = 0, end = 0;
};

struct RunCopy {
  SInt32 start;  // relative to the copied range
  UInt32 style;
};

// One undoable change: replace length units at offset by text with runs (a
// text change), or give offset .. offset + length the runs (a restyle).
struct Change {
  bool text = true;
  SInt32 offset = 0;
  SInt32 length = 0;
  std::u16string chars;
  std::vector<RunCopy> runs;
};

struct Selection {
  SInt32 start = 0, end = 0, anchor = 0;
};

struct Action {
  WEActionKind kind = weAKUnspecified;
  std::vector<Change> changes;  // in the order made: the last one is the newest
  Selection before, after;
  bool typing = false;
  SInt32 mods = 0;  // the changes it counted in the modification count
};

struct ParagraphLayout {
  PangoLayout* layout = nullptr;  // nil until laid out
};

// The layouts of the pieces that have one, by piece: few are laid out at a
// time (those in view and those used lately), so a text of a million lines
// keeps a few hundred entries, not one a line. Pieces put in and taken out
// renumber those after them, through one pending shift (as the
// partitionings do), so that the lines of a long paste cost no more.
class PieceLayouts {
 public:
  SInt32 Length() const { return pieces_; }
  ParagraphLayout operator[](SInt32 piece) const {
    const size_t at = Position(piece);
    return at < entries_.size() && PieceAt(at) == piece ? ParagraphLayout{entries_[at].layout} : ParagraphLayout{};
  }
  // Gives the piece its layout (nil: none). An entry whose layout goes
  // stays, empty, until half are (layouts are let go of oldest first, a
  // view's worth at a time, and their entries taken out one by one would
  // move the rest each time).
  void Set(SInt32 piece, PangoLayout* layout) {
    const size_t at = Position(piece);
    if (at < entries_.size() && PieceAt(at) == piece) {
      empty_ += (entries_[at].layout != nullptr && layout == nullptr) ? 1 : 0;
      empty_ -= (entries_[at].layout == nullptr && layout != nullptr) ? 1 : 0;
      entries_[at].layout = layout;
      if (empty_ > 64 && empty_ * 2 > entries_.size()) TakeOutEmpty();
    } else if (layout != nullptr) {
      ApplyStep();
      entries_.insert(entries_.begin() + std::ptrdiff_t(at), Entry{piece, layout});
    }
  }
  // A new piece, numbered piece, without a layout.
  void Insert(SInt32 piece) {
    ++pieces_;
    Shift(piece, 1);
  }
  // The piece goes with its layout (already let go of).
  void Delete(SInt32 piece) {
    const size_t at = Position(piece);
    if (at < entries_.size() && PieceAt(at) == piece) {
      ApplyStep();
      if (entries_[at].layout == nullptr) --empty_;
      entries_.erase(entries_.begin() + std::ptrdiff_t(at));
    }
    --pieces_;
    Shift(piece + 1, -1);
  }

 private:
  struct Entry {
    SInt32 piece;
    PangoLayout* layout;
  };
  SInt32 PieceAt(size_t at) const { return entries_[at].piece + (at >= stepFrom_ ? stepDelta_ : 0); }
  // The first entry of piece or a later one.
  size_t Position(SInt32 piece) const {
    size_t lower = 0, upper = entries_.size();
    while (lower < upper) {
      const size_t middle = (lower + upper) / 2;
      if (PieceAt(middle) < piece)
        lower = middle + 1;
      else
        upper = middle;
    }
    return lower;
  }
  // The entries of from and later pieces move by delta.
  void Shift(SInt32 from, SInt32 delta) {
    const size_t at = Position(from);
    if (stepDelta_ != 0 && at != stepFrom_) ApplyStep();
    stepFrom_ = at;
    stepDelta_ += delta;
  }
  void ApplyStep() {
    if (stepDelta_ != 0)
      for (size_t i = stepFrom_; i < entries_.size(); ++i) entries_[i].piece += stepDelta_;
    stepDelta_ = 0;
    stepFrom_ = 0;
  }
  void TakeOutEmpty() {
    ApplyStep();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.layout == nullptr; }),
                   entries_.end());
    empty_ = 0;
  }
  std::vector<Entry> entries_;  // by piece, rising
  size_t empty_ = 0;            // entries without a layout
  SInt32 pieces_ = 0;
  size_t stepFrom_ = 0;  // entries from this one on owe stepDelta_
  SInt32 stepDelta_ = 0;
};

// Of the pieces that continue their paragraph: the length of the piece's
// last row when that row was found to wrap at the piece's end; -1 when not
// known. An edit above that row leaves it so. Only the pieces of long lines
// have one, so they are kept apart from the piece records, by piece index,
// and follow the pieces put in and taken out.
class JoinedRows {
 public:
  SInt32 Get(SInt32 piece) const {
    auto at = Find(piece);
    return at != entries_.end() && at->first == piece ? at->second : -1;
  }
  void Set(SInt32 piece, SInt32 length) {
    auto at = Find(piece);
    const bool found = at != entries_.end() && at->first == piece;
    if (length < 0) {
      if (found) entries_.erase(at);
    } else if (found) {
      at->second = length;
    } else {
      entries_.insert(at, {piece, length});
    }
  }
  void Forget(SInt32 piece) { Set(piece, -1); }
  // A piece was put in at index: the pieces from there on move up one.
  void Inserted(SInt32 index) {
    for (auto at = Find(index); at != entries_.end(); ++at) ++at->first;
  }
  // The piece at index was taken out: its length goes, later pieces move down one.
  void Deleted(SInt32 index) {
    Forget(index);
    for (auto at = Find(index); at != entries_.end(); ++at) --at->first;
  }

 private:
  using Entries = std::vector<std::pair<SInt32, SInt32>>;
  Entries::iterator Find(SInt32 piece) {
    return std::lower_bound(entries_.begin(), entries_.end(), piece,
                            [](const std::pair<SInt32, SInt32>& e, SInt32 p) { return e.first < p; });
  }
  Entries::const_iterator Find(SInt32 piece) const {
    return std::lower_bound(entries_.begin(), entries_.end(), piece,
                            [](const std::pair<SInt32, SInt32>& e, SInt32 p) { return e.first < p; });
  }
  Entries entries_;  // by piece index, ascending
};

// Of a layout: the style runs (start within the paragraph, style) it was
// made with; restyled: styles were set since, and the layout stands only if
// the runs came out the same. Its paragraph, and when it was last used: only
// so many layouts are kept, those of paragraphs out of view that were used
// longest ago go first.
struct LayoutRuns {
  std::vector<std::pair<SInt32, UInt32>> runs;
  bool restyled = false;
  // Whether the rows are cut and coloured for the runs it was last given.
  // The layout itself is made with what places the glyphs only, and its
  // rows' runs as it made them are kept here (by row), while the rows hold
  // them cut where the colours change: a change of colour alone keeps the
  // layout, and its rows are cut again from these.
  bool coloursKnown = false;
  std::vector<std::pair<PangoLayoutLine*, GSList*>> plainRuns;
  // Rows that need no more than a colour of the text are left uncut, their
  // glyphs coloured as they are drawn from these stretches of one colour
  // (layout byte indexes, ascending); empty when the rows are cut.
  struct Colours {
    UInt32 start, end;
    guint16 red, green, blue;
  };
  std::vector<Colours> colours;
  guint plainSerial = 0;  // the layout's serial when they were taken
  SInt32 paragraph = 0;
  UInt64 used = 0;
};

// One change of one attribute made to a style (set to a short value, removed,
// or the plain face), as a key: a parse sets the same few attributes on the
// same few styles over and over.
struct StyleChange {
  static constexpr size_t kMaxValue = 64;  // a language mark's size
  UInt32 from = 0;
  FourCharCode tag = 0;
  UInt8 kind = 0;  // 0 set, 1 remove, 2 plain face
  UInt8 size = 0;
  char value[kMaxValue] = {};
  // Values are zero past their size, so a short one compares as one word.
  bool operator==(const StyleChange& o) const {
    if (from != o.from || tag != o.tag || kind != o.kind || size != o.size) return false;
    if (size <= 8) {
      UInt64 a = 0, b = 0;
      std::memcpy(&a, value, sizeof a);
      std::memcpy(&b, o.value, sizeof b);
      return a == b;
    }
    return std::memcmp(value, o.value, size) == 0;
  }
};
// A change as the instance's table keeps it: a value of up to eight bytes
// as it is, a longer one by its hash (the style the change made holds the
// value, and is checked against it when found), so a long-lived table of
// thousands of marks stays small.
struct StyleChangeKey {
  UInt32 from = 0;
  FourCharCode tag = 0;
  UInt8 kind = 0;
  UInt8 size = 0;
  UInt64 value = 0;
  bool Hashed() const { return kind == 0 && size > 8; }
  bool operator==(const StyleChangeKey& o) const {
    return from == o.from && tag == o.tag && kind == o.kind && size == o.size && value == o.value;
  }
  static StyleChangeKey Of(const StyleChange& c) {
    StyleChangeKey k;
    k.from = c.from;
    k.tag = c.tag;
    k.kind = c.kind;
    k.size = c.size;
    if (c.size <= 8) {
      std::memcpy(&k.value, c.value, sizeof k.value);
    } else {
      UInt64 h = 0xCBF29CE484222325ull;
      for (size_t i = 0; i < c.size; ++i) h = (h ^ UInt8(c.value[i])) * 0x100000001B3ull;
      k.value = h;
    }
    return k;
  }
};
struct StyleChangeKeyHash {
  size_t operator()(const StyleChangeKey& k) const noexcept {
    UInt64 h = (UInt64(k.from) * 0x9E3779B97F4A7C15ull) ^ (UInt64(k.tag) << 8) ^ (UInt64(k.kind) << 4) ^ k.size;
    h ^= k.value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return size_t(h * 0xBF58476D1CE4E5B9ull);
  }
};

// The style each change gives each style, in one open table: a large
// text's parse adds tens of thousands, and each look-up is then one probe
// into one block rather than a walk of a bucket's chain of nodes.
class StyleChangeTable {
 public:
  // The style the change makes, or nullptr when it is not known yet.
  const UInt32* Find(const StyleChangeKey& key) const {
    if (count_ == 0) return nullptr;
    for (size_t i = Slot(key);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.to == kFree) return nullptr;
      if (e.Holds(key)) return &e.to;
    }
  }
  // A table that has grown to its most starts again empty: it only saves
  // work, and the changes a parse makes again and again are soon back
  // (the recent ones are in front of it besides), while a mark made once
  // for each of tens of thousands of symbols is never asked for again.
  void Set(const StyleChangeKey& key, UInt32 to) {
    if ((count_ + 1) * 4 > entries_.size() * 3) {
      if (entries_.size() < kMostSlots)
        Grow();
      else
        Clear();
    }
    size_t i = Slot(key);
    for (; entries_[i].to != kFree; i = (i + 1) & mask_)
      if (entries_[i].Holds(key)) {
        entries_[i].to = to;
        return;
      }
    entries_[i] = Entry::Of(key, to);
    ++count_;
  }
  size_t size() const { return count_; }

 private:
  static constexpr UInt32 kFree = UINT32_MAX;  // no style has this index
  static constexpr size_t kMostSlots = size_t(1) << 14;
  // A key and its style in 24 bytes.
  struct Entry {
    UInt64 value = 0;
    UInt32 from = 0;
    FourCharCode tag = 0;
    UInt32 to = kFree;
    UInt8 kind = 0, size = 0;
    bool Holds(const StyleChangeKey& k) const {
      return value == k.value && from == k.from && tag == k.tag && kind == k.kind && size == k.size;
    }
    StyleChangeKey Key() const {
      StyleChangeKey k;
      k.from = from;
      k.tag = tag;
      k.kind = kind;
      k.size = size;
      k.value = value;
      return k;
    }
    static Entry Of(const StyleChangeKey& k, UInt32 to) {
      Entry e;
      e.value = k.value;
      e.from = k.from;
      e.tag = k.tag;
      e.to = to;
      e.kind = k.kind;
      e.size = k.size;
      return e;
    }
  };
  static_assert(sizeof(Entry) == 24);
  // The hash's top bits: its last multiplication mixes everything into them.
  size_t Slot(const StyleChangeKey& key) const { return size_t(UInt64(StyleChangeKeyHash{}(key)) >> shift_); }
  void Clear() {
    std::fill(entries_.begin(), entries_.end(), Entry{});
    count_ = 0;
  }
  void Grow() {
    std::vector<Entry> old(entries_.empty() ? 1024 : entries_.size() * 2);
    old.swap(entries_);
    mask_ = entries_.size() - 1;
    shift_ = 64 - unsigned(__builtin_ctzll(entries_.size()));
    count_ = 0;
    for (const Entry& e : old)
      if (e.to != kFree) Set(e.Key(), e.to);
  }
  std::vector<Entry> entries_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t count_ = 0;
};

// A change looked up lately, in a small table in front of the map.
struct RecentStyleChange {
  StyleChange change;
  UInt32 to = 0;
  bool used = false;
};

}  // namespace we

struct WEOpaqueView {
  WEReference owner = nullptr;
  double hilite[4] = {0.71, 0.84, 1.0, 1.0};
  double inactiveHilite[4] = {0.83, 0.83, 0.83, 1.0};
  double caret[4] = {0, 0, 0, 1};
};

struct WEOpaqueRec {
  // Text and indexes.
  we::TextStore text;
  we::Partitioning lines;
  we::Partitioning runs;
  we::RunStyleVector runStyles;
  we::StyleTable styles;
  // The look of each style (nil until asked for), each distinct look once,
  // found by a hash of what it holds.
  std::vector<const we::StyleLook*> looks;
  std::vector<std::unique_ptr<we::StyleLook>> lookList;
  std::unordered_map<UInt64, const we::StyleLook*> lookIndex;
  // The style each change gives each style (styles are never dropped, so
  // an entry stays true).
  we::StyleChangeTable styleChanges;
  // Made at the first change: a parse meets thousands of styles (a mark per
  // symbol) and several colours a style, so the table is not small.
  std::vector<we::RecentStyleChange> recentStyleChanges;
  // The run last found by offset: styles are mostly set in text order, at or
  // just after it.
  SInt32 runHint = 0;
  std::array<we::AttributeExtent, 4> extents;  // by tag, the slot reused round
  UInt32 nextExtent = 0;
  SInt32 lineHint = 0;  // the same for the paragraph a style change starts and ends in
  std::optional<UInt32> nullStyle;  // the style of the next insertion at nullStyleOffset
  SInt32 nullStyleOffset = 0;
  std::map<FourCharCode, std::pair<OptionBits, ByteCount>> customAttributes;

  // Selection.
  we::Selection sel;
  SInt32 preferredX = -1;  // kept while moving up and down
  // The last selection set from outside (a jump) and the scroll it left:
  // while both still stand, a view that changes size shows it again.
  struct Jump {
    bool pending = false;
    we::Selection sel;
    SInt32 top = 0, left = 0;  // the view's place in the text
  } jump;

  // Features and hooks.
  OptionBits features = 0;
  WETextFilterProcPtr filterHook = nullptr;
  WEFluxProcPtr fluxHook = nullptr;
  WEScrollProcPtr scrollHook = nullptr;
  WECGEraseProcPtr eraseHook = nullptr;
  WETranslateDragProcPtr translateDragHook = nullptr;
  CGContextRef context = nullptr;
  intptr_t refCon = 0;

  // Undo.
  std::vector<we::Action> undoStack, redoStack;
  std::optional<we::Action> pending;  // the action being recorded
  int actionDepth = 0;
  bool typingOpen = false;  // the top undo step still takes typing
  SInt32 modCount = 0;
  // Offsets a change report still has to give out (the removal after the
  // insertion of a replacement): changes made meanwhile move them.
  std::vector<SInt32*> heldOffsets;
  // The line ending plain text is written with (WELineEnding of WEFileCodec.h).
  UInt8 lineEnding = 2;  // LF
  // Tab stops every this many spaces of a paragraph's font; 0: the layout's own.
  SInt16 tabWidth = 0;

  // Properties.
  std::map<std::pair<OSType, OSType>, std::string> properties;

  // Geometry and layout.
  LongRect dest{0, 0, 0, 0};
  LongRect view{0, 0, 0, 0};
  // The text as it is laid out: in pieces, each a paragraph or, of a long
  // one, a stretch of it, so that a line of megabytes is laid out only
  // where it is shown. Every paragraph starts a piece; a piece that is not
  // a paragraph's last ends its rows at its end (see WELayout.cpp).
  we::Partitioning segs;
  we::Partitioning paraY;  // piece i spans paraY.Start(i) .. Start(i + 1) below dest.top
  we::PieceLayouts paras;  // by piece
  we::JoinedRows joinedRows;  // of pieces that continue their paragraph
  bool segmentsMoved = false;  // a change cut or joined pieces beside it
  PangoContext* pango = nullptr;
  SInt32 layoutWidth = 0;  // the width the cached layouts were made for
  SInt32 dirtyFirst = 0, dirtyLast = -1;  // pieces that may wait for layout
  // An edit whose rows are marked for drawing, and whose paragraphs' layout
  // is still to tell whether what follows moved: from paragraph editFrom;
  // the text's height before it (-1: no such edit).
  SInt32 editFrom = 0, editHeightBefore = -1;
  std::unordered_map<PangoLayout*, we::LayoutRuns> layoutRuns;  // of each layout made
  // What changed while drawing was inhibited, drawn when it is allowed
  // again: paragraphs heldFirst .. heldLast (heldToEnd: and all below), or
  // the whole view.
  SInt32 heldFirst = 0, heldLast = -1;
  bool heldToEnd = false, heldWhole = false;
  bool active = false;
  WEOpaqueView viewRecord;

  // Events.
  EventTargetRef target = nullptr;
  EventHandlerRef targetHandler = nullptr;
  HIViewRef hiView = nullptr;  // the view of the target, marked for drawing after changes
  UInt32 lastClickTime = 0;
  Point lastClickPoint{0, 0};
  int clickCount = 0;

  // The caret blinks while the instance is active.
  EventLoopTimerRef blinkTimer = nullptr;
  bool caretOn = true;

  // A drag of this instance's text in progress: its source range, and
  // whether the drop landed in this instance (a move made here already).
  DragRef outgoingDrag = nullptr;
  SInt32 dragStart = 0, dragEnd = 0;
  bool droppedInside = false;

  bool Feature(SInt16 f) const { return (features >> f) & 1; }
};

namespace we {

// Store (WEText.cpp).
SInt32 Length(WEReference we);
SInt32 ClampOffset(WEReference we, SInt32 offset);
UInt32 InternStyle(WEReference we, const Style& style);
// The style that is `from` with the tag set to *value, or without it (nil).
UInt32 DeriveStyle(WEReference we, UInt32 from, FourCharCode tag, const std::string_view* value);
UInt32 StyleAt(WEReference we, SInt32 offset);
// Drops the remembered attribute extents (the runs were given anew).
void ForgetExtents(WEReference we);
const StyleLook& LookOf(WEReference we, UInt32 style);
// Replaces start .. end with chars in the given style (nil: the style text
// inserted there takes), records undo, adjusts the selection, fires flux.
void Replace(WEReference we, SInt32 start, SInt32 end, const UniChar* chars, SInt32 count,
             const std::vector<RunCopy>* runs, bool typing);
std::u16string Copy(WEReference we, SInt32 start, SInt32 end);
// The style runs of start .. end, relative to start.
std::vector<RunCopy> CopyStyleRuns(WEReference we, SInt32 start, SInt32 end);
// UTF-8 with lone surrogates as U+FFFD (one code unit each, as before).
std::string ToUTF8(const std::u16string& s);
void SetSelectionInternal(WEReference we, SInt32 anchor, SInt32 active, bool keepNullStyle = false);
bool IsWordClass(SInt32 cls);
SInt32 CharClass(UniChar c);
void BeginImplicit(WEReference we, WEActionKind kind);
void EndImplicit(WEReference we);
void CloseTyping(WEReference we);
UInt8 MacRomanByte(UniChar c);
UniChar MacRomanChar(UInt8 b);

// Layout (WELayout.cpp).
void LayoutInit(WEReference we);
void LayoutDispose(WEReference we);
// The text lost count units at start (the lines are already updated).
void LayoutTextRemoved(WEReference we, SInt32 start, SInt32 count);
// The text gained count units at start (text and lines already updated).
void LayoutTextInserted(WEReference we, SInt32 start, SInt32 count);
void LayoutInvalidate(WEReference we, SInt32 firstLine, SInt32 lastLine);
// Styles were set on start .. end (the text is the same): what holds it is
// laid out again when next needed, unless its style runs came out as they
// were or differ only in colours (coloursOnly: no run changed anything else,
// and the pieces keep their rows and heights).
void LayoutRestyled(WEReference we, SInt32 start, SInt32 end, bool coloursOnly);
// Whether text in styles a and b takes the same place: the same font and
// face, underline and paragraph margins (they may differ in colours).
bool SameLaidOut(WEReference we, UInt32 a, UInt32 b);
// Whether text in styles a and b looks the same: laid out alike, in the
// same colours (they may differ in what a parse marks and nothing shows).
bool SameShown(WEReference we, UInt32 a, UInt32 b);
// The index steps and gaps of the layout brought to offset, for an edit.
void LayoutReadyAt(WEReference we, SInt32 offset);
void LayoutInvalidateAll(WEReference we);
SInt32 TextHeight(WEReference we);
// Where a piece's layout hides its last row (given to the next piece): the
// byte its hidden row starts at, -1 when all its rows are shown.
int ShownBytes(PangoLayout* layout);
// Scrolls the caret into view. A jump (context) shows it with a few lines
// above and below it, and in the middle of the view when it was out of view.
void ScrollToSelection(WEReference we, bool context = false);
// After the view changed size: a jump the user has not moved away from
// (selection and scroll as it left them) is shown again.
void KeepJumpInView(WEReference we);
void Redraw(WEReference we);
// Marks for drawing only the rows of paragraphs first .. last across the
// whole view, or from paragraph first down to the view's bottom when toEnd
// (what follows moved).
void RedrawParagraphs(WEReference we, SInt32 first, SInt32 last, bool toEnd);
// Marks for drawing the rows that hold start .. end.
void RedrawRange(WEReference we, SInt32 start, SInt32 end);
// After a change of the text start .. end (as it is now) that added or
// removed lines (or not): the changed rows, or everything below them once a
// height changed. heightBefore is the text's height before the change,
// dirtyBefore the first piece that was waiting for layout then (-1: none).
void RedrawEdit(WEReference we, SInt32 start, SInt32 end, bool linesChanged, SInt32 heightBefore,
                SInt32 dirtyBefore);
// Drawing is allowed again: marks what changed meanwhile.
void RedrawHeld(WEReference we);
// Lays out what an edit changed now, and marks what it moved.
void SettleEdit(WEReference we);

// The left indent and row spacing of a paragraph (pixels).
SInt32 ParagraphIndent(WEReference we, SInt32 line);
// Scrolls by dv, keeping the text within reach of the view.
void ScrollBy(WEReference we, SInt32 dv);

// Events (WEEvents.cpp).
void EventsDispose(WEReference we);
// Modifier bits of key and mouse events.
constexpr UInt32 kCmdKey = 0x0100, kShiftKey = 0x0200, kOptionKey = 0x0800;
// The text in a drag, as the engine reads it (UTF-16): 'utxt', 'utf8',
// 'TEXT' or the characters of 'RTF ', or what the translate hook supplies.
bool DragText(DragRef drag, std::vector<UniChar>* out, WEReference we);
// The drop point of a drag as an offset of the text.
bool DropOffset(WEReference we, DragRef drag, SInt32* outOffset);

// The pointer and the caret (WEMouse.cpp).
void BlinkStart(WEReference we);
void BlinkStop(WEReference we);
// Shows the caret at once and restarts its blink (after a change or a move).
void BlinkReset(WEReference we);

}  // namespace we
