// setup40's Font Substitution page of the device sheet and the read-only
// table dialog of the Font page: every TrueType face of the display beside
// the printer font that replaces it, the table written to the printer data
// when the sheet is applied.
#include <cstring>
#include <string>
#include <string_view>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt40/ui/stamp40.h"
#include "nt40/ui/subst40.h"
#include "platform/base/heap.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/ttstable.h"

namespace {

constexpr int kList = 10301, kFace = 10303, kCombo = 10305;
constexpr int kShowList = 12101, kShowCombo = 12102;
constexpr UINT kStrNoSubst = 201, kMsgDefault = 9002, kMsgNotStored = 9520;
constexpr INT kTabStop = 100;
// ListTable refuses names of 32 or more characters, so those it stores keep a terminator; Field
// reads tables whose names may lack one.
constexpr INT kNameChars = 32;            // each name of an entry, terminator included
// Room for one list line: 31 characters of face, a tab, 31 of printer font and the terminator make
// 64 of the 72.
constexpr INT kLineChars = 2 * kNameChars + 8;
// Bits that may be combined: select moves the list's choice into the combo, rewrite moves the
// stored combo index back into the list line, face fills the name control.
constexpr WORD kWhatSelect = 4, kWhatRewrite = 1, kWhatFace = 2;

std::u16string NoSubst(const QVUIDATA* r) {
  WCHAR text[kNameChars * 2] = {};
  QVLoadString(QVModule40(), kStrNoSubst, text, kNameChars * 2, QVUIEnglish(r));
  return text;
}

// The combo entry with exactly this text, -1 when none.
INT ComboExact(HWND h, int combo, std::u16string_view name) {
  // A linear scan that compares whole names with their case, since CB_FINDSTRINGEXACT ignores case
  // and could take one font for another.
  const INT n = static_cast<INT>(QVDlgSend(h, combo, CB_GETCOUNT));
  for (INT i = 0; i < n; ++i) {
    // CB_GETLBTEXT is given no buffer size, so an entry of 72 characters or more is passed over
    // before it can overrun item.
    if (QVDlgSend(h, combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)) >= kLineChars) continue;
    WCHAR item[kLineChars] = {};
    QVDlgSend(h, combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (name == item) return i;
  }
  return -1;
}

// Empty for a negative index or a line too long for the buffer. Callers then find no tab in it and
// leave the line alone.
std::u16string ItemText(HWND h, int list, INT item) {
  if (item < 0 || QVDlgSend(h, list, LB_GETTEXTLEN, static_cast<WPARAM>(item)) >= kLineChars) return {};
  WCHAR text[kLineChars] = {};
  QVDlgSend(h, list, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
  return text;
}

// The view points into the entry itself and is valid only as long as the table. A name that fills
// all 32 places without a terminator ends at 32.
std::u16string_view Field(const WCHAR (&f)[kNameChars]) {
  size_t n = 0;
  while (n < kNameChars && f[n] != 0) ++n;
  return std::u16string_view(f, n);
}

// A table cleared everywhere is stored as one entry without a TrueType
// name: it stands for no entry.
bool Blank(const QVTTSENTRY* table, DWORD count) { return count == 1 && table[0].szTTFace[0] == 0; }

void MakePrinterFontCombo(HWND h, PQVUIDATA r, int combo) {
  QVDlgSend(h, combo, CB_RESETCONTENT);
  // The "no substitution" text goes in first because index 0 stands for it: the list keeps combo
  // indexes as item data, and 0 there means no printer font.
  const std::u16string none = NoSubst(r);
  QVDlgSend(h, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
  struct Ctx {
    HWND h;
    int combo;
  } ctx{h, combo};
  // Each face once, by its exact name: a face whose name begins another's
  // is a font of its own.
  QVForEachPrinterFace(
      r,
      [](void* p, LPCWSTR name, const BYTE*) -> BOOL {
        auto* c = static_cast<Ctx*>(p);
        if (ComboExact(c->h, c->combo, name) < 0)
          QVDlgSend(c->h, c->combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        return TRUE;
      },
      &ctx);
}

// What the enumeration callback needs, handed through its LPARAM. The table is borrowed, and
// wszTTF holds the face added last, so a repeat is noticed only directly after its first report.
struct ListBuild {
  HWND h;
  int list, combo;
  const QVTTSENTRY* table;
  DWORD count;
  std::u16string none;
  WCHAR wszTTF[kNameChars];
};

INT CALLBACK QVTTCallbackMakeNewFontList(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM lp) {
  auto* b = reinterpret_cast<ListBuild*>(lp);
  // TRUE asks EnumFontsW for the next font, so a skipped font does not end the list.
  if (!(type & TRUETYPE_FONTTYPE) || lf == nullptr) return TRUE;
  const std::u16string_view face(lf->lfFaceName);
  // Vertical faces (an at sign first) and a face reported again are left out.
  if (face.empty() || face[0] == u'@' || face == b->wszTTF || face.size() >= kNameChars) return TRUE;
  std::memset(b->wszTTF, 0, sizeof b->wszTTF);
  std::memcpy(b->wszTTF, face.data(), face.size() * sizeof(WCHAR));
  std::u16string printer = b->none;
  INT data = 0;
  // The first entry for a face decides; a later one for the same face is not looked at.
  for (DWORD k = 0; k < b->count; ++k)
    if (Field(b->table[k].szTTFace) == face) {
      const INT at = ComboExact(b->h, b->combo, Field(b->table[k].szDevFace));
      // Both -1, a printer font the combo does not offer, and 0, the "no substitution" entry,
      // leave the face without a substitute. ListTable later omits such a line, so a table that
      // named an absent font compares as changed.
      if (at > 0) {
        printer = Field(b->table[k].szDevFace);
        data = at;
      }
      break;
    }
  // The tab shows as a column and also separates the two names for ItemText's callers, who split
  // at the first one.
  const std::u16string line = std::u16string(face) + u'\t' + printer;
  // The index comes from the list's answer, as a sorting list box may place the line elsewhere
  // than at the end. A negative answer means nothing was added.
  const LRESULT at = QVDlgSend(b->h, b->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  if (at >= 0) QVDlgSend(b->h, b->list, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return TRUE;
}

// The combo must be filled before this runs, because the callback looks each printer font up there
// to get its index. A null table is fine with a count of 0.
void MakeSubstitutionList(HWND h, PQVUIDATA r, DWORD count, const QVTTSENTRY* table, int list, int combo) {
  QVDlgSend(h, list, WM_SETREDRAW, FALSE);
  QVDlgSend(h, list, LB_RESETCONTENT);
  INT stop = kTabStop;
  QVDlgSend(h, list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  // A blank table counts as zero entries here, so every face starts with the "no substitution"
  // text.
  ListBuild b{h, list, combo, table, Blank(table, count) ? 0 : count, NoSubst(r), {}};
  HDC dc = GetDC(h);
  // Without a family name EnumFontsW reports one font of each family. It returns only after the
  // last callback, so b may live on the stack.
  EnumFontsW(dc, nullptr, QVTTCallbackMakeNewFontList, reinterpret_cast<LPARAM>(&b));
  ReleaseDC(h, dc);
  QVDlgSend(h, list, WM_SETREDRAW, TRUE);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the page's callers bring the combo and face name into
  // line with ShowPage.
  QVDlgSend(h, list, LB_SETCURSEL, 0);
}

// The item data is the source for both directions, so a new choice must be stored there before a
// rewrite is asked for. A list without a selection gives -1 and nothing happens.
void QVShowCurrentSubstSetting(HWND h, INT item, WORD what, int list, int combo, int face) {
  if (item < 0 || item >= static_cast<INT>(QVDlgSend(h, list, LB_GETCOUNT))) return;
  const INT i = static_cast<INT>(QVDlgSend(h, list, LB_GETITEMDATA, static_cast<WPARAM>(item)));
  if (what & kWhatSelect) QVDlgSend(h, combo, CB_SETCURSEL, static_cast<WPARAM>(i));
  if (!(what & (kWhatRewrite | kWhatFace))) return;
  const std::u16string text = ItemText(h, list, item);
  const size_t tab = text.find(u'\t');
  if (tab == std::u16string::npos || tab >= 2 * kNameChars) return;
  if (what & kWhatRewrite) {
    WCHAR printer[kLineChars] = {};
    if (QVDlgSend(h, combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)) < kLineChars)
      QVDlgSend(h, combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(printer));
    const std::u16string line = text.substr(0, tab + 1) + printer;
    // A list box cannot change a line's text, so the line is deleted and inserted at the same
    // place. Its item data and the selection go with the old line and are set again.
    QVDlgSend(h, list, LB_DELETESTRING, static_cast<WPARAM>(item));
    QVDlgSend(h, list, LB_INSERTSTRING, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(line.c_str()));
    QVDlgSend(h, list, LB_SETITEMDATA, static_cast<WPARAM>(item), i);
    QVDlgSend(h, list, LB_SETCURSEL, static_cast<WPARAM>(item));
  }
  // The text was read before the rewrite, which changes only the part after the tab, so the face
  // name still holds. A face id of 0 means the dialog has no such control.
  if ((what & kWhatFace) && face != 0) SetDlgItemTextW(h, face, text.substr(0, tab).c_str());
}

void ShowPage(HWND h, INT item, WORD what) { QVShowCurrentSubstSetting(h, item, what, kList, kCombo, kFace); }

INT Selected(HWND h) { return static_cast<INT>(QVDlgSend(h, kList, LB_GETCURSEL)); }

void OnTTTableListChange(HWND h) { ShowPage(h, Selected(h), kWhatSelect | kWhatFace); }

void OnPrinterFontComboChange(HWND h) {
  const INT item = Selected(h);
  const LRESULT sel = QVDlgSend(h, kCombo, CB_GETCURSEL);
  if (item < 0 || sel < 0) return;
  // Stored first, since the rewrite below takes the printer font from the item data. The choice
  // stays in the list until the sheet is applied.
  QVDlgSend(h, kList, LB_SETITEMDATA, static_cast<WPARAM>(item), sel);
  ShowPage(h, item, kWhatRewrite | kWhatFace);
}

void OnTTTableDefaultBtn(HWND h, PQVUIDATA r) {
  if (ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_WARNING, kMsgDefault, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
  DWORD n = 0;
  // The default table only fills the list here; the printer data is written at apply. Without a
  // table every face is shown with no substitute.
  auto* table = static_cast<PQVTTSENTRY>(QVGetDefaultSubstTable(QVModule40(), r->hPrinter, r->pModel->wSubstTableId, &n));
  MakePrinterFontCombo(h, r, kCombo);
  MakeSubstitutionList(h, r, table != nullptr ? n : 0, table, kList, kCombo);
  ShowPage(h, 0, kWhatSelect | kWhatFace);
  // Freed only after the list is built from it, and with QV40Free, not from the record's heap as
  // ListTable's tables are.
  if (table != nullptr) QV40Free(table);
}

// The table of the list: every face with a printer font, in list order,
// on the record's heap; NULL when the heap is exhausted.
PQVTTSENTRY ListTable(HWND h, PQVUIDATA r, DWORD* n) {
  *n = 0;
  const INT items = static_cast<INT>(QVDlgSend(h, kList, LB_GETCOUNT));
  // At least one entry is allocated, so an empty list gives a table with count 0 and NULL keeps
  // its one meaning.
  auto* table = static_cast<PQVTTSENTRY>(
      HeapAlloc(r->hHeap, HEAP_ZERO_MEMORY, sizeof(QVTTSENTRY) * static_cast<SIZE_T>(items > 0 ? items : 1)));
  if (table == nullptr) return nullptr;
  for (INT i = 0; i < items; ++i) {
    if (QVDlgSend(h, kList, LB_GETITEMDATA, static_cast<WPARAM>(i)) == 0) continue;
    // The names come from the line's text and not from the combo, so the table can still be built
    // after the combo has been refilled.
    const std::u16string text = ItemText(h, kList, i);
    const size_t tab = text.find(u'\t');
    if (tab == std::u16string::npos || tab >= kNameChars || text.size() - tab - 1 >= kNameChars) continue;
    // The slot is taken only after the checks, so skipped lines leave no gaps. The zeroed memory
    // supplies the terminators, as at most 31 characters are copied.
    QVTTSENTRY& e = table[(*n)++];
    std::memcpy(e.szTTFace, text.data(), tab * sizeof(WCHAR));
    std::memcpy(e.szDevFace, text.data() + tab + 1, (text.size() - tab - 1) * sizeof(WCHAR));
  }
  return table;
}

}  // namespace

// Compares entry by entry in order, so the same pairs in another order count as changed. A blank
// table equals an empty one on either side.
BOOL IsSubstTableChanged(const QVUIDATA* r, DWORD n, const QVTTSENTRY* table) {
  const DWORD held = Blank(r->pSubstTable, r->wSubstCount) ? 0 : r->wSubstCount;
  if (Blank(table, n)) n = 0;
  if (n != held) return TRUE;
  for (DWORD k = 0; k < n; ++k)
    if (Field(table[k].szTTFace) != Field(r->pSubstTable[k].szTTFace) ||
        Field(table[k].szDevFace) != Field(r->pSubstTable[k].szDevFace))
      return TRUE;
  return FALSE;
}

// With both out pointers the changed table is handed over and nothing is stored; otherwise it is
// written to the printer. The outputs are set only with QV_SUBST_CHANGED.
INT QVNewWriteTTF2PrF(HWND h, PQVUIDATA r, DWORD* countOut, PQVTTSENTRY* tableOut) {
  DWORD n = 0;
  PQVTTSENTRY table = ListTable(h, r, &n);
  if (table == nullptr) return QV_SUBST_NOMEMORY;
  if (!IsSubstTableChanged(r, n, table)) {
    HeapFree(r->hHeap, 0, table);
    return QV_SUBST_UNCHANGED;
  }
  if (countOut != nullptr && tableOut != nullptr) {
    *countOut = n;
    *tableOut = table;
    // The caller now owns the table and must free it from r->hHeap.
    return QV_SUBST_CHANGED;
  }
  // A choice of no printer font anywhere stays a cleared table.
  const BOOL stored = QVWriteTTSTable(r->hPrinter, table, n, QV_TTS_EMPTY_BLANK);
  HeapFree(r->hHeap, 0, table);
  return stored ? QV_SUBST_CHANGED : QV_SUBST_NOTSTORED;
}

INT_PTR CALLBACK fnSubstitutePage(HWND h, UINT m, WPARAM w, LPARAM l) {
  const QVPAGEDEF* def = QVPageDef(QV_PAGE_SUBST);
  const NMHDR* hdr = m == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(l) : nullptr;
  PQVUIDATA r = QVPageRecord(h);
  if (hdr != nullptr && r != nullptr && r->pModel != nullptr) {
    // Before the frame, which clears the refresh bit and applies the page.
    if (hdr->code == static_cast<UINT>(PSN_SETACTIVE) && (r->wDevRefreshBits & QV_DEVREFRESH_SUBST)) {
      // The printer fonts may differ now, so the combo is refilled first and the list is then
      // rebuilt from its own current choices, keeping those not yet applied.
      MakePrinterFontCombo(h, r, kCombo);
      DWORD n = 0;
      PQVTTSENTRY table = nullptr;
      if (QVNewWriteTTF2PrF(h, r, &n, &table) == QV_SUBST_CHANGED) {
        // Remembered because MakeSubstitutionList selects the first line.
        const INT item = Selected(h);
        MakeSubstitutionList(h, r, n, table, kList, kCombo);
        QVDlgSend(h, kList, LB_SETCURSEL, static_cast<WPARAM>(item));
        ShowPage(h, item, kWhatSelect | kWhatRewrite | kWhatFace);
        HeapFree(r->hHeap, 0, table);
      }
    }
    if (hdr->code == static_cast<UINT>(PSN_APPLY) && QVNewWriteTTF2PrF(h, r, nullptr, nullptr) == QV_SUBST_NOTSTORED) {
      // The sheet stays open on this page, which has not applied.
      ThrowMessage(h, r->dwLocalised, QV_MSG_TITLE_ERROR, kMsgNotStored, MB_OK | MB_ICONSTOP);
      // A dialog procedure passes a notification's result through DWLP_MSGRESULT, and returning
      // TRUE makes it count.
      SetWindowLongPtrW(h, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
      return TRUE;
    }
  }
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(h, m, w, l, def, &handled);
  // Asked for again because the pointer taken before the frame ran need not hold after it.
  r = QVPageRecord(h);
  if (r == nullptr || r->pModel == nullptr) return handled ? done : FALSE;
  if (m == WM_INITDIALOG) {
    // Combo, list, then display: each step reads what the one before it filled in.
    MakePrinterFontCombo(h, r, kCombo);
    MakeSubstitutionList(h, r, r->wSubstCount, r->pSubstTable, kList, kCombo);
    ShowPage(h, 0, kWhatSelect | kWhatFace);
    // Without the right to change the settings the list is only browsed.
    if (r->dwPermission != 1) {
      QVDlgEnable(h, kCombo, FALSE);
      QVDlgEnable(h, QV_ID_DEFAULT, FALSE);
    }
    return TRUE;
  }
  if (m == WM_COMMAND) {
    const WORD id = LOWORD(w), code = HIWORD(w);
    if (id == QV_ID_DEFAULT && code == BN_CLICKED) OnTTTableDefaultBtn(h, r);
    else if (id == kList && code == LBN_SELCHANGE) OnTTTableListChange(h);
    else if (id == kCombo && code == CBN_SELCHANGE) OnPrinterFontComboChange(h);
    else return handled ? done : FALSE;
    return TRUE;
  }
  return handled ? done : FALSE;
}

INT_PTR CALLBACK fnShowSubstDialog(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    // Kept for the later messages; until this is set the record reads as NULL.
    SetWindowLongPtrW(h, GWLP_USERDATA, l);
    auto* r = reinterpret_cast<PQVUIDATA>(l);
    if (r != nullptr && r->pModel != nullptr) {
      MakePrinterFontCombo(h, r, kShowCombo);
      // The combo is never shown, but the list needs it to look up printer fonts; without its
      // entries every face would appear unsubstituted.
      ShowWindow(GetDlgItem(h, kShowCombo), SW_HIDE);
      MakeSubstitutionList(h, r, r->wSubstCount, r->pSubstTable, kShowList, kShowCombo);
    }
    QVDlgSetCenter(h);
    vHelpInit();
    return TRUE;
  }
  auto* r = reinterpret_cast<PQVUIDATA>(GetWindowLongPtrW(h, GWLP_USERDATA));
  switch (m) {
    case WM_COMMAND:
      // OK and Cancel close alike, since nothing can be changed here.
      if (LOWORD(w) != IDOK && LOWORD(w) != IDCANCEL) return FALSE;
      return QVDlgEnd(h, 1);
    case WM_HELP:
    case WM_CONTEXTMENU:
      if (r != nullptr) QVShowControlHelp(m, w, l, ShowTableHelpIDs, r->hPrinter);
      return TRUE;
    default: return FALSE;
  }
}
