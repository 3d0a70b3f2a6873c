// Test support: small BMP files of any of the formats the watermark reads,
// with the gray level (0 black .. 255 white) each pixel should print as.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvtest {

struct Rgb {
  uint8_t r, g, b;
};

// The gray of a colour as the driver's conversion gives it.
inline int GrayOf(Rgb c) { return (30 * c.r + 59 * c.g + 11 * c.b) / 100; }

// A bitmap to write: per pixel (row 0 at the top) a palette index for 1, 4
// and 8 bpp, else a colour.
struct BmpSpec {
  int bpp = 8;
  int width = 0, height = 0;
  bool topDown = false;
  uint32_t compression = 0;  // 0 plain, 1 RLE8, 3 bit fields (16 bpp 5-6-5)
  uint32_t colorsUsed = 0;   // 0: the full table of the bit count
  bool coreHeader = false;   // the 12-byte header with 3-byte entries
  std::vector<Rgb> palette;
  std::vector<int> index;    // width x height indexes
  std::vector<Rgb> color;    // width x height colours
  int Index(int x, int y) const { return index[static_cast<size_t>(y * width + x)]; }
  Rgb Color(int x, int y) const { return color[static_cast<size_t>(y * width + x)]; }
  // The gray the pixel prints as: indexes past the table are black.
  int Gray(int x, int y) const {
    if (bpp <= 8) {
      const size_t i = static_cast<size_t>(Index(x, y));
      return i < palette.size() ? GrayOf(palette[i]) : 0;
    }
    Rgb c = Color(x, y);
    if (bpp == 16) {
      // What 5 or 6 bits keep of each component, widened again.
      const int gbits = compression == 3 ? 6 : 5;
      c = Rgb{static_cast<uint8_t>((c.r >> 3) * 255 / 31),
              static_cast<uint8_t>((c.g >> (8 - gbits)) * 255 / ((1 << gbits) - 1)),
              static_cast<uint8_t>((c.b >> 3) * 255 / 31)};
    }
    return GrayOf(c);
  }
};

inline void Put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// One row of pixel data as the file stores it (unpadded).
inline std::string BmpRow(const BmpSpec& b, int y) {
  std::string row;
  if (b.bpp == 1 || b.bpp == 2 || b.bpp == 4) {
    const int per = 8 / b.bpp;
    for (int x = 0; x < b.width; x += per) {
      int v = 0;
      for (int k = 0; k < per; ++k) v = (v << b.bpp) | (x + k < b.width ? b.Index(x + k, y) : 0);
      row.push_back(static_cast<char>(v));
    }
  } else if (b.bpp == 8) {
    for (int x = 0; x < b.width; ++x) row.push_back(static_cast<char>(b.Index(x, y)));
  } else {
    for (int x = 0; x < b.width; ++x) {
      const Rgb c = b.Color(x, y);
      if (b.bpp == 16) {
        Put16(&row, b.compression == 3 ? ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)
                                       : ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
      } else {
        row.push_back(static_cast<char>(c.b));
        row.push_back(static_cast<char>(c.g));
        row.push_back(static_cast<char>(c.r));
        if (b.bpp == 32) row.push_back(0);
      }
    }
  }
  return row;
}

// The file's bytes.
inline std::string BmpFile(const BmpSpec& b) {
  std::string pixels;
  for (int r = 0; r < b.height; ++r) {
    const int y = b.topDown ? r : b.height - 1 - r;
    std::string row = BmpRow(b, y);
    if (b.compression == 1) {
      // Runs of one pixel, then the end of the line.
      for (char c : row) {
        pixels.push_back(1);
        pixels.push_back(c);
      }
      pixels.push_back(0);
      pixels.push_back(0);
      continue;
    }
    while (row.size() % 4) row.push_back(0);
    pixels += row;
  }
  if (b.compression == 1) {
    pixels.push_back(0);
    pixels.push_back(1);
  }
  std::string header;
  const size_t entries = b.bpp <= 8 ? (b.colorsUsed ? b.colorsUsed : size_t{1} << b.bpp) : 0;
  if (b.coreHeader) {
    Put32(&header, 12);
    Put16(&header, static_cast<uint32_t>(b.width));
    Put16(&header, static_cast<uint32_t>(b.height));
    Put16(&header, 1);
    Put16(&header, static_cast<uint32_t>(b.bpp));
  } else {
    Put32(&header, 40);
    Put32(&header, static_cast<uint32_t>(b.width));
    Put32(&header, static_cast<uint32_t>(b.topDown ? -b.height : b.height));
    Put16(&header, 1);
    Put16(&header, static_cast<uint32_t>(b.bpp));
    Put32(&header, b.compression);
    Put32(&header, static_cast<uint32_t>(pixels.size()));
    Put32(&header, 2835);
    Put32(&header, 2835);
    Put32(&header, b.colorsUsed);
    Put32(&header, 0);
  }
  for (size_t i = 0; i < entries; ++i) {
    const Rgb c = i < b.palette.size() ? b.palette[i] : Rgb{0, 0, 0};
    header.push_back(static_cast<char>(c.b));
    header.push_back(static_cast<char>(c.g));
    header.push_back(static_cast<char>(c.r));
    if (!b.coreHeader) header.push_back(0);
  }
  if (b.compression == 3) {
    Put32(&header, 0xF800);
    Put32(&header, 0x07E0);
    Put32(&header, 0x001F);
  }
  std::string file = "BM";
  Put32(&file, static_cast<uint32_t>(14 + header.size() + pixels.size()));
  Put32(&file, 0);
  Put32(&file, static_cast<uint32_t>(14 + header.size()));
  return file + header + pixels;
}

inline bool WriteBmp(const std::string& path, const BmpSpec& b) {
  const std::string bytes = BmpFile(b);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A gray ramp palette of n entries, or n distinct colours.
inline std::vector<Rgb> Ramp(int n) {
  std::vector<Rgb> p;
  for (int i = 0; i < n; ++i) {
    const uint8_t v = static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
    p.push_back(Rgb{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>((v * 7) & 0xFF)});
  }
  return p;
}

}  // namespace qvtest
