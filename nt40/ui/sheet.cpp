// The page frame: the page table, the descriptors, the service call, the
// common page procedure, the version box and help.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/help.h"
#include "nt40/ui/sheet40.h"
#include "platform/base/heap.h"
#include "platform/base/module.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

namespace {

// Document refresh bits as the pages use them.
constexpr WORD kRefreshFont = 0x01, kRefreshLayout = 0x02, kRefreshBasic = 0x04, kRefreshOption = 0x08,
               kRefreshGraphics = 0x10, kRefreshPanel = 0x20;
// Device refresh bits.
constexpr WORD kRefreshPrinter = 0x01, kRefreshSubst = 0x02, kRefreshEquipment = 0x04;

const QVPAGEDEF kPages[] = {
    {QV_PAGE_PRINTER, 1000, fnPrinterPage, 160000, PrnHelpIDs, FALSE, QV_DEVBIT_PRINTER, kRefreshPrinter},
    {QV_PAGE_EQUIPMENT, 1001, fnEquipmentPage, 170000, EqptHelpIDs, FALSE, QV_DEVBIT_EQUIPMENT, kRefreshEquipment},
    {QV_PAGE_SUBST, 1002, fnSubstitutePage, 180000, SubstHelpIDs, FALSE, QV_DEVBIT_SUBST, kRefreshSubst},
    {QV_PAGE_BASIC, 1004, fnBasePage, 2000, Base1HelpIDs, TRUE, QV_DOCBIT_BASIC, kRefreshBasic},
    {QV_PAGE_LAYOUT, 1005, fnLayoutPage, 3000, Base2HelpIDs, TRUE, QV_DOCBIT_LAYOUT, kRefreshLayout},
    {QV_PAGE_FONT, 1007, fnFontPage, 5000, FontHelpIDs, TRUE, QV_DOCBIT_FONT, kRefreshFont},
    {QV_PAGE_GRAPHICS, 1006, fnGraphicsPage, 4000, GraphHelpIDs, TRUE, QV_DOCBIT_GRAPHICS, kRefreshGraphics},
    {QV_PAGE_OPTION, 1008, fnAdvancedPage, 6000, DevoptHelpIDs, TRUE, QV_DOCBIT_OPTION, kRefreshOption},
    {QV_PAGE_PANEL, 1009, fnPanelPage, 7000, PanelHelpIDs, TRUE, QV_DOCBIT_PANEL, kRefreshPanel},
    {QV_PAGE_UTILITY_PRT, 1003, fnUtilityPrtPage, 190000, UtilityPrtHelpIDs, FALSE, 0, 0},
    {QV_PAGE_UTILITY_DOC, 1010, fnUtilityDocPage, 192000, UtilityDocHelpIDs, TRUE, 0, 0},
    {QV_PAGE_OVERLAY, 1011, fnOverlayPage, 210000, OverlayHelpIDs, TRUE, QV_DOCBIT_OVERLAY, 0},
};

constexpr UINT kVersionMajor = 2, kVersionMinor = 11;
constexpr INT kAboutChars = 260;

DWORD* AppliedBits(PQVUIDATA r, const QVPAGEDEF* def) { return def->document ? &r->dwDocPageBits : &r->dwDevPageBits; }
WORD* RefreshBits(PQVUIDATA r, const QVPAGEDEF* def) { return def->document ? &r->wDocRefreshBits : &r->wDevRefreshBits; }

void Answer(HWND hDlg, LONG_PTR value) { SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, value); }


INT_PTR OnNotify(HWND hDlg, PQVUIDATA r, const QVPAGEDEF* def, const NMHDR* hdr) {
  switch (hdr->code) {
    case PSN_SETACTIVE:
      if (def->document) r->dwOverlayConfirmed = 0;
      // Another page changed what this one shows: it reads its controls
      // again (each page's own controls come with the page).
      if (def->refreshBit) *RefreshBits(r, def) &= static_cast<WORD>(~def->refreshBit);
      if (def->document) QVRedrawPreview(hDlg);
      Answer(hDlg, 0);
      return TRUE;
    case PSN_APPLY:
      vHelpDoneAll(hDlg);
      *AppliedBits(r, def) |= def->appliedBit;
      // The sheet's callback hears of it and writes back once every page
      // it made has applied.
      if (r->pfnComPropSheet != nullptr)
        r->pfnComPropSheet(r->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(r->hPages[QVPageSlot(def->kind)]),
                           CPSUI_OK);
      Answer(hDlg, PSNRET_NOERROR);
      return TRUE;
    case PSN_HELP: vShowHelp(hDlg, HELP_CONTEXT, def->helpBase, r->hPrinter); return TRUE;
    case PSN_QUERYCANCEL:
      vHelpDoneAll(hDlg);
      Answer(hDlg, FALSE);
      return TRUE;
    case PSN_KILLACTIVE: Answer(hDlg, FALSE); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

const QVPAGEDEF* QVPageDef(WORD kind) {
  for (const QVPAGEDEF& d : kPages)
    if (d.kind == kind) return &d;
  return nullptr;
}

WORD QVPageSlot(WORD kind) {
  // The record's order: the device pages, then the document pages.
  static const WORD kSlots[] = {0, 0, 1, 2, 4, 5, 6, 7, 8, 9, 3, 10, 11};
  return kind < sizeof kSlots / sizeof kSlots[0] ? kSlots[kind] : 0;
}

LPPROPSHEETPAGEW PrepareDataForCommonUi(PQVUIDATA record, WORD kind) {
  const QVPAGEDEF* def = QVPageDef(kind);
  if (record == nullptr || def == nullptr) return nullptr;
  auto* p = static_cast<LPPROPSHEETPAGEW>(HeapAlloc(record->hHeap, HEAP_ZERO_MEMORY, sizeof(PROPSHEETPAGEW)));
  if (p == nullptr) return nullptr;
  p->dwSize = sizeof(PROPSHEETPAGEW);
  p->dwFlags = PSP_HASHELP;
  p->hInstance = QVModule40();
  p->pszTemplate = MAKEINTRESOURCEW(def->localTemplate + QVLangOffset(QV_ENGLISH_DIALOG_OFFSET));
  p->pfnDlgProc = def->proc;
  p->lParam = reinterpret_cast<LPARAM>(record);
  return p;
}

LONG CallComPstUI(HWND hwnd, PFNPROPSHEETUI callback, LPARAM lParam, LPDWORD pResult) {
  HMODULE lib = LoadLibraryA(KRT_COMPSTUI_DLL);
  if (lib == nullptr) return -1;
  auto fn = reinterpret_cast<PFN_CommonPropertySheetUIW>(
      reinterpret_cast<void*>(GetProcAddress(lib, "CommonPropertySheetUIW")));
  LONG r = -1;
  if (fn != nullptr) r = fn(hwnd, callback, lParam, pResult);
  FreeLibrary(lib);
  return r;
}

// Re-selecting the preview's one item redraws it.
void QVRedrawPreview(HWND hDlg) { SendDlgItemMessageW(hDlg, QV_ID_PREVIEW, LB_SETCURSEL, 0, 0); }

PQVUIDATA QVPageRecord(HWND hDlg) { return reinterpret_cast<PQVUIDATA>(GetWindowLongPtrW(hDlg, GWLP_USERDATA)); }

INT_PTR QVPageFrame(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam, const QVPAGEDEF* def, BOOL* handled) {
  *handled = TRUE;
  if (msg == WM_INITDIALOG) {
    auto* desc = reinterpret_cast<LPPROPSHEETPAGEW>(lParam);
    PQVUIDATA r = desc != nullptr ? reinterpret_cast<PQVUIDATA>(desc->lParam) : nullptr;
    SetWindowLongPtrW(hDlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
    InitCommonControls();
    if (r != nullptr) {
      if (def->document) {
        MakeCom1ImageList(r);
        SendDlgItemMessageW(hDlg, QV_ID_PREVIEW, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
        QVRedrawPreview(hDlg);
      }
      *AppliedBits(r, def) &= ~def->appliedBit;
      if (def->refreshBit) *RefreshBits(r, def) &= static_cast<WORD>(~def->refreshBit);
    }
    vHelpInit();
    return TRUE;
  }
  if (msg == WM_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (mi == nullptr || mi->CtlID != QV_ID_PREVIEW) return *handled = FALSE;
    RECT rc{};
    GetClientRect(GetDlgItem(hDlg, QV_ID_PREVIEW), &rc);
    mi->itemHeight = static_cast<UINT>(rc.bottom > 0 ? rc.bottom : QV_PREVIEW_SIDE);
    return TRUE;
  }
  PQVUIDATA r = QVPageRecord(hDlg);
  if (r == nullptr) return *handled = FALSE;
  switch (msg) {
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (di == nullptr || di->CtlID != QV_ID_PREVIEW) return *handled = FALSE;
      DrawCom1(di->hDC, r, di->rcItem.left, di->rcItem.top, di->rcItem.right, di->rcItem.bottom);
      return TRUE;
    }
    case WM_NOTIFY: {
      const INT_PTR done = OnNotify(hDlg, r, def, reinterpret_cast<const NMHDR*>(lParam));
      *handled = done ? TRUE : FALSE;
      return done;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: QVShowControlHelp(msg, wParam, lParam, def->helpIds, r->hPrinter); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == QV_ID_VERSION) {
        OnAboutBtnPushed(hDlg, r);
        return TRUE;
      }
      return *handled = FALSE;
    default: return *handled = FALSE;
  }
}

void OnAboutBtnPushed(HWND hwnd, PQVUIDATA record) {
  QVDialogBoxParam(QVModule40(), QV_DLG_ABOUT40, hwnd, FnAboutDialog, reinterpret_cast<LPARAM>(record));
}

INT_PTR CALLBACK FnAboutDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      WCHAR text[kAboutChars] = {}, format[kAboutChars] = {};
      if (QVLoadComString(QVModule40(), QV_STR_PRODUCT, text, kAboutChars) > 0)
        SetDlgItemTextW(hDlg, QV_ID_ABOUT_PRODUCT, text);
      QVLoadString(QVModule40(), QV_STR_VERSION, format, kAboutChars, QVLangIsSupport() ? FALSE : TRUE);
      QVFormatVersion(format, kVersionMajor, kVersionMinor, text, kAboutChars);
      SetDlgItemTextW(hDlg, QV_ID_ABOUT_VERSION, text);
      QVDlgSetCenter(hDlg);
      return TRUE;
    }
    case WM_COMMAND: return QVDlgEndOkCancel(hDlg, wParam);
    default: return FALSE;
  }
}

void vShowHelp(HWND hwnd, UINT command, ULONG_PTR data, HANDLE hPrinter) {
  vShowHelpFile(hwnd, QVLangIsSupport() ? u"setup40.HLP" : u"setup40e.HLP", command, data, hPrinter);
}
