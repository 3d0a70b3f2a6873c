// Notes of text printed otherwise than asked, told to the engine.
#include "nt351/render/core/textnote.h"

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/glyphset.h"
#include "nt351/render/core/textout.h"

namespace {

bool Noting(const QVDEV* dev) { return dev->hdev != nullptr && !dev->textRepeat; }

bool High(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool Low(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point of the character at i of count, and how many units it
// takes (a surrogate pair two).
ULONG CodePoint(LPCWSTR text, ULONG count, ULONG i, ULONG* units) {
  *units = 1;
  const WCHAR c = text[i];
  if (High(c) && i + 1 < count && Low(text[i + 1])) {
    *units = 2;
    return 0x10000 + ((static_cast<ULONG>(c) - 0xD800) << 10) + (static_cast<ULONG>(text[i + 1]) - 0xDC00);
  }
  return c;
}

bool Inside(const SURFOBJ* pso, const POINTL& p) {
  return p.x >= 0 && p.y >= 0 && p.x < pso->sizlBitmap.cx && p.y < pso->sizlBitmap.cy;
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

void QVNoteSubstText(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext) {
  if (!Noting(dev) || wtext == nullptr) return;
  for (ULONG i = 0, n = 1; i < count; i += n) {
    BYTE code = 0;
    const ULONG cp = CodePoint(wtext, count, i, &n);
    if (QVDeviceCodeOf(wtext[i], &code)) continue;
    KrtEngNoteChar(dev->hdev, pgp && pgp[i].hg == 0 ? KRT_NOTE_DOT_NOFACE : KRT_NOTE_DOT, cp);
  }
}

void QVNoteDeviceText(QVDEV* dev, ULONG count, LPCWSTR wtext) {
  if (!Noting(dev) || wtext == nullptr) return;
  for (ULONG i = 0, n = 1; i < count; i += n) {
    BYTE code = 0;
    const ULONG cp = CodePoint(wtext, count, i, &n);
    if (!QVDeviceCodeOf(wtext[i], &code)) KrtEngNoteChar(dev->hdev, KRT_NOTE_DEFAULT, cp);
  }
}

void QVNoteMissingGlyphs(QVDEV* dev, ULONG count, const GLYPHPOS* pgp, LPCWSTR wtext, FONTOBJ* pfo) {
  if (!Noting(dev) || wtext == nullptr || pgp == nullptr || !(pfo->flFontType & FO_TYPE_TRUETYPE)) return;
  for (ULONG i = 0, n = 1; i < count; i += n) {
    const ULONG cp = CodePoint(wtext, count, i, &n);
    if (pgp[i].hg == 0 && !Low(wtext[i])) KrtEngNoteChar(dev->hdev, KRT_NOTE_BOX, cp);
  }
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
    if (w == nullptr) return true;
    for (ULONG i = 0, n = 1; i < c; i += n) {
      const ULONG cp = CodePoint(w, c, i, &n);
      if (pg[i].hg == 0 && !Low(w[i]) && Inside(pso, pg[i].ptl)) KrtEngNoteChar(dev->hdev, KRT_NOTE_BOX, cp);
    }
    return true;
  });
  if (barcode) KrtEngNoteBarcode(dev->hdev, KRT_NOTE_BAR_RASTER, 0, 0, 0);
}
