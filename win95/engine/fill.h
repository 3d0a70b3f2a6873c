// PGEFill and PGEDotPaint, and the path walk that turns the current path
// into the page's edge list.
#pragma once

#include "win95/engine/drawstate.h"

// Classification of a float box (min x, max x, min y, max y) against a box:
// 0 inside, 1 outside, 2 otherwise.
LONG ClassifyFloatBox(const float* a, const float* box);

// Builds the edge and event lists of the current path within `box` (pixels)
// and sets the page's one-trapezoid flag. 0 or PGE_ERR_NOMEMORY.
LONG PathToEdges(const float box[4], const GraphicsState* gs, PageObject* page);

// After a successful fill, clip or stroke: the path goes unless the state is
// sealed, in which case it survives once.
void ConsumePath(GraphicsState* gs, PageObject* page);

// The default clip boxes of a state: the page less a quarter pixel.
void SetDefaultClipBoxes(GraphicsState* gs);
