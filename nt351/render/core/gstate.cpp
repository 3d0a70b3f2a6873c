// State commands of the vector and raster output.
#include "nt351/render/core/gstate.h"

#include "nt351/render/core/channel.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/core/overlay.h"

namespace {

// Sends the screen mode again after the gray colour space changed it.
void Rescreen(QVDEV* dev) {
  QVSendScreenMode(dev);
  // The cached background mode is dropped so that the next QVSetBkMode sends its command again.
  dev->ps->bkModeSent = -1;
}

// Leaves the gray colour space: full adds the exit command and the
// halftone adjustment.
void LeaveGraySpace(QVDEV* dev, bool full) {
  if (dev->ps->colorSpace != 1) return;
  if (full) QVPrintChnl(dev->chnl, GS "0csE");
  dev->ps->colorSpace = 0;
  if (!dev->job->rasterMode) Rescreen(dev);
  if (full) QVOutputPGIAdjust(dev);
  dev->ps->colorValue[0] = dev->ps->colorValue[1] = 50;
}

// Sends without comparing, so a caller that wants to spare the command tests the cache first. Kind
// 0 marks a slot as a percentage, kind 1 as a hatch pattern.
void SendPercent(QVDEV* dev, INT slot, INT percent) {
  QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", slot, 0, percent);
  dev->ps->colorKind[slot] = 0;
  dev->ps->colorValue[slot] = percent;
}

// Gray levels of the model; an out-of-range value from the model record
// counts as the finest (every percentage a level).
LONG StepOf(LONG graySteps) { return graySteps >= 2 && graySteps <= 101 ? 100 / (graySteps - 1) : 1; }

// fineshadeBright picks the row. Rows 0 and 3 are fillers, since QVOutputPGIAdjust sends only for
// 1, 2, 4 and 5.
const BYTE kAdjust[6][8] = {{0},
                            {0, 0, 20, 40, 60, 80, 100, 100},
                            {0, 0, 30, 40, 60, 70, 100, 100},
                            {0},
                            {0, 0, 40, 30, 70, 60, 100, 100},
                            {0, 0, 40, 20, 80, 60, 100, 100}};

}  // namespace

void QVSendScreenMode(QVDEV* dev) {
  if (dev->caps->caps1 & QV_CAP_ROP_LOGIC) {
    QVPrintChnl(dev->chnl, GS_C_2tsE);
    dev->ps->textScreenMode = 1;
  } else {
    QVPrintChnl(dev->chnl, GS_C_1tsE);
    dev->ps->textScreenMode = 0;
  }
}

void QVResendDrawState(QVDEV* dev) {
  QVPRNSTATE* ps = dev->ps;
  if (!dev->job->fineshadeOn) QVPrintChnl(dev->chnl, GS "0csE");
  QVOutputPGIAdjust(dev);
  for (INT slot = 0; slot < 2; ++slot) {
    // A slot at -1 has had no known state since QVForgetGState and is left for the next colour
    // command to set.
    if (ps->colorKind[slot] == -1 || ps->colorValue[slot] == -1) continue;
    QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", slot, 0, static_cast<INT>(ps->colorValue[slot]));
    ps->colorKind[slot] = 0;
  }
  // The command takes brightness, 255 for white, hence the darkness is subtracted from 255.
  QVPrintChnl(dev->chnl, GS "1;%d;%dccE", 1, static_cast<INT>(255 - QVGrayCapsDarkness(dev)));
  // The mode sent is the mode in force: what the page draws next goes out
  // under its own logic codes, never under those the form or watermark
  // happened to leave for its draw objects.
  QVSendScreenMode(dev);
}

LONG QVGrayCapsDarkness(QVDEV* dev) {
  LONG dark = 0;
  // greyCaps serves both as the colour and as the number of gray levels; 17, for example, is read
  // as red 17, weighs 510 / 100 = 5 and gives darkness 250.
  QVGetGrayScale(static_cast<ULONG>(dev->caps->greyCaps), dev->caps->greyCaps, &dark);
  return dark;
}

void QVForgetGState(QVDEV* dev) {
  // -1 matches no percentage, hatch or mode the setters compare with, so their next call sends.
  dev->ps->colorKind[0] = dev->ps->colorKind[1] = -1;
  dev->ps->colorValue[0] = dev->ps->colorValue[1] = -1;
  dev->ps->bkModeSent = -1;
  dev->ps->fillRule = -1;
  dev->ps->lastClipId = 0;
  dev->ps->clipRepeat = 0;
  dev->ps->hatchMask = 0;
  dev->ps->brushBackground = 0;
  dev->ps->lineWidth = dev->ps->lineCap = dev->ps->lineJoin = -1;
  QVFreeDashCache(dev);
}

LONG QVEffRes(const QVPAGEGEOM* page) { return page->xRes >> page->resShift; }

INT QVPatternNumber(QVDEV* dev, INT n) { return QVOvlIsCreate(dev->ovl, QV_OVL_ANY) ? n + 16 : n; }

LONG QVGetGrayComp(ULONG c) {
  // The weights add up to 100 and red is the low byte, so the result is 100 times the gray level,
  // 0 to 25500.
  return static_cast<LONG>(30 * (c & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * ((c >> 16) & 0xFF));
}

LONG QVGetGrayScale(ULONG color, LONG graySteps, LONG* darkness) {
  color &= 0xFFFFFF;
  if (color == 0) {
    *darkness = 255;
    return 100;
  }
  if (color == 0xFFFFFF) {
    *darkness = 0;
    return 0;
  }
  const ULONG r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  ULONG s;
  if (r == g && g == b) {
    s = 100 * r;
    *darkness = static_cast<LONG>(255 - r);
  } else {
    s = static_cast<ULONG>(QVGetGrayComp(color));
    *darkness = static_cast<LONG>(255 - (s / 100 + (s % 100 > 50 ? 1 : 0)));
  }
  // s is 100 times the level, so s / 255 is the percentage of white. The black percentage is then
  // rounded up to the model's step: 17 levels make a step of 100 / 16 = 6, and gray 128 gives 50,
  // then 54. The cap catches 98, which would become 102.
  ULONG p = 100 - s / 255;
  const ULONG step = static_cast<ULONG>(StepOf(graySteps));
  if (p % step) p += step - p % step;
  if (p > 100) p = 100;
  return static_cast<LONG>(p);
}

void QVSetSolidGrayScale(QVDEV* dev, ULONG color, INT object, INT close) {
  LONG dark = 0;
  const LONG p = QVGetGrayScale(color, dev->caps->greyCaps, &dark);
  if (object < 0 || object > 3) return;
  const INT slot = object == 0 ? 0 : 1;
  if (close) LeaveGraySpace(dev, true);
  if (!close) {
    // Inside the gray space the level goes out each time, without a look at the cache, and the
    // cached percentage stays as it was.
    if (dev->ps->colorSpace == 1) {
      QVPrintChnl(dev->chnl, GS "1;%d;%dccE", slot, static_cast<INT>(255 - dark));
      return;
    }
    // Entering the gray space switches the space first, then sets the level, the screen mode and
    // the percentage, so the cached percentage agrees with what the printer received.
    if ((dev->caps->caps1 & QV_CAP_FINESHADE) && dev->job->fineshadeOn) {
      QVPrintChnl(dev->chnl, GS "1csE");
      dev->ps->colorSpace = 1;
      QVPrintChnl(dev->chnl, GS "1;%d;%dccE", slot, static_cast<INT>(255 - dark));
      Rescreen(dev);
      SendPercent(dev, slot, static_cast<INT>(p));
      QVOutputPGIAdjust(dev);
      return;
    }
  }
  if (dev->ps->colorKind[slot] != 0 || dev->ps->colorValue[slot] != p) SendPercent(dev, slot, static_cast<INT>(p));
}

void QVSetGrayScale(QVDEV* dev, ULONG color, INT object, INT hatch) {
  LeaveGraySpace(dev, false);
  const INT slot = object >= 1 && object <= 3 ? 1 : 0;
  if (hatch >= 0 && hatch < 6) {
    if (dev->ps->colorKind[slot] != 1 || dev->ps->colorValue[slot] != hatch) {
      QVPrintChnl(dev->chnl, GS "%d;%d;%dspE", slot, 1, QVPatternNumber(dev, hatch));
      dev->ps->colorKind[slot] = 1;
      dev->ps->colorValue[slot] = hatch;
    }
    return;
  }
  const ULONG r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  // Rounded to the nearest multiple of 5: 52 becomes 50, 53 becomes 55. The model's gray levels
  // play no part here, unlike in QVGetGrayScale.
  LONG v = static_cast<LONG>(100 - (11 * b + 59 * g + 30 * r) / 255);
  const LONG rem = v % 5;
  v = rem < 3 ? v - rem : v + 5 - rem;
  if (dev->ps->colorKind[slot] != 0 || dev->ps->colorValue[slot] != v) SendPercent(dev, slot, static_cast<INT>(v));
}

void QVSetPFBColor(QVDEV* dev, INT percentage) {
  LeaveGraySpace(dev, false);
  // With the cached value set to 50 first, the 100 of the page strips is sent on each call, even
  // twice in a row.
  dev->ps->colorValue[0] = dev->ps->colorValue[1] = 50;
  if (dev->ps->colorKind[1] != 0 || dev->ps->colorValue[1] != percentage) SendPercent(dev, 1, percentage);
}

void QVSetBkMode(QVDEV* dev, INT mode) {
  // The command numbers differ from the mode numbers: 2 stays 2, 100 becomes 1, and transparent or
  // any other mode becomes 0.
  const LONG value = mode == 2 ? 2 : mode == 100 ? 1 : 0;
  if (QVRopLogic(dev->ps)) {
    // The background command only takes in the plain screen mode.
    QVPrintChnl(dev->chnl, GS_C_1tsE);
    QVPrintChnl(dev->chnl, GS "%dowE", static_cast<INT>(value));
    QVPrintChnl(dev->chnl, GS_C_2tsE);
    // Nothing is cached on this path, so the command goes out again once the plain mode is back.
    dev->ps->bkModeSent = -1;
    return;
  }
  if (dev->ps->bkModeSent == value) return;
  QVPrintChnl(dev->chnl, GS "%dowE", static_cast<INT>(value));
  dev->ps->bkModeSent = value;
}

BYTE ChangeRop2Code(INT rop2) {
  static const BYTE rop2_table[15][2] = {{1, 0x00},  {2, 0x05},  {3, 0x0A},  {4, 0x0F},  {5, 0x50},
                                         {6, 0x55},  {7, 0x5A},  {8, 0x5F},  {9, 0xA0},  {10, 0xA5},
                                         {12, 0xAF}, {13, 0xF0}, {14, 0xF5}, {15, 0xFA}, {16, 0xFF}};
  // Only the low byte counts. Code 11 has no row because the fallback 0xAA is its own result.
  const INT code = rop2 & 0xFF;
  for (const auto& e : rop2_table)
    if (e[0] == code) return e[1];
  return 0xAA;
}

void QVSetLogicMode(QVDEV* dev, INT code, INT object, INT raw) {
  if (!QVRopLogic(dev->ps)) return;
  const INT rop3 = raw ? (code & 0xFF) : ChangeRop2Code(code);
  // The command numbers objects from 1; an object outside 0..3 is treated as object 1 and sends 2.
  const INT obj = object >= 0 && object <= 3 ? object + 1 : 2;
  QVPrintChnl(dev->chnl, GS "%d;%dwfE", obj, rop3);
}

void QVSetFillMode(QVDEV* dev, INT mode) {
  if (!(dev->caps->caps1 & QV_CAP_FILL_RULE) || dev->ps->fillRule == mode) return;
  QVPrintChnl(dev->chnl, GS "%dirG", mode == 2 ? 1 : 0);
  dev->ps->fillRule = mode;
}

void QVDoClipRect(const QVPAGEGEOM* page, QVPRNSTATE* ps, QVCHNL* chnl, const RECTL* prcl) {
  RECTL whole{0, 0, page->printWidth, page->printHeight};
  RECTL r = whole;
  if (prcl) {
    r = *prcl;
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > whole.right) r.right = whole.right;
    if (r.bottom > whole.bottom) r.bottom = whole.bottom;
    // A rectangle wholly off the page is empty after the cut and falls back to the whole page, so
    // a caller that wants nothing drawn must not rely on this clip.
    if (r.left >= r.right || r.top >= r.bottom) r = whole;
  }
  const RECTL& c = ps->rclClip;
  // The comparison and the cache use the rectangle before one is added to its edges.
  if (c.left == r.left && c.top == r.top && c.right == r.right && c.bottom == r.bottom) return;
  LONG right = r.right + 1, bottom = r.bottom + 1;
  // The page's own clip is the page, as the page set-up sends it, not a
  // pixel beyond its right and bottom edges.
  const bool wholePage = r.left == 0 && r.top == 0 && r.right == whole.right && r.bottom == whole.bottom;
  // On a page 4800 wide a partial clip reaching the right edge sends 4801, or 4800 with
  // clipWithinPage; the whole page sends 4800 either way.
  if (page->clipWithinPage || wholePage) {
    if (right > whole.right) right = whole.right;
    if (bottom > whole.bottom) bottom = whole.bottom;
  }
  QVPrintChnl(chnl, GS_V_caE, static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(right),
              static_cast<INT>(bottom));
  ps->rclClip = r;
}

void QVSetCP(QVPRNSTATE* ps, QVCHNL* chnl, LONG x, LONG y) {
  QVPrintChnl(chnl, GS_V_X, static_cast<INT>(x));
  QVPrintChnl(chnl, GS_V_Y, static_cast<INT>(y));
  ps->cpX = x;
  ps->cpY = y;
}

void QVOutputPGIAdjust(QVDEV* dev) {
  switch (dev->job->fineshadeDensity) {
    case 2: QVPrintChnl(dev->chnl, GS "1;45;106htmE"); break;
    case 3: QVPrintChnl(dev->chnl, GS "1;45;71htmE"); break;
    case 4: QVPrintChnl(dev->chnl, GS "1;45;53htmE"); break;
    // Without density 2, 3 or 4 the adjustment follows the resolution, and 300 takes the same
    // command as density 2.
    default: QVPrintChnl(dev->chnl, QVEffRes(dev->page) == 300 ? GS "1;45;106htmE" : GS "1;45;141htmE"); break;
  }
  const INT b = dev->job->fineshadeBright;
  if (b == 1 || b == 2 || b == 4 || b == 5) {
    QVPrintChnl(dev->chnl, GS "8;1ccr{E");
    QVWriteBYTEChnl(dev->chnl, kAdjust[b], 8);
  }
}
