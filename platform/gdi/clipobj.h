// Engine clip regions as a driver sees them: a CLIPOBJ with its bounds, its
// complexity and, for a complex region, the rectangles it is made of (in
// the enumeration order asked for) and the region's outline as a path.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/pathobj.h"

// iDComplexity.
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3
// iFComplexity.
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
// iMode.
#define TC_RECTANGLES 0
#define TC_PATHOBJ 2
// CLIPOBJ_cEnumStart.
#define CT_RECTANGLES 0
#define CD_RIGHTDOWN 0
#define CD_LEFTDOWN 1
#define CD_RIGHTUP 2
#define CD_LEFTUP 3
#define CD_ANY 4
#define CLIPOBJ_ENUM_LIMIT 20

typedef struct CLIPOBJ {
  ULONG iUniq;  // identifies the region; 0 = none
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;

// What CLIPOBJ_bEnum fills: c rectangles, at most as many as fit the
// caller's buffer.
typedef struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS;

// Starts enumerating the rectangles of the region (bAll: the whole region,
// else only what lies inside the bounds) in direction iDir; returns the
// count, or 0xFFFFFFFF when more than cLimit (0: no limit).
KRT_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills pv (cj bytes, an ENUMRECTS) with as many next rectangles as fit;
// TRUE while more follow. The call after the last rectangle answers with
// c = 0 and FALSE.
KRT_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pv);
// The region's outline as a new path (every rectangle a closed subpath, in
// FIX), which the caller frees with EngDeletePath; NULL for no region.
KRT_API PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// --- Engine side -------------------------------------------------------------
// A clip region of n rectangles (right and bottom exclusive) with a fresh
// unique id: no rectangle gives DC_TRIVIAL with the given bounds (NULL: an
// empty rectangle), one DC_RECT, more DC_COMPLEX in TC_RECTANGLES mode.
KRT_API CLIPOBJ* KrtClipCreate(const RECTL* prcl, ULONG n, const RECTL* prclTrivialBounds);
// A copy of pco's region under the same unique id (the engine reuses a
// region's id for as long as it is unchanged).
KRT_API CLIPOBJ* KrtClipClone(const CLIPOBJ* pco);
KRT_API void KrtClipDelete(CLIPOBJ* pco);
// The region's rectangles (all of them), or 0 for an unknown clip; at most
// cMax are copied.
KRT_API ULONG KrtClipRects(const CLIPOBJ* pco, RECTL* prcl, ULONG cMax);
