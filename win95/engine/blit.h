// Raster-operation blitters: every accepted ROP3 code maps to one of 34
// operation indexes, and each operand shape has a table of 34 procedures, one
// fixed boolean operation each, so nothing is chosen per pixel.
//
// Pixels: bit 7 - (x mod 8) of byte x / 8, 1 = ink. The operations are the
// ink forms of the ROP3 codes (which are defined with 1 = white).
#pragma once

#include "platform/base/wintypes.h"

struct OutputState;

// The renderer's state; the blitters read the geometry, edge, shift and
// pattern fields.
struct RasterState {
  const BYTE* item;
  DWORD* plane1;
  DWORD* plane2;
  LONG W;     // dwords per row
  LONG rows;
  LONG column;
  LONG row;
  BYTE shift;
  LONG rop;
  BYTE leftEdge;    // pixels at the start of the first source unit outside the span
  BYTE byteOffset;  // byte blitters: added to the source pointer
  BYTE rightEdge;   // pixels at the end of the last source unit outside the span
  const BYTE* patternBits;  // tile base
  LONG patternDwords;       // k, in the units of the blitter being called
  LONG patternRows;
  LONG patternPhase;
  const BYTE* currentPatternRow;
  BYTE patternNeeded;
  LONG patternKind;
  LONG patternId;
  BYTE* rowBuffer;
  LONG rowBufferBytes;
  BYTE ownsRowBuffer;  // 0: the output state's scratch
  BYTE shiftLeftPlus;   // left edge + shift
  BYTE shiftComplement; // unit width - shift
  BYTE shift16;
  BYTE byteShift;
  LONG kind;  // planes in use
  LONG patternBitsKind;  // planes of the tile behind patternBits
  OutputState* output;
};

// Source: pointer and unit count, each held twice (indexes 2 and 5 read the
// first count, every other row procedure the second).
struct BlitSource {
  const BYTE* ptr;
  LONG count;
  const BYTE* ptr2;
  LONG count2;
};

// Destination descriptor: the unit holding the first destination pixel, the
// tile unit lined up with it, and the tile row (from the tile base).
struct BlitDest {
  BYTE* dest;
  LONG patternColumn;
  LONG patternRow;
};

// Row procedures. The 32-bit ones advance dest->dest by W dwords after the
// row; the pattern ones also step the pattern row (dest->patternRow and the
// state's current pattern row, wrapping to the tile base).
typedef void (*BlitRowProc)(const BlitSource* src, BlitDest* dest, RasterState* rs);
// Spans: n units from dest->dest, the first masked by the left mask L, the
// last by the right mask R. Nothing is advanced.
typedef void (*BlitSpanProc)(LONG n, LONG shift, LONG R, LONG L, BlitDest* dest, RasterState* rs);
// Rectangles: `rows` rows of one span (edges from the state), each row
// restarting at the descriptor's pattern column.
typedef void (*BlitRectProc)(LONG rows, LONG n, BlitDest* dest, RasterState* rs);

constexpr int kBlitIndexes = 34;

extern const BYTE kRopMap[256];
extern const BYTE kRopCost[kBlitIndexes];
extern const BlitRowProc kRowBlit32[kBlitIndexes];
extern const BlitRowProc kRowBlit16[kBlitIndexes];
extern const BlitRowProc kRowBlit8[kBlitIndexes];
extern const BlitSpanProc kSpanBlit[kBlitIndexes];
extern const BlitSpanProc kSpanPatternBlit[kBlitIndexes];
extern const BlitRectProc kRectBlit[kBlitIndexes];

// The empty operations of the tables (they leave the band unchanged).
void BlitNoRow(const BlitSource*, BlitDest*, RasterState*);
void BlitNoSpan(LONG, LONG, LONG, LONG, BlitDest*, RasterState*);
void BlitNoRect(LONG, LONG, BlitDest*, RasterState*);

// Edge masks in memory order: left[L] keeps pixels L..w-1, right[R] keeps
// pixels 0..w-1-R of a unit.
extern const DWORD kLeftMask32[32];
extern const DWORD kRightMask32[32];
extern const WORD kLeftMask16[16];
extern const WORD kRightMask16[16];
extern const BYTE kLeftMask8[8];
extern const BYTE kRightMask8[8];

// Pixel-order helpers on units as they lie in memory.
inline DWORD Swap32(DWORD v) { return __builtin_bswap32(v); }
inline WORD Swap16(WORD v) { return __builtin_bswap16(v); }
inline DWORD PixelShiftRight32(DWORD unit, int n) {
  return n >= 32 ? 0 : Swap32(Swap32(unit) >> n);
}
inline DWORD PixelShiftLeft32(DWORD unit, int n) {
  return n >= 32 ? 0 : Swap32(Swap32(unit) << n);
}
inline WORD PixelShiftRight16(WORD unit, int n) {
  return n >= 16 ? 0 : Swap16(static_cast<WORD>(Swap16(unit) >> n));
}
inline WORD PixelShiftLeft16(WORD unit, int n) {
  return n >= 16 ? 0 : Swap16(static_cast<WORD>(Swap16(unit) << n));
}

// Whether a ROP3 code is one the blitters implement (everything else maps to
// index 1 and is refused by the logical-function setter).
bool RopAccepted(BYTE rop);
// Pattern needed by the renderer (the operation reads the pattern).
bool RopNeedsPattern(LONG rop);
