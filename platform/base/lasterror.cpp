#include "platform/base/lasterror.h"

namespace {
thread_local DWORD t_last_error = 0;
}

DWORD GetLastError(void) { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }
