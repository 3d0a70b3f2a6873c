// Path requests as engine path objects.
#include "platform/gdi/engpathops.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engpath.h"
#include "platform/gdi/engsurf.h"

// Turns a path request into the path, clip, brush and line-attribute objects of the driver
// interface. Objects builds them all for one call and frees them at its end. KrtEngOfferPath
// passes them to the driver's hooked entry points, while KrtEngDrawPathObjects passes them to
// EngFillPath and EngStrokePath. Page coordinates become surface coordinates by subtracting shift,
// and the last clip region is shared between calls under a lock. The mix's low byte 0x0D is ROP2
// 13, which replaces the destination with the brush colour.
#define KRT_MIX_COPYPEN 0x0D0D

namespace {

// Page pixels to surface coordinates in sixteenths of a pixel: v = 10.5 with shift 8 gives 2.5 *
// 16 = 40. The clamp keeps far-off points within what a 32-bit FIX can hold.
FIX ToFix(double v, LONG shift) {
  const double f = std::round((v - shift) * 16.0);
  return static_cast<FIX>(std::max(-1e9, std::min(1e9, f)));
}

// The request's points as records: a move begins a subpath, runs of lines
// and of Bézier triples make one record each, a close ends and closes the
// subpath.
PATHOBJ* MakePath(const KrtDrawOp& op, POINTL shift) {
  PATHOBJ* ppo = KrtPathCreate();
  if (ppo == nullptr) return nullptr;
  std::vector<POINTFIX> pts;
  // The flags of the record being gathered in pts; open says whether a move has begun a subpath
  // that is not yet ended.
  FLONG flags = 0;
  bool open = false;
  // Clearing flags makes the next record continue the same subpath, since it no longer carries
  // PD_BEGINSUBPATH.
  auto flush = [&](FLONG end) {
    if (!open) return;
    KrtPathAddRecord(ppo, flags | end, pts.data(), static_cast<ULONG>(pts.size()));
    pts.clear();
    flags = 0;
  };
  auto endSubpath = [&](FLONG extra) {
    flush(PD_ENDSUBPATH | extra);
    open = false;
  };
  const std::vector<KrtPathPoint>& p = op.path;
  for (size_t i = 0; i < p.size(); ++i) {
    const POINTFIX f{ToFix(p[i].x, shift.x), ToFix(p[i].y, shift.y)};
    switch (p[i].type) {
      case KRT_PT_MOVE:
        endSubpath(0);
        flags = PD_BEGINSUBPATH;
        pts.push_back(f);
        open = true;
        break;
      case KRT_PT_LINE:
        // A line with no subpath open, before the first move or after a close, has no start point
        // and is dropped.
        if (!open) break;
        // A record holds either lines or Béziers, so a line after curves starts a new one.
        if (flags & PD_BEZIERS) flush(0);
        pts.push_back(f);
        break;
      case KRT_PT_BEZIER:
        if (!open || i + 2 >= p.size()) break;
        // Curves may share a record with the move's point alone, which readers take as the start
        // before counting triples. Gathered line points must go out first: move, line, Bézier
        // gives a two-point record and then a three-point one. The second test catches a single
        // line point that continues a subpath.
        if (!(flags & PD_BEZIERS) && (pts.size() > 1 || !(flags & PD_BEGINSUBPATH))) flush(0);
        flags |= PD_BEZIERS;
        for (int k = 0; k < 3; ++k, ++i) pts.push_back(POINTFIX{ToFix(p[i].x, shift.x), ToFix(p[i].y, shift.y)});
        // The inner loop has stepped past the triple, and the outer loop's own increment would
        // skip a point.
        --i;
        break;
      case KRT_PT_CLOSE: endSubpath(PD_CLOSEFIGURE); break;
      default: break;
    }
  }
  endSubpath(0);
  return ppo;
}

// The most recent clip region keeps its unique id while requests repeat
// it, as the engine's regions do.
std::mutex gClipLock;
std::vector<RECTL> gLastRects;
// Owned here and built from gLastRects; both change together under gClipLock.
CLIPOBJ* gLastClip = nullptr;

// Order counts: the same rectangles listed differently compare as unequal and merely cause a new
// region to be made.
bool SameRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
      return false;
  return true;
}

}  // namespace

// The caller owns the result and deletes it; null means there is nothing to draw. A page clip from
// 100 to 200 with shift 96 and bounds 0 to 50 becomes 4 to 50.
KRT_CPP_API CLIPOBJ* KrtEngOpClip(const KrtDrawOp& op, POINTL shift, RECTL bounds) {
  std::vector<RECTL> rects;
  for (const RECTL& c : op.clip) {
    RECTL r{c.left - shift.x, c.top - shift.y, c.right - shift.x, c.bottom - shift.y};
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
    if (r.left < r.right && r.top < r.bottom) rects.push_back(r);
  }
  if (op.clip.empty()) {
    // No region of its own: a request that lies within the surface needs
    // no clipping; one that crosses its edge is clipped to the surface, as
    // the engine's regions always lie within it.
    const RECTL b = KrtEngOpBounds(op);
    const bool within = b.left - shift.x >= bounds.left && b.top - shift.y >= bounds.top &&
                        b.right - shift.x <= bounds.right && b.bottom - shift.y <= bounds.bottom;
    return within ? KrtClipCreate(nullptr, 0, &bounds) : KrtClipCreate(&bounds, 1, nullptr);
  }
  if (rects.empty()) return nullptr;  // nothing of the request is visible
  std::lock_guard<std::mutex> g(gClipLock);
  if (gLastClip == nullptr || !SameRects(rects, gLastRects)) {
    KrtClipDelete(gLastClip);
    gLastClip = KrtClipCreate(rects.data(), static_cast<ULONG>(rects.size()), nullptr);
    gLastRects = rects;
  }
  // The caller gets a clone because it deletes its clip after the call, while the kept region must
  // outlive it.
  return KrtClipClone(gLastClip);
}

namespace {

ULONG Rgb(BYTE gray) { return static_cast<ULONG>(gray) * 0x010101u; }

// Owns its path, clip and brushes. Since la.pstyle points into style, an instance must not be
// copied, nor style changed once built.
struct Objects {
  PATHOBJ* path = nullptr;
  CLIPOBJ* clip = nullptr;
  BRUSHOBJ* fill = nullptr;
  BRUSHOBJ* pen = nullptr;
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  XFORMOBJ xo = KrtXformMake(1, 0, 0, 1);
  POINTL org{0, 0};
  bool visible = true;
  Objects(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, RECTL bounds) {
    path = MakePath(op, shift);
    clip = KrtEngOpClip(op, shift, bounds);
    visible = clip != nullptr;
    if (op.fill) {
      // Hatch indexes 0 to 5 select a hatch on white; any other value gives a solid brush.
      fill = op.hatch >= 0 && op.hatch < 6 ? KrtBrushCreateHatch(static_cast<ULONG>(op.hatch), Rgb(op.fillGray), 0xFFFFFF)
                                           : KrtBrushCreateSolid(Rgb(op.fillGray));
      KrtBrushSetTarget(fill, pso);
    }
    if (op.penWidth > 0) {
      pen = KrtBrushCreateSolid(Rgb(op.penGray));
      KrtBrushSetTarget(pen, pso);
    }
    // A one-pixel solid pen with the default ends is cosmetic; anything
    // else is a geometric pen of the request's width.
    if (op.penWidth == 1 && op.dashes.empty() && op.cap == KRT_CAP_SQUARE && op.join == KRT_JOIN_MITER) {
      // The width is a union: cosmetic lines read the integer member, geometric ones the float, so
      // la.fl has to agree with the member set.
      la.elWidth.l = 1;
    } else {
      la.fl = LA_GEOMETRIC;
      la.elWidth.e = static_cast<FLOAT>(op.penWidth);
      // Cap and join are passed on as numbers, so the KRT_CAP_* and KRT_JOIN_* values must stay
      // equal to the ENDCAP_* and JOIN_* constants.
      la.iEndCap = static_cast<ULONG>(op.cap);
      la.iJoin = static_cast<ULONG>(op.join);
      la.eMiterLimit = 4;
      for (double d : op.dashes) style.push_back(FLOAT_LONG{.e = static_cast<FLOAT>(d)});
      la.cstyle = static_cast<ULONG>(style.size());
      // Taken only after the last push_back, as growth of the vector would move the lengths.
      la.pstyle = style.empty() ? nullptr : style.data();
    }
  }
  ~Objects() {
    EngDeletePath(path);
    KrtClipDelete(clip);
    KrtBrushDelete(fill);
    KrtBrushDelete(pen);
  }
  ULONG Options(const KrtDrawOp& op) const { return op.winding ? FP_WINDINGMODE : FP_ALTERNATEMODE; }
};

RECTL SurfaceRect(SURFOBJ* pso) { return RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy}; }

}  // namespace

KRT_CPP_API bool KrtEngPathHasVectorAttrs(const KrtDrawOp& op) {
  return op.kind == KRT_DRAW_PATH &&
         (!op.dashes.empty() || op.hatch >= 0 || !op.clip.empty() || op.cap != KRT_CAP_SQUARE ||
          op.join != KRT_JOIN_MITER);
}

// TRUE means the request is done with, FALSE that the driver did not take all of it.
KRT_CPP_API BOOL KrtEngOfferPath(SURFOBJ* pso, FLONG hooks, const KrtDrawOp& op, POINTL shift) {
  if (pso == nullptr || pso->hdev == nullptr || op.kind != KRT_DRAW_PATH) return FALSE;
  auto* dev = reinterpret_cast<KRT_DDI_PDEV*>(pso->hdev);
  auto fn = [&](FLONG hook, ULONG index) { return hooks & hook ? KrtDdiFunction(dev->driver, index) : nullptr; };
  auto stroke = reinterpret_cast<PFN_DrvStrokePath>(fn(HOOK_STROKEPATH, INDEX_DrvStrokePath));
  auto fillFn = reinterpret_cast<PFN_DrvFillPath>(fn(HOOK_FILLPATH, INDEX_DrvFillPath));
  auto both = reinterpret_cast<PFN_DrvStrokeAndFillPath>(fn(HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath));
  const bool wantStroke = op.penWidth > 0, wantFill = op.fill;
  // Settled before anything is drawn: a filled outline needs either the combined hook or both
  // single ones. With only the fill hooked, the driver is not called at all.
  if ((wantStroke && !stroke && !(wantFill && both)) || (wantFill && !fillFn && !(wantStroke && both))) return FALSE;
  Objects o(pso, op, shift, SurfaceRect(pso));
  if (o.path == nullptr) return FALSE;
  // A fully clipped request counts as handled, so nobody draws it again.
  if (!o.visible) return TRUE;
  if (wantStroke && wantFill && both)
    return both(pso, o.path, o.clip, &o.xo, o.pen, &o.la, o.fill, &o.org, KRT_MIX_COPYPEN, o.Options(op));
  // The fill goes first so that the outline lies on top of it.
  if (wantFill && !fillFn(pso, o.path, o.clip, o.fill, &o.org, KRT_MIX_COPYPEN, o.Options(op))) return FALSE;
  if (wantStroke && !stroke(pso, o.path, o.clip, &o.xo, o.pen, &o.org, &o.la, KRT_MIX_COPYPEN)) return FALSE;
  return TRUE;
}

KRT_CPP_API BOOL KrtEngDrawPathObjects(SURFOBJ* pso, const KrtDrawOp& op, POINTL shift, const RECTL* clip) {
  if (pso == nullptr || (pso->pvScan0 == nullptr && pso->iType != STYPE_DEVICE) || op.kind != KRT_DRAW_PATH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL bounds = SurfaceRect(pso);
  if (clip) {
    bounds.left = std::max(bounds.left, clip->left);
    bounds.top = std::max(bounds.top, clip->top);
    bounds.right = std::min(bounds.right, clip->right);
    bounds.bottom = std::min(bounds.bottom, clip->bottom);
  }
  // An empty area is success, not an error: the band simply has nothing of the path.
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return TRUE;
  // Copied because the clip list may be extended below and op belongs to the caller.
  KrtDrawOp clipped = op;
  // The band's clip joins the request's own: without a request clip the
  // band's rectangle (in page coordinates) is the region.
  if (clipped.clip.empty())
    clipped.clip.push_back(RECTL{bounds.left + shift.x, bounds.top + shift.y, bounds.right + shift.x,
                                 bounds.bottom + shift.y});
  Objects o(pso, clipped, shift, bounds);
  if (o.path == nullptr) return FALSE;
  if (!o.visible) return TRUE;
  // The brush keeps to the page: a band's pixel (0, 0) is page pixel shift.
  o.org = POINTL{-shift.x, -shift.y};
  if (o.fill && !EngFillPath(pso, o.path, o.clip, o.fill, &o.org, KRT_MIX_COPYPEN, o.Options(op))) return FALSE;
  if (o.pen && !EngStrokePath(pso, o.path, o.clip, &o.xo, o.pen, &o.org, &o.la, KRT_MIX_COPYPEN)) return FALSE;
  return TRUE;
}
