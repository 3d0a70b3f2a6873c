// The Graphics page: the engine's halftoning (with the system's colour
// adjustment) or the printer's Fineshade screening of images, the two
// Fineshade levels with a sample of them, and the High Speed Graphics
// Output. Everything goes into the working devmode. A model with fewer than
// six halftone levels has no Fineshade; raster graphics mode (set on the
// Option page) leaves nothing here to choose.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/halftone.h"
#include "nt40/ui/sheet40.h"

namespace {

// Shows and edits the halftoning choice, the Fineshade levels and the High Speed flag of the
// working devmode. The Fineshade bit in featureFlags is the state that the radios and the level
// controls follow: a click changes the devmode first, and the controls are then set from it. At
// WM_INITDIALOG the controls a model cannot use are destroyed and the others filled in;
// PSN_SETACTIVE repeats the radio and raster checks, since raster mode can change on another page.
// The sample is an owner-drawn list box with one item, painted from an image list the record
// keeps.
enum : INT {
  kHalftoning = 10700,
  kColorAdjust = 10701,
  kFineshade = 10702,
  kFsFirst = 10703,
  kSample = 10704,
  kScreenBar = 10707,
  // The same id as kToneBar: the tone bar ends the Fineshade range, so a loop from kFsFirst to
  // kFsLast reaches it as well.
  kFsLast = 10710,
  kToneBar = 10710,
  kHighSpeed = 10711,
};

constexpr WORD kFineshadeLevels = 6;  // the model's halftone levels that offer Fineshade
// The highest positions of the two track bars. Both start at 1, which gives 4 * 5 = 20 pairs, one
// sample picture for each.
constexpr WORD kScreenMax = 4, kToneMax = 5;
constexpr WORD kDefScreen = 2, kDefTone = 3;
// The record's bitmap slots of the two radios' pictures.
constexpr INT kSlotHalftoning = 5, kSlotFineshade = 6;
constexpr WORD kBmpHalftoning = 30011, kBmpFineshade = 30012;
// The samples take 30013 to 30032, and the mask they share follows them.
constexpr WORD kFirstSample = 30013, kSampleMask = 30033;
constexpr INT kSamples = 20, kSampleSide = 128;

BOOL HasFineshade(const QVUIDATA* r) { return r->pModel->wHalftoneLevels >= kFineshadeLevels; }
BOOL FineshadeOn(const QVUIDATA* r) { return (r->pDevmode->featureFlags & QV40F_FINESHADE) ? TRUE : FALSE; }

void FineshadeControls(HWND hDlg, BOOL on) {
  for (INT id = kFsFirst; id <= kFsLast; ++id) QVDlgEnable(hDlg, id, on);
}

// Re-selecting the sample's one item redraws it.
void RedrawSample(HWND hDlg) { QVDlgSend(hDlg, kSample, LB_SETCURSEL, 0); }
void RedrawPreview(HWND hDlg) { QVDlgSend(hDlg, QV_ID_PREVIEW, LB_SETCURSEL, 0); }

// Both radios are written from the flag, so exactly one is checked whatever the click did to them.
void CheckRadios(HWND hDlg, const QVUIDATA* r) {
  CheckDlgButton(hDlg, kHalftoning, FineshadeOn(r) ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(hDlg, kFineshade, FineshadeOn(r) ? BST_CHECKED : BST_UNCHECKED);
}

// A picture the record keeps once loaded, on a button.
void ButtonPicture(HWND hDlg, PQVUIDATA r, INT id, INT slot, WORD bitmap) {
  // A failed load leaves the slot null: the button goes without its picture and the next call
  // tries again.
  if (r->hBitmaps[slot] == nullptr) r->hBitmaps[slot] = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(bitmap));
  if (r->hBitmaps[slot] != nullptr)
    QVDlgSend(hDlg, id, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(r->hBitmaps[slot]));
}

void InitializeHtPgiRadio(HWND hDlg, PQVUIDATA r) {
  ButtonPicture(hDlg, r, kHalftoning, kSlotHalftoning, kBmpHalftoning);
  if (!HasFineshade(r)) {
    QVDlgDestroy(hDlg, kFineshade);
    QVDlgDestroy(hDlg, QV_ID_DEFAULT);
  } else {
    ButtonPicture(hDlg, r, kFineshade, kSlotFineshade, kBmpFineshade);
  }
  QVDlgEnable(hDlg, kColorAdjust, !FineshadeOn(r));
  CheckRadios(hDlg, r);
}

// Has to run after InitializeHtPgiRadio, which enables the colour adjustment button by the
// Fineshade flag alone; in raster mode this greys it again.
void GraphicModeCheck(HWND hDlg, PQVUIDATA r) {
  if (QVUIRaster(r)) {
    FineshadeControls(hDlg, FALSE);
    for (INT id : {INT{kColorAdjust}, INT{kHalftoning}, INT{kFineshade}, INT{QV_ID_DEFAULT}}) QVDlgEnable(hDlg, id, FALSE);
    return;
  }
  FineshadeControls(hDlg, FineshadeOn(r));
  QVDlgEnable(hDlg, kColorAdjust, !FineshadeOn(r));
  for (INT id : {INT{kHalftoning}, INT{kFineshade}, INT{QV_ID_DEFAULT}}) QVDlgEnable(hDlg, id, TRUE);
}

void SetupPgiSettingTrackbar(HWND hDlg, PQVUIDATA r) {
  if (!HasFineshade(r)) {
    for (INT id = kFsFirst; id <= kFsLast; ++id) QVDlgDestroy(hDlg, id);
    return;
  }
  const QVDEVMODE40* dm = r->pDevmode;
  QVDlgSend(hDlg, kScreenBar, TBM_SETRANGE, FALSE, MAKELONG(1, kScreenMax));
  QVDlgSend(hDlg, kScreenBar, TBM_SETPAGESIZE, 0, 1);
  // The bar runs against the devmode value: level 4 is position 1, level 1 is position 4, and the
  // default level 2 is position 3.
  QVDlgSend(hDlg, kScreenBar, TBM_SETPOS, TRUE, static_cast<LPARAM>(5 - dm->enhHalftoneA));
  QVDlgSend(hDlg, kToneBar, TBM_SETRANGE, FALSE, MAKELONG(1, kToneMax));
  QVDlgSend(hDlg, kToneBar, TBM_SETPAGESIZE, 0, 1);
  QVDlgSend(hDlg, kToneBar, TBM_SETPOS, TRUE, static_cast<LPARAM>(dm->enhHalftoneB));
  RedrawSample(hDlg);
  if (FineshadeOn(r)) FineshadeControls(hDlg, TRUE);
}

void InitializePathCheck(HWND hDlg, PQVUIDATA r) {
  if (!HasFineshade(r)) {
    QVDlgDestroy(hDlg, kHighSpeed);
    return;
  }
  CheckDlgButton(hDlg, kHighSpeed, (r->pDevmode->featureFlags & QV40F_HIGHSPEED) ? BST_CHECKED : BST_UNCHECKED);
  QVDlgEnable(hDlg, kHighSpeed, !QVUIRaster(r));
}

// The list goes to the record only when all 20 pictures are in it. After a failure the partial
// list is destroyed, hPatternList stays null and the sample shows plain background.
void MakeDitherSample(HWND hDlg, PQVUIDATA r) {
  if (r->hPatternList == nullptr) {
    HIMAGELIST list = ImageList_Create(kSampleSide, kSampleSide, ILC_MASK | ILC_COLOR4, kSamples, 0);
    HBITMAP mask = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(kSampleMask));
    BOOL ok = list != nullptr && mask != nullptr;
    // DrawDitherSample uses ILD_NORMAL, which paints the masked parts in this colour, the same one
    // it fills the item with.
    if (ok) ImageList_SetBkColor(list, GetSysColor(COLOR_WINDOW));
    for (INT k = 0; ok && k < kSamples; ++k) {
      HBITMAP b = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(kFirstSample + k));
      // The image index must be the sample's number.
      ok = b != nullptr && ImageList_Add(list, b, mask) == k;
      // ImageList_Add copies the bits, so the bitmap can go at once.
      if (b != nullptr) DeleteObject(b);
    }
    if (mask != nullptr) DeleteObject(mask);
    if (ok) r->hPatternList = list;
    else if (list != nullptr) ImageList_Destroy(list);
  }
  // The text is not used; the list box just needs one item to have something to draw.
  QVDlgSend(hDlg, kSample, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
}

void DrawDitherSample(HWND, PQVUIDATA r, const DRAWITEMSTRUCT* di) {
  FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_WINDOW));
  const QVDEVMODE40* dm = r->pDevmode;
  // Levels 1 to 4 and 1 to 5 map to images 0 to 19: the defaults 2 and 3 give 5 * 2 + 3 - 6 = 7,
  // which is resource 30020.
  const INT image = 5 * dm->enhHalftoneA + dm->enhHalftoneB - 6;
  if (r->hPatternList == nullptr || image < 0 || image >= kSamples) return;
  ImageList_Draw(r->hPatternList, image, di->hDC, (di->rcItem.right - kSampleSide) / 2,
                 (di->rcItem.bottom - kSampleSide) / 2, ILD_NORMAL);
}

void OnHtPgiRadioCheckClick(HWND hDlg, PQVUIDATA r, INT id) {
  QVDEVMODE40* dm = r->pDevmode;
  if (id == kHalftoning && FineshadeOn(r)) dm->featureFlags &= static_cast<WORD>(~QV40F_FINESHADE);
  else if (id == kFineshade && !FineshadeOn(r)) dm->featureFlags |= QV40F_FINESHADE;
  FineshadeControls(hDlg, FineshadeOn(r));
  QVDlgEnable(hDlg, kColorAdjust, !FineshadeOn(r));
  CheckRadios(hDlg, r);
  RedrawPreview(hDlg);
}

void OnColorAdjustBtnPushed(HWND, PQVUIDATA r) {
  // One byte longer than the field and zeroed, so the title ends even when the name fills its
  // field without a terminator.
  CHAR title[sizeof r->pModel->szModelName + 1] = {};
  std::memcpy(title, r->pModel->szModelName, sizeof r->pModel->szModelName);
  vDoColorAdjUI(title, &r->pDevmode->colorAdjust, FALSE, TRUE);
}

void OnPgiSettingTrackbarScroll(HWND hDlg, PQVUIDATA r) {
  const LRESULT screen = QVDlgSend(hDlg, kScreenBar, TBM_GETPOS), tone = QVDlgSend(hDlg, kToneBar, TBM_GETPOS);
  // Both positions must be in range before either level is stored.
  if (screen < 1 || screen > kScreenMax || tone < 1 || tone > kToneMax) return;
  r->pDevmode->enhHalftoneA = static_cast<WORD>(5 - screen);
  r->pDevmode->enhHalftoneB = static_cast<WORD>(tone);
  RedrawSample(hDlg);
}

// The toggle stays in step with the check box because the box was set from this same bit.
void OnPathCheckClick(HWND, PQVUIDATA r) { r->pDevmode->featureFlags ^= QV40F_HIGHSPEED; }

// Puts back halftoning, the levels and the model's high speed setting; the colour adjustment keeps
// its values.
void OnGraphicsDefaultBtnPushed(HWND hDlg, PQVUIDATA r) {
  QVDEVMODE40* dm = r->pDevmode;
  const BOOL fineshade = HasFineshade(r);
  if (fineshade) {
    dm->featureFlags &= static_cast<WORD>(~QV40F_FINESHADE);
    dm->enhHalftoneA = kDefScreen;
    dm->enhHalftoneB = kDefTone;
    QVDlgSend(hDlg, kScreenBar, TBM_SETPOS, TRUE, 5 - kDefScreen);
    QVDlgSend(hDlg, kToneBar, TBM_SETPOS, TRUE, kDefTone);
    RedrawSample(hDlg);
    FineshadeControls(hDlg, FALSE);
  }
  QVDlgEnable(hDlg, kColorAdjust, !FineshadeOn(r));
  CheckRadios(hDlg, r);
  if (fineshade) {
    // ToningDefaultDevmode gets the flags by address after the bit is cleared, so the check box is
    // set from what the call leaves there.
    dm->featureFlags &= static_cast<WORD>(~QV40F_HIGHSPEED);
    ToningDefaultDevmode(r->pModel->wModelId, &dm->featureFlags, nullptr, nullptr, nullptr, 1);
    CheckDlgButton(hDlg, kHighSpeed, (dm->featureFlags & QV40F_HIGHSPEED) ? BST_CHECKED : BST_UNCHECKED);
    QVDlgEnable(hDlg, kHighSpeed, !QVUIRaster(r));
  }
  GraphicModeCheck(hDlg, r);
  RedrawPreview(hDlg);
  SetFocus(GetDlgItem(hDlg, kHalftoning));
}

void OnGraphicsSetActive(HWND hDlg, PQVUIDATA r) {
  if (r->wDocRefreshBits & QV_DOCREFRESH_GRAPHICS) {
    r->wDocRefreshBits &= static_cast<WORD>(~QV_DOCREFRESH_GRAPHICS);
    QVDlgEnable(hDlg, kHighSpeed, !QVUIRaster(r));
  }
  InitializeHtPgiRadio(hDlg, r);
  GraphicModeCheck(hDlg, r);
}

}  // namespace

INT_PTR CALLBACK fnGraphicsPage(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  const QVPAGEDEF* def = QVPageDef(QV_PAGE_GRAPHICS);
  if (msg == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE)) {
    PQVUIDATA r = QVPageRecord(hDlg);
    if (r != nullptr && r->pDevmode != nullptr && r->pModel != nullptr) OnGraphicsSetActive(hDlg, r);
  }
  // A list box asks for its item height while it is being created, before WM_INITDIALOG, so the
  // answer must not depend on the record. Taking the whole client height lets the single item fill
  // the box; 128 is used when the rectangle is empty.
  if (msg == WM_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (mi != nullptr && mi->CtlID == kSample) {
      RECT rc{};
      GetClientRect(GetDlgItem(hDlg, kSample), &rc);
      mi->itemHeight = static_cast<UINT>(rc.bottom > 0 ? rc.bottom : kSampleSide);
      return TRUE;
    }
  }
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(hDlg, msg, wParam, lParam, def, &handled);
  PQVUIDATA r = QVPageRecord(hDlg);
  if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr) return handled ? done : FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      InitializeHtPgiRadio(hDlg, r);
      GraphicModeCheck(hDlg, r);
      SetupPgiSettingTrackbar(hDlg, r);
      InitializePathCheck(hDlg, r);
      MakeDitherSample(hDlg, r);
      return TRUE;
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (handled || di == nullptr || di->CtlID != kSample) return handled ? done : FALSE;
      DrawDitherSample(hDlg, r, di);
      return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: OnPgiSettingTrackbarScroll(hDlg, r); return TRUE;
    case WM_COMMAND:
      if (handled) return done;
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case kHalftoning:
        case kFineshade: OnHtPgiRadioCheckClick(hDlg, r, LOWORD(wParam)); return TRUE;
        case kColorAdjust: OnColorAdjustBtnPushed(hDlg, r); return TRUE;
        case kHighSpeed: OnPathCheckClick(hDlg, r); return TRUE;
        case QV_ID_DEFAULT: OnGraphicsDefaultBtnPushed(hDlg, r); return TRUE;
        default: return FALSE;
      }
    default: return handled ? done : FALSE;
  }
}
