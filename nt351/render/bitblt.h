// Bit-block output of rendr351 in vector mode: the dispatch of the
// bit-block entry points, 1-bpp bitmaps sent as image commands, the
// engine's halftoning onto the device surface, masks sent ahead of a
// masked operation, colour and gray sources sent as gray-scale images the
// printer halftones, and the second bit-block path of the printer's ROP
// logic mode.
#pragma once
#include "nt351/render/pdev.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"

// Halftone block flags.
#define QV_HT_ENGINE 0x01   // an engine halftone blit is under way
#define QV_HT_MASKOUT 0x10  // a mask is being sent
#define QV_HT_MASKED 0x20   // a masked output is pending

// Set by a masked blit whose background ROP3 is NOTSRCCOPY or SRCPAINT:
// a read-back of the device surface then starts from colour 0.
extern BOOL bZeroSurf;

// --- Entry points and dispatch (bitblt.cpp) -------------------------------------
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
// The bit-block transfer of a checked device record, for the driver's own
// drawing (a brush's pattern bitmap): DrvBitBlt without the record check.
BOOL QVDeviceBlt(PQVPDEV351 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL QVBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
              POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);

// The placement test of direct output: a source bitmap at source point
// (0, 0) whose size is the target rectangle's, inside the target surface.
BOOL QVDirectPlacement(SURFOBJ* psoTrg, SURFOBJ* psoSrc, const RECTL* prclTrg, const POINTL* pptlSrc);
// The source (within prclSrc, or the whole source when NULL) turned gray
// and stretched into a new 8-bpp top-down bitmap of cx x cy (flipped on
// the axes asked for); the caller's table or bits are never changed.
// NULL on failure; the caller deletes *phbm.
SURFOBJ* QVGrayBitmap(SURFOBJ* psoSrc, SURFOBJ* psoMask, XLATEOBJ* pxlo, const RECTL* prclSrc, POINTL* pptlMask,
                      LONG cx, LONG cy, BOOL flipX, BOOL flipY, ULONG iMode, HBITMAP* phbm);
// The rectangle commands of a fill: the clip's rectangles when it is to be
// enumerated, else the target (a one-pixel target keeps its right and
// bottom edges).
void QVBltFill(PQVPDEV351 pdev, CLIPOBJ* pco, INT clip, const RECTL* prclTrg);

// --- Halftone and 1-bpp output (halftone.cpp) -----------------------------------
BOOL QVHalftoneBlt(PQVPDEV351 pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclTrg, RECTL* prclSrc,
                   POINTL* pptlMask, BOOL invert);
BOOL QVIsHTCompatibleSurfObj(PQVPDEV351 pdev, SURFOBJ* pso, XLATEOBJ* pxlo);
BOOL QVOutputHTCompatibleBits(PQVPDEV351 pdev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert);
BOOL QVPreMask(SURFOBJ* psoTrg, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlHTOrg, RECTL* prclTrg, POINTL* pptlMask, INT kind);
void QVPostMask(SURFOBJ* psoTrg);
void QVTransColor(SURFOBJ* pso, XLATEOBJ* pxlo);
// Sends a 1-bpp bitmap's rows (already in printer bits) at (x, y): per
// clip rectangle when the clip is to be enumerated, else in 64 KB strips.
void QVSendMonoRows(PQVPDEV351 pdev, const BYTE* scan0, LONG delta, LONG cx, LONG cy, CLIPOBJ* pco, INT clip,
                    LONG x, LONG y, BOOL compress);
// The rows of a 1-bpp bitmap as the printer is to get them: inverted when
// asked, with the bits past the width 0. *pCopy is a copy made for that
// (freed with GlobalFree), or NULL when the bitmap's own rows do; FALSE
// when the copy cannot be had.
BOOL QVPrinterBits(SURFOBJ* pso, BOOL invert, BYTE** pCopy, const BYTE** pScan0);
// A copy of a bitmap's bits (from their lowest address) with the copy's
// first row; NULL when it cannot be had. Freed with GlobalFree.
BYTE* QVCopyBits(SURFOBJ* pso, BYTE** pScan0);

// --- Gray-scale images (graybmp.cpp) -----------------------------------------------
BOOL QVOutputGrayscaleBits(PQVPDEV351 pdev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert, LONG hres,
                           LONG vres, INT kind, INT option, BOOL scaled, LONG cxTarget, LONG cyTarget);

// --- ROP logic mode (mask.cpp) ---------------------------------------------------
BOOL NewBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
BOOL NewOutputHTCompatibleBits(PQVPDEV351 pdev, SURFOBJ* pso, CLIPOBJ* pco, LONG x, LONG y, BOOL invert);
SURFOBJ* StretchMask(PQVPDEV351 pdev, SURFOBJ* psoMask, HBITMAP* phbm, const RECTL* prclTrg);
BOOL DownLoadMask(PQVPDEV351 pdev, SURFOBJ* psoMask, CLIPOBJ* pco, LONG x, LONG y, BOOL invert);
