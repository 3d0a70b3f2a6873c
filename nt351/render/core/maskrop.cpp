// The masked ROP4s of the ROP logic mode, one table for both drivers.
#include "nt351/render/core/maskrop.h"

#include "nt351/render/core/bitmaps.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

namespace {

// One masked ROP4: whether the mask is stretched to the target, the mask
// images sent (logic ROP3, complemented), the ROP4 the engine's source
// output is drawn under, whether the engine reads the page back black, and
// the engine's ROP4 with the mask it gets.
struct MaskedRop {
  WORD rop4;
  bool stretch;
  BYTE image1;  // 0: none
  bool complement1;
  BYTE image2;  // a second image of the mask as it is, 0: none
  WORD record;  // 0: no engine blit
  bool black;
  WORD engineRop;
  bool stretchedToEngine;  // the engine gets the stretched mask, else the caller's
};

// The engine's picture covers the whole target. Under SRCAND it leaves the
// page alone under white, under SRCPAINT and SRCINVERT only under black:
// where the mask keeps the page the engine must find it so, or the page
// would be erased (SRCPAINT) or turned over (SRCINVERT) there. DPna and
// NOTSRCERASE keep the page under their black, so they go out under
// SRCAND over a page the mask images have not whitened: the first over the
// page as it is, the second over the page turned over where the mask is
// clear.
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

}  // namespace

BOOL QVMaskedLogicBlt(QVDEV* dev, QV_MASKLOGIC logic, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                      CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                      BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4, BOOL* result) {
  if (psoMask == nullptr) return FALSE;
  const MaskedRop* m = nullptr;
  for (const MaskedRop& row : kMasked)
    if (row.rop4 == rop4) m = &row;
  if (m == nullptr) return FALSE;
  HBITMAP bm = nullptr;
  SURFOBJ* stretched = nullptr;
  if (m->stretch) {
    stretched = StretchMask(dev, psoMask, &bm, prclTrg);
    if (stretched == nullptr) {
      *result = FALSE;
      return TRUE;
    }
  }
  // The mask goes out as images, so its logic is the one images are drawn
  // under.
  BOOL ok = TRUE;
  auto image = [&](BYTE rop3, bool complement) {
    logic(dev, rop3);
    if (!DownLoadMask(dev, stretched, pco, prclTrg->left, prclTrg->top, complement)) ok = FALSE;
  };
  if (m->image1) image(m->image1, m->complement1);
  if (ok && m->image2) image(m->image2, false);
  if (ok && m->record) {
    *(dev->htb.rop4 ? dev->htb.rop4 : &dev->ps->currentRop4) = m->record;
    if (m->black) bZeroSurf = TRUE;
    POINTL zero{0, 0};
    ok = m->stretchedToEngine
             ? EngBitBlt(psoTrg, psoSrc, stretched, pco, pxlo, prclTrg, pptlSrc, &zero, pbo, pptlBrush, m->engineRop)
             : EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                         m->engineRop);
    if (m->black) bZeroSurf = FALSE;
  }
  if (bm) {
    EngUnlockSurface(stretched);
    EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  }
  *result = ok;
  return TRUE;
}
