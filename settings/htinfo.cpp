// Device halftone information: the built-in block, the pattern size and the
// reading of the printer's stored block.
#include "settings/htinfo.h"

#include "platform/spooler/spooler.h"

const DEVHTINFO QVDefDevHTInfo = {
    2, 5, 0,
    {{6810, 3050, 0}, {2260, 6550, 0}, {1810, 500, 0}, {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},
     {3324, 3474, 10000}, 10000, 10000, 10000, 1422, 952, 787, 495, 324, 248}};

ULONG PickDefaultHTPatSize(ULONG xDpi, ULONG yDpi, BOOL smaller) {
  struct Step {
    ULONG below, size;
  };
  static const Step kSteps[] = {{180, 3}, {400, 5}, {900, 7}, {1200, 9}, {1800, 11}, {2400, 13}};
  const ULONG d = xDpi < yDpi ? xDpi : yDpi;
  ULONG size = 15;
  // The limits rise, so the first one above d wins: 600 x 300 dpi gives d = 300, which passes 180
  // and stops at 400 with size 5, or 3 when smaller is set.
  for (const Step& s : kSteps)
    if (d < s.below) {
      size = s.size;
      break;
    }
  return smaller ? size - 2 : size;
}

BOOL QVReadDevHTInfo(HANDLE hPrinter, DEVHTINFO* out) {
  if (out == nullptr) return FALSE;
  DEVHTINFO ht{};
  DWORD type = 0, needed = 0;
  WCHAR name[] = QV_REG_HTINFO;
  // A shorter stored value also reads successfully, so the size is compared too; the local block
  // keeps such a partial read away from the caller.
  if (GetPrinterDataW(hPrinter, name, &type, reinterpret_cast<LPBYTE>(&ht), sizeof ht, &needed) != ERROR_SUCCESS ||
      needed != sizeof ht)
    return FALSE;
  *out = ht;
  return TRUE;
}
