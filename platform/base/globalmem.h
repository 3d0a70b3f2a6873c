// Global memory: movable or fixed blocks behind handles, one
// allocator for the whole process (a block allocated by one library may be
// freed by another). Tests read the live-block count to find leaks.
#pragma once
#include "platform/base/wintypes.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A block is zero-filled only when GMEM_ZEROINIT asks for it (GPTR, GHND);
// the handle is the block's address for GMEM_FIXED and an opaque handle
// otherwise. GlobalReAlloc with GMEM_ZEROINIT zero-fills what it adds.
KRT_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
KRT_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
KRT_API LPVOID GlobalLock(HGLOBAL mem);
KRT_API BOOL GlobalUnlock(HGLOBAL mem);
KRT_API SIZE_T GlobalSize(HGLOBAL mem);
KRT_API HGLOBAL GlobalFree(HGLOBAL mem);
KRT_API HGLOBAL GlobalHandle(LPCVOID p);

// Number of global blocks currently allocated in the process.
KRT_API LONG KrtGlobalLiveBlocks(void);
// Makes the n-th next allocation (1 = the next one) fail; 0 disarms.
KRT_API void KrtGlobalFailAfter(LONG n);
