// Fills, clips, dots and curves, checked on the decoded page the printer
// would print, and the sweep against an independent point test.
#include <algorithm>
#include <cmath>
#include <random>

#include "win95/engine/curve.h"
#include "win95/engine/fill.h"
#include "win95/engine/filldisp.h"
#include "win95/engine/pattern.h"
#include "win95/engine/tests/enginetest.h"

namespace {

// Draws shapes through the PGE calls and checks them at two depths. Pixel tests run Begin, draw,
// Finish and compare the decoded page with a formula or with separate geometry in doubles.
// Structure tests stop earlier and read the path segments or clip trapezoids hanging off the
// graphics state, or drive the sweep and the sink by hand, with PaintSetup before painting and
// FlushAllSpans before the page is closed. Calls take pixels (before the matrix), while trapezoids
// hold 1/8 pixels, so 40 in a call appears as 320 in a clip list.
class FillTest : public PageTest {
 protected:
  void Begin(LONG w = 256, LONG h = 160, SHORT bandRows = 32) { BeginPage(w, h, bandRows); }
  // Adds one closed subpath and leaves earlier ones in place, so two calls before a fill build a
  // single path of two outlines. At least one point is needed, since the first becomes the move.
  void Poly(const std::vector<PGEPoint>& pts) {
    ASSERT_EQ(PGEMoveTo(pts[0].x, pts[0].y, inst_), PGE_OK);
    ASSERT_EQ(PGELinesTo(pts.data() + 1, static_cast<WORD>(pts.size() - 1), inst_), PGE_OK);
    ASSERT_EQ(PGEClosePath(inst_), PGE_OK);
  }
  GraphicsState* Gs() { return TopGState(inst_); }
};

// Both ends are inclusive and both x values come before the y values, unlike the order of
// PGERectPath. The bounds are captured by value because the returned test outlives this call.
auto Box = [](LONG x0, LONG x1, LONG y0, LONG y1) {
  return [=](LONG x, LONG y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
};

// ---------------------------------------------------------------------------
TEST_F(FillTest, SinkPixelRulesOnTheWorkedTrapezoids) {
  Begin();
  // The sink is called directly here, without PGEFill, so the test prepares painting itself and
  // later flushes the gathered spans before closing the page.
  ASSERT_EQ(PaintSetup(nullptr, nullptr, Gs(), Page()), 0);
  // y 1.5 .. 2.5, x 3.25 .. 5.75 (1/8 pixel); the same shape 20 pixels right in mode 1.
  Trapezoid a{nullptr, 12, 20, 26, 26, 46, 46};
  Trapezoid b{nullptr, 12, 20, 26 + 160, 26 + 160, 46 + 160, 46 + 160};
  ASSERT_EQ(TrapezoidSink(&a, kSinkCover, Page()), 0);
  ASSERT_EQ(TrapezoidSink(&b, kSinkCentre, Page()), 0);
  // A point: its pixel by the covering rule, nothing by the centre rule.
  Trapezoid d0{nullptr, 80, 80, 84, 84, 84, 84}, d1{nullptr, 80, 80, 164, 164, 164, 164};
  ASSERT_EQ(TrapezoidSink(&d0, kSinkCover, Page()), 0);
  ASSERT_EQ(TrapezoidSink(&d1, kSinkCentre, Page()), 0);
  ASSERT_EQ(FlushAllSpans(Page()), 0);
  auto p = Finish();
  // Covering takes each pixel touched: x 26/8 = 3.25 to 46/8 = 5.75 gives 3..5, and y 1.5 to 2.5
  // gives rows 1 and 2. By centres, row 1 has its centre exactly on the top edge and is left out,
  // while row 2 has its centre on the bottom edge and is kept. The last term is the point at 84/8
  // = 10.5, 80/8 = 10.
  ExpectPage(p, [](LONG x, LONG y) {
    return (x >= 3 && x <= 5 && (y == 1 || y == 2)) || (x >= 23 && x <= 25 && y == 2) || (x == 10 && y == 10);
  });
}

TEST_F(FillTest, ClipCollectionKeepsOrderAndStraightensOneRowSlivers) {
  Begin();
  PageObject* page = Page();
  Trapezoid a{nullptr, 16, 32, 0, 8, 40, 48}, b{nullptr, 8, 16, 0, 0, 40, 40};
  Trapezoid thin{nullptr, 42, 46, 10, 6, 30, 34};  // 5.25 .. 5.75 pixels
  ASSERT_EQ(TrapezoidSink(&a, kSinkCollect, page), 0);
  ASSERT_EQ(TrapezoidSink(&b, kSinkCollect, page), 0);
  ASSERT_EQ(TrapezoidSink(&thin, kSinkCollect, page), 0);
  LONG box[4];
  // Taking the collection hands the list to the caller, who frees it, and leaves the collection
  // empty. The tops went in as 16, 8, 42 and come back as 8, 16, 42, so the list is ordered by top
  // y and not by arrival.
  Trapezoid* list = TakeClipCollection(box, page);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->topY, 8);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->topY, 16);
  EXPECT_EQ(list->next->bottomLeftX, 8);  // two rows tall: kept slanted
  EXPECT_EQ(list->next->topRightX, 40);
  // This one lies within pixel row 5, so its slanted sides become vertical at their outermost x:
  // the smaller of 10 and 6 on the left, the larger of 30 and 34 on the right. No pixel the
  // slanted shape touched is lost.
  const Trapezoid* t = list->next->next;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->topLeftX, 6);
  EXPECT_EQ(t->bottomLeftX, 6);
  EXPECT_EQ(t->topRightX, 34);
  EXPECT_EQ(t->bottomRightX, 34);
  // The box is the union of all three trapezoids, in 1/8 pixels: the x range comes from the first,
  // the top from the second and the bottom from the thin one.
  EXPECT_EQ(box[kMinX], 0);
  EXPECT_EQ(box[kMaxX], 48);
  EXPECT_EQ(box[kMinY], 8);
  EXPECT_EQ(box[kMaxY], 46);
  EXPECT_EQ(list->next->next->next, nullptr);
  EXPECT_EQ(TakeClipCollection(box, page), nullptr);
  FreeTrapezoids(list);
  Finish();
}

TEST_F(FillTest, RectangleCoversEveryPixelItTouches) {
  Begin();
  // The far edges at 10 + 20 = 30 and 12 + 30 = 42 touch one more column and row, so the painted
  // area is 21 by 31 pixels, not 20 by 30.
  ASSERT_EQ(PGERectPath(10, 12, 20, 30, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  // Negative sizes extend left and up.
  ASSERT_EQ(PGERectPath(100, 100, -20, -10, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_EVENODD, inst_), PGE_OK);
  auto p = Finish();
  ExpectPage(p, [](LONG x, LONG y) { return Box(10, 30, 12, 42)(x, y) || Box(80, 100, 90, 100)(x, y); });
}

TEST_F(FillTest, FillArgumentErrors) {
  Begin();
  // A missing path is reported ahead of a bad rule: the value 2 gives NOPATH here and PARAM once a
  // path exists.
  EXPECT_EQ(PGEFill(2, inst_), PGE_ERR_NOPATH);
  EXPECT_EQ(PGEFill(0, inst_), PGE_ERR_NOPATH);
  ASSERT_EQ(PGERectPath(4, 4, 4, 4, inst_), PGE_OK);
  EXPECT_EQ(PGEFill(2, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGEClip(7, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGEFill(0, inst_), PGE_OK);  // the path stayed
  EXPECT_EQ(PGEFill(0, inst_), PGE_ERR_NOPATH);
  // A sealed path survives one fill.
  ASSERT_EQ(PGERectPath(20, 4, 4, 4, inst_), PGE_OK);
  ASSERT_EQ(PGESealedPath(inst_), PGE_OK);
  EXPECT_EQ(PGEFill(0, inst_), PGE_OK);
  // The fill left the sealed path for this stroke, which uses it up, so the fill after it finds no
  // path.
  EXPECT_EQ(PGEStroke(inst_), PGE_OK);
  EXPECT_EQ(PGEFill(0, inst_), PGE_ERR_NOPATH);
  Finish();
}

TEST_F(FillTest, ScanLinesPaintEachPairAsOneSpan) {
  Begin();
  const PGESpan spans[2] = {{10, 20}, {40, 45}};
  // Both ends of a span are painted, so 10 to 20 is 11 pixels. The columns between 20 and 40 stay
  // white because the pairs are not joined.
  ASSERT_EQ(PGEScanLines(spans, 7, 2, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_EVENODD, inst_), PGE_OK);
  auto p = Finish();
  ExpectPage(p, [](LONG x, LONG y) { return y == 7 && ((x >= 10 && x <= 20) || (x >= 40 && x <= 45)); });
}

// ---------------------------------------------------------------------------
// Independent point tests.
bool InsideEvenOdd(const std::vector<PGEPoint>& v, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    if ((v[i].y > y) != (v[j].y > y)) {
      const double xc = v[j].x + (v[i].x - v[j].x) * (y - v[j].y) / double(v[i].y - v[j].y);
      if (x < xc) in = !in;
    }
  }
  return in;
}

// Adds one for a side to the right of the point that runs towards larger y and takes one off for a
// side running back. The sign of the cross product tells which side of the line the point is on,
// so no division is needed. An outline drawn twice in one direction gives 2, which is inside by
// this rule and outside by even-odd.
int Winding(const std::vector<PGEPoint>& v, double x, double y) {
  int wn = 0;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    const double ax = v[j].x, ay = v[j].y, bx = v[i].x, by = v[i].y;
    const double cross = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
    if (ay <= y && by > y && cross > 0) ++wn;
    if (ay > y && by <= y && cross < 0) --wn;
  }
  return wn;
}

// Projects the point onto the line and clamps the position to the segment, so beyond an end the
// distance is to that end: (5, 3) against (0,0)-(4,0) gives t = 20/16, cut to 1, and a distance of
// about 3.16. A zero-length side, possible when random vertices coincide, is treated as its first
// point.
double SegDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  double t = l2 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Random polygons (self-crossing, with coincident and crossing edges), both
// rules: every pixel whose centre is clear of the outline is painted exactly
// when the centre is inside by an independent point test.
TEST_F(FillTest, BothRulesAgreeWithPointTestsOnRandomPolygons) {
  // The fixed seed repeats the same polygons on each run, so the round number in a failure message
  // is enough to find the shape again.
  std::mt19937 rng(7);
  for (int round = 0; round < 24; ++round) {
    const int n = 3 + static_cast<int>(rng() % 12);
    std::vector<PGEPoint> v(n);
    // Coordinates run from 4 to 123, which keeps the whole outline inside the 128-pixel page.
    for (auto& p : v) p = {static_cast<LONG>(4 + rng() % 120), static_cast<LONG>(4 + rng() % 120)};
    for (WORD rule = 0; rule < 2; ++rule) {
      Begin(128, 128, 32);
      Poly(v);
      ASSERT_EQ(PGEFill(rule, inst_), PGE_OK);
      auto p = Finish();
      for (LONG y = 0; y < h_; ++y)
        for (LONG x = 0; x < w_; ++x) {
          const double cx = x + 0.5, cy = y + 0.5;
          double near = 1e9;
          for (int i = 0; i < n; ++i) {
            const PGEPoint& a = v[i];
            const PGEPoint& b = v[(i + 1) % n];
            near = std::min(near, SegDistance(cx, cy, a.x, a.y, b.x, b.y));
          }
          // A pixel's corner is 0.71 from its centre, so a smaller distance could mean the outline
          // passes through it. The remaining 0.19 is just over the diagonal of a 1/8-pixel step,
          // 0.18.
          if (near < 0.9) continue;  // the pixel touches the outline (and 1/8-pixel rounding)
          const bool want = rule ? Winding(v, cx, cy) != 0 : InsideEvenOdd(v, cx, cy);
          ASSERT_EQ(Pix(p, x, y), want) << "round " << round << " rule " << rule << " at " << x << "," << y;
        }
    }
  }
}

TEST_F(FillTest, BowTieIsCutAtItsCrossing) {
  Begin();
  for (WORD rule = 0; rule < 2; ++rule) {
    // The diagonals meet at (80, 80), leaving a left and a right triangle. Cutting both at that
    // height gives four trapezoids, two from y 40 to 80 and two from 80 to 120. The triangles wind
    // in opposite directions, but neither count is zero, so both rules give the same result.
    Poly({{0 + 40, 0 + 40}, {80 + 40, 80 + 40}, {80 + 40, 0 + 40}, {0 + 40, 80 + 40}});
    ASSERT_EQ(PGEClip(rule, inst_), PGE_OK);
    int count = 0, upper = 0;
    // Clipping instead of filling keeps the sweep's result in the graphics state, where its
    // trapezoids can be read. The second round replaces the list, so the count does not build up.
    for (const Trapezoid* t = Gs()->clip; t; t = t->next) {
      ++count;
      upper += t->bottomY == 80 * 8;
      EXPECT_TRUE(t->topY == 40 * 8 || t->topY == 80 * 8);
    }
    EXPECT_EQ(count, 4) << "rule " << rule;
    EXPECT_EQ(upper, 2);
  }
  Finish();
}

TEST_F(FillTest, SquareTwiceInOneDirection) {
  Begin();
  // Both outlines belong to one path, so their sides coincide and the winding number inside is 2.
  Poly({{20, 20}, {60, 20}, {60, 60}, {20, 60}});
  Poly({{20, 20}, {60, 20}, {60, 60}, {20, 60}});
  ASSERT_EQ(PGEClip(PGE_FILL_WINDING, inst_), PGE_OK);
  int slabs = 0;
  for (const Trapezoid* t = Gs()->clip; t; t = t->next) {
    if (t->topY == t->bottomY) continue;  // the doubled horizontal sides, as spans
    ++slabs;
    // The sides at 20 and 60 pixels are 160 and 480 in 1/8 pixels. With no vertex or crossing
    // between top and bottom, a single slab must cover the square.
    EXPECT_EQ(t->topLeftX, 160);
    EXPECT_EQ(t->topRightX, 480);
  }
  EXPECT_EQ(slabs, 1);
  Poly({{20, 20}, {60, 20}, {60, 60}, {20, 60}});
  Poly({{20, 20}, {60, 20}, {60, 60}, {20, 60}});
  ASSERT_EQ(PGEClip(PGE_FILL_EVENODD, inst_), PGE_OK);
  for (const Trapezoid* t = Gs()->clip; t; t = t->next) {
    if (t->topY == t->bottomY) continue;  // the doubled horizontal sides
    // By even-odd each doubled side closes what it opened, so trapezoids may remain along the
    // sides but must have no width.
    EXPECT_EQ(t->topLeftX, t->topRightX);
    EXPECT_EQ(t->bottomLeftX, t->bottomRightX);
  }
  Finish();
}

// Abutting shapes under the inverting operation: every pixel of the union
// once, none twice, no gap.
TEST_F(FillTest, AbuttingFillsUnderXorNeitherGapNorOverlap) {
  Begin(128, 96, 32);
  // The white pattern under P xor D inverts the destination.
  const PGERGB white{255, 255, 255};
  ASSERT_EQ(PGESetColor(&white, inst_), PGE_OK);
  ASSERT_EQ(PGESetLogicalFunc(0x5A, inst_), PGE_OK);
  // Two rectangles side by side, and two triangles sharing a diagonal below.
  ASSERT_EQ(PGERectPath(10, 10, 40, 30, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  ASSERT_EQ(PGERectPath(50, 10, 40, 30, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  Poly({{10, 50}, {90, 50}, {10, 90}});
  ASSERT_EQ(PGEFill(PGE_FILL_EVENODD, inst_), PGE_OK);
  Poly({{90, 50}, {90, 90}, {10, 90}});
  ASSERT_EQ(PGEFill(PGE_FILL_EVENODD, inst_), PGE_OK);
  auto p = Finish();
  ExpectPage(p, [](LONG x, LONG y) { return Box(10, 89, 10, 39)(x, y) || Box(10, 89, 50, 89)(x, y); });
}

TEST_F(FillTest, InvertingSpanWithoutHeightLosesItsLastPixel) {
  Begin();
  const PGERGB white{255, 255, 255};
  ASSERT_EQ(PGESetColor(&white, inst_), PGE_OK);
  ASSERT_EQ(PGESetLogicalFunc(0x5A, inst_), PGE_OK);
  // Closing a two-point path runs the line back on itself, so the shape has no height and reaches
  // the page as a horizontal span.
  Poly({{10, 5}, {20, 5}});
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  ASSERT_EQ(PGESetLogicalFunc(0x0F, inst_), PGE_OK);  // not P: ink from the white pattern
  Poly({{10, 9}, {20, 9}});
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  auto p = Finish();
  // The inverting span covers 10 to 19, ten pixels, and the other operation covers 10 to 20,
  // eleven. Both paths are equally long, so the difference comes from the operation alone.
  ExpectPage(p, [](LONG x, LONG y) { return (y == 5 && x >= 10 && x <= 19) || (y == 9 && x >= 10 && x <= 20); });
}

// ---------------------------------------------------------------------------
TEST_F(FillTest, ClipRegionLimitsLaterFills) {
  Begin();
  // The second clip replaces the first.
  ASSERT_EQ(PGERectPath(0, 0, 100, 100, inst_), PGE_OK);
  ASSERT_EQ(PGEClip(PGE_FILL_WINDING, inst_), PGE_OK);
  ASSERT_EQ(PGERectPath(20, 20, 30, 30, inst_), PGE_OK);
  ASSERT_EQ(PGEClip(PGE_FILL_WINDING, inst_), PGE_OK);
  // This rectangle is far larger than the clip, so what appears is the clip itself: columns and
  // rows 20 to 50, with both edges included.
  ASSERT_EQ(PGERectPath(0, 0, 200, 150, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  // A triangle clip clips a rectangle fill trapezoid by trapezoid.
  Poly({{120, 10}, {200, 10}, {120, 90}});
  ASSERT_EQ(PGEClip(PGE_FILL_WINDING, inst_), PGE_OK);
  ASSERT_EQ(PGERectPath(100, 0, 150, 150, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  // Dots respect the clip box; far beyond the page they paint nothing.
  EXPECT_EQ(PGEDotPaint(5, 150, inst_), PGE_OK);
  EXPECT_EQ(PGEDotPaint(0x7FFFFFFF, -0x7FFFFFFF, inst_), PGE_OK);
  EXPECT_EQ(PGEDotPaint(125, 12, inst_), PGE_OK);
  auto p = Finish();
  for (LONG y = 0; y < h_; ++y)
    for (LONG x = 0; x < w_; ++x) {
      const bool rect = Box(20, 50, 20, 50)(x, y);
      const double cx = x + 0.5, cy = y + 0.5;
      // The second fill contains the whole clip triangle, so the triangle alone is the expected
      // shape there.
      const bool tri = InsideEvenOdd({{120, 10}, {200, 10}, {120, 90}}, cx, cy);
      const double d = SegDistance(cx, cy, 200, 10, 120, 90);
      // Pixels along the triangle's sides depend on the covering rule and are skipped. The x >=
      // 100 condition keeps this allowance away from the first rectangle, which must match
      // exactly.
      if (x >= 100 && (d < 1.0 || x == 120 || x == 119 || y == 10 || y == 9)) continue;  // outline pixels
      ASSERT_EQ(Pix(p, x, y), rect || tri || (x == 125 && y == 12)) << x << "," << y;
    }
}

TEST_F(FillTest, ClipOutsideThePagePaintsNothingUntilCleared) {
  Begin();
  // The page is 256 by 160, so this clip misses it entirely. It must still count as a clip:
  // treating it as none would let the next fill and the dot through.
  ASSERT_EQ(PGERectPath(1000, 1000, 50, 50, inst_), PGE_OK);
  ASSERT_EQ(PGEClip(PGE_FILL_WINDING, inst_), PGE_OK);
  ASSERT_EQ(PGERectPath(0, 0, 50, 50, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  EXPECT_EQ(PGEDotPaint(3, 3, inst_), PGE_OK);
  // A clip made in a pushed state goes with it.
  ASSERT_EQ(PGEClearClip(inst_), PGE_OK);
  ASSERT_EQ(PGEPushGState(inst_), PGE_OK);
  ASSERT_EQ(PGERectPath(60, 60, 10, 10, inst_), PGE_OK);
  ASSERT_EQ(PGEClip(PGE_FILL_WINDING, inst_), PGE_OK);
  // Popping brings back the state without a clip. If the 60..70 clip stayed in force, the
  // rectangle at 100 would not be painted.
  ASSERT_EQ(PGEPopGState(inst_), PGE_OK);
  ASSERT_EQ(PGERectPath(100, 100, 10, 10, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  auto p = Finish();
  ExpectPage(p, Box(100, 110, 100, 110));
}

// ---------------------------------------------------------------------------
// Curves.
TEST(CurveMath, AngleRuleAndSegmentCounts) {
  EXPECT_FLOAT_EQ(ArcAngle(3, -3, 5, 5), 315.0f);
  // The offsets are divided by the radii before the angle is taken: 3/2 = 1.5 and -3/1 = -3 give
  // -63.43 degrees, which is 296.57 once brought into the range from 0 to 360.
  EXPECT_NEAR(ArcAngle(3, -3, 2, 1), 296.57, 0.01);
  EXPECT_FLOAT_EQ(ArcAngle(0, -1, 2, 1), 270.0f);
  EXPECT_FLOAT_EQ(ArcAngle(-4, 0, 2, 1), 180.0f);
  EXPECT_FLOAT_EQ(ArcAngle(3, 3, 4, 0), 90.0f);  // flat ellipse: no division by zero
  // Both arguments are 16.16 fixed point, 0x5A0000 being 90 degrees. Half the angle takes half the
  // chords, 11 instead of 22, and a size of 4000 returns -1 in place of a count.
  EXPECT_EQ(ArcChordCount(1000 << 16, 0x5A0000), 22);
  EXPECT_EQ(ArcChordCount(3 << 16, 0x5A0000), 2);
  EXPECT_EQ(ArcChordCount(4000 << 16, 0x5A0000), -1);
  EXPECT_EQ(ArcChordCount(1000 << 16, 45 << 16), 11);
}

TEST(CurveMath, SubdivisionSplitsAtLeastOnceAndEndsOnTheEndPoint) {
  std::vector<std::pair<LONG, LONG>> chords;
  // The lambda captures nothing so that it can be passed as a plain function pointer; the vector
  // travels through the void pointer instead.
  auto chord = [](LONG x, LONG y, void* c) -> LONG {
    static_cast<std::vector<std::pair<LONG, LONG>>*>(c)->push_back({x, y});
    return 0;
  };
  // All four points lie on one line, yet two chords come out, because the curve is halved once
  // before flatness can end the work.
  const LONG flat[4][2] = {{0, 0}, {1 << 16, 0}, {2 << 16, 0}, {3 << 16, 0}};
  ASSERT_EQ(FlattenBezier16(flat, chord, &chords), 0);
  EXPECT_EQ(chords.size(), 2u);
  chords.clear();
  const LONG big[4][2] = {{0, 0}, {0, 400 << 16}, {400 << 16, 400 << 16}, {400 << 16, 0}};
  ASSERT_EQ(FlattenBezier16(big, chord, &chords), 0);
  EXPECT_GT(chords.size(), 16u);
  // The last chord must land exactly on the end point, without rounding drift, or the next segment
  // of a path would not join up.
  EXPECT_EQ(chords.back(), std::make_pair(LONG(400 << 16), LONG(0)));
}

TEST_F(FillTest, EllipseSegmentsFollowTheMatrix) {
  Begin();
  const PGEBox box{20, 20, 60, 60};
  ASSERT_EQ(PGEEllipsePath(&box, inst_), PGE_OK);
  int kinds[3] = {0, 0, 0};
  for (const PathSegment* s = Gs()->path.last->firstSegment; s; s = s->next) kinds[s->kind]++;
  // The radii are both 20, so the circle is stored as four quarter arcs. It ends where it began,
  // at the right end of the box: centre 40 plus 20.
  EXPECT_EQ(kinds[kSegArcBezier], 4);
  EXPECT_EQ(Gs()->path.last->closed, 1);
  EXPECT_FLOAT_EQ(Gs()->currentX, 60.0f);
  ASSERT_EQ(PGENewPath(inst_), PGE_OK);
  // Doubling x turns the circle into an ellipse 40 by 20 in radius, and its quarters are then
  // stored as ordinary Bezier segments.
  const PGEMatrix m{2, 0, 0, 1, 0, 0};
  ASSERT_EQ(PGESetMatrix(&m, inst_), PGE_OK);
  ASSERT_EQ(PGEEllipsePath(&box, inst_), PGE_OK);
  kinds[0] = kinds[1] = kinds[2] = 0;
  for (const PathSegment* s = Gs()->path.last->firstSegment; s; s = s->next) kinds[s->kind]++;
  EXPECT_EQ(kinds[kSegBezier], 4);
  EXPECT_EQ(kinds[kSegArcBezier], 0);
  Finish();
}

TEST_F(FillTest, ArcOnOneRadialAddsOnlyTheConnectingLine) {
  Begin();
  ASSERT_EQ(PGEMoveTo(0, 0, inst_), PGE_OK);
  // The centre is (40, 40), and the points (80, 40) and (100, 40) lie on the same ray from it, so
  // the sweep is zero. What remains is the line from (0, 0) to the arc's start at (60, 40).
  const PGEArcBox arc{20, 20, 60, 60, 80, 40, 100, 40};
  ASSERT_EQ(PGEArcTo(&arc, inst_), PGE_OK);
  const SubpathNode* sp = Gs()->path.last;
  ASSERT_NE(sp->firstSegment, nullptr);
  EXPECT_EQ(sp->firstSegment, sp->lastSegment);
  EXPECT_EQ(sp->firstSegment->kind, kSegLine);
  EXPECT_FLOAT_EQ(Gs()->currentX, 60.0f);
  EXPECT_FLOAT_EQ(Gs()->currentY, 40.0f);
  // A fan on one radial: the start point and the centre.
  ASSERT_EQ(PGENewPath(inst_), PGE_OK);
  ASSERT_EQ(PGEFanPath(&arc, inst_), PGE_OK);
  sp = Gs()->path.last;
  EXPECT_EQ(sp->firstSegment, sp->lastSegment);
  EXPECT_EQ(sp->closed, 1);
  // The closed fan leaves no current point, and that is reported even for a null array, so the
  // check comes before the points are read.
  EXPECT_EQ(PGEBezier3To(nullptr, inst_), PGE_ERR_NOCURRENTPOINT);
  ASSERT_EQ(PGENewPath(inst_), PGE_OK);
  const PGEPoint pts[3] = {{1, 1}, {2, 2}, {3, 3}};
  EXPECT_EQ(PGEBezier3To(pts, inst_), PGE_ERR_NOCURRENTPOINT);
  Finish();
}

TEST_F(FillTest, ZeroRadiusGivesADegenerateLine) {
  Begin();
  const PGEBox flat{20, 30, 80, 30};
  ASSERT_EQ(PGEEllipsePath(&flat, inst_), PGE_OK);
  // This box has no width, as the one before has no height. Dividing by such a radius would give
  // infinities or NaN, which would then spread into the subpath boxes checked below.
  const PGEArcBox thin{40, 10, 40, 90, 40, 10, 40, 90};
  ASSERT_EQ(PGEArcTo(&thin, inst_), PGE_OK);
  ASSERT_EQ(PGEFanPath(&thin, inst_), PGE_OK);
  ASSERT_EQ(PGEBowPath(&thin, inst_), PGE_OK);
  for (const SubpathNode* sp = Gs()->path.first; sp; sp = sp->next) {
    EXPECT_TRUE(std::isfinite(sp->box.minX) && std::isfinite(sp->box.maxY));
  }
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  Finish();
}

TEST_F(FillTest, FilledCircleMatchesItsDisc) {
  Begin(200, 200, 40);
  const PGEBox box{20, 30, 180, 190};  // centre (100, 110), radius 80
  ASSERT_EQ(PGEEllipsePath(&box, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  auto p = Finish();
  for (LONG y = 0; y < h_; ++y)
    for (LONG x = 0; x < w_; ++x) {
      const double d = std::hypot(x + 0.5 - 100, y + 0.5 - 110);
      // Between 79 and 81.5 nothing is checked. The allowance is wider outside, because a pixel
      // merely touched by the edge is painted although its centre may lie up to 0.71 beyond it,
      // and the chords and rounding add a little more.
      if (d < 79.0) {
        ASSERT_TRUE(Pix(p, x, y)) << x << "," << y;
      }
      if (d > 81.5) {
        ASSERT_FALSE(Pix(p, x, y)) << x << "," << y;
      }
    }
}


TEST_F(FillTest, HorizontalSidesOfAUShapeAddNoSpan) {
  Begin();
  // A U whose two top sides lie on y 20 with disjoint x ranges.
  Poly({{20, 20}, {30, 20}, {30, 50}, {60, 50}, {60, 20}, {70, 20}, {70, 60}, {20, 60}});
  ASSERT_EQ(PGEClip(PGE_FILL_EVENODD, inst_), PGE_OK);
  // A span shows up as a trapezoid whose top equals its bottom. One joining the two top sides
  // would run from x 20 to 70 on row 20 and close the mouth of the U.
  for (const Trapezoid* t = Gs()->clip; t; t = t->next) EXPECT_NE(t->topY, t->bottomY);
  ASSERT_EQ(PGEClearClip(inst_), PGE_OK);
  Poly({{20, 20}, {30, 20}, {30, 50}, {60, 50}, {60, 20}, {70, 20}, {70, 60}, {20, 60}});
  ASSERT_EQ(PGEFill(PGE_FILL_EVENODD, inst_), PGE_OK);
  auto p = Finish();
  ExpectPage(p, [](LONG x, LONG y) { return Box(20, 70, 50, 60)(x, y) || Box(20, 30, 20, 60)(x, y) || Box(60, 70, 20, 60)(x, y); });
}

TEST_F(FillTest, ClipTouchingAtOneCornerPaintsOnePoint) {
  Begin();
  // Clip: the triangle (40,40) (80,40) (40,80); fill: a rectangle whose
  // corner touches the triangle's corner at (80, 40) only.
  Poly({{40, 40}, {80, 40}, {40, 80}});
  ASSERT_EQ(PGEClip(PGE_FILL_WINDING, inst_), PGE_OK);
  // The rectangle spans x 80..110 and y 10..40. Borders belong to both regions, so the shared
  // corner survives the clipping as a point, and covering paints its one pixel.
  ASSERT_EQ(PGERectPath(80, 10, 30, 30, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  auto p = Finish();
  ExpectPage(p, [](LONG x, LONG y) { return x == 80 && y == 40; });
}

TEST_F(FillTest, CrossedTopCornersBecomeASliverAndTheRest) {
  Begin();
  ASSERT_EQ(PaintSetup(nullptr, nullptr, Gs(), Page()), 0);
  // Right top x one 1/8 pixel left of the left top x.
  int n = 0;
  // The left side runs from 800 to 720 and the right from 799 to 880, so they cross about one unit
  // below the top. The part above the crossing has its sides the wrong way round and must be
  // emitted separately with them exchanged, ahead of the remainder.
  Trapezoid t{nullptr, 80, 240, 800, 720, 799, 880};
  ASSERT_EQ(EmitOrdered(&t, SweepTarget{false, nullptr, nullptr, kSinkCollect, Page(), false}), 0);
  LONG box[4];
  Trapezoid* list = TakeClipCollection(box, Page());
  for (const Trapezoid* q = list; q; q = q->next) {
    ++n;
    EXPECT_LE(q->topLeftX, q->topRightX);
    EXPECT_LE(q->bottomLeftX, q->bottomRightX);
  }
  EXPECT_EQ(n, 2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->topY, 80);
  EXPECT_EQ(list->topLeftX, 799);  // exchanged
  EXPECT_EQ(list->topRightX, 800);
  FreeTrapezoids(list);
  Finish();
}

TEST_F(FillTest, SweepJustUnderAFullTurnEndsAtTheEndAngle) {
  Begin();
  // A circle of radius 40 about (100, 80): from the angle 0 backwards to
  // about 0.05 degrees below it (a sweep of 359.95, taken as 359.9).
  const PGEArcBox arc{60, 40, 140, 120, 140, 80, 140000, 80 + 122};
  ASSERT_EQ(PGEMoveTo(140, 80, inst_), PGE_OK);
  ASSERT_EQ(PGEArcTo(&arc, inst_), PGE_OK);
  int arcs = 0;
  for (const PathSegment* s = Gs()->path.last->firstSegment; s; s = s->next) arcs += s->kind == kSegArcBezier;
  EXPECT_EQ(arcs, 4);  // three quarters and the remainder
  // The factor turns degrees into radians. Stopping at the rounded sweep of 359.9 would miss the
  // end by 0.05 degrees, about 0.035 pixels at radius 40, far above the 1e-3 allowed here.
  const float end = ArcAngle(140000 - 100, 122, 40, 40) * 0.017453292f;
  EXPECT_NEAR(Gs()->currentX, 100 + 40 * std::cos(end), 1e-3);
  EXPECT_NEAR(Gs()->currentY, 80 + 40 * std::sin(end), 1e-3);
  Finish();
}


// Coordinates far beyond the range are clamped, never rejected: the parts on
// the page still paint, and nothing overflows.
TEST_F(FillTest, HugeCoordinatesAreClampedNotRejected) {
  Begin(128, 128, 32);
  // Close to the largest LONG, so the width from -big to big, or a conversion to 1/8 pixels, would
  // not fit in 32 bits.
  const LONG big = 0x7FFFFFF0;
  Poly({{-big, -big}, {big, -big}, {0, big}});
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  ASSERT_EQ(PGEMoveTo(-big, 64, inst_), PGE_OK);
  const PGEPoint c[3] = {{big, -big}, {big, big}, {-big, 70}};
  ASSERT_EQ(PGEBezier3To(c, inst_), PGE_OK);
  ASSERT_EQ(PGEClip(PGE_FILL_EVENODD, inst_), PGE_OK);
  ASSERT_EQ(PGEClearClip(inst_), PGE_OK);
  // Now the matrix produces the large values: big / 1000 is about 2.1 million and scales back to
  // nearly the full range, so limits have to hold after the transformation too.
  const PGEMatrix m{1000, 0, 0, 1000, 0, 0};
  ASSERT_EQ(PGESetMatrix(&m, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineWidth(40000, inst_), PGE_OK);
  ASSERT_EQ(PGESetLineCap(1, inst_), PGE_OK);
  // One dash and gap is 20001 units on a line about 4.29 million long, so the stroke has some 215
  // dashes to work through, not millions.
  const LONG dash[2] = {20000, 1};
  ASSERT_EQ(PGESetLineDash(dash, 2, 0, inst_), PGE_OK);
  ASSERT_EQ(PGEMoveTo(-big / 1000, 0, inst_), PGE_OK);
  const PGEPoint l{big / 1000, 1};
  ASSERT_EQ(PGELinesTo(&l, 1, inst_), PGE_OK);
  ASSERT_EQ(PGEStroke(inst_), PGE_OK);
  const PGEBox e{-big / 1000, -big / 1000, big / 1000, big / 1000};
  ASSERT_EQ(PGEEllipsePath(&e, inst_), PGE_OK);
  ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
  auto p = Finish();
  // The first triangle contains the whole page, so its centre must be inked even after clamping
  // has moved the corners.
  EXPECT_TRUE(Pix(p, 64, 64));
}


// Paths of many mutually crossing edges (star polygons, straight and curved,
// up to the page edges, black and gray, and random self-crossing polygons
// with many ties: vertices on a coarse grid, collinear and horizontal edges):
// the fill paints exactly the pixels of its trapezoids painted one by one
// through the sink.
LONG KeepTrapezoid(Trapezoid* t, const void* context) {
  // Each trapezoid is copied, so the vector can still be painted after the edges have been
  // cleared. The sink interface passes its context as const, hence the cast.
  static_cast<std::vector<Trapezoid>*>(const_cast<void*>(context))->push_back(*t);
  return 0;
}

TEST_F(FillTest, CrossingPathsPaintTheirTrapezoidsPixelForPixel) {
  struct Case {
    const char* what;
    int n;              // vertices: a star's (step (n - 1) / 2), or random ones
    LONG cx, cy, r;     // centre and radius, pixels
    bool curved, gray;  // Bezier sides; a gray pattern
    unsigned seed;      // random vertices in the box of the circle, or 0
    LONG grid;          // random vertices on multiples of it, pixels
  };
  const Case cases[] = {
      {"straight", 301, 120, 120, 110, false, false, 0, 0},
      {"up to the page edges", 401, 120, 120, 118, false, false, 0, 0},
      {"curved", 151, 128, 120, 100, true, false, 0, 0},
      {"gray", 301, 120, 120, 110, false, true, 0, 0},
      {"random, ties on a coarse grid", 300, 120, 120, 117, false, false, 1, 6},
      {"random, every pixel", 400, 120, 120, 117, false, false, 2, 1},
      {"random, narrow and tall", 300, 60, 120, 40, false, false, 3, 1},
      {"random, curved and gray", 120, 120, 120, 110, true, true, 4, 2},
  };
  for (const Case& c : cases) {
    std::vector<PGEPoint> v(static_cast<size_t>(c.n));
    std::mt19937 rng(c.seed);
    for (int i = 0; i < c.n; ++i) {
      if (c.seed) {
        const LONG x = static_cast<LONG>(rng() % static_cast<unsigned>(2 * c.r + 1));
        const LONG y = static_cast<LONG>(rng() % static_cast<unsigned>(2 * c.r + 1));
        // Vertices are snapped down to the grid counted from the left and top of the box: with r
        // 117 and grid 6, an x of 100 becomes 96 and lands at 120 - 117 + 96 = 99. The coarse grid
        // makes equal coordinates frequent.
        v[static_cast<size_t>(i)] = {c.cx - c.r + x - x % c.grid, c.cy - c.r + y - y % c.grid};
        continue;
      }
      // With 301 vertices the step is 150, visiting 0, 150, 300, 149 and so on. For an odd n this
      // step shares no factor with n, so each vertex is used once and the sides are long chords
      // that cross one another.
      const double a = 2 * 3.14159265358979 * ((i * ((c.n - 1) / 2)) % c.n) / c.n;
      v[static_cast<size_t>(i)] = {static_cast<LONG>(c.cx + c.r * std::sin(a)),
                                   static_cast<LONG>(c.cy - c.r * std::cos(a))};
    }
    auto path = [&] {
      if (!c.curved) return Poly(v);
      ASSERT_EQ(PGEMoveTo(v[0].x, v[0].y, inst_), PGE_OK);
      // Runs one past the last index so that the modulo leads back to vertex 0 and the closing
      // side is curved as well.
      for (size_t k = 1; k <= v.size(); ++k) {
        const PGEPoint& to = v[k % v.size()];
        const PGEPoint b[3] = {{v[k - 1].x + 7, v[k - 1].y + 3}, {to.x - 5, to.y + 11}, to};
        ASSERT_EQ(PGEBezier3To(b, inst_), PGE_OK);
      }
      ASSERT_EQ(PGEClosePath(inst_), PGE_OK);
    };
    const PGERGB gray{100, 100, 100};
    for (WORD rule = 0; rule < 2; ++rule) {
      Begin(240, 240, 32);
      if (c.gray) {
        ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
      }
      path();
      ASSERT_EQ(PGEFill(rule, inst_), PGE_OK);
      auto filled = Finish();

      Begin(240, 240, 32);
      if (c.gray) {
        ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
      }
      path();
      PageObject* page = Page();
      // From here the page is painted step by step: path to edges, edges split at their crossings,
      // then the sweep and the horizontal spans both feeding one vector. The order matters, since
      // each step works on the edges the previous one left in the page.
      ASSERT_EQ(PathToEdges(kCoordLimitBox, Gs(), page), 0);
      ASSERT_EQ(PaintSetup(nullptr, nullptr, Gs(), page), 0);
      std::vector<Trapezoid> traps;
      ASSERT_EQ(SplitEdges(page, true), 0);
      ASSERT_EQ(Sweep(rule == 1, page, SweepSink{KeepTrapezoid, &traps}), 0);
      ASSERT_EQ(HorizontalSpans(page, false, SweepSink{KeepTrapezoid, &traps}), 0);
      ClearEdges(page);
      // Makes sure the case is as dense as intended; a path yielding few trapezoids would say
      // little about heavy crossing.
      ASSERT_GT(traps.size(), 1000u) << c.what;
      for (Trapezoid& t : traps) ASSERT_EQ(TrapezoidSink(&t, kSinkCover, page), 0);
      ASSERT_EQ(FlushAllSpans(page), 0);
      // No fill has used up the path on this page, so it is dropped by hand before the page is
      // closed.
      ASSERT_EQ(PGENewPath(inst_), PGE_OK);
      auto painted = Finish();

      ASSERT_EQ(filled.bits.size(), painted.bits.size());
      EXPECT_TRUE(filled.bits == painted.bits) << c.what << ", rule " << rule;
      // Two blank pages would also compare equal, so at least one byte must hold ink.
      EXPECT_NE(std::count(filled.bits.begin(), filled.bits.end(), 0), static_cast<long>(filled.bits.size()))
          << c.what;
    }
  }
}

}  // namespace
