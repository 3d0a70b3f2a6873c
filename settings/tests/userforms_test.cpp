// The user forms table built from the spooler's forms database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/spooler.h"
#include "settings/qvres.h"
#include "settings/tests/formsgrow.h"
#include "settings/tests/qvtest_res.h"
#include "settings/userforms.h"

namespace {

// Builds form tables with QVGetFormBase for models 1 and 2 and checks which spooler forms get in
// and with what measures. Sizes go in as thousandths of a millimetre and come out as tenths. Add
// records each form it stores, and TearDown deletes them, so that they do not reach the next test.
// Table copies the result into a vector and frees the block, while tests that call QVGetFormBase
// directly free it themselves.
class QVUserForms : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = QVTestModule();
    KrtSpoolerSetAdministrator(TRUE);
    char16_t name[] = u"ZARVO KRT-T2200 Advanced";
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name, &printer_, &def));
    // Indexed by model number, so slot 0 stays null.
    for (INT id : {1, 2}) models_[id] = static_cast<QVMODELINFO*>(QVGetResource(id, QVRES_MODELINFO));
    live_ = KrtGlobalLiveBlocks();
  }
  // The blocks are compared before the models are freed, because the baseline was taken with both
  // loaded.
  void TearDown() override {
    for (const std::string& n : added_) DeleteFormA(printer_, const_cast<char*>(n.c_str()));
    KrtRestoreResources(module_);
    EXPECT_EQ(KrtGlobalLiveBlocks(), live_);
    GlobalFree(models_[1]);
    GlobalFree(models_[2]);
    ClosePrinter(printer_);
  }
  void Add(const std::string& name, LONG cx, LONG cy, RECTL area) {
    FORM_INFO_1A f{FORM_USER, const_cast<char*>(name.c_str()), {cx, cy}, area};
    ASSERT_TRUE(AddFormA(printer_, 1, reinterpret_cast<LPBYTE>(&f))) << name;
    // Reached only when the form was added, so TearDown deletes nothing that this fixture did not
    // add.
    added_.push_back(name);
  }
  std::vector<QVFORMENTRY> Table(INT model) {
    INT count = -1;
    PQVFORMENTRY t = QVGetFormBase(printer_, models_[model], &count);
    // EXPECT and a plain return, since an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return {};
    std::vector<QVFORMENTRY> v(t, t + count);
    GlobalFree(t);
    return v;
  }
  // The result points into the given vector. With a temporary, as in Find(Table(1), ...), it may
  // be compared with null but not kept.
  static const QVFORMENTRY* Find(const std::vector<QVFORMENTRY>& t, const char* name) {
    for (const QVFORMENTRY& e : t)
      if (std::strcmp(e.szName, name) == 0) return &e;
    return nullptr;
  }

  HMODULE module_ = nullptr;
  HANDLE printer_ = nullptr;
  QVMODELINFO* models_[3] = {};
  LONG live_ = 0;
  std::vector<std::string> added_;
};

TEST_F(QVUserForms, StandardFormsTheModelCanPrint) {
  std::vector<QVFORMENTRY> t = Table(1);
  ASSERT_FALSE(t.empty());
  for (size_t i = 0; i < t.size(); ++i) {
    // Ids run from 257 without gaps: a form left out uses up no number.
    EXPECT_EQ(t[i].wFormID, 257 + i);
    EXPECT_EQ(t[i].dwOutPaper, t[i].wFormID);
  }
  EXPECT_STREQ(t[0].szName, "Letter");
  const QVFORMENTRY* a4 = Find(t, "A4");
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(a4->wStdPaper, 9);
  EXPECT_EQ(a4->dwWidth, 2100u);
  EXPECT_EQ(a4->dwLength, 2970u);
  // A full-sheet imageable area is not inside the model's margins: 5 mm.
  EXPECT_EQ(a4->dwLeft, 50u);
  // The margin comes off both sides: 2100 - 50 = 2050 across, 2970 - 50 = 2920 down.
  EXPECT_EQ(a4->dwRight, 2050u);
  EXPECT_EQ(a4->dwBottom, 2920u);
  EXPECT_EQ(Find(t, "Executive")->wStdPaper, 7);
  EXPECT_EQ(Find(t, "Quarto")->wStdPaper, 256);
  EXPECT_EQ(Find(t, "A3"), nullptr);       // wider than the model's largest paper
  EXPECT_EQ(Find(t, "11x17"), nullptr);
  EXPECT_EQ(Find(t, "Envelope B6"), nullptr);  // shorter than its smallest
  EXPECT_NE(Find(t, "Envelope Monarch"), nullptr);
}

// Covers the edges of each limit: 30 characters of name fit and 31 do not, a margin of exactly 5
// mm is kept and 4 mm is not, and one thousandth of a millimetre over the largest width shuts a
// form out.
TEST_F(QVUserForms, NamesAreaAndLimits) {
  Add(std::string(30, 'a'), 200000, 280000, {6000, 6000, 194000, 274000});
  Add(std::string(31, 'b'), 200000, 280000, {0, 0, 200000, 280000});
  Add("Four mm", 200000, 280000, {4000, 6000, 194000, 274000});
  Add("Widest", 215900, 355600, {5000, 5000, 210900, 350600});
  Add("Too wide", 215901, 300000, {0, 0, 215901, 300000});
  std::vector<QVFORMENTRY> t = Table(1);
  const QVFORMENTRY* a = Find(t, std::string(30, 'a').c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->dwLeft, 60u);
  EXPECT_EQ(a->dwTop, 60u);
  EXPECT_EQ(a->dwRight, 1940u);
  EXPECT_EQ(a->dwBottom, 2740u);
  // The long name is left out altogether, not cut to 30 characters.
  for (const QVFORMENTRY& e : t) EXPECT_NE(e.szName[0], 'b');
  const QVFORMENTRY* four = Find(t, "Four mm");
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->dwLeft, 50u);
  // One bad side replaces the whole area: the right edge was given as 194 mm, which was
  // acceptable, yet becomes 2000 - 50 = 1950.
  EXPECT_EQ(four->dwRight, 1950u);
  const QVFORMENTRY* widest = Find(t, "Widest");
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(widest->dwRight, 2109u);
  // The paper number follows from the size, not the name: 215.9 by 355.6 mm is Legal, number 5.
  EXPECT_EQ(widest->wStdPaper, 5);
  EXPECT_EQ(Find(t, "Too wide"), nullptr);

  // Model 2's smallest width is 89.958 mm.
  Add("Narrow", 80000, 200000, {0, 0, 80000, 200000});
  EXPECT_NE(Find(Table(1), "Narrow"), nullptr);
  EXPECT_EQ(Find(Table(2), "Narrow"), nullptr);
}

// The 260 added forms alone exceed the limit. The table stops at 255 and still succeeds, with 257
// + 254 = 511 as the last id.
TEST_F(QVUserForms, AtMost255Entries) {
  for (int i = 0; i < 260; ++i) Add("Many " + std::to_string(i), 150000, 200000, {0, 0, 150000, 200000});
  std::vector<QVFORMENTRY> t = Table(1);
  ASSERT_EQ(t.size(), 255u);
  EXPECT_EQ(t.back().wFormID, 511);
}

// Forms added by another process between the size query and the read are
// taken, within the reader's tries.
TEST_F(QVUserForms, FormsAddedWhileReadingAreTaken) {
  const size_t before = Table(1).size();
  ExpectFormsAddedWhileReadingTaken(printer_, [&](DWORD* err) {
    INT count = -1;
    PQVFORMENTRY t = QVGetFormBase(printer_, models_[1], &count);
    *err = GetLastError();
    if (t == nullptr) return false;
    // A larger count shows that the late forms are in the table, not merely that the read
    // succeeded.
    EXPECT_GT(static_cast<size_t>(count), before);
    GlobalFree(t);
    return true;
  });
}

TEST_F(QVUserForms, FailuresGiveNull) {
  INT count = 7;
  EXPECT_EQ(QVGetFormBase(nullptr, models_[1], &count), nullptr);
  // The caller's count is left alone when no printer is given.
  EXPECT_EQ(count, 7);
  ASSERT_TRUE(KrtHideResource(module_, QVRES_PAPERSIZE, 1));
  EXPECT_EQ(QVGetFormBase(printer_, models_[1], &count), nullptr);
  // Brought back first, so that the next null can only come from the failed allocation. TearDown
  // then checks that this path leaves no block behind.
  KrtRestoreResources(module_);
  KrtGlobalFailAfter(2);
  EXPECT_EQ(QVGetFormBase(printer_, models_[1], &count), nullptr);
  KrtGlobalFailAfter(0);
}

}  // namespace
