// What both drivers tell the engine about the device in its DEVINFO: the
// halftone pattern size a resolution gets and the palette and dither of
// the two graphics modes.
#pragma once
#include "nt351/render/core/devrec.h"

// Cell sizes of the halftone pattern size indexes 0..15.
extern const BYTE cxHTPatSize[16];
extern const BYTE cyHTPatSize[16];

// The halftone pattern size index of the smaller of two resolutions: below
// 180 dpi 3, below 400 5, below 900 7, below 1200 9, below 1800 11, below
// 2400 13, else 15; 2 less when smaller is set.
ULONG PickDefaultHTPatSize(ULONG xDpi, ULONG yDpi, BOOL smaller);

// The dither format, dither cells and default palette of a DEVINFO: in
// raster mode 1 bit a pixel, the cells of pattern size htPatSize (an index
// above 15 takes defaultPatSize) and a palette of black and white; in vector
// mode 24 bits, no cells and an RGB palette. The palette goes to *phpal and
// the DEVINFO; FALSE (nothing made) when it cannot be created.
BOOL QVDevInfoPalette(DEVINFO* pdi, BOOL raster, ULONG htPatSize, ULONG defaultPatSize, HPALETTE* phpal);
