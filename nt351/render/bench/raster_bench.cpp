// Raster image compression on a 600 dpi A4 page (4960 x 7016 pixels): the
// run-length and row-delta forms of the 1-bit page in 96-row strips as the
// strip scan sends them, and the band compression of the 8-bit gray page
// in 64-row bands, each on the shared benchmark pages (text-like, an
// ordered-dither photo, random and blank).
// The driver's own road as well: the strip scan of the whole page (box,
// inversion and image commands) and the image output of each strip, into
// the channel and on to a spooler write that takes everything. memcpy of
// the same page is the limit; libtiff's PackBits encoder on the same rows
// is the well-known encoder of the run-length kind.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "nt351/render/core/dstband.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/gdi/engsurf.h"
#include "tools/common/benchpages.h"

#ifdef KRT_HAVE_TIFF
#include "tools/common/packbitspeer.h"
#endif

namespace {

constexpr int kW = 4960, kH = 7016, kStride = kW / 8, kStrip = 96, kBand = 64;

using benchpages::Content;
using benchpages::Gray;
using benchpages::Page;
static_assert(benchpages::kWidth == kW && benchpages::kHeight == kH && benchpages::kRowBytes == kStride);

void Report(benchmark::State& state, size_t bytes, size_t coded) {
  state.SetLabel(benchpages::kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(bytes);
}

template <DWORD (*Code)(const BYTE*, LONG, LONG, WORD, WORD, BYTE*, DWORD)>
void BM_Page(benchmark::State& state) {
  const std::vector<BYTE>& p = Page(static_cast<Content>(state.range(0)));
  std::vector<BYTE> out(static_cast<size_t>(kStride) * kStrip * 2 + 64);
  size_t coded = 0;
  for (auto _ : state) {
    coded = 0;
    for (int y = 0; y < kH; y += kStrip) {
      const WORD rows = static_cast<WORD>(kH - y < kStrip ? kH - y : kStrip);
      coded += Code(&p[static_cast<size_t>(y) * kStride], 0, kStride, kW, rows, out.data(),
                    static_cast<DWORD>(out.size()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, p.size(), coded);
}

void BM_RunLength(benchmark::State& state) { BM_Page<QVCompImageToBuffer>(state); }
void BM_RowDelta(benchmark::State& state) { BM_Page<QVRasterCompImageToBuffer>(state); }

void BM_Memcpy1bpp(benchmark::State& state) {
  const std::vector<BYTE>& p = Page(static_cast<Content>(state.range(0)));
  std::vector<BYTE> out(p.size());
  for (auto _ : state) {
    std::memcpy(out.data(), p.data(), p.size());
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, p.size(), p.size());
}

// The driver's road into its channel; the spooler write takes everything.
BOOL TakeAll(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  *written = n;
  return TRUE;
}

struct Driver {
  PQVPDEV351 pdev;
  Driver() {
    g_pfnQVWritePrinter = TakeAll;
    pdev = QVNewTestPDev();
    QVTestCompression(pdev, 1);
  }
  ~Driver() { QVFreeTestPDev(pdev); }
};

// Each 96-row strip of the page (printer bits, 1 = black) as one image.
void BM_OutputImage(benchmark::State& state) {
  const std::vector<BYTE>& p = Page(static_cast<Content>(state.range(0)));
  Driver d;
  for (auto _ : state) {
    for (int y = 0; y < kH; y += kStrip) {
      const WORD rows = static_cast<WORD>(kH - y < kStrip ? kH - y : kStrip);
      QVOutputImage(QVDevice(d.pdev), &p[static_cast<size_t>(y) * kStride], 0, kStride, kW, rows, 1,
                    QV_IMAGE_BITMAP);
    }
    QVFlushChnl(&d.pdev->chnl);
  }
  Report(state, p.size(), p.size());
}

// The strip scan of a finished page in engine bits (1 = white), which it
// inverts in place: the page is copied back, untimed, before each scan.
void BM_ScanStrips(benchmark::State& state) {
  const std::vector<BYTE>& p = Page(static_cast<Content>(state.range(0)));
  Driver d;
  HBITMAP bm = EngCreateBitmap(SIZEL{kW, kH}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  std::vector<BYTE> engine(p.size());
  for (size_t i = 0; i < p.size(); ++i) engine[i] = static_cast<BYTE>(~p[i]);
  for (auto _ : state) {
    state.PauseTiming();
    for (int y = 0; y < kH; ++y)
      std::memcpy(static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(so->lDelta) * y,
                  &engine[static_cast<size_t>(y) * kStride], kStride);
    state.ResumeTiming();
    QVScanStrips(QVDevice(d.pdev), so, kH, 0, 0);
    QVFlushChnl(&d.pdev->chnl);
  }
  Report(state, p.size(), p.size());
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

void BM_Band(benchmark::State& state) {
  const std::vector<BYTE>& g = Gray(static_cast<Content>(state.range(0)));
  const INT method = static_cast<INT>(state.range(1));
  std::vector<BYTE> out(QVDSTBandBufferSize(kW, kBand, kW, method));
  size_t coded = 0;
  for (auto _ : state) {
    coded = 0;
    for (int y = 0; y < kH; y += kBand) {
      const WORD rows = static_cast<WORD>(kH - y < kBand ? kH - y : kBand);
      LONG n = DSTBand(&g[static_cast<size_t>(y) * kW], out.data(), kW, rows, kW, method, TRUE);
      coded += n ? static_cast<size_t>(n) : static_cast<size_t>(rows) * kW;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, g.size(), coded);
}

void BM_Memcpy8bpp(benchmark::State& state) {
  const std::vector<BYTE>& g = Gray(static_cast<Content>(state.range(0)));
  std::vector<BYTE> out(g.size());
  for (auto _ : state) {
    std::memcpy(out.data(), g.data(), g.size());
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, g.size(), g.size());
}

#ifdef KRT_HAVE_TIFF
// PackBits through libtiff into memory: one strip of 96 rows at a time.
void BM_TiffPackBits(benchmark::State& state) {
  const std::vector<BYTE>& p = Page(static_cast<Content>(state.range(0)));
  size_t coded = 0;
  packbitspeer::MemFile m;
  m.data.reserve(p.size() + 4096);
  for (auto _ : state) {
    coded = packbitspeer::Code(&m, p.data(), kW, kH, kStride, kStrip);
    benchmark::DoNotOptimize(m.data.data());
  }
  Report(state, p.size(), coded);
}
BENCHMARK(BM_TiffPackBits)->ArgName("content")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Memcpy1bpp)->ArgName("content")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLength)->ArgName("content")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowDelta)->ArgName("content")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputImage)->ArgName("content")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanStrips)->ArgName("content")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy8bpp)->ArgName("content")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Band)->ArgNames({"content", "method"})->ArgsProduct({{0, 1, 2, 3}, {0, 1, 16}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
