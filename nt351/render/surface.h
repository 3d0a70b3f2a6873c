// Drawing surfaces of a device record and the strip scan that sends a
// finished raster page or band.
#pragma once
#include "nt351/render/pdev.h"

// Hooks of the raster bitmap: bit-block transfer, stretching, text output.
#define QV_HOOKS_RASTER 0x0B
#define QV_HOOKS_JOURNAL 0x08
#define QV_HOOKS_VECTOR 0x46B
#define QV_HOOKS_VECTOR_SF 0x4EB
#define QV_STRIP_MAX 0xFFFF

// Rows per strip of a bitmap of cx pixels and cy rows: at most 65535
// bytes, a multiple of 16 rows when the bitmap is taller than one strip,
// and always at least one row.
LONG QVStripRows(LONG cx, LONG cy);
// The colour and mode commands that precede every strip scan.
void QVRasterPrologue(PQVPDEV351 pdev);
// Sends the non-blank parts of rows rows of a 1-bpp top-down bitmap as
// image commands at page offset (ox, oy). The bits are inverted in place.
void QVScanStrips(PQVPDEV351 pdev, SURFOBJ* pso, LONG rows, LONG ox, LONG oy);
// Replays the journal of one page band by band and sends each band;
// the last replay's result.
BOOL QVJournal(PQVPDEV351 pdev, SURFOBJ* psoJournal);
