// What the document and option dialogs share: their record as the window's
// user data, the caption with the device name, and the scratch copy a
// sub-dialog works on, with the fields that come back from it on OK.
#pragma once
#include <cstddef>
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"

// A user-defined paper longer than this (dots) needs the paper tray (source
// 3) and half resolution on models that say so (QV_CAP_LONG_USER_SOURCE3).
#define QV_LONG_USER_PAPER 9960
#define QV_LONG_PAPER_SOURCE 3

inline PQVDLGPARAM QVDlgRecord(HWND hDlg) {
  return reinterpret_cast<PQVDLGPARAM>(GetWindowLongPtrW(hDlg, GWLP_USERDATA));
}

// The template's caption (at most 82 characters) followed by the device name.
inline void QVDlgSetTitle(HWND hDlg, LPCWSTR title) {
  constexpr INT kCaptionChars = 82, kRoom = kCaptionChars + 40;
  WCHAR caption[kRoom] = {};
  GetWindowTextW(hDlg, caption, kCaptionChars + 1);
  INT n = 0;
  while (caption[n]) ++n;
  for (INT i = 0; title != nullptr && title[i] && n < kRoom - 1; ++i) caption[n++] = title[i];
  caption[n] = 0;
  SetWindowTextW(hDlg, caption);
}

// Resource 517 of the model (the source names) for one call.
struct SourceNames {
  BYTE* bytes = nullptr;
  DWORD cb = 0;
  explicit SourceNames(const QVMODELINFO* model) {
    bytes = static_cast<BYTE*>(QVGetResource(model->sModelID, QVRES_SOURCENAMES));
    if (bytes != nullptr) cb = static_cast<DWORD>(GlobalSize(GlobalHandle(bytes)));
  }
  ~SourceNames() {
    if (bytes != nullptr) GlobalFree(bytes);
  }
  SourceNames(const SourceNames&) = delete;
  SourceNames& operator=(const SourceNames&) = delete;
};

// A devmode field: byte offset and size.
struct QVFIELD {
  size_t at, size;
};
#define QV_FIELD(f) QVFIELD{offsetof(QVDEVMODE351, f), sizeof(static_cast<QVDEVMODE351*>(nullptr)->f)}
// The bytes from field a up to (not including) field b.
#define QV_FIELDS_TO(a, b) QVFIELD{offsetof(QVDEVMODE351, a), offsetof(QVDEVMODE351, b) - offsetof(QVDEVMODE351, a)}

inline void QVTakeFields(PQVDEVMODE351 to, const QVDEVMODE351* from, const QVFIELD* fields, size_t count) {
  for (size_t i = 0; i < count; ++i)
    std::memcpy(reinterpret_cast<BYTE*>(to) + fields[i].at, reinterpret_cast<const BYTE*>(from) + fields[i].at,
                fields[i].size);
}

// A sub-dialog's record: the whole devmode copied, the other fields the
// opening dialog's own.
struct QVSCRATCH {
  QVDEVMODE351 dm;
  QVDLGPARAM param;
  explicit QVSCRATCH(const QVDLGPARAM* own) : dm(*own->pdm), param(*own) { param.pdm = &dm; }
};

// The sub-dialogs still to come: their templates are not carried, so
// opening one gives -1 before this procedure runs.
inline INT_PTR CALLBACK QVAbsentDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The procedure of a sub-dialog template.
inline DLGPROC QVScratchProc(UINT id) {
  switch (id) {
    case QV_DLG_PANEL: return FnPanelDialog;
    case QV_DLG_SYSFORM: return FnSysFormDialog;
    case QV_DLG_EQUIPMENT: return FnEquipmentDialog;
    case QV_DLG_GRAPHICS: return FnGraphicsDialog;
    case QV_DLG_DUPLEX: return FnDuplexDialog;
    case QV_DLG_FREE: return FnFreeDialog;
    case QV_DLG_UPSET: return FnUpsetDialog;
    case QV_DLG_ZOOM: return FnZoomDialog;
    case QV_DLG_FITPAGE: return FnFitPageDialog;
    case QV_DLG_TEXT: return FnTextDialog;
    case QV_DLG_STAMP: return FnStampDialog;
    case QV_DLG_OVERLAY: return FnOverlayDialog;
    default: return QVAbsentDialog;
  }
}

inline INT_PTR QVOpenScratch(HWND hDlg, UINT id, QVSCRATCH* s) {
  return QVDialogBoxParam(QVModule(), id, hDlg, QVScratchProc(id), reinterpret_cast<LPARAM>(&s->param));
}
