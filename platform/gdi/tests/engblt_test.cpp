// The engine's bit-block transfer against a per-pixel reference model of
// the raster operations, its mask, clip and colour translation, and the
// stretch modes with halftoning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engsurf.h"

namespace {

struct Bm {
  HBITMAP h = nullptr;
  SURFOBJ* so = nullptr;
  Bm(LONG cx, LONG cy, ULONG fmt) {
    h = EngCreateBitmap(SIZEL{cx, cy}, 0, fmt, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(reinterpret_cast<HSURF>(h));
  }
  ~Bm() { EngDeleteSurface(reinterpret_cast<HSURF>(h)); }
  bool Bit(LONG x, LONG y) const {
    return (static_cast<BYTE*>(so->pvScan0)[so->lDelta * y + x / 8] >> (7 - x % 8)) & 1;
  }
  void SetBit(LONG x, LONG y, bool v) {
    BYTE& b = static_cast<BYTE*>(so->pvScan0)[so->lDelta * y + x / 8];
    b = static_cast<BYTE>(v ? b | (0x80 >> (x % 8)) : b & ~(0x80 >> (x % 8)));
  }
  BYTE& Gray(LONG x, LONG y) { return static_cast<BYTE*>(so->pvScan0)[so->lDelta * y + x]; }
};

// Truth table lookup, independent of the engine's boolean form.
bool Model(ULONG rop3, bool p, bool s, bool d) { return (rop3 >> ((p ? 4 : 0) | (s ? 2 : 0) | (d ? 1 : 0))) & 1; }

TEST(EngBitBlt, EveryRopFamilyMatchesTheReferenceModel) {
  const ULONG rops[] = {0x00, 0x11, 0x33, 0x44, 0x55, 0x5A, 0x66, 0x88, 0xAA, 0xBB, 0xC0, 0xCC, 0xEE, 0xF0, 0xFB,
                        0xFF, 0x0F, 0xA0, 0xE2, 0xB8, 0x96, 0x1E};
  // Brush: white where its hatch-free pattern says so (a 2-colour pattern
  // brush over an 8 x 8 checker).
  Bm pat(8, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) pat.SetBit(x, y, ((x + y) & 1) != 0);
  ULONG colors[2] = {0x000000, 0xFFFFFF};
  BRUSHOBJ* brush = KrtBrushCreatePattern(pat.so, colors, 2);
  ASSERT_NE(brush, nullptr);
  for (ULONG rop : rops) {
    Bm src(16, 4, BMF_1BPP), dst(16, 4, BMF_1BPP);
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 16; ++x) {
        src.SetBit(x, y, (x & 2) != 0);
        dst.SetBit(x, y, (x & 1) != 0);
      }
    std::vector<bool> before(64);
    for (LONG i = 0; i < 64; ++i) before[i] = dst.Bit(i % 16, i / 16);
    RECTL r{0, 0, 16, 4};
    POINTL zero{0, 0};
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &zero, nullptr, brush, &zero,
                          rop | (rop << 8)))
        << std::hex << rop;
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 16; ++x) {
        const bool p = (KrtBrushColorAt(brush, x, y, zero) & 0xFF) != 0;
        EXPECT_EQ(dst.Bit(x, y), Model(rop, p, (x & 2) != 0, before[y * 16 + x]))
            << std::hex << "rop " << rop << " at " << std::dec << x << "," << y;
      }
  }
  KrtBrushDelete(brush);
}

// A solid brush's pattern copy is written a row at a time; the same copy
// through an all-ones mask takes the pixel-by-pixel road. Both must give
// the same dots for any gray, brush origin, position, width and clip.
TEST(EngBitBlt, SolidPatternCopyRowsMatchTheGeneralRoad) {
  struct Case {
    ULONG fmt, gray;
    POINTL org;
    RECTL rect;
    bool clipped;
  } cases[] = {
      {BMF_1BPP, 0x80, {0, 0}, {0, 0, 48, 20}, false},   {BMF_1BPP, 0x40, {3, 5}, {5, 1, 6, 19}, false},
      {BMF_1BPP, 0xC8, {-7, 2}, {9, 3, 40, 18}, false},  {BMF_1BPP, 0x01, {11, -3}, {15, 0, 17, 33}, true},
      {BMF_1BPP, 0xFE, {1, 1}, {1, 2, 47, 31}, true},    {BMF_1BPP, 0x00, {0, 0}, {7, 7, 8, 8}, false},
      {BMF_1BPP, 0xFF, {0, 0}, {0, 0, 48, 32}, false},   {BMF_8BPP, 0x5A, {2, 3}, {3, 4, 30, 20}, true},
  };
  for (const Case& c : cases) {
    Bm fast(48, 32, c.fmt), slow(48, 32, c.fmt), mask(48, 32, BMF_1BPP);
    for (LONG y = 0; y < 32; ++y)
      for (LONG x = 0; x < 48; ++x) {
        mask.SetBit(x, y, true);
        if (c.fmt == BMF_1BPP) {
          fast.SetBit(x, y, ((x * 7 + y) % 3) == 0);
          slow.SetBit(x, y, ((x * 7 + y) % 3) == 0);
        } else {
          fast.Gray(x, y) = slow.Gray(x, y) = static_cast<BYTE>(x + y);
        }
      }
    BRUSHOBJ* brush = KrtBrushCreateSolid(c.gray * 0x010101u);
    ASSERT_NE(brush, nullptr);
    KrtBrushSetTarget(brush, fast.so);
    RECTL clipRect{4, 6, 29, 25};
    CLIPOBJ* clip = c.clipped ? KrtClipCreate(&clipRect, 1, nullptr) : nullptr;
    RECTL r = c.rect;
    POINTL org = c.org, zero{0, 0};
    ASSERT_TRUE(EngBitBlt(fast.so, nullptr, nullptr, clip, nullptr, &r, nullptr, nullptr, brush, &org, 0xF0F0));
    ASSERT_TRUE(EngBitBlt(slow.so, nullptr, mask.so, clip, nullptr, &r, nullptr, &zero, brush, &org, 0xAAF0));
    const LONG rowBytes = c.fmt == BMF_1BPP ? 6 : 48;
    for (LONG y = 0; y < 32; ++y)
      EXPECT_EQ(std::memcmp(static_cast<BYTE*>(fast.so->pvScan0) + fast.so->lDelta * y,
                            static_cast<BYTE*>(slow.so->pvScan0) + slow.so->lDelta * y, static_cast<size_t>(rowBytes)),
                0)
          << "gray " << c.gray << " row " << y << " rect " << c.rect.left << "," << c.rect.top;
    if (clip) KrtClipDelete(clip);
    KrtBrushDelete(brush);
  }
}

// Any ROP4 onto a 1-, 8-, 24- or 32-bpp target, worked a row at a time,
// gives the pixels of the pixel-by-pixel road: sources of each format with
// and without a colour table, solid, hatched, pattern and foreign brushes,
// masks of one bit and of eight, clips, and sources and masks that lie
// partly outside their bitmaps.
TEST(EngBitBlt, RowsMatchThePixelRoad) {
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<BYTE>(seed >> 16);
  };
  auto fill = [&](Bm& b) {
    const LONG bytes = std::abs(b.so->lDelta) * b.so->sizlBitmap.cy;
    BYTE* low = static_cast<BYTE*>(b.so->pvScan0) + (b.so->lDelta < 0 ? b.so->lDelta * (b.so->sizlBitmap.cy - 1) : 0);
    for (LONG i = 0; i < bytes; ++i) low[i] = next();
  };
  Bm s1(150, 11, BMF_1BPP), s4(150, 11, BMF_4BPP), s8(150, 11, BMF_8BPP), s24(150, 11, BMF_24BPP),
      mask(161, 13, BMF_1BPP), mask8(161, 13, BMF_8BPP);
  for (Bm* b : {&s1, &s4, &s8, &s24, &mask, &mask8}) fill(*b);
  ULONG flip[2] = {0xFFFFFF, 0x000000}, grays[256];
  for (ULONG i = 0; i < 256; ++i) grays[i] = (i * 0x010101u) ^ (i & 1 ? 0xFFFFFF : 0);
  XLATEOBJ flipX{1, XO_TABLE, 0, 0, 2, flip}, grayX{1, XO_TABLE, 0, 0, 256, grays};
  struct Source {
    SURFOBJ* so;
    XLATEOBJ* xlo;
  } sources[] = {{s1.so, nullptr}, {s1.so, &flipX}, {s4.so, &grayX}, {s8.so, nullptr}, {s8.so, &grayX},
                 {s24.so, nullptr}};
  Bm pat8(8, 8, BMF_1BPP), pat5(5, 3, BMF_8BPP);
  fill(pat8);
  fill(pat5);
  ULONG two[2] = {0x000000, 0xFFFFFF};
  BRUSHOBJ foreign{};
  foreign.iSolidColor = 0xFFFFFFFF;
  BRUSHOBJ* brushes[] = {KrtBrushCreateSolid(0x606060), KrtBrushCreateHatch(HS_CROSS, 0x000000, 0xFFFFFF),
                         KrtBrushCreatePattern(pat8.so, two, 2), KrtBrushCreatePattern(pat5.so, grays, 256),
                         &foreign};
  const RECTL clipRects[2] = {{3, 2, 90, 9}, {12, 10, 195, 17}};
  CLIPOBJ* clips[] = {nullptr, KrtClipCreate(clipRects, 1, nullptr), KrtClipCreate(clipRects, 2, nullptr)};
  struct Place {
    RECTL rect;
    POINTL src, msk, org;
  } places[] = {{{5, 1, 190, 15}, {-4, -2}, {0, 0}, {0, 0}},
                {{0, 0, 200, 18}, {3, 1}, {-6, 2}, {3, -5}},
                {{9, 4, 10, 5}, {149, 10}, {160, 12}, {-9, 7}},
                {{13, 3, 147, 16}, {21, 4}, {7, -1}, {11, 13}}};
  const ULONG mixed[] = {0xAACC, 0xCCAA, 0x88CC, 0xF0AA, 0x5A66, 0xB8E2, 0x0FFF, 0x3355};
  int n = 0;
  ULONG target = BMF_1BPP;
  auto check = [&](ULONG rop4, const Source& s, BRUSHOBJ* pbo, CLIPOBJ* pco, const Place& pl) {
    Bm fast(200, 18, target), slow(200, 18, target);
    fill(fast);
    std::memcpy(slow.so->pvScan0, fast.so->pvScan0, static_cast<size_t>(fast.so->lDelta) * 18);
    RECTL r = pl.rect;
    POINTL src = pl.src, msk = pl.msk, org = pl.org;
    SURFOBJ* m = (rop4 & 0x100) ? mask8.so : mask.so;
    ASSERT_TRUE(EngBitBlt(fast.so, s.so, m, pco, s.xlo, &r, &src, &msk, pbo, &org, rop4));
    KrtEngBltByPixel(TRUE);
    const BOOL ok = EngBitBlt(slow.so, s.so, m, pco, s.xlo, &r, &src, &msk, pbo, &org, rop4);
    KrtEngBltByPixel(FALSE);
    ASSERT_TRUE(ok);
    ++n;
    const size_t rowBytes = (200 * KrtEngBitsPerPixel(target) + 7) / 8;
    for (LONG y = 0; y < 18; ++y)
      ASSERT_EQ(std::memcmp(static_cast<BYTE*>(fast.so->pvScan0) + fast.so->lDelta * y,
                            static_cast<BYTE*>(slow.so->pvScan0) + slow.so->lDelta * y, rowBytes),
                0)
          << std::hex << "target " << target << " rop4 " << rop4 << std::dec << " source " << (&s - sources)
          << " brush " << (std::find(std::begin(brushes), std::end(brushes), pbo) - brushes) << " place "
          << (&pl - places) << " row " << y;
  };
  for (ULONG fmt : {BMF_1BPP, BMF_8BPP, BMF_24BPP, BMF_32BPP}) {
    target = fmt;
    // Every ROP3, each with its own turn of source, brush, clip and place.
    for (ULONG rop = 0; rop < 256; ++rop)
      check(rop | (rop << 8), sources[rop % 6], brushes[rop % 5], clips[rop % 3], places[rop % 4]);
    // ROP4s with a mask (of eight bits a pixel where the ROP4's bit 8 is
    // set) through every source, brush and place.
    for (ULONG rop4 : mixed)
      for (const Source& s : sources)
        for (BRUSHOBJ* pbo : brushes)
          for (const Place& pl : places) check(rop4, s, pbo, clips[(rop4 + (&pl - places)) % 3], pl);
  }
  EXPECT_EQ(n, 4 * (256 + 8 * 6 * 5 * 4));
  for (CLIPOBJ* c : clips)
    if (c) KrtClipDelete(c);
  for (int i = 0; i < 4; ++i) KrtBrushDelete(brushes[i]);
}

TEST(EngBitBlt, MaskClipAndTranslation) {
  Bm src(8, 8, BMF_8BPP), dst(8, 8, BMF_1BPP), mask(8, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) {
      src.Gray(x, y) = 0;  // index 0 -> translated to white below
      mask.SetBit(x, y, x < 4);
    }
  ULONG table[256];
  for (ULONG i = 0; i < 256; ++i) table[i] = 0xFFFFFF - i * 0x010101;
  XLATEOBJ xlo{1, XO_TABLE, 0, 0, 256, table};
  RECTL all{0, 0, 8, 8};
  POINTL zero{0, 0};
  // Source copy where the mask is 1, destination kept (black) elsewhere.
  ASSERT_TRUE(EngBitBlt(dst.so, src.so, mask.so, nullptr, &xlo, &all, &zero, &zero, nullptr, nullptr, 0xAACC));
  for (LONG x = 0; x < 8; ++x) EXPECT_EQ(dst.Bit(x, 3), x < 4) << x;
  // A clip rectangle limits WHITENESS.
  Bm d2(8, 8, BMF_1BPP);
  RECTL clipRect{2, 2, 4, 4};
  CLIPOBJ* clip = KrtClipCreate(&clipRect, 1, nullptr);
  ASSERT_TRUE(EngBitBlt(d2.so, nullptr, nullptr, clip, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
  int white = 0;
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) white += d2.Bit(x, y);
  EXPECT_EQ(white, 4);
  EXPECT_TRUE(d2.Bit(2, 2) && d2.Bit(3, 3));
  KrtClipDelete(clip);
  // What the ROP needs must be given.
  EXPECT_FALSE(EngBitBlt(d2.so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr, 0xCCCC));
  EXPECT_FALSE(EngBitBlt(d2.so, src.so, nullptr, nullptr, nullptr, &all, &zero, nullptr, nullptr, nullptr, 0xAACC));
}

TEST(EngStretchBlt, ModesFlipsAndEmptyRectangles) {
  // 4 x 1 source: black, white, white, white; shrunk to 2 x 1.
  Bm src(4, 1, BMF_1BPP);
  src.SetBit(1, 0, true);
  src.SetBit(2, 0, true);
  src.SetBit(3, 0, true);
  RECTL s{0, 0, 4, 1}, d{0, 0, 2, 1};
  struct Case {
    ULONG mode;
    bool px0, px1;
  } cases[] = {{BLACKONWHITE, false, true}, {WHITEONBLACK, true, true}, {COLORONCOLOR, false, true}};
  for (const Case& c : cases) {
    Bm dst(2, 1, BMF_1BPP);
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, c.mode));
    EXPECT_EQ(dst.Bit(0, 0), c.px0) << c.mode;
    EXPECT_EQ(dst.Bit(1, 0), c.px1) << c.mode;
  }
  // A reversed target mirrors: the black pixel lands on the right.
  Bm m(4, 1, BMF_1BPP);
  RECTL flipped{4, 0, 0, 1};
  ASSERT_TRUE(EngStretchBlt(m.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &flipped, &s, nullptr,
                            COLORONCOLOR));
  EXPECT_FALSE(m.Bit(3, 0));
  EXPECT_TRUE(m.Bit(0, 0));
  // Zero-sized source or target: nothing happens, and nothing divides by 0.
  RECTL none{1, 0, 1, 1};
  EXPECT_TRUE(EngStretchBlt(m.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &none, nullptr, HALFTONE));
  EXPECT_TRUE(EngStretchBlt(m.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &none, &s, nullptr, HALFTONE));
  // A target far larger than the surface is worked out only where it
  // shows.
  RECTL huge{-2000000000, 0, 2000000000, 1};
  EXPECT_TRUE(EngStretchBlt(m.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &huge, &s, nullptr,
                            COLORONCOLOR));
  POINTL far{0, 0};
  EXPECT_TRUE(EngBitBlt(m.so, src.so, nullptr, nullptr, nullptr, &huge, &far, nullptr, nullptr, nullptr, 0xCCCC));
}

TEST(EngStretchBlt, HalftoneToOneBitKeepsTheGrayLevel) {
  for (BYTE level : {BYTE{0}, BYTE{64}, BYTE{128}, BYTE{192}, BYTE{255}}) {
    Bm src(32, 32, BMF_8BPP), dst(32, 32, BMF_1BPP);
    for (LONG y = 0; y < 32; ++y)
      for (LONG x = 0; x < 32; ++x) src.Gray(x, y) = level;
    RECTL r{0, 0, 32, 32};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r, nullptr, HALFTONE));
    int white = 0;
    for (LONG y = 0; y < 32; ++y)
      for (LONG x = 0; x < 32; ++x) white += dst.Bit(x, y);
    EXPECT_NEAR(white, level * 1024 / 255, 8) << int(level);
  }
}

// Every stretch mode, scaled up, down and far down, mirrored, partly
// outside its source, clipped and masked, against a pixel-by-pixel model:
// each target pixel takes the source pixels its area covers (the first,
// all of them ANDed or ORed, or the average of at most 16 x 16 samples),
// and a halftoned 1-bpp pixel is the model's gray halftoned 1:1.
TEST(EngStretchBlt, EveryModeMatchesThePixelModel) {
  auto fill = [](Bm& b, unsigned seed) {
    const LONG bytes = b.so->lDelta;
    for (LONG y = 0; y < b.so->sizlBitmap.cy; ++y)
      for (LONG i = 0; i < bytes; ++i)
        static_cast<BYTE*>(b.so->pvScan0)[bytes * y + i] = static_cast<BYTE>((seed += 0x9E3779B9u) >> 24);
  };
  auto bytePx = [](const Bm& b, LONG x, LONG y, int n, int k) {
    return static_cast<const BYTE*>(b.so->pvScan0)[b.so->lDelta * y + n * x + k];
  };
  // The gray of a source pixel, through the colour table when there is one.
  auto grayOf = [&](const Bm& b, LONG x, LONG y, const ULONG* table) -> ULONG {
    ULONG c;
    switch (b.so->iBitmapFormat) {
      case BMF_1BPP: c = b.Bit(x, y) ? 0xFFFFFF : 0; if (table) c = table[b.Bit(x, y)]; break;
      case BMF_8BPP: c = bytePx(b, x, y, 1, 0) * 0x010101u; if (table) c = table[bytePx(b, x, y, 1, 0)]; break;
      default: c = bytePx(b, x, y, 3, 2) | (bytePx(b, x, y, 3, 1) << 8) | (bytePx(b, x, y, 3, 0) << 16); break;
    }
    return ((c & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + ((c >> 16) & 0xFF) * 11) / 100;
  };
  ULONG table[256];
  for (ULONG i = 0; i < 256; ++i) table[i] = (i * 0x3F1D7u) & 0xFFFFFF;
  XLATEOBJ xlo{9, XO_TABLE, 0, 0, 256, table};
  const struct {
    ULONG srcFmt;
    LONG sw, sh;
    RECTL src, dst;  // reversed sides mirror
    bool xlate, clip, mask;
  } cases[] = {
      {BMF_8BPP, 13, 7, {0, 0, 13, 7}, {2, 1, 43, 24}, false, false, false},
      {BMF_8BPP, 61, 45, {0, 0, 61, 45}, {0, 0, 17, 11}, true, true, false},
      {BMF_8BPP, 300, 40, {0, 0, 300, 40}, {3, 2, 12, 4}, false, false, false},
      {BMF_8BPP, 20, 20, {-5, -3, 15, 17}, {1, 1, 31, 21}, false, false, true},
      {BMF_8BPP, 29, 17, {0, 0, 29, 17}, {30, 20, 1, 3}, false, true, false},
      {BMF_1BPP, 37, 9, {0, 0, 37, 9}, {0, 0, 44, 25}, false, false, true},
      {BMF_1BPP, 70, 50, {3, 2, 70, 50}, {44, 0, 5, 13}, true, false, false},
      {BMF_24BPP, 15, 12, {0, 0, 15, 12}, {4, 3, 40, 26}, false, true, false},
      {BMF_24BPP, 90, 33, {0, 0, 90, 33}, {0, 25, 23, 2}, false, false, false},
      // Enlarged four times and more along the row: laid as runs.
      {BMF_8BPP, 9, 5, {0, 0, 9, 5}, {1, 2, 47, 26}, true, true, false},
      {BMF_1BPP, 6, 4, {0, 0, 6, 4}, {45, 1, 2, 27}, false, false, false},
      {BMF_8BPP, 8, 6, {-2, 0, 6, 6}, {0, 0, 48, 27}, false, false, false},
      {BMF_24BPP, 5, 3, {0, 0, 5, 3}, {3, 0, 44, 20}, false, true, false},
  };
  const LONG W = 48, H = 27;
  const RECTL parts[2] = {{0, 0, 20, 27}, {26, 4, 48, 20}};
  unsigned seed = 1;
  for (const auto& c : cases)
    for (ULONG mode : {ULONG{BLACKONWHITE}, ULONG{WHITEONBLACK}, ULONG{COLORONCOLOR}, ULONG{HALFTONE}})
      for (ULONG tfmt : {BMF_1BPP, BMF_8BPP}) {
        Bm src(c.sw, c.sh, c.srcFmt), m(c.sw, c.sh, BMF_1BPP), dst(W, H, tfmt), before(W, H, tfmt);
        fill(src, seed += 17);
        fill(m, seed += 17);
        fill(dst, seed += 17);
        std::memcpy(before.so->pvScan0, dst.so->pvScan0, static_cast<size_t>(dst.so->lDelta) * H);
        const ULONG* tab = c.xlate && c.srcFmt != BMF_24BPP ? table : nullptr;
        CLIPOBJ* clip = c.clip ? KrtClipCreate(parts, 2, nullptr) : nullptr;
        RECTL d = c.dst, s = c.src;
        POINTL mpt{0, 0};
        ASSERT_TRUE(EngStretchBlt(dst.so, src.so, c.mask ? m.so : nullptr, clip, c.xlate ? &xlo : nullptr, nullptr,
                                  nullptr, &d, &s, &mpt, mode));
        // The model, pixel by pixel.
        const RECTL dr{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
                       std::max(d.top, d.bottom)};
        const RECTL sr{std::min(s.left, s.right), std::min(s.top, s.bottom), std::max(s.left, s.right),
                       std::max(s.top, s.bottom)};
        const bool fx = (d.left > d.right) != (s.left > s.right), fy = (d.top > d.bottom) != (s.top > s.bottom);
        auto span = [](LONG pos, LONG lo, LONG dLen, LONG sLo, LONG sLen, bool flip, LONG lim, LONG* a, LONG* b) {
          const long long k = flip ? dLen - 1 - (pos - lo) : pos - lo;
          long long p = k * sLen / dLen, q = (k + 1) * sLen / dLen;
          if (q <= p) q = p + 1;
          *a = static_cast<LONG>(std::max<long long>(sLo + p, 0));
          *b = static_cast<LONG>(std::min<long long>(sLo + q, lim));
        };
        Bm grayModel(W, H, BMF_8BPP);
        std::vector<int> want(static_cast<size_t>(W * H), -1);  // -1: unchanged
        for (LONG y = std::max(dr.top, LONG{0}); y < std::min(dr.bottom, H); ++y)
          for (LONG x = std::max(dr.left, LONG{0}); x < std::min(dr.right, W); ++x) {
            if (clip && !((x < 20) || (x >= 26 && y >= 4 && y < 20))) continue;
            LONG x0, x1, y0, y1;
            span(x, dr.left, dr.right - dr.left, sr.left, sr.right - sr.left, fx, c.sw, &x0, &x1);
            span(y, dr.top, dr.bottom - dr.top, sr.top, sr.bottom - sr.top, fy, c.sh, &y0, &y1);
            if (x0 >= x1 || y0 >= y1) continue;
            if (c.mask && !m.Bit(x0 - sr.left, y0 - sr.top)) continue;
            // The target value of a source pixel: its gray, or on 1 bpp
            // black below half (a 1-bpp source without a table keeps its
            // bit, which is the same).
            auto val = [&](LONG sx, LONG sy) -> ULONG {
              const ULONG g = grayOf(src, sx, sy, tab);
              return tfmt == BMF_1BPP ? (g >= 128 ? 1 : 0) : g;
            };
            ULONG v;
            if (mode == HALFTONE) {
              const LONG stx = std::max<LONG>(1, (x1 - x0) / 16), sty = std::max<LONG>(1, (y1 - y0) / 16);
              ULONG sum = 0, n = 0;
              for (LONG yy = y0; yy < y1; yy += sty)
                for (LONG xx = x0; xx < x1; xx += stx, ++n) sum += grayOf(src, xx, yy, tab);
              v = sum / n;
              grayModel.Gray(x, y) = static_cast<BYTE>(v);
            } else if (mode == COLORONCOLOR) {
              v = val(x0, y0);
            } else {
              v = mode == BLACKONWHITE ? 0xFF : 0;
              for (LONG yy = y0; yy < y1; ++yy)
                for (LONG xx = x0; xx < x1; ++xx) v = mode == BLACKONWHITE ? (v & val(xx, yy)) : (v | val(xx, yy));
            }
            want[static_cast<size_t>(y * W + x)] = static_cast<int>(v);
          }
        // Halftoned 1-bpp pixels: the model's gray halftoned in place.
        Bm screened(W, H, BMF_1BPP);
        RECTL all{0, 0, W, H};
        if (mode == HALFTONE && tfmt == BMF_1BPP) {
          ASSERT_TRUE(EngStretchBlt(screened.so, grayModel.so, nullptr, nullptr, nullptr, nullptr, nullptr, &all, &all,
                                    nullptr, HALFTONE));
        }
        for (LONG y = 0; y < H; ++y)
          for (LONG x = 0; x < W; ++x) {
            int w = want[static_cast<size_t>(y * W + x)];
            if (w >= 0 && mode == HALFTONE && tfmt == BMF_1BPP) w = screened.Bit(x, y);
            const int got = tfmt == BMF_1BPP ? dst.Bit(x, y) : dst.Gray(x, y);
            const int old = tfmt == BMF_1BPP ? before.Bit(x, y) : before.Gray(x, y);
            ASSERT_EQ(got, w >= 0 ? w : old) << "source " << c.sw << "x" << c.sh << " format " << c.srcFmt
                                             << " mode " << mode << " target " << tfmt << " at " << x << "," << y;
          }
        KrtClipDelete(clip);
      }
}

// The translation's source type orders a table's entries and a 5-5-5
// pixel's fields; 24- and 32-bpp pixels lie blue, green, red whatever the
// type. Red, blue, green and white reach an 8-bpp target through
// BLACKONWHITE as their grays, rows in their places on top-down and
// bottom-up bitmaps alike, scaled or not.
TEST(EngStretchBlt, SourceTypesOrderColoursOnEitherRowOrder) {
  const ULONG colours[4] = {0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF};  // 0x00BBGGRR
  const BYTE grays[4] = {76, 28, 150, 255};
  auto swapRB = [](ULONG c) { return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16); };
  for (ULONG fmt : {BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP})
    for (USHORT type : {USHORT{0}, USHORT{PAL_RGB}, USHORT{PAL_BGR}})
      for (int order = 0; order < 3; ++order)
        for (LONG scale : {1, 3}) {
          const bool srcTop = order != 1, dstTop = order != 2;
          HBITMAP hs = EngCreateBitmap(SIZEL{2, 2}, 0, fmt, srcTop ? BMF_TOPDOWN : 0, nullptr);
          HBITMAP hd = EngCreateBitmap(SIZEL{2 * scale, 2 * scale}, 0, BMF_8BPP, dstTop ? BMF_TOPDOWN : 0, nullptr);
          SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(hs));
          SURFOBJ* dst = EngLockSurface(reinterpret_cast<HSURF>(hd));
          ASSERT_NE(src, nullptr);
          ASSERT_NE(dst, nullptr);
          ULONG table[4];
          for (int i = 0; i < 4; ++i) {
            BYTE* row = static_cast<BYTE*>(src->pvScan0) + src->lDelta * (i / 2);
            const LONG x = i % 2;
            const ULONG c = colours[i], r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            table[i] = type == PAL_BGR ? swapRB(c) : c;
            if (fmt == BMF_8BPP) {
              row[x] = static_cast<BYTE>(i);
            } else if (fmt == BMF_16BPP) {
              const ULONG hi = type == PAL_BGR ? b : r, lo = type == PAL_BGR ? r : b;
              const ULONG v = ((hi >> 3) << 10) | ((g >> 3) << 5) | (lo >> 3);
              row[2 * x] = static_cast<BYTE>(v);
              row[2 * x + 1] = static_cast<BYTE>(v >> 8);
            } else {
              const int n = fmt == BMF_24BPP ? 3 : 4;
              row[n * x] = static_cast<BYTE>(b);
              row[n * x + 1] = static_cast<BYTE>(g);
              row[n * x + 2] = static_cast<BYTE>(r);
            }
          }
          XLATEOBJ xlo{0, static_cast<FLONG>(fmt == BMF_8BPP ? XO_TABLE : XO_TRIVIAL), type, 0, 4,
                       fmt == BMF_8BPP ? table : nullptr};
          RECTL s{0, 0, 2, 2}, d{0, 0, 2 * scale, 2 * scale};
          POINTL zero{0, 0};
          ASSERT_TRUE(EngStretchBlt(dst, src, nullptr, nullptr, &xlo, nullptr, &zero, &d, &s, nullptr, BLACKONWHITE));
          for (LONG y = 0; y < 2 * scale; ++y)
            for (LONG x = 0; x < 2 * scale; ++x) {
              const BYTE got = static_cast<const BYTE*>(dst->pvScan0)[dst->lDelta * y + x];
              // A 5-5-5 field keeps 31 of 255: full red, green and blue stay full.
              ASSERT_EQ(got, grays[(y / scale) * 2 + x / scale])
                  << "format " << fmt << " type " << type << " order " << order << " scale " << scale << " at " << x
                  << "," << y;
            }
          EngUnlockSurface(src);
          EngUnlockSurface(dst);
          EngDeleteSurface(reinterpret_cast<HSURF>(hs));
          EngDeleteSurface(reinterpret_cast<HSURF>(hd));
        }
}

// A halftoned row built many pixels at a time is the row built pixel by
// pixel, whatever its start, length, screen origin and tone map, at every
// step width the processor takes.
TEST(EngHalftone, WholeRowsMatchPixelByPixel) {
  struct Restore {
    ~Restore() { KrtEngHalftoneLanes(0); }
  } restore;
  std::vector<BYTE> gray(300);
  unsigned seed = 5;
  for (auto& g : gray) g = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 23);
  // Tone maps: none, falling, rising with flat stretches and a raised
  // black, and one that makes light grays white at once.
  BYTE falling[256], rising[256], white[256];
  for (int i = 0; i < 256; ++i) {
    falling[i] = static_cast<BYTE>(255 - i / 2);
    rising[i] = static_cast<BYTE>(std::min(255, 40 + (i / 8) * 9));
    white[i] = static_cast<BYTE>(i < 100 ? i : 255);
  }
  for (const BYTE* tone : {static_cast<const BYTE*>(nullptr), static_cast<const BYTE*>(falling),
                           static_cast<const BYTE*>(rising), static_cast<const BYTE*>(white)})
    for (LONG x0 : {0, 3, 8, 13})
      for (POINTL org : {POINTL{0, 0}, POINTL{5, 3}, POINTL{-9, 20}})
        for (LONG y : {7, 8}) {
          // The reference: each pixel on its own, a byte at a time.
          KrtEngHalftoneLanes(1);
          std::vector<BYTE> single(48, 0xA5);
          for (LONG i = 0; i < 287; ++i) KrtHalftoneRow(gray.data() + i, 1, single.data(), x0 + i, y, org, tone);
          for (ULONG lanes : {1u, 16u, 32u}) {
            if (KrtEngHalftoneLanes(lanes) != lanes) continue;  // the processor lacks it
            for (LONG width : {1, 7, 16, 17, 31, 32, 40, 63, 64, 100, 255, 287}) {
              std::vector<BYTE> whole(48, 0xA5), want(48, 0xA5);
              KrtHalftoneRow(gray.data(), width, whole.data(), x0, y, org, tone);
              for (LONG x = x0; x < x0 + width; ++x) {
                const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
                want[x >> 3] = static_cast<BYTE>((want[x >> 3] & ~m) | (single[x >> 3] & m));
              }
              ASSERT_EQ(whole, want) << "lanes " << lanes << " x0 " << x0 << " width " << width << " org " << org.x
                                     << " row " << y;
            }
          }
        }
#if defined(__x86_64__)
  EXPECT_GE(KrtEngHalftoneLanes(0), 16u);  // an x86-64 processor has SSE2 at least
#endif
}

// A driver whose DrvCopyBits hands every write-back to the engine again,
// as a driver does when it cannot take the bits it is given.
int g_calls = 0, g_refused = 0;
ULONG g_readColor = 0;
BOOL HandBack(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ*, XLATEOBJ* pxlo, RECTL* prcl, POINTL* ppt) {
  ++g_calls;
  if (src->pvScan0 == nullptr) return EngEraseSurface(dst, prcl, g_readColor);  // read-back
  RECTL s{ppt->x, ppt->y, ppt->x + (prcl->right - prcl->left), ppt->y + (prcl->bottom - prcl->top)};
  POINTL zero{0, 0};
  if (!EngStretchBlt(dst, src, nullptr, nullptr, pxlo, nullptr, &zero, prcl, &s, nullptr, HALFTONE)) ++g_refused;
  return TRUE;
}

// A 64 x 64 device surface whose driver hooks only DrvCopyBits.
struct Device {
  KRT_DDI_DRIVER drv{};
  KRT_DDI_PDEV dev{};
  HSURF hs = nullptr;
  SURFOBJ* so = nullptr;
  explicit Device(PFN_DrvCopyBits copy) {
    drv.pfn[INDEX_DrvCopyBits] = reinterpret_cast<PFN>(copy);
    dev.driver = &drv;
    hs = EngCreateDeviceSurface(nullptr, SIZEL{64, 64}, BMF_24BPP);
    if (EngAssociateSurface(hs, reinterpret_cast<HDEV>(&dev), HOOK_COPYBITS)) so = EngLockSurface(hs);
  }
  ~Device() { EngDeleteSurface(hs); }
};

TEST(EngDevice, ReadBackWriteBackAndNoEndlessReentry) {
  Device device(&HandBack);
  KRT_DDI_DRIVER& drv = device.drv;
  SURFOBJ* dso = device.so;
  ASSERT_NE(dso, nullptr);
  Bm src(8, 8, BMF_1BPP);
  RECTL r{8, 8, 16, 16};
  POINTL zero{0, 0};
  g_calls = g_refused = 0;
  // A source copy needs no destination: only the write-back.
  EXPECT_TRUE(EngBitBlt(dso, src.so, nullptr, nullptr, nullptr, &r, &zero, nullptr, nullptr, nullptr, 0xCCCC));
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_refused, 1);  // the engine would not take its own write-back again
  // DSTINVERT reads the page back first.
  g_calls = g_refused = 0;
  EXPECT_TRUE(EngBitBlt(dso, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0x5555));
  EXPECT_EQ(g_calls, 2);
  // Without DrvCopyBits the engine cannot draw on a device surface.
  drv.pfn[INDEX_DrvCopyBits] = nullptr;
  EXPECT_FALSE(EngBitBlt(dso, src.so, nullptr, nullptr, nullptr, &r, &zero, nullptr, nullptr, nullptr, 0xCCCC));
}

// The bits a write-back hands the driver, row by row with their padding.
std::vector<BYTE> g_handed;
BOOL Keep(SURFOBJ*, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  if (src->pvScan0 == nullptr) return FALSE;
  const BYTE* bits = static_cast<const BYTE*>(src->pvScan0);
  g_handed.assign(bits, bits + static_cast<size_t>(src->lDelta) * static_cast<size_t>(src->sizlBitmap.cy));
  return TRUE;
}

// The engine's scratch page starts white with the bits past the width and
// the rows' padding 0, whether a picture covers it or a fill leaves it; a
// halftone, 1:1 or enlarged, whose source lies partly outside its bitmap
// leaves the uncovered pixels white.
TEST(EngDevice, ScratchPageIsWhiteWithItsPaddingClear) {
  Device device(&Keep);
  SURFOBJ* dso = device.so;
  ASSERT_NE(dso, nullptr);
  const struct {
    BYTE gray;
    bool stretch;
    RECTL src;
    BYTE first, second;  // each row's two bytes of pixels
  } cases[] = {
      {255, true, {0, 0, 13, 3}, 0xFF, 0xF8},  {255, false, {0, 0, 13, 3}, 0xFF, 0xF8},
      {0, true, {0, 0, 13, 3}, 0x00, 0x00},    {0, true, {-2, 0, 11, 3}, 0xC0, 0x00},
      {0, true, {2, 0, 15, 3}, 0x00, 0x18},    {0, true, {0, 0, 4, 1}, 0x00, 0x00},
      {0, true, {-1, 0, 3, 1}, 0xF0, 0x00},
  };
  for (const auto& c : cases) {
    Bm picture(13, 3, BMF_8BPP);
    for (LONG y = 0; y < 3; ++y) std::memset(&picture.Gray(0, y), c.gray, 13);
    RECTL r{5, 5, 18, 8}, s = c.src;
    POINTL zero{0, 0};
    g_handed.clear();
    if (c.stretch)
      ASSERT_TRUE(EngStretchBlt(dso, picture.so, nullptr, nullptr, nullptr, nullptr, &zero, &r, &s, nullptr, HALFTONE));
    else
      ASSERT_TRUE(EngBitBlt(dso, picture.so, nullptr, nullptr, nullptr, &r, &zero, nullptr, nullptr, nullptr, 0xCCCC));
    ASSERT_EQ(g_handed.size(), 12u) << c.src.left;  // 3 rows of 4 bytes
    for (size_t y = 0; y < 3; ++y)
      EXPECT_EQ(std::vector<BYTE>(g_handed.begin() + 4 * y, g_handed.begin() + 4 * y + 4),
                (std::vector<BYTE>{c.first, c.second, 0, 0}))
          << "gray " << int{c.gray} << " source left " << c.src.left << " row " << y;
  }
}

}  // namespace
