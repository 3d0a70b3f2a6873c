// DrvTextOut: each string goes the road of its font. Device fonts are
// selected on the printer and their codes sent; a TrueType font the
// substitution table maps to a device font is printed in that font; other
// fonts go out as the engine's glyph bitmaps (download cache or images).
// Opaque boxes, foreground and the underline and strike-out rectangles are
// set up through the brush code.
#include <cstring>

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/fontsubst.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/textnote.h"
#include "nt351/render/core/textout.h"
#include "nt351/render/core/ttcache.h"
#include "nt351/render/entries.h"
#include "nt351/render/fonts.h"
#include "nt351/render/textout.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/ttfont.h"
#include "platform/spooler/spooler.h"
#include "settings/qvloc.h"
#include "settings/qvres.h"

namespace {

// Draws one string in a fixed order: clip, opaque box, font choice and selection, foreground,
// glyph batches, then the extra rectangles. DrvTextOut stores the substitute font's number in
// pdev->text.curSubst before drawing, and QVDrawGlyphs reads it back to choose its path. Each
// batch passes through Batch, which calls QVDrawGlyphs once or, for an enumerated clip, once per
// clip rectangle that meets the string's box. In raster mode none of this runs, and the engine
// draws the string instead.
QVDEVFONT ViewOf(const QVFONTREC* r) {
  return QVDEVFONT{r->number, r->codeTableId, r->vertical, r->pIFI, r->cmd, r->cmdLength};
}

// ctx is the pdev that QVGetSubstFontID places last in its QVSUBSTSOURCE. The table goes back
// through ReleaseTable, so it has to be memory that GlobalFree accepts.
PQVTTSENTRY ModelTable(void* ctx, DWORD* count) {
  return QVGetTTSTable(static_cast<PQVPDEV351>(ctx)->substSelector, count);
}
void ReleaseTable(void*, PQVTTSENTRY table) { GlobalFree(table); }

}  // namespace

// Gives the number of the device font that replaces pfo, or 0 when the string keeps its own font.
// DrvTextOut passes a nonzero result straight to QVFontRecord.
LONG QVGetSubstFontID(PQVPDEV351 pdev, FONTOBJ* pfo) {
  if (pdev->pFontRec == nullptr) return 0;
  const IFIMETRICS* fonts[QV_MAX_DEVFONTS] = {};
  // The cap keeps the loop inside the fixed array; device fonts numbered above QV_MAX_DEVFONTS are
  // not offered as substitutes.
  const LONG n = pdev->cDevFonts < QV_MAX_DEVFONTS ? pdev->cDevFonts : QV_MAX_DEVFONTS;
  for (LONG i = 1; i <= n; ++i) {
    const QVFONTREC* r = QVFontRecord(pdev, static_cast<ULONG>(i));
    // Records count from 1 and slots from 0, so record 3 fills fonts[2]. A missing record leaves a
    // null in its slot instead of closing the gap, which would shift the numbers after it.
    fonts[i - 1] = r ? r->pIFI : nullptr;
  }
  const QVFONTLIST list{fonts, n};
  const QVSUBSTSOURCE src{&QVTTSUserIO, pdev->hPrinter, ModelTable, ReleaseTable, pdev};
  return QVGetSubstFontID(&list, pfo, &src);
}

// Draws one batch and returns FALSE as soon as a writer fails. rec is the device font or the
// substitute, and null when the glyphs go out as images.
BOOL QVDrawGlyphs(PQVPDEV351 pdev, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, STROBJ* pstro, LPCWSTR wtext,
                  const QVDEVFONT* rec, const IFIMETRICS* pifi, XFORMOBJ* pxo) {
  if (count == 0) return TRUE;
  QVDEV* dev = QVDevice(pdev);
  // The default placement flag alone is not enough: with ulCharInc 0 the advances vary, and the
  // glyph positions must be used.
  const bool fixed = (pstro->flAccel & SO_FLAG_DEFAULT_PLACEMENT) && pstro->ulCharInc != 0;
  if (pfo->flFontType & FO_TYPE_DEVICE) {
    QVNoteDeviceText(dev, count, pgp, wtext);
    QVSetCP(dev->ps, dev->chnl, pgp[0].ptl.x, pgp[0].ptl.y);
    return fixed ? QVPDFastWriteStrings(dev, count, pgp, pfo, pstro, rec, pifi, pxo, nullptr)
                 : QVPDWriteStrings(dev, count, pgp, pfo, rec, pifi, pxo, nullptr);
  }
  if ((pfo->flFontType & FO_TYPE_TRUETYPE) && pdev->text.curSubst && rec) {
    QVSetCP(dev->ps, dev->chnl, pgp[0].ptl.x, pgp[0].ptl.y);
    // The substitute is printed from character codes, and the split into runs reads them too, so
    // glyphs without text cannot be drawn here.
    if (wtext == nullptr) return FALSE;
    // Both sides must have a fixed pitch. An evenly spaced string with a proportional substitute
    // takes the slower path, which places glyphs by their positions.
    const bool fastRuns = fixed && (rec->pIFI->jWinPitchAndFamily & FIXED_PITCH);
    INT start = 0, len = 0;
    // Splits the batch into runs of one kind. With 4 normal characters, 3 user-defined and 3
    // normal, start takes the values 0, 4 and 7.
    for (INT kind; (kind = QVLocGetStringType(wtext, static_cast<INT>(count), start, &len)) != QVLOC_NONE;
         start += len) {
      // A run of length 0 would never move start on, and one reaching past count would index
      // beyond pgp and wtext.
      if (len <= 0 || static_cast<ULONG>(start + len) > count) break;
      GLYPHPOS* run = pgp + start;
      if (kind == QVLOC_NORMAL)
        QVNoteSubstText(dev, static_cast<ULONG>(len), run, wtext + start);
      else
        QVNoteMissingGlyphs(dev, static_cast<ULONG>(len), run, wtext + start, pfo);
      BOOL ok;
      if (fastRuns) {
        // A later run starts where its first glyph stands: the writers end
        // at the position (0, 0).
        if (kind == QVLOC_GAIJI || start > 0) QVSetCP(dev->ps, dev->chnl, run[0].ptl.x, run[0].ptl.y);
        // The fast substitute writer receives no glyph positions, so it depends on the cursor set
        // just before.
        ok = kind == QVLOC_NORMAL
                 ? QVSubstFastWriteStrings(dev, static_cast<ULONG>(len), pfo, pstro, rec, pifi, pxo, wtext + start,
                                           nullptr)
                 : QVFixedTTImageOut(dev, static_cast<ULONG>(len), run, pfo, pxo, pstro);
      } else {
        QVSetCP(dev->ps, dev->chnl, run[0].ptl.x, run[0].ptl.y);
        ok = kind == QVLOC_NORMAL
                 ? QVSubstWriteStrings(dev, static_cast<ULONG>(len), run, pfo, rec, pifi, pxo, wtext + start, nullptr)
                 : QVTTImageOut(dev, static_cast<ULONG>(len), run, pfo, pxo);
      }
      if (!ok) return FALSE;
    }
    return TRUE;
  }
  QVNoteMissingGlyphs(dev, count, pgp, wtext, pfo);
  if (fixed) {
    QVSetCP(dev->ps, dev->chnl, pgp[0].ptl.x, pgp[0].ptl.y);
    return QVFixedTTImageOut(dev, count, pgp, pfo, pxo, pstro);
  }
  // One LONG per glyph for the barcode check; count is not 0 here because of the return at the
  // top. Both branches below reach the GlobalFree.
  auto* runs = static_cast<LONG*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(LONG)));
  if (runs == nullptr) return FALSE;
  QVBARREC bar{};
  bar.wtext = wtext;
  BOOL ok;
  if (QVBARCheck(QVGetModule(), dev, pgp, count, pfo, pxo, &bar, runs) == 1) {
    // The model's logic mode paints a continued barcode's area white.
    ok = QVBARImageOut(dev, count, pgp, pfo, pxo, &bar, runs, (dev->caps->caps1 & QV_CAP_ROP_LOGIC) ? 1 : 0);
    pdev->bar.lastFace = static_cast<SHORT>(bar.faceId);
  } else {
    ok = QVTTImageOut(dev, count, pgp, pfo, pxo);
    // Only the barcode check's two outcomes change lastFace; device, substituted and fixed pitch
    // strings return earlier and leave it alone.
    pdev->bar.lastFace = 0;
  }
  GlobalFree(runs);
  return ok;
}

namespace {

// For bad arguments only; the other failures return FALSE without setting an error here.
BOOL Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// A rectangle command of r, per clip rectangle (clip kind QV_CLIP_ENUM,
// right and bottom inclusive) or once.
void RectCommands(QVDEV* dev, CLIPOBJ* pco, INT clip, const RECTL& r) {
  QVPrintChnl(dev->chnl, GS "%ddmG", 1);
  if (clip != QV_CLIP_ENUM) {
    QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
                static_cast<INT>(r.right), static_cast<INT>(r.bottom), 0);
    return;
  }
  // The whole of r is sent each time, and the clip rectangle set before it does the cutting; meet
  // only serves as the test. An r of 10, 20, 110, 70 goes out as 10;20;109;69.
  QVForEachClipRect(dev->chnl, pco, [&](const RECTL& c) {
    RECTL meet;
    if (QVIntersectRect(&meet, &c, &r)) {
      QVDoClipRect(dev->page, dev->ps, dev->chnl, &c);
      QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
                  static_cast<INT>(r.right - 1), static_cast<INT>(r.bottom - 1), 0);
    }
    return true;
  });
}

// Marks the end of the prclExtra list. An empty rectangle elsewhere, such as 5, 5, 5, 5, does not
// end it.
bool AllZero(const RECTL& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// One batch of glyphs: once, or per clip rectangle meeting the string's box.
BOOL Batch(PQVPDEV351 pdev, CLIPOBJ* pco, INT clip, ULONG count, GLYPHPOS* pgp, FONTOBJ* pfo, STROBJ* pstro,
           LPCWSTR wtext, const QVDEVFONT* rec, const IFIMETRICS* pifi, XFORMOBJ* pxo) {
  if (clip != QV_CLIP_ENUM) return QVDrawGlyphs(pdev, count, pgp, pfo, pstro, wtext, rec, pifi, pxo);
  QVDEV* dev = QVDevice(pdev);
  BOOL ok = TRUE;
  QVForEachClipRect(dev->chnl, pco, [&](const RECTL& c) {
    RECTL meet;
    if (!QVIntersectRect(&meet, &c, &pstro->rclBkGround)) return true;
    QVDoClipRect(dev->page, dev->ps, dev->chnl, &c);
    QVNoteClipRect(dev, c);
    ok = QVDrawGlyphs(pdev, count, pgp, pfo, pstro, wtext, rec, pifi, pxo);
    // The first rectangle drawn sees textRepeat 0 and later ones see 1. The reset after the loop
    // lets the next batch start at 0 again.
    dev->textRepeat = 1;
    return ok != FALSE;
  });
  dev->textRepeat = 0;
  return ok;
}

// Stops at the first rectangle that meets the box. Clip kinds other than QV_CLIP_ENUM count as
// meeting it without a test.
bool ClipMeetsBox(QVDEV* dev, CLIPOBJ* pco, INT clip, const RECTL& box) {
  if (clip != QV_CLIP_ENUM) return true;
  bool meets = false;
  QVForEachClipRect(dev->chnl, pco, [&](const RECTL& c) {
    RECTL meet;
    meets = QVIntersectRect(&meet, &c, &box) != 0;
    return !meets;
  });
  return meets;
}

}  // namespace

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (pso == nullptr) return Fail();
  PQVPDEV351 pdev = QVCheckPDev(pso->dhpdev);
  if (pdev == nullptr) return FALSE;
  // With a negative job id the call succeeds without output, even before the string, font and clip
  // pointers are checked.
  if (pdev->chnl.jobId < 0) return TRUE;
  if (pstro == nullptr || pfo == nullptr || pco == nullptr) return Fail();
  const bool device = (pfo->flFontType & FO_TYPE_DEVICE) != 0;
  const QVFONTREC* devRec = nullptr;
  if (device) {
    if (pfo->iFace > static_cast<ULONG>(pdev->cDevFonts)) return Fail();
    devRec = QVFontRecord(pdev, pfo->iFace);
    // A font whose metrics could not be had cannot be selected.
    if (devRec == nullptr || devRec->pIFI == nullptr) return Fail();
  }
  if (pdev->job.rasterMode) {
    // EngTextOut needs glyph images, which a device font does not supply.
    if (device) return FALSE;
    // The bands of a recorded page draw again what was noted when it was
    // recorded.
    if (pdev->hJournal == nullptr || pso->hsurf != pdev->hsurfBand)
      QVNoteEngineText(QVDevice(pdev), QVGetModule(), pso, pstro, pfo, pco);
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  }
  pdev->psoCurrent = pso;
  QVDEV* dev = QVDevice(pdev);
  const INT clip = QVbDoClipObj(dev, pco, nullptr, 1);
  const INT kind = device ? QV_ROPKIND_TEXT2 : QV_ROPKIND_TEXT;
  QVNoteArea(dev, pso, pco);

  // Painted before the glyphs, which would otherwise be covered. QV_PAT_DONE means the fill needs
  // no rectangle command from here.
  if (prclOpaque) {
    const QVPATFILLOPT opt{0, 0, 0, kind, nullptr, nullptr};
    const INT r = QVPatFill(dev, 1, pboOpaque, pptlOrg, mix, prclOpaque, pco, &opt);
    if (r == QV_PAT_FAIL) return FALSE;
    if (r != QV_PAT_DONE) RectCommands(dev, pco, clip, *prclOpaque);
  }

  const bool truetype = (pfo->flFontType & FO_TYPE_TRUETYPE) != 0;
  // Set anew for each string, so a choice made for an earlier one cannot steer QVDrawGlyphs.
  pdev->text.curSubst = truetype && pdev->job.fontSubst == QV_FONTSUBST_ON ? QVGetSubstFontID(pdev, pfo) : 0;
  QVDEVFONT rec{};
  const IFIMETRICS* pifi = nullptr;
  bool haveRec = false;
  if (device) {
    rec = ViewOf(devRec);
    pifi = devRec->pIFI;
    haveRec = true;
  } else if (pdev->text.curSubst) {
    const QVFONTREC* s = QVFontRecord(pdev, static_cast<ULONG>(pdev->text.curSubst));
    // pifi describes the TrueType font of the string, while rec describes the device font that
    // prints it.
    pifi = FONTOBJ_pifi(pfo);
    if (s == nullptr || s->pIFI == nullptr || pifi == nullptr) return FALSE;
    rec = ViewOf(s);
    haveRec = true;
  }
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (haveRec && pxo == nullptr) return FALSE;

  if (device) {
    if (!QVSelectFont(dev, pfo, &rec, pifi, pxo)) return FALSE;
  } else if (haveRec) {
    // The first batch that is not only user-defined characters selects the
    // font; a string the clip hides entirely selects nothing.
    const bool visible = ClipMeetsBox(dev, pco, clip, pstro->rclBkGround);
    if (visible)
      QVForEachBatch(pstro, [&](ULONG c, GLYPHPOS*, LPCWSTR w) {
        // Such a batch sends no codes in the substitute font, so the search goes on; returning
        // false ends it after the first selection.
        if (w == nullptr || QVLocIsAllGaiji(w, static_cast<INT>(c)) == 1) return true;
        QVSelectFont(dev, pfo, &rec, pifi, pxo);
        return false;
      });
  }

  const QVPATFILLOPT fore{0, 1, 1, kind, nullptr, nullptr};
  const INT fr = QVPatFill(dev, 1, pboFore, pptlOrg, mix, nullptr, pco, &fore);
  if (fr == QV_PAT_FAIL) return FALSE;
  if (fr == QV_PAT_DONE) QVSetPFBColor(dev, 100);

  const QVDEVFONT* prec = haveRec ? &rec : nullptr;
  BOOL drawn = TRUE;
  const bool whole = QVForEachBatch(pstro, [&](ULONG c, GLYPHPOS* pg, LPCWSTR w) {
    drawn = Batch(pdev, pco, clip, c, pg, pfo, pstro, w, prec, pifi, pxo);
    return drawn != FALSE;
  });
  if (!whole || !drawn) return FALSE;

  // Testing the first entry avoids setting up the brush for an empty list.
  if (prclExtra && !AllZero(prclExtra[0])) {
    const QVPATFILLOPT first{0, 1, 0, kind, nullptr, nullptr};
    INT last = QVPatFill(dev, 1, pboFore, pptlOrg, mix, &prclExtra[0], pco, &first);
    if (last == QV_PAT_FAIL) return FALSE;
    const QVPATFILLOPT again{0, 0, 0, kind, nullptr, nullptr};
    for (RECTL* r = prclExtra; !AllZero(*r); ++r) {
      // Once a fill returns something other than QV_PAT_DONE, last stays unchanged and the
      // remaining rectangles all go out as commands.
      if (last == QV_PAT_DONE) {
        last = QVPatFill(dev, 1, pboFore, pptlOrg, mix, r, pco, &again);
        if (last == QV_PAT_FAIL) return FALSE;
      }
      if (last != QV_PAT_DONE) RectCommands(dev, pco, clip, *r);
    }
  }

  if (clip == QV_CLIP_PATH) QVPrintChnl(dev->chnl, GS_C_1cmE);
  QVDoClipRect(dev->page, dev->ps, dev->chnl, nullptr);
  return TRUE;
}
