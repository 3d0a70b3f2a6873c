// The user-defined paper size dialog: width and length typed in 0.1 mm or
// 0.01 inch within the model's ranges, kept in dots at the model's base
// resolution. The unit radios are the program's alone: a click converts
// what is typed and changes the unit only when that size is within the
// ranges. It edits its record's devmode only on OK.
#include <cstdio>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "settings/qvcommon.h"

namespace {

enum : INT {
  kUnitMm = 10700,
  kUnitInch = 10701,
  kWidthRange = 10702,
  kLengthRange = 10703,
  kWidth = 10704,
  kLength = 10705,
};

constexpr UINT kMsgSizeError = 10314;
constexpr DWORD kUnitIsMm = 1, kUnitIsInch = 0;
constexpr LONG kFactorMm = 254, kFactorInch = 100;
// Beyond every paper in either unit: a larger entry reads as this, so the
// conversion to dots cannot overflow.
constexpr UINT kLargestEntry = 65535;

DWORD bUnitMm = kUnitIsMm;
BOOL fHelpFree = FALSE;

LONG Factor(DWORD unit) { return unit == kUnitIsMm ? kFactorMm : kFactorInch; }

// A limit in dots shown in the unit: rounded up for a minimum, truncated
// for a maximum.
LONG MinShown(LONG dots, LONG f, LONG res) { return res > 0 ? (dots * f + res - 1) / res : 0; }
LONG MaxShown(LONG dots, LONG f, LONG res) { return res > 0 ? dots * f / res : 0; }

void ShowRange(HWND hDlg, INT id, LONG lo, LONG hi) {
  char text[32];
  std::snprintf(text, sizeof text, "(%4ld...%4ld)", static_cast<long>(lo), static_cast<long>(hi));
  WCHAR wide[32];
  INT i = 0;
  for (; text[i]; ++i) wide[i] = static_cast<WCHAR>(text[i]);
  wide[i] = 0;
  SetDlgItemTextW(hDlg, id, wide);
}

// One edit to dots with factor f at resolution res: rounded half up, and a
// value typed exactly as a limit is shown gives that limit.
LONG EditToDots(HWND hDlg, INT id, LONG f, LONG res, LONG minDots, LONG maxDots) {
  BOOL ok = FALSE;
  UINT typed = GetDlgItemInt(hDlg, id, &ok, FALSE);
  if (!ok) typed = 0;
  if (typed > kLargestEntry) typed = kLargestEntry;
  const LONG v = static_cast<LONG>(typed);
  LONG dots = QVrdiv(v * res, f);
  if (dots < minDots && v == QVrdiv(minDots * f, res)) dots = minDots;
  if (dots > maxDots && v == QVrdiv(maxDots * f, res)) dots = maxDots;
  return dots;
}

}  // namespace

void _DispSize(HWND hDlg, const QVMODELINFO* model, DWORD unit, LONG widthDots, LONG lengthDots) {
  const LONG f = Factor(unit), rx = model->sResX, ry = model->sResY;
  const LONG minW = MinShown(model->sMinUserWidth, f, rx), maxW = MaxShown(model->sMaxWidth, f, rx);
  const LONG minL = MinShown(model->sMinUserLength, f, ry), maxL = MaxShown(model->sMaxLength, f, ry);
  ShowRange(hDlg, kWidthRange, minW, maxW);
  ShowRange(hDlg, kLengthRange, minL, maxL);
  LONG w = QVrdiv(widthDots * f, rx), l = QVrdiv(lengthDots * f, ry);
  w = w < minW ? minW : w > maxW ? maxW : w;
  l = l < minL ? minL : l > maxL ? maxL : l;
  SetDlgItemInt(hDlg, kWidth, static_cast<UINT>(w), FALSE);
  SetDlgItemInt(hDlg, kLength, static_cast<UINT>(l), FALSE);
  CheckDlgButton(hDlg, kUnitMm, unit == kUnitIsMm ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, kUnitInch, unit == kUnitIsMm ? BST_UNCHECKED : BST_CHECKED);
}

void _ConvertItemToDot(HWND hDlg, const QVMODELINFO* model, DWORD unit, LONG* widthDots, LONG* lengthDots) {
  const LONG f = Factor(unit);
  *widthDots = EditToDots(hDlg, kWidth, f, model->sResX, model->sMinUserWidth, model->sMaxWidth);
  *lengthDots = EditToDots(hDlg, kLength, f, model->sResY, model->sMinUserLength, model->sMaxLength);
}

BOOL _CheckLimitSize(HWND hDlg, const QVMODELINFO* model, LONG widthDots, LONG lengthDots) {
  INT bad = 0;
  if (widthDots < model->sMinUserWidth || widthDots > model->sMaxWidth) bad = kWidth;
  else if (lengthDots < model->sMinUserLength || lengthDots > model->sMaxLength) bad = kLength;
  if (bad == 0) return TRUE;
  SetFocus(GetDlgItem(hDlg, bad));
  QVErrorDisp(kMsgSizeError);
  return FALSE;
}

namespace {

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  if (rec != nullptr && rec->pdm != nullptr && rec->model != nullptr) {
    const QVDEVMODE351* pdm = rec->pdm;
    bUnitMm = pdm->dwUserUnit == kUnitIsMm ? kUnitIsMm : kUnitIsInch;
    _DispSize(hDlg, rec->model, bUnitMm, static_cast<LONG>(pdm->dwUserWidth), static_cast<LONG>(pdm->dwUserLength));
  }
  QVDlgSetPosition(hDlg);
  fHelpFree = FALSE;
  vHelpInit();
  return TRUE;
}

// A click on the radio of the other unit: what is typed, read in the unit
// shown, is shown in the other one when it lies within the ranges.
BOOL Unit(HWND hDlg, const QVMODELINFO* model, DWORD wanted) {
  if (wanted == bUnitMm) return TRUE;
  LONG w = 0, l = 0;
  _ConvertItemToDot(hDlg, model, bUnitMm, &w, &l);
  if (!_CheckLimitSize(hDlg, model, w, l)) return TRUE;
  _DispSize(hDlg, model, wanted, w, l);
  bUnitMm = wanted;
  return TRUE;
}

BOOL Ok(HWND hDlg, PQVDLGPARAM rec) {
  const QVMODELINFO* model = rec->model;
  LONG w = 0, l = 0;
  _ConvertItemToDot(hDlg, model, bUnitMm, &w, &l);
  if (!_CheckLimitSize(hDlg, model, w, l)) return TRUE;
  PQVDEVMODE351 pdm = rec->pdm;
  pdm->dwUserUnit = bUnitMm;
  pdm->dwUserWidth = static_cast<DWORD>(w);
  pdm->dwUserLength = static_cast<DWORD>(l);
  pdm->dm.dmPaperWidth = static_cast<SHORT>(QVrdiv(w * 254, model->sResX));
  pdm->dm.dmPaperLength = static_cast<SHORT>(QVrdiv(l * 254, model->sResY));
  return QVDlgEnd(hDlg, IDOK);
}

BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  const bool usable = rec != nullptr && rec->pdm != nullptr && rec->model != nullptr;
  switch (id) {
    case IDOK:
      if (usable) return Ok(hDlg, rec);
      [[fallthrough]];
    case IDCANCEL:
      return QVDlgEnd(hDlg, IDCANCEL);
    case kUnitMm:
    case kUnitInch:
      if (!usable || code != BN_CLICKED) return FALSE;
      return Unit(hDlg, rec->model, id == kUnitMm ? kUnitIsMm : kUnitIsInch);
    case QV_ID_HELP:
      if (!usable) return FALSE;
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_USER_SIZE, rec->hPrinter);
      fHelpFree = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void QVResetFreeDialogState(void) {
  bUnitMm = kUnitIsMm;
  fHelpFree = FALSE;
}

KRT_EXPORT INT_PTR CALLBACK FnFreeDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
