// The engine's bit-block transfer onto a 600 dpi A4 page bitmap (1 bpp) for
// the operations outside the solid pattern fill: a source ANDed onto the
// page, a gray brush XORed onto it, a source copied through a mask, and an
// 8-bit gray source copied onto it; and an 8-bit source ANDed onto an 8-bit
// page. Each a row at a time and, as it was, pixel by pixel; beside a
// memory copy of each page as the floor. Reported in pages per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gdi/brushobj.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"

namespace {

constexpr LONG kW = 4960, kH = 7016;

struct Page {
  HBITMAP bm;
  SURFOBJ* so;
  Page(ULONG fmt, BYTE seedByte) {
    bm = EngCreateBitmap(SIZEL{kW, kH}, 0, fmt, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(reinterpret_cast<HSURF>(bm));
    uint32_t seed = seedByte;
    BYTE* bits = static_cast<BYTE*>(so->pvScan0);
    for (size_t i = 0; i < so->cjBits; ++i) {
      seed = seed * 1103515245u + 12345u;
      bits[i] = static_cast<BYTE>(seed >> 16);
    }
  }
  ~Page() {
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  }
};

Page& Target() {
  static Page p(BMF_1BPP, 1);
  return p;
}
Page& Source() {
  static Page p(BMF_1BPP, 2);
  return p;
}
Page& Mask() {
  static Page p(BMF_1BPP, 3);
  return p;
}
Page& Gray() {
  static Page p(BMF_8BPP, 4);
  return p;
}
Page& GrayTarget() {
  static Page p(BMF_8BPP, 5);
  return p;
}

void Pages(benchmark::State& state) {
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Copy(benchmark::State& state, const Page& from) {
  std::vector<BYTE> to(from.so->cjBits);
  for (auto _ : state) {
    std::memcpy(to.data(), from.so->pvScan0, to.size());
    benchmark::DoNotOptimize(to.data());
  }
  Pages(state);
}

void BM_MemcpyPage(benchmark::State& state) { Copy(state, Source()); }
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMillisecond);

void BM_MemcpyGrayPage(benchmark::State& state) { Copy(state, Gray()); }
BENCHMARK(BM_MemcpyGrayPage)->Unit(benchmark::kMillisecond);

// state.range(0): 1 the pixel-by-pixel road.
void Blt(benchmark::State& state, SURFOBJ* src, SURFOBJ* mask, BRUSHOBJ* pbo, ULONG rop4,
         SURFOBJ* target = Target().so) {
  KrtEngBltByPixel(state.range(0) ? TRUE : FALSE);
  RECTL r{0, 0, kW, kH};
  POINTL zero{0, 0};
  for (auto _ : state) {
    EngBitBlt(target, src, mask, nullptr, nullptr, &r, &zero, &zero, pbo, &zero, rop4);
    benchmark::DoNotOptimize(target->pvScan0);
  }
  KrtEngBltByPixel(FALSE);
  Pages(state);
}

void BM_SrcAndPage(benchmark::State& state) { Blt(state, Source().so, nullptr, nullptr, 0x8888); }
BENCHMARK(BM_SrcAndPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GrayPatInvertPage(benchmark::State& state) {
  BRUSHOBJ* brush = KrtBrushCreateSolid(0x808080);
  Blt(state, nullptr, nullptr, brush, 0x5A5A);
  KrtBrushDelete(brush);
}
BENCHMARK(BM_GrayPatInvertPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MaskedCopyPage(benchmark::State& state) { Blt(state, Source().so, Mask().so, nullptr, 0xAACC); }
BENCHMARK(BM_MaskedCopyPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GraySourceCopyPage(benchmark::State& state) { Blt(state, Gray().so, nullptr, nullptr, 0xCCCC); }
BENCHMARK(BM_GraySourceCopyPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GraySrcAndGrayPage(benchmark::State& state) {
  Blt(state, Gray().so, nullptr, nullptr, 0x8888, GrayTarget().so);
}
BENCHMARK(BM_GraySrcAndGrayPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
