// PGEStroke: every chord of the path becomes a piece (the chord offset by the
// half width on both sides); joins go between consecutive pieces, caps at
// open ends, and a dash pattern cuts the pieces into on and off runs. Each
// piece, join and cap is painted as a small shape of its own through the
// quadrilateral fill or the nonzero edge fill, under the clip.
#include <algorithm>
#include <cmath>

#include "win95/engine/curve.h"
#include "win95/engine/fill.h"
#include "win95/engine/filldisp.h"
#include "win95/engine/job.h"
#include "win95/engine/pattern.h"
#include "win95/engine/spans.h"

// Round caps and joins: the circular pen of each half width and matrix is
// rendered once per page into a bitmap (an owned block of the page) and
// then placed as a 1-bit source; a pen that cannot be rendered is drawn as
// a geometric circle.
constexpr int kPenSlots = 32;

// The four matrix terms and the half width form the key, compared exactly in PreparePen. The
// translation is left out because the bitmap is placed afresh at each centre.
struct PenEntry {
  float hw, a, b, c, d;
  SourceDescriptor source;
  // The vector from the pen's centre to the bitmap's first pixel, in whole pixels. PaintPen adds
  // it to the centre to get the rectangle's corner.
  float offsetX, offsetY;
};

struct RoundPenCache {
  float control[26];  // the last pen prepared, device offsets from its centre
  SHORT count;
  PenEntry entries[kPenSlots];
  // The bitmap a pen is being rendered into.
  BYTE* target;
  // The stride is in bytes and a multiple of 4, since rows are whole dwords. The target fields
  // hold good only while PreparePen fills the bitmap.
  LONG targetW, targetH, targetStride;
};

namespace {

// The page's end hook of stroking.
void FreeRoundPens(PageObject* page) {
  if (!page->fill) return;
  EngFree(page->fill->pens);  // the bitmaps are owned blocks of the page
  page->fill->pens = nullptr;
}

// The usual handle length for a quarter circle drawn as one cubic Bezier, 4/3 * (sqrt(2) - 1), for
// a radius of 1.
constexpr float kPenK = 0.552284f;

// One chord with its centre line p0 to p1 in device pixels. Here n is the vector from the centre
// line to one side, so the four corners are p0 and p1 plus and minus n.
struct Piece {
  bool fixed;  // 16.16 piece (values are whole 1/65536 pixels)
  double p0[2], p1[2], n[2];
};

// The state of one PGEStroke call. The first group is set once, the dash fields move on with each
// chord, and the last group is set again for each subpath.
struct Stroke {
  PageObject* page;
  GraphicsState* gs;
  const TransformRecord* t;
  double hw;        // caller units
  bool fixedMode;   // 16.16 pieces for the current subpath
  float pen[4];     // extent: min x, min y, max x, max y
  SHORT penIndex;   // cached circular pen, -1 for none
  // Dashes.
  bool dashing;
  // index is the place of the next length to fetch, so it is already one past the run in progress.
  // It reaches count while the last length of the pattern is running.
  SHORT index, on, count;
  // What is left of the current run, in the unit that CallerLength returns. A value of 0 tells
  // DashWalk to fetch the next length first.
  double R;
  const float* lengths;
  // The caps due to the run that opens the next chord, in the code PaintSub reads: 0 start cap, 1
  // end cap, 2 both, 3 none.
  LONG cs;
  // Set when ink reaches the end of the last chord and goes on into the next, so LineTo must join
  // the two. Without dashes it stays set for any nonzero width.
  bool joinPending;
  bool startedOn;
  // Subpath.
  double cx, cy;
  bool firstPiece;
  // Both ends are kept because the closing join needs the last and first piece together, and an
  // open subpath's caps are painted after all its chords.
  Piece first, last;
  // True only while EndSubpath draws the chord back to the start, so DashWalk can leave off a cap
  // where the subpath's beginning follows.
  bool closing;
};

// Corners run round the quadrilateral: 0 and 1 are start and end on the +n side, 2 and 3 are end
// and start on the -n side. Join relies on this numbering to pick the outer corners.
inline void Q(const Piece& p, int i, double out[2]) {
  switch (i) {
    case 0: out[0] = p.p0[0] + p.n[0], out[1] = p.p0[1] + p.n[1]; return;
    case 1: out[0] = p.p1[0] + p.n[0], out[1] = p.p1[1] + p.n[1]; return;
    case 2: out[0] = p.p1[0] - p.n[0], out[1] = p.p1[1] - p.n[1]; return;
    default: out[0] = p.p0[0] - p.n[0], out[1] = p.p0[1] - p.n[1]; return;
  }
}

inline bool InLimit(double x, double y) {
  return x >= kCoordLimitBox[kMinX] && x <= kCoordLimitBox[kMaxX] && y >= kCoordLimitBox[kMinY] &&
         y <= kCoordLimitBox[kMaxY];
}

// A small polygon (device pixels) filled by the nonzero rule, each side
// through the range clamp.
LONG FillPolygon(Stroke* s, const double (*v)[2], int n) {
  for (int i = 0; i < n; ++i) {
    const double* a = v[i];
    const double* b = v[(i + 1) % n];
    LONG r = ClampSegment(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(b[0]),
                          static_cast<float>(b[1]), s->page);
    if (r) {
      // The page's edge list is shared by all shapes, so the sides already added must go, or the
      // next fill would take them in.
      ClearEdges(s->page);
      return r;
    }
  }
  EndSubpathEdges(s->page);
  return FillEdgesNonzero(s->gs->clip, s->gs->clipBox, kSinkCover, s->page);
}

// A quadrilateral: inside the limit box through the quadrilateral fill, else
// as edges when it reaches into the box.
LONG PaintQuad(Stroke* s, const double (*q)[2]) {
  bool inside = true;
  double box[4] = {q[0][0], q[0][0], q[0][1], q[0][1]};
  for (int i = 0; i < 4; ++i) {
    inside = inside && InLimit(q[i][0], q[i][1]);
    box[kMinX] = std::fmin(box[kMinX], q[i][0]);
    box[kMaxX] = std::fmax(box[kMaxX], q[i][0]);
    box[kMinY] = std::fmin(box[kMinY], q[i][1]);
    box[kMaxY] = std::fmax(box[kMaxY], q[i][1]);
  }
  if (inside) {
    // The limit test has to come before this cast, because a 16.16 LONG holds only about 32767
    // whole pixels either way.
    LONG p[4][2];
    for (int i = 0; i < 4; ++i) p[i][0] = static_cast<LONG>(q[i][0] * 65536.0), p[i][1] = static_cast<LONG>(q[i][1] * 65536.0);
    return FillQuadrilateral(p, s->gs->clip, s->gs->clipBox, kSinkCover, s->page);
  }
  // A shape wholly beyond one side of the limit box has nothing to paint and counts as success.
  // One that straddles the border goes on as clamped edges.
  if (box[kMaxX] < kCoordLimitBox[kMinX] || box[kMinX] > kCoordLimitBox[kMaxX] || box[kMaxY] < kCoordLimitBox[kMinY] ||
      box[kMinY] > kCoordLimitBox[kMaxY])
    return 0;
  return FillPolygon(s, q, 4);
}

// With a half width of 0 the corners coincide in pairs and the quadrilateral shrinks to the chord
// itself, so thin lines take this same route.
LONG PaintPiece(Stroke* s, const Piece& p) {
  double q[4][2];
  for (int i = 0; i < 4; ++i) Q(p, i, q[i]);
  return PaintQuad(s, q);
}

// The 13 control points of the circle of radius hw, mapped by the linear
// part of the matrix.
void PenControls(const Stroke* s, float (*d)[2]) {
  const float h = static_cast<float>(s->hw);
  const float k = h * kPenK;
  // Quarter i uses points 3i to 3i + 3, so neighbours share an end point, and point 12 repeats
  // point 0 to close the circle.
  const float c[13][2] = {{h, 0},  {h, k},   {k, h},   {0, h},   {-k, h}, {-h, k}, {-h, 0},
                          {-h, -k}, {-k, -h}, {0, -h}, {k, -h}, {h, -k}, {h, 0}};
  for (int i = 0; i < 13; ++i) {
    const FPoint v = MapVector(s->t, c[i][0], c[i][1]);
    d[i][0] = v.x;
    d[i][1] = v.y;
  }
}

// The geometric circle about p by its four quarter Beziers, filled by the
// nonzero rule in the caller's pixel rule.
LONG PaintCircle(Stroke* s, double px, double py) {
  float d[13][2];
  PenControls(s, d);
  for (auto& v : d) v[0] += static_cast<float>(px), v[1] += static_cast<float>(py);
  struct Ctx {
    Stroke* s;
    float x, y;
  } ctx{s, d[0][0], d[0][1]};
  // The flattener gives just the end of each chord, so the context remembers where the last one
  // stopped. It starts at control point 0.
  auto chord = [](float x, float y, void* vp) -> LONG {
    Ctx* c = static_cast<Ctx*>(vp);
    LONG r = ClampSegment(c->x, c->y, x, y, c->s->page);
    c->x = x, c->y = y;
    return r;
  };
  for (int qd = 0; qd < 4; ++qd) {
    const float b[4][2] = {{d[qd * 3][0], d[qd * 3][1]},
                           {d[qd * 3 + 1][0], d[qd * 3 + 1][1]},
                           {d[qd * 3 + 2][0], d[qd * 3 + 2][1]},
                           {d[qd * 3 + 3][0], d[qd * 3 + 3][1]}};
    if (LONG r = FlattenBezierF(b, chord, &ctx)) {
      ClearEdges(s->page);
      return r;
    }
  }
  EndSubpathEdges(s->page);
  return FillEdgesNonzero(s->gs->clip, s->gs->clipBox, kSinkCover, s->page);
}

// Paint procedures that set bits of the pen bitmap being rendered.
LONG PenArea(LONG x0, LONG x1, LONG y0, LONG y1, PageObject* page) {
  // Both ranges include their last pixel and are cut to the bitmap first, so no bit outside it is
  // written. The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1 of the row.
  RoundPenCache* c = page->fill->pens;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 >= c->targetW) x1 = c->targetW - 1;
  if (y1 >= c->targetH) y1 = c->targetH - 1;
  for (LONG y = y0; y <= y1; ++y)
    for (LONG x = x0; x <= x1; ++x) c->target[y * c->targetStride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  return 0;
}
LONG PenSpan(LONG x0, LONG x1, LONG y, PageObject* page) { return PenArea(x0, x1, y, y, page); }

// Rounds away from zero and adds one more pixel, which leaves a border round the pen: 2.5 gives 4
// and -2.5 gives -4.
inline LONG Outward(float v) { return v >= 0 ? static_cast<LONG>(std::ceil(v)) + 1 : static_cast<LONG>(std::floor(v)) - 1; }

// Finds or renders the pen of the state; penIndex -1 when there is none.
LONG PreparePen(Stroke* s) {
  // A return of 0 with penIndex still -1 is no failure: PaintPen then draws circles. Only a
  // missing fill state, hook or cache is reported as an error.
  s->penIndex = -1;
  if (s->hw == 0) return 0;
  FillState* fs = FillStateOf(s->page);
  if (!fs) return PGE_ERR_NOMEMORY;
  // The hook is registered before the cache is allocated, so a cache cannot exist without
  // something to free it.
  if (!fs->pens) {
    // The cache lives until the page ends; the page frees it through its hook.
    if (!AddPageEndHook(s->page, FreeRoundPens)) return PGE_ERR_NOMEMORY;
    fs->pens = static_cast<RoundPenCache*>(EngAllocZero(sizeof(RoundPenCache)));
    if (!fs->pens) return PGE_ERR_NOMEMORY;
  }
  RoundPenCache* c = fs->pens;
  const TransformRecord* t = s->t;
  const float hw = s->gs->halfWidth;
  for (SHORT i = 0; i < c->count; ++i) {
    const PenEntry& e = c->entries[i];
    if (e.hw == hw && e.a == t->a && e.b == t->b && e.c == t->c && e.d == t->d) {
      s->penIndex = i;
      return 0;
    }
  }
  float d[13][2];
  PenControls(s, d);
  for (int i = 0; i < 13; ++i) c->control[2 * i] = d[i][0], c->control[2 * i + 1] = d[i][1];
  // Nothing is evicted. Once the table is full, further pens on this page are drawn as geometric
  // circles.
  if (c->count >= kPenSlots) return 0;
  float mnx = d[0][0], mxx = d[0][0], mny = d[0][1], mxy = d[0][1];
  for (const auto& v : d) {
    mnx = std::fmin(mnx, v[0]), mxx = std::fmax(mxx, v[0]);
    mny = std::fmin(mny, v[1]), mxy = std::fmax(mxy, v[1]);
  }
  // With a half width of 2.5 and no scaling, x runs from -2.5 to 2.5, so x0 = -4, x1 = 4 and W =
  // 8. That takes one dword, a stride of 4 bytes.
  const LONG x0 = Outward(mnx), x1 = Outward(mxx), y0 = Outward(mny), y1 = Outward(mxy);
  const LONG W = x1 - x0, H = y1 - y0;
  if (W < 1 || H < 1 || W > kCoordLimitBox[kMaxX] || H > kCoordLimitBox[kMaxY]) return 0;
  const LONG dwords = (W + 31) / 32;
  // The descriptor stores the row length as a SHORT, so a wider bitmap could not be described.
  if (dwords > 0x7FFF) return 0;
  BYTE* bits = static_cast<BYTE*>(EngAllocZero(static_cast<size_t>(dwords) * 4 * static_cast<size_t>(H)));
  if (!bits) return 0;
  // The circle shifted into the bitmap, in 16.16, through the page's edge
  // list with the bitmap as the paint target.
  LONG status = 0;
  struct Ctx {
    PageObject* page;
    LONG x, y;
  } ctx{s->page, To16(d[0][0] - static_cast<float>(x0)), To16(d[0][1] - static_cast<float>(y0))};
  auto chord = [](LONG x, LONG y, void* vp) -> LONG {
    Ctx* k = static_cast<Ctx*>(vp);
    LONG r = AddEdge(k->x, k->y, x, y, k->page);
    k->x = x, k->y = y;
    return r;
  };
  for (int qd = 0; qd < 4 && !status; ++qd) {
    LONG b[4][2];
    for (int k = 0; k < 4; ++k)
      b[k][0] = To16(d[qd * 3 + k][0] - static_cast<float>(x0)), b[k][1] = To16(d[qd * 3 + k][1] - static_cast<float>(y0));
    // Each quarter begins at the exact point where the last chord ended, not at a freshly
    // converted one, so rounding cannot open a gap in the outline.
    b[0][0] = ctx.x, b[0][1] = ctx.y;
    status = FlattenBezier16(b, chord, &ctx);
  }
  if (status) {
    ClearEdges(s->page);
    EngFree(bits);
    return 0;
  }
  EndSubpathEdges(s->page);
  // The fill writes through the page's paint procedures, so they are swapped for the two that set
  // bitmap bits. They are put back before the status is looked at, since a failed fill must not
  // leave the page painting into the pen.
  PageDrawing* dr = s->page->drawing;
  const PaintAreaProc area = dr->area;
  const PaintSpanProc span = dr->span;
  dr->area = PenArea;
  dr->span = PenSpan;
  c->target = bits;
  c->targetW = W, c->targetH = H, c->targetStride = dwords * 4;
  const LONG box[4] = {2, W * 8 - 10, 2, H * 8 - 10};
  status = FillEdgesNonzero(nullptr, box, kSinkCover, s->page);
  dr->area = area;
  dr->span = span;
  c->target = nullptr;
  // Once AddOwnedBlock succeeds the page owns the bitmap. Until then it belongs to this function,
  // which frees it on failure.
  if (status || AddOwnedBlock(&s->page->resources, bits) != 0) {
    EngFree(bits);
    return 0;
  }
  // The entry is filled only after the bitmap is rendered and owned, and count goes up last, so a
  // lookup cannot find a half-made pen.
  PenEntry& e = c->entries[c->count];
  e.hw = hw, e.a = t->a, e.b = t->b, e.c = t->c, e.d = t->d;
  e.source = SourceDescriptor{bits, W, H, static_cast<SHORT>(dwords), kRowsDwords, 1};
  e.offsetX = static_cast<float>(x0), e.offsetY = static_cast<float>(y0);
  s->penIndex = c->count++;
  return 0;
}

// The circular pen at p: its bitmap as the source over its rectangle, by the
// pixel-centre rule, with a logical function that leaves the page as it was
// where the pen has no ink; else the geometric circle.
LONG PaintPen(Stroke* s, double px, double py) {
  if (s->penIndex < 0) return PaintCircle(s, px, py);
  const PenEntry& e = s->page->fill->pens->entries[s->penIndex];
  const double X = px + e.offsetX, Y = py + e.offsetY;
  const double W = e.source.width, H = e.source.height;
  if (X + W < kCoordLimitBox[kMinX] || X > kCoordLimitBox[kMaxX] || Y + H < kCoordLimitBox[kMinY] ||
      Y > kCoordLimitBox[kMaxY])
    return 0;
  GraphicsState* gs = s->gs;
  // The function code is changed in the graphics state itself because PaintSetupStroke reads it
  // from there. Returns below this point must go through the restore at the end.
  const LONG saved = gs->strokeRop;
  gs->strokeRop = saved == 240 ? 184 : 168;
  // Maps device positions back to bitmap pixels, hence the minus signs. With the centre at x = 10
  // and an offset of -4, X is 6 and device x = 9 reads bitmap column 3.
  const LONG tf[6] = {0x10000, 0, 0, 0x10000, static_cast<LONG>(-X * 65536.0), static_cast<LONG>(-Y * 65536.0)};
  LONG r = PaintSetupStroke(&e.source, tf, gs, s->page);
  if (!r && s->page->operandKind != kOperandNothing) {
    const double q[4][2] = {{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}};
    bool inside = true;
    for (const auto& v : q) inside = inside && InLimit(v[0], v[1]);
    if (inside) {
      LONG p[4][2];
      for (int i = 0; i < 4; ++i) p[i][0] = static_cast<LONG>(q[i][0] * 65536.0), p[i][1] = static_cast<LONG>(q[i][1] * 65536.0);
      r = FillQuadrilateral(p, gs->clip, gs->clipBox, kSinkCentre, s->page);
    } else {
      for (int i = 0; i < 4 && !r; ++i)
        r = ClampSegment(static_cast<float>(q[i][0]), static_cast<float>(q[i][1]), static_cast<float>(q[(i + 1) % 4][0]),
                         static_cast<float>(q[(i + 1) % 4][1]), s->page);
      EndSubpathEdges(s->page);
      if (!r) r = FillEdgesNonzero(gs->clip, gs->clipBox, kSinkCentre, s->page);
      else ClearEdges(s->page);
    }
  }
  // The caller's function code must be back before the second setup, which returns the page to the
  // plain stroke paint for the pieces that follow. It runs after a failed fill too, and the first
  // error is the one returned.
  gs->strokeRop = saved;
  const LONG back = PaintSetupStroke(nullptr, nullptr, gs, s->page);
  return r ? r : back;
}

// ---------------------------------------------------------------------------
// Offset vector of a chord.
void Offset(const Stroke* s, double dx, double dy, double n[2], bool fixed) {
  // A zero width or zero-length chord leaves n at 0, which Cap and the miter part of Join take as
  // having no direction.
  n[0] = n[1] = 0;
  const double hw = s->hw;
  if (hw == 0 || (dx == 0 && dy == 0)) return;
  const TransformRecord* t = s->t;
  if (t->isometric) {
    // Chords along an axis skip the square root and keep the exact half width. With hw = 2, a
    // chord to the right gives n = (0, -2) before the orientation is applied.
    if (dx == 0) {
      n[0] = dy > 0 ? hw : -hw;
    } else if (dy == 0) {
      n[1] = dx > 0 ? -hw : hw;
    } else if (fixed) {
      const LONG x16 = static_cast<LONG>(dx * 65536.0), y16 = static_cast<LONG>(dy * 65536.0);
      const LONG len = Hypot16(x16, y16);
      const LONG ratio = Div16(s->gs->halfWidthFixed, len);
      n[0] = Mul16(ratio, y16) / 65536.0;
      n[1] = -Mul16(ratio, x16) / 65536.0;
    } else {
      // The chord (3, 4) with hw = 2.5 has length 5, so n = (2, -1.5): at right angles to the
      // chord and 2.5 long.
      const double len = std::sqrt(dx * dx + dy * dy);
      n[0] = hw * dy / len;
      n[1] = -hw * dx / len;
    }
  } else if (t->matrixClass != kMatrixGeneral) {
    // A negative class takes the scales from c and b, where the axes are exchanged, instead of
    // from a and d.
    const bool swapped = t->matrixClass < 0;
    const double sx = std::fabs(swapped ? t->c : t->a), sy = std::fabs(swapped ? t->b : t->d);
    if (dx == 0) {
      n[0] = dy > 0 ? sx * hw : -sx * hw;
    } else if (dy == 0) {
      n[1] = dx > 0 ? -sy * hw : sy * hw;
    } else {
      const double l = std::sqrt(t->m11 * dx * dx + t->m22 * dy * dy);
      n[0] = hw * t->m22 * dy / l;
      n[1] = -hw * t->m11 * dx / l;
    }
  } else {
    const double l = std::sqrt(t->m11 * dx * dx - 2 * t->m12 * dx * dy + t->m22 * dy * dy);
    if (l == 0) return;
    n[0] = hw * (t->m22 * dy - t->m12 * dx) / l;
    n[1] = hw * (t->m12 * dy - t->m11 * dx) / l;
  }
  // Join flips the sign of its turn for the same orientation, so the two must change together, or
  // joins would land on the inner side of the corner.
  if (t->orientation == -1) n[0] = -n[0], n[1] = -n[1];
  if (fixed) {
    n[0] = std::trunc(n[0] * 65536.0) / 65536.0;
    n[1] = std::trunc(n[1] * 65536.0) / 65536.0;
  }
}

// Dash lengths are not in device pixels, so a chord is measured back through the matrix. At a
// uniform scale of 2, a chord of 10 pixels counts as 5. A degenerate matrix gives 0, and DashWalk
// then paints nothing for the chord.
double CallerLength(const Stroke* s, double dx, double dy) {
  const TransformRecord* t = s->t;
  if (t->isometric) return std::sqrt(dx * dx + dy * dy);
  const double det = std::fabs(t->determinant);
  const double q = t->m11 * dx * dx - 2 * t->m12 * dx * dy + t->m22 * dy * dy;
  return det == 0 || q <= 0 ? 0 : std::sqrt(q) / det;
}

// ---------------------------------------------------------------------------
// Caps and joins.
LONG Cap(Stroke* s, const Piece& p, int end) {
  if (s->hw == 0) return 0;
  const LONG cap = s->gs->cap;
  if (cap == 0) return 0;
  if (cap == 1) return end ? PaintPen(s, p.p1[0], p.p1[1]) : PaintPen(s, p.p0[0], p.p0[1]);
  if (p.n[0] == 0 && p.n[1] == 0) return 0;
  const double tx = -p.n[1], ty = p.n[0];
  double q[4][2], a[2], b[2];
  if (end) {
    Q(p, 1, a), Q(p, 2, b);
    q[0][0] = a[0], q[0][1] = a[1];
    q[1][0] = a[0] + tx, q[1][1] = a[1] + ty;
    q[2][0] = b[0] + tx, q[2][1] = b[1] + ty;
    q[3][0] = b[0], q[3][1] = b[1];
  } else {
    Q(p, 0, a), Q(p, 3, b);
    q[0][0] = a[0] - tx, q[0][1] = a[1] - ty;
    q[1][0] = a[0], q[1][1] = a[1];
    q[2][0] = b[0], q[2][1] = b[1];
    q[3][0] = b[0] - tx, q[3][1] = b[1] - ty;
  }
  return PaintQuad(s, q);
}

// Drops what is finer than 1/8 pixel, towards zero: 2.3 becomes 2.25 and -2.3 becomes -2.25. Join
// uses it so that tiny bends from flattening or rounding do not count as turns.
inline double Trunc8(double v) { return std::trunc(v * 8.0) / 8.0; }

LONG Join(Stroke* s, const Piece& A, const Piece& B) {
  if (s->hw == 0) return 0;
  const LONG join = s->gs->join;
  const double vx = A.p1[0], vy = A.p1[1];
  // The round join comes before the turn test, so the pen is placed even where the path runs
  // straight on or doubles back.
  if (join == 0) return PaintPen(s, vx, vy);
  const bool fixed = A.fixed && B.fixed;
  double ax = vx - A.p0[0], ay = vy - A.p0[1], bx = B.p1[0] - vx, by = B.p1[1] - vy;
  if (fixed) ax = Trunc8(ax), ay = Trunc8(ay), bx = Trunc8(bx), by = Trunc8(by);
  double c = ax * by - bx * ay;
  if (s->t->orientation == -1) c = -c;
  // Parallel chords have no outer side to fill, whether they go on or turn back.
  if (c == 0) return 0;
  // The gap opens on the outside of the bend: turn 2 takes the +n corners, turn 1 the -n corners.
  // Going right and then down with hw = 2, c is positive and the corners are the vertex plus (0,
  // -2) and plus (2, 0).
  const int turn = c > 0 ? 2 : 1;
  double oa[2], ob[2];
  Q(A, turn == 1 ? 2 : 1, oa);
  Q(B, turn == 1 ? 3 : 0, ob);
  const double bevel[3][2] = {{vx, vy}, {oa[0], oa[1]}, {ob[0], ob[1]}};
  if (join == 1) return FillPolygon(s, bevel, 3);
  // Miter.
  const double* nA = A.n;
  const double* nB = B.n;
  if ((nA[0] == 0 && nA[1] == 0) || (nB[0] == 0 && nB[1] == 0)) return 0;
  double m[2];
  const double dot = (-ax) * bx + (-ay) * by;
  // Here the path bends by 90 degrees or less, so the miter is at most sqrt(2) half widths. As
  // 92680 / 65536 is about 1.4142, a limit that high needs no length test, and a lower one gives a
  // bevel without measuring.
  if (fixed && s->t->isometric && dot <= 0) {
    const LONG lim = s->gs->miterLimitFixed;
    if (lim < 92680 && lim != -1) return FillPolygon(s, bevel, 3);
    // The tip is where the two outer sides meet, found as nA plus f times nA turned by a right
    // angle. For nA = (0, -2) and nB = (2, 0), sy = -2 and f = 1, so m = (2, -2). The second form
    // avoids dividing by a sum near zero.
    const double sy = nA[1] + nB[1], sx = nA[0] + nB[0];
    double f;
    if (std::fabs(sy) * 65536.0 > 255) f = (nA[0] - nB[0]) / sy;
    else if (std::fabs(sx) * 65536.0 > 255) f = (nB[1] - nA[1]) / sx;
    else return 0;
    m[0] = nA[0] - f * nA[1];
    m[1] = nA[1] + f * nA[0];
  } else {
    // Under other matrices the limit must be tested where the pen is a true circle, so the offsets
    // go back through the inverse. The tip is found and measured there, then mapped to the device
    // again.
    const float* inv = s->t->inverse;
    auto back = [&](const double* n, double* u) {
      const double x = Trunc8(n[0]), y = Trunc8(n[1]);
      u[0] = inv[0] * x + inv[2] * y;
      u[1] = inv[1] * x + inv[3] * y;
    };
    double uA[2], uB[2];
    back(nA, uA);
    back(nB, uB);
    const double sy = uA[1] + uB[1], sx = uA[0] + uB[0];
    double f;
    if (sy != 0) f = (uA[0] - uB[0]) / sy;
    else if (sx != 0) f = (uB[1] - uA[1]) / sx;
    else return 0;
    const double mu[2] = {uA[0] - f * uA[1], uA[1] + f * uA[0]};
    if (std::sqrt(mu[0] * mu[0] + mu[1] * mu[1]) > s->hw * s->gs->miterLimit) return FillPolygon(s, bevel, 3);
    const FPoint mv = MapVector(s->t, static_cast<float>(mu[0]), static_cast<float>(mu[1]));
    m[0] = mv.x, m[1] = mv.y;
  }
  // m was worked out on the +n side, so a turn that opens on the -n side needs it reversed.
  const double sign = turn == 1 ? -1.0 : 1.0;
  const double miter[4][2] = {{vx, vy}, {oa[0], oa[1]}, {vx + sign * m[0], vy + sign * m[1]}, {ob[0], ob[1]}};
  return FillPolygon(s, miter, 4);
}

// ---------------------------------------------------------------------------
// The dash walk of one piece.
LONG PaintSub(Stroke* s, const Piece& whole, const double* a, const double* b, LONG sel) {
  // The sub-piece keeps the whole chord's offset, so dashes cut from one chord share its side
  // lines and their caps its direction.
  Piece sub = whole;
  sub.p0[0] = a[0], sub.p0[1] = a[1], sub.p1[0] = b[0], sub.p1[1] = b[1];
  if (LONG r = PaintPiece(s, sub)) return r;
  if (sel == 0 || sel == 2)
    if (LONG r = Cap(s, sub, 0)) return r;
  if (sel == 1 || sel == 2)
    if (LONG r = Cap(s, sub, 1)) return r;
  return 0;
}

// Splits one chord into runs and paints the on ones, leaving index, on, R, cs and joinPending
// ready for the next chord. Each run ends inside the chord, exactly at its end, or beyond it, and
// the three cases are handled apart.
LONG DashWalk(Stroke* s, const Piece& p) {
  const double dx = p.p1[0] - p.p0[0], dy = p.p1[1] - p.p0[1];
  const double L = CallerLength(s, dx, dy);
  if (L == 0) return 0;
  if (s->R == 0) s->R = s->lengths[s->index++];
  // An on run that uses the last length is followed at once by the first length, also on, so its
  // end cap is dropped.
  LONG a = (s->on && s->index == s->count) ? ((s->cs == 0 || s->cs == 2) ? 0 : 3) : s->cs;
  double left = L, pos = 0;
  double start[2] = {p.p0[0], p.p0[1]};
  // The part of the chord that can reach the clip box (grown by the pen),
  // as positions along it; whole dash periods outside it are passed over,
  // which leaves the dash state as it was.
  double period = 0;
  for (SHORT i = 0; i < s->count; ++i) period += s->lengths[i];
  double tEnter = 0, tExit = 1;
  {
    // The farthest reach of the pen on either axis plus one pixel, so a dash centred just outside
    // the clip box still counts if its ink can touch it.
    const double m = std::fmax(std::fmax(-s->pen[0], s->pen[2]), std::fmax(-s->pen[1], s->pen[3])) + 1;
    const float* cb = s->gs->clipBoxF;
    const double lo[2] = {double(cb[kMinX]) - m, double(cb[kMinY]) - m};
    const double hi[2] = {double(cb[kMaxX]) + m, double(cb[kMaxY]) + m};
    const double dd[2] = {dx, dy};
    // Cuts the chord's parameter range against each axis in turn. tEnter above tExit means no part
    // of the chord can show.
    for (int k = 0; k < 2; ++k) {
      if (lo[k] > hi[k]) {  // the empty clip of a clip without inside
        tEnter = 1, tExit = 0;
        break;
      }
      if (dd[k] == 0) {
        if (p.p0[k] < lo[k] || p.p0[k] > hi[k]) tEnter = 1, tExit = 0;
        continue;
      }
      double t0 = (lo[k] - p.p0[k]) / dd[k], t1 = (hi[k] - p.p0[k]) / dd[k];
      if (t0 > t1) std::swap(t0, t1);
      tEnter = std::fmax(tEnter, t0);
      tExit = std::fmin(tExit, t1);
    }
  }
  // The bound ends a walk whose runs do not use up the chord, as when all the lengths are 0.
  for (int guard = 0; guard < 1000000; ++guard) {
    if (period > 0) {
      double target = -1;
      if (tExit < tEnter || pos > tExit * L) target = L;
      else if (pos + s->R < tEnter * L) target = tEnter * L;
      if (target > 0) {
        // R is subtracted so that the current run still starts before the target. With period 4, R
        // = 3, pos = 0 and target 20, k is 4: pos moves to 16 and the run ends at 19.
        const double k = std::floor((target - pos - s->R) / period);
        if (k > 0) {
          pos += k * period;
          left -= k * period;
          start[0] = p.p0[0] + dx * (pos / L), start[1] = p.p0[1] + dy * (pos / L);
        }
      }
    }
    const double run = s->R < left ? s->R : left;
    const double after = left - s->R;
    pos += run;
    double end[2] = {p.p0[0] + dx * (pos / L), p.p0[1] + dy * (pos / L)};
    const bool wasOn = s->on != 0;
    // Run and chord end together. R = 0 makes the next call fetch a new length, and cs and
    // joinPending depend on whether ink meets ink at this point.
    if (after == 0) {
      if (s->on && s->closing) a = (a == 0 || a == 2) ? 0 : 3;
      end[0] = p.p1[0], end[1] = p.p1[1];
      if (s->index == s->count) {
        s->index = 0;
        s->on = 1;
        s->R = 0;
        s->cs = wasOn ? 1 : 2;
        s->joinPending = wasOn;
      } else if (wasOn) {
        s->cs = 3;
        s->R = 0;
        s->on = 0;
        s->joinPending = s->closing;
      } else {
        s->cs = 2;
        s->on = 1;
        s->R = 0;
        s->joinPending = false;
      }
      return wasOn ? PaintSub(s, p, start, end, a) : 0;
    }
    // The run outlasts the chord, so it is painted up to the exact end point without an end cap
    // and goes on past the corner. With R = 5 and 3 left in the chord, 2 carry over.
    if (after < 0) {
      end[0] = p.p1[0], end[1] = p.p1[1];
      if (s->on) {
        a = (a == 0 || a == 2) ? 0 : 3;
        s->joinPending = true;
        s->cs = 1;
      } else {
        s->joinPending = false;
        s->cs = 3;
      }
      s->R = -after;
      return wasOn ? PaintSub(s, p, start, end, a) : 0;
    }
    if (wasOn)
      if (LONG r = PaintSub(s, p, start, end, a)) return r;
    start[0] = end[0], start[1] = end[1];
    left = after;
    s->on = !s->on;
    // After the last length the pattern starts again with an on run, whatever the toggle gave.
    // With an odd count, two on runs therefore meet.
    if (s->index == s->count) {
      s->index = 0;
      s->on = 1;
    }
    s->R = s->lengths[s->index++];
    // Caps are left off where two on runs touch. With lengths 3, 1, 2, the run of 2 gets just a
    // start cap and the run of 3 after it just an end cap. With an even count, on runs get both.
    if (s->on) a = s->index == s->count ? 0 : ((s->count % 2 == 0 || s->index != 1) ? 2 : 1);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Chords.
LONG LineTo(Stroke* s, double x, double y) {
  Piece p;
  p.fixed = s->fixedMode;
  // Fixed pieces need whole 1/65536 positions, and the subpath's start point is cut the same way
  // in RunStroke.
  if (p.fixed) x = std::trunc(x * 65536.0) / 65536.0, y = std::trunc(y * 65536.0) / 65536.0;
  p.p0[0] = s->firstPiece ? s->cx : s->last.p1[0];
  p.p0[1] = s->firstPiece ? s->cy : s->last.p1[1];
  p.p1[0] = x, p.p1[1] = y;
  Offset(s, x - p.p0[0], y - p.p0[1], p.n, p.fixed);
  if (s->firstPiece) {
    s->firstPiece = false;
    s->first = p;
  } else if (s->joinPending) {
    if (LONG r = Join(s, s->last, p)) return r;
  }
  s->last = p;
  LONG r = s->dashing ? DashWalk(s, p) : PaintPiece(s, p);
  s->cx = x, s->cy = y;
  return r;
}

LONG Chord16(LONG x, LONG y, void* ctx) { return LineTo(static_cast<Stroke*>(ctx), x / 65536.0, y / 65536.0); }
LONG ChordF(float x, float y, void* ctx) { return LineTo(static_cast<Stroke*>(ctx), x, y); }

LONG BezierTo(Stroke* s, const float (*c)[2]) {
  // A curve stays within the hull of its control points, so testing those with the pen's extent
  // added shows whether 16.16 will do. Otherwise the float flattener is used, and it is given the
  // pen's reach as a margin.
  bool inside = InLimit(s->cx, s->cy);
  for (int i = 0; i < 3; ++i)
    inside = inside && InLimit(c[i][0] + s->pen[0], c[i][1] + s->pen[1]) && InLimit(c[i][0] + s->pen[2], c[i][1] + s->pen[3]);
  if (inside) {
    const LONG p[4][2] = {{static_cast<LONG>(s->cx * 65536.0), static_cast<LONG>(s->cy * 65536.0)},
                          {To16(c[0][0]), To16(c[0][1])},
                          {To16(c[1][0]), To16(c[1][1])},
                          {To16(c[2][0]), To16(c[2][1])}};
    return FlattenBezier16(p, Chord16, s);
  }
  const float p[4][2] = {{static_cast<float>(s->cx), static_cast<float>(s->cy)},
                         {c[0][0], c[0][1]},
                         {c[1][0], c[1][1]},
                         {c[2][0], c[2][1]}};
  const float margin = std::fmax(std::fmax(-s->pen[0], s->pen[2]), std::fmax(-s->pen[1], s->pen[3]));
  return FlattenBezierF(p, ChordF, s, margin);
}

LONG Segment(Stroke* s, const PathSegment* seg) {
  switch (seg->kind) {
    case kSegLine: {
      const LineSegment* l = static_cast<const LineSegment*>(seg);
      return LineTo(s, l->x, l->y);
    }
    case kSegBezier: {
      const BezierSegment* b = static_cast<const BezierSegment*>(seg);
      const float c[3][2] = {{b->x1, b->y1}, {b->x2, b->y2}, {b->x3, b->y3}};
      return BezierTo(s, c);
    }
    default: {
      const ArcBezierSegment* a = static_cast<const ArcBezierSegment*>(seg);
      if (s->fixedMode && s->t->isometric) {
        // These results are not needed: LineTo has already moved cx and cy to the arc's last chord
        // end.
        LONG ex, ey;
        return FlattenArc16(static_cast<LONG>(s->cx * 65536.0), static_cast<LONG>(s->cy * 65536.0),
                            static_cast<float>(s->cx), static_cast<float>(s->cy), a, true, Chord16, s, &ex, &ey);
      }
      float c[3][2];
      ArcControlPoints(static_cast<float>(s->cx), static_cast<float>(s->cy), a, c);
      return BezierTo(s, c);
    }
  }
}

void ResetDash(Stroke* s) {
  const GraphicsState* gs = s->gs;
  s->index = gs->dashStartIndex;
  s->on = gs->dashStartOn;
  s->R = gs->dashStartRemainder;
  s->count = gs->dashCount;
  s->lengths = gs->dashLengths;
}

LONG EndSubpath(Stroke* s, const SubpathNode* sp) {
  if (s->firstPiece) return 0;  // no chord at all
  if (sp->closed) {
    // A gap under 1/8 pixel on both axes counts as already closed. A gap of 0.1 gives floor(0.8) =
    // 0 and no chord, while 0.125 gives 1 and draws one.
    if (std::floor(std::fabs(s->cx - sp->startX) * 8) != 0 || std::floor(std::fabs(s->cy - sp->startY) * 8) != 0) {
      s->closing = true;
      LONG r = LineTo(s, sp->startX, sp->startY);
      s->closing = false;
      if (r) return r;
    }
    // Ink runs through the start point only if the last run reached it and the subpath also began
    // on. Undashed strokes have startedOn set, so they get this join at any nonzero width.
    if (s->joinPending && s->startedOn) return Join(s, s->last, s->first);
    if (s->dashing) {
      const bool evenOrNotFirst = s->count % 2 == 0 || s->index != 0;
      if ((!s->on && s->R > 0) || (s->on && s->R == 0 && evenOrNotFirst)) return Cap(s, s->first, 0);
    }
    return 0;
  }
  if (!s->dashing) {
    if (LONG r = Cap(s, s->first, 0)) return r;
    return Cap(s, s->last, 1);
  }
  // An on run cut short by the subpath's end, with R still above 0, was painted without its end
  // cap because it might have gone on. The cap is added here.
  if ((s->on && (s->R > 0 || (s->R == 0 && s->count % 2 == 1 && s->index == 0))) || (!s->on && s->R == 0))
    return Cap(s, s->last, 1);
  return 0;
}

// pen holds a minimum and a maximum offset on each axis, so the minimums are added to the low
// sides of the box and the maximums to the high sides.
bool BoxInsideWithPen(const PathBox& b, const float* pen) {
  return b.minX + pen[0] >= kCoordLimitBox[kMinX] && b.maxX + pen[2] <= kCoordLimitBox[kMaxX] &&
         b.minY + pen[1] >= kCoordLimitBox[kMinY] && b.maxY + pen[3] <= kCoordLimitBox[kMaxY];
}

LONG RunStroke(GraphicsState* gs, PageObject* page) {
  if (LONG r = PaintSetupStroke(nullptr, nullptr, gs, page)) return r;
  if (page->operandKind == kOperandNothing) return 0;
  Stroke s{};
  s.page = page;
  s.gs = gs;
  s.t = &gs->transform;
  s.hw = gs->halfWidth;
  // Pen extent: the box of the transformed square [-hw, hw]^2.
  const float h = gs->halfWidth;
  const float corners[4][2] = {{h, h}, {-h, -h}, {h, -h}, {-h, h}};
  for (int i = 0; i < 4; ++i) {
    const FPoint v = MapVector(s.t, corners[i][0], corners[i][1]);
    if (i == 0 || v.x < s.pen[0]) s.pen[0] = v.x;
    if (i == 0 || v.y < s.pen[1]) s.pen[1] = v.y;
    if (i == 0 || v.x > s.pen[2]) s.pen[2] = v.x;
    if (i == 0 || v.y > s.pen[3]) s.pen[3] = v.y;
  }
  s.penIndex = -1;
  // The pen is rendered through the page's own edge list, so this has to happen before the first
  // subpath adds edges there.
  if (gs->cap == 1 || gs->join == 0)
    if (LONG r = PreparePen(&s)) return r;
  s.dashing = gs->dashCount > 0 && gs->dashLengths;
  s.joinPending = !s.dashing && s.hw != 0;
  // A single -1 among these fixed forms puts the whole stroke on floating-point pieces, and so
  // does a dash pattern without a fixed form.
  const bool fixedOk = gs->halfWidthFixed != -1 && gs->miterLimitFixed != -1 && gs->miterWidthFixed != -1 &&
                       gs->flatnessFixed != -1 && (!s.dashing || gs->dashFixed);
  // If the whole path with its pen fits the limit box, the subpaths need no test of their own. If
  // not, those that do fit can still use fixed pieces.
  const bool allInside = fixedOk && BoxInsideWithPen(gs->path.box, s.pen);
  for (const SubpathNode* sp = gs->path.first; sp; sp = sp->next) {
    if (SubpathSkipped(sp)) continue;
    s.fixedMode = fixedOk && (allInside || BoxInsideWithPen(sp->box, s.pen));
    if (s.dashing) {
      // Every subpath starts the pattern from the same phase. A closed one holds back its first
      // start cap, since only EndSubpath can tell whether a join or a cap belongs there.
      ResetDash(&s);
      s.cs = sp->closed ? 1 : 2;
    }
    s.startedOn = s.dashing ? s.on != 0 : true;
    s.firstPiece = true;
    s.closing = false;
    s.cx = sp->startX, s.cy = sp->startY;
    if (s.fixedMode) s.cx = std::trunc(s.cx * 65536.0) / 65536.0, s.cy = std::trunc(s.cy * 65536.0) / 65536.0;
    for (const PathSegment* seg = sp->firstSegment; seg; seg = seg->next) {
      if (LONG r = Segment(&s, seg)) return r;
      if (seg == sp->lastSegment) break;
    }
    if (LONG r = EndSubpath(&s, sp)) return r;
    if (!s.dashing) s.joinPending = s.hw != 0;
  }
  return 0;
}

}  // namespace

KRT_EXPORT DWORD PGEStroke(PGEHANDLE inst) {
  PageObject* page = CurrentPage(inst);
  GraphicsState* gs = TopGState(inst);
  if (!page || !gs) return PGE_ERR_PARAM;
  if (!gs->path.first) return PGE_ERR_NOPATH;
  if (LONG r = RunStroke(gs, page)) {
    // After a failure, leftover edges and the path are both dropped, so the next call starts
    // clean. On success the path is consumed first and the buffered spans are then flushed, whose
    // status becomes the result.
    ClearEdges(page);
    DiscardPath(gs, page);
    return static_cast<DWORD>(r);
  }
  ConsumePath(gs, page);
  return static_cast<DWORD>(FlushAllSpans(page));
}
