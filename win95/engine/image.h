// Gray images and masks placed on the page (PGEPutImage, PGEPutImageMask and
// the image cache's placements).
#pragma once

#include "win95/engine/drawstate.h"

// Places a bitmap under the image matrix m (six floats: a b c d tx ty) and
// the state's transform; gray images take the format of gray rows, masks
// the widest unit their row length allows.
LONG PlaceImage(const PGEBitmap* bitmap, const float m[6], bool isMask, GraphicsState* gs, PageObject* page);
