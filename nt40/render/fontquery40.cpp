// The engine's font queries on rendr40's device fonts: a face's prebuilt
// IFIMETRICS, its glyph set, the advance widths of glyphs, and the glyph
// mode.
#include "nt351/render/core/lineattr.h"
#include "nt40/render/entries40.h"
#include "nt40/render/fonts40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "settings/nt40/qvmodel40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// The entry of a face the engine names; NULL with ERROR_INVALID_PARAMETER
// for a face 0 or above the font count.
QVFONTENTRY40* Face(PQVPDEV40 pdev, ULONG iFace) {
  QVFONTENTRY40* e = QVFontEntry40(pdev, iFace);
  if (e == nullptr) EngSetLastError(ERROR_INVALID_PARAMETER);
  return e;
}

// Length in 28.4 of a notional vector once transformed.
LONG FixLength(XFORMOBJ* pxo, LONG x, LONG y) {
  POINTL in = {x, y};
  POINTFIX out = {0, 0};
  XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out);
  return QVHypot(out.x, out.y);
}

}  // namespace

PVOID DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR* pid) {
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return nullptr;
  if (pid) *pid = 0;
  QVFONTENTRY40* e = Face(pdev, iFace);
  return e ? GetIFIMetrics(pdev->hModule, e->ifiId) : nullptr;
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return nullptr;
  if (pid) *pid = 0;
  QVFONTENTRY40* e = Face(pdev, iFace);
  if (e == nullptr) return nullptr;
  if (iMode == QFT_KERNPAIRS) {
    EngSetLastError(ERROR_NO_DATA);  // device fonts have no kerning pairs
    return nullptr;
  }
  if (iMode == QFT_GLYPHSET) return e->codeTableId == QV40_DBCS_CODETABLE ? QVSJGlyphSet() : QVAnsiGlyphSet();
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
  if (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BOOL fail = iMode == QAW_GETWIDTHS ? 0 : -1;
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return fail;
  if (cGlyphs == 0) return TRUE;
  if (pfo == nullptr || phg == nullptr || pvWidths == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return fail;
  }
  QVFONTENTRY40* e = Face(pdev, pfo->iFace);
  if (e == nullptr) return fail;
  const IFIMETRICS* ifi = GetIFIMetrics(pdev->hModule, e->ifiId);
  if (ifi == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return fail;
  }
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (pxo == nullptr || ifi->ptlAspect.y == 0) return fail;
  const LONG dpiY = static_cast<LONG>(pdev->geom.dpiY), aspectY = ifi->ptlAspect.y;
  const ULONG cap = static_cast<ULONG>(e->height * static_cast<ULONG>(dpiY) / static_cast<ULONG>(aspectY));
  const LONG low = ifi->fwdLowestPPEm * dpiY / aspectY;
  auto limit = [&](LONG v) {
    if (v < low) v = low;
    if (v >= 0 && static_cast<ULONG>(v) > cap) v = static_cast<LONG>(cap);
    return v;
  };
  auto* widths = static_cast<USHORT*>(pvWidths);
  if ((ifi->jWinPitchAndFamily & VARIABLE_PITCH) == 0) {
    // Every glyph advances the font's full character width.
    const LONG w = limit((FixLength(pxo, ifi->fwdAveCharWidth, 0) + 15) >> 4);
    for (ULONG i = 0; i < cGlyphs; ++i) widths[i] = static_cast<USHORT>(w << 4);
    return TRUE;
  }
  auto* R = static_cast<BYTE*>(QVGetResource(pdev->hModule, e->fontId, QV40RES_FONTMETRICS));
  if (R == nullptr) return fail;
  const DWORD cb = static_cast<DWORD>(QV40Size(R));
  const BYTE first = ifi->chFirstChar, last = ifi->chLastChar;
  const LONG units = ifi->fwdUnitsPerEm;
  constexpr DWORD kWidthsAt = 58;
  // The width table must hold every code of the range.
  if (units <= 0 || last < first || cb < kWidthsAt + 2u * (static_cast<DWORD>(last - first) + 1)) {
    QV40Free(R);
    return fail;
  }
  const LONG em = limit((FixLength(pxo, 0, units) + 15) >> 4);
  for (ULONG i = 0; i < cGlyphs; ++i) {
    const HGLYPH hg = phg[i];
    BYTE c = hg >= first && hg <= last ? static_cast<BYTE>(hg) : ifi->chDefaultChar;
    if (c < first || c > last) c = first;
    const BYTE* at = R + kWidthsAt + 2 * (c - first);
    const LONG w = em * static_cast<LONG>(at[0] | at[1] << 8) / units;
    widths[i] = static_cast<USHORT>(w << 4);
  }
  QV40Free(R);
  return TRUE;
}

ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ*) {
  if (QVCheckPDev40(dhpdev) == nullptr) return FO_HGLYPHS;
  return FO_GLYPHBITS;
}
