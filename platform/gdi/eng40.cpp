// Engine services of the NT 4.0 settings code over the host services.
#include "platform/gdi/eng40.h"

#include <atomic>

#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"

namespace {

std::atomic<LONG> g_live{0};
std::atomic<USHORT> g_oem{850};
std::atomic<USHORT> g_ansi{1252};

PVOID CountedAlloc(SIZE_T cb) {
  if (cb == 0) return nullptr;
  PVOID p = GlobalAlloc(GPTR, cb);
  if (p != nullptr) ++g_live;
  return p;
}

void CountedFree(PVOID pv) {
  if (pv == nullptr) return;
  if (GlobalFree(pv) == nullptr) --g_live;
}

}  // namespace

PVOID EngAllocMem(ULONG Flags, ULONG cjMemSize, ULONG ulTag) {
  (void)Flags;
  (void)ulTag;
  return CountedAlloc(cjMemSize);
}

VOID EngFreeMem(PVOID pv) { CountedFree(pv); }

PVOID EngAllocUserMem(SIZE_T cj, ULONG tag) {
  (void)tag;
  return CountedAlloc(cj);
}

VOID EngFreeUserMem(PVOID pv) { CountedFree(pv); }

ULONG KrtEngMemSize(PVOID pv) {
  if (pv == nullptr) return 0;
  HGLOBAL h = GlobalHandle(pv);
  return h != nullptr ? static_cast<ULONG>(GlobalSize(h)) : 0;
}

LONG KrtEngLiveBlocks(void) { return g_live.load(); }

HANDLE EngLoadModule(LPWSTR pwsz) { return pwsz != nullptr ? LoadLibraryW(pwsz) : nullptr; }

VOID EngFreeModule(HANDLE h) {
  if (h != nullptr) FreeLibrary(static_cast<HMODULE>(h));
}

PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
  if (pulSize != nullptr) *pulSize = 0;
  if (h == nullptr || iName <= 0 || iName > 0xFFFF || iType <= 0 || iType > 0xFFFF) return nullptr;
  HMODULE m = static_cast<HMODULE>(h);
  HRSRC info = FindResourceW(m, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
  if (info == nullptr) return nullptr;
  HGLOBAL data = LoadResource(m, info);
  PVOID p = data != nullptr ? LockResource(data) : nullptr;
  if (p != nullptr && pulSize != nullptr) *pulSize = SizeofResource(m, info);
  return p;
}

BOOL EngGetPrinter(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (dwLevel != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return GetPrinterW(hPrinter, dwLevel, pPrinter, cbBuf, pcbNeeded);
}

DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD cjSize,
                        LPDWORD pcjNeeded) {
  return GetPrinterDataW(hPrinter, pValueName, pType, pData, cjSize, pcjNeeded);
}

BOOL EngEnumForms(HANDLE hPrinter, DWORD dwLevel, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                  LPDWORD pcReturned) {
  if (dwLevel != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  return EnumFormsW(hPrinter, dwLevel, pForm, cbBuf, pcbNeeded, pcReturned);
}

VOID EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage) {
  if (OemCodePage != nullptr) *OemCodePage = g_oem.load();
  if (AnsiCodePage != nullptr) *AnsiCodePage = g_ansi.load();
}

VOID KrtEngSetCodePage(USHORT OemCodePage, USHORT AnsiCodePage) {
  if (OemCodePage != 0) g_oem = OemCodePage;
  if (AnsiCodePage != 0) g_ansi = AnsiCodePage;
}

VOID EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, PULONG BytesInUnicodeString,
                            PCHAR MultiByteString, ULONG BytesInMultiByteString) {
  ULONG written = 0;
  if (RtlMultiByteToUnicodeN(UnicodeString, MaxBytesInUnicodeString, &written, MultiByteString,
                             BytesInMultiByteString) != STATUS_SUCCESS)
    written = 0;
  if (BytesInUnicodeString != nullptr) *BytesInUnicodeString = written;
}

VOID EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString, PULONG BytesInMultiByteString,
                            PWSTR UnicodeString, ULONG BytesInUnicodeString) {
  ULONG written = 0;
  if (RtlUnicodeToMultiByteN(MultiByteString, MaxBytesInMultiByteString, &written, UnicodeString,
                             BytesInUnicodeString) != STATUS_SUCCESS)
    written = 0;
  if (BytesInMultiByteString != nullptr) *BytesInMultiByteString = written;
}

VOID EngSetLastError(ULONG iError) { SetLastError(iError); }
