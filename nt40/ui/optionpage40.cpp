// setup40's Option page: the graphic mode and bitmap compression of the
// document, and the equipment the printer's settings say is installed,
// shown read-only (it is edited on the device sheet).
#include <string>

#include "nt351/ui/common/dlghelp.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/stamp40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr int kMode = 10901, kCompress = 10902, kMemory = 10905, kCards = 10908, kSources = 10910,
              kTraysGroup = 10911, kTrays = 10912, kDuplex = 10913;
// String ids for the mode list and for the one line that stands in an equipment list with nothing
// to show.
constexpr UINT kStrStandard = 261, kStrRaster = 260, kStrNoFont = 202, kStrNoSource = 203, kStrNoTray = 215;
constexpr UINT kMsgRasterStamp = 9010, kMsgCompress = 9007, kMsgPoor = 9503;
// The raster entry's index in the mode list, which holds only while MakeBitimageCombo adds the
// standard string first and the raster string second.
constexpr INT kModeRaster = 1;
// A negative dmPrintQuality is one of Windows' DMRES levels rather than a count of dots per inch;
// -3 is DMRES_MEDIUM.
constexpr SHORT kQuality300 = -3;
constexpr DWORD kToningGraphics = 0x1;
constexpr INT kTextChars = 64;

bool Compressed(const QVUIDATA* r) { return (r->pDevmode->featureFlags & QV40F_COMPRESS) != 0; }

// A string of the record's language added to a list; nothing for an
// empty one (an id with no text).
void AddString(HWND h, const QVUIDATA* r, int list, UINT msg, UINT id) {
  WCHAR text[kTextChars] = {};
  if (id != 0 && QVLoadString(QVModule40(), static_cast<INT>(id), text, kTextChars, QVUIEnglish(r)) > 0)
    QVDlgSend(h, list, msg, 0, reinterpret_cast<LPARAM>(text));
}

// Turns each id into a string id through the name callback and lists its text. An id whose name is
// 0 or has no text adds no line, so the test for the "none" string asks the list box for its count
// instead of looking at count: two unknown ids still end in that string. The list is then disabled
// because it is only for display.
void Fill(HWND h, const QVUIDATA* r, int list, const WORD* ids, WORD count, WORD (*name)(const QVUIDATA*, WORD),
          UINT none) {
  QVDlgSend(h, list, LB_RESETCONTENT);
  for (WORD k = 0; k < count; ++k) AddString(h, r, list, LB_ADDSTRING, name(r, ids[k]));
  if (QVDlgSend(h, list, LB_GETCOUNT) == 0) AddString(h, r, list, LB_ADDSTRING, none);
  QVDlgEnable(h, list, FALSE);
}

// Keeps a count taken from the property record within the array it describes: with room for 8, a
// count of 12 gives 8 and a count of 3 stays 3.
WORD Limit(WORD count, size_t capacity) { return count < capacity ? count : static_cast<WORD>(capacity); }

// Rebuilds the list from the record, so it can be called again at any time without doubling the
// entries. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not run OnBitimageComboChange.
void MakeBitimageCombo(HWND h, PQVUIDATA r) {
  QVDlgSend(h, kMode, CB_RESETCONTENT);
  AddString(h, r, kMode, CB_ADDSTRING, kStrStandard);
  AddString(h, r, kMode, CB_ADDSTRING, kStrRaster);
  QVDlgSend(h, kMode, CB_SETCURSEL, QVUIRaster(r) ? kModeRaster : 0);
}

void InitializeCompressionCheck(HWND h, PQVUIDATA r) {
  CheckDlgButton(h, kCompress, Compressed(r) ? BST_CHECKED : BST_UNCHECKED);
}

void DisplayMemorySize(HWND h, PQVUIDATA r) {
  // Decimal digits are ASCII, so widening them one char at a time gives valid UTF-16.
  const std::u16string text = [](DWORD v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  }(r->pProperty->memoryInstalled);
  SetDlgItemTextW(h, kMemory, text.c_str());
}

// A font card by the model's font-card list (card id, a second word, name
// string id); 0 for a card the model does not list.
WORD CardName(const QVUIDATA* r, WORD card) {
  const QVMODELINFO40* m = r->pModel;
  // The list is flat with three words to a card: for k = 2 the card id is w[6] and its name id
  // w[8]. A null list skips the loop and gives 0.
  const WORD* w = QV40ModelList(m, m->wFontCardIndex, m->wFontCardCount, 3);
  for (WORD k = 0; w != nullptr && k < m->wFontCardCount; ++k)
    if (w[3 * k] == card) return w[3 * k + 2];
  return 0;
}
WORD SourceName(const QVUIDATA* r, WORD id) { return TrayIdToNamestringId(r->pModel, id); }
WORD TrayName(const QVUIDATA* r, WORD id) { return QVGetOutputTrayStringID(r->pModel, id); }

void DisplayOptionFontCard(HWND h, PQVUIDATA r) {
  const QVDEVPROPERTY* p = r->pProperty;
  Fill(h, r, kCards, p->fontCards, Limit(p->fontCardCount, std::size(p->fontCards)), CardName, kStrNoFont);
}

void DisplayOptionSource(HWND h, PQVUIDATA r) {
  const QVDEVPROPERTY* p = r->pProperty;
  Fill(h, r, kSources, p->optSources, Limit(p->optSourceCount, std::size(p->optSources)), SourceName, kStrNoSource);
}

void DisplayOptionOutputTray(HWND h, PQVUIDATA r) {
  // A model with no optional trays loses the group box and the list together, and the return keeps
  // Fill from addressing a destroyed control.
  if (r->pModel->wOptTrayCount == 0) {
    DestroyWindow(GetDlgItem(h, kTraysGroup));
    DestroyWindow(GetDlgItem(h, kTrays));
    return;
  }
  const QVDEVPROPERTY* p = r->pProperty;
  Fill(h, r, kTrays, p->optTrays, Limit(p->optTrayCount, std::size(p->optTrays)), TrayName, kStrNoTray);
}

void DisplayDuplexUnitStatus(HWND h, PQVUIDATA r) {
  // The control stays only when the model can take the unit and the property record says it is
  // fitted; either one missing removes it.
  if (!(r->pModel->wDuplexFit & QV40_DUPLEX_FITS) || !(r->pProperty->unitFlags & QV40_UNIT_DUPLEX))
    DestroyWindow(GetDlgItem(h, kDuplex));
}

// Raster output is slow without compression: the user is offered it.
void OfferCompression(HWND h, PQVUIDATA r) {
  // Answering anything but Yes leaves both the flag and the box as they were.
  if (Compressed(r) || !QVUIRaster(r)) return;
  if (ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_WARNING, kMsgCompress, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  r->pDevmode->featureFlags |= QV40F_COMPRESS;
  CheckDlgButton(h, kCompress, BST_CHECKED);
}

void OnBitimageComboChange(HWND h, PQVUIDATA r) {
  r->wDocRefreshBits |= QV_DOCREFRESH_FONT | QV_DOCREFRESH_LAYOUT | QV_DOCREFRESH_BASIC | QV_DOCREFRESH_GRAPHICS;
  PQVDEVMODE40 dm = r->pDevmode;
  if (QVDlgSend(h, kMode, CB_GETCURSEL) == kModeRaster) {
    dm->featureFlags |= QV40F_RASTER;
    // The message has only an OK button: a watermark is switched off whenever raster mode is
    // chosen.
    if (dm->watermarkFlags & QV_STAMP_FLAG_ON) {
      ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_WARNING, kMsgRasterStamp, MB_OK | MB_ICONEXCLAMATION);
      dm->watermarkFlags &= static_cast<WORD>(~QV_STAMP_FLAG_ON);
    }
  } else {
    dm->featureFlags &= static_cast<WORD>(~QV40F_RASTER);
  }
  // Only the finding the message speaks of lowers the resolution.
  WORD finding = 0;
  if (IsPoorDevmode(r, &finding) && (finding & QV_POOR_LONG_PAPER)) {
    ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_ERROR, kMsgPoor, MB_OK | MB_ICONEXCLAMATION);
    dm->dm.dmPrintQuality = kQuality300;
    MakeBitimageCombo(h, r);
  }
  // Comes after the mode flag is settled, since the offer depends on raster mode being on.
  OfferCompression(h, r);
  QVRedrawPreview(h);
}

void OnCompressionCheckClick(HWND h, PQVUIDATA r) {
  // The flag is flipped without reading the box, so the two must already agree. Clearing it in
  // raster mode brings up the offer at once, and a Yes sets the flag and the box again.
  r->pDevmode->featureFlags ^= QV40F_COMPRESS;
  OfferCompression(h, r);
}

void OnAdvancedDefaultBtnPushed(HWND h, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  // Tested before the raster bit is cleared below; afterwards the old mode could no longer be
  // told.
  if (QVUIRaster(r)) r->wDocRefreshBits |= QV_DOCREFRESH_FONT | QV_DOCREFRESH_BASIC | QV_DOCREFRESH_GRAPHICS;
  dm->featureFlags &= static_cast<WORD>(~QV40F_RASTER);
  QVDlgSend(h, kMode, CB_SETCURSEL, 0);
  dm->featureFlags |= QV40F_COMPRESS;
  // Works on the same flag word, so the check box is drawn only after it, from the final flags.
  ToningDefaultDevmode(r->pModel->wModelId, &dm->featureFlags, nullptr, nullptr, nullptr, kToningGraphics);
  InitializeCompressionCheck(h, r);
  QVRedrawPreview(h);
  SetFocus(GetDlgItem(h, kMode));
}

}  // namespace

INT_PTR CALLBACK fnAdvancedPage(HWND h, UINT m, WPARAM w, LPARAM l) {
  BOOL handled = FALSE;
  // The shared frame gets every message first, and the record is looked up only after it has run.
  const INT_PTR done = QVPageFrame(h, m, w, l, QVPageDef(QV_PAGE_OPTION), &handled);
  PQVUIDATA r = QVPageRecord(h);
  // The handlers below use these pointers unchecked, so without all of them the message gets only
  // the frame's answer.
  if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr || r->pProperty == nullptr)
    return handled ? done : FALSE;
  switch (m) {
    case WM_INITDIALOG:
      MakeBitimageCombo(h, r);
      InitializeCompressionCheck(h, r);
      DisplayMemorySize(h, r);
      DisplayOptionFontCard(h, r);
      DisplayOptionSource(h, r);
      DisplayOptionOutputTray(h, r);
      DisplayDuplexUnitStatus(h, r);
      return TRUE;
    case WM_NOTIFY:
      // The mode list is read again each time the page comes to the front, so it shows the
      // record's present mode.
      if (l != 0 && reinterpret_cast<const NMHDR*>(l)->code == static_cast<UINT>(PSN_SETACTIVE)) MakeBitimageCombo(h, r);
      return done;
    case WM_COMMAND: {
      const WORD id = LOWORD(w), code = HIWORD(w);
      if (id == kMode && code == CBN_SELCHANGE) OnBitimageComboChange(h, r);
      else if (id == kCompress && code == BN_CLICKED) OnCompressionCheckClick(h, r);
      else if (id == QV_ID_DEFAULT && code == BN_CLICKED) OnAdvancedDefaultBtnPushed(h, r);
      else return handled ? done : FALSE;
      return TRUE;
    }
    default: return handled ? done : FALSE;
  }
}
