// Paths in the page's node pool, halftone tiles and page patterns, and the
// paint procedures checked on the decoded band bitmaps.
#include <cstring>

#include <functional>
#include <random>

#include "tools/streamdecode/dldecode.h"
#include "win95/engine/htscreen.h"
#include "win95/engine/paint.h"
#include "win95/engine/path.h"
#include "win95/engine/pattern.h"
#include "win95/engine/tests/enginetest.h"

namespace {

// Fixture for tests that look into the engine's own records as well as its return codes. The
// helpers walk the linked lists of subpaths, segments and pool blocks directly, so a change to how
// these are linked must be followed here.
class Paths : public EngineTest {
 protected:
  // A failed ASSERT returns from this helper only, so the calling test still runs on. Host-raster
  // mode is the default; tests that read the band items pass mode 1 instead.
  void Open(LONG w = 640, LONG h = 480, SHORT bandRows = 32, WORD mode = PGE_MODE_HOSTRASTER) {
    inst_ = PGEInit(w, h, bandRows, 600, 106, mode);
    ASSERT_NE(inst_, nullptr);
    ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  }
  GraphicsState* Top() { return TopGState(inst_); }
  static int Subpaths(const PathRecord& p) {
    int n = 0;
    for (SubpathNode* s = p.first; s; s = s->next) ++n;
    return n;
  }
  // The walk ends at this node's own lastSegment, not at null: while a state is pushed, the
  // parent's last segment links on into the segments the child added, and those must not be
  // counted for the parent.
  static int Segments(const SubpathNode* s) {
    int n = 0;
    for (PathSegment* g = s->firstSegment; g; g = g == s->lastSegment ? nullptr : g->next) ++n;
    return n;
  }
  // Counts from the top block downwards, so a result of 1 means that the pool has been rewound to
  // its first block.
  static int PoolBlocks(const PageObject* page) {
    int n = 0;
    for (PathBlock* b = page->poolTop; b; b = b->below) ++n;
    return n;
  }
};

// An unchecked downcast, valid only for a segment known to be a straight line. The tests use it on
// rectangle sides and scan lines.
const LineSegment* Line(const PathSegment* s) { return static_cast<const LineSegment*>(s); }

}  // namespace

TEST_F(Paths, MovesLinesCloseAndErrors) {
  StartJob();
  Open();
  PGEPoint pts[] = {{10, 10}, {20, 5}};
  EXPECT_EQ(PGELinesTo(pts, 2, inst_), PGE_ERR_NOCURRENTPOINT);
  EXPECT_EQ(PGEClosePath(inst_), PGE_ERR_NOPATH);
  // Two moves in a row leave two subpaths. The first has no segments and is marked as skipped, but
  // stays in the list.
  ASSERT_EQ(PGEMoveTo(1, 1, inst_), PGE_OK);
  ASSERT_EQ(PGEMoveTo(2, 3, inst_), PGE_OK);
  EXPECT_EQ(PGELinesTo(pts, 0, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGELinesTo(nullptr, 1, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGELinesTo(pts, 0x8000, inst_), PGE_ERR_PARAM);  // count read as signed
  ASSERT_EQ(PGELinesTo(pts, 2, inst_), PGE_OK);
  PathRecord& p = Top()->path;
  ASSERT_EQ(Subpaths(p), 2);
  EXPECT_TRUE(SubpathSkipped(p.first));
  EXPECT_EQ(Segments(p.last), 2);
  // The minimum of 1 in x and y comes from the first move to (1, 1). The maxima come from the
  // lines: x from (20, 5) and y from (10, 10).
  EXPECT_EQ(p.box.minX, 1.0f);  // the empty subpath counts in the box
  EXPECT_EQ(p.box.maxX, 20.0f);
  EXPECT_EQ(p.box.minY, 1.0f);
  EXPECT_EQ(p.box.maxY, 10.0f);
  EXPECT_EQ(Top()->currentX, 20.0f);
  // Closing moves the current point from (20, 5) back to (2, 3), the start of the second subpath.
  ASSERT_EQ(PGEClosePath(inst_), PGE_OK);
  EXPECT_EQ(Top()->currentX, 2.0f);
  EXPECT_EQ(Top()->currentY, 3.0f);
  ASSERT_EQ(PGEClosePath(inst_), PGE_OK);  // twice: nothing changes
  EXPECT_EQ(Subpaths(p), 2);
  // After a close the next segment starts a subpath at the closed one's start.
  PGEPoint one[] = {{40, 40}};
  ASSERT_EQ(PGELinesTo(one, 1, inst_), PGE_OK);
  ASSERT_EQ(Subpaths(p), 3);
  EXPECT_EQ(p.last->startX, 2.0f);
  EXPECT_EQ(p.last->startY, 3.0f);
  ASSERT_EQ(PGENewPath(inst_), PGE_OK);
  EXPECT_EQ(p.last, nullptr);
  // Dropping the path drops the current point too, so a line is refused again just as at the
  // start.
  EXPECT_EQ(PGELinesTo(one, 1, inst_), PGE_ERR_NOCURRENTPOINT);
}

TEST_F(Paths, RectanglesUnderMatrices) {
  StartJob();
  Open();
  // A width or height of zero is refused before anything is added, so the path stays empty.
  // Negative sizes are valid, as the next rectangle shows.
  EXPECT_EQ(PGERectPath(5, 5, 0, 10, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGERectPath(5, 5, 10, 0, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(Top()->path.last, nullptr);
  ASSERT_EQ(PGERectPath(100, 50, -30, 20, inst_), PGE_OK);
  SubpathNode* s = Top()->path.last;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->closed, 1);
  // Four sides need only three segments: the fourth is implied by the closed flag and runs back to
  // the start point.
  ASSERT_EQ(Segments(s), 3);
  const LineSegment* a = Line(s->firstSegment);
  EXPECT_EQ(a->x, 70.0f);  // extends to the left of x
  EXPECT_EQ(a->y, 50.0f);
  EXPECT_EQ(s->box.minX, 70.0f);
  EXPECT_EQ(s->box.maxY, 70.0f);
  EXPECT_EQ(Top()->currentX, 100.0f);
  // With x' = 3y and y' = 2x the corner (1, 1) becomes (3, 2), (11, 1) becomes (3, 22) and (11, 6)
  // becomes (18, 22). The path therefore holds transformed points, and the first side, horizontal
  // for the caller, is vertical here.
  PGEMatrix swap{0, 2, 3, 0, 0, 0};
  ASSERT_EQ(PGESetMatrix(&swap, inst_), PGE_OK);
  ASSERT_EQ(PGERectPath(1, 1, 10, 5, inst_), PGE_OK);
  s = Top()->path.last;
  EXPECT_EQ(s->startX, 3.0f);
  EXPECT_EQ(s->startY, 2.0f);
  const LineSegment* u = Line(s->firstSegment);
  EXPECT_EQ(u->x, 3.0f);
  EXPECT_EQ(u->y, 22.0f);
  const LineSegment* v = Line(u->next);
  EXPECT_EQ(v->x, 18.0f);
  EXPECT_EQ(v->y, 22.0f);
}

// A child extends the parent's open subpath and adds its own; discarding the
// child's path (or popping) gives the parent its path exactly back.
TEST_F(Paths, PushedStateSharesAndReleases) {
  StartJob();
  Open();
  ASSERT_EQ(PGEMoveTo(0, 0, inst_), PGE_OK);
  PGEPoint a[] = {{10, 0}, {10, 10}};
  ASSERT_EQ(PGELinesTo(a, 2, inst_), PGE_OK);
  GraphicsState* parent = Top();
  SubpathNode* last = parent->path.last;
  PathSegment* lastSeg = last->lastSegment;
  // Taken by value, as the live box may change while the child draws. It is compared byte for byte
  // afterwards, so the restored box must be exact and not merely close.
  const PathBox box = parent->path.box;
  // The first round empties the child's path before popping, the second pops with the path still
  // in place. Both must leave the parent in the same condition, and the second round also shows
  // that the first did no lasting change.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(PGEPushGState(inst_), PGE_OK);
    PGEPoint b[] = {{0, 10}, {-5, 40}};
    ASSERT_EQ(PGELinesTo(b, 2, inst_), PGE_OK);
    EXPECT_EQ(Segments(Top()->path.last), 4);  // the shared two and its own
    // The child has its own subpath node but shares the parent's two segments, so its additions
    // hang from the parent's last segment. That link has to be cut to null when the child's path
    // goes, or the parent would point at released records.
    EXPECT_EQ(lastSeg->next, Top()->path.last->ownFirstSegment);
    // Forty rectangles push the pool past two blocks, so the release below has to cross block
    // boundaries.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(PGERectPath(i, i, 3, 3, inst_), PGE_OK);
    EXPECT_GT(PoolBlocks(Page()), 2);
    if (round == 0) {
      ASSERT_EQ(PGENewPath(inst_), PGE_OK);
      ASSERT_EQ(PGEPopGState(inst_), PGE_OK);
    } else {
      ASSERT_EQ(PGEPopGState(inst_), PGE_OK);
    }
    EXPECT_EQ(Top(), parent);
    EXPECT_EQ(parent->path.last, last);
    EXPECT_EQ(last->next, nullptr);
    EXPECT_EQ(lastSeg->next, nullptr);
    EXPECT_EQ(last->lastSegment, lastSeg);
    EXPECT_EQ(Segments(last), 2);
    EXPECT_EQ(std::memcmp(&parent->path.box, &box, sizeof box), 0);
    EXPECT_EQ(PoolBlocks(Page()), 1);
  }
  // The parent's subpath still extends.
  PGEPoint c[] = {{3, 3}};
  // Extending the parent proves that its last segment and the pool's end are usable again: two
  // segments become three.
  ASSERT_EQ(PGELinesTo(c, 1, inst_), PGE_OK);
  EXPECT_EQ(Segments(last), 3);
}

TEST_F(Paths, FailuresRollBack) {
  StartJob();
  Open();
  ASSERT_EQ(PGEMoveTo(0, 0, inst_), PGE_OK);
  // Fill the first block so the next record needs a new one.
  PGEPoint p[] = {{1, 1}};
  // On leaving the loop, less than one LineSegment is free in the top block, so the next line must
  // ask for a new block.
  while (Page()->poolTop->used + static_cast<LONG>(sizeof(LineSegment)) <= kPoolDataBytes)
    ASSERT_EQ(PGELinesTo(p, 1, inst_), PGE_OK);
  SubpathNode* s = Top()->path.last;
  const int before = Segments(s);
  PathSegment* lastSeg = s->lastSegment;
  // Armed with 1, the next global allocation fails; 0 switches this off again. It has to be
  // switched off before other work that allocates.
  KrtGlobalFailAfter(1);
  EXPECT_EQ(PGELinesTo(p, 1, inst_), PGE_ERR_NOMEMORY);
  KrtGlobalFailAfter(0);
  // The segment count, the last segment and its null link together show that the failed call left
  // no half-linked record behind.
  EXPECT_EQ(Segments(s), before);
  EXPECT_EQ(s->lastSegment, lastSeg);
  EXPECT_EQ(lastSeg->next, nullptr);
  // Scan lines: the pair whose node cannot be had is dropped, those before stay.
  ASSERT_EQ(PGENewPath(inst_), PGE_OK);
  while (Page()->poolTop->used + static_cast<LONG>(sizeof(SubpathNode) + sizeof(LineSegment)) <= kPoolDataBytes)
    ASSERT_EQ(PGEMoveTo(0, 0, inst_), PGE_OK);
  ASSERT_EQ(PGENewPath(inst_), PGE_OK);
  // One pair fits in the block; the second needs a new block, which fails.
  while (Page()->poolTop->used + 2 * static_cast<LONG>(sizeof(SubpathNode) + sizeof(LineSegment)) <= kPoolDataBytes)
    ASSERT_EQ(PGEMoveTo(0, 0, inst_), PGE_OK);
  // The loop above stops with room for less than two pairs. Its last step took one subpath node
  // from a space that still held two pairs, so at least one pair is sure to fit. This makes the
  // failure fall on the second span.
  const int subpathsBefore = Subpaths(Top()->path);
  PGESpan spans[] = {{1, 5}, {7, 9}, {11, 13}};
  KrtGlobalFailAfter(1);
  EXPECT_EQ(PGEScanLines(spans, 4, 3, inst_), PGE_ERR_NOMEMORY);
  KrtGlobalFailAfter(0);
  // Three spans were passed and one was kept: it starts at 1 and its line ends at 5. A caller that
  // gets PGE_ERR_NOMEMORY from PGEScanLines must therefore expect part of the spans in the path.
  EXPECT_EQ(Subpaths(Top()->path), subpathsBefore + 1);
  EXPECT_EQ(Top()->path.last->startX, 1.0f);
  EXPECT_EQ(Line(Top()->path.last->firstSegment)->x, 5.0f);
  EXPECT_EQ(PGEScanLines(spans, 4, 0, inst_), PGE_ERR_PARAM);
}

TEST(PathPool, ReleaseToMarkAcrossBlocks) {
  // A zeroed page is enough for the pool functions; no instance or job is needed.
  PageObject page{};
  void* first = PoolAlloc(&page, 40);
  ASSERT_NE(first, nullptr);
  void* mark = nullptr;
  for (int i = 0; i < 60; ++i) {
    void* p = PoolAlloc(&page, 48);
    ASSERT_NE(p, nullptr);
    if (i == 20) mark = p;
  }
  // One record must fit in a single block, so a request one byte over the block's capacity returns
  // null.
  EXPECT_EQ(PoolAlloc(&page, kPoolDataBytes + 1), nullptr);
  // Releasing to a mark gives up the marked record itself and those allocated after it. The mark
  // is the 21st of the 48-byte records, so the 20 before it and the first 40-byte record stay
  // allocated.
  PoolRelease(&page, mark);
  // The block holding the mark is the top again, with the mark as its end.
  EXPECT_EQ(reinterpret_cast<BYTE*>(mark), page.poolTop->data + page.poolTop->used);
  // Going back to the very first record empties the pool but keeps its first block for reuse. Only
  // PoolFreeAll gives that block up.
  PoolRelease(&page, first);
  EXPECT_EQ(page.poolTop, page.poolFirst);
  EXPECT_EQ(page.poolTop->used, 0);
  PoolFreeAll(&page);
  EXPECT_EQ(page.poolFirst, nullptr);
}

// ---- Patterns ----

TEST_F(Paths, GrayTilesFollowTheScreen) {
  StartJob();
  // The instance is made directly because this test needs another resolution and screen than
  // Open() passes.
  inst_ = PGEInit(640, 480, 32, 300, 60, PGE_MODE_HOSTRASTER);  // 6 x 6 screen
  ASSERT_NE(inst_, nullptr);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  PageObject* page = Page();
  const GrayTile* black = MakeGrayTile(0, page);
  const GrayTile* white = MakeGrayTile(255, page);
  ASSERT_TRUE(black && white);
  const GrayTileCache& gc = inst_->halftone->gray;
  // The tile must repeat both the 6-pixel screen and whole 32-bit words. The least common multiple
  // of 6 and 32 is 96, which is 3 dwords per row.
  EXPECT_EQ(gc.width, 96);
  EXPECT_EQ(gc.dwordsPerRow, 3);
  EXPECT_EQ(gc.rows, 6);
  // Two planes of 3 dwords by 6 rows, 36 words in all. Black sets every bit in both planes and
  // white sets none.
  const size_t words = 2u * 3 * 6;
  for (size_t i = 0; i < words; ++i) {
    EXPECT_EQ(GrayTilePlanes(black)[i], 0xFFFFFFFFu);
    EXPECT_EQ(GrayTilePlanes(white)[i], 0u);
  }
  // The second request for the same gray returns the same tile, so pointers to cached tiles can be
  // compared.
  EXPECT_EQ(MakeGrayTile(0, page), black);
  // Pixel (1, 0) has thresholds 62, 43, 24: levels 3, 2, 1, 0 for these grays.
  struct {
    LONG g;
    int p1, p2;
  } cases[] = {{20, 1, 1}, {40, 1, 0}, {50, 0, 1}, {70, 0, 0}};
  // The level is the number of thresholds not below the gray. Gray 40 is reached by 62 and 43 but
  // not by 24, giving level 2, which is binary 10: set in the first plane and clear in the second.
  for (const auto& c : cases) {
    const GrayTile* t = MakeGrayTile(c.g, page);
    ASSERT_NE(t, nullptr);
    const BYTE* p1 = reinterpret_cast<const BYTE*>(GrayTilePlanes(t));
    // The second plane follows directly on the first, 3 dwords x 6 rows x 4 bytes = 72 bytes
    // later.
    const BYTE* p2 = p1 + 3 * 6 * 4;
    for (int x : {1, 7, 91}) {  // the screen repeats every 6 pixels
      EXPECT_EQ((p1[x / 8] >> (7 - x % 8)) & 1, c.p1) << c.g << " x " << x;
      EXPECT_EQ((p2[x / 8] >> (7 - x % 8)) & 1, c.p2) << c.g << " x " << x;
    }
  }
}

TEST_F(Paths, PatternsGetIdsOncePerPageAndCompareBothPlanes) {
  StartJob();
  Open();
  PageObject* page = Page();
  PGERGB gray{100, 100, 100};
  ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
  ASSERT_EQ(SelectPagePattern(Top(), page), 0);
  ASSERT_NE(page->pattern, nullptr);
  // The id is remembered to show that selecting the same color again finds the existing record.
  // The instance's pattern list is counted below for the same reason: it must hold one entry, not
  // two.
  const WORD id = page->pattern->id;
  EXPECT_EQ(page->pattern->key, kKeyGray + 100);
  ASSERT_EQ(SelectPagePattern(Top(), page), 0);
  EXPECT_EQ(page->pattern->id, id);
  int downloads = 0;
  for (PatternRecord* r = inst_->output->patterns; r; r = r->next) ++downloads;
  EXPECT_EQ(downloads, 1);
  // Two tiles under one key that differ only in their second plane are two
  // patterns.
  static DWORD a[2] = {0xF0F0F0F0u, 0x00000000u}, b[2] = {0xF0F0F0F0u, 0x0F0F0F0Fu};
  const LONG ia = FindOrAddPattern(kKeyGray + 7, 32, 1, reinterpret_cast<BYTE*>(a), page);
  const LONG ib = FindOrAddPattern(kKeyGray + 7, 32, 1, reinterpret_cast<BYTE*>(b), page);
  EXPECT_NE(ia, ib);
  // A third call with the same bits as the second returns the second's id, so the lookup compares
  // contents and does not simply add a pattern each time.
  EXPECT_EQ(FindOrAddPattern(kKeyGray + 7, 32, 1, reinterpret_cast<BYTE*>(b), page), ib);
  // Black without a user screen has no pattern.
  PGERGB black{0, 0, 0};
  ASSERT_EQ(PGESetColor(&black, inst_), PGE_OK);
  ASSERT_EQ(SelectPagePattern(Top(), page), 0);
  EXPECT_EQ(page->pattern, nullptr);
}

TEST(Orientation, TilesOfTheFourTurns) {
  TransformRecord t;
  SetIdentityTransform(&t);
  const BYTE src[2] = {0xA0, 0x40};  // 3 x 2: row 0 = 1 0 1, row 1 = 0 1 0
  // Builds the transform for a matrix without translation and returns the tile turned by it, or
  // null when there is none. The caller owns a returned tile and frees it with EngFree.
  auto turned = [&](LONG a, LONG b, LONG c, LONG d) {
    PGEMatrix m{a, b, c, d, 0, 0};
    EXPECT_TRUE(BuildTransform(&m, &t));
    return BuildOrientationTile(3, 2, src, &t);
  };
  // Rows are padded to whole bytes and the leftmost pixel is the high bit of its byte.
  auto px = [](OrientationTile* o, int x, int y) {
    return (OrientationBits(o)[y * ((o->width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
  };
  OrientationTile* q = turned(0, 1, -1, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->width, 2);
  // The turned image is 2 wide and 3 high, but the tile has 8 rows; rows 3 to 7 stay blank. The
  // offset of 2 is the source height, which brings the turned tile back to nonnegative positions.
  EXPECT_EQ(q->height, 8);
  EXPECT_EQ(q->xOffset, 2.0f);
  // destination (h - 1 - y, x) = source (x, y)
  EXPECT_EQ(px(q, 1, 0), 1);
  EXPECT_EQ(px(q, 0, 1), 1);
  EXPECT_EQ(px(q, 1, 2), 1);
  EXPECT_EQ(px(q, 0, 0) + px(q, 1, 1) + px(q, 0, 2), 0);
  for (int y = 3; y < 8; ++y) EXPECT_EQ(OrientationBits(q)[y], 0);
  EngFree(q);
  OrientationTile* h = turned(-1, 0, 0, -1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OrientationBits(h)[0], 0x40);  // row 0 = old row 1 reversed
  EXPECT_EQ(OrientationBits(h)[1], 0xA0);
  EngFree(h);
  OrientationTile* r = turned(0, -1, 1, 0);
  ASSERT_NE(r, nullptr);
  // This turn sends source (x, y) to (y, 2 - x), so the shift is along y and equals the source
  // width of 3.
  EXPECT_EQ(r->yOffset, 3.0f);
  EXPECT_EQ(px(r, 0, 2), 1);  // source (0, 0) -> (0, 2)
  EXPECT_EQ(px(r, 1, 1), 1);  // source (1, 1) -> (1, 1)
  EngFree(r);
  EXPECT_EQ(turned(-1, 0, 0, 1), nullptr);  // a mirror has no tile
}

// ---- Paint ----

TEST(Rop, RewriteTable) {
  PageObject page{};
  PageDrawing d{};
  page.drawing = &d;
  static PatternCacheRecord pat{};
  SourceDescriptor src{};
  // Bits of a code follow the usual ternary raster operations, with pattern 0xF0, source 0xCC and
  // destination 0xAA. For 168 (0xA8) a missing operand counts as 0: without a pattern the low half
  // 8 is repeated to 0x88 = 136, without a source 0xA0 = 160 is left, without both 0. Code 3 with
  // neither operand is kept as it is. Kind 0 goes with results that still read the source, 1 with
  // pattern or constant results, 2 with codes 170 and 3.
  struct {
    LONG r;
    bool s, p;
    LONG code, kind;
  } cases[] = {
      {168, true, false, 136, 0}, {168, false, false, 0, 1}, {168, false, true, 160, 1}, {90, false, false, 170, 2},
      {90, false, true, 90, 1},   {0, true, true, 0, 1},     {239, true, false, 255, 1}, {170, true, true, 170, 2},
      {204, true, true, 204, 0},  {3, false, false, 3, 2},   {240, false, true, 240, 1}, {240, false, false, 0, 1},
  };
  for (const auto& c : cases) {
    page.source = c.s ? &src : nullptr;
    page.pattern = c.p ? &pat : nullptr;
    RewriteRop(c.r, &page);
    EXPECT_EQ(page.rop, c.code) << c.r;
    EXPECT_EQ(page.operandKind, c.kind) << c.r;
    // The caller's code is kept beside the rewritten one, so rewriting does not lose what was
    // asked for.
    EXPECT_EQ(page.requestedRop, c.r);
  }
}

namespace {
// Splits the stream into items and then builds the page bitmap from them. The function returns a
// value, so it can use only EXPECT: after an error the test goes on with whatever bitmap was
// produced.
krtdecode::PageBitmap DecodePage(const std::vector<uint8_t>& bytes) {
  krtdecode::PageBitmap got;
  std::string err;
  std::vector<krtdecode::Item> items;
  EXPECT_TRUE(krtdecode::DecodeStream(bytes, &items, &err)) << err;
  EXPECT_TRUE(krtdecode::DecodeRasterPage(items, &got, &err)) << err;
  return got;
}
}  // namespace

// Rectangles and spans in black, across band boundaries, land on the page.
TEST_F(Paths, AreasAndSpansPaintTheBands) {
  StartJob();
  Open(256, 100, 16);
  PageObject* page = Page();
  RefPage ref;
  ref.Init(256, 100);
  ASSERT_EQ(PaintSetup(nullptr, nullptr, Top(), page), 0);
  EXPECT_EQ(page->rop, 0);  // black, no pattern: the ink operation
  // PaintArea takes x0, x1, y0, y1 with both ends included, while ref.Ink takes x0, y0 and then
  // exclusive ends. Hence 30..33 by 5..6 becomes Ink(30, 5, 34, 7).
  ASSERT_EQ(PaintArea(30, 33, 5, 6, page), 0);
  ref.Ink(30, 5, 34, 7);
  // Bands are 16 rows high, so rows 10 to 40 touch band 0 (10 to 15), band 1 (16 to 31) and band 2
  // (32 to 40).
  ASSERT_EQ(PaintArea(3, 200, 10, 40, page), 0);  // three bands
  ref.Ink(3, 10, 201, 41);
  ASSERT_EQ(PaintSpan(100, 140, 60, page), 0);
  ref.Ink(100, 60, 141, 61);
  ASSERT_EQ(PaintSpan(250, 400, 70, page), 0);  // clipped to the page
  ref.Ink(250, 70, 256, 71);
  // Spans are collected per band and must be flushed before the page is closed to be part of its
  // output.
  ASSERT_EQ(FlushAllSpans(page), 0);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  krtdecode::PageBitmap got = DecodePage(EndJob());
  // A height of 100 needs seven bands of 16 rows, 112 rows in all. The extra rows are cut off
  // before the comparison.
  ASSERT_GE(got.bits.size(), ref.bits.size());  // the last band is whole
  got.bits.resize(ref.bits.size());
  for (size_t i = 0; i < ref.bits.size(); ++i)
    if (got.bits[i] != ref.bits[i]) {
      ADD_FAILURE() << "row " << i / ref.bytesPerRow << " byte " << i % ref.bytesPerRow << " got " << int(got.bits[i])
                    << " want " << int(ref.bits[i]);
      break;
    }
}

// In display-list mode the items are kept: a rectangle crossing a band
// boundary is one rectangle item per band.
TEST_F(Paths, RectangleItemsPerBand) {
  StartJob();
  Open(256, 100, 16, 1);
  PageObject* page = Page();
  ASSERT_EQ(PaintSetup(nullptr, nullptr, Top(), page), 0);
  ASSERT_EQ(PaintArea(30, 33, 12, 20, page), 0);
  for (LONG b = 0; b < 2; ++b) {
    BandContext* ctx = page->bands[b].context;
    ASSERT_NE(ctx, nullptr);
    // Items have different sizes, so the walk steps over each one by its own size until it reaches
    // the rectangle. It expects that rectangle in the band's first node.
    const BYTE* it = NodeItems(ctx->first);
    while (it[0] != DL_RECT) it += ItemMemorySize(it[0]);
    ItemRect r;
    // Copied out because items are packed one after another and need not be aligned for ItemRect.
    std::memcpy(&r, it, sizeof r);
    EXPECT_EQ(r.column, 0);
    // Pixels 30 to 33 straddle dwords 0 and 1. In this 64-pixel stretch 30 pixels are skipped on
    // the left and 63 - 33 = 30 on the right.
    EXPECT_EQ(r.dwords, 2);
    EXPECT_EQ(r.leftSkip, 30);
    EXPECT_EQ(r.rightSkip, 30);
    // Rows 12 to 20 split at 16: band 0 gets rows 12 to 15, stored as 3, and band 1 gets its own
    // rows 0 to 4, stored as 4. Row numbers are relative to the band.
    EXPECT_EQ(r.row, b == 0 ? 12 : 0);
    EXPECT_EQ(r.rowsMinus1, b == 0 ? 3 : 4);
  }
}

TEST_F(Paths, InvertingSpansMergeWithinOnePaint) {
  StartJob();
  Open(256, 64, 16, 1);
  PageObject* page = Page();
  // 0x5A combines pattern and page by exclusive or, so a pixel painted twice would return to its
  // old value. Overlapping spans of one paint must therefore be merged before they are written.
  ASSERT_EQ(PGESetLogicalFunc(0x5A, inst_), PGE_OK);
  PGERGB gray{128, 128, 128};
  ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
  ASSERT_EQ(PaintSetup(nullptr, nullptr, Top(), page), 0);
  ASSERT_EQ(page->operandKind, kOperandNoSource);
  // The spans 10..20 and 15..30 join to 10..30, 40..50 stays apart, and 12..14 lies within the
  // first. Two spans are left.
  ASSERT_EQ(PaintSpan(10, 20, 3, page), 0);
  ASSERT_EQ(PaintSpan(15, 30, 3, page), 0);
  ASSERT_EQ(PaintSpan(40, 50, 3, page), 0);
  ASSERT_EQ(PaintSpan(12, 14, 3, page), 0);
  // Mirrors the layout of the engine's span buffer as far as this test reads it. If the engine's
  // header before the spans changes, this must change with it.
  struct Buf {
    void* link;
    WORD count;
    WORD pad[3];
    BandSpan spans[64];
  };
  const Buf* b = static_cast<const Buf*>(page->bands[0].spanBuffer);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count, 2);
  EXPECT_EQ(b->spans[0].startBit, 10);
  // The end is stored as the pixels left over in its dword: 31 - 30 = 1.
  EXPECT_EQ(b->spans[0].endSkipBits, 1);  // last pixel 30
  ASSERT_EQ(FlushAllSpans(page), 0);
  EXPECT_EQ(page->bands[0].spanBuffer, nullptr);
}

// A 1-bit source painted through each procedure (translation, sampled rows
// of bytes, the three turns, a scale) gives the page that sampling the
// source at every device pixel gives.
TEST_F(Paths, SourcedAreasPaintTheSourceBits) {
  constexpr LONG kW = 96, kH = 80, kStride = 12;  // rows of 3 dwords
  // Rows of 12 bytes are both 96 pixels and 3 whole dwords, so the same data serves the dword and
  // byte row formats. The stripes, diagonal and solid top and left edges make a shifted, mirrored
  // or wrongly turned result differ.
  static BYTE bits[kH * kStride];
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x)
      if ((x * 7 + y * 3) % 11 < 4 || x == y || x == 0 || y == 0)
        bits[y * kStride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  auto srcBit = [&](LONG x, LONG y) { return (bits[y * kStride + x / 8] >> (7 - x % 8)) & 1; };
  // One in 16.16 fixed point.
  const LONG F = 0x10000;
  // The matrix leads from device pixel to source pixel: sx = m0 x + m2 y + m4 and sy = m1 x + m3 y
  // + m5. In the "quarter" case device (3, 1) reads source (70 - 1, 3 + 2) = (69, 5). The area's
  // ends are inclusive, and index is the paint procedure the setup has to choose.
  struct Case {
    const char* what;
    LONG m[6];
    LONG rowFormat;
    LONG index;
    LONG x0, x1, y0, y1;
  } cases[] = {
      {"translation, referred to", {F, 0, 0, F, -20 * F, -8 * F}, kRowsDwords, 1, 20, 115, 8, 40},
      {"translation, copied", {F, 0, 0, F, 3 * F, -5 * F}, kRowsDwords, 1, 10, 40, 5, 50},
      {"translation, copied, skew", {F, 0, 0, F, 20 * F, 0}, kRowsDwords, 1, 10, 60, 0, 30},
      {"translation, referred to, skew", {F, 0, 0, F, 20 * F, 0}, kRowsDwords, 1, 10, 75, 0, 30},
      {"translation, referred to, late start", {F, 0, 0, F, -40 * F, 0}, kRowsDwords, 1, 45, 135, 0, 30},
      {"sampled bytes", {F, 0, 0, F, -20 * F, -8 * F}, kRowsBytes, 4, 20, 90, 8, 40},
      {"quarter", {0, F, -F, 0, 70 * F, 2 * F}, kRowsDwords, 5, 3, 75, 1, 60},
      {"half", {-F, 0, 0, -F, 95 * F, 79 * F}, kRowsDwords, 6, 4, 90, 2, 70},
      {"three-quarter", {0, -F, F, 0, 5 * F, 79 * F}, kRowsDwords, 7, 1, 70, 3, 88},
      {"scaled", {F / 2, 0, 0, F / 2, 0, 0}, kRowsDwords, 4, 0, 150, 0, 100},
  };
  for (const Case& c : cases) {
    StartJob();
    Open(192, 112, 16);
    PageObject* page = Page();
    // The stride is counted in dwords for kRowsDwords, giving 3, and in bytes otherwise, giving
    // 12.
    SourceDescriptor src{bits, kW, kH, static_cast<SHORT>(c.rowFormat == kRowsDwords ? 3 : kStride), c.rowFormat, 1};
    ASSERT_EQ(PaintSetup(&src, c.m, Top(), page), 0) << c.what;
    ASSERT_EQ(page->operandKind, kOperandSource) << c.what;
    // Checked before painting, since another procedure could give the same pixels and the intended
    // one would then go untested.
    ASSERT_EQ(page->drawing->procIndex, c.index) << c.what;
    ASSERT_EQ(PaintArea(c.x0, c.x1, c.y0, c.y1, page), 0) << c.what;
    ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
    End();
    krtdecode::PageBitmap got = DecodePage(EndJob());
    int bad = 0;
    for (LONG y = 0; y < 112 && bad < 3; ++y)
      for (LONG x = 0; x < 192 && bad < 3; ++x) {
        // Pixels outside the painted area must stay blank, so the whole page is compared and
        // overrun at the edges is noticed.
        int want = 0;
        if (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) {
          LONG sx = static_cast<LONG>((int64_t(x) * c.m[0] + int64_t(y) * c.m[2] + c.m[4]) >> 16);
          LONG sy = static_cast<LONG>((int64_t(x) * c.m[1] + int64_t(y) * c.m[3] + c.m[5]) >> 16);
          // Coordinates beyond the source take its nearest edge pixel. The areas listed above all
          // stay inside the source, so a new case that leaves it would be the first to depend on
          // this.
          sx = sx < 0 ? 0 : sx >= kW ? kW - 1 : sx;
          sy = sy < 0 ? 0 : sy >= kH ? kH - 1 : sy;
          want = srcBit(sx, sy);
        }
        const int have = (got.Byte(y, x / 8) >> (7 - x % 8)) & 1;
        if (have != want) {
          ++bad;
          ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " is " << have;
        }
      }
  }
}

// Gray samples: 0 is solid black whatever the screen, 255 paints nothing;
// a 2-bit value 2 is gray 170 before screening.
TEST_F(Paths, GrayImageSamplesAreScreened) {
  StartJob();
  Open(64, 32, 16);
  PageObject* page = Page();
  static const BYTE row[2] = {0x00, 0xFF};  // 8 bits/pixel: black, white
  SourceDescriptor src{row, 2, 1, 2, kRowsGray, 8};
  // The y terms are all zero, so every device row reads source row 0 and the single row is
  // repeated over 20 rows.
  const LONG m[6] = {0x8000, 0, 0, 0, 0, 0};  // two device pixels per sample
  ASSERT_EQ(PaintSetup(&src, m, Top(), page), 0);
  ASSERT_EQ(page->drawing->procIndex, 8);
  ASSERT_EQ(PaintArea(0, 3, 0, 19, page), 0);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  krtdecode::PageBitmap got = DecodePage(EndJob());
  RefPage ref;
  ref.Init(64, 32);
  ref.Ink(0, 0, 1, 20);  // pixels 0..1 sample 0 (rounded: 0 and 0.5 -> 0, 1)
  // Mask 0x80 is pixel 0 and 0x30 covers pixels 2 and 3. Pixel 1 maps to 0.5, halfway between the
  // two samples, and is not checked.
  for (int y = 0; y < 20; ++y) EXPECT_EQ(got.Byte(y, 0) & 0x80, 0x80) << y;
  for (int y = 0; y < 20; ++y) EXPECT_EQ(got.Byte(y, 0) & 0x30, 0) << y;  // white samples
}

namespace {

// The same drawing printed in host-raster mode and in display-list mode.
class Printed : public Paths {
 protected:
  // Runs one whole job and returns its bytes. draw is called on a fresh page with default state,
  // so it has to set what it needs itself.
  std::vector<uint8_t> Job(WORD mode, LONG w, LONG h, SHORT bandRows, const std::function<void()>& draw) {
    StartJob();
    Open(w, h, bandRows, mode);
    draw();
    EXPECT_EQ(PGEClosePage(inst_), PGE_OK);
    End();
    return EndJob();
  }
  // The host-raster page serves as the reference; the display list is executed by DlPrinter and
  // must give the same bytes. draw runs twice, once per mode, and must do the same each time.
  void ExpectSamePage(LONG w, LONG h, SHORT bandRows, const std::function<void()>& draw) {
    const auto host = Job(PGE_MODE_HOSTRASTER, w, h, bandRows, draw);
    const auto dl = Job(1, w, h, bandRows, draw);
    krtdecode::PageBitmap ref = DecodePage(host);
    krtdecode::DlPrinter pr;
    // The width is passed in dwords, rounded up: 512 pixels give 16.
    pr.Begin(static_cast<size_t>((w + 31) / 32), static_cast<size_t>(bandRows), static_cast<size_t>(h));
    std::string err;
    ASSERT_TRUE(pr.Feed(Decode(dl), &err)) << err;
    // Counts nonblank bytes, because two empty pages would also be equal.
    size_t inked = 0;
    for (LONG y = 0; y < h; ++y)
      for (size_t c = 0; c < ref.bytesPerRow; ++c) {
        ASSERT_EQ(pr.page.Byte(y, c), ref.Byte(y, c)) << "row " << y << " byte " << c;
        inked += ref.Byte(y, c) != 0;
      }
    EXPECT_GT(inked, 0u);
  }
  // PaintSetup reads the current color, screen and logical function, so it is run anew for each
  // fill; a later state change has no part in an earlier fill.
  void Fill(LONG x0, LONG x1, LONG y0, LONG y1) {
    ASSERT_EQ(PaintSetup(nullptr, nullptr, Top(), Page()), 0);
    ASSERT_EQ(PaintArea(x0, x1, y0, y1, Page()), 0);
  }
  void Spans(LONG x0, LONG x1, LONG y0, LONG y1) {
    ASSERT_EQ(PaintSetup(nullptr, nullptr, Top(), Page()), 0);
    // Both ends vary from row to row so that spans start and end at many bit positions. For x0 =
    // 20, x1 = 230 and y = 32 the span runs from 24 to 228.
    for (LONG y = y0; y <= y1; ++y) ASSERT_EQ(PaintSpan(x0 + y % 7, x1 - y % 5, y, Page()), 0);
    ASSERT_EQ(FlushAllSpans(Page()), 0);
  }
};

}  // namespace

// Gray patterns, a user screen alone and combined with a gray, painted by
// rectangles and spans: the printer's page is the page drawn here. The
// combined tile is used in the last band only, so its download is written
// after the page's patterns were closed.
TEST_F(Printed, PatternsPrintAsDrawn) {
  ExpectSamePage(512, 80, 16, [&] {
    ASSERT_EQ(PGESetLogicalFunc(240, inst_), PGE_OK);  // the pattern alone
    PGERGB gray{90, 90, 90}, light{200, 200, 200};
    ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
    Fill(5, 200, 3, 40);
    ASSERT_EQ(PGESetColor(&light, inst_), PGE_OK);
    Spans(20, 230, 30, 50);
    static BYTE hatch[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    PGEBitmap tile{hatch, 8, 8, 1, 1, 0, 0};
    ASSERT_EQ(PGESetScreen(&tile, inst_), PGE_OK);
    PGERGB black{0, 0, 0};
    ASSERT_EQ(PGESetColor(&black, inst_), PGE_OK);
    // Black with a user screen paints the screen alone. With the gray set again below, screen and
    // gray are combined into one tile.
    Fill(100, 250, 50, 60);
    ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
    Fill(0, 255, 65, 79);
    ASSERT_EQ(PGESetLogicalFunc(0x5A, inst_), PGE_OK);  // pattern inverts the page
    // This fill and the spans after it overlap in rows 20 to 30. They are separate paints, so the
    // overlap is inverted twice, unlike overlapping spans within one paint.
    Fill(300, 450, 20, 70);
    Spans(200, 500, 5, 30);
  });
}

// Only the last band is drawn, with a combined tile: its download goes out
// with that band, after the page's patterns were closed.
TEST_F(Printed, CombinedTileLivesUntilTheLastBand) {
  ExpectSamePage(512, 80, 16, [&] {
    ASSERT_EQ(PGESetLogicalFunc(240, inst_), PGE_OK);
    static BYTE hatch[4] = {0x88, 0x44, 0x22, 0x11};
    PGEBitmap tile{hatch, 8, 4, 1, 1, 0, 0};
    ASSERT_EQ(PGESetScreen(&tile, inst_), PGE_OK);
    PGERGB gray{60, 60, 60};
    ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
    // With bands of 16 rows, rows 66 to 79 lie wholly in the fifth and last band, which starts at
    // row 64.
    Fill(0, 400, 66, 79);
  });
}

// Every pool block, state, tile and pattern of a page is gone with the page
// and the instance.
TEST_F(Paths, PageReleasesItsPathsAndTiles) {
  StartJob();
  // Counted after StartJob and before Open, so only what the instance and its page allocate is
  // measured.
  const LONG before = KrtGlobalLiveBlocks();
  Open(512, 128, 32, 1);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(PGERectPath(i, i, 5, 5, inst_), PGE_OK);
  PGESpan spans[] = {{1, 50}, {60, 90}};
  ASSERT_EQ(PGEScanLines(spans, 7, 2, inst_), PGE_OK);
  // This state is still pushed when the page is closed. Its dash array and its path have to be
  // released without a matching pop.
  ASSERT_EQ(PGEPushGState(inst_), PGE_OK);
  const LONG dash[] = {2, 3};
  ASSERT_EQ(PGESetLineDash(dash, 2, 1, inst_), PGE_OK);
  PGERGB gray{99, 99, 99};
  ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
  ASSERT_EQ(PaintSetup(nullptr, nullptr, Top(), Page()), 0);
  ASSERT_EQ(PaintArea(0, 300, 0, 100, Page()), 0);
  EXPECT_GT(PoolBlocks(Page()), 10);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  EXPECT_EQ(KrtGlobalLiveBlocks(), before);
}

// The block turns against a pixel-by-pixel turn, for sizes around the 8 x 8
// blocks, with garbage in the spare bits of the source rows.
TEST(Orientation, BlockTurnsMatchPixelTurns) {
  // The fixed seed makes each run use the same bits, so a reported pixel can be reproduced.
  std::mt19937 rng(7);
  for (LONG w : {1, 3, 8, 9, 17, 40}) {
    for (LONG h : {1, 2, 8, 13, 33}) {
      // One byte more than a row needs, so that a stride taken from the width instead of the
      // argument would read wrong rows.
      const LONG ss = (w + 7) / 8 + 1;
      std::vector<BYTE> src(static_cast<size_t>(ss) * h);
      for (auto& b : src) b = static_cast<BYTE>(rng());
      auto bit = [&](LONG x, LONG y) { return (src[y * ss + x / 8] >> (7 - x % 8)) & 1; };
      // A turn by a quarter swaps the sides, so its rows hold h pixels. Two spare bytes per row
      // give room to catch writes beyond the image.
      const LONG qs = (h + 7) / 8 + 2, hs = (w + 7) / 8 + 2;
      // The vectors start out zeroed, which the check for stray bits below relies on.
      std::vector<BYTE> q(static_cast<size_t>(qs) * w), t(static_cast<size_t>(qs) * w), r(static_cast<size_t>(hs) * h);
      RotateQuarter(src.data(), ss, w, h, q.data(), qs);
      RotateThreeQuarter(src.data(), ss, w, h, t.data(), qs);
      RotateHalf(src.data(), ss, w, h, r.data(), hs);
      auto at = [](const std::vector<BYTE>& v, LONG stride, LONG x, LONG y) {
        return (v[y * stride + x / 8] >> (7 - x % 8)) & 1;
      };
      for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
          // For a 3 x 2 source, pixel (0, 0) goes to (0, 2) by the quarter turn, (1, 0) by the
          // three-quarter turn and (2, 1) by the half turn.
          ASSERT_EQ(at(q, qs, y, w - 1 - x), bit(x, y)) << w << "x" << h << " quarter " << x << "," << y;
          ASSERT_EQ(at(t, qs, h - 1 - y, x), bit(x, y)) << w << "x" << h << " three-quarter " << x << "," << y;
          ASSERT_EQ(at(r, hs, w - 1 - x, h - 1 - y), bit(x, y)) << w << "x" << h << " half " << x << "," << y;
        }
      // Nothing lands outside the turned pixels.
      for (LONG y = 0; y < w; ++y)
        for (LONG x = h; x < qs * 8; ++x) {
          ASSERT_EQ(at(q, qs, x, y), 0);
          ASSERT_EQ(at(t, qs, x, y), 0);
        }
      for (LONG y = 0; y < h; ++y)
        for (LONG x = w; x < hs * 8; ++x) ASSERT_EQ(at(r, hs, x, y), 0);
    }
  }
}

// Gray images of every depth are screened pixel by pixel against the default
// screen, after the correction table; the printed plane holds levels 2 and 3.
TEST_F(Paths, GrayImagesScreenEveryDepth) {
  const DefaultScreen* scr = ChooseDefaultScreen(106, 600);
  // Each screen pixel has three threshold bytes, so a third of the row's bytes is the screen width
  // in pixels.
  const LONG sw = scr->bytesPerRow / 3;
  for (BYTE bpp : {1, 2, 4, 8}) {
    for (bool corrected : {false, true}) {
      constexpr LONG kW = 70, kH = 20;
      const LONG stride = (kW * bpp + 7) / 8;
      std::vector<BYTE> src(static_cast<size_t>(stride) * kH);
      std::mt19937 rng(bpp);
      for (auto& b : src) b = static_cast<BYTE>(rng());
      // Samples are packed from the high bit down. At 2 bits, pixel 5 starts at bit 10, so it is
      // byte 1 shifted right by 4. The value is then stretched to 0..255: 2 becomes 2 x 255 / 3 =
      // 170.
      auto value = [&](LONG x, LONG y) -> LONG {
        const BYTE* row = src.data() + y * stride;
        const LONG bit = x * bpp, v = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
        return v * 255 / ((1 << bpp) - 1);
      };
      StartJob();
      Open(128, 48, 16);
      PGEColorCurve curve{0, 255, 85, 170, 170, 85, 255, 0};  // inverts
      if (corrected) {
        ASSERT_EQ(PGESetColorCorrection(&curve, inst_), PGE_OK);
      }
      std::vector<BYTE> table;
      // Copied because the page is closed before the pixels are compared. An empty table stands
      // for no correction.
      if (Page()->correction) table.assign(Page()->correction, Page()->correction + 256);
      SourceDescriptor sd{src.data(), kW, kH, static_cast<SHORT>(stride), kRowsGray, bpp};
      // Device pixel (10, 5) reads source (0, 0), at one device pixel per sample.
      const LONG m[6] = {0x10000, 0, 0, 0x10000, -(10 << 16), -(5 << 16)};
      ASSERT_EQ(PaintSetup(&sd, m, Top(), Page()), 0);
      ASSERT_EQ(PaintArea(10, 10 + kW - 1, 5, 5 + kH - 1, Page()), 0);
      ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
      End();
      krtdecode::PageBitmap got = DecodePage(EndJob());
      int bad = 0;
      for (LONG y = 0; y < 48 && bad < 3; ++y)
        for (LONG x = 0; x < 128 && bad < 3; ++x) {
          int want = 0;
          if (x >= 10 && x < 10 + kW && y >= 5 && y < 5 + kH) {
            LONG g = value(x - 10, y - 5);
            if (!table.empty()) g = table[g];
            // The screen is anchored at the page origin, so it is indexed by the device position
            // and not by the position in the image. Its phase stays the same wherever an image is
            // placed.
            const BYTE* t = scr->thresholds + (y % scr->rows) * scr->bytesPerRow + 3 * (x % sw);
            // The corrected value decides: 0 is solid and 255 blank whatever the thresholds say,
            // otherwise the thresholds not below it are counted. Thresholds 62, 43 and 24 with a
            // gray of 40 give level 2, which prints.
            const int lv = g == 0 ? 3 : g == 255 ? 0 : (t[0] >= g) + (t[1] >= g) + (t[2] >= g);
            want = lv >= 2;
          }
          const int have = (got.Byte(y, x / 8) >> (7 - x % 8)) & 1;
          if (have != want) {
            ++bad;
            ADD_FAILURE() << int(bpp) << " bpp" << (corrected ? " corrected" : "") << ": pixel " << x << "," << y;
          }
        }
    }
  }
}

TEST_F(Paths, RoundedRectangles) {
  StartJob();
  Open();
  // A corner radius may be at most half the side, so 11 is refused for a width of 20. A zero
  // radius or zero width is refused too, and none of the three calls leaves anything in the path.
  EXPECT_EQ(PGERoundRectPath(0, 0, 20, 10, 11, 2, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGERoundRectPath(0, 0, 20, 10, 0, 2, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGERoundRectPath(0, 0, 0, 10, 1, 2, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(Top()->path.last, nullptr);
  ASSERT_EQ(PGERoundRectPath(10, 20, 20, 10, 10, 5, inst_), PGE_OK);  // rx = |width| / 2
  SubpathNode* s = Top()->path.last;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->closed, 1);
  // The path starts where the first corner ends on the starting side: x + rx = 10 + 10 = 20.
  EXPECT_EQ(s->startX, 20.0f);
  EXPECT_EQ(s->startY, 20.0f);
  EXPECT_EQ(Top()->currentX, 20.0f);
  EXPECT_GE(Segments(s), 8);
  EXPECT_NEAR(s->box.minX, 10.0f, 0.5);
  EXPECT_NEAR(s->box.maxX, 30.0f, 0.5);
  EXPECT_NEAR(s->box.maxY, 30.0f, 0.5);
  // Negative sizes extend left and up while the radii stay positive. The box reaches 100 - 40 =
  // 60, and the start is 100 - 8 = 92.
  ASSERT_EQ(PGERoundRectPath(100, 100, -40, -40, 8, 8, inst_), PGE_OK);
  EXPECT_NEAR(Top()->path.last->box.minX, 60.0f, 0.5);
  EXPECT_EQ(Top()->path.last->startX, 92.0f);
}

// A filled rounded rectangle covers the area of its sides and elliptic
// corners, under the identity and under a quarter turn.
TEST_F(Paths, RoundedRectangleFillsItsArea) {
  for (bool turned : {false, true}) {
    StartJob();
    Open(256, 256, 32);
    if (turned) {
      PGEMatrix m{0, 1, -1, 0, 200, 0};
      ASSERT_EQ(PGESetMatrix(&m, inst_), PGE_OK);
    }
    ASSERT_EQ(PGESetLogicalFunc(240, inst_), PGE_OK);
    ASSERT_EQ(PGERoundRectPath(20, 30, 120, 80, 30, 20, inst_), PGE_OK);
    ASSERT_EQ(PGEFill(PGE_FILL_WINDING, inst_), PGE_OK);
    ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
    End();
    krtdecode::PageBitmap got = DecodePage(EndJob());
    auto ink = [&](LONG x, LONG y) {
      if (turned) {  // caller (x, y) lands on device (200 - y, x)
        const LONG dx = 200 - y, dy = x;
        x = dx;
        y = dy;
      }
      return (got.Byte(y, x / 8) >> (7 - x % 8)) & 1;
    };
    long count = 0;
    for (size_t y = 0; y < 256; ++y)
      for (size_t x = 0; x < 256; ++x) count += (got.Byte(y, x / 8) >> (7 - x % 8)) & 1;
    // The rectangle less what its four corners lose: 9600 - 0.858 x 600, about 9085 pixels. The 3
    // percent margin allows for curve approximation and pixel rounding.
    const double area = 120.0 * 80.0 - (4.0 - 3.14159265) * 30.0 * 20.0;
    EXPECT_NEAR(static_cast<double>(count), area, area * 0.03) << turned;
    EXPECT_EQ(ink(80, 70), 1) << turned;   // the middle
    EXPECT_EQ(ink(22, 70), 1) << turned;   // the left side between the corners
    EXPECT_EQ(ink(80, 32), 1) << turned;   // the top side between the corners
    // The corner ellipse is centered on (50, 50) with radii 30 and 20. For (22, 32) the sum
    // (28/30)^2 + (18/20)^2 is about 1.68, above 1 and so outside. The point (137, 107) gives
    // about 1.53 at the opposite corner.
    EXPECT_EQ(ink(22, 32), 0) << turned;   // cut off by the corner
    EXPECT_EQ(ink(137, 107), 0) << turned;
  }
}

// A disposed page's combined tile is never read again: the next page of the
// job prints without touching it.
TEST_F(Printed, DisposedPageLeavesNoDanglingPattern) {
  StartJob();
  Open(512, 64, 16, 1);
  ASSERT_EQ(PGESetLogicalFunc(240, inst_), PGE_OK);
  static BYTE hatch[4] = {0x88, 0x44, 0x22, 0x11};
  PGEBitmap tile{hatch, 8, 4, 1, 1, 0, 0};
  ASSERT_EQ(PGESetScreen(&tile, inst_), PGE_OK);
  PGERGB gray{60, 60, 60};
  ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
  Fill(0, 400, 2, 40);
  // Disposing drops the page after its combined tile has been put to use, while the instance and
  // the job go on.
  ASSERT_EQ(PGEDisposePage(inst_), PGE_OK);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  ASSERT_EQ(PGESetLogicalFunc(240, inst_), PGE_OK);
  ASSERT_EQ(PGESetColor(&gray, inst_), PGE_OK);
  // No screen is set on this page, so the gray is painted without the hatch of the disposed page.
  Fill(0, 300, 2, 20);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  std::string err;
  std::vector<krtdecode::Item> items;
  // Only the structure of the stream is checked here, not its pixels.
  ASSERT_TRUE(krtdecode::DecodeStream(EndJob(), &items, &err)) << err;
}
