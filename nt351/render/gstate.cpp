// State commands of the raster page output.
#include "nt351/render/gstate.h"

#include "nt351/render/channel.h"
#include "nt351/render/jobctl.h"

#define QV_CAP_ROP_LOGIC 0x100

void QVForgetGState(PQVPDEV351 pdev) {
  pdev->colorKind[0] = pdev->colorKind[1] = -1;
  pdev->colorValue[0] = pdev->colorValue[1] = -1;
  pdev->bkModeSent = -1;
}

void QVSetPFBColor(PQVPDEV351 pdev, INT percentage) {
  pdev->colorValue[0] = pdev->colorValue[1] = 50;
  if (pdev->colorKind[1] != 0 || pdev->colorValue[1] != percentage) {
    QVPrintChnl(pdev, GS "%d;%d;%dspE", 1, 0, percentage);
    pdev->colorKind[1] = 0;
    pdev->colorValue[1] = percentage;
  }
}

void QVSetBkMode(PQVPDEV351 pdev, INT mode) {
  const LONG value = mode == 2 ? 2 : mode == 100 ? 1 : 0;
  if (pdev->caps1 & QV_CAP_ROP_LOGIC) {
    QVPrintChnl(pdev, GS_C_1tsE);
    QVPrintChnl(pdev, GS "%dowE", static_cast<INT>(value));
    QVPrintChnl(pdev, GS_C_2tsE);
    pdev->bkModeSent = -1;
    return;
  }
  if (pdev->bkModeSent == value) return;
  QVPrintChnl(pdev, GS "%dowE", static_cast<INT>(value));
  pdev->bkModeSent = value;
}

BYTE ChangeRop2Code(INT rop2) {
  // A ROP2 code less one is the truth table over (pen, destination); the
  // ROP3 spreads it over (pattern, source, destination) with the pen as
  // the pattern.
  const unsigned t = static_cast<unsigned>(rop2 - 1) & 0xF;
  BYTE r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned p = (i >> 2) & 1, d = i & 1;
    if ((t >> (p * 2 + d)) & 1) r = static_cast<BYTE>(r | (1u << i));
  }
  return r;
}

void QVSetLogicMode(PQVPDEV351 pdev, INT code, INT object, INT raw) {
  if (!(pdev->caps1 & QV_CAP_ROP_LOGIC)) return;
  const INT rop3 = raw ? (code & 0xFF) : ChangeRop2Code(code);
  const INT obj = object >= 0 && object <= 3 ? object + 1 : 2;
  QVPrintChnl(pdev, GS "%d;%dwfE", obj, rop3);
}

void QVSetCP(PQVPDEV351 pdev, LONG x, LONG y) {
  QVPrintChnl(pdev, GS_V_X, static_cast<INT>(x));
  QVPrintChnl(pdev, GS_V_Y, static_cast<INT>(y));
  pdev->cpX = x;
  pdev->cpY = y;
}
