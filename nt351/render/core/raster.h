// Raster image output: the non-blank box of a 1-bpp strip, inversion of
// engine bits into printer bits, the plain, run-length and row-delta image
// commands, and the strip scan that sends a finished raster page or band.
// Nothing here allocates or keeps state between calls.
#pragma once
#include "nt351/render/core/devrec.h"

// The compression mode of the run-length form in the mode command.
#define QV_COMP_MODE_RUNLENGTH 3

// Image kinds of QVOutputImage.
#define QV_IMAGE_GLYPH 1
#define QV_IMAGE_BITMAP 2  // page strips, halftoned bitmaps, masks

// Smallest box of the strip that holds black (0) pixels: left/right in
// pixels (multiples of 8, right exclusive), top/bottom in rows (bottom
// exclusive). All white: right = left, top = bottom = rows.
void QVCalcRealBodyImage(const BYTE* pBits, LONG stride, WORD width, WORD rows, RECTL* prcl);
// Inverts (width + 7) / 8 bytes from byte x / 8 of each of rows rows.
void QVInvertImage(BYTE* pBits, LONG x, LONG stride, WORD width, WORD rows);
void MyLineImageInvert(BYTE* p, DWORD count);
// Writes one image command group for the region (stride 0: rows packed).
void QVOutputImage(QVDEV* dev, const BYTE* pBits, LONG x, LONG stride, WORD width, WORD rows, BOOL compress,
                   INT kind);
// How a bitmap's rows become the image's rows: each byte XOR flip, then
// the last byte of each row AND last (flip 0 and last 0xFF: as they stand).
typedef struct QVROWFORM {
  BYTE flip;
  BYTE last;
} QVROWFORM;
// The same for the rows of the bitmap through form; the bitmap is only read.
void QVOutputImageAs(QVDEV* dev, const BYTE* pBits, LONG x, LONG stride, WORD width, WORD rows, BOOL compress,
                     INT kind, QVROWFORM form);
// Run-length stream of the region: written when write is 1 (result 0),
// otherwise only measured (result: its length in bytes).
DWORD QVCompImage(QVCHNL* chnl, const BYTE* pBits, LONG byteOffset, LONG stride, WORD width, WORD rows,
                  BOOL write);
// The same for the row-delta stream.
DWORD QVRasterCompImage(QVCHNL* chnl, const BYTE* pBits, LONG byteOffset, LONG stride, WORD width, WORD rows,
                        BOOL write);
// One row-delta item: a header byte (0x80 copy, 0xC0 repeat, or a literal
// group header below 0x80) with its count, data byte or literal bytes.
DWORD QVOutRasterData(QVCHNL* chnl, BYTE data, BYTE header, DWORD count, const BYTE* literal, BOOL write);

// The same two coders over a plain sink, for callers that want the bytes in
// memory (tests, benchmarks): returns the coded length and writes at most
// cap bytes to out (out may be NULL to measure).
DWORD QVCompImageToBuffer(const BYTE* pBits, LONG byteOffset, LONG stride, WORD width, WORD rows, BYTE* out,
                          DWORD cap);
DWORD QVRasterCompImageToBuffer(const BYTE* pBits, LONG byteOffset, LONG stride, WORD width, WORD rows, BYTE* out,
                                DWORD cap);

// --- Raster pages and bands ------------------------------------------------------------
#define QV_STRIP_MAX 0xFFFF

// Rows per strip of a bitmap of cx pixels and cy rows: at most 65535
// bytes, a multiple of 16 rows when the bitmap is taller than one strip,
// and always at least one row.
LONG QVStripRows(LONG cx, LONG cy);
// The colour and mode commands that precede every strip scan.
void QVRasterPrologue(QVDEV* dev);
// Sends the non-blank parts of rows rows of a 1-bpp top-down bitmap as
// image commands at page offset (ox, oy). The bits are inverted in place.
void QVScanStrips(QVDEV* dev, SURFOBJ* pso, LONG rows, LONG ox, LONG oy);
