/*
 * Reads settings from the process environment: values copied out in the Win32 manner, time limits
 * parsed with a fallback, and an administrator flag that is looked up once and cached in g_admin,
 * which the setter overwrites.
 */
#include "platform/base/environment.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/base/lasterror.h"

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  const char* v = lpName ? std::getenv(lpName) : nullptr;
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const size_t n = std::strlen(v);
  // Keeps n + 1 within a DWORD.
  if (n >= 0xFFFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (!lpBuffer || nSize <= n) return static_cast<DWORD>(n + 1);
  std::memcpy(lpBuffer, v, n + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(n);
}

INT KrtEnvTimeoutMs(LPCSTR name, INT fallback_ms, INT max_seconds) {
  const char* e = name ? std::getenv(name) : nullptr;
  if (e && *e) {
    char* end = nullptr;
    double s = std::strtod(e, &end);
    // The number must fill the whole value: "2.5" gives 2500, while "2s" falls back.
    if (end && !*end && s > 0 && s <= max_seconds) return static_cast<INT>(s * 1000);
  }
  return fallback_ms;
}

namespace {
std::atomic<int> g_admin{-1};  // -1: not yet read from the environment
}

void KrtSetAdministrator(BOOL on) { g_admin = on ? 1 : 0; }

BOOL KrtIsAdministrator(void) {
  int v = g_admin;
  if (v < 0) {
    const char* e = std::getenv("KRT_ADMIN");
    // Anything but exactly "0", unset included, means administrator.
    v = (e && std::strcmp(e, "0") == 0) ? 0 : 1;
    g_admin = v;
  }
  return v ? TRUE : FALSE;
}
