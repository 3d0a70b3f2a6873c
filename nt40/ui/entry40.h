// setup40's entry points as the spooler and the property-sheet service call
// them, and the pieces of the document and device requests behind them.
#pragma once
#include "nt40/ui/setup40.h"
#include "platform/base/file.h"
#include "platform/base/registry.h"
#include "platform/spooler/drvui.h"

#define QV40_DLL_PROCESS_ATTACH 1

KRT_EXPORT BOOL DllInitialize(HINSTANCE hModule, DWORD reason, LPVOID reserved);
// The sheets' callbacks: 1 on success, -1 on failure.
KRT_EXPORT LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
KRT_EXPORT LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
// 1316 when fMode is 0 or there is no output devmode; IDOK, IDCANCEL, or
// the negative result of a request that failed.
KRT_EXPORT LONG DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                      PDEVMODEW pdmInput, DWORD fMode);
// 1316 without an output devmode; else TRUE when the sheet (advanced mode)
// ended with a positive result.
KRT_EXPORT LONG DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                              PDEVMODEW pdmInput);
// Every mode writes 1316 bytes into pdmOut and needs *pcbNeeded of at least
// that (else FALSE, ERROR_INSUFFICIENT_BUFFER, *pcbNeeded = 1316); an
// unknown mode or a missing argument gives ERROR_INVALID_PARAMETER.
KRT_EXPORT BOOL DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, LPDWORD pcbNeeded,
                                  DWORD fMode);
// TRUE when the device sheet ended with a positive result: FALSE when the
// service cannot be had, the sheet fails or is cancelled, or its settings
// could not be stored.
KRT_EXPORT BOOL PrinterProperties(HWND hwnd, HANDLE hPrinter);
KRT_EXPORT BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO info);
// Always TRUE.
KRT_EXPORT BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT event, DWORD flags, LPARAM lParam);
KRT_EXPORT BOOL DrvUpgradePrinter(DWORD level, LPBYTE info);

// Device capabilities of the printer behind the handle (the device name is
// not consulted); 0xFFFFFFFF for an index not answered or when any piece
// of the settings is missing, and then nothing is written.
KRT_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD index, PVOID output,
                                       PDEVMODEW pdmIn);
// The form base's entry count; each output filled when given: names in
// slots of 64 characters, form ids, (width, length) pairs in 0.1 mm.
DWORD QVEnumPaperSizes(const QVFORMBASE40* formBase, LPWSTR names, LPWORD ids, PLONG sizes);
// The model's standard sources and the property's installed optional ones:
// their count; with output, DC_BINS writes the ids, DC_BINNAMES a name for
// each in slots of 24 characters (string 0 for a source the model does not
// list).
DWORD QVEnumBins(LPVOID output, const QVDEVPROPERTY* property, const QVMODELINFO40* model, WORD index);

// The document request without a dialog: 1316 when nothing is asked, 1
// when done, -1 when the record cannot be built.
LONG SimpleDocumentProperties(PDOCUMENTPROPERTYHEADER header);
// A printer without "QVDeviceProperty" gets the model default with its name
// and the user-mode driver module's registration; FALSE when it already had
// one or the store failed.
BOOL UpgradePrinterProperties(HANDLE hPrinter);
// Merges the shipped watermark definitions into the tag store of the
// driver directory's "2" subfolder; FALSE when the store is missing.
BOOL TagDataMerge(HANDLE hPrinter);
// The bidirectional equipment check: 1 when the record was updated and
// stored, else 0. The device sheet calls it through QVEquipmentCheck.
INT QVBIDICompAndModify(PQVUIDATA record);
typedef INT (*PFN_QVEquipmentCheck)(PQVUIDATA record);
extern PFN_QVEquipmentCheck QVEquipmentCheck;
