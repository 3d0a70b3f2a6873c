/*
 * Passes printer data and printer information between the settings code and the spooler, turning
 * spooler errors into FALSE or NULL. The permission test is a real write through the common value
 * writer, so the spooler's answer decides.
 */
#include "nt351/ui/common/printerdata.h"

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "settings/qvcommon.h"

namespace {

constexpr INT kValueNameChars = 32;

}  // namespace

BOOL QVSetPrinterValue(HANDLE hPrinter, const char16_t* value, DWORD type, const void* data, DWORD size) {
  WCHAR name[kValueNameChars] = {};
  // QVWStrlen counts bytes; a name may have 31 characters, leaving one for the terminator.
  if (QVWStrlen(value) / 2 >= kValueNameChars) return FALSE;
  QVWStrcpy(name, value);
  return SetPrinterDataW(hPrinter, name, type, static_cast<LPBYTE>(const_cast<void*>(data)), size) == ERROR_SUCCESS;
}

PRINTER_INFO_2W* QVReadPrinterInfo2(HANDLE hPrinter) {
  DWORD needed = 0;
  if (GetPrinterW(hPrinter, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  auto* info = static_cast<PRINTER_INFO_2W*>(GlobalAlloc(GPTR, needed));
  // The information can grow between the two calls; the second then fails, and the block is freed
  // rather than returned half filled.
  if (info != nullptr && !GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
    GlobalFree(info);
    info = nullptr;
  }
  return info;
}

BOOL QVCheckPermission(HANDLE hPrinter) {
  const DWORD one = 1;
  return QVSetPrinterValue(hPrinter, u"QVPermission", REG_DWORD, &one, sizeof one);
}
