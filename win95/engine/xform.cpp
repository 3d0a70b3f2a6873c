// Transforms and the fixed-point helpers of the stroker.
#include "win95/engine/xform.h"

#include <cstdint>

namespace {

// Axis-aligned classes 1 to 3.
void PointDiagonal(const FPoint* in, FPoint* out, const TransformRecord* t, LONG cls) {
  const float x = in->x, y = in->y;
  if (cls == kMatrixTranslate) {
    out->x = x + t->tx;
    out->y = y + t->ty;
  } else {
    out->x = t->a * x + t->tx;
    out->y = t->d * y + t->ty;
  }
}
// The vector procedures leave out tx and ty, since a translation cancels in the difference of two
// points.
void VectorDiagonal(const FPoint* in, FPoint* out, const TransformRecord* t, LONG cls) {
  const float x = in->x, y = in->y;
  if (cls == kMatrixTranslate) {
    out->x = x;
    out->y = y;
  } else {
    out->x = t->a * x;
    out->y = t->d * y;
  }
}
// Axis-swapped classes -1 to -3.
void PointSwapped(const FPoint* in, FPoint* out, const TransformRecord* t, LONG cls) {
  // Both inputs are read before any output is written: out may equal in, and out->y is built from
  // x after out->x has been replaced.
  const float x = in->x, y = in->y;
  if (cls == kMatrixSwap) {
    out->x = y + t->tx;
    out->y = x + t->ty;
  } else {
    out->x = t->c * y + t->tx;
    out->y = t->b * x + t->ty;
  }
}
void VectorSwapped(const FPoint* in, FPoint* out, const TransformRecord* t, LONG cls) {
  const float x = in->x, y = in->y;
  if (cls == kMatrixSwap) {
    out->x = y;
    out->y = x;
  } else {
    out->x = t->c * y;
    out->y = t->b * x;
  }
}
void PointGeneral(const FPoint* in, FPoint* out, const TransformRecord* t, LONG) {
  const float x = in->x, y = in->y;
  out->x = t->a * x + t->c * y + t->tx;
  out->y = t->b * x + t->d * y + t->ty;
}
void VectorGeneral(const FPoint* in, FPoint* out, const TransformRecord* t, LONG) {
  const float x = in->x, y = in->y;
  out->x = t->a * x + t->c * y;
  out->y = t->b * x + t->d * y;
}

float Abs(float v) { return v < 0 ? -v : v; }
// Negating as unsigned lets the most negative LONG give 0x80000000 instead of a signed overflow.
uint32_t Magnitude(LONG v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

}  // namespace

void SetIdentityTransform(TransformRecord* t) {
  t->a = t->d = 1.0f;
  t->b = t->c = t->tx = t->ty = 0.0f;
  t->inverse[0] = t->inverse[3] = 1.0f;
  t->inverse[1] = t->inverse[2] = t->inverse[4] = t->inverse[5] = 0.0f;
  t->matrixClass = kMatrixTranslate;
  t->determinant = 1.0f;
  t->m11 = 1.0f;
  t->m12 = 0.0f;
  t->m22 = 1.0f;
  t->orientation = 1;
  t->isometric = 1;
  t->transformPoint = PointDiagonal;
  t->transformVector = VectorDiagonal;
}

// The comparisons are exact: a = d = 2 gives class 2, a = 2 with d = 3 class 1. An all-zero linear
// part would pass as class 2, so singular matrices must be turned away first, as BuildTransform
// does.
LONG ClassifyMatrix(const TransformRecord* t) {
  if (t->b == 0.0f && t->c == 0.0f) {
    if (t->a == 1.0f && t->d == 1.0f) return kMatrixTranslate;
    return t->a == t->d ? kMatrixUniform : kMatrixAxisScale;
  }
  if (t->a == 0.0f && t->d == 0.0f) {
    if (t->b != t->c) return kMatrixSwapScale;
    return t->b == 1.0f ? kMatrixSwap : kMatrixSwapUniform;
  }
  return kMatrixGeneral;
}

// Divides the adjugate by a nonzero determinant, computing only the entries the class can have.
// With a = 2, d = 4, tx = 10 the determinant is 8, inv[0] = 0.5 and inv[4] = -5, so x = 3 maps to
// 16 and back to 3.
void InvertMatrix(const TransformRecord* t, float det, LONG cls, float inv[6]) {
  for (int i = 0; i < 6; ++i) inv[i] = 0.0f;
  if (cls >= 0) {
    inv[0] = t->d / det;
    inv[3] = t->a / det;
  }
  if (cls <= 0) {
    inv[1] = -t->b / det;
    inv[2] = -t->c / det;
  }
  if (t->tx != 0.0f || t->ty != 0.0f) {
    inv[4] = -(t->tx * inv[0] + t->ty * inv[2]);
    inv[5] = -(t->tx * inv[1] + t->ty * inv[3]);
  }
}

// Mirrored or swapped unit matrices, such as a = -1, d = 1, count as isometric; class 0 never
// does, whatever its coefficients.
void ComputeMetric(TransformRecord* t) {
  const LONG cls = t->matrixClass;
  bool unit = cls == kMatrixTranslate;
  if (cls == kMatrixAxisScale || cls == kMatrixUniform) unit = Abs(t->a) == 1.0f && Abs(t->d) == 1.0f;
  if (cls < 0) unit = Abs(t->b) == 1.0f && Abs(t->c) == 1.0f;
  if (unit) {
    t->m11 = 1.0f;
    t->m12 = 0.0f;
    t->m22 = 1.0f;
    t->isometric = 1;
    return;
  }
  t->isometric = 0;
  if (cls > 0) {
    t->m11 = t->d * t->d;
    t->m12 = 0.0f;
    t->m22 = t->a * t->a;
  } else if (cls < 0) {
    t->m11 = t->b * t->b;
    t->m12 = 0.0f;
    t->m22 = t->c * t->c;
  } else {
    t->m11 = t->b * t->b + t->d * t->d;
    t->m12 = t->a * t->b + t->c * t->d;
    t->m22 = t->a * t->a + t->c * t->c;
  }
}

void SelectProcedures(TransformRecord* t) {
  if (t->matrixClass > 0) {
    t->transformPoint = PointDiagonal;
    t->transformVector = VectorDiagonal;
  } else if (t->matrixClass < 0) {
    t->transformPoint = PointSwapped;
    t->transformVector = VectorSwapped;
  } else {
    t->transformPoint = PointGeneral;
    t->transformVector = VectorGeneral;
  }
}

bool BuildTransform(const PGEMatrix* m, TransformRecord* out) {
  // The determinant is formed in 64 bits: coefficients near the 32-bit range
  // must not wrap into a false zero (or a false non-zero).
  const int64_t det = int64_t(m->a) * m->d - int64_t(m->b) * m->c;
  if (det == 0) return false;
  TransformRecord t;
  t.a = static_cast<float>(m->a);
  t.b = static_cast<float>(m->b);
  t.c = static_cast<float>(m->c);
  t.d = static_cast<float>(m->d);
  t.tx = static_cast<float>(m->tx);
  t.ty = static_cast<float>(m->ty);
  t.determinant = static_cast<float>(det);
  t.orientation = det >= 0 ? 1 : -1;
  // The class must be set first: the three calls below branch on it.
  t.matrixClass = ClassifyMatrix(&t);
  InvertMatrix(&t, t.determinant, t.matrixClass, t.inverse);
  ComputeMetric(&t);
  SelectProcedures(&t);
  *out = t;
  return true;
}

// Order matters: scaling by 2 and then shifting x by 5 gives r[4] = 5, the reverse gives 5 * 2 =
// 10. Collecting in r lets out be the same array as f or s.
void ConcatTransform(const float f[6], const float s[6], float out[6]) {
  float r[6];
  r[0] = f[0] * s[0] + f[1] * s[2];
  r[1] = f[0] * s[1] + f[1] * s[3];
  r[2] = f[2] * s[0] + f[3] * s[2];
  r[3] = f[2] * s[1] + f[3] * s[3];
  r[4] = f[4] * s[0] + f[5] * s[2] + s[4];
  r[5] = f[4] * s[1] + f[5] * s[3] + s[5];
  for (int i = 0; i < 6; ++i) out[i] = r[i];
}

// Shifting the magnitude drops bits toward zero: -1 times 0x8000 gives 0, where shifting the
// signed product would give -1. A result that does not fit keeps only its low 32 bits.
LONG Mul16(LONG a, LONG b) {
  if (a == 0 || b == 0) return 0;
  const uint64_t p = uint64_t(Magnitude(a)) * Magnitude(b);
  const uint32_t r = static_cast<uint32_t>(p >> 16);
  const bool negative = (a < 0) != (b < 0);
  return static_cast<LONG>(negative ? 0u - r : r);
}

// Turns the vector onto the x axis in 16 shift-and-add steps (CORDIC), which stretch it by about
// 1.64676; the final factor 39797 / 65536, about 0.60725, takes that back.
LONG Hypot16(LONG a, LONG b) {
  if (a == 0) return static_cast<LONG>(Magnitude(b));
  if (b == 0) return static_cast<LONG>(Magnitude(a));
  uint32_t ux = Magnitude(a), uy = Magnitude(b);
  if (ux == uy) return Mul16(static_cast<LONG>(ux), 92682);  // sqrt(2) in 16.16
  if (ux < uy) {
    const uint32_t t = ux;
    ux = uy;
    uy = t;
  }
  // Brings the larger component near bit 28 for precision, with headroom for the growth of x in a
  // signed 32-bit value. For (3.0, 4.0) ux is 2^18, so e becomes 10.
  int e = 0;
  if (ux >> 29) {
    ux >>= 2;
    uy >>= 2;
    e = -2;
  } else {
    while (!(ux & (1u << 28))) {
      ux <<= 1;
      uy <<= 1;
      ++e;
    }
  }
  int32_t x = static_cast<int32_t>(ux), y = static_cast<int32_t>(uy);
  for (int i = 0; i < 16; ++i) {
    // Both shifts use the old x and y; mixing in the new x would spoil the rotation.
    const int32_t xs = x >> i, ys = y >> i;
    if (y < 0) {
      x -= ys;
      y += xs;
    } else {
      x += ys;
      y -= xs;
    }
  }
  uint32_t r = static_cast<uint32_t>(x);
  if (e > 0) r = static_cast<uint32_t>((uint64_t(r) + (uint64_t(1) << (e - 1))) >> e);
  else if (e == -2) r = r * 4u;
  return static_cast<LONG>(static_cast<uint32_t>((uint64_t(r) * 39797u) >> 16));
}

void Mul64(LONG a, LONG b, LONG* high, DWORD* low) {
  if (a == 0 || b == 0) {
    *high = 0;
    *low = 0;
    return;
  }
  // Negating modulo 2^64 puts the sign into high: 1 times -1 yields high = -1, low = 0xFFFFFFFF.
  uint64_t p = uint64_t(Magnitude(a)) * Magnitude(b);
  if ((a < 0) != (b < 0)) p = 0 - p;
  *high = static_cast<LONG>(static_cast<uint32_t>(p >> 32));
  *low = static_cast<DWORD>(p & 0xFFFFFFFFu);
}
