// The process's handle table. Kernel-object handles (files, mappings, and
// whatever other services add: processes, events, sections...) are small
// values from this table, never addresses, so a stale or foreign value is
// recognised and refused with ERROR_INVALID_HANDLE instead of being
// dereferenced. Each service describes its kind once:
//     static const KrtHandleKind kEventKind = {"event", &close_event};
//     HANDLE h = KrtHandleAlloc(&kEventKind, new Event{...});
//     auto* ev = static_cast<Event*>(KrtHandleObject(h, &kEventKind));
// and CloseHandle calls the kind's close function once with the object.
// Values fit in 32 bits (multiples of 4, never 0 or INVALID_HANDLE_VALUE)
// and carry a generation so a reused slot does not revive an old handle.
// Services whose handles a 16-bit caller carries (sections, windows) take
// word handles: values below 0x10000 from a smaller set of slots of the
// same table, with a shorter generation; the two sets never share a value.
#pragma once
#include "platform/base/wintypes.h"

typedef struct KrtHandleKind {
  const char* name;
  // Releases the object; the result becomes CloseHandle's result (set the
  // last error when returning FALSE).
  BOOL (*close)(void* object);
} KrtHandleKind;

// NULL with ERROR_NOT_ENOUGH_MEMORY when the table is full (the object is
// then still the caller's).
KRT_API HANDLE KrtHandleAlloc(const KrtHandleKind* kind, void* object);
// The same with a value below 0x10000 (KRT_WORD_HANDLE_LIMIT live ones at most).
#define KRT_WORD_HANDLE_LIMIT 1023
KRT_API HANDLE KrtHandleAllocWord(const KrtHandleKind* kind, void* object);
// The object behind a live handle of that kind (kind NULL: of any kind);
// NULL with ERROR_INVALID_HANDLE otherwise.
KRT_API void* KrtHandleObject(HANDLE handle, const KrtHandleKind* kind);
// The same, but the last error is left alone (for services that report
// their own error for a handle that is not theirs).
KRT_API void* KrtHandleFind(HANDLE handle, const KrtHandleKind* kind);
// The kind of a live handle, or NULL.
KRT_API const KrtHandleKind* KrtHandleKindOf(HANDLE handle);
// Removes the handle and calls its kind's close function.
KRT_API BOOL CloseHandle(HANDLE hObject);
// Number of live handles (tests check for leaks).
KRT_API LONG KrtLiveHandles(void);
