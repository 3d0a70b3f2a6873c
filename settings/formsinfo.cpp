// The forms information record and the wrappers around formsvc's exports.
#include "settings/formsinfo.h"

#include "platform/base/globalmem.h"
#include "settings/devmode.h"
#include "settings/dllcall.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

// Loads formsvc from the driver directory for one call.
template <typename Fn, typename R, typename... A>
R CallFormSvc(HANDLE hPrinter, LPCSTR exportName, R missing, A... args) {
  // hPrinter goes to the loader only and is not passed on to the export. The type of missing fixes
  // the return type, and Fn must match the export's real signature, since the address found by
  // name is cast to it unchecked.
  return QVCallDLLExport<Fn>(&QVLoadDLL, hPrinter, QV_FORMSVC_DLL, exportName, missing, args...);
}

}  // namespace

// Fills the caller's record and loads the paper's name into paper->pszName, which the caller must
// have pointed at nameSize bytes beforehand. A paper without a known size or table row is no
// failure: it gets zero sizes and the user-size name. The result is 1 only when a name was loaded.
INT QVFormSetPaper(const QVMODELINFO* model, INT paperId, INT nameSize, PQVFORMPAPER paper) {
  if (!model || !paper) return 0;
  auto* area = static_cast<const QVPRINTAREA*>(QVGetResource(model->sModelID, QVRES_PRINTAREA));
  if (!area) return 0;
  // One row per model paper (standard, then further), never past the resource.
  LONG papers = static_cast<LONG>(model->sStdPaperCount) + model->sExtPaperCount;
  // The row count comes from the size of the memory block, so a model record that lists more
  // papers than the table holds cannot lead the search past its end.
  const LONG rows = static_cast<LONG>(GlobalSize(GlobalHandle(area)) / sizeof(QVPRINTAREA));
  if (papers > rows) papers = rows;
  const QVPRINTAREA* row = nullptr;
  for (LONG i = 0; i < papers; ++i) {
    if (area[i].wPaperID == paperId) {
      row = &area[i];
      break;
    }
  }
  LONG width = 0, length = 0;
  const bool sized = QVGetPaperMMSize(paperId, &width, &length) == 1;

  paper->wPaperID = static_cast<WORD>(paperId);
  paper->wReserved = 0;
  UINT nameId = QVSTR_USER_SIZE_DLG;
  // Both sources are needed: the sheet size comes from the paper id, the printable size from the
  // model's row. With either one absent all four sizes become 0, never a mixture.
  if (sized && row) {
    paper->wWidth = static_cast<WORD>(width);
    paper->wLength = static_cast<WORD>(length);
    // The row holds dots, so width and length are each converted with the resolution of their own
    // axis.
    paper->wPrintWidth = static_cast<WORD>(QVDotsTo01mm(row->wWidth, model->sResX, FALSE));
    paper->wPrintLength = static_cast<WORD>(QVDotsTo01mm(row->wLength, model->sResY, FALSE));
    nameId = QVSTR_PAPER_BASE + static_cast<UINT>(paperId);
  } else {
    paper->wWidth = paper->wLength = paper->wPrintWidth = paper->wPrintLength = 0;
  }
  // row points into this block, so it may be freed only now that the sizes have been taken.
  GlobalFree(GlobalHandle(area));
  if (!paper->pszName || nameSize < 1) return 0;
  return QVLoadStringA(QVGetModule(), nameId, paper->pszName, nameSize) > 0 ? 1 : 0;
}

// Also takes a half-built record: the zero-filled allocation leaves a name that was never
// allocated NULL, and it is skipped. The names go first, because their pointers live in the
// record.
void QVFormDeletePInfo(PQVFORMPINFO info) {
  if (!info) return;
  if (info->Paper.pszName) GlobalFree(info->Paper.pszName);
  if (info->PhysPaper.pszName) GlobalFree(info->PhysPaper.pszName);
  GlobalFree(info);
}

// Builds the record that describes a job's page to the forms service. The caller owns the result
// and releases it with QVFormDeletePInfo; NULL means that nothing is left allocated.
PQVFORMPINFO QVFormCreatePInfo(const QVMODELINFO* model, INT resShift, INT orientation, INT paperId, INT physPaperId,
                               INT layoutOn, INT pagesPerSheet, const WORD* zoom, WORD level, INT graphicsMode) {
  if (!model) return nullptr;
  auto* info = static_cast<PQVFORMPINFO>(GlobalAlloc(GPTR, sizeof(QVFORMPINFO)));
  if (!info) return nullptr;
  info->Paper.pszName = static_cast<LPSTR>(GlobalAlloc(GPTR, QV_FORM_NAME_SIZE));
  info->PhysPaper.pszName = static_cast<LPSTR>(GlobalAlloc(GPTR, QV_FORM_NAME_SIZE));
  // The order matters: both name buffers are tested before QVFormSetPaper writes into them. One
  // paper that fails drops the whole record.
  if (!info->Paper.pszName || !info->PhysPaper.pszName ||
      !QVFormSetPaper(model, paperId, QV_FORM_NAME_SIZE, &info->Paper) ||
      !QVFormSetPaper(model, physPaperId, QV_FORM_NAME_SIZE, &info->PhysPaper)) {
    QVFormDeletePInfo(info);
    return nullptr;
  }
  info->wOrientation = orientation == 1 ? 1 : 2;
  // Layout switched on with a count other than 2 or 4 is passed as 0, the same as layout off.
  info->wPagesPerSheet = layoutOn && (pagesPerSheet == 2 || pagesPerSheet == 4) ? static_cast<WORD>(pagesPerSheet) : 0;
  info->wZoom = zoom ? *zoom : 0;
  const WORD dpi = static_cast<WORD>(model->sResX);
  // Each shift step halves the resolution: 600 with a shift of 1 gives 300. A shift outside 0 to
  // 15 leaves the model's full value.
  info->wResolution = resShift >= 0 && resShift < 16 ? static_cast<WORD>(dpi >> resShift) : dpi;
  info->wReserved1 = 2;
  info->wReserved2 = 2;
  info->wFuncLevel = level;
  info->wModelID = static_cast<WORD>(model->sModelID);
  info->wGraphics = graphicsMode == 1 ? 3 : 0;
  return info;
}

// Turns the devmode into a temporary page record and hands it to the service with its overlay
// handle and kind. Every failure on the way, a missing service included, gives 0.
INT QVFormConfirm(HWND owner, HANDLE hPrinter, const QVDEVMODE351* pdm, const QVMODELINFO* model) {
  if (pdm == nullptr || model == nullptr) return 0;
  WCHAR wide[QV_DRIVER_CONFIG_CHARS];
  if (!QVReadDriverConfig(hPrinter, wide, QV_DRIVER_CONFIG_CHARS)) return 0;
  LPSTR path = QVUnicodeToMultibyte(wide);
  if (path == nullptr) return 0;
  // Only the horizontal zoom is passed on; wZoomY plays no part here.
  const WORD zoom = pdm->wZoomX;
  PQVFORMPINFO info = QVFormCreatePInfo(model, QVGetResFactor(model, pdm), pdm->dm.dmOrientation, pdm->dm.dmPaperSize,
                                        static_cast<INT>(pdm->dwZoomPaper), static_cast<INT>(pdm->dwLayout),
                                        static_cast<INT>(pdm->dwPagesPerSheet), &zoom, pdm->wFormLevel,
                                        static_cast<INT>(pdm->dwGraphicsMode));
  INT ok = 0;
  if (info != nullptr) {
    // Only an answer of exactly 1 counts as confirmed; other nonzero answers become 0.
    ok = QVCallSetFormConfirm(hPrinter, owner, info, 0, path, pdm->lOverlayHandle, pdm->wOverlayKind) == 1 ? 1 : 0;
    QVFormDeletePInfo(info);
  }
  // The converted path is a separate allocation and is released whether or not the record could be
  // built.
  GlobalFree(path);
  return ok;
}

// number and fileName are only handed through, so without the service they keep the values the
// caller preset.
DWORD QVCallSearchForm(HANDLE hPrinter, PQVFORMPINFO info, WORD level, const WORD* levels, LONG handle,
                       DWORD* number, LPSTR fileName) {
  // 1 without the service, as the interface has it: callers see by
  // QVFormSearchNamed that no form was named.
  return CallFormSvc<PFN_QVSearchForm>(hPrinter, "QVSearchForm", DWORD(1), info, level, levels, handle, number,
                                        fileName);
}

INT QVCallGetOverlayForm(HANDLE hPrinter, PQVFORMPINFO info, LPCSTR caller, LONG handle, LPSTR fileName) {
  return CallFormSvc<PFN_QVGetOverlayForm>(hPrinter, "QVGetOverlayForm", 0, info, caller, handle, fileName);
}

INT QVCallErrorForm(HANDLE hPrinter, LONG handle, LPCSTR fileName) {
  return CallFormSvc<PFN_QVErrorForm>(hPrinter, "QVErrorForm", 0, handle, fileName);
}

INT QVCallGetFormListNum(HANDLE hPrinter) {
  return CallFormSvc<PFN_QVGetFormListNum>(hPrinter, "QVGetFormListNum", 0);
}

// Without the service filled, ids and names stay unwritten, so the caller must set *filled
// beforehand or test the result first.
INT QVCallGetFormList(HANDLE hPrinter, HWND owner, INT first, INT last, INT reserved, DWORD* filled, LONG* ids,
                      LPSTR names) {
  return CallFormSvc<PFN_QVGetFormList>(hPrinter, "QVGetFormList", 0, owner, first, last, reserved, filled, ids,
                                         names);
}

INT QVCallFormDetailsDlg(HANDLE hPrinter, HWND owner, PQVFORMPINFO info, WORD formService, INT reserved,
                         LPCSTR config, LPCSTR port, LONG* handle) {
  return CallFormSvc<PFN_QVFormDetailsDlg>(hPrinter, "QVFormDetailsDlg", 0, owner, info, formService, reserved,
                                            config, port, handle);
}

INT QVCallCreateFormDlg(HANDLE hPrinter, HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG* handle,
                        WORD* fileKind, WORD* level) {
  return CallFormSvc<PFN_QVCreateFormDlg>(hPrinter, "QVCreateFormDlg", 0, owner, info, reserved, config, handle,
                                           fileKind, level);
}

INT QVCallEntryFormEditDlg(HANDLE hPrinter, HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config,
                           LONG* handle) {
  // The fallback is -1 here, unlike the 0 of the other dialog wrappers, so a caller testing only
  // for nonzero would take a missing service for an answer.
  return CallFormSvc<PFN_QVEntryFormEditDlg>(hPrinter, "QVEntryFormEditDlg", -1, owner, info, reserved, config,
                                              handle);
}

INT QVCallSetFormConfirm(HANDLE hPrinter, HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG handle,
                         WORD kind) {
  return CallFormSvc<PFN_QVSetFormConfirm>(hPrinter, "QVSetFormConfirm", 0, owner, info, reserved, config, handle,
                                            kind);
}

// A result of 0 can come from the export or from a failed load. The DLL is freed again afterwards,
// so a later wrapper call loads it anew and can still fail.
INT QVCallDriverFormService(HANDLE hPrinter) {
  return CallFormSvc<PFN_QVDriverFormService>(hPrinter, "QVDriverFormService", 0);
}

INT QVCallSetDevOverlay(HANDLE hPrinter, PQVFORMPINFO info, WORD levelCount, const WORD* levels, WORD mode,
                        WORD selector, LPCSTR name, WORD number, WORD modeWord, LPCSTR text1, LPCSTR text2,
                        LONG* handle) {
  // levelCount travels just ahead of the levels array it belongs to. On the fallback result 0
  // *handle has not been written.
  return CallFormSvc<PFN_QVSetDevOverlay>(hPrinter, "QVSetDevOverlay", 0, info, levelCount, levels, mode, selector,
                                           name, number, modeWord, text1, text2, handle);
}
