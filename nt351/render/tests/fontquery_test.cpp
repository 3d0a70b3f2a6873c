// Font queries through the engine: the device fonts the engine counts after
// the PDEV is complete, the shared glyph set, and the metrics of fonts the
// engine realises at a size and an angle.
#include <cmath>
#include <string>

#include "nt351/render/fonts.h"
#include "nt351/render/tests/fixture.h"
#include "platform/gdi/ddi_fonts.h"

namespace {

using qvtest::Printer;

// Asks the driver about its device fonts and checks the answers against each font's own
// IFIMETRICS, scaled to the realised size. SetUp loads the driver and fetches the three query
// functions, which tests call directly when they need to choose the raw arguments. Enable must
// come before Face and Realize, as both work on the PDEV it stores. Realize records each font it
// makes, and TearDown frees those fonts first, then the PDEV they belong to, then the driver.
class FontEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
    query = reinterpret_cast<PFN_DrvQueryFont>(KrtDdiFunction(drv, INDEX_DrvQueryFont));
    tree = reinterpret_cast<PFN_DrvQueryFontTree>(KrtDdiFunction(drv, INDEX_DrvQueryFontTree));
    data = reinterpret_cast<PFN_DrvQueryFontData>(KrtDdiFunction(drv, INDEX_DrvQueryFontData));
    ASSERT_TRUE(query && tree && data);
  }
  void TearDown() override {
    for (FONTOBJ* f : fonts) KrtDdiFreeFont(f);
    if (pdev) KrtDdiDisablePDEV(pdev);
    KrtDdiUnloadDriver(drv);
  }
  // Call it once in a test: pdev holds a single PDEV, and TearDown disables just that one. Mode 0
  // gives vector graphics with device fonts, mode 1 raster graphics without them.
  KRT_DDI_PDEV* Enable(int model, DWORD graphicsMode = 0) {
    QVDEVMODE351 dm = qvtest::DefaultDevmode(model, printer.h);
    dm.dwGraphicsMode = graphicsMode;
    std::u16string name = qvtest::WideModelName(model);
    pdev = KrtDdiEnablePDEV(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), printer.h);
    return pdev;
  }
  // Walks the faces, which count from 1, and returns the number of the first whose name matches
  // exactly. That leaves 0 free to mean that no face has the name.
  ULONG Face(const char16_t* name) {
    for (ULONG n = 1; n <= KrtDdiDeviceFontCount(pdev); ++n) {
      const IFIMETRICS* ifi = KrtDdiDeviceFontMetrics(pdev, n);
      // The face name is stored as a byte offset from the start of the metrics, so the pointer has
      // to be stepped as bytes before it is read as text.
      if (std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName)) ==
          name)
        return n;
    }
    return 0;
  }
  // The em is in pixels and the angle in tenths of a degree, counted anticlockwise: 900 runs up
  // the page. A failed realisation returns null and is not recorded, so TearDown never frees a
  // null font.
  FONTOBJ* Realize(ULONG face, LONG em, LONG angle = 0) {
    FONTOBJ* f = KrtDdiRealizeDeviceFont(pdev, face, em, angle, 0);
    if (f) fonts.push_back(f);
    return f;
  }
  Printer printer{1, " fe"};
  KRT_DDI_DRIVER* drv = nullptr;
  KRT_DDI_PDEV* pdev = nullptr;
  PFN_DrvQueryFont query = nullptr;
  PFN_DrvQueryFontTree tree = nullptr;
  PFN_DrvQueryFontData data = nullptr;
  std::vector<FONTOBJ*> fonts;
};

TEST_F(FontEngine, EngineCountsTheFacesAndSharesOneGlyphSet) {
  ASSERT_NE(Enable(1), nullptr) << GetLastError();
  EXPECT_EQ(pdev->devinfo.cFonts, 0u);
  ASSERT_EQ(KrtDdiDeviceFontCount(pdev), 49u);
  const FD_GLYPHSET* gs = KrtDdiDeviceFontGlyphSet(pdev, 1);
  ASSERT_NE(gs, nullptr);
  for (ULONG n = 1; n <= 49; ++n) {
    EXPECT_NE(KrtDdiDeviceFontMetrics(pdev, n), nullptr) << n;
    // Compares the pointers, not the contents: all 49 faces must hand out the very same glyph set.
    EXPECT_EQ(KrtDdiDeviceFontGlyphSet(pdev, n), gs) << n;
  }
  // One glyph for each code from 0x20 to 0xFF, which is 256 - 32 = 224.
  EXPECT_EQ(gs->cGlyphsSupported, 224u);
  EXPECT_EQ(KrtDdiDeviceFontMetrics(pdev, 50), nullptr);
  // Face 0 (a count query) and faces above the count are refused.
  ULONG_PTR id = 77;
  for (ULONG face : {0u, 50u, 0xFFFFFFFFu}) {
    SetLastError(0);
    // Set to a value the driver would not give, so the 0 checked below proves that a refused query
    // still clears the identifier.
    id = 77;
    EXPECT_EQ(query(pdev->dhpdev, 0, face, &id), nullptr) << face;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << face;
    EXPECT_EQ(id, 0u);
    SetLastError(0);
    EXPECT_EQ(tree(pdev->dhpdev, 0, face, QFT_GLYPHSET, &id), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  SetLastError(0);
  // Kerning pairs are a known request for which the fonts have nothing, hence ERROR_NO_DATA;
  // ligatures, below, are refused as a bad parameter.
  EXPECT_EQ(tree(pdev->dhpdev, 0, 3, QFT_KERNPAIRS, &id), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
  SetLastError(0);
  EXPECT_EQ(tree(pdev->dhpdev, 0, 3, QFT_LIGATURES, &id), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(tree(pdev->dhpdev, 0, 7, QFT_GLYPHSET, &id), gs);
  EXPECT_EQ(tree(pdev->dhpdev, 0, 49, QFT_GLYPHSET, &id), gs);
}

TEST_F(FontEngine, RasterModeOffersNoDeviceFonts) {
  ASSERT_NE(Enable(1, 1), nullptr) << GetLastError();
  EXPECT_EQ(KrtDdiDeviceFontCount(pdev), 0u);
  for (ULONG face : {0u, 1u, 2u}) {
    SetLastError(0);
    // Faces 1 and 2 would be valid in vector mode. The null identifier pointer must be tolerated
    // on this path too.
    EXPECT_EQ(query(pdev->dhpdev, 0, face, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  SetLastError(0);
  EXPECT_EQ(KrtDdiRealizeDeviceFont(pdev, 1, 50, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FontEngine, MaxExtentsOfFixedAndProportionalFonts) {
  ASSERT_NE(Enable(1), nullptr) << GetLastError();
  const ULONG courier = Face(u"Courier SWC"), dutch = Face(u"Dutch801 SWM");
  // Other tests realise face 1 by number and count on its 60-pixel advance, so Courier has to stay
  // first.
  ASSERT_EQ(courier, 1u);
  ASSERT_NE(dutch, 0u);
  // A 100-pixel em: Courier's 600-unit advance is 60 pixels.
  FONTOBJ* fixed = Realize(courier, 100);
  FONTOBJ* prop = Realize(dutch, 100);
  ASSERT_TRUE(fixed && prop);
  EXPECT_NE(fixed->iUniq, prop->iUniq);
  EXPECT_EQ(fixed->flFontType & FO_TYPE_DEVICE, static_cast<FLONG>(FO_TYPE_DEVICE));
  // Without a buffer the call returns the size it needs; the 64-byte buffer below is then 4 bytes
  // short.
  EXPECT_EQ(KrtDdiQueryFontData(pdev, fixed, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 68);
  BYTE small[64];
  SetLastError(0);
  EXPECT_EQ(KrtDdiQueryFontData(pdev, fixed, QFD_MAXEXTENTS, 0, nullptr, small, sizeof small), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  FD_DEVICEMETRICS fm{}, pm{};
  ASSERT_EQ(KrtDdiQueryFontData(pdev, fixed, QFD_MAXEXTENTS, 0, nullptr, &fm, sizeof fm), 68);
  ASSERT_EQ(KrtDdiQueryFontData(pdev, prop, QFD_MAXEXTENTS, 0, nullptr, &pm, sizeof pm), 68);
  EXPECT_EQ(fm.cxMax, 60u);
  // lD carries the common advance of a fixed-pitch font; a proportional one reports 0.
  EXPECT_EQ(fm.lD, 60);
  EXPECT_EQ(pm.lD, 0);
  const IFIMETRICS* pifi = KrtDdiDeviceFontMetrics(pdev, dutch);
  // At a 100-pixel em one font unit is 0.1 pixel, or 1.6 in 28.4 fixed point. Adding 15 before
  // dividing by 16 rounds up to whole pixels: 605 units give 968, and 983 / 16 is 61.
  EXPECT_EQ(pm.cxMax, static_cast<ULONG>((std::lround(pifi->fwdMaxCharInc * 1.6) + 15) / 16));
  EXPECT_FLOAT_EQ(fm.pteBase.x, 1.0f);
  EXPECT_FLOAT_EQ(fm.pteBase.y, 0.0f);
  EXPECT_FLOAT_EQ(fm.pteSide.x, 0.0f);
  // Device y grows downwards, so the upward side vector of upright text is -1.
  EXPECT_FLOAT_EQ(fm.pteSide.y, -1.0f);
  const IFIMETRICS* fifi = KrtDdiDeviceFontMetrics(pdev, courier);
  // Ascender and descender in 28.4, to the nearest pixel.
  EXPECT_EQ(fm.fxMaxAscender, (std::lround(fifi->fwdWinAscender * 1.6) + 8) & ~15);
  EXPECT_EQ(fm.fxMaxDescender, (std::lround(fifi->fwdWinDescender * 1.6) + 8) & ~15);
  EXPECT_EQ(fm.ptlULThickness.y, std::lround(fifi->fwdUnderscoreSize / 10.0));
  // The position is negated because y points down on the device. A position of -100 and a size of
  // 50 give (-50 + 100) / 10, so 5 pixels below the baseline.
  EXPECT_EQ(fm.ptlUnderline1.y, std::lround((-fifi->fwdUnderscoreSize - fifi->fwdUnderscorePosition) / 10.0));
  // The external leading rides in the advance of a given GLYPHDATA.
  GLYPHDATA gd{};
  gd.ptqD.y.HighPart = 5;
  EXPECT_EQ(KrtDdiQueryFontData(pdev, prop, QFD_MAXEXTENTS, 0, &gd, nullptr, 0), 68);
  // The product is cut by integer division, not rounded as the other metrics are. For the
  // proportional font only the low part is written and the 5 in the high part stays; the fixed
  // font, below, clears both.
  EXPECT_EQ(gd.ptqD.y.LowPart, static_cast<DWORD>(pifi->fwdMacLineGap * 16 / 10));
  EXPECT_EQ(gd.ptqD.y.HighPart, 5);
  gd.ptqD.y.HighPart = 5;
  EXPECT_EQ(KrtDdiQueryFontData(pdev, fixed, QFD_MAXEXTENTS, 0, &gd, nullptr, 0), 68);
  EXPECT_EQ(gd.ptqD.y.LowPart, 0u);
  EXPECT_EQ(gd.ptqD.y.HighPart, 0);
  // Unknown modes, and fonts the engine did not realise, are refused.
  EXPECT_EQ(KrtDdiQueryFontData(pdev, fixed, QFD_GLYPHANDOUTLINE, 0x41, &gd, nullptr, 0), -1);
  // It names a valid face but was never realised by the engine, so the face number alone must not
  // be enough.
  FONTOBJ foreign{};
  foreign.iFace = 1;
  EXPECT_EQ(KrtDdiQueryFontData(pdev, &foreign, QFD_MAXEXTENTS, 0, nullptr, &fm, sizeof fm), -1);
  foreign.iFace = 0;
  SetLastError(0);
  EXPECT_EQ(KrtDdiQueryFontData(pdev, &foreign, QFD_MAXEXTENTS, 0, nullptr, &fm, sizeof fm), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(KrtDdiGetGlyphMode(pdev, fixed), static_cast<ULONG>(FO_GLYPHBITS));
}

TEST_F(FontEngine, GlyphMetricsUseTheWidthTableAndTheDefaultCharacter) {
  ASSERT_NE(Enable(1), nullptr) << GetLastError();
  const ULONG dutch = Face(u"Dutch801 SWM");
  FONTOBJ* prop = Realize(dutch, 100);
  ASSERT_NE(prop, nullptr);
  // The driver's records count from 0 and the engine's faces from 1, hence the - 1.
  auto* rec = &reinterpret_cast<PQVPDEV351>(pdev->dhpdev)->pFontRec[dutch - 1];
  const IFIMETRICS* ifi = rec->pIFI;
  EXPECT_EQ(ifi->chDefaultChar, '?');
  EXPECT_EQ(KrtDdiQueryFontData(pdev, prop, QFD_GLYPHANDBITMAP, 0x41, nullptr, nullptr, 0), 0);
  // Width tables start at code 0x20, so a code's width is at code - 0x20. Codes outside 0x20 to
  // 0xFF take the width of the default character.
  struct {
    HGLYPH hg;
    WORD width;
  } cases[] = {{0x41, rec->pWidths[0x41 - 0x20]},
               {0xFF, rec->pWidths[0xFF - 0x20]},
               {0x10, rec->pWidths['?' - 0x20]},   // below the first code
               {0x141, rec->pWidths['?' - 0x20]}};  // not a single-byte code
  for (const auto& c : cases) {
    GLYPHDATA gd{};
    ASSERT_EQ(KrtDdiQueryFontData(pdev, prop, QFD_GLYPHANDBITMAP, c.hg, &gd, nullptr, 0), 0);
    const LONG fx = std::lround(c.width * 1.6);
    // The handle asked for is returned even when the width came from the default character.
    EXPECT_EQ(gd.hg, c.hg);
    EXPECT_EQ(gd.gdf, nullptr);
    // The width rounds up while the advance below rounds to the nearest pixel, so the two can
    // differ. A width of 603 gives 965: fxD becomes 976, or 61 pixels, and the advance 960, or 60.
    EXPECT_EQ(gd.fxD, (fx + 15) & ~15) << c.hg;
    EXPECT_EQ(gd.fxAB, gd.fxD);
    EXPECT_EQ(gd.fxA, 0);
    EXPECT_EQ(gd.ptqD.x.HighPart, (fx + 8) & ~15);
    EXPECT_EQ(gd.ptqD.x.LowPart, 0u);
    EXPECT_EQ(gd.ptqD.y.HighPart, 0);
    const LONG up = (std::lround(ifi->fwdWinAscender * 1.6) + 15) & ~15;
    const LONG down = (std::lround(ifi->fwdWinDescender * 1.6) + 15) & ~15;
    EXPECT_EQ(gd.fxInkTop, up);
    EXPECT_EQ(gd.fxInkBottom, -down);
    EXPECT_EQ(gd.rclInk.left, 0);
    EXPECT_EQ(gd.rclInk.top, -std::lround(ifi->fwdWinAscender / 10.0));
    EXPECT_EQ(gd.rclInk.bottom, std::lround(ifi->fwdWinDescender / 10.0));
    // Upright: one pixel off the ink box unless its width is the descent.
    LONG w = std::lround(c.width / 10.0);
    // A width of 500 gives w = 50 and a right edge of 49, unless the descent, rounded up, is also
    // 50 pixels. Both sides of the comparison are in whole pixels, hence the shift by 4.
    EXPECT_EQ(gd.rclInk.right, w == down >> 4 ? w : w - 1) << c.hg;
  }
}

TEST_F(FontEngine, RotatedFontsTurnTheAdvance) {
  ASSERT_NE(Enable(1), nullptr) << GetLastError();
  FONTOBJ* up = Realize(1, 100, 900);  // running up the page
  ASSERT_NE(up, nullptr);
  GLYPHDATA gd{};
  ASSERT_EQ(KrtDdiQueryFontData(pdev, up, QFD_GLYPHANDBITMAP, 0x41, &gd, nullptr, 0), 0);
  EXPECT_EQ(gd.ptqD.x.HighPart, 0);
  EXPECT_EQ(gd.ptqD.y.HighPart, -60 * 16);
  // fxD is the length of the advance whatever its direction, so it stays positive while the
  // advance itself points to negative y.
  EXPECT_EQ(gd.fxD, 60 * 16);
  // Rotated text keeps its whole ink box.
  EXPECT_EQ(gd.rclInk.top, -60);
  EXPECT_EQ(gd.rclInk.bottom, 0);
  FD_DEVICEMETRICS dm{};
  ASSERT_EQ(KrtDdiQueryFontData(pdev, up, QFD_MAXEXTENTS, 0, nullptr, &dm, sizeof dm), 68);
  // The cosine of 90 degrees is not exactly zero in floating point, so this one needs a tolerance.
  EXPECT_NEAR(dm.pteBase.x, 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(dm.pteBase.y, -1.0f);
  EXPECT_FLOAT_EQ(dm.pteSide.x, -1.0f);
  EXPECT_EQ(dm.cxMax, 60u);
}

TEST_F(FontEngine, OrientationOfTheTransform) {
  ASSERT_NE(Enable(1), nullptr) << GetLastError();
  for (LONG angle : {0, 1, 300, 450, 899, 900, 1200, 1800, 2250, 2700, 3150, 3599, -900}) {
    FONTOBJ* f = Realize(1, 100, angle);
    ASSERT_NE(f, nullptr);
    LONG got = QVGetOrientation(FONTOBJ_pxoGetXform(f));
    // Brings the angle into 0 to 3599; the second remainder is for negative ones, so -900 becomes
    // 2700.
    LONG want = (angle % 3600 + 3600) % 3600;
    // One tenth of a degree is allowed for rounding, but not across the wrap: an angle of 0
    // reported as 3599 fails.
    EXPECT_NEAR(got, want, 1) << angle;
  }
  EXPECT_EQ(FONTOBJ_pxoGetXform(nullptr), nullptr);
}

TEST_F(FontEngine, FontWithoutMetricsAnswersNothing) {
  ASSERT_NE(Enable(1), nullptr) << GetLastError();
  // Realised while the metrics are still present, so that the failures below come from the queries
  // and not from the realisation.
  FONTOBJ* f = Realize(2, 100);
  ASSERT_NE(f, nullptr);
  auto* rec = &reinterpret_cast<PQVPDEV351>(pdev->dhpdev)->pFontRec[1];
  IFIMETRICS* kept = rec->pIFI;
  rec->pIFI = nullptr;  // as a damaged metrics resource leaves it
  EXPECT_EQ(query(pdev->dhpdev, 0, 2, nullptr), nullptr);
  GLYPHDATA gd{};
  EXPECT_EQ(KrtDdiQueryFontData(pdev, f, QFD_GLYPHANDBITMAP, 0x41, &gd, nullptr, 0), -1);
  EXPECT_EQ(KrtDdiQueryFontData(pdev, f, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), -1);
  // Put back so that TearDown releases the font and the PDEV with the record as the driver made
  // it.
  rec->pIFI = kept;
}

}  // namespace
