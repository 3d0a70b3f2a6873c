// A page of 6000 TrueType glyphs through rendr40's DrvTextOut in vector
// mode, in four or six realisations (two or three faces at two sizes each)
// as a job's later page finds the cache: with the download cache on (4096
// KB at 600 dpi: 288 cells, which the 196 distinct glyphs of four
// realisations fit and the 294 of six overflow, so that cells are freed
// and taken again in the order the lines need them) and off (every glyph
// an image). Counters: glyphs a second and the bytes a page sends. Beside
// them, in the same run, the floor: one memory copy of as many bytes as the
// page without the cache sends.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt40/render/pdev40.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engsurf.h"
#include "platform/gdi/ttfont.h"
#include "platform/spooler/spooler.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"

#include "tools/common/benchroot.h"
#include "nt40/render/bench/printer40.h"

namespace {

KrtBenchFolder& Root() {
  static KrtBenchFolder f("text40bench");
  return f;
}

constexpr ULONG kGlyphs = 6000;

// A vector-mode device context of rendr40, the cache on or off, its job
// going to /dev/null, and the page's strings made once by the engine.
struct Job {
  KRT_DDI_DRIVER* drv = nullptr;
  HANDLE printer = nullptr;
  KRT_DDI_PDEV* dc = nullptr;
  CLIPOBJ* clip = nullptr;
  BRUSHOBJ* black = nullptr;
  std::vector<std::pair<STROBJ*, FONTOBJ*>> strings;
  ULONG glyphs = 0;
  Job(bool cache, int realisations) {
    Root();
    const std::string name =
        std::string("ZARVO KRT-4100 Advanced text") + (cache ? "1-" : "0-") + std::to_string(realisations);
    QVDEVMODE40 dm;
    if (!KrtBenchPrinter40(name, &drv, &printer, &dm)) return;
    dm.featureFlags &= ~(QV40F_RASTER | QV40F_TTCACHE);
    if (cache) dm.featureFlags |= QV40F_TTCACHE;
    dm.fontSubst = 0;
    dm.dm.dmPrintQuality = 600;
    dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), nullptr, printer);
    if (dc == nullptr || !KrtDdiStartDoc(dc, u"bench", nullptr) || !KrtDdiStartPage(dc)) {
      dc = nullptr;
      return;
    }
    const LONG w = static_cast<LONG>(dc->gdiinfo.ulHorzRes), h = static_cast<LONG>(dc->gdiinfo.ulVertRes);
    const RECTL page{0, 0, w, h};
    clip = KrtClipCreate(nullptr, 0, &page);
    black = KrtBrushCreateSolid(0);
    const char16_t* faces[] = {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono"};
    const LONG ems[] = {36, 54};
    const std::u16string line = u"The quick brown fox jumps over the lazy dog 0123456789, PACK MY BOX!";
    LONG y = 80;
    for (int i = 0; glyphs < kGlyphs; ++i) {
      const LONG em = ems[i % 2];
      std::u16string text = line.substr(0, std::min<size_t>(line.size(), kGlyphs - glyphs));
      KrtDrawOp op;
      op.kind = KRT_DRAW_TEXT;
      op.x = 60;
      op.y = y;
      op.text = text;
      op.lf.lfHeight = -em;
      const char16_t* face = faces[(i / 2) % (realisations / 2)];
      for (int k = 0; face[k]; ++k) op.lf.lfFaceName[k] = face[k];
      op.rect = page;
      FONTOBJ* pfo = nullptr;
      STROBJ* s = KrtEngTextStrObj(op, POINTL{0, 0}, &pfo);
      if (s == nullptr) break;
      strings.emplace_back(s, pfo);
      glyphs += s->cGlyphs;
      y += em + 8;
      if (y > h - 80) y = 80;
    }
  }
  ~Job() {
    for (auto& s : strings) KrtEngFreeStrObj(s.first);
    if (clip) KrtClipDelete(clip);
    if (black) KrtBrushDelete(black);
    if (dc) {
      KrtDdiSendPage(dc);
      KrtDdiEndDoc(dc);
      KrtDdiDisablePDEV(dc);
    }
    if (printer) ClosePrinter(printer);
    if (drv) KrtDdiUnloadDriver(drv);
  }
  // The page's strings once; the bytes they sent.
  ULONG Page() {
    auto* rec = reinterpret_cast<QVPDEV40*>(dc->dhpdev);
    KrtEngWriteRecord(TRUE);
    SURFOBJ* so = KrtDdiSurface(dc);
    POINTL org{0, 0};
    for (auto& s : strings)
      KRT_DDI_FN(drv, DrvTextOut)(so, s.first, s.second, clip, nullptr, nullptr, black, nullptr, &org, 0x0D0D);
    QVFlushChnl(&rec->chnl);
    const ULONG n = KrtEngWrittenBytes(nullptr, 0);
    KrtEngWriteRecord(FALSE);
    return n;
  }
};

void Text(benchmark::State& state, bool cache) {
  Job job(cache, static_cast<int>(state.range(0)));
  if (job.dc == nullptr || job.glyphs < kGlyphs) {
    state.SkipWithError("no rendr40 device context or no TrueType font");
    return;
  }
  ULONG bytes = job.Page();  // the cache as a job's later pages find it
  for (auto _ : state) bytes = job.Page();
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(job.glyphs) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(bytes);
  if (cache) state.counters["cells"] = static_cast<double>(reinterpret_cast<QVPDEV40*>(job.dc->dhpdev)->tt.cellLimit);
}

void BM_TextCacheOn(benchmark::State& state) { Text(state, true); }
void BM_TextCacheOff(benchmark::State& state) { Text(state, false); }

// The floor: one copy of as many bytes as the page without the cache sends.
void BM_MemcpyFloor(benchmark::State& state) {
  ULONG n = 0;
  {
    Job job(false, 6);
    if (job.dc) n = job.Page();
  }
  std::vector<char> a(n ? n : 1, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}

BENCHMARK(BM_TextCacheOn)->ArgName("realisations")->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextCacheOff)->ArgName("realisations")->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
