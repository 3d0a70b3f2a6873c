// Images and the image cache through the PGE functions: argument checks,
// slots, versions and download ids, page-end deletion, ownership of mask
// bits, and the printed page of a display-list job against host raster.
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "platform/base/globalmem.h"
#include "tools/streamdecode/dldecode.h"
#include "win95/engine/dlist.h"
#include "win95/engine/imgcache.h"
#include "win95/engine/tests/enginetest.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ImageCalls : public EngineTest {
 protected:
  void Open(WORD mode, LONG width = 256, LONG height = 96, SHORT bandRows = 32) {
    StartJob();
    Init(width, height, bandRows, mode);
    ASSERT_EQ(PGEStatusOf(PGENewPage(0, inst_)), PGE_OK);
  }
  Bytes Close() {
    EXPECT_EQ(PGEStatusOf(PGEClosePage(inst_)), PGE_OK);
    End();
    return EndJob();
  }
  Bytes Job(WORD mode, const std::function<void()>& draw, LONG width = 256, LONG height = 96, SHORT bandRows = 32) {
    Open(mode, width, height, bandRows);
    draw();
    return Close();
  }
  static krtdecode::PageBitmap HostPage(const Bytes& job) {
    krtdecode::PageBitmap page;
    std::string err;
    EXPECT_TRUE(krtdecode::DecodeRasterPage(Decode(job), &page, &err)) << err;
    return page;
  }
  static krtdecode::DlPrinter DlPage(const Bytes& job, LONG width = 256, LONG height = 96, SHORT bandRows = 32) {
    krtdecode::DlPrinter pr;
    pr.Begin(static_cast<size_t>((width + 31) / 32), static_cast<size_t>(bandRows), static_cast<size_t>(height));
    std::string err;
    EXPECT_TRUE(pr.Feed(Decode(job), &err)) << err;
    return pr;
  }
  static int Ink(const krtdecode::PageBitmap& p, LONG x, LONG y) {
    return (p.Byte(static_cast<size_t>(y), static_cast<size_t>(x / 8)) >> (7 - x % 8)) & 1;
  }
  // The same drawing in host-raster mode and in a display-list mode prints
  // the same page; returns the printer model of the display-list job.
  krtdecode::DlPrinter ExpectSame(const std::function<void()>& draw, WORD mode = 1) {
    const Bytes host = Job(PGE_MODE_HOSTRASTER, draw);
    const Bytes dl = Job(mode, draw);
    const krtdecode::PageBitmap ref = HostPage(host);
    krtdecode::DlPrinter pr = DlPage(dl);
    size_t inked = 0;
    for (size_t y = 0; y < 96; ++y)
      for (size_t c = 0; c < 32; ++c) {
        EXPECT_EQ(pr.page.Byte(y, c), ref.Byte(y, c)) << "row " << y << " byte " << c;
        if (pr.page.Byte(y, c) != ref.Byte(y, c)) return pr;
        inked += ref.Byte(y, c) != 0;
      }
    EXPECT_GT(inked, 0u);
    return pr;
  }
};

// A 13 x 7 tile with a distinct row pattern.
Bytes Tile(LONG w = 13, LONG h = 7, unsigned seed = 1) {
  std::mt19937 g(seed);
  Bytes t(static_cast<size_t>((w + 7) / 8 * h));
  for (auto& b : t) b = static_cast<uint8_t>(g());
  return t;
}

TEST_F(ImageCalls, CacheArgumentsSlotsAndInfo) {
  Open(1);
  const Bytes t = Tile();
  WORD id = 99;
  EXPECT_EQ(PGEStatusOf(PGESetImageCache(0, 249, 4, 0, t.data(), &id, inst_)), PGE_ERR_PARAM);
  EXPECT_EQ(PGEStatusOf(PGESetImageCache(0, 0, 4, 0, t.data(), &id, inst_)), PGE_ERR_PARAM);
  EXPECT_EQ(PGEStatusOf(PGESetImageCache(0, 4, 249, 0, t.data(), &id, inst_)), PGE_ERR_PARAM);
  for (WORD i = 0; i < 32; ++i) {
    ASSERT_EQ(PGEStatusOf(PGESetImageCache(0, 13, 7, 0, t.data(), &id, inst_)), PGE_OK);
    EXPECT_EQ(id, i);
    if (i == 0) {
      EXPECT_EQ(PGEStatusOf(PGESetImageCacheInfo(8, inst_)), PGE_OK);  // ignored: a table exists
    }
  }
  EXPECT_EQ(PGEStatusOf(PGESetImageCache(0, 13, 7, 0, t.data(), &id, inst_)), PGE_ERR_PARAM);  // the 33rd
  EXPECT_EQ(PGEStatusOf(PGEClearImageCache(32, inst_)), PGE_ERR_PARAM);
  EXPECT_EQ(PGEStatusOf(PGEPutImageCache(10, 10, 32, inst_)), PGE_ERR_PARAM);
  EXPECT_EQ(PGEStatusOf(PGEClearImageCache(31, inst_)), PGE_OK);
  EXPECT_EQ(PGEStatusOf(PGEPutImageCache(10, 10, 31, inst_)), PGE_ERR_PARAM);  // cleared
  Close();
}

TEST_F(ImageCalls, NoSlotsMeansNoDefinition) {
  Open(1);
  const Bytes t = Tile();
  WORD id = 0;
  EXPECT_EQ(PGEStatusOf(PGESetImageCacheInfo(0, inst_)), PGE_OK);
  EXPECT_EQ(PGEStatusOf(PGESetImageCache(0, 13, 7, 0, t.data(), &id, inst_)), PGE_ERR_PARAM);
  EXPECT_EQ(PGEStatusOf(PGESetImageCacheInfo(2, inst_)), PGE_OK);
  EXPECT_EQ(PGEStatusOf(PGESetImageCache(0, 13, 7, 0, t.data(), &id, inst_)), PGE_OK);
  Close();
}

TEST_F(ImageCalls, RedefinedSlotGetsTheNextIdAndTheOldVersionIsDeletedAtThePageEnd) {
  const Bytes a = Tile(13, 7, 1), b = Tile(13, 7, 2);
  const auto draw = [&]() {
    WORD id = 0;
    for (WORD i = 0; i < 4; ++i) ASSERT_EQ(PGEStatusOf(PGESetImageCache(0, 13, 7, 0, a.data(), &id, inst_)), PGE_OK);
    ASSERT_EQ(PGEStatusOf(PGEPutImageCache(5, 60, 3, inst_)), PGE_OK);   // version id 3, last band
    ASSERT_EQ(PGEStatusOf(PGEClearImageCache(3, inst_)), PGE_OK);
    ASSERT_EQ(PGEStatusOf(PGESetImageCache(0, 13, 7, 0, b.data(), &id, inst_)), PGE_OK);
    ASSERT_EQ(id, 3);
    ASSERT_EQ(PGEStatusOf(PGEPutImageCache(40, 70, 3, inst_)), PGE_OK);  // version id 35
  };
  krtdecode::DlPrinter pr = ExpectSame(draw);
  if (HasFailure()) return;
  // Printed: both versions where they were placed; the printer keeps the
  // live versions (0, 1, 2 and 35) and has been told to drop 3.
  EXPECT_EQ(pr.codes[DL_IMAGE_DEFINE], 5u);
  EXPECT_EQ(pr.codes[DL_IMAGE_DELETE], 1u);
  EXPECT_EQ(pr.images.count(3), 0u);
  EXPECT_EQ(pr.images.count(35), 1u);
  for (LONG y = 0; y < 7; ++y)
    for (LONG x = 0; x < 13; ++x) {
      EXPECT_EQ(Ink(pr.page, 5 + x, 60 + y), (a[y * 2 + x / 8] >> (7 - x % 8)) & 1) << x << "," << y;
      EXPECT_EQ(Ink(pr.page, 40 + x, 70 + y), (b[y * 2 + x / 8] >> (7 - x % 8)) & 1) << x << "," << y;
    }
}

TEST_F(ImageCalls, DroppedVersionNeverPlacedIsNeverDownloaded) {
  const Bytes a = Tile(13, 7, 1), b = Tile(13, 7, 2);
  const Bytes job = Job(1, [&]() {
    WORD id = 0;
    ASSERT_EQ(PGEStatusOf(PGESetImageCache(0, 13, 7, 0, a.data(), &id, inst_)), PGE_OK);
    ASSERT_EQ(PGEStatusOf(PGEClearImageCache(id, inst_)), PGE_OK);
    ASSERT_EQ(PGEStatusOf(PGESetImageCache(0, 13, 7, 0, b.data(), &id, inst_)), PGE_OK);
    ASSERT_EQ(PGEStatusOf(PGEPutImageCache(20, 70, id, inst_)), PGE_OK);
  });
  krtdecode::DlPrinter pr = DlPage(job);
  EXPECT_EQ(pr.codes[DL_IMAGE_DEFINE], 1u);
  EXPECT_EQ(pr.codes[DL_IMAGE_DELETE], 0u);
  ASSERT_EQ(pr.images.count(32), 1u);
  EXPECT_EQ(pr.images[32].plane1, b);
}

TEST_F(ImageCalls, PlacementsWalkTheBandsTheyCross) {
  // 60 rows of a 40 x 60 tile cross band boundaries at 32-row bands.
  const Bytes t = Tile(40, 60, 5);
  krtdecode::DlPrinter pr = ExpectSame([&]() {
    WORD id = 0;
    ASSERT_EQ(PGEStatusOf(PGESetImageCache(0, 40, 60, 0, t.data(), &id, inst_)), PGE_OK);
    for (LONG x : {0L, 7L, 33L, 200L}) {
      ASSERT_EQ(PGEStatusOf(PGEPutImageCache(x, 10 + x / 8, id, inst_)), PGE_OK);
    }
  });
  EXPECT_GE(pr.codes[DL_IMAGE_PLACE], 8u);
  EXPECT_EQ(pr.codes[DL_IMAGE_DEFINE], 1u);
}

TEST_F(ImageCalls, PlacementPartlyOffThePageLandsWhereAWholeOneDoes) {
  // Partly outside the page the tile goes through the image pipeline; its
  // pixels land where the band items put them for a placement inside.
  const Bytes t = Tile(40, 20, 9);
  for (const LONG X : {-3L, 240L}) {
    const Bytes job = Job(PGE_MODE_HOSTRASTER, [&]() {
      WORD id = 0;
      ASSERT_EQ(PGEStatusOf(PGESetImageCache(0, 40, 20, 0, t.data(), &id, inst_)), PGE_OK);
      ASSERT_EQ(PGEStatusOf(PGEPutImageCache(X, 8, id, inst_)), PGE_OK);
      ASSERT_EQ(PGEStatusOf(PGEPutImageCache(100, 40, id, inst_)), PGE_OK);
    });
    const krtdecode::PageBitmap page = HostPage(job);
    for (LONG y = 0; y < 20; ++y)
      for (LONG tx = 0; tx < 40; ++tx) {
        const int want = (t[y * 5 + tx / 8] >> (7 - tx % 8)) & 1;
        ASSERT_EQ(Ink(page, 100 + tx, 40 + y), want) << "inside " << tx << "," << y;
        if (X + tx >= 0 && X + tx < 256) {
          ASSERT_EQ(Ink(page, X + tx, 8 + y), want) << X << ": " << tx << "," << y;
        }
      }
  }
}

TEST_F(ImageCalls, TwoLevelGrayImageBecomesAMask) {
  // {0, 255 / 255, 0}: bits 10 / 01, painted where the pixels are 0.
  static const BYTE px[4] = {0, 255, 255, 0};
  krtdecode::DlPrinter pr = ExpectSame([&]() {
    const PGEBitmap im{px, 2, 2, 2, 8, 0, 0};
    ASSERT_EQ(PGEStatusOf(PGEPutImage(&im, 10, 20, 2, 2, inst_)), PGE_OK);
  });
  for (LONG y = 19; y < 24; ++y)
    for (LONG x = 8; x < 14; ++x)
      EXPECT_EQ(Ink(pr.page, x, y), (x == 10 && y == 20) || (x == 11 && y == 21) ? 1 : 0) << x << "," << y;
}

TEST_F(ImageCalls, GrayImagesMayBeFreedWhenTheCallReturns) {
  // One-bit and gray images are painted, never referred to: the bits are
  // gone long before the bands go out.
  krtdecode::DlPrinter pr = ExpectSame([&]() {
    for (BYTE bpp : {1, 2, 4, 8}) {
      const LONG w = 20, h = 9;
      const WORD bpr = static_cast<WORD>((w * bpp + 7) / 8 + 1);
      std::vector<BYTE>* bits = new std::vector<BYTE>(static_cast<size_t>(bpr) * h);
      for (size_t i = 0; i < bits->size(); ++i) (*bits)[i] = static_cast<BYTE>(i * 37 % 5 == 0 ? 0 : 0xFF * (i % 3 == 1));
      if (bpp == 8) (*bits)[40] = 128;
      const PGEBitmap im{bits->data(), w, h, bpr, bpp, 0, 0};
      ASSERT_EQ(PGEStatusOf(PGEPutImage(&im, 10 + bpp * 20, 40, w * 2, h * 3, inst_)), PGE_OK);
      delete bits;
    }
  });
  (void)pr;
}

TEST_F(ImageCalls, BadImagesAreRefused) {
  Open(1);
  static const BYTE px[64] = {};
  struct Case {
    PGEBitmap im;
  } cases[] = {
      {{px, 0, 2, 2, 8, 0, 0}}, {{px, 2, 0, 2, 8, 0, 0}}, {{px, 2, 2, 0, 8, 0, 0}}, {{px, 2, 2, 2, 8, 0, 1}},
      {{px, 9, 2, 8, 8, 0, 0}},  // 8 bytes per row for 9 pixels of 8 bits
      {{px, 17, 2, 2, 1, 0, 0}}, // 2 bytes per row for 17 one-bit pixels
      {{px, 4, 2, 4, 3, 0, 0}},  // no such depth
  };
  for (const Case& c : cases) EXPECT_EQ(PGEStatusOf(PGEPutImage(&c.im, 0, 0, 4, 4, inst_)), PGE_ERR_PARAM);
  const PGEBitmap shortMask{px, 17, 2, 2, 1, 0, 0};
  EXPECT_EQ(PGEStatusOf(PGEPutImageMask(&shortMask, 0, 0, 4, 4, 0, inst_)), PGE_ERR_PARAM);
  // Ownership 1: refused bits are freed all the same (the leak check sees it).
  BYTE* owned = static_cast<BYTE*>(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16)));
  ASSERT_NE(owned, nullptr);
  const PGEBitmap zeroWidth{owned, 0, 2, 2, 1, 0, 0};
  EXPECT_EQ(PGEStatusOf(PGEPutImageMask(&zeroWidth, 0, 0, 4, 4, 1, inst_)), PGE_ERR_PARAM);
  // Rows longer than the paint's 16-bit row length holds in their unit
  // (bytes for a gray image and for a mask of odd rows) are refused, not
  // painted from the wrong bytes; the same mask in rows of whole words is
  // painted.
  std::vector<BYTE> wide(2 * 40000, 0x80);
  const PGEBitmap wideGray{wide.data(), 40000, 2, 40000, 8, 0, 0};
  EXPECT_EQ(PGEStatusOf(PGEPutImage(&wideGray, 0, 0, 4000, 20, inst_)), PGE_ERR_PARAM);
  const PGEBitmap wideMask{wide.data(), 264001, 2, 33001, 1, 0, 0};
  EXPECT_EQ(PGEStatusOf(PGEPutImageMask(&wideMask, 0, 0, 4000, 20, 0, inst_)), PGE_ERR_PARAM);
  EXPECT_EQ(Page()->dirtyFirst, kNoBand);
  const PGEBitmap wordMask{wide.data(), 264001, 2, 33004, 1, 0, 0};
  EXPECT_EQ(PGEStatusOf(PGEPutImageMask(&wordMask, 0, 0, 4000, 20, 0, inst_)), PGE_OK);
  EXPECT_NE(Page()->dirtyFirst, kNoBand);
  Close();
}

TEST_F(ImageCalls, ImageOutsideTheClipTouchesNoBand) {
  Open(1);
  static const BYTE px[4] = {0, 0, 0, 0};
  const PGEBitmap im{px, 2, 2, 2, 8, 0, 0};
  EXPECT_EQ(PGEStatusOf(PGEPutImage(&im, 5000, 20, 2, 2, inst_)), PGE_OK);
  EXPECT_EQ(PGEStatusOf(PGEPutImage(&im, 10, -50, 2, 2, inst_)), PGE_OK);
  EXPECT_EQ(Page()->dirtyFirst, kNoBand);
  Close();
}

TEST_F(ImageCalls, OwnedMaskBitsLiveUntilTheirLastBandIsOut) {
  // A mask the engine takes, over three bands of a display-list page: the
  // items refer to the bits until the bands go out; nothing leaks.
  const LONG w = 64, h = 70;
  krtdecode::DlPrinter pr = ExpectSame([&]() {
    BYTE* bits = static_cast<BYTE*>(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8 * h)));
    ASSERT_NE(bits, nullptr);
    for (LONG i = 0; i < 8 * h; ++i) bits[i] = static_cast<BYTE>(i * 29 + 3);
    const PGEBitmap m{bits, w, h, 8, 1, 0, 0};
    ASSERT_EQ(PGEStatusOf(PGEPutImageMask(&m, 32, 10, w, h, 1, inst_)), PGE_OK);
  });
  (void)pr;
}

}  // namespace
