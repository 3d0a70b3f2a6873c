// Fixed-point and integer helpers of the drawing code: exact products and
// quotients of the 16.16 and 1/8-pixel values, and the tile-size arithmetic
// of the halftone screens. They depend on nothing else of the engine.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

inline int64_t Mul32x32(LONG a, LONG b) { return int64_t(a) * int64_t(b); }
// (a << 16) / b truncated; b = 0 gives -1.
LONG Div16(LONG a, LONG b);
// (a << 3) / b truncated (the slope of an edge).
LONG Div8(LONG a, LONG b);
// a * b / c with a 64-bit product, truncated.
LONG MulDiv64(LONG a, LONG b, LONG c);
// a * b / c with a 96-bit intermediate, truncated.
int64_t MulDiv96(int64_t a, LONG b, int64_t c);

// The width with its factors of 2 removed, at most five of them.
SHORT RepeatFactor(LONG width);
// Smallest multiple of the larger that the smaller divides; 0 when it is
// past the 16-bit range.
SHORT LeastCommonMultiple(LONG a, LONG b);
