// A 600 dpi A4 raster page through rendr40 in a whole job on the engine
// side of the device-driver interface: text-like content (lines of small
// black marks) and halftoned content (a page-sized gray picture the
// engine halftones), drawn and then sent through DrvSendPage from the page
// bitmap, or recorded and played band by band between DrvStartBanding and
// DrvNextBand, to EngWritePrinter. Beside them, in the same run, the floor:
// one memory copy of the page's bits and the shared run-length coder over
// the same bits in the strips the driver sends.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nt351/render/core/raster.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engsurf.h"
#include "platform/spooler/spooler.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"

#include "tools/common/benchroot.h"

namespace {

enum Content { kText, kHalftone };

KrtBenchFolder& Root() {
  static KrtBenchFolder f("page40bench");
  return f;
}

// A device context of rendr40 in raster mode on a printer of its own whose
// job goes to /dev/null; banded when the page bitmap is held to a quarter
// of the page.
struct Job {
  KRT_DDI_DRIVER* drv = nullptr;
  HANDLE printer = nullptr;
  KRT_DDI_PDEV* dc = nullptr;
  LONG width = 0, height = 0;
  explicit Job(bool banded) {
    Root();
    const char* name = "ZARVO KRT-4100 Advanced bench";
    drv = KrtDdiLoadDriver(u"rendr40.dll", DDI_DRIVER_VERSION_400);
    PRINTER_DEFAULTSA def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (drv == nullptr || !KrtCreatePrinter(name, "ZARVO KRT-4100 Advanced", "file:/dev/null") ||
        !OpenPrinterA(const_cast<LPSTR>(name), &printer, &def))
      return;
    // The model's default devmode, with raster graphics on.
    QVDEVMODE40 dm;
    std::memset(&dm, 0, sizeof dm);
    PQVMODELINFO40 model = QVGetModelInfo40(drv->module, 1);
    PQVFORMBASE40 base = model ? QVGetFormBase(drv->module, printer, model) : nullptr;
    const BOOL ok = base && QVGetDefDevmode(drv->module, &dm, model, printer, base);
    QV40Free(base);
    QV40Free(model);
    if (!ok) return;
    dm.featureFlags |= QV40F_RASTER | QV40F_COMPRESS;
    if (banded) KrtEngSetBitmapLimit(4760 / 8 * 1800);
    dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), nullptr, printer);
    KrtEngSetBitmapLimit(0);
    if (dc == nullptr || !KrtDdiStartDoc(dc, u"bench", nullptr)) {
      dc = nullptr;
      return;
    }
    width = static_cast<LONG>(dc->gdiinfo.ulHorzRes);
    height = static_cast<LONG>(dc->gdiinfo.ulVertRes);
  }
  ~Job() {
    if (dc) {
      KrtDdiEndDoc(dc);
      KrtDdiDisablePDEV(dc);
    }
    if (printer) ClosePrinter(printer);
    if (drv) KrtDdiUnloadDriver(drv);
  }
};

// Text-like content: lines of words of small black marks, 60 lines a
// page, as rectangles of a few pixels.
void DrawText(KRT_DDI_PDEV* dc, LONG w, LONG h) {
  std::mt19937 rng(42);
  KRT_DRAWSTYLE black{0, 0, TRUE, 0};
  for (LONG y = 150; y + 70 < h - 150; y += 100) {
    for (LONG x = 100; x < w - 100;) {
      const LONG word = 40 + static_cast<LONG>(rng() % 60);
      for (LONG k = 0; k < word && x < w - 100; k += 12, x += 12) {
        const LONG top = y + static_cast<LONG>(rng() % 20), bottom = y + 50 + static_cast<LONG>(rng() % 20);
        RECTL r{x, top, x + 6, bottom};
        KrtDdiRectangle(dc, &r, &black);
      }
      x += 30;
    }
  }
}

// Halftoned content: a gray ramp with noise over the whole page, at the
// page's own size.
const std::vector<BYTE>& Photo(LONG w, LONG h) {
  static std::vector<BYTE> g;
  if (!g.empty()) return g;
  g.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::mt19937 rng(5);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x)
      g[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          static_cast<BYTE>((x * 255 / w + y * 255 / h) / 2 + static_cast<LONG>(rng() % 9));
  return g;
}

void DrawPage(KRT_DDI_PDEV* dc, Content c, LONG w, LONG h) {
  if (c == kText) {
    DrawText(dc, w, h);
  } else {
    const std::vector<BYTE>& g = Photo(w, h);
    RECTL r{0, 0, w, h};
    KrtDdiImage(dc, &r, g.data(), w, h, w, 8);
  }
}

void BM_Page(benchmark::State& state, bool banded) {
  const Content c = static_cast<Content>(state.range(0));
  Job job(banded);
  if (job.dc == nullptr) {
    state.SkipWithError("rendr40 cannot print here");
    return;
  }
  if (c == kHalftone) Photo(job.width, job.height);
  for (auto _ : state) {
    if (!KrtDdiStartPage(job.dc)) break;
    DrawPage(job.dc, c, job.width, job.height);
    if (!KrtDdiSendPage(job.dc)) {
      state.SkipWithError("the page failed");
      break;
    }
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bands"] = banded ? 4 : 1;
}

void BM_SendPage(benchmark::State& state) { BM_Page(state, false); }
void BM_Banding(benchmark::State& state) { BM_Page(state, true); }

// The same page's bits once drawn (engine bits, 1 = white), for the floor.
const std::vector<BYTE>& Bits(Content c, LONG* w, LONG* h, LONG* stride) {
  static std::vector<BYTE> bits[2];
  static LONG W = 0, H = 0, S = 0;
  if (bits[c].empty()) {
    Job job(false);
    if (job.dc == nullptr) return bits[c];
    W = job.width;
    H = job.height;
    SURFOBJ* pso = KrtDdiSurface(job.dc);
    KrtDdiStartPage(job.dc);
    DrawPage(job.dc, c, W, H);
    S = pso->lDelta;
    const BYTE* p = static_cast<const BYTE*>(pso->pvScan0);
    bits[c].assign(p, p + static_cast<size_t>(S) * static_cast<size_t>(H));
    KrtDdiSendPage(job.dc);
  }
  *w = W;
  *h = H;
  *stride = S;
  return bits[c];
}

// One memory copy of the page's bits, then the shared run-length coder
// over them in the strips the driver sends.
void BM_MemcpyAndCompress(benchmark::State& state) {
  LONG w = 0, h = 0, stride = 0;
  const std::vector<BYTE>& page = Bits(static_cast<Content>(state.range(0)), &w, &h, &stride);
  if (page.empty()) {
    state.SkipWithError("rendr40 cannot print here");
    return;
  }
  std::vector<BYTE> copy(page.size());
  const LONG strip = QVStripRows(w, h);
  std::vector<BYTE> out(static_cast<size_t>(stride) * static_cast<size_t>(strip) * 2 + 64);
  size_t coded = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), page.data(), page.size());
    coded = 0;
    for (LONG y = 0; y < h; y += strip) {
      const WORD rows = static_cast<WORD>(h - y < strip ? h - y : strip);
      coded += QVCompImageToBuffer(&copy[static_cast<size_t>(y) * static_cast<size_t>(stride)], 0, stride,
                                   static_cast<WORD>(w), rows, out.data(), static_cast<DWORD>(out.size()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(page.size());
}

}  // namespace

BENCHMARK(BM_SendPage)->Arg(kText)->Arg(kHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Banding)->Arg(kText)->Arg(kHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyAndCompress)->Arg(kText)->Arg(kHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
