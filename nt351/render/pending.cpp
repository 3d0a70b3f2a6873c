// Entry points and services whose work belongs to the surface, drawing,
// font, document, bookbinding and overlay code. Until that code is in place
// they keep the driver's contract: a record without the magic is refused
// with ERROR_INVALID_PARAMETER, anything else is declined.
#include "nt351/render/entries.h"
#include "nt351/render/fonts.h"
#include "platform/base/lasterror.h"

namespace {

template <typename R>
R Decline(PQVPDEV351 pdev, R fail) {
  if (pdev) SetLastError(ERROR_NOT_SUPPORTED);
  return fail;
}

}  // namespace

BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  PQVPDEV351 a = QVCheckPDev(dhpdevOld);
  PQVPDEV351 b = a ? QVCheckPDev(dhpdevNew) : nullptr;
  return Decline<BOOL>(b, FALSE);
}
BOOL DrvRestartPDEV(DHPDEV dhpdev, DEVMODEW*) { return Decline<BOOL>(QVCheckPDev(dhpdev), FALSE); }

