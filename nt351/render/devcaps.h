// What the engine learns about the device: GDIINFO, DEVINFO, the halftone
// data, and the paper-source and zoom helpers of the record's set-up.
#pragma once
#include "nt351/render/core/devinfo.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/pdev.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

// paperSizes: resource 513 rows (cbPaperSizes bytes).
void QVSetGDIINFO(PQVPDEV351 pdev, ULONG cjCaps, GDIINFO* pgdi, const QVPAPERSIZE* paperSizes, DWORD cbPaperSizes);
INT QVSetDevInfo(DEVINFO* pdi, ULONG cjDevInfo, PQVPDEV351 pdev, const GDIINFO* pgdi);
INT QVIFItoLF(PQVPDEV351 pdev, LOGFONTW* plf);
// forms/formCount: the printer's user forms table (may be NULL/0).
INT QVGetPrintableZoomPower(LONG paperId, LONG outPaperId, HANDLE hPrinter, const QVMODELINFO* model,
                            const QVDEVMODE351* pdm, SHORT zoom[2], LONG offset[2]);
// Halftone data of the printer ("QVCurDevHTInfo" when it is exactly 132
// bytes, else the built-in data); TRUE when the printer's data was used.
BOOL QVGetDevHTInfo(HANDLE hPrinter, DEVHTINFO* out);
// The devmode's user-defined paper size in model dots. A size outside the
// model's paper limits would give a page of no or negative extent: it is
// replaced by the model's default user size, as the settings dialogs would
// have set it.
void QVUserPaperSize(const QVMODELINFO* model, const QVDEVMODE351* pdm, LONG* width, LONG* length);
