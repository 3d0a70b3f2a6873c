// krtprint --road win95: the page description goes through the bridge, the
// real replay program and pdlgen95; the bytes are decoded back into the page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/paths.h"
#include "platform/ipc/tests/heldname.h"
#include "platform/ipc/window.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

size_t BlackPixels(const krtdecode::PageBitmap& page, size_t row0, size_t row1, size_t col0, size_t col1) {
  size_t n = 0;
  for (size_t r = row0; r < row1; ++r)
    for (size_t c = col0; c < col1; ++c) n += (page.Byte(r, c / 8) >> (7 - c % 8)) & 1;
  return n;
}

// The job's raster page, decoded from the printer bytes in `path`.
::testing::AssertionResult DecodeJobPage(const std::string& path, krtdecode::PageBitmap* page) {
  std::string bytes = Slurp(path);
  if (bytes.empty()) return ::testing::AssertionFailure() << "no bytes in " << path;
  std::vector<krtdecode::Item> items;
  std::string error;
  if (!krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &error) ||
      !krtdecode::DecodeRasterPage(items, page, &error))
    return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

// The job's pages as the printer's decoder reads them.
::testing::AssertionResult DecodePages(const std::string& path, std::vector<krtdecode::Page351>* pages) {
  const std::string bytes = Slurp(path);
  std::vector<krtdecode::Item> items;
  std::string error;
  if (!krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &error) ||
      !krtdecode::DecodePages351(items, pages, &error))
    return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

class Win95Road : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string p = "kpw" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("KRT_IPC_PREFIX", p.c_str(), 1);
    unsetenv("KRT_PGREPLAY");
    dir_ = KrtStateRoot() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  // Runs krtprint on a description; its exit status.
  int Print(const std::string& description, const std::string& out, const std::string& extra = "",
            const std::string& road = "win95") {
    std::string file = dir_ + "/page.txt";
    std::ofstream(file, std::ios::binary) << description;
    std::string cmd = std::string("'") + KRTPRINT_PROGRAM + "' --road " + road + " " + extra + " -o '" + out + "' '" +
                      file + "' 2> '" + dir_ + "/stderr.txt'";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string dir_;
};

TEST_F(Win95Road, AFilledRectangleIsBlackWhereDrawnAndWhiteElsewhere) {
  // 254..1270 by 254..762 tenths of a millimetre: 600..3000 by 600..1800 at 600 dpi.
  std::string out = dir_ + "/job.prn";
  ASSERT_EQ(Print("rect 254 254 1270 762 fill=100\n", out), 0) << Slurp(dir_ + "/stderr.txt");

  krtdecode::PageBitmap page;
  ASSERT_TRUE(DecodeJobPage(out, &page));
  // The page is A4's printable area at 600 dpi, 4760 pixels in whole
  // 32-bit words; lengths count from its corner.
  EXPECT_EQ(page.bytesPerRow, 596u);
  EXPECT_GE(page.bands, 1u);
  EXPECT_EQ(BlackPixels(page, 602, 1798, 602, 2998), 1196u * 2396u);
  EXPECT_EQ(BlackPixels(page, 0, 595, 0, 4760), 0u);
  EXPECT_EQ(BlackPixels(page, 1805, 6816, 0, 4760), 0u);
  EXPECT_EQ(BlackPixels(page, 595, 1805, 0, 595), 0u);
  EXPECT_EQ(BlackPixels(page, 595, 1805, 3005, 4760), 0u);
}

// The job's items other than its raster images, one line each.
std::vector<std::string> FrameOf(const std::vector<krtdecode::Item>& items) {
  std::vector<std::string> out;
  for (const krtdecode::Item& it : items) {
    if (it.kind == krtdecode::Kind::Command &&
        (it.name == "X" || it.name == "Y" || it.name == "brI" || it.name == "r{I" || it.name == "erI"))
      continue;
    std::string line = it.name;
    for (const std::string& p : it.params) line += " " + p;
    if (it.kind == krtdecode::Kind::Bytes) line += std::string(it.data.begin(), it.data.end());
    out.push_back(line);
  }
  return out;
}

// The same description with the same settings gives the same job on both
// roads: rendr351's header, page set-ups, page ends and job end around the
// pages; solid black and the engine's glyphs drawn on the same pixels but
// along edges.
TEST_F(Win95Road, TheJobIsFramedAndPlacedAsRendr351FramesIt) {
  const std::string description =
      "rect 254 254 1270 762 fill=100\npolygon 300 1000 900 1000 600 1500 fill=100\n"
      "text 100 1700 14 \"Glyphs as the engine renders them\" bold\n"
      "page\nrect 0 0 100 100 fill=100\ntext 300 300 10 \"underlined\" underline\n";
  for (const std::string settings : {"", "--set paper=LT --set orientation=landscape --set copies=3",
                                     "--set resolution=300 --set source=7"}) {
    SCOPED_TRACE(settings);
    std::vector<std::vector<krtdecode::Item>> items(2);
    std::vector<std::vector<krtdecode::Page351>> pages(2);
    for (int road = 0; road < 2; ++road) {
      const std::string out = dir_ + "/job" + std::to_string(road) + ".prn";
      ASSERT_EQ(Print(description, out, settings + (road ? "" : " --set graphics-mode=raster"),
                      road ? "win95" : "rendr351"),
                0)
          << Slurp(dir_ + "/stderr.txt");
      const std::string bytes = Slurp(out);
      std::string error;
      krtdecode::JobCheck check;
      ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items[road],
                                          &error))
          << error;
      for (const krtdecode::Item& it : items[road]) krtdecode::CheckJobItem(&check, it);
      ASSERT_TRUE(krtdecode::JobIsWhole(check, bytes.size(), &error)) << error;
      ASSERT_TRUE(krtdecode::DecodePages351(items[road], &pages[road], &error)) << error;
    }
    EXPECT_EQ(FrameOf(items[1]), FrameOf(items[0]));
    ASSERT_EQ(pages[1].size(), 2u);
    ASSERT_EQ(pages[0].size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
      ASSERT_EQ(pages[1][p].width, pages[0][p].width);
      ASSERT_EQ(pages[1][p].height, pages[0][p].height);
      // Pixels that differ lie along the reference's edges: the two
      // engines may take a boundary pixel differently, nothing more.
      const krtdecode::Page351& ref = pages[0][p];
      auto edge = [&](long long x, long long y) {
        for (long long dy = -1; dy <= 1; ++dy)
          for (long long dx = -1; dx <= 1; ++dx)
            if (ref.Black(x + dx, y + dy) != ref.Black(x, y)) return true;
        return false;
      };
      size_t inside = 0, black = 0;
      const krtdecode::Page351& got = pages[1][p];
      ASSERT_EQ(got.bytesPerRow, ref.bytesPerRow);
      for (long long y = 0; y < ref.height; ++y)
        for (size_t b = 0; b < ref.bytesPerRow; ++b) {
          const size_t at = static_cast<size_t>(y) * ref.bytesPerRow + b;
          black += static_cast<size_t>(__builtin_popcount(ref.bits[at]));
          if (ref.bits[at] == got.bits[at]) continue;
          for (long long x = static_cast<long long>(b) * 8; x < static_cast<long long>(b) * 8 + 8; ++x)
            inside += ref.Black(x, y) != got.Black(x, y) && !edge(x, y);
        }
      EXPECT_GT(black, 0u);
      EXPECT_EQ(inside, 0u) << "page " << p + 1 << " of " << black << " black pixels";
    }
  }
}

// Pens and brushes reach the engine: an open curve stays open and closes
// for its fill, dashes break a line, caps end it and joins shape its
// corners as asked, hatches draw whole lines in the nearest of black and
// white. Probes in pixels of the 600 dpi page (236 to the 100 tenths of a
// millimetre).
TEST_F(Win95Road, PensAndBrushesAreDrawnAsAsked) {
  struct Probe {
    long long x, y;
    bool black;
  };
  const struct {
    std::string description;
    std::vector<Probe> probes;
  } cases[] = {
      // An arch from (600, 1800) to (2400, 1800): no chord, unless filled.
      {"bezier 254 762 254 254 1016 254 1016 762 pen=4", {{1500, 1800, false}, {1500, 1700, false}, {600, 1800, true}}},
      {"bezier 254 762 254 254 1016 254 1016 762 fill=100", {{1500, 1795, true}, {1500, 1700, true}}},
      // A 94-pixel pen from x 600 to 3000 on row 2400.
      {"line 254 1016 1270 1016 pen=40 cap=flat", {{2990, 2400, true}, {3020, 2400, false}, {590, 2400, false}}},
      {"line 254 1016 1270 1016 pen=40", {{3040, 2400, true}, {3040, 2357, true}, {560, 2400, true}}},
      {"line 254 1016 1270 1016 pen=40 cap=round", {{3040, 2400, true}, {3040, 2357, false}}},
      // Dashes of 142 and gaps of 47 pixels from x 600.
      {"line 254 1016 1270 1016 pen=10 dash=60,20 cap=flat", {{670, 2400, true}, {765, 2400, false}, {860, 2400, true}}},
      // A corner at (2400, 600) between legs of slope 4 / 3: a mitre
      // reaches 78 pixels above it, a round join 47, a bevel 28.
      {"polyline 254 1270 1016 254 1778 1270 pen=40 join=miter", {{2400, 530, true}, {2400, 560, true}}},
      {"polyline 254 1270 1016 254 1778 1270 pen=40 join=round", {{2400, 530, false}, {2400, 560, true}}},
      {"polyline 254 1270 1016 254 1778 1270 pen=40 join=bevel", {{2400, 530, false}, {2400, 560, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string out = dir_ + "/pens.prn";
    ASSERT_EQ(Print(c.description + "\n", out), 0) << Slurp(dir_ + "/stderr.txt");
    EXPECT_EQ(Slurp(dir_ + "/stderr.txt"), "");
    std::vector<krtdecode::Page351> pages;
    ASSERT_TRUE(DecodePages(out, &pages));
    ASSERT_EQ(pages.size(), 1u);
    for (const Probe& p : c.probes) EXPECT_EQ(pages[0].Black(p.x, p.y), p.black) << p.x << "," << p.y;
  }
}

// Hatched fills: the lines whole, in black from half gray on, none below;
// each of the six directions draws lines, the crosses twice as many.
TEST_F(Win95Road, HatchedFillsDrawWholeLines) {
  const struct {
    std::string hatch;
    int fill;
    double share;  // of the area's pixels black
  } cases[] = {{"horizontal", 100, 2.0 / 32}, {"vertical", 60, 2.0 / 32}, {"fdiagonal", 100, 2.0 / 32},
               {"bdiagonal", 100, 2.0 / 32}, {"cross", 100, 4.0 / 32},    {"diagcross", 60, 4.0 / 32},
               {"horizontal", 40, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hatch + " " + std::to_string(c.fill));
    const std::string out = dir_ + "/hatch.prn";
    ASSERT_EQ(Print("rect 254 254 1270 1270 hatch=" + c.hatch + " fill=" + std::to_string(c.fill) + "\n", out), 0)
        << Slurp(dir_ + "/stderr.txt");
    EXPECT_EQ(Slurp(dir_ + "/stderr.txt"), "");
    std::vector<krtdecode::Page351> pages;
    ASSERT_TRUE(DecodePages(out, &pages));
    ASSERT_EQ(pages.size(), 1u);
    // Inside the 600..3000 square, away from its edges.
    size_t black = 0, all = 0;
    for (long long y = 640; y < 2960; ++y)
      for (long long x = 640; x < 2960; ++x, ++all) black += pages[0].Black(x, y);
    EXPECT_NEAR(static_cast<double>(black) / static_cast<double>(all), c.share, 0.01);
    if (c.hatch == "horizontal" && c.fill == 100) {
      // Each line runs whole across the square.
      for (long long y = 640; y < 2960; ++y) {
        size_t row = 0;
        for (long long x = 640; x < 2960; ++x) row += pages[0].Black(x, y);
        EXPECT_TRUE(row == 0 || row == 2320) << "row " << y << ": " << row;
      }
    }
    for (long long y : {500LL, 3100LL})
      for (long long x = 0; x < 4760; x += 7) ASSERT_FALSE(pages[0].Black(x, y)) << x << "," << y;
  }
}

TEST_F(Win95Road, GrayFillsAndStrokesAreHalftonedNotSolid) {
  // A 50% rectangle (600..3000 by 600..1800 pixels) beside a 50% line.
  std::string out = dir_ + "/job.prn";
  ASSERT_EQ(Print("rect 254 254 1270 762 fill=50\nline 254 1016 1270 1016 pen=20 gray=50\n", out), 0)
      << Slurp(dir_ + "/stderr.txt");
  krtdecode::PageBitmap page;
  ASSERT_TRUE(DecodeJobPage(out, &page));
  const double area = 1196.0 * 2396.0;
  const double fill = BlackPixels(page, 602, 1798, 602, 2998) / area;
  EXPECT_GT(fill, 0.35);
  EXPECT_LT(fill, 0.65);
  // The line is 20 tenths of a millimetre (47 pixels) wide around row 2400.
  const double lineArea = 30.0 * 2300.0;
  const double line = BlackPixels(page, 2385, 2415, 650, 2950) / lineArea;
  EXPECT_GT(line, 0.35);
  EXPECT_LT(line, 0.65);
}

// The longest text a description takes, small, runs forty pages' widths
// past the page: its glyphs print from its start up to the page's right
// edge.
TEST_F(Win95Road, TextRunningFarPastThePagePrintsToItsEdge) {
  std::string out = dir_ + "/job.prn";
  ASSERT_EQ(Print("text 100 100 8 \"" + std::string(4096, 'W') + "\"\n", out), 0) << Slurp(dir_ + "/stderr.txt");
  EXPECT_EQ(Slurp(dir_ + "/stderr.txt"), "");
  krtdecode::PageBitmap page;
  ASSERT_TRUE(DecodeJobPage(out, &page));
  // The line's glyphs lie in rows 236 to 320 (100 tenths down, 8 points).
  EXPECT_GT(BlackPixels(page, 230, 330, 236, 600), 1000u);
  EXPECT_GT(BlackPixels(page, 230, 330, 4400, 4760), 1000u);
}

// Lines of more points than one ring record holds, a polygon and a
// polyline of 20000 points each, are drawn whole.
TEST_F(Win95Road, ShapesOfManyPointsAreDrawn) {
  // A circle of radius 400 about (1000, 1000), and a zigzag along y 2000.
  std::string polygon = "polygon", polyline = "polyline";
  for (int i = 0; i < 20000; ++i) {
    const double a = i * 2 * M_PI / 20000;
    polygon += " " + std::to_string(1000 + 400 * std::cos(a)) + " " + std::to_string(1000 + 400 * std::sin(a));
    polyline += " " + std::to_string(100 + i * 0.09) + " " + std::to_string(i % 2 ? 1980 : 2020);
  }
  std::string out = dir_ + "/job.prn";
  ASSERT_EQ(Print(polygon + " fill=100\n" + polyline + " pen=5\n", out), 0) << Slurp(dir_ + "/stderr.txt");
  EXPECT_EQ(Slurp(dir_ + "/stderr.txt"), "");
  krtdecode::PageBitmap page;
  ASSERT_TRUE(DecodeJobPage(out, &page));
  // 236 pixels to the 100 tenths of a millimetre.
  EXPECT_EQ(BlackPixels(page, 2300, 2420, 2300, 2420), 120u * 120u) << "the circle's centre";
  EXPECT_EQ(BlackPixels(page, 1200, 1300, 2300, 2420), 0u) << "above the circle";
  EXPECT_GT(BlackPixels(page, 4650, 4800, 4000, 4200), 2000u) << "the zigzag's far end";
}

// A job the spooler fails at its end (the output file or the port's file
// takes no byte) is told once, by krtprint, with the file's and the
// system's reason, in the words the other roads use: not also by the
// replay program, which the user never started.
TEST_F(Win95Road, AJobThePortFailsIsToldOnceByKrtprint) {
  if (!std::ifstream("/dev/full").good()) GTEST_SKIP() << "no /dev/full here";
  const std::string file = dir_ + "/box.txt", err = dir_ + "/stderr.txt";
  std::ofstream(file, std::ios::binary) << "rect 254 254 1270 762 fill=100\n";
  for (const std::string to : {"-o /dev/full", "--port file:/dev/full"}) {
    SCOPED_TRACE(to);
    std::string said[2];
    for (int road = 0; road < 2; ++road) {
      const std::string cmd = std::string("'") + KRTPRINT_PROGRAM + "' --road " + (road ? "win95" : "rendr351") + " " +
                              to + " '" + file + "' 2> '" + err + "'";
      const int rc = std::system(cmd.c_str());
      EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
      said[road] = Slurp(err);
    }
    EXPECT_EQ(said[1], "krtprint: the job failed and was not delivered whole: /dev/full: No space left on device\n");
    EXPECT_EQ(said[1], said[0]);
  }
}

// A names folder that other users could reach is refused before the job
// starts, named with what is wrong with it, and nothing is printed.
TEST_F(Win95Road, ANamesFolderOpenToOthersIsRefusedBeforeTheJob) {
  const std::string run = dir_ + "/run", out = dir_ + "/open.prn";
  ASSERT_EQ(std::system(("rm -rf '" + run + "' && mkdir -p -m 0700 '" + run + "' && mkdir -m 0755 '" + run + "/krt'").c_str()), 0);
  const char* was = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = was ? was : "";
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  EXPECT_EQ(Print("rect 254 254 1270 762 fill=100\n", out), 1);
  if (was) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(Slurp(dir_ + "/stderr.txt"), "krtprint: " + run +
                                             "/krt: the folder is open to other users (mode 0755); this user's shared "
                                             "sections and windows are kept only in a folder of its own, mode 0700\n");
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST_F(Win95Road, ABadRoadIsRefused) {
  std::string file = dir_ + "/page.txt";
  std::ofstream(file) << "rect 0 0 10 10 fill=100\n";
  std::string cmd = std::string("'") + KRTPRINT_PROGRAM + "' --road win31 '" + file + "' 2>/dev/null";
  int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2);
}

// Another process of this user holds the name of the replay window the job
// will ask for, which carries krtprint's process id: one that never takes a
// connection, or a window of that caption. The name is in use, so the
// replay program gets no window: the job fails at once, the name named,
// and nothing is delivered. Either way the job ends within 20 seconds.
TEST_F(Win95Road, AReplayWindowNameHeldByAnotherProcessHoldsNoJob) {
  const std::string file = dir_ + "/held.txt";
  std::ofstream(file, std::ios::binary) << "rect 254 254 1270 762 fill=100\n";
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "a window of the caption" : "a name that never takes a connection");
    const std::string out = dir_ + "/held.prn", err = dir_ + "/held-stderr.txt";
    std::remove(out.c_str());
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The child becomes krtprint, keeping its process id, once the name is held.
    const pid_t job = fork();
    ASSERT_GE(job, 0);
    if (job == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 1) _exit(127);
      setpgid(0, 0);
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || dup2(fd, 2) != 2) _exit(127);
      execl(KRTPRINT_PROGRAM, "krtprint", "--road", "win95", "-o", out.c_str(), file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(go[0]);
    setpgid(job, job);
    char caption[64];
    std::snprintf(caption, sizeof caption, "ZARVO Driver Page Replay %lx", static_cast<unsigned long>(job));
    HWND held = nullptr;
    int squat = -1, queued = -1;
    std::atomic<bool> stop{false};
    std::thread serve;
    if (window) {
      // It answers, as a window does: those who look for it are taken.
      held = IpcCreateWindow();
      ASSERT_TRUE(held && IpcSetWindowText(held, caption));
      serve = std::thread([&] {
        while (!stop) IpcDispatchMessage(held, nullptr, nullptr, 20);
      });
    } else {
      // Bound and listening, its one place in the queue taken, never served.
      squat = ListenUnserved(caption);
      queued = FillQueue(caption);
      ASSERT_GE(squat, 0);
      ASSERT_GE(queued, 0);
    }
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = -1;
    EXPECT_TRUE(EndsWithin(job, 20000, &status)) << "the job was held for 20 s";
    const std::string said = Slurp(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << said;
    EXPECT_NE(said.find(std::string("krtprint: no window \"") + caption + "\" can be made: another process holds that name\n"),
              std::string::npos)
        << said;
    EXPECT_FALSE(std::ifstream(out).good());
    if (window) {
      stop = true;
      serve.join();
      IpcDestroyWindow(held);
    } else {
      close(queued);
      close(squat);
    }
  }
}

}  // namespace
