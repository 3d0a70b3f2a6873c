#include "platform/base/handles.h"

#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"

namespace {

constexpr DWORD kSlotBits = 18;  // value = generation << 20 | (slot + 1) << 2
constexpr DWORD kMaxSlots = (1u << kSlotBits) - 1;
constexpr DWORD kGenMask = 0x7FF;
// Word handles: value = generation << 12 | (slot + 1) << 2, below 0x10000.
// An ordinary value's generation is never 0, so it is at least 0x100000.
constexpr DWORD kWordSlotMask = 0x3FF;
constexpr DWORD kWordGenMask = 0xF;
static_assert(KRT_WORD_HANDLE_LIMIT == kWordSlotMask);

struct Slot {
  const KrtHandleKind* kind = nullptr;  // NULL: free
  void* object = nullptr;
  DWORD generation = 1;
};

// One set of slots: the ordinary handles, or the word handles.
struct Slots {
  std::vector<Slot> slots;
  std::vector<DWORD> free_list;
};

struct Table {
  std::mutex lock;
  Slots ordinary;
  Slots word;
  LONG live = 0;
};

Table& table() {
  static Table* t = new Table;  // handles may be closed during exit
  return *t;
}

HANDLE make_handle(bool word, DWORD slot, DWORD generation) {
  ULONG_PTR v = word ? ((generation & kWordGenMask) << 12) | ((slot + 1) << 2)
                     : ((generation & kGenMask) << 20) | ((slot + 1) << 2);
  return reinterpret_cast<HANDLE>(v);
}

// Where a live value's slot is; NULL when the value is not live. Caller
// holds the lock.
struct Found {
  Slots* set;
  DWORD slot;
};
Found find(Table& t, HANDLE h) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(h);
  if (v == 0 || (v & 3) || v > 0x7FFFFFFF) return Found{nullptr, 0};
  const bool word = v < 0x10000;
  const DWORD number = static_cast<DWORD>((v >> 2) & (word ? kWordSlotMask : kMaxSlots));
  const DWORD gen = static_cast<DWORD>(word ? (v >> 12) & kWordGenMask : (v >> 20) & kGenMask);
  Slots& set = word ? t.word : t.ordinary;
  if (number == 0 || number - 1 >= set.slots.size()) return Found{nullptr, 0};
  const Slot& s = set.slots[number - 1];
  if (!s.kind || (s.generation & (word ? kWordGenMask : kGenMask)) != gen) return Found{nullptr, 0};
  return Found{&set, number - 1};
}

HANDLE alloc(bool word, const KrtHandleKind* kind, void* object) {
  if (!kind) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Slots& set = word ? t.word : t.ordinary;
  const DWORD limit = word ? kWordSlotMask : kMaxSlots;
  DWORD slot;
  if (word && set.slots.size() < limit) {
    // The short generation comes round again soon: a word slot is reused
    // only once all have been used, and then the longest free one first.
    slot = static_cast<DWORD>(set.slots.size());
    set.slots.emplace_back();
  } else if (!set.free_list.empty()) {
    if (word) {
      slot = set.free_list.front();
      set.free_list.erase(set.free_list.begin());
    } else {
      slot = set.free_list.back();
      set.free_list.pop_back();
    }
  } else if (set.slots.size() < limit) {
    slot = static_cast<DWORD>(set.slots.size());
    set.slots.emplace_back();
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Slot& s = set.slots[slot];
  s.kind = kind;
  s.object = object;
  ++t.live;
  return make_handle(word, slot, s.generation);
}

// False when the handle is not live or of another kind.
bool lookup(HANDLE handle, const KrtHandleKind* kind, void** object) {
  *object = nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Found f = find(t, handle);
  if (!f.set || (kind && f.set->slots[f.slot].kind != kind)) return false;
  *object = f.set->slots[f.slot].object;
  return true;
}

}  // namespace

HANDLE KrtHandleAlloc(const KrtHandleKind* kind, void* object) { return alloc(false, kind, object); }

HANDLE KrtHandleAllocWord(const KrtHandleKind* kind, void* object) { return alloc(true, kind, object); }

void* KrtHandleObject(HANDLE handle, const KrtHandleKind* kind) {
  void* object;
  if (!lookup(handle, kind, &object)) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

void* KrtHandleFind(HANDLE handle, const KrtHandleKind* kind) {
  void* object;
  lookup(handle, kind, &object);
  return object;
}

const KrtHandleKind* KrtHandleKindOf(HANDLE handle) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  Found f = find(t, handle);
  return f.set ? f.set->slots[f.slot].kind : nullptr;
}

BOOL CloseHandle(HANDLE hObject) {
  const KrtHandleKind* kind;
  void* object;
  {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Found f = find(t, hObject);
    if (!f.set) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    Slot& s = f.set->slots[f.slot];
    kind = s.kind;
    object = s.object;
    s.kind = nullptr;
    s.object = nullptr;
    s.generation = (s.generation + 1) & kGenMask;
    // Never generation 0: then no value below 0x1000 is ever a handle.
    if (s.generation == 0 || (f.set == &t.word && (s.generation & kWordGenMask) == 0)) ++s.generation;
    f.set->free_list.push_back(f.slot);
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
