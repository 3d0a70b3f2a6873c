// What both drivers tell the engine about the device in its DEVINFO: the
// halftone pattern size a resolution gets and the palette and dither of
// the two graphics modes.
#pragma once
#include "nt351/render/core/devrec.h"
#include "settings/htinfo.h"

// Cell sizes of the halftone pattern size indexes 0..15.
extern const BYTE cxHTPatSize[16];
extern const BYTE cyHTPatSize[16];

// The pattern size a resolution gets (PickDefaultHTPatSize) and the
// built-in halftone block are the settings library's, shared with the
// user-interface DLLs.

// The dither format, dither cells and default palette of a DEVINFO: in
// raster mode 1 bit a pixel, the cells of pattern size htPatSize (an index
// above 15 takes defaultPatSize) and a palette of black and white; in vector
// mode 24 bits, no cells and an RGB palette. The palette goes to *phpal and
// the DEVINFO; FALSE (nothing made) when it cannot be created.
BOOL QVDevInfoPalette(DEVINFO* pdi, BOOL raster, ULONG htPatSize, ULONG defaultPatSize, HPALETTE* phpal);
