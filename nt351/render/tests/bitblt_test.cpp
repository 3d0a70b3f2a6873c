// Bit-block output of rendr351 in vector mode, end to end on the command
// bytes: the roads of each raster-operation family, 1-bpp images decoded
// back to pixels, the engine's halftoning through the device surface,
// gray-scale images decoded to their levels, masks, the ROP logic path and
// the Fineshade stretch table.
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/bitblt.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/ropcells.h"
#include "nt351/render/tests/testpdev.h"
#include "nt351/render/vpath.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/eng40.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"
#include "tools/streamdecode/rendr351.h"

namespace {

std::string* g_out = nullptr;
BOOL Capture(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  g_out->append(static_cast<const char*>(buf), n);
  *written = n;
  return TRUE;
}

// One command of the stream: its parameters, name and data.
struct Cmd {
  std::vector<long long> p;
  std::string name;
  std::string data;
};

std::vector<Cmd> Parse(const std::string& s) {
  std::vector<Cmd> out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\x1d') {
      ++i;
      continue;
    }
    ++i;
    Cmd c;
    std::string num;
    while (i < s.size() && (isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';' || s[i] == '-')) {
      if (s[i] == ';') {
        c.p.push_back(num.empty() ? 0 : std::stoll(num));
        num.clear();
      } else {
        num += s[i];
      }
      ++i;
    }
    if (!num.empty()) c.p.push_back(std::stoll(num));
    while (i < s.size() && !isupper(static_cast<unsigned char>(s[i]))) c.name += s[i++];
    if (i < s.size()) c.name += s[i++];
    size_t len = 0;
    if (c.name == "bi{I" || c.name == "cr{I" || c.name == "cu{I" || c.name == "r{I") len = c.p.empty() ? 0 : c.p[0];
    if (c.name == "bct{I") len = c.p.size() > 1 && c.p[1] == 10 ? 2 : 3;
    c.data = s.substr(i, len);
    i += len;
    out.push_back(c);
  }
  return out;
}

size_t Count(const std::vector<Cmd>& cmds, const std::string& name) {
  size_t n = 0;
  for (const Cmd& c : cmds) n += c.name == name;
  return n;
}

// The printed pixels (1 = black) of the plain 1-bpp images, placed at the
// current position.
struct Paper {
  LONG w, h;
  std::vector<BYTE> black;
  Paper(LONG cx, LONG cy) : w(cx), h(cy), black(static_cast<size_t>(cx * cy)) {}
  void Print(const std::vector<Cmd>& cmds) {
    LONG x = 0, y = 0;
    for (const Cmd& c : cmds) {
      if (c.name == "X") x = static_cast<LONG>(c.p[0]);
      if (c.name == "Y") y = static_cast<LONG>(c.p[0]);
      if (c.name != "bi{I") continue;
      const LONG width = static_cast<LONG>(c.p[1]), rows = static_cast<LONG>(c.p[2]), n = (width + 7) / 8;
      for (LONG r = 0; r < rows; ++r)
        for (LONG k = 0; k < width; ++k)
          if ((static_cast<BYTE>(c.data[static_cast<size_t>(r * n + k / 8)]) >> (7 - k % 8)) & 1) {
            const LONG px = x + k, py = y + r;
            if (px >= 0 && py >= 0 && px < w && py < h) black[static_cast<size_t>(py * w + px)] = 1;
          }
    }
  }
  int Blacks() const {
    int n = 0;
    for (BYTE b : black) n += b;
    return n;
  }
};

struct Bm {
  HBITMAP h = nullptr;
  SURFOBJ* so = nullptr;
  Bm(LONG cx, LONG cy, ULONG fmt, FLONG fl = BMF_TOPDOWN) {
    h = EngCreateBitmap(SIZEL{cx, cy}, 0, fmt, fl, nullptr);
    so = EngLockSurface(reinterpret_cast<HSURF>(h));
  }
  ~Bm() { EngDeleteSurface(reinterpret_cast<HSURF>(h)); }
  BYTE* Row(LONG y) { return static_cast<BYTE*>(so->pvScan0) + so->lDelta * y; }
};

class BitBlt : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    QVTestCompression(pdev, 0);  // plain images: the test reads the bits
    pdev->page.xRes = pdev->page.yRes = 600;
    pdev->page.printWidth = pdev->page.printHeight = 4000;
    pdev->page.outPaperWidth = pdev->page.outPaperHeight = 4000;
    pdev->pHT = QVNewTestHalftone();
    QVForgetGState(QVDevice(pdev));
    drv.pfn[INDEX_DrvCopyBits] = reinterpret_cast<PFN>(&DrvCopyBits);
    dev.driver = &drv;
    dev.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    hsurf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{4000, 4000}, BMF_24BPP);
    ASSERT_TRUE(EngAssociateSurface(hsurf, reinterpret_cast<HDEV>(&dev), HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS));
    target = EngLockSurface(hsurf);
    bZeroSurf = FALSE;
    g_out = &out;
    g_pfnQVWritePrinter = Capture;
  }
  void TearDown() override {
    g_pfnQVWritePrinter = WritePrinter;
    g_out = nullptr;
    EngDeleteSurface(hsurf);
    GlobalFree(pdev->pHT);
    QVFreeTestPDev(pdev);
  }
  std::vector<Cmd> Sent() {
    QVFlushChnl(&pdev->chnl);
    std::vector<Cmd> c = Parse(out);
    out.clear();
    return c;
  }
  BOOL Blt(SURFOBJ* src, SURFOBJ* mask, XLATEOBJ* pxlo, RECTL r, ULONG rop4, BRUSHOBJ* pbo = nullptr) {
    POINTL zero{0, 0};
    return DrvBitBlt(target, src, mask, nullptr, pxlo, &r, &zero, &zero, pbo, &zero, rop4);
  }
  PQVPDEV351 pdev = nullptr;
  KRT_DDI_DRIVER drv{};
  KRT_DDI_PDEV dev{};
  HSURF hsurf = nullptr;
  SURFOBJ* target = nullptr;
  std::string out;
};

TEST_F(BitBlt, RopFamiliesTakeTheirRoads) {
  struct Case {
    ULONG rop4;
    RECTL r;
    const char* rect;  // expected rectangle command parameters, or "" for none
    bool anything;
  } cases[] = {
      {0xAAAA, {5, 6, 10, 9}, "", false},
      {0x5A5A, {5, 6, 10, 9}, "", false},
      {0x0000, {5, 6, 6, 7}, "5;6;6;7;0", true},    // one pixel: right and bottom as they are
      {0x0000, {5, 6, 10, 9}, "5;6;9;8;0", true},   // larger: right - 1, bottom - 1
      {0xFFFF, {0, 0, 100, 50}, "0;0;99;49;0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rop4));
    ASSERT_TRUE(Blt(nullptr, nullptr, nullptr, c.r, c.rop4));
    std::vector<Cmd> cmds = Sent();
    EXPECT_EQ(!cmds.empty(), c.anything);
    std::string got;
    for (const Cmd& k : cmds)
      if (k.name == "rG") {
        for (size_t i = 0; i < k.p.size(); ++i) got += (i ? ";" : "") + std::to_string(k.p[i]);
      }
    EXPECT_EQ(got, c.rect);
    if (c.anything) {
      EXPECT_EQ(Count(cmds, "dmG"), 1u);
    }
  }
}

// ROP4s the printer cannot draw go to the engine, which reads the device
// surface back (white), combines pattern, source and page and writes the
// result back through DrvCopyBits: the printed pixels are the reference
// model's on a white page.
TEST_F(BitBlt, EngineRoadPrintsWhatTheRopMakesOfAWhitePage) {
  Bm src(16, 8, BMF_1BPP), pat(8, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y) {
    src.Row(y)[0] = static_cast<BYTE>(0x0F << (y & 3));
    src.Row(y)[1] = 0xCC;
    pat.Row(y)[0] = (y & 2) ? 0xF0 : 0x0F;
  }
  ULONG bw[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ xlo{1, XO_TABLE, 0, 0, 2, bw};
  BRUSHOBJ* brush = KrtBrushCreatePattern(pat.so, bw, 2);
  ASSERT_NE(brush, nullptr);
  for (ULONG rop3 : {0x55u, 0x0Fu, 0x3Cu, 0x96u, 0x1Eu, 0x69u, 0xB4u, 0x27u, 0xE8u}) {
    SCOPED_TRACE(rop3);
    const RECTL at{64, 32, 80, 40};
    POINTL zero{0, 0};
    RECTL r = at;
    ASSERT_TRUE(DrvBitBlt(target, src.so, nullptr, nullptr, &xlo, &r, &zero, nullptr, brush, &zero, rop3 * 0x101));
    Paper paper(100, 50);
    paper.Print(Sent());
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 16; ++x) {
        const ULONG s = (src.Row(y)[x / 8] >> (7 - x % 8)) & 1;
        const ULONG p = (KrtBrushColorAt(brush, at.left + x, at.top + y, zero) & 0xFF) ? 1 : 0;
        const bool black = (KrtRop3(rop3, p, s, 1) & 1) == 0;
        EXPECT_EQ(paper.black[static_cast<size_t>((at.top + y) * 100 + at.left + x)], black) << x << "," << y;
      }
    EXPECT_EQ(paper.Blacks(), [&] {
      int n = 0;
      for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 16; ++x) {
          const ULONG s = (src.Row(y)[x / 8] >> (7 - x % 8)) & 1;
          const ULONG p = (KrtBrushColorAt(brush, at.left + x, at.top + y, zero) & 0xFF) ? 1 : 0;
          n += (KrtRop3(rop3, p, s, 1) & 1) == 0;
        }
      return n;
    }());
  }
  KrtBrushDelete(brush);
}

TEST_F(BitBlt, OneBitSourceIsSentDirectlyInPrinterBits) {
  // 16 x 2: left half bit 0, right half bit 1.
  Bm src(16, 2, BMF_1BPP);
  for (LONG y = 0; y < 2; ++y) src.Row(y)[1] = 0xFF;
  ULONG blackWhite[2] = {0x000000, 0xFFFFFF}, whiteBlack[2] = {0xFFFFFF, 0x000000};
  struct Case {
    ULONG* palette;
    ULONG rop4;  // SRCCOPY, or NOTSRCCOPY for the invert flag
    bool leftBlack;
  } cases[] = {{blackWhite, 0xCCCC, true}, {whiteBlack, 0xCCCC, false}, {blackWhite, 0x3333, false},
               {whiteBlack, 0x3333, true}};
  for (const Case& c : cases) {
    XLATEOBJ xlo{1, XO_TABLE, 0, 0, 2, c.palette};
    ASSERT_TRUE(Blt(src.so, nullptr, &xlo, RECTL{100, 200, 116, 202}, c.rop4));
    std::vector<Cmd> cmds = Sent();
    EXPECT_EQ(Count(cmds, "bi{I"), 1u);
    Paper paper(300, 300);
    paper.Print(cmds);
    EXPECT_EQ(paper.black[200 * 300 + 100], c.leftBlack);
    EXPECT_EQ(paper.black[201 * 300 + 115], !c.leftBlack);
    EXPECT_EQ(paper.Blacks(), 16);
  }
  // The caller's bits are untouched by the inversion.
  EXPECT_EQ(src.Row(0)[0], 0x00);
  // The bits past a row's width go out white, whichever way the rows are
  // turned.
  Bm odd(13, 1, BMF_1BPP);
  odd.Row(0)[1] = 0x07;  // pad bits set in the caller's bitmap
  for (ULONG* pal : {blackWhite, whiteBlack}) {
    XLATEOBJ xlo{1, XO_TABLE, 0, 0, 2, pal};
    ASSERT_TRUE(Blt(odd.so, nullptr, &xlo, RECTL{0, 0, 13, 1}, 0xCCCC));
    for (const Cmd& c : Sent())
      if (c.name == "bi{I") {
        EXPECT_EQ(static_cast<BYTE>(c.data[1]) & 0x07, 0);
      }
  }
  // A gray palette entry or a 4-bpp source is not sent directly.
  ULONG grayish[2] = {0x808080, 0xFFFFFF};
  XLATEOBJ gx{1, XO_TABLE, 0, 0, 2, grayish};
  EXPECT_FALSE(QVIsHTCompatibleSurfObj(QVDevice(pdev), src.so, &gx));
  Bm four(8, 1, BMF_4BPP);
  XLATEOBJ bw{1, XO_TABLE, 0, 0, 2, blackWhite};
  EXPECT_FALSE(QVIsHTCompatibleSurfObj(QVDevice(pdev), four.so, &bw));
}

// A bitmap of several 64 KB strips, its rows made ready for the printer a
// strip at a time (inverted or not, the bits past the width cleared, rows
// top-down or bottom-up), or per rectangle of a complex clip: every row
// prints as the source has it.
TEST_F(BitBlt, OneBitSourceOfManyStripsPrintsRowForRow) {
  constexpr LONG kW = 3001, kH = 400, kX = 40, kY = 30;  // 376 bytes a row: 172-row strips
  ULONG blackWhite[2] = {0x000000, 0xFFFFFF}, whiteBlack[2] = {0xFFFFFF, 0x000000};
  const RECTL bands[2] = {{kX, kY, kX + 1500, kY + 120}, {kX + 1600, kY + 200, kX + kW, kY + 390}};
  struct Case {
    ULONG* palette;
    FLONG fl;
    bool clipped;
  } cases[] = {{blackWhite, BMF_TOPDOWN, false}, {whiteBlack, BMF_TOPDOWN, false}, {blackWhite, 0, false},
               {whiteBlack, 0, true},           {blackWhite, BMF_TOPDOWN, true}};
  pdev->job.highSpeed = 0;  // a complex clip goes out rectangle by rectangle
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.palette == blackWhite) << c.fl << c.clipped);
    Bm src(kW, kH, BMF_1BPP, c.fl);
    uint32_t seed = 12345;
    for (LONG y = 0; y < kH; ++y)
      for (LONG b = 0; b < (kW + 7) / 8; ++b) {
        seed = seed * 1103515245u + 12345u;
        src.Row(y)[b] = static_cast<BYTE>(seed >> 16);  // the pad bits set too, now and then
      }
    XLATEOBJ xlo{1, XO_TABLE, 0, 0, 2, c.palette};
    CLIPOBJ* pco = c.clipped ? KrtClipCreate(bands, 2, nullptr) : nullptr;
    RECTL r{kX, kY, kX + kW, kY + kH};
    POINTL zero{0, 0};
    ASSERT_TRUE(DrvBitBlt(target, src.so, nullptr, pco, &xlo, &r, &zero, &zero, nullptr, &zero, 0xCCCC));
    if (pco) KrtClipDelete(pco);
    const std::vector<Cmd> cmds = Sent();
    EXPECT_GE(Count(cmds, "bi{I"), c.clipped ? 2u : 3u);
    for (const Cmd& k : cmds) {
      if (k.name != "bi{I") continue;
      for (long long row = 0; row < k.p[2]; ++row) EXPECT_EQ(static_cast<BYTE>(k.data[375 + 376 * row]) & 0x7F, 0);
    }
    Paper paper(kX + kW, kY + kH);
    paper.Print(cmds);
    for (LONG y = 0; y < kH; ++y) {
      const bool sent = !c.clipped || y < 120 || (y >= 200 && y < 390);
      for (LONG x = 0; x < kW; ++x) {
        const bool one = (src.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
        const bool black = sent && one == (c.palette == whiteBlack);
        ASSERT_EQ(paper.black[static_cast<size_t>((kY + y) * paper.w + kX + x)], black) << x << "," << y;
      }
    }
  }
}

TEST_F(BitBlt, GraySourceIsHalftonedByTheEngineThroughTheDevice) {
  for (BYTE level : {BYTE{0}, BYTE{128}, BYTE{255}}) {
    Bm src(32, 32, BMF_8BPP);
    for (LONG y = 0; y < 32; ++y) std::memset(src.Row(y), level, 32);
    const ULONG backs = KrtEngCopyBackCount();
    ASSERT_TRUE(Blt(src.so, nullptr, nullptr, RECTL{64, 64, 96, 96}, 0xCCCC));
    EXPECT_GT(KrtEngCopyBackCount(), backs);  // written back through DrvCopyBits
    Paper paper(200, 200);
    paper.Print(Sent());
    EXPECT_NEAR(paper.Blacks(), (255 - level) * 1024 / 255, 10) << int(level);
    EXPECT_EQ(paper.black[63 * 200 + 63], 0);
  }
}

// The band code's data of a gray-scale image: the commands between the
// image header and its end, decoded to pixels.
std::vector<uint8_t> GrayPixels(const std::vector<Cmd>& cmds, int method, size_t width) {
  std::vector<uint8_t> all;
  for (const Cmd& c : cmds) {
    if (c.name == "cr{I") {
      std::vector<uint8_t> px;
      std::string err;
      EXPECT_TRUE(krtdecode::DecodeGrayBand(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), method,
                                            width, static_cast<size_t>(c.p[1]), &px, &err))
          << err;
      all.insert(all.end(), px.begin(), px.end());
    } else if (c.name == "cu{I") {
      all.insert(all.end(), c.data.begin(), c.data.end());
    }
  }
  return all;
}

TEST_F(BitBlt, FineshadeSendsGrayImagesThatDecodeToTheirLevels) {
  pdev->job.fineshadeOn = 1;
  // Palette of pure red, green, blue and white, 8 bpp, 16 x 8 in four
  // vertical stripes.
  Bm src(16, 8, BMF_8BPP);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 16; ++x) src.Row(y)[x] = static_cast<BYTE>(x / 4);
  ULONG pal[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  XLATEOBJ xlo{1, XO_TABLE, PAL_RGB, 0, 4, pal};
  ASSERT_TRUE(Blt(src.so, nullptr, &xlo, RECTL{40, 80, 56, 88}, 0xCCCC));
  EXPECT_EQ(pal[0], 0x0000FFu);  // the caller's table is put back
  std::vector<Cmd> cmds = Sent();
  ASSERT_EQ(Count(cmds, "bcrI"), 1u);
  EXPECT_EQ(Count(cmds, "ecrI"), 1u);
  EXPECT_EQ(Count(cmds, "1csE") + Count(cmds, "csE"), 2u);
  std::vector<uint8_t> px = GrayPixels(cmds, 0, 16);
  ASSERT_EQ(px.size(), 128u);
  // Red 76, green 150, blue 28, white 255; the block code is lossy at the
  // stripe edges only by its quantisation.
  const int want[4] = {76, 150, 28, 255};
  for (int s = 0; s < 4; ++s) EXPECT_NEAR(px[static_cast<size_t>(3 * 16 + s * 4 + 1)], want[s], 12) << s;

  // The lossless row-difference kind gives the bitmap back exactly.
  Bm ramp(40, 5, BMF_8BPP);
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 40; ++x) ramp.Row(y)[x] = static_cast<BYTE>(x * 6 + y);
  ASSERT_TRUE(QVOutputGrayscaleBits(QVDevice(pdev), ramp.so, nullptr, 0, 0, FALSE, 600, 600, 10, 1, FALSE, 0, 0));
  cmds = Sent();
  px = GrayPixels(cmds, 1, 40);
  ASSERT_EQ(px.size(), 200u);
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 40; ++x) EXPECT_EQ(px[static_cast<size_t>(y * 40 + x)], x * 6 + y);
}

// The test decoder's page: a gray image the printer halftones lands at the
// current position, black where the image is dark.
TEST_F(BitBlt, GrayImagePrintsOnThePageWhereItWasPlaced) {
  pdev->job.fineshadeOn = 1;
  Bm src(32, 16, BMF_8BPP);
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 32; ++x) src.Row(y)[x] = x < 16 ? 0 : 255;
  ULONG ramp[256];
  for (ULONG i = 0; i < 256; ++i) ramp[i] = i * 0x010101;
  XLATEOBJ xlo{1, XO_TABLE, PAL_RGB, 0, 256, ramp};
  out = "\x1d" "0;0;200;100caE";
  ASSERT_TRUE(Blt(src.so, nullptr, &xlo, RECTL{40, 20, 72, 36}, 0xCCCC));
  QVFlushChnl(&pdev->chnl);
  out += "\x0c";
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(out.data()), out.size(), &items, &err)) << err;
  for (const auto& it : items)
    if (it.kind == krtdecode::Kind::Command) {
      EXPECT_TRUE(krtdecode::IsDriverCommand(it.name)) << it.name;
    }
  ASSERT_TRUE(krtdecode::DecodePages351(items, &pages, &err)) << err;
  ASSERT_EQ(pages.size(), 1u);
  int left = 0, right = 0, outside = 0;
  for (long long y = 0; y < 100; ++y)
    for (long long x = 0; x < 200; ++x) {
      const bool in = y >= 20 && y < 36 && x >= 40 && x < 72;
      if (!pages[0].Black(x, y)) continue;
      if (!in) ++outside;
      else if (x < 56) ++left;
      else ++right;
    }
  EXPECT_EQ(left, 16 * 16);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(BitBlt, MaskedTwoPassLeavesTheMaskAndCopyBackStartsFromTheRightColour) {
  Bm src(8, 8, BMF_1BPP), mask(8, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y) mask.Row(y)[0] = 0xF0;
  ULONG bw[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ xlo{1, XO_TABLE, 0, 0, 2, bw};
  ASSERT_TRUE(Blt(src.so, mask.so, &xlo, RECTL{0, 0, 8, 8}, 0xCC00));
  for (LONG y = 0; y < 8; ++y) EXPECT_EQ(mask.Row(y)[0], 0xF0);
  Sent();
  // A read-back of the device surface: white, or colour 0 after a masked
  // NOTSRCCOPY or SRCPAINT background.
  for (BOOL zero : {FALSE, TRUE}) {
    Bm back(8, 1, BMF_1BPP);
    std::memset(back.Row(0), 0x5A, 1);
    bZeroSurf = zero;
    RECTL r{0, 0, 8, 1};
    POINTL at{0, 0};
    ASSERT_TRUE(DrvCopyBits(back.so, target, nullptr, nullptr, &r, &at));
    EXPECT_EQ(back.Row(0)[0], zero ? 0x00 : 0xFF);
  }
  bZeroSurf = FALSE;
}

TEST_F(BitBlt, LogicModeFillsAndMasks) {
  pdev->ps.textScreenMode = 1;
  ASSERT_TRUE(Blt(nullptr, nullptr, nullptr, RECTL{10, 10, 20, 20}, 0x5555));
  std::vector<Cmd> cmds = Sent();
  ASSERT_EQ(Count(cmds, "wfE"), 1u);
  for (const Cmd& c : cmds)
    if (c.name == "wfE") {
      EXPECT_EQ(c.p, (std::vector<long long>{1, 0x55}));
    }
  EXPECT_EQ(Count(cmds, "rG"), 1u);
  EXPECT_EQ(Count(cmds, "spE"), 0u);
  // After a background drawn with its own logic command no second one.
  pdev->ps.brushBackground = 1;
  ASSERT_TRUE(Blt(nullptr, nullptr, nullptr, RECTL{10, 10, 20, 20}, 0x0000));
  EXPECT_EQ(Count(Sent(), "wfE"), 0u);
  EXPECT_EQ(pdev->ps.brushBackground, 0);
  // A ROP3 the printer's logic cannot take is refused.
  EXPECT_FALSE(Blt(nullptr, nullptr, nullptr, RECTL{10, 10, 20, 20}, 0x1B1B));
  // Masked BLACKNESS: only the inverted mask under logic 0x88.
  Bm mask(8, 2, BMF_1BPP);
  mask.Row(0)[0] = mask.Row(1)[0] = 0x0F;
  ASSERT_TRUE(Blt(nullptr, mask.so, nullptr, RECTL{16, 16, 24, 18}, 0x00AA));
  cmds = Sent();
  EXPECT_EQ(Count(cmds, "rG"), 0u);
  ASSERT_EQ(Count(cmds, "wfE"), 1u);
  for (const Cmd& c : cmds)
    if (c.name == "wfE") {
      EXPECT_EQ(c.p, (std::vector<long long>{3, 0x88}));
    }
  Paper paper(40, 40);
  paper.Print(cmds);
  EXPECT_EQ(paper.Blacks(), 8);  // the four 0 bits of each row
  EXPECT_TRUE(paper.black[16 * 40 + 16]);
  // Masked WHITENESS: the mask twice, inverted under 0x88, then under 0xEE.
  ASSERT_TRUE(Blt(nullptr, mask.so, nullptr, RECTL{16, 16, 24, 18}, 0xFFAA));
  cmds = Sent();
  EXPECT_EQ(Count(cmds, "wfE"), 2u);
  EXPECT_EQ(Count(cmds, "bi{I"), 2u);
}

// In the printer's logic mode each operation, masked or not, prints as the
// screen shows it: the printer model's picture of the job has black where
// the operation on colours gives black, over black page and white alike.
TEST_F(BitBlt, LogicModePrintsEachOperationAsTheScreenShowsIt) {
  pdev->ps.textScreenMode = 1;
  Bm src(32, 8, BMF_1BPP), mask(32, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y) {
    std::memset(src.Row(y), qvtest::kCellSource, 4);
    std::memset(mask.Row(y), qvtest::kCellMask, 4);
  }
  ULONG bw[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ xlo{1, XO_TABLE, 0, 0, 2, bw};
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  BRUSHOBJ* white = KrtBrushCreateSolid(0xFFFFFF);
  out = "\x1d" "0;0;128;720caE" "\x1d" "2tsE";
  for (size_t i = 0; i < std::size(qvtest::kRopCells); ++i) {
    const qvtest::RopCell& c = qvtest::kRopCells[i];
    SCOPED_TRACE(testing::Message() << std::hex << c.rop4);
    ASSERT_TRUE(Blt(nullptr, nullptr, nullptr, qvtest::CellInk(i), 0xF0F0, black));
    RECTL t = qvtest::CellTarget(i);
    POINTL zero{0, 0};
    ASSERT_TRUE(DrvBitBlt(target, src.so, c.masked ? mask.so : nullptr, nullptr, &xlo, &t, &zero, &zero,
                          c.brush ? white : black, &zero, c.rop4));
  }
  QVFlushChnl(&pdev->chnl);
  out += "\x0c";
  KrtBrushDelete(black);
  KrtBrushDelete(white);
  qvtest::ExpectCellsAsOnScreen(qvtest::OnlyPage(out));
}

// A hatch over its gray background under pattern copy: the background is
// painted first, then the lines go out under 0xA0 and print black over it.
TEST_F(BitBlt, OpaqueHatchPrintsItsLinesOverItsBackground) {
  pdev->ps.textScreenMode = 1;
  drv.pfn[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(&DrvRealizeBrush);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_HORIZONTAL, 0x000000, 0x808080);
  KrtBrushSetTarget(hatch, target);
  out = "\x1d" "0;0;200;200caE" "\x1d" "2tsE";
  ASSERT_TRUE(Blt(nullptr, nullptr, nullptr, RECTL{20, 20, 180, 180}, 0xF0F0, hatch));
  QVFlushChnl(&pdev->chnl);
  out += "\x0c";
  KrtBrushDelete(hatch);
  EXPECT_NE(qvtest::Listing(out).find("1;160wfE"), std::string::npos) << qvtest::Listing(out);
  qvtest::ExpectHatchOverGray(qvtest::OnlyPage(out), RECTL{20, 20, 180, 180});
}

TEST_F(BitBlt, FineshadeStretchPicksResolutionAndOption) {
  pdev->job.fineshadeOn = 1;
  pdev->page.xRes = 300;  // effective resolution other than 600, capability 0x80 clear
  Bm src(20, 20, BMF_8BPP);
  for (LONG y = 0; y < 20; ++y) std::memset(src.Row(y), 100, 20);
  RECTL srect{0, 0, 20, 20};
  struct Case {
    LONG w, h;
    int option;
  } cases[] = {{10, 20, 2}, {10, 22, 1}};  // horizontal step 5; vertical 10 (up to 10: option 2) or 11
  for (const Case& c : cases) {
    RECTL d{0, 0, c.w, c.h};
    POINTL zero{0, 0};
    ASSERT_TRUE(DrvStretchBlt(target, src.so, nullptr, nullptr, nullptr, nullptr, &zero, &d, &srect, nullptr, 3));
    std::vector<Cmd> cmds = Sent();
    bool seen = false;
    for (const Cmd& k : cmds) {
      if (k.name == "bct{I") {
        seen = true;
        EXPECT_EQ(static_cast<BYTE>(k.data[2]), c.option) << c.h;
      }
      if (k.name == "drE") {
        EXPECT_EQ(k.p, (std::vector<long long>{9, 150, 150}));
      }
      if (k.name == "bcrI") {
        EXPECT_EQ(k.p[4], (c.w + 1) / 2);
        EXPECT_EQ(k.p[5], (c.h + 1) / 2);
      }
    }
    EXPECT_TRUE(seen);
  }
  // A zero-sized source: nothing to draw, and no division by zero.
  RECTL empty{5, 5, 5, 9}, d{0, 0, 10, 10};
  EXPECT_TRUE(DrvStretchBlt(target, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &empty, nullptr, 3));
  EXPECT_EQ(Count(Sent(), "bcrI"), 0u);
}

// A masked brush fill stretches the mask to the target first: each
// injected failure of that bitmap's creation, lock or stretch fails the
// call with no surface, lock or block left behind, and the mask as it came;
// an empty target draws nothing and succeeds.
TEST_F(BitBlt, MaskedBrushFillFailuresLeaveNothingBehind) {
  Bm mask(16, 4, BMF_1BPP);
  for (LONG y = 0; y < 4; ++y) mask.Row(y)[0] = mask.Row(y)[1] = static_cast<BYTE>(0x3C ^ y);
  const std::vector<BYTE> maskBefore(mask.Row(0), mask.Row(0) + mask.so->lDelta * 4);
  BRUSHOBJ* brush = KrtBrushCreateSolid(0x808080);
  ASSERT_NE(brush, nullptr);
  auto call = [&](RECTL r) { return Blt(nullptr, mask.so, nullptr, r, 0xAAF0, brush); };
  const LONG surfaces = KrtEngSurfaceCount(), locks = KrtEngDeletedLockedCount(), blocks = KrtEngLiveBlocks();
  struct Kind {
    const char* what;
    void (*arm)(LONG);
  };
  for (const Kind& k : {Kind{"allocation", KrtGlobalFailAfter}, Kind{"lock", KrtEngFailLockAfter},
                        Kind{"stretch", KrtEngFailStretchAfter}}) {
    int failures = 0;
    for (LONG n = 1; n < 20; ++n) {
      k.arm(n);
      const BOOL ok = call(RECTL{8, 8, 24, 12});
      k.arm(0);
      EXPECT_EQ(KrtEngSurfaceCount(), surfaces) << k.what << " " << n;
      EXPECT_EQ(KrtEngDeletedLockedCount(), locks) << k.what << " " << n;
      EXPECT_EQ(KrtEngLiveBlocks(), blocks) << k.what << " " << n;
      EXPECT_EQ(std::vector<BYTE>(mask.Row(0), mask.Row(0) + mask.so->lDelta * 4), maskBefore) << k.what;
      Sent();
      if (ok) break;
      ++failures;
    }
    if (k.arm != KrtGlobalFailAfter) {
      EXPECT_GT(failures, 0) << k.what;
    }
  }
  EXPECT_TRUE(call(RECTL{8, 8, 8, 12}));
  EXPECT_EQ(Count(Sent(), "rG"), 0u);
  EXPECT_TRUE(call(RECTL{8, 8, 24, 12}));
  EXPECT_GT(Sent().size(), 0u);
  EXPECT_EQ(KrtEngDeletedLockedCount(), locks);
  KrtBrushDelete(brush);
}

TEST_F(BitBlt, DeadChannelSucceedsWithoutOutput) {
  pdev->chnl.jobId = -1;
  EXPECT_TRUE(Blt(nullptr, nullptr, nullptr, RECTL{0, 0, 10, 10}, 0x0000));
  EXPECT_TRUE(out.empty());
}

}  // namespace
