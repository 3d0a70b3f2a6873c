// The common course of the path entry points.
#include "nt351/render/core/pathentry.h"

#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/core/pathwrite.h"
#include "platform/gdi/engpath.h"

namespace {

// Draws a path as a stroke, a fill or both, deciding for each part whether the printer or the
// engine draws it. A fill first has its size checked; then the brush bounds are taken, the brush
// is selected through the driver's table, the path mode is sent to the channel and the driver's
// path writer finishes. A brush step that answers QV_PAT_DONE hands that part to the matching Eng
// call. Brushes and line attributes act through the device's state, so they are set before the
// path writer runs.
RECTL Bounds(const QVPATHDRV* drv, PATHOBJ* ppo) {
  RECTL rc = QVPathBounds(ppo);
  if (!drv->boundsExclusive) {
    --rc.right;
    --rc.bottom;
  }
  return rc;
}

// The brush of one drawing kind: the mix handed on first, the driver's
// own step after a brush the printer draws with.
INT Brush(const QVPATHDRV* drv, INT object, INT kind, INT fillMode, BRUSHOBJ* pbo, POINTL* org, ULONG mix, RECTL* rc,
          CLIPOBJ* pco) {
  // Both hooks may be NULL. prepare runs whatever patFill then answers; selected runs only for
  // QV_PAT_READY.
  if (drv->prepare) drv->prepare(drv->ctx, mix, kind);
  const INT pat = drv->patFill(drv->ctx, object, fillMode, pbo, org, mix, rc, pco);
  if (pat == QV_PAT_READY && drv->selected) drv->selected(drv->ctx);
  return pat;
}

// The measurement the printer's limit is checked by: 1 to go on, 0 to
// fail, 2 when the path is too large for the printer.
INT CheckSize(const QVPATHDRV* drv, PATHOBJ* ppo, CLIPOBJ* pco) {
  // Path commands are exempt from the limit, so the estimate, which walks the whole path, is not
  // made for them.
  if (drv->pathCommands(drv->ctx, pco)) return 1;
  const LONG est = QVGetPathInfo(ppo);
  if (est == 0) return 0;
  // The limit itself still passes: 32000 gives 1, 32001 gives 2.
  return est > QV_PATH_LIMIT ? 2 : 1;
}

bool WindingToEngine(const QVPATHDRV* drv, FLONG flOptions) {
  return flOptions == FP_WINDINGMODE && drv->windingToEngine(drv->ctx);
}

}  // namespace

BOOL QVStrokePath(const QVPATHDRV* drv, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                  POINTL* pptlBrushOrg, LINEATTRS* pla, ULONG mix) {
  if (ppo == nullptr || !QVSetLineAttrs(drv->dev, pla, pxo)) return FALSE;
  RECTL rc = Bounds(drv, ppo);
  const INT pat = Brush(drv, 1, QV_PATHKIND_LINE, 1, pbo, pptlBrushOrg, mix, &rc, pco);
  if (pat == QV_PAT_FAIL) return FALSE;
  if (pat == QV_PAT_DONE) return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, pla, mix);
  QVPrintChnl(drv->dev->chnl, GS "%ddmG", QV_PATH_STROKE);
  return drv->clipAndPath(drv->ctx, ppo, pco, QV_PATH_STROKE, 0);
}

BOOL QVFillPath(const QVPATHDRV* drv, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                ULONG mix, FLONG flOptions) {
  if (ppo == nullptr) return FALSE;
  const INT size = CheckSize(drv, ppo, pco);
  if (size == 0) return FALSE;
  // Both tests come before Brush, so no brush is selected on the printer for a path the engine
  // draws whole.
  if (size == 2 || WindingToEngine(drv, flOptions))
    return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  RECTL rc = Bounds(drv, ppo);
  const INT pat =
      Brush(drv, 0, QV_PATHKIND_FILL, static_cast<INT>(flOptions), pbo, pptlBrushOrg, mix, &rc, pco);
  if (pat == QV_PAT_FAIL) return FALSE;
  if (pat == QV_PAT_DONE) return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  QVPrintChnl(drv->dev->chnl, GS "%ddmG", QV_PATH_FILL);
  return drv->clipAndPath(drv->ctx, ppo, pco, QV_PATH_FILL, flOptions);
}

BOOL QVStrokeAndFillPath(const QVPATHDRV* drv, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                         BRUSHOBJ* pboStroke, LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mix,
                         FLONG flOptions) {
  if (ppo == nullptr) return FALSE;
  INT drawMode = QV_PATH_FILLSTROKE;
  const INT size = CheckSize(drv, ppo, pco);
  if (size == 0) return FALSE;
  // Too large for the printer: the engine draws fill and outline alike, so
  // a cosmetic outline is not lost.
  if (size == 2)
    return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, pla, pboFill, pptlBrushOrg, mix, flOptions);
  RECTL rc = Bounds(drv, ppo);
  const INT fillMode = static_cast<INT>(flOptions);
  // Only the fill goes to the engine here. The outline still goes to the printer, so the mode
  // drops to stroke alone and the fill's brush is never selected.
  if (WindingToEngine(drv, flOptions)) {
    if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mix, flOptions)) return FALSE;
    drawMode = QV_PATH_STROKE;
  } else {
    const INT pat = Brush(drv, 0, QV_PATHKIND_FILL, fillMode, pboFill, pptlBrushOrg, mix, &rc, pco);
    if (pat == QV_PAT_FAIL) return FALSE;
    if (pat == QV_PAT_DONE) {
      if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mix, flOptions)) return FALSE;
      drawMode = QV_PATH_STROKE;
    }
  }
  // The stroke's brush is selected last, after the fill's brush is selected or the engine has
  // drawn the fill.
  const INT pat = Brush(drv, 1, QV_PATHKIND_LINE, fillMode, pboStroke, pptlBrushOrg, mix, &rc, pco);
  if (pat == QV_PAT_FAIL) return FALSE;
  if (pat == QV_PAT_DONE) {
    if (!EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, pla, mix)) return FALSE;
    // If the engine drew the fill as well, nothing is left for the printer; otherwise only the
    // fill remains to be sent.
    if (drawMode == QV_PATH_STROKE) return TRUE;
    drawMode = QV_PATH_FILL;
  }
  QVPrintChnl(drv->dev->chnl, GS "%ddmG", drawMode);
  if (!QVSetLineAttrs(drv->dev, pla, pxo)) return FALSE;
  return drv->clipAndPath(drv->ctx, ppo, pco, drawMode, flOptions);
}
