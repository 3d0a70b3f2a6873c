// Engine memory: every block is a movable global block, locked from its
// allocation to its release, so any engine pointer can be freed by finding
// its block.
#include <cstring>

#include "platform/base/globalmem.h"
#include "win95/engine/engine.h"

namespace {
void* AllocWith(UINT flags, size_t bytes) {
  HGLOBAL h = GlobalAlloc(flags, bytes ? bytes : 1);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) GlobalFree(h);
  return p;
}
}  // namespace

void* EngAlloc(size_t bytes) { return AllocWith(GMEM_MOVEABLE, bytes); }

void* EngAllocZero(size_t bytes) { return AllocWith(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes); }

void EngFree(void* block) {
  if (!block) return;
  HGLOBAL h = GlobalHandle(block);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

void* EngResize(void* block, size_t newSize, size_t start) {
  if (!block) return nullptr;
  HGLOBAL h = GlobalHandle(block);
  if (!h) return nullptr;
  size_t old = GlobalSize(h);
  if (newSize == 0) newSize = old;
  size_t avail = start < old ? old - start : 0;
  size_t keep = avail < newSize ? avail : newSize;
  void* fresh = EngAllocZero(newSize);
  if (fresh) {
    if (keep) std::memcpy(fresh, static_cast<BYTE*>(block) + start, keep);
    EngFree(block);
    return fresh;
  }
  if (newSize > old) return nullptr;
  if (start && keep) std::memmove(block, static_cast<BYTE*>(block) + start, keep);
  return block;
}
