// Double-byte text of rendr40: the lead-byte ranges, the code list of the
// double-byte glyph set, the conversion to JIS, the extended-character
// searches, the bytes of one character and of a vertical selection, and
// the double-byte glyph set itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt40/render/dbcs40.h"
#include "nt351/render/tests/corerecs.h"
#include "nt40/render/fonts40.h"
#include "platform/gdi/eng40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

TEST(Dbcs40, RangesCountAndLeadBytes) {
  BYTE r[6] = {};
  ASSERT_EQ(QVGetCPInfo(0, r), 1);
  EXPECT_EQ(QVGetNumberOfDBCS(r), 11340u);  // 60 lead bytes x 189 trail bytes
  struct {
    BYTE b;
    BOOL lead;
  } cases[] = {{0x80, FALSE}, {0x81, TRUE}, {0x9F, TRUE}, {0xA0, FALSE}, {0xDF, FALSE},
               {0xE0, TRUE},  {0xFC, TRUE}, {0xFD, FALSE}, {0x20, FALSE}, {0x00, FALSE}};
  for (const auto& c : cases) EXPECT_EQ(QVIsDBCSLeadByteFromCPINFO(c.b, r), c.lead) << int(c.b);
  // A pair that runs backwards counts nothing at all.
  const BYTE backwards[6] = {0x81, 0x9F, 0xFC, 0xE0, 0, 0};
  EXPECT_EQ(QVGetNumberOfDBCS(backwards), 0u);
  const BYTE none[2] = {0, 0};
  EXPECT_EQ(QVGetNumberOfDBCS(none), 0u);
  EXPECT_FALSE(QVIsDBCSLeadByteFromCPINFO(0x81, none));
}

TEST(Dbcs40, ShiftJisToJis) {
  struct {
    WORD sjis, jis;
  } cases[] = {{0x82A0, 0x2422}, {0x889F, 0x3021}, {0xFA40, 0x2126}, {0xF040, 0x2121},
               {0x829F, 0x2421}, {0xFC4C, 0x2121}, {0xFC4B, 0x2126}};
  for (const auto& c : cases) {
    const BYTE s[2] = {BYTE(c.sjis >> 8), BYTE(c.sjis)};
    BYTE j[2] = {};
    QVLocSJtoJis(s, j);
    EXPECT_EQ(j[0] << 8 | j[1], c.jis) << std::hex << c.sjis;
  }
}

std::vector<WORD> CodeList(const BYTE* ranges, ULONG* n) {
  *n = QVGetNumberOfDBCS(ranges);
  std::vector<BYTE> codes(2 * *n + 2, 0xEE);
  EXPECT_EQ(QVLocFillWithDBCS(codes.data(), ranges, n), 1);
  EXPECT_EQ(codes[2 * QVGetNumberOfDBCS(ranges)], 0xEE);  // nothing past the room
  std::vector<WORD> list;
  for (ULONG i = 0; i < *n; ++i) list.push_back(WORD(codes[2 * i] << 8 | codes[2 * i + 1]));
  return list;
}

TEST(Dbcs40, CodeListOfTheLeadRanges) {
  // The first four rows list only their cells.
  const BYTE first[4] = {0x81, 0x84, 0, 0};
  ULONG n = 0;
  std::vector<WORD> list = CodeList(first, &n);
  ASSERT_EQ(n, 147u + 145 + 134 + 98);
  size_t perRow[4] = {};
  for (WORD c : list) ++perRow[(c >> 8) - 0x81];
  EXPECT_EQ(perRow[0], 147u);
  EXPECT_EQ(perRow[1], 145u);
  EXPECT_EQ(perRow[2], 134u);
  EXPECT_EQ(perRow[3], 98u);
  EXPECT_EQ(list.front(), 0x8140);
  EXPECT_EQ(list.back(), 0x84BE);

  // The whole code page: rows 0xF0-0xFB left out, 0x7F never a trail,
  // row 0x98's gap and row 0xEA's end.
  BYTE all[6];
  QVGetCPInfo(0, all);
  list = CodeList(all, &n);
  EXPECT_EQ(list.size(), n);
  auto has = [&](WORD c) {
    for (WORD v : list)
      if (v == c) return true;
    return false;
  };
  struct {
    WORD code;
    bool listed;
  } cases[] = {{0x8140, true}, {0x817F, false}, {0x82A0, true}, {0x8540, true}, {0x9872, true},
               {0x9873, false}, {0x989E, false}, {0x989F, true}, {0xEAA4, true}, {0xEAA5, false},
               {0xEFFC, true}, {0xF040, false}, {0xFB40, false}, {0xFC4B, true}, {0xFC7F, false}};
  for (const auto& c : cases) EXPECT_EQ(has(c.code), c.listed) << std::hex << c.code;
  // 44 full rows of 188 codes and the 524 of rows 0x81-0x84, less row
  // 0x98's gap (0x7F is no code anyway) and row 0xEA's end.
  EXPECT_EQ(n, 44u * 188 + 524 - (0x9E - 0x73) - (0xFC - 0xA5 + 1));
}

// The engine in its double-byte code page for one test.
struct DoubleByte {
  DoubleByte() { KrtEngSetCodePage(0xFFFF, 0); }
  ~DoubleByte() { KrtEngSetCodePage(850, 0); }
};

std::u16string Wide(const std::string& sjis) {
  std::u16string w(sjis.size(), u'\0');
  const INT cb = EngMultiByteToWideChar(932, reinterpret_cast<LPWSTR>(w.data()), INT(w.size() * 2),
                                        const_cast<LPSTR>(sjis.data()), INT(sjis.size()));
  w.resize(cb > 0 ? size_t(cb) / 2 : 0);
  return w;
}

TEST(Dbcs40, ExtendedCharacterSearches) {
  DoubleByte db;
  const std::u16string second = Wide("A\xED\x80\x82\xA0");
  ASSERT_EQ(second.size(), 3u);
  const std::u16string extended = Wide("\xED\x40\xFA\x41\xFC\x4B");
  ASSERT_EQ(extended.size(), 3u);
  const std::u16string plain = Wide("\x82\xA0" "b");
  struct {
    const std::u16string* text;
    INT count;
    BOOL findExtended;
    INT pos;
  } cases[] = {{&second, 3, TRUE, 2},   {&second, 1, TRUE, 0},   {&second, 3, FALSE, 1},
               {&extended, 3, FALSE, 0}, {&extended, 3, TRUE, 1}, {&plain, 2, TRUE, 0},
               {&plain, 2, FALSE, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(QVLocCheckString(reinterpret_cast<LPCWSTR>(c.text->data()), c.count, c.findExtended), c.pos)
        << c.count << c.findExtended;
  EXPECT_EQ(QVLocCheckString(nullptr, 3, TRUE), 0);
  EXPECT_EQ(QVLocCheckString(reinterpret_cast<LPCWSTR>(second.data()), 0, TRUE), 0);
}

// The records on their own, the channel's bytes taken in order.
struct Channel : qvcore::Device {
  std::string Take() {
    QVFlushChnl(&chnl);
    std::string s;
    s.swap(out.taken);
    return s;
  }
};

TEST(Dbcs40, OneCharacterAndTheVerticalSelection) {
  Channel c;
  const BYTE sjis[2] = {0x82, 0xA0};
  QVLocMojiKaku(&c.chnl, sjis, 2, TRUE);
  EXPECT_EQ(c.Take(), "\x24\x22");
  QVLocMojiKaku(&c.chnl, sjis, 2, FALSE);
  EXPECT_EQ(c.Take(), "\x82\xA0");
  const BYTE a = 'A';
  QVLocMojiKaku(&c.chnl, &a, 1, FALSE);
  EXPECT_EQ(c.Take(), "A");

  // The vertical form follows the horizontal select's first 7 bytes; a
  // select of 7 bytes or fewer adds nothing.
  struct {
    std::string select, after;
  } cases[] = {{"\x1D" "1;0;0sfF\x1D" "4tvF", "fF\x1D" "4tvF"}, {"\x1D" "12;0s", ""}, {"\x1D" "12;0sF", ""}, {"", ""}};
  for (const auto& k : cases) {
    QVFONTENTRY40 f{};
    f.selectLength = WORD(k.select.size());
    std::copy(k.select.begin(), k.select.end(), f.select);
    QVLocSelectVerticalFont(&f, &c.chnl);
    EXPECT_EQ(c.Take(), "\x1D" "2;2ssF" + k.after) << k.select.size();
  }
}

PVOID Calloc(SIZE_T cb) { return std::calloc(1, cb); }
const QVALLOC kHeap = {Calloc, std::free};

TEST(Dbcs40, DoubleByteGlyphSet) {
  DoubleByte db;
  FD_GLYPHSET* gs = QVCreateSJGlyphSet(&kHeap);
  ASSERT_NE(gs, nullptr);
  // A double-byte code is lead | trail << 8, a single-byte code itself.
  struct {
    WCHAR wc;
    HGLYPH hg;
  } cases[] = {{u'A', 0x41},      {u' ', 0x20},          {0xFF71, 0xB1},   {0x3042, 0xA082},
               {0x4E9C, 0x9F88},  {0x2460, 0x4087},      {0x30FB, 0x4581}, {0x7E8A, 0x5CFA},
               {0xE000, HGLYPH_INVALID}, {0x20AC, HGLYPH_INVALID}};
  for (const auto& c : cases) EXPECT_EQ(KrtGlyphSetLookup(gs, c.wc), c.hg) << std::hex << int(c.wc);
  // Codes that share a character (0xED40 and 0xFA5C) are one glyph, under
  // the code the character converts back to.
  EXPECT_LT(gs->cGlyphsSupported, 11340u + 164u);
  EXPECT_GT(gs->cGlyphsSupported, 7000u);
  std::free(gs);
}

}  // namespace
