// Drawing entry points. Raster jobs draw into the page bitmap through the
// engine; the vector roads not in place yet keep the driver's contract: a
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

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  PQVPDEV40 pdev = OfSurface(pso);
  if (pdev == nullptr) return FALSE;
  if (pstro == nullptr || pfo == nullptr || pco == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pdev->chnl.jobId < 0) return TRUE;
  if (!(pdev->flags1 & QV40P1_RASTER)) return Decline<BOOL>(pdev, FALSE);
  // A raster page has no printer fonts.
  if (pfo->flFontType & FO_TYPE_DEVICE) return FALSE;
  return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}
