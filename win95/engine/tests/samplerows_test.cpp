// Sampled 1-bit picture rows against plain sampling, pixel by pixel: the
// rows an upright enlargement copies from the row before and the one to one
// rows shifted from the source are the bits each pixel samples, over a table
// of scales, source widths, row formats and first-pixel alignments, past
// every edge of the source.
#include <random>

#include "win95/engine/paint.h"
#include "win95/engine/tests/enginetest.h"

namespace {

LONG Clamp(int64_t v, LONG lo, LONG hi) { return v < lo ? lo : v > hi ? hi : static_cast<LONG>(v); }

// Every pixel sampled on its own: along a row the source row stays that of
// the row's first pixel (for a transform with no step across, the source
// column stays that of the first pixel).
void PlainSampling(const SourceDescriptor& s, LONG stride, const LONG* m, LONG x0, LONG x1, LONG y, LONG rows,
                   BYTE* out) {
  const LONG D = x1 / 32 - x0 / 32 + 1, base = (x0 / 32) * 32;
  for (LONG i = 0; i < rows; ++i) {
    const int64_t dy = y + i;
    for (LONG x = x0; x <= x1; ++x) {
      LONG col, row;
      if (m[0] != 0) {
        row = Clamp((int64_t(x0) * m[1] + dy * m[3] + m[5]) >> 16, 0, s.height - 1);
        col = Clamp((int64_t(x) * m[0] + dy * m[2] + m[4]) >> 16, 0, s.width - 1);
      } else {
        col = Clamp((int64_t(x0) * m[0] + dy * m[2] + m[4]) >> 16, 0, s.width - 1);
        row = Clamp((int64_t(x) * m[1] + dy * m[3] + m[5]) >> 16, 0, s.height - 1);
      }
      if ((s.bits[static_cast<size_t>(row) * stride + col / 8] >> (7 - col % 8)) & 1) {
        const LONG b = x - base;
        out[static_cast<size_t>(i) * D * 4 + b / 8] |= static_cast<BYTE>(0x80 >> (b % 8));
      }
    }
  }
}

class SampleRowsTest : public PageTest {};

TEST_F(SampleRowsTest, SameBitsAsPlainSampling) {
  BeginPage(512, 64, 32);
  PageObject* page = Page();
  GraphicsState* gs = TopGState(inst_);
  const LONG transforms[][6] = {
      {0x10000, 0, 0, 0x10000, 0, 0},                        // one to one
      {0x10000, 0, 0, 0x10000, -(37 << 16), 3 << 16},        // one to one, from left of the source
      {0x10000, 0, 0, 0x10000, (5 << 16) + 0x9000, 0},       // one to one, a fraction in
      {0x10000, 0, 0, 0x5556, 200 << 16, -(2 << 16)},        // one to one across, three times down
      {0x8000, 0, 0, 0x8000, 0x4000, 0},                     // enlarged twice
      {0x5556, 0, 0, 0x5556, -(3 << 16), 0},                 // enlarged three times
      {0xAAAB, 0, 0, 0x2000, 0x1234, 0x8000},                // one and a half across, eight down
      {0x2A000, 0, 0, 0x1C000, 0, 0},                        // reduced
      {-0x8000, 0, 0, 0x8000, 150 << 16, 0},                 // mirrored, enlarged
      {0x1555, 0, 0, 0x2000, -(2 << 16), 0},                 // twelve times, runs past the left edge
      {0x3333, 0, 0, 0x4000, 0x1800, 0x8000},                // five times, a fraction in
      {-0x1999, 0, 0, 0x1999, 30 << 16, 0},                  // mirrored, ten times
      {0xC000, 0, 0x3000, 0x8000, 0, 0},                     // sheared: no row is a copy
      {0, 0x8000, -0x8000, 0, 120 << 16, 0},                 // a quarter turn
  };
  const LONG widths[] = {1, 7, 8, 9, 31, 33, 100, 257};
  const LONG formats[] = {kRowsBytes, kRowsWords, kRowsDwords};
  std::mt19937 rng(95);
  for (const LONG* m : transforms)
    for (LONG w : widths)
      for (LONG fmt : formats)
        for (int round = 0; round < 4; ++round) {
          const LONG unit = fmt == kRowsDwords ? 4 : fmt == kRowsWords ? 2 : 1;
          const LONG units = ((w + 7) / 8 + unit - 1) / unit + static_cast<LONG>(rng() % 2);
          const LONG stride = units * unit, h = 5 + static_cast<LONG>(rng() % 30);
          std::vector<BYTE> src(static_cast<size_t>(stride) * h);
          const int kind = static_cast<int>(rng() % 3);  // noise, dense, sparse
          for (BYTE& b : src)
            b = kind == 0 ? static_cast<BYTE>(rng()) : kind == 1 ? static_cast<BYTE>(rng() | rng()) : static_cast<BYTE>(rng() & rng() & rng());
          SourceDescriptor sd{src.data(), w, h, static_cast<SHORT>(units), fmt, 1};
          ASSERT_EQ(PaintSetup(&sd, m, gs, page), 0);
          const LONG x0 = static_cast<LONG>(rng() % 96), x1 = x0 + static_cast<LONG>(rng() % 300);
          const LONG y = static_cast<LONG>(rng() % 40), rows = 1 + static_cast<LONG>(rng() % 24);
          const size_t bytes = static_cast<size_t>(rows) * (x1 / 32 - x0 / 32 + 1) * 4;
          std::vector<BYTE> want(bytes, 0), got(bytes, 0);
          PlainSampling(sd, stride, page->samplingTransform, x0, x1, y, rows, want.data());
          ASSERT_EQ(SampleRows(page, x0, x1, y, rows, got.data()), 0);
          ASSERT_EQ(got, want) << "transform " << (&m[0] - &transforms[0][0]) / 6 << " width " << w << " format "
                               << fmt << " x " << x0 << ".." << x1 << " rows " << y << "+" << rows;
        }
  Finish();
}

}  // namespace
