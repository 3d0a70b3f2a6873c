// The print layout dialog: two or four pages to a sheet, their order on
// the sheet, and bookbinding (2-up duplex sheets folded into a booklet
// opened from the right or the left, down or up in landscape). The radio
// sets of the two page counts share their places, as do the two pairs of
// opening radios; one set is visible at a time. It edits its record's
// devmode in place; the option dialog takes back the layout fields on OK.
#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"

namespace {

// The numeric order matters. Loops and CheckRadioButton work on id ranges, including 11308 and
// 11309, which have no name here, and the second radio of an opening pair is taken as the first
// plus one.
enum : INT {
  kPages2 = 11301,
  kPages4 = 11302,
  kLeftRight = 11304,
  kRightLeft = 11305,
  kTopBottom = 11306,
  kZOrder = 11307,
  kNOrder = 11310,
  kBinding = 11311,
  kOpenGroup = 11312,
  kOpenRight = 11313,
  kOpenLeft = 11314,
  kOpenDown = 11315,
  kOpenUp = 11316,
  kDefault = 10000,
};

// Values of dwBookbind, where 0 means off. In landscape the same two values stand for down and up.
constexpr DWORD kBookRight = 2, kBookLeft = 4;
// The position of the top-to-bottom radio among the two-page orders, the one order landscape
// allows.
constexpr DWORD kOrderTopBottom = 1;
constexpr INT kPortraitMode = 1, kLandscapeMode = 2;

// The order radios: 2-page orders 0 to 2, then 4-page orders 0 to 3.
const INT iOrderItems[] = {11304, 11306, 11305, 11307, 11309, 11308, 11310};
// Splits the table above: entries 0 to 2 are two-page orders, and from 3 on the four-page orders
// count from 0 again.
constexpr INT kTwoPageItems = 3;

BOOL bHelpUp = FALSE;

// Both ends are included.
void EnableRange(HWND hDlg, INT first, INT last, BOOL on) {
  for (INT id = first; id <= last; ++id) QVDlgEnable(hDlg, id, on);
}

// Any orientation value other than portrait is handled as landscape.
bool Portrait(const QVDEVMODE351* pdm) { return pdm->dm.dmOrientation == DMORIENT_PORTRAIT; }
INT Mode(const QVDEVMODE351* pdm) { return Portrait(pdm) ? kPortraitMode : kLandscapeMode; }

// Clears both pairs, the hidden one too, so no old choice shows up later.
void ClearOpening(HWND hDlg) {
  for (INT id = kOpenRight; id <= kOpenUp; ++id) QVDlgCheck(hDlg, id, FALSE);
}

// Bookbinding on: 2 pages in order 0, the pages and order radios fixed.
void FixForBookbinding(HWND hDlg, PQVDEVMODE351 pdm) {
  QVDlgCheck(hDlg, kBinding, TRUE);
  _ChangeBookDisplay(hDlg, Mode(pdm), pdm->dwBookbind);
  // This call also writes the record, and in landscape it turns the order 0 passed here into 1.
  _ChangeOrderDisplay(hDlg, kPages2, 0, pdm);
  CheckRadioButton(hDlg, kPages2, kPages4, kPages2);
  EnableRange(hDlg, kPages2, kPages4, FALSE);
  EnableRange(hDlg, kLeftRight, kNOrder, FALSE);
}

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  if (rec != nullptr && rec->pdm != nullptr) {
    PQVDEVMODE351 pdm = rec->pdm;
    const BOOL portrait = Portrait(pdm);
    // The two pairs lie on the same spot, so exactly one of them may be shown for the orientation.
    for (INT id : {kOpenRight, kOpenLeft}) ShowWindow(GetDlgItem(hDlg, id), portrait ? SW_SHOW : SW_HIDE);
    for (INT id : {kOpenDown, kOpenUp}) ShowWindow(GetDlgItem(hDlg, id), portrait ? SW_HIDE : SW_SHOW);
    // Any page count other than 4 is shown as two pages, and the call below stores it as 2.
    const INT pages = pdm->dwPagesPerSheet == 4 ? kPages4 : kPages2;
    CheckRadioButton(hDlg, kPages2, kPages4, pages);
    _ChangeOrderDisplay(hDlg, pages, static_cast<INT>(pdm->dwLayoutOrder), pdm);
    // Bookbinding needs duplex, so without it the box and all opening radios are disabled.
    if (!pdm->dwDuplex) {
      EnableRange(hDlg, kBinding, kOpenUp, FALSE);
    } else if (pdm->dwBookbind) {
      // A record that arrives with bookbinding and four pages is brought back to two before the
      // controls are fixed.
      pdm->dwPagesPerSheet = 2;
      pdm->dwLayoutOrder = 0;
      FixForBookbinding(hDlg, pdm);
    } else {
      QVDlgCheck(hDlg, kBinding, FALSE);
      EnableRange(hDlg, kOpenGroup, kOpenUp, FALSE);
    }
  }
  QVDlgSetPosition(hDlg);
  bHelpUp = FALSE;
  vHelpInit();
  return TRUE;
}

// The record, not the check mark, decides the direction: bookbinding goes on if it was off and
// duplex is on, and in every other case it goes off.
BOOL Binding(HWND hDlg, PQVDEVMODE351 pdm) {
  if (!pdm->dwBookbind && pdm->dwDuplex) {
    // The opening starts as right, or down in landscape. It has to be set before the display call
    // below, which checks the radio from this field.
    pdm->dwBookbind = kBookRight;
    pdm->dwPagesPerSheet = 2;
    pdm->dwLayoutOrder = 0;
    FixForBookbinding(hDlg, pdm);
    // Both are notices: bookbinding cannot be had with them.
    if (pdm->dwTTCache) {
      QVErrorDisp(QV_MSG_NO_FONT_CACHE);
      // Here bookbinding wins over the cache; in the text dialog, switching the cache on drops
      // bookbinding instead.
      pdm->dwTTCache = 0;
    }
    if (pdm->dwBindMarginFront || pdm->dwBindMarginBack || pdm->dwDuplexStart == 1) {
      QVErrorDisp(QV_MSG_NO_BINDING);
      // The four fields go together: a front margin alone is enough to clear the edge, the back
      // margin and the duplex start as well.
      pdm->dwBindEdge = pdm->dwBindMarginFront = pdm->dwBindMarginBack = pdm->dwDuplexStart = 0;
    }
    return TRUE;
  }
  pdm->dwBookbind = 0;
  QVDlgCheck(hDlg, kBinding, FALSE);
  ClearOpening(hDlg);
  EnableRange(hDlg, kOpenGroup, kOpenUp, FALSE);
  EnableRange(hDlg, kPages2, kPages4, TRUE);
  // Must come before the order display, which then disables the radios that do not suit the
  // orientation. The other way round, top-to-bottom would be open in portrait.
  EnableRange(hDlg, kLeftRight, kTopBottom, TRUE);
  _ChangeOrderDisplay(hDlg, kPages2, 0, pdm);
  CheckRadioButton(hDlg, kPages2, kPages4, kPages2);
  return TRUE;
}

BOOL Defaults(HWND hDlg, PQVDEVMODE351 pdm) {
  pdm->dwPagesPerSheet = 2;
  pdm->dwLayoutOrder = 0;
  pdm->dwBookbind = 0;
  CheckRadioButton(hDlg, kPages2, kPages4, kPages2);
  // The page counts may have been fixed by bookbinding, which is off now.
  EnableRange(hDlg, kPages2, kPages4, TRUE);
  EnableRange(hDlg, kLeftRight, kTopBottom, TRUE);
  _ChangeOrderDisplay(hDlg, kPages2, 0, pdm);
  // Used here to uncheck the radios, but it also enables the opening group, so the range has to be
  // disabled again at the end.
  _ChangeBookDisplay(hDlg, kPortraitMode, 0);
  QVDlgEnable(hDlg, kBinding, pdm->dwDuplex != 0);
  QVDlgCheck(hDlg, kBinding, FALSE);
  ClearOpening(hDlg);
  EnableRange(hDlg, kOpenGroup, kOpenUp, FALSE);
  return TRUE;
}

BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  // Handled before the record is checked, so the dialog can be closed even without one.
  if (id == IDOK || id == IDCANCEL) return QVDlgEnd(hDlg, id);
  if (rec == nullptr || rec->pdm == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case kPages2:
      // A change of page count starts again at order 0, since the order numbers of the two sets
      // mean different layouts.
      _ChangeOrderDisplay(hDlg, kPages2, 0, pdm);
      if (pdm->dwDuplex) QVDlgEnable(hDlg, kBinding, TRUE);
      return TRUE;
    case kPages4:
      _ChangeOrderDisplay(hDlg, kPages4, 0, pdm);
      // Bookbinding works with two pages only, so the box is closed while four are chosen.
      QVDlgEnable(hDlg, kBinding, FALSE);
      return TRUE;
    case kBinding: return code == BN_CLICKED ? Binding(hDlg, pdm) : FALSE;
    case kOpenRight:
    case kOpenDown: pdm->dwBookbind = kBookRight; return TRUE;
    case kOpenLeft:
    case kOpenUp: pdm->dwBookbind = kBookLeft; return TRUE;
    case kDefault: return Defaults(hDlg, pdm);
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_LAYOUT, rec->hPrinter);
      bHelpUp = TRUE;
      return TRUE;
    default: {
      // The order radios have no case of their own; an id not in the table gives -1 and the
      // command is left unhandled.
      const INT order = _ItemToNo(id);
      if (order < 0) return FALSE;
      pdm->dwLayoutOrder = static_cast<DWORD>(order);
      return TRUE;
    }
  }
}

}  // namespace

// Shows the radio set of the page count and stores count and order in the record, so callers must
// not expect a mere redraw. For two pages the orientation has the last word: portrait turns order
// 1 into 0, and landscape makes every order 1.
void _ChangeOrderDisplay(HWND hDlg, INT pagesId, INT order, PQVDEVMODE351 pdm) {
  pdm->dwLayoutOrder = static_cast<DWORD>(order < 0 ? 0 : order);
  if (pagesId == kPages4) {
    pdm->dwPagesPerSheet = 4;
    for (INT id = kZOrder; id <= kNOrder; ++id) QVDlgDispWindow(hDlg, id, TRUE);
    for (INT id = kLeftRight; id <= kTopBottom; ++id) QVDlgDispWindow(hDlg, id, FALSE);
  } else {
    pdm->dwPagesPerSheet = 2;
    for (INT id = kZOrder; id <= kNOrder; ++id) QVDlgDispWindow(hDlg, id, FALSE);
    for (INT id = kLeftRight; id <= kTopBottom; ++id) QVDlgDispWindow(hDlg, id, TRUE);
    if (Portrait(pdm)) {
      QVDlgEnable(hDlg, kTopBottom, FALSE);
      if (pdm->dwLayoutOrder == kOrderTopBottom) pdm->dwLayoutOrder = 0;
    } else {
      QVDlgEnable(hDlg, kLeftRight, FALSE);
      QVDlgEnable(hDlg, kRightLeft, FALSE);
      pdm->dwLayoutOrder = kOrderTopBottom;
    }
  }
  // The range spans both sets, so the check also leaves the radio that has just been hidden.
  CheckRadioButton(hDlg, kLeftRight, kNOrder, _NoToItem(pagesId, static_cast<INT>(pdm->dwLayoutOrder)));
}

// Enables and checks the pair for the orientation. A bookbind of 0 leaves both radios unchecked.
void _ChangeBookDisplay(HWND hDlg, INT mode, DWORD bookbind) {
  const INT first = mode == kPortraitMode ? kOpenRight : kOpenDown;
  QVDlgEnable(hDlg, kOpenGroup, TRUE);
  QVDlgEnable(hDlg, first, TRUE);
  QVDlgEnable(hDlg, first + 1, TRUE);
  QVDlgCheck(hDlg, first, bookbind == kBookRight);
  QVDlgCheck(hDlg, first + 1, bookbind == kBookLeft);
}

// Gives the order within its own set, without the page count: 11309 is entry 4 of the table, so
// order 1 of the four-page set.
INT _ItemToNo(INT id) {
  for (INT i = 0; i < static_cast<INT>(sizeof iOrderItems / sizeof iOrderItems[0]); ++i)
    if (iOrderItems[i] == id) return i < kTwoPageItems ? i : i - kTwoPageItems;
  return -1;
}

// The inverse of _ItemToNo, for which the page count is needed. Four pages with order 2 give entry
// 5, which is 11308; an order outside the set falls back to its first radio.
INT _NoToItem(INT pagesId, INT order) {
  const INT count = pagesId == kPages4 ? 4 : kTwoPageItems;
  if (order < 0 || order >= count) order = 0;
  return iOrderItems[(pagesId == kPages4 ? kTwoPageItems : 0) + order];
}

void QVResetUpsetDialogState(void) { bHelpUp = FALSE; }

KRT_EXPORT INT_PTR CALLBACK FnUpsetDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Colour messages are answered first, and a brush other than zero is the dialog's result for
  // them.
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
