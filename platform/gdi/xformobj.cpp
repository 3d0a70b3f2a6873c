// Transforms read as an XFORM.
#include "platform/gdi/xformobj.h"

KRT_API ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORM* pxform) {
  if (pxo == nullptr) return 0xFFFFFFFFu;
  if (pxform) {
    *pxform = XFORM{static_cast<FLOAT>(pxo->m11), static_cast<FLOAT>(pxo->m12), static_cast<FLOAT>(pxo->m21),
                    static_cast<FLOAT>(pxo->m22), 0.0f, 0.0f};
  }
  // The comparisons are exact: 1,0,0,1 is GX_IDENTITY, 2,0,0,2 and -1,0,0,1 are GX_SCALE, and a
  // nonzero m12 or m21 makes it GX_GENERAL.
  if (pxo->m12 == 0 && pxo->m21 == 0) return pxo->m11 == 1 && pxo->m22 == 1 ? GX_IDENTITY : GX_SCALE;
  return GX_GENERAL;
}
