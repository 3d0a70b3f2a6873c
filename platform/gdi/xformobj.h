// Transform objects: the world-to-device transform of a drawing call, read
// by a driver as an XFORM of floats. The object itself is shared with the
// font transforms (fontobj.h).
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/fontobj.h"

typedef struct tagXFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
} XFORM, *PXFORM;
static_assert(sizeof(XFORM) == 24);

// XFORMOBJ_iGetXform results.
#define GX_IDENTITY 0
#define GX_OFFSET 1
#define GX_SCALE 2
#define GX_GENERAL 3

// Copies the transform (no translation) into *pxform and says what kind it
// is; 0xFFFFFFFF for a NULL object. *pxform may be NULL to ask the kind.
KRT_API ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORM* pxform);
// An XFORMOBJ of the four matrix entries, as the engine hands one over.
inline XFORMOBJ KrtXformMake(double m11, double m12, double m21, double m22) {
  XFORMOBJ x{};
  x.m11 = m11;
  x.m12 = m12;
  x.m21 = m21;
  x.m22 = m22;
  return x;
}
