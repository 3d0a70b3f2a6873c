// The user list dialog behind the watermark dialog's "New/Delete": the
// user's own watermarks in the tag store, saving the watermark being
// edited under a name (a new entry, or over a user entry of that exact
// name) and deleting one by the name typed. Shipped entries are never
// listed, overwritten or deleted here.
#include <cstring>
#include <vector>

#include "nt351/ui/common/tagcall.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/stampdlg.h"
#include "platform/base/codepage.h"

namespace {

enum : INT {
  kList = 11901,
  kName = 11903,
  kSave = 11904,
  kDelete = 11905,
};

constexpr INT kNameChars = QV_TAG_NAME_SIZE;  // with the terminator
constexpr LRESULT kMaxUserEntries = 20;
constexpr UINT kMsgOverwrite = 10225, kMsgDelete = 10226, kMsgNoName = 10227, kMsgNotFound = 10228,
               kMsgShippedName = 10229, kMsgFull = 10230;

PQVUSERSETPARAM Param(HWND hDlg) {
  return reinterpret_cast<PQVUSERSETPARAM>(GetWindowLongPtrW(hDlg, GWLP_USERDATA));
}

// The ids of the kind in store order; empty when there are none or the
// store cannot be read.
std::vector<WORD> StoreIds(HANDLE hPrinter, WORD kind) {
  const WORD n = QVCallTAGGetSubID(hPrinter, nullptr, kind);
  std::vector<WORD> ids(n);
  if (n == 0 || QVCallTAGGetSubID(hPrinter, ids.data(), kind) != n) ids.clear();
  return ids;
}

}  // namespace

void _MakePresetList(HWND hDlg, HANDLE hPrinter, WORD kind) {
  for (WORD id : StoreIds(hPrinter, kind)) {
    CHAR name[QV_TAG_NAME_SIZE] = {};
    if (QVCallTAGGetSubName(hPrinter, id, name, kind) != 0) continue;  // shipped, or not read
    WCHAR wide[QV_TAG_NAME_SIZE] = {};
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, QV_TAG_NAME_SIZE) == 0) continue;
    const LRESULT at = QVDlgSend(hDlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    if (at >= 0) QVDlgSend(hDlg, kList, LB_SETITEMDATA, static_cast<WPARAM>(at), id);
  }
}

void _OnChangePresetList(HWND hDlg) {
  const LRESULT at = QVDlgSend(hDlg, kList, LB_GETCURSEL);
  if (at < 0) return;
  WCHAR text[kNameChars] = {};
  if (QVDlgSend(hDlg, kList, LB_GETTEXTLEN, static_cast<WPARAM>(at)) >= kNameChars) return;
  QVDlgSend(hDlg, kList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  SetDlgItemTextW(hDlg, kName, text);
}

// TRUE when the dialog is done (a save or an overwrite that the store took).
BOOL _OnPushSaveBtn(HWND hDlg, HANDLE hPrinter, WORD kind, const QVSTAMPREC* record) {
  WCHAR wide[kNameChars] = {};
  GetDlgItemTextW(hDlg, kName, wide, kNameChars);
  if (wide[0] == 0) {
    QVErrorDisp(kMsgNoName);
    return FALSE;
  }
  CHAR name[QV_TAG_NAME_SIZE] = {};
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr) == 0) return FALSE;
  const std::vector<WORD> ids = StoreIds(hPrinter, kind);
  if (ids.empty()) return FALSE;
  for (WORD id : ids) {
    CHAR stored[QV_TAG_NAME_SIZE] = {};
    const INT shipped = QVCallTAGGetSubName(hPrinter, id, stored, kind);
    if (shipped < 0 || std::strcmp(stored, name) != 0) continue;  // names compare byte for byte
    if (shipped == 1) {
      QVErrorDisp(kMsgShippedName);
      return FALSE;
    }
    if (QVErrorDispYN(kMsgOverwrite) != IDYES) return FALSE;
    if (QVCallTAGSubChange(hPrinter, id, record, sizeof *record, kind) != 1) {
      // The store did not take it: say so and let the user try again.
      QVErrorDisp(QV_MSG_DIALOG_ERROR);
      return FALSE;
    }
    return TRUE;
  }
  if (QVDlgSend(hDlg, kList, LB_GETCOUNT) >= kMaxUserEntries) {
    QVErrorDisp(kMsgFull);
    return FALSE;
  }
  const WORD id = QVCallTAGSubInsert(hPrinter, record, name, sizeof *record, kind);
  if (id == 0 || id == QV_TAG_NO_ID) {
    QVErrorDisp(QV_MSG_DIALOG_ERROR);
    return FALSE;
  }
  return TRUE;
}

// TRUE when the dialog is done (the named entry found, deleted or not).
BOOL _OnPushDeleteBtn(HWND hDlg, HANDLE hPrinter, PQVSTAMPREC record, WORD kind) {
  WCHAR wide[kNameChars] = {};
  GetDlgItemTextW(hDlg, kName, wide, kNameChars);
  const LRESULT at =
      wide[0] == 0 ? LB_ERR : QVDlgSend(hDlg, kList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide));
  if (at < 0) {
    QVErrorDisp(kMsgNotFound);
    return FALSE;
  }
  if (QVErrorDispYN(kMsgDelete) != IDYES) return TRUE;
  const WORD id = static_cast<WORD>(QVDlgSend(hDlg, kList, LB_GETITEMDATA, static_cast<WPARAM>(at)));
  if (QVCallTAGSubDelete(hPrinter, id, kind) != 1) {
    QVErrorDisp(QV_MSG_DIALOG_ERROR);
    return FALSE;
  }
  if (id == record->entryId) record->entryId = 1;
  return TRUE;
}

KRT_EXPORT INT_PTR CALLBACK FnUserSetDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: {
      auto* p = reinterpret_cast<PQVUSERSETPARAM>(lParam);
      SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
      if (p != nullptr) _MakePresetList(hDlg, p->param.hPrinter, p->kind);
      QVDlgSend(hDlg, kName, EM_LIMITTEXT, kNameChars - 1);
      QVDlgSetCenter(hDlg);
      return TRUE;
    }
    case WM_COMMAND: {
      PQVUSERSETPARAM p = Param(hDlg);
      const INT id = LOWORD(wParam);
      if (id == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      if (p == nullptr) return FALSE;
      if (id == kList && HIWORD(wParam) == LBN_SELCHANGE) {
        _OnChangePresetList(hDlg);
        return TRUE;
      }
      if (id == kSave && _OnPushSaveBtn(hDlg, p->param.hPrinter, p->kind, &p->param.pdm->Stamp)) EndDialog(hDlg, IDOK);
      if (id == kDelete && _OnPushDeleteBtn(hDlg, p->param.hPrinter, &p->param.pdm->Stamp, p->kind))
        EndDialog(hDlg, IDOK);
      return id == kSave || id == kDelete;
    }
    default: return FALSE;
  }
}
