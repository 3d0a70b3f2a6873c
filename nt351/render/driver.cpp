// The two exports of rendr351 and its function table.
#include "nt351/render/entries.h"
#include "nt351/render/fonts.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "resources/res351.h"

namespace {

// Each entry is checked against its index's type: a function whose
// signature differs from what the engine calls it with does not compile.
const DRVFN gadrvfn[] = {
    KRT_DRVFN(DrvEnablePDEV),     KRT_DRVFN(DrvCompletePDEV), KRT_DRVFN(DrvDisablePDEV),
    KRT_DRVFN(DrvEnableSurface),  KRT_DRVFN(DrvDisableSurface), KRT_DRVFN(DrvResetPDEV),
    KRT_DRVFN(DrvRestartPDEV),    KRT_DRVFN(DrvRealizeBrush), KRT_DRVFN(DrvDitherColor),
    KRT_DRVFN(DrvStrokePath),     KRT_DRVFN(DrvFillPath),     KRT_DRVFN(DrvStrokeAndFillPath),
    KRT_DRVFN(DrvBitBlt),         KRT_DRVFN(DrvCopyBits),     KRT_DRVFN(DrvStretchBlt),
    KRT_DRVFN(DrvTextOut),        KRT_DRVFN(DrvEscape),       KRT_DRVFN(DrvQueryFont),
    KRT_DRVFN(DrvQueryFontTree),  KRT_DRVFN(DrvQueryFontData), KRT_DRVFN(DrvSendPage),
    KRT_DRVFN(DrvStartPage),      KRT_DRVFN(DrvEndDoc),       KRT_DRVFN(DrvStartDoc),
    KRT_DRVFN(DrvGetGlyphMode),
};
static_assert(sizeof gadrvfn / sizeof *gadrvfn == 25);


}  // namespace

// The model data, paper strings and command blocks travel inside the DLL.
KRT_RES351_CARRY()

// The caller's block must hold the whole record: with 64-bit table pointers
// that is 16 bytes, not the 12 of a 32-bit build.
KRT_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion != DDI_DRIVER_VERSION_351 || cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = DDI_DRIVER_VERSION_351;
  pded->c = sizeof gadrvfn / sizeof *gadrvfn;
  pded->pdrvfn = const_cast<DRVFN*>(gadrvfn);
  QVLocInitGlyphSet();
  return QVLocCreateGlyphSet();
}

KRT_EXPORT void DrvDisableDriver(void) { QVLocFreeGlyphSet(); }
