// The text dialog of the option dialog: the TrueType download cache, the
// use of the font-substitution table and the double-byte base-line
// adjustment, edited in the record's settings; the table itself shown
// read-only on request.
#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "settings/modelcaps.h"

namespace {

enum : INT {
  kCache = 11001,
  kSubst = 11002,
  kShowTable = 11003,
  kBaseLine = 11004,
  kDefault = 10000,
};

constexpr DWORD kSubstOn = QV_FONTSUBST_ON;

BOOL fHelpText = FALSE;

// The boxes from the settings; the table button as given.
void Show(HWND hDlg, const QVDEVMODE351* pdm, bool tableButton) {
  QVDlgCheck(hDlg, kCache, pdm->dwTTCache != 0);
  QVDlgCheck(hDlg, kSubst, pdm->dwFontSubst == kSubstOn);
  QVDlgCheck(hDlg, kBaseLine, pdm->dwBaseLineAdj != 0);
  QVDlgEnable(hDlg, kShowTable, tableButton ? TRUE : FALSE);
}

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  fHelpText = FALSE;
  vHelpInit();
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return TRUE;
  const PQVDEVMODE351 pdm = rec->pdm;
  // The table is what the printer prints with only outside raster mode.
  Show(hDlg, pdm, pdm->dwGraphicsMode == 0 && pdm->dwFontSubst == kSubstOn);
  if (rec->model->dwDlgFlags & QV_DLG_NO_BASELINE_ADJ) QVDlgDispWindow(hDlg, kBaseLine, FALSE);
  QVDlgSetPosition(hDlg);
  return TRUE;
}

BOOL Command(HWND hDlg, WORD id) {
  if (id == IDOK || id == IDCANCEL) return QVDlgEnd(hDlg, id);
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (rec == nullptr || rec->pdm == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case kCache:
      pdm->dwTTCache = pdm->dwTTCache ? 0 : 1;
      // The cache and a print layout leave no room for bookbinding.
      if (pdm->dwTTCache && pdm->dwLayout && pdm->dwBookbind) {
        QVErrorDisp(QV_MSG_NO_LAYOUT);
        pdm->dwBookbind = 0;
      }
      QVDlgCheck(hDlg, kCache, pdm->dwTTCache != 0);
      return TRUE;
    case kSubst:
      pdm->dwFontSubst = pdm->dwFontSubst == kSubstOn ? 0 : kSubstOn;
      QVDlgCheck(hDlg, kSubst, pdm->dwFontSubst == kSubstOn);
      QVDlgEnable(hDlg, kShowTable, pdm->dwFontSubst == kSubstOn ? TRUE : FALSE);
      return TRUE;
    case kShowTable:
      if (QVDialogBoxParam(QVModule(), QV_DLG_SHOW_TTS, hDlg, FnShowTTSDialog, reinterpret_cast<LPARAM>(rec)) < 0)
        return FALSE;
      return TRUE;
    case kBaseLine:
      pdm->dwBaseLineAdj = pdm->dwBaseLineAdj ? 0 : 1;
      QVDlgCheck(hDlg, kBaseLine, pdm->dwBaseLineAdj != 0);
      return TRUE;
    case kDefault:
      pdm->dwTTCache = 1;
      pdm->dwFontSubst = kSubstOn;
      pdm->dwBaseLineAdj = 1;
      Show(hDlg, pdm, true);
      return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_TEXT_OPTION, rec->hPrinter);
      fHelpText = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void QVResetTextDialogState(void) { fHelpText = FALSE; }

KRT_EXPORT INT_PTR CALLBACK FnTextDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam));
    default: return FALSE;
  }
}
