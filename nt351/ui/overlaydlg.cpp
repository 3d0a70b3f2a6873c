// The overlay dialog: which registered form prints on every page, or
// whether the job creates form data instead, and the forms service's own
// dialogs for a form's details, creating a form and editing the list. It
// edits the overlay handle and kind of its record's devmode copy (the
// creation dialog also sets the file kind and function level); OK is taken
// only when the service confirms the form for the settings' page.
#include <vector>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/dlgshared.h"
#include "platform/base/codepage.h"
#include "settings/formsinfo.h"
#include "settings/qvcommon.h"

namespace {

enum : INT {
  kForms = 11401,
  kPrint = 11402,
  kCreateData = 11403,
  kPreviewData = 11404,
  kDetails = 11405,
  kSet = 11406,
  kEdit = 11407,
  kHelp = 10002,
};

constexpr WORD kKindPrint = 1, kKindCreate = 2, kKindPreview = 3;


// The page the settings describe, for the service.
PQVFORMPINFO PageOf(const QVDLGPARAM* rec) {
  const QVDEVMODE351* pdm = rec->pdm;
  const WORD zoom = pdm->wZoomX;
  return QVFormCreatePInfo(rec->model, QVGetResFactor(rec->model, pdm), pdm->dm.dmOrientation, pdm->dm.dmPaperSize,
                           static_cast<INT>(pdm->dwZoomPaper), static_cast<INT>(pdm->dwLayout),
                           static_cast<INT>(pdm->dwPagesPerSheet), &zoom, pdm->wFormLevel,
                           static_cast<INT>(pdm->dwGraphicsMode));
}

// A wide string of this DLL's as a fresh ANSI block (GlobalFree), or NULL.
LPSTR Ansi(LPCWSTR wide) { return wide != nullptr && wide[0] != 0 ? QVUnicodeToMultibyte(wide) : nullptr; }

}  // namespace

BOOL _MakeFormNameList(HWND hDlg, HANDLE hPrinter) {
  const INT n = QVCallGetFormListNum(hPrinter);
  if (n <= 0) return FALSE;  // the list stays as it was
  std::vector<LONG> ids(static_cast<size_t>(n));
  std::vector<CHAR> names(static_cast<size_t>(n) * QV_FORM_LIST_NAME);
  DWORD filled = 0;
  if (QVCallGetFormList(hPrinter, hDlg, 0, n - 1, 0, &filled, ids.data(), names.data()) != 1) return FALSE;
  QVDlgSend(hDlg, kForms, CB_RESETCONTENT);
  const DWORD count = filled < static_cast<DWORD>(n) ? filled : static_cast<DWORD>(n);
  for (DWORD i = 0; i < count; ++i) {
    // A name fills its 25 bytes and need not end in a NUL.
    CHAR name[QV_FORM_LIST_NAME + 1] = {};
    for (INT k = 0; k < QV_FORM_LIST_NAME; ++k) name[k] = names[i * QV_FORM_LIST_NAME + static_cast<DWORD>(k)];
    WCHAR wide[QV_FORM_LIST_NAME + 1] = {};
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, QV_FORM_LIST_NAME + 1) == 0) continue;
    const LRESULT at = QVDlgSend(hDlg, kForms, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    if (at >= 0) QVDlgSend(hDlg, kForms, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(ids[i]));
  }
  return TRUE;
}

void _SelectForm(HWND hDlg, LONG id) {
  if (id < 0) id = 0;
  const LRESULT n = QVDlgSend(hDlg, kForms, CB_GETCOUNT);
  for (LRESULT i = 0; i < n; ++i)
    if (static_cast<LONG>(QVDlgSend(hDlg, kForms, CB_GETITEMDATA, static_cast<WPARAM>(i))) == id) {
      QVDlgSend(hDlg, kForms, CB_SETCURSEL, static_cast<WPARAM>(i));
      return;
    }
  QVDlgSend(hDlg, kForms, CB_SETCURSEL, 0);
}

void _SetFormID(HWND hDlg, PQVDEVMODE351 pdm) {
  const LRESULT at = QVDlgSend(hDlg, kForms, CB_GETCURSEL);
  if (at >= 0) pdm->lOverlayHandle = static_cast<LONG>(QVDlgSend(hDlg, kForms, CB_GETITEMDATA, static_cast<WPARAM>(at)));
}

void _DispPushButton(HWND hDlg, INT radio) {
  const BOOL print = radio == kPrint;
  QVDlgEnable(hDlg, kDetails, print);
  QVDlgEnable(hDlg, kSet, !print);
}

namespace {

enum class Service { Details, Create, Edit };

// One of the service's dialogs on the settings' page; on success the list
// is made again with the (perhaps new) form selected.
BOOL CallService(HWND hDlg, const QVDLGPARAM* rec, Service which) {
  PQVDEVMODE351 pdm = rec->pdm;
  PQVFORMPINFO info = PageOf(rec);
  if (info == nullptr) return FALSE;
  WCHAR wide[QV_DRIVER_CONFIG_CHARS] = {};
  LPSTR config = QVGetDriverConfig(rec->hPrinter, wide) ? Ansi(wide) : nullptr;
  LPSTR port = nullptr;
  WCHAR portName[40] = {};
  if (which == Service::Details && QVGetPrinterPortName(rec->hPrinter, portName)) port = Ansi(portName);
  INT ok = 0;
  if (config != nullptr && (which != Service::Details || port != nullptr)) {
    switch (which) {
      case Service::Details:
        ok = QVCallFormDetailsDlg(rec->hPrinter, hDlg, info, rec->model->wFormService, 0, config, port,
                                  &pdm->lOverlayHandle);
        break;
      case Service::Create:
        ok = QVCallCreateFormDlg(rec->hPrinter, hDlg, info, 0, config, &pdm->lOverlayHandle, &pdm->wOverlayFileKind,
                                 &pdm->wFormLevel);
        break;
      case Service::Edit: ok = QVCallEntryFormEditDlg(rec->hPrinter, hDlg, info, 0, config, &pdm->lOverlayHandle); break;
    }
  }
  if (port) GlobalFree(port);
  if (config) GlobalFree(config);
  QVFormDeletePInfo(info);
  if (ok != 1) return FALSE;
  _MakeFormNameList(hDlg, rec->hPrinter);
  _SelectForm(hDlg, pdm->lOverlayHandle);
  return TRUE;
}

}  // namespace

BOOL _CallDetailsDialog(HWND hDlg, const QVDLGPARAM* rec) { return CallService(hDlg, rec, Service::Details); }
BOOL _CallCreateDialog(HWND hDlg, const QVDLGPARAM* rec) { return CallService(hDlg, rec, Service::Create); }
BOOL _CallEditDialog(HWND hDlg, const QVDLGPARAM* rec) { return CallService(hDlg, rec, Service::Edit); }

KRT_EXPORT INT_PTR CALLBACK FnOverlayDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (INT_PTR brush = 0; QVPanelDlgColor(msg, wParam, &brush)) return brush;
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hDlg, GWLP_USERDATA, lParam);
    vHelpInit();
    auto* rec = reinterpret_cast<PQVDLGPARAM>(lParam);
    if (rec == nullptr || rec->pdm == nullptr || rec->model == nullptr) return TRUE;
    PQVDEVMODE351 pdm = rec->pdm;
    _MakeFormNameList(hDlg, rec->hPrinter);
    _SelectForm(hDlg, pdm->lOverlayHandle);
    if (QVCallDriverFormService(rec->hPrinter) != 1) {
      // No creation through the driver: printing a form is all there is.
      for (INT id : {kPrint, kCreateData, kSet, kEdit}) QVDlgEnable(hDlg, id, FALSE);
      pdm->wOverlayKind = kKindPrint;
    } else {
      const INT radio = pdm->wOverlayKind == kKindCreate    ? kCreateData
                        : pdm->wOverlayKind == kKindPreview ? kPreviewData
                                                            : kPrint;
      CheckRadioButton(hDlg, kPrint, kPreviewData, radio);
      _DispPushButton(hDlg, radio);
    }
    DestroyWindow(GetDlgItem(hDlg, kPreviewData));
    QVDlgSetPosition(hDlg);
    return TRUE;
  }
  PQVDLGPARAM rec = QVDlgRecord(hDlg);
  if (msg != WM_COMMAND) return FALSE;
  const INT id = LOWORD(wParam);
  if (id == IDCANCEL) return QVDlgEnd(hDlg, IDCANCEL);
  if (rec == nullptr || rec->pdm == nullptr) return FALSE;
  PQVDEVMODE351 pdm = rec->pdm;
  switch (id) {
    case kForms:
      if (HIWORD(wParam) != CBN_SELCHANGE) return FALSE;
      _SetFormID(hDlg, pdm);
      return TRUE;
    case kPrint:
    case kCreateData:
    case kPreviewData: {
      const WORD kind = id == kPrint ? kKindPrint : id == kCreateData ? kKindCreate : kKindPreview;
      if (pdm->wOverlayKind != kind) {
        pdm->wOverlayKind = kind;
        _DispPushButton(hDlg, id);
      }
      return TRUE;
    }
    case kDetails: _CallDetailsDialog(hDlg, rec); return TRUE;
    case kSet: _CallCreateDialog(hDlg, rec); return TRUE;
    case kEdit: _CallEditDialog(hDlg, rec); return TRUE;
    case kHelp: vShowHelp(hDlg, HELP_CONTEXT, QV_HELP_OVERLAY, rec->hPrinter); return TRUE;
    case IDOK:
      // The service says when the form does not fit; the dialog stays.
      if (QVFormConfirm(hDlg, rec->hPrinter, pdm, rec->model) != 1) return TRUE;
      return QVDlgEnd(hDlg, IDOK);
    default: return FALSE;
  }
}
