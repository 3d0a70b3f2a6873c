// The optional-equipment dialog: what is installed in the printer (memory,
// font cards within the model's slots, optional paper sources in order,
// optional output trays, the duplex unit). It works on the printer dialog's
// copy, which takes the equipment fields back on OK.
#include <cstdio>
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/dlgshared.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "settings/modelcaps.h"
#include "settings/modelwalk.h"
#include "settings/qvcommon.h"

namespace {

// Runs the equipment dialog, which edits the devmode held in the caller's record. Init builds the
// lists from the model record and marks what that devmode names as installed. Each selection
// change then goes through Command to an update function, which corrects the list's selection and
// writes the result into the devmode at once; only the memory size waits for OK, where Close reads
// it. In the font, source and tray lists item 0 means nothing installed, so model entries start at
// position 1 and the conversion functions add or subtract that one.
enum : INT {
  kMemGroup = 10300,
  kMemInstalled = 10301,
  kMemUser = 10302,
  kMemList = 10303,
  kMemKB = 10304,
  kFontGroup = 10305,
  kFontList = 10306,
  kSubstitution = 10307,
  kSourceGroup = 10308,
  kSourceList = 10309,
  kTrayGroup = 10310,
  kTrayList = 10311,
  kDuplexUnit = 10312,
  kVersion = 10001,
};

constexpr UINT kStrNoFont = 10000, kStrNoSource = 10001, kStrNoTray = 10003;
constexpr UINT kMsgInitFailed = 10306, kMsgSetupError = 10307, kMsgMemory = 10315;
constexpr UINT kDlgSubstitute = 1003, kDlgShowSubstitutes = 1014;
// Sizes in the model's memory list count in units of 512 KB: an entry of 8 is shown and stored as
// 4096.
constexpr INT kMemUnitKB = 512;
constexpr INT kNameChars = 64;
// The tray list gives at most this many trays: items 1 to 9.
constexpr INT kMaxListedTrays = 9;

BOOL bHelpEquipment = FALSE;

// LB_GETSEL gives a negative value for an item that does not exist, so such an item counts as not
// selected.
bool Selected(HWND hDlg, INT list, INT i) { return QVDlgSend(hDlg, list, LB_GETSEL, static_cast<WPARAM>(i)) > 0; }
// LB_SETSEL takes the state in wParam and the item in lParam, and an item of -1 would change the
// whole list, so callers check a looked-up position before passing it. The message sends no
// LBN_SELCHANGE, so the update functions can correct a selection without being called again.
void SetSel(HWND hDlg, INT list, INT i, bool on) {
  QVDlgSend(hDlg, list, LB_SETSEL, on ? TRUE : FALSE, static_cast<LPARAM>(i));
}
void DeselectFrom(HWND hDlg, INT list, INT from, INT to) {
  for (INT i = from; i <= to; ++i) SetSel(hDlg, list, i, false);
}

// Keeps a count read from the devmode inside its array: with a maximum of 5, a count of 7 becomes
// 5 and -1 becomes 0.
LONG Bounded(LONG count, LONG max) { return count < 0 ? 0 : (count > max ? max : count); }

// The cards a user of this language is offered (the first ones for other
// languages).
INT ListedCards(const QVMODELINFO* model) {
  const INT n = model->sFontCardCount < 0 ? 0 : model->sFontCardCount;
  if (QVLangIsSupport()) return n;
  return model->sIntlFontCards < 0 ? 0 : (model->sIntlFontCards < n ? model->sIntlFontCards : n);
}

// Position is the list item number, from 1; the slots are the second word of the card's pair in
// the model. A position outside the model's cards gives 0 slots.
INT CardSlots(const QVMODELINFO* model, INT position) {
  WORD id = 0, slots = 0;
  if (!QVModelPair(model, model->sFontCardCount, model->sFontCardIndex, position - 1, &id, &slots)) return 0;
  return slots;
}

// Writes up to 64 ids, so the caller's array must hold 64 words.
INT OptSources(const QVMODELINFO* model, WORD* ids) { return QVModelSources(model, true, ids, 64); }

// Name k of a resource of NUL-terminated ANSI names; NULL past its end.
const char* NameAt(const BYTE* bytes, DWORD cb, INT k) {
  DWORD pos = 0;
  for (INT i = 0; i < k; ++i) {
    const void* nul = pos < cb ? std::memchr(bytes + pos, 0, cb - pos) : nullptr;
    if (nul == nullptr) return nullptr;
    pos = static_cast<DWORD>(static_cast<const BYTE*>(nul) - bytes) + 1;
  }
  // The last name must also have its zero inside the resource, or reading it as a string would run
  // past the block.
  if (pos >= cb || std::memchr(bytes + pos, 0, cb - pos) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(bytes + pos);
}

// A missing name or a failed conversion gives LB_ERR, so callers need only test for a negative
// result.
LRESULT AddAnsi(HWND hDlg, INT list, const char* name) {
  LPWSTR wide = name != nullptr ? QVMultibyteToUnicode(name) : nullptr;
  if (wide == nullptr) return LB_ERR;
  const LRESULT at = QVDlgSend(hDlg, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
  GlobalFree(wide);
  return at;
}

LRESULT AddString(HWND hDlg, INT list, UINT id) {
  WCHAR text[kNameChars] = {};
  if (QVLoadStringW(QVModule(), id, text, kNameChars) == 0) return LB_ERR;
  return QVDlgSend(hDlg, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}


// A failure in a list shows a message but the dialog still opens. Once ok is false the remaining
// lists are not built, while the enabling and hiding of controls still goes on as long as the
// record is complete.
BOOL Init(HWND hDlg, LPARAM lParam) {
  SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
  auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
  bool ok = rec != nullptr && rec->pdm != nullptr && rec->model != nullptr;
  if (ok) {
    const QVMODELINFO* model = rec->model;
    PQVDEVMODE351 pdm = rec->pdm;
    ok = QVMakeMemList(hDlg, model, pdm) >= 0;
    // A model without cards or without slots skips the font list, so a missing card name resource
    // is no error there.
    if (ok && model->sFontCardCount > 0 && model->sFontSlots > 0) ok = QVMakeOptFontList(hDlg, model, pdm) >= 0;
    if (!rec->dwPermission) {
      QVDlgEnable(hDlg, kFontGroup, FALSE);
      QVDlgEnable(hDlg, kFontList, FALSE);
    }
    if (ok && model->sOptSourceCount > 0) ok = QVMakeOptSourceList(hDlg, model, pdm) >= 0;
    if (ok) QVMakeOutputTrayList(hDlg, model, pdm);
    if (!rec->dwPermission) {
      for (INT id : {kTrayGroup, kTrayList, kSourceGroup, kSourceList}) QVDlgEnable(hDlg, id, FALSE);
    }
    // The two memory captions take each other's place: exactly one is shown, chosen by sTTCache.
    const bool user = model->sTTCache == 1;
    QVDlgDispWindow(hDlg, kMemInstalled, user ? FALSE : TRUE);
    QVDlgDispWindow(hDlg, kMemUser, user ? TRUE : FALSE);
    // The loop counts from kMemGroup to kMemKB, so the ids of the memory controls must stay
    // consecutive.
    if (model->sTTCache == 0 || !rec->dwPermission)
      for (INT id = kMemGroup; id <= kMemKB; ++id) QVDlgEnable(hDlg, id, FALSE);
  }
  if (!ok) QVErrorDisp(kMsgInitFailed);
  QVDlgSetPosition(hDlg);
  bHelpEquipment = FALSE;
  vHelpInit();
  if (rec != nullptr && rec->pdm != nullptr && rec->model != nullptr) {
    if (rec->model->dwCapFlags & QV_CAP_DUPLEX) {
      CheckDlgButton(hDlg, kDuplexUnit, rec->pdm->dwDuplexUnit ? BST_CHECKED : BST_UNCHECKED);
      if (!rec->dwPermission) QVDlgEnable(hDlg, kDuplexUnit, FALSE);
    } else {
      QVDlgDispWindow(hDlg, kDuplexUnit, FALSE);
    }
  }
  return TRUE;
}

// The number at the start of the selected memory item's text.
bool ReadMemory(HWND hDlg, DWORD* kb) {
  const LRESULT i = QVDlgSend(hDlg, kMemList, CB_GETCURSEL);
  if (i < 0) return false;
  WCHAR text[kNameChars] = {};
  // The length excludes the ending zero, so a text of 64 characters would no longer fit the
  // buffer.
  if (QVDlgSend(hDlg, kMemList, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)) >= kNameChars) return false;
  QVDlgSend(hDlg, kMemList, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  DWORD v = 0;
  INT k = 0;
  for (; text[k] >= u'0' && text[k] <= u'9' && k < 10; ++k) v = v * 10 + static_cast<DWORD>(text[k] - u'0');
  if (k == 0) return false;
  *kb = v;
  return true;
}

// When the memory size cannot be read, OK leaves the dialog open with the focus on the memory
// list. Cancel stores nothing and simply ends the dialog.
BOOL Close(HWND hDlg, PQVDLGPARAM rec, INT id) {
  if (id == IDOK && rec != nullptr && rec->pdm != nullptr) {
    DWORD kb = 0;
    if (!ReadMemory(hDlg, &kb)) {
      QVErrorDisp(kMsgMemory);
      SetFocus(GetDlgItem(hDlg, kMemList));
      return TRUE;
    }
    rec->pdm->dwMemory = kb;
  }
  return QVDlgEnd(hDlg, id);
}

// Common end of the list updates: a negative result shows the setup message, and the command
// counts as handled either way.
BOOL Update(INT result) {
  if (result < 0) QVErrorDisp(kMsgSetupError);
  return TRUE;
}

BOOL Command(HWND hDlg, WORD id, WORD code) {
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  // OK and Cancel come before the record check, so the dialog can be closed even when it was
  // opened without a usable record.
  if (id == IDOK || id == IDCANCEL) return Close(hDlg, rec, id);
  if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case kFontList: return code == LBN_SELCHANGE ? Update(QVUpdateOptFontList(hDlg, rec->model, pdm)) : FALSE;
    case kSourceList: return code == LBN_SELCHANGE ? Update(QVUpdateOptSourceList(hDlg, rec->model, pdm)) : FALSE;
    case kTrayList: return code == LBN_SELCHANGE ? Update(QVUpdateOutputTrayList(hDlg, rec->model, pdm)) : FALSE;
    // Flips the stored value rather than reading the check box; Init set the box from the same
    // field, so both start out equal.
    case kDuplexUnit: pdm->dwDuplexUnit = pdm->dwDuplexUnit ? 0 : 1; return TRUE;
    case kSubstitution: {
      // Without permission the user gets the dialog that shows substitutes in place of the one for
      // substitution.
      const UINT dlg = rec->dwPermission ? kDlgSubstitute : kDlgShowSubstitutes;
      const DLGPROC proc = rec->dwPermission ? FnSubstituteDialog : FnShowTTSDialog;
      if (QVDialogBoxParam(QVModule(), dlg, hDlg, proc, reinterpret_cast<LPARAM>(rec)) < 0)
        QVErrorDisp(kMsgSetupError);
      return TRUE;
    }
    case kVersion: QVDialogBox(QVModule(), QV_DLG_ABOUT, hDlg, FnAboutDialog); return TRUE;
    case QV_ID_HELP:
      vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_EQUIPMENT, rec->hPrinter);
      bHelpEquipment = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

INT QVGetPositionArray(const DWORD* array, INT count, DWORD value) {
  for (INT i = 0; i < count; ++i)
    if (array[i] == value) return i;
  return -1;
}

// Moves count entries from start by one place: direction 1 up, 2 down. Up needs room for one more
// entry and leaves the old value at start for the caller to overwrite. Down overwrites the entry
// before start, which removes it: {7, 8, 9} with start 1 and count 2 becomes {8, 9, 9}, and the
// caller lowers its count. The ranges overlap, hence memmove.
void QVShiftArray(DWORD* array, INT start, INT count, INT direction) {
  if (start < 0 || count <= 0) return;
  if (direction == 1) {
    std::memmove(array + start + 1, array + start, static_cast<size_t>(count) * sizeof *array);
  } else if (direction == 2 && start > 0) {
    std::memmove(array + start - 1, array + start, static_cast<size_t>(count) * sizeof *array);
  }
}

// Searches the model's pairs until QVModelPair reports the end; -1 means the model does not have
// this card.
INT QVConvOFCIDToIndex(const QVMODELINFO* model, INT id) {
  WORD card = 0;
  for (INT k = 0; QVModelPair(model, model->sFontCardCount, model->sFontCardIndex, k, &card, nullptr); ++k)
    if (card == id) return k + 1;
  return -1;
}

INT QVConvIndexToOFCID(const QVMODELINFO* model, INT position) {
  WORD card = 0;
  if (position < 1 || !QVModelPair(model, model->sFontCardCount, model->sFontCardIndex, position - 1, &card, nullptr))
    return -1;
  return card;
}

INT QVConvOPSIDToIndex(const QVMODELINFO* model, INT id) {
  WORD ids[64];
  const INT n = OptSources(model, ids);
  for (INT k = 0; k < n; ++k)
    if (ids[k] == id) return k + 1;
  return -1;
}

// The inverse of QVConvOPSIDToIndex; item 0, the line for no source, gives -1 like a position past
// the end.
INT QVConvIndexToOPSID(const QVMODELINFO* model, INT position) {
  WORD ids[64];
  const INT n = OptSources(model, ids);
  return position < 1 || position > n ? -1 : ids[position - 1];
}

// A stored size that matches no entry leaves the first item selected. An empty or unreadable size
// list gives -1, which Init reports as a failure.
INT QVMakeMemList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  QVDlgSend(hDlg, kMemList, CB_RESETCONTENT);
  LRESULT selected = 0;
  INT n = 0;
  const WORD* sizes = QVModelList(model, QVModelSize(model), model->sMemIndex, model->sMemCount);
  if (sizes == nullptr || model->sMemCount < 1) return -1;
  for (; n < model->sMemCount; ++n) {
    const DWORD kb = static_cast<DWORD>(sizes[n]) * kMemUnitKB;
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<INT>(kb));
    WCHAR wide[16] = {};
    for (INT i = 0; text[i]; ++i) wide[i] = static_cast<WCHAR>(text[i]);
    const LRESULT at = QVDlgSend(hDlg, kMemList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    if (at < 0) return -1;
    if (kb == pdm->dwMemory) selected = at;
  }
  return static_cast<INT>(QVDlgSend(hDlg, kMemList, CB_SETCURSEL, static_cast<WPARAM>(selected)));
}

INT QVMakeOptFontList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  BYTE* names = static_cast<BYTE*>(QVGetResource(model->sModelID, QVRES_FONTCARDNAMES));
  if (names == nullptr) return -1;
  const DWORD cb = static_cast<DWORD>(GlobalSize(GlobalHandle(names)));
  // The resource holds two runs of names, each as long as the full card count. Other languages
  // read the second: with 6 cards, their first name is number 6, counted from 0.
  const INT skip = QVLangIsSupport() ? 0 : model->sFontCardCount;
  const INT n = ListedCards(model);
  INT result = 1;
  QVDlgSend(hDlg, kFontList, WM_SETREDRAW, FALSE);
  QVDlgSend(hDlg, kFontList, LB_RESETCONTENT);
  if (AddString(hDlg, kFontList, kStrNoFont) < 0) result = -1;
  for (INT k = 0; k < n && result > 0; ++k)
    if (AddAnsi(hDlg, kFontList, NameAt(names, cb, skip + k)) < 0) result = -1;
  // NameAt returned pointers into this block, so it can be freed only after the last name was
  // added.
  GlobalFree(names);
  const LONG count = Bounded(pdm->lFontCardCount, QV_FONT_CARDS);
  INT caret = 0;
  // Goes backwards so that the caret ends on entry 0, the card installed last, because updates
  // insert new cards at the front.
  for (LONG i = count - 1; i >= 0 && result > 0; --i) {
    const INT at = QVConvOFCIDToIndex(model, static_cast<INT>(pdm->dwFontCards[i]));
    if (at < 0) result = -1;
    else SetSel(hDlg, kFontList, at, true);
    caret = at;
  }
  if (result > 0 && count == 0) SetSel(hDlg, kFontList, 0, true);
  QVDlgSend(hDlg, kFontList, LB_SETCARETINDEX, static_cast<WPARAM>(caret > 0 ? caret : 0));
  // Drawing was switched off above, so failures set result instead of returning early; otherwise
  // the list would stay undrawn.
  QVDlgSend(hDlg, kFontList, WM_SETREDRAW, TRUE);
  return result;
}

// Compares each item's selection with the stored cards, newest first, and applies the differences.
// A new card that does not fit pushes out the oldest ones. With 2 slots and one-slot cards A, B
// stored, selecting C removes B, giving C, A and again 2 slots in use.
INT QVUpdateOptFontList(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  const INT n = ListedCards(model);
  LONG count = Bounded(pdm->lFontCardCount, QV_FONT_CARDS);
  INT result = 1;
  // Choosing the line for no card while cards are installed clears them all. With none installed,
  // that line is still selected when the user picks a first card, so the count test lets that pick
  // reach the loop.
  if (Selected(hDlg, kFontList, 0) && count > 0) {
    pdm->lFontCardCount = 0;
    pdm->dwFontSlots = 0;
    DeselectFrom(hDlg, kFontList, 1, n);
    QVDlgSend(hDlg, kFontList, LB_SETCARETINDEX, 0);
    return 1;
  }
  const INT slotsMax = model->sFontSlots;
  for (INT k = 1; k <= n; ++k) {
    const INT id = QVConvIndexToOFCID(model, k);
    if (id < 0) return -1;
    const INT slots = CardSlots(model, k);
    const INT at = QVGetPositionArray(pdm->dwFontCards, count, static_cast<DWORD>(id));
    const bool on = Selected(hDlg, kFontList, k);
    if (on && at < 0) {
      // A card bigger than all the slots can never fit: refused, and the
      // installed cards stay.
      if (slots > slotsMax) {
        SetSel(hDlg, kFontList, k, false);
        continue;
      }
      // The card to go is deselected as well as dropped from the count; left selected, it would be
      // taken for a newly chosen card when the loop or a later update reaches it.
      while (count > 0 && static_cast<INT>(pdm->dwFontSlots) + slots > slotsMax) {
        const DWORD last = pdm->dwFontCards[count - 1];
        const INT pos = QVConvOFCIDToIndex(model, static_cast<INT>(last));
        if (pos > 0) SetSel(hDlg, kFontList, pos, false);
        const INT lastSlots = pos > 0 ? CardSlots(model, pos) : 0;
        // Stops at 0, as the unsigned slot total would otherwise wrap when the stored value is
        // smaller than the card's slots.
        pdm->dwFontSlots = static_cast<INT>(pdm->dwFontSlots) > lastSlots ? pdm->dwFontSlots - lastSlots : 0;
        --count;
      }
      if (count >= QV_FONT_CARDS) {
        // The settings hold five cards.
        SetSel(hDlg, kFontList, k, false);
        result = -1;
        continue;
      }
      QVShiftArray(pdm->dwFontCards, 0, count, 1);
      pdm->dwFontCards[0] = static_cast<DWORD>(id);
      ++count;
      pdm->dwFontSlots += static_cast<DWORD>(slots);
    } else if (!on && at >= 0) {
      // Closes the gap over the removed card. For the last card there is nothing to move and
      // lowering the count is enough.
      QVShiftArray(pdm->dwFontCards, at + 1, count - at - 1, 2);
      --count;
      pdm->dwFontSlots = static_cast<INT>(pdm->dwFontSlots) > slots ? pdm->dwFontSlots - slots : 0;
    }
  }
  // Entries beyond the new count keep old ids, so the array must be read only up to
  // lFontCardCount.
  pdm->lFontCardCount = count;
  if (count == 0) {
    DeselectFrom(hDlg, kFontList, 1, n);
    SetSel(hDlg, kFontList, 0, true);
  } else if (Selected(hDlg, kFontList, 0)) {
    SetSel(hDlg, kFontList, 0, false);
  }
  bool any = false;
  for (INT k = 1; k <= n && !any; ++k) any = Selected(hDlg, kFontList, k);
  if (!any) QVDlgSend(hDlg, kFontList, LB_SETCARETINDEX, 0);
  return result;
}

INT QVMakeOptSourceList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  SourceNames names(model);
  WORD ids[64];
  const INT n = OptSources(model, ids);
  INT result = names.bytes != nullptr ? 1 : -1;
  QVDlgSend(hDlg, kSourceList, WM_SETREDRAW, FALSE);
  QVDlgSend(hDlg, kSourceList, LB_RESETCONTENT);
  if (result > 0 && AddString(hDlg, kSourceList, kStrNoSource) < 0) result = -1;
  for (INT k = 0; k < n && result > 0; ++k) {
    CHAR name[QV_SOURCE_NAME_CHARS] = {};
    if (QVSourceNameOf(model, names.bytes, names.cb, ids[k], TRUE, name) < 0 || AddAnsi(hDlg, kSourceList, name) < 0)
      result = -1;
  }
  const LONG count = Bounded(pdm->lOptSourceCount, QV_OPT_SOURCES);
  INT caret = 0;
  for (LONG i = 0; i < count && result > 0; ++i) {
    const INT at = QVConvOPSIDToIndex(model, static_cast<INT>(pdm->dwOptSources[i]));
    if (at < 0) {
      result = -1;
      break;
    }
    SetSel(hDlg, kSourceList, at, true);
    // Takes the first installed source for the caret; positions start at 1, so 0 means none has
    // been found yet.
    if (caret == 0) caret = at;
  }
  if (result > 0 && count == 0) SetSel(hDlg, kSourceList, 0, true);
  QVDlgSend(hDlg, kSourceList, LB_SETCARETINDEX, static_cast<WPARAM>(caret));
  QVDlgSend(hDlg, kSourceList, WM_SETREDRAW, TRUE);
  return result;
}

// Optional sources can only be installed as an unbroken run from the first one. Selecting items 1
// and 3 keeps 1 and deselects 3; deselecting 1 out of 1, 2, 3 drops all three, and item 0 is
// selected again.
INT QVUpdateOptSourceList(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm) {
  WORD ids[64];
  const INT n = OptSources(model, ids);
  const LRESULT focus = QVDlgSend(hDlg, kSourceList, LB_GETCARETINDEX);
  LONG count = 0;
  // The caret tells which line the user acted on, since item 0 and sources can be selected
  // together at this moment.
  if (focus == 0) {
    DeselectFrom(hDlg, kSourceList, 1, n);
  } else {
    bool ended = false;
    for (INT k = 1; k <= n; ++k) {
      if (!ended && Selected(hDlg, kSourceList, k) && count < QV_OPT_SOURCES) {
        pdm->dwOptSources[count++] = ids[k - 1];
      } else {
        ended = true;
        SetSel(hDlg, kSourceList, k, false);
      }
    }
  }
  pdm->lOptSourceCount = count;
  SetSel(hDlg, kSourceList, 0, count == 0);
  return 1;
}

INT QVMakeOutputTrayList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm) {
  // A model without optional trays loses the group and the list altogether, not just their
  // contents.
  if (model->sOptTrayCount <= 0) {
    DestroyWindow(GetDlgItem(hDlg, kTrayGroup));
    DestroyWindow(GetDlgItem(hDlg, kTrayList));
    return 1;
  }
  QVDlgSend(hDlg, kTrayList, WM_SETREDRAW, FALSE);
  QVDlgSend(hDlg, kTrayList, LB_RESETCONTENT);
  const LRESULT first = AddString(hDlg, kTrayList, kStrNoTray);
  if (first >= 0) QVDlgSend(hDlg, kTrayList, LB_SETITEMDATA, static_cast<WPARAM>(first), 0);
  const INT installed = pdm->wOutTrayCount > QV_OUT_TRAYS ? QV_OUT_TRAYS : pdm->wOutTrayCount;
  bool any = false;
  WORD id = 0, name = 0;
  for (INT k = 0; QVModelPair(model, model->sOptTrayCount, model->sOptTrayIndex, k, &id, &name); ++k) {
    const LRESULT at = AddString(hDlg, kTrayList, name);
    if (at < 0) continue;
    // The item carries its tray id, as a tray whose name cannot be loaded is skipped and list
    // positions may then differ from the model's.
    QVDlgSend(hDlg, kTrayList, LB_SETITEMDATA, static_cast<WPARAM>(at), id);
    for (INT i = 0; i < installed; ++i)
      if (pdm->wOutTrays[i] == id) {
        SetSel(hDlg, kTrayList, static_cast<INT>(at), true);
        any = true;
      }
  }
  if (!any) SetSel(hDlg, kTrayList, 0, true);
  QVDlgSend(hDlg, kTrayList, WM_SETREDRAW, TRUE);
  return 1;
}

// Rebuilds the stored trays from the selection when the caret is on a tray, and drops item 0 from
// the selection. With the caret on item 0, or nothing selected any more, all trays are cleared and
// item 0 is selected.
INT QVUpdateOutputTrayList(HWND hDlg, const QVMODELINFO*, PQVDEVMODE351 pdm) {
  const LRESULT n = QVDlgSend(hDlg, kTrayList, LB_GETCOUNT);
  const LRESULT selCount = QVDlgSend(hDlg, kTrayList, LB_GETSELCOUNT);
  const LRESULT focus = QVDlgSend(hDlg, kTrayList, LB_GETCARETINDEX);
  // Nothing was installed and only item 0 is selected, so there is nothing to change.
  if (Selected(hDlg, kTrayList, 0) && selCount == 1 && pdm->wOutTrayCount == 0) return 1;
  if (focus != 0 && selCount > 0) {
    WORD count = 0;
    // Starts zeroed and is copied whole, so places after the last selected tray hold 0 rather than
    // earlier ids.
    WORD trays[QV_OUT_TRAYS] = {};
    for (LRESULT i = 1; i < n && i <= kMaxListedTrays; ++i)
      if (Selected(hDlg, kTrayList, static_cast<INT>(i)))
        trays[count++] = static_cast<WORD>(QVDlgSend(hDlg, kTrayList, LB_GETITEMDATA, static_cast<WPARAM>(i)));
    pdm->wOutTrayCount = count;
    std::memcpy(pdm->wOutTrays, trays, sizeof trays);
    SetSel(hDlg, kTrayList, 0, count == 0);
    return 1;
  }
  pdm->wOutTrayCount = 0;
  std::memset(pdm->wOutTrays, 0, sizeof pdm->wOutTrays);
  DeselectFrom(hDlg, kTrayList, 1, static_cast<INT>(n) - 1);
  SetSel(hDlg, kTrayList, 0, true);
  return 1;
}

void QVResetEquipmentDialogState(void) { bHelpEquipment = FALSE; }

KRT_EXPORT INT_PTR CALLBACK FnEquipmentDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Colour messages are answered first, because their brush has to be the return value itself.
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  switch (msg) {
    case WM_INITDIALOG: return Init(hDlg, lParam);
    case WM_COMMAND: return Command(hDlg, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
