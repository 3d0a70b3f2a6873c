// The path entry points: strokes and fills set up with their brush and
// written through the clip, or handed back to the engine.
#include "nt351/render/vpath.h"

#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/pathentry.h"

namespace {

// A path's fill and stroke select their brush as object 0 and 1.
const QVPATFILLOPT kFill{0, 1, 0, QV_ROPKIND_PATH, nullptr, nullptr};
const QVPATFILLOPT kStroke{0, 1, 1, QV_ROPKIND_PATH, nullptr, nullptr};

bool RectClip(const CLIPOBJ* pco) {
  return pco && (pco->iDComplexity == DC_RECT || (pco->iDComplexity == DC_COMPLEX && pco->iMode == TC_RECTANGLES));
}

// Writes the path through the clip: once per clip rectangle when the clip
// is to be enumerated, else once (rectangular clips without the path
// commands' high-speed form). The high-speed setting is put back on every
// way out.
BOOL ClipAndPath(PQVPDEV351 pdev, PATHOBJ* ppo, CLIPOBJ* pco, INT mode, FLONG flOptions) {
  const INT clip = QVbDoClipObj(QVDevice(pdev), pco, nullptr, 0);
  if (clip == QV_CLIP_ENUM) {
    const bool all = QVForEachClipRect(&pdev->chnl, pco, [&](const RECTL& r) {
      QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, &r);
      return QVCommonPath(QVDevice(pdev), ppo, mode, flOptions) != FALSE;
    });
    if (!all) return FALSE;
  } else {
    const LONG saved = pdev->job.highSpeed;
    if (RectClip(pco)) pdev->job.highSpeed = 0;
    const INT ok = QVCommonPath(QVDevice(pdev), ppo, mode, flOptions);
    pdev->job.highSpeed = saved;
    if (!ok) return FALSE;
  }
  if (clip == QV_CLIP_PATH) QVPrintChnl(&pdev->chnl, GS_C_1cmE);
  return TRUE;
}

PQVPDEV351 Begin(SURFOBJ* pso, bool* dead) {
  PQVPDEV351 pdev = QVCheckPDev(pso ? pso->dhpdev : nullptr);
  if (pdev == nullptr) return nullptr;
  pdev->psoCurrent = pso;
  *dead = pdev->chnl.jobId < 0;
  return pdev;
}

INT PatFill(void* ctx, INT object, INT fillMode, BRUSHOBJ* pbo, POINTL* org, ULONG mix, RECTL* rc, CLIPOBJ* pco) {
  auto pdev = static_cast<PQVPDEV351>(ctx);
  return QVPatFill(QVDevice(pdev), fillMode, pbo, org, mix, rc, pco, object ? &kStroke : &kFill);
}

BOOL ClipAndPathOf(void* ctx, PATHOBJ* ppo, CLIPOBJ* pco, INT mode, FLONG flOptions) {
  return ClipAndPath(static_cast<PQVPDEV351>(ctx), ppo, pco, mode, flOptions);
}

// High-speed path commands take any size, except under a rectangular clip
// where the figure commands are used.
BOOL PathCommands(void* ctx, CLIPOBJ* pco) {
  return static_cast<PQVPDEV351>(ctx)->job.highSpeed && !RectClip(pco);
}

BOOL WindingToEngine(void* ctx) {
  auto pdev = static_cast<PQVPDEV351>(ctx);
  return !(pdev->caps.caps1 & QV_CAP_PATHS) || (!(pdev->caps.caps1 & QV_CAP_FILL_RULE) && pdev->job.highSpeed != 1);
}

QVPATHDRV Driver(PQVPDEV351 pdev) {
  return QVPATHDRV{QVDevice(pdev), pdev, PatFill, nullptr, nullptr, ClipAndPathOf, PathCommands, WindingToEngine, 1};
}

}  // namespace

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* pla, ULONG mix) {
  bool dead = false;
  PQVPDEV351 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  const QVPATHDRV drv = Driver(pdev);
  return QVStrokePath(&drv, pso, ppo, pco, pxo, pbo, pptlBrushOrg, pla, mix);
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                 FLONG flOptions) {
  bool dead = false;
  PQVPDEV351 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  const QVPATHDRV drv = Driver(pdev);
  return QVFillPath(&drv, pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mix, FLONG flOptions) {
  bool dead = false;
  PQVPDEV351 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  const QVPATHDRV drv = Driver(pdev);
  return QVStrokeAndFillPath(&drv, pso, ppo, pco, pxo, pboStroke, pla, pboFill, pptlBrushOrg, mix, flOptions);
}

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
  PQVPDEV351 pdev = QVCheckPDev(psoTarget ? psoTarget->dhpdev : nullptr);
  if (pdev == nullptr) return FALSE;
  pdev->psoCurrent = psoTarget;
  return QVRealizeBrush(pbo, psoPattern, pxlo, iHatch);
}
