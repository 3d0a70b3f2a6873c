// setup351: the NT 3.51 printer user-interface DLL. The spooler loads it by
// name, calls DllInitialize as the loader would, and then its
// printer-interface entry points; every entry point builds its settings,
// model record and forms table afresh and releases them before it returns.
#pragma once
#include "nt351/ui/common/printerdata.h"
#include "platform/base/wintypes.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/winuser.h"
#include "platform/outside/formsvc/formsvc.h"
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
#define QV_DLG_PRINTER_SETTING1 1004
#define QV_DLG_PRINTER_SETTING2 1005
#define QV_DLG_CLEAR_TONER 1006
#define QV_DLG_CLEAR_OPC 1007
#define QV_DLG_MAIN 1008
#define QV_DLG_OPTION 1011
#define QV_DLG_ABOUT 1999

// Sub-dialogs of the document and option dialogs.
#define QV_DLG_SYSFORM 1001
#define QV_DLG_EQUIPMENT 1002
#define QV_DLG_FITPAGE 1009
#define QV_DLG_FREE 1010
#define QV_DLG_GRAPHICS 1012
#define QV_DLG_TEXT 1013
#define QV_DLG_ZOOM 1015
#define QV_DLG_UPSET 1016
#define QV_DLG_OVERLAY 1017
#define QV_DLG_DUPLEX 1018
#define QV_DLG_PANEL 1019
#define QV_DLG_STAMP 1020
// The font-substitution table: edited (from the equipment dialog) and shown.
#define QV_DLG_SUBSTITUTE 1003
#define QV_DLG_SHOW_TTS 1014
#define QV_DLG_USERSET 1021

// Icons of the document dialog's orientation picture.
#define QV_ICON_PORTRAIT 1
#define QV_ICON_LANDSCAPE 2

// Strings.
#define QV_MSG_SETUP_ERROR 10301
#define QV_MSG_BAD_PARAMETER 10312
#define QV_MSG_INIT_FAILED 10302
#define QV_MSG_DIALOG_ERROR 10303
#define QV_MSG_BAD_COPIES 10202
#define QV_MSG_WANT_COMPRESSION 10206
#define QV_MSG_LONG_PAPER_CHANGE 10210
#define QV_MSG_LONG_PAPER_300DPI 10211
#define QV_MSG_LONG_PAPER_TRAY 10212
#define QV_MSG_NO_DUPLEX_CURRENT 10213
#define QV_MSG_NO_DUPLEX_SELECTED 10214
#define QV_MSG_NO_FONT_CACHE 10215
#define QV_MSG_NO_LAYOUT 10216
#define QV_MSG_NO_BINDING 10217
#define QV_MSG_ZOOM_STAYS 10219
#define QV_MSG_LAYOUT_OVERSIZE 10220
#define QV_MSG_RASTER_OVERLAY 10221
#define QV_MSG_RASTER_STAMP 10222
#define QV_MSG_NO_LAYOUT_DUPLEX 10231
#define QV_STR_MODE_STANDARD 10130
#define QV_STR_MODE_RASTER 10131

// The one parameter record of the modal dialogs, built on the caller's
// stack; each dialog reads the fields it needs. An in-process record: the
// pointers are native.
typedef struct QVDLGPARAM {
  PQVDEVMODE351 pdm;          // working settings, edited in place
  const QVMODELINFO* model;   // resource 514 of the printer's model
  LPCWSTR pTitle;             // appended to the dialog's title
  DWORD dwPermission;         // 1: the user may change the installation settings
  HANDLE hPrinter;
  QVFORMENTRY* pForms;        // user forms table (QVGetFormBase); the zoom dialogs set a form's output paper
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

// The device-capability questions of applications, answered for the
// printer of that name from its settings (the devmode given, else the
// printer's, else the model default), the model resources and the forms
// database. The answer, or GDI_ERROR (ERROR_INVALID_PARAMETER for a devmode
// of another model or a printer of no known model). pOutput NULL counts a
// list without writing it. The devmode is read no further than its
// dmSize + dmDriverExtra.
KRT_EXPORT DWORD DrvDeviceCapabilities(LPWSTR pPrinterName, LPWSTR pPort, WORD iIndex, LPVOID pOutput,
                                       const DEVMODEW* pdm);

// The model record of a model name (at most 32 characters, terminated or
// not) in a global block; NULL, with ERROR_INVALID_PARAMETER for a name that
// is no model.
QVMODELINFO* QVModelFromName(const WCHAR* name);
// A caller's devmode as a whole current record in *copy: copied when it is
// one, else converted from an older version of this driver. Reads at most
// dmSize + dmDriverExtra bytes of it; FALSE when it is refused.
BOOL QVTakeCallerDevmode(const DEVMODEW* in, PQVDEVMODE351 copy, HANDLE hPrinter);

// Printer data "QVDeviceMode" (REG_BINARY, 1316 bytes); TRUE on success.
BOOL QVSetPrinterData(HANDLE hPrinter, const QVDEVMODE351* settings);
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

#define QV_HELP_FILE u"setup351.HLP"
// Help of setup351's dialogs (QV_HELP_FILE in the printer-driver directory).
void vShowHelp(HWND hwnd, UINT command, ULONG_PTR context, HANDLE hPrinter);

// Dialog procedures, exported by name.
KRT_EXPORT INT_PTR CALLBACK FnAboutDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnMainDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnOptionDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnPrinterDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnPrinterSetting1Dialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnPrinterSetting2Dialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnClearTonerDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnClearOPCLifeDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnPanelDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnSysFormDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnEquipmentDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnGraphicsDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnDuplexDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnFreeDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnUpsetDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnTextDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnSubstituteDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnShowTTSDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnZoomDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnStampDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnUserSetDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
KRT_EXPORT INT_PTR CALLBACK FnOverlayDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Not exported: only the document dialog opens it.
INT_PTR CALLBACK FnFitPageDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The dialogs' painting: transparent text on the light-grey stock brush for
// the colour messages. TRUE with *result the brush for one of them.
BOOL QVDlgColor(UINT msg, WPARAM wParam, INT_PTR* result);
// The same with buttons opaque in the button-face colour (the printer and
// printer-setting dialogs).
BOOL QVPanelDlgColor(UINT msg, WPARAM wParam, INT_PTR* result);

// --- the document settings dialog -------------------------------------------------
// Source list 10601 in the shown order (standard sources, each as its
// installed exclusive partner when it has one, then the other installed
// optional sources in ascending id order); the devmode's source selected,
// else the first entry. The last index, or negative.
INT QVMakeSourceList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
// Paper list 10603: the model's papers but the last, "System Registered
// Form...", the last paper (the user-defined size). The last index, or
// negative (-1 for a missing name).
INT QVMakePaperList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
INT QVMakeOutputTrayCombo(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
INT QVSetOrientation(HWND hDlg, INT radioId);
INT QVConvIndexToSID(const QVMODELINFO* model, const QVDEVMODE351* pdm, INT index);
INT QVConvIndexToPID(const QVMODELINFO* model, INT index);
// The source id a source is shown as (itself or its installed exclusive
// partner), 0 when it is not shown, -1 on error. names is resource 517 of
// the model (cbNames bytes); name (at least QV_SOURCE_NAME_CHARS bytes, or
// NULL) receives its ANSI name in the user's language.
#define QV_SOURCE_NAME_CHARS 64
INT QVGetExclSourceName(const QVMODELINFO* model, const QVDEVMODE351* pdm, const BYTE* names, DWORD cbNames,
                        INT sourceId, LPSTR name);
// The source ids the document dialog's source list shows, in its order (the
// standard sources, automatic included, then the installed optional sources
// in ascending id order, each through QVGetExclSourceName), at most max;
// with text (max names) and names (resource 517) also their ANSI names.
// The count, or -1.
INT QVShownSources(const QVMODELINFO* model, const QVDEVMODE351* pdm, const BYTE* names, DWORD cbNames, INT* ids,
                   CHAR (*text)[QV_SOURCE_NAME_CHARS], INT max);
// The ANSI name (QV_SOURCE_NAME_CHARS bytes) of a standard or optional
// source of the model in the user's language: 1, or -1 when the model has
// no such source or names holds no name for it.
INT QVSourceNameOf(const QVMODELINFO* model, const BYTE* names, DWORD cbNames, INT sourceId, BOOL optional,
                   LPSTR name);
// TRUE when the source id is among the installed optional sources.
BOOL QVDoesOPSInstall(const QVDEVMODE351* pdm, INT sourceId);
// The installed optional sources in ascending id order into out (at least
// QV_OPT_SOURCES entries); their number.
INT QVSortedOptSources(const QVDEVMODE351* pdm, INT* out);
INT QVGetOutputTrayStringID(const QVMODELINFO* model, INT trayId);
// 0 when a paper cannot be printed on both sides, else 1.
INT QVIsDuplexPaper(INT paperId, const QVMODELINFO* model);
// The selected paper's and the zoom output paper's size (width low, length
// high, 0.1 mm) and name (a user form's own, else the paper's string,
// empty when it has none; at most QV_PAPER_NAME_CHARS characters), either
// NULL when not wanted: 1, or 0 when the paper has no size or its name
// cannot be converted.
#define QV_PAPER_NAME_CHARS 64
INT QVGetSelectPaper(const QVDEVMODE351* pdm, const QVFORMENTRY* forms, DWORD cbForms, DWORD* size, LPWSTR name);
INT QVGetOutputPaper(const QVDEVMODE351* pdm, const QVMODELINFO* model, const QVFORMENTRY* forms, DWORD cbForms,
                     DWORD* size, LPWSTR name);

// --- the printer dialog ------------------------------------------------------------
// Source list 10101: one line "<source>\t<paper>" per shown source (the
// standard sources but automatic selection, each as its installed exclusive
// partner when it has one, then the other installed optional sources in
// ascending id order); the current source's line selected. The index of the
// last line, or negative.
INT QVPropMakeSourceList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
// The source id of a line of that list; -1 outside it.
INT QVPropConvIndexToSID(const QVMODELINFO* model, const QVDEVMODE351* pdm, INT index);
// The pair of the tray paper table that holds the current source; 0 when
// none does.
INT QVGetiDefPaperPSIndex(const QVDEVMODE351* pdm);
// TRUE when no pair of the tray paper table has a paper.
BOOL QVCheckNoPaper(const QVMODELINFO* model, const QVDEVMODE351* pdm);
// The current source's name into control 10103; FALSE for a source that is
// none of the model's.
BOOL QVShowCurrentSource(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
// Paper-size box 10105: "No paper", the model's papers that are not
// over-size, "System Registered Form..." before the last; item data the
// paper id (0 for both the first and the form item). The last index, or
// negative.
INT QVPropMakePaperCombo(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
// No paper in the slots of optional sources that are not installed.
void QVMakeupPS(const QVMODELINFO* model, PQVDEVMODE351 pdm);

// --- the option dialog ----------------------------------------------------------------
// Resolution list 10802 (class entries in standard mode when the model has
// them); the devmode's resolution selected. The index, or negative.
INT QVMakeResList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
// -4, -3 or -2 for the resolution at index i of the model's list; 0 outside.
INT QVConvIndexToRID(const QVMODELINFO* model, const QVDEVMODE351* pdm, INT index);
INT QVSetManualWord(HWND hDlg, PQVDEVMODE351 pdm, const QVMODELINFO* model);

// The module state of both dialogs (source and paper indexes, last
// resolution, help shown) back to its start, for tests.
void QVResetDialogState(void);

// --- printer-panel settings and counter clears -----------------------------------
// The counter-clear jobs (toner cartridge, photoconductor unit) and the
// panel-settings job of the record's settings, of the dialog kind given
// (QV_PANEL_KIND1 or 2), sent to the printer of the record's handle. TRUE
// when the whole job was delivered.
BOOL QVWriteCmdTonerLevelClear(const QVDLGPARAM* record);
BOOL QVWriteCmdOPCLevelClear(const QVDLGPARAM* record);
BOOL QVWriteCmdPrintSet(INT kind, const QVDLGPARAM* record);
// The printer-setting dialog of the model's type word (1: template 1004, 2:
// 1005) on the record's settings, which it edits in place: 1 OK, 2 Cancel,
// negative when it cannot be made; 2 without showing anything for a model
// of another type word.
INT_PTR QVPrinterSettingDialog(HWND hWnd, PQVDLGPARAM record);
// What comes back from the printer-setting dialog's copy on OK: the panel
// fields (bytes 842 to 853, 856 to 867, 868 and 872), nothing else.
void QVTakePanelFields(PQVDEVMODE351 to, const QVDEVMODE351* from);
// The confirmations before a counter clear (templates 1006, 1007): 1 OK,
// 2 Cancel, negative when they cannot be made. The settings are not read.
INT_PTR QVOutputTonerClear(HWND hWnd, PQVDLGPARAM record, PQVDEVMODE351 settings);
INT_PTR QVOutputOPCLifeClear(HWND hWnd, PQVDLGPARAM record, PQVDEVMODE351 settings);

// --- the equipment dialog -----------------------------------------------------------
// Memory box 10303: the model's sizes in KB; the stored memory selected, else
// the first. The selected index, or negative (no sizes).
INT QVMakeMemList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
// The font-card (10306), optional-source (10309) and output-tray (10311)
// multiple-selection lists: item 0 "nothing installed", then the model's
// options; Make builds one from the settings, Update applies a change of its
// selection to them. 1, or negative (a card the model does not list, a name
// missing; a card refused because the settings hold five).
INT QVMakeOptFontList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
INT QVUpdateOptFontList(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm);
INT QVMakeOptSourceList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
INT QVUpdateOptSourceList(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm);
INT QVMakeOutputTrayList(HWND hDlg, const QVMODELINFO* model, const QVDEVMODE351* pdm);
INT QVUpdateOutputTrayList(HWND hDlg, const QVMODELINFO* model, PQVDEVMODE351 pdm);
// 1-based list position of a font card / optional source of the model, -1
// when it lists none such; and back (-1 outside 1..count).
INT QVConvOFCIDToIndex(const QVMODELINFO* model, INT id);
INT QVConvIndexToOFCID(const QVMODELINFO* model, INT position);
INT QVConvOPSIDToIndex(const QVMODELINFO* model, INT id);
INT QVConvIndexToOPSID(const QVMODELINFO* model, INT position);
// Position of value among the first count elements; -1 when absent.
INT QVGetPositionArray(const DWORD* array, INT count, DWORD value);
// Moves elements start .. start + count - 1 one place up (direction 1) or
// down (2); nothing for a negative start, a count below 1 or start 0 down.
void QVShiftArray(DWORD* array, INT start, INT count, INT direction);

// --- the panel dialog ------------------------------------------------------------------
// Both offset boxes (11603 top, 11606 left): the model's offsets from the
// lowest to the highest in its step, item data the value in 0.1 mm; the
// stored offsets selected, else the first item. The last selection's result.
INT _MakeOffsetCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model);
// Paper-type box 11609: the model's paper types in list order in the user's
// language, item data the type id; the stored type selected, else the first.
INT _MakePaperTypeCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model);

// --- the system form dialog --------------------------------------------------------
// Form box 10200: the names of the forms table (cbForms bytes) in table
// order; the current form selected (the document's paper when fromDocument,
// else the paper of the printer dialog's current source), else the first.
// Its index into *index; FALSE when a name cannot be added or nothing can be
// selected (an empty table).
BOOL QVMakeFormNameList(HWND hDlg, const QVDEVMODE351* pdm, const QVFORMENTRY* forms, DWORD cbForms, INT* index,
                        DWORD fromDocument);
// The standard paper, size and printable area of the entry at index (the
// first for -1) into the static controls 10201 and 10203 to 10206. TRUE.
BOOL QVSetMisc(HWND hDlg, const QVDEVMODE351* pdm, const QVFORMENTRY* forms, DWORD cbForms, INT index);


// --- the forms service's callbacks ---------------------------------------------
// The printer driver's configuration file (this DLL's full path) into a
// buffer of QV_DRIVER_CONFIG_CHARS WCHARs: 1, or 0 when it cannot be read or is
// longer.
KRT_EXPORT BOOL QVGetDriverConfig(HANDLE hPrinter, LPWSTR path);
// Models 1 and 2 that exist and their distinct function levels: mode 0
// stores the two counts, mode 1 copies the two tables (NULL pointers are
// skipped). 1.
KRT_EXPORT INT QVFormDrvSupportCapabilities(LPVOID reserved, INT mode, WORD* models, WORD* levels);
// A model's facts: mode 0 the QV_FORM_SPEC_WORDS words (paper counts and
// name lengths, resolutions, levels); mode 1 the QV_FORM_SPEC_POINTERS
// arrays of the caller (paper blocks whose name buffers it provides, the
// resolutions, the model name, the levels). 0 for an unknown model or a
// paper block that cannot be filled; 1 for any other mode.
KRT_EXPORT INT QVFormPrinterSpec(LPVOID reserved, INT mode, INT modelId, LPVOID out);
// The zoom in percent that fits B's printable area onto A's (pages 0), or
// the reduction of A for 2 or 4 pages per sheet; -1 for a missing block.
KRT_EXPORT SHORT QVFormFitMagnification(const QVFORMPAPER* a, const QVFORMPAPER* b, INT pages);
// "setup351.HLP" into the ANSI buffer: 1, or 0.
KRT_EXPORT INT QVFormHelpFile(LPVOID reserved1, LPVOID reserved2, LPSTR buffer);
// mode 0: the model's form-service word when it offers overlays of level
// 2, else 0; mode 1: the buffer (QV_FORM_COMMAND_BUFFER bytes at least)
// holds a device-font face name ("@" first: its vertical variant) and
// receives the font's selection command, whose length is the result; 0
// when none is found. 0 for a name that is no model and any other mode.
KRT_EXPORT SHORT QVFormService(INT mode, LPCSTR modelName, LPSTR buffer);

// --- the duplex dialog ----------------------------------------------------------------
namespace duplexdlg {
// Both binding-margin lists (11503 front, 11507 back): the model's margins
// from the lowest to the highest in its step, item data the value in 0.1
// mm; the stored margins selected, else the first entry. 1, or -1 when an
// entry cannot be added.
INT _MakeOffsetCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model);
}  // namespace duplexdlg

// --- the user-defined paper size dialog ------------------------------------------------
// The model's ranges and the size (dots) in the unit (1: 0.1 mm, 0: 0.01
// inch) with its radio checked.
void _DispSize(HWND hDlg, const QVMODELINFO* model, DWORD unit, LONG widthDots, LONG lengthDots);
// The two edits read in the unit, as dots; what is no number reads as 0.
void _ConvertItemToDot(HWND hDlg, const QVMODELINFO* model, DWORD unit, LONG* widthDots, LONG* lengthDots);
// TRUE when both lie within the model's limits; else message 10314 with
// the focus on the field outside them.
BOOL _CheckLimitSize(HWND hDlg, const QVMODELINFO* model, LONG widthDots, LONG lengthDots);

// --- the print layout dialog -------------------------------------------------------------
// Pages (2 for radio 11301, 4 for 11302) and order into the devmode, the
// page count's order radios shown (2 pages: in portrait top to bottom is
// off and order 1 becomes 0; in landscape top to bottom alone, order 1)
// and the order's radio checked.
void _ChangeOrderDisplay(HWND hDlg, INT pagesId, INT order, PQVDEVMODE351 pdm);
// The opening radios of the orientation (mode 1 portrait, 2 landscape)
// enabled, the one of the bookbinding value (2 or 4) checked.
void _ChangeBookDisplay(HWND hDlg, INT mode, DWORD bookbind);
// The page order of an order radio, -1 for another id; and the radio of
// an order of a page count (order 0's for an order it lacks).
INT _ItemToNo(INT id);
INT _NoToItem(INT pagesId, INT order);

// --- the zoom and fit-page dialogs ----------------------------------------------------------
// The paper id of an entry of the output paper list: the model's standard
// papers, the forms of the table (cbForms bytes), the user-defined size
// last; -1 outside the list.
INT QVConvIndexToOPID(const QVMODELINFO* model, INT index, DWORD cbForms);
// The ratio list 11210 ("50" to "200") with the ratio selected (clamped to
// the list). FALSE when an entry cannot be added.
BOOL _MakeFreeRatioList(HWND hDlg, WORD ratio);
// The mode and placement radios of the devmode, the placement only in fit
// mode, the ratio list only in custom mode.
void _DispDialog(HWND hDlg, const QVDEVMODE351* pdm);
