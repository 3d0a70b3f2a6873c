// rendr351's watermark printing over the shared fitting, placement, image
// and character output.
#include "nt351/render/stamp.h"

#include <cstring>

#include "nt351/render/core/bitmaps.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/stamp.h"
#include "nt351/render/core/textout.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/engsurf.h"
#include "settings/bmpfile.h"
#include "settings/qvres.h"
#include "settings/stamp.h"

namespace {

const QVSTAMPREC* Record(PQVPDEV351 pdev) { return reinterpret_cast<const QVSTAMPREC*>(pdev->stamp); }

WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// The bit count and compression of a mapped BMP file's header; FALSE when
// it is no BMP file or its header is neither 40 nor 12 bytes.
BOOL FileFormat(const QVFILEVIEW* view, WORD* bitCount, DWORD* compression) {
  const BYTE* f = static_cast<const BYTE*>(view->pView);
  if (f == nullptr || view->dwSize < 14 + 12 || f[0] != 'B' || f[1] != 'M' || U32(f + 2) == 0) return FALSE;
  const DWORD header = U32(f + 14);
  if (header == 40 && view->dwSize >= 14 + 40) {
    *bitCount = U16(f + 28);
    *compression = U32(f + 30);
    return TRUE;
  }
  if (header == 12) {
    *bitCount = U16(f + 24);
    *compression = 0;
    return TRUE;
  }
  return FALSE;
}

// The gray level the image and the text leave the page's colour at.
void PageColour(QVDEV* dev) {
  QVPrintChnl(dev->chnl, GS "1;%d;%dccE", 1, static_cast<INT>(255 - QVGrayCapsDarkness(dev)));
}

// The printer state after the watermark: the drawing state put back and
// what was changed without being put back marked to be sent again.
void AfterImage(QVDEV* dev) {
  QVResendDrawState(dev);
  dev->ps->colorSpace = dev->job->fineshadeOn ? 1 : 0;
  dev->ps->textScreenMode = (dev->caps->caps1 & QV_CAP_ROP_LOGIC) ? 1 : 0;
  dev->ps->bkModeSent = -1;
}

// The scaled gray image of a described bitmap at (x, y), output size out.
BOOL OutBmpCommandScrI(PQVPDEV351 pdev, const QVSTAMPBMP* d, SIZEL out, LONG x, LONG y) {
  QVDEV* dev = QVDevice(pdev);
  INT kind = 0, option = 0;
  SIZEL render{};
  if (!QVStampScrIParam(QVEffRes(dev->page), SIZEL{d->width, d->height}, out, &kind, &option, &render)) return FALSE;
  HBITMAP hbm = nullptr;
  SURFOBJ* gray = QVStampGrayImage(dev, d, render, &hbm);
  if (gray == nullptr) return FALSE;
  // The band buffer is had before anything is sent: an image begun and
  // not ended would leave the printer waiting for its bands.
  BYTE* work = QVGrayBandBuffer(gray->sizlBitmap.cx, gray->sizlBitmap.cy, gray->lDelta, QVStampBandMethod(kind));
  if (work == nullptr) {
    EngUnlockSurface(gray);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
    return FALSE;
  }
  QVStampImageAt(dev, x, y);
  QVPrintChnl(dev->chnl, GS "1csE");
  QVPrintChnl(dev->chnl, GS_C_2tsE);
  PageColour(dev);
  QVPrintChnl(dev->chnl, GS "%d;%dwfE", 3, 136);
  QVOutputPGIAdjust(dev);
  QVStampSendImage(dev, gray, out, kind, option, work);
  AfterImage(dev);
  GlobalFree(work);
  EngUnlockSurface(gray);
  EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
  return TRUE;
}

// The selection, rotation, colour and characters of the text at (x, y).
BOOL OutTextCommand(PQVPDEV351 pdev, const QVSTAMPFONT* f, const CHAR* text, DWORD count, LONG x, LONG y,
                    DWORD ratio) {
  QVDEV* dev = QVDevice(pdev);
  const QVSTAMPREC* rec = Record(pdev);
  // The font's code table must be there, though the text goes out as its
  // bytes are.
  if (f->at.codeTableId != 0) {
    LPVOID table = QVGetResource(f->at.codeTableId, QVRES_GLYPHSET);
    if (table == nullptr) return FALSE;
    GlobalFree(table);
  }
  QVWriteBYTEChnl(dev->chnl, f->res + f->at.cmdAt, f->at.cmdLength);
  QVPrintChnl(dev->chnl, GS "%droF", rec->angle < 0 ? rec->angle + 360 : rec->angle);
  const bool fineshade = dev->job->fineshadeOn != 0;
  if (fineshade) {
    QVPrintChnl(dev->chnl, GS "1csE");
    dev->ps->colorSpace = 1;
    QVOutputPGIAdjust(dev);
  }
  if (dev->ps->textScreenMode == 1) {
    QVPrintChnl(dev->chnl, GS_C_2tsE);
    QVPrintChnl(dev->chnl, GS "%d;%dwfE", 4, 168);
  } else {
    QVPrintChnl(dev->chnl, GS "%dowE", 0);
  }
  dev->ps->bkModeSent = -1;
  const INT density = QVStampDensity(rec);
  QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", 1, 0, density);
  dev->ps->colorKind[1] = 0;
  dev->ps->colorValue[1] = density;
  QVPrintChnl(dev->chnl, GS "1;%d;%dccE", 1, 255 - density * 255 / 100);
  QVStampOutString(dev, f, reinterpret_cast<const BYTE*>(text), count, x, y, rec->angle, ratio);
  // The next device-font text selects its font, size, slant and angle again.
  QVResetTextState(dev->text);
  if (fineshade) {
    QVOutputPGIAdjust(dev);
    QVPRNSTATE* ps = dev->ps;
    if (ps->colorKind[0] != -1 && ps->colorValue[0] != -1) {
      QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", 0, 0, static_cast<INT>(ps->colorValue[0]));
      ps->colorKind[0] = 0;
    }
    PageColour(dev);
  }
  return TRUE;
}

}  // namespace

BOOL QVStampPrint(PQVPDEV351 pdev, LPCSTR path) {
  const QVSTAMPREC* rec = Record(pdev);
  if (!QVStampPrintable(rec)) return TRUE;
  return rec->kind == QVSTAMP_KIND_BITMAP ? QVStampPrintBmp(pdev, path) : QVStampPrintTxt(pdev);
}

BOOL QVStampPrintBmp(PQVPDEV351 pdev, LPCSTR path) {
  const QVSTAMPREC* rec = Record(pdev);
  if (!QVStampPrintable(rec)) return TRUE;
  if (path == nullptr || path[0] == '\0') return FALSE;
  QVFILEVIEW view{};
  if (!QVBitmapLoad(path, &view)) return FALSE;
  WORD bitCount = 0;
  DWORD compression = 0;
  LPVOID info = nullptr, pixels = nullptr;
  const INT format = FileFormat(&view, &bitCount, &compression) ? QVStampGetBPP(bitCount, compression) : -1;
  const BOOL converted = format >= BMF_1BPP && format <= BMF_8RLE && QVBitmapConvert(&view, &info, &pixels);
  QVBitmapFree(&view);
  if (!converted) return FALSE;
  BYTE* inf = static_cast<BYTE*>(info);
  const SIZE_T infoBytes = GlobalSize(info);
  if (pdev->wmShipped == 1) QVStampAdjustDensity(inf, infoBytes, QVStampDensity(rec));
  // Rows of 1, 4, 8 and 24-bpp files keep the file's padding; the other
  // conversions deliver rows without it.
  const bool padded = compression == 0 && (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24);
  QVSTAMPBMP d;
  LONG x = 0, y = 0;
  DWORD ratio = 0;
  BOOL ok = QVStampDescribe(inf, infoBytes, static_cast<const BYTE*>(pixels), GlobalSize(pixels), padded, &d) &&
            QVStampDrawInfo(rec, pdev->page.printWidth, pdev->page.printHeight, d.width, d.height, &x, &y, &ratio);
  if (ok) {
    const SIZEL out{static_cast<LONG>(static_cast<ULONGLONG>(d.width) * ratio / 1000),
                    static_cast<LONG>(static_cast<ULONGLONG>(d.height) * ratio / 1000)};
    // A mark too small for one pixel on either axis prints nothing.
    if (out.cx > 0 && out.cy > 0) OutBmpCommandScrI(pdev, &d, out, x, y);
  }
  GlobalFree(info);
  GlobalFree(pixels);
  return ok;
}

BOOL QVStampPrintTxt(PQVPDEV351 pdev) {
  const QVSTAMPREC* rec = Record(pdev);
  if (!QVStampPrintable(rec)) return TRUE;
  if (rec->source[0] == '\0') return TRUE;
  auto* res = static_cast<const BYTE*>(QVGetResource(rec->fontId, QVRES_FONTMETRICS));
  if (res == nullptr) return FALSE;
  QVSTAMPFONT f;
  BOOL ok = QVStampReadFont(res, static_cast<DWORD>(GlobalSize(const_cast<BYTE*>(res))), &f);
  CHAR text[QV_STAMP_SOURCE_SIZE + 1];
  const DWORD count = ok ? QVStampText(rec, &f, text) : 0;
  DWORD width = 0;
  WORD height = 0, ascent = 0;
  ok = ok && QVGetStringSize(rec->fontId, text, &width, &height, &ascent) && width > 0;
  if (ok) {
    DWORD h = height, a = ascent;
    const DWORD ratio = QVStampTextFit(rec, pdev->page.printWidth, pdev->page.printHeight, &width, &h, &a);
    LONG x = 0, y = 0;
    ok = ratio != 0 && QVStampTextPlace(rec, pdev->page.printWidth, pdev->page.printHeight, static_cast<LONG>(width),
                          static_cast<LONG>(h), static_cast<LONG>(a), &x, &y) &&
         OutTextCommand(pdev, &f, text, count, x, y, ratio);
  }
  GlobalFree(const_cast<BYTE*>(res));
  return ok;
}
