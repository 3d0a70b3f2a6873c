// Halftoning a full 600 dpi A4 page of 8-bit gray (4960 x 7016 pixels, the
// shared benchmark photo) to 1 bit: the engine's halftone stretch that the
// driver's halftone road asks for (screen, tone map of the colour
// adjustment, clip walk), and the driver's whole road onto the device
// surface (halftone, write-back through DrvCopyBits, image commands),
// beside an 8 x 8 ordered dither of the same page, a pixel at a time and,
// as the floor, sixteen pixels at a time with SSE2. Reported in pages per
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nt351/render/bitblt.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"
#include "tools/common/benchpages.h"

namespace {

constexpr LONG kW = 4960, kH = 7016;

// The shared benchmark photo's gray page on an engine surface.
SURFOBJ* GrayPage() {
  static SURFOBJ* so = nullptr;
  if (so) return so;
  static_assert(benchpages::kWidth == kW && benchpages::kHeight == kH);
  const std::vector<uint8_t>& photo = benchpages::PhotoGray();
  HBITMAP bm = EngCreateBitmap(SIZEL{kW, kH}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  for (LONG y = 0; y < kH; ++y)
    std::memcpy(static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(so->lDelta) * y,
                photo.data() + static_cast<size_t>(y) * kW, kW);
  return so;
}

SURFOBJ* OneBitPage() {
  static SURFOBJ* so = nullptr;
  if (so) return so;
  HBITMAP bm = EngCreateBitmap(SIZEL{kW, kH}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  return so;
}

void Pages(benchmark::State& state) {
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void BM_EngineHalftonePage(benchmark::State& state) {
  SURFOBJ* src = GrayPage();
  SURFOBJ* dst = OneBitPage();
  RECTL r{0, 0, kW, kH};
  COLORADJUSTMENT ca{};
  ca.caSize = sizeof ca;
  ca.caReferenceWhite = 10000;
  ca.caContrast = 10;
  POINTL org{0, 0};
  for (auto _ : state) {
    EngStretchBlt(dst, src, nullptr, nullptr, nullptr, &ca, &org, &r, &r, nullptr, HALFTONE);
    benchmark::DoNotOptimize(dst->pvScan0);
  }
  Pages(state);
}
BENCHMARK(BM_EngineHalftonePage)->Unit(benchmark::kMillisecond);

// The 8 x 8 Bayer matrix of the plain ordered dithers.
const BYTE bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                          {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                          {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                          {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// One threshold compare a pixel against an 8 x 8
// Bayer matrix, no tone map, no clip.
void BM_PlainOrderedDitherPage(benchmark::State& state) {
  SURFOBJ* src = GrayPage();
  SURFOBJ* dst = OneBitPage();
  for (auto _ : state) {
    for (LONG y = 0; y < kH; ++y) {
      const BYTE* s = static_cast<const BYTE*>(src->pvScan0) + static_cast<ptrdiff_t>(src->lDelta) * y;
      BYTE* d = static_cast<BYTE*>(dst->pvScan0) + static_cast<ptrdiff_t>(dst->lDelta) * y;
      const BYTE* t = bayer[y & 7];
      for (LONG x = 0; x < kW; x += 8) {
        BYTE b = 0;
        for (int k = 0; k < 8; ++k) b = static_cast<BYTE>((b << 1) | (s[x + k] > t[k] * 4 + 2 ? 1 : 0));
        d[x >> 3] = b;
      }
    }
    benchmark::DoNotOptimize(dst->pvScan0);
  }
  Pages(state);
}
BENCHMARK(BM_PlainOrderedDitherPage)->Unit(benchmark::kMillisecond);

#if defined(__SSE2__)
// The honest floor: the same 8 x 8 ordered dither sixteen pixels at a
// time with SSE2 (unsigned compare as signed after moving both sides by
// 128, the sign bits gathered and turned round into two bytes). It asks
// for the grays of the row three on as it goes, as the engine's halftone
// does, so that neither waits on memory where the other does not.
void BM_Sse2OrderedDitherPage(benchmark::State& state) {
  BYTE reverse[256];
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
    reverse[b] = static_cast<BYTE>(r);
  }
  __m128i thr[8];
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  for (int y = 0; y < 8; ++y) {
    BYTE t[16];
    for (int k = 0; k < 16; ++k) t[k] = static_cast<BYTE>(bayer[y][k & 7] * 4 + 2);
    thr[y] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)), bias);
  }
  SURFOBJ* src = GrayPage();
  SURFOBJ* dst = OneBitPage();
  for (auto _ : state) {
    for (LONG y = 0; y < kH; ++y) {
      const BYTE* s = static_cast<const BYTE*>(src->pvScan0) + static_cast<ptrdiff_t>(src->lDelta) * y;
      BYTE* d = static_cast<BYTE*>(dst->pvScan0) + static_cast<ptrdiff_t>(dst->lDelta) * y;
      const __m128i t = thr[y & 7];
      const BYTE* ahead = y + 3 < kH ? s + static_cast<ptrdiff_t>(src->lDelta) * 3 : nullptr;
      LONG x = 0;
      for (; x + 16 <= kW; x += 16) {
        if (ahead && (x & 63) == 0) _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)), bias);
        const int m = _mm_movemask_epi8(_mm_cmpgt_epi8(v, t));
        d[x >> 3] = reverse[m & 0xFF];
        d[(x >> 3) + 1] = reverse[(m >> 8) & 0xFF];
      }
      for (; x < kW; x += 8) {
        BYTE b = 0;
        for (int k = 0; k < 8; ++k) b = static_cast<BYTE>((b << 1) | (s[x + k] > bayer[y & 7][k] * 4 + 2 ? 1 : 0));
        d[x >> 3] = b;
      }
    }
    benchmark::DoNotOptimize(dst->pvScan0);
  }
  Pages(state);
}
BENCHMARK(BM_Sse2OrderedDitherPage)->Unit(benchmark::kMillisecond);
#endif

// The driver's halftone road for the page on the device surface: the
// engine halftones into a scratch page, hands it back through DrvCopyBits,
// and the driver sends it as 64 KB image strips into a channel whose
// output goes nowhere.
BOOL Discard(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  *written = n;
  return TRUE;
}

void BM_DriverHalftoneRoadPage(benchmark::State& state) {
  PQVPDEV351 pdev = QVNewTestPDev();
  QVTestCompression(pdev, 1);
  pdev->page.xRes = pdev->page.yRes = 600;
  pdev->page.printWidth = pdev->page.printHeight = 8000;
  pdev->pHT = QVNewTestHalftone();
  QVForgetGState(QVDevice(pdev));
  KRT_DDI_DRIVER drv{};
  drv.pfn[INDEX_DrvCopyBits] = reinterpret_cast<PFN>(&DrvCopyBits);
  KRT_DDI_PDEV dev{};
  dev.driver = &drv;
  dev.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  HSURF h = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{kW, kH}, BMF_24BPP);
  EngAssociateSurface(h, reinterpret_cast<HDEV>(&dev), HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS);
  SURFOBJ* target = EngLockSurface(h);
  g_pfnQVWritePrinter = Discard;
  SURFOBJ* src = GrayPage();
  RECTL r{0, 0, kW, kH};
  POINTL zero{0, 0};
  for (auto _ : state) {
    DrvBitBlt(target, src, nullptr, nullptr, nullptr, &r, &zero, nullptr, nullptr, &zero, 0xCCCC);
    QVFlushChnl(&pdev->chnl);
  }
  Pages(state);
  EngDeleteSurface(h);
  GlobalFree(pdev->pHT);
  QVFreeTestPDev(pdev);
}
BENCHMARK(BM_DriverHalftoneRoadPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
