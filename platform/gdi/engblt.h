// The engine's own bit-block transfers for calls a driver hands back:
// EngBitBlt with any ROP4 over source, brush and destination through a
// mask, colour translation and clip region; EngStretchBlt with the three
// stretch modes and halftoning. On a device surface (no bits of its own)
// the engine works on a scratch bitmap of the area: it reads the page back
// through the driver's DrvCopyBits when the operation needs the
// destination, draws, and writes the result back through DrvCopyBits.
//
// Colour model: XLATEOBJ entries are the source's colours (0x00BBGGRR); a
// source without one is taken as it stands (1 bpp: 0 black, 1 white; 8 bpp
// gray; 16 bpp 5-5-5; 24 and 32 bpp blue, green, red). A 1-bpp target bit
// 1 is white.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gditypes.h"

// Stretch modes.
#ifndef BLACKONWHITE
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#endif

// The ROP3 of one pixel: bit (p << 2 | s << 1 | d) of rop3, applied to
// every bit of the three operands.
inline ULONG KrtRop3(ULONG rop3, ULONG p, ULONG s, ULONG d) {
  ULONG r = 0;
  if (rop3 & 0x01) r |= ~p & ~s & ~d;
  if (rop3 & 0x02) r |= ~p & ~s & d;
  if (rop3 & 0x04) r |= ~p & s & ~d;
  if (rop3 & 0x08) r |= ~p & s & d;
  if (rop3 & 0x10) r |= p & ~s & ~d;
  if (rop3 & 0x20) r |= p & ~s & d;
  if (rop3 & 0x40) r |= p & s & ~d;
  if (rop3 & 0x80) r |= p & s & d;
  return r;
}

// The ROP4's low byte applies where the mask bit is 1, its high byte where
// it is 0 (equal bytes: no mask needed). A source, brush or mask the ROP4
// needs but is not given: FALSE with ERROR_INVALID_PARAMETER. A target
// rectangle may be given in either order; an empty one does nothing.
KRT_API BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                       ULONG rop4);
// The source rectangle stretched onto the target rectangle (either one
// flipped by giving its edges in reverse order mirrors the picture). When
// shrinking, BLACKONWHITE keeps black (AND of the pixels that meet),
// WHITEONBLACK keeps white (OR), COLORONCOLOR takes one of them; HALFTONE
// averages them to gray, applies the colour adjustment (pca, NULL: none)
// and on a 1-bpp target halftones through a screen whose origin is
// pptlHTOrg (NULL: 0, 0). A mask (1 bpp, in source coordinates from
// pptlMask) keeps the target where its bit is 0. A zero-sized source or
// target does nothing and succeeds.
KRT_API BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                           COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                           POINTL* pptlMask, ULONG iMode);
// The source copied onto the target unchanged (ROP4 0xCCCC).
KRT_API BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                         POINTL* pptlSrc);

// The halftone of one row: width 8-bit gray pixels into 1-bpp bits (bit 7
// leftmost, 1 white) of the target row at pixel x0 of row y, through the
// engine's screen (its origin at org) and an optional 256-entry tone map.
KRT_API void KrtHalftoneRow(const BYTE* gray, LONG width, BYTE* dst, LONG x0, LONG y, POINTL org,
                            const BYTE* toneMap);
// The 256-entry tone map of a colour adjustment (brightness and contrast,
// reference black and white); identity for NULL.
KRT_API void KrtToneMap(const COLORADJUSTMENT* pca, BYTE* map);
// Calls of the driver's DrvCopyBits the engine made to read back or write
// back a device surface since the process started (tests).
KRT_API ULONG KrtEngCopyBackCount(void);
// Test hook: bit-block transfers into bitmaps take the pixel-by-pixel road,
// the reference the faster roads are checked against (FALSE: the fastest
// road that fits).
KRT_API void KrtEngBltByPixel(BOOL on);
// Test hook: the widest step of the 1:1 halftone, in pixels (32 AVX2, 16
// SSE2, 1 a byte at a time; 0 or more than the processor takes: the
// widest it takes). Returns the width now in use.
KRT_API ULONG KrtEngHalftoneLanes(ULONG lanes);
// Test hook: the n-th next EngStretchBlt (1 = the next) fails with
// ERROR_NOT_ENOUGH_MEMORY, drawing nothing; 0 disarms.
KRT_API void KrtEngFailStretchAfter(LONG n);
