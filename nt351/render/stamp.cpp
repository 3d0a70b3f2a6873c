// rendr351's watermark printing: the shared watermark output (core/stamp.h)
// with this driver's files, resources and colour commands.
#include "nt351/render/stamp.h"

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/stamp.h"
#include "platform/base/globalmem.h"
#include "settings/bmpfile.h"
#include "settings/qvres.h"
#include "settings/stamp.h"

namespace {

// The record is read in place from the stamp bytes of pdev, not copied, so the pointer is good
// only as long as pdev is.
const QVSTAMPREC* Record(PQVPDEV351 pdev) { return reinterpret_cast<const QVSTAMPREC*>(pdev->stamp); }

// The gray level the image and the text leave the page's colour at.
void PageColour(QVDEV* dev) {
  QVPrintChnl(dev->chnl, GS "1;%d;%dccE", 1, static_cast<INT>(255 - QVGrayCapsDarkness(dev)));
}

BOOL MapFile(void*, LPCSTR path, QVFILEVIEW* view) { return QVBitmapLoad(path, view); }
void UnmapFile(void*, QVFILEVIEW* view) { QVBitmapFree(view); }
// The size is taken from the memory block itself, and GlobalSize may report more than was asked
// for at allocation. A resource that is not found gives null with size 0. Release is the matching
// GlobalFree.
const BYTE* FontMetrics(void*, WORD fontId, DWORD* size) {
  auto* res = static_cast<const BYTE*>(QVGetResource(fontId, QVRES_FONTMETRICS));
  *size = res ? static_cast<DWORD>(GlobalSize(const_cast<BYTE*>(res))) : 0;
  return res;
}
// Answers only whether the table can be loaded: it is fetched as a test and freed at once, so no
// pointer to it leaves here.
BOOL CodeTable(void*, WORD id) {
  LPVOID table = QVGetResource(id, QVRES_GLYPHSET);
  if (table == nullptr) return FALSE;
  GlobalFree(table);
  return TRUE;
}
void Release(void*, const void* block) { GlobalFree(const_cast<void*>(block)); }

void ImageSetUp(QVDEV* dev, void*) {
  QVPrintChnl(dev->chnl, GS "1csE");
  QVPrintChnl(dev->chnl, GS_C_2tsE);
  PageColour(dev);
  QVPrintChnl(dev->chnl, GS "%d;%dwfE", 3, 136);
  QVOutputPGIAdjust(dev);
}

// The printer state after the image: the drawing state put back and what
// was changed without being put back marked to be sent again.
void ImageDone(QVDEV* dev, void*) {
  QVResendDrawState(dev);
  dev->ps->colorSpace = dev->job->fineshadeOn ? 1 : 0;
  dev->ps->bkModeSent = -1;
}

// density is a percentage. Values sent here are also written to dev->ps, so that the tracked state
// keeps up with the printer.
void TextSetUp(QVDEV* dev, void*, INT density) {
  if (dev->job->fineshadeOn) {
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
  QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", 1, 0, density);
  dev->ps->colorKind[1] = 0;
  dev->ps->colorValue[1] = density;
  // Turns the percentage into a gray level that falls as density rises: 0 gives 255, 100 gives 0,
  // and 30 gives 255 - 76 = 179. Multiplying before the integer division keeps the precision.
  QVPrintChnl(dev->chnl, GS "1;%d;%dccE", 1, 255 - density * 255 / 100);
}

void TextDone(QVDEV* dev, void*) {
  if (!dev->job->fineshadeOn) return;
  QVOutputPGIAdjust(dev);
  QVPRNSTATE* ps = dev->ps;
  // A -1 in either field means that no value is known for entry 0, so there is nothing to send
  // back.
  if (ps->colorKind[0] != -1 && ps->colorValue[0] != -1) {
    QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", 0, 0, static_cast<INT>(ps->colorValue[0]));
    ps->colorKind[0] = 0;
  }
  PageColour(dev);
}

// The initialiser is positional and must follow the field order of QVSTAMPDRV. pdev goes in last
// as the context, which the callbacks here ignore because they work through dev.
QVSTAMPDRV Driver(PQVPDEV351 pdev) {
  return QVSTAMPDRV{pdev->wmShipped == 1, MapFile,   UnmapFile, FontMetrics, CodeTable, Release,
                    ImageSetUp,           ImageDone, TextSetUp, TextDone,    pdev};
}

}  // namespace

BOOL QVStampPrint(PQVPDEV351 pdev, LPCSTR path) {
  const QVSTAMPDRV drv = Driver(pdev);
  return QVStampPrintRecord(QVDevice(pdev), Record(pdev), path, &drv);
}

BOOL QVStampPrintBmp(PQVPDEV351 pdev, LPCSTR path) {
  const QVSTAMPDRV drv = Driver(pdev);
  // The four arguments select the shared overload, so this is not a call to itself.
  return QVStampPrintBmp(QVDevice(pdev), Record(pdev), path, &drv);
}

BOOL QVStampPrintTxt(PQVPDEV351 pdev) {
  const QVSTAMPDRV drv = Driver(pdev);
  return QVStampPrintTxt(QVDevice(pdev), Record(pdev), &drv);
}
