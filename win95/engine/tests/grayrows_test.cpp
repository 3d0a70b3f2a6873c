// Screened gray image rows against the pixel-by-pixel form: both planes of
// every piece the same over every depth, the correction table, each default
// screen and none, sampling transforms that scale, mirror, shear and run
// past the source's edges, and every bit alignment of the first pixel.
#include <algorithm>
#include <random>
#include <set>

#include "win95/engine/htscreen.h"
#include "win95/engine/job.h"
#include "win95/engine/paint.h"
#include "win95/engine/tests/enginetest.h"

namespace {

LONG Clamp(int64_t v, LONG lo, LONG hi) { return v < lo ? lo : v > hi ? hi : static_cast<LONG>(v); }
LONG Round16(int64_t v) { return static_cast<LONG>((v + 0x8000) >> 16); }

// One pixel at a time: each device row's samples (taken again only when the
// row's first sample moves), then each pixel's levels from its three
// thresholds as they stand in the screen.
void PixelByPixel(const SourceDescriptor& s, const LONG* m, const DefaultScreen* scr, const BYTE* corr, LONG x0,
                  LONG x1, LONG y, LONG rows, BYTE* planes) {
  const LONG n = x1 - x0 + 1, D = x1 / 32 - x0 / 32 + 1, base = (x0 / 32) * 32;
  const size_t plane = static_cast<size_t>(rows) * D * 4;
  const LONG sw = scr && scr->bytesPerRow >= 3 ? scr->bytesPerRow / 3 : 0;
  std::vector<LONG> samples(static_cast<size_t>(n));
  LONG prevX = -1, prevY = -1;
  for (LONG i = 0; i < rows; ++i) {
    const LONG dy = y + i;
    int64_t sx = int64_t(x0) * m[0] + int64_t(dy) * m[2] + m[4];
    int64_t sy = int64_t(x0) * m[1] + int64_t(dy) * m[3] + m[5];
    const LONG fx = Clamp(Round16(sx), 0, s.width - 1), fy = Clamp(Round16(sy), 0, s.height - 1);
    if (fx != prevX || fy != prevY) {
      for (LONG k = 0; k < n; ++k, sx += m[0], sy += m[1])
        samples[k] = GraySample(s, Clamp(Round16(sx), 0, s.width - 1), m[1] ? Clamp(Round16(sy), 0, s.height - 1) : fy, corr);
      prevX = fx, prevY = fy;
    }
    for (LONG k = 0; k < n; ++k) {
      const LONG g = samples[k], x = x0 + k;
      LONG lv = 0;
      if (g == 0) {
        lv = 3;
      } else if (g != 255 && sw) {
        const BYTE* t = scr->thresholds + static_cast<size_t>(dy % scr->rows) * scr->bytesPerRow + 3 * (x % sw);
        lv = (t[0] >= g) + (t[1] >= g) + (t[2] >= g);
      }
      const LONG b = x - base;
      BYTE* q = planes + static_cast<size_t>(i) * D * 4 + (b >> 3);
      if (lv >= 2) q[0] |= static_cast<BYTE>(0x80 >> (b & 7));
      if (lv & 1) q[plane] |= static_cast<BYTE>(0x80 >> (b & 7));
    }
  }
}

class GrayRowsTest : public PageTest {};

TEST_F(GrayRowsTest, SameBitsAsPixelByPixel) {
  BeginPage(512, 64, 32);
  PageObject* page = Page();
  GraphicsState* gs = TopGState(inst_);
  const void* pageScreen = page->screen;
  const BYTE* pageCorrection = page->correction;
  std::vector<const DefaultScreen*> screens{nullptr};
  {
    std::set<const DefaultScreen*> seen;
    for (SHORT res : {300, 600, 1200})
      for (SHORT f = 20; f <= 200; f += 5)
        if (const DefaultScreen* d = ChooseDefaultScreen(f, res); d && seen.insert(d).second) screens.push_back(d);
  }
  ASSERT_GE(screens.size(), 3u);
  BYTE inverse[256];
  for (int i = 0; i < 256; ++i) inverse[i] = static_cast<BYTE>(255 - i);
  std::mt19937 rng(77);
  const LONG transforms[][6] = {
      {0x10000, 0, 0, 0x10000, 0, 0},                  // one to one
      {0x10000, 0, 0, 0x10000, -(37 << 16), 3 << 16},  // one to one, past the left edge
      {0x8000, 0, 0, 0x8000, 0x4000, 0},               // enlarged twice
      {0x2A000, 0, 0, 0x1C000, 0, 0},                  // reduced
      {-0x10000, 0, 0, 0x10000, 300 << 16, 0},         // mirrored
      {0xC000, 0, 0x3000, 0x10000, 0, 0},              // sheared along x
      {0x10000, 0x2000, 0, 0xE000, 0, 0},              // sheared along y
  };
  for (int round = 0; round < 400; ++round) {
    const BYTE bpp = static_cast<BYTE>(1 << (rng() % 4));
    const LONG w = 40 + static_cast<LONG>(rng() % 400), h = 8 + static_cast<LONG>(rng() % 40);
    const LONG stride = (w * bpp + 7) / 8 + static_cast<LONG>(rng() % 3);
    std::vector<BYTE> src(static_cast<size_t>(stride) * h);
    const int kind = static_cast<int>(rng() % 3);
    for (size_t i = 0; i < src.size(); ++i)
      src[i] = kind == 0 ? static_cast<BYTE>(rng()) : kind == 1 ? static_cast<BYTE>(i * 7 / 3) : static_cast<BYTE>(rng() % 4 ? 0 : 255);
    SourceDescriptor sd{src.data(), w, h, static_cast<SHORT>(stride), kRowsGray, bpp};
    const LONG* m = transforms[rng() % (sizeof transforms / sizeof transforms[0])];
    ASSERT_EQ(PaintSetup(&sd, m, gs, page), 0);
    page->screen = screens[rng() % screens.size()];
    page->correction = rng() % 3 ? nullptr : inverse;
    const LONG x0 = static_cast<LONG>(rng() % 200), x1 = x0 + static_cast<LONG>(rng() % 300);
    const LONG y = static_cast<LONG>(rng() % 40), rows = 1 + static_cast<LONG>(rng() % 20);
    const size_t bytes = static_cast<size_t>(rows) * (x1 / 32 - x0 / 32 + 1) * 4 * 2;
    std::vector<BYTE> want(bytes, 0), got(bytes, 0);
    PixelByPixel(sd, page->samplingTransform, static_cast<const DefaultScreen*>(page->screen), page->correction, x0,
                 x1, y, rows, want.data());
    ASSERT_EQ(GrayRows(page, x0, x1, y, rows, got.data()), 0);
    ASSERT_EQ(got, want) << "round " << round << " bpp " << int(bpp) << " x " << x0 << ".." << x1;
  }
  page->correction = pageCorrection;
  page->screen = pageScreen;
  Finish();
}

// Upright 8-bit pictures over a table of scales and device widths: the rows
// an enlargement widens from its source row's runs (doubled columns sixteen
// at a time, long runs, runs clamped past either edge of the source), and
// the reduced and mirrored rows beside them, each with and without the
// correction table, the same bits as pixel by pixel.
TEST_F(GrayRowsTest, UprightScalesSameBitsAsPixelByPixel) {
  BeginPage(1024, 64, 32);
  PageObject* page = Page();
  GraphicsState* gs = TopGState(inst_);
  const void* pageScreen = page->screen;
  const BYTE* pageCorrection = page->correction;
  const DefaultScreen* screen = ChooseDefaultScreen(60, 600);
  ASSERT_NE(screen, nullptr);
  BYTE inverse[256];
  for (int i = 0; i < 256; ++i) inverse[i] = static_cast<BYTE>(255 - i);
  const LONG sw = 150, sh = 24;
  std::vector<BYTE> src(static_cast<size_t>(sw) * sh);
  std::mt19937 rng(5);
  for (BYTE& b : src) b = static_cast<BYTE>(rng());
  SourceDescriptor sd{src.data(), sw, sh, static_cast<SHORT>(sw), kRowsGray, 8};
  const struct {
    const char* what;
    LONG step, origin;
  } scales[] = {
      {"twice", 0x8000, 0x4000},
      {"twice, a column in", 0x8000, 1 << 16},
      {"twice, past the left edge", 0x8000, -(9 << 16)},
      {"twice, past the right edge", 0x8000, 120 << 16},
      {"three times", 0x5556, 0},
      {"one and a half", 0xAAAB, 0x1234},
      {"twenty times", 0xCCD, 3 << 16},
      {"reduced", 0x2A000, 0},
      {"mirrored twice", -0x8000, 140 << 16},
      {"mirrored", -0x10000, 149 << 16},
  };
  const LONG widths[] = {1, 2, 7, 15, 16, 17, 33, 47, 100, 257, 600};
  for (const auto& sc : scales) {
    const LONG m[6] = {sc.step, 0, 0, 0x8000, sc.origin, 0};
    ASSERT_EQ(PaintSetup(&sd, m, gs, page), 0);
    page->screen = screen;
    for (const BYTE* corr : {static_cast<const BYTE*>(nullptr), static_cast<const BYTE*>(inverse)}) {
      page->correction = corr;
      for (LONG w : widths) {
        for (LONG x0 : {0L, 5L, 37L}) {
          const LONG x1 = x0 + w - 1, y = 3, rows = 6;
          const size_t bytes = static_cast<size_t>(rows) * (x1 / 32 - x0 / 32 + 1) * 4 * 2;
          std::vector<BYTE> want(bytes, 0), got(bytes, 0);
          PixelByPixel(sd, page->samplingTransform, screen, corr, x0, x1, y, rows, want.data());
          ASSERT_EQ(GrayRows(page, x0, x1, y, rows, got.data()), 0);
          ASSERT_EQ(got, want) << sc.what << (corr ? ", corrected" : "") << ", x " << x0 << ".." << x1;
        }
      }
    }
  }
  page->correction = pageCorrection;
  page->screen = pageScreen;
  Finish();
}

}  // namespace
