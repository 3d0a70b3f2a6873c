// Fill dispatch, the quadrilateral fill, the trapezoid sink and the clip
// region (collection, classification and the clipping of trapezoids).
#pragma once

#include "win95/engine/edge.h"
#include "win95/engine/paint.h"

// Sink modes.
constexpr LONG kSinkCover = 0;    // every pixel the trapezoid touches
constexpr LONG kSinkCentre = 1;   // the pixels whose centres lie inside
constexpr LONG kSinkCollect = 2;  // into the page's clip collection

// Box classification.
constexpr LONG kBoxInside = 0;
constexpr LONG kBoxOutside = 1;
constexpr LONG kBoxPartly = 2;

// Where the trapezoids of a fill go: through the clip region when clip is
// set, else straight to the sink.
struct SweepTarget {
  bool clip;
  const Trapezoid* region;
  const LONG* clipBox;
  LONG mode;
  PageObject* page;
  bool trimRight;  // horizontal spans lose their last pixel (inverting operations)
};
// The sweep's sink record for a target (the target is its context).
SweepSink SinkOf(const SweepTarget& to);
// The sweep's ordering of one trapezoid, into a target.
LONG EmitOrdered(Trapezoid* t, const SweepTarget& to);

// Modes 0 and 1 paint through the page's area and span procedures (the
// trapezoid is converted to 16.16 in place); mode 2 collects a copy.
LONG TrapezoidSink(Trapezoid* t, LONG mode, PageObject* page);

// Fills the page's edge list by the rule and always releases it.
LONG FillDispatch(bool nonzero, const Trapezoid* region, const LONG* clipBox, LONG mode, PageObject* page);
// Nonzero sweep without crossing search or shortcuts (shapes that do not
// cross themselves); releases the edge list.
LONG FillEdgesNonzero(const Trapezoid* region, const LONG* clipBox, LONG mode, PageObject* page);
// Four points in 16.16, in outline order.
LONG FillQuadrilateral(const LONG (*pts)[2], const Trapezoid* region, const LONG* clipBox, LONG mode,
                       PageObject* page);

// Convex polygon in 16.16, vertices in outline order; one span per pixel row
// through the page's span procedure.
LONG ConvexSpanFill(const LONG (*pts)[2], LONG count, PageObject* page);

// A polygon of up to 8 vertices in 1/8 pixel, cut at every vertex row into
// trapezoids between pairs of sides.
LONG SlabFill(const LONG (*p)[2], LONG n, bool clip, const Trapezoid* region, const LONG* clipBox, LONG mode,
              PageObject* page);

// Hands over the collected region and its box and empties the collection.
Trapezoid* TakeClipCollection(LONG box[4], PageObject* page);
// True for no region, or one trapezoid with vertical sides.
bool ClipIsBox(const Trapezoid* region);

// A box (1/8 pixel) against a clip box and region.
LONG ClassifyBox(const LONG* a, const LONG* clipBox, const Trapezoid* region, bool ignoreRegion = false);
// Paints a trapezoid under a clip region and box, in the caller's mode.
LONG PaintClippedTrapezoid(const Trapezoid* t, const Trapezoid* region, const LONG* clipBox, LONG mode,
                           PageObject* page);
// The clip box of a region with no inside: every box classifies outside.
void SetEmptyClipBoxes(LONG box[4], float boxF[4]);
