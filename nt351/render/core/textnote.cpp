// Notes of text printed otherwise than asked, told to the engine.
#include "nt351/render/core/textnote.h"

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/glyphset.h"
#include "nt351/render/core/textout.h"
#include "platform/base/codepage.h"

namespace {

// A string drawn once more for another clip rectangle notes its
// characters again, those within that rectangle, but not its barcodes.
bool NotingChars(const QVDEV* dev) { return dev->hdev != nullptr; }
bool Noting(const QVDEV* dev) { return dev->hdev != nullptr && !dev->textRepeat; }

bool Low(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool Inside(const SURFOBJ* pso, const POINTL& p) {
  return p.x >= 0 && p.y >= 0 && p.x < pso->sizlBitmap.cx && p.y < pso->sizlBitmap.cy;
}

bool InRect(const RECTL& r, const POINTL& p) {
  return p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom;
}

// A glyph standing where the device's string lands on paper.
bool Lands(const QVDEV* dev, const POINTL& p) {
  if (dev->notePage && !Inside(dev->notePage, p)) return false;
  return !dev->noteClipped || InRect(dev->noteClip, p);
}

// Glyph 0 of a TrueType font is its empty box, the glyph of a character it
// lacks (a pair of surrogates counts once); only glyphs for which lands
// holds count.
template <class Lands>
void NoteBoxes(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext, Lands&& lands) {
  for (ULONG i = 0, n = 1; i < count; i += n) {
    const ULONG cp = KrtCodePointAt(wtext, count, i, &n);
    if (pgp[i].hg == 0 && !Low(wtext[i]) && lands(pgp[i].ptl)) KrtEngNoteChar(dev->hdev, KRT_NOTE_BOX, cp);
  }
}

// A point inside a clip region, the rectangles of a complex one walked.
bool InClip(const QVDEV* dev, CLIPOBJ* pco, const POINTL& p) {
  if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) return true;
  if (!InRect(pco->rclBounds, p)) return false;
  if (pco->iDComplexity == DC_RECT) return true;
  bool in = false;
  QVForEachClipRect(dev->chnl, pco, [&](const RECTL& r) {
    in = InRect(r, p);
    return !in;
  });
  return in;
}

}  // namespace

BOOL QVDeviceCodeOf(WCHAR ch, BYTE* code) {
  for (const QVCODEENTRY& e : QvCode)
    if (e.unicode == ch) {
      *code = e.code;
      return TRUE;
    }
  return FALSE;
}

namespace {

// The characters without a device code, as kind, or (with TrueType glyphs)
// as KRT_NOTE_DOT_NOFACE where the TrueType glyph is the empty box.
void NoteUncoded(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, bool truetype, LPCWSTR wtext, ULONG kind) {
  if (!NotingChars(dev) || wtext == nullptr || pgp == nullptr) return;
  for (ULONG i = 0, n = 1; i < count; i += n) {
    BYTE code = 0;
    const ULONG cp = KrtCodePointAt(wtext, count, i, &n);
    if (!QVDeviceCodeOf(wtext[i], &code) && Lands(dev, pgp[i].ptl))
      KrtEngNoteChar(dev->hdev, truetype && pgp[i].hg == 0 ? KRT_NOTE_DOT_NOFACE : kind, cp);
  }
}

}  // namespace

void QVNoteSubstText(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext) {
  NoteUncoded(dev, count, pgp, true, wtext, KRT_NOTE_DOT);
}

void QVNoteDeviceText(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext) {
  NoteUncoded(dev, count, pgp, false, wtext, KRT_NOTE_DEFAULT);
}

void QVNoteMissingGlyphs(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext, FONTOBJ* pfo) {
  if (!NotingChars(dev) || wtext == nullptr || pgp == nullptr || !(pfo->flFontType & FO_TYPE_TRUETYPE)) return;
  NoteBoxes(dev, count, pgp, wtext, [&](const POINTL& p) { return Lands(dev, p); });
}

void QVNoteArea(QVDEV* dev, const SURFOBJ* pso, const CLIPOBJ* pco) {
  dev->notePage = pso;
  dev->noteClipped = pco != nullptr && pco->iDComplexity != DC_TRIVIAL;
  if (dev->noteClipped) dev->noteClip = pco->rclBounds;
}

void QVNoteClipRect(QVDEV* dev, const RECTL& clip) {
  dev->noteClipped = 1;
  dev->noteClip = clip;
}

KRT_BARNOTE QVBarNoteOf(ULONG cause, FONTOBJ* pfo) {
  KRT_BARNOTE note{};
  note.cause = cause;
  const IFIMETRICS* pifi = pfo ? FONTOBJ_pifi(pfo) : nullptr;
  if (pifi && pifi->dpwszFamilyName)
    KrtBarNoteSetFace(&note, reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE*>(pifi) + pifi->dpwszFamilyName));
  return note;
}

void QVBarNoteText(KRT_BARNOTE* note, LPCWSTR wtext, ULONG count) {
  for (ULONG i = 0, n = 1; wtext != nullptr && i < count; i += n)
    KrtBarNoteAddChar(note, KrtCodePointAt(wtext, count, i, &n));
}

void QVNoteBarcode(QVDEV* dev, const KRT_BARNOTE& note) {
  if (Noting(dev)) KrtEngNoteBarcode(dev->hdev, &note);
}

void QVHoldBarcode(QVDEV* dev, const KRT_BARNOTE& note) {
  if (Noting(dev)) KrtEngHoldBarcode(dev->hdev, &note);
}

void QVDropHeldBarcode(QVDEV* dev) {
  if (Noting(dev)) KrtEngDropHeldBarcode(dev->hdev);
}

void QVNoteEngineText(QVDEV* dev, HINSTANCE module, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco) {
  if (!Noting(dev) || pso == nullptr || !(pfo->flFontType & FO_TYPE_TRUETYPE)) return;
  bool first = true, barcode = false;
  KRT_BARNOTE note = QVBarNoteOf(KRT_NOTE_BAR_RASTER, pfo);
  const auto lands = [&](const POINTL& p) { return Inside(pso, p) && InClip(dev, pco, p); };
  QVForEachBatch(pstro, [&](ULONG c, GLYPHPOS* pg, LPCWSTR w) {
    if (first && c > 0) {
      first = false;
      barcode = QVBARFamilyFace(module, FONTOBJ_pifi(pfo), dev->barHooks) != 0 && lands(pg[0].ptl);
    }
    if (barcode) QVBarNoteText(&note, w, c);
    if (w) NoteBoxes(dev, c, pg, w, lands);
    return true;
  });
  if (barcode) KrtEngNoteBarcode(dev->hdev, &note);
}
