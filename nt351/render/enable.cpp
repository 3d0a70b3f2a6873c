// Driver entry and device record: DrvEnablePDEV, DrvCompletePDEV,
// DrvDisablePDEV and QVSetPDevice.
#include <cstring>

#include "nt351/render/channel.h"
#include "nt351/render/devcaps.h"
#include "nt351/render/entries.h"
#include "nt351/render/fonts.h"
#include "nt351/render/forms.h"
#include "nt351/render/jobctl.h"
#include "nt351/render/layout.h"
#include "nt351/render/lineattr.h"
#include "nt351/render/overlay.h"
#include "nt351/render/pdev.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"
#include "settings/userforms.h"

PQVPDEV351 QVCheckPDev(void* p) {
  auto* pdev = static_cast<PQVPDEV351>(p);
  if (pdev == nullptr || pdev->magic != QV_PDEV_MAGIC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

namespace {

// The resources live in this DLL: when the module is not known yet, it is
// the module of the printer's driver file, else the one this code is in.
void FindModule(HANDLE hPrinter) {
  if (QVGetModule() != nullptr) return;
  HMODULE mod = nullptr;
  DWORD needed = 0;
  GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed);
  if (needed) {
    auto* info = static_cast<DRIVER_INFO_2W*>(GlobalAlloc(GPTR, needed));
    if (info && GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed) &&
        info->pDriverPath)
      mod = GetModuleHandleW(info->pDriverPath);
    if (info) GlobalFree(info);
  }
  if (mod == nullptr) mod = KrtModuleOf(reinterpret_cast<const void*>(&FindModule));
  QVSetModule(mod);
}

bool IsCurrentVersion(const DEVMODEW* dm) {
  return dm->dmDriverVersion == QV_DRIVER_VERSION && dm->dmSpecVersion == QV_SPEC_VERSION &&
         dm->dmSize == QV_DEVMODE_PUBLIC && dm->dmDriverExtra == QV_DEVMODE_EXTRA;
}

INT ModelIdOf(LPCWSTR name) {
  LPSTR ansi = QVUnicodeToMultibyte(name);
  if (ansi == nullptr) return -1;
  INT id = QVGetPrinterID(ansi);
  GlobalFree(ansi);
  return id;
}

// Copies at most 32 characters of a possibly unterminated name.
void CopyName(WCHAR* dst, const WCHAR* src) {
  std::memset(dst, 0, 32 * sizeof(WCHAR));
  for (int i = 0; i < 31 && src[i]; ++i) dst[i] = src[i];
}

const QVPRINTAREA* FindArea(const QVPRINTAREA* area, DWORD rows, LONG id) {
  for (DWORD i = 0; area && i < rows; ++i)
    if (area[i].wPaperID == id) return &area[i];
  return nullptr;
}

LONG HighestFormLevel(const QVMODELINFO* model) {
  DWORD cb = QVModelSize(model);
  LONG best = -1;
  for (INT i = 0; i < model->sFormLevelCount; ++i) {
    WORD w;
    if (!QVModelWord(model, cb, model->sFormLevelIndex + i, &w)) break;
    if (static_cast<LONG>(w) > best) best = w;
  }
  return best;
}

struct Loaded {
  PQVMODELINFO model = nullptr;
  QVPRINTAREA* area = nullptr;
  PQVFORMENTRY forms = nullptr;
  QVPAPERSIZE* sizes = nullptr;
  PQVPDEV351 pdev = nullptr;
  ~Loaded() {
    if (model) GlobalFree(model);
    if (area) GlobalFree(area);
    if (forms) GlobalFree(forms);
    if (sizes) GlobalFree(sizes);
  }
};

void FreeRecord(PQVPDEV351 pdev) {
  if (pdev->hpal) EngDeletePalette(pdev->hpal);
  pdev->hpal = nullptr;
  if (pdev->pHT) GlobalFree(pdev->pHT);
  pdev->pHT = nullptr;
  QVLocFreeIFIMetrics(pdev, 1);
  QVFreeChnl(pdev);
  pdev->magic = 0;
  GlobalFree(pdev);
}

}  // namespace

INT QVSetJobSettings(PQVPDEV351 pdev, const QVMODELINFO* model, const QVDEVMODE351* pdm, HANDLE hPrinter) {
  const DEVMODEW& dm = pdm->dm;
  // Paper, orientation, resolution shift and copies of the job.
  LONG s = QVGetResFactor(model, pdm);
  if (s < 0 || s > 2) s = 0;
  pdev->resShift = s;
  pdev->orientation = dm.dmOrientation;
  pdev->paperId = dm.dmPaperSize;
  pdev->zoomOn = static_cast<LONG>(pdm->dwZoom);
  pdev->outPaperId = pdev->zoomOn ? static_cast<LONG>(pdm->dwZoomPaper) : pdev->paperId;
  pdev->copies = dm.dmCopies;

  // Source.
  if (pdm->dwManualFeedOpt)
    pdev->source = model->sSpecialSource;
  else if (dm.dmDefaultSource == DMBIN_AUTO)
    pdev->source = DMBIN_AUTO;
  else
    pdev->source = QVChangeSource(pdm, pdev->paperId, model);

  // Settings.
  pdev->rasterOption = static_cast<LONG>(pdm->dwCompress);
  pdev->rasterMode = static_cast<LONG>(pdm->dwGraphicsMode);
  LONG cards = pdm->lFontCardCount;
  if (cards < 0) cards = 0;
  if (cards > QV_MAX_FONT_CARDS) cards = QV_MAX_FONT_CARDS;
  pdev->fontCardCount = cards;
  for (LONG i = 0; i < cards; ++i) pdev->fontCards[i] = pdm->dwFontCards[i];
  CopyName(pdev->modelName, pdm->szModelName);
  if (pdev->pHT) pdev->pHT->ca = pdm->ca;
  pdev->highSpeed = static_cast<LONG>(pdm->dwHighSpeed);
  pdev->fineshadeOn = static_cast<LONG>(pdm->dwFineshade);
  pdev->fineshadeDensity = pdm->sFsDensity;
  pdev->fineshadeBright = pdm->sFsBright;
  pdev->ignorePaperSize = static_cast<LONG>(pdm->dwJobSZ);
  pdev->edgefin = static_cast<LONG>(pdm->dwJobRI);
  pdev->tonerSave = static_cast<LONG>(pdm->dwJobSN);
  pdev->topOffset = pdm->lOffsetTop;
  pdev->leftOffset = pdm->lOffsetLeft;
  pdev->paperType = static_cast<LONG>(pdm->dwMedia);
  pdev->duplexOn = static_cast<LONG>(pdm->dwDuplex);
  pdev->bindEdge = static_cast<LONG>(pdm->dwBindEdge);
  pdev->duplexOption = static_cast<LONG>(pdm->dwDuplexWord);
  pdev->bindFront = static_cast<LONG>(pdm->dwBindMarginFront);
  pdev->bindBack = static_cast<LONG>(pdm->dwBindMarginBack);
  pdev->duplexStart = static_cast<LONG>(pdm->dwDuplexStart);
  pdev->rotate180 = static_cast<LONG>(pdm->dwRotate180);
  pdev->duplexUnit = static_cast<LONG>(pdm->dwDuplexUnit);
  pdev->userForms = static_cast<LONG>(pdm->dwUserForms);
  pdev->density = pdm->wDensity;
  pdev->layoutOn = static_cast<LONG>(pdm->dwLayout);
  pdev->layoutOrder = static_cast<LONG>(pdm->dwLayoutOrder);
  pdev->pagesPerSheet = static_cast<LONG>(pdm->dwPagesPerSheet);
  pdev->bookMode = static_cast<LONG>(pdm->dwBookbind);
  pdev->wmOn = static_cast<LONG>(pdm->dwStamp);
  pdev->wmFirstPageOnly = static_cast<LONG>(pdm->dwStampFirstOnly);
  pdev->wmShipped = static_cast<LONG>(pdm->dwStampShipped);
  pdev->wmPrinted = 0;
  static_assert(sizeof pdm->Stamp == QV_STAMP_SIZE);
  std::memcpy(pdev->stamp, &pdm->Stamp, QV_STAMP_SIZE);
  pdev->ovlOn = static_cast<LONG>(pdm->dwOverlay);
  pdev->ovlFormNumber = pdm->wOverlayNo;
  pdev->ovlKind = static_cast<SHORT>(pdm->wOverlayKind);
  pdev->fileKind = static_cast<SHORT>(pdm->wOverlayFileKind);
  pdev->functionLevel = static_cast<SHORT>(pdm->wFormLevel);
  pdev->ovlHandle = pdm->lOverlayHandle;
  pdev->macroId = -1;
  pdev->pageSelection = 2;
  static_assert(sizeof pdev->formPath == sizeof pdm->szOverlayName);
  std::memcpy(pdev->formPath, pdm->szOverlayName, sizeof pdev->formPath);
  pdev->formPath[sizeof pdev->formPath - 1] = '\0';
  pdev->ttCacheKind = model->sTTCache;
  pdev->ttDownload = model->sTTCache == 0 ? 0 : static_cast<LONG>(pdm->dwTTCache);
  pdev->printerMemKB = pdm->dwMemory;
  pdev->modelMemKB = static_cast<DWORD>(model->sDefMemory);
  SHORT zoom[2] = {100, 100};
  LONG fit[2] = {0, 0};
  if (!QVGetPrintableZoomPower(pdev->paperId, pdev->outPaperId, hPrinter, model, pdm, zoom, fit)) return 0;
  // A zero zoom would divide by zero wherever a position is unzoomed.
  pdev->zoomX = zoom[0] > 0 ? zoom[0] : 100;
  pdev->zoomY = zoom[1] > 0 ? zoom[1] : 100;
  pdev->fitOffX = fit[0];
  pdev->fitOffY = fit[1];
  pdev->zoomMode = static_cast<LONG>(pdm->dwZoomMode);
  pdev->fitPlacement = static_cast<LONG>(pdm->dwFitPlace);
  pdev->upPosition = pdev->layoutOn && pdev->bookMode == 2 ? 2 : 1;
  pdev->bookCycle = 0;
  return 1;
}

INT QVSetPageGeometry(PQVPDEV351 pdev, const QVMODELINFO* model, const QVPRINTAREA* paperEntry,
                      const QVDEVMODE351* pdm, const QVFORMENTRY* paperForm, const QVFORMENTRY* outForm) {
  const LONG s = pdev->resShift;
  const bool portrait = pdev->orientation == 1;
  LONG xr = model->sResX, yr = model->sResY;
  LONG ml = model->sMarginLeft, mt = model->sMarginTop, mr = model->sMarginRight, mb = model->sMarginBottom;
  LONG id = pdev->paperId;
  LONG userW, userH;
  QVUserPaperSize(model, pdm, &userW, &userH);
  if (id == QV_PAPER_USER) {
    LONG w = userW, h = userH;
    if (portrait) {
      pdev->physWidth = w >> s;
      pdev->physHeight = h >> s;
      pdev->printWidth = (w - ml - mr) >> s;
      pdev->printHeight = (h - mt - mb) >> s;
    } else {
      pdev->physWidth = h >> s;
      pdev->physHeight = w >> s;
      pdev->printWidth = (h - ml - mr) >> s;
      pdev->printHeight = (w - mt - mb) >> s;
    }
    pdev->orgX = ml >> s;
    pdev->orgY = mt >> s;
  } else if (!QVIsUserForm(id)) {
    if (paperEntry == nullptr) return 0;
    LONG pw = paperEntry->wWidth, ph = paperEntry->wLength;
    LONG mmW = 0, mmH = 0;
    QVGetPaperMMSize(id, &mmW, &mmH);
    LONG W = QVrdiv(xr * mmW, 254), H = QVrdiv(yr * mmH, 254);
    if (portrait) {
      pdev->physWidth = (pw + ml + mr) >> s;
      pdev->physHeight = (ph + mt + mb) >> s;
      pdev->orgX = ((W - pw) >> s) / 2;
      pdev->orgY = ((H - ph) >> s) / 2;
      if (pdev->orgX < (ml >> s)) pdev->orgX = ml >> s;
      if (pdev->orgY < (mt >> s)) pdev->orgY = mt >> s;
      pdev->printWidth = pw >> s;
      pdev->printHeight = ph >> s;
    } else {
      pdev->physWidth = (ph + ml + mr) >> s;
      pdev->physHeight = (pw + mt + mb) >> s;
      pdev->orgX = ((H - ph) >> s) / 2;
      pdev->orgY = ((W - pw) >> s) / 2;
      if (pdev->orgX < (mt >> s)) pdev->orgX = mt >> s;
      if (pdev->orgY < (ml >> s)) pdev->orgY = ml >> s;
      pdev->printWidth = ph >> s;
      pdev->printHeight = pw >> s;
    }
  } else {
    if (paperForm == nullptr) return 0;
    LONG w = static_cast<LONG>(paperForm->dwWidth), h = static_cast<LONG>(paperForm->dwLength);
    LONG l = static_cast<LONG>(paperForm->dwLeft), t = static_cast<LONG>(paperForm->dwTop);
    LONG r = static_cast<LONG>(paperForm->dwRight), b = static_cast<LONG>(paperForm->dwBottom);
    if (portrait) {
      pdev->physWidth = (xr * w / 254) >> s;
      pdev->physHeight = (yr * h / 254) >> s;
      pdev->orgX = (xr * l / 254) >> s;
      pdev->orgY = (yr * t / 254) >> s;
      pdev->printWidth = (xr * (r - l) / 254) >> s;
      pdev->printHeight = (yr * (b - t) / 254) >> s;
      if (pdev->orgX < (ml >> s)) pdev->orgX = ml >> s;
      if (pdev->orgY < (mt >> s)) pdev->orgY = mt >> s;
    } else {
      pdev->physWidth = (yr * h / 254) >> s;
      pdev->physHeight = (xr * w / 254) >> s;
      pdev->orgX = (yr * t / 254) >> s;
      pdev->orgY = (xr * l / 254) >> s;
      pdev->printWidth = (yr * (b - t) / 254) >> s;
      pdev->printHeight = (xr * (r - l) / 254) >> s;
      if (pdev->orgX < (mt >> s)) pdev->orgX = mt >> s;
      if (pdev->orgY < (ml >> s)) pdev->orgY = ml >> s;
    }
    if (paperForm->wStdPaper != QV_PAPER_USER && paperEntry) {
      LONG capW = (portrait ? paperEntry->wWidth : paperEntry->wLength) >> s;
      LONG capH = (portrait ? paperEntry->wLength : paperEntry->wWidth) >> s;
      if (pdev->printWidth > capW) pdev->printWidth = capW;
      if (pdev->printHeight > capH) pdev->printHeight = capH;
    }
  }

  // Unzoomed origin, fit offsets, output paper.
  pdev->unzoomedOrg[0] = pdev->unzoomedOrg[2] = pdev->orgX;
  pdev->unzoomedOrg[1] = pdev->unzoomedOrg[3] = pdev->orgY;
  pdev->fitOffX >>= s;
  pdev->fitOffY >>= s;
  pdev->outPaperWidth = userW >> s;
  pdev->outPaperHeight = userH >> s;

  // Layout power and zoom.
  LONG P = 100;
  LONG* xs[] = {&pdev->physWidth, &pdev->orgX, &pdev->printWidth, &pdev->outPaperWidth, &pdev->fitOffX};
  LONG* ys[] = {&pdev->physHeight, &pdev->orgY, &pdev->printHeight, &pdev->outPaperHeight, &pdev->fitOffY};
  if (pdev->layoutOn) {
    P = QVGetUpPower(pdev);
    for (LONG* v : xs) *v = *v * P / 100;
    for (LONG* v : ys) *v = *v * P / 100;
  }
  for (LONG* v : xs) *v = *v * pdev->zoomX / 100;
  for (LONG* v : ys) *v = *v * pdev->zoomY / 100;

  // User forms become their standard papers.
  if (!pdev->zoomOn) {
    if (QVIsUserForm(pdev->paperId) && paperForm) pdev->paperId = pdev->outPaperId = paperForm->wStdPaper;
  } else {
    if (QVIsUserForm(pdev->paperId) && paperForm) pdev->paperId = paperForm->wStdPaper;
    if (QVIsUserForm(pdev->outPaperId) && outForm) {
      LONG w = (xr * static_cast<LONG>(outForm->dwWidth) / 254) >> s;
      LONG h = (yr * static_cast<LONG>(outForm->dwLength) / 254) >> s;
      if (!portrait) {
        LONG t = w;
        w = h;
        h = t;
      }
      if (pdev->layoutOn) {
        w = w * P / 100;
        h = h * P / 100;
      }
      pdev->outPaperWidth = w * pdev->zoomX / 100;
      pdev->outPaperHeight = h * pdev->zoomY / 100;
      pdev->outPaperId = outForm->wStdPaper;
    }
  }
  return 1;
}

INT QVSetModelValues(PQVPDEV351 pdev, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  const LONG xr = model->sResX, yr = model->sResY;
  pdev->modelId = model->sModelID;
  pdev->xRes = xr;
  pdev->yRes = yr;
  pdev->greyCaps = model->sUnused66;
  pdev->jobControl = model->sUnused68;
  pdev->rasterCaps = model->sCompress;
  pdev->substSelector = static_cast<WORD>(model->sFontSubst);
  pdev->caps1 = model->dwCapFlags;
  pdev->caps2 = model->dwDlgFlags;
  pdev->caps3 = model->dwJobFlags;
  pdev->chnl.jobId = -1;
  pdev->chnl.held = 0;
  pdev->pageCount = 0;
  pdev->resetFlag = 0;
  for (LONG& v : pdev->cachedPage) v = -1;

  // A form created at another function level prints with the first
  // model's capabilities.
  if (QVOvlIsCreate(pdev, QV_OVL_ANY) && pdev->functionLevel != HighestFormLevel(model) &&
      !QVOvlChangeCapabilities(pdev))
    return 0;

  // Output bin.
  pdev->outBinFlag = model->sStdTrayCount > 0 ? 1 : 0;
  pdev->outTray = pdm->wOutTray;
  pdev->manualFeedFlags = pdm->wManualFeed;
  return 1;
}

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
  FindModule(hDriver);
  Loaded L;

  // The caller's devmode.
  auto* dmBuf = static_cast<PQVDEVMODE351>(GlobalAlloc(GPTR, sizeof(QVDEVMODE351)));
  if (dmBuf == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  struct FreeDm {
    PQVDEVMODE351 p;
    ~FreeDm() { GlobalFree(p); }
  } freeDm{dmBuf};
  QVDEVMODE351& dm = *dmBuf;
  bool usable = false;
  if (pdmIn) {
    if (IsCurrentVersion(pdmIn)) {
      std::memcpy(&dm, pdmIn, sizeof dm);
      usable = true;
    } else {
      usable = QVMergeOldDevmode(&dm, pdmIn, hDriver) == 1;
    }
  }

  // The model, and the devmode to print with.
  INT modelId = 0;
  WCHAR devName[33] = {};
  if (pwszDeviceName)
    for (int i = 0; i < 32 && pwszDeviceName[i]; ++i) devName[i] = pwszDeviceName[i];
  WCHAR modelName[33] = {};
  if (usable) CopyName(modelName, dm.szModelName);
  if (usable && QVWStrcmp(modelName, devName) == 0) {
    modelId = ModelIdOf(modelName);
    if (modelId < 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    L.model = static_cast<PQVMODELINFO>(QVGetResource(modelId, QVRES_MODELINFO));
    if (L.model == nullptr || QVModelSize(L.model) < sizeof(QVMODELINFO)) return nullptr;
    if (!QVSetFormName(L.model, &dm, hDriver)) return nullptr;
  } else {
    std::memset(&dm, 0, sizeof dm);
    bool saved = QVGetRegDevmode(hDriver, &dm) != 0;
    if (saved) {
      CopyName(modelName, dm.szModelName);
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
    if (pdmIn) QVMergeStranger(&dm, pdmIn, static_cast<DWORD>(pdmIn->dmSize) + pdmIn->dmDriverExtra);
  }

  // Installation data, then validation.
  QVMergeRegData(hDriver, &dm);
  if (QVValidateDevMode(L.model, &dm, hDriver) < 0) return nullptr;

  // Paper table.
  L.area = static_cast<QVPRINTAREA*>(QVGetResource(modelId, QVRES_PRINTAREA));
  if (L.area == nullptr) return nullptr;
  DWORD rows = static_cast<DWORD>(GlobalSize(L.area) / sizeof(QVPRINTAREA));
  LONG listed = L.model->sStdPaperCount + L.model->sExtPaperCount;
  if (listed >= 0 && static_cast<DWORD>(listed) < rows) rows = static_cast<DWORD>(listed);

  // The paper and the output paper must be known.
  INT formCount = 0;
  L.forms = QVGetFormBase(hDriver, L.model, &formCount);
  if (L.forms == nullptr) return nullptr;
  LONG key = dm.dm.dmPaperSize;
  if (key == QV_PAPER_WIDE_A4 && dm.dm.dmOrientation == 2) key = 9;
  const QVPRINTAREA* entry = FindArea(L.area, rows, key);
  const QVFORMENTRY* paperForm = QVIsUserForm(dm.dm.dmPaperSize) ? QVFindForm(L.forms, formCount, dm.dm.dmPaperSize)
                                                                 : nullptr;
  if (entry == nullptr) {
    const QVFORMENTRY* f = QVFindForm(L.forms, formCount, key);
    if (f == nullptr) return nullptr;
    if (f->wStdPaper != QV_PAPER_USER) {
      entry = FindArea(L.area, rows, f->wStdPaper);
      if (entry == nullptr) return nullptr;
    }
  }
  const QVFORMENTRY* outForm = nullptr;
  if (QVIsUserForm(static_cast<LONG>(dm.dwZoomPaper))) {
    outForm = QVFindForm(L.forms, formCount, static_cast<LONG>(dm.dwZoomPaper));
    if (outForm == nullptr) return nullptr;
  }

  // The record and its halftone block.
  auto* pdev = static_cast<PQVPDEV351>(GlobalAlloc(GPTR, sizeof(QVPDEV351)));
  if (pdev == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pdev->pHT = static_cast<QVHTBLOCK*>(GlobalAlloc(GPTR, sizeof(QVHTBLOCK)));
  if (pdev->pHT == nullptr) {
    GlobalFree(pdev);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!QVSetPDevice(pdev, L.model, entry, &dm, hDriver, paperForm, outForm)) {
    FreeRecord(pdev);
    return nullptr;
  }

  // Device fonts.
  if (!pdev->rasterMode && !QVLocLoadIFIMetrics(pdev, 1)) {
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
  if (pdevcaps) std::memcpy(pdevcaps, &gi, cjCaps < sizeof gi ? cjCaps : sizeof gi);
  if (!QVSetDevInfo(pdi, cjDevInfo, pdev, &gi)) {
    FreeRecord(pdev);
    return nullptr;
  }

  // Over-size paper prints on the zoom output paper.
  if (QVIsOverSizePaper(dm.dm.dmPaperWidth, dm.dm.dmPaperLength, L.model) && dm.dwZoom != 1)
    pdev->paperId = pdev->outPaperId = static_cast<LONG>(dm.dwZoomPaper);

  // No device patterns.
  if (phsurfPatterns)
    for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;
  return reinterpret_cast<DHPDEV>(pdev);
}

void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev) pdev->hdev = hdev;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev == nullptr) return;
  QVFreeDashCache(pdev);
  FreeRecord(pdev);
}
