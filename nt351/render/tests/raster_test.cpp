// Raster image output: the body box, the two compressed forms read back by
// the test decoder, the choice between plain and compressed commands, the
// strip heights, and the band compression.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nt351/render/core/dstband.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/surface.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/gdi/engsurf.h"
#include "tools/common/benchpages.h"
#include "tools/streamdecode/rendr351.h"

namespace {

std::string* g_out = nullptr;
BOOL Capture(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  g_out->append(static_cast<const char*>(buf), n);
  *written = n;
  return TRUE;
}

class Raster : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    QVTestCompression(pdev, 1);
    g_out = &out;
    g_pfnQVWritePrinter = Capture;
  }
  void TearDown() override {
    g_pfnQVWritePrinter = WritePrinter;
    g_out = nullptr;
    QVFreeTestPDev(pdev);
  }
  std::vector<krtdecode::Item> Output(const BYTE* bits, LONG stride, WORD width, WORD rows, INT kind) {
    out.clear();
    QVOutputImage(QVDevice(pdev), bits, 0, stride, width, rows, 1, kind);
    QVFlushChnl(&pdev->chnl);
    std::vector<krtdecode::Item> items;
    std::string err;
    EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(out.data()), out.size(), &items, &err)) << err;
    return items;
  }
  PQVPDEV351 pdev = nullptr;
  std::string out;
};

std::vector<BYTE> Rle(const std::vector<BYTE>& rows, WORD width, WORD n) {
  const DWORD len = QVCompImageToBuffer(rows.data(), 0, (width + 7) / 8, width, n, nullptr, 0);
  std::vector<BYTE> v(len);
  QVCompImageToBuffer(rows.data(), 0, (width + 7) / 8, width, n, v.data(), len);
  return v;
}

TEST_F(Raster, BodyBox) {
  struct Case {
    std::vector<BYTE> rows;  // 2 bytes a row
    WORD width, n;
    RECTL box;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, 16, 2, {16, 2, 16, 2}},  // all white: empty
      {{0xFF, 0xFF, 0xFF, 0xEF}, 16, 2, {8, 1, 16, 2}},
      {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 16, 3, {0, 0, 8, 1}},
      // Width 12: the 4 bits beyond it count as white.
      {{0xFF, 0xF0, 0xFF, 0xF0}, 12, 2, {12 / 8 * 8 + 8, 2, 12 / 8 * 8 + 8, 2}},
      {{0xFF, 0xE0, 0xFF, 0xF0}, 12, 2, {8, 0, 16, 1}},
  };
  for (const Case& c : cases) {
    RECTL r{};
    QVCalcRealBodyImage(c.rows.data(), 2, c.width, c.n, &r);
    EXPECT_EQ(r.left, c.box.left);
    EXPECT_EQ(r.top, c.box.top);
    EXPECT_EQ(r.right, c.box.right);
    EXPECT_EQ(r.bottom, c.box.bottom);
  }
}

// Rows wider than a machine word: the box finds ink in the first byte, in
// the middle, in the last byte's pixels (not in its pad bits), and over
// several rows.
TEST_F(Raster, BodyBoxOfWideRows) {
  const WORD width = 293;  // 37 bytes, 5 pixels of the last; all white: the box is empty at 8 * 37
  const LONG stride = 40;
  struct Ink {
    int row, byte;
    BYTE value;
  };
  const struct {
    std::vector<Ink> ink;
    RECTL box;
  } cases[] = {
      {{}, {296, 3, 296, 3}},
      {{{1, 0, 0x7F}}, {0, 1, 8, 2}},
      {{{0, 20, 0xFE}}, {160, 0, 168, 1}},
      {{{2, 36, 0xFB}}, {296, 3, 296, 3}},  // a pad bit only: white
      {{{2, 36, 0xF7}}, {288, 2, 296, 3}},
      {{{0, 9, 0x00}, {2, 30, 0xEF}}, {72, 0, 248, 3}},
      {{{1, 8, 0x00}, {1, 16, 0x00}, {1, 35, 0x00}}, {64, 1, 288, 2}},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> rows(static_cast<size_t>(stride) * 3, 0xFF);
    for (const Ink& k : c.ink) rows[static_cast<size_t>(k.row * stride + k.byte)] = k.value;
    RECTL r{};
    QVCalcRealBodyImage(rows.data(), stride, width, 3, &r);
    EXPECT_EQ(r.left, c.box.left);
    EXPECT_EQ(r.top, c.box.top);
    EXPECT_EQ(r.right, c.box.right);
    EXPECT_EQ(r.bottom, c.box.bottom);
  }
}

TEST_F(Raster, RunLengthForms) {
  struct Case {
    size_t run;
    std::vector<BYTE> coded;
  } cases[] = {
      {2, {7, 7, 0}}, {257, {7, 7, 255}}, {258, {7, 7, 255, 7}}, {259, {7, 7, 255, 7, 7, 0}}, {1, {7}},
      {520, {7, 7, 255, 7, 7, 255, 7, 7, 4}}};
  for (const Case& c : cases) {
    std::vector<BYTE> rows(c.run, 7);
    // As one row of run bytes.
    EXPECT_EQ(Rle(rows, static_cast<WORD>(c.run * 8), 1), c.coded) << c.run;
  }
  // A run continues over the row boundary: two rows of 4 equal bytes.
  std::vector<BYTE> two(8, 0x55);
  EXPECT_EQ(Rle(two, 32, 2), (std::vector<BYTE>{0x55, 0x55, 6}));
}

TEST_F(Raster, RowDeltaForms) {
  std::vector<BYTE> rows = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  BYTE buf[64];
  DWORD n = QVRasterCompImageToBuffer(rows.data(), 0, 8, 64, 2, buf, sizeof buf);
  // Row 0: one full literal group; row 1: the same as above, one end byte.
  std::vector<BYTE> want = {0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0x80};
  EXPECT_EQ(std::vector<BYTE>(buf, buf + n), want);
  // Long copies and repeats take extension bytes.
  std::vector<BYTE> wide(2 * 400, 0);
  for (size_t i = 0; i < 400; ++i) wide[400 + i] = i < 318 ? 0 : 9;  // row 1: copy 318, repeat 82
  wide[399] = 5;
  wide[799] = 6;
  std::vector<BYTE> coded(2000);
  n = QVRasterCompImageToBuffer(wide.data(), 0, 400, 3200, 2, coded.data(), 2000);
  coded.resize(n);
  // Row 0: repeat 399 of 0 (0xFF, 255, 81, 0), literal 5, end.
  std::vector<BYTE> row0 = {0xFF, 0xFF, 81, 0, 0x00, 5, 0x80};
  EXPECT_TRUE(std::equal(row0.begin(), row0.end(), coded.begin()));
  // Row 1 starts with the copy of 318 bytes: 0xBF 0xFF 0x00.
  EXPECT_EQ(coded[7], 0xBF);
  EXPECT_EQ(coded[8], 0xFF);
  EXPECT_EQ(coded[9], 0x00);
}

// The run-length form a byte at a time, as the printer reads it: a byte
// alone, or a byte twice followed by the count of further repeats (at most
// 255); a run goes on over the end of a row.
std::vector<BYTE> RunLengthModel(const std::vector<BYTE>& packed) {
  std::vector<BYTE> out;
  size_t i = 0;
  while (i < packed.size()) {
    const BYTE b = packed[i];
    size_t j = i + 1;
    while (j < packed.size() && packed[j] == b && j - i < 257) ++j;
    out.push_back(b);
    if (j - i >= 2) {
      out.push_back(b);
      out.push_back(static_cast<BYTE>(j - i - 2));
    }
    i = j;
  }
  return out;
}

// The row-delta form a byte at a time: a copy of the bytes above, a run of
// one byte (a byte followed by the same), else a group of 8 positions whose
// header bit k - 1 says position k brings a new byte; counts of 63 and more
// go on in bytes of 255 and what is left; 0x80 ends each row.
std::vector<BYTE> RowDeltaModel(const std::vector<BYTE>& packed, size_t n, size_t rows) {
  std::vector<BYTE> out;
  auto header = [&](BYTE kind, size_t count) {
    if (count < 63) {
      out.push_back(static_cast<BYTE>(kind | count));
      return;
    }
    out.push_back(static_cast<BYTE>(kind | 63));
    for (count -= 63; count >= 255; count -= 255) out.push_back(255);
    out.push_back(static_cast<BYTE>(count));
  };
  for (size_t r = 0; r < rows; ++r) {
    const BYTE* cur = &packed[r * n];
    const BYTE* up = r ? cur - n : nullptr;
    size_t i = 0;
    while (i < n) {
      size_t j = i;
      while (up && j < n && cur[j] == up[j]) ++j;
      if (j == n) break;
      if (j > i) {
        header(0x80, j - i);
        i = j;
        continue;
      }
      j = i + 1;
      while (j < n && cur[j] == cur[i]) ++j;
      if (j > i + 1) {
        header(0xC0, j - i);
        out.push_back(cur[i]);
        i = j;
        continue;
      }
      const size_t g = std::min<size_t>(8, n - i);
      BYTE bits = 0;
      for (size_t k = 1; k < g; ++k)
        if (!up || cur[i + k] != up[i + k]) bits |= static_cast<BYTE>(1u << (k - 1));
      out.push_back(bits);
      out.push_back(cur[i]);
      for (size_t k = 1; k < g; ++k)
        if (bits & (1u << (k - 1))) out.push_back(cur[i + k]);
      i += g;
    }
    out.push_back(0x80);
  }
  return out;
}

// Random rows of every density round-trip through both forms, and each
// form is its model's byte for byte; a buffer shorter than the form gets
// its first bytes and nothing past them.
TEST_F(Raster, FormsRoundTrip) {
  std::mt19937 rng(7);
  // Density -1: dithered rows, stretches of 1 to 80 repeats of a pattern
  // byte that changes from row to row, so runs, groups and copies of every
  // length alternate.
  for (int density : {-1, 0, 2, 30, 128, 256}) {
    for (WORD width : {8, 13, 64, 777, 4960, 65535}) {
      const WORD rows = 37;
      const LONG stride = (width + 7) / 8 + 3;  // rows wider than the image
      std::vector<BYTE> bits(static_cast<size_t>(stride) * rows);
      for (auto& b : bits) b = (rng() % 256) < static_cast<unsigned>(density) ? static_cast<BYTE>(rng()) : 0;
      if (density < 0) {
        static const BYTE kPattern[] = {0x88, 0x22, 0x55, 0xAA, 0x77, 0xDD, 0x00, 0xFF};
        for (size_t at = 0; at < bits.size();) {
          const size_t len = std::min<size_t>(1 + rng() % 80, bits.size() - at);
          const BYTE v = kPattern[(at / static_cast<size_t>(stride) + rng() % 3) % 8];
          std::fill_n(&bits[at], len, v);
          at += len;
        }
      }
      for (size_t r = 1; r < rows; r += 3)  // some rows repeat the one above
        std::memcpy(&bits[r * stride], &bits[(r - 1) * stride], static_cast<size_t>(stride));
      const size_t n = (width + 7) / 8;
      std::vector<BYTE> packed;
      for (size_t r = 0; r < rows; ++r) packed.insert(packed.end(), &bits[r * stride], &bits[r * stride] + n);
      std::vector<BYTE> a(QVCompImageToBuffer(bits.data(), 0, stride, width, rows, nullptr, 0));
      QVCompImageToBuffer(bits.data(), 0, stride, width, rows, a.data(), static_cast<DWORD>(a.size()));
      std::vector<uint8_t> back;
      std::string err;
      ASSERT_TRUE(krtdecode::DecodeRunLength(a.data(), a.size(), packed.size(), &back, &err)) << err;
      EXPECT_EQ(back, packed);
      EXPECT_EQ(a, RunLengthModel(packed)) << "density " << density << " width " << width;
      std::vector<BYTE> d(QVRasterCompImageToBuffer(bits.data(), 0, stride, width, rows, nullptr, 0));
      QVRasterCompImageToBuffer(bits.data(), 0, stride, width, rows, d.data(), static_cast<DWORD>(d.size()));
      ASSERT_TRUE(krtdecode::DecodeRasterRows(d.data(), d.size(), n, rows, &back, &err)) << err;
      EXPECT_EQ(back, packed);
      EXPECT_EQ(d, RowDeltaModel(packed, n, rows)) << "density " << density << " width " << width;
      for (const std::vector<BYTE>* form : {&a, &d}) {
        const DWORD cap = static_cast<DWORD>(form->size() / 2);
        std::vector<BYTE> part(cap + 64, 0xEE);
        const DWORD len = form == &a ? QVCompImageToBuffer(bits.data(), 0, stride, width, rows, part.data(), cap)
                                     : QVRasterCompImageToBuffer(bits.data(), 0, stride, width, rows, part.data(), cap);
        EXPECT_EQ(len, form->size());
        EXPECT_TRUE(std::equal(form->begin(), form->begin() + cap, part.begin()));
        EXPECT_EQ(std::count(part.begin() + cap, part.end(), 0xEE), 64) << "density " << density << " width " << width;
      }
    }
  }
}

// Rows of every make-up a halftoned, a text or a blank page gives: runs of
// one byte of every length, new bytes, stretches like the row above, each
// row a random mix of them (a few kinds of stretch, a few lengths, so that
// both ways the coder has of reading a row are taken), is the model's byte
// for byte; so are the benchmark pages cut into strips.
TEST(RowDeltaCoder, MatchesTheModel) {
  std::mt19937 rng(61);
  std::vector<BYTE> bits, coded;
  for (int c = 0; c < 200000; ++c) {
    const size_t n = 1 + rng() % (c % 50 == 0 ? 1200 : 90);
    const size_t rows = 1 + rng() % 4;
    const size_t stride = n + rng() % 3;
    bits.assign(stride * rows, 0);
    const unsigned maxLen = 1 + rng() % 70;
    const unsigned mix = rng();  // which kinds of stretch the case takes
    for (size_t r = 0; r < rows; ++r) {
      BYTE* row = &bits[r * stride];
      for (size_t i = 0; i < n;) {
        const size_t len = std::min<size_t>(1 + rng() % maxLen, n - i);
        switch ((mix >> (2 * (rng() % 4))) & 3) {
          case 0: std::fill_n(row + i, len, static_cast<BYTE>(rng() % 3 ? rng() % 2 * 0xFF : rng())); break;
          case 1:
            for (size_t k = 0; k < len; ++k) row[i + k] = static_cast<BYTE>(rng());
            break;
          case 2:
            if (r) {
              std::memcpy(row + i, row + i - stride, len);
              break;
            }
            [[fallthrough]];
          default:
            for (size_t k = 0; k < len; ++k) row[i + k] = static_cast<BYTE>(rng() % 4 ? 0x55 << (k & 1) : rng());
        }
        i += len;
      }
    }
    std::vector<BYTE> packed;
    for (size_t r = 0; r < rows; ++r) packed.insert(packed.end(), &bits[r * stride], &bits[r * stride] + n);
    coded.resize(3 * n * rows + 64);
    const WORD width = static_cast<WORD>(8 * n - rng() % 8);
    coded.resize(QVRasterCompImageToBuffer(bits.data(), 0, static_cast<LONG>(stride), width, static_cast<WORD>(rows),
                                           coded.data(), static_cast<DWORD>(coded.size())));
    ASSERT_EQ(coded, RowDeltaModel(packed, n, rows)) << "case " << c << " bytes " << n << " rows " << rows;
  }
  for (int content = 0; content < benchpages::kContents; ++content) {
    const std::vector<uint8_t>& page = benchpages::Page(static_cast<benchpages::Content>(content));
    const size_t n = static_cast<size_t>(benchpages::kRowBytes);
    for (long strip : {96L, 105L, benchpages::kHeight}) {
      for (long y = 0; y < benchpages::kHeight; y += strip) {
        const size_t rows = static_cast<size_t>(std::min(strip, benchpages::kHeight - y));
        const BYTE* first = page.data() + n * static_cast<size_t>(y);
        coded.resize(2 * n * rows);
        coded.resize(QVRasterCompImageToBuffer(first, 0, static_cast<LONG>(n), benchpages::kWidth,
                                               static_cast<WORD>(rows), coded.data(),
                                               static_cast<DWORD>(coded.size())));
        ASSERT_EQ(coded, RowDeltaModel(std::vector<BYTE>(first, first + n * rows), n, rows))
            << benchpages::kNames[content] << " strip of " << strip << " at row " << y;
      }
    }
  }
}

// An image sent through a row form (inverted, its bits past the width
// cleared) is the image of its rows so made ready first, byte for byte, in
// every form it can take: row-delta and run-length coded in the channel's
// buffer, coded twice where the buffer is too small, and plain; the bitmap
// itself is left as it was.
TEST_F(Raster, RowFormIsTheImageOfTheRowsMadeReady) {
  std::mt19937 rng(29);
  const LONG stride = 70;
  const WORD rows = 50;
  for (int density : {0, 8, 90, 256})
    for (WORD width : {static_cast<WORD>(8 * 64), static_cast<WORD>(8 * 64 - 3), static_cast<WORD>(8 * 9 - 7)}) {
      std::vector<BYTE> img(static_cast<size_t>(stride) * rows);
      for (auto& b : img) b = static_cast<BYTE>(rng() % 256 < static_cast<unsigned>(density) ? rng() : 0xFF);
      for (size_t r = 2; r < rows; r += 3) std::memcpy(&img[r * stride], &img[(r - 1) * stride], stride);
      const std::vector<BYTE> before = img;
      const size_t n = (width + 7) / 8;
      const BYTE pad = static_cast<BYTE>((width & 7) ? 0xFF >> (width & 7) : 0);
      for (QVROWFORM form : {QVROWFORM{0xFF, static_cast<BYTE>(~pad)}, QVROWFORM{0, static_cast<BYTE>(~pad)},
                             QVROWFORM{0xFF, 0xFF}}) {
        // The rows made ready, starting one byte in (x = 8).
        std::vector<BYTE> ready(img.size());
        for (size_t r = 0; r < rows; ++r) {
          for (size_t i = 0; i < n; ++i) ready[r * stride + 1 + i] = static_cast<BYTE>(img[r * stride + 1 + i] ^ form.flip);
          ready[r * stride + n] &= form.last;
        }
        for (INT kind : {QV_IMAGE_BITMAP, QV_IMAGE_GLYPH})
          for (LONG option : {1, 0})
            for (DWORD size : {pdev->chnl.size, 512u}) {
              const DWORD keep = pdev->chnl.size;
              pdev->job.rasterOption = option;
              pdev->chnl.size = size;
              out.clear();
              QVOutputImage(QVDevice(pdev), ready.data(), 8, stride, width, rows, 1, kind);
              QVFlushChnl(&pdev->chnl);
              const std::string want = out;
              out.clear();
              QVOutputImageAs(QVDevice(pdev), img.data(), 8, stride, width, rows, 1, kind, form);
              QVFlushChnl(&pdev->chnl);
              pdev->chnl.size = keep;
              pdev->job.rasterOption = 1;
              EXPECT_EQ(out, want) << "density " << density << " width " << width << " kind " << kind << " option "
                                   << option << " buffer " << size;
              EXPECT_EQ(img, before);
            }
      }
    }
}

// Rows the channel's buffer cannot hold are coded into a block of their
// own: the same bytes as rows coded in the buffer, in both forms.
TEST_F(Raster, RowsTooLargeForTheBufferGoOutTheSame) {
  std::mt19937 rng(3);
  std::vector<BYTE> img(64 * 200);
  for (size_t i = 0; i < img.size(); ++i) img[i] = (rng() % 5) ? 0 : static_cast<BYTE>(rng());
  for (INT kind : {QV_IMAGE_BITMAP, QV_IMAGE_GLYPH}) {
    Output(img.data(), 64, 512, 200, kind);
    const std::string roomy = out;
    const DWORD size = pdev->chnl.size;
    pdev->chnl.size = 512;  // far less than the 12,800 bytes of rows
    Output(img.data(), 64, 512, 200, kind);
    pdev->chnl.size = size;
    EXPECT_EQ(out, roomy) << kind;
    EXPECT_LT(out.size(), img.size()) << kind;  // it did compress
  }
}

TEST_F(Raster, CommandChoice) {
  // A blank-ish 64 x 8 image compresses: row-delta for page strips.
  std::vector<BYTE> img(64, 0);
  img[3] = 0x81;
  auto items = Output(img.data(), 8, 64, 8, QV_IMAGE_BITMAP);
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0].name, "brI");
  EXPECT_EQ(items[0].params, (std::vector<std::string>{"4", "64", "8", "0"}));
  EXPECT_EQ(items[1].name, "r{I");
  EXPECT_EQ(items[2].name, "erI");
  // Glyph images take the run-length form inside mode 3 / 0.
  items = Output(img.data(), 8, 64, 8, QV_IMAGE_GLYPH);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "bcI");
  EXPECT_EQ(items[0].params[0], "3");
  EXPECT_EQ(items[1].name, "bi{I");
  EXPECT_EQ(items[1].Num(0) % 2, 0);  // made even
  EXPECT_EQ(items[2].params[0], "0");
  // Compression off: the plain rows.
  pdev->job.rasterOption = 0;
  items = Output(img.data(), 8, 64, 8, QV_IMAGE_BITMAP);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "bi{I");
  EXPECT_EQ(items[0].data, std::vector<uint8_t>(img.begin(), img.end()));
  pdev->job.rasterOption = 1;
  // An odd plain count gets a 0 byte, unless the model says not to.
  std::vector<BYTE> odd = {0x12, 0x34, 0x56};
  items = Output(odd.data(), 1, 8, 3, QV_IMAGE_BITMAP);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Num(0), 4);
  EXPECT_EQ(items[0].data, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0}));
  pdev->caps.caps1 |= QV_CAP_NO_FILL_BYTE;
  items = Output(odd.data(), 1, 8, 3, QV_IMAGE_BITMAP);
  EXPECT_EQ(items[0].Num(0), 3);
  // Distinct bytes save nothing: the row goes out plain.
  std::vector<BYTE> noisy(16);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<BYTE>(i * 37 + 1);
  const DWORD m = QVRasterCompImage(&pdev->chnl, noisy.data(), 0, 16, 128, 1, 0);
  items = Output(noisy.data(), 16, 128, 1, QV_IMAGE_BITMAP);
  EXPECT_EQ(items[0].name, m + 8 < 16 ? "brI" : "bi{I");
  EXPECT_EQ(items[0].name, "bi{I");
}

// Images coded at once into the channel's buffer give the bytes of
// images coded twice (a channel too small to hold them, or one whose sink
// holds bytes back for a while): every density, both forms and the plain
// one, a buffer nearly full when an image comes.
std::string* g_sinkOut = nullptr;
int g_waits = 0;
INT CaptureSink(void*, const BYTE* bytes, DWORD count, DWORD* written) {
  if (g_waits > 0) {
    --g_waits;
    return QV_SINK_WAIT;
  }
  g_sinkOut->append(reinterpret_cast<const char*>(bytes), count);
  *written = count;
  return QV_SINK_TAKEN;
}

TEST_F(Raster, CodedOnceInTheBufferOrTwiceGivesTheSameBytes) {
  std::mt19937 rng(23);
  std::vector<std::vector<BYTE>> images;
  for (int density : {0, 1, 8, 60, 256})
    for (int k = 0; k < 3; ++k) {
      std::vector<BYTE> img(static_cast<size_t>(90) * 40);
      for (auto& b : img) b = static_cast<BYTE>(rng() % 256 < static_cast<unsigned>(density) ? rng() : 0xFF);
      for (size_t r = 2; r < 40; r += 4) std::memcpy(&img[r * 90], &img[(r - 1) * 90], 90);
      images.push_back(img);
    }
  auto print = [&](DWORD bufferSize, int waits) {
    std::string got;
    std::vector<BYTE> buffer(bufferSize);
    QVCHNL chnl{};
    const QVCHNLSINK sink{CaptureSink, nullptr, nullptr};
    QVInitChnl(&chnl, buffer.data(), bufferSize, &sink);
    chnl.jobId = 1;
    g_sinkOut = &got;
    g_waits = waits;
    QVDEV dev = *QVDevice(pdev);
    dev.chnl = &chnl;
    for (size_t i = 0; i < images.size(); ++i) {
      // Filler of varying length, so the buffer is nearly full at times.
      for (size_t f = 0; f < 997 * (i % 5); ++f) QVWriteCharChnl(&chnl, static_cast<BYTE>('a' + f % 26));
      const INT kind = i % 2 ? QV_IMAGE_GLYPH : QV_IMAGE_BITMAP;
      QVOutputImage(&dev, images[i].data(), 8 * (i % 3), 90, static_cast<WORD>(8 * (90 - i % 3) - i % 7), 40, 1,
                    kind);
    }
    g_waits = 0;
    QVFlushChnl(&chnl);
    QVFreeChnl(&chnl);
    g_sinkOut = nullptr;
    return got;
  };
  const std::string once = print(100000, 0);
  EXPECT_EQ(print(300, 0), once);
  EXPECT_EQ(print(7000, 0), once);
  EXPECT_EQ(print(100000, 3), once);
  // Decoded, every image is there, in its compressed or plain form.
  std::vector<krtdecode::Item> items;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(once.data()), once.size(), &items, &err)) << err;
  size_t plain = 0, delta = 0, runs = 0;
  for (const auto& it : items) {
    plain += it.name == "bi{I";
    delta += it.name == "r{I";
    runs += it.name == "bcI" && !it.params.empty() && it.params[0] == "3";
  }
  EXPECT_EQ(plain + delta, images.size());
  EXPECT_GT(delta, 0u);
  EXPECT_GT(runs, 0u);
  EXPECT_GT(plain - runs, 0u);
}

// The bits past the width of a row are never sent black.
TEST_F(Raster, StripScanSendsOnlyPixelsOfThePage) {
  HBITMAP bm = EngCreateBitmap(SIZEL{13, 4}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  ASSERT_NE(so, nullptr);
  EngEraseSurface(so, nullptr, 1);  // white pixels; the pad bits stay 0
  static_cast<BYTE*>(so->pvScan0)[so->lDelta + 1] &= static_cast<BYTE>(~0x08);  // pixel (12, 1) black
  pdev->job.rasterOption = 0;
  out.clear();
  QVScanStrips(QVDevice(pdev), so, 4, 0, 100);
  QVFlushChnl(&pdev->chnl);
  std::vector<krtdecode::Item> items;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(out.data()), out.size(), &items, &err));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "X");
  EXPECT_EQ(items[0].Num(0), 8);
  EXPECT_EQ(items[1].Num(0), 101);
  EXPECT_EQ(items[2].name, "bi{I");
  EXPECT_EQ(items[2].data, (std::vector<uint8_t>{0x08, 0}));
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

TEST(StripScan, RowsPerStrip) {
  EXPECT_EQ(QVStripRows(4960, 7016), 96);  // 620 bytes a row: 105 rounded down
  EXPECT_EQ(QVStripRows(64000, 10), 8);    // 8000 bytes a row: under 16, kept
  EXPECT_EQ(QVStripRows(64000, 8), 8);
  EXPECT_EQ(QVStripRows(800, 50), 50);     // the whole bitmap in one strip
  // A row wider than a strip still makes progress, one row at a time.
  EXPECT_EQ(QVStripRows(600000, 4), 1);
}

// --- band compression ----------------------------------------------------------
std::vector<BYTE> Band(const std::vector<BYTE>& px, WORD w, WORD rows, INT method, BOOL invert, LONG* result) {
  std::vector<BYTE> out(QVDSTBandBufferSize(w, rows, w, method) + 4, 0xCD);
  *result = DSTBand(px.data(), out.data(), w, rows, w, method, invert);
  return out;
}

TEST(DstBand, BlockExamples) {
  LONG n = 0;
  auto out = Band(std::vector<BYTE>(32, 0), 8, 4, QV_DST_BLOCK, FALSE, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0], 0x02);
  out = Band(std::vector<BYTE>(32, 0), 4, 8, QV_DST_BLOCK, FALSE, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0], 0x22);
  out = Band(std::vector<BYTE>(32, 255), 8, 4, QV_DST_BLOCK, FALSE, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(out[0], 0x06);
  EXPECT_EQ(out[1], 0x00);
  // Inverting black gives the white band.
  out = Band(std::vector<BYTE>(32, 0), 8, 4, QV_DST_BLOCK, TRUE, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(out[0], 0x06);
  // Left half white, right half black: position 2 is 128, written +127.
  std::vector<BYTE> half(16);
  for (int i = 0; i < 16; ++i) half[i] = (i % 4) < 2 ? 255 : 0;
  out = Band(half, 4, 4, QV_DST_BLOCK, FALSE, &n);
  std::vector<uint8_t> px;
  std::string err;
  ASSERT_GT(n, 0);
  ASSERT_TRUE(krtdecode::DecodeGrayBand(out.data(), static_cast<size_t>(n), 0, 4, 4, &px, &err)) << err;
  EXPECT_GT(px[0], 200);
  EXPECT_LT(px[3], 60);
  // Unknown method or an empty band: nothing coded, output untouched.
  out = Band(half, 4, 4, 2, FALSE, &n);
  EXPECT_EQ(n, QV_DST_FAILED);
  EXPECT_EQ(out[0], 0xCD);
  out = Band(half, 0, 4, QV_DST_BLOCK, FALSE, &n);
  EXPECT_EQ(n, QV_DST_FAILED);
}

TEST(DstBand, RowDifferenceRoundTripsOrFallsBack) {
  std::vector<BYTE> smooth(40 * 9);
  for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = static_cast<BYTE>(100 + (i % 40) / 4);
  LONG n = 0;
  auto out = Band(smooth, 40, 9, QV_DST_ROWDIFF, TRUE, &n);
  ASSERT_GT(n, 0);
  std::vector<uint8_t> px;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeGrayBand(out.data(), static_cast<size_t>(n), 1, 40, 9, &px, &err)) << err;
  for (size_t i = 0; i < smooth.size(); ++i) ASSERT_EQ(px[i], 255 - smooth[i]) << i;
  // Noise codes longer than the band: the plain rows, inverted, and 0.
  std::mt19937 rng(3);
  std::vector<BYTE> noise(64 * 8);
  for (auto& b : noise) b = static_cast<BYTE>(rng());
  out = Band(noise, 64, 8, QV_DST_ROWDIFF, TRUE, &n);
  EXPECT_EQ(n, 0);
  for (size_t i = 0; i < noise.size(); ++i) ASSERT_EQ(out[i], static_cast<BYTE>(~noise[i]));
}

TEST(DstBand, WorstCaseFitsTheBufferAndNoWorkRowsNeverSendsGarbage) {
  std::mt19937 rng(11);
  for (INT method : {QV_DST_BLOCK, QV_DST_BLOCK_COARSE}) {
    const WORD w = 37, rows = 11;
    std::vector<BYTE> px(static_cast<size_t>(w) * rows);
    for (auto& b : px) b = (rng() & 1) ? 255 : 0;  // hardest for the transform
    const DWORD size = QVDSTBandBufferSize(w, rows, w, method);
    std::vector<BYTE> out(size + 64, 0xCD);
    LONG n = DSTBand(px.data(), out.data(), w, rows, w, method, FALSE);
    ASSERT_GT(n, 0);
    EXPECT_LE(static_cast<DWORD>(n), size);
    for (size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD);
    std::vector<uint8_t> back;
    std::string err;
    EXPECT_TRUE(krtdecode::DecodeGrayBand(out.data(), static_cast<size_t>(n), method, w, rows, &back, &err)) << err;
  }
  // Without work rows every method says it failed, apart from a band left
  // plain, and leaves the buffer alone.
  std::vector<BYTE> px(16 * 4, 77);
  std::vector<BYTE> out(QVDSTBandBufferSize(16, 4, 16, QV_DST_ROWDIFF), 0xCD);
  for (INT method : {QV_DST_BLOCK, QV_DST_BLOCK_COARSE, QV_DST_ROWDIFF}) {
    KrtGlobalFailAfter(1);
    EXPECT_EQ(DSTBand(px.data(), out.data(), 16, 4, 16, method, TRUE), QV_DST_FAILED) << method;
    KrtGlobalFailAfter(0);
    EXPECT_EQ(out[0], 0xCD) << method;
  }
}

}  // namespace
