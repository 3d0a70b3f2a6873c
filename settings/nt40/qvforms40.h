// The NT 4.0 forms information record handed to the forms service, and the
// two calls into it that the graphics DLL makes. The record keeps its
// 56-byte layout with 32-bit fields: the two paper-name buffers are named by
// 32-bit handle values of the platform's handle table (resolve them with
// QVFormNameBuffer, or KrtHandleObject with any kind), not by addresses.
#pragma once
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvmodel40.h"
#include "platform/base/wintypes.h"

#define QV40_FORMSVC_DLL u"formsvc.DLL"
#define QV40_FORM_NAME_SIZE 50

#pragma pack(push, 1)
typedef struct QVFORMPAPER40 {
  WORD wWidth;          //  0  0.1 mm
  WORD wLength;         //  2
  WORD wPrintWidth;     //  4  0.1 mm
  WORD wPrintLength;    //  6
  WORD wPaperId;        //  8  256: user-defined size
  WORD wReserved;       // 10
  DWORD dwName;         // 12  handle of the ANSI name buffer
} QVFORMPAPER40, *PQVFORMPAPER40;

typedef struct QVFORMPINFO40 {
  WORD wOrientation;       //  0  1 portrait, else 2
  WORD wReserved2;         //  2
  QVFORMPAPER40 Paper;     //  4  the document paper
  WORD wPagesPerSheet;     // 20  2 (layout kinds 1, 2), 4 (kind 3), else 0
  WORD wReserved22;        // 22
  WORD wZoom;              // 24  first word of the zoom pair
  WORD wReserved26;        // 26
  QVFORMPAPER40 PhysPaper; // 28  the printed paper
  WORD wResolution;        // 44
  WORD wWord46;            // 46  2
  WORD wWord48;            // 48  2
  WORD wCommandLevel;      // 50
  WORD wModelId;           // 52
  WORD wRaster;            // 54  3 in raster mode, else 0
} QVFORMPINFO40, *PQVFORMPINFO40;
#pragma pack(pop)

static_assert(sizeof(QVFORMPAPER40) == 16 && offsetof(QVFORMPAPER40, dwName) == 12);
static_assert(sizeof(QVFORMPINFO40) == 56 && offsetof(QVFORMPINFO40, Paper) == 4 &&
              offsetof(QVFORMPINFO40, Paper) + offsetof(QVFORMPAPER40, dwName) == 16 &&
              offsetof(QVFORMPINFO40, wPagesPerSheet) == 20 && offsetof(QVFORMPINFO40, wZoom) == 24 &&
              offsetof(QVFORMPINFO40, PhysPaper) == 28 &&
              offsetof(QVFORMPINFO40, PhysPaper) + offsetof(QVFORMPAPER40, dwName) == 40 &&
              offsetof(QVFORMPINFO40, wResolution) == 44 && offsetof(QVFORMPINFO40, wCommandLevel) == 50 &&
              offsetof(QVFORMPINFO40, wModelId) == 52 && offsetof(QVFORMPINFO40, wRaster) == 54);

// The name buffer a record's handle names, or NULL.
LPSTR QVFormNameBuffer(DWORD handle);
// Fills a paper entry from the paper table: sizes, the printable size at
// the model's resolution in 0.1 mm, the id (256 with sizes 0 when the paper
// is not in the table), and its name in ANSI into the entry's buffer (at
// most nameSize bytes with the terminator): a name buffer of a record, or a
// buffer the forms service named by a buffer handle (KrtBufferHandle),
// never past its size. TRUE when the name was written.
BOOL QVFormSetPaper(HANDLE module, const QVMODELINFO40* model, INT paperId, INT nameSize, PQVFORMPAPER40 entry);
// A new record for the page (caller frees with QVFormDeletePInfo), or NULL
// with everything freed when an allocation or a paper entry fails. zoom may
// be NULL (0).
PQVFORMPINFO40 QVFormCreatePInfo(HANDLE module, const QVMODELINFO40* model, INT resolution, INT orientation,
                                 INT paperId, INT printedPaperId, BOOL layoutOn, INT layoutKind, const LONG* zoom,
                                 INT commandLevel, BOOL rasterOn);
void QVFormDeletePInfo(PQVFORMPINFO40 info);

// The exports of formsvc these calls use, with the NT 4.0 record.
typedef DWORD (*PFN_QVSearchForm40)(PQVFORMPINFO40 info, WORD level, const WORD* levels, LONG form, WORD* macro,
                                    LPSTR path);
typedef INT (*PFN_QVGetOverlayForm40)(PQVFORMPINFO40 info, LPCSTR name, LONG form, LPSTR path);
typedef INT (*PFN_QVSetDevOverlay40)(PQVFORMPINFO40 info, WORD levelCount, const WORD* levels, WORD mode,
                                     WORD selector, LPCSTR name, WORD number, WORD modeWord, LPCSTR text1,
                                     LPCSTR text2, LONG* form);
typedef INT (*PFN_QVSetFormConfirm40)(HWND owner, PQVFORMPINFO40 info, INT reserved, LPCSTR config, LONG form,
                                      WORD mode);
typedef INT (*PFN_QVErrorForm40)(LONG form, LPCSTR path);
// formsvc from the "2" subfolder of the driver directory, one export, then
// unloaded. QVCallSearchForm: 1 when the library or export is missing (the
// caller presets the macro 0xFFFF and the path empty and asks
// QVFormSearchNamed whether a form was named); QVCallGetOverlayForm: 0.
DWORD QVCallSearchForm(HANDLE hPrinter, PQVFORMPINFO40 info, WORD level, const WORD* levels, LONG form, WORD* macro,
                       LPSTR path);
INT QVCallGetOverlayForm(HANDLE hPrinter, PQVFORMPINFO40 info, LPCSTR name, LONG form, LPSTR path);
// 1 when the service lets the form be used on the record's page; 0
// otherwise, also when the library or export is missing.
INT QVCallSetFormConfirm40(HANDLE hPrinter, HWND owner, PQVFORMPINFO40 info, LPCSTR config, LONG form, WORD mode);
// The service reports a failure with the form to the user; its result, 0
// when the library or export is missing.
INT QVCallErrorForm40(HANDLE hPrinter, LONG form, LPCSTR path);
// The forms list and the service's Details, Create and Edit dialogs, over
// the NT 4.0 record. The list's names come in slots of QV_FORM_LIST_NAME
// bytes. 0 when the library or export is missing (-1 for the Edit dialog).
typedef INT (*PFN_QVFormDetailsDlg40)(HWND owner, PQVFORMPINFO40 info, WORD formService, INT reserved,
                                      LPCSTR config, LPCSTR port, LONG* form);
typedef INT (*PFN_QVCreateFormDlg40)(HWND owner, PQVFORMPINFO40 info, INT reserved, LPCSTR config, LONG* form,
                                     WORD* createKind, WORD* level);
typedef INT (*PFN_QVEntryFormEditDlg40)(HWND owner, PQVFORMPINFO40 info, INT reserved, LPCSTR config, LONG* form);
INT QVCallGetFormListNum40(HANDLE hPrinter);
INT QVCallGetFormList40(HANDLE hPrinter, HWND owner, INT first, INT last, DWORD* filled, LONG* forms, LPSTR names);
INT QVCallFormDetailsDlg40(HANDLE hPrinter, HWND owner, PQVFORMPINFO40 info, WORD formService, LPCSTR config,
                           LPCSTR port, LONG* form);
INT QVCallCreateFormDlg40(HANDLE hPrinter, HWND owner, PQVFORMPINFO40 info, LPCSTR config, LONG* form,
                          WORD* createKind, WORD* level);
INT QVCallEntryFormEditDlg40(HANDLE hPrinter, HWND owner, PQVFORMPINFO40 info, LPCSTR config, LONG* form);
// 1 when the service set the overlay for the device and returned its form
// number; 0 otherwise, also when the library or export is missing.
INT QVCallSetDevOverlay(HANDLE hPrinter, PQVFORMPINFO40 info, WORD levelCount, const WORD* levels, WORD mode,
                        WORD selector, LPCSTR name, WORD number, WORD modeWord, LPCSTR text1, LPCSTR text2,
                        LONG* form);

// The model's command levels, *n of them (NULL, 0 when it has none).
const WORD* QVFormCommandLevels(const QVMODELINFO40* model, INT* n);
// The first of the model's command levels, at most max of them, copied into
// levels; how many were copied (0 when it has none).
INT QVCopyCommandLevels(const QVMODELINFO40* model, WORD* levels, INT max);
// The last of the model's command levels, the one a devmode takes when its
// overlay is switched off; current when the model lists none (a devmode's
// level is always one the printer language has, never 0).
WORD QVLastCommandLevel(const QVMODELINFO40* model, WORD current);
// The dpi of the devmode's print quality by the model's resolution list
// (class flag 0 entries); 0xFFFF when none matches.
WORD QVGetResolution(const QVMODELINFO40* model, const QVDEVMODE40* pdm);
// 1 for ".GVX", 2 for ".GVY" (any case), else 0; 0 for a path shorter
// than four characters.
INT QVFormGetFileType(LPCSTR path);
// The file's size less a .GVY file's header length; 0 when it cannot be
// opened, or when the header claims more bytes than the file holds.
DWORD GetFileSize(LPCSTR path);
// The forms record of the page a devmode describes: its resolution,
// orientation and paper, the printed paper (the output paper with zoom
// on), the print layout, the zoom ratios (100 with zoom off), the command
// level and raster mode. NULL when it cannot be built.
PQVFORMPINFO40 QVFormPageRecord(HANDLE module, const QVMODELINFO40* model, const QVDEVMODE40* pdm);
// The overlay data of the devmode from the service: printing over a form
// (mode 1) finds its file, size, placement and resolution; creating one
// (mode 2) names the file to create, and a refusal is reported by the
// service and gives 0. 1 otherwise.
INT QVFormSetDatas(HANDLE module, HANDLE hPrinter, PQVDEVMODE40 pdm, const QVMODELINFO40* model);
