// Caller buffers named by 32-bit values. A record that crosses a DLL
// boundary keeps its 32-bit list slots; the caller names its array there by
// a value of the handle table that carries the array's address and size, so
// the callee writes no element past the array's end and a stale or made-up
// value is refused instead of being written through.
#pragma once
#include "platform/base/wintypes.h"

// A name for the `bytes` readable and writable bytes at buffer; NULL for a NULL
// buffer (ERROR_INVALID_PARAMETER) or a full table. CloseHandle forgets the
// name; the buffer stays the caller's.
KRT_API HANDLE KrtBufferHandle(void* buffer, DWORD bytes);
// The buffer a value names and its size; NULL (ERROR_INVALID_HANDLE) for a
// value that names no buffer.
KRT_API void* KrtBufferOf(HANDLE handle, DWORD* bytes);
// The same for a value kept in a 32-bit field.
KRT_API void* KrtBufferOf32(DWORD value, DWORD* bytes);
