// Paths and the path node pool: PGENewPath, PGEMoveTo, PGELinesTo,
// PGEClosePath, PGEScanLines, PGERectPath.
#include "win95/engine/path.h"

#include <cstdint>
#include <cstring>

#include "win95/engine/drawstate.h"
#include "win95/engine/job.h"

namespace {

// Stores a page's paths in a stack of pool blocks and lets the PGE calls extend them
// transactionally. A call maps its points through the current transform, allocates nodes and
// segments from the pool, links them through a PathEdit, then commits or rolls back. Because the
// pool releases everything from a mark onward, allocation order matters: undoing an edit or
// discarding a path gives back its first allocation and all later ones. Nested graphics states
// share the parent's nodes and segments, so links from the parent's chain into a child's nodes
// must be cut before those nodes are released.
uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Compares addresses as integers because the mark may lie in another allocation, where ordering
// raw pointers has no defined result. The end is exclusive.
bool Holds(const PathBlock* b, const void* mark) {
  return Addr(mark) >= Addr(b->data) && Addr(mark) < Addr(b->data) + kPoolDataBytes;
}

LONG Offset(const PathBlock* b, const void* mark) { return static_cast<LONG>(Addr(mark) - Addr(b->data)); }

// Rounds up to a multiple of 8, so every offset handed out stays a multiple of 8: 20 becomes 24,
// 24 stays 24.
size_t Rounded(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

// ---- Node pool ----

void* PoolAlloc(PageObject* page, size_t bytes) {
  const size_t n = Rounded(bytes);
  // A request must fit in one block. With this check a new block can always satisfy it, and used
  // never exceeds kPoolDataBytes.
  if (n > static_cast<size_t>(kPoolDataBytes)) return nullptr;
  PathBlock* top = page->poolTop;
  // Allocation happens only in the top block. When the remainder is too small it is left unused,
  // which keeps the blocks in strict allocation order for PoolRelease.
  if (!top || static_cast<size_t>(kPoolDataBytes - top->used) < n) {
    PathBlock* b = static_cast<PathBlock*>(EngAlloc(sizeof(PathBlock)));
    if (!b) return nullptr;
    b->below = top;
    b->used = 0;
    b->pad = 0;
    if (!top) page->poolFirst = b;
    page->poolTop = top = b;
  }
  void* p = top->data + top->used;
  top->used += static_cast<LONG>(n);
  return p;
}

// Rewinds the pool to mark, invalidating that allocation and every later one. Blocks above the one
// holding the mark are freed on the way down. The first block is never freed here, so it is reused
// by the next path.
void PoolRelease(PageObject* page, void* mark) {
  PathBlock* first = page->poolFirst;
  if (!first || !mark) return;
  PathBlock* b = page->poolTop;
  while (b != first) {
    if (Holds(b, mark)) {
      // A mark at offset 0 means nothing older lives in this block, so the whole block goes and
      // the one below becomes the top.
      if (Offset(b, mark) == 0) {
        page->poolTop = b->below;
        EngFree(b);
      } else {
        b->used = Offset(b, mark);
        page->poolTop = b;
      }
      return;
    }
    PathBlock* below = b->below;
    EngFree(b);
    b = below;
  }
  page->poolTop = first;
  if (Holds(first, mark)) first->used = Offset(first, mark);
}

void PoolFreeAll(PageObject* page) {
  for (PathBlock* b = page->poolTop; b;) {
    PathBlock* below = b->below;
    EngFree(b);
    b = below;
  }
  page->poolFirst = page->poolTop = nullptr;
}

// ---- Records ----

void BoxAddPoint(PathBox* box, float x, float y) {
  // The else is enough because min never exceeds max: a value below the minimum cannot also be
  // above the maximum. This needs a box already seeded with a point, as NewSubpath does.
  if (x < box->minX) box->minX = x;
  else if (x > box->maxX) box->maxX = x;
  if (y < box->minY) box->minY = y;
  else if (y > box->maxY) box->maxY = y;
}

void BoxMerge(PathBox* into, const PathBox& o) {
  if (o.minX < into->minX) into->minX = o.minX;
  if (o.maxX > into->maxX) into->maxX = o.maxX;
  if (o.minY < into->minY) into->minY = o.minY;
  if (o.maxY > into->maxY) into->maxY = o.maxY;
}

// The node is not yet part of any path; AppendSubpath links it. Its box starts as the single start
// point.
SubpathNode* NewSubpath(PageObject* page, float x, float y) {
  SubpathNode* n = static_cast<SubpathNode*>(PoolAlloc(page, sizeof(SubpathNode)));
  if (!n) return nullptr;
  std::memset(n, 0, sizeof *n);
  n->startX = x;
  n->startY = y;
  n->box = PathBox{x, x, y, y};
  return n;
}

void AppendSubpath(PathRecord* path, SubpathNode* node) {
  // An empty path may still carry the box of a discarded one, so the first node replaces the box
  // instead of merging into it.
  if (!path->last) path->box = node->box;
  else BoxMerge(&path->box, node->box);
  // ownFirst marks the first node this state added itself, while first may be a node inherited
  // from the parent state. DiscardPath releases from ownFirst.
  if (!path->ownFirst) path->ownFirst = node;
  if (path->last) path->last->next = node;
  node->previous = path->last;
  node->next = nullptr;
  path->last = node;
  if (!path->first) path->first = node;
}

// In a node copied for a child state, lastSegment starts out as the parent's segment, so the first
// link made here writes into the parent's chain. sharedLast remembers that place so it can be cut
// again.
void LinkSegment(SubpathNode* node, PathSegment* seg) {
  if (!node->ownFirstSegment) node->ownFirstSegment = seg;
  if (node->lastSegment) node->lastSegment->next = seg;
  seg->previous = node->lastSegment;
  seg->next = nullptr;
  node->lastSegment = seg;
  if (!node->firstSegment) node->firstSegment = seg;
}

// A subpath without segments is skipped. So is one whose successor begins with the same segment:
// that successor is the copy made by SharePathWithChild, which holds the same segments plus the
// child's additions, and using both would count the shared part twice.
bool SubpathSkipped(const SubpathNode* node) {
  if (!node->firstSegment) return true;
  return node->next && node->next->firstSegment == node->firstSegment;
}

// ---- Operations with rollback ----

LONG PathEditStart(PathEdit* e, GraphicsState* gs, PageObject* page, float x, float y) {
  std::memset(e, 0, sizeof *e);
  e->gs = gs;
  e->page = page;
  e->node = NewSubpath(page, x, y);
  if (!e->node) return PGE_ERR_NOMEMORY;
  e->started = true;
  return 0;
}

// Continues the last subpath if it is open, saving what a rollback must restore. After a closed
// one, a new subpath starts at the current point. The path's own box needs no saving, since only
// the commit changes it.
LONG PathEditOpen(PathEdit* e, GraphicsState* gs, PageObject* page) {
  SubpathNode* last = gs->path.last;
  if (!last) return PGE_ERR_NOCURRENTPOINT;
  if (last->closed) return PathEditStart(e, gs, page, gs->currentX, gs->currentY);
  std::memset(e, 0, sizeof *e);
  e->gs = gs;
  e->page = page;
  e->node = last;
  e->started = false;
  e->lastBefore = last->lastSegment;
  e->ownFirstBefore = last->ownFirstSegment;
  e->firstBefore = last->firstSegment;
  e->boxBefore = last->box;
  return 0;
}

void* PathEditAlloc(PathEdit* e, size_t bytes) {
  void* p = PoolAlloc(e->page, bytes);
  // Remembers the edit's first allocation; releasing to it frees all the later ones too.
  if (p && !e->firstAlloc) e->firstAlloc = p;
  return p;
}

void PathEditLink(PathEdit* e, PathSegment* seg) {
  LinkSegment(e->node, seg);
  PathBox* box = &e->node->box;
  switch (seg->kind) {
    case kSegLine: {
      const LineSegment* l = static_cast<const LineSegment*>(seg);
      BoxAddPoint(box, l->x, l->y);
      break;
    }
    case kSegBezier: {
      const BezierSegment* b = static_cast<const BezierSegment*>(seg);
      // Control points are included because a Bezier curve stays within the hull of its four
      // points. The box can therefore be larger than the curve, but never too small.
      BoxAddPoint(box, b->x1, b->y1);
      BoxAddPoint(box, b->x2, b->y2);
      BoxAddPoint(box, b->x3, b->y3);
      break;
    }
    default:
      break;  // the arc generator adds its own points
  }
}

LONG PathEditLine(PathEdit* e, float x, float y) {
  LineSegment* l = static_cast<LineSegment*>(PathEditAlloc(e, sizeof(LineSegment)));
  if (!l) return PGE_ERR_NOMEMORY;
  l->kind = kSegLine;
  l->x = x;
  l->y = y;
  PathEditLink(e, l);
  return 0;
}

LONG PathEditBezier(PathEdit* e, FPoint p1, FPoint p2, FPoint p3) {
  BezierSegment* b = static_cast<BezierSegment*>(PathEditAlloc(e, sizeof(BezierSegment)));
  if (!b) return PGE_ERR_NOMEMORY;
  b->kind = kSegBezier;
  b->x1 = p1.x;
  b->y1 = p1.y;
  b->x2 = p2.x;
  b->y2 = p2.y;
  b->x3 = p3.x;
  b->y3 = p3.y;
  PathEditLink(e, b);
  return 0;
}

// Only here do the path box and current point change, so a failed edit leaves both as they were.
void PathEditCommit(PathEdit* e, bool close, float currentX, float currentY) {
  if (close) e->node->closed = 1;
  if (e->started) AppendSubpath(&e->gs->path, e->node);
  else BoxMerge(&e->gs->path.box, e->node->box);
  e->gs->currentX = currentX;
  e->gs->currentY = currentY;
}

void PathEditRollback(PathEdit* e) {
  if (e->started) {
    // Never appended: nothing links to the node or its segments.
    PoolRelease(e->page, e->node);
    return;
  }
  SubpathNode* n = e->node;
  n->lastSegment = e->lastBefore;
  // The old last segment must stop pointing at the new ones before their memory is released.
  if (e->lastBefore) e->lastBefore->next = nullptr;
  n->ownFirstSegment = e->ownFirstBefore;
  n->firstSegment = e->firstBefore;
  n->box = e->boxBefore;
  if (e->firstAlloc) PoolRelease(e->page, e->firstAlloc);
}

// ---- Discarding and sharing ----

void DiscardPath(GraphicsState* gs, PageObject* page) {
  PathRecord* p = &gs->path;
  if (p->ownFirst) {
    // Both cuts must precede the release: the parent's last node and its last segment may still
    // point into the nodes about to be freed.
    if (p->ownFirst->previous) p->ownFirst->previous->next = nullptr;
    if (p->ownFirst->sharedLast) p->ownFirst->sharedLast->next = nullptr;
    PoolRelease(page, p->ownFirst);
  }
  p->ownFirst = p->last = p->first = nullptr;
}

// The child takes over the parent's list but owns none of it. An open last subpath is copied, so
// that extending or closing it changes the child's node and not the parent's. A closed one needs
// no copy, because further drawing starts a new node.
LONG SharePathWithChild(const GraphicsState* parent, GraphicsState* child, PageObject* page) {
  child->path = parent->path;
  child->path.ownFirst = nullptr;
  SubpathNode* last = parent->path.last;
  if (!last || last->closed) return 0;
  SubpathNode* copy = static_cast<SubpathNode*>(PoolAlloc(page, sizeof(SubpathNode)));
  if (!copy) return PGE_ERR_NOMEMORY;
  *copy = *last;
  copy->ownFirstSegment = nullptr;
  copy->sharedLast = last->lastSegment;
  AppendSubpath(&child->path, copy);
  return 0;
}

// ---- PGE functions ----

namespace {
struct Target {
  GraphicsState* gs;
  PageObject* page;
};
bool TargetOf(EngineInstance* inst, Target* t) {
  t->gs = TopGState(inst);
  t->page = CurrentPage(inst);
  return t->gs && t->page;
}
// Points are stored already transformed, so a later change of the transform does not move them.
FPoint Map(const GraphicsState* gs, LONG x, LONG y) {
  return MapPoint(&gs->transform, static_cast<float>(x), static_cast<float>(y));
}
}  // namespace

KRT_EXPORT DWORD PGENewPath(PGEHANDLE inst) {
  Target t;
  if (!TargetOf(inst, &t)) return PGE_ERR_PARAM;
  DiscardPath(t.gs, t.page);
  return PGE_OK;
}

KRT_EXPORT DWORD PGEMoveTo(LONG x, LONG y, PGEHANDLE inst) {
  Target t;
  if (!TargetOf(inst, &t)) return PGE_ERR_PARAM;
  const FPoint p = Map(t.gs, x, y);
  PathEdit e;
  // Each move starts a new subpath. A move followed by another leaves a node without segments,
  // which SubpathSkipped passes over, though its point still counts in the path box.
  if (PathEditStart(&e, t.gs, t.page, p.x, p.y) != 0) return PGE_ERR_NOMEMORY;
  PathEditCommit(&e, false, p.x, p.y);
  return PGE_OK;
}

KRT_EXPORT DWORD PGELinesTo(const PGEPoint* points, WORD count, PGEHANDLE inst) {
  Target t;
  if (!TargetOf(inst, &t)) return PGE_ERR_PARAM;
  // The count is taken as signed: 32767 is the largest accepted, and 40000 becomes -25536 and is
  // refused.
  const SHORT n = static_cast<SHORT>(count);
  if (n < 1 || !points) return PGE_ERR_PARAM;
  PathEdit e;
  LONG r = PathEditOpen(&e, t.gs, t.page);
  if (r != 0) return static_cast<DWORD>(r);
  FPoint p{t.gs->currentX, t.gs->currentY};
  for (SHORT i = 0; i < n; ++i) {
    p = Map(t.gs, points[i].x, points[i].y);
    // All points belong to one edit, so running out of memory at any of them removes the earlier
    // lines of this call as well.
    if (PathEditLine(&e, p.x, p.y) != 0) {
      PathEditRollback(&e);
      return PGE_ERR_NOMEMORY;
    }
  }
  PathEditCommit(&e, false, p.x, p.y);
  return PGE_OK;
}

KRT_EXPORT DWORD PGEClosePath(PGEHANDLE inst) {
  Target t;
  if (!TargetOf(inst, &t)) return PGE_ERR_PARAM;
  SubpathNode* last = t.gs->path.last;
  if (!last) return PGE_ERR_NOPATH;
  // Closing only sets a flag and stores no segment for the last side. A second call changes
  // nothing.
  if (!last->closed) {
    last->closed = 1;
    t.gs->currentX = last->startX;
    t.gs->currentY = last->startY;
  }
  return PGE_OK;
}

KRT_EXPORT DWORD PGEScanLines(const PGESpan* pairs, LONG y, WORD count, PGEHANDLE inst) {
  Target t;
  if (!TargetOf(inst, &t)) return PGE_ERR_PARAM;
  const SHORT n = static_cast<SHORT>(count);
  if (n < 1 || !pairs) return PGE_ERR_PARAM;
  // Each pair is its own subpath and its own edit. If memory runs out at the third pair, the first
  // two stay in the path.
  for (SHORT i = 0; i < n; ++i) {
    const FPoint a = Map(t.gs, pairs[i].x0, y), b = Map(t.gs, pairs[i].x1, y);
    PathEdit e;
    if (PathEditStart(&e, t.gs, t.page, a.x, a.y) != 0) return PGE_ERR_NOMEMORY;
    if (PathEditLine(&e, b.x, b.y) != 0) {
      PathEditRollback(&e);
      return PGE_ERR_NOMEMORY;
    }
    PathEditCommit(&e, false, a.x, a.y);
  }
  return PGE_OK;
}

namespace {
// The two side vectors of a rectangle of the given size, using only the
// matrix entries that the class leaves non-zero.
void SideVectors(const TransformRecord& m, float w, float h, FPoint* U, FPoint* V) {
  // A positive class uses only a and d, a negative one only b and c, so width then runs along y.
  // Class 0 uses all four entries.
  if (m.matrixClass > 0) {
    *U = FPoint{m.a * w, 0.0f};
    *V = FPoint{0.0f, m.d * h};
  } else if (m.matrixClass < 0) {
    *U = FPoint{0.0f, m.b * w};
    *V = FPoint{m.c * h, 0.0f};
  } else {
    *U = FPoint{m.a * w, m.b * w};
    *V = FPoint{m.c * h, m.d * h};
  }
}
}  // namespace

KRT_EXPORT DWORD PGERectPath(LONG x, LONG y, LONG width, LONG height, PGEHANDLE inst) {
  Target t;
  if (!TargetOf(inst, &t)) return PGE_ERR_PARAM;
  // Only zero sizes are refused; negative ones extend the rectangle the other way.
  if (width == 0 || height == 0) return PGE_ERR_PARAM;
  const FPoint p0 = Map(t.gs, x, y);
  FPoint U, V;
  SideVectors(t.gs->transform, static_cast<float>(width), static_cast<float>(height), &U, &V);
  PathEdit e;
  if (PathEditStart(&e, t.gs, t.page, p0.x, p0.y) != 0) return PGE_ERR_NOMEMORY;
  // Only one corner is mapped; the others follow by adding side vectors. Under the identity, x 10,
  // y 20, width 30, height 5 give (10,20), (40,20), (40,25), (10,25). The closed flag supplies the
  // fourth side.
  const FPoint p1{p0.x + U.x, p0.y + U.y};
  const FPoint p2{p1.x + V.x, p1.y + V.y};
  const FPoint p3{p2.x - U.x, p2.y - U.y};
  if (PathEditLine(&e, p1.x, p1.y) != 0 || PathEditLine(&e, p2.x, p2.y) != 0 || PathEditLine(&e, p3.x, p3.y) != 0) {
    PathEditRollback(&e);
    return PGE_ERR_NOMEMORY;
  }
  PathEditCommit(&e, true, p0.x, p0.y);
  return PGE_OK;
}
