// The NT 4.0 model tables, paper table, strings and form base, read through
// both services tables.
#include <cstring>
#include <vector>

#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/nt40/tests/qv40test.h"
#include "settings/qvres.h"

namespace {

using Tables40 = Svc40Test;
// Instantiates the suite twice, once with the kernel table and once with the user table. SetUp
// installs the table before each body, so both runs must meet the same expected values.
QV40_BOTH_TABLES(Tables40);

std::u16string W(const WCHAR* s) { return std::u16string(s); }

TEST_P(Tables40, ModelLookupAndSizes) {
  EXPECT_EQ(QVGetPrinterID(module_, "ZARVO KRT-4100 Advanced"), 1);
  EXPECT_EQ(QVGetPrinterID(module_, "ZARVO KRT-T2200 Advanced"), 2);
  // The name must match in full: without its last word the model is unknown, and with both tables
  // present that gives 0, not -1.
  EXPECT_EQ(QVGetPrinterID(module_, "ZARVO KRT-4100"), 0);
  PQVMODELINFO40 m1 = QVGetModelInfo40(module_, 1), m2 = QVGetModelInfo40(module_, 2);
  ASSERT_NE(m1, nullptr);
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(QV40Size(m1), 346u);
  EXPECT_EQ(QV40Size(m2), 356u);
  // The unary plus hands EXPECT_EQ a promoted value instead of a reference to the record's field.
  EXPECT_EQ(+m1->dwDefMemory, 4096u);
  EXPECT_EQ(+m2->bFlagsB, 0xEF);
  EXPECT_EQ(+m2->wDuplexFit, 1);
  // Lists: the last paper is the user size; sources walk their extra words.
  const WORD* papers = QV40ModelWords(m1, m1->wPaperIndex, m1->wPaperCount);
  ASSERT_NE(papers, nullptr);
  EXPECT_EQ(+papers[0], 9);
  EXPECT_EQ(+papers[22], 256);
  const QVSOURCE40* s = QV40ModelSource(m2, FALSE, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(+s->wSource, 3);
  EXPECT_STREQ(s->szPageParam, "2;1");
  EXPECT_EQ(+s->wExtra, 1);
  const QVSOURCE40* o = QV40ModelSource(m2, TRUE, 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(+o->wSource, 2);
  // One character is taken by length, so the check does not depend on a terminator after it.
  EXPECT_EQ(std::string(o->szJobName, 1), "3");
  EXPECT_EQ(QV40ModelSource(m2, TRUE, 1), nullptr);
  // Largest paper 5100 x 8400 px at 600 dpi: 2159 x 3556 (truncated).
  EXPECT_FALSE(QVIsOverSizePaper(2159, 3556, m1));
  // The limit itself still fits, and one tenth of a millimetre more in the width alone makes the
  // paper oversize.
  EXPECT_TRUE(QVIsOverSizePaper(2160, 3556, m1));
  EXPECT_TRUE(QVIsOverSizePaper(2970, 4200, m1));
  // The records belong to the caller and are given back before TearDown takes the services table
  // away.
  QV40Free(m1);
  QV40Free(m2);
}

TEST_P(Tables40, UserSizeLimitsOfTheShippedModelsInBothUnits) {
  // Dots at 600 dpi: KRT-4100 1800..5100 x 3000..8400; KRT-T2200 has larger
  // minima (2126 x 3496), rounded to the nearest tenth of a millimetre.
  struct Case {
    INT model;
    DWORD unit;
    LONG minW, minL, maxW, maxL;
  } cases[] = {
      {1, QV40_CUSTOM_MM, 762, 1270, 2159, 3556},
      {1, QV40_CUSTOM_INCH, 300, 500, 850, 1400},
      {2, QV40_CUSTOM_MM, 900, 1480, 2159, 3556},
  };
  // The inch unit is hundredths: 1800 dots / 600 = 3 inches = 300. In tenths of a millimetre, 3496
  // x 254 / 600 = 1479.97, which must come out as 1480; truncation would give 1479.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model * 10 + static_cast<INT>(c.unit));
    PQVMODELINFO40 m = QVGetModelInfo40(module_, c.model);
    ASSERT_NE(m, nullptr);
    // No expected limit is 0, so an output the call leaves unset fails its comparison.
    LONG minW = 0, minL = 0, maxW = 0, maxL = 0;
    QV40UnitSizeLimits(m, c.unit, &minW, &minL, &maxW, &maxL);
    EXPECT_EQ(minW, c.minW);
    EXPECT_EQ(minL, c.minL);
    EXPECT_EQ(maxW, c.maxW);
    EXPECT_EQ(maxL, c.maxL);
    QV40Free(m);
  }
}

TEST_P(Tables40, ModelLookupWithAMissingTableGivesMinusOne) {
  ASSERT_TRUE(KrtHideResource(module_, QV40RES_MODEL, 2));
  EXPECT_EQ(QVGetPrinterID(module_, "ZARVO KRT-4100 Advanced"), 1);
  // Model 1 is found although table 2 is hidden. An unknown name cannot be ruled out while a table
  // is missing, so the answer is -1 instead of 0.
  EXPECT_EQ(QVGetPrinterID(module_, "nothing"), -1);
  // The module handle is shared by all the tests and TearDown does not restore resources, so a
  // hidden table would spoil later tests. The checks above are EXPECT, which lets a failure still
  // reach this line.
  KrtRestoreResources(module_);
}

TEST_P(Tables40, PaperTable) {
  PQVPAPERTABLE40 t = QVGetPaperTable40(module_);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(QV40Size(t), 650u);
  EXPECT_EQ(+t->dwCount, 23u);
  WORD w = 0, l = 0;
  EXPECT_TRUE(QVGetPaperMMSize(517, t, &w, &l));
  EXPECT_EQ(w, 3290);
  EXPECT_EQ(l, 4830);
  // Paper 256 is the user size, for which the table has no fixed measurements to return.
  EXPECT_FALSE(QVGetPaperMMSize(256, t, &w, &l));
  char buf[8];
  INT n = 0;
  // The count leaves out the terminator: A3PLUS gives 6 and takes 7 of the 8 bytes in buf.
  ASSERT_TRUE(QVGetPaperSelectCommand(517, t, buf, &n, 1));
  EXPECT_EQ(n, 6);
  EXPECT_STREQ(buf, "A3PLUS");
  ASSERT_TRUE(QVGetPaperSelectCommand(519, t, buf, &n, 0));
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(buf, "00");
  // Wide A4 is A4's size with a wider printable area.
  DWORD pw = 0, pl = 0, aw = 0;
  ASSERT_TRUE(QVGetPaperImageSize(518, t, &pw, &pl, 600));
  // The length pointer may be NULL when the width alone is wanted.
  ASSERT_TRUE(QVGetPaperImageSize(9, t, &aw, nullptr, 600));
  EXPECT_EQ(pw, 4800u);
  EXPECT_EQ(aw, 4760u);
  ASSERT_TRUE(QVGetPaperImageSize(518, t, &pw, &pl, 300));
  EXPECT_EQ(pw, 2400u);
  EXPECT_EQ(pl, 3408u);
  // A resolution of 1200 is refused, not scaled up from the 600 dpi size.
  EXPECT_FALSE(QVGetPaperImageSize(518, t, &pw, &pl, 1200));
  WCHAR name[40];
  EXPECT_EQ(QVGetPaperNameString(module_, 518, t, name, 40, TRUE), 20);
  EXPECT_EQ(W(name), u"Wide A4 210 x 297 mm");
  QV40Free(t);
}

TEST_P(Tables40, StringsBothLanguagesAndBounds) {
  WCHAR b[40];
  EXPECT_EQ(QVLoadString(module_, 0, b, 40, TRUE), 13);
  EXPECT_EQ(W(b), u"No Assignment");
  EXPECT_EQ(QVLoadString(module_, 0, b, 40, FALSE), 9);
  EXPECT_EQ(W(b), u"Sin Papel");
  EXPECT_EQ(QVLoadString(module_, 7, b, 40, FALSE), 15);
  EXPECT_EQ(W(b), u"A4 210 x 297 mm");
  // Cut to size - 1 and terminated; the string block is the one LoadString reads.
  EXPECT_EQ(QVLoadString(module_, 7, b, 3, TRUE), 2);
  EXPECT_EQ(W(b), u"A4");
  WCHAR viaLoadString[40];
  // Both calls take the same raw id, with no language flag, and b keeps the text for the
  // comparison that follows.
  EXPECT_EQ(LoadStringW(module_, 10021, viaLoadString, 40), QVLoadComString(module_, 10021, b, 40));
  EXPECT_EQ(W(b), W(viaLoadString));
  // Missing: 0 and an empty buffer; a zero size or NULL buffer: 0.
  b[0] = u'x';
  // b[0] was set to x beforehand, so the 0 found there must have been written by the failed call.
  EXPECT_EQ(QVLoadString(module_, 99, b, 40, TRUE), 0);
  EXPECT_EQ(+b[0], 0);
  EXPECT_EQ(QVLoadString(module_, 7, b, 0, TRUE), 0);
  EXPECT_EQ(QVLoadString(module_, 7, nullptr, 40, TRUE), 0);
}

TEST_P(Tables40, DefaultSubstitutionTable) {
  DWORD n = 0;
  auto* t = static_cast<QVTTSENTRY*>(QVGetDefaultSubstTable(module_, nullptr, 1, &n));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(n, 17u);
  EXPECT_EQ(W(t[0].szTTFace), u"Arial");
  EXPECT_EQ(W(t[16].szDevFace), u"Letter Gothic SWC");
  QV40Free(t);
  // The other table id the lookup names is not shipped.
  EXPECT_EQ(QVGetDefaultSubstTable(module_, nullptr, 2, &n), nullptr);
}

TEST(Units40, ConversionsAndOrder) {
  EXPECT_EQ(Convertmminch(1000, FALSE), 2540);
  EXPECT_EQ(Convertmminch(2540, TRUE), 1000);
  // 2100 / 2.54 = 826.77, so this value shows that the conversion rounds to nearest; the two above
  // are exact.
  EXPECT_EQ(Convertmminch(2100, TRUE), 827);
  LONG a = 5, b = 3;
  QVOrderXcg(&a, &b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 5);
}

}  // namespace
