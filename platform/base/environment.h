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
