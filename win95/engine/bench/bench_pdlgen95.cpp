// Blitters and the raster row compressor on a 600 dpi A4 page (4960 x 7016
// pixels, 620 bytes a row), with memcpy of the same bytes for scale and,
// where libtiff is there, its PackBits encoder on the same pages in the same
// 64-row pieces as the peer of the row compressor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef KRT_HAVE_TIFF
#include "tools/common/packbitspeer.h"
#endif

#include "tools/common/benchpages.h"
#include "win95/engine/blit.h"
#include "win95/engine/engine.h"

namespace {

using benchpages::Content;
using benchpages::kBlank;
using benchpages::kPhoto;
using benchpages::kRandom;
using benchpages::kText;
using benchpages::Page;

// Times the row and rectangle blitters, the band compressor and, where libtiff is built in, its
// PackBits encoder, one whole page in memory per iteration. The blit benchmarks look a ROP3 code
// up in kRopMap, take the procedure from the table for their shape and run it with a RasterState
// from SetUpState over their own copy of the photo page. That copy is not restored between
// iterations, so each pass works on the result of the last. Throughput is counted in bytes of one
// uncompressed page throughout, which puts the figures on the same scale as BM_Memcpy.
constexpr LONG kHeight = benchpages::kHeight, kDwords = 155, kRowBytes = kDwords * 4;
constexpr size_t kPageBytes = benchpages::kPageBytes;
static_assert(kRowBytes == benchpages::kRowBytes);

const std::vector<BYTE>& PageContent(Content c) { return Page(c); }

struct Family {
  const char* name;
  BYTE rop;
};

// The state keeps the tile pointer without copying the tile, so the tile must outlive the calls
// made with rs. Clearing first leaves the shift and both edges at zero for callers that do not set
// them.
void SetUpState(RasterState* rs, const DWORD* tile) {
  std::memset(rs, 0, sizeof *rs);
  rs->W = kDwords;
  rs->rows = kHeight;
  rs->patternBits = reinterpret_cast<const BYTE*>(tile);
  rs->patternDwords = 4;
  rs->patternRows = 4;
  rs->currentPatternRow = rs->patternBits;
}

// Four rows of four dwords, as patternDwords and patternRows in SetUpState say; the last two rows
// repeat the first two.
const DWORD kTile[16] = {0x88888888u, 0x22222222u, 0x55555555u, 0xAAAAAAAAu, 0x11111111u, 0x44444444u,
                         0x99999999u, 0x66666666u, 0x88888888u, 0x22222222u, 0x55555555u, 0xAAAAAAAAu,
                         0x11111111u, 0x44444444u, 0x99999999u, 0x66666666u};

// Row blitter over every row of the page: source = the text page, shifted by
// `shift` pixels with ragged edges when unaligned.
void BM_RowBlit(benchmark::State& state, BYTE rop, int shift) {
  const std::vector<BYTE>& src = PageContent(kText);
  std::vector<BYTE> dst(PageContent(kPhoto));
  RasterState rs;
  SetUpState(&rs, kTile);
  // A shifted row spills into one more destination dword than it reads. With shift 7 and right
  // edge 5, the last of 154 source dwords still carries 2 pixels over, so 155 dwords are written,
  // exactly one page row; 155 source dwords would run into the next row.
  const LONG n = shift ? kDwords - 1 : kDwords;
  rs.shift = static_cast<BYTE>(shift);
  rs.leftEdge = shift ? 3 : 0;
  rs.rightEdge = shift ? 5 : 0;
  const BlitRowProc proc = kRowBlit32[kRopMap[rop]];
  for (auto _ : state) {
    BlitDest d{dst.data(), 0, 0};
    // The row procedure moves d.dest, the pattern row and currentPatternRow on after each row, so
    // all of them have to start afresh together for each page.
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
  std::vector<BYTE> dst(PageContent(kPhoto));
  RasterState rs;
  SetUpState(&rs, kTile);
  rs.leftEdge = 3;
  rs.rightEdge = 7;
  const BlitRectProc proc = kRectBlit[kRopMap[rop]];
  for (auto _ : state) {
    BlitDest d{dst.data(), 1, 0};
    // One call covers the page; the procedure works on local copies of the destination and pattern
    // pointers, so rs needs no reset between iterations.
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
      // 7016 rows make 109 bands of 64 and a last one of 40.
      LONG rows = y + R <= kHeight ? R : kHeight - y;
      LONG n = RasterCompress(out.data(), page.data() + static_cast<size_t>(y) * kRowBytes, kRowBytes, rows,
                              rows * kRowBytes);
      // The output limit passed in is the raw size of the band. A negative result is counted as
      // that raw size, so such a band adds to the ratio as if it were sent uncompressed.
      coded += n < 0 ? rows * kRowBytes : n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageBytes));
  state.counters["pages"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(kPageBytes);
}

#ifdef KRT_HAVE_TIFF
// PackBits through libtiff into memory, one 64-row strip at a time.
void BM_TiffPackBits(benchmark::State& state, Content c) {
  const std::vector<BYTE>& page = PageContent(c);
  size_t coded = 0;
  packbitspeer::MemFile m;
  // Reserved ahead of the timed loop to keep buffer growth out of the measurement.
  m.data.reserve(page.size() * 2 + 4096);
  for (auto _ : state) {
    coded = packbitspeer::Code(&m, page.data(), benchpages::kWidth, kHeight, kRowBytes, 64);
    benchmark::DoNotOptimize(m.data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageBytes));
  state.counters["pages"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(kPageBytes);
}
#endif

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, copy_S_aligned, 0xCC, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, copy_S_shifted, 0xCC, 7)->Unit(benchmark::kMillisecond);
// The names follow the ROP3 code, where 1 is white, while the blitters work with 1 as ink. So DSa
// (0x88) runs as D | S, and DSo (0xEE) below as D & S.
BENCHMARK_CAPTURE(BM_RowBlit, or_DSa_shifted, 0x88, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, and_DSo_shifted, 0xEE, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, xor_DSx_shifted, 0x66, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowBlit, pattern_PSDPxax_shifted, 0xB8, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectBlit, fill_ink, 0x00)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectBlit, invert_Dn, 0x55)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectBlit, pattern_P, 0xF0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectBlit, pattern_DPx, 0x5A)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterCompress, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterCompress, photo, kPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterCompress, random, kRandom)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterCompress, blank, kBlank)->Unit(benchmark::kMillisecond);
#ifdef KRT_HAVE_TIFF
BENCHMARK_CAPTURE(BM_TiffPackBits, text, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffPackBits, photo, kPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffPackBits, random, kRandom)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffPackBits, blank, kBlank)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
