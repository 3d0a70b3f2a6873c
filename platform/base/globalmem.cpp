#include "platform/base/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/lasterror.h"

namespace {

struct Block {
  void* data;
  SIZE_T size;
  LONG locks;
  bool fixed;
};

struct Heap {
  std::mutex lock;
  std::unordered_map<void*, Block> by_handle;  // handle -> block
  std::unordered_map<void*, void*> by_data;    // data -> handle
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
// address of its own.
void* raw_alloc(SIZE_T bytes) { return std::calloc(1, bytes ? bytes : 1); }

// The block behind a handle, or NULL with ERROR_INVALID_HANDLE (lock held).
Block* find_block(Heap& h, HGLOBAL mem) {
  auto it = h.by_handle.find(mem);
  if (it == h.by_handle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  if (take_failure(h) || bytes > (SIZE_T(1) << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* data = raw_alloc(bytes);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bool fixed = (flags & GMEM_MOVEABLE) == 0;
  void* handle = data;
  if (!fixed) {
    handle = std::malloc(1);  // a distinct opaque value for the handle
    if (!handle) {
      std::free(data);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  h.by_handle[handle] = Block{data, bytes, 0, fixed};
  h.by_data[data] = handle;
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
  Block& b = *found;
  void* data = raw_alloc(bytes);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(data, b.data, b.size < bytes ? b.size : bytes);
  h.by_data.erase(b.data);
  std::free(b.data);
  Block nb{data, bytes, b.locks, b.fixed};
  void* handle = mem;
  if (nb.fixed) {
    // A fixed block's handle is its address, so it moves with the data.
    h.by_handle.erase(mem);
    handle = data;
  }
  h.by_handle[handle] = nb;
  h.by_data[data] = handle;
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
  const bool fixed = b->fixed;
  h.by_data.erase(b->data);
  std::free(b->data);
  h.by_handle.erase(mem);
  if (!fixed) std::free(mem);
  return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID p) {
  Heap& h = heap();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = h.by_data.find(const_cast<void*>(p));
  if (it == h.by_data.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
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
