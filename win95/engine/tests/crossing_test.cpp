// The crossing search against the plain pairwise test of every two edges:
// the same event lines and so the same trapezoids, over many self-crossing
// shapes with ties, collinear, vertical and horizontal edges, shared end
// points, many edges through one point and fine fixed-point coordinates;
// and a path of many mutually crossing edges filled end to end.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "platform/base/globalmem.h"
#include "win95/engine/edge.h"
#include "win95/engine/fixed.h"
#include "win95/engine/tests/enginetest.h"

namespace {

using Figure = std::vector<std::pair<LONG, LONG>>;  // 16.16 points of a closed figure

// The pairwise search: every edge against each later one in the edge list
// that begins above its bottom; a proper crossing's line rounded from the
// pair in list order, a horizontal edge's line where it cuts the other edge.
std::set<LONG> PairwiseCrossingLines(const FillState* fs) {
  std::set<LONG> lines;
  for (const EdgeRecord* L = fs->edges; L; L = L->next) {
    if (L->topY == L->bottomY) continue;
    for (const EdgeRecord* R = L->next; R && R->topY < L->bottomY; R = R->next) {
      if (R->topY == R->bottomY) {
        const LONG x = L->topX + MulDiv64(L->bottomX - L->topX, R->topY - L->topY, L->bottomY - L->topY);
        if (x > std::min(R->topX, R->bottomX) && x < std::max(R->topX, R->bottomX)) lines.insert(R->topY);
        continue;
      }
      const int64_t dLx = L->bottomX - L->topX, dLy = L->bottomY - L->topY;
      const int64_t dRx = R->bottomX - R->topX, dRy = R->bottomY - R->topY;
      const int64_t ox = R->topX - L->topX, oy = R->topY - L->topY;
      const int64_t N1 = dRx * oy - ox * dRy, N2 = dLx * oy - ox * dLy, D = dRx * dLy - dLx * dRy;
      const bool pos = N1 > 0 && N2 > 0 && D > 0 && D - N1 > 0 && D - N2 > 0;
      const bool neg = N1 < 0 && N2 < 0 && D < 0 && D - N1 < 0 && D - N2 < 0;
      if (pos || neg) lines.insert(static_cast<LONG>(R->topY + MulDiv96(N2, static_cast<LONG>(dRy), D)));
    }
  }
  return lines;
}

struct Trap {
  LONG v[6];
  bool operator==(const Trap& o) const { return std::equal(v, v + 6, o.v); }
};

LONG Record(Trapezoid* t, const void* context) {
  auto* out = static_cast<std::vector<Trap>*>(const_cast<void*>(context));
  out->push_back({{t->topY, t->bottomY, t->topLeftX, t->bottomLeftX, t->topRightX, t->bottomRightX}});
  return 0;
}

class CrossingTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    BeginPage(64, 64, 32);
  }
  void TearDown() override {
    if (inst_) Finish();
    PageTest::TearDown();
  }
  void AddFigures(const std::vector<Figure>& figs) {
    for (const Figure& f : figs) {
      for (size_t i = 0; i < f.size(); ++i) {
        const auto& a = f[i];
        const auto& b = f[(i + 1) % f.size()];
        ASSERT_EQ(AddEdge(a.first, a.second, b.first, b.second, Page()), 0);
      }
      EndSubpathEdges(Page());
    }
  }
  static std::vector<LONG> EventLines(const FillState* fs) {
    std::vector<LONG> ys;
    for (const SweepEvent* e = fs->events; e; e = e->next)
      if (ys.empty() || ys.back() != e->y) ys.push_back(e->y);
    return ys;
  }
  static std::vector<Trap> SweepAll(bool nonzero, PageObject* page) {
    std::vector<Trap> out;
    EXPECT_EQ(Sweep(nonzero, page, SweepSink{Record, &out}), 0);
    return out;
  }

  // Both searches on the figures: the same lines, and the same trapezoids
  // under both rules.
  void Compare(const std::vector<Figure>& figs, const std::string& what) {
    PageObject* page = Page();
    FillState* fs = FillStateOf(page);
    ASSERT_NE(fs, nullptr);

    // The pairwise search, its crossings put among the vertex events in y
    // order (each after the events of its line already there).
    AddFigures(figs);
    std::vector<std::pair<LONG, const SweepEvent*>> made;
    for (const SweepEvent* e = fs->events; e; e = e->next) made.push_back({e->y, e});
    std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(OrderEdges(fs), 0);
    const std::set<LONG> crossings = PairwiseCrossingLines(fs);
    ASSERT_EQ(SplitEdges(page, false), 0);
    {
      // The vertex events come out stably sorted by y.
      size_t k = 0;
      for (const SweepEvent* e = fs->events; e; e = e->next, ++k) {
        ASSERT_LT(k, made.size());
        ASSERT_EQ(e, made[k].second) << what;
      }
      ASSERT_EQ(k, made.size()) << what;
    }
    std::vector<SweepEvent> extra(crossings.size());
    {
      SweepEvent** link = &fs->events;
      size_t i = 0;
      for (LONG y : crossings) {
        while (*link && (*link)->y <= y) link = &(*link)->next;
        extra[i] = SweepEvent{*link, 0, y, nullptr, nullptr, 1};
        *link = &extra[i++];
        link = &extra[i - 1].next;
      }
    }
    std::vector<LONG> wantLines = EventLines(fs);
    std::vector<Trap> want[2] = {SweepAll(false, page), SweepAll(true, page)};
    ClearEdges(page);

    AddFigures(figs);
    ASSERT_EQ(SplitEdges(page, true), 0);
    EXPECT_EQ(EventLines(fs), wantLines) << what;
    for (int rule = 0; rule < 2; ++rule) {
      std::vector<Trap> got = SweepAll(rule == 1, page);
      ASSERT_EQ(got.size(), want[rule].size()) << what << " rule " << rule;
      EXPECT_TRUE(got == want[rule]) << what << " rule " << rule;
    }
    ClearEdges(page);
  }
};

constexpr LONG kPixel = 65536;

// Figures of every kind the search must treat alike.
std::vector<Figure> RandomFigures(std::mt19937& rng, int kind) {
  auto uni = [&](LONG lo, LONG hi) { return lo + static_cast<LONG>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  std::vector<Figure> figs;
  const int count = 1 + static_cast<int>(rng() % 3);
  for (int f = 0; f < count; ++f) {
    Figure fig;
    const int n = 3 + static_cast<int>(rng() % 24);
    switch (kind) {
      case 0:  // a coarse grid: ties, collinear and overlapping edges, shared points
        for (int i = 0; i < n; ++i) fig.push_back({uni(0, 6) * 8 * kPixel, uni(0, 6) * 8 * kPixel});
        break;
      case 1:  // fine 16.16 coordinates, rounded to 1/8 pixel
        for (int i = 0; i < n; ++i) fig.push_back({uni(0, 60 * kPixel), uni(0, 60 * kPixel)});
        break;
      case 2: {  // lines through one point, crossing there exactly
        const LONG cx = uni(10, 50) * kPixel / 8 * 8, cy = uni(10, 50) * kPixel / 8 * 8;
        for (int i = 0; i < n / 2 + 1; ++i) {
          const LONG dx = uni(-10, 10) * kPixel / 8, dy = uni(-10, 10) * kPixel / 8;
          fig.push_back({cx + dx, cy + dy});
          fig.push_back({cx - dx, cy - dy});
        }
        break;
      }
      case 3:  // axis-parallel steps with some diagonals on a 1/8-pixel grid
        for (int i = 0; i < n; ++i) {
          const LONG x = uni(0, 400) * kPixel / 8, y = uni(0, 400) * kPixel / 8;
          if (!fig.empty() && rng() % 3) {
            if (rng() % 2) fig.push_back({x, fig.back().second});
            else fig.push_back({fig.back().first, y});
          } else {
            fig.push_back({x, y});
          }
        }
        break;
      default: {  // a star: every edge crosses many others
        const double r = uni(10, 30), cx = 32, cy = 32;
        const int step = n / 2 - (n % 2 == 0);
        for (int i = 0; i < n; ++i) {
          const double a = 2 * 3.14159265358979 * ((i * step) % n) / n;
          fig.push_back({static_cast<LONG>((cx + r * std::cos(a)) * kPixel), static_cast<LONG>((cy + r * std::sin(a)) * kPixel)});
        }
        break;
      }
    }
    figs.push_back(fig);
  }
  return figs;
}

TEST_F(CrossingTest, SameLinesAndTrapezoidsAsThePairwiseSearch) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 1500; ++round) {
    const int kind = round % 5;
    Compare(RandomFigures(rng, kind), "round " + std::to_string(round) + " kind " + std::to_string(kind));
    if (HasFatalFailure()) return;
  }
}

TEST_F(CrossingTest, WorkedCases) {
  const LONG p = kPixel;
  const struct {
    const char* name;
    std::vector<Figure> figs;
  } cases[] = {
      {"bow tie", {{{0, 0}, {40 * p, 40 * p}, {40 * p, 0}, {0, 40 * p}}}},
      {"vertical through a diagonal", {{{10 * p, 0}, {10 * p, 40 * p}, {0, 20 * p}, {30 * p, 5 * p}}}},
      {"horizontal through a diagonal", {{{0, 10 * p}, {40 * p, 10 * p}, {20 * p, 0}, {25 * p, 30 * p}}}},
      {"collinear overlap", {{{0, 0}, {20 * p, 20 * p}, {30 * p, 0}}, {{5 * p, 5 * p}, {25 * p, 25 * p}, {0, 30 * p}}}},
      {"touching at an end point", {{{0, 0}, {20 * p, 20 * p}, {40 * p, 0}}, {{20 * p, 20 * p}, {0, 40 * p}, {40 * p, 40 * p}}}},
      {"crossing below one-eighth of a pixel", {{{0, 0}, {40 * p, 1}, {40 * p, p / 4}, {0, p / 5}}}},
      {"three through one point", {{{0, 0}, {40 * p, 40 * p}, {40 * p, 0}, {0, 40 * p}, {20 * p, 0}, {20 * p, 40 * p}}}},
  };
  for (const auto& c : cases) {
    Compare(c.figs, c.name);
    if (HasFatalFailure()) return;
  }
  // The bow tie's crossing is a line of its own.
  AddFigures(cases[0].figs);
  ASSERT_EQ(SplitEdges(Page(), true), 0);
  const std::vector<LONG> lines = EventLines(Page()->fill);
  EXPECT_EQ(lines, (std::vector<LONG>{0, 20 * 8, 40 * 8}));
  ClearEdges(Page());
}

// The edge list as the edges would be inserted one by one as they are made:
// by top y, then top x with the later of one x first, but the first of the
// list is never passed over on its x alone, so an edge made first of the
// list and left by a higher one keeps, on its line, the later edges not
// right of it before it.
TEST_F(CrossingTest, EdgeListOrderAroundAFormerFirstEdge) {
  struct Case {
    std::vector<std::pair<LONG, LONG>> tops;  // (y, x) in 1/8 pixel, as made
    std::vector<int> want;                    // the list by the order made
  };
  const Case cases[] = {
      {{{5, 10}, {5, 3}, {2, 7}, {5, 5}, {5, 12}, {5, 10}, {5, 2}}, {2, 6, 3, 5, 0, 1, 4}},
      {{{3, 4}, {1, 9}, {3, 2}, {1, 9}, {2, 0}}, {1, 3, 4, 2, 0}},
      {{{1, 5}, {1, 2}, {1, 8}, {1, 5}}, {0, 1, 3, 2}},
      {{{6, 4}, {4, 9}, {2, 1}, {6, 4}, {4, 3}, {6, 1}, {4, 9}}, {2, 4, 6, 1, 5, 3, 0}},
  };
  FillState* fs = FillStateOf(Page());
  ASSERT_NE(fs, nullptr);
  for (const Case& c : cases) {
    // Vertical edges told apart by their lengths.
    for (size_t i = 0; i < c.tops.size(); ++i) {
      const LONG x = c.tops[i].second << 13, y = c.tops[i].first << 13;
      ASSERT_EQ(AddEdge(x, y, x, y + (LONG(i + 1) << 16), Page()), 0);
    }
    ASSERT_EQ(OrderEdges(fs), 0);
    std::vector<int> got;
    for (const EdgeRecord* e = fs->edges; e; e = e->next) got.push_back((e->bottomY - e->topY) / 8 - 1);
    EXPECT_EQ(got, c.want);
    ClearEdges(Page());
  }
}

// Out of memory anywhere in the search: the status, no crash, no leak, and
// the edges cleared as ever.
TEST_F(CrossingTest, OutOfMemoryIsReported) {
  std::mt19937 rng(5);
  const std::vector<Figure> figs = RandomFigures(rng, 4);
  AddFigures(figs);
  ASSERT_EQ(SplitEdges(Page(), true), 0);
  ClearEdges(Page());
  const LONG live = KrtGlobalLiveBlocks();
  bool done = false;
  for (LONG n = 1; n < 200 && !done; ++n) {
    AddFigures(figs);
    KrtGlobalFailAfter(n);
    const LONG r = SplitEdges(Page(), true);
    KrtGlobalFailAfter(0);
    if (r == 0) done = true;
    else ASSERT_EQ(r, PGE_ERR_NOMEMORY) << "failing allocation " << n;
    ClearEdges(Page());
    EXPECT_EQ(KrtGlobalLiveBlocks(), live) << "failing allocation " << n;
  }
  EXPECT_TRUE(done);
}

// Star polygons of many mutually crossing edges (coprime steps near half
// the vertex count), both rules: every pixel whose centre is clear of the
// outline matches a point test.
bool InsidePoint(const std::vector<PGEPoint>& v, double x, double y, bool nonzero) {
  int wn = 0, cross = 0;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    const double ax = v[j].x, ay = v[j].y, bx = v[i].x, by = v[i].y;
    if ((ay > y) != (by > y) && x < ax + (bx - ax) * (y - ay) / (by - ay)) ++cross;
    const double c = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
    if (ay <= y && by > y && c > 0) ++wn;
    if (ay > y && by <= y && c < 0) --wn;
  }
  return nonzero ? wn != 0 : (cross & 1);
}

double SegDist(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  double t = l2 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

class CrossingPageTest : public PageTest {};

TEST_F(CrossingPageTest, ManyMutuallyCrossingEdgesFillByThePointTest) {
  const int n = 301, step = 150;
  std::vector<PGEPoint> v(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979 * ((i * step) % n) / n;
    v[i] = {static_cast<LONG>(100 + 90 * std::cos(a)), static_cast<LONG>(100 + 90 * std::sin(a))};
  }
  for (WORD rule = 0; rule < 2; ++rule) {
    BeginPage(200, 200, 64);
    ASSERT_EQ(PGEMoveTo(v[0].x, v[0].y, inst_), PGE_OK);
    ASSERT_EQ(PGELinesTo(v.data() + 1, static_cast<WORD>(n - 1), inst_), PGE_OK);
    ASSERT_EQ(PGEClosePath(inst_), PGE_OK);
    ASSERT_EQ(PGEFill(rule, inst_), PGE_OK);
    auto p = Finish();
    int bad = 0, checked = 0;
    for (LONG y = 0; y < h_; ++y)
      for (LONG x = 0; x < w_; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        bool near = false;
        for (int i = 0; i < n && !near; ++i)
          near = SegDist(cx, cy, v[i].x, v[i].y, v[(i + 1) % n].x, v[(i + 1) % n].y) < 0.9;
        if (near) continue;
        ++checked;
        bad += Pix(p, x, y) != InsidePoint(v, cx, cy, rule == 1);
      }
    EXPECT_EQ(bad, 0) << "rule " << rule;
    EXPECT_GT(checked, 1000);
  }
}

}  // namespace
