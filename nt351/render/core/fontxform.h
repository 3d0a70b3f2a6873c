// The text angle of a font transform.
#pragma once
#include "platform/gdi/fontobj.h"

// Text angle of a transform in tenths of a degree, 0 to 3599,
// counter-clockwise with y pointing down the page.
LONG QVGetOrientation(XFORMOBJ* pxo);
