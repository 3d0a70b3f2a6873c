// The second bit-block path: in the printer's ROP logic mode the printer
// combines source, pattern and page itself under logic commands, and a
// mask goes ahead as 1-bpp images combined with the page.

#include "nt351/render/bitblt.h"
#include "nt351/render/core/bitmaps.h"
#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/maskrop.h"
#include "nt351/render/core/raster.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

namespace {

// The mask images' logic: that of the sources' draw object.
void MaskLogic(QVDEV* dev, INT rop3) { QVSetLogicMode(dev, rop3, 2, 1); }

}  // namespace

// Returns at the first path that takes rop4: masked, pattern and source, fill without a source,
// then the engine. Each table value repeats one byte, so the lists hold only operations whose
// foreground and background halves agree.
BOOL NewBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  PQVPDEV351 pdev = QVCheckPDev(psoTrg ? psoTrg->dhpdev : nullptr);
  if (pdev == nullptr) return FALSE;
  pdev->ps.currentRop4 = rop4;
  if (pdev->pHT == nullptr) return FALSE;
  BOOL masked = FALSE;
  // A true return means the call was dealt with here, and masked then holds the result to hand
  // back, which may be FALSE.
  if (QVMaskedLogicBlt(QVDevice(pdev), MaskLogic, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                       pptlBrush, rop4, &masked))
    return masked;
  // 0xEFEF matters to the pattern-and-source path, the other three to the fill path below.
  const INT inverse = QVRopIn(rop4, {0x0F0F, 0x0A0A, 0xAFAF, 0xEFEF}) ? 1 : 0;
  const bool withPattern = QVRopIn(rop4, {0xA8A8, 0xABAB, 0xB8B8, 0xC0C0, 0xE2E2, 0xECEC, 0xEFEF, 0xFBFB, 0xFCFC});
  // The pattern goes out before the source, and control then falls into the source branch, so
  // 0xB8B8 runs both steps while 0xCCCC runs only the second.
  if (withPattern) {
    const QVPATFILLOPT opt{inverse, 0, 1, QV_ROPKIND_BLT, nullptr, nullptr};
    QVPatFill(QVDevice(pdev), 1, pbo, pptlBrush, rop4, prclTrg, pco, &opt);
  }
  if (withPattern || QVRopIn(rop4, {0x1111, 0x2222, 0x3333, 0x4444, 0x6666, 0x8888, 0xBBBB, 0xCCCC, 0xEEEE})) {
    if (QVDirectPlacement(psoTrg, psoSrc, prclTrg, pptlSrc) && QVIsHTCompatibleSurfObj(QVDevice(pdev), psoSrc, pxlo))
      return NewOutputHTCompatibleBits(QVDevice(pdev), psoSrc, pco, prclTrg->left, prclTrg->top, FALSE);
    const LONG x = pptlSrc ? pptlSrc->x : 0, y = pptlSrc ? pptlSrc->y : 0;
    // The source rectangle takes the target's size, so nothing is scaled: a target from 10 to 110
    // with source x 5 reads 5 to 105.
    RECTL src{x, y, x + (prclTrg->right - prclTrg->left), y + (prclTrg->bottom - prclTrg->top)};
    // Gray output needs fineshadeOn plus either a colour translation or a 24-bpp source;
    // everything else is halftoned.
    if ((pxlo == nullptr && (psoSrc == nullptr || psoSrc->iBitmapFormat != BMF_24BPP)) || !pdev->job.fineshadeOn)
      return QVHalftoneBlt(QVDevice(pdev), psoTrg, psoSrc, psoMask, pco, pxlo, &pdev->pHT->ca, nullptr, prclTrg, &src,
                           pptlMask, FALSE);
    return QVGrayOut(QVDevice(pdev), psoSrc, psoMask, pco, pxlo, &src, pptlMask, prclTrg, FALSE);
  }
  const bool straight = QVRopIn(rop4, {0x0000, 0x5555, 0xFFFF});
  const bool patterned =
      QVRopIn(rop4, {0x0505, 0x0A0A, 0x0F0F, 0x5050, 0x5A5A, 0x5F5F, 0xA0A0, 0xA5A5, 0xAFAF, 0xF0F0, 0xF5F5, 0xFAFA});
  if (straight || patterned) {
    if (patterned) {
      const QVPATFILLOPT opt{inverse, 0, 0, QV_ROPKIND_BLT, nullptr, nullptr};
      const INT r = QVPatFill(QVDevice(pdev), 1, pbo, pptlBrush, rop4, prclTrg, pco, &opt);
      // Any result other than these two leaves the area to the rectangle fill below.
      if (r == QV_PAT_FAIL) return FALSE;
      if (r == QV_PAT_DONE) return TRUE;
    }
    QVPrintChnl(&pdev->chnl, GS "%ddmG", 1);
    // The low byte is the whole ROP3 because both halves match: 0x5A5A gives 0x5A. A
    // brushBackground of 1 skips this once, as the next line clears it.
    if (pdev->ps.brushBackground != 1) QVSetLogicMode(QVDevice(pdev), static_cast<INT>(rop4 & 0xFF), 0, 1);
    pdev->ps.brushBackground = 0;
    const INT clip = QVbDoClipObj(QVDevice(pdev), pco, nullptr, 0);
    if (clip == QV_CLIP_ENUM) QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, nullptr);
    QVBltFill(QVDevice(pdev), pco, clip, prclTrg);
    // Only a path clip is followed by this command, and it must come after the fill that the clip
    // bounds.
    if (clip == QV_CLIP_PATH) QVPrintChnl(&pdev->chnl, GS_C_1cmE);
    return TRUE;
  }
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}
