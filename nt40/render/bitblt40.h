// Bit-block output of rendr40: blits and copies onto the device surface as
// 1-bpp images, gray-scale images, filled rectangles and pattern fills,
// combined by the printer's raster operations; on printers without them,
// through background mode and brush selection. The device surface cannot
// be read back: the engine gets white (or black while an operation asks
// for it) and the driver orders its output so the printer combines it.
#pragma once
#include "nt40/render/pdev40.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"

// The pattern numbers of a captured brush tile: the page's, and that of a
// form being created.
#define QV40_TILE_PATTERN 160
#define QV40_TILE_PATTERN_FORM 176

// The dispatchers: QVNewBitBlt for printers with raster operations,
// QVBitBlt for the others. The target surface's device is checked already.
BOOL QVNewBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                 POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL QVBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
              POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);

// A 1-bpp bitmap whose two colours are black and white, with its colours
// loaded into htPalette (entry 0: the colour of bit value 0).
BOOL QVIsHTCompatibleSurfObj(PQVPDEV40 pdev, SURFOBJ* pso, XLATEOBJ* pxlo);
// Sends a halftone-compatible 1-bpp source with its top-left pixel at
// (x, y), complemented from a copy where its palette asks.
BOOL QVOutputHTCompatibleBits(PQVPDEV40 pdev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert);
// Sends an 8-bpp top-down gray bitmap as a gray-scale image at (x, y) over
// width x height target pixels; mode 10 (row difference) or 11 (block
// transform), table kind 1 or 2 (the coarser transform). FALSE when its
// work buffer cannot be had or a band cannot be coded; an image begun is
// ended first.
BOOL QVOutputGrayscaleBits(PQVPDEV40 pdev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, LONG width, LONG height,
                           BOOL invert, LONG xres, LONG yres, INT mode, INT tableKind);

// The surface's device record, or NULL with last error 87.
PQVPDEV40 GetOurPDEV(SURFOBJ* pso);

// The shared helpers' view of the record's halftone blit state.
void QVHtBlt40(PQVPDEV40 pdev, QVHTBLT* out);
