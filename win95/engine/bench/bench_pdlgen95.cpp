// Blitters and the raster row compressor on a 600 dpi A4 page (4960 x 7016
// pixels, 620 bytes a row), with memcpy of the same bytes for scale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "win95/engine/blit.h"
#include "win95/engine/engine.h"

namespace {

constexpr LONG kWidth = 4960, kHeight = 7016, kDwords = 155, kRowBytes = kDwords * 4;
constexpr size_t kPageBytes = static_cast<size_t>(kRowBytes) * kHeight;

enum Content { kText, kHalftone, kBlank };

const std::vector<BYTE>& PageContent(Content c) {
  static std::vector<BYTE> pages[3];
  std::vector<BYTE>& p = pages[c];
  if (!p.empty()) return p;
  p.assign(kPageBytes, 0);
  std::mt19937 rng(42);
  for (LONG y = 0; y < kHeight; ++y) {
    BYTE* row = p.data() + static_cast<size_t>(y) * kRowBytes;
    if (c == kText) {
      // Lines of 60 rows, 40 of them glyphs: short runs of ink between gaps.
      if (y % 60 >= 40 || y < 300 || y > kHeight - 300) continue;
      for (LONG x = 40; x < kRowBytes - 40; ++x)
        if (x % 7 < 5 && rng() % 5) row[x] = static_cast<BYTE>(rng() & rng());
    } else if (c == kHalftone) {
      static const BYTE cell[4] = {0x88, 0x22, 0x55, 0xAA};
      for (LONG x = 0; x < kRowBytes; ++x) row[x] = cell[(y + x / 64) % 4];
    }
  }
  return p;
}

struct Family {
  const char* name;
  BYTE rop;
};

void SetUpState(RasterState* rs, const DWORD* tile) {
  std::memset(rs, 0, sizeof *rs);
  rs->W = kDwords;
  rs->rows = kHeight;
  rs->patternBits = reinterpret_cast<const BYTE*>(tile);
  rs->patternDwords = 4;
  rs->patternRows = 4;
  rs->currentPatternRow = rs->patternBits;
}

const DWORD kTile[16] = {0x88888888u, 0x22222222u, 0x55555555u, 0xAAAAAAAAu, 0x11111111u, 0x44444444u,
                         0x99999999u, 0x66666666u, 0x88888888u, 0x22222222u, 0x55555555u, 0xAAAAAAAAu,
                         0x11111111u, 0x44444444u, 0x99999999u, 0x66666666u};

// Row blitter over every row of the page: source = the text page, shifted by
// `shift` pixels with ragged edges when unaligned.
void BM_RowBlit(benchmark::State& state, BYTE rop, int shift) {
  const std::vector<BYTE>& src = PageContent(kText);
  std::vector<BYTE> dst(PageContent(kHalftone));
  RasterState rs;
  SetUpState(&rs, kTile);
  const LONG n = shift ? kDwords - 1 : kDwords;
  rs.shift = static_cast<BYTE>(shift);
  rs.leftEdge = shift ? 3 : 0;
  rs.rightEdge = shift ? 5 : 0;
  const BlitRowProc proc = kRowBlit32[kRopMap[rop]];
  for (auto _ : state) {
    BlitDest d{dst.data(), 0, 0};
    rs.currentPatternRow = rs.patternBits;
    for (LONG y = 0; y < kHeight; ++y) {
      const BYTE* s = src.data() + static_cast<size_t>(y) * kRowBytes;
      BlitSource bs{s, n, s, n};
      proc(&bs, &d, &rs);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageBytes));
}

// Rectangle procedure over the whole page (pattern fills and constant fills).
void BM_RectBlit(benchmark::State& state, BYTE rop) {
  std::vector<BYTE> dst(PageContent(kHalftone));
  RasterState rs;
  SetUpState(&rs, kTile);
  rs.leftEdge = 3;
  rs.rightEdge = 7;
  const BlitRectProc proc = kRectBlit[kRopMap[rop]];
  for (auto _ : state) {
    BlitDest d{dst.data(), 1, 0};
    proc(kHeight, kDwords, &d, &rs);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageBytes));
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<BYTE>& src = PageContent(kText);
  std::vector<BYTE> dst(kPageBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kPageBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageBytes));
}

// The page compressed band by band (64-row bands), as raster output does.
void BM_RasterCompress(benchmark::State& state, Content c) {
  const std::vector<BYTE>& page = PageContent(c);
  const LONG R = 64;
  const LONG cap = R * kRowBytes;
  std::vector<BYTE> out(static_cast<size_t>(cap));
  int64_t coded = 0;
  for (auto _ : state) {
    coded = 0;
    for (LONG y = 0; y < kHeight; y += R) {
      LONG rows = y + R <= kHeight ? R : kHeight - y;
      LONG n = RasterCompress(out.data(), page.data() + static_cast<size_t>(y) * kRowBytes, kRowBytes, rows,
                              rows * kRowBytes);
      coded += n < 0 ? rows * kRowBytes : n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageBytes));
  state.counters["pages"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(kPageBytes);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, copy_S_aligned, 0xCC, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, copy_S_shifted, 0xCC, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, or_DSa_shifted, 0x88, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, and_DSo_shifted, 0xEE, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, xor_DSx_shifted, 0x66, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, pattern_PSDPxax_shifted, 0xB8, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectBlit, fill_ink, 0x00)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectBlit, invert_Dn, 0x55)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectBlit, pattern_P, 0xF0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectBlit, pattern_DPx, 0x5A)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterCompress, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterCompress, halftone, kHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterCompress, blank, kBlank)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
