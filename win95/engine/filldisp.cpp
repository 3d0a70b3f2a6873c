// The trapezoid sink (covering and centre pixel rules, clip collection), the
// fill dispatcher and the quadrilateral fill.
#include "win95/engine/filldisp.h"

#include <algorithm>

namespace {

inline LONG Min(LONG a, LONG b) { return a < b ? a : b; }
inline LONG Max(LONG a, LONG b) { return a > b ? a : b; }

// x of a side from (x0, y0) to (x1, y1), 16.16, at y, by its 16.16 slope.
inline LONG SideX(LONG x0, LONG y0, LONG slope, LONG y) {
  return static_cast<LONG>(x0 + ((int64_t(slope) * (int64_t(y) - y0)) >> 16));
}

LONG SinkCover(const LONG* v, PageObject* page) {
  const LONG ty = v[0], by = v[1], tl = v[2], bl = v[3], tr = v[4], br = v[5];
  const LONG r0 = ty >> 16, r1 = by >> 16;
  if (r0 == r1) {
    const LONG l = Min(tl, bl) >> 16, r = Max(tr, br) >> 16;
    return l > r ? 0 : PaintSpan(l, r, r0, page);
  }
  if (tl == bl && tr == br) {
    const LONG l = tl >> 16, r = tr >> 16;
    return r < l ? 0 : PaintArea(l, r, r0, r1, page);
  }
  const LONG sl = Div16(bl - tl, by - ty), sr = Div16(br - tr, by - ty);
  for (LONG row = r0; row <= r1; ++row) {
    LONG la, lb, ra, rb;
    if (row == r0) {
      la = tl, ra = tr;
    } else {
      la = SideX(tl, ty, sl, row << 16), ra = SideX(tr, ty, sr, row << 16);
    }
    if (row == r1) {
      lb = bl, rb = br;
    } else {
      lb = SideX(tl, ty, sl, (row + 1) << 16), rb = SideX(tr, ty, sr, (row + 1) << 16);
    }
    const LONG l = Min(la, lb) >> 16, r = Max(ra, rb) >> 16;
    if (l > r) continue;
    if (LONG s = PaintSpan(l, r, row, page)) return s;
  }
  return 0;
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

}  // namespace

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

void FreeTrapezoids(Trapezoid* list) {
  while (list) {
    Trapezoid* n = list->next;
    EngFree(list);
    list = n;
  }
}

bool ClipIsBox(const Trapezoid* r) {
  return !r || (!r->next && r->topLeftX == r->bottomLeftX && r->topRightX == r->bottomRightX);
}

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
    if (!status) status = Sweep(nonzero, SweepTarget{clip, region, clipBox, areaMode, page, false});
    if (!status) status = HorizontalSpans(SweepTarget{clip, region, clipBox, mode, page, invert});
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
      if (!status) status = Sweep(true, to);
      if (!status) status = HorizontalSpans(to);
    }
  }
  ClearEdges(page);
  return status;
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
