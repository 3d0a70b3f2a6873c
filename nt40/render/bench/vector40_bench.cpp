// A dense 600 dpi vector page through rendr40's path entry points into
// channel bytes: filled polygons, filled curves and long dashed polylines
// under a clip path (path commands), and the same page in the figure
// commands, beside one memory copy of the page's bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt40/render/entries40.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/engpath.h"

namespace {

// Channel sink that discards the data and only adds its length to the int64_t behind ctx. It
// reports every byte as written, so the channel never sees a short write.
INT Count(void* ctx, const BYTE*, DWORD count, DWORD* written) {
  *static_cast<int64_t*>(ctx) += count;
  *written = count;
  return QV_SINK_TAKEN;
}

// Holds a hand-filled device record and the prebuilt paths, so timing Print() leaves out path
// construction. The sink keeps the address of bytes, so a Page must stay where it was constructed.
struct Page {
  QVPDEV40* rec = static_cast<QVPDEV40*>(std::calloc(1, sizeof(QVPDEV40)));
  SURFOBJ so{};
  int64_t bytes = 0;
  std::vector<PATHOBJ*> polygons, curves, polylines;
  BRUSHOBJ* gray = KrtBrushCreateSolid(0x808080);
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  CLIPOBJ* clip = nullptr;
  FLOAT_LONG dash[2] = {{.l = 6}, {.l = 3}};
  LINEATTRS la{};
  explicit Page(BYTE flags1) {
    rec->magic = QV40_PDEV_MAGIC;
    rec->flags1 = flags1;
    rec->geom.dpiX = rec->geom.dpiY = 600;
    rec->geom.printWidth = 4800;
    rec->geom.printHeight = 6800;
    rec->geom.grayLevels = 101;
    rec->geom.halftoneLevels = 6;
    rec->ovl.macroId = -1;
    QVDEV* dev = QVDevice40(rec);
    const QVCHNLSINK sink{Count, nullptr, &bytes};
    QVInitChnl(dev->chnl, rec->chnlBuffer, QV40_CHNL_SIZE, &sink);
    dev->chnl->jobId = 1;
    // The Drv entry points receive only the surface; dhpdev is their way back to the record.
    so.dhpdev = reinterpret_cast<DHPDEV>(rec);
    // With fl left at zero the line is cosmetic, so the width and the dash lengths are read
    // through the .l members as integers.
    la.elWidth.l = 1;
    la.cstyle = 2;
    la.pstyle = dash;
    // 3000 five-point polygons, 1000 closed curves of 4 segments, 100
    // polylines of 2000 points.
    for (int i = 0; i < 3000; ++i) {
      // FIX is 28.4 fixed point, hence the factor 16: i = 61 gives column 1, row 1, x = 1280, y =
      // 2080, which is pixel (80, 130). The offsets below are already in sixteenths, so 600 is
      // 37.5 pixels.
      const FIX x = (i % 60) * 80 * 16, y = (i / 60) * 130 * 16;
      const POINTFIX p[5] = {{x, y}, {x + 600, y + 50}, {x + 700, y + 900}, {x + 100, y + 1000}, {x, y}};
      PATHOBJ* ppo = KrtPathCreate();
      KrtPathAddRecord(ppo, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, p, 5);
      polygons.push_back(ppo);
    }
    for (int i = 0; i < 1000; ++i) {
      const FIX x = (i % 40) * 120 * 16, y = (i / 40) * 270 * 16;
      std::vector<POINTFIX> p{{x, y}};
      // A Bezier record needs one start point plus three per segment: 1 + 12 points make 4
      // segments. Each third point has k % 3 == 0 and so ends its segment back on the baseline y.
      for (int k = 1; k <= 12; ++k) p.push_back(POINTFIX{x + k * 100, y + (k % 3) * 400});
      PATHOBJ* ppo = KrtPathCreate();
      KrtPathAddRecord(ppo, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE | PD_BEZIERS, p.data(),
                       static_cast<ULONG>(p.size()));
      curves.push_back(ppo);
    }
    for (int i = 0; i < 100; ++i) {
      std::vector<POINTFIX> p;
      for (int k = 0; k < 2000; ++k) p.push_back(POINTFIX{(k * 2) * 16, (i * 60 + (k % 7) * 5) * 16});
      PATHOBJ* ppo = KrtPathCreate();
      KrtPathAddRecord(ppo, PD_BEGINSUBPATH | PD_ENDSUBPATH, p.data(), static_cast<ULONG>(p.size()));
      polylines.push_back(ppo);
    }
    // The middle band is 200 pixels narrower on each side, so the clip is no single rectangle and
    // cuts through shapes near the page edges.
    const RECTL rects[3] = {{0, 0, 4800, 3000}, {200, 3000, 4600, 6000}, {0, 6000, 4800, 6800}};
    clip = KrtClipCreate(rects, 3, nullptr);
  }
  ~Page() {
    for (auto* v : {&polygons, &curves, &polylines})
      for (PATHOBJ* p : *v) EngDeletePath(p);
    KrtClipDelete(clip);
    KrtBrushDelete(gray);
    KrtBrushDelete(black);
    // The channel is part of the record, so it must be released before the record is freed.
    QVFreeChnl(&rec->chnl);
    std::free(rec);
  }
  bool Print() {
    POINTL org{0, 0};
    bool ok = true;
    // &= does not short-circuit, so a path that returns FALSE does not keep the later ones from
    // being drawn.
    for (PATHOBJ* p : polygons) ok &= DrvFillPath(&so, p, clip, gray, &org, 0x0D0D, FP_ALTERNATEMODE) != FALSE;
    for (PATHOBJ* p : curves) ok &= DrvFillPath(&so, p, clip, black, &org, 0x0D0D, FP_ALTERNATEMODE) != FALSE;
    for (PATHOBJ* p : polylines) ok &= DrvStrokePath(&so, p, clip, nullptr, black, &org, &la, 0x0D0D) != FALSE;
    // Bytes still buffered reach Count only on a flush; without it the page's total would come out
    // short.
    QVFlushChnl(&rec->chnl);
    return ok;
  }
};

void Run(benchmark::State& state, BYTE flags1) {
  Page page(flags1);
  for (auto _ : state) {
    // Restarted for each page, so the value left after the loop is one page's size, which is then
    // multiplied by the iterations.
    page.bytes = 0;
    if (!page.Print()) state.SkipWithError("a path was refused");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));  // pages
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.bytes);
  state.counters["page_bytes"] = static_cast<double>(page.bytes);
}

void BM_VectorPagePathCommands(benchmark::State& state) { Run(state, QV40P1_CLIPPATH); }
BENCHMARK(BM_VectorPagePathCommands)->Unit(benchmark::kMillisecond);

void BM_VectorPageFigureCommands(benchmark::State& state) { Run(state, 0); }
BENCHMARK(BM_VectorPageFigureCommands)->Unit(benchmark::kMillisecond);

// The floor: one copy of as many bytes as the page with path commands sends.
void BM_MemcpyPageBytes(benchmark::State& state) {
  int64_t n = 0;
  {
    // The inner scope destroys the Page before the copy is timed; only its byte count is kept.
    Page page(QV40P1_CLIPPATH);
    page.Print();
    n = page.bytes;
  }
  std::vector<char> src(static_cast<size_t>(n), 'x'), dst(static_cast<size_t>(n));
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_MemcpyPageBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
