// DEVINFO pieces both drivers share.
#include "nt351/render/core/devinfo.h"

// Sets a DEVINFO's dither format, cell size and default palette for raster or vector graphics,
// looking the raster cell up in two parallel tables by pattern size index.
const BYTE cxHTPatSize[16] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16};
const BYTE cyHTPatSize[16] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16};

BOOL QVDevInfoPalette(DEVINFO* pdi, BOOL raster, ULONG htPatSize, ULONG defaultPatSize, HPALETTE* phpal) {
  HPALETTE pal;
  if (raster) {
    pdi->iDitherFormat = BMF_1BPP;
    ULONG size = htPatSize <= HT_PATSIZE_MAX_INDEX ? htPatSize : defaultPatSize;
    // The default may be out of range too, so it is capped before it indexes the 16-entry tables.
    if (size > HT_PATSIZE_MAX_INDEX) size = HT_PATSIZE_MAX_INDEX;
    pdi->cxDither = cxHTPatSize[size];
    pdi->cyDither = cyHTPatSize[size];
    ULONG entries[2] = {RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF)};
    pal = EngCreatePalette(PAL_INDEXED, 2, entries, 0, 0, 0);
  } else {
    pdi->iDitherFormat = BMF_24BPP;
    pdi->cxDither = 0;
    pdi->cyDither = 0;
    pal = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  }
  // On failure the dither fields are already overwritten; only *phpal and hpalDefault stay
  // untouched.
  if (pal == nullptr) return FALSE;
  *phpal = pal;
  pdi->hpalDefault = KrtPaletteValue(pal);
  return TRUE;
}
