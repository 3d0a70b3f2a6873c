// BMP loading and conversion: fixtures of every depth and compression are
// built here byte by byte, converted, and compared pixel by pixel; broken
// files must be refused without leaving a block behind.
#include "settings/bmpfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/base/paths.h"

namespace {

using Bytes = std::vector<BYTE>;

void Put16(Bytes& b, size_t at, WORD v) { std::memcpy(&b[at], &v, 2); }
void Put32(Bytes& b, size_t at, DWORD v) { std::memcpy(&b[at], &v, 4); }
WORD Get16(const Bytes& b, size_t at) {
  WORD v;
  std::memcpy(&v, &b[at], 2);
  return v;
}
DWORD Get32(const Bytes& b, size_t at) {
  DWORD v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

struct Spec {
  LONG width = 1;
  LONG height = 1;
  WORD bpp = 8;
  DWORD compression = 0;
  DWORD clrUsed = 0;
  bool core = false;
  Bytes colours;              // raw colour table bytes (4 or 3 per entry)
  std::vector<DWORD> masks;   // bit-field masks after the header
  Bytes pixels;               // pixel data as stored
};

// A whole BMP file: file header, info or core header, masks, colour table,
// then the pixel data at the offset the file header names.
Bytes MakeBmp(const Spec& s) {
  const size_t hdr = s.core ? 12 : 40;
  const size_t offset = 14 + hdr + 4 * s.masks.size() + s.colours.size();
  Bytes f(offset + s.pixels.size());
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<DWORD>(f.size()));
  Put32(f, 10, static_cast<DWORD>(offset));
  Put32(f, 14, static_cast<DWORD>(hdr));
  if (s.core) {
    Put16(f, 18, static_cast<WORD>(s.width));
    Put16(f, 20, static_cast<WORD>(s.height));
    Put16(f, 22, 1);
    Put16(f, 24, s.bpp);
  } else {
    Put32(f, 18, static_cast<DWORD>(s.width));
    Put32(f, 22, static_cast<DWORD>(s.height));
    Put16(f, 26, 1);
    Put16(f, 28, s.bpp);
    Put32(f, 30, s.compression);
    Put32(f, 46, s.clrUsed);
  }
  size_t at = 14 + hdr;
  for (DWORD m : s.masks) Put32(f, at, m), at += 4;
  std::copy(s.colours.begin(), s.colours.end(), f.begin() + at);
  std::copy(s.pixels.begin(), s.pixels.end(), f.begin() + offset);
  return f;
}

// n palette entries i -> (blue i, green 2i, red 3i) in 4- or 3-byte form.
Bytes Palette(int n, bool core = false) {
  Bytes p;
  for (int i = 0; i < n; ++i) {
    p.push_back(static_cast<BYTE>(i));
    p.push_back(static_cast<BYTE>(2 * i));
    p.push_back(static_cast<BYTE>(3 * i));
    if (!core) p.push_back(0);
  }
  return p;
}

struct Result {
  BOOL ok = FALSE;
  Bytes info;
  Bytes pixels;
};

Bytes TakeBlock(LPVOID p) {
  Bytes b(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + GlobalSize(GlobalHandle(p)));
  GlobalFree(GlobalHandle(p));
  return b;
}

// Converts a file image exactly as large as the vector, so the sanitizer
// sees any read past its end.
Result Convert(const Bytes& file) {
  BYTE* copy = static_cast<BYTE*>(std::malloc(file.size() ? file.size() : 1));
  std::memcpy(copy, file.data(), file.size());
  QVFILEVIEW view{nullptr, nullptr, copy, static_cast<DWORD>(file.size())};
  LPVOID info = reinterpret_cast<LPVOID>(0x1);
  LPVOID pixels = reinterpret_cast<LPVOID>(0x1);
  Result r;
  r.ok = QVBitmapConvert(&view, &info, &pixels);
  if (r.ok) {
    r.info = TakeBlock(info);
    r.pixels = TakeBlock(pixels);
  } else {
    EXPECT_EQ(info, reinterpret_cast<LPVOID>(0x1)) << "output written on failure";
    EXPECT_EQ(pixels, reinterpret_cast<LPVOID>(0x1)) << "output written on failure";
  }
  std::free(copy);
  return r;
}

void ExpectHeader(const Bytes& info, LONG w, LONG h, WORD bpp, DWORD clrUsed) {
  ASSERT_GE(info.size(), 40u);
  EXPECT_EQ(Get32(info, 0), 40u);
  EXPECT_EQ(static_cast<LONG>(Get32(info, 4)), w);
  EXPECT_EQ(static_cast<LONG>(Get32(info, 8)), h);
  EXPECT_EQ(Get16(info, 12), 1);
  EXPECT_EQ(Get16(info, 14), bpp);
  EXPECT_EQ(Get32(info, 16), 0u) << "compression";
  EXPECT_EQ(Get32(info, 32), clrUsed);
}

class BmpTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = KrtGlobalLiveBlocks(); }
  void TearDown() override { EXPECT_EQ(KrtGlobalLiveBlocks(), live_) << "global blocks leaked"; }
  LONG live_ = 0;
};

// --- uncompressed palette depths and 24 bpp --------------------------------------

TEST_F(BmpTest, PlainDepthsKeepHeaderTableAndRowsAsStored) {
  struct Case {
    WORD bpp;
    LONG width, height;
    DWORD clrUsed;
    size_t colours;  // expected table entries
    size_t pitch;
  } cases[] = {
      {1, 33, 3, 0, 2, 8},     // 5 row bytes padded to 8
      {4, 3, 2, 0, 16, 4},     // 2 row bytes
      {8, 5, -2, 7, 7, 8},     // top-down, short table
      {24, 2, 2, 0, 0, 8},     // 6 row bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bpp");
    Spec s;
    s.bpp = c.bpp;
    s.width = c.width;
    s.height = c.height;
    s.clrUsed = c.clrUsed;
    s.colours = Palette(static_cast<int>(c.colours));
    const size_t rows = static_cast<size_t>(c.height < 0 ? -c.height : c.height);
    for (size_t i = 0; i < c.pitch * rows; ++i) s.pixels.push_back(static_cast<BYTE>(i * 7 + 1));
    Bytes file = MakeBmp(s);
    Result r = Convert(file);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.info.size(), 40 + 4 * c.colours);
    // Header and colour table exactly as in the file.
    EXPECT_TRUE(std::equal(r.info.begin(), r.info.end(), file.begin() + 14));
    EXPECT_EQ(r.pixels, s.pixels);
  }
}

TEST_F(BmpTest, CoreHeaderGetsInfoHeaderAndFourByteColours) {
  Spec s;
  s.core = true;
  s.bpp = 4;
  s.width = 4;
  s.height = 2;
  s.colours = Palette(16, true);
  s.pixels = {0x01, 0x23, 0, 0, 0x45, 0x67, 0, 0};
  Result r = Convert(MakeBmp(s));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.info.size(), 40u + 16 * 4);
  ExpectHeader(r.info, 4, 2, 4, 16);
  EXPECT_EQ(Get32(r.info, 36), 16u) << "colours important";
  EXPECT_EQ(Get32(r.info, 20), 0u) << "image size";
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(r.info[40 + 4 * i], i);
    EXPECT_EQ(r.info[40 + 4 * i + 1], 2 * i);
    EXPECT_EQ(r.info[40 + 4 * i + 2], 3 * i);
    EXPECT_EQ(r.info[40 + 4 * i + 3], 0);
  }
  EXPECT_EQ(r.pixels, s.pixels);

  // 24 bpp: a bare 40-byte header, no colours.
  Spec t;
  t.core = true;
  t.bpp = 24;
  t.width = 1;
  t.height = 1;
  t.pixels = {1, 2, 3, 0};
  Result r24 = Convert(MakeBmp(t));
  ASSERT_TRUE(r24.ok);
  ASSERT_EQ(r24.info.size(), 40u);
  ExpectHeader(r24.info, 1, 1, 24, 0);
}

TEST_F(BmpTest, CoreToInfoForThePreview) {
  Spec s;
  s.core = true;
  s.bpp = 1;
  s.colours = Palette(2, true);
  Bytes f = MakeBmp(s);
  const BYTE* core = f.data() + 14;
  DWORD size = 0;
  LPVOID p = QVBmpConvCoreToInfo(core, 12 + 6, &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 48u);
  Bytes info = TakeBlock(p);
  ExpectHeader(info, 1, 1, 1, 2);
  EXPECT_EQ(info[44], 1);
  EXPECT_EQ(info[45], 2);
  EXPECT_EQ(info[46], 3);
  EXPECT_EQ(info[47], 0);
  // A colour table that does not fit the bytes given is refused.
  EXPECT_EQ(QVBmpConvCoreToInfo(core, 12 + 5, &size), nullptr);
  // The size pointer is optional.
  p = QVBmpConvCoreToInfo(core, 18, nullptr);
  ASSERT_NE(p, nullptr);
  GlobalFree(p);
}

// --- 16 and 32 bpp -------------------------------------------------------------

TEST_F(BmpTest, SixteenBitsPlainIs555AndSkipsRowPadding) {
  Spec s;
  s.bpp = 16;
  s.width = 3;  // 6 bytes a row, 2 pad bytes
  s.height = 2;
  // Row 0: white, pure blue, pure red; row 1: pure green, black, mid grey.
  const WORD px[2][3] = {{0x7FFF, 0x001F, 0x7C00}, {0x03E0, 0x0000, (16 << 10) | (16 << 5) | 16}};
  for (auto& row : px) {
    for (WORD p : row) s.pixels.push_back(static_cast<BYTE>(p)), s.pixels.push_back(static_cast<BYTE>(p >> 8));
    s.pixels.push_back(0xEE);  // padding must not be read as a pixel
    s.pixels.push_back(0xEE);
  }
  Result r = Convert(MakeBmp(s));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.info.size(), 40u);
  ExpectHeader(r.info, 3, 2, 24, 0);
  const BYTE g = 16 * 255 / 31;
  const Bytes want = {255, 255, 255, 255, 0, 0, 0, 0, 255,  // blue, green, red order
                      0, 255, 0, 0, 0, 0, g, g, g};
  EXPECT_EQ(r.pixels, want);
}

TEST_F(BmpTest, BitFieldMasksGive565And32BitLayouts) {
  Spec s;
  s.bpp = 16;
  s.compression = 3;
  s.width = 2;
  s.height = -1;  // top-down: the sign stays in the new header
  s.masks = {0xF800, 0x07E0, 0x001F};
  s.pixels = {0xE0, 0x07, 0x1F, 0xF8};  // pure green (6 bits), then red 31 + blue 31
  Result r = Convert(MakeBmp(s));
  ASSERT_TRUE(r.ok);
  ExpectHeader(r.info, 2, -1, 24, 0);
  EXPECT_EQ(r.pixels, (Bytes{0, 255, 0, 255, 0, 255}));

  // 32 bpp plain: blue bits 0-7, green 8-15, red 16-23; the top byte is ignored.
  Spec t;
  t.bpp = 32;
  t.width = 1;
  t.height = 1;
  t.pixels = {0x10, 0x20, 0x30, 0xFF};
  Result r32 = Convert(MakeBmp(t));
  ASSERT_TRUE(r32.ok);
  EXPECT_EQ(r32.pixels, (Bytes{0x10, 0x20, 0x30}));

  // 32 bpp with full-width and odd masks: no overflow in the scaling.
  t.compression = 3;
  t.masks = {0xFFFFFFFF, 0x0000FF00, 0x3};
  t.pixels = {0x03, 0x80, 0x00, 0x00};
  Result rm = Convert(MakeBmp(t));
  ASSERT_TRUE(rm.ok);
  const BYTE red = static_cast<BYTE>(0x8003ull * 255 / 0xFFFFFFFFull);
  EXPECT_EQ(rm.pixels, (Bytes{255, 0x80, red}));
}

// --- RLE8 and RLE4 -------------------------------------------------------------

Spec Rle8(LONG w, LONG h, Bytes stream, DWORD clrUsed = 0) {
  Spec s;
  s.bpp = 8;
  s.compression = 1;
  s.width = w;
  s.height = h;
  s.clrUsed = clrUsed;
  s.colours = Palette(clrUsed ? static_cast<int>(clrUsed) : 256);
  s.pixels = std::move(stream);
  return s;
}

Spec Rle4(LONG w, LONG h, Bytes stream) {
  Spec s;
  s.bpp = 4;
  s.compression = 2;
  s.width = w;
  s.height = h;
  s.colours = Palette(16);
  s.pixels = std::move(stream);
  return s;
}

TEST_F(BmpTest, Rle8DecodesRunsAbsoluteRunsDeltasAndLineEnds) {
  // 6 x 3: row 0 = run of 3 x 5, absolute 7 8 9 (odd: pad byte), end of line;
  // row 1 = delta (2, 1) lands on row 2 column 2, run 2 x 4, end of bitmap.
  Spec s = Rle8(6, 3, {3, 5, 0, 3, 7, 8, 9, 0, 0, 0, 0, 2, 2, 1, 2, 4, 0, 1}, 2);
  Result r = Convert(MakeBmp(s));
  ASSERT_TRUE(r.ok);
  ExpectHeader(r.info, 6, 3, 8, 2);
  EXPECT_EQ(r.info.size(), 40u + 2 * 4) << "colours used 2 gives a two-entry table";
  EXPECT_EQ(Get32(r.info, 36), 0u);
  const Bytes want = {5, 5, 5, 7, 8, 9,  //
                      0, 0, 0, 0, 0, 0,  //
                      0, 0, 4, 4, 0, 0};
  EXPECT_EQ(r.pixels, want);
}

TEST_F(BmpTest, Rle8EndOfBitmapMustCloseTheLastRow) {
  struct Case {
    const char* what;
    Bytes stream;
    bool ok;
  } cases[] = {
      {"end of line then end of bitmap", {2, 1, 0, 0, 2, 2, 0, 0, 0, 1}, true},
      {"end of bitmap inside the last row", {2, 1, 0, 0, 1, 2, 0, 1}, true},
      {"rows missing", {2, 1, 0, 0, 0, 1}, false},
      {"a row too many", {2, 1, 0, 0, 2, 2, 0, 0, 1, 3, 0, 1}, false},
      {"no end of bitmap before the file ends", {2, 1, 0, 0, 2, 2, 0, 0}, false},
      {"run past the end of the image", {2, 1, 0, 0, 2, 2, 0, 0, 9, 9, 0, 1}, false},
      {"run past the row, then end of line", {3, 1, 0, 0}, false},
      {"delta past the width", {0, 2, 3, 0, 0, 1}, false},
      {"delta past the height", {0, 2, 0, 3, 0, 1}, false},
      {"delta cut off", {0, 2, 1}, false},
      {"absolute run cut off", {0, 4, 1, 2}, false},
      {"absolute run past the image", {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, false},
      {"odd absolute run without its pad byte", {0, 3, 1, 2, 3}, false},
      {"empty stream", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Convert(MakeBmp(Rle8(2, 2, c.stream)));
    EXPECT_EQ(r.ok, c.ok ? TRUE : FALSE);
  }
}

TEST_F(BmpTest, Rle4DecodesNibblesAndCompletesOddRows) {
  // 5 wide, 3 high: rows of 3 bytes. Row 0: run of 4 alternating 1,2 then
  // end of line (pixel 5 stays 0). Row 1: absolute run of 5 pixels
  // 3,4,5,6,7 (3 bytes: odd, so a pad byte), end of line. Row 2: delta (1, 0),
  // run of 3 pixels of 0x9A, end of bitmap.
  Spec s = Rle4(5, 3, {4, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 1, 0, 3, 0x9A, 0, 1});
  Result r = Convert(MakeBmp(s));
  ASSERT_TRUE(r.ok);
  ExpectHeader(r.info, 5, 3, 4, 16);
  const Bytes want = {0x12, 0x12, 0x00,  //
                      0x34, 0x56, 0x70,  //
                      0x09, 0xA9, 0x00};
  EXPECT_EQ(r.pixels, want);

  // Checks as for RLE8.
  EXPECT_FALSE(Convert(MakeBmp(Rle4(5, 3, {6, 0x11, 0, 0, 0, 1}))).ok) << "x above width at end of line";
  EXPECT_FALSE(Convert(MakeBmp(Rle4(5, 3, {4, 0x11, 0, 1}))).ok) << "rows missing";
  EXPECT_FALSE(Convert(MakeBmp(Rle4(5, 3, {0, 2, 6, 0, 0, 1}))).ok) << "delta past the width";
  EXPECT_FALSE(Convert(MakeBmp(Rle4(5, 1, {0, 2, 0, 0, 0, 0, 7, 0x11, 0, 1}))).ok) << "run past the image";
}

// --- refused files -------------------------------------------------------------

TEST_F(BmpTest, MalformedFilesAreRefused) {
  Spec good;
  good.bpp = 8;
  good.width = 4;
  good.height = 2;
  good.colours = Palette(256);
  good.pixels.assign(8, 1);
  ASSERT_TRUE(Convert(MakeBmp(good)).ok);

  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* what, auto change) {
    Bytes f = MakeBmp(good);
    change(f);
    cases.push_back({what, f});
  };
  auto spec = [&](const char* what, auto change) {
    Spec s = good;
    change(s);
    cases.push_back({what, MakeBmp(s)});
  };
  edit("not BM", [](Bytes& f) { f[1] = 'A'; });
  edit("file size field 0", [](Bytes& f) { Put32(f, 2, 0); });
  edit("pixel offset past the end", [](Bytes& f) { Put32(f, 10, static_cast<DWORD>(f.size() + 1)); });
  edit("pixel offset inside the header", [](Bytes& f) { Put32(f, 10, 20); });
  edit("header size 108", [](Bytes& f) { Put32(f, 14, 108); });
  edit("file cut inside the header", [](Bytes& f) { f.resize(30); });
  edit("file cut inside the pixel rows", [](Bytes& f) { f.pop_back(); });
  edit("file cut inside the colour table", [](Bytes& f) {
    f.resize(14 + 40 + 100);  // then the 8 pixel bytes: the table runs past the end
    Put32(f, 10, static_cast<DWORD>(f.size()));
    f.resize(f.size() + 8, 1);
  });
  spec("width 0", [](Spec& s) { s.width = 0; });
  spec("negative width", [](Spec& s) { s.width = -4; });
  spec("height 0", [](Spec& s) { s.height = 0; });
  spec("most negative height", [](Spec& s) { s.height = static_cast<LONG>(0x80000000u); });
  spec("huge width", [](Spec& s) { s.width = 0x7FFFFFFF; });
  spec("colours used beyond the depth", [](Spec& s) { s.clrUsed = 257; });
  spec("bit count 2", [](Spec& s) { s.bpp = 2; });
  spec("compression 4", [](Spec& s) { s.compression = 4; });
  spec("bit fields on 8 bpp", [](Spec& s) { s.compression = 3; });
  spec("zero bit-field mask", [](Spec& s) {
    s.bpp = 16;
    s.compression = 3;
    s.colours.clear();
    s.masks = {0xF800, 0, 0x1F};
    s.pixels.assign(16, 0);
  });
  spec("bit-field masks cut off", [](Spec& s) {
    s.bpp = 16;
    s.compression = 3;
    s.colours.clear();
    s.pixels.clear();
  });
  spec("16 bpp rows cut off", [](Spec& s) {
    s.bpp = 16;
    s.colours.clear();
    s.pixels.assign(15, 0);  // 2 rows of 8 need 8 + 8 (the last without padding: 8)
  });
  spec("RLE on 24 bpp", [](Spec& s) {
    s.bpp = 24;
    s.compression = 1;
  });
  spec("RLE image too large to allocate", [](Spec& s) {
    s.compression = 1;
    s.width = 100000;
    s.height = 100000;
    s.pixels = {0, 1};
  });
  cases.push_back({"core header 12 bytes, file ends", Bytes{'B', 'M', 30, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0,
                                                          0, 0, 1, 0, 1, 0, 1, 0, 8, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Convert(c.file).ok);
  }
  EXPECT_FALSE(QVBitmapConvert(nullptr, nullptr, nullptr));
}

TEST_F(BmpTest, ConversionsCheckTheirOwnHeader) {
  // Each conversion refuses a header that is not its kind, whatever the
  // caller picked.
  Spec s = Rle8(2, 1, {2, 1, 0, 1});
  Bytes f = MakeBmp(s);
  const BYTE* h = f.data() + 14;
  const DWORD hn = static_cast<DWORD>(f.size() - 14);
  const DWORD off = Get32(f, 10);
  const BYTE* bits = f.data() + off;
  const DWORD bn = static_cast<DWORD>(f.size() - off);
  LPVOID info = nullptr, pixels = nullptr;
  EXPECT_FALSE(QVBmpConvToInfo(h, hn, bits, bn, &info, &pixels));
  EXPECT_FALSE(QVBmpConv16To24(h, hn, bits, bn, &info, &pixels));
  EXPECT_FALSE(QVBmpConv32To24(h, hn, bits, bn, &info, &pixels));
  EXPECT_FALSE(QVBmpConvRLE4ToRGB4(h, hn, bits, bn, &info, &pixels));
  EXPECT_FALSE(QVBmpConvRLE8ToRGB8(h, 39, bits, bn, &info, &pixels)) << "header cut off";
  ASSERT_TRUE(QVBmpConvRLE8ToRGB8(h, hn, bits, bn, &info, &pixels));
  GlobalFree(info);
  GlobalFree(pixels);
}

// --- files on disk -------------------------------------------------------------

TEST_F(BmpTest, LoadMapsTheWholeFileAndFreeClosesIt) {
  const std::string path = KrtStateRoot() + "/stamp-test.bmp";
  Spec s;
  s.bpp = 24;
  s.width = 1;
  s.height = 2;
  s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  Bytes file = MakeBmp(s);
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  std::fwrite(file.data(), 1, file.size(), fp);
  std::fclose(fp);

  QVFILEVIEW view;
  ASSERT_TRUE(QVBitmapLoad(path.c_str(), &view));
  EXPECT_NE(view.hFile, nullptr);
  EXPECT_NE(view.hMap, nullptr);
  ASSERT_EQ(view.dwSize, file.size());
  EXPECT_EQ(std::memcmp(view.pView, file.data(), file.size()), 0);
  LPVOID info = nullptr, pixels = nullptr;
  ASSERT_TRUE(QVBitmapConvert(&view, &info, &pixels));
  EXPECT_EQ(std::memcmp(pixels, s.pixels.data(), 8), 0);
  GlobalFree(info);
  GlobalFree(pixels);
  QVBitmapFree(&view);
  EXPECT_EQ(view.hFile, nullptr);
  EXPECT_EQ(view.hMap, nullptr);
  EXPECT_EQ(view.pView, nullptr);
  EXPECT_EQ(view.dwSize, 0u);
  QVBitmapFree(&view);  // nothing open: nothing to do

  // A missing file and an empty file leave the record zeroed.
  view.dwSize = 99;
  EXPECT_FALSE(QVBitmapLoad((path + ".missing").c_str(), &view));
  EXPECT_EQ(view.pView, nullptr);
  EXPECT_EQ(view.dwSize, 0u);
  fp = std::fopen(path.c_str(), "wb");
  std::fclose(fp);
  EXPECT_FALSE(QVBitmapLoad(path.c_str(), &view));
  EXPECT_EQ(view.hFile, nullptr);
  std::remove(path.c_str());
}

// A name that is no plain file is refused at once: a pipe without a writer
// does not hold the caller, a device or a huge file is not mapped. Each
// load runs in a child with an alarm, so a hang fails the case.
TEST_F(BmpTest, LoadRefusesWhatIsNoPlainFileOfSaneSize) {
  const std::string dir = KrtStateRoot() + "/bmp-odd-" + std::to_string(::getpid());
  std::string good = dir + "/good.bmp";
  ::mkdir(dir.c_str(), 0700);
  Spec s;
  s.bpp = 24;
  s.width = 1;
  s.height = 1;
  s.pixels = {1, 2, 3, 0};
  Bytes bmp = MakeBmp(s);
  FILE* fp = std::fopen(good.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  std::fwrite(bmp.data(), 1, bmp.size(), fp);
  std::fclose(fp);
  struct Case {
    const char* what;
    bool (*make)(const std::string& path, const std::string& good);
  } cases[] = {
      {"fifo", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"folder", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0700) == 0; }},
      {"link to /dev/zero", [](const std::string& p, const std::string&) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
      {"larger than any block", [](const std::string& p, const std::string& g) {
         std::FILE* in = std::fopen(g.c_str(), "rb");
         int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         char head[64];
         size_t n = in ? std::fread(head, 1, sizeof head, in) : 0;
         if (in) std::fclose(in);
         bool ok = fd >= 0 && ::write(fd, head, n) == static_cast<ssize_t>(n) &&
                   ::ftruncate(fd, static_cast<off_t>(QV_BMP_MAX_FILE) + 1) == 0;
         if (fd >= 0) ::close(fd);
         return ok;
       }},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string path = dir + "/case" + std::to_string(i);
    ASSERT_TRUE(cases[i].make(path, good));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(20);
      QVFILEVIEW view;
      _exit(QVBitmapLoad(path.c_str(), &view) ? 1 : view.pView == nullptr && view.dwSize == 0 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the load did not return";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the load took it";
    }
    ::remove(path.c_str());
  }
  QVFILEVIEW view;
  EXPECT_TRUE(QVBitmapLoad(good.c_str(), &view));  // the plain file itself loads
  QVBitmapFree(&view);
  ::remove(good.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
