// Companion DLLs (the forms service, the tag store) loaded from the printer's
// driver directory.
#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"

namespace {

constexpr INT kPathChars = MAX_PATH;  // buffer of the whole path, terminator included

}  // namespace

BOOL QVGetDriverDirectory(HANDLE hPrinter, LPWSTR dir) {
  if (dir == nullptr) return FALSE;
  DWORD needed = 0;
  GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return FALSE;
  auto* info = static_cast<PRINTER_INFO_2W*>(GlobalAlloc(GPTR, needed));
  if (info == nullptr) return FALSE;
  BOOL ok = GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(info), needed, &needed);
  if (ok) {
    ok = GetPrinterDriverDirectoryW(info->pServerName, nullptr, 1, reinterpret_cast<LPBYTE>(dir),
                                    kPathChars * sizeof(WCHAR), &needed);
  }
  GlobalFree(info);
  dir[kPathChars - 1] = 0;  // whatever the spooler wrote, the text ends in the buffer
  return ok;
}

namespace {

// The loader core: "<driver directory>\<subfolder>\<name>" (no subfolder:
// "<driver directory>\<name>").
HMODULE LoadFrom(HANDLE hPrinter, LPCWSTR fileName, LPCWSTR subfolder) {
  if (hPrinter == nullptr || fileName == nullptr) return nullptr;
  WCHAR path[kPathChars] = {};
  if (!QVGetDriverDirectory(hPrinter, path)) return nullptr;
  const INT dirLen = QVWStrlen(path) / 2;
  const INT subLen = subfolder != nullptr ? QVWStrlen(subfolder) / 2 : 0;
  const INT nameLen = QVWStrlen(fileName) / 2;
  // Directory, separators, subfolder, name and terminator must fit.
  if (dirLen + 1 + (subLen ? subLen + 1 : 0) + nameLen + 1 > kPathChars) return nullptr;
  INT at = dirLen;
  path[at++] = u'\\';
  if (subLen) {
    QVWStrcpy(path + at, subfolder);
    at += subLen;
    path[at++] = u'\\';
  }
  QVWStrcpy(path + at, fileName);
  return LoadLibraryW(path);
}

}  // namespace

HMODULE QVLoadDLL(HANDLE hPrinter, LPCWSTR fileName) { return LoadFrom(hPrinter, fileName, nullptr); }

HMODULE QVLoadDLL40(HANDLE hPrinter, LPCWSTR fileName) { return LoadFrom(hPrinter, fileName, u"2"); }

BOOL QVFreeDLL(HMODULE module) { return FreeLibrary(module); }
