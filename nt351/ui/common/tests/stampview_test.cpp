// The watermark preview: the page and mark arithmetic against worked
// figures, and the drawing checked on the pixels of a frame bitmap.
#include "nt351/ui/common/stampview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"

namespace {

const QVSTAMPPAGE kA4{1, 2970, 2100};
const QVSTAMPPAGE kA4Landscape{2, 2970, 2100};

QVSTAMPREC Rec(WORD kind, const char* source) {
  QVSTAMPREC r;
  QVInitStampRec(&r);
  r.kind = kind;
  std::memset(r.source, 0, sizeof r.source);
  std::strncpy(r.source, source, sizeof r.source - 1);
  return r;
}

struct RectCase {
  QVSTAMPPAGE page;
  bool bitmap;
  RECT want;
};

TEST(StampPaper, FitsThePaperIntoTheFrame) {
  const RectCase cases[] = {
      {kA4, false, {15, 9, 128, 171}},
      {kA4, true, {15, 9, 129, 171}},
      // Landscape turns the extents; the text paper takes 90 % of the width.
      {kA4Landscape, false, {7, 45, 136, 135}},
      {kA4Landscape, true, {7, 44, 137, 135}},
      // A square paper stays square.
      {{1, 1000, 1000}, true, {7, 25, 137, 155}},
  };
  for (const RectCase& c : cases) {
    RECT r;
    ASSERT_TRUE(c.bitmap ? QVStampBitmapPaper(144, 180, &c.page, &r) : QVStampTextPaper(144, 180, &c.page, &r));
    EXPECT_EQ(r.left, c.want.left) << c.page.orientation << c.bitmap;
    EXPECT_EQ(r.top, c.want.top) << c.page.orientation << c.bitmap;
    EXPECT_EQ(r.right, c.want.right) << c.page.orientation << c.bitmap;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.page.orientation << c.bitmap;
  }
  // No extent anywhere: no paper, and no division by it.
  const QVSTAMPPAGE flat{1, 0, 2100}, thin{2, 2970, 0};
  RECT r;
  EXPECT_FALSE(QVStampTextPaper(144, 180, &flat, &r));
  EXPECT_FALSE(QVStampBitmapPaper(144, 180, &thin, &r));
  EXPECT_FALSE(QVStampTextPaper(0, 180, &kA4, &r));
}

TEST(StampColour, DensityLightensTowardWhite) {
  EXPECT_EQ(QVStampShade(0, 20), 204);
  EXPECT_EQ(QVStampShade(0, 0), 255);
  EXPECT_EQ(QVStampShade(0, 100), 0);
  EXPECT_EQ(QVStampShade(0, 50), 128);
  QVSTAMPREC r = Rec(QVSTAMP_KIND_TEXT, "Confidential");
  r.textColor[0] = 255;
  r.density = 50;
  EXPECT_EQ(QVStampTextColor(&r), RGB(255, 128, 128));
  // Pure colours change byte order; others fall back to black.
  EXPECT_EQ(QVStampChangeRGB(RGB(255, 0, 0)), 0x00FF0000u);
  EXPECT_EQ(QVStampChangeRGB(RGB(0, 0, 255)), 0x000000FFu);
  EXPECT_EQ(QVStampChangeRGB(RGB(128, 0, 0)), 0u);
  EXPECT_EQ(QVStampChangeRGB(RGB(255, 255, 255)), 0u);
}

TEST(StampReduce, SidesOfSixteenGoTo128OthersAreHalved) {
  const struct {
    LONG w, h, cx, cy;
  } cases[] = {{400, 300, 128, 96}, {410, 300, 102, 75}, {256, 100, 128, 50},
               {300, 400, 96, 128}, {150, 190, 150, 190}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    const SIZE s = QVStampReducedSize(c.w, c.h);
    EXPECT_EQ(s.cx, c.cx) << c.w << "x" << c.h;
    EXPECT_EQ(s.cy, c.cy) << c.w << "x" << c.h;
  }
}

TEST(StampMark, RectangleFollowsLocationSizeAndOffsets) {
  QVSTAMPREC r = Rec(QVSTAMP_KIND_BITMAP, "x.bmp");
  r.size = 50;
  INT pct[4];
  // A square bitmap on portrait A4 is limited by the paper's width.
  ASSERT_TRUE(QVStampMarkPercent(&kA4, 100, &r, pct));
  EXPECT_EQ(pct[0], 25);
  EXPECT_EQ(pct[2], 75);
  EXPECT_EQ(pct[3] - pct[1], 100 - 2 * ((100 - 35) / 2));
  r.position = QVSTAMP_POS_BOTTOMRIGHT;
  ASSERT_TRUE(QVStampMarkPercent(&kA4, 100, &r, pct));
  EXPECT_EQ(pct[0], 50);
  EXPECT_EQ(pct[1], 65);
  EXPECT_EQ(pct[2], 100);
  EXPECT_EQ(pct[3], 100);

  const RECT paper{15, 9, 129, 171};
  RECT at, moved;
  ASSERT_TRUE(QVStampBitmapPlace(&paper, pct, &r, &at));
  EXPECT_EQ(at.left + at.right, paper.right);  // flush with the bottom-right corner
  EXPECT_EQ(at.top + at.bottom, paper.bottom);
  r.offsetX = r.offsetY = -50;
  ASSERT_TRUE(QVStampBitmapPlace(&paper, pct, &r, &moved));
  EXPECT_EQ(at.left - moved.left, 114 / 2);  // half the paper's width
  EXPECT_EQ(at.top - moved.top, 162 / 2);
  EXPECT_EQ(moved.right, at.right);

  // A mark ratio of 0 (no bitmap height) or no paper gives no mark.
  EXPECT_FALSE(QVStampMarkPercent(&kA4, 0, &r, pct));
  const QVSTAMPPAGE none{1, 0, 0};
  EXPECT_FALSE(QVStampMarkPercent(&none, 100, &r, pct));
  EXPECT_EQ(QVStampMarkRatio(400, 0), 0);
  EXPECT_EQ(QVStampMarkRatio(400, -300), 133);
}

TEST(StampText, OriginAtCornersAndTurnedAboutTheCentre) {
  const RECT paper{16, 10, 127, 170};
  QVSTAMPREC r = Rec(QVSTAMP_KIND_TEXT, "Confidential");
  r.angle = 0;
  POINT p = QVStampTextOrigin(&paper, 60, 20, &r);
  EXPECT_EQ(p.x, 16 + (127 - 60 - 16) / 2);
  EXPECT_EQ(p.y, 10 + (170 - 20 - 10) / 2);
  r.angle = 90;  // upright text: the origin drops to the box's lower left
  POINT q = QVStampTextOrigin(&paper, 60, 20, &r);
  EXPECT_EQ(q.x, p.x + 19);  // 20 and 40 less a rounding error, truncated
  EXPECT_EQ(q.y, p.y + 39);
  r.position = QVSTAMP_POS_BOTTOMRIGHT;
  q = QVStampTextOrigin(&paper, 60, 20, &r);
  EXPECT_EQ(q.x, 127 - 60);
  EXPECT_EQ(q.y, 170 - 20);
  EXPECT_EQ(QVStampOffsetPixels(111, -50, QVSTAMP_POS_BOTTOMRIGHT), -55);
  EXPECT_EQ(QVStampOffsetPixels(111, -50, QVSTAMP_POS_CENTRE), -27);
}

// A metrics resource: fixed pitch, or per-character widths from 'A'.
std::vector<BYTE> Metrics(BYTE charset, bool perChar, WORD height = 1000, WORD sbcs = 500) {
  std::vector<BYTE> fm(58 + 2 * 3, 0);
  fm[18] = 144, fm[19] = 1;  // weight 400
  fm[20] = charset;
  fm[24] = static_cast<BYTE>(height), fm[25] = static_cast<BYTE>(height >> 8);
  fm[26] = perChar ? 1 : 0;
  fm[28] = static_cast<BYTE>(sbcs), fm[29] = static_cast<BYTE>(sbcs >> 8);
  fm[30] = 0xE8, fm[31] = 0x03;  // 1000 for a double-byte character
  fm[32] = 'A', fm[33] = 'C', fm[34] = 1;
  const WORD widths[3] = {100, 200, 300};
  std::memcpy(fm.data() + 58, widths, sizeof widths);
  return fm;
}

TEST(StampText, StringSizeScalesTheFontToTheLength) {
  std::vector<BYTE> fixed = Metrics(0, false);
  // 12 characters x 500 units fit 162 pixels at scale 27/1000.
  DWORD s = QVStampStringSize(fixed.data(), fixed.size(), 162, "Confidential");
  EXPECT_EQ(s & 0xFFFF, 162u);
  EXPECT_EQ(s >> 16, 27u);
  std::vector<BYTE> prop = Metrics(0, true);
  // A, B, C and a byte outside the range (the default character's entry 1).
  s = QVStampStringSize(prop.data(), prop.size(), 80, "ABC\xE9");
  EXPECT_EQ(s & 0xFFFF, 80u);  // 800 units at scale 100
  EXPECT_EQ(s >> 16, 100u);
  // A double-byte lead takes its trail with it.
  std::vector<BYTE> sjis = Metrics(128, false);
  s = QVStampStringSize(sjis.data(), sjis.size(), 150, "\x82\xA0" "a");
  EXPECT_EQ(s & 0xFFFF, 150u);
  // Nothing to measure, a table too short for its range, a short resource.
  EXPECT_EQ(QVStampStringSize(fixed.data(), fixed.size(), 162, ""), 0u);
  prop[34] = 40;
  EXPECT_EQ(QVStampStringSize(prop.data(), prop.size(), 80, "Z"), 0u);
  EXPECT_EQ(QVStampStringSize(fixed.data(), 40, 162, "A"), 0u);
  std::vector<BYTE> zero = Metrics(0, false, 1000, 0);
  EXPECT_EQ(QVStampStringSize(zero.data(), zero.size(), 162, "A"), 0u);
}

// --- drawing -------------------------------------------------------------------

TEST(StampText, ScreenFontTakesTheMetricsFieldsAndNotTheCharsetAsWeight) {
  for (BYTE charset : {BYTE{0}, BYTE{2}, BYTE{128}}) {
    std::vector<BYTE> fm = Metrics(charset, true);
    fm[14] = 1;  // italic
    HFONT font = QVStampMarkFont(fm.data(), 40, 20, 45);
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    DeleteObject(font);
    EXPECT_EQ(lf.lfWeight, 400) << int(charset);
    EXPECT_EQ(lf.lfCharSet, charset);
    EXPECT_EQ(lf.lfHeight, 40);
    EXPECT_EQ(lf.lfWidth, 20);
    EXPECT_EQ(lf.lfEscapement, 450);
    EXPECT_EQ(lf.lfOrientation, 450);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfPitchAndFamily, 1);
    EXPECT_EQ(lf.lfFaceName[0], 0);
  }
}

struct Frame {
  HBITMAP bm = KrtCreateScreenBitmap(144, 180);
  HDC dc = KrtCreateDCOnBitmap(bm);
  ~Frame() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  void White() const {
    RECT all{0, 0, 144, 180};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  int Count(COLORREF c, RECT in) const {
    int n = 0;
    for (int y = in.top; y < in.bottom; ++y)
      for (int x = in.left; x < in.right; ++x) n += KrtBitmapColor(bm, x, y) == c;
    return n;
  }
};

std::vector<BYTE> MetricsBlockBytes = Metrics(0, false);
LPVOID MetricsProc(void*, WORD, DWORD* cb) {
  HGLOBAL h = GlobalAlloc(GPTR, MetricsBlockBytes.size());
  std::memcpy(h, MetricsBlockBytes.data(), MetricsBlockBytes.size());
  *cb = static_cast<DWORD>(MetricsBlockBytes.size());
  return h;
}
LPVOID NoMetrics(void*, WORD, DWORD*) { return nullptr; }

TEST(StampShow, TextMarkIsDrawnInsideThePaperAtItsDensity) {
  Frame f;
  QVSTAMPREC r = Rec(QVSTAMP_KIND_TEXT, "Confidential");
  r.angle = 0;
  QVSTAMPDIB dib{};
  ASSERT_TRUE(QVStampShow(f.dc, 144, 180, &kA4, &r, &dib, MetricsProc, nullptr));
  const int grey = f.Count(RGB(204, 204, 204), RECT{16, 10, 128, 171});
  EXPECT_GT(grey, 0);
  EXPECT_EQ(f.Count(RGB(204, 204, 204), RECT{0, 0, 144, 180}), grey);  // nothing outside the paper
  EXPECT_EQ(KrtBitmapColor(f.bm, 15, 90), RGB(0, 0, 0));                // the paper's left edge
  // Missing metrics or a size of 0: the paper only.
  Frame g;
  EXPECT_FALSE(QVStampShow(g.dc, 144, 180, &kA4, &r, &dib, NoMetrics, nullptr));
  r.size = 0;
  EXPECT_FALSE(QVStampShow(g.dc, 144, 180, &kA4, &r, &dib, MetricsProc, nullptr));
  EXPECT_EQ(g.Count(RGB(204, 204, 204), RECT{0, 0, 144, 180}), 0);
}

// A BMP file under the test's own state folder.
struct BmpFile {
  std::string path;
  explicit BmpFile(const char* name) : path(std::string(std::getenv("KRT_ROOT") ? std::getenv("KRT_ROOT") : ".") + "/" + name) {
    std::string cmd = "mkdir -p '" + path.substr(0, path.rfind('/')) + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  ~BmpFile() { std::remove(path.c_str()); }
  void Write(const std::vector<BYTE>& bytes) const {
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
  }
};

void Put32(std::vector<BYTE>& b, size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); }

// A 1 bpp bitmap, black (entry 0) all over.
std::vector<BYTE> MonoBmp(LONG w, LONG h) {
  const DWORD stride = ((w + 31) / 32) * 4;
  std::vector<BYTE> b(14 + 40 + 8 + stride * static_cast<DWORD>(h < 0 ? -h : h), 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, static_cast<DWORD>(b.size()));
  Put32(b, 10, 14 + 40 + 8);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<DWORD>(w));
  Put32(b, 22, static_cast<DWORD>(h));
  b[26] = 1, b[28] = 1;
  b[14 + 40 + 4] = b[14 + 40 + 5] = b[14 + 40 + 6] = 255;  // entry 1 white
  return b;
}

TEST(StampShow, ShippedMonoBitmapTakesTheColourAtItsDensity) {
  BmpFile file("stamp/red.bmp");
  file.Write(MonoBmp(64, 64));
  QVSTAMPREC r = Rec(QVSTAMP_KIND_BITMAP, file.path.c_str());
  r.textColor[0] = 255;
  r.density = 50;
  QVSTAMPDIB dib{};
  dib.shipped = TRUE;
  Frame f;
  ASSERT_EQ(QVStampReadDib(f.dc, &r, &dib), QVSTAMP_READ_OK);
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib.reduced);
  EXPECT_EQ(h->biBitCount, 1);
  EXPECT_EQ(h->biWidth, 128);
  QVStampDensity(&r, 32, &dib);
  ASSERT_TRUE(QVStampShow(f.dc, 144, 180, &kA4, &r, &dib, nullptr, nullptr));
  EXPECT_GT(f.Count(RGB(255, 128, 128), RECT{15, 9, 129, 171}), 1000);
  EXPECT_EQ(f.Count(RGB(255, 0, 0), RECT{0, 0, 144, 180}), 0);
  // A user entry is read at 8 bpp and drawn at full strength.
  dib.shipped = FALSE;
  ASSERT_EQ(QVStampReadDib(f.dc, &r, &dib), QVSTAMP_READ_OK);
  EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(dib.reduced)->biBitCount, 8);
  QVStampDensity(&r, 32, &dib);
  Frame g;
  ASSERT_TRUE(QVStampShow(g.dc, 144, 180, &kA4, &r, &dib, nullptr, nullptr));
  EXPECT_GT(g.Count(RGB(0, 0, 0), RECT{16, 10, 128, 170}), 1000);
  QVStampFreeDib(&dib);
}

TEST(StampShow, BadOrTooLargeFilesDrawOnlyThePaper) {
  BmpFile file("stamp/bad.bmp");
  QVSTAMPREC r = Rec(QVSTAMP_KIND_BITMAP, file.path.c_str());
  QVSTAMPDIB dib{};
  Frame f;
  EXPECT_EQ(QVStampReadDib(f.dc, &r, &dib), QVSTAMP_READ_NOFILE);
  std::vector<BYTE> bmp = MonoBmp(64, 64);
  bmp[1] = 'X';
  file.Write(bmp);
  EXPECT_EQ(QVStampReadDib(f.dc, &r, &dib), QVSTAMP_READ_NOTBMP);
  // Headers that claim more than the file holds.
  bmp = MonoBmp(64, 64);
  Put32(bmp, 22, 0x7FFFFFFF);
  file.Write(bmp);
  EXPECT_NE(QVStampReadDib(f.dc, &r, &dib), QVSTAMP_READ_OK);
  bmp = MonoBmp(0, 0);
  file.Write(bmp);
  EXPECT_NE(QVStampReadDib(f.dc, &r, &dib), QVSTAMP_READ_OK);
  EXPECT_EQ(dib.working, nullptr);
  EXPECT_FALSE(QVStampShow(f.dc, 144, 180, &kA4, &r, &dib, nullptr, nullptr));
  // The size limit: one byte under it is read, at it the file is refused.
  bmp = MonoBmp(64, 64);
  bmp.resize(QVSTAMP_MAX_FILE - 1, 0);
  file.Write(bmp);
  EXPECT_EQ(QVStampReadDib(f.dc, &r, &dib), QVSTAMP_READ_OK);
  bmp.push_back(0);
  file.Write(bmp);
  EXPECT_EQ(QVStampReadDib(f.dc, &r, &dib), QVSTAMP_READ_TOOBIG);
  EXPECT_EQ(dib.reduced, nullptr);
  QVStampFreeDib(&dib);
}

// --- the NT 3.51 dialog's thumbnail and bitmap mark ---------------------------------

TEST(StampThumb, WidthsOfEightGoTo128OthersAreHalvedTo128) {
  const struct {
    LONG w, h, cx, cy;
  } cases[] = {{64, 64, 128, 128}, {300, 300, 75, 75}, {300, 150, 75, 37}, {64, 128, 64, 128},
               {100, 50, 100, 50}, {1000, 1, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    const SIZE t = QVStampThumbSize(c.w, c.h);
    EXPECT_EQ(t.cx, c.cx) << c.w << "x" << c.h;
    EXPECT_EQ(t.cy, c.cy) << c.w << "x" << c.h;
  }
}

TEST(StampThumb, FileBecomesAn8BppThumbnailOrNothing) {
  BmpFile file("stamp/thumb.bmp");
  for (LONG w : {64L, 300L}) {
    file.Write(MonoBmp(w, w));
    QVSTAMPBASEDIB t;
    ASSERT_TRUE(QVStampCreateBaseDIB(nullptr, file.path.c_str(), &t)) << w;
    EXPECT_EQ(t.width, w == 64 ? 128 : 75);
    EXPECT_EQ(t.height, t.width);
    EXPECT_EQ(t.info->bmiHeader.biBitCount, 8);
    EXPECT_EQ(t.info->bmiHeader.biHeight, t.height);  // bottom-up
    // Black all over, read back through the 256-entry table.
    const RGBQUAD c = t.info->bmiColors[t.bits[0]];
    EXPECT_EQ(c.rgbRed + c.rgbGreen + c.rgbBlue, 0);
    QVStampDeleteBaseDIB(&t);
    EXPECT_EQ(t.info, nullptr);
    EXPECT_EQ(t.width, 0);
  }
  // Files the loader refuses leave the state empty: no file, no "BM", a
  // header size it does not know, a pixel offset past the end, rows the
  // file does not hold, a colour count beyond the table there is, 0 x 0.
  const std::vector<std::function<void(std::vector<BYTE>&)>> spoil = {
      [](std::vector<BYTE>& b) { b[1] = 'X'; },
      [](std::vector<BYTE>& b) { Put32(b, 14, 64); },
      [](std::vector<BYTE>& b) { Put32(b, 10, static_cast<DWORD>(b.size()) + 1); },
      [](std::vector<BYTE>& b) { Put32(b, 22, 0x10000); },
      [](std::vector<BYTE>& b) { Put32(b, 46, 0x01000000); },
      [](std::vector<BYTE>& b) { Put32(b, 18, 0), Put32(b, 22, 0); },
  };
  QVSTAMPBASEDIB t;
  EXPECT_FALSE(QVStampCreateBaseDIB(nullptr, (file.path + ".none").c_str(), &t));
  for (size_t i = 0; i < spoil.size(); ++i) {
    std::vector<BYTE> b = MonoBmp(64, 64);
    spoil[i](b);
    file.Write(b);
    EXPECT_FALSE(QVStampCreateBaseDIB(nullptr, file.path.c_str(), &t)) << i;
    EXPECT_EQ(t.info, nullptr) << i;
    EXPECT_EQ(t.bits, nullptr) << i;
  }
}

TEST(StampThumb, MarkIsSizedPlacedAndLightenedOnlyWhenShipped) {
  BmpFile file("stamp/mark.bmp");
  file.Write(MonoBmp(64, 32));
  QVSTAMPBASEDIB t;
  ASSERT_TRUE(QVStampCreateBaseDIB(nullptr, file.path.c_str(), &t));
  ASSERT_EQ(t.width, 128);
  ASSERT_EQ(t.height, 64);
  const RECT page{10, 20, 112, 164};  // 100 x 142 inside its edges
  QVSTAMPREC r = Rec(QVSTAMP_KIND_BITMAP, file.path.c_str());
  r.size = 50;
  r.density = 40;
  struct Case {
    BOOL shipped;
    WORD position;
    INT dx;
    RECT at;  // the mark: 50 x 25 (plus its one-pixel overlap)
    COLORREF colour;
  };
  const Case cases[] = {
      {FALSE, QVSTAMP_POS_CENTRE, 0, {36, 79, 87, 105}, RGB(0, 0, 0)},
      {TRUE, QVSTAMP_POS_CENTRE, 0, {36, 79, 87, 105}, RGB(153, 153, 153)},
      {FALSE, QVSTAMP_POS_TOPLEFT, 5, {16, 21, 67, 47}, RGB(0, 0, 0)},
      {FALSE, QVSTAMP_POS_BOTTOMRIGHT, -5, {58, 140, 109, 166}, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position * 10 + c.shipped);
    Frame f;
    f.White();
    r.position = c.position;
    ASSERT_TRUE(QVStampDrawBmp(f.dc, &r, c.shipped, &page, c.dx, 0, &t));
    const int area = (c.at.right - c.at.left) * (c.at.bottom - c.at.top);
    EXPECT_EQ(f.Count(c.colour, c.at), area);
    EXPECT_EQ(f.Count(c.colour, RECT{0, 0, 144, 180}), area);
  }
  // Size 0: no mark at all.
  Frame g;
  g.White();
  r.size = 0;
  r.position = QVSTAMP_POS_CENTRE;
  ASSERT_TRUE(QVStampDrawBmp(g.dc, &r, FALSE, &page, 0, 0, &t));
  EXPECT_EQ(g.Count(RGB(0, 0, 0), RECT{0, 0, 144, 180}), 0);
  QVStampDeleteBaseDIB(&t);
}

TEST(StampThumb, PageEdgeKeepsTheSmallerMarginOnBothAxes) {
  RECT p;
  // 120 x 160 frame: margins 12 and 16, the smaller (12) on both axes.
  ASSERT_TRUE(QVStampPageEdge(120, 160, 2100, 2970, &p));  // portrait A4: as tall as it may be
  EXPECT_EQ(p.bottom - p.top, 148);
  EXPECT_EQ(p.right - p.left, 2100 * 148 / 2970);
  EXPECT_EQ(p.left, (120 - (p.right - p.left)) / 2);
  ASSERT_TRUE(QVStampPageEdge(120, 160, 2970, 2100, &p));  // landscape: as wide as it may be
  EXPECT_EQ(p.right - p.left, 108);
  EXPECT_EQ(p.bottom - p.top, 2100 * 108 / 2970);
  EXPECT_EQ(p.left, 6);
  EXPECT_EQ(p.right, 114);
  EXPECT_FALSE(QVStampPageEdge(120, 160, 0, 0, &p));
  EXPECT_FALSE(QVStampPageEdge(0, 160, 2100, 2970, &p));
}

}  // namespace
