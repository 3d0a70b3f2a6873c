// Job control and page set-up.
#include "nt351/render/jobctl.h"

#include <cstdio>
#include <cstring>

#include "nt351/render/channel.h"
#include "nt351/render/gstate.h"
#include "nt351/render/layout.h"
#include "nt351/render/overlay.h"
#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "settings/qvcommon.h"

namespace {

// True while an overlay is being created; the functions below then leave out job, source, size and
// origin commands.
bool CreatingIntoFile(PQVPDEV351 pdev) { return QVOvlIsCreate(pdev, 0) != 0; }

// Offset items of the VKT SET line, in 0.1 mm.
void OutputVKTOffset(PQVPDEV351 pdev, const QVMODELINFO* model, LPCSTR key, LONG value) {
  LPCSTR unit = (model->dwDlgFlags & QV_DLG_OFFSET_NO_UNIT) ? "" : "MM";
  // Whole millimetres are used when the limits are multiples of 10: a value of 35 is sent as 3,
  // otherwise as 3.5.
  if (model->sOffsetMin % 10 == 0 && model->sOffsetMax % 10 == 0 && model->sUnused104 % 10 == 0) {
    QVPrintChnl(pdev, " %s=%d%s", key, value / 10, unit);
  } else {
    // The sign is printed separately because -5 / 10 is 0 and would lose it; this way -5 comes out
    // as -0.5.
    LONG mag = value < 0 ? -value : value;
    QVPrintChnl(pdev, " %s=%s%d.%d%s", key, value < 0 ? "-" : "", mag / 10, mag % 10, unit);
  }
}

LONG Min(LONG a, LONG b) { return a < b ? a : b; }
LONG Max(LONG a, LONG b) { return a > b ? a : b; }

// Paper string 300 + id ("code;name"), "e" when missing (result 0).
INT PaperString(LONG paper, char* buf, int size) {
  // The range check keeps the string id within 16 bits. On failure the buffer still holds a valid
  // string, so callers can print it and report the result.
  if (paper < 0 || paper > 0xFFFF - QVSTR_PAPER_CODE_BASE ||
      LoadStringA(QVGetModule(), static_cast<UINT>(QVSTR_PAPER_CODE_BASE + paper), buf, size) <= 0) {
    std::snprintf(buf, size, "e");
    return 0;
  }
  return 1;
}

// Sends the page origin. Without layout it is the plain origin, or the fitted one rescaled by the
// zoom; with layout it is the place of the current page on the sheet plus the fitted offset. Wide
// A4 in portrait also shifts x by the model's margin correction.
void OriginCommand(PQVPDEV351 pdev) {
  POINTL fit;
  AddFitOffset(pdev, &fit);
  bool portrait = pdev->orientation == 1;
  LONG x, y;
  if (!pdev->layoutOn) {
    if (!pdev->zoomOn) {
      x = pdev->orgX;
      y = pdev->orgY;
      if (pdev->paperId == QV_PAPER_WIDE_A4 && portrait) x -= GetWideA4MoveX(pdev);
    } else {
      // Dividing by the zoom percentage expresses the offset in units before scaling: 100 dots at
      // 50 percent become 200.
      x = QVrdiv(fit.x * 100, pdev->zoomX);
      y = QVrdiv(fit.y * 100, pdev->zoomY);
      if (pdev->outPaperId == QV_PAPER_WIDE_A4 && portrait && pdev->fitOffX == 0) x -= GetWideA4MoveX(pdev);
    }
  } else {
    POINTL org = QVGetUpOrg(pdev);
    INT power = QVGetUpPower(pdev);
    // The place on the sheet is a percentage of the physical page: a width of 4800 with org.x 50
    // gives 2400. Only the fitted offset is divided by the layout's scale here; the zoom below
    // applies to the sum.
    x = pdev->physWidth * org.x / 100 + QVrdiv(fit.x * 100, power);
    y = pdev->physHeight * org.y / 100 + QVrdiv(fit.y * 100, power);
    if (pdev->zoomOn) {
      x = QVrdiv(x * 100, pdev->zoomX);
      y = QVrdiv(y * 100, pdev->zoomY);
    }
    if (pdev->paperId == QV_PAPER_WIDE_A4 && portrait) x -= GetWideA4MoveX(pdev);
  }
  QVPrintChnl(pdev, GS_V_loE, x, y);
}

void ClipAndDefaults(PQVPDEV351 pdev) {
  QVPrintChnl(pdev, GS_V_X, 0);
  QVPrintChnl(pdev, GS_V_Y, 0);
  QVPrintChnl(pdev, GS_V_caE, 0, 0, pdev->printWidth, pdev->printHeight);
  QVPrintChnl(pdev, GS_C_1cmE);
}

// Resets the band to the full page and records the page as the current clip, so a following
// QVDoClipRect for the whole page sends nothing. Both ways through QVPageSetUp call it after
// ClipAndDefaults.
void CommonEnd(PQVPDEV351 pdev) {
  pdev->bandOrgX = 0;
  pdev->bandOrgY = 0;
  pdev->bandCx = pdev->printWidth;
  pdev->bandCy = pdev->printHeight;
  pdev->rclClip = RECTL{0, 0, pdev->printWidth, pdev->printHeight};
}

// Everything the drawing code cached about the printer's state is
// forgotten, so the next command that needs a state sends it again.
void ForgetPageState(PQVPDEV351 pdev) {
  for (LONG& v : pdev->cachedPage) v = -1;
  pdev->textScreenMode = -1;
  QVForgetGState(pdev);
}

// Writes the job header as one SET line followed by the language switch. The helpers called here
// append their items to the open line, so none of them may end it; the line feed near the end does
// that.
void VktHeader(PQVPDEV351 pdev) {
  QVPrintChnl(pdev, VKT_In VKT_SP VKT_TERM_LF);
  QVPrintChnl(pdev, VKT_SP VKT_AC_SEL VKT_LANG VKT_TERM_LF);
  QVPrintChnl(pdev, VKT_SP VKT_AC_SET);
  QVSetPanelPage(pdev);
  if (pdev->caps1 & QV_CAP_DUPLEX) {
    QVPrintChnl(pdev, pdev->duplexOn ? VKT_SET_DX_ON : VKT_SET_DX_OFF);
    if (pdev->duplexOn) {
      bool portrait = pdev->orientation == 1;
      // Portrait with edge 1, or landscape with another edge, gives SE: landscape with edge 1 is
      // therefore LE.
      bool se = (pdev->bindEdge == 1 && portrait) || (pdev->bindEdge != 1 && !portrait);
      bool plain = !pdev->layoutOn || pdev->pagesPerSheet == 4 || pdev->pagesPerSheet == 16;
      // Layouts with page counts other than 4 and 16 swap the two edges.
      if (!plain) se = !se;
      QVPrintChnl(pdev, se ? VKT_SET_BD_SE : VKT_SET_BD_LE);
    }
  }
  QVPrintChnl(pdev, VKT_SET_EC_ON);
  if (pdev->xRes >= 600) {
    if (pdev->resShift != 0) {
      QVPrintChnl(pdev, VKT_SET_RS_QK);
      // The shift is folded into the resolution and cleared together with it, so xRes >> resShift
      // reads the same before and after: 600 with shift 1 becomes 300 with shift 0. Clearing only
      // one of them would change the scale of the page.
      pdev->xRes >>= pdev->resShift;
      pdev->yRes >>= pdev->resShift;
      pdev->resShift = 0;
    } else {
      QVPrintChnl(pdev, VKT_SET_RS_FN);
    }
  }
  QVSetPaperSource(pdev, 1);
  QVSetPaperSize(pdev, 1, 0);
  QVSetZoom(pdev, 1);
  if (pdev->ovlFormNumber == 2) {
    if (QVOvlIsMacro(pdev) == 1)
      QVPrintChnl(pdev, VKT_SET_FORM_ON VKT_SET_FORM_NUM "%d", static_cast<INT>(pdev->macroId));
    else if (!pdev->ovlOn)
      QVPrintChnl(pdev, VKT_SET_FORM_OFF);
  }
  if (pdev->caps3 & QV_JOB_DENSITY) QVPrintChnl(pdev, VKT_SET_DL, static_cast<INT>(pdev->density));
  if (pdev->outBinFlag) {
    if (pdev->outTray == 1)
      QVPrintChnl(pdev, VKT_SET_OU_FD);
    else if (pdev->outTray == 2)
      QVPrintChnl(pdev, VKT_SET_OU_FU);
  }
  // Ends the SET line that the calls above have been filling.
  QVPrintChnl(pdev, VKT_TERM_LF);
  QVPrintChnl(pdev, VKT_SP VKT_AC_ENT VKT_LANG VKT_TERM_LF);
  QVPrintChnl(pdev, GS_C_rhE);
}

// Orientation code of the page: 0 portrait, 1 landscape, 2 and 3 the same
// turned by 180 degrees.
LONG OrientationCode(PQVPDEV351 pdev) {
  bool plain = !pdev->layoutOn || pdev->pagesPerSheet == 4;
  // The orientation is 1 or 2. Portrait gives 0, or 2 when turned. A layout other than four pages
  // exchanges portrait and landscape, so portrait gives 1, or 3 when turned.
  if ((pdev->caps1 & QV_CAP_ROTATE180) && pdev->rotate180)
    return plain ? pdev->orientation + 1 : 4 - pdev->orientation;
  return plain ? pdev->orientation - 1 : 2 - pdev->orientation;
}

}  // namespace

// Returns a global memory block that the caller must release with GlobalFree. A resource shorter
// than the structure is refused, so the fixed fields can be read without further checks; cb
// receives the full size for the variable part behind them.
PQVMODELINFO QVGetModelRecord(INT modelId, DWORD* cb) {
  auto* model = static_cast<PQVMODELINFO>(QVGetResource(modelId, QVRES_MODELINFO));
  if (model == nullptr) return nullptr;
  SIZE_T size = GlobalSize(model);
  if (size < sizeof(QVMODELINFO)) {
    GlobalFree(model);
    return nullptr;
  }
  if (cb) *cb = static_cast<DWORD>(size);
  return model;
}

// With job control the job is opened by VktHeader instead, so nothing is sent here.
void QVStartJob(PQVPDEV351 pdev) {
  if (CreatingIntoFile(pdev) || pdev->jobControl) return;
  QVPrintChnl(pdev, GS_C_FixKOLM);
  if (pdev->chnl.jobId >= 0) QVWriteBYTEChnl(pdev, GS_C_ToPAGE, 4);
}

// Looks up the keyword of a paper type in the variable part of the model record. Each entry is a
// 16-bit id followed by three zero-terminated strings, the third being the keyword. Returns 0 when
// the type is not listed or the data ends early.
INT QVGetPaperTypeVKT(const QVMODELINFO* model, DWORD cbModel, INT paperType, LPSTR out, INT cchOut) {
  if (model == nullptr || out == nullptr || cchOut < 1 || cbModel < sizeof(QVMODELINFO)) return 0;
  const BYTE* base = reinterpret_cast<const BYTE*>(model);
  if (model->sMediaIndex < 0) return 0;
  // The index counts 16-bit units: an index of 3 starts 6 bytes into the pool.
  DWORD pos = QVMODEL_POOL_OFFSET + 2u * static_cast<DWORD>(model->sMediaIndex);
  for (INT i = 0; i < model->sMediaCount; ++i) {
    if (pos + 2 > cbModel) return 0;
    WORD id = static_cast<WORD>(base[pos] | (base[pos + 1] << 8));
    pos += 2;
    const char* strings[3];
    for (const char*& s : strings) {
      s = reinterpret_cast<const char*>(base + pos);
      // The search stops at the end of the record, so an unterminated string ends the lookup
      // instead of running on.
      const void* nul = pos < cbModel ? std::memchr(base + pos, 0, cbModel - pos) : nullptr;
      if (nul == nullptr) return 0;
      pos = static_cast<DWORD>(static_cast<const BYTE*>(nul) - base) + 1;
    }
    // The id is compared after the strings are passed, so a match has all three complete and a
    // mismatch leaves pos at the next entry.
    if (id == static_cast<WORD>(paperType)) {
      std::snprintf(out, static_cast<size_t>(cchOut), "%s", strings[2]);
      return 1;
    }
  }
  return 0;
}

// Adds the paper handling and offset items to the SET line opened by VktHeader. Without a model
// record it adds nothing.
void QVSetPanelPage(PQVPDEV351 pdev) {
  DWORD cb = 0;
  PQVMODELINFO model = QVGetModelRecord(pdev->modelId, &cb);
  if (model == nullptr) return;
  if (pdev->caps3 & QV_JOB_IGNORE_SIZE) QVPrintChnl(pdev, pdev->ignorePaperSize == 1 ? " SZ=ON" : " SZ=OFF");
  QVPrintChnl(pdev, pdev->edgefin == 0 ? " RI=OFF" : " RI=ON");
  if (pdev->caps3 & QV_JOB_TONER_SAVE) QVPrintChnl(pdev, pdev->tonerSave == 0 ? " SN=OFF" : " SN=ON");
  bool offsets = true;
  if (pdev->caps3 & QV_JOB_PAPER_TYPE) {
    char keyword[64];
    if (QVGetPaperTypeVKT(model, cb, pdev->paperType, keyword, sizeof keyword))
      QVPrintChnl(pdev, " PK=%s", keyword);
    else
      offsets = false;
  }
  if (offsets) {
    LONG L = model->sOffsetMax;
    LONG top = pdev->topOffset, left = pdev->leftOffset;
    if (!(pdev->caps1 & QV_CAP_DUPLEX) || !pdev->duplexOn) {
      OutputVKTOffset(pdev, model, "TO", top);
      OutputVKTOffset(pdev, model, "LO", left);
    } else if (pdev->bindEdge == 0) {
      // Binding moves the front and back sides in opposite directions, each clamped to the model's
      // limit. With left 20, both bindings 30 and a limit of 40, the front gets 40 (from 50) and
      // the back -10.
      OutputVKTOffset(pdev, model, "LO", Min(left + pdev->bindFront, L));
      OutputVKTOffset(pdev, model, "LB", Max(left - pdev->bindBack, -L));
      OutputVKTOffset(pdev, model, "TO", top);
      OutputVKTOffset(pdev, model, "TB", top);
    } else if (pdev->bindEdge == 1) {
      // Edge 1 shifts the top offsets instead, leaving the left ones alike on both sides.
      OutputVKTOffset(pdev, model, "TO", Min(top + pdev->bindFront, L));
      OutputVKTOffset(pdev, model, "TB", Max(top - pdev->bindBack, -L));
      OutputVKTOffset(pdev, model, "LO", left);
      OutputVKTOffset(pdev, model, "LB", left);
    } else {
      // The remaining edge mirrors the first case, so the signs of front and back are exchanged.
      OutputVKTOffset(pdev, model, "LO", Max(left - pdev->bindFront, -L));
      OutputVKTOffset(pdev, model, "LB", Min(left + pdev->bindBack, L));
      OutputVKTOffset(pdev, model, "TO", top);
      OutputVKTOffset(pdev, model, "TB", top);
    }
  }
  GlobalFree(model);
}

// Sends the command of the selected source: the first string of its pair as a page command, or the
// second as an item of the SET line when vkt is set. Returns 0 only when the resource is missing;
// a source that is not listed sends nothing and still gives 1.
INT QVSetPaperSource(PQVPDEV351 pdev, INT vkt) {
  if (CreatingIntoFile(pdev)) return 1;
  auto* res = static_cast<const BYTE*>(QVGetResource(pdev->modelId, QVRES_SOURCECMD));
  if (res == nullptr) return 0;
  SIZE_T size = GlobalSize(const_cast<BYTE*>(res));
  INT result = 1;
  // u16 count n, n u16 source ids, then n pairs of strings.
  if (size >= 2) {
    DWORD n = static_cast<DWORD>(res[0] | (res[1] << 8));
    // The strings start behind the count and the ids: at byte 8 for three sources.
    SIZE_T pos = 2 + SIZE_T(n) * 2;
    // The ids all lie before pos, so checking pos against the size also covers reading them.
    for (DWORD i = 0; i < n && pos <= size; ++i) {
      // Ids are signed 16-bit values, so 0xFFFF compares as -1.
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
      // Skipped only after both strings have been walked, since the next pair is found by passing
      // this one.
      if (id != pdev->source) continue;
      if (vkt == 0)
        QVPrintChnl(pdev, (pdev->caps1 & QV_CAP_SOURCE_PS) ? GS_V_PrepsE : GS_V_iuE, pair[0]);
      else if ((pdev->caps2 & QV_DLG_MF_SOURCE) && std::strcmp(pair[1], "MF") == 0)
        QVPrintChnl(pdev, VKT_SET_MF_ON);
      else
        QVPrintChnl(pdev, VKT_SET_PU "%s", pair[1]);
      break;
    }
  }
  GlobalFree(const_cast<BYTE*>(res));
  return result;
}

// Choice 0 takes the output paper, any other the document's paper. The resource text is split at
// the semicolon: the code goes into the page command, the name into the SET line. The result is 0
// when the paper has no string, but the command is sent all the same.
INT QVSetPaperSize(PQVPDEV351 pdev, INT vkt, INT choice) {
  if (CreatingIntoFile(pdev)) return 1;
  LONG paper = choice == 0 ? pdev->outPaperId : pdev->paperId;
  char text[20];
  INT result = PaperString(paper, text, sizeof text);
  char* semi = std::strchr(text, ';');
  const char* name = "";
  if (semi) {
    *semi = '\0';
    name = semi + 1;
  }
  if (vkt == 0) {
    // A user-defined size has no code of its own, so its width and height are sent behind -1.
    if (paper == QV_PAPER_USER) {
      char custom[40];
      std::snprintf(custom, sizeof custom, "-1;%d;%d", static_cast<int>(pdev->outPaperWidth),
                    static_cast<int>(pdev->outPaperHeight));
      QVPrintChnl(pdev, GS_V_PrepsE, custom);
    } else {
      QVPrintChnl(pdev, GS_V_PrepsE, text);
    }
  } else {
    // A user-defined size adds no paper item to the SET line.
    if (paper != QV_PAPER_USER) QVPrintChnl(pdev, VKT_SET_PS "%s", name);
    if (pdev->caps2 & QV_DLG_WIDE_A4) QVPrintChnl(pdev, paper == QV_PAPER_WIDE_A4 ? VKT_SET_WIDEA4_ON : VKT_SET_WIDEA4_OFF);
  }
  return result;
}

INT QVSetZoom(PQVPDEV351 pdev, INT vkt) {
  if (vkt != 1 || !pdev->jobControl) return 0;
  // Holds at most four characters and the terminator; LoadStringA cuts a longer keyword.
  char text[5];
  INT result = 1;
  if (LoadStringA(QVGetModule(), QVSTR_ZOOM_KEYWORD, text, sizeof text) <= 0) {
    std::snprintf(text, sizeof text, "e");
    result = 0;
  }
  QVPrintChnl(pdev, VKT_SET_ZO "%s", text);
  return result;
}

INT QVSendResfToDev(PQVPDEV351 pdev, INT id, INT type) {
  HMODULE mod = QVGetModule();
  HRSRC rs = FindResourceA(mod, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (rs == nullptr) return 0;
  HGLOBAL h = LoadResource(mod, rs);
  DWORD size = SizeofResource(mod, rs);
  auto* p = static_cast<const BYTE*>(h ? LockResource(h) : nullptr);
  if (p == nullptr || size < 2) return 0;
  // The leading length includes its own two bytes, so a length of 10 sends 8 bytes of data.
  DWORD len = static_cast<DWORD>(p[0] | (p[1] << 8));
  // A length outside the resource is a damaged block: send nothing.
  if (len < 2 || len > size) return 0;
  QVWriteBYTEChnl(pdev, p + 2, len - 2);
  return 1;
}

LONG GetWideA4MoveX(PQVPDEV351 pdev) {
  PQVMODELINFO model = QVGetModelRecord(pdev->modelId, nullptr);
  if (model == nullptr) return 0;
  LONG d = pdev->xRes >> pdev->resShift;
  LONG modelRes = model->sResX;
  LONG margin = model->sMarginLeft;
  GlobalFree(model);
  // Guards the division by the model resolution; without usable resolutions the origin is not
  // moved.
  if (d <= 0 || modelRes <= 0) return 0;
  // margin scaled to the device resolution, less 80 dots at 600 dpi scaled
  // likewise: 20 at 600 dpi and 10 at 300 dpi for a margin of 100, and
  // defined at every other resolution too.
  return margin * d / modelRes - 80 * d / 600;
}

// Stores the page origin in pt, with the fit offset added only for zoom mode 1 with placement 2.
// In landscape the two offset components change places.
void AddFitOffset(PQVPDEV351 pdev, POINTL* pt) {
  pt->x = pdev->orgX;
  pt->y = pdev->orgY;
  if (pdev->zoomMode == 1 && pdev->fitPlacement == 2) {
    if (pdev->orientation == 1) {
      pt->x += pdev->fitOffX;
      pt->y += pdev->fitOffY;
    } else {
      pt->x += pdev->fitOffY;
      pt->y += pdev->fitOffX;
    }
  }
}

// Called with atStart set, switches manual feed on at page a if bit 0 is set. Otherwise it
// switches it off, which needs both low bits: at page a, or at page b for duplex unless the device
// can rotate and duplexStart is 1.
void OutputManualFeed(PQVPDEV351 pdev, INT atStart, LONG a, LONG b) {
  if (!(pdev->caps2 & QV_DLG_MANUAL_FEED) || CreatingIntoFile(pdev)) return;
  WORD flags = pdev->manualFeedFlags;
  if (atStart) {
    if ((flags & 1) && pdev->pageCount == a) QVPrintChnl(pdev, GS_V_mfO, 1);
    return;
  }
  if ((flags & 3) != 3) return;
  LONG target = a;
  if (pdev->duplexOn && !((pdev->caps1 & QV_CAP_ROTATE180) && pdev->duplexStart == 1)) target = b;
  if (pdev->pageCount == target) QVPrintChnl(pdev, GS_V_mfO, 0);
}

// With full 0 only the origin, clip and defaults are sent again; otherwise the whole page state is
// set up. A missing paper string or source resource lowers the result to 0 but the set-up goes on,
// while a missing command block ends it at once.
INT QVPageSetUp(PQVPDEV351 pdev, INT full) {
  bool intoFile = CreatingIntoFile(pdev);
  if (!full) {
    if (pdev->ovlOn) ForgetPageState(pdev);
    if (!intoFile) OriginCommand(pdev);
    ClipAndDefaults(pdev);
    CommonEnd(pdev);
    return 1;
  }
  INT result = 1;
  QVStartJob(pdev);
  ForgetPageState(pdev);
  if (pdev->jobControl && !intoFile) VktHeader(pdev);
  if ((pdev->caps1 & QV_CAP_ROTATE180) && pdev->duplexStart == 1 && !intoFile) QVPrintChnl(pdev, GS_C_dpsE);
  // Read after VktHeader, which may have folded the shift into xRes; the value is the same either
  // way.
  LONG d = pdev->xRes >> pdev->resShift;
  // Gives 120 at 600 dpi and 240 at 300 dpi, with a guard against a zero resolution.
  QVPrintChnl(pdev, GS_V_TmuE, 0, d > 0 ? 72000 / d : 0);
  QVPrintChnl(pdev, GS_V_drE, 2, d, d);
  QVPrintChnl(pdev, GS_V_drE, 0, d, d);
  if (!pdev->rasterMode) {
    // The same choice as Rescreen makes when the gray space is left, so both must stay in step.
    pdev->textScreenMode = (pdev->caps1 & QV_CAP_ROP_LOGIC) ? 1 : 0;
    QVPrintChnl(pdev, pdev->textScreenMode ? GS_C_2tsE : GS_C_1tsE);
  }
  QVPrintChnl(pdev, GS_C_1mmE);
  QVPrintChnl(pdev, GS_V_isE, 160);
  QVPrintChnl(pdev, GS_V_iaF, 5);
  QVPrintChnl(pdev, GS_V_ipP, 5);
  if (!intoFile) QVPrintChnl(pdev, GS_V_imM, 160);
  if (pdev->ttDownload) {
    // Cell numbers 1010 and 1020 are never used, so the count moves past them.
    LONG n = pdev->ttCellCount;
    // The larger bound is tested first because it also meets the smaller one: 1015 becomes 1017
    // and 1020 becomes 1023.
    if (n >= 1020)
      n += 3;
    else if (n >= 1010)
      n += 2;
    QVPrintChnl(pdev, GS_V_ibI, n);
  }
  for (LONG i = 0; i < pdev->fontCardCount && i < QV_MAX_FONT_CARDS; ++i) {
    // One card with an id below 0x300 is enough; the break keeps the block from being sent again
    // for further cards.
    if (pdev->fontCards[i] < 0x300) {
      if (!QVSendResfToDev(pdev, 1, QVRES_CMDBLOCK)) return 0;
      break;
    }
  }
  // With job control the SET line already carried the source, so the page command is needed only
  // without it.
  if ((!pdev->jobControl || intoFile) && !QVSetPaperSource(pdev, 0)) result = 0;
  if (!QVSetPaperSize(pdev, 0, 0)) result = 0;
  if (!intoFile) {
    QVPrintChnl(pdev, GS_V_poE, OrientationCode(pdev));
    OriginCommand(pdev);
  }
  ClipAndDefaults(pdev);
  QVPrintChnl(pdev, GS_C_0alfP);
  QVPrintChnl(pdev, GS_C_0affP);
  QVPrintChnl(pdev, GS_C_0boP);
  QVPrintChnl(pdev, GS_V_abP, 0);
  QVPrintChnl(pdev, GS_V_ilG, 160);
  QVPrintChnl(pdev, GS_V_bcI, 0);
  if (pdev->caps1 & QV_CAP_SAR) QVPrintChnl(pdev, GS_V_sarG, 0);
  QVPrintChnl(pdev, GS_C_1pmP);
  if (QVOvlIsMacro(pdev) == 0 && QVOvlIsPrint(pdev, QV_OVL_ANY)) QVOvlRegistOverlay(pdev, pdev->formPath);
  CommonEnd(pdev);
  return result;
}

// Closes the job, flushes the channel and releases the download cache. While an overlay is being
// created it returns at once, leaving both the channel and the cache alone.
void QVTermJob(PQVPDEV351 pdev) {
  if (CreatingIntoFile(pdev)) return;
  QVPrintChnl(pdev, GS_C_rhE);
  if (!pdev->jobControl) {
    QVPrintChnl(pdev, GS_C_ToKOLM);
    QVPrintChnl(pdev, GS_C_FreeKOLM);
  } else {
    if (QVOvlIsMacro(pdev) == 1) QVPrintChnl(pdev, VKT_In VKT_SP VKT_AC_SET VKT_SET_FORM_OFF);
    QVPrintChnl(pdev, VKT_In VKT_SP VKT_TERM_LF);
    QVPrintChnl(pdev, VKT_In VKT_SP VKT_TERM_LF);
  }
  // Pushes out the closing commands, which would otherwise stay in the channel buffer.
  QVFlushChnl(pdev);
  if (pdev->ttDownload && pdev->pTTCache) {
    GlobalUnlock(pdev->hTTCache);
    GlobalFree(pdev->hTTCache);
    // Clearing handle and pointer keeps a second call from releasing the same block again.
    pdev->hTTCache = nullptr;
    pdev->pTTCache = nullptr;
  }
}
