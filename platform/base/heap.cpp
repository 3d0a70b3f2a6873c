/*
 * Hands out malloc blocks grouped into heaps, each heap recording its blocks and their sizes so
 * that one call can release them all. A heap's handle is the address of its record, and the set of
 * live heaps decides whether a handle is good. One mutex guards that set, the heaps' records and
 * the failure counter, so calls on different heaps also wait for each other.
 */
#include "platform/base/heap.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/base/lasterror.h"

namespace {

constexpr DWORD kMagic = 0x50414548;  // recognises a live heap handle

struct PrivateHeap {
  DWORD magic = kMagic;
  SIZE_T maximum = 0;  // 0: growable
  // The sum of the sizes asked for, not of what malloc sets aside; HeapFree subtracts the same
  // recorded size.
  SIZE_T used = 0;
  std::unordered_map<void*, SIZE_T> blocks;
};

struct Heaps {
  std::mutex lock;
  std::set<PrivateHeap*> live;
  LONG failAfter = 0;
};

Heaps& heaps() {
  static Heaps* h = new Heaps;  // never destroyed: heaps may go during exit
  return *h;
}

// Caller holds the lock. Membership is tested before magic is read, so a value that is no live
// heap is never dereferenced.
PrivateHeap* Find(Heaps& h, HANDLE heap) {
  auto* p = static_cast<PrivateHeap*>(heap);
  if (p == nullptr || h.live.count(p) == 0 || p->magic != kMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

}  // namespace

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T dwMaximumSize) {
  Heaps& h = heaps();
  std::lock_guard<std::mutex> g(h.lock);
  auto* p = new PrivateHeap;
  p->maximum = dwMaximumSize;
  h.live.insert(p);
  return p;
}

BOOL HeapDestroy(HANDLE hHeap) {
  Heaps& h = heaps();
  std::lock_guard<std::mutex> g(h.lock);
  PrivateHeap* p = Find(h, hHeap);
  if (p == nullptr) return FALSE;
  // The map does not own its keys: deleting the record alone would leak the blocks.
  for (auto& b : p->blocks) std::free(b.first);
  h.live.erase(p);
  p->magic = 0;
  delete p;
  return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  Heaps& h = heaps();
  std::lock_guard<std::mutex> g(h.lock);
  PrivateHeap* p = Find(h, hHeap);
  if (p == nullptr) return nullptr;
  // Armed with 3, two calls go on and the third fails, leaving 0, which is disarmed. Calls with a
  // bad heap handle do not count.
  if (h.failAfter > 0 && --h.failAfter == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // With a maximum of 100 and 60 in use, 40 more bytes fit and 41 do not.
  if (dwBytes > (SIZE_T(1) << 40) || (p->maximum != 0 && p->used + dwBytes > p->maximum)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A zero-byte request gets a real address but is recorded with size 0, so HeapSize answers 0 for
  // it.
  const size_t bytes = dwBytes ? dwBytes : 1;
  void* data = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes) : std::malloc(bytes);
  if (data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  p->blocks[data] = dwBytes;
  p->used += dwBytes;
  return data;
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  Heaps& h = heaps();
  std::lock_guard<std::mutex> g(h.lock);
  PrivateHeap* p = Find(h, hHeap);
  if (p == nullptr) return FALSE;
  // NULL is never a key, so freeing it fails like any unknown block.
  auto it = p->blocks.find(lpMem);
  if (it == p->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  p->used -= it->second;
  std::free(it->first);
  p->blocks.erase(it);
  return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  Heaps& h = heaps();
  std::lock_guard<std::mutex> g(h.lock);
  PrivateHeap* p = Find(h, hHeap);
  if (p == nullptr) return static_cast<SIZE_T>(-1);
  auto it = p->blocks.find(const_cast<LPVOID>(lpMem));
  return it == p->blocks.end() ? static_cast<SIZE_T>(-1) : it->second;
}

LONG KrtHeapLiveCount(void) {
  Heaps& h = heaps();
  std::lock_guard<std::mutex> g(h.lock);
  return static_cast<LONG>(h.live.size());
}

void KrtHeapFailAfter(LONG n) {
  Heaps& h = heaps();
  std::lock_guard<std::mutex> g(h.lock);
  h.failAfter = n > 0 ? n : 0;
}
