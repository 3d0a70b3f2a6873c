// Brushes as a driver sees them: a BRUSHOBJ with a solid colour, or
// 0xFFFFFFFF and a realisation the driver makes once, on the engine's
// request, in memory the engine gives it (BRUSHOBJ_pvAllocRbrush) and frees
// with the brush. XLATEOBJ maps a pattern's colours to the device's.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

// XLATEOBJ flXlate.
#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002

typedef struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;  // cEntries colours 0x00BBGGRR
} XLATEOBJ, *PXLATEOBJ;

// Standard hatch styles (the engine's order).
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

typedef struct BRUSHOBJ {
  ULONG iSolidColor;  // 0x00BBGGRR, or 0xFFFFFFFF for a hatch or pattern
  PVOID pvRbrush;     // the driver's realisation, NULL until made
} BRUSHOBJ, *PBRUSHOBJ;

// Memory for the driver's realisation, owned by the brush; NULL for a
// brush the engine did not make or a size beyond its limit.
KRT_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The realisation, made first when there is none: the engine calls the
// driver's DrvRealizeBrush (of the brush's target device) with the pattern,
// its colour translation and the hatch index. NULL when the driver has no
// DrvRealizeBrush or refuses.
KRT_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);

// --- Engine side -------------------------------------------------------------
KRT_API BRUSHOBJ* KrtBrushCreateSolid(ULONG color);
// A hatch: line colour fore, background back (XLATEOBJ entries 1 and 0).
KRT_API BRUSHOBJ* KrtBrushCreateHatch(ULONG iHatch, ULONG fore, ULONG back);
// A pattern brush over a copy of the pattern bitmap psoPattern (any
// format) with an optional colour table (cColors entries).
KRT_API BRUSHOBJ* KrtBrushCreatePattern(SURFOBJ* psoPattern, const ULONG* pulColors, ULONG cColors);
// The surface a drawing call targets (the realisation is made for it).
KRT_API void KrtBrushSetTarget(BRUSHOBJ* pbo, SURFOBJ* psoTarget);
KRT_API void KrtBrushDelete(BRUSHOBJ* pbo);
// Calls of DrvRealizeBrush the engine made for a brush.
KRT_API ULONG KrtBrushRealizeCount(const BRUSHOBJ* pbo);
// The colour the brush paints at device pixel (x, y) with the brush origin
// org: the solid colour, the hatch line or background colour, or the
// pattern's translated colour. 0xFFFFFF for an unknown brush.
KRT_API ULONG KrtBrushColorAt(const BRUSHOBJ* pbo, LONG x, LONG y, POINTL org);
// A brush as one drawing call reads it: looked up once, then asked for the
// colour of pixel after pixel without the engine's brush table. It stays
// valid while the brush lives.
#define KRT_BRUSH_SOLID 1
#define KRT_BRUSH_HATCH 2
#define KRT_BRUSH_PATTERN 3
typedef struct KRT_BRUSHVIEW {
  ULONG kind;              // KRT_BRUSH_*
  ULONG solid;             // the solid colour
  ULONG hatch, fore, back; // a hatch: its index, line and background colours
  const SURFOBJ* pattern;  // a pattern: the engine's copy of its bitmap
  const ULONG* colors;     // and its colour table
  ULONG cColors;
} KRT_BRUSHVIEW;
// FALSE for a brush the engine did not make.
KRT_API BOOL KrtBrushGetView(const BRUSHOBJ* pbo, KRT_BRUSHVIEW* view);
// What KrtBrushColorAt answers, from the view.
KRT_API ULONG KrtBrushViewColorAt(const KRT_BRUSHVIEW* view, LONG x, LONG y, POINTL org);
