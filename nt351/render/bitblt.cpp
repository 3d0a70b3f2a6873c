// The bit-block entry points: each call handed back to the engine, sent
// directly as a 1-bpp image, converted to a gray-scale image, halftoned by
// the engine onto the device surface, filled with a solid colour or a
// brush, or passed to the second bit-block path of the ROP logic mode.
#include <cstring>

#include "nt351/render/bitblt.h"
#include "nt351/render/core/bitmaps.h"
#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

namespace {

// Draws block transfers, copies and stretches for the printer by sorting them on their ROP code.
// DrvBitBlt checks the device record and calls QVDeviceBlt, which guards the mask, splits some
// masked codes into two passes and calls either NewBitBlt or QVBitBlt. QVBitBlt then picks one of
// the road helpers below. The ROP code is shared through ps.currentRop4, so it must be set before
// a road or an engine call starts: DrvCopyBits receives no code of its own and reads it there.
// Raster mode leaves this path early and draws with the engine.
PQVPDEV351 OfSurface(SURFOBJ* pso) { return QVCheckPDev(pso ? pso->dhpdev : nullptr); }

// The mask itself, drawn at the target's top-left corner before the
// engine draws the masked source.
void MaskStep(PQVPDEV351 pdev, SURFOBJ* psoMask, CLIPOBJ* pco, const RECTL* prclTrg) {
  // A call without a mask has nothing to lay down, so callers need not test for it.
  if (psoMask == nullptr) return;
  // The output call takes neither a ROP code nor a colour as an argument, so both are swapped in
  // the shared state and put back afterwards. Without the restore, the source drawn next would go
  // out with 0xBBBB and colour index 0.
  const ULONG rop = pdev->ps.currentRop4;
  const BYTE index = pdev->pHT->colorIndex[0];
  pdev->ps.currentRop4 = 0xBBBB;
  pdev->pHT->colorIndex[0] = 0;
  QVOutputHTCompatibleBits(QVDevice(pdev), psoMask, pco, prclTrg->left, prclTrg->top, FALSE);
  pdev->pHT->colorIndex[0] = index;
  pdev->ps.currentRop4 = rop;
}

BOOL SourceRoad(PQVPDEV351 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, ULONG rop4, BOOL invert) {
  // In a ROP4 the low byte applies where the mask is 1 and the high byte where it is 0. 0xAA means
  // the target stays as it is, so 0xCCAA copies the source only where the mask is 0.
  const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
  if (fg != 0xAA && QVDirectPlacement(psoTrg, psoSrc, prclTrg, pptlSrc) && QVIsHTCompatibleSurfObj(QVDevice(pdev), psoSrc, pxlo))
    return QVOutputHTCompatibleBits(QVDevice(pdev), psoSrc, pco, prclTrg->left, prclTrg->top, invert);
  // Only codes with 0xAA in the low byte use the mask on this road; for the others it is dropped
  // here.
  if (fg != 0xAA) {
    psoMask = nullptr;
    pptlMask = nullptr;
  }
  if (psoMask) {
    // The order matters: MaskStep must see the mask as given, before the complement below inverts
    // it in place. QVDeviceBlt holds the saved bits that undo the inversion.
    if (bg == 0x33 || bg == 0xCC) MaskStep(pdev, psoMask, pco, prclTrg);
    // DrvCopyBits reads this flag when the engine asks for the surface's contents, and then starts
    // from 0 instead of white.
    if (bg == 0x33 || bg == 0xEE) bZeroSurf = TRUE;
    if (QVRopIn(bg, {0x33, 0x88, 0xBB, 0xCC, 0xEE})) QVMaskComplement(psoMask);
  }
  RECTL src = QVBltSourceRect(pptlSrc, prclTrg);
  // Masked codes such as 0xCCAA are not in this list, so they go on to the halftone call below,
  // which gets the mask.
  if (pxlo && pdev->job.fineshadeOn && QVRopIn(pdev->ps.currentRop4, {0xCCCC, 0xC0C0, 0x3333, 0xFBFB}))
    return QVGrayOut(QVDevice(pdev), psoSrc, psoMask, pco, pxlo, &src, pptlMask, prclTrg, invert);
  return QVHalftoneBlt(QVDevice(pdev), psoTrg, psoSrc, psoMask, pco, pxlo, &pdev->pHT->ca, nullptr, prclTrg, &src, pptlMask,
                       invert);
}

BOOL SolidRoad(PQVPDEV351 pdev, CLIPOBJ* pco, RECTL* prclTrg, ULONG rop4) {
  QVSetBkMode(QVDevice(pdev), 100);
  // 0xFFFF and 0xFFAA fill with white, 0x0000 and 0x00AA with black.
  QVSetSolidGrayScale(QVDevice(pdev), rop4 == 0xFFFF || rop4 == 0xFFAA ? 0xFFFFFF : 0, 0, 1);
  QVPrintChnl(&pdev->chnl, GS "%ddmG", 1);
  QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, nullptr);
  const INT clip = QVbDoClipObj(QVDevice(pdev), pco, nullptr, 0);
  QVBltFill(QVDevice(pdev), pco, clip, prclTrg);
  if (clip == QV_CLIP_PATH) QVPrintChnl(&pdev->chnl, GS_C_1cmE);
  return TRUE;
}

BOOL BrushRoad(PQVPDEV351 pdev, SURFOBJ* psoMask, CLIPOBJ* pco, RECTL* prclTrg, POINTL* pptlMask, BRUSHOBJ* pbo,
               POINTL* pptlBrush, ULONG rop4) {
  QVFITMASK fit{};
  if (psoMask) {
    const INT f = QVFitMask(psoMask, prclTrg, 0, HALFTONE, nullptr, &fit);
    // An empty fit means there is nothing to paint and counts as success; any other result but a
    // drawn one fails the call.
    if (f != QV_FIT_DRAWN) return f == QV_FIT_EMPTY;
  }
  // With no mask given, fit is still zeroed, so both the mask and its origin go to the fill as
  // null.
  SURFOBJ* mask = fit.so;
  const QVPATFILLOPT opt{0, 0, 0, QV_ROPKIND_BLT, mask, mask ? pptlMask : nullptr};
  const INT r = QVPatFill(QVDevice(pdev), 1, pbo, pptlBrush, rop4, prclTrg, pco, &opt);
  BOOL ok = TRUE;
  if (r == QV_PAT_FAIL) {
    ok = FALSE;
  } else if (r != QV_PAT_DONE) {
    // QVPatFill returned neither done nor failed, so the rectangle itself is still to be filled
    // here.
    QVPrintChnl(&pdev->chnl, GS "%ddmG", 1);
    const INT clip = QVbDoClipObj(QVDevice(pdev), pco, nullptr, 0);
    if (clip == QV_CLIP_ENUM) QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, nullptr);
    QVBltFill(QVDevice(pdev), pco, clip, prclTrg);
    if (clip == QV_CLIP_PATH) QVPrintChnl(&pdev->chnl, GS_C_1cmE);
  }
  QVFreeFitMask(&fit);
  return ok;
}

BOOL EngineRoad(PQVPDEV351 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  // QVPostMask must follow only a QVPreMask that returned TRUE, and after the engine has drawn;
  // the engine's result is therefore kept until the mask state is closed.
  if (psoMask && QVPreMask(QVDevice(pdev), psoMask, pco, pxlo, nullptr, nullptr, prclTrg, pptlMask, 0)) {
    const BOOL ok = EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    QVPostMask(QVDevice(pdev));
    return ok;
  }
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

// The halftone origin of a raster page or band: the screen stays fixed to
// the page, so a band replayed from a journal gets the same bits as the
// whole page bitmap.
POINTL BandScreenOrigin(PQVPDEV351 pdev, const POINTL* given) {
  // With no origin given and a band starting at page row 512, the result is y = -512. Row 0 of the
  // band then has the same place in the halftone pattern as row 512 of the whole page.
  const LONG x = given ? given->x : 0, y = given ? given->y : 0;
  return POINTL{x - pdev->page.bandOrgX, y - pdev->page.bandOrgY};
}

// rendr351's gray-scale image of a stretch: scaled by the printer when the
// model takes that.
BOOL GrayOut351(QVDEV* dev, SURFOBJ* gray, CLIPOBJ* pco, LONG x, LONG y, LONG cx, LONG cy, LONG hres, LONG vres,
                INT kind, INT option) {
  return QVOutputGrayscaleBits(dev, gray, pco, x, y, FALSE, hres, vres, kind, option, TRUE, cx, cy);
}

}  // namespace

// --- Entry points --------------------------------------------------------------------
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  PQVPDEV351 pdev = OfSurface(psoTrg);
  if (pdev == nullptr) return FALSE;
  return QVDeviceBlt(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL QVDeviceBlt(PQVPDEV351 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  // A dead channel takes no more output, so the call reports success without drawing.
  if (pdev->chnl.jobId < 0) return TRUE;
  if (prclTrg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pdev->psoCurrent = psoTrg;
  // The comparisons below and in QVBitBlt are against 16-bit codes, so higher bits must go first.
  rop4 &= 0xFFFF;
  if (pdev->job.rasterMode)
    return QVBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  // 0xAA in both bytes leaves the target unchanged, with or without a mask.
  if (rop4 == 0xAAAA) return TRUE;
  const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
  // Masked calls may invert the mask in place; the caller gets its bits
  // back whatever road the call takes.
  if (QVRopLogic(&pdev->ps) && fg == bg && !QVIsLogicRop3(static_cast<INT>(fg))) return FALSE;
  QVMASKSAVE keep;
  // Nothing has been drawn or inverted yet, so a failure can return without restoring the mask.
  if (!QVMaskTake(&keep, &QVDevice(pdev)->htb, psoMask)) return FALSE;
  BOOL ok;
  if (QVRopLogic(&pdev->ps)) {
    ok = NewBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  } else if (psoMask && QVRopIn(fg, {0x00, 0x33, 0x88, 0xBB, 0xC0, 0xCC, 0xEE, 0xF0, 0xFB, 0xFF}) &&
             QVRopIn(bg, {0x33, 0x88, 0xBB, 0xC0, 0xCC, 0xEE, 0xF0, 0xFB, 0xFF})) {
    // Two passes, one for each half of the code. For 0xCCF0 the first pass is 0xCCAA, the
    // background where the mask is 0, and the second is 0xF0AA with the mask inverted, which puts
    // the foreground where the mask was 1.
    QVBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, (bg << 8) | 0xAA);
    // The first pass may already have inverted the mask, as 0xCCAA does in SourceRoad. Without
    // this restore the complement would bring back the original mask, and the foreground would
    // land on the background's area.
    QVMaskRestore(&keep);
    QVMaskComplement(psoMask);
    ok = QVBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, (fg << 8) | 0xAA);
  } else {
    ok = QVBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  QVMaskRelease(&keep);
  return ok;
}

BOOL QVBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
              POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  PQVPDEV351 pdev = OfSurface(psoTrg);
  if (pdev == nullptr) return FALSE;
  if (pdev->job.rasterMode) {
    // Source copies use the engine's halftoning stretch even at equal size, to pass the page-fixed
    // screen origin; other codes go to EngBitBlt unchanged.
    if (rop4 == 0xCCAA || rop4 == 0xCCCC) {
      RECTL src = QVBltSourceRect(pptlSrc, prclTrg);
      POINTL org = BandScreenOrigin(pdev, nullptr);
      return EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, pdev->pHT ? &pdev->pHT->ca : nullptr, &org, prclTrg,
                           &src, pptlMask, HALFTONE);
    }
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  // Set before any road is chosen, because SourceRoad, MaskStep and DrvCopyBits read it from here.
  pdev->ps.currentRop4 = rop4;
  // The roads below use the halftone data without testing it again; raster mode above can do
  // without it.
  if (pdev->pHT == nullptr) return FALSE;
  // Each code stands beside its masked form, such as 0x3333 and 0x33AA. This list sends the source
  // inverted, the next one as it is.
  if (QVRopIn(rop4, {0x1111, 0x11AA, 0x3333, 0x33AA, 0x7777, 0x77AA, 0x9999, 0x99AA, 0xEEEE, 0xEEAA}))
    return SourceRoad(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, rop4, TRUE);
  if (QVRopIn(rop4, {0x4444, 0x44AA, 0x6666, 0x66AA, 0x8888, 0x88AA, 0xBBBB, 0xBBAA, 0xCCCC, 0xCCAA, 0xDDDD, 0xDDAA}))
    return SourceRoad(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, rop4, FALSE);
  if (QVRopIn(rop4, {0x0000, 0x00AA, 0xFFFF, 0xFFAA})) return SolidRoad(pdev, pco, prclTrg, rop4);
  if (rop4 == 0x5A5A || rop4 == 0x5AAA) return TRUE;
  if (QVRopIn(rop4, {0xAAAA, 0xAAF0, 0xF0F0, 0xF0AA, 0xFAFA}))
    return BrushRoad(pdev, psoMask, pco, prclTrg, pptlMask, pbo, pptlBrush, rop4);
  if (rop4 == 0xC0C0 || rop4 == 0xC0AA) {
    if (rop4 == 0xC0AA) MaskStep(pdev, psoMask, pco, prclTrg);
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  // 0xFB combines pattern, inverted source and target with OR; 0xF3 is the same without the
  // target. Only the engine gets the replacement: currentRop4 keeps 0xFBFB, which DrvCopyBits
  // looks for when choosing the gray-scale road.
  if (rop4 == 0xFBFB || rop4 == 0xFBAA) {
    if (rop4 == 0xFBAA) MaskStep(pdev, psoMask, pco, prclTrg);
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                     rop4 == 0xFBFB ? 0xF3F3 : 0xF3AA);
  }
  return EngineRoad(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  if (psoSrc == nullptr || prclDest == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The engine reads the device surface back: it holds no bits, so the
  // engine starts from white, or from 0 after a masked NOTSRCCOPY or
  // SRCPAINT background.
  if (!QVIsBitmapSurface(psoSrc)) return EngEraseSurface(psoDest, prclDest, bZeroSurf ? 0 : 0xFFFFFFFF);
  PQVPDEV351 pdev = psoDest && psoDest->iType == STYPE_DEVICE ? OfSurface(psoDest) : nullptr;
  if (pdev == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Zero is also what a 0x0000 fill leaves behind, so a copy that follows is treated as a plain
  // source copy.
  if (pdev->ps.currentRop4 == 0) pdev->ps.currentRop4 = 0xCCCC;
  const ULONG rop = pdev->ps.currentRop4;
  if (QVDirectPlacement(psoDest, psoSrc, prclDest, pptlSrc) && QVIsHTCompatibleSurfObj(QVDevice(pdev), psoSrc, pxlo)) {
    if (QVRopLogic(&pdev->ps) && (rop & 0xFF) == ((rop >> 8) & 0xFF))
      return QVIsLogicRop3(static_cast<INT>(rop & 0xFF))
                 ? NewOutputHTCompatibleBits(QVDevice(pdev), psoSrc, pco, prclDest->left, prclDest->top, FALSE)
                 : FALSE;
    return QVOutputHTCompatibleBits(QVDevice(pdev), psoSrc, pco, prclDest->left, prclDest->top, FALSE);
  }
  // A 24-bpp source can take the gray-scale road without a colour translation; other formats need
  // one.
  if ((pxlo || psoSrc->iBitmapFormat == BMF_24BPP) && pdev->job.fineshadeOn &&
      (QVRopLogic(&pdev->ps) || QVRopIn(rop, {0xCCCC, 0xC0C0, 0x3333, 0xFBFB}))) {
    return QVGrayOut(QVDevice(pdev), psoSrc, nullptr, pco, pxlo, nullptr, nullptr, prclDest, FALSE);
  }
  RECTL src = QVBltSourceRect(pptlSrc, prclDest);
  // The trimming works on a copy, so the caller's rectangle stays untouched.
  RECTL dst = *prclDest;
  // Both rectangles shrink by the same amount, so the trimming adds no scaling. If src.right is
  // 120 and the bitmap is 90 wide, both right edges move left by 30.
  if (src.right > psoSrc->sizlBitmap.cx) {
    dst.right -= src.right - psoSrc->sizlBitmap.cx;
    src.right = psoSrc->sizlBitmap.cx;
  }
  if (src.bottom > psoSrc->sizlBitmap.cy) {
    dst.bottom -= src.bottom - psoSrc->sizlBitmap.cy;
    src.bottom = psoSrc->sizlBitmap.cy;
  }
  return QVHalftoneBlt(QVDevice(pdev), psoDest, psoSrc, nullptr, pco, pxlo, nullptr, nullptr, &dst, &src, nullptr, FALSE);
}

BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG) {
  PQVPDEV351 pdev = OfSurface(psoDest);
  if (pdev == nullptr) return FALSE;
  if (prclDest == nullptr || prclSrc == nullptr || psoSrc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QVDEV* dev = QVDevice(pdev);
  // A stretch brings no ROP code, so in logic mode a code left by an earlier call is replaced by a
  // plain copy.
  if (!pdev->job.rasterMode && QVRopLogic(&pdev->ps)) pdev->ps.currentRop4 = 0xCCCC;
  // The set tells QVStretchBlt what this driver can do: whether gray-scale output is on, whether
  // the model takes scaled gray images, and which function sends them.
  QVSTRETCHSET set{};
  set.grayRoad = pdev->job.fineshadeOn != 0;
  set.scaledGray = (pdev->caps.caps1 & QV_CAP_SCALED_GRAY) != 0;
  set.grayOut = GrayOut351;
  return QVStretchBlt(dev, &set, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask);
}

ULONG DrvDitherColor(DHPDEV, ULONG iMode, ULONG rgb, ULONG* pul) { return QVDitherColor(iMode, rgb, pul); }
