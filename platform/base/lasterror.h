// Per-thread last-error code, as the system keeps it.
#pragma once
#include "platform/base/wintypes.h"

KRT_API DWORD GetLastError(void);
KRT_API void SetLastError(DWORD code);

// The error code that matches a POSIX errno value (ENOENT ->
// ERROR_FILE_NOT_FOUND, EACCES -> ERROR_ACCESS_DENIED, ...), for the services
// that sit on system calls.
KRT_API DWORD KrtErrorFromErrno(int err);

// A few words for an error code, for messages that name a failure
// ("the disk is full"); "an unknown error" for codes without any.
KRT_API const char* KrtErrorText(DWORD code);
