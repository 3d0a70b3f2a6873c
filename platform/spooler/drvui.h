// What the spooler hands a printer's user-interface DLL (its configuration
// file) and asks of it: the document and device property headers, the
// devmode conversion modes, the printer events and the device-capability
// indices. The spooler's own calls that load the DLL by name and call its
// exports are declared at the end.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/spooler/spooler.h"

// fMode bits of the document entry points.
#define DM_UPDATE 0x01
#define DM_COPY 0x02
#define DM_PROMPT 0x04
#define DM_MODIFY 0x08
#define DM_ADVANCED 0x10
#define DM_NOPERMISSION 0x20
#define DM_OUT_BUFFER DM_COPY
#define DM_IN_PROMPT DM_PROMPT

// The document sheet's request (in-process; the pointers are native).
typedef struct DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;

// The device sheet's request.
#define DPS_NOPERMISSION 0x0001
typedef struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;

typedef struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;

typedef struct DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;

// DrvConvertDevMode's modes.
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04

// DrvPrinterEvent's events.
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5

// The device-capability indexes are spooler.h's.

// The exports the spooler calls by name.
typedef LONG (*PFN_DrvDocumentProperties)(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                          PDEVMODEW pdmInput, DWORD fMode);
typedef LONG (*PFN_DrvAdvancedDocumentProperties)(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                  PDEVMODEW pdmOutput, PDEVMODEW pdmInput);
typedef BOOL (*PFN_PrinterProperties)(HWND hWnd, HANDLE hPrinter);
typedef DWORD (*PFN_DrvDeviceCapabilities)(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                           PDEVMODEW pdmSrc);
// The NT 3.51 settings DLL's form: the printer by name and port.
typedef DWORD (*PFN_DrvDeviceCapabilities351)(LPWSTR pPrinterName, LPWSTR pPort, WORD iDevCap, PVOID pvOutput,
                                              const DEVMODEW* pdmSrc);
typedef BOOL (*PFN_DrvPrinterEvent)(LPWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam);

// --- the spooler's side -------------------------------------------------------------
// Each loads the printer's configuration file (DRIVER_INFO_2 pConfigFile)
// by name, calls its export and frees it again.
// DocumentPropertiesW: the export's result; -1 when the printer cannot be
// read or the file or its export cannot be loaded.
KRT_API LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                 PDEVMODEW pDevModeInput, DWORD fMode);
// AdvancedDocumentPropertiesW: the export's result; 0 on the same failures.
KRT_API LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                         PDEVMODEW pDevModeInput);
// PrinterProperties: the export's result; FALSE on the same failures.
KRT_API BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter);
// DeviceCapabilitiesW: opens the printer pDevice and asks the export, an
// NT 4.0 driver's with the printer's handle, an NT 3.51 driver's with its
// name and port; -1 when the printer, the file or the export cannot be had.
KRT_API INT DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                  const DEVMODEW* pDevMode);

// AddPrinterW (level 2): makes the printer pPrinterName for the driver
// pDriverName (an installed driver's files, see AddPrinterDriverW; else the
// NT 3.51 ones) on the port pPortName (NULL: the default port), then tells
// the driver with PRINTER_EVENT_INITIALIZE. Needs the administrator setting.
// The new printer's handle (opened with PRINTER_ALL_ACCESS), NULL on failure
// (ERROR_PRINTER_ALREADY_EXISTS for a printer already there).
KRT_API HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// AddPrinterDriverW (level 2): installs the driver pName with the files of
// DRIVER_INFO_2 (names inside the driver directory; cVersion 2 is an NT 4.0
// driver); later printers of that driver get them.
KRT_API BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
// AddPrinterConnectionW: a connection to the printer "\\server\name" (a
// printer of that full name the spooler holds, whose PRINTER_INFO_2 names
// "\\server" as its server); its driver is told with
// PRINTER_EVENT_ADD_CONNECTION.
KRT_API BOOL AddPrinterConnectionW(LPWSTR pName);

#define ERROR_PRINTER_ALREADY_EXISTS 1802L
