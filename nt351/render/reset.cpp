// Settings changed in the middle of a job. The engine either makes a new
// device record and has it carry on the old one's job (DrvResetPDEV), or
// has the record take a new devmode in place (DrvRestartPDEV). Either way
// the job goes on in the same stream: no second job start, no lost bytes.
#include <cstddef>
#include <cstring>

#include "nt351/render/bookfile.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/layout.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/ttcache.h"
#include "nt351/render/devcaps.h"
#include "nt351/render/doccycle.h"
#include "nt351/render/entries.h"
#include "nt351/render/fonts.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// The part of the record a restart derives again; the channel's buffer
// after it is left alone.
constexpr size_t kDerived = offsetof(QVPDEV351, chnlBuffer);

// A sheet in progress is ended with the settings it was begun with: a
// booklet sheet sends both its sides, a sheet of several pages is fed out.
void EndSheetInProgress(PQVPDEV351 pdev) {
  if (QVIsBookMode(pdev)) {
    QVBookFinishSheet(pdev);
  } else if (pdev->job.layoutOn && pdev->job.upPosition != QVGetUpFirstPosition(&pdev->job)) {
    QVSetFF(pdev);
    QVFlushChnl(&pdev->chnl);
  }
}

// What a restart loads, freed whatever way it ends.
struct Restart {
  PQVDEVMODE351 dm = nullptr;
  PQVMODELINFO model = nullptr;
  QVPAPERS papers{};
  QVPAPERSIZE* sizes = nullptr;
  PQVPDEV351 next = nullptr;  // the record as the new devmode makes it
  ~Restart() {
    if (dm) GlobalFree(dm);
    if (model) GlobalFree(model);
    QVFreePapers(&papers);
    if (sizes) GlobalFree(sizes);
    if (next) GlobalFree(next);
  }
};

}  // namespace

INT QVCheckOFCId(PQVPDEV351 pdev, const QVDEVMODE351* pdm) {
  LONG n = pdm->lFontCardCount;
  if (n < 0) n = 0;
  if (n > QV_MAX_FONT_CARDS) n = QV_MAX_FONT_CARDS;
  if (n != pdev->job.fontCardCount) return 0;
  for (LONG i = 0; i < n; ++i)
    if (pdm->dwFontCards[i] != pdev->job.fontCards[i]) return 0;
  return 1;
}

INT QVResetPDevice(PQVPDEV351 pdev, const QVMODELINFO* model, const QVPRINTAREA* paperEntry, const QVDEVMODE351* pdm,
                   const QVFORMENTRY* paperForm, const QVFORMENTRY* outForm) {
  const bool sameCards = QVCheckOFCId(pdev, pdm) == 1;
  const DWORD modelMem = pdev->modelMemKB;
  // The surface was made for the record's graphics mode; it stays.
  const LONG rasterMode = pdev->job.rasterMode;
  if (!QVSetJobSettings(pdev, model, pdm, pdev->hPrinter) ||
      !QVSetPageGeometry(pdev, model, paperEntry, pdm, paperForm, outForm))
    return 0;
  pdev->job.rasterMode = rasterMode;
  pdev->modelMemKB = modelMem;
  pdev->caps.caps1 = model->dwCapFlags;
  pdev->caps.caps2 = model->dwDlgFlags;
  pdev->caps.caps3 = model->dwJobFlags;
  if (QVOvlIsCreate(&pdev->ovl, QV_OVL_ANY) && !QVOvlIsSameCommandLevel(&pdev->ovl, pdev->caps.modelId) &&
      !QVOvlChangeCapabilities(&pdev->ovl, &pdev->caps))
    return 0;
  pdev->wmPrinted = 0;
  // Other font cards: the device fonts are loaded again, into a table of
  // their own (the one in use is the caller's to free once this one
  // stands).
  if (!sameCards && pdev->pFontRec) {
    pdev->pFontRec = nullptr;
    pdev->cBuiltinFonts = pdev->cCardFonts = pdev->cDevFonts = 0;
    if (!QVLocLoadIFIMetrics(pdev, 1)) return 0;
  }
  return 1;
}

BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  PQVPDEV351 from = QVCheckPDev(dhpdevOld);
  PQVPDEV351 to = from ? QVCheckPDev(dhpdevNew) : nullptr;
  if (to == nullptr) return FALSE;
  if (to == from) return Refuse();
  // The glyph cache's memory travels, emptied: nothing counts as downloaded
  // until the new record's page set-up has declared its cells again. The
  // old record forgets it.
  to->job.ttDownload = from->job.ttDownload;
  if (from->job.ttDownload) QVTTHandOverCache(&to->tt, &from->tt);
  // A booklet sheet in progress goes out from the old record, both sides,
  // before the new record writes anything.
  if (QVIsBookMode(from)) QVBookFinishSheet(from);
  QVHandOverChnl(&to->chnl, &from->chnl);
  to->job.pageCount = from->job.pageCount;
  to->ovl.formCreated = from->ovl.formCreated;
  to->wmPrinted = from->wmPrinted;
  // The document's form and bitmap copies go with its job; the old record
  // forgets them.
  QVDropOvlCopy(&to->ovl);
  std::memcpy(to->ovl.szTmpOvlFile, from->ovl.szTmpOvlFile, sizeof to->ovl.szTmpOvlFile);
  to->ovl.bRemoteOvl = from->ovl.bRemoteOvl;
  from->ovl.bRemoteOvl = FALSE;
  from->ovl.szTmpOvlFile[0] = '\0';
  QVDropBmpCopy(to);
  std::memcpy(to->szTmpBmpFile, from->szTmpBmpFile, sizeof to->szTmpBmpFile);
  to->bRemoteBmp = from->bRemoteBmp;
  from->bRemoteBmp = FALSE;
  from->szTmpBmpFile[0] = '\0';
  to->resetFlag = 1;
  return TRUE;
}

BOOL DrvRestartPDEV(DHPDEV dhpdev, DEVMODEW* pdmIn, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                    ULONG cjDevInfo, DEVINFO* pdi) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev == nullptr || pdmIn == nullptr) return Refuse();
  Restart r;
  r.dm = static_cast<PQVDEVMODE351>(GlobalAlloc(GPTR, sizeof(QVDEVMODE351)));
  if (r.dm == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  bool usable;
  if (QVIsCurrentDevmode(pdmIn)) {
    std::memcpy(r.dm, pdmIn, sizeof *r.dm);
    usable = true;
  } else {
    usable = QVMergeOldDevmode(r.dm, pdmIn, pdev->hPrinter) == 1;
  }
  WCHAR name[32];
  if (usable) QVCopyModelName(name, r.dm->szModelName);
  if (!usable || QVWStrcmp(name, pdev->modelName) != 0) return Refuse();

  // Everything the new settings need is had before the record changes: a
  // restart that fails leaves the record as it was.
  r.model = static_cast<PQVMODELINFO>(QVGetResource(pdev->caps.modelId, QVRES_MODELINFO));
  if (r.model == nullptr || QVModelSize(r.model) < sizeof(QVMODELINFO)) return FALSE;
  if (QVValidateDevMode(r.model, r.dm, pdev->hPrinter) < 0) return FALSE;
  if (!QVFindPapers(pdev->hPrinter, r.model, pdev->caps.modelId, r.dm, &r.papers)) return FALSE;
  r.sizes = static_cast<QVPAPERSIZE*>(QVGetResource(1, QVRES_PAPERSIZE));
  if (r.sizes == nullptr) return FALSE;
  r.next = static_cast<PQVPDEV351>(GlobalAlloc(GPTR, sizeof(QVPDEV351)));
  if (r.next == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  PQVPDEV351 next = r.next;
  std::memcpy(next, pdev, kDerived);
  QVHTBLOCK ht{};
  if (pdev->pHT) {
    ht = *pdev->pHT;
    next->pHT = &ht;
  }
  GDIINFO gi{};
  bool ok = QVResetPDevice(next, r.model, r.papers.entry, r.dm, r.papers.paperForm, r.papers.outForm) == 1;
  if (ok) {
    QVSetGDIINFO(next, sizeof gi, &gi, r.sizes, static_cast<DWORD>(GlobalSize(r.sizes)));
    ok = QVSetDevInfo(pdi, cjDevInfo, next, &gi) == 1;
  }
  if (!ok) {
    if (next->pFontRec != pdev->pFontRec) QVLocFreeIFIMetrics(next, 1);
    if (next->hpal != pdev->hpal && next->hpal) EngDeletePalette(next->hpal);
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  QVOverSizeToZoomPaper(next, r.model, r.dm);

  // The new settings stand: the sheet begun with the old ones is ended,
  // then what they replace is freed, once.
  EndSheetInProgress(pdev);
  if (pdev->hpal && pdev->hpal != next->hpal) EngDeletePalette(pdev->hpal);
  if (pdev->pFontRec && pdev->pFontRec != next->pFontRec) QVLocFreeIFIMetrics(pdev, 1);
  if (pdev->pHT) *pdev->pHT = ht;
  next->pHT = pdev->pHT;
  // The job's state stays the record's: its channel, book file, glyph
  // cache and page count as the sheet's end left them.
  next->chnl = pdev->chnl;
  std::memcpy(next->szBook, pdev->szBook, sizeof next->szBook);
  next->hBook = pdev->hBook;
  next->cbBook = pdev->cbBook;
  next->tt = pdev->tt;
  next->job.pageCount = pdev->job.pageCount;
  // In a document the next page is set up fully, so that the printer gets
  // the new paper, source and panel settings.
  next->resetFlag = pdev->chnl.jobId >= 0 ? 1 : pdev->resetFlag;
  std::memcpy(pdev, next, kDerived);
  QVDevice(pdev);

  if (pdevcaps) std::memcpy(pdevcaps, &gi, cjCaps < sizeof gi ? cjCaps : sizeof gi);
  if (phsurfPatterns)
    for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;
  return TRUE;
}
