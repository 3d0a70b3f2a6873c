// Paint procedures on a 600 dpi A4 page in host-raster mode (every band a
// bitmap here): a gray image screened into two planes, a rectangle in a gray
// pattern, spans, and a 1-bit source under a quarter turn. Bytes are page
// bytes painted (one plane).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "win95/engine/drawstate.h"
#include "win95/engine/paint.h"
#include "win95/engine/pattern.h"

namespace {

constexpr LONG kWidth = 4960, kHeight = 7016;
constexpr int64_t kPageBytes = int64_t((kWidth + 31) / 32) * 4 * kHeight;

struct Job {
  PGEHANDLE inst = nullptr;
  Job() {
    if (!std::getenv("KRT_ROOT")) {
      static std::string root = "/tmp/krt-bench-paint";
      setenv("KRT_ROOT", root.c_str(), 1);
    }
    const std::string out = std::string(std::getenv("KRT_ROOT")) + "/paint_bench.prn";
    PGEStartDoc(0, "ZARVO KRT-4100 Advanced", "paint bench", out.c_str(), nullptr);
    inst = PGEInit(kWidth, kHeight, 128, 600, 106, PGE_MODE_HOSTRASTER);
  }
  ~Job() {
    if (inst) PGEEnd(inst);
    PGEAbortDoc(nullptr);
  }
};

Job& TheJob() {
  static Job job;
  return job;
}

template <typename F>
void RunPages(benchmark::State& state, F&& paint) {
  PGEHANDLE inst = TheJob().inst;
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

void BM_PaintGrayImage(benchmark::State& state) {
  static std::vector<BYTE> samples;
  const LONG sw = kWidth / 2, sh = kHeight / 2;
  if (samples.empty()) {
    samples.resize(size_t(sw) * sh);
    for (LONG y = 0; y < sh; ++y)
      for (LONG x = 0; x < sw; ++x) samples[size_t(y) * sw + x] = static_cast<BYTE>((x + y) * 255 / (sw + sh));
  }
  SourceDescriptor src{samples.data(), sw, sh, static_cast<SHORT>(sw), kRowsGray, 8};
  const LONG m[6] = {0x8000, 0, 0, 0x8000, 0, 0};
  RunPages(state, [&](PGEHANDLE, PageObject* page, GraphicsState* gs) {
    PaintSetup(&src, m, gs, page);
    PaintArea(0, kWidth - 1, 0, kHeight - 1, page);
  });
}
BENCHMARK(BM_PaintGrayImage)->Unit(benchmark::kMillisecond);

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
