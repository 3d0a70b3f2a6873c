// The printer dialog: which paper is loaded in each paper source of the
// printer, the current source and its paper, and the ways into the printer's
// panel settings, its equipment and the version box. It edits the printer's
// installation settings in place; PrinterProperties stores them when the
// dialog ends with OK and the user may change them. Sub-dialogs work on a
// copy, and only the fields they own come back, on OK.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/halftone.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

enum : INT {
  kSourceList = 10101,
  kSourceName = 10103,
  kPaperBox = 10105,
  kPrinterSetting = 10106,
  kEquipment = 10107,
  kHalftoning = 10108,
  kVersion = 10001,
};

constexpr SHORT kAutoSource = 7;  // DMBIN_AUTO: never a line of the list
constexpr INT kListTab = 80;
constexpr INT kPaperNameChars = 60;
constexpr INT kLineChars = QV_SOURCE_NAME_CHARS + kPaperNameChars + 2;
constexpr INT kMaxLines = 64 + QV_OPT_SOURCES;
constexpr UINT kMsgNoPaper = 10209;

// Module state: one printer dialog at a time.
INT iDefSource = 0;         // the current source id
INT gpSourceIndex = -1;     // index of the last line of the source list
INT iOldPaperIndex = 0;     // selected item of the paper-size box
INT iSysFormIndex = -1;     // the "System Registered Form..." item
BOOL fCDntCancel = FALSE;   // no paper anywhere when the dialog opened
BOOL bHelpPrinter = FALSE;

BOOL Fail(UINT message) {
  QVErrorDisp(message);
  return TRUE;
}

INT PairCount(const QVDEVMODE351* pdm) {
  return pdm->dwTrayCount > QV_TRAY_PAPERS ? QV_TRAY_PAPERS : static_cast<INT>(pdm->dwTrayCount);
}

// One line of the source list: the source it selects and the pair whose
// paper it shows.
struct SourceLine {
  INT source, pair;
  CHAR name[QV_SOURCE_NAME_CHARS];
};

// The lines in list order: the standard sources but automatic selection
// (each as its installed exclusive partner when it has one) with the pair
// of their position, then the other installed optional sources in
// ascending id order with their slot's pair. The count, or negative.
INT SourceLines(const QVMODELINFO* model, const QVDEVMODE351* pdm, const BYTE* names, DWORD cb, SourceLine* lines,
                INT max) {
  WORD std[64];
  const INT nStd = QVModelSources(model, false, std, 64);
  INT n = 0;
  for (INT i = 0; i < nStd && n < max; ++i) {
    if (std[i] == kAutoSource) continue;
    SourceLine& l = lines[n];
    const INT shown = QVGetExclSourceName(model, pdm, names, cb, std[i], l.name);
    if (shown < 0) return shown;
    if (shown == 0) continue;
    l.source = shown;
    l.pair = i;
    ++n;
  }
  INT opt[QV_OPT_SOURCES];
  const INT nOpt = QVSortedOptSources(pdm, opt);
  for (INT k = 0; k < nOpt && n < max; ++k) {
    SourceLine& l = lines[n];
    const INT shown = QVGetExclSourceName(model, pdm, names, cb, opt[k], l.name);
    if (shown < 0) return shown;
    if (shown == 0) continue;  // shown in place of a standard source
    INT pair = -1;
    for (INT j = nStd; j < PairCount(pdm) && pair < 0; ++j)
      if (pdm->TrayPaper[j].wSource == opt[k]) pair = j;
    if (pair < 0) break;
    l.source = shown;
    l.pair = pair;
    ++n;
  }
  return n;
}

// The paper name a pair shows, in ANSI, into out (kPaperNameChars + 1).
bool PaperName(WORD paper, LPSTR out) {
  WCHAR wide[kPaperNameChars + 1] = {};
  const UINT id = paper >= QV_PAPER_FORM_FIRST && paper <= QV_PAPER_FORM_LAST ? QVSTR_SYSTEM_FORM_DLG
                                                                              : QVSTR_PAPER_BASE + paper;
  if (QVLoadStringW(QVModule(), id, wide, kPaperNameChars + 1) == 0) return false;
  LPSTR ansi = QVUnicodeToMultibyte(wide);
  if (ansi == nullptr) return false;
  INT i = 0;
  for (; ansi[i] && i < kPaperNameChars; ++i) out[i] = ansi[i];
  out[i] = 0;
  GlobalFree(ansi);
  return true;
}

const QVTRAYPAPER* PairOf(const QVDEVMODE351* pdm, INT pair) {
  return pair >= 0 && pair < PairCount(pdm) ? &pdm->TrayPaper[pair] : nullptr;
}

// The current source: the settings' default source, automatic selection
// standing for the first standard source.
void TakeCurrentSource(const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  iDefSource = pdm->dm.dmDefaultSource;
  WORD std[1];
  if (iDefSource == kAutoSource && QVModelSources(model, false, std, 1) == 1) iDefSource = std[0];
}

// The paper of the current source's pair changed: the lists show it.
BOOL SetPaper(HWND hDlg, PQVDLGPARAM rec, WORD paper) {
  PQVDEVMODE351 pdm = rec->pdm;
  const INT k = QVGetiDefPaperPSIndex(pdm);
  const bool changed = pdm->TrayPaper[k].wPaper != paper;
  pdm->TrayPaper[k].wPaper = paper;
  if (changed && QVPropMakeSourceList(hDlg, rec->model, pdm) < 0) return Fail(QV_MSG_DIALOG_ERROR);
  return TRUE;
}

BOOL SystemForm(HWND hDlg, PQVDLGPARAM rec, INT index) {
  INT count = 0;
  PQVFORMENTRY forms = QVGetFormBase(rec->hPrinter, rec->model, &count);
  if (forms == nullptr) return Fail(QV_MSG_DIALOG_ERROR);
  QVSCRATCH s(rec);
  s.param.pForms = forms;
  s.param.cbForms = static_cast<DWORD>(count * sizeof(QVFORMENTRY));
  s.param.dwFromDocument = 0;
  const INT_PTR r = QVOpenScratch(hDlg, QV_DLG_SYSFORM, &s);
  GlobalFree(forms);
  if (r < 0) return Fail(QV_MSG_DIALOG_ERROR);
  if (r != IDOK) {
    QVDlgSend(hDlg, kPaperBox, CB_SETCURSEL, static_cast<WPARAM>(iOldPaperIndex));
    return TRUE;
  }
  PQVDEVMODE351 pdm = rec->pdm;
  pdm->dm.dmPaperSize = s.dm.dm.dmPaperSize;
  pdm->dm.dmPaperLength = s.dm.dm.dmPaperLength;
  pdm->dm.dmPaperWidth = s.dm.dm.dmPaperWidth;
  pdm->dwUserForms = s.dm.dwUserForms;
  std::memcpy(pdm->dm.dmFormName, s.dm.dm.dmFormName, sizeof pdm->dm.dmFormName);
  iOldPaperIndex = index;
  return SetPaper(hDlg, rec, static_cast<WORD>(s.dm.dm.dmPaperSize));
}

BOOL PaperChange(HWND hDlg, PQVDLGPARAM rec) {
  const LRESULT i = QVDlgSend(hDlg, kPaperBox, CB_GETCURSEL);
  if (i < 0) return TRUE;
  const INT index = static_cast<INT>(i);
  // "No paper" and "System Registered Form..." both carry 0: the item's
  // place tells them apart.
  if (index == iSysFormIndex) return SystemForm(hDlg, rec, index);
  const WORD paper = static_cast<WORD>(QVDlgSend(hDlg, kPaperBox, CB_GETITEMDATA, static_cast<WPARAM>(i)));
  iOldPaperIndex = index;
  if (paper == QV_PAPER_NONE) {
    rec->pdm->dm.dmPaperSize = 0;
    rec->pdm->dm.dmPaperLength = 0;
    rec->pdm->dm.dmPaperWidth = 0;
  }
  return SetPaper(hDlg, rec, paper);
}

void LockForUser(HWND hDlg, const QVDLGPARAM* rec) {
  if (!rec->dwPermission) QVDlgEnable(hDlg, kPaperBox, FALSE);
}

BOOL ShowSource(HWND hDlg, PQVDLGPARAM rec) {
  if (!QVShowCurrentSource(hDlg, rec->model, rec->pdm) || QVPropMakePaperCombo(hDlg, rec->model, rec->pdm) < 0)
    return FALSE;
  LockForUser(hDlg, rec);
  return TRUE;
}

BOOL SourceChange(HWND hDlg, PQVDLGPARAM rec) {
  const INT sid = QVPropConvIndexToSID(rec->model, rec->pdm, static_cast<INT>(QVDlgSend(hDlg, kSourceList, LB_GETCURSEL)));
  if (sid < 0) return Fail(QV_MSG_DIALOG_ERROR);
  rec->pdm->dm.dmDefaultSource = static_cast<SHORT>(sid);
  iDefSource = sid;
  if (!ShowSource(hDlg, rec)) return Fail(QV_MSG_DIALOG_ERROR);
  return TRUE;
}

BOOL PrinterSetting(HWND hDlg, PQVDLGPARAM rec) {
  QVSCRATCH s(rec);
  s.param.pForms = nullptr;
  s.param.cbForms = 0;
  const INT_PTR r = QVPrinterSettingDialog(hDlg, &s.param);
  if (r == IDOK) QVTakePanelFields(rec->pdm, &s.dm);
  return TRUE;
}

// What the equipment dialog owns, back from its copy.
const QVFIELD kEquipmentFields[] = {
    QV_FIELD(dwMemory),       QV_FIELD(lFontCardCount), QV_FIELD(dwFontSlots), QV_FIELD(lOptSourceCount),
    QV_FIELD(dwDuplexUnit),   QV_FIELD(dwFontCards),    QV_FIELD(dwOptSources), QV_FIELD(wOutTrayCount),
    QV_FIELD(wOutTrays),      QV_FIELD(wOutTray),
};

BOOL Equipment(HWND hDlg, PQVDLGPARAM rec) {
  PQVDEVMODE351 pdm = rec->pdm;
  QVSCRATCH s(rec);
  s.param.pForms = nullptr;
  s.param.cbForms = 0;
  const INT_PTR r = QVOpenScratch(hDlg, QV_DLG_EQUIPMENT, &s);
  if (r != IDOK) return TRUE;
  QVTakeFields(pdm, &s.dm, kEquipmentFields, sizeof kEquipmentFields / sizeof kEquipmentFields[0]);
  const SHORT before = pdm->dm.dmDefaultSource;
  if (QVValidateSource(rec->model, pdm) < 0) return Fail(QV_MSG_DIALOG_ERROR);
  QVMakeupPS(rec->model, pdm);
  // A default source the new equipment no longer has was replaced: the
  // replacement becomes the current source and is shown.
  if (pdm->dm.dmDefaultSource != before) {
    TakeCurrentSource(rec->model, pdm);
    if (!ShowSource(hDlg, rec)) return Fail(QV_MSG_DIALOG_ERROR);
  }
  if (QVPropMakeSourceList(hDlg, rec->model, pdm) < 0) return Fail(QV_MSG_DIALOG_ERROR);
  return TRUE;
}

BOOL Close(HWND hDlg, PQVDLGPARAM rec, INT id) {
  // Only a user who may change the settings is held: without permission
  // the paper box is disabled and nothing could be set.
  const BOOL held = id == IDOK ? QVCheckNoPaper(rec->model, rec->pdm) : fCDntCancel;
  if (rec->dwPermission && held) {
    QVErrorDisp(kMsgNoPaper);
    return TRUE;
  }
  if (id == IDOK) fCDntCancel = FALSE;
  return QVDlgEnd(hDlg, id);
}

BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  vHelpInit();
  bHelpPrinter = FALSE;
  fCDntCancel = FALSE;
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return Fail(QV_MSG_INIT_FAILED);
  PQVDEVMODE351 pdm = rec->pdm;
  TakeCurrentSource(rec->model, pdm);
  QVDlgSetTitle(hDlg, rec->pTitle);
  if (!QVShowCurrentSource(hDlg, rec->model, pdm) || QVPropMakePaperCombo(hDlg, rec->model, pdm) < 0 ||
      QVPropMakeSourceList(hDlg, rec->model, pdm) < 0)
    return Fail(QV_MSG_INIT_FAILED);
  QVDlgDispWindow(hDlg, kPrinterSetting, rec->model->sPanelKind != 0);
  if (!rec->dwPermission) {
    QVDlgEnable(hDlg, kPaperBox, FALSE);
    QVDlgEnable(hDlg, kPrinterSetting, FALSE);
  }
  QVDlgEnable(hDlg, kHalftoning, pdm->dwFineshade == 0);
  fCDntCancel = QVCheckNoPaper(rec->model, pdm);
  QVDlgSetPosition(hDlg);
  return TRUE;
}

// The system's device halftone adjustment for the model, on the process's
// current block; without permission it only shows the values.
BOOL Halftoning(const QVDLGPARAM* rec) {
  LPSTR name = QVUnicodeToMultibyte(rec->pdm->szModelName);
  if (name == nullptr) return TRUE;
  vDoDeviceHTDataUI(name, FALSE, rec->dwPermission ? TRUE : FALSE);
  GlobalFree(name);
  return TRUE;
}

BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) {
    if (id != IDOK && id != IDCANCEL) return FALSE;
    return QVDlgEnd(hDlg, id);
  }
  switch (id) {
    case kSourceList: return code == LBN_SELCHANGE ? SourceChange(hDlg, rec) : FALSE;
    case kPaperBox: return code == CBN_SELCHANGE ? PaperChange(hDlg, rec) : FALSE;
    case kPrinterSetting: return PrinterSetting(hDlg, rec);
    case kEquipment: return Equipment(hDlg, rec);
    case kHalftoning: return Halftoning(rec);
    case kVersion: QVDialogBox(QVModule(), QV_DLG_ABOUT, hDlg, FnAboutDialog); return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_PRINTER, rec->hPrinter);
      bHelpPrinter = TRUE;
      return TRUE;
    case IDOK:
    case IDCANCEL: return Close(hDlg, rec, id);
    default: return FALSE;
  }
}

}  // namespace

INT QVPropMakeSourceList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  SourceNames names(model);
  if (names.bytes == nullptr) return -1;
  QVDlgSend(hDlg, kSourceList, LB_RESETCONTENT);
  INT tab = kListTab;
  QVDlgSend(hDlg, kSourceList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  auto* lines = static_cast<SourceLine*>(GlobalAlloc(GPTR, kMaxLines * sizeof(SourceLine)));
  if (lines == nullptr) return -1;
  const INT n = SourceLines(model, pdm, names.bytes, names.cb, lines, kMaxLines);
  INT result = n < 0 ? n : -1;
  INT selected = -1;
  for (INT i = 0; i < n; ++i) {
    const QVTRAYPAPER* pair = PairOf(pdm, lines[i].pair);
    CHAR text[kLineChars] = {};
    CHAR paper[kPaperNameChars + 1] = {};
    if (pair == nullptr || !PaperName(pair->wPaper, paper)) {
      result = -1;
      break;
    }
    std::strcpy(text, lines[i].name);
    std::strcat(text, "\t");
    std::strcat(text, paper);
    LPWSTR wide = QVMultibyteToUnicode(text);
    const LRESULT at = wide != nullptr ? QVDlgSend(hDlg, kSourceList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide)) : -1;
    if (wide != nullptr) GlobalFree(wide);
    if (at < 0) {
      result = -1;
      break;
    }
    if (lines[i].source == iDefSource) selected = i;
    result = i;
  }
  GlobalFree(lines);
  if (result < 0) return result;
  if (selected >= 0) QVDlgSend(hDlg, kSourceList, LB_SETCURSEL, static_cast<WPARAM>(selected));
  gpSourceIndex = result;
  return result;
}

INT QVPropConvIndexToSID(const QVMODELINFO* model, const QVDEVMODE351* pdm, INT index) {
  if (index < 0 || index > gpSourceIndex) return -1;
  SourceNames names(model);
  if (names.bytes == nullptr) return -1;
  auto* lines = static_cast<SourceLine*>(GlobalAlloc(GPTR, kMaxLines * sizeof(SourceLine)));
  if (lines == nullptr) return -1;
  const INT n = SourceLines(model, pdm, names.bytes, names.cb, lines, kMaxLines);
  const INT sid = index < n ? lines[index].source : -1;
  GlobalFree(lines);
  return sid;
}

INT QVGetiDefPaperPSIndex(const QVDEVMODE351* pdm) {
  for (INT k = 0; k < PairCount(pdm); ++k)
    if (pdm->TrayPaper[k].wSource == iDefSource) return k;
  return 0;
}

BOOL QVCheckNoPaper(const QVMODELINFO*, const QVDEVMODE351* pdm) {
  for (INT k = 0; k < PairCount(pdm); ++k)
    if (pdm->TrayPaper[k].wPaper != QV_PAPER_NONE) return FALSE;
  return TRUE;
}

BOOL QVShowCurrentSource(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351*) {
  SourceNames names(model);
  CHAR name[QV_SOURCE_NAME_CHARS] = {};
  if (QVSourceNameOf(model, names.bytes, names.cb, iDefSource, FALSE, name) < 0 &&
      QVSourceNameOf(model, names.bytes, names.cb, iDefSource, TRUE, name) < 0)
    return FALSE;
  LPWSTR wide = QVMultibyteToUnicode(name);
  if (wide == nullptr) return FALSE;
  SetDlgItemTextW(hDlg, kSourceName, wide);
  GlobalFree(wide);
  return TRUE;
}

INT QVPropMakePaperCombo(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  QVDlgSend(hDlg, kPaperBox, CB_RESETCONTENT);
  iSysFormIndex = -1;
  auto add = [&](UINT sid, WORD paper) -> LRESULT {
    WCHAR text[kPaperNameChars + 1] = {};
    if (QVLoadStringW(QVModule(), sid, text, kPaperNameChars + 1) == 0) return -1;
    const LRESULT at = QVDlgSend(hDlg, kPaperBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) QVDlgSend(hDlg, kPaperBox, CB_SETITEMDATA, static_cast<WPARAM>(at), paper);
    return at;
  };
  if (add(QVSTR_PAPER_BASE, QV_PAPER_NONE) < 0) return -1;
  const INT count = model->sStdPaperCount + model->sExtPaperCount;
  WORD id = 0;
  for (INT k = 0; k < count && QVModelPair(model, count, model->sStdPaperIndex, k, &id, nullptr); ++k) {
    if (k == count - 1) {
      iSysFormIndex = static_cast<INT>(add(QVSTR_SYSTEM_FORM_DLG, 0));
      if (iSysFormIndex < 0) return -1;
    }
    if (id != QV_PAPER_USER) {
      LONG w = 0, l = 0;
      if (QVGetPaperMMSize(id, &w, &l) != 1) break;
      if (QVIsOverSizePaper(w, l, model)) continue;
    }
    if (add(QVSTR_PAPER_BASE + id, id) < 0) return -1;
  }
  const WORD current = pdm->TrayPaper[QVGetiDefPaperPSIndex(pdm)].wPaper;
  const bool form = current >= QV_PAPER_FORM_FIRST && current <= QV_PAPER_FORM_LAST;
  LRESULT selected = -1;
  const LRESULT n = QVDlgSend(hDlg, kPaperBox, CB_GETCOUNT);
  for (LRESULT i = 0; i < n && selected < 0; ++i) {
    if (form ? i == iSysFormIndex
             : i != iSysFormIndex && QVDlgSend(hDlg, kPaperBox, CB_GETITEMDATA, static_cast<WPARAM>(i)) == current)
      selected = i;
  }
  QVDlgSend(hDlg, kPaperBox, CB_SETCURSEL, static_cast<WPARAM>(selected));
  iOldPaperIndex = static_cast<INT>(selected);
  return static_cast<INT>(n - 1);
}

void QVMakeupPS(const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  WORD std[64];
  const INT first = QVModelSources(model, false, std, 64);
  for (INT k = first; k < PairCount(pdm); ++k)
    if (!QVDoesOPSInstall(pdm, pdm->TrayPaper[k].wSource)) pdm->TrayPaper[k].wPaper = QV_PAPER_NONE;
}

void QVResetPrinterDialogState(void) {
  iDefSource = 0;
  gpSourceIndex = -1;
  iOldPaperIndex = 0;
  iSysFormIndex = -1;
  fCDntCancel = FALSE;
  bHelpPrinter = FALSE;
}

KRT_EXPORT INT_PTR CALLBACK FnPrinterDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
