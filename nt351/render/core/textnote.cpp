// Notes of text printed otherwise than asked, told to the engine.
#include "nt351/render/core/textnote.h"

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/glyphset.h"
#include "nt351/render/core/textout.h"
#include "platform/base/codepage.h"

namespace {

bool Noting(const QVDEV* dev) { return dev->hdev != nullptr && !dev->textRepeat; }

bool Low(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool Inside(const SURFOBJ* pso, const POINTL& p) {
  return p.x >= 0 && p.y >= 0 && p.x < pso->sizlBitmap.cx && p.y < pso->sizlBitmap.cy;
}

// Glyph 0 of a TrueType font is its empty box, the glyph of a character it
// lacks (a pair of surrogates counts once); within: only glyphs standing
// on that surface.
void NoteBoxes(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext, const SURFOBJ* within) {
  for (ULONG i = 0, n = 1; i < count; i += n) {
    const ULONG cp = KrtCodePointAt(wtext, count, i, &n);
    if (pgp[i].hg == 0 && !Low(wtext[i]) && (within == nullptr || Inside(within, pgp[i].ptl)))
      KrtEngNoteChar(dev->hdev, KRT_NOTE_BOX, cp);
  }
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

// The characters without a device code, as kind, or (with glyphs given)
// as KRT_NOTE_DOT_NOFACE where the TrueType glyph is the empty box.
void NoteUncoded(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext, ULONG kind) {
  if (!Noting(dev) || wtext == nullptr) return;
  for (ULONG i = 0, n = 1; i < count; i += n) {
    BYTE code = 0;
    const ULONG cp = KrtCodePointAt(wtext, count, i, &n);
    if (!QVDeviceCodeOf(wtext[i], &code)) KrtEngNoteChar(dev->hdev, pgp && pgp[i].hg == 0 ? KRT_NOTE_DOT_NOFACE : kind, cp);
  }
}

}  // namespace

void QVNoteSubstText(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext) {
  NoteUncoded(dev, count, pgp, wtext, KRT_NOTE_DOT);
}

void QVNoteDeviceText(QVDEV* dev, ULONG count, LPCWSTR wtext) {
  NoteUncoded(dev, count, nullptr, wtext, KRT_NOTE_DEFAULT);
}

void QVNoteMissingGlyphs(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext, FONTOBJ* pfo) {
  if (!Noting(dev) || wtext == nullptr || pgp == nullptr || !(pfo->flFontType & FO_TYPE_TRUETYPE)) return;
  NoteBoxes(dev, count, pgp, wtext, nullptr);
}

void QVNoteBarcode(QVDEV* dev, ULONG cause, LONG size, LONG least, LONG most) {
  if (Noting(dev)) KrtEngNoteBarcode(dev->hdev, cause, size, least, most);
}

void QVNoteEngineText(QVDEV* dev, HINSTANCE module, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo) {
  if (!Noting(dev) || pso == nullptr || !(pfo->flFontType & FO_TYPE_TRUETYPE)) return;
  bool first = true, barcode = false;
  QVForEachBatch(pstro, [&](ULONG c, GLYPHPOS* pg, LPCWSTR w) {
    if (first && c > 0) {
      first = false;
      barcode = Inside(pso, pg[0].ptl) && QVBARFamilyFace(module, FONTOBJ_pifi(pfo), dev->barHooks) != 0;
    }
    if (w) NoteBoxes(dev, c, pg, w, pso);
    return true;
  });
  if (barcode) KrtEngNoteBarcode(dev->hdev, KRT_NOTE_BAR_RASTER, 0, 0, 0);
}
