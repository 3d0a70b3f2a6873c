// The duplex dialog: the binding margin added on the front and on the back
// of a duplex sheet, in the model's range and step, and the side printing
// starts on; two icons show the binding edge of the option dialog. It
// edits its record's devmode in place; the option dialog takes back the
// duplex fields on OK.
#include <cstdio>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"

namespace duplexdlg {
// Declared ahead of the unnamed namespace because Init and Command there call it, while its body
// further down needs their neighbours MarginText and SelectMargin.
INT _MakeOffsetCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model);
}

namespace {

// kStartFront and kStartBack are also the ends of the range given to CheckRadioButton, so they
// must stay the lowest and highest id of that radio group.
enum : INT {
  kFrontIcon = 11501,
  kFrontList = 11503,
  kBackIcon = 11505,
  kBackList = 11507,
  kStartFront = 11510,
  kStartBack = 11511,
  kDefault = 10000,
};

// Each value is the first of three consecutive icon ids, one for each binding edge. A landscape
// front with edge 2 shows 20109 + 2 = 20111.
constexpr WORD kFrontPortrait = 20106, kFrontLandscape = 20109;
constexpr WORD kBackPortrait = 20116, kBackLandscape = 20119;
constexpr DWORD kBindEdges = 3;

BOOL bHelpDuplex = FALSE;

// An icon that cannot be loaded leaves the control as it is. LoadIconW hands out shared icons, so
// nothing is destroyed here.
void ShowIcon(HWND hDlg, INT control, WORD id) {
  HICON icon = LoadIconW(QVModule(), MAKEINTRESOURCEW(id));
  if (icon != nullptr) QVDlgSend(hDlg, control, STM_SETICON, reinterpret_cast<WPARAM>(icon));
}

// One margin as the lists show it: whole millimetres when the model's
// range and step are, else millimetres with tenths.
void MarginText(LONG v, bool whole, WCHAR* out, size_t n) {
  char text[24];
  // Margins count tenths of a millimetre: 50 gives "5" when whole, and 25 gives "2.5" otherwise.
  // The second form writes the sign by itself because -5 / 10 is 0 and would lose it; -5 comes out
  // as "-0.5".
  if (whole) std::snprintf(text, sizeof text, "%ld", static_cast<long>(v / 10));
  else std::snprintf(text, sizeof text, "%s%ld.%ld", v < 0 ? "-" : "", static_cast<long>((v < 0 ? -v : v) / 10),
                     static_cast<long>((v < 0 ? -v : v) % 10));
  // The text holds only digits, a sign and a point, so widening each character is enough. The loop
  // stops one short of n to leave room for the terminator.
  size_t i = 0;
  for (; text[i] && i + 1 < n; ++i) out[i] = static_cast<WCHAR>(text[i]);
  out[i] = 0;
}

// Selects the line whose item data equals the margin, or the first line when none does. Only the
// display changes: the devmode keeps its value until the user picks a line.
void SelectMargin(HWND hDlg, INT list, DWORD margin) {
  const LRESULT n = QVDlgSend(hDlg, list, CB_GETCOUNT);
  LRESULT at = 0;
  // Both sides are compared as DWORD, so a negative margin stored in the item data still matches
  // its unsigned devmode field.
  for (LRESULT i = 0; i < n; ++i)
    if (static_cast<DWORD>(QVDlgSend(hDlg, list, CB_GETITEMDATA, static_cast<WPARAM>(i))) == margin) {
      at = i;
      break;
    }
  QVDlgSend(hDlg, list, CB_SETCURSEL, static_cast<WPARAM>(at));
}

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  // Without a complete record the dialog still opens, with its lists unfilled, and Command still
  // lets OK and Cancel close it.
  if (rec != nullptr && rec->pdm != nullptr && rec->model != nullptr) {
    const QVDEVMODE351* pdm = rec->pdm;
    duplexdlg::_MakeOffsetCombo(hDlg, pdm, rec->model);
    const bool portrait = pdm->dm.dmOrientation == DMORIENT_PORTRAIT;
    // An edge outside 0 to 2 is shown as edge 0, which keeps the icon ids inside their groups of
    // three.
    const WORD edge = static_cast<WORD>(pdm->dwBindEdge < kBindEdges ? pdm->dwBindEdge : 0);
    ShowIcon(hDlg, kFrontIcon, static_cast<WORD>((portrait ? kFrontPortrait : kFrontLandscape) + edge));
    ShowIcon(hDlg, kBackIcon, static_cast<WORD>((portrait ? kBackPortrait : kBackLandscape) + edge));
    CheckRadioButton(hDlg, kStartFront, kStartBack, pdm->dwDuplexStart ? kStartBack : kStartFront);
  }
  QVDlgSetPosition(hDlg);
  bHelpDuplex = FALSE;
  vHelpInit();
  return TRUE;
}

BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  // Handled before the record is checked, so the dialog can be closed without one. OK has nothing
  // to store, as each choice went into the devmode when it was made.
  if (id == IDOK || id == IDCANCEL) return QVDlgEnd(hDlg, id);
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case kFrontList:
    case kBackList: {
      if (code != CBN_SELCHANGE) return FALSE;
      const LRESULT i = QVDlgSend(hDlg, id, CB_GETCURSEL);
      if (i < 0) return TRUE;
      // The item data carries the margin itself, so the displayed text is never parsed back.
      const DWORD v = static_cast<DWORD>(QVDlgSend(hDlg, id, CB_GETITEMDATA, static_cast<WPARAM>(i)));
      (id == kFrontList ? pdm->dwBindMarginFront : pdm->dwBindMarginBack) = v;
      return TRUE;
    }
    case kStartFront: pdm->dwDuplexStart = 0; return TRUE;
    case kStartBack: pdm->dwDuplexStart = 1; return TRUE;
    case kDefault:
      pdm->dwBindMarginFront = pdm->dwBindMarginBack = pdm->dwDuplexStart = 0;
      // Rebuilding the lists also selects the lines for the margins just reset, so the fields must
      // be cleared first.
      duplexdlg::_MakeOffsetCombo(hDlg, pdm, rec->model);
      CheckRadioButton(hDlg, kStartFront, kStartBack, kStartFront);
      return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_DUPLEX, rec->hPrinter);
      bHelpDuplex = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

namespace duplexdlg {

// Fills both lists with the same margins and then selects the current ones. The result is 1, or -1
// as soon as a line cannot be added, which leaves the lists partly filled and without a new
// selection.
INT _MakeOffsetCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model) {
  const LONG lo = model->sBindMarginMin, hi = model->sBindMarginMax, step = model->sBindMarginStep;
  // A range of 0 to 200 in steps of 10 reads 0, 1, 2 up to 20. With a step of 5 every line gets a
  // decimal: 0.0, 0.5, 1.0.
  const bool whole = lo % 10 == 0 && hi % 10 == 0 && step % 10 == 0;
  for (INT list : {kFrontList, kBackList}) QVDlgSend(hDlg, list, CB_RESETCONTENT);
  // A step that is not positive would never reach the maximum: the
  // minimum alone is offered.
  for (LONG v = lo; v <= hi; v += step) {
    WCHAR text[24];
    MarginText(v, whole, text, 24);
    for (INT list : {kFrontList, kBackList}) {
      const LRESULT at = QVDlgSend(hDlg, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (at < 0) return -1;
      QVDlgSend(hDlg, list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(v));
    }
    if (step <= 0) break;
  }
  SelectMargin(hDlg, kFrontList, pdm->dwBindMarginFront);
  SelectMargin(hDlg, kBackList, pdm->dwBindMarginBack);
  return 1;
}

}  // namespace duplexdlg

void QVResetDuplexDialogState(void) { bHelpDuplex = FALSE; }

KRT_EXPORT INT_PTR CALLBACK FnDuplexDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
