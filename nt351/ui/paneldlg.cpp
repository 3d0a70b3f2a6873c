// The panel dialog: the printer-panel items a document sends in its job
// set-up. It edits its record's settings field by field as the user acts;
// the option dialog that opens it on a copy takes the fields back on OK.
#include <cstdio>
#include <cstdlib>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "settings/modelcaps.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

enum : INT {
  kIgnoreSize = 11600,
  kTopList = 11603,
  kLeftList = 11606,
  kPaperLabel = 11608,
  kPaperList = 11609,
  kDensityLabel = 11610,
  kDensityList = 11611,
  kEdgefin = 11612,
  kTonerSave = 11613,
  kDefault = 10000,
};

// Densities run from 1 to this count, and a density's place in the list is its value less one.
constexpr WORD kDensityCount = 5;
constexpr WORD kDefDensity = 3;
// More items than any offset range a model gives: a range with a step too
// small for it is cut here rather than filling the box without end.
constexpr INT kMaxOffsetItems = 1000;

// Set when the user asks for help; cleared when the dialog starts and by
// QVResetPanelItemsDialogState.
BOOL bHelpPanel = FALSE;

void Check(HWND hDlg, INT box, DWORD value) {
  // Only the low word decides, so 1 shows a tick and 0x10000 does not.
  CheckDlgButton(hDlg, box, (value & 0xFFFF) ? BST_CHECKED : BST_UNCHECKED);
}

// The offset's text: whole millimetres when the whole range is, else with
// tenths.
void OffsetText(INT value, bool whole, LPWSTR out, INT cch) {
  char text[16];
  // Values are tenths of a millimetre. The sign is written apart because -5 / 10 is 0 and would
  // lose it: -5 becomes "-0.5" and -25 becomes "-2.5".
  if (whole) std::snprintf(text, sizeof text, "%d", value / 10);
  else std::snprintf(text, sizeof text, "%s%d.%d", value < 0 ? "-" : "", std::abs(value) / 10, std::abs(value) % 10);
  INT i = 0;
  // Digits, sign and point are plain ASCII, so a cast widens them; the bound leaves room for the
  // closing NUL.
  for (; text[i] && i < cch - 1; ++i) out[i] = static_cast<WCHAR>(text[i]);
  out[i] = 0;
}

LRESULT FillOffsets(HWND hDlg, INT list, const QVMODELINFO* model, LONG stored) {
  const INT low = model->sOffsetMin, high = model->sOffsetMax, step = model->sOffsetStep;
  // Low end, high end and step must all be multiples of 10 for every item to be a whole
  // millimetre. From -50 to 50 by 10 the items read "-5" to "5"; by 5 they read "-5.0", "-4.5" and
  // so on.
  const bool whole = low % 10 == 0 && high % 10 == 0 && step % 10 == 0;
  QVDlgSend(hDlg, list, CB_RESETCONTENT);
  LRESULT selected = 0;
  INT n = 0;
  // A step of zero or less would never reach the end, so the increment then jumps past high and
  // the list holds the low value alone.
  for (INT v = low; v <= high && n < kMaxOffsetItems; v += step > 0 ? step : high - low + 1, ++n) {
    WCHAR text[16];
    OffsetText(v, whole, text, 16);
    const LRESULT at = QVDlgSend(hDlg, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) return CB_ERR;
    // The value travels as item data, so Command reads the offset back without parsing the text.
    QVDlgSend(hDlg, list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(v));
    if (v == stored) selected = at;
  }
  return QVDlgSend(hDlg, list, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

void FillDensity(HWND hDlg, WORD density) {
  QVDlgSend(hDlg, kDensityList, CB_RESETCONTENT);
  for (WORD d = 1; d <= kDensityCount; ++d) {
    const WCHAR text[2] = {static_cast<WCHAR>(u'0' + d), 0};
    QVDlgSend(hDlg, kDensityList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // Density 3 selects index 2. A density of 0 gives -1, which clears the selection.
  QVDlgSend(hDlg, kDensityList, CB_SETCURSEL, static_cast<WPARAM>(density - 1));
}

// Shows and fills the control when the model offers it, else hides it.
void Offer(HWND hDlg, INT id, bool offered) { QVDlgDispWindow(hDlg, id, offered ? TRUE : FALSE); }

// The record is checked before use because the dialog still opens without one, its controls left
// as the template has them. Fields behind hidden controls keep their values.
BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  if (rec != nullptr && rec->pdm != nullptr && rec->model != nullptr) {
    const QVDEVMODE351* pdm = rec->pdm;
    const DWORD features = rec->model->dwJobFlags;
    Check(hDlg, kEdgefin, pdm->dwJobRI);
    const bool toner = features & QV_JOB_TONER_SAVE, ignore = features & QV_JOB_IGNORE_SIZE;
    const bool media = features & QV_JOB_PAPER_TYPE, density = features & QV_JOB_DENSITY;
    if (toner) Check(hDlg, kTonerSave, pdm->dwJobSN);
    Offer(hDlg, kTonerSave, toner);
    if (ignore) Check(hDlg, kIgnoreSize, pdm->dwJobSZ);
    Offer(hDlg, kIgnoreSize, ignore);
    if (media) _MakePaperTypeCombo(hDlg, pdm, rec->model);
    Offer(hDlg, kPaperLabel, media);
    Offer(hDlg, kPaperList, media);
    _MakeOffsetCombo(hDlg, pdm, rec->model);
    if (density) FillDensity(hDlg, pdm->wDensity);
    Offer(hDlg, kDensityLabel, density);
    Offer(hDlg, kDensityList, density);
  }
  QVDlgSetPosition(hDlg);
  bHelpPanel = FALSE;
  vHelpInit();
  return TRUE;
}

LRESULT SelectedData(HWND hDlg, INT list) {
  const LRESULT i = QVDlgSend(hDlg, list, CB_GETCURSEL);
  return i < 0 ? CB_ERR : QVDlgSend(hDlg, list, CB_GETITEMDATA, static_cast<WPARAM>(i));
}

// Any medium other than id 0 conflicts with duplex, so the user must give up one of them. Yes
// turns duplex off and keeps the medium; any other answer goes back to medium 0 and the first
// item. Setting the selection by message sends no CBN_SELCHANGE, so this does not run again.
BOOL PaperType(HWND hDlg, PQVDEVMODE351 pdm) {
  const LRESULT id = SelectedData(hDlg, kPaperList);
  if (id == CB_ERR) return TRUE;
  pdm->dwMedia = static_cast<DWORD>(id);
  if (id != 0 && pdm->dwDuplex) {
    if (QVErrorDispYN(QV_MSG_NO_DUPLEX_SELECTED) == IDYES) {
      pdm->dwDuplex = 0;
    } else {
      pdm->dwMedia = 0;
      QVDlgSend(hDlg, kPaperList, CB_SETCURSEL, 0);
    }
  }
  return TRUE;
}

// Fields are set first because the controls are then redrawn from them; _MakeOffsetCombo reads
// both offsets from pdm. Duplex is left alone.
BOOL Defaults(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  pdm->dwJobSZ = 0;
  pdm->dwJobRI = 1;
  pdm->dwJobSN = 0;
  pdm->lOffsetTop = pdm->lOffsetLeft = 0;
  pdm->dwMedia = 0;
  pdm->wDensity = kDefDensity;
  Check(hDlg, kIgnoreSize, pdm->dwJobSZ);
  Check(hDlg, kEdgefin, pdm->dwJobRI);
  Check(hDlg, kTonerSave, pdm->dwJobSN);
  QVDlgSend(hDlg, kPaperList, CB_SETCURSEL, 0);
  _MakeOffsetCombo(hDlg, pdm, model);
  QVDlgSend(hDlg, kDensityList, CB_SETCURSEL, kDefDensity - 1);
  return TRUE;
}

// The new state comes from the field and not from the box, so the two must start in step, as Init
// and Defaults leave them.
void Flip(DWORD* field) { *field = *field ? 0 : 1; }

BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  // Closing comes before the record check, so a dialog without a record can still be dismissed.
  // Cancel undoes nothing here: edits are already in the record.
  if (id == IDOK || id == IDCANCEL) return QVDlgEnd(hDlg, id);
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case kTopList:
    case kLeftList: {
      if (code != CBN_SELCHANGE) return FALSE;
      const LRESULT v = SelectedData(hDlg, id);
      if (v != CB_ERR) (id == kTopList ? pdm->lOffsetTop : pdm->lOffsetLeft) = static_cast<LONG>(v);
      return TRUE;
    }
    case kPaperList: return code == CBN_SELCHANGE ? PaperType(hDlg, pdm) : FALSE;
    case kDensityList: {
      if (code != CBN_SELCHANGE) return FALSE;
      const LRESULT i = QVDlgSend(hDlg, kDensityList, CB_GETCURSEL);
      // Undoes the shift made in FillDensity: index 2 stores density 3. With no selection the old
      // density stays.
      if (i >= 0) pdm->wDensity = static_cast<WORD>(i + 1);
      return TRUE;
    }
    case kIgnoreSize: Flip(&pdm->dwJobSZ); return TRUE;
    case kEdgefin: Flip(&pdm->dwJobRI); return TRUE;
    case kTonerSave: Flip(&pdm->dwJobSN); return TRUE;
    case kDefault: return Defaults(hDlg, rec->model, pdm);
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_PANEL, rec->hPrinter);
      bHelpPanel = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// Returns the left list's result only; a failure in the top list is not reported.
INT _MakeOffsetCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model) {
  FillOffsets(hDlg, kTopList, model, pdm->lOffsetTop);
  return static_cast<INT>(FillOffsets(hDlg, kLeftList, model, pdm->lOffsetLeft));
}

INT _MakePaperTypeCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model) {
  QVDlgSend(hDlg, kPaperList, CB_RESETCONTENT);
  const bool spanish = QVLangIsSupport() != 0;
  LRESULT selected = 0;
  WORD id = 0;
  const char* texts[3] = {};
  for (INT k = 0; QVModelMedia(model, k, &id, texts); ++k) {
    LPWSTR wide = QVMultibyteToUnicode(texts[spanish ? 0 : 1]);
    const LRESULT at = wide != nullptr ? QVDlgSend(hDlg, kPaperList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide)) : CB_ERR;
    if (wide != nullptr) GlobalFree(wide);
    // A failed conversion or insertion ends the filling, but the items already added stay and one
    // is still selected.
    if (at < 0) break;
    QVDlgSend(hDlg, kPaperList, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
    // The index the box returned is kept rather than k, so the selection holds even if the box
    // orders its items itself. A stored medium not in the list selects the first item.
    if (id == pdm->dwMedia) selected = at;
  }
  return static_cast<INT>(QVDlgSend(hDlg, kPaperList, CB_SETCURSEL, static_cast<WPARAM>(selected)));
}

void QVResetPanelItemsDialogState(void) { bHelpPanel = FALSE; }

KRT_EXPORT INT_PTR CALLBACK FnPanelDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Colour messages are answered first, since their result is the brush itself and not TRUE or
  // FALSE.
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
