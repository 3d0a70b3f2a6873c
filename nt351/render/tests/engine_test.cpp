// rendr351 loaded through the engine side of the device-driver interface:
// the export, the function table, the PDEV of each model with its GDIINFO
// and DEVINFO, and the magic check of every entry point.
#include <cstring>
#include <set>
#include <string>

#include "nt351/render/devcaps.h"
#include "nt351/render/tests/fixture.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engblt.h"

namespace {

using qvtest::Printer;

// Drives the driver through the engine's host layer and compares the answers with fixed numbers.
// The fixture loads rendr351.dll for a test and unloads it afterwards; Enable opens a PDEV on a
// Printer's handle, and the test that asked for it must disable it itself, since TearDown only
// unloads the driver. The description tests read gdiinfo and devinfo of that PDEV, some after
// changing the devmode or the stored printer data. The magic test instead calls entry points
// directly with a zeroed record, and the plain EngineEntry test loads the module without the
// fixture.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
  }
  void TearDown() override { KrtDdiUnloadDriver(drv); }
  // A null dm leaves the settings to the model's default. The wide name is a local, so the pointer
  // passed on is good only for the length of this call.
  KRT_DDI_PDEV* Enable(const Printer& p, int model, const QVDEVMODE351* dm = nullptr) {
    std::u16string name = qvtest::WideModelName(model);
    return KrtDdiEnablePDEV(drv, reinterpret_cast<const DEVMODEW*>(dm), name.c_str(), p.h);
  }
  KRT_DDI_DRIVER* drv = nullptr;
};

TEST(EngineEntry, DrvEnableDriverChecksVersionAndBlock) {
  HMODULE mod = LoadLibraryW(u"rendr351.dll");
  ASSERT_NE(mod, nullptr);
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<PFN>(GetProcAddress(mod, "DrvEnableDriver")));
  ASSERT_NE(enable, nullptr);
  DRVENABLEDATA ded{};
  SetLastError(0);
  // The size and the block are valid here, so only the version can cause the refusal.
  EXPECT_FALSE(enable(0x10001, sizeof ded, &ded));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(enable(DDI_DRIVER_VERSION_351, 11, &ded));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A block too small for the 64-bit table pointer is refused, not overrun.
  EXPECT_FALSE(enable(DDI_DRIVER_VERSION_351, sizeof ded - 1, &ded));
  EXPECT_FALSE(enable(DDI_DRIVER_VERSION_351, sizeof ded, nullptr));
  // The block was zeroed at the start, so a count still at 0 shows that none of the refused calls
  // filled it in.
  EXPECT_EQ(ded.c, 0u);
  EXPECT_TRUE(enable(DDI_DRIVER_VERSION_351, sizeof ded, &ded));
  EXPECT_EQ(ded.iDriverVersion, static_cast<ULONG>(DDI_DRIVER_VERSION_351));
  ASSERT_EQ(ded.c, 25u);
  // The table is compared position by position, so the driver must list its functions in this
  // ascending order as well as offer exactly these indices. A new entry point changes this list,
  // the count above and the loop bound below.
  const ULONG expected[] = {0, 1, 2, 3, 4, 7, 8, 12, 13, 14, 15, 16, 18, 19, 20, 23, 24, 26, 27, 28, 32, 33, 34, 35, 37};
  for (ULONG i = 0; i < 25; ++i) {
    EXPECT_EQ(ded.pdrvfn[i].iFunc, expected[i]);
    EXPECT_NE(ded.pdrvfn[i].pfn, nullptr);
  }
  // The function table is reached through a pointer the module supplied, so the module may go only
  // after the last look at ded.pdrvfn.
  FreeLibrary(mod);
}

TEST_F(Engine, EachModelGetsItsDeviceDescription) {
  for (int model : {1, 2}) {
    SCOPED_TRACE(model);
    Printer printer(model);
    // Taken before the PDEV exists, so that the comparison after the disable shows whether the
    // default palette was given back.
    LONG palettes = KrtPaletteLiveCount();
    KRT_DDI_PDEV* pdev = Enable(printer, model);
    ASSERT_NE(pdev, nullptr) << GetLastError();
    const GDIINFO& g = pdev->gdiinfo;
    // The model default: A4 portrait at 600 dpi, vector graphics.
    EXPECT_EQ(g.ulVersion, 0x50Bu);
    EXPECT_EQ(g.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
    EXPECT_EQ(g.ulHorzSize, 200u);
    EXPECT_EQ(g.ulVertSize, 287u);
    // The printable area is the sheet less the 100-pixel offset on both sides: 4960 - 200 = 4760
    // across and 7016 - 200 = 6816 down. A change to the margins must move these, the panning
    // sizes and the physical values together.
    EXPECT_EQ(g.ulHorzRes, 4760u);
    EXPECT_EQ(g.ulVertRes, 6816u);
    EXPECT_EQ(g.cBitsPixel, 1u);
    EXPECT_EQ(g.cPlanes, 1u);
    EXPECT_EQ(g.ulNumColors, 2u);
    EXPECT_EQ(g.ulLogPixelsX, 600u);
    EXPECT_EQ(g.ulLogPixelsY, 600u);
    EXPECT_EQ(g.flTextCaps, 0x1BD5u);
    EXPECT_EQ(g.ulAspectX, 600u);
    // The diagonal of the two aspects, cut to a whole number: the root of 600 * 600 + 600 * 600 is
    // 848.5, which gives 848.
    EXPECT_EQ(g.ulAspectXY, 848u);
    EXPECT_EQ(g.xStyleStep, 1);
    // With a step of 1 over 12, twelve pixels make one unit of a styled line, which is 1/50 inch
    // at 600 dpi.
    EXPECT_EQ(g.denStyleStep, 12);
    EXPECT_EQ(g.ptlPhysOffset.x, 100);
    EXPECT_EQ(g.ptlPhysOffset.y, 100);
    EXPECT_EQ(g.szlPhysSize.cx, 4960);
    EXPECT_EQ(g.szlPhysSize.cy, 7016);
    EXPECT_EQ(std::memcmp(&g.ciDevice, &QVDefDevHTInfo.ColorInfo, sizeof g.ciDevice), 0);
    EXPECT_EQ(g.ulHTPatternSize, 7u);
    EXPECT_EQ(g.ulHTOutputFormat, static_cast<ULONG>(HT_FORMAT_1BPP));
    EXPECT_EQ(g.flHTFlags, static_cast<ULONG>(HT_FLAG_HAS_BLACK_DYE));
    EXPECT_EQ(g.ulPanningHorzRes, 4760u);
    EXPECT_EQ(g.ulPanningVertRes, 6816u);

    const DEVINFO& d = pdev->devinfo;
    EXPECT_EQ(d.flGraphicsCaps, 0x536u | GCAPS_BEZIERS | GCAPS_WINDINGFILL);
    EXPECT_EQ(d.lfDefaultFont.lfHeight, 80);
    EXPECT_EQ(d.lfAnsiVarFont.lfHeight, 80);
    EXPECT_EQ(d.lfAnsiVarFont.lfPitchAndFamily, 0x12);
    EXPECT_EQ(d.lfAnsiFixFont.lfPitchAndFamily, 0x11);
    // A zero here does not mean that the model has no device fonts: the font tests count 49 faces
    // on model 1 while this field still reads 0.
    EXPECT_EQ(d.cFonts, 0u);
    EXPECT_EQ(d.iDitherFormat, static_cast<ULONG>(BMF_24BPP));
    EXPECT_EQ(d.cxDither, 0);
    ULONG mode = 0;
    // Room for no entries and a null buffer ask for the mode alone; an RGB palette has no entries
    // to count, hence the 0.
    EXPECT_EQ(KrtPaletteQuery(KrtPaletteFromValue(d.hpalDefault), &mode, 0, nullptr), 0u);
    EXPECT_EQ(mode, static_cast<ULONG>(PAL_RGB));
    for (HSURF h : pdev->patterns) EXPECT_EQ(h, nullptr);
    KrtDdiDisablePDEV(pdev);
    EXPECT_EQ(KrtPaletteLiveCount(), palettes);
  }
}

TEST_F(Engine, RasterModeDithersWithATwoColourPalette) {
  // The suffix goes into both the printer's name and its output file, which keeps this test's
  // printer apart from those of the others.
  Printer printer(1, " raster");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
  dm.dwGraphicsMode = 1;
  KRT_DDI_PDEV* pdev = Enable(printer, 1, &dm);
  ASSERT_NE(pdev, nullptr) << GetLastError();
  EXPECT_EQ(pdev->devinfo.iDitherFormat, static_cast<ULONG>(BMF_1BPP));
  EXPECT_EQ(pdev->devinfo.cxDither, 8);
  EXPECT_EQ(pdev->devinfo.cyDither, 8);
  // Both entries start at 1, a value neither should end with, so the black entry cannot pass just
  // because it was left unwritten.
  ULONG mode = 0, colours[2] = {1, 1};
  EXPECT_EQ(KrtPaletteQuery(KrtPaletteFromValue(pdev->devinfo.hpalDefault), &mode, 2, colours), 2u);
  EXPECT_EQ(mode, static_cast<ULONG>(PAL_INDEXED));
  EXPECT_EQ(colours[0], 0u);
  EXPECT_EQ(colours[1], 0xFFFFFFu);
  KrtDdiDisablePDEV(pdev);
}

TEST_F(Engine, StoredHalftoneDataIsTakenOnlyWhenWhole) {
  Printer printer(1, " ht");
  DEVHTINFO ht = QVDefDevHTInfo;
  // The sizes 3 and 77 differ from the 7 and 0 reported without stored data, so each check below
  // tells which source was used.
  ht.HTPatternSize = 3;
  ht.DevPelsDPI = 77;
  // 120 bytes: ignored, the pattern size is picked for 600 dpi.
  ASSERT_EQ(SetPrinterDataW(printer.h, const_cast<LPWSTR>(QV_REG_HTINFO), REG_BINARY, reinterpret_cast<LPBYTE>(&ht), 120),
            static_cast<DWORD>(ERROR_SUCCESS));
  KRT_DDI_PDEV* pdev = Enable(printer, 1);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(pdev->gdiinfo.ulHTPatternSize, 7u);
  EXPECT_EQ(pdev->gdiinfo.ulDevicePelsDPI, 0u);
  KrtDdiDisablePDEV(pdev);
  ASSERT_EQ(SetPrinterDataW(printer.h, const_cast<LPWSTR>(QV_REG_HTINFO), REG_BINARY, reinterpret_cast<LPBYTE>(&ht),
                            sizeof ht),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A PDEV keeps the description it was enabled with, so each change to the stored data is
  // followed by a fresh Enable.
  pdev = Enable(printer, 1);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(pdev->gdiinfo.ulHTPatternSize, 3u);
  EXPECT_EQ(pdev->gdiinfo.ulDevicePelsDPI, 77u);
  KrtDdiDisablePDEV(pdev);
  ht.HTPatternSize = 16;
  SetPrinterDataW(printer.h, const_cast<LPWSTR>(QV_REG_HTINFO), REG_BINARY, reinterpret_cast<LPBYTE>(&ht), sizeof ht);
  pdev = Enable(printer, 1);
  ASSERT_NE(pdev, nullptr);
  // A whole record with a pattern size of 16 is a third case: the answer is neither the stored 16
  // nor the 7 picked when the record is ignored, but 5.
  EXPECT_EQ(pdev->gdiinfo.ulHTPatternSize, 5u);
  KrtDdiDisablePDEV(pdev);
}

TEST_F(Engine, LandscapeWideA4IsLaidOutAsA4) {
  Printer printer(1, " wide");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
  dm.dm.dmPaperSize = 518;
  dm.dm.dmOrientation = 2;
  KRT_DDI_PDEV* pdev = Enable(printer, 1, &dm);
  ASSERT_NE(pdev, nullptr) << GetLastError();
  // These are the portrait A4 numbers with width and height exchanged, in pixels and in
  // millimetres, so paper 518 adds nothing to the sheet's size.
  EXPECT_EQ(pdev->gdiinfo.ulHorzRes, 6816u);
  EXPECT_EQ(pdev->gdiinfo.ulVertRes, 4760u);
  EXPECT_EQ(pdev->gdiinfo.ulHorzSize, 287u);
  EXPECT_EQ(pdev->gdiinfo.ulVertSize, 200u);
  KrtDdiDisablePDEV(pdev);
}

TEST_F(Engine, DeviceNameDefaultsToThePrintersDriver) {
  Printer printer(2, " byname");
  KRT_DDI_PDEV* pdev = KrtDdiEnablePDEV(drv, nullptr, nullptr, printer.h);
  ASSERT_NE(pdev, nullptr) << GetLastError();
  // The model can only have come from the printer's driver name, because neither a devmode nor a
  // device name was given and the printer's own name carries a suffix. dhpdev is the driver's own
  // record, which is why it can be cast and read here.
  EXPECT_EQ(reinterpret_cast<PQVPDEV351>(pdev->dhpdev)->caps.modelId, 2);
  EXPECT_EQ(reinterpret_cast<PQVPDEV351>(pdev->dhpdev)->hdev, KrtDdiDeviceHandle(pdev));
  KrtDdiDisablePDEV(pdev);
}

TEST_F(Engine, UnknownDeviceNameIsRefused) {
  Printer printer(1, " unknown");
  SetLastError(0);
  // The printer handle is valid and only the name is wrong. No PDEV comes back, so there is
  // nothing to disable.
  EXPECT_EQ(KrtDdiEnablePDEV(drv, nullptr, u"Some Other Printer", printer.h), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Every entry point given a record without the magic fails with
// ERROR_INVALID_PARAMETER.
TEST_F(Engine, EveryEntryPointChecksTheMagic) {
  // Full size and aligned like a real record, so reading the magic stays inside the array; being
  // all zero, it cannot match.
  alignas(16) BYTE fake[sizeof(QVPDEV351)] = {};
  DHPDEV bad = reinterpret_cast<DHPDEV>(fake);
  SURFOBJ so{};
  so.dhpdev = bad;
  auto fn = [&](ULONG i) { return KrtDdiFunction(drv, i); };
  // Clears the error after checking it, so every call has to set it anew and cannot pass on what
  // the previous one left. For the functions that return nothing, this is the whole check.
  auto expectRefused = [](const char* what) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << what;
    SetLastError(0);
  };
  SetLastError(0);
  reinterpret_cast<PFN_DrvCompletePDEV>(fn(INDEX_DrvCompletePDEV))(bad, nullptr);
  expectRefused("DrvCompletePDEV");
  // The record lies on the stack, so the refusal has to come before anything is freed.
  reinterpret_cast<PFN_DrvDisablePDEV>(fn(INDEX_DrvDisablePDEV))(bad);
  expectRefused("DrvDisablePDEV");
  EXPECT_EQ(reinterpret_cast<HSURF (*)(DHPDEV)>(fn(INDEX_DrvEnableSurface))(bad), nullptr);
  expectRefused("DrvEnableSurface");
  reinterpret_cast<void (*)(DHPDEV)>(fn(INDEX_DrvDisableSurface))(bad);
  expectRefused("DrvDisableSurface");
  EXPECT_FALSE(reinterpret_cast<BOOL (*)(DHPDEV, DHPDEV)>(fn(INDEX_DrvResetPDEV))(bad, bad));
  expectRefused("DrvResetPDEV");
  EXPECT_FALSE(reinterpret_cast<PFN_DrvRestartPDEV>(fn(INDEX_DrvRestartPDEV))(bad, nullptr, 0, nullptr, 0, nullptr, 0,
                                                                             nullptr));
  expectRefused("DrvRestartPDEV");
  EXPECT_FALSE(reinterpret_cast<BOOL (*)(void*, SURFOBJ*)>(fn(INDEX_DrvRealizeBrush))(nullptr, &so));
  expectRefused("DrvRealizeBrush");
  // The engine is always to halftone a colour itself.
  EXPECT_EQ(reinterpret_cast<ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*)>(fn(INDEX_DrvDitherColor))(bad, 0, 0, nullptr), 2u);
  RECTL rcl{0, 0, 1, 1};
  // A complete one-pixel source, its row padded to 4 bytes, so that a refusal below is due to the
  // destination's record and not to the bitmap.
  SURFOBJ src{};
  src.iType = STYPE_BITMAP;
  src.pvScan0 = src.pvBits = fake;
  src.sizlBitmap = SIZEL{1, 1};
  src.lDelta = 4;
  src.iBitmapFormat = BMF_1BPP;
  EXPECT_FALSE(DrvBitBlt(&so, nullptr, nullptr, nullptr, nullptr, &rcl, nullptr, nullptr, nullptr, nullptr, 0));
  expectRefused("DrvBitBlt");
  EXPECT_FALSE(DrvCopyBits(&so, &src, nullptr, nullptr, &rcl, nullptr));
  expectRefused("DrvCopyBits");
  EXPECT_FALSE(DrvStretchBlt(&so, &src, nullptr, nullptr, nullptr, nullptr, nullptr, &rcl, &rcl, nullptr, HALFTONE));
  expectRefused("DrvStretchBlt");
  for (ULONG i : {INDEX_DrvStrokePath, INDEX_DrvFillPath, INDEX_DrvStrokeAndFillPath, INDEX_DrvTextOut,
                  INDEX_DrvSendPage, INDEX_DrvStartPage}) {
    EXPECT_FALSE(reinterpret_cast<BOOL (*)(SURFOBJ*)>(fn(i))(&so));
    expectRefused(std::to_string(i).c_str());
  }
  EXPECT_FALSE(reinterpret_cast<BOOL (*)(SURFOBJ*, FLONG)>(fn(INDEX_DrvEndDoc))(&so, 0));
  expectRefused("DrvEndDoc");
  EXPECT_FALSE(reinterpret_cast<BOOL (*)(SURFOBJ*, LPWSTR, DWORD)>(fn(INDEX_DrvStartDoc))(&so, nullptr, 1));
  expectRefused("DrvStartDoc");
  // This escape needs the page size from the record. QUERYESCSUPPORT would not do here, since it
  // answers without looking at the magic.
  EXPECT_EQ(reinterpret_cast<ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID)>(fn(INDEX_DrvEscape))(
                &so, GETPHYSPAGESIZE, 0, nullptr, 0, nullptr),
            0u);
  expectRefused("DrvEscape");
  EXPECT_EQ(reinterpret_cast<PVOID (*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*)>(fn(INDEX_DrvQueryFont))(bad, 0, 1,
                                                                                                       nullptr),
            nullptr);
  expectRefused("DrvQueryFont");
  EXPECT_EQ(reinterpret_cast<PVOID (*)(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*)>(fn(INDEX_DrvQueryFontTree))(
                bad, 0, 1, 1, nullptr),
            nullptr);
  expectRefused("DrvQueryFontTree");
  // Failure is -1 here because 0 is a valid answer, as for a glyph query on a device font.
  EXPECT_EQ(reinterpret_cast<LONG (*)(DHPDEV)>(fn(INDEX_DrvQueryFontData))(bad), -1);
  expectRefused("DrvQueryFontData");
  EXPECT_EQ(reinterpret_cast<ULONG (*)(DHPDEV)>(fn(INDEX_DrvGetGlyphMode))(bad), 0u);
  expectRefused("DrvGetGlyphMode");
  // A null record and a null surface are refused the same way.
  reinterpret_cast<PFN_DrvDisablePDEV>(fn(INDEX_DrvDisablePDEV))(nullptr);
  expectRefused("DrvDisablePDEV(NULL)");
  EXPECT_FALSE(reinterpret_cast<BOOL (*)(SURFOBJ*)>(fn(INDEX_DrvStartPage))(nullptr));
  expectRefused("DrvStartPage(NULL)");
}

}  // namespace
