// The device-font writers on a dense 600 dpi A4 text page: 64 lines of 80
// characters in a fixed-pitch device font, written at the string's pitch,
// glyph by glyph, and bold in four passes, beside the floor of copying the
// same character bytes into the channel. Characters per second; the
// channel's bytes are counted and dropped.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/textout.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/spooler/spooler.h"

namespace {

constexpr LONG kLines = 64, kChars = 80, kPitch = 50, kLead = 100;

unsigned long long g_bytes = 0;
BOOL Drop(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  g_bytes += n;
  *written = n;
  return TRUE;
}

struct Page {
  IFIMETRICS ifi{};
  QVDEVFONT rec{};
  std::vector<std::vector<GLYPHPOS>> lines;
  std::vector<STROBJ> strs;
  std::string text;
  Page() {
    ifi.chFirstChar = 0x20;
    ifi.chLastChar = 0xFF;
    ifi.chDefaultChar = 0x20;
    ifi.jWinPitchAndFamily = FIXED_PITCH;
    rec = QVDEVFONT{1, 0, 0, &ifi, nullptr, 0};
    const std::string sample = "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN JUGS 0123456789";
    for (LONG l = 0; l < kLines; ++l) {
      std::vector<GLYPHPOS> g;
      for (LONG i = 0; i < kChars; ++i) {
        const BYTE c = static_cast<BYTE>(sample[static_cast<size_t>(l + i) % sample.size()]);
        g.push_back(GLYPHPOS{c, nullptr, POINTL{120 + i * kPitch, 100 + l * kLead}});
        text.push_back(static_cast<char>(c));
      }
      lines.push_back(std::move(g));
    }
    for (auto& g : lines) {
      STROBJ s{};
      s.cGlyphs = kChars;
      s.flAccel = SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL;
      s.ulCharInc = kPitch;
      s.pgp = g.data();
      strs.push_back(s);
    }
  }
};

PQVPDEV351 Device() {
  PQVPDEV351 p = QVNewTestPDev();
  g_pfnQVWritePrinter = Drop;
  return p;
}

void Run(benchmark::State& state, int road) {
  static Page page;
  PQVPDEV351 pdev = Device();
  FONTOBJ fo{};
  fo.flFontType = FO_TYPE_DEVICE | (road == 2 ? FO_SIM_BOLD : 0);
  QVDEV* dev = QVDevice(pdev);
  for (auto _ : state) {
    for (LONG l = 0; l < kLines; ++l) {
      GLYPHPOS* g = page.lines[static_cast<size_t>(l)].data();
      if (road == 1)
        QVPDWriteStrings(dev, kChars, g, &fo, &page.rec, &page.ifi, nullptr, nullptr);
      else
        QVPDFastWriteStrings(dev, kChars, g, &fo, &page.strs[static_cast<size_t>(l)], &page.rec, &page.ifi, nullptr,
                             nullptr);
    }
    QVFlushChnl(&pdev->chnl);
  }
  state.SetItemsProcessed(state.iterations() * kLines * kChars);
  QVFreeTestPDev(pdev);
  g_pfnQVWritePrinter = WritePrinter;
}

void BM_FixedPitch(benchmark::State& s) { Run(s, 0); }
void BM_GlyphByGlyph(benchmark::State& s) { Run(s, 1); }
void BM_BoldFourPasses(benchmark::State& s) { Run(s, 2); }

// The floor: the page's character bytes copied into the channel, no
// commands.
void BM_CopyFloor(benchmark::State& state) {
  static Page page;
  PQVPDEV351 pdev = Device();
  for (auto _ : state) {
    for (LONG l = 0; l < kLines; ++l)
      QVWriteBYTEChnl(&pdev->chnl, page.text.data() + l * kChars, static_cast<DWORD>(kChars));
    QVFlushChnl(&pdev->chnl);
  }
  state.SetItemsProcessed(state.iterations() * kLines * kChars);
  QVFreeTestPDev(pdev);
  g_pfnQVWritePrinter = WritePrinter;
}

BENCHMARK(BM_FixedPitch);
BENCHMARK(BM_GlyphByGlyph);
BENCHMARK(BM_BoldFourPasses);
BENCHMARK(BM_CopyFloor);

}  // namespace

BENCHMARK_MAIN();
