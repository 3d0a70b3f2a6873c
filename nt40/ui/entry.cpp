// The entry points the spooler calls: the document and device sheets on
// the property-sheet service, the document request without a dialog,
// devmode conversion, the printer events and the upgrade.
#include <cstring>

#include "nt351/ui/common/halftone.h"
#include "nt40/ui/entry40.h"
#include "nt40/ui/sheet40.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr BYTE kModelNoUtility = 0x20;  // model flag byte 77: no Utility pages, no equipment check
constexpr WORD kHeaderFlags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
constexpr DWORD kConnectionAccess = 0xF0003;  // what the connection event opens its printer with
constexpr DWORD kAdvancedMode = DM_COPY | DM_PROMPT | DM_ADVANCED;
constexpr WCHAR kUmRegName[] = u"SPLUserModePrinterDriver";
constexpr WCHAR kUmModule[] = u"umhelp32.dll";  // 26 bytes with its terminator
constexpr WCHAR kConnectionKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Providers\\LanMan Print Services\\Servers\\";
constexpr INT kNameChars = 33;  // a name of PRINTER_INFO_2 as QVGetPrinterPortName gives it

// Null until DllInitialize sees the process attach; QVModule40 falls back on the module that holds
// its own code until then.
HINSTANCE g_module = nullptr;

// The Utility page has to stay last in both tables: AddPages leaves it out by shortening the count
// by one, so 8 document pages become 7 and 4 device pages become 3.
const WORD kDocumentPages[] = {QV_PAGE_BASIC, QV_PAGE_LAYOUT, QV_PAGE_GRAPHICS, QV_PAGE_FONT,
                               QV_PAGE_OPTION, QV_PAGE_PANEL, QV_PAGE_OVERLAY, QV_PAGE_UTILITY_DOC};
const WORD kDevicePages[] = {QV_PAGE_PRINTER, QV_PAGE_EQUIPMENT, QV_PAGE_SUBST, QV_PAGE_UTILITY_PRT};

bool HasUtility(const QVUIDATA* r) { return (r->pModel->bFlagsB & kModelNoUtility) == 0; }

// Prepares the pages of the list (the Utility page, last, only where the
// model has it) and adds them in order, keeping their handles. FALSE at the
// first failure; the caller frees the record.
BOOL AddPages(PQVUIDATA r, const WORD* kinds, INT count) {
  LPPROPSHEETPAGEW prepared[QV_PAGE_COUNT] = {};
  const INT n = HasUtility(r) ? count : count - 1;
  // Every page is prepared before the first is added, so a page that cannot be prepared fails the
  // call while the sheet is still empty.
  for (INT k = 0; k < n; ++k) {
    prepared[k] = PrepareDataForCommonUi(r, kinds[k]);
    if (prepared[k] == nullptr) return FALSE;
  }
  for (INT k = 0; k < n; ++k) {
    const LONG_PTR page = r->pfnComPropSheet(r->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                             reinterpret_cast<LPARAM>(prepared[k]), 0);
    if (page == 0) return FALSE;
    // The slot comes from the page's kind, not from k, so a handle is found by kind whichever of
    // the two tables the page came from.
    r->hPages[QVPageSlot(kinds[k])] = reinterpret_cast<HPROPSHEETPAGE>(page);
  }
  return TRUE;
}

// The header keeps the title pointer itself, so the string must live as long as the sheet. Both
// callers pass the name held in their property header.
void FillHeader(LPARAM lParam, LPWSTR title) {
  auto* h = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
  if (h == nullptr) return;
  h->Flags = kHeaderFlags;
  h->pTitle = title;
  h->hInst = QVModule40();
  h->IconID = 0;
}

LRESULT SetResultOf(LPARAM lParam) {
  const auto* s = reinterpret_cast<const SETRESULT_INFO*>(lParam);
  return s != nullptr ? s->Result : 0;
}

// Without DM_PROMPT no sheet is shown and the request is answered at once. With it, the address of
// h travels through the property-sheet service and comes back to DrvDocumentPropertySheets as
// lParamInit; h may live on this stack because the call returns only when the sheet is closed. The
// outcome is -1 for a sheet that could not be shown, else the Result the sheet left.
LONG QVDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput, PDEVMODEW pdmInput,
                          DWORD fMode) {
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.hPrinter = hPrinter;
  h.pszPrinterName = pDeviceName;
  h.pdmIn = pdmInput;
  h.pdmOut = pdmOutput;
  h.cbOut = 0;
  h.fMode = fMode;
  if ((fMode & DM_PROMPT) == 0) return SimpleDocumentProperties(&h);
  DWORD result = 0;
  if (CallComPstUI(hwnd, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&h), &result) < 0) return -1;
  return static_cast<LONG>(result);
}

BOOL OpenByName(LPWSTR name, DWORD access, HANDLE* h) {
  PRINTER_DEFAULTSW def{nullptr, nullptr, access};
  return name != nullptr && OpenPrinterW(name, h, &def);
}

// Registers the user-mode driver module in the connection's key of the
// network print provider, where the key exists.
void RegisterConnection(HANDLE hPrinter) {
  WCHAR server[kNameChars] = {}, printer[kNameChars] = {};
  if (!QVGetPrinterPortName(hPrinter, server, 4) || !QVGetPrinterPortName(hPrinter, printer, 2)) return;
  // Only the backslashes that are there are dropped.
  const WCHAR* host = server;
  // Drops at most two leading backslashes, so both "\\SRV" and "SRV" give "SRV".
  for (INT k = 0; k < 2 && *host == u'\\'; ++k) ++host;
  const WCHAR* leaf = printer;
  // The leaf starts after the last backslash: "\\SRV\Laser" gives "Laser", and a name without a
  // backslash is kept whole.
  for (const WCHAR* p = printer; *p != 0; ++p)
    if (*p == u'\\') leaf = p + 1;
  // For host "SRV" and leaf "Laser" the path ends in
  // "Servers\SRV\Printers\Laser\PrinterDriverData".
  std::u16string path = kConnectionKey;
  path += host;
  path += u"\\Printers\\";
  path += leaf;
  path += u"\\PrinterDriverData";
  HKEY key = nullptr;
  // Opening does not create the key, so a connection the provider has not recorded is left alone.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegSetValueExW(key, kUmRegName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kUmModule), sizeof kUmModule);
  RegCloseKey(key);
}

}  // namespace

// A handle given to DllInitialize wins over the fallback, even when the fallback was worked out
// first, because g_module is tested on each call.
HINSTANCE QVModule40(void) {
  static HINSTANCE own = KrtModuleOf(reinterpret_cast<const void*>(&QVModule40));
  return g_module != nullptr ? g_module : own;
}

BOOL DllInitialize(HINSTANCE hModule, DWORD reason, LPVOID) {
  if (reason == QV40_DLL_PROCESS_ATTACH) g_module = hModule;
  return TRUE;
}

// Called once per reason during the life of one sheet. INIT builds the record and parks it in
// UserData, the later reasons fetch it from there, SET_RESULT writes the devmode out, and DESTROY
// frees the record. With a null info there is no sheet: lParam is then the header itself and the
// request is answered without a dialog.
LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  auto* h = reinterpret_cast<PDOCUMENTPROPERTYHEADER>(info != nullptr ? info->lParamInit : lParam);
  if (h == nullptr) return -1;
  if (info == nullptr) return SimpleDocumentProperties(h);
  PQVUIDATA r = nullptr;
  if (info->Reason == PROPSHEETUI_REASON_INIT)
    r = FillUiData(h->hPrinter, h->pdmIn, (h->fMode & DM_ADVANCED) ? QV_UI_ADVANCED : QV_UI_DOCUMENT);
  else
    r = reinterpret_cast<PQVUIDATA>(info->UserData);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      if (r == nullptr) return -1;
      r->dwPermission = (h->fMode & DM_NOPERMISSION) ? 0 : 1;
      r->pfnComPropSheet = info->pfnComPropSheet;
      r->hComPropSheet = info->hComPropSheet;
      r->dwDocPageBits = QV_DOC_PAGES_ALL;
      // UserData is set only once the pages are in, so after a failure the freed record is not
      // left there for a later call.
      if (!AddPages(r, kDocumentPages, sizeof kDocumentPages / sizeof kDocumentPages[0])) {
        FreeUiData(r);
        return -1;
      }
      info->UserData = reinterpret_cast<ULONG_PTR>(r);
      info->Result = 0;
      return 1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: FillHeader(lParam, h->pszPrinterName); return 1;
    case PROPSHEETUI_REASON_DESTROY:
      if (r == nullptr) return -1;
      FreeUiData(r);
      // Cleared so that a further call finds a null record and returns -1 instead of using freed
      // memory.
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      // The devmode goes out only while all document page bits are still set and the caller asked
      // for DM_UPDATE or DM_COPY. The result is passed on in either case.
      if (r == nullptr) return -1;
      if ((r->dwDocPageBits & QV_DOC_PAGES_ALL) == QV_DOC_PAGES_ALL && (h->fMode & (DM_UPDATE | DM_COPY)))
        ConvertDevmodeOut(r->pDevmode, h->pdmIn, h->pdmOut);
      info->Result = static_cast<ULONG_PTR>(SetResultOf(lParam));
      return 1;
    default: return -1;
  }
}

// Follows the same reasons as the document sheet, but the record is filled for the device and what
// SET_RESULT stores is the printer's own settings, not a devmode.
LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (info == nullptr || info->lParamInit == 0) return -1;
  auto* h = reinterpret_cast<PDEVICEPROPERTYHEADER>(info->lParamInit);
  PQVUIDATA r = info->Reason == PROPSHEETUI_REASON_INIT ? FillUiData(h->hPrinter, nullptr, QV_UI_DEVICE)
                                                        : reinterpret_cast<PQVUIDATA>(info->UserData);
  // The header request alone can do without a record, since it uses just the title from h. This
  // test also covers a failed FillUiData in INIT, so the cases below may use r unchecked.
  if (r == nullptr && info->Reason != PROPSHEETUI_REASON_GET_INFO_HEADER) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      r->dwPermission = (h->Flags & DPS_NOPERMISSION) ? 0 : 1;
      r->pfnComPropSheet = info->pfnComPropSheet;
      r->hComPropSheet = info->hComPropSheet;
      r->dwDevPageBits = QV_DEV_PAGES_ALL;
      if (!AddPages(r, kDevicePages, sizeof kDevicePages / sizeof kDevicePages[0])) {
        FreeUiData(r);
        return -1;
      }
      info->UserData = reinterpret_cast<ULONG_PTR>(r);
      info->Result = 0;
      // The equipment check runs after the pages are added and the record is parked, and is
      // skipped for models whose flag also removes the Utility page.
      if (HasUtility(r)) QVEquipmentCheck(r);
      return 1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: FillHeader(lParam, h->pszPrinterName); return 1;
    case PROPSHEETUI_REASON_DESTROY:
      FreeUiData(r);
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      info->Result = static_cast<ULONG_PTR>(SetResultOf(lParam));
      // Only a user who may change the printer stores its settings, and a
      // store that fails is no success.
      if ((r->dwDevPageBits & QV_DEV_PAGES_ALL) == QV_DEV_PAGES_ALL && r->dwPermission) {
        // Both stores are tried even when the first fails. If either one fails, Result drops to 0,
        // and PrinterProperties then returns FALSE although the user confirmed the sheet.
        const BOOL stored = QVSetPrinterData(r->hPrinter, r->pProperty);
        const BOOL halftone = bSaveDeviceHTData(r->hPrinter, FALSE);
        if (!stored || !halftone) info->Result = 0;
      }
      return 1;
    default: return -1;
  }
}

// With mode 0 or no output buffer this is a size query, answered without building a record.
// Otherwise the result is 1, or -1 when the record cannot be filled; a mode with neither DM_UPDATE
// nor DM_COPY still gives 1 but writes nothing.
LONG SimpleDocumentProperties(PDOCUMENTPROPERTYHEADER h) {
  h->cbOut = QV40_DEVMODE_SIZE;
  if (h->fMode == 0 || h->pdmOut == nullptr) return QV40_DEVMODE_SIZE;
  PQVUIDATA r = FillUiData(h->hPrinter, h->pdmIn, QV_UI_DOCUMENT);
  if (r == nullptr) return -1;
  if (h->fMode & (DM_UPDATE | DM_COPY)) ConvertDevmodeOut(r->pDevmode, h->pdmIn, h->pdmOut);
  FreeUiData(r);
  return 1;
}

// Turns the inner result into dialog codes: 1 becomes IDOK, 0 becomes IDCANCEL, and a negative
// value such as -1 passes through as the error.
LONG DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput, PDEVMODEW pdmInput,
                           DWORD fMode) {
  if (fMode == 0 || pdmOutput == nullptr) return QV40_DEVMODE_SIZE;
  const LONG r = QVDocumentProperties(hwnd, hPrinter, pDeviceName, pdmOutput, pdmInput, fMode);
  if (r > 0) return IDOK;
  return r == 0 ? IDCANCEL : r;
}

// DM_PROMPT in the fixed mode forces the sheet, DM_ADVANCED selects the advanced record and
// DM_COPY lets the result reach pdmOutput. Cancel and error both come back as FALSE.
LONG DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                   PDEVMODEW pdmInput) {
  if (pdmOutput == nullptr) return QV40_DEVMODE_SIZE;
  return QVDocumentProperties(hwnd, hPrinter, pDeviceName, pdmOutput, pdmInput, kAdvancedMode) > 0 ? TRUE : FALSE;
}

BOOL DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, LPDWORD pcbNeeded, DWORD fMode) {
  if (fMode != CDM_CONVERT && fMode != CDM_CONVERT351 && fMode != CDM_DRIVER_DEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null pdmOut is an invalid parameter only for CDM_CONVERT. In the other two modes it falls
  // through to the next test, which reports the size needed, so a caller can ask for the size
  // first.
  if (pcbNeeded == nullptr || (fMode == CDM_CONVERT && (pdmIn == nullptr || pdmOut == nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every mode writes a whole devmode of ours.
  if (*pcbNeeded < QV40_DEVMODE_SIZE || pdmOut == nullptr) {
    *pcbNeeded = QV40_DEVMODE_SIZE;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Conversion needs no printer and ends here. The two modes left do not read pdmIn: they open the
  // printer and write its default devmode.
  if (fMode == CDM_CONVERT) return QVMergeOldDevmode(reinterpret_cast<PQVDEVMODE40>(pdmOut), pdmIn);
  HANDLE hPrinter = nullptr;
  if (pPrinterName == nullptr || !OpenPrinterW(pPrinterName, &hPrinter, nullptr)) return FALSE;
  BOOL ok = FALSE;
  PQVMODELINFO40 model = GetLogPrinter(hPrinter, nullptr);
  // A missing model leaves forms null, so testing forms alone covers both, and the frees below
  // release just what was obtained.
  PQVFORMBASE40 forms = model != nullptr ? QVGetFormBase(QVModule40(), hPrinter, model) : nullptr;
  if (forms != nullptr && QVGetDefDevmode(QVModule40(), reinterpret_cast<PQVDEVMODE40>(pdmOut), model, hPrinter, forms)) {
    *pcbNeeded = QV40_DEVMODE_SIZE;
    ok = TRUE;
  }
  if (forms != nullptr) QV40Free(forms);
  if (model != nullptr) QV40Free(model);
  ClosePrinter(hPrinter);
  return ok;
}

BOOL PrinterProperties(HWND hwnd, HANDLE hPrinter) {
  DEVICEPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.Flags = 0;
  h.hPrinter = hPrinter;
  // The sheet's title is the header's printer name, as the document sheet
  // shows its device's: without it the device sheet would have none.
  DWORD needed = 0;
  // The first call has no buffer and serves only to learn the size. If it reports less than the
  // fixed structure, nothing is allocated and the sheet gets a null title.
  GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
  auto* info = needed >= sizeof(PRINTER_INFO_2W) ? static_cast<PRINTER_INFO_2W*>(QV40Alloc(needed)) : nullptr;
  h.pszPrinterName = info != nullptr && GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)
                         ? info->pPrinterName
                         : nullptr;
  // The flag travels in the header to the sheet's INIT, which sets dwPermission to 0, and
  // SET_RESULT then stores nothing.
  if (!QVCheckPermission(hPrinter)) h.Flags |= DPS_NOPERMISSION;
  // The result is the sheet's: nothing shown or stored is no success.
  DWORD result = 0;
  const LONG shown = CallComPstUI(hwnd, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&h), &result);
  // Freed only after the sheet has closed, because the title points into this block.
  if (info != nullptr) QV40Free(info);
  if (shown < 0) return FALSE;
  return static_cast<LONG>(result) > 0 ? TRUE : FALSE;
}

BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO) { return TRUE; }

// Reports TRUE whatever happens, even when the printer cannot be opened. Only the two events named
// here do any work, and both end with the tag merge, whose result is not used.
BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT event, DWORD, LPARAM) {
  HANDLE hPrinter = nullptr;
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
      if (!OpenByName(pPrinterName, kConnectionAccess, &hPrinter)) return TRUE;
      RegisterConnection(hPrinter);
      break;
    case PRINTER_EVENT_INITIALIZE:
      if (!OpenByName(pPrinterName, PRINTER_ALL_ACCESS, &hPrinter)) return TRUE;
      UpgradePrinterProperties(hPrinter);
      break;
    default: return TRUE;
  }
  TagDataMerge(hPrinter);
  ClosePrinter(hPrinter);
  return TRUE;
}

// Gives a printer without stored settings the model's defaults. FALSE covers both a failure and a
// printer that already had its settings, and DrvUpgradePrinter hands that on to its caller.
BOOL UpgradePrinterProperties(HANDLE hPrinter) {
  auto* prop = static_cast<PQVDEVPROPERTY>(QV40Alloc(sizeof(QVDEVPROPERTY)));
  if (prop == nullptr) return FALSE;
  if (QVGetPrinterData(hPrinter, prop)) {  // a printer that has its settings keeps them
    QV40Free(prop);
    return FALSE;
  }
  BOOL ok = FALSE;
  PQVMODELINFO40 model = GetLogPrinter(hPrinter, nullptr);
  PQVFORMBASE40 forms = model != nullptr ? QVGetFormBase(QVModule40(), hPrinter, model) : nullptr;
  if (forms != nullptr) {
    // The block was already lent to the read above, so it is cleared before the defaults go in.
    // They are then validated against the printer and given its name before being stored.
    std::memset(prop, 0, sizeof *prop);
    QVGetDefProperty(QVModule40(), prop, model, forms);
    QVValidateProperty(QVModule40(), model, prop, hPrinter, forms);
    QVSetPropertyPrinterName(hPrinter, prop);
    ok = QVSetPrinterData(hPrinter, prop);
    WCHAR name[] = u"SPLUserModePrinterDriver";
    // The result covers the property store alone; a failure to write this value does not change
    // ok.
    SetPrinterDataW(hPrinter, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(kUmModule)), sizeof kUmModule);
  }
  if (forms != nullptr) QV40Free(forms);
  if (model != nullptr) QV40Free(model);
  QV40Free(prop);
  return ok;
}

// The printer handle is not used. TRUE means the library and its five calls were found, not that a
// merge took place: a store that does not open gives TRUE as well.
BOOL TagDataMerge(HANDLE) {
  HMODULE lib = GetTagDll();
  if (lib == nullptr) return FALSE;
  QVTAGPROCS p;
  QVTagGetProcs(lib, &p);
  // The version calls are part of the store's interface this driver needs,
  // though the merge does not call them.
  if (p.pfnOpenTag == nullptr || p.pfnCloseTag == nullptr || p.pfnMergeDat == nullptr || p.pfnGetVersion == nullptr ||
      p.pfnSetVersion == nullptr) {
    FreeLibrary(lib);
    return FALSE;
  }
  HANDLE store = OpenTagFiles(&p);
  if (store != nullptr) {
    p.pfnMergeDat(store, 1);
    // The store is closed before the library is unloaded, since the procedures in p live in that
    // library.
    p.pfnCloseTag(store);
  }
  FreeLibrary(lib);
  return TRUE;
}

BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) {
  const auto* up = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(info);
  HANDLE hPrinter = nullptr;
  // The tests run left to right, so the name is read only from a level 1 structure that is there.
  // A printer that cannot be opened is reported as an invalid parameter too.
  if (level != 1 || up == nullptr || !OpenByName(up->pPrinterName, PRINTER_ALL_ACCESS, &hPrinter)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BOOL ok = UpgradePrinterProperties(hPrinter);
  ClosePrinter(hPrinter);
  return ok;
}

// A variable, so the check can be replaced at run time. The device sheet's INIT calls through it
// without a test, so it must not be null.
PFN_QVEquipmentCheck QVEquipmentCheck = QVBIDICompAndModify;
