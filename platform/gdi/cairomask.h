// Internal to platform/gdi: shapes drawn through cairo into a coverage mask
// whose pixels the engine then lays on itself, a run of pixels at a time.
#pragma once
#include <cairo.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace krtmask {

// High bit of every byte of a word: a mask byte of 128 or more is covered.
constexpr uint64_t kHigh = 0x8080808080808080ull;

inline uint64_t Load(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Calls span(y, x0, x1) for every run [x0, x1) of covered bytes of a mask
// row w bytes long; uncovered and covered stretches are skipped a word at
// a time.
template <class SPAN>
void Runs(const unsigned char* row, int w, int y, SPAN& span) {
  int x = 0;
  while (x < w) {
    while (x + 8 <= w && (Load(row + x) & kHigh) == 0) x += 8;
    while (x < w && row[x] < 128) ++x;
    if (x >= w) return;
    int e = x + 1;
    while (e + 8 <= w && (Load(row + e) & kHigh) == kHigh) e += 8;
    while (e < w && row[e] >= 128) ++e;
    span(y, x, e);
    x = e;
  }
}

// The same for a row of a 1-bit mask w pixels long, pixel x in bit x % 8
// of byte x / 8 (cairo's order on a little-endian machine): a word holds 64
// pixels, bit i pixel i, and runs are found a word at a time.
template <class SPAN>
void BitRuns(const unsigned char* row, int w, int y, SPAN& span) {
  const int words = (w + 63) / 64;
  int start = -1;  // the open run's first pixel
  for (int k = 0; k < words; ++k) {
    uint64_t v = 0;
    if (w - 64 * k >= 64) {
      std::memcpy(&v, row + 8 * k, 8);
    } else {  // the row's last pixels: no byte past them is read
      std::memcpy(&v, row + 8 * k, static_cast<size_t>((w - 64 * k + 7) / 8));
      v &= (uint64_t{1} << (w - 64 * k)) - 1;
    }
    int at = 0;  // bits of v below at are done
    while (at < 64) {
      const uint64_t rest = start < 0 ? v >> at : ~v >> at;
      if (rest == 0) break;  // the word ends as it is
      at += std::countr_zero(rest);
      if (start < 0) {
        start = 64 * k + at;
      } else {
        span(y, start, 64 * k + at);
        start = -1;
      }
    }
  }
  if (start >= 0) span(y, start, w);
}

}  // namespace krtmask

// Makes a w by h mask (no antialiasing, opaque black source), lets draw(cr)
// build and fill or stroke its path, and calls span(y, x0, x1) for every
// run of mask pixels [x0, x1) of row y covered at least half. False when
// the mask cannot be made. Without antialiasing a pixel is covered or not,
// so a large mask holds a bit a pixel on a little-endian machine: an eighth
// of the memory to clear and read. A small one keeps a byte a pixel, which
// cairo fills faster.
template <class DRAW, class SPAN>
bool KrtCoverSpans(int w, int h, DRAW draw, SPAN span) {
  constexpr long kBitMaskFrom = 1L << 16;  // pixels
  const bool bits = std::endian::native == std::endian::little && static_cast<long>(w) * h >= kBitMaskFrom;
  cairo_surface_t* cs = cairo_image_surface_create(bits ? CAIRO_FORMAT_A1 : CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(cs);
    return false;
  }
  cairo_t* cr = cairo_create(cs);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  draw(cr);
  cairo_surface_flush(cs);
  const unsigned char* data = cairo_image_surface_get_data(cs);
  const int stride = cairo_image_surface_get_stride(cs);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
    if (bits)
      krtmask::BitRuns(row, w, y, span);
    else
      krtmask::Runs(row, w, y, span);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(cs);
  return true;
}
