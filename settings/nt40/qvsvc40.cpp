// The two services tables, and the fetch, memory and code-page helpers that
// the rest of the NT 4.0 settings code calls through them.
#include "settings/nt40/qvsvc40.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "platform/gdi/eng40.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

constexpr ULONG kPoolTag = 0x6D767144;  // "Dqvm"

// --- kernel table: the engine services ---------------------------------------------
PVOID KAlloc(ULONG cb) { return EngAllocMem(FL_ZERO_MEMORY, cb, kPoolTag); }
void KFree(PVOID p) { EngFreeMem(p); }
ULONG KSize(PVOID p) { return KrtEngMemSize(p); }
const void* KFind(HANDLE module, INT id, INT type, ULONG* size) {
  return EngFindResource(module, id, type, size);
}
BOOL KGetPrinter(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  return EngGetPrinter(h, level, buf, cb, needed);
}
DWORD KGetData(HANDLE h, LPWSTR name, LPDWORD type, LPBYTE buf, DWORD cb, LPDWORD needed) {
  return EngGetPrinterData(h, name, type, buf, cb, needed);
}
BOOL KEnumForms(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
  return EngEnumForms(h, level, buf, cb, needed, returned);
}
// The count starts at 0, so a conversion that writes none is reported as 0 bytes, which the string
// helpers below take as failure.
ULONG KToAnsi(LPSTR out, ULONG cbOut, LPCWSTR in, ULONG cbIn) {
  ULONG n = 0;
  EngUnicodeToMultiByteN(out, cbOut, &n, const_cast<PWSTR>(in), cbIn);
  return n;
}
ULONG KToWide(LPWSTR out, ULONG cbOut, LPCSTR in, ULONG cbIn) {
  ULONG n = 0;
  EngMultiByteToUnicodeN(out, cbOut, &n, const_cast<PCHAR>(in), cbIn);
  return n;
}
// The graphics DLL takes the localised texts only on a double-byte system.
BOOL KLang(void) { return GETACP() == 0xFFFF ? TRUE : FALSE; }

// --- user table: the Win32 services -------------------------------------------------
PVOID UAlloc(ULONG cb) { return cb ? GlobalAlloc(GPTR, cb) : nullptr; }
void UFree(PVOID p) {
  if (p) GlobalFree(p);
}
// GlobalHandle turns the pointer back into the handle GlobalSize wants. GlobalSize may report more
// than was asked for, so treat the result as the room in the block, not as the exact length of its
// data.
ULONG USize(PVOID p) {
  HGLOBAL h = p ? GlobalHandle(p) : nullptr;
  return h ? static_cast<ULONG>(GlobalSize(h)) : 0;
}
const void* UFind(HANDLE module, INT id, INT type, ULONG* size) {
  *size = 0;
  // MAKEINTRESOURCEW keeps only the low 16 bits, so without this test id 65537 would find resource
  // 1.
  if (id <= 0 || id > 0xFFFF || type <= 0 || type > 0xFFFF) return nullptr;
  HMODULE m = static_cast<HMODULE>(module);
  HRSRC info = FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  if (info == nullptr) return nullptr;
  HGLOBAL data = LoadResource(m, info);
  const void* p = data ? LockResource(data) : nullptr;
  if (p) *size = SizeofResource(m, info);
  return p;
}
BOOL UGetPrinter(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  return GetPrinterW(h, level, buf, cb, needed);
}
DWORD UGetData(HANDLE h, LPWSTR name, LPDWORD type, LPBYTE buf, DWORD cb, LPDWORD needed) {
  return GetPrinterDataW(h, name, type, buf, cb, needed);
}
BOOL UEnumForms(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned) {
  return EnumFormsW(h, level, buf, cb, needed, returned);
}
// A failing status gives 0 even when some bytes were already written.
ULONG UToAnsi(LPSTR out, ULONG cbOut, LPCWSTR in, ULONG cbIn) {
  ULONG n = 0;
  return RtlUnicodeToMultiByteN(out, cbOut, &n, in, cbIn) == STATUS_SUCCESS ? n : 0;
}
ULONG UToWide(LPWSTR out, ULONG cbOut, LPCSTR in, ULONG cbIn) {
  ULONG n = 0;
  return RtlMultiByteToUnicodeN(out, cbOut, &n, in, cbIn) == STATUS_SUCCESS ? n : 0;
}
BOOL ULang(void) { return QVLangIsSupport() ? TRUE : FALSE; }
BOOL ULangString(void) { return QVLangIsSupportString() ? TRUE : FALSE; }

// Shared by all callers in the DLL and changed without a lock. It starts at the user table, so the
// helpers work before any selection.
const QV40SERVICES* g_services = &QV40UserServices;

}  // namespace

// Filled by position, so the order must follow the fields of QV40SERVICES. Both language slots
// hold the same test here, whereas the user table has two separate ones.
const QV40SERVICES QV40KernelServices = {"kernel",    &KAlloc,     &KFree,      &KSize,  &KFind,
                                         &KGetPrinter, &KGetData, &KEnumForms, &KToAnsi, &KToWide,
                                         &KLang,     &KLang};
const QV40SERVICES QV40UserServices = {"user",       &UAlloc,     &UFree,      &USize,   &UFind,
                                       &UGetPrinter, &UGetData, &UEnumForms, &UToAnsi, &UToWide,
                                       &ULang,      &ULangString};

// Switch only while no block is outstanding: QV40Free and QV40Size use the table selected at the
// time of their call, so a block from the other table would reach the wrong allocator.
void QV40UseServices(const QV40SERVICES* services) { g_services = services ? services : &QV40UserServices; }

const QV40SERVICES* QV40Svc(void) { return g_services; }

USHORT GETACP(void) {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  return oem;
}

PVOID QV40Alloc(ULONG cb) { return g_services->alloc(cb); }
// Null is stopped here because KFree passes its pointer on unchecked; cleanup code relies on this.
void QV40Free(PVOID p) {
  if (p) g_services->free(p);
}
ULONG QV40Size(PVOID p) { return p ? g_services->blockSize(p) : 0; }

namespace {

void* Alloc40(DWORD cb) { return QV40Alloc(cb); }

}  // namespace

LPSTR QVUnicodeToMultibyte40(LPCWSTR s) {
  if (s == nullptr) return nullptr;
  // QVWStrlen counts bytes, hence the halving. Three characters take a block of 7 bytes, 6 for the
  // converter and one for the terminator.
  const ULONG chars = static_cast<ULONG>(QVWStrlen(s) / 2);
  // A character takes at most two bytes in any ANSI code page.
  const ULONG cb = chars * 2 + 1;
  auto* out = static_cast<LPSTR>(QV40Alloc(cb));
  if (out == nullptr) return nullptr;
  // An empty string skips the converter and comes back as an allocated empty string, so 0 bytes
  // means failure only when there was text.
  const ULONG n = chars ? g_services->toAnsi(out, cb - 1, s, chars * 2) : 0;
  if (chars && n == 0) {
    QV40Free(out);
    return nullptr;
  }
  out[n] = 0;
  return out;
}

LPWSTR QVMultibyteToUnicode40(LPCSTR s) {
  if (s == nullptr) return nullptr;
  const ULONG bytes = static_cast<ULONG>(QVStrlen(s));
  // One ANSI byte gives at most one wide character. Three bytes take 8: 6 for text and 2 for the
  // terminator.
  const ULONG cb = bytes * 2 + 2;
  auto* out = static_cast<LPWSTR>(QV40Alloc(cb));
  if (out == nullptr) return nullptr;
  const ULONG n = bytes ? g_services->toWide(out, cb - 2, s, bytes) : 0;
  if (bytes && n == 0) {
    QV40Free(out);
    return nullptr;
  }
  // The converter counts bytes, so 6 bytes written put the terminator at index 3.
  out[n / 2] = 0;
  return out;
}

LPSTR QVUnicodeToMultibyteN(LPCWSTR wide, INT count, INT* length) {
  // The upper limit keeps count * 2 + 1 at or below 0x7FFFFFFF, so the length also fits an INT.
  // The source needs no terminator, as only count decides how much is read.
  if (wide == nullptr || count <= 0 || count > 0x3FFFFFFF) return nullptr;
  const ULONG cb = static_cast<ULONG>(count) * 2 + 1;
  auto* out = static_cast<LPSTR>(QV40Alloc(cb));
  if (out == nullptr) return nullptr;
  const ULONG n = g_services->toAnsi(out, cb - 1, wide, static_cast<ULONG>(count) * 2);
  if (n == 0) {
    QV40Free(out);
    return nullptr;
  }
  out[n] = 0;
  if (length) *length = static_cast<INT>(n);
  return out;
}

PVOID QVGetResource(HANDLE module, INT id, INT type) {
  // FindResourceW would take a null module as the running program and search there.
  if (module == nullptr) return nullptr;
  ULONG size = 0;
  const void* data = g_services->findResource(module, id, type, &size);
  // Lengths are kept in 16 bits; the resource builder refuses anything larger.
  return QVCopyResourceBytes(data, size & 0xFFFF, &Alloc40);
}

namespace {

struct FetchCtx {
  HANDLE module;
};

// The finder gets a private copy, which ReleaseModel40 frees. A missing resource gives null with
// size 0, since QV40Size accepts null.
const void* FetchModel40(void* ctx, INT id, DWORD* size) {
  PVOID rec = QVGetResource(static_cast<FetchCtx*>(ctx)->module, id, QV40RES_MODEL);
  *size = QV40Size(rec);
  return rec;
}

void ReleaseModel40(void*, const void* rec) { QV40Free(const_cast<void*>(rec)); }

}  // namespace

INT QVGetPrinterID(HANDLE module, LPCSTR modelName) {
  FetchCtx ctx{module};
  return QVFindModelByName(modelName, &FetchModel40, &ReleaseModel40, &ctx);
}
