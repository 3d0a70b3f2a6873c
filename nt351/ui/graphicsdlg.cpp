// The graphics dialog: the system's halftoning with its colour adjustment,
// or the printer's Fineshade with its brightness and density, and the
// high-speed graphics output. It edits its record's devmode in place; the
// option dialog takes back the fields it owns on OK.
#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/halftone.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/modelcaps.h"
#include "settings/qvcommon.h"

namespace {

// Lets the user choose between halftoning and Fineshade, writing each choice straight into the
// devmode of the record that arrives with WM_INITDIALOG. Init stores that record on the window,
// and later messages fetch it again through QVDlgRecord. The devmode's dwFineshade decides which
// controls are enabled. nBright and nDense mirror the two bar positions, and Scroll keeps them,
// the bars and the devmode in step. Because these values belong to the module and not to a window,
// the code relies on one such dialog being open at a time.
enum : INT {
  kHalftoning = 10900,
  kFineshade = 10901,
  kColorAdjust = 10902,
  kFsGroup = 10903,
  kBrightBar = 10905,
  kDenseBar = 10909,
  kFsLast = 10911,
  kHighSpeed = 10912,
  kDefault = 10000,
};

constexpr SHORT kBrightMax = 5, kDenseMax = 4;
constexpr SHORT kDefBright = 3, kDefDense = 2;
// The model's graphics kind that offers the high-speed graphics output.
constexpr SHORT kHighSpeedKind = 6;

// Module state: the scroll values shown, and help.
SHORT nBright = kDefBright, nDense = kDefDense;
BOOL bHelpGraphics = FALSE;


// The Fineshade controls (group, labels and bars) follow the switch; the
// colour adjustment belongs to halftoning.
void FineshadeControls(HWND hDlg, BOOL on) {
  // The loop relies on the ids from the group to the last Fineshade control being contiguous; ids
  // without a control also pass through it.
  for (INT id = kFsGroup; id <= kFsLast; ++id) QVDlgEnable(hDlg, id, on);
  QVDlgEnable(hDlg, kColorAdjust, !on);
}

void ShowBars(HWND hDlg) {
  SetScrollPos(GetDlgItem(hDlg, kBrightBar), SB_CTL, nBright, TRUE);
  SetScrollPos(GetDlgItem(hDlg, kDenseBar), SB_CTL, nDense, TRUE);
}

// Takes the values from the devmode again, since Defaults may have changed them there while the
// bars were disabled and not redrawn.
void ReloadBars(HWND hDlg, const QVDEVMODE351* pdm) {
  nBright = pdm->sFsBright;
  nDense = pdm->sFsDensity;
  ShowBars(hDlg);
}

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  if (rec != nullptr && rec->pdm != nullptr && rec->model != nullptr) {
    const QVDEVMODE351* pdm = rec->pdm;
    // Models of another graphics kind do not offer this switch, so it is hidden and its state is
    // not shown.
    if (rec->model->sHighSpeedKind != kHighSpeedKind) QVDlgDispWindow(hDlg, kHighSpeed, FALSE);
    else CheckDlgButton(hDlg, kHighSpeed, pdm->dwHighSpeed ? BST_CHECKED : BST_UNCHECKED);
    SetScrollRange(GetDlgItem(hDlg, kBrightBar), SB_CTL, 1, kBrightMax, FALSE);
    SetScrollRange(GetDlgItem(hDlg, kDenseBar), SB_CTL, 1, kDenseMax, FALSE);
    // The values are loaded even when halftoning is on. The bars get their positions later, when
    // Fineshade is chosen and ReloadBars runs.
    nBright = pdm->sFsBright;
    nDense = pdm->sFsDensity;
    if (pdm->dwFineshade) {
      FineshadeControls(hDlg, TRUE);
      CheckRadioButton(hDlg, kHalftoning, kFineshade, kFineshade);
      ShowBars(hDlg);
    } else {
      FineshadeControls(hDlg, FALSE);
      CheckRadioButton(hDlg, kHalftoning, kFineshade, kHalftoning);
    }
  }
  QVDlgSetPosition(hDlg);
  bHelpGraphics = FALSE;
  vHelpInit();
  return TRUE;
}

// The new value of a bar for a scroll code; the old one for codes that do
// not move it.
SHORT ScrollValue(WORD code, WORD pos, SHORT value, SHORT max) {
  // Line and page steps both move by one and stop at the ends: with max 5, a step right from 4
  // gives 5 and another stays at 5. The thumb codes take the position from the message.
  switch (code) {
    case SB_LINELEFT:
    case SB_PAGELEFT: return value > 1 ? static_cast<SHORT>(value - 1) : 1;
    case SB_LINERIGHT:
    case SB_PAGERIGHT: return value < max ? static_cast<SHORT>(value + 1) : max;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return static_cast<SHORT>(pos);
    case SB_TOP: return 1;
    case SB_BOTTOM: return max;
    default: return value;
  }
}

BOOL Scroll(HWND hDlg, WPARAM wParam, LPARAM lParam) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (rec == nullptr || rec->pdm == nullptr) return FALSE;
  const WORD code = LOWORD(wParam), pos = HIWORD(wParam);
  // Any scroll bar other than the brightness bar is treated as the density bar, and the reference
  // below makes the update reach the matching module value.
  const bool bright = reinterpret_cast<HWND>(lParam) == GetDlgItem(hDlg, kBrightBar);
  SHORT& value = bright ? nBright : nDense;
  value = ScrollValue(code, pos, value, bright ? kBrightMax : kDenseMax);
  SetScrollPos(GetDlgItem(hDlg, bright ? kBrightBar : kDenseBar), SB_CTL, value, TRUE);
  (bright ? rec->pdm->sFsBright : rec->pdm->sFsDensity) = value;
  return TRUE;
}

// The converted title is a global block owned here, so it is freed once the adjustment dialog
// returns. That dialog works directly on the devmode's ca.
BOOL ColorAdjustment(PQVDLGPARAM rec) {
  LPSTR title = QVUnicodeToMultibyte(rec->pdm->dm.dmDeviceName);
  if (title == nullptr) return FALSE;
  vDoColorAdjUI(title, &rec->pdm->ca, FALSE, TRUE);
  GlobalFree(title);
  return TRUE;
}

// Resets the devmode first and then the controls. The bars are left alone because they are
// disabled now; switching to Fineshade reloads them with 3 and 2.
BOOL Defaults(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  pdm->dwFineshade = 0;
  pdm->dwHighSpeed = (model->dwCapFlags & QV_CAP_HIGH_SPEED_DEFAULT) ? 1 : 0;
  pdm->sFsDensity = kDefDense;
  pdm->sFsBright = kDefBright;
  FineshadeControls(hDlg, FALSE);
  CheckRadioButton(hDlg, kHalftoning, kFineshade, kHalftoning);
  CheckDlgButton(hDlg, kHighSpeed, pdm->dwHighSpeed ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  // Handled before the record is checked, so the dialog can be closed even when it was opened
  // without a usable record.
  if (id == IDOK || id == IDCANCEL) return QVDlgEnd(hDlg, id);
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case kHalftoning:
      // Acting only on a real change makes a repeated notification from the selected radio
      // harmless.
      if (pdm->dwFineshade) {
        pdm->dwFineshade = 0;
        FineshadeControls(hDlg, FALSE);
      }
      return TRUE;
    case kFineshade:
      if (!pdm->dwFineshade) {
        pdm->dwFineshade = 1;
        FineshadeControls(hDlg, TRUE);
        ReloadBars(hDlg, pdm);
      }
      return TRUE;
    case kColorAdjust: return ColorAdjustment(rec);
    case kHighSpeed:
      // The flag is flipped, not read from the check box, so any other notification must be kept
      // out or the two would drift apart.
      if (code != BN_CLICKED) return FALSE;
      pdm->dwHighSpeed = pdm->dwHighSpeed ? 0 : 1;
      return TRUE;
    case kDefault: return Defaults(hDlg, rec->model, pdm);
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_GRAPHICS, rec->hPrinter);
      bHelpGraphics = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void QVResetGraphicsDialogState(void) {
  nBright = kDefBright;
  nDense = kDefDense;
  bHelpGraphics = FALSE;
}

// A colour message has to return its brush directly as the procedure's result, so it is answered
// before the other messages.
KRT_EXPORT INT_PTR CALLBACK FnGraphicsDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_HSCROLL: return Scroll(hDlg, wParam, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
