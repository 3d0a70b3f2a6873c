// The export of rendr40, its function table and the driver-wide glyph set.
#include "nt351/render/core/glyphset.h"
#include "nt40/render/dbcs40.h"
#include "nt40/render/entries40.h"
#include "nt40/render/fonts40.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/gdi/eng40.h"
#include "resources/res40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Each entry is checked against its index's type; the order is the one the
// engine is handed.
const DRVFN gadrvfn[] = {
    KRT_DRVFN(DrvEnablePDEV),     KRT_DRVFN(DrvCompletePDEV),       KRT_DRVFN(DrvDisablePDEV),
    KRT_DRVFN(DrvEnableSurface),  KRT_DRVFN(DrvDisableSurface),     KRT_DRVFN(DrvResetPDEV),
    KRT_DRVFN(DrvRealizeBrush),   KRT_DRVFN(DrvDitherColor),        KRT_DRVFN(DrvLineTo),
    KRT_DRVFN(DrvStrokePath),     KRT_DRVFN(DrvFillPath),           KRT_DRVFN(DrvStrokeAndFillPath),
    KRT_DRVFN(DrvBitBlt),         KRT_DRVFN(DrvCopyBits),           KRT_DRVFN(DrvStretchBlt),
    KRT_DRVFN(DrvTextOut),        KRT_DRVFN(DrvEscape),             KRT_DRVFN(DrvQueryFont),
    KRT_DRVFN(DrvQueryFontTree),  KRT_DRVFN(DrvQueryFontData),      KRT_DRVFN(DrvSendPage),
    KRT_DRVFN(DrvStartPage),      KRT_DRVFN(DrvEndDoc),             KRT_DRVFN(DrvStartDoc),
    KRT_DRVFN(DrvGetGlyphMode),   KRT_DRVFN(DrvStartBanding),       KRT_DRVFN(DrvNextBand),
    KRT_DRVFN(DrvQueryAdvanceWidths),
};
static_assert(sizeof gadrvfn / sizeof *gadrvfn == 28);

// The glyph sets the device fonts share (single-byte, and double-byte on a
// double-byte system), built once per load and kept until the library goes
// away, and the lock around their creation.
FD_GLYPHSET* pAnsiGlyphSet = nullptr;
FD_GLYPHSET* pSJGlyphSet = nullptr;
HSEMAPHORE hGlyphSetSemaphore = nullptr;

PVOID PoolZeroed(SIZE_T cb) { return cb <= 0xFFFFFFFFu ? QV40PoolAlloc(static_cast<ULONG>(cb)) : nullptr; }
const QVALLOC kPool = {PoolZeroed, QV40PoolFree};

// Builds the single-byte glyph set, and the double-byte one when the engine
// runs double-byte; what a former enable of the load built is kept.
BOOL QVCreateGlyphSet(void) {
  if (pAnsiGlyphSet == nullptr) pAnsiGlyphSet = QVCreateAnsiGlyphSet(&kPool);
  if (pAnsiGlyphSet != nullptr && pSJGlyphSet == nullptr && GETACP() == 0xFFFF)
    pSJGlyphSet = QVCreateSJGlyphSet(&kPool);
  if (pAnsiGlyphSet == nullptr || (pSJGlyphSet == nullptr && GETACP() == 0xFFFF)) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

// The glyph set and its lock go with the library.
__attribute__((destructor)) void QVUnloadGlyphSet() {
  if (pAnsiGlyphSet) QV40PoolFree(pAnsiGlyphSet);
  if (pSJGlyphSet) QV40PoolFree(pSJGlyphSet);
  pAnsiGlyphSet = pSJGlyphSet = nullptr;
  if (hGlyphSetSemaphore) EngDeleteSemaphore(hGlyphSetSemaphore);
  hGlyphSetSemaphore = nullptr;
}

}  // namespace

// The model data and strings travel inside the DLL.
KRT_RES40_CARRY()

FD_GLYPHSET* QVAnsiGlyphSet(void) { return pAnsiGlyphSet; }
FD_GLYPHSET* QVSJGlyphSet(void) { return pSJGlyphSet; }

PVOID QV40PoolAlloc(ULONG cb) { return EngAllocMem(FL_ZERO_MEMORY, cb, QV40_POOL_TAG); }
void QV40PoolFree(PVOID p) { EngFreeMem(p); }

// The caller's block must hold the whole record: with 64-bit table
// pointers that is 16 bytes, not the 12 of a 32-bit build.
KRT_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion < DDI_DRIVER_VERSION_400 || cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QV40UseServices(&QV40KernelServices);
  pded->iDriverVersion = DDI_DRIVER_VERSION_400;
  pded->c = sizeof gadrvfn / sizeof *gadrvfn;
  pded->pdrvfn = const_cast<DRVFN*>(gadrvfn);
  // Each enable makes its semaphore (the engine enables a load once); the
  // glyph set a former enable of the same load built is kept.
  HSEMAPHORE sem = EngCreateSemaphore();
  if (sem == nullptr) return FALSE;
  if (hGlyphSetSemaphore) EngDeleteSemaphore(hGlyphSetSemaphore);
  hGlyphSetSemaphore = sem;
  EngAcquireSemaphore(hGlyphSetSemaphore);
  const BOOL ok = QVCreateGlyphSet();
  EngReleaseSemaphore(hGlyphSetSemaphore);
  return ok;
}
