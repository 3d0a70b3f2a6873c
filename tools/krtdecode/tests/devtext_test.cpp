// Device-font text drawn onto decoded pages: the ink lands where the printer
// prints the run (baseline at the current position, turned by the angle,
// advanced by the pitch or the font's widths), through the logic mode and
// the gray of the text colour, and a face without its free font is
// counted, not drawn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/krtdecode/devtext.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

std::string Gs(const std::string& command) { return "\x1d" + command; }

struct Box {
  long long left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive; right < 0: no ink
};

// The ink of the page, or of its columns [x0, x1).
Box Ink(const krtdecode::Page351& p, long long x0 = 0, long long x1 = -1) {
  Box b;
  for (long long y = 0; y < p.height; ++y)
    for (long long x = x0; x < (x1 < 0 ? p.width : x1); ++x)
      if (p.Black(x, y)) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// One page of 400 x 400 pixels with a run of text in Swiss721 SWM (its
// widths are the free sans font's) at 100 pixels, baseline at 200,200.
std::string Job(const std::string& selection, const std::string& text, long long typeface = 82) {
  return Gs("0;0;400;400caE") + Gs(std::to_string(typeface) + ";0ssF") + Gs("1spF") + Gs("0stF") + Gs("0weF") +
         Gs("100hmF") + selection + Gs("200X") + Gs("200Y") + text + "\x0c";
}

bool Decode(const std::string& s, std::vector<krtdecode::Item>* items, std::vector<krtdecode::Page351>* pages) {
  std::vector<uint8_t> b(s.begin(), s.end());
  std::string err;
  return krtdecode::DecodeStream(b, items, &err) && krtdecode::DecodePages351(*items, pages, &err);
}

bool HaveFonts() {
  struct stat st{};
  return stat((std::string(krtdecode::kDevTextFontDir) + "/NimbusSans-Regular.otf").c_str(), &st) == 0;
}

TEST(DeviceText, InkLiesAlongTheRunFromTheBaseline) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  // A capital's height is about 0.72 em in the sans face and its width about
  // 0.6 em (advance 0.72); "I" has a narrow stem.
  struct Case {
    const char* what;
    std::string selection, text;
    Box lo, hi;  // each edge of the ink lies between lo's and hi's
  } cases[] = {
      {"upright", Gs("0slF") + Gs("0roF"), "HH", {205, 120, 330, 195}, {215, 135, 345, 200}},
      {"turned a quarter left: the run goes up, the tops face left", Gs("0slF") + Gs("90roF"), "HH",
       {120, 55, 195, 185}, {135, 70, 200, 195}},
      {"half a turn: the run goes left, hanging below the baseline", Gs("0slF") + Gs("180roF"), "HH",
       {55, 200, 185, 265}, {70, 205, 195, 280}},
      {"a pitch of 150 pixels places the second character", Gs("0slF") + Gs("0roF") + Gs("150;0pP"), "II",
       {205, 120, 350, 195}, {225, 135, 375, 200}},
  };
  for (const Case& c : cases) {
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    ASSERT_TRUE(Decode(Job(c.selection, c.text), &items, &pages)) << c.what;
    ASSERT_EQ(pages.size(), 1u);
    const krtdecode::DevTextResult r = krtdecode::DrawDeviceText351(items, &pages);
    EXPECT_EQ(r.strings, 1u) << c.what;
    const Box b = Ink(pages[0]);
    EXPECT_TRUE(b.left >= c.lo.left && b.left <= c.hi.left) << c.what << ": left " << b.left;
    EXPECT_TRUE(b.top >= c.lo.top && b.top <= c.hi.top) << c.what << ": top " << b.top;
    EXPECT_TRUE(b.right >= c.lo.right && b.right <= c.hi.right) << c.what << ": right " << b.right;
    EXPECT_TRUE(b.bottom >= c.lo.bottom && b.bottom <= c.hi.bottom) << c.what << ": bottom " << b.bottom;
  }
}

// Moves between the characters of a glyph-by-glyph run, kept and taken-back
// positions of the emboldening passes, and the page the run is on.
TEST(DeviceText, MovesKeptPositionsAndPagesAreFollowed) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  const std::string s = Gs("0;0;400;400caE") + "\x0c" + Gs("0;0;400;400caE") + Gs("82;0ssF") + Gs("0stF") +
                        Gs("0weF") + Gs("100hmF") + Gs("0slF") + Gs("0roF") + Gs("20X") + Gs("200Y") + Gs("1mP") +
                        "I" + Gs("1;0cP") + Gs("300H") + "I" + "\x0c";
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  ASSERT_TRUE(Decode(s, &items, &pages));
  ASSERT_EQ(pages.size(), 2u);
  krtdecode::DrawDeviceText351(items, &pages);
  EXPECT_LT(Ink(pages[0]).right, 0) << "the first page holds no text";
  const Box b = Ink(pages[1]);
  EXPECT_TRUE(b.left >= 25 && b.left <= 40) << b.left;
  EXPECT_TRUE(b.right >= 325 && b.right <= 345) << b.right;  // taken back to 20, then 300 on
  // Nothing between the two stems.
  for (long long x = 60; x < 310; ++x) EXPECT_FALSE(pages[1].Black(x, 170)) << x;
}

// Two logical pages of 400 x 400 on one sheet, the second set up left of
// the first: each run lies on its own page, at its origin relative to the
// sheet's first.
TEST(DeviceText, EachPageOfASheetHoldsItsOwnRun) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  auto cell = [](const std::string& origin) {
    return Gs(origin + "loE") + Gs("0X") + Gs("0Y") + Gs("0;0;400;400caE") + Gs("82;0ssF") + Gs("0stF") +
           Gs("0weF") + Gs("100hmF") + Gs("0slF") + Gs("0roF") + Gs("200X") + Gs("200Y") + "I";
  };
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  ASSERT_TRUE(Decode(cell("500;100") + cell("100;100") + "\x0c", &items, &pages));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].width, 800);
  EXPECT_EQ(pages[0].originX, 400);
  EXPECT_EQ(krtdecode::DrawDeviceText351(items, &pages).strings, 2u);
  const Box a = Ink(pages[0], 0, 400), b = Ink(pages[0], 400, 800);
  ASSERT_GE(a.right, 0) << "the second page's run";
  ASSERT_GE(b.right, 0) << "the first page's run";
  EXPECT_TRUE(a.left >= 205 && a.left <= 225) << a.left;
  EXPECT_EQ(a.left + 400, b.left);
  EXPECT_EQ(a.right + 400, b.right);
  EXPECT_EQ(a.top, b.top);
}

TEST(DeviceText, AFaceWithoutItsFreeFontIsCountedAndNotDrawn) {
  struct Case {
    const char* what;
    long long typeface;
    std::string fontDir;
  } cases[] = {
      {"no font folder", 82, "/nonexistent-font-folder"},
      {"a typeface no directory lists", 300, krtdecode::kDevTextFontDir},
  };
  for (const Case& c : cases) {
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    ASSERT_TRUE(Decode(Job(Gs("0roF"), "HH", c.typeface), &items, &pages)) << c.what;
    const krtdecode::DevTextResult r = krtdecode::DrawDeviceText351(items, &pages, c.fontDir);
    EXPECT_EQ(r.strings, 0u) << c.what;
    EXPECT_EQ(r.unfonted, 1u) << c.what;
    EXPECT_LT(Ink(pages[0]).right, 0) << c.what;
  }
}

}  // namespace

// Device-font text goes through the logic mode as any object: over a black
// page, white text under 0xA8 (over a transparent background) adds
// nothing, under 0xB8 its characters take the white; and black text at 50
// percent gray inks about half its characters' pixels.
TEST(DeviceText, TextTakesTheLogicModeAndTheGray) {
  if (!HaveFonts()) GTEST_SKIP() << "no free fonts in " << krtdecode::kDevTextFontDir;
  const std::string black = Gs("2tsE") + Gs("1;240wfE") + Gs("0;0;100spE") + Gs("1dmG") + Gs("0;0;399;399;0rG");
  auto inked = [&](const std::string& before, long long* ink) {
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    if (!Decode(Job(before + Gs("0slF") + Gs("0roF"), "HH"), &items, &pages)) return false;
    if (krtdecode::DrawDeviceText351(items, &pages).strings != 1 || pages.size() != 1) return false;
    *ink = 0;
    for (long long y = 0; y < 400; ++y)
      for (long long x = 0; x < 400; ++x) *ink += pages[0].Black(x, y);
    return true;
  };
  long long solid = 0, transparent = 0, opaque = 0, half = 0;
  ASSERT_TRUE(inked(Gs("2tsE") + Gs("4;168wfE") + Gs("1;0;100spE"), &solid));
  ASSERT_TRUE(inked(black + Gs("4;168wfE") + Gs("1;0;0spE"), &transparent));
  ASSERT_TRUE(inked(black + Gs("4;184wfE") + Gs("1;0;0spE"), &opaque));
  ASSERT_TRUE(inked(Gs("2tsE") + Gs("4;168wfE") + Gs("1;0;50spE"), &half));
  ASSERT_GT(solid, 1000);
  EXPECT_EQ(transparent, 400 * 400);
  EXPECT_EQ(opaque, 400 * 400 - solid);
  EXPECT_NEAR(static_cast<double>(half) / static_cast<double>(solid), 0.5, 0.1);
}
