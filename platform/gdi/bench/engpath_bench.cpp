// The engine's own path drawing into a 600 dpi A4 page bitmap (1 bpp): a
// solid and a hatched fill of a page-sized star, a wide dashed stroke, and
// the same fill through a band-sized clip as a journal band draws it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/gdi/engpath.h"
#include "platform/gdi/engsurf.h"

namespace {

const LONG kW = 4760, kH = 6816;

PATHOBJ* Star() {
  PATHOBJ* ppo = KrtPathCreate();
  std::vector<POINTFIX> pts;
  for (int i = 0; i < 5; ++i) {
    const double a = i * 4 * M_PI / 5 - M_PI / 2;
    pts.push_back(POINTFIX{static_cast<FIX>((kW / 2 + 2300 * std::cos(a)) * 16),
                           static_cast<FIX>((kH / 2 + 3300 * std::sin(a)) * 16)});
  }
  KrtPathAddRecord(ppo, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, pts.data(), 5);
  return ppo;
}

struct Page {
  HBITMAP bm = EngCreateBitmap(SIZEL{kW, kH}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  ~Page() { EngDeleteSurface(reinterpret_cast<HSURF>(bm)); }
};

void Report(benchmark::State& state, const SURFOBJ* so) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * so->cjBits);
}

// The whole star filled with the brush (which the call deletes).
void FillStar(benchmark::State& state, BRUSHOBJ* brush, FLONG options) {
  Page page;
  PATHOBJ* star = Star();
  for (auto _ : state) benchmark::DoNotOptimize(EngFillPath(page.so, star, nullptr, brush, nullptr, 0x0D0D, options));
  Report(state, page.so);
  KrtBrushDelete(brush);
  EngDeletePath(star);
}

void BM_FillSolid(benchmark::State& state) { FillStar(state, KrtBrushCreateSolid(0x808080), 2); }
BENCHMARK(BM_FillSolid)->Unit(benchmark::kMillisecond);

void BM_FillHatch(benchmark::State& state) { FillStar(state, KrtBrushCreateHatch(HS_DIAGCROSS, 0, 0xFFFFFF), 1); }
BENCHMARK(BM_FillHatch)->Unit(benchmark::kMillisecond);

void BM_StrokeDashed(benchmark::State& state) {
  Page page;
  PATHOBJ* star = Star();
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  FLOAT_LONG dash[2] = {{.e = 60}, {.e = 20}};
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.elWidth.e = 12;
  la.iEndCap = ENDCAP_ROUND;
  la.iJoin = JOIN_ROUND;
  la.cstyle = 2;
  la.pstyle = dash;
  for (auto _ : state)
    benchmark::DoNotOptimize(EngStrokePath(page.so, star, nullptr, nullptr, black, nullptr, &la, 0x0D0D));
  Report(state, page.so);
  KrtBrushDelete(black);
  EngDeletePath(star);
}
BENCHMARK(BM_StrokeDashed)->Unit(benchmark::kMillisecond);

void BM_FillBand(benchmark::State& state) {
  Page page;
  PATHOBJ* star = Star();
  BRUSHOBJ* gray = KrtBrushCreateSolid(0x808080);
  const RECTL band{0, 3408, kW, 3408 + 852};
  CLIPOBJ* clip = KrtClipCreate(&band, 1, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(EngFillPath(page.so, star, clip, gray, nullptr, 0x0D0D, 2));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 852 * page.so->lDelta);
  KrtClipDelete(clip);
  KrtBrushDelete(gray);
  EngDeletePath(star);
}
BENCHMARK(BM_FillBand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
