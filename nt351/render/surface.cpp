// The device record's surfaces: in raster mode a whole-page bitmap, or a
// journal and a band bitmap when the page bitmap cannot be had; in vector
// mode a device surface. A finished page or band is scanned in strips whose
// non-blank boxes go out as raster images.
#include "nt351/render/surface.h"

#include "nt351/render/core/gstate.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/entries.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/engsurf.h"

#define QV_HT_TABLE_SIZE 1024
#define QV_IMAGE_WIDTH_MAX 0xFFF8  // widest image command, whole bytes

namespace {

void FreeTable(QVHTBLOCK* ht) {
  if (ht && ht->workTable) {
    GlobalFree(GlobalHandle(ht->workTable));
    ht->workTable = nullptr;
  }
}

void Delete(HSURF* h) {
  if (*h) EngDeleteSurface(*h);
  *h = nullptr;
}

}  // namespace

LONG QVStripRows(LONG cx, LONG cy) {
  const LONG b = (cx + 7) / 8;
  if (b <= 0 || cy <= 0) return 0;
  LONG r = QV_STRIP_MAX / b;
  if (r < cy && r > 15) r &= ~15L;
  if (r >= cy) r = cy;
  // A row wider than a strip still goes out, one row at a time.
  if (r < 1) r = 1;
  return r;
}

void QVRasterPrologue(PQVPDEV351 pdev) {
  QVSetPFBColor(QVDevice(pdev), 100);
  if (pdev->ps.textScreenMode == 1)
    QVSetLogicMode(QVDevice(pdev), 13, 2, 0);
  else
    QVSetBkMode(QVDevice(pdev), 2);
}

void QVScanStrips(PQVPDEV351 pdev, SURFOBJ* pso, LONG rows, LONG ox, LONG oy) {
  if (pso == nullptr || pso->pvScan0 == nullptr || pso->iBitmapFormat != BMF_1BPP) return;
  LONG cx = pso->sizlBitmap.cx;
  if (cx > QV_IMAGE_WIDTH_MAX) cx = QV_IMAGE_WIDTH_MAX;
  LONG cy = rows < pso->sizlBitmap.cy ? rows : pso->sizlBitmap.cy;
  const LONG per = QVStripRows(cx, cy);
  if (per <= 0) return;
  const LONG stride = pso->lDelta;
  BYTE* strip = static_cast<BYTE*>(pso->pvScan0);
  // The bits past the width in a row's last byte are nobody's pixels: the
  // box counts them as white, so they must go out white too.
  if (cx & 7) {
    const BYTE pad = static_cast<BYTE>(0xFF >> (cx & 7));
    for (LONG y = 0; y < cy; ++y) strip[static_cast<ptrdiff_t>(stride) * y + (cx - 1) / 8] |= pad;
  }
  for (LONG y = 0; y < cy; y += per) {
    const LONG n = cy - y < per ? cy - y : per;
    RECTL box;
    QVCalcRealBodyImage(strip, stride, static_cast<WORD>(cx), static_cast<WORD>(n), &box);
    if (box.right > box.left && box.bottom > box.top) {
      BYTE* first = strip + static_cast<ptrdiff_t>(stride) * box.top;
      const WORD w = static_cast<WORD>(box.right - box.left), h = static_cast<WORD>(box.bottom - box.top);
      QVInvertImage(first, box.left, stride, w, h);
      QVSetCP(&pdev->ps, &pdev->chnl, box.left + ox, box.top + oy + y);
      QVOutputImage(QVDevice(pdev), first, box.left, stride, w, h, 1, QV_IMAGE_BITMAP);
    }
    strip += static_cast<ptrdiff_t>(stride) * n;
  }
}

HSURF DrvEnableSurface(DHPDEV dhpdev) {
  PQVPDEV351 pdev = QVCheckPDev(dhpdev);
  if (pdev == nullptr) return nullptr;
  QVHTBLOCK* ht = pdev->pHT;
  if (ht && ht->format1 == HT_FORMAT_4BPP) {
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
      while (bm == nullptr) {
        h /= 2;
        if (h == 0) {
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
    hooks = journal ? QV_HOOKS_JOURNAL : QV_HOOKS_RASTER;
  } else {
    surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{w, h}, BMF_24BPP);
    if (surface == nullptr) return nullptr;
    pdev->hsurfDevice = surface;
    hooks = (pdev->caps.caps1 & QV_CAP_STROKE_FILL) ? QV_HOOKS_VECTOR_SF : QV_HOOKS_VECTOR;
  }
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
    QVRasterPrologue(pdev);
    QVScanStrips(pdev, band, rc.bottom - rc.top, rc.left, rc.top);
    EngEraseSurface(band, &whole, 1);
    pdev->page.bandOrgY += pdev->bandHeight;
    pdev->page.bandCy += pdev->bandHeight;
    if (pdev->page.bandCy > pdev->page.printHeight) pdev->page.bandCy = pdev->page.printHeight;
  }
  EngUnlockSurface(band);
  return result;
}
