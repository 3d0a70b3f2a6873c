// The spooler's forms database read whole, level 1: the one read both
// settings cores build their form tables from, each through its own
// enumeration (ANSI, wide, or the engine's) and its own memory.
#pragma once
#include <cstddef>

#include "platform/base/wintypes.h"

typedef BOOL (*PFN_QVEnumForms)(HANDLE printer, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned);

// Forms added by another process between the size query and the read are
// taken by reading again at the new size, up to QV_FORMS_READ_TRIES reads.
#define QV_FORMS_READ_TRIES 8

// The forms in a block from alloc (the caller frees it with release) and
// their count; entrySize is the size of one FORM_INFO_1 of the
// enumeration's kind. TRUE with *forms NULL and *returned 0 when the
// database holds none. FALSE when the forms cannot be enumerated, memory
// runs out, the count does not fit the bytes, or the database grows on
// every read (last error ERROR_INSUFFICIENT_BUFFER).
BOOL QVReadForms(HANDLE printer, PFN_QVEnumForms enumForms, size_t entrySize, PVOID (*alloc)(ULONG cb),
                 void (*release)(PVOID p), LPBYTE* forms, DWORD* returned);
