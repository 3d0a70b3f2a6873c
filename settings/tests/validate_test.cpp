// Devmode validation against the shipped models and against synthetic model
// records that take the branches the shipped ones never do (font cards,
// several optional sources, exclusive source pairs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/qvres.h"
#include "settings/tests/qvtest_res.h"
#include "settings/userforms.h"

namespace {

// Feeds damaged devmodes to QVValidateDevMode and to single validation steps and checks what they
// put in place of bad values. SetUp builds the default devmode of model 1 and validates it once,
// so def_ is a record that validation leaves unchanged; tests copy it, spoil some fields and
// validate the copy in place. Synthetic supplies a model with font cards and exclusive sources,
// and SetCards and SetSources fill the matching lists. The return value is 1 even when fields were
// corrected, and -1 when the forms table is needed but cannot be read.
class QVValidate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument overwrites a value already in the environment, so the result does not
    // depend on how the tests are started.
    setenv("KRT_LANG", "en", 1);
    module_ = QVTestModule();
    KrtSpoolerSetAdministrator(TRUE);
    char16_t name[] = u"ZARVO KRT-4100 Advanced";
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name, &printer_, &def));
    model_ = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVGetDefDevmode(&def_, model_, printer_), 1);
    // Validated here so that OutOfRangeFieldsComeBack can demand byte equality after a second
    // validation.
    ASSERT_EQ(QVValidateDevMode(model_, &def_, printer_), 1);
  }
  void TearDown() override {
    GlobalFree(model_);
    if (synthetic_) GlobalFree(synthetic_);
    ClosePrinter(printer_);
  }

  // Model 1's head with a pool of our own: papers 9, 13, 11 / 256; standard
  // sources 1, 7, 3; optional sources 2, 4, 5; exclusive pairs (2, 4) among
  // optional sources, then (1, 5) and (1, 2): source 1 is replaced by 5, or
  // else by 2, when installed; font cards (101, 1 slot), (102, 2 slots),
  // (103, 1 slot) on 2 slots.
  const QVMODELINFO* Synthetic() {
    // Entries are pairs of WORDs except the resolutions, which take one each. The numbers in the
    // comments are WORD offsets from the start of the pool; inserting a value shifts all later
    // ones, and the index fields below must follow.
    const std::vector<WORD> pool = {9, 9, 13, 13, 11, 11,       // 0: standard papers
                                    256, 256,                   // 6: further papers
                                    1, 0, 7, 0, 3, 0,           // 8: standard sources
                                    2, 0, 4, 0, 5, 0,           // 14: optional sources
                                    2, 4, 1, 5, 1, 2,           // 20: exclusive pairs
                                    101, 1, 102, 2, 103, 1,     // 26: font cards
                                    1, 0};                      // 32: resolutions
    // One block holds the head and, directly behind it, the pool: 34 WORDs, or 68 bytes. Call this
    // once per test, since TearDown frees only the block that synthetic_ points to.
    synthetic_ = static_cast<QVMODELINFO*>(GlobalAlloc(GPTR, sizeof(QVMODELINFO) + pool.size() * 2));
    // Fields not set below keep the values of model 1.
    std::memcpy(synthetic_, model_, sizeof(QVMODELINFO));
    std::memcpy(reinterpret_cast<BYTE*>(synthetic_) + sizeof(QVMODELINFO), pool.data(), pool.size() * 2);
    QVMODELINFO& m = *synthetic_;
    // Counts are in entries but indexes in WORDs: three papers of two WORDs from 0 put the further
    // paper at 6, and its two WORDs put the sources at 8.
    m.sStdPaperCount = 3, m.sStdPaperIndex = 0, m.sExtPaperCount = 1, m.sExtPaperIndex = 6;
    m.sStdSourceCount = 3, m.sStdSourceIndex = 8, m.sOptSourceCount = 3, m.sOptSourceIndex = 14;
    m.sExclCount = 3, m.sExclIndex = 20, m.sFontCardCount = 3, m.sFontCardIndex = 26, m.sFontSlots = 2;
    m.sResCount = 2, m.sResIndex = 32;
    return synthetic_;
  }
  // The count is passed apart from the ids, so that a test can make them disagree, as with -2 and
  // one card. The ids must fit the array; nothing checks that here.
  static void SetCards(QVDEVMODE351* d, LONG count, std::initializer_list<DWORD> ids) {
    d->lFontCardCount = count;
    std::memset(d->dwFontCards, 0, sizeof d->dwFontCards);
    size_t i = 0;
    for (DWORD id : ids) d->dwFontCards[i++] = id;
  }
  static void SetSources(QVDEVMODE351* d, LONG count, std::initializer_list<DWORD> ids) {
    d->lOptSourceCount = count;
    // Clears what the default devmode had, so only the given ids are in the array.
    std::memset(d->dwOptSources, 0, sizeof d->dwOptSources);
    size_t i = 0;
    for (DWORD id : ids) d->dwOptSources[i++] = id;
  }
  // Reads as many entries as the record's count says, so use it after validation has put the count
  // in range.
  static std::vector<DWORD> Sources(const QVDEVMODE351& d) {
    return std::vector<DWORD>(d.dwOptSources, d.dwOptSources + d.lOptSourceCount);
  }

  HMODULE module_ = nullptr;
  HANDLE printer_ = nullptr;
  QVMODELINFO* model_ = nullptr;
  QVMODELINFO* synthetic_ = nullptr;
  QVDEVMODE351 def_;
};

// Bad values mostly return to a default and not to the nearest limit: 1000 copies become 1. Print
// quality is mapped instead, 300 to -3 and 600 to -4, and -1 rises to -3, the lowest this model
// has. The user size of 4960 by 7016 is A4 at 600 to the inch (4960 / 600 * 254 is about 2100),
// hence the 2100 by 2970 tenths of a millimetre.
TEST_F(QVValidate, OutOfRangeFieldsComeBack) {
  struct Case {
    const char* what;
    // Plain function pointers are enough because the lambdas capture nothing; each gets the record
    // as its argument.
    void (*set)(QVDEVMODE351*);
    bool (*check)(const QVDEVMODE351&);
  } cases[] = {
      {"quality 300", [](QVDEVMODE351* d) { d->dm.dmPrintQuality = 300; },
       [](const QVDEVMODE351& d) { return d.dm.dmPrintQuality == -3; }},
      {"quality 600", [](QVDEVMODE351* d) { d->dm.dmPrintQuality = 600; },
       [](const QVDEVMODE351& d) { return d.dm.dmPrintQuality == -4; }},
      {"quality -1", [](QVDEVMODE351* d) { d->dm.dmPrintQuality = -1; },
       [](const QVDEVMODE351& d) { return d.dm.dmPrintQuality == -3; }},
      {"quality -9", [](QVDEVMODE351* d) { d->dm.dmPrintQuality = -9; },
       [](const QVDEVMODE351& d) { return d.dm.dmPrintQuality == -4; }},
      {"source 5", [](QVDEVMODE351* d) { d->dm.dmDefaultSource = 5; },
       [](const QVDEVMODE351& d) { return d.dm.dmDefaultSource == 7; }},
      {"optional source not installed", [](QVDEVMODE351* d) { d->dm.dmDefaultSource = 2; },
       [](const QVDEVMODE351& d) { return d.dm.dmDefaultSource == 7; }},
      {"optional sources {2, 2}", [](QVDEVMODE351* d) { SetSources(d, 2, {2, 2}); d->dm.dmDefaultSource = 2; },
       [](const QVDEVMODE351& d) { return d.lOptSourceCount == 1 && d.dm.dmDefaultSource == 2; }},
      {"font cards on a model without", [](QVDEVMODE351* d) { SetCards(d, 3, {1, 2, 3}); d->dwFontSlots = 4; },
       [](const QVDEVMODE351& d) { return d.lFontCardCount == 0 && d.dwFontSlots == 0; }},
      {"orientation 3", [](QVDEVMODE351* d) { d->dm.dmOrientation = 3; },
       [](const QVDEVMODE351& d) { return d.dm.dmOrientation == 1; }},
      {"copies 1000", [](QVDEVMODE351* d) { d->dm.dmCopies = 1000; },
       [](const QVDEVMODE351& d) { return d.dm.dmCopies == 1; }},
      {"copies 0", [](QVDEVMODE351* d) { d->dm.dmCopies = 0; },
       [](const QVDEVMODE351& d) { return d.dm.dmCopies == 1; }},
      {"compression 5", [](QVDEVMODE351* d) { d->dwCompress = 5; },
       [](const QVDEVMODE351& d) { return d.dwCompress == 1; }},
      {"graphics mode 2", [](QVDEVMODE351* d) { d->dwGraphicsMode = 2; },
       [](const QVDEVMODE351& d) { return d.dwGraphicsMode == 0; }},
      {"zoom 3", [](QVDEVMODE351* d) { d->dwZoom = 3; }, [](const QVDEVMODE351& d) { return d.dwZoom == 0; }},
      {"base line 2", [](QVDEVMODE351* d) { d->dwBaseLineAdj = 2; },
       [](const QVDEVMODE351& d) { return d.dwBaseLineAdj == 1; }},
      {"substitution 1", [](QVDEVMODE351* d) { d->dwFontSubst = 1; },
       [](const QVDEVMODE351& d) { return d.dwFontSubst == 2; }},
      {"fineshade", [](QVDEVMODE351* d) { d->dwFineshade = 4; d->sFsDensity = 0; d->sFsBright = 6; },
       [](const QVDEVMODE351& d) { return d.dwFineshade == 0 && d.sFsDensity == 2 && d.sFsBright == 3; }},
      {"paper 300, no such form", [](QVDEVMODE351* d) { d->dm.dmPaperSize = 300; },
       [](const QVDEVMODE351& d) { return d.dm.dmPaperSize == 9 && d.dm.dmPaperWidth == 2100; }},
      {"paper 77", [](QVDEVMODE351* d) { d->dm.dmPaperSize = 77; },
       [](const QVDEVMODE351& d) { return d.dm.dmPaperSize == 9; }},
      {"user size", [](QVDEVMODE351* d) { d->dm.dmPaperSize = 256; d->dwUserWidth = 4960; d->dwUserLength = 7016; },
       [](const QVDEVMODE351& d) { return d.dm.dmPaperWidth == 2100 && d.dm.dmPaperLength == 2970; }},
      {"huge user size", [](QVDEVMODE351* d) { d->dm.dmPaperSize = 256; d->dwUserWidth = 0xFFFFFFFF; },
       [](const QVDEVMODE351& d) { return d.dm.dmPaperSize == 256; }},
      {"output paper list", [](QVDEVMODE351* d) { d->dwOutPaper[0] = 999; d->dwOutPaper[3] = 256; },
       [](const QVDEVMODE351& d) { return d.dwOutPaper[0] == 9 && d.dwOutPaper[3] == 1; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so one case's damage cannot hide or cause another's result.
    QVDEVMODE351 d = def_;
    c.set(&d);
    EXPECT_EQ(QVValidateDevMode(model_, &d, printer_), 1) << c.what;
    EXPECT_TRUE(c.check(d)) << c.what;
  }
  // A record in range stays as it is.
  QVDEVMODE351 d = def_;
  EXPECT_EQ(QVValidateDevMode(model_, &d, printer_), 1);
  // Compares the whole record, so a validation step that rewrites a good field is caught even if
  // no case above looks at that field.
  EXPECT_EQ(0, std::memcmp(&d, &def_, sizeof d));
}

// A user form's id is its place in the forms table, so the test builds the table to learn the id,
// then uses it both as the paper and as an output paper. Its size reaches the devmode in tenths of
// a millimetre: 200000 thousandths become 2000.
TEST_F(QVValidate, UserFormsNeedTheFormsTable) {
  char name[] = "Validation Form";
  FORM_INFO_1A f{FORM_USER, name, {200000, 280000}, {0, 0, 200000, 280000}};
  ASSERT_TRUE(AddFormA(printer_, 1, reinterpret_cast<LPBYTE>(&f)));
  INT count = 0;
  PQVFORMENTRY forms = QVGetFormBase(printer_, model_, &count);
  ASSERT_NE(forms, nullptr);
  ASSERT_GT(count, 0);
  // The new form is expected last; the id taken below is wrong if it is not.
  EXPECT_STREQ(forms[count - 1].szName, "Validation Form");
  // Taken before the table is freed.
  const SHORT id = static_cast<SHORT>(forms[count - 1].wFormID);
  GlobalFree(forms);

  QVDEVMODE351 d = def_;
  d.dm.dmPaperSize = id;
  d.dwOutPaper[1] = static_cast<DWORD>(id);  // a user form is a valid output paper
  ASSERT_EQ(QVValidateDevMode(model_, &d, printer_), 1);
  EXPECT_EQ(d.dm.dmPaperSize, id);
  EXPECT_EQ(d.dm.dmPaperWidth, 2000);
  EXPECT_EQ(d.dm.dmPaperLength, 2800);
  EXPECT_EQ(d.dwOutPaper[1], static_cast<DWORD>(id));
  // The name is asked for while the form still exists; it is deleted just below.
  EXPECT_EQ(QVSetFormName(model_, &d, printer_), 1);
  EXPECT_EQ(std::u16string(d.dm.dmFormName), u"Validation Form");
  // This fixture's TearDown deletes no forms, so the test removes its own.
  ASSERT_TRUE(DeleteFormA(printer_, name));

  // Without a readable forms table the paper steps fail.
  d.dm.dmPaperSize = id;
  EXPECT_EQ(QVValidateDevMode(model_, &d, nullptr), -1);
  d = def_;
  EXPECT_EQ(QVValidateDevMode(model_, &d, nullptr), -1);  // the output-paper list needs it too
  EXPECT_EQ(QVValidatePaper(model_, &d, nullptr), 1);      // a model paper does not
}

// The shift is how many halvings separate the quality from the finest one, capped at the number of
// resolutions less one. Code -4 gives 0 and -3 gives 1; -2 would give 2, but with two resolutions
// stops at 1. Positive values are taken as dots per inch: 300 gives 1, since 600 >> 1 is 300.
TEST_F(QVValidate, ResolutionShift) {
  struct Case {
    SHORT q;
    SHORT n;
    INT shift;
  } cases[] = {{-4, 2, 0}, {-3, 2, 1}, {-2, 2, 1}, {-1, 3, 2}, {-3, 1, 0}, {100, 3, 2}, {300, 3, 1},
               {600, 3, 0}, {-7, 2, 0}};
  for (const Case& c : cases) {
    QVDEVMODE351 d = def_;
    d.dm.dmPrintQuality = c.q;
    // Copies the head only. The pool does not come along, so this copy must not go to a function
    // that reads the model's lists.
    QVMODELINFO m = *model_;
    m.sResCount = c.n;
    EXPECT_EQ(QVGetResFactor(&m, &d), c.shift) << c.q << " " << c.n;
  }
  QVDEVMODE351 d = def_;
  QVMODELINFO m = *model_;
  m.sResCount = 3;
  d.dm.dmPrintQuality = -1;
  QVValidateResolution(&m, &d);
  // The lowest code allowed is the number of resolutions less 5: -2 with three, -4 with one.
  // Coarser codes are raised to it.
  EXPECT_EQ(d.dm.dmPrintQuality, -2);
  d.dm.dmPrintQuality = 200;
  QVValidateResolution(&m, &d);
  // 200 dots per inch is no resolution of its own and falls to -2, not up to the -3 that 300
  // gives.
  EXPECT_EQ(d.dm.dmPrintQuality, -2);
  m.sResCount = 1;
  d.dm.dmPrintQuality = -3;
  QVValidateResolution(&m, &d);
  EXPECT_EQ(d.dm.dmPrintQuality, -4);
}

// Cards are taken in list order while the two slots last, so the order decides who stays: 102 in
// front shuts out 101 and 103, while 101 in front leaves no room for 102.
TEST_F(QVValidate, FontCardsFitTheSlots) {
  const QVMODELINFO* m = Synthetic();
  QVDEVMODE351 d = def_;
  SetCards(&d, 3, {102, 101, 103});  // the two-slot card fills both slots
  QVValidateOFCList(m, &d);
  EXPECT_EQ(d.lFontCardCount, 1);
  EXPECT_EQ(d.dwFontCards[0], 102u);
  EXPECT_EQ(d.dwFontSlots, 2u);

  SetCards(&d, 4, {101, 101, 103, 102});  // duplicates skipped, count clamped to the slots
  QVValidateOFCList(m, &d);
  EXPECT_EQ(d.lFontCardCount, 2);
  EXPECT_EQ(d.dwFontCards[0], 101u);
  // Moved up from index 2 to close the gap left by the duplicate.
  EXPECT_EQ(d.dwFontCards[1], 103u);
  EXPECT_EQ(d.dwFontCards[3], 102u);  // behind the count: left as it was
  EXPECT_EQ(d.dwFontSlots, 2u);

  SetCards(&d, 2, {999, 101});  // unknown card
  QVValidateOFCList(m, &d);
  EXPECT_EQ(d.lFontCardCount, 1);
  EXPECT_EQ(d.dwFontCards[0], 101u);
  // This is the number of slots the kept cards fill, not the number the model has: one card of one
  // slot gives 1 of 2.
  EXPECT_EQ(d.dwFontSlots, 1u);

  // A negative count is taken as an empty list, even though the first entry names a valid card.
  SetCards(&d, -2, {101});
  QVValidateOFCList(m, &d);
  EXPECT_EQ(d.lFontCardCount, 0);
}

TEST_F(QVValidate, ExclusiveSourcesSelectedWinsThenEarlierEntries) {
  const QVMODELINFO* m = Synthetic();
  // The offset is in WORDs from the start of the exclusive list: the one pair of optional sources,
  // (2, 4), takes two, so the first pair with a standard source starts at 2. A model without such
  // pairs gives -1.
  EXPECT_EQ(QVGetExclSPSOffset(m), 2);
  EXPECT_EQ(QVGetExclSPSOffset(model_), -1);
  QVDEVMODE351 d = def_;

  SetSources(&d, 3, {4, 2, 5});
  d.dm.dmDefaultSource = 2;  // the selected source removes its partner 4
  QVValidateOPSList(m, &d);
  // The survivors keep their order and close up.
  EXPECT_EQ(Sources(d), (std::vector<DWORD>{2, 5}));

  SetSources(&d, 3, {4, 2, 5});
  d.dm.dmDefaultSource = 7;  // no optional source selected: the earlier 4 wins
  QVValidateOPSList(m, &d);
  EXPECT_EQ(Sources(d), (std::vector<DWORD>{4, 5}));

  SetSources(&d, 5, {9, 5, 5, 4, 2});  // unknown and duplicate entries go, count clamped to 3
  d.dm.dmDefaultSource = 7;
  QVValidateOPSList(m, &d);
  // Traced: 9 is unknown, the first 5 stays, the second is a duplicate, 4 stays, and 2 goes as the
  // partner of 4.
  EXPECT_EQ(Sources(d), (std::vector<DWORD>{5, 4}));
}

// A standard source gives way only to an installed partner, and the model's pair order decides
// between two: with 2 and 5 installed, source 1 becomes 5 because (1, 5) stands before (1, 2).
// Source 4 alone has no pair with 1, so 1 stays. An optional source that is not installed falls
// back to 7.
TEST_F(QVValidate, InstalledOptionalSourceReplacesAStandardOne) {
  const QVMODELINFO* m = Synthetic();
  struct Case {
    std::initializer_list<DWORD> installed;
    SHORT source, expect;
  } cases[] = {{{5}, 1, 5}, {{2}, 1, 2}, {{2, 5}, 1, 5}, {{4}, 1, 1}, {{}, 1, 1}, {{5}, 3, 3}, {{}, 4, 7}};
  for (const Case& c : cases) {
    QVDEVMODE351 d = def_;
    SetSources(&d, static_cast<LONG>(c.installed.size()), c.installed);
    d.dm.dmDefaultSource = c.source;
    EXPECT_EQ(QVValidateSource(m, &d), 1);
    EXPECT_EQ(d.dm.dmDefaultSource, c.expect) << c.source;
  }
  // Only the model is asked, so an optional source counts as supported whether or not a devmode
  // has it installed; 6 is in none of the lists.
  EXPECT_EQ(QVDevSupportSource(m, 4), 1);
  EXPECT_EQ(QVDevSupportSource(m, 6), 0);

  // The whole validation on the synthetic model: papers from its own lists.
  QVDEVMODE351 d = def_;
  d.dm.dmPaperSize = 1;  // not a paper of this model
  // 5 and 4 exclude neither each other nor the selected source 1's replacement, so both may stay
  // and 5 takes over from 1.
  SetSources(&d, 2, {5, 4});
  d.dm.dmDefaultSource = 1;
  ASSERT_EQ(QVValidateDevMode(m, &d, printer_), 1);
  EXPECT_EQ(d.dm.dmPaperSize, 9);
  EXPECT_EQ(d.dm.dmDefaultSource, 5);
  // Index 3 follows the three standard papers.
  EXPECT_EQ(d.dwOutPaper[3], 256u);  // the further paper's pair
  EXPECT_EQ(d.dwOutPaper[4], def_.dwOutPaper[4]);  // beyond the model's papers: untouched
}

}  // namespace
