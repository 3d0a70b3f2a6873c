// The graphics state stack and the drawing-attribute setters.
#include "win95/engine/drawstate.h"

#include <cstring>

#include "win95/engine/edge.h"
#include "win95/engine/htscreen.h"
#include "win95/engine/job.h"
#include "win95/engine/paint.h"
#include "win95/engine/pattern.h"

namespace {

// 16383 * 65536 still fits a signed 32-bit value with room to spare.
constexpr float kFixedLimit = 16383.0f;

// A value 16.16 cannot hold, on either side of zero, has no fixed copy (a
// caller's negative width would otherwise overflow the conversion).
LONG FixedOf(float v) { return v > kFixedLimit || v < -kFixedLimit ? kFixedTooLarge : static_cast<LONG>(v * 65536.0f); }

// Has to run after each change of the half width or the miter limit, since the product is stored
// and not computed on use. The defaults 0.5 and 10 give 5.0, or 0x50000.
void SetMiterWidth(GraphicsState* gs) {
  gs->miterWidth = gs->halfWidth * gs->miterLimit;
  gs->miterWidthFixed = FixedOf(gs->miterWidth);
}

// Frees what the state owns apart from its path.
void FreeOwned(GraphicsState* gs) {
  if (gs->clipOwned) FreeTrapezoids(gs->clipOwned);
  gs->clipOwned = nullptr;
  // Child states share these arrays by pointer and inherit the level number of the state that
  // allocated them. Only the state whose own level matches is the owner; without the test a pop
  // would free arrays that the state below still uses.
  if (gs->dashLevel == gs->level) {
    EngFree(gs->dashLengths);
    EngFree(gs->dashLengthsFixed);
    gs->dashLengths = nullptr;
    gs->dashLengthsFixed = nullptr;
  }
  // The correction table follows the same ownership rule as the dash arrays.
  if (gs->correctionLevel == gs->level) {
    EngFree(gs->correctionTable);
    gs->correctionTable = nullptr;
  }
}

bool ValidFillRop(WORD code) {
  static const WORD kCodes[] = {0,   5,   10,  15,  17,  34,  51,  68,  80,  85,  90,  95,
                                102, 136, 160, 165, 168, 170, 171, 175, 184, 187, 192, 204,
                                226, 236, 238, 239, 240, 245, 250, 251, 252, 255};
  for (WORD c : kCodes)
    if (c == code) return true;
  return false;
}

// The page keeps pointers into the top state, so they must be aimed at the new top whenever the
// old one is freed.
void SetPageFromTop(PageObject* page, const GraphicsState* gs) {
  page->screen = &gs->defaultScreen;
  page->correction = gs->correctionTable;
}

}  // namespace

GraphicsState* NewGraphicsState(PageObject* page) {
  // The memory is zeroed, so fields not set below start as zero: no dash, no owned clip, no
  // correction table.
  GraphicsState* gs = static_cast<GraphicsState*>(EngAllocZero(sizeof(GraphicsState)));
  if (!gs) return nullptr;
  gs->next = nullptr;
  gs->level = 0;
  gs->pageWidth = page->width;
  gs->pageHeight = page->height;
  SetIdentityTransform(&gs->transform);
  gs->sealed = 0;
  // This box is in eighths of a pixel and clipBoxF holds the same limits in pixels: for a width of
  // 100 the right edge is 798 here and 99.75 there. Change both together.
  gs->clipBox[0] = 2;
  gs->clipBox[1] = page->width * 8 - 2;
  gs->clipBox[2] = 2;
  gs->clipBox[3] = page->height * 8 - 2;
  gs->clipBoxF[0] = 0.25f;
  gs->clipBoxF[1] = static_cast<float>(page->width) - 0.25f;
  gs->clipBoxF[2] = 0.25f;
  gs->clipBoxF[3] = static_cast<float>(page->height) - 0.25f;
  gs->halfWidth = 0.5f;
  gs->dashStartOn = 1;
  gs->dashFixed = 1;
  gs->cap = 0;
  gs->join = 2;
  gs->miterLimit = 10.0f;
  gs->flatness = 1.0f;
  gs->color = PGERGB{0, 0, 0};
  gs->miterWidth = 5.0f;
  const EngineInstance* inst = page->instance;
  gs->defaultScreen = *ChooseDefaultScreen(inst->screenFrequency, inst->resolution);
  gs->fillRop = kRopInitial;
  gs->strokeRop = kRopInitial;
  // The fixed copies must match the floats set above: 0.5 is 0x8000 and 10 is 0xA0000.
  gs->halfWidthFixed = 0x8000;
  gs->miterLimitFixed = 0xA0000;
  gs->flatnessFixed = 0x10000;
  gs->miterWidthFixed = 0x50000;
  return gs;
}

GraphicsState* CopyGraphicsState(GraphicsState* parent, PageObject* page) {
  GraphicsState* gs = static_cast<GraphicsState*>(EngAlloc(sizeof(GraphicsState)));
  if (!gs) return nullptr;
  // The copy shares the dash arrays and correction table with the parent. Their level fields are
  // copied too and still name the owner, so the child does not free them.
  std::memcpy(gs, parent, sizeof *gs);
  // The clip list has no level field, so the child's pointer is cleared to leave ownership with
  // the parent.
  gs->clipOwned = nullptr;
  gs->level = static_cast<SHORT>(parent->level + 1);
  if (SharePathWithChild(parent, gs, page) != 0) {
    // Only the structure is freed here; what it points to belongs to the parent.
    EngFree(gs);
    return nullptr;
  }
  return gs;
}

void FreeGraphicsState(GraphicsState* gs, PageObject* page) {
  if (!gs) return;
  DiscardPath(gs, page);
  FreeOwned(gs);
  EngFree(gs);
}

void GrayOfColor(const PGERGB* rgb, PageObject* page) {
  // The weights add up to 65536, so white stays 255, and 0x8000 rounds to nearest: pure red gives
  // 76. The result is an index into the 256-entry correction table.
  LONG gray = (rgb->red * 19595 + rgb->green * 38470 + rgb->blue * 7471 + 0x8000) >> 16;
  if (page->correction) gray = page->correction[gray];
  page->grayLevel = static_cast<SHORT>(gray);
}

// ---- Page hooks ----

GraphicsState* CreateFirstGState(PageObject* page) {
  if (!page->drawing) {
    page->drawing = static_cast<PageDrawing*>(EngAllocZero(sizeof(PageDrawing)));
    if (!page->drawing) return nullptr;
  }
  GraphicsState* gs = NewGraphicsState(page);
  if (!gs) return nullptr;
  ChooseProcedures(page);
  return gs;
}

// The page's node pool goes with the page, so the paths need no release.
void FreeGStates(GraphicsState* top) {
  while (top) {
    // The link is read before the state that holds it is freed.
    GraphicsState* below = top->next;
    FreeOwned(top);
    EngFree(top);
    top = below;
  }
}

const void* GStateScreen(const GraphicsState* gs) { return gs ? &gs->defaultScreen : nullptr; }
const BYTE* GStateCorrection(const GraphicsState* gs) { return gs ? gs->correctionTable : nullptr; }

// ---- Stack ----

KRT_EXPORT DWORD PGEPushGState(PGEHANDLE inst) {
  GraphicsState* top = TopGState(inst);
  if (!top) return PGE_ERR_PARAM;
  GraphicsState* gs = CopyGraphicsState(top, inst->current->page);
  if (!gs) return PGE_ERR_NOMEMORY;
  // The new state is linked in only after the copy has succeeded, so a failed push leaves the
  // stack as it was.
  gs->next = top;
  inst->current->top = gs;
  return PGE_OK;
}

KRT_EXPORT DWORD PGEPopGState(PGEHANDLE inst) {
  GraphicsState* top = TopGState(inst);
  if (!top) return PGE_ERR_PARAM;
  // The first state of a page cannot be popped, so the stack never becomes empty this way.
  if (!top->next) return PGE_ERR_GSTATEUNDERFLOW;
  PageObject* page = inst->current->page;
  GraphicsState* below = top->next;
  inst->current->top = below;
  FreeGraphicsState(top, page);
  // This has to come before GrayOfColor, which reads the page's correction pointer; that may still
  // name the table just freed with the old top.
  SetPageFromTop(page, below);
  GrayOfColor(&below->color, page);
  return PGE_OK;
}

// ---- Matrix ----

KRT_EXPORT DWORD PGESetMatrix(const PGEMatrix* m, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs || !m) return PGE_ERR_PARAM;
  TransformRecord t;
  // The transform is built in a local, so a rejected matrix leaves the current one untouched.
  if (!BuildTransform(m, &t)) return PGE_ERR_PARAM;
  gs->transform = t;
  return PGE_OK;
}

// ---- Line attributes ----

KRT_EXPORT DWORD PGESetLineWidth(LONG width, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs) return PGE_ERR_PARAM;
  // The state keeps half the width: a width of 3 is stored as 1.5, or 0x18000 in fixed form.
  const float half = static_cast<float>(width) * 0.5f;
  if (half == gs->halfWidth) return PGE_OK;
  gs->halfWidth = half;
  gs->halfWidthFixed = FixedOf(half);
  SetMiterWidth(gs);
  return PGE_OK;
}

KRT_EXPORT DWORD PGESetMiterLimit(LONG limit, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs) return PGE_ERR_PARAM;
  if (limit < 1) return PGE_ERR_PARAM;
  const float l = static_cast<float>(limit);
  if (l == gs->miterLimit) return PGE_OK;
  gs->miterLimit = l;
  // The same limit as in FixedOf, tested before the multiplication.
  gs->miterLimitFixed = limit > 16383 ? kFixedTooLarge : limit * 65536;
  SetMiterWidth(gs);
  return PGE_OK;
}

KRT_EXPORT DWORD PGESetLineCap(WORD cap, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs || cap > 2) return PGE_ERR_PARAM;
  gs->cap = cap;
  return PGE_OK;
}

KRT_EXPORT DWORD PGESetLineJoin(WORD join, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs || join > 2) return PGE_ERR_PARAM;
  gs->join = join;
  return PGE_OK;
}

KRT_EXPORT DWORD PGESetLineDash(const LONG* lengths, WORD count, LONG offset, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs) return PGE_ERR_PARAM;
  if (count > 0 && !lengths) return PGE_ERR_PARAM;
  for (WORD i = 0; i < count; ++i)
    if (lengths[i] < 0) return PGE_ERR_PARAM;

  // Remembered because the fields are overwritten below, while the old arrays are released only at
  // the end and only if this state owns them.
  float* oldFloat = gs->dashLengths;
  LONG* oldFixed = gs->dashLengthsFixed;
  bool changed = false;
  if (count == 0) {
    if (gs->dashCount != 0) {
      gs->dashCount = 0;
      gs->dashLengths = nullptr;
      gs->dashLengthsFixed = nullptr;
      gs->dashStartIndex = 0;
      gs->dashStartOn = 1;
      gs->dashStartRemainder = 0.0f;
      gs->dashFixed = 1;
      gs->dashStartRemainderFixed = 0;
      changed = true;
    }
  } else {
    changed = count != static_cast<WORD>(gs->dashCount);
    // Not entered when the counts differ, so the old array is never read past its end or through a
    // null pointer.
    for (WORD i = 0; !changed && i < count; ++i)
      if (static_cast<LONG>(gs->dashLengths[i]) != lengths[i]) changed = true;
    if (changed) {
      float* f = static_cast<float*>(EngAlloc(sizeof(float) * count));
      if (!f) return PGE_ERR_NOMEMORY;
      bool any = false, fits = true;
      for (WORD i = 0; i < count; ++i) {
        f[i] = static_cast<float>(lengths[i]);
        if (lengths[i] > 0) any = true;
        if (lengths[i] > 16383) fits = false;
      }
      // A pattern of zeros has no length: it would make the sum below zero, and the remainder by
      // it undefined.
      if (!any) {
        EngFree(f);
        return PGE_ERR_PARAM;
      }
      LONG* fx = nullptr;
      // One length above 16383 leaves the pattern without a fixed array, and dashFixed is then 0.
      if (fits) {
        fx = static_cast<LONG*>(EngAlloc(sizeof(LONG) * count));
        if (!fx) {
          EngFree(f);
          return PGE_ERR_NOMEMORY;
        }
        for (WORD i = 0; i < count; ++i) fx[i] = lengths[i] * 65536;
      }
      // The state is changed only once both allocations have succeeded, so an error return keeps
      // the old dash.
      gs->dashCount = static_cast<SHORT>(count);
      gs->dashLengths = f;
      gs->dashLengthsFixed = fx;
      gs->dashFixed = fits ? 1 : 0;
    }
    // Where the pattern starts.
    if (offset == 0) {
      gs->dashStartIndex = 0;
      gs->dashStartOn = 1;
      gs->dashStartRemainder = 0.0f;
      gs->dashStartRemainderFixed = 0;
    } else {
      uint64_t sum = 0;
      for (WORD i = 0; i < count; ++i) sum += static_cast<uint32_t>(lengths[i]);
      // Whole periods are dropped first. For lengths 10, 5 and offset 12 the start lies 2 into the
      // gap: off, 3 left, and the next element is index 0.
      uint64_t r = static_cast<uint32_t>(offset) % sum;
      LONG i = 0;
      // Ends before the last element is passed because r is below the sum. Zero lengths are
      // stepped over.
      while (r >= static_cast<uint32_t>(lengths[i])) {
        r -= static_cast<uint32_t>(lengths[i]);
        ++i;
      }
      LONG idx = i + 1;
      if (idx == count) idx = 0;
      gs->dashStartIndex = static_cast<SHORT>(idx);
      gs->dashStartOn = (i % 2 == 0) ? 1 : 0;
      const LONG rem = static_cast<LONG>(lengths[i] - static_cast<LONG>(r));
      gs->dashStartRemainder = static_cast<float>(rem);
      gs->dashStartRemainderFixed = gs->dashFixed ? rem * 65536 : 0;
    }
  }
  if (changed) {
    // Inherited arrays are left to the state below that owns them; from here on this level owns
    // the new ones.
    if (gs->dashLevel == gs->level) {
      EngFree(oldFloat);
      EngFree(oldFixed);
    }
    gs->dashLevel = gs->level;
  }
  return PGE_OK;
}

// ---- Logical functions, sealing ----

KRT_EXPORT DWORD PGESetLogicalFunc(WORD rop3, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs || !ValidFillRop(rop3)) return PGE_ERR_PARAM;
  gs->fillRop = rop3;
  return PGE_OK;
}

KRT_EXPORT DWORD PGESetLogicalFuncStroke(WORD rop3, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  // Strokes accept just two of the codes that fills may use.
  if (!gs || (rop3 != 160 && rop3 != 240)) return PGE_ERR_PARAM;
  gs->strokeRop = rop3;
  return PGE_OK;
}

KRT_EXPORT DWORD PGESealedPath(PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs) return PGE_ERR_PARAM;
  gs->sealed = 1;
  return PGE_OK;
}

// ---- Colour and gray correction ----

KRT_EXPORT DWORD PGESetColor(const PGERGB* rgb, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs || !rgb) return PGE_ERR_PARAM;
  PageObject* page = inst->current->page;
  gs->color = *rgb;
  // Sets the page's gray level, which the tile below is made from, so the two calls cannot be
  // swapped.
  GrayOfColor(rgb, page);
  const GrayTile* tile = MakeGrayTile(page->grayLevel, page);
  if (!tile) return PGE_ERR_NOMEMORY;
  gs->colorPattern = tile;
  return PGE_OK;
}

namespace {

struct Cubic {
  float a, b, c, d;
  float At(float t) const { return ((a * t + b) * t + c) * t + d; }
  float Slope(float t) const { return (3.0f * a * t + 2.0f * b) * t + c; }
};

// Turns four Bezier values into polynomial coefficients scaled by k. The evenly spaced values 0,
// 85, 170, 255 give a = b = 0 and c = 255, which is a straight line from 0 to 1.
Cubic PowerForm(LONG p0, LONG p1, LONG p2, LONG p3, float k) {
  Cubic q;
  // Wide sums: the y values are not limited.
  const int64_t a0 = p0, a1 = p1, a2 = p2, a3 = p3;
  q.a = static_cast<float>(a3 - a0 + 3 * (a1 - a2)) * k;
  q.b = static_cast<float>(3 * (a0 - 2 * a1 + a2)) * k;
  q.c = static_cast<float>(3 * (a1 - a0)) * k;
  q.d = static_cast<float>(a0) * k;
  return q;
}

// For each input level u = i / 255 finds the parameter t where X(t) = u and stores Y(t) as a byte.
// Inputs outside the curve's x range take the y of the nearer end.
void BuildCorrectionTable(const PGEColorCurve* cv, BYTE* table) {
  const float k = 0.0039215689f;  // 1/255
  const Cubic X = PowerForm(cv->x0, cv->x1, cv->x2, cv->x3, k);
  const Cubic Y = PowerForm(cv->y0, cv->y1, cv->y2, cv->y3, k);
  const float x0 = static_cast<float>(cv->x0) * k, x3 = static_cast<float>(cv->x3) * k;
  float u = 0.0f;
  for (int i = 0; i < 256; ++i, u += k) {
    float value;
    if (u <= x0) {
      value = static_cast<float>(cv->y0) * k;
    } else if (u >= x3) {
      value = static_cast<float>(cv->y3) * k;
    } else {
      // Newton on X(t) = u. A curve whose X flattens out can stall: the
      // iterations are bounded.
      float t = u;
      for (int n = 0; n < 64; ++n) {
        const float slope = X.Slope(t);
        if (slope == 0.0f) break;
        const float step = (X.At(t) - u) / slope;
        t -= step;
        const float mag = step < 0 ? -step : step;
        // Stops once a step is below one gray level. The negated test also ends the loop when the
        // step is not a number.
        if (!(mag >= 0.00392156862745098f)) break;
      }
      value = Y.At(t);
    }
    const float scaled = 0.5f + 255.0f * value;
    LONG v;
    // Also catches a value that is not a number, which must not reach the conversion to an
    // integer.
    if (!(scaled > 0.0f)) v = 0;
    else if (scaled >= 255.0f) v = 255;
    else v = static_cast<LONG>(scaled);
    table[i] = static_cast<BYTE>(v);
  }
}

}  // namespace

KRT_EXPORT DWORD PGESetColorCorrection(const PGEColorCurve* curve, PGEHANDLE inst) {
  GraphicsState* gs = TopGState(inst);
  if (!gs) return PGE_ERR_PARAM;
  PageObject* page = inst->current->page;
  if (!curve) {
    // A table inherited from a lower state is only let go, not freed. Taking over the level keeps
    // this change from touching the state below.
    if (gs->correctionLevel == gs->level) EngFree(gs->correctionTable);
    gs->correctionTable = nullptr;
    gs->correctionLevel = gs->level;
  } else {
    // The x values may not decrease and the ends must differ, so that X rises over the range and
    // each input has a place on the curve.
    if (curve->x3 > 255 || curve->x0 > curve->x1 || curve->x1 > curve->x2 || curve->x2 > curve->x3 ||
        curve->x0 == curve->x3)
      return PGE_ERR_PARAM;
    const LONG values[8] = {curve->x0, curve->y0, curve->x1, curve->y1, curve->x2, curve->y2, curve->x3, curve->y3};
    // The stored curve values outlive a removed table, so the table pointer is tested as well.
    const bool same = gs->correctionTable && std::memcmp(values, gs->correctionCurve, sizeof values) == 0;
    if (!same) {
      BYTE* table = static_cast<BYTE*>(EngAllocZero(256));
      if (!table) return PGE_ERR_NOMEMORY;
      BuildCorrectionTable(curve, table);
      // The new table is complete before the old one is freed, so running out of memory leaves the
      // old correction in force.
      if (gs->correctionLevel == gs->level) EngFree(gs->correctionTable);
      gs->correctionTable = table;
      gs->correctionLevel = gs->level;
      std::memcpy(gs->correctionCurve, values, sizeof values);
    }
  }
  // The page holds its own copy of the pointer and would otherwise go on using the table just
  // freed.
  page->correction = gs->correctionTable;
  return PGE_OK;
}
