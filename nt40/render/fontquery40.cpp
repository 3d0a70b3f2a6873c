// The engine's font queries on rendr40's device fonts: a face's prebuilt
// IFIMETRICS, its glyph set, the advance widths of glyphs, and the glyph
// mode.
#include <cstring>

#include "nt351/render/core/fontxform.h"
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
  // The entry points into pdev->fonts, which QVLoadIFIMetrics replaces and frees, so it must not
  // be kept across a reload of the fonts.
  QVFONTENTRY40* e = QVFontEntry40(pdev, iFace);
  if (e == nullptr) EngSetLastError(ERROR_INVALID_PARAMETER);
  return e;
}

bool Variable(const IFIMETRICS* ifi) { return (ifi->jWinPitchAndFamily & VARIABLE_PITCH) != 0; }

// A double-byte font carries the double-byte code table.
bool DoubleByte(const QVFONTENTRY40* e) { return e->codeTableId == QV40_DBCS_CODETABLE; }

// Whole-pixel advance of a glyph of a double-byte font: the full width for
// a double-byte code, half of it in even pixels for a single-byte one.
LONG DoubleByteAdvance(const IFIMETRICS* ifi, XFORMOBJ* pxo, HGLYPH hg) {
  // Lengths come back in 28.4 fixed point, so adding 15 before the shift rounds a partial pixel
  // up: 360 (22.5 pixels) gives 23. A single-byte code then gets 23 / 2 = 11, cleared to the even
  // value 10.
  const LONG full = (QVXformFixLength(pxo, ifi->fwdMaxCharInc, 0) + 15) >> 4;
  return hg >= 256 ? full : (full / 2) & ~1L;
}

// With the fixed baseline a double-byte font's em splits 1024 parts
// ascent to 144 parts descent.
constexpr LONG kSplitAscent = 1024, kSplitDescent = 144;

// Follows the size protocol of the query: a null buffer only asks for the size, a short one fails
// with -1, and otherwise a zeroed local record is filled and copied out whole.
LONG MaxExtents(const IFIMETRICS* ifi, XFORMOBJ* pxo, PVOID pv, ULONG cjSize) {
  if (pv == nullptr) return sizeof(FD_DEVICEMETRICS);
  if (cjSize < sizeof(FD_DEVICEMETRICS)) {
    EngSetLastError(ERROR_INSUFFICIENT_BUFFER);
    return -1;
  }
  FD_DEVICEMETRICS dm{};
  dm.pteBase = QVXformDirection(pxo, 1000, 0);
  dm.pteSide = QVXformDirection(pxo, 0, -1000);
  const LONG gap = QVXformFixLength(pxo, 0, ifi->fwdMacLineGap);
  // Extra leading is reported only for a font without the fixed-pitch bit; a negative gap is also
  // reported as 0.
  dm.lNonLinearExtLeading = ((ifi->jWinPitchAndFamily & FIXED_PITCH) || gap < 0) ? 0 : gap;
  dm.cxMax = static_cast<ULONG>((QVXformFixLength(pxo, ifi->fwdMaxCharInc, 0) + 15) >> 4);
  // A nonzero lD promises the engine that each glyph advances by that many pixels, so a
  // variable-pitch font has to report 0.
  dm.lD = Variable(ifi) ? 0 : static_cast<LONG>(dm.cxMax);
  dm.fxMaxAscender = QVFixRoundNear(QVXformFixLength(pxo, 0, ifi->fwdWinAscender));
  dm.fxMaxDescender = QVFixRoundNear(QVXformFixLength(pxo, 0, ifi->fwdWinDescender));
  // The sign is flipped because font units grow upward and device y grows downward: position -100
  // with size 50 gives y = 50, below the baseline.
  dm.ptlUnderline1 = QVXformToLong(pxo, 0, -(ifi->fwdUnderscorePosition + ifi->fwdUnderscoreSize));
  dm.ptlStrikeOut = QVXformToLong(pxo, 0, -(ifi->fwdStrikeoutPosition + ifi->fwdStrikeoutSize));
  dm.ptlULThickness = QVXformToLong(pxo, 0, ifi->fwdUnderscoreSize);
  dm.ptlSOThickness = QVXformToLong(pxo, 0, ifi->fwdStrikeoutSize);
  std::memcpy(pv, &dm, sizeof dm);
  return sizeof(FD_DEVICEMETRICS);
}

// The width-table entry of code c of a metrics resource, -1 when the
// resource or its table is missing.
LONG TableWidth(PQVPDEV40 pdev, const QVFONTENTRY40* e, const IFIMETRICS* ifi, BYTE c) {
  // The resource is released before returning, so the width is copied out first. A code outside
  // chFirstChar..chLastChar also leaves -1, which the caller treats as a failure.
  auto* R = static_cast<BYTE*>(QVGetResource(pdev->hModule, e->fontId, QV40RES_FONTMETRICS));
  if (R == nullptr) return -1;
  const DWORD cb = static_cast<DWORD>(QV40Size(R));
  constexpr DWORD kWidthsAt = 58;
  LONG w = -1;
  if (c >= ifi->chFirstChar && c <= ifi->chLastChar) {
    // Widths are little-endian words indexed from the first character: with chFirstChar 32, code
    // 65 is read at 58 + 2 * 33 = 124. The size check keeps a truncated resource from being read
    // past its end.
    const DWORD at = kWidthsAt + 2u * (c - ifi->chFirstChar);
    if (at + 2 <= cb) w = R[at] | R[at + 1] << 8;
  }
  QV40Free(R);
  return w;
}

// The ink box of a cell w font units wide between ascender A and
// descender D, as the glyph data reports it.
void GlyphInk(XFORMOBJ* pxo, LONG w, LONG A, LONG D, GLYPHDATA* pgd) {
  pgd->fxInkTop = QVFixRoundUp(QVXformFixLength(pxo, 0, A));
  pgd->fxInkBottom = -QVFixRoundUp(QVXformFixLength(pxo, 0, -D));
  RECTL r = QVXformGlyphBox(pxo, w, A, D);
  // Needs pgd->fxD already set by the caller. For orientation 0, a box whose width differs from
  // the advance loses one pixel on the right: left 0, right 21 and fxD 320 (20 pixels) give right
  // 20.
  if (QVGetOrientation(pxo) == 0 && r.right - (pgd->fxD >> 4) != r.left) r.right -= 1;
  pgd->rclInk = r;
}

// A double-byte font's glyph: a full-width or half-width cell, advancing
// whole pixels along the baseline.
LONG DoubleByteGlyphData(PQVPDEV40 pdev, const IFIMETRICS* ifi, XFORMOBJ* pxo, HGLYPH hg, GLYPHDATA* pgd) {
  // The advance is the rounded pixel count of DoubleByteAdvance, while the ink box is scaled from
  // the unrounded font-unit width w.
  const LONG px = DoubleByteAdvance(ifi, pxo, hg);
  const LONG w = hg >= 256 ? ifi->fwdMaxCharInc : ifi->fwdMaxCharInc / 2;
  pgd->gdf = nullptr;
  pgd->hg = hg;
  pgd->fxD = pgd->fxAB = px << 4;
  pgd->fxA = 0;
  // The advance vector: the baseline's direction, px pixels long.
  const POINTFIX v = QVXformToFix(pxo, 1000, 0);
  // Scaling v by fx / len keeps the baseline's direction but makes the vector exactly px pixels
  // long. The products are 64-bit to avoid overflow, and a zero length yields a zero vector
  // instead of a division by zero.
  const LONGLONG len = QVHypot(v.x, v.y);
  const LONGLONG fx = static_cast<LONGLONG>(px) << 4;
  pgd->ptqD.x.HighPart = len ? QVFixRoundNear(static_cast<LONG>(v.x * fx / len)) : 0;
  pgd->ptqD.x.LowPart = 0;
  pgd->ptqD.y.HighPart = len ? QVFixRoundNear(static_cast<LONG>(v.y * fx / len)) : 0;
  pgd->ptqD.y.LowPart = 0;
  LONG A = ifi->fwdWinAscender, D = ifi->fwdWinDescender;
  if (pdev->fontFlags & QV40FF_BASELINE) {
    // With 1000 units per em this gives 876 up and 123 down; integer division drops the remaining
    // unit.
    A = ifi->fwdUnitsPerEm * kSplitAscent / (kSplitAscent + kSplitDescent);
    D = ifi->fwdUnitsPerEm * kSplitDescent / (kSplitAscent + kSplitDescent);
  }
  GlyphInk(pxo, w, A, D, pgd);
  return 0;
}

LONG GlyphData(PQVPDEV40 pdev, const QVFONTENTRY40* e, const IFIMETRICS* ifi, XFORMOBJ* pxo, HGLYPH hg,
               GLYPHDATA* pgd) {
  // Without a record to fill there is nothing to do, and 0 is also the success value, since no
  // bitmap bytes are ever supplied.
  if (pgd == nullptr) return 0;
  if (DoubleByte(e)) return DoubleByteGlyphData(pdev, ifi, pxo, hg, pgd);
  LONG w = ifi->fwdAveCharWidth;
  if (Variable(ifi)) {
    // A glyph outside the font's range is measured as the default character. If that one has no
    // table entry either, the query fails.
    const BYTE c = hg < 256 && hg >= ifi->chFirstChar && hg <= ifi->chLastChar ? static_cast<BYTE>(hg)
                                                                                 : ifi->chDefaultChar;
    w = TableWidth(pdev, e, ifi, c);
    if (w < 0) return -1;
  }
  pgd->gdf = nullptr;
  pgd->hg = hg;
  const POINTFIX v = QVXformToFix(pxo, w, 0);
  // The advance is the length of the transformed vector, so it holds for rotated text too: v =
  // (48, 64) gives 80, or 5 pixels, while ptqD keeps the separate x and y parts.
  pgd->fxD = pgd->fxAB = QVFixRoundUp(QVHypot(v.x, v.y));
  pgd->fxA = 0;
  pgd->ptqD.x.HighPart = QVFixRoundNear(v.x);
  pgd->ptqD.x.LowPart = 0;
  pgd->ptqD.y.HighPart = QVFixRoundNear(v.y);
  pgd->ptqD.y.LowPart = 0;
  GlyphInk(pxo, w, ifi->fwdWinAscender, ifi->fwdWinDescender, pgd);
  return 0;
}

}  // namespace

LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return -1;
  if (pfo == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  QVFONTENTRY40* e = Face(pdev, pfo->iFace);
  if (e == nullptr) return -1;
  const IFIMETRICS* ifi = GetIFIMetrics(pdev->hModule, e->ifiId);
  if (ifi == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (pxo == nullptr) return -1;
  // Only these two modes are answered; any other returns -1 without setting an error code here.
  switch (iMode) {
    case QFD_MAXEXTENTS:
      return MaxExtents(ifi, pxo, pv, cjSize);
    case QFD_GLYPHANDBITMAP:
      return GlyphData(pdev, e, ifi, pxo, hg, pgd);
    default:
      return -1;
  }
}

PVOID DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR* pid) {
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return nullptr;
  if (pid) *pid = 0;
  QVFONTENTRY40* e = Face(pdev, iFace);
  // The metrics lie inside the module's resource, so the caller gets a pointer that is valid only
  // while the module stays loaded and must not be freed.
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
  // The glyph sets are shared across the driver, not made per call; the double-byte one can be
  // NULL when it was not built.
  if (iMode == QFT_GLYPHSET) return e->codeTableId == QV40_DBCS_CODETABLE ? QVSJGlyphSet() : QVAnsiGlyphSet();
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
  if (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The failure value depends on the mode, which is why the mode is checked first. The -1 is
  // nonzero, so a plain truth test would take it for success.
  const BOOL fail = iMode == QAW_GETWIDTHS ? 0 : -1;
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return fail;
  // An empty request succeeds before the pointers are checked, so they may be null here.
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
  // Rescales the font's maximum height from its design resolution to the device's: height 600 at
  // dpiY 300 and aspect 600 gives a cap of 300.
  const ULONG cap = static_cast<ULONG>(e->height * static_cast<ULONG>(dpiY) / static_cast<ULONG>(aspectY));
  const LONG low = ifi->fwdLowestPPEm * dpiY / aspectY;
  // The cap is applied last, so it wins if the lower bound lies above it.
  auto limit = [&](LONG v) {
    if (v < low) v = low;
    if (v >= 0 && static_cast<ULONG>(v) > cap) v = static_cast<LONG>(cap);
    return v;
  };
  auto* widths = static_cast<USHORT*>(pvWidths);
  if (DoubleByte(e)) {
    // Widths are returned in 28.4 form, hence the shift; a USHORT can hold at most 4095 whole
    // pixels this way.
    for (ULONG i = 0; i < cGlyphs; ++i) widths[i] = static_cast<USHORT>(limit(DoubleByteAdvance(ifi, pxo, phg[i])) << 4);
    return TRUE;
  }
  if ((ifi->jWinPitchAndFamily & VARIABLE_PITCH) == 0) {
    // Every glyph advances the font's full character width.
    const LONG w = limit((QVXformFixLength(pxo, ifi->fwdAveCharWidth, 0) + 15) >> 4);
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
  // The em is rounded and limited first and each width is then a truncated share of it: em 42,
  // width 333 and 1000 units give 13 pixels.
  const LONG em = limit((QVXformFixLength(pxo, 0, units) + 15) >> 4);
  for (ULONG i = 0; i < cGlyphs; ++i) {
    const HGLYPH hg = phg[i];
    BYTE c = hg >= first && hg <= last ? static_cast<BYTE>(hg) : ifi->chDefaultChar;
    // The default character may itself lie outside the range; falling back to the first code keeps
    // the read inside the table checked above.
    if (c < first || c > last) c = first;
    const BYTE* at = R + kWidthsAt + 2 * (c - first);
    const LONG w = em * static_cast<LONG>(at[0] | at[1] << 8) / units;
    widths[i] = static_cast<USHORT>(w << 4);
  }
  QV40Free(R);
  return TRUE;
}

ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ*) {
  // The font object is not consulted, so the answer depends only on whether the device record is
  // accepted.
  if (QVCheckPDev40(dhpdev) == nullptr) return FO_HGLYPHS;
  return FO_GLYPHBITS;
}
