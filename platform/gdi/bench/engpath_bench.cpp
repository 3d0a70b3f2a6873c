// The engine's own path drawing into a 600 dpi A4 page bitmap (1 bpp): a
// solid and a hatched fill of a page-sized star, a wide dashed stroke, and
// the same fill through a band-sized clip as a journal band draws it; the
// gray star as a drawing request; a page of 10,000 small closed shapes
// recorded in a journal and played band by band. Beside them cairo fills
// the same star into a cleared 1-bit surface without antialiasing.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/engdraw.h"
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

// The star's points, page pixels.
std::vector<KrtPathPoint> StarPoints() {
  std::vector<KrtPathPoint> pts;
  for (int i = 0; i < 5; ++i) {
    const double a = i * 4 * M_PI / 5 - M_PI / 2;
    pts.push_back(KrtPathPoint{kW / 2 + 2300 * std::cos(a), kH / 2 + 3300 * std::sin(a), i ? KRT_PT_LINE : KRT_PT_MOVE});
  }
  pts.push_back(KrtPathPoint{0, 0, KRT_PT_CLOSE});
  return pts;
}

// The gray star as the application's drawing request.
void BM_DrawOpGrayStar(benchmark::State& state) {
  Page page;
  KrtDrawOp op;
  op.kind = KRT_DRAW_PATH;
  op.path = StarPoints();
  op.fill = TRUE;
  op.fillGray = 128;
  for (auto _ : state) benchmark::DoNotOptimize(KrtEngDrawOp(page.so, op, POINTL{0, 0}, nullptr));
  Report(state, page.so);
}
BENCHMARK(BM_DrawOpGrayStar)->Unit(benchmark::kMillisecond);

// The peer: cairo's fill of the same star into a 1-bit surface cleared
// with memset, no antialiasing.
void BM_CairoStar(benchmark::State& state) {
  cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A1, kW, kH);
  const std::vector<KrtPathPoint> pts = StarPoints();
  for (auto _ : state) {
    cairo_surface_flush(cs);
    std::memset(cairo_image_surface_get_data(cs), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(cs)) * static_cast<size_t>(kH));
    cairo_surface_mark_dirty(cs);
    cairo_t* cr = cairo_create(cs);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const KrtPathPoint& p : pts) {
      if (p.type == KRT_PT_MOVE) cairo_move_to(cr, p.x, p.y);
      else if (p.type == KRT_PT_LINE) cairo_line_to(cr, p.x, p.y);
      else cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(cs);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(cs));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * cairo_image_surface_get_stride(cs) * kH);
  cairo_surface_destroy(cs);
}
BENCHMARK(BM_CairoStar)->Unit(benchmark::kMillisecond);

// 10,000 small closed shapes (gray triangles and outlined squares) over the
// page, recorded in a journal and played into eight bands.
void BM_JournalShapes10k(benchmark::State& state) {
  const LONG bandH = kH / 8;
  HBITMAP bm = EngCreateBitmap(SIZEL{kW, bandH}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* band = EngLockSurface(reinterpret_cast<HSURF>(bm));
  HSURF journal = EngCreateJournal(SIZEL{kW, kH}, BMF_1BPP);
  SURFOBJ* js = EngLockSurface(journal);
  EngStartBandPage(js);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(20, kW - 80), y(20, kH - 80);
  for (int i = 0; i < 10000; ++i) {
    const double px = x(rng), py = y(rng);
    KrtDrawOp op;
    op.kind = KRT_DRAW_PATH;
    if (i % 2) {
      op.path = {{px, py, KRT_PT_MOVE}, {px + 40, py + 10, KRT_PT_LINE}, {px + 12, py + 45, KRT_PT_LINE},
                 {0, 0, KRT_PT_CLOSE}};
      op.fill = TRUE;
      op.fillGray = static_cast<BYTE>(i * 37);
    } else {
      op.path = {{px, py, KRT_PT_MOVE}, {px + 30, py, KRT_PT_LINE}, {px + 30, py + 30, KRT_PT_LINE},
                 {px, py + 30, KRT_PT_LINE}, {0, 0, KRT_PT_CLOSE}};
      op.penWidth = 2;
    }
    KrtEngDispatch(js, op, POINTL{0, 0}, nullptr);
  }
  for (auto _ : state) {
    for (LONG top = 0; top < kH; top += bandH) {
      EngEraseSurface(band, nullptr, 1);
      RECTL rc{0, top, kW, top + bandH};
      benchmark::DoNotOptimize(EngPlayJournal(band, js, &rc));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * band->cjBits * 8);
  EngDeleteSurface(journal);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}
BENCHMARK(BM_JournalShapes10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
