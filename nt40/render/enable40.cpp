// DrvEnablePDEV and the device set-up: the record filled from the model
// table, the device property record and the devmode, the GDIINFO and
// DEVINFO handed to the engine, and the paper, source and margin
// adjustments.
#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/devinfo.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/textout.h"
#include "nt40/render/entries40.h"
#include "nt40/render/fonts40.h"
#include "nt40/render/layout40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "settings/nt40/qvforms40.h"
#include "settings/nt40/qvsvc40.h"

// Turns a printer handle and the caller's devmode into the PDEV record that the engine hands back
// on later calls, and manages that record until it is freed. DrvEnablePDEV drives the work in a
// fixed order: QVSetPDevice fills the record, QVSetGDIINFO and QVSetDevInfo derive the engine's
// blocks from it, and QVAdjustPDevice replaces form ids with the printer's own. The steps share
// pdev->geom and rewrite parts of it, so a later step sees values already zoomed or translated. On
// failure Fail releases what the record holds; after success DrvDisablePDEV does. DrvResetPDEV
// moves the running job's state from an old record to a new one.
#define QV40_REG_HTINFO u"QVCurDevHTInfo"
#define QV40_PAPER_NARROW_A4 518  // fed with a narrower left margin in portrait

namespace {

// The built-in colour description of the printer.
const COLORINFO kDefColorInfo = {{6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0},  {2000, 2450, 0},
                                 {5210, 2100, 0}, {4750, 5100, 0}, {3127, 3290, 0}, 12500,
                                 12500,           12500,           585,             120,
                                 0,               0,               0,               10000};
// Stands in for a halftone pattern index above HT_PATSIZE_MAX_INDEX, and is also handed to
// QVDevInfoPalette next to the chosen index.
constexpr ULONG kDefHTPatSize = 5;

// Multiplies in 64 bits so the product cannot overflow before the division, which truncates. A
// zero denominator gives 0 instead of a fault.
ULONG Scaled(ULONG v, ULONG num, ULONG den) { return den ? static_cast<ULONG>(ULONGLONG(v) * num / den) : 0; }

// Copies a wide string into a field of n characters: at most n - 1 and a
// terminator inside the field.
void CopyWide(WCHAR* dst, const WCHAR* src, size_t n) {
  // The second loop clears the rest of the field, so no old characters stay behind the terminator.
  // A null source leaves the whole field zero.
  size_t i = 0;
  for (; src && i + 1 < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
}

// As CopyWide, but srcSize also bounds the read, because a fixed-size devmode field may be filled
// to its last byte without a terminator.
void CopyAnsi(CHAR* dst, const CHAR* src, size_t srcSize, size_t n) {
  size_t i = 0;
  for (; src && i + 1 < n && i < srcSize && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
}

// Margins and printable extent of a form, as the page of this job's
// resolution and orientation would have it. fed is the form that will be
// fed (for the narrow A4 margin).
struct Extent {
  // All in pixels at the job's resolution and already turned for the orientation, so users must
  // not swap width and height again.
  ULONG marginLeft, marginTop, printWidth, printHeight, physWidth, physHeight;
};

// Needs only the orientation and the resolutions from g, not its paper ids. That lets
// QVMarginCentering call it after those ids have been replaced. FALSE means that the form's size
// could not be found.
BOOL PaperExtent(const QVPAGE40* g, const QVMODELINFO40* model, const QVFORMBASE40* formBase,
                 const QVPAPERTABLE40* paperTable, INT formId, INT fed, Extent* e) {
  const bool portrait = g->orientation != 2;
  // The model's margins are in pixels at its full resolution: 100 at 600 dpi become 50 for a 300
  // dpi job. Landscape swaps the two.
  const ULONG mx = Scaled(model->wMarginX, g->dpiX, g->modelDpiX);
  const ULONG my = Scaled(model->wMarginY, g->dpiY, g->modelDpiY);
  e->marginLeft = portrait ? mx : my;
  e->marginTop = portrait ? my : mx;
  const WORD prnId = QVGetPrnFormId(formId, formBase);
  // The two branches work in opposite directions. A size the printer knows has its printable area
  // in the paper table, and the margins are added to get the sheet; a user form gives the sheet,
  // and the margins are taken off.
  if (prnId != QV40_FORM_USER) {
    DWORD w = 0, l = 0;
    if (!QVGetPaperImageSize(prnId, paperTable, &w, &l, static_cast<INT>(g->dpiX))) return FALSE;
    e->printWidth = portrait ? w : l;
    e->printHeight = portrait ? l : w;
    e->physWidth = e->printWidth + 2 * e->marginLeft;
    e->physHeight = e->printHeight + 2 * e->marginTop;
  } else {
    WORD fw = 0, fl = 0;
    if (!QVGetFormMMSize(formId, formBase, &fw, &fl)) return FALSE;
    // 0.1 mm to pixels, rounded.
    const ULONG wx = (ULONG(fw) * g->dpiX + 127) / 254, ly = (ULONG(fl) * g->dpiY + 127) / 254;
    // These are the form's length and width again for the landscape page. Adding 127, half of 254,
    // rounds: 2100 tenths of a millimetre at 600 dpi is 4960.6 and gives 4961.
    const ULONG lx = (ULONG(fl) * g->dpiY + 127) / 254, wy = (ULONG(fw) * g->dpiX + 127) / 254;
    e->physWidth = portrait ? wx : lx;
    e->physHeight = portrait ? ly : wy;
    // The values are unsigned, so a form smaller than its two margins must give 0 here and not
    // wrap round to a huge extent.
    e->printWidth = e->physWidth > 2 * e->marginLeft ? e->physWidth - 2 * e->marginLeft : 0;
    e->printHeight = e->physHeight > 2 * e->marginTop ? e->physHeight - 2 * e->marginTop : 0;
  }
  // The test is on the fed form, not the document's: with zoom on they can differ, and the sheet
  // in the printer decides. The cut is 20 pixels at model resolution, so 10 at half of it, and the
  // margin stops at 0.
  if (fed == QV40_PAPER_NARROW_A4 && portrait) {
    const ULONG cut = Scaled(20, g->dpiY, g->modelDpiY);
    e->marginLeft = e->marginLeft > cut ? e->marginLeft - cut : 0;
  }
  return TRUE;
}

// A form created at another command level prints with the first model's
// capabilities: 1, or 0 when the level is not 1 to 3 or that model table
// is missing.
INT QVOvlChangeCapabilities40(PQVPDEV40 pdev) {
  // The model table loaded here is temporary. Only the capability fields below are overwritten;
  // resolution, margins and paper data stay those of the real model. FillCoreRecords must run
  // afterwards, or the core would keep the values of the real model.
  if (pdev->ovl.functionLevel < 1 || pdev->ovl.functionLevel > 3) return 0;
  PQVMODELINFO40 m = QVGetModelInfo40(pdev->hModule, 1);
  if (m == nullptr) return 0;
  pdev->geom.grayLevels = QVGrayLevels(m->wGrayLevels);
  pdev->geom.bandCompression = (m->bFlagsA & QV40A_BAND_COMPRESS) ? 1 : 0;
  pdev->geom.halftoneLevels = m->wHalftoneLevels;
  pdev->geom.panelAvailable = static_cast<BYTE>(m->wFlagsC & 0x3F);
  // Both flag updates clear the bit before setting it, so a capability of the real model does not
  // survive when the first model lacks it.
  pdev->flags2 = static_cast<BYTE>((pdev->flags2 & ~QV40P2_JOBCONTROL) | ((m->bFlagsA & QV40A_JOB_CONTROL) ? QV40P2_JOBCONTROL : 0));
  pdev->flags1 = static_cast<BYTE>((pdev->flags1 & ~QV40P1_ROP3) | ((m->bFlagsB & 0x02) ? QV40P1_ROP3 : 0));
  QV40Free(m);
  return 1;
}

// The core's view of the model and the job.
void FillCoreRecords(PQVPDEV40 pdev) {
  // Copies out of geom and the flag bytes, so it belongs at the end of QVSetPDevice, once a change
  // of command level has had its effect. A later change to those fields does not reach caps or job
  // by itself.
  pdev->caps.modelId = static_cast<LONG>(pdev->geom.modelId);
  pdev->caps.greyCaps = static_cast<LONG>(pdev->geom.grayLevels);
  pdev->caps.jobControl = (pdev->flags2 & QV40P2_JOBCONTROL) ? 1 : 0;
  pdev->job.copies = pdev->geom.copies;
  pdev->job.rasterMode = (pdev->flags1 & QV40P1_RASTER) ? 1 : 0;
  pdev->job.rasterOption = (pdev->flags1 & QV40P1_COMPRESS) ? 1 : 0;
  pdev->job.fineshadeOn = (pdev->flags1 & QV40P1_FINESHADE) ? 1 : 0;
  pdev->job.fontCardCount = static_cast<LONG>(pdev->fontCardCount);
  for (int i = 0; i < QV_MAX_FONT_CARDS; ++i) pdev->job.fontCards[i] = pdev->fontCards[i];
  // Images: compression by the record's raster flag, the row-delta form
  // where the model has the band compression commands.
  pdev->caps.imageRules = QV_IMAGE_RULES_40;
  pdev->caps.textRules = QV_TEXT_RULES_40;
  // The shipped device fonts are all single-byte.
  QVResetTextState(&pdev->text);
  pdev->text.dbcsCharSet = QV_NO_DBCS_CHARSET;
  pdev->caps.rasterCaps = static_cast<LONG>(pdev->geom.bandCompression);
  // Manual feed: the page-end test takes the first page of a sheet pair when
  // duplex printing starts on the back (the devmode's duplex mode), as the
  // turned-page models do.
  if (pdev->flags2 & QV40P2_MANUALFEED) pdev->caps.caps2 |= QV_DLG_MANUAL_FEED;
  pdev->job.manualFeedFlags = pdev->manualFeed;
  pdev->job.duplexOn = (pdev->layoutFlags & QV40LF_DUPLEX) ? 1 : 0;
  pdev->job.duplexStart = (pdev->layoutFlags & QV40LF_DUPLEXMODE) ? 1 : 0;
  if (pdev->job.duplexStart) pdev->caps.caps1 |= QV_CAP_ROTATE180;
}

}  // namespace

// A count outside 2 to 101 is replaced by 101 and not clamped to the nearer end: 64 stays 64,
// while 0, 1 and 102 all become 101.
ULONG QVGrayLevels(ULONG v) { return v >= 2 && v <= 101 ? v : 101; }

// Accepts a null handle, so the release paths need no test of their own.
void QVFreeModule(HANDLE hModule) {
  if (hModule) EngFreeModule(hModule);
}

// Expects a zeroed record, as QV40PoolAlloc delivers it, and a devmode that has been validated.
// Fills geom with form ids and unzoomed pixel sizes; the later steps turn these into printer ids
// and zoomed sizes. On FALSE the record is partly filled and the caller must release it.
BOOL QVSetPDevice(HANDLE hPrinter, PQVPDEV40 pdev, const QVMODELINFO40* model, const QVDEVPROPERTY* property,
                  const QVDEVMODE40* pdm, const QVFORMBASE40* formBase, const QVPAPERTABLE40* paperTable) {
  QVPAGE40& g = pdev->geom;
  pdev->magic = QV40_PDEV_MAGIC;
  pdev->hPrinter = hPrinter;
  CopyWide(pdev->deviceName, pdm->modelName, 32);
  pdev->colorAdjust = pdm->colorAdjust;
  pdev->memoryClass = model->wTTCache;
  pdev->hPalette = nullptr;
  pdev->resetPending = 0;

  // The record's flags mix two sources: the user's choices from the devmode's feature word and the
  // abilities from the model table. The later steps test flags1 and flags2 and not the devmode.
  const WORD f = pdm->featureFlags;
  BYTE f1 = 0, f2 = 0;
  if (f & QV40F_COMPRESS) f1 |= QV40P1_COMPRESS;
  if (f & QV40F_RASTER) f1 |= QV40P1_RASTER;
  if (f & 0x0020) f1 |= QV40P1_FINESHADE;
  if (f & 0x0040) f1 |= QV40P1_CLIPPATH;
  if (model->bFlagsA & QV40A_JOB_CONTROL) f2 |= QV40P2_JOBCONTROL;
  if (model->bFlagsB & 0x02) f1 |= QV40P1_ROP3;
  if (model->bFlagsB & 0x80) f2 |= QV40P2_MANUALFEED;
  if (f & QV40F_ZOOM) f2 |= QV40P2_ZOOM;
  pdev->flags1 = f1;
  pdev->flags2 = f2;

  // Font cards, the non-zero slots first.
  pdev->fontCardCount = 0;
  // Closes the gaps between the cards: slots 0, 7, 0, 3, 0 become 7, 3, 0, 0, 0 with a count of 2.
  // Readers can therefore stop at fontCardCount.
  for (int i = 0; i < 5; ++i) pdev->fontCards[i] = 0;
  for (int i = 0; i < 5; ++i)
    if (property->fontCards[i]) pdev->fontCards[pdev->fontCardCount++] = property->fontCards[i];
  pdev->substTableId = model->wSubstTableId;

  // Geometry.
  g.modelId = model->wModelId;
  g.orientation = pdm->dm.dmOrientation == 2 ? 2 : 1;
  g.paperId = static_cast<ULONG>(pdm->dm.dmPaperSize);
  g.copies = pdm->dm.dmCopies;
  g.scale = pdm->dm.dmScale > 0 ? static_cast<ULONG>(pdm->dm.dmScale) : 100;
  g.memoryTotal = property->memoryTotal;
  g.memoryInstalled = property->memoryInstalled;
  g.cacheMode = model->wTTCache;
  g.grayLevels = QVGrayLevels(model->wGrayLevels);
  g.modelDpiX = model->wResX;
  g.modelDpiY = model->wResY;
  // Quality -4 prints at the model's full resolution, -3 at half, and any other value, a positive
  // dpi number included, at a quarter. A 600 dpi model gives 600, 300 or 150.
  const SHORT q = pdm->dm.dmPrintQuality;
  const ULONG div = q == -4 ? 1 : q == -3 ? 2 : 4;
  g.dpiX = g.modelDpiX / div;
  g.dpiY = g.modelDpiY / div;
  // The integer division above can yield 0 even from a non-zero model value, 3 / 4 for instance,
  // so the divided values are tested as well as the model's.
  if (g.dpiX == 0 || g.dpiY == 0 || g.modelDpiX == 0 || g.modelDpiY == 0) return FALSE;

  WORD fw = 0, fl = 0;
  if (!QVGetFormMMSize(static_cast<INT>(g.paperId), formBase, &fw, &fl)) return FALSE;
  g.formWidth = fw;
  g.formLength = fl;
  const bool zoom = (f & QV40F_ZOOM) != 0;
  // The page is laid out for paperId, while zoom may feed another sheet. PaperExtent gets both:
  // the first for the sizes, the second for the narrow left margin.
  const INT fed = zoom ? pdm->zoomPaperId : static_cast<INT>(g.paperId);
  Extent e{};
  if (!PaperExtent(&g, model, formBase, paperTable, static_cast<INT>(g.paperId), fed, &e)) return FALSE;
  g.marginLeft = e.marginLeft;
  g.marginTop = e.marginTop;
  g.printWidth = e.printWidth;
  g.printHeight = e.printHeight;
  g.physWidth = e.physWidth;
  g.physHeight = e.physHeight;

  // Zoom.
  g.zoomX = g.zoomY = 100;
  // The percentages come straight from the devmode, or are worked out from the document form and
  // the fed one. If the fit cannot be found, 100 stays in force.
  if (zoom) {
    if (pdm->flagsB & QV40B_ZOOM_PERCENT) {
      g.zoomX = pdm->zoomX;
      g.zoomY = pdm->zoomY;
    } else {
      LONG fit = 0;
      if (QVFitZoomPercent(formBase, pdm->zoomPaperId, static_cast<INT>(g.paperId), &fit)) g.zoomX = g.zoomY = fit;
    }
  }
  // A zoom that would leave no page (a damaged devmode) prints unzoomed.
  if (g.zoomX <= 0 || g.zoomY <= 0) g.zoomX = g.zoomY = 100;

  // Panel and limits.
  g.halftoneLevels = model->wHalftoneLevels;
  g.panelAvailable = static_cast<BYTE>(model->wFlagsC & 0x3F);
  g.panelOn = static_cast<BYTE>(pdm->panelFlags & 7);
  // Four groups of minimum, maximum and step, in the order top, left, front, back. The array is
  // copied as raw bytes, so its order and its SHORT type must match offsetLimits.
  const SHORT limits[12] = {model->sTopMin,   model->sTopMax,   static_cast<SHORT>(model->wTopStep),
                            model->sLeftMin,  model->sLeftMax,  static_cast<SHORT>(model->wLeftStep),
                            model->sFrontMin, model->sFrontMax, static_cast<SHORT>(model->wFrontStep),
                            model->sBackMin,  model->sBackMax,  static_cast<SHORT>(model->wBackStep)};
  std::memcpy(g.offsetLimits, limits, sizeof limits);
  g.topOffset = pdm->topOffset;
  g.leftOffset = pdm->leftOffset;
  g.mediaType = pdm->mediaType;
  g.dlValue = pdm->dlValue;
  g.modelWord31 = model->wCompressLevel;
  g.bandCompression = (model->bFlagsA & QV40A_BAND_COMPRESS) ? 1 : 0;
  g.outputBinAvailable = model->wStdTrayCount != 0 ? 1 : 0;
  g.outputFace = pdm->outputFace;

  // Watermark, manual feed, channel, halftone levels.
  pdev->watermarkMode = pdm->watermarkFlags;
  // The byte count is that of the record's field, so the devmode's watermark must keep the same
  // layout.
  std::memcpy(&pdev->watermark, &pdm->watermark, sizeof pdev->watermark);
  CopyAnsi(pdev->watermarkBitmapPath, pdm->watermarkBitmap, sizeof pdm->watermarkBitmap,
           sizeof pdev->watermarkBitmapPath);
  pdev->watermarkDone = 0;
  pdev->manualFeed = pdm->manualFeed;
  QVInitChnl40(pdev, hPrinter);
  pdev->job.pageCount = 0;
  pdev->job.fineshadeDensity = static_cast<SHORT>(pdm->enhHalftoneA);
  pdev->job.fineshadeBright = static_cast<SHORT>(pdm->enhHalftoneB);

  // A separate flag word for the font code. Its TrueType cache bit also decides in DrvResetPDEV
  // whether a cache is taken over, freed or left alone.
  ULONG ff = 0;
  if (pdm->fontSubst) ff |= QV40FF_SUBST;
  if (pdm->flagsB & QV40B_BASELINE) ff |= QV40FF_BASELINE;
  if (f & QV40F_TTCACHE) ff |= QV40FF_TTCACHE;
  if (f & QV40F_DBCS_QUICK) ff |= QV40FF_DBCS_QUICK;
  if (f1 & QV40P1_COMPRESS) ff |= QV40FF_COMPRESS;
  pdev->fontFlags = ff;
  // A new record starts without a cache. It gains one later, or inherits the old record's table in
  // DrvResetPDEV.
  pdev->tt.cells = nullptr;
  pdev->tt.usedCells = 0;

  // Overlay.
  QVOVLREC& o = pdev->ovl;
  o.ovlOn = static_cast<LONG>(pdm->ovlOn);
  pdev->ovlForm = pdm->ovlForm;
  o.ovlFormNumber = static_cast<WORD>(pdm->ovlForm);
  o.ovlKind = static_cast<SHORT>(pdm->ovlKind);
  o.pageSelection = static_cast<SHORT>(pdm->ovlPlacement);
  pdev->ovlWord636 = pdm->ovlWord636;
  o.formResolution = pdm->ovlResolution;
  pdev->ovlResolution = pdm->ovlResolution;
  o.fileKind = static_cast<SHORT>(pdm->ovlCreateKind);
  o.functionLevel = static_cast<SHORT>(pdm->commandLevel);
  o.macroId = static_cast<SHORT>(pdm->ovlMacro);
  CopyAnsi(o.formPath, pdm->ovlFileName, sizeof pdm->ovlFileName, sizeof o.formPath);
  pdev->ovlFileSize = pdm->ovlFileSize;
  pdev->ovlDone = pdev->ovlCreated = 0;
  // The capabilities change only when the job creates an overlay form and the model does not list
  // the form's command level. The tests run left to right, so the replacement is not tried for
  // other jobs, and its failure fails the whole set-up.
  WORD levels[16];
  const INT nLevels = QVCopyCommandLevels(model, levels, 16);
  if (QVOvlIsCreate(&o, QV_OVL_ANY) && !QVOvlIsSameCommandLevel(&o, levels, nLevels) &&
      QVOvlChangeCapabilities40(pdev) != 1)
    return FALSE;

  QVLocSetPDevice(pdev, pdm);
  FillCoreRecords(pdev);
  return TRUE;
}

// Besides filling the engine's block, this rewrites geom's printWidth and printHeight with the
// zoomed values. It therefore runs once per record, after QVSetPDevice and before the centring in
// QVAdjustPDevice, which relies on the zoomed size.
void QVSetGDIINFO(PQVPDEV40 pdev, const QVDEVMODE40* pdm, const QVFORMBASE40* formBase, ULONG cjCaps,
                  ULONG* pCaps, GDIINFO* out) {
  QVPAGE40& g = pdev->geom;
  GDIINFO gi{};
  gi.ulVersion = 0x20B;
  gi.ulTechnology = DT_RASPRINTER;
  gi.cBitsPixel = 1;
  gi.cPlanes = 1;
  gi.ulNumColors = 2;
  gi.flRaster = 0;
  gi.flTextCaps = 7125;

  DWORD area[4] = {};
  ULONG horz, vert;
  // The form's area is in tenths of a millimetre and not turned, hence the division by 10 and the
  // swap for landscape. The fallback starts from pixels that are already turned: 4800 at 600 dpi
  // is 4800 * 254 / 6000 = 203 mm.
  if (QVGetFormImageArea(static_cast<INT>(g.paperId), formBase, area)) {
    const ULONG w = (area[2] > area[0] ? area[2] - area[0] : 0) / 10;
    const ULONG h = (area[3] > area[1] ? area[3] - area[1] : 0) / 10;
    horz = g.orientation == 2 ? h : w;
    vert = g.orientation == 2 ? w : h;
  } else {
    horz = Scaled(g.printWidth, 254, g.dpiX * 10);
    vert = Scaled(g.printHeight, 254, g.dpiY * 10);
  }
  // Scaling enlarges the page the application sees and lowers its logical resolution by the same
  // factor. At scale 50, 203 mm is reported as 406 and 600 dpi as 300, while the pixel count stays
  // the same. Half the divisor is added to round.
  gi.ulHorzSize = (horz * 100 + g.scale / 2) / g.scale;
  gi.ulVertSize = (vert * 100 + g.scale / 2) / g.scale;

  const ULONG zx = static_cast<ULONG>(g.zoomX), zy = static_cast<ULONG>(g.zoomY);
  gi.ulLogPixelsX = (g.dpiX * zx / 100 * g.scale + 50) / 100;
  gi.ulLogPixelsY = (g.dpiY * zy / 100 * g.scale + 50) / 100;
  // The aspect values carry the zoom but not the scale. The diagonal is the horizontal value times
  // 1.414, about the square root of 2: 600 gives 848.
  gi.ulAspectX = g.dpiX * zx / 100;
  gi.ulAspectY = g.dpiY * zy / 100;
  gi.ulAspectXY = gi.ulAspectX * 1414 / 1000;
  gi.xStyleStep = gi.yStyleStep = 1;
  gi.denStyleStep = static_cast<LONG>(gi.ulAspectX / 50);
  gi.ptlPhysOffset.x = static_cast<LONG>(g.marginLeft * zx / 100);
  gi.ptlPhysOffset.y = static_cast<LONG>(g.marginTop * zy / 100);
  gi.szlPhysSize.cx = static_cast<LONG>(g.physWidth * zx / 100);
  gi.szlPhysSize.cy = static_cast<LONG>(g.physHeight * zy / 100);
  // The printable size is taken from the zoomed sheet less its zoomed margins, so the three
  // figures agree after rounding. A sheet of 5000 with margins of 100 at 50 percent gives 2500 - 2
  // * 50 = 2400. The signed type lets a negative result be caught and set to 0.
  const LONG hres = gi.szlPhysSize.cx - 2 * gi.ptlPhysOffset.x;
  const LONG vres = gi.szlPhysSize.cy - 2 * gi.ptlPhysOffset.y;
  gi.ulHorzRes = hres > 0 ? static_cast<ULONG>(hres) : 0;
  gi.ulVertRes = vres > 0 ? static_cast<ULONG>(vres) : 0;
  g.printWidth = gi.ulHorzRes;
  g.printHeight = gi.ulVertRes;

  DEVHTINFO ht{};
  DWORD type = 0, needed = 0;
  // Stored halftone data replaces the defaults only when the call succeeds and the size is exactly
  // that of DEVHTINFO; a shorter or longer record is ignored as a whole.
  const DWORD rc = EngGetPrinterData(pdev->hPrinter, const_cast<LPWSTR>(QV40_REG_HTINFO), &type,
                                     reinterpret_cast<LPBYTE>(&ht), sizeof ht, &needed);
  if (rc == ERROR_SUCCESS && needed == sizeof ht) {
    gi.ciDevice = ht.ColorInfo;
    gi.ulDevicePelsDPI = ht.DevPelsDPI;
    gi.ulHTPatternSize = ht.HTPatternSize;
  } else {
    gi.ciDevice = kDefColorInfo;
    gi.ulDevicePelsDPI = 0;
    gi.ulHTPatternSize = PickDefaultHTPatSize(gi.ulLogPixelsX, gi.ulLogPixelsY, FALSE);
  }
  // Checks both sources, since a stored index can also lie beyond the last pattern size.
  if (gi.ulHTPatternSize > HT_PATSIZE_MAX_INDEX) gi.ulHTPatternSize = kDefHTPatSize;
  gi.ulPrimaryOrder = PRIMARY_ORDER_ABC;
  gi.ulHTOutputFormat = HT_FORMAT_1BPP;
  gi.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  gi.ulNumPalReg = 0;
  gi.ulVRefresh = 0;

  pdev->ht.htFlags = 0;
  pdev->ht.htMaxEntries = 2;
  pdev->ht.htFormatA = 1;
  pdev->ht.htFormatB = 255;
  pdev->ht.htMaskColour = 0;
  pdev->ht.htPalette[0] = 0xFFFFFF;
  pdev->ht.htPalette[1] = 0;

  // out receives the complete block for QVSetDevInfo, while the engine's buffer gets no more than
  // the cjCaps bytes it has room for.
  if (out) *out = gi;
  if (pCaps) std::memcpy(pCaps, &gi, cjCaps < sizeof gi ? cjCaps : sizeof gi);
  (void)pdm;
}

// Must follow the loading of the font metrics, because the font count is reported here, and
// QVSetGDIINFO, whose pattern index it passes on.
BOOL QVSetDevInfo(DEVINFO* pdi, ULONG cjDevInfo, PQVPDEV40 pdev, const GDIINFO* pgdi) {
  DEVINFO di{};
  // The OR binds tighter than the conditional: either the clip path flag or a halftone level of 7
  // and up selects the larger value, which differs only in bit 0x008.
  di.flGraphicsCaps = (pdev->flags1 & QV40P1_CLIPPATH) || pdev->geom.halftoneLevels >= 7 ? 0x53F : 0x537;
  // The default height follows the vertical resolution: 600 * 96 / 720 = 80 pixels.
  const LONG height = static_cast<LONG>(pdev->geom.dpiY * 96 / 720);
  di.lfDefaultFont.lfHeight = height;
  di.lfDefaultFont.lfPitchAndFamily = 0x12;
  if (pdev->flags1 & QV40P1_RASTER) di.lfDefaultFont.lfCharSet = GETACP() == 0xFFFF ? 255 : 0;
  di.lfAnsiVarFont.lfHeight = height;
  di.lfAnsiVarFont.lfPitchAndFamily = 0x12;
  di.lfAnsiFixFont.lfHeight = height;
  di.lfAnsiFixFont.lfPitchAndFamily = 0x11;
  di.cFonts = pdev->fontCount;
  HPALETTE pal = nullptr;
  if (!QVDevInfoPalette(&di, (pdev->flags1 & QV40P1_RASTER) != 0, pgdi ? pgdi->ulHTPatternSize : kDefHTPatSize,
                        kDefHTPatSize, &pal))
    return FALSE;
  // From here the record owns the palette, and Fail or DrvDisablePDEV deletes it.
  pdev->hPalette = pal;
  if (pdi) std::memcpy(pdi, &di, cjDevInfo < sizeof di ? cjDevInfo : sizeof di);
  return TRUE;
}

// Looks up geom.paperId as a form id, so it has to be called before QVAdjustPDevice overwrites
// that field. An unknown form or a zero model resolution counts as not fitting.
BOOL QVPaperSizeCheck(PQVPDEV40 pdev, const QVMODELINFO40* model, const QVDEVMODE40*, const QVFORMBASE40* formBase,
                      const QVPAPERTABLE40*) {
  const QVFORMENTRY40* e = QV40FindForm(formBase, static_cast<INT>(pdev->geom.paperId));
  if (e == nullptr || model->wResX == 0 || model->wResY == 0) return FALSE;
  // The model's limits are pixels at full resolution, the form's sizes tenths of a millimetre. A
  // limit of 4960 at 600 dpi becomes 2100, and a form of exactly that size still passes.
  auto mm = [](ULONG limit, ULONG dpi) { return (limit * 254 + dpi / 2) / dpi; };
  return e->dwWidth >= mm(model->wMinWidth, model->wResX) && e->dwWidth <= mm(model->wMaxWidth, model->wResX) &&
         e->dwLength >= mm(model->wMinLength, model->wResY) && e->dwLength <= mm(model->wMaxLength, model->wResY);
}

// Centres the zoomed page on the fed sheet by adding half the difference of the printable sizes to
// the sheet's margin. With a margin of 100, a sheet width of 4800 and a page width of 3400, the
// left margin becomes 100 + 700 = 800. The arithmetic is signed because the page can be the wider
// one: 4900 gives 50.
BOOL QVMarginCentering(PQVPDEV40 pdev, const QVMODELINFO40* model, const QVDEVMODE40* pdm,
                       const QVFORMBASE40* formBase, const QVPAPERTABLE40* paperTable) {
  Extent e{};
  if (!PaperExtent(&pdev->geom, model, formBase, paperTable, pdm->zoomPaperId, pdm->zoomPaperId, &e)) return FALSE;
  QVPAGE40& g = pdev->geom;
  g.marginLeft = static_cast<ULONG>(LONG(e.marginLeft) + (LONG(e.printWidth) - LONG(g.printWidth)) / 2);
  g.marginTop = static_cast<ULONG>(LONG(e.marginTop) + (LONG(e.printHeight) - LONG(g.printHeight)) / 2);
  return TRUE;
}

namespace {

// The printer's paper id of a form: the form base's entry, then the
// model's paper list (its last entry, the user size, excluded); 256 when
// either lacks it.
ULONG PrinterPaper(const QVMODELINFO40* model, const QVFORMBASE40* formBase, ULONG formId) {
  WORD prn = QV40_FORM_USER;
  for (WORD i = 0; formBase && i < formBase->wCount; ++i)
    if (formBase->Entry[i].wFormId == formId) {
      prn = formBase->Entry[i].wPrnPaperId;
      break;
    }
  // The last entry is the user size, so a list with a single entry has nothing to search and the
  // result is the user form.
  const INT n = model->wPaperCount;
  const WORD* list = n > 1 ? QV40ModelWords(model, model->wPaperIndex, n) : nullptr;
  for (INT i = 0; list && i + 1 < n; ++i)
    if (list[i] == prn) return prn;
  return QV40_FORM_USER;
}

}  // namespace

// The last step of the set-up. Before it geom.paperId and outputPaperId are form ids, after it the
// printer's paper ids, so a second call would look up the wrong numbers.
BOOL QVAdjustPDevice(HANDLE, PQVPDEV40 pdev, const QVMODELINFO40* model, const QVDEVPROPERTY* property,
                     const QVDEVMODE40* pdm, const QVFORMBASE40* formBase, const QVPAPERTABLE40* paperTable) {
  QVPAGE40& g = pdev->geom;
  // The fed sheet is the devmode's zoom paper when zoom is on, and also when the document's form
  // lies outside the model's limits.
  const bool zoom = (pdev->flags2 & QV40P2_ZOOM) != 0;
  if (zoom || !QVPaperSizeCheck(pdev, model, pdm, formBase, paperTable))
    g.outputPaperId = pdm->zoomPaperId;
  else
    g.outputPaperId = g.paperId;

  // The formula below needs tenths of a millimetre, so unit 0 is converted first and other units
  // are used as they stand. The result is truncated: 2100 at 600 dpi gives 4960.
  LONG w = pdm->customWidth, l = pdm->customLength;
  if (pdm->customUnit == 0) {
    w = Convertmminch(w, FALSE);
    l = Convertmminch(l, FALSE);
  }
  g.customWidth = static_cast<ULONG>(LONG(g.dpiX) * w / 254);
  g.customLength = static_cast<ULONG>(LONG(g.dpiY) * l / 254);

  // The source is chosen while outputPaperId is still a form id, so this must stay above the
  // translation below. The devmode's alternative source flag overrides the requested source, and
  // automatic selection is passed through unchanged.
  if (!(pdm->flagsB & QV40B_ALT_SOURCE))
    g.paperSource = pdm->dm.dmDefaultSource == QV40_SOURCE_AUTO
                        ? QV40_SOURCE_AUTO
                        : QVChangeSource(property, pdm, static_cast<LONG>(g.outputPaperId), model);
  else
    g.paperSource = model->wAltSource;

  const ULONG docForm = g.paperId;
  g.paperId = PrinterPaper(model, formBase, docForm);
  g.outputPaperId = PrinterPaper(model, formBase, g.outputPaperId);

  // Centring applies to a fitted zoom only; with explicit percentages the margins stay as they
  // were. The fed form is taken from the devmode because outputPaperId no longer holds a form id.
  if (zoom && !(pdm->flagsB & QV40B_ZOOM_PERCENT) && pdm->zoomCentre == 1) {
    // The centring works on forms, before their printer ids.
    return QVMarginCentering(pdev, model, pdm, formBase, paperTable);
  }
  return TRUE;
}

namespace {

// What DrvEnablePDEV loads for itself and frees before it returns.
struct Loaded {
  PQVMODELINFO40 model = nullptr;
  PQVFORMBASE40 formBase = nullptr;
  PQVDEVPROPERTY property = nullptr;
  PQVPAPERTABLE40 paperTable = nullptr;
  // Runs on each return of DrvEnablePDEV, with null members skipped. On a failure it runs after
  // Fail has released the module, so nothing held here may depend on the module being loaded.
  ~Loaded() {
    if (paperTable) QV40Free(paperTable);
    if (property) QV40Free(property);
    if (formBase) QV40Free(formBase);
    if (model) QV40Free(model);
  }
};

// Can be called at any stage after the module is loaded, since the zeroed record makes the parts
// not yet built null. The module goes last. A new resource taken during the set-up needs its
// release both here and in DrvDisablePDEV.
DHPDEV Fail(PQVPDEV40 pdev, HANDLE module) {
  if (pdev) {
    if (pdev->hPalette) EngDeletePalette(pdev->hPalette);
    QVFreeIFIMetrics(pdev);
    QVFreeChnl(&pdev->chnl);
    QV40PoolFree(pdev);
  }
  QVFreeModule(module);
  return nullptr;
}

}  // namespace

// Once the module is loaded, each failure has to leave through Fail, or the module and the record
// leak. The tables in ld free themselves.
DHPDEV DrvEnablePDEV(DEVMODEW* pdmIn, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                     ULONG cjDevInfo, DEVINFO* pdi, LPWSTR pwszHdev, LPWSTR, HANDLE hPrinter) {
  QV40UseServices(&QV40KernelServices);
  // 1. The driver's own file, for its resources.
  HANDLE module = EngLoadModule(EngGetDriverName(reinterpret_cast<HANDLE>(pwszHdev)));
  if (module == nullptr) return nullptr;
  // 2. The record.
  auto* pdev = static_cast<PQVPDEV40>(QV40PoolAlloc(sizeof(QVPDEV40)));
  if (pdev == nullptr) return Fail(nullptr, module);
  pdev->hModule = module;

  // 3. The model by the printer's driver name (at most 32 characters).
  WCHAR driverName[33] = {};
  if (!QVGetPrinterPortName(hPrinter, driverName, 3)) return Fail(pdev, module);
  LPSTR ansi = QVUnicodeToMultibyte40(driverName);
  if (ansi == nullptr) return Fail(pdev, module);
  const INT modelId = QVGetPrinterID(module, ansi);
  QV40Free(ansi);
  if (modelId < 1) return Fail(pdev, module);

  // 4. Model table and form base.
  Loaded ld;
  ld.model = QVGetModelInfo40(module, modelId);
  if (ld.model == nullptr) return Fail(pdev, module);
  ld.formBase = QVGetFormBase(module, hPrinter, ld.model);
  if (ld.formBase == nullptr) return Fail(pdev, module);

  // 5. Device property: the printer's, validated, else the model default;
  // the printer's name only when it fits the field with its terminator.
  ld.property = static_cast<PQVDEVPROPERTY>(QV40Alloc(sizeof(QVDEVPROPERTY)));
  if (ld.property == nullptr) return Fail(pdev, module);
  QVLoadDeviceProperty(module, ld.model, ld.formBase, hPrinter, ld.property);

  // 6. The devmode.
  QVDEVMODE40 dm;
  std::memset(&dm, 0, sizeof dm);
  if (!QVStartDevmode40(module, pdmIn, hPrinter, ld.model, ld.formBase, &dm)) return Fail(pdev, module);

  // 7. Paper table and validation.
  ld.paperTable = QVGetPaperTable40(module);
  if (ld.paperTable == nullptr) return Fail(pdev, module);
  // Works on dm before QVSetPDevice copies its values into the record; later corrections to dm
  // would miss the fields already copied.
  QVValidateDevMode(ld.model, &dm, ld.property, hPrinter, ld.formBase, ld.paperTable);

  // 8. The record, the capability block, the device information and the
  // final adjustment. (The vector mode's device-font metrics are loaded
  // with the device fonts.)
  if (!QVSetPDevice(hPrinter, pdev, ld.model, ld.property, &dm, ld.formBase, ld.paperTable))
    return Fail(pdev, module);
  // Vector mode offers the printer's fonts; a raster PDEV has none.
  if ((pdev->flags1 & QV40P1_RASTER) == 0 && QVLoadIFIMetrics(pdev, 1) == 0) return Fail(pdev, module);
  // gi carries the halftone pattern index from QVSetGDIINFO to QVSetDevInfo. It is kept apart from
  // the engine's buffer, which may be shorter than the structure or absent.
  GDIINFO gi{};
  QVSetGDIINFO(pdev, &dm, ld.formBase, cjCaps, pdevcaps, &gi);
  if (!QVSetDevInfo(pdi, cjDevInfo, pdev, &gi)) return Fail(pdev, module);
  if (!QVAdjustPDevice(hPrinter, pdev, ld.model, ld.property, &dm, ld.formBase, ld.paperTable))
    return Fail(pdev, module);

  // 9. The driver offers no standard patterns.
  for (ULONG i = 0; phsurfPatterns && i < cPat; ++i) phsurfPatterns[i] = nullptr;
  // The engine now holds the record as an opaque handle and gives it back to DrvDisablePDEV to be
  // freed.
  return reinterpret_cast<DHPDEV>(pdev);
}

// The engine's own handle for the device is not known until DrvEnablePDEV has returned, so it is
// stored here.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev) pdev->hdev = hdev;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return;
  if (pdev->hPalette) EngDeletePalette(pdev->hPalette);
  // A cache table handed over by a reset is no longer here; one still
  // present is this record's own.
  if (pdev->tt.cells) QV40PoolFree(pdev->tt.cells);
  if (pdev->pen.dash) QV40PoolFree(pdev->pen.dash);
  QVFreeIFIMetrics(pdev);
  QVFreeChnl(&pdev->chnl);
  // The handle is saved because the record that holds it is freed first. Clearing the magic
  // beforehand removes the mark that QVSetPDevice put on a live record.
  HANDLE module = pdev->hModule;
  pdev->magic = 0;
  QV40PoolFree(pdev);
  QVFreeModule(module);
}

// Both records must pass the check before anything moves, so a FALSE leaves them untouched. The
// old record stays valid and is still released by DrvDisablePDEV.
BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  PQVPDEV40 from = QVCheckPDev40(dhpdevOld);
  PQVPDEV40 to = from ? QVCheckPDev40(dhpdevNew) : nullptr;
  if (to == nullptr) return FALSE;
  // 1. The TrueType cache: taken over whole, the old record keeping no
  // pointer to it (so only one of them frees it); freed when the new record
  // has no cache.
  const bool fromCache = (from->fontFlags & QV40FF_TTCACHE) != 0;
  const bool toCache = (to->fontFlags & QV40FF_TTCACHE) != 0;
  if (fromCache && toCache) {
    // The new record's own table would be lost when tt is overwritten, so it is freed first,
    // unless both records already point to the same one.
    if (to->tt.cells && to->tt.cells != from->tt.cells) QV40PoolFree(to->tt.cells);
    to->tt = from->tt;
    from->tt = QVTTCACHE40{};
  } else if (fromCache && from->tt.cells) {
    QV40PoolFree(from->tt.cells);
    from->tt = QVTTCACHE40{};
  }
  // 2. The job: its state, the bytes not yet delivered and the page count.
  QVHandOverChnl(&to->chnl, &from->chnl);
  to->job.pageCount = from->job.pageCount;
  // The page count normally runs on across the reset. It starts again at 0 when the old record fed
  // manually and both low bits of its manualFeed were set.
  if ((from->flags2 & QV40P2_MANUALFEED) && (from->manualFeed & 3) == 3) to->job.pageCount = 0;
  // 3. Overlay and watermark state; the next page does the full set-up.
  to->ovlCreated = from->ovlCreated;
  // The new record was set up with these marks at 0. Without the copies a job already under way
  // would look as if neither the overlay nor the watermark had been handled.
  to->watermarkDone = from->watermarkDone;
  to->resetPending = 1;
  return TRUE;
}
