// Fill and stroke of a dense vector page at 600 dpi (A4, 4960 x 7016): some
// thousands of polygons under both fill rules, closed Bezier shapes and
// ellipses, half of them under a clip, and long dashed strokes with every
// cap and join. The engine's figure is whole pages (paths, sweep, band
// lists, band rendering, raster compression, spooler output); beside it the
// same geometry filled and stroked into a memset-cleared 1-bit cairo surface
// without antialiasing, then coded band by band with the engine's raster
// row compression and written to a file, as the engine's job is. Then one
// path of many mutually crossing edges, beside cairo on the same footing.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/common/benchroot.h"
#include "win95/engine/engine.h"
#include "win95/engine/pge.h"

namespace {

constexpr LONG kWidth = 4960, kHeight = 7016;
constexpr const char* kPrinter = "ZARVO KRT-4100 Advanced";

struct Shape {
  int kind;  // 0 polygon, 1 closed Bezier shape, 2 ellipse
  WORD rule;
  std::vector<PGEPoint> pts;  // polygon vertices; Bezier: start then triples
  PGEBox box;
};

struct StrokeShape {
  std::vector<PGEPoint> pts;
  LONG width;
  WORD cap, join;
  std::vector<LONG> dash;
};

struct Scene {
  std::vector<Shape> shapes;  // the second half is drawn under the clip
  std::vector<PGEPoint> clip;
  std::vector<StrokeShape> strokes;
};

const Scene& TheScene() {
  static Scene s;
  if (!s.shapes.empty()) return s;
  std::mt19937 rng(1234);
  auto uni = [&](LONG lo, LONG hi) { return lo + static_cast<LONG>(rng() % static_cast<unsigned>(hi - lo)); };
  for (int i = 0; i < 3000; ++i) {
    Shape sh;
    sh.rule = static_cast<WORD>(i & 1);
    const LONG cx = uni(100, kWidth - 100), cy = uni(100, kHeight - 100), r = uni(10, 90);
    const int pick = i % 10;
    if (pick < 7) {
      sh.kind = 0;
      const int n = 3 + static_cast<int>(rng() % 8);
      for (int k = 0; k < n; ++k) sh.pts.push_back({cx + uni(-r, r), cy + uni(-r, r)});
    } else if (pick < 9) {
      sh.kind = 1;
      sh.pts.push_back({cx - r, cy});
      for (int k = 0; k < 4 * 3; ++k) sh.pts.push_back({cx + uni(-r, r), cy + uni(-r, r)});
      sh.pts.back() = {cx - r, cy};
    } else {
      sh.kind = 2;
      sh.box = {cx - r, cy - r / 2, cx + r, cy + r / 2};
    }
    s.shapes.push_back(sh);
  }
  // A star over the lower half of the page.
  for (int k = 0; k < 10; ++k) {
    const double a = k * 3.14159265 * 4 / 10;
    s.clip.push_back({static_cast<LONG>(kWidth / 2 + 2300 * std::sin(a)),
                      static_cast<LONG>(kHeight * 3 / 4 - 1700 * std::cos(a))});
  }
  const std::vector<LONG> dashes[3] = {{60, 30}, {20, 20, 80, 20}, {120, 40, 10, 40}};
  for (int i = 0; i < 270; ++i) {
    StrokeShape st;
    LONG x = uni(200, kWidth - 200), y = uni(200, kHeight - 200);
    for (int k = 0; k < 12; ++k) {
      st.pts.push_back({x, y});
      x = std::min(std::max(x + uni(-400, 400), 50), kWidth - 50);
      y = std::min(std::max(y + uni(-400, 400), 50), kHeight - 50);
    }
    st.width = 2 + i % 13;
    st.cap = static_cast<WORD>(i % 3);
    st.join = static_cast<WORD>((i / 3) % 3);
    st.dash = dashes[i % 3];
    s.strokes.push_back(st);
  }
  return s;
}

// Every job and file of the benchmark goes into the program's own state
// folder, removed at its end.
void EnsureRoot() { KrtBenchRoot("pdlgen95bench"); }

// The cairo peer's page surface, cleared with memset before each page (a
// cairo CLEAR paint would leave the surface in a state that slows every
// later fill).
void ClearSurface(cairo_surface_t* surf) {
  cairo_surface_flush(surf);
  std::memset(cairo_image_surface_get_data(surf), 0, static_cast<size_t>(cairo_image_surface_get_stride(surf)) * kHeight);
  cairo_surface_mark_dirty(surf);
}

// The cairo page as the engine's job ends one: each 128-row band coded with
// the engine's raster row compression (the band as it is when that does not
// make it smaller) and written to a file of the benchmark's state folder.
// Cairo's 1-bit pixels run from the low bit of each byte, the engine's from
// the high bit: the bytes are the same values mirrored, which code to the
// same lengths. False when the file cannot be written.
bool CodeAndWrite(cairo_surface_t* surf) {
  EnsureRoot();
  const char* root = std::getenv("KRT_ROOT");
  const std::string out = std::string(root ? root : ".") + "/bench-cairo.prn";
  cairo_surface_flush(surf);
  const BYTE* data = cairo_image_surface_get_data(surf);
  const LONG stride = cairo_image_surface_get_stride(surf), band = 128;
  static std::vector<BYTE> coded(static_cast<size_t>(stride) * band);
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (LONG y = 0; ok && y < kHeight; y += band) {
    const LONG rows = std::min<LONG>(band, kHeight - y);
    const BYTE* src = data + static_cast<size_t>(y) * stride;
    const LONG n = RasterCompress(coded.data(), src, stride, rows, rows * stride);
    const BYTE* w = n >= 0 ? coded.data() : src;
    const size_t len = n >= 0 ? static_cast<size_t>(n) : static_cast<size_t>(rows) * stride;
    ok = write(fd, w, len) == static_cast<ssize_t>(len);
  }
  // Made durable as the spooler makes a job's spool file before it delivers
  // it (the engine's job does that and a delivery besides).
  ok = ok && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

void PgePath(const Shape& sh, PGEHANDLE inst) {
  if (sh.kind == 2) {
    PGEEllipsePath(&sh.box, inst);
    return;
  }
  PGEMoveTo(sh.pts[0].x, sh.pts[0].y, inst);
  if (sh.kind == 0) {
    PGELinesTo(sh.pts.data() + 1, static_cast<WORD>(sh.pts.size() - 1), inst);
  } else {
    for (size_t k = 1; k + 2 < sh.pts.size(); k += 3) PGEBezier3To(&sh.pts[k], inst);
  }
  PGEClosePath(inst);
}

// Counts the fills and strokes that did not succeed (expected 0).
long g_failures = 0;

void Check(DWORD r) {
  if (PGEStatusOf(r) != PGE_OK) ++g_failures;
}

void DrawPge(const Scene& s, PGEHANDLE inst) {
  const size_t half = s.shapes.size() / 2;
  for (size_t i = 0; i < s.shapes.size(); ++i) {
    if (i == half) {
      PGEMoveTo(s.clip[0].x, s.clip[0].y, inst);
      PGELinesTo(s.clip.data() + 1, static_cast<WORD>(s.clip.size() - 1), inst);
      PGEClosePath(inst);
      Check(PGEClip(PGE_FILL_WINDING, inst));
    }
    PgePath(s.shapes[i], inst);
    Check(PGEFill(s.shapes[i].rule, inst));
  }
  PGEClearClip(inst);
  for (const StrokeShape& st : s.strokes) {
    PGESetLineWidth(st.width, inst);
    PGESetLineCap(st.cap, inst);
    PGESetLineJoin(st.join, inst);
    PGESetLineDash(st.dash.data(), static_cast<WORD>(st.dash.size()), 0, inst);
    PGEMoveTo(st.pts[0].x, st.pts[0].y, inst);
    PGELinesTo(st.pts.data() + 1, static_cast<WORD>(st.pts.size() - 1), inst);
    Check(PGEStroke(inst));
  }
}

// Whole engine pages, each drawn by `draw`, into a job written to a file
// of the benchmark's own state folder (never to a system path); false when
// the job or the instance cannot be had.
template <typename Draw>
bool EnginePages(benchmark::State& state, Draw&& draw) {
  EnsureRoot();
  const char* root = std::getenv("KRT_ROOT");
  const std::string out = std::string(root ? root : ".") + "/bench-job.prn";
  for (auto _ : state) {
    if (PGEStatusOf(PGEStartDoc(0, kPrinter, "bench", out.c_str(), nullptr)) != PGE_OK) {
      state.SkipWithError("no spooler job");
      return false;
    }
    PGEHANDLE inst = PGEInit(kWidth, kHeight, 128, 600, 106, PGE_MODE_HOSTRASTER);
    if (!inst) {
      state.SkipWithError("no engine instance");
      PGEAbortDoc(nullptr);
      return false;
    }
    PGENewPage(0, inst);
    draw(inst);
    PGEClosePage(inst);
    PGEEnd(inst);
    PGEEndDoc(nullptr);
  }
  return true;
}

void BM_EngineDenseVectorPage(benchmark::State& state) {
  const Scene& s = TheScene();
  if (!EnginePages(state, [&](PGEHANDLE inst) { DrawPge(s, inst); })) return;
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(g_failures);
}

void CairoPath(cairo_t* cr, const Shape& sh) {
  if (sh.kind == 2) {
    const double cx = (sh.box.left + sh.box.right) / 2.0, cy = (sh.box.top + sh.box.bottom) / 2.0;
    const double rx = (sh.box.right - sh.box.left) / 2.0, ry = (sh.box.bottom - sh.box.top) / 2.0;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979);
    cairo_restore(cr);
    cairo_close_path(cr);
    return;
  }
  cairo_move_to(cr, sh.pts[0].x, sh.pts[0].y);
  if (sh.kind == 0) {
    for (size_t k = 1; k < sh.pts.size(); ++k) cairo_line_to(cr, sh.pts[k].x, sh.pts[k].y);
  } else {
    for (size_t k = 1; k + 2 < sh.pts.size(); k += 3)
      cairo_curve_to(cr, sh.pts[k].x, sh.pts[k].y, sh.pts[k + 1].x, sh.pts[k + 1].y, sh.pts[k + 2].x, sh.pts[k + 2].y);
  }
  cairo_close_path(cr);
}

void BM_CairoDenseVectorPage(benchmark::State& state) {
  const Scene& s = TheScene();
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A1, kWidth, kHeight);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_tolerance(cr, 1.0);
  const cairo_line_cap_t caps[3] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  const cairo_line_join_t joins[3] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER};
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  for (auto _ : state) {
    ClearSurface(surf);
    const size_t half = s.shapes.size() / 2;
    for (size_t i = 0; i < s.shapes.size(); ++i) {
      if (i == half) {
        cairo_new_path(cr);
        cairo_move_to(cr, s.clip[0].x, s.clip[0].y);
        for (size_t k = 1; k < s.clip.size(); ++k) cairo_line_to(cr, s.clip[k].x, s.clip[k].y);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
      }
      CairoPath(cr, s.shapes[i]);
      cairo_set_fill_rule(cr, s.shapes[i].rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
    }
    cairo_reset_clip(cr);
    cairo_set_miter_limit(cr, 10.0);
    for (const StrokeShape& st : s.strokes) {
      cairo_set_line_width(cr, st.width);
      cairo_set_line_cap(cr, caps[st.cap]);
      cairo_set_line_join(cr, joins[st.join]);
      std::vector<double> d(st.dash.begin(), st.dash.end());
      cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), 0);
      cairo_move_to(cr, st.pts[0].x, st.pts[0].y);
      for (size_t k = 1; k < st.pts.size(); ++k) cairo_line_to(cr, st.pts[k].x, st.pts[k].y);
      cairo_stroke(cr);
    }
    if (!CodeAndWrite(surf)) {
      state.SkipWithError("the page file could not be written");
      break;
    }
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
}

// ---------------------------------------------------------------------------
// One path of n mutually crossing edges (a star polygon: n odd, vertex i
// goes to i + (n - 1) / 2, so every edge crosses all but its two
// neighbours) filled even-odd: the engine's whole page beside cairo filling
// the same path into a memset-cleared 1-bit surface without antialiasing,
// coded and written as the engine's page is. Each run reports its own peak
// resident size of the process.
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

// The process's peak resident size, set back to what is resident now before
// each run so that every run reports its own peak, not an earlier run's.
void ResetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

double PeakMegabytes() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

void BM_EngineCrossingStar(benchmark::State& state) {
  const std::vector<PGEPoint> v = Star(static_cast<int>(state.range(0)));
  ResetPeak();
  long failures = 0;
  const bool ran = EnginePages(state, [&](PGEHANDLE inst) {
    PGEMoveTo(v[0].x, v[0].y, inst);
    for (size_t k = 1; k < v.size(); k += 16000)
      PGELinesTo(v.data() + k, static_cast<WORD>(std::min<size_t>(16000, v.size() - k)), inst);
    PGEClosePath(inst);
    failures += PGEStatusOf(PGEFill(PGE_FILL_EVENODD, inst)) != PGE_OK;
  });
  if (!ran) return;
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["peakMB"] = PeakMegabytes();
}

void BM_CairoCrossingStar(benchmark::State& state) {
  const std::vector<PGEPoint> v = Star(static_cast<int>(state.range(0)));
  ResetPeak();
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A1, kWidth, kHeight);
  for (auto _ : state) {
    ClearSurface(surf);
    cairo_t* cr = cairo_create(surf);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_move_to(cr, v[0].x, v[0].y);
    for (size_t k = 1; k < v.size(); ++k) cairo_line_to(cr, v[k].x, v[k].y);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    if (!CodeAndWrite(surf)) {
      state.SkipWithError("the page file could not be written");
      break;
    }
  }
  state.counters["peakMB"] = PeakMegabytes();
  cairo_surface_destroy(surf);
}

}  // namespace

BENCHMARK(BM_EngineDenseVectorPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoDenseVectorPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCrossingStar)->Arg(201)->Arg(1001)->Arg(5001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoCrossingStar)->Arg(201)->Arg(1001)->Arg(5001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCrossingStar)->Arg(20001)->Arg(100001)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoCrossingStar)->Arg(20001)->Arg(100001)->Iterations(1)->Unit(benchmark::kMillisecond);
