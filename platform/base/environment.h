// The process's environment, read the way driver code reads it.
#pragma once
#include "platform/base/wintypes.h"

#define ERROR_ENVVAR_NOT_FOUND 203L

// Copies the value of `lpName` (terminated) into lpBuffer and returns its
// length without the terminator; when nSize is too small, copies nothing and
// returns the size needed with the terminator. 0 with ERROR_ENVVAR_NOT_FOUND
// when the variable is not set (an empty value also returns 0, with last
// error 0).
KRT_API DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);

// This host's own: a time limit given in seconds (fractions allowed) by
// the variable `name`, as milliseconds; fallback_ms when unset or not a
// number above 0 and at most max_seconds.
KRT_API INT KrtEnvTimeoutMs(LPCSTR name, INT fallback_ms, INT max_seconds);

// Whether the user holds administrator rights (default on; KRT_ADMIN=0 in
// the environment turns it off): the spooler's printer administration and
// the writable keys of HKEY_LOCAL_MACHINE ask it.
KRT_API void KrtSetAdministrator(BOOL on);
KRT_API BOOL KrtIsAdministrator(void);
