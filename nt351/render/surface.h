// Drawing surfaces of a device record and the journal replay of a band.
#pragma once
#include "nt351/render/core/raster.h"
#include "nt351/render/pdev.h"

// Hooks of the raster bitmap: bit-block transfer, stretching, text output.
#define QV_HOOKS_RASTER 0x0B
#define QV_HOOKS_JOURNAL 0x08
#define QV_HOOKS_VECTOR 0x46B
#define QV_HOOKS_VECTOR_SF 0x4EB

// Replays the journal of one page band by band and sends each band;
// the last replay's result.
BOOL QVJournal(PQVPDEV351 pdev, SURFOBJ* psoJournal);
