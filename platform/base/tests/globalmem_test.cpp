#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"

TEST(GlobalMemory, BlocksAreZeroedCountedAndSurviveReAlloc) {
  LONG before = KrtGlobalLiveBlocks();
  for (UINT flags : {UINT(GPTR), UINT(GHND), UINT(GMEM_FIXED)}) {
    HGLOBAL h = GlobalAlloc(flags, 64);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(KrtGlobalLiveBlocks(), before + 1);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
    std::memset(p, 0xAB, 64);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalHandle(p), h);
    h = GlobalReAlloc(h, 128, GMEM_MOVEABLE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 128u);
    p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(p[63], 0xAB);
    EXPECT_EQ(p[64], 0);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(KrtGlobalLiveBlocks(), before);
  }
}

TEST(GlobalMemory, ForeignHandlesAndInjectedFailures) {
  int local = 0;
  EXPECT_EQ(GlobalLock(&local), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalFree(&local), static_cast<HGLOBAL>(&local));
  EXPECT_EQ(GlobalSize(&local), 0u);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);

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
