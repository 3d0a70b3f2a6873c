// Gray-scale images: an 8-bpp gray bitmap sent in coded bands that the
// printer halftones itself (Fineshade).
#include <cstring>

#include "nt351/render/core/bitmaps.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/dstband.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/raster.h"
#include "platform/base/globalmem.h"

namespace {

// The screen mode goes with the vector output only.
void Screen(QVDEV* dev) {
  if (!dev->job->rasterMode) QVSendScreenMode(dev);
}

// Leaves the gray image's state behind: the colour space, the screen, the
// halftone adjustment and the cached colours.
void Close(QVDEV* dev, INT clip) {
  QVPrintChnl(dev->chnl, GS "0csE");
  dev->ps->colorSpace = 0;
  if (!dev->job->rasterMode) {
    Screen(dev);
    dev->ps->bkModeSent = -1;
  }
  QVOutputPGIAdjust(dev);
  // Both slots are recorded as 50, so a later percentage other than 50 is sent again even if it
  // equals the one in force before the image.
  dev->ps->colorValue[0] = dev->ps->colorValue[1] = 50;
  // Ends the path clip that QVbDoClipObj opened for this image.
  if (clip == QV_CLIP_PATH) QVPrintChnl(dev->chnl, GS_C_1cmE);
}

}  // namespace

LONG QVGrayBandRows(LONG stride) {
  // A band aims at 64 KB, its row count rounded down to a multiple of 4: stride 1000 gives 65,
  // then 64. A stride above 16384 gives 0 here and so one row at a time.
  LONG rows = stride > 0 ? (65536 / stride) & ~3L : 0;
  return rows > 0 ? rows : 1;
}

// NULL comes back for sizes the WORD parameters or the stride cannot carry as well as when memory
// is short; the caller frees the buffer with GlobalFree. An image lower than one band gets a
// buffer for its own rows only.
BYTE* QVGrayBandBuffer(LONG width, LONG height, LONG stride, INT method) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || stride < width) return nullptr;
  const LONG band = QVGrayBandRows(stride);
  const LONG rows = height < band ? height : band;
  const DWORD cap = QVDSTBandBufferSize(static_cast<WORD>(width), static_cast<WORD>(rows), stride, method);
  return static_cast<BYTE*>(GlobalAlloc(GPTR, cap));
}

// The first number of the command equals the count of bytes written after it, so the two change
// together.
void QVSendGrayConversion(QVDEV* dev, INT kind, INT option) {
  if (kind == 10) {
    QVPrintChnl(dev->chnl, GS "%d;%dbct{I", 2, 10);
    const BYTE b[2] = {1, 1};
    QVWriteBYTEChnl(dev->chnl, b, 2);
  } else {
    QVPrintChnl(dev->chnl, GS "%d;%dbct{I", 3, 11);
    const BYTE b[3] = {1, 1, static_cast<BYTE>(option == 2 ? 2 : 1)};
    QVWriteBYTEChnl(dev->chnl, b, 3);
  }
}

// work must come from QVGrayBandBuffer for the same W, H, S and method, since the bands here are
// cut by the same QVGrayBandRows. A negative jobId ends the loop early.
void QVSendGrayBands(QVDEV* dev, const BYTE* bits, LONG W, LONG H, LONG S, INT method, BOOL invert, BYTE* work) {
  const LONG strip = QVGrayBandRows(S);
  for (LONG done = 0; done < H && dev->chnl->jobId >= 0; done += strip) {
    const LONG rows = H - done < strip ? H - done : strip;
    const BYTE* band = bits + static_cast<size_t>(done) * static_cast<size_t>(S);
    const LONG n = DSTBand(band, work, static_cast<WORD>(W), static_cast<WORD>(rows), S, method, invert);
    if (n > 0) {
      QVPrintChnl(dev->chnl, GS "%l;%dcr{I", n, static_cast<INT>(rows));
      QVWriteBYTEChnl(dev->chnl, work, static_cast<DWORD>(n));
    } else {
      // Nothing coded: the row difference left the plain band in the work
      // buffer; a coding that failed left nothing there, so the band goes
      // plain from the bitmap itself, never from the untouched buffer.
      if (n == QV_DST_FAILED) {
        for (LONG r = 0; r < rows; ++r) {
          BYTE* dst = work + static_cast<size_t>(r) * static_cast<size_t>(S);
          std::memcpy(dst, band + static_cast<size_t>(r) * static_cast<size_t>(S), static_cast<size_t>(W));
          if (invert) MyLineImageInvert(dst, static_cast<DWORD>(W));
        }
      }
      // The plain band is announced as W * rows bytes, so each row is written without its stride
      // padding: with W 1001 and S 1004 the last 3 bytes of a row stay out.
      QVPrintChnl(dev->chnl, GS "%l;%dcu{I", W * rows, static_cast<INT>(rows));
      for (LONG r = 0; r < rows; ++r)
        QVWriteBYTEChnl(dev->chnl, work + static_cast<size_t>(r) * static_cast<size_t>(S), static_cast<DWORD>(W));
    }
    QVFlushChnl(dev->chnl);
  }
}

BOOL QVOutputGrayscaleBits(QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert, LONG hres,
                           LONG vres, INT kind, INT option, BOOL scaled, LONG cxTarget, LONG cyTarget) {
  // Rows must run top down in memory (positive lDelta), because the bands are addressed forward
  // from pvScan0.
  if (pso == nullptr || pso->pvScan0 == nullptr || pso->iBitmapFormat != BMF_8BPP || pso->lDelta <= 0) return FALSE;
  const LONG W = pso->sizlBitmap.cx, H = pso->sizlBitmap.cy, S = pso->lDelta;
  if (W <= 0 || H <= 0 || W > 0xFFFF || S > 0xFFFF) return FALSE;
  const INT method = kind == 10 ? QV_DST_ROWDIFF : option == 2 ? QV_DST_BLOCK_COARSE : QV_DST_BLOCK;
  // The work buffer is had before anything is sent, so a failure leaves no
  // begun image behind.
  BYTE* work = QVGrayBandBuffer(W, H, S, method);
  if (work == nullptr) return FALSE;

  if (dev->ps->colorSpace == 0) {
    dev->ps->colorSpace = 1;
    QVPrintChnl(dev->chnl, GS "1csE");
    Screen(dev);
  }
  const ULONG rop = dev->ps->currentRop4;
  ULONG color = 0;
  if (rop == 0xBBBB || rop == 0xBBAA || rop == 0xEEEE || rop == 0xEEAA) color = 0xFFFFFF;
  if (rop == 0x33AA || rop == 0xEEAA) bZeroSurf = FALSE;
  // In the gray space this sends just the gray level for slot 1, 255 for white and 0 for black,
  // without a percentage.
  QVSetSolidGrayScale(dev, color, 1, 0);
  // Asked after Screen, which may have just changed the screen mode this test reads.
  if (QVRopLogic(dev->ps)) {
    QVSetLogicMode(dev, static_cast<INT>(rop & 0xFF), 2, 1);
  } else {
    INT bk = 2;
    if (rop == 0x33AA || rop == 0x8888 || rop == 0x88AA || rop == 0xB8B8 || rop == 0xC0AA || rop == 0xCCAA ||
        rop == 0xFBAA)
      bk = 1;
    else if (rop == 0xBBAA || rop == 0xBBBB || rop == 0xEEAA || rop == 0xEEEE)
      bk = 100;
    QVSetBkMode(dev, bk);
  }
  QVOutputPGIAdjust(dev);
  QVPrintChnl(dev->chnl, GS_V_drE, 9, static_cast<INT>(static_cast<WORD>(hres)), static_cast<INT>(static_cast<WORD>(vres)));
  QVSendGrayConversion(dev, kind, option);
  QVSetCP(dev->ps, dev->chnl, x, y);
  // highSpeed is forced to 1 from the clipping to the end of the bands and put back before Close.
  const LONG savedHigh = dev->job->highSpeed;
  dev->job->highSpeed = 1;
  const INT clip = QVbDoClipObj(dev, pco, nullptr, 0);
  if (scaled && (dev->caps->caps1 & QV_CAP_SCALED_GRAY))
    QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%d;%l;%l;%l;%l;%dscrI", 1, 1, 1, 0, kind, W, H, cxTarget, cyTarget, 0);
  else
    QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%l;%l;%dbcrI", 1, 8, 1, kind, W, H, 0);

  QVSendGrayBands(dev, static_cast<const BYTE*>(pso->pvScan0), W, H, S, method, invert, work);
  QVPrintChnl(dev->chnl, GS "ecrI");
  dev->job->highSpeed = savedHigh;
  Close(dev, clip);
  GlobalFree(work);
  return TRUE;
}
