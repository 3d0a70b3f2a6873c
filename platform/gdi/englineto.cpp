// The engine's line drawing for a driver that hands a line back.
#include "platform/gdi/engpath.h"

KRT_API BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL*,
                       ULONG mix) {
  PATHOBJ* ppo = KrtPathCreate();
  if (ppo == nullptr) return FALSE;
  const POINTFIX pts[2] = {{x1 * 16, y1 * 16}, {x2 * 16, y2 * 16}};
  BOOL ok = KrtPathAddRecord(ppo, PD_BEGINSUBPATH | PD_ENDSUBPATH, pts, 2);
  if (ok) {
    LINEATTRS la{};
    la.elWidth.l = 1;
    POINTL org{0, 0};
    ok = EngStrokePath(pso, ppo, pco, nullptr, pbo, &org, &la, mix);
  }
  EngDeletePath(ppo);
  return ok;
}
