// Device record made in-process: which devmode wins, the page geometry of
// layouts and user forms, and the set-up helpers of the device description.
#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/layout.h"
#include "nt351/render/devcaps.h"
#include "nt351/render/tests/fixture.h"
#include "settings/userforms.h"

namespace {

using qvtest::Device;
using qvtest::Printer;

TEST(DeviceRecord, ForeignModelDevmodeIsMergedIntoTheSavedOne) {
  Printer printer(1, " saved");
  // The printer's saved devmode prints in raster mode on A5.
  QVDEVMODE351 saved = qvtest::DefaultDevmode(1, printer.h);
  saved.dwGraphicsMode = 1;
  saved.dm.dmPaperSize = 11;
  DWORD needed = 0;
  GetPrinterW(printer.h, 2, nullptr, 0, &needed);
  std::string buf(needed, '\0');
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  ASSERT_TRUE(GetPrinterW(printer.h, 2, reinterpret_cast<LPBYTE>(info), needed, &needed));
  info->pDevMode = &saved.dm;
  ASSERT_TRUE(SetPrinterW(printer.h, 2, reinterpret_cast<LPBYTE>(info), 0));

  // The caller's devmode names the other model: its public part (landscape)
  // is taken, its private part (vector mode) is not.
  QVDEVMODE351 caller = qvtest::DefaultDevmode(2, printer.h);
  caller.dm.dmOrientation = 2;
  caller.dm.dmPaperSize = 11;
  caller.dwGraphicsMode = 0;
  Device dev(printer, 1, &caller);
  ASSERT_NE(dev.pdev, nullptr) << GetLastError();
  EXPECT_EQ(dev.pdev->caps.modelId, 1);
  EXPECT_EQ(dev.pdev->job.rasterMode, 1);
  EXPECT_EQ(dev.pdev->page.orientation, 2);
  EXPECT_EQ(dev.pdev->page.paperId, 11);
  EXPECT_EQ(dev.pdev->page.printWidth, 4760);  // A5 landscape: 4760 x 3296
  EXPECT_EQ(dev.pdev->page.printHeight, 3296);
}

TEST(DeviceRecord, OlderLayoutOfTheCallerIsConvertedAndUsed) {
  Printer printer(1, " older");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
  dm.dwGraphicsMode = 1;
  dm.dm.dmPaperSize = 11;
  // The same record with a public part of 212 bytes.
  std::vector<BYTE> wide(212 + QV_DEVMODE_EXTRA, 0);
  std::memcpy(wide.data(), &dm, QV_DEVMODE_PUBLIC);
  std::memcpy(wide.data() + 212, reinterpret_cast<const BYTE*>(&dm) + QV_DEVMODE_PUBLIC, QV_DEVMODE_EXTRA);
  reinterpret_cast<DEVMODEW*>(wide.data())->dmSize = 212;
  Device dev(printer, 1, reinterpret_cast<const QVDEVMODE351*>(wide.data()));
  ASSERT_NE(dev.pdev, nullptr) << GetLastError();
  EXPECT_EQ(dev.pdev->job.rasterMode, 1);
  EXPECT_EQ(dev.pdev->page.paperId, 11);
}

TEST(DeviceRecord, LayoutScalesThePageByTheLayoutPower) {
  Printer printer(1, " layout");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
  Device one(printer, 1, &dm);
  ASSERT_NE(one.pdev, nullptr);
  dm.dwLayout = 1;
  dm.dwPagesPerSheet = 2;
  Device two(printer, 1, &dm);
  ASSERT_NE(two.pdev, nullptr) << GetLastError();
  INT p = QVGetUpPower(&two.pdev->page, &two.pdev->job);
  EXPECT_EQ(p, 67);  // A4 2-up: (2770 - 200) * 50 / 1900
  EXPECT_EQ(two.pdev->page.printWidth, one.pdev->page.printWidth * p / 100);
  EXPECT_EQ(two.pdev->page.printHeight, one.pdev->page.printHeight * p / 100);
  EXPECT_EQ(two.pdev->page.physWidth, one.pdev->page.physWidth * p / 100);
  EXPECT_EQ(static_cast<LONG>(two.gdi.ulLogPixelsX), 600 * p / 100);
  // The second page of the sheet goes into the second cell.
  two.pdev->job.upPosition = 2;
  POINTL org = QVGetUpOrg(&two.pdev->page, &two.pdev->job);
  EXPECT_EQ(org.x, 100);
  EXPECT_EQ(org.y, 0);
}

TEST(DeviceRecord, UserFormWithoutStandardPaperIsNotCapped) {
  Printer printer(1, " form");
  // Its own set-up: the resource module, and the form added afresh and
  // removed again whatever the outcome, so the test runs alone and repeated.
  qvtest::EnsureModule();
  FORM_INFO_1A form{FORM_USER, const_cast<LPSTR>("Test 150x200"), {150000, 200000}, {0, 0, 150000, 200000}};
  DeleteFormA(printer.h, form.pName);
  ASSERT_TRUE(AddFormA(printer.h, 1, reinterpret_cast<LPBYTE>(&form)));
  struct RemoveForm {
    HANDLE h;
    LPSTR name;
    ~RemoveForm() { DeleteFormA(h, name); }
  } remove{printer.h, form.pName};
  auto* model = static_cast<PQVMODELINFO>(QVGetResource(1, QVRES_MODELINFO));
  INT count = 0;
  PQVFORMENTRY forms = QVGetFormBase(printer.h, model, &count);
  ASSERT_NE(forms, nullptr);
  WORD id = 0;
  QVFORMENTRY entry{};
  for (INT i = 0; i < count; ++i)
    if (std::strcmp(forms[i].szName, "Test 150x200") == 0) entry = forms[i];
  id = entry.wFormID;
  GlobalFree(forms);
  GlobalFree(model);
  ASSERT_NE(id, 0);
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
  dm.dm.dmPaperSize = static_cast<SHORT>(id);
  Device dev(printer, 1, &dm);
  ASSERT_NE(dev.pdev, nullptr) << GetLastError();
  // The form's own printable area in dots; no standard paper caps it.
  EXPECT_EQ(entry.wStdPaper, 256);
  EXPECT_EQ(dev.pdev->page.printWidth, static_cast<LONG>(600 * (entry.dwRight - entry.dwLeft) / 254));
  EXPECT_EQ(dev.pdev->page.printHeight, static_cast<LONG>(600 * (entry.dwBottom - entry.dwTop) / 254));
  EXPECT_GT(dev.pdev->page.printWidth, 3300);  // wider than a capped A5-like area
  EXPECT_EQ(dev.pdev->page.orgX, std::max<LONG>(100, static_cast<LONG>(600 * entry.dwLeft / 254)));
  EXPECT_EQ(dev.pdev->page.physWidth, 600 * 1500 / 254);
  // The record prints on the form's standard id: the user size.
  EXPECT_EQ(dev.pdev->page.paperId, 256);
}

TEST(DeviceCaps, SourceFollowsThePaperInTheTrays) {
  QVDEVMODE351 dm{};
  dm.dm.dmDefaultSource = 1;
  dm.dwTrayCount = 3;
  dm.TrayPaper[0] = {1, 1};  // the default tray holds Letter
  dm.TrayPaper[1] = {2, 5};
  dm.TrayPaper[2] = {3, 9};
  EXPECT_EQ(QVChangeSource(&dm, 9, nullptr), 3);  // first tray holding A4
  EXPECT_EQ(QVChangeSource(&dm, 1, nullptr), 1);  // the default holds it
  EXPECT_EQ(QVChangeSource(&dm, 11, nullptr), 1);  // first tray with any paper
  dm.TrayPaper[0].wPaper = 0;
  EXPECT_EQ(QVChangeSource(&dm, 11, nullptr), 2);
  dm.dwTrayCount = 1000;  // a damaged count reads only the table
  EXPECT_EQ(QVChangeSource(&dm, 9, nullptr), 3);
}

TEST(DeviceCaps, GeometryHelpers) {
  EXPECT_EQ(QVHypot(3, 4), 5);
  EXPECT_EQ(QVHypot(1, 1), 2);
  EXPECT_EQ(QVHypot(0, -7), 7);
  EXPECT_EQ(QVHypot(600, 300), 671);
  EXPECT_EQ(PickDefaultHTPatSize(600, 600, FALSE), 7u);
  EXPECT_EQ(PickDefaultHTPatSize(300, 600, FALSE), 5u);
  EXPECT_EQ(PickDefaultHTPatSize(150, 150, FALSE), 3u);
  EXPECT_EQ(PickDefaultHTPatSize(2400, 2400, TRUE), 13u);
}

TEST(DeviceCaps, MissingPaperStringFailsTheSetUpAfterSendingTheRest) {
  Printer printer(1, " nostr");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
  Device dev(printer, 1, &dm);
  ASSERT_NE(dev.pdev, nullptr);
  dev.pdev->chnl.jobId = static_cast<LONG>(printer.StartJob());
  dev.pdev->page.outPaperId = 2;  // no paper string
  EXPECT_EQ(QVPageSetUp(QVDevice(dev.pdev), 1), 0);
  QVTermJob(QVDevice(dev.pdev));
  std::string out = printer.EndJob();
  EXPECT_NE(out.find(" PS= WIDEA4=OFF"), std::string::npos);
  EXPECT_NE(out.find("\x1d" "epsE\x1d" "0poE"), std::string::npos);
  EXPECT_NE(out.find("\x1d" "1pmP"), std::string::npos);
}

TEST(DeviceCaps, ManualFeedCommandsAroundTheFirstSheet) {
  Printer printer(2, " manual");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(2, printer.h);
  Device dev(printer, 2, &dm);
  ASSERT_NE(dev.pdev, nullptr);
  dev.pdev->chnl.jobId = static_cast<LONG>(printer.StartJob());
  dev.pdev->job.manualFeedFlags = 3;
  dev.pdev->job.pageCount = 1;
  OutputManualFeed(QVDevice(dev.pdev), 1, 1, 0);  // page start
  OutputManualFeed(QVDevice(dev.pdev), 0, 1, 2);  // page end, no duplex: page a
  dev.pdev->job.duplexOn = 1;
  OutputManualFeed(QVDevice(dev.pdev), 0, 1, 2);  // duplex: waits for page b
  dev.pdev->job.pageCount = 2;
  OutputManualFeed(QVDevice(dev.pdev), 0, 1, 2);
  QVFlushChnl(&dev.pdev->chnl);
  EXPECT_EQ(printer.EndJob(), "\x1d" "1mfO\x1d" "0mfO\x1d" "0mfO");
}

}  // namespace

namespace {

// Out-of-range values in a devmode of the current layout are brought into
// range by validation or refused; they never reach the arithmetic raw.
TEST(DeviceRecord, DamagedDevmodeFieldsAreSafe) {
  Printer printer(1, " damaged");
  const QVDEVMODE351 base = qvtest::DefaultDevmode(1, printer.h);
  const std::function<void(QVDEVMODE351&)> damage[] = {
      [](QVDEVMODE351& d) { d.dm.dmOrientation = 7; },
      [](QVDEVMODE351& d) { d.dm.dmPaperSize = -5; },
      [](QVDEVMODE351& d) { d.dm.dmPaperSize = 30000; },
      [](QVDEVMODE351& d) { d.dm.dmPaperSize = 400; },  // a user form that does not exist
      [](QVDEVMODE351& d) { d.dm.dmDefaultSource = 99; },
      [](QVDEVMODE351& d) { d.dm.dmPrintQuality = 12; },
      [](QVDEVMODE351& d) {
        d.dwZoomMode = 2;
        d.wZoomX = 0;
        d.wZoomY = 0;
      },
      [](QVDEVMODE351& d) {
        d.dwLayout = 1;
        d.dwPagesPerSheet = 7;
        d.dwLayoutOrder = 9;
      },
      [](QVDEVMODE351& d) { d.lFontCardCount = 1000; },
      [](QVDEVMODE351& d) { d.dwTrayCount = 1000; },
      [](QVDEVMODE351& d) {
        d.dm.dmPaperSize = 256;
        d.dwUserWidth = 0xFFFFFFFF;
        d.dwUserLength = 0;
      },
      [](QVDEVMODE351& d) { d.dwZoom = 1; d.dwZoomPaper = 0xFFFF; },
  };
  int made = 0;
  for (size_t i = 0; i < sizeof damage / sizeof *damage; ++i) {
    SCOPED_TRACE(i);
    QVDEVMODE351 dm = base;
    damage[i](dm);
    Device dev(printer, 1, &dm);
    if (dev.pdev == nullptr) continue;
    ++made;
    EXPECT_GT(dev.pdev->page.printWidth, 0);
    EXPECT_GT(dev.pdev->page.printHeight, 0);
    EXPECT_GT(dev.pdev->page.zoomX, 0);
    EXPECT_LE(dev.pdev->job.fontCardCount, QV_MAX_FONT_CARDS);
    dev.pdev->chnl.jobId = static_cast<LONG>(printer.StartJob());
    QVPageSetUp(QVDevice(dev.pdev), 1);
    QVPageSetUp(QVDevice(dev.pdev), 0);
    QVTermJob(QVDevice(dev.pdev));
    EXPECT_FALSE(printer.EndJob().empty());
  }
  EXPECT_GT(made, 0);
}

}  // namespace
