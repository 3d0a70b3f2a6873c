// The frame every property page of setup40 shares: the page table, the page
// descriptors handed to the property-sheet service, the common page
// procedure, the preview list box, the version box and help.
#pragma once
#include "nt40/ui/setup40.h"

// Page kinds of the page table.
enum QVPAGEKIND {
  QV_PAGE_PRINTER = 1,
  QV_PAGE_EQUIPMENT = 2,
  QV_PAGE_SUBST = 3,
  QV_PAGE_BASIC = 4,
  QV_PAGE_LAYOUT = 5,
  QV_PAGE_FONT = 6,
  QV_PAGE_GRAPHICS = 7,
  QV_PAGE_OPTION = 8,
  QV_PAGE_PANEL = 9,
  QV_PAGE_UTILITY_PRT = 10,
  QV_PAGE_UTILITY_DOC = 11,
  QV_PAGE_OVERLAY = 12,
};

#define QV_ID_DEFAULT 10000
#define QV_ID_VERSION 10001
#define QV_ID_PREVIEW 10003
#define QV_DLG_ABOUT40 1999
#define QV_ID_ABOUT_PRODUCT 29901
#define QV_ID_ABOUT_VERSION 29902
#define QV_STR_PRODUCT 100
#define QV_STR_VERSION 8001
#define QV_PREVIEW_SIDE 96
#define QV_PREVIEW_FIRST_BITMAP 30100
#define QV_PREVIEW_IMAGES 41

typedef struct QVPAGEDEF {
  WORD kind;
  WORD localTemplate;     // 1000-series; the English one is + 1000
  DLGPROC proc;
  DWORD helpBase;         // HELP_CONTEXT of PSN_HELP
  const DWORD* helpIds;   // control table of WM_HELP and WM_CONTEXTMENU
  BOOL document;          // a page of the document sheet (preview, document bits)
  DWORD appliedBit;       // in the document or device page bits; 0 for the Utility pages
  WORD refreshBit;        // in the document or device refresh bits; 0 when none
} QVPAGEDEF;

// The entry of a kind, or NULL.
const QVPAGEDEF* QVPageDef(WORD kind);
// The slot of a page kind in the record's page handles (hPages).
WORD QVPageSlot(WORD kind);
// A descriptor on the record's heap for a kind of the page table; NULL for
// any other kind or when the heap is exhausted.
LPPROPSHEETPAGEW PrepareDataForCommonUi(PQVUIDATA record, WORD kind);
// Loads "compstui.dll", calls its CommonPropertySheetUIW and frees it; -1
// when the library or its export is missing.
LONG CallComPstUI(HWND hwnd, PFNPROPSHEETUI callback, LPARAM lParam, LPDWORD pResult);

// What every page procedure handles besides its own controls; *handled
// tells whether the message was the frame's.
INT_PTR QVPageFrame(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam, const QVPAGEDEF* def, BOOL* handled);
PQVUIDATA QVPageRecord(HWND hDlg);
// Redraws a document page's preview of the working devmode.
void QVRedrawPreview(HWND hDlg);

// Document refresh bits: a page that changed what another shows asks it to
// read its controls again when it is next made active.
#define QV_DOCREFRESH_FONT 0x01
#define QV_DOCREFRESH_LAYOUT 0x02
#define QV_DOCREFRESH_BASIC 0x04
#define QV_DOCREFRESH_OPTION 0x08
#define QV_DOCREFRESH_GRAPHICS 0x10

// The page procedures.
KRT_EXPORT INT_PTR CALLBACK fnPrinterPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnEquipmentPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnSubstitutePage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnBasePage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnLayoutPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnFontPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnGraphicsPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnAdvancedPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnPanelPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnUtilityPrtPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnUtilityDocPage(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnOverlayPage(HWND, UINT, WPARAM, LPARAM);

// Check Paper Settings (templates 1104 / 2104): the output paper of the
// automatic reduction and the answer into the working devmode; always 1
// (-1 when the template is missing).
#define QV_DLG_ZOOM40 1104
#define QV_ID_ZOOM_YES 6
#define QV_ID_ZOOM_NO 7
#define QV_ID_ZOOM_PAPER 11500
INT_PTR QVZoomDialog(HWND hwnd, PQVUIDATA record);
KRT_EXPORT INT_PTR CALLBACK fnZoomDialog(HWND, UINT, WPARAM, LPARAM);

// User defined Paper Size (templates 1105 / 2105): the unit, width and
// length of the user-defined paper within the model's limits. OK stores
// them into the working devmode (customUnit, customWidth, customLength);
// Cancel leaves it alone. Both end with 1 (-1 when the template is missing).
#define QV_DLG_FREESIZE40 1105
#define QV_ID_FREE_MM 11601
#define QV_ID_FREE_INCH 11602
#define QV_ID_FREE_WIDTH_RANGE 11604
#define QV_ID_FREE_LENGTH_RANGE 11606
#define QV_ID_FREE_WIDTH 11608
#define QV_ID_FREE_WIDTH_UD 11609
#define QV_ID_FREE_LENGTH 11611
#define QV_ID_FREE_LENGTH_UD 11612
INT_PTR QVFreeSizeDialog40(HWND hwnd, PQVUIDATA record);
KRT_EXPORT INT_PTR CALLBACK fnFreeDialog(HWND, UINT, WPARAM, LPARAM);

// The Layout page's dialogs: Page Layout Setting (templates 1106 / 2106,
// the pages on a sheet, their order and the booklet) and Duplex Setting
// (1109 / 2109, the binding margins and the start side); each writes the
// working devmode only on OK.
#define QV_DLG_PAGEMERGE40 1106
#define QV_DLG_DUPLEX40 1109
KRT_EXPORT INT_PTR CALLBACK fnPageMergeDialog(HWND, UINT, WPARAM, LPARAM);
KRT_EXPORT INT_PTR CALLBACK fnStaplerDialog(HWND, UINT, WPARAM, LPARAM);
// TRUE when the form table has the form and the printer can take it.
BOOL OutputPaperCheck(HWND hwnd, PQVUIDATA record, WORD formId);
// Both zoom ratios the smaller of the output paper's against the paper's.
void FitZoomRatios(PQVUIDATA record);
// dmDuplex of the duplex bit, the binding edge and the orientation:
// simplex without duplex, short-edge flips (3) for a top binding in
// portrait and a side binding in landscape, else long-edge flips (2).
void ChangeDmDuplex(PQVUIDATA record);

// The version box.
void OnAboutBtnPushed(HWND hwnd, PQVUIDATA record);
KRT_EXPORT INT_PTR CALLBACK FnAboutDialog(HWND, UINT, WPARAM, LPARAM);

// --- the preview --------------------------------------------------------------
// What DrawCom1 draws for the working devmode: images of the preview list
// in order (with whether they are drawn transparently), and the text lines
// from the top and from the bottom.
typedef struct QVPREVIEW {
  INT count;
  INT index[6];
  BOOL transparent[6];
  BOOL duplexBox;          // the duplex mark's box is cleared first
  WCHAR top[3][64];        // lines 0, 1, 2
  WCHAR bottom[3][64];     // third-last, second-last, last
} QVPREVIEW;
void QVPreviewOf(const QVUIDATA* record, QVPREVIEW* out);
// Once per record: the 96 x 96 list of bitmaps 30100 to 30140.
BOOL MakeCom1ImageList(PQVUIDATA record);
void DrawCom1(HDC hdc, PQVUIDATA record, LONG left, LONG top, LONG right, LONG bottom);

// --- help -----------------------------------------------------------------------
// WinHelp of "setup40.HLP" (localised users) or "setup40e.HLP" in the
// printer-driver directory of the printer's server.
void vShowHelp(HWND hwnd, UINT command, ULONG_PTR data, HANDLE hPrinter);
// A dialog's help for one of its controls from the dialog's table: WM_HELP
// (the control the request names) and WM_CONTEXTMENU (the control clicked);
// any other message is left alone.
void QVShowControlHelp(UINT msg, WPARAM wParam, LPARAM lParam, const DWORD* ids, HANDLE hPrinter);

extern const DWORD PrnHelpIDs[], EqptHelpIDs[], SubstHelpIDs[], Base1HelpIDs[], Base2HelpIDs[], FontHelpIDs[],
    GraphHelpIDs[], DevoptHelpIDs[], PanelHelpIDs[], FreeHelpIDs[], DblBindIDs[], ShowTableHelpIDs[],
    PageMergeHelpIDs[], UtilityPrtHelpIDs[], UtilityDocHelpIDs[], PrtSettingHelpIDs[], OverlayHelpIDs[],
    StampHelpIDs[];

// --- the Panel page's offset arithmetic ---------------------------------------------
// The trackbar position of an offset (0.1 mm) and the offset of a position,
// for the model's minimum and step.
LONG GetTrackRealPosition(SHORT minimum, SHORT step, SHORT offset);
SHORT GetTrackRealOffset(SHORT minimum, SHORT step, LONG position);
// "%d mm" when the limits are whole millimetres, else "-3.5 mm" and the like.
void MakeOffsetString(SHORT minimum, SHORT maximum, SHORT step, SHORT value, LPWSTR out, INT chars);
