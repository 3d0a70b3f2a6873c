// setup351: the NT 3.51 printer user-interface DLL. The spooler loads it by
// name, calls DllInitialize as the loader would, and then its
// printer-interface entry points; every entry point builds its settings,
// model record and forms table afresh and releases them before it returns.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/winuser.h"
#include "settings/devmode.h"
#include "settings/qvres.h"
#include "settings/userforms.h"

// fMode bits of the document entry points.
#define QV_DM_UPDATE 1
#define QV_DM_COPY 2
#define QV_DM_PROMPT 4
#define QV_DM_MODIFY 8

#define QV_DLL_PROCESS_DETACH 0
#define QV_DLL_PROCESS_ATTACH 1

// Dialog template ids (Spanish; the English twin is + 1000).
#define QV_DLG_PRINTER 1000
#define QV_DLG_MAIN 1008
#define QV_DLG_OPTION 1011
#define QV_DLG_ABOUT 1999

// Strings.
#define QV_MSG_SETUP_ERROR 10301
#define QV_MSG_BAD_PARAMETER 10312

// The one parameter record of the modal dialogs, built on the caller's
// stack; each dialog reads the fields it needs. An in-process record: the
// pointers are native.
typedef struct QVDLGPARAM {
  PQVDEVMODE351 pdm;          // working settings, edited in place
  const QVMODELINFO* model;   // resource 514 of the printer's model
  LPCWSTR pTitle;             // appended to the dialog's title
  DWORD dwPermission;         // 1: the user may change the installation settings
  HANDLE hPrinter;
  const QVFORMENTRY* pForms;  // user forms table (QVGetFormBase)
  DWORD cbForms;              // its size in bytes (entries x 64)
  DWORD dwFromDocument;       // 1 when the system form dialog is opened from the document dialog
  DWORD dwAdvanced;           // 1 from DrvAdvancedDocumentProperties
} QVDLGPARAM, *PQVDLGPARAM;

// The module handle DllInitialize kept (the DLL's own when it was never
// called).
HINSTANCE QVModule(void);

KRT_EXPORT BOOL DllInitialize(HINSTANCE hModule, DWORD reason, LPVOID reserved);
KRT_EXPORT LONG DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                      PDEVMODEW pdmInput, DWORD fMode);
KRT_EXPORT LONG DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                              PDEVMODEW pdmInput);
KRT_EXPORT BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter);
KRT_EXPORT BOOL DevQueryPrint(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD* pResID);

// Printer data "QVDeviceMode" (REG_BINARY, 1316 bytes); TRUE on success.
BOOL QVSetPrinterData(HANDLE hPrinter, const QVDEVMODE351* settings);
// Whether the user may write the printer's data: writes "QVPermission"
// (REG_DWORD 1) and reports whether that worked.
BOOL QVCheckPermission(HANDLE hPrinter);
// The printer's port name into buffer (at least 33 WCHARs) when it has at
// most 32 characters; FALSE otherwise or when the printer cannot be read.
BOOL QVGetPrinterPortName(HANDLE hPrinter, LPWSTR buffer);
// The option dialog alone (advanced flag set); -1 for a NULL record.
LONG QVDoAdvancedDialog(HWND hWnd, PQVDLGPARAM record);
// Rewrites the printer's PRINTER_INFO_2 after a confirmed document dialog.
// The held devmode stays as it is: the confirmed settings go back to the
// application, not into the printer's default document settings. TRUE with
// nothing written when the printer holds no devmode; FALSE when the printer
// cannot be read or written or its devmode is not of 1316 bytes.
BOOL QVSaveToSpool(HANDLE hPrinter, const QVDEVMODE351* settings);
// Merges the caller's devmode (already a whole current record) into the
// current settings field by field, taking only what the model accepts; the
// private fields only when sameModel. 1, or negative (-1: no forms table; a
// negative validation result).
LONG QVMergeDevEnv(PQVDEVMODE351 current, const QVDEVMODE351* source, BOOL sameModel, const QVMODELINFO* model,
                   HANDLE hPrinter);

// Messages of the string table by their Spanish id: warnings (below 10300)
// under caption 10200, errors under 10300; English users get id + 10000.
// Exclamation icon; QVErrorDispYN asks Yes or No. The MessageBoxW result.
INT QVErrorDisp(UINT id);
INT QVErrorDispYN(UINT id);

// Help contexts of the dialogs in "setup351.HLP".
enum QVHELPCONTEXT {
  QV_HELP_DUPLEX = 101,
  QV_HELP_EQUIPMENT = 102,
  QV_HELP_USER_SIZE = 103,
  QV_HELP_GRAPHICS = 104,
  QV_HELP_DOCUMENT = 105,
  QV_HELP_OPTION = 106,
  QV_HELP_OVERLAY = 107,
  QV_HELP_PANEL = 108,
  QV_HELP_PRINTER = 109,
  QV_HELP_PRINTER_SETTINGS = 110,
  QV_HELP_SUBSTITUTION = 111,
  QV_HELP_SUBST_TABLE = 112,
  QV_HELP_SYSTEM_FORM = 113,
  QV_HELP_TEXT_OPTION = 114,
  QV_HELP_LAYOUT = 115,
  QV_HELP_ZOOM = 116,
  QV_HELP_WATERMARK = 117,
};

// Help of setup351's dialogs ("setup351.HLP" in the printer-driver directory).
void vShowHelp(HWND hwnd, UINT command, ULONG_PTR context, HANDLE hPrinter);

// Dialog procedures, exported by name.
KRT_EXPORT INT_PTR CALLBACK FnAboutDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnMainDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnOptionDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnPrinterDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The version line "Version 5.11" from the format of string 200 (%u and
// %.Nu conversions; anything else is copied as it stands), into out
// (cchOut characters, terminated).
void QVFormatVersion(LPCWSTR format, UINT major, UINT minor, LPWSTR out, INT cchOut);
