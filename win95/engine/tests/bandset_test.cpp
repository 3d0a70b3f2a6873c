// Band lists: node filling in the format's sizes, the memory and cost budgets
// and the switch to raster, kept lists, render costs, resource lists, and
// rendering of the band items.
#include <cstring>
#include <random>

#include "win95/engine/blit.h"
#include "win95/engine/tests/enginetest.h"

namespace {

// An instance without a job: only its output state and mode are used here.
class BandSet : public ::testing::Test {
 protected:
  // Both handles start null and TearDown tests them, so a test may release them early as long as
  // it sets them back to null.
  PGEHANDLE inst_ = nullptr;
  BandContext* ctx_ = nullptr;
  // The page is four bands high. The context takes its size budget from the instance's bandBytes,
  // so the instance has to exist first.
  void Make(WORD mode, LONG width = 4960, LONG rows = 64) {
    inst_ = PGEInit(width, rows * 4, static_cast<SHORT>(rows), 600, 106, mode);
    ASSERT_NE(inst_, nullptr);
    ctx_ = CreateBandContext(width, rows, inst_->bandBytes, inst_);
    ASSERT_NE(ctx_, nullptr);
  }
  // The context is released through the instance, so it has to go before PGEEnd.
  void TearDown() override {
    if (ctx_) FreeBandContext(ctx_, inst_);
    if (inst_) PGEEnd(inst_);
  }
  LONG Rop(BYTE rop) { return AddRopItem(ctx_, rop, inst_); }
  // The item stores the row count less one in a byte, which lets 256 rows fit as 255. The four
  // zeros put the rectangle at the band's top left with no edge cut off.
  LONG Rect(LONG dwords, LONG rows) {
    return AddRectItem(ctx_, RectSpec{0, 0, 0, 0, static_cast<WORD>(dwords)}, static_cast<BYTE>(rows - 1), inst_);
  }
  LONG Nodes() const {
    LONG n = 0;
    for (ListNode* p = ctx_->first; p; p = p->next) ++n;
    return n;
  }
};

// W is the row length in dwords, and pixel 0 is the top bit of a row's first byte. With W = 2,
// pixel 55 of row 5 is in byte 5 * 8 + 6 = 46, at its lowest bit (7 - 7 = 0).
int Bit(const DWORD* plane, LONG W, LONG x, LONG y) {
  const BYTE* b = reinterpret_cast<const BYTE*>(plane) + static_cast<size_t>(y) * W * 4;
  return (b[x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

TEST_F(BandSet, ItemEndingAt2040StaysInTheNodeAndTheNextOneLinks) {
  Make(0);
  // 16 header bytes + 1012 two-byte items end exactly at 2040.
  for (int i = 0; i < 1012; ++i) ASSERT_EQ(Rop(0xCC), 0);
  // The limit is inclusive: an item that ends exactly at 2040 still belongs to the node. The
  // memory count goes up by whole nodes of 2048 bytes, not by the bytes used in them.
  EXPECT_EQ(Nodes(), 1);
  EXPECT_EQ(ctx_->first->formatPos, 2040);
  EXPECT_EQ(ctx_->memoryUsed, 2048);
  ASSERT_EQ(Rop(0x88), 0);
  EXPECT_EQ(Nodes(), 2);
  EXPECT_EQ(ctx_->memoryUsed, 4096);
  // The link stands where the next item would have gone. It is copied out bytewise because an item
  // may start at an unaligned address, and its fields go through locals because EXPECT_EQ binds
  // its arguments by reference.
  ItemLink link;
  std::memcpy(&link, ctx_->first->writePos, sizeof link);
  const BYTE code = link.code;
  const WORD count = link.count;
  BYTE* const next = link.next;
  EXPECT_EQ(code, DL_LINK);
  EXPECT_EQ(count, kLinkContinue);
  EXPECT_EQ(next, NodeItems(ctx_->last));
  EXPECT_EQ(NodeItems(ctx_->last)[0], DL_ROP);
  // Each operation item costs 10. The link between the nodes adds nothing to the cost.
  EXPECT_EQ(ctx_->renderCost, 1013 * 10);
}

TEST_F(BandSet, ThreeByteItemOnePastTheLimitOpensANode) {
  Make(0);
  for (int i = 0; i < 1011; ++i) ASSERT_EQ(Rop(0xCC), 0);  // ends at 2038
  ASSERT_EQ(AddEdgesItem(ctx_, 1, 2, inst_), 0);          // would end at 2041
  // The item is not split over the nodes: 2038 + 3 passes 2040 by one byte, so it goes whole into
  // the new node.
  EXPECT_EQ(Nodes(), 2);
}

TEST_F(BandSet, MemoryAtTheLimitKeepsTheListAndOneByteMoreConverts) {
  Make(0);
  static BYTE data[8] = {};
  // The budget is the size of the band's bitmap data plus one node. The assertion pins that sum
  // because the row sizes below are worked out from it.
  const LONG limit = ctx_->memoryLimit;
  ASSERT_EQ(limit, inst_->bandBytes + 2048);
  // The last size argument is what the budget is charged with, while the row itself is one dword
  // wide. The first node's 2048 and limit - 2048 add up to the limit exactly.
  ASSERT_EQ(AddRowItem(ctx_, 1, ItemPosition{0, 0, 0}, data, 1, limit - 2048, inst_), 0);
  EXPECT_EQ(ctx_->memoryUsed, limit);
  // This item fits in the open node and so takes no further memory; being at the limit is not
  // being over it.
  ASSERT_EQ(Rop(0xCC), 0);
  EXPECT_EQ(ctx_->raster, nullptr);
  // One more byte passes the limit. The result 1 instead of 0 tells that the band is now raster
  // and the item was drawn, not listed.
  EXPECT_EQ(AddRowItem(ctx_, 1, ItemPosition{0, 0, 0}, data, 1, 1, inst_), 1);
  ASSERT_NE(ctx_->raster, nullptr);
  // Conversion starts the accounts afresh: the list shrinks to one node that holds a single
  // band-bitmap item, and memory and cost are those of that item.
  EXPECT_EQ(ctx_->memoryUsed, kRasterNodeBytes);
  EXPECT_EQ(ctx_->renderCost, 2);
  EXPECT_EQ(Nodes(), 1);
  EXPECT_EQ(NodeItems(ctx_->first)[0], 0x61);
}

TEST_F(BandSet, CostAtTheLimitKeepsTheListAndMoreConvertsOnTheNextItem) {
  Make(1);  // limit 1147960
  // The rectangles below are sized to add up to this number: 3 * 158720 * 2 = 952320, and 97820 *
  // 2 = 195640 more gives 1147960.
  ASSERT_EQ(ctx_->costLimit, 1147960);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Rect(155, 256), 0);  // 158720 bytes each, x2
  ASSERT_EQ(Rect(335, 73), 0);                               // 97820 bytes, x2
  EXPECT_EQ(ctx_->renderCost, 1147960);
  // The check looks at the cost gathered so far, before the new item's own. At 1147960 this item
  // is still listed and brings the cost to 1147970; the next one finds the limit passed and
  // converts.
  ASSERT_EQ(Rop(0xCC), 0);
  EXPECT_EQ(ctx_->raster, nullptr);
  EXPECT_EQ(Rop(0x88), 1);
  EXPECT_NE(ctx_->raster, nullptr);
}

TEST_F(BandSet, RenderCostsFollowTheCoefficients) {
  Make(0);
  static BYTE data[64 * 4] = {};
  // Gives the cost one item adds. The item must return 0: a conversion in between would reset
  // renderCost and make the difference meaningless.
  auto delta = [&](auto add) {
    int64_t before = ctx_->renderCost;
    EXPECT_EQ(add(), 0);
    return ctx_->renderCost - before;
  };
  // Small blocks cost more a byte: 12 bytes come to 120, ten a byte, while the 52 bytes below come
  // to 260, five a byte.
  EXPECT_EQ(delta([&] { return AddBlockItem(ctx_, 1, ItemPosition{}, data, 3, 0, 12, inst_); }), 24 * 5);
  EXPECT_EQ(delta([&] { return AddBlockItem(ctx_, 1, ItemPosition{}, data, 13, 0, 52, inst_); }), 52 * 5);
  EXPECT_EQ(delta([&] { return AddRowItem(ctx_, 1, ItemPosition{}, data, 7, 28, inst_); }), 7 * 5 * 4);
  static BandSpan spans[4];
  // Splits the total width over two spans on neighbouring rows, 13 as 7 and 6, so that the number
  // of spans stays fixed while their combined width changes.
  auto spansCost = [&](WORD total) {
    spans[0] = BandSpan{0, 0, 0, 0, 0, static_cast<WORD>(total - total / 2)};
    spans[1] = BandSpan{0, 0, 0, 0, 1, static_cast<WORD>(total / 2)};
    return delta([&] { return AddSpansItem(ctx_, spans, 2, inst_); });
  };
  // The rate drops in steps as the spans get wider, so a wider pair can be cheaper: 13 dwords cost
  // 416, but 12 cost 768.
  EXPECT_EQ(spansCost(13), 13 * 32);
  EXPECT_EQ(spansCost(12), 12 * 64);
  EXPECT_EQ(spansCost(25), 25 * 12);
  EXPECT_EQ(spansCost(50), 50 * 8);
  // The rate for rectangles depends on their bytes: 5 dwords by 5 rows are 100 bytes at 7 each,
  // and 26 dwords in one row are 104 bytes at 2 each.
  EXPECT_EQ(delta([&] { return Rect(5, 5); }), 100 * 7);
  EXPECT_EQ(delta([&] { return Rect(26, 1); }), 104 * 2);
  // A class-2 operation doubles the drawing items.
  ASSERT_EQ(Rop(0xB8), 0);
  EXPECT_EQ(ctx_->costClass, 2);
  EXPECT_EQ(delta([&] { return Rect(26, 1); }), 104 * 2 * 2);
  // State items are outside the doubling: an edges item still costs 10 under a class-2 operation.
  EXPECT_EQ(delta([&] { return AddEdgesItem(ctx_, 0, 0, inst_); }), 10);
}

TEST_F(BandSet, KeptListGrowsPastBothLimits) {
  Make(0, 64, 8);
  // Must come before the items: it is what lets the loop below run past the budget with a result
  // of 0 throughout.
  KeepBandList(ctx_);
  static BYTE data[8] = {};
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(AddRowItem(ctx_, 1, ItemPosition{}, data, 2, 8, inst_), 0);
  EXPECT_GT(ctx_->memoryUsed, ctx_->memoryLimit);
  EXPECT_EQ(ctx_->raster, nullptr);
  EXPECT_GT(Nodes(), 10);
  // A kept list stays a list. Asking for its raster form gives -2, and so does rendering it into a
  // bitmap here.
  EXPECT_EQ(ForceBandRaster(ctx_, inst_), -2);
  DWORD bitmap[2 * 8];
  EXPECT_EQ(RenderBandIntoBitmap(ctx_, bitmap, inst_), -2);
}

TEST_F(BandSet, OutOfMemoryLeavesTheListAsItWas) {
  Make(0, 4960, 64);
  for (int i = 0; i < 1012; ++i) ASSERT_EQ(Rop(0xCC), 0);
  // Set only now, when the first node is full at 2040 bytes: the next item has to allocate, and
  // that allocation is the one to fail.
  KrtGlobalFailAfter(1);
  EXPECT_EQ(Rop(0xCC), -1);  // the new node cannot be had
  // Zero turns the failures off again, so that the retry below can get its node.
  KrtGlobalFailAfter(0);
  // The failed item left no half-made node and no charge behind, which is why the same call can
  // simply be repeated.
  EXPECT_EQ(Nodes(), 1);
  EXPECT_EQ(ctx_->memoryUsed, 2048);
  ASSERT_EQ(Rop(0xCC), 0);
  EXPECT_EQ(Nodes(), 2);
}

TEST_F(BandSet, HostRasterBandHoldsOnlyItsBitmapAndKindTwoCopiesPlaneOne) {
  Make(0xFFFF, 64, 8);
  ASSERT_EQ(ForceBandRaster(ctx_, inst_), 0);
  // Left edge 4, right edge 8, row 2, two dwords wide and 3 + 1 rows high: pixels 4 to 55 (64 - 8
  // - 1) of rows 2 to 5. The probes below sit on both sides of these borders.
  ASSERT_EQ(AddRectItem(ctx_, RectSpec{4, 8, 0, 2, 2}, 3, inst_), 1);
  EXPECT_EQ(Nodes(), 1);
  EXPECT_EQ(NodeItems(ctx_->first)[0], 0x61);
  RasterState* rs = ctx_->raster;
  EXPECT_EQ(Bit(rs->plane1, 2, 4, 2), 1);
  EXPECT_EQ(Bit(rs->plane1, 2, 3, 2), 0);
  EXPECT_EQ(Bit(rs->plane1, 2, 55, 5), 1);
  EXPECT_EQ(Bit(rs->plane1, 2, 56, 5), 0);
  EXPECT_EQ(Bit(rs->plane1, 2, 4, 6), 0);
  EXPECT_EQ(rs->kind, 1);
  // Selecting with kind 2 turns the one-plane band into a two-plane one. The band-bitmap item at
  // the head of the list changes from 0x61 to 0x62 with it.
  ASSERT_EQ(AddPatternSelectItem(ctx_, 2, 0, 0, inst_), 1);
  EXPECT_EQ(rs->kind, 2);
  EXPECT_EQ(ctx_->twoLevel, 1);
  EXPECT_EQ(NodeItems(ctx_->first)[0], 0x62);
  // 64 bytes are the whole plane: 2 dwords by 8 rows.
  EXPECT_EQ(std::memcmp(rs->plane1, rs->plane2, 64), 0);  // black drawn before stays black
}

TEST_F(BandSet, ConvertingAListDrawsWhatImmediateRenderingDraws) {
  // The same random items into a display-list band (converted at the end)
  // and into a host-raster band (drawn one by one) give the same planes.
  PGEHANDLE host = PGEInit(320, 128, 32, 600, 106, 0xFFFF);
  // The second band needs an instance of its own, since the mode that makes it draw at once
  // belongs to the instance.
  ASSERT_NE(host, nullptr);
  Make(0, 320, 32);
  BandContext* other = CreateBandContext(320, 32, host->bandBytes, host);
  ASSERT_NE(other, nullptr);
  // From here on each item for this band is drawn as it is added and returns 1.
  ASSERT_EQ(ForceBandRaster(other, host), 0);
  // A fixed seed, so that a failure comes back with the same items.
  std::mt19937 rng(11);
  // Holds the pixel data until both bands are drawn. When the outer vector grows it moves the
  // inner ones, whose buffers stay where they are, so pointers already handed out remain good.
  std::vector<std::vector<BYTE>> keep;
  static const BYTE rops[] = {0x00, 0x88, 0xBB, 0xCC, 0xEE, 0x66, 0x55, 0x33, 0x22, 0x11, 0x44, 0xFF};
  std::vector<BandSpan> spans;
  for (int i = 0; i < 60; ++i) {
    BYTE rop = rops[rng() % sizeof rops];
    // The list band may return 0 (listed) or 1 (converted on the way, if a budget runs out); both
    // are fine, as only the final planes are compared.
    ASSERT_GE(AddRopItem(ctx_, rop, inst_), 0);
    ASSERT_EQ(AddRopItem(other, rop, host), 1);
    BYTE l = static_cast<BYTE>(rng() % 32), r = static_cast<BYTE>(rng() % 32);
    ASSERT_GE(AddEdgesItem(ctx_, l, r, inst_), 0);
    ASSERT_EQ(AddEdgesItem(other, l, r, host), 1);
    switch (rng() % 3) {
      case 0: {
        // The ranges keep items inside the 10 dwords of a row: start 2 at most, width 6 at most
        // and one dword for the shift make 9.
        WORD n = static_cast<WORD>(1 + rng() % 6);
        ItemPosition pos{static_cast<BYTE>(rng() % 32), static_cast<WORD>(rng() % 3), static_cast<BYTE>(rng() % 32)};
        keep.emplace_back(n * 4);
        for (auto& b : keep.back()) b = static_cast<BYTE>(rng());
        ASSERT_GE(AddRowItem(ctx_, 1, pos, keep.back().data(), n, n * 4, inst_), 0);
        ASSERT_EQ(AddRowItem(other, 1, pos, keep.back().data(), n, n * 4, host), 1);
        break;
      }
      case 1: {
        WORD n = static_cast<WORD>(1 + rng() % 5);
        // The last row is 23 + 8 - 1 = 30 at most, inside the band's 32.
        BYTE rows = static_cast<BYTE>(1 + rng() % 8);
        ItemPosition pos{static_cast<BYTE>(rng() % 32), static_cast<WORD>(rng() % 4), static_cast<BYTE>(rng() % 24)};
        keep.emplace_back(static_cast<size_t>(n) * 4 * rows);
        for (auto& b : keep.back()) b = static_cast<BYTE>(rng());
        ASSERT_GE(AddBlockItem(ctx_, 1, pos, keep.back().data(), n, rows - 1, n * 4 * rows, inst_), 0);
        ASSERT_EQ(AddBlockItem(other, 1, pos, keep.back().data(), n, rows - 1, n * 4 * rows, host), 1);
        break;
      }
      default: {
        // At least two dwords wide, so that edges of up to 31 on both sides still leave 64 - 62 =
        // 2 pixels.
        RectSpec rc{static_cast<BYTE>(rng() % 32), static_cast<BYTE>(rng() % 32), static_cast<WORD>(rng() % 5),
                    static_cast<BYTE>(rng() % 28), static_cast<WORD>(2 + rng() % 4)};
        BYTE rm1 = static_cast<BYTE>(rng() % 4);
        ASSERT_GE(AddRectItem(ctx_, rc, rm1, inst_), 0);
        ASSERT_EQ(AddRectItem(other, rc, rm1, host), 1);
      }
    }
  }
  // Draws whatever is still listed; the planes can be compared only after this.
  ASSERT_EQ(ForceBandRaster(ctx_, inst_), 0);
  EXPECT_EQ(std::memcmp(ctx_->raster->plane1, other->raster->plane1, static_cast<size_t>(ctx_->bitmapBytes)), 0);
  // These two do not belong to the fixture, so TearDown does not free them. The context goes
  // before its instance here too.
  FreeBandContext(other, host);
  PGEEnd(host);
}

TEST_F(BandSet, AreaHeaderText) {
  Make(0);
  PrepareBandAreaHeader(12, 0, inst_);
  // The literal is in two pieces because a hex escape takes as many hex digits as follow it:
  // written together, the 0 would become part of the escape.
  EXPECT_EQ(std::string(inst_->output->headerText, inst_->output->headerLength), "\x1D" "0;0;1;12lbaI");
  EXPECT_EQ(inst_->output->headerWritten, 0);
  PrepareBandAreaHeader(4, 3, inst_);
  EXPECT_EQ(std::string(inst_->output->headerText, inst_->output->headerLength), "\x1D" "0;12;1;4lbaI");
  // The position kept in the output state is the same 12 that the header text gives as its second
  // number.
  EXPECT_EQ(inst_->output->bandPosition, 12);
}

TEST_F(BandSet, ResourceListsReleaseOwnedBlocksAndSharedBitmaps) {
  Make(0);
  // Taken after Make, so that the blocks of the instance and the context are in both counts and
  // only the lists' own blocks matter.
  const LONG before = KrtGlobalLiveBlocks();
  ResourceList list = nullptr;
  for (int i = 0; i < 17; ++i) ASSERT_EQ(AddOwnedBlock(&list, EngAlloc(16)), 0);
  ASSERT_NE(list->next, nullptr);  // a second chunk, at the front
  EXPECT_EQ(list->used, 8);
  ShareRecord* share = static_cast<ShareRecord*>(EngAllocZero(sizeof(ShareRecord)));
  share->bits = EngAlloc(32);
  // The record starts with a count of zero; each list it is added to raises the count by one.
  share->pending = 1;
  ASSERT_EQ(AddSharedBitmap(&list, share), 0);
  ResourceList other = nullptr;
  ASSERT_EQ(AddSharedBitmap(&other, share), 0);
  EXPECT_EQ(share->count, 2);
  // Empties the list but keeps one chunk for reuse. The shared record may still be read afterwards
  // because the other list holds it.
  ReleaseResources(&list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(list->capacity, 16);
  EXPECT_EQ(list->used, 0);
  EXPECT_EQ(share->count, 1);
  // Cleared before the last holder lets go. The block count at the end shows that the bits and the
  // record were then really freed.
  share->pending = 0;
  FreeResourceList(&other);  // the last holder frees bits and record
  // Unlike ReleaseResources, this gives back the last chunk as well and sets the list pointer to
  // null.
  FreeResourceList(&list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(KrtGlobalLiveBlocks(), before);
}

TEST_F(BandSet, DownloadAndPatternRecordsSettleAfterOutput) {
  Make(0xFFFF);
  static BYTE tile[8];
  ASSERT_EQ(AddImageDownload(8, 8, 8, tile, 3, 0, inst_), 0);
  ASSERT_EQ(AddImageDownload(8, 8, 8, tile, 4, 0, inst_), 0);
  ASSERT_EQ(AddPatternDownload(1, 0, tile, 1, 0, inst_), 0);
  EXPECT_EQ(MarkImageDownloadDeleted(ctx_, 3, inst_), 0);
  EXPECT_EQ(MarkImageDownloadDeleted(ctx_, 3, inst_), 0);  // already marked: still fine
  EXPECT_EQ(RequestPatternReset(ctx_, inst_), 0);
  // Settling drops the records marked deleted (id 3), marks the remaining one as sent, and carries
  // out the pattern reset that was requested, so the pattern list is empty and the request is
  // cleared.
  SettleOutputRecords(inst_->output);
  ASSERT_NE(inst_->output->downloads, nullptr);
  EXPECT_EQ(inst_->output->downloads->id, 4);
  EXPECT_EQ(inst_->output->downloads->sent, 1);
  EXPECT_EQ(inst_->output->downloads->next, nullptr);
  EXPECT_EQ(inst_->output->patterns, nullptr);
  EXPECT_EQ(inst_->output->patternResetPending, 0);
}

// ---- Rendering of the band items ----

namespace {
class Render : public BandSet {
 protected:
  RasterState* rs() { return ctx_->raster; }
  // A band in raster form from the start: the items drawn in these tests return 1, and the planes
  // can be read right after each call.
  void HostBand(LONG width = 64, LONG rows = 8) {
    Make(0xFFFF, width, rows);
    ASSERT_EQ(ForceBandRaster(ctx_, inst_), 0);
  }
};
}  // namespace

TEST_F(Render, RopZeroAndRopFFIgnoreTheRowData) {
  HostBand();
  static BYTE data[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  ASSERT_EQ(AddRopItem(ctx_, 0x00, inst_), 1);
  ASSERT_EQ(AddRowItem(ctx_, 1, ItemPosition{0, 0, 1}, data, 2, 8, inst_), 1);
  // 1 is black in the planes. Operation 0x00 gives solid black although the data has both bits in
  // it.
  for (LONG x = 0; x < 64; ++x) EXPECT_EQ(Bit(rs()->plane1, 2, x, 1), 1);
  ASSERT_EQ(AddRopItem(ctx_, 0xFF, inst_), 1);
  ASSERT_EQ(AddRowItem(ctx_, 1, ItemPosition{0, 0, 1}, data, 2, 8, inst_), 1);
  // The row was black from the step above, so zeros here show that 0xFF wrote white and did not
  // just skip the row.
  for (LONG x = 0; x < 64; ++x) EXPECT_EQ(Bit(rs()->plane1, 2, x, 1), 0);
}

TEST_F(Render, SpansOnConsecutiveRowsStepThePatternRow) {
  HostBand(64, 8);
  // A 3-row pattern, one dword per row: rows of 0xF0.., 0x0F.., 0xFF.. bytes.
  static DWORD tile[3] = {0xF0F0F0F0u, 0x0F0F0F0Fu, 0xFFFFFFFFu};
  ASSERT_EQ(AddPatternDownload(1, 2, reinterpret_cast<const BYTE*>(tile), 1, 7, inst_), 0);
  ASSERT_EQ(AddRopItem(ctx_, 0xF0, inst_), 1);
  ASSERT_EQ(AddPatternSelectItem(ctx_, 1, 7, 1, inst_), 1);  // row phase 1
  // The third field is the starting dword, the fifth the row and the last the width. A span on row
  // r uses pattern row (r + 1) mod 3.
  static BandSpan spans[4] = {{0, 0, 0, 0, 2, 1}, {0, 0, 0, 0, 3, 1}, {0, 0, 0, 0, 4, 1}, {0, 0, 1, 0, 5, 1}};
  ASSERT_EQ(AddSpansItem(ctx_, spans, 4, inst_), 1);
  const DWORD* p = rs()->plane1;
  // Band rows 2..5 with phase 1 use pattern rows 0, 1, 2, 0.
  EXPECT_EQ(p[2 * 2], tile[0]);
  EXPECT_EQ(p[3 * 2], tile[1]);
  EXPECT_EQ(p[4 * 2], tile[2]);
  // The fourth span starts one dword in, so the row's first dword stays empty.
  EXPECT_EQ(p[5 * 2 + 1], tile[0]);
  EXPECT_EQ(p[5 * 2], 0u);
}

TEST_F(Render, BandBitmapOfOnePlaneFillsBothPlanes) {
  HostBand(64, 4);
  ASSERT_EQ(AddRectItem(ctx_, RectSpec{0, 0, 0, 0, 2}, 3, inst_), 1);
  RasterState* from = rs();
  DWORD p1[8], p2[8];
  // The planes start out different from each other and from the source, so that one left undrawn
  // would show.
  std::memset(p1, 0, sizeof p1);
  std::memset(p2, 0x55, sizeof p2);
  RasterState* two = CreateRasterState(p1, p2, 2, 4, 8, inst_->output);
  ASSERT_NE(two, nullptr);
  two->kind = 2;
  // The list is closed before RenderList walks it from its first item.
  CloseBandList(ctx_);
  two->item = NodeItems(ctx_->first);  // the 0x61 band-bitmap item
  RenderList(two);
  EXPECT_EQ(std::memcmp(p1, from->plane1, sizeof p1), 0);
  EXPECT_EQ(std::memcmp(p2, from->plane1, sizeof p2), 0);
  FreeRasterState(two);
}

TEST_F(Render, RectangleEdgesLastOnlyForTheirRun) {
  HostBand(64, 4);
  // These are the band's standing edges. The rectangle brings its own, 10 and 20, which leave
  // pixels 10 and 11 of its 32; afterwards the standing ones are in force again.
  ASSERT_EQ(AddEdgesItem(ctx_, 3, 5, inst_), 1);
  ASSERT_EQ(AddRectItem(ctx_, RectSpec{10, 20, 0, 0, 1}, 0, inst_), 1);
  EXPECT_EQ(rs()->leftEdge, 3);
  EXPECT_EQ(rs()->rightEdge, 5);
  EXPECT_EQ(Bit(rs()->plane1, 2, 9, 0), 0);
  EXPECT_EQ(Bit(rs()->plane1, 2, 10, 0), 1);
  EXPECT_EQ(Bit(rs()->plane1, 2, 11, 0), 1);
  EXPECT_EQ(Bit(rs()->plane1, 2, 12, 0), 0);
}

TEST_F(Render, ItemsReachingOutsideTheBandDrawNothing) {
  HostBand(64, 4);
  static BYTE data[16];
  std::memset(data, 0xFF, sizeof data);
  ASSERT_EQ(AddRopItem(ctx_, 0xCC, inst_), 1);
  // An item that does not fit is dropped whole, not clipped: this row's first dword would still
  // fit, yet the plane stays empty. The result is 1 all the same.
  ASSERT_EQ(AddRowItem(ctx_, 1, ItemPosition{0, 1, 0}, data, 2, 8, inst_), 1);   // one dword too wide
  ASSERT_EQ(AddRectItem(ctx_, RectSpec{0, 0, 0, 3, 1}, 1, inst_), 1);            // one row too low
  ASSERT_EQ(AddBlockItem(ctx_, 1, ItemPosition{0, 0, 2}, data, 1, 3, 16, inst_), 1);
  for (LONG i = 0; i < 8; ++i) EXPECT_EQ(rs()->plane1[i], 0u) << i;
}

TEST_F(Render, ImageCachePlacementDrawsTheTileAtItsPixel) {
  // A 10 x 3 tile: each row two bytes, the last 6 bits unused.
  static const BYTE tile[6] = {0xFF, 0xC0, 0x80, 0x40, 0xAA, 0x80};
  // Tile rows are byte-aligned, two bytes each, so row r starts at byte 2 * r.
  auto tileBit = [](int r, int i) { return (tile[r * 2 + i / 8] >> (7 - i % 8)) & 1; };
  for (BYTE shift : {0, 5, 13, 30}) {
    HostBand(64, 8);
    ASSERT_EQ(AddImageDownload(10, 3, 6, tile, 5, 0, inst_), 0);
    // The third value is the right edge: 16 - 10 = 6 unused bits at the end of a tile row.
    PlacementBytes pl{0, 0, 6, 0, 0};
    ASSERT_EQ(AddImagePlaceItem(ctx_, ItemPosition{shift, 0, 2}, 5, pl, 2, 2, inst_), 1);
    // The whole band is checked, not just the tile's area, so stray pixels beside the tile fail
    // too. Shift 30 is the case that crosses a dword, with pixels 30 to 39.
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 64; ++x) {
        int want = (y >= 2 && y < 5 && x >= shift && x < shift + 10) ? tileBit(y - 2, x - shift) : 0;
        ASSERT_EQ(Bit(rs()->plane1, 2, x, y), want) << "shift " << int(shift) << " at " << x << "," << y;
      }
    // From the tile's second row on (a band further down the page).
    PlacementBytes later{1, 0, 6, 0, 0};
    // The placement's first value is the tile row to start from, so band row 6 must show tile row
    // 1.
    ASSERT_EQ(AddImagePlaceItem(ctx_, ItemPosition{shift, 0, 6}, 5, later, 2, 0, inst_), 1);
    for (LONG x = 0; x < 10; ++x) EXPECT_EQ(Bit(rs()->plane1, 2, shift + x, 6), tileBit(1, x));
    // An id with no download record draws nothing.
    ASSERT_EQ(AddImagePlaceItem(ctx_, ItemPosition{0, 0, 7}, 9, pl, 2, 0, inst_), 1);
    for (LONG x = 0; x < 64; ++x) EXPECT_EQ(Bit(rs()->plane1, 2, x, 7), 0);
    // The next shift builds a new band in the same two fields. Setting them to null keeps TearDown
    // from freeing them a second time after the last round.
    FreeBandContext(ctx_, inst_);
    ctx_ = nullptr;
    PGEEnd(inst_);
    inst_ = nullptr;
  }
}

TEST_F(Render, TwoPlaneRowsDrawTheirSecondPlaneData) {
  HostBand(64, 4);
  static const BYTE data[16] = {0xF0, 0, 0, 0, 0, 0, 0, 0x0F, 0x0F, 0, 0, 0, 0, 0, 0, 0xF0};
  ASSERT_EQ(AddRopItem(ctx_, 0xCC, inst_), 1);
  // The 16 bytes are the row's 8 bytes for the first plane followed by its 8 for the second.
  // Adding such a row also turns the one-plane band into a two-plane one.
  ASSERT_EQ(AddRowItem(ctx_, 2, ItemPosition{0, 0, 1}, data, 2, 16, inst_), 1);
  EXPECT_EQ(rs()->kind, 2);
  EXPECT_EQ(ctx_->twoLevel, 1);
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(rs()->plane1) + 8, data, 8), 0);
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(rs()->plane2) + 8, data + 8, 8), 0);
  // A one-plane row on a two-plane band goes to both planes.
  ASSERT_EQ(AddRowItem(ctx_, 1, ItemPosition{0, 0, 2}, data, 2, 8, inst_), 1);
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(rs()->plane2) + 16, data, 8), 0);
}

TEST_F(Render, EdgeCountsBeyondAUnitStayInsideTheBand) {
  // A one-dword band: edge counts past 31 are taken within the unit, so the
  // row cannot reach a unit the band does not have.
  HostBand(32, 2);
  static BYTE data[8];
  std::memset(data, 0xFF, sizeof data);
  ASSERT_EQ(AddRopItem(ctx_, 0x11, inst_), 1);
  ASSERT_EQ(AddEdgesItem(ctx_, 200, 250, inst_), 1);
  ASSERT_EQ(AddBlockItem(ctx_, 1, ItemPosition{31, 0, 0}, data, 1, 1, 8, inst_), 1);
  // The edges are reduced modulo 32 when they are stored: 200 becomes 8 and 250 becomes 26.
  EXPECT_EQ(rs()->leftEdge, 200 & 31);
  EXPECT_EQ(rs()->rightEdge, 250 & 31);
}
