// Engine objects a driver is handed with a drawing call (clip regions,
// paths, brushes with their realisation, transforms) and the engine's own
// path drawing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engpath.h"
#include "platform/gdi/engsurf.h"

namespace {

// DDI path coordinates are fixed point with four fraction bits, so one pixel is 16 units: Fx(10,
// 2) gives {160, 32}. Bounds read back from a path are in the same units.
POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// Gathers a clip's rectangles in the order the given direction yields them. The buffer has room
// for a single rectangle, so a clip of three takes at least three calls and the enumeration's
// position between calls is exercised too.
std::vector<RECTL> EnumAll(CLIPOBJ* pco, ULONG dir) {
  std::vector<RECTL> out;
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, dir, 0);
  struct {
    ULONG c;
    RECTL r[1];
  } e;
  BOOL more;
  // The cap ends the loop if an enumeration keeps answering TRUE, so a fault fails the test
  // instead of hanging it.
  int calls = 0;
  // The rectangles are appended before the result is tested, because the call that returns FALSE
  // may still deliver the last one. A plain while loop on the result would lose it.
  do {
    more = CLIPOBJ_bEnum(pco, sizeof e, reinterpret_cast<ULONG*>(&e));
    for (ULONG i = 0; i < e.c; ++i) out.push_back(e.r[i]);
    ++calls;
  } while (more && calls < 100);
  return out;
}

TEST(ClipObj, ComplexityBoundsEnumerationAndPath) {
  RECTL page{0, 0, 100, 50};
  // With no rectangles the clip is trivial and takes its bounds from the page rectangle.
  CLIPOBJ* none = KrtClipCreate(nullptr, 0, &page);
  EXPECT_EQ(none->iDComplexity, DC_TRIVIAL);
  EXPECT_EQ(none->rclBounds.right, 100);
  RECTL one{5, 6, 20, 30};
  CLIPOBJ* rect = KrtClipCreate(&one, 1, nullptr);
  EXPECT_EQ(rect->iDComplexity, DC_RECT);
  EXPECT_NE(rect->iUniq, none->iUniq);
  // The rectangles are deliberately out of order. CD_RIGHTDOWN has to yield left edges 0, 20 and
  // 50, although the one at 50 comes first here, and the bounds must span all three: 0 to 60
  // across and down to 20.
  const RECTL many[3] = {{50, 10, 60, 20}, {0, 0, 10, 5}, {20, 0, 30, 5}};
  CLIPOBJ* cx = KrtClipCreate(many, 3, nullptr);
  EXPECT_EQ(cx->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(cx->iMode, TC_RECTANGLES);
  EXPECT_EQ(cx->rclBounds.left, 0);
  EXPECT_EQ(cx->rclBounds.right, 60);
  EXPECT_EQ(cx->rclBounds.bottom, 20);
  // The limit of 2 is below the three rectangles held, so the count comes back as 0xFFFFFFFF
  // instead of a number.
  EXPECT_EQ(CLIPOBJ_cEnumStart(cx, TRUE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
  // One rectangle per call; the last real answer says more follow only
  // when they do, and a further call answers with none.
  CLIPOBJ_cEnumStart(cx, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  struct {
    ULONG c;
    RECTL r[1];
  } e;
  EXPECT_TRUE(CLIPOBJ_bEnum(cx, sizeof e, reinterpret_cast<ULONG*>(&e)));
  EXPECT_EQ(e.r[0].left, 0);
  EXPECT_TRUE(CLIPOBJ_bEnum(cx, sizeof e, reinterpret_cast<ULONG*>(&e)));
  EXPECT_EQ(e.r[0].left, 20);
  EXPECT_FALSE(CLIPOBJ_bEnum(cx, sizeof e, reinterpret_cast<ULONG*>(&e)));
  EXPECT_EQ(e.c, 1u);
  EXPECT_EQ(e.r[0].left, 50);
  EXPECT_FALSE(CLIPOBJ_bEnum(cx, sizeof e, reinterpret_cast<ULONG*>(&e)));
  EXPECT_EQ(e.c, 0u);
  // Going upward, the lowest rectangle comes first, which is the one whose top is 10.
  EXPECT_EQ(EnumAll(cx, CD_RIGHTUP).front().top, 10);
  // A buffer too small for even the count is refused.
  ULONG tiny = 7;
  EXPECT_FALSE(CLIPOBJ_bEnum(cx, 2, &tiny));

  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(cx);
  ASSERT_NE(ppo, nullptr);
  EXPECT_EQ(ppo->cCurves, 3u);
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  EXPECT_EQ(b.xRight, 60 * 16);
  EXPECT_EQ(b.yBottom, 20 * 16);
  // The path is the caller's to delete. The clip stays usable afterwards, as the clone taken from
  // it next shows.
  EngDeletePath(ppo);
  // A clone keeps its source's iUniq because it describes the same region, whereas two clips
  // created separately get different values.
  CLIPOBJ* again = KrtClipClone(cx);
  EXPECT_EQ(again->iUniq, cx->iUniq);
  EXPECT_EQ(EnumAll(again, CD_ANY).size(), 3u);
  for (CLIPOBJ* c : {none, rect, cx, again}) KrtClipDelete(c);
}

TEST(PathObj, RecordsBoundsAndFlags) {
  // Taken before the path exists, so the comparison at the end shows that the two deletes lowered
  // the count exactly once.
  const LONG live = KrtPathLiveCount();
  PATHOBJ* ppo = KrtPathCreate();
  const POINTFIX a[3] = {Fx(1, 2), Fx(10, 2), Fx(10, 8)};
  // The control point at y = -3 lies outside the other points. The bounds cover control points,
  // not just the drawn curve, so the top comes out as -3 * 16 = -48.
  const POINTFIX bz[3] = {Fx(12, 9), Fx(14, -3), Fx(1, 2)};
  ASSERT_TRUE(KrtPathAddRecord(ppo, PD_BEGINSUBPATH, a, 3));
  ASSERT_TRUE(KrtPathAddRecord(ppo, PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, bz, 3));
  EXPECT_EQ(ppo->fl & PO_BEZIERS, static_cast<FLONG>(PO_BEZIERS));
  EXPECT_GE(ppo->cCurves, 1u);
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  // The return value tells whether another record follows, not whether this one is filled. With
  // two records the answers are TRUE with data, FALSE with data, then FALSE with a count of 0.
  EXPECT_TRUE(PATHOBJ_bEnum(ppo, &pd));
  EXPECT_EQ(pd.count, 3u);
  EXPECT_EQ(pd.flags, static_cast<FLONG>(PD_BEGINSUBPATH));
  EXPECT_FALSE(PATHOBJ_bEnum(ppo, &pd));
  EXPECT_EQ(pd.count % 3, 0u);
  EXPECT_EQ(pd.pptfx[1].y, -3 * 16);
  EXPECT_FALSE(PATHOBJ_bEnum(ppo, &pd));
  EXPECT_EQ(pd.count, 0u);
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  EXPECT_EQ(b.xLeft, 16);
  EXPECT_EQ(b.yTop, -48);
  EXPECT_EQ(b.xRight, 14 * 16);
  // Setting flags replaces the old ones: PO_BEZIERS, set by the Bezier record, is gone afterwards.
  KrtPathSetFlags(ppo, PO_ELLIPSE);
  EXPECT_EQ(ppo->fl, static_cast<FLONG>(PO_ELLIPSE));
  EngDeletePath(ppo);
  EngDeletePath(ppo);  // a second delete is ignored
  EXPECT_EQ(KrtPathLiveCount(), live);
  EXPECT_FALSE(KrtPathAddRecord(ppo, 0, a, 1));
}

TEST(XformObj, KindAndEntries) {
  // The matrices are an identity, a scale by 2 and 3, and a quarter turn. The turn has
  // off-diagonal entries, so it must be reported as general.
  XFORMOBJ id = KrtXformMake(1, 0, 0, 1), sc = KrtXformMake(2, 0, 0, 3), ro = KrtXformMake(0, 1, -1, 0);
  XFORM xf{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&id, &xf), static_cast<ULONG>(GX_IDENTITY));
  EXPECT_EQ(XFORMOBJ_iGetXform(&sc, &xf), static_cast<ULONG>(GX_SCALE));
  EXPECT_FLOAT_EQ(xf.eM22, 3.0f);
  // The matrix pointer may be null when just the kind is wanted; a null transform object gives the
  // error value instead.
  EXPECT_EQ(XFORMOBJ_iGetXform(&ro, nullptr), static_cast<ULONG>(GX_GENERAL));
  EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, &xf), 0xFFFFFFFFu);
}

// A driver that realises brushes: a 4-byte record holding the hatch index.
ULONG g_lastHatch = 0;
// The record holds two ULONGs, the hatch index and the second colour of the translation. It is
// allocated through the brush, so the driver never frees it. Anything but a two-entry translation
// is refused, which makes a successful realisation also prove that the engine passed both colours.
BOOL RealizeHatch(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
  auto* p = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 8));
  if (p == nullptr || pxlo == nullptr || pxlo->cEntries != 2) return FALSE;
  p[0] = iHatch;
  p[1] = pxlo->pulXlate[1];
  g_lastHatch = iHatch;
  return TRUE;
}
BOOL RealizeRefuse(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) { return FALSE; }

// The surface leads to the device and the device to the driver table, which is how the engine
// finds DrvRealizeBrush. These are pointers into the object itself, so a copy would still refer to
// the original's members.
struct FakeDevice {
  KRT_DDI_DRIVER drv{};
  KRT_DDI_PDEV pdev{};
  SURFOBJ so{};
  FakeDevice() {
    pdev.driver = &drv;
    so.hdev = KrtDdiDeviceHandle(&pdev);
  }
};

TEST(BrushObj, RealizedOnceThroughTheDriverAndFreedWithTheBrush) {
  FakeDevice dev;
  dev.drv.pfn[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(&RealizeHatch);
  BRUSHOBJ* solid = KrtBrushCreateSolid(0x123456);
  EXPECT_EQ(solid->iSolidColor, 0x123456u);
  KrtBrushSetTarget(solid, &dev.so);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr);  // solid brushes need none
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_CROSS, 0x0000FF, 0xFFFFFF);
  EXPECT_EQ(hatch->iSolidColor, 0xFFFFFFFFu);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch), nullptr);  // no target yet
  KrtBrushSetTarget(hatch, &dev.so);
  auto* rb = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(hatch));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb[0], static_cast<ULONG>(HS_CROSS));
  EXPECT_EQ(rb[1], 0x0000FFu);
  // The second request returns the same record without calling the driver again. The count of 1
  // below also shows that the earlier request without a target was not counted.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch), rb);
  EXPECT_EQ(KrtBrushRealizeCount(hatch), 1u);
  // Cross hatch: line colour on row 3 and column 0 of each 8 x 8 cell.
  EXPECT_EQ(KrtBrushColorAt(hatch, 0, 5, POINTL{0, 0}), 0x0000FFu);
  EXPECT_EQ(KrtBrushColorAt(hatch, 5, 3, POINTL{0, 0}), 0x0000FFu);
  EXPECT_EQ(KrtBrushColorAt(hatch, 5, 5, POINTL{0, 0}), 0xFFFFFFu);
  // The origin is subtracted before the cell is looked up: (6, 5) less (1, 0) is (5, 5), which
  // lies off both lines.
  EXPECT_EQ(KrtBrushColorAt(hatch, 6, 5, POINTL{1, 0}), 0xFFFFFFu);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(hatch, 0), nullptr);
  // The first hatch already keeps its record, so a fresh brush is needed to reach the refusing
  // driver.
  dev.drv.pfn[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(&RealizeRefuse);
  BRUSHOBJ* other = KrtBrushCreateHatch(HS_HORIZONTAL, 0, 0xFFFFFF);
  KrtBrushSetTarget(other, &dev.so);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(other), nullptr);
  // The hatch styles run from 0 to 5, so 6 is the first value out of range.
  EXPECT_EQ(KrtBrushCreateHatch(6, 0, 0), nullptr);
  for (BRUSHOBJ* b : {solid, hatch, other}) KrtBrushDelete(b);
}

TEST(BrushObj, PatternColoursThroughTheTable) {
  HBITMAP bm = EngCreateBitmap(SIZEL{8, 2}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  static_cast<BYTE*>(so->pvScan0)[0] = 0x80;  // (0, 0) set
  const ULONG colors[2] = {0x00FF00, 0x0000FF};
  BRUSHOBJ* pat = KrtBrushCreatePattern(so, colors, 2);
  ASSERT_NE(pat, nullptr);
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));  // the brush keeps a copy
  // Reading the brush and realising it take no lock that outlives them;
  // the copy's own lock goes with the brush.
  const LONG locked = KrtEngLockedCount(), deletedLocked = KrtEngDeletedLockedCount();
  EXPECT_EQ(KrtBrushColorAt(pat, 0, 0, POINTL{0, 0}), 0x0000FFu);
  // The 8 x 2 pattern repeats both ways, so (8, 2) falls on its pixel (0, 0) again.
  EXPECT_EQ(KrtBrushColorAt(pat, 8, 2, POINTL{0, 0}), 0x0000FFu);
  EXPECT_EQ(KrtBrushColorAt(pat, 1, 0, POINTL{0, 0}), 0x00FF00u);
  // With the origin at (1, 0), page pixel (1, 0) takes pattern pixel (0, 0), the set one.
  EXPECT_EQ(KrtBrushColorAt(pat, 1, 0, POINTL{1, 0}), 0x0000FFu);
  FakeDevice dev;
  dev.drv.pfn[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(&RealizeHatch);
  KrtBrushSetTarget(pat, &dev.so);
  EXPECT_NE(BRUSHOBJ_pvGetRbrush(pat), nullptr);
  EXPECT_EQ(KrtEngLockedCount(), locked);
  KrtBrushDelete(pat);
  EXPECT_EQ(KrtEngLockedCount(), locked - 1);
  EXPECT_EQ(KrtEngDeletedLockedCount(), deletedLocked);
}

// Builds a closed rectangle in whole pixels as a single record. The caller deletes the path.
PATHOBJ* Box(LONG l, LONG t, LONG r, LONG b) {
  PATHOBJ* ppo = KrtPathCreate();
  const POINTFIX p[4] = {Fx(l, t), Fx(r, t), Fx(r, b), Fx(l, b)};
  KrtPathAddRecord(ppo, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, p, 4);
  return ppo;
}

BYTE At(SURFOBJ* so, LONG x, LONG y) { return static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + x]; }

TEST(EngPath, FillsStrokesAndClipsIntoBitmaps) {
  HBITMAP bm = EngCreateBitmap(SIZEL{40, 40}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  EngEraseSurface(so, nullptr, 0xFF);
  PATHOBJ* box = Box(10, 10, 20, 20);
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  // A mix holds a raster operation in each byte, foreground low and background high. 0x0D is a
  // plain copy of the pen and 0x07 is XOR.
  EXPECT_TRUE(EngFillPath(so, box, nullptr, black, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(At(so, 10, 10), 0);
  EXPECT_EQ(At(so, 19, 19), 0);
  EXPECT_EQ(At(so, 20, 20), 0xFF);  // right and bottom edges are outside
  EXPECT_EQ(At(so, 9, 10), 0xFF);
  // A white XOR pen inverts: black becomes white, then black again.
  BRUSHOBJ* white = KrtBrushCreateSolid(0xFFFFFF);
  EXPECT_TRUE(EngFillPath(so, box, nullptr, white, nullptr, 0x0707, FP_ALTERNATEMODE));
  EXPECT_EQ(At(so, 15, 15), 0xFF);
  EXPECT_TRUE(EngFillPath(so, box, nullptr, white, nullptr, 0x0707, FP_ALTERNATEMODE));
  EXPECT_EQ(At(so, 15, 15), 0);
  // A stroke through a two-rectangle clip lands only inside it.
  EngEraseSurface(so, nullptr, 0xFF);
  const RECTL parts[2] = {{0, 0, 15, 40}, {30, 0, 40, 40}};
  CLIPOBJ* clip = KrtClipCreate(parts, 2, nullptr);
  PATHOBJ* line = KrtPathCreate();
  const POINTFIX l[2] = {Fx(2, 5), Fx(38, 5)};
  KrtPathAddRecord(line, PD_BEGINSUBPATH | PD_ENDSUBPATH, l, 2);
  // With the flags left zero the line is cosmetic, so its width is read as the integer member, in
  // pixels, not as a float.
  LINEATTRS la{};
  la.elWidth.l = 1;
  EXPECT_TRUE(EngStrokePath(so, line, clip, nullptr, black, nullptr, &la, 0x0D0D));
  // The line runs from x = 2 to 38. Pixels 5 and 35 lie in the clip's two parts and 20 in the gap
  // between 15 and 30; row 7 shows that the stroke stays thin.
  EXPECT_EQ(At(so, 5, 5), 0);
  EXPECT_EQ(At(so, 20, 5), 0xFF);
  EXPECT_EQ(At(so, 35, 5), 0);
  EXPECT_EQ(At(so, 5, 7), 0xFF);
  EXPECT_FALSE(EngFillPath(so, nullptr, nullptr, black, nullptr, 0x0D0D, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  for (PATHOBJ* p : {box, line}) EngDeletePath(p);
  KrtClipDelete(clip);
  KrtBrushDelete(black);
  KrtBrushDelete(white);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

// The leftmost pixel is the byte's high bit: x = 10 is in byte 1, shifted down by 5.
bool BitAt(const SURFOBJ* so, LONG x, LONG y) {
  return (static_cast<const BYTE*>(so->pvScan0)[y * so->lDelta + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// Runs of a fill start and end inside bytes, on byte edges and within one
// byte: on 1 bpp each run's pixels take the brush (or its mix with what is
// there) and no pixel beside the run changes; the dots of a gray, hatch or
// pattern brush are the page's whatever the run's ends and the brush
// origin.
TEST(EngPath, FillRunsOnOneBppKeepTheirEdges) {
  const LONG W = 72, H = 4;
  HBITMAP bm = EngCreateBitmap(SIZEL{W, H}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  HBITMAP ref = EngCreateBitmap(SIZEL{W, H}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  SURFOBJ* whole = EngLockSurface(reinterpret_cast<HSURF>(ref));
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  BRUSHOBJ* white = KrtBrushCreateSolid(0xFFFFFF);
  BRUSHOBJ* gray = KrtBrushCreateSolid(0x707070);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_DIAGCROSS, 0x202020, 0xD0D0D0);
  // Pattern brushes 8 and 3 pixels wide: two gray levels by the pixel.
  auto pattern = [](LONG w) {
    HBITMAP pb = EngCreateBitmap(SIZEL{w, 2}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* ps = EngLockSurface(reinterpret_cast<HSURF>(pb));
    for (LONG y = 0; y < 2; ++y)
      for (LONG x = 0; x < w; ++x) static_cast<BYTE*>(ps->pvScan0)[y * ps->lDelta + x] = static_cast<BYTE>((x * 3 + y) % 4 * 80);
    // Without a colour table the 8 bpp values act as gray levels. The brush keeps its own copy, so
    // the source can be deleted at once.
    BRUSHOBJ* b = KrtBrushCreatePattern(ps, nullptr, 0);
    EngDeleteSurface(reinterpret_cast<HSURF>(pb));
    return b;
  };
  BRUSHOBJ* wide = pattern(8);
  // A width of 3 does not divide 8, so the pattern falls differently on successive bytes.
  BRUSHOBJ* odd = pattern(3);
  // Each row starts with its own mix of bits, so a changed neighbour shows.
  auto seed = [&](SURFOBJ* s) {
    for (LONG y = 0; y < H; ++y)
      for (LONG i = 0; i < W / 8; ++i) static_cast<BYTE*>(s->pvScan0)[y * s->lDelta + i] = static_cast<BYTE>(0x5A ^ (i * 37 + y));
  };
  // Half-open pixel ranges: across a byte edge, one whole byte, one pixel, the full row, inside
  // one byte, whole bytes with partial ends, and whole bytes alone.
  const struct {
    LONG l, r;
  } runs[] = {{3, 13}, {8, 16}, {5, 6}, {0, W}, {1, 7}, {15, 57}, {16, 64}};
  const struct {
    BRUSHOBJ* brush;
    ULONG mix;
  } cases[] = {{black, 0x0D0D}, {white, 0x0D0D}, {white, 0x0707}, {black, 0x0404}, {gray, 0x0D0D}, {gray, 0x0707},
                 {hatch, 0x0D0D}, {hatch, 0x0707}, {wide, 0x0D0D}, {odd, 0x0D0D}};
  for (const POINTL org : {POINTL{0, 0}, POINTL{3, 1}})
    for (const auto& c : cases)
      for (const auto& run : runs) {
        // Both surfaces restart from the same bits, because an XOR mix depends on what is already
        // there and the whole-page fill serves as the reference.
        seed(so);
        seed(whole);
        PATHOBJ* box = Box(run.l, 0, run.r, H);
        PATHOBJ* all = Box(0, 0, W, H);
        POINTL o = org;
        ASSERT_TRUE(EngFillPath(so, box, nullptr, c.brush, &o, c.mix, FP_ALTERNATEMODE));
        ASSERT_TRUE(EngFillPath(whole, all, nullptr, c.brush, &o, c.mix, FP_ALTERNATEMODE));
        for (LONG y = 0; y < H; ++y)
          for (LONG x = 0; x < W; ++x) {
            const bool inside = x >= run.l && x < run.r;
            // Recomputes the seeded bit. The seed was cut to a byte when stored, but the shift of
            // at most 7 reads just the low eight bits, so no cast is needed here.
            const bool before = ((0x5A ^ ((x >> 3) * 37 + y)) >> (7 - (x & 7))) & 1;
            ASSERT_EQ(BitAt(so, x, y), inside ? BitAt(whole, x, y) : before)
                << "run " << run.l << ".." << run.r << " mix " << c.mix << " at " << x << "," << y;
          }
        EngDeletePath(box);
        EngDeletePath(all);
      }
  // Black copies to 0 and white XOR inverts, bit for bit.
  seed(so);
  PATHOBJ* box = Box(3, 0, 13, H);
  ASSERT_TRUE(EngFillPath(so, box, nullptr, white, nullptr, 0x0707, FP_ALTERNATEMODE));
  for (LONG x = 3; x < 13; ++x) EXPECT_NE(BitAt(so, x, 1), (((0x5A ^ ((x >> 3) * 37 + 1)) >> (7 - (x & 7))) & 1) != 0);
  // No new seed is needed, since a copy ignores the inverted bits left by the fill before it.
  ASSERT_TRUE(EngFillPath(so, box, nullptr, black, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  for (LONG x = 3; x < 13; ++x) EXPECT_FALSE(BitAt(so, x, 2));
  EngDeletePath(box);
  for (BRUSHOBJ* b : {black, white, gray, hatch, wide, odd}) KrtBrushDelete(b);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  EngDeleteSurface(reinterpret_cast<HSURF>(ref));
}

// A driver that takes the engine's drawing of a device surface back.
RECTL g_copied{};
LONG g_blackPixels = 0;
// Stands in for the driver's DrvCopyBits and records its last call in globals, since the callback
// has no context argument. It reads the first byte of each three-byte pixel, so the source must be
// 24 bpp, and it scans the whole source, not just the copied rectangle.
BOOL CopyBits(SURFOBJ*, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* prcl, POINTL*) {
  g_copied = *prcl;
  g_blackPixels = 0;
  for (LONG y = 0; y < src->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < src->sizlBitmap.cx; ++x)
      if (static_cast<BYTE*>(src->pvScan0)[y * src->lDelta + 3 * x] == 0) ++g_blackPixels;
  return TRUE;
}

TEST(EngPath, DeviceSurfaceGoesThroughCopyBits) {
  KRT_DDI_DRIVER drv{};
  drv.pfn[INDEX_DrvCopyBits] = reinterpret_cast<PFN>(&CopyBits);
  KRT_DDI_PDEV pdev{};
  pdev.driver = &drv;
  HSURF hs = EngCreateDeviceSurface(nullptr, SIZEL{200, 100}, BMF_24BPP);
  SURFOBJ* so = EngLockSurface(hs);
  PATHOBJ* box = Box(10, 20, 30, 25);
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  // Without DrvCopyBits hooked the engine cannot draw there.
  ASSERT_TRUE(EngAssociateSurface(hs, KrtDdiDeviceHandle(&pdev), HOOK_FILLPATH));
  // The driver table already holds CopyBits, so it is the missing hook flag alone that makes this
  // fail.
  EXPECT_FALSE(EngFillPath(so, box, nullptr, black, nullptr, 0x0D0D, 1));
  ASSERT_TRUE(EngAssociateSurface(hs, KrtDdiDeviceHandle(&pdev), HOOK_FILLPATH | HOOK_COPYBITS));
  EXPECT_TRUE(EngFillPath(so, box, nullptr, black, nullptr, 0x0D0D, 1));
  // The copied rectangle may be larger than the box, so its edges are checked loosely. The black
  // pixels must be exact: 20 across by 5 down is 100.
  EXPECT_LE(g_copied.left, 10);
  EXPECT_GE(g_copied.right, 30);
  EXPECT_EQ(g_blackPixels, 20 * 5);
  EngDeletePath(box);
  KrtBrushDelete(black);
  EngDeleteSurface(hs);
}

}  // namespace
