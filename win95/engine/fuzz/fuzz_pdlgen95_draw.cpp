// Paths, curves, fills, clips, dots and strokes from the input: whatever the
// coordinates, matrices and line attributes, the engine paints inside its
// bands, answers by status and frees what it allocated.
#include <cstdlib>
#include <string>

#include "platform/base/globalmem.h"
#include "win95/engine/pge.h"

namespace {
// Feeds every choice of the driver. Past the end of the input B() gives 0, so C() then takes its
// small branch and gives -50, and a half-read shape is completed with that coordinate.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t B() { return n ? (--n, *p++) : 0; }
  uint16_t W() { return static_cast<uint16_t>(B() | (B() << 8)); }
  // Mostly small coordinates, sometimes huge ones.
  LONG C() {
    const uint8_t k = B();
    // 200 of the 256 byte values lead to the range -50 to 549, near the page and slightly off it;
    // the other 56 build a full 32-bit value of either sign.
    if (k < 200) return static_cast<LONG>(W() % 600) - 50;
    const uint32_t v = static_cast<uint32_t>(W()) << 16 | W();
    return static_cast<LONG>(v);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  static std::string out = std::string(std::getenv("KRT_ROOT") ? std::getenv("KRT_ROOT") : "/tmp") + "/fuzzdraw.prn";
  if (PGEStartDoc(0, "ZARVO KRT-4100 Advanced", "fuzz", out.c_str(), nullptr) != PGE_OK) return 0;
  const LONG liveBefore = KrtGlobalLiveBlocks();
  PGEHANDLE inst = PGEInit(1 + r.W() % 512, 1 + r.W() % 400, static_cast<SHORT>(1 + r.B() % 64), 600, 106,
                           r.B() & 1 ? PGE_MODE_HOSTRASTER : static_cast<WORD>(r.B() % 5));
  if (!inst) {
    PGEAbortDoc(nullptr);
    return 0;
  }
  // The result isn't checked: the drawing calls that follow must cope with whatever state this
  // leaves.
  PGENewPage(0, inst);
  int steps = 0;
  while (r.n && steps++ < 200) {
    switch (r.B() % 20) {
      case 0: PGEMoveTo(r.C(), r.C(), inst); break;
      case 1: {
        PGEPoint p[6];
        const WORD n = static_cast<WORD>(1 + r.B() % 6);
        // n runs from 1 to 6, which p just holds. The braces fix the reading order, first
        // coordinate before second, so an input replays the same way.
        for (WORD i = 0; i < n; ++i) p[i] = {r.C(), r.C()};
        PGELinesTo(p, n, inst);
        break;
      }
      case 2: {
        PGEPoint p[3];
        for (auto& q : p) q = {r.C(), r.C()};
        PGEBezier3To(p, inst);
        break;
      }
      case 3: {
        // One box serves all three arc calls. Its corners and end points are unrelated values, so
        // reversed and empty boxes come up too.
        const PGEArcBox b{r.C(), r.C(), r.C(), r.C(), r.C(), r.C(), r.C(), r.C()};
        const uint8_t k = r.B() % 3;
        if (k == 0) PGEArcTo(&b, inst);
        else if (k == 1) PGEFanPath(&b, inst);
        else PGEBowPath(&b, inst);
        break;
      }
      case 4: {
        const PGEBox b{r.C(), r.C(), r.C(), r.C()};
        PGEEllipsePath(&b, inst);
        break;
      }
      case 5: PGERectPath(r.C(), r.C(), r.C(), r.C(), inst); break;
      case 6: PGEClosePath(inst); break;
      case 7: PGEFill(r.B() % 3, inst); break;
      case 8: PGEClip(r.B() % 3, inst); break;
      case 9: PGEClearClip(inst); break;
      case 10: PGEDotPaint(r.C(), r.C(), inst); break;
      case 11: PGEStroke(inst); break;
      case 12: {
        // Widths up to a few thousand: wider strokes of huge curves are
        // valid but slow (every chord a page-covering piece).
        const LONG w = r.B() < 240 ? r.B() % 40 : r.C() % 4000;
        // The remainder lies between -3999 and 3999, so negating it can't overflow and the width
        // passed is never negative.
        PGESetLineWidth(w < 0 ? -w : w, inst);
        break;
      }
      case 13: PGESetLineCap(r.B() % 4, inst); break;
      case 14: PGESetLineJoin(r.B() % 4, inst); break;
      case 15: PGESetMiterLimit(r.B() % 20, inst); break;
      case 16: {
        LONG d[4];
        const WORD n = static_cast<WORD>(r.B() % 5);
        // Dash lengths run from 1 to 60, so none is zero or negative here; n = 0 passes an empty
        // pattern.
        for (WORD i = 0; i < n; ++i) d[i] = 1 + r.B() % 60;
        PGESetLineDash(d, n, r.B(), inst);
        break;
      }
      case 17: {
        // The first four entries are small and may be zero or negative, so mirrored matrices and
        // ones that flatten everything to a line or point occur. The last two stay within 0 to
        // 399.
        const PGEMatrix m{static_cast<LONG>(r.B() % 7) - 3, static_cast<LONG>(r.B() % 5) - 2,
                          static_cast<LONG>(r.B() % 5) - 2, static_cast<LONG>(r.B() % 7) - 3,
                          static_cast<LONG>(r.W() % 400), static_cast<LONG>(r.W() % 400)};
        PGESetMatrix(&m, inst);
        break;
      }
      case 18: {
        // Pushes and pops are drawn independently, so a pop may come with nothing pushed, and
        // states may still be pushed when the run ends.
        const uint8_t k = r.B() % 4;
        if (k == 0) PGEPushGState(inst);
        else if (k == 1) PGEPopGState(inst);
        else if (k == 2) PGESetLogicalFunc(r.B(), inst);
        else PGESetLogicalFuncStroke(r.B() & 1 ? 160 : 240, inst);
        break;
      }
      default: {
        const PGERGB c{r.B(), r.B(), r.B()};
        PGESetColor(&c, inst);
        break;
      }
    }
  }
  // Closes the page whatever path, clip or pushed state the steps left behind, before PGEEnd tears
  // the instance down.
  PGEClosePage(inst);
  PGEEnd(inst);
  // Both counts are taken while the document is open, so only blocks from PGEInit onwards can make
  // them differ.
  if (KrtGlobalLiveBlocks() != liveBefore) std::abort();
  PGEAbortDoc(nullptr);
  return 0;
}
