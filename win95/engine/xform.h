// Transforms: the current matrix of a graphics state, classified when it is
// set so that points and vectors skip the multiplications their class does
// not need, with its inverse (device values mapped back) and the metric of
// its linear part (for the stroker); and the 16.16 helpers of the stroker.
//
// This code is built without fast-math and without contraction: every float
// result is reproducible.
#pragma once

#include "win95/engine/engine.h"

struct FPoint {
  float x;
  float y;
};

struct TransformRecord;
// (point in, point out, record, class); out may equal in.
typedef void (*TransformPointProc)(const FPoint* in, FPoint* out, const TransformRecord* t, LONG matrixClass);
typedef void (*TransformVectorProc)(const FPoint* in, FPoint* out, const TransformRecord* t, LONG matrixClass);

// Matrix classes.
constexpr LONG kMatrixTranslate = 3;      // b = c = 0, a = d = 1
constexpr LONG kMatrixUniform = 2;        // b = c = 0, a = d != 1
constexpr LONG kMatrixAxisScale = 1;      // b = c = 0, a != d
constexpr LONG kMatrixGeneral = 0;
constexpr LONG kMatrixSwapScale = -1;     // a = d = 0, b != c
constexpr LONG kMatrixSwapUniform = -2;   // a = d = 0, b = c != 1
constexpr LONG kMatrixSwap = -3;          // a = d = 0, b = c = 1

// A point (x, y) maps to (a x + c y + tx, b x + d y + ty) in device pixels.
struct TransformRecord {
  float a, b, c, d, tx, ty;
  float inverse[6];  // same layout: a, b, c, d, tx, ty
  LONG matrixClass;  // -3 .. 3
  float determinant;
  float m11, m12, m22;  // b^2 + d^2, a b + c d, a^2 + c^2
  SHORT orientation;    // 1 determinant positive, -1 negative
  SHORT isometric;      // 1: lengths map unchanged
  TransformPointProc transformPoint;
  TransformVectorProc transformVector;
};

// The identity: class 3, determinant 1, metric 1, 0, 1, isometric.
void SetIdentityTransform(TransformRecord* t);
LONG ClassifyMatrix(const TransformRecord* t);
void InvertMatrix(const TransformRecord* t, float determinant, LONG matrixClass, float inverse[6]);
void ComputeMetric(TransformRecord* t);
void SelectProcedures(TransformRecord* t);
// Fills the record from six integers (the steps of PGESetMatrix); false for
// a singular matrix, the record then unchanged.
bool BuildTransform(const PGEMatrix* m, TransformRecord* t);
// out = first followed by second (six floats each, a b c d tx ty).
void ConcatTransform(const float first[6], const float second[6], float out[6]);

inline FPoint MapPoint(const TransformRecord* t, float x, float y) {
  FPoint in{x, y}, out;
  t->transformPoint(&in, &out, t, t->matrixClass);
  return out;
}
inline FPoint MapVector(const TransformRecord* t, float x, float y) {
  FPoint in{x, y}, out;
  t->transformVector(&in, &out, t, t->matrixClass);
  return out;
}

// 16.16 product, truncated toward zero.
LONG Mul16(LONG a, LONG b);
// Length of the vector (a, b), in the scale of the arguments.
LONG Hypot16(LONG a, LONG b);
// Signed 64-bit product as a high and a low half.
void Mul64(LONG a, LONG b, LONG* high, DWORD* low);
