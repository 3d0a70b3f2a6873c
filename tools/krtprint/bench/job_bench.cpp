// Whole jobs as the user runs them: krtprint's 20-page document (the
// demonstration's three pages in turn: text, rules, gray areas, pictures,
// pens, hatches and clips) printed through rendr351 and rendr40 in raster
// mode and through the Windows 95 road, and a page of 10,000 small shapes
// on rendr351 and the Windows 95 road, each a krtprint process writing its
// job to a file. Beside them the floor of the same work: one memory copy
// plus one libtiff PackBits pass over the 20 pages the rendr351 job prints
// (decoded from the job once, before timing). A 1,000-page job on each
// road, once, reports the peak resident size of the job's largest process
// (krtprint, or the replay program it starts).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tools/common/packbitspeer.h"
#include "tools/common/benchroot.h"
#include "tools/krtprint/pagedesc.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

extern char** environ;

namespace {

constexpr int kPages = 20;

// The benchmark's own folder, removed at the end: the documents, the
// jobs and the krtprint processes' state folder.
KrtBenchFolder& Root() {
  static KrtBenchFolder f("jobbench");
  return f;
}

bool WriteFile(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
  return static_cast<bool>(f);
}

// The demonstration's pages in turn, count of them.
std::string DemoPages(int count) {
  const std::string demo = krtprint::DemoDocument("rendr351");
  std::vector<std::string> pages;
  size_t at = 0;
  for (;;) {
    const size_t next = demo.find("\npage\n", at);
    pages.push_back(demo.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
    if (next == std::string::npos) break;
    at = next + 6;
  }
  std::string doc;
  for (int i = 0; i < count; ++i) doc += (i ? "page\n" : "") + pages[static_cast<size_t>(i) % pages.size()];
  return doc;
}

// 10,000 small gray rectangles, outlined triangles, lines and curves.
std::string Shapes() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(50, 1950), y(50, 2800);
  std::string doc;
  char line[160];
  for (int i = 0; i < 10000; ++i) {
    const double px = x(rng), py = y(rng);
    switch (i % 4) {
      case 0: std::snprintf(line, sizeof line, "rect %.0f %.0f %.0f %.0f fill=%d\n", px, py, px + 25, py + 18, 25 + i % 4 * 25); break;
      case 1: std::snprintf(line, sizeof line, "polygon %.0f %.0f %.0f %.0f %.0f %.0f fill=40 pen=1\n", px, py, px + 30, py + 10, px + 10, py + 35); break;
      case 2: std::snprintf(line, sizeof line, "line %.0f %.0f %.0f %.0f pen=2 gray=70\n", px, py, px + 40, py - 30); break;
      default: std::snprintf(line, sizeof line, "bezier %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f pen=3\n", px, py, px + 20, py - 20, px + 40, py + 20, px + 60, py); break;
    }
    doc += line;
  }
  return doc;
}

constexpr int kLongJobPages = 1000;

// doc 0: 20 pages, 1: 10,000 shapes, 2: 1,000 pages.
const std::string& Document(int which) {
  static std::string names[3];
  std::string& n = names[which];
  if (n.empty()) {
    static const char* const files[] = {"/twenty.txt", "/shapes.txt", "/long.txt"};
    n = Root().path + files[which];
    WriteFile(n, which == 1 ? Shapes() : DemoPages(which == 2 ? kLongJobPages : kPages));
  }
  return n;
}

// One krtprint job; false when it fails. *peakKb: the largest peak
// resident size among krtprint and the processes it waited for.
bool Print(const std::vector<std::string>& args, long* peakKb = nullptr) {
  std::vector<std::string> env = {"KRT_ROOT=" + Root().path + "/state"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KRT_ROOT=", 9) != 0) env.push_back(*e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int r = posix_spawn(&pid, KRTPRINT_PROGRAM, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (r != 0) return false;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid) return false;
  if (peakKb) *peakKb = use.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// road 0: rendr351, 1: the Windows 95 road, 2: rendr40 (the NT 4.0 road),
// the NT roads in raster mode. The 1,000-page job's bytes go nowhere.
std::vector<std::string> JobArgs(int road, int doc) {
  std::vector<std::string> a = {KRTPRINT_PROGRAM, "-o", doc == 2 ? "/dev/null" : Root().path + "/job.prn"};
  a.push_back("--road");
  a.push_back(road == 1 ? "win95" : road == 2 ? "nt40" : "rendr351");
  if (road != 1) {
    a.push_back("--set");
    a.push_back("graphics-mode=raster");
  }
  a.push_back(Document(doc));
  return a;
}

// road 0: rendr351, 1: the Windows 95 road, 2: rendr40; doc 0: 20 pages,
// 1: 10,000 shapes.
void BM_Job(benchmark::State& state) {
  const std::vector<std::string> args = JobArgs(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state)
    if (!Print(args)) {
      state.SkipWithError("the job failed");
      break;
    }
  const double pages = state.range(1) ? 1 : kPages;
  state.counters["pages/s"] = benchmark::Counter(pages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Job)->ArgNames({"road", "doc"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Job)->ArgNames({"road", "doc"})->Args({2, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// The 1,000-page job on one road, once: its time and the peak resident
// size of its largest process (peakMB).
void BM_LongJob(benchmark::State& state) {
  const std::vector<std::string> args = JobArgs(static_cast<int>(state.range(0)), 2);
  long peakKb = 0;
  for (auto _ : state)
    if (!Print(args, &peakKb)) {
      state.SkipWithError("the job failed");
      break;
    }
  state.counters["peakMB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["pages/s"] =
      benchmark::Counter(kLongJobPages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LongJob)->ArgName("road")->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 20 pages of the rendr351 job as 1-bit bitmaps.
const std::vector<krtdecode::Page351>& Pages() {
  static std::vector<krtdecode::Page351> pages;
  if (!pages.empty()) return pages;
  if (!Print(JobArgs(0, 0))) return pages;
  std::ifstream f(Root().path + "/job.prn", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<krtdecode::Item> items;
  std::string err;
  if (krtdecode::DecodeStream(bytes, &items, &err)) krtdecode::DecodePages351(items, &pages, &err);
  return pages;
}

// The floor: each page copied once and coded once with PackBits.
void BM_FloorMemcpyPackBits(benchmark::State& state) {
  const std::vector<krtdecode::Page351>& pages = Pages();
  if (pages.size() != kPages) {
    state.SkipWithError("the rendr351 job did not decode to 20 pages");
    return;
  }
  std::vector<uint8_t> copy;
  packbitspeer::MemFile m;
  for (auto _ : state) {
    for (const krtdecode::Page351& p : pages) {
      copy.resize(p.bits.size());
      std::memcpy(copy.data(), p.bits.data(), p.bits.size());
      benchmark::DoNotOptimize(copy.data());
      packbitspeer::Code(&m, copy.data(), static_cast<uint32_t>(p.bytesPerRow * 8), static_cast<uint32_t>(p.height),
                         p.bytesPerRow, static_cast<uint32_t>(p.height));
      benchmark::DoNotOptimize(m.data.data());
    }
  }
  state.counters["pages/s"] = benchmark::Counter(kPages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorMemcpyPackBits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
