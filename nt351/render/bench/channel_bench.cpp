// Throughput of the output channel: raw byte appends (raster data) and
// formatted commands, delivered to a spooler write that takes everything.
#include <benchmark/benchmark.h>

#include <vector>

#include "nt351/render/channel.h"
#include "platform/base/globalmem.h"

namespace {

BOOL TakeAll(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  *written = n;
  return TRUE;
}

struct Record {
  PQVPDEV351 pdev;
  Record() {
    g_pfnQVWritePrinter = TakeAll;
    pdev = static_cast<PQVPDEV351>(GlobalAlloc(GPTR, sizeof(QVPDEV351)));
    pdev->magic = QV_PDEV_MAGIC;
    pdev->chnl.jobId = 1;
  }
  ~Record() {
    QVFreeChnl(pdev);
    GlobalFree(pdev);
  }
};

void BM_WriteBytes(benchmark::State& state) {
  Record r;
  std::vector<BYTE> row(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) QVWriteBYTEChnl(r.pdev, row.data(), static_cast<DWORD>(row.size()));
  QVFlushChnl(r.pdev);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WriteBytes)->Arg(1)->Arg(620)->Arg(65536);

void BM_PrintCommand(benchmark::State& state) {
  Record r;
  int64_t bytes = 0;
  for (auto _ : state) {
    DWORD before = r.pdev->chnl.held;
    QVPrintChnl(r.pdev, "\x1d%d;%d;%d;%dcaE\x1d%d;%TmuE", 0, 0, 4760, 6816, 0, 120);
    if (r.pdev->chnl.held > before) bytes += r.pdev->chnl.held - before;
  }
  QVFlushChnl(r.pdev);
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrintCommand);

}  // namespace

BENCHMARK_MAIN();
