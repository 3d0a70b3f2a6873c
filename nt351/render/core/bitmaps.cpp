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

// Output resolution, gray-bitmap extent, conversion kind and option and
// fineness rank of one axis of a Fineshade stretch.
struct Axis {
  LONG res, extent;
  // The axis with the lower rank supplies kind and option for both axes of a stretch, so rank only
  // matters in comparison with the other axis.
  INT kind, option, rank;
};

// Picks the settings of one axis from its enlargement, with d the output length and s the source
// length. s must not be zero; QVStretchBlt returns before the call when it is. For example, d =
// 1200 and s = 400 at R = 600 without cap80 give r = 30, hence 300 res, an extent of 600 and rank
// 1.
Axis AxisOf(LONG d, LONG s, LONG R, bool cap80, bool vertical) {
  // The ratio is kept in tenths and truncated, so 199 over 100 gives 19 and still falls below a
  // limit of 20.
  const WORD r = static_cast<WORD>((10 * d) / s);
  if (cap80) {
    if (R == 600) return r <= 10 ? Axis{600, d, 10, 1, 0} : Axis{600, s, 11, 1, 1};
    if (r < 10) return Axis{300, d, 10, 1, 0};
    if (r <= 20) return Axis{300, s, 10, 1, 0};
    return Axis{300, s, 11, 1, 1};
  }
  if (R == 600) {
    // The extent shrinks by the same factor as the resolution and is rounded up, so an odd length
    // keeps its last partial cell: d = 5 gives 3 at half resolution.
    if (r < 20) return Axis{300, (d + 1) / 2, 11, 2, 2};
    if (r < 40) return Axis{300, (d + 1) / 2, 11, 1, 1};
    if (r < 60) return Axis{150, (d + 3) / 4, 11, 1, 1};
    if (r < 80) return Axis{100, (d + 5) / 6, 11, 1, 1};
    if (r < 100) return Axis{75, (d + 7) / 8, 10, 1, 0};
    return Axis{60, (d + 9) / 10, 10, 1, 0};
  }
  // A ratio of exactly 10 gets rank 2 vertically but falls to the next line, with rank 1,
  // horizontally.
  if (vertical ? r <= 10 : r < 10) return Axis{150, (d + 1) / 2, 11, 2, 2};
  if (r < 30) return Axis{150, (d + 1) / 2, 11, 1, 1};
  if (r < 40) return Axis{100, (d + 2) / 3, 11, 1, 1};
  if (r < 50) return Axis{75, (d + 3) / 4, 10, 1, 0};
  return Axis{60, (d + 4) / 5, 10, 1, 0};
}

}  // namespace

namespace {

// Returns the lowest address of the bitmap so that its bits can be handled as one block. With a
// negative lDelta the first scanline lies highest in memory: lDelta = -4 and cy = 3 give pvScan0 -
// 8 and a size of 12.
BYTE* LowestBits(SURFOBJ* m, size_t* size) {
  const LONG stride = m->lDelta < 0 ? -m->lDelta : m->lDelta;
  *size = static_cast<size_t>(stride) * static_cast<size_t>(m->sizlBitmap.cy);
  BYTE* low = static_cast<BYTE*>(m->pvScan0);
  if (m->lDelta < 0) low += static_cast<ptrdiff_t>(m->lDelta) * (m->sizlBitmap.cy - 1);
  return low;
}

}  // namespace

// FALSE means only that the copy could not be allocated. A surface that is not a bitmap gives TRUE
// with a null copy, which makes the later restore and release do nothing.
BOOL QVMaskTake(QVMASKSAVE* keep, const QVHTBLT* htb, SURFOBJ* psoMask) {
  *keep = QVMASKSAVE{htb, nullptr, nullptr, 0};
  if (!QVIsBitmapSurface(psoMask)) return TRUE;
  keep->low = LowestBits(psoMask, &keep->size);
  keep->copy = static_cast<BYTE*>(QVUserAlloc(htb, keep->size));
  if (keep->copy == nullptr) return FALSE;
  std::memcpy(keep->copy, keep->low, keep->size);
  return TRUE;
}

// Keeps the copy, so the mask can be put back more than once between take and release.
void QVMaskRestore(const QVMASKSAVE* keep) {
  if (keep->copy) std::memcpy(keep->low, keep->copy, keep->size);
}

// Writes the saved bits back before freeing them, so the mask's memory must still be valid here.
// Clearing the pointer makes a second call harmless.
void QVMaskRelease(QVMASKSAVE* keep) {
  if (keep->copy == nullptr) return;
  QVMaskRestore(keep);
  QVUserFree(keep->htb, keep->copy);
  keep->copy = nullptr;
}

// Inverts whole scanlines, padding included; a second call brings back the original bits.
void QVMaskComplement(SURFOBJ* psoMask) {
  if (!QVIsBitmapSurface(psoMask)) return;
  size_t size = 0;
  BYTE* low = LowestBits(psoMask, &size);
  for (size_t i = 0; i < size; ++i) low[i] = static_cast<BYTE>(~low[i]);
}

// True only for an unscaled copy of the entire source that lies wholly inside the target. A null
// pptlSrc counts as the origin, and a mirrored rectangle fails because its negative extent cannot
// equal the bitmap's.
BOOL QVDirectPlacement(SURFOBJ* psoTrg, SURFOBJ* psoSrc, const RECTL* prclTrg, const POINTL* pptlSrc) {
  if (!QVIsBitmapSurface(psoSrc) || psoTrg == nullptr || prclTrg == nullptr) return FALSE;
  if (pptlSrc && (pptlSrc->x != 0 || pptlSrc->y != 0)) return FALSE;
  if (prclTrg->left < 0 || prclTrg->top < 0 || prclTrg->right > psoTrg->sizlBitmap.cx ||
      prclTrg->bottom > psoTrg->sizlBitmap.cy)
    return FALSE;
  return prclTrg->right - prclTrg->left == psoSrc->sizlBitmap.cx &&
         prclTrg->bottom - prclTrg->top == psoSrc->sizlBitmap.cy;
}

// On success the caller owns both the locked surface and the handle in phbm, and must unlock the
// one before deleting the other. On failure both are null and nothing is left to free.
SURFOBJ* QVGrayBitmap(QVDEV* dev, QVSRCSAVE* save, SURFOBJ* psoSrc, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                      const RECTL* prclSrc, POINTL* pptlMask, LONG cx, LONG cy, BOOL flipX, BOOL flipY, ULONG iMode,
                      HBITMAP* phbm) {
  *phbm = nullptr;
  if (!QVIsBitmapSurface(psoSrc) || cx <= 0 || cy <= 0) return nullptr;
  HBITMAP bm = EngCreateBitmap(SIZEL{cx, cy}, 0, BMF_8BPP, BMF_TOPDOWN | dev->htb.bitmapFlags, nullptr);
  SURFOBJ* so = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
  if (so == nullptr) {
    if (bm) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    return nullptr;
  }
  // Pixels that the mask keeps the stretch from writing stay at 0xFF.
  EngEraseSurface(so, nullptr, 0xFF);
  // The conversion runs on copies in the place of the caller's table or
  // bits, which are put back after the stretch whatever it gave.
  QVSRCSAVE own{};
  if (save == nullptr) save = &own;
  QVTransColor(&dev->htb, save, psoSrc, pxlo);
  const ULONG fmt = psoSrc->iBitmapFormat;
  const bool paletted = fmt == BMF_1BPP || fmt == BMF_4BPP || fmt == BMF_8BPP;
  // A paletted source without a translation table needs no conversion and is stretched as it is.
  // In the other cases a missing copy in save counts as failure, and the stretch is skipped.
  const bool wanted = paletted ? (pxlo && pxlo->pulXlate && pxlo->cEntries) : true;
  bool ok = !wanted || save->xlate || save->bits;
  if (ok) {
    RECTL whole{0, 0, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy};
    RECTL src = prclSrc ? *prclSrc : whole;
    // Mirroring is done by swapping the destination edges: cx = 100 with flipX gives left 100 and
    // right 0.
    RECTL dst{flipX ? cx : 0, flipY ? cy : 0, flipX ? 0 : cx, flipY ? 0 : cy};
    POINTL zero{0, 0};
    ok = EngStretchBlt(so, psoSrc, psoMask, nullptr, pxlo, nullptr, &zero, &dst, &src, pptlMask, iMode) != FALSE;
  }
  RestoreSrc(&dev->htb, save, psoSrc, pxlo);
  if (!ok) {
    EngUnlockSurface(so);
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
  // The command takes inclusive right and bottom edges, except for a single pixel, whose edges go
  // out unchanged. So 10,20,30,40 is sent as 10;20;29;39, but 10,20,11,21 as 10;20;11;21.
  const bool onePixel = r.right - 1 == r.left && r.bottom - 1 == r.top;
  QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
              static_cast<INT>(onePixel ? r.right : r.right - 1), static_cast<INT>(onePixel ? r.bottom : r.bottom - 1),
              0);
}

BOOL QVGrayOut(QVDEV* dev, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL* prclSrc,
               POINTL* pptlMask, const RECTL* prclTrg, BOOL invert) {
  HBITMAP bm = nullptr;
  // The gray copy has the target's exact size, so the output below needs no further scaling.
  SURFOBJ* gray = QVGrayBitmap(dev, nullptr, psoSrc, psoMask, pxlo, prclSrc, pptlMask, prclTrg->right - prclTrg->left,
                               prclTrg->bottom - prclTrg->top, FALSE, FALSE, BLACKONWHITE, &bm);
  if (gray == nullptr) return FALSE;
  const LONG r = QVEffRes(dev->page);
  const BOOL ok = QVOutputGrayscaleBits(dev, gray, pco, prclTrg->left, prclTrg->top, invert, r, r, 11, 1, FALSE, 0, 0);
  EngUnlockSurface(gray);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return ok;
}

BOOL QVStretchBlt(QVDEV* dev, const QVSTRETCHSET* set, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                  CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                  RECTL* prclSrc, POINTL* pptlMask) {
  if (dev->job->rasterMode) {
    // The halftone screen stays fixed to the page, so a band gets the same
    // bits as the whole page bitmap.
    const LONG x = pptlHTOrg ? pptlHTOrg->x : 0, y = pptlHTOrg ? pptlHTOrg->y : 0;
    POINTL org{x - dev->page->bandOrgX, y - dev->page->bandOrgY};
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca ? pca : dev->htb.ca, &org, prclDest, prclSrc,
                         pptlMask, HALFTONE);
  }
  // Once this succeeds, each later exit has to call QVPostMask.
  if (psoMask && !QVPreMask(dev, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, pptlMask, 1)) return FALSE;
  if (!set->grayRoad) {
    const BOOL ok =
        QVHalftoneBlt(dev, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, FALSE);
    QVPostMask(dev);
    return ok;
  }
  // Swapped destination edges mean mirroring. The flips go to the gray bitmap, while the output
  // position uses the ordered edges.
  const bool flipX = prclDest->left > prclDest->right, flipY = prclDest->top > prclDest->bottom;
  const LONG x0 = flipX ? prclDest->right : prclDest->left, x1 = flipX ? prclDest->left : prclDest->right;
  const LONG y0 = flipY ? prclDest->bottom : prclDest->top, y1 = flipY ? prclDest->top : prclDest->bottom;
  const LONG sx = prclSrc->right > prclSrc->left ? prclSrc->right - prclSrc->left : prclSrc->left - prclSrc->right;
  const LONG sy = prclSrc->bottom > prclSrc->top ? prclSrc->bottom - prclSrc->top : prclSrc->top - prclSrc->bottom;
  // Nothing to draw from or onto: done, with nothing divided by zero.
  if (x1 - x0 <= 0 || y1 - y0 <= 0 || sx <= 0 || sy <= 0) {
    QVPostMask(dev);
    return TRUE;
  }
  const LONG R = QVEffRes(dev->page);
  const bool cap80 = set->scaledGray != FALSE;
  const Axis h = AxisOf(x1 - x0, sx, R, cap80, false);
  const Axis v = AxisOf(y1 - y0, sy, R, cap80, true);
  const WORD rh = static_cast<WORD>((10 * (x1 - x0)) / sx), rv = static_cast<WORD>((10 * (y1 - y0)) / sy);
  // One kind and option must serve both axes, while resolution and extent stay separate. Equal
  // ratios take the horizontal choice, otherwise the lower rank wins and a tie goes to the
  // vertical. At R = 600 without cap80, rh = 30 (rank 1) and rv = 90 (rank 0) give the vertical
  // kind 10.
  const bool useH = rh == rv || h.rank < v.rank;
  const INT kind = useH ? h.kind : v.kind, option = useH ? h.option : v.option;
  HBITMAP bm = nullptr;
  SURFOBJ* gray = QVGrayBitmap(dev, set->save, psoSrc, psoMask, pxlo, prclSrc, pptlMask, h.extent, v.extent, flipX,
                               flipY, COLORONCOLOR, &bm);
  BOOL ok = FALSE;
  if (gray) {
    ok = set->grayOut(dev, gray, pco, x0, y0, x1 - x0, y1 - y0, h.res, v.res, kind, option);
    EngUnlockSurface(gray);
    EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  }
  QVPostMask(dev);
  return ok;
}

// Ignores its arguments and gives the same answer for any colour.
ULONG QVDitherColor(ULONG, ULONG, ULONG*) { return QV_DITHER_HALFTONE; }
