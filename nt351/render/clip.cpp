// Clip regions applied as a clip rectangle, a clip path or a list of
// rectangles.
#include "nt351/render/clip.h"

#include "nt351/render/channel.h"
#include "nt351/render/gstate.h"
#include "nt351/render/jobctl.h"
#include "nt351/render/pathwrite.h"
#include "platform/gdi/engpath.h"

// Turns a GDI clip object into a clip held by the printer, or leaves the region's rectangles to
// the caller. A rectangle goes out as a clip rectangle, a complex region as a path if high-speed
// graphics and path support are both present. Where the first function answers QV_CLIP_ENUM,
// passing that code to the second makes it fill the region rectangle by rectangle; with another
// code it fills the target once.
INT QVbDoClipObj(PQVPDEV351 pdev, CLIPOBJ* pco, RECTL* prclOut, INT rectPath) {
  pdev->clipRepeat = 0;
  const INT cx = pco ? pco->iDComplexity : DC_TRIVIAL;
  if (cx == DC_RECT) {
    QVDoClipRect(pdev, &pco->rclBounds);
    return QV_CLIP_RECT;
  }
  // A clip path needs the path commands; without them the region's
  // rectangles are enumerated, as with high-speed graphics off.
  if (cx == DC_COMPLEX && (!pdev->highSpeed || !(pdev->caps1 & QV_CAP_PATHS))) {
    if (prclOut) *prclOut = pco->rclBounds;
    return QV_CLIP_ENUM;
  }
  if (cx != DC_COMPLEX) {
    QVDoClipRect(pdev, nullptr);
    if (pco && prclOut) *prclOut = pco->rclBounds;
    return QV_CLIP_NONE;
  }
  // An iUniq of 0 marks a region that must not be cached, so it cannot count as a repeat. The
  // comparison has to come before lastClipId is overwritten below.
  pdev->clipRepeat = pco->iUniq != 0 && pco->iUniq == pdev->lastClipId ? 1 : 0;
  if (rectPath == 1) {
    const RECTL& b = pco->rclBounds;
    QVPrintChnl(pdev, GS "2cmE");
    QVPrintChnl(pdev, GS "%dbgpG", 0);
    QVPrintChnl(pdev, GS "%d;%d;%dmvpG", 0, static_cast<INT>(b.left), static_cast<INT>(b.top));
    QVPrintChnl(pdev, GS "%d;%d", 0, 3);
    QVPrintChnl(pdev, ";%d;%d;%d;%d;%d;%d", static_cast<INT>(b.right), static_cast<INT>(b.top),
                static_cast<INT>(b.right), static_cast<INT>(b.bottom), static_cast<INT>(b.left),
                static_cast<INT>(b.bottom));
    QVPrintChnl(pdev, "lnpG");
    QVPrintChnl(pdev, GS "clpG");
    QVPrintChnl(pdev, GS "enpG");
    QVPrintChnl(pdev, GS "%d;%dcapG", 0, 2);
    return QV_CLIP_PATH;
  }
  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
  if (ppo) {
    QVCommonPath(pdev, ppo, QV_PATH_CLIP, FP_ALTERNATEMODE);
    if (prclOut) *prclOut = QVPathBounds(ppo);
    EngDeletePath(ppo);
  }
  pdev->lastClipId = pco->iUniq;
  return QV_CLIP_PATH;
}

void QVFillClipRects(PQVPDEV351 pdev, CLIPOBJ* pco, INT clip, const RECTL* prclTrg) {
  auto fill = [&](const RECTL& r) {
    // GDI rectangles exclude their right and bottom edges, hence the 1 taken off both:
    // (0,0)-(100,50) goes out as 0;0;99;49.
    QVPrintChnl(pdev, GS "%d;%d;%d;%d;%drG", static_cast<INT>(r.left), static_cast<INT>(r.top),
                static_cast<INT>(r.right - 1), static_cast<INT>(r.bottom - 1), 0);
  };
  if (clip == QV_CLIP_ENUM && pco) {
    QVForEachClipRect(pdev, pco, [&](const RECTL& r) {
      fill(r);
      return true;
    });
    return;
  }
  if (prclTrg) fill(*prclTrg);
}
