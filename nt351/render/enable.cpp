// Driver entry and device record: DrvEnablePDEV, DrvCompletePDEV,
// DrvDisablePDEV and QVSetPDevice.
#include <cstring>

#include "nt351/render/bitblt.h"
#include "nt351/render/bookfile.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/layout.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/core/magic.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/textout.h"
#include "nt351/render/core/ttcache.h"
#include "nt351/render/devcaps.h"
#include "nt351/render/doccycle.h"
#include "nt351/render/entries.h"
#include "nt351/render/fonts.h"
#include "nt351/render/forms.h"
#include "nt351/render/pdev.h"
#include "nt351/render/sink.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"
#include "settings/userforms.h"

// Builds the device record that stands for one printer setup and tears it down again.
// DrvEnablePDEV settles on a devmode and a model, finds the paper rows, allocates a zeroed record
// and fills it through QVSetPDevice, then loads device fonts and reports capabilities to the
// engine. The engine holds the record as an opaque handle, hands in its own handle through
// DrvCompletePDEV and ends it with DrvDisablePDEV. Tables read from resources are borrowed during
// creation and freed before it returns, so what the record needs from them is copied as values.
// Core code reaches the record through the QVDEV view that QVDevice refreshes.
static_assert(offsetof(QVPDEV351, magic) == 0);
// Turns an engine handle back into a record. The assertion above pins the mark to offset 0, so a
// generic check can look at it without knowing the record's layout.
PQVPDEV351 QVCheckPDev(void* p) { return static_cast<PQVPDEV351>(QVCheckMagic(p, QV_PDEV_MAGIC)); }

namespace {

// Adapter with the signature of the QVDEV blit callback. ctx is the bltCtx that QVDevice stores,
// that is, the record itself, so callers of pfnBlt need not know the record's type.
BOOL DeviceBlt(void* ctx, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4) {
  return QVDeviceBlt(static_cast<PQVPDEV351>(ctx), psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask,
                     pbo, pptlBrush, rop4);
}

}  // namespace

// Refreshes the view embedded in the record and returns it. Most fields point into the record, but
// the halftone block, current surface and engine handle are copied as they are now, so call this
// again after one of them changes. The result is valid only as long as the record.
QVDEV* QVDevice(PQVPDEV351 pdev) {
  QVDEV& d = pdev->dev;
  d.chnl = &pdev->chnl;
  d.page = &pdev->page;
  d.ps = &pdev->ps;
  d.caps = &pdev->caps;
  d.job = &pdev->job;
  d.ovl = &pdev->ovl;
  d.tt = &pdev->tt;
  d.text = &pdev->text;
  d.bar = &pdev->bar;
  d.ht = pdev->pHT;
  QVHtBltOf(pdev->pHT, &d.htb);
  d.psoCurrent = static_cast<SURFOBJ*>(pdev->psoCurrent);
  d.pfnBlt = DeviceBlt;
  d.bltCtx = pdev;
  d.hdev = pdev->hdev;
  return &d;
}

namespace {

// The resources live in this DLL: when the module is not known yet, it is
// the module of the printer's driver file, else the one this code is in.
void FindModule(HANDLE hPrinter) {
  // The first module found is kept; later calls leave it alone.
  if (QVGetModule() != nullptr) return;
  HMODULE mod = nullptr;
  DWORD needed = 0;
  // With no buffer the call can only report the size it needs. If it fails for another reason,
  // needed stays 0 and the fallback below picks the module.
  GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed);
  if (needed) {
    auto* info = static_cast<DRIVER_INFO_2W*>(GlobalAlloc(GPTR, needed));
    if (info && GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed) &&
        info->pDriverPath)
      mod = GetModuleHandleW(info->pDriverPath);
    if (info) GlobalFree(info);
  }
  // Catches each way the lookup can come up empty: no size, no memory, a failed query, no path, or
  // a file that is not loaded under that path.
  if (mod == nullptr) mod = KrtModuleOf(reinterpret_cast<const void*>(&FindModule));
  QVSetModule(mod);
}

// Looks the name up in its multibyte form. A failed conversion gives -1, which callers reject
// together with other ids below 1.
INT ModelIdOf(LPCWSTR name) {
  LPSTR ansi = QVUnicodeToMultibyte(name);
  if (ansi == nullptr) return -1;
  INT id = QVGetPrinterID(ansi);
  GlobalFree(ansi);
  return id;
}

// Returns the first row with this id, or null for no match or no table. The result points into the
// table and dies with it.
const QVPRINTAREA* FindArea(const QVPRINTAREA* area, DWORD rows, LONG id) {
  for (DWORD i = 0; area && i < rows; ++i)
    if (area[i].wPaperID == id) return &area[i];
  return nullptr;
}

// Owns what DrvEnablePDEV loads, so that each of its returns, success included, frees it. Nothing
// that outlives that call may point into these blocks. The device record itself is released
// separately, through FreeRecord.
struct Loaded {
  PQVMODELINFO model = nullptr;
  QVPAPERS papers{};
  QVPAPERSIZE* sizes = nullptr;
  PQVPDEV351 pdev = nullptr;
  ~Loaded() {
    if (model) GlobalFree(model);
    QVFreePapers(&papers);
    if (sizes) GlobalFree(sizes);
  }
};

}  // namespace

void QVCopyModelName(WCHAR* dst, const WCHAR* src) {
  // Clearing all 32 characters first means the copy, which stops at index 30, always ends in a
  // zero. It also means dst and src must not overlap.
  std::memset(dst, 0, 32 * sizeof(WCHAR));
  for (int i = 0; i < 31 && src[i]; ++i) dst[i] = src[i];
}

// Tries the printable-area table first, then the user forms, whose standard paper may lead back to
// a row in that table. The entry, paperForm and outForm results point into the two tables held in
// out, so they last until QVFreePapers.
INT QVFindPapers(HANDLE hPrinter, const QVMODELINFO* model, INT modelId, const QVDEVMODE351* pdm, QVPAPERS* out) {
  *out = QVPAPERS{};
  out->area = static_cast<QVPRINTAREA*>(QVGetResource(modelId, QVRES_PRINTAREA));
  if (out->area == nullptr) return 0;
  // The block may be larger than the resource data, as GlobalSize can report a rounded size, so
  // the row count is cut to the papers the model lists. With room for 42 rows and 30 standard plus
  // 10 extra papers, 40 rows are searched.
  DWORD rows = static_cast<DWORD>(GlobalSize(out->area) / sizeof(QVPRINTAREA));
  LONG listed = model->sStdPaperCount + model->sExtPaperCount;
  if (listed >= 0 && static_cast<DWORD>(listed) < rows) rows = static_cast<DWORD>(listed);

  // The paper and the output paper must be known.
  INT formCount = 0;
  out->forms = QVGetFormBase(hPrinter, model, &formCount);
  if (out->forms == nullptr) {
    QVFreePapers(out);
    return 0;
  }
  const DEVMODEW& dm = pdm->dm;
  LONG key = dm.dmPaperSize;
  // Landscape wide A4 borrows the printable area of paper 9, which is A4. Only the search key
  // changes; the devmode keeps its own paper id.
  if (key == QV_PAPER_WIDE_A4 && dm.dmOrientation == 2) key = 9;
  out->entry = FindArea(out->area, rows, key);
  out->paperForm = QVIsUserForm(dm.dmPaperSize) ? QVFindForm(out->forms, formCount, dm.dmPaperSize) : nullptr;
  if (out->entry == nullptr) {
    const QVFORMENTRY* f = QVFindForm(out->forms, formCount, key);
    if (f == nullptr) {
      QVFreePapers(out);
      return 0;
    }
    // A form with no standard paper behind it is still accepted. entry then stays null, and
    // QVSetPageGeometry sizes the page from the form alone.
    if (f->wStdPaper != QV_PAPER_USER) {
      out->entry = FindArea(out->area, rows, f->wStdPaper);
      if (out->entry == nullptr) {
        QVFreePapers(out);
        return 0;
      }
    }
  }
  if (QVIsUserForm(static_cast<LONG>(pdm->dwZoomPaper))) {
    out->outForm = QVFindForm(out->forms, formCount, static_cast<LONG>(pdm->dwZoomPaper));
    if (out->outForm == nullptr) {
      QVFreePapers(out);
      return 0;
    }
  }
  return 1;
}

// Resetting the whole structure drops the pointers into the freed tables and makes a second call
// harmless. That happens when QVFindPapers fails and the Loaded destructor runs afterwards.
void QVFreePapers(QVPAPERS* p) {
  if (p->area) GlobalFree(p->area);
  if (p->forms) GlobalFree(p->forms);
  *p = QVPAPERS{};
}

// DrvEnablePDEV calls this after the GDIINFO is filled, so the engine is told about the page as
// first computed and only the paper ids change here. With dwZoom equal to 1 the ids stay as they
// are.
void QVOverSizeToZoomPaper(PQVPDEV351 pdev, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  if (QVIsOverSizePaper(pdm->dm.dmPaperWidth, pdm->dm.dmPaperLength, model) && pdm->dwZoom != 1)
    pdev->page.paperId = pdev->page.outPaperId = static_cast<LONG>(pdm->dwZoomPaper);
}

namespace {

// Also used on records that are only partly filled: they are allocated zeroed, so handles that
// were never set are skipped.
void FreeRecord(PQVPDEV351 pdev) {
  if (pdev->hpal) EngDeletePalette(pdev->hpal);
  pdev->hpal = nullptr;
  if (pdev->pHT) GlobalFree(pdev->pHT);
  pdev->pHT = nullptr;
  QVLocFreeIFIMetrics(pdev, 1);
  QVFreeChnl(&pdev->chnl);
  QVTTFreeCache(&pdev->tt);
  // A record that goes away in the middle of a booklet sheet leaves no
  // book file behind.
  QVDeleteBookFile(pdev);
  // The mark is wiped while the block is still owned, so it does not go back to the heap looking
  // like a live record.
  pdev->magic = 0;
  GlobalFree(pdev);
}

}  // namespace

INT QVSetJobSettings(PQVPDEV351 pdev, const QVMODELINFO* model, const QVDEVMODE351* pdm, HANDLE hPrinter) {
  const DEVMODEW& dm = pdm->dm;
  // Paper, orientation, resolution shift and copies of the job.
  LONG s = QVGetResFactor(model, pdm);
  // The value is used as a right shift on dot counts, so 0, 1 and 2 mean full, half and quarter
  // resolution: 4800 dots become 2400 at 1. Anything else falls back to full resolution.
  if (s < 0 || s > 2) s = 0;
  pdev->page.resShift = s;
  pdev->page.orientation = dm.dmOrientation;
  pdev->page.paperId = dm.dmPaperSize;
  pdev->page.zoomOn = static_cast<LONG>(pdm->dwZoom);
  pdev->page.outPaperId = pdev->page.zoomOn ? static_cast<LONG>(pdm->dwZoomPaper) : pdev->page.paperId;
  pdev->job.copies = dm.dmCopies;

  // Source.
  if (pdm->dwManualFeedOpt)
    pdev->job.source = model->sSpecialSource;
  else if (dm.dmDefaultSource == DMBIN_AUTO)
    pdev->job.source = DMBIN_AUTO;
  else
    pdev->job.source = QVChangeSource(pdm, pdev->page.paperId, model);

  // Settings.
  pdev->job.rasterOption = static_cast<LONG>(pdm->dwCompress);
  pdev->job.rasterMode = static_cast<LONG>(pdm->dwGraphicsMode);
  LONG cards = pdm->lFontCardCount;
  // Keeps the copy loop between 0 and QV_MAX_FONT_CARDS entries; ids beyond the limit are dropped.
  if (cards < 0) cards = 0;
  if (cards > QV_MAX_FONT_CARDS) cards = QV_MAX_FONT_CARDS;
  pdev->job.fontCardCount = cards;
  for (LONG i = 0; i < cards; ++i) pdev->job.fontCards[i] = pdm->dwFontCards[i];
  QVCopyModelName(pdev->modelName, pdm->szModelName);
  if (pdev->pHT) pdev->pHT->ca = pdm->ca;
  pdev->job.highSpeed = static_cast<LONG>(pdm->dwHighSpeed);
  pdev->job.fineshadeOn = static_cast<LONG>(pdm->dwFineshade);
  pdev->job.fineshadeDensity = pdm->sFsDensity;
  pdev->job.fineshadeBright = pdm->sFsBright;
  pdev->job.ignorePaperSize = static_cast<LONG>(pdm->dwJobSZ);
  pdev->job.edgefin = static_cast<LONG>(pdm->dwJobRI);
  pdev->job.tonerSave = static_cast<LONG>(pdm->dwJobSN);
  pdev->job.topOffset = pdm->lOffsetTop;
  pdev->job.leftOffset = pdm->lOffsetLeft;
  pdev->job.paperType = static_cast<LONG>(pdm->dwMedia);
  pdev->job.duplexOn = static_cast<LONG>(pdm->dwDuplex);
  pdev->job.bindEdge = static_cast<LONG>(pdm->dwBindEdge);
  pdev->job.duplexOption = static_cast<LONG>(pdm->dwDuplexWord);
  pdev->job.bindFront = static_cast<LONG>(pdm->dwBindMarginFront);
  pdev->job.bindBack = static_cast<LONG>(pdm->dwBindMarginBack);
  pdev->job.duplexStart = static_cast<LONG>(pdm->dwDuplexStart);
  pdev->job.rotate180 = static_cast<LONG>(pdm->dwRotate180);
  pdev->job.duplexUnit = static_cast<LONG>(pdm->dwDuplexUnit);
  pdev->job.userForms = static_cast<LONG>(pdm->dwUserForms);
  pdev->job.density = pdm->wDensity;
  pdev->job.layoutOn = static_cast<LONG>(pdm->dwLayout);
  pdev->job.layoutOrder = static_cast<LONG>(pdm->dwLayoutOrder);
  pdev->job.pagesPerSheet = static_cast<LONG>(pdm->dwPagesPerSheet);
  pdev->job.bookMode = static_cast<LONG>(pdm->dwBookbind);
  pdev->wmOn = static_cast<LONG>(pdm->dwStamp);
  pdev->wmFirstPageOnly = static_cast<LONG>(pdm->dwStampFirstOnly);
  pdev->wmShipped = static_cast<LONG>(pdm->dwStampShipped);
  pdev->wmPrinted = 0;
  // The raw copy below is only right while the devmode's stamp block has exactly this size, so a
  // change to either layout stops the build.
  static_assert(sizeof pdm->Stamp == QV_STAMP_SIZE);
  std::memcpy(pdev->stamp, &pdm->Stamp, QV_STAMP_SIZE);
  pdev->ovl.ovlOn = static_cast<LONG>(pdm->dwOverlay);
  pdev->ovl.ovlFormNumber = pdm->wOverlayNo;
  pdev->ovl.ovlKind = static_cast<SHORT>(pdm->wOverlayKind);
  pdev->ovl.fileKind = static_cast<SHORT>(pdm->wOverlayFileKind);
  pdev->ovl.functionLevel = static_cast<SHORT>(pdm->wFormLevel);
  pdev->ovl.ovlHandle = pdm->lOverlayHandle;
  pdev->ovl.macroId = -1;
  pdev->ovl.pageSelection = 2;
  static_assert(sizeof pdev->ovl.formPath == sizeof pdm->szOverlayName);
  std::memcpy(pdev->ovl.formPath, pdm->szOverlayName, sizeof pdev->ovl.formPath);
  // The devmode's path may fill its field without a terminator; the last character is given up to
  // guarantee one.
  pdev->ovl.formPath[sizeof pdev->ovl.formPath - 1] = '\0';
  pdev->ttCacheKind = model->sTTCache;
  // A model without a TrueType cache turns download off whatever the devmode asks for.
  pdev->job.ttDownload = model->sTTCache == 0 ? 0 : static_cast<LONG>(pdm->dwTTCache);
  pdev->job.fontSubst = static_cast<LONG>(pdm->dwFontSubst);
  pdev->printerMemKB = pdm->dwMemory;
  pdev->modelMemKB = static_cast<DWORD>(model->sDefMemory);
  // Preset to 100 percent and no offset before the zoom is worked out. If that step fails the
  // function returns 0 with the fields above already written, so the caller must discard the
  // record or treat it as unfinished.
  SHORT zoom[2] = {100, 100};
  LONG fit[2] = {0, 0};
  if (!QVGetPrintableZoomPower(pdev->page.paperId, pdev->page.outPaperId, hPrinter, model, pdm, zoom, fit)) return 0;
  // A zero zoom would divide by zero wherever a position is unzoomed.
  pdev->page.zoomX = zoom[0] > 0 ? zoom[0] : 100;
  pdev->page.zoomY = zoom[1] > 0 ? zoom[1] : 100;
  // These offsets are still at full resolution; QVSetPageGeometry shifts and scales them in place.
  pdev->page.fitOffX = fit[0];
  pdev->page.fitOffY = fit[1];
  pdev->page.zoomMode = static_cast<LONG>(pdm->dwZoomMode);
  pdev->page.fitPlacement = static_cast<LONG>(pdm->dwFitPlace);
  // Works from the job block, so it has to follow the layout settings stored above.
  pdev->job.upPosition = QVGetUpFirstPosition(&pdev->job);
  pdev->job.bookCycle = 0;
  return 1;
}

// Sizes the page in three ways: a custom size from the devmode, a standard paper from its table
// row, or a user form. Each works at full resolution and shifts the result by resShift; layout and
// zoom scaling then apply to all alike.
INT QVSetPageGeometry(PQVPDEV351 pdev, const QVMODELINFO* model, const QVPRINTAREA* paperEntry,
                      const QVDEVMODE351* pdm, const QVFORMENTRY* paperForm, const QVFORMENTRY* outForm) {
  const LONG s = pdev->page.resShift;
  const bool portrait = pdev->page.orientation == 1;
  LONG xr = model->sResX, yr = model->sResY;
  LONG ml = model->sMarginLeft, mt = model->sMarginTop, mr = model->sMarginRight, mb = model->sMarginBottom;
  LONG id = pdev->page.paperId;
  LONG userW, userH;
  QVUserPaperSize(model, pdm, &userW, &userH);
  if (id == QV_PAPER_USER) {
    LONG w = userW, h = userH;
    // In landscape the sheet's length runs along X. For 4800 by 6600 dots, side margins of 100 and
    // a shift of 1, physWidth is 2400 and printWidth 2300 in portrait, but 3300 and 3200 in
    // landscape.
    if (portrait) {
      pdev->page.physWidth = w >> s;
      pdev->page.physHeight = h >> s;
      pdev->page.printWidth = (w - ml - mr) >> s;
      pdev->page.printHeight = (h - mt - mb) >> s;
    } else {
      pdev->page.physWidth = h >> s;
      pdev->page.physHeight = w >> s;
      pdev->page.printWidth = (h - ml - mr) >> s;
      pdev->page.printHeight = (w - mt - mb) >> s;
    }
    pdev->page.orgX = ml >> s;
    pdev->page.orgY = mt >> s;
  } else if (!QVIsUserForm(id)) {
    if (paperEntry == nullptr) return 0;
    LONG pw = paperEntry->wWidth, ph = paperEntry->wLength;
    LONG mmW = 0, mmH = 0;
    QVGetPaperMMSize(id, &mmW, &mmH);
    // Sizes are in tenths of a millimetre, 254 to the inch. At 600 dots per inch a 210 mm width is
    // 600 * 2100 / 254, about 4961 dots.
    LONG W = QVrdiv(xr * mmW, 254), H = QVrdiv(yr * mmH, 254);
    if (portrait) {
      pdev->page.physWidth = (pw + ml + mr) >> s;
      pdev->page.physHeight = (ph + mt + mb) >> s;
      // Centres the printable area on the real sheet, but never closer to the edge than the
      // model's margin. With W 4961 and pw 4720 the origin is 241 / 2 = 120; a margin of 150 would
      // raise it to 150.
      pdev->page.orgX = ((W - pw) >> s) / 2;
      pdev->page.orgY = ((H - ph) >> s) / 2;
      if (pdev->page.orgX < (ml >> s)) pdev->page.orgX = ml >> s;
      if (pdev->page.orgY < (mt >> s)) pdev->page.orgY = mt >> s;
      pdev->page.printWidth = pw >> s;
      pdev->page.printHeight = ph >> s;
    } else {
      pdev->page.physWidth = (ph + ml + mr) >> s;
      pdev->page.physHeight = (pw + mt + mb) >> s;
      pdev->page.orgX = ((H - ph) >> s) / 2;
      pdev->page.orgY = ((W - pw) >> s) / 2;
      // The sheet is turned, so the top margin now limits X and the left margin limits Y.
      if (pdev->page.orgX < (mt >> s)) pdev->page.orgX = mt >> s;
      if (pdev->page.orgY < (ml >> s)) pdev->page.orgY = ml >> s;
      pdev->page.printWidth = ph >> s;
      pdev->page.printHeight = pw >> s;
    }
  } else {
    if (paperForm == nullptr) return 0;
    LONG w = static_cast<LONG>(paperForm->dwWidth), h = static_cast<LONG>(paperForm->dwLength);
    LONG l = static_cast<LONG>(paperForm->dwLeft), t = static_cast<LONG>(paperForm->dwTop);
    // Right and bottom are positions measured from the sheet's left and top edges, not margin
    // widths, so the printable width is r - l. With l 50 and r 2050 at 600 dots per inch it is 600
    // * 2000 / 254 = 4724 dots.
    LONG r = static_cast<LONG>(paperForm->dwRight), b = static_cast<LONG>(paperForm->dwBottom);
    if (portrait) {
      pdev->page.physWidth = (xr * w / 254) >> s;
      pdev->page.physHeight = (yr * h / 254) >> s;
      pdev->page.orgX = (xr * l / 254) >> s;
      pdev->page.orgY = (yr * t / 254) >> s;
      pdev->page.printWidth = (xr * (r - l) / 254) >> s;
      pdev->page.printHeight = (yr * (b - t) / 254) >> s;
      if (pdev->page.orgX < (ml >> s)) pdev->page.orgX = ml >> s;
      if (pdev->page.orgY < (mt >> s)) pdev->page.orgY = mt >> s;
    } else {
      pdev->page.physWidth = (yr * h / 254) >> s;
      pdev->page.physHeight = (xr * w / 254) >> s;
      pdev->page.orgX = (yr * t / 254) >> s;
      pdev->page.orgY = (xr * l / 254) >> s;
      pdev->page.printWidth = (yr * (b - t) / 254) >> s;
      pdev->page.printHeight = (xr * (r - l) / 254) >> s;
      if (pdev->page.orgX < (mt >> s)) pdev->page.orgX = mt >> s;
      if (pdev->page.orgY < (ml >> s)) pdev->page.orgY = ml >> s;
    }
    // A form laid on a standard paper cannot print beyond that paper's own printable area. The
    // limits are shifted first so that both sides are at the record's resolution.
    if (paperForm->wStdPaper != QV_PAPER_USER && paperEntry) {
      LONG capW = (portrait ? paperEntry->wWidth : paperEntry->wLength) >> s;
      LONG capH = (portrait ? paperEntry->wLength : paperEntry->wWidth) >> s;
      if (pdev->page.printWidth > capW) pdev->page.printWidth = capW;
      if (pdev->page.printHeight > capH) pdev->page.printHeight = capH;
    }
  }

  // Unzoomed origin, fit offsets, output paper.
  pdev->page.unzoomedOrg[0] = pdev->page.unzoomedOrg[2] = pdev->page.orgX;
  // Saved before the scaling below changes the origin; X goes to the even indexes and Y to the odd
  // ones.
  pdev->page.unzoomedOrg[1] = pdev->page.unzoomedOrg[3] = pdev->page.orgY;
  // Shifted in place, so running this function again needs fresh offsets from QVSetJobSettings
  // first.
  pdev->page.fitOffX >>= s;
  pdev->page.fitOffY >>= s;
  pdev->page.outPaperWidth = userW >> s;
  pdev->page.outPaperHeight = userH >> s;

  // Layout power and zoom.
  LONG P = 100;
  // Every value that must scale with the page is listed by axis, because the two zooms may differ.
  // A new page measure that should follow layout and zoom belongs in one of these lists.
  LONG* xs[] = {&pdev->page.physWidth, &pdev->page.orgX, &pdev->page.printWidth, &pdev->page.outPaperWidth, &pdev->page.fitOffX};
  LONG* ys[] = {&pdev->page.physHeight, &pdev->page.orgY, &pdev->page.printHeight, &pdev->page.outPaperHeight, &pdev->page.fitOffY};
  if (pdev->job.layoutOn) {
    // Layout is applied first and zoom to its result, with fractions dropped at each step: 4800 at
    // a power of 200 and a zoom of 71 becomes 9600, then 6816.
    P = QVGetUpPower(&pdev->page, &pdev->job);
    for (LONG* v : xs) *v = *v * P / 100;
    for (LONG* v : ys) *v = *v * P / 100;
  }
  for (LONG* v : xs) *v = *v * pdev->page.zoomX / 100;
  for (LONG* v : ys) *v = *v * pdev->page.zoomY / 100;

  // User forms become their standard papers.
  if (!pdev->page.zoomOn) {
    // Ids are replaced only now because the branches above choose by the original id. Without zoom
    // the sheet printed on is the same paper, so both ids change together.
    if (QVIsUserForm(pdev->page.paperId) && paperForm) pdev->page.paperId = pdev->page.outPaperId = paperForm->wStdPaper;
  } else {
    if (QVIsUserForm(pdev->page.paperId) && paperForm) pdev->page.paperId = paperForm->wStdPaper;
    if (QVIsUserForm(pdev->page.outPaperId) && outForm) {
      LONG w = (xr * static_cast<LONG>(outForm->dwWidth) / 254) >> s;
      LONG h = (yr * static_cast<LONG>(outForm->dwLength) / 254) >> s;
      // Form sizes are stored upright, so they are swapped to match a landscape page.
      if (!portrait) {
        LONG t = w;
        w = h;
        h = t;
      }
      // These sizes come fresh from the form, after the loops above have run, so the same layout
      // and zoom scaling is repeated for them.
      if (pdev->job.layoutOn) {
        w = w * P / 100;
        h = h * P / 100;
      }
      pdev->page.outPaperWidth = w * pdev->page.zoomX / 100;
      pdev->page.outPaperHeight = h * pdev->page.zoomY / 100;
      pdev->page.outPaperId = outForm->wStdPaper;
    }
  }
  return 1;
}

// Runs after QVSetJobSettings, since the form check below reads the overlay settings stored there.
INT QVSetModelValues(PQVPDEV351 pdev, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  const LONG xr = model->sResX, yr = model->sResY;
  pdev->caps.modelId = model->sModelID;
  pdev->page.xRes = xr;
  pdev->page.yRes = yr;
  pdev->caps.greyCaps = model->sUnused66;
  pdev->caps.jobControl = model->sUnused68;
  pdev->caps.rasterCaps = model->sCompress;
  pdev->substSelector = static_cast<WORD>(model->sFontSubst);
  pdev->caps.caps1 = model->dwCapFlags;
  pdev->caps.caps2 = model->dwDlgFlags;
  pdev->caps.caps3 = model->dwJobFlags;
  QVAttachChnl(pdev);
  pdev->chnl.jobId = -1;
  pdev->chnl.held = 0;
  pdev->job.pageCount = 0;
  pdev->resetFlag = 0;
  for (LONG& v : pdev->ps.cachedPage) v = -1;
  QVResetTextState(&pdev->text);
  // Set after the text state is reset, so that the reset cannot overwrite it.
  pdev->text.dbcsCharSet = QV_NO_DBCS_CHARSET;

  // A form created at another function level prints with the first
  // model's capabilities.
  if (QVOvlIsCreate(&pdev->ovl, QV_OVL_ANY) && !QVOvlIsSameCommandLevel(&pdev->ovl, pdev->caps.modelId) &&
      !QVOvlChangeCapabilities(&pdev->ovl, &pdev->caps))
    return 0;

  // Output bin.
  pdev->job.outBinFlag = model->sStdTrayCount > 0 ? 1 : 0;
  pdev->job.outTray = pdm->wOutTray;
  pdev->job.manualFeedFlags = pdm->wManualFeed;
  return 1;
}

// The order matters: geometry reads the resolution shift, orientation, zoom and layout that the
// job settings store. The chain stops at the first failure and leaves the record partly filled for
// the caller to free.
INT QVSetPDevice(PQVPDEV351 pdev, const QVMODELINFO* model, const QVPRINTAREA* paperEntry, const QVDEVMODE351* pdm,
                 HANDLE hPrinter, const QVFORMENTRY* paperForm, const QVFORMENTRY* outForm) {
  pdev->magic = QV_PDEV_MAGIC;
  pdev->hPrinter = hPrinter;
  pdev->hpal = nullptr;
  return QVSetJobSettings(pdev, model, pdm, hPrinter) &&
                 QVSetPageGeometry(pdev, model, paperEntry, pdm, paperForm, outForm) &&
                 QVSetModelValues(pdev, model, pdm)
             ? 1
             : 0;
}

DHPDEV DrvEnablePDEV(DEVMODEW* pdmIn, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                     ULONG cjDevInfo, DEVINFO* pdi, LPWSTR, LPWSTR pwszDeviceName, HANDLE hDriver) {
  // Comes first because the model, paper and size tables below are loaded as resources of this
  // module.
  FindModule(hDriver);
  Loaded L;

  // The caller's devmode.
  auto* dmBuf = static_cast<PQVDEVMODE351>(GlobalAlloc(GPTR, sizeof(QVDEVMODE351)));
  if (dmBuf == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Frees the devmode copy on every return below, so the record must take values from it and not
  // pointers.
  struct FreeDm {
    PQVDEVMODE351 p;
    ~FreeDm() { GlobalFree(p); }
  } freeDm{dmBuf};
  QVDEVMODE351& dm = *dmBuf;
  bool usable = false;
  if (pdmIn) {
    // A devmode in the current layout is copied whole; anything else goes through a merge that may
    // decline it, leaving usable false.
    if (QVIsCurrentDevmode(pdmIn)) {
      std::memcpy(&dm, pdmIn, sizeof dm);
      usable = true;
    } else {
      usable = QVMergeOldDevmode(&dm, pdmIn, hDriver) == 1;
    }
  }

  // The model, and the devmode to print with.
  INT modelId = 0;
  // At most 32 of the 33 zeroed characters are filled, so the name stays terminated.
  WCHAR devName[33] = {};
  if (pwszDeviceName)
    for (int i = 0; i < 32 && pwszDeviceName[i]; ++i) devName[i] = pwszDeviceName[i];
  WCHAR modelName[33] = {};
  if (usable) QVCopyModelName(modelName, dm.szModelName);
  // The caller's devmode is taken as the base only when it names this device. Otherwise the
  // printer's saved settings, or the model's defaults, form the base.
  if (usable && QVWStrcmp(modelName, devName) == 0) {
    modelId = ModelIdOf(modelName);
    if (modelId < 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    L.model = static_cast<PQVMODELINFO>(QVGetResource(modelId, QVRES_MODELINFO));
    // A resource too short for the structure is refused before its fields are used.
    if (L.model == nullptr || QVModelSize(L.model) < sizeof(QVMODELINFO)) return nullptr;
    if (!QVSetFormName(L.model, &dm, hDriver)) return nullptr;
  } else {
    // Throws away whatever was copied from the caller, so the saved or default settings start from
    // a clear block.
    std::memset(&dm, 0, sizeof dm);
    bool saved = QVGetRegDevmode(hDriver, &dm) != 0;
    if (saved) {
      QVCopyModelName(modelName, dm.szModelName);
      // Saved settings choose the model by the name they carry; the device name counts only when
      // nothing is saved.
      modelId = ModelIdOf(modelName);
    } else {
      modelId = ModelIdOf(devName);
    }
    if (modelId < 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    L.model = static_cast<PQVMODELINFO>(QVGetResource(modelId, QVRES_MODELINFO));
    if (L.model == nullptr || QVModelSize(L.model) < sizeof(QVMODELINFO)) return nullptr;
    if (!saved && !QVGetDefDevmode(&dm, L.model, hDriver)) return nullptr;
    // Comes after the base is complete, so the caller's settings are laid over full values. The
    // length covers the public part plus the driver's extra bytes.
    if (pdmIn) QVMergeStranger(&dm, pdmIn, static_cast<DWORD>(pdmIn->dmSize) + pdmIn->dmDriverExtra);
  }

  // Installation data, then validation.
  QVMergeRegData(hDriver, &dm);
  // Checks the result of all the merges above, so a setting added later belongs before this call.
  if (QVValidateDevMode(L.model, &dm, hDriver) < 0) return nullptr;

  // The paper table; the paper and the output paper must be known.
  if (!QVFindPapers(hDriver, L.model, modelId, &dm, &L.papers)) return nullptr;

  // The record and its halftone block.
  auto* pdev = static_cast<PQVPDEV351>(GlobalAlloc(GPTR, sizeof(QVPDEV351)));
  if (pdev == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Allocated before QVSetPDevice, because the job settings copy the devmode's ca into this block
  // only when it exists.
  pdev->pHT = static_cast<QVHTBLOCK*>(GlobalAlloc(GPTR, sizeof(QVHTBLOCK)));
  if (pdev->pHT == nullptr) {
    GlobalFree(pdev);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!QVSetPDevice(pdev, L.model, L.papers.entry, &dm, hDriver, L.papers.paperForm, L.papers.outForm)) {
    // From here on the record may hold more than its own memory, so failures go through FreeRecord
    // and not a bare GlobalFree.
    FreeRecord(pdev);
    return nullptr;
  }

  // Device fonts.
  if (!pdev->job.rasterMode && !QVLocLoadIFIMetrics(pdev, 1)) {
    FreeRecord(pdev);
    return nullptr;
  }

  // GDIINFO and DEVINFO.
  L.sizes = static_cast<QVPAPERSIZE*>(QVGetResource(1, QVRES_PAPERSIZE));
  if (L.sizes == nullptr) {
    FreeRecord(pdev);
    return nullptr;
  }
  GDIINFO gi{};
  QVSetGDIINFO(pdev, sizeof gi, &gi, L.sizes, static_cast<DWORD>(GlobalSize(L.sizes)));
  // The caller's buffer may be smaller than the structure; it gets only as many bytes as fit,
  // while QVSetDevInfo below works from the full local copy.
  if (pdevcaps) std::memcpy(pdevcaps, &gi, cjCaps < sizeof gi ? cjCaps : sizeof gi);
  if (!QVSetDevInfo(pdi, cjDevInfo, pdev, &gi)) {
    FreeRecord(pdev);
    return nullptr;
  }

  // Over-size paper prints on the zoom output paper.
  QVOverSizeToZoomPaper(pdev, L.model, &dm);

  // No device patterns.
  if (phsurfPatterns)
    for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;
  // The engine now owns the handle, and DrvDisablePDEV ends it. The model, paper tables and
  // devmode are freed as this returns.
  return reinterpret_cast<DHPDEV>(pdev);
}

// The engine's handle is known only after DrvEnablePDEV has returned, so hdev is still zero while
// the record is being built.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev) pdev->hdev = hdev;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev == nullptr) return;
  // The cache and the temporary copies are reached through the record, so they go before
  // FreeRecord releases it.
  QVFreeDashCache(QVDevice(pdev));
  // A document that never ended leaves no copy of its overlay form or its
  // watermark bitmap.
  QVDropOvlCopy(&pdev->ovl);
  QVDropBmpCopy(pdev);
  FreeRecord(pdev);
}
