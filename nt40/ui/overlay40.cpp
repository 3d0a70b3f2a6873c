// The Overlay page of the document sheet: overlay on or off, the form from
// the forms service's list, printing over it or creating overlay data, and
// the service's Details, Create and Edit dialogs. The service confirms the
// chosen form before the sheet may leave the page.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt40/ui/form40.h"
#include "nt40/ui/sheet40.h"
#include "platform/outside/formsvc/formsvc.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// DispItems walks the ids from kGroup to kEdit and InitFormOverlay those from kOverlayOn to kEdit,
// so the numbers must stay consecutive and in this order. A control added outside the run would be
// neither greyed nor hidden with the rest.
enum : INT {
  kOverlayOn = 11200,
  kGroup = 11201,
  kFormLabel = 11202,
  kForms = 11203,
  kPrint = 11204,
  kCreate = 11205,
  kDetails = 11206,
  kSet = 11207,
  kEdit = 11208,
};

// One of these bits in the model's bFlagsA is enough for the page to show its controls.
constexpr BYTE kOverlayBits = QV40A_LAYOUT0_B | QV40A_OVERLAY | QV40A_LAYOUT0_A;
// These values are stored in the devmode's ovlKind, so they are data and not just names for the
// two radios.
constexpr WORD kModePrint = 1, kModeCreate = 2;
constexpr INT kPortChars = 33;

// The result depends on the model alone; whether the user has overlay switched on is kept apart in
// ovlOn.
BOOL HasOverlay(const QVMODELINFO40* m) { return (m->bFlagsA & kOverlayBits) != 0; }

// Refills the form combo from the service: the count first, then numbers and names in one call
// into two buffers. The old entries are cleared only once that call has returned 1, so when the
// count is zero, memory runs out or the service fails, the combo keeps what it had. SelectForm has
// to follow a refill, since the reset also drops the selection.
void MakeFormNameList(HWND hDlg, PQVUIDATA r) {
  const INT n = QVCallGetFormListNum40(r->hPrinter);
  if (n <= 0) return;
  // Two parallel arrays: forms[k] is the number of the form whose name starts at names + k *
  // QV_FORM_LIST_NAME.
  auto* forms = static_cast<LONG*>(QV40Alloc(static_cast<ULONG>(n) * sizeof(LONG)));
  auto* names = static_cast<LPSTR>(QV40Alloc(static_cast<ULONG>(n) * QV_FORM_LIST_NAME));
  DWORD filled = 0;
  if (forms != nullptr && names != nullptr &&
      QVCallGetFormList40(r->hPrinter, hDlg, 0, n - 1, &filled, forms, names) == 1) {
    QVDlgSend(hDlg, kForms, CB_RESETCONTENT);
    // Only the entries both the count asked for and the service's count allow.
    const DWORD listed = filled < static_cast<DWORD>(n) ? filled : static_cast<DWORD>(n);
    // The range asked for is inclusive, so a count of 3 asks for 0 to 2. If the service then
    // reports 2 filled, only two entries are added; if it reports 5, the loop still stops at 3,
    // the size of the buffers.
    for (DWORD k = 0; k < listed; ++k) {
      // Each name is read within its slot and ends there.
      CHAR name[QV_FORM_LIST_NAME + 1] = {};
      // The slot is copied whole, and the extra zeroed character in name ends it even when the
      // service filled the slot to its last byte.
      std::memcpy(name, names + k * QV_FORM_LIST_NAME, QV_FORM_LIST_NAME);
      LPWSTR wide = QVMultibyteToUnicode40(name);
      const LRESULT at =
          wide != nullptr ? QVDlgSend(hDlg, kForms, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide)) : CB_ERR;
      QV40Free(wide);
      if (at < 0) break;
      // The form number travels as item data, because SelectForm and SetFormID identify a form by
      // it and not by its place in the combo. An entry that can't be given its number ends the
      // fill.
      if (QVDlgSend(hDlg, kForms, CB_SETITEMDATA, static_cast<WPARAM>(at), forms[k]) == CB_ERR) break;
    }
  }
  QV40Free(forms);
  QV40Free(names);
}

// Selects the entry whose item data is the given number. A negative number is looked up as 0, and
// a number not in the list falls back to the first entry. CB_SETCURSEL sends no CBN_SELCHANGE, so
// the devmode's ovlForm stays as it was after such a fallback.
void SelectForm(HWND hDlg, LONG number) {
  if (number < 0) number = 0;
  const LRESULT n = QVDlgSend(hDlg, kForms, CB_GETCOUNT);
  LRESULT chosen = 0;
  for (LRESULT i = 0; i < n; ++i)
    if (static_cast<LONG>(QVDlgSend(hDlg, kForms, CB_GETITEMDATA, static_cast<WPARAM>(i))) == number) {
      chosen = i;
      break;
    }
  if (n > 0) QVDlgSend(hDlg, kForms, CB_SETCURSEL, static_cast<WPARAM>(chosen));
}

// The overlay check box itself lies outside the range, so the user can still switch overlay back
// on while everything else is grey.
void DispItems(HWND hDlg, BOOL on) {
  for (INT id = kGroup; id <= kEdit; ++id) QVDlgEnable(hDlg, id, on);
}

// Details belongs to printing over a form and the kSet button to creating one, so exactly one of
// the two is enabled.
void DispPushButton(HWND hDlg, INT radio) {
  QVDlgEnable(hDlg, kDetails, radio == kPrint);
  QVDlgEnable(hDlg, kSet, radio == kCreate);
}

// The radio of the stored mode pressed and the buttons set; any other mode
// presses neither.
void PressMode(HWND hDlg, WORD mode) {
  CheckDlgButton(hDlg, kPrint, mode == kModePrint ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hDlg, kCreate, mode == kModeCreate ? BST_CHECKED : BST_UNCHECKED);
  if (mode == kModePrint) DispPushButton(hDlg, kPrint);
  if (mode == kModeCreate) DispPushButton(hDlg, kCreate);
}

// Sets the controls from the devmode, both when the page opens and after Default. On a model
// without overlay each control is hidden and also disabled, which keeps it from taking the focus
// or a shortcut key.
void InitFormOverlay(HWND hDlg, PQVUIDATA r) {
  if (!HasOverlay(r->pModel)) {
    for (INT id = kOverlayOn; id <= kEdit; ++id)
      if (HWND c = GetDlgItem(hDlg, id)) {
        ShowWindow(c, SW_HIDE);
        EnableWindow(c, FALSE);
      }
    return;
  }
  const QVDEVMODE40* dm = r->pDevmode;
  PressMode(hDlg, dm->ovlKind);
  CheckDlgButton(hDlg, kOverlayOn, dm->ovlOn ? BST_CHECKED : BST_UNCHECKED);
  // This comes after PressMode, which enables one of the two buttons; the other way round that
  // button would stay live with overlay off.
  if (!dm->ovlOn) DispItems(hDlg, FALSE);
}

// The state lives in two places, ovlOn and the QV40L_OVERLAY bit of layoutFlags, and both are
// written on each click.
void OnFormCheckClick(HWND hDlg, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  if (IsDlgButtonChecked(hDlg, kOverlayOn) == BST_CHECKED) {
    dm->ovlOn = 1;
    dm->layoutFlags |= QV40L_OVERLAY;
    // Everything is enabled first and PressMode then greys the button that doesn't fit the stored
    // mode. In reverse order both buttons would end up enabled.
    DispItems(hDlg, TRUE);
    PressMode(hDlg, dm->ovlKind);
  } else {
    dm->ovlOn = 0;
    dm->layoutFlags &= static_cast<WORD>(~QV40L_OVERLAY);
    DispItems(hDlg, FALSE);
  }
  QVRedrawPreview(hDlg);
}

// With nothing selected CB_GETCURSEL gives a negative index, and the stored form is left alone.
void SetFormID(HWND hDlg, PQVUIDATA r) {
  const LRESULT at = QVDlgSend(hDlg, kForms, CB_GETCURSEL);
  if (at < 0) return;
  r->pDevmode->ovlForm = static_cast<LONG>(QVDlgSend(hDlg, kForms, CB_GETITEMDATA, static_cast<WPARAM>(at)));
}

void OnModeClick(HWND hDlg, PQVUIDATA r, INT radio) {
  const WORD mode = radio == kPrint ? kModePrint : kModeCreate;
  // A click on the radio already pressed changes nothing, so the buttons need no update.
  if (r->pDevmode->ovlKind == mode) return;
  r->pDevmode->ovlKind = mode;
  PressMode(hDlg, mode);
}

enum class FormDialog { Details, Create, Edit };

// One of the service's dialogs for the page the devmode describes; a
// successful one may have changed the forms, so the list is read again.
void CallFormDialog(HWND hDlg, PQVUIDATA r, FormDialog which) {
  PQVDEVMODE40 dm = r->pDevmode;
  // The record is built from the model and the current devmode for this one call and is released
  // by QVFormDeletePInfo at the end, past every branch of the switch.
  PQVFORMPINFO40 info = QVFormPageRecord(QVModule40(), r->pModel, dm);
  if (info == nullptr) return;
  WCHAR wide[MAX_PATH] = {};
  // All three dialogs need the configuration string; without it none is opened and result stays 0.
  LPSTR config = QVGetDriverConfig(r->hPrinter, wide) ? QVUnicodeToMultibyte40(wide) : nullptr;
  LPSTR port = nullptr;
  INT result = 0;
  if (config != nullptr) {
    switch (which) {
      case FormDialog::Details: {
        WCHAR portWide[kPortChars] = {};
        // Only Details needs the port name. If it can't be read or converted, the dialog is
        // skipped and the form list stays untouched.
        port = QVGetPrinterPortName(r->hPrinter, portWide, 1) ? QVUnicodeToMultibyte40(portWide) : nullptr;
        if (port != nullptr)
          result = QVCallFormDetailsDlg40(r->hPrinter, hDlg, info, r->pModel->wFormService, config, port, &dm->ovlForm);
        break;
      }
      case FormDialog::Create:
        result = QVCallCreateFormDlg40(r->hPrinter, hDlg, info, config, &dm->ovlForm, &dm->ovlCreateKind,
                                       &dm->commandLevel);
        break;
      case FormDialog::Edit: result = QVCallEntryFormEditDlg40(r->hPrinter, hDlg, info, config, &dm->ovlForm); break;
    }
  }
  // The dialogs write the chosen form straight into dm->ovlForm, so once the list is rebuilt that
  // number is the one to select.
  if (result == 1) {
    MakeFormNameList(hDlg, r);
    SelectForm(hDlg, dm->ovlForm);
  }
  QV40Free(port);
  QV40Free(config);
  QVFormDeletePInfo(info);
}

// Puts the overlay fields back to their starting values and then redraws the controls from them.
// The devmode has to be written first, since InitFormOverlay reads ovlKind and ovlOn from it.
void OnDefaultBtnPushed(HWND hDlg, PQVUIDATA r) {
  PQVDEVMODE40 dm = r->pDevmode;
  dm->ovlOn = 0;
  dm->ovlForm = 0;
  dm->ovlKind = kModePrint;
  dm->ovlCreateKind = 0;
  dm->commandLevel = QVLastCommandLevel(r->pModel, dm->commandLevel);
  std::memset(dm->ovlFileName, 0, sizeof dm->ovlFileName);
  dm->ovlMacro = 0xFFFF;
  dm->ovlPlacement = 2;
  dm->ovlWord636 = 0;
  dm->ovlResolution = 0;
  InitFormOverlay(hDlg, r);
  SelectForm(hDlg, 0);
  QVRedrawPreview(hDlg);
}

// TRUE keeps the page: the service did not confirm the form.
BOOL OnOvlKillActive(HWND hDlg, PQVUIDATA r) {
  // With overlay off there is nothing to confirm, and once dwOverlayConfirmed is set the service
  // isn't asked again.
  if (r->pDevmode->ovlOn != 1 || r->dwOverlayConfirmed) return FALSE;
  if (QVFormConfirm(QVModule40(), hDlg, r->hPrinter, r->pDevmode, r->pModel) != 1) return TRUE;
  r->dwOverlayConfirmed = 1;
  return FALSE;
}

}  // namespace

// PSN_KILLACTIVE is answered before the common page frame sees the message, because its result has
// to come from the form check. Other messages go to the frame first, and the frame's answer is
// returned for whatever this page doesn't treat itself.
INT_PTR CALLBACK fnOverlayPage(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && lParam != 0 &&
      reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_KILLACTIVE)) {
    PQVUIDATA r = QVPageRecord(hDlg);
    if (r != nullptr && r->pDevmode != nullptr && r->pModel != nullptr) {
      // A dialog procedure can't return a notification's result directly: the value goes into
      // DWLP_MSGRESULT and TRUE says it is there. A nonzero value there stops the sheet from
      // leaving the page.
      SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, OnOvlKillActive(hDlg, r));
      return TRUE;
    }
  }
  BOOL handled = FALSE;
  const INT_PTR done = QVPageFrame(hDlg, msg, wParam, lParam, QVPageDef(QV_PAGE_OVERLAY), &handled);
  PQVUIDATA r = QVPageRecord(hDlg);
  if (r == nullptr || r->pDevmode == nullptr || r->pModel == nullptr) return handled ? done : FALSE;
  if (msg == WM_INITDIALOG) {
    // The list must be filled before a form can be selected in it, and InitFormOverlay comes last
    // so that it can hide or grey the filled combo.
    MakeFormNameList(hDlg, r);
    SelectForm(hDlg, r->pDevmode->ovlForm);
    InitFormOverlay(hDlg, r);
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
      case kOverlayOn:
        if (code == BN_CLICKED) OnFormCheckClick(hDlg, r);
        return TRUE;
      case kForms:
        if (code == CBN_SELCHANGE) SetFormID(hDlg, r);
        return TRUE;
      case kPrint:
      case kCreate:
        if (code == BN_CLICKED) OnModeClick(hDlg, r, id);
        return TRUE;
      case kDetails:
        if (code == BN_CLICKED) CallFormDialog(hDlg, r, FormDialog::Details);
        return TRUE;
      case kSet:
        if (code == BN_CLICKED) CallFormDialog(hDlg, r, FormDialog::Create);
        return TRUE;
      case kEdit:
        if (code == BN_CLICKED) CallFormDialog(hDlg, r, FormDialog::Edit);
        return TRUE;
      case QV_ID_DEFAULT:
        if (code == BN_CLICKED) OnDefaultBtnPushed(hDlg, r);
        return TRUE;
      default: break;
    }
  }
  return handled ? done : FALSE;
}
