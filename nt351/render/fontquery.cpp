// Font queries of the engine: a device font's IFIMETRICS, its glyph set, the
// metrics of one glyph or of the realised font, and the glyph mode; and the
// text angle of a font transform.
#include <cstring>

#include "nt351/render/devcaps.h"
#include "nt351/render/entries.h"
#include "nt351/render/fonts.h"
#include "platform/base/lasterror.h"

namespace {

// The font record of a face the engine names, after the common check: a
// device record with device fonts and a face within them. NULL with
// ERROR_INVALID_PARAMETER otherwise; *pdevOut is the record when its magic
// is good.
bool CheckFace(DHPDEV dhpdev, ULONG iFace, PQVPDEV351* pdevOut) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  *pdevOut = pdev;
  if (pdev == nullptr) return false;
  if (pdev->cDevFonts <= 0 || iFace < 1 || iFace > static_cast<ULONG>(pdev->cDevFonts)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

bool Variable(const IFIMETRICS* ifi) { return (ifi->jWinPitchAndFamily & VARIABLE_PITCH) != 0; }

// Width in font units of the glyph with handle hg (its device code).
LONG GlyphWidth(const QVFONTREC* rec, const IFIMETRICS* ifi, HGLYPH hg) {
  if (!Variable(ifi) || rec->pWidths == nullptr) return ifi->fwdAveCharWidth;
  const BYTE first = ifi->chFirstChar, last = ifi->chLastChar;
  if (hg < 256 && hg >= first && hg <= last) return rec->pWidths[hg - first];
  // The default character is an absolute code: its entry is counted from
  // the first code like any other.
  if (ifi->chDefaultChar >= first && ifi->chDefaultChar <= last) return rec->pWidths[ifi->chDefaultChar - first];
  return ifi->fwdAveCharWidth;
}

LONG GlyphAndBitmap(const QVFONTREC* rec, const IFIMETRICS* ifi, XFORMOBJ* pxo, HGLYPH hg, GLYPHDATA* pgd) {
  if (pgd == nullptr) return 0;
  const LONG w = GlyphWidth(rec, ifi, hg);
  pgd->gdf = nullptr;
  pgd->hg = hg;
  POINTFIX d = QVXformToFix(pxo, w, 0);
  pgd->ptqD.x.HighPart = QVFixRoundNear(d.x);
  pgd->ptqD.x.LowPart = 0;
  pgd->ptqD.y.HighPart = QVFixRoundNear(d.y);
  pgd->ptqD.y.LowPart = 0;
  pgd->fxD = QVFixRoundUp(QVHypot(d.x, d.y));
  pgd->fxA = 0;
  pgd->fxAB = pgd->fxD;
  const LONG A = ifi->fwdWinAscender, D = ifi->fwdWinDescender;
  pgd->fxInkTop = QVFixRoundUp(QVXformFixLength(pxo, 0, A));
  const LONG descent = QVFixRoundUp(QVXformFixLength(pxo, 0, -D));
  pgd->fxInkBottom = -descent;
  RECTL r = QVXformGlyphBox(pxo, w, A, D);
  // Upright text loses one pixel of ink width when the box differs from the
  // last length measured (the descent, in whole pixels).
  if (QVGetOrientation(pxo) == 0 && r.right - r.left != descent >> 4) r.right -= 1;
  pgd->rclInk = r;
  return 0;
}

LONG MaxExtents(const IFIMETRICS* ifi, XFORMOBJ* pxo, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
  const bool variable = Variable(ifi);
  if (pgd) {
    // The external leading travels in the low half of the advance's y part.
    LONG gap = QVXformFixLength(pxo, 0, ifi->fwdMacLineGap);
    pgd->ptqD.y.LowPart = variable && ifi->fwdMacLineGap >= 0 ? static_cast<DWORD>(gap) : 0;
    if (!variable) pgd->ptqD.y.HighPart = 0;
  }
  // This driver reports the leading part of the record.
  if (pv == nullptr) return FD_DEVICEMETRICS_LEAD;
  if (cjSize < FD_DEVICEMETRICS_LEAD) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return -1;
  }
  FD_DEVICEMETRICS dm{};
  dm.flRealizedType = 0;
  dm.pteBase = QVXformDirection(pxo, 1000, 0);
  dm.pteSide = QVXformDirection(pxo, 0, -1000);
  dm.cxMax = static_cast<ULONG>((QVXformFixLength(pxo, ifi->fwdMaxCharInc, 0) + 15) / 16);
  dm.lD = variable ? 0 : static_cast<LONG>(dm.cxMax);
  dm.fxMaxAscender = QVFixRoundNear(QVXformFixLength(pxo, 0, ifi->fwdWinAscender));
  dm.fxMaxDescender = QVFixRoundNear(QVXformFixLength(pxo, 0, ifi->fwdWinDescender));
  dm.ptlUnderline1 = QVXformToLong(pxo, 0, -ifi->fwdUnderscoreSize - ifi->fwdUnderscorePosition);
  dm.ptlStrikeOut = QVXformToLong(pxo, 0, -ifi->fwdStrikeoutSize - ifi->fwdStrikeoutPosition);
  dm.ptlULThickness = QVXformToLong(pxo, 0, ifi->fwdUnderscoreSize);
  dm.ptlSOThickness = QVXformToLong(pxo, 0, ifi->fwdStrikeoutSize);
  std::memcpy(pv, &dm, FD_DEVICEMETRICS_LEAD);
  return FD_DEVICEMETRICS_LEAD;
}

}  // namespace

PVOID DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR* pid) {
  if (pid) *pid = 0;
  PQVPDEV351 pdev;
  if (!CheckFace(dhpdev, iFace, &pdev)) return nullptr;
  PQVFONTREC rec = QVFontRecord(pdev, iFace);
  return rec ? rec->pIFI : nullptr;
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
  if (pid) *pid = 0;
  PQVPDEV351 pdev;
  if (!CheckFace(dhpdev, iFace, &pdev)) return nullptr;
  if (iMode == QFT_KERNPAIRS) {
    SetLastError(ERROR_NO_DATA);  // device fonts have no kerning pairs
    return nullptr;
  }
  if (iMode == QFT_GLYPHSET) return QVLocReturnGlyphSet(pdev, iFace);
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev == nullptr) return -1;
  if (pfo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!CheckFace(dhpdev, pfo->iFace, &pdev)) return -1;
  PQVFONTREC rec = QVFontRecord(pdev, pfo->iFace);
  // A font whose metrics could not be made has nothing to measure.
  if (rec == nullptr || rec->pIFI == nullptr) return -1;
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (pxo == nullptr) return -1;
  // Single-byte device fonts only: the double-byte set of this driver is no
  // character set a font can carry.
  switch (iMode) {
    case QFD_GLYPHANDBITMAP:
      return GlyphAndBitmap(rec, rec->pIFI, pxo, hg, pgd);
    case QFD_MAXEXTENTS:
      return MaxExtents(rec->pIFI, pxo, pgd, pv, cjSize);
    default:
      return -1;
  }
}

ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ*) {
  if (QVCheckPDev(dhpdev) == nullptr) return FO_HGLYPHS;
  return FO_GLYPHBITS;
}
