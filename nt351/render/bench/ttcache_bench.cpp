// The glyph writers on a dense 600 dpi A4 text page: 64 lines of 80
// characters in two faces at 10 points (about 5000 glyphs), as the engine's
// string and font objects hand them over. Three roads through the writers:
// download off (every glyph an image), the cache of model 1 at 4096 KB (288
// cells, a fresh document each page) and a cache of 4000 cells (a document
// whose pages reuse the cells). Beside them the engine's own FreeType
// rendering of the same text into a 1-bit page, the work the printer road
// replaces. Glyphs and pages per second; the channel's bytes are counted and
// dropped.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/ttcache.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/gdi/engsurf.h"
#include "platform/gdi/ttfont.h"

namespace {

constexpr LONG kW = 4760, kH = 6816, kEm = 83, kLines = 64, kPitch = 104;

unsigned long long g_bytes = 0;
BOOL Drop(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  g_bytes += n;
  *written = n;
  return TRUE;
}

std::vector<KrtDrawOp> PageOps() {
  static const char16_t* faces[2] = {u"DejaVu Sans", u"DejaVu Serif"};
  const std::u16string text =
      u"The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN JUGS 0123";
  std::vector<KrtDrawOp> ops;
  for (LONG i = 0; i < kLines; ++i) {
    KrtDrawOp op;
    op.kind = KRT_DRAW_TEXT;
    op.x = 120;
    op.y = 100 + i * kPitch;
    op.text = text.substr(static_cast<size_t>(i) % 7, 80);
    op.lf.lfHeight = -kEm;
    const char16_t* f = faces[i % 2];
    for (int k = 0; f[k]; ++k) op.lf.lfFaceName[k] = f[k];
    op.rect = RECTL{op.x, op.y, kW, op.y + kPitch};
    ops.push_back(op);
  }
  return ops;
}

struct Line {
  STROBJ* so;
  FONTOBJ* fo;
  std::vector<GLYPHPOS> glyphs;
};

const std::vector<Line>& Lines() {
  static std::vector<Line>* lines = [] {
    auto* v = new std::vector<Line>;
    for (const KrtDrawOp& op : PageOps()) {
      Line l{};
      l.so = KrtEngTextStrObj(op, POINTL{0, 0}, &l.fo);
      if (l.so == nullptr) continue;
      l.glyphs.assign(l.so->pgp, l.so->pgp + l.so->cGlyphs);
      v->push_back(std::move(l));
    }
    return v;
  }();
  return *lines;
}

size_t GlyphCount() {
  size_t n = 0;
  for (const Line& l : Lines()) n += l.glyphs.size();
  return n;
}

// A bare device of model 1 at 600 dpi on A4 whose channel drops its bytes.
PQVPDEV351 Device(bool download) {
  PQVPDEV351 p = QVNewTestPDev();
  p->page.xRes = p->page.yRes = 600;
  p->page.printWidth = kW;
  p->page.printHeight = kH;
  p->caps.caps1 = QV_CAP_COMPRESS | QV_CAP_TT_RESERVE_BLOCKS;
  p->job.rasterOption = 1;
  p->job.ttDownload = download ? 1 : 0;
  p->printerMemKB = p->modelMemKB = 4096;
  p->ttCacheKind = 2;
  g_pfnQVWritePrinter = Drop;
  return p;
}

void Page(PQVPDEV351 p) {
  QVDEV* dev = QVDevice(p);
  for (const Line& l : Lines())
    QVTTImageOut(dev, static_cast<ULONG>(l.glyphs.size()), const_cast<GLYPHPOS*>(l.glyphs.data()), l.fo, nullptr);
  QVFlushChnl(&p->chnl);
}

void Report(benchmark::State& state, unsigned long long bytes) {
  const double pages = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * GlyphCount()));
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(bytes) / pages;
}

void BM_WritersDownloadOff(benchmark::State& state) {
  PQVPDEV351 p = Device(false);
  g_bytes = 0;
  for (auto _ : state) Page(p);
  Report(state, g_bytes);
  QVFreeTestPDev(p);
}
BENCHMARK(BM_WritersDownloadOff)->Unit(benchmark::kMillisecond);

// Each page a new document: sized, filled and freed again.
void BM_WritersModel1Cache(benchmark::State& state) {
  PQVPDEV351 p = Device(true);
  g_bytes = 0;
  const QVTTSIZING sz{4096, 4096, 2, -1};
  for (auto _ : state) {
    QVTTSetUpCache(QVDevice(p), &sz);
    Page(p);
    QVTTFreeCache(&p->tt);
  }
  state.counters["cells"] = 288;
  Report(state, g_bytes);
  QVFreeTestPDev(p);
}
BENCHMARK(BM_WritersModel1Cache)->Unit(benchmark::kMillisecond);

// One document of many pages in a cache of 4000 cells: after the first page
// every glyph is a cell already there.
void BM_WritersLargeCacheReused(benchmark::State& state) {
  PQVPDEV351 p = Device(true);
  g_bytes = 0;
  const QVTTSIZING sz{65536, 4096, 1, -1};
  QVTTSetUpCache(QVDevice(p), &sz);
  p->tt.entryCount = 4000;
  Page(p);
  g_bytes = 0;
  for (auto _ : state) Page(p);
  state.counters["cells"] = static_cast<double>(p->tt.entryCount);
  Report(state, g_bytes);
  QVFreeTestPDev(p);
}
BENCHMARK(BM_WritersLargeCacheReused)->Unit(benchmark::kMillisecond);

// The engine's FreeType text of the same page into a 1-bit page bitmap.
void BM_EngineFreeTypeText(benchmark::State& state) {
  const std::vector<KrtDrawOp> ops = PageOps();
  HBITMAP bm = EngCreateBitmap(SIZEL{kW, kH}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  for (auto _ : state) {
    EngEraseSurface(so, nullptr, 1);
    for (const KrtDrawOp& op : ops) KrtEngDrawOp(so, op, POINTL{0, 0}, nullptr);
    benchmark::DoNotOptimize(so->pvBits);
  }
  Report(state, 0);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}
BENCHMARK(BM_EngineFreeTypeText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
