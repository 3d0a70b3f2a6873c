// Glyph cells in rendr351's stream: downloaded once, drawn by number at the
// current position (moved by H and V, kept and taken back), replaced,
// deleted; a cell outside the declared ones, or a draw or delete of an empty
// cell, is an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"
#include "tools/streamdecode/tests/pages351.h"

namespace {

const std::string GS = "\x1d";

using krtdecodetest::Pages;

// A 4 x 2 cell "XX.." / "..XX" as cell 3 of 10.
const std::string kHead = GS + "10ibI" + GS + "0;0;32;16caE" + GS + "2;3;4;2;0db{I" + "\xC0\x30";

TEST(Cells, DrawnWhereThePositionIsAndKeptAcrossPages) {
  const std::string s = kHead + GS + "1X" + GS + "1Y" + GS + "3dbI" + GS + "1mP" + GS + "8H" + GS + "2V" + GS + "3dbI" +
                        GS + "1;0cP" + GS + "-1H" + GS + "3dbI" + "\x0c" + GS + "0;0;32;16caE" + GS + "3dbI" + GS +
                        "0;3;0;0;0db{I" + "\x0c";
  std::vector<krtdecode::Page351> pages;
  std::string err;
  ASSERT_TRUE(Pages(s, &pages, &err)) << err;
  ASSERT_EQ(pages.size(), 2u);
  const auto& p = pages[0];
  EXPECT_TRUE(p.Black(1, 1) && p.Black(2, 1) && !p.Black(3, 1) && p.Black(3, 2) && p.Black(4, 2));
  EXPECT_TRUE(p.Black(9, 3) && p.Black(11, 4));  // moved 8 right and 2 down
  EXPECT_TRUE(p.Black(0, 1) && p.Black(2, 2));   // back to (1, 1), then 1 left
  EXPECT_EQ(p.cellDownloads, 1u);
  EXPECT_EQ(p.cellDraws, 3u);
  EXPECT_EQ(p.images, 0u);
  EXPECT_TRUE(pages[1].Black(0, 1) && pages[1].Black(1, 1));  // the cell outlives its page
  EXPECT_EQ(pages[1].cellDeletes, 1u);
}

// An odd download carries a fill byte that is counted but not drawn, as
// the plain rows or after the run-length ones; a driver that sends no fill
// byte counts the rows alone.
TEST(Cells, PaddedDownload) {
  const std::string zero(1, '\0');
  const std::string rows("\x81\x42\x24", 3);
  for (const std::string& download : {GS + "4;1;8;3;0db{I" + rows + zero, GS + "3;1;8;3;0db{I" + rows,
                                      GS + "3bcI" + GS + "4;1;8;3;0db{I" + rows + zero + GS + "0bcI"}) {
    SCOPED_TRACE(krtdecode::PrintableText(download));
    const std::string s = GS + "10ibI" + GS + "0;0;32;16caE" + download + GS + "1dbI" + "\x0c";
    std::vector<krtdecode::Page351> pages;
    std::string err;
    ASSERT_TRUE(Pages(s, &pages, &err)) << err;
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].Black(0, 0) && pages[0].Black(7, 0) && pages[0].Black(1, 1) && pages[0].Black(2, 2));
    EXPECT_FALSE(pages[0].Black(1, 0));
  }
}

// Cells as each driver numbers them: from 0 (rendr351) or from 1 to two
// past the declared count (rendr40), never 1010 or 1020. A download into a
// cell still held replaces its glyph, as after a booklet page, when
// rendr40 starts its cache afresh.
TEST(Cells, NumberedByEitherDriverAndReplacedByANewDownload) {
  for (const char* cell : {"0", "1", "10", "12"}) {
    SCOPED_TRACE(cell);
    const std::string s = GS + "10ibI" + GS + "0;0;32;16caE" + GS + "2;" + cell + ";4;2;0db{I" + "\xC0\x30" + GS +
                          "0X" + GS + "0Y" + GS + cell + "dbI" + "\x0c" + GS + "0;0;32;16caE" + GS + "2;" + cell +
                          ";4;2;0db{I" + "\x30\xC0" + GS + cell + "dbI" + "\x0c";
    std::vector<krtdecode::Page351> pages;
    std::string err;
    ASSERT_TRUE(Pages(s, &pages, &err)) << err;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].Black(0, 0) && !pages[0].Black(2, 0) && pages[0].Black(2, 1));
    // The second page shows the new glyph only: the old one is gone.
    EXPECT_TRUE(!pages[1].Black(0, 0) && pages[1].Black(2, 0) && pages[1].Black(0, 1) && !pages[1].Black(2, 1));
    EXPECT_EQ(pages[1].cellDownloads, 1u);
  }
}

// A glyph partly off the page is cut at its edge, one wholly off it is
// drawn nowhere: "XX.." / "..XX" at -2,-1 leaves ".." of its second row in
// the corner, at 31,15 its first column.
TEST(Cells, GlyphsOffThePageAreCutAtItsEdge) {
  const std::string s = kHead + GS + "-2X" + GS + "-1Y" + GS + "3dbI" + GS + "31X" + GS + "15Y" + GS + "3dbI" + GS +
                        "40X" + GS + "3dbI" + GS + "-4X" + GS + "3dbI" + "\x0c";
  std::vector<krtdecode::Page351> pages;
  std::string err;
  ASSERT_TRUE(Pages(s, &pages, &err)) << err;
  ASSERT_EQ(pages.size(), 1u);
  size_t ink = 0;
  for (long long y = 0; y < 16; ++y)
    for (long long x = 0; x < 32; ++x) ink += pages[0].Black(x, y);
  EXPECT_EQ(ink, 3u);
  EXPECT_TRUE(pages[0].Black(0, 0) && pages[0].Black(1, 0) && pages[0].Black(31, 15));
  EXPECT_EQ(pages[0].cellDraws, 4u);
}

TEST(Cells, ErrorsOfTheStream) {
  krtdecodetest::ExpectRefused({
      {kHead + GS + "4dbI", "draw of the empty glyph cell 4"},
      {kHead + GS + "0;4;0;0;0db{I", "delete of the empty glyph cell 4"},
      {kHead + GS + "2;13;4;2;0db{I" + "\xC0\x30", "glyph cell 13 outside the declared cells"},
      {kHead + GS + "2;-1;4;2;0db{I" + "\xC0\x30", "glyph cell -1 outside the declared cells"},
      {GS + "2000ibI" + GS + "0;0;32;16caE" + GS + "2;1010;4;2;0db{I" + "\xC0\x30",
       "glyph cell 1010 outside the declared cells"},
      {kHead + GS + "5;5;4;2;0db{I" + std::string(5, '\x01'), "plain glyph cell with a bad byte count"},
      // A count one off what the width and height fix: a fill byte after
      // rows of an even size, one that is not zero, a row byte short.
      {kHead + GS + "3;5;4;2;0db{I" + "\xC0\x30" + std::string(1, '\0'), "plain glyph cell with a bad byte count"},
      {kHead + GS + "4;5;8;3;0db{I" + "\x81\x42\x24\x1d", "plain glyph cell with a bad byte count"},
      {kHead + GS + "2;5;8;3;0db{I" + "\x81\x42", "plain glyph cell with a bad byte count"},
      {kHead + GS + "3bcI" + GS + "3;5;8;2;0db{I" + "\x81\x42" + std::string(1, '\0'),
       "bytes left after the run-length image"},
      {kHead + GS + "9223372036854775807H" + GS + "5H", "relative move out of range"},
  });
}

}  // namespace
