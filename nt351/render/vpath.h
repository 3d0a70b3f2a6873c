// Paths and clipping: engine paths written as the printer's path or figure
// commands, clip regions applied as a clip rectangle, a clip path or a list
// of rectangles, and the hand-back to the engine for what the printer
// cannot take.
#pragma once
#include "nt351/render/pdev.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/lineattrs.h"
#include "platform/gdi/pathobj.h"
#include "platform/gdi/xformobj.h"

// Calls each(rect) for the rectangles of a clip region in the engine's
// order, while the channel is alive; each returns false to stop early, and
// then so does this.
template <class Each>
bool QVForEachClipRect(PQVPDEV351 pdev, CLIPOBJ* pco, Each&& each) {
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
  struct {
    ULONG c;
    RECTL r[1];
  } e;
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(pco, sizeof e, reinterpret_cast<ULONG*>(&e));
    if (e.c == 0) break;
    if (!each(e.r[0])) return false;
  } while (more && pdev->chnl.jobId >= 0);
  return true;
}


// Largest size estimate the printer takes in one path.
#define QV_PATH_LIMIT 32000

// QVCommonPath modes.
#define QV_PATH_STROKE 0
#define QV_PATH_FILL 1
#define QV_PATH_FILLSTROKE 2
#define QV_PATH_CLIP 3
#define QV_PATH_CLIP2 4

// QVbDoClipObj results.
#define QV_CLIP_NONE 0
#define QV_CLIP_RECT 1
#define QV_CLIP_ENUM 3
#define QV_CLIP_PATH (-1)

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, ULONG mix);
BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                 FLONG flOptions);
BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mix,
                          FLONG flOptions);

// Size estimate of a path, or 0 when the printer cannot take it.
LONG QVGetPathInfo(PATHOBJ* ppo);
// Writes the path in one of the modes; 1, or 0 on failure
// (ERROR_INVALID_PARAMETER for a path the printer cannot take).
INT QVCommonPath(PQVPDEV351 pdev, PATHOBJ* ppo, INT mode, FLONG flOptions);
// Applies the clip region; prclOut (may be NULL) gets its bounds where
// they matter. rectPath 1 writes a complex clip's bounds as a rectangle
// path.
INT QVbDoClipObj(PQVPDEV351 pdev, CLIPOBJ* pco, RECTL* prclOut, INT rectPath);
// Fills the clip's rectangles (clip result QV_CLIP_ENUM) or else the target
// rectangle with rectangle commands.
void QVFillClipRects(PQVPDEV351 pdev, CLIPOBJ* pco, INT clip, const RECTL* prclTrg);
