/*
 * Follows private heaps from creation to destruction: growth beyond the initial size, the cap set
 * by a maximum, and what a destroyed heap answers. Blocks belong to their heap, so HeapDestroy
 * ends those still allocated.
 */
#include <gtest/gtest.h>

#include "platform/base/heap.h"

TEST(PrivateHeap, BlocksAreZeroedAndGoWithTheHeap) {
  const LONG before = KrtHeapLiveCount();
  HANDLE h = HeapCreate(HEAP_NO_SERIALIZE, 8192, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(KrtHeapLiveCount(), before + 1);
  // Growable: far more than the initial size.
  auto* big = static_cast<BYTE*>(HeapAlloc(h, HEAP_ZERO_MEMORY, 100000));
  ASSERT_NE(big, nullptr);
  for (int i = 0; i < 100000; i += 997) ASSERT_EQ(big[i], 0);
  EXPECT_EQ(HeapSize(h, 0, big), 100000u);
  void* small = HeapAlloc(h, 0, 16);
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(HeapFree(h, 0, small));
  EXPECT_FALSE(HeapFree(h, 0, small));  // no longer of the heap
  EXPECT_TRUE(HeapDestroy(h));          // frees the big block with it
  EXPECT_EQ(KrtHeapLiveCount(), before);
  EXPECT_FALSE(HeapDestroy(h));
  EXPECT_EQ(HeapAlloc(h, 0, 8), nullptr);
}

TEST(PrivateHeap, MaximumAndInjectedFailures) {
  HANDLE h = HeapCreate(0, 0, 64);
  ASSERT_NE(h, nullptr);
  void* a = HeapAlloc(h, 0, 48);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapAlloc(h, 0, 32), nullptr);  // past the maximum
  EXPECT_TRUE(HeapFree(h, 0, a));
  // 48 + 32 = 80 passes the limit of 64, but once the 48 are freed the same request fits.
  EXPECT_NE(HeapAlloc(h, 0, 32), nullptr);
  KrtHeapFailAfter(2);
  EXPECT_NE(HeapAlloc(h, 0, 4), nullptr);
  EXPECT_EQ(HeapAlloc(h, 0, 4), nullptr);
  EXPECT_NE(HeapAlloc(h, 0, 4), nullptr);  // one failure only
  int local = 0;
  // HeapSize signals failure with -1, not with 0 as GlobalSize does.
  EXPECT_EQ(HeapSize(h, 0, &local), static_cast<SIZE_T>(-1));
  EXPECT_TRUE(HeapDestroy(h));
}
