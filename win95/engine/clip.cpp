// The clip of the graphics state: PGEClip turns the current path into the
// clip region, PGEClearClip goes back to the page. (Classifying boxes and
// clipping trapezoids against a region is in the fill dispatch.)
#include "win95/engine/fill.h"
#include "win95/engine/filldisp.h"
#include "win95/engine/job.h"

// Sets and replaces the clip of the top graphics state, held as a trapezoid list plus a bounding
// box in two forms. The integer box counts eighths of a page unit and the float box whole units,
// so 2 here equals 0.25 there, and both must change together. PGEClip runs the current path
// through edges and fill into a collected list; PGEClearClip drops that list and restores the page
// boxes set here.
void SetDefaultClipBoxes(GraphicsState* gs) {
  gs->clipBox[kMinX] = 2;
  gs->clipBox[kMaxX] = gs->pageWidth * 8 - 2;
  gs->clipBox[kMinY] = 2;
  gs->clipBox[kMaxY] = gs->pageHeight * 8 - 2;
  gs->clipBoxF[kMinX] = 0.25f;
  gs->clipBoxF[kMaxX] = static_cast<float>(gs->pageWidth) - 0.25f;
  gs->clipBoxF[kMinY] = 0.25f;
  gs->clipBoxF[kMaxY] = static_cast<float>(gs->pageHeight) - 0.25f;
}

KRT_EXPORT DWORD PGEClip(WORD fillRule, PGEHANDLE inst) {
  PageObject* page = CurrentPage(inst);
  GraphicsState* gs = TopGState(inst);
  if (!page || !gs) return PGE_ERR_PARAM;
  if (!gs->path.first) return PGE_ERR_NOPATH;
  if (fillRule > PGE_FILL_WINDING) return PGE_ERR_PARAM;
  const float pageBox[4] = {0.0f, static_cast<float>(page->width), 0.0f, static_cast<float>(page->height)};
  LONG status = PathToEdges(pageBox, gs, page);
  if (!status) status = PaintSetup(nullptr, nullptr, gs, page);
  if (!status) {
    const LONG whole[4] = {2, page->width * 8 - 2, 2, page->height * 8 - 2};
    status = FillDispatch(fillRule == PGE_FILL_WINDING, nullptr, whole, kSinkCollect, page);
  }
  // The collection is taken even after a failure, so that a partial list can be freed; the
  // previous clip then stays in force, but the path is discarded.
  LONG box[4];
  Trapezoid* list = TakeClipCollection(box, page);
  if (status) {
    FreeTrapezoids(list);
    ClearEdges(page);
    DiscardPath(gs, page);
    return static_cast<DWORD>(status);
  }
  FreeTrapezoids(gs->clipOwned);
  gs->clipOwned = gs->clip = list;
  if (list) {
    for (int i = 0; i < 4; ++i) {
      gs->clipBox[i] = box[i];
      gs->clipBoxF[i] = static_cast<float>(box[i]) * 0.125f;
    }
  } else {
    // A null list also stands for no clip after PGEClearClip, so only the empty boxes tell the two
    // states apart.
    SetEmptyClipBoxes(gs->clipBox, gs->clipBoxF);
  }
  ConsumePath(gs, page);
  return PGE_OK;
}

KRT_EXPORT DWORD PGEClearClip(PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs) return PGE_ERR_PARAM;
  FreeTrapezoids(gs->clipOwned);
  gs->clipOwned = gs->clip = nullptr;
  SetDefaultClipBoxes(gs);
  return PGE_OK;
}
