// setup40's Panel page: the document's equivalents of printer-panel
// switches (ignore the paper size, Edgefin, toner save, paper type,
// density) and the top and left print offsets, each present only when the
// model has it.
#include <string>

#include "nt351/ui/common/dlghelp.h"
#include "nt40/ui/sheet40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr int kSizeFree = 11000, kTopBar = 11003, kTopText = 11004, kLeftBar = 11006, kLeftText = 11007,
              kPaperLabel = 11008, kPaper = 11009, kDensityLabel = 11010, kDensity = 11011, kEdgefin = 11012,
              kTonerSave = 11013;
// Model flag byte C and the devmode's panel bits.
constexpr WORD kHasSizeFree = 0x01, kHasEdgefin = 0x02, kHasTonerSave = 0x04, kHasPaperType = 0x08,
               kHasDensity = 0x20;
// These bits index panelFlags in the devmode and are not the model's bits above: Edgefin is 0x02
// in both, but toner save happens to match as well only by value, so each check passes the feature
// and the bit separately.
constexpr WORD kPanelSizeFree = 0x01, kPanelEdgefin = 0x02, kPanelTonerSave = 0x04;
constexpr WORD kDensities = 5, kDefaultDensity = 3;
constexpr DWORD kToningPanel = 0x8;
constexpr UINT kMsgDuplexPaper = 9504;
constexpr INT kTextChars = 64;

// Tests what the model offers, not what the user has chosen; the choice is in the devmode's
// panelFlags.
bool Has(const QVUIDATA* r, WORD feature) { return (r->pModel->wFlagsC & feature) != 0; }

// The offsets' limits: minimum, maximum and step in 0.1 mm.
struct Limits {
  SHORT min, max, step;
};
// The step is unsigned in the model but signed here. The functions using it treat a step of zero
// or less as no scale at all.
Limits TopLimits(const QVUIDATA* r) {
  return {r->pModel->sTopMin, r->pModel->sTopMax, static_cast<SHORT>(r->pModel->wTopStep)};
}
Limits LeftLimits(const QVUIDATA* r) {
  return {r->pModel->sLeftMin, r->pModel->sLeftMax, static_cast<SHORT>(r->pModel->wLeftStep)};
}

// A switch the model lacks is destroyed, not greyed, so it leaves no trace on the page. Otherwise
// the box shows the devmode's bit; OnPanelCheckClick relies on the two agreeing from here on.
void InitializeCheck(HWND h, PQVUIDATA r, int id, WORD feature, WORD bit) {
  if (!Has(r, feature)) {
    QVDlgDestroy(h, id);
    return;
  }
  CheckDlgButton(h, id, (r->pDevmode->panelFlags & bit) ? BST_CHECKED : BST_UNCHECKED);
}

// The model's paper types: pairs of type id and name string id.
const WORD* PaperTypes(const QVUIDATA* r, WORD* count) {
  const QVMODELINFO40* m = r->pModel;
  // Each record is two words, so entry k has its type id at w[2 * k] and its name's string id at
  // w[2 * k + 1]. A null list gives a count of 0, and callers test the count before touching the
  // pointer.
  const WORD* w = QV40ModelList(m, m->wMediaIndex, m->wMediaCount, 2);
  *count = w != nullptr ? m->wMediaCount : 0;
  return w;
}

// Fills the combo with the model's paper types and selects the one in the devmode. It also serves
// OnPaperTypeComboChange, which calls it again to show the old type after the user declines a
// change.
void MakePaperTypeCombo(HWND h, PQVUIDATA r) {
  if (!Has(r, kHasPaperType)) {
    QVDlgDestroy(h, kPaperLabel);
    QVDlgDestroy(h, kPaper);
    return;
  }
  QVDlgSend(h, kPaper, CB_RESETCONTENT);
  WORD n = 0;
  const WORD* types = PaperTypes(r, &n);
  // If the devmode's type isn't among the model's, the first entry is shown while mediaType keeps
  // its value.
  INT selected = 0;
  for (WORD k = 0; k < n; ++k) {
    WCHAR text[kTextChars] = {};
    QVLoadString(QVModule40(), types[2 * k + 1], text, kTextChars, QVUIEnglish(r));
    const LRESULT at = QVDlgSend(h, kPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) continue;
    // The type id is kept as item data, so the later change handler needn't go back to the model's
    // list.
    QVDlgSend(h, kPaper, CB_SETITEMDATA, static_cast<WPARAM>(at), types[2 * k]);
    if (types[2 * k] == r->pDevmode->mediaType) selected = static_cast<INT>(at);
  }
  QVDlgSend(h, kPaper, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

void MakePrintDensityCombo(HWND h, PQVUIDATA r) {
  if (!Has(r, kHasDensity)) {
    QVDlgDestroy(h, kDensityLabel);
    QVDlgDestroy(h, kDensity);
    return;
  }
  QVDlgSend(h, kDensity, CB_RESETCONTENT);
  // Entries are the digits 1 to 5 in order, which ties index and value together: density 3 is at
  // index 2. OnPrintDensityComboChange adds the 1 back.
  for (WORD d = 1; d <= kDensities; ++d) {
    const std::u16string text(1, static_cast<char16_t>(u'0' + d));
    QVDlgSend(h, kDensity, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  QVDlgSend(h, kDensity, CB_SETCURSEL, static_cast<WPARAM>(r->pDevmode->dlValue - 1));
}

void ShowOffset(HWND h, int textId, const Limits& l, SHORT value) {
  WCHAR text[kTextChars] = {};
  MakeOffsetString(l.min, l.max, l.step, value, text, kTextChars);
  SetDlgItemTextW(h, textId, text);
}

// The bar counts steps, not tenths of a millimetre. With limits of -100 to 100 and a step of 5 it
// runs from 0 to 40, has a tick every 4 positions, and an offset of 0 puts the slider at 20. A
// missing step or an empty span gives a range of 0 to 0.
void SetupOneTrackbar(HWND h, int bar, int textId, const Limits& l, SHORT offset) {
  const LONG n = l.step > 0 && l.max > l.min ? (l.max - l.min) / l.step : 0;
  QVDlgSend(h, bar, TBM_SETRANGE, TRUE, MAKELONG(0, static_cast<WORD>(n)));
  // About ten ticks whatever the range; below ten steps the division gives 0, so every position
  // gets its own tick.
  QVDlgSend(h, bar, TBM_SETTICFREQ, static_cast<WPARAM>(n / 10 > 0 ? n / 10 : 1));
  QVDlgSend(h, bar, TBM_SETPAGESIZE, 0, 1);
  QVDlgSend(h, bar, TBM_SETLINESIZE, 0, 1);
  // The range has to be set before the position, because a trackbar clips a position to the range
  // it has at that moment.
  QVDlgSend(h, bar, TBM_SETPOS, TRUE, GetTrackRealPosition(l.min, l.step, offset));
  ShowOffset(h, textId, l, offset);
}

void SetupPrintOffsetTrackbar(HWND h, PQVUIDATA r) {
  SetupOneTrackbar(h, kTopBar, kTopText, TopLimits(r), r->pDevmode->topOffset);
  SetupOneTrackbar(h, kLeftBar, kLeftText, LeftLimits(r), r->pDevmode->leftOffset);
}

void OnPanelCheckClick(HWND h, PQVUIDATA r, WORD bit) {
  // The bit is flipped without asking the control, so this holds only as long as box and bit
  // started out equal, which InitializeCheck and the Default button see to.
  r->pDevmode->panelFlags ^= bit;
  // Edgefin alone needs a redraw, since the preview's resolution line depends on that bit.
  if (bit == kPanelEdgefin) QVRedrawPreview(h);
}

// Tries the new type in the devmode and keeps it only if it goes with duplex, or if the user
// agrees to give duplex up. Each way out after the backup makes exactly one RestorePrivateData
// call, and a failed backup leaves the devmode unchanged.
void OnPaperTypeComboChange(HWND h, PQVUIDATA r) {
  if (!BackupPrivateData(r, nullptr, nullptr)) return;
  const LRESULT sel = QVDlgSend(h, kPaper, CB_GETCURSEL);
  if (sel >= 0)
    r->pDevmode->mediaType = static_cast<WORD>(QVDlgSend(h, kPaper, CB_GETITEMDATA, static_cast<WPARAM>(sel)));
  // Only duplex printing rules out a paper type.
  WORD finding = 0;
  // The check reads the record, which is why the new type was written before it. Findings other
  // than duplex don't stop the change.
  if (!IsPoorDevmode(r, &finding) || !(finding & QV_POOR_DUPLEX)) {
    RestorePrivateData(r, nullptr, nullptr, TRUE);
    return;
  }
  if (ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_WARNING, kMsgDuplexPaper, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    r->pDevmode->layoutFlags &= static_cast<WORD>(~QV40L_DUPLEX);
    // Duplex was cleared from outside the page that shows it, so the layout is marked for refresh.
    r->wDocRefreshBits |= QV_DOCREFRESH_LAYOUT;
    RestorePrivateData(r, nullptr, nullptr, TRUE);
  } else {
    RestorePrivateData(r, nullptr, nullptr, FALSE);
    // The combo still shows the declined type, and refilling it selects the devmode's mediaType
    // again.
    MakePaperTypeCombo(h, r);
  }
}

void OnPrintDensityComboChange(HWND h, PQVUIDATA r) {
  const LRESULT sel = QVDlgSend(h, kDensity, CB_GETCURSEL);
  if (sel >= 0) r->pDevmode->dlValue = static_cast<WORD>(sel + 1);
}

// Both bars are read whichever one moved, so the handler needn't find out which sent the message.
void OnPrintOffsetTrackbarScroll(HWND h, PQVUIDATA r) {
  const Limits top = TopLimits(r), left = LeftLimits(r);
  PQVDEVMODE40 dm = r->pDevmode;
  dm->topOffset = GetTrackRealOffset(top.min, top.step, static_cast<LONG>(QVDlgSend(h, kTopBar, TBM_GETPOS)));
  dm->leftOffset = GetTrackRealOffset(left.min, left.step, static_cast<LONG>(QVDlgSend(h, kLeftBar, TBM_GETPOS)));
  ShowOffset(h, kTopText, top, dm->topOffset);
  ShowOffset(h, kLeftText, left, dm->leftOffset);
}

void OnPanelDefaultBtnPushed(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  if (Has(r, kHasSizeFree)) dm->panelFlags |= kPanelSizeFree;
  if (Has(r, kHasEdgefin)) dm->panelFlags |= kPanelEdgefin;
  if (Has(r, kHasTonerSave)) dm->panelFlags |= kPanelTonerSave;
  // It is handed panelFlags after the bits above are set, so what it writes has the last word. The
  // boxes are drawn only afterwards and so show the final bits.
  ToningDefaultDevmode(r->pModel->wModelId, nullptr, nullptr, nullptr, &dm->panelFlags, kToningPanel);
  for (const auto& [id, bit] : {std::pair{kSizeFree, kPanelSizeFree}, std::pair{kEdgefin, kPanelEdgefin},
                                std::pair{kTonerSave, kPanelTonerSave}})
    CheckDlgButton(h, id, (dm->panelFlags & bit) ? BST_CHECKED : BST_UNCHECKED);
  WORD n = 0;
  const WORD* types = PaperTypes(r, &n);
  // The default is the model's first paper type, which is also the combo's first entry; without a
  // list the type becomes 0.
  dm->mediaType = n > 0 ? types[0] : 0;
  QVDlgSend(h, kPaper, CB_SETCURSEL, 0);
  dm->dlValue = kDefaultDensity;
  QVDlgSend(h, kDensity, CB_SETCURSEL, kDefaultDensity - 1);
  dm->topOffset = dm->leftOffset = 0;
  // The offsets are already zero here, so the sliders and their texts are set up afresh from the
  // devmode.
  SetupPrintOffsetTrackbar(h, r);
  QVRedrawPreview(h);
  SetFocus(GetDlgItem(h, kSizeFree));
}

}  // namespace

// Counts whole steps from the minimum and drops a remainder: with minimum -100 and step 5, offset
// -7 gives 93 / 5 = 18. GetTrackRealOffset turns 18 back into -10, so only offsets lying on a step
// survive the round trip.
LONG GetTrackRealPosition(SHORT minimum, SHORT step, SHORT offset) {
  return step > 0 ? (static_cast<LONG>(offset) - minimum) / step : 0;
}

// The inverse for offsets on a step: position 20 with step 5 and minimum -100 is 0.
SHORT GetTrackRealOffset(SHORT minimum, SHORT step, LONG position) {
  return static_cast<SHORT>(position * step + minimum);
}

// Writes tenths of a millimetre as text. When both limits and the step are whole millimetres the
// decimal is left out, so 30 reads "3 mm"; otherwise 37 reads "3.7 mm". The text is cut to fit and
// is always terminated if chars is above zero; with zero or less nothing is written.
void MakeOffsetString(SHORT minimum, SHORT maximum, SHORT step, SHORT value, LPWSTR out, INT chars) {
  std::string s;
  if (minimum % 10 == 0 && maximum % 10 == 0 && step % 10 == 0) {
    s = std::to_string(value / 10) + " mm";
  } else {
    const INT v = value < 0 ? -value : value;
    // The sign is written separately, because -5 / 10 is 0 and would lose it: -5 becomes "-0.5
    // mm".
    s = std::string(value < 0 ? "-" : "") + std::to_string(v / 10) + "." + std::to_string(v % 10) + " mm";
  }
  if (chars <= 0) return;
  INT k = 0;
  for (; k < chars - 1 && k < static_cast<INT>(s.size()); ++k) out[k] = static_cast<WCHAR>(s[k]);
  out[k] = 0;
}

// The page frame gets each message first, and the record is fetched after that, so without a
// record, devmode or model only the frame's answer counts. For notifications the frame's result is
// returned even when the Edgefin box was updated here.
INT_PTR CALLBACK fnPanelPage(HWND h, UINT m, WPARAM w, LPARAM l) {
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(h, m, w, l, QVPageDef(QV_PAGE_PANEL), &handled);
  PQVUIDATA r = QVPageRecord(h);
  if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr) return handled ? done : FALSE;
  switch (m) {
    case WM_INITDIALOG:
      InitializeCheck(h, r, kSizeFree, kHasSizeFree, kPanelSizeFree);
      InitializeCheck(h, r, kEdgefin, kHasEdgefin, kPanelEdgefin);
      InitializeCheck(h, r, kTonerSave, kHasTonerSave, kPanelTonerSave);
      MakePaperTypeCombo(h, r);
      MakePrintDensityCombo(h, r);
      SetupPrintOffsetTrackbar(h, r);
      return TRUE;
    case WM_NOTIFY:
      // The Basic page may have switched Edgefin with a class resolution.
      if (l != 0 && reinterpret_cast<const NMHDR*>(l)->code == static_cast<UINT>(PSN_SETACTIVE) && Has(r, kHasEdgefin))
        CheckDlgButton(h, kEdgefin, (r->pDevmode->panelFlags & kPanelEdgefin) ? BST_CHECKED : BST_UNCHECKED);
      return done;
    case WM_HSCROLL:
    case WM_VSCROLL:
      OnPrintOffsetTrackbarScroll(h, r);
      return TRUE;
    case WM_COMMAND: {
      const WORD id = LOWORD(w), code = HIWORD(w);
      // The click notification is tested along with the id, so other notifications from these
      // controls fall through to the frame's answer.
      if (id == kSizeFree && code == BN_CLICKED) OnPanelCheckClick(h, r, kPanelSizeFree);
      else if (id == kEdgefin && code == BN_CLICKED) OnPanelCheckClick(h, r, kPanelEdgefin);
      else if (id == kTonerSave && code == BN_CLICKED) OnPanelCheckClick(h, r, kPanelTonerSave);
      else if (id == kPaper && code == CBN_SELCHANGE) OnPaperTypeComboChange(h, r);
      else if (id == kDensity && code == CBN_SELCHANGE) OnPrintDensityComboChange(h, r);
      else if (id == QV_ID_DEFAULT && code == BN_CLICKED) OnPanelDefaultBtnPushed(h, r);
      else return handled ? done : FALSE;
      return TRUE;
    }
    default: return handled ? done : FALSE;
  }
}
