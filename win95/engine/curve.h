// Curves: the arc generator (arcs, ellipses, fans, bows and the corners of
// rounded rectangles) and the flattening of the two Bezier segment kinds
// into chords at fill and stroke time.
#pragma once

#include "win95/engine/drawstate.h"
#include "win95/engine/path.h"

// An arc in caller units; angles in degrees from +x towards +y, parametric
// for an ellipse. direction 1: angles increase from start to end.
struct ArcSpec {
  float cx, cy;
  float rx, ry;
  float startAngle, endAngle;
  LONG direction;
};

// The angle rule for a vector from the centre of an ellipse of radii rx, ry.
float ArcAngle(float dx, float dy, float rx, float ry);

// Adds the arc of `spec` from the caller-unit point (px, py) to the edit's
// subpath (circular when the radii are equal, else elliptic through a
// scaled copy of the transform); the device end point goes to *end.
LONG AddArc(PathEdit* e, const ArcSpec& spec, float px, float py, const TransformRecord* t, FPoint* end);

// Chord sinks: 0 to go on, or a status that ends the flattening.
typedef LONG (*ChordProc16)(LONG x, LONG y, void* ctx);
typedef LONG (*ChordProcF)(float x, float y, void* ctx);

// Cubic Bezier (p[0] the current point) by recursive subdivision in 16.16;
// the first level always splits, so every curve gives at least two chords.
LONG FlattenBezier16(const LONG (*p)[2], ChordProc16 chord, void* ctx);
// The same in floats, for coordinates that may leave the 16.16 range. A part
// of the curve that lies wholly beyond one side of the representable range
// (+-32768 pixels) grown by `margin` is not subdivided further: its chord
// stays on the same side, which neither a fill's winding inside the range nor
// a stroke narrower than the margin can tell apart.
LONG FlattenBezierF(const float (*p)[2], ChordProcF chord, void* ctx, float margin = 0);

// Chords per segment for an arc Bezier from the segment-count table: -1 when
// the radius is too large for the table (subdivide instead).
LONG ArcChordCount(LONG radius, LONG angle);
// Control points of an arc Bezier from its start point.
void ArcControlPoints(float x0, float y0, const ArcBezierSegment* s, float (*out)[2]);
// Table flattening of an arc Bezier from the 16.16 start (x0, y0): forward
// differencing in 16.16. For filling every step is a chord and the last
// accumulated point is the end (*endX, *endY); for stroking the last chord
// goes to the exact end. A segment without a count is subdivided.
LONG FlattenArc16(LONG x0, LONG y0, float fx0, float fy0, const ArcBezierSegment* s, bool stroking,
                  ChordProc16 chord, void* ctx, LONG* endX, LONG* endY);
