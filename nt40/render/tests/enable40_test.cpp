// rendr40 through the engine side: the driver table, PDEVs from every kind
// of devmode with their GDIINFO, DEVINFO and geometry, the surfaces, the
// reset hand-over and the record checks of every entry point.
#include "nt351/render/core/channel.h"
#include "nt40/render/tests/fixture40.h"

namespace qv40test {
namespace {

// This program carries the NT 4.0 set like the driver does.
const int kQuarterAnchor = 0;

// The order matters only in the loop that walks ded.pdrvfn. The lookups through KrtDdiFunction
// would pass with the 28 entries in any order, so a new entry point has to be put at the same
// place in this list as in the driver's table, and both counts of 28 have to follow.
TEST_F(Rendr40Test, DriverTableInItsOrder) {
  EXPECT_EQ(drv_->iDriverVersion, 0x20000u);
  EXPECT_EQ(drv_->cFunctions, 28u);
  const ULONG listed[] = {0, 1, 2, 3, 4, 7, 12, 13, 31, 14, 15, 16, 18, 19, 20, 23, 24, 26, 27, 28, 32, 33, 34, 35, 37,
                          57, 58, 53};
  for (ULONG i : listed) EXPECT_NE(KrtDdiFunction(drv_, i), nullptr) << i;
  EXPECT_EQ(KrtDdiFunction(drv_, INDEX_DrvRestartPDEV), nullptr);
  EXPECT_EQ(GetProcAddress(drv_->module, "DrvDisableDriver"), nullptr);

  // The older engine, a short block and no block are refused.
  HMODULE m = LoadLibraryW(u"rendr40.dll");
  ASSERT_NE(m, nullptr);
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<PFN>(GetProcAddress(m, "DrvEnableDriver")));
  ASSERT_NE(enable, nullptr);
  DRVENABLEDATA ded{};
  // Each row breaks one argument and leaves the other two good, so a refusal can be laid to that
  // argument alone: the version, then a size of 8 bytes that is too small for the block, then the
  // null pointer.
  const struct {
    ULONG version, cj;
    DRVENABLEDATA* p;
  } bad[] = {{DDI_DRIVER_VERSION_351, sizeof ded, &ded}, {0x20000, 8, &ded}, {0x20000, sizeof ded, nullptr}};
  for (const auto& b : bad) {
    // The error is cleared before each call so that an 87 (invalid parameter) left by the previous
    // row cannot pass for this one.
    SetLastError(0);
    EXPECT_FALSE(enable(b.version, b.cj, b.p));
    EXPECT_EQ(GetLastError(), 87u);
  }
  // A semaphore that cannot be made fails the enable.
  KrtEngFailSemaphoreAfter(1);
  // All arguments are good here, so the armed semaphore failure is the only reason to refuse. It
  // is switched off again before the next enable, which needs its semaphore.
  EXPECT_FALSE(enable(0x20000, sizeof ded, &ded));
  KrtEngFailSemaphoreAfter(0);
  // 0x20001 is above the version the driver reports for itself (0x20000) and still has to be
  // accepted: a newer engine is let in, the 3.51 one is not.
  ASSERT_TRUE(enable(0x20001, sizeof ded, &ded));
  ASSERT_EQ(ded.c, 28u);
  for (ULONG i = 0; i < 28; ++i) EXPECT_EQ(ded.pdrvfn[i].iFunc, listed[i]) << i;
  FreeLibrary(m);
}

TEST_F(Rendr40Test, DefaultDevmodeOfBothModels) {
  for (int model : {1, 2}) {
    SCOPED_TRACE(model);
    HANDLE h = Printer(model);
    KRT_DDI_PDEV* p = Enable(h, nullptr);
    ASSERT_NE(p, nullptr) << GetLastError();
    PQVPDEV40 r = Rec(p);
    EXPECT_EQ(r->magic, 0x7777u);
    EXPECT_EQ(r->geom.modelId, static_cast<ULONG>(model));
    EXPECT_EQ(r->hdev, KrtDdiDeviceHandle(p));
    // A4 portrait at 600 dpi: 100-pixel margins round the paper table's
    // printable 4760 x 6816.
    EXPECT_EQ(r->geom.dpiX, 600u);
    // The three sizes hang together: 4960 - 2 x 100 = 4760 across and 7016 - 2 x 100 = 6816 down.
    // A change to a margin or to the paper table shows up in more than one of these lines.
    EXPECT_EQ(r->geom.marginLeft, 100u);
    EXPECT_EQ(r->geom.marginTop, 100u);
    EXPECT_EQ(r->geom.physWidth, 4960u);
    EXPECT_EQ(r->geom.physHeight, 7016u);
    EXPECT_EQ(r->geom.printWidth, 4760u);
    EXPECT_EQ(r->geom.printHeight, 6816u);
    EXPECT_EQ(r->geom.paperId, 9u);
    EXPECT_EQ(r->geom.outputPaperId, 9u);
    EXPECT_EQ(r->geom.grayLevels, 101u);
    // -1 stands for no job. A fresh record starts with it, and a channel whose write failed goes
    // back to it.
    EXPECT_EQ(r->chnl.jobId, -1);
    EXPECT_EQ(r->chnl.size, 4096u);

    const GDIINFO& g = p->gdiinfo;
    EXPECT_EQ(g.ulVersion, 0x20Bu);
    EXPECT_EQ(g.ulTechnology, 2u);
    EXPECT_EQ(g.cBitsPixel, 1u);
    EXPECT_EQ(g.ulNumColors, 2u);
    EXPECT_EQ(g.flTextCaps, 7125u);
    // The sizes are millimetres: 4760 pixels at 600 dpi are about 201.5 mm and 6816 are about
    // 288.5 mm. The tolerance of 6 leaves room for how the driver rounds.
    EXPECT_NEAR(static_cast<double>(g.ulHorzSize), 4760 * 25.4 / 600, 6);
    EXPECT_NEAR(static_cast<double>(g.ulVertSize), 6816 * 25.4 / 600, 6);
    EXPECT_EQ(g.ulLogPixelsX, 600u);
    EXPECT_EQ(g.ulLogPixelsY, 600u);
    EXPECT_EQ(g.ulAspectX, 600u);
    // The diagonal of 600 x 600 is 848.5, cut to a whole number.
    EXPECT_EQ(g.ulAspectXY, 848u);
    EXPECT_EQ(g.denStyleStep, 12);
    EXPECT_EQ(g.ptlPhysOffset.x, 100);
    EXPECT_EQ(g.szlPhysSize.cx, 4960);
    EXPECT_EQ(g.szlPhysSize.cy, 7016);
    EXPECT_EQ(g.ulHorzRes, 4760u);
    EXPECT_EQ(g.ulVertRes, 6816u);
    EXPECT_EQ(g.ulHTPatternSize, 7u);
    EXPECT_EQ(g.ciDevice.Red.x, 6380);
    EXPECT_EQ(g.ciDevice.AlignmentWhite.y, 3290);
    EXPECT_EQ(g.ciDevice.MagentaInYellowDye, 10000);
    EXPECT_EQ(g.flHTFlags, 2u);
    EXPECT_EQ(r->ht.htMaxEntries, 2);
    EXPECT_EQ(r->ht.htFormatB, 255);
    EXPECT_EQ(r->ht.htPalette[0], 0xFFFFFFu);

    const DEVINFO& d = p->devinfo;
    const bool raster = (r->flags1 & QV40P1_RASTER) != 0;
    // The two values differ only in bit 0x8, which follows the record's clip-path flag. The raster
    // flag decides the palette and the dither format below, so the expectations are worked out
    // from the record and one loop serves both models.
    EXPECT_EQ(d.flGraphicsCaps, (r->flags1 & QV40P1_CLIPPATH) ? 0x53Fu : 0x537u);
    ULONG mode = 0, entries[2] = {};
    // A raster record has a palette of two entries and dithers to 1 bit per pixel. Otherwise the
    // palette lists no entries and the format is 24 bits per pixel.
    EXPECT_EQ(KrtPaletteQuery(KrtPaletteFromValue(d.hpalDefault), &mode, 2, entries), raster ? 2u : 0u);
    EXPECT_EQ(KrtPaletteFromValue(d.hpalDefault), r->hPalette);
    EXPECT_EQ(d.iDitherFormat, raster ? static_cast<ULONG>(BMF_1BPP) : static_cast<ULONG>(BMF_24BPP));
  }
}

// Three devmodes go through the same enable: one with the driver's mark, the same one with the
// mark removed, and a plain public one. The orientation must count in all three, the private
// fields only in the first.
TEST_F(Rendr40Test, OwnUnmarkedAndForeignDevmodes) {
  HANDLE h = Printer(1);
  QVDEVMODE40 own = OurDevmode(h);
  ASSERT_EQ(own.mark, QV40_DEVMODE_MARK);
  own.dm.dmOrientation = 2;
  // The bit is flipped, not set, so it differs from the printer's default whatever that default
  // is. Without this, the unmarked case below could not tell an ignored field from an obeyed one.
  own.featureFlags ^= QV40F_RASTER;  // a private field
  own.enhHalftoneA = 3;
  // A name field without a terminator, and an overlay path filling its
  // field: the record's copies stop one short and end with a terminator.
  for (WCHAR& c : own.modelName) c = u'N';
  std::memset(own.ovlFileName, 'F', sizeof own.ovlFileName);
  std::memset(own.watermarkBitmap, 'W', sizeof own.watermarkBitmap);
  KRT_DDI_PDEV* a = Enable(h, &own);
  ASSERT_NE(a, nullptr);
  PQVPDEV40 ra = Rec(a);
  EXPECT_EQ(ra->geom.orientation, 2);
  EXPECT_EQ(ra->geom.printWidth, 6816u);
  EXPECT_EQ(ra->geom.printHeight, 4760u);
  EXPECT_EQ(a->gdiinfo.szlPhysSize.cx, 7016);
  // Both sides are reduced to true or false because the flag sits in different words, flags1 in
  // the record and featureFlags in the devmode, and need not be the same bit.
  EXPECT_EQ((ra->flags1 & QV40P1_RASTER) != 0, (own.featureFlags & QV40F_RASTER) != 0);
  EXPECT_EQ(ra->job.fineshadeDensity, 3);
  EXPECT_EQ(ra->deviceName[31], 0);
  EXPECT_EQ(ra->ovl.formPath[sizeof ra->ovl.formPath - 1], 0);
  EXPECT_EQ(ra->watermarkBitmapPath[sizeof ra->watermarkBitmapPath - 1], 0);

  // Our size without the mark: only its public part counts.
  QVDEVMODE40 unmarked = own;
  unmarked.mark = 0;
  KRT_DDI_PDEV* b = Enable(h, &unmarked);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Rec(b)->geom.orientation, 2);
  // The raster state must be the opposite of what the devmode asks, which shows that the private
  // flag was ignored and the default used.
  EXPECT_NE((Rec(b)->flags1 & QV40P1_RASTER) != 0, (own.featureFlags & QV40F_RASTER) != 0);
  EXPECT_NE(Rec(b)->job.fineshadeDensity, 3);

  // A public devmode of another driver.
  DEVMODEW foreign{};
  foreign.dmSpecVersion = 0x320;
  foreign.dmSize = sizeof foreign;
  // Only the orientation is marked as valid, so the paper has to come from the defaults: the width
  // of 6816 is A4 turned on its side.
  foreign.dmFields = DM_ORIENTATION;
  foreign.dmOrientation = 2;
  KRT_DDI_PDEV* c = Enable(h, &foreign);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Rec(c)->geom.orientation, 2);
  EXPECT_EQ(Rec(c)->geom.printWidth, 6816u);
}

TEST_F(Rendr40Test, ResolutionPaperAndZoomEdgeCases) {
  HANDLE h = Printer(2);
  // Each row starts from a fresh copy of this devmode, so the zoom flags and paper of one row
  // cannot leak into the next.
  const QVDEVMODE40 base = OurDevmode(h);
  struct Case {
    const char* what;
    SHORT quality;
    SHORT orientation;
    SHORT paper;
    bool zoom;
    WORD zoomPaper;
    ULONG dpi, marginLeft, printWidth, physWidth;
    LONG zoom100;
  };
  // The fit zoom is the smaller of the two ratios of printable sizes, cut to whole percent. For
  // B5, 4100 / 4760 and 5872 / 6816 both give 86. For letter the ratios are 102 and 93, and 93 is
  // taken so that the page fits both ways.
  const Case cases[] = {
      {"-4 is the model's 600 dpi", -4, 1, 9, false, 0, 600, 100, 4760, 4960, 100},
      {"-3 is half of it", -3, 1, 9, false, 0, 300, 50, 2380, 2480, 100},
      // The page is sized with the full margins; the left one is cut after.
      {"paper 518 portrait: 20 pixels less on the left", -4, 1, 518, false, 0, 600, 80, 4800, 5000, 100},
      {"paper 518 landscape: none removed", -4, 2, 518, false, 0, 600, 100, 6816, 7016, 100},
      {"fit A4 to B5 landscape", -4, 2, 9, true, 13, 600, 100, 6816, 7016, 86},
      {"fit A4 to letter: the smaller of 102 and 93", -4, 2, 9, true, 1, 600, 100, 6816, 7016, 93},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVDEVMODE40 dm = base;
    dm.dm.dmPrintQuality = c.quality;
    dm.dm.dmOrientation = c.orientation;
    dm.dm.dmPaperSize = c.paper;
    // With DM_FORMNAME off, the form name is not marked as valid and dmPaperSize is left to choose
    // the paper.
    dm.dm.dmFields &= ~DM_FORMNAME;
    if (c.zoom) {
      dm.featureFlags |= QV40F_ZOOM;
      // The percent flag has to be off, or the zoom would not be worked out from zoomPaperId.
      dm.flagsB &= ~QV40B_ZOOM_PERCENT;
      dm.zoomPaperId = c.zoomPaper;
    } else {
      dm.featureFlags &= ~QV40F_ZOOM;
    }
    KRT_DDI_PDEV* p = Enable(h, &dm);
    ASSERT_NE(p, nullptr) << GetLastError();
    PQVPDEV40 r = Rec(p);
    EXPECT_EQ(r->geom.dpiX, c.dpi);
    EXPECT_EQ(r->geom.dpiY, c.dpi);
    EXPECT_EQ(r->geom.marginLeft, c.marginLeft);
    EXPECT_EQ(r->geom.physWidth, c.physWidth);
    EXPECT_EQ(r->geom.zoomX, c.zoom100);
    EXPECT_EQ(r->geom.zoomY, c.zoom100);
    // The engine sees the zoomed page.
    EXPECT_EQ(p->gdiinfo.ulLogPixelsX, c.dpi * ULONG(c.zoom100) / 100);
    EXPECT_EQ(p->gdiinfo.szlPhysSize.cx, LONG(c.physWidth * ULONG(c.zoom100) / 100));
    EXPECT_EQ(r->geom.printWidth, p->gdiinfo.ulHorzRes);
    // The margin is scaled and cut before it is doubled. For the B5 row this is 6033 - 2 x 86 =
    // 5861, while geom.marginLeft in the record stays at the unscaled 100.
    EXPECT_EQ(p->gdiinfo.ulHorzRes, ULONG(LONG(c.physWidth * ULONG(c.zoom100) / 100) - 2 * LONG(c.marginLeft * ULONG(c.zoom100) / 100)));
    if (!c.zoom && c.paper != 518) {
      EXPECT_EQ(r->geom.printWidth, c.printWidth);
    }
    EXPECT_EQ(p->gdiinfo.ulHTPatternSize, c.dpi == 600 ? 7u : c.dpi == 300 ? 5u : 3u);
    // The PDEV is disabled inside the loop, so the fixture has to forget it too, or it would be
    // disabled a second time at the end of the test.
    KrtDdiDisablePDEV(p);
    Forget(p);
  }
}

TEST_F(Rendr40Test, AnyOtherQualityIsAQuarterResolution) {
  // Validation leaves only -4 and -3 on the shipped models (two resolution
  // classes), so the record is filled directly from a devmode that asks
  // for another value.
  HANDLE h = Printer(1);
  QVDEVMODE40 dm = OurDevmode(h);
  // The anchor is a variable of this program, so the module found is the test program itself and
  // the model, form and paper tables are read from its own resources.
  HMODULE m = KrtModuleOf(&kQuarterAnchor);
  PQVMODELINFO40 model = QVGetModelInfo40(m, 1);
  ASSERT_NE(model, nullptr);
  PQVFORMBASE40 base = QVGetFormBase(m, h, model);
  PQVPAPERTABLE40 table = QVGetPaperTable40(m);
  QVDEVPROPERTY prop{};
  // -2 and -1 are the standard low and draft qualities, and 600 is a plain dpi number. Even 600
  // ends at 150 dpi, because a positive value is not taken as a resolution: 600 / 4 = 150, 100 / 4
  // = 25 and 4760 / 4 = 1190.
  for (SHORT q : {SHORT(-2), SHORT(-1), SHORT(600)}) {
    // Each round gets its own zeroed record, so nothing set for one quality is still there for the
    // next.
    auto* rec = static_cast<PQVPDEV40>(EngAllocMem(FL_ZERO_MEMORY, sizeof(QVPDEV40), QV40_POOL_TAG));
    dm.dm.dmPrintQuality = q;
    ASSERT_TRUE(QVSetPDevice(h, rec, model, &prop, &dm, base, table)) << q;
    EXPECT_EQ(rec->geom.dpiX, 150u) << q;
    EXPECT_EQ(rec->geom.dpiY, 150u) << q;
    EXPECT_EQ(rec->geom.marginLeft, 25u) << q;
    EXPECT_EQ(rec->geom.printWidth, 1190u) << q;
    EngFreeMem(rec);
  }
  // The table, form base and model serve all three rounds, so they are released only after the
  // loop. They go back through QV40Free, while the records came from EngAllocMem and go back
  // through EngFreeMem.
  QV40Free(table);
  QV40Free(base);
  QV40Free(model);
}

TEST_F(Rendr40Test, FitZoomCentresOnTheFedPaper) {
  HANDLE h = Printer(1);
  QVDEVMODE40 dm = OurDevmode(h);
  dm.dm.dmPaperSize = 9;  // A4 onto B5, portrait
  dm.dm.dmOrientation = 1;
  dm.dm.dmPrintQuality = -4;
  dm.dm.dmFields &= ~DM_FORMNAME;
  dm.featureFlags |= QV40F_ZOOM;
  dm.flagsB &= ~QV40B_ZOOM_PERCENT;
  dm.zoomPaperId = 13;
  // Only the centring flag changes between the two rounds, so the page size must be the same in
  // both and only the margins may move.
  for (WORD centre : {WORD(0), WORD(1)}) {
    dm.zoomCentre = centre;
    KRT_DDI_PDEV* p = Enable(h, &dm);
    ASSERT_NE(p, nullptr);
    PQVPDEV40 r = Rec(p);
    // This one stops the test, since every number below is worked out from 86 percent.
    ASSERT_EQ(r->geom.zoomX, 86);
    // The zoomed page: 4960 x 86% = 4265 wide with 86-pixel margins.
    EXPECT_EQ(r->geom.printWidth, 4093u);
    // 7016 x 86% is 6033, less two margins of 86.
    EXPECT_EQ(r->geom.printHeight, 5861u);
    EXPECT_EQ(r->geom.outputPaperId, 13u);
    // Centred: B5's margins plus half of what its printable 4100 x 5872
    // leaves around the page.
    EXPECT_EQ(r->geom.marginLeft, centre ? 103u : 100u);
    EXPECT_EQ(r->geom.marginTop, centre ? 105u : 100u);
  }
}

TEST_F(Rendr40Test, UserSizeRoundsToThePixel) {
  HANDLE h = Printer(1);
  QVDEVMODE40 dm = OurDevmode(h);
  // 256 is the standard number for a user-defined paper, which makes the driver take the size from
  // the custom fields.
  dm.dm.dmPaperSize = 256;
  dm.dm.dmFields &= ~DM_FORMNAME;
  // Zoom is switched off so that the sizes below are the bare conversion of the custom fields.
  dm.featureFlags &= ~QV40F_ZOOM;
  dm.customUnit = 1;  // 0.1 mm
  dm.customWidth = 2001;
  dm.customLength = 2501;
  KRT_DDI_PDEV* p = Enable(h, &dm);
  ASSERT_NE(p, nullptr);
  PQVPDEV40 r = Rec(p);
  // 2001 x 600 / 254 = 4726.8 and 2501 x 600 / 254 = 5907.9, rounded.
  EXPECT_EQ(r->geom.physWidth, 4727u);
  EXPECT_EQ(r->geom.physHeight, 5908u);
  EXPECT_EQ(r->geom.printWidth, 4527u);
  EXPECT_EQ(r->geom.printHeight, 5708u);
  EXPECT_EQ(r->geom.paperId, 256u);
  // customWidth is cut, not rounded: this whole-number division gives 4726, one pixel less than
  // physWidth. The two must not be used in place of each other.
  EXPECT_EQ(r->geom.customWidth, 600u * 2001 / 254);
}

TEST_F(Rendr40Test, DoubleByteCodePageMarksTheRasterDefaultFont) {
  HANDLE h = Printer(1);
  QVDEVMODE40 dm = OurDevmode(h);
  dm.featureFlags |= QV40F_RASTER | 0x0040;
  // The code page has to be set before the enable, because the default font's character set is
  // chosen while the PDEV is built. The same devmode is enabled again below under page 850, so the
  // code page alone explains the change from 255 (OEM) to 0 (ANSI).
  KrtEngSetCodePage(0xFFFF, 0);
  KRT_DDI_PDEV* p = Enable(h, &dm);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->devinfo.lfDefaultFont.lfCharSet, 255);
  EXPECT_EQ(p->devinfo.flGraphicsCaps, 0x53Fu);
  EXPECT_EQ(p->devinfo.iDitherFormat, static_cast<ULONG>(BMF_1BPP));
  KrtEngSetCodePage(850, 1252);
  KRT_DDI_PDEV* q = Enable(h, &dm);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->devinfo.lfDefaultFont.lfCharSet, 0);
}

TEST_F(Rendr40Test, ShortCapsBlockGetsOnlyItsBytes) {
  // The caller's blocks are shorter than GDIINFO and DEVINFO: only that
  // many bytes are written.
  HANDLE h = Printer(1);
  auto enable = KRT_DDI_FN(drv_, DrvEnablePDEV);
  auto disable = KRT_DDI_FN(drv_, DrvDisablePDEV);
  KRT_DDI_PDEV host{};
  // The entry point is called directly, past the engine's own enable, because that is the way to
  // hand in short sizes. This host block only serves to supply a device handle.
  host.driver = drv_;
  // The buffers hold the full structures and 8 bytes more, so a driver that ignores the sizes
  // writes inside them and is caught by the 0xEE filler instead of damaging the stack.
  BYTE caps[sizeof(GDIINFO) + 8];
  BYTE info[sizeof(DEVINFO) + 8];
  std::memset(caps, 0xEE, sizeof caps);
  std::memset(info, 0xEE, sizeof info);
  HSURF pats[6];
  DHPDEV d = enable(nullptr, nullptr, 6, pats, 12, reinterpret_cast<ULONG*>(caps), 8, reinterpret_cast<DEVINFO*>(info),
                    reinterpret_cast<LPWSTR>(KrtDdiDeviceHandle(&host)), nullptr, h);
  ASSERT_NE(d, nullptr);
  // The lowest byte comes first in memory, so 0x20B starts with 0x0B. This shows that the 12
  // allowed bytes really were written.
  EXPECT_EQ(caps[0], 0x0B);  // ulVersion 0x20B
  for (size_t i = 12; i < sizeof caps; ++i) ASSERT_EQ(caps[i], 0xEE) << i;
  for (size_t i = 8; i < sizeof info; ++i) ASSERT_EQ(info[i], 0xEE) << i;
  // The array is not initialised above, so the nulls have to come from the driver: it fills all
  // six slots and offers no pattern of its own.
  for (HSURF s : pats) EXPECT_EQ(s, nullptr);
  disable(d);
}

TEST_F(Rendr40Test, SurfacesPageBandAndDevice) {
  HANDLE h = Printer(1);
  QVDEVMODE40 dm = OurDevmode(h);
  dm.featureFlags |= QV40F_RASTER;
  // 4760 pixels take 595 bytes, and a bitmap row is padded to a multiple of four, which makes 596.
  const ULONGLONG page = 596ull * 6816;  // 4760 pixels: 596 bytes a row
  // The band height is halved until the bitmap fits. One byte short of a page gives 6816 / 2 =
  // 3408 rows. An eighth of a page does not hold a quarter, but holds 852 rows exactly, so a
  // bitmap equal to the limit is still allowed. 595 bytes are one short of a single row, and the
  // enable fails. A limit of 0 means none.
  const struct {
    const char* what;
    ULONGLONG limit;
    bool ok;
    ULONG banding, height;
    FLONG hooks;
  } cases[] = {
      {"whole page", 0, true, 0, 6816, 0xB},
      {"half a page", page - 1, true, 1, 3408, 0x8},
      {"an eighth", page / 8, true, 1, 852, 0x8},
      {"not even one row", 595, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KRT_DDI_PDEV* p = Enable(h, &dm);
    ASSERT_NE(p, nullptr);
    // The limit is set after the PDEV is enabled and lifted right after the surface call, so it
    // touches no other bitmap.
    KrtEngSetBitmapLimit(c.limit);
    EXPECT_EQ(KrtDdiEnableSurface(p) != FALSE, c.ok);
    KrtEngSetBitmapLimit(0);
    PQVPDEV40 r = Rec(p);
    if (c.ok) {
      EXPECT_EQ(p->hsurf, r->hPageBitmap);
      EXPECT_EQ(r->banding, c.banding);
      EXPECT_EQ(r->bitmapWidth, 4760u);
      EXPECT_EQ(r->bitmapHeight, c.height);
      EXPECT_EQ(KrtEngSurfaceHooks(p->hsurf), c.hooks);
      EXPECT_EQ(KrtEngSurfaceIsBanding(p->hsurf) != FALSE, c.banding == 1);
      EXPECT_EQ(KrtEngSurfaceDevice(p->hsurf), KrtDdiDeviceHandle(p));
    } else {
      // After a failure neither the engine's PDEV nor the record may hold a surface handle, as a
      // later disable would act on it.
      EXPECT_EQ(p->hsurf, nullptr);
      EXPECT_EQ(r->hPageBitmap, nullptr);
    }
    KrtDdiDisablePDEV(p);
    Forget(p);
  }
  // Without the raster flag there is no page bitmap: the surface is a device surface whose dhsurf
  // is the record itself, so drawing calls can find their state through it.
  dm.featureFlags &= ~QV40F_RASTER;
  KRT_DDI_PDEV* v = Enable(h, &dm);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(KrtDdiEnableSurface(v));
  EXPECT_EQ(KrtEngSurfaceHooks(v->hsurf), 0x5EBu);
  SURFOBJ* so = EngLockSurface(v->hsurf);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(Rec(v)));
  EXPECT_EQ(so->sizlBitmap.cx, 4760);
  EngUnlockSurface(so);
}

TEST_F(Rendr40Test, ResetCarriesTheJobAndItsBufferedBytes) {
  HANDLE h = Printer(1);
  DOC_INFO_1A doc{const_cast<LPSTR>("reset"), nullptr, nullptr};
  const DWORD job = StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  QVDEVMODE40 dm = OurDevmode(h);
  // The cache flag is on in both devmodes. It is what lets the new record take over the old one's
  // cell table.
  dm.featureFlags |= QV40F_TTCACHE | QV40F_RASTER;
  KRT_DDI_PDEV* a = Enable(h, &dm);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(KrtDdiEnableSurface(a));
  PQVPDEV40 ra = Rec(a);
  // The job and the counters are put in by hand, as no document is started through the driver
  // here.
  ra->chnl.jobId = static_cast<LONG>(job);
  ra->job.pageCount = 3;
  ra->ovlCreated = 1;
  ra->tt.cells = static_cast<QVTTCELL40*>(EngAllocMem(FL_ZERO_MEMORY, 64, QV40_POOL_TAG));
  ra->tt.cellLimit = 5;
  // Seven bytes are far below the channel's 4096, so they wait in the buffer and are not sent.
  // That is the state the reset has to carry over.
  QVWriteStrChnl(&ra->chnl, "carried");
  // The write count is cleared after the set-up, so the counts below cover only what happens from
  // the reset on.
  KrtEngWriteReset();

  dm.dm.dmOrientation = 2;
  // The reset uses up the old PDEV, so the fixture must let go of it first. The new one is added
  // to pdevs_ as soon as it is known to exist.
  Forget(a);
  KRT_DDI_PDEV* b = KrtDdiResetPDEV(a, reinterpret_cast<DEVMODEW*>(&dm));
  ASSERT_NE(b, nullptr);
  pdevs_.push_back(b);
  PQVPDEV40 rb = Rec(b);
  EXPECT_NE(b->hsurf, nullptr);
  EXPECT_EQ(rb->geom.orientation, 2);
  EXPECT_EQ(rb->resetPending, 1u);
  EXPECT_EQ(rb->job.pageCount, 3);
  EXPECT_EQ(rb->ovlCreated, 1u);
  EXPECT_EQ(rb->tt.cellLimit, 5u);
  EXPECT_NE(rb->tt.cells, nullptr);
  EXPECT_EQ(rb->chnl.jobId, static_cast<LONG>(job));
  ASSERT_EQ(rb->chnl.held, 7u);
  // Nothing reached the printer on the way; the new record's next flush
  // sends the bytes, even when the spooler takes them two at a time.
  EXPECT_EQ(KrtEngWriteCount(), 0u);
  KrtSpoolerSetShortWrite(2);
  QVFlushChnl(&rb->chnl);
  KrtSpoolerSetShortWrite(0);
  // The flush has to repeat until the buffer is empty: 7 bytes in pieces of two are 2 + 2 + 2 + 1,
  // four writes.
  EXPECT_EQ(KrtEngWriteCount(), 4u);
  BYTE got[16] = {};
  ASSERT_EQ(KrtEngWrittenBytes(got, sizeof got), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 7), "carried");
  EXPECT_EQ(rb->chnl.held, 0u);

  // A failed write kills the channel: what follows is dropped.
  KrtSpoolerFailWriteAfter(1);
  QVWriteStrChnl(&rb->chnl, "lost");
  QVFlushChnl(&rb->chnl);
  EXPECT_EQ(rb->chnl.jobId, -1);
  EXPECT_EQ(rb->chnl.held, 0u);
  QVPrintChnl(&rb->chnl, "%d", 5);
  EXPECT_EQ(rb->chnl.held, 0u);
  // Disabling the new record frees the cache once (the old record kept no
  // pointer to it); the fixture's leak check sees it go.
}

TEST_F(Rendr40Test, ResetFreesTheCacheTheNewRecordDoesNotUse) {
  HANDLE h = Printer(2);
  QVDEVMODE40 dm = OurDevmode(h);
  dm.featureFlags |= QV40F_TTCACHE;
  KRT_DDI_PDEV* a = Enable(h, &dm);
  ASSERT_NE(a, nullptr);
  // The block stands in for a used cache, so that there is something to lose if the hand-over
  // neither passes it on nor frees it.
  Rec(a)->tt.cells = static_cast<QVTTCELL40*>(EngAllocMem(FL_ZERO_MEMORY, 64, QV40_POOL_TAG));
  dm.featureFlags &= ~QV40F_TTCACHE;  // the new record has no cache
  Forget(a);
  KRT_DDI_PDEV* b = KrtDdiResetPDEV(a, reinterpret_cast<DEVMODEW*>(&dm));
  ASSERT_NE(b, nullptr);
  pdevs_.push_back(b);
  EXPECT_EQ(Rec(b)->tt.cells, nullptr);
  // The old table went with the hand-over: the fixture's leak check finds
  // no block left once the new record is disabled.
}

TEST_F(Rendr40Test, EveryEntryRefusesARecordWithoutTheMagic) {
  // The record is zeroed, so its magic is 0 and not 0x7777. It has the full size, so an entry
  // point that reads other fields stays inside the block.
  QVPDEV40* fake = static_cast<QVPDEV40*>(std::calloc(1, sizeof(QVPDEV40)));
  ASSERT_NE(fake, nullptr);
  auto d = reinterpret_cast<DHPDEV>(fake);
  SURFOBJ so{};
  // Entry points get the record in two ways, as a DHPDEV argument or through the surface's dhpdev,
  // and both lead to the same bad record here.
  so.dhpdev = d;
  BRUSHOBJ* bo = nullptr;
  POINTL pt{};
  RECTL rc{};
  // Clearing the error first ties each 87 to its own call. Many calls pass null for the other
  // arguments, so the record has to be checked before those are used.
  auto expect87 = [](const char* what, auto call) {
    SetLastError(0);
    call();
    EXPECT_EQ(GetLastError(), 87u) << what;
  };
  expect87("CompletePDEV", [&] { KRT_DDI_FN(drv_, DrvCompletePDEV)(d, nullptr); });
  expect87("DisablePDEV", [&] { KRT_DDI_FN(drv_, DrvDisablePDEV)(d); });
  expect87("EnableSurface", [&] { EXPECT_EQ(KRT_DDI_FN(drv_, DrvEnableSurface)(d), nullptr); });
  expect87("DisableSurface", [&] { KRT_DDI_FN(drv_, DrvDisableSurface)(d); });
  expect87("ResetPDEV", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvResetPDEV)(d, d)); });
  expect87("RealizeBrush", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvRealizeBrush)(bo, &so, nullptr, nullptr, nullptr, 0)); });
  expect87("DitherColor", [&] { KRT_DDI_FN(drv_, DrvDitherColor)(d, 0, 0, nullptr); });
  expect87("LineTo", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvLineTo)(&so, nullptr, nullptr, 0, 0, 1, 1, &rc, 13)); });
  expect87("StrokePath", [&] {
    EXPECT_FALSE(KRT_DDI_FN(drv_, DrvStrokePath)(&so, nullptr, nullptr, nullptr, nullptr, &pt, nullptr, 13));
  });
  expect87("FillPath", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvFillPath)(&so, nullptr, nullptr, nullptr, &pt, 13, 0)); });
  expect87("StrokeAndFillPath", [&] {
    EXPECT_FALSE(KRT_DDI_FN(drv_, DrvStrokeAndFillPath)(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pt,
                                                         13, 0));
  });
  expect87("BitBlt", [&] {
    EXPECT_FALSE(KRT_DDI_FN(drv_, DrvBitBlt)(&so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr,
                                             nullptr, 0xCCCC));
  });
  // Source and target are the same surface, so the call is refused whichever of the two the driver
  // takes the record from.
  expect87("CopyBits", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvCopyBits)(&so, &so, nullptr, nullptr, &rc, &pt)); });
  expect87("StretchBlt", [&] {
    EXPECT_FALSE(KRT_DDI_FN(drv_, DrvStretchBlt)(&so, &so, nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &rc,
                                                 nullptr, 3));
  });
  expect87("TextOut", [&] {
    EXPECT_FALSE(KRT_DDI_FN(drv_, DrvTextOut)(&so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, 13));
  });
  expect87("Escape", [&] { EXPECT_EQ(KRT_DDI_FN(drv_, DrvEscape)(&so, 8, 0, nullptr, 0, nullptr), 0u); });
  expect87("QueryFont", [&] { EXPECT_EQ(KRT_DDI_FN(drv_, DrvQueryFont)(d, 0, 1, nullptr), nullptr); });
  expect87("QueryFontTree", [&] { EXPECT_EQ(KRT_DDI_FN(drv_, DrvQueryFontTree)(d, 0, 1, 1, nullptr), nullptr); });
  expect87("QueryFontData", [&] { KRT_DDI_FN(drv_, DrvQueryFontData)(d, nullptr, 1, 0, nullptr, nullptr, 0); });
  expect87("SendPage", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvSendPage)(&so)); });
  expect87("StartPage", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvStartPage)(&so)); });
  expect87("EndDoc", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvEndDoc)(&so, 0)); });
  expect87("StartDoc", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvStartDoc)(&so, nullptr, 1)); });
  expect87("GetGlyphMode", [&] { KRT_DDI_FN(drv_, DrvGetGlyphMode)(d, nullptr); });
  expect87("StartBanding", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvStartBanding)(&so, &pt)); });
  expect87("NextBand", [&] { EXPECT_FALSE(KRT_DDI_FN(drv_, DrvNextBand)(&so, &pt)); });
  expect87("QueryAdvanceWidths", [&] {
    // The easy-widths mode fails with -1.
    EXPECT_EQ(KRT_DDI_FN(drv_, DrvQueryAdvanceWidths)(d, nullptr, 1, nullptr, nullptr, 0), -1);
  });
  // A record with the magic but an escape it does not know: 0.
  HANDLE h = Printer(1);
  KRT_DDI_PDEV* p = Enable(h, nullptr);
  ASSERT_NE(p, nullptr);
  SURFOBJ real{};
  real.dhpdev = p->dhpdev;
  // The number equals the record's magic, but here it is only an escape code. With a good record
  // an unknown code is answered with 0, the same result the bad record gave above, so the return
  // value alone does not tell the two apart.
  EXPECT_EQ(KRT_DDI_FN(drv_, DrvEscape)(&real, 0x7777, 0, nullptr, 0, nullptr), 0u);
  std::free(fake);
}

TEST_F(Rendr40Test, EnableFailsCleanlyOnAnUnknownModel) {
  ASSERT_TRUE(KrtCreatePrinter("r40 stranger", "Some Other Printer", nullptr));
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("r40 stranger"), &h, &def));
  // The handle is given to the fixture before the enable is tried, so it is cleaned up whatever
  // the result.
  printers_.push_back(h);
  EXPECT_EQ(Enable(h, nullptr), nullptr);
}

}  // namespace
}  // namespace qv40test
