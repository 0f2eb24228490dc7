/*
 * Tests for the platform's memory blocks, handles and internal records, driven only through the
 * public calls. Most checks pair a call with an immediate MemError read, because several calls
 * return the same value for different outcomes: GetPtrSize gives 0 both for an empty block and for
 * a non-block. IsPointerValid, GetPtrSize and DisposePtr accept only the exact start of a live
 * NewPtr block. MemoryTakeSlot records come from the same memory but are refused by every block
 * call. The last test runs the same calls from eight threads at once.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MacMemory.h"
#include "Memory.h"

namespace {

// Takes exactly GetHandleSize bytes, so contents need no terminator and embedded zero bytes are
// kept.
std::string Contents(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

// A failed PtrToHand is only a non-fatal expectation, so the caller still receives h and must
// check it where it matters.
Handle HandleOf(const std::string& text) {
  Handle h = nullptr;
  EXPECT_EQ(PtrToHand(text.data(), &h, long(text.size())), noErr);
  return h;
}

// Zero-size blocks must still get distinct addresses so each can be told apart and disposed on its
// own.
TEST(MemoryBlocks, ValidityOnlyForLiveBlockStarts) {
  Ptr block = NewPtr(16);
  Ptr empty1 = NewPtr(0);
  Ptr empty2 = NewPtr(0);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(empty1, nullptr);
  ASSERT_NE(empty2, nullptr);
  EXPECT_NE(empty1, empty2);

  char onStack[16];
  char* fromMalloc = static_cast<char*>(std::malloc(16));
  Handle h = NewHandle(8);

  struct Case {
    const char* what;
    Ptr p;
    bool valid;
  } cases[] = {
      {"live block", block, true},
      {"zero-size block", empty1, true},
      {"other zero-size block", empty2, true},
      {"nil", nullptr, false},
      {"interior pointer", block + 1, false},
      {"last byte", block + 15, false},
      {"stack memory", onStack, false},
      {"heap memory not from NewPtr", fromMalloc, false},
      {"handle contents", *h, false},
      {"master pointer of a handle", reinterpret_cast<Ptr>(h), false},
  };
  // The streamed name identifies which case failed inside the single loop.
  for (const Case& c : cases) EXPECT_EQ(bool(IsPointerValid(c.p)), c.valid) << c.what;

  EXPECT_EQ(GetPtrSize(block), 16);
  EXPECT_EQ(GetPtrSize(empty1), 0);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(block + 1), 0);
  EXPECT_EQ(MemError(), memWZErr);

  DisposePtr(block);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_FALSE(IsPointerValid(block));
  // Once disposed, the address is no longer a block start, so the size query falls to 0 like any
  // non-block.
  EXPECT_EQ(GetPtrSize(block), 0);

  DisposePtr(empty1);
  DisposePtr(empty2);
  DisposeHandle(h);
  std::free(fromMalloc);
}

// Disposing anything that is not a live block must leave memory alone and only set memWZErr, while
// nil counts as success.
TEST(MemoryBlocks, DisposingNonBlocksIsHarmless) {
  Ptr block = NewPtrClear(8);
  char onStack[8] = {1, 2, 3, 4, 5, 6, 7, 8};

  DisposePtr(block + 4);  // interior: the block survives
  EXPECT_EQ(MemError(), memWZErr);
  EXPECT_TRUE(IsPointerValid(block));

  DisposePtr(onStack);
  EXPECT_EQ(MemError(), memWZErr);
  // The untouched first byte shows the stack array was neither freed nor written.
  EXPECT_EQ(onStack[0], 1);

  DisposePtr(nullptr);
  EXPECT_EQ(MemError(), noErr);

  DisposePtr(block);
  EXPECT_EQ(MemError(), noErr);
  // The second dispose is caught because the first removed the block from the registry.
  DisposePtr(block);  // twice
  EXPECT_EQ(MemError(), memWZErr);

  DisposeHandle(reinterpret_cast<Handle>(onStack));
  EXPECT_EQ(MemError(), memWZErr);
  Handle h = NewHandle(4);
  DisposeHandle(h);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_FALSE(IsHandleValid(h));
  DisposeHandle(h);
  EXPECT_EQ(MemError(), memWZErr);
}

TEST(MemoryBlocks, SizesAndFailures) {
  Ptr clear = NewPtrClear(64);
  ASSERT_NE(clear, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(clear[i], 0);

  std::memcpy(clear, "abcdefgh", 8);
  SetPtrSize(clear, 4);  // shrinking never moves
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(clear), 4);
  EXPECT_EQ(std::memcmp(clear, "abcd", 4), 0);
  // 1 << 36 is 64 GiB; the failed grow must leave the size at 4.
  SetPtrSize(clear, Size(1) << 36);  // cannot grow in place
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetPtrSize(clear), 4);
  // A negative size is paramErr, kept distinct from memFullErr, and also leaves the size
  // unchanged.
  SetPtrSize(clear, -1);
  EXPECT_EQ(MemError(), paramErr);
  EXPECT_EQ(GetPtrSize(clear), 4);
  DisposePtr(clear);

  // On failure NewPtr returns nil, and MemError tells a bad size from a size too large to get.
  EXPECT_EQ(NewPtr(-1), nullptr);
  EXPECT_EQ(MemError(), paramErr);
  EXPECT_EQ(NewPtr(Size(1) << 50), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewHandle(Size(1) << 50), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
}

// Small blocks of every size, many at a time: each keeps its own size and
// bytes, grows only as far as its room, and is refused once freed.
TEST(MemoryBlocks, SmallBlocksKeepTheirSizesAndBytes) {
  std::vector<Ptr> blocks;
  for (int round = 0; round < 3; ++round)
    for (Size size = 0; size <= 300; ++size) {
      // Three rounds of sizes 0 to 300 give 903 blocks, with round 1 going through NewPtrClear.
      // Each block is filled with the low byte of its size (size 300 fills with 44), so a block
      // overlapping a neighbour would show wrong bytes.
      Ptr p = round == 1 ? NewPtrClear(size) : NewPtr(size);
      ASSERT_NE(p, nullptr);
      std::memset(p, int(size & 0xFF), size_t(size));
      blocks.push_back(p);
    }
  for (Ptr p : blocks) {
    // The fill byte is compared against the size read back, so this also checks that GetPtrSize
    // reports the requested size.
    const Size size = GetPtrSize(p);
    ASSERT_TRUE(IsPointerValid(p));
    for (Size i = 0; i < size; ++i) ASSERT_EQ(UInt8(p[i]), UInt8(size & 0xFF)) << "size " << size;
    if (size > 0) EXPECT_FALSE(IsPointerValid(p + 1)) << "size " << size;
  }
  // Shrinking keeps the block where it is; growing fails past what it was
  // given, and a failed grow leaves the size alone.
  Ptr p = blocks[40];
  // blocks[40] is the 40-byte block from round 0: shrinking to 20 and growing back to 40 stays
  // within its room, but 4096 does not.
  SetPtrSize(p, 20);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(p), 20);
  SetPtrSize(p, 40);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(p), 40);
  SetPtrSize(p, 4096);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetPtrSize(p), 40);

  // Every other block freed: the freed ones are refused, the rest keep their
  // bytes while new blocks take the freed room.
  for (size_t i = 0; i < blocks.size(); i += 2) DisposePtr(blocks[i]);
  // Each freed block must now be refused by all three calls, including a second dispose.
  for (size_t i = 0; i < blocks.size(); i += 2) {
    EXPECT_FALSE(IsPointerValid(blocks[i]));
    EXPECT_EQ(GetPtrSize(blocks[i]), 0);
    EXPECT_EQ(MemError(), memWZErr);
    DisposePtr(blocks[i]);
    EXPECT_EQ(MemError(), memWZErr);
  }
  std::vector<Ptr> again;
  // New 256-byte blocks may reuse the freed room. They must start zeroed, and their 0x5A fill
  // would show up in any survivor they overlapped.
  for (int i = 0; i < 200; ++i) again.push_back(NewPtrClear(256));
  for (Ptr q : again) {
    ASSERT_EQ(GetPtrSize(q), 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(q[i], 0);
    std::memset(q, 0x5A, 256);
  }
  for (size_t i = 1; i < blocks.size(); i += 2) {
    const Size size = GetPtrSize(blocks[i]);
    // Only the first 20 bytes of each odd-index survivor are compared against its size byte.
    for (Size k = 0; k < std::min<Size>(size, 20); ++k) ASSERT_EQ(UInt8(blocks[i][k]), UInt8(size & 0xFF));
    DisposePtr(blocks[i]);
    EXPECT_EQ(MemError(), noErr);
  }
  for (Ptr q : again) DisposePtr(q);
}

// The heap gets back what a crowd of small blocks held once they are all
// freed, in whatever order.
TEST(MemoryBlocks, FreedSmallBlocksGiveTheirMemoryBack) {
  // mallinfo2().uordblks is the count of bytes malloc has handed out and not freed. A zero reading
  // means the figures are unavailable, so the test skips.
  const size_t before = mallinfo2().uordblks;
  if (before == 0) GTEST_SKIP() << "the heap keeps no figures here (a sanitizer's heap)";
  std::vector<Ptr> blocks;
  std::vector<void*> records;
  for (int i = 0; i < 100000; ++i) {
    // One block in three is 48 bytes, the rest 256, each paired with an 80-byte record.
    blocks.push_back(NewPtrClear(i % 3 == 0 ? 48 : 256));
    records.push_back(MemoryTakeSlot(80));
  }
  // The lower bound uses only the smallest block, 100000 × (48 + 80) = 12,800,000 bytes, so it
  // holds whatever the mix.
  EXPECT_GT(mallinfo2().uordblks, before + 100000 * (48 + 80));
  // Even indices are freed in forward order and odd ones backward, so blocks are freed out of
  // allocation order.
  for (size_t i = 0; i < blocks.size(); i += 2) DisposePtr(blocks[i]);
  for (size_t i = blocks.size(); i-- > 0;)
    if (i % 2 == 1) DisposePtr(blocks[i]);
  for (void* r : records) MemoryGiveSlot(r);
  // Swapping with empty vectors frees the vectors' own buffers so they do not count against the
  // final figure.
  std::vector<Ptr>().swap(blocks);
  std::vector<void*>().swap(records);
  // After everything is freed, use must be back within 64 KiB of the starting figure.
  EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
}

// The platform's own records come from the same slabs but are no blocks:
// the block calls refuse them, and the record call frees no block.
TEST(MemoryBlocks, PlatformRecordsAreNoBlocks) {
  Ptr block = NewPtr(80);
  void* records[] = {MemoryTakeSlot(80), MemoryTakeSlot(1), MemoryTakeSlot(4096)};
  for (void* r : records) {
    ASSERT_NE(r, nullptr);
    // One byte is written so the check after DisposePtr shows the record was left intact.
    std::memset(r, 0x33, 1);
    EXPECT_FALSE(IsPointerValid(static_cast<Ptr>(r)));
    EXPECT_EQ(GetPtrSize(static_cast<Ptr>(r)), 0);
    EXPECT_EQ(MemError(), memWZErr);
    DisposePtr(static_cast<Ptr>(r));
    EXPECT_EQ(MemError(), memWZErr);
    EXPECT_EQ(*static_cast<UInt8*>(r), 0x33);
  }
  // Giving a real block back as a slot must not free it: it stays valid with its 80 bytes.
  MemoryGiveSlot(block);
  EXPECT_TRUE(IsPointerValid(block));
  EXPECT_EQ(GetPtrSize(block), 80);
  for (void* r : records) MemoryGiveSlot(r);
  MemoryGiveSlot(nullptr);
  // Two slots taken back to back must be distinct, even after the earlier ones were returned.
  void* again = MemoryTakeSlot(80);
  void* other = MemoryTakeSlot(80);
  EXPECT_NE(again, other);
  MemoryGiveSlot(again);
  MemoryGiveSlot(other);
  DisposePtr(block);
  EXPECT_EQ(MemError(), noErr);
}

TEST(MemoryBlocks, BlockMoveAllowsOverlapAndIgnoresBadArguments) {
  char buf[] = "abcdefgh";
  // Overlapping moves act like memmove: moving "abcde" two bytes right over "abcdefgh" gives
  // "ababcdeh".
  BlockMoveData(buf, buf + 2, 5);
  EXPECT_STREQ(buf, "ababcdeh");
  BlockMove(buf + 2, buf, 5);
  EXPECT_STREQ(buf, "abcdedeh");
  // Nil pointers and negative counts must leave the buffer unchanged.
  BlockMoveData(nullptr, buf, 4);
  BlockMoveData(buf, nullptr, 4);
  BlockMoveData(buf + 1, buf, -3);
  BlockZero(buf, -1);
  EXPECT_STREQ(buf, "abcdedeh");
  // Zeroing bytes 6 and 7 ends the C string after "abcded".
  BlockZero(buf + 6, 2);
  EXPECT_STREQ(buf, "abcded");
}

TEST(MemoryHandles, ResizingKeepsContents) {
  Handle h = HandleOf("hello");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IsHandleValid(h));
  EXPECT_EQ(Contents(h), "hello");

  // Far past any slack, so the contents move.
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 1 << 20);
  EXPECT_EQ(std::memcmp(*h, "hello", 5), 0);
  // The moved contents of a handle are not a NewPtr block.
  EXPECT_FALSE(IsPointerValid(*h));

  SetHandleSize(h, 2);
  EXPECT_EQ(Contents(h), "he");

  // EmptyHandle frees the contents but keeps the handle itself, leaving its master pointer nil.
  EmptyHandle(h);
  EXPECT_TRUE(IsHandleValid(h));
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);
  SetHandleSize(h, 3);  // an empty handle gets contents again
  EXPECT_EQ(MemError(), noErr);
  std::memcpy(*h, "xyz", 3);
  EXPECT_EQ(Contents(h), "xyz");
  DisposeHandle(h);
}

// A locked handle cannot move, so a grow that needs a move fails with memFullErr. EmptyHandle is
// refused too, and the contents stay where they were.
TEST(MemoryHandles, LockedContentsDoNotMove) {
  Handle h = HandleOf("keep");
  HLock(h);
  EXPECT_EQ(UInt8(HGetState(h)) & kHandleLockedMask, kHandleLockedMask);
  Ptr before = *h;
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(*h, before);
  EXPECT_EQ(Contents(h), "keep");
  EmptyHandle(h);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(Contents(h), "keep");

  HUnlock(h);
  EXPECT_EQ(UInt8(HGetState(h)) & kHandleLockedMask, 0);
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), noErr);
  // The saved state is set back over a forced lock, and it must read back exactly.
  SInt8 state = HGetState(h);
  HSetState(h, SInt8(kHandleLockedMask));
  HSetState(h, state);
  EXPECT_EQ(HGetState(h), state);
  DisposeHandle(h);

  // The address of a local Ptr is not a handle, so HLock only reports memWZErr.
  HLock(reinterpret_cast<Handle>(&before));  // not a handle: nothing happens
  EXPECT_EQ(MemError(), memWZErr);
}

TEST(MemoryHandles, CopiesAndAppends) {
  Handle a = HandleOf("abc");
  Handle b = HandleOf("12");

  // HandAndHand appends the first handle's contents to the second.
  EXPECT_EQ(HandAndHand(a, b), noErr);
  EXPECT_EQ(Contents(b), "12abc");
  EXPECT_EQ(PtrAndHand("XY", b, 2), noErr);
  EXPECT_EQ(Contents(b), "12abcXY");
  // A handle appended to itself, and its own contents appended: the source
  // moves while the handle grows.
  EXPECT_EQ(HandAndHand(b, b), noErr);
  EXPECT_EQ(Contents(b), "12abcXY12abcXY");
  SetHandleSize(a, 1 << 16);
  std::memcpy(*a, "abc", 3);
  // The source *a moves as a grows, yet the 1 << 16 copied bytes must still land at offset 1 <<
  // 16.
  EXPECT_EQ(PtrAndHand(*a, a, 1 << 16), noErr);
  EXPECT_EQ(GetHandleSize(a), 1 << 17);
  EXPECT_EQ(std::memcmp(*a + (1 << 16), "abc", 3), 0);

  Handle copy = b;
  // HandToHand replaces copy with a new handle holding the same bytes, so the edit to b below does
  // not reach it.
  EXPECT_EQ(HandToHand(&copy), noErr);
  EXPECT_NE(copy, b);
  (*b)[0] = '#';
  EXPECT_EQ(Contents(copy), "12abcXY12abcXY");

  Handle empty = NewEmptyHandle();
  // Appending an empty handle leaves copy at its 14 bytes.
  EXPECT_EQ(HandAndHand(empty, copy), noErr);
  EXPECT_EQ(GetHandleSize(copy), 14);
  EXPECT_EQ(PtrAndHand("q", empty, 1), noErr);
  EXPECT_EQ(Contents(empty), "q");

  char notAHandle[8];
  EXPECT_EQ(PtrAndHand("q", reinterpret_cast<Handle>(notAHandle), 1), memWZErr);
  EXPECT_EQ(PtrAndHand("q", b, -1), paramErr);
  Handle none = nullptr;
  EXPECT_EQ(HandToHand(&none), nilHandleErr);

  for (Handle h : {a, b, copy, empty}) DisposeHandle(h);
}

// Eight threads each run 2000 rounds, keeping at most 16 blocks alive and disposing the oldest.
// Failures go into each thread's own slot and are checked only after every join.
TEST(MemoryBlocks, ThreadsShareOneRegistry) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      std::vector<Ptr> live;
      for (int i = 0; i < kRounds; ++i) {
        Ptr p = NewPtr(i % 64);
        Handle h = NewHandle(i % 32);
        if (!p || !h || !IsPointerValid(p) || GetPtrSize(p) != i % 64 || !IsHandleValid(h)) ++failures[t];
        SetHandleSize(h, 4096);
        DisposeHandle(h);
        live.push_back(p);
        if (live.size() > 16) {
          DisposePtr(live.front());
          // MemError is read right after this thread's own dispose and must report noErr.
          if (MemError() != noErr) ++failures[t];
          live.erase(live.begin());
        }
      }
      for (Ptr p : live) DisposePtr(p);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
