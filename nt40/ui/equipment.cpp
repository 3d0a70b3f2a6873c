// The Option Equipment page of the device sheet: installed memory, optional
// font cards (most recently chosen first, no more than the printer's
// slots), optional paper sources (installed in list order, without gaps,
// each with its tray entry), optional output trays and the duplex unit,
// all straight into the device property record.
#include <cstdio>
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt40/ui/bidi40.h"
#include "nt40/ui/sheet40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Builds the page's controls from the model and writes each user change straight back into the
// property record, so nothing is left to collect when the sheet closes. fnEquipmentPage lets the
// frame handle a message first, then hands WM_INITDIALOG to the Make functions and WM_COMMAND to
// the On functions. The list boxes share one convention: entry 0 means nothing installed and
// carries item data 0, and later entries carry the id that the record stores. Ids are matched
// through that item data, while the memory combo is matched by position. Refresh bits in the
// shared record tell of changes, and the equipment bit makes the page rebuild itself when it is
// next shown.
enum : INT {
  kMemList = 10202,
  kFontGroup = 10204,
  kFontList = 10205,
  kSourceList = 10207,
  kTrayGroup = 10208,
  kTrayList = 10209,
  kDuplexUnit = 10210,
};

constexpr WORD kStrNoFont = 202, kStrNoSource = 203, kStrNoTray = 215;
constexpr WORD kFirstLocalCard = 769;  // cards from this id on are offered in the localised interface only
constexpr WORD kMaxCards = 5, kMaxOptSources = 5, kMaxTrays = 10;
// Together with the lower bound of 1 this keeps entry 0 out of the record's tray ids.
constexpr INT kMaxListedTrays = 9;  // items 1 to 9 of the tray list
// The first two bits are raised here when sources or font cards change; the third is tested and
// cleared in OnEqpSetActive.
constexpr WORD kRefreshPrinter = 0x01, kRefreshSubst = 0x02, kRefreshEquipment = 0x04;
constexpr INT kNameChars = 64;

// LB_SETSEL takes the state in wParam and the index in lParam, the reverse of what LB_GETSEL might
// suggest. Index -1 addresses all entries at once, which SelectOnlyFirst uses to clear the list.
void SetSel(HWND hDlg, INT list, INT i, bool on) { QVDlgSend(hDlg, list, LB_SETSEL, on ? TRUE : FALSE, i); }
// LB_GETSEL gives LB_ERR, a negative value, for a bad index, so the comparison with 0 counts that
// as not selected.
bool IsSel(HWND hDlg, INT list, INT i) { return QVDlgSend(hDlg, list, LB_GETSEL, static_cast<WPARAM>(i)) > 0; }
void SelectOnlyFirst(HWND hDlg, INT list) {
  SetSel(hDlg, list, -1, false);
  SetSel(hDlg, list, 0, true);
}
WORD ItemId(HWND hDlg, INT list, INT i) { return static_cast<WORD>(QVDlgSend(hDlg, list, LB_GETITEMDATA, i)); }
// The selected entries in ascending order, at most max.
INT Selection(HWND hDlg, INT list, INT* items, INT max) {
  // The handlers rely on the ascending order: if entry 0 is selected at all, it is items[0]. An
  // LB_ERR result is returned as an empty selection.
  const LRESULT n = QVDlgSend(hDlg, list, LB_GETSELITEMS, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(items));
  return n < 0 ? 0 : static_cast<INT>(n);
}

// Starts a list over with redrawing off: entry 0 is "nothing installed".
void BeginList(HWND hDlg, const QVUIDATA* r, INT list, WORD noneId) {
  // Redrawing stays off until EndList turns it on again, so a BeginList must be followed by an
  // EndList on the same list.
  QVDlgSend(hDlg, list, WM_SETREDRAW, FALSE);
  QVDlgSend(hDlg, list, LB_RESETCONTENT);
  WCHAR name[kNameChars] = {};
  QVLoadString(QVModule40(), noneId, name, kNameChars, QVUIEnglish(r));
  QVDlgSend(hDlg, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  QVDlgSend(hDlg, list, LB_SETITEMDATA, 0, 0);
}

void AddNamed(HWND hDlg, const QVUIDATA* r, INT list, WORD nameId, WORD data) {
  WCHAR name[kNameChars] = {};
  QVLoadString(QVModule40(), nameId, name, kNameChars, QVUIEnglish(r));
  const LRESULT at = QVDlgSend(hDlg, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // The data goes to the index LB_ADDSTRING returned, so name and id stay together wherever the
  // list put the entry. A negative index means the entry was not added.
  if (at >= 0) QVDlgSend(hDlg, list, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
}

// Selects every entry whose id is among the installed ones, entry 0 when
// none is installed; redrawing on again.
void EndList(HWND hDlg, INT list, const WORD* installed, INT count) {
  // An installed id that the list does not offer selects nothing, and entry 0 stays clear too,
  // because only a count of 0 selects it.
  const INT n = static_cast<INT>(QVDlgSend(hDlg, list, LB_GETCOUNT));
  for (INT k = 0; k < count; ++k)
    for (INT i = 1; i < n; ++i)
      if (ItemId(hDlg, list, i) == installed[k]) SetSel(hDlg, list, i, true);
  if (count == 0) SetSel(hDlg, list, 0, true);
  QVDlgSend(hDlg, list, WM_SETREDRAW, TRUE);
}

// Counts stored in the record are clamped before they index its fixed arrays: a stored 7 with a
// maximum of 5 is used as 5.
INT Bounded(INT count, INT max) { return count < 0 ? 0 : (count > max ? max : count); }

// Entries are added in the order of the model's table, and OnMemoryComboChange uses the selected
// position as the table index, so the combo has to keep that order.
void MakeMemoryCombo(HWND hDlg, PQVUIDATA r) {
  QVDlgSend(hDlg, kMemList, CB_RESETCONTENT);
  const QVMODELINFO40* m = r->pModel;
  const WORD* w = QV40ModelList(m, m->wMemIndex, m->wMemCount, 2);
  LRESULT chosen = CB_ERR;
  for (INT k = 0; w != nullptr && k < m->wMemCount; ++k) {
    // Each size is two words, the low one first: 0x2000 followed by 0x0001 gives 0x12000, or
    // 73728.
    const DWORD kb = w[2 * k] | (static_cast<DWORD>(w[2 * k + 1]) << 16);
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<INT>(kb));
    WCHAR wide[16] = {};
    for (INT i = 0; text[i] != 0; ++i) wide[i] = static_cast<WCHAR>(text[i]);
    const LRESULT at = QVDlgSend(hDlg, kMemList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    if (at >= 0 && kb == r->pProperty->memoryInstalled) chosen = at;
  }
  // When no entry equals the installed memory, chosen is still CB_ERR (-1), which leaves the combo
  // without a selection.
  QVDlgSend(hDlg, kMemList, CB_SETCURSEL, static_cast<WPARAM>(chosen));
}

void MakeOptionFontCardList(HWND hDlg, PQVUIDATA r) {
  const QVMODELINFO40* m = r->pModel;
  BeginList(hDlg, r, kFontList, kStrNoFont);
  // Three words per card: the first is the id and the third the name's string id.
  const WORD* w = QV40ModelList(m, m->wFontCardIndex, m->wFontCardCount, 3);
  for (INT k = 0; w != nullptr && k < m->wFontCardCount; ++k) {
    const WORD id = w[3 * k], nameId = w[3 * k + 2];
    if (!r->dwLocalised && id >= kFirstLocalCard) continue;
    AddNamed(hDlg, r, kFontList, nameId, id);
  }
  const QVDEVPROPERTY* p = r->pProperty;
  EndList(hDlg, kFontList, p->fontCards, Bounded(p->fontCardCount, kMaxCards));
}

void MakeOptionSourceList(HWND hDlg, PQVUIDATA r) {
  BeginList(hDlg, r, kSourceList, kStrNoSource);
  for (INT k = 0; k < r->pModel->wOptSrcCount; ++k) {
    const QVSOURCE40* s = QV40ModelSource(r->pModel, TRUE, k);
    if (s == nullptr) break;
    AddNamed(hDlg, r, kSourceList, s->wStringId, s->wSource);
  }
  const QVDEVPROPERTY* p = r->pProperty;
  EndList(hDlg, kSourceList, p->optSources, Bounded(p->optSourceCount, kMaxOptSources));
}

void MakeOptionOutputTrayList(HWND hDlg, PQVUIDATA r) {
  const QVMODELINFO40* m = r->pModel;
  // Without optional trays the controls are removed rather than left empty, so code that touches
  // them later has to expect them to be gone.
  if (m->wOptTrayCount == 0) {
    DestroyWindow(GetDlgItem(hDlg, kTrayGroup));
    DestroyWindow(GetDlgItem(hDlg, kTrayList));
    return;
  }
  BeginList(hDlg, r, kTrayList, kStrNoTray);
  const WORD* w = QV40ModelWords(m, m->wOptTrayIndex, 2 * m->wOptTrayCount);
  for (INT k = 0; w != nullptr && k < m->wOptTrayCount; ++k) AddNamed(hDlg, r, kTrayList, w[2 * k + 1], w[2 * k]);
  const QVDEVPROPERTY* p = r->pProperty;
  EndList(hDlg, kTrayList, p->optTrays, Bounded(p->optTrayCount, kMaxTrays));
}

void InitializeDuplexUnitCheck(HWND hDlg, PQVUIDATA r) {
  if ((r->pModel->wDuplexFit & QV40_DUPLEX_FITS) == 0) {
    DestroyWindow(GetDlgItem(hDlg, kDuplexUnit));
    return;
  }
  CheckDlgButton(hDlg, kDuplexUnit, (r->pProperty->unitFlags & QV40_UNIT_DUPLEX) ? BST_CHECKED : BST_UNCHECKED);
}

void EqptPageSecurity(HWND hDlg, PQVUIDATA r) {
  // The controls may still be seen but not changed. The null test below covers those that were
  // destroyed because the model lacks the option.
  if (r->dwPermission) return;
  for (INT id : {kMemList, kFontList, kSourceList, kTrayList, kDuplexUnit})
    if (HWND c = GetDlgItem(hDlg, id)) EnableWindow(c, FALSE);
}

// Runs at WM_INITDIALOG and again after an equipment check, which is why the builders reset their
// controls before filling them.
void MakeAll(HWND hDlg, PQVUIDATA r) {
  MakeMemoryCombo(hDlg, r);
  MakeOptionSourceList(hDlg, r);
  MakeOptionFontCardList(hDlg, r);
  MakeOptionOutputTrayList(hDlg, r);
  InitializeDuplexUnitCheck(hDlg, r);
}

void OnMemoryComboChange(HWND hDlg, PQVUIDATA r) {
  const LRESULT at = QVDlgSend(hDlg, kMemList, CB_GETCURSEL);
  const QVMODELINFO40* m = r->pModel;
  // CB_GETCURSEL gives a negative value when nothing is selected, and the record then keeps its
  // memory values.
  if (at < 0 || at >= m->wMemCount) return;
  const WORD* w = QV40ModelWords(m, m->wMemIndex + 2 * static_cast<INT>(at), 2);
  if (w == nullptr) return;
  const DWORD kb = w[0] | (static_cast<DWORD>(w[1]) << 16);
  r->pProperty->memoryInstalled = kb;
  r->pProperty->memoryTotal = kb;
}

// A toggle stays in step with the check box only because InitializeDuplexUnitCheck set the box
// from the same bit.
void OnDuplexUnitCheckClick(HWND, PQVUIDATA r) { r->pProperty->unitFlags ^= QV40_UNIT_DUPLEX; }

// Zeroes the tray entries from first to the last.
void ClearTrays(PQVDEVPROPERTY p, INT first) {
  // The clearing runs to the end of the table and not just to the old entry count, so no stale
  // entry survives behind a shortened list.
  for (INT e = first < 0 ? 0 : first; e < QV40_PROPERTY_SOURCES; ++e) std::memset(&p->sources[e], 0, sizeof p->sources[e]);
}

// Rebuilds the optional part of the record from the list: unchanged selections return early, entry
// 0 removes everything, and otherwise the leading run of selected entries is installed. The
// refresh bit is raised before these tests, so it is set even when nothing changes.
void OnOptionSourceListChange(HWND hDlg, PQVUIDATA r) {
  PQVDEVPROPERTY p = r->pProperty;
  r->wDevRefreshBits |= kRefreshPrinter;
  INT sel[kMaxOptSources] = {};
  const INT n = Selection(hDlg, kSourceList, sel, kMaxOptSources);
  const INT installed = Bounded(p->optSourceCount, kMaxOptSources);
  if (n == 1 && installed == 0 && sel[0] == 0) return;
  // A selection as large as the installed list and without entry 0 counts as unchanged.
  if (n > 0 && n == installed && sel[0] != 0) return;
  // With sources installed, a selected entry 0 must be the new choice, so it wins over the rest.
  // With none installed it is only the old state, and is deselected further down instead.
  if (n == 0 || (installed > 0 && sel[0] == 0)) {
    // "No Option Source": the optional sources and their tray entries go.
    SelectOnlyFirst(hDlg, kSourceList);
    // Optional sources hold the last tray entries, so cutting the count removes exactly them: 6
    // entries with 2 optional leave 4, and entries 4 onward are zeroed.
    const INT left = p->sourceEntryCount > installed ? p->sourceEntryCount - installed : 0;
    p->sourceEntryCount = static_cast<WORD>(left);
    ClearTrays(p, left);
    p->optSourceCount = 0;
    std::memset(p->optSources, 0, sizeof p->optSources);
    return;
  }
  if (installed == 0 && sel[0] == 0) SetSel(hDlg, kSourceList, 0, false);
  // The automatic sources have no tray entry.
  INT trays = Bounded(GetRealSPSCount(r), QV40_PROPERTY_SOURCES);
  WORD count = 0;
  std::memset(p->optSources, 0, sizeof p->optSources);
  const INT listed = static_cast<INT>(QVDlgSend(hDlg, kSourceList, LB_GETCOUNT));
  bool gap = false;
  for (INT j = 1; j < listed; ++j) {
    // The first unselected entry ends the run, and everything after it is deselected: with entries
    // 1 and 3 selected, only 1 is installed and 3 is cleared on screen.
    if (gap || !IsSel(hDlg, kSourceList, j) || count >= kMaxOptSources) {
      gap = true;
      SetSel(hDlg, kSourceList, j, false);
      continue;
    }
    const WORD id = ItemId(hDlg, kSourceList, j);
    p->optSources[count++] = id;
    // When the tray table is full, the source is still recorded as installed but gets no entry.
    if (trays < QV40_PROPERTY_SOURCES) {
      std::memset(&p->sources[trays], 0, sizeof p->sources[trays]);
      p->sources[trays].wSource = id;
      WCHAR name[kNameChars] = {};
      QVLoadString(QVModule40(), QV40_STR_NO_ASSIGNMENT, name, 32, QVUIEnglish(r));
      // At most 31 characters are copied, and the memset above has already zeroed the entry, so
      // the form name stays terminated.
      for (INT k = 0; k < 31 && name[k] != 0; ++k) p->sources[trays].szFormName[k] = name[k];
      ++trays;
    }
  }
  p->optSourceCount = count;
  p->sourceEntryCount = static_cast<WORD>(trays);
  ClearTrays(p, trays);
  // Entry 0 comes back when the gap rule left nothing, for example when only entry 2 was selected.
  SetSel(hDlg, kSourceList, 0, count == 0);
}

// Handles one card per call, either removing one that is no longer selected or putting a new one
// in front. Index 0 of fontCards is therefore the most recent card and the last used index the
// oldest.
void OnOptionFontCardListChange(HWND hDlg, PQVUIDATA r) {
  PQVDEVPROPERTY p = r->pProperty;
  r->wDevRefreshBits |= kRefreshSubst;
  INT sel[kMaxCards] = {};
  INT n = Selection(hDlg, kFontList, sel, kMaxCards);
  INT installed = Bounded(p->fontCardCount, kMaxCards);
  if (n == 1 && installed == 0 && sel[0] == 0) return;
  if (n > 0 && n == installed && sel[0] != 0) return;
  if (n == 0 || (installed > 0 && sel[0] == 0)) {
    SelectOnlyFirst(hDlg, kFontList);
    p->fontCardCount = 0;
    std::memset(p->fontCards, 0, sizeof p->fontCards);
    return;
  }
  // Steps over a leftover entry 0: a selection of {0, 2} becomes {2} with n = 1.
  INT* first = sel;
  if (installed == 0 && sel[0] == 0) {
    SetSel(hDlg, kFontList, 0, false);
    ++first;
    --n;
  }
  auto selected = [&](WORD card) {
    for (INT k = 0; k < n; ++k)
      if (ItemId(hDlg, kFontList, first[k]) == card) return true;
    return false;
  };
  // A card taken out of the selection leaves the list.
  for (INT k = 0; k < installed; ++k) {
    if (selected(p->fontCards[k])) continue;
    // Later cards move up to close the hole: {A, B, C} without B becomes {A, C} and the count
    // drops from 3 to 2.
    for (INT j = k; j + 1 < kMaxCards; ++j) p->fontCards[j] = p->fontCards[j + 1];
    p->fontCards[kMaxCards - 1] = 0;
    p->fontCardCount = static_cast<WORD>(installed - 1);
    return;
  }
  WORD card = 0;
  for (INT k = 0; k < n && card == 0; ++k) {
    const WORD id = ItemId(hDlg, kFontList, first[k]);
    bool have = false;
    for (INT j = 0; j < installed; ++j) have = have || p->fontCards[j] == id;
    if (!have) card = id;
  }
  if (card == 0) return;
  // More cards than slots: the oldest goes.
  const INT slots = Bounded(p->fontCardSlots, kMaxCards);
  // n already includes the new card. With 2 slots, {A, B} installed and C chosen, n is 3, so B is
  // deselected and dropped, and the insertion below gives {C, A}.
  if ((n > slots || installed == kMaxCards) && installed > 0) {
    const WORD oldest = p->fontCards[installed - 1];
    const INT listed = static_cast<INT>(QVDlgSend(hDlg, kFontList, LB_GETCOUNT));
    for (INT i = 1; i < listed; ++i)
      if (ItemId(hDlg, kFontList, i) == oldest) SetSel(hDlg, kFontList, i, false);
    p->fontCards[--installed] = 0;
  }
  // Runs from the back so that each card is copied before its place is overwritten.
  for (INT j = kMaxCards - 1; j > 0; --j) p->fontCards[j] = p->fontCards[j - 1];
  p->fontCards[0] = card;
  p->fontCardCount = static_cast<WORD>(installed + 1);
}

void OnOptionOutputTrayListChange(HWND hDlg, PQVUIDATA r) {
  PQVDEVPROPERTY p = r->pProperty;
  INT sel[kMaxTrays] = {};
  const INT n = Selection(hDlg, kTrayList, sel, kMaxTrays);
  if (n == 1 && p->optTrayCount == 0 && sel[0] == 0) return;
  std::memset(p->optTrays, 0, sizeof p->optTrays);
  WORD count = 0;
  // In a multiple-selection list LB_GETCURSEL gives the entry with the focus, normally the one
  // just clicked. A click on entry 0 therefore clears all trays even while others are still
  // selected.
  if (n > 0 && QVDlgSend(hDlg, kTrayList, LB_GETCURSEL) != 0) {
    for (INT k = 0; k < n; ++k)
      if (sel[k] >= 1 && sel[k] <= kMaxListedTrays) p->optTrays[count++] = ItemId(hDlg, kTrayList, sel[k]);
    p->optTrayCount = count;
    SetSel(hDlg, kTrayList, 0, count == 0);
    return;
  }
  p->optTrayCount = 0;
  SelectOnlyFirst(hDlg, kTrayList);
}

// The equipment check changed the record since the page was made.
void OnEqpSetActive(HWND hDlg, PQVUIDATA r) {
  if ((r->wDevRefreshBits & kRefreshEquipment) == 0) return;
  MakeAll(hDlg, r);
  // Cleared after the rebuild, so one equipment check causes one rebuild.
  r->wDevRefreshBits &= static_cast<WORD>(~kRefreshEquipment);
}

}  // namespace

INT_PTR CALLBACK fnEquipmentPage(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  const QVPAGEDEF* def = QVPageDef(QV_PAGE_EQUIPMENT);
  // Before the frame, which clears the page's refresh bit when it is shown.
  if (msg == WM_NOTIFY && lParam != 0 &&
      reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE))
    if (PQVUIDATA r = QVPageRecord(hDlg)) OnEqpSetActive(hDlg, r);
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(hDlg, msg, wParam, lParam, def, &handled);
  PQVUIDATA r = QVPageRecord(hDlg);
  // The handlers below use the record, its property and its model without testing them, so without
  // any of these only the frame's answer is returned.
  if (r == nullptr || r->pProperty == nullptr || r->pModel == nullptr) return handled ? done : FALSE;
  if (msg == WM_INITDIALOG) {
    MakeAll(hDlg, r);
    EqptPageSecurity(hDlg, r);
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
      case kMemList:
        if (code == CBN_SELCHANGE) OnMemoryComboChange(hDlg, r);
        return TRUE;
      case kSourceList:
        if (code == LBN_SELCHANGE) OnOptionSourceListChange(hDlg, r);
        return TRUE;
      case kFontList:
        if (code == LBN_SELCHANGE) OnOptionFontCardListChange(hDlg, r);
        return TRUE;
      case kTrayList:
        if (code == LBN_SELCHANGE) OnOptionOutputTrayListChange(hDlg, r);
        return TRUE;
      case kDuplexUnit:
        if (code == BN_CLICKED) OnDuplexUnitCheckClick(hDlg, r);
        return TRUE;
      default: break;
    }
  }
  return handled ? done : FALSE;
}
