// The form base over the seeded spooler forms and fixtures.
#include <string>

#include "settings/nt40/qvsvc40.h"
#include "settings/nt40/tests/qv40test.h"
#include "settings/tests/formsgrow.h"

namespace {

using FormBase40 = Svc40Test;
QV40_BOTH_TABLES(FormBase40);

std::u16string W(const WCHAR* s) { return std::u16string(s); }

const QVFORMENTRY40* ByName(const QVFORMBASE40* b, const std::u16string& name) {
  for (WORD i = 0; i < b->wCount; ++i)
    if (W(b->Entry[i].szName) == name) return &b->Entry[i];
  return nullptr;
}

TEST_P(FormBase40, ModelPapersSpoolerFormsAndTheUserSize) {
  HANDLE h = Printer1();
  const LONG live = KrtGlobalLiveBlocks();
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 1);
  PQVFORMBASE40 b = QVGetFormBase(module_, h, m);
  ASSERT_NE(b, nullptr);
  // The model's 22 papers first, in list order, 5 mm in from every edge.
  const QVFORMENTRY40& a4 = b->Entry[0];
  EXPECT_EQ(+a4.wFormId, 9);
  EXPECT_EQ(+a4.wPrnPaperId, 9);
  EXPECT_EQ(W(a4.szName), u"A4 210 x 297 mm");
  EXPECT_EQ(W(a4.szShortName), u"A4");
  EXPECT_EQ(+a4.rcPrint[0], 50u);
  EXPECT_EQ(+a4.rcPrint[3], 2920u);
  EXPECT_EQ(+a4.wSizeFlags, QV40SIZE_INSIDE);
  // A2 and A3 are beyond the model's limits.
  EXPECT_EQ(+b->Entry[4].wFormId, 519);
  EXPECT_EQ(+b->Entry[4].wSizeFlags, QV40SIZE_OUTSIDE);
  EXPECT_EQ(W(b->Entry[6].szShortName), u"A3 Plus");
  EXPECT_EQ(+b->Entry[21].wFormId, 516);
  // "Letter" has the LT paper's size: no entry of its own.
  EXPECT_EQ(ByName(b, u"Letter"), nullptr);
  EXPECT_EQ(ByName(b, u"LT"), nullptr);
  // "Quarto" (215 x 275 mm) is new: id 257 + its place in the enumeration.
  const QVFORMENTRY40* q = ByName(b, u"Quarto");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(+q->wFormId, 257 + 14);
  EXPECT_EQ(+q->wPrnPaperId, 256);
  EXPECT_EQ(W(q->szShortName), u"Quarto");
  // Its imageable area starts at the edge: the 5 mm default rectangle.
  EXPECT_EQ(+q->rcPrint[0], 50u);
  EXPECT_EQ(+q->rcPrint[2], 2100u);
  // The user size closes the base.
  const QVFORMENTRY40& u = b->Entry[b->wCount - 1];
  EXPECT_EQ(+u.wFormId, 256);
  EXPECT_EQ(+u.dwWidth, 2100u);
  EXPECT_EQ(W(u.szName), u"User Defined Size");
  EXPECT_EQ(W(u.szShortName), u" ");
  // Lookups.
  EXPECT_EQ(QVGetFormId(b, u"Quarto"), 271);
  EXPECT_EQ(QVGetPrnFormId(518, b), 518);
  WORD w = 0, l = 0;
  EXPECT_TRUE(QVGetFormMMSize(13, b, &w, &l));
  EXPECT_EQ(w, 1820);
  EXPECT_FALSE(QVGetFormMMSize(999, b, &w, &l));
  EXPECT_FALSE(QVGetFormMMSize(9, nullptr, &w, &l));
  LONG r[2];
  QVGetZoomRatio(b, 8, 9, r);  // A3 onto A4
  EXPECT_EQ(+r[0], 141);
  EXPECT_EQ(+r[1], 141);
  QVGetZoomRatio(b, 8, 999, r);
  EXPECT_EQ(+r[0], 100);
  QV40Free(b);
  QV40Free(m);
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);  // enumeration and paper table freed
}

TEST_P(FormBase40, LocalisedNamesFollowTheServicesLanguage) {
  HANDLE h = Printer1();
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 1);
  setenv("KRT_LANG", "es", 1);
  KrtEngSetCodePage(0xFFFF, 0);  // the graphics DLL's double-byte switch
  PQVFORMBASE40 b = QVGetFormBase(module_, h, m);
  unsetenv("KRT_LANG");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(W(b->Entry[b->wCount - 1].szName), u"Tama\u00F1o definido por el usuario");
  // The localised A3 Plus name is cut at its first blank.
  EXPECT_EQ(W(b->Entry[6].szShortName), u"A3");
  QV40Free(b);
  QV40Free(m);
}

// The kernel side takes the localised names from the engine's code page,
// the user side from the user's language; neither from the other's switch.
TEST(FormBaseLanguage40, EachSideHasItsOwnSwitch) {
  HMODULE module = QV40TestModule();
  KrtCreatePrinter("KRT 4100 lang", "ZARVO KRT-4100 Advanced", nullptr);
  HANDLE h = nullptr;
  WCHAR name[] = u"KRT 4100 lang";
  ASSERT_TRUE(OpenPrinterW(name, &h, nullptr));
  struct Case {
    const QV40SERVICES* svc;
    bool spanishUser, doubleByte, localised;
  } cases[] = {{&QV40KernelServices, true, false, false}, {&QV40KernelServices, false, true, true},
               {&QV40UserServices, true, false, true},    {&QV40UserServices, false, true, false}};
  for (const Case& c : cases) {
    QV40UseServices(c.svc);
    if (c.spanishUser) setenv("KRT_LANG", "es", 1);
    KrtEngSetCodePage(c.doubleByte ? 0xFFFF : 850, 0);
    PQVMODELINFO40 m = QVGetModelInfo40(module, 1);
    PQVFORMBASE40 b = QVGetFormBase(module, h, m);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(W(b->Entry[b->wCount - 1].szName) != u"User Defined Size", c.localised) << c.svc->name;
    QV40Free(b);
    QV40Free(m);
    unsetenv("KRT_LANG");
    KrtEngSetCodePage(850, 0);
  }
  QV40UseServices(nullptr);
  ClosePrinter(h);
}

TEST_P(FormBase40, UsabilityImageableAreaAndNames) {
  HANDLE h = Printer1();
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 1);
  // 100 x 100 mm: shorter than model 1's 127 mm minimum length.
  ASSERT_TRUE(QV40AddForm(h, u"Square 100", 100000, 100000, {0, 0, 100000, 100000}));
  // 4.9 mm in: default rectangle; 5 mm in: its own.
  ASSERT_TRUE(QV40AddForm(h, u"Near 4.9", 200000, 280000, {4900, 6000, 190000, 270000}));
  ASSERT_TRUE(QV40AddForm(h, u"Inside 5", 201000, 281000, {5000, 6000, 190000, 270000}));
  // The Japanese postcard name is shown under its short name.
  ASSERT_TRUE(QV40AddForm(h, u"\u201A\u00CD\u201A\u00AA\u201A\u00AB", 100000, 148000, {0, 0, 100000, 148000}));
  PQVFORMBASE40 b = QVGetFormBase(module_, h, m);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ByName(b, u"Square 100"), nullptr);
  const QVFORMENTRY40* n49 = ByName(b, u"Near 4.9");
  ASSERT_NE(n49, nullptr);
  EXPECT_EQ(+n49->rcPrint[0], 50u);
  EXPECT_EQ(+n49->rcPrint[2], 1950u);
  const QVFORMENTRY40* in5 = ByName(b, u"Inside 5");
  ASSERT_NE(in5, nullptr);
  EXPECT_EQ(+in5->rcPrint[0], 50u);
  EXPECT_EQ(+in5->rcPrint[1], 60u);
  EXPECT_EQ(+in5->rcPrint[2], 1900u);
  const QVFORMENTRY40* pc = ByName(b, u"\u00CA\u00B6\u00DE\u00B7");
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(W(pc->szShortName), u"\u00CA\u00B6\u00DE\u00B7");
  EXPECT_EQ(+pc->wPrnPaperId, 256);  // paper 513 is in the table but not the model's list
  QV40Free(b);
  QV40Free(m);
  for (const char16_t* n : {u"Square 100", u"Near 4.9", u"Inside 5", u"\u201A\u00CD\u201A\u00AA\u201A\u00AB"})
    EXPECT_TRUE(DeleteFormW(h, const_cast<LPWSTR>(n)));
}

TEST_P(FormBase40, AtMost255EntriesBeforeTheUserSize) {
  HANDLE h = Printer1();
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 1);
  std::vector<std::u16string> names;
  for (int i = 0; i < 260; ++i) {
    const std::string n = "Fixture " + std::to_string(i);
    names.emplace_back(n.begin(), n.end());
    const LONG cx = 150000 + i * 100;
    ASSERT_TRUE(QV40AddForm(h, names.back(), cx, 200000, {0, 0, cx, 200000}));
  }
  PQVFORMBASE40 b = QVGetFormBase(module_, h, m);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(+b->wCount, 256);
  EXPECT_EQ(+b->Entry[254].wFormId != 256, true);
  EXPECT_EQ(+b->Entry[255].wFormId, 256);
  QV40Free(b);
  QV40Free(m);
  for (const auto& n : names) EXPECT_TRUE(DeleteFormW(h, const_cast<LPWSTR>(n.c_str())));
}

TEST_P(FormBase40, MissingPaperTableOrFormsGiveNull) {
  HANDLE h = Printer1();
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 1);
  const LONG live = KrtGlobalLiveBlocks();
  ASSERT_TRUE(KrtHideResource(module_, QV40RES_PAPER, QV40_PAPER_TABLE_ID));
  EXPECT_EQ(QVGetFormBase(module_, h, m), nullptr);
  KrtRestoreResources(module_);
  EXPECT_EQ(QVGetFormBase(module_, nullptr, m), nullptr);
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
  QV40Free(m);
}

// Forms another process adds between the size query and the read (a form
// added while a job starts) are taken, as the NT 3.51 table takes them.
TEST_P(FormBase40, FormsAddedWhileReadingAreTaken) {
  HANDLE h = Printer1();
  PQVMODELINFO40 m = QVGetModelInfo40(module_, 1);
  const LONG live = KrtGlobalLiveBlocks();
  ExpectFormsAddedWhileReadingTaken(h, [&](DWORD* err) {
    SetLastError(0);
    PQVFORMBASE40 b = QVGetFormBase(module_, h, m);
    *err = GetLastError();
    if (b == nullptr) return false;
    bool grown = false;
    for (WORD i = 0; i < b->wCount; ++i) grown = grown || W(b->Entry[i].szName).rfind(u"Grown form ", 0) == 0;
    EXPECT_TRUE(grown) << "the form added while reading is not in the base";
    QV40Free(b);
    return true;
  });
  EXPECT_EQ(KrtGlobalLiveBlocks(), live);
  QV40Free(m);
}

}  // namespace
