// The brush and path entry points: brushes realised, strokes, fills and both, set up with their brush
// and written through the clip by the path writer, or handed back to the
// engine for what the printer cannot take.
#pragma once
#include "nt351/render/core/clip.h"
#include "nt351/render/core/pathwrite.h"
#include "nt351/render/pdev.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/lineattrs.h"
#include "platform/gdi/pathobj.h"
#include "platform/gdi/xformobj.h"

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch);
BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, ULONG mix);
BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                 FLONG flOptions);
BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mix,
                          FLONG flOptions);
