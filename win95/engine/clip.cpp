// The clip region: box classification, the clipping of trapezoids against
// the clip rectangle or the region's trapezoids, and PGEClip / PGEClearClip.
#include <cfloat>

#include "win95/engine/fill.h"
#include "win95/engine/filldisp.h"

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

// ---------------------------------------------------------------------------
void SetDefaultClipBoxes(GraphicsState* gs) {
  gs->clipBox[kMinX] = 2;
  gs->clipBox[kMaxX] = gs->pageWidth * 8 - 2;
  gs->clipBox[kMinY] = 2;
  gs->clipBox[kMaxY] = gs->pageHeight * 8 - 2;
  gs->clipBoxF[kMinX] = 0.25f;
  gs->clipBoxF[kMaxX] = static_cast<float>(gs->pageWidth) - 0.25f;
  gs->clipBoxF[kMinY] = 0.25f;
  gs->clipBoxF[kMaxY] = static_cast<float>(gs->pageHeight) - 0.25f;
}

KRT_EXPORT DWORD PGEClip(WORD fillRule, PGEHANDLE inst) {
  PageObject* page = CurrentPage(inst);
  GraphicsState* gs = TopGState(inst);
  if (!page || !gs) return PGE_ERR_PARAM;
  if (!gs->path.first) return PGE_ERR_NOPATH;
  if (fillRule > PGE_FILL_WINDING) return PGE_ERR_PARAM;
  const float pageBox[4] = {0.0f, static_cast<float>(page->width), 0.0f, static_cast<float>(page->height)};
  LONG status = PathToEdges(pageBox, gs, page);
  if (!status) status = PaintSetup(nullptr, nullptr, gs, page);
  if (!status) {
    const LONG whole[4] = {2, page->width * 8 - 2, 2, page->height * 8 - 2};
    status = FillDispatch(fillRule == PGE_FILL_WINDING, nullptr, whole, kSinkCollect, page);
  }
  LONG box[4];
  Trapezoid* list = TakeClipCollection(box, page);
  if (status) {
    FreeTrapezoids(list);
    ClearEdges(page);
    DiscardPath(gs, page);
    return static_cast<DWORD>(status);
  }
  FreeTrapezoids(gs->clipOwned);
  gs->clipOwned = gs->clip = list;
  if (list) {
    for (int i = 0; i < 4; ++i) {
      gs->clipBox[i] = box[i];
      gs->clipBoxF[i] = static_cast<float>(box[i]) * 0.125f;
    }
  } else {
    SetEmptyClipBoxes(gs->clipBox, gs->clipBoxF);
  }
  ConsumePath(gs, page);
  return PGE_OK;
}

KRT_EXPORT DWORD PGEClearClip(PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs) return PGE_ERR_PARAM;
  FreeTrapezoids(gs->clipOwned);
  gs->clipOwned = gs->clip = nullptr;
  SetDefaultClipBoxes(gs);
  return PGE_OK;
}
