// Paths and the path node pool. A path is a list of subpaths, each a list of
// segments, all in device pixels as floats. Every record comes from the
// page's node pool, a stack allocator of small blocks: building a path bumps
// a counter per record and discarding it releases the pool to a mark.
//
// A graphics state pushed over another shares the parent's subpaths; when
// the parent's last subpath is open the pushed state gets a private copy of
// that subpath node, and later segments are linked after the shared last
// segment. Discarding the pushed state's path unlinks what it added.
#pragma once

#include "win95/engine/engine.h"
#include "win95/engine/xform.h"

struct GraphicsState;

// Box order: min x, max x, min y, max y.
struct PathBox {
  float minX, maxX, minY, maxY;
};

constexpr LONG kSegLine = 0;
constexpr LONG kSegBezier = 1;     // two control points and the end point
constexpr LONG kSegArcBezier = 2;  // power form, made by the arc generator

struct PathSegment {
  PathSegment* previous;
  PathSegment* next;
  LONG kind;
};
struct LineSegment : PathSegment {
  float x, y;
};
struct BezierSegment : PathSegment {
  float x1, y1;  // first control point
  float x2, y2;  // second control point
  float x3, y3;  // end point
};
// B(t) = start + c t + b t^2 + a t^3.
struct ArcBezierSegment : PathSegment {
  float ax, ay;  // cubic coefficient
  float bx, by;  // quadratic coefficient
  float cx, cy;  // linear coefficient
  LONG radius;   // 16.16
  LONG angle;    // 16.16 degrees, at most 90
};

struct SubpathNode {
  SubpathNode* previous;
  SubpathNode* next;
  PathSegment* ownFirstSegment;  // first segment allocated for this node
  PathSegment* lastSegment;
  PathSegment* firstSegment;     // first segment of the subpath as a whole
  SHORT closed;
  float startX, startY;
  PathBox box;
  // A private copy of a parent's open subpath: the parent's last segment at
  // the time of the copy, which the copy's own segments are linked after.
  PathSegment* sharedLast;
};

struct PathRecord {
  SubpathNode* ownFirst;  // release mark of this state's part of the path
  SubpathNode* last;      // current subpath; null: empty path, no current point
  SubpathNode* first;     // first subpath of the whole path
  PathBox box;            // valid while the path is not empty
};

// ---- Node pool (per page) ----
constexpr LONG kPoolBlockBytes = 556;  // what a block counts: link, used, data
constexpr LONG kPoolDataBytes = 548;
struct PathBlock {
  PathBlock* below;
  LONG used;
  LONG pad;
  alignas(8) BYTE data[kPoolDataBytes];
};
// Null when a block cannot be allocated.
void* PoolAlloc(PageObject* page, size_t bytes);
// Returns everything allocated at or after `mark`.
void PoolRelease(PageObject* page, void* mark);
void PoolFreeAll(PageObject* page);

// ---- Building blocks (also used by the curve operations) ----
// A zeroed subpath node at a device point, open, its box the point.
SubpathNode* NewSubpath(PageObject* page, float x, float y);
void AppendSubpath(PathRecord* path, SubpathNode* node);
void LinkSegment(SubpathNode* node, PathSegment* seg);
void BoxAddPoint(PathBox* box, float x, float y);
void BoxMerge(PathBox* into, const PathBox& other);
// True when a walk over the path passes this subpath by: no segments, or a
// superseded node whose copy follows it.
bool SubpathSkipped(const SubpathNode* node);

// One path operation with rollback: the operation writes to one subpath,
// either a new one or the open last one, and either commits or leaves the
// path and the current point as they were.
struct PathEdit {
  GraphicsState* gs;
  PageObject* page;
  SubpathNode* node;
  bool started;  // the node is new; appended on commit
  PathSegment* lastBefore;
  PathSegment* ownFirstBefore;
  PathSegment* firstBefore;
  PathBox boxBefore;
  void* firstAlloc;  // the first segment allocated by this operation
};
// Writes to the last subpath; a closed one is followed by a new subpath at
// the current point. PGE_ERR_NOCURRENTPOINT without a last subpath;
// PGE_ERR_NOMEMORY.
LONG PathEditOpen(PathEdit* e, GraphicsState* gs, PageObject* page);
// Writes to a new subpath starting at a device point.
LONG PathEditStart(PathEdit* e, GraphicsState* gs, PageObject* page, float x, float y);
// Allocates a record for a segment of this operation (the rollback mark is
// taken from the first one); link it with PathEditLink.
void* PathEditAlloc(PathEdit* e, size_t bytes);
void PathEditLink(PathEdit* e, PathSegment* seg);
LONG PathEditLine(PathEdit* e, float x, float y);
LONG PathEditBezier(PathEdit* e, FPoint p1, FPoint p2, FPoint p3);
// Commits: the subpath is closed when asked, appended when new (else its box
// merged into the path box), and the current point set.
void PathEditCommit(PathEdit* e, bool close, float currentX, float currentY);
void PathEditRollback(PathEdit* e);

// Discards the path of a state (PGENewPath, after a fill, clip or stroke,
// when a state is popped).
void DiscardPath(GraphicsState* gs, PageObject* page);
// The path side of PGEPushGState: the child shares the parent's subpaths and
// gets a private copy of an open last subpath. PGE_ERR_NOMEMORY.
LONG SharePathWithChild(const GraphicsState* parent, GraphicsState* child, PageObject* page);
