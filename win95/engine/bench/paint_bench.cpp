// Paint procedures on a 600 dpi A4 page in host-raster mode (every band a
// bitmap here): the photo's gray page screened into two planes, beside an
// SSE2 ordered dither of the same page as the floor, a rectangle in a gray
// pattern, spans, and a 1-bit source under a quarter turn. Bytes are page
// bytes painted (one plane).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tools/common/benchpages.h"
#include "tools/common/benchroot.h"
#include "win95/engine/drawstate.h"
#include "win95/engine/paint.h"
#include "win95/engine/pattern.h"

namespace {

constexpr LONG kWidth = 4960, kHeight = 7016;
constexpr int64_t kPageBytes = int64_t((kWidth + 31) / 32) * 4 * kHeight;

struct Job {
  PGEHANDLE inst = nullptr;
  Job() {
    const std::string out = KrtBenchRoot("pdlgen95bench") + "/paint_bench.prn";
    PGEStartDoc(0, "ZARVO KRT-4100 Advanced", "paint bench", out.c_str(), nullptr);
    inst = PGEInit(kWidth, kHeight, 128, 600, 106, PGE_MODE_HOSTRASTER);
  }
  ~Job() {
    if (inst) PGEEnd(inst);
    PGEAbortDoc(nullptr);
  }
};


template <typename F>
void RunPages(benchmark::State& state, F&& paint) {
  // A job of its own for each benchmark, ended before the next one starts
  // its own.
  Job job;
  PGEHANDLE inst = job.inst;
  if (!inst) {
    state.SkipWithError("no engine instance");
    return;
  }
  for (auto _ : state) {
    if (PGENewPage(0, inst) != PGE_OK) {
      state.SkipWithError("no page");
      return;
    }
    paint(inst, inst->current->page, inst->current->top);
    PGEDisposePage(inst);
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

// The photo's gray page screened: one to one (arg 1), and from a source of
// half the size enlarged twice (arg 2).
void BM_PaintGrayImage(benchmark::State& state) {
  const LONG scale = static_cast<LONG>(state.range(0));
  static std::vector<BYTE> half;
  const std::vector<BYTE>& photo = benchpages::PhotoGray();
  if (half.empty()) {
    half.resize(size_t(kWidth / 2) * (kHeight / 2));
    for (LONG y = 0; y < kHeight / 2; ++y)
      for (LONG x = 0; x < kWidth / 2; ++x) half[size_t(y) * (kWidth / 2) + x] = photo[size_t(2 * y) * kWidth + 2 * x];
  }
  const LONG sw = kWidth / scale, sh = kHeight / scale;
  SourceDescriptor src{scale == 1 ? photo.data() : half.data(), sw, sh, static_cast<SHORT>(sw), kRowsGray, 8};
  const LONG step = 0x10000 / scale;
  const LONG m[6] = {step, 0, 0, step, 0, 0};
  RunPages(state, [&](PGEHANDLE, PageObject* page, GraphicsState* gs) {
    PaintSetup(&src, m, gs, page);
    PaintArea(0, kWidth - 1, 0, kHeight - 1, page);
  });
}
BENCHMARK(BM_PaintGrayImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#if defined(__SSE2__)
// The floor of screening: the same gray page through an 8 x 8 ordered
// dither into one 1-bit page, 16 pixels at a time.
void BM_OrderedDitherFloor(benchmark::State& state) {
  const std::vector<BYTE>& photo = benchpages::PhotoGray();
  const LONG rowBytes = (kWidth + 31) / 32 * 4;
  std::vector<BYTE> out(size_t(rowBytes) * kHeight);
  static const BYTE bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                   {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                   {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                   {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  alignas(16) BYTE thresholds[8][16];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c) thresholds[r][c] = static_cast<BYTE>(bayer[r][c & 7] * 4 + 2);
  BYTE reversed[256];
  for (int i = 0; i < 256; ++i) {
    int v = 0;
    for (int b = 0; b < 8; ++b) v |= ((i >> b) & 1) << (7 - b);
    reversed[i] = static_cast<BYTE>(v);
  }
  for (auto _ : state) {
    for (LONG y = 0; y < kHeight; ++y) {
      const BYTE* g = photo.data() + size_t(y) * kWidth;
      BYTE* o = out.data() + size_t(y) * rowBytes;
      const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(thresholds[y & 7]));
      for (LONG x = 0; x + 16 <= kWidth; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const unsigned ink = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, t), t)));
        o[x / 8] = reversed[ink & 0xFF];
        o[x / 8 + 1] = reversed[ink >> 8];
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_OrderedDitherFloor)->Unit(benchmark::kMillisecond);
#endif

void BM_PaintPatternRect(benchmark::State& state) {
  RunPages(state, [&](PGEHANDLE inst, PageObject* page, GraphicsState* gs) {
    PGERGB gray{120, 120, 120};
    PGESetLogicalFunc(240, inst);
    PGESetColor(&gray, inst);
    PaintSetup(nullptr, nullptr, gs, page);
    PaintArea(0, kWidth - 1, 0, kHeight - 1, page);
  });
}
BENCHMARK(BM_PaintPatternRect)->Unit(benchmark::kMillisecond);

void BM_PaintPatternSpans(benchmark::State& state) {
  RunPages(state, [&](PGEHANDLE inst, PageObject* page, GraphicsState* gs) {
    PGERGB gray{120, 120, 120};
    PGESetLogicalFunc(240, inst);
    PGESetColor(&gray, inst);
    PaintSetup(nullptr, nullptr, gs, page);
    for (LONG y = 0; y < kHeight; ++y) PaintSpan(y % 97, kWidth - 1 - y % 89, y, page);
    FlushAllSpans(page);
  });
}
BENCHMARK(BM_PaintPatternSpans)->Unit(benchmark::kMillisecond);

void BM_PaintQuarterTurn(benchmark::State& state) {
  static std::vector<BYTE> bits;
  const LONG sw = kHeight, sh = kWidth, dwords = (sw + 31) / 32;
  if (bits.empty()) {
    bits.resize(size_t(dwords) * 4 * sh);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<BYTE>(i * 2654435761u >> 24);
  }
  SourceDescriptor src{bits.data(), sw, sh, static_cast<SHORT>(dwords), kRowsDwords, 1};
  const LONG m[6] = {0, 0x10000, -0x10000, 0, (kHeight - 1) << 16, 0};
  RunPages(state, [&](PGEHANDLE, PageObject* page, GraphicsState* gs) {
    PaintSetup(&src, m, gs, page);
    PaintArea(0, kWidth - 1, 0, kHeight - 1, page);
  });
}
BENCHMARK(BM_PaintQuarterTurn)->Unit(benchmark::kMillisecond);

}  // namespace
