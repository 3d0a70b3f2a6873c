// Barcode fonts: face recognition, sizes and angles, runs and their
// classes, the glyph layout and the cell widths.
#include "nt351/render/core/barcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/tests/barrec.h"
#include "nt351/render/tests/fixture.h"

namespace {

using qvbar::Face;
using qvbar::Layout;

std::vector<LONG> Runs(const QVBARREC& r, const std::vector<GLYPHPOS>& g, INT* any = nullptr) {
  std::vector<LONG> runs(g.size(), 0);
  const INT a = QVBARSplitRuns(&r, g.data(), static_cast<ULONG>(g.size()), runs.data());
  if (any) *any = a;
  while (!runs.empty() && runs.back() == 0) runs.pop_back();
  return runs;
}

XFORMOBJ Xform(double em, LONG tenths) {
  const double a = tenths * M_PI / 1800.0, s = em / 1024.0;
  XFORMOBJ x{};
  x.m11 = s * std::cos(a);
  x.m12 = -s * std::sin(a);
  x.m21 = s * std::sin(a);
  x.m22 = s * std::cos(a);
  return x;
}

// IFIMETRICS of 1024 units per em followed by its family name.
struct Metrics {
  alignas(IFIMETRICS) BYTE bytes[sizeof(IFIMETRICS) + 2 * QV_BAR_NAME_CHARS + 2] = {};
  explicit Metrics(const std::u16string& family) {
    auto* ifi = reinterpret_cast<IFIMETRICS*>(bytes);
    ifi->fwdUnitsPerEm = 1024;
    ifi->dpwszFamilyName = sizeof(IFIMETRICS);
    std::memcpy(bytes + sizeof(IFIMETRICS), family.c_str(), 2 * family.size());
  }
  const IFIMETRICS* ifi() const { return reinterpret_cast<const IFIMETRICS*>(bytes); }
};

QVPAGEGEOM Dpi300() {
  QVPAGEGEOM g{};
  g.xRes = g.yRes = 300;
  return g;
}

}  // namespace

TEST(Barcode, RoundedDivision) {
  struct {
    ULONG a, b, want;
  } cases[] = {{7, 2, 4}, {5, 2, 3}, {4, 3, 1}, {5, 3, 2}, {0, 9, 0}, {9, 0, 0}, {0xFFFFFFFFu, 2, 0x80000000u}};
  for (const auto& c : cases) EXPECT_EQ(QVuldiv(c.a, c.b), c.want) << c.a << "/" << c.b;
}

// The family names, the size ranges and the angle decide whether a font is
// drawn as a barcode.
TEST(Barcode, FontRecognition) {
  qvtest::EnsureModule();
  const QVPAGEGEOM geom = Dpi300();
  struct {
    std::u16string family;
    double em;
    LONG angle;
    INT want;
    WORD face;
  } cases[] = {
      {u"ZARVO JAN-13", 250, 0, 1, 502},         // 600 tenths of a point
      {u"ZARVO JAN-13", 249, 0, 0, 0},           // 598
      {u"ZARVO JAN-8", 217, 900, 1, 500},        // 521 (519 is the least)
      {u"ZARVO JAN-8", 215, 0, 0, 0},            // 516
      {u"ZARVO J-Postal Code", 33, 0, 1, 517},   // 79, the least
      {u"ZARVO J-Postal Code", 48, 2700, 1, 517},  // 115, the most
      {u"ZARVO J-Postal Code", 49, 0, 0, 0},     // 118
      {u"ZARVO J-Postal Code", 32, 0, 0, 0},     // 77
      {u"ZARVO Codabar CD Num", 200, 1800, 1, 525},
      {u"ZARVO Code39", 250, 450, 0, 0},         // not a multiple of 90 degrees
      {u"ZARVO Code 39", 250, 0, 0, 0},          // begins with the prefix, names no face
      {u"zarvo Code39", 250, 0, 0, 0},           // the case counts
      {u"ZARVO Code39 Numeric", 250, 0, 0, 0},
      {u"Courier", 250, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Metrics m(c.family);
    XFORMOBJ x = Xform(c.em, c.angle);
    QVBARREC r{};
    EXPECT_EQ(QVBARCheckFont(QVGetModule(), &geom, m.ifi(), &x, &r), c.want)
        << std::string(c.family.begin(), c.family.end()) << " em " << c.em;
    if (c.want) {
      EXPECT_EQ(r.faceId, c.face);
      EXPECT_EQ(r.emSize, static_cast<WORD>(c.em));
      EXPECT_EQ(r.angle, c.angle);
      EXPECT_EQ(r.barStep, 1);
    }
  }
  QVBARREC r{};
  XFORMOBJ x = Xform(250, 0);
  EXPECT_EQ(QVBARCheckFont(QVGetModule(), &geom, nullptr, &x, &r), 0);
}

// A resolution shift halves the resolution the size is taken at.
TEST(Barcode, SizeAtShiftedResolution) {
  QVPAGEGEOM g{};
  g.xRes = 600;
  g.resShift = 1;
  QVBARREC r = Face(502, 250);
  EXPECT_EQ(QVBARSizeCheck(&g, &r), 1);
  r.emSize = 249;
  EXPECT_EQ(QVBARSizeCheck(&g, &r), 0);
  g.resShift = 0;
  r.emSize = 499;  // 598.8 rounds to 599
  EXPECT_EQ(QVBARSizeCheck(&g, &r), 1);
  r.emSize = 498;
  EXPECT_EQ(QVBARSizeCheck(&g, &r), 0);
  r.faceId = 40;  // not a barcode face: no range
  EXPECT_EQ(QVBARSizeCheck(&g, &r), 1);
}

TEST(Barcode, GlyphTable) {
  struct {
    WORD face;
    BYTE code, glyph;
  } cases[] = {
      {502, '0', 3},   {502, '9', 12},  {502, 154, 15}, {502, 176, 38}, {502, 186, 47}, {518, 249, 89},
      {502, 'A', 1},   {504, '_', 3},   {504, ' ', 1},  {504, 130, 48}, {504, 192, 94}, {504, 'Z', 45},
      {504, 250, 136}, {508, ' ', 3},   {508, '~', 97}, {508, 145, 10}, {508, 146, '\'' - 29},
      {508, 147, 5},   {508, 148, '"' - 29}, {508, 165, 63}, {508, 250, 206}, {509, 254, 116},
      {509, 240, 119}, {513, ':', 18},  {513, 'D', 22}, {524, 244, 66}, {517, '-', 3},  {517, 'Z', 39},
      {517, 205, 52},  {40, '0', 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Face(c.face, 100).glyphTable[c.code], c.glyph) << c.face << " " << +c.code;
}

TEST(Barcode, CellAndModuleWidths) {
  struct {
    WORD face, em, cell;
    LONG module;
  } cases[] = {
      {502, 250, 22, 3},  // 21.73 and 22 / 7
      {504, 250, 101, 7},  // 100.59 and 6.97
      {500, 250, 25, 4},  {501, 100, 15, 2},  {508, 250, 76, 7},  {509, 250, 56, 7},
      {512, 250, 40, 5},  {513, 250, 76, 7},  {525, 250, 56, 5},  {517, 40, 40, 7},
  };
  for (const auto& c : cases) {
    const QVBARREC r = Face(c.face, c.em);
    EXPECT_EQ(r.cellWidth, c.cell) << c.face;
    EXPECT_EQ(QVBARBaseFontWidths(&r), c.module) << c.face;
  }
}

// The advance an application's layout gives a character, by face and glyph.
TEST(Barcode, LayoutAdvances) {
  struct {
    WORD face;
    char c;
    LONG want;
  } cases[] = {{500, '1', 42}, {502, '1', 29}, {504, 'A', 135}, {508, '7', 57},  {508, 'x', 114},
               {517, 'K', 645}, {517, '5', 322}, {518, '1', 32},  {519, '1', 35}, {516, 'A', 85}};
  for (const auto& c : cases) {
    const QVBARREC r = Face(c.face, 250);
    GLYPHPOS g{};
    g.hg = r.glyphTable[static_cast<BYTE>(c.c)];
    EXPECT_EQ(QVBARScreenWidths(&r, &g), c.want) << c.face << " " << c.c;
  }
}

// A glyph continues the line within 2 pixels of where its predecessor's
// advance puts it, in each of the four directions.
TEST(Barcode, SameLineTolerance) {
  for (LONG angle : {0L, 900L, 1800L, 2700L}) {
    const QVBARREC r = Face(500, 250, angle);
    struct {
      LONG along, across;
      INT want;
    } cases[] = {{0, 0, 1}, {2, 0, 1}, {-2, 2, 1}, {3, 0, 0}, {0, -3, 0}, {-3, 0, 0}};
    for (const auto& c : cases) {
      std::vector<GLYPHPOS> g = Layout(r, "49");
      LONG dx = c.along, dy = c.across;
      if (angle == 900) dx = c.across, dy = -c.along;
      if (angle == 1800) dx = -c.along, dy = -c.across;
      if (angle == 2700) dx = -c.across, dy = c.along;
      g[1].ptl.x += dx;
      g[1].ptl.y += dy;
      EXPECT_EQ(QVBARLineCheck(&r, g.data(), 1), c.want) << angle << " " << c.along << "," << c.across;
      EXPECT_EQ(QVBARLineCheck(&r, g.data(), 0), 1);
    }
  }
}

TEST(Barcode, RunsAndClasses) {
  struct {
    WORD face;
    std::string text;
    std::vector<LONG> runs;
    std::vector<INT> classes;  // per run-table entry
  } cases[] = {
      {500, "4912345", {7}, {1}},
      {500, "49123", {5}, {2}},
      {500, "4901 234", {4, 0, 3}, {2, 0, 2}},
      {502, "490123456789", {12}, {1}},
      {518, "01234567890", {11}, {1}},
      {519, "012345", {6}, {1}},
      {504, "AB-C", {4}, {1}},
      {508, "A1234B", {6}, {1}},
      {509, "12a34", {2, 0, 2}, {1, 0, 1}},
      {513, "A1234B", {6}, {1}},
      {513, "A12B3", {5}, {2}},
      {513, "1E2", {1, 0, 1}, {1, 0, 1}},
      {517, "123-4567", {8}, {1}},
      {517, "12-34567", {8}, {2}},
      {517, "1234567", {7}, {1}},
      {517, "123456", {6}, {2}},
      {517, "1234567-A1-2", {12}, {1}},
      {517, "1234567--A1", {11}, {2}},  // a hyphen after the closing hyphen
      {517, "123-4567A--1", {12}, {2}},
      {517, "123-4567-3-B", {12}, {1}},
  };
  for (const auto& c : cases) {
    QVBARREC r = Face(c.face, 250);
    const std::vector<GLYPHPOS> g = Layout(r, c.text);
    INT any = 0;
    const std::vector<LONG> runs = Runs(r, g, &any);
    EXPECT_EQ(runs, c.runs) << c.face << " " << c.text;
    EXPECT_EQ(any, 1) << c.text;
    size_t at = 0;
    for (size_t i = 0; i < runs.size() && i < c.classes.size(); ++i) {
      EXPECT_EQ(QVBARCheckCount(&r, &runs[i], g.data() + at), c.classes[i]) << c.text << " entry " << i;
      at += runs[i] > 0 ? static_cast<size_t>(runs[i]) : 1;
    }
  }
}

// A line break inside the string splits the run where the position jumps;
// a string with no class character has no candidate.
TEST(Barcode, RunsOverTwoLines) {
  QVBARREC r = Face(504, 250);
  std::vector<GLYPHPOS> g = Layout(r, "AB-C");
  std::vector<GLYPHPOS> next = Layout(r, "12");
  for (GLYPHPOS& p : next) p.ptl.y += 300;
  g.insert(g.end(), next.begin(), next.end());
  EXPECT_EQ(Runs(r, g), (std::vector<LONG>{4, 2}));
  // A lone class character on the last line is a run of its own.
  std::vector<GLYPHPOS> lone = Layout(r, "AB");
  lone.push_back(lone[0]);
  lone.back().ptl.y += 300;
  EXPECT_EQ(Runs(r, lone), (std::vector<LONG>{2, 1}));
  INT any = 1;
  EXPECT_TRUE(Runs(r, Layout(r, "abc"), &any).empty());
  EXPECT_EQ(any, 0);
}

// The state the classes leave: the UPC-E last digit, the NW-7 start and stop
// letters.
TEST(Barcode, ClassScratch) {
  struct {
    WORD face;
    std::string text;
    INT scratch;
  } cases[] = {{519, "012347", 7}, {513, "A123B", 21}, {513, "C12", 3}, {522, "12D", 40}, {513, "123", 0}};
  for (const auto& c : cases) {
    QVBARREC r = Face(c.face, 250);
    r.sum1 = r.sum3 = 9;
    const std::vector<GLYPHPOS> g = Layout(r, c.text);
    const LONG n = static_cast<LONG>(g.size());
    EXPECT_EQ(QVBARCheckCount(&r, &n, g.data()), 1) << c.text;
    EXPECT_EQ(r.scratch, c.scratch) << c.text;
    EXPECT_EQ(r.sum1 + r.sum3, 0);
  }
}

TEST(Barcode, CellWidthsOfStrings) {
  struct {
    WORD face;
    INT bars, texts;
    std::vector<WORD> barWant, textWant;
    WORD total;
  } cases[] = {
      // w 25: edges 44/103, centre 74/103.
      {500, 10, 8, {11, 25, 25, 25, 25, 18, 25, 25, 25, 11}, {11, 25, 25, 25, 25, 18, 25, 25}, 215},
      // w 22: first 11/7, guards 38/89, centre 64/89.
      {502, 4, 3, {35, 9, 22, 9}, {35, 9, 9}, 75},
      // UPC-E at w 22: the small check digit 4/7, the space before it 8/7.
      {519, 9, 10, {28, 9, 22, 22, 22, 22, 22, 22, 19}, {28, 9, 22, 22, 22, 22, 22, 22, 25, 13}, 210},
      {518, 4, 5, {28, 9, 22, 9}, {28, 9, 22, 25, 13}, 96},
      {509, 4, 2, {28, 112, 112, 31}, {56, 56}, 283},
      {508, 3, 0, {76, 76, 90}, {}, 242},
      {517, 3, 0, {27, 40, 27}, {}, 94},
  };
  for (const auto& c : cases) {
    QVBARREC r = Face(c.face, 250);
    if (c.face == 517) r = Face(517, 40);
    r.barCount = c.bars;
    r.textCount = c.texts;
    std::vector<BYTE> bars(static_cast<size_t>(c.bars), 1), text(static_cast<size_t>(c.texts) + 1, 1);
    std::vector<WORD> bw(bars.size()), tw(text.size());
    const LONG w = r.cellWidth;
    QVBARCharWidths(&r, bars.data(), text.data(), &w, bw.data(), tw.data());
    EXPECT_EQ(bw, c.barWant) << c.face;
    tw.resize(static_cast<size_t>(c.texts));
    EXPECT_EQ(tw, c.textWant) << c.face;
    EXPECT_EQ(r.totalWidth, c.total) << c.face;
  }
}

// NW-7 bars of digits, "-" and "$" take one cell, the others a wider one.
TEST(Barcode, Nw7BarWidths) {
  for (WORD face : {513, 514}) {
    QVBARREC r = Face(face, 250);
    const BYTE* t = r.glyphTable;
    const BYTE bars[] = {t[193], t[176], t[186], t[173], t[164], t[171], t[187], t[196]};
    r.barCount = 8;
    WORD bw[8] = {};
    const LONG w = r.cellWidth;
    QVBARCharWidths(&r, bars, nullptr, &w, bw, nullptr);
    const WORD wide = static_cast<WORD>(face == 513 ? QVuldiv(76 * 356, 312) : QVuldiv(56 * 256, 228));
    const WORD cell = r.cellWidth;
    const WORD want[8] = {wide, cell, cell, cell, cell, wide, wide, wide};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bw[i], want[i]) << face << " bar " << i;
  }
}

// The glyph of each role, by face, mode, running position and input.
TEST(Barcode, RoleGlyphs) {
  struct {
    WORD face;
    INT mode;
    INT position;  // the record's bar count
    INT arg;       // a character (as its glyph) or, below 0, a value -1 - v
    BYTE code;     // the role's character code; 0: glyph 1
    DWORD parity = 0;
    INT mask = 0;
  } cases[] = {
      {500, QV_BAR_MODE_BAR, 2, '7', 137},   {500, QV_BAR_MODE_BAR, 7, '7', 173},
      {500, QV_BAR_MODE_BAR, 11, '7', 0},    {500, QV_BAR_MODE_TEXT, 4, '3', 227},
      {502, QV_BAR_MODE_BAR, 1, '5', 32},    {502, QV_BAR_MODE_BAR, 3, '8', 138},
      {502, QV_BAR_MODE_BAR, 3, '8', 185, 19, 2}, {502, QV_BAR_MODE_BAR, 3, '4', 180, 19, 1},
      {502, QV_BAR_MODE_BAR, 12, '2', 168},
      {518, QV_BAR_MODE_BAR, 2, '0', 154},   {518, QV_BAR_MODE_BAR, 3, '0', 192},
      {518, QV_BAR_MODE_BAR, 9, '0', 156},   {518, QV_BAR_MODE_BAR, 15, '2', 210},
      {518, QV_BAR_MODE_BAR, 16, '2', 154},  {518, QV_BAR_MODE_TEXT, 1, '0', 240},
      {518, QV_BAR_MODE_TEXT, 8, '6', 230},  {518, QV_BAR_MODE_TEXT, 17, '2', 242},
      {519, QV_BAR_MODE_BAR, 9, '1', 155},   {519, QV_BAR_MODE_TEXT, 1, '7', 240},
      {519, QV_BAR_MODE_TEXT, 9, '7', 231},  {519, QV_BAR_MODE_TEXT, 10, '7', 247},
      {504, QV_BAR_MODE_BAR, 0, '_', 130},   {504, QV_BAR_MODE_ALT, 0, '_', 192},
      {504, QV_BAR_MODE_BAR, 0, '7', 151},   {504, QV_BAR_MODE_BAR, 0, 'W', 185},
      {504, QV_BAR_MODE_CHECK_BAR, 0, -1 - 38, 130}, {504, QV_BAR_MODE_CHECK_TEXT, 0, -1 - 42, 197},
      {504, QV_BAR_MODE_CHECK_BAR, 0, -1 - 43, 0},
      {508, QV_BAR_MODE_BAR, 0, 'A', 177},   {508, QV_BAR_MODE_CHECK_BAR, 0, -1 - 99, 243},
      {508, QV_BAR_MODE_CHECK_BAR, 0, -1 - 106, 250}, {508, QV_BAR_MODE_CHECK_BAR, 0, -1 - 39, 140},
      {510, QV_BAR_MODE_ALT, 0, '4', 244},
      {513, QV_BAR_MODE_BAR, 0, ':', 187},   {513, QV_BAR_MODE_BAR, 0, '8', 185},
      {513, QV_BAR_MODE_ALT, 0, 'C', 243},   {513, QV_BAR_MODE_CHECK_BAR, 0, -1 - 12, 187},
      {525, QV_BAR_MODE_CHECK_TEXT, 0, -1 - 16, 241},
      {517, QV_BAR_MODE_BAR, 0, 'M', 210},   {517, QV_BAR_MODE_BAR, 0, '-', 205},
      {517, QV_BAR_MODE_ALT, 0, -1 - 10, 205}, {517, QV_BAR_MODE_ALT, 0, -1 - 14, 195},
      {517, QV_BAR_MODE_ALT, 0, -1 - 19, 0},
  };
  for (const auto& c : cases) {
    QVBARREC r = Face(c.face, 250);
    r.barCount = c.position;
    r.parity = c.parity;
    r.scratch = c.mask;
    const INT arg = c.arg < 0 ? -1 - c.arg : r.glyphTable[static_cast<BYTE>(c.arg)];
    const BYTE want = c.code ? r.glyphTable[c.code] : 1;
    EXPECT_EQ(QVBARScreenToBar(arg, &r, c.mode, nullptr), want)
        << c.face << " mode " << c.mode << " p " << c.position << " arg " << c.arg;
  }
  // UPC-E's B bar of an A bar; ITF pair bars from the digit glyphs held.
  QVBARREC e = Face(519, 250);
  EXPECT_EQ(QVBARScreenToBar(e.glyphTable[133], &e, QV_BAR_MODE_ALT, nullptr), e.glyphTable[179]);
  QVBARREC i = Face(509, 250);
  struct {
    char hi, lo;
    BYTE code;
  } pairs[] = {{'0', '0', 130}, {'1', '9', 159}, {'4', '0', 182}, {'9', '6', 239}, {'9', '9', 252}};
  for (const auto& p : pairs) {
    const BYTE held[2] = {i.glyphTable[static_cast<BYTE>(p.hi)], i.glyphTable[static_cast<BYTE>(p.lo)]};
    EXPECT_EQ(QVBARScreenToBar(0, &i, QV_BAR_MODE_BAR, held), i.glyphTable[p.code]) << p.hi << p.lo;
  }
  const BYTE bad[2] = {1, 1};
  EXPECT_EQ(QVBARScreenToBar(0, &i, QV_BAR_MODE_BAR, bad), 1);
}

TEST(Barcode, CheckValues) {
  struct {
    WORD face;
    BYTE c;  // Code 128: the code of a symbol bar
    INT bar_count;
    INT want;
  } cases[] = {{502, '7', 0, 7},  {504, '9', 0, 9},  {504, 'Z', 0, 35}, {504, '_', 0, 38}, {504, '%', 0, 42},
               {508, 130, 0, 0},  {508, 177, 0, 33}, {508, 238, 0, 94}, {508, 249, 0, 105}, {508, 140, 0, 39}, {510, '3', 0, 10}, {513, ':', 0, 12},
               {513, '+', 0, 15}, {522, 'D', 0, 19}, {517, '-', 0, 10}, {517, 'C', 0, 13}, {517, 'K', 0, 12},
               {517, 'W', 0, 15}, {517, 'W', 21, 13}};
  for (const auto& c : cases) {
    QVBARREC r = Face(c.face, 250);
    r.barCount = c.bar_count;
    EXPECT_EQ(QVBARCheckChar(r.glyphTable[c.c], &r), c.want) << c.face << " " << +c.c;
  }
}

// JAN-8 "4901234": guard, four A bars, centre guard, three C bars, the C
// bar of the check digit 7, guard; spaces under the guards.
TEST(Barcode, Jan8Strings) {
  for (WORD face : {500, 520}) {
    QVBARREC r = Face(face, 250);
    const std::string in = "4901234";
    r.runLength = static_cast<WORD>(in.size());
    BYTE bars[28] = {}, text[28] = {};
    for (size_t i = 0; i < in.size(); ++i) {
      const BYTE g = r.glyphTable[static_cast<BYTE>(in[i])];
      QVBARJAN8(static_cast<INT>(in.size() - i), &r, &g, bars, text);
    }
    const BYTE* t = r.glyphTable;
    const BYTE wantBars[] = {t[154], t[134], t[139], t[130], t[131], t[156], t[168], t[169], t[170], t[173], t[154]};
    const BYTE wantText[] = {t[32], t[228], t[233], t[224], t[225], t[32], t[226], t[227], t[228], t[231], t[32]};
    ASSERT_EQ(r.barCount, 11);
    EXPECT_EQ(r.textCount, 11);
    EXPECT_EQ(std::vector<BYTE>(bars, bars + 11), std::vector<BYTE>(wantBars, wantBars + 11));
    EXPECT_EQ(std::vector<BYTE>(text, text + 11), std::vector<BYTE>(wantText, wantText + 11));
    EXPECT_EQ(QVBARMod10(&r), 7);
  }
}

// JAN-13 "490123456789": check digit 4; first digit 4 puts digits 2 to 7
// in sets A, B, A, A, B, B.
TEST(Barcode, Jan13Strings) {
  for (WORD face : {502, 503, 521}) {
    QVBARREC r = Face(face, 250);
    const std::string in = "490123456789";
    r.runLength = static_cast<WORD>(in.size());
    BYTE bars[48] = {}, text[48] = {};
    for (size_t i = 0; i < in.size(); ++i) {
      const BYTE g = r.glyphTable[static_cast<BYTE>(in[i])];
      QVBARJAN13(static_cast<INT>(in.size() - i), &r, &g, bars, text);
    }
    const BYTE* t = r.glyphTable;
    // space, guard, 9 A, 0 B, 1 A, 2 A, 3 B, 4 B, centre, 5-9 C, check 4 C, guard.
    const BYTE wantBars[] = {t[32],  t[154], t[139], t[176], t[131], t[132], t[179], t[180],
                             t[156], t[171], t[172], t[173], t[174], t[175], t[170], t[154]};
    const BYTE wantText[] = {t[228], t[32],  t[233], t[224], t[225], t[226], t[227], t[228],
                             t[32],  t[229], t[230], t[231], t[232], t[233], t[228], t[32]};
    ASSERT_EQ(r.barCount, 16);
    EXPECT_EQ(r.textCount, 16);
    EXPECT_EQ(std::vector<BYTE>(bars, bars + 16), std::vector<BYTE>(wantBars, wantBars + 16)) << face;
    EXPECT_EQ(std::vector<BYTE>(text, text + 16), std::vector<BYTE>(wantText, wantText + 16)) << face;
    EXPECT_EQ(QVBARMod10(&r), 4);
  }
}

namespace {

// The bar and human-readable strings QVBARChange makes of text typed in
// face, as the glyphs of character codes.
struct Converted {
  std::vector<BYTE> bars, text;
};

Converted Convert(WORD face, const std::string& in) {
  QVBARREC r = Face(face, 250);
  const std::vector<GLYPHPOS> g = Layout(r, in);
  const LONG n = static_cast<LONG>(g.size());
  EXPECT_EQ(QVBARCheckCount(&r, &n, g.data()), QV_BAR_BARCODE) << face << " " << in;
  std::vector<BYTE> bars(4 * g.size(), 0), text(4 * g.size(), 0);
  QVBARChange(&r, g.data(), &n, bars.data(), text.data());
  bars.resize(static_cast<size_t>(r.barCount));
  text.resize(static_cast<size_t>(r.textCount));
  return {bars, text};
}

std::vector<BYTE> Glyphs(WORD face, const std::vector<BYTE>& codes) {
  const QVBARREC r = Face(face, 250);
  std::vector<BYTE> g;
  for (BYTE c : codes) g.push_back(r.glyphTable[c]);
  return g;
}

}  // namespace

// Each symbology's bar and text strings with their check characters, as
// the character codes of the roles; the faces without a check bar or a
// text line lose them.
TEST(Barcode, SymbologyStrings) {
  const std::vector<BYTE> f(10, 195);  // the postal filler CC4, ten of them
  struct {
    WORD face;
    std::string in;
    std::vector<BYTE> bars, text;
  } cases[] = {
      // UPC-A: check 2; long bars and small texts for the first and check digits.
      {518, "03600029145",
       {32, 154, 192, 133, 136, 130, 130, 130, 156, 168, 175, 167, 170, 171, 210, 154},
       {240, 32, 32, 227, 230, 224, 224, 224, 32, 226, 233, 225, 228, 229, 32, 32, 242}},
      // UPC-E 042100 expands to 00400000210: check 1, pattern 52 puts the
      // first, second and fourth digits in set B.
      {519, "042100", {32, 154, 176, 180, 132, 177, 130, 130, 155}, {240, 32, 224, 228, 226, 225, 224, 224, 32, 241}},
      // UPC-E with last digit 3 (the last adds nothing): 00120000045, check 6.
      {519, "012453", {32, 154, 176, 131, 132, 134, 181, 179, 155}, {240, 32, 224, 225, 226, 228, 229, 227, 32, 246}},
      // Code 39 CODE39: check W (75 mod 43 = 32) before the stop.
      {506, "CODE39", {140, 163, 176, 164, 166, 137, 153, 185, 140}, {}},
      {507, "CODE39", {140, 163, 176, 164, 166, 137, 153, 185, 140}, {227, 239, 228, 229, 211, 217, 247}},
      {504, "CODE39", {140, 163, 176, 164, 166, 137, 153, 140}, {}},
      {505, "A_$", {140, 161, 130, 132, 140}, {225, 192, 196}},
      // Code 128: pairs in code C, a lone pair between code B stretches undone.
      {508, "1234", {249, 156, 178, 226, 250}, {}},
      {508, "A1234B", {248, 177, 243, 156, 178, 244, 178, 222, 250}, {}},
      {508, "A12B", {248, 177, 139, 161, 178, 196, 250}, {}},
      // A digit left over in code C goes back to code B: 105+12+100*2+19*3 = 374.
      {508, "123", {249, 156, 244, 162, 209, 250}, {}},
      {508, "x", {248, 232, 233, 250}, {}},
      // ITF: a leading zero where the count (with the check) is odd.
      {511, "1234", {253, 131, 164, 191, 254}, {}},
      {512, "1234", {253, 131, 164, 191, 254}, {240, 241, 242, 243, 244, 248}},
      {512, "123", {253, 150, 178, 254}, {241, 242, 243, 246}},  // 12 and 36
      {509, "1234", {253, 150, 176, 254}, {}},
      {510, "123", {253, 131, 164, 254}, {240, 241, 242, 243}},
      // NW-7 123: start and stop A; check 10 ("-"), dropped where the face has none.
      {513, "123", {193, 177, 178, 179, 193}, {}},
      {515, "123", {193, 177, 178, 179, 173, 193}, {}},
      {514, "123", {193, 177, 178, 179, 193}, {241, 225, 226, 227, 241}},
      {516, "123", {193, 177, 178, 179, 173, 193}, {241, 225, 226, 227, 221, 241}},
      // Given letters: 16 + 6 + 17 = 39, check 9 in place of the stop letter.
      {525, "A123B", {193, 177, 178, 179, 186, 194}, {241, 225, 226, 227, 233, 242}},
      // Only a stop letter: the start copies it.
      {524, "1$C", {195, 177, 164, 176, 195}, {}},
  };
  for (const auto& c : cases) {
    const Converted got = Convert(c.face, c.in);
    EXPECT_EQ(got.bars, Glyphs(c.face, c.bars)) << c.face << " " << c.in;
    EXPECT_EQ(got.text, Glyphs(c.face, c.text)) << c.face << " " << c.in;
  }
}

// The postal code: 20 data slots after the start, the check and the stop;
// its postal-number hyphens are not coded and a letter takes two slots, or
// its control bar alone in the last slot.
TEST(Barcode, PostalStrings) {
  const std::vector<BYTE> number = {200, 209, 210, 211, 212, 213, 214, 215};  // start, 1 to 7
  auto with = [&](std::vector<BYTE> data, size_t fillers, BYTE check) {
    std::vector<BYTE> b = number;
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), fillers, 195);
    b.push_back(check);
    b.push_back(201);
    return b;
  };
  struct {
    std::string in;
    std::vector<BYTE> bars;
  } cases[] = {
      // 28 + 13 x 14 = 210: check 18 (CC8).
      {"1234567", with({}, 13, 199)},
      {"123-4567", with({}, 13, 199)},
      // 28 + 11 + 1 + 10 x 14 = 180: check 10, the hyphen bar.
      {"123-4567-A1", with({192, 208, 209}, 10, 205)},
      // A letter in the 20th slot counts 11 alone: 28 + 11 = 39, check 18.
      {"1234567" + std::string(12, '0') + "A", with([] {
         std::vector<BYTE> d(12, 208);
         d.push_back(192);
         return d;
       }(), 0, 199)},
      // Characters past the 20th slot are dropped: 28, check 10.
      {"1234567" + std::string(13, '0') + "999", with(std::vector<BYTE>(13, 208), 0, 205)},
  };
  for (const auto& c : cases) {
    const Converted got = Convert(517, c.in);
    EXPECT_EQ(got.bars, Glyphs(517, c.bars)) << c.in;
    EXPECT_TRUE(got.text.empty());
  }
}
