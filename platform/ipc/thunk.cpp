/*
 * Keeps two process-wide tables under one mutex: connected 32-bit thunk blocks, found by module
 * name without regard to case, and native addresses published as 32-bit tokens. A block has to be
 * attached before the 16-bit side can match it or call through it, and each call looks the block
 * up again. Tokens work independently of connections, so a detach leaves them in place.
 */
#include "platform/ipc/thunk.h"

#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"

namespace {

struct Connection {
  std::string module32;
  // Borrowed, not copied: the block and its target array must stay valid until detach.
  const THUNKDATA32* data;
};

// Tokens look like addresses of a 32-bit process: 64 KB apart from 0x00400000.
constexpr DWORD kTokenBase = 0x00400000;
constexpr DWORD kTokenStep = 0x00010000;
// The highest token is 0x00400000 + 0xEFFF * 0x10000 = 0xF03F0000, so token arithmetic never
// overflows a DWORD.
constexpr size_t kMaxTokens = 0xF000;

struct State {
  std::mutex lock;
  std::vector<Connection> connections;
  std::vector<void*> views;  // token kTokenBase + i * kTokenStep is views[i]
};

State& state() {
  // Never deleted, so the tables and mutex remain usable while other static objects are being
  // destroyed at exit.
  static State* s = new State;
  return *s;
}

bool SameName(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

// The caller must hold the lock; a null name matches nothing.
const THUNKDATA32* Lookup(State& s, LPCSTR module32) {
  for (const auto& c : s.connections)
    if (SameName(c.module32, module32)) return c.data;
  return nullptr;
}

}  // namespace

BOOL ThunkConnect32(const THUNKDATA32* data, LPCSTR name16, LPCSTR module16, LPCSTR module32, HMODULE,
                    DWORD reason) {
  if (!data || !module32 || !*module32 || (data->target_count && !data->targets)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      for (const auto& c : s.connections) {
        if (SameName(c.module32, module32)) {
          // Attaching the same block twice succeeds without a second entry, so one detach removes
          // it.
          if (c.data == data) return TRUE;
          SetLastError(ERROR_ALREADY_EXISTS);
          return FALSE;
        }
      }
      s.connections.push_back(Connection{module32, data});
      return TRUE;
    case DLL_PROCESS_DETACH:
      for (size_t i = 0; i < s.connections.size(); ++i) {
        if (s.connections[i].data == data) {
          s.connections.erase(s.connections.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      return TRUE;
    default:
      return TRUE;  // threads need nothing
  }
}

void K32Thk1632Prolog(void) {}
void K32Thk1632Epilog(void) {}

BOOL ThunkConnect16(LPCSTR module32, const THUNKDATA16* data) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  const THUNKDATA32* d = Lookup(s, module32);
  if (!d || !data || d->signature != data->signature || d->checksum != data->checksum) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

BOOL ThunkCall16(LPCSTR module32, WORD index, DWORD argument, DWORD* result) {
  if (result) *result = 0;
  THUNKTARGET target;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    const THUNKDATA32* d = Lookup(s, module32);
    if (!d || index >= d->target_count || !d->targets[index].proc) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return FALSE;
    }
    // Copy the entry so the target runs with the lock released; the mutex is not recursive, and a
    // target may call back into these functions.
    target = d->targets[index];
  }
  // The 16-bit caller pushed argument_bytes; a word argument arrives
  // zero-extended, and a word result has only its low half seen.
  DWORD arg = target.argument_bytes == 2 ? (argument & 0xFFFFu) : argument;
  DWORD r = target.proc(arg);
  // For example, 0x12345678 comes back as 0x5678.
  if (target.result_bytes == 2) r &= 0xFFFFu;
  if (result) *result = r;
  return TRUE;
}

DWORD ThunkViewToken(LPVOID address) {
  if (!address) return 0;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // The table size means no free slot yet. The scan continues past a free slot because the address
  // may sit further on: with {A, null, B}, B yields 0x00420000, while a new C fills slot 1 and
  // yields 0x00410000.
  size_t free_slot = s.views.size();
  for (size_t i = 0; i < s.views.size(); ++i) {
    if (s.views[i] == address) return kTokenBase + static_cast<DWORD>(i) * kTokenStep;
    if (!s.views[i] && free_slot == s.views.size()) free_slot = i;
  }
  if (free_slot == s.views.size()) {
    if (s.views.size() >= kMaxTokens) return 0;
    s.views.push_back(nullptr);
  }
  s.views[free_slot] = address;
  return kTokenBase + static_cast<DWORD>(free_slot) * kTokenStep;
}

LPVOID ThunkViewAddress(DWORD token) {
  // Only exact multiples of the step are tokens, so 0x00410004 is rejected rather than treated as
  // an offset into a view.
  if (token < kTokenBase || (token - kTokenBase) % kTokenStep) return nullptr;
  size_t i = (token - kTokenBase) / kTokenStep;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return i < s.views.size() ? s.views[i] : nullptr;
}

BOOL ThunkViewRelease(DWORD token) {
  if (token < kTokenBase || (token - kTokenBase) % kTokenStep) return FALSE;
  size_t i = (token - kTokenBase) / kTokenStep;
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (i >= s.views.size() || !s.views[i]) return FALSE;
  // Clear the slot instead of erasing it, since erasing would shift later indexes and change their
  // tokens. The next new address may reuse this token.
  s.views[i] = nullptr;
  return TRUE;
}
