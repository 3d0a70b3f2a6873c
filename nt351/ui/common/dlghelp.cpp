// Dialog placement, language choice, the output-paper list and message
// boxes.
#include "nt351/ui/common/dlghelp.h"

#include "nt351/ui/common/help.h"
#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

constexpr INT kPaperNameChars = 100;
constexpr INT kCaptionChars = 20;
constexpr INT kTextChars = 260;

// The parent's window rectangle, or the screen's.
RECT ParentRect(HWND dlg) {
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HWND parent = GetParent(dlg);
  if (parent != nullptr) GetWindowRect(parent, &r);
  return r;
}

void MoveKeepingSize(HWND dlg, LONG x, LONG y) {
  SetWindowPos(dlg, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Appends a name; false when the list refuses it.
bool AddName(HWND list, LPCWSTR name) {
  LRESULT r = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  return r != CB_ERR && r != CB_ERRSPACE;
}

bool AddPaperString(HWND list, UINT id) {
  WCHAR name[kPaperNameChars] = {};
  return QVLoadStringW(QVGetModule(), id, name, kPaperNameChars) > 0 && AddName(list, name);
}

}  // namespace

UINT QVLangOffset(UINT englishOffset) { return QVLangIsSupport() ? 0 : englishOffset; }

INT_PTR QVDialogBoxParam(HINSTANCE hModule, UINT id, HWND owner, DLGPROC proc, LPARAM param) {
  const UINT tid = id + QVLangOffset(QV_ENGLISH_DIALOG_OFFSET);
  return DialogBoxParamW(hModule, MAKEINTRESOURCEW(tid), owner, proc, param);
}

INT_PTR QVDialogBox(HINSTANCE hModule, UINT id, HWND owner, DLGPROC proc) {
  return QVDialogBoxParam(hModule, id, owner, proc, 0);
}

void QVDlgSetPosition(HWND dlg) {
  const RECT p = ParentRect(dlg);
  const LONG caption = GetSystemMetrics(SM_CYCAPTION);
  MoveKeepingSize(dlg, p.left + caption + GetSystemMetrics(SM_CXDLGFRAME),
                  p.top + caption + GetSystemMetrics(SM_CYDLGFRAME));
}

void QVDlgSetCenter(HWND dlg) {
  RECT r{};
  GetWindowRect(dlg, &r);
  const RECT p = ParentRect(dlg);
  // A parent spanning 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350. A dialog
  // wider than its parent gets a negative share and starts left of it.
  MoveKeepingSize(dlg, p.left + ((p.right - p.left) - (r.right - r.left)) / 2,
                  p.top + ((p.bottom - p.top) - (r.bottom - r.top)) / 2);
}

BOOL QVDlgDispWindow(HWND dlg, INT id, BOOL show) {
  HWND c = GetDlgItem(dlg, id);
  ShowWindow(c, show ? SW_SHOW : SW_HIDE);
  // EnableWindow returns non-zero when the control was disabled before, so this tells the former
  // state, not success.
  return EnableWindow(c, show);
}

BOOL QVDlgEnable(HWND dlg, INT id, BOOL on) { return EnableWindow(GetDlgItem(dlg, id), on); }

INT QVDlgMakeOutputPaperList(HWND dlg, INT listId, const QVMODELINFO* model, const QVDEVMODE351* pdm,
                             const QVFORMENTRY* forms, DWORD cbForms) {
  HWND list = GetDlgItem(dlg, listId);
  if (list == nullptr || model == nullptr || pdm == nullptr) return -1;
  // From here a failure returns -1 and leaves the rows added so far, with none selected.
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const DWORD want = pdm->dwZoomPaper;
  INT index = 0, selected = -1;
  // Must run once after each added row, as index mirrors the row number: with 3 standard papers,
  // the second form is row 4. That holds only while the list keeps insertion order; a sorted list
  // could select the wrong row. Of equal ids the first wins.
  auto found = [&](DWORD id) {
    if (id == want && selected < 0) selected = index;
    ++index;
  };
  WORD id;
  for (INT k = 0; QVModelPair(model, model->sStdPaperCount, model->sStdPaperIndex, k, &id, nullptr); ++k) {
    if (!AddPaperString(list, QVSTR_PAPER_BASE + id)) return -1;
    found(id);
  }
  // A part entry at the end of the table is ignored: 150 bytes hold two entries of 64.
  if (forms != nullptr)
    for (DWORD k = 0; k < cbForms / sizeof(QVFORMENTRY); ++k) {
      // The stored name may fill its field without a terminator; the copy is one longer and
      // zero-filled, so it still ends.
      CHAR ansi[QV_FORM_ENTRY_NAME + 1] = {};
      for (INT i = 0; i < QV_FORM_ENTRY_NAME && forms[k].szName[i]; ++i) ansi[i] = forms[k].szName[i];
      LPWSTR name = QVMultibyteToUnicode(ansi);
      const bool ok = name != nullptr && AddName(list, name);
      // Freed before ok is looked at, so a refused name does not leak.
      if (name != nullptr) GlobalFree(name);
      if (!ok) return -1;
      found(forms[k].wFormID);
    }
  if (!AddPaperString(list, QVSTR_USER_SIZE)) return -1;
  found(QV_PAPER_USER);
  if (selected >= 0) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  return selected;
}

INT QVMessageBoxIds(HINSTANCE hModule, UINT captionId, UINT textId, UINT offset, UINT type) {
  WCHAR caption[kCaptionChars] = {}, text[kTextChars] = {};
  LoadStringW(hModule, captionId + offset, caption, kCaptionChars);
  LoadStringW(hModule, textId + offset, text, kTextChars);
  return MessageBoxW(GetActiveWindow(), text, caption, type);
}

BOOL QVDlgEndOkCancel(HWND dlg, WPARAM wParam) {
  const WORD id = LOWORD(wParam);
  if (id != IDOK && id != IDCANCEL) return FALSE;
  EndDialog(dlg, id);
  return TRUE;
}

BOOL QVDlgEnd(HWND dlg, INT_PTR id) {
  vHelpDone(dlg);
  EndDialog(dlg, id);
  return TRUE;
}

void QVFormatVersion(LPCWSTR format, UINT major, UINT minor, LPWSTR out, INT cchOut) {
  if (out == nullptr || cchOut < 1) return;
  INT n = 0;
  auto put = [&](WCHAR c) {
    // Drops what does not fit and keeps the last place for the terminator, so the final out[n] is
    // in range.
    if (n < cchOut - 1) out[n++] = c;
  };
  const UINT values[2] = {major, minor};
  // The first number conversion takes major and the second minor; a third is copied as text.
  INT next = 0;
  for (LPCWSTR p = format; p != nullptr && *p; ++p) {
    if (*p != u'%') {
      put(*p);
      continue;
    }
    LPCWSTR q = p + 1;
    INT digits = 1;
    // Just one precision digit is read: %.2u turns 5 into 05, while %.12u is copied unchanged.
    if (*q == u'.' && q[1] >= u'0' && q[1] <= u'9') {
      digits = q[1] - u'0';
      q += 2;
    }
    if (*q == u'u' && next < 2) {
      WCHAR tmp[12];
      INT k = 0;
      // Digits come out lowest first, 51 as 1 then 5, and are put in reverse. Twelve places
      // suffice: a 32-bit value has at most 10 digits and the precision is at most 9. The default
      // of one digit makes 0 print as 0.
      for (UINT v = values[next++]; v != 0 || k < digits; v /= 10) tmp[k++] = static_cast<WCHAR>(u'0' + v % 10);
      while (k > 0) put(tmp[--k]);
      p = q;
    } else if (*q == u'%') {
      put(u'%');
      p = q;
    } else {
      // Only the % is copied; p stays on it, so the characters after it pass as ordinary text.
      put(*p);
    }
  }
  out[n] = 0;
}
