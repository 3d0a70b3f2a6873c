// The path walk into edges, PGEFill and PGEDotPaint.
#include "win95/engine/fill.h"

#include "win95/engine/curve.h"
#include "win95/engine/filldisp.h"
#include "win95/engine/job.h"
#include "win95/engine/pattern.h"
#include "win95/engine/spans.h"

// Flattens the current path into 16.16 line edges on the page and fills them, and paints single
// dots. PathToEdges moves one Walk along the subpaths as the pen, held both in floats and in
// 16.16. Segment sends each piece to the direct handlers, which convert without a range check, or
// to the clipping ones, which first test points against kCoordLimitBox. PGEFill needs the edges
// before FillDispatch and flushes the spans last; PGEDotPaint uses neither path nor edges.
LONG ClassifyFloatBox(const float* a, const float* b) {
  if (a[kMaxX] < b[kMinX] || a[kMinX] > b[kMaxX] || a[kMaxY] < b[kMinY] || a[kMinY] > b[kMaxY]) return 1;
  if (a[kMinX] >= b[kMinX] && a[kMaxX] <= b[kMaxX] && a[kMinY] >= b[kMinY] && a[kMaxY] <= b[kMaxY]) return 0;
  return 2;
}

namespace {

inline bool InLimit(float x, float y) {
  return x >= kCoordLimitBox[kMinX] && x <= kCoordLimitBox[kMaxX] && y >= kCoordLimitBox[kMinY] &&
         y <= kCoordLimitBox[kMaxY];
}

// The 16.16 point counts only while curIn holds: ClippingLine leaves 0 there for a point beyond
// the limits, and the next segment then starts from the float point.
struct Walk {
  PageObject* page;
  LONG mode;  // 0 path inside, 1 subpath inside, 2 subpath straddles
  float cx, cy;
  LONG cx16, cy16;
  bool curIn;
  bool candidate;
  LONG lines;
  LONG firstHoriz;
  LONG horizDir;
  bool isometric;
};

// Must run before the pen moves, as directions are taken from the old point. A guess survives up
// to four lines, with a second horizontal only two lines after the first and not running the same
// way: (0,0), (10,0), (10,5), (0,5) has horizontals at 0 and 2, directions 1 and -1.
void CandidateTest(Walk* w, LONG x16, LONG y16) {
  const LONG index = w->lines++;
  if (index >= 4) {
    w->candidate = false;
    return;
  }
  if (y16 == w->cy16) {
    const LONG dir = x16 > w->cx16 ? 1 : (x16 < w->cx16 ? -1 : 0);
    if (w->firstHoriz < 0) {
      w->firstHoriz = index;
      w->horizDir = dir;
    } else if (index != w->firstHoriz + 2 || (dir != 0 && dir == w->horizDir)) {
      w->candidate = false;
    }
  } else if (w->firstHoriz >= 0 && index == w->firstHoriz + 2) {
    w->candidate = false;
  }
}

LONG DirectLine(Walk* w, float x, float y) {
  const LONG x16 = To16(x), y16 = To16(y);
  if (w->candidate) CandidateTest(w, x16, y16);
  if (LONG r = AddEdge(w->cx16, w->cy16, x16, y16, w->page)) return r;
  w->cx = x, w->cy = y, w->cx16 = x16, w->cy16 = y16;
  return 0;
}

LONG ClippingLine(Walk* w, float x, float y) {
  const bool in = InLimit(x, y);
  LONG r;
  // Points beyond the limits are not converted, since 16.16 in a LONG ends just short of 32768;
  // their segments go to ClampSegment as floats.
  const LONG x16 = in ? To16(x) : 0, y16 = in ? To16(y) : 0;
  if (w->curIn && in) r = AddEdge(w->cx16, w->cy16, x16, y16, w->page);
  else r = ClampSegment(w->cx, w->cy, x, y, w->page);
  if (r) return r;
  w->cx = x, w->cy = y;
  w->curIn = in;
  w->cx16 = x16, w->cy16 = y16;
  return 0;
}

LONG Line(Walk* w, float x, float y) { return w->mode == 2 ? ClippingLine(w, x, y) : DirectLine(w, x, y); }

// Moves only the 16.16 pen; whoever starts the flattening sets the float point afterwards.
LONG Chord16(LONG x, LONG y, void* ctx) {
  Walk* w = static_cast<Walk*>(ctx);
  if (LONG r = AddEdge(w->cx16, w->cy16, x, y, w->page)) return r;
  w->cx16 = x, w->cy16 = y;
  return 0;
}

LONG ChordF(float x, float y, void* ctx) { return ClippingLine(static_cast<Walk*>(ctx), x, y); }

LONG DirectBezier(Walk* w, const float (*c)[2]) {
  const LONG p[4][2] = {{w->cx16, w->cy16}, {To16(c[0][0]), To16(c[0][1])}, {To16(c[1][0]), To16(c[1][1])},
                        {To16(c[2][0]), To16(c[2][1])}};
  if (LONG r = FlattenBezier16(p, Chord16, w)) return r;
  w->cx = c[2][0], w->cy = c[2][1];
  w->curIn = true;
  return 0;
}

LONG ClippingBezier(Walk* w, const float (*c)[2]) {
  // A Bezier curve stays within the hull of its four control points, so with all four in the
  // limits no chord needs a test.
  const bool allIn = (w->mode != 2 || w->curIn) && InLimit(w->cx, w->cy) && InLimit(c[0][0], c[0][1]) &&
                     InLimit(c[1][0], c[1][1]) && InLimit(c[2][0], c[2][1]);
  if (allIn) {
    if (w->mode == 2) w->cx16 = To16(w->cx), w->cy16 = To16(w->cy);
    return DirectBezier(w, c);
  }
  const float p[4][2] = {{w->cx, w->cy}, {c[0][0], c[0][1]}, {c[1][0], c[1][1]}, {c[2][0], c[2][1]}};
  const LONG savedMode = w->mode;
  w->mode = 2;
  // Found afresh, as DirectLine moves the pen without updating curIn.
  w->curIn = InLimit(w->cx, w->cy);
  if (w->curIn) w->cx16 = To16(w->cx), w->cy16 = To16(w->cy);
  LONG r = FlattenBezierF(p, ChordF, w);
  w->mode = savedMode;
  if (savedMode != 2) {
    // Back to the direct handlers: the 16.16 point follows the float one.
    w->cx16 = To16(w->cx), w->cy16 = To16(w->cy);
  }
  return r;
}

LONG Segment(Walk* w, const PathSegment* s) {
  switch (s->kind) {
    case kSegLine: {
      const LineSegment* l = static_cast<const LineSegment*>(s);
      return Line(w, l->x, l->y);
    }
    case kSegBezier: {
      w->candidate = false;
      const BezierSegment* b = static_cast<const BezierSegment*>(s);
      const float c[3][2] = {{b->x1, b->y1}, {b->x2, b->y2}, {b->x3, b->y3}};
      return w->mode == 2 ? ClippingBezier(w, c) : DirectBezier(w, c);
    }
    default: {
      w->candidate = false;
      const ArcBezierSegment* a = static_cast<const ArcBezierSegment*>(s);
      if (w->mode != 2 && w->isometric) {
        LONG ex, ey;
        if (LONG r = FlattenArc16(w->cx16, w->cy16, w->cx, w->cy, a, false, Chord16, w, &ex, &ey)) return r;
        // Both pens take the arc's 16.16 end, 98304 giving 1.5, so the closing test in PathToEdges
        // sees the point the edges really reached.
        w->cx16 = ex, w->cy16 = ey;
        w->cx = static_cast<float>(ex) / 65536.0f, w->cy = static_cast<float>(ey) / 65536.0f;
        return 0;
      }
      float c[3][2];
      ArcControlPoints(w->cx, w->cy, a, c);
      return ClippingBezier(w, c);
    }
  }
}

}  // namespace

// A path box inside `box` sends every subpath the direct way; one that straddles it has each
// subpath's own box tested. On failure the edges already added stay, and the caller must clear
// them.
LONG PathToEdges(const float box[4], const GraphicsState* gs, PageObject* page) {
  const PathRecord& path = gs->path;
  FillState* fs = FillStateOf(page);
  if (!fs) return PGE_ERR_NOMEMORY;
  // Reset ahead of the early returns, so an earlier path's flag cannot reach FillDispatch.
  fs->oneTrapezoid = 0;
  if (!path.first || !path.last) return 0;
  const float pb[4] = {path.box.minX, path.box.maxX, path.box.minY, path.box.maxY};
  const LONG whole = ClassifyFloatBox(pb, box);
  if (whole == 1) return 0;
  Walk w{};
  w.page = page;
  w.candidate = path.first->next == nullptr;
  w.firstHoriz = -1;
  w.isometric = gs->transform.isometric != 0;
  for (const SubpathNode* sp = path.first; sp; sp = sp->next) {
    if (SubpathSkipped(sp)) continue;
    w.mode = 0;
    if (whole != 0) {
      const float sb[4] = {sp->box.minX, sp->box.maxX, sp->box.minY, sp->box.maxY};
      const LONG c = ClassifyFloatBox(sb, box);
      if (c == 1) continue;
      if (c == 2) {
        w.mode = 2;
        w.candidate = false;
      } else {
        w.mode = 1;
      }
    }
    w.cx = sp->startX, w.cy = sp->startY;
    w.curIn = w.mode != 2 || InLimit(w.cx, w.cy);
    w.cx16 = w.curIn ? To16(w.cx) : 0;
    w.cy16 = w.curIn ? To16(w.cy) : 0;
    for (const PathSegment* s = sp->firstSegment; s; s = s->next) {
      if (LONG r = Segment(&w, s)) return r;
      if (s == sp->lastSegment) break;
    }
    // An open subpath is closed here, and through Line, so that the closing side also counts in
    // CandidateTest.
    if (w.cx != sp->startX || w.cy != sp->startY)
      if (LONG r = Line(&w, sp->startX, sp->startY)) return r;
    EndSubpathEdges(page);
  }
  // At least one line must follow the first horizontal: the rectangle gives 4 - 0, a triangle with
  // its horizontal last only 3 - 2. FillDispatch still checks the edges themselves.
  fs->oneTrapezoid = (w.candidate && w.firstHoriz >= 0 && w.lines - w.firstHoriz >= 2) ? 1 : 0;
  return 0;
}

void ConsumePath(GraphicsState* gs, PageObject* page) {
  if (gs->sealed) {
    gs->sealed = 0;
    return;
  }
  DiscardPath(gs, page);
}

KRT_EXPORT DWORD PGEFill(WORD fillRule, PGEHANDLE inst) {
  PageObject* page = CurrentPage(inst);
  GraphicsState* gs = TopGState(inst);
  if (!page || !gs) return PGE_ERR_PARAM;
  if (!gs->path.first) return PGE_ERR_NOPATH;
  if (fillRule > PGE_FILL_WINDING) return PGE_ERR_PARAM;
  LONG status = PathToEdges(kCoordLimitBox, gs, page);
  if (!status) status = PaintSetup(nullptr, nullptr, gs, page);
  if (!status) {
    // FillDispatch clears the edges on all its returns; without it they must be cleared here.
    if (page->operandKind == kOperandNothing) ClearEdges(page);
    else status = FillDispatch(fillRule == PGE_FILL_WINDING, gs->clip, gs->clipBox, kSinkCover, page);
  }
  if (status) {
    ClearEdges(page);
    // Not through ConsumePath: after a failure even a sealed path goes.
    DiscardPath(gs, page);
    return static_cast<DWORD>(status);
  }
  ConsumePath(gs, page);
  return static_cast<DWORD>(FlushAllSpans(page));
}

KRT_EXPORT DWORD PGEDotPaint(LONG x, LONG y, PGEHANDLE inst) {
  PageObject* page = CurrentPage(inst);
  GraphicsState* gs = TopGState(inst);
  if (!page || !gs) return PGE_ERR_PARAM;
  const FPoint p = MapPoint(&gs->transform, static_cast<float>(x), static_cast<float>(y));
  // Eighths of a pixel, truncated; points beyond the range stay beyond it.
  auto eighths = [](float v) {
    // Bounded in double before the cast, which is undefined for values a LONG cannot hold. 10.3
    // gives 82.4, cut to 82, in pixel 82 >> 3 = 10.
    const double e = double(v) * 8.0;
    return e >= 2147483647.0 ? 0x7FFFFFFF : (e <= -2147483647.0 ? -0x7FFFFFFF : static_cast<LONG>(e));
  };
  const LONG x8 = eighths(p.x), y8 = eighths(p.y);
  const LONG box[4] = {x8, x8, y8, y8};
  const LONG cls = ClassifyBox(box, gs->clipBox, gs->clip);
  if (cls == kBoxOutside) return PGE_OK;
  if (LONG s = PaintSetup(nullptr, nullptr, gs, page)) return static_cast<DWORD>(s);
  if (page->operandKind == kOperandNothing) return PGE_OK;
  // The covering rule paints the one pixel holding this sizeless shape; the centre rule would end
  // a row before its start and paint nothing.
  Trapezoid t{nullptr, y8, y8, x8, x8, x8, x8};
  const LONG s = cls == kBoxPartly ? PaintClippedTrapezoid(&t, gs->clip, gs->clipBox, kSinkCover, page)
                                   : TrapezoidSink(&t, kSinkCover, page);
  if (s) return static_cast<DWORD>(s);
  return static_cast<DWORD>(FlushAllSpans(page));
}
