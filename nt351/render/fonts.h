// Device fonts: the DLL-wide glyph set and the per-record metric table.
#pragma once
#include "nt351/render/pdev.h"

void QVLocInitGlyphSet(void);
BOOL QVLocCreateGlyphSet(void);
void QVLocFreeGlyphSet(void);
// Loads (or frees) the device-font metrics of the record; 1 or 0.
INT QVLocLoadIFIMetrics(PQVPDEV351 pdev, INT mode);
void QVLocFreeIFIMetrics(PQVPDEV351 pdev, INT mode);
