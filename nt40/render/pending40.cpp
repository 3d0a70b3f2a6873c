// Entry points whose work belongs to the job, drawing and font code. Until
// that code is in place they keep the driver's contract: a record without
// the magic is refused with ERROR_INVALID_PARAMETER, anything else is
// declined. DrvEscape answers 0 for every escape it does not support.
#include "nt40/render/entries40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"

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

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) { return Decline<ULONG>(QVCheckPDev40(dhpdev), 0); }
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
               ROP4) {
  return Decline<BOOL>(OfSurface(psoTrg), FALSE);
}
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  return Decline<BOOL>(OfSurface(psoDest), FALSE);
}
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                   RECTL*, POINTL*, ULONG) {
  return Decline<BOOL>(OfSurface(psoDest), FALSE);
}
BOOL DrvTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  return Decline<BOOL>(OfSurface(pso), FALSE);
}
BOOL DrvSendPage(SURFOBJ* pso) { return Decline<BOOL>(OfSurface(pso), FALSE); }
BOOL DrvStartPage(SURFOBJ* pso) { return Decline<BOOL>(OfSurface(pso), FALSE); }
BOOL DrvEndDoc(SURFOBJ* pso, FLONG) { return Decline<BOOL>(OfSurface(pso), FALSE); }
BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR, DWORD) { return Decline<BOOL>(OfSurface(pso), FALSE); }
BOOL DrvStartBanding(SURFOBJ* pso, POINTL*) { return Decline<BOOL>(OfSurface(pso), FALSE); }
BOOL DrvNextBand(SURFOBJ* pso, POINTL*) { return Decline<BOOL>(OfSurface(pso), FALSE); }
