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
#include "nt351/render/core/raster.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

namespace {

// One masked ROP4 of the logic mode: whether the mask is stretched to the
// target, the mask images sent (logic ROP3, inverted), the current ROP4
// the engine's source output is drawn under, whether the engine reads the
// page back black, and the engine's ROP4.
struct MaskedRop {
  ULONG rop4;
  bool stretch;
  BYTE logic1;
  bool inverted1;
  BYTE logic2;  // 0: none
  ULONG current;  // 0: no engine call
  bool black;
  ULONG engine;
  bool stretchedToEngine;
};

// The engine's picture covers the whole target. Under SRCAND it leaves the
// page alone under white, under SRCPAINT and SRCINVERT only under black:
// where the mask keeps the page the engine must find it so, or the page
// would be erased (SRCPAINT) or turned over (SRCINVERT) there. DPna and
// NOTSRCERASE keep the page under their black, so they go out under
// SRCAND: the first over the page as it is, the second over the page
// turned over where the mask is clear.
const MaskedRop kMasked[] = {
    {0x00AA, true, 0x88, true, 0, 0, false, 0, false},
    {0xFFAA, true, 0x88, true, 0xEE, 0, false, 0, false},
    {0x55AA, true, 0x66, false, 0, 0, false, 0, false},
    {0x0AAA, true, 0, false, 0, 0x8888, false, 0x0FAA, true},
    {0x0FAA, true, 0x88, true, 0, 0xEEEE, true, 0x0FAA, true},
    {0x11AA, true, 0x66, false, 0, 0x8888, false, 0x33AA, false},
    {0x33AA, true, 0x88, true, 0, 0xEEEE, true, 0x33AA, false},
    {0x44AA, true, 0x66, false, 0, 0x8888, false, 0xCCAA, false},
    {0xCCAA, true, 0x88, true, 0, 0xEEEE, true, 0xCCAA, false},
    {0xC0AA, true, 0xEE, false, 0, 0x8888, false, 0xC0AA, true},
    {0xF0AA, true, 0xEE, false, 0, 0x8888, false, 0xF0AA, true},
    {0x5AAA, true, 0, false, 0, 0x6666, true, 0xF0AA, true},
    {0xFBAA, true, 0, false, 0, 0xEEEE, true, 0xF3AA, true},
    {0x88AA, false, 0, false, 0, 0x8888, false, 0x88AA, false},
    {0x66AA, false, 0, false, 0, 0x6666, true, 0x66AA, false},
    {0xBBAA, false, 0, false, 0, 0xEEEE, true, 0x33AA, false},
    {0xEEAA, false, 0, false, 0, 0xEEEE, true, 0xCCAA, false},
};

// The mask goes out as images, so its logic is the one images are drawn
// under: that of the sources' draw object.
void SendMask(PQVPDEV351 pdev, SURFOBJ* mask, CLIPOBJ* pco, const RECTL* prclTrg, BYTE logic, bool inverted) {
  QVSetLogicMode(QVDevice(pdev), logic, 2, 1);
  DownLoadMask(QVDevice(pdev), mask, pco, prclTrg->left, prclTrg->top, inverted);
}

BOOL Masked(const MaskedRop& m, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
            RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, PQVPDEV351 pdev) {
  HBITMAP bm = nullptr;
  SURFOBJ* stretched = nullptr;
  if (m.stretch) {
    stretched = StretchMask(QVDevice(pdev), psoMask, &bm, prclTrg);
    if (stretched == nullptr) return FALSE;
  }
  if (m.logic1) SendMask(pdev, stretched, pco, prclTrg, m.logic1, m.inverted1);
  if (m.logic2) SendMask(pdev, stretched, pco, prclTrg, m.logic2, false);
  BOOL ok = TRUE;
  if (m.current) {
    pdev->ps.currentRop4 = m.current;
    if (m.black) bZeroSurf = TRUE;
    POINTL zero{0, 0};
    ok = m.stretchedToEngine
             ? EngBitBlt(psoTrg, psoSrc, stretched, pco, pxlo, prclTrg, pptlSrc, &zero, pbo, pptlBrush, m.engine)
             : EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, m.engine);
    if (m.black) bZeroSurf = FALSE;
  }
  if (bm) {
    EngUnlockSurface(stretched);
    EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  }
  return ok;
}

}  // namespace

BOOL NewBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  PQVPDEV351 pdev = QVCheckPDev(psoTrg ? psoTrg->dhpdev : nullptr);
  if (pdev == nullptr) return FALSE;
  pdev->ps.currentRop4 = rop4;
  if (pdev->pHT == nullptr) return FALSE;
  if (psoMask) {
    for (const MaskedRop& m : kMasked)
      if (m.rop4 == rop4) return Masked(m, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                                        pptlBrush, pdev);
  }
  const INT inverse = QVRopIn(rop4, {0x0F0F, 0x0A0A, 0xAFAF, 0xEFEF}) ? 1 : 0;
  const bool withPattern = QVRopIn(rop4, {0xA8A8, 0xABAB, 0xB8B8, 0xC0C0, 0xE2E2, 0xECEC, 0xEFEF, 0xFBFB, 0xFCFC});
  if (withPattern) {
    const QVPATFILLOPT opt{inverse, 0, 1, QV_ROPKIND_BLT, nullptr, nullptr};
    QVPatFill(QVDevice(pdev), 1, pbo, pptlBrush, rop4, prclTrg, pco, &opt);
  }
  if (withPattern || QVRopIn(rop4, {0x1111, 0x2222, 0x3333, 0x4444, 0x6666, 0x8888, 0xBBBB, 0xCCCC, 0xEEEE})) {
    if (QVDirectPlacement(psoTrg, psoSrc, prclTrg, pptlSrc) && QVIsHTCompatibleSurfObj(QVDevice(pdev), psoSrc, pxlo))
      return NewOutputHTCompatibleBits(QVDevice(pdev), psoSrc, pco, prclTrg->left, prclTrg->top, FALSE);
    const LONG x = pptlSrc ? pptlSrc->x : 0, y = pptlSrc ? pptlSrc->y : 0;
    RECTL src{x, y, x + (prclTrg->right - prclTrg->left), y + (prclTrg->bottom - prclTrg->top)};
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
      if (r == QV_PAT_FAIL) return FALSE;
      if (r == QV_PAT_DONE) return TRUE;
    }
    QVPrintChnl(&pdev->chnl, GS "%ddmG", 1);
    if (pdev->ps.brushBackground != 1) QVSetLogicMode(QVDevice(pdev), static_cast<INT>(rop4 & 0xFF), 0, 1);
    pdev->ps.brushBackground = 0;
    const INT clip = QVbDoClipObj(QVDevice(pdev), pco, nullptr, 0);
    if (clip == QV_CLIP_ENUM) QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, nullptr);
    QVBltFill(QVDevice(pdev), pco, clip, prclTrg);
    if (clip == QV_CLIP_PATH) QVPrintChnl(&pdev->chnl, GS_C_1cmE);
    return TRUE;
  }
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}
