#include "platform/base/handles.h"

#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"

namespace {

constexpr DWORD kSlotBits = 18;  // value = generation << 20 | (slot + 1) << 2
constexpr DWORD kMaxSlots = (1u << kSlotBits) - 1;
constexpr DWORD kGenMask = 0x7FF;

struct Slot {
  const KrtHandleKind* kind = nullptr;  // NULL: free
  void* object = nullptr;
  DWORD generation = 1;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots;
  std::vector<DWORD> free_list;
  LONG live = 0;
};

Table& table() {
  static Table* t = new Table;  // handles may be closed during exit
  return *t;
}

HANDLE make_handle(DWORD slot, DWORD generation) {
  return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(((generation & kGenMask) << 20) | ((slot + 1) << 2)));
}

// The slot a value names when it is live, else -1. Caller holds the lock.
long find(Table& t, HANDLE h) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(h);
  if (v == 0 || (v & 3) || v > 0x7FFFFFFF) return -1;
  DWORD slot = static_cast<DWORD>(((v >> 2) & kMaxSlots)) - 1;
  DWORD gen = static_cast<DWORD>(v >> 20) & kGenMask;
  if (((v >> 2) & kMaxSlots) == 0 || slot >= t.slots.size()) return -1;
  const Slot& s = t.slots[slot];
  if (!s.kind || (s.generation & kGenMask) != gen) return -1;
  return static_cast<long>(slot);
}

}  // namespace

HANDLE KrtHandleAlloc(const KrtHandleKind* kind, void* object) {
  if (!kind) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  DWORD slot;
  if (!t.free_list.empty()) {
    slot = t.free_list.back();
    t.free_list.pop_back();
  } else if (t.slots.size() < kMaxSlots) {
    slot = static_cast<DWORD>(t.slots.size());
    t.slots.emplace_back();
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Slot& s = t.slots[slot];
  s.kind = kind;
  s.object = object;
  ++t.live;
  return make_handle(slot, s.generation);
}

void* KrtHandleObject(HANDLE handle, const KrtHandleKind* kind) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  long slot = find(t, handle);
  if (slot < 0 || (kind && t.slots[slot].kind != kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return t.slots[slot].object;
}

const KrtHandleKind* KrtHandleKindOf(HANDLE handle) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  long slot = find(t, handle);
  return slot < 0 ? nullptr : t.slots[slot].kind;
}

BOOL CloseHandle(HANDLE hObject) {
  const KrtHandleKind* kind;
  void* object;
  {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    long slot = find(t, hObject);
    if (slot < 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    Slot& s = t.slots[slot];
    kind = s.kind;
    object = s.object;
    s.kind = nullptr;
    s.object = nullptr;
    s.generation = (s.generation + 1) & kGenMask;
    if (s.generation == 0) s.generation = 1;
    t.free_list.push_back(static_cast<DWORD>(slot));
    --t.live;
  }
  // Outside the lock: a close function may itself close other handles.
  return kind->close ? kind->close(object) : TRUE;
}

LONG KrtLiveHandles(void) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.live;
}
