// Edges and the trapezoid sweep: a shape in 1/8-pixel fixed point becomes an
// edge list with vertex and crossing events, and the sweep cuts it into
// trapezoids with horizontal tops and bottoms under the even-odd or the
// nonzero rule. Also the fixed-point helpers of the fill and stroke code and
// the per-page fill work area (pools, lists, clip collection, pen cache).
#pragma once

#include <cstdint>

#include "win95/engine/engine.h"

// ---------------------------------------------------------------------------
// Number formats. Path coordinates are float pixels; 16.16 is float * 65536
// truncated; 1/8 pixel is 16.16 >> 13 (towards minus infinity).
constexpr LONG kSlopeHorizontal = static_cast<LONG>(0x80000000u);
constexpr LONG kRangeLow = static_cast<LONG>(0x80000001u);  // clamped below -32768 pixels
constexpr LONG kRangeHigh = 0x7FFFFFFF;                     // clamped above 32768 pixels

// Boxes of four values in the order min x, max x, min y, max y.
enum { kMinX = 0, kMaxX = 1, kMinY = 2, kMaxY = 3 };

// Inside it a point converts to 16.16 without risk of overflow in later sums.
extern const float kCoordLimitBox[4];

inline LONG To16(float v) { return static_cast<LONG>(v * 65536.0f); }
inline LONG To8(LONG v16) { return v16 >> 13; }

// ---------------------------------------------------------------------------
// Fixed-point helpers (exact integer arithmetic).
inline int64_t Mul32x32(LONG a, LONG b) { return int64_t(a) * int64_t(b); }
// (a << 16) / b truncated; b = 0 gives -1.
LONG Div16(LONG a, LONG b);
// (a << 3) / b truncated (the slope of an edge).
LONG Div8(LONG a, LONG b);
// a * b / c with a 64-bit product, truncated.
LONG MulDiv64(LONG a, LONG b, LONG c);
// a * b / c with a 96-bit intermediate, truncated.
int64_t MulDiv96(int64_t a, LONG b, int64_t c);

// ---------------------------------------------------------------------------
// Records.
struct Trapezoid {
  Trapezoid* next;  // clip regions only
  LONG topY, bottomY;
  LONG topLeftX, bottomLeftX;
  LONG topRightX, bottomRightX;
};

struct EdgeRecord {
  EdgeRecord* next;   // edge list
  EdgeRecord* upper;  // not used: the sweep orders edges in its own arrays
  EdgeRecord* lower;
  LONG topX, topY, bottomX, bottomY;  // 1/8 pixel, top = smaller y
  SHORT direction;                    // +1 down, -1 up, 0 horizontal
  LONG slope;
  LONG xEvent;    // x at the current event line
  LONG xTrapTop;  // x at the top of the current trapezoid
  LONG yTrapTop;
  SHORT vertex;   // xEvent came from a vertex
};

struct SweepEvent {
  SweepEvent* next;
  LONG x, y;
  EdgeRecord* first;
  EdgeRecord* second;
  LONG kind;  // 0 vertex, 1 crossing
};

struct CoverageNode {
  CoverageNode* next;
  LONG x;
  SHORT delta;
};

// Chain of blocks, newest first; records are handed out one by one and
// never freed singly.
struct PoolBlock;
struct RecordPool {
  PoolBlock* newest;
  LONG recordSize;
  LONG perBlock;
};

struct RoundPenCache;

// Per-page work area of filling and stroking.
struct FillState {
  RecordPool edgePool, eventPool, coveragePool;
  EdgeRecord* edges;         // edge list, by top y then top x
  EdgeRecord* subpathFirst;  // first edge of the subpath being added
  EdgeRecord* lastInserted;  // insertion hint
  LONG box[4];               // of all edges, 1/8 pixel
  BOOL boxSet;
  SweepEvent* events;        // by y
  SweepEvent* subpathLast;   // last event of the subpath being added
  SweepEvent* eventHint;     // insertion hint
  EdgeRecord* horizontal;    // split off the edge list
  SHORT oneTrapezoid;        // the path walk found a one-trapezoid candidate
  // Clip collection (sink mode 2).
  Trapezoid* collected;
  LONG collectBox[4];
  BOOL collectAny;
  // Sweep scratch: the active edges in lower order and a copy for the upper.
  EdgeRecord** active;
  EdgeRecord** upperOrder;
  LONG activeCap;
  RoundPenCache* pens;
};

// The page's work area, made on first use; null when memory runs out.
FillState* FillStateOf(PageObject* page);
// At the end of the page (and of a temporary band set).
void FreeFillState(PageObject* page);

// ---------------------------------------------------------------------------
// Edge list operations. Statuses: 0 or PGE_ERR_NOMEMORY.
LONG AddEdge(LONG x0, LONG y0, LONG x1, LONG y1, PageObject* page);  // 16.16
void EndSubpathEdges(PageObject* page);
void ClearEdges(PageObject* page);
// Moves the horizontal edges to fs->horizontal; with cross, adds a crossing
// event for every proper crossing.
LONG SplitEdges(PageObject* page, bool cross);

// Where the trapezoids of a sweep go: through the clip region when clip is
// set, else straight to the sink.
struct SweepTarget {
  bool clip;
  const Trapezoid* region;
  const LONG* clipBox;
  LONG mode;
  PageObject* page;
  bool trimRight;  // horizontal spans lose their last pixel (inverting operations)
};
LONG EmitTrapezoid(Trapezoid* t, const SweepTarget& to);
// As the sweep emits: a trapezoid whose top corners crossed (rounding) goes
// as the sliver above the line where its sides are in order again, with its
// top corners exchanged, and the rest.
LONG EmitOrdered(Trapezoid* t, const SweepTarget& to);
LONG Sweep(bool nonzero, const SweepTarget& to);
LONG HorizontalSpans(const SweepTarget& to);

// Convex polygon in 16.16, vertices in outline order; one span per pixel row
// through the page's span procedure.
LONG ConvexSpanFill(const LONG (*pts)[2], LONG count, PageObject* page);

// Range clamp of a float segment: its part outside +-32768 pixels is
// replaced by its projection onto the range boundary.
LONG ClampSegment(float ax, float ay, float bx, float by, PageObject* page);
// Region code 0..8 of a float point (4 inside) and its clamped 16.16 value.
LONG ClampPoint(float x, float y, LONG* ox, LONG* oy);
