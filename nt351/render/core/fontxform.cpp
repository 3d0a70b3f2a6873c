// Font transforms: mapped vectors, their lengths and directions, and the
// text angle.
#include "nt351/render/core/fontxform.h"

#include "nt351/render/core/lineattr.h"

// no text
POINTFIX QVXformToFix(XFORMOBJ* pxo, LONG x, LONG y) {
  POINTL in = {x, y};
  POINTFIX out = {0, 0};
  XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out);
  return out;
}

POINTL QVXformToLong(XFORMOBJ* pxo, LONG x, LONG y) {
  POINTL in = {x, y};
  POINTL out = {0, 0};
  XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, &in, &out);
  return out;
}

LONG QVXformFixLength(XFORMOBJ* pxo, LONG x, LONG y) {
  const POINTFIX p = QVXformToFix(pxo, x, y);
  return QVHypot(p.x, p.y);
}

// Any corner can end up outermost once the transform rotates, shears or mirrors the cell, so the
// box is taken over the four mapped corners. A is negated because y points down.
RECTL QVXformGlyphBox(XFORMOBJ* pxo, LONG w, LONG A, LONG D) {
  const POINTL pts[4] = {QVXformToLong(pxo, 0, -A), QVXformToLong(pxo, 0, D), QVXformToLong(pxo, w, -A),
                         QVXformToLong(pxo, w, D)};
  RECTL r = {pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const POINTL& p : pts) {
    if (p.x < r.left) r.left = p.x;
    if (p.x > r.right) r.right = p.x;
    if (p.y < r.top) r.top = p.y;
    if (p.y > r.bottom) r.bottom = p.y;
  }
  return r;
}

POINTE QVXformDirection(XFORMOBJ* pxo, LONG x, LONG y) {
  const POINTFIX p = QVXformToFix(pxo, x, y);
  // The divisor is the length rounded up to a whole pixel, so the result can be a little shorter
  // than 1: a length of 100 (6.25 pixels) is divided by 112, giving 0.893.
  const LONG d = QVFixRoundUp(QVHypot(p.x, p.y));
  if (d == 0) return {0.0f, 0.0f};
  return {static_cast<FLOAT>(p.x) / static_cast<FLOAT>(d), static_cast<FLOAT>(p.y) / static_cast<FLOAT>(d)};
}

LONG QVGetOrientation(XFORMOBJ* pxo) {
  POINTFIX v = QVXformToFix(pxo, 10000, 0);
  const LONG x = v.x, y = v.y;
  if (y == 0) return x < 0 ? 1800 : 0;
  if (x == 0) return y < 0 ? 900 : 2700;
  const double t = static_cast<double>(y) / static_cast<double>(x);
  // The continued fraction below gives the arctangent of p and converges fast only for small p, so
  // slopes beyond 1 either way go in as their reciprocal.
  const double p = (t >= -1.0 && t <= 1.0) ? t : 1.0 / t;
  double acc = 0.0;
  for (int k = 8; k >= 1; --k) acc = k * k * p * p / (2 * k + 1 + acc);
  const double a = p / (1.0 + acc);
  LONG m;
  if (t > 1.0)
    m = static_cast<LONG>((-1.570795 - a) * 1800000.0 / 3141.59);
  else if (t < -1.0)
    m = static_cast<LONG>((1.570795 - a) * 1800000.0 / 3141.59);
  else
    m = static_cast<LONG>(-a * 1800000.0 / 3141.59);
  // For steep slopes m lies mirrored about 90 degrees and the subtraction turns it back: x 100, y
  // -200 gives t -2, m 1165 and the result 635, that is 63.5 degrees.
  if (x > 0 && y < 0) return t < -1.0 ? 1800 - m : m;
  if (x < 0 && y < 0) return t > 1.0 ? -m : m + 1800;
  if (x < 0 && y > 0) return t >= -1.0 ? m + 1800 : 3600 - m;
  // A slope too small to measure is upright.
  return t > 1.0 ? 1800 - m : (m + 3600) % 3600;
}
