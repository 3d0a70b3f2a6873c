// Several pages on one sheet: a small page description printed by rendr351
// through krtprint with the print layout or as a booklet, in raster and in
// vector graphics mode, read back by krtdecode (exit 0, a picture per
// sheet) and by the page decoder. Each logical page must show its ink in
// its own place on the sheet, at its origin relative to the sheet's first
// one, and nowhere else. A crafted sheet whose pages would reach beyond the
// largest paper is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tools/krtdecode/tests/printedjob.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

using krtdecodetest::Slurp;

struct Box {
  long long l = 0, t = 0, r = 0, b = 0;  // r and b the first column and row outside
  long long black = 0;
};

// The black pixels of [x0, x1) x [y0, y1) and their bounds.
Box Ink(const krtdecode::Page351& p, long long x0, long long y0, long long x1, long long y1) {
  Box k{x1, y1, x0, y0, 0};
  for (long long y = y0; y < y1; ++y)
    for (long long x = x0; x < x1; ++x)
      if (p.bits[static_cast<size_t>(y) * p.bytesPerRow + static_cast<size_t>(x / 8)] == 0) {
        x |= 7;  // a white byte: on to the next
      } else if (p.Black(x, y)) {
        ++k.black;
        k.l = std::min(k.l, x), k.t = std::min(k.t, y), k.r = std::max(k.r, x + 1), k.b = std::max(k.b, y + 1);
      }
  return k;
}

// `pages` pages, page k (from 0) holding one solid block `width` + k *
// `step` wide, so that each cell of a sheet tells which page it shows.
std::string Blocks(int pages, int width, int step) {
  std::string desc;
  for (int k = 0; k < pages; ++k)
    desc += (k ? "page\n" : "") + std::string("rect 200 300 ") + std::to_string(width + step * k) + " 700 fill=100\n";
  return desc;
}

class SheetLayout : public krtdecodetest::FolderTest {
 protected:
  SheetLayout() : FolderTest("layout_") {}

  // The sheets of `desc` printed with `settings`; krtdecode must read the
  // job with exit 0 and write a picture of the first sheet's size.
  std::vector<krtdecode::Page351> Print(const std::string& desc, const std::string& settings) {
    std::ofstream(dir_ + "/pages.txt") << desc;
    krtdecodetest::PrintedJob job =
        krtdecodetest::PrintAndDecode(dir_, "pages.txt", settings, "--png '" + dir_ + "/png'");
    EXPECT_TRUE(job.printed) << Slurp(dir_ + "/krtprint.txt");
    EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
    std::vector<krtdecode::Page351> pages = std::move(job.pages);
    if (!pages.empty()) {
      // The PNG is as wide and high as the sheet's pages together.
      const std::string png = Slurp(dir_ + "/png/page-1.png");
      EXPECT_GE(png.size(), 24u);
      if (png.size() >= 24) {
        auto be32 = [&png](size_t at) {
          return (static_cast<long long>(static_cast<uint8_t>(png[at])) << 24) |
                 (static_cast<uint8_t>(png[at + 1]) << 16) | (static_cast<uint8_t>(png[at + 2]) << 8) |
                 static_cast<uint8_t>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), pages[0].width);
        EXPECT_EQ(be32(20), pages[0].height);
      }
    }
    return pages;
  }
};

TEST_F(SheetLayout, EachPageOfASheetIsDrawnAtItsOwnOrigin) {
  const std::string desc = Blocks(4, 500, 150);
  struct Case {
    const char* settings;
    size_t cells;
    bool inOrder;  // page k in the cell of origin k
  } cases[] = {
      {"--set layout=2", 2, true},
      {"--set layout=4", 4, true},
      {"--set booklet=2", 2, false},
      {"--set graphics-mode=vector --set layout=2", 2, true},
      {"--set graphics-mode=vector --set layout=4", 4, true},
      {"--set graphics-mode=vector --set booklet=2", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::vector<krtdecode::Page351> sheets = Print(desc, c.settings);
    ASSERT_FALSE(sheets.empty());
    const krtdecode::Page351& s = sheets[0];
    ASSERT_EQ(s.origins.size(), c.cells);
    // Each cell's corner on the picture, and its size: the step to the next
    // origin across and down, or the rest of the sheet.
    std::vector<std::pair<long long, long long>> at;
    long long cw = s.width, ch = s.height;
    for (const auto& o : s.origins) {
      at.emplace_back(o.first - s.origins[0].first + s.originX, o.second - s.origins[0].second + s.originY);
      for (const auto& p : s.origins) {
        if (p.first > o.first) cw = std::min(cw, p.first - o.first);
        if (p.second > o.second) ch = std::min(ch, p.second - o.second);
      }
    }
    long long inCells = 0;
    std::set<long long> widths;
    Box first;
    for (size_t k = 0; k < at.size(); ++k) {
      ASSERT_GE(at[k].first, 0);
      ASSERT_GE(at[k].second, 0);
      ASSERT_LT(at[k].first, s.width);
      ASSERT_LT(at[k].second, s.height);
      // The last cell across and down ends with its page's printable area.
      const Box b = Ink(s, at[k].first, at[k].second, std::min(at[k].first + cw, s.width),
                        std::min(at[k].second + ch, s.height));
      ASSERT_GT(b.black, 0) << "cell " << k << " at " << at[k].first << "," << at[k].second;
      inCells += b.black;
      // The block is solid and sits at the same place of every cell.
      EXPECT_EQ(b.black, (b.r - b.l) * (b.b - b.t)) << "cell " << k;
      if (k == 0) first = b;
      EXPECT_EQ(b.l - at[k].first, first.l - at[0].first) << "cell " << k;
      EXPECT_EQ(b.t - at[k].second, first.t - at[0].second) << "cell " << k;
      EXPECT_EQ(b.b - b.t, first.b - first.t) << "cell " << k;
      if (c.inOrder && k > 0) {
        EXPECT_GT(b.r - b.l, first.r - first.l) << "cell " << k;
      }
      widths.insert(b.r - b.l);
    }
    EXPECT_EQ(widths.size(), c.cells) << "a page drawn twice or onto another";
    EXPECT_EQ(Ink(s, 0, 0, s.width, s.height).black, inCells) << "ink outside the cells";
  }
}

// A last sheet only partly filled has no form feed of its own: the printer
// ejects it at the job end, with its pages in their cells and the copy
// count set for them, and the listing says so of that sheet alone.
TEST_F(SheetLayout, APartlyFilledLastSheetIsEjectedAtTheJobEnd) {
  const struct {
    const char* settings;
    int pages;
    int copies;
  } cases[] = {
      {"--set layout=2", 3, 1},
      {"--set layout=4 --set copies=3", 5, 3},
      {"--set graphics-mode=vector --set layout=4", 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::vector<krtdecode::Page351> sheets = Print(Blocks(c.pages, 500, 150), c.settings);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].copies, c.copies);
    EXPECT_EQ(sheets[1].copies, c.copies);
    const size_t full = static_cast<size_t>(c.pages - 1);
    EXPECT_EQ(sheets[0].origins.size(), full);
    // The last page alone, in the first cell: at the first sheet's first
    // origin, its block as wide as that page's.
    const krtdecode::Page351& s = sheets[1];
    ASSERT_EQ(s.origins.size(), 1u);
    EXPECT_EQ(s.origins[0], sheets[0].origins[0]);
    const Box b = Ink(s, 0, 0, s.width, s.height);
    const krtdecode::Page351& s0 = sheets[0];
    long long cw = s0.width, ch = s0.height;
    for (const auto& o : s0.origins) {
      if (o.first > s0.origins[0].first) cw = std::min(cw, o.first - s0.origins[0].first);
      if (o.second > s0.origins[0].second) ch = std::min(ch, o.second - s0.origins[0].second);
    }
    const Box first = Ink(s0, s0.originX, s0.originY, std::min(s0.originX + cw, s0.width), std::min(s0.originY + ch, s0.height));
    ASSERT_GT(first.black, 0);
    ASSERT_GT(b.black, 0);
    EXPECT_EQ(b.black, (b.r - b.l) * (b.b - b.t));
    EXPECT_GT(b.r - b.l, first.r - first.l);
    EXPECT_EQ(b.t - s.originY, first.t - s0.originY);
    EXPECT_EQ(b.l - s.originX, first.l - s0.originX);
    const std::string list = Slurp(dir_ + "/job.txt");
    const size_t mark = list.find(", ejected at the job's end");
    ASSERT_NE(mark, std::string::npos) << list;
    EXPECT_EQ(list.rfind("\npage ", mark), list.find("\npage 2: ")) << list;
    EXPECT_NE(list.find(", copies " + std::to_string(c.copies) + ", ", list.find("\npage 2: ")), std::string::npos) << list;
    EXPECT_EQ(list.find(", ejected at the job's end", mark + 1), std::string::npos) << list;
  }
}

// A partly filled last sheet that holds only device-font text is listed
// and ejected at the job end whether or not its pages are drawn (--png).
TEST_F(SheetLayout, APartlyFilledLastSheetOfDeviceTextIsListedWithoutPictures) {
  std::ofstream(dir_ + "/text.txt") << "text 100 100 12 \"one\" font=\"Courier SWC\"\npage\n"
                                       "text 100 100 12 \"two\" font=\"Courier SWC\"\npage\n"
                                       "text 100 100 12 \"three\" font=\"Courier SWC\"\n";
  for (const bool pictures : {false, true}) {
    SCOPED_TRACE(pictures ? "with --png" : "without --png");
    const krtdecodetest::PrintedJob job = krtdecodetest::PrintAndDecode(
        dir_, "text.txt", "--set layout=2", pictures ? "--png '" + dir_ + "/png'" : std::string());
    ASSERT_TRUE(job.printed) << Slurp(dir_ + "/krtprint.txt");
    EXPECT_EQ(job.decodeStatus, 0) << Slurp(dir_ + "/decode.txt");
    const std::string list = Slurp(dir_ + "/job.txt");
    EXPECT_NE(list.find("\n2 page(s)\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\npage 2: "), std::string::npos) << list;
    EXPECT_NE(list.find(", ejected at the job's end", list.find("\npage 2: ")), std::string::npos) << list;
  }
}

// Every grid and order: page k (from 0) lies in the cell its order gives,
// shown by its own block, and the sheet's pages together stay on the A4
// sheet (turned or not) instead of running off it. The same order on the
// NT 4.0 road fills the cells in the same sequence.
TEST_F(SheetLayout, EveryGridAndOrderFillsItsCellsInTurnOnTheSheet) {
  struct Case {
    const char* settings;
    int pages;
    const char* cells;  // column and row of page k's cell, from the sheet's top left
  } cases[] = {
      {"--set layout=3", 3, "00 10 20"},
      {"--set layout=3 --set layout-order=1", 3, "20 10 00"},
      {"--set layout=3 --set orientation=landscape", 3, "00 01 02"},
      {"--set layout=6 --set layout-order=3", 6, "20 21 10 11 00 01"},
      {"--set layout=6 --set orientation=landscape", 6, "00 10 01 11 02 12"},
      {"--set layout=8", 8, "00 10 20 30 01 11 21 31"},
      {"--set layout=8 --set layout-order=1", 8, "00 01 10 11 20 21 30 31"},
      {"--set layout=8 --set layout-order=2", 8, "30 20 10 00 31 21 11 01"},
      {"--set layout=8 --set layout-order=3 --set orientation=landscape", 8, "10 11 12 13 00 01 02 03"},
      {"--set layout=16 --set layout-order=1", 16, "00 01 02 03 10 11 12 13 20 21 22 23 30 31 32 33"},
      {"--set layout=4 --set layout-order=1", 4, "00 01 10 11"},
      {"--set layout=4 --set layout-order=2", 4, "10 00 11 01"},
      {"--set layout=4 --set layout-order=3", 4, "10 11 00 01"},
      {"--road nt40 --set graphics-mode=raster --set layout-order=1 --set layout=4", 4, "00 01 10 11"},
      {"--road nt40 --set graphics-mode=raster --set layout=4 --set layout-order=2", 4, "10 00 11 01"},
      {"--road nt40 --set graphics-mode=raster --set layout=4 --set layout-order=3", 4, "10 11 00 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::vector<krtdecode::Page351> sheets = Print(Blocks(c.pages, 400, 60), c.settings);
    ASSERT_EQ(sheets.size(), 1u);
    const krtdecode::Page351& s = sheets[0];
    ASSERT_EQ(s.origins.size(), static_cast<size_t>(c.pages));
    // A4 at 600 dpi, either way round.
    EXPECT_TRUE((s.width <= 4960 && s.height <= 7016) || (s.width <= 7016 && s.height <= 4960))
        << s.width << " x " << s.height;
    std::set<long long> xs, ys;
    for (const auto& o : s.origins) xs.insert(o.first), ys.insert(o.second);
    const long long cw = xs.size() > 1 ? *std::next(xs.begin()) - *xs.begin() : s.width;
    const long long ch = ys.size() > 1 ? *std::next(ys.begin()) - *ys.begin() : s.height;
    long long lastWidth = 0;
    for (int k = 0; k < c.pages; ++k) {
      const auto& o = s.origins[static_cast<size_t>(k)];
      const std::string cell = {static_cast<char>('0' + std::distance(xs.begin(), xs.find(o.first))),
                                static_cast<char>('0' + std::distance(ys.begin(), ys.find(o.second)))};
      EXPECT_EQ(cell, std::string(c.cells + 3 * k, 2)) << "page " << k;
      // Its own block, wider than the page's before it, inside its cell.
      const long long x = o.first - s.origins[0].first + s.originX, y = o.second - s.origins[0].second + s.originY;
      const Box b = Ink(s, x, y, std::min(x + cw, s.width), std::min(y + ch, s.height));
      ASSERT_GT(b.black, 0) << "page " << k;
      EXPECT_GT(b.r - b.l, lastWidth) << "page " << k;
      lastWidth = b.r - b.l;
    }
  }
}

// An overlay form printed on pages of a sheet is drawn full size in each
// cell, as far as its own clip, the whole page it was made on, reaches: a
// block of the form below and right of any cell prints beside and below
// each cell, where the printer's paper holds it.
TEST_F(SheetLayout, AFormIsDrawnAsFarAsItsOwnClipReaches) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/state/formsvc'").c_str()), 0);
  std::ofstream(dir_ + "/state/formsvc/forms.idx") << "2\tF\t0\t0\t0\t0\t0\tfull\tFULL.GVX\n";
  // 150 to 190 mm across, 250 to 280 mm down: 3543 to 4488 and 5905 to
  // 6614 pixels, beyond a cell of two or four pages a sheet.
  std::ofstream(dir_ + "/form.txt") << "rect 1500 2500 1900 2800 fill=100\n";
  ASSERT_EQ(std::system(("cd '" + dir_ + "' && KRT_ROOT='" + dir_ + "/state' '" + KRTPRINT_PROGRAM +
                         "' --set graphics-mode=vector --set overlay=create-file:2 -o made.prn form.txt")
                            .c_str()),
            0);
  for (const char* settings : {"--set graphics-mode=vector --set layout=2", "--set layout=2",
                               "--set graphics-mode=vector --set layout=4",
                               "--set graphics-mode=vector --set booklet=2"}) {
    SCOPED_TRACE(settings);
    const std::vector<krtdecode::Page351> sheets =
        Print(Blocks(4, 500, 150), std::string(settings) + " --set overlay=print:2");
    ASSERT_FALSE(sheets.empty());
    for (const krtdecode::Page351& s : sheets) {
      for (const auto& o : s.origins) {
        const long long x = o.first - s.origins[0].first + s.originX, y = o.second - s.origins[0].second + s.originY;
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(Ink(s, x + 3600, y + 6000, std::min(x + 4400, s.width), std::min(y + 6500, s.height)).black,
                  800 * 500);
      }
    }
  }
}

TEST_F(SheetLayout, APageAloneOnItsSheetKeepsThePageSize) {
  const std::vector<krtdecode::Page351> pages = Print("rect 200 300 500 700 fill=100\n", "--set layout=off");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].origins.size(), 1u);
  EXPECT_EQ(pages[0].originX, 0);
  EXPECT_EQ(pages[0].originY, 0);
  EXPECT_LE(pages[0].width, 5100);  // an A4 page at 600 dpi, not two side by side
}

TEST_F(SheetLayout, ASheetReachingBeyondTheLargestPaperIsRefused) {
  const std::string GS = "\x1d";
  const std::string start = "\x1b\x01@VKT \n@VKT SE LA=VX/SHEET\n@VKT EN LA=VX/SHEET\n" + GS + "rhE";
  auto cell = [&GS](const std::string& origin) {
    return GS + origin + "loE" + GS + "0X" + GS + "0Y" + GS + "0;0;5000;7000caE" + GS + "1;8;1;0bi{I" + "\xff";
  };
  // A clip of the second page reaching past it widens the sheet, which is
  // cut at the largest paper; its set-up size alone is refused there.
  struct Case {
    std::string second, clip;
    bool ok;
    long long width;
  } cases[] = {{"5100;100", "", true, 10000},
               {"5100;100", GS + "0;0;9922;7000caE", true, 14032},
               {"10000;100", "", false, 0},
               {"100;99999999", "", false, 0},
               {"-2000000;100", "", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second + c.clip);
    const std::string job = start + cell("100;100") + cell(c.second) + c.clip + GS + "1coO\x0c" + GS + "rhE";
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(job.data()), job.size(), &items, &err)) << err;
    EXPECT_EQ(krtdecode::DecodePages351(items, &pages, &err), c.ok) << err;
    if (c.ok) {
      ASSERT_EQ(pages.size(), 1u);
      EXPECT_EQ(pages[0].width, c.width);
      EXPECT_TRUE(pages[0].Black(0, 0));
      EXPECT_TRUE(pages[0].Black(5000, 0));
      EXPECT_FALSE(pages[0].Black(4999, 0));
    }
  }
}

}  // namespace
