// The text angle of a font transform, which both drivers' font queries and
// text output measure.
#include "nt351/render/core/fontxform.h"

namespace {

POINTFIX ToFix(XFORMOBJ* pxo, LONG x, LONG y) {
  POINTL in = {x, y};
  POINTFIX out = {0, 0};
  XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out);
  return out;
}

}  // namespace

LONG QVGetOrientation(XFORMOBJ* pxo) {
  POINTFIX v = ToFix(pxo, 10000, 0);
  const LONG x = v.x, y = v.y;
  if (y == 0) return x < 0 ? 1800 : 0;
  if (x == 0) return y < 0 ? 900 : 2700;
  const double t = static_cast<double>(y) / static_cast<double>(x);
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
  if (x > 0 && y < 0) return t < -1.0 ? 1800 - m : m;
  if (x < 0 && y < 0) return t > 1.0 ? -m : m + 1800;
  if (x < 0 && y > 0) return t >= -1.0 ? m + 1800 : 3600 - m;
  // A slope too small to measure is upright.
  return t > 1.0 ? 1800 - m : (m + 3600) % 3600;
}
