// A bare device record for the tests, benchmarks and fuzz target of the
// drawing code, which drive the command generation without enabling a
// device: zeroed, with a valid magic, its channel given rendr351's sink
// and alive (job id 1), and no overlay macro. The helpers below add what a
// test needs on top.
#pragma once
#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/textout.h"
#include "nt351/render/core/ttcache.h"
#include "nt351/render/fonts.h"
#include "nt351/render/pdev.h"
#include "nt351/render/sink.h"
#include "platform/base/globalmem.h"

// NULL when memory is short.
inline PQVPDEV351 QVNewTestPDev(void) {
  auto* pdev = static_cast<PQVPDEV351>(GlobalAlloc(GPTR, sizeof(QVPDEV351)));
  if (pdev == nullptr) return nullptr;
  pdev->magic = QV_PDEV_MAGIC;
  QVAttachChnl(pdev);
  pdev->chnl.jobId = 1;
  pdev->ovl.macroId = -1;
  pdev->tt.head = -1;
  pdev->dev.tt = &pdev->tt;
  return pdev;
}

// Compressed raster images as the shipped models take them, with the
// devmode's compression option.
inline void QVTestCompression(PQVPDEV351 pdev, LONG rasterOption) {
  pdev->caps.caps1 = QV_CAP_COMPRESS;
  pdev->caps.rasterCaps = 1;
  pdev->job.rasterOption = rasterOption;
}

// A 1-bpp halftone block as the surface code leaves it, no colour index
// known yet; the caller frees it with GlobalFree.
inline QVHTBLOCK* QVNewTestHalftone(void) {
  auto* ht = static_cast<QVHTBLOCK*>(GlobalAlloc(GPTR, sizeof(QVHTBLOCK)));
  if (ht == nullptr) return nullptr;
  ht->paletteLimit = 2;
  ht->format1 = BMF_1BPP;
  ht->format2 = 0xFF;
  ht->colorIndex[0] = 0xFF;
  return ht;
}

// Model 1 at 600 dpi on A4 in vector mode as a fresh page leaves it (ROP
// logic mode, nothing selected, the clip the whole page), with its device
// fonts loaded (the resources' module must be known). The font count.
inline INT QVTestTextDevice(PQVPDEV351 pdev) {
  pdev->caps.modelId = 1;
  pdev->caps.greyCaps = 101;
  pdev->caps.caps1 = 0x47FC;
  pdev->page.xRes = pdev->page.yRes = 600;
  pdev->page.printWidth = 4760;
  pdev->page.printHeight = 6816;
  pdev->ps.textScreenMode = 1;
  pdev->text.dbcsCharSet = QV_NO_DBCS_CHARSET;
  QVResetTextState(&pdev->text);
  QVForgetGState(QVDevice(pdev));
  pdev->ps.rclClip = RECTL{0, 0, pdev->page.printWidth, pdev->page.printHeight};
  return QVLocLoadIFIMetrics(pdev, 1);
}

// Frees the channel's side buffer, the TrueType cache table and the record.
inline void QVFreeTestPDev(PQVPDEV351 pdev) {
  QVFreeChnl(&pdev->chnl);
  QVTTFreeCache(&pdev->tt);
  GlobalFree(pdev);
}
