// Companion DLLs (the forms service, the tag store) loaded from the printer's
// driver directory.
#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"

namespace {

constexpr INT kPathChars = MAX_PATH;  // buffer of the whole path, terminator included

// Driver directory of the printer's server into dir (kPathChars characters).
BOOL _DriverDirectory(HANDLE hPrinter, WCHAR* dir) {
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
  return ok;
}

}  // namespace

HMODULE QVLoadDLL(HANDLE hPrinter, LPCWSTR fileName) {
  if (hPrinter == nullptr || fileName == nullptr) return nullptr;
  WCHAR path[kPathChars] = {};
  if (!_DriverDirectory(hPrinter, path)) return nullptr;
  path[kPathChars - 1] = 0;  // whatever the spooler wrote, the text ends in the buffer
  const INT dirLen = QVWStrlen(path) / 2;
  const INT nameLen = QVWStrlen(fileName) / 2;
  // Directory, separator, name and terminator must fit the path buffer.
  if (dirLen + 1 + nameLen + 1 > kPathChars) return nullptr;
  path[dirLen] = u'\\';
  QVWStrcpy(path + dirLen + 1, fileName);
  return LoadLibraryW(path);
}

BOOL QVFreeDLL(HMODULE module) { return FreeLibrary(module); }
