// The zoom dialog (fit the page to an output paper, at the top left or
// centred, or a custom ratio of 50 to 200 %) and the fit-page dialog (a
// paper larger than the printer's largest, reduced onto an output paper).
// Both edit the caller's scratch copy; a user form's output paper lives in
// the caller's forms table and is written there only when the dialog ends
// with OK (zoom) or Yes (fit page), so that a cancelled dialog changes
// nothing.
#include <cstdio>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

enum : INT {
  kFitOutList = 11701,
  kFitMode = 11200,
  kCustomMode = 11201,
  kSelectedName = 11204,
  kZoomOutList = 11206,
  kTopLeft = 11207,
  kCentre = 11208,
  kRatioLabel = 11209,
  kRatioList = 11210,
  kRatioUnit = 11211,
};

constexpr DWORD kModeFit = 1, kModeCustom = 2;
constexpr DWORD kPlaceTopLeft = 1, kPlaceCentre = 2;
constexpr INT kRatioMin = 50, kRatioMax = 200;
constexpr INT kNoForm = -1;

// What each of the two dialogs keeps while it is open.
struct ZOOMSTATE {
  DWORD pSelPaper = 0, pOutPaper = 0;  // sizes: width low, length high (0.1 mm)
  DWORD pPower = 0;                    // ratios: width low (the smaller), length high
  INT iLastSelect = 0;                 // output list index last accepted
  INT formOut = kNoForm;               // a user form's new output paper, for OK
};

ZOOMSTATE fitState, zoomState;
BOOL bHelpZoom = FALSE;

WORD WidthRatio(DWORD power) { return static_cast<WORD>(power & 0xFFFF); }
WORD LengthRatio(DWORD power) { return static_cast<WORD>(power >> 16); }

// The ratio pair with the width ratio lowered to the length ratio when
// that is smaller.
DWORD LoweredPower(DWORD selected, DWORD output) {
  const DWORD p = QVCalculatePower(selected, output);
  const WORD w = WidthRatio(p), l = LengthRatio(p);
  return static_cast<DWORD>(w > l ? l : w) | (static_cast<DWORD>(l) << 16);
}

bool IsForm(INT id) { return id >= QV_PAPER_FORM_FIRST && id <= QV_PAPER_FORM_LAST; }

const QVFORMENTRY* FormOf(const QVDLGPARAM* rec, INT id) {
  if (!IsForm(id) || rec->pForms == nullptr) return nullptr;
  const DWORD k = static_cast<DWORD>(id - QV_PAPER_FORM_FIRST);
  return k < rec->cbForms / sizeof(QVFORMENTRY) ? &rec->pForms[k] : nullptr;
}

// The new output paper of a user form goes into the caller's table.
void TakeFormOutput(const QVDLGPARAM* rec, const ZOOMSTATE& st) {
  if (st.formOut == kNoForm) return;
  const QVFORMENTRY* f = FormOf(rec, rec->pdm->dm.dmPaperSize);
  if (f == nullptr) return;
  PQVFORMENTRY entry = &rec->pForms[f - rec->pForms];
  entry->dwOutPaper = (entry->dwOutPaper & 0xFFFF0000u) | static_cast<WORD>(st.formOut);
}

// The shared start of both dialogs: the selected and the output paper's
// sizes, the output list with the current output paper selected.
bool Start(HWND hDlg, const QVDLGPARAM* rec, INT list, ZOOMSTATE* st, LPWSTR name) {
  *st = ZOOMSTATE{};
  const QVDEVMODE351* pdm = rec->pdm;
  if (!QVGetSelectPaper(pdm, rec->pForms, rec->cbForms, &st->pSelPaper, name)) return false;
  st->iLastSelect = QVDlgMakeOutputPaperList(hDlg, list, rec->model, pdm, rec->pForms, rec->cbForms);
  if (st->iLastSelect < 0) return false;
  return QVGetOutputPaper(pdm, rec->model, rec->pForms, rec->cbForms, &st->pOutPaper, nullptr) != 0;
}

// A new output paper chosen in list: the duplex question, the paper taken
// and the ratios again. FALSE when it cannot be taken (a lookup failed).
BOOL OutputPaper(HWND hDlg, PQVDLGPARAM rec, INT list, ZOOMSTATE* st) {
  PQVDEVMODE351 pdm = rec->pdm;
  const INT index = static_cast<INT>(QVDlgSend(hDlg, list, CB_GETCURSEL));
  const INT id = QVConvIndexToOPID(rec->model, index, rec->cbForms);
  if (id < 0) return FALSE;
  if (pdm->dwDuplex) {
    INT test = id;
    if (IsForm(id)) {
      const QVFORMENTRY* f = FormOf(rec, id);
      if (f == nullptr) return FALSE;
      test = f->wStdPaper;
    }
    if (!QVIsDuplexPaper(test, rec->model)) {
      if (QVErrorDispYN(QV_MSG_NO_DUPLEX_SELECTED) != IDYES) {
        QVDlgSend(hDlg, list, CB_SETCURSEL, static_cast<WPARAM>(st->iLastSelect));
        return TRUE;
      }
      pdm->dwDuplex = 0;
    }
  }
  st->iLastSelect = index;
  pdm->dwZoomPaper = static_cast<DWORD>(id);
  const INT selected = pdm->dm.dmPaperSize;
  if (IsForm(selected)) {
    st->formOut = id;
  } else {
    const INT j = QVModelPaperIndex(rec->model, selected);
    if (j < 0 || j >= QV_OUT_PAPERS) return FALSE;
    pdm->dwOutPaper[j] = static_cast<DWORD>(id);
  }
  if (!QVGetOutputPaper(pdm, rec->model, rec->pForms, rec->cbForms, &st->pOutPaper, nullptr)) return FALSE;
  st->pPower = LoweredPower(st->pSelPaper, st->pOutPaper);
  return TRUE;
}

// --- the fit-page dialog -------------------------------------------------------------------

BOOL FitInit(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return FALSE;
  if (!Start(hDlg, rec, kFitOutList, &fitState, nullptr)) return FALSE;
  fitState.pPower = LoweredPower(fitState.pSelPaper, fitState.pOutPaper);
  QVDlgSetCenter(hDlg);
  SetFocus(GetDlgItem(hDlg, IDOK));
  return FALSE;
}

BOOL FitCommand(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  const bool usable = rec != nullptr && rec->pdm != nullptr && rec->model != nullptr;
  switch (id) {
    case IDOK:
      if (usable) {
        rec->pdm->wZoomX = WidthRatio(fitState.pPower);
        rec->pdm->wZoomY = LengthRatio(fitState.pPower);
        TakeFormOutput(rec, fitState);
      }
      EndDialog(hDlg, usable ? IDOK : IDCANCEL);
      return TRUE;
    case IDCANCEL: EndDialog(hDlg, IDCANCEL); return TRUE;
    case kFitOutList: return usable && code == CBN_SELCHANGE ? OutputPaper(hDlg, rec, kFitOutList, &fitState) : FALSE;
    default: return FALSE;
  }
}

// --- the zoom dialog -----------------------------------------------------------------------


void SelectRatio(HWND hDlg, INT ratio) {
  if (ratio < kRatioMin) ratio = kRatioMin;
  if (ratio > kRatioMax) ratio = kRatioMax;
  QVDlgSend(hDlg, kRatioList, CB_SETCURSEL, static_cast<WPARAM>(ratio - kRatioMin));
}

BOOL ZoomInit(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  bHelpZoom = FALSE;
  vHelpInit();
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  WCHAR name[QV_PAPER_NAME_CHARS + 1] = {};
  if (!Start(hDlg, rec, kZoomOutList, &zoomState, name)) return FALSE;
  SetDlgItemTextW(hDlg, kSelectedName, name);
  if (pdm->dwZoomMode == kModeFit) {
    const DWORD p = LoweredPower(zoomState.pSelPaper, zoomState.pOutPaper);
    pdm->wZoomX = WidthRatio(p);
    pdm->wZoomY = LengthRatio(p);
  }
  if (!_MakeFreeRatioList(hDlg, pdm->wZoomX)) return FALSE;
  _DispDialog(hDlg, pdm);
  QVDlgSetPosition(hDlg);
  return TRUE;
}

BOOL ZoomOk(HWND hDlg, PQVDLGPARAM rec) {
  BOOL read = FALSE;
  const UINT ratio = GetDlgItemInt(hDlg, kRatioList, &read, FALSE);
  if (read && ratio > 0) rec->pdm->wZoomX = rec->pdm->wZoomY = static_cast<WORD>(ratio);
  else SetFocus(GetDlgItem(hDlg, kZoomOutList));
  TakeFormOutput(rec, zoomState);
  return QVDlgEnd(hDlg, IDOK);
}

BOOL ZoomCommand(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  const bool usable = rec != nullptr && rec->pdm != nullptr && rec->model != nullptr;
  if (id == IDCANCEL || (id == IDOK && !usable)) return QVDlgEnd(hDlg, IDCANCEL);
  if (!usable) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case IDOK: return ZoomOk(hDlg, rec);
    case kFitMode:
    case kCustomMode:
      pdm->dwZoomMode = id == kFitMode ? kModeFit : kModeCustom;
      _DispDialog(hDlg, pdm);
      return TRUE;
    case kTopLeft: pdm->dwFitPlace = kPlaceTopLeft; return TRUE;
    case kCentre: pdm->dwFitPlace = kPlaceCentre; return TRUE;
    case kSelectedName: SetFocus(GetDlgItem(hDlg, IDOK)); return TRUE;
    case kZoomOutList:
      if (code != CBN_SELCHANGE) return FALSE;
      if (!OutputPaper(hDlg, rec, kZoomOutList, &zoomState)) return FALSE;
      SelectRatio(hDlg, WidthRatio(zoomState.pPower));
      return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_ZOOM, rec->hPrinter);
      bHelpZoom = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

INT QVConvIndexToOPID(const QVMODELINFO* model, INT index, DWORD cbForms) {
  if (model == nullptr || index < 0) return -1;
  const INT s = model->sStdPaperCount, f = static_cast<INT>(cbForms / sizeof(QVFORMENTRY));
  if (index == s + f) return QV_PAPER_USER;
  if (index >= s && index < s + f) return QV_PAPER_FORM_FIRST + (index - s);
  WORD id = 0;
  if (index < s && QVModelPair(model, model->sStdPaperCount, model->sStdPaperIndex, index, &id, nullptr)) return id;
  return -1;
}

BOOL _MakeFreeRatioList(HWND hDlg, WORD ratio) {
  QVDlgSend(hDlg, kRatioList, CB_RESETCONTENT);
  for (INT r = kRatioMin; r <= kRatioMax; ++r) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", r);
    WCHAR wide[8] = {};
    for (INT i = 0; text[i]; ++i) wide[i] = static_cast<WCHAR>(text[i]);
    if (QVDlgSend(hDlg, kRatioList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide)) < 0) return FALSE;
  }
  SelectRatio(hDlg, ratio);
  return TRUE;
}

void _DispDialog(HWND hDlg, const QVDEVMODE351* pdm) {
  const BOOL fit = pdm->dwZoomMode == kModeFit, custom = pdm->dwZoomMode == kModeCustom;
  CheckDlgButton(hDlg, kFitMode, fit ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, kCustomMode, custom ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, kTopLeft, pdm->dwFitPlace == kPlaceTopLeft ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, kCentre, pdm->dwFitPlace == kPlaceCentre ? BST_CHECKED : BST_UNCHECKED);
  QVDlgEnable(hDlg, kTopLeft, fit);
  QVDlgEnable(hDlg, kCentre, fit);
  for (INT id : {kRatioLabel, kRatioList, kRatioUnit}) QVDlgEnable(hDlg, id, custom);
}

void QVResetZoomDialogState(void) {
  fitState = ZOOMSTATE{};
  zoomState = ZOOMSTATE{};
  bHelpZoom = FALSE;
}

INT_PTR CALLBACK FnFitPageDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return FitInit(hDlg, lParam);
    case WM_COMMAND: return FitCommand(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}

KRT_EXPORT INT_PTR CALLBACK FnZoomDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CTLCOLOREDIT) return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return ZoomInit(hDlg, lParam);
    case WM_COMMAND: return ZoomCommand(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
