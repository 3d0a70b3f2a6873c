// Engine services of the NT 4.0 settings code over the host services.
#include "platform/gdi/eng40.h"

#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/spooler/spooler.h"

namespace {

// Goes up only after an allocation succeeds and down only after a free succeeds, so refused or
// failed calls leave the balance unchanged. It is atomic so that calls on different threads lose
// no step.
std::atomic<LONG> g_live{0};
// The OEM and ANSI values are stored and loaded one at a time, so a reader running beside
// KrtEngSetCodePage may get one new and one old. The conversions below take no code page from
// either.
std::atomic<USHORT> g_oem{850};
std::atomic<USHORT> g_ansi{1252};

PVOID CountedAlloc(SIZE_T cb) {
  // Without this test a zero-byte request would reach GlobalAlloc, and a block returned for it
  // would count as live.
  if (cb == 0) return nullptr;
  // GPTR asks for fixed, zeroed memory, so the returned handle is itself the usable address and no
  // GlobalLock is needed.
  PVOID p = GlobalAlloc(GPTR, cb);
  if (p != nullptr) ++g_live;
  return p;
}

void CountedFree(PVOID pv) {
  if (pv == nullptr) return;
  // GlobalFree returns NULL on success and the handle on failure, so a block it rejects stays
  // counted.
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

namespace {

// A data file loaded as a module: its bytes, read whole, in a handle of the
// handle table.
struct DataModule {
  std::vector<BYTE> bytes;
};
BOOL CloseDataModule(void* object) {
  delete static_cast<DataModule*>(object);
  return TRUE;
}
// The address of this record is the type tag: KrtHandleFind is given it to tell a data module from
// a library's handle.
const KrtHandleKind kDataModuleKind = {"engine data module", &CloseDataModule};
// Larger files are not mapped.
constexpr size_t kDataModuleMax = size_t{64} << 20;

// Only a plain file is loaded, read without waiting: the name comes from
// the job's settings, and a pipe or a device there must not hold the job.
// What is refused is said once, naming the file and what it is.
HANDLE LoadDataModule(LPCWSTR name) {
  const std::string path = KrtNativePath(name);
  if (path.empty()) return nullptr;
  std::vector<BYTE> bytes;
  int err = 0;
  if (!KrtReadStateFile(path, kDataModuleMax, &bytes, &err)) {
    // A name that is neither a library nor an existing file is an ordinary miss, so it fails
    // without a message.
    if (err == ENOENT) return nullptr;
    // Only a refused file is looked at again, to name what lies there.
    std::string why;
    const int fd = KrtOpenPlainFile(path, nullptr, &why);
    // If the second look does open the file, the descriptor serves no further purpose, and the
    // message is built from the first read's error instead.
    if (fd >= 0) ::close(fd);
    KrtSayStateFault(path, "the engine does not load " +
                               (fd < 0 ? path + ": " + why : KrtStateReadFailureText(path, err, kDataModuleMax)));
    return nullptr;
  }
  auto* m = new (std::nothrow) DataModule;
  if (m == nullptr) return nullptr;
  m->bytes = std::move(bytes);
  HANDLE h = KrtHandleAlloc(&kDataModuleKind, m);
  // The handle owns the module once it exists; without one, nothing else would free it.
  if (h == nullptr) delete m;
  return h;
}

}  // namespace

HANDLE EngLoadModule(LPWSTR pwsz) {
  if (pwsz == nullptr) return nullptr;
  HANDLE h = LoadLibraryW(pwsz);
  return h != nullptr ? h : LoadDataModule(pwsz);
}

PVOID EngMapModule(HANDLE h, PULONG pulSize) {
  // Cleared first so that each failing return below leaves a size of 0.
  if (pulSize != nullptr) *pulSize = 0;
  auto* m = static_cast<DataModule*>(KrtHandleFind(h, &kDataModuleKind));
  if (m == nullptr || m->bytes.empty()) return nullptr;
  if (pulSize != nullptr) *pulSize = static_cast<ULONG>(m->bytes.size());
  // The address points into the module's own buffer, so it must not be used after EngFreeModule.
  return m->bytes.data();
}

VOID EngFreeModule(HANDLE h) {
  if (h == nullptr) return;
  // The two kinds of handle need different releases; whatever is not a data module is taken for a
  // library.
  if (KrtHandleFind(h, &kDataModuleKind) != nullptr)
    CloseHandle(h);
  else
    FreeLibrary(static_cast<HMODULE>(h));
}

PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
  if (pulSize != nullptr) *pulSize = 0;
  // MAKEINTRESOURCEW keeps only the low 16 bits, so without the range test 0x10001 would find
  // resource 1.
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
  // Other levels are refused before the spooler is asked, and *pcbNeeded is left untouched.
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
