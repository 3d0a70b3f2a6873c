// Barcode fonts: the placement of bar and text glyphs, the height passes,
// the clip, the continuation of a run across calls, and the commands a
// string's drawing sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nt351/render/core/barcode.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/tests/barrec.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/testpdev.h"
#include "platform/gdi/ttfont.h"

namespace {

using qvbar::Face;
using qvbar::Layout;

// A run converted and measured as the drawing does it: the bar and text
// glyphs placed along, shifted by their white modules, and across for
// pass 0.
struct Placed {
  QVBARREC r;
  std::vector<GLYPHPOS> bars, text;
  std::vector<WORD> barWidths, textWidths;
  INT passes = 0;
};

Placed Place(WORD face, WORD em, LONG angle, const std::string& in) {
  Placed p{Face(face, em, angle), {}, {}, {}, {}, 0};
  const std::vector<GLYPHPOS> run = Layout(p.r, in);
  const LONG n = static_cast<LONG>(run.size());
  EXPECT_EQ(QVBARCheckCount(&p.r, &n, run.data()), QV_BAR_BARCODE);
  std::vector<BYTE> bars(4 * run.size()), text(4 * run.size());
  QVBARChange(&p.r, run.data(), &n, bars.data(), text.data());
  p.barWidths.resize(bars.size());
  p.textWidths.resize(text.size());
  const LONG cell = p.r.cellWidth;
  QVBARCharWidths(&p.r, bars.data(), text.data(), &cell, p.barWidths.data(), p.textWidths.data());
  p.passes = QVBARCalHeight(&p.r, p.barWidths.data());
  for (INT i = 0; i < p.r.barCount; ++i) {
    p.bars.push_back(run[0]);
    p.bars.back().hg = bars[static_cast<size_t>(i)];
    QVBARBarPos(&p.r, p.bars.data(), p.barWidths.data(), i);
  }
  QVBARBarWidthOffset(p.bars.data(), &p.r, p.barWidths.data());
  QVBARHeightControl(&p.r, run[0].ptl, p.bars.data(), 0);
  for (INT i = 0; i < p.r.textCount; ++i) {
    p.text.push_back(run[0]);
    p.text.back().hg = text[static_cast<size_t>(i)];
    QVBAROCRBPos(&p.r, run[0].ptl, p.bars.data(), p.text.data(), p.textWidths.data(), i);
  }
  QVBAROCRBWidthOffset(p.text.data(), &p.r, p.textWidths.data());
  return p;
}

}  // namespace

// Heights and passes: the bars are 15 % as high as the barcode with its
// quiet zones is long, in pieces of the face's piece height.
TEST(BarcodeGeometry, HeightsAndPasses) {
  struct {
    WORD face, em;
    std::string in;
    WORD piece, barStart, total;
    INT passes;
    WORD heightLeft;  // after CalHeight
  } cases[] = {
      // Cell 40, 23 bars: H = (920 + 56) x 3 / 20 = 146.
      {506, 100, "ABCDEFGHIJ0123456789", 92, 28, 920, 2, 146},
      // H = 50 is less than P = 221: one pass of the piece height.
      {502, 250, "490123456789", 221, 0, 333, 1, 221},
      {500, 250, "4901234", 214, 25, 0, 1, 214},
      {517, 40, "1234567", 40, 22, 0, 1, 40},
  };
  for (const auto& c : cases) {
    const Placed p = Place(c.face, c.em, 0, c.in);
    QVBARREC r = p.r;
    const INT passes = QVBARCalHeight(&r, p.barWidths.data());
    EXPECT_EQ(r.pieceHeight, c.piece) << c.face;
    EXPECT_EQ(r.barStart, c.barStart) << c.face;
    if (c.total) {
      EXPECT_EQ(r.totalWidth, c.total) << c.face;
    }
    EXPECT_EQ(passes, c.passes) << c.face;
    EXPECT_EQ(r.heightLeft, c.heightLeft) << c.face;
  }
}

// The passes stand a piece apart and the last one short of a piece ends
// where the height does, at each angle.
TEST(BarcodeGeometry, PassesCoverTheHeightWithoutGap) {
  const std::string in(60, 'A');
  for (LONG angle : {0L, 900L, 1800L, 2700L}) {
    Placed p = Place(506, 100, angle, in);
    QVBARREC r = p.r;
    // 63 bars of 40: H = (2520 + 56) x 3 / 20 = 386, 5 passes, the last 18.
    ASSERT_EQ(QVBARCalHeight(&r, p.barWidths.data()), 5);
    ASSERT_EQ(r.heightLeft, 386);
    const POINTL o{1000, 1000};
    std::vector<LONG> across;
    for (INT j = 0; j < 5; ++j) {
      QVBARHeightControl(&r, o, p.bars.data(), j);
      across.push_back(angle == 0 || angle == 1800 ? p.bars[0].ptl.y : p.bars[0].ptl.x);
    }
    // (E - P) / 3 = 2 and 2 (E - P) / 3 = 5 towards the far side.
    const LONG base = angle == 0 ? 1000 : angle == 900 ? 1002 : 1005;
    const LONG sign = angle == 0 || angle == 900 ? 1 : -1;
    const std::vector<LONG> want = {base, base + sign * 92, base + sign * 184, base + sign * 276,
                                    base + sign * 294};
    EXPECT_EQ(across, want) << angle;
  }
  // Two passes: the second 54 below the first.
  Placed p = Place(506, 100, 0, "ABCDEFGHIJ0123456789");
  QVBARREC r = p.r;
  QVBARCalHeight(&r, p.barWidths.data());
  QVBARHeightControl(&r, POINTL{1000, 1000}, p.bars.data(), 0);
  QVBARHeightControl(&r, POINTL{1000, 1000}, p.bars.data(), 1);
  EXPECT_EQ(p.bars[5].ptl.y, 1054);
}

// Where bar glyphs 0 and 1 and the first text glyph stand at each angle,
// from a run whose first glyph is at (1000, 1000): along by the bar start
// and the cells, shifted by the white modules (front at 0 and 270, the cell
// less the back at 90 and 180), across by the piece and the text distance.
TEST(BarcodeGeometry, PlacementAtTheFourAngles) {
  // Code 39 "A" at em 250: cell 101, module 7, bar start 70, P 231;
  // start/stop and "A" leave 1 white module behind.
  struct {
    WORD face;
    LONG angle;
    POINTL bar0, bar1, text0;
  } cases[] = {
      {504, 0, {1070, 1000}, {1171, 1000}, {}},
      {504, 900, {1006, 836}, {1006, 735}, {}},
      {504, 1800, {836, 1012}, {735, 1012}, {}},
      {504, 2700, {1012, 1070}, {1012, 1171}, {}},
      // With the text line: cell 73, module 5, bar start 50, P 167; text
      // start 123, distance P + 2 R(10) = 183 near, 5 R(10) = 40 far; the
      // text centred by 102/300 of its cell.
      {505, 0, {1050, 1000}, {1123, 1000}, {1148, 1183}},
      {505, 900, {1027, 882}, {1027, 809}, {1210, 829}},
      {505, 1800, {882, 1055}, {809, 1055}, {829, 1015}},
      {505, 2700, {1055, 1050}, {1055, 1123}, {1015, 1148}},
  };
  for (const auto& c : cases) {
    const Placed p = Place(c.face, 250, c.angle, "A");
    ASSERT_EQ(p.bars.size(), 3u);
    EXPECT_EQ(p.bars[0].ptl.x, c.bar0.x) << c.face << " " << c.angle;
    EXPECT_EQ(p.bars[0].ptl.y, c.bar0.y) << c.face << " " << c.angle;
    EXPECT_EQ(p.bars[1].ptl.x, c.bar1.x) << c.face << " " << c.angle;
    EXPECT_EQ(p.bars[1].ptl.y, c.bar1.y) << c.face << " " << c.angle;
    if (c.face == 505) {
      ASSERT_EQ(p.text.size(), 1u);
      EXPECT_EQ(p.text[0].ptl.x, c.text0.x) << c.angle;
      EXPECT_EQ(p.text[0].ptl.y, c.text0.y) << c.angle;
    }
  }
}

// Turned by 180 degrees, the short data bars of JAN-8 drop by E x 43 / 600
// against the guards; at 0 they stand level.
TEST(BarcodeGeometry, FarAngleDrop) {
  for (LONG angle : {0L, 1800L}) {
    const Placed p = Place(500, 250, angle, "4901234");
    const LONG guard = p.bars[0].ptl.y, data = p.bars[1].ptl.y, centre = p.bars[5].ptl.y;
    EXPECT_EQ(data - guard, angle == 0 ? 0 : 18) << angle;
    EXPECT_EQ(centre, guard);
  }
}

namespace {

std::string* g_out = nullptr;
BOOL Capture(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  g_out->append(static_cast<const char*>(buf), n);
  *written = n;
  return TRUE;
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A text device of model 1 at 600 dpi whose bytes are captured, with a
// TrueType font whose glyph indices stand in for the barcode font's.
class BarcodeDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::EnsureModule();
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    QVTestTextDevice(pdev);
    pdev->dev.bar = &pdev->bar;
    g_out = &out;
    g_pfnQVWritePrinter = Capture;
    LOGFONTW lf{};
    lf.lfHeight = -250;
    const std::u16string face = u"DejaVu Sans";
    for (size_t i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i];
    fo = KrtEngRealizeTrueTypeFont(&lf);
    ASSERT_NE(fo, nullptr);
  }
  void TearDown() override {
    g_pfnQVWritePrinter = WritePrinter;
    g_out = nullptr;
    QVFreeTestPDev(pdev);
  }
  QVDEV* Dev() { return QVDevice(pdev); }
  std::string Flush() {
    QVFlushChnl(&pdev->chnl);
    std::string s = out;
    out.clear();
    return s;
  }
  // One call of glyphs in the face with its run table; the last face set as
  // the text output does.
  BOOL Draw(QVBARREC* r, std::vector<GLYPHPOS> g, std::vector<LONG> runs, INT erase = 1) {
    runs.resize(g.size(), 0);
    QVBARContCheck(&pdev->bar, r, g.data(), static_cast<ULONG>(g.size()));
    const BOOL ok =
        QVBARImageOut(Dev(), static_cast<ULONG>(g.size()), g.data(), fo, nullptr, r, runs.data(), erase);
    pdev->bar.lastFace = static_cast<SHORT>(r->faceId);
    return ok;
  }
  PQVPDEV351 pdev = nullptr;
  std::string out;
  FONTOBJ* fo = nullptr;
};

}  // namespace

// A barcode that leaves the clip rectangle narrows the clip to its own
// rectangle before the bars go out; one inside leaves the clip alone.
TEST_F(BarcodeDraw, ClipNarrowedOnlyWhenTheBarcodeLeavesIt) {
  QVBARREC r = Face(502, 250);
  r.barStart = 0;
  r.heightLeft = 221;
  r.pieceHeight = 221;
  r.totalWidth = 333;
  // Rectangle (1000, 1000) to (1333, 1000 + 221 + 4 x 29 / 3 = 1259).
  pdev->ps.rclClip = RECTL{0, 0, 2000, 2000};
  QVBARClip(Dev(), &r, POINTL{1000, 1000});
  EXPECT_EQ(Count(Flush(), "caE"), 0u);
  pdev->ps.rclClip = RECTL{0, 0, 2000, 1200};
  QVBARClip(Dev(), &r, POINTL{1000, 1000});
  EXPECT_NE(Flush().find("\x1d" "1000;1000;1334;1260caE"), std::string::npos);
  const RECTL far = QVBARClipRect(&r, POINTL{1000, 1000});
  r.angle = 1800;
  const RECTL turned = QVBARClipRect(&r, POINTL{1000, 1000});
  EXPECT_EQ(far.bottom, 1259);
  EXPECT_EQ(turned.left, 1000);
  EXPECT_EQ(turned.top, 750);
  EXPECT_EQ(turned.right, 667);
  EXPECT_EQ(turned.bottom, 1000);
}

// A call continues the saved run when it is in the same face and its first
// glyph stands where the next would: within 2 pixels, or 5 for a call of
// one glyph.
TEST(BarcodeContinuation, WhetherACallContinues) {
  struct {
    LONG saved;
    SHORT lastFace;
    ULONG count;
    LONG dx, dy;
    LONG want;
  } cases[] = {
      {4, 500, 3, 0, 0, 1},  {4, 500, 3, 2, -2, 1}, {4, 500, 3, 3, 0, 0},  {4, 500, 3, 0, -3, 0},
      {4, 500, 1, 5, -5, 1}, {4, 500, 1, 6, 0, 0},  {4, 502, 3, 0, 0, 0},  {0, 500, 3, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const QVBARREC r = Face(500, 250);
    QVBARCONT cont{};
    cont.savedCount = c.saved;
    cont.lastFace = c.lastFace;
    cont.nextX = 1200;
    cont.nextY = 900;
    std::vector<GLYPHPOS> g(c.count);
    g[0].ptl = POINTL{1200 + c.dx, 900 + c.dy};
    cont.contFlag = 7;
    QVBARContCheck(&cont, &r, g.data(), c.count);
    EXPECT_EQ(cont.contFlag, c.want) << c.saved << " " << c.lastFace << " " << c.count << " " << c.dx << "," << c.dy;
  }
}

// Where the next glyph is expected: one advance from a lone glyph, else the
// last step again (Code 128 digits take half the step of other characters).
TEST(BarcodeContinuation, PredictedNextPosition) {
  struct {
    WORD face;
    LONG angle;
    std::vector<std::pair<char, POINTL>> run;
    POINTL next;
  } cases[] = {
      {500, 0, {{'4', {1000, 900}}}, {1042, 900}},
      {500, 900, {{'4', {1000, 900}}}, {1000, 858}},  // 172/1024 of 250 above
      {500, 1800, {{'4', {1000, 900}}, {'9', {958, 901}}}, {916, 901}},
      {500, 2700, {{'4', {1000, 900}}, {'9', {1001, 942}}}, {1001, 984}},
      {508, 0, {{'1', {1000, 900}}, {'A', {1057, 900}}}, {1171, 900}},  // digit, then a letter
      {508, 0, {{'A', {1000, 900}}, {'1', {1115, 900}}}, {1173, 900}},  // 115 / 2 rounds to 58
      {508, 1800, {{'A', {1000, 900}}, {'1', {885, 900}}}, {827, 900}},  // and away from zero
      {508, 0, {{'A', {1000, 900}}, {'B', {1114, 900}}}, {1228, 900}},
  };
  for (const auto& c : cases) {
    const QVBARREC r = Face(c.face, 250, c.angle);
    std::vector<GLYPHPOS> g;
    for (const auto& [ch, at] : c.run) {
      GLYPHPOS p{};
      p.hg = r.glyphTable[static_cast<BYTE>(ch)];
      p.ptl = at;
      g.push_back(p);
    }
    QVBARCONT cont{};
    QVBARSetLastPos(&cont, &r, static_cast<LONG>(g.size()), g.data(), POINTL{3, -200});
    EXPECT_EQ(cont.nextX, c.next.x) << c.face << " " << c.angle;
    EXPECT_EQ(cont.nextY, c.next.y) << c.face << " " << c.angle;
    EXPECT_EQ(cont.savedCount, static_cast<LONG>(g.size()));
    EXPECT_EQ(cont.firstX, 1000);
    EXPECT_EQ(cont.originY, -200);
  }
}

// The saved glyphs go in front of the call's, spread evenly between the
// saved first position and the call's first glyph (Code 128 by width
// units), on the line of the call's first glyph.
TEST(BarcodeContinuation, RestoredGlyphPositions) {
  struct {
    WORD face;
    LONG angle;
    std::string saved;
    LONG first, newFirst;
    std::vector<LONG> want;
  } cases[] = {
      {500, 0, "4901", 1000, 1172, {1000, 1043, 1086, 1129}},
      {500, 900, "4901", 1000, 829, {1000, 957, 914, 871}},  // -171 / 4 rounds to -43
      {508, 0, "A12", 1000, 1230, {1000, 1115, 1173}},       // units 2, 1, 1 of 4
      {508, 2700, "A12", 1000, 1230, {1000, 1115, 1173}},
  };
  for (const auto& c : cases) {
    const QVBARREC r = Face(c.face, 250, c.angle);
    QVBARCONT cont{};
    cont.contFlag = 1;
    cont.savedCount = static_cast<LONG>(c.saved.size());
    for (size_t i = 0; i < c.saved.size(); ++i) cont.backUp[i] = r.glyphTable[static_cast<BYTE>(c.saved[i])];
    const bool horizontal = c.angle == 0 || c.angle == 1800;
    (horizontal ? cont.firstX : cont.firstY) = c.first;
    GLYPHPOS call[2]{};
    call[0].hg = call[1].hg = QVBARGlyphOf(&r, '3');
    call[0].ptl = horizontal ? POINTL{c.newFirst, 777} : POINTL{777, c.newFirst};
    LONG runs[2] = {2, 0};
    GLYPHPOS work[8]{};
    ASSERT_EQ(QVBARMakepgpBackUp(&cont, 2, &r, work, call, runs), 2 + c.saved.size());
    EXPECT_EQ(runs[0], static_cast<LONG>(2 + c.saved.size()));
    for (size_t i = 0; i < c.saved.size(); ++i) {
      EXPECT_EQ(horizontal ? work[i].ptl.x : work[i].ptl.y, c.want[i]) << c.face << " " << c.angle << " " << i;
      EXPECT_EQ(horizontal ? work[i].ptl.y : work[i].ptl.x, 777);
      EXPECT_EQ(work[i].hg, cont.backUp[i]);
    }
    EXPECT_EQ(work[c.saved.size()].ptl.y, call[0].ptl.y);
  }
  // A call whose first glyph is no character of the face takes nothing in
  // front: the saved glyphs would otherwise join a glyph of another kind.
  const QVBARREC r = Face(500, 250);
  QVBARCONT cont{};
  cont.contFlag = 1;
  cont.savedCount = 4;
  GLYPHPOS call[2]{};
  LONG runs[2] = {0, 1};
  GLYPHPOS work[8]{};
  EXPECT_EQ(QVBARMakepgpBackUp(&cont, 2, &r, work, call, runs), 2u);
  EXPECT_EQ(cont.contFlag, 0);
  EXPECT_EQ(runs[0], 0);
}

// JAN-8 typed as "4901" and then "234" where the next digit belongs: the
// second call draws the seven digits as one barcode, after painting the
// area of the first call's glyphs white; the area starts at the saved first
// glyph with the image origin it was drawn with.
TEST_F(BarcodeDraw, ContinuedBarcodeErasesTheEarlierOutputFirst) {
  QVBARREC r = Face(500, 250);
  const std::vector<GLYPHPOS> first = Layout(r, "4901");
  POINTL o{};
  ASSERT_TRUE(QVTTGlyphOrigin(&first[0], fo, &o));
  ASSERT_TRUE(Draw(&r, first, {4}));
  EXPECT_EQ(pdev->bar.savedCount, 4);
  EXPECT_EQ(pdev->bar.nextX, first[3].ptl.x + 42);
  const std::string partial = Flush();
  EXPECT_EQ(Count(partial, "rG"), 0u);
  const std::vector<GLYPHPOS> second = Layout(r, "234", POINTL{pdev->bar.nextX, 1000});
  ASSERT_TRUE(Draw(&r, second, {3}));
  EXPECT_EQ(pdev->bar.contFlag, 1);
  EXPECT_EQ(pdev->bar.savedCount, 7);
  const std::string whole = Flush();
  // Bar start 25, total width 240, height 214 + 250 - 214.
  const std::string rect = "\x1d" + std::to_string(1000 + o.x) + ";" + std::to_string(1000 + o.y) + ";" +
                           std::to_string(1265 + o.x) + ";" + std::to_string(1250 + o.y) + ";0rG";
  const size_t erase = whole.find(rect);
  ASSERT_NE(erase, std::string::npos) << rect;
  EXPECT_LT(whole.find("\x1d" "1;240wfE"), erase);
  EXPECT_LT(whole.find("\x1d" "0;0;0spE"), erase);
  EXPECT_LT(whole.find("\x1d" "1dmG"), erase);
  EXPECT_EQ(Count(whole, "rG"), 1u);
  // Eleven bars and eleven texts after the erase.
  EXPECT_EQ(Count(whole.substr(erase), "bi{I") + Count(whole.substr(erase), "r{I"), 22u);
}

// Without the logic mode the erase goes through the opaque background.
TEST_F(BarcodeDraw, EraseWithoutTheLogicMode) {
  QVBARREC r = Face(500, 250);
  ASSERT_TRUE(Draw(&r, Layout(r, "4901"), {4}, 0));
  Flush();
  ASSERT_TRUE(Draw(&r, Layout(r, "234", POINTL{pdev->bar.nextX, 1000}), {3}, 0));
  const std::string s = Flush();
  EXPECT_EQ(Count(s, "wfE"), 0u);
  EXPECT_LT(s.find("\x1d" "2owE"), s.find("rG"));
}

// 3 pixels off the prediction, or a page later, nothing continues: both
// parts stay ordinary glyphs.
TEST_F(BarcodeDraw, NoContinuationOffThePredictionOrOnANewPage) {
  QVBARREC r = Face(500, 250);
  ASSERT_TRUE(Draw(&r, Layout(r, "4901"), {4}));
  ASSERT_TRUE(Draw(&r, Layout(r, "234", POINTL{pdev->bar.nextX + 3, 1000}), {3}));
  EXPECT_EQ(pdev->bar.contFlag, 0);
  EXPECT_EQ(pdev->bar.savedCount, 3);
  EXPECT_EQ(Count(Flush(), "rG"), 0u);
  const LONG next = pdev->bar.nextX;
  QVPageSetUp(Dev(), 0);
  EXPECT_EQ(pdev->bar.savedCount, 0);
  ASSERT_TRUE(Draw(&r, Layout(r, "4567", POINTL{next, 1000}), {4}));
  EXPECT_EQ(pdev->bar.contFlag, 0);
  EXPECT_EQ(pdev->bar.savedCount, 4);
}

// Only the run that holds the restored glyphs is erased: a second barcode
// of the same call is drawn over what the page holds, not painted white.
TEST_F(BarcodeDraw, OnlyTheContinuedRunIsErased) {
  QVBARREC r = Face(500, 250);
  ASSERT_TRUE(Draw(&r, Layout(r, "4901"), {4}));
  Flush();
  std::vector<GLYPHPOS> call = Layout(r, "234", POINTL{pdev->bar.nextX, 1000});
  GLYPHPOS gap = call.back();
  gap.hg = 1;
  call.push_back(gap);
  const std::vector<GLYPHPOS> more = Layout(r, "4901234", POINTL{1000, 1600});
  call.insert(call.end(), more.begin(), more.end());
  ASSERT_TRUE(Draw(&r, call, {3, 0, 7}));
  EXPECT_EQ(Count(Flush(), "rG"), 1u);
  EXPECT_EQ(pdev->bar.savedCount, 7);
  EXPECT_EQ(pdev->bar.firstY, 1600);
}

// A call that starts with a glyph of another kind where the next digit
// would stand continues nothing: the saved digits are not drawn again and
// the call's digits make a run of their own.
TEST_F(BarcodeDraw, CallStartingOutsideTheClassDoesNotContinue) {
  QVBARREC r = Face(500, 250);
  ASSERT_TRUE(Draw(&r, Layout(r, "4901"), {4}));
  Flush();
  std::vector<GLYPHPOS> call = Layout(r, "0234", POINTL{pdev->bar.nextX, 1000});
  call[0].hg = 1;
  ASSERT_TRUE(Draw(&r, call, {0, 3}));
  EXPECT_EQ(pdev->bar.contFlag, 0);
  EXPECT_EQ(pdev->bar.savedCount, 3);
  EXPECT_EQ(Count(Flush(), "rG"), 0u);
}

// A last run longer than the saved glyphs can hold is not kept, so the
// next call does not continue it; one that fits is.
TEST_F(BarcodeDraw, LongLastRunIsNotKept) {
  QVBARREC r = Face(500, 250);
  for (size_t n : {512u, 513u}) {
    const std::vector<GLYPHPOS> g = Layout(r, std::string(n, '1'));
    ASSERT_TRUE(Draw(&r, g, {static_cast<LONG>(n)}));
    EXPECT_EQ(pdev->bar.savedCount, n == 512 ? 512 : 0) << n;
    Flush();
  }
}
