// Brush realisation of rendr40: the driver's copy of a hatch or pattern
// brush, the same record as rendr351's, made by the shared brush code.
#include "nt351/render/core/brush.h"
#include "nt40/render/entries40.h"

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
  PQVPDEV40 pdev = QVSurfPDev40(psoTarget);
  if (pdev == nullptr) return FALSE;
  pdev->currentSurface = psoTarget;
  return QVRealizeBrush(pbo, psoPattern, pxlo, iHatch);
}
