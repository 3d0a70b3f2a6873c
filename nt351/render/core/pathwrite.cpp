// The path writer: engine paths as the printer's path or figure commands.
#include "nt351/render/core/pathwrite.h"

#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/engpath.h"

// Turns an engine path into printer output, as path commands or as figure commands; QVCommonPath
// picks the form from the device's capability and the job's high-speed setting. Apart from an
// ellipse and a repeated clip, both forms work from records copied out of the engine's
// enumeration. The size estimate is built from the same records, so the limit callers check and
// the splitting of figures agree. Coordinates are cut from fixed point to whole units as they are
// written.
#define QV_SUBPATHS_PER_FIGURE 100

namespace {

// One enumerated record with its own copy of the points, so that it stays usable after the next
// PATHOBJ_bEnum.
struct Rec {
  FLONG flags;
  std::vector<POINTFIX> pts;
  bool Begins() const { return flags & PD_BEGINSUBPATH; }
  bool Bezier() const { return flags & PD_BEZIERS; }
  // Points after the subpath's start point.
  ULONG Rest() const { return static_cast<ULONG>(pts.size()) - (Begins() && !pts.empty() ? 1 : 0); }
  // Four points with PD_BEGINSUBPATH leave three after the start, one whole curve if they are
  // Bezier points; without the flag all four count.
  const POINTFIX* RestPts() const { return pts.data() + (Begins() && !pts.empty() ? 1 : 0); }
};

// FIX has four fraction bits and the shift rounds down: 24 (1.5) gives 1, -8 (-0.5) gives -1.
INT Px(FIX v) { return static_cast<INT>(v >> 4); }

std::vector<Rec> Records(PATHOBJ* ppo) {
  std::vector<Rec> out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    // A record without points matters only when it ends or closes a subpath. The continue still
    // reaches the loop's test of more, and the record that comes with FALSE is handled like the
    // others.
    if (pd.count == 0 && !(pd.flags & (PD_ENDSUBPATH | PD_CLOSEFIGURE))) continue;
    out.push_back(Rec{pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
  } while (more);
  // A path must start a subpath; a first record that does not is taken
  // as doing so.
  if (!out.empty()) out[0].flags |= PD_BEGINSUBPATH;
  return out;
}

// The estimate one record adds; -1 when the printer cannot take it.
LONG RecordSize(const Rec& r) {
  const ULONG n = r.Rest();
  // Bezier points after the start come in threes. The bound on n also keeps the estimate of one
  // record at 64003 or less.
  if (n >= QV_PATH_LIMIT || (r.Bezier() && n % 3)) return -1;
  // Four points that begin a subpath give 2 * 3 + 2 + 3 = 11; three more that carry it on give 8.
  return static_cast<LONG>(2 * n + 2 + (r.Begins() ? 3 : 0));
}

BOOL Unusable() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// Each point brings its own leading semicolon, so the caller must already have written the first
// parameter of the command.
void Points(QVDEV* dev, const POINTFIX* p, ULONG n) {
  for (ULONG i = 0; i < n; ++i) QVPrintChnl(dev->chnl, ";%d;%d", Px(p[i].x), Px(p[i].y));
}

INT PathStyle(QVDEV* dev, PATHOBJ* ppo, INT mode, FLONG flOptions) {
  if (mode < QV_PATH_STROKE || mode > QV_PATH_CLIP2) return Unusable();
  // With clipRepeat set, a QV_PATH_CLIP builds no path: the opening command, the points and the
  // end are all left out and only the clip operator goes out.
  const bool repeat = mode == QV_PATH_CLIP && dev->ps->clipRepeat;
  QVPrintChnl(dev->chnl, GS "2cmE");
  if (mode <= QV_PATH_FILLSTROKE)
    QVPrintChnl(dev->chnl, GS "%dbgpG", 1);
  else if (mode == QV_PATH_CLIP2)
    QVPrintChnl(dev->chnl, GS "%dbgpG", 2);
  else if (!repeat)
    QVPrintChnl(dev->chnl, GS "%dbgpG", 0);
  if (!repeat) {
    for (const Rec& r : Records(ppo)) {
      if (r.Begins() && !r.pts.empty()) QVPrintChnl(dev->chnl, GS "%d;%d;%dmvpG", 0, Px(r.pts[0].x), Px(r.pts[0].y));
      const ULONG n = r.Rest();
      if (n) {
        if (r.Bezier() && n % 3) return Unusable();
        QVPrintChnl(dev->chnl, GS "%d;%d", 0, static_cast<INT>(n));
        Points(dev, r.RestPts(), n);
        QVPrintChnl(dev->chnl, r.Bezier() ? "bzpG" : "lnpG");
      }
      if ((r.flags & PD_ENDSUBPATH) && (r.flags & PD_CLOSEFIGURE)) QVPrintChnl(dev->chnl, GS "clpG");
    }
    QVPrintChnl(dev->chnl, GS "enpG");
  }
  // Only flOptions equal to FP_WINDINGMODE selects the operands 1 and 3; any other value gets 2 or
  // 4.
  const bool winding = flOptions == FP_WINDINGMODE;
  switch (mode) {
    case QV_PATH_STROKE: QVPrintChnl(dev->chnl, GS "%d;%ddrpG", 1, 0); break;
    case QV_PATH_FILL: QVPrintChnl(dev->chnl, GS "%d;%ddrpG", 1, winding ? 1 : 2); break;
    case QV_PATH_FILLSTROKE: QVPrintChnl(dev->chnl, GS "%d;%ddrpG", 1, winding ? 3 : 4); break;
    case QV_PATH_CLIP: QVPrintChnl(dev->chnl, GS "%d;%dcapG", 0, 2); break;
    default: QVPrintChnl(dev->chnl, GS "%d;%dcapG", 2, 2); break;
  }
  if (mode <= QV_PATH_FILLSTROKE) QVPrintChnl(dev->chnl, GS_C_1cmE);
  return 1;
}

struct Subpath {
  size_t first, end;  // records [first, end)
  LONG points;
};

// Writes one of three forms: an ellipse from its bounds, open lines as one command per subpath, or
// figures that each carry a group of subpaths. The records are checked before the fill mode or any
// point is sent.
INT FigureStyle(QVDEV* dev, PATHOBJ* ppo, FLONG flOptions) {
  if (ppo->fl & PO_ELLIPSE) {
    RECTFX b;
    PATHOBJ_vGetBounds(ppo, &b);
    const INT l = Px(b.xLeft), t = Px(b.yTop), r = Px(b.xRight), bt = Px(b.yBottom);
    // Centre and radii go out in thousandths: left 10 and right 30 give a centre of 20000 and a
    // radius of 10000.
    QVPrintChnl(dev->chnl, GS "%T;%T;%T;%T;%deG", (r - l) * 500 + l * 1000, (bt - t) * 500 + t * 1000, (r - l) * 500,
                (bt - t) * 500, 0);
    return 1;
  }
  const std::vector<Rec> recs = Records(ppo);
  if (recs.empty()) return 1;
  std::vector<Subpath> subs;
  LONG estimate = 0;
  size_t k = 0;
  bool over = false, curves = false;
  for (size_t i = 0; i < recs.size(); ++i) {
    const LONG size = RecordSize(recs[i]);
    if (size < 0) return Unusable();
    if (recs[i].Begins()) subs.push_back(Subpath{i, i, 0});
    // back() is valid from the first record on, because Records marks that one as beginning a
    // subpath.
    subs.back().end = i + 1;
    subs.back().points += static_cast<LONG>(recs[i].pts.size());
    curves = curves || recs[i].Bezier();
    estimate += size;
    // k is the number of subpaths before the one in which the estimate first passes the limit: if
    // that is the fourth, k is 3.
    if (!over && estimate > QV_PATH_LIMIT) {
      over = true;
      k = subs.size() - 1;
    }
  }
  // The engine counts at least one curve per subpath; a path that claims
  // fewer is not one the engine made.
  if (subs.size() > ppo->cCurves) return Unusable();
  const bool closed = (recs.back().flags & PD_ENDSUBPATH) && (recs.back().flags & PD_CLOSEFIGURE);
  QVSetFillMode(dev, static_cast<INT>(flOptions));
  const bool curveCmd = curves && (dev->caps->caps1 & QV_CAP_CURVES);
  if (!closed && !curveCmd) {
    for (const Subpath& s : subs) {
      // The choice makes a temporary copy that the reference keeps alive. A subpath whose first
      // record has no points starts at 0;0.
      const POINTFIX& p0 = recs[s.first].pts.empty() ? POINTFIX{0, 0} : recs[s.first].pts[0];
      QVPrintChnl(dev->chnl, GS "%d;%d", Px(p0.x), Px(p0.y));
      for (size_t i = s.first; i < s.end; ++i) Points(dev, recs[i].RestPts(), recs[i].Rest());
      // Every subpath's command is ended, the last one too, so a path
      // whose last record does not end its subpath cannot leave the
      // command open.
      QVPrintChnl(dev->chnl, "lG");
    }
    return 1;
  }
  for (const Subpath& s : subs)
    for (size_t i = s.first; i < s.end; ++i)
      if (curveCmd && recs[i].Bezier() && recs[i].Rest() % 3) return Unusable();
  const char* end = curveCmd ? "bG" : "pG";
  size_t done = 0;
  while (done < subs.size()) {
    size_t n = subs.size() - done;
    if (done == 0 && k > 0) n = k;
    // With k = 3 and 250 subpaths the figures hold 3, 100, 100 and 47. When k is 0 the first
    // figure takes all of them.
    if (done > 0 && n > QV_SUBPATHS_PER_FIGURE) n = QV_SUBPATHS_PER_FIGURE;
    if (curveCmd)
      QVPrintChnl(dev->chnl, GS "%d;%d;%d", static_cast<INT>(n), closed ? 1 : 0, 1);
    else
      QVPrintChnl(dev->chnl, GS "%d", static_cast<INT>(n));
    for (size_t j = done; j < done + n; ++j) {
      const Subpath& s = subs[j];
      QVPrintChnl(dev->chnl, ";%d", static_cast<INT>(s.points));
      if (!curveCmd) {
        for (size_t i = s.first; i < s.end; ++i)
          Points(dev, recs[i].pts.data(), static_cast<ULONG>(recs[i].pts.size()));
        continue;
      }
      // In the curve form the start point goes out once, then each record as its kind, its count
      // and its points. The start and these counts together make up the s.points written before
      // them.
      Points(dev, recs[s.first].pts.data(), recs[s.first].pts.empty() ? 0 : 1);
      for (size_t i = s.first; i < s.end; ++i) {
        const ULONG m = recs[i].Rest();
        QVPrintChnl(dev->chnl, ";%d;%d", recs[i].Bezier() ? 3 : 1, static_cast<INT>(m));
        Points(dev, recs[i].RestPts(), m);
      }
    }
    QVPrintChnl(dev->chnl, end);
    done += n;
  }
  return 1;
}

}  // namespace

RECTL QVPathBounds(PATHOBJ* ppo) {
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  // The shift rounds down and the 1 makes the edge exclusive: an xRight of 159 (9.9375) gives 10.
  return RECTL{b.xLeft >> 4, b.yTop >> 4, (b.xRight >> 4) + 1, (b.yBottom >> 4) + 1};
}

LONG QVGetPathInfo(PATHOBJ* ppo) {
  if (ppo == nullptr) return 0;
  LONG total = 0;
  for (const Rec& r : Records(ppo)) {
    const LONG s = RecordSize(r);
    if (s < 0) return 0;
    // A record adds at most 64003 and the sum is capped at each turn, so it cannot overflow a
    // LONG.
    total += s;
    if (total > 0x3FFFFFFF) total = 0x3FFFFFFF;  // far past the limit already
  }
  return total;
}

INT QVCommonPath(QVDEV* dev, PATHOBJ* ppo, INT mode, FLONG flOptions) {
  if (ppo == nullptr) return Unusable();
  // Both the capability and highSpeed are needed for path commands. The figure form takes no mode,
  // so there the mode has no effect.
  if ((dev->caps->caps1 & QV_CAP_PATHS) && dev->job->highSpeed) return PathStyle(dev, ppo, mode, flOptions);
  return FigureStyle(dev, ppo, flOptions);
}
