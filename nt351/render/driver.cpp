// The two exports of rendr351 and its function table.
#include "nt351/render/entries.h"
#include "nt351/render/fonts.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "resources/res351.h"

namespace {

#define QV_FN(name) {INDEX_##name, reinterpret_cast<PFN>(name)}
const DRVFN gadrvfn[] = {
    QV_FN(DrvEnablePDEV),    QV_FN(DrvCompletePDEV),      QV_FN(DrvDisablePDEV),   QV_FN(DrvEnableSurface),
    QV_FN(DrvDisableSurface), QV_FN(DrvResetPDEV),        QV_FN(DrvRestartPDEV),   QV_FN(DrvRealizeBrush),
    QV_FN(DrvDitherColor),   QV_FN(DrvStrokePath),        QV_FN(DrvFillPath),      QV_FN(DrvStrokeAndFillPath),
    QV_FN(DrvBitBlt),        QV_FN(DrvCopyBits),          QV_FN(DrvStretchBlt),    QV_FN(DrvTextOut),
    QV_FN(DrvEscape),        QV_FN(DrvQueryFont),         QV_FN(DrvQueryFontTree), QV_FN(DrvQueryFontData),
    QV_FN(DrvSendPage),      QV_FN(DrvStartPage),         QV_FN(DrvEndDoc),        QV_FN(DrvStartDoc),
    QV_FN(DrvGetGlyphMode),
};
#undef QV_FN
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
