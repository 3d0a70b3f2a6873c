// PGERoundRectPath: four sides and four elliptic corners in one closed
// subpath; the corners come from the arc generator.
#include "win95/engine/curve.h"
#include "win95/engine/drawstate.h"
#include "win95/engine/job.h"
#include "win95/engine/path.h"

// Builds a rounded rectangle as one new subpath, walking side, corner, side, corner from the point
// one radius along the first edge. Side ends are mapped to device space here, while AddArc gets
// caller coordinates together with the transform. The whole shape goes through one PathEdit, so a
// failure part way rolls back and leaves the path and current point as they were.
KRT_EXPORT DWORD PGERoundRectPath(LONG x, LONG y, LONG width, LONG height, LONG rx, LONG ry, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  PageObject* page = CurrentPage(inst);
  if (!gs || !page) return PGE_ERR_PARAM;
  if (width == 0 || height == 0 || rx <= 0 || ry <= 0) return PGE_ERR_PARAM;
  // Widened to 64 bits before the sign is dropped, since the most negative LONG has no positive
  // 32-bit counterpart.
  const int64_t halfW = (width < 0 ? -int64_t(width) : int64_t(width)) / 2;
  const int64_t halfH = (height < 0 ? -int64_t(height) : int64_t(height)) / 2;
  if (halfW < rx || halfH < ry) return PGE_ERR_PARAM;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float sx = static_cast<float>(width < 0 ? -rx : rx), sy = static_cast<float>(height < 0 ? -ry : ry);
  const TransformRecord* t = &gs->transform;
  const FPoint p0 = MapPoint(t, fx, fy);
  // Device point of the caller point (x + ox, y + oy).
  auto at = [&](float ox, float oy) {
    const FPoint v = MapVector(t, ox, oy);
    return FPoint{p0.x + v.x, p0.y + v.y};
  };
  const bool increasing = (width > 0) == (height > 0);
  // With both sizes positive the first corner runs from 270 to 360 degrees. With height -50 and
  // width 100 it runs from 90 down to 0.
  float angle = height > 0 ? 270.0f : 90.0f;
  const FPoint start = at(sx, 0);
  PathEdit e;
  if (PathEditStart(&e, gs, page, start.x, start.y) != 0) return PGE_ERR_NOMEMORY;
  struct Side {
    float ex, ey;  // end of the side, offsets from (x, y)
    float cx, cy;  // centre of the corner after it
  } sides[4] = {
      {w - sx, 0, w - sx, sy},
      {w, h - sy, w - sx, h - sy},
      {sx, h, sx, h - sy},
      {0, sy, sx, sy},
  };
  for (const Side& s : sides) {
    const FPoint end = at(s.ex, s.ey);
    if (PathEditLine(&e, end.x, end.y) != 0) {
      PathEditRollback(&e);
      return PGE_ERR_NOMEMORY;
    }
    ArcSpec arc;
    arc.cx = fx + s.cx;
    arc.cy = fy + s.cy;
    arc.rx = static_cast<float>(rx);
    arc.ry = static_cast<float>(ry);
    arc.startAngle = angle;
    arc.endAngle = increasing ? angle + 90.0f : angle - 90.0f;
    arc.direction = increasing ? 1 : 0;
    FPoint arcEnd;
    if (AddArc(&e, arc, fx + s.ex, fy + s.ey, t, &arcEnd) != 0) {
      PathEditRollback(&e);
      return PGE_ERR_NOMEMORY;
    }
    // Each corner starts where the last stopped; the angle is not wrapped, so it can run 270, 360,
    // 450, 540.
    angle = arc.endAngle;
  }
  PathEditCommit(&e, true, start.x, start.y);
  return PGE_OK;
}
