// The device sheet's printer-panel pieces: the two Printer Setting dialogs
// (the printer's own control-panel values), the jobs that send those values
// or clear a counter, the Printer Setup page's helpers, and the status
// monitor's Utility pages.
#pragma once
#include "nt40/ui/setup40.h"

// Device refresh bits: the page that must read the record again.
#define QV_DEVREFRESH_PRINTER 0x01
#define QV_DEVREFRESH_SUBST 0x02
#define QV_DEVREFRESH_EQUIPMENT 0x04

// Dialog templates (localised; the English one is + 1000).
#define QV_DLG_PRTSETTING1 1100
#define QV_DLG_PRTSETTING2 1101
#define QV_DLG_CLEAR_TONER 1102
#define QV_DLG_CLEAR_OPC 1103

// The panel block: bytes 748 to 843 of the property record, the printer's
// name first. Offsets inside the block.
#define QV_PSET_SIZE QV40_PANEL_SIZE
#define QV_PSET_STANDBY 64       // u16
#define QV_PSET_PAPER 66         // u16 paper id
#define QV_PSET_TIMEOUT 68       // u16 seconds
#define QV_PSET_SPEED 70         // u16
#define QV_PSET_BIDI 72          // u16
#define QV_PSET_BUFFER 74        // u16
#define QV_PSET_TONER 76         // u32 toner error / toner out
#define QV_PSET_AUTOCONTINUE 80  // u32
#define QV_PSET_PAGEPROTECT 84   // u32
#define QV_PSET_ERRORCODE 88     // u16
#define QV_PSET_AVOIDERROR 92    // u32

// The model's Printer Setting dialog (1 or 2) on a working copy of the
// record's panel block: OK writes it back. The dialog's result; 2 without a
// dialog for any other kind, -1 when the template is missing.
INT_PTR QVPrinterSettingDialog(HWND hwnd, PQVUIDATA record);
// The confirmations of the counter clears: IDOK or IDCANCEL.
INT_PTR QVOutputTonerClear(HWND hwnd, PQVUIDATA record);
INT_PTR QVOutputOPCLifeClear(HWND hwnd, PQVUIDATA record);
// The settings job of the dialog kind from a panel block, to the printer
// of hPrinter; the tray paper's keyword from the paper table ("e" for a
// paper it does not hold). FALSE, nothing sent, without a paper table, for
// another kind, or when the job did not reach the spooler whole.
BOOL QVWriteCmdPrintSet(HANDLE hPrinter, INT kind, const QVPAPERTABLE40* paperTable, const BYTE* block);
// A counter-clear job to the printer of hPrinter; the language line only
// for kind 2. TRUE when the job reached the spooler whole.
BOOL QVWriteCmdTonerLevelClear(HANDLE hPrinter, INT kind);
BOOL QVWriteCmdOPCLevelClear(HANDLE hPrinter, INT kind);

KRT_EXPORT INT_PTR CALLBACK fnPrtSetting1Dialog(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnPrtSetting2Dialog(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnClearTonerDialog(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnClearOPCLifeDialog(HWND, UINT, WPARAM, LPARAM);

// --- the Printer Setup page ----------------------------------------------------
// "No Assignment" and every form of the form table that fits the printer,
// in table order.
void QVPropMakePaperCombo(HWND hDlg, PQVUIDATA record);
// One line per tray entry in use: the source's name, a tab, the paper's.
void QVMakeAndDisplayTrayFormList(HWND hDlg, PQVUIDATA record);
// The first tray entry of the source (automatic selection: entry 0) shown
// by the bits of what: 1 its line selected, 2 its source's name, 4 its
// paper selected; nothing without such an entry.
void QVShowCurrentSetting(HWND hDlg, PQVUIDATA record, WORD sourceId, INT what);

// --- the status monitor and the Utility pages --------------------------------------
#define QV_QSM2_PATH_BYTES 260  // the program path and the command line, terminator included
// Starts the status monitor for the printer (ANSI names): the program the
// registry names, each name one quoted argument, the model the driver name
// after its first blank. FALSE, nothing started, when the path cannot be
// read as a string ended within its 260 bytes, a name holds a double quote,
// the command line passes 259 characters, or the start fails.
BOOL QVBIDIExecute(LPCSTR printer, LPCSTR driver, LPCSTR port);
// The program path into 260 bytes; TRUE when it was read whole.
BOOL GetQSM2Name(LPSTR path);
// Starts the program with the command line; its handles closed. TRUE when
// it started.
BOOL ExecuteQSM2(LPCSTR program, LPSTR commandLine);
