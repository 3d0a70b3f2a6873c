// Display-list output end to end: the blocks a job writes, read back by the
// test support's printer model, against the byte examples of the format and
// against the page that host-raster mode prints for the same drawing.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "tools/streamdecode/dldecode.h"
#include "win95/engine/dlist.h"
#include "win95/engine/tests/enginetest.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The byte that opens each command in the expected stream below.
constexpr uint8_t GS = 0x1D;

// One page drawn by `draw` in `mode`; the job's bytes.
class DlJob : public EngineTest {
 protected:
  std::vector<std::unique_ptr<Bytes>> keep_;  // item data, alive until the job ends

  // The returned address stays valid while keep_ grows, because the vector moves only the owning
  // pointers and not the bytes.
  const BYTE* Keep(Bytes b) {
    keep_.push_back(std::make_unique<Bytes>(std::move(b)));
    return keep_.back()->data();
  }
  // The callback works on the page object directly, between opening and closing the page. A failed
  // ASSERT inside it leaves only the callback, so the page is still closed and the job still ends.
  Bytes Job(WORD mode, LONG width, LONG height, SHORT bandRows, const std::function<void(PageObject*)>& draw) {
    StartJob();
    Init(width, height, bandRows, mode);
    EXPECT_EQ(PGEStatusOf(PGENewPage(0, inst_)), PGE_OK);
    draw(Page());
    EXPECT_EQ(PGEStatusOf(PGEClosePage(inst_)), PGE_OK);
    End();
    return EndJob();
  }
  // The printer model is told the page size by the caller, with the width rounded up to whole
  // dwords (256 pixels are 8). A decoding error is recorded but does not stop the caller, which
  // then gets the page as far as it was printed.
  static krtdecode::DlPrinter Print(const Bytes& job, LONG width, LONG height, SHORT bandRows) {
    krtdecode::DlPrinter pr;
    pr.Begin(static_cast<size_t>((width + 31) / 32), static_cast<size_t>(bandRows), static_cast<size_t>(height));
    std::string err;
    EXPECT_TRUE(pr.Feed(Decode(job), &err)) << err;
    return pr;
  }
  // The page printed from the display-list job equals the host-raster page.
  void ExpectSamePage(LONG width, LONG height, SHORT bandRows, const std::function<void(PageObject*)>& draw,
                      WORD dlMode = 1, krtdecode::DlPrinter* printed = nullptr) {
    // The callback runs twice, once for each mode, so it must draw the same thing both times.
    // Random generators therefore have to be created inside it, not captured with a state that
    // moves on.
    const Bytes host = Job(PGE_MODE_HOSTRASTER, width, height, bandRows, draw);
    const Bytes dl = Job(dlMode, width, height, bandRows, draw);
    krtdecode::PageBitmap ref;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeRasterPage(Decode(host), &ref, &err)) << err;
    krtdecode::DlPrinter pr = Print(dl, width, height, bandRows);
    // Two blank pages would compare equal as well; counting the nonzero bytes keeps an empty scene
    // from passing.
    size_t inked = 0;
    for (LONG y = 0; y < height; ++y)
      for (size_t c = 0; c < pr.page.bytesPerRow; ++c) {
        ASSERT_EQ(pr.page.Byte(y, c), ref.Byte(y, c)) << "row " << y << " byte " << c;
        inked += ref.Byte(y, c) != 0;
      }
    EXPECT_GT(inked, 0u);  // the scene drew something
    // Reached only when the pages agree. After a mismatch the caller's printer keeps the value it
    // had before.
    if (printed) *printed = pr;
  }
};

// Splits the job into its commands without printing them, for tests that look at the bytes sent
// and not at the page.
std::vector<krtdecode::Item> Commands(const Bytes& job) {
  std::vector<krtdecode::Item> items;
  std::string err;
  EXPECT_TRUE(krtdecode::DecodeStream(job, &items, &err)) << err;
  return items;
}

// Joins the items of all display-list blocks in stream order and skips every other command, so an
// item's place in the result tells when it was sent, even across blocks.
std::vector<krtdecode::DlItem> ItemsOf(const Bytes& job) {
  std::vector<krtdecode::DlItem> all;
  for (const auto& c : Commands(job)) {
    if (c.kind != krtdecode::Kind::Command || c.name != "cdb{I") continue;
    krtdecode::DlBlock b;
    std::string err;
    EXPECT_TRUE(krtdecode::DecodeDlBlock(c, &b, &err)) << err;
    std::vector<krtdecode::DlItem> items;
    EXPECT_TRUE(krtdecode::DecodeDlItems(b.data.data(), b.data.size(), &items, &err)) << err;
    all.insert(all.end(), items.begin(), items.end());
  }
  return all;
}

// Gives the first item with this code, or null. The pointer leads into the caller's vector, so the
// vector must stay unchanged while it is used, and comparing two such pointers compares their
// order in the stream.
const krtdecode::DlItem* Find(const std::vector<krtdecode::DlItem>& items, uint8_t code) {
  for (const auto& it : items)
    if (it.code == code) return &it;
  return nullptr;
}

// ---- Byte examples ----

TEST_F(DlJob, BandWithOnlyTheFirstRopIsFourBytesUncompressed) {
  // Setting up the band context is enough to put a first ROP item in the list, with nothing drawn.
  // The whole list is then the four bytes 80 88 00 00, and the block header states that length as
  // 000004.
  const Bytes job = Job(1, 64, 16, 16, [](PageObject* page) { ASSERT_EQ(EnsureBandContext(&page->bands[0], 0, page), 0); });
  // Made in one piece: g++ 12 misreads growing a vector byte by byte here.
  const std::string text = std::string(1, static_cast<char>(GS)) + "0;0;1;1lbaI" + static_cast<char>(GS) +
                           "000004;0;0cdb{I" + std::string("\x80\x88\x00\x00", 4);
  const Bytes want(text.begin(), text.end());
  EXPECT_EQ(job, want);
}

// Item sizes have to come out as multiples of four: 12 bytes for one span, 16 for two.
TEST_F(DlJob, SpanItemsArePaddedToWholeDwords) {
  // Static, so the spans outlive the callback and can be used in it without a capture. The first
  // reads as start bit 3, column 1, end skip 5, row 2, one dword.
  static const BandSpan one[1] = {{3, 0, 1, 5, 2, 1}};
  static const BandSpan two[2] = {{3, 0, 1, 5, 2, 1}, {0, 0, 0, 0, 3, 2}};
  const Bytes job = Job(1, 128, 8, 8, [](PageObject* page) {
    BandEntry* e = &page->bands[0];
    ASSERT_EQ(EnsureBandContext(e, 0, page), 0);
    ASSERT_EQ(AddSpansItem(e->context, one, 1, page->instance), 0);
    ASSERT_EQ(AddSpansItem(e->context, two, 2, page->instance), 0);
  });
  const auto items = ItemsOf(job);
  std::vector<size_t> sizes;
  for (const auto& it : items)
    if (it.code == DL_SPANS) sizes.push_back(it.size);
  EXPECT_EQ(sizes, (std::vector<size_t>{12, 16}));
  // Position words carry the end skip bits over the column.
  const auto* s = Find(items, DL_SPANS);
  ASSERT_NE(s, nullptr);
  // Find returns the earlier of the two items, the one with a single span, so these are the fields
  // of one[0].
  EXPECT_EQ(s->spans[0].startBit, 3);
  EXPECT_EQ(s->spans[0].endSkip, 5);
  EXPECT_EQ(s->spans[0].column, 1);
  EXPECT_EQ(s->spans[0].row, 2);
}

TEST_F(DlJob, ImageDefinitionOfFiveBytesIsPaddedAndDeletedAfterItsPage) {
  static const BYTE tile[5] = {0x81, 0x42, 0x24, 0x18, 0xFF};
  const Bytes job = Job(1, 128, 8, 8, [](PageObject* page) {
    // Sent before the band has a context. The 8 x 5 tile takes one byte per row, 5 in all, under
    // key 7, which the placement and the deletion below repeat.
    ASSERT_EQ(AddImageDownload(8, 5, 5, tile, 7, 0, page->instance), 0);
    BandEntry* e = &page->bands[0];
    ASSERT_EQ(EnsureBandContext(e, 0, page), 0);
    // Shift 3, column 1, row 1. The last row is passed as an index, so 4 stands for five rows.
    ASSERT_EQ(AddImagePlaceItem(e->context, ItemPosition{3, 1, 1}, 7, PlacementBytes{0, 0, 0, 0, 0}, 1, 4,
                                page->instance), 0);
    ASSERT_EQ(MarkImageDownloadDeleted(e->context, 7, page->instance), 0);
  });
  const auto items = ItemsOf(job);
  const auto* def = Find(items, DL_IMAGE_DEFINE);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->size, 16u);  // 8 + 5 data + 3 pad
  EXPECT_EQ(def->plane1, Bytes(tile, tile + 5));
  EXPECT_EQ(def->key, 7);
  // Defined before the band's items, placed, then deleted after them.
  ASSERT_NE(Find(items, DL_IMAGE_PLACE), nullptr);
  ASSERT_NE(Find(items, DL_IMAGE_DELETE), nullptr);
  EXPECT_EQ(Find(items, DL_IMAGE_DELETE)->key, 7);
  // Both pointers lead into the same vector, so a lower address means sent earlier.
  EXPECT_LT(def, Find(items, DL_IMAGE_PLACE));
  EXPECT_LT(Find(items, DL_IMAGE_PLACE), Find(items, DL_IMAGE_DELETE));
  krtdecode::DlPrinter pr = Print(job, 128, 8, 8);
  for (int r = 0; r < 5; ++r)
    for (int x = 0; x < 8; ++x) {
      const bool ink = (tile[r] >> (7 - x)) & 1;
      // Column 1 starts at pixel 32 and the shift adds 3. The top bit of tile row 0 (0x81) thus
      // lands on pixel 35 of page row 1: byte 4, bit 4.
      const size_t px = 32 + 3 + x;
      EXPECT_EQ((pr.page.Byte(1 + r, px / 8) >> (7 - px % 8)) & 1, ink ? 1 : 0) << r << "," << x;
    }
  // The printer model holds no image once the job is through, so the deletion named the key that
  // was defined.
  EXPECT_TRUE(pr.images.empty());
}

TEST_F(DlJob, BlocksAboveTheThresholdAreTriedCompressed) {
  // 320 pixels (10 dwords) x 40 rows: the threshold is 40 dwords.
  for (LONG rows : {40L, 41L}) {
    // Zeros shrink well, so the size alone decides: 40 dwords go out as 0x11, 41 as 0x21. The
    // buffer is kept past the callback because the item refers to it until the job ends.
    const BYTE* zeros = Keep(Bytes(static_cast<size_t>(rows) * 4, 0));
    const Bytes job = Job(1, 320, 40, 40, [&](PageObject* page) {
      BandEntry* e = &page->bands[0];
      ASSERT_EQ(EnsureBandContext(e, 0, page), 0);
      ASSERT_EQ(PutBlock(e, 1, 0, zeros, 0, 0, ItemPosition{0, 2, 0}, 1, static_cast<BYTE>(rows - 1), rows * 4, page), 0);
    });
    const auto items = ItemsOf(job);
    EXPECT_NE(Find(items, rows == 40 ? 0x11 : 0x21), nullptr) << rows;
    EXPECT_EQ(Find(items, rows == 40 ? 0x21 : 0x11), nullptr) << rows;
  }
}

TEST_F(DlJob, TwoLevelBandBitmapIsCodedInAnUpperAndALowerHalf) {
  // Five rows, two-level content, rendered here: the packed band bitmap is
  // an upper half of 3 rows and a lower half of 2 (the decoder checks both).
  krtdecode::DlPrinter pr;
  ExpectSamePage(512, 5, 5, [&](PageObject* page) {
    BandEntry* e = &page->bands[0];
    ASSERT_EQ(EnsureBandContext(e, 0, page), 0);
    // One small band would stay a list of items; this makes the engine render it, so that a band
    // bitmap goes out.
    ASSERT_EQ(ForceBandRaster(e->context, page->instance), 0);
    Bytes two(16, 0);
    // The first 8 bytes are plane 1 and the next 8 plane 2, each two dwords wide. The products are
    // cut to a byte: 0x81 * 9 is 0x489 and leaves 0x89.
    for (int i = 0; i < 8; ++i) two[i] = static_cast<BYTE>(0x11 * i);
    for (int i = 8; i < 16; ++i) two[i] = static_cast<BYTE>(0x81 * i);
    for (LONG r = 0; r < 5; ++r)
      ASSERT_EQ(PutRow(e, 2, 0, Keep(two), 0, 0, ItemPosition{0, 0, static_cast<BYTE>(r)}, 2, 16, page), 0);
  }, 1, &pr);
  // The sum shows that exactly one two-plane band bitmap was sent in either form; the next check
  // then settles which form it was.
  EXPECT_EQ(pr.codes[0x72] + pr.codes[0x62], 1u);
  EXPECT_EQ(pr.codes[0x72], 1u);
}

// ---- Same page as host raster ----

struct Pattern {
  // Points into bits, so bits must have its final size before this is filled in and must not be
  // resized afterwards.
  PatternCacheRecord rec{};
  Bytes bits;
};

// A random scene of every item kind, the same for every mode.
void Scene(unsigned seed, PageObject* page, DlJob* t, Pattern* pats, const BYTE* tile,
           const std::function<const BYTE*(Bytes)>& keep) {
  // Results of engine calls do not steer later draws from the generator, short of a failed
  // assertion. That keeps the scene equal in both modes, although the calls take different paths
  // inside the engine.
  std::mt19937 g(seed);
  const LONG R = page->bandRows, W = page->dwordsPerRow, H = page->height;
  static const BYTE kRops[] = {0x00, 0x88, 0xCC, 0xEE, 0xBB, 0xFF, 0x66, 0x22};
  static const BYTE kPatRops[] = {0xF0, 0x0F, 0xA0, 0x5A, 0xFA, 0x0A, 0xB8, 0xA5};
  // The tile is 20 pixels wide and 9 rows high at 3 bytes per row, 27 in all. Key 33 returns in
  // the placements below.
  if (tile) {
    ASSERT_EQ(AddImageDownload(20, 9, 27, tile, 33, 0, page->instance), 0);
  }
  for (int n = 0; n < 60; ++n) {
    const LONG band = static_cast<LONG>(g() % page->bandCount);
    BandEntry* e = &page->bands[band];
    ASSERT_EQ(EnsureBandContext(e, band, page), 0);
    // Source bits and rectangles have two chances in six each, spans and images one. Without a
    // tile the last choice draws nothing.
    const int what = static_cast<int>(g() % 6);
    const LONG top = band * R;
    const BYTE row = static_cast<BYTE>(g() % R);
    // The last band may be short. On a page of 100 rows with bands of 32, band 3 starts at row 96
    // and has 4 rows; row 10 there gives 100 - 96 - 10 = -6, and the round is skipped.
    const LONG rowsLeft = std::min<LONG>(R - row, H - top - row);
    if (rowsLeft <= 0) continue;
    page->pattern = nullptr;
    page->rop = kRops[g() % 8];
    if (what == 0 || what == 1) {  // rows and blocks of source bits, sometimes two planes
      const BYTE kind = g() % 4 == 0 ? 2 : 1;
      const WORD dwords = static_cast<WORD>(1 + g() % 3);
      // One dword stays free on the right for bits moved over by the shift. With W = 8 and 3
      // dwords the column is at most 4, so the data ends in dword 6 and may spill into dword 7.
      const WORD column = static_cast<WORD>(g() % (W - dwords));
      const BYTE shift = static_cast<BYTE>(g() % 32);
      const BYTE L = static_cast<BYTE>(g() % 8), Rs = static_cast<BYTE>(g() % 8 + (shift ? 0 : 0));
      const LONG rows = what == 0 ? 1 : 1 + static_cast<LONG>(g() % rowsLeft);
      // Both planes lie in one buffer, so two planes double the size.
      Bytes data(static_cast<size_t>(dwords) * 4 * rows * kind);
      // Half of the buffers hold one repeated byte, which compresses well, and the rest random
      // bytes.
      const bool plain = g() % 2;
      for (auto& b : data) b = plain ? 0xF0 : static_cast<BYTE>(g());
      if (what == 0)
        ASSERT_EQ(PutRow(e, kind, top, keep(data), L, Rs, ItemPosition{shift, column, row}, dwords,
                         static_cast<LONG>(data.size()), page), 0);
      else
        ASSERT_EQ(PutBlock(e, kind, top, keep(data), L, Rs, ItemPosition{shift, column, row}, dwords,
                           static_cast<BYTE>(rows - 1), static_cast<LONG>(data.size()), page), 0);
    } else if (what == 2 || what == 3) {  // rectangles, sometimes through a pattern
      if (what == 3) {
        Pattern& p = pats[g() % 2];
        page->pattern = &p.rec;
        // Replaces the code chosen above, because a pattern is in force only in this branch.
        page->rop = kPatRops[g() % 8];
      }
      const WORD dwords = static_cast<WORD>(1 + g() % (W - 1));
      // Rectangles have no shift, so they may reach the right edge: column + dwords is at most W.
      const WORD column = static_cast<WORD>(g() % (W - dwords + 1));
      RectSpec rect{static_cast<BYTE>(g() % 32), static_cast<BYTE>(g() % 32), column, row, dwords};
      // In a single dword both skips eat into the same 32 pixels. Left 20 and right 15 would leave
      // less than nothing; with the right skip at 0, 12 pixels remain.
      if (dwords == 1 && rect.leftSkip + rect.rightSkip >= 32) rect.rightSkip = 0;
      ASSERT_EQ(PutRect(e, top, rect, static_cast<BYTE>(g() % rowsLeft), page), 0);
    } else if (what == 4) {  // spans
      page->rop = g() % 2 ? 0x00 : 0x55;
      const WORD count = static_cast<WORD>(1 + g() % 5);
      // The spans are built in a byte buffer so that keep can own them like other item data.
      Bytes raw(sizeof(BandSpan) * count);
      BandSpan* sp = reinterpret_cast<BandSpan*>(raw.data());
      for (WORD i = 0; i < count; ++i) {
        const WORD dw = static_cast<WORD>(1 + g() % 2);
        // Both skips stay below 16, so even a span of one dword covers at least 32 - 15 - 15 = 2
        // pixels.
        sp[i] = BandSpan{static_cast<BYTE>(g() % 16), 0, static_cast<WORD>(g() % (W - dw + 1)),
                         static_cast<BYTE>(g() % 16), static_cast<BYTE>(row + g() % rowsLeft), dw};
      }
      const BYTE* kept = keep(raw);
      // AddSpansItem gets the band's context and not the page, so the logical function chosen
      // above has to be brought to the band first.
      ASSERT_EQ(SyncRopAndPattern(e, top, page), 0);
      LONG r = AddSpansItem(e->context, reinterpret_cast<const BandSpan*>(kept), count, page->instance);
      ASSERT_GE(r, 0);
      // A result of 1 is not an error here, but the band's resources then have to be released by
      // the caller. Negative results are failures.
      if (r == 1) ReleaseResources(&e->resources);
    } else if (tile) {  // image-cache placements
      const LONG rows = std::min<LONG>(rowsLeft, 9);
      // The tile's 20 pixels with a shift of up to 31 need 51 pixels at most, which fit in two
      // dwords; the column leaves room for both.
      const WORD column = static_cast<WORD>(g() % (W - 1));
      ASSERT_EQ(SyncRopAndPattern(e, top, page), 0);
      // The first placement byte stays at or below 9 - rows, so that value plus the rows placed
      // never passes the tile's 9 rows.
      LONG r = AddImagePlaceItem(e->context, ItemPosition{static_cast<BYTE>(g() % 32), column, row}, 33,
                                 PlacementBytes{static_cast<BYTE>(g() % (10 - rows)), 0, 4, 0, 0}, 3,
                                 static_cast<BYTE>(rows - 1), page->instance);
      ASSERT_GE(r, 0);
    }
  }
  // The record belongs to the fixture; the page is left without a pointer to it before the page is
  // closed.
  page->pattern = nullptr;
  (void)t;
}

class DlSame : public DlJob {
 protected:
  // Members and not locals of the draw function, because the downloads are given plain pointers to
  // these bytes.
  Pattern pats_[2];
  Bytes tile_;
  void SetUp() override {
    DlJob::SetUp();
    std::mt19937 g(77);
    // A one-plane 2-dword x 3-row tile and a two-plane 1 x 4 tile.
    pats_[0].bits.resize(2 * 4 * 3);
    // One dword of 4 bytes, 4 rows, 2 planes: 32 bytes.
    pats_[1].bits.resize(1 * 4 * 4 * 2);
    for (auto& p : pats_)
      for (auto& b : p.bits) b = static_cast<BYTE>(g());
    // Filled in only after the bits have their final size, since the record stores their address.
    // The two-plane record below carries 2 with the top bit set (0x8002), this one a plain 1.
    pats_[0].rec = PatternCacheRecord{nullptr, 64, 3, 2, 0x0001, 1, pats_[0].bits.data()};
    pats_[1].rec = PatternCacheRecord{nullptr, 32, 4, 1, 0x8002, 2, pats_[1].bits.data()};
    tile_.resize(27);
    for (auto& b : tile_) b = static_cast<BYTE>(g());
  }
  // The result can be called again and draws the same scene each time, as ExpectSamePage requires:
  // the seed is captured by value and the downloads are repeated on each page.
  std::function<void(PageObject*)> Draw(unsigned seed, bool images = true) {
    return [this, seed, images](PageObject* page) {
      // The row count is passed as the last row's index: 2 for the three-row tile, 3 for the
      // four-row one.
      ASSERT_EQ(AddPatternDownload(2, 2, pats_[0].bits.data(), 1, 1, page->instance), 0);
      ASSERT_EQ(AddPatternDownload(1, 3, pats_[1].bits.data(), 2, 2, page->instance), 0);
      Scene(seed, page, this, pats_, images ? tile_.data() : nullptr, [this](Bytes b) { return Keep(std::move(b)); });
    };
  }
};

TEST_F(DlSame, RandomScenesPrintAsTheHostRasterPage) {
  std::map<uint8_t, size_t> seen;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    krtdecode::DlPrinter pr;
    ExpectSamePage(256, 100, 32, Draw(seed), static_cast<WORD>(seed % 5), &pr);
    // A failed ASSERT in the helper returns only from the helper, so the loop has to look for it
    // and stop.
    if (HasFatalFailure()) return;
    for (const auto& kv : pr.codes) seen[kv.first] += kv.second;
  }
  for (uint8_t code : {0x01, 0x02, 0x11, 0x12, 0x50, 0x51, 0x80, 0x81, 0x82, 0x83, 0x90, 0x91})
    EXPECT_GT(seen[code], 0u) << "code " << int(code);
}

TEST_F(DlSame, BandsSentOneByOneKeepTheirPlaceOnThePage) {
  // PGENextBand after each band: every band goes out on its own, numbered
  // from the band position of the area header that precedes it.
  for (SHORT advance : {SHORT(1), SHORT(2)}) {
    krtdecode::DlPrinter pr;
    ExpectSamePage(192, 160, 32, [this, advance](PageObject* page) {
      // Created inside the callback, so the host-raster run and the display-list run see the same
      // numbers.
      std::mt19937 g(advance);
      for (LONG b = 0; b < page->bandCount; ++b) {
        BandEntry* e = &page->bands[b];
        ASSERT_EQ(EnsureBandContext(e, b, page), 0);
        for (int n = 0; n < 6; ++n) {
          Bytes data(8);
          for (auto& v : data) v = static_cast<BYTE>(g());
          ASSERT_EQ(PutRow(e, 1, b * 32, Keep(data), 0, 0,
                           ItemPosition{static_cast<BYTE>(g() % 32), static_cast<WORD>(g() % 4),
                                        static_cast<BYTE>(g() % 32)}, 2, 8, page), 0);
          ASSERT_EQ(PutRect(e, b * 32, RectSpec{3, 5, static_cast<WORD>(g() % 4), static_cast<BYTE>(g() % 30), 2},
                            1, page), 0);
        }
        // The last band gets no PGENextBand; closing the page sends it.
        if (b + 1 < page->bandCount) {
          ASSERT_EQ(PGEStatusOf(PGENextBand(advance, page->instance)), PGE_OK);
        }
      }
    }, 1, &pr);
    // 160 rows in bands of 32 are five bands. Each must show up once and in order, whichever
    // advance value was passed.
    EXPECT_EQ(pr.bandsSeen, (std::vector<long long>{0, 1, 2, 3, 4})) << advance;
  }
}

TEST_F(DlSame, BandsOverTheirBudgetGoOutAsPackedBandBitmaps) {
  // Enough items that the lists pass their budgets and turn into raster.
  krtdecode::DlPrinter pr;
  ExpectSamePage(256, 64, 16, [this](PageObject* page) {
    std::mt19937 g(5);
    // Four bands share 1500 rows, 375 each. At 8 bytes of data a row that is 3000 bytes, while the
    // bitmap of a band takes only 32 x 16 = 512.
    for (int n = 0; n < 1500; ++n) {
      const LONG band = n % page->bandCount;
      BandEntry* e = &page->bands[band];
      ASSERT_EQ(EnsureBandContext(e, band, page), 0);
      Bytes data(8);
      // The AND of two draws leaves about a quarter of the bits set, so the overlapping rows do
      // not turn the band solid.
      for (auto& b : data) b = static_cast<BYTE>(g() & g());
      ASSERT_EQ(PutRow(e, 1, band * 16, Keep(data), 0, 0,
                       ItemPosition{static_cast<BYTE>(g() % 32), static_cast<WORD>(g() % 6), static_cast<BYTE>(g() % 16)},
                       2, 8, page), 0);
    }
  }, 1, &pr);
  EXPECT_GT(pr.codes[0x71] + pr.codes[0x61], 0u);
}

TEST_F(DlSame, CompressedWholeBlocksDecodeToTheirItems) {
  // Many small repetitive items: whole blocks shrink and go out compressed.
  krtdecode::DlPrinter pr;
  ExpectSamePage(512, 32, 32, [](PageObject* page) {
    BandEntry* e = &page->bands[0];
    ASSERT_EQ(EnsureBandContext(e, 0, page), 0);
    // The 32 one-row rectangles differ only in their row, which makes the list itself repetitive.
    // It is the block as a whole that shrinks here, not the data of one item.
    for (BYTE r = 0; r < 32; ++r)
      ASSERT_EQ(PutRect(e, 0, RectSpec{0, 0, 1, r, 3}, 0, page), 0);
  }, 1, &pr);
  EXPECT_GT(pr.packedBlocks, 0u);
}

// ---- Faults mended ----

TEST_F(DlJob, LargestImageFitsTheBlockOfATinyBand) {
  // A one-dword, one-row band: the block buffer still takes a 248 x 248 tile.
  Bytes tile(31 * 248);
  // The values repeat only every 256 bytes, so a lost or moved part of the image would show in the
  // comparison below.
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<BYTE>(i * 7);
  const Bytes job = Job(1, 32, 2, 1, [&](PageObject* page) {
    // 248 pixels are 31 bytes, so the tile has 31 * 248 = 7688 bytes, against 4 bytes for the
    // raster of one band on this page.
    ASSERT_EQ(AddImageDownload(248, 248, static_cast<WORD>(tile.size()), tile.data(), 1, 0, page->instance), 0);
    ASSERT_EQ(EnsureBandContext(&page->bands[0], 0, page), 0);
  });
  const auto items = ItemsOf(job);
  const auto* def = Find(items, DL_IMAGE_DEFINE);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->plane1, tile);
}

TEST_F(DlJob, TwoPlaneBlockWithOnlyOneCompressiblePlaneGoesOutUncompressed) {
  // Plane 1 zeros (compresses), plane 2 random (does not): 0x12, not 0x22.
  std::mt19937 g(3);
  // A plane is 2 dwords by 40 rows, 320 bytes or 80 dwords. That is over the 40-dword threshold
  // for this page size, so size alone does not rule out compression.
  Bytes data(2 * 4 * 40 * 2, 0);
  for (size_t i = data.size() / 2; i < data.size(); ++i) data[i] = static_cast<BYTE>(g());
  const BYTE* kept = Keep(data);
  const Bytes job = Job(1, 320, 40, 40, [&](PageObject* page) {
    BandEntry* e = &page->bands[0];
    ASSERT_EQ(EnsureBandContext(e, 0, page), 0);
    ASSERT_EQ(PutBlock(e, 2, 0, kept, 0, 0, ItemPosition{0, 0, 0}, 2, 39, static_cast<LONG>(data.size()), page), 0);
  });
  const auto items = ItemsOf(job);
  ASSERT_NE(Find(items, 0x12), nullptr);
  EXPECT_EQ(Find(items, 0x22), nullptr);
  // Plane 2 starts at byte 320 and has to arrive unchanged.
  EXPECT_EQ(Find(items, 0x12)->plane2, Bytes(data.begin() + 320, data.end()));
}

TEST_F(DlJob, PdlBlockSendsATwoLevelBandAsACopyBlock) {
  // A rendered two-level band in plane form: ROP 0xCC and a two-plane block.
  const Bytes job = Job(1, 64, 8, 8, [&](PageObject* page) {
    BandEntry* e = &page->bands[0];
    ASSERT_EQ(EnsureBandContext(e, 0, page), 0);
    ASSERT_EQ(ForceBandRaster(e->context, page->instance), 0);
    // Both planes hold the same byte.
    Bytes two(16, 0x3C);
    ASSERT_EQ(PutRow(e, 2, 0, Keep(two), 0, 0, ItemPosition{0, 0, 3}, 2, 16, page), 0);
    static const BYTE client[3] = {'a', 'b', 'c'};
    // The client's three bytes force out what the page holds so far, so the band's items appear in
    // the job ahead of the page's end.
    ASSERT_EQ(PGEStatusOf(PGEPutPDLBlock(3, client, nullptr, page->instance)), PGE_OK);
  });
  const auto items = ItemsOf(job);
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0].code, DL_ROP);
  EXPECT_EQ(items[0].rop, 0xCC);
  EXPECT_TRUE(items[1].code == 0x22 || items[1].code == 0x12);
  // Only row 3 was put, but the block covers the whole band of 8 rows.
  EXPECT_EQ(items[1].rows, 8u);
  // Rows are 8 bytes wide, so row 3 starts at byte 24.
  EXPECT_EQ(items[1].plane1[3 * 8], 0x3C);
}

}  // namespace
