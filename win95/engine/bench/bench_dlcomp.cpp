// The display-list compressors on band-sized data: a 64-row band from the
// middle of each shared benchmark page (text-like, ordered-dither photo,
// random, blank), in source bytes per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "tools/common/benchpages.h"
#include "win95/engine/dlcomp.h"

namespace {

constexpr LONG kDwords = 155;  // A4 at 600 dpi
constexpr LONG kRows = 64;
// Ties the width here to the shared pages: 155 dwords are 620 bytes a row. Were they to differ,
// Band would still copy whole page rows but the compressors would split them wrongly.
static_assert(kDwords * 4 == benchpages::kRowBytes);

std::vector<BYTE> Band(benchmark::State& state) {
  const auto c = static_cast<benchpages::Content>(state.range(0));
  state.SetLabel(benchpages::kNames[c]);
  const std::vector<uint8_t>& page = benchpages::Page(c);
  // Starts at the page's middle row and copies 64 rows, 64 * 620 = 39680 bytes.
  const size_t from = static_cast<size_t>(benchpages::kHeight / 2) * benchpages::kRowBytes;
  return std::vector<BYTE>(page.begin() + static_cast<std::ptrdiff_t>(from),
                           page.begin() + static_cast<std::ptrdiff_t>(from + static_cast<size_t>(kRows) * benchpages::kRowBytes));
}

void BM_RowCompress(benchmark::State& state) {
  const std::vector<BYTE> src = Band(state);
  // Twice the source size leaves room for data that grows when coded. The buffer is allocated
  // before the loop, so its cost is not timed.
  const LONG cap = static_cast<LONG>(src.size() * 2);
  std::vector<BYTE> out(static_cast<size_t>(cap));
  for (auto _ : state) {
    LONG len = 0;
    benchmark::DoNotOptimize(RowCompress(src.data(), kDwords * 4, kRows, out.data(), cap, &len));
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_RowCompress)->DenseRange(0, 3);

void BM_BandCodec(benchmark::State& state) {
  const std::vector<BYTE> src = Band(state);
  const LONG cap = static_cast<LONG>(src.size() * 2);
  std::vector<BYTE> out(static_cast<size_t>(cap));
  for (auto _ : state) {
    LONG len = 0;
    // The width is given in pixels here, 155 * 32 = 4960, whereas RowCompress takes it in bytes.
    benchmark::DoNotOptimize(BandCodecCompress(src.data(), kDwords * 32, kRows, out.data(), cap, &len));
    benchmark::DoNotOptimize(len);
  }
  // Counts source bytes, so the rate does not depend on how well a page compresses.
  state.SetBytesProcessed(int64_t(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_BandCodec)->DenseRange(0, 3);

}  // namespace
