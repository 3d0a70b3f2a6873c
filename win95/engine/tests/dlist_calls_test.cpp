// Whole pages drawn through the PGE functions (fills, strokes, clips, gray
// images, masks and cached images under several matrices and logical
// functions) print the same from a display-list job as in host-raster mode.
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "tools/streamdecode/dldecode.h"
#include "win95/engine/tests/enginetest.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The page is 10 dwords wide. Bands of 48 rows give five bands, the last with only 8 rows (200 -
// 192), so a short last band is part of each page.
constexpr LONG kW = 320, kH = 200;
constexpr SHORT kBand = 48;

class DlCalls : public EngineTest {
 protected:
  // Each buffer sits behind its own pointer, so addresses handed out earlier stay valid while the
  // vector grows.
  std::vector<std::unique_ptr<Bytes>> keep_;
  Bytes Job(WORD mode, unsigned seed) {
    StartJob();
    Init(kW, kH, kBand, mode);
    EXPECT_EQ(PGEStatusOf(PGENewPage(0, inst_)), PGE_OK);
    Draw(seed);
    EXPECT_EQ(PGEStatusOf(PGEClosePage(inst_)), PGE_OK);
    End();
    return EndJob();
  }
  const BYTE* Keep(Bytes b) {
    keep_.push_back(std::make_unique<Bytes>(std::move(b)));
    return keep_.back()->data();
  }
  // A seed fixes the scene within one build. Function arguments have no fixed evaluation order, so
  // another compiler may draw another scene from the same seed; the comparison only needs both
  // jobs of one build to agree.
  void Draw(unsigned seed) {
    std::mt19937 g(seed);
    auto r = [&](LONG n) { return static_cast<LONG>(g() % static_cast<unsigned>(n)); };
    static const WORD kRops[] = {0xF0, 0xCC, 0xA0, 0x5A, 0xFA, 0x0F, 0xB8, 0x88, 0xEE, 0x00, 0xFF, 0x55};
    // Rows of 37 pixels round up to 5 bytes, and there are 30 of them.
    Bytes tile(5 * 30);
    for (auto& b : tile) b = static_cast<BYTE>(g());
    // cacheId means something only while cached is true.
    WORD cacheId = 0;
    bool cached = false;
    for (int n = 0; n < 25; ++n) {
      const PGERGB color{static_cast<BYTE>(r(4) == 0 ? 0 : r(256)), static_cast<BYTE>(r(256)), static_cast<BYTE>(r(256))};
      PGESetColor(&color, inst_);
      PGESetLogicalFunc(kRops[r(12)], inst_);
      // A matrix stays in force until a later round picks another, so clips, paths and images
      // combine with it in changing orders.
      if (r(6) == 0) {
        // The second entry maps (x, y) to (300 - y, x): (10, 20) lands on (280, 10). The offsets
        // of the turned entries bring the drawing back onto the page.
        static const PGEMatrix kMats[] = {{1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 300, 0}, {-1, 0, 0, -1, 310, 190},
                                          {2, 0, 0, 2, 0, 0},  {0, -1, 1, 0, 0, 190}};
        PGESetMatrix(&kMats[r(5)], inst_);
      }
      switch (r(7)) {
        case 0: case 1: {
          PGENewPath(inst_);
          // The start runs from -20 to 299 across, so some rectangles begin off the page; the size
          // is at least 1.
          PGERectPath(r(kW) - 20, r(kH) - 20, 1 + r(120), 1 + r(90), inst_);
          if (r(2)) {
            const PGEBox box{r(kW), r(kH), r(kW), r(kH)};
            PGEEllipsePath(&box, inst_);
          }
          PGEFill(static_cast<WORD>(r(2)), inst_);
          break;
        }
        case 2: {
          PGENewPath(inst_);
          PGEMoveTo(r(kW), r(kH), inst_);
          PGEPoint pts[4];
          for (auto& p : pts) p = PGEPoint{r(kW), r(kH)};
          PGELinesTo(pts, 4, inst_);
          PGESetLineWidth(r(9), inst_);
          PGESetLineCap(static_cast<WORD>(r(3)), inst_);
          PGESetLineJoin(static_cast<WORD>(r(3)), inst_);
          // Results are not checked here. A code that strokes refuse, such as 0x88, is refused
          // alike in both jobs.
          PGESetLogicalFuncStroke(kRops[r(12)], inst_);
          PGEStroke(inst_);
          break;
        }
        case 3: {  // gray image, sometimes two-level (then a mask)
          const BYTE bpp = static_cast<BYTE>(1 << r(4));
          const LONG w = 1 + r(40), h = 1 + r(30);
          // Up to two spare bytes follow the packed row: 5 pixels of 2 bits need 2 bytes, so the
          // stride is 2 to 4.
          const WORD bpr = static_cast<WORD>((w * bpp + 7) / 8 + r(3));
          Bytes px(static_cast<size_t>(bpr) * h);
          const bool twoLevel = r(2) && bpp == 8;
          for (auto& b : px) b = twoLevel ? (r(2) ? 0 : 255) : static_cast<BYTE>(g());
          const PGEBitmap im{px.data(), w, h, bpr, bpp, 0, 0};
          PGEPutImage(&im, r(kW) - 10, r(kH) - 10, 1 + r(80), 1 + r(60), inst_);
          break;
        }
        case 4: {  // mask the client keeps
          const LONG w = 1 + r(50), h = 1 + r(40);
          const WORD bpr = static_cast<WORD>((w + 7) / 8 + r(4));
          Bytes bits(static_cast<size_t>(bpr) * h);
          for (auto& b : bits) b = static_cast<BYTE>(g());
          // The engine gets the address of the kept copy, which outlives the page; the local bits
          // end with this case.
          const PGEBitmap m{Keep(bits), w, h, bpr, 1, 0, 0};
          PGEPutImageMask(&m, r(kW) - 10, r(kH) - 10, w * (1 + r(2)), h * (1 + r(2)), 0, inst_);
          break;
        }
        case 5: {  // cached images
          // The first visit defines the image, and later ones replace it one time in four. If
          // defining fails, cached goes false and nothing is placed.
          if (!cached || r(4) == 0) {
            if (cached) PGEClearImageCache(cacheId, inst_);
            cached = PGEStatusOf(PGESetImageCache(0, 37, 30, 0, tile.data(), &cacheId, inst_)) == PGE_OK;
          }
          if (cached) PGEPutImageCache(r(kW) - 10, r(kH) - 10, cacheId, inst_);
          break;
        }
        default: {  // a clip for what follows, or none
          if (r(2)) {
            PGEClearClip(inst_);
          } else {
            PGENewPath(inst_);
            PGERectPath(r(kW / 2), r(kH / 2), 40 + r(kW / 2), 40 + r(kH / 2), inst_);
            PGEClip(1, inst_);
          }
          break;
        }
      }
    }
  }
};

TEST_F(DlCalls, PagesOfPgeCallsPrintAsTheHostRasterPage) {
  std::map<uint8_t, size_t> seen;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const Bytes host = Job(PGE_MODE_HOSTRASTER, seed);
    // The remainder runs through modes 0 to 4, eight seeds each.
    const Bytes dl = Job(static_cast<WORD>(seed % 5), seed);
    krtdecode::PageBitmap ref;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeRasterPage(Decode(host), &ref, &err)) << err;
    krtdecode::DlPrinter pr;
    pr.Begin((kW + 31) / 32, kBand, kH);
    ASSERT_TRUE(pr.Feed(Decode(dl), &err)) << "seed " << seed << ": " << err;
    size_t diff = 0, firstRow = 0, firstCol = 0;
    for (size_t y = 0; y < size_t(kH); ++y)
      for (size_t c = 0; c < pr.page.bytesPerRow; ++c)
        if (pr.page.Byte(y, c) != ref.Byte(y, c) && diff++ == 0) firstRow = y, firstCol = c;
    EXPECT_EQ(diff, 0u) << "seed " << seed << ": first at row " << firstRow << " byte " << firstCol;
    for (const auto& kv : pr.codes) seen[kv.first] += kv.second;
  }
  // The pages reached the items of every drawing family.
  for (uint8_t code : {0x50, 0x51, 0x80, 0x82, 0x83, 0x90, 0x91, 0x92})
    EXPECT_GT(seen[code], 0u) << "code " << int(code);
  EXPECT_GT(seen[0x01] + seen[0x11] + seen[0x21], 0u);
}

}  // namespace
