// Watermarks printed by krtprint and read back as krtdecode reads them: a
// text turned a quarter either way has its ink centred on the page, and a
// bitmap's gray image is the bitmap scaled to the mark's size by the
// nearest source pixel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nt351/render/tests/bmpwrite.h"
#include "platform/base/paths.h"
#include "tools/krtdecode/devtext.h"
#include "tools/krtdecode/tests/printedjob.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

using krtdecodetest::Slurp;

bool HaveFonts() {
  struct stat st{};
  return stat((std::string(krtdecode::kDevTextFontDir) + "/NimbusSans-Regular.otf").c_str(), &st) == 0;
}

// A 300 x 200 bitmap, black in its columns left of `black`, white right of
// them.
bool BlackAndWhite(const std::string& path, int black) {
  qvtest::BmpSpec b;
  b.bpp = 8;
  b.width = 300;
  b.height = 200;
  b.palette = {qvtest::Rgb{0, 0, 0}, qvtest::Rgb{255, 255, 255}};
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) b.index.push_back(x < black ? 0 : 1);
  return qvtest::WriteBmp(path, b);
}

class Watermark : public krtdecodetest::FolderTest {
 protected:
  Watermark() : FolderTest("wm_") {}
  void SetUp() override {
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    // One small mark in the top-left corner, away from the watermark.
    std::ofstream(dir_ + "/page.txt") << "rect 0 0 20 20 pen=3\n";
  }
  // The job krtprint writes with these settings (vector mode), decoded;
  // krtdecode itself reads it as a whole job.
  bool Print(const std::string& sets, std::vector<krtdecode::Item>* items, std::vector<krtdecode::Page351>* pages) {
    krtdecodetest::PrintedJob job = krtdecodetest::PrintAndDecode(dir_, "page.txt", "--set graphics-mode=vector " + sets);
    if (!job.printed) return false;
    EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
    *items = std::move(job.items);
    *pages = std::move(job.pages);
    return !pages->empty();
  }
};

TEST_F(Watermark, QuarterTurnedTextIsCentredOnThePage) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  // The ink's centre across the run for each angle: capitals fill the
  // font's box from the baseline up to their height, not its descent, so
  // the ink lies off the box's centre by as much one way at 90 degrees as
  // the other way at -90.
  double across[2] = {0, 0};
  long long pageW = 0;
  for (int k = 0; k < 2; ++k) {
    const int angle = k == 0 ? 90 : -90;
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    ASSERT_TRUE(Print("--set watermark-text=HOHOH --set watermark-font=49 --set watermark-size=40 --set "
                      "watermark-angle=" + std::to_string(angle),
                      &items, &pages));
    ASSERT_EQ(pages.size(), 1u);
    // Each character is placed on its own.
    EXPECT_EQ(krtdecode::DrawDeviceText351(items, &pages).strings, 5u);
    const krtdecode::Page351& p = pages[0];
    // The ink away from the page's own corner mark.
    long long left = p.width, top = p.height, right = -1, bottom = -1;
    for (long long y = 0; y < p.height; ++y)
      for (long long x = 0; x < p.width; ++x)
        if ((x > 100 || y > 100) && p.Black(x, y)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << angle;
    // The run goes up (or down) the page: a tall box, 40% of the longer
    // side, centred along the run.
    const double W = static_cast<double>(p.width), H = static_cast<double>(p.height);
    EXPECT_GT(bottom - top, 3 * (right - left)) << angle;
    EXPECT_NEAR(static_cast<double>(bottom - top), 0.4 * H, 0.05 * H) << angle;
    EXPECT_NEAR(static_cast<double>(top + bottom) / 2, H / 2, 0.01 * H) << angle;
    across[k] = static_cast<double>(left + right) / 2;
    EXPECT_NEAR(across[k], W / 2, 0.03 * W) << angle;
    pageW = p.width;
  }
  EXPECT_NEAR(across[0] + across[1], static_cast<double>(pageW), 4.0);
}

// The ink of a page away from its corner mark.
long long InkAwayFromTheCorner(const krtdecode::Page351& p) {
  long long ink = 0;
  for (long long y = 0; y < p.height; ++y)
    for (long long x = 0; x < p.width; ++x) ink += (x > 100 || y > 100) && p.Black(x, y);
  return ink;
}

// A text watermark is device-font text drawn in its density's gray: at
// density 20 a fifth of the ink of density 100, on both roads and in both
// modes, each in its road's default face.
TEST_F(Watermark, TextPrintsInItsDensity) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  for (const char* road : {"rendr351", "nt40"})
    for (const char* mode : {"vector", "raster"}) {
      SCOPED_TRACE(std::string(road) + " " + mode);
      long long ink[2] = {0, 0};
      for (int k = 0; k < 2; ++k) {
        std::vector<krtdecode::Item> items;
        std::vector<krtdecode::Page351> pages;
        ASSERT_TRUE(Print(std::string("--road ") + road + " --set graphics-mode=" + mode +
                              " --set watermark-text=Confidential --set watermark-density=" + (k ? "100" : "20"),
                          &items, &pages));
        ASSERT_GT(krtdecode::DrawDeviceText351(items, &pages).strings, 0u);
        ASSERT_EQ(pages.size(), 1u);
        ink[k] = InkAwayFromTheCorner(pages[0]);
      }
      ASSERT_GT(ink[1], 10000);
      EXPECT_NEAR(static_cast<double>(ink[0]) / static_cast<double>(ink[1]), 0.2, 0.04);
    }
}

// The NT 4.0 devmode's own watermark, only switched on, is its default
// text in its default font: that font is a face with letters, never a
// symbol or dingbat face, and the text inks the page.
TEST_F(Watermark, Nt40DefaultTextIsInATextFace) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  const long long kSignFaces[] = {83, 84, 104, 111};  // the typefaces without letters
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  ASSERT_TRUE(Print("--road nt40 --set watermark=on", &items, &pages));
  std::vector<long long> faces;
  for (const krtdecode::Item& it : items)
    if (it.name == "ssF") faces.push_back(it.Num(0));
  ASSERT_FALSE(faces.empty());
  for (long long face : faces)
    EXPECT_EQ(std::find(std::begin(kSignFaces), std::end(kSignFaces), face), std::end(kSignFaces)) << face;
  const krtdecode::DevTextResult drawn = krtdecode::DrawDeviceText351(items, &pages);
  EXPECT_GT(drawn.strings, 0u);
  EXPECT_EQ(drawn.unfonted, 0u);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_GT(InkAwayFromTheCorner(pages[0]), 10000);
}

// A watermark of one letter is fitted to its share of the page side by its
// own width, so its characters are thousands of pixels high, the largest
// larger than the page: each inks the page across its middle, and krtdecode
// draws it without a word of text left out.
TEST_F(Watermark, OneLetterLargerThanThePagePrints) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  struct Case {
    const char* sets;
    long long minHeight;  // the character height the driver sends at least
  } cases[] = {
      {"--set watermark-text=Q --set watermark-font=49", 4000},
      {"--set watermark-text=W --set watermark-font=41 --set watermark-size=100 --set watermark-angle=0", 9000},
  };
  for (const char* road : {"rendr351", "nt40"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(road) + " " + c.sets);
      std::vector<krtdecode::Item> items;
      std::vector<krtdecode::Page351> pages;
      ASSERT_TRUE(Print(std::string("--road ") + road + " --set watermark-density=100 " + c.sets, &items, &pages));
      EXPECT_EQ(Slurp(dir_ + "/decode.txt"), "");
      long long height = 0;
      for (const krtdecode::Item& it : items)
        if (it.name == "hmF") height = std::max(height, it.Num(0));
      EXPECT_GE(height, c.minHeight);
      const krtdecode::DevTextResult drawn = krtdecode::DrawDeviceText351(items, &pages);
      EXPECT_EQ(drawn.strings, 1u);
      EXPECT_EQ(drawn.unsized, 0u);
      ASSERT_EQ(pages.size(), 1u);
      const krtdecode::Page351& p = pages[0];
      long long across = 0;
      for (long long x = 0; x < p.width; ++x) across += p.Black(x, p.height / 2);
      EXPECT_GT(across, p.width / 10);
      EXPECT_GT(InkAwayFromTheCorner(p), p.width * p.height / 20);
    }
}

// Every page of a document gets its watermark's ink.
TEST_F(Watermark, TextInksEveryPage) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  std::ofstream(dir_ + "/page.txt") << "rect 0 0 20 20 pen=3\npage\nrect 0 0 20 20 pen=3\npage\nrect 0 0 20 20 pen=3\n";
  for (const char* road : {"rendr351", "nt40"}) {
    SCOPED_TRACE(road);
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    ASSERT_TRUE(Print(std::string("--road ") + road + " --set watermark-text=Draft --set watermark-density=60",
                      &items, &pages));
    krtdecode::DrawDeviceText351(items, &pages);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_GT(InkAwayFromTheCorner(pages[i]), 10000) << "page " << i + 1;
  }
}

TEST_F(Watermark, BitmapGrayImageIsTheBitmapScaled) {
  // 8-bit noise over a colour palette: 300 x 200 fitted to 5% of the
  // shorter side is a reduction, scaled on the host and sent losslessly.
  qvtest::BmpSpec b;
  b.bpp = 8;
  b.width = 300;
  b.height = 200;
  b.palette = qvtest::Ramp(256);
  unsigned seed = 7;
  for (int i = 0; i < b.width * b.height; ++i) {
    seed = seed * 1103515245u + 12345u;
    b.index.push_back(static_cast<int>((seed >> 16) & 0xFF));
  }
  ASSERT_TRUE(qvtest::WriteBmp(dir_ + "/logo.bmp", b));
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  ASSERT_TRUE(Print("--set watermark-bitmap=logo.bmp --set watermark-size=5", &items, &pages));
  std::vector<krtdecode::GrayImage351> images;
  std::string err;
  ASSERT_TRUE(krtdecode::GrayImages351(items, &images, &err)) << err;
  ASSERT_EQ(images.size(), 1u);
  const krtdecode::GrayImage351& g = images[0];
  EXPECT_EQ(g.kind, 10);
  ASSERT_GT(g.width, 100);
  ASSERT_LT(g.width, b.width);
  EXPECT_EQ(g.width, g.targetWidth);
  EXPECT_EQ(g.height, g.targetHeight);
  EXPECT_NEAR(static_cast<double>(g.height), static_cast<double>(b.height * g.width) / b.width, 1.0);
  for (long long y = 0; y < g.height; ++y)
    for (long long x = 0; x < g.width; ++x)
      ASSERT_EQ(g.At(x, y), b.Gray(static_cast<int>(x * b.width / g.width), static_cast<int>(y * b.height / g.height)))
          << x << "," << y;
  // Centred on the page.
  EXPECT_NEAR(static_cast<double>(g.x + g.width / 2), static_cast<double>(pages[0].width) / 2, 2.0);
  EXPECT_NEAR(static_cast<double>(g.y + g.height / 2), static_cast<double>(pages[0].height) / 2, 2.0);
}

// A bitmap watermark goes out under SRCAND: on the white page its black
// half prints in the watermark's gray and its white half leaves the paper
// white, on rendr351 and rendr40 alike.
TEST_F(Watermark, BitmapWatermarkPrintsItsBlackOnTheWhitePage) {
  ASSERT_TRUE(BlackAndWhite(dir_ + "/mark.bmp", 150));
  for (const char* road : {"rendr351", "nt40"}) {
    SCOPED_TRACE(road);
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    ASSERT_TRUE(Print(std::string("--road ") + road + " --set watermark-bitmap=mark.bmp --set watermark-size=5",
                      &items, &pages));
    std::vector<krtdecode::GrayImage351> images;
    std::string err;
    ASSERT_TRUE(krtdecode::GrayImages351(items, &images, &err)) << err;
    ASSERT_EQ(images.size(), 1u);
    const krtdecode::GrayImage351& g = images[0];
    ASSERT_GE(g.width, 16);
    ASSERT_EQ(g.width, g.targetWidth);
    // Away from the halves' meeting column, which the scaling may blend.
    const long long mid = g.width / 2;
    double gray = 0, left = 0, right = 0, n = 0;
    for (long long y = 0; y < g.height; ++y)
      for (long long x = 0; x + 2 < mid; ++x) {
        gray += g.At(x, y);
        left += pages[0].Black(g.x + x, g.y + y);
        right += pages[0].Black(g.x + mid + 2 + x, g.y + y);
        ++n;
      }
    EXPECT_LT(gray / n, 250.0);
    EXPECT_NEAR(left / n, 1.0 - gray / n / 255.0, 0.05);
    EXPECT_EQ(right, 0.0);
  }
}

// A raster page with a bitmap watermark: the watermark leaves the printer
// in its logic mode, and the page's strips after it still print as they do
// without one (the outline of the page's rectangle, its inside white),
// while the strips' white keeps the watermark under it (a line across the
// watermark takes none of its black away).
TEST_F(Watermark, RasterPageAfterABitmapWatermarkPrintsAsWithout) {
  ASSERT_TRUE(BlackAndWhite(dir_ + "/mark.bmp", 300));
  const std::string mark = " --set watermark-bitmap=mark.bmp --set watermark-size=5";
  for (const char* road : {"rendr351", "nt40"}) {
    SCOPED_TRACE(road);
    const std::string raster = std::string("--road ") + road + " --set graphics-mode=raster";
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> markOnly, plain, marked;
    ASSERT_TRUE(Print(raster + mark, &items, &markOnly));
    std::vector<krtdecode::GrayImage351> images;
    std::string err;
    ASSERT_TRUE(krtdecode::GrayImages351(items, &images, &err)) << err;
    ASSERT_EQ(images.size(), 1u);
    const krtdecode::GrayImage351 g = images[0];
    std::ofstream(dir_ + "/page.txt") << "rect 0 0 20 20 pen=3\nline 900 1300 1100 1600 pen=2\n";
    ASSERT_TRUE(Print(raster, &items, &plain));
    ASSERT_TRUE(Print(raster + mark, &items, &marked));
    std::ofstream(dir_ + "/page.txt") << "rect 0 0 20 20 pen=3\n";
    int ink = 0, differ = 0;
    for (long long y = 0; y < 100; ++y)
      for (long long x = 0; x < 100; ++x) {
        ink += plain[0].Black(x, y);
        differ += plain[0].Black(x, y) != marked[0].Black(x, y);
      }
    EXPECT_GT(ink, 100);
    EXPECT_LT(ink, 2000);
    EXPECT_EQ(differ, 0);
    int line = 0, lost = 0;
    for (long long y = g.y; y < g.y + g.targetHeight; ++y)
      for (long long x = g.x; x < g.x + g.targetWidth; ++x) {
        line += plain[0].Black(x, y);
        lost += (markOnly[0].Black(x, y) || plain[0].Black(x, y)) && !marked[0].Black(x, y);
      }
    EXPECT_GT(line, 50);
    EXPECT_EQ(lost, 0);
  }
}

}  // namespace
