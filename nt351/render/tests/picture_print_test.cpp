// Pictures in whole vector-mode jobs through the engine: 1-bit pictures
// sent directly, gray pictures halftoned by the engine through the device
// surface, or with Fineshade on sent as gray-scale images, each printed
// where it was placed.
#include <string>
#include <vector>

#include "nt351/render/tests/fixture.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engsurf.h"
#include "tools/streamdecode/rendr351.h"

namespace {

// Each test hands Run a drawing callback. Run prints one page of it in a vector-mode job on a
// freshly loaded driver, then decodes the bytes the printer received into `items`, the command
// stream, and `pages`, the rendered bits. Count and Blacks read those two, so they are meaningful
// only after Run. Placement is thus checked in the decoded page, and the way a picture was sent in
// the commands.
class PicturePrint : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
  }
  void TearDown() override { KrtDdiUnloadDriver(drv); }
  template <typename Draw>
  void Run(bool fineshade, Draw draw) {
    qvtest::Printer p(1, fineshade ? " fs" : " pic");
    QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
    // Mode 0 gives the page a device surface, so the driver gets the drawing calls themselves;
    // mode 1 would give it a page bitmap.
    dm.dwGraphicsMode = 0;
    dm.dwFineshade = fineshade ? 1 : 0;
    std::u16string name = qvtest::WideModelName(1);
    KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
    ASSERT_NE(dc, nullptr) << GetLastError();
    // The pictures' scratch bitmaps are given back unlocked.
    const LONG held = KrtEngLockedCount(), deletedLocked = KrtEngDeletedLockedCount();
    ASSERT_TRUE(KrtDdiStartDoc(dc, u"pictures", nullptr));
    ASSERT_TRUE(KrtDdiStartPage(dc));
    draw(dc);
    ASSERT_TRUE(KrtDdiSendPage(dc));
    ASSERT_TRUE(KrtDdiEndDoc(dc));
    // The baseline was taken once the device context existed, so locks the context itself holds
    // count on both sides. The comparison has to come before the context is disabled.
    EXPECT_EQ(KrtEngLockedCount(), held) << "locks left at the job's end";
    EXPECT_EQ(KrtEngDeletedLockedCount(), deletedLocked) << "surfaces deleted while locked";
    KrtDdiDisablePDEV(dc);
    const std::string bytes = qvtest::ReadFile(p.out_path);
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err))
        << err;
    ASSERT_TRUE(krtdecode::DecodePages351(items, &pages, &err)) << err;
    for (const auto& it : items)
      if (it.kind == krtdecode::Kind::Command) {
        EXPECT_TRUE(krtdecode::IsDriverCommand(it.name)) << it.name;
      }
    ASSERT_EQ(pages.size(), 1u);
  }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const auto& it : items) n += it.kind == krtdecode::Kind::Command && it.name == name;
    return n;
  }
  // Black pixels of the page inside r.
  long long Blacks(RECTL r) const {
    // Right and bottom edges are exclusive, so a fully black rectangle counts width times height.
    long long n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) n += pages[0].Black(x, y);
    return n;
  }
  KRT_DDI_DRIVER* drv = nullptr;
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
};

// A 64 x 32 gray picture: left half black, right half white.
std::vector<BYTE> HalfBlack() {
  // One byte a pixel and 64 bytes a row without padding, which is the stride the tests pass on.
  std::vector<BYTE> g(64 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) g[static_cast<size_t>(y * 64 + x)] = x < 32 ? 0 : 255;
  return g;
}

TEST_F(PicturePrint, OneBitPictureIsSentDirectlyBitForBit) {
  // 16 x 4 rows alternating black and white bytes (1 = white).
  std::vector<BYTE> bits = {0x00, 0xFF, 0xFF, 0x00, 0x0F, 0xF0, 0xAA, 0x55};
  Run(false, [&](KRT_DDI_PDEV* dc) {
    RECTL at{200, 300, 216, 304};
    EXPECT_TRUE(KrtDdiImage(dc, &at, bits.data(), 16, 4, 2, 1));
  });
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 16; ++x) {
      // Rows are two bytes, highest bit leftmost. For x = 9, y = 2 the byte is bits[5] = 0xF0,
      // shifted right by 6: the bit is 1, so the page must be white at (209, 302).
      const bool white = (bits[static_cast<size_t>(y * 2 + x / 8)] >> (7 - x % 8)) & 1;
      EXPECT_EQ(pages[0].Black(200 + x, 300 + y), !white) << x << "," << y;
    }
  // Each row has 8 zero bits, so four rows give 32; a higher count would mean black outside the
  // picture.
  EXPECT_EQ(Blacks(RECTL{0, 0, 600, 600}), 32);
}

TEST_F(PicturePrint, GrayPictureIsHalftonedWhereItWasPlaced) {
  const std::vector<BYTE> g = HalfBlack();
  Run(false, [&](KRT_DDI_PDEV* dc) {
    RECTL same{400, 400, 464, 432}, twice{400, 600, 528, 664};
    EXPECT_TRUE(KrtDdiImage(dc, &same, g.data(), 64, 32, 64, 8));
    EXPECT_TRUE(KrtDdiImage(dc, &twice, g.data(), 64, 32, 64, 8));
  });
  EXPECT_EQ(Count("bcrI") + Count("scrI"), 0u);
  EXPECT_EQ(Blacks(RECTL{400, 400, 432, 432}), 32 * 32);
  EXPECT_EQ(Blacks(RECTL{432, 400, 464, 432}), 0);
  EXPECT_EQ(Blacks(RECTL{400, 600, 464, 664}), 64 * 64);
  EXPECT_EQ(Blacks(RECTL{464, 600, 528, 664}), 0);
  // The two black halves, 1024 and 4096 pixels, must be all the black there is in the area.
  EXPECT_EQ(Blacks(RECTL{0, 0, 2000, 2000}), 32 * 32 + 64 * 64);
}

TEST_F(PicturePrint, FineshadeSendsGrayImagesThePrinterHalftones) {
  const std::vector<BYTE> g = HalfBlack();
  Run(true, [&](KRT_DDI_PDEV* dc) {
    RECTL same{400, 400, 464, 432}, twice{400, 600, 528, 664};
    EXPECT_TRUE(KrtDdiImage(dc, &same, g.data(), 64, 32, 64, 8));
    EXPECT_TRUE(KrtDdiImage(dc, &twice, g.data(), 64, 32, 64, 8));
  });
  // Either command may open an image, so only their sum is fixed: one for each picture, matched by
  // one "ecrI".
  EXPECT_EQ(Count("bcrI") + Count("scrI"), 2u);
  EXPECT_EQ(Count("ecrI"), 2u);
  // The block code blurs the edge between black and white a little.
  EXPECT_GE(Blacks(RECTL{400, 400, 428, 432}), 28 * 32);
  EXPECT_EQ(Blacks(RECTL{436, 400, 464, 432}), 0);
  // At double size the margin left around the edge at x = 464 doubles too, from 4 pixels to 8:
  // black must be solid up to 456, and white clean from 472.
  EXPECT_GE(Blacks(RECTL{400, 600, 456, 664}), 56 * 64);
  EXPECT_EQ(Blacks(RECTL{472, 600, 528, 664}), 0);
}

}  // namespace
