// Clip regions applied as a clip rectangle, a clip path or a list of
// rectangles.
#include "nt351/render/core/clip.h"

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/pathwrite.h"
#include "platform/gdi/engpath.h"

INT QVbDoClipObj(QVDEV* dev, CLIPOBJ* pco, RECTL* prclOut, INT rectPath) {
  dev->ps->clipRepeat = 0;
  const INT cx = pco ? pco->iDComplexity : DC_TRIVIAL;
  if (cx == DC_RECT) {
    QVDoClipRect(dev->page, dev->ps, dev->chnl, &pco->rclBounds);
    return QV_CLIP_RECT;
  }
  // A clip path needs the path commands; without them the region's
  // rectangles are enumerated, as with high-speed graphics off.
  if (cx == DC_COMPLEX && (!dev->job->highSpeed || !(dev->caps->caps1 & QV_CAP_PATHS))) {
    if (prclOut) *prclOut = pco->rclBounds;
    return QV_CLIP_ENUM;
  }
  if (cx != DC_COMPLEX) {
    QVDoClipRect(dev->page, dev->ps, dev->chnl, nullptr);
    if (pco && prclOut) *prclOut = pco->rclBounds;
    return QV_CLIP_NONE;
  }
  // The printer clips to its clip rectangle and its clip path together: a
  // rectangle an earlier request set would cut this region too.
  QVDoClipRect(dev->page, dev->ps, dev->chnl, nullptr);
  dev->ps->clipRepeat = pco->iUniq != 0 && pco->iUniq == dev->ps->lastClipId ? 1 : 0;
  if (rectPath == 1) {
    const RECTL& b = pco->rclBounds;
    QVPrintChnl(dev->chnl, GS "2cmE");
    QVPrintChnl(dev->chnl, GS "%dbgpG", 0);
    QVPrintChnl(dev->chnl, GS "%d;%d;%dmvpG", 0, static_cast<INT>(b.left), static_cast<INT>(b.top));
    QVPrintChnl(dev->chnl, GS "%d;%d", 0, 3);
    QVPrintChnl(dev->chnl, ";%d;%d;%d;%d;%d;%d", static_cast<INT>(b.right), static_cast<INT>(b.top),
                static_cast<INT>(b.right), static_cast<INT>(b.bottom), static_cast<INT>(b.left),
                static_cast<INT>(b.bottom));
    QVPrintChnl(dev->chnl, "lnpG");
    QVPrintChnl(dev->chnl, GS "clpG");
    QVPrintChnl(dev->chnl, GS "enpG");
    QVPrintChnl(dev->chnl, GS "%d;%dcapG", 0, 2);
    // Path 0 holds the bounds now, no region's own path: the next region
    // is sent again, even this one.
    dev->ps->lastClipId = 0;
    return QV_CLIP_PATH;
  }
  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
  if (ppo) {
    QVCommonPath(dev, ppo, QV_PATH_CLIP, FP_ALTERNATEMODE);
    if (prclOut) *prclOut = QVPathBounds(ppo);
    EngDeletePath(ppo);
  }
  dev->ps->lastClipId = pco->iUniq;
  return QV_CLIP_PATH;
}

void QVFillClipRects(QVDEV* dev, CLIPOBJ* pco, INT clip, const RECTL* prclTrg) {
  auto fill = [&](const RECTL& r) {
    QVPrintChnl(dev->chnl, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
                static_cast<INT>(r.right - 1), static_cast<INT>(r.bottom - 1), 0);
  };
  if (clip == QV_CLIP_ENUM && pco) {
    QVForEachClipRect(dev->chnl, pco, [&](const RECTL& r) {
      fill(r);
      return true;
    });
    return;
  }
  if (prclTrg) fill(*prclTrg);
}
