// The print job, the engine instance and the page frame, checked on the bytes
// the spooler receives.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "win95/engine/tests/enginetest.h"

namespace {
// The names stand in strcmp order and the library test checks that, so a new one goes in its
// sorted place: "PGEEnd" before "PGEEndDoc", "PGEPutImageMask" before "PGEPutPDLBlock". The length
// is fixed at 48. Taking a name out without lowering it leaves a null pointer at the end, which
// then reaches strcmp and dlsym.
const char* const kExports[48] = {
    "PGEAbortDoc",  "PGEArcTo",          "PGEBezier3To",    "PGEBowPath",         "PGEClearClip",
    "PGEClearImageCache", "PGEClip",     "PGEClosePage",    "PGEClosePath",       "PGEDisposePage",
    "PGEDotPaint",  "PGEEllipsePath",    "PGEEnd",          "PGEEndDoc",          "PGEFanPath",
    "PGEFill",      "PGEInit",           "PGELinesTo",      "PGEMoveTo",          "PGENewPage",
    "PGENewPath",   "PGENextBand",       "PGEPassThrough",  "PGEPopGState",       "PGEPushGState",
    "PGEPutImage",  "PGEPutImageCache",  "PGEPutImageMask", "PGEPutPDLBlock",     "PGERectPath",
    "PGERoundRectPath", "PGEScanLines",  "PGESealedPath",   "PGESetColor",        "PGESetColorCorrection",
    "PGESetImageCache", "PGESetImageCacheInfo", "PGESetLineCap", "PGESetLineDash", "PGESetLineJoin",
    "PGESetLineWidth", "PGESetLogicalFunc", "PGESetLogicalFuncStroke", "PGESetMatrix", "PGESetMiterLimit",
    "PGESetScreen", "PGEStartDoc",       "PGEStroke"};
}  // namespace

TEST(PdlgenLibrary, ExportsTheFortyEightFunctionsByPlainName) {
  const char* dir = std::getenv("KRT_DRIVER_DIR");
  if (!dir) GTEST_SKIP() << "KRT_DRIVER_DIR not set";
  // RTLD_NOW binds undefined functions at load time, so a library that lacks one fails here with a
  // dlerror text rather than at some later call. RTLD_LOCAL keeps its symbols out of the lookups
  // of the rest of the process.
  void* lib = dlopen((std::string(dir) + "/libpdlgen95.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : kExports) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  EXPECT_TRUE(std::is_sorted(std::begin(kExports), std::end(kExports),
                             [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }));
  EXPECT_EQ(dlsym(lib, "OutputBand"), nullptr);  // internals stay inside
  dlclose(lib);
}

// Worked from the arguments: 4961 pixels are one more than 155 dwords hold, so a row takes 156.
// 7016 / 64 is 109.6, so there are 110 bands. A band is 156 * 4 * 64 = 39936 bytes, and the page
// is 110 whole bands, 4392960 bytes, with the last band counted in full although the page ends
// inside it.
TEST_F(EngineTest, InitSetsTheGeometry) {
  Init(4961, 7016, 64, 3);
  EXPECT_EQ(inst_->dwordsPerRow, 156);
  EXPECT_EQ(inst_->bandCount, 110);
  EXPECT_EQ(inst_->bandBytes, 39936);
  EXPECT_EQ(inst_->pageBytes, 4392960);
  EXPECT_EQ(inst_->cacheSlots, 32);
  EXPECT_EQ(inst_->cacheEnabled, 1);
  EXPECT_EQ(inst_->current, nullptr);
  EXPECT_EQ(inst_->mode, 3u);
}

// The cases sit on both sides of the limits: widths 1 and 65504 (2047 whole dwords) pass while 0
// and 65505 fail, band heights 1 and 255 pass while 0, 256 and -1 fail, and mode 4 and 0xFFFF pass
// while 5 and 0xFF00 fail. Each refused case changes one argument of an accepted geometry, so the
// failure can be put down to that argument.
TEST(EngineInit, RefusesGeometriesAndModesOutsideTheTable) {
  struct Case {
    LONG w, h;
    SHORT rows;
    WORD mode;
    bool ok;
  } cases[] = {
      {4960, 7016, 64, 0, true},       {4960, 7016, 64, 4, true},      {4960, 7016, 64, 0xFFFF, true},
      {65504, 1, 255, 0xFFFF, true},   {1, 1, 1, 1, true},             {4960, 7016, 0, 0xFFFF, false},
      {4960, 7016, 256, 0xFFFF, false}, {4960, 7016, -1, 0xFFFF, false}, {0, 7016, 64, 0xFFFF, false},
      {65505, 7016, 64, 0xFFFF, false}, {4960, 0, 64, 0xFFFF, false},   {4960, 7016, 64, 0xFF00, false},
      {4960, 7016, 64, 0xFF01, false}, {4960, 7016, 64, 5, false},      {4960, 7016, 64, 0x1234, false},
  };
  // Taken ahead of the loop, so a block left behind by a refused PGEInit or by PGEEnd shows up in
  // the count at the end.
  const LONG before = KrtGlobalLiveBlocks();
  for (const Case& c : cases) {
    PGEHANDLE h = PGEInit(c.w, c.h, c.rows, 600, 106, c.mode);
    EXPECT_EQ(h != nullptr, c.ok) << c.w << "x" << c.h << " rows " << c.rows << " mode " << c.mode;
    if (h) {
      EXPECT_EQ(PGEStatusOf(PGEEnd(h)), PGE_OK);
    }
  }
  EXPECT_EQ(KrtGlobalLiveBlocks(), before);
}

// Failing with the trigger at 1 and then at 2 stops PGEInit at two different points. In the later
// case it already holds memory, which it has to give back before it returns null.
TEST(EngineInit, AllocationFailureLeavesNothingBehind) {
  const LONG before = KrtGlobalLiveBlocks();
  for (LONG n = 1; n <= 2; ++n) {
    KrtGlobalFailAfter(n);
    EXPECT_EQ(PGEInit(4960, 7016, 64, 600, 106, 0xFFFF), nullptr);
    // Zero disarms the trigger, so that it can't go off in whatever allocates next.
    KrtGlobalFailAfter(0);
  }
  EXPECT_EQ(KrtGlobalLiveBlocks(), before);
}

// The order carries the meaning: the same calls are made before a job, during one and after it.
// The two refused PGEStartDoc calls must also leave no job open, or StartJob would meet the
// PGE_ERR_PARAM that a second start gets.
TEST_F(EngineTest, JobCallsWithoutAJobFailAndStaleHandlesAreRefused) {
  EXPECT_EQ(PGEStatusOf(PGEEndDoc(nullptr)), PGE_ERR_SPOOLER);
  EXPECT_EQ(PGEStatusOf(PGEAbortDoc(nullptr)), PGE_ERR_SPOOLER);
  EXPECT_EQ(PGEStatusOf(PGEStartDoc(1, "no such printer", "d", nullptr, nullptr)), PGE_ERR_SPOOLER);
  EXPECT_EQ(PGEStatusOf(PGEStartDoc(1, nullptr, "d", nullptr, nullptr)), PGE_ERR_SPOOLER);
  StartJob();
  EXPECT_EQ(PGEStatusOf(PGEStartDoc(0, kPrinter, "second", nullptr, nullptr)), PGE_ERR_PARAM);
  // A job is open here, so the refusals that follow come from the ended or null handle and not
  // from a missing job.
  PGEHANDLE h = PGEInit(64, 64, 8, 600, 106, 0xFFFF);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PGEStatusOf(PGEEnd(h)), PGE_OK);
  // The instance is gone: its handle is refused, not followed.
  EXPECT_EQ(PGEStatusOf(PGEEnd(h)), PGE_ERR_PARAM);
  EXPECT_EQ(PGEStatusOf(PGENewPage(0, h)), PGE_ERR_PARAM);
  EXPECT_EQ(PGEStatusOf(PGEClosePage(nullptr)), PGE_ERR_PARAM);
  EndJob();
  EXPECT_EQ(PGEStatusOf(PGEEndDoc(nullptr)), PGE_ERR_SPOOLER);
}

TEST(EngineInit, PageWithoutAJobCannotStart) {
  PGEHANDLE h = PGEInit(256, 256, 32, 600, 106, 0xFFFF);
  ASSERT_NE(h, nullptr);
  // Counted after PGEInit, so the instance's own blocks are included and the later comparison
  // covers just what the failed PGENewPage allocated.
  const LONG before = KrtGlobalLiveBlocks();
  EXPECT_EQ(PGEStatusOf(PGENewPage(0, h)), PGE_ERR_NOMEMORY);  // StartPagePrinter fails
  EXPECT_EQ(h->current, nullptr);
  EXPECT_EQ(KrtGlobalLiveBlocks(), before);
  EXPECT_EQ(PGEStatusOf(PGEEnd(h)), PGE_OK);
}

// The page is closed with success before the abort, so its bands have already been handed over,
// and the output must still be empty.
TEST_F(EngineTest, AbortedJobLeavesNoOutput) {
  StartJob();
  Init(256, 64, 32, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  DrawRect(0, 0, 100, 40);
  EXPECT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  EXPECT_EQ(PGEStatusOf(PGEAbortDoc(nullptr)), PGE_OK);
  // The job was ended by a direct PGEAbortDoc instead of EndJob, so the fixture's flag has to be
  // cleared by hand.
  jobOpen_ = false;
  EXPECT_TRUE(ReadAll(out_).empty());
}

// Band modes 0 and 1 are the ones the other tests open pages with; 2 is refused and leaves no
// current page. The null data pointer is tried after a page is open because without a page the
// same error code would come back and prove nothing about the pointer.
TEST_F(EngineTest, PageNeedsAValidBandModeAndAnOpenPage) {
  StartJob();
  Init(256, 256, 32, 0xFFFF);
  EXPECT_EQ(PGENewPage(2, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(inst_->current, nullptr);
  EXPECT_EQ(PGENextBand(1, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGEPassThrough(1, reinterpret_cast<const BYTE*>("x"), inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGEPutPDLBlock(1, reinterpret_cast<const BYTE*>("x"), nullptr, inst_), PGE_ERR_PARAM);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  EXPECT_EQ(PGENewPage(0, inst_), PGE_ERR_PARAM);  // one page at a time
  EXPECT_EQ(PGEPassThrough(3, nullptr, inst_), PGE_ERR_PARAM);
  EXPECT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  EndJob();
}

// A job of several pages comes out of the spooler with the bands each page
// holds, and the decoder rebuilds each page from them.
TEST_F(EngineTest, SeveralPagesComeOutAsTheirBands) {
  // 4960 pixels are exactly 155 dwords, so rows have no padding. The reference pages are made
  // bands * R = 7040 rows high, not 7016, to match the whole bands that the decoder rebuilds.
  const LONG W = 4960, H = 7016;
  const SHORT R = 64;
  StartJob();
  Init(W, H, R, 0xFFFF);
  const LONG bands = inst_->bandCount;
  std::vector<RefPage> refs(3);
  std::mt19937 rng(5);
  for (int p = 0; p < 3; ++p) {
    refs[p].Init(W, bands * R);
    ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
    if (p == 1) {
      // Blank page: only its last band goes out.
    } else {
      for (int k = 0; k < 40; ++k) {
        LONG x0 = static_cast<LONG>(rng() % (W - 10)), y0 = static_cast<LONG>(rng() % (H - 10));
        // The 1 added before the random part keeps each rectangle at least one pixel wide, and the
        // min clips it at the page edge; y1 works the same way.
        LONG x1 = std::min<LONG>(W, x0 + 1 + static_cast<LONG>(rng() % 900));
        LONG y1 = std::min<LONG>(H, y0 + 1 + static_cast<LONG>(rng() % 300));
        DrawRect(x0, y0, x1, y1, &refs[p]);
      }
    }
    ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  }
  End();
  auto items = Decode(EndJob());
  auto pages = krtdecode::SplitPagesByBandTop(items);
  ASSERT_EQ(pages.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    krtdecode::PageBitmap got;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeRasterPage(pages[p], &got, &err)) << err;
    ASSERT_EQ(got.bytesPerRow, refs[p].bytesPerRow);
    // Vectors compare equal only at equal sizes, so the decoded page is brought to the reference's
    // size, with white for any rows it lacks.
    got.bits.resize(refs[p].bits.size(), 0);
    EXPECT_TRUE(got.bits == refs[p].bits) << "page " << p;
    if (p == 1) {
      ASSERT_EQ(got.bands, 1u);
      // Band 109 of 110, so the single band of the blank page starts at row 6976.
      EXPECT_EQ(got.bandTops[0], (bands - 1) * R);
    }
  }
}

TEST_F(EngineTest, EmptyPageSendsOnlyItsLastBand) {
  StartJob();
  Init(4961, 7016, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  auto items = Decode(EndJob());
  EXPECT_EQ(BandTops(items), (std::vector<long long>{109 * 64}));
  // Blank and compressed: every row is only its end code.
  auto it = std::find_if(items.begin(), items.end(), [](const krtdecode::Item& i) { return i.name == "r{I"; });
  // An assertion, not an expectation, because the iterator is dereferenced below.
  ASSERT_NE(it, items.end());
  // Row 0 is one long repeat of zeros (FF, three extension bytes, 00, 80),
  // every other row only its end code.
  EXPECT_EQ(it->data.size(), 6u + 63u);
}

// Random bytes stand in for a band that compression can't shrink. The 155 * 4 * 64 = 39680 bytes
// fill band 3 completely, so the block sent must equal them byte for byte.
TEST_F(EngineTest, UncompressibleBandGoesOutAsTheBitImage) {
  StartJob();
  Init(4960, 7016, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  PageObject* page = Page();
  std::mt19937 rng(3);
  std::vector<uint8_t> noise(155 * 4 * 64);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  page->rop = 0xCC;  // source copy
  BandEntry* e = &page->bands[3];
  // The band's context must exist before an item is put into it; a band that hasn't been drawn on,
  // or that has gone out, may have none.
  ASSERT_EQ(EnsureBandContext(e, 3, page), 0);
  ASSERT_EQ(PutBlock(e, 1, 3 * 64, noise.data(), 0, 0, ItemPosition{0, 0, 0}, 155, 63,
                     static_cast<LONG>(noise.size()), page),
            0);
  ASSERT_EQ(PGENextBand(4, inst_), PGE_OK);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  auto items = Decode(EndJob());
  // GS 0X  GS 0bcI  GS 192Y  GS 39680;4960;64;0bi{I + 39680 bytes
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0].name, "X");
  EXPECT_EQ(items[1].name, "bcI");
  EXPECT_EQ(items[1].numbers, (std::vector<long long>{0}));
  EXPECT_EQ(items[2].name, "Y");
  // Band 3 starts at row 3 * 64 = 192.
  EXPECT_EQ(items[2].Num(0), 192);
  EXPECT_EQ(items[3].name, "bi{I");
  EXPECT_EQ(items[3].numbers, (std::vector<long long>{39680, 4960, 64, 0}));
  EXPECT_EQ(items[3].data, noise);
}

// Bands 3 and 5 are drawn and 4 is left alone. The dirty range spans 3 to 5, yet the tops at the
// end are 192 and 320 with no 256 between them, so a band inside the range without content is
// passed over.
TEST_F(EngineTest, BandModeZeroOutputsTheDirtyBands) {
  StartJob();
  Init(4960, 7016, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  DrawRect(0, 3 * 64, 64, 3 * 64 + 5);
  DrawRect(0, 5 * 64, 64, 5 * 64 + 5);
  EXPECT_EQ(Page()->dirtyFirst, 3);
  EXPECT_EQ(Page()->dirtyLast, 5);
  ASSERT_EQ(PGENextBand(10, inst_), PGE_OK);
  EXPECT_EQ(inst_->bandCounter, 1);
  // The literal is split after \x1D because a hex escape takes in all the hex digits that follow
  // it, and the zero would otherwise become part of it.
  EXPECT_EQ(std::string(inst_->output->headerText, inst_->output->headerLength), "\x1D" "0;0;1;10lbaI");
  EXPECT_EQ(Page()->bands[3].context, nullptr);
  EXPECT_EQ(Page()->dirtyFirst, kNoBand);
  // A range that ends at the last band prepares no header.
  DrawRect(0, 109 * 64, 64, 109 * 64 + 2);
  ASSERT_EQ(PGENextBand(1, inst_), PGE_OK);
  // The counter still stands at 1 from the previous call, which is how the test sees that no
  // header was prepared.
  EXPECT_EQ(inst_->bandCounter, 1);
  EXPECT_NE(Page()->bands[109].context, nullptr);  // the last band waits for the page end
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  EXPECT_EQ(BandTops(Decode(EndJob())), (std::vector<long long>{192, 320, 109 * 64}));
}

// A band goes out only if it is drawn while its window is current. Band 9 is drawn during window 0
// to 7 and is dropped by the call that moves the window to 8 to 15, although it lies inside the
// new one.
TEST_F(EngineTest, BandModeOneOutputsTheWindowAndDropsWhatLiesBeyond) {
  StartJob();
  Init(4960, 7016, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(1, inst_), PGE_OK);
  DrawRect(0, 0, 32, 1);  // before the first window: dropped by it
  ASSERT_EQ(PGENextBand(8, inst_), PGE_OK);
  EXPECT_EQ(Page()->windowFirst, 0);
  EXPECT_EQ(Page()->windowLast, 7);
  EXPECT_EQ(Page()->bands[0].context, nullptr);
  DrawRect(0, 2 * 64, 32, 2 * 64 + 1);
  DrawRect(0, 9 * 64, 32, 9 * 64 + 1);
  ASSERT_EQ(PGENextBand(8, inst_), PGE_OK);
  EXPECT_EQ(Page()->windowFirst, 8);
  EXPECT_EQ(Page()->windowLast, 15);
  EXPECT_EQ(Page()->bands[9].context, nullptr);
  // A window advanced past the page stays inside it.
  ASSERT_EQ(PGENextBand(30000, inst_), PGE_OK);
  // The window now starts past band 15 and reaches the page end, so band 100 lies in it and the
  // next call sends it.
  DrawRect(0, 100 * 64, 32, 100 * 64 + 1);
  ASSERT_EQ(PGENextBand(30000, inst_), PGE_OK);
  ASSERT_EQ(PGENextBand(30000, inst_), PGE_OK);
  // The end of the window is held at bandCount, 110, while band indexes stop at 109.
  EXPECT_EQ(Page()->windowLast, Page()->bandCount);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  // Band 2 at 128, band 100 at 6400, and the last band, which closing sends even when blank. Bands
  // 0 and 9 are absent because they were dropped.
  EXPECT_EQ(BandTops(Decode(EndJob())), (std::vector<long long>{128, 100 * 64, 109 * 64}));
}

// Blocks of several bytes wait in a queue in call order, while a single byte is written at once.
// "Z" therefore overtakes "abc", and "de" stays behind it.
TEST_F(EngineTest, PassThroughOfOneByteGoesAheadOfQueuedBlocks) {
  StartJob();
  Init(256, 64, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  EXPECT_EQ(PGEPassThrough(3, reinterpret_cast<const BYTE*>("abc"), inst_), PGE_OK);
  EXPECT_EQ(PGEPassThrough(1, reinterpret_cast<const BYTE*>("Z"), inst_), PGE_OK);
  EXPECT_EQ(PGEPassThrough(2, reinterpret_cast<const BYTE*>("de"), inst_), PGE_OK);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  auto bytes = EndJob();
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "Zabcde");
  EXPECT_EQ(bytes[6], 0x1D);  // then the band
}

// The first page puts band bytes into the job, and the second is left open so that its queue is
// still pending when the instance ends.
TEST_F(EngineTest, PassThroughQueueIsWrittenAtEnd) {
  StartJob();
  Init(256, 64, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  EXPECT_EQ(PGEPassThrough(4, reinterpret_cast<const BYTE*>("tail"), inst_), PGE_OK);
  // The next allocation fails, so the second block can't be queued. The call must report it and
  // leave "tail", queued earlier, intact; the last four bytes of the job show both.
  KrtGlobalFailAfter(1);
  EXPECT_EQ(PGEPassThrough(4, reinterpret_cast<const BYTE*>("lost"), inst_), PGE_ERR_BANDMEMORY);
  KrtGlobalFailAfter(0);
  End();  // disposes of the open page, then writes the queue
  auto bytes = EndJob();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "tail");
}

// The PDL block flushes the queue, writes the header and then its own bytes. The third argument,
// 15 characters and a terminator, doesn't appear in the output. Disposing of the page instead of
// closing it keeps bands out of the job, so the whole output can be compared as one string.
TEST_F(EngineTest, PdlBlockFollowsTheQueueAndHeaderAndReopensEveryBand) {
  StartJob();
  Init(512, 640, 64, 0);  // display-list printer type 0
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  EXPECT_EQ(PGEPassThrough(2, reinterpret_cast<const BYTE*>("qq"), inst_), PGE_OK);
  EXPECT_EQ(PGEPutPDLBlock(3, reinterpret_cast<const BYTE*>("PDL"), "sixteen bytes..", inst_), PGE_OK);
  for (LONG b = 0; b < Page()->bandCount; ++b) {
    ASSERT_NE(Page()->bands[b].context, nullptr) << b;
    EXPECT_EQ(Page()->bands[b].context->keepList, 1);
  }
  EXPECT_EQ(Page()->activeBand, -1);
  ASSERT_EQ(PGEDisposePage(inst_), PGE_OK);
  End();
  auto bytes = EndJob();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "qq\x1D" "0;0;1;10lbaIPDL");
}

// Rows 70 to 89 lie in band 1, and band 9 is the last of 640 / 64 = 10. PGENextBand holds the last
// band back for the page end, but here it has to go out ahead of the PDL bytes.
TEST_F(EngineTest, PdlBlockOutputsTheDrawnBandsFirst) {
  StartJob();
  Init(512, 640, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  DrawRect(0, 70, 40, 90);
  DrawRect(0, 9 * 64, 40, 9 * 64 + 3);  // the last band too
  EXPECT_EQ(PGEPutPDLBlock(3, reinterpret_cast<const BYTE*>("PDL"), nullptr, inst_), PGE_OK);
  // Band 1 has been drawn on, so -1 shows that its remembered raster operation was reset.
  EXPECT_EQ(Page()->bands[1].lastRop, -1);
  ASSERT_EQ(PGEDisposePage(inst_), PGE_OK);
  End();
  auto items = Decode(EndJob());
  EXPECT_EQ(BandTops(items), (std::vector<long long>{64, 9 * 64}));
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back().kind, krtdecode::Kind::Bytes);
  EXPECT_EQ(std::string(items.back().data.end() - 3, items.back().data.end()), "PDL");
}

TEST_F(EngineTest, DisposedPageSendsNothing) {
  StartJob();
  Init(512, 640, 64, 0xFFFF);
  // Counted after Init, so the instance's blocks are in both figures and the difference is the
  // page alone.
  const LONG before = KrtGlobalLiveBlocks();
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  DrawRect(0, 0, 500, 600);
  ASSERT_EQ(PGEDisposePage(inst_), PGE_OK);
  EXPECT_EQ(KrtGlobalLiveBlocks(), before);
  End();
  // Closing would have sent at least the last band; disposing sends not even that.
  EXPECT_TRUE(EndJob().empty());
}

TEST_F(EngineTest, EndWithAPageOpenDisposesOfIt) {
  StartJob();
  // Counted before Init, unlike in the disposal test, because End has to free the instance as well
  // as its open page.
  const LONG before = KrtGlobalLiveBlocks();
  Init(512, 640, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  DrawRect(0, 0, 500, 600);
  End();
  EXPECT_EQ(KrtGlobalLiveBlocks(), before);
  EXPECT_TRUE(EndJob().empty());
}

TEST_F(EngineTest, FailedWriteIsReportedAndLatched) {
  StartJob();
  Init(512, 640, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  DrawRect(0, 0, 100, 100);
  // Makes the next write fail. From then on calls that would write report the spooler error, but
  // the page is still taken down: PGENewPage succeeds after the failed close, which it couldn't
  // with a page open.
  KrtSpoolerFailWriteAfter(1);
  EXPECT_EQ(PGENextBand(2, inst_), PGE_ERR_SPOOLER);
  EXPECT_EQ(PGEClosePage(inst_), PGE_ERR_SPOOLER);  // latched: nothing more is sent
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  EXPECT_EQ(PGEPassThrough(1, reinterpret_cast<const BYTE*>("x"), inst_), PGE_ERR_SPOOLER);
  EXPECT_EQ(PGEDisposePage(inst_), PGE_OK);  // writes nothing
  End();
  // The job lost bytes: its end fails too, and nothing is delivered.
  EXPECT_EQ(PGEStatusOf(PGEEndDoc(nullptr)), PGE_ERR_SPOOLER);
  // The failed PGEEndDoc leaves the job in place, so it still has to be aborted.
  EXPECT_EQ(PGEStatusOf(PGEAbortDoc(nullptr)), PGE_OK);
  jobOpen_ = false;
  EXPECT_TRUE(ReadAll(out_).empty());
}

TEST_F(EngineTest, ShortWritesAreCompleted) {
  StartJob();
  Init(512, 640, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  RefPage ref;
  ref.Init(512, 640);
  DrawRect(3, 5, 400, 300, &ref);
  // Writes are now accepted in small pieces, so the engine must go on from where each one stopped.
  // A lost or repeated piece would upset the decoded page. The limit is lifted again before the
  // job ends.
  KrtSpoolerSetShortWrite(7);
  EXPECT_EQ(PGEClosePage(inst_), PGE_OK);
  KrtSpoolerSetShortWrite(0);
  End();
  krtdecode::PageBitmap got;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeRasterPage(Decode(EndJob()), &got, &err)) << err;
  EXPECT_TRUE(got.bits == ref.bits);
}

// A band with two-level content still goes out: plane 1 carries levels 2 and
// 3, the ones that print black.
TEST_F(EngineTest, TwoLevelBandIsSentAsPlaneOne) {
  StartJob();
  Init(64, 64, 32, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  PageObject* page = Page();
  page->rop = 0xCC;
  // Two planes of 8 bytes each for one 64-pixel row. In the first byte plane 1 is F0 and plane 2
  // is FF, so pixels 0 to 3 are level 3 and print, while pixels 4 to 7 are level 1 and stay white.
  static const BYTE data[16] = {0xF0, 0x0F, 0xAA, 0x55, 1, 2, 3, 4, 0xFF, 0xFF, 0, 0, 9, 9, 9, 9};
  BandEntry* e = &page->bands[0];
  ASSERT_EQ(EnsureBandContext(e, 0, page), 0);
  ASSERT_EQ(PutRow(e, 2, 0, data, 0, 0, ItemPosition{0, 0, 5}, 2, 16, page), 0);
  EXPECT_EQ(e->context->twoLevel, 1);
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  krtdecode::PageBitmap got;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeRasterPage(Decode(EndJob()), &got, &err)) << err;
  // Band 0 with the row, and band 1, which is blank but goes out as the last band.
  ASSERT_EQ(got.bands, 2u);
  ASSERT_EQ(got.bytesPerRow, 8u);
  // Row 5 at 8 bytes per row is bytes 40 to 47, and they must equal the first plane alone.
  EXPECT_EQ(std::vector<BYTE>(got.bits.begin() + 5 * 8, got.bits.begin() + 6 * 8),
            std::vector<BYTE>(data, data + 8));
}

// Rows drawn at every shift through row items land where the model says.
TEST_F(EngineTest, ShiftedRowsReachThePageAtTheirPixels) {
  const LONG W = 640, H = 256;
  StartJob();
  Init(W, H, 64, 0xFFFF);
  ASSERT_EQ(PGENewPage(0, inst_), PGE_OK);
  PageObject* page = Page();
  page->rop = 0xCC;
  RefPage ref;
  ref.Init(W, H);
  std::mt19937 rng(21);
  // Holds each source row until the page is closed. When the outer vector grows, it moves the
  // inner ones without moving their buffers, so pointers already passed to PutRow stay valid.
  std::vector<std::vector<BYTE>> keep;
  for (LONG y = 0; y < H; ++y) {
    // A source row of n dwords placed at pixel x, its first L and last R
    // pixels left out.
    const LONG n = 1 + static_cast<LONG>(rng() % 6);
    // At least 32, so that x - L, with L at most 31, can't go below zero. The upper end keeps the
    // unclipped source row inside the 640 pixels.
    const LONG x = 32 + static_cast<LONG>(rng() % (W - 32 * n - 64));
    const LONG L = static_cast<LONG>(rng() % 32), R = static_cast<LONG>(rng() % 32);
    // One dword has 32 pixels, so nothing would be left to draw; the row stays white on the page
    // and in the reference.
    if (n == 1 && L + R > 31) continue;
    keep.emplace_back(static_cast<size_t>(n) * 4);
    for (auto& b : keep.back()) b = static_cast<BYTE>(rng());
    const BYTE* src = keep.back().data();
    // The first kept pixel lands on x: the item's column and shift follow.
    const LONG first = x;  // page pixel of source pixel L
    // The dword in which source pixel 0 would land; s is its bit offset there, 0 to 31.
    const LONG column = (first - L) >= 0 ? (first - L) / 32 : 0;
    LONG s = first - L - column * 32;
    ASSERT_GE(s, 0);
    ASSERT_LT(s, 32);
    LONG col = column;
    // With x = 70 and L = 10, pixel 0 would land on 60, so column is 1 and s is 28. L + s = 38
    // passes the dword's end, and the item must name column 2, where pixel 70 lies. With L = 3 the
    // start is 67, column is already 2 and nothing is added.
    if (L + s >= 32) col += 1;  // the pointer addresses the unit of the first pixel
    const LONG band = y / 64;
    BandEntry* e = &page->bands[band];
    ASSERT_EQ(EnsureBandContext(e, band, page), 0);
    ASSERT_EQ(PutRow(e, 1, band * 64, src, static_cast<BYTE>(L), static_cast<BYTE>(R),
                     ItemPosition{static_cast<BYTE>(s), static_cast<WORD>(col), static_cast<BYTE>(y % 64)},
                     static_cast<WORD>(n), n * 4, page),
              0);
    // The model goes by single pixels, highest bit first: source pixel p lands on x + p - L, and
    // the R pixels at the end are left out. It uses neither column nor shift, so an error in those
    // can't cancel out.
    for (LONG p = L; p <= 32 * n - 1 - R; ++p) {
      if ((src[p / 8] >> (7 - p % 8)) & 1) ref.Ink(x + p - L, y, x + p - L + 1, y + 1);
    }
  }
  ASSERT_EQ(PGEClosePage(inst_), PGE_OK);
  End();
  krtdecode::PageBitmap got;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeRasterPage(Decode(EndJob()), &got, &err)) << err;
  got.bits.resize(ref.bits.size(), 0);
  EXPECT_TRUE(got.bits == ref.bits);
}
