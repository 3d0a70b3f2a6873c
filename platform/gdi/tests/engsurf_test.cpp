// Engine surfaces and journals: bitmap layout and size limit, erasing, and
// a journal played band by band drawing the same bits as the whole page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/cairomask.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/engsurf.h"

namespace {

SURFOBJ* Lock(HBITMAP bm) { return EngLockSurface(reinterpret_cast<HSURF>(bm)); }

bool Bit(const SURFOBJ* so, LONG x, LONG y) {
  const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(so->lDelta) * y;
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

TEST(EngSurface, BitmapLayoutAndLimit) {
  LONG before = KrtEngSurfaceCount();
  HBITMAP top = EngCreateBitmap(SIZEL{33, 5}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  HBITMAP bottom = EngCreateBitmap(SIZEL{33, 5}, 0, BMF_1BPP, 0, nullptr);
  ASSERT_TRUE(top && bottom);
  SURFOBJ* t = Lock(top);
  SURFOBJ* b = Lock(bottom);
  EXPECT_EQ(t->lDelta, 8);  // rows are DWORD-aligned
  EXPECT_EQ(t->pvScan0, t->pvBits);
  EXPECT_EQ(b->lDelta, -8);
  EXPECT_EQ(static_cast<BYTE*>(b->pvScan0), static_cast<BYTE*>(b->pvBits) + 32);
  EXPECT_EQ(KrtEngSurfaceCount(), before + 2);

  KrtEngSetBitmapLimit(1000);
  SetLastError(0);
  EXPECT_EQ(EngCreateBitmap(SIZEL{8000, 2}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HBITMAP small = EngCreateBitmap(SIZEL{8000, 1}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  EXPECT_NE(small, nullptr);
  KrtEngSetBitmapLimit(0);
  EXPECT_EQ(EngCreateBitmap(SIZEL{0, 2}, 0, BMF_1BPP, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{2, 2}, 0, 99, 0, nullptr), nullptr);

  EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(top)));
  EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bottom)));
  EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(small)));
  EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(small)));
  EXPECT_EQ(KrtEngSurfaceCount(), before);
}

TEST(EngSurface, EraseKeepsBitsOutsideTheRectangle) {
  HBITMAP bm = EngCreateBitmap(SIZEL{40, 3}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = Lock(bm);
  RECTL r{3, 1, 29, 2};
  ASSERT_TRUE(EngEraseSurface(so, &r, 1));
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 40; ++x) EXPECT_EQ(Bit(so, x, y), y == 1 && x >= 3 && x < 29) << x << "," << y;
  RECTL all{-5, -5, 100, 100};  // clipped to the surface
  ASSERT_TRUE(EngEraseSurface(so, &all, 1));
  EXPECT_TRUE(Bit(so, 39, 2));
  EXPECT_FALSE(EngEraseSurface(nullptr, &r, 1));
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

// A page of shapes, text and an image drawn once into a whole page and
// once recorded in a journal and played into quarter-page bands.
TEST(EngJournal, BandsDrawTheWholePage) {
  const LONG W = 300, H = 200;
  std::vector<KrtDrawOp> ops;
  KrtDrawOp rect;
  rect.kind = KRT_DRAW_RECT;
  rect.rect = RECTL{10, 45, 120, 160};
  rect.fillGray = 128;
  ops.push_back(rect);
  KrtDrawOp curve;
  curve.kind = KRT_DRAW_PATH;
  curve.path = {{5.5, 190.5, KRT_PT_MOVE}, {80, 0, KRT_PT_BEZIER}, {200, 220, KRT_PT_BEZIER}, {295, 20, KRT_PT_BEZIER}};
  curve.penWidth = 3;
  ops.push_back(curve);
  KrtDrawOp poly;
  poly.kind = KRT_DRAW_PATH;
  poly.path = {{150, 40, KRT_PT_MOVE}, {280, 90, KRT_PT_LINE}, {170, 180, KRT_PT_LINE}, {0, 0, KRT_PT_CLOSE}};
  poly.fill = TRUE;
  poly.fillGray = 60;
  ops.push_back(poly);
  KrtDrawOp text;
  text.kind = KRT_DRAW_TEXT;
  text.x = 20;
  text.y = 40;
  text.text = u"Band";
  text.lf.lfHeight = -30;
  text.rect = RECTL{20, 40, 120, 80};
  ops.push_back(text);
  KrtDrawOp img;
  img.kind = KRT_DRAW_IMAGE;
  img.rect = RECTL{200, 100, 290, 195};
  img.imageWidth = 16;
  img.imageHeight = 16;
  img.imageStride = 16;
  img.imageBpp = 8;
  for (int i = 0; i < 256; ++i) img.image.push_back(static_cast<BYTE>(i));
  ops.push_back(img);

  HBITMAP whole = EngCreateBitmap(SIZEL{W, H}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* ws = Lock(whole);
  EngEraseSurface(ws, nullptr, 1);
  for (const KrtDrawOp& op : ops) ASSERT_TRUE(KrtEngDispatch(ws, op, POINTL{0, 0}, nullptr));

  HSURF journal = EngCreateJournal(SIZEL{W, H}, BMF_1BPP);
  SURFOBJ* js = EngLockSurface(journal);
  ASSERT_TRUE(EngStartBandPage(js));
  for (const KrtDrawOp& op : ops) ASSERT_TRUE(KrtEngDispatch(js, op, POINTL{0, 0}, nullptr));
  EXPECT_EQ(KrtEngJournalCount(journal), ops.size());

  const LONG bandH = 64;  // the last band is cut short by the page
  HBITMAP band = EngCreateBitmap(SIZEL{W, bandH}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* bs = Lock(band);
  ULONG plays = KrtEngPlayCount();
  size_t differ = 0, black = 0;
  for (LONG top = 0; top < H; top += bandH) {
    EngEraseSurface(bs, nullptr, 1);
    RECTL rc{0, top, W, top + bandH < H ? top + bandH : H};
    ASSERT_TRUE(EngPlayJournal(bs, js, &rc));
    for (LONG y = top; y < rc.bottom; ++y)
      for (LONG x = 0; x < W; ++x) {
        differ += Bit(bs, x, y - top) != Bit(ws, x, y);
        black += !Bit(ws, x, y);
      }
  }
  EXPECT_EQ(KrtEngPlayCount() - plays, 4u);
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(black, 5000u);  // the page is not blank
  // A band rectangle that is empty is refused.
  RECTL empty{0, 10, W, 10};
  EXPECT_FALSE(EngPlayJournal(bs, js, &empty));
  // A new page forgets the old one.
  ASSERT_TRUE(EngStartBandPage(js));
  EXPECT_EQ(KrtEngJournalCount(journal), 0u);
  EngDeleteSurface(journal);
  EngDeleteSurface(reinterpret_cast<HSURF>(band));
  EngDeleteSurface(reinterpret_cast<HSURF>(whole));
}

TEST(EngDraw, RectangleAndGrayAreExact) {
  HBITMAP bm = EngCreateBitmap(SIZEL{64, 16}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = Lock(bm);
  EngEraseSurface(so, nullptr, 1);
  KrtDrawOp r;
  r.kind = KRT_DRAW_RECT;
  r.rect = RECTL{3, 2, 13, 6};
  r.fillGray = 0;
  ASSERT_TRUE(KrtEngDrawOp(so, r, POINTL{0, 0}, nullptr));
  r.rect = RECTL{16, 0, 64, 16};
  r.fillGray = 128;  // half the screen's cells black
  ASSERT_TRUE(KrtEngDrawOp(so, r, POINTL{0, 0}, nullptr));
  int halfBlack = 0;
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 64; ++x) {
      if (x < 16) EXPECT_EQ(!Bit(so, x, y), x >= 3 && x < 13 && y >= 2 && y < 6) << x << "," << y;
      else halfBlack += !Bit(so, x, y);
    }
  EXPECT_EQ(halfBlack, 48 * 16 / 2);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

// The page area a request may touch: a closed figure's close marker holds
// no point, so it does not pull the area to the page's corner.
TEST(EngDraw, PathBoundsHoldOnlyThePathsPoints) {
  const struct {
    std::vector<KrtPathPoint> path;
    LONG pen;
    RECTL want;
  } cases[] = {
      {{{500, 600, KRT_PT_MOVE}, {540, 600, KRT_PT_LINE}, {520, 650, KRT_PT_LINE}, {0, 0, KRT_PT_CLOSE}}, 0,
       {498, 598, 542, 652}},
      {{{500, 600, KRT_PT_MOVE}, {540, 600, KRT_PT_LINE}, {0, 0, KRT_PT_CLOSE},
        {700, 900, KRT_PT_MOVE}, {710, 905, KRT_PT_LINE}, {0, 0, KRT_PT_CLOSE}}, 2,
       {490, 590, 720, 915}},
      {{{0, 0, KRT_PT_CLOSE}, {300, 200, KRT_PT_MOVE}, {310, 250, KRT_PT_LINE}}, 0, {298, 198, 312, 252}},
      {{{0, 0, KRT_PT_CLOSE}}, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    KrtDrawOp op;
    op.kind = KRT_DRAW_PATH;
    op.path = c.path;
    op.penWidth = c.pen;
    const RECTL b = KrtEngOpBounds(op);
    EXPECT_EQ(b.left, c.want.left);
    EXPECT_EQ(b.top, c.want.top);
    EXPECT_EQ(b.right, c.want.right);
    EXPECT_EQ(b.bottom, c.want.bottom);
  }
}

// Gray areas are laid on a run at a time: a rectangle whose edges fall
// inside bytes, on byte edges or within one byte gets the dots of the same
// gray over the whole page, in a band moved on the page too, and nothing
// beside it changes.
TEST(EngDraw, GrayRunsMatchTheWholePage) {
  const LONG W = 80, H = 12;
  // The page holds every band moved on it.
  HBITMAP pageBm = EngCreateBitmap(SIZEL{W + 16, H + 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  HBITMAP bandBm = EngCreateBitmap(SIZEL{W, H}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* page = Lock(pageBm);
  SURFOBJ* band = Lock(bandBm);
  const RECTL rects[] = {{3, 1, 13, 5}, {8, 0, 16, 12}, {5, 2, 6, 3}, {15, 4, 57, 9}, {0, 0, 80, 12}};
  const POINTL shifts[] = {{0, 0}, {3, 5}, {11, 2}};
  for (BYTE gray : {BYTE{0}, BYTE{60}, BYTE{128}, BYTE{200}, BYTE{255}}) {
    KrtDrawOp all;
    all.kind = KRT_DRAW_RECT;
    all.rect = RECTL{-20, -20, W + 40, H + 40};
    all.fillGray = gray;
    EngEraseSurface(page, nullptr, 0);
    ASSERT_TRUE(KrtEngDrawOp(page, all, POINTL{0, 0}, nullptr));
    for (const POINTL shift : shifts)
      for (const RECTL& r : rects) {
        // The rectangle as a rectangle and as a closed path of its corners.
        KrtDrawOp rect;
        rect.kind = KRT_DRAW_RECT;
        rect.rect = RECTL{r.left + shift.x, r.top + shift.y, r.right + shift.x, r.bottom + shift.y};
        rect.fillGray = gray;
        KrtDrawOp path;
        path.kind = KRT_DRAW_PATH;
        path.fill = TRUE;
        path.fillGray = gray;
        const double l = rect.rect.left, t = rect.rect.top, rr = rect.rect.right, b = rect.rect.bottom;
        path.path = {{l, t, KRT_PT_MOVE}, {rr, t, KRT_PT_LINE}, {rr, b, KRT_PT_LINE}, {l, b, KRT_PT_LINE},
                     {0, 0, KRT_PT_CLOSE}};
        for (const KrtDrawOp* op : {&rect, &path}) {
          EngEraseSurface(band, nullptr, 1);
          ASSERT_TRUE(KrtEngDrawOp(band, *op, shift, nullptr));
          for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x) {
              const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
              if (inside)
                ASSERT_EQ(Bit(band, x, y), Bit(page, x + shift.x, y + shift.y))
                    << "gray " << int{gray} << " at " << x << "," << y;
              else
                ASSERT_TRUE(Bit(band, x, y)) << "outside " << x << "," << y;
            }
        }
      }
  }
  EngDeleteSurface(reinterpret_cast<HSURF>(pageBm));
  EngDeleteSurface(reinterpret_cast<HSURF>(bandBm));
}

// The device contexts' text of a request's font and string, black on white
// in a true-colour bitmap of w x h, drawn from (x, y): whether each pixel
// is ink.
std::vector<bool> DcTextInk(const KrtDrawOp& op, LONG w, LONG h, LONG x, LONG y) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  std::memset(bits, 0xFF, static_cast<size_t>(w * h * 4));
  HFONT font = CreateFontIndirectW(&op.lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutW(dc, x, y, reinterpret_cast<LPCWSTR>(op.text.c_str()), static_cast<int>(op.text.size()));
  std::vector<bool> ink(static_cast<size_t>(w * h));
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = (static_cast<const DWORD*>(bits)[i] & 0xFFFFFF) == 0;
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBm);
  DeleteDC(dc);
  DeleteObject(bm);
  return ink;
}

// Text's ink is laid straight onto the surface, eight pixels at a time on
// 1 bpp: against the device contexts' text of the same font, screened as a
// gray area of the same gray, every pixel of the visible part of the text
// box matches and nothing outside it changes, for text starting at every
// place in a byte, under clips cutting glyphs on both sides, in bands moved
// on the page, level and turned, black and gray, small and large.
TEST(EngDraw, TextInkMatchesTheDeviceContextsText) {
  const LONG W = 120, H = 60;
  HBITMAP pageBm = EngCreateBitmap(SIZEL{W + 16, H + 16}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* page = Lock(pageBm);
  const struct {
    LONG escapement, height;
    BYTE gray;
    POINTL shift;
    RECTL clip;  // surface coordinates
  } cases[] = {
      {0, -28, 0, {0, 0}, {0, 0, W, H}},      {0, -28, 0, {3, 5}, {13, 9, 101, 40}},
      {0, -17, 128, {11, 2}, {2, 0, W, H}},   {900, -26, 0, {5, 0}, {0, 3, 77, 58}},
      {450, -22, 90, {0, 7}, {9, 0, 110, H}}, {2700, -24, 0, {2, 1}, {0, 0, W, H}},
      // Glyphs wider than 64 pixels, whose rows go on eight bytes at a time.
      {0, -96, 0, {0, 0}, {0, 0, W, H}},      {0, -96, 128, {5, 3}, {3, 0, 117, H}},
  };
  int inked = 0;
  for (const auto& c : cases)
    for (LONG start = 0; start < 8; ++start) {
      KrtDrawOp op;
      op.kind = KRT_DRAW_TEXT;
      op.text = u"Wg@j";
      op.lf.lfHeight = c.height;
      op.lf.lfEscapement = c.escapement;
      op.x = 6 + start + c.shift.x;
      op.y = 4 + c.shift.y + (c.escapement == 900 ? 50 : 0);
      op.rect = RECTL{op.x - 2, op.y - (c.escapement == 900 ? 55 : 1), op.x + 90, op.y + 50};
      op.textGray = c.gray;
      // The screen of this gray over the page, and the text in page terms.
      KrtDrawOp all;
      all.kind = KRT_DRAW_RECT;
      all.rect = RECTL{0, 0, W + 16, H + 16};
      all.fillGray = c.gray;
      ASSERT_TRUE(KrtEngDrawOp(page, all, POINTL{0, 0}, nullptr));
      const std::vector<bool> ink = DcTextInk(op, W, H, op.x - c.shift.x, op.y - c.shift.y);
      for (BYTE bpp : {1, 8}) {
        HBITMAP bm = EngCreateBitmap(SIZEL{W, H}, 0, bpp == 1 ? BMF_1BPP : BMF_8BPP, BMF_TOPDOWN, nullptr);
        SURFOBJ* so = Lock(bm);
        EngEraseSurface(so, nullptr, bpp == 1 ? 1 : 0xFF);
        ASSERT_TRUE(KrtEngDrawOp(so, op, c.shift, &c.clip));
        for (LONG y = 0; y < H; ++y)
          for (LONG x = 0; x < W; ++x) {
            const bool visible = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom &&
                                 x + c.shift.x >= op.rect.left && x + c.shift.x < op.rect.right &&
                                 y + c.shift.y >= op.rect.top && y + c.shift.y < op.rect.bottom;
            const bool on = visible && ink[static_cast<size_t>(y * W + x)];
            inked += on;
            const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + so->lDelta * y;
            if (bpp == 8)
              ASSERT_EQ(row[x], on ? c.gray : 0xFF) << "escapement " << c.escapement << " at " << x << "," << y;
            else
              ASSERT_EQ(Bit(so, x, y), on ? Bit(page, x + c.shift.x, y + c.shift.y) : true)
                  << "escapement " << c.escapement << " start " << start << " at " << x << "," << y;
          }
        EngDeleteSurface(reinterpret_cast<HSURF>(bm));
      }
    }
  EXPECT_GT(inked, 6 * 8 * 2 * 300);  // every case drew its glyphs
  EngDeleteSurface(reinterpret_cast<HSURF>(pageBm));
}

// Rendered glyphs are kept by face, size, turn and glyph: the same letter
// drawn again at another size or turn after the first is kept comes out at
// that size and turn, and text drawn after many more glyphs than the store
// holds passed through it comes out as it did before.
TEST(EngDraw, KeptGlyphsFollowSizeAndTurn) {
  const LONG W = 400, H = 400;
  HBITMAP bm = EngCreateBitmap(SIZEL{W, H}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = Lock(bm);
  // The ink's bounding box of one string drawn at (200, 200).
  auto box = [&](const std::u16string& text, LONG height, LONG escapement, std::vector<BYTE>* bits) {
    EngEraseSurface(so, nullptr, 1);
    KrtDrawOp op;
    op.kind = KRT_DRAW_TEXT;
    op.text = text;
    op.lf.lfHeight = height;
    op.lf.lfEscapement = escapement;
    op.x = op.y = 200;
    op.rect = RECTL{0, 0, W, H};
    EXPECT_TRUE(KrtEngDrawOp(so, op, POINTL{0, 0}, nullptr));
    RECTL b{W, H, 0, 0};
    for (LONG y = 0; y < H; ++y)
      for (LONG x = 0; x < W; ++x)
        if (!Bit(so, x, y)) b = RECTL{std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
    if (bits) bits->assign(static_cast<const BYTE*>(so->pvBits), static_cast<const BYTE*>(so->pvBits) + so->cjBits);
    return b;
  };
  std::vector<BYTE> first, again;
  const RECTL level = box(u"I", -60, 0, &first);
  const RECTL big = box(u"I", -120, 0, nullptr);
  const RECTL up = box(u"I", -60, 900, nullptr);
  const RECTL down = box(u"I", -60, 2700, nullptr);
  ASSERT_GT(level.bottom - level.top, 3 * (level.right - level.left));
  EXPECT_NEAR(big.bottom - big.top, 2 * (level.bottom - level.top), 2);
  EXPECT_NEAR(up.right - up.left, level.bottom - level.top, 1);
  EXPECT_NEAR(up.bottom - up.top, level.right - level.left, 1);
  EXPECT_LT(up.bottom, 201);   // turned up, it lies above its origin
  EXPECT_GT(down.top, 199);    // turned down, below it
  // Kept advances follow the size too.
  auto extent = [](LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE sz{0, 0};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(u"Wide words"), 10, &sz));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return sz.cx;
  };
  const LONG small = extent(-50);
  EXPECT_EQ(extent(-50), small);
  EXPECT_NEAR(extent(-100), 2 * small, 2);
  // Well over the store's budget of large glyphs; it never holds more.
  std::u16string letters;
  for (char16_t ch = u'A'; ch <= u'Z'; ++ch) letters.push_back(ch);
  KrtDrawOp flood;
  flood.kind = KRT_DRAW_TEXT;
  flood.text = letters;
  flood.rect = RECTL{0, 0, W, H};
  size_t passed = 0;
  for (LONG height = -150; passed < 2 * KrtGlyphCacheBudget(); height -= 2) {
    flood.lf.lfHeight = height;
    ASSERT_TRUE(KrtEngDrawOp(so, flood, POINTL{0, 0}, nullptr));
    passed += letters.size() * static_cast<size_t>(height * height) / 16;  // about a glyph's bytes
    ASSERT_LE(KrtGlyphCacheBytes(), KrtGlyphCacheBudget());
  }
  box(u"I", -60, 0, &again);
  EXPECT_EQ(first, again);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

// A large mask holds a bit a pixel: its runs are those of cairo's byte a
// pixel mask of the same shape, for fills by either rule, wide and
// hairline strokes, curves and dashed outlines with round ends, on masks
// whose rows end anywhere in a word, runs reaching both row ends included.
TEST(EngDraw, BitMasksCoverWhatByteMasksCover) {
  std::vector<std::pair<double, double>> star;
  for (int i = 0; i < 5; ++i) {
    const double a = i * 4 * 3.14159265358979 / 5;
    star.push_back({260 + 250 * std::sin(a), 150 - 150 * std::cos(a)});
  }
  const struct {
    int w, h, shape;  // 0 the star, 1 a curve, 2 a zigzag, 3 a box over the whole mask
    bool fill, winding;
    double pen;
    std::vector<double> dashes;
  } cases[] = {
      {520, 300, 0, true, false, 0, {}},  {517, 301, 0, true, true, 0, {}},   {640, 256, 1, false, false, 9, {}},
      {513, 300, 2, false, false, 1, {}}, {577, 310, 1, false, false, 6, {40, 17}},
      {521, 300, 0, false, false, 4, {25, 9, 5, 9}}, {256, 256, 3, true, false, 0, {}}, {319, 211, 3, true, false, 0, {}},
      {200, 100, 1, false, false, 3, {}},  // below the size that takes a bit mask
  };
  for (const auto& c : cases) {
    auto draw = [&](cairo_t* cr) {
      switch (c.shape) {
        case 0:
          for (size_t i = 0; i < star.size(); ++i)
            (i ? cairo_line_to : cairo_move_to)(cr, star[i].first, star[i].second);
          cairo_close_path(cr);
          break;
        case 1:
          cairo_move_to(cr, 10.5, c.h - 20.25);
          cairo_curve_to(cr, 140, -60, c.w - 140, c.h + 60, c.w - 9.25, 20);
          break;
        case 2:
          cairo_move_to(cr, 3, 3);
          cairo_line_to(cr, c.w - 3, c.h / 2.0);
          cairo_line_to(cr, 3, c.h - 3);
          cairo_line_to(cr, c.w - 3, c.h - 4);
          break;
        default: cairo_rectangle(cr, -5, 0.5, c.w + 10, c.h - 1); break;
      }
      if (c.fill) {
        cairo_set_fill_rule(cr, c.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
      } else {
        cairo_set_line_width(cr, c.pen);
        cairo_set_line_cap(cr, c.dashes.empty() ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
        if (!c.dashes.empty()) cairo_set_dash(cr, c.dashes.data(), static_cast<int>(c.dashes.size()), 0);
        cairo_stroke(cr);
      }
    };
    // What cairo covers in a byte a pixel mask.
    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, c.w, c.h);
    cairo_t* cr = cairo_create(cs);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    draw(cr);
    cairo_surface_flush(cs);
    std::vector<bool> want(static_cast<size_t>(c.w * c.h));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        want[static_cast<size_t>(y * c.w + x)] = cairo_image_surface_get_data(cs)[y * cairo_image_surface_get_stride(cs) + x] >= 128;
    cairo_destroy(cr);
    cairo_surface_destroy(cs);
    // The runs, which must be in order, apart and inside the row.
    std::vector<bool> got(want.size());
    int lastY = -1, lastEnd = -1;
    bool ordered = true;
    ASSERT_TRUE(KrtCoverSpans(c.w, c.h, draw, [&](int y, int x0, int x1) {
      ordered = ordered && x0 < x1 && x0 >= 0 && x1 <= c.w && y >= lastY && (y > lastY || x0 > lastEnd);
      lastY = y;
      lastEnd = x1;
      for (int x = x0; x < x1 && ordered; ++x) got[static_cast<size_t>(y * c.w + x)] = true;
    }));
    EXPECT_TRUE(ordered) << c.w << "x" << c.h;
    size_t differ = 0, covered = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      differ += want[i] != got[i];
      covered += want[i];
    }
    EXPECT_EQ(differ, 0u) << c.w << "x" << c.h << " shape " << c.shape;
    EXPECT_GT(covered, 500u) << c.w << "x" << c.h << " shape " << c.shape;
  }
}

}  // namespace
