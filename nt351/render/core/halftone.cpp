// 1-bpp bitmaps sent as image commands, the engine's halftoning onto the
// device surface, masks sent ahead of a masked operation, and the gray
// conversion of colour sources.
#include <cstring>

#include "nt351/render/core/bitmaps.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/raster.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

BOOL bZeroSurf = FALSE;

namespace {

// Any nonzero component counts as full: bit 0 stands for the low byte of the colour, bit 1 for the
// middle one, bit 2 for the third. White gives 7, 0x0000FF gives 1.
BYTE ColorIndex(ULONG c) {
  return static_cast<BYTE>(((c >> 16) & 0xFF ? 4 : 0) | ((c >> 8) & 0xFF ? 2 : 0) | (c & 0xFF ? 1 : 0));
}

// The 1-bpp output of both paths: logic 1 sends the logic command of the
// current ROP4 in place of a colour and a background mode.
BOOL OutputMono(QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert, bool logic) {
  QVHTBLOCK* ht = dev->ht;
  if (ht == nullptr || pso == nullptr || pso->pvScan0 == nullptr || pso->iBitmapFormat != BMF_1BPP) return FALSE;
  const LONG cx = pso->sizlBitmap.cx, cy = pso->sizlBitmap.cy;
  if (cx <= 0 || cy <= 0 || cx > 0xFFFF) return FALSE;
  const BYTE first = ht->colorIndex[0];
  // The printer draws 1 bits black. When palette entry 0 is black (index 0) the image's 0 bits are
  // the black ones, so the bits are flipped; invert turns that decision round.
  const bool flip = (first == 0 && !invert) || (first != 0 && invert);
  QVPRINTERROWS rows;
  QVPrinterBits(pso, flip, &rows);
  const INT clip = QVbDoClipObj(dev, pco, nullptr, 0);
  const ULONG rop = dev->ps->currentRop4;
  if (logic) {
    QVSetLogicMode(dev, static_cast<INT>(rop & 0xFF), 2, 1);
  } else {
    // The colour starts from the mask flag, but a ROP4 listed below overrides it; for the
    // background mode it is the other way round, and the mask flags have the last word.
    ULONG color = (ht->flags & QV_HT_MASKOUT) ? 0xFFFFFF : 0;
    if (QVRopIn(rop, {0x3333, 0x33AA, 0x8888, 0x88AA, 0xC0C0, 0xC0AA, 0xCCCC, 0xCCAA, 0xFBAA, 0xFBFB})) {
      color = 0;
      if (rop == 0x33AA) bZeroSurf = FALSE;
    } else if (QVRopIn(rop, {0xBBBB, 0xBBAA, 0xEEEE, 0xEEAA})) {
      color = 0xFFFFFF;
      if (rop == 0xEEAA) bZeroSurf = FALSE;
    }
    QVSetSolidGrayScale(dev, color, 1, 1);
    INT bk = 2;
    if (QVRopIn(rop, {0x33AA, 0x8888, 0x88AA, 0xB8B8, 0xC0AA, 0xCCAA, 0xFBAA}))
      bk = 1;
    else if (QVRopIn(rop, {0xBBAA, 0xBBBB, 0xEEAA, 0xEEEE}))
      bk = 100;
    if (ht->flags & QV_HT_MASKOUT)
      bk = 100;
    else if (ht->flags & QV_HT_MASKED)
      bk = 1;
    QVSetBkMode(dev, bk);
  }
  QVSendMonoRows(dev, &rows, pco, clip, x, y, TRUE);
  if (clip == QV_CLIP_PATH) QVPrintChnl(dev->chnl, GS_C_1cmE);
  return TRUE;
}

}  // namespace

PVOID QVUserAlloc(const QVHTBLT* htb, SIZE_T cb) {
  // A size of 0 still asks for a block, so that NULL means failure alone. GlobalAlloc does not
  // clear the contents here, and the block must go back through QVUserFree with the same hooks.
  if (cb == 0) cb = 1;
  return htb && htb->alloc ? htb->alloc(cb) : GlobalAlloc(GMEM_FIXED, cb);
}

void QVUserFree(const QVHTBLT* htb, PVOID p) {
  if (p == nullptr) return;
  if (htb && htb->release)
    htb->release(p);
  else
    GlobalFree(p);
}

namespace {

// Rows of an image strip of at most 64 KB, a multiple of 4 (a row wider
// than 16 KB goes alone).
LONG StripRows(LONG bytesPerRow) {
  // With 300 bytes to a row 65536 / 300 is 218, cut to 216. One byte to a row would give 65536,
  // more than the WORD row count of the image command holds, hence the limit 0xFFFC, itself a
  // multiple of 4.
  LONG strip = (65536 / bytesPerRow) & ~3L;
  if (strip <= 0) strip = 1;
  if (strip > 0xFFFF) strip = 0xFFFC;
  return strip;
}

// Row first of the bitmap of rows.
const BYTE* Rows(const QVPRINTERROWS* rows, LONG first) {
  return rows->scan0 + static_cast<ptrdiff_t>(rows->delta) * first;
}

}  // namespace

// Copies nothing: rows keeps pointing into the surface, which must stay in place until the rows
// are sent. The inversion and the clearing of the pad bits are left to the output through the
// form.
void QVPrinterBits(SURFOBJ* pso, BOOL invert, QVPRINTERROWS* rows) {
  const LONG cx = pso->sizlBitmap.cx, cy = pso->sizlBitmap.cy;
  const LONG last = (cx - 1) / 8;
  // pad marks the unused low bits of the last byte: a width of 10 uses 2 bits of the second byte,
  // so pad is 0x3F and the mask below 0xC0. A width divisible by 8 has pad 0.
  const BYTE pad = static_cast<BYTE>((cx & 7) ? 0xFF >> (cx & 7) : 0);
  const BYTE* bits = static_cast<const BYTE*>(pso->pvScan0);
  // The printer draws every bit of a row's last byte: the bits past the
  // width must go out as 0 (white). Rows that need nothing changed go out
  // as they stand.
  bool padSet = false;
  // Inverting would turn clear pad bits black, so the mask is applied then without looking;
  // otherwise the rows are searched up to the first pad bit set.
  if (!invert && pad)
    for (LONG y = 0; y < cy && !padSet; ++y) padSet = (bits[static_cast<ptrdiff_t>(pso->lDelta) * y + last] & pad) != 0;
  const QVROWFORM form{static_cast<BYTE>(invert ? 0xFF : 0), static_cast<BYTE>(invert || padSet ? ~pad : 0xFF)};
  *rows = QVPRINTERROWS{bits, pso->lDelta, cx, cy, form};
}

BYTE* QVCopyBits(const QVHTBLT* htb, SURFOBJ* pso, BYTE** pScan0) {
  const LONG stride = pso->lDelta < 0 ? -pso->lDelta : pso->lDelta;
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(pso->sizlBitmap.cy);
  BYTE* low = static_cast<BYTE*>(pso->pvScan0);
  // pvScan0 is the top row, which in a bottom-up bitmap has the highest address; stepping cy - 1
  // rows by the negative lDelta reaches the lowest.
  if (pso->lDelta < 0) low += static_cast<ptrdiff_t>(pso->lDelta) * (pso->sizlBitmap.cy - 1);
  BYTE* copy = static_cast<BYTE*>(QVUserAlloc(htb, size));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, low, size);
  *pScan0 = pso->lDelta < 0 ? copy + static_cast<size_t>(stride) * static_cast<size_t>(pso->sizlBitmap.cy - 1) : copy;
  return copy;
}

void QVSendMonoRows(QVDEV* dev, const QVPRINTERROWS* rows, CLIPOBJ* pco, INT clip, LONG x, LONG y, BOOL compress) {
  const LONG cx = rows->cx, cy = rows->cy;
  const LONG n = (cx + 7) / 8;
  // With an enumerated clip the bitmap is sent for each rectangle it meets, with the printer's
  // clip set to it. Rows are cut to the rectangle but go out at full width, so the horizontal cut
  // is the printer's.
  if (clip == QV_CLIP_ENUM && pco) {
    QVForEachClipRect(dev->chnl, pco, [&](const RECTL& clipRect) {
      RECTL r = clipRect;
      if (r.top < y) r.top = y;
      if (r.bottom > y + cy) r.bottom = y + cy;
      if (r.top >= r.bottom) return true;
      QVDoClipRect(dev->page, dev->ps, dev->chnl, &r);
      // An image at y 100 under a rectangle from 130 starts at row 30 and is placed at 130.
      QVSetCP(dev->ps, dev->chnl, x, r.top);
      QVOutputImageAs(dev, Rows(rows, r.top - y), 0, rows->delta, static_cast<WORD>(cx),
                      static_cast<WORD>(r.bottom - r.top), compress, QV_IMAGE_BITMAP, rows->form);
      return true;
    });
    return;
  }
  const LONG strip = StripRows(n);
  for (LONG done = 0; done < cy && dev->chnl->jobId >= 0; done += strip) {
    const LONG count = cy - done < strip ? cy - done : strip;
    QVSetCP(dev->ps, dev->chnl, x, y + done);
    QVOutputImageAs(dev, Rows(rows, done), 0, rows->delta, static_cast<WORD>(cx), static_cast<WORD>(count), compress,
                    QV_IMAGE_BITMAP, rows->form);
    QVFlushChnl(dev->chnl);
  }
}

BOOL QVHalftoneBlt(QVDEV* dev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclTrg, RECTL* prclSrc,
                   POINTL* pptlMask, BOOL invert) {
  // The engine flag and the mask word hold only during EngStretchBlt and are cleared whether it
  // succeeds or not. With the pointers of QVHtBltOf the mask word is ht->invert, which
  // QVIsHTCompatibleSurfObj takes up when it tests a bitmap's palette.
  const QVHTBLT& h = dev->htb;
  if (h.flags == nullptr) return FALSE;
  POINTL zero{0, 0};
  *h.flags = static_cast<BYTE>(*h.flags | QV_HT_ENGINE);
  *h.maskWord = invert ? h.invertWord : 0;
  const BOOL ok = EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, pca ? pca : h.ca, pptlHTOrg ? pptlHTOrg : &zero,
                                prclTrg, prclSrc, pptlMask, HALFTONE);
  *h.maskWord = 0;
  *h.flags = static_cast<BYTE>(*h.flags & ~QV_HT_ENGINE);
  return ok;
}

BOOL QVIsHTCompatibleSurfObj(QVDEV* dev, SURFOBJ* pso, XLATEOBJ* pxlo) {
  QVHTBLOCK* ht = dev->ht;
  if (ht == nullptr || pso == nullptr || pso->iType != STYPE_BITMAP || pso->pvScan0 == nullptr) return FALSE;
  if (pso->iBitmapFormat != ht->format1 && pso->iBitmapFormat != ht->format2) return FALSE;
  if (pxlo == nullptr || !(pxlo->flXlate & XO_TABLE) || pxlo->cEntries > ht->paletteLimit ||
      pxlo->pulXlate == nullptr || pxlo->cEntries > 8)
    return FALSE;
  // The mask is taken and cleared at once, so it applies to one palette test only, even if that
  // test fails further down. A call turned away above leaves it waiting.
  const DWORD inv = ht->invert;
  ht->invert = 0;
  BYTE idx[8] = {};
  for (ULONG i = 0; i < pxlo->cEntries; ++i) {
    const ULONG c = pxlo->pulXlate[i] ^ inv;
    for (int k = 0; k < 3; ++k) {
      const BYTE b = static_cast<BYTE>(c >> (8 * k));
      if (b != 0 && b != 0xFF) return FALSE;
    }
    idx[i] = ColorIndex(c);
    // A 1-bpp bitmap must be black and white, so 0x0000FF (index 1) is refused there though its
    // components are pure.
    if (pso->iBitmapFormat == BMF_1BPP && idx[i] != 0 && idx[i] != 7) return FALSE;
  }
  // Reached only after every entry has passed, so a refused palette leaves colorIndex as it was.
  // OutputMono later reads entry 0 from it.
  if (std::memcmp(idx, ht->colorIndex, pxlo->cEntries) != 0) std::memcpy(ht->colorIndex, idx, pxlo->cEntries);
  return TRUE;
}

BOOL QVOutputHTCompatibleBits(QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert) {
  return OutputMono(dev, pso, pco, x, y, invert, false);
}

BOOL NewOutputHTCompatibleBits(QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert) {
  return OutputMono(dev, pso, pco, x, y, invert, true);
}

// Sends the mask ahead of a masked operation and leaves QV_HT_MASKED set, even when the sending
// failed, until QVPostMask clears it. The early returns do not set it.
BOOL QVPreMask(QVDEV* dev, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL* prclTrg,
               POINTL*, INT kind) {
  const QVHTBLT& h = dev->htb;
  if (h.flags == nullptr || psoMask == nullptr || prclTrg == nullptr) return FALSE;
  // The first entry of the palette test says how the mask's bits go out:
  // a colour index (rendr351) or a colour (rendr40).
  const BYTE savedIndex = h.firstIndex ? *h.firstIndex : 0;
  const ULONG savedColour = h.firstColour ? *h.firstColour : 0;
  auto setFirst = [&](BYTE v) {
    if (h.firstColour)
      *h.firstColour = v;
    else if (h.firstIndex)
      *h.firstIndex = v;
  };
  SURFOBJ* send = psoMask;
  QVFITMASK fit{};
  if (kind == 1) {
    if (QVFitMask(psoMask, prclTrg, h.bitmapFlags, HALFTONE, nullptr, &fit) != QV_FIT_DRAWN) return FALSE;
    setFirst(1);
    send = fit.so;
  } else {
    // These four ROP3 codes ignore the destination. If both halves of the ROP4 do, each pixel is
    // overwritten and no mask is sent; 0xAACC has a plain foreground (0xCC) and a background that
    // keeps the destination (0xAA), so the first entry becomes 1.
    auto plain = [](ULONG r) { return r == 0x00 || r == 0xCC || r == 0xF0 || r == 0xFF; };
    const ULONG rop = h.rop4 ? *h.rop4 : dev->ps->currentRop4;
    const bool fg = plain(rop & 0xFF), bg = plain((rop >> 8) & 0xFF);
    if (fg && bg) return TRUE;
    // In OutputMono an entry of 1 sends the mask's bits as they are and 0 sends them flipped. If
    // neither half is plain the entry stays as found.
    if (fg) setFirst(1);
    else if (bg) setFirst(0);
  }
  *h.flags = static_cast<BYTE>(*h.flags | QV_HT_MASKOUT);
  const BOOL ok = h.sendMono ? h.sendMono(dev, send, pco, prclTrg->left, prclTrg->top, FALSE)
                             : QVOutputHTCompatibleBits(dev, send, pco, prclTrg->left, prclTrg->top, FALSE);
  if (h.firstColour)
    *h.firstColour = savedColour;
  else if (h.firstIndex)
    *h.firstIndex = savedIndex;
  *h.flags = static_cast<BYTE>(*h.flags & ~QV_HT_MASKOUT);
  QVFreeFitMask(&fit);
  *h.flags = static_cast<BYTE>(*h.flags | QV_HT_MASKED);
  return ok;
}

void QVPostMask(QVDEV* dev) {
  if (dev->htb.flags) *dev->htb.flags = static_cast<BYTE>(*dev->htb.flags & ~QV_HT_MASKED);
}

void QVTransColor(SURFOBJ* pso, XLATEOBJ* pxlo) {
  if (pso == nullptr) return;
  const ULONG type = pxlo ? pxlo->iSrcType : 0;
  auto gray = [](ULONG r, ULONG g, ULONG b) { return (30 * r + 59 * g + 11 * b) / 100; };
  switch (pso->iBitmapFormat) {
    case BMF_1BPP:
    case BMF_4BPP:
    case BMF_8BPP: {
      if (pxlo == nullptr || pxlo->flXlate != XO_TABLE || pxlo->pulXlate == nullptr) return;
      if (type != 0 && type != PAL_RGB && type != PAL_BGR) return;
      for (ULONG i = 0; i < pxlo->cEntries; ++i) {
        const ULONG c = pxlo->pulXlate[i];
        const ULONG b0 = c & 0xFF, b1 = (c >> 8) & 0xFF, b2 = (c >> 16) & 0xFF;
        const ULONG g = type == PAL_BGR ? gray(b2, b1, b0) : gray(b0, b1, b2);
        pxlo->pulXlate[i] = (c & 0xFF000000) | g | (g << 8) | (g << 16);
      }
      return;
    }
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP: break;
    default: return;
  }
  if (pso->pvScan0 == nullptr) return;
  // Bit-field pixels of 16 and 32 bpp have channel positions this code does not know, so they stay
  // in colour.
  if (type == PAL_BITFIELDS && pso->iBitmapFormat != BMF_24BPP) return;
  for (LONG y = 0; y < pso->sizlBitmap.cy; ++y) {
    BYTE* row = static_cast<BYTE*>(pso->pvScan0) + static_cast<ptrdiff_t>(pso->lDelta) * y;
    for (LONG x = 0; x < pso->sizlBitmap.cx; ++x) {
      if (pso->iBitmapFormat == BMF_16BPP) {
        const ULONG v = static_cast<ULONG>(row[2 * x] | (row[2 * x + 1] << 8));
        // The pixel is taken as 5-5-5; the weighted mean stays within 31, and the top bit is kept.
        // With hi as red, 31 there and 0 elsewhere gives 930 / 100 = 9 in the three fields.
        const ULONG hi = (v >> 10) & 31, mid = (v >> 5) & 31, lo = v & 31;
        const ULONG g = type == PAL_BGR ? gray(lo, mid, hi) : gray(hi, mid, lo);
        const ULONG out = (v & 0x8000) | (g << 10) | (g << 5) | g;
        row[2 * x] = static_cast<BYTE>(out);
        row[2 * x + 1] = static_cast<BYTE>(out >> 8);
      } else {
        BYTE* p = row + x * (pso->iBitmapFormat == BMF_24BPP ? 3 : 4);
        const BYTE g = static_cast<BYTE>(gray(p[2], p[1], p[0]));
        p[0] = p[1] = p[2] = g;
      }
    }
  }
}

// QV_FIT_DRAWN hands the caller a locked surface and its bitmap, to be released with
// QVFreeFitMask. Otherwise fit is empty.
INT QVFitMask(SURFOBJ* psoMask, const RECTL* prclTrg, FLONG flags, ULONG iMode, POINTL* pptlHTOrg, QVFITMASK* fit) {
  *fit = QVFITMASK{};
  if (psoMask == nullptr || prclTrg == nullptr) return QV_FIT_EMPTY;
  const LONG w = prclTrg->right - prclTrg->left, h = prclTrg->bottom - prclTrg->top;
  if (w <= 0 || h <= 0) return QV_FIT_EMPTY;
  HBITMAP bm = EngCreateBitmap(SIZEL{w, h}, 0, BMF_1BPP, BMF_TOPDOWN | flags, nullptr);
  SURFOBJ* so = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
  RECTL all{0, 0, w, h}, whole{0, 0, psoMask->sizlBitmap.cx, psoMask->sizlBitmap.cy};
  if (so == nullptr ||
      !EngStretchBlt(so, psoMask, nullptr, nullptr, nullptr, nullptr, pptlHTOrg, &all, &whole, nullptr, iMode)) {
    if (so) EngUnlockSurface(so);
    if (bm) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    return QV_FIT_FAILED;
  }
  fit->hbm = bm;
  fit->so = so;
  return QV_FIT_DRAWN;
}

void QVFreeFitMask(QVFITMASK* fit) {
  // The surface is unlocked before its bitmap is deleted. An empty fit passes through, so
  // QVPreMask can call this for a mask that was not stretched.
  if (fit->so) EngUnlockSurface(fit->so);
  if (fit->hbm) EngDeleteSurface(reinterpret_cast<HSURF>(fit->hbm));
  *fit = QVFITMASK{};
}

// The caller takes over both the locked surface and the bitmap; on failure both are NULL.
// BLACKONWHITE combines dropped pixels with AND, so 0 bits survive shrinking, where QVPreMask has
// its mask halftoned.
SURFOBJ* StretchMask(QVDEV* dev, SURFOBJ* psoMask, HBITMAP* phbm, const RECTL* prclTrg) {
  POINTL zero{0, 0};
  QVFITMASK fit{};
  QVFitMask(psoMask, prclTrg, dev->htb.bitmapFlags, BLACKONWHITE, &zero, &fit);
  *phbm = fit.hbm;
  return fit.so;
}

// Sends the mask's bits alone: colour, background and logic mode are those already in force.
BOOL DownLoadMask(QVDEV* dev, SURFOBJ* psoMask, CLIPOBJ* pco, LONG x, LONG y, BOOL invert) {
  if (psoMask == nullptr || psoMask->pvScan0 == nullptr || psoMask->iBitmapFormat != BMF_1BPP) return FALSE;
  const LONG cx = psoMask->sizlBitmap.cx, cy = psoMask->sizlBitmap.cy;
  if (cx <= 0 || cy <= 0 || cx > 0xFFFF) return FALSE;
  QVPRINTERROWS rows;
  QVPrinterBits(psoMask, invert, &rows);
  const INT clip = dev->htb.clip ? dev->htb.clip(dev, pco) : QVbDoClipObj(dev, pco, nullptr, 0);
  QVSendMonoRows(dev, &rows, pco, clip, x, y, dev->job->rasterOption != 0);
  if (clip == QV_CLIP_PATH) QVPrintChnl(dev->chnl, GS_C_1cmE);
  return TRUE;
}

// Converts a copy, so that RestoreSrc can put the caller's palette or pixels back. If no copy can
// be made, save stays empty, nothing is converted and the source keeps its own colours.
void QVTransColor(const QVHTBLT* htb, QVSRCSAVE* save, SURFOBJ* pso, XLATEOBJ* pxlo) {
  save->scan0 = nullptr;
  save->bits = nullptr;
  save->xlate = nullptr;
  if (pso == nullptr) return;
  const ULONG fmt = pso->iBitmapFormat;
  if (fmt == BMF_1BPP || fmt == BMF_4BPP || fmt == BMF_8BPP) {
    if (pxlo == nullptr || pxlo->pulXlate == nullptr || pxlo->cEntries == 0) return;
    auto* copy = static_cast<ULONG*>(QVUserAlloc(htb, pxlo->cEntries * sizeof(ULONG)));
    if (copy == nullptr) return;
    std::memcpy(copy, pxlo->pulXlate, pxlo->cEntries * sizeof(ULONG));
    save->xlate = pxlo->pulXlate;
    pxlo->pulXlate = copy;
  } else {
    if (pso->pvScan0 == nullptr) return;
    BYTE* scan0 = nullptr;
    BYTE* copy = QVCopyBits(htb, pso, &scan0);
    if (copy == nullptr) return;
    save->bits = pso->pvBits;
    save->scan0 = pso->pvScan0;
    pso->pvBits = copy;
    pso->pvScan0 = scan0;
  }
  QVTransColor(pso, pxlo);
}

// Takes the same htb, pso and pxlo as the conversion, since the copies are found through the
// pointers put there. save is not cleared, so this runs once for each conversion; a second call
// would free the restored originals.
void RestoreSrc(const QVHTBLT* htb, QVSRCSAVE* save, SURFOBJ* pso, XLATEOBJ* pxlo) {
  if (save->xlate && pxlo) {
    QVUserFree(htb, pxlo->pulXlate);
    pxlo->pulXlate = save->xlate;
  }
  if (save->bits && pso) {
    QVUserFree(htb, pso->pvBits);
    pso->pvBits = save->bits;
    pso->pvScan0 = save->scan0;
  }
}

// out points into ht, so ht must outlive it. With no ht the flags stay NULL, which makes
// QVHalftoneBlt and QVPreMask return FALSE; the hooks left NULL select the default allocator,
// clipping and mono output.
void QVHtBltOf(QVHTBLOCK* ht, QVHTBLT* out) {
  *out = QVHTBLT{};
  if (ht == nullptr) return;
  out->flags = &ht->flags;
  out->maskWord = &ht->invert;
  out->invertWord = 0xFFFFFFFF;
  out->ca = &ht->ca;
  out->firstIndex = &ht->colorIndex[0];
}
