/*
 * Checks which tile a screen record hands to the engine and what the built-in gray and hatch
 * patterns contain. The Screen test writes a record into the ring, replays it, and compares the
 * recorded call and bytes with the pattern resource it expects. That proves the choice of
 * resource, not its pixels; the Patterns tests look at those directly, without a ring or a job.
 * Both groups read the tiles through the Pattern helper.
 */
#include <gtest/gtest.h>

#include "platform/base/module.h"
#include "win95/replay/tests/replay_support.h"

namespace {

class Screen : public ::testing::Test, public ReplayFixture {};

// Copies the tile into a vector; a type and id that do not exist give an empty one, which the
// tests for ids out of range rely on.
std::vector<BYTE> Pattern(const char* type, WORD id) {
  DWORD size = 0;
  const BYTE* p = ReplayFindPattern(type, id, &size);
  return p ? std::vector<BYTE>(p, p + size) : std::vector<BYTE>();
}

TEST_F(Screen, TypesPickTheirTiles) {
  struct Case {
    WORD dpi, type, param;
    const char* call;      // NULL: the record fails without a call
    const char* res_type;  // the tile's resource, when one is passed
    WORD res_id;
  };
  // At 300 dpi the grays 0 to 99 share the ids 100 to 120 in steps of five, rounded up: 7 gives
  // 102 and 99 gives 120. At 600 dpi the value is added to 200, so 37 gives 237. Hatches add it to
  // 400 or 500 and stop at 5. At 400 dpi gray and hatch records both fail, even gray 100, which
  // needs no tile at 300.
  const Case cases[] = {
      {300, 4, 0, "PGESetScreen({8,8,1,1,0},h)", "GRAY300", 100},
      {300, 4, 7, "PGESetScreen({8,8,1,1,0},h)", "GRAY300", 102},
      {300, 4, 99, "PGESetScreen({8,8,1,1,0},h)", "GRAY300", 120},
      {300, 4, 100, "PGESetScreen(null,h)", nullptr, 0},
      {300, 4, 101, nullptr, nullptr, 0},
      {600, 4, 37, "PGESetScreen({96,12,12,1,0},h)", "GRAY600", 237},
      {600, 2, 5, "PGESetScreen({32,32,4,1,0},h)", "HATCH600", 505},
      {300, 2, 0, "PGESetScreen({32,16,4,1,0},h)", "HATCH300", 400},
      {300, 2, 6, nullptr, nullptr, 0},
      {400, 2, 1, nullptr, nullptr, 0},
      {400, 4, 100, nullptr, nullptr, 0},
      {300, 0, 9, "PGESetScreen(null,h)", nullptr, 0},
      {300, 1, 0, nullptr, nullptr, 0},
      {300, 5, 0, nullptr, nullptr, 0},
      {300, 3, 0, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, type " << c.type << ", " << c.param);
    // Sets the resolution for this case, which decides between the 300 and 600 tile sets.
    OpenJob(c.dpi);
    Calls().clear();
    // The last word is the byte count of a user pattern; no bytes follow here, so it is 0, and
    // type 3 fails for that case.
    Put(Rec(OP_SETSCREEN).w(c.type).w(c.param).w(0));
    EXPECT_EQ(ReplayBatch(1), c.call ? 1 : 0);
    if (!c.call) {
      EXPECT_TRUE(Calls().empty());
      continue;
    }
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], c.call);
    if (c.res_type) {
      EXPECT_EQ(RecorderLastBits(), Pattern(c.res_type, c.res_id));
    }
  }
  // A user pattern: 2 bytes per row, 16 bytes: a 16 x 8 tile from the record.
  OpenJob(300);
  Calls().clear();
  Rec user = Rec(OP_SETSCREEN).w(3).w(2).w(16);
  for (int i = 0; i < 16; ++i) user.by(BYTE(i));
  Put(user);
  EXPECT_EQ(ReplayBatch(1), 1);
  EXPECT_EQ(Calls()[0], "PGESetScreen({16,8,2,1,0},h)");
  EXPECT_EQ(RecorderLastBits().size(), 16u);
  // The last byte still holds its own index, so the pattern arrived whole and in order.
  EXPECT_EQ(RecorderLastBits()[15], 15);
}

int Ones(const std::vector<BYTE>& v) {
  int n = 0;
  for (BYTE b : v) n += __builtin_popcount(b);
  return n;
}

TEST(Patterns, AreTheProgramsCustomResources) {
  HMODULE self = KrtModuleOf(reinterpret_cast<const void*>(&ReplayFindPattern));
  struct Case {
    const char* type;
    WORD id;
    DWORD size;
  };
  // Sizes are rows times bytes per row: 8 x 1, 12 x 12, 16 x 4 and 32 x 4. The lower-case
  // "gray300" checks that type names match in either case.
  for (Case c : {Case{"GRAY300", 100, 8}, Case{"gray300", 120, 8}, Case{"GRAY600", 300, 144}, Case{"HATCH300", 405, 64},
                 Case{"HATCH600", 500, 128}}) {
    HRSRC r = FindResourceA(self, MAKEINTRESOURCEA(c.id), c.type);
    ASSERT_NE(r, nullptr) << c.type << " " << c.id;
    EXPECT_EQ(SizeofResource(self, r), c.size);
  }
  EXPECT_EQ(FindResourceA(self, MAKEINTRESOURCEA(121), "GRAY300"), nullptr);
  EXPECT_EQ(FindResourceA(self, MAKEINTRESOURCEA(506), "HATCH600"), nullptr);
}

TEST(Patterns, GraysAreNestedFromWhiteToBlack) {
  EXPECT_EQ(Ones(Pattern("GRAY300", 100)), 0);
  // All 8 x 8 pixels are set.
  EXPECT_EQ(Ones(Pattern("GRAY300", 120)), 64);
  EXPECT_EQ(Ones(Pattern("GRAY600", 200)), 0);
  EXPECT_EQ(Ones(Pattern("GRAY600", 300)), 96 * 12);
  for (auto [type, first, last] : {std::tuple{"GRAY300", 100, 120}, std::tuple{"GRAY600", 200, 300}}) {
    // Stops before last because each step is compared with the one after it.
    for (int id = first; id < last; ++id) {
      std::vector<BYTE> a = Pattern(type, WORD(id)), b = Pattern(type, WORD(id + 1));
      ASSERT_EQ(a.size(), b.size());
      // a & ~b leaves the pixels set in a but not in b. Zero means that a darker step only adds
      // pixels: 0x10 followed by 0x11 passes, 0x10 followed by 0x01 does not.
      for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i] & ~b[i], 0) << type << " " << id;
    }
  }
  // Step 1 of the 300-dpi matrix is row 0 column 3 and row 4 column 7.
  EXPECT_EQ(Pattern("GRAY300", 101), (std::vector<BYTE>{0x10, 0, 0, 0, 0x01, 0, 0, 0}));
  // The 600-dpi cell repeats eight times across each row.
  std::vector<BYTE> g = Pattern("GRAY600", 250);
  ASSERT_EQ(g.size(), 144u);
  for (int row = 0; row < 12; ++row)
    for (int k = 1; k < 8; ++k) {
      // The row's leftmost pixel is the top bit of its first byte. It is compared with the pixels
      // at columns 12, 24 and on to 84; column 12 is byte 1, shifted right by 3.
      int bit0 = (g[row * 12] >> 7) & 1;
      int col = 12 * k;
      ASSERT_EQ((g[row * 12 + col / 8] >> (7 - col % 8)) & 1, bit0);
    }
  EXPECT_TRUE(Pattern("GRAY300", 121).empty());
  EXPECT_TRUE(Pattern("GRAY600", 199).empty());
  EXPECT_TRUE(Pattern("HATCH300", 406).empty());
}

TEST(Patterns, HatchesFollowTheirLines) {
  // Hatch rows are 4 bytes, 32 pixels, with the leftmost pixel in the high bit: x = 14, y = 15 is
  // byte 61, shifted right by 1.
  auto bit = [](const std::vector<BYTE>& t, int x, int y) { return (t[y * 4 + x / 8] >> (7 - x % 8)) & 1; };
  std::vector<BYTE> h = Pattern("HATCH300", 400);  // horizontal, period 16
  ASSERT_EQ(h.size(), 64u);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(bit(h, x, y), (y == 8 || y == 9) ? 1 : 0);
  std::vector<BYTE> v = Pattern("HATCH600", 501);  // vertical, period 32: columns 16 and 17 only
  ASSERT_EQ(v.size(), 128u);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(bit(v, x, y), (x == 16 || x == 17) ? 1 : 0);
  std::vector<BYTE> d = Pattern("HATCH300", 402), m = Pattern("HATCH300", 403), x = Pattern("HATCH300", 405);
  // The line in d falls to the right, so x - y stays near a multiple of 16 (0, 15, -1 in these
  // samples). The line in m falls to the left, so x + y does instead (14, 32, 15).
  EXPECT_EQ(bit(d, 0, 0), 1);
  EXPECT_EQ(bit(d, 16, 1), 1);
  EXPECT_EQ(bit(d, 14, 15), 1);
  EXPECT_EQ(bit(m, 14, 0), 1);
  EXPECT_EQ(bit(m, 31, 1), 1);
  EXPECT_EQ(bit(m, 0, 15), 1);
  // The crossed hatch must be exactly the two diagonals laid over each other, with no pixel more
  // or less.
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], d[i] | m[i]);
  std::vector<BYTE> cross = Pattern("HATCH600", 504), hz = Pattern("HATCH600", 500), vt = Pattern("HATCH600", 501);
  for (size_t i = 0; i < cross.size(); ++i) ASSERT_EQ(cross[i], hz[i] | vt[i]);
}

}  // namespace
