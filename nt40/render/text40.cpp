// DrvTextOut of rendr40 on the device surface: device fonts selected on the
// printer and their codes written, TrueType fonts a device font stands in
// for written in that font, every other font as the engine's glyph bitmaps
// (download cache or images, barcode fonts as bars). Opaque boxes and the
// underline and strike-out rectangles are rectangle commands in rendr40's
// colour model; a complex clip given as rectangles is met once per
// rectangle. The selection, writers and substitution lookup are the
// command generation's.
#include "nt40/render/text40.h"

#include <cstring>

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/fontsubst.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/textnote.h"
#include "nt351/render/core/textout.h"
#include "nt40/render/dbcs40.h"
#include "nt40/render/entries40.h"
#include "nt40/render/fonts40.h"
#include "nt40/render/rop40.h"
#include "nt40/render/ttcache40.h"
#include "nt40/render/vpath40.h"
#include "platform/base/strblock.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/ttfont.h"
#include "settings/nt40/qvmodel40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr ULONG kTransparent = 11;  // R2_NOP as the background mix
constexpr INT kKindRect = 1;
constexpr INT kKindImage = 3;
constexpr INT kKindChars = 4;
constexpr INT kRopPaint = 0xF0;
constexpr INT kRopTransparent = 0xA8;
constexpr INT kRopOpaque = 0xB8;
constexpr int kStringBlock = 6;  // the resource type of string blocks

// Code tables (521) of the driver's own module.
BOOL LoadCodes(void* ctx, WORD id, QVCODETABLE* table) {
  auto* p = static_cast<BYTE*>(QVGetResource(static_cast<HANDLE>(ctx), id, QV40RES_CODETABLE));
  if (p == nullptr) return FALSE;
  table->bytes = p;
  table->size = QV40Size(p);
  return TRUE;
}
void ReleaseCodes(void*, QVCODETABLE* table) {
  if (table->bytes) QV40Free(const_cast<BYTE*>(table->bytes));
  table->bytes = nullptr;
  table->size = 0;
}

// The substitution tables: the printer's through the engine, the model's
// built-in one from the module.
DWORD PrinterData(HANDLE h, LPWSTR name, LPDWORD type, LPBYTE data, DWORD cb, LPDWORD needed) {
  return EngGetPrinterData(h, name, type, data, cb, needed);
}
void* Pool(DWORD cb) { return QV40PoolAlloc(cb); }
const QVTTSIO kEngineIO = {PrinterData, Pool, QV40PoolFree};
PQVTTSENTRY BuiltIn(void* ctx, DWORD* count) {
  auto* p = static_cast<PQVPDEV40>(ctx);
  return static_cast<PQVTTSENTRY>(
      QVGetDefaultSubstTable(p->hModule, p->hPrinter, static_cast<INT>(p->substTableId), count));
}
void ReleaseBuiltIn(void*, PQVTTSENTRY table) { QV40Free(table); }

// The barcode drawing on rendr40: family names from the module's string
// blocks, glyph images through rendr40's cache, the erased area in its
// colour model, engine memory.
INT BarString(HINSTANCE module, UINT id, LPWSTR buffer, INT cch) {
  if (buffer == nullptr || cch <= 0 || id > 0xFFFF) return 0;
  buffer[0] = 0;
  ULONG size = 0;
  const auto* block =
      static_cast<const BYTE*>(EngFindResource(module, static_cast<int>((id >> 4) + 1), kStringBlock, &size));
  const BYTE* text = nullptr;
  const int n = block ? KrtFindInStringBlock(block, size, static_cast<WORD>(id), &text) : -1;
  if (n <= 0) return 0;
  const INT copied = n < cch ? n : cch - 1;
  std::memcpy(buffer, text, static_cast<size_t>(copied) * 2);  // block text need not be aligned
  buffer[copied] = 0;
  return copied;
}
BOOL BarGlyphs(QVDEV* dev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, XFORMOBJ* pxo, const POINTL* origin) {
  return QVTTImageOut(static_cast<PQVPDEV40>(dev->htb.ctx), count, pgp, pfo, pxo, origin);
}
void BarErase(QVDEV* dev, INT) {
  auto* p = static_cast<PQVPDEV40>(dev->htb.ctx);
  static const BYTE kWhite[3] = {0xFF, 0xFF, 0xFF};
  const bool rop3 = (p->flags1 & QV40P1_ROP3) != 0;
  const INT space = rop3 && (p->flags1 & QV40P1_FINESHADE) ? 1 : 0;
  if (!rop3) QVSetBkMode(&p->ps, &p->chnl, 100);
  QVSelectPenOrBrush(&p->geom, &p->ps, &p->chnl, &p->ovl, TRUE, space, 0, FALSE, kWhite, 0);
  if (rop3) QVSetDrawObjectAndROP(&p->ps, &p->chnl, kRopPaint, kKindRect);
}
PVOID BarAlloc(SIZE_T cb) { return cb <= 0xFFFFFFFFu ? QV40PoolAlloc(static_cast<ULONG>(cb)) : nullptr; }

QVDEVFONT ViewOf(PQVPDEV40 p, const QVFONTENTRY40* e) {
  return QVDEVFONT{static_cast<LONG>(e->index), e->codeTableId, static_cast<LONG>(e->vertical),
                   GetIFIMetrics(p->hModule, e->ifiId), e->select,
                   static_cast<WORD>(e->selectLength <= QV40_SELECT_MAX ? e->selectLength : QV40_SELECT_MAX)};
}

LONG SubstFontID(PQVPDEV40 p, FONTOBJ* pfo) {
  if (p->fonts == nullptr || p->fontCount == 0) return 0;
  const ULONG n = p->fontCount;
  auto* fonts = static_cast<const IFIMETRICS**>(QV40PoolAlloc(n * static_cast<ULONG>(sizeof(IFIMETRICS*))));
  if (fonts == nullptr) return 0;
  for (ULONG i = 1; i <= n; ++i) {
    const QVFONTENTRY40* e = QVFontEntry40(p, i);
    fonts[i - 1] = e ? GetIFIMetrics(p->hModule, e->ifiId) : nullptr;
  }
  const QVFONTLIST list{fonts, static_cast<LONG>(n)};
  const QVSUBSTSOURCE src{&kEngineIO, p->hPrinter, BuiltIn, ReleaseBuiltIn, p};
  const LONG id = QVGetSubstFontID(&list, pfo, &src);
  QV40PoolFree(fonts);
  return id;
}

// The call's colour set-up, shared by every part of it.
struct Paint {
  bool transparent;
  bool rop3;
  INT space;
  INT bkMode;
};

void Rgb(BRUSHOBJ* pbo, BYTE out[3]) {
  const ULONG c = pbo && pbo->iSolidColor != 0xFFFFFFFF ? pbo->iSolidColor : 0;
  out[0] = static_cast<BYTE>(c);
  out[1] = static_cast<BYTE>(c >> 8);
  out[2] = static_cast<BYTE>(c >> 16);
}

// The brush's colour for object (0 fill, 1 text), the paint operation of
// rectangles on a ROP3 printer.
void SelectColor(PQVPDEV40 p, const Paint& paint, BRUSHOBJ* pbo, INT object, bool rectangles) {
  if (!paint.rop3) QVSetBkMode(&p->ps, &p->chnl, paint.bkMode);
  BYTE rgb[3];
  Rgb(pbo, rgb);
  QVSelectPenOrBrush(&p->geom, &p->ps, &p->chnl, &p->ovl, TRUE, paint.space, object, FALSE, rgb, 0);
  if (paint.rop3 && rectangles) QVSetDrawObjectAndROP(&p->ps, &p->chnl, kRopPaint, kKindRect);
  QVOutputPGIAdjust(QVDevice40(p));
}

// A rectangle once (its own right and bottom), or per clip rectangle it
// meets, clipped there, right and bottom inclusive.
void Rect(PQVPDEV40 p, CLIPOBJ* pco, INT clip, const RECTL& r) {
  QVCHNL* c = &p->chnl;
  if (clip != QV_CLIP_ENUM) {
    QVPrintChnl(c, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
                static_cast<INT>(r.right), static_cast<INT>(r.bottom), 0);
    return;
  }
  QVForEachClipRect(c, pco, [&](const RECTL& cr) {
    RECTL meet;
    if (QVIntersectRect(&meet, &cr, &r)) {
      QVDoClipRect(QVDevice40(p)->page, &p->ps, c, &meet);
      QVPrintChnl(c, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
                  static_cast<INT>(r.right - 1), static_cast<INT>(r.bottom - 1), 0);
    }
    return true;
  });
}

bool AllZero(const RECTL& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The font of the call as the writers see it.
struct Font {
  bool device = false;
  const QVFONTENTRY40* entry = nullptr;  // the device font or the substitute
  QVDEVFONT rec{};
  const IFIMETRICS* pifi = nullptr;      // the call's font object's
  XFORMOBJ* pxo = nullptr;
  bool transparent = false;
};

// Glyph images of a run: fixed increment from its first glyph, else at
// their own positions (barcode fonts as barcodes when asked).
BOOL Images(PQVPDEV40 p, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, STROBJ* pstro, XFORMOBJ* pxo, LPCWSTR wtext,
            bool barcodes) {
  QVNoteMissingGlyphs(QVDevice40(p), count, pgp, wtext, pfo);
  const bool fixed = (pstro->flAccel & SO_FLAG_DEFAULT_PLACEMENT) && pstro->ulCharInc != 0;
  if (fixed) {
    QVSetCP(&p->ps, &p->chnl, pgp[0].ptl.x, pgp[0].ptl.y);
    return QVFixedTTImageOut(p, count, pgp, pfo, pxo, pstro);
  }
  if (!barcodes) return QVTTImageOut(p, count, pgp, pfo, pxo);
  auto* runs = static_cast<LONG*>(QV40PoolAlloc(count * static_cast<ULONG>(sizeof(LONG))));
  if (runs == nullptr) return FALSE;
  QVDEV* dev = QVDevice40(p);
  QVBARREC bar{};
  bar.wtext = wtext;
  BOOL ok;
  if (QVBARCheck(static_cast<HINSTANCE>(p->hModule), dev, pgp, count, pfo, pxo, &bar, runs) == 1) {
    ok = QVBARImageOut(dev, count, pgp, pfo, pxo, &bar, runs, (p->flags1 & QV40P1_ROP3) ? 1 : 0);
    p->bar.lastFace = static_cast<SHORT>(bar.faceId);
  } else {
    ok = QVTTImageOut(p, count, pgp, pfo, pxo);
    p->bar.lastFace = 0;
  }
  QV40PoolFree(runs);
  return ok;
}

// A run of a substituted string in the device font, from its first glyph.
BOOL SubstRun(PQVPDEV40 p, const Font& f, const IFIMETRICS* substIfi, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo,
              STROBJ* pstro, LPCWSTR wtext) {
  const QVCODESOURCE codes{LoadCodes, ReleaseCodes, p->hModule};
  QVDEV* dev = QVDevice40(p);
  QVNoteSubstText(dev, count, pgp, wtext);
  QVSetCP(&p->ps, &p->chnl, pgp[0].ptl.x, pgp[0].ptl.y);
  const bool fixed = (pstro->flAccel & SO_FLAG_DEFAULT_PLACEMENT) && pstro->ulCharInc != 0;
  if (fixed && (substIfi->jWinPitchAndFamily & FIXED_PITCH))
    return QVSubstFastWriteStrings(dev, count, pfo, pstro, &f.rec, f.pifi, f.pxo, wtext, &codes);
  return QVSubstWriteStrings(dev, count, pgp, pfo, &f.rec, f.pifi, f.pxo, wtext, &codes);
}

// One batch of glyphs on the road of the call's font; wtext is the batch's
// own characters.
BOOL QVDrawGlyphs(PQVPDEV40 p, const Font& f, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, STROBJ* pstro,
                  LPCWSTR wtext) {
  const bool subst = !f.device && f.entry != nullptr;
  const IFIMETRICS* substIfi = subst ? f.rec.pIFI : nullptr;
  if (subst && substIfi == nullptr) return FALSE;
  if (count == 0) return TRUE;
  const bool chars = f.device || (subst && !(p->textFlags & QV40TF_DBCS_SUBST));
  if (p->flags1 & QV40P1_ROP3)
    QVSetDrawObjectAndROP(&p->ps, &p->chnl, f.transparent ? kRopTransparent : kRopOpaque,
                          chars ? kKindChars : kKindImage);
  if (f.device) {
    const QVCODESOURCE codes{LoadCodes, ReleaseCodes, p->hModule};
    QVDEV* dev = QVDevice40(p);
    QVNoteDeviceText(dev, count, pgp, wtext);
    QVSetCP(&p->ps, &p->chnl, pgp[0].ptl.x, pgp[0].ptl.y);
    const bool fixed = (pstro->flAccel & SO_FLAG_DEFAULT_PLACEMENT) && pstro->ulCharInc != 0;
    return fixed ? QVPDFastWriteStrings(dev, count, pgp, pfo, pstro, &f.rec, f.pifi, f.pxo, &codes)
                 : QVPDWriteStrings(dev, count, pgp, pfo, &f.rec, f.pifi, f.pxo, &codes);
  }
  if (!subst) return Images(p, count, pgp, pfo, pstro, f.pxo, wtext, true);
  if (!(p->textFlags & QV40TF_DBCS_SUBST)) return SubstRun(p, f, substIfi, count, pgp, pfo, pstro, wtext);
  // Double-byte: runs of ordinary characters in the device font, runs of
  // extended (user-defined) characters as glyph images.
  if (wtext == nullptr) return FALSE;
  for (ULONG at = 0; at < count;) {
    const INT left = static_cast<INT>(count - at);
    const bool extended = QVLocCheckString(wtext + at, left, 0) != 1;
    const INT next = QVLocCheckString(wtext + at, left, extended ? FALSE : TRUE);
    const ULONG len = next > 1 ? static_cast<ULONG>(next - 1) : static_cast<ULONG>(left);
    if (extended) {
      if (p->flags1 & QV40P1_ROP3)
        QVSetDrawObjectAndROP(&p->ps, &p->chnl, f.transparent ? kRopTransparent : kRopOpaque, kKindImage);
      if (!Images(p, len, pgp + at, pfo, pstro, f.pxo, wtext + at, false)) return FALSE;
    } else {
      if (p->flags1 & QV40P1_ROP3)
        QVSetDrawObjectAndROP(&p->ps, &p->chnl, f.transparent ? kRopTransparent : kRopOpaque, kKindChars);
      if (!SubstRun(p, f, substIfi, len, pgp + at, pfo, pstro, wtext + at)) return FALSE;
    }
    at += len;
  }
  return TRUE;
}

BOOL Refuse() {
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

const QVBARHOOKS QvBarHooks40 = {BarString, BarGlyphs, BarErase, BarAlloc, QV40PoolFree, nullptr};

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (pso == nullptr || pstro == nullptr || pfo == nullptr || pco == nullptr) return Refuse();
  PQVPDEV40 p = QVSurfPDev40(pso);
  if (p == nullptr) return FALSE;
  if (p->chnl.jobId < 0) return TRUE;
  Font f;
  f.device = (pfo->flFontType & FO_TYPE_DEVICE) != 0;
  // Face 0 names no font: the table starts at face 1.
  if (f.device && (pfo->iFace == 0 || pfo->iFace > p->fontCount)) return Refuse();
  if (p->flags1 & QV40P1_RASTER) {
    // A raster page has no printer fonts.
    if (f.device) return FALSE;
    QVNoteEngineText(QVDevice40(p), static_cast<HINSTANCE>(p->hModule), pso, pstro, pfo, pco);
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  }
  p->currentSurface = pso;

  // Substitution.
  p->text.curSubst = 0;
  p->textFlags &= ~QV40TF_DBCS_SUBST;
  if ((pfo->flFontType & FO_TYPE_TRUETYPE) && (p->fontFlags & QV40FF_SUBST)) {
    p->text.curSubst = SubstFontID(p, pfo);
    const QVFONTENTRY40* s = p->text.curSubst ? QVFontEntry40(p, static_cast<ULONG>(p->text.curSubst)) : nullptr;
    const INT n = static_cast<INT>(pstro->cGlyphs);
    if (s == nullptr) {
      p->text.curSubst = 0;
    } else if (s->codeTableId == QV40_DBCS_CODETABLE && QVLocCheckString(pstro->pwszOrg, n, TRUE) != 0) {
      if (QVLocCheckString(pstro->pwszOrg, n, FALSE) != 0)
        p->textFlags |= QV40TF_DBCS_SUBST;
      else
        p->text.curSubst = 0;
    }
  }

  // The font entry and metrics.
  f.entry = f.device ? QVFontEntry40(p, pfo->iFace)
                     : p->text.curSubst ? QVFontEntry40(p, static_cast<ULONG>(p->text.curSubst)) : nullptr;
  f.pifi = FONTOBJ_pifi(pfo);
  if (f.pifi == nullptr) return FALSE;
  if (f.entry) {
    f.rec = ViewOf(p, f.entry);
    if (f.rec.pIFI == nullptr) return FALSE;
  }
  f.pxo = FONTOBJ_pxoGetXform(pfo);
  if (f.entry && f.pxo == nullptr) return FALSE;

  // Clip: a complex clip given as rectangles is enumerated, never sent as
  // a path.
  const BYTE flags1 = p->flags1;
  if (pco->iDComplexity == DC_COMPLEX && pco->iMode == TC_RECTANGLES) p->flags1 &= ~QV40P1_CLIPPATH;
  const INT clip = QVbDoClipObj(p, pco, nullptr);
  p->flags1 = flags1;
  QVNoteArea(QVDevice40(p), pso, pco);

  f.transparent = ((mix >> 8) & 0xFF) == kTransparent;
  Paint paint{f.transparent, (p->flags1 & QV40P1_ROP3) != 0, 0, f.transparent ? 1 : 100};
  if (paint.rop3 && (p->flags1 & QV40P1_FINESHADE)) paint.space = 1;

  if (prclOpaque) {
    SelectColor(p, paint, pboOpaque, 0, true);
    QVPrintChnl(&p->chnl, GS "%ddmG", 1);
    Rect(p, pco, clip, *prclOpaque);
  }

  if (f.entry && !QVSelectFont(QVDevice40(p), pfo, &f.rec, f.pifi, f.pxo)) return FALSE;

  SelectColor(p, paint, pboFore, 1, false);

  BOOL drawn = TRUE;
  const bool whole = QVForEachBatch(pstro, [&](ULONG count, GLYPHPOS* pg, LPCWSTR w) {
    if (clip != QV_CLIP_ENUM) {
      drawn = QVDrawGlyphs(p, f, count, pg, pfo, pstro, w);
      return drawn != FALSE;
    }
    QVForEachClipRect(&p->chnl, pco, [&](const RECTL& cr) {
      RECTL meet;
      if (!QVIntersectRect(&meet, &cr, &pstro->rclBkGround)) return true;
      QVDoClipRect(QVDevice40(p)->page, &p->ps, &p->chnl, &meet);
      QVNoteClipRect(QVDevice40(p), cr);
      drawn = QVDrawGlyphs(p, f, count, pg, pfo, pstro, w);
      p->dev.textRepeat = 1;  // the batch again for the next rectangle: its barcodes noted once
      return drawn != FALSE;
    });
    p->dev.textRepeat = 0;
    return drawn != FALSE;
  });
  if (!whole || !drawn) return FALSE;

  if (prclExtra && !AllZero(prclExtra[0])) {
    SelectColor(p, paint, pboFore, 0, true);
    for (RECTL* r = prclExtra; !AllZero(*r); ++r) {
      QVPrintChnl(&p->chnl, GS "%ddmG", 1);
      Rect(p, pco, clip, *r);
    }
  }
  if (clip == QV_CLIP_PATH) QVPrintChnl(&p->chnl, GS_C_1cmE);
  return TRUE;
}
