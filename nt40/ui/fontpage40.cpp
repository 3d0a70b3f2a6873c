// setup40's Font page: TrueType text printed as bitmaps or with printer
// fonts in its place, TrueType font caching, the read-only substitution
// table, and the two double-byte options the localised set carries hidden.
#include <tuple>

#include "nt351/ui/common/dlghelp.h"
#include "nt40/ui/subst40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Shows the font options of the document devmode and writes each click back into it at once.
// fnFontPage lets the common frame see a message first, then initialises the controls or passes
// the click to its handler. The Initialize functions run at WM_INITDIALOG and again when the Font
// refresh bit is set as the page becomes active, so they can be repeated. Raster output disables
// the page's font options, and the substitution table can be opened only while substitution is on.
constexpr int kGroup = 10800, kAsBitmap = 10801, kSubst = 10802, kShowTable = 10803, kCaching = 10804,
              kQuickPrint = 10805, kBaseline = 10806;
constexpr WORD kSubstOff = 0, kSubstOn = QV40_FONTSUBST_ON;
constexpr BYTE kModelQuickPrint = 0x04;  // model byte 76
constexpr WORD kBooklet = 2, kTwoUp = 1;
constexpr UINT kMsgNoLayout = 9022;
// The record's bitmap slots of the two radios' pictures.
constexpr int kSlotAsBitmap = 3, kSlotSubst = 4;
constexpr WORD kBitmapAsBitmap = 30009, kBitmapSubst = 30010;

bool Localised(const QVUIDATA* r) { return r->dwLocalised == 1; }
bool QuickPrintModel(const QVUIDATA* r) { return (r->pModel->bFlagsA & kModelQuickPrint) != 0; }

// Both radios are derived from fontSubst, so they cannot both be checked; a value that is neither
// off nor on leaves both clear.
void CheckSubstRadios(HWND h, PQVUIDATA r) {
  QVDlgCheck(h, kAsBitmap, r->pDevmode->fontSubst == kSubstOff);
  QVDlgCheck(h, kSubst, r->pDevmode->fontSubst == kSubstOn);
}

void InitializeFontSubsRadio(HWND h, PQVUIDATA r) {
  for (const auto& [slot, id, control] :
       {std::tuple{kSlotAsBitmap, kBitmapAsBitmap, kAsBitmap}, std::tuple{kSlotSubst, kBitmapSubst, kSubst}}) {
    // The handle is kept in the record's slot, so a repeated initialisation uses the loaded
    // picture instead of loading another.
    if (r->hBitmaps[slot] == nullptr) r->hBitmaps[slot] = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(id));
    QVDlgSend(h, control, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(r->hBitmaps[slot]));
  }
  CheckSubstRadios(h, r);
  const bool vector = !QVUIRaster(r);
  for (int id : {kGroup, kAsBitmap, kSubst}) QVDlgEnable(h, id, vector);
  // The table button needs both conditions, and OnFontSubsRadioCheckClick later updates it when
  // substitution changes.
  QVDlgEnable(h, kShowTable, vector && r->pDevmode->fontSubst != kSubstOff);
}

void InitializeFontCachingCheck(HWND h, PQVUIDATA r) {
  QVDlgCheck(h, kCaching, (r->pDevmode->featureFlags & QV40F_TTCACHE) != 0);
  QVDlgEnable(h, kCaching, !QVUIRaster(r));
}

// The double-byte options: kept hidden where they apply, else destroyed.
void InitializeBmFontCheck(HWND h, PQVUIDATA r) {
  // The quick print box needs the localised interface and the model's flag; the baseline box below
  // needs only the former.
  if (!Localised(r) || !QuickPrintModel(r)) {
    DestroyWindow(GetDlgItem(h, kQuickPrint));
    return;
  }
  QVDlgCheck(h, kQuickPrint, (r->pDevmode->featureFlags & QV40F_DBCS_QUICK) != 0);
  QVDlgEnable(h, kQuickPrint, !QVUIRaster(r));
}

void InitializeBaseLineCheck(HWND h, PQVUIDATA r) {
  if (!Localised(r)) {
    DestroyWindow(GetDlgItem(h, kBaseline));
    return;
  }
  QVDlgCheck(h, kBaseline, (r->pDevmode->flagsB & QV40B_BASELINE) != 0);
  QVDlgEnable(h, kBaseline, !QVUIRaster(r));
}

// On a repeated run a box destroyed earlier is simply not found again, and the controls that
// remain are set from the devmode.
void InitializeAll(HWND h, PQVUIDATA r) {
  InitializeFontSubsRadio(h, r);
  InitializeFontCachingCheck(h, r);
  InitializeBmFontCheck(h, r);
  InitializeBaseLineCheck(h, r);
  QVDlgEnable(h, QV_ID_DEFAULT, !QVUIRaster(r));
}

void OnFontSubsRadioCheckClick(HWND h, PQVUIDATA r, WORD id) {
  WORD& subst = r->pDevmode->fontSubst;
  // Only a click on the other radio changes the value, and a click on the one already chosen
  // leaves it alone. The radios are then set again from the result.
  if ((subst == kSubstOff && id == kSubst) || (subst == kSubstOn && id == kAsBitmap))
    subst = id == kAsBitmap ? kSubstOff : kSubstOn;
  QVDlgEnable(h, kShowTable, subst == kSubstOn);
  CheckSubstRadios(h, r);
}

void OnShowTableBtnPushed(HWND h, PQVUIDATA r) {
  // The dialog template exists in two sets, and the one for the other interface has an id 1000
  // higher.
  DialogBoxParamW(QVModule40(), MAKEINTRESOURCEW(r->dwLocalised ? QV_DLG_SHOWSUBST : QV_DLG_SHOWSUBST + 1000), h,
                  fnShowSubstDialog, reinterpret_cast<LPARAM>(r));
}

void OnFontCachingCheckClick(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  // The bit is flipped before the test below, so the warning and the layout change happen only
  // when the click turned caching on, not when it turned it off.
  dm->featureFlags ^= QV40F_TTCACHE;
  // The download cache and the booklet do not go together: two pages a
  // sheet instead, which the Layout page shows when next made active.
  if ((dm->featureFlags & QV40F_TTCACHE) && dm->layoutKind == kBooklet) {
    ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_WARNING, kMsgNoLayout, MB_OK | MB_ICONEXCLAMATION);
    dm->layoutKind = kTwoUp;
    r->wDocRefreshBits |= QV_DOCREFRESH_LAYOUT;
  }
}

// Changes each devmode value together with its control, because the page is not initialised again
// afterwards. Substitution, caching and the baseline option go on, while quick print goes off.
void OnFontDefaultBtnPushed(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  dm->fontSubst = kSubstOn;
  QVDlgEnable(h, kShowTable, true);
  CheckSubstRadios(h, r);
  dm->featureFlags |= QV40F_TTCACHE;
  QVDlgCheck(h, kCaching, true);
  // The same conditions decide in InitializeBmFontCheck whether the box still exists, so the
  // default touches neither the bit nor the box where it was destroyed.
  if (QuickPrintModel(r) && Localised(r)) {
    dm->featureFlags &= static_cast<WORD>(~QV40F_DBCS_QUICK);
    QVDlgCheck(h, kQuickPrint, false);
  }
  if (Localised(r)) {
    dm->flagsB |= QV40B_BASELINE;
    QVDlgCheck(h, kBaseline, true);
  }
}

}  // namespace

INT_PTR CALLBACK fnFontPage(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Before the frame, which clears the page's refresh bit when it is shown.
  if (m == WM_NOTIFY && l != 0 && reinterpret_cast<const NMHDR*>(l)->code == static_cast<UINT>(PSN_SETACTIVE))
    if (PQVUIDATA r = QVPageRecord(h); r != nullptr && (r->wDocRefreshBits & QV_DOCREFRESH_FONT)) InitializeAll(h, r);
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(h, m, w, l, QVPageDef(QV_PAGE_FONT), &handled);
  PQVUIDATA r = QVPageRecord(h);
  // The frame's answer is all that is returned until the record has both a devmode and a model,
  // since the handlers use them unchecked.
  if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr) return handled ? done : FALSE;
  if (m == WM_INITDIALOG) {
    InitializeAll(h, r);
    return TRUE;
  }
  if (m == WM_COMMAND) {
    const WORD id = LOWORD(w), code = HIWORD(w);
    // These controls matter only when clicked; other notifications keep the frame's answer.
    if (code != BN_CLICKED) return handled ? done : FALSE;
    switch (id) {
      case kAsBitmap:
      case kSubst: OnFontSubsRadioCheckClick(h, r, id); break;
      case kShowTable: OnShowTableBtnPushed(h, r); break;
      case kCaching: OnFontCachingCheckClick(h, r); break;
      // The two double-byte options have no side effects on other settings, so flipping the bit is
      // enough. It matches the box because initialisation set the box from the same bit.
      case kQuickPrint: r->pDevmode->featureFlags ^= QV40F_DBCS_QUICK; break;
      case kBaseline: r->pDevmode->flagsB ^= QV40B_BASELINE; break;
      case QV_ID_DEFAULT: OnFontDefaultBtnPushed(h, r); break;
      default: return handled ? done : FALSE;
    }
    return TRUE;
  }
  return handled ? done : FALSE;
}
