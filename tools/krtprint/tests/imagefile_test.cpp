// Pictures from files: PNG written here with libpng in the forms the
// loader converts, PBM and PGM in both forms, and files that must be
// refused rather than read past their end.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/krtprint/imagefile.h"

namespace {

using krtprint::Picture;

void Sink(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<BYTE>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}
void Flush(png_structp) {}

// A PNG of w x h pixels of the colour type and depth, rows as given.
std::vector<BYTE> MakePng(int w, int h, int type, int depth, const std::vector<std::vector<BYTE>>& rows,
                          const std::vector<png_color>& palette = {}) {
  std::vector<BYTE> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Sink, Flush);
  png_set_IHDR(png, info, w, h, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  for (const auto& r : rows) png_write_row(png, r.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The start of a PNG whose header claims w x h gray pixels: one row of
// data follows, then the stream ends.
std::vector<BYTE> PngStart(int w, int h) {
  std::vector<BYTE> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Sink, Flush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<BYTE> row(static_cast<size_t>(w));
  png_write_row(png, row.data());
  png_write_flush(png);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

bool Decode(const std::vector<BYTE>& d, Picture* p, std::string* err) {
  return krtprint::DecodePicture(d, "test", p, err);
}

TEST(Picture, PngFormsBecomeGrayOrBits) {
  Picture p;
  std::string err;
  // 8-bit gray.
  ASSERT_TRUE(Decode(MakePng(3, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 128, 255}}), &p, &err)) << err;
  EXPECT_EQ(p.bpp, 8u);
  EXPECT_EQ(p.bits, (std::vector<BYTE>{0, 128, 255}));
  // RGB: pure red, green, blue by the gray weights.
  ASSERT_TRUE(Decode(MakePng(3, 1, PNG_COLOR_TYPE_RGB, 8, {{255, 0, 0, 0, 255, 0, 0, 0, 255}}), &p, &err)) << err;
  EXPECT_EQ(p.bits, (std::vector<BYTE>{76, 150, 28}));
  // Transparent black shows the white paper, opaque black stays black.
  ASSERT_TRUE(Decode(MakePng(2, 1, PNG_COLOR_TYPE_RGBA, 8, {{0, 0, 0, 0, 0, 0, 0, 255}}), &p, &err)) << err;
  EXPECT_EQ(p.bits, (std::vector<BYTE>{255, 0}));
  // 16-bit gray and a palette.
  ASSERT_TRUE(Decode(MakePng(2, 1, PNG_COLOR_TYPE_GRAY, 16, {{0xFF, 0xFF, 0x00, 0x10}}), &p, &err)) << err;
  EXPECT_EQ(p.bits, (std::vector<BYTE>{255, 0}));
  ASSERT_TRUE(Decode(MakePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{1, 0}}, {{0, 0, 0}, {255, 255, 255}}), &p, &err))
      << err;
  EXPECT_EQ(p.bits, (std::vector<BYTE>{255, 0}));
  // 1-bit gray stays 1 bit, 1 = white.
  ASSERT_TRUE(Decode(MakePng(10, 2, PNG_COLOR_TYPE_GRAY, 1, {{0xA0, 0x40}, {0xFF, 0xC0}}), &p, &err)) << err;
  EXPECT_EQ(p.bpp, 1u);
  EXPECT_EQ(p.stride, 2);
  EXPECT_EQ(p.bits[0], 0xA0);
  EXPECT_EQ(p.bits[2], 0xFF);
}

TEST(Picture, NetpbmFormsAndTheirBitSense) {
  Picture p;
  std::string err;
  // PBM marks black with 1; the picture marks white with 1.
  ASSERT_TRUE(Decode(Bytes("P1\n# comment\n4 2\n1 0 1 0\n0 0 0 1\n"), &p, &err)) << err;
  EXPECT_EQ(p.bpp, 1u);
  EXPECT_EQ(p.bits[0] & 0xF0, 0x50);
  EXPECT_EQ(p.bits[1] & 0xF0, 0xE0);
  std::string raw = "P4 4 2\n";
  raw += static_cast<char>(0xA0);
  raw += static_cast<char>(0x10);
  ASSERT_TRUE(Decode(Bytes(raw), &p, &err)) << err;
  EXPECT_EQ(p.bits[0] & 0xF0, 0x50);
  EXPECT_EQ(p.bits[1] & 0xF0, 0xE0);
  // PGM with a maximum other than 255 is scaled; 16-bit raw samples too.
  ASSERT_TRUE(Decode(Bytes("P2 3 1 15 0 15 5\n"), &p, &err)) << err;
  EXPECT_EQ(p.bits, (std::vector<BYTE>{0, 255, 85}));
  std::string wide = "P5 2 1 65535\n";
  wide += std::string("\xFF\xFF\x00\x00", 4);
  ASSERT_TRUE(Decode(Bytes(wide), &p, &err)) << err;
  EXPECT_EQ(p.bits, (std::vector<BYTE>{255, 0}));
}

TEST(Picture, BadFilesAreRefused) {
  Picture p;
  std::string err;
  std::vector<BYTE> png = MakePng(8, 8, PNG_COLOR_TYPE_GRAY, 8, std::vector<std::vector<BYTE>>(8, std::vector<BYTE>(8)));
  const struct {
    std::vector<BYTE> data;
    const char* what;
  } cases[] = {
      {Bytes("P5 4 4 255\n\x01\x02"), "cut short"},
      {Bytes("P4 100000 1\n"), "too large"},
      {Bytes("P2 2 1 255 7"), "cut short"},
      {Bytes("P1 2 1 1 x"), "cut short"},
      {Bytes("GIF89a"), "neither"},
      {PngStart(10000, 10000), "too large"},  // refused before its pixels are made
      {Bytes("P5 6000 6000 255\n\x01"), "cut short"},
      // A whole page of the largest paper at 600 dpi, either way round, is
      // within the limits; beyond them the limits are stated.
      {Bytes("P4 5100 8400\n"), "cut short"},
      {Bytes("P5 8400 5100 255\n"), "cut short"},
      {Bytes("P5 8401 5100 255\n"), "limited to 20000 pixels a side and 42840000 pixels in all"},
      {PngStart(20001, 1), "20001 x 1 pixels, too large"},
      {std::vector<BYTE>(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2)), "PNG"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Decode(c.data, &p, &err)) << c.what;
    EXPECT_NE(err.find(c.what), std::string::npos) << c.what << ": " << err;
  }
  EXPECT_FALSE(krtprint::LoadPictureFile("/nonexistent/picture.png", &p, &err));
}

TEST(Picture, BuiltinPicturesOfTheDemonstration) {
  Picture p;
  ASSERT_TRUE(krtprint::BuiltinPicture("photo", &p));
  EXPECT_EQ(p.bpp, 8u);
  BYTE lo = 255, hi = 0;
  for (BYTE b : p.bits) lo = std::min(lo, b), hi = std::max(hi, b);
  EXPECT_LT(lo, 40);
  EXPECT_GT(hi, 220);
  ASSERT_TRUE(krtprint::BuiltinPicture("logo", &p));
  EXPECT_EQ(p.bpp, 1u);
  EXPECT_FALSE(krtprint::BuiltinPicture("nothing", &p));
}

}  // namespace
