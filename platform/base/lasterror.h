// Per-thread last-error code, as the system keeps it.
#pragma once
#include "platform/base/wintypes.h"

KRT_API DWORD GetLastError(void);
KRT_API void SetLastError(DWORD code);
