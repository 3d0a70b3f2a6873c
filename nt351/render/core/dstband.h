// Band compression of 8-bit gray bands for the gray-scale image commands:
// a lossy 4x4 block transform (methods 0 and 16) and a lossless row
// difference (method 1), both with one fixed variable-length code.
#pragma once
#include "platform/base/wintypes.h"

#define QV_DST_BLOCK 0
#define QV_DST_ROWDIFF 1
#define QV_DST_BLOCK_COARSE 16

// Results of DSTBand besides a coded length.
#define QV_DST_PLAIN 0    // method 1: out holds the plain band (rows x stride bytes, inverted when asked)
#define QV_DST_FAILED -1  // nothing coded, out untouched: unknown method, empty band, no work rows

// Codes one band. Returns the number of coded bytes in out (above 0),
// QV_DST_PLAIN when the row difference does not pay, or QV_DST_FAILED; out
// must hold QVDSTBandBufferSize bytes.
LONG DSTBand(const BYTE* band, BYTE* out, WORD width, WORD rows, LONG stride, INT method, BOOL invert);
// Bytes the output buffer of DSTBand needs for the worst case of the
// method: every block at its longest code for the block transform, the
// plain band for the row difference (whose coding stops once it would not
// be smaller).
DWORD QVDSTBandBufferSize(WORD width, WORD rows, LONG stride, INT method);
