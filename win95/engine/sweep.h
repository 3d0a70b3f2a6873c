// The trapezoid sweep's body, over the emitter its trapezoids go to: the
// plain sweep hands them to a sink record, the fill dispatcher's gathered
// rows take most of them in line without a call a trapezoid.
#pragma once

#include "win95/engine/edge.h"
#include "win95/engine/fixed.h"

#include <cstring>

// The active edges have small records that carry what the sweep reads on
// every line (x and its step, the top of the current trapezoid, the sort
// key), so that it touches an edge's own record only when it joins and
// leaves. The order is the array of these records itself: every pass over
// it runs through memory in order, and a crossing moves one record. On each
// line the order is sorted in place into the order just above the line (a
// stable sort from the previous line's order, so it costs the crossings of
// the slab) and the trapezoids of the slab above are emitted from it.
//
// An edge's x on a line is its top x plus dx * (y - top y) / dy truncated.
// From one line to the next the quotient grows by a whole step and, when the
// remainder passes dy, by one more: no division for lines a few apart, the
// same x as the division gives. Edges of one x are ordered by their slopes
// dx/dy, which the sweep ranks once. The x on the current line is the high
// half of the sort key (XOf): moving the edge moves its key with it, and the
// record stays small (the crossings move records about).
struct ActiveEdge {
  uint64_t key;  // see UpperKey
  EdgeRecord* e;
  LONG rem;                 // |dx| * (y - top y) mod dy
  LONG step;                // whole part of |dx| / dy, with the sign of dx
  LONG frac;                // |dx| mod dy
  LONG dy;                  // bottom minus top
  LONG bottomY;             // the top is bottomY - dy
  LONG xTrapTop, yTrapTop;  // top of the current trapezoid
  int8_t direction;
  int8_t sign;  // of dx: -1 or +1
};
static_assert(sizeof(ActiveEdge) == 48);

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

// x on the current line, and its changes (the key's high half is x biased
// by 2^31, taken modulo 2^32 as x itself is).
inline LONG XOf(const ActiveEdge& a) { return static_cast<LONG>(uint32_t(a.key >> 32) ^ 0x80000000u); }
inline void SetX(ActiveEdge* a, LONG x);
inline void AddX(ActiveEdge* a, LONG d) { a->key += uint64_t(uint32_t(d)) << 32; }

inline LONG XAt(const EdgeRecord* e, LONG y) {
  if (e->bottomY == e->topY) return e->topX;
  return e->topX + MulDiv64(e->bottomX - e->topX, y - e->topY, e->bottomY - e->topY);
}

// x and remainder of an active edge on line y, by division.
inline void PlaceAt(ActiveEdge* a, LONG y) {
  const EdgeRecord* e = a->e;
  const int64_t adx = int64_t(a->step < 0 ? -a->step : a->step) * a->dy + a->frac;
  const int64_t prod = adx * (y - (a->bottomY - a->dy));
  SetX(a, e->topX + a->sign * static_cast<LONG>(prod / a->dy));
  a->rem = static_cast<LONG>(prod % a->dy);
}

// One line down.
inline void StepLine(ActiveEdge* a) {
  a->rem += a->frac;
  // All ones on a carry, as a mask: the carry is as likely as not on each
  // line, so a branch on it would guess wrong half the time.
  const LONG carry = (a->dy - 1 - a->rem) >> 31;
  a->rem -= a->dy & carry;
  AddX(a, a->step + (a->sign & carry));
}

// kLines lines down at once. From a few lines on, the remainders' sum gives
// the carries by one division, as many as the steps one by one give (the
// remainder and its part a step stay below dy).
template <int kLines>
inline void StepLines(ActiveEdge* a) {
  if constexpr (kLines >= 4) {
    if (a->dy > 0) {
      const uint32_t dy = uint32_t(a->dy);
      const uint32_t sum = uint32_t(a->rem) + uint32_t(kLines) * uint32_t(a->frac);
      const uint32_t carries = sum / dy;
      a->rem = static_cast<LONG>(sum - carries * dy);
      AddX(a, kLines * a->step + a->sign * static_cast<LONG>(carries));
      return;
    }
  }
  for (int s = 0; s < kLines; ++s) StepLine(a);
}

// Upper order: by x on the line, then the edge that came from further left
// (larger dx/dy) first: the key's high half is x (biased), its low half the
// rank inverted.
inline uint64_t UpperKey(LONG x, LONG slopeRank) {
  return (uint64_t(uint32_t(x) ^ 0x80000000u) << 32) | uint32_t(~uint32_t(slopeRank));
}

// The key of an edge at a new x (its rank stays).
inline uint64_t MovedKey(uint64_t key, LONG x) {
  return (uint64_t(uint32_t(x) ^ 0x80000000u) << 32) | (key & 0xFFFFFFFFu);
}

inline void SetX(ActiveEdge* a, LONG x) { a->key = MovedKey(a->key, x); }

// Puts a at place n of the upper order a[0..n-1] and after (insertion
// sort: between two event lines the order changes little).
inline void InsertUpper(ActiveEdge* order, LONG n, const ActiveEdge& a) {
  LONG j = n;
  while (j > 0 && a.key < order[j - 1].key) {
    order[j] = order[j - 1];
    --j;
  }
  order[j] = a;
}

// An edge's state goes back to its record when it leaves the sweep.
inline void Leave(const ActiveEdge& a) {
  a.e->xEvent = XOf(a);
  a.e->xTrapTop = a.xTrapTop;
  a.e->yTrapTop = a.yTrapTop;
}

// Step 2 of a line: the edges take their x on line y and go into the order
// just above it. kLines is how many lines down the edges step (1 to 8), 0
// for by division, -1 when vertices may give the x.
template <int kLines>
void IntoUpperOrder(ActiveEdge* order, LONG n, LONG y) {
  for (LONG i = 0; i < n; ++i) {
    ActiveEdge& a = order[i];
    if constexpr (kLines < 0) {
      EdgeRecord* e = a.e;
      if (e->vertex) {
        SetX(&a, e->xEvent);
        e->vertex = 0;
      } else {
        SetX(&a, XAt(e, y));
      }
    } else if constexpr (kLines == 0) {
      PlaceAt(&a, y);
    } else {
      StepLines<kLines>(&a);
    }
    // Most edges keep their place.
    if (i > 0 && a.key < order[i - 1].key) {
      const ActiveEdge moved = a;
      InsertUpper(order, i, moved);
    }
  }
}

// The edges at places gone[0..count-1] (rising) leave the order of n; the
// others keep their order. Returns how many stay.
inline LONG LeaveOrder(ActiveEdge* order, LONG n, const LONG* gone, LONG count) {
  if (count == 0) return n;
  LONG w = gone[0];
  for (LONG t = 0; t < count; ++t) {
    Leave(order[gone[t]]);
    const LONG from = gone[t] + 1, to = t + 1 < count ? gone[t + 1] : n;
    std::memmove(order + w, order + from, sizeof(ActiveEdge) * size_t(to - from));
    w += to - from;
  }
  return w;
}

// Puts a into the upper order of n after every edge of its key or less.
inline void JoinUpper(ActiveEdge* order, LONG n, const ActiveEdge& a) {
  LONG lo = 0, hi = n;
  while (lo < hi) {
    const LONG mid = (lo + hi) / 2;
    if (a.key < order[mid].key) hi = mid;
    else lo = mid + 1;
  }
  std::memmove(order + lo + 1, order + lo, sizeof(ActiveEdge) * size_t(n - lo));
  order[lo] = a;
}

// The trapezoid between L and R down to line y; every edge from..to of the
// order starts its next trapezoid on the line.
template <typename Emit>
[[gnu::always_inline]] inline LONG EmitBetween(ActiveEdge* order, LONG from, LONG to, LONG y, Emit& emit) {
  const LONG r = emit(order[from], order[to], y);
  // Mostly the two sides alone.
  order[from].xTrapTop = XOf(order[from]);
  order[from].yTrapTop = y;
  order[to].xTrapTop = XOf(order[to]);
  order[to].yTrapTop = y;
  for (LONG k = from + 1; k < to; ++k) {
    order[k].xTrapTop = XOf(order[k]);
    order[k].yTrapTop = y;
  }
  return r;
}

// Step 4 of a line: the trapezoids of the slab above line y by the rule,
// from the order just above it. The order just below the line differs from
// this one only where edges of one x stand in the order of their slopes;
// the next line's sort is stable and keys on x and slope, so it comes out
// the same from either: the sweep goes on from this one. The places of the
// edges that end on the line go into gone.
template <bool kNonzero, typename Emit>
LONG LineTrapezoids(ActiveEdge* order, LONG n, LONG y, LONG* gone, LONG* nGone, Emit& emit) {
  LONG winding = 0, leftIndex = -1, count = 0;
  bool inside = false;
  for (LONG i = 0; i < n; ++i) {
    const ActiveEdge& e = order[i];
    if (e.bottomY <= y) gone[count++] = i;
    if (e.bottomY - e.dy >= y) continue;  // joined on this line
    if constexpr (!kNonzero) {
      inside = !inside;
      if (inside) {
        leftIndex = i;
      } else if (LONG r = EmitBetween(order, leftIndex, i, y, emit)) {
        return r;
      }
    } else {
      const LONG before = winding;
      winding += e.direction;
      if (before == 0 && winding != 0) {
        leftIndex = i;
      } else if (before != 0 && winding == 0) {
        if (LONG r = EmitBetween(order, leftIndex, i, y, emit)) return r;
      }
    }
  }
  *nGone = count;
  return 0;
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
  LONG nGone = 0;    // edges of the order noted to leave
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
    ActiveEdge* order = fs->active;
    n = LeaveOrder(order, n, fs->activeGone, nGone);
    const LONG lines = any && y - prevY <= 8 ? y - prevY : 0;
    switch (plain ? lines : -1) {
      case -1: IntoUpperOrder<-1>(order, n, y); break;
      case 0: IntoUpperOrder<0>(order, n, y); break;
      case 1: IntoUpperOrder<1>(order, n, y); break;
      case 2: IntoUpperOrder<2>(order, n, y); break;
      case 3: IntoUpperOrder<3>(order, n, y); break;
      case 4: IntoUpperOrder<4>(order, n, y); break;
      case 5: IntoUpperOrder<5>(order, n, y); break;
      case 6: IntoUpperOrder<6>(order, n, y); break;
      case 7: IntoUpperOrder<7>(order, n, y); break;
      default: IntoUpperOrder<8>(order, n, y); break;
    }
    // 3. Edges that begin here join, in the same order.
    while (pending && pending->topY <= y) {
      if (GrowActive(fs, n + 1)) return PGE_ERR_NOMEMORY;
      order = fs->active;
      EdgeRecord* e = pending;
      ActiveEdge a;
      a.e = e;
      a.xTrapTop = e->xTrapTop;
      a.yTrapTop = e->yTrapTop;
      a.bottomY = e->bottomY;
      a.direction = static_cast<int8_t>(e->direction);
      const LONG dx = e->bottomX - e->topX;
      a.dy = e->bottomY - e->topY;
      a.sign = dx < 0 ? -1 : 1;
      a.key = 0;
      LONG x = e->topX;
      if (a.dy > 0) {
        const LONG adx = dx < 0 ? -dx : dx;
        a.step = a.sign * (adx / a.dy);
        a.frac = adx % a.dy;
        PlaceAt(&a, y);
        x = XOf(a);
      } else {
        a.step = a.frac = a.rem = 0;
      }
      if (!plain) {
        if (e->vertex) x = e->xEvent;
        else x = e->topY == y ? e->topX : XAt(e, y);
      }
      e->vertex = 0;
      a.key = UpperKey(x, ranks[joined++]);
      JoinUpper(order, n++, a);
      pending = pending->next;
    }
    // 4. Trapezoids of the slab above the line; the edges that end on the
    // line are noted: they leave on the next.
    const LONG r = nonzero ? LineTrapezoids<true>(order, n, y, fs->activeGone, &nGone, emit)
                           : LineTrapezoids<false>(order, n, y, fs->activeGone, &nGone, emit);
    if (r) return r;
    prevY = y;
    any = true;
  }
  for (LONG i = 0; i < n; ++i) Leave(fs->active[i]);
  return 0;
}

template <typename Emit>
LONG SweepWith(bool nonzero, PageObject* page, Emit& emit) {
  FillState* fs = page->fill;
  if (!fs || !fs->edges) return 0;
  if (LONG r = OrderEdges(fs)) return r;
  LONG* ranks = SlopeRanks(fs);
  if (!ranks) return PGE_ERR_NOMEMORY;
  const LONG r = SweepLines(nonzero, fs, ranks, emit);
  EngFree(ranks);
  return r;
}
