// Check Paper Settings: the question of the Basic Settings page when the
// chosen paper cannot be printed. The user picks the output paper of the
// automatic reduction among the forms the printer takes and answers Yes or
// No; both go into the working devmode at once. Esc and the close box do
// not end it.
#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt40/ui/sheet40.h"

namespace {

constexpr WORD kFormNotFit = 0x0001;  // bit 0 of the entry's size flags: the form does not fit

PQVUIDATA Record(HWND hDlg) { return reinterpret_cast<PQVUIDATA>(GetWindowLongPtrW(hDlg, DWLP_USER)); }

void MakeOutputPaperList(HWND hDlg, PQVUIDATA r) {
  HWND list = GetDlgItem(hDlg, QV_ID_ZOOM_PAPER);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const QVFORMBASE40* forms = r->pForms;
  if (forms->wCount == 0) {
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    return;
  }
  LRESULT chosen = CB_ERR;
  for (INT k = 0; k < forms->wCount; ++k) {
    const QVFORMENTRY40& e = forms->Entry[k];
    if (e.wSizeFlags & kFormNotFit) continue;
    WCHAR name[33] = {};
    for (INT i = 0; i < 32 && e.szName[i] != 0; ++i) name[i] = e.szName[i];
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) continue;
    SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), e.wFormId);
    if (e.wFormId == r->pDevmode->zoomPaperId) chosen = at;
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

void OnZoomOutPaperChange(HWND hDlg, PQVUIDATA r) {
  HWND list = GetDlgItem(hDlg, QV_ID_ZOOM_PAPER);
  const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (at < 0) return;
  r->pDevmode->zoomPaperId = static_cast<WORD>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

void OnYes(HWND, PQVUIDATA r) { r->pDevmode->paperCheckAnswer = 1; }
void OnNo(HWND, PQVUIDATA r) { r->pDevmode->paperCheckAnswer = 0; }

}  // namespace

INT_PTR CALLBACK fnZoomDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
      if (auto* r = reinterpret_cast<PQVUIDATA>(lParam)) MakeOutputPaperList(hDlg, r);
      QVDlgSetCenter(hDlg);
      vHelpInit();
      return TRUE;
    }
    case WM_COMMAND: {
      PQVUIDATA r = Record(hDlg);
      if (r == nullptr) return FALSE;
      switch (LOWORD(wParam)) {
        case QV_ID_ZOOM_PAPER:
          if (HIWORD(wParam) == CBN_SELCHANGE) OnZoomOutPaperChange(hDlg, r);
          return TRUE;
        case QV_ID_ZOOM_YES:
        case QV_ID_ZOOM_NO:
          if (LOWORD(wParam) == QV_ID_ZOOM_YES)
            OnYes(hDlg, r);
          else
            OnNo(hDlg, r);
          return QVDlgEnd(hDlg, 1);
        default: return TRUE;  // Cancel included: only Yes and No end it
      }
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      if (Record(hDlg) != nullptr) QVShowControlHelp(msg, wParam, lParam, FreeHelpIDs, Record(hDlg)->hPrinter);
      return TRUE;
    default: return FALSE;
  }
}

INT_PTR QVZoomDialog(HWND hwnd, PQVUIDATA record) {
  return QVDialogBoxParam(QVModule40(), QV_DLG_ZOOM40, hwnd, fnZoomDialog, reinterpret_cast<LPARAM>(record));
}
