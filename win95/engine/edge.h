// Edges and the trapezoid sweep: a shape in 1/8-pixel fixed point becomes an
// edge list with vertex and crossing events, and the sweep cuts it into
// trapezoids with horizontal tops and bottoms under the even-odd or the
// nonzero rule. Also the per-page fill work area (pools, lists, clip
// collection, pen cache).
#pragma once

#include <cstdint>

#include "win95/engine/engine.h"
#include "win95/engine/fixed.h"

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
  SHORT listSide;  // see OrderEdges
  LONG made;       // edges made before it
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
struct ActiveEdge;

// Per-page work area of filling and stroking.
struct FillState {
  RecordPool edgePool, eventPool, coveragePool;
  EdgeRecord* edges;         // edge list, by top y then top x (OrderEdges)
  EdgeRecord* edgeTail;      // its last edge
  BOOL edgesMade;            // the list holds edges in the order made
  LONG made;                 // edges made
  LONG (*firsts)[2];         // top y and x of each edge made first of the list,
                             // by falling y
  LONG firstCount, firstCap;
  EdgeRecord* subpathFirst;  // first edge of the subpath being added
  LONG box[4];               // of all edges, 1/8 pixel
  BOOL boxSet;
  SweepEvent* events;        // as made; by y once split (SplitEdges)
  SweepEvent* subpathLast;   // last event of the subpath being added
  SweepEvent* eventTail;     // last event made
  EdgeRecord* horizontal;    // split off the edge list
  SHORT oneTrapezoid;        // the path walk found a one-trapezoid candidate
  // Clip collection (sink mode 2).
  Trapezoid* collected;
  LONG collectBox[4];
  BOOL collectAny;
  // Sweep scratch in one block: the active edges' records in their order,
  // and as many places.
  ActiveEdge* active;
  LONG* activeGone;
  LONG activeCap;
  RoundPenCache* pens;
};

// The page's work area, made on first use; null when memory runs out.
FillState* FillStateOf(PageObject* page);
// At the end of the page, after the page's end hooks (the pen cache goes
// with stroking's hook).
void FreeFillState(PageObject* page);
// Frees a clip region (the fill code makes and frees them).
void FreeTrapezoids(Trapezoid* list);

// ---------------------------------------------------------------------------
// Edge list operations. Statuses: 0 or PGE_ERR_NOMEMORY.
LONG AddEdge(LONG x0, LONG y0, LONG x1, LONG y1, PageObject* page);  // 16.16
void EndSubpathEdges(PageObject* page);
void ClearEdges(PageObject* page);
// Puts the edges made since the list was last in order into its order (see
// edge.cpp); SplitEdges, the sweep and the fill dispatcher call it before
// they read the list.
LONG OrderEdges(FillState* fs);
// Sorts the events by y (stable) and moves the horizontal edges to
// fs->horizontal; with cross, adds a crossing event on every line where two
// edges cross properly that has no event yet. Time: the edges active on each
// end-point line plus the crossings; memory: the edges and a bit per line.
LONG SplitEdges(PageObject* page, bool cross);

// Where the trapezoids of a sweep go: a record of functions with its
// context. The fill code hands its sink (through the clip region, or straight
// to the paint procedures, or into the clip collection); the sweep knows none
// of them. A sink returns 0 or a PGE status, which ends the sweep.
struct SweepSink {
  LONG (*trapezoid)(Trapezoid* t, const void* context);
  const void* context;
};
// As the sweep emits: a trapezoid whose top corners crossed (rounding) goes
// as the sliver above the line where its sides are in order again, with its
// top corners exchanged, and the rest.
LONG EmitOrdered(Trapezoid* t, const SweepSink& sink);
// Sweeps the page's edge list by the rule.
LONG Sweep(bool nonzero, PageObject* page, const SweepSink& sink);
// The horizontal edges split off the list; with trimRight the spans lose
// their last pixel (inverting operations).
LONG HorizontalSpans(PageObject* page, bool trimRight, const SweepSink& sink);

// Range clamp of a float segment: its part outside +-32768 pixels is
// replaced by its projection onto the range boundary.
LONG ClampSegment(float ax, float ay, float bx, float by, PageObject* page);
// Region code 0..8 of a float point (4 inside) and its clamped 16.16 value.
LONG ClampPoint(float x, float y, LONG* ox, LONG* oy);
