// The printer-setting dialogs: the values the printer keeps in its own
// control panel, edited in the record's settings on every change, sent to
// the printer with "Execute", and the two counter clears behind their
// confirmation dialogs. The two panel kinds differ only in their controls,
// lists and defaults, so one procedure serves both from a table.
#include <cstdio>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/common/paneljob.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

// Size of the text buffers for list items, in characters including the terminating zero.
constexpr INT kNameChars = 64;
constexpr UINT kStrSeconds = 10115;
constexpr INT kDefaultButton = 10000;
// kDialog2 names this paper as the one its tray list leaves out.
constexpr WORD kWideA4 = 518;
constexpr WORD kDefTimeOut = 60;
// An index into the two-way list, so the default is that list's second string, 10119.
constexpr WORD kDefBidi = 1;  // nibble

// A text list: its control, the string ids of its items.
struct TextList {
  INT control;
  UINT first, last;
};

// One time-out run: from, to, step.
struct Run {
  INT from, to, step;
};

// One row describes a whole dialog: PanelProc and the functions below take a PanelDialog and never
// ask for a control id directly. An id of 0 marks a control the dialog lacks, and Command drops id
// 0 before comparing, so such a row entry cannot match a message.
struct PanelDialog {
  INT kind;
  UINT templateId;
  // The position of a string in its range is the value stored in the panel field, so the ranges
  // must keep their order and have no gaps.
  TextList standby, speed, bidi, buffer, errorCode, pageProtect;  // control 0: not in this dialog
  INT tray, timeOut;
  INT tonerBox, autoContinueBox, pageProtectBox, avoidErrorBox;    // check boxes, 0: none
  INT tonerClear, opcClear, execute;
  // Both runs go into one list, one after the other. A run whose end lies below its start adds
  // nothing.
  Run runs[2];
  WORD leftOutPaper;  // a paper the tray list never offers, 0: none
  WORD defStandby;
  BOOL* help;
};

// One flag for each dialog kind, reached through PanelDialog::help. They are module-wide, so two
// open dialogs of the same kind share one.
BOOL bHelp1 = FALSE, bHelp2 = FALSE;

// Time-outs run from 20 to 600 in tens, 59 items, and the second run is empty because 0 is above
// -1. The default time-out of 60 is therefore item 4. Page protection is a check box here, with no
// list for it or for the error code.
const PanelDialog kDialog1 = {
    QV_PANEL_KIND1, QV_DLG_PRINTER_SETTING1,
    {10501, 10110, 10114}, {10507, 10116, 10117}, {10509, 10118, 10120}, {10511, 10121, 10123}, {0, 0, 0},
    {0, 0, 0},
    10503, 10505,
    10512, 10513, 10514, 0,
    10515, 10516, 10517,
    {{20, 600, 10}, {0, -1, 1}},
    0, 3, &bHelp1,
};

// Time-outs are 0, 5 and 10, then 20 to 300 in tens, so the default of 60 is item 7. Page
// protection is a list here instead of a check box, and the error code list and the avoid-error
// box exist in this kind alone.
const PanelDialog kDialog2 = {
    QV_PANEL_KIND2, QV_DLG_PRINTER_SETTING2,
    {10551, 10126, 10127}, {10557, 10116, 10117}, {10559, 10118, 10120}, {10561, 10121, 10123},
    {10563, 10124, 10125}, {10565, 10128, 10129},
    10553, 10555,
    10566, 10567, 0, 10568,
    10569, 10570, 10571,
    {{0, 10, 5}, {20, 300, 10}},
    kWideA4, 0, &bHelp2,
};

// An index past the end of the list makes CB_SETCURSEL clear the selection and return CB_ERR, so a
// bad stored value shows as an empty box.
LRESULT Select(HWND hDlg, INT control, LRESULT index) {
  return QVDlgSend(hDlg, control, CB_SETCURSEL, static_cast<WPARAM>(index));
}

// Empties the list, adds its strings up to the first missing one and selects
// the stored index; the result of the selection.
LRESULT MakeTextCombo(HWND hDlg, const TextList& list, INT value) {
  // The lists are filled again after the defaults button, so old items must go first or they would
  // appear twice.
  QVDlgSend(hDlg, list.control, CB_RESETCONTENT);
  for (UINT id = list.first; id <= list.last; ++id) {
    WCHAR text[kNameChars] = {};
    // Stopping, rather than skipping the missing string, keeps each item's position equal to its
    // offset from the first id. With a gap, every later item would stand for the wrong stored
    // value.
    if (QVLoadStringW(QVModule(), id, text, kNameChars) == 0) break;
    QVDlgSend(hDlg, list.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  return Select(hDlg, list.control, value);
}

// These wrappers pick the text list from the row. The panel values they take are list indexes,
// passed on unchanged.
LRESULT MakeStandbyCombo(HWND hDlg, const PanelDialog& d, INT value) { return MakeTextCombo(hDlg, d.standby, value); }
LRESULT MakeACKWidthCombo(HWND hDlg, const PanelDialog& d, INT value) { return MakeTextCombo(hDlg, d.speed, value); }
LRESULT MakeTwoWayCombo(HWND hDlg, const PanelDialog& d, INT value) { return MakeTextCombo(hDlg, d.bidi, value); }
LRESULT MakeBuffSizeCombo(HWND hDlg, const PanelDialog& d, INT value) { return MakeTextCombo(hDlg, d.buffer, value); }
LRESULT MakeErrorCodeCombo(HWND hDlg, const PanelDialog& d, INT value) {
  return MakeTextCombo(hDlg, d.errorCode, value);
}
LRESULT MakePageProtectCombo(HWND hDlg, const PanelDialog& d, INT value) {
  return MakeTextCombo(hDlg, d.pageProtect, value);
}

// The model's standard papers by name, the paper id as item data; the
// stored paper selected, else the first. A missing name ends the list
// without a selection.
LRESULT MakeTraySizeCombo(HWND hDlg, const PanelDialog& d, const QVMODELINFO* model, INT value) {
  // The field is not written here. A stored paper that is not in the list shows the first entry
  // but stays stored until the user picks another.
  QVDlgSend(hDlg, d.tray, CB_RESETCONTENT);
  LRESULT selected = 0;
  INT n = 0;
  WORD id = 0;
  for (INT k = 0; QVModelPair(model, model->sStdPaperCount, model->sStdPaperIndex, k, &id, nullptr); ++k) {
    // A left-out paper does not advance n, which counts the items added and not the model's
    // entries.
    if (d.leftOutPaper != 0 && id == d.leftOutPaper) continue;
    WCHAR text[kNameChars] = {};
    if (QVLoadStringW(QVModule(), QVSTR_PAPER_BASE + id, text, kNameChars) == 0) return CB_ERR;
    const LRESULT at = QVDlgSend(hDlg, d.tray, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) return CB_ERR;
    // The position says nothing about the paper, so the id travels with the item; ListChange reads
    // it back from here.
    QVDlgSend(hDlg, d.tray, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
    // n is used as the list position, which holds as long as the list keeps the order of
    // insertion.
    if (id == value) selected = n;
    ++n;
  }
  return Select(hDlg, d.tray, selected);
}

// "<seconds> <unit>" for each run; the stored time-out selected, else the
// first. Without the unit string the list stays empty.
LRESULT MakeTimeOutCombo(HWND hDlg, const PanelDialog& d, INT value) {
  // The time-out is stored as seconds, not as an index, so the stored number is compared with each
  // generated value and ListChange later parses it back out of the text.
  QVDlgSend(hDlg, d.timeOut, CB_RESETCONTENT);
  WCHAR unit[16] = {};
  if (QVLoadStringW(QVModule(), kStrSeconds, unit, 16) == 0) return CB_ERR;
  LRESULT selected = 0;
  INT n = 0;
  for (const Run& r : d.runs) {
    for (INT s = r.from; s <= r.to; s += r.step) {
      char number[12];
      // The number must come first in the text, because LeadingNumber reads the digits up to the
      // first other character.
      std::snprintf(number, sizeof number, "%d ", s);
      WCHAR text[32] = {};
      INT k = 0;
      for (; number[k]; ++k) text[k] = static_cast<WCHAR>(number[k]);
      // Stopping at 31 leaves the last element of the zero-filled buffer as the terminator; a long
      // unit is cut.
      for (INT u = 0; unit[u] && k < 31; ++u) text[k++] = unit[u];
      QVDlgSend(hDlg, d.timeOut, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (s == value) selected = n;
      ++n;
    }
  }
  return Select(hDlg, d.timeOut, selected);
}

// Any value other than zero shows as checked.
void Check(HWND hDlg, INT box, LONG value) {
  if (box != 0) CheckDlgButton(hDlg, box, value ? BST_CHECKED : BST_UNCHECKED);
}

// Fills all controls from the panel values, at start and again after Defaults. Setting a selection
// or a check mark from code sends no CBN_SELCHANGE or BN_CLICKED, so this does not write back into
// the settings.
void BuildAll(HWND hDlg, const PanelDialog& d, const QVMODELINFO* model, const QVPANEL& p) {
  MakeStandbyCombo(hDlg, d, p.wStandby);
  MakeTraySizeCombo(hDlg, d, model, p.wTrayPaper);
  MakeTimeOutCombo(hDlg, d, p.wTimeOut);
  MakeACKWidthCombo(hDlg, d, p.wSpeed);
  MakeTwoWayCombo(hDlg, d, p.wBidi);
  MakeBuffSizeCombo(hDlg, d, p.wBuffer);
  if (d.errorCode.control != 0) MakeErrorCodeCombo(hDlg, d, p.wErrorCode);
  // lPageProtect serves the list in one kind and the check box in the other. In the list only the
  // value 1 selects the second item.
  if (d.pageProtect.control != 0) MakePageProtectCombo(hDlg, d, p.lPageProtect == 1 ? 1 : 0);
  Check(hDlg, d.tonerBox, p.lTonerError);
  Check(hDlg, d.autoContinueBox, p.lAutoContinue);
  Check(hDlg, d.pageProtectBox, p.lPageProtect);
  Check(hDlg, d.avoidErrorBox, p.lAvoidError);
}

// Writes the record alone; the caller must run BuildAll afterwards to show the values. The model
// must not be null.
void Defaults(const PanelDialog& d, const QVMODELINFO* model, QVPANEL* p) {
  p->wStandby = d.defStandby;
  p->wTrayPaper = static_cast<WORD>(model->sDefPaper);
  p->wTimeOut = kDefTimeOut;
  p->wSpeed = 0;
  p->wBidi = kDefBidi;
  p->wBuffer = 0;
  p->lTonerError = 0;
  p->lAutoContinue = 0;
  p->lPageProtect = 0;
  // The first kind has no controls for these two fields, so it leaves whatever is stored in them.
  if (d.kind == QV_PANEL_KIND2) {
    p->wErrorCode = 0;
    p->lAvoidError = 0;
  }
}

// The signed number the selected item's text starts with.
LONG LeadingNumber(HWND hDlg, INT control, LRESULT index) {
  WCHAR text[32] = {};
  // A text that would not fit the buffer counts as 0. A failed length query returns -1 and passes
  // this test, but then the text stays empty and the result is 0 as well.
  if (QVDlgSend(hDlg, control, CB_GETLBTEXTLEN, static_cast<WPARAM>(index)) >= 32) return 0;
  QVDlgSend(hDlg, control, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  INT i = 0;
  const bool negative = text[0] == u'-';
  if (negative) ++i;
  LONG v = 0;
  // The bound on v stops long digit strings before they overflow: the largest result is 999999. An
  // item starting with "120 " gives 120.
  for (; text[i] >= u'0' && text[i] <= u'9' && v < 100000; ++i) v = v * 10 + (text[i] - u'0');
  return negative ? -v : v;
}

// A list's new selection into its panel field.
BOOL ListChange(HWND hDlg, const PanelDialog& d, INT control, QVPANEL* p) {
  // TRUE means the message was dealt with, including the case of no selection, where the field
  // keeps its value. FALSE tells Command that the control is none of the lists.
  const LRESULT i = QVDlgSend(hDlg, control, CB_GETCURSEL);
  if (i < 0) return TRUE;
  const WORD index = static_cast<WORD>(i);
  if (control == d.standby.control) p->wStandby = index;
  else if (control == d.speed.control) p->wSpeed = index;
  else if (control == d.bidi.control) p->wBidi = index;
  else if (control == d.buffer.control) p->wBuffer = index;
  else if (control == d.errorCode.control) p->wErrorCode = index;
  else if (control == d.pageProtect.control) p->lPageProtect = index == 1 ? 1 : 0;
  else if (control == d.tray) p->wTrayPaper = static_cast<WORD>(QVDlgSend(hDlg, control, CB_GETITEMDATA, static_cast<WPARAM>(i)));
  else if (control == d.timeOut) p->wTimeOut = static_cast<WORD>(LeadingNumber(hDlg, control, i));
  else return FALSE;
  return TRUE;
}

// Returns FALSE for a button that is not one of the dialog's boxes, so Command can go on to
// compare it with the push buttons.
BOOL BoxClick(HWND hDlg, const PanelDialog& d, INT box, QVPANEL* p) {
  const LONG v = IsDlgButtonChecked(hDlg, box) == BST_CHECKED ? 1 : 0;
  if (box == d.tonerBox) p->lTonerError = v;
  else if (box == d.autoContinueBox) p->lAutoContinue = v;
  else if (box == d.pageProtectBox) p->lPageProtect = v;
  else if (box == d.avoidErrorBox) p->lAvoidError = v;
  else return FALSE;
  return TRUE;
}

// A job that did not reach the printer whole is said so.
void Sent(BOOL ok) {
  if (!ok) QVErrorDisp(QV_MSG_DIALOG_ERROR);
}

// Tries the lists, then the boxes, then the buttons. Each edit goes straight into the record's
// devmode, so the jobs sent from here use the current values without a separate step to collect
// them.
BOOL Command(HWND hDlg, const PanelDialog& d, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) {
    // Without a complete record there is nothing to edit, but the dialog must still be able to
    // close.
    if (id == IDOK || id == IDCANCEL) return QVDlgEnd(hDlg, id);
    return FALSE;
  }
  QVPANEL* p = &rec->pdm->Panel;
  // Rows use 0 for controls they lack, so an id of 0 would match the first absent one below.
  if (id == 0) return FALSE;
  if (code == CBN_SELCHANGE && ListChange(hDlg, d, id, p)) return TRUE;
  // BN_CLICKED is 0 and comes from push buttons too; they fall through when BoxClick finds no
  // matching box.
  if (code == BN_CLICKED && BoxClick(hDlg, d, id, p)) return TRUE;
  if (id == d.tonerClear) {
    // The clear is sent after the confirmation dialog ended with OK; any other result sends
    // nothing and reports nothing.
    if (QVOutputTonerClear(hDlg, rec, rec->pdm) == IDOK) Sent(QVWriteCmdTonerLevelClear(rec));
    return TRUE;
  }
  if (id == d.opcClear) {
    if (QVOutputOPCLifeClear(hDlg, rec, rec->pdm) == IDOK) Sent(QVWriteCmdOPCLevelClear(rec));
    return TRUE;
  }
  if (id == d.execute) {
    // Sends what the record holds now and leaves the dialog open.
    Sent(QVWriteCmdPrintSet(d.kind, rec));
    return TRUE;
  }
  switch (id) {
    case kDefaultButton:
      Defaults(d, rec->model, p);
      BuildAll(hDlg, d, rec->model, *p);
      return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_PRINTER_SETTINGS, rec->hPrinter);
      *d.help = TRUE;
      return TRUE;
    case IDOK:
    // The edits are already in the record, so both ids are just handed back; nothing is undone
    // here on Cancel.
    case IDCANCEL:
      return QVDlgEnd(hDlg, id);
    default: return FALSE;
  }
}

INT_PTR PanelProc(const PanelDialog& d, HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Colour messages come first because their result is a brush handle, which a dialog procedure
  // returns directly instead of TRUE.
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: {
      // Only WM_INITDIALOG carries the record in lParam, so it is kept with the window for the
      // commands that follow.
      SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
      auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
      if (rec != nullptr && rec->pdm != nullptr && rec->model != nullptr) BuildAll(hDlg, d, rec->model, rec->pdm->Panel);
      QVDlgSetPosition(hDlg);
      *d.help = FALSE;
      vHelpInit();
      return TRUE;
    }
    case WM_COMMAND: return Command(hDlg, d, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}

// Serves both counter confirmations. It sends no job itself: the id it ends with goes back to
// Command, which sends the clear on IDOK.
INT_PTR ConfirmProc(HWND hDlg, UINT msg, WPARAM wParam) {
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: QVDlgSetPosition(hDlg); return TRUE;
    case WM_COMMAND: return QVDlgEndOkCancel(hDlg, wParam);
    default: return FALSE;
  }
}

}  // namespace

BOOL QVPanelDlgColor(UINT msg, WPARAM wParam, INT_PTR* result) {
  if (msg != WM_CTLCOLORBTN) return QVDlgColor(msg, wParam, result);
  HDC dc = reinterpret_cast<HDC>(wParam);
  // Buttons get an opaque text background in the system's button colour; other messages go to the
  // shared colouring. The brush is a stock object, so nobody has to delete it.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  *result = reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
  return TRUE;
}

// A missing record or model, or a model without a known panel kind, counts as cancelled and shows
// nothing.
INT_PTR QVPrinterSettingDialog(HWND hWnd, PQVDLGPARAM record) {
  if (record == nullptr || record->model == nullptr) return IDCANCEL;
  const LPARAM param = reinterpret_cast<LPARAM>(record);
  switch (record->model->sPanelKind) {
    case QV_PANEL_KIND1:
      return QVDialogBoxParam(QVModule(), QV_DLG_PRINTER_SETTING1, hWnd, FnPrinterSetting1Dialog, param);
    case QV_PANEL_KIND2:
      return QVDialogBoxParam(QVModule(), QV_DLG_PRINTER_SETTING2, hWnd, FnPrinterSetting2Dialog, param);
    default: return IDCANCEL;
  }
}

// Returns the id the confirmation ended with; the caller clears the counter on IDOK.
INT_PTR QVOutputTonerClear(HWND hWnd, PQVDLGPARAM record, PQVDEVMODE351) {
  return QVDialogBoxParam(QVModule(), QV_DLG_CLEAR_TONER, hWnd, FnClearTonerDialog, reinterpret_cast<LPARAM>(record));
}

INT_PTR QVOutputOPCLifeClear(HWND hWnd, PQVDLGPARAM record, PQVDEVMODE351) {
  return QVDialogBoxParam(QVModule(), QV_DLG_CLEAR_OPC, hWnd, FnClearOPCLifeDialog, reinterpret_cast<LPARAM>(record));
}

// The panel fields, all the printer-setting dialog owns.
const QVFIELD kPanelFields[] = {
    QV_FIELDS_TO(Panel.wStandby, Panel.wReserved854), QV_FIELDS_TO(Panel.lTonerError, Panel.wErrorCode),
    QV_FIELD(Panel.wErrorCode), QV_FIELD(Panel.lAvoidError),
};
// Pins the layout the field ranges are written against. For example, the reserved word at 854
// fills the two bytes before lTonerError at 856; a moved field stops the build instead of copying
// the wrong bytes.
static_assert(offsetof(QVDEVMODE351, Panel.wReserved854) == 854 && offsetof(QVDEVMODE351, Panel.lTonerError) == 856 &&
              offsetof(QVDEVMODE351, Panel.wErrorCode) == 868 && offsetof(QVDEVMODE351, Panel.lAvoidError) == 872);

// Copies the panel part of one devmode into another and leaves the other settings of the target to
// their own dialogs.
void QVTakePanelFields(PQVDEVMODE351 to, const QVDEVMODE351* from) {
  QVTakeFields(to, from, kPanelFields, sizeof kPanelFields / sizeof kPanelFields[0]);
}

void QVResetPanelDialogState(void) { bHelp1 = bHelp2 = FALSE; }

// The dialog manager passes no table row, so each exported procedure binds its own row to the
// shared one.
KRT_EXPORT INT_PTR CALLBACK FnPrinterSetting1Dialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PanelProc(kDialog1, hDlg, msg, wParam, lParam);
}

KRT_EXPORT INT_PTR CALLBACK FnPrinterSetting2Dialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PanelProc(kDialog2, hDlg, msg, wParam, lParam);
}

KRT_EXPORT INT_PTR CALLBACK FnClearTonerDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  return ConfirmProc(hDlg, msg, wParam);
}

KRT_EXPORT INT_PTR CALLBACK FnClearOPCLifeDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  return ConfirmProc(hDlg, msg, wParam);
}
