/*
 * Exercises the global memory calls through the cycle of allocating, locking, resizing and
 * freeing. The first two tests read KrtGlobalLiveBlocks at the start and compare with that figure,
 * so blocks held elsewhere in the process do not disturb them. The last one passes in an address
 * that is not a global block and makes an allocation fail on purpose, reading the last error right
 * after the failing call, before another call can change it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"

TEST(GlobalMemory, BlocksAreCountedKeepTheirBytesAndZeroOnRequest) {
  const LONG before = KrtGlobalLiveBlocks();
  for (UINT flags : {UINT(GPTR), UINT(GHND), UINT(GMEM_FIXED), UINT(GMEM_MOVEABLE)}) {
    const bool zero = (flags & GMEM_ZEROINIT) != 0;
    HGLOBAL h = GlobalAlloc(flags, 64);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(KrtGlobalLiveBlocks(), before + 1);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    if (zero) {
      for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
    }
    std::memset(p, 0xAB, 64);
    GlobalUnlock(h);
    // The address leads back to its handle even after the unlock, for fixed blocks as for movable
    // ones.
    EXPECT_EQ(GlobalHandle(p), h);
    // Grown with and without GMEM_ZEROINIT: the bytes held are kept, what
    // is added is zero only on request.
    h = GlobalReAlloc(h, 128, GMEM_MOVEABLE | (flags & GMEM_ZEROINIT));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 128u);
    p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(p[0], 0xAB);
    EXPECT_EQ(p[63], 0xAB);
    if (zero) {
      for (int i = 64; i < 128; ++i) ASSERT_EQ(p[i], 0);
    }
    GlobalUnlock(h);
    // Shrinking to 16 keeps bytes 0 to 15, so the last one left still reads 0xAB.
    h = GlobalReAlloc(h, 16, GMEM_MOVEABLE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<BYTE*>(GlobalLock(h))[15], 0xAB);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(KrtGlobalLiveBlocks(), before);
  }
}

// Thousands of blocks of both kinds freed in a scattered order: every block
// still found from its handle and its address while the others come and go.
TEST(GlobalMemory, ManyBlocksStayFoundWhileOthersAreFreed) {
  const LONG before = KrtGlobalLiveBlocks();
  constexpr int kBlocks = 5000;
  std::vector<HGLOBAL> handles(kBlocks);
  std::vector<BYTE*> data(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    // Every third block is fixed, the rest movable, with sizes from 16 to 65: block 52 is movable
    // and has 16 + 2 = 18 bytes.
    handles[i] = GlobalAlloc(i % 3 ? GMEM_MOVEABLE : GMEM_FIXED, 16 + i % 50);
    ASSERT_NE(handles[i], nullptr);
    data[i] = static_cast<BYTE*>(GlobalLock(handles[i]));
    data[i][0] = static_cast<BYTE>(i);
  }
  EXPECT_EQ(KrtGlobalLiveBlocks(), before + kBlocks);
  std::vector<bool> freed(kBlocks, false);
  for (int round = 0; round < 2; ++round) {
    // Round 0 goes from 0 in steps of 7, round 1 from 1 in steps of 3; block 7 comes up in both,
    // hence the skip.
    for (int i = round; i < kBlocks; i += 7 - round * 4) {
      if (freed[i]) continue;
      GlobalUnlock(handles[i]);
      ASSERT_EQ(GlobalFree(handles[i]), nullptr);
      freed[i] = true;
    }
    for (int i = 0; i < kBlocks; ++i) {
      if (freed[i]) {
        EXPECT_EQ(GlobalSize(handles[i]), 0u) << i;
        continue;
      }
      ASSERT_EQ(GlobalHandle(data[i]), handles[i]) << i;
      ASSERT_EQ(GlobalSize(handles[i]), static_cast<SIZE_T>(16 + i % 50)) << i;
      ASSERT_EQ(data[i][0], static_cast<BYTE>(i));
    }
  }
  for (int i = 0; i < kBlocks; ++i)
    if (!freed[i]) {
      GlobalUnlock(handles[i]);
      GlobalFree(handles[i]);
    }
  EXPECT_EQ(KrtGlobalLiveBlocks(), before);
}

TEST(GlobalMemory, ForeignHandlesAndInjectedFailures) {
  int local = 0;
  EXPECT_EQ(GlobalLock(&local), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // A failed free hands the handle back and a successful one gives null.
  EXPECT_EQ(GlobalFree(&local), static_cast<HGLOBAL>(&local));
  EXPECT_EQ(GlobalSize(&local), 0u);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);

  // Counted from here, the second allocation fails and the third works again.
  KrtGlobalFailAfter(2);
  HGLOBAL first = GlobalAlloc(GPTR, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(GlobalAlloc(GPTR, 8), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  HGLOBAL third = GlobalAlloc(GPTR, 8);
  EXPECT_NE(third, nullptr);
  GlobalFree(first);
  GlobalFree(third);
}
