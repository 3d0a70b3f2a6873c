// Drawing entry points not in place yet keep the driver's contract: a
// record without the magic is refused with ERROR_INVALID_PARAMETER,
// anything else is declined. DrvEscape answers 0 for every escape it does
// not support. The bit-block entry points are in bitblt40.cpp.
#include "nt40/render/entries40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/ttfont.h"

namespace {

PQVPDEV40 OfSurface(SURFOBJ* pso) { return QVSurfPDev40(pso); }

template <typename R>
R Decline(PQVPDEV40 pdev, R fail) {
  if (pdev) EngSetLastError(ERROR_NOT_SUPPORTED);
  return fail;
}

}  // namespace

ULONG DrvEscape(SURFOBJ* pso, ULONG, ULONG, PVOID, ULONG, PVOID) {
  OfSurface(pso);
  return 0;
}
