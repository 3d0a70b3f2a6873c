// The forms service formsvc: the page description handed to it (the forms
// information record), the prototypes of its exports, and the thin
// wrappers through which both NT 3.51 DLLs reach it. Each wrapper loads
// "formsvc.DLL" from the printer's driver directory, fetches one export,
// calls it and unloads the DLL again; nothing survives the call. A missing
// DLL or export gives the wrapper's fixed "missing" value, with no message.
//
// The record and the export types are the service's own
// (platform/outside/formsvc/formsvc.h).
#pragma once
#include "platform/base/wintypes.h"
#include "platform/outside/formsvc/formsvc.h"
#include "settings/formsearch.h"

struct QVMODELINFO;    // the model record (resource 514), settings/qvres.h
struct QVDEVMODE351;   // the NT 3.51 devmode, settings/devmode.h

#define QV_FORMSVC_DLL u"formsvc.DLL"
#define QV_FORM_NAME_SIZE 50  // name buffer of a paper block, ANSI

// --- the record -------------------------------------------------------------------
// Builds the record for a page: the model record (resource 514), the
// resolution shift, dmOrientation, dmPaperSize, the zoom output paper, the
// print layout switch and pages per sheet, the zoom percent (NULL reads as
// 0), the function level and the graphics mode (1 raster). NULL when an
// allocation or a paper block fails (nothing stays allocated).
PQVFORMPINFO QVFormCreatePInfo(const struct QVMODELINFO* model, INT resShift, INT orientation, INT paperId, INT physPaperId,
                               INT layoutOn, INT pagesPerSheet, const WORD* zoom, WORD level, INT graphicsMode);
// Fills a paper block (its name buffer, nameSize bytes, belongs to the
// caller): sizes from resources 513 and 515, the name string 10400 + id
// (10005 and sizes 0 for a paper without both). 0 when resource 515 is
// missing or the name cannot be loaded.
INT QVFormSetPaper(const struct QVMODELINFO* model, INT paperId, INT nameSize, PQVFORMPAPER paper);
// Frees both name buffers and the record.
void QVFormDeletePInfo(PQVFORMPINFO info);

// --- the confirmation before settings with an overlay are accepted ----------------
// Asks the service whether the overlay of the settings (handle and kind)
// fits the page they describe, handing it the path of the printer's
// user-interface DLL (its driver configuration file) so that it can call
// back. 1 only when the service says so; 0 when it refuses, is missing, or
// the record or the path cannot be had.
INT QVFormConfirm(HWND owner, HANDLE hPrinter, const struct QVDEVMODE351* pdm, const struct QVMODELINFO* model);

// --- the wrappers (printer handle first; value when formsvc is missing) ----------
// The wrapper's search answers 1 without the service: callers ask
// QVFormSearchNamed (settings/formsearch.h) whether a form was named.

DWORD QVCallSearchForm(HANDLE hPrinter, PQVFORMPINFO info, WORD level, const WORD* levels, LONG handle,
                       DWORD* number, LPSTR fileName);                                             // 1
INT QVCallGetOverlayForm(HANDLE hPrinter, PQVFORMPINFO info, LPCSTR caller, LONG handle, LPSTR fileName);  // 0
INT QVCallErrorForm(HANDLE hPrinter, LONG handle, LPCSTR fileName);                                 // 0
INT QVCallGetFormListNum(HANDLE hPrinter);                                                          // 0
INT QVCallGetFormList(HANDLE hPrinter, HWND owner, INT first, INT last, INT reserved, DWORD* filled, LONG* ids,
                      LPSTR names);                                                                 // 0
INT QVCallFormDetailsDlg(HANDLE hPrinter, HWND owner, PQVFORMPINFO info, WORD formService, INT reserved,
                         LPCSTR config, LPCSTR port, LONG* handle);                                 // 0
INT QVCallCreateFormDlg(HANDLE hPrinter, HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG* handle,
                        WORD* fileKind, WORD* level);                                               // 0
INT QVCallEntryFormEditDlg(HANDLE hPrinter, HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config,
                           LONG* handle);                                                           // -1
INT QVCallSetFormConfirm(HANDLE hPrinter, HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG handle,
                         WORD kind);                                                                // 0
INT QVCallDriverFormService(HANDLE hPrinter);                                                       // 0
INT QVCallSetDevOverlay(HANDLE hPrinter, PQVFORMPINFO info, WORD levelCount, const WORD* levels, WORD mode,
                        WORD selector, LPCSTR name, WORD number, WORD modeWord, LPCSTR text1, LPCSTR text2,
                        LONG* handle);                                                              // 0
