// setup40: the NT 4.0 printer user-interface DLL. Every request, with or
// without a sheet, works on one record, QVUIDATA, that FillUiData builds
// and FreeUiData releases; the library routines below are the pieces the
// pages and the other entry points share.
#pragma once
#include "nt351/ui/common/printerdata.h"
#include "nt351/ui/common/stampview.h"
#include "nt351/ui/common/tagcall.h"
#include "platform/base/wintypes.h"
#include "platform/outside/tagstore/tagstore.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/compstui.h"
#include "platform/ui/winuser.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvforms40.h"
#include "settings/nt40/qvmodel40.h"
#include "settings/nt40/qvprop40.h"
#include "settings/qvres.h"

// Request modes of the record.
#define QV_UI_DEVICE 1
#define QV_UI_DOCUMENT 2
#define QV_UI_ADVANCED 3

// Page-applied bits: every bit set means every created page has applied.
#define QV_DOC_PAGES_ALL 127u
#define QV_DEV_PAGES_ALL 7u
#define QV_DOCBIT_BASIC 0x01u
#define QV_DOCBIT_LAYOUT 0x02u
#define QV_DOCBIT_FONT 0x04u
#define QV_DOCBIT_GRAPHICS 0x08u
#define QV_DOCBIT_OPTION 0x10u
#define QV_DOCBIT_PANEL 0x20u
#define QV_DOCBIT_OVERLAY 0x40u
#define QV_DEVBIT_PRINTER 0x01u
#define QV_DEVBIT_EQUIPMENT 0x02u
#define QV_DEVBIT_SUBST 0x04u

// IsPoorDevmode's findings.
#define QV_POOR_LONG_PAPER 0x01
#define QV_POOR_DUPLEX 0x02
#define QV_POOR_TWO_UP 0x04

#define QV_PAGE_COUNT 12
#define QV_BITMAP_SLOTS 13
#define QV_ORDER_BITMAPS 7

// Texts by id without the language offset (ThrowMessage adds it).
#define QV_STR_OFFSET_ENGLISH 10000
#define QV_STR_OFFSET_LOCAL 20000
#define QV_MSG_TITLE_WARNING 9000
#define QV_MSG_TITLE_ERROR 9500

typedef struct QVUIDATA {
  HANDLE hHeap;                  // private heap of this record, its descriptors and tentative copies
  PFNCOMPROPSHEET pfnComPropSheet;  // the property-sheet service's function
  HANDLE hComPropSheet;          // the service's sheet handle
  DWORD dwDevPageBits;           // QV_DEV_PAGES_ALL while serving the device sheet
  DWORD dwDocPageBits;           // QV_DOC_PAGES_ALL while serving the document sheet
  WORD wMode;                    // QV_UI_*
  PQVDEVPROPERTY pProperty;      // 848 bytes, global block
  PQVDEVMODE40 pDevmode;         // working devmode, 1316 bytes, global block (a heap copy while tentative)
  PQVDEVMODE40 pSavedDevmode;    // kept aside during a tentative change
  PQVMODELINFO40 pModel;         // copy of resource 514 of the model
  PQVFORMBASE40 pForms;          // form table (count word, 160-byte entries)
  PQVFORMBASE40 pSavedForms;     // kept aside during a tentative change
  PQVPAPERTABLE40 pPaperTable;   // copy of resource 513, id 1025
  HANDLE hPrinter;
  WCHAR szModelName[32];         // the printer's driver name (at most 31 characters)
  WORD wSubstCount;
  PQVTTSENTRY pSubstTable;       // wSubstCount entries, global block
  DWORD dwPermission;            // 1 when settings may be changed and saved
  DWORD dwLocalised;             // 1: 1000-series dialogs, strings + 20000, "setup40.HLP"
  // As the service returned them: Printer Setup, Option Equipment, Font
  // Substitution, Utility (printer), Basic, Layout, Font, Graphics, Option,
  // Panel, Utility (document), Overlay.
  HPROPSHEETPAGE hPages[QV_PAGE_COUNT];
  HIMAGELIST hPatternList;       // 128 x 128 image list of the Graphics page
  HIMAGELIST hPreviewList;       // 96 x 96 image list of the previews
  HBITMAP hBitmaps[QV_BITMAP_SLOTS];
  HBITMAP hOrderBitmaps[QV_ORDER_BITMAPS];
  HBITMAP hUtilityIcon;
  WORD wDevRefreshBits;
  WORD wDocRefreshBits;
  HMODULE hTagDll;               // tagstore from the "2" subfolder of the driver directory
  PQVSTAMPREC pStampBackup;
  void* pFontIds;
  WORD wTagKind;
  HANDLE hTag;                   // the open store; NULL when not open
  QVTAGPROCS tag;                // the library's entry points (the shared setup code's table)
  HANDLE hFontList;              // the Watermark dialog's device-font list
  void* pFontList;
  WORD wFontCount;
  WORD wFontCurrent;             // 65535: none
  HFONT hBoldFont, hItalicFont;
  QVSTAMPDIB stampDib;           // the Watermark dialog's preview bitmap
  DWORD dwOverlayConfirmed;
} QVUIDATA, *PQVUIDATA;

// TRUE when the record's user works in English (the English dialogs and
// strings), not in the localised language.
inline BOOL QVUIEnglish(const QVUIDATA* r) { return r->dwLocalised ? FALSE : TRUE; }
// Whether the record's devmode prints in raster graphics mode.
inline bool QVUIRaster(const QVUIDATA* r) { return (r->pDevmode->featureFlags & QV40F_RASTER) != 0; }

// The module of the DLL (its resources): the one DllInitialize was given,
// else the DLL's own.
HINSTANCE QVModule40(void);

// --- the record -----------------------------------------------------------------
PQVUIDATA FillUiData(HANDLE hPrinter, const DEVMODEW* pdmIn, WORD mode);
void FreeUiData(PQVUIDATA record);
// The printer's model table (a copy the caller frees with QV40Free), its
// driver name into nameOut (32 characters) when given; NULL when the name
// matches no model.
PQVMODELINFO40 GetLogPrinter(HANDLE hPrinter, LPWSTR nameOut);
// The result devmode into the caller's: the smaller public and private part
// of ours and pdmIn's; without pdmIn our 1316 bytes.
BOOL ConvertDevmodeOut(const QVDEVMODE40* ours, const DEVMODEW* pdmIn, DEVMODEW* pdmOut);
// String ids of a paper source and of an output tray; 0 when not found.
WORD TrayIdToNamestringId(const QVMODELINFO40* model, WORD sourceId);
WORD QVGetOutputTrayStringID(const QVMODELINFO40* model, WORD trayId);
// A message box of title and text ids (+10000, or +20000 when localised);
// -1 when a string cannot be loaded.
INT ThrowMessage(HWND hwnd, BOOL localised, UINT titleId, UINT textId, UINT style);
// TRUE when the working devmode asks for what the printer cannot do;
// *flags (when given) says which (QV_POOR_*), one finding only.
BOOL IsPoorDevmode(const QVUIDATA* record, WORD* flags);
// The tentative-change pair: copies of the working devmode and form table
// on the heap become current (both out-arguments point to them); FALSE and
// nothing changed when the heap cannot give both. Restore writes the copies
// over the kept ones when keep is TRUE, makes the kept ones current again,
// frees the copies and points the out-arguments to the kept ones.
BOOL BackupPrivateData(PQVUIDATA record, PQVDEVMODE40* devmodeOut, PQVFORMBASE40* formsOut);
void RestorePrivateData(PQVUIDATA record, PQVDEVMODE40* devmodeInOut, PQVFORMBASE40* formsInOut, BOOL keep);

// --- library routines ----------------------------------------------------------------
// "QVDeviceProperty" (REG_BINARY, 848 bytes); TRUE on success.
BOOL QVSetPrinterData(HANDLE hPrinter, const QVDEVPROPERTY* property);
// DRIVER_INFO_2's driver name into 32 characters when it fits with its
// terminator; its configuration file path into 260 characters.
BOOL QVGetDriverInfo(HANDLE hPrinter, LPWSTR name);
BOOL QVGetDriverConfig(HANDLE hPrinter, LPWSTR path);
WORD GetDefaultPaperSource(const QVDEVPROPERTY* property, const QVMODELINFO40* model);
// The short name (33 characters) of the form of the base.
BOOL QVGetQSM2Name(WORD formId, const QVFORMBASE40* formBase, LPWSTR name);
BOOL QVIsDuplexPaper(WORD formId);
DWORD GetSQRT(DWORD a, DWORD b);
// The dmSpecVersion a devmode's size stands for; 0 for NULL.
WORD CheckDevmodeVersion(const DEVMODEW* pdm);
// Public part up to the smaller dmSize, private part up to the smaller
// dmDriverExtra, the destination keeping its header; the bytes copied, or
// -1 when a record has no version or is too small to hold its header.
LONG ConvertDevmode(const DEVMODEW* source, DEVMODEW* destination);

// --- tag store -----------------------------------------------------------------------
// "<driver directory>\2\tagstore.DLL" into 260 bytes; FALSE when it does not fit.
BOOL QVGetModuleName(LPVOID reserved, LPSTR buffer);
HMODULE GetTagDll(void);
// A new global block "<driver directory>\2\<fileName>", or NULL.
LPSTR QVMakeFullPath(LPCSTR fileName);
// Opens the store over "marklist.DAT" and "uprset%d.STM" of that folder
// with the library's entry points: the store, NULL when a path cannot be
// built, the open call is missing or the store does not open.
HANDLE OpenTagFiles(const QVTAGPROCS* procs);
