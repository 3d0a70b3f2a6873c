// Whole jobs printed through the engine: rendr351 loaded by the engine's
// side of the device-driver interface, documents drawn through the
// application interface, and the printer's bytes read back: job header,
// page set-up, images decoded into the page that was drawn (the whole-page
// bitmap and the journal give the same bits), copies, form feeds, job end.
#include <string>
#include <vector>

#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/engsurf.h"
#include "tools/streamdecode/rendr351.h"

namespace {

using qvtest::Printer;

struct Job {
  std::string bytes;
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  KRT_TEXTNOTES notes{};  // what the driver noted of the job's text
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const auto& it : items) n += it.kind == krtdecode::Kind::Command && it.name == name;
    return n;
  }
  size_t FormFeeds() const {
    size_t n = 0;
    for (const auto& it : items)
      if (it.kind == krtdecode::Kind::Bytes)
        for (uint8_t b : it.data) n += b == 0x0C;
    return n;
  }
  size_t IndexOf(const std::string& name, size_t from = 0) const {
    for (size_t i = from; i < items.size(); ++i)
      if (items[i].name == name) return i;
    return items.size();
  }
};

class Print : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
  }
  void TearDown() override {
    KrtEngSetBitmapLimit(0);
    KrtDdiUnloadDriver(drv);
  }
  // Prints pages drawn by `draw` (called with the page number) and decodes
  // the job the printer received.
  template <typename Draw>
  Job Run(int model, int pages, Draw draw, bool raster = true, int copies = 1, bool compress = true) {
    Printer p(model, raster ? "" : " vector");
    QVDEVMODE351 dm = qvtest::DefaultDevmode(model, p.h);
    dm.dwGraphicsMode = raster ? 1 : 0;
    dm.dwCompress = compress ? 1 : 0;
    dm.dm.dmCopies = static_cast<SHORT>(copies);
    std::u16string name = qvtest::WideModelName(model);
    Job job;
    // Every surface lock of the job, the driver's and the engine's, is
    // given back by its end, and none is deleted locked.
    const LONG locked = KrtEngLockedCount(), deletedLocked = KrtEngDeletedLockedCount();
    KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (!dc) return job;
    const LONG held = KrtEngLockedCount();
    EXPECT_TRUE(KrtDdiStartDoc(dc, u"test", nullptr));
    for (int i = 0; i < pages; ++i) {
      EXPECT_TRUE(KrtDdiStartPage(dc));
      draw(dc, i);
      EXPECT_TRUE(KrtDdiSendPage(dc));
    }
    EXPECT_TRUE(KrtDdiEndDoc(dc));
    EXPECT_EQ(KrtEngLockedCount(), held) << "locks left at the job's end";
    job.notes = dc->textNotes;
    width = static_cast<LONG>(dc->gdiinfo.ulHorzRes);
    height = static_cast<LONG>(dc->gdiinfo.ulVertRes);
    KrtDdiDisablePDEV(dc);
    EXPECT_EQ(KrtEngLockedCount(), locked) << "locks left with the device context gone";
    EXPECT_EQ(KrtEngDeletedLockedCount(), deletedLocked) << "surfaces deleted while locked";
    job.bytes = qvtest::ReadFile(p.out_path);
    qvtest::DecodeJob(job.bytes, &job.items, &job.pages, true);
    return job;
  }
  KRT_DDI_DRIVER* drv = nullptr;
  LONG width = 0, height = 0;
};

void Black(KRT_DDI_PDEV* dc, RECTL r) {
  KRT_DRAWSTYLE st{0, 0, TRUE, 0};
  EXPECT_TRUE(KrtDdiRectangle(dc, &r, &st));
}

// A page with something of every kind on it.
void Busy(KRT_DDI_PDEV* dc, int page) {
  Black(dc, RECTL{100 + page * 10, 100, 900, 180});
  KRT_DRAWSTYLE gray{0, 0, TRUE, 140};
  RECTL g{200, 1500, 2400, 2600};
  EXPECT_TRUE(KrtDdiRectangle(dc, &g, &gray));
  KRT_DRAWSTYLE pen{9, 0, FALSE, 0};
  POINTL bez[7] = {{100, 4000}, {900, 2500}, {1800, 5500}, {2600, 4000}, {3000, 3000}, {3900, 5000}, {4500, 3900}};
  EXPECT_TRUE(KrtDdiBezier(dc, bez, 7, &pen));
  POINTL tri[3] = {{3000, 300}, {4600, 1600}, {2800, 1900}};
  KRT_DRAWSTYLE both{5, 0, TRUE, 60};
  EXPECT_TRUE(KrtDdiPolygon(dc, tri, 3, &both));
  EXPECT_TRUE(KrtDdiLine(dc, 50, 6700, 4700, 6000, 4, 0));
  LOGFONTW lf{};
  lf.lfHeight = -120;
  EXPECT_TRUE(KrtDdiText(dc, 300, 3000, u"Journal and page", 16, &lf, 0));
  EXPECT_TRUE(KrtDdiText(dc, 300, 3340, u"across a band", 13, &lf, 0));  // the second band ends at 3408
  BYTE ramp[64];
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<BYTE>(i * 4);
  RECTL img{3000, 5800, 4700, 6800};  // runs past the printable bottom
  EXPECT_TRUE(KrtDdiImage(dc, &img, ramp, 64, 1, 64, 8));
}

TEST_F(Print, OnePageFramingAndExactImage) {
  for (int model : {1, 2}) {
    SCOPED_TRACE(model);
    const RECTL r{333, 1000, 1201, 1403};
    Job job = Run(model, 1, [&](KRT_DDI_PDEV* dc, int) { Black(dc, r); }, true, 3);
    ASSERT_FALSE(job.items.empty());
    // Job header first, page set-up, images, copies and form feed, job end.
    EXPECT_EQ(job.items[0].kind, krtdecode::Kind::Vkt);
    EXPECT_NE(job.bytes.find("LA=VX/SHEET"), std::string::npos);
    const size_t clip = job.IndexOf("caE");
    const size_t image = job.IndexOf("brI");
    const size_t copies = job.IndexOf("coO");
    ASSERT_LT(clip, image);
    ASSERT_LT(image, copies);
    EXPECT_EQ(job.items[copies].Num(0), 3);
    EXPECT_EQ(job.FormFeeds(), 1u);
    EXPECT_EQ(job.Count("rhE"), 2u);  // the page set-up's reset and the job end
    EXPECT_GT(job.IndexOf("rhE", copies), copies);
    ASSERT_EQ(job.pages.size(), 1u);
    const auto& pg = job.pages[0];
    EXPECT_EQ(pg.width, width);
    EXPECT_EQ(pg.height, height);
    EXPECT_EQ(pg.copies, 3);
    size_t wrong = 0;
    for (LONG y = 0; y < height; y += 1)
      for (LONG x = 0; x < width; x += (y >= 990 && y <= 1410) ? 1 : 97)
        wrong += pg.Black(x, y) != (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(Print, ThreePagesThreeSheets) {
  Job job = Run(1, 3, [](KRT_DDI_PDEV* dc, int page) { Black(dc, RECTL{100, 100 + 500 * page, 200, 200 + 500 * page}); });
  EXPECT_EQ(job.Count("coO"), 3u);
  EXPECT_EQ(job.FormFeeds(), 3u);
  ASSERT_EQ(job.pages.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    EXPECT_TRUE(job.pages[p].Black(150, 150 + 500 * p)) << p;
    EXPECT_FALSE(job.pages[p].Black(150, 150 + 500 * ((p + 1) % 3))) << p;
  }
  // One job: the job start before the first page, its end after the last.
  EXPECT_EQ(job.bytes.find("\x1b\x01@VKT"), 0u);
  EXPECT_GT(job.IndexOf("rhE", job.items.size() - 8), job.IndexOf("coO"));
}

TEST_F(Print, JournalRoadGivesTheSameBits) {
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress);
    Job whole = Run(1, 2, Busy, true, 1, compress);
    // Room for a quarter page only: the page is recorded and played in
    // four bands.
    KrtEngSetBitmapLimit(1200000);
    ULONG plays = KrtEngPlayCount();
    Job banded = Run(1, 2, Busy, true, 1, compress);
    KrtEngSetBitmapLimit(0);
    EXPECT_EQ(KrtEngPlayCount() - plays, 8u);  // four bands a page
    ASSERT_EQ(whole.pages.size(), 2u);
    ASSERT_EQ(banded.pages.size(), 2u);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(whole.pages[p].bits, banded.pages[p].bits) << p;
      EXPECT_GT(whole.pages[p].images, 10u);
    }
    EXPECT_EQ(whole.Count(compress ? "bi{I" : "brI"), 0u);
    EXPECT_EQ(banded.Count(compress ? "bi{I" : "brI"), 0u);
    EXPECT_NE(whole.pages[0].bits, whole.pages[1].bits);
  }
}

// A character the text's face has no glyph for prints as its empty box and
// is noted once, whether the page goes out whole or is recorded and played
// band by band (the text straddles a band's edge), and a second job starts
// its notes afresh.
TEST_F(Print, MissingGlyphsAreNotedOnceAJob) {
  const auto draw = [](KRT_DDI_PDEV* dc, int) {
    LOGFONTW lf{};
    lf.lfHeight = -120;
    EXPECT_TRUE(KrtDdiText(dc, 300, 3340, u"x\u4E2Dy\u4E2D\u6587", 5, &lf, 0));  // the second band ends at 3408
  };
  for (ULONGLONG limit : {0ull, 1200000ull}) {
    SCOPED_TRACE(limit);
    KrtEngSetBitmapLimit(limit);
    for (int run = 0; run < 2; ++run) {
      const Job job = Run(1, 1, draw);
      EXPECT_EQ(job.notes.chars[KRT_NOTE_BOX], 3u);
      ASSERT_EQ(job.notes.keptCount[KRT_NOTE_BOX], 2u);
      EXPECT_EQ(job.notes.kept[KRT_NOTE_BOX][0], 0x4E2Du);
      EXPECT_EQ(job.notes.kept[KRT_NOTE_BOX][1], 0x6587u);
      EXPECT_EQ(job.notes.chars[KRT_NOTE_DOT] + job.notes.barCount, 0u);
    }
  }
  KrtEngSetBitmapLimit(0);
}

TEST_F(Print, BlankPageSendsOnlyItsFraming) {
  Job job = Run(1, 1, [](KRT_DDI_PDEV*, int) {});
  EXPECT_EQ(job.Count("bi{I") + job.Count("brI") + job.Count("r{I"), 0u);
  EXPECT_EQ(job.Count("coO"), 1u);
  EXPECT_EQ(job.FormFeeds(), 1u);
  EXPECT_EQ(job.Count("caE"), 1u);
}

TEST_F(Print, VectorJobWithoutDrawingKeepsItsFraming) {
  Job job = Run(2, 2, [](KRT_DDI_PDEV*, int) {}, false);
  EXPECT_EQ(job.items.front().kind, krtdecode::Kind::Vkt);
  EXPECT_EQ(job.Count("coO"), 2u);
  EXPECT_EQ(job.FormFeeds(), 2u);
  EXPECT_EQ(job.Count("bi{I") + job.Count("brI"), 0u);
}

// The spooler refuses a write in the middle of the job: the channel goes
// dead for the rest of the document, every entry point still answers as
// usual, nothing hangs, and the next document on the same device context
// prints whole.
TEST_F(Print, FailingWriteEndsTheJobCleanly) {
  Printer p(1, " failing");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
  dm.dwGraphicsMode = 1;
  std::u16string name = qvtest::WideModelName(1);
  KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(KrtDdiStartDoc(dc, u"first", nullptr));
  KrtSpoolerFailWriteAfter(1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(KrtDdiStartPage(dc));
    Busy(dc, i);
    EXPECT_TRUE(KrtDdiSendPage(dc));
  }
  // The job lost bytes: its end fails and delivers nothing.
  EXPECT_FALSE(KrtDdiEndDoc(dc));
  KrtSpoolerFailWriteAfter(0);
  ASSERT_TRUE(KrtDdiStartDoc(dc, u"second", nullptr));
  EXPECT_TRUE(KrtDdiStartPage(dc));
  Black(dc, RECTL{0, 0, 64, 64});
  EXPECT_TRUE(KrtDdiSendPage(dc));
  EXPECT_TRUE(KrtDdiEndDoc(dc));
  KrtDdiDisablePDEV(dc);
  std::string bytes = qvtest::ReadFile(p.out_path);
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  qvtest::DecodeJob(bytes, &items, &pages, false);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].Black(10, 10));
}

TEST_F(Print, EntryPointsRefuseABadRecord) {
  SURFOBJ so{};
  DWORD junk[4] = {1, 2, 3, 4};
  so.dhpdev = reinterpret_cast<DHPDEV>(junk);
  typedef BOOL (*PFN_Doc)(SURFOBJ*, LPWSTR, DWORD);
  typedef BOOL (*PFN_Page)(SURFOBJ*);
  typedef BOOL (*PFN_End)(SURFOBJ*, FLONG);
  typedef HSURF (*PFN_Surf)(DHPDEV);
  SetLastError(0);
  EXPECT_FALSE(reinterpret_cast<PFN_Doc>(KrtDdiFunction(drv, INDEX_DrvStartDoc))(&so, nullptr, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(reinterpret_cast<PFN_Page>(KrtDdiFunction(drv, INDEX_DrvStartPage))(&so));
  EXPECT_FALSE(reinterpret_cast<PFN_Page>(KrtDdiFunction(drv, INDEX_DrvSendPage))(&so));
  EXPECT_FALSE(reinterpret_cast<PFN_End>(KrtDdiFunction(drv, INDEX_DrvEndDoc))(&so, 0));
  EXPECT_EQ(reinterpret_cast<PFN_Surf>(KrtDdiFunction(drv, INDEX_DrvEnableSurface))(reinterpret_cast<DHPDEV>(junk)),
            nullptr);
  EXPECT_FALSE(reinterpret_cast<PFN_Page>(KrtDdiFunction(drv, INDEX_DrvStartPage))(nullptr));
}

TEST_F(Print, SurfacesFollowTheGraphicsMode) {
  LONG before = KrtEngSurfaceCount();
  Printer p(1, " surfaces");
  for (bool raster : {true, false}) {
    QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
    dm.dwGraphicsMode = raster ? 1 : 0;
    std::u16string name = qvtest::WideModelName(1);
    KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
    ASSERT_NE(dc, nullptr);
    SURFOBJ* so = KrtDdiSurface(dc);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, raster ? STYPE_BITMAP : STYPE_DEVICE);
    // Vector: bit-block, stretch, text, stroke, fill and copy; stroke-and-fill
    // too where the model has it.
    const FLONG hooks = KrtEngSurfaceHooks(dc->hsurf);
    if (raster)
      EXPECT_EQ(hooks, 0x0Bu);
    else
      EXPECT_TRUE(hooks == 0x46Bu || hooks == 0x4EBu) << hooks;
    EXPECT_EQ(KrtEngSurfaceDevice(dc->hsurf), KrtDdiDeviceHandle(dc));
    EXPECT_EQ(so->dhpdev, dc->dhpdev);
    KrtDdiDisablePDEV(dc);
  }
  // A journal when no page bitmap can be had; no surface at all when not
  // even one row can.
  KrtEngSetBitmapLimit(100000);
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
  dm.dwGraphicsMode = 1;
  std::u16string name = qvtest::WideModelName(1);
  KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(KrtDdiSurface(dc)->iType, STYPE_JOURNAL);
  EXPECT_EQ(KrtEngSurfaceHooks(dc->hsurf), 0x08u);
  KrtDdiDisablePDEV(dc);
  KrtEngSetBitmapLimit(100);
  EXPECT_EQ(KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h), nullptr);
  KrtEngSetBitmapLimit(0);
  EXPECT_EQ(KrtEngSurfaceCount(), before);
}

}  // namespace
