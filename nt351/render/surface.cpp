// The device record's surfaces: in raster mode a whole-page bitmap, or a
// journal and a band bitmap when the page bitmap cannot be had; in vector
// mode a device surface. A finished band is sent by the strip scan of the
// raster output.
#include "nt351/render/surface.h"

#include "nt351/render/core/gstate.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/entries.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/engsurf.h"

#define QV_HT_TABLE_SIZE 1024

namespace {

// Takes a null block or one without a table. Clearing the pointer makes a second call harmless and
// lets DrvEnableSurface allocate afresh.
void FreeTable(QVHTBLOCK* ht) {
  if (ht && ht->workTable) {
    GlobalFree(GlobalHandle(ht->workTable));
    ht->workTable = nullptr;
  }
}

// Works through the address so that the caller's handle is cleared too and cannot be deleted
// twice.
void Delete(HSURF* h) {
  if (*h) EngDeleteSurface(*h);
  *h = nullptr;
}

}  // namespace

HSURF DrvEnableSurface(DHPDEV dhpdev) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev == nullptr) return nullptr;
  QVHTBLOCK* ht = pdev->pHT;
  if (ht && ht->format1 == HT_FORMAT_4BPP) {
    // A table left from an earlier enable is used again. GPTR memory starts zeroed, and any format
    // other than 4BPP drops the table.
    if (ht->workTable == nullptr) {
      HGLOBAL h = GlobalAlloc(GPTR, QV_HT_TABLE_SIZE);
      if (h == nullptr) return nullptr;
      ht->workTable = static_cast<BYTE*>(GlobalLock(h));
    }
  } else {
    FreeTable(ht);
  }
  LONG w = pdev->page.printWidth, h = pdev->page.printHeight;
  if (w <= 0 || h <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HSURF surface = nullptr;
  FLONG hooks = 0;
  if (pdev->job.rasterMode) {
    const SIZEL whole{w, h};
    HBITMAP bm = EngCreateBitmap(whole, (w + 31) / 8, BMF_1BPP, BMF_TOPDOWN, nullptr);
    HSURF journal = nullptr;
    if (bm == nullptr) {
      journal = EngCreateJournal(whole, BMF_1BPP);
      if (journal == nullptr) return nullptr;
      // The journal records the whole page, so the band may be any height. It is halved until a
      // bitmap can be had: 3000 rows become 1500, then 750. Reaching 0 means that not even one row
      // fitted.
      while (bm == nullptr) {
        h /= 2;
        if (h == 0) {
          // The journal is not in the device record yet, so DrvDisableSurface could not find it;
          // it has to be deleted here.
          EngDeleteSurface(journal);
          SetLastError(ERROR_NOT_ENOUGH_MEMORY);
          return nullptr;
        }
        bm = EngCreateBitmap(SIZEL{w, h}, (w + 31) / 8, BMF_1BPP, BMF_TOPDOWN, nullptr);
      }
    }
    pdev->bandWidth = w;
    pdev->bandHeight = h;
    pdev->hsurfBand = reinterpret_cast<HSURF>(bm);
    pdev->hJournal = journal;
    surface = journal ? journal : reinterpret_cast<HSURF>(bm);
    // A journal gets its own hooks because drawing is only recorded at this point. Its band bitmap
    // is associated later, in QVJournal.
    hooks = journal ? QV_HOOKS_JOURNAL : QV_HOOKS_RASTER;
  } else {
    surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{w, h}, BMF_24BPP);
    if (surface == nullptr) return nullptr;
    pdev->hsurfDevice = surface;
    hooks = (pdev->caps.caps1 & QV_CAP_STROKE_FILL) ? QV_HOOKS_VECTOR_SF : QV_HOOKS_VECTOR;
  }
  // The handles are already stored in the device record, which is what lets DrvDisableSurface
  // clean up after a failure.
  if (!EngAssociateSurface(surface, pdev->hdev, hooks)) {
    DrvDisableSurface(dhpdev);
    return nullptr;
  }
  return surface;
}

void DrvDisableSurface(DHPDEV dhpdev) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev == nullptr) return;
  FreeTable(pdev->pHT);
  Delete(&pdev->hsurfDevice);
  Delete(&pdev->hsurfBand);
  HSURF j = static_cast<HSURF>(pdev->hJournal);
  Delete(&j);
  pdev->hJournal = nullptr;
}

// bandCx and bandCy hold the right and bottom edges of the band, not its size. With a page of 3000
// rows and bands of 800, the rows are 0-800, 800-1600, 1600-2400 and 2400-3000. A failed replay
// stops the loop, but bands before it have already gone through the strip scan.
BOOL QVJournal(PQVPDEV351 pdev, SURFOBJ* psoJournal) {
  pdev->page.bandOrgX = 0;
  pdev->page.bandOrgY = 0;
  pdev->page.bandCx = pdev->bandWidth;
  pdev->page.bandCy = pdev->bandHeight < pdev->page.printHeight ? pdev->bandHeight : pdev->page.printHeight;
  if (!EngAssociateSurface(pdev->hsurfBand, pdev->hdev, QV_HOOKS_RASTER)) return FALSE;
  SURFOBJ* band = EngLockSurface(pdev->hsurfBand);
  if (band == nullptr) return FALSE;
  BOOL result = TRUE;
  RECTL whole{0, 0, pdev->bandWidth, pdev->bandHeight};
  while (pdev->page.bandOrgY < pdev->page.printHeight) {
    RECTL rc{pdev->page.bandOrgX, pdev->page.bandOrgY, pdev->page.bandCx, pdev->page.bandCy};
    result = EngPlayJournal(band, psoJournal, &rc);
    if (!result) break;
    QVRasterPrologue(QVDevice(pdev));
    QVScanStrips(QVDevice(pdev), band, rc.bottom - rc.top, rc.left, rc.top);
    // The same bitmap serves every band, so all of it is erased before the next replay; otherwise
    // marks of this band would show in the next.
    EngEraseSurface(band, &whole, 1);
    pdev->page.bandOrgY += pdev->bandHeight;
    pdev->page.bandCy += pdev->bandHeight;
    // Cuts the last band at the page end, so the strip scan gets only the rows that remain.
    if (pdev->page.bandCy > pdev->page.printHeight) pdev->page.bandCy = pdev->page.printHeight;
  }
  EngUnlockSurface(band);
  return result;
}
