// Model-data resources: the bytes of the NT 3.51 set and the helpers that
// read them, including missing and damaged resources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"
#include "settings/tests/qvtest_res.h"

namespace {

// Checks the model-data resources byte by byte, then the helpers that turn them into printer
// numbers, paper sizes, ratios, string widths and font substitution entries. The fixture notes the
// module and the live-block count before a test; afterwards it puts back the resources, the
// failure countdown and the current module, so a test may hide, replace or damage them. Fetch
// copies a resource into a vector and frees the block, and W, D and PoolWord read values from that
// copy by position. The closing death tests expect the resource builder to stop the process on bad
// input.
class QVRes : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = QVTestModule();
    live_ = KrtGlobalLiveBlocks();
  }
  void TearDown() override {
    // GoogleTest runs this even after a failed ASSERT has left the test early, so hidden resources
    // or an armed failure do not reach the next test.
    KrtRestoreResources(module_);
    KrtGlobalFailAfter(0);
    QVSetModule(module_);
    EXPECT_EQ(KrtGlobalLiveBlocks(), live_) << "a helper leaked a block";
  }
  // A fetched copy as bytes (empty when missing).
  static std::vector<BYTE> Fetch(INT id, INT type) {
    BYTE* p = static_cast<BYTE*>(QVGetResource(id, type));
    if (p == nullptr) return {};
    // GlobalSize is taken as the exact resource length, which the size checks below depend on.
    std::vector<BYTE> v(p, p + GlobalSize(p));
    GlobalFree(p);
    return v;
  }
  // The low byte comes first. Reading byte by byte needs no alignment, and at() throws on an
  // offset past the end instead of reading there.
  static WORD W(const std::vector<BYTE>& v, size_t off) { return static_cast<WORD>(v.at(off) | (v.at(off + 1) << 8)); }
  // The high word is widened to DWORD before the shift, which keeps the shift out of signed
  // arithmetic.
  static DWORD D(const std::vector<BYTE>& v, size_t off) { return W(v, off) | (DWORD(W(v, off + 2)) << 16); }
  // The index counts words, not bytes: the pool starts at byte 176, so index 60 is at 176 + 120 =
  // 296.
  static WORD PoolWord(const std::vector<BYTE>& v, size_t index) { return W(v, QVMODEL_POOL_OFFSET + 2 * index); }

  HMODULE module_ = nullptr;
  LONG live_ = 0;
};

TEST_F(QVRes, ImageSizes) {
  // Name sizes include the terminators: Bandeja MP has 10 characters and takes 11 bytes.
  struct Case {
    INT type, id;
    size_t size;
  } cases[] = {
      {QVRES_PAPERSIZE, 1, 25 * 6},  {QVRES_MODELINFO, 1, 381}, {QVRES_MODELINFO, 2, 395},
      {QVRES_PRINTAREA, 1, 23 * 6},  {QVRES_PRINTAREA, 2, 23 * 6},
      {QVRES_SOURCENAMES, 1, 11 + 15 + 20 + 17 + 8 + 15 + 12 + 15},
      {QVRES_SOURCENAMES, 2, 11 + 15 + 18 + 18 + 8 + 15 + 16 + 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fetch(c.id, c.type).size(), c.size) << c.type << "/" << c.id;
    const std::vector<BYTE>* img = KrtRes351Image(static_cast<WORD>(c.type), static_cast<WORD>(c.id));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(*img, Fetch(c.id, c.type));  // the module carries the built bytes unchanged
  }
  EXPECT_EQ(KrtRes351Image(QVRES_PAPERSIZE, 2), nullptr);
}

TEST_F(QVRes, ModelDescriptorFields) {
  // In each pair the index is a word position in the pool. Bytes 136 and 138 say 17 papers from
  // word 3; a paper takes two words, so the list ends at 3 + 34 = 37, where the next pair's 6
  // papers begin. Those end at 37 + 12 = 49, the start of the following list. Lengthening one list
  // therefore means moving the indexes of all lists behind it.
  struct Case {
    size_t off;
    DWORD m1, m2;
    int width;  // 2 or 4 bytes
  } cases[] = {
      {0, 256, 256, 2},        {2, 1, 2, 2},            {36, 600, 600, 2},       {38, 600, 600, 2},
      {40, 100, 100, 2},       {46, 100, 100, 2},       {50, 999, 999, 2},       {52, 10000, 10000, 2},
      {54, 6, 6, 2},           {56, 7, 7, 2},           {58, 9, 9, 2},           {62, 1, 1, 2},
      {64, 1, 1, 2},           {66, 101, 101, 2},       {68, 1, 1, 2},           {72, 1, 1, 2},
      {76, 1800, 2125, 2},     {78, 3000, 3496, 2},     {80, 5100, 5100, 2},     {82, 8400, 8400, 2},
      {84, 4960, 4960, 2},     {86, 7016, 7016, 2},     {88, 2, 2, 2},           {90, 0x8101, 0x8101, 2},
      {92, 2, 2, 2},           {94, 4096, 8192, 2},     {96, 1, 1, 2},           {98, 1, 1, 2},
      {100, 0xFC22, 0xFC22, 2},  // -990
      {102, 990, 990, 2},      {104, 10, 10, 2},        {108, 990, 990, 2},      {110, 10, 10, 2},
      {112, 2, 0, 2},          {116, 0x008A47FC, 0x008A67FC, 4},                 {120, 31, 61, 4},
      {124, 47, 39, 4},        {128, 2, 2, 2},          {130, 0, 0, 2},
      // (count, index) pairs
      {132, 0, 0, 2},  {134, 3, 3, 2},   {136, 17, 17, 2}, {138, 3, 3, 2},   {140, 6, 6, 2},
      {142, 37, 37, 2}, {144, 3, 3, 2},  {146, 49, 49, 2}, {148, 1, 1, 2},   {150, 55, 58, 2},
      {152, 0, 0, 2},  {154, 60, 63, 2}, {156, 0, 1, 2},   {158, 60, 63, 2}, {160, 0, 1, 2},
      {162, 60, 65, 2}, {164, 5, 5, 2},  {166, 60, 67, 2}, {168, 3, 3, 2},   {170, 65, 72, 2},
      {172, 3, 3, 2},  {174, 68, 75, 2},
  };
  const std::vector<BYTE> m1 = Fetch(1, QVRES_MODELINFO), m2 = Fetch(2, QVRES_MODELINFO);
  ASSERT_EQ(m1.size(), 381u);
  ASSERT_EQ(m2.size(), 395u);
  for (const Case& c : cases) {
    // The width must match the field, as a 4-byte read of a 2-byte field would pull in its
    // neighbour.
    EXPECT_EQ(c.width == 2 ? W(m1, c.off) : D(m1, c.off), c.m1) << "model 1 byte " << c.off;
    EXPECT_EQ(c.width == 2 ? W(m2, c.off) : D(m2, c.off), c.m2) << "model 2 byte " << c.off;
  }
  // The name field is 32 bytes, padded with zeros: 23 + 9 for this model and 24 + 8 for the other.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m1[4]), 32), std::string("ZARVO KRT-4100 Advanced") + std::string(9, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m2[4]), 32), std::string("ZARVO KRT-T2200 Advanced") + std::string(8, '\0'));
  for (size_t off : {48u, 60u, 70u, 74u, 106u, 114u}) {
    EXPECT_EQ(W(m1, off), 0) << off;
    EXPECT_EQ(W(m2, off), 0) << off;
  }
}

TEST_F(QVRes, ModelWordPools) {
  const std::vector<BYTE> m[2] = {Fetch(1, QVRES_MODELINFO), Fetch(2, QVRES_MODELINFO)};
  const WORD std_papers[] = {9, 13, 11, 1, 6, 5, 7, 14, 37, 20, 27, 28, 31, 34, 515, 516, 518};
  const WORD ext_papers[] = {12, 8, 517, 66, 3, 256};
  for (const auto& v : m) {
    EXPECT_EQ(PoolWord(v, 0), 1);  // 300 dpi
    EXPECT_EQ(PoolWord(v, 1), 0);  // 600 dpi
    for (size_t i = 0; i < 17; ++i) {
      // Each paper id is stored twice in a row, so paper i sits at words 3 + 2i and 4 + 2i.
      EXPECT_EQ(PoolWord(v, 3 + 2 * i), std_papers[i]);
      EXPECT_EQ(PoolWord(v, 4 + 2 * i), std_papers[i]);
    }
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(PoolWord(v, 37 + 2 * i), ext_papers[i]);
      EXPECT_EQ(PoolWord(v, 38 + 2 * i), ext_papers[i]);
    }
  }
  auto words = [&](const std::vector<BYTE>& v, size_t index, size_t n) {
    std::vector<WORD> out;
    for (size_t i = 0; i < n; ++i) out.push_back(PoolWord(v, index + i));
    return out;
  };
  using Wv = std::vector<WORD>;
  EXPECT_EQ(words(m[0], 49, 6), (Wv{1, 0, 7, 0, 3, 0}));
  EXPECT_EQ(words(m[0], 55, 5), (Wv{2, 3, 9, 1, 5}));
  EXPECT_EQ(words(m[0], 60, 5), (Wv{8, 16, 24, 40, 72}));
  EXPECT_EQ(words(m[0], 65, 3), (Wv{1, 2, 3}));
  // The third entry is longer here than in model 1: 3, 3, 9, 1, 5 instead of 3, 0. That moves the
  // next list from word 55 to 58.
  EXPECT_EQ(words(m[1], 49, 9), (Wv{1, 0, 7, 0, 3, 3, 9, 1, 5}));
  EXPECT_EQ(words(m[1], 58, 5), (Wv{2, 3, 9, 1, 5}));
  // These four words are found in model 2 only. With the three extra words before them they put
  // its last list at 72, where model 1 has 65.
  EXPECT_EQ(words(m[1], 63, 4), (Wv{1, 11000, 2, 11001}));
  EXPECT_EQ(words(m[1], 67, 5), (Wv{16, 24, 32, 48, 80}));
  EXPECT_EQ(words(m[1], 72, 3), (Wv{1, 2, 3}));
  // Media entries: id word, then three strings, packed to the end.
  const char media[] = "\0\0Normal\0Normal\0NM\0\1\0Grueso\0Thick\0TH\0\4\0Transparencia\0Transparency\0TR";
  // The length is passed explicitly because the text contains zero bytes. The three entries take
  // 19 + 18 + 32 = 69 bytes, which matches both 381 - 312 and 395 - 326.
  const std::string want(media, sizeof media);  // with the last terminator
  // The media entries follow the last pool word: 68 words give 176 + 136 = 312, and the 75 words
  // of model 2 give 176 + 150 = 326.
  EXPECT_EQ(std::string(m[0].begin() + 312, m[0].end()), want);
  EXPECT_EQ(std::string(m[1].begin() + 326, m[1].end()), want);

  // The list accessor stays inside the record.
  const auto* rec = reinterpret_cast<const QVMODELINFO*>(m[0].data());
  ASSERT_NE(QVModelList(rec, 381, 60, 5), nullptr);
  EXPECT_EQ(QVModelList(rec, 381, 60, 5)[4], 72);
  // Word 102 starts at 176 + 204 = 380, the last byte of the record, so only half of it is there.
  // Word 101 still fits.
  EXPECT_EQ(QVModelList(rec, 381, 102, 1), nullptr);  // bytes 380..381 run past the end
  EXPECT_NE(QVModelList(rec, 381, 101, 1), nullptr);
  EXPECT_EQ(QVModelList(rec, 381, -1, 1), nullptr);
  EXPECT_EQ(QVModelList(rec, 381, 0, -1), nullptr);
  EXPECT_EQ(QVModelList(nullptr, 381, 0, 1), nullptr);
}

TEST_F(QVRes, PrintAreasFollowTheModelPaperList) {
  for (INT model = 1; model <= 2; ++model) {
    const std::vector<BYTE> m = Fetch(model, QVRES_MODELINFO), a = Fetch(model, QVRES_PRINTAREA);
    // The two paper lists together: 17 + 6 = 23 rows of 6 bytes.
    const size_t n = W(m, 136) + W(m, 140);
    ASSERT_EQ(a.size(), n * 6);
    // Print areas carry no order of their own; row i must belong to paper i. The second paper list
    // directly follows the first, so one running index covers both.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(W(a, 6 * i), PoolWord(m, W(m, 138) + 2 * i)) << i;
  }
  const std::vector<BYTE> a = Fetch(1, QVRES_PRINTAREA);
  // Rows 0 and 16 are the ends of the first paper list, row 17 starts the second, and row 22 is
  // the user size, id 256.
  struct Row {
    size_t index;
    WORD id, w, l;
  } rows[] = {{0, 9, 4760, 6816}, {16, 518, 4800, 6816}, {17, 12, 5870, 8396}, {20, 66, 9720, 13828}, {22, 256, 4900, 8200}};
  for (const Row& r : rows) {
    EXPECT_EQ(W(a, 6 * r.index), r.id);
    EXPECT_EQ(W(a, 6 * r.index + 2), r.w);
    EXPECT_EQ(W(a, 6 * r.index + 4), r.l);
  }
}

TEST_F(QVRes, SourceNamesBothLanguages) {
  auto names = [&](INT id) {
    std::vector<std::string> out;
    const std::vector<BYTE> v = Fetch(id, QVRES_SOURCENAMES);
    std::string cur;
    for (BYTE b : v) {
      if (b == 0) {
        out.push_back(cur);
        cur.clear();
      } else {
        cur += static_cast<char>(b);
      }
    }
    // Text left over after the last zero byte would be a name without an end.
    EXPECT_TRUE(cur.empty()) << "last name unterminated";
    return out;
  };
  using Sv = std::vector<std::string>;
  // Four Spanish names come first, then the four English names in the same order.
  EXPECT_EQ(names(1), (Sv{"Bandeja MP", "Auto Selecci\xF3n", "Alimentaci\xF3n Manual", "Bandeja Inferior", "MP Tray",
                          "Auto Selection", "Manual Feed", "Lower Cassette"}));
  EXPECT_EQ(names(2), (Sv{"Bandeja MP", "Auto Selecci\xF3n", "Bandeja Inferior1", "Bandeja Inferior2", "MP Tray",
                          "Auto Selection", "Lower Cassette1", "Lower Cassette2"}));
}

TEST_F(QVRes, PrinterIdFromModelName) {
  // The whole name must match, including case: a trailing space or a missing word gives 0, and so
  // does a null name.
  struct Case {
    const char* name;
    INT id;
  } cases[] = {
      {"ZARVO KRT-4100 Advanced", 1}, {"ZARVO KRT-T2200 Advanced", 2}, {"ZARVO KRT-4100", 0},
      {"ZARVO KRT-4100 Advanced ", 0}, {"zarvo krt-4100 advanced", 0}, {"", 0}, {nullptr, 0},
      {"ZARVO KRT-T2200 Advanced and a name longer than the 32-byte field", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QVGetPrinterID(c.name), c.id) << (c.name ? c.name : "(null)");

  // A missing descriptor: -1 for a name that matches nothing, but the other
  // model is still found.
  ASSERT_TRUE(KrtHideResource(module_, QVRES_MODELINFO, 2));
  EXPECT_EQ(QVGetPrinterID("Other Printer"), -1);
  EXPECT_EQ(QVGetPrinterID("ZARVO KRT-4100 Advanced"), 1);
  // The hidden model's own name also gives -1 and not 0: with one descriptor unread, the search
  // cannot say that nothing matches.
  EXPECT_EQ(QVGetPrinterID("ZARVO KRT-T2200 Advanced"), -1);
  KrtRestoreResources(module_);
  ASSERT_TRUE(KrtHideResource(module_, QVRES_MODELINFO, 1));
  EXPECT_EQ(QVGetPrinterID("ZARVO KRT-T2200 Advanced"), 2);
  KrtRestoreResources(module_);

  // A descriptor cut short of its name, and one whose name fills all 32
  // bytes without a terminator.
  const BYTE shortRec[10] = {0, 1, 1, 0, 'Z', 'A'};
  // Ten bytes end inside the name field, which runs from byte 4 to 35. The record counts as
  // unreadable, although its first letters equal the name asked for.
  ASSERT_TRUE(KrtReplaceResource(module_, QVRES_MODELINFO, 1, shortRec, sizeof shortRec));
  EXPECT_EQ(QVGetPrinterID("ZA"), -1);
  std::vector<BYTE> full = Fetch(2, QVRES_MODELINFO);
  std::memset(&full[4], 'Q', 32);
  ASSERT_TRUE(KrtReplaceResource(module_, QVRES_MODELINFO, 2, full.data(), static_cast<DWORD>(full.size())));
  // All 32 bytes match and the field has no room for a terminator, so the comparison has to stop
  // at the field's end.
  EXPECT_EQ(QVGetPrinterID(std::string(32, 'Q').c_str()), 2);
  // One character too many is no match. The result is -1 and not 0 because the cut descriptor of
  // model 1 is still in place.
  EXPECT_EQ(QVGetPrinterID(std::string(33, 'Q').c_str()), -1);
}

TEST_F(QVRes, PaperSizes) {
  struct Case {
    // On failure the outputs keep their -5. Id 0 succeeds with a size of 0 by 0, while 256, the
    // user size, has no row. 70000 does not fit in a WORD and must not be cut down to another id.
    INT id, result;
    LONG w, l;
  } cases[] = {
      {0, 1, 0, 0},          {1, 1, 2159, 2794},    {9, 1, 2100, 2970},    {12, 1, 2570, 3640},
      {37, 1, 984, 1905},    {66, 1, 4200, 5940},   {513, 1, 1000, 1480},  {518, 1, 2100, 2970},
      {519, 1, 3280, 4530},  {256, -1, -5, -5},     {2, -1, -5, -5},       {514, -1, -5, -5},
      {-1, -1, -5, -5},      {70000, -1, -5, -5},
  };
  for (const Case& c : cases) {
    LONG w = -5, l = -5;
    // Sizes are in tenths of a millimetre: id 9, A4, gives 2100 by 2970.
    EXPECT_EQ(QVGetPaperMMSize(c.id, &w, &l), c.result) << c.id;
    EXPECT_EQ(w, c.w) << c.id;
    EXPECT_EQ(l, c.l) << c.id;
  }
  LONG w = 0;
  EXPECT_EQ(QVGetPaperMMSize(9, &w, nullptr), 1);
  EXPECT_EQ(w, 2100);
  // Either output may be null, and both may be.
  EXPECT_EQ(QVGetPaperMMSize(9, nullptr, nullptr), 1);

  // Every paper of both models except the user size has a row.
  for (INT model = 1; model <= 2; ++model) {
    const std::vector<BYTE> m = Fetch(model, QVRES_MODELINFO);
    for (size_t i = 0; i < size_t(W(m, 136) + W(m, 140)); ++i) {
      const WORD id = PoolWord(m, W(m, 138) + 2 * i);
      EXPECT_EQ(QVGetPaperMMSize(id, nullptr, nullptr), id == 256 ? -1 : 1) << id;
    }
  }

  ASSERT_TRUE(KrtHideResource(module_, QVRES_PAPERSIZE, 1));
  LONG l = -5;
  w = -5;
  EXPECT_EQ(QVGetPaperMMSize(9, &w, &l), -1);
  // Without the table the outputs stay untouched.
  EXPECT_EQ(w, -5);
  EXPECT_EQ(QVGetPaperMMSize(0, &w, &l), 1);  // id 0 needs no table
  KrtRestoreResources(module_);
  // A table without its end row is read only as far as it goes.
  const QVPAPERSIZE two[2] = {{1, 10, 20}, {9, 30, 40}};
  ASSERT_TRUE(KrtReplaceResource(module_, QVRES_PAPERSIZE, 1, two, sizeof two));
  EXPECT_EQ(QVGetPaperMMSize(9, &w, &l), 1);
  EXPECT_EQ(l, 40);
  // Id 12 is in neither row, so the search runs to the end of the data and has to stop there by
  // the resource's size.
  EXPECT_EQ(QVGetPaperMMSize(12, &w, &l), -1);
  // One byte short of a full row: the id word is whole and equals 1, but the row must not be used.
  const BYTE odd[5] = {1, 0, 10, 0, 20};
  ASSERT_TRUE(KrtReplaceResource(module_, QVRES_PAPERSIZE, 1, odd, sizeof odd));
  EXPECT_EQ(QVGetPaperMMSize(1, &w, &l), -1);
}

TEST_F(QVRes, OversizePapers) {
  std::vector<BYTE> m = Fetch(1, QVRES_MODELINFO);
  // Points into the buffer of m, so the change to sResX further down is seen through rec as well.
  const auto* rec = reinterpret_cast<const QVMODELINFO*>(m.data());
  // The largest sheet that is not oversize is 2159 by 3556, and going over on one side is enough.
  // The descriptor's 5100 and 8400 dots at 600 dpi come to the same size: 8.5 inches is 215.9 mm
  // and 14 inches is 355.6 mm.
  struct Case {
    LONG w, l;
    INT over;
  } cases[] = {
      {2100, 2970, 0}, {2159, 3556, 0}, {2160, 3556, 1}, {2159, 3557, 1}, {2570, 3640, 1}, {2794, 4318, 1},
      {2970, 4200, 1}, {4200, 5940, 1}, {3290, 4830, 1}, {3280, 4530, 1}, {2100, 3300, 0}, {0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QVIsOverSizePaper(c.w, c.l, rec), c.over) << c.w << " x " << c.l;
  const std::vector<BYTE> m2 = Fetch(2, QVRES_MODELINFO);
  EXPECT_EQ(QVIsOverSizePaper(2570, 3640, reinterpret_cast<const QVMODELINFO*>(m2.data())), 1);
  EXPECT_EQ(QVIsOverSizePaper(2100, 2970, reinterpret_cast<const QVMODELINFO*>(m2.data())), 0);
  // Without a descriptor no paper counts as oversize.
  EXPECT_EQ(QVIsOverSizePaper(9999, 9999, nullptr), 0);
  reinterpret_cast<QVMODELINFO*>(m.data())->sResX = 0;  // no resolution: nothing to divide by
  EXPECT_EQ(QVIsOverSizePaper(9999, 9999, rec), 0);
}

TEST(QvRes, ZoomRatioOfTwoPapers) {
  // Width goes in the low word and length in the high word; the shift binds tighter than the or.
  auto size = [](DWORD w, DWORD l) { return w | l << 16; };
  // Each side is output / selected in percent, rounded down and held between 50 and 200. A4 onto
  // A5 has 1480 / 2100 = 70.5 and 2100 / 2970 = 70.7, so both give 70. A5 onto A3 has 2970 / 1480
  // = 200.7, which is held at 200.
  const struct {
    DWORD selected, output, width, length;
  } cases[] = {
      {size(2100, 2970), size(1480, 2100), 70, 70},    // A4 onto A5
      {size(1480, 2100), size(2970, 4200), 200, 200},  // A5 onto A3: held at 200
      {size(2970, 4200), size(2100, 2970), 70, 70},    // A3 onto A4
      {size(2794, 4318), size(2159, 2794), 77, 64},    // B onto LT, each side its own
      {size(2570, 3640), size(2100, 2970), 81, 81},    // B4 onto A4
      {size(0, 2970), size(2100, 2970), 50, 100},      // a side of 0 gives 50
      {size(4200, 5940), size(984, 1905), 50, 50},     // A2 onto MON: held at 50
  };
  for (const auto& c : cases) {
    const DWORD r = QVCalculatePower(c.selected, c.output);
    EXPECT_EQ(r & 0xFFFF, c.width) << c.selected;
    EXPECT_EQ(r >> 16, c.length) << c.selected;
  }
}

TEST_F(QVRes, UpRatio) {
  const LONG none[4] = {0, 0, 0, 0};
  const LONG hundred[4] = {100, 100, 100, 100};
  const LONG uneven[4] = {50, 100, 150, 200};
  // For two pages the sheet is halved along its length: 1485 / 2100 is 70.7, so A4 gives 70. With
  // the sides swapped, 1050 / 2970 is 35.4 and gives 35. Four pages halve both sides, hence 50.
  // Null margins count as zero, and a page count other than 2 or 4 gives 100. A side of 200 is
  // used up by two margins of 100, and the answer is again 100 instead of a zero or negative
  // ratio.
  struct Case {
    LONG w, l;
    const LONG* margins;
    INT pages, want;
  } cases[] = {
      {2100, 2970, none, 2, 70},     {2100, 2970, none, 4, 50},     {2100, 2970, hundred, 2, 67},
      {2100, 2970, hundred, 4, 44},  {2970, 2100, none, 2, 35},     {2970, 2100, none, 4, 50},
      {2100, 2970, uneven, 2, 62},   {2100, 2970, uneven, 4, 44},   {2100, 2970, nullptr, 2, 70},
      {2100, 2970, none, 1, 100},    {2100, 2970, none, 3, 100},    {2100, 2970, none, 0, 100},
      {200, 2970, hundred, 2, 100},  {2100, 200, hundred, 4, 100},  // no extent left
  };
  for (const Case& c : cases) {
    // The orientation must not change the result; only the given width and length matter.
    for (INT orientation : {1, 2}) {
      EXPECT_EQ(QVGetUpRatio(orientation, c.w, c.l, c.margins, c.pages), c.want)
          << c.w << " x " << c.l << " n=" << c.pages << " o=" << orientation;
    }
  }
}

TEST_F(QVRes, AdjustRatio) {
  // The factor is in thousandths and rounded down: 7 to 3 is 428.57 and gives 428. A length of 0
  // gives 1000, that is, no change. For 5000 to 1 the factor is 0.2, which falls to 0.
  struct Case {
    DWORD length, target, want;
  } cases[] = {
      {1000, 500, 500}, {3, 1, 333},   {7, 3, 428},      {100, 100, 1000}, {100, 250, 2500},
      {5000, 1, 0},     {0, 10, 1000}, {4800, 7016, 1461}, {0xFFFFFFFFu, 0xFFFFFFFFu, 1000},
      {1, 0xFFFFFFFFu, 0xFFFFFFFFu},  // the factor is clamped, not wrapped
  };
  for (const Case& c : cases) {
    const DWORD n = QVGetAdjustRatio(c.length, c.target);
    EXPECT_EQ(n, c.want) << c.length << " -> " << c.target;
    if (c.length) {
      // This is why the factor rounds down: the scaled length must never exceed the target. The
      // product can pass 32 bits, so it is formed in 64.
      EXPECT_LE(static_cast<unsigned long long>(c.length) * n / 1000, c.target);
    }
  }
}

// A device-font metrics image: proportional (first 0x20, last 0xFF, default
// index 0) or fixed pitch with an average width.
std::vector<BYTE> FontMetrics(bool proportional, size_t tableEntries) {
  // A 58-byte header, then one 2-byte width per entry.
  std::vector<BYTE> v(58 + tableEntries * 2, 0);
  auto put = [&](size_t off, WORD x) {
    v[off] = static_cast<BYTE>(x & 0xFF);
    v[off + 1] = static_cast<BYTE>(x >> 8);
  };
  put(0, 0x80);
  put(8, 41);   // ascent
  put(24, 50);  // height
  // The only header byte that differs between the two kinds. The expected widths show its effect:
  // table entries for one, the fixed width at byte 28 for the other.
  v[26] = proportional ? 0x21 : 0x30;
  put(28, 30);  // fixed width
  v[32] = 0x20;
  v[33] = 0xFF;
  v[34] = 0;
  // Neighbouring codes get different widths, so a read from the wrong entry shows up in the sum.
  for (size_t i = 0; i < tableEntries; ++i) put(58 + 2 * i, static_cast<WORD>(10 + i));  // width of code 0x20 + i
  return v;
}

TEST_F(QVRes, StringWidthsFromFontMetrics) {
  // Codes 0x20 to 0xFF need 224 entries; the table holds one more, 225.
  const std::vector<BYTE> prop = FontMetrics(true, 0xFF - 0x20 + 2);
  const std::vector<BYTE> fixed = FontMetrics(false, 0);
  ASSERT_TRUE(KrtReplaceResource(module_, QVRES_FONTMETRICS, 12, prop.data(), static_cast<DWORD>(prop.size())));
  ASSERT_TRUE(KrtReplaceResource(module_, QVRES_FONTMETRICS, 13, fixed.data(), static_cast<DWORD>(fixed.size())));
  // For the second text the entries are 0, 0xC9 and 0xDF, so the width is 10 + 211 + 233 = 454.
  // Codes above 0x7F must be taken as unsigned, or they would fall below the first code and get
  // the default width.
  struct Case {
    INT font;
    const char* text;
    DWORD width;
  } cases[] = {
      {12, "A", 10 + 0x21},                             // 'A' = 0x41: entry 0x21
      {12, " \xE9\xFF", 10 + (10 + 0xC9) + (10 + 0xDF)},  // codes above 0x7F use their own widths
      {12, "\x01\x1F", 10 + 10},                        // below the range: the default entry
      {12, "", 0},
      {13, "abcd", 4 * 30},                             // fixed pitch
      {13, "\xE9", 30},
  };
  for (const Case& c : cases) {
    DWORD w = 77;
    WORD h = 0, a = 0;
    EXPECT_EQ(QVGetStringSize(c.font, c.text, &w, &h, &a), 1) << c.text;
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, 50);
    EXPECT_EQ(a, 41);
  }
  EXPECT_EQ(QVGetStringSize(12, "AB", nullptr, nullptr, nullptr), 1);
  DWORD w = 77;
  EXPECT_EQ(QVGetStringSize(12, nullptr, &w, nullptr, nullptr), 1);
  // Null text is measured like an empty string: success with a width of 0.
  EXPECT_EQ(w, 0u);
  ASSERT_TRUE(KrtHideResource(module_, QVRES_FONTMETRICS, 14));
  EXPECT_EQ(QVGetStringSize(14, "A", &w, nullptr, nullptr), 0);  // no such font
  // A width table shorter than the font's character range.
  const std::vector<BYTE> cut = FontMetrics(true, 4);
  ASSERT_TRUE(KrtReplaceResource(module_, QVRES_FONTMETRICS, 12, cut.data(), static_cast<DWORD>(cut.size())));
  w = 77;
  EXPECT_EQ(QVGetStringSize(12, "!", &w, nullptr, nullptr), 1);
  EXPECT_EQ(w, 11u);
  EXPECT_EQ(QVGetStringSize(12, "z", &w, nullptr, nullptr), 0);
  // A failed measurement leaves the earlier width in place.
  EXPECT_EQ(w, 11u);
  const BYTE tiny[20] = {};
  ASSERT_TRUE(KrtReplaceResource(module_, QVRES_FONTMETRICS, 12, tiny, sizeof tiny));
  // Twenty bytes do not hold the header, so the call fails even though there is no text to
  // measure.
  EXPECT_EQ(QVGetStringSize(12, "", &w, nullptr, nullptr), 0);
}

TEST_F(QVRes, SubstitutionTable) {
  DWORD n = 0;
  PQVTTSENTRY t = QVGetTTSTable(1, &n);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(n, 17u);
  // An entry is two names of 32 UTF-16 units each: 2 * 32 * 2 = 128 bytes.
  EXPECT_EQ(GlobalSize(t), 17u * 128);
  struct Case {
    size_t i;
    const char16_t* tt;
    const char16_t* dev;
  } cases[] = {{0, u"Arial", u"Swiss721 SWM"},
               {3, u"Times New Roman", u"Dutch801 SWM"},
               {15, u"Albertus Extra Bold", u"Flareserif 821 Extra Bold"},
               {16, u"Letter Gothic", u"Letter Gothic SWC"}};
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(t[c.i].szTTFace), c.tt);
    EXPECT_EQ(std::u16string(t[c.i].szDevFace), c.dev);
    EXPECT_EQ(t[c.i].szTTFace[31], 0);
  }
  GlobalFree(t);

  // A marker value, to show that a failed call does not store a count.
  n = 99;
  EXPECT_EQ(QVGetTTSTable(2, &n), nullptr);
  EXPECT_EQ(n, 99u);
  // Damaged tables: a name running off the end, a count larger than the
  // pairs present, a name too long for an entry.
  const BYTE runOff[] = {1, 0, 'A', 0, 'B'};
  const BYTE tooMany[] = {3, 0, 'A', 0, 'B', 0};
  // 32 letters need 33 places with the terminator, but an entry's name has only 32. The list below
  // adds a table of a single byte, too short even for the count word.
  std::vector<BYTE> tooLong = {1, 0};
  tooLong.insert(tooLong.end(), 32, 'x');
  tooLong.insert(tooLong.end(), {0, 'y', 0});
  for (const auto& img : {std::vector<BYTE>(runOff, runOff + sizeof runOff), std::vector<BYTE>(tooMany, tooMany + sizeof tooMany),
                          tooLong, std::vector<BYTE>{1}}) {
    ASSERT_TRUE(KrtReplaceResource(module_, QVRES_TTSTABLE, 1, img.data(), static_cast<DWORD>(img.size())));
    EXPECT_EQ(QVGetTTSTable(1, &n), nullptr);
    EXPECT_EQ(n, 99u);
  }
  KrtRestoreResources(module_);
  // The table's own block cannot be had; then a name's conversion fails.
  KrtGlobalFailAfter(2);
  // The first allocation is the fetched copy and the second the table, so the copy has to be
  // released on this path.
  EXPECT_EQ(QVGetTTSTable(1, &n), nullptr);
  // By now the table exists and names are being converted. The fixture's block count proves that
  // the unfinished table is freed too.
  KrtGlobalFailAfter(5);
  EXPECT_EQ(QVGetTTSTable(1, &n), nullptr);
  KrtGlobalFailAfter(0);
  EXPECT_EQ(n, 99u);
}

TEST_F(QVRes, FetchFailures) {
  EXPECT_EQ(QVGetResource(3, QVRES_MODELINFO), nullptr);
  EXPECT_EQ(QVGetResource(1, 999), nullptr);
  EXPECT_EQ(QVGetResource(0, QVRES_MODELINFO), nullptr);
  EXPECT_EQ(QVGetResource(-1, QVRES_MODELINFO), nullptr);
  // The low 16 bits are a valid type, so a helper that cut the number to a WORD would wrongly find
  // the descriptor.
  EXPECT_EQ(QVGetResource(1, 0x10000 + QVRES_MODELINFO), nullptr);
  KrtGlobalFailAfter(1);
  EXPECT_EQ(QVGetResource(1, QVRES_MODELINFO), nullptr);
  KrtGlobalFailAfter(0);
  // With no module set, fetches fail and the name search reports -1, as it does for missing
  // descriptors. The module goes back in before the copies below are fetched.
  QVSetModule(nullptr);
  EXPECT_EQ(QVGetResource(1, QVRES_MODELINFO), nullptr);
  EXPECT_EQ(QVGetPrinterID("ZARVO KRT-4100 Advanced"), -1);
  QVSetModule(module_);
  // Each fetch is a fresh copy: changing one does not change the next.
  BYTE* a = static_cast<BYTE*>(QVGetResource(1, QVRES_MODELINFO));
  ASSERT_NE(a, nullptr);
  a[2] = 9;
  BYTE* b = static_cast<BYTE*>(QVGetResource(1, QVRES_MODELINFO));
  ASSERT_NE(b, nullptr);
  // Byte 2 holds the model number, still 1 here although the first copy was changed to 9.
  EXPECT_EQ(b[2], 1);
  GlobalFree(a);
  GlobalFree(b);
}

}  // namespace

namespace {

// The set refuses what would break a reader: the process stops loudly.
TEST(Res351SetDeathTest, RefusesBrokenResources) {
  // In this style the child process starts the test program afresh and runs up to the death
  // statement, instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One byte over the limit, and the largest size that is accepted.
  const std::vector<BYTE> big(0x10000, 0), ok(0xFFFF, 0);
  EXPECT_DEATH(
      {
        KrtRes351Set* s = KrtRes351NewSet();
        KrtRes351AddBytes(s, 513, 7, big.data(), big.size());
      },
      "64 KB");
  // The death statement runs in a child process, so its set never exists in this one; that is why
  // every block builds its own. The first add has to succeed for the second, with the same type
  // and id, to be the one that stops the process.
  EXPECT_DEATH(
      {
        KrtRes351Set* s = KrtRes351NewSet();
        KrtRes351AddBytes(s, 513, 7, ok.data(), ok.size());
        KrtRes351AddBytes(s, 513, 7, ok.data(), 1);
      },
      "given twice");
  EXPECT_DEATH(
      {
        KrtRes351Set* s = KrtRes351NewSet();
        KrtRes351AddString(s, 10400, u"a");
        KrtRes351AddString(s, 10400, u"b");
      },
      "string given twice");
  EXPECT_DEATH(
      {
        KrtRes351Set* s = KrtRes351NewSet();
        KrtRes351AddBytes(s, 513, 7, ok.data(), 0);
      },
      "empty");
  // This set lives in the test process itself and is never registered, so it is freed here.
  KrtRes351Set* s = KrtRes351NewSet();
  KrtRes351AddBytes(s, 513, 7, ok.data(), ok.size());  // just below the limit is fine
  KrtRes351FreeSet(s);
  // A null set is turned down with a result, not by stopping the process.
  EXPECT_FALSE(KrtRegisterRes351(nullptr));
}

}  // namespace
