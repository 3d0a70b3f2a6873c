// Loading and storing the device halftone information.
#include "nt351/ui/common/halftone.h"

#include "platform/spooler/spooler.h"
#include "settings/htinfo.h"

namespace {

DWORD HTUIFlags = 0;
DEVHTINFO CurDevHTInfo{};
DEVHTINFO DefDevHTInfo = QVDefDevHTInfo;

constexpr ULONG kDialogDpi = 300;

}  // namespace

void vGetDeviceHTData(HANDLE hPrinter, const DEVHTINFO* pDefault) {
  if (pDefault != nullptr)
    DefDevHTInfo = *pDefault;
  else
    DefDevHTInfo.HTPatternSize = PickDefaultHTPatSize(kDialogDpi, kDialogDpi, FALSE);
  if (!QVReadDevHTInfo(hPrinter, &CurDevHTInfo)) {
    CurDevHTInfo = DefDevHTInfo;
    HTUIFlags |= QV_HTUI_DEVICE_CHANGED;
  }
}

BOOL bSaveDeviceHTData(HANDLE hPrinter, BOOL force) {
  if (!(HTUIFlags & QV_HTUI_DEVICE_CHANGED) && !force) return TRUE;
  WCHAR name[] = QV_REG_HTINFO;
  if (SetPrinterDataW(hPrinter, name, REG_BINARY, reinterpret_cast<LPBYTE>(&CurDevHTInfo), sizeof CurDevHTInfo) !=
      ERROR_SUCCESS)
    return FALSE;
  HTUIFlags &= ~static_cast<DWORD>(QV_HTUI_DEVICE_CHANGED);
  return TRUE;
}

DEVHTINFO* QVCurDevHTInfo(void) { return &CurDevHTInfo; }
const DEVHTINFO* QVDefaultDevHTInfo(void) { return &DefDevHTInfo; }
DWORD QVHTUIFlags(void) { return HTUIFlags; }
