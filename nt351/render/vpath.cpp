// The path entry points: strokes and fills set up with their brush and
// written through the clip, or handed back to the engine.
#include "nt351/render/vpath.h"

#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/lineattr.h"
#include "platform/gdi/engpath.h"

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

// The measurement the printer's limit is checked by: 1 to go on, 0 to
// fail, 2 when the path is too large for the printer.
INT CheckSize(PQVPDEV351 pdev, PATHOBJ* ppo, CLIPOBJ* pco) {
  if (pdev->job.highSpeed && !RectClip(pco)) return 1;
  const LONG est = QVGetPathInfo(ppo);
  if (est == 0) return 0;
  return est > QV_PATH_LIMIT ? 2 : 1;
}

bool WindingToEngine(PQVPDEV351 pdev, FLONG flOptions) {
  return flOptions == FP_WINDINGMODE &&
         (!(pdev->caps.caps1 & QV_CAP_PATHS) || (!(pdev->caps.caps1 & QV_CAP_FILL_RULE) && pdev->job.highSpeed != 1));
}

}  // namespace

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* pla, ULONG mix) {
  bool dead = false;
  PQVPDEV351 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  if (ppo == nullptr || !QVSetLineAttrs(QVDevice(pdev), pla, pxo)) return FALSE;
  RECTL rc = QVPathBounds(ppo);
  const INT pat = QVPatFill(QVDevice(pdev), 1, pbo, pptlBrushOrg, mix, &rc, pco, &kStroke);
  if (pat == QV_PAT_FAIL) return FALSE;
  if (pat == QV_PAT_DONE) return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, pla, mix);
  QVPrintChnl(&pdev->chnl, GS "%ddmG", 0);
  return ClipAndPath(pdev, ppo, pco, QV_PATH_STROKE, 0);
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                 FLONG flOptions) {
  bool dead = false;
  PQVPDEV351 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  if (ppo == nullptr) return FALSE;
  const INT size = CheckSize(pdev, ppo, pco);
  if (size == 0) return FALSE;
  if (size == 2 || WindingToEngine(pdev, flOptions))
    return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  RECTL rc = QVPathBounds(ppo);
  const INT pat = QVPatFill(QVDevice(pdev), static_cast<INT>(flOptions), pbo, pptlBrushOrg, mix, &rc, pco, &kFill);
  if (pat == QV_PAT_FAIL) return FALSE;
  if (pat == QV_PAT_DONE) return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  QVPrintChnl(&pdev->chnl, GS "%ddmG", 1);
  return ClipAndPath(pdev, ppo, pco, QV_PATH_FILL, flOptions);
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mix, FLONG flOptions) {
  bool dead = false;
  PQVPDEV351 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  if (ppo == nullptr) return FALSE;
  INT drawMode = QV_PATH_FILLSTROKE;
  const INT size = CheckSize(pdev, ppo, pco);
  if (size == 0) return FALSE;
  // Too large for the printer: the engine draws fill and outline alike, so
  // a cosmetic outline is not lost.
  if (size == 2)
    return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, pla, pboFill, pptlBrushOrg, mix, flOptions);
  RECTL rc = QVPathBounds(ppo);
  if (WindingToEngine(pdev, flOptions)) {
    if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mix, flOptions)) return FALSE;
    drawMode = QV_PATH_STROKE;
  } else {
    const INT pat = QVPatFill(QVDevice(pdev), static_cast<INT>(flOptions), pboFill, pptlBrushOrg, mix, &rc, pco, &kFill);
    if (pat == QV_PAT_FAIL) return FALSE;
    if (pat == QV_PAT_DONE) {
      if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mix, flOptions)) return FALSE;
      drawMode = QV_PATH_STROKE;
    }
  }
  const INT pat = QVPatFill(QVDevice(pdev), static_cast<INT>(flOptions), pboStroke, pptlBrushOrg, mix, &rc, pco, &kStroke);
  if (pat == QV_PAT_FAIL) return FALSE;
  if (pat == QV_PAT_DONE) {
    if (!EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, pla, mix)) return FALSE;
    if (drawMode == QV_PATH_STROKE) return TRUE;
    drawMode = QV_PATH_FILL;
  }
  QVPrintChnl(&pdev->chnl, GS "%ddmG", drawMode);
  if (!QVSetLineAttrs(QVDevice(pdev), pla, pxo)) return FALSE;
  return ClipAndPath(pdev, ppo, pco, drawMode, flOptions);
}

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
  PQVPDEV351 pdev = QVCheckPDev(psoTarget ? psoTarget->dhpdev : nullptr);
  if (pdev == nullptr) return FALSE;
  pdev->psoCurrent = psoTarget;
  return QVRealizeBrush(pbo, psoPattern, pxlo, iHatch);
}
