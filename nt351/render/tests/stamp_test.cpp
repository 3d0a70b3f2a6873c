// Watermarks on the bytes: a device record's watermark printed on its own
// and read back through the stream decoder - the text's selection, colour
// and characters along its angle, and the bitmap's scaled gray image, its
// bands decoded back into pixels. Records the job brings in are outside
// input: sizes, densities and texts that would steer the printer are
// checked here too.
#include "nt351/render/stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/core/stamp.h"
#include "nt351/render/tests/bmpwrite.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/testpdev.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

using krtdecode::Item;
using krtdecode::Kind;
using qvtest::BmpSpec;
using qvtest::Rgb;

std::string* g_out = nullptr;
BOOL Capture(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  g_out->append(static_cast<const char*>(buf), n);
  *written = n;
  return TRUE;
}

std::vector<Item> Items(const std::string& bytes) {
  std::vector<Item> items;
  std::string err;
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err))
      << err;
  return items;
}

// The names of the commands, in order.
std::vector<std::string> Names(const std::vector<Item>& items) {
  std::vector<std::string> n;
  for (const Item& it : items)
    if (it.kind == Kind::Command) n.push_back(it.name);
  return n;
}

using Gray = krtdecode::GrayImage351;

// The one gray image of a watermark's bytes.
Gray ReadGray(const std::vector<Item>& items) {
  std::vector<Gray> images;
  std::string err;
  EXPECT_TRUE(krtdecode::GrayImages351(items, &images, &err)) << err;
  EXPECT_EQ(images.size(), 1u);
  return images.empty() ? Gray{} : images.front();
}

// The image's conversion kind, the size it is sent at and printed at.
void ExpectImage(const Gray& g, int kind, long long w, long long h, long long outW, long long outH) {
  EXPECT_EQ(g.kind, kind);
  EXPECT_EQ(g.width, w);
  EXPECT_EQ(g.height, h);
  EXPECT_EQ(g.targetWidth, outW);
  EXPECT_EQ(g.targetHeight, outH);
}

// A device record of model 1 in vector mode with its device fonts, whose
// bytes land in `out`.
class Stamp : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::EnsureModule();
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    ASSERT_GT(QVTestTextDevice(pdev), 9);
    g_out = &out;
    g_pfnQVWritePrinter = Capture;
    QVInitStampRec(Rec());
    dir = std::getenv("KRT_ROOT") ? std::getenv("KRT_ROOT") : ".";
  }
  void TearDown() override {
    for (const std::string& f : files) std::remove(f.c_str());
    g_pfnQVWritePrinter = WritePrinter;
    g_out = nullptr;
    QVLocFreeIFIMetrics(pdev, 1);
    QVFreeDashCache(QVDevice(pdev));
    QVFreeTestPDev(pdev);
  }
  QVSTAMPREC* Rec() { return reinterpret_cast<QVSTAMPREC*>(pdev->stamp); }
  void Page(LONG w, LONG h, LONG dpi) {
    pdev->page.printWidth = w;
    pdev->page.printHeight = h;
    pdev->page.xRes = pdev->page.yRes = dpi;
  }
  // The watermark printed; the bytes it sent.
  std::string Print(const std::string& path = "") {
    QVFlushChnl(&pdev->chnl);
    out.clear();
    QVStampPrint(pdev, path.c_str());
    QVFlushChnl(&pdev->chnl);
    return out;
  }
  std::string Bitmap(const BmpSpec& b, const char* name = "mark.bmp") {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(qvtest::WriteBmp(path, b));
    files.push_back(path);
    Rec()->kind = QVSTAMP_KIND_BITMAP;
    return path;
  }
  // The metrics id of device font n.
  WORD FontId(int n) const { return pdev->pFontRec[n - 1].metricsId; }

  PQVPDEV351 pdev = nullptr;
  std::string out, dir;
  std::vector<std::string> files;
};

// --- text ---------------------------------------------------------------------------------

// What the printer draws for a text: each character's position, its byte
// and the rotation and sizes in force.
struct Chars {
  std::vector<std::pair<long long, long long>> at;
  std::string bytes;
  long long angle = -1, width = 0, height = 0;
};
Chars ReadChars(const std::vector<Item>& items) {
  Chars c;
  long long x = 0, y = 0;
  for (const Item& it : items) {
    if (it.kind == Kind::Bytes) {
      for (uint8_t b : it.data) {
        c.at.emplace_back(x, y);
        c.bytes.push_back(static_cast<char>(b));
      }
      continue;
    }
    if (it.name == "X") x = it.Num(0);
    if (it.name == "Y") y = it.Num(0);
    if (it.name == "roF") c.angle = it.Num(0);
    if (it.name == "wmF") c.width = it.Num(0);
    if (it.name == "hmF") c.height = it.Num(0);
  }
  return c;
}

TEST_F(Stamp, DefaultTextInARealFontSelectsItsColourAndAngle) {
  Rec()->fontId = FontId(1);  // Courier SWC
  const std::string bytes = Print();
  const std::string list = qvtest::Listing(bytes);
  // The font's own selection, the angle, the ROP screen with the text's
  // transparency, density 20 as colour and gray level.
  EXPECT_EQ(list.find("80;0ssF 0spF 2tfF 0stF 0weF 25roF 2tsE 4;168wfE 1;0;20spE 1;1;204ccE 0;0;4760;6816caE"), 0u)
      << list;
  const Chars c = ReadChars(Items(bytes));
  EXPECT_EQ(c.bytes, "Confidential");
  // The text state is left for the next device-font text to select anew,
  // and the colour slot holds what was sent.
  EXPECT_EQ(pdev->text.curFont, 0);
  EXPECT_EQ(pdev->text.curAngle, -1);
  EXPECT_EQ(pdev->text.fontState, -1);
  EXPECT_EQ(pdev->ps.colorKind[1], 0);
  EXPECT_EQ(pdev->ps.colorValue[1], 20);
  EXPECT_EQ(pdev->ps.bkModeSent, -1);
}

TEST_F(Stamp, TextWithoutAScreenModeSetsTheBackgroundAndFineshadeKeepsTheGraySpace) {
  Rec()->fontId = FontId(1);
  pdev->ps.textScreenMode = 0;
  EXPECT_NE(qvtest::Listing(Print()).find("25roF 0owE 1;0;20spE"), std::string::npos);
  pdev->job.fineshadeOn = 1;
  pdev->ps.colorKind[0] = 0;
  pdev->ps.colorValue[0] = 40;
  const std::string list = qvtest::Listing(Print());
  EXPECT_NE(list.find("25roF 1csE"), std::string::npos) << list;
  // After the characters: slot 0 sent again and the page's colour back
  // (the test device's gray capability, 101, read as a colour).
  EXPECT_NE(list.find("0;0;40spE 1;1;30ccE"), std::string::npos) << list;
}

// The centre of the turned text box, from the characters as printed: the
// baseline's start, its direction, the text's advance and the box height.
void ExpectCentred(const Chars& c, int angle, long long advance, long long height, long long ascent, long long W,
                   long long H) {
  const double s = QVSin(angle) / 10000.0, co = QVCos(angle) / 10000.0;
  const double x0 = static_cast<double>(c.at.front().first), y0 = static_cast<double>(c.at.front().second);
  // Along the baseline by half the advance, then from the baseline towards
  // the box's middle (up is (-s, -c) on the page).
  const double up = static_cast<double>(ascent) - static_cast<double>(height) / 2;
  const double cx = x0 + co * static_cast<double>(advance) / 2 - s * up;
  const double cy = y0 - s * static_cast<double>(advance) / 2 - co * up;
  EXPECT_NEAR(cx, static_cast<double>(W) / 2, 3.0) << angle;
  EXPECT_NEAR(cy, static_cast<double>(H) / 2, 3.0) << angle;
}

TEST_F(Stamp, CentredTextIsCentredOnThePageAtEveryAngle) {
  // Proportional characters each advance by their own width, above 127 too.
  Rec()->fontId = FontId(9);  // Swiss721 SWM
  std::strcpy(Rec()->source, "Draft \xC9t\xE9");
  for (int angle : {0, 25, 90, -90, 180, -45}) {
    Rec()->angle = static_cast<SHORT>(angle);
    const Chars c = ReadChars(Items(Print()));
    ASSERT_EQ(c.bytes, "Draft \xC9t\xE9");
    EXPECT_EQ(c.angle, angle < 0 ? angle + 360 : angle);
    DWORD width = 0;
    WORD height = 0, ascent = 0;
    ASSERT_TRUE(QVGetStringSize(Rec()->fontId, Rec()->source, &width, &height, &ascent));
    const DWORD target = 6816 * 50 / 100;  // the longer side
    const DWORD ratio = QVGetAdjustRatio(width, target);
    const long long w = static_cast<long long>(width) * ratio / 1000;
    ExpectCentred(c, angle, w, static_cast<long long>(height) * ratio / 1000,
                  static_cast<long long>(ascent) * ratio / 1000, 4760, 6816);
    // Each character steps along the angle by its own width: the first
    // and the last lie the text's advance less the last width apart.
    const double s = QVSin(angle) / 10000.0, co = QVCos(angle) / 10000.0;
    const auto& a = c.at.front();
    const auto& b = c.at.back();
    const double along = (b.first - a.first) * co - (b.second - a.second) * s;
    EXPECT_LT(along, static_cast<double>(w));
    EXPECT_GT(along, static_cast<double>(w) * 0.8);
  }
}

TEST_F(Stamp, CornerTextSitsOnItsAscentAndOffsetsMoveIt) {
  Rec()->fontId = FontId(1);
  Rec()->angle = 0;
  DWORD width = 0;
  WORD height = 0, ascent = 0;
  ASSERT_TRUE(QVGetStringSize(Rec()->fontId, Rec()->source, &width, &height, &ascent));
  const DWORD ratio = QVGetAdjustRatio(width, 6816 / 2);
  const long long w = width * static_cast<long long>(ratio) / 1000, h = height * static_cast<long long>(ratio) / 1000,
                  a = ascent * static_cast<long long>(ratio) / 1000;
  struct Case {
    WORD position;
    SHORT offX, offY;
    long long x, y;
  } cases[] = {
      {QVSTAMP_POS_TOPLEFT, 0, 0, 0, a},
      {QVSTAMP_POS_TOPRIGHT, 0, 0, 4760 - w, a},
      {QVSTAMP_POS_BOTTOMLEFT, 0, 0, 0, 6816 - h + a},
      {QVSTAMP_POS_BOTTOMRIGHT, 0, 0, 4760 - w, 6816 - h + a},
      // In a corner an offset of 50 is half the page side.
      {QVSTAMP_POS_TOPLEFT, 50, 10, 2380, a + 681},
      {QVSTAMP_POS_BOTTOMRIGHT, -50, -50, 4760 - w - 2380, 6816 - h + a - 3408},
  };
  for (const Case& k : cases) {
    Rec()->position = k.position;
    Rec()->offsetX = k.offX;
    Rec()->offsetY = k.offY;
    const Chars c = ReadChars(Items(Print()));
    ASSERT_FALSE(c.at.empty()) << k.position;
    EXPECT_EQ(c.at.front().first, k.x) << k.position << " " << k.offX;
    EXPECT_EQ(c.at.front().second, k.y) << k.position << " " << k.offY;
  }
  // At the centre an offset of 50 is a quarter of the side.
  Rec()->position = QVSTAMP_POS_CENTRE;
  Rec()->offsetX = Rec()->offsetY = 0;
  const Chars centre = ReadChars(Items(Print()));
  Rec()->offsetX = 50;
  Rec()->offsetY = -50;
  const Chars moved = ReadChars(Items(Print()));
  EXPECT_EQ(moved.at.front().first - centre.at.front().first, 1190);
  EXPECT_EQ(moved.at.front().second - centre.at.front().second, -1704);
}

TEST_F(Stamp, TextCannotSteerThePrinter) {
  Rec()->fontId = FontId(1);
  auto* res = static_cast<const BYTE*>(QVGetResource(Rec()->fontId, QVRES_FONTMETRICS));
  ASSERT_NE(res, nullptr);
  const char def = static_cast<char>(res[32] + res[34]);
  GlobalFree(const_cast<BYTE*>(res));
  // Escape and GS bytes and the other control bytes go out as the font's
  // default character.
  const std::string text = "A\x1b" "B\x1d" "0;0;0;0rG\x07\x0c\x0d\x1f";
  std::memset(Rec()->source, 0, sizeof Rec()->source);
  std::memcpy(Rec()->source, text.data(), text.size());
  std::string expected = text;
  for (char& ch : expected)
    if (static_cast<unsigned char>(ch) < 0x20) ch = def;
  ASSERT_GE(static_cast<unsigned char>(def), 0x20);
  const std::string bytes = Print();
  const std::vector<Item> items = Items(bytes);
  const Chars c = ReadChars(items);
  EXPECT_EQ(c.bytes, expected);
  for (const std::string& n : Names(items)) EXPECT_NE(n, "rG");
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
  EXPECT_EQ(bytes.find('\x0c'), std::string::npos);

  // A text without its NUL ends at its 260 bytes: the font id after it is
  // never read as text.
  std::memset(Rec()->source, 'W', sizeof Rec()->source);
  EXPECT_EQ(ReadChars(Items(Print())).bytes, std::string(QV_STAMP_SOURCE_SIZE, 'W'));
}

TEST_F(Stamp, SizesAndDensitiesOutOfRange) {
  Rec()->fontId = FontId(1);
  // A size outside 1..100 prints nothing at all.
  for (SHORT size : {0, -1, -50, 101, 32767}) {
    Rec()->size = size;
    EXPECT_EQ(Print(), "") << size;
  }
  Rec()->size = 50;
  // A density past 100 is 100 in the colour and the gray level alike.
  struct Case {
    WORD density;
    const char* commands;
  } cases[] = {{0, "1;0;0spE 1;1;255ccE"}, {100, "1;0;100spE 1;1;0ccE"}, {101, "1;0;100spE 1;1;0ccE"},
               {65535, "1;0;100spE 1;1;0ccE"}};
  for (const Case& k : cases) {
    Rec()->density = k.density;
    const std::string list = qvtest::Listing(Print());
    EXPECT_NE(list.find(k.commands), std::string::npos) << k.density << ": " << list;
    EXPECT_LE(pdev->ps.colorValue[1], 100);
  }
}

TEST_F(Stamp, TextThatCannotBePrintedSendsNothing) {
  struct Case {
    const char* what;
    WORD fontId;
    WORD position;
    const char* text;
    WORD kind;
  } cases[] = {
      {"the default record's font id names no font", 1, 0, "Confidential", QVSTAMP_KIND_TEXT},
      {"no text", 0, 0, "", QVSTAMP_KIND_TEXT},
      {"a position past the corners", 0, 5, "Confidential", QVSTAMP_KIND_TEXT},
      {"a kind neither bitmap nor text", 0, 0, "Confidential", 2},
  };
  for (const Case& k : cases) {
    QVInitStampRec(Rec());
    Rec()->fontId = k.fontId ? k.fontId : FontId(1);
    Rec()->position = k.position;
    Rec()->kind = k.kind;
    std::strcpy(Rec()->source, k.text);
    EXPECT_EQ(Print(), "") << k.what;
  }
}

// --- bitmaps ------------------------------------------------------------------------------

// A w x h 8-bpp bitmap of noise over a gray-ramp palette.
BmpSpec Noise(int w, int h, unsigned seed = 1) {
  BmpSpec b;
  b.bpp = 8;
  b.width = w;
  b.height = h;
  for (int i = 0; i < 256; ++i) b.palette.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1103515245u + 12345u;
    b.index.push_back(static_cast<int>((seed >> 16) & 0xFF));
  }
  return b;
}

BmpSpec Flat(int w, int h, uint8_t gray) {
  BmpSpec b;
  b.bpp = 8;
  b.width = w;
  b.height = h;
  b.palette = {Rgb{0, 0, 0}, Rgb{gray, gray, gray}};
  b.colorsUsed = 2;
  b.index.assign(static_cast<size_t>(w * h), 1);
  return b;
}

// Every pixel of the image equals the bitmap scaled to it by the nearest
// source pixel.
void ExpectScaled(const Gray& g, const BmpSpec& b) {
  ASSERT_EQ(g.pixels.size(), static_cast<size_t>(g.width * g.height));
  for (long long y = 0; y < g.height; ++y)
    for (long long x = 0; x < g.width; ++x) {
      const int sx = static_cast<int>(x * b.width / g.width), sy = static_cast<int>(y * b.height / g.height);
      ASSERT_EQ(g.At(x, y), b.Gray(sx, sy)) << x << "," << y;
    }
}

TEST_F(Stamp, BitmapOfHalfTheShorterSideCentredAndEnlargedByThePrinter) {
  Page(2400, 3300, 600);
  const std::string path = Bitmap(Flat(100, 50, 160));
  Rec()->size = 50;
  const std::string bytes = Print(path);
  const std::vector<Item> items = Items(bytes);
  const Gray g = ReadGray(items);
  // Target 1200: ratio 12000, 1200 x 600 at (600, 1350); both factors
  // above 1.0, so the printer enlarges the 100 x 50 source.
  EXPECT_EQ(g.x, 600);
  EXPECT_EQ(g.y, 1350);
  ExpectImage(g, 11, 100, 50, 1200, 600);
  for (uint8_t v : g.pixels) EXPECT_NEAR(v, 160, 2);
  const std::string list = qvtest::Listing(bytes);
  // The test device's gray capability, 101, read as a colour: darkness 225.
  EXPECT_EQ(list.find("600X 1350Y 0;0;2400;3300caE 1csE 2tsE 1;1;30ccE 3;136wfE"), 0u) << list;
  EXPECT_NE(list.find("9;600;600drE 3;11bct{I"), std::string::npos) << list;
  EXPECT_NE(list.find("1;1;1;0;11;100;50;1200;600;0scrI"), std::string::npos) << list;
  // The state put back after the image end.
  EXPECT_NE(list.find("ecrI 0csE"), std::string::npos) << list;
  EXPECT_NE(list.find("1;1;30ccE 2tsE"), std::string::npos) << list;
  EXPECT_EQ(pdev->ps.colorSpace, 0);
  EXPECT_EQ(pdev->ps.bkModeSent, -1);

  // The same at 300 dpi: factors 120 and 120 tenths, above 20.
  Page(2400, 3300, 300);
  const Gray g300 = ReadGray(Items(Print(path)));
  ExpectImage(g300, 11, 100, 50, 1200, 600);
  // No other resolution has a threshold.
  Page(2400, 3300, 400);
  EXPECT_EQ(Print(path), "");
}

TEST_F(Stamp, ImageEndPutsTheDrawingStateBack) {
  Page(2400, 3300, 600);
  const std::string path = Bitmap(Flat(100, 50, 160));
  // Known colour slots are sent again; Fineshade keeps the gray colour
  // space, and the clip the image set is the one the caches know.
  pdev->ps.colorKind[0] = 1;
  pdev->ps.colorValue[0] = 3;
  pdev->ps.colorKind[1] = 0;
  pdev->ps.colorValue[1] = 40;
  pdev->ps.rclClip = RECTL{10, 10, 20, 20};
  pdev->job.fineshadeOn = 1;
  const std::string list = qvtest::Listing(Print(path));
  const size_t end = list.find("ecrI");
  ASSERT_NE(end, std::string::npos) << list;
  const std::string after = list.substr(end);
  EXPECT_EQ(after.find("0csE"), std::string::npos) << after;
  EXPECT_NE(after.find("0;0;3spE 1;0;40spE 1;1;30ccE 2tsE"), std::string::npos) << after;
  EXPECT_EQ(pdev->ps.colorSpace, 1);
  EXPECT_EQ(pdev->ps.colorKind[0], 0);
  EXPECT_EQ(pdev->ps.rclClip.right, 2400);
  EXPECT_EQ(pdev->ps.rclClip.bottom, 3300);
}

TEST_F(Stamp, ShrunkBitmapIsScaledOnTheHostAndIncompressibleBandsGoPlain) {
  // Noise that the row difference cannot shorten; the render width 959 is
  // no multiple of 4, so the gray rows carry padding the printer must not
  // get.
  Page(2400, 3300, 600);
  const BmpSpec b = Noise(1003, 301);
  const std::string path = Bitmap(b);
  Rec()->size = 40;
  const Gray g = ReadGray(Items(Print(path)));
  ExpectImage(g, 10, 959, 288, 959, 288);
  EXPECT_GT(g.plainBands, 0u);
  EXPECT_EQ(g.codedBands, 0u);
  ExpectScaled(g, b);
}

TEST_F(Stamp, EveryBitmapFormatPrintsItsOwnGrays) {
  // 5 pixels wide on a 1000-dot page at 300 dpi and size 1: doubled on the
  // host (a factor of 2.0, the threshold), so the gray image shows every
  // source pixel exactly.
  Page(1000, 1000, 300);
  Rec()->size = 1;
  auto colours = [](int w, int h) {
    std::vector<Rgb> c;
    for (int i = 0; i < w * h; ++i)
      c.push_back(Rgb{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 90)});
    return c;
  };
  auto indexed = [](int bpp, int w, int h) {
    BmpSpec b;
    b.bpp = bpp;
    b.width = w;
    b.height = h;
    b.palette = qvtest::Ramp(1 << bpp);
    for (int i = 0; i < w * h; ++i) b.index.push_back((i * 5 + 3) % (1 << bpp));
    return b;
  };
  struct Case {
    const char* what;
    BmpSpec b;
  };
  std::vector<Case> cases;
  cases.push_back({"1 bpp", indexed(1, 5, 4)});
  cases.push_back({"4 bpp", indexed(4, 5, 4)});
  cases.push_back({"8 bpp", indexed(8, 5, 4)});
  BmpSpec top = indexed(8, 5, 4);
  top.topDown = true;
  cases.push_back({"8 bpp top-down", top});
  BmpSpec rle = indexed(8, 5, 4);
  rle.compression = 1;
  cases.push_back({"8 bpp run-length", rle});
  BmpSpec core = indexed(4, 5, 4);
  core.coreHeader = true;
  cases.push_back({"4 bpp core header", core});
  for (int bpp : {24, 32, 16}) {
    BmpSpec b;
    b.bpp = bpp;
    b.width = 5;
    b.height = 4;
    b.color = colours(5, 4);
    cases.push_back({bpp == 24 ? "24 bpp, rows of 15 bytes stored as 16" : bpp == 32 ? "32 bpp" : "16 bpp 5-5-5", b});
  }
  BmpSpec masks = cases.back().b;
  masks.compression = 3;
  cases.push_back({"16 bpp 5-6-5 bit fields", masks});
  // A table shorter than the bit count allows: the indexes past it are
  // black, never bytes read after the table.
  BmpSpec shortTable = indexed(8, 5, 4);
  shortTable.colorsUsed = 2;
  shortTable.palette = {Rgb{255, 255, 255}, Rgb{128, 128, 128}};
  cases.push_back({"8 bpp with two colours used", shortTable});

  for (const Case& k : cases) {
    const Gray g = ReadGray(Items(Print(Bitmap(k.b))));
    ASSERT_EQ(g.kind, 10) << k.what;
    ASSERT_EQ(g.width, 10) << k.what;
    ASSERT_EQ(g.height, 8) << k.what;
    SCOPED_TRACE(k.what);
    ExpectScaled(g, k.b);
  }
}

TEST_F(Stamp, ShippedBitmapIsLightenedByTheDensity) {
  Page(1000, 1000, 300);
  Rec()->size = 1;
  BmpSpec b = Flat(5, 4, 0);
  b.palette = {Rgb{0, 0, 0}, Rgb{0, 100, 200}};
  const std::string path = Bitmap(b);
  Rec()->density = 50;
  // Only a record of a shipped entry is lightened.
  EXPECT_EQ(ReadGray(Items(Print(path))).At(0, 0), qvtest::GrayOf(Rgb{0, 100, 200}));
  pdev->wmShipped = 1;
  const Rgb light{static_cast<uint8_t>(255 - 255 * 50 / 100), static_cast<uint8_t>(255 - 155 * 50 / 100),
                  static_cast<uint8_t>(255 - 55 * 50 / 100)};
  EXPECT_EQ(ReadGray(Items(Print(path))).At(0, 0), qvtest::GrayOf(light));
  // A density past 100 darkens nothing beyond the colours themselves.
  Rec()->density = 900;
  EXPECT_EQ(ReadGray(Items(Print(path))).At(0, 0), qvtest::GrayOf(Rgb{0, 100, 200}));
}

TEST_F(Stamp, BitmapPlacementByPositionAndOffset) {
  Page(2400, 3300, 600);
  const std::string path = Bitmap(Flat(100, 50, 200));
  Rec()->size = 50;
  struct Case {
    WORD position;
    SHORT offX, offY;
    long long x, y;
  } cases[] = {
      {QVSTAMP_POS_CENTRE, 0, 0, 600, 1350},
      {QVSTAMP_POS_CENTRE, 50, -50, 600 + 600, 1350 - 825},  // a quarter of each side
      {QVSTAMP_POS_TOPLEFT, 0, 0, 0, 0},
      {QVSTAMP_POS_TOPLEFT, 50, 20, 1200, 660},  // half the width, a fifth of the height
      {QVSTAMP_POS_TOPRIGHT, 0, 0, 1200, 0},
      {QVSTAMP_POS_BOTTOMLEFT, 0, 0, 0, 2700},
      {QVSTAMP_POS_BOTTOMRIGHT, -50, -50, 0, 1050},
  };
  for (const Case& k : cases) {
    Rec()->position = k.position;
    Rec()->offsetX = k.offX;
    Rec()->offsetY = k.offY;
    const Gray g = ReadGray(Items(Print(path)));
    EXPECT_EQ(g.x, k.x) << k.position << " " << k.offX;
    EXPECT_EQ(g.y, k.y) << k.position << " " << k.offY;
  }
  Rec()->position = 5;
  EXPECT_EQ(Print(path), "");
}

TEST_F(Stamp, ScalingDecidesWhoEnlarges) {
  struct Case {
    LONG res;
    SIZEL src, out;
    INT kind;
    SIZEL render;
  } cases[] = {
      // 2.5 by 2.5 at 300 dpi: the printer enlarges both axes.
      {300, {100, 100}, {250, 250}, 11, {100, 100}},
      // 2.5 by 1.5: only the first axis is the printer's.
      {300, {100, 100}, {250, 150}, 10, {100, 150}},
      // At the threshold the host scales: 2.0 at 300 dpi, 1.0 at 600 dpi.
      {300, {100, 100}, {200, 200}, 10, {200, 200}},
      {600, {100, 100}, {100, 100}, 10, {100, 100}},
      {600, {100, 100}, {110, 110}, 11, {100, 100}},
  };
  for (const Case& k : cases) {
    INT kind = 0, option = 0;
    SIZEL render{};
    ASSERT_TRUE(QVStampScrIParam(k.res, k.src, k.out, &kind, &option, &render));
    EXPECT_EQ(kind, k.kind) << k.out.cx << "x" << k.out.cy;
    EXPECT_EQ(option, 1);
    EXPECT_EQ(render.cx, k.render.cx) << k.out.cx;
    EXPECT_EQ(render.cy, k.render.cy) << k.out.cy;
  }
  INT kind = 0, option = 0;
  SIZEL render{};
  EXPECT_FALSE(QVStampScrIParam(240, SIZEL{10, 10}, SIZEL{20, 20}, &kind, &option, &render));
  EXPECT_FALSE(QVStampScrIParam(600, SIZEL{0, 10}, SIZEL{20, 20}, &kind, &option, &render));
}

TEST_F(Stamp, BitmapsThatCannotBePrintedSendNothing) {
  Page(2400, 3300, 600);
  Rec()->size = 50;
  // Sides of 0 (nothing to divide by), a mark too small for one pixel on
  // one axis, an unsupported bit count, a file that is not there.
  BmpSpec noWidth = Flat(1, 4, 10);
  noWidth.width = 0;
  noWidth.index.clear();
  BmpSpec noHeight = Flat(4, 1, 10);
  noHeight.height = 0;
  noHeight.index.clear();
  BmpSpec twoBits = Flat(4, 4, 10);
  twoBits.bpp = 2;
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"width 0", Bitmap(noWidth, "w0.bmp")},
      {"height 0", Bitmap(noHeight, "h0.bmp")},
      {"thinner than a pixel when fitted", Bitmap(Flat(6000, 1, 10), "thin.bmp")},
      {"2 bpp", Bitmap(twoBits, "2bpp.bmp")},
      {"no file", dir + "/none.bmp"},
  };
  for (const auto& k : cases) EXPECT_EQ(Print(k.path), "") << k.what;
  // A page of no size leaves nothing to fit into.
  Page(0, 0, 600);
  EXPECT_EQ(Print(Bitmap(Flat(10, 10, 10))), "");
}

}  // namespace
