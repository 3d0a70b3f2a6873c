// The document settings dialog: paper source, paper, output tray, manual
// feed, orientation and copies, and the way into the option dialog. It
// edits its record's devmode in place; sub-dialogs work on a scratch copy
// and only the fields they own come back, on OK.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/formsinfo.h"
#include "settings/modelcaps.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

// Runs the document settings dialog on the devmode its record points to. Init fills the lists from
// the model and the devmode, and Command turns control notifications into changes of that devmode.
// The list builders leave state that the handlers need: gSourceIndex bounds the source list, and
// iFormerPaperIndex is the entry to return to after a refused paper. The lists must therefore be
// built before a selection is converted to an id. OK checks the copies, and the settings of an
// overlay form, before the dialog closes.
enum : INT {
  kSourceList = 10601,
  kPaperList = 10603,
  kTrayLabel = 10604,
  kTrayList = 10605,
  kManualFeed = 10606,
  kContinuous = 10607,
  kOrientIcon = 10609,
  kPortrait = 10610,
  kLandscape = 10611,
  kCopies = 10613,
  kOption = 10614,
  kVersion = 10001,
};

constexpr INT kCopiesChars = 4;
constexpr INT kNameChars = 100;
// Bits of wManualFeed. The continuous bit has a meaning only together with the manual one, so the
// code clears it whenever manual feed is off.
constexpr WORD kManualBit = 0x1, kContinuousBit = 0x2;
constexpr DWORD kOrderLeftRight = 0, kOrderTopBottom = 1;

// Module state: one document dialog at a time.
INT gSourceIndex = -1;
// List position of the last accepted paper, set when the list is built and after each accepted
// change; Refuse selects it again.
INT iFormerPaperIndex = 0;
BOOL fHelpMain = FALSE;

// The n-th name of a list of NUL-terminated names (bytes cb), or NULL.
const char* NthName(const BYTE* names, DWORD cb, INT n) {
  // The search for each terminator stops at cb, so a last name without one yields NULL. With "A",
  // NUL, "BC", NUL (5 bytes) and n = 1, the first NUL is at 1, pos becomes 2 and "BC" is returned.
  DWORD pos = 0;
  for (INT i = 0; pos < cb; ++i) {
    const void* nul = std::memchr(names + pos, 0, cb - pos);
    if (nul == nullptr) return nullptr;
    if (i == n) return reinterpret_cast<const char*>(names + pos);
    pos = static_cast<DWORD>(static_cast<const BYTE*>(nul) - names) + 1;
  }
  return nullptr;
}

bool Installed(const QVDEVMODE351* pdm, INT id) { return QVDoesOPSInstall(pdm, id) != FALSE; }

INT IndexOf(const WORD* ids, INT n, INT id) {
  for (INT i = 0; i < n; ++i)
    if (ids[i] == id) return i;
  return -1;
}


// The exclusive pair k counted from the first pair led by a standard source.
bool ExclPair(const QVMODELINFO* model, INT k, WORD* first, WORD* second) {
  // The offset counts single words while pairs are two words long, hence the halving: an offset of
  // 6 with k = 1 asks for pair 4. A negative offset means there is no such pair and ends the
  // callers' loops at once.
  const INT start = QVGetExclSPSOffset(model);
  if (start < 0) return false;
  return QVModelPair(model, model->sExclCount, model->sExclIndex, start / 2 + k, first, second);
}

// The ids the source list shows, in its order, and with names (max
// entries of QV_SOURCE_NAME_CHARS bytes, or NULL) their ANSI names; the
// count, or -1.
INT ShownSources(const QVMODELINFO* model, const QVDEVMODE351* pdm, const BYTE* names, DWORD cb, INT* ids,
                 CHAR (*text)[QV_SOURCE_NAME_CHARS], INT max) {
  WORD std[64];
  const INT nStd = QVModelSources(model, false, std, 64);
  INT opt[QV_OPT_SOURCES];
  const INT nOpt = QVSortedOptSources(pdm, opt);
  INT n = 0;
  for (INT i = 0; i < nStd + nOpt && n < max; ++i) {
    const INT source = i < nStd ? std[i] : opt[i - nStd];
    // The name goes into slot n before it is known whether the source is kept. A skipped source
    // does not advance n, so the next one overwrites the slot.
    const INT shown = QVGetExclSourceName(model, pdm, names, cb, source, text != nullptr ? text[n] : nullptr);
    if (shown < 0) return -1;
    // A partner already shown in place of its standard source is not listed twice.
    bool twice = false;
    for (INT k = 0; k < n; ++k) twice = twice || ids[k] == shown;
    if (shown > 0 && !twice) ids[n++] = shown;
  }
  return n;
}

// The paper list has one entry more than this count, because QVConvIndexToPID slips in the system
// form entry.
INT PaperCount(const QVMODELINFO* model) { return model->sStdPaperCount + model->sExtPaperCount; }


bool AddWide(HWND hDlg, INT id, LPCWSTR text) { return QVDlgSend(hDlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)) >= 0; }

// Keeps the page order possible for two pages per sheet: portrait turns top-to-bottom into
// left-to-right, and landscape forces top-to-bottom. Other page counts are left alone. It must run
// after the orientation is set.
void TwoUpOrder(PQVDEVMODE351 pdm) {
  if (pdm->dwPagesPerSheet != 2) return;
  if (pdm->dm.dmOrientation == DMORIENT_PORTRAIT) {
    if (pdm->dwLayoutOrder == kOrderTopBottom) pdm->dwLayoutOrder = kOrderLeftRight;
  } else {
    pdm->dwLayoutOrder = kOrderTopBottom;
  }
}

BOOL Fail(UINT message) {
  QVErrorDisp(message);
  return FALSE;
}

// Moves the list and the devmode together to the first entry. If that entry has no valid id, the
// devmode keeps its source.
void SelectFirstSource(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  QVDlgSend(hDlg, kSourceList, CB_SETCURSEL, 0);
  const INT sid = QVConvIndexToSID(model, pdm, 0);
  if (sid > 0) pdm->dm.dmDefaultSource = static_cast<SHORT>(sid);
}

// Undoes a paper choice in the list alone, so callers must use it before writing to the devmode.
// CB_SETCURSEL sends no CBN_SELCHANGE, so this does not start another paper change.
BOOL Refuse(HWND hDlg) {
  QVDlgSend(hDlg, kPaperList, CB_SETCURSEL, static_cast<WPARAM>(iFormerPaperIndex));
  return TRUE;
}

// The duplex question of a paper change: true to go on (dropDuplex tells
// whether the change, once accepted, turns duplex off).
bool DuplexAllows(const QVMODELINFO* model, const QVDEVMODE351* pdm, INT testPaper, bool* dropDuplex) {
  // Without duplex, or with a paper that allows it, there is nothing to ask.
  if (pdm->dwDuplex == 0 || QVIsDuplexPaper(testPaper, model)) return true;
  if (QVErrorDispYN(QV_MSG_NO_DUPLEX_SELECTED) != IDYES) return false;
  *dropDuplex = true;
  return true;
}

// Handles the system form entry: the form is picked in a sub-dialog on a scratch copy, and its
// paper fields are copied only after the index and duplex checks have passed.
BOOL SystemForm(HWND hDlg, PQVDLGPARAM rec, INT index) {
  PQVDEVMODE351 pdm = rec->pdm;
  QVSCRATCH s(rec);
  s.param.dwFromDocument = 1;
  const INT_PTR r = QVOpenScratch(hDlg, QV_DLG_SYSFORM, &s);
  if (r < 0) return Fail(QV_MSG_DIALOG_ERROR);
  if (r != IDOK) return Refuse(hDlg);
  // Form papers are numbered from QV_PAPER_FORM_FIRST, so the difference indexes the record's form
  // table: FIRST + 2 is the third entry. The test against cbForms keeps a number with no entry
  // from reading past the table.
  const INT k = s.dm.dm.dmPaperSize - QV_PAPER_FORM_FIRST;
  if (k < 0 || rec->pForms == nullptr || static_cast<DWORD>(k) >= rec->cbForms / sizeof(QVFORMENTRY))
    return Fail(QV_MSG_DIALOG_ERROR);
  const QVFORMENTRY& f = rec->pForms[k];
  // Duplex depends on the sheet that is really printed: with zoom on that is the form's output
  // paper, otherwise its standard paper.
  const INT test = pdm->dwZoom ? static_cast<SHORT>(f.dwOutPaper & 0xFFFF) : f.wStdPaper;
  bool drop = false;
  if (!DuplexAllows(rec->model, pdm, test, &drop)) return Refuse(hDlg);
  if (drop) pdm->dwDuplex = 0;
  pdm->dm.dmPaperSize = s.dm.dm.dmPaperSize;
  pdm->dm.dmPaperWidth = s.dm.dm.dmPaperWidth;
  pdm->dm.dmPaperLength = s.dm.dm.dmPaperLength;
  std::memcpy(pdm->dm.dmFormName, s.dm.dm.dmFormName, sizeof pdm->dm.dmFormName);
  iFormerPaperIndex = index;
  return TRUE;
}

// Takes a new paper in stages: duplex question, fit-page dialog for oversize papers, size dialog
// for the user paper, then the devmode and the zoom ratio. A refusal at any of these stages
// selects the former paper again.
BOOL PaperChange(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  const QVMODELINFO* model = rec->model;
  const INT index = static_cast<INT>(QVDlgSend(hDlg, kPaperList, CB_GETCURSEL));
  const INT id = QVConvIndexToPID(model, index);
  if (id < 0) return Fail(QV_MSG_DIALOG_ERROR);
  if (id == 0) return SystemForm(hDlg, rec, index);

  // Duplex is turned off only when the change is taken: a change refused
  // later on leaves the settings as they were.
  bool drop = false;
  if (pdm->dwDuplex) {
    INT test = id;
    // With zoom on, the sheet printed on is the output paper assigned to this paper, so that one
    // is tested for duplex. The table has QV_OUT_PAPERS entries, hence the bound on j.
    if (pdm->dwZoom) {
      const INT j = QVModelPaperIndex(model, id);
      if (j < 0 || j >= QV_OUT_PAPERS) return Fail(QV_MSG_DIALOG_ERROR);
      test = static_cast<SHORT>(pdm->dwOutPaper[j] & 0xFFFF);
    }
    if (!DuplexAllows(model, pdm, test, &drop)) return Refuse(hDlg);
  }

  bool fitted = false;
  // The user paper and the forms have no fixed size to look up, so the oversize test applies only
  // to ids outside that range.
  if (id < QV_PAPER_USER || id > QV_PAPER_FORM_LAST) {
    LONG w = 0, l = 0;
    if (QVGetPaperMMSize(id, &w, &l) != 1) return Fail(QV_MSG_DIALOG_ERROR);
    if (QVIsOverSizePaper(w, l, model)) {
      // An oversize paper needs zoom to fit, which is not combined with a page layout, so the
      // change is refused before a dialog opens.
      if (pdm->dwLayout) {
        QVErrorDisp(QV_MSG_LAYOUT_OVERSIZE);
        return Refuse(hDlg);
      }
      QVSCRATCH s(rec);
      s.dm.dm.dmPaperSize = static_cast<SHORT>(id);
      s.dm.dm.dmPaperWidth = static_cast<SHORT>(w);
      s.dm.dm.dmPaperLength = static_cast<SHORT>(l);
      // Hands the agreed duplex change to the fit-page dialog, whose own duplex value is copied
      // back on OK.
      if (drop) s.dm.dwDuplex = 0;
      const INT_PTR r = QVOpenScratch(hDlg, QV_DLG_FITPAGE, &s);
      if (r < 0) return Fail(QV_MSG_DIALOG_ERROR);
      if (r != IDOK) return Refuse(hDlg);
      pdm->dwZoom = 1;
      pdm->dwZoomMode = 1;
      pdm->dwZoomPaper = s.dm.dwZoomPaper;
      pdm->wZoomX = s.dm.wZoomX;
      pdm->wZoomY = s.dm.wZoomY;
      pdm->dwDuplex = s.dm.dwDuplex;
      std::memcpy(pdm->dwOutPaper, s.dm.dwOutPaper, sizeof pdm->dwOutPaper);
      fitted = true;
      drop = false;  // the fit-page dialog's duplex switch came back
    }
  }
  // Choosing the current paper again ends here, with two exceptions: the user paper, whose size
  // may be typed anew, and a paper just fitted, whose new zoom settings still need the steps
  // below.
  if (id == pdm->dm.dmPaperSize && id != QV_PAPER_USER && !fitted) return TRUE;

  if (id == QV_PAPER_USER) {
    QVSCRATCH s(rec);
    const INT_PTR r = QVOpenScratch(hDlg, QV_DLG_FREE, &s);
    if (r < 0) return Fail(QV_MSG_DIALOG_ERROR);
    if (r != IDOK) return Refuse(hDlg);
    if (drop) pdm->dwDuplex = 0;
    drop = false;
    // Asks about a user paper longer than the limit unless it already comes from the long-paper
    // source at a quality other than -4. Yes sets quality -3 and the first source; no leaves both
    // alone, and the size is taken either way.
    if ((model->dwCapFlags & QV_CAP_LONG_USER_SOURCE3) && static_cast<LONG>(s.dm.dwUserLength) > QV_LONG_USER_PAPER &&
        !(pdm->dm.dmPrintQuality != -4 && pdm->dm.dmDefaultSource == QV_LONG_PAPER_SOURCE) &&
        QVErrorDispYN(QV_MSG_LONG_PAPER_CHANGE) == IDYES) {
      pdm->dm.dmPrintQuality = -3;
      SelectFirstSource(hDlg, model, pdm);
    }
    pdm->dm.dmPaperSize = QV_PAPER_USER;
    pdm->dwUserUnit = s.dm.dwUserUnit;
    pdm->dwUserWidth = s.dm.dwUserWidth;
    pdm->dwUserLength = s.dm.dwUserLength;
    pdm->dm.dmPaperWidth = s.dm.dm.dmPaperWidth;
    pdm->dm.dmPaperLength = s.dm.dm.dmPaperLength;
  } else {
    pdm->dm.dmPaperSize = static_cast<SHORT>(id);
    LONG w = 0, l = 0;
    if (id < QV_PAPER_USER || id > QV_PAPER_FORM_LAST) {
      if (QVGetPaperMMSize(id, &w, &l) == 1) {
        pdm->dm.dmPaperWidth = static_cast<SHORT>(w);
        pdm->dm.dmPaperLength = static_cast<SHORT>(l);
      }
    }
  }
  if (drop) pdm->dwDuplex = 0;
  // The zoom ratio needs both the selected paper and the one printed on, and it is worked out
  // after the paper fields are set because both lookups read them.
  DWORD selected = 0, output = 0;
  if (!QVGetSelectPaper(pdm, rec->pForms, rec->cbForms, &selected, nullptr) ||
      !QVGetOutputPaper(pdm, model, rec->pForms, rec->cbForms, &output, nullptr))
    return FALSE;
  // The low word of the result is the ratio, and it serves both axes.
  const WORD ratio = static_cast<WORD>(QVCalculatePower(selected, output) & 0xFFFF);
  pdm->wZoomX = pdm->wZoomY = ratio;
  iFormerPaperIndex = index;
  return TRUE;
}

// Stores the chosen source, then enforces the rule PaperChange applies from the other side: a user
// paper over the length limit may come only from the long-paper source. Otherwise a message
// appears and the first source is selected.
BOOL SourceChange(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  const INT sid = QVConvIndexToSID(rec->model, pdm, static_cast<INT>(QVDlgSend(hDlg, kSourceList, CB_GETCURSEL)));
  if (sid < 0) return Fail(QV_MSG_DIALOG_ERROR);
  pdm->dm.dmDefaultSource = static_cast<SHORT>(sid);
  if ((rec->model->dwCapFlags & QV_CAP_LONG_USER_SOURCE3) && pdm->dm.dmPaperSize == QV_PAPER_USER &&
      pdm->dm.dmDefaultSource != QV_LONG_PAPER_SOURCE && static_cast<LONG>(pdm->dwUserLength) > QV_LONG_USER_PAPER) {
    QVErrorDisp(QV_MSG_LONG_PAPER_TRAY);
    SelectFirstSource(hDlg, rec->model, pdm);
  }
  return TRUE;
}

// What the option dialog owns, back from its scratch copy.
const QVFIELD kOptionFields[] = {
    QV_FIELD(dwCompress), QV_FIELD(dwGraphicsMode), QV_FIELD(dwZoom), QV_FIELD(dwFontSubst), QV_FIELD(dwOverlay),
    QV_FIELD(wOverlayNo), QV_FIELD(szOverlayName), QV_FIELD(dwTTCache), QV_FIELD(dwFineshade), QV_FIELD(sFsDensity),
    QV_FIELD(sFsBright), QV_FIELD(ca),
    // High-speed graphics to the duplex-unit flag: fifteen u32 fields.
    QV_FIELDS_TO(dwHighSpeed, dwUserForms), QV_FIELD(dm.dmDuplex), QV_FIELD(wZoomX), QV_FIELD(wZoomY),
    QV_FIELD(dwLayout), QV_FIELD(dwLayoutOrder), QV_FIELD(dwPagesPerSheet), QV_FIELD(dwBookbind),
    QV_FIELD(dwManualFeedOpt), QV_FIELD(dwBaseLineAdj), QV_FIELD(dm.dmPrintQuality), QV_FIELD(dwUserUnit),
    QV_FIELD(dwUserWidth), QV_FIELD(dwUserLength), QV_FIELD(wDensity), QV_FIELD(dm.dmPaperWidth),
    QV_FIELD(dm.dmPaperLength), QV_FIELDS_TO(lOverlayHandle, wReserved950), QV_FIELD(dwZoomMode), QV_FIELD(dwFitPlace),
    QV_FIELD(dwStamp), QV_FIELD(dwStampFirstOnly), QV_FIELD(dwStampShipped), QV_FIELD(Stamp),
};
// The range above is copied as one block, so a field added or removed between these two would
// silently change what comes back from the option dialog. This stops the build instead.
static_assert(offsetof(QVDEVMODE351, dwUserForms) - offsetof(QVDEVMODE351, dwHighSpeed) == 15 * sizeof(DWORD));

// Runs the option dialog on a scratch copy. A negative result is a failure, and anything but OK
// drops the copy with the devmode unchanged.
BOOL OptionButton(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  QVSCRATCH s(rec);
  const LONG r = QVDoAdvancedDialog(hDlg, &s.param);
  if (r < 0) return FALSE;
  if (r != IDOK) return TRUE;
  QVTakeFields(pdm, &s.dm, kOptionFields, sizeof kOptionFields / sizeof kOptionFields[0]);
  // The paper number is not among the copied fields, so a difference here shows that the dialog
  // changed it.
  if (s.dm.dm.dmPaperSize != pdm->dm.dmPaperSize) {
    // A user-defined size was entered there.
    pdm->dm.dmPaperSize = QV_PAPER_USER;
    if (s.dm.dm.dmDefaultSource != pdm->dm.dmDefaultSource) {
      // The source must be stored before the list is rebuilt, because QVMakeSourceList selects the
      // entry that matches the devmode.
      pdm->dm.dmDefaultSource = s.dm.dm.dmDefaultSource;
      if (QVMakeSourceList(hDlg, rec->model, pdm) < 0) return Fail(QV_MSG_DIALOG_ERROR);
    }
    if (QVMakePaperList(hDlg, rec->model, pdm) < 0) return Fail(QV_MSG_DIALOG_ERROR);
  }
  pdm->dwZoomPaper = s.dm.dwZoomPaper;
  std::memcpy(pdm->dwOutPaper, s.dm.dwOutPaper, sizeof pdm->dwOutPaper);
  return TRUE;
}

BOOL Confirm(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  WCHAR text[kCopiesChars + 2] = {};
  // The limit includes the terminator, so at most four characters are read and 9999 is the largest
  // count, which fits a SHORT.
  GetDlgItemTextW(hDlg, kCopies, text, kCopiesChars + 1);
  BOOL number = text[0] != 0;
  LONG copies = 0;
  // A leading minus is skipped here and applied afterwards, so "-5" becomes -5 and fails the range
  // test, as does a lone "-" with its 0. "12a" clears number and fails too.
  for (INT i = 0; text[i]; ++i) {
    if (i == 0 && text[i] == u'-') continue;
    if (text[i] < u'0' || text[i] > u'9') number = FALSE;
    else copies = copies * 10 + (text[i] - u'0');
  }
  if (text[0] == u'-') copies = -copies;
  if (!number || copies < 1 || copies > rec->model->sMaxCopies) {
    QVErrorDisp(QV_MSG_BAD_COPIES);
    SetFocus(GetDlgItem(hDlg, kCopies));
    return TRUE;
  }
  // Stored before the overlay check because QVFormConfirm is given the devmode. If that check
  // fails, the dialog stays open with the new count already in it.
  pdm->dm.dmCopies = static_cast<SHORT>(copies);
  // An overlay form goes out only with settings the forms service accepts
  // for it; otherwise the dialog stays open.
  if (pdm->dwOverlay == 1 && QVFormConfirm(hDlg, rec->hPrinter, pdm, rec->model) != 1) return TRUE;
  return QVDlgEnd(hDlg, IDOK);
}

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  PQVDLGPARAM rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  // No F1 hook here, unlike the dialogs it opens: only its Help button
  // shows help.
  fHelpMain = FALSE;
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return Fail(QV_MSG_INIT_FAILED);
  PQVDEVMODE351 pdm = rec->pdm;
  QVDlgSetTitle(hDlg, rec->pTitle);
  TwoUpOrder(pdm);
  // Any orientation other than portrait is shown as landscape.
  QVSetOrientation(hDlg, pdm->dm.dmOrientation == DMORIENT_PORTRAIT ? kPortrait : kLandscape);
  QVDlgSend(hDlg, kCopies, EM_LIMITTEXT, kCopiesChars);
  SetDlgItemInt(hDlg, kCopies, static_cast<UINT>(pdm->dm.dmCopies), TRUE);
  // Besides filling the lists, these calls set gSourceIndex and iFormerPaperIndex, without which
  // later selections could not be converted or put back.
  if (QVMakeSourceList(hDlg, rec->model, pdm) < 0 || QVMakePaperList(hDlg, rec->model, pdm) < 0)
    return Fail(QV_MSG_INIT_FAILED);
  QVMakeOutputTrayCombo(hDlg, rec->model, pdm);
  // Manual feed controls.
  if (!(rec->model->dwDlgFlags & QV_DLG_MANUAL_FEED)) {
    QVDlgDispWindow(hDlg, kManualFeed, FALSE);
    QVDlgDispWindow(hDlg, kContinuous, FALSE);
  } else {
    CheckDlgButton(hDlg, kManualFeed, (pdm->wManualFeed & kManualBit) ? BST_CHECKED : BST_UNCHECKED);
    // A devmode may arrive with the continuous bit but no manual feed. The stray bit is cleared so
    // that the stored value agrees with the disabled box.
    if (!(pdm->wManualFeed & kManualBit)) {
      pdm->wManualFeed &= static_cast<WORD>(~kContinuousBit);
      CheckDlgButton(hDlg, kContinuous, BST_UNCHECKED);
      QVDlgEnable(hDlg, kContinuous, FALSE);
    } else {
      CheckDlgButton(hDlg, kContinuous, (pdm->wManualFeed & kContinuousBit) ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  QVDlgSetPosition(hDlg);
  return TRUE;
}

BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (rec == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case kSourceList: return code == CBN_SELCHANGE ? SourceChange(hDlg, rec) : FALSE;
    case kPaperList: return code == CBN_SELCHANGE ? PaperChange(hDlg, rec) : FALSE;
    case kTrayList:
      if (code == CBN_SELCHANGE) {
        const LRESULT i = QVDlgSend(hDlg, kTrayList, CB_GETCURSEL);
        // The tray id is kept as the entry's item data, since a position in the list says nothing
        // about the id.
        if (i >= 0) pdm->wOutTray = static_cast<WORD>(QVDlgSend(hDlg, kTrayList, CB_GETITEMDATA, static_cast<WPARAM>(i)));
      }
      return TRUE;
    case kManualFeed:
      if (code != BN_CLICKED) return FALSE;
      if (IsDlgButtonChecked(hDlg, kManualFeed) == BST_CHECKED) {
        pdm->wManualFeed |= kManualBit;
        QVDlgEnable(hDlg, kContinuous, TRUE);
      } else {
        // Both bits go together, and the continuous box is cleared and disabled to match.
        pdm->wManualFeed &= static_cast<WORD>(~(kManualBit | kContinuousBit));
        CheckDlgButton(hDlg, kContinuous, BST_UNCHECKED);
        QVDlgEnable(hDlg, kContinuous, FALSE);
      }
      return TRUE;
    case kContinuous:
      if (code != BN_CLICKED) return FALSE;
      if (IsDlgButtonChecked(hDlg, kContinuous) == BST_CHECKED) pdm->wManualFeed |= kContinuousBit;
      else pdm->wManualFeed &= static_cast<WORD>(~kContinuousBit);
      return TRUE;
    case kPortrait:
    case kLandscape:
      pdm->dm.dmOrientation = id == kPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
      // The new orientation may rule out the current two-up order, so the order is adjusted right
      // after it.
      TwoUpOrder(pdm);
      QVSetOrientation(hDlg, id);
      return TRUE;
    case kOption: return OptionButton(hDlg, rec);
    case IDOK: return Confirm(hDlg, rec);
    // Nothing is rolled back here: what was edited in place so far stays in the record's devmode.
    case IDCANCEL:
      return QVDlgEnd(hDlg, IDCANCEL);
    case kVersion:
      if (QVDialogBox(QVModule(), QV_DLG_ABOUT, hDlg, FnAboutDialog) < 0) return Fail(QV_MSG_DIALOG_ERROR);
      return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_DOCUMENT, rec->hPrinter);
      fHelpMain = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

INT QVShownSources(const QVMODELINFO* model, const QVDEVMODE351* pdm, const BYTE* names, DWORD cbNames, INT* ids,
                   CHAR (*text)[QV_SOURCE_NAME_CHARS], INT max) {
  return ShownSources(model, pdm, names, cbNames, ids, text, max);
}

// With gSourceIndex at -1, QVConvIndexToSID refuses every index until a source list has been built
// again.
void QVResetMainDialogState(void) {
  gSourceIndex = -1;
  iFormerPaperIndex = 0;
  fHelpMain = FALSE;
}

// Decides what the list shows for one source. The result is the id to show, 0 when the source is
// not to be listed, or -1 on failure. An installed option that excludes a standard source is shown
// in that source's place.
INT QVGetExclSourceName(const QVMODELINFO* model, const QVDEVMODE351* pdm, const BYTE* names, DWORD cbNames,
                        INT sourceId, LPSTR name) {
  if (model == nullptr || pdm == nullptr) return -1;
  WORD std[64], opt[64];
  const INT nStd = QVModelSources(model, false, std, 64);
  const INT nOpt = QVModelSources(model, true, opt, 64);
  INT shown = sourceId;
  bool optional = false;
  if (Installed(pdm, sourceId)) {
    WORD a = 0, b = 0;
    // The option of an exclusive pair appears where its standard partner would be, so it gets no
    // entry of its own. With pair (1, 5) and 5 installed, asking for 1 gives 5 and asking for 5
    // gives 0.
    for (INT k = 0; ExclPair(model, k, &a, &b); ++k)
      if (b == sourceId) return 0;
    optional = true;
  } else {
    // Neither installed nor one of the model's standard sources, so it is left out without an
    // error.
    if (IndexOf(std, nStd, sourceId) < 0) return 0;
    WORD a = 0, b = 0;
    for (INT k = 0; ExclPair(model, k, &a, &b); ++k)
      if (a == sourceId && Installed(pdm, b)) {
        shown = b;
        optional = true;
        break;
      }
  }
  // The id to show must stand in the model's own table of its kind, because its position there
  // also selects the name.
  if ((optional ? IndexOf(opt, nOpt, shown) : IndexOf(std, nStd, shown)) < 0) return -1;
  if (name != nullptr && QVSourceNameOf(model, names, cbNames, shown, optional, name) < 0) return -1;
  return shown;
}

INT QVSourceNameOf(const QVMODELINFO* model, const BYTE* names, DWORD cbNames, INT sourceId, BOOL optional,
                   LPSTR name) {
  WORD std[64], opt[64];
  const INT nStd = QVModelSources(model, false, std, 64);
  const INT nOpt = QVModelSources(model, true, opt, 64);
  const INT pos = optional ? IndexOf(opt, nOpt, sourceId) : IndexOf(std, nStd, sourceId);
  if (pos < 0 || names == nullptr || name == nullptr) return -1;
  // The names come in two blocks, each with the standard sources first and the optional ones after
  // them; the second block is used when QVLangIsSupport says no. With 3 standard and 2 optional
  // sources, the second option is name 4 in the first block and name 9 in the second.
  const INT english = QVLangIsSupport() ? 0 : nStd + nOpt;
  const char* s = NthName(names, cbNames, english + (optional ? nStd : 0) + pos);
  if (s == nullptr) return -1;
  INT i = 0;
  // A longer name is cut so that the terminator still fits the caller's buffer.
  for (; s[i] && i < QV_SOURCE_NAME_CHARS - 1; ++i) name[i] = s[i];
  name[i] = 0;
  return 1;
}

BOOL QVDoesOPSInstall(const QVDEVMODE351* pdm, INT sourceId) {
  // The count comes from the devmode and may be anything, so it is held between 0 and the size of
  // dwOptSources.
  const LONG n = pdm->lOptSourceCount < 0 ? 0 : pdm->lOptSourceCount > QV_OPT_SOURCES ? QV_OPT_SOURCES
                                                                                     : pdm->lOptSourceCount;
  for (LONG i = 0; i < n; ++i)
    if (static_cast<INT>(pdm->dwOptSources[i]) == sourceId) return TRUE;
  return FALSE;
}

// Writes the installed options in ascending order by picking, at each step, the smallest id above
// the last one. Duplicates fall away: 7, 3, 7, 5 gives 3, 5, 7, and the fourth step finds nothing
// and stops. The buffer out needs room for QV_OPT_SOURCES ids.
INT QVSortedOptSources(const QVDEVMODE351* pdm, INT* out) {
  INT n = 0;
  LONG last = -1;
  const LONG count = pdm->lOptSourceCount < 0 ? 0 : pdm->lOptSourceCount > QV_OPT_SOURCES ? QV_OPT_SOURCES
                                                                                         : pdm->lOptSourceCount;
  for (LONG step = 0; step < count; ++step) {
    LONG best = -1;
    for (LONG i = 0; i < count; ++i) {
      const LONG v = static_cast<LONG>(pdm->dwOptSources[i]);
      if (v > last && (best < 0 || v < best)) best = v;
    }
    if (best < 0) break;
    out[n++] = best;
    last = best;
  }
  return n;
}

// Rebuilds the source list and selects the devmode's source. The result is the index of the last
// entry, so a list that ends up empty gives -1 and counts as a failure for the callers.
INT QVMakeSourceList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  SourceNames names(model);
  if (names.bytes == nullptr) return -1;
  QVDlgSend(hDlg, kSourceList, CB_RESETCONTENT);
  constexpr INT kMax = 64 + QV_OPT_SOURCES;
  INT ids[kMax];
  auto* text = static_cast<CHAR(*)[QV_SOURCE_NAME_CHARS]>(GlobalAlloc(GPTR, kMax * QV_SOURCE_NAME_CHARS));
  if (text == nullptr) return -1;
  const INT n = ShownSources(model, pdm, names.bytes, names.cb, ids, text, kMax);
  INT selected = 0;  // a source that is not listed shows the first entry
  bool ok = n >= 0;
  for (INT i = 0; ok && i < n; ++i) {
    LPWSTR wide = QVMultibyteToUnicode(text[i]);
    ok = wide != nullptr && AddWide(hDlg, kSourceList, wide);
    if (wide != nullptr) GlobalFree(wide);
    if (ids[i] == pdm->dm.dmDefaultSource) selected = i;
  }
  GlobalFree(text);
  if (!ok) return -1;
  // Set only after every entry was added, so the bound matches what the list holds.
  gSourceIndex = n - 1;
  QVDlgSend(hDlg, kSourceList, CB_SETCURSEL, static_cast<WPARAM>(selected));
  return gSourceIndex;
}

// Works the list out afresh with the rules that filled it, so the installed options in the devmode
// must not have changed since. No names are requested, which is why names.bytes is not checked. An
// index of -1, as for no selection, gives -1.
INT QVConvIndexToSID(const QVMODELINFO* model, const QVDEVMODE351* pdm, INT index) {
  if (index < 0 || index > gSourceIndex) return -1;
  SourceNames names(model);
  INT ids[64 + QV_OPT_SOURCES];
  const INT n = ShownSources(model, pdm, names.bytes, names.cb, ids, nullptr, 64 + QV_OPT_SOURCES);
  return index < n ? ids[index] : -1;
}

INT QVMakePaperList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  const INT n = PaperCount(model);
  if (n < 1) return -1;
  QVDlgSend(hDlg, kPaperList, CB_RESETCONTENT);
  const INT id = pdm->dm.dmPaperSize;
  const bool form = id >= QV_PAPER_FORM_FIRST && id <= QV_PAPER_FORM_LAST;
  INT selected = -1;
  // Runs up to and including n, because the system form entry comes on top of the model's papers.
  for (INT i = 0; i <= n; ++i) {
    const INT pid = QVConvIndexToPID(model, i);
    if (pid < 0) return -1;
    const UINT sid = pid == 0 ? QVSTR_SYSTEM_FORM_DLG : pid == QV_PAPER_USER ? QVSTR_USER_SIZE_DLG : QVSTR_PAPER_BASE + pid;
    WCHAR text[kNameChars] = {};
    if (QVLoadStringW(QVModule(), sid, text, kNameChars) == 0) return -1;
    if (!AddWide(hDlg, kPaperList, text)) return -1;
    // Every form paper is represented by the single system form entry, whose id is 0.
    if ((pid != 0 && pid == id) || (pid == 0 && form)) selected = i;
  }
  // A paper that is not listed shows the first entry; the devmode keeps it.
  if (selected < 0) selected = 0;
  QVDlgSend(hDlg, kPaperList, CB_SETCURSEL, static_cast<WPARAM>(selected));
  iFormerPaperIndex = selected;
  return n;
}

// The system form entry sits just before the model's last paper. With 10 papers, indexes 0 to 8
// are papers 0 to 8, index 9 is the system form (0) and index 10 is paper 9.
INT QVConvIndexToPID(const QVMODELINFO* model, INT index) {
  const INT n = PaperCount(model);
  if (index < 0 || index > n) return -1;
  if (index == n - 1) return 0;
  WORD id = 0;
  if (!QVModelPaper(model, index == n ? n - 1 : index, &id, nullptr)) return -1;
  return id;
}

// Looks through the standard trays first and then the optional ones; 0 means the model knows no
// such tray.
INT QVGetOutputTrayStringID(const QVMODELINFO* model, INT trayId) {
  WORD t = 0, s = 0;
  for (INT k = 0; QVModelPair(model, model->sStdTrayCount, model->sStdTrayIndex, k, &t, &s); ++k)
    if (t == trayId) return s;
  for (INT k = 0; QVModelPair(model, model->sOptTrayCount, model->sOptTrayIndex, k, &t, &s); ++k)
    if (t == trayId) return s;
  return 0;
}

INT QVMakeOutputTrayCombo(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  // A model without optional trays offers no choice, so the label and the list are removed
  // altogether.
  if (model->sOptTrayCount == 0) {
    DestroyWindow(GetDlgItem(hDlg, kTrayLabel));
    DestroyWindow(GetDlgItem(hDlg, kTrayList));
    return 1;
  }
  QVDlgSend(hDlg, kTrayList, CB_RESETCONTENT);
  INT selected = 0, n = 0;
  // Adds one tray with its id as item data. A tray that could not be added does not advance n, so
  // selected stays a valid position.
  auto add = [&](INT tray, INT sid) {
    WCHAR text[kNameChars] = {};
    QVLoadStringW(QVModule(), static_cast<UINT>(sid), text, kNameChars);
    const LRESULT at = QVDlgSend(hDlg, kTrayList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) return;
    QVDlgSend(hDlg, kTrayList, CB_SETITEMDATA, static_cast<WPARAM>(at), tray);
    if (tray == pdm->wOutTray) selected = n;
    ++n;
  };
  WORD t = 0, s = 0;
  for (INT k = 0; QVModelPair(model, model->sStdTrayCount, model->sStdTrayIndex, k, &t, &s); ++k) add(t, s);
  // Keeps a count from the devmode within the wOutTrays array.
  const INT installed = pdm->wOutTrayCount > QV_OUT_TRAYS ? QV_OUT_TRAYS : pdm->wOutTrayCount;
  for (INT k = 0; k < installed; ++k) add(pdm->wOutTrays[k], QVGetOutputTrayStringID(model, pdm->wOutTrays[k]));
  QVDlgSend(hDlg, kTrayList, CB_SETCURSEL, static_cast<WPARAM>(selected));
  return 1;
}

// Sets the radio and the matching icon. STM_SETICON answers with the icon it replaced, so the
// result is 1 only when the control already had one; the callers here ignore it.
INT QVSetOrientation(HWND hDlg, INT radioId) {
  CheckRadioButton(hDlg, kPortrait, kLandscape, radioId);
  HICON icon = LoadIconW(QVModule(), MAKEINTRESOURCEW(radioId == kPortrait ? QV_ICON_PORTRAIT : QV_ICON_LANDSCAPE));
  if (icon == nullptr) return -1;
  return QVDlgSend(hDlg, kOrientIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon)) != 0 ? 1 : -1;
}

// Colour messages are answered first, since their brush must be the procedure's direct result.
KRT_EXPORT INT_PTR CALLBACK FnMainDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
