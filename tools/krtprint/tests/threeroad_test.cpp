// One page description with every request kind printed on three roads:
// rendr351 in raster mode (the reference), rendr351 in vector mode (the
// printer draws it, as krtdecode's model does) and the Windows 95 road.
// The decoded pages agree pixel for pixel except within a band of one
// pixel along the reference's edges; gray areas, whose screens differ,
// agree in their share of black cell by cell; hatches, whose pitch
// differs, print whole lines in each. No road leaves a request out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tools/krtdecode/devtext.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Page-description units (0.1 mm) to pixels at 600 dpi.
long long Px(double v) { return std::lround(v * 600 / 254); }

// Boxes of the page, in description units, and how they are compared:
// gray areas by their share of black cell by cell, hatches by their whole
// lines, thick pens of the Windows 95 road's engine within two pixels of
// the reference's edges (its pens come out up to 2 pixels wider).
enum class Zone { Gray, Hatch, Pen };
struct Box {
  double l, t, r, b;
  Zone zone;
  bool Holds(long long x, long long y) const { return x >= Px(l) && x < Px(r) && y >= Px(t) && y < Px(b); }
};

// Every request kind: text, lines, rectangles solid, gray and hatched,
// a polygon, a polyline with round caps and joins, dashed lines with flat
// caps (one of an odd count of lengths, which take turns at dash and gap),
// an open curve, 1-bit and gray pictures (one over black, whose white
// covers it), a clip of two parts.
const char kPage[] = R"(text 100 60 14 "Three roads, one page" bold
line 100 200 1900 200 pen=6
rect 100 300 500 600 fill=100
rect 600 300 1000 600 fill=50 pen=3
rect 1100 300 1500 600 hatch=horizontal pen=3
polygon 1600 300 1900 300 1750 600 fill=100 pen=4
polyline 100 700 500 900 900 700 pen=10 cap=round join=round
line 100 1600 1900 1600 pen=8 dash=50,25 cap=flat
bezier 1000 1000 1200 700 1500 1300 1900 1000 pen=4
image 100 1100 500 1500 checker
image 600 1100 1000 1500 gradient
clip 1100 1100 1300 1500 1400 1100 1600 1500
rect 1000 1000 1700 1600 fill=100
clip
text 100 1700 10 "The quick brown fox jumps over the lazy dog" italic
rect 100 1800 300 1900 fill=25
rect 300 1800 500 1900 fill=75
line 100 2000 1900 2000 pen=8 dash=300,150,75 cap=flat
rect 600 2100 1400 2400 fill=100
image 700 2150 1300 2350 checker
)";
const Box kZones[] = {{600, 300, 1000, 600, Zone::Gray},  {1100, 300, 1500, 600, Zone::Hatch},
                      {600, 1100, 1000, 1500, Zone::Gray}, {100, 1800, 300, 1900, Zone::Gray},
                      {300, 1800, 500, 1900, Zone::Gray},  {50, 650, 950, 950, Zone::Pen},
                      {950, 650, 1950, 1350, Zone::Pen}};
// Text in the printer's own fonts, in the sizes, styles and turns a
// document sets them in, and in a face that lacks the style asked for:
// the printer draws it in vector mode, the engine in raster mode.
const char kPrinterFontPage[] = R"(text 100 100 12 "Courier SWC: The quick brown fox jumps over the lazy dog 0123456789" font="Courier SWC"
text 100 200 12 "Swiss721 SWM: The quick brown fox jumps over the lazy dog, 0123456789" font="Swiss721 SWM"
text 100 300 12 "Dutch801 SWM: The quick brown fox jumps over the lazy dog; 0123456789" font="Dutch801 SWM"
text 100 420 16 "Courier bold italic" font="Courier SWC" bold italic
text 100 540 16 "Swiss721 bold: WAVE Ta yo" font="Swiss721 SWM" bold
text 100 660 16 "Dutch801 italic: fiffle AVAT" font="Dutch801 SWM" italic
text 100 780 9 "Nine points of Dutch801, with figures 1,234.50 and (brackets) [here]" font="Dutch801 SWM"
text 100 860 9 "Nine points of Swiss721 bold italic, \"quoted\" - dashed" font="Swiss721 SWM" bold italic
text 100 960 24 "Large Courier" font="Courier SWC"
text 1700 2000 12 "Swiss721 turned up the page" font="Swiss721 SWM" angle=90
text 1200 1400 12 "Dutch801 upside down" font="Dutch801 SWM" angle=180
text 100 1600 12 "Clarendon Condensed SWC, a face that comes in bold only" font="Clarendon Condensed SWC"
)";

// The gray cells compared, in pixels, and how far their shares of black
// may lie apart.
constexpr long long kCell = 64;
constexpr double kCellTolerance = 0.08;

// Within `band` pixels of an edge of the page: a pixel of the other colour
// lies that near.
bool NearEdge(const krtdecode::Page351& p, long long x, long long y, long long band) {
  for (long long dy = -band; dy <= band; ++dy)
    for (long long dx = -band; dx <= band; ++dx)
      if (p.Black(x + dx, y + dy) != p.Black(x, y)) return true;
  return false;
}

class ThreeRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("KRT_IPC_PREFIX", ("k3r" + std::to_string(getpid()) + "_" + name).c_str(), 1);
    unsetenv("KRT_PGREPLAY");
    dir_ = KrtStateRoot() + "/threeroad_" + name;
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // The page description printed on a road, decoded; krtprint must say
  // nothing (no request left out).
  ::testing::AssertionResult Print(const char* description, const std::string& args, krtdecode::Page351* page) {
    std::ofstream(dir_ + "/page.txt", std::ios::trunc) << description;
    const std::string cmd = "cd '" + dir_ + "' && KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM + "' " + args +
                            " -o job.prn page.txt 2> krtprint.txt";
    const int rc = std::system(cmd.c_str());
    const std::string said = Slurp(dir_ + "/krtprint.txt");
    if (rc != 0 || !said.empty()) return ::testing::AssertionFailure() << args << ": " << said;
    const std::string job = Slurp(dir_ + "/job.prn");
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    std::string err;
    if (!krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(job.data()), job.size(), &items, &err) ||
        !krtdecode::DecodePages351(items, &pages, &err))
      return ::testing::AssertionFailure() << args << ": " << err;
    if (pages.size() != 1) return ::testing::AssertionFailure() << args << ": " << pages.size() << " pages";
    if (!pages[0].notModelled.empty()) return ::testing::AssertionFailure() << args << ": not modelled commands";
    // The printer's own text, as the printer draws it.
    if (krtdecode::DrawDeviceText351(items, &pages).unfonted != 0)
      return ::testing::AssertionFailure() << args << ": printer text without its free font (fonts-urw-base35)";
    *page = pages[0];
    return ::testing::AssertionSuccess();
  }
  std::string dir_;
};

TEST_F(ThreeRoads, EveryRequestPrintsTheSamePageOnEachRoad) {
  krtdecode::Page351 ref;
  ASSERT_TRUE(Print(kPage, "--set graphics-mode=raster", &ref));
  ASSERT_GT(ref.width, 0);
  auto zoneOf = [](long long x, long long y) -> const Box* {
    for (const Box& b : kZones)
      if (b.Holds(x, y)) return &b;
    return nullptr;
  };
  auto share = [](const krtdecode::Page351& p, long long x0, long long y0, long long x1, long long y1) {
    long long n = 0;
    for (long long y = y0; y < y1; ++y)
      for (long long x = x0; x < x1; ++x) n += p.Black(x, y);
    return static_cast<double>(n) / static_cast<double>((x1 - x0) * (y1 - y0));
  };
  struct Road {
    const char* args;
    long long penBand;  // the band of the thick pens
  } roads[] = {{"--set graphics-mode=vector", 1}, {"--road win95", 2}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.args);
    krtdecode::Page351 got;
    ASSERT_TRUE(Print(kPage, road.args, &got));
    ASSERT_EQ(got.width, ref.width);
    ASSERT_EQ(got.height, ref.height);
    // Solid drawing: pixel for pixel but along the reference's edges.
    size_t black = 0, off = 0;
    long long firstX = -1, firstY = -1;
    for (long long y = 0; y < ref.height; ++y)
      for (size_t c = 0; c < ref.bytesPerRow; ++c) {
        const size_t at = static_cast<size_t>(y) * ref.bytesPerRow + c;
        black += static_cast<size_t>(__builtin_popcount(ref.bits[at]));
        if (ref.bits[at] == got.bits[at]) continue;
        for (long long x = static_cast<long long>(c) * 8; x < static_cast<long long>(c) * 8 + 8; ++x) {
          if (ref.Black(x, y) == got.Black(x, y) || NearEdge(ref, x, y, 1)) continue;
          const Box* z = zoneOf(x, y);
          if (z && (z->zone != Zone::Pen || NearEdge(ref, x, y, road.penBand))) continue;
          if (off++ == 0) firstX = x, firstY = y;
        }
      }
    EXPECT_GT(black, 100000u);
    EXPECT_EQ(off, 0u) << "the first at " << firstX << "," << firstY;
    for (const Box& z : kZones) {
      // Inside the zone, clear of its outline.
      const long long x0 = Px(z.l) + 8, y0 = Px(z.t) + 8, x1 = Px(z.r) - 8, y1 = Px(z.b) - 8;
      if (z.zone == Zone::Gray) {
        double worst = 0;
        for (long long y = y0; y + kCell <= y1; y += kCell)
          for (long long x = x0; x + kCell <= x1; x += kCell)
            worst = std::max(worst, std::fabs(share(got, x, y, x + kCell, y + kCell) -
                                              share(ref, x, y, x + kCell, y + kCell)));
        EXPECT_LE(worst, kCellTolerance) << "gray zone at " << z.l << "," << z.t;
      } else if (z.zone == Zone::Hatch) {
        // Each row of a horizontal hatch is a whole line or none, on the
        // reference too, whatever the pitch.
        for (const krtdecode::Page351* p : {&ref, &got}) {
          size_t lines = 0;
          for (long long y = y0; y < y1; ++y) {
            const double row = share(*p, x0, y, x1, y + 1);
            EXPECT_TRUE(row == 0 || row == 1) << "hatch row " << y << ": " << row;
            lines += row == 1;
          }
          EXPECT_GE(lines, static_cast<size_t>((y1 - y0) / 32)) << "hatch lines" << (p == &ref ? " of the reference" : "");
        }
      }
    }
  }
}

// In raster mode and on the Windows 95 road the engine sets a printer
// font's text in the free font made with its widths, each character where
// the printer would set it: the page decodes to the pixels the printer
// draws in vector mode, but along the glyphs' edges.
TEST_F(ThreeRoads, PrinterFontsPrintTheSameTextOnEachRoad) {
  krtdecode::Page351 ref;
  ASSERT_TRUE(Print(kPrinterFontPage, "--set graphics-mode=raster", &ref));
  ASSERT_GT(ref.width, 0);
  for (const char* road : {"--set graphics-mode=vector", "--road win95"}) {
    SCOPED_TRACE(road);
    krtdecode::Page351 got;
    ASSERT_TRUE(Print(kPrinterFontPage, road, &got));
    ASSERT_EQ(got.width, ref.width);
    ASSERT_EQ(got.height, ref.height);
    size_t black = 0, off = 0;
    long long firstX = -1, firstY = -1;
    for (long long y = 0; y < ref.height; ++y)
      for (long long x = 0; x < ref.width; ++x) {
        black += ref.Black(x, y);
        if (ref.Black(x, y) != got.Black(x, y) && !NearEdge(ref, x, y, 1) && off++ == 0) firstX = x, firstY = y;
      }
    EXPECT_GT(black, 20000u);
    EXPECT_EQ(off, 0u) << "the first at " << firstX << "," << firstY << " of " << off;
  }
}

}  // namespace
