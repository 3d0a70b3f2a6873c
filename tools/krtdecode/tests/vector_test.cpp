// Vector-mode pages as the printer draws them: small pages printed by
// rendr351 through krtprint in vector graphics mode, read back by
// krtdecode (exit 0) and by the page decoder, and probed pixel by pixel:
// fill rules, a dashed thick stroke with its caps, clips, a hatch, gray
// levels and the logic mode of an image over an area. Streams with a
// command the model does not draw, or a damaged path, exit 1 naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tools/krtdecode/tests/printedjob.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

using krtdecodetest::Slurp;

// Page-description units (0.1 mm) to pixels at 600 dpi.
long long Px(double v) { return std::lround(v * 600 / 254); }

class VectorPages : public krtdecodetest::FolderTest {
 protected:
  VectorPages() : FolderTest("vec_") {}

  // The first page of `desc` printed in vector mode; krtdecode must read
  // the job with exit 0.
  krtdecode::Page351 Print(const std::string& desc) {
    std::ofstream(dir_ + "/page.txt") << desc;
    const krtdecodetest::PrintedJob job = krtdecodetest::PrintAndDecode(dir_, "page.txt", "--set graphics-mode=vector");
    EXPECT_TRUE(job.printed) << Slurp(dir_ + "/krtprint.txt");
    EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
    const std::vector<krtdecode::Page351>& pages = job.pages;
    if (pages.empty()) return krtdecode::Page351{};
    EXPECT_GT(pages[0].vectorDraws, 0u);
    EXPECT_TRUE(pages[0].notModelled.empty());
    return pages[0];
  }
  // Black pixels of the box [x0, x1) x [y0, y1) (pixels), as a fraction.
  static double Coverage(const krtdecode::Page351& p, long long x0, long long y0, long long x1, long long y1) {
    long long black = 0;
    for (long long y = y0; y < y1; ++y)
      for (long long x = x0; x < x1; ++x) black += p.Black(x, y);
    return static_cast<double>(black) / static_cast<double>((x1 - x0) * (y1 - y0));
  }
};

TEST_F(VectorPages, AStarFillsItsCentreUnderTheWindingRuleOnly) {
  const std::string star = "polygon 400 100 600 700 100 300 700 300 200 700 fill=100";
  for (bool winding : {true, false}) {
    const krtdecode::Page351 p = Print(star + (winding ? " winding\n" : "\n"));
    ASSERT_GT(p.width, 0);
    EXPECT_EQ(p.Black(Px(400), Px(430)), winding) << "centre, winding " << winding;
    EXPECT_TRUE(p.Black(Px(400), Px(200))) << "top point";
    EXPECT_TRUE(p.Black(Px(150), Px(310))) << "left point";
    EXPECT_FALSE(p.Black(Px(150), Px(600))) << "between the lower points";
  }
}

TEST_F(VectorPages, AThickDashedStrokeEndsItsDashesByItsCap) {
  // Dashes of 236 pixels, gaps of 236, a pen 47 pixels wide along row y.
  const long long y = Px(300), end = Px(100) + Px(100);
  struct Case {
    const char* cap;
    bool pastEnd, pastCorner;  // a little past a dash's end; past it and off the centre line
  } cases[] = {{"flat", false, false}, {"square", true, true}, {"round", true, false}};
  for (const Case& c : cases) {
    const krtdecode::Page351 p =
        Print("line 100 300 1900 300 pen=20 dash=100,100 cap=" + std::string(c.cap) + "\n");
    ASSERT_GT(p.width, 0);
    EXPECT_TRUE(p.Black(end - 120, y)) << c.cap << ": in a dash";
    EXPECT_TRUE(p.Black(end - 120, y + 20)) << c.cap << ": across the pen";
    EXPECT_FALSE(p.Black(end - 120, y + 30)) << c.cap << ": beyond the pen";
    EXPECT_FALSE(p.Black(end + 118, y)) << c.cap << ": in a gap";
    EXPECT_EQ(p.Black(end + 10, y), c.pastEnd) << c.cap;
    EXPECT_EQ(p.Black(end + 19, y + 19), c.pastCorner) << c.cap;
  }
}

TEST_F(VectorPages, ClipsCutWhatIsDrawn) {
  // One clip rectangle, then a clip of two parts (a clip path).
  struct Case {
    const char* clip;
    long long inX[2];  // inside the clip (description units)
    long long outX;    // outside it, inside the area
  } cases[] = {{"clip 300 300 500 500", {320, 480}, 250}, {"clip 200 300 300 500 400 300 500 500", {220, 480}, 350}};
  for (const Case& c : cases) {
    const krtdecode::Page351 p = Print(std::string(c.clip) + "\npolygon 100 100 700 100 700 700 100 700 fill=100\nclip\nrect 0 800 50 850 fill=100\n");
    ASSERT_GT(p.width, 0);
    for (long long x : c.inX) EXPECT_TRUE(p.Black(Px(x), Px(400))) << c.clip << " at " << x;
    EXPECT_FALSE(p.Black(Px(c.outX), Px(400))) << c.clip;
    EXPECT_FALSE(p.Black(Px(400), Px(250))) << c.clip << ": above";
    EXPECT_FALSE(p.Black(Px(400), Px(550))) << c.clip << ": below";
    EXPECT_TRUE(p.Black(Px(25), Px(825))) << c.clip << ": after the clip is given up";
  }
  // A clip at the page's corner clips; the page keeps the size its set-up
  // gave.
  const krtdecode::Page351 p = Print("clip 0 0 500 500\nrect 0 0 1000 1000 fill=100\n");
  EXPECT_GT(p.width, Px(1000));
  EXPECT_TRUE(p.Black(Px(490), Px(490)));
  EXPECT_FALSE(p.Black(Px(510), Px(400)));
  EXPECT_FALSE(p.Black(Px(400), Px(510)));
}

// Shapes, text, curves and pictures under a clip of two parts, on both
// drivers: whatever came before them (a drawing under a clip of one
// rectangle, a text, which sets a clip of its own), each is cut where the
// region has its gap and nowhere else.
TEST_F(VectorPages, AClipOfTwoPartsCutsEveryRequestUnderIt) {
  std::ofstream(dir_ + "/gap.txt") << "clip 100 100 250 250\n"
                                      "rect 100 100 250 250 fill=100\n"
                                      "clip 100 300 300 900 400 300 600 900\n"
                                      "polygon 0 320 700 320 700 380 0 380 fill=100\n"
                                      "text 120 400 12 \"ab\" font=\"DejaVu Sans\"\n"
                                      "bezier 0 500 200 500 500 500 700 500 pen=20\n"
                                      "image 0 600 700 700 checker\n"
                                      "image 0 750 700 850 logo\n";
  for (const char* road : {"", "--road nt40 "}) {
    SCOPED_TRACE(road);
    const krtdecodetest::PrintedJob job =
        krtdecodetest::PrintAndDecode(dir_, "gap.txt", std::string(road) + "--set graphics-mode=vector");
    ASSERT_TRUE(job.printed) << Slurp(dir_ + "/krtprint.txt");
    EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
    ASSERT_EQ(job.pages.size(), 1u);
    const krtdecode::Page351& p = job.pages[0];
    struct Row {
      const char* what;
      double y0, y1;
    } rows[] = {{"polygon", 320, 380}, {"curve", 490, 510}, {"checker", 600, 700}, {"logo", 750, 850}};
    for (const Row& r : rows) {
      EXPECT_GT(Coverage(p, Px(120), Px(r.y0), Px(280), Px(r.y1)), 0.02) << r.what << " in the clip";
      EXPECT_EQ(Coverage(p, Px(320), Px(r.y0), Px(380), Px(r.y1)), 0.0) << r.what << " in the gap";
      EXPECT_EQ(Coverage(p, Px(620), Px(r.y0), Px(700), Px(r.y1)), 0.0) << r.what << " right of the clip";
    }
  }
}

TEST_F(VectorPages, AHatchPrintsOnePixelLinesEveryThirtyTwoRows) {
  const krtdecode::Page351 p = Print("rect 100 100 600 600 hatch=horizontal\n");
  ASSERT_GT(p.width, 0);
  std::vector<long long> rows;
  for (long long y = Px(150); y < Px(150) + 128; ++y)
    if (Coverage(p, Px(200), y, Px(500), y + 1) == 1.0) rows.push_back(y);
    else EXPECT_EQ(Coverage(p, Px(200), y, Px(500), y + 1), 0.0) << "row " << y;
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i] - rows[i - 1], 32);
}

TEST_F(VectorPages, GrayLevelsPrintTheirShareOfBlack) {
  const krtdecode::Page351 p = Print(
      "rect 100 100 300 300 fill=25\nrect 400 100 600 300 fill=50\nrect 700 100 900 300 fill=75\n"
      "rect 1000 100 1200 300 fill=100\n");
  ASSERT_GT(p.width, 0);
  const double expected[] = {0.25, 0.5, 0.75, 1.0};
  for (int i = 0; i < 4; ++i) {
    const long long x0 = Px(150 + 300 * i), y0 = Px(150);
    EXPECT_NEAR(Coverage(p, x0, y0, x0 + 64, y0 + 64), expected[i], 0.03) << "rect " << i;
  }
}

TEST_F(VectorPages, AnImageReplacesTheAreaUnderIt) {
  const krtdecode::Page351 p = Print("rect 100 100 700 700 fill=100\nimage 200 200 600 600 checker\n");
  ASSERT_GT(p.width, 0);
  const double under = Coverage(p, Px(200) + 2, Px(200) + 2, Px(600) - 2, Px(600) - 2);
  EXPECT_GT(under, 0.4);
  EXPECT_LT(under, 0.6);
  EXPECT_EQ(Coverage(p, Px(120), Px(120), Px(180), Px(680)), 1.0);
}

// The logic mode by hand-made pages of 64 x 8 pixels: the codes work on
// colours (1 white) as the drawing calls define them, so BLACKNESS fills
// black, an image under SRCCOPY replaces what lies under it, under SRCAND
// keeps the page under its white and under SRCINVERT turns the page over
// under its white, and text glyphs (sent as images or as cells) under the
// text logic take the text's pattern where they are black.
TEST_F(VectorPages, LogicModesCombinePatternSourceAndPage) {
  const std::string GS = "\x1d";
  const std::string blackArea = GS + "0;0;100spE" + GS + "1;240wfE" + GS + "1dmG" + GS + "0;0;31;7;0rG";
  // A 16 x 8 image: black in columns 0..3 of every row.
  std::string imageData;
  for (int r = 0; r < 8; ++r) imageData += std::string("\xf0\x00", 2);
  const std::string image = GS + "0X" + GS + "0Y" + GS + "16;16;8;0bi{I" + imageData;
  // An 8 x 8 glyph: columns 4..7, as a cell and as an image.
  const std::string cell = GS + "8;0;8;8db{I" + std::string(8, '\x0f') + GS + "0X" + GS + "0Y" + GS + "0dbI";
  const std::string glyph = GS + "0X" + GS + "0Y" + GS + "8;8;8;0bi{I" + std::string(8, '\x0f');
  struct Probe {
    long long x;
    bool black;
  };
  struct Case {
    const char* what;
    std::string body;
    std::vector<Probe> probes;
  } cases[] = {
      {"srccopy", blackArea + GS + "3;204wfE" + image, {{2, true}, {8, false}, {20, true}}},
      {"blackness", GS + "0;0;0spE" + GS + "1;0wfE" + GS + "1dmG" + GS + "0;0;31;7;0rG", {{2, true}, {40, false}}},
      {"srcand", blackArea + GS + "3;136wfE" + image, {{2, true}, {8, true}, {20, true}}},
      {"srcand on white", GS + "3;136wfE" + image, {{2, true}, {8, false}}},
      {"srcinvert", blackArea + GS + "3;102wfE" + image, {{2, true}, {8, false}, {40, false}}},
      {"pattern copy", GS + "1;0;100spE" + GS + "3;240wfE" + image, {{8, true}, {20, false}}},
      {"text cell on white", GS + "1;0;100spE" + GS + "3;184wfE" + cell, {{1, false}, {5, true}}},
      {"text image on black", blackArea + GS + "1;0;100spE" + GS + "3;184wfE" + glyph, {{1, true}, {5, true}}},
      {"white text image", blackArea + GS + "1;0;0spE" + GS + "3;184wfE" + glyph, {{1, true}, {5, false}}},
  };
  for (const Case& c : cases) {
    const std::string job = GS + "0;0;64;8caE" + GS + "2tsE" + c.body + GS + "1coO\x0c";
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(job.data()), job.size(), &items, &err)) << err;
    ASSERT_TRUE(krtdecode::DecodePages351(items, &pages, &err)) << c.what << ": " << err;
    ASSERT_EQ(pages.size(), 1u) << c.what;
    for (const Probe& p : c.probes) EXPECT_EQ(pages[0].Black(p.x, 3), p.black) << c.what << " at " << p.x;
  }
}

// Streams made by hand: a command the model does not draw is named and
// fails the decode; so does a damaged path, with its offset.
// Text in glyph cells running on past a small page's right edge, on both
// drivers, one line of it far past any paper: the cells beyond the edge
// print nothing, those on the page print up to the edge, and the job
// reads back whole.
TEST_F(VectorPages, GlyphCellsPastThePageEdgeAreClippedAway) {
  std::ofstream(dir_ + "/edge.txt") << "text 1200 100 24 \"WWWWWWWWWWWW\" font=\"DejaVu Sans\"\n"
                                    << "text 100 400 8 \"" << std::string(400, 'W') << "\" font=\"DejaVu Sans\"\n";
  for (const char* road : {"", "--road nt40 "}) {
    SCOPED_TRACE(road);
    const krtdecodetest::PrintedJob job =
        krtdecodetest::PrintAndDecode(dir_, "edge.txt", std::string(road) + "--set graphics-mode=vector --set paper=A5");
    ASSERT_TRUE(job.printed) << Slurp(dir_ + "/krtprint.txt");
    EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
    ASSERT_EQ(job.pages.size(), 1u);
    const krtdecode::Page351& p = job.pages[0];
    EXPECT_LT(p.width, 3400);  // A5, not a wider page
    EXPECT_GT(p.cellDraws, 0u);
    // Ink along the text's line from its start to the page's last columns.
    EXPECT_GT(Coverage(p, Px(1200), Px(100), Px(1300), Px(200)), 0.05);
    EXPECT_GT(Coverage(p, p.width - 64, Px(100), p.width, Px(200)), 0.05);
  }
}

// Drawing laid out for an A4 page printed on smaller pages (A5, A4
// across), on both drivers: what crosses the page's edge prints up to it
// exactly as on A4, and what lies wholly off the page is not sent at all.
TEST_F(VectorPages, DrawingOffASmallPageIsCutAtItsEdge) {
  // A5's printable area and A4 across both end 2015 down; A5 ends 1395
  // across.
  std::ofstream(dir_ + "/a4.txt") << "rect 1300 100 1600 300 fill=100\n"
                                     "rect 1500 400 1700 500 fill=100\n"
                                     "polygon 1200 600 1800 700 1200 800 fill=50\n"
                                     "line 100 1900 1300 2200 pen=10\n"
                                     "rect 200 2100 600 2300 fill=100\n"
                                     "text 1200 1000 24 \"WWWWWWWW\" font=\"DejaVu Sans\"\n"
                                     "text 100 1990 24 \"Wg\" font=\"DejaVu Sans\"\n";
  for (const char* road : {"", "--road nt40 "}) {
    const std::string settings = std::string(road) + "--set graphics-mode=vector";
    const krtdecodetest::PrintedJob a4 = krtdecodetest::PrintAndDecode(dir_, "a4.txt", settings);
    ASSERT_TRUE(a4.printed) << Slurp(dir_ + "/krtprint.txt");
    ASSERT_EQ(a4.pages.size(), 1u);
    for (const char* smaller : {"--set paper=A5", "--set orientation=landscape"}) {
      SCOPED_TRACE(settings + " " + smaller);
      const krtdecodetest::PrintedJob job = krtdecodetest::PrintAndDecode(dir_, "a4.txt", settings + " " + smaller);
      ASSERT_TRUE(job.printed) << Slurp(dir_ + "/krtprint.txt");
      EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
      ASSERT_EQ(job.pages.size(), 1u);
      const krtdecode::Page351& p = job.pages[0];
      const krtdecode::Page351& big = a4.pages[0];
      ASSERT_LE(p.height, big.height);
      for (const krtdecode::Item& it : job.items) {
        if (it.name != "rG") continue;
        EXPECT_TRUE(it.Num(0) < p.width && it.Num(1) < p.height) << "fill at " << it.Num(0) << "," << it.Num(1);
      }
      long long differ = 0, black = 0;
      const long long w = std::min(p.width, big.width);
      for (long long y = 0; y < p.height; ++y)
        for (long long x = 0; x < w; ++x) {
          differ += p.Black(x, y) != big.Black(x, y);
          black += p.Black(x, y);
        }
      EXPECT_EQ(differ, 0);
      EXPECT_GT(black, 0);
      EXPECT_TRUE(p.Black(p.width - 1, Px(200)) || p.width > Px(1700)) << "the rectangle reaches the edge";
    }
  }
}

// Shapes reaching to the furthest coordinates a page description takes,
// far past the page on every side, on both drivers: the driver sends their
// points as they are, and the job reads back whole with what crosses the
// page drawn on it.
TEST_F(VectorPages, ShapesReachingFarOffThePageReadBackWhole) {
  std::ofstream(dir_ + "/far.txt") << "line -999999 -999999 999999 999999 pen=50\n"
                                      "polygon -999999 2000 999999 2000 0 999999 fill=100\n"
                                      "bezier -999999 2600 0 -999999 0 999999 999999 2600 pen=20\n";
  for (const char* road : {"", "--road nt40 "}) {
    SCOPED_TRACE(road);
    const krtdecodetest::PrintedJob job =
        krtdecodetest::PrintAndDecode(dir_, "far.txt", std::string(road) + "--set graphics-mode=vector");
    ASSERT_TRUE(job.printed) << Slurp(dir_ + "/krtprint.txt");
    EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
    ASSERT_EQ(job.pages.size(), 1u);
    const krtdecode::Page351& p = job.pages[0];
    EXPECT_TRUE(p.Black(Px(1000), Px(1000))) << "on the line";
    EXPECT_FALSE(p.Black(Px(1000), Px(1200))) << "beside the line";
    EXPECT_TRUE(p.Black(Px(300), Px(2200))) << "inside the polygon";
    EXPECT_FALSE(p.Black(Px(300), Px(1800))) << "above the polygon";
  }
}

TEST_F(VectorPages, WhatCannotBeDrawnExitsOneNamingIt) {
  const std::string GS = "\x1d";
  const std::string start = "\x1b\x01@VKT \n@VKT SE LA=VX/SHEET\n@VKT EN LA=VX/SHEET\n" + GS + "rhE";
  const std::string end = GS + "rhE" + "\x1b\x01@VKT \n" + "\x1b\x01@VKT \n";
  const std::string page = GS + "0;0;64;64caE" + GS + "2tsE";
  struct Case {
    std::string body;
    const char* says;
  } cases[] = {
      {GS + "0;2;5spE" + GS + "1dmG" + GS + "1;1;10;10;0rG", "not modelled: spE 2;5"},
      {GS + "0;1;7spE", "not modelled: spE of a pattern not downloaded"},
      {GS + "3cmE", "not modelled: cmE 3"},
      {GS + "cmE", "(cmE): 0 parameter(s), the drivers write 1"},
      {GS + "0;2;1;1lnpG", "path command outside a path"},
      {GS + "1bgpG" + GS + "0;1;1mvpG" + GS + "0;3;5;5;9;9bzpG", "path curve with bad numbers"},
      {GS + "1bgpG" + GS + "0;1;1mvpG" + GS + "1;0drpG", "path used before it was ended"},
      {GS + "2;4;0;0;9;9;9pG", "polygon ends early"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ + "/job.prn", std::ios::binary) << start + page + c.body + GS + "1coO\x0c" + end;
    EXPECT_NE(std::system(("'" + std::string(KRTDECODE_PROGRAM) + "' '" + dir_ + "/job.prn' > '" + dir_ +
                           "/job.txt' 2> '" + dir_ + "/decode.txt'")
                              .c_str()),
              0)
        << c.says;
    const std::string said = Slurp(dir_ + "/job.txt") + Slurp(dir_ + "/decode.txt");
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
}

}  // namespace
