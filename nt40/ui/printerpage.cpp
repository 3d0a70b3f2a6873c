// The Printer Setup page: which paper is loaded in each paper source of the
// printer, the paper assigned to the selected source, and the buttons of
// the printer's own panel settings and of the device halftone adjustment.
// Everything it changes is the sheet record's property record, stored by
// the device sheet when it ends with every page applied.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/halftone.h"
#include "nt40/ui/prtset40.h"
#include "nt40/ui/sheet40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

enum : INT {
  kTrayList = 10101,
  kSourceName = 10103,
  kPaperCombo = 10105,
  kPrtSettingButton = 10106,
  kHalftoneButton = 10107,
};

// What QVShowCurrentSetting shows.
constexpr INT kShowLine = 1, kShowSource = 2, kShowPaper = 4, kShowAll = 7;
constexpr INT kLineChars = 80;  // a list line with its terminator
constexpr INT kTabStop = 100;   // dialog units
constexpr INT kNameChars = 32;  // a tray entry's paper name with its terminator

// Tray entries in use: never more than the record holds.
INT TrayCount(const QVUIDATA* r) {
  const INT n = r->pProperty->sourceEntryCount;
  return n < QV40_PROPERTY_SOURCES ? n : QV40_PROPERTY_SOURCES;
}

// The selected line of the tray list as a tray entry, or -1.
INT SelectedEntry(HWND hDlg, const QVUIDATA* r) {
  const LRESULT i = QVDlgSend(hDlg, kTrayList, LB_GETCURSEL);
  return i >= 0 && i < TrayCount(r) ? static_cast<INT>(i) : -1;
}

void SourceName(const QVUIDATA* r, WORD source, LPWSTR out, INT size) {
  if (QVLoadString(QVModule40(), TrayIdToNamestringId(r->pModel, source), out, size, QVUIEnglish(r)) <= 0) out[0] = 0;
}

// Copies a name into a tray entry's field, cut to fit with its terminator.
void SetEntryName(QVPROPSOURCE* e, LPCWSTR name) {
  WCHAR field[kNameChars] = {};
  for (INT k = 0; k < kNameChars - 1 && name[k] != 0; ++k) field[k] = name[k];
  std::memcpy(e->szFormName, field, sizeof field);
}

}  // namespace

void QVPropMakePaperCombo(HWND hDlg, PQVUIDATA r) {
  QVDlgSend(hDlg, kPaperCombo, CB_RESETCONTENT);
  WCHAR none[kNameChars] = {};
  QVLoadString(QVModule40(), QV40_STR_NO_ASSIGNMENT, none, kNameChars, QVUIEnglish(r));
  QVDlgSend(hDlg, kPaperCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
  const WORD n = QV40FormCount(r->pForms);
  for (WORD k = 0; k < n; ++k) {
    const QVFORMENTRY40& f = r->pForms->Entry[k];
    if (f.wSizeFlags & QV40SIZE_OUTSIDE) continue;  // does not fit the printer
    WCHAR name[kNameChars + 1] = {};
    std::memcpy(name, f.szName, sizeof f.szName);
    QVDlgSend(hDlg, kPaperCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
}

void QVMakeAndDisplayTrayFormList(HWND hDlg, PQVUIDATA r) {
  QVDlgSend(hDlg, kTrayList, LB_RESETCONTENT);
  INT tab = kTabStop;
  QVDlgSend(hDlg, kTrayList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  for (INT i = 0; i < TrayCount(r); ++i) {
    const QVPROPSOURCE& e = r->pProperty->sources[i];
    WCHAR line[kLineChars] = {};
    SourceName(r, e.wSource, line, kLineChars);
    INT n = 0;
    while (line[n] != 0) ++n;
    if (n < kLineChars - 1) line[n++] = u'\t';
    for (INT k = 0; k < kNameChars && e.szFormName[k] != 0 && n < kLineChars - 1; ++k) line[n++] = e.szFormName[k];
    line[n] = 0;
    QVDlgSend(hDlg, kTrayList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
}

void QVShowCurrentSetting(HWND hDlg, PQVUIDATA r, WORD source, INT what) {
  const INT count = TrayCount(r);
  INT i = -1;
  if (count > 0 && source == QV40_SOURCE_AUTO) i = 0;
  for (INT k = 0; i < 0 && k < count; ++k)
    if (r->pProperty->sources[k].wSource == source) i = k;
  if (i < 0) return;
  const QVPROPSOURCE& e = r->pProperty->sources[i];
  if (what & kShowSource) {
    WCHAR name[kLineChars] = {};
    SourceName(r, e.wSource, name, kLineChars);
    SetDlgItemTextW(hDlg, kSourceName, name);
  }
  if (what & kShowLine) QVDlgSend(hDlg, kTrayList, LB_SETCURSEL, static_cast<WPARAM>(i));
  if (what & kShowPaper) {
    WCHAR name[kNameChars + 1] = {};
    std::memcpy(name, e.szFormName, sizeof e.szFormName);
    const LRESULT at =
        QVDlgSend(hDlg, kPaperCombo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    QVDlgSend(hDlg, kPaperCombo, CB_SETCURSEL, static_cast<WPARAM>(at));
  }
}

void InitializePrtSettingButton(HWND hDlg, PQVUIDATA r) {
  if (r->pModel->wPanelKind == 0) DestroyWindow(GetDlgItem(hDlg, kPrtSettingButton));
}

void PrnPageSecurity(HWND hDlg, PQVUIDATA r) {
  if (r->dwPermission != 0) return;
  QVDlgEnable(hDlg, kPaperCombo, FALSE);
  QVDlgEnable(hDlg, kHalftoneButton, FALSE);
}

void OnTrayFormSettingListChange(HWND hDlg, PQVUIDATA r) {
  const INT i = SelectedEntry(hDlg, r);
  if (i >= 0) QVShowCurrentSetting(hDlg, r, r->pProperty->sources[i].wSource, kShowSource | kShowPaper);
}

void OnFormComboChange(HWND hDlg, PQVUIDATA r) {
  // Only a selected line of an entry in use takes the paper.
  const INT i = SelectedEntry(hDlg, r);
  const LRESULT k = QVDlgSend(hDlg, kPaperCombo, CB_GETCURSEL);
  if (i < 0 || k < 0) return;
  QVPROPSOURCE* e = &r->pProperty->sources[i];
  WCHAR name[kNameChars] = {};
  if (k > 0) {
    const LRESULT len = QVDlgSend(hDlg, kPaperCombo, CB_GETLBTEXTLEN, static_cast<WPARAM>(k));
    if (len < 0 || len >= kNameChars) return;
    QVDlgSend(hDlg, kPaperCombo, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(name));
    SetEntryName(e, name);
    e->wFormId = QVGetFormId(r->pForms, e->szFormName);
  } else {
    QVLoadString(QVModule40(), QV40_STR_NO_ASSIGNMENT, name, kNameChars, QVUIEnglish(r));
    SetEntryName(e, name);
    e->wFormId = 0;
  }
  QVMakeAndDisplayTrayFormList(hDlg, r);
  QVShowCurrentSetting(hDlg, r, e->wSource, kShowLine);
}

void OnPrtSettingBtnPushed(HWND hDlg, PQVUIDATA r) { QVPrinterSettingDialog(hDlg, r); }

void OnHalftoneBtnPushed(HWND, PQVUIDATA r) {
  CHAR name[sizeof r->pModel->szModelName + 1] = {};
  std::memcpy(name, r->pModel->szModelName, sizeof r->pModel->szModelName);
  vDoDeviceHTDataUI(name, FALSE, r->dwPermission ? TRUE : FALSE);
}

// Another page changed the paper sources: both lists again, the same line
// when it is still there.
void OnPrnSetActive(HWND hDlg, PQVUIDATA r) {
  if ((r->wDevRefreshBits & QV_DEVREFRESH_PRINTER) == 0) return;
  const LRESULT line = QVDlgSend(hDlg, kTrayList, LB_GETCURSEL);
  QVPropMakePaperCombo(hDlg, r);
  QVMakeAndDisplayTrayFormList(hDlg, r);
  if (line >= 0 && line < TrayCount(r))
    QVShowCurrentSetting(hDlg, r, r->pProperty->sources[line].wSource, kShowAll);
  else
    QVShowCurrentSetting(hDlg, r, r->pModel->wDefSource, kShowAll);
  r->wDevRefreshBits &= static_cast<WORD>(~QV_DEVREFRESH_PRINTER);
}

INT_PTR CALLBACK fnPrinterPage(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  const QVPAGEDEF* def = QVPageDef(QV_PAGE_PRINTER);
  // The page's own refresh comes before the frame clears the bit.
  if (msg == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE)) {
    PQVUIDATA r = QVPageRecord(hDlg);
    if (r != nullptr && r->pProperty != nullptr) OnPrnSetActive(hDlg, r);
  }
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(hDlg, msg, wParam, lParam, def, &handled);
  PQVUIDATA r = QVPageRecord(hDlg);
  if (r == nullptr || r->pProperty == nullptr || r->pModel == nullptr) return handled ? done : FALSE;
  if (msg == WM_INITDIALOG) {
    QVPropMakePaperCombo(hDlg, r);
    QVMakeAndDisplayTrayFormList(hDlg, r);
    QVShowCurrentSetting(hDlg, r, r->pModel->wDefSource, kShowAll);
    InitializePrtSettingButton(hDlg, r);
    PrnPageSecurity(hDlg, r);
    return TRUE;
  }
  if (msg != WM_COMMAND || handled) return handled ? done : FALSE;
  switch (LOWORD(wParam)) {
    case kTrayList:
      if (HIWORD(wParam) != LBN_SELCHANGE) return FALSE;
      OnTrayFormSettingListChange(hDlg, r);
      return TRUE;
    case kPaperCombo:
      if (HIWORD(wParam) != CBN_SELCHANGE) return FALSE;
      OnFormComboChange(hDlg, r);
      return TRUE;
    case kPrtSettingButton:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      OnPrtSettingBtnPushed(hDlg, r);
      return TRUE;
    case kHalftoneButton:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      OnHalftoneBtnPushed(hDlg, r);
      return TRUE;
    default: return FALSE;
  }
}
