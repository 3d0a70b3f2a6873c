// Strokes: widths, caps, joins, miter limits and dashes on the decoded page.
#include <cmath>

#include "win95/engine/tests/enginetest.h"
#include "win95/engine/drawstate.h"

namespace {

class StrokeTest : public PageTest {
 protected:
  void Begin(LONG w = 200, LONG h = 120) { BeginPage(w, h, 32); }
  void Line(LONG x0, LONG y0, LONG x1, LONG y1) {
    ASSERT_EQ(PGEMoveTo(x0, y0, inst_), PGE_OK);
    const PGEPoint p{x1, y1};
    ASSERT_EQ(PGELinesTo(&p, 1, inst_), PGE_OK);
  }
  void Square(LONG x, LONG y, LONG s) {
    ASSERT_EQ(PGEMoveTo(x, y, inst_), PGE_OK);
    const PGEPoint p[3] = {{x + s, y}, {x + s, y + s}, {x, y + s}};
    ASSERT_EQ(PGELinesTo(p, 3, inst_), PGE_OK);
    ASSERT_EQ(PGEClosePath(inst_), PGE_OK);
  }
};

bool In(LONG x, LONG y, LONG x0, LONG x1, LONG y0, LONG y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

// A hairline paints exactly the pixels its chord passes through, with no
// caps or joins whatever the settings.
TEST_F(StrokeTest, HairlinePaintsThePixelsItPassesThrough) {
  Begin();
  ASSERT_EQ(PGESetLineWidth(0, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineCap(2, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineJoin(2, inst_), PGE_OK);
  Line(10, 10, 50, 31);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  // Painted: the pixel square meets the segment (10,10)-(50,31); the
  // side is stepped by its 16.16 slope, so squares it only grazes may go
  // either way.
  auto meets = [](LONG x, LONG y, double e) {
    const double ya = std::max<double>(y + e, 10), yb = std::min<double>(y + 1 - e, 31);
    if (ya > yb) return false;
    const double xa = 10 + 40.0 * (ya - 10) / 21, xb = 10 + 40.0 * (yb - 10) / 21;
    return std::max(xa, xb) >= x + e && std::min(xa, xb) <= x + 1 - e;
  };
  for (LONG y = 0; y < h_; ++y)
    for (LONG x = 0; x < w_; ++x) {
      if (meets(x, y, 0.01)) {
        ASSERT_TRUE(Pix(p, x, y)) << x << "," << y;
      }
      if (!meets(x, y, -0.01)) {
        ASSERT_FALSE(Pix(p, x, y)) << x << "," << y;
      }
    }
}

TEST_F(StrokeTest, CapsOfAWideLine) {
  Begin();
  ASSERT_EQ(PGESetLineWidth(10, inst_), PGE_OK);
  // Butt: the line's own rectangle; square: 5 more at each end.
  ASSERT_EQ(PGESetLineCap(0, inst_), PGE_OK);
  Line(20, 20, 60, 20);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  ASSERT_EQ(PGESetLineCap(2, inst_), PGE_OK);
  Line(100, 20, 140, 20);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  // Round: a half disc beyond each end.
  ASSERT_EQ(PGESetLineCap(1, inst_), PGE_OK);
  Line(20, 80, 60, 80);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  for (LONG y = 0; y < h_; ++y)
    for (LONG x = 0; x < w_; ++x) {
      if (y < 60) {
        const bool want = In(x, y, 20, 60, 15, 25) || In(x, y, 95, 145, 15, 25);
        ASSERT_EQ(Pix(p, x, y), want) << x << "," << y;
      } else {
        const double dx = x + 0.5 < 20 ? 20 - (x + 0.5) : (x + 0.5 > 60 ? x + 0.5 - 60 : 0);
        const double d = std::hypot(dx, y + 0.5 - 80);
        if (d < 4.5) {
          ASSERT_TRUE(Pix(p, x, y)) << x << "," << y;
        }
        if (d > 6.5) {
          ASSERT_FALSE(Pix(p, x, y)) << x << "," << y;
        }
      }
    }
}

// A closed square: its closing side comes from the closing chord and every
// corner is joined (miter: full corners; bevel: the corner pixel is cut).
TEST_F(StrokeTest, ClosedSquareJoinsEveryCorner) {
  Begin();
  ASSERT_EQ(PGESetLineWidth(8, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineCap(2, inst_), PGE_OK);  // not used: closed
  ASSERT_EQ(PGESetLineJoin(2, inst_), PGE_OK);
  ASSERT_EQ(PGESetMiterLimit(2, inst_), PGE_OK);
  Square(20, 20, 40);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  ASSERT_EQ(PGESetMiterLimit(1, inst_), PGE_OK);  // 90 degrees is beyond it: bevel
  Square(120, 20, 40);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  for (LONG y = 0; y < h_; ++y)
    for (LONG x = 0; x < 100; ++x) {
      const bool outer = In(x, y, 16, 64, 16, 64), inner = In(x, y, 25, 55, 25, 55);
      ASSERT_EQ(Pix(p, x, y), outer && !inner) << x << "," << y;
    }
  // The bevelled square keeps its sides but not the outer corner pixels.
  EXPECT_TRUE(Pix(p, 140, 16));
  EXPECT_TRUE(Pix(p, 116, 40));
  EXPECT_FALSE(Pix(p, 116, 16));
  EXPECT_FALSE(Pix(p, 164, 64));
  EXPECT_TRUE(Pix(p, 119, 19));
}

TEST_F(StrokeTest, SharpAngleFallsBackToBevelUnderTheMiterLimit) {
  Begin();
  ASSERT_EQ(PGESetLineWidth(6, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineJoin(2, inst_), PGE_OK);
  ASSERT_EQ(PGESetMiterLimit(10, inst_), PGE_OK);
  // A V of about 10 degrees opening to the left, vertex at (150, 60).
  ASSERT_EQ(PGEMoveTo(20, 49, inst_), PGE_OK);
  const PGEPoint v[2] = {{150, 60}, {20, 71}};
  ASSERT_EQ(PGELinesTo(v, 2, inst_), PGE_OK);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  // A miter would reach about 34 pixels beyond the vertex; the bevel ends
  // within the half width.
  for (LONG x = 156; x < 200; ++x)
    for (LONG y = 40; y < 80; ++y) ASSERT_FALSE(Pix(p, x, y)) << x << "," << y;
  EXPECT_TRUE(Pix(p, 150, 60));
}

// Dash (3, 2) on a 10-unit line under a scale of 10: on 0-3, off 3-5, on
// 5-8, off 8-10; with offset 4 the pattern starts one unit before the end
// of the off length.
TEST_F(StrokeTest, DashPhasesOnAScaledLine) {
  Begin();
  const PGEMatrix m{10, 0, 0, 10, 0, 0};
  ASSERT_EQ(PGESetMatrix(&m, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineWidth(0, inst_), PGE_OK);
  const LONG dash[2] = {3, 2};
  ASSERT_EQ(PGESetLineDash(dash, 2, 0, inst_), PGE_OK);
  Line(1, 2, 11, 2);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  ASSERT_EQ(PGESetLineDash(dash, 2, 4, inst_), PGE_OK);
  Line(1, 5, 11, 5);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  // (4, 2, 1): on 4, off 2, on 5 (1 then 4 of the next period), off 2, ...
  const LONG odd[3] = {4, 2, 1};
  ASSERT_EQ(PGESetLineDash(odd, 3, 0, inst_), PGE_OK);
  Line(1, 8, 19, 8);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  // A single length: solid.
  const LONG one[1] = {3};
  ASSERT_EQ(PGESetLineDash(one, 1, 0, inst_), PGE_OK);
  Line(1, 11, 11, 11);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  auto on = [](double u, std::initializer_list<std::pair<double, double>> runs) {
    for (auto r : runs)
      if (u >= r.first && u <= r.second) return true;
    return false;
  };
  for (LONG x = 0; x < 200; ++x) {
    const double u0 = (x - 10) / 10.0, u1 = (x + 1 - 10) / 10.0;  // the pixel's extent in line units
    auto touches = [&](std::initializer_list<std::pair<double, double>> runs) {
      return on(u0, runs) || on(u1, runs) || on((u0 + u1) / 2, runs);
    };
    auto strictly = [&](std::initializer_list<std::pair<double, double>> runs) {
      return on(u0 + 0.05, runs) && on(u1 - 0.05, runs);
    };
    const bool a = Pix(p, x, 20), b = Pix(p, x, 50), c = Pix(p, x, 80), d = Pix(p, x, 110);
    EXPECT_TRUE(!strictly({{0, 3}, {5, 8}}) || a) << x;
    EXPECT_TRUE(!!touches({{0, 3}, {5, 8}}) || !a) << x;
    EXPECT_TRUE(!strictly({{1, 4}, {6, 9}}) || b) << x;
    EXPECT_TRUE(!!touches({{1, 4}, {6, 9}}) || !b) << x;
    EXPECT_TRUE(!strictly({{0, 4}, {6, 11}, {13, 18}}) || c) << x;
    EXPECT_TRUE(!!touches({{0, 4}, {6, 11}, {13, 18}}) || !c) << x;
    EXPECT_EQ(d, x >= 10 && x <= 110) << x;
  }
}

// Every subpath starts at the same phase, and a dash that spans a corner is
// joined there.
TEST_F(StrokeTest, DashRestartsPerSubpathAndIsJoinedAcrossCorners) {
  Begin();
  ASSERT_EQ(PGESetLineWidth(6, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineJoin(2, inst_), PGE_OK);
  const LONG dash[2] = {30, 10};
  ASSERT_EQ(PGESetLineDash(dash, 2, 0, inst_), PGE_OK);
  // Corner at (40, 20): the first dash runs 20 before and 10 after it.
  ASSERT_EQ(PGEMoveTo(20, 20, inst_), PGE_OK);
  const PGEPoint l[2] = {{40, 20}, {40, 80}};
  ASSERT_EQ(PGELinesTo(l, 2, inst_), PGE_OK);
  Line(100, 20, 160, 20);
  Line(100, 60, 160, 60);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  EXPECT_TRUE(Pix(p, 42, 17));   // the miter corner is filled
  EXPECT_TRUE(Pix(p, 40, 29));   // 10 units after the corner
  EXPECT_FALSE(Pix(p, 40, 35));  // in the gap
  for (LONG x = 95; x < 170; ++x) EXPECT_EQ(Pix(p, x, 20), Pix(p, x, 60)) << x;
  EXPECT_TRUE(Pix(p, 110, 20));
  EXPECT_FALSE(Pix(p, 135, 20));
}

TEST_F(StrokeTest, ZeroLengthLineWithRoundCapsIsADisc) {
  Begin();
  ASSERT_EQ(PGESetLineWidth(10, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineCap(1, inst_), PGE_OK);
  Line(50, 50, 50, 50);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  ASSERT_EQ(PGESetLineCap(2, inst_), PGE_OK);
  Line(150, 50, 150, 50);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  for (LONG y = 0; y < h_; ++y)
    for (LONG x = 0; x < w_; ++x) {
      if (x < 100) {
        const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
        if (d < 4.0) {
          ASSERT_TRUE(Pix(p, x, y)) << x << "," << y;
        }
        if (d > 6.5) {
          ASSERT_FALSE(Pix(p, x, y)) << x << "," << y;
        }
      } else {
        // Square caps of a zero-length piece add nothing: its one pixel.
        ASSERT_EQ(Pix(p, x, y), x == 150 && y == 50) << x << "," << y;
      }
    }
}

TEST_F(StrokeTest, StrokeWithoutPathAndOffThePage) {
  Begin();
  EXPECT_EQ(PGEStroke(inst_), PGE_ERR_NOPATH);
  ASSERT_EQ(PGESetLineWidth(20, inst_), PGE_OK);
  // Far beyond the coordinate range: clamped, nothing on the page but the
  // part that crosses it.
  Line(-100000, 60, 100000, 60);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  ExpectPage(p, [](LONG, LONG y) { return y >= 50 && y <= 70; });
}


// A closed subpath whose last point is its start: no closing chord, only the
// closing join; round joins put the pen at every vertex.
TEST_F(StrokeTest, ClosingJoinWithoutClosingChordAndRoundJoinsAtVertices) {
  Begin();
  ASSERT_EQ(PGESetLineWidth(8, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineJoin(2, inst_), PGE_OK);
  ASSERT_EQ(PGEMoveTo(20, 20, inst_), PGE_OK);
  const PGEPoint sq[4] = {{60, 20}, {60, 60}, {20, 60}, {20, 20}};
  ASSERT_EQ(PGELinesTo(sq, 4, inst_), PGE_OK);
  ASSERT_EQ(PGEClosePath(inst_), PGE_OK);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  ASSERT_EQ(PGESetLineJoin(0, inst_), PGE_OK);
  ASSERT_EQ(PGEMoveTo(120, 20, inst_), PGE_OK);
  const PGEPoint v[2] = {{160, 60}, {120, 100}};
  ASSERT_EQ(PGELinesTo(v, 2, inst_), PGE_OK);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  EXPECT_TRUE(Pix(p, 16, 16));  // the closing corner is mitred
  EXPECT_TRUE(Pix(p, 64, 64));
  for (LONG y = 0; y < h_; ++y)
    for (LONG x = 100; x < w_; ++x) {
      const double d = std::hypot(x + 0.5 - 160, y + 0.5 - 60);
      if (d < 3.5) {
        ASSERT_TRUE(Pix(p, x, y)) << x << "," << y;  // the pen at the vertex
      }
      if (x > 166) {
        ASSERT_FALSE(Pix(p, x, y)) << x << "," << y;
      }
    }
  EXPECT_TRUE(Pix(p, 163, 60));
}


// A dashed line reaching far off the page keeps its phase where it crosses
// the page (the periods off the page are passed over, not walked).
TEST_F(StrokeTest, LongDashedLineKeepsItsPhaseOnThePage) {
  Begin();
  ASSERT_EQ(PGESetLineWidth(0, inst_), PGE_OK);
  const LONG dash[2] = {3, 3};
  ASSERT_EQ(PGESetLineDash(dash, 2, 0, inst_), PGE_OK);
  const LONG x0 = -10000003;  // exact as a float
  Line(x0, 20, 10000000, 20);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  auto p = Finish();
  for (LONG x = 0; x < w_; ++x) {
    // The pixel covers [u, u + 1) of the period: on below 3, off from 3 to
    // 6 (the pixels at the dash ends touch them and may go either way).
    const LONG u = (x - x0) % 6;
    EXPECT_TRUE(u > 2 || Pix(p, x, 20)) << x;
    EXPECT_TRUE(u != 4 || !Pix(p, x, 20)) << x;
  }
}

}  // namespace
