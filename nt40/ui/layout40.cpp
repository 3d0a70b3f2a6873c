// The Layout page: zoom (none, fit to an output paper or a custom ratio,
// placed upper left or centred), print layout (several pages on a sheet or
// a booklet) with its Page Layout Setting dialog, rotation by 180 degrees,
// duplex with its binding edge and its Duplex Setting dialog, the
// watermark switches, and the hidden scale combo. Everything goes into the
// working devmode.
#include <cstdio>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/stamp40.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

namespace {

// Edits zoom, page layout, duplex, rotation and the hidden scale in the working devmode, and runs
// the two setting dialogs. The devmode is the shared state: a handler changes its flags and then
// sets the enabling, the shown percentage and the preview from it. Zoom and page layout exclude
// each other, and a booklet fixes the binding edge, so a change in one group also sets controls of
// the others. Code that alters duplex or the binding must bring the public dmDuplex in line too,
// as ChangeDmDuplex does. The dialogs keep their choices in file-level variables, read at opening
// and written back by OK.
enum : INT {
  kScaleCombo = 10600,
  kZoomGroup = 10601,
  // The three zoom radios must stay consecutive: CheckRadioButton and EnableRange treat kNormal to
  // kCustom as one run.
  kNormal = 10602,
  kFitToPage = 10603,
  kCustom = 10604,
  kOutPaperLabel = 10605,
  kOutPaper = 10606,
  kUpperLeft = 10607,
  kCentre = 10608,
  kZoomToLabel = 10609,
  kZoomTo = 10610,
  kZoomSpin = 10611,
  kLayoutCheck = 10612,
  kLayoutSetting = 10613,
  kRotate = 10617,
  kDuplex = 10618,
  kDuplexSetting = 10619,
  kBindingLabel = 10620,
  // The order of the binding radios is the devmode's bindingEdge: 0 left, 1 top, 2 right. The code
  // converts by adding or subtracting kBindLeft.
  kBindLeft = 10621,
  kBindTop = 10622,
  kBindRight = 10623,
};

// Page Layout Setting.
enum : INT {
  kTwoPages = 11701,
  kFourPages = 11702,
  kLabelZ = 11704,
  kLabelLeftRight = 11705,
  kOrder1 = 11706,
  kLabelRevZ = 11707,
  kLabelRightLeft = 11708,
  kOrder2 = 11709,
  kLabelRevN = 11710,
  kLabelTopBottom = 11711,
  kOrder3 = 11712,
  kLabelN = 11713,
  kOrder4 = 11714,
  kBooklet = 11715,
  kOpenGroup = 11716,
  // The order gives the open direction stored in layoutOption: 0 left, 1 right, 2 top, 3 bottom.
  kOpenLeft = 11717,
  kOpenRight = 11718,
  kOpenTop = 11719,
  kOpenBottom = 11720,
};

// Duplex Setting.
enum : INT {
  kFrontIcon = 12001,
  kFrontEdit = 12003,
  kFrontSpin = 12004,
  kBackIcon = 12006,
  kBackEdit = 12008,
  kBackSpin = 12009,
  kStartFront = 12012,
  kStartBack = 12013,
};

constexpr BYTE kModelRotation = 0x01;    // model byte 77
constexpr INT kSlotDuplex = 0, kSlotRotate = 1, kSlotLayout = 2;
constexpr WORD kBmpDuplex = 30007, kBmpRotate = 30008, kBmpLayout = 30034, kFirstOrderBmp = 30035;
constexpr WORD kFirstIcon = 31001;
constexpr LONG kZoomMin = 50, kZoomMax = 200;
constexpr INT kScaleMin = 50, kScaleMax = 200;
// Values of layoutKind; a booklet is its own kind, although it also puts two pages on a side.
constexpr WORD kPagesTwo = 1, kPagesBooklet = 2, kPagesFour = 3;
// Orders 0 to 3 belong to four pages and 4 to 6 to two pages, so the two sets never overlap.
constexpr WORD kOrderZ = 0, kOrderLeftRight = 4, kOrderTopBottom = 6;
constexpr WORD kOpenFromLeft = 0, kOpenFromTop = 2;
constexpr WORD kMsgBookletDuplex = 9006, kMsgTrueTypeCache = 9021, kMsgDuplexPaper = 9505, kMsgZoomOff = 9506;
constexpr DWORD kHelpPageMerge = 145000, kHelpDuplex = 115000;
constexpr SHORT kHighQuality = -4;  // dmPrintQuality of the model's full resolution

// Set while the page itself writes the Zoom To edit, whose change is then
// no typed ratio.
BOOL bFillingZoom = FALSE;
// The dialogs' values, read from the devmode at every opening.
WORD wPagesToBeMerged = kPagesTwo, wPageSequence = kOrderLeftRight, wBookOpenDir = kOpenFromLeft;
// Binding widths as the edits show them; the devmode holds ten times these numbers.
INT iBindWidth = 0, iBindWidthRev = 0;
BOOL bStartRevSide = FALSE;

void EnableRange(HWND h, INT first, INT last, BOOL on) {
  for (INT id = first; id <= last; ++id) QVDlgEnable(h, id, on);
}
void RedrawPreview(HWND h) { QVDlgSend(h, QV_ID_PREVIEW, LB_SETCURSEL, 0); }

// Whatever is not landscape counts as portrait, an unset orientation included.
BOOL Portrait(const QVDEVMODE40* dm) { return dm->dm.dmOrientation != DMORIENT_LANDSCAPE; }
BOOL ZoomOn(const QVDEVMODE40* dm) { return (dm->featureFlags & QV40F_ZOOM) ? TRUE : FALSE; }
BOOL CustomOn(const QVDEVMODE40* dm) { return (dm->flagsB & QV40B_ZOOM_PERCENT) ? TRUE : FALSE; }
BOOL LayoutOn(const QVDEVMODE40* dm) { return (dm->layoutFlags & QV40L_NUP) ? TRUE : FALSE; }
BOOL DuplexOn(const QVDEVMODE40* dm) { return (dm->layoutFlags & QV40L_DUPLEX) ? TRUE : FALSE; }
// Both tests are needed, because switching the layout off clears the flag but leaves layoutKind as
// it was.
BOOL Booklet(const QVDEVMODE40* dm) { return LayoutOn(dm) && dm->layoutKind == kPagesBooklet; }
// Tells whether the model can have duplex at all, built in or as a fitted unit; UnitInstalled
// tells whether this printer has it now.
BOOL HasDuplex(const QVMODELINFO40* m) {
  return (m->bFlagsA & QV40A_DUPLEX_STD) || (m->wDuplexFit & QV40_DUPLEX_FITS) ? TRUE : FALSE;
}
BOOL UnitInstalled(const QVUIDATA* r) { return (r->pProperty->unitFlags & QV40_UNIT_DUPLEX) ? TRUE : FALSE; }

// The record keeps a picture once loaded; the button shows it.
void ButtonPicture(HWND h, PQVUIDATA r, INT id, INT slot, WORD bitmap) {
  if (r->hBitmaps[slot] == nullptr) r->hBitmaps[slot] = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(bitmap));
  if (r->hBitmaps[slot] != nullptr)
    QVDlgSend(h, id, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(r->hBitmaps[slot]));
}

LONG ClampZoom(LONG v) { return v < kZoomMin ? kZoomMin : v > kZoomMax ? kZoomMax : v; }

// The clamp affects the display alone: a ratio of 30 in the devmode is shown as 50 and stays 30.
// The flag's earlier value is put back rather than FALSE, so a call from inside
// InitializeZoomCheck does not end the guard set there.
void ShowZoomPercent(HWND h, LONG percent) {
  const BOOL was = bFillingZoom;
  bFillingZoom = TRUE;
  QVDlgSend(h, kZoomSpin, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(ClampZoom(percent)), 0));
  bFillingZoom = was;
}

// Full resolution at the high quality setting, half of it at any other: a model with 600 gives 600
// or 300.
WORD HorizontalDpi(const QVUIDATA* r) {
  const WORD res = r->pModel->wResX;
  return r->pDevmode->dm.dmPrintQuality == kHighQuality ? res : static_cast<WORD>(res / 2);
}

// The binding a booklet's open direction gives: from the left it binds on
// the right, from the right on the left, from the top or bottom on top.
WORD BookletBinding(WORD openDir) { return openDir == 0 ? 2 : openDir == 1 ? 0 : 1; }

}  // namespace

// TRUE for a form that can be an output paper. A form marked QV40SIZE_OUTSIDE cannot be one and
// needs zoom onto another paper; a form id not in the list answers FALSE as well.
BOOL OutputPaperCheck(HWND, PQVUIDATA r, WORD formId) {
  const WORD n = QV40FormCount(r->pForms);
  for (WORD k = 0; k < n; ++k)
    if (r->pForms->Entry[k].wFormId == formId) return (r->pForms->Entry[k].wSizeFlags & QV40SIZE_OUTSIDE) ? FALSE : TRUE;
  return FALSE;
}

// The smaller ratio goes into both directions, so the page keeps its proportions and fits both
// ways: 70 and 64 give 64.
void FitZoomRatios(PQVUIDATA r) {
  QVDEVMODE40* dm = r->pDevmode;
  LONG ratios[2] = {100, 100};
  QVGetZoomRatio(r->pForms, dm->zoomPaperId, dm->dm.dmPaperSize, ratios);
  dm->zoomX = dm->zoomY = ratios[0] < ratios[1] ? ratios[0] : ratios[1];
}

// Derives the public duplex field from the private flag, the binding edge and the orientation.
// Left and right binding count alike here; only top is told apart. Call it after the flag or the
// edge has its final value.
void ChangeDmDuplex(PQVUIDATA r) {
  QVDEVMODE40* dm = r->pDevmode;
  if (!DuplexOn(dm)) {
    dm->dm.dmDuplex = DMDUP_SIMPLEX;
    return;
  }
  dm->dm.dmDuplex = QVDuplexOfBinding(dm->bindingEdge == 1, Portrait(dm));
}

namespace {

void MakeReduceFormList(HWND h, PQVUIDATA r) {
  QVDlgSend(h, kOutPaper, CB_RESETCONTENT);
  const WORD n = QV40FormCount(r->pForms);
  // Without a match the first paper is shown selected, while zoomPaperId in the devmode is left
  // alone.
  LRESULT chosen = 0;
  for (WORD k = 0; k < n; ++k) {
    const QVFORMENTRY40& f = r->pForms->Entry[k];
    if (f.wSizeFlags & QV40SIZE_OUTSIDE) continue;
    // One character more than the 32 copied, and zeroed, so a name that fills its field still
    // ends.
    WCHAR name[33] = {};
    for (INT c = 0; c < 32 && f.szName[c] != 0; ++c) name[c] = f.szName[c];
    const LRESULT at = QVDlgSend(h, kOutPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) continue;
    // The form id goes along as item data, since skipped forms make the list position differ from
    // the index in pForms.
    QVDlgSend(h, kOutPaper, CB_SETITEMDATA, static_cast<WPARAM>(at), f.wFormId);
    if (f.wFormId == r->pDevmode->zoomPaperId) chosen = at;
  }
  QVDlgSend(h, kOutPaper, CB_SETCURSEL, static_cast<WPARAM>(chosen));
}

void InitializeZoomCheck(HWND h, PQVUIDATA r) {
  const QVDEVMODE40* dm = r->pDevmode;
  // Setting up the spin writes the edit, and the edit's change notice would otherwise store the
  // clamped figure as a typed ratio.
  bFillingZoom = TRUE;
  QVDlgSend(h, kZoomTo, EM_LIMITTEXT, 3);
  // The buddy has to be set before the position, which is what puts the number into the edit.
  QVDlgSend(h, kZoomSpin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(h, kZoomTo)));
  QVDlgSend(h, kZoomSpin, UDM_SETRANGE, 0, MAKELONG(kZoomMax, kZoomMin));
  // The edit has room for one figure, so GetSQRT makes it from both ratios.
  ShowZoomPercent(h, static_cast<LONG>(GetSQRT(static_cast<DWORD>(dm->zoomX), static_cast<DWORD>(dm->zoomY))));
  bFillingZoom = FALSE;
  const INT radio = !ZoomOn(dm) ? kNormal : CustomOn(dm) ? kCustom : kFitToPage;
  CheckRadioButton(h, kNormal, kCustom, radio);
  MakeReduceFormList(h, r);
  const BOOL l = LayoutOn(dm), z = ZoomOn(dm), c = CustomOn(dm);
  // With page layout on, the whole zoom group is greyed. With zoom on, the output paper is open in
  // both modes, the percentage only for a custom ratio and the placement only for fit to page.
  EnableRange(h, kZoomGroup, kCustom, !l);
  QVDlgEnable(h, kOutPaperLabel, z && !l);
  QVDlgEnable(h, kOutPaper, z && !l);
  EnableRange(h, kZoomToLabel, kZoomSpin, z && c && !l);
  QVDlgEnable(h, kUpperLeft, z && !c && !l);
  QVDlgEnable(h, kCentre, z && !c && !l);
  CheckRadioButton(h, kUpperLeft, kCentre, dm->zoomCentre ? kCentre : kUpperLeft);
}

// Three cases: a model without duplex loses the controls, a model whose unit is not installed
// shows them greyed, and otherwise they follow the devmode.
void InitializeDuplexCheck(HWND h, PQVUIDATA r) {
  const QVDEVMODE40* dm = r->pDevmode;
  if (!HasDuplex(r->pModel)) {
    for (INT id = kDuplex; id <= kBindRight; ++id) QVDlgDestroy(h, id);
    return;
  }
  ButtonPicture(h, r, kDuplex, kSlotDuplex, kBmpDuplex);
  if (!UnitInstalled(r)) {
    EnableRange(h, kDuplex, kBindRight, FALSE);
    return;
  }
  QVDlgEnable(h, kDuplex, TRUE);
  QVDlgCheck(h, kDuplex, DuplexOn(dm));
  // An edge above 2 is shown as left, so that the radio id cannot run past kBindRight.
  const WORD edge = dm->bindingEdge <= 2 ? dm->bindingEdge : 0;
  CheckRadioButton(h, kBindLeft, kBindRight, kBindLeft + edge);
  // A booklet takes its binding from the open direction, so the edge and the setting button are
  // closed to the user then.
  EnableRange(h, kDuplexSetting, kBindRight, DuplexOn(dm) && !Booklet(dm));
}

void InitializeReverseCheck(HWND h, PQVUIDATA r) {
  if (!(r->pModel->bFlagsB & kModelRotation)) {
    QVDlgDestroy(h, kRotate);
    return;
  }
  ButtonPicture(h, r, kRotate, kSlotRotate, kBmpRotate);
  QVDlgCheck(h, kRotate, r->pDevmode->upsideDown != 0);
}

// The layout check and its button follow the zoom.
void LayoutButtons(HWND h, const QVDEVMODE40* dm) {
  // Layout can be chosen only while zoom is off, the counterpart of InitializeZoomCheck greying
  // zoom while layout is on.
  QVDlgEnable(h, kLayoutCheck, !ZoomOn(dm));
  QVDlgEnable(h, kLayoutSetting, LayoutOn(dm) && !ZoomOn(dm));
}

void InitializeMergeCheck(HWND h, PQVUIDATA r) {
  ButtonPicture(h, r, kLayoutCheck, kSlotLayout, kBmpLayout);
  QVDlgCheck(h, kLayoutCheck, LayoutOn(r->pDevmode));
  LayoutButtons(h, r->pDevmode);
}

// Offers 50 to 200 in single steps, 151 entries. A dmScale outside them leaves chosen at -1, which
// clears the selection.
void MakeScaleCombo(HWND h, PQVUIDATA r) {
  QVDlgSend(h, kScaleCombo, CB_RESETCONTENT);
  LRESULT chosen = -1;
  for (INT v = kScaleMin; v <= kScaleMax; ++v) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d %%", v);
    WCHAR wide[16] = {};
    for (INT c = 0; text[c] != 0; ++c) wide[c] = static_cast<WCHAR>(text[c]);
    const LRESULT at = QVDlgSend(h, kScaleCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    QVDlgSend(h, kScaleCombo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(v));
    if (v == r->pDevmode->dm.dmScale) chosen = at;
  }
  QVDlgSend(h, kScaleCombo, CB_SETCURSEL, static_cast<WPARAM>(chosen));
  // Hidden on every fill, so the Default button also hides a combo that the key combination had
  // brought up.
  ShowWindow(GetDlgItem(h, kScaleCombo), SW_HIDE);
}

// In this mode the combo can be shown but not used, and the Default button leaves the scale as it
// is too.
void LayoutPageSecurity(HWND h, PQVUIDATA r) {
  if (r->wMode == QV_UI_ADVANCED) QVDlgEnable(h, kScaleCombo, FALSE);
}

// The Version Info button pressed with Home, Shift and Ctrl held shows
// the scale combo instead of the version box.
BOOL ScaleKeysHeld() { return GetKeyState(VK_HOME) < 0 && GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0; }

void OnScaleComboChange(HWND h, PQVUIDATA r) {
  const LRESULT at = QVDlgSend(h, kScaleCombo, CB_GETCURSEL);
  if (at < 0) return;
  QVDEVMODE40* dm = r->pDevmode;
  dm->dm.dmScale = static_cast<SHORT>(QVDlgSend(h, kScaleCombo, CB_GETITEMDATA, static_cast<WPARAM>(at)));
  // The logical resolution follows the scale, rounded to the nearest: 75 % at 600 dpi gives (75 *
  // 600 + 50) / 100 = 450.
  dm->dm.dmLogPixels = static_cast<WORD>((dm->dm.dmScale * HorizontalDpi(r) + 50) / 100);
}

void OnZoomCheckClick1(HWND h, PQVUIDATA r) {
  QVDEVMODE40* dm = r->pDevmode;
  // A document paper that cannot be an output paper has to stay zoomed, so normal size is refused
  // and the radio goes back to the zoom mode in force.
  if (!OutputPaperCheck(h, r, static_cast<WORD>(dm->dm.dmPaperSize))) {
    ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_ERROR, kMsgZoomOff, MB_OK | MB_ICONSTOP);
    CheckRadioButton(h, kNormal, kCustom, CustomOn(dm) ? kCustom : kFitToPage);
    return;
  }
  dm->featureFlags &= static_cast<WORD>(~QV40F_ZOOM);
  dm->flagsB &= static_cast<WORD>(~QV40B_ZOOM_PERCENT);
  for (INT id : {INT{kOutPaperLabel}, INT{kOutPaper}, INT{kZoomToLabel}, INT{kZoomTo}, INT{kZoomSpin}, INT{kUpperLeft},
                 INT{kCentre}})
    QVDlgEnable(h, id, FALSE);
  // With the zoom bit now clear, the layout check becomes available again.
  LayoutButtons(h, dm);
  RedrawPreview(h);
}

// Fit to page: the ratio comes from the document and output papers, so it is computed here and the
// percentage is shown but closed to typing.
void OnZoomCheckClick2(HWND h, PQVUIDATA r) {
  QVDEVMODE40* dm = r->pDevmode;
  dm->featureFlags |= QV40F_ZOOM;
  dm->flagsB &= static_cast<WORD>(~QV40B_ZOOM_PERCENT);
  FitZoomRatios(r);
  ShowZoomPercent(h, dm->zoomX);
  for (INT id : {INT{kOutPaperLabel}, INT{kOutPaper}, INT{kUpperLeft}, INT{kCentre}}) QVDlgEnable(h, id, TRUE);
  EnableRange(h, kZoomToLabel, kZoomSpin, FALSE);
  LayoutButtons(h, dm);
  RedrawPreview(h);
}

// Custom ratio: nothing is recomputed, so the ratio last held in the devmode is the starting point
// for typing. Placement applies to fit to page and is greyed.
void OnZoomCheckClick3(HWND h, PQVUIDATA r) {
  QVDEVMODE40* dm = r->pDevmode;
  dm->featureFlags |= QV40F_ZOOM;
  dm->flagsB |= QV40B_ZOOM_PERCENT;
  QVDlgEnable(h, kOutPaperLabel, TRUE);
  QVDlgEnable(h, kOutPaper, TRUE);
  EnableRange(h, kZoomToLabel, kZoomSpin, TRUE);
  QVDlgEnable(h, kUpperLeft, FALSE);
  QVDlgEnable(h, kCentre, FALSE);
  LayoutButtons(h, dm);
  RedrawPreview(h);
}

void OnOutPaperComboChange(HWND h, PQVUIDATA r) {
  const LRESULT at = QVDlgSend(h, kOutPaper, CB_GETCURSEL);
  if (at < 0) return;
  QVDEVMODE40* dm = r->pDevmode;
  dm->zoomPaperId = static_cast<WORD>(QVDlgSend(h, kOutPaper, CB_GETITEMDATA, static_cast<WPARAM>(at)));
  // Id and name must describe the same paper. All 32 characters are copied, zeros included, so
  // nothing of a longer earlier name remains.
  WCHAR name[33] = {};
  if (QVGetFormName(dm->zoomPaperId, r->pForms, name))
    for (INT c = 0; c < 32; ++c) dm->zoomPaperName[c] = name[c];
  // A custom ratio is the user's own and survives a change of output paper; a fitted one depends
  // on the paper and is worked out anew.
  if (!CustomOn(dm)) {
    FitZoomRatios(r);
    ShowZoomPercent(h, dm->zoomX);
  }
  RedrawPreview(h);
}

// A typed ratio goes into both ratios; a 0 is taken back, so that no
// caller ever gets a zero ratio.
void OnZoomRatioWillChange(HWND h, PQVUIDATA r) {
  // The page's own writes end here; without this, showing a clamped percentage would overwrite the
  // real ratio.
  if (bFillingZoom) return;
  BOOL number = FALSE;
  const UINT v = GetDlgItemInt(h, kZoomTo, &number, FALSE);
  // An emptied edit is no number, and the devmode keeps the last ratio while the user types the
  // next one.
  if (!number) return;
  if (v == 0) {
    QVDlgSend(h, kZoomTo, EM_UNDO);
    return;
  }
  // Runs on every change of the text: typing 150 stores 1, 15 and then 150. The edit takes three
  // digits at the most, so the WORD holds any entry.
  r->pDevmode->zoomX = r->pDevmode->zoomY = static_cast<LONG>(static_cast<WORD>(v));
  RedrawPreview(h);
}

// Toggles the layout and, when that brings a booklet back into force, sets its binding and
// dmDuplex before the controls are drawn from them. Both other groups are set up again because
// layout closes zoom and a booklet closes the binding.
void OnPageMergeCheckClick(HWND h, PQVUIDATA r) {
  QVDEVMODE40* dm = r->pDevmode;
  dm->layoutFlags ^= QV40L_NUP;
  QVDlgEnable(h, kLayoutSetting, LayoutOn(dm));
  if (Booklet(dm)) {
    dm->bindingEdge = BookletBinding(dm->layoutOption);
    ChangeDmDuplex(r);
  }
  InitializeZoomCheck(h, r);
  InitializeDuplexCheck(h, r);
  RedrawPreview(h);
}

// Tries the toggle between BackupPrivateData and RestorePrivateData, and keep decides whether it
// stands. A paper unfit for duplex refuses it with a message. A clash with the booklet asks the
// user, and Yes turns the booklet into plain two pages. Any other conflict refuses it without a
// message.
void OnDuplexCheckClick(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = nullptr;
  PQVFORMBASE40 forms = nullptr;
  if (!BackupPrivateData(r, &dm, &forms)) return;
  dm->layoutFlags ^= QV40L_DUPLEX;
  WORD flags = 0;
  BOOL keep = TRUE;
  if (IsPoorDevmode(r, &flags)) {
    if (flags & QV_POOR_DUPLEX) {
      ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_ERROR, kMsgDuplexPaper, MB_OK | MB_ICONSTOP);
      keep = FALSE;
    } else if (flags & QV_POOR_TWO_UP) {
      keep = ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_WARNING, kMsgBookletDuplex, MB_YESNO | MB_ICONQUESTION) == IDYES;
      if (keep) dm->layoutKind = kPagesTwo;
    } else {
      keep = FALSE;
    }
  }
  RestorePrivateData(r, &dm, &forms, keep);
  // The box is set from the devmode after the restore, since the click has already changed it on
  // screen even when the toggle was refused.
  QVDlgCheck(h, kDuplex, DuplexOn(dm));
  EnableRange(h, kDuplexSetting, kBindRight, keep && DuplexOn(dm));
  // Comes after the restore, when the duplex flag has its final value.
  ChangeDmDuplex(r);
  RedrawPreview(h);
}

void OnStaplerRadioClick(HWND h, PQVUIDATA r, INT id) {
  // Ids run left, top, right, so kBindTop gives 1.
  r->pDevmode->bindingEdge = static_cast<WORD>(id - kBindLeft);
  ChangeDmDuplex(r);
  RedrawPreview(h);
}

void OnReverseCheckClick(HWND h, PQVUIDATA r) {
  r->pDevmode->upsideDown = r->pDevmode->upsideDown ? 0 : 1;
  RedrawPreview(h);
}

// The follow-up runs after Cancel as well as OK. It reads the devmode alone, so after a Cancel it
// sets the same binding again from the unchanged open direction.
void OnMergeSettingBtnPushed(HWND h, PQVUIDATA r) {
  QVDialogBoxParam(QVModule40(), QV_DLG_PAGEMERGE40, h, fnPageMergeDialog, reinterpret_cast<LPARAM>(r));
  QVDEVMODE40* dm = r->pDevmode;
  if (Booklet(dm)) {
    dm->bindingEdge = BookletBinding(dm->layoutOption);
    CheckRadioButton(h, kBindLeft, kBindRight, kBindLeft + dm->bindingEdge);
    ChangeDmDuplex(r);
  }
  // Repeated here because the dialog can turn a booklet on or off, which closes or opens the
  // binding controls.
  EnableRange(h, kDuplexSetting, kBindRight, !Booklet(dm) && DuplexOn(dm));
  RedrawPreview(h);
}

void OnDuplexSettingBtnPushed(HWND h, PQVUIDATA r) {
  QVDialogBoxParam(QVModule40(), QV_DLG_DUPLEX40, h, fnStaplerDialog, reinterpret_cast<LPARAM>(r));
}

// Writes the defaults into the devmode first and sets up the layout and zoom controls from it
// afterwards. Duplex, rotation and scale are reset only where the model, the installed unit or the
// mode offers them.
void OnLayoutDefaultBtnPushed(HWND h, PQVUIDATA r) {
  QVDEVMODE40* dm = r->pDevmode;
  if (HasDuplex(r->pModel) && UnitInstalled(r)) {
    dm->layoutFlags &= static_cast<WORD>(~QV40L_DUPLEX);
    dm->dm.dmDuplex = DMDUP_SIMPLEX;
    dm->bindingEdge = 0;
    QVDlgCheck(h, kDuplex, FALSE);
    CheckRadioButton(h, kBindLeft, kBindRight, kBindLeft);
    EnableRange(h, kDuplexSetting, kBindRight, FALSE);
  }
  if (r->pModel->bFlagsB & kModelRotation) {
    dm->upsideDown = 0;
    QVDlgCheck(h, kRotate, FALSE);
  }
  if (r->wMode != QV_UI_ADVANCED) {
    dm->dm.dmScale = 100;
    // At 100 % the logical resolution is the plain one of the current print quality.
    dm->dm.dmLogPixels = HorizontalDpi(r);
    MakeScaleCombo(h, r);
  }
  // Two pages go left to right in portrait and top to bottom in landscape, and the booklet's open
  // direction follows in the same way: 0 from the left or 2 from the top.
  const BOOL portrait = Portrait(dm);
  dm->layoutFlags &= static_cast<WORD>(~QV40L_NUP);
  dm->layoutKind = kPagesTwo;
  dm->layoutOrder = portrait ? kOrderLeftRight : kOrderTopBottom;
  dm->layoutOption = portrait ? kOpenFromLeft : kOpenFromTop;
  dm->featureFlags &= static_cast<WORD>(~QV40F_ZOOM);
  dm->flagsB &= static_cast<WORD>(~QV40B_ZOOM_PERCENT);
  dm->zoomX = dm->zoomY = 100;
  dm->zoomPaperId = r->pModel->wDefPaper;
  WCHAR name[33] = {};
  if (QVGetFormName(dm->zoomPaperId, r->pForms, name))
    for (INT c = 0; c < 32; ++c) dm->zoomPaperName[c] = name[c];
  dm->zoomCentre = 0;
  InitializeMergeCheck(h, r);
  InitializeZoomCheck(h, r);
  RedrawPreview(h);
  CheckRadioButton(h, kNormal, kCustom, kNormal);
  EnableRange(h, kNormal, kCustom, TRUE);
  DefaultStamp(h, r);
}

void OnLayoutSetActive(HWND h, PQVUIDATA r) {
  // The bit tells that settings this page shows were changed elsewhere; clearing it keeps the
  // refresh to one time.
  if (r->wDocRefreshBits & QV_DOCREFRESH_LAYOUT) {
    InitializeZoomCheck(h, r);
    InitializeDuplexCheck(h, r);
    r->wDocRefreshBits &= static_cast<WORD>(~QV_DOCREFRESH_LAYOUT);
  }
  LayoutButtons(h, r->pDevmode);
  // Default switches zoom off, which a document paper outside the output papers does not allow, so
  // the button is closed for such a paper.
  QVDlgEnable(h, QV_ID_DEFAULT, OutputPaperCheck(h, r, static_cast<WORD>(r->pDevmode->dm.dmPaperSize)));
  InitializeStamp(h, r);
}

// Sorts commands by control type first, because an edit, a combo and a button each send their own
// notification code; FALSE leaves a command unhandled.
BOOL LayoutCommand(HWND h, PQVUIDATA r, INT id, WORD code) {
  if (id == kZoomTo) {
    if (code != EN_CHANGE) return FALSE;
    OnZoomRatioWillChange(h, r);
    return TRUE;
  }
  if (id == kScaleCombo || id == kOutPaper) {
    if (code != CBN_SELCHANGE) return FALSE;
    if (id == kScaleCombo) OnScaleComboChange(h, r);
    else OnOutPaperComboChange(h, r);
    return TRUE;
  }
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case kNormal: OnZoomCheckClick1(h, r); return TRUE;
    case kFitToPage: OnZoomCheckClick2(h, r); return TRUE;
    case kCustom: OnZoomCheckClick3(h, r); return TRUE;
    case kUpperLeft:
    case kCentre:
      r->pDevmode->zoomCentre = id == kCentre ? 1 : 0;
      RedrawPreview(h);
      return TRUE;
    case kLayoutCheck: OnPageMergeCheckClick(h, r); return TRUE;
    case kLayoutSetting: OnMergeSettingBtnPushed(h, r); return TRUE;
    case kRotate: OnReverseCheckClick(h, r); return TRUE;
    case kDuplex: OnDuplexCheckClick(h, r); return TRUE;
    case kDuplexSetting: OnDuplexSettingBtnPushed(h, r); return TRUE;
    case kBindLeft:
    case kBindTop:
    case kBindRight: OnStaplerRadioClick(h, r, id); return TRUE;
    case QV_ID_STAMP_ON: OnStampMarkCheck(h, r, id); return TRUE;
    case QV_ID_STAMP_FIRSTPAGE: OnOnly1PprintCheck(h, r, id); return TRUE;
    case QV_ID_STAMP_SET: OnStampMarkSetButton(h, r); return TRUE;
    case QV_ID_DEFAULT: OnLayoutDefaultBtnPushed(h, r); return TRUE;
    default: return FALSE;
  }
}

// --- Page Layout Setting -------------------------------------------------------------

void DisplayPagesGroup(HWND h, const QVDEVMODE40*) {
  CheckRadioButton(h, kTwoPages, kFourPages, wPagesToBeMerged == kPagesFour ? kFourPages : kTwoPages);
  QVDlgEnable(h, kFourPages, wPagesToBeMerged != kPagesBooklet);
}

void DisplaySequenceGroup(HWND h, PQVUIDATA r) {
  const QVDEVMODE40* dm = r->pDevmode;
  // With four pages the buttons stand for Z, reverse Z, reverse N and N. The bitmaps have N before
  // reverse N, so the last two picture numbers are swapped.
  const INT buttons[4] = {kOrder1, kOrder2, kOrder3, kOrder4};
  const BOOL four = wPagesToBeMerged == kPagesFour;
  // The order bitmaps 30035 to 30041: two pages left to right, right to
  // left, top to bottom; four pages Z, reverse Z, N, reverse N.
  const INT pictures4[4] = {3, 4, 6, 5}, pictures2[3] = {0, 1, 2};
  for (INT id : {INT{kLabelZ}, INT{kLabelRevZ}, INT{kLabelRevN}, INT{kLabelN}}) ShowWindow(GetDlgItem(h, id), four ? SW_SHOW : SW_HIDE);
  for (INT id : {INT{kLabelLeftRight}, INT{kLabelRightLeft}, INT{kLabelTopBottom}})
    ShowWindow(GetDlgItem(h, id), four ? SW_HIDE : SW_SHOW);
  ShowWindow(GetDlgItem(h, kOrder4), four ? SW_SHOW : SW_HIDE);
  const BOOL booklet = wPagesToBeMerged == kPagesBooklet;
  for (INT k = 0; k < 4; ++k) {
    if (!four && k == 3) break;
    const INT picture = four ? pictures4[k] : pictures2[k];
    if (r->hOrderBitmaps[picture] != nullptr)
      QVDlgSend(h, buttons[k], BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(r->hOrderBitmaps[picture]));
    BOOL on = TRUE;
    // Two pages in portrait can go left to right or right to left, in landscape only top to
    // bottom. A booklet's order is fixed, so none of the three is open.
    if (!four) on = Portrait(dm) ? (k < 2 && !booklet) : (k == 2 && !booklet);
    QVDlgEnable(h, buttons[k], on);
    // Button 2 (k = 1) means order 1 with four pages and 1 + 4 = 5 with two.
    const WORD order = static_cast<WORD>(four ? k : k + kOrderLeftRight);
    // The pressed look marks the current order; setting it on every button releases the one
    // pressed before.
    QVDlgSend(h, buttons[k], BM_SETSTATE, order == wPageSequence ? TRUE : FALSE);
  }
  // The loop stops before the fourth button with two pages, so its pressed look is taken off here.
  if (!four) QVDlgSend(h, kOrder4, BM_SETSTATE, FALSE);
}

// Portrait shows the left and right pair, landscape the top and bottom pair. They can be used only
// while a booklet is chosen.
void DisplayOpenDirGroup(HWND h, const QVDEVMODE40* dm) {
  const BOOL portrait = Portrait(dm), booklet = wPagesToBeMerged == kPagesBooklet;
  for (INT id : {INT{kOpenLeft}, INT{kOpenRight}}) ShowWindow(GetDlgItem(h, id), portrait ? SW_SHOW : SW_HIDE);
  for (INT id : {INT{kOpenTop}, INT{kOpenBottom}}) ShowWindow(GetDlgItem(h, id), portrait ? SW_HIDE : SW_SHOW);
  if (portrait) CheckRadioButton(h, kOpenLeft, kOpenRight, wBookOpenDir == 0 ? kOpenLeft : kOpenRight);
  else CheckRadioButton(h, kOpenTop, kOpenBottom, wBookOpenDir == 2 ? kOpenTop : kOpenBottom);
  EnableRange(h, kOpenGroup, kOpenBottom, booklet);
}

void DisplayBookletGroup(HWND h, PQVUIDATA r) {
  // PageMergeInit has destroyed these controls on a model without duplex.
  if (!HasDuplex(r->pModel)) return;
  QVDlgCheck(h, kBooklet, wPagesToBeMerged == kPagesBooklet);
  // A booklet needs both sides of the sheet, so duplex must be on, and it cannot be combined with
  // four pages.
  QVDlgEnable(h, kBooklet, wPagesToBeMerged != kPagesFour && DuplexOn(r->pDevmode));
  DisplayOpenDirGroup(h, r->pDevmode);
}

void FreeOrderBitmaps(PQVUIDATA r) {
  for (HBITMAP& b : r->hOrderBitmaps)
    if (b == nullptr) return;
  for (HBITMAP& b : r->hOrderBitmaps) {
    DeleteObject(b);
    // Cleared so that the next opening finds the slots empty and loads the pictures again.
    b = nullptr;
  }
}

// Changes the dialog's variables and not the devmode, so Cancel still drops the result.
void TwoPagesDefaults(const QVDEVMODE40* dm) {
  wPagesToBeMerged = kPagesTwo;
  wPageSequence = Portrait(dm) ? kOrderLeftRight : kOrderTopBottom;
  wBookOpenDir = Portrait(dm) ? kOpenFromLeft : kOpenFromTop;
}

BOOL PageMergeInit(HWND h, PQVUIDATA r) {
  const QVDEVMODE40* dm = r->pDevmode;
  wPagesToBeMerged = dm->layoutKind;
  wPageSequence = dm->layoutOrder;
  wBookOpenDir = dm->layoutOption;
  DisplayPagesGroup(h, dm);
  BOOL none = TRUE;
  for (HBITMAP b : r->hOrderBitmaps) none = none && b == nullptr;
  if (none)
    for (INT k = 0; k < QV_ORDER_BITMAPS; ++k)
      r->hOrderBitmaps[k] = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(kFirstOrderBmp + k));
  DisplaySequenceGroup(h, r);
  if (!HasDuplex(r->pModel))
    for (INT id = kBooklet; id <= kOpenBottom; ++id) QVDlgDestroy(h, id);
  else
    DisplayBookletGroup(h, r);
  QVDlgSetCenter(h);
  vHelpInit();
  return TRUE;
}

void OnPagesClicked(HWND h, PQVUIDATA r, INT id) {
  const QVDEVMODE40* dm = r->pDevmode;
  const BOOL four = id == kFourPages;
  // A click that does not change between two and four pages keeps the chosen order. A booklet
  // counts as two pages here, so clicking that radio leaves it a booklet.
  if (four == (wPagesToBeMerged == kPagesFour)) return;
  if (four) {
    wPagesToBeMerged = kPagesFour;
    // The order has to change along with the page count, since values 4 to 6 mean nothing for four
    // pages.
    wPageSequence = kOrderZ;
    wBookOpenDir = Portrait(dm) ? kOpenFromLeft : kOpenFromTop;
  } else {
    TwoPagesDefaults(dm);
  }
  DisplaySequenceGroup(h, r);
  DisplayBookletGroup(h, r);
}

void OnOrderClicked(HWND h, PQVUIDATA r, INT id) {
  const INT k = id == kOrder1 ? 0 : id == kOrder2 ? 1 : id == kOrder3 ? 2 : 3;
  wPageSequence = static_cast<WORD>(wPagesToBeMerged == kPagesFour ? k : k + kOrderLeftRight);
  DisplaySequenceGroup(h, r);
}

void OnBookletClicked(HWND h, PQVUIDATA r) {
  wPagesToBeMerged = wPagesToBeMerged == kPagesBooklet ? kPagesTwo : kPagesBooklet;
  DisplayPagesGroup(h, r->pDevmode);
  DisplaySequenceGroup(h, r);
  DisplayBookletGroup(h, r);
  if (r->pDevmode->featureFlags & QV40F_TTCACHE) {
    ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_WARNING, kMsgTrueTypeCache, MB_OK | MB_ICONEXCLAMATION);
    r->pDevmode->featureFlags &= static_cast<WORD>(~QV40F_TTCACHE);
    // The cache flag was changed from here, so the Font page is told to refresh what it shows.
    r->wDocRefreshBits |= QV_DOCREFRESH_FONT;
  }
}

// --- Duplex Setting ----------------------------------------------------------------

void ShowIcon(HWND h, INT control, WORD id) {
  // Icons from LoadIconW are shared, so they are not destroyed.
  if (HICON icon = LoadIconW(QVModule40(), MAKEINTRESOURCEW(id)))
    QVDlgSend(h, control, STM_SETICON, reinterpret_cast<WPARAM>(icon));
}

void SetupSpin(HWND h, INT spin, INT edit, SHORT lowest, SHORT highest, INT pos) {
  QVDlgSend(h, edit, EM_LIMITTEXT, 3);
  QVDlgSend(h, spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(h, edit)));
  // The model's limits are held tenfold: a highest value of 300 becomes 30 in the edit.
  // UDM_SETRANGE takes the upper limit in the low word.
  QVDlgSend(h, spin, UDM_SETRANGE, 0, MAKELONG(highest / 10, lowest / 10));
  QVDlgSend(h, spin, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(pos), 0));
}

BOOL StaplerInit(HWND h, PQVUIDATA r) {
  const QVDEVMODE40* dm = r->pDevmode;
  const QVMODELINFO40* m = r->pModel;
  iBindWidth = dm->bindingFront / 10;
  iBindWidthRev = dm->bindingBack / 10;
  bStartRevSide = dm->duplexMode != 0;
  SetupSpin(h, kFrontSpin, kFrontEdit, m->sFrontMin, m->sFrontMax, iBindWidth);
  SetupSpin(h, kBackSpin, kBackEdit, m->sBackMin, m->sBackMax, iBindWidthRev);
  const WORD edge = dm->bindingEdge <= 2 ? dm->bindingEdge : 0;
  const BOOL portrait = Portrait(dm);
  // Twelve icons from 31001: three edges in portrait, three in landscape, then the same six for
  // the back. Top binding in landscape gives 31001 + 1 + 3 = 31005 for the front and 31011 for the
  // back.
  ShowIcon(h, kFrontIcon, static_cast<WORD>(kFirstIcon + edge + (portrait ? 0 : 3)));
  ShowIcon(h, kBackIcon, static_cast<WORD>(kFirstIcon + 6 + edge + (portrait ? 0 : 3)));
  CheckRadioButton(h, kStartFront, kStartBack, bStartRevSide ? kStartBack : kStartFront);
  QVDlgSetCenter(h);
  vHelpInit();
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK fnLayoutPage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  const QVPAGEDEF* def = QVPageDef(QV_PAGE_LAYOUT);
  const BOOL setActive =
      msg == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE);
  PQVUIDATA r = QVPageRecord(h);
  const BOOL ready = r != nullptr && r->pDevmode != nullptr && r->pModel != nullptr;
  // The page's own refresh comes before the frame clears the bit.
  if (setActive && ready) OnLayoutSetActive(h, r);
  // Has to come before QVPageFrame, which would answer the button with the version box.
  if (msg == WM_COMMAND && LOWORD(wParam) == QV_ID_VERSION && HIWORD(wParam) == BN_CLICKED && ScaleKeysHeld()) {
    ShowWindow(GetDlgItem(h, kScaleCombo), SW_SHOW);
    return TRUE;
  }
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(h, msg, wParam, lParam, def, &handled);
  // Read again, since handling the message in the frame may have changed the page's record.
  r = QVPageRecord(h);
  if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr || r->pProperty == nullptr)
    return handled ? done : FALSE;
  if (msg == WM_INITDIALOG) {
    InitializeZoomCheck(h, r);
    InitializeStamp(h, r);
    InitializeDuplexCheck(h, r);
    InitializeReverseCheck(h, r);
    InitializeMergeCheck(h, r);
    MakeScaleCombo(h, r);
    LayoutPageSecurity(h, r);
    return TRUE;
  }
  if (msg == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_APPLY))
    InitializeStamp(h, r);
  if (msg == WM_COMMAND && !handled) return LayoutCommand(h, r, LOWORD(wParam), HIWORD(wParam));
  return handled ? done : FALSE;
}

// Works on wPagesToBeMerged, wPageSequence and wBookOpenDir; the devmode's three layout fields are
// written at OK alone. The record pointer is kept in GWLP_USERDATA, and messages that arrive
// before WM_INITDIALOG find it null and go unhandled.
INT_PTR CALLBACK fnPageMergeDialog(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(h, GWLP_USERDATA, lParam);
    auto* r = reinterpret_cast<PQVUIDATA>(lParam);
    if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr) return TRUE;
    return PageMergeInit(h, r);
  }
  auto* r = reinterpret_cast<PQVUIDATA>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (r == nullptr || r->pDevmode == nullptr) return FALSE;
  if (msg == WM_HELP) {
    QVShowControlHelp(msg, wParam, lParam, PageMergeHelpIDs, r->hPrinter);
    return TRUE;
  }
  // BN_CLICKED is 0, so the IDOK and IDCANCEL that Enter and Esc send pass this test too.
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  const INT id = LOWORD(wParam);
  QVDEVMODE40* dm = r->pDevmode;
  switch (id) {
    case kTwoPages:
    case kFourPages: OnPagesClicked(h, r, id); return TRUE;
    case kOrder1:
    case kOrder2:
    case kOrder3:
    case kOrder4: OnOrderClicked(h, r, id); return TRUE;
    case kBooklet: OnBookletClicked(h, r); return TRUE;
    case kOpenLeft:
    case kOpenRight:
    case kOpenTop:
    // The top button, for example, gives 11719 - 11717 = 2.
    case kOpenBottom: wBookOpenDir = static_cast<WORD>(id - kOpenLeft); return TRUE;
    case QV_ID_DEFAULT:
      TwoPagesDefaults(dm);
      DisplayPagesGroup(h, dm);
      DisplaySequenceGroup(h, r);
      DisplayBookletGroup(h, r);
      SetFocus(GetDlgItem(h, kTwoPages));
      return TRUE;
    case QV_ID_HELP: vShowHelp(h, HELP_CONTEXT, kHelpPageMerge, r->hPrinter); return TRUE;
    case IDOK:
      dm->layoutKind = wPagesToBeMerged;
      dm->layoutOrder = wPageSequence;
      dm->layoutOption = wBookOpenDir;
      [[fallthrough]];
    case IDCANCEL:
      // Reached from OK and Cancel alike, so the pictures go at either end of the dialog.
      FreeOrderBitmaps(r);
      return QVDlgEnd(h, id);
    default: return FALSE;
  }
}

INT_PTR CALLBACK fnStaplerDialog(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(h, GWLP_USERDATA, lParam);
    auto* r = reinterpret_cast<PQVUIDATA>(lParam);
    if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr) return TRUE;
    return StaplerInit(h, r);
  }
  auto* r = reinterpret_cast<PQVUIDATA>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (r == nullptr || r->pDevmode == nullptr) return FALSE;
  if (msg == WM_HELP) {
    QVShowControlHelp(msg, wParam, lParam, DblBindIDs, r->hPrinter);
    return TRUE;
  }
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  const INT id = LOWORD(wParam);
  QVDEVMODE40* dm = r->pDevmode;
  switch (id) {
    case kStartFront:
    case kStartBack: bStartRevSide = id == kStartBack; return TRUE;
    case QV_ID_DEFAULT:
      // Default moves the spins only; the devmode gets the zeros when OK reads them back.
      QVDlgSend(h, kFrontSpin, UDM_SETPOS, 0, 0);
      QVDlgSend(h, kBackSpin, UDM_SETPOS, 0, 0);
      bStartRevSide = FALSE;
      CheckRadioButton(h, kStartFront, kStartBack, kStartFront);
      SetFocus(GetDlgItem(h, kFrontEdit));
      return TRUE;
    case QV_ID_HELP: vShowHelp(h, HELP_CONTEXT, kHelpDuplex, r->hPrinter); return TRUE;
    case IDOK:
      // The low word is the position, the high word an error mark. A negative position comes
      // through unsigned and is put right by the cast to SHORT below: -10 reads as 65526, times
      // ten is 655260, and its low 16 bits are -100.
      iBindWidth = LOWORD(QVDlgSend(h, kFrontSpin, UDM_GETPOS));
      iBindWidthRev = LOWORD(QVDlgSend(h, kBackSpin, UDM_GETPOS));
      dm->bindingFront = static_cast<SHORT>(iBindWidth * 10);
      dm->bindingBack = static_cast<SHORT>(iBindWidthRev * 10);
      dm->duplexMode = bStartRevSide ? 1 : 0;
      [[fallthrough]];
    case IDCANCEL:
      return QVDlgEnd(h, id);
    default: return FALSE;
  }
}
