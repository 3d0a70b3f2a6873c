// Full 600 dpi pages through rendr40's bit-block output in vector mode, on
// the engine side of the device-driver interface: a 24-bpp photograph
// through DrvBitBlt with Fineshade (a gray-scale image, row difference on
// a printer with raster operations, block transform on one without) and
// without (the engine halftones it onto the device surface, which sends
// the 1-bpp result), and a 1-bpp black-and-white page through the direct
// path. Beside them, in the same run, the floor: one memory copy of the
// photograph's bits.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nt40/render/pdev40.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engsurf.h"
#include "platform/spooler/spooler.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"

#include "tools/common/benchroot.h"

namespace {

KrtBenchFolder& Root() {
  static KrtBenchFolder f("blt40bench");
  return f;
}

enum Road { kGrayRop3, kGrayMix, kHalftone, kDirect };

// A vector-mode device context of rendr40 whose job goes to /dev/null.
struct Job {
  KRT_DDI_DRIVER* drv = nullptr;
  HANDLE printer = nullptr;
  KRT_DDI_PDEV* dc = nullptr;
  LONG width = 0, height = 0;
  explicit Job(Road road) {
    Root();
    const std::string name = "ZARVO KRT-4100 Advanced blt" + std::to_string(road);
    drv = KrtDdiLoadDriver(u"rendr40.dll", DDI_DRIVER_VERSION_400);
    PRINTER_DEFAULTSA def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (drv == nullptr || !KrtCreatePrinter(name.c_str(), "ZARVO KRT-4100 Advanced", "file:/dev/null") ||
        !OpenPrinterA(const_cast<LPSTR>(name.c_str()), &printer, &def))
      return;
    QVDEVMODE40 dm;
    std::memset(&dm, 0, sizeof dm);
    PQVMODELINFO40 model = QVGetModelInfo40(drv->module, 1);
    PQVFORMBASE40 base = model ? QVGetFormBase(drv->module, printer, model) : nullptr;
    const BOOL ok = base && QVGetDefDevmode(drv->module, &dm, model, printer, base);
    QV40Free(base);
    QV40Free(model);
    if (!ok) return;
    dm.featureFlags &= ~QV40F_RASTER;
    dm.featureFlags |= QV40F_COMPRESS;
    if (road == kGrayRop3 || road == kGrayMix)
      dm.featureFlags |= QV40F_FINESHADE;
    else
      dm.featureFlags &= ~QV40F_FINESHADE;
    dm.dm.dmPrintQuality = 600;
    dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), nullptr, printer);
    if (dc == nullptr || !KrtDdiStartDoc(dc, u"bench", nullptr)) {
      dc = nullptr;
      return;
    }
    // The record of a printer driven by background mode and brush
    // selection: its raster-operation flag cleared.
    auto* rec = reinterpret_cast<QVPDEV40*>(dc->dhpdev);
    if (road == kGrayMix) rec->flags1 &= static_cast<BYTE>(~QV40P1_ROP3);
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

// A photograph-like 24-bpp page: colour ramps with noise.
struct Bitmap {
  HBITMAP bm = nullptr;
  SURFOBJ* so = nullptr;
  Bitmap(LONG w, LONG h, ULONG format) {
    bm = EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr);
    so = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
  }
  ~Bitmap() {
    if (bm) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  }
};

void Photo(SURFOBJ* so) {
  std::mt19937 rng(5);
  const LONG w = so->sizlBitmap.cx, h = so->sizlBitmap.cy;
  for (LONG y = 0; y < h; ++y) {
    BYTE* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(so->lDelta) * y;
    for (LONG x = 0; x < w; ++x) {
      const LONG n = static_cast<LONG>(rng() % 9);
      row[3 * x] = static_cast<BYTE>(x * 255 / w / 2 + n);
      row[3 * x + 1] = static_cast<BYTE>(y * 255 / h / 2 + n);
      row[3 * x + 2] = static_cast<BYTE>((x + y) * 255 / (w + h) / 2 + n);
    }
  }
}

void Text(SURFOBJ* so) {
  std::mt19937 rng(7);
  const size_t n = static_cast<size_t>(so->lDelta) * static_cast<size_t>(so->sizlBitmap.cy);
  BYTE* p = static_cast<BYTE*>(so->pvScan0);
  for (size_t i = 0; i < n; ++i) p[i] = (rng() % 10) ? 0xFF : static_cast<BYTE>(rng());
}

void BM_Blit(benchmark::State& state) {
  const Road road = static_cast<Road>(state.range(0));
  Job job(road);
  if (job.dc == nullptr) {
    state.SkipWithError("rendr40 cannot print here");
    return;
  }
  Bitmap src(job.width, job.height, road == kDirect ? BMF_1BPP : BMF_24BPP);
  if (src.so == nullptr) {
    state.SkipWithError("no page bitmap");
    return;
  }
  if (road == kDirect)
    Text(src.so);
  else
    Photo(src.so);
  ULONG bw[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ xlo{0, XO_TABLE, 0, 0, 2, bw};
  SURFOBJ* dev = KrtDdiSurface(job.dc);
  for (auto _ : state) {
    if (!KrtDdiStartPage(job.dc)) break;
    RECTL r{0, 0, job.width, job.height};
    POINTL zero{0, 0};
    if (!KRT_DDI_FN(job.drv, DrvBitBlt)(dev, src.so, nullptr, nullptr, road == kDirect ? &xlo : nullptr, &r, &zero,
                                        nullptr, nullptr, &zero, 0xCCCC) ||
        !KrtDdiSendPage(job.dc)) {
      state.SkipWithError("the page failed");
      break;
    }
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One memory copy of the 24-bpp page.
void BM_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(4760) * 3 * 6800;
  std::vector<BYTE> a(n, 0x5A), b(n);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// 0: gray, row difference; 1: gray, block transform; 2: engine halftoning;
// 3: a 1-bpp page sent directly.
BENCHMARK(BM_Blit)->Arg(kGrayRop3)->Arg(kGrayMix)->Arg(kHalftone)->Arg(kDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
