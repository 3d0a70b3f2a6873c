// The printer-interface entry points and the settings road behind them.
#include <cstring>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/common/halftone.h"
#include "nt351/ui/common/tagcall.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "settings/olddevmode.h"
#include "settings/qvcommon.h"

namespace {

constexpr INT kNameChars = 32;
constexpr DWORD kHeader = offsetof(DEVMODEW, dmFields);  // what every devmode has: up to dmDriverExtra


// Takes away only the flag that marks the print quality as set; the dmPrintQuality value itself
// stays.
void ClearQuality(PDEVMODEW dm) { dm->dmFields &= ~static_cast<DWORD>(DM_PRINTQUALITY); }

// The working state of one entry call. It owns the model block and frees it on every way out, so
// helpers take it by pointer: a copy would free the block twice.
struct Road {
  QVDEVMODE351 cur{};
  QVMODELINFO* model = nullptr;
  ~Road() {
    if (model != nullptr) GlobalFree(model);
  }
};

// The settings the document entry points start from: the held devmode, or
// the model default of the driver; the installation fields merged in and
// validated. 1, 0 (the driver cannot be read) or -1.
INT CurrentSettings(HANDLE hPrinter, Road* road) {
  if (QVGetRegDevmode(hPrinter, &road->cur)) {
    road->model = QVModelFromName(road->cur.szModelName);
  } else {
    WCHAR driver[kNameChars + 1] = {};
    // Kept apart from -1 because DrvDocumentProperties returns 0 silently but shows an error
    // message for -1.
    if (!QVGetPrinterInfo(hPrinter, driver)) return 0;
    road->model = QVModelFromName(driver);
    if (road->model != nullptr && !QVGetDefDevmode(&road->cur, road->model, hPrinter)) return -1;
  }
  // Catches a failed model lookup from either branch; the default devmode above is skipped when
  // there is no model.
  if (road->model == nullptr) return -1;
  QVMergeRegData(hPrinter, &road->cur);
  return QVValidateDevMode(road->model, &road->cur, hPrinter) < 0 ? -1 : 1;
}

// The caller's devmode merged into the current settings. 1 or negative.
LONG MergeInput(HANDLE hPrinter, const DEVMODEW* input, Road* road) {
  QVDEVMODE351 src{};
  // Modify mode without a caller's devmode: the current settings serve as the source, so the same
  // steps run below.
  if (input == nullptr) {
    src = road->cur;
  } else if (!QVTakeCallerDevmode(input, &src, hPrinter)) {
    // Another driver's devmode: its public part, dmSize bytes of it at most,
    // over the current settings, which then are the source.
    QVMergeStranger(&road->cur, input, input->dmSize);
    src = road->cur;
  }
  const BOOL same = QVIsCurrentDevmode(&src.dm) && QVWStrncmp(src.szModelName, road->cur.szModelName, kNameChars) == 0;
  // The size limits apply only to a source that is not a current devmode of this model: a dmSize
  // of 77 or 212 passes, 76 or 213 is refused.
  if (!same && (src.dm.dmSize < 77 || src.dm.dmSize > 212)) return -1;
  // The form name and the installation fields go into the source first, because the merge below
  // reads from it.
  if (!QVSetFormName(road->model, &src, hPrinter)) return -1;
  QVMergeRegData(hPrinter, &src);
  return QVMergeDevEnv(&road->cur, &src, same, road->model, hPrinter);
}

// Shows the message and passes the code through, so a caller can report and return in one
// statement.
LONG Failed(LONG result) {
  QVErrorDisp(QV_MSG_SETUP_ERROR);
  return result;
}

}  // namespace

// The caller owns the returned block and releases it with GlobalFree. Null means the name could
// not be converted, names no known model, or has no model resource.
QVMODELINFO* QVModelFromName(const WCHAR* name) {
  WCHAR wide[kNameChars + 1] = {};
  // At most 32 characters are taken, and the zeroed 33rd place ends the string even when the name
  // fills its field without a terminator.
  for (INT i = 0; i < kNameChars && name[i]; ++i) wide[i] = name[i];
  LPSTR ansi = QVUnicodeToMultibyte(wide);
  if (ansi == nullptr) return nullptr;
  const INT id = QVGetPrinterID(ansi);
  GlobalFree(ansi);
  if (id <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<QVMODELINFO*>(QVGetResource(id, QVRES_MODELINFO));
}

BOOL QVTakeCallerDevmode(const DEVMODEW* in, PQVDEVMODE351 copy, HANDLE hPrinter) {
  if (QVIsCurrentDevmode(in)) {
    std::memcpy(copy, in, sizeof *copy);
    return TRUE;
  }
  // Tries the record as an older layout, giving its full claimed length, public part plus driver
  // extra. FALSE tells MergeInput to use the public part alone.
  return QVMergeOldDevmodeEx(copy, in, static_cast<DWORD>(in->dmSize) + in->dmDriverExtra, hPrinter) == 1;
}

KRT_EXPORT LONG DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                      PDEVMODEW pdmInput, DWORD fMode) {
  // Mode 0 only asks how large the output buffer must be, so it is answered before the printer is
  // touched.
  if (fMode == 0) return QV_DEVMODE_SIZE;
  if (pdmOutput == nullptr && (fMode & QV_DM_COPY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    QVErrorDisp(QV_MSG_BAD_PARAMETER);
    return -1;
  }
  // A devmode that is passed in is merged even when the caller left the modify bit out.
  if (pdmInput != nullptr) fMode |= QV_DM_MODIFY;
  Road road;
  const INT got = CurrentSettings(hPrinter, &road);
  if (got == 0) return 0;
  if (got < 0) return Failed(-1);
  if (fMode & QV_DM_MODIFY) {
    const LONG r = MergeInput(hPrinter, pdmInput, &road);
    if (r < 0) return Failed(r);
  }
  LONG result = IDOK;
  if (fMode & QV_DM_PROMPT) {
    // The dialog edits this copy, so Cancel leaves the merged settings as they were before it
    // opened.
    QVDEVMODE351 work = road.cur;
    INT count = 0;
    PQVFORMENTRY forms = QVGetFormBase(hPrinter, road.model, &count);
    if (forms == nullptr) return Failed(-1);
    QVDLGPARAM param{&work, road.model, pDeviceName, 0, hPrinter, forms,
                     static_cast<DWORD>(count * sizeof(QVFORMENTRY)), 0, 0};
    result = static_cast<LONG>(
        QVDialogBoxParam(QVModule(), QV_DLG_MAIN, hWnd, FnMainDialog, reinterpret_cast<LPARAM>(&param)));
    GlobalFree(forms);
    // A dialog that could not run returns its code here, before anything is written to the output.
    if (result < 0) return result;
    if (result == IDOK) {
      road.cur = work;
      ClearQuality(&road.cur.dm);
      QVSaveToSpool(hPrinter, &road.cur);
    }
  }
  // Done after the dialog, since the settings accepted there may have a different paper form.
  if (!QVSetFormName(road.model, &road.cur, hPrinter)) return Failed(-1);
  ClearQuality(&road.cur.dm);
  // The output is filled after Cancel too, then with the settings from before the dialog. The
  // buffer must hold a whole QVDEVMODE351, with or without the copy bit.
  if (pdmOutput != nullptr) std::memcpy(pdmOutput, &road.cur, sizeof road.cur);
  return result;
}

KRT_EXPORT LONG DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                              PDEVMODEW pdmInput) {
  if (pdmOutput == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Road road;
  const bool usable = pdmInput != nullptr && QVTakeCallerDevmode(pdmInput, &road.cur, hPrinter);
  WCHAR driver[kNameChars + 1] = {};
  if (!QVGetPrinterInfo(hPrinter, driver)) return 0;
  // The settings come from the first source that fits: the caller's devmode if it is current and
  // names this driver, then the held devmode, then the model default. Either of the later two is
  // written into the same road.cur the caller's record was taken into.
  if (usable && QVIsCurrentDevmode(&road.cur.dm) && QVWStrncmp(road.cur.szModelName, driver, kNameChars) == 0) {
    road.model = QVModelFromName(driver);
    if (road.model == nullptr || !QVSetFormName(road.model, &road.cur, hPrinter)) return 0;
  } else if (QVGetRegDevmode(hPrinter, &road.cur)) {
    road.model = QVModelFromName(road.cur.szModelName);
    if (road.model == nullptr) return 0;
  } else {
    road.model = QVModelFromName(driver);
    if (road.model == nullptr || !QVGetDefDevmode(&road.cur, road.model, hPrinter)) return 0;
  }
  QVMergeRegData(hPrinter, &road.cur);
  if (QVValidateDevMode(road.model, &road.cur, hPrinter) < 0) return 0;
  INT count = 0;
  PQVFORMENTRY forms = QVGetFormBase(hPrinter, road.model, &count);
  // A missing form list is accepted here and passed on as null with 0 bytes, whereas
  // DrvDocumentProperties fails without one.
  QVDLGPARAM param{&road.cur, road.model, pDeviceName, 0, hPrinter, forms,
                   forms ? static_cast<DWORD>(count * sizeof(QVFORMENTRY)) : 0, 0, 0};
  const LONG result = QVDoAdvancedDialog(hWnd, &param);
  if (forms != nullptr) GlobalFree(forms);
  if (result == IDOK) {
    ClearQuality(&road.cur.dm);
    std::memcpy(pdmOutput, &road.cur, sizeof road.cur);
    QVSaveToSpool(hPrinter, &road.cur);
  } else if (pdmInput != nullptr) {
    // The caller's own record back unchanged, as long as it says it is.
    DWORD n = static_cast<DWORD>(pdmInput->dmSize) + pdmInput->dmDriverExtra;
    // The length is what the record claims for itself, cut to the size of this driver's own
    // devmode so the copy stays within the output buffer.
    if (n > QV_DEVMODE_SIZE) n = QV_DEVMODE_SIZE;
    // The caller may pass one buffer as both input and output, which memmove allows.
    std::memmove(pdmOutput, pdmInput, n);
    // dmFields starts at offset 72, so its flag is touched only when at least 76 bytes were
    // copied.
    if (n >= kHeader + sizeof(DWORD)) ClearQuality(pdmOutput);
  }
  return result;
}

KRT_EXPORT BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  Road road;
  if (QVGetPrinterData(hPrinter, &road.cur)) {
    road.model = QVModelFromName(road.cur.szModelName);
    if (road.model == nullptr) return FALSE;
  } else {
    WCHAR driver[kNameChars + 1] = {};
    if (!QVGetPrinterInfo(hPrinter, driver)) return FALSE;
    road.model = QVModelFromName(driver);
    if (road.model == nullptr || !QVGetDefDevmode(&road.cur, road.model, hPrinter)) return FALSE;
    QVCallTAGMergeDat(hPrinter, 1);
    // On first use the defaults are stored at once, but only for a user who may change them.
    // Without permission they serve this call from memory and the dialog still opens.
    if (QVCheckPermission(hPrinter) && !QVSetPrinterData(hPrinter, &road.cur)) return FALSE;
  }
  if (QVValidateDevMode(road.model, &road.cur, hPrinter) < 0) return FALSE;
  WCHAR title[kNameChars + 1] = {};
  if (!QVGetPrinterName(hPrinter, title)) return FALSE;
  vGetDeviceHTData(hPrinter, nullptr);
  QVDLGPARAM param{&road.cur, road.model, title, QVCheckPermission(hPrinter) ? 1u : 0u, hPrinter, nullptr, 0, 0, 0};
  const INT_PTR result =
      QVDialogBoxParam(QVModule(), QV_DLG_PRINTER, hWnd, FnPrinterDialog, reinterpret_cast<LPARAM>(&param));
  if (result < 0) return FALSE;
  // The dialog edits road.cur in place, but that is local to this call, so Cancel discards the
  // edits simply by not storing them. Cancel still returns TRUE.
  if (result == IDOK && param.dwPermission) {
    if (!QVSetPrinterData(hPrinter, &road.cur)) return FALSE;
    bSaveDeviceHTData(hPrinter, FALSE);
  }
  return TRUE;
}

KRT_EXPORT BOOL DevQueryPrint(HANDLE, PDEVMODEW, DWORD* pResID) {
  // Resource id 0 with TRUE tells the spooler there is no reason to hold the job back.
  if (pResID != nullptr) *pResID = 0;
  return TRUE;
}

BOOL QVSetPrinterData(HANDLE hPrinter, const QVDEVMODE351* settings) {
  return QVSetPrinterValue(hPrinter, QV_REG_DEVMODE, REG_BINARY, settings, QV_DEVMODE_SIZE);
}

BOOL QVGetPrinterPortName(HANDLE hPrinter, LPWSTR buffer) {
  PRINTER_INFO_2W* info = QVReadPrinterInfo2(hPrinter);
  if (info == nullptr) return FALSE;
  // The buffer must hold 65 characters: a name of 64 plus its terminator is copied, while one of
  // 65 fails and leaves the buffer untouched.
  const BOOL ok = info->pPortName != nullptr && buffer != nullptr && QVWStrlen(info->pPortName) < 65;
  if (ok) QVWStrcpy(buffer, info->pPortName);
  GlobalFree(info);
  return ok;
}

LONG QVDoAdvancedDialog(HWND hWnd, PQVDLGPARAM record) {
  if (record == nullptr) return -1;
  // The mark is set in the caller's record and stays there after the dialog closes.
  record->dwAdvanced = 1;
  return static_cast<LONG>(
      QVDialogBoxParam(QVModule(), QV_DLG_OPTION, hWnd, FnOptionDialog, reinterpret_cast<LPARAM>(record)));
}

BOOL QVSaveToSpool(HANDLE hPrinter, const QVDEVMODE351*) {
  PRINTER_INFO_2W* info = QVReadPrinterInfo2(hPrinter);
  if (info == nullptr) return FALSE;
  BOOL ok = TRUE;
  // A printer without a default devmode has nothing to write back, which counts as success.
  if (info->pDevMode != nullptr) {
    // Only a devmode of exactly this driver's size is written back; with another size the printer
    // is left alone and the result is FALSE.
    if (static_cast<DWORD>(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra != QV_DEVMODE_SIZE) {
      ok = FALSE;
    } else {
      // A null descriptor makes SetPrinterW leave the printer's security as it is.
      info->pSecurityDescriptor = nullptr;
      ok = SetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(info), 0);
    }
  }
  GlobalFree(info);
  return ok;
}
