// Private heaps: a set of blocks that one HeapDestroy releases together
// (a settings sheet keeps its record, page descriptors and tentative copies
// in one). Blocks of a heap are zero-filled only when HEAP_ZERO_MEMORY asks
// for it; HEAP_NO_SERIALIZE is accepted and changes nothing. A heap
// created with a maximum of 0 grows without limit.
#pragma once
#include "platform/base/wintypes.h"

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008

KRT_API HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
// Frees every block of the heap; FALSE for a handle that is no heap.
KRT_API BOOL HeapDestroy(HANDLE hHeap);
// NULL when the heap is no heap, the request would pass its maximum, or
// memory is short.
KRT_API LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// FALSE for a block that is not of this heap.
KRT_API BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// The block's size, or (SIZE_T)-1 for a block that is not of this heap.
KRT_API SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// Number of private heaps alive in the process (tests find leaks with it).
KRT_API LONG KrtHeapLiveCount(void);
// Makes the n-th next HeapAlloc of any heap (1 = the next one) fail; 0
// disarms.
KRT_API void KrtHeapFailAfter(LONG n);
