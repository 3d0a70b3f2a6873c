// The trapezoid sweep's body, over the emitter its trapezoids go to: the
// plain sweep hands them to a sink record, the fill dispatcher's gathered
// rows take most of them in line without a call a trapezoid.
#pragma once

#include "win95/engine/edge.h"
#include "win95/engine/fixed.h"

// The active edges have small records that carry what the sweep reads on
// every line (x and its step, the top of the current trapezoid), so that it
// touches an edge's own record only when it joins and leaves; the records
// stay where they are, and the order is an array of places, each an edge's
// sort key (its x and slope rank in one number) and its record, so that a
// crossing moves sixteen bytes. On each line the order is sorted in place
// into the order just above the line, the trapezoids of the slab above are
// emitted from it, and it is sorted again into the order just below. Both
// sorts are stable and start from the previous order, so the first costs
// the crossings of the slab and the second only the edges that meet on the
// line (the two orders differ only between edges of one x); the order below
// comes out as it would from the previous order directly, because the two
// orders tie on the same pairs.
//
// An edge's x on a line is its top x plus dx * (y - top y) / dy truncated.
// From one line to the next the quotient grows by a whole step and, when the
// remainder passes dy, by one more: no division for lines a few apart, the
// same x as the division gives. Edges of one x are ordered by their slopes
// dx/dy, which the sweep ranks once.
struct ActiveEdge {
  LONG x;                   // on the current line
  LONG xTrapTop, yTrapTop;  // top of the current trapezoid
  LONG slopeRank;           // place of dx/dy among the edges' slopes
  LONG dy;                  // bottom minus top
  LONG topY, bottomY;
  LONG step;   // whole part of |dx| / dy, with the sign of dx
  LONG frac;   // |dx| mod dy
  LONG rem;    // |dx| * (y - top y) mod dy
  SHORT direction;
  SHORT sign;  // of dx: -1 or +1
  EdgeRecord* e;
};

// A place of the order.
struct SweepPlace {
  uint64_t key;  // see UpperKey
  LONG edge;     // its record
  LONG spare;
};

// True when every vertex event lies at an end point of each of its edges
// (x and y): then a vertex's x is the x the edge gives on its line, and the
// sweep may take every x from the edges alone.
bool VertexEventsAtEndPoints(const FillState* fs);
// Room in the page's active array for need edges: 0 or PGE_ERR_NOMEMORY.
LONG GrowActive(FillState* fs, LONG need);
// The ranks of the slopes dx/dy of the page's edges, in list order (equal
// slopes, equal ranks), in a block to free with EngFree; null when memory
// runs out or there are no edges.
LONG* SlopeRanks(const FillState* fs);

namespace sweep {

inline LONG XAt(const EdgeRecord* e, LONG y) {
  if (e->bottomY == e->topY) return e->topX;
  return e->topX + MulDiv64(e->bottomX - e->topX, y - e->topY, e->bottomY - e->topY);
}

// x and remainder of an active edge on line y, by division.
inline void PlaceAt(ActiveEdge* a, LONG y) {
  const EdgeRecord* e = a->e;
  const int64_t adx = int64_t(a->step < 0 ? -a->step : a->step) * a->dy + a->frac;
  const int64_t prod = adx * (y - a->topY);
  a->x = e->topX + a->sign * static_cast<LONG>(prod / a->dy);
  a->rem = static_cast<LONG>(prod % a->dy);
}

// One line down.
inline void StepLine(ActiveEdge* a) {
  a->x += a->step;
  a->rem += a->frac;
  const bool carry = a->rem >= a->dy;
  a->rem -= carry ? a->dy : 0;
  a->x += carry ? a->sign : 0;
}

// Upper order: by x on the line, then the edge that came from further left
// (larger dx/dy) first: the key's high half is x (biased), its low half the
// rank inverted. Lower order: the edge going further right last.
inline uint64_t UpperKey(LONG x, LONG slopeRank) {
  return (uint64_t(uint32_t(x) ^ 0x80000000u) << 32) | uint32_t(~uint32_t(slopeRank));
}

inline bool UpperBefore(const SweepPlace& p, const SweepPlace& q) { return p.key < q.key; }

inline bool LowerBefore(const SweepPlace& p, const SweepPlace& q) {
  const uint32_t xp = uint32_t(p.key >> 32), xq = uint32_t(q.key >> 32);
  return xp < xq || (xp == xq && uint32_t(p.key) > uint32_t(q.key));
}

// Puts a at place n of the upper order a[0..n-1] and after (insertion
// sort: between two event lines the order changes little).
inline void InsertUpper(SweepPlace* order, LONG n, const SweepPlace a) {
  LONG j = n;
  while (j > 0 && UpperBefore(a, order[j - 1])) {
    order[j] = order[j - 1];
    --j;
  }
  order[j] = a;
}

// An edge's state goes back to its record when it leaves the sweep.
inline void Leave(const ActiveEdge& a) {
  a.e->xEvent = a.x;
  a.e->xTrapTop = a.xTrapTop;
  a.e->yTrapTop = a.yTrapTop;
}

// The trapezoid between L and R down to line y; every edge from..to of the
// order starts its next trapezoid on the line.
template <typename Emit>
inline LONG EmitBetween(ActiveEdge* edges, const SweepPlace* order, LONG from, LONG to, LONG y, Emit& emit) {
  const LONG r = emit(edges[order[from].edge], edges[order[to].edge], y);
  for (LONG k = from; k <= to; ++k) {
    ActiveEdge& a = edges[order[k].edge];
    a.xTrapTop = a.x;
    a.yTrapTop = y;
  }
  return r;
}

}  // namespace sweep

// Sweeps the page's edge list by the rule; emit(L, R, y) takes each
// trapezoid as the sweep makes it, between the tops of the current
// trapezoids of edges L and R and their x on line y (top corners possibly
// crossed), and returns 0 or a status that ends the sweep.
template <typename Emit>
LONG SweepLines(bool nonzero, FillState* fs, const LONG* ranks, Emit& emit) {
  using namespace sweep;
  const bool plain = VertexEventsAtEndPoints(fs);
  EdgeRecord* pending = fs->edges;
  LONG n = 0, prevY = 0, joined = 0;
  LONG used = 0, nFree = 0;  // records made, and those free again
  bool any = false;  // a line has been swept
  SweepEvent* ev = fs->events;
  while (ev) {
    const LONG y = ev->y;
    // 1. Vertices on this line fix the x of both their edges (when they may
    // differ from the edges' own x).
    if (!plain) {
      for (SweepEvent* e = ev; e && e->y == y; e = e->next) {
        if (e->kind != 0) continue;
        if (e->first) e->first->xEvent = e->x, e->first->vertex = 1;
        if (e->second) e->second->xEvent = e->x, e->second->vertex = 1;
      }
    }
    while (ev && ev->y == y) ev = ev->next;
    // 2. The edges that ended on the line before leave, the others are
    // interpolated, and all go into the order just above the line.
    ActiveEdge* act = fs->active;
    SweepPlace* order = fs->activeOrder;
    LONG k = 0;
    const LONG lines = any && y - prevY <= 8 ? y - prevY : 0;
    for (LONG i = 0; i < n; ++i) {
      const LONG slot = order[i].edge;
      ActiveEdge& a = act[slot];
      if (a.bottomY <= prevY) {
        Leave(a);
        fs->activeFree[nFree++] = slot;
        continue;
      }
      if (!plain) {
        EdgeRecord* e = a.e;
        if (e->vertex) {
          a.x = e->xEvent;
          e->vertex = 0;
        } else {
          a.x = XAt(e, y);
        }
      } else if (lines) {
        for (LONG s = 0; s < lines; ++s) StepLine(&a);
      } else {
        PlaceAt(&a, y);
      }
      // Most edges keep their place.
      const SweepPlace at{UpperKey(a.x, a.slopeRank), slot, 0};
      if (k != i || (k > 0 && UpperBefore(at, order[k - 1]))) InsertUpper(order, k, at);
      else order[k].key = at.key;
      ++k;
    }
    n = k;
    // 3. Edges that begin here join, in the same order.
    while (pending && pending->topY <= y) {
      if (!nFree && GrowActive(fs, used + 1)) return PGE_ERR_NOMEMORY;
      act = fs->active;
      order = fs->activeOrder;
      const LONG slot = nFree ? fs->activeFree[--nFree] : used++;
      EdgeRecord* e = pending;
      ActiveEdge& a = act[slot];
      a.e = e;
      a.xTrapTop = e->xTrapTop;
      a.yTrapTop = e->yTrapTop;
      a.topY = e->topY;
      a.bottomY = e->bottomY;
      a.direction = e->direction;
      a.slopeRank = ranks[joined++];
      const LONG dx = e->bottomX - e->topX;
      a.dy = e->bottomY - e->topY;
      a.sign = dx < 0 ? -1 : 1;
      if (a.dy > 0) {
        const LONG adx = dx < 0 ? -dx : dx;
        a.step = a.sign * (adx / a.dy);
        a.frac = adx % a.dy;
        PlaceAt(&a, y);
      } else {
        a.step = a.frac = a.rem = 0;
        a.x = e->topX;
      }
      if (!plain) {
        if (e->vertex) a.x = e->xEvent;
        else a.x = e->topY == y ? e->topX : XAt(e, y);
      }
      e->vertex = 0;
      InsertUpper(order, n++, SweepPlace{UpperKey(a.x, a.slopeRank), slot, 0});
      pending = pending->next;
    }
    // 4. Trapezoids of the slab above the line; the places where an edge
    // has the x of the one before are noted.
    LONG* ties = fs->activeTies;
    LONG nTies = 0, winding = 0, leftIndex = -1;
    bool inside = false;
    for (LONG i = 0; i < n; ++i) {
      const ActiveEdge& e = act[order[i].edge];
      if (i > 0 && (order[i].key >> 32) == (order[i - 1].key >> 32)) ties[nTies++] = i;
      if (e.topY >= y) continue;
      if (!nonzero) {
        inside = !inside;
        if (inside) {
          leftIndex = i;
        } else if (LONG r = EmitBetween(act, order, leftIndex, i, y, emit)) {
          return r;
        }
      } else {
        const LONG before = winding;
        winding += e.direction;
        if (before == 0 && winding != 0) {
          leftIndex = i;
        } else if (before != 0 && winding == 0) {
          if (LONG r = EmitBetween(act, order, leftIndex, i, y, emit)) return r;
        }
      }
    }
    // 5. The order just below the line: the insertion sort's steps at the
    // noted places, the only ones where an edge can move. The edges that end
    // here leave on the next line.
    for (LONG t = 0; t < nTies; ++t) {
      const LONG i = ties[t];
      if (!LowerBefore(order[i], order[i - 1])) continue;
      const SweepPlace v = order[i];
      LONG j = i;
      do {
        order[j] = order[j - 1];
        --j;
      } while (j > 0 && LowerBefore(v, order[j - 1]));
      order[j] = v;
    }
    prevY = y;
    any = true;
  }
  for (LONG i = 0; i < n; ++i) Leave(fs->active[fs->activeOrder[i].edge]);
  return 0;
}

template <typename Emit>
LONG SweepWith(bool nonzero, PageObject* page, Emit& emit) {
  FillState* fs = page->fill;
  if (!fs || !fs->edges) return 0;
  LONG* ranks = SlopeRanks(fs);
  if (!ranks) return PGE_ERR_NOMEMORY;
  const LONG r = SweepLines(nonzero, fs, ranks, emit);
  EngFree(ranks);
  return r;
}
