// The printer dialog's procedure. Its template is not carried yet, so
// opening it fails before its procedure runs (the entry point's "cannot be
// created" road); given a template, it keeps its record as the window's
// user data, takes part in help like every dialog, and ends with OK or
// Cancel.
#include "nt351/ui/common/help.h"
#include "nt351/ui/setup351.h"

namespace {

INT_PTR RecordDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
      vHelpInit();
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        vHelpDone(hDlg);
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

KRT_EXPORT INT_PTR CALLBACK FnPrinterDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RecordDialog(hDlg, msg, wParam, lParam);
}
