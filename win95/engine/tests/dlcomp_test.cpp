// The row compressor and the band codec against the decoders of the test
// support, which were written from the format alone: fixed byte examples,
// round trips of random and adversarial data, and capacities too small.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tools/streamdecode/dldecode.h"
#include "win95/engine/dlcomp.h"

namespace {

using Bytes = std::vector<BYTE>;

// Runs RowCompress on rows of B bytes and returns just the bytes it reports as written, so the
// exact comparisons below see no slack. The status goes back to the caller unasserted; a negative
// cap asks for a buffer sized here.
Bytes Compress(const Bytes& src, LONG B, LONG rows, LONG* status, LONG cap = -1) {
  // The estimate allows ten bits per byte, the cost of a literal outside the cache, and rounds
  // each row to whole 16-bit words after the 6-byte header. For B = 8 and two rows: 110 / 16 * 2 =
  // 12 bytes a row, 32 in all.
  if (cap < 0) cap = 6 + (B * 10 + 30) / 16 * 2 * rows + 2;
  Bytes out(static_cast<size_t>(cap));
  LONG len = 0;
  *status = RowCompress(src.data(), B, rows, out.data(), cap, &len);
  out.resize(static_cast<size_t>(len));
  return out;
}

// The expected header is 1C 1C, then B and the row count less one, each high byte first. Codes
// fill 16-bit words from the lowest bit and rows are not padded: in the first case row two starts
// at bit 13, giving 0xA01D and then 0x0003.
TEST(RowCompress, AllZeroRowsAreOneRunToTheRowEnd) {
  LONG st;
  // Longer than 7 bytes: bits 1,0 then 1,1,1,0 and a 7-bit 0, per row.
  EXPECT_EQ(Compress(Bytes(16, 0), 8, 2, &st), (Bytes{0x1C, 0x1C, 0x00, 0x08, 0x00, 0x01, 0xA0, 0x1D, 0x00, 0x03}));
  EXPECT_EQ(st, 0);
  // Five bytes: bits 1,0 and the short code of 5 (1,1,1,1,0).
  EXPECT_EQ(Compress(Bytes(5, 0), 5, 1, &st), (Bytes{0x1C, 0x1C, 0x00, 0x05, 0x00, 0x00, 0x00, 0x3D}));
  // One byte per row, three rows: 1,0,0 each (9 bits).
  EXPECT_EQ(Compress(Bytes(3, 0), 1, 3, &st), (Bytes{0x1C, 0x1C, 0x00, 0x01, 0x00, 0x02, 0x00, 0x49}));
}

// Cache positions and full bytes are both written lowest bit first, so position 5 reads 1,0,1,0
// and the single set bit of 0x80 comes last.
TEST(RowCompress, LiteralsUseTheCacheThenTheFullByte) {
  LONG st;
  // 0x05 is in the starting cache (0,0 + position 5); 0x80 is not (0,1 + 8
  // bits) and takes cache position 0; the next 0x80 is one place left.
  // Bits: 0,0,1,0,1,0 | 0,1,0,0,0,0,0,0,0,1 | 1,1,0,0 (left 1, g = 1).
  const Bytes out = Compress(Bytes{0x05, 0x80, 0x80}, 3, 1, &st);
  ASSERT_EQ(st, 0);
  // bits 0..15: 0,0,1,0,1,0,0,1,0,0,0,0,0,0,0,1 -> 0x8094; then 1,1,0,0 -> 0x0003
  EXPECT_EQ(out, (Bytes{0x1C, 0x1C, 0x00, 0x03, 0x00, 0x00, 0x80, 0x94, 0x00, 0x03}));
}

// Data shapes that reach every code of both compressors.
struct Shape {
  const char* name;
  // The bytes so far hold every earlier row and the current one up to col, so a generator may
  // index back into them but not ahead.
  std::function<BYTE(std::mt19937&, LONG, LONG, const Bytes&, LONG)> byte;  // (rng, row, col, so far, B)
};

const std::vector<Shape>& Shapes() {
  // The order matters: the tests of small capacities take entry 0, relying on its random bytes not
  // shrinking.
  static const std::vector<Shape> s = {
      {"random", [](std::mt19937& g, LONG, LONG, const Bytes&, LONG) { return BYTE(g()); }},
      {"zeros", [](std::mt19937&, LONG, LONG, const Bytes&, LONG) { return BYTE(0); }},
      {"ones", [](std::mt19937&, LONG, LONG, const Bytes&, LONG) { return BYTE(0xFF); }},
      {"sparse", [](std::mt19937& g, LONG, LONG, const Bytes&, LONG) { return BYTE(g() % 23 == 0 ? g() : 0); }},
      {"period2", [](std::mt19937&, LONG r, LONG c, const Bytes&, LONG) { return BYTE(c % 2 ? 0x55 : r); }},
      {"period3", [](std::mt19937&, LONG, LONG c, const Bytes&, LONG) { return BYTE(0x10 * (c % 3) + 7); }},
      {"cachethrash", [](std::mt19937&, LONG r, LONG c, const Bytes&, LONG) { return BYTE(16 + (r * 37 + c) % 240); }},
      {"rowcopies", [](std::mt19937& g, LONG r, LONG c, const Bytes& so, LONG B) {
         // About seven bytes in eight repeat the one directly above; the rest are 0 to 3. Row 0
         // has nothing to copy.
         return r > 0 && g() % 8 ? so[static_cast<size_t>((r - 1) * B + c)] : BYTE(g() % 4);
       }},
      {"longruns", [](std::mt19937&, LONG r, LONG c, const Bytes&, LONG) {
         // Only wide rows show the changes: row 0 is 0xAA in columns 0 to 126, 0 up to 254, 1 up
         // to 380, then 0xAA again.
         return BYTE((c / 127 + r) % 3 == 0 ? 0xAA : (c / 255) % 2);
       }},
      {"rowsup", [](std::mt19937& g, LONG r, LONG c, const Bytes& so, LONG B) {
         static const LONG up[5] = {1, 3, 6, 8, 12};
         // The copy distance changes every 8 columns and shifts with the row, so one row mixes
         // several distances. Where fewer than u rows exist above, the byte is random.
         const LONG u = up[(c / 8 + r) % 5];
         return r >= u && g() % 16 ? so[static_cast<size_t>((r - u) * B + c)] : BYTE(g());
       }},
      {"hashmates", [](std::mt19937& g, LONG, LONG c, const Bytes&, LONG) {
         // Units whose values share hash buckets, repeated at long distances.
         static const BYTE vals[6] = {0x00, 0x11, 0x01, 0x10, 0xF0, 0x0F};
         // Since 7c and c agree modulo 6, column c takes entry c % 6 or the one after it, by a
         // random bit.
         return BYTE(vals[(c * 7 + g() % 2) % 6]);
       }},
  };
  return s;
}

// Builds the data row by row from a fixed seed, so a failure naming its shape, size and seed can
// be reproduced.
Bytes Make(const Shape& sh, LONG B, LONG rows, unsigned seed) {
  std::mt19937 g(seed);
  Bytes d;
  d.reserve(static_cast<size_t>(B * rows));
  for (LONG r = 0; r < rows; ++r)
    for (LONG c = 0; c < B; ++c) d.push_back(sh.byte(g, r, c, d, B));
  return d;
}

TEST(RowCompress, RoundTripsEveryShape) {
  const LONG sizes[][2] = {{1, 1}, {1, 40}, {3, 5}, {7, 2}, {8, 3}, {64, 16}, {300, 4}, {620, 9}, {4, 2000}};
  for (const Shape& sh : Shapes())
    for (const auto& sz : sizes)
      for (unsigned seed = 1; seed <= 3; ++seed) {
        const LONG B = sz[0], R = sz[1];
        const Bytes src = Make(sh, B, R, seed);
        LONG st;
        const Bytes packed = Compress(src, B, R, &st);
        ASSERT_EQ(st, 0) << sh.name;
        Bytes back;
        size_t b = 0, r = 0, used = 0;
        std::string err;
        ASSERT_TRUE(krtdecode::DecodeRowCompressed(packed.data(), packed.size(), &back, &b, &r, &err, &used))
            << sh.name << " " << B << "x" << R << ": " << err;
        EXPECT_EQ(b, size_t(B));
        EXPECT_EQ(r, size_t(R));
        // The decoder must consume the whole output; a correct picture followed by stray bytes
        // would fail here.
        EXPECT_EQ(used, packed.size()) << sh.name;
        ASSERT_EQ(back, src) << sh.name << " " << B << "x" << R << " seed " << seed;
      }
}

TEST(RowCompress, OutputThatWouldNotFitFailsAndKeepsTheRowsDone) {
  const LONG B = 40, R = 6;
  const Bytes src = Make(Shapes()[0], B, R, 9);
  // With B = 40 this is 430 / 16 * 2 + 2 = 54, so the capacities run from 0 to 168 bytes, all well
  // short of the 240 random source bytes.
  const LONG perRow = (B * 10 + 30) / 16 * 2 + 2;
  for (LONG cap : {LONG(0), LONG(5), LONG(6), LONG(6 + perRow - 1), LONG(6 + perRow + 60), LONG(6 + perRow * 3)}) {
    Bytes out(static_cast<size_t>(cap) + 1);  // exact heap size: any overrun is caught
    out.resize(static_cast<size_t>(cap));
    out.shrink_to_fit();
    // A nonzero start shows whether the call sets the length even on failure. Zero means nothing
    // was kept; any other length must decode as a complete stream of at least one row.
    LONG len = 123;
    EXPECT_EQ(RowCompress(src.data(), B, R, out.data(), cap, &len), -1) << cap;
    if (len == 0) continue;
    Bytes back;
    size_t b = 0, r = 0;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeRowCompressed(out.data(), static_cast<size_t>(len), &back, &b, &r, &err)) << err;
    ASSERT_GE(r, 1u);
    // Only the decoded rows are compared, as a prefix of the source.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), src.begin())) << cap;
  }
}

TEST(BandCodec, RoundTripsEveryShape) {
  const LONG sizes[][2] = {{1, 1}, {1, 30}, {2, 13}, {5, 12}, {16, 20}, {155, 8}, {64, 64}};
  for (const Shape& sh : Shapes())
    for (const auto& sz : sizes)
      for (unsigned seed = 1; seed <= 3; ++seed) {
        const LONG W = sz[0], R = sz[1];
        const Bytes src = Make(sh, W * 4, R, seed);
        // Room for the 16-byte header, one extra byte per 16 of data, 8 more per row and 64 spare.
        // W = 16 with 20 rows gives 16 + 76 * 20 + 64 = 1600.
        const LONG cap = 16 + (W * 4 * 17 / 16 + 8) * R + 64;
        Bytes out(static_cast<size_t>(cap));
        LONG len = 0;
        // W counts 4-byte units, while this call takes the row width in bits; RowCompress takes
        // bytes.
        ASSERT_EQ(BandCodecCompress(src.data(), W * 32, R, out.data(), cap, &len), 0) << sh.name;
        Bytes back;
        size_t bits = 0, rows = 0;
        std::string err;
        ASSERT_TRUE(krtdecode::DecodeBandCodec(out.data(), static_cast<size_t>(len), &back, &bits, &rows, &err))
            << sh.name << " " << W << "x" << R << ": " << err;
        EXPECT_EQ(bits, size_t(W * 32));
        EXPECT_EQ(rows, size_t(R));
        ASSERT_EQ(back, src) << sh.name << " " << W << "x" << R << " seed " << seed;
      }
}

TEST(BandCodec, HeaderHoldsMethodBitsRowsAndTotal) {
  const Bytes src(8 * 3, 0);
  Bytes out(200);
  LONG len = 0;
  ASSERT_EQ(BandCodecCompress(src.data(), 64, 3, out.data(), 200, &len), 0);
  ASSERT_GE(len, 16);
  const Bytes head(out.begin(), out.begin() + 16);
  // Four 32-bit fields, high byte first. The total fits in the last byte because the buffer holds
  // only 200.
  EXPECT_EQ(head, (Bytes{0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 3, 0, 0, 0, BYTE(len)}));
}

TEST(BandCodec, CapacityOfOnlyTheHeaderOrTooLittleFails) {
  const Bytes src = Make(Shapes()[0], 64, 8, 4);
  // The source is 8 rows of 64 random bytes, 512 in all, so even 400 is too little. The fifth
  // value is 16 + 68 + 8 + 10 = 102, enough for the header and about one row.
  for (LONG cap : {LONG(0), LONG(16), LONG(17), LONG(100), LONG(16 + 64 * 17 / 16 + 8 + 10), LONG(400)}) {
    Bytes out(static_cast<size_t>(cap));
    out.shrink_to_fit();
    LONG len = 0;
    // Failure is 1 here, not the -1 of RowCompress.
    EXPECT_EQ(BandCodecCompress(src.data(), 16 * 32, 8, out.data(), cap, &len), 1) << cap;
  }
}

}  // namespace
