// What the engine host hands rendr351 for the page description's requests,
// seen in the printed pages: the clip region bounds every kind of request,
// hatches keep their lines in raster mode, and in vector mode every
// request is drawn and the page's own clip stays the page; turned text
// prints along its turned line on the raster roads; underline and
// strike-out follow the baseline on the rendr351 and rendr40 roads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Box {
  long long left, top, right, bottom;  // pixels, right and bottom exclusive
};

size_t Black(const krtdecode::Page351& p, Box b) {
  size_t n = 0;
  for (long long y = b.top; y < b.bottom; ++y)
    for (long long x = b.left; x < b.right; ++x) n += p.Black(x, y);
  return n;
}

class EngineHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Windows 95 road's sections and windows, apart from other tests'.
    const std::string ipc =
        "kpe" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("KRT_IPC_PREFIX", ipc.c_str(), 1);
    dir_ = KrtStateRoot() + "/enginehost_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // krtprint on a description (empty: the demonstration document); the
  // exit status, with stderr in *err and the job's items in *items.
  int Print(const std::string& description, const std::string& args, std::string* err,
            std::vector<krtdecode::Item>* items) {
    std::string file = "--demo";
    if (!description.empty()) {
      file = "'" + dir_ + "/page.txt'";
      std::ofstream(dir_ + "/page.txt", std::ios::binary) << description;
    }
    const std::string cmd = "KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM + "' " + args + " -o '" + dir_ +
                            "/job.prn' " + file + " 2> '" + dir_ + "/stderr.txt'";
    const int rc = std::system(cmd.c_str());
    *err = Slurp(dir_ + "/stderr.txt");
    const std::string job = Slurp(dir_ + "/job.prn");
    std::string error;
    EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(job.data()), job.size(), items, &error))
        << error;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string dir_;
};

// 0.1 mm to pixels at 600 dpi.
long long Px(long long tenths) { return (tenths * 600 + 127) / 254; }

TEST_F(EngineHost, TheClipBoundsEveryKindOfRequest) {
  // Each page: the clip 254..762 (pixels 600..1800) both ways, and one
  // request reaching far beyond it.
  const char* const requests[] = {
      "rect 0 0 1270 1270 fill=100",
      "rect 0 0 1270 1270 fill=50",
      "rect 0 0 1270 1270 hatch=cross fill=100",
      "polygon 0 0 1270 0 640 1270 fill=100",
      "line 0 500 1270 500 pen=20",
      "text 0 400 60 \"WWWW\"",
      "text 600 1270 60 \"WWWW\" angle=90",
      "image 0 0 1270 1270 checker",
      "image 0 0 1270 1270 gradient",
  };
  std::string description;
  for (const char* r : requests)
    description += std::string(description.empty() ? "" : "page\n") + "clip 254 254 762 762\n" + r + "\n";
  std::string err;
  std::vector<krtdecode::Item> items;
  ASSERT_EQ(Print(description, "--set graphics-mode=raster", &err, &items), 0) << err;
  EXPECT_EQ(err, "");
  std::vector<krtdecode::Page351> pages;
  std::string error;
  ASSERT_TRUE(krtdecode::DecodePages351(items, &pages, &error)) << error;
  ASSERT_EQ(pages.size(), std::size(requests));
  const Box clip{Px(254), Px(254), Px(762), Px(762)};
  for (size_t i = 0; i < pages.size(); ++i) {
    const krtdecode::Page351& p = pages[i];
    const size_t all = Black(p, Box{0, 0, p.width, p.height});
    EXPECT_GT(Black(p, clip), 0u) << requests[i];
    EXPECT_EQ(all, Black(p, clip)) << requests[i] << ": black outside the clip";
  }
}

TEST_F(EngineHost, TurnedTextPrintsAlongItsTurnedLineOnBothRasterRoads) {
  // A 20-point string from (1000, 1500) tenths, at 600 dpi (2362, 3543),
  // turned 90 and 45 degrees: it runs up (and right) from its origin, its
  // glyphs' feet to the right (and down). Ink must lie well along the
  // turned line, and none where the level string would have run.
  const long long ox = Px(1000), oy = Px(1500);
  const struct {
    int angle;
    Box ink, empty;
  } cases[] = {
      {90, Box{ox, oy - 700, ox + 200, oy - 300}, Box{ox + 250, oy, ox + 1100, oy + 200}},
      {45, Box{ox + 250, oy - 500, ox + 550, oy - 150}, Box{ox + 300, oy + 20, ox + 1100, oy + 200}},
  };
  std::string description;
  for (const auto& c : cases)
    description += std::string(description.empty() ? "" : "page\n") + "text 1000 1500 20 \"HHHHHHHH\" angle=" +
                   std::to_string(c.angle) + "\n";
  for (const char* road : {"--set graphics-mode=raster", "--road win95"}) {
    std::string err;
    std::vector<krtdecode::Item> items;
    ASSERT_EQ(Print(description, road, &err, &items), 0) << road << ": " << err;
    EXPECT_EQ(err, "") << road << ": every request is drawn";
    std::vector<krtdecode::Page351> pages;
    std::string error;
    ASSERT_TRUE(krtdecode::DecodePages351(items, &pages, &error)) << road << ": " << error;
    ASSERT_EQ(pages.size(), std::size(cases)) << road;
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_GT(Black(pages[i], cases[i].ink), 1000u) << road << ", " << cases[i].angle << " degrees";
      EXPECT_EQ(Black(pages[i], cases[i].empty), 0u) << road << ", " << cases[i].angle << " degrees";
    }
  }
}

TEST_F(EngineHost, HatchesKeepTheirLinesInRasterMode) {
  // A 60 % hatch is drawn in black, not halftoned: the engine's 8 x 8 hatch
  // blackens one pixel in eight for a diagonal, two for a diagonal cross.
  const struct {
    const char* hatch;
    double share;
  } cases[] = {{"fdiagonal", 1.0 / 8}, {"bdiagonal", 1.0 / 8}, {"diagcross", 2.0 / 8}, {"cross", 15.0 / 64}};
  std::string description;
  for (const auto& c : cases)
    description += std::string(description.empty() ? "" : "page\n") + "rect 254 254 762 762 hatch=" + c.hatch + " fill=60\n";
  std::string err;
  std::vector<krtdecode::Item> items;
  ASSERT_EQ(Print(description, "--set graphics-mode=raster", &err, &items), 0) << err;
  std::vector<krtdecode::Page351> pages;
  std::string error;
  ASSERT_TRUE(krtdecode::DecodePages351(items, &pages, &error)) << error;
  ASSERT_EQ(pages.size(), std::size(cases));
  const Box inner{Px(254) + 8, Px(254) + 8, Px(762) - 8, Px(762) - 8};
  const double area = static_cast<double>((inner.right - inner.left) * (inner.bottom - inner.top));
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_NEAR(Black(pages[i], inner) / area, cases[i].share, 0.01) << cases[i].hatch;
}

TEST_F(EngineHost, VectorModeDrawsEveryRequestWithinThePage) {
  std::string err;
  std::vector<krtdecode::Item> items;
  ASSERT_EQ(Print("", "--set graphics-mode=vector", &err, &items), 0) << err;
  EXPECT_EQ(err, "") << "every request of the demonstration is drawn";
  // Every clip rectangle, the page's own included, lies within the page
  // the set-up declares.
  long long width = 0, height = 0;
  size_t resets = 0;
  for (const krtdecode::Item& it : items) {
    if (it.kind != krtdecode::Kind::Command || it.name != "caE") continue;
    if (width == 0) {
      width = it.Num(2);
      height = it.Num(3);
      continue;
    }
    EXPECT_LE(it.Num(2), width);
    EXPECT_LE(it.Num(3), height);
    resets += it.Num(0) == 0 && it.Num(1) == 0 && it.Num(2) == width && it.Num(3) == height;
  }
  EXPECT_EQ(width, 4760);
  EXPECT_GT(resets, 0u);
}

// A device-font string with underline and strike-out in vector mode: the
// driver gets the two rectangles from the engine and sends them after the
// string, along its baseline from its origin to the pen after its last
// glyph, the underline under the baseline and the strike-out through the
// letters, turned with the text; rendr351 and rendr40 send the same.
TEST_F(EngineHost, DeviceFontUnderlineAndStrikeOutFollowTheBaselineInVectorMode) {
  const int angles[] = {0, 90, 180, 270};
  std::string description;
  for (int a : angles)
    description += std::string(description.empty() ? "" : "page\n") +
                   "text 1000 1000 24 \"Hello\" font=\"Courier SWC\" underline strikeout angle=" + std::to_string(a) +
                   "\n";
  // Courier SWC at 24 points, 600 dpi: an em of 200 pixels, 120 a glyph.
  const long long em = 200, length = 5 * 120;
  std::vector<std::vector<Box>> roads;
  for (const char* road : {"--set graphics-mode=vector", "--road nt40"}) {
    std::string err;
    std::vector<krtdecode::Item> items;
    ASSERT_EQ(Print(description, road, &err, &items), 0) << road << ": " << err;
    EXPECT_EQ(err, "") << road;
    // Each string's origin (the position before its codes) and the
    // rectangles after it, in the text's own frame: along the baseline
    // from the origin, and down from it towards the glyphs' feet.
    std::vector<Box> bars;
    long long x = 0, y = 0, ox = 0, oy = 0;
    size_t strings = 0;
    for (const krtdecode::Item& it : items) {
      if (it.kind == krtdecode::Kind::Bytes && std::string(it.data.begin(), it.data.end()) == "Hello") {
        ox = x, oy = y;
        ++strings;
      }
      if (it.kind != krtdecode::Kind::Command) continue;
      if (it.name == "X") x = it.Num(0);
      if (it.name == "Y") y = it.Num(0);
      if (it.name != "rG" || strings == 0) continue;
      const int a = angles[strings - 1];
      // Along (dx, dy) and down (-dy, dx) for the turn a.
      const long long dx = a == 0 ? 1 : a == 180 ? -1 : 0, dy = a == 90 ? -1 : a == 270 ? 1 : 0;
      long long u0 = 0, u1 = 0, v0 = 0, v1 = 0;
      bool first = true;
      for (long long cx : {it.Num(0), it.Num(2)})
        for (long long cy : {it.Num(1), it.Num(3)}) {
          const long long u = (cx - ox) * dx + (cy - oy) * dy, v = -(cx - ox) * dy + (cy - oy) * dx;
          u0 = first ? u : std::min(u0, u), u1 = first ? u : std::max(u1, u);
          v0 = first ? v : std::min(v0, v), v1 = first ? v : std::max(v1, v);
          first = false;
        }
      bars.push_back(Box{u0, v0, u1, v1});
    }
    ASSERT_EQ(strings, std::size(angles)) << road;
    ASSERT_EQ(bars.size(), 2 * std::size(angles)) << road;
    for (size_t i = 0; i < bars.size(); ++i) {
      const Box& b = bars[i];
      const std::string what = std::string(road) + ", " + std::to_string(angles[i / 2]) + " degrees, " +
                               (i % 2 ? "strike-out" : "underline");
      EXPECT_EQ(b.left, 0) << what;
      EXPECT_EQ(b.right, length) << what;
      EXPECT_GT(b.bottom - b.top, 0) << what;
      EXPECT_LT(b.bottom - b.top, em / 8) << what;
      if (i % 2 == 0) {
        EXPECT_GE(b.top, -2) << what << ": the underline lies under the baseline";
        EXPECT_LE(b.bottom, em / 4) << what;
      } else {
        EXPECT_GE(b.top, -em / 2) << what << ": the strike-out goes through the letters";
        EXPECT_LE(b.bottom, -em / 8) << what;
      }
    }
    roads.push_back(bars);
  }
  ASSERT_EQ(roads.size(), 2u);
  for (size_t i = 0; i < roads[0].size(); ++i)
    EXPECT_TRUE(roads[0][i].left == roads[1][i].left && roads[0][i].top == roads[1][i].top &&
                roads[0][i].right == roads[1][i].right && roads[0][i].bottom == roads[1][i].bottom)
        << "rectangle " << i << " differs between rendr351 and rendr40";
}

// In raster mode, and on the Windows 95 road, the engine draws the text
// with the same rectangles into the page: a string of spaces inks nothing but its underline or its
// strike-out, a thin bar along the baseline (turned with the text), the
// underline lower than the strike-out; plain spaces ink nothing.
TEST_F(EngineHost, UnderlineAndStrikeOutPrintOnTheRasterRoads) {
  const char* const pages[] = {"underline", "strikeout", "underline angle=90", ""};
  std::string description;
  for (const char* style : pages)
    description += std::string(description.empty() ? "" : "page\n") +
                   "text 1000 1000 24 \"          \" font=\"DejaVu Sans\" " + style + "\n";
  for (const char* road : {"--set graphics-mode=raster", "--road nt40 --set graphics-mode=raster", "--road win95"}) {
    std::string err;
    std::vector<krtdecode::Item> items;
    ASSERT_EQ(Print(description, road, &err, &items), 0) << road << ": " << err;
    std::vector<krtdecode::Page351> decoded;
    std::string error;
    ASSERT_TRUE(krtdecode::DecodePages351(items, &decoded, &error)) << road << ": " << error;
    ASSERT_EQ(decoded.size(), std::size(pages)) << road;
    // The bounds of each page's ink, and how much there is.
    std::vector<Box> ink;
    std::vector<size_t> count;
    for (const krtdecode::Page351& p : decoded) {
      Box b{p.width, p.height, 0, 0};
      size_t n = 0;
      for (long long y = 0; y < p.height; ++y)
        for (long long x = 0; x < p.width; ++x)
          if (p.Black(x, y)) {
            b = Box{std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
            ++n;
          }
      ink.push_back(b);
      count.push_back(n);
    }
    const long long origin = Px(1000);
    const Box under = ink[0], strike = ink[1], turned = ink[2];
    EXPECT_EQ(count[3], 0u) << road << ": plain spaces";
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(count[i], static_cast<size_t>((ink[i].right - ink[i].left) * (ink[i].bottom - ink[i].top)))
          << road << ", " << pages[i] << ": one solid bar";
    EXPECT_EQ(under.left, origin) << road;
    EXPECT_GT(under.right - under.left, 400) << road << ": ten spaces long";
    EXPECT_LT(under.bottom - under.top, 30) << road;
    EXPECT_EQ(strike.right - strike.left, under.right - under.left) << road;
    EXPECT_LT(strike.bottom, under.top) << road << ": the strike-out above the underline";
    EXPECT_GT(strike.top, origin) << road << ": within the cell";
    EXPECT_LT(under.bottom, origin + 250) << road;
    // Turned up the page: as long up from the origin as the level bar runs
    // right, as thick, to the right of the cell's edge.
    EXPECT_EQ(turned.bottom, origin) << road;
    EXPECT_EQ(turned.bottom - turned.top, under.right - under.left) << road;
    EXPECT_EQ(turned.right - turned.left, under.bottom - under.top) << road;
    EXPECT_EQ(turned.left - origin, under.top - origin) << road;
  }
}

}  // namespace
