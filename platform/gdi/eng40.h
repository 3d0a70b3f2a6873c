// Engine services that the NT 4.0 kernel-mode graphics DLL calls for its
// settings: pool memory, its own module's resources, the printer's
// information, data and forms, the current code pages and their
// conversions, and the last error. They are thin front ends over the same
// host services the user-mode DLLs use (global memory, the module registry,
// the spooler, the code pages), so a block or a module is the same object
// whichever side made it.
#pragma once
#include "platform/base/wintypes.h"

// Allocation flag of EngAllocMem: the block is zero-filled. Every block is
// zero-filled whatever the flags say.
#define FL_ZERO_MEMORY 0x00000001
#define FL_NONPAGED_MEMORY 0x00000002

// Pool memory (the tag is accepted and ignored) and user memory, both on
// the process's one allocator; NULL for a size of 0 or when memory is short.
KRT_API PVOID EngAllocMem(ULONG Flags, ULONG cjMemSize, ULONG ulTag);
KRT_API VOID EngFreeMem(PVOID pv);
KRT_API PVOID EngAllocUserMem(SIZE_T cj, ULONG tag);
KRT_API VOID EngFreeUserMem(PVOID pv);
// Bytes of a block from EngAllocMem or EngAllocUserMem; 0 for NULL or an
// address that is no such block.
KRT_API ULONG KrtEngMemSize(PVOID pv);
// Blocks from EngAllocMem / EngAllocUserMem that are still allocated.
KRT_API LONG KrtEngLiveBlocks(void);

// The driver's own file, loaded for its resources: a handle, or NULL.
// A library by name, or else a data file by its path (read whole, at most
// 64 MB), for EngMapModule.
KRT_API HANDLE EngLoadModule(LPWSTR pwsz);
// The bytes of a data file loaded by EngLoadModule and their count; NULL
// for a library or an empty file.
KRT_API PVOID EngMapModule(HANDLE h, PULONG pulSize);
KRT_API VOID EngFreeModule(HANDLE h);
// The bytes of resource (iType, iName) of a module from EngLoadModule (or
// any module handle of the registry), read-only, and their count; NULL and
// a size of 0 when it is missing.
KRT_API PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);

// Printer information (level 2 only): the two-call size protocol; a size
// query fails with ERROR_INSUFFICIENT_BUFFER (122) and gives the size.
KRT_API BOOL EngGetPrinter(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Printer data: an error code; a short buffer gives ERROR_MORE_DATA with the
// needed size in *pcjNeeded.
KRT_API DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD cjSize,
                                LPDWORD pcjNeeded);
// The forms database at level 1 (sizes in micrometres), two-call protocol.
KRT_API BOOL EngEnumForms(HANDLE hPrinter, DWORD dwLevel, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned);

// The OEM and ANSI code pages the engine runs with (850 and 1252 unless a
// test changed them).
KRT_API VOID EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage);
// Test hook: the code pages EngGetCurrentCodePage reports from now on
// (0 keeps the current value of that one). A double-byte system reports
// its OEM code page as 0xFFFF.
KRT_API VOID KrtEngSetCodePage(USHORT OemCodePage, USHORT AnsiCodePage);
// Conversions in the ANSI code page, counted in BYTES on both sides; what
// does not fit is cut (whole characters only); the bytes written go to
// *BytesIn...String when it is given.
KRT_API VOID EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                    PULONG BytesInUnicodeString, PCHAR MultiByteString,
                                    ULONG BytesInMultiByteString);
KRT_API VOID EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                    PULONG BytesInMultiByteString, PWSTR UnicodeString,
                                    ULONG BytesInUnicodeString);

// Conversions in a given code page, counted in BYTES on both sides; the
// result is the bytes written, whole characters while they fit, or -1 for
// an unknown code page or bad arguments. Code page 932, and 0xFFFF (what a
// double-byte engine reports as its code page), is Shift-JIS: a lead byte
// 0x81-0x9F or 0xE0-0xFC takes the next byte as its trail. A code without a
// character becomes U+0000; a character without a code becomes '?'. Other
// code pages are those MultiByteToWideChar knows.
KRT_API INT EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString,
                                   LPSTR MultiByteString, INT BytesInMultiByteString);
KRT_API INT EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString,
                                   LPSTR MultiByteString, INT BytesInMultiByteString);

KRT_API VOID EngSetLastError(ULONG iError);

// --- Device, semaphores, printer output (engsvc40.cpp, ddi_host.cpp) ---------------

KRT_DECLARE_HANDLE(HSEMAPHORE);

// The file of the driver a device (the engine's handle of a PDEV) was made
// by, as EngLoadModule takes it; NULL for an unknown device. The string
// lives as long as the driver stays loaded.
KRT_API LPWSTR EngGetDriverName(HANDLE hdev);

// Engine semaphores: a lock one thread may take again while it holds it
// (each acquire needs its release). NULL when memory is short.
KRT_API HSEMAPHORE EngCreateSemaphore(VOID);
KRT_API VOID EngAcquireSemaphore(HSEMAPHORE hsem);
KRT_API VOID EngReleaseSemaphore(HSEMAPHORE hsem);
KRT_API VOID EngDeleteSemaphore(HSEMAPHORE hsem);
// Test hook: the next n-th EngCreateSemaphore (1 = the next) fails; 0
// disarms.
KRT_API VOID KrtEngFailSemaphoreAfter(LONG n);

// The driver's bytes into the printer's open job (the spooler's
// WritePrinter, with its short writes and injected faults): TRUE with the
// bytes taken in *pcWritten, FALSE with the spooler's error.
KRT_API BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

// While a test has asked for it (KrtEngWriteRecord), every EngWritePrinter
// call is recorded: the bytes asked, the bytes taken and the result, in
// call order. Nothing is recorded otherwise.
typedef struct KRT_ENGWRITE {
  HANDLE hPrinter;
  DWORD asked;
  DWORD taken;
  BOOL ok;
} KRT_ENGWRITE;
KRT_API ULONG KrtEngWriteCount(VOID);
// Call i (from 0); FALSE past the last.
KRT_API BOOL KrtEngWriteCall(ULONG i, KRT_ENGWRITE* out);
// The bytes taken by all recorded calls, in order, at most cbMax of them;
// returns the total taken.
KRT_API ULONG KrtEngWrittenBytes(LPBYTE out, ULONG cbMax);
// Empties the record and keeps it from now on (TRUE) or no longer (FALSE).
KRT_API VOID KrtEngWriteRecord(BOOL on);
// Empties the record; recording goes on as it was.
KRT_API VOID KrtEngWriteReset(VOID);
