// State commands of the vector and raster output.
#include "nt351/render/gstate.h"

#include "nt351/render/channel.h"
#include "nt351/render/jobctl.h"
#include "nt351/render/lineattr.h"
#include "nt351/render/overlay.h"

namespace {

// Sends the screen mode again after the gray colour space changed it.
void Rescreen(PQVPDEV351 pdev) {
  if (pdev->caps1 & QV_CAP_ROP_LOGIC) {
    QVPrintChnl(pdev, GS_C_2tsE);
    pdev->textScreenMode = 1;
  } else {
    QVPrintChnl(pdev, GS_C_1tsE);
    pdev->textScreenMode = 0;
  }
  // The background mode counts as unknown after a screen change, so the next QVSetBkMode sends it
  // again.
  pdev->bkModeSent = -1;
}

// Leaves the gray colour space: full adds the exit command and the
// halftone adjustment.
void LeaveGraySpace(PQVPDEV351 pdev, bool full) {
  if (pdev->colorSpace != 1) return;
  if (full) QVPrintChnl(pdev, GS "0csE");
  pdev->colorSpace = 0;
  if (!pdev->rasterMode) Rescreen(pdev);
  if (full) QVOutputPGIAdjust(pdev);
  pdev->colorValue[0] = pdev->colorValue[1] = 50;
}

// Sends a percentage for one colour slot and records it as kind 0; kind 1 is a hatch pattern.
// Callers compare kind and value first when they want to avoid a repeat.
void SendPercent(PQVPDEV351 pdev, INT slot, INT percent) {
  QVPrintChnl(pdev, GS "%d;%d;%dspE", slot, 0, percent);
  pdev->colorKind[slot] = 0;
  pdev->colorValue[slot] = percent;
}

// Gray levels of the model; an out-of-range value from the model record
// counts as the finest (every percentage a level).
LONG StepOf(LONG graySteps) { return graySteps >= 2 && graySteps <= 101 ? 100 / (graySteps - 1) : 1; }

// The row is chosen by fineshadeBright. Rows 0 and 3 are placeholders that keep the index direct;
// QVOutputPGIAdjust sends only rows 1, 2, 4 and 5.
const BYTE kAdjust[6][8] = {{0},
                            {0, 0, 20, 40, 60, 80, 100, 100},
                            {0, 0, 30, 40, 60, 70, 100, 100},
                            {0},
                            {0, 0, 40, 30, 70, 60, 100, 100},
                            {0, 0, 40, 20, 80, 60, 100, 100}};

}  // namespace

// Sets the caches to values that the setters' comparisons do not match. The colour space, the text
// screen mode and the clip rectangle are left as they are; page set-up assigns the clip rectangle
// itself.
void QVForgetGState(PQVPDEV351 pdev) {
  pdev->colorKind[0] = pdev->colorKind[1] = -1;
  pdev->colorValue[0] = pdev->colorValue[1] = -1;
  pdev->bkModeSent = -1;
  pdev->fillRule = -1;
  pdev->lastClipId = 0;
  pdev->clipRepeat = 0;
  pdev->hatchMask = 0;
  pdev->brushBackground = 0;
  pdev->lineWidth = pdev->lineCap = pdev->lineJoin = -1;
  QVFreeDashCache(pdev);
}

// Resolution after the reduction: xRes 600 with a shift of 1 gives 300.
LONG QVEffRes(PQVPDEV351 pdev) { return pdev->xRes >> pdev->resShift; }

// Pattern numbers move up by 16 while an overlay is being created, so hatch 2 is sent as 18.
INT QVPatternNumber(PQVPDEV351 pdev, INT n) { return QVOvlIsCreate(pdev, QV_OVL_ANY) ? n + 16 : n; }

// Red is the low byte. The weights add up to 100, so the result is a hundred times the gray value,
// from 0 to 25500.
LONG QVGetGrayComp(ULONG c) {
  return static_cast<LONG>(30 * (c & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * ((c >> 16) & 0xFF));
}

// Returns the ink percentage, rounded up to a level of the model, and stores the unrounded
// darkness from 0 to 255. With 11 levels the step is 10: gray 200 gives 20000 / 255 = 78, so 22
// percent, which becomes 30, and a darkness of 55.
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
  ULONG p = 100 - s / 255;
  const ULONG step = static_cast<ULONG>(StepOf(graySteps));
  // Rounding goes up so that each colour other than white keeps at least one step of ink.
  if (p % step) p += step - p % step;
  // Needed when the step does not divide 100: with 4 levels the step is 33, and 100 would be
  // raised to 132.
  if (p > 100) p = 100;
  return static_cast<LONG>(p);
}

// Object 0 uses slot 0 and objects 1 to 3 slot 1; others send nothing. With close set, the gray
// space is left and a plain percentage is used. Otherwise the level goes out in the gray space,
// which is entered on first need when fineshade is available and on.
void QVSetSolidGrayScale(PQVPDEV351 pdev, ULONG color, INT object, INT close) {
  LONG dark = 0;
  const LONG p = QVGetGrayScale(color, pdev->greyCaps, &dark);
  if (object < 0 || object > 3) return;
  const INT slot = object == 0 ? 0 : 1;
  if (close) LeaveGraySpace(pdev, true);
  if (!close) {
    if (pdev->colorSpace == 1) {
      // The gray space takes lightness, not ink, hence 255 - dark: black is sent as 0. This level
      // is not cached, so it goes out on each call.
      QVPrintChnl(pdev, GS "1;%d;%dccE", slot, static_cast<INT>(255 - dark));
      return;
    }
    if ((pdev->caps1 & QV_CAP_FINESHADE) && pdev->fineshadeOn) {
      QVPrintChnl(pdev, GS "1csE");
      // From here on, later calls take the short branch above, and LeaveGraySpace knows there is a
      // space to leave.
      pdev->colorSpace = 1;
      QVPrintChnl(pdev, GS "1;%d;%dccE", slot, static_cast<INT>(255 - dark));
      Rescreen(pdev);
      SendPercent(pdev, slot, static_cast<INT>(p));
      QVOutputPGIAdjust(pdev);
      return;
    }
  }
  if (pdev->colorKind[slot] != 0 || pdev->colorValue[slot] != p) SendPercent(pdev, slot, static_cast<INT>(p));
}

// A hatch from 0 to 5 selects a pattern and any other value a gray percentage. Unlike in
// QVSetSolidGrayScale, an object outside 0 to 3 is not refused but uses slot 0.
void QVSetGrayScale(PQVPDEV351 pdev, ULONG color, INT object, INT hatch) {
  LeaveGraySpace(pdev, false);
  const INT slot = object >= 1 && object <= 3 ? 1 : 0;
  if (hatch >= 0 && hatch < 6) {
    if (pdev->colorKind[slot] != 1 || pdev->colorValue[slot] != hatch) {
      QVPrintChnl(pdev, GS "%d;%d;%dspE", slot, 1, QVPatternNumber(pdev, hatch));
      pdev->colorKind[slot] = 1;
      // The hatch is cached without the overlay shift, to match the comparison above.
      pdev->colorValue[slot] = hatch;
    }
    return;
  }
  const ULONG r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  LONG v = static_cast<LONG>(100 - (11 * b + 59 * g + 30 * r) / 255);
  const LONG rem = v % 5;
  // Rounds to the nearest multiple of 5: 52 becomes 50 and 53 becomes 55.
  v = rem < 3 ? v - rem : v + 5 - rem;
  if (pdev->colorKind[slot] != 0 || pdev->colorValue[slot] != v) SendPercent(pdev, slot, static_cast<INT>(v));
}

void QVSetPFBColor(PQVPDEV351 pdev, INT percentage) {
  LeaveGraySpace(pdev, false);
  // Overwriting the cached value first makes a percentage other than 50 go out on each call, even
  // when it was the last one sent.
  pdev->colorValue[0] = pdev->colorValue[1] = 50;
  if (pdev->colorKind[1] != 0 || pdev->colorValue[1] != percentage) SendPercent(pdev, 1, percentage);
}

void QVSetBkMode(PQVPDEV351 pdev, INT mode) {
  const LONG value = mode == 2 ? 2 : mode == 100 ? 1 : 0;
  if (QVRopLogic(pdev)) {
    // The background command only takes in the plain screen mode.
    QVPrintChnl(pdev, GS_C_1tsE);
    QVPrintChnl(pdev, GS "%dowE", static_cast<INT>(value));
    QVPrintChnl(pdev, GS_C_2tsE);
    // Nothing is cached in logic mode, so the first call after leaving it sends the mode again.
    pdev->bkModeSent = -1;
    return;
  }
  if (pdev->bkModeSent == value) return;
  QVPrintChnl(pdev, GS "%dowE", static_cast<INT>(value));
  pdev->bkModeSent = value;
}

// Only the low byte counts. Code 11, which leaves the destination alone, is not in the table and
// gets 0xAA from the fallback, as does any code outside 1 to 16.
BYTE ChangeRop2Code(INT rop2) {
  static const BYTE rop2_table[15][2] = {{1, 0x00},  {2, 0x05},  {3, 0x0A},  {4, 0x0F},  {5, 0x50},
                                         {6, 0x55},  {7, 0x5A},  {8, 0x5F},  {9, 0xA0},  {10, 0xA5},
                                         {12, 0xAF}, {13, 0xF0}, {14, 0xF5}, {15, 0xFA}, {16, 0xFF}};
  const INT code = rop2 & 0xFF;
  for (const auto& e : rop2_table)
    if (e[0] == code) return e[1];
  return 0xAA;
}

void QVSetLogicMode(PQVPDEV351 pdev, INT code, INT object, INT raw) {
  if (!QVRopLogic(pdev)) return;
  const INT rop3 = raw ? (code & 0xFF) : ChangeRop2Code(code);
  // Objects are numbered from 1 in the command; one outside 0 to 3 is treated like object 1.
  const INT obj = object >= 0 && object <= 3 ? object + 1 : 2;
  QVPrintChnl(pdev, GS "%d;%dwfE", obj, rop3);
}

void QVSetFillMode(PQVPDEV351 pdev, INT mode) {
  if (!(pdev->caps1 & QV_CAP_FILL_RULE) || pdev->fillRule == mode) return;
  QVPrintChnl(pdev, GS "%dirG", mode == 2 ? 1 : 0);
  pdev->fillRule = mode;
}

// A null rectangle, or one with nothing left after clamping to the page, selects the whole page.
// The command is skipped when the result equals the cached clip.
void QVDoClipRect(PQVPDEV351 pdev, const RECTL* prcl) {
  RECTL page{0, 0, pdev->printWidth, pdev->printHeight};
  RECTL r = page;
  if (prcl) {
    r = *prcl;
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > page.right) r.right = page.right;
    if (r.bottom > page.bottom) r.bottom = page.bottom;
    if (r.left >= r.right || r.top >= r.bottom) r = page;
  }
  const RECTL& c = pdev->rclClip;
  if (c.left == r.left && c.top == r.top && c.right == r.right && c.bottom == r.bottom) return;
  // The command gets right and bottom plus one while the cache keeps the plain values, so
  // comparisons must use the unadjusted rectangle.
  QVPrintChnl(pdev, GS_V_caE, static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(r.right + 1),
              static_cast<INT>(r.bottom + 1));
  pdev->rclClip = r;
}

// Sent without comparing against the stored position, which is updated for other code to read.
void QVSetCP(PQVPDEV351 pdev, LONG x, LONG y) {
  QVPrintChnl(pdev, GS_V_X, static_cast<INT>(x));
  QVPrintChnl(pdev, GS_V_Y, static_cast<INT>(y));
  pdev->cpX = x;
  pdev->cpY = y;
}

void QVOutputPGIAdjust(PQVPDEV351 pdev) {
  switch (pdev->fineshadeDensity) {
    case 2: QVPrintChnl(pdev, GS "1;45;106htmE"); break;
    case 3: QVPrintChnl(pdev, GS "1;45;71htmE"); break;
    case 4: QVPrintChnl(pdev, GS "1;45;53htmE"); break;
    // Without a listed density the choice follows the effective resolution, after any shift.
    default: QVPrintChnl(pdev, QVEffRes(pdev) == 300 ? GS "1;45;106htmE" : GS "1;45;141htmE"); break;
  }
  const INT b = pdev->fineshadeBright;
  if (b == 1 || b == 2 || b == 4 || b == 5) {
    QVPrintChnl(pdev, GS "8;1ccr{E");
    // The eight raw bytes belong to the command just sent, so nothing may be written between the
    // two.
    QVWriteBYTEChnl(pdev, kAdjust[b], 8);
  }
}
