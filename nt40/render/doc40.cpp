// The document, page and band entry points of rendr40 and the page set-up
// they write. Every byte goes through the record's channel; the records for
// the user-mode driver module sit at their fixed points between the
// commands.
#include "nt40/render/doc40.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/core/textout.h"
#include "nt351/render/core/ttcache.h"
#include "nt40/render/entries40.h"
#include "nt40/render/layout40.h"
#include "nt40/render/rop40.h"
#include "nt40/render/ttcache40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engsurf.h"
#include "settings/nt40/qvsvc40.h"

#define QV40_PAPER_WIDE_A4 518
#define QV40_SOURCE_MANUAL 4
#define QV40B_MF_SOURCE 0x04  // model flag byte B: manual feed is " MF=ON"
#define QV40WMP_BEFORE 0x0001 // placement word: under the content
#define QV40_WHITE 1          // colour index of white in the 1-bit palette
#define QV40_OBJECT_IMAGE 1   // object number of raster pages and bands
#define QV40_ROP_STRIP 0xB8   // the pen where the source is black, the page where it is white
#define QV40_KIND_SOURCE 3    // draw-object kind of operations with a source

namespace {

bool Creating(const QVPDEV40* p) { return QVOvlIsCreate(&p->ovl, 0) != 0; }
bool CreatingAny(const QVPDEV40* p) { return QVOvlIsCreate(&p->ovl, QV_OVL_ANY) != 0; }
bool JobControl(const QVPDEV40* p) { return (p->flags2 & QV40P2_JOBCONTROL) != 0; }
bool CacheOn(const QVPDEV40* p) { return (p->fontFlags & QV40FF_TTCACHE) != 0; }
bool Raster(const QVPDEV40* p) { return (p->flags1 & QV40P1_RASTER) != 0; }
LONG PrintW(const QVPDEV40* p) { return static_cast<LONG>(p->geom.printWidth); }
LONG PrintH(const QVPDEV40* p) { return static_cast<LONG>(p->geom.printHeight); }

// The form name with its terminator, as the driver module reads it.
void SendFormName(PQVPDEV40 p) {
  const CHAR* name = p->ovl.formPath;
  // The limit of one less than the array keeps n + 1, the length sent, inside formPath.
  const size_t n = strnlen(name, sizeof p->ovl.formPath - 1);
  SendCommandToUmPdMemory(&p->chnl, QV40UM_OVERLAY, QV40UMV_FORMNAME, name, static_cast<DWORD>(n + 1));
}

void UnitAndResolution(PQVPDEV40 p) {
  // The horizontal resolution stands for both axes. 600 gives 72000 / 600 = 120 and 300 gives 240;
  // zero or less sends 0 instead of dividing.
  const INT d = static_cast<INT>(p->geom.dpiX);
  QVPrintChnl(&p->chnl, GS_V_TmuE, 0, d > 0 ? 72000 / d : 0);
  QVPrintChnl(&p->chnl, GS_V_drE, 2, d, d);
  QVPrintChnl(&p->chnl, GS_V_drE, 0, d, d);
}

// The driver module places the form now; what it changed is sent again.
void PlaceOverlay(PQVPDEV40 p) {
  // The place record must come first: the reset after it makes the mirror match a printer on which
  // the form's commands have already run.
  SendCommandToUmPd(&p->chnl, QV40UM_OVERLAY, QV40UMV_PLACE);
  QVOvlReinitPGI_HT(p);
  if (p->ovlResolution != p->geom.dpiX) UnitAndResolution(p);
}

// Called twice for a page, from DrvStartPage with true and from DrvSendPage with false; the
// placement bit lets just one of the two calls print.
void Watermark(PQVPDEV40 p, bool beforeContent) {
  if (!(p->watermarkMode & QV40WM_ON)) return;
  WORD placement = 0;
  std::memcpy(&placement, reinterpret_cast<const BYTE*>(&p->watermark) + 4, sizeof placement);
  if (((placement & QV40WMP_BEFORE) != 0) != beforeContent) return;
  const bool firstOnly = (p->watermarkMode & QV40WM_FIRST) != 0;
  // In first-page mode watermarkDone turns 1 after the first stamp and holds back later ones; in
  // the other mode it is neither read nor set.
  if (!(firstOnly && p->watermarkDone == 1)) QVStampPrint(p);
  if (firstOnly) p->watermarkDone = 1;
}

void ResetLineState(PQVPDEV40 p) {
  p->ps.lineWidth = 0;
  p->ps.lineCap = p->ps.lineJoin = -1;
  // The pen owns the dash array. Clearing pointer and count after the free lets this run again, as
  // it does at each full set-up and each overlay placement, without a second free.
  if (p->pen.dash) QV40PoolFree(p->pen.dash);
  p->pen.dash = nullptr;
  p->pen.dashCount = 0;
}

// The short set-up resets what the layout's restart bits name.
void RestartState(PQVPDEV40 p, ULONG bits) {
  // Only the mirror changes here and nothing is sent; the page's own drawing brings the commands
  // out again when it needs them.
  QVPRNSTATE& ps = p->ps;
  if (bits & QV40RS_COLOR) {
    ps.colorSpace = (p->flags1 & QV40P1_FINESHADE) ? 1 : 0;
    ps.colorValue8 = 0;
  }
  if (bits & QV40RS_BKMODE) ps.bkModeSent = -1;
  if (bits & QV40RS_OBJECT) {
    ps.selObject = ps.selType = ps.selGray = ps.selPattern = -1;
    ps.hatchMask = 0;
    ps.rop3 = -1;
    ps.drawKind = 4;
  }
  // The dash array stays allocated here, unlike in ResetLineState.
  if (bits & QV40RS_LINE) {
    ps.lineWidth = 0;
    ps.lineCap = ps.lineJoin = -1;
  }
  // Pages that may reach the printer in another order (a booklet's) cannot
  // lean on the font the page before selected.
  if (bits & QV40RS_FONT) QVResetTextState(&p->text);
}

// A paper source or size that fails clears *ok but does not stop the header, so the sequence
// opened here is still closed by its ENTER LANGUAGE items.
void JobHeader(PQVPDEV40 p, BOOL* ok) {
  QVCHNL* c = &p->chnl;
  const QVPAGE40& g = p->geom;
  for (INT item : {QV40VKT_ESC, QV40VKT_PREFIX, QV40VKT_LF, QV40VKT_PREFIX, QV40VKT_SELECT, QV40VKT_LANGUAGE,
                   QV40VKT_LF, QV40VKT_PREFIX, QV40VKT_SET})
    QVLocSendVKT(c, item);
  // Both axes must be at the model's own resolution; a difference in either one selects the quick
  // setting.
  const bool fine = g.dpiX == g.modelDpiX && g.dpiY == g.modelDpiY;
  QVLocSendVKT(c, fine ? QV40VKT_RES_FINE : QV40VKT_RES_QUICK);
  if (!QVSetPaperSource(p, TRUE)) *ok = FALSE;
  if (!QVSetPaperSize(p, TRUE)) *ok = FALSE;
  QVLocSendVKT(c, QV40VKT_ZOOM_OFF);
  QVLocSendVKT(c, QV40VKT_EC_ON);
  // Face values other than 1 and 2 send nothing.
  if (g.outputBinAvailable == 1 && (g.outputFace == 1 || g.outputFace == 2))
    QVLocSendVKT(c, g.outputFace == 1 ? QV40VKT_FACE_DOWN : QV40VKT_FACE_UP);
  QVSetPanelPage(p);
  QVLocSendItemOfSET(p, c);
  for (INT item : {QV40VKT_LF, QV40VKT_PREFIX, QV40VKT_ENTER, QV40VKT_LANGUAGE, QV40VKT_LF}) QVLocSendVKT(c, item);
  QVPrintChnl(c, GS_C_rhE);
}

// Sends the page or band bitmap in strips, only the non-blank box of each.
// A printer with raster operations draws them as glyphs: black in the pen
// where they are black, the page kept where they are white, so that a form
// under the page shows through its white whatever code the form's own
// commands left for images (a source copy would paint each strip's whole
// box white over it).
void SendBitmap(PQVPDEV40 p, SURFOBJ* pso, LONG rows) {
  // The strips are placed from bandLeft and bandTop, so these must describe the bitmap's place on
  // the page before the call.
  QVCHNL* c = &p->chnl;
  static const BYTE kBlack[3] = {0, 0, 0};
  QVSelectPenOrBrush(&p->geom, &p->ps, c, &p->ovl, TRUE, p->ps.colorSpace, QV40_OBJECT_IMAGE, FALSE, kBlack, 0);
  QVDEV* dev = QVDevice40(p);
  QVOutputPGIAdjust(dev);
  // In 0xB8 the result bits for a black source (0, 1, 4, 5) read 0, 0, 1, 1, which is the pattern,
  // and those for a white one (2, 3, 6, 7) read 0, 1, 0, 1, which is the page.
  if (p->flags1 & QV40P1_ROP3)
    QVSetDrawObjectAndROP(&p->ps, c, QV40_ROP_STRIP, QV40_KIND_SOURCE);
  else
    QVSetBkMode(&p->ps, c, 2);
  QVScanStrips(dev, pso, rows, p->bandLeft, p->bandTop);
}

void EraseWhite(SURFOBJ* pso, ULONG w, ULONG h) {
  RECTL r{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
  EngEraseSurface(pso, &r, QV40_WHITE);
}

// Null has two causes, and an error code is set here for just one of them: a device that is not
// banding.
PQVPDEV40 BandingPDev(SURFOBJ* pso) {
  PQVPDEV40 p = QVSurfPDev40(pso);
  if (p && !p->banding) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return p;
}

}  // namespace


// A full set-up under job control can come here twice, first for the job header and later for the
// page command. A source in neither list sends nothing and returns FALSE.
BOOL QVSetPaperSource(PQVPDEV40 p, BOOL jobControl) {
  PQVMODELINFO40 m = QVGetModelInfo40(p->hModule, static_cast<INT>(p->geom.modelId));
  if (m == nullptr) return FALSE;
  const QVSOURCE40* found = nullptr;
  // Standard sources are searched before optional ones, and the first match ends both loops.
  for (INT list = 0; list < 2 && !found; ++list) {
    const INT n = list ? m->wOptSrcCount : m->wStdSrcCount;
    for (INT k = 0; k < n && !found; ++k) {
      const QVSOURCE40* s = QV40ModelSource(m, list, k);
      if (s && s->wSource == static_cast<WORD>(p->geom.paperSource)) found = s;
    }
  }
  BOOL ok = found != nullptr;
  if (found && jobControl) {
    if ((m->bFlagsB & QV40B_MF_SOURCE) && p->geom.paperSource == QV40_SOURCE_MANUAL) {
      QVLocSendVKT(&p->chnl, QV40VKT_MANUAL_FEED);
    } else {
      // The name field may be filled to its last byte without a terminator; the extra zeroed byte
      // supplies one.
      CHAR name[sizeof found->szJobName + 1] = {};
      std::memcpy(name, found->szJobName, sizeof found->szJobName);
      QVLocSendVKT(&p->chnl, QV40VKT_SOURCE, name);
    }
  } else if (found) {
    CHAR param[sizeof found->szPageParam + 1] = {};
    std::memcpy(param, found->szPageParam, sizeof found->szPageParam);
    QVPrintChnl(&p->chnl, GS_V_iuE, param);
  }
  // Released only now, because found is an entry of this model information.
  QV40Free(m);
  return ok;
}

// FALSE means only that the paper table could not be had. Under job control a paper without an
// entry or a job name sends nothing and still returns TRUE.
BOOL QVSetPaperSize(PQVPDEV40 p, BOOL jobControl) {
  PQVPAPERTABLE40 t = QVGetPaperTable40(p->hModule);
  if (t == nullptr) return FALSE;
  const QVPAGE40& g = p->geom;
  const QVPAPERENTRY40* e = QV40PaperEntry(t, static_cast<INT>(g.outputPaperId));
  if (jobControl) {
    if (e && e->szJobName[0]) {
      CHAR name[sizeof e->szJobName + 1] = {};
      std::memcpy(name, e->szJobName, sizeof e->szJobName);
      // Wide A4 needs its own item ahead of the paper name.
      if (g.outputPaperId == QV40_PAPER_WIDE_A4) QVLocSendVKT(&p->chnl, QV40VKT_WIDE_A4);
      QVLocSendVKT(&p->chnl, QV40VKT_PAPER, name);
    }
  } else if (e && e->szPageCode[0]) {
    CHAR code[sizeof e->szPageCode + 1] = {};
    std::memcpy(code, e->szPageCode, sizeof e->szPageCode);
    QVPrintChnl(&p->chnl, GS_V_PrepsE, code);
  } else {
    // Without a page code the size itself is sent: the custom size under zoom, otherwise the
    // physical one, with the two sides exchanged for orientation 2.
    const bool zoom = (p->flags2 & QV40P2_ZOOM) != 0;
    ULONG w = zoom ? g.customWidth : g.physWidth, l = zoom ? g.customLength : g.physHeight;
    if (g.orientation == 2) std::swap(w, l);
    QVPrintChnl(&p->chnl, GS "-1;%ud;%udpsE", static_cast<DWORD>(w), static_cast<DWORD>(l));
  }
  QV40Free(t);
  return TRUE;
}

// A bit in avail decides whether a setting is mentioned at all, and the same bit in on decides
// which way. With avail 0x03 and on 0x01 the output is SZ on and RI off.
void QVSetPanelPage(PQVPDEV40 p) {
  QVCHNL* c = &p->chnl;
  const QVPAGE40& g = p->geom;
  const BYTE avail = g.panelAvailable, on = g.panelOn;
  if (avail & 0x01) QVLocSendVKT(c, (on & 0x01) ? QV40VKT_SZ_ON : QV40VKT_SZ_OFF);
  if (avail & 0x02) QVLocSendVKT(c, (on & 0x02) ? QV40VKT_RI_ON : QV40VKT_RI_OFF);
  if (avail & 0x04) QVLocSendVKT(c, (on & 0x04) ? QV40VKT_SN_ON : QV40VKT_SN_OFF);
  if (avail & 0x08) {
    // Media types outside 1 to 5 keep this item.
    INT item = QV40VKT_PK_NM;
    switch (g.mediaType) {
      case 1:
      case 3: item = QV40VKT_PK_TH; break;
      case 2: item = QV40VKT_PK_TN; break;
      case 4: item = QV40VKT_PK_TR; break;
      case 5: item = QV40VKT_PK_TI; break;
      default: break;
    }
    QVLocSendVKT(c, item);
  }
  if (avail & 0x20) QVLocSendVKT(c, QV40VKT_DENSITY, nullptr, static_cast<LONG>(g.dlValue));
}

// The full form runs for a document's first page and after a reset and rebuilds everything; the
// short form relies on the state left by the page before. Both end with the origin step, the clip
// and the cursor. While a form is being created, the job start, header, paper size and the GS
// command steps are left out.
BOOL QVPageSetUp(PQVPDEV40 p, BOOL full) {
  QVCHNL* c = &p->chnl;
  const bool creating = Creating(p);
  BOOL ok = TRUE;
  // A barcode never continues onto another page.
  p->bar = QVBARCONT{};
  if (full) {
    // DrvStartDoc makes this call too, but not while a reset is pending, when this one is the
    // first.
    if (!creating) QVStartJobChnl(c, JobControl(p));
    ResetLineState(p);
    if (JobControl(p) && !creating) JobHeader(p, &ok);
    if (!creating) QVLocSendGSCommand(p, c, QV40STEP_DUPLEX);
    UnitAndResolution(p);
    // The printer-state mirror starts afresh with the colour-space and
    // screen-mode commands.
    // The printer has forgotten its font selection.
    QVResetTextState(&p->text);
    QVPrnStateSetUp(&p->ps, c, (p->flags1 & QV40P1_FINESHADE) != 0, (p->flags1 & QV40P1_ROP3) != 0, PrintW(p),
                    PrintH(p));
    QVOutputPGIAdjust(QVDevice40(p));
    QVPrintChnl(c, GS_C_1mmE);
    QVPrintChnl(c, GS_V_isE, 160);
    QVPrintChnl(c, GS_V_iaF, 5);
    QVPrintChnl(c, GS_V_ipP, 5);
    if (!creating) QVPrintChnl(c, GS_V_imM, 160);
    // The cell count is declared only when DrvStartDoc, or an earlier document, has left a cell
    // table in place.
    if (CacheOn(p) && p->tt.cells) QVPrintChnl(c, GS_V_ibI, static_cast<INT>(QVTTDeclaredCells(static_cast<LONG>(p->tt.cellLimit))));
    const bool modelAbove100 = p->geom.modelId > 100;
    // Under job control the header has already named the source, so only models above 100 get the
    // page command as well. Without it the command is left out in one case: creating a form on a
    // model of 100 or below.
    const bool source = JobControl(p) ? modelAbove100 : !(creating && !modelAbove100);
    if (source && !QVSetPaperSource(p, FALSE)) ok = FALSE;
    if (!creating) {
      if (!QVSetPaperSize(p, FALSE)) ok = FALSE;
      QVLocSendGSCommand(p, c, QV40STEP_ORIENT);
    }
    QVPrintChnl(c, GS_C_1cmE);
    QVPrintChnl(c, GS_C_0alfP);
    QVPrintChnl(c, GS_C_0affP);
    QVPrintChnl(c, GS_C_0boP);
    QVPrintChnl(c, GS_V_abP, 0);
    QVPrintChnl(c, GS_V_ilG, 160);
    QVPrintChnl(c, GS_V_bcI, 0);
    QVPrintChnl(c, GS_V_sarG, 0);
    QVPrintChnl(c, GS_C_1pmP);
    if (!creating) QVLocSendGSCommand(p, c, QV40STEP_NONE);
    // The record has to fall after the orientation step and before the origin step; the short form
    // keeps the same place for it.
    SendCommandToUmPd(c, QV40UM_PAGESETUP, 0);
    if (!creating) QVLocSendGSCommand(p, c, QV40STEP_ORIGIN);
    if (QVOvlIsPrint(&p->ovl, QV_OVL_ANY) && !QVOvlIsMacro(&p->ovl))
      SendCommandToUmPd(c, QV40UM_OVERLAY, QV40UMV_INLINE);
  } else {
    RestartState(p, QVLocGetRestartInitializer(p));
    QVPrintChnl(c, GS_C_1cmE);
    SendCommandToUmPd(c, QV40UM_PAGESETUP, 0);
    if (!creating) QVLocSendGSCommand(p, c, QV40STEP_ORIGIN);
  }
  c->wrote = 0;
  // Mirror and printer are given the same full-page clip, so later clip changes start from a known
  // rectangle.
  p->ps.rclClip = RECTL{0, 0, PrintW(p), PrintH(p)};
  QVPrintChnl(c, GS_V_caE, 0, 0, static_cast<INT>(PrintW(p)), static_cast<INT>(PrintH(p)));
  p->ps.cpX = p->ps.cpY = 0;
  // An unbanded raster page counts as one band covering the page; DrvStartBanding narrows it to
  // the bitmap when the engine bands.
  if (Raster(p)) {
    p->bandLeft = p->bandTop = 0;
    p->bandRight = PrintW(p);
    p->bandBottom = PrintH(p);
  }
  return ok;
}

// Runs at the end of a document and also from DrvSendPage after a created page of non-zero
// fileKind. While creating, the closing commands are left out but the flush still happens.
void QVTermJob(PQVPDEV40 p) {
  QVCHNL* c = &p->chnl;
  if (!Creating(p)) {
    QVPrintChnl(c, GS_C_rhE);
    if (JobControl(p)) {
      for (int i = 0; i < 2; ++i)
        for (INT item : {QV40VKT_ESC, QV40VKT_PREFIX, QV40VKT_LF}) QVLocSendVKT(c, item);
    } else {
      QVPrintChnl(c, GS_C_ToKOLM);
      QVWriteStrChnl(c, GS_C_FreeKOLM);
    }
  }
  QVFlushChnl(c);
  // The cells go after the flush. DrvStartDoc sizes a cache again when it finds none.
  if (CacheOn(p)) QVTTFreeCells40(&p->tt);
}

// The mirror is forgotten first and then filled in with what is sent; the other order would wipe
// the values just recorded. PlaceOverlay depends on this before any page content follows the form.
INT QVOvlReinitPGI_HT(PQVPDEV40 p) {
  QVCHNL* c = &p->chnl;
  QVPRNSTATE& ps = p->ps;
  // The form's own commands ran in the printer's state and left in it
  // whatever modes they set; what is sent here is recorded as sent, the
  // rest goes out again when the page next needs it.
  QVPrnStateForget(&ps);
  ps.hatchMask = 0;
  ResetLineState(p);
  if (p->flags1 & QV40P1_FINESHADE) {
    QVPrintChnl(c, GS "1csE");
    ps.colorSpace = 1;
    ps.screenMode = 2;
    QVPrintChnl(c, GS "%dtsE", static_cast<INT>(ps.screenMode));
    LONG dark = 0;
    QVGetGrayScale(RGB(0, 0, 0), static_cast<LONG>(p->geom.grayLevels), &dark);
    // The mirror holds the complement of the level for black: a dark of 255 gives 0.
    ps.colorValue8 = 255 - dark;
    ps.colorObject8 = 1;
    QVPrintChnl(c, GS "1;%d;%dccE", 1, static_cast<INT>(ps.colorValue8));
  } else {
    QVPrintChnl(c, GS "0csE");
    ps.colorSpace = 0;
    ps.screenMode = (p->flags1 & QV40P1_ROP3) ? 2 : 1;
    QVPrintChnl(c, GS "%dtsE", static_cast<INT>(ps.screenMode));
  }
  QVOutputPGIAdjust(QVDevice40(p));
  return 1;
}

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR, DWORD dwJobId) {
  PQVPDEV40 p = QVSurfPDev40(pso);
  if (p == nullptr) return FALSE;
  BOOL noRoom = FALSE;
  // Sized before any record goes out, because a shortage is reported after the form name.
  if (CacheOn(p) && !Raster(p) && p->tt.cells == nullptr) QVTTSizeCache40(p, &noRoom);
  p->currentSurface = pso;
  p->chnl.jobId = static_cast<LONG>(dwJobId);
  if (QVOvlIsPrint(&p->ovl, QV_OVL_ANY)) {
    SendFormName(p);
    if (noRoom) SendCommandToUmPd(&p->chnl, QV40UM_OVERLAY, QV40UMV_NOROOM);
  }
  // ovlCreated, set once the page has been sent, keeps a form from being started a second time.
  if (CreatingAny(p) && p->ovlCreated == 0) {
    p->ovlDone = 0;
    if (p->ovl.fileKind == 0) {
      SendFormName(p);
      SendCommandToUmPd(&p->chnl, QV40UM_OVERLAY, QV40UMV_CREATE);
    }
    p->ovlDone = 1;
    // With the flag off, the page set-up declares no glyph cells.
    p->fontFlags &= ~QV40FF_TTCACHE;
  }
  SetupUmPd(p);
  // With a reset pending the job is already under way, so held and sideHeld keep their values and
  // no second job start is sent.
  if (!p->resetPending) {
    p->chnl.held = 0;
    p->chnl.sideHeld = 0;
    if (!Creating(p)) QVStartJobChnl(&p->chnl, JobControl(p));
  }
  return TRUE;
}

BOOL DrvStartPage(SURFOBJ* pso) {
  PQVPDEV40 p = QVSurfPDev40(pso);
  if (p == nullptr) return FALSE;
  p->currentSurface = pso;
  LocCleanUp(p, &p->chnl, p->resetPending);
  // pageCount returns to 0 in DrvEndDoc, so each document opens with a full set-up.
  const BOOL full = p->job.pageCount == 0 || p->resetPending;
  // A failure leaves resetPending and pageCount as they were, so the next attempt is a full set-up
  // again.
  if (!QVPageSetUp(p, full)) return FALSE;
  LocPageSetup(p);
  p->resetPending = 0;
  ++p->job.pageCount;
  OutputManualFeed(QVDevice40(p), 1, 1, 0);
  // The bitmap keeps the page before until it is cleared to white.
  if (Raster(p)) EraseWhite(pso, p->bitmapWidth, p->bitmapHeight);
  // An overlay of kind 2 is placed here, under the content; kind 1 waits for DrvSendPage, after
  // the content.
  if (QVOvlIsPrint(&p->ovl, 2)) PlaceOverlay(p);
  Watermark(p, true);
  return TRUE;
}

BOOL DrvSendPage(SURFOBJ* pso) {
  PQVPDEV40 p = QVSurfPDev40(pso);
  if (p == nullptr) return FALSE;
  p->currentSurface = pso;
  if (Raster(p)) {
    // A banded page has gone out band by band already.
    if (p->banding) {
      EngSetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The page set-up has put the band origin at 0, 0, so the whole bitmap goes out as one band.
    SendBitmap(p, pso, static_cast<LONG>(p->bitmapHeight));
  }
  if (QVOvlIsPrint(&p->ovl, 1)) PlaceOverlay(p);
  Watermark(p, false);
  if (!Creating(p)) QVLocSendGSCommand(p, &p->chnl, QV40STEP_PAGEEND);
  QVDEV* dev = QVDevice40(p);
  if (p->layoutFlags & QV40LF_NUP) {
    switch (p->layoutKind) {
      case QV40LK_TWO: OutputManualFeed(dev, 0, 2, 4); break;
      case QV40LK_FOUR: OutputManualFeed(dev, 0, 4, 8); break;
      case QV40LK_BOOKLET:
        // The other pages of a booklet sheet make no call; only the fourth does.
        if (p->sheetPage == 4) OutputManualFeed(dev, 0, 4, 4);
        break;
      default: OutputManualFeed(dev, 0, 0, 0); break;
    }
  } else {
    OutputManualFeed(dev, 0, 1, 2);
  }
  if (CacheOn(p)) QVLocResetFontCache(p);
  QVFlushChnl(&p->chnl);
  // A form is complete after one page: its end is either a record to the driver module or, for
  // other file kinds, the job end itself.
  if (CreatingAny(p)) {
    if (p->ovl.fileKind == 0)
      SendCommandToUmPd(&p->chnl, QV40UM_OVERLAY, QV40UMV_CREATE_END);
    else
      QVTermJob(p);
    p->ovlDone = 0;
    p->ovlCreated = 1;
  }
  return TRUE;
}

// The order matters: document end first, then the creation's end, then the job end that flushes
// both.
BOOL DrvEndDoc(SURFOBJ* pso, FLONG) {
  PQVPDEV40 p = QVSurfPDev40(pso);
  if (p == nullptr) return FALSE;
  if (Creating(p))
    SendCommandToUmPd(&p->chnl, QV40UM_DOCEND, 0);
  else
    LocEndDoc(p, &p->chnl);
  p->job.pageCount = 0;
  // The end of a creation goes out while the job is still open, so the
  // job end's flush delivers it.
  if (CreatingAny(p)) SendCommandToUmPd(&p->chnl, QV40UM_OVERLAY, QV40UMV_CREATE_END);
  if (p->chnl.jobId >= 0) {
    QVTermJob(p);
    // The -1 marks the job as closed, so a repeated call does not end it twice.
    p->chnl.jobId = -1;
  }
  return TRUE;
}

// Replaces the full-page band of the page set-up by one the size of the bitmap, which holds a
// single band.
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  PQVPDEV40 p = BandingPDev(pso);
  if (p == nullptr) return FALSE;
  p->currentSurface = pso;
  p->bandLeft = p->bandTop = 0;
  p->bandRight = static_cast<LONG>(p->bitmapWidth);
  p->bandBottom = static_cast<LONG>(p->bitmapHeight);
  if (pptl) *pptl = POINTL{0, 0};
  return TRUE;
}

// Sends the band just drawn, then moves on. With a page of 1000 rows and a bitmap of 400, the
// bands are 0-400, 400-800 and 800-1000; the third call sends 200 rows, moves bandTop to 1200 and
// ends the page.
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  PQVPDEV40 p = BandingPDev(pso);
  if (p == nullptr) return FALSE;
  p->currentSurface = pso;
  SendBitmap(p, pso, p->bandBottom - p->bandTop);
  const LONG h = static_cast<LONG>(p->bitmapHeight);
  p->bandTop += h;
  p->bandBottom = p->bandTop + h < PrintH(p) ? p->bandTop + h : PrintH(p);
  if (p->bandTop < PrintH(p)) {
    if (pptl) *pptl = POINTL{0, p->bandTop};
    // The same bitmap serves every band; without the erase the last band's marks would print again
    // in the next.
    EraseWhite(pso, p->bitmapWidth, p->bitmapHeight);
    return TRUE;
  }
  // The position -1, -1 tells the engine that no band is left. The page end goes out here because
  // DrvSendPage refuses a banded page.
  if (pptl) *pptl = POINTL{-1, -1};
  if (!Creating(p)) QVLocSendGSCommand(p, &p->chnl, QV40STEP_PAGEEND);
  QVFlushChnl(&p->chnl);
  return TRUE;
}
