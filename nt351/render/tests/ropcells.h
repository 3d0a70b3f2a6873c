// Test support: raster operations drawn by a driver in the printer's logic
// mode, one cell of the page each, checked against what the screen shows.
// Each cell holds black page on its left half; the operation covers the
// middle half with a 1-bit source (2 black, 2 white columns), a 1-bit mask
// (4 set, 4 clear columns) where the ROP4 is masked, and a solid brush, so
// that every pattern, source, page and mask value meets every other.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nt351/render/tests/decode.h"
#include "platform/gdi/engblt.h"
#include "tools/streamdecode/rendr351.h"

namespace qvtest {

struct RopCell {
  ULONG rop4;
  bool masked;
  ULONG brush;  // solid colour, 0 black or 0xFFFFFF white
};

// Sources, fills, source with pattern, and the masked operations.
inline const RopCell kRopCells[] = {
    {0x0000, false, 0},        {0xFFFF, false, 0},        {0x5555, false, 0},        {0xF0F0, false, 0},
    {0xF0F0, false, 0xFFFFFF}, {0x0F0F, false, 0},        {0x5A5A, false, 0},        {0xA0A0, false, 0},
    {0xFAFA, false, 0xFFFFFF}, {0x0505, false, 0xFFFFFF}, {0xCCCC, false, 0},        {0x3333, false, 0},
    {0x8888, false, 0},        {0xEEEE, false, 0},        {0x6666, false, 0},        {0x1111, false, 0},
    {0x4444, false, 0},        {0xBBBB, false, 0},        {0x2222, false, 0},        {0xB8B8, false, 0},
    {0xB8B8, false, 0xFFFFFF}, {0xE2E2, false, 0},        {0xC0C0, false, 0},        {0xFBFB, false, 0xFFFFFF},
    {0xA8A8, false, 0},        {0xECEC, false, 0xFFFFFF}, {0xFCFC, false, 0},        {0x00AA, true, 0},
    {0xFFAA, true, 0},         {0x55AA, true, 0},         {0x0AAA, true, 0},         {0x0FAA, true, 0},
    {0x33AA, true, 0},         {0x44AA, true, 0},         {0xCCAA, true, 0},         {0xC0AA, true, 0},
    {0xF0AA, true, 0},         {0x5AAA, true, 0xFFFFFF},  {0xFBAA, true, 0xFFFFFF},  {0x88AA, true, 0},
    {0x66AA, true, 0},         {0xBBAA, true, 0},         {0xEEAA, true, 0},         {0x11AA, true, 0},
};

constexpr LONG kCellW = 64, kCellH = 8, kCellX = 16, kCellStep = 16;
inline LONG CellTop(size_t i) { return 16 + kCellStep * static_cast<LONG>(i); }
// The black page of cell i, and the rectangle its operation covers.
inline RECTL CellInk(size_t i) { return RECTL{kCellX, CellTop(i), kCellX + kCellW / 2, CellTop(i) + kCellH}; }
inline RECTL CellTarget(size_t i) {
  return RECTL{kCellX + kCellW / 4, CellTop(i), kCellX + kCellW * 3 / 4, CellTop(i) + kCellH};
}
// The bytes of a row of the source (bit 0 black) and of the mask.
constexpr BYTE kCellSource = 0xCC, kCellMask = 0xF0;

// Whether the screen shows pixel (x, y) of cell i black: the ROP3 of the
// mask's value on colours, 1 white.
inline bool CellScreenBlack(const RopCell& c, size_t i, LONG x, LONG y) {
  const RECTL ink = CellInk(i), t = CellTarget(i);
  const ULONG d = (x >= ink.left && x < ink.right && y >= ink.top && y < ink.bottom) ? 0 : 1;
  if (x < t.left || x >= t.right || y < t.top || y >= t.bottom) return d == 0;
  const LONG k = x - t.left;
  const ULONG s = (kCellSource >> (7 - k % 8)) & 1, m = c.masked ? (kCellMask >> (7 - k % 8)) & 1 : 1;
  const ULONG p = c.brush ? 1 : 0;
  const ULONG rop3 = m ? (c.rop4 & 0xFF) : ((c.rop4 >> 8) & 0xFF);
  return (KrtRop3(rop3, p, s, d) & 1) == 0;
}

// The pen mixes 1..16 (cell i: mix i / 2 + 1, a black brush in even cells
// and a white one in odd cells) as the ROP3 the platform maps each to.
inline std::vector<RopCell> MixCells() {
  static const BYTE kRop3[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  std::vector<RopCell> cells;
  for (BYTE rop3 : kRop3)
    for (ULONG brush : {0x000000ul, 0xFFFFFFul}) cells.push_back(RopCell{rop3 * 0x101u, false, brush});
  return cells;
}
inline MIX CellMix(size_t i) { return static_cast<MIX>((i / 2 + 1) * 0x101); }

// Every pixel of each cell (and a margin round it) as the printer model
// drew it, against the screen.
inline void ExpectCellsAsOnScreen(const krtdecode::Page351& page,
                                  const std::vector<RopCell>& cells = {std::begin(kRopCells), std::end(kRopCells)}) {
  for (size_t i = 0; i < cells.size(); ++i) {
    const RopCell& c = cells[i];
    int wrong = 0;
    std::string first;
    for (LONG y = CellTop(i) - 2; y < CellTop(i) + kCellH + 2; ++y)
      for (LONG x = kCellX - 8; x < kCellX + kCellW + 8; ++x) {
        const bool want = CellScreenBlack(c, i, x, y);
        if (page.Black(x, y) == want) continue;
        if (!wrong++) first = std::to_string(x - kCellX) + "," + std::to_string(y - CellTop(i));
      }
    EXPECT_EQ(wrong, 0) << "ROP4 " << std::hex << c.rop4 << " brush " << c.brush << std::dec << ": first at "
                        << first;
  }
}

// A horizontal hatch of black lines over a mid-gray background, painted
// into box: the lines, whole rows of the box, black from edge to edge at
// least once in every 32 rows, and the rows between them gray.
inline void ExpectHatchOverGray(const krtdecode::Page351& page, RECTL box) {
  int lines = 0, grayRows = 0, sinceLine = 0, longestGap = 0;
  for (LONG y = box.top; y < box.bottom; ++y) {
    int black = 0;
    for (LONG x = box.left; x < box.right; ++x) black += page.Black(x, y);
    const double share = static_cast<double>(black) / (box.right - box.left);
    if (black == box.right - box.left) {
      ++lines;
      sinceLine = 0;
      continue;
    }
    longestGap = std::max(longestGap, ++sinceLine);
    grayRows += share > 0.3 && share < 0.7;
  }
  EXPECT_GE(lines, (box.bottom - box.top) / 32 - 1);
  EXPECT_LE(longestGap, 32);
  EXPECT_EQ(grayRows + lines, box.bottom - box.top);
}

// The one page of a job as the printer model draws it, every drawing
// command modelled.
inline krtdecode::Page351 OnlyPage(const std::string& job) {
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  DecodeJob(job, &items, &pages, false);
  EXPECT_EQ(pages.size(), 1u);
  if (pages.empty()) return krtdecode::Page351{};
  EXPECT_TRUE(pages[0].notModelled.empty());
  return std::move(pages[0]);
}

// A job of one page with a string drawn opaque (logic 0xB8) in box and
// again over a transparent background (0xA8) `down` rows lower: the
// printer model's picture has the same black pixels in both places.
inline void ExpectTextAlikeBelow(const std::string& job, RECTL box, LONG down) {
  const std::string listing = Listing(job);
  EXPECT_NE(listing.find("3;184wfE"), std::string::npos) << listing;
  EXPECT_NE(listing.find("3;168wfE"), std::string::npos) << listing;
  const krtdecode::Page351 page = OnlyPage(job);
  int ink = 0, differ = 0;
  for (LONG y = box.top; y < box.bottom; ++y)
    for (LONG x = box.left; x < box.right; ++x) {
      ink += page.Black(x, y);
      differ += page.Black(x, y) != page.Black(x, y + down);
    }
  EXPECT_GT(ink, 100);
  EXPECT_EQ(differ, 0);
}

}  // namespace qvtest
