// The Preset dialog of the Watermark dialog: the user's own watermarks in
// the tag store, saved under a name, replaced or deleted.
#include "nt40/ui/stamp40.h"

#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr INT kNameChars = 260;
constexpr WORD kMaxEntries = 28;  // entries of the kind a store may hold before a save
// 0 stands for no title and is never loaded as a string; QVStampMessage passes a null caption for
// it.
constexpr UINT kTitleNone = 0, kTitleWarning = 9000, kTitleDelete = 9014;
constexpr UINT kMsgFull = 9011, kMsgOverwrite = 9012, kMsgDelete = 9013, kMsgNoName = 9015, kMsgNotFound = 9016,
               kMsgShipped = 9017;

// Null until WM_INITDIALOG has stored the record, which is how fnPresetDlg passes over earlier
// messages.
PQVUIDATA Record(HWND h) { return reinterpret_cast<PQVUIDATA>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

WORD* Ids(const QVUIDATA* r, WORD* count) { return QVStampIds(r, r->wTagKind, count); }

INT Message(HWND h, const QVUIDATA* r, UINT titleId, UINT textId, UINT style) {
  return QVStampMessage(h, r, titleId, textId, style);
}

}  // namespace

// Asks the store twice: with a null buffer for the number of entries, then again to fill an array
// of that size. The caller owns the array and frees it with QV40Free. Whenever null is returned
// the count is 0, so a loop over the count needs no separate null test.
WORD* QVStampIds(const QVUIDATA* r, WORD kind, WORD* count) {
  *count = 0;
  if (r->hTag == nullptr || r->tag.pfnGetSubID == nullptr || r->tag.pfnGetSubName == nullptr) return nullptr;
  const WORD n = r->tag.pfnGetSubID(r->hTag, nullptr, kind);
  if (n == 0) return nullptr;
  auto* ids = static_cast<WORD*>(QV40Alloc(static_cast<ULONG>(n) * sizeof(WORD)));
  if (ids == nullptr) return nullptr;
  // A second answer that differs from the first means the array doesn't match the count, so the
  // whole list is given up.
  if (r->tag.pfnGetSubID(r->hTag, ids, kind) != n) {
    QV40Free(ids);
    return nullptr;
  }
  *count = n;
  return ids;
}

// Title and text come from the string table in the language QVUIEnglish selects. Without a title
// id MessageBoxW gets a null caption and uses its own default title.
INT QVStampMessage(HWND h, const QVUIDATA* r, UINT titleId, UINT textId, UINT style) {
  WCHAR title[64] = {}, text[kNameChars] = {};
  const BOOL english = QVUIEnglish(r);
  if (titleId != kTitleNone) QVLoadString(QVModule40(), static_cast<INT>(titleId), title, 64, english);
  QVLoadString(QVModule40(), static_cast<INT>(textId), text, kNameChars, english);
  return MessageBoxW(h, text, titleId != kTitleNone ? title : nullptr, style);
}

// Lists only the user's own watermarks: an answer of 1 from pfnGetSubName marks a shipped entry,
// which is skipped. OnDeleteButtonPushed searches this list, so shipped entries can't be reached
// for deletion either.
void MakePresetList(HWND h, PQVUIDATA r) {
  SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_RESETCONTENT, 0, 0);
  WORD n = 0;
  WORD* ids = Ids(r, &n);
  for (WORD i = 0; i < n; ++i) {
    CHAR name[QVTAG_NAME_SIZE] = {};
    if (r->tag.pfnGetSubName(r->hTag, ids[i], name, r->wTagKind) == 1) continue;  // shipped
    // The terminator is forced so that a name filling the whole buffer still ends before it is
    // converted.
    name[QVTAG_NAME_SIZE - 1] = 0;
    LPWSTR wide = QVMultibyteToUnicode40(name);
    if (wide == nullptr) continue;
    const LRESULT at = SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    // Skipped entries make list positions differ from store positions, so each item carries its
    // own id.
    if (at >= 0) SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_SETITEMDATA, static_cast<WPARAM>(at), ids[i]);
    QV40Free(wide);
  }
  if (ids) QV40Free(ids);
}

void InitializePresetEdit(HWND h, PQVUIDATA) {
  // The limit counts characters without the terminator; the buffers that read the field have
  // kNameChars + 1.
  SendDlgItemMessageW(h, QV_ID_PRESET_NAME, EM_LIMITTEXT, kNameChars, 0);
}

void OnPresetListChange(HWND h, PQVUIDATA) {
  const LRESULT sel = SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_GETCURSEL, 0, 0);
  if (sel < 0) return;
  WCHAR text[kNameChars + 1] = {};
  // LB_GETTEXT takes no buffer size, so the length is checked beforehand: 260 characters and the
  // terminator just fill text.
  if (SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0) > kNameChars) return;
  SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
  SetDlgItemTextW(h, QV_ID_PRESET_NAME, text);
}

// Saves the devmode's watermark under the typed name. A name already in the store is replaced
// after a question, a shipped one is refused, and a new one is inserted. The dialog closes with 1
// only when ended is set; after a refusal, a cancelled question or a failed store call it stays
// open for another try.
BOOL OnSaveButtonPushed(HWND h, PQVUIDATA r) {
  WCHAR wide[kNameChars + 1] = {};
  GetDlgItemTextW(h, QV_ID_PRESET_NAME, wide, kNameChars + 1);
  if (wide[0] == 0) {
    Message(h, r, kTitleNone, kMsgNoName, MB_OK);
    return FALSE;
  }
  // The store keeps multibyte names, so the typed one is converted once and compared in that form.
  LPSTR name = QVUnicodeToMultibyte40(wide);
  if (name == nullptr) return FALSE;
  BOOL ended = FALSE;
  WORD n = 0;
  WORD* ids = Ids(r, &n);
  // The count includes shipped entries and is tested before the name is looked up. With 28 entries
  // one more can be added; with 29 the save is refused, even if it would only replace an entry.
  if (n > kMaxEntries) {
    Message(h, r, kTitleWarning, kMsgFull, MB_OK | MB_ICONEXCLAMATION);
  } else if (n > 0) {
    INT found = -1, shipped = 0;
    // All entries are searched, shipped ones too, and the search stops at the first match. strcmp
    // makes it case-sensitive, so "Draft" and "draft" are two names.
    for (WORD i = 0; i < n && found < 0; ++i) {
      CHAR entry[QVTAG_NAME_SIZE] = {};
      const INT answer = r->tag.pfnGetSubName(r->hTag, ids[i], entry, r->wTagKind);
      entry[QVTAG_NAME_SIZE - 1] = 0;
      if (std::strcmp(entry, name) == 0) found = i, shipped = answer;
    }
    const QVSTAMPREC* rec = &r->pDevmode->watermark;
    if (found >= 0 && shipped == 1) {
      Message(h, r, kTitleNone, kMsgShipped, MB_OK);
    } else if (found >= 0) {
      if (Message(h, r, kTitleNone, kMsgOverwrite, MB_OKCANCEL) == IDOK) {
        // A store that refuses the change keeps the dialog open: nothing
        // was saved.
        ended = r->wTagKind != QVTAG_KIND_STAMP ||
                (r->tag.pfnSubChange != nullptr &&
                 r->tag.pfnSubChange(r->hTag, ids[found], rec, sizeof *rec, QVTAG_KIND_STAMP) == 1);
      }
    } else {
      // The store reports a failed insert with QVTAG_NO_ID, and the dialog then stays open.
      ended = r->wTagKind != QVTAG_KIND_STAMP ||
              (r->tag.pfnSubInsert != nullptr &&
               r->tag.pfnSubInsert(r->hTag, rec, name, sizeof *rec, QVTAG_KIND_STAMP) != QVTAG_NO_ID);
    }
  }
  // Both buffers are released before EndDialog, on the paths that save and those that don't.
  if (ids) QV40Free(ids);
  QV40Free(name);
  if (ended) EndDialog(h, 1);
  return ended;
}

// Works from the text in the name field, so a name can be typed without selecting it in the list.
BOOL OnDeleteButtonPushed(HWND h, PQVUIDATA r) {
  WCHAR wide[kNameChars + 1] = {};
  GetDlgItemTextW(h, QV_ID_PRESET_NAME, wide, kNameChars + 1);
  // Starting at -1 searches the whole list. LB_FINDSTRINGEXACT ignores case, unlike the comparison
  // made when saving. An empty field is treated like a name that isn't found.
  const LRESULT at = wide[0] == 0 ? LB_ERR
                                  : SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_FINDSTRINGEXACT,
                                                        static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide));
  if (at < 0) {
    Message(h, r, kTitleNone, kMsgNotFound, MB_OK);
    return FALSE;
  }
  if (Message(h, r, kTitleDelete, kMsgDelete, MB_OKCANCEL) == IDOK) {
    // The entry of the name typed, not whichever item is selected.
    const WORD id = static_cast<WORD>(SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    // If the deleted entry is the one the devmode's watermark refers to, entryId moves to 1 so
    // that it doesn't keep the id of an entry that is gone. A store that refuses the deletion
    // leaves entryId alone.
    if (r->tag.pfnSubDelete != nullptr && r->tag.pfnSubDelete(r->hTag, id, r->wTagKind) == 1 &&
        r->pDevmode->watermark.entryId == id)
      r->pDevmode->watermark.entryId = 1;
  }
  EndDialog(h, 1);
  return TRUE;
}

// The record arrives as the dialog's creation parameter and is kept in GWLP_USERDATA for the later
// messages. Cancel ends the dialog with 0, saving or deleting with 1, which is what the caller of
// OpenPresetDialog gets back.
INT_PTR CALLBACK fnPresetDlg(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    SetWindowLongPtrW(h, GWLP_USERDATA, l);
    auto* r = reinterpret_cast<PQVUIDATA>(l);
    if (r != nullptr) {
      MakePresetList(h, r);
      InitializePresetEdit(h, r);
    }
    return TRUE;
  }
  PQVUIDATA r = Record(h);
  if (r == nullptr || m != WM_COMMAND) return FALSE;
  switch (LOWORD(w)) {
    case IDCANCEL: EndDialog(h, 0); return TRUE;
    case QV_ID_PRESET_LIST:
      if (HIWORD(w) == LBN_SELCHANGE) OnPresetListChange(h, r);
      return TRUE;
    case QV_ID_PRESET_SAVE:
      if (HIWORD(w) == BN_CLICKED) OnSaveButtonPushed(h, r);
      return TRUE;
    case QV_ID_PRESET_DELETE:
      if (HIWORD(w) == BN_CLICKED) OnDeleteButtonPushed(h, r);
      return TRUE;
    default: return FALSE;
  }
}

INT_PTR OpenPresetDialog(HWND owner, PQVUIDATA r) {
  // Set before the dialog opens, because listing, saving and deleting all take the kind from the
  // record.
  r->wTagKind = QVTAG_KIND_STAMP;
  // Each template exists twice, the second one 1000 ids higher for the interface that isn't
  // localised.
  return DialogBoxParamW(QVModule40(), MAKEINTRESOURCEW(r->dwLocalised ? QV_DLG_PRESET : QV_DLG_PRESET + 1000),
                         owner, fnPresetDlg, reinterpret_cast<LPARAM>(r));
}
