// The trapezoid sink (covering and centre pixel rules, clip collection), the
// fill dispatcher, the convex span filler and the quadrilateral fill.
#include "win95/engine/filldisp.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstring>

#include "win95/engine/sweep.h"

namespace {

inline LONG Min(LONG a, LONG b) { return a < b ? a : b; }
inline LONG Max(LONG a, LONG b) { return a > b ? a : b; }

// Div16 of a side's run by its rise, with the rises of slabs up to eight
// lines tall (multiples of 1/8 pixel in 16.16) as constant divisors.
template <int64_t kRise>
inline LONG SlopeBy(LONG run) {
  return static_cast<LONG>((int64_t(run) * 65536) / kRise);
}

inline LONG SideSlope(LONG run, LONG rise) {
  switch (rise) {
    case 1 << 13: return SlopeBy<1 << 13>(run);
    case 2 << 13: return SlopeBy<2 << 13>(run);
    case 3 << 13: return SlopeBy<3 << 13>(run);
    case 4 << 13: return SlopeBy<4 << 13>(run);
    case 5 << 13: return SlopeBy<5 << 13>(run);
    case 6 << 13: return SlopeBy<6 << 13>(run);
    case 7 << 13: return SlopeBy<7 << 13>(run);
    case 8 << 13: return SlopeBy<8 << 13>(run);
    default: return Div16(run, rise);
  }
}

// x of a side from (x0, y0) to (x1, y1), 16.16, at y, by its 16.16 slope.
inline LONG SideX(LONG x0, LONG y0, LONG slope, LONG y) {
  return static_cast<LONG>(x0 + ((int64_t(slope) * (int64_t(y) - y0)) >> 16));
}

// The pixels a trapezoid (16.16) inside one pixel row touches.
template <typename Painter>
inline LONG CoverOneRow(const LONG* v, Painter& paint) {
  const LONG l = Min(v[2], v[3]) >> 16, r = Max(v[4], v[5]) >> 16;
  return l > r ? 0 : paint.Span(l, r, v[0] >> 16);
}

// The pixels a trapezoid (16.16) touches, row by row, through a painter's
// Span(x0, x1, row) and Area(x0, x1, row0, row1).
template <typename Painter>
LONG CoverRows(const LONG* v, Painter& paint) {
  const LONG ty = v[0], by = v[1], tl = v[2], bl = v[3], tr = v[4], br = v[5];
  const LONG r0 = ty >> 16, r1 = by >> 16;
  if (r0 == r1) return CoverOneRow(v, paint);
  if (tl == bl && tr == br) {
    const LONG l = tl >> 16, r = tr >> 16;
    return r < l ? 0 : paint.Area(l, r, r0, r1);
  }
  const LONG sl = SideSlope(bl - tl, by - ty), sr = SideSlope(br - tr, by - ty);
  // The sides at the top and the bottom of each row; a row's bottom is the
  // next one's top.
  LONG la = tl, ra = tr;
  for (LONG row = r0; row <= r1; ++row) {
    LONG lb, rb;
    if (row == r1) {
      lb = bl, rb = br;
    } else {
      lb = SideX(tl, ty, sl, (row + 1) << 16), rb = SideX(tr, ty, sr, (row + 1) << 16);
    }
    const LONG l = Min(la, lb) >> 16, r = Max(ra, rb) >> 16;
    la = lb, ra = rb;
    if (l > r) continue;
    if (LONG s = paint.Span(l, r, row)) return s;
  }
  return 0;
}

struct DirectPainter {
  PageObject* page;
  LONG Span(LONG x0, LONG x1, LONG row) { return PaintSpan(x0, x1, row, page); }
  LONG Area(LONG x0, LONG x1, LONG row0, LONG row1) { return PaintArea(x0, x1, row0, row1, page); }
};

LONG SinkCover(const LONG* v, PageObject* page) {
  DirectPainter p{page};
  return CoverRows(v, p);
}

LONG SinkCentre(const LONG* v, PageObject* page) {
  const LONG ty = v[0], by = v[1], tl = v[2], bl = v[3], tr = v[4], br = v[5];
  const LONG rs = (ty + 0x8000) >> 16, re = ((by + 0x8000) >> 16) - 1;
  if (rs > re) return 0;
  if (rs == re) {
    const LONG l = (Min(tl, bl) + 0x8000) >> 16, r = ((Max(tr, br) + 0x8000) >> 16) - 1;
    return l > r ? 0 : PaintSpan(l, r, rs, page);
  }
  if (tl == bl && tr == br) {
    const LONG l = (tl + 0x8000) >> 16, r = ((tr + 0x8000) >> 16) - 1;
    return r < l ? 0 : PaintArea(l, r, rs, re, page);
  }
  const LONG sl = Div16(bl - tl, by - ty), sr = Div16(br - tr, by - ty);
  for (LONG row = rs; row <= re; ++row) {
    const LONG yc = (row << 16) + 0x8000;
    const LONG l = (SideX(tl, ty, sl, yc) + 0x8000) >> 16;
    const LONG r = (SideX(tr, ty, sr, yc) - 0x8000) >> 16;
    if (r < l) continue;
    if (LONG s = PaintSpan(l, r, row, page)) return s;
  }
  return 0;
}

LONG Collect(const Trapezoid* t, PageObject* page) {
  FillState* fs = FillStateOf(page);
  Trapezoid* n = fs ? static_cast<Trapezoid*>(EngAlloc(sizeof(Trapezoid))) : nullptr;
  if (!n) {
    if (fs) {
      FreeTrapezoids(fs->collected);
      fs->collected = nullptr;
      fs->collectAny = FALSE;
    }
    return PGE_ERR_NOMEMORY;
  }
  *n = *t;
  // No more than one whole pixel row tall (inside one row, or reaching
  // from boundary to boundary of one): the sides are made vertical.
  const LONG down = t->bottomY & ~7, up = (t->topY + 7) & ~7;
  if (down <= up + 8) {
    n->topLeftX = n->bottomLeftX = Min(t->topLeftX, t->bottomLeftX);
    n->topRightX = n->bottomRightX = Max(t->topRightX, t->bottomRightX);
  }
  Trapezoid** at = &fs->collected;
  while (*at && ((*at)->topY < n->topY || ((*at)->topY == n->topY && (*at)->bottomY <= n->bottomY)))
    at = &(*at)->next;
  n->next = *at;
  *at = n;
  const LONG minX = Min(n->topLeftX, n->bottomLeftX), maxX = Max(n->topRightX, n->bottomRightX);
  if (!fs->collectAny) {
    fs->collectBox[kMinX] = minX, fs->collectBox[kMaxX] = maxX;
    fs->collectBox[kMinY] = n->topY, fs->collectBox[kMaxY] = n->bottomY;
    fs->collectAny = TRUE;
  } else {
    fs->collectBox[kMinX] = Min(fs->collectBox[kMinX], minX);
    fs->collectBox[kMaxX] = Max(fs->collectBox[kMaxX], maxX);
    fs->collectBox[kMinY] = Min(fs->collectBox[kMinY], n->topY);
    fs->collectBox[kMaxY] = Max(fs->collectBox[kMaxY], n->bottomY);
  }
  return 0;
}

inline bool Inverting(const PageObject* page) { return page->requestedRop == 0x5A || page->requestedRop == 0xA5; }

LONG ToSinkOrClip(Trapezoid* t, bool clip, const Trapezoid* region, const LONG* clipBox, LONG mode,
                  PageObject* page) {
  if (clip) return PaintClippedTrapezoid(t, region, clipBox, mode, page);
  return TrapezoidSink(t, mode, page);
}

// The sink record's function: the context is a SweepTarget.
LONG EmitToTarget(Trapezoid* t, const void* context) {
  const SweepTarget& to = *static_cast<const SweepTarget*>(context);
  return ToSinkOrClip(t, to.clip, to.region, to.clipBox, to.mode, to.page);
}

}  // namespace

SweepSink SinkOf(const SweepTarget& to) { return SweepSink{EmitToTarget, &to}; }

LONG EmitOrdered(Trapezoid* t, const SweepTarget& to) { return EmitOrdered(t, SinkOf(to)); }

LONG TrapezoidSink(Trapezoid* t, LONG mode, PageObject* page) {
  if (mode == kSinkCollect) return Collect(t, page);
  LONG v[6] = {t->topY, t->bottomY, t->topLeftX, t->bottomLeftX, t->topRightX, t->bottomRightX};
  for (LONG& x : v) x = static_cast<LONG>(static_cast<uint32_t>(x) << 13);
  t->topY = v[0], t->bottomY = v[1], t->topLeftX = v[2], t->bottomLeftX = v[3], t->topRightX = v[4],
  t->bottomRightX = v[5];
  return mode == kSinkCentre ? SinkCentre(v, page) : SinkCover(v, page);
}

Trapezoid* TakeClipCollection(LONG box[4], PageObject* page) {
  FillState* fs = page->fill;
  if (!fs || !fs->collectAny) {
    if (fs) fs->collected = nullptr;
    return nullptr;
  }
  for (int i = 0; i < 4; ++i) box[i] = fs->collectBox[i];
  Trapezoid* list = fs->collected;
  fs->collected = nullptr;
  fs->collectAny = FALSE;
  return list;
}

bool ClipIsBox(const Trapezoid* r) {
  return !r || (!r->next && r->topLeftX == r->bottomLeftX && r->topRightX == r->bottomRightX);
}

// ---------------------------------------------------------------------------
// Gathered rows. A path of many edges crossing one another has an event line
// on nearly every eighth of a pixel, and so trapezoids an eighth of a pixel
// tall: painted one by one, each pixel row would take every one of its
// slabs' spans. Where painting a pixel twice leaves it as painting it once
// and every item is drawn at once (host raster), the spans of the trapezoids
// fewer than kGatherRows rows tall are gathered instead into bit rows of the
// lowest rows the sweep has reached, and each row goes out as its runs once
// the sweep has passed it; taller trapezoids are painted as ever. The pixels
// are those of the trapezoids painted one by one.
namespace {

constexpr LONG kGatherEdges = 64;  // fewer edges rarely make thin slabs
constexpr LONG kGatherRows = 16;   // a power of two

struct RowGather {
  PageObject* page;
  LONG width, height;  // the page's
  LONG words;          // 64-bit words a row
  uint64_t* bits;      // row r in slot r mod kGatherRows
  LONG base;           // the rows held are base .. base + kGatherRows - 1
  bool used[kGatherRows];
};

// True when painting a pixel twice gives what painting it once gives, for
// every pattern and source bit.
bool PaintsOnce(LONG rop) {
  for (LONG ps = 0; ps < 4; ++ps) {
    const bool d0 = (rop >> (ps * 2)) & 1, d1 = (rop >> (ps * 2 + 1)) & 1;
    if (d0 && !d1) return false;  // inverts the destination
  }
  return true;
}

LONG FlushGatheredRow(RowGather* g, LONG row) {
  const LONG slot = row & (kGatherRows - 1);
  if (!g->used[slot]) return 0;
  const LONG hi = g->words - 1;
  uint64_t* w = g->bits + size_t(slot) * size_t(g->words);
  LONG status = 0;
  LONG i = 0;
  uint64_t cur = w[i];
  while (true) {
    while (!cur && ++i <= hi) cur = w[i];
    if (i > hi) break;
    const LONG start = i * 64 + std::countr_zero(cur);
    uint64_t gap = ~w[i] & (~uint64_t(0) << (start & 63));
    while (!gap && ++i <= hi) gap = ~w[i];
    const LONG stop = i > hi ? (hi + 1) * 64 : i * 64 + std::countr_zero(gap);
    if (!status) status = PaintSpan(start, stop - 1, row, g->page);
    if (i > hi) break;
    cur = w[i] & (~uint64_t(0) << (stop & 63));
  }
  std::memset(w, 0, sizeof(uint64_t) * size_t(g->words));
  g->used[slot] = false;
  return status;
}

// Rows base up to (not including) to go out; the first failure is kept.
LONG FlushGatheredRows(RowGather* g, LONG to) {
  LONG s = 0;
  for (LONG r = g->base; r < to && r < g->base + kGatherRows; ++r)
    if (LONG f = FlushGatheredRow(g, r); f && !s) s = f;
  return s;
}

// Pixels x0..x1 (inside the row) into a row's bits.
inline void SetRowBits(uint64_t* w, LONG x0, LONG x1) {
  const LONG a = x0 >> 6, b = x1 >> 6;
  const uint64_t first = ~uint64_t(0) << (x0 & 63), last = ~uint64_t(0) >> (63 - (x1 & 63));
  if (a == b) {
    w[a] |= first & last;
  } else {
    w[a] |= first;
    for (LONG k = a + 1; k < b; ++k) w[k] = ~uint64_t(0);
    w[b] |= last;
  }
}

struct GatherPainter {
  RowGather* g;
  inline LONG Span(LONG x0, LONG x1, LONG row) {
    if (row < 0 || row >= g->height) return 0;
    if (x0 < 0) x0 = 0;
    if (x1 > g->width - 1) x1 = g->width - 1;
    if (x0 > x1) return 0;
    if (row < g->base) return PaintSpan(x0, x1, row, g->page);
    if (row >= g->base + kGatherRows) {
      const LONG base = row - kGatherRows + 1;
      const LONG s = FlushGatheredRows(g, base);
      g->base = base;
      if (s) return s;
    }
    const LONG slot = row & (kGatherRows - 1);
    SetRowBits(g->bits + size_t(slot) * size_t(g->words), x0, x1);
    g->used[slot] = true;
    return 0;
  }
  LONG Area(LONG x0, LONG x1, LONG row0, LONG row1) {
    if (row1 - row0 >= kGatherRows) return PaintArea(x0, x1, row0, row1, g->page);
    for (LONG row = row0; row <= row1; ++row)
      if (LONG s = Span(x0, x1, row)) return s;
    return 0;
  }
};

inline LONG Gather(Trapezoid* t, RowGather* g) {
  LONG v[6] = {t->topY, t->bottomY, t->topLeftX, t->bottomLeftX, t->topRightX, t->bottomRightX};
  for (LONG& x : v) x = static_cast<LONG>(static_cast<uint32_t>(x) << 13);
  const LONG r0 = v[0] >> 16, r1 = v[1] >> 16;
  if (r1 - r0 >= kGatherRows) return SinkCover(v, g->page);
  GatherPainter p{g};
  if (r0 == r1) return CoverOneRow(v, p);
  const LONG ty = v[0], by = v[1], tl = v[2], bl = v[3], tr = v[4], br = v[5];
  if (r1 == r0 + 1 && !(tl == bl && tr == br)) {
    // Across one row boundary (most slabs of crossing paths): the rows
    // above and below it, as CoverRows takes them.
    const LONG lm = SideX(tl, ty, SideSlope(bl - tl, by - ty), r1 << 16);
    const LONG rm = SideX(tr, ty, SideSlope(br - tr, by - ty), r1 << 16);
    LONG l = Min(tl, lm) >> 16, r = Max(tr, rm) >> 16;
    if (l <= r)
      if (LONG s = p.Span(l, r, r0)) return s;
    l = Min(lm, bl) >> 16, r = Max(rm, br) >> 16;
    return l > r ? 0 : p.Span(l, r, r1);
  }
  return CoverRows(v, p);
}

LONG GatherTrapezoid(Trapezoid* t, const void* context) {
  return Gather(t, static_cast<RowGather*>(const_cast<void*>(context)));
}

// The sweep's emitter: trapezoids in order straight into the rows, those
// whose top corners crossed through the ordering. A trapezoid inside one
// pixel row covers the pixels from its leftmost corner to its rightmost,
// also when the ordering cuts it (the pieces meet): its corners are 1/8
// pixels within the range, so a pixel is a corner's x >> 3.
//
// The thousands of trapezoids of one line mostly lie inside its pixel row:
// the row is found once for the line (rowBits), and is found again when a
// span of it took the plain way (which may move the rows held).
struct GatherEmit {
  RowGather* g;
  LONG line;            // the line rowBits was found for, or kNoLine
  uint64_t* rowBits;    // its row's bits; null: spans of the row take the plain way
  bool offPage;         // its row is off the page: nothing to paint
  static constexpr LONG kNoLine = static_cast<LONG>(0x80000000u);

  void FindRow(LONG y) {
    line = y;
    const LONG row = y >> 3;
    offPage = row < 0 || row >= g->height;
    const bool held = !offPage && row >= g->base && row < g->base + kGatherRows;
    rowBits = held ? g->bits + size_t(row & (kGatherRows - 1)) * size_t(g->words) : nullptr;
    // Noted as used once for the line: a used row with no pixel set paints
    // nothing.
    if (held) g->used[row & (kGatherRows - 1)] = true;
  }

  [[gnu::always_inline]] LONG operator()(const ActiveEdge& L, const ActiveEdge& R, LONG y) {
    const LONG ty = L.yTrapTop;
    if (ty < y && (ty >> 3) == (y >> 3)) {
      // The order is by x on the line: L's x is at most R's.
      LONG l = Min(Min(L.xTrapTop, sweep::XOf(L)), R.xTrapTop) >> 3;
      LONG r = Max(Max(L.xTrapTop, sweep::XOf(R)), R.xTrapTop) >> 3;
      if (y != line) FindRow(y);
      if (offPage) return 0;
      if (rowBits) {
        if (l < 0) l = 0;
        if (r > g->width - 1) r = g->width - 1;
        if (l > r) return 0;
        SetRowBits(rowBits, l, r);
        return 0;
      }
      line = kNoLine;
      GatherPainter p{g};
      return l > r ? 0 : p.Span(l, r, y >> 3);
    }
    // Taller trapezoids may move the rows held.
    line = kNoLine;
    Trapezoid t{nullptr, ty, y, L.xTrapTop, sweep::XOf(L), R.xTrapTop, sweep::XOf(R)};
    if (t.topRightX < t.topLeftX && t.bottomY != t.topY) return EmitOrdered(&t, SweepSink{GatherTrapezoid, g});
    return Gather(&t, g);
  }
};

// The sweep into gathered rows; false when the rows cannot be had (the
// caller then sweeps as ever).
bool SweepGathered(bool nonzero, PageObject* page, LONG* status) {
  if (!VertexEventsAtEndPoints(page->fill)) return false;
  RowGather g{};
  g.page = page;
  g.width = page->width;
  g.height = page->height;
  g.words = (page->width + 63) / 64;
  g.bits = static_cast<uint64_t*>(EngAllocZero(sizeof(uint64_t) * kGatherRows * size_t(g.words)));
  if (!g.bits) return false;
  g.base = page->fill->box[kMinY] >> 3;
  GatherEmit emit{&g, GatherEmit::kNoLine, nullptr, false};
  const LONG r = SweepWith(nonzero, page, emit);
  const LONG f = FlushGatheredRows(&g, g.base + kGatherRows);
  EngFree(g.bits);
  *status = r ? r : f;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fill dispatch.
LONG FillDispatch(bool nonzero, const Trapezoid* region, const LONG* clipBox, LONG mode, PageObject* page) {
  FillState* fs = page->fill;
  if (!fs || !fs->boxSet) {
    ClearEdges(page);
    return 0;
  }
  const LONG cls = ClassifyBox(fs->box, clipBox, region);
  if (cls == kBoxOutside) {
    ClearEdges(page);
    return 0;
  }
  if (LONG r = OrderEdges(fs)) {
    ClearEdges(page);
    return r;
  }
  const bool clip = cls == kBoxPartly;
  // The inverting operations must not invert a pixel twice: shapes with
  // height are painted by the pixel-centre rule, which gives every pixel to
  // exactly one of two abutting shapes and to one slab of a shape; spans of
  // no height keep the covering rule without their last pixel.
  const bool invert = mode == kSinkCover && Inverting(page);
  const LONG areaMode = invert ? kSinkCentre : mode;

  LONG nonHorizontal = 0;
  EdgeRecord* two[2] = {nullptr, nullptr};
  for (EdgeRecord* e = fs->edges; e; e = e->next) {
    if (e->topY == e->bottomY) continue;
    if (nonHorizontal < 2) two[nonHorizontal] = e;
    ++nonHorizontal;
  }
  LONG status = 0;
  if (fs->oneTrapezoid &&
      (nonHorizontal == 0 ||
       (nonHorizontal == 2 && two[0]->topY == two[1]->topY && two[1]->bottomY >= two[0]->bottomY))) {
    Trapezoid t;
    LONG m = areaMode;
    if (nonHorizontal == 0) {
      t = {nullptr, fs->box[kMaxY], fs->box[kMaxY], fs->box[kMinX], fs->box[kMinX], fs->box[kMaxX], fs->box[kMaxX]};
      m = mode;
      if (invert) t.topRightX -= 8, t.bottomRightX -= 8;
    } else {
      EdgeRecord* l = two[0];
      EdgeRecord* r = two[1];
      if (r->topX < l->topX || (r->topX == l->topX && r->bottomX < l->bottomX)) std::swap(l, r);
      t = {nullptr, l->topY, l->bottomY, l->topX, l->bottomX, r->topX, r->bottomX};
    }
    status = ToSinkOrClip(&t, clip, region, clipBox, m, page);
  } else {
    status = SplitEdges(page, true);
    const SweepTarget areas{clip, region, clipBox, areaMode, page, false};
    const SweepTarget spans{clip, region, clipBox, mode, page, invert};
    // Gathered rows only where every pixel is painted through the plain
    // span and area procedures into host raster.
    const bool gather = !status && !clip && areaMode == kSinkCover && nonHorizontal >= kGatherEdges &&
                        IsHostRaster(page->mode) && page->drawing->procIndex == 0 && PaintsOnce(page->rop);
    if (!status && !(gather && SweepGathered(nonzero, page, &status))) status = Sweep(nonzero, page, SinkOf(areas));
    if (!status) status = HorizontalSpans(page, spans.trimRight, SinkOf(spans));
  }
  ClearEdges(page);
  return status;
}

LONG FillEdgesNonzero(const Trapezoid* region, const LONG* clipBox, LONG mode, PageObject* page) {
  FillState* fs = page->fill;
  LONG status = 0;
  if (fs && fs->boxSet) {
    const LONG cls = ClassifyBox(fs->box, clipBox, region);
    if (cls != kBoxOutside) {
      SweepTarget to{cls == kBoxPartly, region, clipBox, mode, page, false};
      status = SplitEdges(page, false);
      if (!status) status = Sweep(true, page, SinkOf(to));
      if (!status) status = HorizontalSpans(page, to.trimRight, SinkOf(to));
    }
  }
  ClearEdges(page);
  return status;
}

// ---------------------------------------------------------------------------
// Convex span fill.
namespace {

// x of the chain (vertices by increasing y) at y, or the extreme x among
// the chain's points within [ya, yb].
LONG ChainX(const LONG (*v)[2], LONG n, LONG y) {
  if (y <= v[0][1]) return v[0][0];
  for (LONG i = 1; i < n; ++i) {
    if (y <= v[i][1]) {
      const int64_t dy = v[i][1] - v[i - 1][1];
      if (dy == 0) return v[i][0];
      return static_cast<LONG>(v[i - 1][0] + (int64_t(v[i][0] - v[i - 1][0]) * (y - v[i - 1][1])) / dy);
    }
  }
  return v[n - 1][0];
}

LONG ChainExtreme(const LONG (*v)[2], LONG n, LONG ya, LONG yb, bool wantMax) {
  LONG a = ChainX(v, n, ya), b = ChainX(v, n, yb);
  LONG best = wantMax ? (a > b ? a : b) : (a < b ? a : b);
  for (LONG i = 0; i < n; ++i) {
    if (v[i][1] > ya && v[i][1] < yb) {
      if (wantMax ? v[i][0] > best : v[i][0] < best) best = v[i][0];
    }
  }
  return best;
}

}  // namespace

LONG ConvexSpanFill(const LONG (*pts)[2], LONG count, PageObject* page) {
  if (count < 1) return 0;
  LONG top = 0, bot = 0;
  for (LONG i = 1; i < count; ++i) {
    if (pts[i][1] < pts[top][1]) top = i;
    if (pts[i][1] > pts[bot][1]) bot = i;
  }
  // The two chains from the top vertex to the bottom vertex.
  LONG a[8][2], b[8][2], na = 0, nb = 0;
  for (LONG i = top;; i = (i + 1) % count) {
    a[na][0] = pts[i][0], a[na][1] = pts[i][1], ++na;
    if (i == bot || na == 8) break;
  }
  for (LONG i = top;; i = (i + count - 1) % count) {
    b[nb][0] = pts[i][0], b[nb][1] = pts[i][1], ++nb;
    if (i == bot || nb == 8) break;
  }
  const LONG y0 = pts[top][1], y1 = pts[bot][1];
  const LONG r0 = y0 >> 16, r1 = y1 >> 16;
  if (r0 == r1) {
    LONG lo = pts[0][0], hi = pts[0][0];
    for (LONG i = 1; i < count; ++i) {
      if (pts[i][0] < lo) lo = pts[i][0];
      if (pts[i][0] > hi) hi = pts[i][0];
    }
    return PaintSpan(lo >> 16, hi >> 16, r0, page);
  }
  for (LONG r = r0; r <= r1; ++r) {
    const LONG ya = r == r0 ? y0 : LONG(uint32_t(r) << 16);
    const LONG yb = r == r1 ? y1 : LONG(uint32_t(r + 1) << 16);
    const LONG la = ChainExtreme(a, na, ya, yb, false), lb = ChainExtreme(b, nb, ya, yb, false);
    const LONG ra = ChainExtreme(a, na, ya, yb, true), rb = ChainExtreme(b, nb, ya, yb, true);
    const LONG left = (la < lb ? la : lb) >> 16, right = (ra > rb ? ra : rb) >> 16;
    if (left > right) continue;
    if (LONG s = PaintSpan(left, right, r, page)) return s;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Quadrilateral fill.
// Slabs between the distinct vertex rows of a polygon in 1/8 pixel, each cut
// into trapezoids between pairs of sides (even-odd).
LONG SlabFill(const LONG (*p)[2], LONG n, bool clip, const Trapezoid* region, const LONG* clipBox, LONG mode,
              PageObject* page) {
  constexpr LONG kMax = 16;
  if (n > kMax) n = kMax;
  LONG ys[kMax];
  LONG m = 0;
  for (LONG i = 0; i < n; ++i) {
    // Distinct vertex rows, in order.
    LONG j = m;
    while (j > 0 && ys[j - 1] > p[i][1]) --j;
    if (j > 0 && ys[j - 1] == p[i][1]) continue;
    for (LONG k = m; k > j; --k) ys[k] = ys[k - 1];
    ys[j] = p[i][1];
    ++m;
  }
  for (LONG k = 0; k + 1 < m; ++k) {
    const LONG ya = ys[k], yb = ys[k + 1];
    LONG xa[kMax], xb[kMax];
    LONG c = 0;
    for (LONG i = 0; i < n; ++i) {
      const LONG* a = p[i];
      const LONG* b = p[(i + 1) % n];
      const LONG lo = Min(a[1], b[1]), hi = Max(a[1], b[1]);
      if (lo > ya || hi < yb || lo == hi) continue;
      const LONG u = a[0] + MulDiv64(b[0] - a[0], ya - a[1], b[1] - a[1]);
      const LONG v = a[0] + MulDiv64(b[0] - a[0], yb - a[1], b[1] - a[1]);
      // Sides in order of their middle x.
      LONG j = c;
      while (j > 0 && int64_t(xa[j - 1]) + xb[j - 1] > int64_t(u) + v) {
        xa[j] = xa[j - 1], xb[j] = xb[j - 1];
        --j;
      }
      xa[j] = u, xb[j] = v;
      ++c;
    }
    for (LONG i = 0; i + 1 < c; i += 2) {
      Trapezoid t{nullptr, ya, yb, xa[i], xb[i], xa[i + 1], xb[i + 1]};
      if (LONG s = ToSinkOrClip(&t, clip, region, clipBox, mode, page)) return s;
    }
  }
  return 0;
}

LONG FillQuadrilateral(const LONG (*pts)[2], const Trapezoid* region, const LONG* clipBox, LONG mode,
                       PageObject* page) {
  // 1. From the top vertex, in outline order; box in 1/8 pixel.
  LONG top = 0;
  for (LONG i = 1; i < 4; ++i)
    if (pts[i][1] < pts[top][1]) top = i;
  LONG q[4][2];
  for (LONG i = 0; i < 4; ++i) q[i][0] = pts[(top + i) % 4][0], q[i][1] = pts[(top + i) % 4][1];
  LONG box[4] = {q[0][0], q[0][0], q[0][1], q[0][1]};
  for (LONG i = 1; i < 4; ++i) {
    box[kMinX] = Min(box[kMinX], q[i][0]);
    box[kMaxX] = Max(box[kMaxX], q[i][0]);
    box[kMinY] = Min(box[kMinY], q[i][1]);
    box[kMaxY] = Max(box[kMaxY], q[i][1]);
  }
  for (LONG& v : box) v = To8(v);
  const LONG cls = ClassifyBox(box, clipBox, region);
  if (cls == kBoxOutside) return 0;
  // 2. A convex quadrilateral with single top and bottom vertices, inside.
  if (cls == kBoxInside && mode == kSinkCover && q[1][1] > q[0][1] && q[3][1] > q[0][1] && q[2][1] > q[1][1] &&
      q[2][1] > q[3][1]) {
    const int64_t dx = int64_t(q[2][0]) - q[0][0], dy = int64_t(q[2][1]) - q[0][1];
    const int64_t s1 = dx * (int64_t(q[1][1]) - q[0][1]) - dy * (int64_t(q[1][0]) - q[0][0]);
    const int64_t s3 = dx * (int64_t(q[3][1]) - q[0][1]) - dy * (int64_t(q[3][0]) - q[0][0]);
    if ((s1 > 0 && s3 < 0) || (s1 < 0 && s3 > 0)) return ConvexSpanFill(q, 4, page);
  }
  // 3. To 1/8 pixel.
  LONG p[4][2];
  for (LONG i = 0; i < 4; ++i) p[i][0] = To8(q[i][0]), p[i][1] = To8(q[i][1]);
  const bool clip = cls == kBoxPartly;
  // 4. Two vertices on the top row and two on the bottom row.
  LONG ys[4] = {p[0][1], p[1][1], p[2][1], p[3][1]};
  std::sort(ys, ys + 4);
  if (ys[0] == ys[1] && ys[2] == ys[3]) {
    LONG tx[2], bx[2], nt = 0, nb = 0;
    for (LONG i = 0; i < 4; ++i) {
      if (p[i][1] == ys[0] && nt < 2) tx[nt++] = p[i][0];
      else bx[nb++] = p[i][0];
    }
    if (tx[0] > tx[1]) std::swap(tx[0], tx[1]);
    if (bx[0] > bx[1]) std::swap(bx[0], bx[1]);
    if (ys[0] == ys[3]) {
      tx[0] = bx[0] = Min(tx[0], bx[0]);
      tx[1] = bx[1] = Max(tx[1], bx[1]);
    }
    Trapezoid t{nullptr, ys[0], ys[3], tx[0], bx[0], tx[1], bx[1]};
    if (tx[0] == bx[0] && tx[1] == bx[1] && !clip) {
      if (mode == kSinkCentre) {
        const LONG l = (tx[0] + 4) >> 3, r = ((tx[1] + 4) >> 3) - 1;
        const LONG r0 = (ys[0] + 4) >> 3, r1 = ((ys[3] + 4) >> 3) - 1;
        return (r < l || r1 < r0) ? 0 : PaintArea(l, r, r0, r1, page);
      }
      if (mode == kSinkCover) return PaintArea(tx[0] >> 3, tx[1] >> 3, ys[0] >> 3, ys[3] >> 3, page);
    }
    return ToSinkOrClip(&t, clip, region, clipBox, mode, page);
  }
  // 5. Cut at the middle vertices into up to three trapezoids.
  return SlabFill(p, 4, clip, region, clipBox, mode, page);
}

// ---------------------------------------------------------------------------
// The clip region: box classification and the clipping of trapezoids against
// the clip rectangle or the region's trapezoids.
LONG ClassifyBox(const LONG* a, const LONG* b, const Trapezoid* region, bool ignoreRegion) {
  if (a[kMaxX] < b[kMinX] || b[kMaxX] < a[kMinX] || a[kMaxY] < b[kMinY] || b[kMaxY] < a[kMinY]) return kBoxOutside;
  if (a[kMinX] < b[kMinX] || a[kMaxX] > b[kMaxX] || a[kMinY] < b[kMinY] || a[kMaxY] > b[kMaxY]) return kBoxPartly;
  return (ignoreRegion || ClipIsBox(region)) ? kBoxInside : kBoxPartly;
}

void SetEmptyClipBoxes(LONG box[4], float boxF[4]) {
  box[kMinX] = box[kMinY] = 0x7FFFFFFF;
  box[kMaxX] = box[kMaxY] = static_cast<LONG>(0x80000000u);
  boxF[kMinX] = boxF[kMinY] = FLT_MAX;
  boxF[kMaxX] = boxF[kMaxY] = -FLT_MAX;
}

namespace {

struct Poly {
  LONG v[12][2];
  LONG n;
};

// One boundary of the clipping: where a point lies (1 inside, 0 on, -1
// outside) and where a side crosses it.
struct Boundary {
  int kind;  // 0 y > c, 1 x < c, 2 y < c, 3 x > c, 4 right side of q, 5 left side of q
  LONG c;
  const Trapezoid* q;
};

int64_t SideValue(const Trapezoid* q, bool right, LONG x, LONG y) {
  const LONG tx = right ? q->topRightX : q->topLeftX, bx = right ? q->bottomRightX : q->bottomLeftX;
  return int64_t(bx - tx) * (int64_t(y) - q->topY) + int64_t(q->bottomY - q->topY) * (int64_t(tx) - x);
}

int Where(const Boundary& b, LONG x, LONG y) {
  auto sgn = [](int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
  switch (b.kind) {
    case 0: return sgn(int64_t(y) - b.c);
    case 1: return sgn(int64_t(b.c) - x);
    case 2: return sgn(int64_t(b.c) - y);
    case 3: return sgn(int64_t(x) - b.c);
    case 4:
      if (b.q->topY == b.q->bottomY) return sgn(int64_t(b.q->topRightX) - x);
      return sgn(SideValue(b.q, true, x, y));
    default:
      if (b.q->topY == b.q->bottomY) return sgn(int64_t(x) - b.q->topLeftX);
      return -sgn(SideValue(b.q, false, x, y));
  }
}

void CrossAt(const Boundary& b, const LONG* p, const LONG* c, LONG* out) {
  // Interpolated from the upper end of the side.
  const LONG* u = p;
  const LONG* l = c;
  if (c[1] < p[1]) u = c, l = p;
  switch (b.kind) {
    case 0:
    case 2:
      out[1] = b.c;
      out[0] = u[0] + MulDiv64(l[0] - u[0], b.c - u[1], l[1] - u[1]);
      return;
    case 1:
    case 3:
      out[0] = b.c;
      out[1] = u[1] + MulDiv64(l[1] - u[1], b.c - u[0], l[0] - u[0]);
      return;
    default: {
      if (b.q->topY == b.q->bottomY) {
        const LONG cx = b.kind == 4 ? b.q->topRightX : b.q->topLeftX;
        out[0] = cx;
        out[1] = u[1] + MulDiv64(l[1] - u[1], cx - u[0], l[0] - u[0]);
        return;
      }
      const bool right = b.kind == 4;
      const int64_t su = SideValue(b.q, right, u[0], u[1]), sl = SideValue(b.q, right, l[0], l[1]);
      const int64_t d = su - sl;
      out[0] = static_cast<LONG>(u[0] + MulDiv96(su, l[0] - u[0], d));
      out[1] = static_cast<LONG>(u[1] + MulDiv96(su, l[1] - u[1], d));
      return;
    }
  }
}

void AddPoint(Poly* out, const LONG* p) {
  if (out->n && out->v[out->n - 1][0] == p[0] && out->v[out->n - 1][1] == p[1]) return;
  if (out->n >= 12) return;
  out->v[out->n][0] = p[0];
  out->v[out->n][1] = p[1];
  out->n++;
}

void ClipAgainst(const Poly& in, const Boundary& b, Poly* out) {
  out->n = 0;
  if (in.n == 0) return;
  for (LONG i = 0; i < in.n; ++i) {
    const LONG* cur = in.v[i];
    const LONG* prev = in.v[(i + in.n - 1) % in.n];
    const int wc = Where(b, cur[0], cur[1]), wp = Where(b, prev[0], prev[1]);
    LONG x[2];
    if (wc < 0) {
      if (wp > 0) CrossAt(b, prev, cur, x), AddPoint(out, x);
    } else if (wp >= 0) {
      AddPoint(out, cur);
    } else {
      if (wc > 0) CrossAt(b, prev, cur, x), AddPoint(out, x);
      AddPoint(out, cur);
    }
  }
  if (out->n > 1 && out->v[out->n - 1][0] == out->v[0][0] && out->v[out->n - 1][1] == out->v[0][1]) out->n--;
}

void ClipPoly(Poly* p, const Boundary* bs) {
  Poly tmp;
  for (int i = 0; i < 4; ++i) {
    ClipAgainst(*p, bs[i], &tmp);
    *p = tmp;
  }
}

Poly FromTrapezoid(const Trapezoid* t) {
  Poly p;
  p.n = 0;
  const LONG pts[4][2] = {{t->topLeftX, t->topY},
                          {t->topRightX, t->topY},
                          {t->bottomRightX, t->bottomY},
                          {t->bottomLeftX, t->bottomY}};
  for (const auto& v : pts) AddPoint(&p, v);
  if (p.n > 1 && p.v[p.n - 1][0] == p.v[0][0] && p.v[p.n - 1][1] == p.v[0][1]) p.n--;
  return p;
}

LONG PaintPolygon(const Poly& p, LONG mode, PageObject* page) {
  if (p.n == 0) return 0;
  if (p.n == 1) {
    Trapezoid t{nullptr, p.v[0][1], p.v[0][1], p.v[0][0], p.v[0][0], p.v[0][0], p.v[0][0]};
    return TrapezoidSink(&t, mode, page);
  }
  LONG minY = p.v[0][1], maxY = p.v[0][1], minX = p.v[0][0], maxX = p.v[0][0];
  for (LONG i = 1; i < p.n; ++i) {
    if (p.v[i][1] < minY) minY = p.v[i][1];
    if (p.v[i][1] > maxY) maxY = p.v[i][1];
    if (p.v[i][0] < minX) minX = p.v[i][0];
    if (p.v[i][0] > maxX) maxX = p.v[i][0];
  }
  if (minY == maxY) {
    Trapezoid t{nullptr, minY, minY, minX, minX, maxX, maxX};
    return TrapezoidSink(&t, mode, page);
  }
  if (p.n == 2) {
    const LONG* u = p.v[0][1] < p.v[1][1] ? p.v[0] : p.v[1];
    const LONG* l = p.v[0][1] < p.v[1][1] ? p.v[1] : p.v[0];
    Trapezoid t{nullptr, u[1], l[1], u[0], l[0], u[0], l[0]};
    return TrapezoidSink(&t, mode, page);
  }
  return SlabFill(p.v, p.n, false, nullptr, nullptr, mode, page);
}

}  // namespace

LONG PaintClippedTrapezoid(const Trapezoid* t, const Trapezoid* region, const LONG* clipBox, LONG mode,
                           PageObject* page) {
  const LONG a[4] = {t->topLeftX < t->bottomLeftX ? t->topLeftX : t->bottomLeftX,
                     t->topRightX > t->bottomRightX ? t->topRightX : t->bottomRightX, t->topY, t->bottomY};
  const LONG cls = ClassifyBox(a, clipBox, region);
  if (cls == kBoxOutside) return 0;
  if (ClipIsBox(region)) {
    if (cls == kBoxInside) {
      Trapezoid copy = *t;
      return TrapezoidSink(&copy, mode, page);
    }
    Poly p = FromTrapezoid(t);
    const Boundary bs[4] = {{0, clipBox[kMinY], nullptr},
                            {1, clipBox[kMaxX], nullptr},
                            {2, clipBox[kMaxY], nullptr},
                            {3, clipBox[kMinX], nullptr}};
    ClipPoly(&p, bs);
    return PaintPolygon(p, mode, page);
  }
  for (const Trapezoid* q = region; q && q->topY <= t->bottomY; q = q->next) {
    const LONG qb[4] = {q->topLeftX < q->bottomLeftX ? q->topLeftX : q->bottomLeftX,
                        q->topRightX > q->bottomRightX ? q->topRightX : q->bottomRightX, q->topY, q->bottomY};
    if (a[kMaxX] < qb[kMinX] || qb[kMaxX] < a[kMinX] || a[kMaxY] < qb[kMinY] || qb[kMaxY] < a[kMinY]) continue;
    Poly p = FromTrapezoid(t);
    if (q->topLeftX == q->bottomLeftX && q->topRightX == q->bottomRightX) {
      const Boundary bs[4] = {{0, q->topY, nullptr}, {1, q->topRightX, nullptr}, {2, q->bottomY, nullptr},
                              {3, q->topLeftX, nullptr}};
      ClipPoly(&p, bs);
    } else {
      const Boundary bs[4] = {{0, q->topY, nullptr}, {4, 0, q}, {2, q->bottomY, nullptr}, {5, 0, q}};
      ClipPoly(&p, bs);
    }
    if (LONG s = PaintPolygon(p, mode, page)) return s;
  }
  return 0;
}
