// Curves: the angle rule, the circular and elliptic arc generators, the
// curve-making path operations and the flatteners of both Bezier kinds.
#include "win95/engine/curve.h"

#include <cmath>

#include "win95/engine/fixed.h"
#include "win95/engine/job.h"

namespace {

// Builds arcs, ellipses, fans, bows and Beziers on the current path and breaks curves into chords.
// The box operations derive centre, radii and angles, open a path edit and let AddArc fill it with
// pieces of at most 90 degrees; the edit ends in a commit or, if a piece fails, a rollback. Under
// an isometric transform a piece keeps its power coefficients, radius and angle, from which
// FlattenArc16 picks a chord count; plain Beziers are halved recursively instead. The flatteners
// hand chord end points to a callback and stop at its first nonzero result.
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Handle length of a cubic quarter circle of radius 1, 4/3 * (sqrt(2) - 1); the inverse below
// takes this factor out again for shorter pieces.
constexpr float kQuarterK = 0.5522848f;
constexpr float kQuarterKInverse = 1.8106601f;
constexpr LONG kQuarterAngle = 0x5A0000;  // 90 degrees, 16.16

// Converts to 16.16, dropping the fraction beyond that: 1.5 gives 0x18000. Both ends clamp to the
// same magnitude, so 0x80000000, which has no positive counterpart, is not produced by the clamp.
LONG SaturatingFix(double v) {
  const double s = v * 65536.0;
  if (s >= 2147483647.0) return 0x7FFFFFFF;
  if (s <= -2147483647.0) return static_cast<LONG>(0x80000001u);
  return static_cast<LONG>(s);
}

}  // namespace

// Angle in degrees, from 0 up to 360, of an offset from the centre. For unequal radii it is the
// ellipse parameter, not the geometric angle: rx 2, ry 1 and offset (1, 0.5) give atan(1 / 1) =
// 45. A zero offset gives 90.
float ArcAngle(float dx, float dy, float rx, float ry) {
  if (dx == 0) return dy >= 0 ? 90.0f : 270.0f;
  if (dy == 0) return dx >= 0 ? 0.0f : 180.0f;
  if (rx != ry) {
    // A flat ellipse (one radius 0) has its quotient at infinity: the angle
    // is then a quarter turn, without dividing by zero.
    const float num = rx * dy, den = dx * ry;
    float t;
    if (den != 0) t = std::atan(num / den);
    else t = num > 0 ? kPi / 2 : (num < 0 ? -kPi / 2 : 0.0f);
    // atan covers only the right half plane, so a negative dx adds half a turn, and a negative dy
    // on the right side adds a full turn to keep the result positive.
    if (dx >= 0) t = dy >= 0 ? t : t + kTwoPi;
    else t = t + kPi;
    return t * kRadToDeg;
  }
  if (std::fabs(dx) != std::fabs(dy)) {
    float a = std::atan2(dy, dx) * kRadToDeg;
    return a < 0 ? a + 360.0f : a;
  }
  if (dx >= 0) return dy >= 0 ? 45.0f : 315.0f;
  return dy >= 0 ? 135.0f : 225.0f;
}

// ---------------------------------------------------------------------------
// Arc generator.
namespace {

FPoint Add(FPoint a, FPoint b) { return {a.x + b.x, a.y + b.y}; }
FPoint Scale(FPoint a, float k) { return {a.x * k, a.y * k}; }

// Appends one piece, either as a Bezier or as p0 + c*t + b*t^2 + a*t^3. The power form does not
// store p0, so whoever flattens it must supply the start point. The control points enclose the
// curve, so adding them to the box is enough to bound it.
LONG EmitArcPiece(PathEdit* e, bool powerForm, FPoint p0, FPoint p1, FPoint p2, FPoint p3, float r, LONG angle) {
  if (!powerForm) return PathEditBezier(e, p1, p2, p3);
  ArcBezierSegment* s = static_cast<ArcBezierSegment*>(PathEditAlloc(e, sizeof(ArcBezierSegment)));
  if (!s) return PGE_ERR_NOMEMORY;
  s->previous = s->next = nullptr;
  s->kind = kSegArcBezier;
  s->cx = 3.0f * (p1.x - p0.x);
  s->cy = 3.0f * (p1.y - p0.y);
  s->bx = 3.0f * (p0.x - 2.0f * p1.x + p2.x);
  s->by = 3.0f * (p0.y - 2.0f * p1.y + p2.y);
  s->ax = p3.x - p0.x + 3.0f * (p1.x - p2.x);
  s->ay = p3.y - p0.y + 3.0f * (p1.y - p2.y);
  s->radius = SaturatingFix(std::fabs(r));
  s->angle = angle;
  PathEditLink(e, s);
  BoxAddPoint(&e->node->box, p1.x, p1.y);
  BoxAddPoint(&e->node->box, p2.x, p2.y);
  BoxAddPoint(&e->node->box, p3.x, p3.y);
  return 0;
}

// Emits whole quarters and then one shorter piece. The sweep is cut to tenths of a degree: 200
// degrees is 2000 tenths, hence 2 quarters and a remainder of 20. Equal start and end angles give
// no piece at all, and *end is then the start point.
LONG CircularArc(PathEdit* e, const ArcSpec& a, float r, float px, float py, const TransformRecord* t, FPoint* end) {
  float sweep = a.direction ? a.endAngle - a.startAngle : a.startAngle - a.endAngle;
  while (sweep < 0) sweep += 360.0f;
  const LONG tenths = static_cast<LONG>(std::floor(sweep * 10.0f));
  const BYTE quarters = static_cast<BYTE>(tenths / 900);
  const float remainder = static_cast<float>(tenths - 900 * LONG(quarters)) / 10.0f;
  // A quarter turn in the direction of travel; a nonzero direction means increasing angles.
  auto R = [&](FPoint v) -> FPoint { return a.direction ? FPoint{-v.y, v.x} : FPoint{v.y, -v.x}; };
  const FPoint v{px - a.cx, py - a.cy};
  FPoint V = MapVector(t, v.x, v.y);
  const FPoint tv = Scale(R(v), kQuarterK), wv = R(v), ev = Scale(v, kQuarterK);
  // All four vectors are relative to the centre and already mapped: V and W are the radii at the
  // start and end of the quarter, T the handle leaving the start, E the handle reaching back from
  // the end.
  FPoint T = MapVector(t, tv.x, tv.y), W = MapVector(t, wv.x, wv.y), E = MapVector(t, ev.x, ev.y);
  const FPoint C = MapPoint(t, a.cx, a.cy);
  FPoint P0 = Add(C, V), P1 = Add(P0, T);
  const bool powerForm = t->isometric != 0;
  *end = P0;
  for (BYTE q = 0; q < quarters; ++q) {
    const FPoint P3 = Add(C, W), P2 = Add(P3, E);
    if (LONG s = EmitArcPiece(e, powerForm, P0, P1, P2, P3, r, kQuarterAngle)) return s;
    // The next quarter needs no new mapping, because turning by 90 degrees only swaps the vectors
    // or flips their sign. The old values are saved first, since each is read after its variable
    // has been overwritten.
    const FPoint oldV = V, oldE = E, oldT = T;
    V = W;
    W = {-oldV.x, -oldV.y};
    T = {-oldE.x, -oldE.y};
    E = oldT;
    P0 = P3;
    P1 = Add(P0, T);
    *end = P3;
  }
  if (remainder != 0) {
    const float h = remainder / 2.0f * kDegToRad;
    // Handle length per unit radius for a sweep of 2h: 30 degrees gives h = 15 degrees and about
    // 0.1755. The remainder is at least about 0.1 here, so the sine is not zero.
    const float kk = 4.0f * (1.0f - std::cos(h)) / (3.0f * std::sin(h));
    const float ea = a.endAngle * kDegToRad;
    // The end comes from the end angle itself, not from the truncated sweep, so the last piece
    // still lands on the requested point.
    const FPoint ec{r * std::cos(ea), r * std::sin(ea)};
    const FPoint rp = a.direction ? FPoint{ec.y, -ec.x} : FPoint{-ec.y, ec.x};
    const FPoint eh = Scale(rp, kk);
    const FPoint E2 = MapVector(t, ec.x, ec.y), H = MapVector(t, eh.x, eh.y);
    const FPoint P3 = Add(C, E2), P2 = Add(P3, H);
    // T already carries the quarter factor, so it is divided out before the shorter length is
    // applied.
    P1 = Add(P0, Scale(T, kk * kQuarterKInverse));
    const LONG ang = static_cast<LONG>(remainder * 65536.0f);
    if (LONG s = EmitArcPiece(e, powerForm, P0, P1, P2, P3, r, ang)) return s;
    *end = P3;
  }
  return 0;
}

// An ellipse with one radius 0 is a line traced out and back: the arc
// becomes the polyline through its start, the quarter angles it passes and
// its end.
LONG FlatArc(PathEdit* e, const ArcSpec& a, const TransformRecord* t, FPoint* end) {
  float sweep = a.direction ? a.endAngle - a.startAngle : a.startAngle - a.endAngle;
  while (sweep < 0) sweep += 360.0f;
  const float step = a.direction ? 1.0f : -1.0f;
  auto at = [&](float deg) {
    const float r = deg * kDegToRad;
    return MapPoint(t, a.cx + a.rx * std::cos(r), a.cy + a.ry * std::sin(r));
  };
  *end = at(a.startAngle);
  // Like the cut to tenths in CircularArc, a sweep below 0.1 degree adds nothing and leaves *end
  // at the start.
  if (sweep < 0.1f) return 0;
  // First multiple of 90 strictly past the start in the direction of travel: from 30 it is 90
  // going up and 0 going down. The out and back line turns round at such angles, so they must be
  // vertices.
  float q = a.direction ? std::floor(a.startAngle / 90.0f) * 90.0f + 90.0f : std::ceil(a.startAngle / 90.0f) * 90.0f - 90.0f;
  for (int i = 0; i < 5 && std::fabs(q - a.startAngle) < sweep; ++i, q += 90.0f * step) {
    const FPoint p = at(q);
    if (LONG s = PathEditLine(e, p.x, p.y)) return s;
  }
  *end = at(a.startAngle + step * sweep);
  return PathEditLine(e, end->x, end->y);
}

}  // namespace

// Draws an ellipse as a circle of the larger radius under a transform squeezed along the other
// axis. With rx 100 and ry 50, s is 0.5: c and d are halved while cy and py are doubled, so mapped
// points stay put. Flat ellipses are handled before this because s would be 0 and is divided by.
LONG AddArc(PathEdit* e, const ArcSpec& a, float px, float py, const TransformRecord* t, FPoint* end) {
  if (a.rx == a.ry) return CircularArc(e, a, a.rx, px, py, t, end);
  if (a.rx == 0 || a.ry == 0) return FlatArc(e, a, t, end);
  TransformRecord scaled = *t;
  ArcSpec c = a;
  float r;
  if (a.rx > a.ry) {
    const float s = a.ry / a.rx;
    scaled.c *= s;
    scaled.d *= s;
    c.cy /= s;
    py /= s;
    r = a.rx;
  } else {
    const float s = a.rx / a.ry;
    scaled.a *= s;
    scaled.b *= s;
    c.cx /= s;
    px /= s;
    r = a.ry;
  }
  // Class, metric and procedures are derived from the matrix, so they must be renewed after a and
  // b or c and d change and before anything is mapped.
  scaled.matrixClass = ClassifyMatrix(&scaled);
  ComputeMetric(&scaled);
  SelectProcedures(&scaled);
  c.rx = c.ry = r;
  return CircularArc(e, c, r, px, py, &scaled, end);
}

// ---------------------------------------------------------------------------
// Curve path operations.
namespace {

// The start and end points need not lie on the ellipse, as only their directions from the centre
// count. Coordinates become floats before they are added, which avoids integer overflow and keeps
// half units. Direction 0 makes the arc run towards decreasing angles.
ArcSpec SpecOfBox(const PGEArcBox* b) {
  ArcSpec s;
  s.cx = (static_cast<float>(b->left) + static_cast<float>(b->right)) / 2.0f;
  s.cy = (static_cast<float>(b->top) + static_cast<float>(b->bottom)) / 2.0f;
  s.rx = (static_cast<float>(b->right) - static_cast<float>(b->left)) / 2.0f;
  s.ry = (static_cast<float>(b->bottom) - static_cast<float>(b->top)) / 2.0f;
  s.startAngle = ArcAngle(static_cast<float>(b->startX) - s.cx, static_cast<float>(b->startY) - s.cy, s.rx, s.ry);
  s.endAngle = ArcAngle(static_cast<float>(b->endX) - s.cx, static_cast<float>(b->endY) - s.cy, s.rx, s.ry);
  s.direction = 0;
  return s;
}

void StartPoint(const ArcSpec& s, float* x, float* y) {
  const float r = s.startAngle * kDegToRad;
  *x = s.cx + s.rx * std::cos(r);
  *y = s.cy + s.ry * std::sin(r);
}

bool Setup(PGEHANDLE inst, PageObject** page, GraphicsState** gs) {
  *page = CurrentPage(inst);
  *gs = TopGState(inst);
  return *page && *gs;
}

// A closed figure of an arc from its start point: kind 0 ellipse/bow, 1 fan.
DWORD ClosedArcFigure(const ArcSpec& s, float sx, float sy, bool fan, PGEHANDLE inst) {
  PageObject* page;
  GraphicsState* gs;
  if (!Setup(inst, &page, &gs)) return PGE_ERR_PARAM;
  const TransformRecord* t = &gs->transform;
  const FPoint S = MapPoint(t, sx, sy);
  PathEdit e;
  if (LONG r = PathEditStart(&e, gs, page, S.x, S.y)) return static_cast<DWORD>(r);
  FPoint end;
  LONG r = AddArc(&e, s, sx, sy, t, &end);
  if (!r && fan) {
    const FPoint C = MapPoint(t, s.cx, s.cy);
    r = PathEditLine(&e, C.x, C.y);
  }
  if (r) {
    PathEditRollback(&e);
    return static_cast<DWORD>(r);
  }
  PathEditCommit(&e, true, S.x, S.y);
  return PGE_OK;
}

}  // namespace

KRT_EXPORT DWORD PGEArcTo(const PGEArcBox* box, PGEHANDLE inst) {
  PageObject* page;
  GraphicsState* gs;
  if (!Setup(inst, &page, &gs)) return PGE_ERR_PARAM;
  if (!box) return PGE_ERR_PARAM;
  const ArcSpec s = SpecOfBox(box);
  float sx, sy;
  StartPoint(s, &sx, &sy);
  const TransformRecord* t = &gs->transform;
  const FPoint S = MapPoint(t, sx, sy);
  PathEdit e;
  LONG r;
  // Without a path the arc begins a new one; otherwise a line joins the current point to the arc's
  // start, unless the two are exactly equal. That line is rolled back right here if it fails,
  // because the shared return below does no cleanup.
  if (!gs->path.last) {
    r = PathEditStart(&e, gs, page, S.x, S.y);
  } else {
    r = PathEditOpen(&e, gs, page);
    if (!r && (gs->currentX != S.x || gs->currentY != S.y)) {
      r = PathEditLine(&e, S.x, S.y);
      if (r) PathEditRollback(&e);
    }
  }
  if (r) return static_cast<DWORD>(r);
  FPoint end;
  r = AddArc(&e, s, sx, sy, t, &end);
  if (r) {
    PathEditRollback(&e);
    return static_cast<DWORD>(r);
  }
  PathEditCommit(&e, false, end.x, end.y);
  return PGE_OK;
}

KRT_EXPORT DWORD PGEEllipsePath(const PGEBox* box, PGEHANDLE inst) {
  if (!box) return PGE_ERR_PARAM;
  ArcSpec s;
  s.cx = (static_cast<float>(box->left) + static_cast<float>(box->right)) / 2.0f;
  s.cy = (static_cast<float>(box->top) + static_cast<float>(box->bottom)) / 2.0f;
  s.rx = (static_cast<float>(box->right) - static_cast<float>(box->left)) / 2.0f;
  s.ry = (static_cast<float>(box->bottom) - static_cast<float>(box->top)) / 2.0f;
  s.startAngle = 0;
  s.endAngle = 360;
  // Direction must be 1 here: 360 - 0 gives four quarters, while the other direction would give
  // -360, which is raised to 0 and draws nothing.
  s.direction = 1;
  return ClosedArcFigure(s, s.cx + s.rx, s.cy, false, inst);
}

KRT_EXPORT DWORD PGEFanPath(const PGEArcBox* box, PGEHANDLE inst) {
  if (!box) return PGE_ERR_PARAM;
  const ArcSpec s = SpecOfBox(box);
  float sx, sy;
  StartPoint(s, &sx, &sy);
  return ClosedArcFigure(s, sx, sy, true, inst);
}

KRT_EXPORT DWORD PGEBowPath(const PGEArcBox* box, PGEHANDLE inst) {
  if (!box) return PGE_ERR_PARAM;
  const ArcSpec s = SpecOfBox(box);
  float sx, sy;
  StartPoint(s, &sx, &sy);
  return ClosedArcFigure(s, sx, sy, false, inst);
}

KRT_EXPORT DWORD PGEBezier3To(const PGEPoint* points, PGEHANDLE inst) {
  PageObject* page;
  GraphicsState* gs;
  if (!Setup(inst, &page, &gs)) return PGE_ERR_PARAM;
  // A null point array is reported with the same code as a missing current point.
  if (!gs->path.last || !points) return PGE_ERR_NOCURRENTPOINT;
  const TransformRecord* t = &gs->transform;
  const FPoint p1 = MapPoint(t, static_cast<float>(points[0].x), static_cast<float>(points[0].y));
  const FPoint p2 = MapPoint(t, static_cast<float>(points[1].x), static_cast<float>(points[1].y));
  const FPoint p3 = MapPoint(t, static_cast<float>(points[2].x), static_cast<float>(points[2].y));
  PathEdit e;
  if (LONG r = PathEditOpen(&e, gs, page)) return static_cast<DWORD>(r);
  if (LONG r = PathEditBezier(&e, p1, p2, p3)) {
    PathEditRollback(&e);
    return static_cast<DWORD>(r);
  }
  PathEditCommit(&e, false, p3.x, p3.y);
  return PGE_OK;
}

// ---------------------------------------------------------------------------
// Flattening.
namespace {

constexpr int kMaxDepth = 16;

// Halves the curve at its midpoint until it is flat, left half first so that chords arrive in
// curve order. Coordinates are 16.16 held in 64 bits, so the sums cannot overflow.
LONG Sub16(const int64_t (*p)[2], ChordProc16 chord, void* ctx, bool top, int depth) {
  const int64_t fx = p[0][0] + p[3][0] - p[1][0] - p[2][0], fy = p[0][1] + p[3][1] - p[1][1] - p[2][1];
  const int64_t flat = ((fx < 0 ? -fx : fx) + (fy < 0 ? -fy : fy)) / 2;
  // The first level always splits, since a symmetric S can pass the test: the ordinates 0, 10,
  // -10, 0 sum to 0 although the curve bends. The depth limit caps the output at 65536 chords.
  if ((flat < 0x10000 && !top) || depth >= kMaxDepth)
    return chord(static_cast<LONG>(p[3][0]), static_cast<LONG>(p[3][1]), ctx);
  int64_t a[4][2], b[4][2];
  for (int k = 0; k < 2; ++k) {
    const int64_t m01 = (p[0][k] + p[1][k]) >> 1, m12 = (p[1][k] + p[2][k]) >> 1, m23 = (p[2][k] + p[3][k]) >> 1;
    const int64_t m012 = (m01 + m12) >> 1, m123 = (m12 + m23) >> 1, mid = (m012 + m123) >> 1;
    a[0][k] = p[0][k], a[1][k] = m01, a[2][k] = m012, a[3][k] = mid;
    b[0][k] = mid, b[1][k] = m123, b[2][k] = m23, b[3][k] = p[3][k];
  }
  if (LONG r = Sub16(a, chord, ctx, false, depth + 1)) return r;
  return Sub16(b, chord, ctx, false, depth + 1);
}

// A curve stays within the hull of its control points, so if all four lie beyond one side, the
// whole curve does too.
bool BeyondOneSide(const float (*p)[2], float limit) {
  bool lx = true, hx = true, ly = true, hy = true;
  for (int i = 0; i < 4; ++i) {
    lx = lx && p[i][0] < -limit;
    hx = hx && p[i][0] > limit;
    ly = ly && p[i][1] < -limit;
    hy = hy && p[i][1] > limit;
  }
  return lx || hx || ly || hy;
}

LONG SubF(const float (*p)[2], ChordProcF chord, void* ctx, bool top, int depth, float limit) {
  // A piece wholly outside becomes a single chord to its end, which keeps the outline connected
  // without further splitting.
  if (BeyondOneSide(p, limit)) return chord(p[3][0], p[3][1], ctx);
  const float fx = p[0][0] + p[3][0] - p[1][0] - p[2][0], fy = p[0][1] + p[3][1] - p[1][1] - p[2][1];
  const float flat = (std::fabs(fx) + std::fabs(fy)) * 0.5f;
  // The self-comparison catches NaN, which would fail the flatness test at every level and split
  // down to the depth limit.
  if ((flat < 1.0f && !top) || depth >= kMaxDepth || !(flat == flat)) return chord(p[3][0], p[3][1], ctx);
  float a[4][2], b[4][2];
  for (int k = 0; k < 2; ++k) {
    const float m01 = (p[0][k] + p[1][k]) * 0.5f, m12 = (p[1][k] + p[2][k]) * 0.5f, m23 = (p[2][k] + p[3][k]) * 0.5f;
    const float m012 = (m01 + m12) * 0.5f, m123 = (m12 + m23) * 0.5f, mid = (m012 + m123) * 0.5f;
    a[0][k] = p[0][k], a[1][k] = m01, a[2][k] = m012, a[3][k] = mid;
    b[0][k] = mid, b[1][k] = m123, b[2][k] = m23, b[3][k] = p[3][k];
  }
  if (LONG r = SubF(a, chord, ctx, false, depth + 1, limit)) return r;
  return SubF(b, chord, ctx, false, depth + 1, limit);
}

// Threshold (tolerance / radius, 16.16) and chords per quarter circle.
const LONG kCountTable[20][2] = {{0x1b8f, 2}, {0x6f5, 4},  {0x319, 6}, {0x1be, 8}, {0x11e, 10}, {0xc6, 12}, {0x92, 14},
                                 {0x70, 16},  {0x58, 18},  {0x47, 20}, {0x3b, 22}, {0x32, 24},  {0x2a, 26}, {0x24, 28},
                                 {0x20, 30},  {0x1c, 32},  {0x19, 34}, {0x16, 36}, {0x14, 38},  {0x12, 40}};

}  // namespace

LONG FlattenBezier16(const LONG (*p)[2], ChordProc16 chord, void* ctx) {
  const int64_t q[4][2] = {{p[0][0], p[0][1]}, {p[1][0], p[1][1]}, {p[2][0], p[2][1]}, {p[3][0], p[3][1]}};
  return Sub16(q, chord, ctx, true, 0);
}

LONG FlattenBezierF(const float (*p)[2], ChordProcF chord, void* ctx, float margin) {
  return SubF(p, chord, ctx, true, 0, 32768.0f + (margin > 0 ? margin : 0));
}

// Chords for an arc, or -1 when recursive halving must be used: for a radius of 0 or less, or
// above about 3640, where d falls below 0x12. Radius 10 gives d of about 0x1999, which first
// reaches the 0x6f5 row, so 4 chords.
LONG ArcChordCount(LONG radius, LONG angle) {
  if (radius <= 0) return -1;
  const LONG d = Div16(0x10000, radius);
  LONG count = -1;
  if (d >= kCountTable[0][0]) {
    count = 2;
  } else if (d >= 0x12) {
    for (const auto& row : kCountTable)
      if (row[0] <= d) {
        count = row[1];
        break;
      }
  }
  // Below 80 degrees the quarter's count shrinks in proportion: 4 chords become 2 at 45 degrees
  // and 0 at 10, which the caller draws as one chord.
  if (count > 0 && angle < 0x500000) count = static_cast<LONG>(int64_t(count) * angle / kQuarterAngle);
  return count;
}

// Inverse of the power form built in EmitArcPiece; the results are the second, third and last
// control points.
void ArcControlPoints(float x0, float y0, const ArcBezierSegment* s, float (*out)[2]) {
  out[0][0] = x0 + s->cx * 0.33333334f;
  out[0][1] = y0 + s->cy * 0.33333334f;
  out[1][0] = x0 + s->cx * 0.6666667f + s->bx * 0.33333334f;
  out[1][1] = y0 + s->cy * 0.6666667f + s->by * 0.33333334f;
  out[2][0] = x0 + s->ax + s->bx + s->cx;
  out[2][1] = y0 + s->ay + s->by + s->cy;
}

// Steps along the cubic by forward differences, adding only. On success endX and endY hold the
// point where the next segment must begin; if a callback stops the loop, they are not set.
LONG FlattenArc16(LONG x0, LONG y0, float fx0, float fy0, const ArcBezierSegment* s, bool stroking,
                  ChordProc16 chord, void* ctx, LONG* endX, LONG* endY) {
  const LONG count = ArcChordCount(s->radius, s->angle);
  const LONG a[2] = {SaturatingFix(s->ax), SaturatingFix(s->ay)};
  const LONG b[2] = {SaturatingFix(s->bx), SaturatingFix(s->by)};
  const LONG c[2] = {SaturatingFix(s->cx), SaturatingFix(s->cy)};
  const LONG ex = static_cast<LONG>(int64_t(x0) + a[0] + b[0] + c[0]);
  const LONG ey = static_cast<LONG>(int64_t(y0) + a[1] + b[1] + c[1]);
  if (count < 0) {
    float cp[3][2];
    ArcControlPoints(fx0, fy0, s, cp);
    const LONG p[4][2] = {{x0, y0},
                          {SaturatingFix(cp[0][0]), SaturatingFix(cp[0][1])},
                          {SaturatingFix(cp[1][0]), SaturatingFix(cp[1][1])},
                          {SaturatingFix(cp[2][0]), SaturatingFix(cp[2][1])}};
    *endX = p[3][0], *endY = p[3][1];
    return FlattenBezier16(p, chord, ctx);
  }
  if (count <= 1) {
    *endX = ex, *endY = ey;
    return chord(ex, ey, ctx);
  }
  const int64_t n = count;
  int64_t d1[2], d2[2], d3[2], pt[2] = {x0, y0};
  for (int k = 0; k < 2; ++k) {
    // With a = c = 0, b = 4 and n = 2, bk is 1, so d1 starts at 1 and d2 at 2; the points are 1
    // and then 1 + 3 = 4, matching b*t^2 at one half and 1.
    const int64_t ak = a[k] / (n * n * n), bk = b[k] / (n * n), ck = c[k] / n;
    d1[k] = ak + bk + ck;
    d2[k] = 6 * ak + 2 * bk;
    d3[k] = 6 * ak;
  }
  // The divisions truncate and the error grows with each step. Stroking therefore replaces the
  // last step by the exact end, while otherwise the point actually reached is reported.
  const LONG steps = stroking ? count - 1 : count;
  for (LONG i = 0; i < steps; ++i) {
    pt[0] += d1[0], pt[1] += d1[1];
    if (LONG r = chord(static_cast<LONG>(pt[0]), static_cast<LONG>(pt[1]), ctx)) return r;
    // Each difference must take in the next one before that one is updated itself.
    d1[0] += d2[0], d1[1] += d2[1];
    d2[0] += d3[0], d2[1] += d3[1];
  }
  if (stroking) {
    *endX = ex, *endY = ey;
    return chord(ex, ey, ctx);
  }
  *endX = static_cast<LONG>(pt[0]), *endY = static_cast<LONG>(pt[1]);
  return 0;
}
