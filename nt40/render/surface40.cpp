// The record's checks and channel, and the drawing surface: a 1-bit page
// bitmap (or a band of it when the page cannot be had) in raster mode, a
// device surface in vector mode.
#include "nt351/render/core/channel.h"
#include "nt351/render/core/magic.h"
#include "nt40/render/bitblt40.h"
#include "nt40/render/entries40.h"
#include "nt40/render/text40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engsurf.h"

namespace {

// The channel's sink: EngWritePrinter, each write continuing after the
// bytes already taken (the channel moves them out); a failed write kills
// the channel.
INT WriteToPrinter(void* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  auto* pdev = static_cast<PQVPDEV40>(ctx);
  DWORD n = 0;
  if (!EngWritePrinter(pdev->hPrinter, const_cast<BYTE*>(bytes), count, &n)) return QV_SINK_FAILED;
  *written = n;
  return QV_SINK_TAKEN;
}

}  // namespace

static_assert(offsetof(QVPDEV40, magic) == 0);
PQVPDEV40 QVCheckPDev40(void* p) { return static_cast<PQVPDEV40>(QVCheckMagic(p, QV40_PDEV_MAGIC)); }

PQVPDEV40 QVSurfPDev40(SURFOBJ* pso) { return QVCheckPDev40(pso ? pso->dhpdev : nullptr); }

void QVInitChnl40(PQVPDEV40 pdev, HANDLE hPrinter) {
  const QVCHNLSINK sink = {WriteToPrinter, nullptr, pdev};
  pdev->hPrinter = hPrinter;
  QVInitChnl(&pdev->chnl, pdev->chnlBuffer, QV40_CHNL_SIZE, &sink);
  pdev->chnl.jobId = -1;
  pdev->chnl.held = 0;
  pdev->chnl.wrote = 0;
}

QVDEV* QVDevice40(PQVPDEV40 pdev) {
  const QVPAGE40& g = pdev->geom;
  QVPAGEGEOM& p = pdev->page;
  p.orientation = g.orientation;
  p.paperId = static_cast<LONG>(g.paperId);
  p.outPaperId = static_cast<LONG>(g.outputPaperId);
  p.resShift = 0;
  p.xRes = static_cast<LONG>(g.dpiX);
  p.yRes = static_cast<LONG>(g.dpiY);
  p.physWidth = static_cast<LONG>(g.physWidth);
  p.physHeight = static_cast<LONG>(g.physHeight);
  p.orgX = static_cast<LONG>(g.marginLeft);
  p.orgY = static_cast<LONG>(g.marginTop);
  p.printWidth = static_cast<LONG>(g.printWidth);
  p.printHeight = static_cast<LONG>(g.printHeight);
  p.zoomOn = (pdev->flags2 & QV40P2_ZOOM) ? 1 : 0;
  p.zoomX = static_cast<SHORT>(g.zoomX);
  p.zoomY = static_cast<SHORT>(g.zoomY);
  p.bandOrgX = pdev->bandLeft;
  p.bandOrgY = pdev->bandTop;
  p.bandCx = pdev->bandRight - pdev->bandLeft;
  p.bandCy = pdev->bandBottom - pdev->bandTop;
  p.clipWithinPage = 1;
  QVDEV& d = pdev->dev;
  d.chnl = &pdev->chnl;
  d.page = &pdev->page;
  d.ps = &pdev->ps;
  d.caps = &pdev->caps;
  d.job = &pdev->job;
  d.ovl = &pdev->ovl;
  d.ht = nullptr;
  QVHtBlt40(pdev, &d.htb);
  d.psoCurrent = pdev->currentSurface;
  d.pfnBlt = nullptr;
  d.bltCtx = nullptr;
  d.tt = nullptr;  // the download cache is rendr40's own (pdev->tt)
  d.text = &pdev->text;
  d.bar = &pdev->bar;
  d.barHooks = &QvBarHooks40;
  d.hdev = pdev->hdev;
  return &d;
}

HSURF DrvEnableSurface(DHPDEV dhpdev) {
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return nullptr;
  const LONG width = static_cast<LONG>(pdev->geom.printWidth);
  LONG height = static_cast<LONG>(pdev->geom.printHeight);
  if (width <= 0 || height <= 0) return nullptr;
  if (pdev->flags1 & QV40P1_RASTER) {
    // The whole page when it can be had, else bands of a half, a quarter...
    // of it, down to one row.
    HBITMAP bmp = nullptr;
    const LONG full = height;
    while (height > 0) {
      bmp = EngCreateBitmap(SIZEL{width, height}, (width + 31) / 8, BMF_1BPP, BMF_TOPDOWN, nullptr);
      if (bmp) break;
      height /= 2;
    }
    if (bmp == nullptr) return nullptr;
    auto hsurf = reinterpret_cast<HSURF>(bmp);
    const bool band = height < full;
    if ((band && !EngMarkBandingSurface(hsurf)) ||
        !EngAssociateSurface(hsurf, pdev->hdev, band ? QV40_HOOKS_BAND : QV40_HOOKS_PAGE)) {
      EngDeleteSurface(hsurf);
      return nullptr;
    }
    pdev->hPageBitmap = hsurf;
    pdev->banding = band ? 1 : 0;
    pdev->bitmapWidth = static_cast<ULONG>(width);
    pdev->bitmapHeight = static_cast<ULONG>(height);
    return hsurf;
  }
  HSURF hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{width, height}, BMF_24BPP);
  if (hsurf == nullptr) return nullptr;
  if (!EngAssociateSurface(hsurf, pdev->hdev, QV40_HOOKS_DEVICE)) {
    EngDeleteSurface(hsurf);
    return nullptr;
  }
  pdev->hDeviceSurface = hsurf;
  pdev->currentSurface = nullptr;
  return hsurf;
}

void DrvDisableSurface(DHPDEV dhpdev) {
  PQVPDEV40 pdev = QVCheckPDev40(dhpdev);
  if (pdev == nullptr) return;
  if (pdev->hDeviceSurface) EngDeleteSurface(pdev->hDeviceSurface);
  if (pdev->hPageBitmap) EngDeleteSurface(pdev->hPageBitmap);
  pdev->hDeviceSurface = nullptr;
  pdev->hPageBitmap = nullptr;
  pdev->currentSurface = nullptr;
}
