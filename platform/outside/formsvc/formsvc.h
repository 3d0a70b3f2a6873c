// formsvc: the outside overlay-forms service. The page description the
// drivers hand it (the forms information record), the sizes of the buffers
// its exports fill and the types of those exports; callers find the exports
// with GetProcAddress by name.
//
// The record lives in one process only (formsvc is loaded into the
// caller), so the paper name is a native pointer; the fields keep the
// order and widths of the 32-bit record, naturally aligned around it.
#pragma once
#include <cstddef>

#include "platform/base/wintypes.h"

#define QV_FORM_LIST_NAME 25  // bytes per name in QVGetFormList's name array
#define QV_FORM_PATH_SIZE 262 // form file name buffers (QVSearchForm, QVGetOverlayForm)

// One paper as formsvc sees it.
typedef struct QVFORMPAPER {
  WORD wWidth;         //  0  0.1 mm (resource 513)
  WORD wLength;        //  2
  WORD wPrintWidth;    //  4  printable area, 0.1 mm (resource 515)
  WORD wPrintLength;   //  6
  WORD wPaperID;       //  8
  WORD wReserved;      // 10  0
  LPSTR pszName;       // 16  the name, ANSI, in a buffer of the caller's
} QVFORMPAPER, *PQVFORMPAPER;
static_assert(sizeof(QVFORMPAPER) == 24);
static_assert(offsetof(QVFORMPAPER, wPaperID) == 8);
static_assert(offsetof(QVFORMPAPER, pszName) == 16);

// The page a form must fit (QVFormCreatePInfo).
typedef struct QVFORMPINFO {
  WORD wOrientation;      //  0  1 portrait, 2 otherwise
  QVFORMPAPER Paper;      //  8  the paper the document is laid out on
  WORD wPagesPerSheet;    // 32  2 or 4 with print layout on, else 0
  WORD wZoom;             // 34  zoom percent
  QVFORMPAPER PhysPaper;  // 40  the paper printed on (zoom output paper)
  WORD wResolution;       // 64  printing resolution (dpi)
  WORD wReserved1;        // 66  2
  WORD wReserved2;        // 68  2
  WORD wFuncLevel;        // 70  form-service function level
  WORD wModelID;          // 72
  WORD wGraphics;         // 74  3 in raster graphics mode, else 0
} QVFORMPINFO, *PQVFORMPINFO;
static_assert(sizeof(QVFORMPINFO) == 80);
static_assert(offsetof(QVFORMPINFO, Paper) == 8);
static_assert(offsetof(QVFORMPINFO, wPagesPerSheet) == 32);
static_assert(offsetof(QVFORMPINFO, wZoom) == 34);
static_assert(offsetof(QVFORMPINFO, PhysPaper) == 40);
static_assert(offsetof(QVFORMPINFO, wResolution) == 64);
static_assert(offsetof(QVFORMPINFO, wFuncLevel) == 70);
static_assert(offsetof(QVFORMPINFO, wGraphics) == 74);

// --- the exports ----------------------------------------------------------------
// Packed result of QVSearchForm: page selection (bits 0-1: 1 the form goes
// after the page content, 2 before it), a search byte (bits 8-15) and the
// form's resolution in dpi (bits 16-31); 0 = not found. *number is the
// printer macro number of the form, or a value above 65534 when the form
// is known by name (the buffer then names its file).
typedef DWORD (*PFN_QVSearchForm)(PQVFORMPINFO info, WORD level, const WORD* levels, LONG handle, DWORD* number,
                                  LPSTR fileName);
// 1 when fileName (QV_FORM_PATH_SIZE bytes) names the form file of handle.
typedef INT (*PFN_QVGetOverlayForm)(PQVFORMPINFO info, LPCSTR caller, LONG handle, LPSTR fileName);
typedef INT (*PFN_QVErrorForm)(LONG handle, LPCSTR fileName);
typedef INT (*PFN_QVGetFormListNum)(void);
// Fills entries first..last: ids[i - first] and names + (i - first) * 25;
// *filled = number of entries written.
typedef INT (*PFN_QVGetFormList)(HWND owner, INT first, INT last, INT reserved, DWORD* filled, LONG* ids,
                                 LPSTR names);
typedef INT (*PFN_QVFormDetailsDlg)(HWND owner, PQVFORMPINFO info, WORD formService, INT reserved, LPCSTR config,
                                    LPCSTR port, LONG* handle);
typedef INT (*PFN_QVCreateFormDlg)(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG* handle,
                                   WORD* fileKind, WORD* level);
typedef INT (*PFN_QVEntryFormEditDlg)(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG* handle);
typedef INT (*PFN_QVSetFormConfirm)(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG handle,
                                    WORD kind);
typedef INT (*PFN_QVDriverFormService)(void);
// mode 1 ordinary, 2 extended; selector 0 a registered form by name, 1 a
// form in the printer by name, 2 a form in the printer by number.
typedef INT (*PFN_QVSetDevOverlay)(PQVFORMPINFO info, WORD levelCount, const WORD* levels, WORD mode,
                                   WORD selector, LPCSTR name, WORD number, WORD modeWord, LPCSTR text1,
                                   LPCSTR text2, LONG* handle);

// --- the driver's callbacks ------------------------------------------------------
// The user-interface DLL the service is handed (the configuration-file path
// of every dialog call) answers through these exports.
#define QV_FORM_COMMAND_BUFFER 108  // QVFormService mode 1: the caller's buffer, at least
#define QV_FORM_MODEL_NAME 32       // QVFormPrinterSpec mode 1: the model name buffer
#define QV_FORM_SPEC_POINTERS 11    // QVFormPrinterSpec mode 1: pointers in the out array
#define QV_FORM_SPEC_WORDS 10       // QVFormPrinterSpec mode 0: words in the out block

// mode 0: the counts of models and function levels (WORDs); mode 1: the
// tables themselves.
typedef INT (*PFN_QVFormDrvSupportCapabilities)(LPVOID reserved, INT mode, WORD* models, WORD* levels);
typedef INT (*PFN_QVFormPrinterSpec)(LPVOID reserved, INT mode, INT modelId, LPVOID out);
typedef SHORT (*PFN_QVFormFitMagnification)(const QVFORMPAPER* a, const QVFORMPAPER* b, INT pages);
typedef INT (*PFN_QVFormHelpFile)(LPVOID reserved1, LPVOID reserved2, LPSTR buffer);
typedef SHORT (*PFN_QVFormService)(INT mode, LPCSTR modelName, LPSTR buffer);

// The NT 4.0 user-interface DLL answers with its own layouts: paper
// entries of 16 bytes whose name is a 32-bit buffer handle
// (KrtBufferHandle) of the service's buffer, a fit ratio of 32 bits (y
// high, x low) over records of four signed words, and the help file by
// language (1 English).
typedef struct QVFORMPAPER16 {
  WORD wWidth;
  WORD wLength;
  WORD wPrintWidth;
  WORD wPrintLength;
  WORD wPaperID;
  WORD wReserved;
  DWORD dwName;  // 12
} QVFORMPAPER16;
static_assert(sizeof(QVFORMPAPER16) == 16 && offsetof(QVFORMPAPER16, dwName) == 12);
typedef DWORD (*PFN_QVFormFitMagnification40)(const SHORT* a, const SHORT* b, INT layout);
typedef BOOL (*PFN_QVFormHelpFile40)(LPVOID reserved, INT language, LPSTR buffer);
