// Line attributes of a stroke: cosmetic (one-pixel-class lines whose width
// and dash units are device pixels) or geometric (widths and dashes in world
// units that the call's transform scales).
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"  // FLONG

typedef union FLOAT_LONG {
  FLOAT e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;
static_assert(sizeof(FLOAT_LONG) == 4);

// fl.
#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008
// iJoin.
#define JOIN_ROUND 0
#define JOIN_BEVEL 1
#define JOIN_MITER 2
// iEndCap.
#define ENDCAP_ROUND 0
#define ENDCAP_SQUARE 1
#define ENDCAP_BUTT 2

typedef struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;  // .l cosmetic, .e geometric
  FLOAT eMiterLimit;
  ULONG cstyle;        // entries of pstyle, 0 = solid
  FLOAT_LONG* pstyle;  // dash, gap, dash, ... (.l cosmetic, .e geometric)
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;
