// A bitmap watermark as large as a 600 dpi A4 page takes (size 100: the
// square 4800 x 4800 photo fitted to the shorter printable side, 4760 x 4760
// pixels), scaled on the host: the file read and converted, stretched and
// turned gray, and coded in bands into a channel whose output goes nowhere.
// Beside it the floor of one memory copy of the 8-bit page it makes.
// Reported in pages per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/stamp.h"
#include "tools/common/benchroot.h"
#include "nt351/render/tests/bmpwrite.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/spooler/spooler.h"
#include "settings/stamp.h"

namespace {

constexpr int kSide = 4800;
constexpr LONG kPageW = 4760, kPageH = 6816;

BOOL Discard(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  *written = n;
  return TRUE;
}

void Pages(benchmark::State& state, LONG side) {
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * side * side);
}

// The photo as an 8-bit file: smooth shading, a lit disc and fine texture
// over a gray palette. Written once into the program's folder.
const std::string& PhotoFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = KrtBenchRoot("stampbench") + "/photo.bmp";
  qvtest::BmpSpec b;
  b.bpp = 8;
  b.width = b.height = kSide;
  for (int i = 0; i < 256; ++i) b.palette.push_back(qvtest::Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
  b.index.resize(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double dx = (x - kSide / 2) / 1500.0, dy = (y - kSide / 2) / 1500.0, r2 = dx * dx + dy * dy;
      double v = 60 + 120.0 * x / kSide + 40 * std::sin(y / 90.0);
      if (r2 < 1) v = 255 * (0.2 + 0.8 * std::sqrt(1 - r2) * (0.6 - 0.4 * dx - 0.3 * dy));
      v += ((x * 7 + y * 13) % 17) - 8;
      b.index[static_cast<size_t>(y) * kSide + x] = static_cast<int>(std::fmin(255, std::fmax(0, v)));
    }
  if (!qvtest::WriteBmp(path, b)) path.clear();
  return path;
}

void BM_HostScaledBitmapWatermarkPage(benchmark::State& state) {
  const std::string& file = PhotoFile();
  if (file.empty()) {
    state.SkipWithError("the photo file cannot be written");
    return;
  }
  PQVPDEV351 pdev = QVNewTestPDev();
  pdev->caps.caps1 = QV_CAP_ROP_LOGIC;
  pdev->page.xRes = pdev->page.yRes = 600;
  pdev->page.printWidth = kPageW;
  pdev->page.printHeight = kPageH;
  QVForgetGState(QVDevice(pdev));
  auto* rec = reinterpret_cast<QVSTAMPREC*>(pdev->stamp);
  QVInitStampRec(rec);
  rec->kind = QVSTAMP_KIND_BITMAP;
  rec->size = 100;
  g_pfnQVWritePrinter = Discard;
  for (auto _ : state) {
    QVStampPrint(pdev, file.c_str());
    QVFlushChnl(&pdev->chnl);
  }
  Pages(state, kPageW);
  g_pfnQVWritePrinter = WritePrinter;
  QVFreeTestPDev(pdev);
}
BENCHMARK(BM_HostScaledBitmapWatermarkPage)->Unit(benchmark::kMillisecond);

void BM_MemcpyGrayPage(benchmark::State& state) {
  std::vector<BYTE> from(static_cast<size_t>(kPageW) * kPageW, 0x80), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Pages(state, kPageW);
}
BENCHMARK(BM_MemcpyGrayPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
