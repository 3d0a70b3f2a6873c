// DrvEscape: the escapes of rendr351, answered from the device record's
// page geometry and channel; -1 for escapes it does not know.
#include "nt351/render/core/escape.h"
#include "nt351/render/entries.h"
#include "platform/base/lasterror.h"

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  QVDEV* dev = nullptr;
  if (QVEscapeUsesDevice(iEsc)) {
    PQVPDEV351 pdev = pso ? QVCheckPDev(pso->dhpdev) : nullptr;
    if (pdev == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    dev = QVDevice(pdev);
  }
  return QVEscape(dev, iEsc, cjIn, pvIn, cjOut, pvOut, static_cast<ULONG>(-1));
}
