// The engine frames every job with DrvStartDoc, per page DrvStartPage, the
// drawing calls and DrvSendPage, and finally DrvEndDoc.
#include "nt351/render/doccycle.h"

#include <cstring>

#include "nt351/render/bookfile.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/layout.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/textout.h"
#include "nt351/render/core/ttcache.h"
#include "nt351/render/entries.h"
#include "nt351/render/stamp.h"
#include "nt351/render/surface.h"
#include "platform/base/file.h"
#include "platform/base/globalmem.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/gdi/engsurf.h"
#include "settings/formsinfo.h"
#include "settings/stamp.h"

namespace {

// The job's end, then the TrueType download cache the job used goes.
void EndJob(PQVPDEV351 pdev) {
  if (!QVTermJob(QVDevice(pdev))) return;
  if (pdev->job.ttDownload) QVTTFreeCache(&pdev->tt);
}

// Bytes of the overlay form the printer keeps beside the glyphs, -1 when
// no overlay is printed.
LONG OverlayBytes(PQVPDEV351 pdev) {
  if (!QVOvlIsPrint(&pdev->ovl, QV_OVL_ANY)) return -1;
  return QVOvlGetFileSize(&pdev->ovl, pdev->ovl.szTmpOvlFile);
}

// The form on the page, then the unit and resolution again when the form
// was made at another resolution.
void PrintOverlay(PQVPDEV351 pdev) {
  QVDEV* dev = QVDevice(pdev);
  QVOvlExecuteOverlay(dev, pdev->ovl.szTmpOvlFile);
  const LONG d = pdev->page.xRes >> pdev->page.resShift;
  if (d <= 0 || pdev->ovl.formResolution == d) return;
  QVPrintChnl(&pdev->chnl, GS_V_TmuE, 0, 72000 / d);
  QVPrintChnl(&pdev->chnl, GS_V_drE, 2, d, d);
  QVPrintChnl(&pdev->chnl, GS_V_drE, 0, d, d);
}


PQVPDEV351 OfSurface(SURFOBJ* pso) {
  if (pso == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return QVCheckPDev(pso->dhpdev);
}

const QVSTAMPREC* Stamp(PQVPDEV351 pdev) { return reinterpret_cast<const QVSTAMPREC*>(pdev->stamp); }

// The watermark on its side of the page's contents (behind: at the page's
// start, before any drawing); with first page only, once for the record.
void PrintStamp(PQVPDEV351 pdev, bool behind) {
  if (!pdev->wmOn) return;
  if (((Stamp(pdev)->layer & QVSTAMP_LAYER_BACK) != 0) != behind) return;
  if (pdev->wmFirstPageOnly) {
    if (pdev->wmPrinted) return;
    pdev->wmPrinted = 1;
  }
  QVStampPrint(pdev, pdev->szTmpBmpFile);
}

void CopyPath(LPSTR out, DWORD cch, LPCSTR path) {
  if (cch == 0) return;
  size_t n = std::strlen(path);
  if (n >= cch) n = cch - 1;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

// The end of a sheet: copies, form feed, manual feed off, delivery.
void SheetEnd(PQVPDEV351 pdev) {
  if (!pdev->job.layoutOn) {
    QVEndPlainSheet(QVDevice(pdev));
    QVFlushChnl(&pdev->chnl);
    return;
  }
  if (QVIsBookMode(pdev)) {
    QVSetCopies(pdev);
    QVBookSendPage(pdev);
    // The pages reach the printer out of the order they are drawn in (the
    // second side is held back while the first goes out), so each page
    // downloads its own glyphs: one counted as downloaded by a held page
    // would be drawn before its download arrives.
    if (pdev->job.ttDownload) QVTTEmptyCache(&pdev->tt);
    return;
  }
  // Several pages to a sheet.
  const LONG per = QVGetUpCells(&pdev->job);
  if (pdev->job.upPosition < 1) pdev->job.upPosition = 1;
  if (pdev->job.upPosition >= per) {
    QVSetCopies(pdev);
    QVSetFF(pdev);
    OutputManualFeed(QVDevice(pdev), 0, per, 2 * per);
    pdev->job.upPosition = 1;
  } else {
    QVSetCopies(pdev);
    pdev->job.upPosition++;
  }
  QVFlushChnl(&pdev->chnl);
}

}  // namespace

void QVDropOvlCopy(QVOVLREC* ovl) {
  if (ovl->bRemoteOvl) DeleteFileA(ovl->szTmpOvlFile);
  ovl->bRemoteOvl = FALSE;
  ovl->szTmpOvlFile[0] = '\0';
}

void QVDropBmpCopy(PQVPDEV351 pdev) {
  if (pdev->bRemoteBmp) DeleteFileA(pdev->szTmpBmpFile);
  pdev->bRemoteBmp = FALSE;
  pdev->szTmpBmpFile[0] = '\0';
}

BOOL QVSizeTTCache(PQVPDEV351 pdev) {
  if (!pdev->job.ttDownload) return FALSE;
  const QVTTSIZING sz{pdev->printerMemKB, pdev->modelMemKB, pdev->ttCacheKind, OverlayBytes(pdev)};
  return QVTTSetUpCache(QVDevice(pdev), &sz);
}

void QVSetCopies(PQVPDEV351 pdev) { QVSendCopies(QVDevice(pdev)); }

void QVSetFF(PQVPDEV351 pdev) { QVSendFormFeed(QVDevice(pdev)); }

INT MakeTmpFile(LPCSTR path, LPSTR out, DWORD cchOut, BOOL* remote) {
  *remote = FALSE;
  if (path == nullptr) {
    if (cchOut) out[0] = '\0';
    return 0;
  }
  CopyPath(out, cchOut, path);
  // Only a network path lives on a remote drive here.
  const bool isRemote = path[0] == '\\' && path[1] == '\\';
  if (!isRemote) return 1;
  CHAR dir[260] = {};
  CHAR tmp[260] = {};
  DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n >= sizeof dir) return 0;
  if (GetTempFileNameA(dir, "JPN", 0, tmp) == 0) return 0;
  if (!CopyFileA(path, tmp, FALSE)) {
    DeleteFileA(tmp);
    return 0;
  }
  if (std::strlen(tmp) >= cchOut) {
    DeleteFileA(tmp);
    return 0;
  }
  CopyPath(out, cchOut, tmp);
  *remote = TRUE;
  return 1;
}

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  PQVPDEV351 pdev = OfSurface(pso);
  if (pdev == nullptr) return FALSE;
  QVOVLREC* ovl = &pdev->ovl;
  // A form the forms service cannot find (it names neither a macro nor a
  // file) is not printed in this document.
  if (QVOvlIsPrint(ovl, QV_OVL_ANY) &&
      (!QVOvlGetFormFileName(QVDevice(pdev), pdev->hPrinter, u"") || (ovl->macroId == -1 && ovl->formPath[0] == '\0')))
    ovl->ovlOn = 0;
  // The document prints from a local copy of a remote form; the copy is
  // this record's, so documents of other records keep their own forms.
  QVDropOvlCopy(ovl);
  if (pdev->job.ttDownload || (QVOvlIsPrint(ovl, QV_OVL_ANY) && !QVOvlIsMacro(ovl)))
    MakeTmpFile(ovl->formPath, ovl->szTmpOvlFile, sizeof ovl->szTmpOvlFile, &ovl->bRemoteOvl);
  // Downloaded glyphs would not survive in a form being created.
  if (QVOvlIsCreate(ovl, QV_OVL_ANY) && !ovl->formCreated) {
    ovl->hFormFile = nullptr;
    ovl->formOutputReady = 0;
    if (ovl->fileKind == 0) {
      HANDLE h = nullptr;
      if (QVOvlGetFormFileName(QVDevice(pdev), pdev->hPrinter, pwszDocName ? pwszDocName : u""))
        h = QVOvlOpenFormFile(ovl, ovl->formPath);
      if (h == nullptr) {
        QVCallErrorForm(pdev->hPrinter, ovl->ovlHandle, ovl->formPath);
      } else {
        ovl->hFormFile = h;
        ovl->formOutputReady = 1;
        pdev->job.ttDownload = 0;
      }
    } else if (ovl->fileKind == 1) {
      ovl->formOutputReady = 1;
      pdev->job.ttDownload = 0;
    }
  }
  QVDropBmpCopy(pdev);
  if (pdev->wmOn && Stamp(pdev)->kind == 0) {
    char source[QV_STAMP_SOURCE_SIZE + 1] = {};
    std::memcpy(source, Stamp(pdev)->source, QV_STAMP_SOURCE_SIZE);
    BOOL remote = FALSE;
    MakeTmpFile(source, pdev->szTmpBmpFile, sizeof pdev->szTmpBmpFile, &remote);
    pdev->bRemoteBmp = remote;
  }
  // Whether the form fits beside the glyphs is this document's question.
  ovl->ovlTooLarge = 0;
  ovl->formDefined = 0;
  QVSizeTTCache(pdev);
  pdev->psoCurrent = pso;
  pdev->chnl.jobId = static_cast<LONG>(dwJobId & 0x7FFFFFFF);
  if (!pdev->resetFlag) {
    pdev->chnl.held = 0;
    QVStartJob(QVDevice(pdev));
  }
  return TRUE;
}

BOOL DrvStartPage(SURFOBJ* pso) {
  PQVPDEV351 pdev = OfSurface(pso);
  if (pdev == nullptr) return FALSE;
  pdev->psoCurrent = pso;
  const bool full = pdev->job.pageCount == 0 || pdev->resetFlag;
  pdev->resetFlag = 0;
  if (!QVPageSetUp(QVDevice(pdev), full ? 1 : 0)) return FALSE;
  QVForgetGState(QVDevice(pdev));
  pdev->job.pageCount++;
  OutputManualFeed(QVDevice(pdev), 1, 1, 0);
  if (pdev->hJournal) {
    SURFOBJ* journal = EngLockSurface(static_cast<HSURF>(pdev->hJournal));
    if (journal) {
      EngStartBandPage(journal);
      EngUnlockSurface(journal);
    }
  }
  if (pdev->hsurfBand) {
    RECTL rc{0, 0, pdev->bandWidth, pdev->bandHeight};
    SURFOBJ* band = EngLockSurface(pdev->hsurfBand);
    if (band) {
      EngEraseSurface(band, &rc, 1);
      EngUnlockSurface(band);
    }
  }
  if (QVIsBookMode(pdev) && !QVBookStartPage(pdev)) return FALSE;
  if (QVOvlIsPrint(&pdev->ovl, 2)) PrintOverlay(pdev);
  PrintStamp(pdev, true);
  return TRUE;
}

BOOL DrvSendPage(SURFOBJ* pso) {
  PQVPDEV351 pdev = OfSurface(pso);
  if (pdev == nullptr) return FALSE;
  pdev->psoCurrent = pso;
  BOOL result = TRUE;
  if (pso->iType == STYPE_BITMAP) {
    QVRasterPrologue(QVDevice(pdev));
    QVScanStrips(QVDevice(pdev), pso, pdev->page.printHeight, 0, 0);
  } else if (pso->iType == STYPE_JOURNAL) {
    result = QVJournal(pdev, pso);
  }
  if (QVOvlIsPrint(&pdev->ovl, 1)) PrintOverlay(pdev);
  PrintStamp(pdev, false);
  SheetEnd(pdev);
  QVForgetGState(QVDevice(pdev));
  // The next page's first device-font text selects everything again.
  pdev->text.fontState = -2;
  if (QVOvlIsCreate(&pdev->ovl, QV_OVL_ANY)) {
    QVFlushChnl(&pdev->chnl);
    if (pdev->ovl.fileKind == 0) {
      QVOvlCloseFormFile(pdev->ovl.hFormFile);
      pdev->ovl.hFormFile = nullptr;
    }
    if (pdev->ovl.fileKind == 1) EndJob(pdev);
    pdev->ovl.formOutputReady = 0;
    pdev->ovl.formCreated = 1;
  }
  return result;
}

BOOL DrvEndDoc(SURFOBJ* pso, FLONG) {
  PQVPDEV351 pdev = OfSurface(pso);
  if (pdev == nullptr) return FALSE;
  if (QVIsBookMode(pdev)) {
    // The unfinished sheet's last page gets the form and the watermark
    // drawn after the page content, then both sides go out.
    if (pdev->job.bookCycle != 0) {
      if (QVOvlIsPrint(&pdev->ovl, 1)) PrintOverlay(pdev);
      PrintStamp(pdev, false);
    }
    QVBookFinishSheet(pdev);
  }
  pdev->job.pageCount = 0;
  // The next document starts a sheet of its own, in its first cell.
  pdev->job.upPosition = QVGetUpFirstPosition(&pdev->job);
  QVDropOvlCopy(&pdev->ovl);
  QVDropBmpCopy(pdev);
  // A channel that died in this document (a spooler write failed, maybe
  // the job end's own flush) lost part of the job: the end says so.
  bool dead = pdev->chnl.jobId < 0;
  if (!dead) {
    EndJob(pdev);
    dead = pdev->chnl.jobId < 0;
    pdev->chnl.jobId = -1;
  }
  // The document's download cache goes with it, also when the job's end
  // could not be sent.
  QVTTFreeCache(&pdev->tt);
  if (QVOvlIsCreate(&pdev->ovl, QV_OVL_ANY)) {
    QVFlushChnl(&pdev->chnl);
    QVOvlCloseFormFile(pdev->ovl.hFormFile);
    pdev->ovl.hFormFile = nullptr;
  }
  if (dead) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
