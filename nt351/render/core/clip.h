// Clip regions: applied as a clip rectangle, a clip path (written by the
// path writer) or a list of rectangles, and the walk over a region's
// rectangles that the fills and images use.
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/gdi/clipobj.h"

// Calls each(rect) for the rectangles of a clip region in the engine's
// order, while the channel is alive; each returns false to stop early, and
// then so does this.
template <class Each>
bool QVForEachClipRect(const QVCHNL* chnl, CLIPOBJ* pco, Each&& each) {
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
  struct {
    ULONG c;
    RECTL r[1];
  } e;
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(pco, sizeof e, reinterpret_cast<ULONG*>(&e));
    if (e.c == 0) break;
    if (!each(e.r[0])) return false;
  } while (more && chnl->jobId >= 0);
  return true;
}

// QVbDoClipObj results.
#define QV_CLIP_NONE 0
#define QV_CLIP_RECT 1
#define QV_CLIP_ENUM 3
#define QV_CLIP_PATH (-1)

// Applies the clip region; prclOut (may be NULL) gets its bounds where
// they matter. rectPath 1 writes a complex clip's bounds as a rectangle
// path.
INT QVbDoClipObj(QVDEV* dev, CLIPOBJ* pco, RECTL* prclOut, INT rectPath);
// Fills the clip's rectangles (clip result QV_CLIP_ENUM) or else the target
// rectangle with rectangle commands.
void QVFillClipRects(QVDEV* dev, CLIPOBJ* pco, INT clip, const RECTL* prclTrg);
