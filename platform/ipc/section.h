// Named shared sections: the paging-file-backed file mappings that two
// processes share by name. A section is a file of this user's names folder
// (ipcname.h), mapped shared: nobody else can make, open or fill it. The
// creator makes it exclusively and removes the name when it closes its
// handle; views already mapped stay valid until they are unmapped.
//
// Handles are word handles of the process's handle table (handles.h):
// values below 0x10000 so that a 16-bit caller can carry them, never 0, and
// a closed one is not taken for a later section.
#pragma once
#include "platform/base/wintypes.h"

// Creates the section `name` of `size` bytes, zero-filled. NULL with
// ERROR_ALREADY_EXISTS when a live section of that name exists (nothing is
// opened then; one whose creator is gone is replaced), ERROR_INVALID_NAME
// for an empty or overlong name, ERROR_INVALID_PARAMETER for size 0,
// ERROR_ACCESS_DENIED when the names folder is not this user's own.
KRT_API HANDLE IpcCreateSection(LPCSTR name, DWORD size);
// Opens an existing section; NULL with ERROR_FILE_NOT_FOUND when there is none.
KRT_API HANDLE IpcOpenSection(LPCSTR name);
// Maps the whole section read/write; NULL with ERROR_INVALID_HANDLE for an
// unknown handle.
KRT_API LPVOID IpcMapView(HANDLE section);
// Unmaps a view returned by IpcMapView; FALSE + ERROR_INVALID_ADDRESS for
// anything else.
KRT_API BOOL IpcUnmapView(LPCVOID view);
// Closes the handle (the creator's close removes the name).
KRT_API BOOL IpcCloseSection(HANDLE section);
// Size in bytes of an open section (0 for an unknown handle).
KRT_API DWORD IpcSectionSize(HANDLE section);
// TRUE while a section of that name exists (for tests and diagnostics).
KRT_API BOOL IpcSectionExists(LPCSTR name);
// Removes the section of that name when its creator is gone (it was killed
// before it could remove it); TRUE when it did. A creating call does this
// itself before it gives up on an existing name.
KRT_API BOOL IpcRemoveStaleSection(LPCSTR name);
