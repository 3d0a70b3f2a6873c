// Halftone screens: the default screens (threshold matrices chosen from the
// job's resolution and screen frequency) and the user screen that
// PGESetScreen makes from a client tile.
#pragma once

#include "win95/engine/drawstate.h"

// The default-screen entry for a screen frequency (lpi) and resolution.
const DefaultScreen* ChooseDefaultScreen(SHORT screenFrequency, SHORT resolution);
// Phases of a user tile of w x h pixels under the state's matrix.
void ScreenPhase(const GraphicsState* gs, LONG resolution, LONG pageWidth, LONG pageHeight, LONG w, LONG h,
                 LONG* xPhase, LONG* yPhase);
// Rotates a tile of rows x dwords cyclically: pixel (x, y) moves to
// ((x + xPhase) mod width, (y + yPhase) mod rows), width = 32 x dwords. False
// when the temporary copy cannot be made (the tile stays as it was).
bool RotateTile(BYTE* bits, LONG dwordsPerRow, LONG rows, LONG xPhase, LONG yPhase);
