// The module on every byte of an NT 4.0 job: a driver's stream of 20 pages
// (each its set-up, page records and 256 KiB of printer bytes in the
// channel's 4096-byte writes, and the sheet's eject) through the module
// into a sink that keeps nothing, plainly and as a booklet (half its pages
// spooled to the work file and replayed); beside them the floor, one
// memory copy of the same bytes in the same writes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/outside/umhelp32/umhelp32.h"

namespace {

constexpr int kPages = 20;
constexpr size_t kPageBytes = 256 * 1024, kWrite = 4096;

std::string Rec(uint32_t code, uint32_t value) {
  std::string r = QV_UMPD_TAG;
  for (uint32_t v : {code, value})
    for (int k = 0; k < 4; ++k) r += static_cast<char>((v >> (8 * k)) & 0xFF);
  return r;
}

// The job as the driver's channel writes it.
std::vector<std::string> Stream(bool booklet) {
  std::vector<std::string> w;
  if (booklet) w.push_back(Rec(QV_UMPD_BOOKLET, 12));
  std::string page(kPageBytes, '\0');
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<char>('A' + i % 23);
  for (int p = 1; p <= kPages; ++p) {
    w.push_back("\x1d" "1cmE");
    w.push_back(Rec(QV_UMPD_PAGESETUP, 0));
    for (size_t at = 0; at < page.size(); at += kWrite) w.push_back(page.substr(at, kWrite));
    if (!booklet || p % 4 == 0 || p % 4 == 3) w.push_back("\x1d" "1coO\x0c");
    w.push_back(Rec(QV_UMPD_PAGEEND, 0));
  }
  if (booklet) w.push_back(Rec(QV_UMPD_DOCEND, 0));
  return w;
}

BOOL Discard(void* ctx, const BYTE*, DWORD count) {
  *static_cast<size_t*>(ctx) += count;
  return TRUE;
}

void Through(benchmark::State& state, bool booklet) {
  HMODULE dll = LoadLibraryA("umhelp32.dll");
  if (dll == nullptr) {
    state.SkipWithError("umhelp32.dll cannot be loaded (set KRT_DRIVER_DIR to the build's library folder)");
    return;
  }
  auto start = reinterpret_cast<PFN_UmpdStartDoc>(GetProcAddress(dll, "UmpdStartDoc"));
  auto write = reinterpret_cast<PFN_UmpdWritePrinter>(GetProcAddress(dll, "UmpdWritePrinter"));
  auto end = reinterpret_cast<PFN_UmpdEndDoc>(GetProcAddress(dll, "UmpdEndDoc"));
  const std::vector<std::string> stream = Stream(booklet);
  const std::string work = KrtStateDir("spool");
  size_t bytes = 0;
  for (auto _ : state) {
    size_t out = 0;
    UMPD_SINK sink{&out, Discard};
    char why[512];
    UMPD_JOB* job = start(&sink, work.c_str(), nullptr, 0, why, sizeof why);
    for (const std::string& w : stream)
      write(job, reinterpret_cast<const BYTE*>(w.data()), static_cast<DWORD>(w.size()), why, sizeof why);
    if (!end(job, why, sizeof why)) {
      state.SkipWithError(why);
      break;
    }
    bytes += out;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  FreeLibrary(dll);
}

void BM_ModulePlain(benchmark::State& state) { Through(state, false); }
void BM_ModuleBooklet(benchmark::State& state) { Through(state, true); }

void BM_FloorCopy(benchmark::State& state) {
  const std::vector<std::string> stream = Stream(false);
  std::vector<char> sink(kWrite + 64);
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& w : stream) {
      std::memcpy(sink.data(), w.data(), w.size());
      benchmark::DoNotOptimize(sink.data());
      bytes += w.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_ModulePlain);
BENCHMARK(BM_ModuleBooklet);
BENCHMARK(BM_FloorCopy);

}  // namespace

BENCHMARK_MAIN();
