// Brush selection of rendr40: a solid colour as a gray level or 8-bit
// value, a hatch downloaded once a page as a printer pattern, an 8 x 8
// black-and-white pattern as the user pattern; and word to the caller when
// the engine is to draw instead.
#pragma once
#include "nt40/render/pdev40.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"

// The printer's pattern made from a brush.
#define QV40_USER_PATTERN 160

// Selects the brush for object 0 (area fills) or 1 (lines, source and
// pattern blits): QV_PAT_FAIL, QV_PAT_READY, or QV_PAT_DONE when the
// caller's own drawing command is not to be sent (with punt set: the engine
// is to draw). rop: a ROP4, or a MIX on printers without raster operations.
// prclBounds in device pixels; invert: the brush's two colours swapped.
INT QVPatFill(PQVPDEV40 pdev, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG rop, RECTL* prclBounds, BOOL invert,
              BOOL punt, CLIPOBJ* pco, INT object, SURFOBJ* psoMask, POINTL* pptlMask);
// A tile of tileWidth x tileHeight pixels repeating the complemented first
// bytes of eight pattern rows (32 bits apart), in reverse order with flip;
// pool memory the caller frees, NULL when memory is short.
BYTE* PatternFill(const BYTE* bits, BOOL flip, ULONG width, ULONG height, ULONG tileWidth, ULONG tileHeight);
