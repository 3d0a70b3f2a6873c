// User defined Paper Size: the Basic Settings page opens it when the user
// picks the user-defined form. The user chooses the unit (0.1 mm or
// 0.01 inch) and types the width and length within the model's limits,
// shown beside each edit in the chosen unit. Only OK writes the working
// devmode; Cancel ends the dialog as well and leaves the previous size.
#include <algorithm>
#include <cstdio>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt40/ui/sheet40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr UINT kMsgSizeError = 9501;
constexpr DWORD kHelpContext = 8000;
constexpr INT kDigits = 5;

// The dialog's state while it is open; reset from the devmode each time it
// opens. The limits are indexed by the unit (QV40_CUSTOM_INCH, QV40_CUSTOM_MM).
struct FreeSizeState {
  DWORD unit;
  LONG width, length;
  LONG minWidth[2], maxWidth[2], minLength[2], maxLength[2];
};
FreeSizeState gFree;

PQVUIDATA Record(HWND hDlg) { return reinterpret_cast<PQVUIDATA>(GetWindowLongPtrW(hDlg, DWLP_USER)); }

DWORD UnitIndex(DWORD unit) { return unit == QV40_CUSTOM_MM ? 1 : 0; }

void SetRangeText(HWND hDlg, INT id, LONG low, LONG high) {
  char text[32];
  std::snprintf(text, sizeof text, "(%5ld ... %5ld)", static_cast<long>(low), static_cast<long>(high));
  WCHAR wide[32] = {};
  for (INT c = 0; text[c] != 0; ++c) wide[c] = static_cast<WCHAR>(text[c]);
  SetDlgItemTextW(hDlg, id, wide);
}

void ShowValue(HWND hDlg, INT edit, INT spin, LONG value, LONG low, LONG high) {
  SendDlgItemMessageW(hDlg, edit, EM_LIMITTEXT, kDigits, 0);
  SendDlgItemMessageW(hDlg, spin, UDM_SETRANGE, 0, MAKELONG(static_cast<SHORT>(high), static_cast<SHORT>(low)));
  const LONG shown = std::clamp(value, low, std::max(low, high));
  SendDlgItemMessageW(hDlg, spin, UDM_SETPOS, 0, MAKELONG(static_cast<SHORT>(shown), 0));
  SetDlgItemInt(hDlg, edit, static_cast<UINT>(shown), FALSE);
}

// The ranges and values of the unit, with the unit's radio checked.
void QVSizeDisp(HWND hDlg, DWORD unit, LONG width, LONG length) {
  const DWORD u = UnitIndex(unit);
  SetRangeText(hDlg, QV_ID_FREE_WIDTH_RANGE, gFree.minWidth[u], gFree.maxWidth[u]);
  SetRangeText(hDlg, QV_ID_FREE_LENGTH_RANGE, gFree.minLength[u], gFree.maxLength[u]);
  ShowValue(hDlg, QV_ID_FREE_WIDTH, QV_ID_FREE_WIDTH_UD, width, gFree.minWidth[u], gFree.maxWidth[u]);
  ShowValue(hDlg, QV_ID_FREE_LENGTH, QV_ID_FREE_LENGTH_UD, length, gFree.minLength[u], gFree.maxLength[u]);
  CheckRadioButton(hDlg, QV_ID_FREE_MM, QV_ID_FREE_INCH, unit == QV40_CUSTOM_MM ? QV_ID_FREE_MM : QV_ID_FREE_INCH);
}

// Both edits within the current unit's limits become the current width and
// length; otherwise the edit at fault (the width first) takes the focus,
// message 9501 is shown and FALSE answered. The whole number is compared,
// so a five-digit entry above 65535 is refused rather than taken modulo
// 65536 (which could land inside the range).
BOOL GetValue(HWND hDlg, BOOL localised) {
  const DWORD u = UnitIndex(gFree.unit);
  BOOL okW = FALSE, okL = FALSE;
  const UINT w = GetDlgItemInt(hDlg, QV_ID_FREE_WIDTH, &okW, FALSE);
  const UINT l = GetDlgItemInt(hDlg, QV_ID_FREE_LENGTH, &okL, FALSE);
  const auto inside = [](BOOL ok, UINT v, LONG low, LONG high) {
    return ok && v >= static_cast<UINT>(low) && v <= static_cast<UINT>(high);
  };
  INT fault = 0;
  if (!inside(okW, w, gFree.minWidth[u], gFree.maxWidth[u]))
    fault = QV_ID_FREE_WIDTH;
  else if (!inside(okL, l, gFree.minLength[u], gFree.maxLength[u]))
    fault = QV_ID_FREE_LENGTH;
  if (fault != 0) {
    SetFocus(GetDlgItem(hDlg, fault));
    ThrowMessage(hDlg, localised, QV_MSG_TITLE_ERROR, kMsgSizeError, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  gFree.width = static_cast<LONG>(w);
  gFree.length = static_cast<LONG>(l);
  return TRUE;
}

void OnInit(HWND hDlg, PQVUIDATA r) {
  const QVDEVMODE40* dm = r->pDevmode;
  for (DWORD unit : {QV40_CUSTOM_INCH, QV40_CUSTOM_MM}) {
    const DWORD u = UnitIndex(unit);
    QV40UnitSizeLimits(r->pModel, unit, &gFree.minWidth[u], &gFree.minLength[u], &gFree.maxWidth[u],
                       &gFree.maxLength[u]);
  }
  gFree.unit = dm->customUnit == QV40_CUSTOM_INCH ? QV40_CUSTOM_INCH : QV40_CUSTOM_MM;
  gFree.width = dm->customWidth;
  gFree.length = dm->customLength;
  SendDlgItemMessageW(hDlg, QV_ID_FREE_WIDTH_UD, UDM_SETBUDDY,
                      reinterpret_cast<WPARAM>(GetDlgItem(hDlg, QV_ID_FREE_WIDTH)), 0);
  SendDlgItemMessageW(hDlg, QV_ID_FREE_LENGTH_UD, UDM_SETBUDDY,
                      reinterpret_cast<WPARAM>(GetDlgItem(hDlg, QV_ID_FREE_LENGTH)), 0);
  QVSizeDisp(hDlg, gFree.unit, gFree.width, gFree.length);
}

// A unit radio clicked: the values, once valid, are converted to the other
// unit. A refusal leaves the unit, and its radio, as they were.
void OnUnitClicked(HWND hDlg, PQVUIDATA r, DWORD unit) {
  if (unit == gFree.unit) return;
  if (!GetValue(hDlg, r->dwLocalised)) {
    CheckRadioButton(hDlg, QV_ID_FREE_MM, QV_ID_FREE_INCH, gFree.unit == QV40_CUSTOM_MM ? QV_ID_FREE_MM : QV_ID_FREE_INCH);
    return;
  }
  const BOOL toInch = unit == QV40_CUSTOM_INCH ? TRUE : FALSE;
  gFree.unit = unit;
  gFree.width = Convertmminch(gFree.width, toInch);
  gFree.length = Convertmminch(gFree.length, toInch);
  QVSizeDisp(hDlg, gFree.unit, gFree.width, gFree.length);
}

void End(HWND hDlg) { QVDlgEnd(hDlg, 1); }

}  // namespace

INT_PTR CALLBACK fnFreeDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
      auto* r = reinterpret_cast<PQVUIDATA>(lParam);
      if (r != nullptr && r->pDevmode != nullptr && r->pModel != nullptr) OnInit(hDlg, r);
      QVDlgSetCenter(hDlg);
      vHelpInit();
      return TRUE;
    }
    case WM_COMMAND: {
      PQVUIDATA r = Record(hDlg);
      if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr) {
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) End(hDlg);
        return TRUE;
      }
      switch (LOWORD(wParam)) {
        case QV_ID_FREE_MM:
        case QV_ID_FREE_INCH:
          if (HIWORD(wParam) == BN_CLICKED)
            OnUnitClicked(hDlg, r, LOWORD(wParam) == QV_ID_FREE_MM ? QV40_CUSTOM_MM : QV40_CUSTOM_INCH);
          return TRUE;
        case QV_ID_HELP: vShowHelp(hDlg, HELP_CONTEXT, kHelpContext, r->hPrinter); return TRUE;
        case IDOK:
          if (!GetValue(hDlg, r->dwLocalised)) return TRUE;
          r->pDevmode->customUnit = gFree.unit;
          r->pDevmode->customWidth = static_cast<WORD>(gFree.width);
          r->pDevmode->customLength = static_cast<WORD>(gFree.length);
          End(hDlg);
          return TRUE;
        case IDCANCEL: End(hDlg); return TRUE;
        default: return FALSE;
      }
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      if (Record(hDlg) != nullptr) QVShowControlHelp(msg, wParam, lParam, FreeHelpIDs, Record(hDlg)->hPrinter);
      return TRUE;
    default: return FALSE;
  }
}

INT_PTR QVFreeSizeDialog40(HWND hwnd, PQVUIDATA record) {
  return QVDialogBoxParam(QVModule40(), QV_DLG_FREESIZE40, hwnd, fnFreeDialog, reinterpret_cast<LPARAM>(record));
}
