// New settings in the middle of a job: a new device record that carries
// on the old one's job, and a record that takes a new devmode in place.
// The job goes on in one stream; what a failing restart loaded is freed and
// the record prints on as it was.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/bookfile.h"
#include "nt351/render/fonts.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/ddi_fonts.h"

namespace {

using qvtest::Printer;

// The part of a record a restart may change.
std::vector<BYTE> Derived(PQVPDEV351 pdev) {
  const BYTE* p = reinterpret_cast<const BYTE*>(pdev);
  return std::vector<BYTE>(p, p + offsetof(QVPDEV351, chnlBuffer));
}


// One job in the stream: it begins with the job header and its end comes
// once, last.
void ExpectOneJob(const std::string& bytes) {
  static const std::string kEnd = "\x1b\x01@VKT \n\x1b\x01@VKT \n";
  EXPECT_EQ(bytes.find("\x1b\x01@VKT"), 0u);
  ASSERT_GT(bytes.size(), kEnd.size());
  EXPECT_EQ(bytes.find(kEnd), bytes.size() - kEnd.size());
}

class Reset : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
  }
  void TearDown() override { KrtDdiUnloadDriver(drv); }
  KRT_DDI_PDEV* Create(const Printer& p, const QVDEVMODE351& dm) {
    std::u16string name = qvtest::WideModelName(1);
    KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
    EXPECT_NE(dc, nullptr) << GetLastError();
    return dc;
  }
  // A page with its mark at a height of its own (raster pages only).
  static void Page(KRT_DDI_PDEV* dc, int n, const char* mark = nullptr, bool draw = true) {
    EXPECT_TRUE(KrtDdiStartPage(dc));
    KRT_DRAWSTYLE st{0, 0, TRUE, 0};
    RECTL r{100, 100 + 150 * n, 200, 150 + 150 * n};
    if (draw) {
      EXPECT_TRUE(KrtDdiRectangle(dc, &r, &st));
    }
    if (mark) {
      const auto b = qvtest::PassThroughBlock(mark);
      EXPECT_EQ(KrtDdiEscape(dc, PASSTHROUGH, static_cast<ULONG>(b.size()), b.data(), 0, nullptr), std::strlen(mark));
    }
    EXPECT_TRUE(KrtDdiSendPage(dc));
  }
  static void Pass(KRT_DDI_PDEV* dc, const char* mark) {
    const auto b = qvtest::PassThroughBlock(mark);
    EXPECT_EQ(KrtDdiEscape(dc, PASSTHROUGH, static_cast<ULONG>(b.size()), b.data(), 0, nullptr), std::strlen(mark));
  }
  KRT_DDI_DRIVER* drv = nullptr;
};

// New settings between page 2 and page 3 of a booklet sheet, as a new record
// or in place: the sheet goes out with the old settings (first side, then
// the second side from the book file); bytes still held come before
// anything written with the new settings; the next page is set up fully
// with them; the job stays one job.
TEST_F(Reset, NewSettingsCarryOnTheJob) {
  for (int c = 0; c < 4; ++c) {
    const bool booklet = c & 1, restart = c & 2;
    SCOPED_TRACE(testing::Message() << (booklet ? "booklet" : "one page a sheet") << (restart ? ", restart" : ", reset"));
    Printer p(1, (" r" + std::to_string(c)).c_str());
    QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
    dm.dwGraphicsMode = 1;
    QVDEVMODE351 plain = dm;
    if (booklet) {
      dm.dwLayout = 1;
      dm.dwPagesPerSheet = 2;
      dm.dwBookbind = 2;
    }
    plain.dm.dmPaperSize = 11;  // A5
    KRT_DDI_PDEV* dc = Create(p, dm);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(KrtDdiStartDoc(dc, u"reset", nullptr));
    Page(dc, 1);
    Page(dc, 2);
    Pass(dc, "HELD-BY-OLD");
    KRT_DDI_PDEV* next = dc;
    if (restart) {
      ASSERT_TRUE(KrtDdiRestartPDEV(dc, reinterpret_cast<const DEVMODEW*>(&plain))) << GetLastError();
    } else {
      next = KrtDdiResetPDEV(dc, reinterpret_cast<const DEVMODEW*>(&plain));
    }
    ASSERT_NE(next, nullptr) << GetLastError();
    auto* rec = reinterpret_cast<PQVPDEV351>(next->dhpdev);
    EXPECT_EQ(rec->resetFlag, 1);
    EXPECT_EQ(rec->job.pageCount, 2);
    Page(next, 3, "FROM-NEW");
    EXPECT_TRUE(KrtDdiEndDoc(next));
    KrtDdiDisablePDEV(next);

    const std::string bytes = qvtest::ReadFile(p.out_path);
    ExpectOneJob(bytes);
    EXPECT_LT(bytes.find("HELD-BY-OLD"), bytes.find("PS=A5"));
    EXPECT_LT(bytes.find("PS=A5"), bytes.find("FROM-NEW"));
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> sheets;
    qvtest::DecodeJob(bytes, &items, &sheets, false);
    ASSERT_EQ(sheets.size(), 3u);
    for (int s = 0; s < 3; ++s) {
      // Page s + 1 on sheet side s, alone.
      for (int n = 1; n <= 3; ++n) EXPECT_EQ(sheets[s].Black(150, 125 + 150 * n), n == s + 1) << s << " " << n;
    }
    if (booklet) {
      // Side 1: page 1 in the right cell; side 2: page 2 in the left.
      ASSERT_EQ(sheets[0].origins.size(), 1u);
      ASSERT_EQ(sheets[1].origins.size(), 1u);
      EXPECT_GT(sheets[0].origins[0].first, sheets[1].origins[0].first);
      EXPECT_NE(sheets[1].width, sheets[2].width);
    }
    // The third page is set up fully with the new paper, A5.
    EXPECT_EQ(sheets[2].width, 3296);
    EXPECT_EQ(sheets[2].height, 4760);
  }
}

// The glyph cache's memory passes to the new record with nothing in it; the
// old record keeps no hold on it, so each is freed once.
TEST(ResetRecord, GlyphCacheTravelsEmptied) {
  Printer p(1, " cache");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
  dm.dwGraphicsMode = 0;
  dm.dwTTCache = 1;
  qvtest::Device a(p, 1, &dm);
  qvtest::Device b(p, 1, &dm);
  ASSERT_NE(a.pdev, nullptr);
  ASSERT_NE(b.pdev, nullptr);
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(a.pdev);
  so.iType = STYPE_DEVICE;
  const DWORD job = p.StartJob();
  ASSERT_TRUE(DrvStartDoc(&so, const_cast<LPWSTR>(u"cache"), job));
  ASSERT_EQ(a.pdev->job.ttDownload, 1);
  ASSERT_NE(a.pdev->tt.pTable, nullptr);
  const HGLOBAL table = a.pdev->tt.hTable;
  const LONG entries = a.pdev->tt.entryCount, budget = a.pdev->tt.budget;
  // Two glyphs taken as downloaded.
  a.pdev->tt.pTable[0] = QVTTCASHENTRY{1, 77, 5, 100, 1};
  a.pdev->tt.pTable[1] = QVTTCASHENTRY{-1, 78, 5, 120, 1};
  a.pdev->tt.head = 0;
  a.pdev->tt.entriesInUse = 2;
  a.pdev->tt.bytesInUse = 220;
  ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(a.pdev), reinterpret_cast<DHPDEV>(b.pdev)));
  EXPECT_EQ(b.pdev->job.ttDownload, 1);
  EXPECT_EQ(b.pdev->tt.hTable, table);
  EXPECT_EQ(b.pdev->tt.entryCount, entries);
  EXPECT_EQ(b.pdev->tt.budget, budget);
  EXPECT_EQ(b.pdev->tt.head, -1);
  EXPECT_EQ(b.pdev->tt.entriesInUse, 0);
  EXPECT_EQ(b.pdev->tt.bytesInUse, 0);
  for (LONG i = 0; i < entries; ++i) EXPECT_EQ(b.pdev->tt.pTable[i].inUse, 0) << i;
  EXPECT_EQ(a.pdev->tt.hTable, nullptr);
  EXPECT_EQ(a.pdev->tt.pTable, nullptr);
  EXPECT_LT(a.pdev->chnl.jobId, 0);  // the job is the new record's
  EXPECT_EQ(b.pdev->chnl.jobId, static_cast<LONG>(job));
  so.dhpdev = reinterpret_cast<DHPDEV>(b.pdev);
  EXPECT_TRUE(DrvEndDoc(&so, 0));
  EndDocPrinter(p.h);
}

// A restart keeps the job and its stream; the page after it is set up
// with the new paper; a devmode of the other model is refused and changes
// nothing.
TEST_F(Reset, RestartInPlace) {
  Printer p(1, " restart");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
  dm.dwGraphicsMode = 1;
  KRT_DDI_PDEV* dc = Create(p, dm);
  ASSERT_NE(dc, nullptr);
  auto* rec = reinterpret_cast<PQVPDEV351>(dc->dhpdev);
  ASSERT_TRUE(KrtDdiStartDoc(dc, u"restart", nullptr));
  Page(dc, 1);
  Pass(dc, "HELD-ACROSS");

  QVDEVMODE351 a5 = dm;
  a5.dm.dmPaperSize = 11;
  ASSERT_TRUE(KrtDdiRestartPDEV(dc, reinterpret_cast<const DEVMODEW*>(&a5))) << GetLastError();
  EXPECT_EQ(rec->page.paperId, 11);
  EXPECT_EQ(static_cast<LONG>(dc->gdiinfo.ulHorzRes), 3296);
  EXPECT_EQ(rec->job.pageCount, 1);
  EXPECT_EQ(rec->resetFlag, 1);
  Page(dc, 2, "AFTER-RESTART");

  // The other model's devmode: refused, nothing of the record changed.
  const std::vector<BYTE> before = Derived(rec);
  const GDIINFO gi = dc->gdiinfo;
  QVDEVMODE351 other = qvtest::DefaultDevmode(2, p.h);
  SetLastError(0);
  EXPECT_FALSE(KrtDdiRestartPDEV(dc, reinterpret_cast<const DEVMODEW*>(&other)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Derived(rec), before);
  EXPECT_EQ(std::memcmp(&gi, &dc->gdiinfo, sizeof gi), 0);
  SetLastError(0);
  EXPECT_FALSE(KrtDdiRestartPDEV(dc, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  Page(dc, 3);
  EXPECT_TRUE(KrtDdiEndDoc(dc));
  KrtDdiDisablePDEV(dc);
  const std::string bytes = qvtest::ReadFile(p.out_path);
  ExpectOneJob(bytes);
  EXPECT_LT(bytes.find("HELD-ACROSS"), bytes.find("AFTER-RESTART"));
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  qvtest::DecodeJob(bytes, &items, &pages, false);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].width, 4760);
  EXPECT_EQ(pages[1].width, 3296);
  EXPECT_EQ(pages[2].width, 3296);
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(pages[s].Black(150, 125 + 150 * (s + 1))) << s;
}

// Other font cards load the device fonts again, into a new table; another
// paper alone keeps the table. (The shipped models list no font card, so
// the record is given one the devmode no longer has.)
TEST(RestartRecord, FontCardsDecideWhetherTheFontsReload) {
  Printer p(1, " rcards");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
  dm.dwGraphicsMode = 0;
  qvtest::Device dev(p, 1, &dm);
  ASSERT_NE(dev.pdev, nullptr);
  PQVPDEV351 rec = dev.pdev;
  ASSERT_EQ(rec->cDevFonts, 49);
  const auto restart = [&](QVDEVMODE351* d) {
    GDIINFO gi{};
    DEVINFO di{};
    HSURF pats[6];
    return DrvRestartPDEV(reinterpret_cast<DHPDEV>(rec), reinterpret_cast<DEVMODEW*>(d), 6, pats, sizeof gi,
                          reinterpret_cast<ULONG*>(&gi), sizeof di, &di);
  };
  QVDEVMODE351 a5 = dm;
  a5.dm.dmPaperSize = 11;
  const QVFONTREC* table = rec->pFontRec;
  ASSERT_TRUE(restart(&a5));
  EXPECT_EQ(rec->pFontRec, table);
  EXPECT_EQ(rec->cDevFonts, 49);
  EXPECT_EQ(rec->page.paperId, 11);

  rec->job.fontCardCount = 1;
  rec->job.fontCards[0] = 513;
  ASSERT_EQ(QVLocLoadIFIMetrics(rec, 0), 62);
  EXPECT_EQ(QVCheckOFCId(rec, &a5), 0);
  ASSERT_TRUE(restart(&a5));
  EXPECT_EQ(rec->job.fontCardCount, 0);
  EXPECT_EQ(rec->cDevFonts, 49);
  EXPECT_EQ(rec->cCardFonts, 0);
  EXPECT_EQ(QVCheckOFCId(rec, &a5), 1);
}

// A restart that fails at any of its allocations leaves the record as it
// was: it prints on, and everything is freed once when it goes.
TEST(RestartRecord, FailureAtEachStepLeavesTheRecordWhole) {
  Printer p(1, " rfail");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
  dm.dwGraphicsMode = 0;
  QVDEVMODE351 card = dm;
  card.dm.dmPaperSize = 11;
  const LONG live = KrtGlobalLiveBlocks();
  {
    qvtest::Device dev(p, 1, &dm);
    ASSERT_NE(dev.pdev, nullptr);
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(dev.pdev);
    so.iType = STYPE_DEVICE;
    ASSERT_TRUE(DrvStartDoc(&so, const_cast<LPWSTR>(u"fail"), p.StartJob()));
    bool restarted = false;
    for (LONG n = 1; n < 400 && !restarted; ++n) {
      SCOPED_TRACE(n);
      // A card the devmode does not have: the restart loads the fonts again.
      dev.pdev->job.fontCardCount = 1;
      dev.pdev->job.fontCards[0] = 513;
      ASSERT_EQ(QVLocLoadIFIMetrics(dev.pdev, 0), 62);
      const std::vector<BYTE> before = Derived(dev.pdev);
      GDIINFO gi{};
      DEVINFO di{};
      HSURF pats[6];
      KrtGlobalFailAfter(n);
      restarted = DrvRestartPDEV(so.dhpdev, reinterpret_cast<DEVMODEW*>(&card), 6, pats, sizeof gi,
                                 reinterpret_cast<ULONG*>(&gi), sizeof di, &di);
      KrtGlobalFailAfter(0);
      if (!restarted) {
        EXPECT_EQ(Derived(dev.pdev), before);
      }
      ASSERT_TRUE(DrvStartPage(&so));
      ASSERT_TRUE(DrvSendPage(&so));
    }
    EXPECT_TRUE(restarted);
    EXPECT_EQ(dev.pdev->page.paperId, 11);
    EXPECT_EQ(dev.pdev->job.fontCardCount, 0);
    EXPECT_EQ(dev.pdev->cDevFonts, 49);
    EXPECT_TRUE(DrvEndDoc(&so, 0));
    EndDocPrinter(p.h);
  }
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
}

}  // namespace
