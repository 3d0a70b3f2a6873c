// rendr40's clip and path writers: the engine's clip applied as the
// printer's clip rectangle, as rectangles one by one or as a clip path, and
// engine paths sent as path commands or as the polygon, curve and polyline
// figure commands.
#pragma once
#include "nt40/render/pdev40.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/pathobj.h"

// Points one polyline command holds.
#define QV40_LINE_POINTS 16381
// Subpaths the polygon command takes; more go out in the curve form.
#define QV40_POLYGON_SUBPATHS 128

// Applies the clip (NULL: none); prclOut (may be NULL) gets its bounds in
// device pixels. QV_CLIP_NONE, QV_CLIP_RECT, QV_CLIP_ENUM (the caller
// enumerates the rectangles) or QV_CLIP_PATH (the caller ends its drawing
// with GS "1cmE").
INT QVbDoClipObj(PQVPDEV40 pdev, CLIPOBJ* pco, RECTL* prclOut);
// Sends the path in a path mode (QV_PATH_STROKE, _FILL, _FILLSTROKE or
// _CLIP); 1, or 0 with last error 87 when a curve batch does not hold whole
// curves (nothing is sent then), or 0 when memory is short.
INT QVCommonPath(PQVPDEV40 pdev, PATHOBJ* ppo, INT mode, FLONG flOptions);
// The figure forms of QVCommonPath without path commands. counts: each
// subpath's point count, its first point included (bit 31: an open subpath
// of a stroke).
void OutPathWithLine(PATHOBJ* ppo, QVCHNL* chnl);
void OutPathWithPolygon(PATHOBJ* ppo, QVCHNL* chnl, const ULONG* counts, ULONG subpaths);
void OutPathWithBezier(PATHOBJ* ppo, QVCHNL* chnl, const ULONG* counts, ULONG subpaths, BOOL stroke);
