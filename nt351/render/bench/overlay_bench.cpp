// A form too large for the printer's memory is copied from its file into
// the channel on every page: the copy of a 1 MB form beside a plain file
// read of the same bytes and the memory-copy floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/overlay.h"
#include "tools/common/benchroot.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/base/file.h"
#include "platform/base/handles.h"

namespace {

// 1,048,576 bytes: the size FormPath writes and the count each benchmark reports per pass, so the
// three rates compare directly.
constexpr size_t kFormSize = 1 << 20;

BOOL TakeAll(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  *written = n;
  return TRUE;
}

// The static path and flag make the file once per process: the first benchmark to ask writes it,
// later calls return the path at once. Callers ask before their timed loop, so the writing is not
// measured.
std::string FormPath() {
  static const std::string path = KrtBenchRoot("overlaybench") + "/bench-form.GVX";
  static bool made = false;
  if (!made) {
    std::vector<char> bytes(kFormSize, 'x');
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    made = true;
  }
  return path;
}

void BM_FormInline(benchmark::State& state) {
  const std::string path = FormPath();
  g_pfnQVWritePrinter = TakeAll;
  PQVPDEV351 pdev = QVNewTestPDev();
  std::snprintf(pdev->ovl.formPath, sizeof pdev->ovl.formPath, "%s", path.c_str());
  QVDEV* dev = QVDevice(pdev);
  for (auto _ : state) {
    if (!WriteFormFile(dev, path.c_str(), FALSE)) state.SkipWithError("form not readable");
    // Flushed inside the timed loop, so each pass also pays for handing over what the channel
    // still holds.
    QVFlushChnl(&pdev->chnl);
  }
  QVFreeTestPDev(pdev);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFormSize));
}
BENCHMARK(BM_FormInline);

void BM_FileRead(benchmark::State& state) {
  const std::string path = FormPath();
  std::vector<BYTE> buf(1024);
  for (auto _ : state) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // End of file is a successful ReadFile with got at 0, so the loop tests both; 1 MB in
    // 1024-byte pieces takes 1024 full reads and an empty one. Opening and closing are timed too.
    DWORD got = 0;
    while (ReadFile(h, buf.data(), 1024, &got, nullptr) && got > 0) benchmark::DoNotOptimize(buf.data());
    CloseHandle(h);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFormSize));
}
BENCHMARK(BM_FileRead);

void BM_MemcpyFloor(benchmark::State& state) {
  std::vector<char> src(kFormSize, 'x'), dst(kFormSize);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kFormSize);
    // Keeps the compiler from dropping a copy that nothing reads.
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFormSize));
}
BENCHMARK(BM_MemcpyFloor);

}  // namespace
BENCHMARK_MAIN();
