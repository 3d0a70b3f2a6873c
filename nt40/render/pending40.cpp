// Drawing entry points. Raster jobs draw into the page bitmap through the
// engine; the vector roads are not in place yet and keep the driver's
// contract: a record without the magic is refused with
// ERROR_INVALID_PARAMETER, anything else is declined. DrvEscape answers 0
// for every escape it does not support.
#include "nt40/render/entries40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/ttfont.h"

namespace {

PQVPDEV40 OfSurface(SURFOBJ* pso) { return QVSurfPDev40(pso); }

// The halftone screen stays put on the page whatever band is drawn.
POINTL BandScreenOrigin(const QVPDEV40* pdev, const POINTL* given) {
  const LONG x = given ? given->x : 0, y = given ? given->y : 0;
  return POINTL{x - pdev->bandLeft, y - pdev->bandTop};
}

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

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) { return Decline<ULONG>(QVCheckPDev40(dhpdev), 0); }
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  PQVPDEV40 pdev = OfSurface(psoTrg);
  if (pdev == nullptr) return FALSE;
  if (pdev->chnl.jobId < 0) return TRUE;
  if (!(pdev->flags1 & QV40P1_RASTER)) return Decline<BOOL>(pdev, FALSE);
  if ((rop4 == 0xCCAA || rop4 == 0xCCCC) && psoSrc && prclTrg) {
    const POINTL s = pptlSrc ? *pptlSrc : POINTL{0, 0};
    RECTL src{s.x, s.y, s.x + (prclTrg->right - prclTrg->left), s.y + (prclTrg->bottom - prclTrg->top)};
    POINTL org = BandScreenOrigin(pdev, nullptr);
    return EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, &pdev->colorAdjust, &org, prclTrg, &src, pptlMask,
                         HALFTONE);
  }
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  return Decline<BOOL>(OfSurface(psoDest), FALSE);
}
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG) {
  PQVPDEV40 pdev = OfSurface(psoDest);
  if (pdev == nullptr) return FALSE;
  if (prclDest == nullptr || prclSrc == nullptr || psoSrc == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(pdev->flags1 & QV40P1_RASTER)) return Decline<BOOL>(pdev, FALSE);
  POINTL org = BandScreenOrigin(pdev, pptlHTOrg);
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca ? pca : &pdev->colorAdjust, &org, prclDest, prclSrc,
                       pptlMask, HALFTONE);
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
