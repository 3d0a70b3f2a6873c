// The font-substitution dialogs: the table of the printer edited (every
// installed TrueType face beside the printer font chosen for it, written to
// the printer data on OK) and the same table shown read-only.
#include <cstring>

#include "nt351/ui/substdlg.h"

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/devfonts.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/dc.h"
#include "settings/qvcommon.h"
#include "settings/ttstable.h"

namespace {

// Pairs each listed TrueType face with a printer font, for editing or for display. The editable
// dialog keeps its state in the controls: a line's item data is the index of its font in the combo
// box, plus kSameName when the printer has a face of that very name. Build fills list, combo and
// item data in that order, a new selection in either control updates the other side, and OK turns
// the item data back into table entries. The read-only dialog shares the face list and table
// lookup but writes font names straight into its lines.
enum : INT {
  kTable = 10401,
  kTTName = 10403,
  kPrinterFonts = 10405,
  kDefault = 10000,
  kVersion = 10001,
  kShowTable = 11101,
};

// The text of combo item 0, which is why an item value of 0 means that no printer font is chosen.
constexpr UINT kStrNoSubst = 10002;
constexpr UINT kMsgReplace = 10204, kMsgSameName = 10205;
constexpr UINT kMsgSubstInit = 10308, kMsgSubstSetup = 10309, kMsgShowInit = 10310;
constexpr INT kTabStop = 80;
constexpr INT kNameChars = QV_DEVFONT_FACE_CHARS;  // a name field: 31 characters and the end
// 31 characters, a tab, 31 characters and the end make 64.
constexpr INT kLineChars = 2 * kNameChars;         // the longest line a table entry comes from
constexpr INT kTextChars = 128;
// Added to a combo index to mark a line whose face the printer has itself. It must stay above any
// real index, since a plain comparison tells the two kinds apart.
constexpr LPARAM kSameName = QV_TTS_SAME_NAME;

BOOL fHelpSubst = FALSE, fHelpShow = FALSE;

bool SameText(const WCHAR* a, const WCHAR* b) { return QVWStrcmp(a, b) == 0; }

// The text of a line of a list box (LB) or an item of the printer-font
// list (CB) into buffer (chars), or FALSE when it is missing or longer.
bool ListText(HWND hDlg, INT id, INT i, WCHAR* buffer, INT chars) {
  // LB_GETTEXT takes no buffer size, so the length is asked first. It does not count the end, so a
  // text of exactly chars characters is refused too; a missing line gives a negative length.
  const LRESULT n = QVDlgSend(hDlg, id, LB_GETTEXTLEN, static_cast<WPARAM>(i));
  if (n < 0 || n >= chars) return false;
  return QVDlgSend(hDlg, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer)) >= 0;
}
bool ComboText(HWND hDlg, INT i, WCHAR* buffer, INT chars) {
  const LRESULT n = QVDlgSend(hDlg, kPrinterFonts, CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
  if (n < 0 || n >= chars) return false;
  return QVDlgSend(hDlg, kPrinterFonts, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer)) >= 0;
}

// The item of the printer-font list with exactly that name (case counts, as
// for the printer), or -1.
INT ComboFind(HWND hDlg, LPCWSTR name) {
  // Compares item by item because the combo box's own exact search ignores case.
  const LRESULT n = QVDlgSend(hDlg, kPrinterFonts, CB_GETCOUNT);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[kTextChars] = {};
    if (ComboText(hDlg, static_cast<INT>(i), text, kTextChars) && SameText(text, name)) return static_cast<INT>(i);
  }
  return -1;
}

// A line's TrueType name: its text up to the first tab.
void CutAtTab(WCHAR* text) {
  for (INT i = 0; text[i]; ++i)
    if (text[i] == u'\t') {
      text[i] = 0;
      return;
    }
}

struct FontList {
  HWND hDlg;
  INT id;
  bool failed;
};

INT CALLBACK TTFace(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM ctx) {
  return QVTTCallbackMakeNewFontList(lf, tm, type, ctx);
}

// The table the dialogs start from: the printer's, else (or when asked)
// the model's default. NULL when the printer's cannot be read.
PQVTTSENTRY Table(const QVMODELINFO* model, HANDLE hPrinter, BOOL useDefault, DWORD* count) {
  *count = 0;
  PQVTTSENTRY table = nullptr;
  if (!useDefault) {
    // A held table is returned as it is and a broken one gives NULL; any other result falls
    // through to the model's default. The caller frees the table with GlobalFree, whichever source
    // it came from.
    const INT got = QVReadTTSTable(&QVTTSUserIO, hPrinter, &table, count);
    if (got == QV_TTS_HELD) return table;
    if (got == QV_TTS_BROKEN) return nullptr;
  }
  return QVGetTTSTable(model->sFontSubst, count);
}

// A name field of an entry into out; false when it does not end inside
// its 32 characters (no name of ours).
bool FieldName(const WCHAR* field, WCHAR* out) {
  // out needs room for 32 characters. On false it holds 32 characters without an end and must not
  // be used as a string.
  for (INT i = 0; i < kNameChars; ++i) {
    out[i] = field[i];
    if (field[i] == 0) return true;
  }
  return false;
}

// The device name (into dev) of the first entry for a TrueType name whose
// device name is among faces (any, without faces); false when none.
bool Substitute(const QVTTSENTRY* table, DWORD count, const WCHAR* ttName, const WCHAR* faces, INT faceCount,
                WCHAR* dev) {
  // An entry whose device name is not among faces does not end the search, so a later entry for
  // the same TrueType name can still serve. After false, dev may hold the name of a rejected
  // entry; go by the result, not by dev.
  for (DWORD e = 0; e < count; ++e) {
    WCHAR tt[kNameChars] = {};
    if (!FieldName(table[e].szTTFace, tt) || !SameText(tt, ttName) || !FieldName(table[e].szDevFace, dev)) continue;
    if (faces == nullptr || QVCheckPFList(dev, faces, faceCount)) return true;
  }
  return false;
}

// Replaces line i in place with text, keeping its value.
bool ReplaceLine(HWND hDlg, INT id, INT i, const WCHAR* text) {
  // A list box cannot change a line's text, so the line is deleted and inserted again. The value
  // must be read before the deletion, which loses it along with the selection; callers select a
  // line again afterwards. LB_INSERTSTRING does not sort, so the line keeps its index.
  const LRESULT value = QVDlgSend(hDlg, id, LB_GETITEMDATA, static_cast<WPARAM>(i));
  QVDlgSend(hDlg, id, LB_DELETESTRING, static_cast<WPARAM>(i));
  const LRESULT at = QVDlgSend(hDlg, id, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  if (at < 0) return false;
  QVDlgSend(hDlg, id, LB_SETITEMDATA, static_cast<WPARAM>(at), value);
  return true;
}

void SetTabStop(HWND hDlg, INT id) {
  // With a count of 1 the list box repeats this distance for further stops. It is in dialog units,
  // so the column follows the dialog's font.
  INT stop = kTabStop;
  QVDlgSend(hDlg, id, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
}

// "name<TAB>right" into out (kTextChars).
void JoinLine(const WCHAR* name, const WCHAR* right, WCHAR* out) {
  INT n = 0;
  // Stops at 126 characters to leave room for the tab and the end; right is then cut to whatever
  // remains of the 128.
  for (INT i = 0; name[i] && n < kTextChars - 2; ++i) out[n++] = name[i];
  out[n++] = u'\t';
  for (INT i = 0; right[i] && n < kTextChars - 1; ++i) out[n++] = right[i];
  out[n] = 0;
}

LPARAM LineValue(HWND hDlg, INT line) { return QVDlgSend(hDlg, kTable, LB_GETITEMDATA, static_cast<WPARAM>(line)); }

// The combo index behind an item value: both 3 and kSameName + 3 give 3.
INT Item(LPARAM value) { return static_cast<INT>(value >= kSameName ? value - kSameName : value); }

// The editable table built: faces, printer fonts, item values (from the
// printer's table or the default), every line drawn, line 0's name shown.
bool Build(HWND hDlg, PQVDLGPARAM rec, BOOL useDefault) {
  // The order matters: the item values are combo indexes, so the combo must be complete before
  // they are set, and the lines are drawn from both. The first step to fail ends the chain. Each
  // list is emptied before it is filled, so Build can run again on an open dialog.
  return QVMakeTableList(hDlg, rec->pdm, rec->model, kTable) && QVMakePFCombo(hDlg, rec->pdm, rec->model) &&
         QVSetupTableList(hDlg, rec->pdm, rec->model, rec->hPrinter, useDefault) &&
         QVRedrawTableList(hDlg, -1) && QVDisplayTTNameString(hDlg, 0);
}

BOOL InitSubst(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  fHelpSubst = FALSE;
  vHelpInit();
  // A failure is reported but leaves the dialog open, unlike InitShow, which closes its dialog.
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr || !Build(hDlg, rec, FALSE))
    QVErrorDisp(kMsgSubstInit);
  // A half-built table is still no one's to change without the permission.
  if (rec == nullptr || !rec->dwPermission) {
    QVDlgEnable(hDlg, kPrinterFonts, FALSE);
    QVDlgEnable(hDlg, kDefault, FALSE);
  }
  QVDlgSetPosition(hDlg);
  return TRUE;
}

BOOL SubstCommand(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  // Handled before the record is looked at, so the dialog can be closed even without one. OK
  // without a usable record ends as a cancel, as there is nothing to write.
  if (id == IDCANCEL) return QVDlgEnd(hDlg, IDCANCEL);
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr)
    return id == IDOK ? QVDlgEnd(hDlg, IDCANCEL) : FALSE;
  switch (id) {
    case IDOK:
      // A table that cannot be stored keeps the dialog open.
      if (!QVNewWriteTTF2PrF(hDlg, rec->hPrinter, kTable, kPrinterFonts, rec->pdm)) return TRUE;
      return QVDlgEnd(hDlg, IDOK);
    // The two selection handlers mirror each other: a new line shows its font in the combo, a new
    // font is stored in the current line.
    case kTable: return code == LBN_SELCHANGE ? QVUpdateNewTTFList(hDlg) : FALSE;
    case kPrinterFonts: return code == CBN_SELCHANGE ? QVUpdateNewPrFList(hDlg) : FALSE;
    case kDefault:
      if (QVErrorDispYN(kMsgReplace) != IDYES) return TRUE;
      // Rebuilds the controls from the model's default without reading the printer's table. The
      // printer data stays as it was until OK.
      if (!Build(hDlg, rec, TRUE)) QVErrorDisp(kMsgSubstSetup);
      return TRUE;
    case kVersion: QVDialogBox(QVModule(), QV_DLG_ABOUT, hDlg, FnAboutDialog); return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_SUBSTITUTION, rec->hPrinter);
      fHelpSubst = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

BOOL InitShow(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  fHelpShow = FALSE;
  vHelpInit();
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr ||
      !QVSetupAndShowTableList(hDlg, rec->pdm, rec->model, rec->hPrinter)) {
    QVErrorDisp(kMsgShowInit);
    // -1 lets the caller tell a failed start from the IDOK or IDCANCEL of a normal close.
    QVDlgEnd(hDlg, -1);
    return TRUE;
  }
  QVDlgSetPosition(hDlg);
  return TRUE;
}

BOOL ShowCommand(HWND hDlg, WORD id) {
  if (id == IDOK || id == IDCANCEL) return QVDlgEnd(hDlg, id);
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (id != QV_ID_HELP || rec == nullptr) return FALSE;
  vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_SUBST_TABLE, rec->hPrinter);
  fHelpShow = TRUE;
  return TRUE;
}

}  // namespace

// Adds one face to the list box named by the FontList in ctx. Returning 1 goes on with the
// enumeration, also for faces passed over; 0 stops it.
INT CALLBACK QVTTCallbackMakeNewFontList(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM ctx) {
  auto* list = reinterpret_cast<FontList*>(ctx);
  if (!(type & TRUETYPE_FONTTYPE) || lf == nullptr) return 1;
  const WCHAR* name = lf->lfFaceName;
  // Vertical faces ("@") have no table entries of their own.
  if (name[0] == 0 || name[0] == u'@') return 1;
  // The search covers the whole list and ignores case, so a face reported again, or one that
  // differs in case alone, gets no second line.
  if (QVDlgSend(list->hDlg, list->id, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)) >= 0)
    return 1;
  if (QVDlgSend(list->hDlg, list->id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)) < 0) {
    list->failed = true;
    return 0;
  }
  return 1;
}

BOOL QVMakeTableList(HWND hDlg, const QVDEVMODE351*, const QVMODELINFO*, INT listId) {
  // Drawing is off while the list is emptied and filled, so the user does not see it grow line by
  // line; it must be turned on again at the end.
  QVDlgSend(hDlg, listId, WM_SETREDRAW, FALSE);
  QVDlgSend(hDlg, listId, LB_RESETCONTENT);
  FontList list{hDlg, listId, false};
  HDC dc = GetDC(hDlg);
  // Without a face name GDI reports one font of each face, which is what a list of names needs.
  // The DC is the dialog's, so these are the faces the screen can use, not the printer's.
  EnumFontsW(dc, nullptr, TTFace, reinterpret_cast<LPARAM>(&list));
  ReleaseDC(hDlg, dc);
  QVDlgSend(hDlg, listId, WM_SETREDRAW, TRUE);
  return TRUE;
}

namespace {

struct ComboFill {
  HWND hDlg;
};

BOOL AddPrinterFace(void* ctx, LPCWSTR name, const BYTE*) {
  HWND hDlg = static_cast<ComboFill*>(ctx)->hDlg;
  // The model's directory and a font card can hold the same face; it gets a single item, so a name
  // stands for one index.
  if (ComboFind(hDlg, name) >= 0) return TRUE;
  return QVDlgSend(hDlg, kPrinterFonts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)) >= 0;
}

// Calls face for every kept entry of the model's directory and of each
// font card of the settings; FALSE when one is missing or face fails.
bool EachPrinterFace(const QVDEVMODE351* pdm, const QVMODELINFO* model, QVDIRFACEPROC face, void* ctx) {
  const QVFONTDIRSOURCE src = QVFontDirs351();
  // The model's own faces come first, then each card's. Callers that run this twice rely on both
  // runs giving the same entries.
  if (!QVForEachDirFace(&src, model->sModelID, face, ctx)) return false;
  INT cards[QV_FONT_CARDS];
  const INT n = QVFontCardIds(pdm, cards);
  for (INT k = 0; k < n; ++k)
    if (!QVForEachDirFace(&src, cards[k], face, ctx)) return false;
  return true;
}

}  // namespace

BOOL QVMakePFCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model) {
  QVDlgSend(hDlg, kPrinterFonts, CB_RESETCONTENT);
  WCHAR none[kTextChars] = {};
  if (QVLoadStringW(QVModule(), kStrNoSubst, none, kTextChars) == 0) return FALSE;
  // Must be added before any font, to become item 0. That holds as long as the combo box does not
  // sort its items.
  if (QVDlgSend(hDlg, kPrinterFonts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none)) < 0) return FALSE;
  ComboFill fill{hDlg};
  return EachPrinterFace(pdm, model, AddPrinterFace, &fill) ? TRUE : FALSE;
}

BOOL QVSetupTableList(HWND hDlg, const QVDEVMODE351*, const QVMODELINFO* model, HANDLE hPrinter, BOOL useDefault) {
  DWORD count = 0;
  PQVTTSENTRY table = Table(model, hPrinter, useDefault, &count);
  if (table == nullptr) return FALSE;
  const LRESULT lines = QVDlgSend(hDlg, kTable, LB_GETCOUNT);
  // Gives every readable line its value. If the combo holds the line's own name at index 4, the
  // value is kSameName + 4, whatever the table says; if the table pairs the name with the font at
  // index 7, it is 7; with no entry it is 0.
  for (LRESULT i = lines - 1; i >= 0; --i) {
    WCHAR name[kNameChars] = {};
    if (!ListText(hDlg, kTable, static_cast<INT>(i), name, kNameChars)) continue;
    CutAtTab(name);
    LPARAM value = 0;
    const INT same = ComboFind(hDlg, name);
    if (same >= 0) {
      value = kSameName + same;
    } else if (WCHAR devName[kNameChars] = {}; Substitute(table, count, name, nullptr, 0, devName)) {
      const INT item = ComboFind(hDlg, devName);
      // A font the table names but this model and its cards do not offer counts as no choice. Such
      // a line is not written on OK, so its old entry is then dropped.
      value = item > 0 ? item : 0;
    }
    QVDlgSend(hDlg, kTable, LB_SETITEMDATA, static_cast<WPARAM>(i), value);
  }
  GlobalFree(table);
  QVDlgSend(hDlg, kTable, LB_SETCURSEL, 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the name field and the combo are brought in step by
  // hand.
  QVUpdateNewTTFList(hDlg);
  return TRUE;
}

BOOL QVRedrawTableList(HWND hDlg, INT item) {
  const LRESULT lines = QVDlgSend(hDlg, kTable, LB_GETCOUNT);
  // A negative item redraws every line, otherwise just the one given.
  const INT first = item < 0 ? 0 : item;
  const INT last = item < 0 ? static_cast<INT>(lines) - 1 : item;
  SetTabStop(hDlg, kTable);
  for (INT i = first; i <= last && i < lines; ++i) {
    WCHAR name[kTextChars] = {}, font[kTextChars] = {}, line[kTextChars] = {};
    if (!ListText(hDlg, kTable, i, name, kTextChars)) continue;
    // The line may already carry a font from an earlier drawing; cutting it off lets the function
    // run any number of times.
    CutAtTab(name);
    ComboText(hDlg, Item(LineValue(hDlg, i)), font, kTextChars);
    JoinLine(name, font, line);
    ReplaceLine(hDlg, kTable, i, line);
  }
  QVDlgSend(hDlg, kTable, LB_SETCURSEL, static_cast<WPARAM>(first));
  return TRUE;
}

BOOL QVDisplayTTNameString(HWND hDlg, INT item) {
  WCHAR name[kTextChars] = {};
  // A missing line leaves the name empty, which clears the field instead of showing an old name.
  if (ListText(hDlg, kTable, item, name, kTextChars)) CutAtTab(name);
  SetDlgItemTextW(hDlg, kTTName, name);
  return TRUE;
}

BOOL QVUpdateNewTTFList(HWND hDlg) {
  const LRESULT line = QVDlgSend(hDlg, kTable, LB_GETCURSEL);
  if (line < 0) return TRUE;
  QVDisplayTTNameString(hDlg, static_cast<INT>(line));
  // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not come back through QVUpdateNewPrFList.
  QVDlgSend(hDlg, kPrinterFonts, CB_SETCURSEL, static_cast<WPARAM>(Item(LineValue(hDlg, static_cast<INT>(line)))));
  return TRUE;
}

BOOL QVUpdateNewPrFList(HWND hDlg) {
  const LRESULT line = QVDlgSend(hDlg, kTable, LB_GETCURSEL);
  const LRESULT k = QVDlgSend(hDlg, kPrinterFonts, CB_GETCURSEL);
  if (line < 0 || k < 0) return TRUE;
  const LPARAM value = LineValue(hDlg, static_cast<INT>(line));
  if (value >= kSameName) {
    // The printer face of the same name is always the one used.
    QVErrorDisp(kMsgSameName);
    // Puts the combo back on the face of the same name; the line's value stays unchanged.
    QVDlgSend(hDlg, kPrinterFonts, CB_SETCURSEL, static_cast<WPARAM>(Item(value)));
  } else {
    // Choosing item 0 stores 0 and so removes the line's substitution.
    QVDlgSend(hDlg, kTable, LB_SETITEMDATA, static_cast<WPARAM>(line), k);
  }
  return QVRedrawTableList(hDlg, static_cast<INT>(line));
}

BOOL QVNewWriteTTF2PrF(HWND hDlg, HANDLE hPrinter, INT listId, INT comboId, const QVDEVMODE351*) {
  const LRESULT lines = QVDlgSend(hDlg, listId, LB_GETCOUNT);
  if (lines <= 0) return FALSE;
  // Room for one entry a line, the most there can be; skipped lines leave unused entries at the
  // end, and n counts the filled ones.
  auto* table = static_cast<PQVTTSENTRY>(GlobalAlloc(GPTR, static_cast<SIZE_T>(lines) * sizeof(QVTTSENTRY)));
  if (table == nullptr) return FALSE;
  DWORD n = 0;
  for (LRESULT i = lines - 1; i >= 0; --i) {
    WCHAR name[kLineChars] = {};
    if (!ListText(hDlg, listId, static_cast<INT>(i), name, kLineChars)) continue;
    CutAtTab(name);
    const LPARAM value = QVDlgSend(hDlg, listId, LB_GETITEMDATA, static_cast<WPARAM>(i));
    // Lines without a choice and lines with a printer face of their own name need no entry. Of the
    // values 0, kSameName + 2 and 5, just the last is written.
    if (value <= 0 || value >= kSameName) continue;
    WCHAR font[kNameChars] = {};
    const LRESULT len = QVDlgSend(hDlg, comboId, CB_GETLBTEXTLEN, static_cast<WPARAM>(value));
    // The length does not count the end, so 31 characters is the longest name that fits.
    if (len < 0 || len >= kNameChars) continue;
    QVDlgSend(hDlg, comboId, CB_GETLBTEXT, static_cast<WPARAM>(value), reinterpret_cast<LPARAM>(font));
    // Either name must fit its 32-character field with its end.
    if (QVWStrlen(name) >= kNameChars * static_cast<INT>(sizeof(WCHAR))) continue;
    QVWStrcpy(table[n].szTTFace, name);
    QVWStrcpy(table[n].szDevFace, font);
    ++n;
  }
  // Also called with n 0, when no line has a choice to store. Its result decides whether OK closes
  // the dialog.
  const BOOL ok = QVWriteTTSTable(hPrinter, table, n, QV_TTS_EMPTY_KEEP);
  GlobalFree(table);
  return ok;
}

namespace {

// Shared by both passes of QVMakePFList. names is one block of fixed slots of 32 characters, so
// name k starts at k * 32; room is the number of slots.
struct Names {
  WCHAR* names;
  INT count, room;
};

// Returns FALSE when the slots run out, which ends the enumeration. A name is cut to 31
// characters, and its end comes from the zeroed block.
BOOL AddFaceName(void* ctx, LPCWSTR name, const BYTE*) {
  auto* n = static_cast<Names*>(ctx);
  if (n->count >= n->room) return FALSE;
  WCHAR* slot = n->names + n->count * kNameChars;
  for (INT i = 0; i < kNameChars - 1 && name[i]; ++i) slot[i] = name[i];
  ++n->count;
  return TRUE;
}

BOOL CountFace(void* ctx, LPCWSTR, const BYTE*) {
  ++static_cast<Names*>(ctx)->count;
  return TRUE;
}

}  // namespace

LPWSTR QVMakePFList(const QVDEVMODE351* pdm, const QVMODELINFO* model, INT* count) {
  if (pdm == nullptr || model == nullptr || count == nullptr) return nullptr;
  // The first pass counts, the second fills a block of that size. If the two disagree, the list is
  // dropped and NULL returned. Unlike the combo box, the list keeps a face that occurs twice,
  // which does no harm to a search.
  Names counted{nullptr, 0, 0};
  if (!EachPrinterFace(pdm, model, CountFace, &counted)) return nullptr;
  // At least one slot, so a model without faces gets a list with count 0 and not the NULL that
  // means failure. The caller frees the list with GlobalFree.
  const INT room = counted.count ? counted.count : 1;
  auto* names = static_cast<LPWSTR>(GlobalAlloc(GPTR, static_cast<SIZE_T>(room) * kNameChars * sizeof(WCHAR)));
  if (names == nullptr) return nullptr;
  Names fill{names, 0, counted.count};
  if (!EachPrinterFace(pdm, model, AddFaceName, &fill) || fill.count != counted.count) {
    GlobalFree(names);
    return nullptr;
  }
  *count = fill.count;
  return names;
}

BOOL QVCheckPFList(LPCWSTR name, LPCWSTR list, INT count) {
  if (name == nullptr || list == nullptr) return FALSE;
  for (INT i = 0; i < count; ++i)
    if (SameText(list + i * kNameChars, name)) return TRUE;
  return FALSE;
}

BOOL QVSetupAndShowTableList(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model, HANDLE hPrinter) {
  QVMakeTableList(hDlg, pdm, model, kShowTable);
  DWORD count = 0;
  PQVTTSENTRY table = Table(model, hPrinter, FALSE, &count);
  if (table == nullptr) return FALSE;
  INT faceCount = 0;
  LPWSTR faces = QVMakePFList(pdm, model, &faceCount);
  WCHAR none[kTextChars] = {};
  // A failure here does not return at once: the line count becomes 0, the loop is passed over and
  // both blocks are still freed below.
  const bool ok = faces != nullptr && QVLoadStringW(QVModule(), kStrNoSubst, none, kTextChars) != 0;
  SetTabStop(hDlg, kShowTable);
  const LRESULT lines = ok ? QVDlgSend(hDlg, kShowTable, LB_GETCOUNT) : 0;
  for (LRESULT i = lines - 1; i >= 0; --i) {
    WCHAR name[kNameChars] = {}, dev[kNameChars] = {}, line[kTextChars] = {};
    if (!ListText(hDlg, kShowTable, static_cast<INT>(i), name, kNameChars)) continue;
    // With faces given, entries for fonts this model and its cards lack are passed over. dev may
    // hold a rejected name when nothing is found, so the line then takes the text for no
    // substitution.
    const bool found = Substitute(table, count, name, faces, faceCount, dev);
    JoinLine(name, found ? dev : none, line);
    ReplaceLine(hDlg, kShowTable, static_cast<INT>(i), line);
  }
  GlobalFree(table);
  if (faces != nullptr) GlobalFree(faces);
  if (!ok) return FALSE;
  QVDlgSend(hDlg, kShowTable, LB_SETCURSEL, 0);
  return TRUE;
}

void QVResetSubstDialogState(void) { fHelpSubst = fHelpShow = FALSE; }

KRT_EXPORT INT_PTR CALLBACK FnSubstituteDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The colour messages expect a brush as the procedure's result, so they are answered before the
  // switch.
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return InitSubst(hDlg, lParam);
    case WM_COMMAND: return SubstCommand(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}

KRT_EXPORT INT_PTR CALLBACK FnShowTTSDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return InitShow(hDlg, lParam);
    // Passes no notification code, since the buttons handled there need none.
    case WM_COMMAND: return ShowCommand(hDlg, LOWORD(wParam));
    default: return FALSE;
  }
}
