// The forms information record built from the model resources, and the
// wrappers that reach formsvc through the printer's driver directory.
#include "settings/formsinfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/globalmem.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"
#include "settings/tests/qvtest_res.h"

namespace {

// Each test starts with the model record loaded and a count of the live global blocks, which
// TearDown compares with the count at the end. A test must therefore free every forms record it
// creates, on each of its paths, or it fails there even when all of its own checks passed.
class FormsInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = QVTestModule();
    model_ = static_cast<QVMODELINFO*>(QVGetResource(1, QVRES_MODELINFO));
    ASSERT_NE(model_, nullptr);
    // Counted after the model record is loaded, so that block belongs to the baseline. TearDown
    // has to compare before it frees model_, or the count would come out one lower.
    live_ = KrtGlobalLiveBlocks();
  }
  void TearDown() override {
    // Resources hidden by a test come back here too, so a test that stopped at a failed ASSERT
    // does not leave them hidden for the next one.
    KrtRestoreResources(nullptr);
    EXPECT_EQ(KrtGlobalLiveBlocks(), live_) << "global blocks leaked";
    GlobalFree(model_);
  }
  // The buffer starts zeroed, so a string that cannot be loaded gives "". A comparison with Str
  // alone could then match two empty names, which is why the record test also checks that the
  // paper name is not empty.
  std::string Str(UINT id) {
    char buf[64] = {};
    QVLoadStringA(module_, id, buf, sizeof buf);
    return buf;
  }
  HMODULE module_ = nullptr;
  QVMODELINFO* model_ = nullptr;
  LONG live_ = 0;
};

TEST_F(FormsInfoTest, RecordDescribesPaperPrintableAreaAndPage) {
  const WORD zoom[2] = {150, 120};
  PQVFORMPINFO info = QVFormCreatePInfo(model_, 1, 1, 9, 8, 1, 4, zoom, 3, 1);
  ASSERT_NE(info, nullptr);
  // Sizes are in tenths of a millimetre, so 210 mm is 2100.
  EXPECT_EQ(info->wOrientation, 1);
  // A4: 210 x 297 mm, printable 4760 x 6816 dots at 600 dpi.
  EXPECT_EQ(info->Paper.wWidth, 2100);
  EXPECT_EQ(info->Paper.wLength, 2970);
  // Dots become tenths of a millimetre at 254 to the inch, always from 600 dpi although this
  // record reports 300. The division drops the remainder: 4760 * 254 / 600 is 2015, and the
  // 2884.59 of the A3 width becomes 2884.
  EXPECT_EQ(info->Paper.wPrintWidth, 4760 * 254 / 600);
  EXPECT_EQ(info->Paper.wPrintLength, 6816 * 254 / 600);
  EXPECT_EQ(info->Paper.wPaperID, 9);
  EXPECT_EQ(info->Paper.pszName, Str(10409));
  EXPECT_NE(std::string(info->Paper.pszName), "");
  // The printed paper: A3.
  EXPECT_EQ(info->PhysPaper.wWidth, 2970);
  EXPECT_EQ(info->PhysPaper.wLength, 4200);
  EXPECT_EQ(info->PhysPaper.wPrintWidth, 6814 * 254 / 600);
  EXPECT_EQ(info->PhysPaper.pszName, Str(10408));
  EXPECT_EQ(info->wPagesPerSheet, 4);
  // Only the first of the two zoom values reaches the record. The cases below pass no zoom array
  // and get 0.
  EXPECT_EQ(info->wZoom, 150);
  EXPECT_EQ(info->wResolution, 300);
  EXPECT_EQ(info->wReserved1, 2);
  EXPECT_EQ(info->wReserved2, 2);
  EXPECT_EQ(info->wFuncLevel, 3);
  EXPECT_EQ(info->wModelID, 1);
  EXPECT_EQ(info->wGraphics, 3);
  QVFormDeletePInfo(info);

  // Inputs and the values they are turned into: orientation 0 is recorded as 2, and of the
  // graphics values only 1 gives 3, while 0 and 2 give 0. A page count is kept only with layout on
  // and a count the layout knows.
  struct Case {
    INT orientation, layoutOn, pages, graphics;
    WORD wantOrientation, wantPages, wantGraphics;
  } cases[] = {
      {2, 1, 2, 0, 2, 2, 0},
      {0, 1, 3, 1, 2, 0, 3},  // 3 pages per sheet is no layout
      {1, 0, 4, 2, 1, 0, 0},  // layout off
  };
  for (const Case& c : cases) {
    info = QVFormCreatePInfo(model_, 0, c.orientation, 9, 9, c.layoutOn, c.pages, nullptr, 1, c.graphics);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->wOrientation, c.wantOrientation);
    EXPECT_EQ(info->wPagesPerSheet, c.wantPages);
    EXPECT_EQ(info->wGraphics, c.wantGraphics);
    EXPECT_EQ(info->wZoom, 0);
    EXPECT_EQ(info->wResolution, 600);
    // info is reused by the next pass, so each record is freed before its pointer is overwritten.
    QVFormDeletePInfo(info);
  }
}

TEST_F(FormsInfoTest, PaperWithoutSizesIsTheUserDefinedSize) {
  char name[QV_FORM_NAME_SIZE];
  QVFORMPAPER paper{};
  // The name buffer belongs to the caller. QVFormSetPaper writes through this pointer, so it must
  // be set before the call.
  paper.pszName = name;
  for (INT id : {256, 0, 4}) {  // no resource-513 row / no 515 row
    SCOPED_TRACE(id);
    // Fills the six WORD fields ahead of the name pointer with junk, so the zeros expected below
    // must have been written by the call. A longer fill would overwrite pszName.
    std::memset(&paper, 0xAB, 12);
    ASSERT_EQ(QVFormSetPaper(model_, id, sizeof name, &paper), 1);
    EXPECT_EQ(paper.wWidth, 0);
    EXPECT_EQ(paper.wLength, 0);
    EXPECT_EQ(paper.wPrintWidth, 0);
    EXPECT_EQ(paper.wPrintLength, 0);
    EXPECT_EQ(paper.wPaperID, id);
    EXPECT_EQ(paper.wReserved, 0);
    EXPECT_EQ(std::string(name), Str(10005));
  }
  // The name is cut to the buffer.
  char small[4] = {'x', 'x', 'x', 'x'};
  // The buffer holds no terminator beforehand, so a length of 3 shows that the call cut the name
  // and ended it inside the four bytes.
  paper.pszName = small;
  ASSERT_EQ(QVFormSetPaper(model_, 9, sizeof small, &paper), 1);
  EXPECT_EQ(std::strlen(small), 3u);
}

TEST_F(FormsInfoTest, MissingResourcesAndMemoryFreeEverything) {
  // Without the print area no record can be completed. The call must give null and also free what
  // it had allocated by then, which TearDown checks.
  ASSERT_TRUE(KrtHideResource(module_, QVRES_PRINTAREA, 1));
  EXPECT_EQ(QVFormCreatePInfo(model_, 0, 1, 9, 9, 0, 0, nullptr, 3, 0), nullptr);
  KrtRestoreResources(nullptr);
  // Moves the failing allocation one further on each pass. The result is not checked, since a late
  // n may leave a whole record; what counts is that either outcome can be deleted and leaves no
  // block behind.
  for (LONG n = 1; n <= 6; ++n) {
    KrtGlobalFailAfter(n);
    PQVFORMPINFO info = QVFormCreatePInfo(model_, 0, 1, 9, 9, 0, 0, nullptr, 3, 0);
    // Switched off before the delete, so the failure affects only the creation under test.
    KrtGlobalFailAfter(0);
    QVFormDeletePInfo(info);
  }
  EXPECT_EQ(QVFormCreatePInfo(nullptr, 0, 1, 9, 9, 0, 0, nullptr, 3, 0), nullptr);
  QVFormDeletePInfo(nullptr);
}

TEST_F(FormsInfoTest, WrappersGiveTheirMissingValuesWithoutTheService) {
  // No printer: the driver directory cannot be found, so neither can formsvc.
  LONG handle = 5;
  DWORD number = 0xFFFFFFFFu;
  char path[QV_FORM_PATH_SIZE] = {};
  WORD kind = 0, level = 0;
  // The search claims a find; what it left says no form was named.
  EXPECT_EQ(QVCallSearchForm(nullptr, nullptr, 3, nullptr, 5, &number, path), 1u);
  // A caller must not take the 1 above as a find: the untouched number and the empty path are what
  // tell the two apart.
  EXPECT_FALSE(QVFormSearchNamed(1, number, path));
  EXPECT_EQ(QVCallGetOverlayForm(nullptr, nullptr, "", 5, path), 0);
  EXPECT_EQ(QVCallErrorForm(nullptr, 5, path), 0);
  EXPECT_EQ(QVCallGetFormListNum(nullptr), 0);
  EXPECT_EQ(QVCallGetFormList(nullptr, nullptr, 0, 0, 0, &number, &handle, path), 0);
  EXPECT_EQ(QVCallFormDetailsDlg(nullptr, nullptr, nullptr, 0, 0, "", "", &handle), 0);
  EXPECT_EQ(QVCallCreateFormDlg(nullptr, nullptr, nullptr, 0, "", &handle, &kind, &level), 0);
  // The one wrapper here whose missing value is -1, so a test for zero would not notice that the
  // service was absent.
  EXPECT_EQ(QVCallEntryFormEditDlg(nullptr, nullptr, nullptr, 0, "", &handle), -1);
  EXPECT_EQ(QVCallSetFormConfirm(nullptr, nullptr, nullptr, 0, "", 5, 1), 0);
  EXPECT_EQ(QVCallDriverFormService(nullptr), 0);
  EXPECT_EQ(QVCallSetDevOverlay(nullptr, nullptr, 3, nullptr, 1, 2, nullptr, 7, 2, "", "", &handle), 0);
  // Still the starting value: the wrappers that were given this address leave it alone when the
  // service cannot be reached.
  EXPECT_EQ(handle, 5);
}

TEST_F(FormsInfoTest, WrappersReachTheServiceInTheDriverDirectory) {
  char name[] = "ZARVO KRT-4100 Advanced";
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  // The service keeps its forms in this index between runs. It has to go before the first call, or
  // the counts of 0 and then 1 below would include old forms.
  std::remove((KrtStateDir("formsvc") + "/forms.idx").c_str());

  PQVFORMPINFO info = QVFormCreatePInfo(model_, 0, 1, 9, 9, 0, 0, nullptr, 3, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(QVCallDriverFormService(printer), 1);
  EXPECT_EQ(QVCallGetFormListNum(printer), 0);
  LONG handle = 0;
  // kind starts at a value the dialog must replace, as the check for 0 shows.
  WORD kind = 9, level = 3;
  ASSERT_EQ(QVCallCreateFormDlg(printer, nullptr, info, 0, "", &handle, &kind, &level), 1);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(QVCallGetFormListNum(printer), 1);
  EXPECT_EQ(QVCallSetFormConfirm(printer, nullptr, info, 0, "", handle, 1), 1);

  const WORD levels[] = {1, 2, 3};
  DWORD number = 0;
  char path[QV_FORM_PATH_SIZE] = {};
  // The result is packed: the low two bits hold the outcome, 2 here, and the upper 16 bits the
  // resolution, 600. Comparing the whole value with a plain code would fail.
  const DWORD r = QVCallSearchForm(printer, info, 3, levels, handle, &number, path);
  EXPECT_EQ(r & 3, 2u);
  EXPECT_EQ(r >> 16, 600u);
  EXPECT_GT(number, 65534u);
  EXPECT_NE(std::strstr(path, ".GVX"), nullptr);
  EXPECT_TRUE(QVFormSearchNamed(r, number, path));
  // Not found is 0 through the service.
  EXPECT_EQ(QVCallSearchForm(printer, info, 3, levels, handle + 100, &number, path), 0u);

  // Nothing of the service stays loaded after a call.
  EXPECT_EQ(GetModuleHandleA("formsvc.dll"), nullptr);
  QVFormDeletePInfo(info);
  ClosePrinter(printer);
}

TEST_F(FormsInfoTest, ConfirmAsksTheServiceAboutTheSettingsOverlay) {
  char name[] = "ZARVO KRT-4100 Advanced";
  KrtDeletePrinter(name);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
  std::remove((KrtStateDir("formsvc") + "/forms.idx").c_str());
  // A form made for A4 portrait.
  PQVFORMPINFO info = QVFormCreatePInfo(model_, 0, 1, 9, 9, 0, 0, nullptr, 3, 0);
  ASSERT_NE(info, nullptr);
  LONG handle = 0;
  WORD kind = 0, level = 3;
  ASSERT_EQ(QVCallCreateFormDlg(printer, nullptr, info, 0, "", &handle, &kind, &level), 1);
  QVFormDeletePInfo(info);

  QVDEVMODE351 dm{};
  // The defaults are the base; the fields set after them match the page of the form just made, so
  // each case below differs only by its own row.
  ASSERT_EQ(QVGetDefDevmode(&dm, model_, printer), 1);
  dm.dm.dmPaperSize = 9;
  dm.dm.dmOrientation = 1;
  dm.dwZoomPaper = 9;
  dm.lOverlayHandle = handle;
  dm.wOverlayKind = 1;
  // Kind 1 needs both the orientation and the paper of the form to match, while kind 2 is
  // confirmed on any page. A handle the service lacks is refused even when the page fits.
  struct Case {
    const char* what;
    SHORT orientation, paper;
    LONG handle;
    WORD kind;
    INT result;
  } cases[] = {
      {"printing on the form's page", 1, 9, handle, 1, 1},
      {"printing on another orientation", 2, 9, handle, 1, 0},
      {"printing on another paper", 1, 11, handle, 1, 0},
      {"creating form data on any page", 2, 11, handle, 2, 1},
      {"a form the service does not know", 1, 9, handle + 100, 1, 0},
  };
  for (const Case& c : cases) {
    QVDEVMODE351 d = dm;
    d.dm.dmOrientation = c.orientation;
    d.dm.dmPaperSize = c.paper;
    // The printed paper follows the document paper, so no case mixes two sizes.
    d.dwZoomPaper = static_cast<DWORD>(c.paper);
    d.lOverlayHandle = c.handle;
    d.wOverlayKind = c.kind;
    EXPECT_EQ(QVFormConfirm(nullptr, printer, &d, model_), c.result) << c.what;
  }
  EXPECT_EQ(QVFormConfirm(nullptr, printer, nullptr, model_), 0);
  EXPECT_EQ(QVFormConfirm(nullptr, printer, &dm, nullptr), 0);
  // Without the path of the driver's DLL the service cannot call back:
  // nothing is confirmed.
  const std::string longName(QV_DRIVER_CONFIG_CHARS, 'x');
  // The name alone fills QV_DRIVER_CONFIG_CHARS, before a directory or terminator is added. dm is
  // otherwise the settings confirmed in the first case, so the 0 comes from the path.
  ASSERT_TRUE(KrtSetPrinterDriverFiles(name, 1, "rendr351.dll", "setup351.dll", longName.c_str()));
  EXPECT_EQ(QVFormConfirm(nullptr, printer, &dm, model_), 0);
  ClosePrinter(printer);
  EXPECT_EQ(QVFormConfirm(nullptr, nullptr, &dm, model_), 0);
  // The printer still carries the overlong file name, so it is removed before another test opens
  // it.
  KrtDeletePrinter(name);
}

}  // namespace
