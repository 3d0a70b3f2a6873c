// The Basic Settings page, the first page of the document sheet: paper,
// orientation, copies, manual feed, print quality, paper source and output
// tray of the working devmode. A paper the printer cannot take is offered
// the automatic reduction (Check Paper Settings); a paper that needs other
// settings is asked about before it is taken.
#include <iterator>

#include "nt351/ui/common/dlghelp.h"
#include "nt40/ui/bidi40.h"
#include "nt40/ui/form40.h"
#include "nt40/ui/sheet40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

enum : INT {
  kPaperGroup = 10500,
  kForms = 10501,
  kPortrait = 10502,
  kLandscape = 10503,
  kCopiesGroup = 10504,
  kCopies = 10505,
  kCopiesSpin = 10506,
  kManualFeed = 10507,
  kContinuous = 10508,
  kResGroup = 10509,
  kRes = 10510,
  kSourceGroup = 10511,
  kSource = 10512,
  kTrayGroup = 10513,
  kTray = 10514,
  kSourcePaper = 10515,
  kLayoutZoomSpin = 10611,  // the Layout page's Zoom To up-down
};

// Model flag byte 77.
constexpr BYTE kModelManualFeed = 0x80, kModelNoSourcePaper = 0x20;
// manualFeed (word 1284).
constexpr WORD kFeedManual = 0x01, kFeedContinuous = 0x02;
// panelFlags (word 236): Edgefin, set with a class resolution.
constexpr WORD kPanelEdgefin = 0x02;
// A resolution entry: quality, dpi, flags, string id; flag bit 0 marks a
// class entry.
constexpr INT kResWords = 4;
constexpr WORD kResClass = 0x01;
constexpr SHORT kQuality600 = -4, kQuality300 = -3;
constexpr SHORT kSourcePaperTray = 3;
constexpr WORD kPaperNotDetected = 65535;
constexpr WORD kStrNoDetect = 167;
constexpr WORD kMsgCopies = 9001, kMsgTrayAnd300 = 9502, kMsg300 = 9503, kMsgNoDuplex = 9504, kMsgLayoutZoom = 9507;
constexpr UINT kStyleOk = MB_OK | MB_ICONEXCLAMATION, kStyleYesNo = MB_YESNO | MB_ICONEXCLAMATION;
constexpr WORD kOrderLeftRight = 4, kOrderTopBottom = 6;
constexpr WORD kOpenFromLeft = 0, kOpenFromTop = 2;
constexpr WORD kBindLeft = 0, kBindTop = 1;
constexpr INT kCopiesDigits = 3;
constexpr INT kNameChars = 40;
constexpr WCHAR kUserSizeMark[] = u"...";

// Set while the page itself writes the copies edit, whose change is then
// no typed number.
BOOL bFillingCopies = FALSE;

INT Message(HWND h, const QVUIDATA* r, UINT title, UINT text, UINT style) {
  return ThrowMessage(h, r->dwLocalised, title, text, style);
}

// Selects the item whose data is value, else the first (or none when
// firstOtherwise is FALSE).
void SelectByData(HWND h, INT id, BOOL list, LONG_PTR value, BOOL firstOtherwise) {
  const LRESULT n = QVDlgSend(h, id, list ? LB_GETCOUNT : CB_GETCOUNT);
  LRESULT chosen = firstOtherwise && n > 0 ? 0 : -1;
  for (LRESULT i = 0; i < n; ++i)
    if (QVDlgSend(h, id, list ? LB_GETITEMDATA : CB_GETITEMDATA, static_cast<WPARAM>(i)) == value) {
      chosen = i;
      break;
    }
  QVDlgSend(h, id, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(chosen));
}

LONG_PTR SelectedData(HWND h, INT id, BOOL list, LRESULT* at = nullptr) {
  const LRESULT k = QVDlgSend(h, id, list ? LB_GETCURSEL : CB_GETCURSEL);
  if (at != nullptr) *at = k;
  return k < 0 ? -1 : QVDlgSend(h, id, list ? LB_GETITEMDATA : CB_GETITEMDATA, static_cast<WPARAM>(k));
}

// A string of the record's language added to a combo with its data.
void AddNamed(HWND h, const QVUIDATA* r, INT combo, WORD stringId, LONG_PTR data) {
  WCHAR text[kNameChars] = {};
  QVLoadString(QVModule40(), stringId, text, kNameChars, QVUIEnglish(r));
  const LRESULT at = QVDlgSend(h, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (at >= 0) QVDlgSend(h, combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
}

// --- the paper ------------------------------------------------------------------------

void SetFormListSel(HWND h, PQVUIDATA r) {
  SelectByData(h, kForms, TRUE, static_cast<WORD>(r->pDevmode->dm.dmPaperSize), FALSE);
}

void MakeFormList(HWND h, PQVUIDATA r) {
  QVDlgSend(h, kForms, LB_RESETCONTENT);
  const WORD n = QV40FormCount(r->pForms);
  for (WORD k = 0; k < n; ++k) {
    const QVFORMENTRY40& f = r->pForms->Entry[k];
    WCHAR name[32 + sizeof kUserSizeMark / sizeof(WCHAR)] = {};
    INT c = 0;
    for (; c < 32 && f.szName[c] != 0; ++c) name[c] = f.szName[c];
    if (f.wFormId == QV40_FORM_USER)
      for (INT d = 0; kUserSizeMark[d] != 0; ++d) name[c++] = kUserSizeMark[d];
    const LRESULT at = QVDlgSend(h, kForms, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0) QVDlgSend(h, kForms, LB_SETITEMDATA, static_cast<WPARAM>(at), f.wFormId);
  }
  SetFormListSel(h, r);
}

// Zoom onto the output paper the Check Paper Settings dialog chose, fitted
// to it.
void ZoomOutputPaperChange(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  dm->featureFlags |= QV40F_ZOOM;
  dm->flagsB &= static_cast<WORD>(~QV40B_ZOOM_PERCENT);
  QVGetFormName(dm->zoomPaperId, r->pForms, dm->zoomPaperName);
  FitZoomRatios(r);
  if (GetDlgItem(h, kLayoutZoomSpin) != nullptr) {
    const DWORD ratio = GetSQRT(static_cast<DWORD>(dm->zoomX), static_cast<DWORD>(dm->zoomY));
    QVDlgSend(h, kLayoutZoomSpin, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(ratio), 0));
  }
}

// TRUE when the devmode's paper can be printed, directly or reduced onto
// an output paper the user accepts.
BOOL PaperCheck(HWND h, PQVUIDATA r) {
  if (OutputPaperCheck(h, r, static_cast<WORD>(r->pDevmode->dm.dmPaperSize))) return TRUE;
  if (r->pDevmode->layoutFlags & QV40L_NUP) {
    Message(h, r, QV_MSG_TITLE_WARNING, kMsgLayoutZoom, kStyleOk);
    return FALSE;
  }
  // A dialog that could not be shown gave no answer.
  if (QVZoomDialog(h, r) != 1 || r->pDevmode->paperCheckAnswer == 0) return FALSE;
  ZoomOutputPaperChange(h, r);
  return TRUE;
}

// The paper's size and name from the form table and, unless a ratio of
// the user's own is set, the zoom fitted to the output paper.
void TakePaper(HWND h, PQVUIDATA r, LRESULT item) {
  PQVDEVMODE40 dm = r->pDevmode;
  WORD width = 0, length = 0;
  if (QVGetFormMMSize(dm->dm.dmPaperSize, r->pForms, &width, &length)) {
    dm->dm.dmPaperWidth = static_cast<SHORT>(width);
    dm->dm.dmPaperLength = static_cast<SHORT>(length);
  }
  WCHAR text[64] = {};
  if (item >= 0 && QVDlgSend(h, kForms, LB_GETTEXTLEN, static_cast<WPARAM>(item)) < 64)
    QVDlgSend(h, kForms, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
  else
    QVGetFormName(dm->dm.dmPaperSize, r->pForms, text);
  INT n = 0;
  while (text[n] != 0) ++n;
  constexpr INT kMark = sizeof kUserSizeMark / sizeof(WCHAR) - 1;
  if (dm->dm.dmPaperSize == QV40_FORM_USER && n >= kMark) text[n - kMark] = 0;
  INT c = 0;
  for (; c < 31 && text[c] != 0; ++c) dm->dm.dmFormName[c] = text[c];
  for (; c < 32; ++c) dm->dm.dmFormName[c] = 0;
  if (!(dm->flagsB & QV40B_ZOOM_PERCENT)) FitZoomRatios(r);
}

// --- orientation and copies ---------------------------------------------------------------

void InitializeOrientationRadio(HWND h, PQVUIDATA r) {
  CheckRadioButton(h, kPortrait, kLandscape,
                   r->pDevmode->dm.dmOrientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
}

void ShowCopies(HWND h, SHORT copies) {
  const BOOL was = bFillingCopies;
  bFillingCopies = TRUE;
  QVDlgSend(h, kCopiesSpin, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(copies), 0));
  bFillingCopies = was;
}

void InitializeCopiesUD(HWND h, PQVUIDATA r) {
  const BOOL was = bFillingCopies;
  bFillingCopies = TRUE;
  QVDlgSend(h, kCopies, EM_LIMITTEXT, kCopiesDigits);
  QVDlgSend(h, kCopiesSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(h, kCopies)));
  QVDlgSend(h, kCopiesSpin, UDM_SETRANGE, 0, MAKELONG(r->pModel->wMaxCopies, 1));
  bFillingCopies = was;
  ShowCopies(h, r->pDevmode->dm.dmCopies);
}

void OnOritationRadioCheckClick(HWND h, PQVUIDATA r, INT id) {
  PQVDEVMODE40 dm = r->pDevmode;
  const SHORT want = id == kLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (dm->dm.dmOrientation == want) return;
  dm->dm.dmOrientation = want;
  if (want == DMORIENT_PORTRAIT) {
    if (dm->layoutOrder == kOrderTopBottom) dm->layoutOrder = kOrderLeftRight;
    if (dm->layoutOption >= kOpenFromTop) dm->layoutOption = kOpenFromLeft;
    dm->bindingEdge = kBindLeft;
  } else {
    if (dm->layoutOrder >= kOrderLeftRight) dm->layoutOrder = kOrderTopBottom;
    if (dm->layoutOption < kOpenFromTop) dm->layoutOption = kOpenFromTop;
    dm->bindingEdge = kBindTop;
  }
  // The duplex flip follows the binding and the orientation.
  ChangeDmDuplex(r);
  InitializeOrientationRadio(h, r);
  r->wDocRefreshBits |= QV_DOCREFRESH_LAYOUT;
  QVRedrawPreview(h);
}

// A number the user typed: 1 to the model's maximum is taken; anything
// else is refused and the edit goes back to what it showed.
void OnCopiesEditWillChange(HWND h, PQVUIDATA r) {
  if (bFillingCopies) return;
  BOOL number = FALSE;
  const INT v = static_cast<INT>(GetDlgItemInt(h, kCopies, &number, TRUE));
  if (number && v >= 1 && v <= r->pModel->wMaxCopies) {
    r->pDevmode->dm.dmCopies = static_cast<SHORT>(v);
    QVRedrawPreview(h);
    return;
  }
  Message(h, r, QV_MSG_TITLE_WARNING, kMsgCopies, kStyleOk);
  // The text undone is the one dmCopies already holds; were it refused
  // too, undoing again would swap the two for ever.
  bFillingCopies = TRUE;
  QVDlgSend(h, kCopies, EM_UNDO);
  bFillingCopies = FALSE;
}

// --- manual feed ----------------------------------------------------------------------------

void InitializeManualFeed(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  if (!(r->pModel->bFlagsB & kModelManualFeed)) {
    for (INT id : {INT{kManualFeed}, INT{kContinuous}})
      if (HWND c = GetDlgItem(h, id)) {
        ShowWindow(c, SW_HIDE);
        EnableWindow(c, FALSE);
      }
    return;
  }
  const BOOL manual = (dm->manualFeed & kFeedManual) ? TRUE : FALSE;
  QVDlgCheck(h, kManualFeed, manual);
  if (!manual) {
    dm->manualFeed &= static_cast<WORD>(~kFeedContinuous);
    QVDlgCheck(h, kContinuous, FALSE);
    QVDlgEnable(h, kContinuous, FALSE);
  } else {
    QVDlgCheck(h, kContinuous, (dm->manualFeed & kFeedContinuous) ? TRUE : FALSE);
  }
}

void OnManualFeedCheckClick(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  if (IsDlgButtonChecked(h, kManualFeed) == BST_CHECKED) {
    dm->manualFeed |= kFeedManual;
    QVDlgEnable(h, kContinuous, TRUE);
  } else {
    dm->manualFeed &= static_cast<WORD>(~(kFeedManual | kFeedContinuous));
    QVDlgCheck(h, kContinuous, FALSE);
    QVDlgEnable(h, kContinuous, FALSE);
  }
}

void OnContinuousCheckClick(HWND h, PQVUIDATA r) {
  if (IsDlgButtonChecked(h, kContinuous) == BST_CHECKED)
    r->pDevmode->manualFeed |= kFeedContinuous;
  else
    r->pDevmode->manualFeed &= static_cast<WORD>(~kFeedContinuous);
}

// --- print quality ----------------------------------------------------------------------------

const WORD* Resolutions(const QVMODELINFO40* m) {
  return QV40ModelList(m, m->wResIndex, m->wResCount, kResWords);
}

BOOL ClassResolution(const QVDEVMODE40* dm) {
  return (dm->featureFlags & QV40F_FINESHADE) && (dm->panelFlags & kPanelEdgefin) ? TRUE : FALSE;
}

void SetResComboSel(HWND h, PQVUIDATA r) {
  const QVDEVMODE40* dm = r->pDevmode;
  const BOOL classes = (r->pModel->bFlagsB & QV40B_CLASS_RES) ? TRUE : FALSE;
  const LRESULT n = QVDlgSend(h, kRes, CB_GETCOUNT);
  LRESULT chosen = n > 0 ? 0 : -1;
  for (LRESULT i = 0; i < n; ++i) {
    const LONG_PTR data = QVDlgSend(h, kRes, CB_GETITEMDATA, static_cast<WPARAM>(i));
    if (static_cast<SHORT>(LOWORD(data)) != dm->dm.dmPrintQuality) continue;
    if (classes && ((HIWORD(data) & kResClass) ? TRUE : FALSE) != ClassResolution(dm)) continue;
    chosen = i;
    break;
  }
  QVDlgSend(h, kRes, CB_SETCURSEL, static_cast<WPARAM>(chosen));
}

void MakeResCombo(HWND h, PQVUIDATA r) {
  const QVMODELINFO40* m = r->pModel;
  if (m->wResCount == 1) {
    QVDlgDestroy(h, kResGroup);
    QVDlgDestroy(h, kRes);
    return;
  }
  if (GetDlgItem(h, kRes) == nullptr) return;
  QVDlgSend(h, kRes, CB_RESETCONTENT);
  const WORD* w = Resolutions(m);
  const bool raster = QVUIRaster(r);
  for (INT k = 0; w != nullptr && k < m->wResCount; ++k) {
    const WORD* e = w + k * kResWords;
    if (raster && (e[2] & kResClass)) continue;
    AddNamed(h, r, kRes, e[3], static_cast<LONG_PTR>(static_cast<DWORD>(e[2]) << 16 | e[0]));
  }
  SetResComboSel(h, r);
}

// Only the long paper's finding can come from a change of print quality
// or source: a duplex or layout finding already there is no reason to
// refuse it.
BOOL NeedsTrayAnd300(const QVUIDATA* r) {
  WORD finding = 0;
  return IsPoorDevmode(r, &finding) && (finding & QV_POOR_LONG_PAPER) ? TRUE : FALSE;
}

void OnResComboChange(HWND h, PQVUIDATA r) {
  const LONG_PTR data = SelectedData(h, kRes, FALSE);
  if (data < 0) return;
  PQVDEVMODE40 dm = r->pDevmode;
  dm->dm.dmPrintQuality = static_cast<SHORT>(LOWORD(data));
  if (r->pModel->bFlagsB & QV40B_CLASS_RES) {
    if (HIWORD(data) & kResClass) {
      dm->featureFlags |= QV40F_FINESHADE;
      dm->panelFlags |= kPanelEdgefin;
    } else {
      dm->featureFlags &= static_cast<WORD>(~QV40F_FINESHADE);
    }
  }
  if (NeedsTrayAnd300(r)) {
    Message(h, r, QV_MSG_TITLE_ERROR, kMsg300, kStyleOk);
    dm->dm.dmPrintQuality = kQuality300;
    MakeResCombo(h, r);
  }
  r->wDocRefreshBits |= QV_DOCREFRESH_OPTION;
  QVRedrawPreview(h);
}

// --- paper source and output tray -------------------------------------------------------------

void SetTrayComboSel(HWND h, PQVUIDATA r) {
  SelectByData(h, kSource, FALSE, static_cast<WORD>(r->pDevmode->dm.dmDefaultSource), TRUE);
}

void MakeTrayCombo(HWND h, PQVUIDATA r) {
  const QVMODELINFO40* m = r->pModel;
  const QVDEVPROPERTY* p = r->pProperty;
  QVDlgSend(h, kSource, CB_RESETCONTENT);
  const WORD optional = p->optSourceCount < std::size(p->optSources) ? p->optSourceCount
                                                                      : static_cast<WORD>(std::size(p->optSources));
  // Automatic selection only when there is something to choose from.
  const BOOL withAuto = m->wStdSrcCount + optional >= 3;
  for (INT k = 0; k < m->wStdSrcCount; ++k) {
    const QVSOURCE40* s = QV40ModelSource(m, FALSE, k);
    if (s == nullptr) break;
    if (s->wSource == QV40_SOURCE_AUTO && !withAuto) continue;
    AddNamed(h, r, kSource, s->wStringId, s->wSource);
  }
  for (WORD k = 0; k < optional; ++k) AddNamed(h, r, kSource, TrayIdToNamestringId(m, p->optSources[k]), p->optSources[k]);
  SetTrayComboSel(h, r);
}

void MakeOutputTrayCombo(HWND h, PQVUIDATA r) {
  const QVMODELINFO40* m = r->pModel;
  const QVDEVPROPERTY* p = r->pProperty;
  if (m->wOptTrayCount == 0) {
    QVDlgDestroy(h, kTrayGroup);
    QVDlgDestroy(h, kTray);
    return;
  }
  QVDlgSend(h, kTray, CB_RESETCONTENT);
  const WORD* w = QV40ModelList(m, m->wStdTrayIndex, m->wStdTrayCount, 2);
  for (INT k = 0; w != nullptr && k < m->wStdTrayCount; ++k) AddNamed(h, r, kTray, w[2 * k + 1], w[2 * k]);
  const WORD installed =
      p->optTrayCount < std::size(p->optTrays) ? p->optTrayCount : static_cast<WORD>(std::size(p->optTrays));
  for (WORD k = 0; k < installed; ++k) AddNamed(h, r, kTray, QVGetOutputTrayStringID(m, p->optTrays[k]), p->optTrays[k]);
  SelectByData(h, kTray, FALSE, r->pDevmode->outputFace, TRUE);
}

// The paper the printer reports in the selected source.
void ShowSourcePaperName(HWND h, PQVUIDATA r) {
  if (r->pModel->bFlagsB & kModelNoSourcePaper) return;
  HWND shown = GetDlgItem(h, kSourcePaper);
  if (shown == nullptr) return;
  const WORD source = static_cast<WORD>(r->pDevmode->dm.dmDefaultSource);
  WORD paper = kPaperNotDetected;
  if (source == QV40_SOURCE_AUTO || QVBIDIGetSrcPaperID(r, source, &paper) == 0) {
    ShowWindow(shown, SW_HIDE);
    return;
  }
  WCHAR name[kNameChars] = {};
  if (paper == 0)
    QVLoadString(QVModule40(), QV40_STR_NO_ASSIGNMENT, name, kNameChars, QVUIEnglish(r));
  else if (paper < kPaperNotDetected)
    QVGetQSM2Name(paper, r->pForms, name);
  else
    QVLoadString(QVModule40(), kStrNoDetect, name, kNameChars, QVUIEnglish(r));
  SetWindowTextW(shown, name);
  ShowWindow(shown, SW_SHOW);
}

void OnTrayComboChange(HWND h, PQVUIDATA r) {
  const LONG_PTR data = SelectedData(h, kSource, FALSE);
  if (data < 0) return;
  PQVDEVMODE40 dm = r->pDevmode;
  const SHORT previous = dm->dm.dmDefaultSource;
  dm->dm.dmDefaultSource = static_cast<SHORT>(data);
  if (NeedsTrayAnd300(r)) {
    Message(h, r, QV_MSG_TITLE_ERROR, kMsg300, kStyleOk);
    dm->dm.dmDefaultSource = previous;
    SetTrayComboSel(h, r);
  }
  ShowSourcePaperName(h, r);
}

void OnOutputTrayComboChange(HWND h, PQVUIDATA r) {
  const LONG_PTR data = SelectedData(h, kTray, FALSE);
  if (data >= 0) r->pDevmode->outputFace = static_cast<WORD>(data);
}

// --- a new paper ------------------------------------------------------------------------------

// The questions a paper that needs other settings asks; FALSE when one of
// them is not answered Yes. One finding at a time: once the first is
// mended, the other may still be there.
BOOL AcceptPoorPaper(HWND h, PQVUIDATA r) {
  WORD asked = 0;
  for (;;) {
    WORD finding = 0;
    if (!IsPoorDevmode(r, &finding)) return TRUE;
    finding &= static_cast<WORD>(QV_POOR_LONG_PAPER | QV_POOR_DUPLEX);
    if (finding == 0 || (finding & asked)) return TRUE;
    asked |= finding;
    PQVDEVMODE40 dm = r->pDevmode;
    if (finding & QV_POOR_LONG_PAPER) {
      if (Message(h, r, QV_MSG_TITLE_ERROR, kMsgTrayAnd300, kStyleYesNo) != IDYES) return FALSE;
      dm->dm.dmPrintQuality = kQuality300;
      dm->dm.dmDefaultSource = kSourcePaperTray;
      SetResComboSel(h, r);
      SetTrayComboSel(h, r);
      ShowSourcePaperName(h, r);
    } else {
      if (Message(h, r, QV_MSG_TITLE_ERROR, kMsgNoDuplex, kStyleYesNo) != IDYES) return FALSE;
      dm->layoutFlags &= static_cast<WORD>(~QV40L_DUPLEX);
      ChangeDmDuplex(r);
    }
  }
}

void OnFormListChange(HWND h, PQVUIDATA r) {
  LRESULT at = -1;
  const LONG_PTR id = SelectedData(h, kForms, TRUE, &at);
  if (id < 0) return;
  PQVDEVMODE40 dm = nullptr;
  PQVFORMBASE40 forms = nullptr;
  if (!BackupPrivateData(r, &dm, &forms)) {
    SetFormListSel(h, r);
    return;
  }
  // The user size after its dialog (Cancel keeps the previous one) is the
  // size of the form table's user-defined entry.
  if (id == QV40_FORM_USER && at == QVDlgSend(h, kForms, LB_GETCOUNT) - 1 && QVFreeSizeDialog40(h, r) == 1)
    QVSetUserForm(r->pForms, r->pDevmode);
  const SHORT oldPaper = dm->dm.dmPaperSize;
  const WORD oldOutput = dm->zoomPaperId;
  dm->dm.dmPaperSize = static_cast<SHORT>(id);
  if (!PaperCheck(h, r)) {
    // The paper is refused: the change closes with the old paper back.
    r->pDevmode->dm.dmPaperSize = oldPaper;
    r->pDevmode->zoomPaperId = oldOutput;
    RestorePrivateData(r, &dm, &forms, TRUE);
    MakeFormList(h, r);
    return;
  }
  TakePaper(h, r, at);
  if (!AcceptPoorPaper(h, r)) {
    RestorePrivateData(r, &dm, &forms, FALSE);
    SetFormListSel(h, r);
    SetResComboSel(h, r);
    SetTrayComboSel(h, r);
    ShowSourcePaperName(h, r);
    QVRedrawPreview(h);
    return;
  }
  RestorePrivateData(r, &dm, &forms, TRUE);
  r->wDocRefreshBits |= QV_DOCREFRESH_LAYOUT;
  QVRedrawPreview(h);
}

// --- Default, security, the sheet's notifications -----------------------------------------------

void OnBaseDefaultBtnPushed(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  const QVMODELINFO40* m = r->pModel;
  dm->dm.dmOrientation = DMORIENT_PORTRAIT;
  if (dm->layoutOrder == kOrderTopBottom) dm->layoutOrder = kOrderLeftRight;
  if (dm->layoutOption >= kOpenFromTop) dm->layoutOption = kOpenFromLeft;
  ChangeDmDuplex(r);
  InitializeOrientationRadio(h, r);
  dm->dm.dmCopies = 1;
  ShowCopies(h, 1);
  if (m->wResCount > 1) {
    dm->dm.dmPrintQuality = m->wResX == m->wDefResolution ? kQuality600 : kQuality300;
    SetResComboSel(h, r);
  }
  dm->dm.dmDefaultSource = static_cast<SHORT>(GetDefaultPaperSource(r->pProperty, m));
  SetTrayComboSel(h, r);
  ShowSourcePaperName(h, r);
  dm->dm.dmPaperSize = static_cast<SHORT>(m->wDefPaper);
  SetFormListSel(h, r);
  TakePaper(h, r, QVDlgSend(h, kForms, LB_GETCURSEL));
  r->wDocRefreshBits |= QV_DOCREFRESH_LAYOUT;
  QVRedrawPreview(h);
}

// The advanced document request leaves paper, orientation and copies as
// the application set them.
void BasePageSecurity(HWND h, PQVUIDATA r) {
  if (r->wMode != QV_UI_ADVANCED) return;
  for (INT id = kPaperGroup; id <= kCopiesSpin; ++id) QVDlgEnable(h, id, FALSE);
  QVDlgEnable(h, QV_ID_DEFAULT, FALSE);
}

void OnBaseInit(HWND h, PQVUIDATA r) {
  MakeFormList(h, r);
  InitializeOrientationRadio(h, r);
  InitializeCopiesUD(h, r);
  InitializeManualFeed(h, r);
  MakeResCombo(h, r);
  MakeTrayCombo(h, r);
  MakeOutputTrayCombo(h, r);
  ShowSourcePaperName(h, r);
  BasePageSecurity(h, r);
}

// PSNRET_INVALID_NOCHANGEPAGE when the forms service does not confirm the
// overlay form; else the overlay data comes from the service and the
// frame applies the page.
LONG_PTR OnBaseApply(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  if (dm->ovlOn != 1) return PSNRET_NOERROR;
  if (!r->dwOverlayConfirmed) {
    if (QVFormConfirm(QVModule40(), h, r->hPrinter, dm, r->pModel) != 1) return PSNRET_INVALID_NOCHANGEPAGE;
    r->dwOverlayConfirmed = 1;
  }
  QVFormSetDatas(QVModule40(), r->hPrinter, dm, r->pModel);
  return PSNRET_NOERROR;
}

BOOL BaseCommand(HWND h, PQVUIDATA r, INT id, WORD code) {
  switch (id) {
    case kForms:
      if (code == LBN_SELCHANGE) OnFormListChange(h, r);
      return TRUE;
    case kCopies:
      if (code == EN_CHANGE) OnCopiesEditWillChange(h, r);
      return TRUE;
    case kRes:
      if (code == CBN_SELCHANGE) OnResComboChange(h, r);
      return TRUE;
    case kSource:
      if (code == CBN_SELCHANGE) OnTrayComboChange(h, r);
      return TRUE;
    case kTray:
      if (code == CBN_SELCHANGE) OnOutputTrayComboChange(h, r);
      return TRUE;
    default: break;
  }
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case kPortrait:
    case kLandscape: OnOritationRadioCheckClick(h, r, id); return TRUE;
    case kManualFeed: OnManualFeedCheckClick(h, r); return TRUE;
    case kContinuous: OnContinuousCheckClick(h, r); return TRUE;
    case QV_ID_DEFAULT: OnBaseDefaultBtnPushed(h, r); return TRUE;
    default: return FALSE;
  }
}

BOOL Ready(const QVUIDATA* r) {
  return r != nullptr && r->pDevmode != nullptr && r->pModel != nullptr && r->pProperty != nullptr &&
         r->pForms != nullptr;
}

}  // namespace

INT_PTR CALLBACK fnBasePage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  const NMHDR* hdr = msg == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lParam) : nullptr;
  PQVUIDATA r = QVPageRecord(h);
  if (hdr != nullptr && hdr->code == static_cast<UINT>(PSN_APPLY) && Ready(r)) {
    const LONG_PTR answer = OnBaseApply(h, r);
    if (answer != PSNRET_NOERROR) {
      SetWindowLongPtrW(h, DWLP_MSGRESULT, answer);
      return TRUE;
    }
  }
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(h, msg, wParam, lParam, QVPageDef(QV_PAGE_BASIC), &handled);
  r = QVPageRecord(h);
  if (!Ready(r)) return handled ? done : FALSE;
  if (msg == WM_INITDIALOG) {
    OnBaseInit(h, r);
    return TRUE;
  }
  if (hdr != nullptr && hdr->code == static_cast<UINT>(PSN_SETACTIVE)) MakeResCombo(h, r);
  if (msg == WM_COMMAND && !handled) return BaseCommand(h, r, LOWORD(wParam), HIWORD(wParam));
  return handled ? done : FALSE;
}
