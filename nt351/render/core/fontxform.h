// Font transforms as both drivers' font queries and text output measure
// them: notional vectors mapped to 28.4 or whole device units, their
// lengths, directions and the text angle.
#pragma once
#include "platform/gdi/fontobj.h"

// A notional vector transformed, in 28.4 (XF_LTOFX) or device units
// (XF_LTOL).
POINTFIX QVXformToFix(XFORMOBJ* pxo, LONG x, LONG y);
POINTL QVXformToLong(XFORMOBJ* pxo, LONG x, LONG y);
// Length in 28.4 of a notional vector once transformed.
LONG QVXformFixLength(XFORMOBJ* pxo, LONG x, LONG y);
// Unit vector of a notional vector once transformed, its length rounded up
// to whole pixels; 0, 0 for a vector of no length.
POINTE QVXformDirection(XFORMOBJ* pxo, LONG x, LONG y);
// The device box of a glyph cell w units wide from ascent above to descent
// below the baseline, once transformed.
RECTL QVXformGlyphBox(XFORMOBJ* pxo, LONG w, LONG ascent, LONG descent);
// 28.4 rounded up, or to the nearest whole pixel.
inline LONG QVFixRoundUp(LONG v) { return (v + 15) & ~15; }
inline LONG QVFixRoundNear(LONG v) { return (v + 8) & ~15; }

// Text angle of a transform in tenths of a degree, 0 to 3599,
// counter-clockwise with y pointing down the page.
LONG QVGetOrientation(XFORMOBJ* pxo);
