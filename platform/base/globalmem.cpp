#include "platform/base/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/base/ptrtable.h"

namespace {

struct Block {
  void* data;
  SIZE_T size;
  LONG locks;
  bool fixed;
};

struct Heap {
  std::mutex lock;
  krtbase::PtrTable<Block> by_handle;  // handle -> block
  krtbase::PtrTable<void*> by_data;    // data -> handle
  uintptr_t serial = 0;                // numbers the movable blocks' handles
  LONG fail_after = 0;
};

Heap& heap() {
  static Heap* h = new Heap;  // never destroyed: blocks may be freed during exit
  return *h;
}

bool take_failure(Heap& h) {
  if (h.fail_after <= 0) return false;
  return --h.fail_after == 0;
}

// A block is never empty underneath, so a zero-byte request still has an
// address of its own. Only GMEM_ZEROINIT clears it.
void* raw_alloc(SIZE_T bytes, UINT flags) {
  if (!bytes) bytes = 1;
  return (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
}

// A movable block's handle: a value no block's address can take (those are
// 16-byte aligned), never given twice in a process.
void* next_handle(Heap& h) { return reinterpret_cast<void*>((++h.serial << 4) | 8); }

// The block behind a handle, or NULL with ERROR_INVALID_HANDLE (lock held).
Block* find_block(Heap& h, HGLOBAL mem) {
  Block* b = mem ? h.by_handle.find(mem) : nullptr;
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

// Both tables take the block; on a failure neither does (lock held).
bool enter(Heap& h, void* handle, const Block& b) {
  if (!h.by_handle.put(handle, b)) return false;
  if (h.by_data.put(b.data, handle)) return true;
  h.by_handle.erase(handle);
  return false;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  if (take_failure(h) || bytes > (SIZE_T(1) << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* data = raw_alloc(bytes, flags);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const bool fixed = (flags & GMEM_MOVEABLE) == 0;
  void* handle = fixed ? data : next_handle(h);
  if (!enter(h, handle, Block{data, bytes, 0, fixed})) {
    std::free(data);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  Block* found = find_block(h, mem);
  if (!found) return nullptr;
  if (take_failure(h) || bytes > (SIZE_T(1) << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const Block b = *found;
  // Made beside the old block, so a failure leaves it as it was.
  void* data = raw_alloc(bytes, 0);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const SIZE_T keep = b.size < bytes ? b.size : bytes;
  std::memcpy(data, b.data, keep);
  if ((flags & GMEM_ZEROINIT) && bytes > keep) std::memset(static_cast<BYTE*>(data) + keep, 0, bytes - keep);
  // A fixed block's handle is its address, so it moves with the data.
  void* handle = b.fixed ? data : mem;
  h.by_data.erase(b.data);
  h.by_handle.erase(mem);
  if (!enter(h, handle, Block{data, bytes, b.locks, b.fixed})) {
    std::free(data);
    enter(h, mem, b);  // puts back what was just taken out: its room is there
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::free(b.data);
  return handle;
}

LPVOID GlobalLock(HGLOBAL mem) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  Block* b = find_block(h, mem);
  if (!b) return nullptr;
  if (!b->fixed) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  Block* b = find_block(h, mem);
  if (!b) return FALSE;
  if (b->fixed || b->locks <= 0) {
    SetLastError(ERROR_SUCCESS);  // not locked: FALSE with no error, as documented
    return FALSE;
  }
  return --b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  Block* b = find_block(h, mem);
  return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  Block* b = find_block(h, mem);
  if (!b) return mem;  // failure returns the handle
  void* data = b->data;
  h.by_data.erase(data);
  h.by_handle.erase(mem);
  std::free(data);
  return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID p) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  void** handle = p ? h.by_data.find(p) : nullptr;
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return *handle;
}

LONG KrtGlobalLiveBlocks(void) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  return static_cast<LONG>(h.by_handle.size());
}

void KrtGlobalFailAfter(LONG n) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  h.fail_after = n;
}
