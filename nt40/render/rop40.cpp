// Colour and raster-operation model.
#include "nt40/render/rop40.h"

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/overlay.h"

namespace {

// The ROP4 codes the printer takes, with their ROP3 and kind: 1 for the
// codes that combine pattern and destination only, 3 for those with a
// source.
struct Rop4Entry {
  WORD rop4;
  BYTE rop3;
  BYTE kind;
};
const Rop4Entry kRop4[] = {
    {0x0000, 0x00, 1}, {0x0505, 0x05, 1}, {0x0A0A, 0x0A, 1}, {0x0F0F, 0x0F, 1}, {0x1111, 0x11, 3},
    {0x2222, 0x22, 3}, {0x3333, 0x33, 3}, {0x4444, 0x44, 3}, {0x5050, 0x50, 1}, {0x5555, 0x55, 1},
    {0x5A5A, 0x5A, 1}, {0x5F5F, 0x5F, 1}, {0x6666, 0x66, 3}, {0x8888, 0x88, 3}, {0xA0A0, 0xA0, 1},
    {0xA5A5, 0xA5, 1}, {0xA8A8, 0xA8, 3}, {0xAAF0, 0xA0, 1}, {0xABAB, 0xAB, 3}, {0xAFAF, 0xAF, 1},
    {0xB8B8, 0xB8, 3}, {0xBBBB, 0xBB, 3}, {0xC0C0, 0xC0, 3}, {0xCCCC, 0xCC, 3}, {0xE2E2, 0xE2, 3},
    {0xECEC, 0xEC, 3}, {0xEEEE, 0xEE, 3}, {0xEFEF, 0xEF, 3}, {0xF0F0, 0xF0, 1}, {0xF5F5, 0xF5, 1},
    {0xFAFA, 0xFA, 1}, {0xFBFB, 0xFB, 3}, {0xFCFC, 0xFC, 3}, {0xFFFF, 0xFF, 1},
};
constexpr WORD kPatCopy4 = 0xF0F0;
constexpr BYTE kPatAndDst = 0xA0;
constexpr BYTE kSrcCopy = 0xCC;
constexpr INT kKindSource = 3;

// ROP3 of the pen mixes 1..16; 13 (pen copy) is a pattern copy, or
// pattern-and-destination over a transparent background; 11 (no
// operation) leaves the page as it is, as on the screen.
const BYTE kRop2[17] = {0,    0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                        0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
constexpr ULONG kMixNop = 11;
constexpr ULONG kMixCopyPen = 13;

}  // namespace

void QVPrnStateSetUp(QVPRNSTATE* ps, QVCHNL* chnl, BOOL fineshade, BOOL rop3Printer, LONG printWidth,
                     LONG printHeight) {
  ps->colorSpace = fineshade ? 1 : 0;
  ps->colorValue8 = 0;
  ps->fillRule = 0;
  ps->bkModeSent = -1;
  ps->selObject = ps->selType = ps->selGray = ps->selPattern = -1;
  ps->hatchMask = 0;
  ps->rop3 = -1;
  ps->drawKind = 4;
  ps->lineWidth = 0;
  ps->lineCap = ps->lineJoin = -1;
  QVPrintChnl(chnl, ps->colorSpace ? GS "1csE" : GS "0csE");
  ps->screenMode = rop3Printer ? 2 : 1;
  QVPrintChnl(chnl, GS "%dtsE", static_cast<INT>(ps->screenMode));
  ps->cpX = ps->cpY = 0;
  ps->rclClip = RECTL{0, 0, printWidth, printHeight};
  // The printer's clip is back to the page: a clip path sent on an earlier
  // page is no longer there to be reused.
  ps->lastClipId = 0;
  ps->clipRepeat = 0;
}

void QVPrnStateForget(QVPRNSTATE* ps) {
  ps->rop3 = ps->drawKind = -1;
  ps->bkModeSent = -1;
  ps->fillRule = -1;
  ps->selObject = ps->selType = ps->selGray = ps->selPattern = -1;
  ps->colorValue8 = ps->colorObject8 = -1;
  ps->lastClipId = 0;
  ps->clipRepeat = 0;
}

void QVSetScreenMode(QVPRNSTATE* ps, QVCHNL* chnl, INT mode) {
  if (ps->screenMode == mode) return;
  ps->screenMode = mode;
  QVPrintChnl(chnl, GS "%dtsE", mode);
}

void QVChangeColorSpace(QVPRNSTATE* ps, QVCHNL* chnl, INT space, BOOL resendScreen) {
  const LONG want = space ? 1 : 0;
  if (ps->colorSpace == want) return;
  if (want) {
    QVPrintChnl(chnl, GS "1csE");
    ps->colorSpace = 1;
    ps->colorValue8 = 0;
  } else {
    QVPrintChnl(chnl, GS "0csE");
    ps->colorSpace = 0;
    ps->selObject = ps->selType = ps->selPattern = -1;
    ps->selGray = 50;
  }
  if (resendScreen) {
    const LONG old = ps->screenMode;
    ps->screenMode = -1;
    QVSetScreenMode(ps, chnl, static_cast<INT>(old));
  }
}

void QVSelectPenOrBrush(const QVPAGE40* geom, QVPRNSTATE* ps, QVCHNL* chnl, const QVOVLREC* ovl, BOOL resendScreen,
                        INT colorSpace, INT object, BOOL byPattern, const BYTE* color, WORD pattern) {
  // A pattern cannot be drawn in the 8-bit space of screen mode 1.
  const INT space = byPattern && colorSpace == 1 && ps->screenMode == 1 ? 0 : colorSpace;
  QVChangeColorSpace(ps, chnl, space, resendScreen);
  if (byPattern) {
    if (ps->selObject == object && ps->selType == 1 && ps->selPattern == pattern) return;
    ps->selObject = object;
    ps->selType = 1;
    ps->selGray = -1;
    ps->selPattern = pattern;
    if (ps->colorSpace == 1) QVPrintChnl(chnl, GS "1;%d;%dccE", 0, 0);
    // Patterns of a form being created have their own range.
    const INT sent = QVOvlIsCreate(ovl, QV_OVL_ANY) ? pattern + 16 : pattern;
    QVPrintChnl(chnl, GS "%d;%d;%dspE", object, 1, sent);
    return;
  }
  const ULONG rgb = color ? RGB(color[0], color[1], color[2]) : 0;
  LONG dark = 0;
  const LONG gray = QVGetGrayScale(rgb, static_cast<LONG>(geom->grayLevels), &dark);
  if (ps->colorSpace == 1) {
    const INT o = object == 1 ? 1 : 0;
    QVPrintChnl(chnl, GS "%d;%d;%dspE", o, 0, 100);
    QVPrintChnl(chnl, GS "1;%d;%dccE", o, static_cast<INT>(255 - dark));
    ps->colorValue8 = 255 - dark;
    ps->colorObject8 = o;
    ps->selPattern = -1;
    return;
  }
  if (ps->selObject == object && ps->selType == 0 && ps->selGray == gray) return;
  ps->selObject = object;
  ps->selGray = gray;
  ps->selType = 0;
  ps->selPattern = -1;
  QVPrintChnl(chnl, GS "%d;%d;%dspE", object, 0, static_cast<INT>(gray));
}

void QVSetBkMode(QVPRNSTATE* ps, QVCHNL* chnl, INT mode) {
  const LONG value = mode == 2 ? 2 : mode == 100 ? 1 : 0;
  if (ps->bkModeSent == value) return;
  ps->bkModeSent = value;
  QVPrintChnl(chnl, GS "%dowE", static_cast<INT>(value));
}

void QVSetDrawObjectAndROP(QVPRNSTATE* ps, QVCHNL* chnl, INT rop3, INT kind) {
  if (ps->rop3 == rop3 && ps->drawKind == kind) return;
  ps->rop3 = rop3;
  ps->drawKind = kind;
  QVPrintChnl(chnl, GS "%d;%dwfE", kind, rop3);
}

void QVRop4ToRop3(ULONG rop4, ULONG* flags, INT* rop3, INT* kind) {
  *rop3 = kSrcCopy;
  *kind = kKindSource;
  const WORD code = static_cast<WORD>(rop4 & 0xFFFF);
  for (const Rop4Entry& e : kRop4)
    if (e.rop4 == code) {
      *rop3 = e.rop3;
      *kind = e.kind;
      break;
    }
  // A pattern copy right after a coloured hatch goes out once as
  // pattern-and-destination.
  if (code == kPatCopy4 && (*flags & QV40R_PATCOPY_AS_A0)) {
    *rop3 = kPatAndDst;
    *flags &= ~ULONG(QV40R_PATCOPY_AS_A0);
  }
}

INT QVRop2ToRop3(ULONG mix) {
  ULONG fg = mix & 0xFF;
  const ULONG bg = (mix >> 8) & 0xFF;
  // A mix the engine never makes goes out as a pen copy.
  if (fg < 1 || fg > 16) fg = kMixCopyPen;
  if (fg == kMixCopyPen && bg == kMixNop) return kPatAndDst;
  return kRop2[fg];
}

void QVNewSelectRop3(QVROP4REC* rop, QVPRNSTATE* ps, QVCHNL* chnl) {
  INT rop3 = 0, kind = 0;
  QVRop4ToRop3(rop->rop4, &rop->flags, &rop3, &kind);
  QVSetDrawObjectAndROP(ps, chnl, rop3, kind);
}

void QVNewSelectRop2(const QVPENMIX* pen, QVPRNSTATE* ps, QVCHNL* chnl) {
  QVSetDrawObjectAndROP(ps, chnl, QVRop2ToRop3(pen->mix), static_cast<INT>(pen->drawKind));
}
