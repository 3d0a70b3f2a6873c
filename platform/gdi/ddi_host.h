// The engine side of the device-driver interface: loads a graphics DLL by
// name from the driver directory, enables it at an engine version, keeps its
// function table, and makes and destroys the driver's device records (PDEVs)
// the way the engine does for a device context.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/textnotes.h"

// Number of standard hatch brushes the engine offers to a driver as device
// patterns when a PDEV is made.
#define HS_DDI_MAX 6

typedef struct KRT_DDI_DRIVER {
  HMODULE module;
  ULONG iDriverVersion;  // what the driver reported
  ULONG iEngineVersion;  // what the driver was enabled with
  ULONG cFunctions;      // entries of its table
  PFN pfn[INDEX_LAST + 1];  // by engine function index, NULL when not offered
  WCHAR fileName[MAX_PATH];  // the library's file (EngGetDriverName), "" unknown
} KRT_DDI_DRIVER;

typedef struct KRT_DDI_PDEV {
  KRT_DDI_DRIVER* driver;
  DHPDEV dhpdev;           // the driver's record
  GDIINFO gdiinfo;         // as the driver filled it
  DEVINFO devinfo;
  HSURF patterns[HS_DDI_MAX];
  // Document state of the device context (ddi_doc.cpp).
  HSURF hsurf;     // what DrvEnableSurface returned, NULL before
  HANDLE hPrinter; // the spooler handle the PDEV was made with
  DWORD jobId;     // spooler job of the open document, 0 when none
  BOOL inDoc, inPage;
  // A banding surface's page as the engine records it (a journal of the
  // page's size), played band by band at the page's end; NULL otherwise.
  HSURF hBandJournal;
  // The device context's clip region (ddi_doc.cpp): cClip page rectangles,
  // NULL and 0 for none.
  RECTL* clip;
  ULONG cClip;
  // The surface and the journal as the engine holds them, each locked
  // once from its making to its end (ddi_doc.cpp).
  SURFOBJ* pso;
  SURFOBJ* psoJournal;
  // What the driver printed of the document's text otherwise than asked
  // (textnotes.h), from the document's start; a new PDEV taking over the
  // document takes them over.
  KRT_TEXTNOTES textNotes;
} KRT_DDI_PDEV;

// Loads "name" (e.g. "rendr351.dll": librendr351.so in the driver
// directory, or a path) and calls its DrvEnableDriver with iEngineVersion.
// NULL when the library or its export is missing (the loader's error), or
// when the driver refuses (its error, else ERROR_INVALID_FUNCTION), or when
// its table is malformed (ERROR_INVALID_DATA: an index out of range).
KRT_API KRT_DDI_DRIVER* KrtDdiLoadDriver(LPCWSTR name, ULONG iEngineVersion);
// The entry point the driver listed for an engine function index, or NULL.
KRT_API PFN KrtDdiFunction(const KRT_DDI_DRIVER* drv, ULONG index);
// Calls DrvDisableDriver when exported and unloads the library.
KRT_API void KrtDdiUnloadDriver(KRT_DDI_DRIVER* drv);

// Makes a PDEV: DrvEnablePDEV with the devmode (may be NULL), the device
// name the engine knows the printer's driver by (NULL: the printer's driver
// name from the spooler), and the spooler handle;
// then DrvCompletePDEV with the engine's device handle. A driver enabled at
// DDI_DRIVER_VERSION_400 or later receives that handle already in
// DrvEnablePDEV, in the slot where an older driver gets its data file. NULL
// with the
// driver's error when it refuses (ERROR_INVALID_FUNCTION when it set none).
KRT_API KRT_DDI_PDEV* KrtDdiEnablePDEV(KRT_DDI_DRIVER* drv, const DEVMODEW* pdm, LPCWSTR pwszDeviceName,
                                       HANDLE hPrinter);
// The engine's device handle of a PDEV, as DrvCompletePDEV received it.
inline HDEV KrtDdiDeviceHandle(KRT_DDI_PDEV* pdev) { return reinterpret_cast<HDEV>(pdev); }
// DrvDisablePDEV and the engine's own record.
KRT_API void KrtDdiDisablePDEV(KRT_DDI_PDEV* pdev);
// A new devmode in the middle of a document, in the engine's order: a new
// PDEV (enable, complete) on the old one's printer, DrvResetPDEV (old, new)
// when the driver lists it, the old surface and PDEV disabled, then the new
// surface when the old one had one. The new PDEV carries on the old one's
// document (job id, document and page state). NULL, the old PDEV kept as it
// was, with the driver's error when the new PDEV or the hand-over fails.
KRT_API KRT_DDI_PDEV* KrtDdiResetPDEV(KRT_DDI_PDEV* old, const DEVMODEW* pdm);
// A new devmode for a PDEV in place, in the middle of a document:
// DrvRestartPDEV with the devmode, the engine's pattern slots and fresh
// GDIINFO and DEVINFO, which replace the engine's copies when the driver
// succeeds; the device fonts are then asked for again. FALSE with the
// driver's error (ERROR_INVALID_FUNCTION when it lists no DrvRestartPDEV),
// the engine's records as they were.
KRT_API BOOL KrtDdiRestartPDEV(KRT_DDI_PDEV* pdev, const DEVMODEW* pdm);
