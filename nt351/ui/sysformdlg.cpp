// The system form dialog: one of the forms registered with the spooler
// becomes the paper, of the printer dialog's current source or of the
// document. Every selection is written into the record's copy at once; the
// caller takes the paper fields over on OK. A forms table that gives
// nothing to choose ends the dialog at once with Cancel.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"

namespace {

enum : INT {
  kFormList = 10200,
  kStdPaper = 10201,
  kEnable = 10202,
  kWidth = 10203,
  kLength = 10204,
  kPrintWidth = 10205,
  kPrintLength = 10206,
};

constexpr INT kPaperNameChars = 64;

BOOL fHelpSysForm = FALSE;

// Integer division drops a partial entry at the end of the block, so an index below this count has
// its whole entry inside the table.
DWORD Entries(DWORD cbForms) { return cbForms / sizeof(QVFORMENTRY); }

// The entry's name in wide text; NULL when it cannot be converted. The
// table's name field is read no further than its 32 bytes.
LPWSTR WideName(const QVFORMENTRY& f) {
  // The extra zero byte ends the string even when the name fills the whole field.
  CHAR name[QV_FORM_ENTRY_NAME + 1] = {};
  std::memcpy(name, f.szName, QV_FORM_ENTRY_NAME);
  return QVMultibyteToUnicode(name);
}

// The entry at index becomes the copy's paper.
BOOL Apply(PQVDEVMODE351 pdm, const QVFORMENTRY* forms, DWORD cbForms, INT index) {
  if (forms == nullptr || index < 0 || static_cast<DWORD>(index) >= Entries(cbForms)) return FALSE;
  const QVFORMENTRY& f = forms[index];
  // The id comes from the position in the table, not from wFormID: index 2 gives QV_FORM_FIRST_ID
  // + 2.
  pdm->dm.dmPaperSize = static_cast<SHORT>(QV_FORM_FIRST_ID + index);
  pdm->dm.dmPaperWidth = static_cast<SHORT>(f.dwWidth);
  pdm->dm.dmPaperLength = static_cast<SHORT>(f.dwLength);
  LPWSTR wide = WideName(f);
  // Clearing the whole field first and copying at most kChars - 1 characters keeps the name
  // terminated. A name that cannot be converted leaves it empty, and the paper is still set.
  std::memset(pdm->dm.dmFormName, 0, sizeof pdm->dm.dmFormName);
  constexpr INT kChars = sizeof pdm->dm.dmFormName / sizeof pdm->dm.dmFormName[0];
  for (INT i = 0; wide != nullptr && wide[i] && i < kChars - 1; ++i) pdm->dm.dmFormName[i] = wide[i];
  if (wide != nullptr) GlobalFree(wide);
  return TRUE;
}

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  INT index = -1;
  if (rec == nullptr || rec->pdm == nullptr ||
      !QVMakeFormNameList(hDlg, rec->pdm, rec->pForms, rec->cbForms, &index, rec->dwFromDocument)) {
    EndDialog(hDlg, IDCANCEL);
    return TRUE;
  }
  if (rec->dwFromDocument) {
    QVDlgDispWindow(hDlg, kEnable, FALSE);
  } else {
    QVDlgDispWindow(hDlg, kEnable, TRUE);
    CheckDlgButton(hDlg, kEnable, rec->pdm->dwUserForms ? BST_CHECKED : BST_UNCHECKED);
  }
  // The form shown at the start is applied too, so OK without a new selection returns what the
  // dialog displays. A current paper missing from the table is thereby replaced by entry 0.
  Apply(rec->pdm, rec->pForms, rec->cbForms, index);
  QVSetMisc(hDlg, rec->pdm, rec->pForms, rec->cbForms, index);
  QVDlgSetPosition(hDlg);
  fHelpSysForm = FALSE;
  vHelpInit();
  return TRUE;
}

BOOL Command(HWND hDlg, WORD id, WORD code) {
  // Handled before the record is looked up, so the dialog can be closed even without one.
  if (id == IDOK || id == IDCANCEL) return QVDlgEnd(hDlg, id);
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (rec == nullptr || rec->pdm == nullptr) return FALSE;
  switch (id) {
    case kFormList: {
      if (code != CBN_SELCHANGE) return FALSE;
      const INT index = static_cast<INT>(QVDlgSend(hDlg, kFormList, CB_GETCURSEL));
      if (!Apply(rec->pdm, rec->pForms, rec->cbForms, index)) return QVDlgEnd(hDlg, IDCANCEL);
      QVSetMisc(hDlg, rec->pdm, rec->pForms, rec->cbForms, index);
      return TRUE;
    }
    // The switch is flipped in the copy, not read from the box; Init set the box from this same
    // field.
    case kEnable: rec->pdm->dwUserForms = rec->pdm->dwUserForms ? 0 : 1; return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_SYSTEM_FORM, rec->hPrinter);
      fHelpSysForm = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// Fills the list in table order and selects the current paper, whose position goes to index. Init
// and Command use list positions as table indexes, so the combo box must not sort its entries.
BOOL QVMakeFormNameList(HWND hDlg, const QVDEVMODE351* pdm, const QVFORMENTRY* forms, DWORD cbForms, INT* index,
                        DWORD fromDocument) {
  const INT current =
      fromDocument ? pdm->dm.dmPaperSize : pdm->TrayPaper[QVGetiDefPaperPSIndex(pdm)].wPaper;
  const DWORD n = forms != nullptr ? Entries(cbForms) : 0;
  INT found = -1;
  QVDlgSend(hDlg, kFormList, WM_SETREDRAW, FALSE);
  QVDlgSend(hDlg, kFormList, CB_RESETCONTENT);
  for (DWORD i = 0; i < n; ++i) {
    LPWSTR wide = WideName(forms[i]);
    const LRESULT at = wide != nullptr ? QVDlgSend(hDlg, kFormList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide))
                                       : CB_ERR;
    if (wide != nullptr) GlobalFree(wide);
    // One failed entry gives up the whole list, since skipping it would shift every later position
    // away from its table index. Redrawing must be turned on again before leaving.
    if (at < 0) {
      QVDlgSend(hDlg, kFormList, WM_SETREDRAW, TRUE);
      return FALSE;
    }
    // With duplicate ids the first entry wins.
    if (found < 0 && forms[i].wFormID == current) found = static_cast<INT>(i);
  }
  QVDlgSend(hDlg, kFormList, WM_SETREDRAW, TRUE);
  if (found < 0) found = 0;
  if (QVDlgSend(hDlg, kFormList, CB_SETCURSEL, static_cast<WPARAM>(found)) < 0) return FALSE;
  if (index != nullptr) *index = found;
  return TRUE;
}

// Shows the entry's data without changing the copy. An index of -1 means the first entry; one
// outside the table leaves the fields as they are and still returns TRUE.
BOOL QVSetMisc(HWND hDlg, const QVDEVMODE351*, const QVFORMENTRY* forms, DWORD cbForms, INT index) {
  if (index == -1) index = 0;
  if (forms == nullptr || index < 0 || static_cast<DWORD>(index) >= Entries(cbForms)) return TRUE;
  const QVFORMENTRY& f = forms[index];
  WCHAR paper[kPaperNameChars] = {};
  QVLoadStringW(QVModule(), QVSTR_PAPER_BASE + f.wStdPaper, paper, kPaperNameChars);
  SetDlgItemTextW(hDlg, kStdPaper, paper);
  SetDlgItemInt(hDlg, kWidth, f.dwWidth, FALSE);
  SetDlgItemInt(hDlg, kLength, f.dwLength, FALSE);
  // The printable size is the distance between opposite edges: left 100 and right 2000 show 1900.
  SetDlgItemInt(hDlg, kPrintWidth, f.dwRight - f.dwLeft, FALSE);
  SetDlgItemInt(hDlg, kPrintLength, f.dwBottom - f.dwTop, FALSE);
  return TRUE;
}

void QVResetSysFormDialogState(void) { fHelpSysForm = FALSE; }

KRT_EXPORT INT_PTR CALLBACK FnSysFormDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Colour messages come first because their result is a brush handle, not TRUE or FALSE.
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
