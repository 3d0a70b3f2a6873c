// Edge list, events, the crossing search, the trapezoid sweep, the
// horizontal spans and the range clamp.
#include "win95/engine/edge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "win95/engine/sweep.h"

const float kCoordLimitBox[4] = {0.25f, 16383.75f, 0.25f, 16383.75f};

// ---------------------------------------------------------------------------
// Record pools.
struct PoolBlock {
  PoolBlock* older;
  BYTE* nextFree;
  SHORT used;
  alignas(8) BYTE records[1];
};

namespace {

void* TakeRecord(RecordPool* pool) {
  PoolBlock* b = pool->newest;
  if (!b || b->used >= pool->perBlock) {
    const size_t bytes = offsetof(PoolBlock, records) + size_t(pool->recordSize) * pool->perBlock;
    PoolBlock* nb = static_cast<PoolBlock*>(EngAlloc(bytes));
    if (!nb) return nullptr;
    nb->older = b;
    nb->nextFree = nb->records;
    nb->used = 0;
    pool->newest = nb;
    b = nb;
  }
  void* r = b->nextFree;
  b->nextFree += pool->recordSize;
  b->used++;
  std::memset(r, 0, size_t(pool->recordSize));
  return r;
}

void ResetPool(RecordPool* pool) {
  PoolBlock* b = pool->newest;
  if (!b) return;
  PoolBlock* o = b->older;
  while (o) {
    PoolBlock* n = o->older;
    EngFree(o);
    o = n;
  }
  b->older = nullptr;
  b->nextFree = b->records;
  b->used = 0;
}

void FreePool(RecordPool* pool) {
  for (PoolBlock* b = pool->newest; b;) {
    PoolBlock* n = b->older;
    EngFree(b);
    b = n;
  }
  pool->newest = nullptr;
}

constexpr size_t RoundUp8(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

FillState* FillStateOf(PageObject* page) {
  if (page->fill) return page->fill;
  FillState* fs = static_cast<FillState*>(EngAllocZero(sizeof(FillState)));
  if (!fs) return nullptr;
  fs->edgePool = {nullptr, LONG(RoundUp8(sizeof(EdgeRecord))), 20};
  fs->eventPool = {nullptr, LONG(RoundUp8(sizeof(SweepEvent))), 20};
  fs->coveragePool = {nullptr, LONG(RoundUp8(sizeof(CoverageNode))), 40};
  page->fill = fs;
  return fs;
}

void FreeTrapezoids(Trapezoid* list) {
  while (list) {
    Trapezoid* n = list->next;
    EngFree(list);
    list = n;
  }
}

void FreeFillState(PageObject* page) {
  FillState* fs = page->fill;
  if (!fs) return;
  FreePool(&fs->edgePool);
  FreePool(&fs->eventPool);
  FreePool(&fs->coveragePool);
  FreeTrapezoids(fs->collected);
  EngFree(fs->active);
  EngFree(fs->firsts);
  EngFree(fs);
  page->fill = nullptr;
}

// ---------------------------------------------------------------------------
// Edge list.
namespace {

// The list order is that of inserting each edge as it is made into a list
// by top y then top x: the new edge goes before the first edge after the
// first of the list that does not go before it (the first of the list is
// never passed over on its x alone), or first when it is higher than the
// first. So the list runs by top y, and on one top y by top x (of one x,
// the later made first), but for an edge that was made first of the list
// and left by a higher one later: on its line, the edges made after that
// which do not lie right of it go before it. The edges are made into a
// plain list, each noting which side of that edge of its line it takes, and
// the list is sorted once by top y, side, top x and age.
enum { kSideBefore = 0, kSideFirst = 1, kSideAfter = 2 };

// The side of the edge at (x, y) about to be made; a new first of the list
// is noted.
LONG ListSide(FillState* fs, LONG x, LONG y) {
  const LONG count = fs->firstCount;
  if (count == 0 || y < fs->firsts[count - 1][0]) {
    if (count == fs->firstCap) {
      const LONG cap = fs->firstCap ? fs->firstCap * 2 : 16;
      auto* grown = static_cast<LONG (*)[2]>(EngAlloc(sizeof(LONG[2]) * size_t(cap)));
      if (!grown) return -1;
      if (count) std::memcpy(grown, fs->firsts, sizeof(LONG[2]) * size_t(count));
      EngFree(fs->firsts);
      fs->firsts = grown;
      fs->firstCap = cap;
    }
    fs->firsts[count][0] = y;
    fs->firsts[count][1] = x;
    fs->firstCount = count + 1;
    return kSideFirst;
  }
  // The firsts by falling y: the one of this line, if any.
  LONG lo = 0, hi = count;
  while (lo < hi) {
    const LONG mid = (lo + hi) / 2;
    if (fs->firsts[mid][0] > y) lo = mid + 1;
    else hi = mid;
  }
  const bool before = lo < count - 1 && fs->firsts[lo][0] == y && x <= fs->firsts[lo][1];
  return before ? kSideBefore : kSideAfter;
}

void AppendEdge(FillState* fs, EdgeRecord* e) {
  if (fs->edgeTail) fs->edgeTail->next = e;
  else fs->edges = e;
  fs->edgeTail = e;
  fs->edgesMade = TRUE;
}

LONG AddEvent(FillState* fs, LONG x, LONG y, EdgeRecord* a, EdgeRecord* b, LONG kind) {
  SweepEvent* ev = static_cast<SweepEvent*>(TakeRecord(&fs->eventPool));
  if (!ev) return PGE_ERR_NOMEMORY;
  ev->x = x;
  ev->y = y;
  ev->first = a;
  ev->second = b;
  ev->kind = kind;
  // In the order made; SplitEdges sorts them by y.
  if (fs->eventTail) fs->eventTail->next = ev;
  else fs->events = ev;
  fs->eventTail = ev;
  return 0;
}

// Merges two lists sorted by y; on equal y the events of `earlier` go first.
SweepEvent* MergeEvents(SweepEvent* earlier, SweepEvent* later) {
  SweepEvent head;
  SweepEvent* t = &head;
  while (earlier && later) {
    if (later->y < earlier->y) t->next = later, later = later->next;
    else t->next = earlier, earlier = earlier->next;
    t = t->next;
  }
  t->next = earlier ? earlier : later;
  return head.next;
}

// Stable merge sort of the event list by y (events on one line keep the
// order they were made in): runs[i] holds a sorted run of 2^i events, the
// higher runs the earlier events.
SweepEvent* SortEvents(SweepEvent* list) {
  SweepEvent* runs[48] = {};
  while (list) {
    SweepEvent* one = list;
    list = list->next;
    one->next = nullptr;
    int i = 0;
    for (; runs[i]; ++i) {
      one = MergeEvents(runs[i], one);
      runs[i] = nullptr;
    }
    runs[i] = one;
  }
  SweepEvent* out = nullptr;
  for (int i = 0; i < 48; ++i)
    if (runs[i]) out = out ? MergeEvents(runs[i], out) : runs[i];
  return out;
}

}  // namespace

LONG AddEdge(LONG x0, LONG y0, LONG x1, LONG y1, PageObject* page) {
  FillState* fs = FillStateOf(page);
  if (!fs) return PGE_ERR_NOMEMORY;
  EdgeRecord* e = static_cast<EdgeRecord*>(TakeRecord(&fs->edgePool));
  if (!e) return PGE_ERR_NOMEMORY;
  const LONG ex1 = To8(x1), ey1 = To8(y1);
  LONG ax = To8(x0), ay = To8(y0), bx = ex1, by = ey1;
  if (y1 < y0) {
    ax = ex1, ay = ey1, bx = To8(x0), by = To8(y0);
    e->direction = -1;
  } else {
    e->direction = y0 == y1 ? 0 : 1;
  }
  e->topX = ax;
  e->topY = ay;
  e->bottomX = bx;
  e->bottomY = by;
  e->slope = by == ay ? kSlopeHorizontal : Div8(bx - ax, by - ay);
  e->xEvent = e->xTrapTop = ax;
  e->yTrapTop = ay;
  const LONG minX = ax < bx ? ax : bx, maxX = ax < bx ? bx : ax;
  if (!fs->boxSet) {
    fs->box[kMinX] = minX, fs->box[kMaxX] = maxX, fs->box[kMinY] = ay, fs->box[kMaxY] = by;
    fs->boxSet = TRUE;
  } else {
    if (minX < fs->box[kMinX]) fs->box[kMinX] = minX;
    if (maxX > fs->box[kMaxX]) fs->box[kMaxX] = maxX;
    if (ay < fs->box[kMinY]) fs->box[kMinY] = ay;
    if (by > fs->box[kMaxY]) fs->box[kMaxY] = by;
  }
  const LONG side = ListSide(fs, ax, ay);
  if (side < 0) return PGE_ERR_NOMEMORY;
  e->listSide = static_cast<SHORT>(side);
  e->made = fs->made++;
  AppendEdge(fs, e);
  if (!fs->subpathFirst) fs->subpathFirst = e;
  if (fs->subpathLast) fs->subpathLast->second = e;
  SweepEvent* prev = fs->subpathLast;
  fs->subpathLast = nullptr;
  if (AddEvent(fs, ex1, ey1, e, nullptr, 0) != 0) {
    fs->subpathLast = prev;
    return PGE_ERR_NOMEMORY;
  }
  fs->subpathLast = fs->eventTail;
  return 0;
}

void EndSubpathEdges(PageObject* page) {
  FillState* fs = page->fill;
  if (!fs) return;
  if (fs->subpathLast) fs->subpathLast->second = fs->subpathFirst;
  fs->subpathLast = nullptr;
  fs->subpathFirst = nullptr;
}

void ClearEdges(PageObject* page) {
  FillState* fs = page->fill;
  if (!fs) return;
  ResetPool(&fs->edgePool);
  ResetPool(&fs->eventPool);
  fs->edges = fs->edgeTail = fs->subpathFirst = fs->horizontal = nullptr;
  fs->edgesMade = FALSE;
  fs->made = fs->firstCount = 0;
  fs->events = fs->subpathLast = fs->eventTail = nullptr;
  fs->boxSet = FALSE;
}

LONG OrderEdges(FillState* fs) {
  if (!fs->edgesMade || !fs->edges) return 0;
  LONG n = 0;
  for (EdgeRecord* e = fs->edges; e; e = e->next) ++n;
  EdgeRecord** list = static_cast<EdgeRecord**>(EngAlloc(sizeof(EdgeRecord*) * size_t(n)));
  if (!list) return PGE_ERR_NOMEMORY;
  n = 0;
  for (EdgeRecord* e = fs->edges; e; e = e->next) list[n++] = e;
  std::sort(list, list + n, [](const EdgeRecord* a, const EdgeRecord* b) {
    if (a->topY != b->topY) return a->topY < b->topY;
    if (a->listSide != b->listSide) return a->listSide < b->listSide;
    if (a->topX != b->topX) return a->topX < b->topX;
    return a->made > b->made;
  });
  for (LONG i = 0; i + 1 < n; ++i) list[i]->next = list[i + 1];
  list[n - 1]->next = nullptr;
  fs->edges = list[0];
  fs->edgeTail = list[n - 1];
  fs->edgesMade = FALSE;
  EngFree(list);
  return 0;
}

// ---------------------------------------------------------------------------
// Split and cross.
//
// The sweep needs a line at every y where two edges cross: between two
// lines the order of the active edges must not change. Only the y of a
// crossing matters (the sweep takes its edges' x afresh on every line), so
// the search marks the crossing lines in a bitmap over the box's height and
// then adds one event for each marked line the vertex events lack.
//
// The search itself sweeps the slabs between the edges' end points, keeping
// the edges that span the slab in their exact order at its top. Sorting them
// into their order at the slab's bottom swaps only neighbours, and each swap
// is a pair that crosses inside the slab; a pair that meets exactly on a
// slab line swaps when the order just above the line becomes the order just
// below. So the time is the edges on each line plus the crossings, and the
// memory the edges. A crossing's y is taken, rounded as ever, from the pair
// in edge-list order; crossings with horizontal edges lie on the horizontal
// edge's own vertex line and add nothing.
namespace {

// An edge in the crossing search. Coordinates are within +-2^18, so the key
// (x on the line times dy) stays under 2^39 and its products under 2^58.
struct CrossEdge {
  int64_t key;
  LONG topX, topY, dx, dy;
  LONG order;  // place in the edge list
};

inline int64_t KeyAt(const CrossEdge& c, LONG y) { return int64_t(c.topX) * c.dy + int64_t(c.dx) * (y - c.topY); }

// Order just above the line (the edge that came from further right, smaller
// dx/dy, goes second) and just below it; the list order keeps parallel
// edges on one line apart.
// *meet is set when the two meet on the line with different slopes (there
// the order just below the line differs).
inline bool AboveBefore(const CrossEdge& a, const CrossEdge& b, bool* meet) {
  const int64_t l = a.key * b.dy, r = b.key * a.dy;
  if (l != r) return l < r;
  const int64_t sa = int64_t(a.dx) * b.dy, sb = int64_t(b.dx) * a.dy;
  if (sa != sb) {
    *meet = true;
    return sa > sb;
  }
  return a.order < b.order;
}

inline bool BelowBefore(const CrossEdge& a, const CrossEdge& b) {
  const int64_t l = a.key * b.dy, r = b.key * a.dy;
  if (l != r) return l < r;
  const int64_t sa = int64_t(a.dx) * b.dy, sb = int64_t(b.dx) * a.dy;
  if (sa != sb) return sa < sb;
  return a.order < b.order;
}

struct CrossLines {
  uint64_t* bits;  // line y at bit y - base
  LONG base;
  // Lines of the current slab still unmarked: once none is left, further
  // crossings in it need no arithmetic.
  LONG slabFrom, slabTo, unmarked;
};

inline bool Marked(const CrossLines& cl, LONG y) {
  const LONG i = y - cl.base;
  return (cl.bits[i >> 6] >> (i & 63)) & 1;
}

inline void Mark(CrossLines* cl, LONG y) {
  const LONG i = y - cl->base;
  const uint64_t m = uint64_t(1) << (i & 63);
  if (cl->bits[i >> 6] & m) return;
  cl->bits[i >> 6] |= m;
  if (y >= cl->slabFrom && y <= cl->slabTo) --cl->unmarked;
}

void BeginSlab(CrossLines* cl, LONG from, LONG to) {
  cl->slabFrom = from;
  cl->slabTo = to;
  cl->unmarked = -1;  // counted at the first crossing
}

// The crossing of a pair that swapped: its line as the pairwise test of the
// edge list takes it, from the earlier edge L and the later R.
void MarkCrossing(CrossLines* cl, const CrossEdge& p, const CrossEdge& q) {
  if (cl->unmarked < 0) {
    cl->unmarked = 0;
    for (LONG y = cl->slabFrom; y <= cl->slabTo; ++y) cl->unmarked += !Marked(*cl, y);
  }
  if (cl->unmarked == 0) return;
  const CrossEdge& L = p.order < q.order ? p : q;
  const CrossEdge& R = p.order < q.order ? q : p;
  const int64_t dLx = L.dx, dLy = L.dy, dRx = R.dx, dRy = R.dy;
  const int64_t ox = R.topX - L.topX, oy = R.topY - L.topY;
  const int64_t N1 = dRx * oy - ox * dRy, N2 = dLx * oy - ox * dLy, D = dRx * dLy - dLx * dRy;
  const bool pos = N1 > 0 && N2 > 0 && D > 0 && D - N1 > 0 && D - N2 > 0;
  const bool neg = N1 < 0 && N2 < 0 && D < 0 && D - N1 < 0 && D - N2 < 0;
  if (!pos && !neg) return;
  Mark(cl, static_cast<LONG>(R.topY + MulDiv96(N2, static_cast<LONG>(dRy), D)));
}

// Insertion sort of new edges into their order below their line.
void SortBelow(CrossEdge* a, LONG n) {
  for (LONG i = 1; i < n; ++i) {
    const CrossEdge v = a[i];
    LONG j = i;
    while (j > 0 && BelowBefore(v, a[j - 1])) {
      a[j] = a[j - 1];
      --j;
    }
    a[j] = v;
  }
}

// The active edges into their order at the bottom y of the slab, each keyed
// on the line as the insertion sort reaches it: every swap is a crossing
// inside the slab. True when two edges compared meet on the line with
// different slopes; when false, no two edges do (the edges of one x stand
// side by side, and every pair that ends up side by side has been
// compared): those of one x have one slope and keep their order below the
// line, so the order below it is this one.
// Not inlined: in a function of its own the sort keeps its values in registers.
[[gnu::noinline]] bool SortAbove(CrossEdge* a, LONG n, LONG y, CrossLines* cl) {
  bool meet = false;
  for (LONG i = 0; i < n; ++i) {
    a[i].key = KeyAt(a[i], y);
    if (i == 0 || !AboveBefore(a[i], a[i - 1], &meet)) continue;
    const CrossEdge v = a[i];
    LONG j = i;
    if (cl->unmarked != 0) {
      do {
        MarkCrossing(cl, v, a[j - 1]);
        a[j] = a[j - 1];
        --j;
      } while (j > 0 && AboveBefore(v, a[j - 1], &meet));
    } else {
      // Every line of the slab is marked: the swaps need no arithmetic.
      do {
        a[j] = a[j - 1];
        --j;
      } while (j > 0 && AboveBefore(v, a[j - 1], &meet));
    }
    a[j] = v;
  }
  return meet;
}

// The edges ending on line y leave and the others go into their order just
// below it (where none meet on the line with different slopes, the order
// they have); true when any moved (those meeting on the line cross there).
bool LeaveAndSortBelow(CrossEdge* a, LONG* n, LONG y, bool meet) {
  LONG kept = 0;
  if (!meet) {
    for (LONG i = 0; i < *n; ++i) {
      if (a[i].topY + a[i].dy == y) continue;
      if (kept != i) a[kept] = a[i];
      ++kept;
    }
    *n = kept;
    return false;
  }
  bool moved = false;
  for (LONG i = 0; i < *n; ++i) {
    if (a[i].topY + a[i].dy == y) continue;
    if (kept == 0 || !BelowBefore(a[i], a[kept - 1])) {
      if (kept != i) a[kept] = a[i];
      ++kept;
      continue;
    }
    const CrossEdge v = a[i];
    LONG j = kept;
    while (j > 0 && BelowBefore(v, a[j - 1])) {
      a[j] = a[j - 1];
      --j;
      moved = true;
    }
    a[j] = v;
    ++kept;
  }
  *n = kept;
  return moved;
}

LONG MarkCrossingLines(FillState* fs, CrossLines* cl) {
  LONG n = 0;
  for (EdgeRecord* e = fs->edges; e; e = e->next) n += e->topY != e->bottomY;
  if (n < 2) return 0;
  CrossEdge* act = static_cast<CrossEdge*>(EngAlloc(sizeof(CrossEdge) * size_t(n)));
  CrossEdge* fresh = static_cast<CrossEdge*>(EngAlloc(sizeof(CrossEdge) * size_t(n)));
  LONG* bottoms = static_cast<LONG*>(EngAlloc(sizeof(LONG) * size_t(n)));
  if (!act || !fresh || !bottoms) {
    EngFree(act);
    EngFree(fresh);
    EngFree(bottoms);
    return PGE_ERR_NOMEMORY;
  }
  LONG k = 0;
  for (EdgeRecord* e = fs->edges; e; e = e->next)
    if (e->topY != e->bottomY) bottoms[k++] = e->bottomY;
  std::sort(bottoms, bottoms + n);

  EdgeRecord* pending = fs->edges;
  LONG order = 0, nAct = 0, bi = 0, prevY = 0;
  while (true) {
    while (pending && pending->topY == pending->bottomY) pending = pending->next, ++order;
    if (!pending && nAct == 0) break;
    LONG y = bi < n ? bottoms[bi] : pending->topY;
    if (pending && pending->topY < y) y = pending->topY;
    if (nAct) {
      // Into the order at the bottom of the slab: the swaps are its crossings.
      BeginSlab(cl, prevY, y - 1);
      const bool meet = SortAbove(act, nAct, y, cl);
      // The edges ending here leave; those meeting on the line cross there.
      if (LeaveAndSortBelow(act, &nAct, y, meet)) Mark(cl, y);
    }
    // The edges beginning here join in their order below the line.
    LONG m = 0;
    for (; pending && pending->topY == y; pending = pending->next, ++order) {
      if (pending->topY == pending->bottomY) continue;
      CrossEdge& c = fresh[m++];
      c.topX = pending->topX;
      c.topY = pending->topY;
      c.dx = pending->bottomX - pending->topX;
      c.dy = pending->bottomY - pending->topY;
      c.order = order;
      c.key = KeyAt(c, y);
    }
    if (m) {
      // Each new edge, from the last, after every edge of the order that
      // does not go after it: the edges past it move up in one block.
      SortBelow(fresh, m);
      LONG end = nAct;  // act[0..end-1] not yet moved
      for (LONG j = m - 1; j >= 0; --j) {
        LONG lo = 0, hi = end;
        while (lo < hi) {
          const LONG mid = (lo + hi) / 2;
          if (BelowBefore(fresh[j], act[mid])) hi = mid;
          else lo = mid + 1;
        }
        std::memmove(act + lo + j + 1, act + lo, sizeof(CrossEdge) * size_t(end - lo));
        act[lo + j] = fresh[j];
        end = lo;
      }
      nAct += m;
    }
    while (bi < n && bottoms[bi] <= y) ++bi;
    prevY = y;
  }
  EngFree(act);
  EngFree(fresh);
  EngFree(bottoms);
  return 0;
}

// One crossing event for each marked line that has no event yet.
LONG AddCrossingEvents(FillState* fs, const CrossLines& cl, LONG lines) {
  SweepEvent* at = nullptr;  // last event above the line
  SweepEvent* next = fs->events;
  for (LONG w = 0; w * 64 < lines; ++w) {
    for (uint64_t word = cl.bits[w]; word; word &= word - 1) {
      const LONG y = cl.base + w * 64 + std::countr_zero(word);
      while (next && next->y < y) at = next, next = next->next;
      if (next && next->y == y) continue;
      SweepEvent* ev = static_cast<SweepEvent*>(TakeRecord(&fs->eventPool));
      if (!ev) return PGE_ERR_NOMEMORY;
      ev->y = y;
      ev->kind = 1;
      ev->next = next;
      if (at) at->next = ev;
      else fs->events = ev;
      at = ev;
    }
  }
  return 0;
}

LONG CrossingEvents(FillState* fs) {
  if (!fs->boxSet) return 0;
  const LONG lines = fs->box[kMaxY] - fs->box[kMinY] + 1;
  CrossLines cl{};
  cl.base = fs->box[kMinY];
  cl.bits = static_cast<uint64_t*>(EngAllocZero(sizeof(uint64_t) * size_t((lines + 63) / 64)));
  if (!cl.bits) return PGE_ERR_NOMEMORY;
  LONG r = MarkCrossingLines(fs, &cl);
  if (!r) r = AddCrossingEvents(fs, cl, lines);
  EngFree(cl.bits);
  return r;
}

}  // namespace

LONG SplitEdges(PageObject* page, bool cross) {
  FillState* fs = page->fill;
  if (!fs) return 0;
  if (LONG r = OrderEdges(fs)) return r;
  fs->events = SortEvents(fs->events);
  fs->eventTail = nullptr;  // no more events are made for this shape
  if (cross)
    if (LONG r = CrossingEvents(fs)) return r;
  EdgeRecord** link = &fs->edges;
  EdgeRecord** htail = &fs->horizontal;
  fs->edgeTail = nullptr;
  while (*link) {
    EdgeRecord* e = *link;
    if (e->topY == e->bottomY) {
      *link = e->next;
      e->next = nullptr;
      *htail = e;
      htail = &e->next;
    } else {
      fs->edgeTail = e;
      link = &e->next;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Sweep (its body is in sweep.h).
namespace {

LONG Interp(LONG x0, LONG y0, LONG x1, LONG y1, LONG y) {
  if (y1 == y0) return x0;
  return x0 + MulDiv64(x1 - x0, y - y0, y1 - y0);
}

// The plain sweep's emitter: each trapezoid in order into the sink record.
struct SinkEmit {
  const SweepSink& sink;
  LONG operator()(const ActiveEdge& L, const ActiveEdge& R, LONG y) const {
    Trapezoid t{nullptr, L.yTrapTop, y, L.xTrapTop, sweep::XOf(L), R.xTrapTop, sweep::XOf(R)};
    return EmitOrdered(&t, sink);
  }
};

// An edge of a vertex event: at one of its end points, or horizontal (never
// swept).
bool AtEndPoint(const EdgeRecord* e, LONG x, LONG y) {
  if (!e || e->topY == e->bottomY) return true;
  return (y == e->topY && x == e->topX) || (y == e->bottomY && x == e->bottomX);
}

}  // namespace

bool VertexEventsAtEndPoints(const FillState* fs) {
  for (const SweepEvent* e = fs->events; e; e = e->next)
    if (e->kind == 0 && !(AtEndPoint(e->first, e->x, e->y) && AtEndPoint(e->second, e->x, e->y))) return false;
  return true;
}

LONG* SlopeRanks(const FillState* fs) {
  struct Slope {
    LONG dx, dy, at;
  };
  LONG n = 0;
  for (const EdgeRecord* e = fs->edges; e; e = e->next) ++n;
  if (n == 0) return nullptr;
  Slope* s = static_cast<Slope*>(EngAlloc(sizeof(Slope) * size_t(n)));
  LONG* ranks = static_cast<LONG*>(EngAlloc(sizeof(LONG) * size_t(n)));
  if (!s || !ranks) {
    EngFree(s);
    EngFree(ranks);
    return nullptr;
  }
  LONG i = 0;
  for (const EdgeRecord* e = fs->edges; e; e = e->next, ++i) s[i] = {e->bottomX - e->topX, e->bottomY - e->topY, i};
  // dx/dy against dx'/dy' as dx dy' against dx' dy (dy, dy' > 0); a
  // horizontal edge below all others.
  auto less = [](const Slope& p, const Slope& q) {
    if (p.dy == 0 || q.dy == 0) return p.dy == 0 && q.dy != 0;
    return int64_t(p.dx) * q.dy < int64_t(q.dx) * p.dy;
  };
  std::sort(s, s + n, less);
  LONG rank = 0;
  for (i = 0; i < n; ++i) {
    if (i > 0 && less(s[i - 1], s[i])) ++rank;
    ranks[s[i].at] = rank;
  }
  EngFree(s);
  return ranks;
}

LONG GrowActive(FillState* fs, LONG need) {
  if (need <= fs->activeCap) return 0;
  LONG cap = fs->activeCap ? fs->activeCap : 64;
  while (cap < need) cap *= 2;
  static_assert(sizeof(ActiveEdge) % alignof(LONG) == 0);
  BYTE* block = static_cast<BYTE*>(EngAlloc((sizeof(ActiveEdge) + sizeof(LONG)) * size_t(cap)));
  if (!block) return PGE_ERR_NOMEMORY;
  ActiveEdge* a = reinterpret_cast<ActiveEdge*>(block);
  LONG* gone = reinterpret_cast<LONG*>(a + cap);
  if (const size_t old = size_t(fs->activeCap)) {
    std::memcpy(a, fs->active, sizeof(ActiveEdge) * old);
    std::memcpy(gone, fs->activeGone, sizeof(LONG) * old);
  }
  EngFree(fs->active);
  fs->active = a;
  fs->activeGone = gone;
  fs->activeCap = cap;
  return 0;
}

// A trapezoid whose top corners crossed (rounding): the sliver above the
// line where the sides are in order again goes first with its top corners
// exchanged.
LONG EmitOrdered(Trapezoid* t, const SweepSink& sink) {
  if (t->topRightX >= t->topLeftX || t->bottomY == t->topY) return sink.trapezoid(t, sink.context);
  LONG y = t->topY;
  LONG xl = t->topLeftX, xr = t->topRightX;
  while (y < t->bottomY) {
    ++y;
    xl = Interp(t->topLeftX, t->topY, t->bottomLeftX, t->bottomY, y);
    xr = Interp(t->topRightX, t->topY, t->bottomRightX, t->bottomY, y);
    if (xr >= xl) break;
  }
  Trapezoid top{nullptr, t->topY, y, t->topRightX, xl, t->topLeftX, xr};
  if (xr < xl) {
    top.bottomLeftX = xr;
    top.bottomRightX = xl;
  }
  LONG r = sink.trapezoid(&top, sink.context);
  if (r || y >= t->bottomY) return r;
  Trapezoid rest{nullptr, y, t->bottomY, xl, t->bottomLeftX, xr, t->bottomRightX};
  return sink.trapezoid(&rest, sink.context);
}

LONG Sweep(bool nonzero, PageObject* page, const SweepSink& sink) {
  SinkEmit emit{sink};
  return SweepWith(nonzero, page, emit);
}

// ---------------------------------------------------------------------------
// Horizontal spans: zero-height parts traversed out and back.
LONG HorizontalSpans(PageObject* page, bool trimRight, const SweepSink& sink) {
  FillState* fs = page->fill;
  if (!fs) return 0;
  EdgeRecord* g = fs->horizontal;
  while (g) {
    EdgeRecord* end = g->next;
    while (end && end->topY == g->topY) end = end->next;
    if (g->next != end) {
      CoverageNode* list = nullptr;
      LONG status = 0;
      for (EdgeRecord* e = g; e != end && !status; e = e->next) {
        const LONG lo = e->topX < e->bottomX ? e->topX : e->bottomX;
        const LONG hi = e->topX < e->bottomX ? e->bottomX : e->topX;
        for (int s = 0; s < 2 && !status; ++s) {
          const LONG x = s ? hi : lo;
          const SHORT d = s ? -1 : 1;
          CoverageNode** at = &list;
          while (*at && (*at)->x < x) at = &(*at)->next;
          if (*at && (*at)->x == x) {
            (*at)->delta = static_cast<SHORT>((*at)->delta + d);
            continue;
          }
          CoverageNode* c = static_cast<CoverageNode*>(TakeRecord(&fs->coveragePool));
          if (!c) {
            status = PGE_ERR_NOMEMORY;
            break;
          }
          c->x = x;
          c->delta = d;
          c->next = *at;
          *at = c;
        }
      }
      LONG count = 0, start = 0;
      bool on = false;
      for (CoverageNode* c = list; c && !status; c = c->next) {
        count += c->delta;
        const bool now = count > 0 && count % 2 == 0;
        if (now && !on) {
          start = c->x;
        } else if (!now && on) {
          const LONG end = trimRight ? c->x - 8 : c->x;
          Trapezoid t{nullptr, g->topY, g->topY, start, start, end, end};
          if (end >= start) status = sink.trapezoid(&t, sink.context);
        }
        on = now;
      }
      ResetPool(&fs->coveragePool);
      if (status) return status;
    }
    g = end;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Range clamp.
LONG ClampPoint(float x, float y, LONG* ox, LONG* oy) {
  auto axis = [](float v, LONG* o) -> LONG {
    if (v < -32768.0f) {
      *o = kRangeLow;
      return 0;
    }
    if (v > 32768.0f) {
      *o = kRangeHigh;
      return 2;
    }
    const double s = double(v) * 65536.0;
    *o = s >= 2147483647.0 ? kRangeHigh : static_cast<LONG>(s);
    return 1;
  };
  const LONG cx = axis(x, ox), cy = axis(y, oy);
  return cx + 3 * cy;
}

namespace {

constexpr float kSentinelLow = -32768.0f, kSentinelHigh = 32768.0f;

inline LONG Fix(double v) {
  const double s = v * 65536.0;
  if (s >= 2147483647.0) return kRangeHigh;
  if (s <= -2147483647.0) return kRangeLow;
  return static_cast<LONG>(s);
}

// Where the segment from (x0, y0) along (dx, dy) meets the range boundary
// on the side of region `region`.
void Crossing(LONG region, double x0, double y0, double dx, double dy, LONG* cx, LONG* cy) {
  const LONG rx = region % 3, ry = region / 3;
  auto atX = [&](double sx, bool* ok) {
    const double y = dx != 0 ? y0 + dy / dx * (sx - x0) : y0;
    *ok = y >= kSentinelLow && y <= kSentinelHigh;
    *cx = Fix(sx);
    *cy = Fix(y);
  };
  auto atY = [&](double sy, bool* ok) {
    const double x = dy != 0 ? x0 + dx / dy * (sy - y0) : x0;
    *ok = x >= kSentinelLow && x <= kSentinelHigh;
    *cx = Fix(x);
    *cy = Fix(sy);
  };
  bool ok = true;
  if (ry == 1) {
    atX(rx == 0 ? kSentinelLow : kSentinelHigh, &ok);
    return;
  }
  if (rx == 1) {
    atY(ry == 0 ? kSentinelLow : kSentinelHigh, &ok);
    return;
  }
  atX(rx == 0 ? kSentinelLow : kSentinelHigh, &ok);
  if (ok) return;
  atY(ry == 0 ? kSentinelLow : kSentinelHigh, &ok);
  if (ok) return;
  *cx = rx == 0 ? kRangeLow : kRangeHigh;
  *cy = ry == 0 ? kRangeLow : kRangeHigh;
}

}  // namespace

LONG ClampSegment(float ax, float ay, float bx, float by, PageObject* page) {
  LONG a16x, a16y, b16x, b16y;
  const LONG ra = ClampPoint(ax, ay, &a16x, &a16y);
  const LONG rb = ClampPoint(bx, by, &b16x, &b16y);
  if (ax == bx || ay == by || a16x == b16x || a16y == b16y || (ra == 4 && rb == 4))
    return AddEdge(a16x, a16y, b16x, b16y, page);
  const double dx = double(bx) - ax, dy = double(by) - ay;
  if (ra == 4 || rb == 4) {
    LONG cx, cy;
    if (ra == 4) Crossing(rb, ax, ay, dx, dy, &cx, &cy);
    else Crossing(ra, ax, ay, dx, dy, &cx, &cy);
    if (LONG r = AddEdge(a16x, a16y, cx, cy, page)) return r;
    return AddEdge(cx, cy, b16x, b16y, page);
  }
  LONG cax, cay, cbx, cby;
  Crossing(ra, ax, ay, dx, dy, &cax, &cay);
  Crossing(rb, ax, ay, dx, dy, &cbx, &cby);
  if (LONG r = AddEdge(a16x, a16y, cax, cay, page)) return r;
  if (cax != cbx || cay != cby)
    if (LONG r = AddEdge(cax, cay, cbx, cby, page)) return r;
  return AddEdge(cbx, cby, b16x, b16y, page);
}
