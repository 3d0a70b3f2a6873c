// The benchmark pages of every road, shared by the driver's, the engine's and
// the peers' benchmarks: 1-bit 600 dpi A4 (4960 x 7016 pixels, 620 bytes a
// row, 1 = ink) of four kinds.
// - text: lines of glyph-like marks, short runs between gaps, white margins;
// - photo: a synthetic photograph (soft gradients, round shapes with hard
//   edges, fine texture) through an 8 x 8 ordered dither, as a driver
//   halftones a picture;
// - random: every byte random, which no run coder can shorten;
// - blank: no ink.
// The same four as 8-bit gray (the photo before its dither), for the gray
// and halftone benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace benchpages {

constexpr long kWidth = 4960, kHeight = 7016, kRowBytes = kWidth / 8;
constexpr size_t kPageBytes = static_cast<size_t>(kRowBytes) * kHeight;

enum Content { kText, kPhoto, kRandom, kBlank, kContents };
inline const char* const kNames[kContents] = {"text", "photo", "random", "blank"};

// 8-bit gray of the photo, 0 = black, one byte a pixel.
inline const std::vector<uint8_t>& PhotoGray() {
  static std::vector<uint8_t> g;
  if (!g.empty()) return g;
  g.resize(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 rng(7);
  struct Disk {
    double x, y, r, level;
  };
  Disk disks[12];
  for (Disk& d : disks)
    d = {static_cast<double>(rng() % kWidth), static_cast<double>(rng() % kHeight), 200.0 + rng() % 900,
         static_cast<double>(rng() % 256)};
  for (long y = 0; y < kHeight; ++y) {
    for (long x = 0; x < kWidth; ++x) {
      double v = 150 + 70 * std::sin(x / 700.0) * std::cos(y / 900.0) + 25 * std::sin((x + 2 * y) / 160.0);
      for (const Disk& d : disks) {
        const double dx = x - d.x, dy = y - d.y, q = dx * dx + dy * dy;
        if (q < d.r * d.r) v = 0.5 * v + 0.5 * d.level * (1.0 - 0.4 * q / (d.r * d.r));
      }
      v += static_cast<int>(rng() % 17) - 8;  // grain
      g[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return g;
}

inline const std::vector<uint8_t>& Page(Content c) {
  static std::vector<uint8_t> pages[kContents];
  std::vector<uint8_t>& p = pages[c];
  if (!p.empty()) return p;
  p.assign(kPageBytes, 0);
  std::mt19937 rng(42);
  if (c == kText) {
    // Lines of 60 rows, 40 of them glyphs: short runs of ink between gaps.
    for (long y = 300; y < kHeight - 300; ++y) {
      if (y % 60 >= 40) continue;
      uint8_t* row = p.data() + static_cast<size_t>(y) * kRowBytes;
      for (long x = 40; x < kRowBytes - 40; ++x)
        if (x % 7 < 5 && rng() % 5) row[x] = static_cast<uint8_t>(rng() & rng());
    }
  } else if (c == kPhoto) {
    static const uint8_t bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
                                        {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                        {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    const std::vector<uint8_t>& g = PhotoGray();
    for (long y = 0; y < kHeight; ++y) {
      uint8_t* row = p.data() + static_cast<size_t>(y) * kRowBytes;
      const uint8_t* gr = g.data() + static_cast<size_t>(y) * kWidth;
      for (long x = 0; x < kWidth; ++x)
        if (gr[x] < bayer[y & 7][x & 7] * 4 + 2) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
    }
  } else if (c == kRandom) {
    for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
  }
  return p;
}

// 8-bit gray pages, one byte a pixel, 0 = black: the text page's ink black on
// white, the photo's gray, random bytes, white.
inline const std::vector<uint8_t>& Gray(Content c) {
  if (c == kPhoto) return PhotoGray();
  static std::vector<uint8_t> pages[kContents];
  std::vector<uint8_t>& g = pages[c];
  if (!g.empty()) return g;
  g.assign(static_cast<size_t>(kWidth) * kHeight, 255);
  if (c == kText) {
    const std::vector<uint8_t>& bits = Page(kText);
    for (long y = 0; y < kHeight; ++y)
      for (long x = 0; x < kWidth; ++x)
        if ((bits[static_cast<size_t>(y) * kRowBytes + x / 8] >> (7 - x % 8)) & 1) g[static_cast<size_t>(y) * kWidth + x] = 0;
  } else if (c == kRandom) {
    std::mt19937 rng(43);
    for (uint8_t& v : g) v = static_cast<uint8_t>(rng());
  }
  return g;
}

}  // namespace benchpages
