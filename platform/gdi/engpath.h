// The engine's own path drawing for calls a driver hands back: strokes and
// fills of a PATHOBJ with a brush, through the clip region, into engine
// bitmaps. On a device surface the engine draws into a scratch bitmap of
// the area and hands that to the driver's DrvCopyBits.
#pragma once
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/lineattrs.h"
#include "platform/gdi/pathobj.h"
#include "platform/gdi/xformobj.h"

// Fill options.
#define FP_ALTERNATEMODE 1
#define FP_WINDINGMODE 2

// FALSE with ERROR_INVALID_PARAMETER for a missing surface, path or brush,
// or a surface the engine cannot draw on (no bits and no DrvCopyBits).
KRT_API BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                           POINTL* pptlBrushOrg, LINEATTRS* plineattrs, ULONG mix);
KRT_API BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix,
                         FLONG flOptions);
// A one-pixel cosmetic line from (x1, y1) to (x2, y2), device pixels,
// drawn as a stroke of a two-point path; prclBounds is not needed.
KRT_API BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                       RECTL* prclBounds, ULONG mix);
KRT_API BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                  LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mix,
                                  FLONG flOptions);
