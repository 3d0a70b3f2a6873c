// Bit-block output of rendr40.
#include "nt40/render/bitblt40.h"

#include <cstring>

#include "nt351/render/core/bitmaps.h"
#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/dstband.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/maskrop.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/raster.h"
#include "nt40/render/brush40.h"
#include "nt40/render/entries40.h"
#include "nt40/render/rop40.h"
#include "nt40/render/vpath40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

// Turns blits, copies and stretches on the device surface into printer commands. DrvBitBlt filters
// the call, has the mask's bits kept, and hands the work to QVNewBitBlt or QVBitBlt, which store
// the operation in pdev->rop.rop4 and then send a 1-bpp image, a gray image or rectangles, or give
// the call to the engine. What the engine halftones or combines comes back through DrvCopyBits,
// which draws under the stored rop4. That field, bZeroSurf and the ht palette and flags therefore
// link calls that never pass them to each other. DrvBitBlt and DrvStretchBlt clear rop4 when they
// finish, so a later plain copy is taken as a source copy.
#define QV40_WHITE 0x00FFFFFFu

namespace {

bool Rop3Printer(const QVPDEV40* pdev) { return (pdev->flags1 & QV40P1_ROP3) != 0; }
bool Fineshade(const QVPDEV40* pdev) { return (pdev->flags1 & QV40P1_FINESHADE) != 0; }

PVOID UserAlloc(SIZE_T cb) { return EngAllocUserMem(cb, QV40_POOL_TAG); }
void UserFree(PVOID p) { EngFreeUserMem(p); }

// A callback for the shared halftone code. The cast holds because QVHtBlt40 stores pdev as ctx in
// the same table that carries this function.
INT Clip40(QVDEV* dev, CLIPOBJ* pco) {
  return QVbDoClipObj(static_cast<PQVPDEV40>(dev->htb.ctx), pco, nullptr);
}

BOOL SendMono40(QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert) {
  return QVOutputHTCompatibleBits(static_cast<PQVPDEV40>(dev->htb.ctx), pso, pco, x, y, invert);
}

QVDEV* Dev(PQVPDEV40 pdev) { return QVDevice40(pdev); }

// The rectangle rule: right and bottom are exclusive and go out one less,
// except that a rectangle of exactly one pixel goes out unchanged.
void PaintRect(QVCHNL* c, const RECTL& r, bool onePixelRule) {
  // Example: left 10, top 20, right 110, bottom 60 goes out as 10;20;109;59. The single pixel at
  // (5, 7) goes out as 5;7;6;8 under the rule, and as 5;7;5;7 without it.
  const bool one = onePixelRule && r.right - r.left == 1 && r.bottom - r.top == 1;
  QVPrintChnl(c, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
              static_cast<INT>(one ? r.right : r.right - 1), static_cast<INT>(one ? r.bottom : r.bottom - 1), 0);
}

// The rectangles of a fill after its clip was applied: every clip
// rectangle (the printer's clip back to the page first) or the target.
void FillRects(PQVPDEV40 pdev, CLIPOBJ* pco, INT clip, const RECTL* prclTrg, bool clipRectsRule) {
  // The clip must have been set by QVbDoClipObj just before, and its result passed in. An
  // enumerated clip is painted rectangle by rectangle; with the other results the target goes out
  // as one rectangle under the clip already in force.
  QVCHNL* c = &pdev->chnl;
  if (clip == QV_CLIP_ENUM) {
    QVDoClipRect(Dev(pdev)->page, &pdev->ps, c, nullptr);
    QVForEachClipRect(c, pco, [&](const RECTL& r) {
      PaintRect(c, r, clipRectsRule);
      return true;
    });
  } else {
    // The target rectangle takes the one-pixel rule whatever clipRectsRule says; that flag governs
    // the clip's rectangles alone.
    PaintRect(c, *prclTrg, true);
  }
  // Must follow the last rectangle: this ends a path clip, and the rectangles have to be drawn
  // while it is still in force.
  if (clip == QV_CLIP_PATH) QVPrintChnl(c, GS_C_1cmE);
}

// The colour and background mode of a 1-bpp or gray image on a printer
// without raster operations, by the current ROP4.
ULONG ImageColour(PQVPDEV40 pdev, ULONG colour) {
  // An operation in neither list keeps the colour passed in. So 0xCCAA gives black even when the
  // caller proposes white, while 0x6666 leaves the proposal alone.
  const ULONG rop = pdev->rop.rop4 & 0xFFFF;
  if (QVRopIn(rop, {0x3333, 0x33AA, 0x8888, 0x88AA, 0xC0C0, 0xC0AA, 0xCCCC, 0xCCAA, 0xFBFB, 0xFBAA}))
    colour = 0;
  else if (QVRopIn(rop, {0xBBBB, 0xBBAA, 0xEEEE, 0xEEAA}))
    colour = QV40_WHITE;
  // A side effect to keep in mind when moving calls: ImagePath raises bZeroSurf for the background
  // codes 0x33 and 0xEE so that the engine reads black, and the flag is dropped here, once the
  // combined image reaches its output.
  if (rop == 0x33AA || rop == 0xEEAA) bZeroSurf = FALSE;
  return colour;
}

INT ImageBkMode(PQVPDEV40 pdev) {
  // The masked and unmasked forms of one operation can differ: 0xCCAA gives 1, but 0xCCCC is in
  // neither list and gives 2. Keep the lists in step with those of ImageColour, since the senders
  // use both results for the same image.
  const ULONG rop = pdev->rop.rop4 & 0xFFFF;
  if (QVRopIn(rop, {0x33AA, 0x88AA, 0x8888, 0xC0AA, 0xCCAA, 0xFBAA})) return 1;
  if (QVRopIn(rop, {0xBBAA, 0xBBBB, 0xEEAA, 0xEEEE})) return 100;
  return 2;
}

void SelectColour(PQVPDEV40 pdev, INT space, INT object, ULONG colour) {
  // Red is the low byte, as in a COLORREF: 0x00030201 becomes {1, 2, 3}.
  const BYTE rgb[3] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16)};
  QVSelectPenOrBrush(&pdev->geom, &pdev->ps, &pdev->chnl, &pdev->ovl, TRUE, space, object, FALSE, rgb, 0);
}

// Rows of one image block: 64 KB of rows, low two bits cleared, and never
// less than one row however wide a row is.
LONG BlockRows(LONG rowBytes) {
  // Examples: 600 bytes a row gives 109, rounded down to 108 rows; 20000 bytes gives 3, rounded to
  // 0 and then raised to 1. One byte a row gives 65536, which the cap brings to 65532, a multiple
  // of four that still fits the WORD the band coder takes.
  LONG rows = (65536 / (rowBytes > 0 ? rowBytes : 1)) & ~3L;
  if (rows <= 0) rows = 1;
  if (rows > 0xFFFC) rows = 0xFFFC;
  return rows;
}

// --- Gray path -------------------------------------------------------------------------
// The source stretched into an 8-bpp gray bitmap of the target's size and
// sent as a gray-scale image.
BOOL GrayPath(PQVPDEV40 pdev, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
              POINTL* pptlSrc, POINTL* pptlMask, BOOL invert, INT mode) {
  const LONG w = prclTrg->right - prclTrg->left, h = prclTrg->bottom - prclTrg->top;
  // An empty target counts as drawn.
  if (w <= 0 || h <= 0) return TRUE;
  if (!QVIsBitmapSurface(psoSrc)) return FALSE;
  // Top-down matters: QVOutputGrayscaleBits refuses a bitmap whose lDelta is not positive.
  HBITMAP bm = EngCreateBitmap(SIZEL{w, h}, w, BMF_8BPP, BMF_TOPDOWN | BMF_USERMEM, nullptr);
  SURFOBJ* gray = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
  if (gray == nullptr) {
    // The bitmap may exist although locking it failed, so it still has to be deleted.
    if (bm) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    return FALSE;
  }
  QVDEV* dev = Dev(pdev);
  // Paired with RestoreSrc through pdev->rop.save. The stretch result is held in a variable so
  // that the source is restored before success or failure is acted on.
  QVTransColor(&dev->htb, &pdev->rop.save, psoSrc, pxlo);
  RECTL all{0, 0, w, h};
  RECTL src = QVBltSourceRect(pptlSrc, prclTrg);
  POINTL zero{0, 0};
  // No clip is given to the stretch, because the gray bitmap starts at (0, 0) and not at the
  // target's place. The caller's clip is applied later, when the image is sent.
  const BOOL stretched =
      EngStretchBlt(gray, psoSrc, psoMask, nullptr, pxlo, nullptr, &zero, &all, &src, pptlMask, BLACKONWHITE);
  RestoreSrc(&dev->htb, &pdev->rop.save, psoSrc, pxlo);
  BOOL ok = FALSE;
  if (stretched) {
    const LONG r = static_cast<LONG>(pdev->geom.dpiX);
    // The bitmap already has the target's size, so w and h serve as both image and target size,
    // and dpiX is given for both resolutions.
    ok = QVOutputGrayscaleBits(pdev, gray, pco, prclTrg->left, prclTrg->top, w, h, invert, r, r, mode, 1);
  }
  EngUnlockSurface(gray);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return ok;
}

BOOL Halftone(PQVPDEV40 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
              RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, POINTL* pptlOrg, BOOL invert) {
  // pptlOrg is the halftone origin: ImagePath passes the target's corner, QVNewBitBlt passes null.
  RECTL src = QVBltSourceRect(pptlSrc, prclTrg);
  return QVHalftoneBlt(Dev(pdev), psoTrg, psoSrc, psoMask, pco, pxlo, &pdev->colorAdjust, pptlOrg, prclTrg, &src,
                       pptlMask, invert);
}

// The engine halftones a source unless Fineshade sends it as gray.
bool EngineHalftones(PQVPDEV40 pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo) {
  // Under Fineshade, a 24-bpp source or any source with a colour translation gives false and may
  // go as gray; a 1-bpp source without a translation gives true.
  return (pxlo == nullptr && (psoSrc == nullptr || psoSrc->iBitmapFormat != BMF_24BPP)) || !Fineshade(pdev);
}

bool Sendable(PQVPDEV40 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc) {
  // The order of the tests counts. QVIsHTCompatibleSurfObj loads htPalette and clears htMaskColour
  // even when it then answers FALSE, so it is not asked when the placement already rules out
  // direct sending.
  return QVDirectPlacement(psoTrg, psoSrc, prclTrg, pptlSrc) && QVIsHTCompatibleSurfObj(pdev, psoSrc, pxlo);
}

// --- QVNewBitBlt ------------------------------------------------------------------------
// The mask images' logic, with draw-object kind 3.
void MaskLogic(QVDEV* dev, INT rop3) { QVSetDrawObjectAndROP(dev->ps, dev->chnl, rop3, 3); }

// The rectangle paint of a fill under the printer's raster operation.
BOOL RectanglePaint(PQVPDEV40 pdev, CLIPOBJ* pco, RECTL* prclTrg) {
  // Paints with whatever brush is selected. QVPatFill has selected it beforehand, except for
  // 0x5555, which inverts the destination and needs none.
  QVPrintChnl(&pdev->chnl, GS "%ddmG", 1);
  QVNewSelectRop3(&pdev->rop, &pdev->ps, &pdev->chnl);
  const INT clip = QVbDoClipObj(pdev, pco, nullptr);
  FillRects(pdev, pco, clip, prclTrg, true);
  return TRUE;
}

// --- QVBitBlt -----------------------------------------------------------------------------
// The mask itself drawn ahead as a white-over image.
void MaskPreImage(PQVPDEV40 pdev, SURFOBJ* psoMask, CLIPOBJ* pco, const RECTL* prclTrg) {
  if (psoMask == nullptr) return;
  // The senders take the operation from pdev->rop.rop4, not from an argument, so it is swapped for
  // the one image and put back for the blit that follows.
  const ULONG rop = pdev->rop.rop4;
  // 0xBBBB makes ImageColour answer white and ImageBkMode answer 100.
  pdev->rop.rop4 = 0xBBBB;
  // A first colour of 0 with invert FALSE makes the sender complement the mask's bits.
  pdev->ht.htPalette[0] = 0;
  QVOutputHTCompatibleBits(pdev, psoMask, pco, prclTrg->left, prclTrg->top, FALSE);
  pdev->rop.rop4 = rop;
}

BOOL SolidFill(PQVPDEV40 pdev, CLIPOBJ* pco, RECTL* prclTrg, ULONG colour) {
  QVSetBkMode(&pdev->ps, &pdev->chnl, 100);
  SelectColour(pdev, 0, 0, colour);
  QVOutputPGIAdjust(Dev(pdev));
  QVPrintChnl(&pdev->chnl, GS "%ddmG", 1);
  // The printer's clip goes back to the page before the new one is set, so that an earlier clip
  // does not narrow this fill.
  QVDoClipRect(Dev(pdev)->page, &pdev->ps, &pdev->chnl, nullptr);
  const INT clip = QVbDoClipObj(pdev, pco, nullptr);
  FillRects(pdev, pco, clip, prclTrg, false);
  return TRUE;
}

BOOL PatternFill40(PQVPDEV40 pdev, SURFOBJ* psoMask, CLIPOBJ* pco, RECTL* prclTrg, POINTL* pptlMask, BRUSHOBJ* pbo,
                   POINTL* pptlBrush, ULONG rop4) {
  QVFITMASK fit{};
  if (psoMask) {
    const INT f = QVFitMask(psoMask, prclTrg, 0, HALFTONE, nullptr, &fit);
    // An empty fitted mask means there is nothing to paint, which is success; any other result but
    // QV_FIT_DRAWN is a failure.
    if (f != QV_FIT_DRAWN) return f == QV_FIT_EMPTY;
  }
  SURFOBJ* mask = fit.so;
  // QV_PAT_DONE means the pattern was already drawn as an image, so no rectangle may follow.
  // QV_PAT_READY means that the brush is merely selected and the rectangles below do the painting.
  const INT r = QVPatFill(pdev, pbo, pptlBrush, rop4, prclTrg, FALSE, FALSE, pco, 0, mask, mask ? pptlMask : nullptr);
  BOOL ok = TRUE;
  if (r == QV_PAT_FAIL) {
    ok = FALSE;
  } else if (r != QV_PAT_DONE) {
    QVPrintChnl(&pdev->chnl, GS "%ddmG", 1);
    const INT clip = QVbDoClipObj(pdev, pco, nullptr);
    FillRects(pdev, pco, clip, prclTrg, false);
  }
  // Reached after success and failure alike, which is why the failure above sets ok instead of
  // returning.
  QVFreeFitMask(&fit);
  return ok;
}

BOOL EngineFallback(PQVPDEV40 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                    POINTL* pptlBrush, ULONG rop4) {
  QVDEV* dev = Dev(pdev);
  if (psoMask) QVPreMask(dev, psoMask, pco, pxlo, nullptr, nullptr, prclTrg, pptlMask, 0);
  // The result is kept so that QVPostMask still undoes QVPreMask when the engine fails.
  const BOOL ok = EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  if (psoMask) QVPostMask(dev);
  return ok;
}

BOOL ImagePath(PQVPDEV40 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, ULONG rop4, BOOL invert) {
  // The high byte of a ROP4 applies where the mask is 0 and the low byte where it is 1. A low byte
  // of 0xAA leaves the destination there, so the mask really matters.
  const bool maskHalf = (rop4 & 0xFF) == 0xAA;
  if (!maskHalf && Sendable(pdev, psoTrg, psoSrc, pxlo, prclTrg, pptlSrc))
    return QVOutputHTCompatibleBits(pdev, psoSrc, pco, prclTrg->left, prclTrg->top, invert);
  // Both halves are the same operation, as in 0xCCCC, so the mask has no influence and is dropped.
  if (!maskHalf) {
    psoMask = nullptr;
    pptlMask = nullptr;
  } else if (psoMask) {
    const ULONG b = (rop4 >> 8) & 0xFF;
    // The pre-image needs the mask as the caller gave it, so it comes before the complements
    // below. Background 0x33 gets pre-image, black surface and one complement; 0xCC gets pre-image
    // and one complement; 0xEE gets black surface and one complement.
    if (b == 0x33 || b == 0xCC) MaskPreImage(pdev, psoMask, pco, prclTrg);
    if (b == 0x33 || b == 0xEE) {
      bZeroSurf = TRUE;
      QVMaskComplement(psoMask);
    }
    // This changes the bits in place. DrvBitBlt keeps a copy of them for the caller, and MaskSplit
    // restores them between its passes.
    if (b == 0x88 || b == 0xBB || b == 0xCC) QVMaskComplement(psoMask);
  }
  // The four operations are unmasked ones, so a masked half is halftoned even under Fineshade, and
  // GrayPath is reached from here without a mask.
  if (EngineHalftones(pdev, psoSrc, pxlo) || !QVRopIn(pdev->rop.rop4, {0xCCCC, 0xC0C0, 0x3333, 0xFBFB})) {
    POINTL org{prclTrg->left, prclTrg->top};
    return Halftone(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, &org, invert);
  }
  return GrayPath(pdev, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, invert, 11);
}

// The two passes of a masked blit: the background where the mask is 0,
// then the foreground through the complemented mask.
using Dispatcher = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                            POINTL*, ULONG);
BOOL MaskSplit(Dispatcher d, const QVMASKSAVE* keep, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
               XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ULONG rop4) {
  // Example: 0xF0CC runs as 0xF0AA with the mask as it is, then as 0xCCAA with the mask
  // complemented. Both passes use the form that draws where the mask is 0, so a dispatcher has one
  // masked form to handle.
  const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
  // A pass that leaves the destination as it is draws nothing: handed on,
  // the engine would paint back the white it reads from the device.
  // A first pass that failed fails the call: the mask's other half alone
  // would be reported as the whole.
  if (bg != 0xAA &&
      !d(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, (bg << 8) | 0xAA)) {
    QVMaskRestore(keep);
    return FALSE;
  }
  // The first pass may have complemented the mask, as ImagePath does. Without this the complement
  // below would start from altered bits and could select the wrong half.
  QVMaskRestore(keep);
  if (fg == 0xAA) return TRUE;
  QVMaskComplement(psoMask);
  const BOOL ok = d(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, (fg << 8) | 0xAA);
  QVMaskRestore(keep);
  return ok;
}

// The pattern tile the pattern fill stretches onto the device, downloaded
// as the user pattern.
BOOL CaptureTile(PQVPDEV40 pdev, SURFOBJ* psoSrc) {
  // Must agree with the tile size HalftonedTile in brush40.cpp stretches: 16 at 300 dpi, otherwise
  // 32. A row is then 2 or 4 bytes, which fits out[4].
  const LONG n = pdev->geom.dpiX == 300 ? 16 : 32;
  const LONG rowBytes = n / 8;
  QVCHNL* c = &pdev->chnl;
  if (psoSrc->iBitmapFormat != BMF_1BPP || psoSrc->sizlBitmap.cx < n || psoSrc->sizlBitmap.cy < n) {
    // The request is withdrawn on refusal too, so that the next ordinary copy is not taken for a
    // tile.
    pdev->rop.flags &= ~ULONG(QV40R_STRETCH_TILE);
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const INT number = QVOvlIsCreate(&pdev->ovl, QV_OVL_ANY) ? QV40_TILE_PATTERN_FORM : QV40_TILE_PATTERN;
  // The announced byte count has to match what the loop writes: 2 * 16 = 32 bytes, or 4 * 32 =
  // 128.
  QVPrintChnl(c, GS "%d;%d;%d;%dsp{E", static_cast<INT>(rowBytes * n), number, static_cast<INT>(n),
              static_cast<INT>(n));
  for (LONG r = 0; r < n; ++r) {
    // lDelta is negative for a bottom-up bitmap, so the row offset is computed signed from
    // pvScan0.
    const BYTE* row = static_cast<const BYTE*>(psoSrc->pvScan0) + static_cast<ptrdiff_t>(psoSrc->lDelta) * r;
    BYTE out[4];
    for (LONG i = 0; i < rowBytes; ++i) out[i] = static_cast<BYTE>(~row[i]);
    QVWriteBYTEChnl(c, out, static_cast<DWORD>(rowBytes));
  }
  // The number may be selected already with its former content; forgetting the selection makes the
  // next call select it again.
  pdev->ps.selPattern = -1;
  if (!Rop3Printer(pdev)) QVSetBkMode(&pdev->ps, c, 2);
  QVSelectPenOrBrush(&pdev->geom, &pdev->ps, c, &pdev->ovl, TRUE, static_cast<INT>(pdev->ps.colorSpace), 0, TRUE,
                     nullptr, QV40_TILE_PATTERN);
  QVOutputPGIAdjust(Dev(pdev));
  // HalftonedTile reads this cleared flag, together with the stretch's success, as the sign that
  // the tile was taken.
  pdev->rop.flags &= ~ULONG(QV40R_STRETCH_TILE);
  return TRUE;
}

// rendr40's gray-scale image of a stretch.
BOOL StretchGray40(QVDEV* dev, SURFOBJ* gray, CLIPOBJ* pco, LONG x, LONG y, LONG cx, LONG cy, LONG hres, LONG vres,
                   INT kind, INT option) {
  return QVOutputGrayscaleBits(static_cast<PQVPDEV40>(dev->htb.ctx), gray, pco, x, y, cx, cy, FALSE, hres, vres, kind,
                               option);
}

}  // namespace

void QVHtBlt40(PQVPDEV40 pdev, QVHTBLT* out) {
  *out = QVHTBLT{};
  // The table gets pointers into pdev, not copies. The shared helpers so see a rop4 or palette
  // change at once and write back into the same state, and the table must not be used after pdev
  // is gone.
  out->flags = &pdev->ht.htFlags;
  out->maskWord = &pdev->ht.htMaskColour;
  out->invertWord = QV40_WHITE;
  out->ca = &pdev->colorAdjust;
  out->rop4 = &pdev->rop.rop4;
  // QVOutputHTCompatibleBits reads this same entry to decide the polarity of the bits.
  out->firstColour = &pdev->ht.htPalette[0];
  out->clip = Clip40;
  out->sendMono = SendMono40;
  out->alloc = UserAlloc;
  out->release = UserFree;
  out->bitmapFlags = BMF_USERMEM;
  out->ctx = pdev;
}

PQVPDEV40 GetOurPDEV(SURFOBJ* pso) { return QVSurfPDev40(pso); }

// --- Entry points ---------------------------------------------------------------------------
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  PQVPDEV40 pdev = GetOurPDEV(psoTrg);
  if (pdev == nullptr) return FALSE;
  // A negative job id means no output can go out; the blit is reported as done.
  if (pdev->chnl.jobId < 0) return TRUE;
  if (prclTrg == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  rop4 &= 0xFFFF;
  // In raster mode the engine does the whole blit, so this returns before any of the operation or
  // mask state below is touched.
  if (pdev->flags1 & QV40P1_RASTER) {
    if ((rop4 == 0xCCAA || rop4 == 0xCCCC) && psoSrc) {
      RECTL src = QVBltSourceRect(pptlSrc, prclTrg);
      // The halftone screen stays put on the page whatever band is drawn.
      POINTL org{-pdev->bandLeft, -pdev->bandTop};
      return EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, &pdev->colorAdjust, &org, prclTrg, &src, pptlMask,
                           HALFTONE);
    }
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  pdev->rop.rop4 = 0;
  // 0xAA in both halves leaves the destination as it is.
  if (rop4 == 0xAAAA) return TRUE;
  const ULONG fg = rop4 & 0xFF, bg = (rop4 >> 8) & 0xFF;
  // Masked blits change the mask in place on the way; the caller gets its
  // bits back whatever road the call takes.
  QVMASKSAVE keep;
  // Done before anything is sent, so a failure here leaves no half-drawn blit.
  if (!QVMaskTake(&keep, &Dev(pdev)->htb, psoMask)) return FALSE;
  BOOL ok;
  if (!Rop3Printer(pdev)) {
    // 0xAA is in neither list, so a call that already has a single active half, such as 0xCCAA,
    // goes to QVBitBlt unsplit. 0xF0CC is in both and is split.
    if (psoMask && QVRopIn(fg, {0x00, 0x33, 0x88, 0xBB, 0xC0, 0xCC, 0xEE, 0xF0, 0xFB, 0xFF}) &&
        QVRopIn(bg, {0x33, 0x88, 0xBB, 0xC0, 0xCC, 0xEE, 0xF0, 0xFB, 0xFF}))
      ok = MaskSplit(QVBitBlt, &keep, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                     rop4);
    else
      ok = QVBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  } else if (psoMask == nullptr) {
    ok = QVNewBitBlt(psoTrg, psoSrc, nullptr, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  } else {
    // With raster operations every masked blit is split, so QVNewBitBlt sees a mask only with 0xAA
    // as the low byte.
    ok = MaskSplit(QVNewBitBlt, &keep, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                   rop4);
  }
  QVMaskRelease(&keep);
  // Outside a blit the engine's copies are plain source copies.
  pdev->rop.rop4 = 0;
  return ok;
}

BOOL QVNewBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                 POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  PQVPDEV40 pdev = GetOurPDEV(psoTrg);
  if (pdev == nullptr) return FALSE;
  // Set before any output, since both the image senders and a later DrvCopyBits from the engine
  // read it.
  pdev->rop.rop4 = rop4;
  BOOL masked = FALSE;
  // When the shared masked logic takes the call, its result is in masked and nothing more is
  // drawn.
  if (QVMaskedLogicBlt(Dev(pdev), MaskLogic, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                       pptlBrush, rop4, &masked))
    return masked;
  // In a ROP3 code the high nibble is the result for pattern 1 and the low nibble for pattern 0.
  // These four use the pattern complemented: 0x0F is simply not-pattern, and 0x0A is destination
  // and not-pattern.
  const BOOL invert = QVRopIn(rop4, {0x0A0A, 0x0F0F, 0xAFAF, 0xEFEF}) ? TRUE : FALSE;
  // HalftonedTile fails without a current surface, so this has to precede QVPatFill.
  pdev->currentSurface = psoTrg;
  // Both nibbles are equal in these codes, so the pattern has no effect and no brush is needed.
  bool image = QVRopIn(rop4, {0x1111, 0x2222, 0x3333, 0x4444, 0x6666, 0x8888, 0xBBBB, 0xCCCC, 0xEEEE});
  // These combine source and pattern: the brush is selected first, as object 1, and the image then
  // goes out with it.
  if (QVRopIn(rop4, {0xA8A8, 0xABAB, 0xB8B8, 0xC0C0, 0xE2E2, 0xECEC, 0xEFEF, 0xFBFB, 0xFCFC})) {
    if (QVPatFill(pdev, pbo, pptlBrush, rop4, prclTrg, invert, FALSE, pco, 1, nullptr, nullptr) == QV_PAT_FAIL)
      return FALSE;
    image = true;
  }
  if (image) {
    // invert is FALSE even for 0x3333, because the printer's own raster operation does the
    // inversion.
    if (Sendable(pdev, psoTrg, psoSrc, pxlo, prclTrg, pptlSrc))
      return QVOutputHTCompatibleBits(pdev, psoSrc, pco, prclTrg->left, prclTrg->top, FALSE);
    if (EngineHalftones(pdev, psoSrc, pxlo))
      return Halftone(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, nullptr, FALSE);
    return GrayPath(pdev, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, FALSE, 10);
  }
  // Operations on pattern and destination without a source, painted as rectangles with the brush.
  if (QVRopIn(rop4, {0x0000, 0x0505, 0x0A0A, 0x0F0F, 0x5050, 0x5A5A, 0x5F5F, 0xA0A0, 0xA5A5, 0xAAF0, 0xAFAF, 0xF0F0,
                0xF5F5, 0xFAFA, 0xFFFF})) {
    const INT r = QVPatFill(pdev, pbo, pptlBrush, rop4, prclTrg, invert, FALSE, pco, 0, nullptr, nullptr);
    if (r == QV_PAT_FAIL) return FALSE;
    if (r == QV_PAT_DONE) return TRUE;
    return RectanglePaint(pdev, pco, prclTrg);
  }
  if (rop4 == 0x5555) return RectanglePaint(pdev, pco, prclTrg);
  // Whatever is left, including masked halves the shared logic did not take, is combined by the
  // engine and written back through DrvCopyBits under the rop4 stored above.
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL QVBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
              POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  PQVPDEV40 pdev = GetOurPDEV(psoTrg);
  if (pdev == nullptr) return FALSE;
  pdev->rop.rop4 = rop4;
  QVSetScreenMode(&pdev->ps, &pdev->chnl, 1);
  // The same operations as images in both dispatch lists, but these have the source's polarity
  // inverted on the way out, since there is no raster operation to do it.
  if (QVRopIn(rop4, {0x1111, 0x11AA, 0x3333, 0x33AA, 0x7777, 0x77AA, 0x9999, 0x99AA, 0xEEEE, 0xEEAA}))
    return ImagePath(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, rop4, TRUE);
  if (QVRopIn(rop4, {0x4444, 0x44AA, 0x6666, 0x66AA, 0x8888, 0x88AA, 0xBBBB, 0xBBAA, 0xCCCC, 0xCCAA, 0xDDDD, 0xDDAA}))
    return ImagePath(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, rop4, FALSE);
  // PatternImage draws onto the current surface and fails without one, so it is set before the
  // pattern fill. That path enters DrvBitBlt again, which leaves rop4 at 0.
  pdev->currentSurface = psoTrg;
  if (rop4 == 0x0000 || rop4 == 0x00AA) return SolidFill(pdev, pco, prclTrg, 0);
  if (rop4 == 0xFFFF || rop4 == 0xFFAA) return SolidFill(pdev, pco, prclTrg, QV40_WHITE);
  // Pattern inversion reports success and leaves the page untouched.
  if (rop4 == 0x5A5A || rop4 == 0x5AAA) return TRUE;
  if (QVRopIn(rop4, {0xAAF0, 0xF0AA, 0xF0F0, 0xFAFA}))
    return PatternFill40(pdev, psoMask, pco, prclTrg, pptlMask, pbo, pptlBrush, rop4);
  if (rop4 == 0xC0C0 || rop4 == 0xC0AA) {
    // The masked form lays down the mask's white image before the engine's result is drawn over
    // it.
    if (rop4 == 0xC0AA) MaskPreImage(pdev, psoMask, pco, prclTrg);
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  }
  if (rop4 == 0xFBFB || rop4 == 0xFBAA) {
    if (rop4 == 0xFBAA) MaskPreImage(pdev, psoMask, pco, prclTrg);
    // 0xFB is pattern or not-source or destination; 0xF3 is the same without the destination. The
    // engine reads the device as white, and an OR with white would turn the whole result white.
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                     rop4 == 0xFBFB ? 0xF3F3 : 0xF3AA);
  }
  return EngineFallback(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  if (psoDest == nullptr || psoSrc == nullptr || prclDest == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The engine reads the device surface: it holds no bits, so the engine
  // starts from white, or from black while an operation asks for it.
  if (!QVIsBitmapSurface(psoSrc)) return EngEraseSurface(psoDest, prclDest, bZeroSurf ? 0 : 0xFFFFFFFF);
  if (psoDest->iType != STYPE_DEVICE) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PQVPDEV40 pdev = GetOurPDEV(psoDest);
  if (pdev == nullptr) return FALSE;
  // Checked before any drawing: the tile is to be downloaded as a pattern, not printed.
  if (pdev->rop.flags & QV40R_STRETCH_TILE) return CaptureTile(pdev, psoSrc);
  // The engine writing back what it combined for a blit draws under the
  // raster operation the dispatcher chose for it; any other copy is a
  // source copy.
  if (!(pdev->ht.htFlags & QV_HT_ENGINE) && pdev->rop.rop4 == 0) pdev->rop.rop4 = 0xCCCC;
  if (Sendable(pdev, psoDest, psoSrc, pxlo, prclDest, pptlSrc))
    return QVOutputHTCompatibleBits(pdev, psoSrc, pco, prclDest->left, prclDest->top, FALSE);
  const ULONG rop = pdev->rop.rop4;
  // Without raster operations, gray is kept for the four listed operations and for a rop4 of 0;
  // others are halftoned.
  if (EngineHalftones(pdev, psoSrc, pxlo) ||
      (!Rop3Printer(pdev) && rop != 0 && !QVRopIn(rop, {0xCCCC, 0xC0C0, 0x3333, 0xFBFB}))) {
    RECTL src = QVBltSourceRect(pptlSrc, prclDest);
    RECTL dst = *prclDest;
    // Source and target shrink together to keep the copy one to one. With a source 100 wide and
    // columns 90 to 110 asked for, src.right becomes 100 and the target 10 wide.
    if (src.right > psoSrc->sizlBitmap.cx) {
      src.right = psoSrc->sizlBitmap.cx;
      dst.right = dst.left + (psoSrc->sizlBitmap.cx - src.left);
    }
    if (src.bottom > psoSrc->sizlBitmap.cy) {
      src.bottom = psoSrc->sizlBitmap.cy;
      dst.bottom = dst.top + (psoSrc->sizlBitmap.cy - src.top);
    }
    return QVHalftoneBlt(Dev(pdev), psoDest, psoSrc, nullptr, pco, pxlo, &pdev->colorAdjust, nullptr, &dst, &src,
                         nullptr, FALSE);
  }
  return GrayPath(pdev, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, FALSE, Rop3Printer(pdev) ? 10 : 11);
}

BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG) {
  PQVPDEV40 pdev = GetOurPDEV(psoDest);
  if (pdev == nullptr) return FALSE;
  if (prclDest == nullptr || prclSrc == nullptr || psoSrc == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QVDEV* dev = Dev(pdev);
  QVSTRETCHSET set{};
  // A stretch is a source copy; gray only for a colour-translated or 24-bpp
  // source under Fineshade.
  if (!(pdev->flags1 & QV40P1_RASTER)) pdev->rop.rop4 = 0xCCCC;
  set.grayRoad = Fineshade(pdev) && (pxlo != nullptr || psoSrc->iBitmapFormat == BMF_24BPP);
  set.scaledGray = TRUE;
  set.grayOut = StretchGray40;
  set.save = &pdev->rop.save;
  const BOOL ok =
      QVStretchBlt(dev, &set, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask);
  // Back to 0 whether or not the stretch worked, or the next copy would inherit this operation.
  // Raster mode never set it.
  if (!(pdev->flags1 & QV40P1_RASTER)) pdev->rop.rop4 = 0;
  return ok;
}

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  if (QVCheckPDev40(dhpdev) == nullptr) return 0;
  return QVDitherColor(iMode, rgb, pul);
}

// --- Image senders ---------------------------------------------------------------------------
BOOL QVIsHTCompatibleSurfObj(PQVPDEV40 pdev, SURFOBJ* pso, XLATEOBJ* pxlo) {
  QVHTBLIT40& ht = pdev->ht;
  if (!QVIsBitmapSurface(pso)) return FALSE;
  if (pso->iBitmapFormat != ht.htFormatA && pso->iBitmapFormat != ht.htFormatB) return FALSE;
  if (pxlo == nullptr || !(pxlo->flXlate & XO_TABLE) || pxlo->cEntries > ht.htMaxEntries || pxlo->pulXlate == nullptr)
    return FALSE;
  // The mask colour serves one call: it is read and cleared here, so it cannot tint the palette of
  // the next bitmap.
  const ULONG mask = ht.htMaskColour;
  ht.htMaskColour = 0;
  for (ULONG i = 0; i < pxlo->cEntries && i < 2; ++i) {
    const ULONG e = pxlo->pulXlate[i];
    // Swaps the first and third bytes, then applies the mask: 0x00FF0000 becomes 0x000000FF, and a
    // mask of 0x00FFFFFF turns black into white. The palette stays loaded even when the test below
    // fails.
    ht.htPalette[i] = (((e & 0xFF) << 16) | (e & 0xFF00) | ((e >> 16) & 0xFF)) ^ mask;
  }
  if (pso->iBitmapFormat != BMF_1BPP || pxlo->cEntries != 2) return FALSE;
  auto bw = [](ULONG c) { return c == 0 || c == QV40_WHITE; };
  return bw(ht.htPalette[0]) && bw(ht.htPalette[1]) ? TRUE : FALSE;
}

BOOL QVOutputHTCompatibleBits(PQVPDEV40 pdev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert) {
  QVDEV* dev = Dev(pdev);
  QVCHNL* c = &pdev->chnl;
  if (!QVIsBitmapSurface(pso) || pso->iBitmapFormat != BMF_1BPP) {
    if (QVbDoClipObj(pdev, pco, nullptr) == QV_CLIP_PATH) QVPrintChnl(c, GS_C_1cmE);
    return TRUE;
  }
  const LONG cx = pso->sizlBitmap.cx, cy = pso->sizlBitmap.cy;
  if (cx <= 0 || cy <= 0 || cx > 0xFFFF) return FALSE;
  const ULONG first = pdev->ht.htPalette[0];
  // Bits go out unchanged when a 0 bit means white, or when it means black and the caller wants
  // inversion; otherwise they are complemented.
  const bool asIs = (first == QV40_WHITE && !invert) || (first == 0 && invert);
  QVPRINTERROWS rows;
  QVPrinterBits(pso, asIs ? FALSE : TRUE, &rows);
  const INT clip = QVbDoClipObj(pdev, pco, nullptr);
  if (!Rop3Printer(pdev)) {
    const BYTE flags = pdev->ht.htFlags;
    const ULONG colour = ImageColour(pdev, (flags & QV_HT_MASKOUT) ? QV40_WHITE : 0);
    SelectColour(pdev, 0, 1, colour);
    QVOutputPGIAdjust(dev);
    // The mode chosen by the operation comes first because the halftone flags below override it,
    // and the mask-out flag wins over the masked one.
    QVSetBkMode(&pdev->ps, c, ImageBkMode(pdev));
    if (flags & QV_HT_MASKOUT)
      QVSetBkMode(&pdev->ps, c, 100);
    else if (flags & QV_HT_MASKED)
      QVSetBkMode(&pdev->ps, c, 1);
  } else {
    QVNewSelectRop3(&pdev->rop, &pdev->ps, c);
  }
  QVSendMonoRows(dev, &rows, pco, clip, x, y, (pdev->flags1 & QV40P1_COMPRESS) ? TRUE : FALSE);
  if (clip == QV_CLIP_PATH) QVPrintChnl(c, GS_C_1cmE);
  return TRUE;
}

BOOL QVOutputGrayscaleBits(PQVPDEV40 pdev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, LONG width, LONG height,
                           BOOL invert, LONG xres, LONG yres, INT mode, INT tableKind) {
  QVDEV* dev = Dev(pdev);
  QVCHNL* c = &pdev->chnl;
  // The rows are walked downwards by S from pvScan0, so a bottom-up bitmap is refused.
  if (!QVIsBitmapSurface(pso) || pso->iBitmapFormat != BMF_8BPP || pso->lDelta <= 0) return FALSE;
  const LONG W = pso->sizlBitmap.cx, H = pso->sizlBitmap.cy, S = pso->lDelta;
  if (W <= 0 || H <= 0 || W > 0xFFFF || S > 0xFFFF) return FALSE;
  const bool rop3 = Rop3Printer(pdev);
  const INT method = mode == 10 ? QV_DST_ROWDIFF : tableKind == 1 ? QV_DST_BLOCK : QV_DST_BLOCK_COARSE;
  const LONG block = BlockRows(S);
  // The first band is the largest, so one work buffer sized for it serves all. With 1000 rows of
  // 600 bytes a band has 108 rows: nine full bands and a last one of 28.
  const LONG first = H < block ? H : block;
  // Sized for the longest code of the method, not just the band's bytes,
  // and had before anything is sent.
  const DWORD cap = QVDSTBandBufferSize(static_cast<WORD>(W), static_cast<WORD>(first), S, method);
  BYTE* work = static_cast<BYTE*>(EngAllocUserMem(cap, QV40_POOL_TAG));
  if (work == nullptr) return FALSE;
  QVChangeColorSpace(&pdev->ps, c, 1, TRUE);
  if (!rop3) {
    SelectColour(pdev, 1, 1, ImageColour(pdev, 0));
    QVSetBkMode(&pdev->ps, c, ImageBkMode(pdev));
  } else {
    QVNewSelectRop3(&pdev->rop, &pdev->ps, c);
  }
  QVOutputPGIAdjust(dev);
  QVPrintChnl(c, GS_V_drE, 9, static_cast<INT>(static_cast<WORD>(xres)), static_cast<INT>(static_cast<WORD>(yres)));
  // The first number of each command is the count of table bytes that follow, 2 or 3, and must
  // match the write after it.
  if (mode == 10) {
    QVPrintChnl(c, GS "%d;%dbct{I", 2, 10);
    const BYTE b[2] = {1, 1};
    QVWriteBYTEChnl(c, b, 2);
  } else {
    QVPrintChnl(c, GS "%d;%dbct{I", 3, 11);
    const BYTE b[3] = {1, 1, static_cast<BYTE>(tableKind == 1 ? 1 : 2)};
    QVWriteBYTEChnl(c, b, 3);
  }
  QVSetCP(&pdev->ps, c, x, y);
  const BYTE savedFlags = pdev->flags1;
  // The path-clip flag is forced on for the clip call. At the end just this bit is put back from
  // savedFlags, so changes to the other flags survive.
  pdev->flags1 = static_cast<BYTE>(pdev->flags1 | QV40P1_CLIPPATH);
  const INT clip = QVbDoClipObj(pdev, pco, nullptr);
  if (!rop3)
    QVPrintChnl(c, GS "%d;%d;%d;%d;%l;%l;%dbcrI", 1, 8, 1, mode, W, H, 0);
  else
    QVPrintChnl(c, GS "%d;%d;%d;%d;%d;%l;%l;%l;%l;%dscrI", 1, 1, 1, 0, mode, W, H, width, height, 0);
  bool ok = true;
  const BYTE* bits = static_cast<const BYTE*>(pso->pvScan0);
  // A job that ends midway stops the loop without counting as a failure: ok stays true.
  for (LONG done = 0; ok && done < H && c->jobId >= 0; done += block) {
    const LONG n = H - done < block ? H - done : block;
    const BYTE* band = bits + static_cast<size_t>(done) * static_cast<size_t>(S);
    // A positive result is the coded length, QV_DST_PLAIN means the rows are to go uncoded, and
    // anything else fails the image.
    const LONG r = DSTBand(band, work, static_cast<WORD>(W), static_cast<WORD>(n), S, method, invert);
    if (r > 0) {
      QVPrintChnl(c, GS "%l;%dcr{I", r, static_cast<INT>(n));
      QVWriteBYTEChnl(c, work, static_cast<DWORD>(r));
    } else if (r == QV_DST_PLAIN) {
      // The plain rows lie in the buffer at the input stride.
      QVPrintChnl(c, GS "%l;%dcu{I", W * n, static_cast<INT>(n));
      // W of every S bytes are sent, which drops the row padding and matches the W * n announced.
      for (LONG i = 0; i < n; ++i)
        QVWriteBYTEChnl(c, work + static_cast<size_t>(i) * static_cast<size_t>(S), static_cast<DWORD>(W));
    } else {
      ok = false;
      break;
    }
    QVFlushChnl(c);
  }
  // The image is ended and the state put back whether or not every band
  // went out.
  QVPrintChnl(c, GS "ecrI");
  pdev->flags1 = static_cast<BYTE>((pdev->flags1 & ~QV40P1_CLIPPATH) | (savedFlags & QV40P1_CLIPPATH));
  if (!rop3) {
    QVChangeColorSpace(&pdev->ps, c, 0, TRUE);
    QVOutputPGIAdjust(dev);
  }
  if (clip == QV_CLIP_PATH) QVPrintChnl(c, GS_C_1cmE);
  EngFreeUserMem(work);
  return ok ? TRUE : FALSE;
}
