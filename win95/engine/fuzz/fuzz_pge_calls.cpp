// A sequence of PGE drawing calls from the input: transforms, the graphics
// state, screens, colours, paths, fills and strokes. Whatever the values, the
// engine answers with a status, stays inside its memory and frees every
// block by the end.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/globalmem.h"
#include "win95/engine/engine.h"

namespace {
// Source of every argument below, giving 0 once the input is used up. Coord() and Small()
// reinterpret the unsigned value as signed: 0xFFFF becomes -1 in the first, and 0x80 becomes -128
// in the second.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t B() { return n ? (--n, *p++) : 0; }
  uint16_t W() { return static_cast<uint16_t>(B() | (B() << 8)); }
  LONG Coord() { return static_cast<int16_t>(W()); }
  LONG Small() { return static_cast<int8_t>(B()); }
};
alignas(8) BYTE g_pool[1 << 15];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  static std::string out =
      std::string(std::getenv("KRT_ROOT") ? std::getenv("KRT_ROOT") : "/tmp") + "/fuzz_calls.prn";
  // Rewritten for each input, so the screen bitmaps taken from the pool don't depend on earlier
  // runs.
  for (size_t i = 0; i < sizeof g_pool; ++i) g_pool[i] = static_cast<BYTE>(i * 167 + (i >> 5));
  const LONG width = 1 + r.W() % 768, height = 1 + r.W() % 512;
  const SHORT rows = static_cast<SHORT>(1 + r.B() % 64);
  const uint8_t m = r.B();
  // The test by 3 comes first: m = 5 gives host raster, since 5 % 3 is 2, while m = 7 falls
  // through to 7 % 5, mode 2.
  const WORD mode = m % 3 == 2 ? PGE_MODE_HOSTRASTER : static_cast<WORD>(m % 5);
  // The top bit of the same byte m sets the resolution, so mode and resolution are not
  // independent. lpi may be anything from 0 to 255, zero included.
  const SHORT dpi = (m & 0x80) ? 600 : 300, lpi = static_cast<SHORT>(r.B());
  if (PGEStartDoc(0, "ZARVO KRT-4100 Advanced", "fuzz", out.c_str(), nullptr) != PGE_OK) return 0;
  const LONG liveBefore = KrtGlobalLiveBlocks();
  PGEHANDLE inst = PGEInit(width, height, rows, dpi, lpi, mode);
  if (!inst) {
    PGEAbortDoc(nullptr);
    return 0;
  }
  PGENewPage(0, inst);
  int steps = 0;
  while (r.n && steps++ < 300) {
    switch (r.B() % 26) {
      // Can ask for a page while another is still open, or after case 1 has closed it.
      case 0: PGENewPage(r.B() % 2, inst); break;
      case 1: PGEClosePage(inst); break;
      case 2: {
        // Zeros among the factors let singular matrices through, and the negative ones mirror;
        // later path calls run under whichever matrix was set last.
        static const LONG k[] = {0, 1, -1, 2, -2, 3};
        PGEMatrix mx{k[r.B() % 6], k[r.B() % 6], k[r.B() % 6], k[r.B() % 6], r.Coord(), r.Coord()};
        PGESetMatrix(&mx, inst);
        break;
      }
      case 3: PGEMoveTo(r.Coord(), r.Coord(), inst); break;
      case 4: {
        PGEPoint pts[8];
        // n reaches 8, exactly the size of pts, and 0 is a call with no points.
        const WORD n = static_cast<WORD>(r.B() % 9);
        for (WORD i = 0; i < n; ++i) pts[i] = PGEPoint{r.Coord(), r.Coord()};
        PGELinesTo(pts, n, inst);
        break;
      }
      case 5: PGEClosePath(inst); break;
      case 6: {
        PGESpan sp[6];
        const WORD n = static_cast<WORD>(r.B() % 7);
        // Spans aren't ordered: the two ends come straight from the input, so the second may lie
        // before the first, and spans may overlap.
        for (WORD i = 0; i < n; ++i) sp[i] = PGESpan{r.Coord(), r.Coord()};
        PGEScanLines(sp, r.Coord(), n, inst);
        break;
      }
      case 7: PGERectPath(r.Coord(), r.Coord(), r.Coord(), r.Coord(), inst); break;
      case 8: PGERoundRectPath(r.Coord(), r.Coord(), r.Coord(), r.Coord(), r.Small(), r.Small(), inst); break;
      case 9: PGENewPath(inst); break;
      case 10: PGEPushGState(inst); break;
      case 11: PGEPopGState(inst); break;
      case 12: PGESetLineWidth(r.B() % 40, inst); break;
      case 13: {
        LONG d[5];
        const WORD n = static_cast<WORD>(r.B() % 6);
        // Lengths lie between -128 and 127, so zero and negative dashes reach the engine, with an
        // offset that may be negative as well.
        for (WORD i = 0; i < n; ++i) d[i] = r.Small();
        PGESetLineDash(d, n, r.Coord(), inst);
        break;
      }
      case 14: PGESetLineCap(r.B() % 4, inst); break;
      case 15: PGESetLineJoin(r.B() % 4, inst); break;
      case 16: PGESetMiterLimit(r.Small(), inst); break;
      case 17: PGESetLogicalFunc(r.B(), inst); break;
      case 18: PGESetLogicalFuncStroke(r.B(), inst); break;
      case 19: {
        PGERGB c{r.B(), r.B(), r.B()};
        PGESetColor(&c, inst);
        break;
      }
      case 20: {
        if (r.B() & 1) {
          PGESetColorCorrection(nullptr, inst);
          break;
        }
        // Half the calls pass null instead of a curve. In the curve, the signed entries are scaled
        // to between -512 and 508 in steps of 4.
        PGEColorCurve cv{r.B(), r.Small() * 4, r.B(), r.Small() * 4, r.B(), r.Small() * 4, r.B(), r.Small() * 4};
        PGESetColorCorrection(&cv, inst);
        break;
      }
      case 21: {
        if (r.B() & 1) {
          PGESetScreen(nullptr, inst);
          break;
        }
        const LONG w = 1 + r.B() % 200, h = 1 + r.W() % 300;
        // The start moves up to 255 bytes into the pool, so bitmap data begins at odd addresses
        // too. The row size rounds up to whole bytes: a width of 9 gives 2.
        PGEBitmap bm{g_pool + r.B(), w, h, static_cast<WORD>((w + 7) / 8), static_cast<BYTE>(r.B() % 3 ? 1 : 8), 0,
                     0};
        PGESetScreen(&bm, inst);
        break;
      }
      case 22: PGEFill(r.B() % 2, inst); break;
      case 23: PGEStroke(inst); break;
      case 24: PGESealedPath(inst); break;
      default: PGENextBand(static_cast<SHORT>(r.B() % 4), inst); break;
    }
  }
  // Called with no PGEClosePage before it, so an open page, an unfinished path and pushed states
  // may all be left for it to release.
  PGEEnd(inst);
  // An abort here is what reports a leaked block to the fuzzer; call statuses in the loop are
  // ignored, since refusing a bad value is a valid answer.
  if (KrtGlobalLiveBlocks() != liveBefore) std::abort();
  PGEAbortDoc(nullptr);
  return 0;
}
