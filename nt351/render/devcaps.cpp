// Device capabilities for the engine.
#include "nt351/render/devcaps.h"

#include <cstring>

#include "nt351/render/core/devinfo.h"
#include "nt351/render/core/layout.h"
#include "nt351/render/forms.h"
#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"
#include "settings/qvloc.h"

// Tells the graphics engine what the device can do and works out the zoom that fits one paper onto
// another. The GDIINFO part turns the page record's resolution, layout and zoom into a logical
// resolution, and the DEVINFO part adds drawing capabilities, default fonts and a palette. DEVINFO
// takes its halftone pattern size from the GDIINFO passed in, so that must be filled first. Both
// build a zeroed local structure and copy out no more bytes than the caller allows. The zoom
// helper stands apart, working from the model's and the printer's paper tables in tenths of a
// millimetre.
BOOL QVGetDevHTInfo(HANDLE hPrinter, DEVHTINFO* out) {
  if (QVReadDevHTInfo(hPrinter, out)) return TRUE;
  *out = QVDefDevHTInfo;
  return FALSE;
}

// Reductions are reported as a lower resolution while the printable extent in dots stays the same,
// so the engine sees a larger page. At 600 dpi with a zoom of 50 the engine is told 300 dpi, and
// 4800 dots then span about 406 mm instead of 203.
void QVSetGDIINFO(PQVPDEV351 pdev, ULONG cjCaps, GDIINFO* pgdi, const QVPAPERSIZE* paperSizes, DWORD cbPaperSizes) {
  GDIINFO gi{};
  LONG s = pdev->page.resShift;
  bool portrait = pdev->page.orientation == 1;
  LONG x = (portrait ? pdev->page.xRes : pdev->page.yRes) >> s;
  LONG y = (portrait ? pdev->page.yRes : pdev->page.xRes) >> s;
  if (pdev->job.layoutOn) {
    // The layout percentage is applied before the zoom, so the two multiply: 600 dpi at 70 percent
    // is 420, and a zoom of 50 leaves 210. Each step drops the fraction.
    INT p = QVGetUpPower(&pdev->page, &pdev->job);
    x = x * p / 100;
    y = y * p / 100;
  }
  x = x * pdev->page.zoomX / 100;
  y = y * pdev->page.zoomY / 100;

  gi.ulVersion = 0x50B;
  gi.ulTechnology = DT_RASPRINTER;
  LONG id = pdev->page.paperId;
  // Ids from 256 to 512 bypass the size table and get their size from the printable extent further
  // down.
  bool standard = id < 256 || id > 512 || id == 66;
  bool sized = false;
  if (standard && paperSizes) {
    DWORD rows = cbPaperSizes / sizeof(QVPAPERSIZE);
    // An id of 0 ends the table early, even when the byte count allows more rows.
    for (DWORD i = 0; i < rows && paperSizes[i].wPaperID != 0; ++i) {
      if (paperSizes[i].wPaperID != id) continue;
      // A table width of 2100 gives (2100 - 100) / 10 = 200. The two results swap places when the
      // page is not portrait.
      ULONG w = (paperSizes[i].wWidth - 100u) / 10, h = (paperSizes[i].wLength - 100u) / 10;
      gi.ulHorzSize = portrait ? w : h;
      gi.ulVertSize = portrait ? h : w;
      sized = true;
      break;
    }
  }
  // Used when no table row matched. Dots become millimetres at 25.4 to the inch: 4800 dots at 600
  // dpi give 4800 * 254 / 6000 = 203. The test on x and y also prevents a division by zero.
  if (!sized && x > 0 && y > 0) {
    gi.ulHorzSize = static_cast<ULONG>(pdev->page.printWidth) * 254u / (static_cast<ULONG>(x) * 10u);
    gi.ulVertSize = static_cast<ULONG>(pdev->page.printHeight) * 254u / (static_cast<ULONG>(y) * 10u);
  }
  gi.ulHorzRes = static_cast<ULONG>(pdev->page.printWidth);
  gi.ulVertRes = static_cast<ULONG>(pdev->page.printHeight);
  gi.cBitsPixel = 1;
  gi.cPlanes = 1;
  gi.ulNumColors = 2;
  gi.flRaster = 0;
  gi.ulLogPixelsX = static_cast<ULONG>(x);
  gi.ulLogPixelsY = static_cast<ULONG>(y);
  gi.flTextCaps = 0x1BD5;
  gi.ulAspectX = static_cast<ULONG>(x);
  gi.ulAspectY = static_cast<ULONG>(y);
  // With equal resolutions the diagonal is x times 1.414, so 600 gives 848.
  gi.ulAspectXY = x == y ? static_cast<ULONG>(x * 1414 / 1000) : static_cast<ULONG>(QVHypot(x, y));
  gi.xStyleStep = 1;
  gi.yStyleStep = 1;
  gi.denStyleStep = x / 50;
  gi.ptlPhysOffset = POINTL{pdev->page.orgX, pdev->page.orgY};
  gi.szlPhysSize = SIZEL{pdev->page.physWidth, pdev->page.physHeight};
  gi.ulNumPalReg = 0;
  DEVHTINFO ht;
  // ht is filled whether or not the printer has its own data; the result only decides where the
  // pattern size comes from.
  BOOL stored = QVGetDevHTInfo(pdev->hPrinter, &ht);
  gi.ciDevice = ht.ColorInfo;
  gi.ulDevicePelsDPI = ht.DevPelsDPI;
  gi.ulPrimaryOrder = PRIMARY_ORDER_ABC;
  gi.ulHTPatternSize = stored ? ht.HTPatternSize
                              : PickDefaultHTPatSize(static_cast<ULONG>(x), static_cast<ULONG>(y), FALSE);
  // The pattern size may come from stored printer data, so an index past the engine's last pattern
  // is replaced by the built-in one.
  if (gi.ulHTPatternSize > HT_PATSIZE_MAX_INDEX) gi.ulHTPatternSize = QVDefDevHTInfo.HTPatternSize;
  gi.ulHTOutputFormat = HT_FORMAT_1BPP;
  gi.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  gi.ulVRefresh = 0;
  gi.ulPanningHorzRes = gi.ulHorzRes;
  gi.ulPanningVertRes = gi.ulVertRes;

  if (pdev->pHT) {
    pdev->pHT->flags = 0;
    pdev->pHT->paletteLimit = 2;
    pdev->pHT->format1 = BMF_1BPP;
    pdev->pHT->format2 = 0xFF;
    pdev->pHT->invert = 0;
    pdev->pHT->colorIndex[0] = 0xFF;
  }
  // The copy is cut to the caller's size, so a shorter GDIINFO is not overrun. With a null pgdi
  // the halftone record above has still been reset.
  if (pgdi) std::memcpy(pgdi, &gi, cjCaps < sizeof gi ? cjCaps : sizeof gi);
}

INT QVIFItoLF(PQVPDEV351 pdev, LOGFONTW* plf) {
  std::memset(plf, 0, sizeof *plf);
  // The height follows the device resolution without layout or zoom: 600 dpi gives 600 * 96 / 720
  // = 80.
  plf->lfHeight = (pdev->page.yRes >> pdev->page.resShift) * 96 / 720;
  // The face and metrics come from the first device font once the font
  // table is loaded; without one the default font is the unnamed
  // variable-pitch font of that height.
  plf->lfOutPrecision = OUT_CHARACTER_PRECIS;
  plf->lfClipPrecision = CLIP_CHARACTER_PRECIS;
  plf->lfQuality = DEFAULT_QUALITY;
  plf->lfCharSet = ANSI_CHARSET;
  plf->lfPitchAndFamily = 0x12;
  return 1;
}

// On failure neither pdi nor the record's palette handle is changed, because both are written only
// after the palette has been made.
INT QVSetDevInfo(DEVINFO* pdi, ULONG cjDevInfo, PQVPDEV351 pdev, const GDIINFO* pgdi) {
  DEVINFO di{};
  di.flGraphicsCaps = 0x536;
  if (pdev->caps.caps1 & QV_CAP_CURVES) di.flGraphicsCaps |= GCAPS_BEZIERS;
  if (pdev->caps.caps1 & QV_CAP_FILL_RULE) di.flGraphicsCaps |= GCAPS_WINDINGFILL;
  if (pdev->job.rasterMode) {
    di.lfDefaultFont.lfHeight = (pdev->page.yRes >> pdev->page.resShift) * 96 / 720;
    di.lfDefaultFont.lfCharSet = static_cast<BYTE>(QVLocGetCharSet());
    di.lfDefaultFont.lfPitchAndFamily = 0x12;
  } else if (!QVIFItoLF(pdev, &di.lfDefaultFont)) {
    return 0;
  }
  di.lfAnsiVarFont.lfHeight = di.lfDefaultFont.lfHeight;
  di.lfAnsiVarFont.lfCharSet = 0;
  di.lfAnsiVarFont.lfPitchAndFamily = 0x12;
  di.lfAnsiFixFont.lfHeight = di.lfDefaultFont.lfHeight;
  di.lfAnsiFixFont.lfCharSet = 0;
  di.lfAnsiFixFont.lfPitchAndFamily = 0x11;
  di.cFonts = 0;
  HPALETTE pal = nullptr;
  if (!QVDevInfoPalette(&di, pdev->job.rasterMode, pgdi ? pgdi->ulHTPatternSize : QVDefDevHTInfo.HTPatternSize,
                        QVDefDevHTInfo.HTPatternSize, &pal))
    return 0;
  pdev->hpal = pal;
  // A null pdi still leaves the new palette in the record.
  if (pdi) std::memcpy(pdi, &di, cjDevInfo < sizeof di ? cjDevInfo : sizeof di);
  return 1;
}

// One bad dimension discards both, so a valid width is never paired with a default length. The
// limits themselves are accepted.
void QVUserPaperSize(const QVMODELINFO* model, const QVDEVMODE351* pdm, LONG* width, LONG* length) {
  bool bad = pdm->dwUserWidth < static_cast<DWORD>(model->sMinUserWidth) ||
             pdm->dwUserWidth > static_cast<DWORD>(model->sMaxWidth) ||
             pdm->dwUserLength < static_cast<DWORD>(model->sMinUserLength) ||
             pdm->dwUserLength > static_cast<DWORD>(model->sMaxLength);
  *width = bad ? model->sDefUserWidth : static_cast<LONG>(pdm->dwUserWidth);
  *length = bad ? model->sDefUserLength : static_cast<LONG>(pdm->dwUserLength);
}

namespace {

// Printable size in 0.1 mm of a paper from the model's printable-area table,
// else from the user forms table; (0, 0) when neither has it.
void PrintableMM(LONG paperId, const QVPRINTAREA* area, DWORD areaRows, const QVFORMENTRY* forms, INT formCount,
                 LONG xres, LONG yres, SHORT* w, SHORT* h) {
  *w = *h = 0;
  // The first row with the paper's id wins and the forms table is then not consulted. A width of
  // 4800 dots at 600 dpi becomes 4800 * 254 / 600 = 2032.
  for (DWORD i = 0; i < areaRows; ++i) {
    if (area[i].wPaperID != paperId) continue;
    *w = static_cast<SHORT>(area[i].wWidth * 254 / xres);
    *h = static_cast<SHORT>(area[i].wLength * 254 / yres);
    return;
  }
  const QVFORMENTRY* f = QVFindForm(forms, formCount, paperId);
  if (f) {
    *w = static_cast<SHORT>(f->dwRight - f->dwLeft);
    *h = static_cast<SHORT>(f->dwBottom - f->dwTop);
  }
}

}  // namespace

// Yields one percentage for both axes, the smaller of the two fits, and the offsets in dots that
// centre the reduced page. A return of 0 leaves zoom and offset unwritten.
INT QVGetPrintableZoomPower(LONG paperId, LONG outPaperId, HANDLE hPrinter, const QVMODELINFO* model,
                            const QVDEVMODE351* pdm, SHORT zoom[2], LONG offset[2]) {
  // The devmode's own percentages are taken unchecked against the papers, before any table is
  // loaded, so nothing has to be freed here.
  if (pdm->dwZoomMode == 2) {
    zoom[0] = static_cast<SHORT>(pdm->wZoomX);
    zoom[1] = static_cast<SHORT>(pdm->wZoomY);
    offset[0] = offset[1] = 0;
    return 1;
  }
  LONG xres = model->sResX, yres = model->sResY;
  if (xres <= 0 || yres <= 0) return 0;
  auto* area = static_cast<QVPRINTAREA*>(QVGetResource(model->sModelID, QVRES_PRINTAREA));
  if (area == nullptr) return 0;
  DWORD rows = static_cast<DWORD>(GlobalSize(area) / sizeof(QVPRINTAREA));
  // The resource's allocated size and the model's paper count both bound the search; the smaller
  // wins, since GlobalSize can report more than was asked for.
  DWORD listed = static_cast<DWORD>(model->sStdPaperCount + model->sExtPaperCount);
  if (listed < rows) rows = listed;
  INT formCount = 0;
  PQVFORMENTRY forms = QVGetFormBase(hPrinter, model, &formCount);
  if (forms == nullptr) {
    GlobalFree(area);
    return 0;
  }
  SHORT f, g, c, e;
  PrintableMM(paperId, area, rows, forms, formCount, xres, yres, &f, &g);
  PrintableMM(outPaperId, area, rows, forms, formCount, xres, yres, &c, &e);
  LONG mx = (model->sMarginLeft + model->sMarginRight) * 254 / xres;
  LONG my = (model->sMarginTop + model->sMarginBottom) * 254 / yres;
  // User-defined sizes replace whatever the lookup gave. This one is already in tenths of a
  // millimetre, so only the margins come off.
  if (paperId == QV_PAPER_USER) {
    f = static_cast<SHORT>(pdm->dm.dmPaperWidth - mx);
    g = static_cast<SHORT>(pdm->dm.dmPaperLength - my);
  }
  if (outPaperId == QV_PAPER_USER) {
    LONG uw, ul;
    QVUserPaperSize(model, pdm, &uw, &ul);
    // The output size comes back in model dots and has to be converted before the margins, held in
    // tenths of a millimetre, are subtracted.
    c = static_cast<SHORT>(QVrdiv(uw * 254, xres) - mx);
    e = static_cast<SHORT>(QVrdiv(ul * 254, yres) - my);
  }
  // A paper with no known extent counts as 100 percent, which also avoids dividing by zero.
  LONG zx = f ? LONG(c) * 100 / f : 100;
  LONG zy = g ? LONG(e) * 100 / g : 100;
  LONG z = zx < zy ? zx : zy;
  zoom[0] = zoom[1] = static_cast<SHORT>(z);
  if (z < 100) {
    // Half the leftover space is turned back into dots. Fitting 2000 x 2870 onto 1400 x 2000 gives
    // 70 and 69 percent, so 69 is used; the width shrinks to 1380, leaving 20, and half of that at
    // 600 dpi is 10 * 600 / 254 = 23 dots. At 100 percent or more the offsets are zero.
    offset[0] = (c - LONG(f) * z / 100) / 2 * xres / 254;
    offset[1] = (e - LONG(g) * z / 100) / 2 * yres / 254;
  } else {
    offset[0] = offset[1] = 0;
  }
  GlobalFree(forms);
  GlobalFree(area);
  return 1;
}
