// The common property-sheet service as its callers meet it: the service
// lives in its own library ("compstui.dll", the platform's libcompstui.so)
// that a settings DLL loads by name and calls through its one export,
// CommonPropertySheetUIW. The caller's sheet callback (PFNPROPSHEETUI)
// builds its pages at INIT through the service's function
// (PFNCOMPROPSHEET); the service runs the sheet modally on the headless
// dialog layer and calls DESTROY when it closes.
//
// The lifecycle the stand-in keeps:
//   - INIT: a result below 1 fails the call (ERR_CPSUI_GETLASTERROR) and
//     leaves *pResult untouched; then GET_INFO_HEADER.
//   - CPSFUNC_ADD_PROPSHEETPAGEW copies the descriptor (its dwSize must be
//     this build's) and returns a page handle; CPSFUNC_SET_RESULT calls the
//     callback with SET_RESULT at once.
//   - Pages are created when first shown (the first at open): the
//     template's controls, WM_INITDIALOG with the descriptor copy as
//     lParam, then PSN_SETACTIVE.
//   - The user: picking page k in the page list (control
//     KRT_SHEET_PAGE_LIST) sends PSN_KILLACTIVE to the current page (TRUE
//     keeps it); OK sends PSN_KILLACTIVE, then PSN_APPLY to the created
//     pages in order (PSNRET_INVALID shows that page, and
//     PSNRET_INVALID_NOCHANGEPAGE keeps the current one; the sheet stays
//     open either way); Cancel asks PSN_QUERYCANCEL (TRUE keeps the sheet
//     open); Help (IDHELP) sends PSN_HELP. Answers come from
//     DWLP_MSGRESULT. There is no Apply button.
//   - Closing destroys the pages, calls DESTROY, puts the info record's
//     Result into *pResult and returns CPSUI_OK (OK) or CPSUI_CANCEL.
#pragma once
#include "platform/ui/prsht.h"

#define KRT_COMPSTUI_DLL "compstui.dll"
#define KRT_SHEET_PAGE_LIST 12320  // the frame's list of pages (a drop-down list)
#define IDHELP 9

typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

typedef struct _PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;

typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

#define PROPSHEETUI_INFO_VERSION 0x0100
#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3

typedef struct _PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPCWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  ULONG_PTR IconID;
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;

#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004

typedef struct _SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;

#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_SET_RESULT 10

#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define ERR_CPSUI_GETLASTERROR (-1)

typedef LONG (*PFN_CommonPropertySheetUIW)(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                           LPDWORD pResult);
// The stand-in's test hook (export "KrtCompstuiFailAddAfter"): the n-th
// next CPSFUNC_ADD_PROPSHEETPAGEW (1 = the next) fails; 0 disarms.
typedef void (*PFN_KrtCompstuiFailAddAfter)(LONG n);
