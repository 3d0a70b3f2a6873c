// The bitmap output of the command generation: 1-bpp bitmaps sent as
// image commands, the engine's halftoning onto the device surface, masks
// sent ahead of a masked operation and in the printer's ROP logic mode, and
// colour and gray sources sent as gray-scale images the printer halftones.
#pragma once
#include <initializer_list>

#include "nt351/render/core/devrec.h"
#include "nt351/render/core/raster.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"

// Halftone block flags.
#define QV_HT_ENGINE 0x01   // an engine halftone blit is under way
#define QV_HT_MASKOUT 0x10  // a mask is being sent
#define QV_HT_MASKED 0x20   // a masked output is pending

// Set by a masked blit whose background ROP3 is NOTSRCCOPY or SRCPAINT:
// a read-back of the device surface then starts from colour 0.
extern BOOL bZeroSurf;

// rendr351's halftone block as the shared helpers see it (all NULL for
// none).
void QVHtBltOf(QVHTBLOCK* ht, QVHTBLT* out);
// Memory of the driver's copies of caller data (size 0 counts as 1).
PVOID QVUserAlloc(const QVHTBLT* htb, SIZE_T cb);
void QVUserFree(const QVHTBLT* htb, PVOID p);

// --- Bitmap helpers (bitmaps.cpp) ----------------------------------------------------
// A bitmap surface with bits of its own (the device surface has none).
inline bool QVIsBitmapSurface(const SURFOBJ* pso) { return pso && pso->iType == STYPE_BITMAP && pso->pvScan0; }
// The source rectangle of an unstretched blit: the target's size from the
// source point, (0, 0) when there is none.
inline RECTL QVBltSourceRect(const POINTL* pptlSrc, const RECTL* prclTrg) {
  const LONG x = pptlSrc ? pptlSrc->x : 0, y = pptlSrc ? pptlSrc->y : 0;
  return RECTL{x, y, x + (prclTrg->right - prclTrg->left), y + (prclTrg->bottom - prclTrg->top)};
}
// Whether a raster operation is one of a set the caller names.
inline bool QVRopIn(ULONG rop, std::initializer_list<ULONG> set) {
  for (ULONG s : set)
    if (s == rop) return true;
  return false;
}

// A mask's bits kept while a masked blit changes them in place, so that the
// caller gets them back as they came.
typedef struct QVMASKSAVE {
  const QVHTBLT* htb;
  BYTE* copy;  // NULL: nothing kept
  BYTE* low;   // the mask's bits from their lowest address
  size_t size;
} QVMASKSAVE;
// Keeps a copy of the mask's bits (nothing for a mask without bits); FALSE
// when the copy cannot be had.
BOOL QVMaskTake(QVMASKSAVE* keep, const QVHTBLT* htb, SURFOBJ* psoMask);
// Puts the kept bits back.
void QVMaskRestore(const QVMASKSAVE* keep);
// Puts the kept bits back and frees the copy.
void QVMaskRelease(QVMASKSAVE* keep);
// Complements every byte of a mask's bits in place.
void QVMaskComplement(SURFOBJ* psoMask);

// The placement test of direct output: a source bitmap at source point
// (0, 0) whose size is the target rectangle's, inside the target surface.
BOOL QVDirectPlacement(SURFOBJ* psoTrg, SURFOBJ* psoSrc, const RECTL* prclTrg, const POINTL* pptlSrc);
// The source (within prclSrc, or the whole source when NULL) turned gray
// and stretched into a new 8-bpp top-down bitmap of cx x cy (flipped on
// the axes asked for); the caller's table or bits are never changed.
// NULL on failure; the caller deletes *phbm.
// save: where the source's own table or bits wait meanwhile (NULL: a
// record of the call's own).
SURFOBJ* QVGrayBitmap(QVDEV* dev, QVSRCSAVE* save, SURFOBJ* psoSrc, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                      const RECTL* prclSrc, POINTL* pptlMask, LONG cx, LONG cy, BOOL flipX, BOOL flipY, ULONG iMode,
                      HBITMAP* phbm);
// The source (within prclSrc, or all of it when NULL) turned gray at the
// target's size and sent as a gray-scale image at the target's top-left,
// at the printer's resolution.
BOOL QVGrayOut(QVDEV* dev, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL* prclSrc,
               POINTL* pptlMask, const RECTL* prclTrg, BOOL invert);
// The rectangle commands of a fill: the clip's rectangles when it is to be
// enumerated, else the target (a one-pixel target keeps its right and
// bottom edges).
void QVBltFill(QVDEV* dev, CLIPOBJ* pco, INT clip, const RECTL* prclTrg);

// --- Stretching (bitmaps.cpp) ---------------------------------------------------------
// A driver's gray-scale image of a stretch: the gray bitmap to go out at
// (x, y) over cx x cy target pixels, at hres x vres, conversion kind 10 or
// 11 with its option.
typedef BOOL (*QV_GRAYOUT)(QVDEV* dev, SURFOBJ* gray, CLIPOBJ* pco, LONG x, LONG y, LONG cx, LONG cy, LONG hres,
                           LONG vres, INT kind, INT option);
// How a driver's stretch goes on in vector mode.
typedef struct QVSTRETCHSET {
  BOOL grayRoad;    // the source goes out as a gray-scale image the printer halftones
  BOOL scaledGray;  // the model scales gray-scale images itself
  QV_GRAYOUT grayOut;
  QVSRCSAVE* save;  // where the source's own table or bits wait (NULL: the call's own record)
} QVSTRETCHSET;
// The body of DrvStretchBlt once the driver has found its device: in
// raster mode the engine halftones into the page (the screen fixed to the
// page); otherwise a mask goes out first, then the engine halftones onto
// the device surface or the source becomes a gray-scale image sized by the
// scale of each axis.
BOOL QVStretchBlt(QVDEV* dev, const QVSTRETCHSET* set, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                  CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                  RECTL* prclSrc, POINTL* pptlMask);
// The engine is to halftone every colour.
#define QV_DITHER_HALFTONE 2
ULONG QVDitherColor(ULONG iMode, ULONG rgb, ULONG* pul);

// --- Halftone and 1-bpp output (halftone.cpp) -----------------------------------
BOOL QVHalftoneBlt(QVDEV* dev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclTrg, RECTL* prclSrc,
                   POINTL* pptlMask, BOOL invert);
BOOL QVIsHTCompatibleSurfObj(QVDEV* dev, SURFOBJ* pso, XLATEOBJ* pxlo);
BOOL QVOutputHTCompatibleBits(QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert);
// Sends the mask of a masked operation ahead of it (kind 1: stretched to
// the target first) and marks the halftone block's masked output pending.
BOOL QVPreMask(QVDEV* dev, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
               RECTL* prclTrg, POINTL* pptlMask, INT kind);
// Ends the masked output QVPreMask began.
void QVPostMask(QVDEV* dev);
// The gray conversion in place, on the table the translation points to
// (1, 4 and 8 bpp) or on the surface's bits.
void QVTransColor(SURFOBJ* pso, XLATEOBJ* pxlo);
// The same on copies in the driver's memory that take the place of the
// caller's table or bits, which wait in *save (its three fields cleared
// first; a copy that cannot be had leaves the source unchanged and its
// field 0). RestoreSrc puts them back and frees the copies.
void QVTransColor(const QVHTBLT* htb, QVSRCSAVE* save, SURFOBJ* pso, XLATEOBJ* pxlo);
void RestoreSrc(const QVHTBLT* htb, QVSRCSAVE* save, SURFOBJ* pso, XLATEOBJ* pxlo);
// The rows of a 1-bpp bitmap as the printer is to get them: inverted when
// asked, with the bits past the width 0. The bitmap is only read: the
// image coders take its rows through the form, which says what changes.
typedef struct QVPRINTERROWS {
  const BYTE* scan0;  // the bitmap's first row
  LONG delta;         // its row step
  LONG cx, cy;
  QVROWFORM form;  // as they stand where the bitmap's own rows do
} QVPRINTERROWS;
// Fills *rows for pso.
void QVPrinterBits(SURFOBJ* pso, BOOL invert, QVPRINTERROWS* rows);
// Sends the rows at (x, y): per clip rectangle when the clip is to be
// enumerated, else in 64 KB strips.
void QVSendMonoRows(QVDEV* dev, const QVPRINTERROWS* rows, CLIPOBJ* pco, INT clip, LONG x, LONG y, BOOL compress);
// A copy of a bitmap's bits (from their lowest address) with the copy's
// first row; NULL when it cannot be had. Freed with QVUserFree.
BYTE* QVCopyBits(const QVHTBLT* htb, SURFOBJ* pso, BYTE** pScan0);

// --- Gray-scale images (graybmp.cpp) -----------------------------------------------
// The conversion command of a gray image: kind 10 the lossless row
// difference, 11 the block transform (option 2 its coarse form).
void QVSendGrayConversion(QVDEV* dev, INT kind, INT option);
// Rows of one band of 8-bit rows of stride bytes: at most 64 KB, a multiple
// of 4 rows, at least one row.
LONG QVGrayBandRows(LONG stride);
// A zero-filled work buffer (GlobalFree) for the bands of a width x height
// image of stride bytes a row coded with a DSTBand method: never smaller
// than the method's worst case for one band. NULL for a size the band
// coder cannot take (width 0 or above 65535, stride below width) or when
// memory is short.
BYTE* QVGrayBandBuffer(LONG width, LONG height, LONG stride, INT method);
// The image's rows in bands while the channel lives: each coded ("cr{I")
// or, when coding does not shorten it, plain ("cu{I", width bytes a row,
// the stride's padding left out). work comes from QVGrayBandBuffer.
void QVSendGrayBands(QVDEV* dev, const BYTE* bits, LONG width, LONG height, LONG stride, INT method, BOOL invert,
                     BYTE* work);
BOOL QVOutputGrayscaleBits(QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert, LONG hres,
                           LONG vres, INT kind, INT option, BOOL scaled, LONG cxTarget, LONG cyTarget);

// --- Masks and the ROP logic mode (halftone.cpp) ----------------------------------
BOOL NewOutputHTCompatibleBits(QVDEV* dev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert);
SURFOBJ* StretchMask(QVDEV* dev, SURFOBJ* psoMask, HBITMAP* phbm, const RECTL* prclTrg);
// A caller's mask stretched to a target's size: a new 1-bpp top-down
// engine bitmap (creation flags BMF_TOPDOWN | flags) and its locked
// surface, both NULL when nothing was made.
struct QVFITMASK {
  HBITMAP hbm;
  SURFOBJ* so;
};
#define QV_FIT_FAILED (-1)  // creation, lock or stretch failed; nothing is left made
#define QV_FIT_EMPTY 0      // no mask or an empty target: nothing to draw
#define QV_FIT_DRAWN 1      // fit holds the stretched mask
INT QVFitMask(SURFOBJ* psoMask, const RECTL* prclTrg, FLONG flags, ULONG iMode, POINTL* pptlHTOrg, QVFITMASK* fit);
// Unlocks and deletes what QVFitMask made (nothing for an empty fit).
void QVFreeFitMask(QVFITMASK* fit);
BOOL DownLoadMask(QVDEV* dev, SURFOBJ* psoMask, CLIPOBJ* pco, LONG x, LONG y, BOOL invert);
