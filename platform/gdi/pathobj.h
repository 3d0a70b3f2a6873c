// Engine paths as a driver sees them: a PATHOBJ enumerated one PATHDATA
// record at a time. Each record is a run of points of one kind inside one
// subpath; the record that begins a subpath carries the subpath's start
// point first. Bézier records hold their control points in threes.
// Coordinates are FIX (28.4) device coordinates.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/fontobj.h"

// PATHOBJ fl.
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002

// PATHDATA flags.
#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010

typedef struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;  // records of the path: at least the number of subpaths
} PATHOBJ, *PPATHOBJ;

typedef struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

typedef struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

// Restarts the enumeration at the first record.
KRT_API void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// The next record into *ppd; TRUE while more records follow, FALSE with the
// last one (count 0 when the path is empty or the enumeration has ended).
KRT_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The smallest rectangle that holds every point (all 0 for an empty path).
KRT_API void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
// Frees a path the engine handed out (CLIPOBJ_ppoGetPath).
KRT_API void EngDeletePath(PATHOBJ* ppo);

// --- Engine side: building paths ----------------------------------------------
KRT_API PATHOBJ* KrtPathCreate(void);
// Appends one record as it stands (flags PD_*, count points). A record with
// PD_BEGINSUBPATH starts a new subpath. FALSE for a NULL path or points.
KRT_API BOOL KrtPathAddRecord(PATHOBJ* ppo, FLONG flags, const POINTFIX* pts, ULONG count);
// Sets or clears PO_ELLIPSE / PO_BEZIERS beside what the records imply.
KRT_API void KrtPathSetFlags(PATHOBJ* ppo, FLONG fl);
// True for a path made by KrtPathCreate and not yet deleted.
KRT_API BOOL KrtPathIsLive(const PATHOBJ* ppo);
// Number of paths alive (leak checks).
KRT_API LONG KrtPathLiveCount(void);
