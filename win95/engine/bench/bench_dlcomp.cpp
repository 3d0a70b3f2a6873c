// The display-list compressors on band-sized data: a sparse text-like band
// and a dense halftone-like band, in source bytes per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "win95/engine/dlcomp.h"

namespace {

constexpr LONG kDwords = 155;  // A4 at 600 dpi
constexpr LONG kRows = 64;

std::vector<BYTE> Band(bool dense) {
  std::mt19937 g(11);
  std::vector<BYTE> b(static_cast<size_t>(kDwords) * 4 * kRows, 0);
  for (LONG r = 0; r < kRows; ++r)
    for (LONG c = 0; c < kDwords * 4; ++c) {
      BYTE& v = b[static_cast<size_t>(r) * kDwords * 4 + c];
      if (dense) v = static_cast<BYTE>((r % 4 == 0 ? 0x88 : r % 4 == 2 ? 0x22 : 0) | (g() % 9 == 0 ? g() : 0));
      else v = (c / 40 + r / 12) % 3 == 0 && g() % 3 ? static_cast<BYTE>(g()) : 0;
    }
  return b;
}

void BM_RowCompress(benchmark::State& state) {
  const std::vector<BYTE> src = Band(state.range(0) != 0);
  const LONG cap = static_cast<LONG>(src.size() * 2);
  std::vector<BYTE> out(static_cast<size_t>(cap));
  for (auto _ : state) {
    LONG len = 0;
    benchmark::DoNotOptimize(RowCompress(src.data(), kDwords * 4, kRows, out.data(), cap, &len));
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_RowCompress)->Arg(0)->Arg(1);

void BM_BandCodec(benchmark::State& state) {
  const std::vector<BYTE> src = Band(state.range(0) != 0);
  const LONG cap = static_cast<LONG>(src.size() * 2);
  std::vector<BYTE> out(static_cast<size_t>(cap));
  for (auto _ : state) {
    LONG len = 0;
    benchmark::DoNotOptimize(BandCodecCompress(src.data(), kDwords * 32, kRows, out.data(), cap, &len));
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_BandCodec)->Arg(0)->Arg(1);

}  // namespace
