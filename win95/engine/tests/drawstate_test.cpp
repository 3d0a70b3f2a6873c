// Transforms, the fixed-point helpers, the graphics-state stack and its
// attribute setters, and the default and user screens.
#include <cmath>
#include <cstring>

#include "win95/engine/drawstate.h"
#include "win95/engine/fixed.h"
#include "win95/engine/htscreen.h"
#include "win95/engine/pattern.h"
#include "win95/engine/tests/enginetest.h"

namespace {

class GState : public EngineTest {
 protected:
  // Opens a 640 x 480 page in host-raster mode with bands of 32 rows. The resolution and screen
  // frequency can be changed because the choice of the default screen depends on both.
  void Open(SHORT dpi = 600, SHORT lpi = 106) {
    inst_ = PGEInit(640, 480, 32, dpi, lpi, PGE_MODE_HOSTRASTER);
    ASSERT_NE(inst_, nullptr);
    ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  }
  // Looks the state up anew on each call. A pointer taken before a push is no longer the top one
  // afterwards, so it has to be fetched again.
  GraphicsState* Top() { return TopGState(inst_); }
};

}  // namespace

TEST_F(GState, MatricesClassifyMapAndInvert) {
  StartJob();
  Open();
  struct Case {
    PGEMatrix m;
    // Negative where x and y change places, 0 where neither axis stays on an axis, as in the
    // 45-degree case. Among upright matrices a plain offset gives 3, a half turn 2 and uneven
    // scaling 1.
    LONG cls;
    float px, py;  // (10, 20) maps here
    SHORT iso;
    // In these cases m11 equals b*b + d*d and m22 equals a*a + c*c: {0, 2, -3, 0} gives 4 and 9.
    // The matrix counts as isometric where the two are equal and m12 is 0.
    float m11, m12, m22;
  } cases[] = {
      {{1, 0, 0, 1, 100, 50}, 3, 110, 70, 1, 1, 0, 1},
      {{0, 1, 1, 0, 0, 0}, -3, 20, 10, 1, 1, 0, 1},
      {{-1, 0, 0, -1, 4960, 7015}, 2, 4950, 6995, 1, 1, 0, 1},
      {{2, 0, 0, 3, 0, 0}, 1, 20, 60, 0, 9, 0, 4},
      {{0, 2, -3, 0, 5, 0}, -1, -55, 20, 0, 4, 0, 9},
      {{1, 1, -1, 1, 0, 0}, 0, -10, 30, 0, 2, 0, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(PGESetMatrix(&c.m, inst_), PGE_OK);
    const TransformRecord& t = Top()->transform;
    EXPECT_EQ(t.matrixClass, c.cls);
    // x comes from a*x + c*y + e. For {0, 2, -3, 0, 5, 0} that is -3 * 20 + 5 = -55, and y is 2 *
    // 10 = 20.
    FPoint p = MapPoint(&t, 10, 20);
    EXPECT_EQ(p.x, c.px);
    EXPECT_EQ(p.y, c.py);
    EXPECT_EQ(t.isometric, c.iso);
    EXPECT_EQ(t.m11, c.m11);
    EXPECT_EQ(t.m12, c.m12);
    EXPECT_EQ(t.m22, c.m22);
    // The inverse takes the point back.
    const float* iv = t.inverse;
    EXPECT_NEAR(iv[0] * p.x + iv[2] * p.y + iv[4], 10.0f, 1e-3);
    EXPECT_NEAR(iv[1] * p.x + iv[3] * p.y + iv[5], 20.0f, 1e-3);
  }
  PGEMatrix id{1, 0, 0, 1, 100, 50};
  ASSERT_EQ(PGESetMatrix(&id, inst_), PGE_OK);
  // A vector takes no offset: (7, 9) stays as it is under a matrix that moves points by (100, 50).
  FPoint v = MapVector(&Top()->transform, 7, 9);
  EXPECT_EQ(v.x, 7.0f);
  EXPECT_EQ(v.y, 9.0f);
  PGEMatrix scale{2, 0, 0, 3, 0, 0};
  ASSERT_EQ(PGESetMatrix(&scale, inst_), PGE_OK);
  EXPECT_EQ(Top()->transform.inverse[0], 0.5f);
  EXPECT_EQ(Top()->transform.inverse[3], 1.0f / 3.0f);
  // Singular: refused, the matrix in force stays.
  PGEMatrix singular{1, 2, 2, 4, 0, 0};
  EXPECT_EQ(PGESetMatrix(&singular, inst_), PGE_ERR_PARAM);
  // Still the 2 of the scaling matrix set before.
  EXPECT_EQ(Top()->transform.a, 2.0f);
  // Products past 32 bits: 65536 x 65536 wraps to 0 in 32-bit arithmetic.
  PGEMatrix big{65536, 0, 0, 65536, 0, 0};
  EXPECT_EQ(PGESetMatrix(&big, inst_), PGE_OK);
  // Both products are 2^32 and cancel, so this one really is singular, unlike the matrix above.
  PGEMatrix bigSingular{65536, 65536, 65536, 65536, 0, 0};
  EXPECT_EQ(PGESetMatrix(&bigSingular, inst_), PGE_ERR_PARAM);
  float f[6] = {2, 0, 0, 2, 1, 1}, s[6] = {0, 1, -1, 0, 10, 0}, out[6];
  // f is applied first and s second. The origin goes to (1, 1) by f and then to (-1 + 10, 1) = (9,
  // 1) by s, which are the last two values.
  ConcatTransform(f, s, out);
  const float want[6] = {0, 2, -2, 0, 9, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

TEST(FixedPoint, MulHypotMul64) {
  // Values are in 1/65536 units: 1.5 * 2 = 3.
  EXPECT_EQ(Mul16(0x18000, 0x20000), 0x30000);
  EXPECT_EQ(Mul16(-0x18000, 0x20000), -0x30000);
  EXPECT_EQ(Mul16(-0x18000, -0x20000), 0x30000);
  EXPECT_EQ(Mul16(0, 0x20000), 0);
  EXPECT_NEAR(Hypot16(3 << 16, 4 << 16), 5 << 16, 8);
  EXPECT_NEAR(Hypot16(-(3 << 16), 4 << 16), 5 << 16, 8);
  // With equal sides the result is the side times the square root of two, which is 92682 in
  // 1/65536 units.
  EXPECT_EQ(Hypot16(0x12345, 0x12345), Mul16(0x12345, 92682));
  // With one side zero the result is the size of the other, exact and without its sign.
  EXPECT_EQ(Hypot16(0, -7), 7);
  EXPECT_NEAR(Hypot16(0x30000000, 0x40000000), 0x50000000, 0x50000000 / 10000);
  // The length is 2^31, one more than a signed LONG can hold, so the result is read as unsigned.
  EXPECT_NEAR(static_cast<uint32_t>(Hypot16(INT32_MIN, 1)), 0x80000000u, 0x80000000u / 10000.0);
  LONG hi;
  DWORD lo;
  Mul64(-1, 1, &hi, &lo);
  EXPECT_EQ(hi, -1);
  EXPECT_EQ(lo, 0xFFFFFFFFu);
  Mul64(0x7FFFFFFF, 0x7FFFFFFF, &hi, &lo);
  EXPECT_EQ((uint64_t(uint32_t(hi)) << 32) | lo, uint64_t(0x7FFFFFFF) * 0x7FFFFFFF);
  Mul64(INT32_MIN, 2, &hi, &lo);
  // The product is -2^32: all ones in the high half, zero in the low one.
  EXPECT_EQ(hi, -1);
  EXPECT_EQ(lo, 0u);
}

TEST_F(GState, LineAttributesAndFixedCopies) {
  StartJob();
  Open();
  GraphicsState* gs = Top();
  EXPECT_EQ(gs->halfWidth, 0.5f);
  // The miter width is ten times the half width under the default miter limit: 0.5 gives 5 here,
  // and 1.5 gives 15 below.
  EXPECT_EQ(gs->miterWidthFixed, 0x50000);
  ASSERT_EQ(PGESetLineWidth(3, inst_), PGE_OK);
  EXPECT_EQ(gs->halfWidth, 1.5f);
  EXPECT_EQ(gs->halfWidthFixed, 0x18000);
  EXPECT_EQ(gs->miterWidth, 15.0f);
  EXPECT_EQ(gs->miterWidthFixed, 0xF0000);
  ASSERT_EQ(PGESetLineWidth(40000, inst_), PGE_OK);
  // -1 marks a value without a fixed-point copy. The setter still returns PGE_OK, so code that
  // uses the fixed fields must test for -1 first.
  EXPECT_EQ(gs->halfWidthFixed, -1);
  EXPECT_EQ(gs->miterWidthFixed, -1);
  // A hostile negative width has no fixed copy either (no overflowing cast).
  ASSERT_EQ(PGESetLineWidth(-2000000000, inst_), PGE_OK);
  EXPECT_EQ(gs->halfWidthFixed, -1);
  EXPECT_EQ(gs->miterWidthFixed, -1);
  EXPECT_EQ(PGESetMiterLimit(0, inst_), PGE_ERR_PARAM);
  ASSERT_EQ(PGESetMiterLimit(4, inst_), PGE_OK);
  EXPECT_EQ(gs->miterLimitFixed, 0x40000);
  EXPECT_EQ(PGESetLineCap(3, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGESetLineJoin(3, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGESetLineCap(2, inst_), PGE_OK);
  EXPECT_EQ(gs->cap, 2);
  EXPECT_EQ(PGESetLogicalFunc(1, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGESetLogicalFunc(90, inst_), PGE_OK);
  EXPECT_EQ(gs->fillRop, 90);
  // Strokes accept fewer codes than fills: 136 is refused here, while 160 passes.
  EXPECT_EQ(PGESetLogicalFuncStroke(136, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGESetLogicalFuncStroke(160, inst_), PGE_OK);
  EXPECT_EQ(gs->strokeRop, 160);
}

TEST_F(GState, DashStartsAndErrors) {
  StartJob();
  Open();
  GraphicsState* gs = Top();
  const LONG d[] = {3, 2};
  // An offset of 4 uses up the dash of 3 and 1 of the gap of 2, leaving 1 of the gap. The start
  // index names the entry that comes next, so it has wrapped round to 0.
  ASSERT_EQ(PGESetLineDash(d, 2, 4, inst_), PGE_OK);
  EXPECT_EQ(gs->dashCount, 2);
  EXPECT_EQ(gs->dashStartIndex, 0);
  EXPECT_EQ(gs->dashStartOn, 0);
  EXPECT_EQ(gs->dashStartRemainder, 1.0f);
  EXPECT_EQ(gs->dashLengthsFixed[0], 3 << 16);
  const float* before = gs->dashLengths;
  ASSERT_EQ(PGESetLineDash(d, 2, 7, inst_), PGE_OK);
  EXPECT_EQ(gs->dashLengths, before);  // same pattern: only the start moves
  // 7 is 2 past a full cycle of 5, so 1 of the first dash is left and the gap, entry 1, comes
  // next.
  EXPECT_EQ(gs->dashStartIndex, 1);
  EXPECT_EQ(gs->dashStartOn, 1);
  EXPECT_EQ(gs->dashStartRemainder, 1.0f);
  const LONG zeros[] = {0, 0}, neg[] = {2, -1};
  // A pattern must have a length above zero, no negative entry and, when the count is not 0, an
  // array. A refused call leaves the earlier pattern in place.
  EXPECT_EQ(PGESetLineDash(zeros, 2, 0, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGESetLineDash(neg, 2, 0, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGESetLineDash(nullptr, 2, 0, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(gs->dashCount, 2);
  const LONG huge[] = {20000, 5};
  ASSERT_EQ(PGESetLineDash(huge, 2, 0, inst_), PGE_OK);
  // A dash of 20000 gets no fixed-point copy, so dashFixed must be tested before dashLengthsFixed
  // is used.
  EXPECT_EQ(gs->dashFixed, 0);
  EXPECT_EQ(gs->dashLengthsFixed, nullptr);
  ASSERT_EQ(PGESetLineDash(nullptr, 0, 0, inst_), PGE_OK);
  EXPECT_EQ(gs->dashCount, 0);
  EXPECT_EQ(gs->dashLengths, nullptr);
}

// Push, change every attribute, pop: the parent is back as it was, and the
// child's own arrays and table are gone (the sanitizer sees any leak).
TEST_F(GState, PushPopRestoresEveryAttribute) {
  StartJob();
  Open();
  // The page's first state cannot be popped. The same check at the end shows that one push and one
  // pop balance.
  EXPECT_EQ(PGEPopGState(inst_), PGE_ERR_GSTATEUNDERFLOW);
  const LONG d[] = {4, 4};
  ASSERT_EQ(PGESetLineDash(d, 2, 0, inst_), PGE_OK);
  PGEColorCurve curve{0, 0, 85, 100, 170, 200, 255, 255};
  ASSERT_EQ(PGESetColorCorrection(&curve, inst_), PGE_OK);
  PGERGB gray{128, 128, 128};
  ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
  // A byte copy, so the arrays and tables in it are compared by address later: the parent must get
  // back the very same ones, not equal copies.
  GraphicsState saved;
  std::memcpy(&saved, Top(), sizeof saved);
  const SHORT grayBefore = Page()->grayLevel;

  ASSERT_EQ(PGEPushGState(inst_), PGE_OK);
  EXPECT_EQ(Top()->level, 1);
  PGEMatrix m{0, 1, -1, 0, 10, 10};
  ASSERT_EQ(PGESetMatrix(&m, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineWidth(9, inst_), PGE_OK);
  // Another length than the parent's pattern. The child needs arrays of its own, as the parent's
  // must survive until the pop.
  const LONG d2[] = {1, 2, 3};
  ASSERT_EQ(PGESetLineDash(d2, 3, 1, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineCap(1, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineJoin(0, inst_), PGE_OK);
  ASSERT_EQ(PGESetMiterLimit(3, inst_), PGE_OK);
  ASSERT_EQ(PGESetLogicalFunc(240, inst_), PGE_OK);
  ASSERT_EQ(PGESetLogicalFuncStroke(240, inst_), PGE_OK);
  PGERGB red{255, 0, 0};
  ASSERT_EQ(PGESetColor(&red, inst_), PGE_OK);
  ASSERT_EQ(PGESetColorCorrection(nullptr, inst_), PGE_OK);
  EXPECT_EQ(Page()->correction, nullptr);
  // The sealed flag and the path begun here belong to the child state; after the pop neither may
  // show in the parent.
  ASSERT_EQ(PGESealedPath(inst_), PGE_OK);
  ASSERT_EQ(PGEMoveTo(1, 1, inst_), PGE_OK);

  ASSERT_EQ(PGEPopGState(inst_), PGE_OK);
  GraphicsState* gs = Top();
  EXPECT_EQ(std::memcmp(&gs->transform, &saved.transform, sizeof saved.transform), 0);
  EXPECT_EQ(gs->halfWidth, saved.halfWidth);
  EXPECT_EQ(gs->dashCount, 2);
  EXPECT_EQ(gs->dashLengths, saved.dashLengths);
  EXPECT_EQ(gs->dashLengths[0], 4.0f);
  EXPECT_EQ(gs->cap, saved.cap);
  EXPECT_EQ(gs->join, saved.join);
  EXPECT_EQ(gs->miterLimit, saved.miterLimit);
  EXPECT_EQ(gs->miterWidthFixed, saved.miterWidthFixed);
  EXPECT_EQ(gs->fillRop, saved.fillRop);
  EXPECT_EQ(gs->strokeRop, saved.strokeRop);
  EXPECT_EQ(gs->sealed, 0);
  EXPECT_EQ(gs->path.last, nullptr);
  EXPECT_EQ(std::memcmp(&gs->color, &saved.color, sizeof saved.color), 0);
  EXPECT_EQ(gs->correctionTable, saved.correctionTable);
  // The correction table in use and the gray level are held by the page, outside the state record,
  // so the pop has to set them back as well.
  EXPECT_EQ(Page()->correction, saved.correctionTable);
  EXPECT_EQ(Page()->grayLevel, grayBefore);
  EXPECT_EQ(PGEPopGState(inst_), PGE_ERR_GSTATEUNDERFLOW);
  EXPECT_EQ(PGEClosePage(inst_), PGE_OK);
}

TEST_F(GState, ColorGrayAndCorrection) {
  StartJob();
  Open();
  struct {
    PGERGB rgb;
    // Gray is a weighted sum: pure red gives 0.299 * 255, about 76, and pure blue 0.114 * 255,
    // about 29.
    SHORT gray;
  } cases[] = {{{255, 255, 255}, 255}, {{0, 0, 255}, 29}, {{0, 0, 0}, 0}, {{255, 0, 0}, 76}};
  for (const auto& c : cases) {
    ASSERT_EQ(PGESetColor(&c.rgb, inst_), PGE_OK);
    EXPECT_EQ(Page()->grayLevel, c.gray);
    ASSERT_NE(Top()->colorPattern, nullptr);
  }
  // Four x, y pairs in a row: inputs 0, 85, 170 and 255 with their outputs.
  PGEColorCurve identity{0, 0, 85, 85, 170, 170, 255, 255};
  ASSERT_EQ(PGESetColorCorrection(&identity, inst_), PGE_OK);
  const BYTE* t = Page()->correction;
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(t[i], i, 1) << i;
  const BYTE* same = t;
  ASSERT_EQ(PGESetColorCorrection(&identity, inst_), PGE_OK);
  EXPECT_EQ(Page()->correction, same);  // unchanged curve: no new table
  PGEColorCurve invert{0, 255, 85, 170, 170, 85, 255, 0};
  ASSERT_EQ(PGESetColorCorrection(&invert, inst_), PGE_OK);
  PGERGB white{255, 255, 255};
  ASSERT_EQ(PGESetColor(&white, inst_), PGE_OK);
  // The curve is applied when a color is set, so white, 255, comes out as 0.
  EXPECT_EQ(Page()->grayLevel, 0);
  PGEColorCurve flat{10, 0, 20, 0, 30, 0, 10, 0}, reversed{0, 0, 100, 0, 50, 0, 255, 0},
      wide{0, 0, 85, 0, 170, 0, 256, 0};
  // All three are refused for their x values: the first falls back from 30 to 10, the second runs
  // 100 then 50, and the third ends at 256, past the byte range.
  EXPECT_EQ(PGESetColorCorrection(&flat, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGESetColorCorrection(&reversed, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGESetColorCorrection(&wide, inst_), PGE_ERR_PARAM);
  // y values far outside 0..255 are clamped, never wrapped.
  PGEColorCurve steep{0, -2000000000, 85, 2000000000, 170, -2000000000, 255, 2000000000};
  ASSERT_EQ(PGESetColorCorrection(&steep, inst_), PGE_OK);
}

TEST(Screens, DefaultChoiceAndHelpers) {
  struct {
    SHORT lpi, dpi;
    SHORT bytesPerRow, rows;
  } cases[] = {{60, 300, 18, 6}, {120, 300, 24, 8}, {120, 600, 36, 12}, {60, 400, 18, 6},
               {40, 300, 48, 16}, {100, 600, 48, 16}, {60, 600, 36, 12}};
  for (const auto& c : cases) {
    const DefaultScreen* s = ChooseDefaultScreen(c.lpi, c.dpi);
    EXPECT_EQ(s->bytesPerRow, c.bytesPerRow) << c.lpi << "/" << c.dpi;
    EXPECT_EQ(s->rows, c.rows) << c.lpi << "/" << c.dpi;
  }
  const DefaultScreen* six = ChooseDefaultScreen(60, 300);
  const BYTE row0[] = {114, 95, 76, 62, 43, 24, 119, 100, 81, 133, 153, 172, 195, 214, 234, 138, 157, 176};
  EXPECT_EQ(std::memcmp(six->thresholds, row0, sizeof row0), 0);
  // Compares addresses: both settings share one table.
  EXPECT_EQ(ChooseDefaultScreen(40, 300)->thresholds, ChooseDefaultScreen(100, 600)->thresholds);
  // The number of dwords after which a row of this width starts over on a dword boundary. 12 and
  // 32 meet at 96 pixels, which is 3 dwords; 8 already fits into one.
  EXPECT_EQ(RepeatFactor(12), 3);
  EXPECT_EQ(RepeatFactor(8), 1);
  EXPECT_EQ(RepeatFactor(32), 1);
  EXPECT_EQ(RepeatFactor(128), 4);
  EXPECT_EQ(LeastCommonMultiple(96, 32), 96);
  EXPECT_EQ(LeastCommonMultiple(6, 16), 48);
  // The true value is 98112, too large for 16 bits, and 0 reports that.
  EXPECT_EQ(LeastCommonMultiple(32704, 96), 0);
}

TEST_F(GState, UserScreenIsWidenedAndAligned) {
  StartJob();
  Open(300, 60);
  // A 32 x 16 tile with one pixel at (0, 0): the phases are 14 and 14.
  BYTE bits[16 * 4] = {};
  bits[0] = 0x80;
  PGEBitmap tile{bits, 32, 16, 4, 1, 0, 0};
  ASSERT_EQ(PGESetScreen(&tile, inst_), PGE_OK);
  const ScreenTile& st = Top()->screenTile;
  EXPECT_EQ(st.width, 32);
  EXPECT_EQ(st.height, 16);
  EXPECT_EQ(st.dwordsPerRow, 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      EXPECT_EQ((st.bits[y * 4 + x / 8] >> (7 - x % 8)) & 1, (x == 14 && y == 14) ? 1 : 0) << x << "," << y;
  // The same tile again is the cached one.
  const BYTE* first = st.bits;
  ASSERT_EQ(PGESetScreen(&tile, inst_), PGE_OK);
  EXPECT_EQ(Top()->screenTile.bits, first);

  // 12 pixels wide: 96 pixels of the row repeated eight times.
  BYTE narrow[2 * 2] = {0xA5, 0x30, 0xA5, 0x30};  // 1010 0101 0011
  PGEBitmap t12{narrow, 12, 2, 2, 1, 0, 0};
  ASSERT_EQ(PGESetScreen(&t12, inst_), PGE_OK);
  // The last four bits of each two-byte row are padding and must not enter the repeated row.
  EXPECT_EQ(Top()->screenTile.width, 96);
  EXPECT_EQ(Top()->screenTile.dwordsPerRow, 3);
  // The array has only 16 rows, so the call has to refuse the height before it reads the bits.
  PGEBitmap tall{bits, 32, 257, 4, 1, 0, 0};
  EXPECT_EQ(PGESetScreen(&tall, inst_), PGE_ERR_PARAM);
  PGEBitmap deep{bits, 32, 16, 4, 8, 0, 0};
  EXPECT_EQ(PGESetScreen(&deep, inst_), PGE_ERR_PARAM);
  // A null tile takes the user screen away again.
  ASSERT_EQ(PGESetScreen(nullptr, inst_), PGE_OK);
  EXPECT_EQ(Top()->screenTile.bits, nullptr);
}

TEST(Screens, CyclicRotation) {
  BYTE t[2 * 4] = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
  // One dword wide, two rows, moved 3 right and 1 down. Pixel 31 goes to 34, which wraps to 2, and
  // row 1 wraps to row 0.
  ASSERT_TRUE(RotateTile(t, 1, 2, 3, 1));
  // (0, 0) -> (3, 1); (31, 1) -> (2, 0).
  const BYTE want[8] = {0x20, 0, 0, 0, 0x10, 0, 0, 0};
  EXPECT_EQ(std::memcmp(t, want, 8), 0);
}
