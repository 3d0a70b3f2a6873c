// Bitmap helpers of the bit-block output: the direct-placement test, the
// gray copy of a source and the rectangle commands of a fill.
#include <cstring>

#include "nt351/render/core/bitmaps.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

namespace {

bool IsBitmap(const SURFOBJ* pso) { return pso && pso->iType == STYPE_BITMAP && pso->pvScan0; }

}  // namespace

BOOL QVDirectPlacement(SURFOBJ* psoTrg, SURFOBJ* psoSrc, const RECTL* prclTrg, const POINTL* pptlSrc) {
  if (!IsBitmap(psoSrc) || psoTrg == nullptr || prclTrg == nullptr) return FALSE;
  if (pptlSrc && (pptlSrc->x != 0 || pptlSrc->y != 0)) return FALSE;
  if (prclTrg->left < 0 || prclTrg->top < 0 || prclTrg->right > psoTrg->sizlBitmap.cx ||
      prclTrg->bottom > psoTrg->sizlBitmap.cy)
    return FALSE;
  return prclTrg->right - prclTrg->left == psoSrc->sizlBitmap.cx &&
         prclTrg->bottom - prclTrg->top == psoSrc->sizlBitmap.cy;
}

SURFOBJ* QVGrayBitmap(SURFOBJ* psoSrc, SURFOBJ* psoMask, XLATEOBJ* pxlo, const RECTL* prclSrc, POINTL* pptlMask,
                      LONG cx, LONG cy, BOOL flipX, BOOL flipY, ULONG iMode, HBITMAP* phbm) {
  *phbm = nullptr;
  if (!IsBitmap(psoSrc) || cx <= 0 || cy <= 0) return nullptr;
  HBITMAP bm = EngCreateBitmap(SIZEL{cx, cy}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
  if (so == nullptr) {
    if (bm) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    return nullptr;
  }
  EngEraseSurface(so, nullptr, 0xFF);
  // The conversion runs on a copy in the place of the caller's table or
  // bits, which are put back after the stretch.
  ULONG* savedTable = nullptr;
  HGLOBAL tableCopy = nullptr;
  PVOID savedBits = nullptr, savedScan0 = nullptr;
  BYTE* bitsCopy = nullptr;
  bool ok = true;
  const ULONG fmt = psoSrc->iBitmapFormat;
  if (fmt == BMF_1BPP || fmt == BMF_4BPP || fmt == BMF_8BPP) {
    if (pxlo && pxlo->pulXlate && pxlo->cEntries) {
      tableCopy = GlobalAlloc(GMEM_FIXED, pxlo->cEntries * sizeof(ULONG));
      ok = tableCopy != nullptr;
      if (ok) {
        std::memcpy(tableCopy, pxlo->pulXlate, pxlo->cEntries * sizeof(ULONG));
        savedTable = pxlo->pulXlate;
        pxlo->pulXlate = static_cast<ULONG*>(tableCopy);
      }
    }
  } else {
    BYTE* scan0 = nullptr;
    bitsCopy = QVCopyBits(psoSrc, &scan0);
    ok = bitsCopy != nullptr;
    if (ok) {
      savedBits = psoSrc->pvBits;
      savedScan0 = psoSrc->pvScan0;
      psoSrc->pvBits = bitsCopy;
      psoSrc->pvScan0 = scan0;
    }
  }
  if (ok) {
    QVTransColor(psoSrc, pxlo);
    RECTL whole{0, 0, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy};
    RECTL src = prclSrc ? *prclSrc : whole;
    RECTL dst{flipX ? cx : 0, flipY ? cy : 0, flipX ? 0 : cx, flipY ? 0 : cy};
    POINTL zero{0, 0};
    ok = EngStretchBlt(so, psoSrc, psoMask, nullptr, pxlo, nullptr, &zero, &dst, &src, pptlMask, iMode) != FALSE;
  }
  if (savedTable) pxlo->pulXlate = savedTable;
  if (tableCopy) GlobalFree(tableCopy);
  if (bitsCopy) {
    psoSrc->pvBits = savedBits;
    psoSrc->pvScan0 = savedScan0;
    GlobalFree(bitsCopy);
  }
  if (!ok) {
    EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    return nullptr;
  }
  *phbm = bm;
  return so;
}

void QVBltFill(QVDEV* dev, CLIPOBJ* pco, INT clip, const RECTL* prclTrg) {
  if (clip == QV_CLIP_ENUM) {
    QVFillClipRects(dev, pco, clip, prclTrg);
    return;
  }
  const RECTL& r = *prclTrg;
  const bool onePixel = r.right - 1 == r.left && r.bottom - 1 == r.top;
  QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
              static_cast<INT>(onePixel ? r.right : r.right - 1), static_cast<INT>(onePixel ? r.bottom : r.bottom - 1),
              0);
}

BOOL QVGrayOut(QVDEV* dev, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL* prclSrc,
               POINTL* pptlMask, const RECTL* prclTrg, BOOL invert) {
  HBITMAP bm = nullptr;
  SURFOBJ* gray = QVGrayBitmap(psoSrc, psoMask, pxlo, prclSrc, pptlMask, prclTrg->right - prclTrg->left,
                               prclTrg->bottom - prclTrg->top, FALSE, FALSE, BLACKONWHITE, &bm);
  if (gray == nullptr) return FALSE;
  const LONG r = QVEffRes(dev->page);
  const BOOL ok = QVOutputGrayscaleBits(dev, gray, pco, prclTrg->left, prclTrg->top, invert, r, r, 11, 1, FALSE, 0, 0);
  EngUnlockSurface(gray);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return ok;
}
