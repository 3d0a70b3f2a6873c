// Throughput of the output channel: raw byte appends (raster data) and
// formatted commands, delivered to a spooler write that takes everything.
#include <benchmark/benchmark.h>

#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/base/globalmem.h"

namespace {

// Reporting all n bytes as written, with TRUE, means the channel meets no short or failed write
// during the timings.
BOOL TakeAll(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  *written = n;
  return TRUE;
}

struct Record {
  PQVPDEV351 pdev;
  Record() {
    g_pfnQVWritePrinter = TakeAll;
    pdev = QVNewTestPDev();
  }
  ~Record() { QVFreeTestPDev(pdev); }
};

void BM_WriteBytes(benchmark::State& state) {
  Record r;
  std::vector<BYTE> row(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) QVWriteBYTEChnl(&r.pdev->chnl, row.data(), static_cast<DWORD>(row.size()));
  QVFlushChnl(&r.pdev->chnl);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// One byte shows the cost of a call, 620 is a 1-bit row of 4960 pixels (4960 / 8), and 65536 is a
// large block.
BENCHMARK(BM_WriteBytes)->Arg(1)->Arg(620)->Arg(65536);

void BM_PrintCommand(benchmark::State& state) {
  Record r;
  int64_t bytes = 0;
  for (auto _ : state) {
    // The difference is unsigned: if the channel empties itself and held goes from 4000 to 30, it
    // would wrap to a huge count, so only growth is added.
    DWORD before = r.pdev->chnl.held;
    QVPrintChnl(&r.pdev->chnl, "\x1d%d;%d;%d;%dcaE\x1d%d;%TmuE", 0, 0, 4760, 6816, 0, 120);
    if (r.pdev->chnl.held > before) bytes += r.pdev->chnl.held - before;
  }
  QVFlushChnl(&r.pdev->chnl);
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrintCommand);

}  // namespace

BENCHMARK_MAIN();
