// Text output: DrvTextOut's roads for device fonts, the incremental font
// selection, the fixed-pitch and free writers with their emboldening
// passes, opaque and extra rectangles, and the geometry and code helpers.
// Each table gives DrvTextOut calls and the bytes that reach WritePrinter,
// read back by the stream decoder as "params name" commands and [bytes].
#include "nt351/render/core/textout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nt351/render/core/fontxform.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/fonts.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/ropcells.h"
#include "nt351/render/tests/testpdev.h"
#include "nt351/render/textout.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/ddi_fonts.h"
#include "platform/gdi/engsurf.h"
#include "platform/gdi/ttfont.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

using qvtest::Printer;

std::string* g_out = nullptr;
BOOL Capture(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  g_out->append(static_cast<const char*>(buf), n);
  *written = n;
  return TRUE;
}


const ULONG kCourier = 1;      // Courier SWC, fixed pitch
const ULONG kSwiss = 9;        // Swiss721 SWM, proportional
const ULONG kLetterGothic = 43;  // fixed pitch, code table 10 (one byte per code from 0x80)
const char* const kCourierCmd = "80;0ssF 0spF 2tfF 0stF 0weF";

// A device-font string: glyph handles are the device codes, the glyphs
// advance by pitch pixels along the baseline from (x, y) (default
// placement when fixed).
struct DevString {
  std::vector<GLYPHPOS> pos;
  std::u16string text;
  STROBJ so{};
  DevString(const std::string& s, LONG x, LONG y, LONG pitch, bool fixed, LONG angle = 0) {
    const double a = angle * 3.14159265358979323846 / 1800.0;
    for (size_t i = 0; i < s.size(); ++i) {
      const LONG d = static_cast<LONG>(i) * pitch;
      pos.push_back(GLYPHPOS{static_cast<BYTE>(s[i]), nullptr,
                             POINTL{x + static_cast<LONG>(std::lround(d * std::cos(a))), y - static_cast<LONG>(std::lround(d * std::sin(a)))}});
      text.push_back(static_cast<unsigned char>(s[i]));
    }
    so.cGlyphs = static_cast<ULONG>(pos.size());
    so.flAccel = (fixed ? SO_FLAG_DEFAULT_PLACEMENT : 0) | (angle == 0 ? SO_HORIZONTAL : 0) |
                 (angle == 900 ? SO_VERTICAL | SO_REVERSED : 0);
    so.ulCharInc = fixed ? static_cast<ULONG>(pitch) : 0;
    so.rclBkGround = RECTL{x, y - 100, x + pitch * static_cast<LONG>(s.size()), y + 20};
    so.pgp = pos.data();
    so.pwszOrg = reinterpret_cast<LPWSTR>(text.data());
  }
};

class TextOut : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::EnsureModule();
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    ASSERT_EQ(QVTestTextDevice(pdev), 49);
    g_out = &out;
    g_pfnQVWritePrinter = Capture;
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    so.iType = STYPE_DEVICE;
    so.sizlBitmap = SIZEL{pdev->page.printWidth, pdev->page.printHeight};
    const RECTL page{0, 0, pdev->page.printWidth, pdev->page.printHeight};
    clip = KrtClipCreate(nullptr, 0, &page);
    black = KrtBrushCreateSolid(0);
    // The engine's side, for fonts realised from the same device fonts.
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
    QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
    engine = KrtDdiEnablePDEV(drv, reinterpret_cast<const DEVMODEW*>(&dm), qvtest::WideModelName(1).c_str(), printer.h);
    ASSERT_NE(engine, nullptr) << GetLastError();
  }
  void TearDown() override {
    for (FONTOBJ* f : fonts) KrtDdiFreeFont(f);
    for (STROBJ* s : strs) KrtEngFreeStrObj(s);
    for (CLIPOBJ* c : clips) KrtClipDelete(c);
    KrtClipDelete(clip);
    KrtBrushDelete(black);
    if (engine) KrtDdiDisablePDEV(engine);
    if (drv) KrtDdiUnloadDriver(drv);
    g_pfnQVWritePrinter = WritePrinter;
    g_out = nullptr;
    QVLocFreeIFIMetrics(pdev, 1);
    QVFreeDashCache(QVDevice(pdev));
    QVFreeTestPDev(pdev);
  }
  FONTOBJ* Font(ULONG face, LONG em, LONG angle = 0, FLONG sim = 0) {
    FONTOBJ* f = KrtDdiRealizeDeviceFont(engine, face, em, angle, sim);
    EXPECT_NE(f, nullptr);
    if (f) fonts.push_back(f);
    return f;
  }
  CLIPOBJ* Clip(std::vector<RECTL> rects) {
    const RECTL page{0, 0, pdev->page.printWidth, pdev->page.printHeight};
    CLIPOBJ* c = KrtClipCreate(rects.data(), static_cast<ULONG>(rects.size()), &page);
    clips.push_back(c);
    return c;
  }
  // The decoded bytes of what f sends.
  std::string Run(const std::function<void()>& f) {
    QVFlushChnl(&pdev->chnl);
    out.clear();
    f();
    QVFlushChnl(&pdev->chnl);
    return qvtest::Listing(out);
  }
  BOOL Text(STROBJ* s, FONTOBJ* f, CLIPOBJ* c = nullptr, RECTL* extra = nullptr, RECTL* opaque = nullptr) {
    POINTL org{0, 0};
    return DrvTextOut(&so, s, f, c ? c : clip, extra, opaque, black, opaque ? white() : nullptr, &org, 0x0D0D);
  }
  // The engine's own string "Hi" in a TrueType face at (200, y).
  STROBJ* EngineString(LONG y, FONTOBJ** tt) {
    KrtDrawOp op;
    op.kind = KRT_DRAW_TEXT;
    op.x = 200;
    op.y = y;
    op.text = u"Hi";
    op.lf.lfHeight = -60;
    std::u16string face = u"Liberation Sans";
    std::copy(face.begin(), face.end(), op.lf.lfFaceName);
    op.rect = RECTL{0, 0, 1000, 1000};
    STROBJ* str = KrtEngTextStrObj(op, POINTL{0, 0}, tt);
    if (str) strs.push_back(str);
    return str;
  }
  BRUSHOBJ* white() {
    if (!whiteBrush) whiteBrush = KrtBrushCreateSolid(0xFFFFFF);
    return whiteBrush;
  }
  // The string's bytes after a first string has put the colour state out.
  std::string Second(DevString& first, FONTOBJ* f1, DevString& second, FONTOBJ* f2) {
    EXPECT_TRUE(Text(&first.so, f1));
    return Run([&] { EXPECT_TRUE(Text(&second.so, f2)); });
  }

  Printer printer{1, " text"};
  PQVPDEV351 pdev = nullptr;
  SURFOBJ so{};
  CLIPOBJ* clip = nullptr;
  BRUSHOBJ* black = nullptr;
  BRUSHOBJ* whiteBrush = nullptr;
  KRT_DDI_DRIVER* drv = nullptr;
  KRT_DDI_PDEV* engine = nullptr;
  std::vector<FONTOBJ*> fonts;
  std::vector<STROBJ*> strs;
  std::vector<CLIPOBJ*> clips;
  std::string out;
};

TEST_F(TextOut, FirstStringSelectsTheFont) {
  DevString s("AB", 100, 200, 30, true);
  const std::string got = Run([&] { EXPECT_TRUE(Text(&s.so, Font(kCourier, 50))); });
  // Selection, height, width, slant, rotation and offset, then the colour
  // set-up of the foreground, the string at its pitch and the closing move.
  const std::string sel = std::string(kCourierCmd) + " 50hmF 30wmF 0slF 0roF 0;0coP";
  EXPECT_EQ(got.substr(0, sel.size()), sel) << got;
  EXPECT_NE(got.find("100X 200Y 30;0pP [AB] 0X 0Y"), std::string::npos) << got;
}

// Each row: a first string, then a second whose exact bytes are given (the
// text's logic mode comes with every string, before its glyphs).
TEST_F(TextOut, IncrementalSelection) {
  struct Row {
    const char* what;
    ULONG face1;
    LONG em1, angle1;
    FLONG sim1;
    ULONG face2;
    LONG em2, angle2;
    FLONG sim2;
    bool fixed;
    const char* want;
  } rows[] = {
      {"same font, size and angle: nothing selected", kCourier, 50, 0, 0, kCourier, 50, 0, 0, true,
       "4;184wfE 100X 400Y 30;0pP [CD] 0X 0Y"},
      {"another size: the height and width only", kCourier, 50, 0, 0, kCourier, 60, 0, 0, true,
       "60hmF 36wmF 0;0coP 4;184wfE 100X 400Y 30;0pP [CD] 0X 0Y"},
      {"another font of proportional pitch: no width", kCourier, 50, 0, 0, kSwiss, 50, 0, 0, false,
       "82;0ssF 1spF 2tfF 0stF 0weF 0;0coP 4;184wfE 100X 400Y [C] 130X 400Y [D] 0X 0Y"},
      {"italic simulated: the slant and rotation again", kCourier, 50, 0, 0, kCourier, 50, 0, FO_SIM_ITALIC, true,
       "346slF 0roF 0;0coP 4;184wfE 100X 400Y 30;0pP [CD] 0X 0Y"},
      {"turned 90 degrees", kCourier, 50, 0, 0, kCourier, 50, 900, 0, true,
       "0slF 90roF 0;0coP 4;184wfE 100X 400Y 0;-30pP [CD] 0X 0Y"},
  };
  for (const Row& r : rows) {
    QVResetTextState(&pdev->text);
    DevString a("AB", 100, 200, 30, r.fixed);
    DevString b("CD", 100, 400, 30, r.fixed, r.angle2);
    EXPECT_EQ(Second(a, Font(r.face1, r.em1, r.angle1, r.sim1), b, Font(r.face2, r.em2, r.angle2, r.sim2)), r.want)
        << r.what;
  }
}

TEST_F(TextOut, BoldRunsFourPasses) {
  DevString a("AB", 100, 200, 30, true);
  // Fixed pitch: the pitch once, the string four times from the kept
  // position, a pixel off in each later pass; the height and width one less.
  DevString b("CD", 100, 400, 30, true);
  EXPECT_EQ(Second(a, Font(kCourier, 50), b, Font(kCourier, 50, 0, FO_SIM_BOLD)),
            "49hmF 29wmF 0;0coP 4;184wfE 100X 400Y 1mP 30;0pP [CD] 1;0cP -1V [CD] 1;0cP 1H [CD] 1;0cP 1H -1V [CD] 0X 0Y");
  // Glyph by glyph: each later glyph of a pass at its own position.
  QVResetTextState(&pdev->text);
  DevString c("AB", 100, 200, 30, false);
  DevString d("CD", 100, 400, 30, false);
  EXPECT_EQ(Second(c, Font(kSwiss, 50), d, Font(kSwiss, 50, 0, FO_SIM_BOLD)),
            "49hmF 0;0coP 4;184wfE 100X 400Y 1mP [C] 130X 400Y [D] 1;0cP -1V [C] 130X 400Y [D] 1;0cP 1H [C] 130X 400Y [D] "
            "1;0cP 1H -1V [C] 130X 400Y [D] 0X 0Y");
  // Turned 90 degrees, the move of (0, -1) goes out as -1 along x only.
  QVResetTextState(&pdev->text);
  DevString e("AB", 100, 200, 30, true, 900);
  DevString f("CD", 100, 400, 30, true, 900);
  EXPECT_EQ(Second(e, Font(kCourier, 50, 900), f, Font(kCourier, 50, 900, FO_SIM_BOLD)),
            "49hmF 29wmF 0;0coP 4;184wfE 100X 400Y 1mP 0;-30pP [CD] 1;0cP -1H [CD] 1;0cP -1V [CD] 1;0cP -1H -1V [CD] "
            "0X 0Y");
}

TEST_F(TextOut, CodesOutsideTheFontAndCodeTables) {
  // 0x10 is below the font's first code: the default character goes out.
  DevString a("AB", 100, 200, 30, true);
  DevString b(std::string("A\x10", 2), 100, 400, 30, true);
  const IFIMETRICS* ifi = QVFontRecord(pdev, kCourier)->pIFI;
  EXPECT_EQ(Second(a, Font(kCourier, 50), b, Font(kCourier, 50)),
            "4;184wfE 100X 400Y 30;0pP [A" + std::string(1, static_cast<char>(ifi->chDefaultChar)) + "] 0X 0Y");
  // Letter Gothic's table gives each code from 0x80 one byte: 0x82 -> 0x2C.
  QVResetTextState(&pdev->text);
  DevString c("AB", 100, 200, 25, true);
  DevString d("A\x82", 100, 400, 25, true);
  const std::string got = Second(c, Font(kLetterGothic, 50), d, Font(kLetterGothic, 50));
  EXPECT_EQ(got, "4;184wfE 100X 400Y 25;0pP [A,] 0X 0Y");
}

TEST_F(TextOut, TransCodeTableKinds) {
  IFIMETRICS ifi{};
  ifi.chFirstChar = 0x20;
  ifi.chLastChar = 0xFF;
  ifi.chDefaultChar = 0x3F;
  // Kind 0: offsets to byte strings; kind 1: one byte; kind 2: two bytes.
  const BYTE k0[] = {0, 0, 0x41, 0x42, 10, 0, 12, 0, 15, 0, 'x', 'y', 'p', 'q', 'r'};
  const BYTE k1[] = {1, 0, 0x41, 0x42, 'm', 'n'};
  const BYTE k2[] = {2, 0, 0x41, 0x42, 'a', 'b', 'c', 'd'};
  const BYTE bad[] = {0, 0, 0x41, 0x42, 10, 0, 90, 0, 91, 0};  // an entry past the table
  struct {
    const BYTE* t;
    DWORD n;
    BYTE code;
    std::string want;
  } cases[] = {{k0, sizeof k0, 0x41, "xy"}, {k0, sizeof k0, 0x42, "pqr"}, {k1, sizeof k1, 0x42, "n"},
               {k2, sizeof k2, 0x42, "cd"}, {k2, sizeof k2, 0x43, "C"},   {k1, sizeof k1, 0x05, "?"},
               {bad, sizeof bad, 0x41, ""}};
  for (const auto& c : cases) {
    QVCODETABLE t{c.t, c.n};
    BYTE code = c.code;
    DWORD len = 0;
    const BYTE* p = QVTransCode(&ifi, &code, &t, &len);
    EXPECT_EQ(std::string(p ? reinterpret_cast<const char*>(p) : "", p ? len : 0), c.want) << +c.code;
  }
  BYTE code = 0x01;
  DWORD len = 0;
  EXPECT_EQ(*QVTransCode(&ifi, &code, nullptr, &len), 0x3F);
  EXPECT_EQ(code, 0x3F);  // the caller's byte too
}

TEST_F(TextOut, OrientationAndHypot) {
  // Transforms whose base vector points along (x, y) on the page.
  struct {
    double x, y;
    LONG want;
  } cases[] = {{1, -1, 450}, {1, -2, 635}, {2, -1, 265}, {-1, -1, 1350}, {1, 1, 3150},
               {1, 0, 0},    {-1, 0, 1800}, {0, -1, 900}, {0, 1, 2700}};
  for (const auto& c : cases) {
    XFORMOBJ xo{0, c.x / 100, c.y / 100, -c.y / 100, c.x / 100};
    EXPECT_EQ(QVGetOrientation(&xo), c.want) << c.x << "," << c.y;
  }
  struct {
    LONG a, b, want;
  } hyp[] = {{3, 4, 5}, {1, 1, 2}, {0, -7, 7}, {-5, 0, 5}, {60000, 80000, 100000}};
  for (const auto& h : hyp) EXPECT_EQ(static_cast<LONG>(QVHypot(h.a, h.b)), static_cast<LONG>(h.want)) << h.a;
}

TEST_F(TextOut, RelativeMovesFollowTheTextDirection) {
  struct {
    LONG angle;
    const char* want;
  } cases[] = {{0, "2H -1V"}, {900, "-1H -2V"}, {1800, "-2H 1V"}, {2700, "1H 2V"}, {440, "2H -1V"}, {470, "-1H -2V"}};
  for (const auto& c : cases) {
    FONTOBJ* f = Font(kCourier, 50, c.angle);
    EXPECT_EQ(Run([&] { QVRelativeMove(QVDevice(pdev), 2, -1, FONTOBJ_pxoGetXform(f)); }), c.want) << c.angle;
  }
}

TEST_F(TextOut, IntersectionIsEmptyForDisjointRectangles) {
  const RECTL a{0, 0, 100, 100};
  struct {
    RECTL b;
    INT want;
  } cases[] = {{{50, 50, 150, 150}, 1}, {{100, 0, 200, 100}, 0}, {{200, 0, 300, 100}, 0}, {{0, 300, 100, 400}, 0}};
  for (const auto& c : cases) {
    RECTL out{};
    EXPECT_EQ(QVIntersectRect(&out, &a, &c.b), c.want) << c.b.left << "," << c.b.top;
  }
}

TEST_F(TextOut, OpaqueAndExtraRectangles) {
  DevString a("AB", 100, 200, 30, true);
  ASSERT_TRUE(Text(&a.so, Font(kCourier, 50)));
  RECTL opaque{90, 100, 200, 220};
  // A simple clip: the box with its own right and bottom.
  DevString b("CD", 100, 200, 30, true);
  std::string got = Run([&] { EXPECT_TRUE(Text(&b.so, Font(kCourier, 50), nullptr, nullptr, &opaque)); });
  EXPECT_NE(got.find("1dmG 90;100;200;220;0rG"), std::string::npos) << got;
  // Clipped to two rectangles, one of them away from the box: the box once
  // per rectangle it meets, inclusive, after that rectangle's clip; the
  // string drawn once in it.
  CLIPOBJ* two = Clip({{0, 0, 150, 300}, {1000, 0, 1100, 300}});
  got = Run([&] { EXPECT_TRUE(Text(&b.so, Font(kCourier, 50), two, nullptr, &opaque)); });
  EXPECT_NE(got.find("1dmG 0;0;151;301caE 90;100;199;219;0rG"), std::string::npos) << got;
  EXPECT_EQ(got.find("rG", got.find("90;100;199;219;0rG") + 18), std::string::npos) << got;
  size_t strings = 0;
  for (size_t at = got.find("[CD]"); at != std::string::npos; at = got.find("[CD]", at + 1)) ++strings;
  EXPECT_EQ(strings, 1u) << got;
  // Underline and strike-out: each rectangle after the string, the list
  // ending at an empty one.
  RECTL extra[3] = {{100, 210, 160, 213}, {100, 180, 160, 182}, {0, 0, 0, 0}};
  got = Run([&] { EXPECT_TRUE(Text(&b.so, Font(kCourier, 50), nullptr, extra)); });
  const size_t text = got.find("[CD]");
  const size_t u = got.find("1dmG 100;210;160;213;0rG");
  const size_t s = got.find("1dmG 100;180;160;182;0rG");
  EXPECT_TRUE(text != std::string::npos && u != std::string::npos && s != std::string::npos && text < u && u < s)
      << got;
}

TEST_F(TextOut, RefusedAndDeclinedCalls) {
  DevString s("AB", 100, 200, 30, true);
  FONTOBJ* f = Font(kCourier, 50);
  // A face beyond the device fonts.
  FONTOBJ beyond = *f;
  beyond.iFace = 50;
  SetLastError(0);
  EXPECT_EQ(Run([&] { EXPECT_FALSE(Text(&s.so, &beyond)); }), "");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A device font whose metrics could not be had fails before any selection.
  IFIMETRICS* kept = pdev->pFontRec[kCourier - 1].pIFI;
  pdev->pFontRec[kCourier - 1].pIFI = nullptr;
  EXPECT_EQ(Run([&] { EXPECT_FALSE(Text(&s.so, f)); }), "");
  pdev->pFontRec[kCourier - 1].pIFI = kept;
  // Missing objects.
  POINTL org{0, 0};
  EXPECT_FALSE(DrvTextOut(&so, nullptr, f, clip, nullptr, nullptr, black, nullptr, &org, 0x0D0D));
  EXPECT_FALSE(DrvTextOut(&so, &s.so, f, nullptr, nullptr, nullptr, black, nullptr, &org, 0x0D0D));
  EXPECT_FALSE(DrvTextOut(nullptr, &s.so, f, clip, nullptr, nullptr, black, nullptr, &org, 0x0D0D));
  // A dead channel: done, with nothing sent.
  pdev->chnl.jobId = -1;
  EXPECT_EQ(Run([&] { EXPECT_TRUE(Text(&s.so, f)); }), "");
  pdev->chnl.jobId = 1;
  // Raster mode: the driver does not print device fonts itself.
  pdev->job.rasterMode = 1;
  EXPECT_EQ(Run([&] { EXPECT_FALSE(Text(&s.so, f)); }), "");
  pdev->job.rasterMode = 0;
}

// TrueType text without substitution: glyph images in vector mode (no
// font selection), the engine's own drawing in raster mode.
TEST_F(TextOut, TrueTypeTextRoads) {
  FONTOBJ* tt = nullptr;
  STROBJ* str = EngineString(300, &tt);
  ASSERT_NE(str, nullptr);
  const std::string vec = Run([&] { EXPECT_TRUE(Text(str, tt)); });
  EXPECT_NE(vec.find("bi{I"), std::string::npos) << vec;
  EXPECT_EQ(vec.find("ssF"), std::string::npos) << vec;
  EXPECT_EQ(vec.find("hmF"), std::string::npos) << vec;

  pdev->job.rasterMode = 1;
  HBITMAP bm = EngCreateBitmap(SIZEL{1000, 1000}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(bm, nullptr);
  SURFOBJ* page = EngLockSurface(reinterpret_cast<HSURF>(bm));
  EngEraseSurface(page, nullptr, 1);
  page->dhpdev = reinterpret_cast<DHPDEV>(pdev);
  POINTL org{0, 0};
  EXPECT_EQ(Run([&] { EXPECT_TRUE(DrvTextOut(page, str, tt, clip, nullptr, nullptr, black, nullptr, &org, 0x0D0D)); }),
            "");
  size_t ink = 0;
  const auto* bits = static_cast<const BYTE*>(page->pvScan0);
  for (LONG y = 0; y < 1000; ++y)
    for (LONG x = 0; x < 1000 / 8; ++x) ink += bits[y * page->lDelta + x] != 0xFF;
  EXPECT_GT(ink, 0u);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  pdev->job.rasterMode = 0;
}

// In the printer's logic mode a TrueType string over a transparent
// background (logic 0xA8) prints on white paper the same glyphs as over an
// opaque one (0xB8), as the printer model reads the job back.
TEST_F(TextOut, TransparentTrueTypeTextPrintsLikeOpaqueText) {
  pdev->ps.textScreenMode = 1;
  out = "\x1d" "0;0;1000;1000caE" "\x1d" "2tsE";
  const struct {
    LONG y;
    MIX mix;
  } strings[] = {{300, 0x0D0D}, {700, 0x0B0D}};
  for (const auto& t : strings) {
    FONTOBJ* tt = nullptr;
    STROBJ* str = EngineString(t.y, &tt);
    ASSERT_NE(str, nullptr);
    POINTL org{0, 0};
    ASSERT_TRUE(DrvTextOut(&so, str, tt, clip, nullptr, nullptr, black, nullptr, &org, t.mix));
  }
  QVFlushChnl(&pdev->chnl);
  out += "\x0c";
  qvtest::ExpectTextAlikeBelow(out, RECTL{150, 200, 400, 400}, 400);
}

// The double-byte selection, through a font record whose character set is
// the driver's double-byte one.
TEST_F(TextOut, DoubleBytePairSelection) {
  pdev->text.dbcsCharSet = 128;
  IFIMETRICS ifi = *QVFontRecord(pdev, kCourier)->pIFI;
  ifi.jWinCharSet = 128;
  const BYTE cmd[] = "\x1d" "7;0ssF";
  QVDEVFONT rec{60, 0, 0, &ifi, cmd, 7};
  FONTOBJ* f = Font(kCourier, 50);
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(f);
  QVDEV* dev = QVDevice(pdev);
  const LONG w = (QVXformFixLength(pxo, ifi.fwdMaxCharInc, 0) + 15) / 16;
  const std::string full = std::to_string((w + 1) & ~1L), half = std::to_string(w / 2);
  // From a single-byte state both halves with everything, then the half.
  EXPECT_EQ(Run([&] { QVSelectFont(dev, f, &rec, &ifi, pxo); }),
            "7;0ssF 0;1mcF 50hmF " + full + "wmF 0slF 0roF 7;0ssF 0;2mcF 50hmF " + half + "wmF 0slF 0roF");
  EXPECT_EQ(pdev->text.fontState, 0);
  // In the half-width state, the half-width font's width differs from the
  // remembered full width: it is refreshed and the full width taken.
  EXPECT_EQ(Run([&] { QVSelectFont(dev, f, &rec, &ifi, pxo); }), half + "wmF 1;1mcF");
  EXPECT_EQ(pdev->text.fontState, 1);
  // In the full-width state nothing changed: nothing sent, state kept.
  EXPECT_EQ(Run([&] { QVSelectFont(dev, f, &rec, &ifi, pxo); }), "");
  EXPECT_EQ(pdev->text.fontState, 1);
  // A vertical font: the vertical command, the rest of the selection, height
  // and width swapped and the rotation turned by 90 degrees.
  QVDEVFONT vert = rec;
  vert.vertical = 1;
  const BYTE vcmd[] = "\x1d" "7;0ssF\x1d" "5stF";
  vert.cmd = vcmd;
  vert.cmdLength = 12;
  EXPECT_EQ(Run([&] { QVZENFontSelect(dev, f, pxo, &vert, &ifi, QV_SEL_ALL); }),
            "2;2ssF 5stF 0;1mcF " + full + "hmF 50wmF 0slF 90roF");
  EXPECT_EQ(pdev->text.curAngle, -1);
}

}  // namespace
