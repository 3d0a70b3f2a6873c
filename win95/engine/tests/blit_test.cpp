// Every blitter against a pixel-by-pixel model of its operation, on random
// unaligned starts, edges, shifts and widths.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "win95/engine/blit.h"

namespace {

// Ink form of each index, written from the operation table (S, P, D as bits).
int Ink(int idx, int S, int P, int D) {
  // 1 is black here, the reverse of the ROP3 convention. The inputs must be exactly 0 or 1, since
  // the forms mix logical not with bitwise operators. The default stands for index 33, which
  // leaves the destination as it is.
  switch (idx) {
    case 0: return 1;
    case 1: return D | S;
    case 2: return D | P;
    case 3: return D | (S & P);
    case 4: return D & !(S & P);
    case 5: return D & !P;
    case 6: return S ? P : D;
    case 7: return D & !S;
    case 8: return S;
    case 9: return S & (P | D);
    case 10: return D & S;
    case 11: return D & S & !P;
    case 12: return S & P;
    case 13: return 0;
    case 14: return P;
    case 15: return !P;
    case 16: return D | !P;
    case 17: return D & P;
    case 18: return !D;
    case 19: return P | !D;
    case 20: return P & !D;
    case 21: return !P & !D;
    case 22: return !(P & D);
    case 23: return D ^ P;
    case 24: return !(D ^ P);
    case 25: return !(D ^ S);
    case 26: return S ? D : P;
    case 27: return D | !S;
    case 28: return !(D & S);
    case 29: return !S;
    case 30: return S | P;
    case 31: return D & P & !S;
    case 32: return S | !D;
    default: return D;
  }
}

// ROP3 codes in index order.
const int kCodes[34] = {0x00, 0x88, 0xA0, 0xA8, 0xAB, 0xAF, 0xB8, 0xBB, 0xCC, 0xEC, 0xEE, 0xEF,
                        0xFC, 0xFF, 0xF0, 0x0F, 0x0A, 0xFA, 0x55, 0x50, 0xF5, 0x5F, 0x05, 0xA5,
                        0x5A, 0x66, 0xE2, 0x22, 0x11, 0x33, 0xC0, 0xFB, 0x44, 0xAA};

// The ROP3 definition (1 = white): result bit for pattern, source, dest bits.
int Rop3White(int code, int P, int S, int D) { return (code >> ((P << 2) | (S << 1) | D)) & 1; }

// x counts pixels from the start of the buffer, not of a row; callers with several rows add the
// row's offset themselves.
int Bit(const std::vector<uint8_t>& b, size_t x) { return (b[x / 8] >> (7 - x % 8)) & 1; }
void SetBit(std::vector<uint8_t>& b, size_t x, int v) {
  if (v) b[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  else b[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

// Leaves out 14 to 18, 20 to 24 and 33, which makes the 11 empty entries the table test counts.
bool RowHasProc(int i) { return !((i >= 14 && i <= 18) || (i >= 20 && i <= 24) || i == 33); }
// The indexes whose row procedure moves on to the next pattern row after drawing; the row test
// checks that step for just these.
bool RowReadsPattern(int i) {
  for (int v : {2, 3, 4, 5, 6, 9, 11, 12, 19, 26, 30, 31})
    if (v == i) return true;
  return false;
}
// Spans and rectangles have no source data and count as source 1 throughout. With S = 1 these six
// no longer depend on the pattern: 0, 1 and 8 give black, 7 and 13 white, and 18 inverts.
bool SpanConstant(int i) {
  for (int v : {0, 1, 7, 8, 13, 18})
    if (v == i) return true;
  return false;
}
// With S = 1 these eighteen still read the pattern. Together with the six constant ones they are
// the 24 indexes that have a rectangle procedure.
bool SpanPatterned(int i) {
  for (int v : {2, 3, 4, 5, 6, 9, 11, 12, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24})
    if (v == i) return true;
  return false;
}

struct Tile {
  int k, rows, unitBytes;
  std::vector<uint8_t> bits;  // rows x k units
  // Only x wraps; the row must already be below rows. With k = 2 and 4-byte units a row has 64
  // pixels, so x = 70 reads pixel 6.
  int Pixel(int row, size_t x) const {  // x counted in pixels along the row, wrapping at k units
    size_t rowPixels = static_cast<size_t>(k) * unitBytes * 8;
    size_t p = x % rowPixels;
    return (bits[static_cast<size_t>(row) * k * unitBytes + p / 8] >> (7 - p % 8)) & 1;
  }
};

class BlitModel : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so each starts from the same seed whatever ran before
  // it.
  std::mt19937 rng{12345};
  // Both ends are included.
  int R(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  std::vector<uint8_t> Random(size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(R(0, 255));
    return v;
  }
  Tile MakeTile(int unitBytes) {
    // Braces evaluate from left to right, so the random sequence does not depend on the compiler.
    // Up to 4 units and 3 rows is small enough for runs of 6 units and 7 rows to wrap around the
    // tile.
    Tile t{R(1, 4), R(1, 3), unitBytes, {}};
    t.bits = Random(static_cast<size_t>(t.k) * t.rows * unitBytes);
    return t;
  }
};

}  // namespace

TEST(BlitTables, InkFormsFollowTheRop3Definitions) {
  for (int i = 0; i < 34; ++i) {
    EXPECT_EQ(kRopMap[kCodes[i]], i) << "code " << kCodes[i];
    // ROP3 codes count 1 as white and Ink counts 1 as black, so the inputs and the result are all
    // inverted. Code 0x88 with S = 1, P = 0, D = 0 looks up P = 1, S = 0, D = 1, which is bit 5
    // and holds 0; inverted that is 1, as D | S gives.
    for (int P = 0; P < 2; ++P)
      for (int S = 0; S < 2; ++S)
        for (int D = 0; D < 2; ++D)
          EXPECT_EQ(Ink(i, S, P, D), 1 - Rop3White(kCodes[i], 1 - P, 1 - S, 1 - D)) << "index " << i;
  }
}

TEST(BlitTables, RejectedCodesMapToIndexOneAndEmptyEntriesAreCounted) {
  int accepted = 0;
  for (int c = 0; c < 256; ++c) {
    bool listed = false;
    for (int code : kCodes) listed |= code == c;
    // Index 1 alone does not tell a refused code from 0x88, which rightly maps there. RopAccepted
    // is what separates the two.
    EXPECT_EQ(RopAccepted(static_cast<BYTE>(c)), listed) << c;
    if (!listed) {
      EXPECT_EQ(kRopMap[c], 1) << c;
    }
    accepted += listed;
  }
  EXPECT_EQ(accepted, 34);
  int row = 0, span = 0, spanPat = 0, rect = 0;
  for (int i = 0; i < 34; ++i) {
    // Empty entries hold a placeholder procedure, not null, so they are counted by comparing
    // addresses. The tables of the three widths must be empty at the same indexes.
    row += kRowBlit32[i] == &BlitNoRow;
    EXPECT_EQ(kRowBlit16[i] == &BlitNoRow, kRowBlit32[i] == &BlitNoRow);
    EXPECT_EQ(kRowBlit8[i] == &BlitNoRow, kRowBlit32[i] == &BlitNoRow);
    span += kSpanBlit[i] == &BlitNoSpan;
    spanPat += kSpanPatternBlit[i] == &BlitNoSpan;
    rect += kRectBlit[i] == &BlitNoRect;
  }
  EXPECT_EQ(row, 11);
  EXPECT_EQ(span, 28);
  EXPECT_EQ(spanPat, 16);
  EXPECT_EQ(rect, 10);
  // The indexes of cost class 2; 0xB8, for one, is index 6.
  const int cost2[] = {2, 3, 4, 5, 6, 9, 11, 12, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 30, 31};
  for (int i = 0; i < 34; ++i) {
    bool two = false;
    for (int v : cost2) two |= v == i;
    EXPECT_EQ(kRopCost[i], two ? 2 : 1) << i;
  }
}

TEST(BlitTables, PixelHelpersMoveAlongDisplayOrder) {
  // Pixel 0 is the top bit of the first byte.
  DWORD first = 0x00000080u;  // memory bytes 80 00 00 00
  // A plain shift of the dword would not do: bytes are stored low byte first while pixels run from
  // each byte's top bit, so moving right along the row means going through swapped byte order.
  EXPECT_EQ(PixelShiftRight32(first, 9), 0x00004000u);  // pixel 9: byte 1, bit 6
  EXPECT_EQ(PixelShiftLeft32(0x00004000u, 9), first);
  EXPECT_EQ(PixelShiftRight16(0x0080, 8), 0x8000);
  EXPECT_EQ(Swap32(0x11223344u), 0x44332211u);
  // The left mask drops the first 3 pixels and the right mask the last 5. They are kept in memory
  // byte order, hence the swap on the expected side.
  EXPECT_EQ(kLeftMask32[3], Swap32(0x1FFFFFFFu));
  EXPECT_EQ(kRightMask32[5], Swap32(0xFFFFFFE0u));
  EXPECT_EQ(kLeftMask8[0], 0xFF);
  EXPECT_EQ(kRightMask16[15], Swap16(0x8000));
}

// Row procedures of the three widths over every index with a procedure.
TEST_F(BlitModel, RowProceduresMatchTheModel) {
  const BlitRowProc* tables[3] = {kRowBlit32, kRowBlit16, kRowBlit8};
  const int unitBytes[3] = {4, 2, 1};
  for (int t = 0; t < 3; ++t) {
    const int z = unitBytes[t], w = z * 8;
    for (int idx = 0; idx < 34; ++idx) {
      if (!RowHasProc(idx)) continue;
      for (int trial = 0; trial < 300; ++trial) {
        const int n = R(1, 6);
        const int L = R(0, w - 1);
        int Rr = R(0, w - 1);
        // In a single unit the edges must leave at least one pixel. For 8-bit units, L = 5 and R =
        // 6 become 5 and 2, which leaves just pixel 5.
        if (n == 1 && L + Rr > w - 1) Rr = w - 1 - L;
        // These two combine only pattern and destination, so their procedures take no notice of
        // the shift: the edges apply directly to the destination's pixels.
        const bool destTerms = idx == 2 || idx == 5;
        // Every seventh trial has no shift, so that case is covered however the random numbers
        // fall.
        const int s = trial % 7 == 0 ? 0 : R(0, w - 1);
        const int byteOffset = z == 1 ? R(0, 3) : 0;
        // The 4 spare bytes cover the source byte offset of up to 3 that the 8-bit procedures add.
        std::vector<uint8_t> srcBuf = Random(static_cast<size_t>(n) * z + 4);
        const uint8_t* src = srcBuf.data();
        const int Wdw = 8;  // dest stride in dwords
        std::vector<uint8_t> dst = Random(static_cast<size_t>(n + 3) * z + 8);
        // Starting one unit in leaves room in front, where a write before the row would show in
        // the comparison.
        const size_t destStart = static_cast<size_t>(z);  // pointer one unit in
        Tile tile = MakeTile(z);
        const int c0 = R(0, tile.k - 1), prow0 = R(0, tile.rows - 1);

        std::vector<uint8_t> expect = dst;
        const int sh = destTerms ? 0 : s;
        // When left edge and shift together pass the first unit, the row is set back by one, so
        // the first pixel drawn falls in the first destination unit. For 32-bit units, L = 20 and
        // s = 15 give 35, and that pixel lands at 3.
        const int back = (L + sh >= w) ? w : 0;
        for (int p = L; p <= w * n - 1 - Rr; ++p) {
          const size_t q = destStart * 8 + static_cast<size_t>(p + sh - back);
          const int S = Bit(srcBuf, static_cast<size_t>(byteOffset) * 8 + p);
          const int D = Bit(dst, q);
          // The pattern is lined up with destination units, not source units, so the shift does
          // not move it.
          const size_t u = (q - destStart * 8) / w;
          const int P = tile.Pixel(prow0, ((c0 + u) % tile.k) * w + (q - destStart * 8) % w);
          // The row procedures at 0 and 13 copy the source as it comes. Solid black or white
          // therefore has to be in the source data handed to them.
          const int v = (idx == 0 || idx == 13) ? S : Ink(idx, S, P, D);
          SetBit(expect, q, v);
        }

        RasterState rs{};
        rs.W = Wdw;
        rs.leftEdge = static_cast<BYTE>(L);
        rs.rightEdge = static_cast<BYTE>(Rr);
        // The three shift fields get the same value, so that the procedure finds it whichever one
        // its width reads.
        rs.shift = rs.shift16 = rs.byteShift = static_cast<BYTE>(s);
        rs.byteOffset = static_cast<BYTE>(byteOffset);
        rs.patternBits = tile.bits.data();
        rs.patternDwords = tile.k;
        rs.patternRows = tile.rows;
        // The pattern row is kept twice, as this pointer and as the row number in BlitDest, and
        // the two must agree when a procedure is called.
        rs.currentPatternRow = tile.bits.data() + static_cast<size_t>(prow0) * tile.k * z;
        BlitSource bs{src, n, src, n};
        BlitDest bd{dst.data() + destStart, c0, prow0};
        tables[t][idx](&bs, &bd, &rs);
        // Compares the whole buffer, so the pixels outside the edges and the bytes around the row
        // must be unchanged too.
        ASSERT_EQ(dst, expect) << "width " << w << " index " << idx << " n " << n << " L " << L << " R " << Rr
                               << " s " << s;
        // Only the 32-bit procedures move the destination on by one row of W dwords; the narrower
        // ones leave it where it was.
        if (w == 32) EXPECT_EQ(bd.dest, dst.data() + destStart + Wdw * 4);
        else EXPECT_EQ(bd.dest, dst.data() + destStart);
        if (RowReadsPattern(idx)) {
          // Number and pointer step together, and after the tile's last row both return to its
          // first.
          const int next = (prow0 + 1) % tile.rows;
          EXPECT_EQ(bd.patternRow, next);
          EXPECT_EQ(rs.currentPatternRow, tile.bits.data() + static_cast<size_t>(next) * tile.k * z);
        }
      }
    }
  }
}

// Span and rectangle procedures (32-bit units) over every index that has one.
TEST_F(BlitModel, SpanAndRectangleProceduresMatchTheModel) {
  for (int idx = 0; idx < 34; ++idx) {
    const bool c = SpanConstant(idx), p = SpanPatterned(idx);
    if (!c && !p) continue;
    for (int trial = 0; trial < 200; ++trial) {
      const int n = R(1, 6), L = R(0, 31);
      int Rr = R(0, 31);
      if (n == 1 && L + Rr > 31) Rr = 31 - L;
      const int rows = R(1, 7);
      // One spare unit on each side of the run, so that writes beyond it are seen.
      const int Wdw = n + 2;
      std::vector<uint8_t> dst = Random(static_cast<size_t>(Wdw) * 4 * rows);
      Tile tile = MakeTile(4);
      const int c0 = R(0, tile.k - 1), prow0 = R(0, tile.rows - 1);
      std::vector<uint8_t> expectSpan = dst, expectRect = dst;
      for (int r = 0; r < rows; ++r) {
        const int prow = (prow0 + r) % tile.rows;
        // The pixels from the left edge up to the right one, counted from the run's first unit,
        // which is one unit into the row (the + 1 below).
        for (int x = L; x <= 32 * n - 1 - Rr; ++x) {
          const size_t q = (static_cast<size_t>(r) * Wdw + 1) * 32 + x;
          const int P = tile.Pixel(prow, ((c0 + x / 32) % tile.k) * 32 + x % 32);
          // A span draws one row and stays on the pattern row it was given, while a rectangle goes
          // down one pattern row with each row, wrapping at the tile's end.
          const int Pspan = tile.Pixel(prow0, ((c0 + x / 32) % tile.k) * 32 + x % 32);
          if (r == 0) SetBit(expectSpan, q, Ink(idx, 1, Pspan, Bit(dst, q)));
          SetBit(expectRect, q, Ink(idx, 1, P, Bit(dst, q)));
        }
      }
      RasterState rs{};
      rs.W = Wdw;
      rs.leftEdge = static_cast<BYTE>(L);
      rs.rightEdge = static_cast<BYTE>(Rr);
      rs.patternBits = tile.bits.data();
      rs.patternDwords = tile.k;
      rs.patternRows = tile.rows;
      rs.currentPatternRow = tile.bits.data() + static_cast<size_t>(prow0) * tile.k * 4;
      std::vector<uint8_t> span = dst;
      BlitDest d{span.data() + 4, c0, prow0};
      (c ? kSpanBlit : kSpanPatternBlit)[idx](n, 0, Rr, L, &d, &rs);
      ASSERT_EQ(span, expectSpan) << "span index " << idx;
      // A span leaves the destination pointer alone; its caller sets the place for the next one.
      EXPECT_EQ(d.dest, span.data() + 4);
      std::vector<uint8_t> rect = dst;
      BlitDest dr{rect.data() + 4, c0, prow0};
      const BYTE* rowBefore = rs.currentPatternRow;
      kRectBlit[idx](rows, n, &dr, &rs);
      ASSERT_EQ(rect, expectRect) << "rect index " << idx;
      // A rectangle steps through the pattern rows as it draws but gives back number and pointer
      // as they were.
      EXPECT_EQ(dr.patternRow, prow0);
      EXPECT_EQ(rs.currentPatternRow, rowBefore);
    }
  }
}

TEST(BlitEdges, SpanFromTheLastUnitTouchesNothingBeyondTheBand) {
  // A two-unit row ending exactly at the band's last pixel, in a buffer of
  // exactly that size (AddressSanitizer sees any read or write past it).
  for (int s : {0, 5, 31}) {
    const int L = 0, Rr = s;  // shifted by s, the span's last pixel is the band's last
    // Exactly two units on the heap, with nothing spare behind them.
    std::vector<uint8_t> band(8, 0);
    std::vector<uint8_t> src(8, 0xFF);
    RasterState rs{};
    rs.W = 2;
    rs.leftEdge = L;
    rs.rightEdge = static_cast<BYTE>(Rr);
    rs.shift = static_cast<BYTE>(s);
    BlitSource bs{src.data(), 2, src.data(), 2};
    BlitDest bd{band.data(), 0, 0};
    kRowBlit32[kRopMap[0xCC]](&bs, &bd, &rs);
    // The first s pixels keep their 0. With s = 31, source pixels 0 to 32 land on 31 to 63, so the
    // last ones drawn must not pull in a third unit.
    for (size_t x = 0; x < 64; ++x) EXPECT_EQ(Bit(band, x), x >= static_cast<size_t>(s) ? 1 : 0) << s;
  }
}

TEST(BlitEdges, PatternRowsWrapOverTheTile) {
  // A 3-row tile over 7 band rows: rows 0 1 2 0 1 2 0, each row a distinct dword.
  const DWORD tile[3] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u};
  std::vector<DWORD> band(7, 0);
  RasterState rs{};
  rs.W = 1;
  rs.patternBits = reinterpret_cast<const BYTE*>(tile);
  rs.patternDwords = 1;
  rs.patternRows = 3;
  rs.currentPatternRow = rs.patternBits;
  BlitDest d{reinterpret_cast<BYTE*>(band.data()), 0, 0};
  kRectBlit[kRopMap[0xF0]](7, 1, &d, &rs);
  const DWORD want[7] = {tile[0], tile[1], tile[2], tile[0], tile[1], tile[2], tile[0]};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(band[i], want[i]) << i;
  // The row blitter steps the same way and returns to the tile base.
  std::vector<DWORD> row(1, 0);
  DWORD src = 0xFFFFFFFFu;
  BlitSource bs{reinterpret_cast<BYTE*>(&src), 1, reinterpret_cast<BYTE*>(&src), 1};
  // Starts at the tile's last row, number 2, which the pointer set below matches with 2 * 4 = 8
  // bytes.
  BlitDest rd{reinterpret_cast<BYTE*>(row.data()), 0, 2};
  rs.currentPatternRow = rs.patternBits + 8;
  // The row buffer is a single dword, so a stride of zero keeps the destination pointer in place
  // after the row.
  rs.W = 0;
  kRowBlit32[kRopMap[0xB8]](&bs, &rd, &rs);
  // The source is all ones, and index 6 takes the pattern where the source is set, so the whole
  // dword is the pattern row.
  EXPECT_EQ(row[0], tile[2]);
  EXPECT_EQ(rd.patternRow, 0);
  EXPECT_EQ(rs.currentPatternRow, rs.patternBits);
}

TEST(BlitEdges, PatternColumnWrapsWithinARow) {
  const DWORD tile[2] = {0x11111111u, 0x22222222u};
  std::vector<DWORD> band(5, 0);
  RasterState rs{};
  rs.W = 5;
  rs.patternBits = reinterpret_cast<const BYTE*>(tile);
  rs.patternDwords = 2;
  rs.patternRows = 1;
  rs.currentPatternRow = rs.patternBits;
  // Starts at pattern column 1 of 2, so unit u takes column (1 + u) mod 2: 1, 0, 1, 0, 1.
  BlitDest d{reinterpret_cast<BYTE*>(band.data()), 1, 0};
  kSpanPatternBlit[kRopMap[0xF0]](5, 0, 0, 0, &d, &rs);
  EXPECT_EQ(band, (std::vector<DWORD>{tile[1], tile[0], tile[1], tile[0], tile[1]}));
}

TEST(BlitEdges, DestinationOnlyCodeLeavesEveryTableAlone) {
  // 0xAA keeps the destination, so there is nothing to draw. It is an accepted code all the same,
  // with its own index 33 and placeholders in the tables.
  const int d = kRopMap[0xAA];
  EXPECT_EQ(kRowBlit32[d], &BlitNoRow);
  EXPECT_EQ(kRowBlit16[d], &BlitNoRow);
  EXPECT_EQ(kRowBlit8[d], &BlitNoRow);
  EXPECT_EQ(kSpanBlit[d], &BlitNoSpan);
  EXPECT_EQ(kSpanPatternBlit[d], &BlitNoSpan);
  EXPECT_EQ(kRectBlit[d], &BlitNoRect);
}
