// Vector output: graphics state and colour, line attributes and dashes,
// brushes and pattern fills, paths and clipping. Each table gives drawing
// calls and the exact bytes that reach WritePrinter through the channel,
// including what is not sent again. The device records are synthetic
// models: their capability bits take branches the shipped models never do
// (screen mode 0, no path commands, 32 x 32 hatches below 600 dpi).
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "nt351/render/core/brush.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/raster.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/ropcells.h"
#include "nt351/render/tests/testpdev.h"
#include "nt351/render/vpath.h"
#include "platform/gdi/ddi_host.h"
#include "platform/gdi/engpath.h"
#include "platform/gdi/engsurf.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

std::string* g_out = nullptr;
BOOL Capture(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  g_out->append(static_cast<const char*>(buf), n);
  *written = n;
  return TRUE;
}

// Commands, each after its GS.
std::string G(std::initializer_list<const char*> cmds) {
  std::string s;
  for (const char* c : cmds) s += std::string("\x1d") + c;
  return s;
}

POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

#define CAPS_SHIPPED 0x47FC  // both models' low capability bits

// A pattern fill without a mask: its options in order, the fill rule 1.
INT PatFill(PQVPDEV351 pdev, BRUSHOBJ* pbo, POINTL* org, ULONG rop, RECTL* rc, INT pathFlag, INT obj, INT ropKind) {
  const QVPATFILLOPT opt{0, pathFlag, obj, ropKind, nullptr, nullptr};
  return QVPatFill(QVDevice(pdev), 1, pbo, org, rop, rc, nullptr, &opt);
}

class Vector : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    pdev->page.xRes = pdev->page.yRes = 600;
    pdev->page.printWidth = 4000;
    pdev->page.printHeight = 5000;
    pdev->caps.greyCaps = 101;
    pdev->job.fineshadeDensity = 1;
    pdev->job.fineshadeBright = 3;
    Model(CAPS_SHIPPED, 1);
    g_out = &out;
    g_pfnQVWritePrinter = Capture;
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    so.iType = STYPE_DEVICE;
  }
  void TearDown() override {
    g_pfnQVWritePrinter = WritePrinter;
    g_out = nullptr;
    QVFreeDashCache(QVDevice(pdev));
    QVFreeTestPDev(pdev);
  }
  // A model's capability bits and screen mode, as a fresh page leaves them.
  void Model(DWORD caps, LONG screenMode, LONG highSpeed = 1) {
    pdev->caps.caps1 = caps;
    pdev->ps.textScreenMode = screenMode;
    pdev->job.highSpeed = highSpeed;
    QVForgetGState(QVDevice(pdev));
    pdev->ps.rclClip = RECTL{0, 0, pdev->page.printWidth, pdev->page.printHeight};
  }
  std::string Run(const std::function<void()>& f) {
    QVFlushChnl(&pdev->chnl);
    out.clear();
    f();
    QVFlushChnl(&pdev->chnl);
    return out;
  }
  PQVPDEV351 pdev = nullptr;
  SURFOBJ so{};
  std::string out;
};

// --- Graphics state and colour ------------------------------------------------

TEST_F(Vector, GrayLevels) {
  struct {
    ULONG color;
    LONG steps, p, dark;
  } cases[] = {
      {0x0000FF, 101, 70, 179},   // pure red: a remainder of exactly 50 is not rounded up
      {0x808080, 101, 50, 127},   // mid gray
      {0x000000, 101, 100, 255},  // black
      {0xFFFFFF, 101, 0, 0},      // white
      {0x0000FF, 5, 75, 179},     // five levels: steps of 25, rounded up
      {0x0000FF, 1, 70, 179},     // a model record without a usable count: every level
      {0x0000FF, 0, 70, 179},
  };
  for (const auto& c : cases) {
    LONG dark = -1;
    EXPECT_EQ(QVGetGrayScale(c.color, c.steps, &dark), c.p) << std::hex << c.color << " steps " << c.steps;
    EXPECT_EQ(dark, c.dark);
  }
  EXPECT_EQ(QVGetGrayComp(0x0000FF), 7650);
}

TEST_F(Vector, StateCommandsAreSentOnlyWhenTheyChange) {
  Model(CAPS_SHIPPED, 0);
  struct Step {
    std::function<void()> call;
    std::string bytes;
  };
  const RECTL beyond{-5, -5, 5000, 20}, off{5000, 5000, 6000, 6000};
  const Step steps[] = {
      {[&] { QVSetSolidGrayScale(QVDevice(pdev), 0x0000FF, 0, 1); }, G({"0;0;70spE"})},
      {[&] { QVSetSolidGrayScale(QVDevice(pdev), 0x0000FF, 0, 1); }, ""},
      {[&] { QVSetSolidGrayScale(QVDevice(pdev), 0x808080, 2, 1); }, G({"1;0;50spE"})},
      {[&] { QVSetSolidGrayScale(QVDevice(pdev), 0x808080, 4, 1); }, ""},  // no such draw object
      {[&] { QVSetGrayScale(QVDevice(pdev), 0, 1, HS_FDIAGONAL); }, G({"1;1;2spE"})},
      {[&] { QVSetGrayScale(QVDevice(pdev), 0, 3, HS_FDIAGONAL); }, ""},
      {[&] { QVSetGrayScale(QVDevice(pdev), 0x404040, 0, 6); }, G({"0;0;75spE"})},
      {[&] { QVSetGrayScale(QVDevice(pdev), 0x101010, 0, 6); }, G({"0;0;95spE"})},  // 94 to the nearest 5
      {[&] { QVSetGrayScale(QVDevice(pdev), 0x121212, 0, 6); }, ""},                // 93 rounds to 95 too
      {[&] { QVSetBkMode(QVDevice(pdev), 2); }, G({"2owE"})},
      {[&] { QVSetBkMode(QVDevice(pdev), 2); }, ""},
      {[&] { QVSetBkMode(QVDevice(pdev), 100); }, G({"1owE"})},
      {[&] { QVSetBkMode(QVDevice(pdev), 1); }, G({"0owE"})},
      {[&] { QVSetLogicMode(QVDevice(pdev), 13, 0, 0); }, ""},  // logic commands need ROP logic mode
      {[&] { QVSetFillMode(QVDevice(pdev), 2); }, G({"1irG"})},
      {[&] { QVSetFillMode(QVDevice(pdev), 2); }, ""},
      {[&] { QVSetFillMode(QVDevice(pdev), 1); }, G({"0irG"})},
      {[&] { QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, &beyond); }, G({"0;0;4001;21caE"})},
      {[&] { QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, &beyond); }, ""},
      {[&] { QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, &off); }, G({"0;0;4000;5000caE"})},
      {[&] { QVDoClipRect(&pdev->page, &pdev->ps, &pdev->chnl, nullptr); }, ""},
      {[&] { QVSetCP(&pdev->ps, &pdev->chnl, 12, 34); }, G({"12X", "34Y"})},
      {[&] { QVSetCP(&pdev->ps, &pdev->chnl, 12, 34); }, G({"12X", "34Y"})},
      {[&] { QVSetPFBColor(QVDevice(pdev), 100); }, G({"1;0;100spE"})},
      // The page strips' colour: both slots' values are marked 50 first, so
      // it goes out at each strip prologue.
      {[&] { QVSetPFBColor(QVDevice(pdev), 100); }, G({"1;0;100spE"})},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i)
    EXPECT_EQ(Run(steps[i].call), steps[i].bytes) << "step " << i;
  // Without the fill-rule capability no fill-rule command goes out.
  Model(CAPS_SHIPPED & ~QV_CAP_FILL_RULE, 0);
  EXPECT_EQ(Run([&] { QVSetFillMode(QVDevice(pdev), 2); }), "");
  // A new page forgets what was sent.
  QVForgetGState(QVDevice(pdev));
  EXPECT_EQ(Run([&] { QVSetBkMode(QVDevice(pdev), 1); }), G({"0owE"}));
}

TEST_F(Vector, RopLogicModeBracketsTheBackgroundAndSendsLogic) {
  Model(CAPS_SHIPPED, 1);
  EXPECT_EQ(Run([&] { QVSetBkMode(QVDevice(pdev), 2); }), G({"1tsE", "2owE", "2tsE"}));
  EXPECT_EQ(Run([&] { QVSetBkMode(QVDevice(pdev), 2); }), G({"1tsE", "2owE", "2tsE"}));
  EXPECT_EQ(Run([&] { QVSetLogicMode(QVDevice(pdev), 13, 0, 0); }), G({"1;240wfE"}));
  EXPECT_EQ(Run([&] { QVSetLogicMode(QVDevice(pdev), 0xA0, 3, 1); }), G({"4;160wfE"}));
  EXPECT_EQ(Run([&] { QVSetLogicMode(QVDevice(pdev), 7, 9, 0); }), G({"2;90wfE"}));
  struct {
    INT rop2;
    BYTE rop3;
  } map[] = {{1, 0x00}, {7, 0x5A}, {11, 0xAA}, {13, 0xF0}, {16, 0xFF}, {0, 0xAA}, {17, 0xAA}, {0x0D0D, 0xF0}};
  for (const auto& m : map) EXPECT_EQ(ChangeRop2Code(m.rop2), m.rop3) << m.rop2;
}

TEST_F(Vector, FineshadeGrayColourSpace) {
  Model(CAPS_SHIPPED | QV_CAP_FINESHADE, 1);
  pdev->job.fineshadeOn = 1;
  pdev->job.fineshadeBright = 1;
  const std::string adjust = G({"1;45;141htmE", "8;1ccr{E"}) + std::string("\0\0\x14\x28\x3c\x50\x64\x64", 8);
  EXPECT_EQ(Run([&] { QVSetSolidGrayScale(QVDevice(pdev), 0x0000FF, 0, 0); }),
            G({"1csE", "1;0;76ccE", "2tsE", "0;0;70spE"}) + adjust);
  EXPECT_EQ(pdev->ps.colorSpace, 1);
  // Inside the colour space only the colour changes.
  EXPECT_EQ(Run([&] { QVSetSolidGrayScale(QVDevice(pdev), 0x808080, 1, 0); }), G({"1;1;128ccE"}));
  // Leaving it: the exit, the screen mode, the adjustment, then a percentage.
  EXPECT_EQ(Run([&] { QVSetSolidGrayScale(QVDevice(pdev), 0x0000FF, 0, 1); }),
            G({"0csE", "2tsE"}) + adjust + G({"0;0;70spE"}));
  EXPECT_EQ(pdev->ps.colorSpace, 0);
  // Density and brightness settings of the adjustment.
  pdev->job.fineshadeDensity = 3;
  pdev->job.fineshadeBright = 3;
  EXPECT_EQ(Run([&] { QVOutputPGIAdjust(QVDevice(pdev)); }), G({"1;45;71htmE"}));
  pdev->job.fineshadeDensity = 1;
  pdev->page.resShift = 1;
  EXPECT_EQ(Run([&] { QVOutputPGIAdjust(QVDevice(pdev)); }), G({"1;45;106htmE"}));
}

// --- Line attributes and dash styles -------------------------------------------

struct Pen {
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  Pen(FLONG fl, LONG width, std::initializer_list<LONG> dashes, LONG state = 0) {
    la.fl = fl;
    la.elWidth.l = width;
    for (LONG d : dashes) style.push_back(FLOAT_LONG{.l = d});
    la.cstyle = static_cast<ULONG>(style.size());
    la.pstyle = style.empty() ? nullptr : style.data();
    la.elStyleState.l = state;
  }
  static Pen Geo(FLOAT width, ULONG cap, ULONG join, std::initializer_list<FLOAT> dashes = {}, FLOAT state = 0) {
    Pen p(LA_GEOMETRIC, 0, {});
    p.la.elWidth.e = width;
    p.la.iEndCap = cap;
    p.la.iJoin = join;
    for (FLOAT d : dashes) p.style.push_back(FLOAT_LONG{.e = d});
    p.la.cstyle = static_cast<ULONG>(p.style.size());
    p.la.pstyle = p.style.empty() ? nullptr : p.style.data();
    p.la.elStyleState.e = state;
    return p;
  }
};

TEST_F(Vector, LineAttributesAndDashPatterns) {
  XFORMOBJ unit = KrtXformMake(1, 0, 0, 1), twice = KrtXformMake(2, 0, 0, 2);
  Pen solid(0, 1, {}), dashed(0, 1, {3, 1}), gap(LA_STARTGAP, 1, {3, 1}), alt(LA_ALTERNATE, 1, {});
  Pen turned(0, 1, {3, 1}, 2), atEdge(0, 1, {3, 1}, 3), beyond(0, 1, {3, 1}, 10);
  Pen geoZero = Pen::Geo(0.2f, ENDCAP_BUTT, JOIN_MITER), geoSq = Pen::Geo(1, ENDCAP_SQUARE, JOIN_BEVEL);
  Pen geoRound = Pen::Geo(1, ENDCAP_ROUND, JOIN_ROUND), geoDash = Pen::Geo(1, ENDCAP_ROUND, JOIN_ROUND, {3, 1});
  struct {
    Pen* pen;
    XFORMOBJ* xo;
    std::string bytes;
  } table[] = {
      {&solid, nullptr, G({"1;1;1lwG", "0;0lpG"})},
      {&solid, nullptr, G({"0;0lpG"})},  // no pattern cached: the solid line goes out every time
      {&dashed, nullptr, G({"0;24;8dlG", "1;0lpG"})},  // 600 dpi: 8 pixels a unit
      {&dashed, nullptr, ""},
      {&turned, nullptr, G({"0;8;8;16;0dlG", "1;0lpG"})},  // starts 2 units in; kept even
      {&atEdge, nullptr, G({"0;0;8;24;0dlG", "1;0lpG"})},  // starts on the gap
      {&beyond, nullptr, G({"0;24;8dlG", "1;0lpG"})},      // past the pattern: unrotated
      {&gap, nullptr, G({"0;0;24;8dlG", "1;0lpG"})},
      {&alt, nullptr, G({"0;1;1dlG", "1;0lpG"})},
      {&alt, nullptr, G({"0;1;1dlG", "1;0lpG"})},  // alternate lines every time
      {&geoZero, &unit, G({"1;0;3lwG", "0;0lpG"})},  // width 0 after the transform is 1
      {&geoSq, &unit, G({"1;2;2lwG", "0;0lpG"})},
      {&geoRound, &unit, G({"1;1;1lwG", "0;0lpG"})},
      {&solid, nullptr, G({"0;0lpG"})},  // same width, cap and join as the rounded pen
      {&geoDash, &twice, G({"2;1;1lwG", "0;6;2dlG", "1;0lpG"})},
      {&geoDash, &twice, ""},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    std::string got = Run([&] { EXPECT_EQ(QVSetLineAttrs(QVDevice(pdev), &table[i].pen->la, table[i].xo), 1); });
    EXPECT_EQ(got, table[i].bytes) << "row " << i;
  }
  // While a form is created the dash pattern is number 16.
  pdev->ovl.ovlOn = 1;
  pdev->ovl.ovlKind = QV_OVL_KIND_CREATE;
  pdev->ovl.fileKind = 1;
  pdev->ovl.formOutputReady = 1;
  EXPECT_EQ(Run([&] { QVSetLineAttrs(QVDevice(pdev), &dashed.la, nullptr); }), G({"1;1;1lwG", "16;24;8dlG", "1;0lpG"}));
  EXPECT_EQ(QVGetReso(QVDevice(pdev)), 8);
  XFORM xf{3, 4, 0, 1, 0, 0};
  EXPECT_EQ(QVTransLength(&xf, 2), 10);
}

// --- Brushes and pattern fills ------------------------------------------------

// The engine's side for brush tests: a device whose driver table lists
// rendr351's DrvRealizeBrush.
struct Engine {
  KRT_DDI_DRIVER drv{};
  KRT_DDI_PDEV dev{};
  Engine(SURFOBJ* so) {
    drv.pfn[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(&DrvRealizeBrush);
    dev.driver = &drv;
    so->hdev = KrtDdiDeviceHandle(&dev);
  }
};

std::string Hatch16(int h) { return std::string(reinterpret_cast<const char*>(HatchPattern[h]), 32); }
std::string Hatch32(int h) { return std::string(reinterpret_cast<const char*>(HatchPattern32[h]), 128); }

TEST_F(Vector, HatchTables) {
  // Horizontal: row N/2 - 1; vertical: column 0; diagonals as the rule says.
  EXPECT_EQ(HatchPattern[0][14], 0xFF);
  EXPECT_EQ(HatchPattern[0][15], 0xFF);
  EXPECT_EQ(HatchPattern[1][0], 0x80);
  EXPECT_EQ(HatchPattern[1][1], 0x00);
  EXPECT_EQ(HatchPattern[2][0], 0x00);
  EXPECT_EQ(HatchPattern[2][1], 0x80);  // (8, 0)
  EXPECT_EQ(HatchPattern[3][0], 0x01);  // (7, 0)
  EXPECT_EQ(HatchPattern32[0][15 * 4], 0xFF);
  EXPECT_EQ(HatchPattern32[2][2], 0x80);  // (16, 0)
  EXPECT_EQ(HatchPattern32[4][15 * 4 + 3], 0xFF);
  EXPECT_EQ(HatchPattern32[4][0], 0x80);
}

TEST_F(Vector, RealizedBrushRecords) {
  Engine eng(&so);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_CROSS, 0x0000FF, 0x00FF00);
  KrtBrushSetTarget(hatch, &so);
  const auto* rb = static_cast<const QVRBRUSH*>(BRUSHOBJ_pvGetRbrush(hatch));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->hatch, static_cast<DWORD>(HS_CROSS));
  EXPECT_EQ(rb->palSize, 2u);
  EXPECT_EQ(rb->palOffset, 32u);
  EXPECT_EQ(rb->width, 0u);
  ULONG pal[2];
  std::memcpy(pal, reinterpret_cast<const BYTE*>(rb) + 32, 8);
  EXPECT_EQ(pal[0], 0x00FF00u);
  EXPECT_EQ(pal[1], 0x0000FFu);
  EXPECT_EQ(pdev->psoCurrent, &so);
  // A pattern: header, the bits in memory order, then the table.
  HBITMAP bm = EngCreateBitmap(SIZEL{8, 3}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* p = EngLockSurface(reinterpret_cast<HSURF>(bm));
  static_cast<BYTE*>(p->pvScan0)[4] = 0xA5;  // row 1
  const ULONG colors[2] = {0, 0xFFFFFF};
  BRUSHOBJ* pat = KrtBrushCreatePattern(p, colors, 2);
  KrtBrushSetTarget(pat, &so);
  rb = static_cast<const QVRBRUSH*>(BRUSHOBJ_pvGetRbrush(pat));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->width, 8u);
  EXPECT_EQ(rb->height, 3u);
  EXPECT_EQ(rb->format, static_cast<DWORD>(BMF_1BPP));
  EXPECT_GT(rb->hatch, 6u);
  EXPECT_EQ(rb->palOffset, 32u + 3 * 4);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(rb)[32 + 4], 0xA5);
  std::memcpy(pal, reinterpret_cast<const BYTE*>(rb) + rb->palOffset, 8);
  EXPECT_EQ(pal[1], 0xFFFFFFu);
  // A record that is not a device record is refused.
  SURFOBJ stranger{};
  DWORD junk = 0;
  stranger.dhpdev = reinterpret_cast<DHPDEV>(&junk);
  SetLastError(0);
  EXPECT_FALSE(DrvRealizeBrush(pat, &stranger, p, nullptr, nullptr, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A pattern without bits cannot be realised.
  EXPECT_FALSE(DrvRealizeBrush(pat, &so, nullptr, nullptr, nullptr, 7));
  KrtBrushDelete(hatch);
  KrtBrushDelete(pat);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

TEST_F(Vector, HatchDownloadedOncePerPage) {
  Engine eng(&so);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_FDIAGONAL, 0x000000, 0xFFFFFF);
  KrtBrushSetTarget(hatch, &so);
  POINTL org{0, 0};
  RECTL rc{0, 0, 10, 10};
  auto stroke = [&] {
    EXPECT_EQ(PatFill(pdev, hatch, &org, 0x0D0D, &rc, 1, 1, QV_ROPKIND_PATH), QV_PAT_READY);
  };
  const std::string first = G({"0irG", "128;2;32;32sp{E"}) + Hatch32(2) + G({"1;1;2spE", "2;240wfE"});
  EXPECT_EQ(Run(stroke), first);
  EXPECT_EQ(Run(stroke), G({"2;240wfE"}));
  QVForgetGState(QVDevice(pdev));  // the next page
  EXPECT_EQ(Run(stroke), first);
  // While a form is created the patterns are numbered from 16.
  QVForgetGState(QVDevice(pdev));
  pdev->ovl.ovlOn = 1;
  pdev->ovl.ovlKind = QV_OVL_KIND_CREATE;
  pdev->ovl.fileKind = 1;
  pdev->ovl.formOutputReady = 1;
  EXPECT_EQ(Run(stroke), G({"0irG", "128;18;32;32sp{E"}) + Hatch32(2) + G({"1;1;18spE", "2;240wfE"}));
  KrtBrushDelete(hatch);
}

TEST_F(Vector, HatchSizesBelow600Dpi) {
  Engine eng(&so);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_CROSS, 0x000000, 0xFFFFFF);
  KrtBrushSetTarget(hatch, &so);
  POINTL org{0, 0};
  RECTL rc{0, 0, 10, 10};
  auto fill = [&] { PatFill(pdev, hatch, &org, 0x0D0D, &rc, 1, 0, 1); };
  // Screen mode 0 counts the device resolution.
  pdev->page.xRes = 300;
  Model(CAPS_SHIPPED & ~QV_CAP_FILL_RULE, 0);
  EXPECT_EQ(Run(fill), G({"1owE", "32;4;16;16sp{E"}) + Hatch16(4) + G({"0;1;4spE"}));
  std::string doubled;
  for (int half = 0; half < 2; ++half)
    for (int row = 0; row < 16; ++row) doubled += Hatch16(4).substr(2 * row, 2) + Hatch16(4).substr(2 * row, 2);
  Model((CAPS_SHIPPED & ~QV_CAP_FILL_RULE) | 0x01, 0);
  EXPECT_EQ(Run(fill), G({"1owE", "128;4;32;32sp{E"}) + doubled + G({"0;1;4spE"}));
  // Screen mode 1 counts the effective resolution.
  pdev->page.xRes = 600;
  pdev->page.resShift = 1;
  Model(CAPS_SHIPPED & ~QV_CAP_FILL_RULE, 1);
  EXPECT_EQ(Run(fill), G({"32;4;16;16sp{E"}) + Hatch16(4) + G({"0;1;4spE", "1;240wfE"}));
  KrtBrushDelete(hatch);
}

TEST_F(Vector, BrushSetUpByMixAndScreenMode) {
  Engine eng(&so);
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  BRUSHOBJ* whiteLines = KrtBrushCreateHatch(HS_HORIZONTAL, 0xFFFFFF, 0xFFFFFF);
  KrtBrushSetTarget(whiteLines, &so);
  POINTL org{0, 0};
  RECTL rc{10, 20, 30, 40};
  struct {
    DWORD caps;
    LONG screen;
    BRUSHOBJ* pbo;
    ULONG rop;
    INT kind, obj, result;
    std::string bytes;
  } table[] = {
      // Screen mode 0 (a synthetic model): black and white mixes are colours.
      {CAPS_SHIPPED, 0, black, 0x0101, 1, 1, QV_PAT_READY, G({"1;0;100spE", "1owE"})},
      {CAPS_SHIPPED, 0, black, 0x1010, 1, 1, QV_PAT_READY, G({"1;0;0spE", "1owE"})},
      {CAPS_SHIPPED, 0, black, 0x0D0D, 1, 0, QV_PAT_READY, G({"1owE", "0;0;100spE"})},
      {CAPS_SHIPPED, 0, black, 0x0B0D, 1, 0, QV_PAT_READY, G({"0owE", "0;0;100spE"})},
      // A white hatch line is a gray level, not a pattern.
      {CAPS_SHIPPED, 0, whiteLines, 0x0D0D, 1, 0, QV_PAT_READY, G({"1owE", "0;0;0spE"})},
      // Screen mode 1: mixes become logic commands.
      {CAPS_SHIPPED, 1, black, 0x0D0D, 1, 1, QV_PAT_READY, G({"1;0;100spE", "2;240wfE"})},
      {CAPS_SHIPPED, 1, black, 0x0707, 1, 1, QV_PAT_READY, G({"1;0;100spE", "2;90wfE"})},
      {CAPS_SHIPPED, 1, black, 0x1010, 1, 0, QV_PAT_READY, G({"0;0;100spE", "0;0;0spE", "1;255wfE"})},
      {CAPS_SHIPPED, 1, black, 0x0D0D, 2, 0, QV_PAT_READY, G({"0;0;100spE", "1;240wfE"})},
      {CAPS_SHIPPED, 1, black, 0x0D0D, 2, 1, QV_PAT_READY, G({"1;0;100spE", "3;184wfE"})},
      {CAPS_SHIPPED, 1, black, 0x0B0D, 3, 1, QV_PAT_READY, G({"1;0;100spE", "4;168wfE"})},
      {CAPS_SHIPPED, 1, black, 0x0000, 1, 1, QV_PAT_FAIL, G({"1;0;100spE"})},
      // Bit-block ROP3s outside the printer's set fail.
      {CAPS_SHIPPED, 1, black, 0xF0F0, 0, 0, QV_PAT_READY, G({"0;0;100spE", "1;240wfE"})},
      {CAPS_SHIPPED, 1, black, 0x1212, 0, 0, QV_PAT_FAIL, G({"0;0;100spE"})},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    Model(table[i].caps & ~QV_CAP_FILL_RULE, table[i].screen);
    INT r = -1;
    std::string got = Run([&] {
      r = PatFill(pdev, table[i].pbo, &org, table[i].rop, &rc, table[i].kind == 0 ? 0 : 1, table[i].obj,
                  table[i].kind);
    });
    EXPECT_EQ(r, table[i].result) << "row " << i;
    EXPECT_EQ(got, table[i].bytes) << "row " << i;
  }
  // A brush without a realisation fails.
  BRUSHOBJ* lost = KrtBrushCreateHatch(HS_CROSS, 0, 0xFFFFFF);
  EXPECT_EQ(PatFill(pdev, lost, &org, 0x0D0D, &rc, 1, 0, 1), QV_PAT_FAIL);
  for (BRUSHOBJ* b : {black, whiteLines, lost}) KrtBrushDelete(b);
}

TEST_F(Vector, OpaqueHatchPaintsItsBackgroundFirst) {
  Engine eng(&so);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_VERTICAL, 0x000000, 0x808080);
  KrtBrushSetTarget(hatch, &so);
  POINTL org{0, 0};
  RECTL rc{10, 20, 30, 40};
  Model(CAPS_SHIPPED & ~QV_CAP_FILL_RULE, 1);
  INT r = -1;
  std::string got = Run([&] {
    r = PatFill(pdev, hatch, &org, 0xF0F0, &rc, 0, 0, QV_ROPKIND_BLT);
  });
  EXPECT_EQ(r, QV_PAT_READY);
  EXPECT_EQ(got, G({"0;0;50spE", "1dmG", "1;240wfE", "10;20;29;39;0rG", "128;1;32;32sp{E"}) + Hatch32(1) +
                     G({"0;1;1spE", "1;160wfE"}));
  EXPECT_EQ(pdev->ps.brushBackground, 1);
  // In a path call a gray background is the engine's to draw.
  EXPECT_EQ(PatFill(pdev, hatch, &org, 0x0D0D, &rc, 1, 0, 1), QV_PAT_DONE);
  KrtBrushDelete(hatch);
}

// --- Paths and clipping ----------------------------------------------------------

struct Path {
  PATHOBJ* ppo = KrtPathCreate();
  ~Path() { EngDeletePath(ppo); }
  Path& Add(FLONG flags, std::initializer_list<POINTFIX> pts) {
    std::vector<POINTFIX> v(pts);
    KrtPathAddRecord(ppo, flags, v.data(), static_cast<ULONG>(v.size()));
    return *this;
  }
};

const FLONG kClosed = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE;

TEST_F(Vector, PathMeasureAndWriters) {
  Path tri;
  tri.Add(kClosed, {Fx(10, 20), Fx(30, 20), Fx(30, 40)});
  EXPECT_EQ(QVGetPathInfo(tri.ppo), 2 * 2 + 2 + 3);
  Path broken;
  broken.Add(PD_BEGINSUBPATH, {Fx(0, 0)}).Add(PD_BEZIERS | PD_ENDSUBPATH, {Fx(1, 1), Fx(2, 2)});
  EXPECT_EQ(QVGetPathInfo(broken.ppo), 0);
  Path curve;
  curve.Add(PD_BEGINSUBPATH, {Fx(0, 0), Fx(5, 0)}).Add(PD_BEZIERS | PD_ENDSUBPATH, {Fx(6, 1), Fx(7, 2), Fx(8, 3)});
  Path ell;
  ell.Add(kClosed, {Fx(10, 20), Fx(30, 20), Fx(30, 60), Fx(10, 60)});
  KrtPathSetFlags(ell.ppo, PO_ELLIPSE);
  Path ell2;
  ell2.Add(kClosed, {Fx(10, 20), Fx(31, 20), Fx(31, 60), Fx(10, 60)});
  KrtPathSetFlags(ell2.ppo, PO_ELLIPSE);
  Path open;
  open.Add(PD_BEGINSUBPATH, {Fx(1, 2), Fx(3, 4)}).Add(PD_BEGINSUBPATH, {Fx(5, 6), Fx(7, 8)});
  struct {
    DWORD caps;
    LONG highSpeed;
    PATHOBJ* ppo;
    INT mode;
    FLONG opts;
    INT result;
    std::string bytes;
  } table[] = {
      {CAPS_SHIPPED, 1, tri.ppo, 0, 0, 1,
       G({"2cmE", "1bgpG", "0;10;20mvpG", "0;2;30;20;30;40lnpG", "clpG", "enpG", "1;0drpG", "1cmE"})},
      {CAPS_SHIPPED, 1, tri.ppo, 1, 2, 1,
       G({"2cmE", "1bgpG", "0;10;20mvpG", "0;2;30;20;30;40lnpG", "clpG", "enpG", "1;1drpG", "1cmE"})},
      {CAPS_SHIPPED, 1, tri.ppo, 2, 1, 1,
       G({"2cmE", "1bgpG", "0;10;20mvpG", "0;2;30;20;30;40lnpG", "clpG", "enpG", "1;4drpG", "1cmE"})},
      {CAPS_SHIPPED, 1, tri.ppo, 4, 1, 1,
       G({"2cmE", "2bgpG", "0;10;20mvpG", "0;2;30;20;30;40lnpG", "clpG", "enpG", "2;2capG"})},
      {CAPS_SHIPPED, 1, curve.ppo, 0, 0, 1,
       G({"2cmE", "1bgpG", "0;0;0mvpG", "0;1;5;0lnpG", "0;3;6;1;7;2;8;3bzpG", "enpG", "1;0drpG", "1cmE"})},
      {CAPS_SHIPPED, 1, broken.ppo, 0, 0, 0, G({"2cmE", "1bgpG", "0;0;0mvpG"})},
      // Figure commands: high-speed graphics off.
      {CAPS_SHIPPED, 0, tri.ppo, 1, 1, 1, G({"0irG", "1;3;10;20;30;20;30;40pG"})},
      {CAPS_SHIPPED, 0, curve.ppo, 0, 1, 1, G({"0irG", "1;0;1;5;0;0;1;1;5;0;3;3;6;1;7;2;8;3bG"})},
      {CAPS_SHIPPED & ~QV_CAP_CURVES, 0, curve.ppo, 0, 1, 1, G({"0irG", "0;0;5;0;6;1;7;2;8;3lG"})},
      {CAPS_SHIPPED, 0, open.ppo, 0, 1, 1, G({"0irG", "1;2;3;4lG", "5;6;7;8lG"})},
      {CAPS_SHIPPED, 0, ell.ppo, 0, 1, 1, G({"20;40;10;20;0eG"})},
      {CAPS_SHIPPED, 0, ell2.ppo, 0, 1, 1, G({"20.5;40;10.5;20;0eG"})},
      {CAPS_SHIPPED, 0, broken.ppo, 0, 1, 0, ""},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    Model(table[i].caps, 1, table[i].highSpeed);
    INT r = -1;
    SetLastError(0);
    std::string got = Run([&] { r = QVCommonPath(QVDevice(pdev), table[i].ppo, table[i].mode, table[i].opts); });
    EXPECT_EQ(r, table[i].result) << "row " << i;
    EXPECT_EQ(got, table[i].bytes) << "row " << i;
    if (r == 0) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
}

TEST_F(Vector, ClipRegions) {
  const RECTL page{0, 0, 4000, 5000}, one{100, 200, 300, 400};
  const RECTL two[2] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
  CLIPOBJ* trivial = KrtClipCreate(nullptr, 0, &page);
  CLIPOBJ* rect = KrtClipCreate(&one, 1, nullptr);
  CLIPOBJ* complex = KrtClipCreate(two, 2, nullptr);
  CLIPOBJ* same = KrtClipClone(complex);
  const std::string region = G({"2cmE", "0bgpG", "0;0;0mvpG", "0;3;10;0;10;10;0;10lnpG", "clpG", "0;20;0mvpG",
                                "0;3;30;0;30;10;20;10lnpG", "clpG", "enpG", "0;2capG"});
  struct {
    CLIPOBJ* pco;
    LONG highSpeed;
    INT rectPath;
    INT result;
    std::string bytes;
  } table[] = {
      {rect, 1, 0, QV_CLIP_RECT, G({"100;200;301;401caE"})},
      {trivial, 1, 0, QV_CLIP_NONE, G({"0;0;4000;5000caE"})},
      {nullptr, 1, 0, QV_CLIP_NONE, ""},
      {complex, 0, 0, QV_CLIP_ENUM, ""},
      {complex, 1, 0, QV_CLIP_PATH, region},
      {same, 1, 0, QV_CLIP_PATH, G({"2cmE", "0;2capG"})},  // the region the printer holds
      {same, 1, 1, QV_CLIP_PATH,
       G({"2cmE", "0bgpG", "0;0;0mvpG", "0;3;30;0;30;10;0;10lnpG", "clpG", "enpG", "0;2capG"})},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    pdev->job.highSpeed = table[i].highSpeed;
    INT r = 99;
    RECTL bounds{};
    std::string got = Run([&] { r = QVbDoClipObj(QVDevice(pdev), table[i].pco, &bounds, table[i].rectPath); });
    EXPECT_EQ(r, table[i].result) << "row " << i;
    EXPECT_EQ(got, table[i].bytes) << "row " << i;
  }
  // Without path commands a complex clip is enumerated even at high speed,
  // so the region is never drawn as a figure.
  Model(CAPS_SHIPPED & ~QV_CAP_PATHS, 1, 1);
  EXPECT_EQ(Run([&] { EXPECT_EQ(QVbDoClipObj(QVDevice(pdev), complex, nullptr, 0), QV_CLIP_ENUM); }), "");
  for (CLIPOBJ* c : {trivial, rect, complex, same}) KrtClipDelete(c);
}

// In the printer's logic mode a path filled under each pen mix, with a
// black and a white brush, prints as the screen shows it, over black page
// and white alike.
TEST_F(Vector, FillsUnderEachMixPrintAsTheScreenShowsThem) {
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  BRUSHOBJ* white = KrtBrushCreateSolid(0xFFFFFF);
  POINTL org{0, 0};
  auto fill = [&](RECTL r, BRUSHOBJ* brush, MIX mix) {
    Path p;
    p.Add(kClosed, {Fx(r.left, r.top), Fx(r.right, r.top), Fx(r.right, r.bottom), Fx(r.left, r.bottom)});
    return DrvFillPath(&so, p.ppo, nullptr, brush, &org, mix, FP_ALTERNATEMODE);
  };
  const std::vector<qvtest::RopCell> cells = qvtest::MixCells();
  out = "\x1d" "0;0;128;720caE" "\x1d" "2tsE";
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(fill(qvtest::CellInk(i), black, 0x0D0D));
    ASSERT_TRUE(fill(qvtest::CellTarget(i), cells[i].brush ? white : black, qvtest::CellMix(i)));
  }
  QVFlushChnl(&pdev->chnl);
  out += "\x0c";
  KrtBrushDelete(black);
  KrtBrushDelete(white);
  qvtest::ExpectCellsAsOnScreen(qvtest::OnlyPage(out), cells);
}

TEST_F(Vector, EntryPointsThroughClips) {
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  Pen pen(0, 1, {});
  POINTL org{0, 0};
  Path tri;
  tri.Add(kClosed, {Fx(10, 20), Fx(30, 20), Fx(30, 40)});
  const std::string body = G({"2cmE", "1bgpG", "0;10;20mvpG", "0;2;30;20;30;40lnpG", "clpG", "enpG"});
  // Stroke, trivial clip, path commands.
  EXPECT_EQ(Run([&] { EXPECT_TRUE(DrvStrokePath(&so, tri.ppo, nullptr, nullptr, black, &org, &pen.la, 0x0D0D)); }),
            G({"1;1;1lwG", "0;0lpG", "0irG", "1;0;100spE", "2;240wfE", "0dmG"}) + body + G({"1;0drpG", "1cmE"}));
  EXPECT_EQ(pdev->psoCurrent, &so);
  // Fill through a rectangle clip: the clip rectangle, then figure commands
  // (high-speed graphics is off for the call and back on after it).
  const RECTL one{0, 0, 100, 100};
  CLIPOBJ* rect = KrtClipCreate(&one, 1, nullptr);
  EXPECT_EQ(Run([&] { EXPECT_TRUE(DrvFillPath(&so, tri.ppo, rect, black, &org, 0x0D0D, FP_ALTERNATEMODE)); }),
            G({"0;0;100spE", "1;240wfE", "1dmG", "0;0;101;101caE", "1;3;10;20;30;20;30;40pG"}));
  EXPECT_EQ(pdev->job.highSpeed, 1);
  // Stroke and fill with a complex clip and high-speed graphics off: the
  // path once per clip rectangle.
  const RECTL two[2] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
  CLIPOBJ* complex = KrtClipCreate(two, 2, nullptr);
  pdev->job.highSpeed = 0;
  EXPECT_EQ(Run([&] {
              EXPECT_TRUE(DrvStrokeAndFillPath(&so, tri.ppo, complex, nullptr, black, &pen.la, black, &org, 0x0D0D,
                                               FP_ALTERNATEMODE));
            }),
            G({"1;240wfE", "2;240wfE", "2dmG", "0;0lpG", "0;0;11;11caE", "1;3;10;20;30;20;30;40pG", "20;0;31;11caE",
               "1;3;10;20;30;20;30;40pG"}));
  pdev->job.highSpeed = 1;
  // The high-speed setting is put back when the path fails under a
  // rectangle clip.
  Path broken;
  broken.Add(PD_BEGINSUBPATH, {Fx(0, 0)}).Add(PD_BEZIERS | PD_ENDSUBPATH, {Fx(1, 1), Fx(2, 2)});
  EXPECT_FALSE(DrvStrokePath(&so, broken.ppo, rect, nullptr, black, &org, &pen.la, 0x0D0D));
  EXPECT_EQ(pdev->job.highSpeed, 1);
  // A record that is not a device record, and a dead channel.
  SURFOBJ stranger{};
  SetLastError(0);
  EXPECT_FALSE(DrvFillPath(&stranger, tri.ppo, nullptr, black, &org, 0x0D0D, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  pdev->chnl.jobId = -1;
  EXPECT_EQ(Run([&] { EXPECT_TRUE(DrvFillPath(&so, tri.ppo, nullptr, black, &org, 0x0D0D, 1)); }), "");
  pdev->chnl.jobId = 1;
  KrtClipDelete(rect);
  KrtClipDelete(complex);
  KrtBrushDelete(black);
}

// A path of `subpaths` closed squares-ish figures of `points` points each.
void Figures(Path* p, int subpaths, int points) {
  for (int s = 0; s < subpaths; ++s) {
    std::vector<POINTFIX> v;
    for (int i = 0; i < points; ++i) v.push_back(Fx(10 + i % 50, 10 + s % 40 + i / 50));
    KrtPathAddRecord(p->ppo, kClosed, v.data(), static_cast<ULONG>(v.size()));
  }
}

std::vector<long long> FigureCounts(const std::string& bytes, const char* name) {
  std::vector<krtdecode::Item> items;
  std::string err;
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err));
  std::vector<long long> counts;
  for (const auto& it : items)
    if (it.name == name) counts.push_back(it.Num(0));
  return counts;
}

TEST_F(Vector, LargeFiguresAreSplitAndTooLargeFillsGoToTheEngine) {
  // 250 subpaths of 131 points: the estimate passes 32000 in the 121st.
  Model(CAPS_SHIPPED & ~QV_CAP_PATHS, 1, 1);
  Path big;
  Figures(&big, 250, 131);
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  POINTL org{0, 0};
  std::string bytes = Run([&] { EXPECT_TRUE(DrvFillPath(&so, big.ppo, nullptr, black, &org, 0x0D0D, 1)); });
  EXPECT_EQ(FigureCounts(bytes, "pG"), (std::vector<long long>{120, 100, 30}));

  // Estimate exactly 32000: the printer; 32002: the engine, drawing into
  // the bitmap the call targets.
  HBITMAP bm = EngCreateBitmap(SIZEL{200, 200}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* bits = EngLockSurface(reinterpret_cast<HSURF>(bm));
  EngEraseSurface(bits, nullptr, 0xFF);
  bits->dhpdev = reinterpret_cast<DHPDEV>(pdev);
  Model(CAPS_SHIPPED, 1, 0);
  Path exact, over;
  Figures(&exact, 1, 7998);
  Figures(&exact, 1, 7999);
  Figures(&over, 1, 7999);
  Figures(&over, 1, 7999);
  EXPECT_EQ(QVGetPathInfo(exact.ppo), 32000);
  EXPECT_EQ(QVGetPathInfo(over.ppo), 32002);
  bytes = Run([&] { EXPECT_TRUE(DrvFillPath(bits, exact.ppo, nullptr, black, &org, 0x0D0D, 1)); });
  EXPECT_EQ(FigureCounts(bytes, "pG").size(), 1u);
  EXPECT_EQ(static_cast<BYTE*>(bits->pvScan0)[15 * bits->lDelta + 15], 0xFF);
  bytes = Run([&] { EXPECT_TRUE(DrvFillPath(bits, over.ppo, nullptr, black, &org, 0x0D0D, 1)); });
  EXPECT_EQ(bytes, "");
  LONG black0 = 0;
  for (LONG y = 0; y < 200; ++y)
    for (LONG x = 0; x < 200; ++x) black0 += static_cast<BYTE*>(bits->pvScan0)[y * bits->lDelta + x] == 0;
  EXPECT_GT(black0, 0);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  KrtBrushDelete(black);
}

TEST_F(Vector, WindingFillsAndPatternBrushesOnPaths) {
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  POINTL org{0, 0};
  Path tri;
  tri.Add(kClosed, {Fx(10, 20), Fx(30, 20), Fx(30, 40)});
  HBITMAP bm = EngCreateBitmap(SIZEL{64, 64}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* bits = EngLockSurface(reinterpret_cast<HSURF>(bm));
  bits->dhpdev = reinterpret_cast<DHPDEV>(pdev);
  struct {
    DWORD caps;
    LONG highSpeed;
    bool printer;
  } table[] = {
      {CAPS_SHIPPED, 1, true},                      // path commands, high speed
      {CAPS_SHIPPED, 0, true},                      // figure with the winding rule
      {CAPS_SHIPPED & ~QV_CAP_FILL_RULE, 0, false},   // no winding fills without paths
      {CAPS_SHIPPED & ~QV_CAP_PATHS, 1, false},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    Model(table[i].caps, 1, table[i].highSpeed);
    EngEraseSurface(bits, nullptr, 0xFF);
    std::string got = Run([&] { EXPECT_TRUE(DrvFillPath(bits, tri.ppo, nullptr, black, &org, 0x0D0D, 2)); });
    EXPECT_EQ(!got.empty(), table[i].printer) << "row " << i;
    EXPECT_EQ(static_cast<BYTE*>(bits->pvScan0)[25 * bits->lDelta + 28] == 0, !table[i].printer) << "row " << i;
  }
  // A pattern brush on a path is drawn by the engine.
  Model(CAPS_SHIPPED, 1, 1);
  Engine eng(bits);
  HBITMAP pbm = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* p = EngLockSurface(reinterpret_cast<HSURF>(pbm));
  EngEraseSurface(p, nullptr, 0x00);
  BRUSHOBJ* pat = KrtBrushCreatePattern(p, nullptr, 0);
  KrtBrushSetTarget(pat, bits);
  EngEraseSurface(bits, nullptr, 0xFF);
  // (The fill rule goes out before the brush is looked at.)
  EXPECT_EQ(Run([&] { EXPECT_TRUE(DrvFillPath(bits, tri.ppo, nullptr, pat, &org, 0x0D0D, 1)); }), G({"0irG"}));
  EXPECT_EQ(static_cast<BYTE*>(bits->pvScan0)[25 * bits->lDelta + 28], 0x00);
  KrtBrushDelete(pat);
  KrtBrushDelete(black);
  EngDeleteSurface(reinterpret_cast<HSURF>(pbm));
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

}  // namespace

namespace {

// The engine's drawings and the driver's images may start at any pixel;
// the test decoder lays such an image on at its bit offset.
TEST_F(Vector, ImagesAtAnyPixelDecodeInPlace) {
  const BYTE row[2] = {0x7F, 0xFF};  // engine bits: 1 white, pixel 0 black
  BYTE bits[2];
  std::memcpy(bits, row, 2);
  std::string bytes = Run([&] {
    QVPrintChnl(&pdev->chnl, GS_V_caE, 0, 0, 64, 8);
    QVInvertImage(bits, 0, 2, 16, 1);
    QVSetCP(&pdev->ps, &pdev->chnl, 13, 2);
    QVOutputImage(QVDevice(pdev), bits, 0, 2, 16, 1, 0, QV_IMAGE_BITMAP);
    QVWriteCharChnl(&pdev->chnl, 0x0C);
  });
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  qvtest::DecodeJob(bytes, &items, &pages, false);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].Black(13, 2));
  EXPECT_FALSE(pages[0].Black(12, 2));
  EXPECT_FALSE(pages[0].Black(14, 2));
}

}  // namespace

namespace {

// A pattern brush in a bit-block call: the engine paints the brush into a
// bitmap of the target rectangle, which goes to the printer as a source.
TEST_F(Vector, PatternBrushInABitBlockCallIsSentAsABitmap) {
  // A device surface of the engine, as a vector page has, whose driver
  // takes the engine's bits back through DrvCopyBits.
  KRT_DDI_DRIVER drv{};
  drv.pfn[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(&DrvRealizeBrush);
  drv.pfn[INDEX_DrvBitBlt] = reinterpret_cast<PFN>(&DrvBitBlt);
  drv.pfn[INDEX_DrvCopyBits] = reinterpret_cast<PFN>(&DrvCopyBits);
  KRT_DDI_PDEV dev{};
  dev.driver = &drv;
  dev.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  HSURF hs = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{4000, 5000}, BMF_24BPP);
  ASSERT_TRUE(EngAssociateSurface(hs, KrtDdiDeviceHandle(&dev), HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS));
  SURFOBJ* dso = EngLockSurface(hs);
  QVHTBLOCK ht{};
  ht.paletteLimit = 2;
  ht.format1 = BMF_1BPP;
  ht.format2 = 0xFF;
  pdev->pHT = &ht;
  HBITMAP pbm = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* p = EngLockSurface(reinterpret_cast<HSURF>(pbm));
  for (int y = 0; y < 8; ++y) static_cast<BYTE*>(p->pvScan0)[y * p->lDelta] = y % 2 ? 0xAA : 0x55;
  const ULONG colors[2] = {0x000000, 0xFFFFFF};
  BRUSHOBJ* pat = KrtBrushCreatePattern(p, colors, 2);
  KrtBrushSetTarget(pat, dso);
  pdev->psoCurrent = dso;
  POINTL org{0, 0};
  RECTL rc{16, 8, 48, 24};
  INT r = -1;
  const std::string bytes =
      Run([&] { r = PatFill(pdev, pat, &org, 0xF0F0, &rc, 0, 0, QV_ROPKIND_BLT); });
  EXPECT_EQ(r, QV_PAT_DONE);
  std::vector<krtdecode::Item> items;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err));
  size_t images = 0;
  for (const auto& it : items) images += it.name == "bi{I" || it.name == "brI";
  EXPECT_GT(images, 0u);
  KrtBrushDelete(pat);
  EngDeleteSurface(reinterpret_cast<HSURF>(pbm));
  EngDeleteSurface(hs);
  pdev->pHT = nullptr;
}

}  // namespace
