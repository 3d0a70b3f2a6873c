// rendr40's clip and path writers.
#include "nt40/render/vpath40.h"

#include <utility>
#include <vector>

#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/core/pathentry.h"
#include "nt351/render/core/pathwrite.h"
#include "nt40/render/brush40.h"
#include "nt40/render/entries40.h"
#include "nt40/render/rop40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/engpath.h"

#define QV40_OPEN_SUBPATH 0x80000000u

namespace {

INT Px(FIX v) { return static_cast<INT>(v >> 4); }

// Calls each(batch, begins) for the path's batches in order; a first batch
// that does not say so still begins the first subpath.
template <class Each>
void ForEachBatch(PATHOBJ* ppo, Each&& each) {
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  bool first = true;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    if (pd.count == 0 && !(pd.flags & (PD_ENDSUBPATH | PD_CLOSEFIGURE))) continue;
    const bool begins = first || (pd.flags & PD_BEGINSUBPATH);
    first = false;
    each(pd, begins);
  } while (more);
}

// Points of a batch after its subpath's first point.
ULONG Rest(const PATHDATA& pd, bool begins) { return begins && pd.count ? pd.count - 1 : pd.count; }
const POINTFIX* RestPts(const PATHDATA& pd, bool begins) { return pd.pptfx + (begins && pd.count ? 1 : 0); }
bool Closes(const PATHDATA& pd) { return (pd.flags & PD_ENDSUBPATH) && (pd.flags & PD_CLOSEFIGURE); }

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// The path's shape as the figure commands need it: each subpath's point
// count (its first point included; in stroke mode bit 31 for an open one)
// and whether it holds curves. FALSE when a curve batch does not hold whole
// curves, which the printer cannot draw.
struct Shape {
  std::vector<ULONG> counts;
  bool curves = false;
};

bool Measure(PATHOBJ* ppo, bool stroke, Shape* s) {
  bool ok = true;
  bool open = false;
  ForEachBatch(ppo, [&](const PATHDATA& pd, bool begins) {
    if (!ok) return;
    if (pd.flags & PD_BEZIERS) {
      s->curves = true;
      if (Rest(pd, begins) % 3) ok = false;
    }
    if (begins) {
      if (open && stroke) s->counts.back() |= QV40_OPEN_SUBPATH;
      s->counts.push_back(0);
      open = true;
    }
    s->counts.back() += pd.count;
    if (pd.flags & PD_ENDSUBPATH) {
      if (stroke && !(pd.flags & PD_CLOSEFIGURE)) s->counts.back() |= QV40_OPEN_SUBPATH;
      open = false;
    }
  });
  if (open && stroke && !s->counts.empty()) s->counts.back() |= QV40_OPEN_SUBPATH;
  return ok;
}

void Points(QVCHNL* c, const POINTFIX* p, ULONG n) {
  for (ULONG i = 0; i < n; ++i) QVPrintChnl(c, ";%d;%d", Px(p[i].x), Px(p[i].y));
}

INT Count(ULONG entry) { return static_cast<INT>(entry & ~QV40_OPEN_SUBPATH); }

// A five-point batch of lines that traces an axis-aligned rectangle, in
// either orientation, as the printer's rectangle: left-top, right-1 top,
// right-1 bottom-1, left bottom-1, left-top.
bool AsRectangle(const PATHDATA& pd, POINTL out[5]) {
  if (pd.count != 5 || (pd.flags & PD_BEZIERS)) return false;
  POINTL p[5];
  for (int i = 0; i < 5; ++i) p[i] = POINTL{Px(pd.pptfx[i].x), Px(pd.pptfx[i].y)};
  const bool across = p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y && p[4].x == p[3].x && p[4].y == p[0].y;
  const bool down = p[1].x == p[0].x && p[2].y == p[1].y && p[3].x == p[2].x && p[4].y == p[3].y && p[4].x == p[0].x;
  if (!across && !down) return false;
  LONG l = p[0].x, r = p[2].x, t = p[0].y, b = p[2].y;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  out[0] = POINTL{l, t};
  out[1] = POINTL{r - 1, t};
  out[2] = POINTL{r - 1, b - 1};
  out[3] = POINTL{l, b - 1};
  out[4] = POINTL{l, t};
  return true;
}

INT PathCommands(PQVPDEV40 pdev, PATHOBJ* ppo, INT mode, FLONG flOptions) {
  QVCHNL* c = &pdev->chnl;
  const bool repeat = mode == QV_PATH_CLIP && pdev->ps.clipRepeat;
  if (!repeat) {
    // Every batch is checked before the first command, so a path the
    // printer cannot take leaves it out of path mode.
    bool ok = true;
    ForEachBatch(ppo, [&](const PATHDATA& pd, bool begins) {
      if ((pd.flags & PD_BEZIERS) && Rest(pd, begins) % 3) ok = false;
    });
    if (!ok) return Refuse();
  }
  QVPrintChnl(c, GS "2cmE");
  if (mode != QV_PATH_CLIP)
    QVPrintChnl(c, GS "%dbgpG", 1);
  else if (!repeat)
    QVPrintChnl(c, GS "%dbgpG", 0);
  if (!repeat) {
    ForEachBatch(ppo, [&](const PATHDATA& pd, bool begins) {
      POINTL rect[5];
      const bool isRect = begins && AsRectangle(pd, rect);
      if (begins && pd.count) {
        const POINTL m = isRect ? rect[0] : POINTL{Px(pd.pptfx[0].x), Px(pd.pptfx[0].y)};
        QVPrintChnl(c, GS "%d;%d;%dmvpG", 0, static_cast<INT>(m.x), static_cast<INT>(m.y));
      }
      const ULONG n = Rest(pd, begins);
      if (n) {
        QVPrintChnl(c, GS "%d;%d", 0, static_cast<INT>(n));
        if (isRect) {
          for (int i = 1; i < 5; ++i) QVPrintChnl(c, ";%d;%d", static_cast<INT>(rect[i].x), static_cast<INT>(rect[i].y));
        } else {
          Points(c, RestPts(pd, begins), n);
        }
        QVPrintChnl(c, (pd.flags & PD_BEZIERS) ? "bzpG" : "lnpG");
      }
      if (Closes(pd)) QVPrintChnl(c, GS "clpG");
    });
    QVPrintChnl(c, GS "enpG");
  }
  const bool alternate = flOptions == FP_ALTERNATEMODE;
  switch (mode) {
    case QV_PATH_STROKE: QVPrintChnl(c, GS "%d;%ddrpG", 1, 0); break;
    case QV_PATH_FILL: QVPrintChnl(c, GS "%d;%ddrpG", 1, alternate ? 2 : 1); break;
    case QV_PATH_FILLSTROKE: QVPrintChnl(c, GS "%d;%ddrpG", 1, alternate ? 4 : 3); break;
    default: QVPrintChnl(c, GS "%d;%dcapG", 0, 2); break;
  }
  if (mode != QV_PATH_CLIP) QVPrintChnl(c, GS_C_1cmE);
  return 1;
}

}  // namespace

// Each subpath a polyline of at most QV40_LINE_POINTS points a command; a
// longer one goes on in a new command from the last point sent, so it stays
// connected. A closed figure ends at its first point again.
void OutPathWithLine(PATHOBJ* ppo, QVCHNL* c) {
  ULONG inCmd = 0;  // points of the open command, 0 when none is open
  POINTFIX first{}, last{};
  auto add = [&](const POINTFIX& p) {
    if (inCmd == QV40_LINE_POINTS) {
      QVPrintChnl(c, "lG");
      QVPrintChnl(c, GS "%d", Px(last.x));
      QVPrintChnl(c, ";%d", Px(last.y));
      inCmd = 1;
    }
    QVPrintChnl(c, ";%d;%d", Px(p.x), Px(p.y));
    last = p;
    ++inCmd;
  };
  auto end = [&] {
    if (inCmd) QVPrintChnl(c, "lG");
    inCmd = 0;
  };
  ForEachBatch(ppo, [&](const PATHDATA& pd, bool begins) {
    if (begins && pd.count) {
      end();
      first = last = pd.pptfx[0];
      QVPrintChnl(c, GS "%d", Px(first.x));
      QVPrintChnl(c, ";%d", Px(first.y));
      inCmd = 1;
    }
    if (inCmd == 0) return;  // points of no subpath
    const POINTFIX* p = RestPts(pd, begins);
    for (ULONG i = 0, n = Rest(pd, begins); i < n; ++i) add(p[i]);
    if (Closes(pd)) add(first);
    if (pd.flags & PD_ENDSUBPATH) end();
  });
  end();
}

// All subpaths in one polygon command: each subpath's count and points.
void OutPathWithPolygon(PATHOBJ* ppo, QVCHNL* c, const ULONG* counts, ULONG subpaths) {
  QVPrintChnl(c, GS "%d", static_cast<INT>(subpaths));
  ULONG k = 0;
  ForEachBatch(ppo, [&](const PATHDATA& pd, bool begins) {
    if (begins && k < subpaths) QVPrintChnl(c, ";%d", Count(counts[k++]));
    Points(c, pd.pptfx, pd.count);
  });
  QVPrintChnl(c, "pG");
}

// The curve command: in fill form one command for the whole path, in stroke
// form one per subpath, each batch a run of curves (3) or of lines (1).
void OutPathWithBezier(PATHOBJ* ppo, QVCHNL* c, const ULONG* counts, ULONG subpaths, BOOL stroke) {
  if (!stroke) {
    QVPrintChnl(c, GS "%d", static_cast<INT>(subpaths));
    QVPrintChnl(c, ";%d", 1);
    QVPrintChnl(c, ";%d", 1);
  }
  ULONG k = 0;
  bool open = false;
  ForEachBatch(ppo, [&](const PATHDATA& pd, bool begins) {
    if (begins) {
      if (stroke && open) QVPrintChnl(c, "bG");
      if (k >= subpaths) return;
      const ULONG entry = counts[k++];
      if (stroke) {
        QVPrintChnl(c, GS "%d", 1);
        QVPrintChnl(c, ";%d", (entry & QV40_OPEN_SUBPATH) ? 0 : 1);
        QVPrintChnl(c, ";%d", 1);
      }
      QVPrintChnl(c, ";%d", Count(entry));
      Points(c, pd.pptfx, pd.count ? 1 : 0);
      open = true;
    }
    if (!open) return;
    const ULONG n = Rest(pd, begins);
    QVPrintChnl(c, ";%d", (pd.flags & PD_BEZIERS) ? 3 : 1);
    QVPrintChnl(c, ";%d", static_cast<INT>(n));
    Points(c, RestPts(pd, begins), n);
    if (stroke && (pd.flags & PD_ENDSUBPATH)) {
      QVPrintChnl(c, "bG");
      open = false;
    }
  });
  if (!stroke || open) QVPrintChnl(c, "bG");
}

INT QVCommonPath(PQVPDEV40 pdev, PATHOBJ* ppo, INT mode, FLONG flOptions) {
  if (ppo == nullptr || mode < QV_PATH_STROKE || mode > QV_PATH_CLIP) return Refuse();
  if (pdev->flags1 & QV40P1_CLIPPATH) return PathCommands(pdev, ppo, mode, flOptions);
  QVCHNL* c = &pdev->chnl;
  if ((mode == QV_PATH_FILL || mode == QV_PATH_FILLSTROKE) && pdev->geom.halftoneLevels >= 7)
    QVSetFillMode(QVDevice40(pdev), static_cast<INT>(flOptions));
  Shape s;
  const bool stroke = mode == QV_PATH_STROKE;
  if (!Measure(ppo, stroke, &s)) return Refuse();
  if (stroke && !s.curves) {
    OutPathWithLine(ppo, c);
    return 1;
  }
  const ULONG n = static_cast<ULONG>(s.counts.size());
  if (n == 0) return 1;
  if (!stroke && !s.curves && n <= QV40_POLYGON_SUBPATHS)
    OutPathWithPolygon(ppo, c, s.counts.data(), n);
  else
    OutPathWithBezier(ppo, c, s.counts.data(), n, stroke);
  return 1;
}

INT QVbDoClipObj(PQVPDEV40 pdev, CLIPOBJ* pco, RECTL* prclOut) {
  pdev->ps.clipRepeat = 0;
  const INT cx = pco ? pco->iDComplexity : DC_TRIVIAL;
  if (cx == DC_RECT) {
    QVDoClipRect(QVDevice40(pdev)->page, &pdev->ps, &pdev->chnl, &pco->rclBounds);
    if (prclOut) *prclOut = pco->rclBounds;
    return QV_CLIP_RECT;
  }
  if (cx == DC_COMPLEX && !(pdev->flags1 & QV40P1_CLIPPATH)) {
    if (prclOut) *prclOut = pco->rclBounds;
    return QV_CLIP_ENUM;
  }
  if (cx == DC_COMPLEX) {
    PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
    // A region without a path, or one the printer cannot take as its clip
    // path, is drawn through its rectangles instead. The printer clips to
    // its clip rectangle and its clip path together: a rectangle an earlier
    // request set (a text's) would cut this region too.
    if (ppo != nullptr) {
      QVDoClipRect(QVDevice40(pdev)->page, &pdev->ps, &pdev->chnl, nullptr);
      pdev->ps.clipRepeat = pco->iUniq != 0 && pco->iUniq == pdev->ps.lastClipId ? 1 : 0;
      const INT sent = QVCommonPath(pdev, ppo, QV_PATH_CLIP, FP_ALTERNATEMODE);
      if (sent && prclOut) *prclOut = QVPathBounds(ppo);
      EngDeletePath(ppo);
      if (sent) {
        pdev->ps.lastClipId = pco->iUniq;
        return QV_CLIP_PATH;
      }
      pdev->ps.clipRepeat = 0;
    }
    if (prclOut) *prclOut = pco->rclBounds;
    return QV_CLIP_ENUM;
  }
  QVDoClipRect(QVDevice40(pdev)->page, &pdev->ps, &pdev->chnl, nullptr);
  if (pco && prclOut) *prclOut = pco->rclBounds;
  return QV_CLIP_NONE;
}

// --- The path entry points and the line ------------------------------------

namespace {

PQVPDEV40 Begin(SURFOBJ* pso, bool* dead) {
  PQVPDEV40 pdev = QVSurfPDev40(pso);
  if (pdev == nullptr) return nullptr;
  pdev->currentSurface = pso;
  *dead = pdev->chnl.jobId < 0;
  return pdev;
}

INT PatFill(void* ctx, INT object, INT, BRUSHOBJ* pbo, POINTL* org, ULONG mix, RECTL* rc, CLIPOBJ* pco) {
  return QVPatFill(static_cast<PQVPDEV40>(ctx), pbo, org, mix, rc, FALSE, TRUE, pco, object, nullptr, nullptr);
}

void Prepare(void* ctx, ULONG mix, INT kind) {
  auto pdev = static_cast<PQVPDEV40>(ctx);
  pdev->pen.mix = mix;
  pdev->pen.drawKind = static_cast<ULONG>(kind);
}

void Selected(void* ctx) {
  auto pdev = static_cast<PQVPDEV40>(ctx);
  if (pdev->flags1 & QV40P1_ROP3) QVNewSelectRop2(&pdev->pen, &pdev->ps, &pdev->chnl);
}

BOOL ClipAndPath(void* ctx, PATHOBJ* ppo, CLIPOBJ* pco, INT mode, FLONG flOptions) {
  auto pdev = static_cast<PQVPDEV40>(ctx);
  const INT clip = QVbDoClipObj(pdev, pco, nullptr);
  if (clip == QV_CLIP_ENUM) {
    const bool all = QVForEachClipRect(&pdev->chnl, pco, [&](const RECTL& r) {
      QVDoClipRect(QVDevice40(pdev)->page, &pdev->ps, &pdev->chnl, &r);
      return QVCommonPath(pdev, ppo, mode, flOptions) != 0;
    });
    if (!all) return FALSE;
  } else if (!QVCommonPath(pdev, ppo, mode, flOptions)) {
    if (clip == QV_CLIP_PATH) QVPrintChnl(&pdev->chnl, GS_C_1cmE);
    return FALSE;
  }
  if (clip == QV_CLIP_PATH) QVPrintChnl(&pdev->chnl, GS_C_1cmE);
  return TRUE;
}

BOOL PathCommandsAllowed(void* ctx, CLIPOBJ*) { return (static_cast<PQVPDEV40>(ctx)->flags1 & QV40P1_CLIPPATH) != 0; }

// Without path commands the figure commands have no fill rule for the
// printer to take (the rule command needs 7 halftone levels).
BOOL WindingToEngine(void* ctx) {
  auto pdev = static_cast<PQVPDEV40>(ctx);
  return !(pdev->flags1 & QV40P1_CLIPPATH) && pdev->geom.halftoneLevels < 7;
}

QVPATHDRV Driver(PQVPDEV40 pdev) {
  return QVPATHDRV{QVDevice40(pdev), pdev, PatFill, Prepare, Selected, ClipAndPath, PathCommandsAllowed,
                   WindingToEngine, 0};
}

void Line(QVCHNL* c, LONG x1, LONG y1, LONG x2, LONG y2) {
  QVPrintChnl(c, GS "%d", static_cast<INT>(x1));
  QVPrintChnl(c, ";%d;%d;%d", static_cast<INT>(y1), static_cast<INT>(x2), static_cast<INT>(y2));
  QVPrintChnl(c, "lG");
}

}  // namespace

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* pla, MIX mix) {
  bool dead = false;
  PQVPDEV40 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  const QVPATHDRV drv = Driver(pdev);
  return QVStrokePath(&drv, pso, ppo, pco, pxo, pbo, pptlBrushOrg, pla, mix);
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  bool dead = false;
  PQVPDEV40 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  const QVPATHDRV drv = Driver(pdev);
  return QVFillPath(&drv, pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
  bool dead = false;
  PQVPDEV40 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  const QVPATHDRV drv = Driver(pdev);
  return QVStrokeAndFillPath(&drv, pso, ppo, pco, pxo, pboStroke, pla, pboFill, pptlBrushOrg, mix, flOptions);
}

BOOL DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix) {
  bool dead = false;
  PQVPDEV40 pdev = Begin(pso, &dead);
  if (pdev == nullptr) return FALSE;
  if (dead) return TRUE;
  QVCHNL* c = &pdev->chnl;
  Prepare(pdev, mix, QV_PATHKIND_LINE);
  POINTL org{0, 0};
  const INT pat = QVPatFill(pdev, pbo, &org, mix, prclBounds, FALSE, TRUE, pco, 1, nullptr, nullptr);
  if (pat == QV_PAT_FAIL) return FALSE;
  if (pat == QV_PAT_DONE) return EngLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  Selected(pdev);
  QVPrintChnl(c, GS "%ddmG", 0);
  // One pixel, flat cap, miter join, solid: what the printer then holds.
  QVPrintChnl(c, GS "%d;%d;%dlwG", 1, 0, 3);
  pdev->ps.lineWidth = 1;
  pdev->ps.lineCap = 0;
  pdev->ps.lineJoin = 3;
  QVFreeDashCache(QVDevice40(pdev));
  QVPrintChnl(c, GS "%d;%dlpG", 0, 0);
  const INT clip = QVbDoClipObj(pdev, pco, nullptr);
  if (clip != QV_CLIP_ENUM) {
    Line(c, x1, y1, x2, y2);
  } else {
    QVForEachClipRect(c, pco, [&](const RECTL& r) {
      QVDoClipRect(QVDevice40(pdev)->page, &pdev->ps, c, &r);
      Line(c, x1, y1, x2, y2);
      return true;
    });
  }
  if (clip == QV_CLIP_PATH) QVPrintChnl(c, GS_C_1cmE);
  return TRUE;
}
