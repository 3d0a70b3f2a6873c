// Entry points of rendr351 listed in its function table.
#pragma once
#include "nt351/render/bitblt.h"
#include "nt351/render/core/brush.h"
#include "nt351/render/pdev.h"
#include "nt351/render/vpath.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/fontobj.h"
#include "settings/devmode.h"
#include "settings/userforms.h"

DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, LPWSTR pwszDataFile, LPWSTR pwszDeviceName,
                     HANDLE hDriver);
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
void DrvDisablePDEV(DHPDEV dhpdev);
// Fills the record from the validated devmode and the model: page geometry
// in device pixels, job settings, model values. paperEntry is the paper's
// printable-area row (for a user form, its standard paper's row or NULL);
// paperForm and outForm the user-form entries of the paper and the zoom
// output paper when they are user forms. 1, or 0 on failure.
INT QVSetPDevice(PQVPDEV351 pdev, const QVMODELINFO* model, const QVPRINTAREA* paperEntry, const QVDEVMODE351* pdm,
                 HANDLE hPrinter, const QVFORMENTRY* paperForm, const QVFORMENTRY* outForm);
// The three parts of QVSetPDevice, in the order it calls them; each 1, or 0
// on failure. Job settings: the paper, source, copies and the panel,
// layout, overlay, watermark and zoom settings of the devmode.
INT QVSetJobSettings(PQVPDEV351 pdev, const QVMODELINFO* model, const QVDEVMODE351* pdm, HANDLE hPrinter);
// Page geometry in device pixels: physical page, printable origin and area,
// output paper, scaled by the layout and the zoom; user forms become their
// standard papers.
INT QVSetPageGeometry(PQVPDEV351 pdev, const QVMODELINFO* model, const QVPRINTAREA* paperEntry,
                      const QVDEVMODE351* pdm, const QVFORMENTRY* paperForm, const QVFORMENTRY* outForm);
// Model values (resolution, gray levels, job control, capability bits),
// the fresh channel and page state, the form level's capabilities and the
// output bin.
INT QVSetModelValues(PQVPDEV351 pdev, const QVMODELINFO* model, const QVDEVMODE351* pdm);

// The rows a device record's page is made from: the paper's printable-area
// row (NULL for a user form without a standard paper), the user-form
// entries of the paper and of the zoom output paper (NULL when they are not
// user forms), and the tables they point into.
typedef struct QVPAPERS {
  QVPRINTAREA* area;
  PQVFORMENTRY forms;
  const QVPRINTAREA* entry;
  const QVFORMENTRY* paperForm;
  const QVFORMENTRY* outForm;
} QVPAPERS;
// Reads the model's paper table and the printer's user forms and finds the
// devmode's paper and output paper in them; 1, or 0 (nothing held) when
// either is in neither.
INT QVFindPapers(HANDLE hPrinter, const QVMODELINFO* model, INT modelId, const QVDEVMODE351* pdm, QVPAPERS* out);
void QVFreePapers(QVPAPERS* papers);
// A paper larger than the model takes prints on the zoom output paper.
void QVOverSizeToZoomPaper(PQVPDEV351 pdev, const QVMODELINFO* model, const QVDEVMODE351* pdm);
// Copies at most 31 characters of a possibly unterminated model name into
// a 32-character field.
void QVCopyModelName(WCHAR* dst, const WCHAR* src);

// Device record reset and restart. QVCheckOFCId: 1 when the record's font
// cards are the devmode's (same count, same ids in the same order).
INT QVCheckOFCId(PQVPDEV351 pdev, const QVDEVMODE351* pdm);
// The record's settings derived again from a new devmode of its model: the
// model values, job, page count and channel stay; the capability words come
// from the model again. When the font cards change, the device fonts are
// loaded into a new table and the one in use is left to the caller. 1 or 0.
INT QVResetPDevice(PQVPDEV351 pdev, const QVMODELINFO* model, const QVPRINTAREA* paperEntry, const QVDEVMODE351* pdm,
                   const QVFORMENTRY* paperForm, const QVFORMENTRY* outForm);

// Entry points whose work is done elsewhere in the driver; those whose work
// is not in place yet check their record and decline (ERROR_NOT_SUPPORTED).
HSURF DrvEnableSurface(DHPDEV dhpdev);
void DrvDisableSurface(DHPDEV dhpdev);
BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
BOOL DrvRestartPDEV(DHPDEV dhpdev, DEVMODEW* pdm, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                    ULONG cjDevInfo, DEVINFO* pdi);
BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
PVOID DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
BOOL DrvSendPage(SURFOBJ* pso);
BOOL DrvStartPage(SURFOBJ* pso);
BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);
BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
