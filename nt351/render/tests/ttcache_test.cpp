// TrueType glyph download cache: its sizing at the document's start, the
// cell numbers, the use list with its evictions, the download forms, and the
// two glyph writers fed with the string and font objects the engine makes
// from a text request, checked on the bytes as the test decoder reads them
// back and against the page the engine draws itself.
#include "nt351/render/core/ttcache.h"

#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/gdi/engsurf.h"
#include "platform/gdi/ttfont.h"

namespace {

// The write hook carries no context of the caller's, so Capture finds the running test's buffer
// through this pointer. SetUp aims it at the fixture's string and TearDown clears it, so the hook
// must not be left installed past TearDown.
std::string* g_out = nullptr;
// Stands in for WritePrinter: it appends the bytes by count, so zeros inside glyph data survive,
// and reports a full write.
BOOL Capture(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  g_out->append(static_cast<const char*>(buf), n);
  *written = n;
  return TRUE;
}

// Kept as a string of its own so that + can join it to the text after it. Written into one literal
// with a digit behind it, as in "\x1d0", the hex escape would swallow the digit.
const std::string kGS = "\x1d";

// Model 1 at 600 dpi on A4 with 4096 KB, download on.
void Model1A4(PQVPDEV351 p) {
  p->page.xRes = p->page.yRes = 600;
  p->page.resShift = 0;
  p->page.printWidth = 4760;
  p->page.printHeight = 6816;
  p->caps.caps1 = QV_CAP_COMPRESS | QV_CAP_TT_RESERVE_BLOCKS;
  p->job.ttDownload = 1;
  p->printerMemKB = p->modelMemKB = 4096;
  p->ttCacheKind = 2;
}

// Takes a copy of the memory figures, so a test that changes the pdev afterwards must build a new
// one before asking for a budget. An overlay of -1 leaves the budget whole.
QVTTSIZING Sizing(PQVPDEV351 p, LONG overlay = -1) {
  return QVTTSIZING{p->printerMemKB, p->modelMemKB, p->ttCacheKind, overlay};
}

// Each test drives the cache or a writer on a fresh test pdev and reads the printer bytes back
// with Flush. Bytes pass from the channel through the Capture hook into out, and string objects
// made by Text stay alive until TearDown, so glyph pointers taken from them hold for the whole
// test.
class TTCache : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    Model1A4(pdev);
    g_out = &out;
    g_pfnQVWritePrinter = Capture;
  }
  void TearDown() override {
    // The batch size is a setting of the engine and not of one string, so a test that changed it
    // would otherwise alter the enumeration in later tests.
    KrtEngSetStrObjBatch(0);
    for (STROBJ* s : strs) KrtEngFreeStrObj(s);
    // The real writer goes back in before g_out is cleared; the other way round, a write in
    // between would make Capture follow a null pointer.
    g_pfnQVWritePrinter = WritePrinter;
    g_out = nullptr;
    QVFreeTestPDev(pdev);
  }
  QVDEV* Dev() { return QVDevice(pdev); }
  // A cache of n slots and budget bytes, empty.
  void Cache(LONG n, LONG budget) {
    // Builds the table by hand instead of through QVTTSetUpCache, so a test can pick a slot count
    // and budget that no page would give. The old table is freed first, which allows several calls
    // in one test. The use counters are not set here, so an empty start relies on QVTTFreeCache
    // having reset them.
    QVTTFreeCache(&pdev->tt);
    pdev->tt.entryCount = n;
    pdev->tt.budget = budget;
    // The block is moveable, so the table pointer comes from GlobalLock and the handle is kept for
    // freeing. The 40 bytes on top also mean that a cache of 0 slots still gets a real block to
    // lock.
    pdev->tt.hTable = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(n) * sizeof(QVTTCASHENTRY) + 40);
    pdev->tt.pTable = static_cast<QVTTCASHENTRY*>(GlobalLock(pdev->tt.hTable));
    // -1 marks an empty use list. The 0 of cleared memory would name slot 0 as its head.
    pdev->tt.head = -1;
  }
  std::string Flush() {
    // Bytes may still wait in the channel's buffer, so it is emptied into out first. Clearing out
    // afterwards makes each call return just what was sent since the last one; tests also call it
    // bare to drop output they don't check.
    QVFlushChnl(&pdev->chnl);
    std::string s = out;
    out.clear();
    return s;
  }
  // The engine's objects for a text request.
  STROBJ* Text(LONG x, LONG y, LONG em, const char16_t* face, const std::u16string& text, FONTOBJ** pfo,
               LONG weight = FW_NORMAL, LONG escapement = 0) {
    KrtDrawOp op = TextOp(x, y, em, face, text, weight, escapement);
    STROBJ* s = KrtEngTextStrObj(op, POINTL{0, 0}, pfo);
    EXPECT_NE(s, nullptr);
    if (s) strs.push_back(s);
    return s;
  }
  static KrtDrawOp TextOp(LONG x, LONG y, LONG em, const char16_t* face, const std::u16string& text,
                          LONG weight = FW_NORMAL, LONG escapement = 0) {
    KrtDrawOp op;
    op.kind = KRT_DRAW_TEXT;
    op.x = x;
    op.y = y;
    op.text = text;
    // A negative height asks GDI for the em size itself; a positive one would be taken as the cell
    // height, which includes the internal leading.
    op.lf.lfHeight = -em;
    op.lf.lfWeight = weight;
    op.lf.lfEscapement = escapement;
    // Stops one short of LF_FACESIZE to leave the last place for the terminator.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) op.lf.lfFaceName[i] = face[i];
    // A box that holds every glyph, so the engine clips none of them.
    const LONG reach = em * (2 + static_cast<LONG>(text.size()));
    // The box reaches out on both sides of the start point because turned text can run in any
    // direction. For "AA" at em 40 the reach is 40 * (2 + 2) = 160, so from x = 100 it spans -60
    // to 260.
    op.rect = RECTL{x - reach, y - reach, x + reach, y + reach};
    return op;
  }
  // Glyph positions of the string (enumerated when it has no array).
  static std::vector<GLYPHPOS> Glyphs(STROBJ* s) {
    std::vector<GLYPHPOS> v;
    // Rewinds the string, so it can be read here even if it was enumerated before.
    STROBJ_vEnumStart(s);
    ULONG c = 0;
    PGLYPHPOS pg = nullptr;
    BOOL more;
    // The last batch arrives together with the FALSE return, so the glyphs are taken before the
    // result is tested. A loop that tested first would lose them, such as the tenth glyph of ten
    // in batches of three.
    do {
      more = STROBJ_bEnum(s, &c, &pg);
      for (ULONG i = 0; i < c; ++i) v.push_back(pg[i]);
    } while (more);
    return v;
  }
  static size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    // Searching on from at + 1 counts overlapping matches too.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
  PQVPDEV351 pdev = nullptr;
  std::string out;
  std::vector<STROBJ*> strs;
};

// --- Sizing -----------------------------------------------------------------------

TEST_F(TTCache, SizingOfModel1At600DpiOnA4) {
  QVTTSIZING sz = Sizing(pdev);
  EXPECT_EQ(QVTTBudget(Dev(), &sz), 204800);
  ASSERT_TRUE(QVTTSetUpCache(Dev(), &sz));
  EXPECT_EQ(pdev->tt.budget, 204800);
  // 204800 / 704 bytes a cell gives 290, and the 2 kept back leave 288.
  EXPECT_EQ(pdev->tt.entryCount, 288);
  EXPECT_EQ(pdev->tt.head, -1);
  EXPECT_NE(pdev->tt.pTable, nullptr);
  EXPECT_EQ(pdev->job.ttDownload, 1);
  QVTTFreeCache(&pdev->tt);
  EXPECT_EQ(pdev->tt.hTable, nullptr);
  EXPECT_EQ(pdev->tt.pTable, nullptr);
}

TEST_F(TTCache, BudgetClampsAndCounts) {
  // The counts follow from the budget: at shift 0 a cell takes 704 bytes, so 1638400 / 704 = 2327,
  // less 2, is 2325. At shift 1 the figures fit a quarter of that, 176 bytes: 51200 / 176 = 290,
  // less 2, is 288.
  const struct {
    LONG shift;
    LONG w, h;
    DWORD installed, model;
    LONG budget, n;
  } cases[] = {
      {1, 2380, 3408, 4096, 4096, 409600, 2325},    // 300 dpi: at most 409600
      {1, 2380, 3408, 512, 4096, 51200, 288},       // 300 dpi: at least 51200
      {0, 4760, 6816, 65536, 4096, 1638400, 2325},  // 600 dpi: at most 1638400
      {0, 4760, 6816, 2048, 2048, 102400, 143},     // 600 dpi, small standard memory: at least 102400
  };
  for (const auto& c : cases) {
    pdev->page.resShift = c.shift;
    pdev->page.printWidth = c.w;
    pdev->page.printHeight = c.h;
    pdev->printerMemKB = c.installed;
    pdev->modelMemKB = c.model;
    QVTTSIZING sz = Sizing(pdev);
    EXPECT_EQ(QVTTBudget(Dev(), &sz), c.budget) << c.installed << " KB at shift " << c.shift;
    EXPECT_EQ(QVTTEntryCount(&pdev->page, c.budget), c.n) << c.installed << " KB at shift " << c.shift;
  }
}

// The memory beyond the model's standard memory keeps a reserve in steps;
// each case is one KB below a step and at it, on a page that keeps the
// budget inside the clamps.
TEST_F(TTCache, ReserveSteps) {
  // Crossing a step lowers the budget although the printer has one KB more. The first two steps
  // cost 163499 bytes each (1000101 - 836602), the third about twice and the fourth about four
  // times as much. The heights put the value below each step near 1000000, so neither clamp hides
  // the drop.
  const struct {
    DWORD extraKB;
    LONG h;
    LONG below, at;
  } cases[] = {{3072, 3882, 1000101, 836602},
               {7168, 7585, 1000029, 836530},
               {15360, 15482, 1000058, 672720},
               {31744, 31276, 1000117, 345098}};
  pdev->page.printWidth = 8000;
  for (const auto& c : cases) {
    pdev->page.printHeight = c.h;
    pdev->printerMemKB = 4096 + c.extraKB - 1;
    QVTTSIZING sz = Sizing(pdev);
    EXPECT_EQ(QVTTBudget(Dev(), &sz), c.below) << c.extraKB;
    pdev->printerMemKB = 4096 + c.extraKB;
    sz = Sizing(pdev);
    EXPECT_EQ(QVTTBudget(Dev(), &sz), c.at) << c.extraKB;
  }
}

TEST_F(TTCache, OtherBudgetForms) {
  // 3072 KB over the standard memory is exactly the first reserve step. The result stays just
  // under the 1638400 cap, so it still shows the effect of the capability bit.
  pdev->printerMemKB = 8192 + 3072;
  pdev->modelMemKB = 8192;
  pdev->caps.caps1 = QV_CAP_TT_HALF_RESERVE;
  QVTTSIZING sz = Sizing(pdev);
  EXPECT_EQ(QVTTBudget(Dev(), &sz), 1623221);
  // Installed and standard memory are equal here, so no extra memory enters the result.
  pdev->printerMemKB = 8192;
  pdev->caps.caps1 = 0;
  sz = Sizing(pdev);
  EXPECT_EQ(QVTTBudget(Dev(), &sz), 885122);
  pdev->ttCacheKind = 1;  // the installed memory itself
  sz = Sizing(pdev);
  // 8388608 bytes, well over the 1638400 that caps the other kind: the clamps do not apply to kind
  // 1.
  EXPECT_EQ(QVTTBudget(Dev(), &sz), 8192 * 1024);
}

TEST_F(TTCache, OverlayTakenOffTheBudgetOrTooLarge) {
  // 70400 is exactly 100 cells of 704 bytes. The 134400 left give 190 cells, less 2, so 188.
  QVTTSIZING sz = Sizing(pdev, 70400);
  ASSERT_TRUE(QVTTSetUpCache(Dev(), &sz));
  EXPECT_EQ(pdev->tt.budget, 204800 - 70400);
  EXPECT_EQ(pdev->tt.entryCount, (204800 - 70400) / 704 - 2);
  EXPECT_EQ(pdev->ovl.ovlTooLarge, 0);
  // One byte over the whole budget. The set-up still succeeds: the overlay is flagged as too large
  // and nothing is taken off for it, so the cache gets its full size.
  sz = Sizing(pdev, 204801);
  ASSERT_TRUE(QVTTSetUpCache(Dev(), &sz));
  EXPECT_EQ(pdev->ovl.ovlTooLarge, 1);
  EXPECT_EQ(pdev->tt.budget, 204800);
  EXPECT_EQ(pdev->tt.entryCount, 288);
}

// No cell fits, or no table: the document prints its glyphs as images and
// its page set-up announces no cells.
TEST_F(TTCache, DownloadOffWhenTheCacheCannotBeHad) {
  QVTTSIZING sz = Sizing(pdev, 204800 - 2000);  // 2 cells of 704 bytes, less the 2 kept back
  EXPECT_FALSE(QVTTSetUpCache(Dev(), &sz));
  EXPECT_EQ(pdev->job.ttDownload, 0);
  EXPECT_EQ(pdev->tt.pTable, nullptr);

  // The failure above cleared the flag. It has to be set again, or the check for 0 below would
  // pass without the second failure doing anything.
  pdev->job.ttDownload = 1;
  sz = Sizing(pdev);
  // Makes the table allocation fail. The result is stored and the failure switched off before any
  // check runs, so that it reaches nothing but the set-up.
  KrtGlobalFailAfter(1);
  const BOOL ok = QVTTSetUpCache(Dev(), &sz);
  KrtGlobalFailAfter(0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(pdev->job.ttDownload, 0);
  EXPECT_EQ(pdev->tt.hTable, nullptr);
}

// --- Cells ------------------------------------------------------------------------

TEST(TTCells, ReservedNumbersAreSkipped) {
  // A slot equal to 1010 or 1020 gets a number from beyond the slots: of 1500 slots, 1010 becomes
  // 1500 and 1020 becomes 1501. That number must avoid the reserved ones as well: with 1020 slots,
  // 1020 itself is barred and slot 1010 becomes 1021. Other slots, such as 1009, keep their
  // number.
  const struct {
    LONG n, slot, cell;
  } cases[] = {{1500, 1010, 1500}, {1500, 1020, 1501}, {1500, 1009, 1009}, {1011, 1010, 1012},
               {1020, 1010, 1021}, {1015, 1010, 1015}, {1021, 1020, 1022}, {288, 0, 0}};
  for (const auto& c : cases) {
    // The renumbering works from the slot count alone, so no table is needed.
    QVTTCACHE tt{};
    tt.entryCount = c.n;
    EXPECT_EQ(QVChangeCashNo(&tt, c.slot), c.cell) << c.n << " " << c.slot;
  }
  // The declared count has to lie above the highest cell number in use, so from 1010 slots on it
  // exceeds the slot count.
  EXPECT_EQ(QVTTDeclaredCells(1009), 1009);
  EXPECT_EQ(QVTTDeclaredCells(1010), 1012);
  EXPECT_EQ(QVTTDeclaredCells(1019), 1021);
  EXPECT_EQ(QVTTDeclaredCells(1020), 1023);
}

// Every slot of caches around the reserved numbers downloaded once: the
// decoder takes each cell only below the declared count, never 1010 or 1020
// and never twice.
TEST_F(TTCache, FullCachesAroundTheReservedCellsStayInsideTheDeclaredCount) {
  const BYTE bits[2] = {0xF0, 0x0F};
  for (LONG n : {1010L, 1011L, 1019L, 1020L, 1021L}) {
    // The budget is out of reach, so the slot count is the only limit and nothing is evicted.
    Cache(n, 0x7FFFFFFF);
    // The declaration has to come before the downloads, because the decoder checks every cell
    // number against it.
    QVPrintChnl(&pdev->chnl, GS "%dibI", static_cast<INT>(QVTTDeclaredCells(n)));
    // Distinct glyph handles in an empty cache take the slots in order, so the slot returned
    // equals g.
    for (LONG g = 0; g < n; ++g)
      ASSERT_EQ(QVTTLinkToTable(Dev(), 1, static_cast<DWORD>(g), bits, 1, 8, 2, 2, FALSE), g);
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    qvtest::DecodeJob(Flush(), &items, &pages, true);
    size_t downloads = 0;
    for (const auto& it : items) downloads += it.name == "db{I";
    EXPECT_EQ(downloads, static_cast<size_t>(n));
  }
}

// --- The use list -------------------------------------------------------------------

TEST_F(TTCache, FullCacheDeletesFromTheLeastRecentlyUsedEnd) {
  const BYTE bits[4] = {0x80, 0x80, 0x80, 0x80};
  // Three slots: glyphs 0, 1, 2, then 0 used again, then 3 needs a slot.
  Cache(3, 1000);
  for (DWORD g = 0; g < 3; ++g) QVTTLinkToTable(Dev(), 7, g, bits, 1, 1, 4, 4, FALSE);
  // -2 is neither a slot nor the -1 that ends the list, so a value the search left untouched would
  // show.
  LONG prev = -2, slot = -2;
  ASSERT_EQ(QVTTSearchInCashTable(&pdev->tt, 0, 7, &prev, &slot), 1);
  EXPECT_EQ(slot, 0);
  // The list runs from the most recently used: 2, 1, 0. The slot before 0 is therefore 1, and
  // QVTTReviseLink needs that neighbour to unlink slot 0. Afterwards the order is 0, 2, 1, which
  // puts glyph 1 last and makes it the one to go.
  EXPECT_EQ(prev, 1);
  QVTTReviseLink(&pdev->tt, prev, slot);
  Flush();
  EXPECT_EQ(QVTTLinkToTable(Dev(), 7, 3, bits, 1, 1, 4, 4, FALSE), 1);  // glyph 1's slot
  // The deletion, a download of size zero, must precede the new glyph, since both name cell 1. The
  // fields are byte count, cell, width and height: 4 bytes into cell 1 for a glyph 1 wide and 4
  // high.
  EXPECT_EQ(Flush(), kGS + "0;1;0;0;0db{I" + kGS + "4;1;1;4;0db{I" + std::string(4, '\x80'));
  EXPECT_EQ(QVTTSearchInCashTable(&pdev->tt, 1, 7, &prev, &slot), 0);

  // The budget: 40 + 40 in use of 100; a glyph of 40 needs one deleted, a
  // glyph of 90 both that are left.
  Cache(10, 100);
  std::vector<BYTE> big(90, 0x55);
  QVTTLinkToTable(Dev(), 7, 10, big.data(), 1, 8, 40, 40, FALSE);
  QVTTLinkToTable(Dev(), 7, 11, big.data(), 1, 8, 40, 40, FALSE);
  Flush();
  // 40 + 40 + 40 exceeds 100, so glyph 10, the oldest, is dropped. Its slot 0 is taken again
  // although slots 2 to 9 were not used yet.
  EXPECT_EQ(QVTTLinkToTable(Dev(), 7, 12, big.data(), 1, 8, 40, 40, FALSE), 0);
  std::string s = Flush();
  // rfind with position 0 matches at the start or not at all, so this checks that the output
  // begins with the deletion.
  EXPECT_EQ(s.rfind(kGS + "0;0;0;0;0db{I", 0), 0u);
  EXPECT_EQ(Count(s, "0;0;0;0;0db{I"), 1u);
  EXPECT_EQ(QVTTLinkToTable(Dev(), 7, 13, big.data(), 1, 8, 90, 90, FALSE), 0);
  s = Flush();
  // Glyph 11 in slot 1 is now older than glyph 12 in slot 0, so cell 1 goes first. That leaves 40
  // + 90 = 130, still over 100, so cell 0 follows, and the new glyph lands there.
  EXPECT_EQ(s.rfind(kGS + "0;1;0;0;0db{I" + kGS + "0;0;0;0;0db{I" + kGS + "90;0;8;90;0db{I", 0), 0u);
  EXPECT_EQ(pdev->tt.entriesInUse, 1);
  EXPECT_EQ(pdev->tt.bytesInUse, 90);
}

// A glyph that could not fit into the empty cache takes nothing from it.
TEST_F(TTCache, GlyphThatNeverFitsEvictsNothing) {
  const BYTE bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  Cache(4, 100);
  QVTTLinkToTable(Dev(), 7, 1, bits, 1, 8, 4, 4, FALSE);
  Flush();
  std::vector<BYTE> huge(100, 0xFF);
  // 100 bytes against a budget of 100 is already refused, while 90 fitted in the test above. The
  // check must come before any eviction, or the cache would be emptied for nothing.
  EXPECT_EQ(QVTTLinkToTable(Dev(), 7, 2, huge.data(), 1, 8, 100, 100, FALSE), -1);
  EXPECT_EQ(Flush(), "");
  EXPECT_EQ(pdev->tt.entriesInUse, 1);
  // With no slots at all even a small glyph is refused.
  Cache(0, 100);
  EXPECT_EQ(QVTTLinkToTable(Dev(), 7, 2, bits, 1, 8, 4, 4, FALSE), -1);
}

TEST_F(TTCache, OddDownloadsArePaddedUnlessTheModelSaysNot) {
  const BYTE bits[3] = {0xE0, 0xA0, 0xE0};
  Cache(4, 1000);
  QVTTLinkToTable(Dev(), 7, 1, bits, 1, 3, 3, 3, FALSE);
  // The byte count in the command includes the fill byte: 3 rows of one byte go out as 4. The zero
  // has to be built by length, because a literal would end at it.
  EXPECT_EQ(Flush(), kGS + "4;0;3;3;0db{I" + std::string("\xE0\xA0\xE0", 3) + std::string(1, '\0'));
  pdev->caps.caps1 |= QV_CAP_NO_FILL_BYTE;
  QVTTLinkToTable(Dev(), 7, 2, bits, 1, 3, 3, 3, FALSE);
  EXPECT_EQ(Flush(), kGS + "3;1;3;3;0db{I" + std::string("\xE0\xA0\xE0", 3));
}

// Large glyphs (192 pixels per 300 dpi of the resolution fields) go out
// run-length coded when the model compresses glyphs; the decoder gets the
// same cell back.
TEST_F(TTCache, CompressionThreshold) {
  // One side at the limit is enough: 192 x 8 and 8 x 192 are both coded, 191 x 191 is not. At 600
  // dpi the limit doubles to 384, and the bitmap-only bit turns coding off for glyphs.
  const struct {
    LONG res, w, h;
    DWORD caps;
    BOOL compressed;
  } cases[] = {
      {300, 191, 191, QV_CAP_COMPRESS, FALSE},
      {300, 192, 8, QV_CAP_COMPRESS, TRUE},
      {300, 8, 192, QV_CAP_COMPRESS, TRUE},
      {600, 383, 383, QV_CAP_COMPRESS, FALSE},
      {600, 384, 8, QV_CAP_COMPRESS, TRUE},
      {600, 384, 8, 0, FALSE},
      {600, 384, 8, QV_CAP_COMPRESS | QV_CAP_COMPRESS_BITMAP_ONLY, FALSE},
  };
  for (const auto& c : cases) {
    pdev->page.xRes = pdev->page.yRes = c.res;
    pdev->caps.caps1 = c.caps;
    // Rows are padded to whole bytes: 191 pixels take (191 + 7) / 8 = 24.
    const LONG bpr = (c.w + 7) / 8;
    std::vector<BYTE> bits(static_cast<size_t>(bpr * c.h), 0);
    // 0xC3 is 11000011, so the cell starts with two black pixels and then white ones. Drawn at
    // (10, 10), that is black at x = 10 and 11 and white at 12, with an empty row below.
    bits[0] = 0xC3;
    // Neither TRUE nor FALSE, so the comparison fails unless the call sets it.
    BOOL compressed = 2;
    const DWORD bytes = QVTTDownloadSize(Dev(), bits.data(), c.w, c.h, &compressed);
    EXPECT_EQ(compressed, c.compressed) << c.res << " " << c.w << "x" << c.h;
    if (!compressed) {
      EXPECT_EQ(bytes, static_cast<DWORD>(bpr * c.h));
    }
    Cache(4, 0x7FFFFFFF);
    QVPrintChnl(&pdev->chnl, GS "0;0;4760;6816caE");
    QVSetCP(&pdev->ps, &pdev->chnl, 10, 10);
    // The size and the flag come from the same QVTTDownloadSize call and must stay together, as
    // they describe one form of the glyph.
    const LONG slot = QVTTLinkToTable(Dev(), 1, 1, bits.data(), bpr, c.w, c.h, bytes, compressed);
    QVPrintChnl(&pdev->chnl, GS_V_ddbI, static_cast<INT>(slot));
    // The form feed ends the page that the caE command opened, which gives the decoder one
    // finished page.
    QVWriteCharChnl(&pdev->chnl, 0x0C);
    const std::string s = Flush();
    EXPECT_EQ(s.find(kGS + "3bcI") != std::string::npos, c.compressed != FALSE);
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    qvtest::DecodeJob(s, &items, &pages, true);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].Black(10, 10) && pages[0].Black(11, 10) && !pages[0].Black(12, 10) && !pages[0].Black(10, 11));
  }
}

// --- The writers with the engine's objects ---------------------------------------------

// The page the writers print (the decoder's first page, empty when none)
// against the page the engine draws itself.
struct Page {
  // Both sources are brought to this form, row by row with true for ink, so that == compares size
  // and every pixel.
  LONG w = 0, h = 0;
  std::vector<bool> black;
  bool operator==(const Page& o) const { return w == o.w && h == o.h && black == o.black; }
};

Page EnginePage(const std::vector<KrtDrawOp>& ops, LONG w, LONG h) {
  Page p{w, h, std::vector<bool>(static_cast<size_t>(w * h))};
  HBITMAP bm = EngCreateBitmap(SIZEL{w, h}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
  // Colour 1 is the paper. A set bit therefore means white, which is why the loop below negates
  // what it reads.
  EngEraseSurface(so, nullptr, 1);
  for (const KrtDrawOp& op : ops) KrtEngDrawOp(so, op, POINTL{0, 0}, nullptr);
  for (LONG y = 0; y < h; ++y) {
    // Rows are stepped by lDelta because the surface pads its scan lines, so w / 8 would drift
    // down the page.
    const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(so->lDelta) * y;
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 7 - 2 = 5.
    for (LONG x = 0; x < w; ++x) p.black[static_cast<size_t>(y * w + x)] = !((row[x >> 3] >> (7 - (x & 7))) & 1);
  }
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return p;
}

std::vector<Page> DecodedPages(const std::string& bytes, std::vector<krtdecode::Page351>* raw = nullptr) {
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  qvtest::DecodeJob(bytes, &items, &pages, true);
  std::vector<Page> out;
  for (const auto& p : pages) {
    Page q{static_cast<LONG>(p.width), static_cast<LONG>(p.height),
           std::vector<bool>(static_cast<size_t>(p.width * p.height))};
    for (LONG y = 0; y < q.h; ++y)
      for (LONG x = 0; x < q.w; ++x) q.black[static_cast<size_t>(y * q.w + x)] = p.Black(x, y);
    out.push_back(std::move(q));
  }
  // Hands out the decoder's own pages as well, for tests that need its counts of downloads, draws
  // and images.
  if (raw) *raw = pages;
  return out;
}

TEST_F(TTCache, SameCharacterTwiceIsOneDownloadAndTwoDraws) {
  Cache(288, 204800);
  FONTOBJ* fo = nullptr;
  STROBJ* s = Text(100, 100, 40, u"DejaVu Sans", u"AA", &fo);
  ASSERT_NE(fo, nullptr);
  auto g = Glyphs(s);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].hg, g[1].hg);
  ASSERT_TRUE(QVTTImageOut(Dev(), static_cast<ULONG>(g.size()), g.data(), fo, FONTOBJ_pxoGetXform(fo)));
  const std::string b = Flush();
  EXPECT_EQ(Count(b, "db{I"), 1u);
  // Both draws name cell 0, the slot of the single download. This string and "db{I" do not contain
  // each other, so the two counts stay apart.
  EXPECT_EQ(Count(b, kGS + "0dbI"), 2u);

  // The same handle in another font (the bold face at the same size) is a
  // second entry.
  FONTOBJ* bold = nullptr;
  STROBJ* s2 = Text(100, 200, 40, u"DejaVu Sans", u"A", &bold, FW_BOLD);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(bold->iUniq, fo->iUniq);
  auto g2 = Glyphs(s2);
  // Forces the regular face's handle onto the bold glyph, so the two entries differ in the font
  // alone. Without the font in the key, the bold text would draw the regular cell.
  g2[0].hg = g[0].hg;
  ASSERT_TRUE(QVTTImageOut(Dev(), 1, g2.data(), bold, nullptr));
  EXPECT_EQ(Count(Flush(), "db{I"), 1u);
  EXPECT_EQ(pdev->tt.entriesInUse, 2);
}

// A dense page in two faces and two sizes: with download, without, and
// as the engine draws it, pixel for pixel; a second page of the same text
// draws the cells of the first.
TEST_F(TTCache, PageWithDownloadEqualsPageWithoutAndTheEnginesPage) {
  const LONG W = 1600, H = 900;
  std::vector<KrtDrawOp> ops;
  const std::u16string line = u"Sphinx of black quartz, judge my vow 0123456789";
  ops.push_back(TextOp(20, 20, 36, u"DejaVu Sans", line));
  ops.push_back(TextOp(20, 120, 36, u"DejaVu Serif", line));
  ops.push_back(TextOp(20, 220, 60, u"DejaVu Sans", u"AWAWAW quiet"));
  // The escapement is in tenths of a degree, so 450 turns the line by 45 degrees.
  ops.push_back(TextOp(40, 700, 30, u"DejaVu Serif", u"turned text", FW_NORMAL, 450));
  const Page engine = EnginePage(ops, W, H);
  size_t inked = 0;
  for (bool b : engine.black) inked += b;
  // Guards the comparisons below, which would also hold between blank pages.
  ASSERT_GT(inked, 5000u);

  auto print = [&](bool download, int pages) {
    pdev->job.ttDownload = download ? 1 : 0;
    for (int p = 0; p < pages; ++p) {
      QVPrintChnl(&pdev->chnl, GS "0;0;%d;%dcaE", static_cast<INT>(W), static_cast<INT>(H));
      for (const KrtDrawOp& op : ops) {
        FONTOBJ* fo = nullptr;
        STROBJ* s = KrtEngTextStrObj(op, POINTL{0, 0}, &fo);
        EXPECT_NE(s, nullptr);
        if (!s) continue;
        auto g = Glyphs(s);
        EXPECT_TRUE(QVTTImageOut(Dev(), static_cast<ULONG>(g.size()), g.data(), fo, FONTOBJ_pxoGetXform(fo)));
        // The string is freed after each line, so the second page works with new objects. It still
        // finds its cells because the cache goes by font and glyph handle, not by string.
        KrtEngFreeStrObj(s);
      }
      QVWriteCharChnl(&pdev->chnl, 0x0C);
    }
    return Flush();
  };
  // Set up once for both pages of the first run; a new cache between them would force the second
  // page to download again.
  Cache(288, 204800);
  std::vector<krtdecode::Page351> raw;
  const std::vector<Page> on = DecodedPages(print(true, 2), &raw);
  const std::vector<Page> off = DecodedPages(print(false, 1));
  ASSERT_EQ(on.size(), 2u);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_TRUE(on[0] == engine);
  EXPECT_TRUE(off[0] == engine);
  EXPECT_TRUE(on[1] == engine);
  EXPECT_GT(raw[0].cellDownloads, 20u);
  EXPECT_EQ(raw[0].images, 0u);
  // No downloads but the same number of draws: the second page rests wholly on cells sent with the
  // first.
  EXPECT_EQ(raw[1].cellDownloads, 0u);
  EXPECT_EQ(raw[1].cellDraws, raw[0].cellDraws);
}

// A glyph of 64 KB or more goes as images in strips, whole rows each, at the
// glyph's place; the decoder puts the strips together again.
TEST_F(TTCache, HugeGlyphGoesAsImageStrips) {
  Cache(288, 204800);
  const LONG W = 1600, H = 1600;
  std::vector<KrtDrawOp> ops{TextOp(10, 10, 1200, u"DejaVu Sans", u"W")};
  FONTOBJ* fo = nullptr;
  STROBJ* s = Text(10, 10, 1200, u"DejaVu Sans", u"W", &fo);
  auto g = Glyphs(s);
  ASSERT_EQ(g.size(), 1u);
  const GLYPHBITS* gb = g[0].pgdf->pgb;
  // Makes sure the font really yields a glyph of this size. With a smaller one the test would go
  // through the ordinary cell path.
  ASSERT_GE(static_cast<LONG>((gb->sizlBitmap.cx + 7) / 8 * gb->sizlBitmap.cy), 0xFFFF);
  QVPrintChnl(&pdev->chnl, GS "0;0;%d;%dcaE", static_cast<INT>(W), static_cast<INT>(H));
  ASSERT_TRUE(QVTTImageOut(Dev(), 1, g.data(), fo, nullptr));
  QVWriteCharChnl(&pdev->chnl, 0x0C);
  std::vector<krtdecode::Page351> raw;
  const std::vector<Page> pages = DecodedPages(Flush(), &raw);
  ASSERT_EQ(pages.size(), 1u);
  // At least two images show that the glyph was split.
  EXPECT_GE(raw[0].images, 2u);
  EXPECT_EQ(raw[0].cellDownloads, 0u);
  EXPECT_TRUE(pages[0] == EnginePage(ops, W, H));
}

// Fixed placement from the current position draws what free placement
// draws at the same pitch, across the three directions.
TEST_F(TTCache, FixedPlacementMatchesFreePlacement) {
  const struct {
    FLONG accel;
    LONG dx, dy;
  } cases[] = {{SO_HORIZONTAL, 1, 0}, {SO_VERTICAL, 0, 1}, {SO_HORIZONTAL | SO_REVERSED, -1, 0}};
  for (bool download : {true, false}) {
    for (const auto& c : cases) {
      Cache(288, 204800);
      pdev->job.ttDownload = download ? 1 : 0;
      FONTOBJ* fo = nullptr;
      STROBJ* s = Text(0, 0, 30, u"DejaVu Sans Mono", u"MiXed", &fo);
      auto g = Glyphs(s);
      const LONG pitch = 19, x0 = 600, y0 = 400;
      // Lays the glyphs out by hand at the pitch the fixed writer is told to use. The third glyph
      // (i = 2) is at x = 600 + 38 = 638 running right and at 562 when reversed.
      for (size_t i = 0; i < g.size(); ++i)
        g[i].ptl = POINTL{x0 + c.dx * pitch * static_cast<LONG>(i), y0 + c.dy * pitch * static_cast<LONG>(i)};
      // Works on a copy, so the engine's string object keeps its own flags and increment.
      STROBJ fixed = *s;
      fixed.flAccel = SO_FLAG_DEFAULT_PLACEMENT | c.accel;
      fixed.ulCharInc = pitch;
      QVPrintChnl(&pdev->chnl, GS "0;0;1200;800caE");
      // The fixed writer starts from the current position, so this has to be set after the page
      // begins and before the call.
      QVSetCP(&pdev->ps, &pdev->chnl, x0, y0);
      ASSERT_TRUE(QVFixedTTImageOut(Dev(), static_cast<ULONG>(g.size()), g.data(), fo, nullptr, &fixed));
      // After the run the tracked x is 0 and not the end of the text, whichever direction it took.
      EXPECT_EQ(pdev->ps.cpX, 0);
      QVWriteCharChnl(&pdev->chnl, 0x0C);
      const std::vector<Page> fixedPages = DecodedPages(Flush());
      // The second page is decoded on its own, by a decoder that has seen no cells. The empty
      // cache makes the writer download them again; with the old one it would draw cells missing
      // from these bytes.
      Cache(288, 204800);
      QVPrintChnl(&pdev->chnl, GS "0;0;1200;800caE");
      ASSERT_TRUE(QVTTImageOut(Dev(), static_cast<ULONG>(g.size()), g.data(), fo, nullptr));
      QVWriteCharChnl(&pdev->chnl, 0x0C);
      const std::vector<Page> freePages = DecodedPages(Flush());
      ASSERT_EQ(fixedPages.size(), 1u);
      ASSERT_EQ(freePages.size(), 1u);
      EXPECT_TRUE(fixedPages[0] == freePages[0]) << c.accel << (download ? " download" : " images");
    }
  }
}

TEST_F(TTCache, WritersFailWithoutBitsAndSkipGlyphsLeftOfThePage) {
  Cache(288, 204800);
  FONTOBJ* fo = nullptr;
  STROBJ* s = Text(100, 100, 30, u"DejaVu Sans", u"AB", &fo);
  auto g = Glyphs(s);
  std::vector<GLYPHPOS> bad = g;
  // An unknown handle together with a null pgdf leaves no source for the glyph's bits, so the
  // writers must report failure.
  bad[1].hg = 0x7FFFFFF;
  bad[1].pgdf = nullptr;
  EXPECT_FALSE(QVTTImageOut(Dev(), 2, bad.data(), fo, nullptr));
  EXPECT_FALSE(QVFixedTTImageOut(Dev(), 2, bad.data(), fo, nullptr, s));
  // Drops whatever was written before the failure, so the next check sees the output of its own
  // call alone.
  Flush();
  std::vector<GLYPHPOS> left = g;
  // At em 30 a glyph placed at -200 lies wholly off the page. Skipping it counts as success and
  // sends no bytes.
  left[0].ptl.x = -200;
  ASSERT_TRUE(QVTTImageOut(Dev(), 1, left.data(), fo, nullptr));
  EXPECT_EQ(Flush(), "");
}

// --- The engine's objects -------------------------------------------------------------

TEST_F(TTCache, StringObjectsEnumerateInBatches) {
  KrtEngSetStrObjBatch(3);
  FONTOBJ* fo = nullptr;
  STROBJ* s = Text(10, 10, 20, u"DejaVu Sans", u"abcdefghij", &fo);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->cGlyphs, 10u);
  // A string that comes in batches offers no glyph array, so a caller must enumerate it.
  EXPECT_EQ(s->pgp, nullptr);
  EXPECT_EQ(s->flAccel & (SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL), SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->pwszOrg), 10), u"abcdefghij");
  std::vector<ULONG> batches;
  STROBJ_vEnumStart(s);
  ULONG c = 0;
  PGLYPHPOS pg = nullptr;
  BOOL more;
  LONG lastX = -1;
  do {
    more = STROBJ_bEnum(s, &c, &pg);
    batches.push_back(c);
    for (ULONG i = 0; i < c; ++i) {
      EXPECT_GT(pg[i].ptl.x, lastX);
      lastX = pg[i].ptl.x;
      PVOID pv = nullptr;
      // The bits asked for by handle must be the very ones the enumerated glyph points to, so a
      // writer may use either way.
      ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &pg[i].hg, &pv), 1u);
      EXPECT_EQ(static_cast<GLYPHDATA*>(pv)->gdf, pg[i].pgdf->pgb);
    }
  } while (more);
  EXPECT_EQ(batches, (std::vector<ULONG>{3, 3, 3, 1}));
  // A call after the last batch returns FALSE and sets the count to 0, so a stale count cannot
  // lead a caller to read pg again.
  EXPECT_FALSE(STROBJ_bEnum(s, &c, &pg));
  EXPECT_EQ(c, 0u);
  // Turned a quarter: the advance runs up the page.
  STROBJ* up = Text(200, 200, 20, u"DejaVu Sans", u"ab", &fo, FW_NORMAL, 900);
  // Device y grows downwards, so text running up the page is vertical and reversed.
  EXPECT_EQ(up->flAccel & (SO_HORIZONTAL | SO_VERTICAL | SO_REVERSED), static_cast<FLONG>(SO_VERTICAL | SO_REVERSED));
}

TEST_F(TTCache, RealisationsAndTheirMetrics) {
  LOGFONTW lf{};
  lf.lfHeight = -50;
  std::u16string face = u"DejaVu Sans Mono";
  for (size_t i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i];
  FONTOBJ* a = KrtEngRealizeTrueTypeFont(&lf);
  FONTOBJ* b = KrtEngRealizeTrueTypeFont(&lf);
  ASSERT_NE(a, nullptr);
  // An equal request returns the same object, so its iUniq can serve as a lasting key for cached
  // glyphs.
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a->flFontType & FO_TYPE_TRUETYPE);
  lf.lfHeight = -51;
  FONTOBJ* c = KrtEngRealizeTrueTypeFont(&lf);
  ASSERT_NE(c, nullptr);
  // One pixel of height makes another font, and with it separate cache entries.
  EXPECT_NE(c->iUniq, a->iUniq);
  const IFIMETRICS* ifi = FONTOBJ_pifi(a);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(
      std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName)),
      u"DejaVu Sans Mono");
  // The two low bits hold the pitch; the rest is the family.
  EXPECT_EQ(ifi->jWinPitchAndFamily & 3, FIXED_PITCH);
  EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
  EXPECT_GT(ifi->fwdWinAscender, 0);
  EXPECT_GT(ifi->fwdAveCharWidth, 0);
  EXPECT_LE(ifi->chFirstChar, 0x20);
  EXPECT_EQ(ifi->fsSelection & (FM_SEL_BOLD | FM_SEL_ITALIC), 0);
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  const IFIMETRICS* bi = FONTOBJ_pifi(KrtEngRealizeTrueTypeFont(&lf));
  ASSERT_NE(bi, nullptr);
  EXPECT_EQ(bi->fsSelection & (FM_SEL_BOLD | FM_SEL_ITALIC), FM_SEL_BOLD | FM_SEL_ITALIC);
  // A fixed-pitch face gives its increment at the sizes where its advance is
  // a whole number of pixels, and the glyphs then sit that far apart.
  FONTOBJ* fo = nullptr;
  int whole = 0, fractional = 0;
  STROBJ* s2 = nullptr;
  for (LONG em = 20; em <= 200; ++em) {
    s2 = Text(10, 10, em, u"DejaVu Sans Mono", u"abc", &fo);
    ASSERT_EQ(s2->cGlyphs, 3u);
    // 0 means the string has no fixed increment, and its glyphs must be placed one by one.
    if (s2->ulCharInc == 0) {
      ++fractional;
      continue;
    }
    ++whole;
    EXPECT_EQ(s2->pgp[1].ptl.x - s2->pgp[0].ptl.x, static_cast<LONG>(s2->ulCharInc)) << em;
    EXPECT_EQ(s2->pgp[2].ptl.x - s2->pgp[1].ptl.x, static_cast<LONG>(s2->ulCharInc)) << em;
  }
  // Both kinds of size have to occur in the range, or one half of the rule would go untested.
  EXPECT_GT(whole, 0);
  EXPECT_GT(fractional, 0);
  EXPECT_EQ(Text(10, 10, 40, u"DejaVu Sans", u"iii", &fo)->ulCharInc, 0u);  // proportional
  PVOID pv = nullptr;
  HGLYPH none = 0x7FFFFFF;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &none, &pv), 0u);
  // Outlines are refused with a count of 0. s2 is still the last string of the loop, kept alive by
  // the fixture.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &s2->pgp[0].hg, &pv), 0u);
  // A font object the engine did not make yields no glyphs and no metrics.
  FONTOBJ stranger{};
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&stranger, FO_GLYPHBITS, 1, &s2->pgp[0].hg, &pv), 0u);
  EXPECT_EQ(FONTOBJ_pifi(&stranger), nullptr);
}

}  // namespace
