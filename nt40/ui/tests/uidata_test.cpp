// The sheet record: what FillUiData builds for each model and language,
// the printer name and substitution table it takes, what it refuses, and
// that FreeUiData leaves nothing behind.
#include <algorithm>
#include <cstring>

#include "nt40/ui/tests/host40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

// Adds nothing to the host fixture: the tests call FillUiData themselves, free what it returns and
// then ask ExpectNothingLeft whether something stayed behind.
class UiData : public Setup40Host {};

TEST_F(UiData, BuildsTheRecordOfEachModelAndReleasesEverything) {
  struct Case {
    const char* model;
    WORD modelId;
    const char* lang;
    DWORD localised;
  } cases[] = {{kModel4100, 1, "en", 0}, {kModelT2200, 2, "es", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The language is set before the record is filled, and the expected dwLocalised follows it: 0
    // for "en", 1 for "es".
    setenv("KRT_LANG", c.lang, 1);
    Make(c.model, c.model);
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->wMode, QV_UI_DOCUMENT);
    EXPECT_EQ(r->hPrinter, printer_);
    EXPECT_EQ(std::u16string(r->szModelName), Wide(c.model));
    EXPECT_EQ(r->pModel->wModelId, c.modelId);
    PQVPAPERTABLE40 papers = QVGetPaperTable40(QVModule40());
    ASSERT_NE(papers, nullptr);
    // The record's table is compared with a freshly loaded one over the whole size that table
    // reports, not just its first entries.
    EXPECT_EQ(std::memcmp(r->pPaperTable, papers, QV40Size(papers)), 0);
    QV40Free(papers);
    // The next line indexes with the count less one, so an empty form list has to stop the test
    // here. The user-defined form is expected last.
    ASSERT_GT(r->pForms->wCount, 0);
    EXPECT_EQ(r->pForms->Entry[r->pForms->wCount - 1].wFormId, QV40_FORM_USER);
    EXPECT_EQ(r->pProperty->modelId, c.modelId);
    EXPECT_EQ(std::u16string(r->pProperty->printerName), Wide(c.model));
    // A current devmode of the model, validated.
    EXPECT_TRUE(QVIsCurrentDevmode40(&r->pDevmode->dm));
    EXPECT_EQ(std::u16string(r->pDevmode->modelName), Wide(c.model));
    // No stored table: the model's default.
    DWORD n = 0;
    // The caller owns this table and releases it with QV40Free; n receives its number of entries
    // and sets the length of the comparison.
    PVOID def = QVGetDefaultSubstTable(QVModule40(), printer_, r->pModel->wSubstTableId, &n);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(r->wSubstCount, n);
    EXPECT_EQ(std::memcmp(r->pSubstTable, def, n * sizeof(QVTTSENTRY)), 0);
    QV40Free(def);
    EXPECT_EQ(r->dwLocalised, c.localised);
    // The tag store of the "2" subfolder is open with every entry point.
    EXPECT_NE(r->hTagDll, nullptr);
    EXPECT_NE(r->hTag, nullptr);
    // The entry points have different types, so they are cast to plain pointers to be checked in
    // one loop.
    for (const void* f : {reinterpret_cast<const void*>(r->tag.pfnGetSubID), reinterpret_cast<const void*>(r->tag.pfnGetSubName),
                          reinterpret_cast<const void*>(r->tag.pfnGetSubstance),
                          reinterpret_cast<const void*>(r->tag.pfnSubChange), reinterpret_cast<const void*>(r->tag.pfnSubDelete),
                          reinterpret_cast<const void*>(r->tag.pfnSubInsert), reinterpret_cast<const void*>(r->tag.pfnOpenTag),
                          reinterpret_cast<const void*>(r->tag.pfnMergeDat), reinterpret_cast<const void*>(r->tag.pfnCloseTag)})
      EXPECT_NE(f, nullptr);
    EXPECT_GT(r->tag.pfnGetSubID(r->hTag, nullptr, QVTAG_KIND_STAMP), 0);
    FreeUiData(r);
    // The printer is closed before the leftovers are counted, and the handle set to null so that
    // it is not closed a second time.
    ClosePrinter(printer_);
    printer_ = nullptr;
    ExpectNothingLeft();
  }
}

TEST_F(UiData, DeviceSheetLeavesTheDevmodeZeroed) {
  Make(kModel4100, kModel4100);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
  ASSERT_NE(r, nullptr);
  const BYTE* b = reinterpret_cast<const BYTE*>(r->pDevmode);
  // A count of zero bytes equal to the structure's size means that not one byte was set, public or
  // private part alike.
  EXPECT_EQ(std::count(b, b + sizeof(QVDEVMODE40), 0), static_cast<long>(sizeof(QVDEVMODE40)));
  FreeUiData(r);
}

// A current devmode of ours is taken whole; another is merged over the
// printer's settings by its public fields.
TEST_F(UiData, CallerDevmodeIsTakenWholeOrMerged) {
  Make(kModel4100, kModel4100);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  // A copy by value, since the record and its devmode are freed before the copy is passed in.
  QVDEVMODE40 ours = *r->pDevmode;
  FreeUiData(r);
  ours.dm.dmCopies = 7;
  ours.dm.dmOrientation = 2;
  // Only the public part's address is passed, but the whole structure lies behind it, which is
  // what allows it to be taken whole.
  r = FillUiData(printer_, &ours.dm, QV_UI_ADVANCED);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pDevmode->dm.dmCopies, 7);
  EXPECT_EQ(r->pDevmode->dm.dmOrientation, 2);
  FreeUiData(r);
  DEVMODEW foreign = ours.dm;  // a public part alone
  // Only the public part exists in this variable, so the extra size has to be 0; otherwise a
  // reader would run past its end.
  foreign.dmDriverExtra = 0;
  foreign.dmSize = sizeof foreign;
  foreign.dmSpecVersion = 0x320;
  foreign.dmCopies = 3;
  r = FillUiData(printer_, &foreign, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pDevmode->dm.dmCopies, 3);
  // The copies come from the caller, yet the result has to be a current devmode again in spite of
  // the older version passed in.
  EXPECT_TRUE(QVIsCurrentDevmode40(&r->pDevmode->dm));
  FreeUiData(r);
  ExpectNothingLeft();
}

// The printer's name goes into the property record only when it fits the
// 32-character field with its terminator; the panel settings behind it are
// never touched.
TEST_F(UiData, PrinterNameIsStoredOnlyWhenItFits) {
  // With the terminator, 31 characters take 32 places and just fit; 32 characters would take 33.
  const std::string fits(31, 'N'), longer = std::string(32, 'L');
  Make(fits, kModel4100);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::u16string(r->pProperty->printerName), Wide(fits));
  QVDEVPROPERTY stored = *r->pProperty;
  FreeUiData(r);

  Make(longer, kModel4100);
  std::memset(stored.printerName, 0, sizeof stored.printerName);
  std::memcpy(stored.printerName, u"Held name", sizeof u"Held name");
  // Flipping a bit gives a value that differs from the one the record was built with, so finding
  // it again proves that the stored property was read.
  const WORD standby = static_cast<WORD>(stored.panelWords[0] ^ 1);
  stored.panelWords[0] = standby;
  SetValue(QV40_REG_PROPERTY, REG_BINARY, &stored, sizeof stored);
  r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
  ASSERT_NE(r, nullptr);
  // A name that is too long is not cut short; the stored one stays as it was.
  EXPECT_EQ(std::u16string(r->pProperty->printerName), u"Held name");
  EXPECT_EQ(r->pProperty->panelWords[0], standby);
  FreeUiData(r);
  ExpectNothingLeft();
}

TEST_F(UiData, StoredSubstitutionTableMustHaveItsCount) {
  Make(kModel4100, kModel4100);
  std::vector<BYTE> table(256);
  std::memcpy(table.data(), u"Arial", sizeof u"Arial");
  SetValue(u"QVTTSTable", REG_BINARY, table.data(), 256);
  struct Case {
    DWORD count;
    bool built;
  } cases[] = {{3, false}, {1, false}, {2, true}, {0x10002, false}};
  // The stored table has 256 bytes and only a count of 2 matches it, which makes 128 bytes an
  // entry. 0x10002 has 2 in its low word, so a count cut to 16 bits before the check would wrongly
  // be accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SetValue(u"QVNumberTTSTable", REG_DWORD, &c.count, sizeof c.count);
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    EXPECT_EQ(r != nullptr, c.built);
    if (r != nullptr) {
      EXPECT_EQ(r->wSubstCount, c.count);
      EXPECT_EQ(std::u16string(r->pSubstTable[0].szTTFace), u"Arial");
    }
    // For the refused counts r is null, which FreeUiData has to accept.
    FreeUiData(r);
    ExpectNothingLeft();
  }
}

TEST_F(UiData, PrinterOfNoModelFails) {
  Make("Some other printer", "ZARVO KRT-9999");
  EXPECT_EQ(GetLogPrinter(printer_, nullptr), nullptr);
  // The refusal has to hold for both modes, although the device sheet fills in less than the
  // document sheet.
  for (WORD mode : {QV_UI_DEVICE, QV_UI_DOCUMENT}) EXPECT_EQ(FillUiData(printer_, nullptr, mode), nullptr);
  ExpectNothingLeft();
}

TEST_F(UiData, FailedAllocationsLeaveNothingBehind) {
  Make(kModel4100, kModel4100);
  // Makes the first allocation fail, then the second and so on, so each point of giving up is
  // tried. The result is not checked, since the fill may still succeed for some n; what counts is
  // that nothing leaks either way.
  for (LONG n = 1; n < 40; ++n) {
    KrtGlobalFailAfter(n);
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    // The failing is switched off before the record is freed, so that it hits only the building.
    KrtGlobalFailAfter(0);
    FreeUiData(r);
    ExpectNothingLeft();
  }
  KrtHeapFailAfter(1);
  EXPECT_EQ(FillUiData(printer_, nullptr, QV_UI_DOCUMENT), nullptr);
  ExpectNothingLeft();
}

// Without the tag store the record still serves, with no store open.
TEST_F(UiData, MissingTagStoreLeavesTheRecordUsable) {
  Make(kModel4100, kModel4100);
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = std::getenv("KRT_DRIVER_DIR");
  const std::string empty = std::string(std::getenv("KRT_ROOT")) + "/no-drivers";
  setenv("KRT_DRIVER_DIR", empty.c_str(), 1);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  // Put back before the first ASSERT, so a failure here cannot leave later tests looking in the
  // empty directory.
  setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->hTagDll, nullptr);
  EXPECT_EQ(r->hTag, nullptr);
  FreeUiData(r);
  ExpectNothingLeft();
}

}  // namespace
