// One path of n mutually crossing edges (a star polygon whose every edge
// crosses nearly every other) filled on a 600 dpi A4 page, even-odd: the
// engine's whole page (path, crossing search, sweep, bands, raster coding,
// spooler output) beside cairo filling the same path into a cleared 1-bit
// surface without antialiasing. The peak resident size of the process is
// reported with each run.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win95/engine/pge.h"

namespace {

constexpr LONG kWidth = 4960, kHeight = 7016;
constexpr const char* kPrinter = "ZARVO KRT-4100 Advanced";

// n odd: vertex i goes to i + (n - 1) / 2, so every edge crosses all but
// its two neighbours.
std::vector<PGEPoint> Star(int n) {
  std::vector<PGEPoint> v(static_cast<size_t>(n));
  const int step = (n - 1) / 2;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979 * static_cast<double>((static_cast<long>(i) * step) % n) / n;
    v[static_cast<size_t>(i)] = {static_cast<LONG>(kWidth / 2 + 2200 * std::sin(a)),
                                 static_cast<LONG>(kHeight / 2 - 2200 * std::cos(a))};
  }
  return v;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void EnsureRoot() {
  static std::string root;
  if (!root.empty() || std::getenv("KRT_ROOT")) return;
  char tmpl[] = "/tmp/krt-bench-XXXXXX";
  if (char* d = mkdtemp(tmpl)) {
    root = d;
    setenv("KRT_ROOT", d, 1);
  }
}

void BM_EngineCrossingStar(benchmark::State& state) {
  EnsureRoot();
  const std::vector<PGEPoint> v = Star(static_cast<int>(state.range(0)));
  long failures = 0;
  for (auto _ : state) {
    if (PGEStatusOf(PGEStartDoc(0, kPrinter, "bench", "/dev/null", nullptr)) != PGE_OK) {
      state.SkipWithError("no spooler job");
      return;
    }
    PGEHANDLE inst = PGEInit(kWidth, kHeight, 128, 600, 106, PGE_MODE_HOSTRASTER);
    if (!inst) {
      state.SkipWithError("no engine instance");
      PGEAbortDoc(nullptr);
      return;
    }
    PGENewPage(0, inst);
    PGEMoveTo(v[0].x, v[0].y, inst);
    for (size_t k = 1; k < v.size(); k += 16000)
      PGELinesTo(v.data() + k, static_cast<WORD>(std::min<size_t>(16000, v.size() - k)), inst);
    PGEClosePath(inst);
    failures += PGEStatusOf(PGEFill(PGE_FILL_EVENODD, inst)) != PGE_OK;
    PGEClosePage(inst);
    PGEEnd(inst);
    PGEEndDoc(nullptr);
  }
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["peakMB"] = PeakMegabytes();
}

void BM_CairoCrossingStar(benchmark::State& state) {
  const std::vector<PGEPoint> v = Star(static_cast<int>(state.range(0)));
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A1, kWidth, kHeight);
  for (auto _ : state) {
    cairo_surface_flush(surf);
    std::memset(cairo_image_surface_get_data(surf), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(surf)) * kHeight);
    cairo_surface_mark_dirty(surf);
    cairo_t* cr = cairo_create(surf);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_move_to(cr, v[0].x, v[0].y);
    for (size_t k = 1; k < v.size(); ++k) cairo_line_to(cr, v[k].x, v[k].y);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surf));
  }
  state.counters["peakMB"] = PeakMegabytes();
  cairo_surface_destroy(surf);
}

}  // namespace

BENCHMARK(BM_EngineCrossingStar)->Arg(201)->Arg(1001)->Arg(5001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoCrossingStar)->Arg(201)->Arg(1001)->Arg(5001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCrossingStar)->Arg(20001)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoCrossingStar)->Arg(20001)->Iterations(1)->Unit(benchmark::kMillisecond);
