// The Printer Setting dialogs: each edits its own copy of the record's
// panel block, sends it to the printer with Execute, clears a counter after
// a confirmation, and writes the copy back only on OK. The two dialogs
// differ in their controls, lists and defaults, so one procedure serves
// both from a table. The job texts come from the shared panel-job builder.
#include <cstdio>
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/common/paneljob.h"
#include "nt40/ui/prtset40.h"
#include "nt40/ui/sheet40.h"
#include "platform/base/globalmem.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Shows the dialog that matches the model's panel kind and turns panel values into printer jobs.
// QVPrinterSettingDialog keeps the working copy in a local PsetState and passes its address to the
// dialog, where every later message finds it through the window's user data. PrtSettingProc fills
// the copy from the property record and BuildAll shows it; after that Command routes each list
// change or box click into the copy, field by field. Execute sends the copy as it stands through
// QVWriteCmdPrintSet, so the printer can receive values that the record never gets. Both settings
// and counter jobs go out through SendParts.
constexpr INT kTextChars = 64;
constexpr UINT kStrSeconds = 307;
constexpr DWORD kHelpContext = 200000;
constexpr INT kJobCap = QV_PANELJOB_SMALL;  // both dialogs build their text in 256 bytes
constexpr INT kKeywordChars = 8;            // a paper's job name: at most 7 characters

// Ties the block's offsets to the record's layout, because the block is copied as raw bytes: 748 +
// 96 = 844, and the last field, at 92 with 4 bytes, ends exactly at 96. A field moved in the
// record or the block stops the build here instead of shifting values silently.
static_assert(QV40_PANEL_OFFSET + QV_PSET_SIZE == 844 && QV_PSET_AVOIDERROR + 4 == QV_PSET_SIZE);
static_assert(offsetof(QVDEVPROPERTY, panelWords) - QV40_PANEL_OFFSET == QV_PSET_STANDBY &&
              offsetof(QVDEVPROPERTY, panelValues) - QV40_PANEL_OFFSET == QV_PSET_TONER);

// The dialog's state: the record and the working copy of its panel block.
struct PsetState {
  // Not owned: the record must outlive the dialog, and its panel block changes only on OK.
  PQVUIDATA record;
  // The whole block, including the printer's name in front of the values, so writing it back
  // leaves the name as it was read.
  BYTE pset[QV_PSET_SIZE];
};

// A text list: its control, the string ids of its entries (value = index).
struct TextList {
  // 0 marks a list the dialog does not have; callers test for it before building or matching.
  INT control;
  // Both ends are included and the ids must be consecutive: 300 to 304 gives five entries with the
  // values 0 to 4.
  UINT first, last;
};

// A tray paper: its id and its name string.
struct TrayPaper {
  WORD paper, name;
};

// The table order is the order in the list, and ListChange turns a list index back into a paper
// through the same table. New papers can go anywhere, but a name id must exist in the string
// resources for the entry to have a text.
const TrayPaper kTray1[] = {{9, 7},   {11, 8},   {13, 10}, {513, 16}, {1, 1},  {6, 4},   {5, 3},  {515, 18},
                            {14, 11}, {7, 5},    {516, 19}, {37, 15}, {20, 12}, {27, 13}, {28, 14}};
const TrayPaper kTray2[] = {{9, 7},   {13, 10}, {11, 8},  {1, 1},   {5, 3},   {6, 4},   {7, 5},    {14, 11},
                            {20, 12}, {27, 13}, {28, 14}, {31, 23}, {34, 24}, {37, 15}, {515, 18}, {516, 19}};

// Everything that differs between the two dialogs. The initialisers are positional, so a new field
// must be added at the same place in both tables.
struct PrtDialog {
  INT kind;
  // Page protection is either this list or the pageProtectBox below; both use the same 32-bit
  // field of the block.
  TextList standby, speed, bidi, buffer, errorCode, pageProtect;  // control 0: not in this dialog
  INT tray, timeOut;
  INT tonerBox, autoContinueBox, pageProtectBox, avoidErrorBox;    // 0: none
  INT tonerClear, opcClear, execute;
  const TrayPaper* papers;
  INT paperCount;
  // An index into the standby list, not a time: 3 in the first dialog selects string 303, 0 in the
  // second selects string 305.
  WORD defStandby;
};

const PrtDialog kDialog1 = {
    QV_PANEL_KIND1,
    {11301, 300, 304}, {11307, 308, 309}, {11309, 310, 312}, {11311, 313, 315}, {0, 0, 0}, {0, 0, 0},
    11303, 11305,
    11312, 11313, 11314, 0,
    11315, 11316, 11317,
    kTray1, sizeof kTray1 / sizeof kTray1[0],
    3,
};

const PrtDialog kDialog2 = {
    QV_PANEL_KIND2,
    {11401, 305, 306}, {11407, 308, 309}, {11409, 310, 312}, {11411, 313, 315}, {11413, 316, 317}, {11417, 318, 319},
    11403, 11405,
    11414, 11415, 0, 11418,
    11419, 11420, 11421,
    kTray2, sizeof kTray2 / sizeof kTray2[0],
    0,
};

// Little-endian fields of the block.
LONG Get16(const BYTE* b, INT at) { return b[at] | (b[at + 1] << 8); }
// Each byte is widened to DWORD before the shift, so a top byte of 0x80 or more is not shifted
// into the sign of an int.
LONG Get32(const BYTE* b, INT at) {
  return static_cast<LONG>(static_cast<DWORD>(b[at]) | (static_cast<DWORD>(b[at + 1]) << 8) |
                           (static_cast<DWORD>(b[at + 2]) << 16) | (static_cast<DWORD>(b[at + 3]) << 24));
}
// Keeps the low 16 bits, low byte first: 513 (0x0201) is stored as 01 02, and Get16 reads it back
// as 1 + 512.
void Put16(BYTE* b, INT at, LONG v) {
  b[at] = static_cast<BYTE>(v);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* b, INT at, LONG v) {
  for (INT k = 0; k < 4; ++k) b[at + k] = static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * k));
}

// The block's values as the job builder takes them.
QVPANELVALUES ValuesOf(const BYTE* b) {
  // The tray paper is left out because it travels separately, as the keyword QVWriteCmdPrintSet
  // looks up.
  QVPANELVALUES v{};
  v.standby = Get16(b, QV_PSET_STANDBY);
  v.timeOut = Get16(b, QV_PSET_TIMEOUT);
  v.speed = Get16(b, QV_PSET_SPEED);
  v.bidi = Get16(b, QV_PSET_BIDI);
  v.buffer = Get16(b, QV_PSET_BUFFER);
  v.tonerError = Get32(b, QV_PSET_TONER);
  v.autoContinue = Get32(b, QV_PSET_AUTOCONTINUE);
  v.pageProtect = Get32(b, QV_PSET_PAGEPROTECT);
  v.errorCode = Get16(b, QV_PSET_ERRORCODE);
  v.avoidError = Get32(b, QV_PSET_AVOIDERROR);
  return v;
}

void AddText(HWND hDlg, INT control, LPCWSTR text) {
  QVDlgSend(hDlg, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Empties the list, adds its entries and selects the stored index.
void MakeTextCombo(HWND hDlg, const QVUIDATA* r, const TextList& list, LONG value) {
  // Emptied first because BuildAll runs again for the Default button; without this the entries
  // would double.
  QVDlgSend(hDlg, list.control, CB_RESETCONTENT);
  for (UINT id = list.first; id <= list.last; ++id) {
    WCHAR text[kTextChars] = {};
    QVLoadString(QVModule40(), static_cast<INT>(id), text, kTextChars, QVUIEnglish(r));
    AddText(hDlg, list.control, text);
  }
  // The stored value is used directly as the index, which holds only while the control keeps the
  // entries in the order added. A value past the last entry leaves the list with no selection.
  QVDlgSend(hDlg, list.control, CB_SETCURSEL, static_cast<WPARAM>(value));
}

void QVMakeStandbyCombo(HWND h, const QVUIDATA* r, const PrtDialog& d, LONG v) { MakeTextCombo(h, r, d.standby, v); }
void QVMakeACKWidthCombo(HWND h, const QVUIDATA* r, const PrtDialog& d, LONG v) { MakeTextCombo(h, r, d.speed, v); }
void QVMakeTwoWayCombo(HWND h, const QVUIDATA* r, const PrtDialog& d, LONG v) { MakeTextCombo(h, r, d.bidi, v); }
void QVMakeBuffSizeCombo(HWND h, const QVUIDATA* r, const PrtDialog& d, LONG v) { MakeTextCombo(h, r, d.buffer, v); }
void QVMakeErrorCodeList(HWND h, const QVUIDATA* r, const PrtDialog& d, LONG v) {
  MakeTextCombo(h, r, d.errorCode, v);
}
void QVMakePageProtectCombo(HWND h, const QVUIDATA* r, const PrtDialog& d, LONG v) {
  MakeTextCombo(h, r, d.pageProtect, v);
}

// The dialog's tray papers by name in table order; the stored paper
// selected, else the first.
void QVMakeTraySizeCombo(HWND hDlg, const QVUIDATA* r, const PrtDialog& d, LONG value) {
  QVDlgSend(hDlg, d.tray, CB_RESETCONTENT);
  // A stored paper that is not in this dialog's table shows the first entry. Only the display
  // falls back: setting the selection from code sends no CBN_SELCHANGE, so the copy keeps its
  // value until the user picks a paper.
  INT selected = 0;
  for (INT k = 0; k < d.paperCount; ++k) {
    WCHAR text[kTextChars] = {};
    QVLoadString(QVModule40(), d.papers[k].name, text, kTextChars, QVUIEnglish(r));
    AddText(hDlg, d.tray, text);
    if (d.papers[k].paper == value) selected = k;
  }
  QVDlgSend(hDlg, d.tray, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

// The seconds of time-out entry k.
LONG TimeOutOf(const PrtDialog& d, LRESULT k) {
  // Kind 1 runs in tens from 20 (k = 0) to 600 (k = 58). Kind 2 starts with 0 and 5, then runs in
  // tens from 10 (k = 2) to 300 (k = 31). The default of 60 is therefore entry 4 in the first
  // dialog and entry 7 in the second.
  if (d.kind == QV_PANEL_KIND1) return static_cast<LONG>((k + 2) * 10);
  if (k == 0) return 0;
  if (k == 1) return 5;
  return static_cast<LONG>(10 * k - 10);
}

// Must agree with TimeOutOf: it sets the last value offered and the bound ListChange checks an
// index against.
INT TimeOutEntries(const PrtDialog& d) { return d.kind == QV_PANEL_KIND1 ? 59 : 32; }

// "<seconds> <sec>" for every entry; the stored time-out selected, else the
// first.
void QVMakeTimeOutCombo(HWND hDlg, const QVUIDATA* r, const PrtDialog& d, LONG value) {
  QVDlgSend(hDlg, d.timeOut, CB_RESETCONTENT);
  WCHAR unit[16] = {};
  QVLoadString(QVModule40(), kStrSeconds, unit, 16, QVUIEnglish(r));
  INT selected = 0;
  for (INT k = 0; k < TimeOutEntries(d); ++k) {
    const LONG seconds = TimeOutOf(d, k);
    char number[16];
    std::snprintf(number, sizeof number, "%ld ", static_cast<long>(seconds));
    WCHAR text[32] = {};
    INT n = 0;
    // The digits are plain ASCII, so widening them one by one is enough.
    for (; number[n] != 0; ++n) text[n] = static_cast<WCHAR>(number[n]);
    // Stops at 31 characters to leave the terminator that the zeroed buffer already holds.
    for (INT u = 0; unit[u] != 0 && n < 31; ++u) text[n++] = unit[u];
    AddText(hDlg, d.timeOut, text);
    if (seconds == value) selected = k;
  }
  QVDlgSend(hDlg, d.timeOut, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

void Check(HWND hDlg, INT box, LONG value) {
  // Only the exact value 1 shows a tick; any other stored number appears unticked. Box 0 is a
  // control this dialog lacks.
  if (box != 0) CheckDlgButton(hDlg, box, value == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Shows the copy, not the record, so it serves both the opening of the dialog and the Default
// button. Setting lists and boxes from code raises no selection or click notifications, so
// building the controls does not write to the copy.
void BuildAll(HWND hDlg, const PrtDialog& d, const PsetState* s) {
  const BYTE* b = s->pset;
  QVMakeStandbyCombo(hDlg, s->record, d, Get16(b, QV_PSET_STANDBY));
  QVMakeTraySizeCombo(hDlg, s->record, d, Get16(b, QV_PSET_PAPER));
  QVMakeTimeOutCombo(hDlg, s->record, d, Get16(b, QV_PSET_TIMEOUT));
  QVMakeACKWidthCombo(hDlg, s->record, d, Get16(b, QV_PSET_SPEED));
  QVMakeTwoWayCombo(hDlg, s->record, d, Get16(b, QV_PSET_BIDI));
  QVMakeBuffSizeCombo(hDlg, s->record, d, Get16(b, QV_PSET_BUFFER));
  if (d.errorCode.control != 0) QVMakeErrorCodeList(hDlg, s->record, d, Get16(b, QV_PSET_ERRORCODE));
  if (d.pageProtect.control != 0) QVMakePageProtectCombo(hDlg, s->record, d, Get32(b, QV_PSET_PAGEPROTECT));
  Check(hDlg, d.tonerBox, Get32(b, QV_PSET_TONER));
  Check(hDlg, d.autoContinueBox, Get32(b, QV_PSET_AUTOCONTINUE));
  Check(hDlg, d.pageProtectBox, Get32(b, QV_PSET_PAGEPROTECT));
  Check(hDlg, d.avoidErrorBox, Get32(b, QV_PSET_AVOIDERROR));
}

// Changes the copy alone; the caller must run BuildAll to show it, and the record changes only on
// OK. The printer's name at the front of the block is not touched.
void Defaults(const PrtDialog& d, BYTE* b) {
  Put16(b, QV_PSET_STANDBY, d.defStandby);
  Put16(b, QV_PSET_PAPER, 9);
  Put16(b, QV_PSET_TIMEOUT, 60);
  Put16(b, QV_PSET_SPEED, 0);
  Put16(b, QV_PSET_BIDI, 1);
  Put16(b, QV_PSET_BUFFER, 0);
  Put32(b, QV_PSET_TONER, 0);
  Put32(b, QV_PSET_AUTOCONTINUE, 0);
  Put32(b, QV_PSET_PAGEPROTECT, 0);
  // The first dialog has no controls for these two fields, so for kind 1 they keep whatever the
  // record held.
  if (d.kind == QV_PANEL_KIND2) {
    Put16(b, QV_PSET_ERRORCODE, 0);
    Put32(b, QV_PSET_AVOIDERROR, 0);
  }
}

// A list's new selection into its field of the copy.
BOOL ListChange(HWND hDlg, const PrtDialog& d, INT control, BYTE* b) {
  const LRESULT i = QVDlgSend(hDlg, control, CB_GETCURSEL);
  // CB_GETCURSEL gives -1 without a selection, which must not be stored as a value.
  if (i < 0) return FALSE;
  if (control == d.standby.control) Put16(b, QV_PSET_STANDBY, static_cast<LONG>(i));
  else if (control == d.speed.control) Put16(b, QV_PSET_SPEED, static_cast<LONG>(i));
  else if (control == d.bidi.control) Put16(b, QV_PSET_BIDI, static_cast<LONG>(i));
  else if (control == d.buffer.control) Put16(b, QV_PSET_BUFFER, static_cast<LONG>(i));
  else if (d.errorCode.control != 0 && control == d.errorCode.control) Put16(b, QV_PSET_ERRORCODE, static_cast<LONG>(i));
  else if (d.pageProtect.control != 0 && control == d.pageProtect.control)
    Put32(b, QV_PSET_PAGEPROTECT, static_cast<LONG>(i));
  else if (control == d.tray) {
    // The index reads the paper table, so it must stay inside it. The paper id is stored, not the
    // index: entry 3 of the first dialog stores 513.
    if (i >= d.paperCount) return FALSE;
    Put16(b, QV_PSET_PAPER, d.papers[i].paper);
  } else if (control == d.timeOut) {
    if (i >= TimeOutEntries(d)) return FALSE;
    // Stores seconds, not the index: entry 4 of the first dialog stores (4 + 2) * 10 = 60.
    Put16(b, QV_PSET_TIMEOUT, TimeOutOf(d, i));
  } else {
    return FALSE;
  }
  return TRUE;
}

BOOL BoxClick(HWND hDlg, const PrtDialog& d, INT box, BYTE* b) {
  // Boxes a dialog lacks are 0 in its table, so an id of 0 would otherwise match one of them and
  // write its field.
  if (box == 0) return FALSE;
  // Reads the state after the click, so this relies on the button having already toggled itself.
  const LONG v = IsDlgButtonChecked(hDlg, box) == BST_CHECKED ? 1 : 0;
  if (box == d.tonerBox) Put32(b, QV_PSET_TONER, v);
  else if (box == d.autoContinueBox) Put32(b, QV_PSET_AUTOCONTINUE, v);
  else if (box == d.pageProtectBox) Put32(b, QV_PSET_PAGEPROTECT, v);
  else if (box == d.avoidErrorBox) Put32(b, QV_PSET_AVOIDERROR, v);
  else return FALSE;
  return TRUE;
}

// Null until WM_INITDIALOG has stored the pointer, so callers check it.
PsetState* StateOf(HWND hDlg) { return reinterpret_cast<PsetState*>(GetWindowLongPtrW(hDlg, GWLP_USERDATA)); }

BOOL Command(HWND hDlg, const PrtDialog& d, WORD id, WORD code) {
  PsetState* s = StateOf(hDlg);
  // Without a state there is nothing to edit, but OK and Cancel can still close the dialog.
  if (s == nullptr || s->record == nullptr) return QVDlgEndOkCancel(hDlg, id);
  PQVUIDATA r = s->record;
  if (code == CBN_SELCHANGE) return ListChange(hDlg, d, id, s->pset);
  if (code != BN_CLICKED) return FALSE;
  // FALSE here means only that the id is not one of the boxes, so the buttons below are tried
  // next.
  if (BoxClick(hDlg, d, id, s->pset)) return TRUE;
  // The jobs reach the printer whatever becomes of the dialog; a job that
  // does not arrive whole arrives not at all, and the dialog stays silent.
  if (id == d.execute) {
    QVWriteCmdPrintSet(r->hPrinter, d.kind, r->pPaperTable, s->pset);
    return TRUE;
  }
  if (id == d.tonerClear) {
    // The clear goes out only on IDOK; cancelling, or a confirmation that could not be shown,
    // sends nothing.
    if (QVOutputTonerClear(hDlg, r) == IDOK) QVWriteCmdTonerLevelClear(r->hPrinter, d.kind);
    return TRUE;
  }
  if (id == d.opcClear) {
    if (QVOutputOPCLifeClear(hDlg, r) == IDOK) QVWriteCmdOPCLevelClear(r->hPrinter, d.kind);
    return TRUE;
  }
  switch (id) {
    case QV_ID_DEFAULT:
      Defaults(d, s->pset);
      BuildAll(hDlg, d, s);
      return TRUE;
    case QV_ID_HELP: vShowHelp(hDlg, HELP_CONTEXT, kHelpContext, r->hPrinter); return TRUE;
    case IDOK:
      // The only place where the edits reach the property record. The full block is copied, the
      // same 96 bytes WM_INITDIALOG read.
      if (r->pProperty != nullptr)
        std::memcpy(reinterpret_cast<BYTE*>(r->pProperty) + QV40_PANEL_OFFSET, s->pset, QV_PSET_SIZE);
      return QVDlgEnd(hDlg, IDOK);
    case IDCANCEL:
      return QVDlgEnd(hDlg, IDCANCEL);
    default: return FALSE;
  }
}

INT_PTR PrtSettingProc(const PrtDialog& d, HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<PsetState*>(lParam);
      // The only link from later messages to the state, which lives in the caller's frame.
      SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
      if (s != nullptr && s->record != nullptr && s->record->pProperty != nullptr) {
        // Filled before BuildAll, which reads nothing but this copy for the values it shows.
        std::memcpy(s->pset, reinterpret_cast<const BYTE*>(s->record->pProperty) + QV40_PANEL_OFFSET, QV_PSET_SIZE);
        BuildAll(hDlg, d, s);
      }
      QVDlgSetCenter(hDlg);
      vHelpInit();
      return TRUE;
    }
    case WM_COMMAND: return Command(hDlg, d, LOWORD(wParam), HIWORD(wParam));
    case WM_HELP:
    case WM_CONTEXTMENU: {
      PsetState* s = StateOf(hDlg);
      if (s != nullptr && s->record != nullptr)
        QVShowControlHelp(msg, wParam, lParam, PrtSettingHelpIDs, s->record->hPrinter);
      return TRUE;
    }
    default: return FALSE;
  }
}

INT_PTR ConfirmProc(HWND hDlg, UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_INITDIALOG: QVDlgSetCenter(hDlg); return TRUE;
    case WM_COMMAND: return QVDlgEndOkCancel(hDlg, wParam);
    default: return FALSE;
  }
}

// The job's head lines (when asked) and the last part, written one by one.
BOOL SendParts(HANDLE hPrinter, INT kind, bool head, LPCSTR last, DWORD lastLength) {
  // Room for two head lines and the last part, so QVPanelJobHead must not give more than two.
  LPCSTR parts[3] = {};
  INT n = head ? QVPanelJobHead(kind, parts) : 0;
  parts[n++] = last;
  DWORD lengths[3] = {};
  // Measures the head lines only; the last part's length comes from the caller. Without a head n
  // is 1, the loop does not run and lengths[0] is the caller's length.
  for (INT k = 0; k + 1 < n; ++k) lengths[k] = static_cast<DWORD>(std::strlen(parts[k]));
  lengths[n - 1] = lastLength;
  return QVSendPanelJobParts(hPrinter, parts, lengths, n);
}

// Asks for the head lines for both kinds, unlike the settings job, and leaves it to the kind what
// they contain. A counter without a line returns FALSE before anything is sent.
BOOL CounterClear(HANDLE hPrinter, INT kind, INT counter) {
  LPCSTR line = QVCounterClearLine(counter);
  return line != nullptr && SendParts(hPrinter, kind, true, line, static_cast<DWORD>(std::strlen(line)));
}

}  // namespace

// Takes any panel block, not just a dialog's copy, and reads it without changing it. The kind is
// checked before a buffer is allocated, so an early return has nothing to free.
BOOL QVWriteCmdPrintSet(HANDLE hPrinter, INT kind, const QVPAPERTABLE40* paperTable, const BYTE* block) {
  if (paperTable == nullptr || block == nullptr) return FALSE;
  if (kind != QV_PANEL_KIND1 && kind != QV_PANEL_KIND2) return FALSE;
  char keyword[kKeywordChars] = {};
  INT length = 0;
  // The fallback is a usable keyword, so an unknown paper does not stop the other settings from
  // being sent.
  if (!QVGetPaperSelectCommand(Get16(block, QV_PSET_PAPER), paperTable, keyword, &length, 1)) std::strcpy(keyword, "e");
  const QVPANELVALUES values = ValuesOf(block);
  auto* text = static_cast<LPSTR>(GlobalAlloc(GPTR, kJobCap));
  if (text == nullptr) return FALSE;
  // A negative result means there is no text to send; the && below then skips SendParts, and the
  // buffer is still freed.
  const INT n = QVBuildPanelLine(kind, QV_PANEL_ORDER_SWITCHES_FIRST, &values, keyword, text, kJobCap);
  // Kind 1 takes the settings line alone; kind 2 its head lines first.
  const BOOL sent = n >= 0 && SendParts(hPrinter, kind, kind == QV_PANEL_KIND2, text, static_cast<DWORD>(n));
  // Freed only after SendParts returns, because the parts hold a pointer to this text and not a
  // copy.
  GlobalFree(text);
  return sent;
}

BOOL QVWriteCmdTonerLevelClear(HANDLE hPrinter, INT kind) { return CounterClear(hPrinter, kind, QV_COUNTER_TONER); }

BOOL QVWriteCmdOPCLevelClear(HANDLE hPrinter, INT kind) { return CounterClear(hPrinter, kind, QV_COUNTER_OPC); }

INT_PTR QVPrinterSettingDialog(HWND hwnd, PQVUIDATA record) {
  if (record == nullptr || record->pModel == nullptr || record->pProperty == nullptr) return IDCANCEL;
  // The block starts zeroed and is filled in WM_INITDIALOG. The state is a local, so its address
  // is good only until this function returns.
  PsetState state{record, {}};
  const LPARAM param = reinterpret_cast<LPARAM>(&state);
  switch (record->pModel->wPanelKind) {
    case QV_PANEL_KIND1: return QVDialogBoxParam(QVModule40(), QV_DLG_PRTSETTING1, hwnd, fnPrtSetting1Dialog, param);
    case QV_PANEL_KIND2: return QVDialogBoxParam(QVModule40(), QV_DLG_PRTSETTING2, hwnd, fnPrtSetting2Dialog, param);
    default: return IDCANCEL;
  }
}

INT_PTR QVOutputTonerClear(HWND hwnd, PQVUIDATA record) {
  return QVDialogBoxParam(QVModule40(), QV_DLG_CLEAR_TONER, hwnd, fnClearTonerDialog, reinterpret_cast<LPARAM>(record));
}

INT_PTR QVOutputOPCLifeClear(HWND hwnd, PQVUIDATA record) {
  return QVDialogBoxParam(QVModule40(), QV_DLG_CLEAR_OPC, hwnd, fnClearOPCLifeDialog, reinterpret_cast<LPARAM>(record));
}

// The dialog manager passes no table to a procedure, so each template has its own thin entry that
// binds PrtSettingProc to its table. A template opened with the other procedure would address
// control ids it does not contain.
INT_PTR CALLBACK fnPrtSetting1Dialog(HWND h, UINT m, WPARAM w, LPARAM l) { return PrtSettingProc(kDialog1, h, m, w, l); }
INT_PTR CALLBACK fnPrtSetting2Dialog(HWND h, UINT m, WPARAM w, LPARAM l) { return PrtSettingProc(kDialog2, h, m, w, l); }
INT_PTR CALLBACK fnClearTonerDialog(HWND h, UINT m, WPARAM w, LPARAM) { return ConfirmProc(h, m, w); }
INT_PTR CALLBACK fnClearOPCLifeDialog(HWND h, UINT m, WPARAM w, LPARAM) { return ConfirmProc(h, m, w); }
