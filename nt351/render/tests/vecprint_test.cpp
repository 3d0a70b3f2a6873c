// Vector jobs end to end: the application's drawing requests go through the
// engine's path objects into rendr351's path entry points, and the job the
// printer receives decodes into known commands only. A path the printer
// cannot take is drawn by the engine and still prints, as an image.
#include <algorithm>
#include <string>
#include <vector>

#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/engsurf.h"
#include "tools/streamdecode/rendr351.h"

namespace {

using qvtest::Printer;

struct VecJob {
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const auto& it : items) n += it.kind == krtdecode::Kind::Command && it.name == name;
    return n;
  }
};

template <typename Draw>
VecJob PrintVector(int model, bool highSpeed, Draw draw, bool raster = false) {
  KRT_DDI_DRIVER* drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
  EXPECT_NE(drv, nullptr);
  VecJob job;
  if (!drv) return job;
  Printer p(model, raster ? " ras" : highSpeed ? " vec" : " slow");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(model, p.h);
  dm.dwGraphicsMode = raster ? 1 : 0;
  dm.dwHighSpeed = highSpeed ? 1 : 0;
  std::u16string name = qvtest::WideModelName(model);
  const LONG locked = KrtEngLockedCount(), deletedLocked = KrtEngDeletedLockedCount();
  KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
  EXPECT_NE(dc, nullptr) << GetLastError();
  if (dc) {
    const LONG held = KrtEngLockedCount();
    EXPECT_TRUE(KrtDdiStartDoc(dc, u"vector", nullptr));
    for (int page = 0; page < 2; ++page) {
      EXPECT_TRUE(KrtDdiStartPage(dc));
      draw(dc);
      EXPECT_TRUE(KrtDdiSendPage(dc));
    }
    EXPECT_TRUE(KrtDdiEndDoc(dc));
    EXPECT_EQ(KrtEngLockedCount(), held) << "locks left at the job's end";
    KrtDdiDisablePDEV(dc);
  }
  EXPECT_EQ(KrtEngLockedCount(), locked) << "locks left with the device context gone";
  EXPECT_EQ(KrtEngDeletedLockedCount(), deletedLocked) << "surfaces deleted while locked";
  KrtDdiUnloadDriver(drv);
  qvtest::DecodeJob(qvtest::ReadFile(p.out_path), &job.items, &job.pages, true);
  return job;
}

// A text request in face at (x, y) with the rest of lf.
void TextAt(KRT_DDI_PDEV* dc, LONG x, LONG y, LOGFONTW lf, const std::u16string& face, const std::u16string& s) {
  for (size_t i = 0; i < LF_FACESIZE; ++i) lf.lfFaceName[i] = i < face.size() ? face[i] : 0;
  EXPECT_TRUE(KrtDdiText(dc, x, y, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<ULONG>(s.size()), &lf, 0));
}

void VectorPage(KRT_DDI_PDEV* dc) {
  const LONG dash[2] = {60, 20};
  const RECTL two[2] = {{100, 1000, 1000, 1500}, {1500, 1000, 2500, 1500}};
  KRT_DRAWSTYLE dashed{};
  dashed.penWidth = 6;
  dashed.cDashes = 2;
  dashed.dashes = dash;
  const POINTL zig[4] = {{100, 200}, {1000, 600}, {1900, 200}, {2800, 600}};
  EXPECT_TRUE(KrtDdiPolyline(dc, zig, 4, &dashed));
  EXPECT_TRUE(KrtDdiPolyline(dc, zig, 4, &dashed));  // the same pen: nothing resent
  KRT_DRAWSTYLE hatched{};
  hatched.fill = TRUE;
  hatched.hatch = 1 + 4;  // cross
  hatched.cClip = 2;
  hatched.clip = two;
  RECTL wide{0, 900, 3000, 1600};
  EXPECT_TRUE(KrtDdiRectangle(dc, &wide, &hatched));
  EXPECT_TRUE(KrtDdiRectangle(dc, &wide, &hatched));  // the same clip: the printer keeps it
  KRT_DRAWSTYLE star{};
  star.penWidth = 1;
  star.fill = TRUE;
  star.fillGray = 128;
  star.winding = TRUE;
  const POINTL pts[5] = {{600, 2000}, {900, 2900}, {150, 2350}, {1050, 2350}, {300, 2900}};
  EXPECT_TRUE(KrtDdiPolygon(dc, pts, 5, &star));
  KRT_DRAWSTYLE round{};
  round.penWidth = 12;
  round.cap = 1 + KRT_CAP_ROUND;
  round.join = 1 + KRT_JOIN_ROUND;
  const POINTL bez[4] = {{1500, 2000}, {2000, 1800}, {2500, 3200}, {3000, 2500}};
  EXPECT_TRUE(KrtDdiBezier(dc, bez, 4, &round));
}

TEST(VectorPrint, EveryCommandIsKnownAndStateIsNotResent) {
  VecJob job = PrintVector(1, true, VectorPage);
  // Per page: the dash pattern once, the cross hatch downloaded once, the
  // complex clip sent as a path once and then only reselected.
  EXPECT_EQ(job.Count("dlG"), 2u);
  EXPECT_EQ(job.Count("sp{E"), 2u);
  EXPECT_EQ(job.Count("capG"), 4u);
  EXPECT_EQ(job.Count("bzpG"), 2u);
  EXPECT_EQ(job.Count("drpG"), 8u);  // polylines, star and curve; the clipped rectangles are figures
  EXPECT_EQ(job.Count("pG"), 4u);
  EXPECT_EQ(job.Count("bi{I") + job.Count("brI"), 0u);  // all of it vector commands
  ASSERT_EQ(job.pages.size(), 2u);
}

TEST(VectorPrint, APathThePrinterCannotTakeStillPrints) {
  // High-speed graphics off: a path above the printer's size limit goes to
  // the engine, which draws it and hands the bits to DrvCopyBits.
  VecJob job = PrintVector(2, false, [](KRT_DDI_PDEV* dc) {
    std::vector<POINTL> ring;
    for (int i = 0; i < 20000; ++i) ring.push_back(POINTL{1000 + (i % 2) * 400, 1000 + i / 40});
    KRT_DRAWSTYLE black{};
    black.fill = TRUE;
    EXPECT_TRUE(KrtDdiPolygon(dc, ring.data(), static_cast<ULONG>(ring.size()), &black));
  });
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_GT(job.pages[0].images, 0u);
  EXPECT_TRUE(job.pages[0].Black(1200, 1100));
  EXPECT_FALSE(job.pages[0].Black(800, 1100));
}

}  // namespace

namespace {

// In raster mode the engine draws the same requests itself, through the
// same path objects, and a page replayed band by band from its journal
// comes out bit for bit as the whole-page bitmap.
TEST(VectorPrint, RasterRoadsDrawTheVectorAttributesAlike) {
  VecJob page = PrintVector(1, true, VectorPage, true);
  KrtEngSetBitmapLimit(600 * 1000);  // no page bitmap: a journal and bands
  VecJob bands = PrintVector(1, true, VectorPage, true);
  KrtEngSetBitmapLimit(0);
  ASSERT_EQ(page.pages.size(), 2u);
  ASSERT_EQ(bands.pages.size(), 2u);
  EXPECT_TRUE(page.pages[0].bits == bands.pages[0].bits);
  // The hatch lands only inside the two-part clip; the dashes leave gaps.
  const krtdecode::Page351& pg = page.pages[0];
  bool inside = false;
  for (int x = 100; x < 1000 && !inside; ++x) inside = pg.Black(x, 1100);
  EXPECT_TRUE(inside);
  for (int x = 1000; x < 1500; ++x) EXPECT_FALSE(pg.Black(x, 1100)) << x;
}

}  // namespace

namespace {

// TrueType text on the device surface goes out as the engine's glyph
// bitmaps (cells of the download cache): the vector page carries the raster
// page's text, pixel for pixel.
TEST(VectorPrint, TextPrintsAsTheRasterPageDrawsIt) {
  auto text = [](KRT_DDI_PDEV* dc) {
    LOGFONTW lf{};
    lf.lfHeight = -90;
    TextAt(dc, 300, 400, lf, u"DejaVu Serif", u"Vector text, printed");
  };
  VecJob vec = PrintVector(1, true, text);
  VecJob ras = PrintVector(1, true, text, true);
  ASSERT_EQ(vec.pages.size(), 2u);
  ASSERT_EQ(ras.pages.size(), 2u);
  EXPECT_GT(vec.pages[0].cellDraws + vec.pages[0].images, 0u);
  size_t inked = 0;
  for (uint8_t b : ras.pages[0].bits) inked += b != 0;
  EXPECT_GT(inked, 100u);
  EXPECT_TRUE(vec.pages[0].bits == ras.pages[0].bits);
}

}  // namespace

namespace {

// A face the printer has goes out in the printer's font: the selection at
// the request's size and angle and the character codes, laid out with the
// driver's own advances; the underline the request asks for follows as a
// rectangle under the string; a style the face lacks is simulated.
TEST(VectorPrint, DeviceFaceTextPrintsInThePrintersFont) {
  std::vector<std::string> texts;
  VecJob job = PrintVector(1, true, [](KRT_DDI_PDEV* dc) {
    LOGFONTW lf{};
    lf.lfHeight = -50;
    lf.lfUnderline = 1;
    const std::u16string face = u"Courier SWC", s = u"Device";
    for (size_t i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i];
    EXPECT_TRUE(KrtDdiText(dc, 300, 400, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<ULONG>(s.size()), &lf, 0));
    lf.lfUnderline = 0;
    lf.lfEscapement = 900;
    lf.lfWeight = FW_BOLD;
    EXPECT_TRUE(KrtDdiText(dc, 300, 1400, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<ULONG>(s.size()), &lf, 0));
    // A face without a bold variant: bold simulated, in four passes.
    const std::u16string ribbon = u"Ribbon 131 SWC";
    LOGFONTW rb{};
    rb.lfHeight = -50;
    rb.lfWeight = FW_BOLD;
    for (size_t i = 0; i < ribbon.size(); ++i) rb.lfFaceName[i] = ribbon[i];
    EXPECT_TRUE(KrtDdiText(dc, 300, 2400, reinterpret_cast<LPCWSTR>(s.c_str()), static_cast<ULONG>(s.size()), &rb, 0));
  });
  ASSERT_EQ(job.pages.size(), 2u);
  std::string bytes;
  for (const auto& it : job.items)
    if (it.kind == krtdecode::Kind::Bytes) bytes += std::string(it.data.begin(), it.data.end());
  EXPECT_NE(bytes.find("Device"), std::string::npos);
  size_t selections = 0, rotations = 0, pitches = 0, rects = 0;
  for (const auto& it : job.items) {
    if (it.kind != krtdecode::Kind::Command) continue;
    selections += it.name == "ssF" && it.Num(0) == 80;
    rotations += it.name == "roF" && it.Num(0) == 90;
    pitches += it.name == "pP" && (it.Num(0) == 30 || it.Num(1) == -30);
    rects += it.name == "rG";
  }
  EXPECT_GE(selections, 2u);  // once per page at least
  EXPECT_EQ(rotations, 2u);
  EXPECT_EQ(pitches, 4u);  // Courier SWC at an em of 50: 30 pixels a character
  EXPECT_GE(rects, 2u);
  size_t ribbon = 0, kept = 0;
  for (const auto& it : job.items) {
    ribbon += it.kind == krtdecode::Kind::Command && it.name == "ssF" && it.Num(0) == 87;
    kept += it.kind == krtdecode::Kind::Command && it.name == "mP";
  }
  EXPECT_EQ(ribbon, 2u);
  EXPECT_GE(kept, 2u);
  EXPECT_EQ(job.pages[0].images + job.pages[0].cellDraws, 0u);  // no glyph bitmaps
}

// The request's character width reaches the printer's font: a fixed-pitch
// face at an em of 50 pixels (30 pixels a character) widened or narrowed,
// in its width selection and in the string's pitch.
TEST(VectorPrint, TheRequestsWidthScalesTheDeviceFont) {
  const struct {
    LONG lfWidth, pitch;
  } cases[] = {{0, 30}, {60, 60}, {-15, 15}};
  for (const auto& c : cases) {
    VecJob job = PrintVector(1, true, [&](KRT_DDI_PDEV* dc) {
      LOGFONTW lf{};
      lf.lfHeight = -50;
      lf.lfWidth = c.lfWidth;
      TextAt(dc, 300, 400, lf, u"Courier SWC", u"Wide");
    });
    size_t widths = 0, pitches = 0, heights = 0;
    for (const auto& it : job.items) {
      if (it.kind != krtdecode::Kind::Command) continue;
      widths += it.name == "wmF" && it.Num(0) == c.pitch;
      pitches += it.name == "pP" && it.Num(0) == c.pitch;
      heights += it.name == "hmF" && it.Num(0) == 50;
    }
    EXPECT_EQ(widths, 2u) << c.lfWidth;  // once a page
    EXPECT_EQ(pitches, 2u) << c.lfWidth;
    EXPECT_EQ(heights, 2u) << c.lfWidth;  // the height stays the em
  }
}

// A TrueType family the substitution table names prints in its device font
// in vector mode, with no glyph downloaded; in raster mode it is drawn, by
// the file that offers the family where the machine lacks it.
TEST(VectorPrint, ASubstitutedFamilyPrintsInItsDeviceFont) {
  auto draw = [](KRT_DDI_PDEV* dc) {
    LOGFONTW lf{};
    lf.lfHeight = -50;
    TextAt(dc, 300, 400, lf, u"Arial", u"Substituted");
  };
  VecJob vec = PrintVector(1, true, draw);
  ASSERT_EQ(vec.pages.size(), 2u);
  EXPECT_EQ(vec.Count("ssF"), 2u);  // once a page
  for (const auto& it : vec.items) {
    if (it.kind == krtdecode::Kind::Command && it.name == "ssF") {
      EXPECT_EQ(it.Num(0), 82) << "Swiss721 SWM";
    }
  }
  EXPECT_EQ(vec.pages[0].cellDownloads + vec.pages[0].cellDraws + vec.pages[0].images, 0u);
  VecJob ras = PrintVector(1, true, draw, true);
  ASSERT_EQ(ras.pages.size(), 2u);
  EXPECT_EQ(ras.Count("ssF"), 0u);
  // The string's ink is as wide as the family's widths make it: about 5.0
  // em in the free font with Arial's widths (the fallback face is 5.8 em).
  long long left = 1 << 30, right = -1;
  for (long long y = 250; y < 550; ++y)
    for (long long x = 250; x < 800; ++x)
      if (ras.pages[0].Black(x, y)) left = std::min(left, x), right = std::max(right, x);
  EXPECT_GE(right - left, 230) << right - left;
  EXPECT_LE(right - left, 262) << right - left;
}

}  // namespace
