// Job control and page set-up.
#include "nt351/render/core/jobctl.h"

#include <cstdio>
#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/layout.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/textout.h"
#include "nt351/render/core/ttcache.h"
#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "settings/qvcommon.h"

namespace {

// While a form is being created into a file, the functions below hold back what belongs to the job
// or the sheet, such as the VKT lines, paper size, copies and form feed.
bool CreatingIntoFile(QVDEV* dev) { return QVOvlIsCreate(dev->ovl, 0) != 0; }

// Offset items of the VKT SET line, in 0.1 mm.
void OutputVKTOffset(QVDEV* dev, const QVMODELINFO* model, LPCSTR key, LONG value) {
  LPCSTR unit = (model->dwDlgFlags & QV_DLG_OFFSET_NO_UNIT) ? "" : "MM";
  // The whole-millimetre form is used when the model's minimum, maximum and step are all multiples
  // of 10, so 30 prints as 3MM. Otherwise one decimal is printed.
  if (model->sOffsetMin % 10 == 0 && model->sOffsetMax % 10 == 0 && model->sOffsetStep % 10 == 0) {
    QVPrintChnl(dev->chnl, " %s=%d%s", key, value / 10, unit);
  } else {
    // The sign is printed separately because integer division would lose it for small values: -5
    // gives mag 5 and prints as -0.5, while -5 / 10 alone would be 0.
    LONG mag = value < 0 ? -value : value;
    QVPrintChnl(dev->chnl, " %s=%s%d.%d%s", key, value < 0 ? "-" : "", mag / 10, mag % 10, unit);
  }
}

LONG Min(LONG a, LONG b) { return a < b ? a : b; }
LONG Max(LONG a, LONG b) { return a > b ? a : b; }

// Paper string 300 + id ("code;name"), "e" when missing (result 0).
INT PaperString(LONG paper, char* buf, int size) {
  // The upper limit keeps 300 + paper within a 16-bit string resource id, so the cast cannot wrap
  // round to another string.
  if (paper < 0 || paper > 0xFFFF - QVSTR_PAPER_CODE_BASE ||
      LoadStringA(QVGetModule(), static_cast<UINT>(QVSTR_PAPER_CODE_BASE + paper), buf, size) <= 0) {
    std::snprintf(buf, size, "e");
    return 0;
  }
  return 1;
}

// Sends the page origin. Without layout it comes from the page origin, or from the fitted origin
// scaled back by the zoom. With layout, the position of the logical page on the sheet is added.
void OriginCommand(QVDEV* dev) {
  POINTL fit;
  AddFitOffset(dev, &fit);
  bool portrait = dev->page->orientation == 1;
  LONG x, y;
  if (!dev->job->layoutOn) {
    if (!dev->page->zoomOn) {
      x = dev->page->orgX;
      y = dev->page->orgY;
      if (dev->page->paperId == QV_PAPER_WIDE_A4 && portrait) x -= GetWideA4MoveX(dev);
    } else {
      // The zoom is a percentage and the origin is divided by it, so an origin of 60 at a zoom of
      // 50 is sent as 120.
      x = QVrdiv(fit.x * 100, dev->page->zoomX);
      y = QVrdiv(fit.y * 100, dev->page->zoomY);
      // With zoom on, the output paper decides, not the document paper, and a page that already
      // has a horizontal fit offset is not moved again.
      if (dev->page->outPaperId == QV_PAPER_WIDE_A4 && portrait && dev->page->fitOffX == 0) x -= GetWideA4MoveX(dev);
    }
  } else {
    POINTL org = QVGetUpOrg(dev->page, dev->job);
    INT power = QVGetUpPower(dev->page, dev->job);
    // org is a percentage of the physical page: a width of 5000 with org.x 50 gives 2500. The fit
    // offset is scaled back by the layout power before it is added, and the zoom below then
    // applies to the sum.
    x = dev->page->physWidth * org.x / 100 + QVrdiv(fit.x * 100, power);
    y = dev->page->physHeight * org.y / 100 + QVrdiv(fit.y * 100, power);
    if (dev->page->zoomOn) {
      x = QVrdiv(x * 100, dev->page->zoomX);
      y = QVrdiv(y * 100, dev->page->zoomY);
    }
    if (dev->page->paperId == QV_PAPER_WIDE_A4 && portrait) x -= GetWideA4MoveX(dev);
  }
  QVPrintChnl(dev->chnl, GS_V_loE, x, y);
}

void ClipAndDefaults(QVDEV* dev) {
  QVPrintChnl(dev->chnl, GS_V_X, 0);
  QVPrintChnl(dev->chnl, GS_V_Y, 0);
  QVPrintChnl(dev->chnl, GS_V_caE, 0, 0, dev->page->printWidth, dev->page->printHeight);
  QVPrintChnl(dev->chnl, GS_C_1cmE);
}

// Makes the whole printable area the current band and records the same rectangle that
// ClipAndDefaults sent, so the stored clip agrees with the printer. Change both together.
void CommonEnd(QVDEV* dev) {
  dev->page->bandOrgX = 0;
  dev->page->bandOrgY = 0;
  dev->page->bandCx = dev->page->printWidth;
  dev->page->bandCy = dev->page->printHeight;
  dev->ps->rclClip = RECTL{0, 0, dev->page->printWidth, dev->page->printHeight};
}

// Everything the drawing code cached about the printer's state is
// forgotten, so the next command that needs a state sends it again.
void ForgetPageState(QVDEV* dev) {
  // -1 stands for unknown, so comparing it with a real state finds a difference.
  for (LONG& v : dev->ps->cachedPage) v = -1;
  dev->ps->textScreenMode = -1;
  QVForgetGState(dev);
}

void VktHeader(QVDEV* dev) {
  QVPrintChnl(dev->chnl, VKT_In VKT_SP VKT_TERM_LF);
  QVPrintChnl(dev->chnl, VKT_SP VKT_AC_SEL VKT_LANG VKT_TERM_LF);
  // The SET line stays open from here to the line feed after the output tray items. Whatever is
  // called in between must print only items that begin with a space, and no line feed.
  QVPrintChnl(dev->chnl, VKT_SP VKT_AC_SET);
  QVSetPanelPage(dev);
  if (dev->caps->caps1 & QV_CAP_DUPLEX) {
    QVPrintChnl(dev->chnl, dev->job->duplexOn ? VKT_SET_DX_ON : VKT_SET_DX_OFF);
    if (dev->job->duplexOn) {
      bool portrait = dev->page->orientation == 1;
      // bindEdge 1 on a portrait page, or another edge on a landscape page, gives SE; the rest
      // give LE. Layouts other than 4 or 16 pages per sheet swap the result, so bindEdge 1 in
      // portrait with 2 pages per sheet ends as LE.
      bool se = (dev->job->bindEdge == 1 && portrait) || (dev->job->bindEdge != 1 && !portrait);
      bool plain = !dev->job->layoutOn || dev->job->pagesPerSheet == 4 || dev->job->pagesPerSheet == 16;
      if (!plain) se = !se;
      QVPrintChnl(dev->chnl, se ? VKT_SET_BD_SE : VKT_SET_BD_LE);
    }
  }
  QVPrintChnl(dev->chnl, VKT_SET_EC_ON);
  if (dev->page->xRes >= 600) {
    if (dev->page->resShift != 0) {
      QVPrintChnl(dev->chnl, VKT_SET_RS_QK);
      // The shift is folded into the resolution and then cleared, so xRes >> resShift gives the
      // same value before and after: 600 with shift 1 becomes 300 with shift 0. Without the
      // clearing, later code would halve it twice.
      dev->page->xRes >>= dev->page->resShift;
      dev->page->yRes >>= dev->page->resShift;
      dev->page->resShift = 0;
    } else {
      QVPrintChnl(dev->chnl, VKT_SET_RS_FN);
    }
  }
  QVSetPaperSource(dev, 1);
  QVSetPaperSize(dev, 1, 0);
  QVSetZoom(dev, 1);
  if (dev->ovl->ovlFormNumber == 2) {
    if (QVOvlIsMacro(dev->ovl) == 1)
      QVPrintChnl(dev->chnl, VKT_SET_FORM_ON VKT_SET_FORM_NUM "%d", static_cast<INT>(dev->ovl->macroId));
    else if (!dev->ovl->ovlOn)
      QVPrintChnl(dev->chnl, VKT_SET_FORM_OFF);
  }
  if (dev->caps->caps3 & QV_JOB_DENSITY) QVPrintChnl(dev->chnl, VKT_SET_DL, static_cast<INT>(dev->job->density));
  if (dev->job->outBinFlag) {
    if (dev->job->outTray == 1)
      QVPrintChnl(dev->chnl, VKT_SET_OU_FD);
    else if (dev->job->outTray == 2)
      QVPrintChnl(dev->chnl, VKT_SET_OU_FU);
  }
  QVPrintChnl(dev->chnl, VKT_TERM_LF);
  QVPrintChnl(dev->chnl, VKT_SP VKT_AC_ENT VKT_LANG VKT_TERM_LF);
  QVPrintChnl(dev->chnl, GS_C_rhE);
}

// Orientation code of the page: 0 portrait, 1 landscape, 2 and 3 the same
// turned by 180 degrees.
LONG OrientationCode(QVDEV* dev) {
  // Layouts other than 4 pages per sheet turn the sheet against the page. Orientation 1 gives 0
  // when plain and 2 - 1 = 1 otherwise; with the 180 degree turn it gives 2 and 4 - 1 = 3.
  bool plain = !dev->job->layoutOn || dev->job->pagesPerSheet == 4;
  if ((dev->caps->caps1 & QV_CAP_ROTATE180) && dev->job->rotate180)
    return plain ? dev->page->orientation + 1 : 4 - dev->page->orientation;
  return plain ? dev->page->orientation - 1 : 2 - dev->page->orientation;
}

}  // namespace

// The caller owns the returned block and must release it with GlobalFree. On failure *cb is left
// unchanged.
PQVMODELINFO QVGetModelRecord(INT modelId, DWORD* cb) {
  auto* model = static_cast<PQVMODELINFO>(QVGetResource(modelId, QVRES_MODELINFO));
  if (model == nullptr) return nullptr;
  SIZE_T size = GlobalSize(model);
  // Callers read the fixed fields without a further check, so a shorter block is freed and
  // reported as missing.
  if (size < sizeof(QVMODELINFO)) {
    GlobalFree(model);
    return nullptr;
  }
  if (cb) *cb = static_cast<DWORD>(size);
  return model;
}

void QVStartJobChnl(QVCHNL* chnl, BOOL jobControl) {
  if (jobControl) return;
  QVPrintChnl(chnl, GS_C_FixKOLM);
  // The sequence contains zero bytes, so it is written by length; as a format string it would end
  // at the first of them. A negative jobId leaves it out.
  if (chnl->jobId >= 0) QVWriteBYTEChnl(chnl, GS_C_ToPAGE, 4);
}

void QVStartJob(QVDEV* dev) {
  if (CreatingIntoFile(dev)) return;
  QVStartJobChnl(dev->chnl, dev->caps->jobControl);
}

INT QVGetPaperTypeVKT(const QVMODELINFO* model, DWORD cbModel, INT paperType, LPSTR out, INT cchOut) {
  if (model == nullptr || out == nullptr || cchOut < 1 || cbModel < sizeof(QVMODELINFO)) return 0;
  const BYTE* base = reinterpret_cast<const BYTE*>(model);
  if (model->sMediaIndex < 0) return 0;
  // sMediaIndex counts 16-bit words from the start of the pool, so index 3 begins 6 bytes in. Each
  // entry is a little-endian u16 id followed by three zero-terminated strings, the third being the
  // keyword.
  DWORD pos = QVMODEL_POOL_OFFSET + 2u * static_cast<DWORD>(model->sMediaIndex);
  for (INT i = 0; i < model->sMediaCount; ++i) {
    if (pos + 2 > cbModel) return 0;
    WORD id = static_cast<WORD>(base[pos] | (base[pos + 1] << 8));
    pos += 2;
    const char* strings[3];
    // The strings differ in length, so an entry that does not match must still be walked to find
    // the next one. A string without its terminator inside the record ends the search with 0.
    for (const char*& s : strings) {
      s = reinterpret_cast<const char*>(base + pos);
      const void* nul = pos < cbModel ? std::memchr(base + pos, 0, cbModel - pos) : nullptr;
      if (nul == nullptr) return 0;
      pos = static_cast<DWORD>(static_cast<const BYTE*>(nul) - base) + 1;
    }
    if (id == static_cast<WORD>(paperType)) {
      // A keyword longer than the buffer is cut to cchOut - 1 characters and still counts as
      // found.
      std::snprintf(out, static_cast<size_t>(cchOut), "%s", strings[2]);
      return 1;
    }
  }
  return 0;
}

// Adds the panel items to the SET line that VktHeader has open. Without a model record nothing is
// added.
void QVSetPanelPage(QVDEV* dev) {
  DWORD cb = 0;
  PQVMODELINFO model = QVGetModelRecord(dev->caps->modelId, &cb);
  if (model == nullptr) return;
  if (dev->caps->caps3 & QV_JOB_IGNORE_SIZE) QVPrintChnl(dev->chnl, dev->job->ignorePaperSize == 1 ? " SZ=ON" : " SZ=OFF");
  QVPrintChnl(dev->chnl, dev->job->edgefin == 0 ? " RI=OFF" : " RI=ON");
  if (dev->caps->caps3 & QV_JOB_TONER_SAVE) QVPrintChnl(dev->chnl, dev->job->tonerSave == 0 ? " SN=OFF" : " SN=ON");
  bool offsets = true;
  if (dev->caps->caps3 & QV_JOB_PAPER_TYPE) {
    char keyword[64];
    if (QVGetPaperTypeVKT(model, cb, dev->job->paperType, keyword, sizeof keyword))
      QVPrintChnl(dev->chnl, " PK=%s", keyword);
    else
      offsets = false;
  }
  if (offsets) {
    // Binding shifts move front and back in opposite directions and are held within L, in 0.1 mm.
    // With L 30, left 20 and both shifts 15, bindEdge 0 gives LO = min(35, 30) = 30 and LB =
    // max(5, -30) = 5.
    LONG L = model->sOffsetMax;
    LONG top = dev->job->topOffset, left = dev->job->leftOffset;
    if (!(dev->caps->caps1 & QV_CAP_DUPLEX) || !dev->job->duplexOn) {
      OutputVKTOffset(dev, model, "TO", top);
      OutputVKTOffset(dev, model, "LO", left);
    } else if (dev->job->bindEdge == 0) {
      OutputVKTOffset(dev, model, "LO", Min(left + dev->job->bindFront, L));
      OutputVKTOffset(dev, model, "LB", Max(left - dev->job->bindBack, -L));
      OutputVKTOffset(dev, model, "TO", top);
      OutputVKTOffset(dev, model, "TB", top);
    } else if (dev->job->bindEdge == 1) {
      OutputVKTOffset(dev, model, "TO", Min(top + dev->job->bindFront, L));
      OutputVKTOffset(dev, model, "TB", Max(top - dev->job->bindBack, -L));
      OutputVKTOffset(dev, model, "LO", left);
      OutputVKTOffset(dev, model, "LB", left);
    } else {
      // Any other edge value binds on the opposite side from bindEdge 0, so the signs of the two
      // shifts are exchanged.
      OutputVKTOffset(dev, model, "LO", Max(left - dev->job->bindFront, -L));
      OutputVKTOffset(dev, model, "LB", Min(left + dev->job->bindBack, L));
      OutputVKTOffset(dev, model, "TO", top);
      OutputVKTOffset(dev, model, "TB", top);
    }
  }
  GlobalFree(model);
}

// Finds the job's source in the model's table and sends it as a page command (vkt 0) or as an item
// of the open SET line. A missing table gives 0; a source that is not listed sends nothing and
// still gives 1.
INT QVSetPaperSource(QVDEV* dev, INT vkt) {
  if (CreatingIntoFile(dev)) return 1;
  auto* res = static_cast<const BYTE*>(QVGetResource(dev->caps->modelId, QVRES_SOURCECMD));
  if (res == nullptr) return 0;
  SIZE_T size = GlobalSize(const_cast<BYTE*>(res));
  INT result = 1;
  // u16 count n, n u16 source ids, then n pairs of strings.
  if (size >= 2) {
    DWORD n = static_cast<DWORD>(res[0] | (res[1] << 8));
    // The strings start right after the id array, at byte 8 for n = 3. The loop's pos <= size test
    // therefore also proves that the whole id array lies inside the block.
    SIZE_T pos = 2 + SIZE_T(n) * 2;
    for (DWORD i = 0; i < n && pos <= size; ++i) {
      // Ids are read as signed 16-bit values, so 0xFFFF compares equal to a source of -1.
      LONG id = static_cast<SHORT>(res[2 + i * 2] | (res[3 + i * 2] << 8));
      const char* pair[2];
      bool ok = true;
      for (const char*& s : pair) {
        const void* nul = pos < size ? std::memchr(res + pos, 0, size - pos) : nullptr;
        if (nul == nullptr) {
          ok = false;
          break;
        }
        s = reinterpret_cast<const char*>(res + pos);
        pos = static_cast<SIZE_T>(static_cast<const BYTE*>(nul) - res) + 1;
      }
      if (!ok) break;
      // The test comes after both strings have been read, because pos must move past them to reach
      // the next pair.
      if (id != dev->job->source) continue;
      // The first string of a pair is for the page command, the second for the SET line. The
      // second string MF becomes its own MF=ON item where the model has that source.
      if (vkt == 0)
        QVPrintChnl(dev->chnl, (dev->caps->caps1 & QV_CAP_SOURCE_PS) ? GS_V_PrepsE : GS_V_iuE, pair[0]);
      else if ((dev->caps->caps2 & QV_DLG_MF_SOURCE) && std::strcmp(pair[1], "MF") == 0)
        QVPrintChnl(dev->chnl, VKT_SET_MF_ON);
      else
        QVPrintChnl(dev->chnl, VKT_SET_PU "%s", pair[1]);
      break;
    }
  }
  GlobalFree(const_cast<BYTE*>(res));
  return result;
}

// choice 0 takes the output paper, any other value the document paper. With vkt 0 the code before
// the semicolon is sent, otherwise the name after it, so 12;NAME splits into 12 and NAME.
INT QVSetPaperSize(QVDEV* dev, INT vkt, INT choice) {
  if (CreatingIntoFile(dev)) return 1;
  LONG paper = choice == 0 ? dev->page->outPaperId : dev->page->paperId;
  char text[20];
  INT result = PaperString(paper, text, sizeof text);
  char* semi = std::strchr(text, ';');
  const char* name = "";
  if (semi) {
    *semi = '\0';
    name = semi + 1;
  }
  if (vkt == 0) {
    // A user-defined size has no code of its own, so -1 is sent with the output width and height.
    // The SET line has no PS item for it.
    if (paper == QV_PAPER_USER) {
      char custom[40];
      std::snprintf(custom, sizeof custom, "-1;%d;%d", static_cast<int>(dev->page->outPaperWidth),
                    static_cast<int>(dev->page->outPaperHeight));
      QVPrintChnl(dev->chnl, GS_V_PrepsE, custom);
    } else {
      QVPrintChnl(dev->chnl, GS_V_PrepsE, text);
    }
  } else {
    if (paper != QV_PAPER_USER) QVPrintChnl(dev->chnl, VKT_SET_PS "%s", name);
    if (dev->caps->caps2 & QV_DLG_WIDE_A4) QVPrintChnl(dev->chnl, paper == QV_PAPER_WIDE_A4 ? VKT_SET_WIDEA4_ON : VKT_SET_WIDEA4_OFF);
  }
  return result;
}

INT QVSetZoom(QVDEV* dev, INT vkt) {
  // Outside a SET line, or on a printer without job control, nothing is sent and the result is 0.
  if (vkt != 1 || !dev->caps->jobControl) return 0;
  char text[5];
  INT result = 1;
  if (LoadStringA(QVGetModule(), QVSTR_ZOOM_KEYWORD, text, sizeof text) <= 0) {
    std::snprintf(text, sizeof text, "e");
    result = 0;
  }
  QVPrintChnl(dev->chnl, VKT_SET_ZO "%s", text);
  return result;
}

INT QVSendResfToDev(QVDEV* dev, INT id, INT type) {
  HMODULE mod = QVGetModule();
  HRSRC rs = FindResourceA(mod, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (rs == nullptr) return 0;
  HGLOBAL h = LoadResource(mod, rs);
  DWORD size = SizeofResource(mod, rs);
  auto* p = static_cast<const BYTE*>(h ? LockResource(h) : nullptr);
  if (p == nullptr || size < 2) return 0;
  // The first two bytes hold the block's length, low byte first, and count themselves: a length of
  // 10 sends 8 bytes.
  DWORD len = static_cast<DWORD>(p[0] | (p[1] << 8));
  // A length outside the resource is a damaged block: send nothing.
  if (len < 2 || len > size) return 0;
  QVWriteBYTEChnl(dev->chnl, p + 2, len - 2);
  return 1;
}

LONG GetWideA4MoveX(QVDEV* dev) {
  PQVMODELINFO model = QVGetModelRecord(dev->caps->modelId, nullptr);
  if (model == nullptr) return 0;
  // Using the shifted resolution gives the same result whether or not VktHeader has already folded
  // the shift into xRes.
  LONG d = dev->page->xRes >> dev->page->resShift;
  LONG modelRes = model->sResX;
  LONG margin = model->sMarginLeft;
  GlobalFree(model);
  if (d <= 0 || modelRes <= 0) return 0;
  // margin scaled to the device resolution, less 80 dots at 600 dpi scaled
  // likewise: 20 at 600 dpi and 10 at 300 dpi for a margin of 100, and
  // defined at every other resolution too.
  return margin * d / modelRes - 80 * d / 600;
}

// Overwrites *pt with the page origin before adding the fit offset, so the caller need not set it
// first.
void AddFitOffset(QVDEV* dev, POINTL* pt) {
  pt->x = dev->page->orgX;
  pt->y = dev->page->orgY;
  if (dev->page->zoomMode == 1 && dev->page->fitPlacement == 2) {
    if (dev->page->orientation == 1) {
      pt->x += dev->page->fitOffX;
      pt->y += dev->page->fitOffY;
    } else {
      // Off portrait the offsets change axes: fitOffX 10 and fitOffY 30 add 30 to x and 10 to y.
      pt->x += dev->page->fitOffY;
      pt->y += dev->page->fitOffX;
    }
  }
}

// Switches manual feed on at page count a (flag 1), and off at the end when flags 1 and 2 are both
// set. For duplex the end is page count b, unless a printer with the 180 degree capability has
// duplexStart 1.
void OutputManualFeed(QVDEV* dev, INT atStart, LONG a, LONG b) {
  if (!(dev->caps->caps2 & QV_DLG_MANUAL_FEED) || CreatingIntoFile(dev)) return;
  WORD flags = dev->job->manualFeedFlags;
  if (atStart) {
    if ((flags & 1) && dev->job->pageCount == a) QVPrintChnl(dev->chnl, GS_V_mfO, 1);
    return;
  }
  if ((flags & 3) != 3) return;
  LONG target = a;
  if (dev->job->duplexOn && !((dev->caps->caps1 & QV_CAP_ROTATE180) && dev->job->duplexStart == 1)) target = b;
  if (dev->job->pageCount == target) QVPrintChnl(dev->chnl, GS_V_mfO, 0);
}

INT QVPageSetUp(QVDEV* dev, INT full) {
  bool intoFile = CreatingIntoFile(dev);
  // A barcode never continues onto another page.
  if (dev->bar) *dev->bar = QVBARCONT{};
  // The short set-up renews just origin, clip and band. Cached printer state is kept unless an
  // overlay is on.
  if (!full) {
    if (dev->ovl->ovlOn) ForgetPageState(dev);
    if (!intoFile) OriginCommand(dev);
    ClipAndDefaults(dev);
    CommonEnd(dev);
    return 1;
  }
  INT result = 1;
  QVStartJob(dev);
  // This must come before the commands below that record what they send, such as textScreenMode,
  // or that record would be wiped.
  ForgetPageState(dev);
  QVResetTextState(dev->text);
  if (dev->caps->jobControl && !intoFile) VktHeader(dev);
  if ((dev->caps->caps1 & QV_CAP_ROTATE180) && dev->job->duplexStart == 1 && !intoFile) QVPrintChnl(dev->chnl, GS_C_dpsE);
  LONG d = dev->page->xRes >> dev->page->resShift;
  // 72000 / d is 120 at 600 dpi and 240 at 300 dpi. A resolution of 0 sends 0 instead of dividing
  // by it.
  QVPrintChnl(dev->chnl, GS_V_TmuE, 0, d > 0 ? 72000 / d : 0);
  QVPrintChnl(dev->chnl, GS_V_drE, 2, d, d);
  QVPrintChnl(dev->chnl, GS_V_drE, 0, d, d);
  if (!dev->job->rasterMode) {
    dev->ps->textScreenMode = (dev->caps->caps1 & QV_CAP_ROP_LOGIC) ? 1 : 0;
    QVPrintChnl(dev->chnl, dev->ps->textScreenMode ? GS_C_2tsE : GS_C_1tsE);
  }
  QVPrintChnl(dev->chnl, GS_C_1mmE);
  QVPrintChnl(dev->chnl, GS_V_isE, 160);
  QVPrintChnl(dev->chnl, GS_V_iaF, 5);
  QVPrintChnl(dev->chnl, GS_V_ipP, 5);
  if (!intoFile) QVPrintChnl(dev->chnl, GS_V_imM, 160);
  if (dev->job->ttDownload && dev->tt) QVPrintChnl(dev->chnl, GS_V_ibI, QVTTDeclaredCells(dev->tt->entryCount));
  // One font card with an id below 0x300 is enough to send the command block, and it goes out
  // once. A failure here ends the set-up at once, while a failed paper call only lowers the
  // result.
  for (LONG i = 0; i < dev->job->fontCardCount && i < QV_MAX_FONT_CARDS; ++i) {
    if (dev->job->fontCards[i] < 0x300) {
      if (!QVSendResfToDev(dev, 1, QVRES_CMDBLOCK)) return 0;
      break;
    }
  }
  // With job control the source is already in the VKT line, so the page command is needed only
  // without it.
  if ((!dev->caps->jobControl || intoFile) && !QVSetPaperSource(dev, 0)) result = 0;
  if (!QVSetPaperSize(dev, 0, 0)) result = 0;
  // Orientation and origin belong to the sheet being printed, so a form created into a file leaves
  // them out.
  if (!intoFile) {
    QVPrintChnl(dev->chnl, GS_V_poE, OrientationCode(dev));
    OriginCommand(dev);
  }
  ClipAndDefaults(dev);
  QVPrintChnl(dev->chnl, GS_C_0alfP);
  QVPrintChnl(dev->chnl, GS_C_0affP);
  QVPrintChnl(dev->chnl, GS_C_0boP);
  QVPrintChnl(dev->chnl, GS_V_abP, 0);
  QVPrintChnl(dev->chnl, GS_V_ilG, 160);
  QVPrintChnl(dev->chnl, GS_V_bcI, 0);
  if (dev->caps->caps1 & QV_CAP_SAR) QVPrintChnl(dev->chnl, GS_V_sarG, 0);
  QVPrintChnl(dev->chnl, GS_C_1pmP);
  if (QVOvlIsMacro(dev->ovl) == 0 && QVOvlIsPrint(dev->ovl, QV_OVL_ANY)) QVOvlRegistOverlay(dev, dev->ovl->szTmpOvlFile);
  CommonEnd(dev);
  return result;
}

void QVSendCopies(QVDEV* dev) {
  if (QVOvlIsCreate(dev->ovl, 0)) return;
  QVPrintChnl(dev->chnl, GS_V_coO, static_cast<INT>(dev->job->copies));
}

void QVSendFormFeed(QVDEV* dev) {
  if (QVOvlIsCreate(dev->ovl, 0)) return;
  QVWriteCharChnl(dev->chnl, 0x0C);
}

void QVEndPlainSheet(QVDEV* dev) {
  // The copy count must go out before the form feed, because the form feed ends the page it
  // applies to.
  QVSendCopies(dev);
  QVSendFormFeed(dev);
  // The end counts are 1 for a single-sided sheet and 2 for a duplex one.
  OutputManualFeed(dev, 0, 1, 2);
}

INT QVTermJob(QVDEV* dev) {
  if (CreatingIntoFile(dev)) return 0;
  QVPrintChnl(dev->chnl, GS_C_rhE);
  // Without job control the end sequences answer the one QVStartJobChnl sent. With it, a macro
  // form is switched off before the closing VKT lines.
  if (!dev->caps->jobControl) {
    QVPrintChnl(dev->chnl, GS_C_ToKOLM);
    QVPrintChnl(dev->chnl, GS_C_FreeKOLM);
  } else {
    if (QVOvlIsMacro(dev->ovl) == 1) QVPrintChnl(dev->chnl, VKT_In VKT_SP VKT_AC_SET VKT_SET_FORM_OFF);
    QVPrintChnl(dev->chnl, VKT_In VKT_SP VKT_TERM_LF);
    QVPrintChnl(dev->chnl, VKT_In VKT_SP VKT_TERM_LF);
  }
  // The flush comes last so that the closing commands leave the channel too.
  QVFlushChnl(dev->chnl);
  return 1;
}
