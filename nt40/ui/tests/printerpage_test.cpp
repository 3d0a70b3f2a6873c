// The Printer Setup page on the device sheet, as the spooler opens it: the
// tray list and the paper of each source, the refresh after another page
// changed the sources, the Printer Setting button of the model, and the
// device halftone adjustment the sheet stores at its end.
#include <algorithm>
#include <cstring>
#include <functional>

#include "nt351/ui/common/halftone.h"
#include "nt40/ui/entry40.h"
#include "nt40/ui/prtset40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/module.h"
#include "platform/ui/htui.h"
#include "settings/nt40/qvsvc40.h"

using namespace krtui;

namespace {

// Runs the device property sheet by script and checks its tray page on screen, in the record the
// pages share, and in the registry values left behind. A test may first change the stored property
// record or the model, then calls Sheet with steps whose probes look at the page while it is open,
// and afterwards reads the result through Stored or Value. The tray list, the source name and the
// paper box are three views of one tray entry, so the probes check them together after a pick.
// Administrator rights, module resources and halftone state outlive a sheet, so TearDown puts them
// back.
enum : int { kTrays = 10101, kSourceName = 10103, kPaper = 10105, kPrtSetting = 10106, kHalftone = 10107 };

// A line is the source name, a tab and the paper name, as in "MP Tray", tab, "A4 210 x 297 mm".
std::vector<std::u16string> Lines(HWND page) {
  std::vector<std::u16string> v;
  const LRESULT n = SendDlgItemMessageW(page, kTrays, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char16_t buf[96] = {};
    SendDlgItemMessageW(page, kTrays, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    v.push_back(buf);
  }
  return v;
}

std::u16string Text(HWND page, int id) {
  char16_t buf[96] = {};
  GetDlgItemTextW(page, id, buf, 96);
  return buf;
}

// Returns a marker text when the box has no selection, since CB_GETCURSEL then gives a negative
// index that must not be passed on to CB_GETLBTEXT.
std::u16string SelectedPaper(HWND page) {
  const LRESULT i = SendDlgItemMessageW(page, kPaper, CB_GETCURSEL, 0, 0);
  if (i < 0) return u"<none>";
  char16_t buf[96] = {};
  SendDlgItemMessageW(page, kPaper, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
  return buf;
}

// A probe on the Printer Setup page.
KrtStep OnPage(std::function<void(HWND)> fn) { return OnPageWith(kTrays, std::move(fn)); }

class PrinterPage : public Setup40Host {
 protected:
  void SetUp() override {
    Setup40Host::SetUp();
    QVResetHTUIState();
    Make("KRT Setup", kModel4100);
  }
  void TearDown() override {
    // Undoes what single tests change: one drops the administrator right, another patches the
    // model in the module's resources. Left as they are, both would reach into the next test.
    KrtSpoolerSetAdministrator(TRUE);
    KrtRestoreResources(QVModule40());
    QVResetHTUIState();
    Setup40Host::TearDown();
  }
  // Gives back what PrinterProperties returns: TRUE when the script ends the sheet with OK, FALSE
  // when it ends it with Cancel.
  BOOL Sheet(const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
    return PrinterProperties(nullptr, printer_);
  }
  // The record the sheet starts from, changed and stored.
  void StoreProperty(const std::function<void(QVDEVPROPERTY*)>& patch) {
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    ASSERT_NE(r, nullptr);
    // Copied before FreeUiData, because pProperty belongs to the record being freed. The patched
    // copy is then written to the registry value, where the next sheet picks it up.
    QVDEVPROPERTY p = *r->pProperty;
    FreeUiData(r);
    patch(&p);
    SetValue(QV40_REG_PROPERTY, REG_BINARY, &p, sizeof p);
  }
  QVDEVPROPERTY Stored() {
    QVDEVPROPERTY p{};
    const std::vector<BYTE> v = Value(QV40_REG_PROPERTY);
    EXPECT_EQ(v.size(), sizeof p);
    // A value of another size fails the check above and is not copied, so the caller gets a zeroed
    // record instead of a partly filled one.
    if (v.size() == sizeof p) std::memcpy(&p, v.data(), sizeof p);
    return p;
  }
};

TEST_F(PrinterPage, APaperChosenForASourceGoesIntoItsTrayEntryAndTheList) {
  // The model default: the manual feed without paper, the MP tray (the
  // default source) with A4.
  const std::vector<std::u16string> start = {u"Manual Feed\tNo Assignment", u"MP Tray\tA4 210 x 297 mm"};
  ASSERT_TRUE(Sheet({OnPage([&](HWND page) {
                       EXPECT_EQ(Lines(page), start);
                       EXPECT_EQ(SendDlgItemMessageW(page, kTrays, LB_GETCURSEL, 0, 0), 1);
                       EXPECT_EQ(Text(page, kSourceName), u"MP Tray");
                       EXPECT_EQ(SelectedPaper(page), u"A4 210 x 297 mm");
                       EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, kPrtSetting)));
                     }),
                     Pick(kPaper, 0), OnPage([&](HWND page) {
                       EXPECT_EQ(Lines(page)[1], u"MP Tray\tNo Assignment");
                       EXPECT_EQ(SendDlgItemMessageW(page, kTrays, LB_GETCURSEL, 0, 0), 1);
                     }),
                     Select(kTrays, 0), OnPage([&](HWND page) {
                       EXPECT_EQ(Text(page, kSourceName), u"Manual Feed");
                       EXPECT_EQ(SelectedPaper(page), u"No Assignment");
                     }),
                     Pick(kPaper, u"B5 182 x 257 mm"), OnPage([&](HWND page) {
                       EXPECT_EQ(Lines(page)[0], u"Manual Feed\tB5 182 x 257 mm");
                       EXPECT_EQ(SendDlgItemMessageW(page, kTrays, LB_GETCURSEL, 0, 0), 0);
                     }),
                     Click(IDOK)}));
  const QVDEVPROPERTY p = Stored();
  // Tray lines and entries run in the same order: entry 0 is the manual feed, now with B5 as form
  // 13, and entry 1 is the MP tray, whose cleared paper is stored as form 0 together with the "No
  // Assignment" text.
  EXPECT_EQ(p.sources[0].wFormId, 13);
  EXPECT_EQ(std::u16string(p.sources[0].szFormName), u"B5 182 x 257 mm");
  EXPECT_EQ(p.sources[1].wFormId, 0);
  EXPECT_EQ(std::u16string(p.sources[1].szFormName), u"No Assignment");
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
}

TEST_F(PrinterPage, NoTrayEntriesAutomaticSelectionAndANewCassetteLine) {
  // Zero entries: nothing listed or selected, and a paper picked without a
  // selected line changes no entry.
  StoreProperty([](QVDEVPROPERTY* p) {
    std::memset(p->sources, 0, sizeof p->sources);
    p->sourceEntryCount = 0;
  });
  ASSERT_TRUE(Sheet({OnPage([](HWND page) {
                       EXPECT_TRUE(Lines(page).empty());
                       EXPECT_EQ(Text(page, kSourceName), u"");
                       EXPECT_EQ(SelectedPaper(page), u"<none>");
                     }),
                     Pick(kPaper, 1), Click(IDOK)}));
  EXPECT_EQ(Stored().sourceEntryCount, 0);
  // Looks at all slots of the array, not just the counted ones, so a paper written past a count of
  // zero would show up too.
  for (const QVPROPSOURCE& e : Stored().sources) EXPECT_EQ(e.wSource, 0);

  // Automatic selection shows entry 0 whatever source it holds; another
  // page adding a tray entry shows it as a new line on return.
  KrtDeletePrinter("KRT Setup");
  // Deleting and remaking the printer gets rid of the empty tray record stored above, so the sheet
  // starts from the model default again.
  Make("KRT Setup", kModel4100);
  size_t lines = 0;
  ASSERT_TRUE(Sheet({Select(kTrays, 1), OnPage([&](HWND page) {
                       PQVUIDATA r = QVPageRecord(page);
                       QVShowCurrentSetting(page, r, QV40_SOURCE_AUTO, 7);
                       EXPECT_EQ(SendDlgItemMessageW(page, kTrays, LB_GETCURSEL, 0, 0), 0);
                       lines = Lines(page).size();
                       // What the Option Equipment page does for a new cassette.
                       const QVSOURCE40* cassette = QV40ModelSource(r->pModel, TRUE, 0);
                       ASSERT_NE(cassette, nullptr);
                       // The new entry goes into the first free slot and the count grows with it:
                       // from the default two entries, sources[2] is filled and the count becomes
                       // 3.
                       QVPROPSOURCE& e = r->pProperty->sources[r->pProperty->sourceEntryCount++];
                       e.wSource = cassette->wSource;
                       e.wFormId = 0;
                       // The size of the literal includes its terminator, 14 characters or 28
                       // bytes, so the name is properly ended in the record.
                       std::memcpy(e.szFormName, u"No Assignment", sizeof u"No Assignment");
                       // Marks the tray page as out of date. The script then goes to page 1 and
                       // back to 0, and the page rebuilds its list on return and clears the bit.
                       r->wDevRefreshBits |= QV_DEVREFRESH_PRINTER;
                     }),
                     Pick(KRT_SHEET_PAGE_LIST, 1), Pick(KRT_SHEET_PAGE_LIST, 0), OnPage([&](HWND page) {
                       const std::vector<std::u16string> now = Lines(page);
                       ASSERT_EQ(now.size(), lines + 1);
                       // Compares the part from the tab on, so the check does not depend on the
                       // cassette's name.
                       EXPECT_EQ(now.back().substr(now.back().find(u'\t')), u"\tNo Assignment");
                       EXPECT_EQ(SendDlgItemMessageW(page, kTrays, LB_GETCURSEL, 0, 0), 0);
                       EXPECT_EQ(QVPageRecord(page)->wDevRefreshBits & QV_DEVREFRESH_PRINTER, 0);
                     }),
                     Click(IDCANCEL)}) == FALSE);
}

TEST_F(PrinterPage, ThePrinterSettingButtonFollowsTheModelsDialogKind) {
  // Cancel closes the dialog the button opened, and OK then closes the sheet itself.
  ASSERT_TRUE(Sheet({Click(kPrtSetting), Click(IDCANCEL), Click(IDOK)}));
  std::vector<int> shown;
  for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::DialogShown)) shown.push_back(e.id);
  EXPECT_NE(std::find(shown.begin(), shown.end(), QV_DLG_PRTSETTING2 + 1000), shown.end());

  ReplaceModel([](QVMODELINFO40* m) { m->wPanelKind = 0; });
  // With panel kind 0 the button does not exist on the page at all, so the probe looks for a null
  // handle, not for a hidden window.
  ASSERT_TRUE(Sheet({OnPage([](HWND page) { EXPECT_EQ(GetDlgItem(page, kPrtSetting), nullptr); }), Click(IDOK)}));
}

TEST_F(PrinterPage, AConfirmedHalftoneEditIsStoredWhenTheSheetEnds) {
  // The value must be absent beforehand; otherwise the bytes read below could stem from an earlier
  // run.
  ASSERT_TRUE(Value(u"QVCurDevHTInfo").empty());
  // The first OK confirms the halftone dialog, the second ends the sheet, which is when the value
  // is written.
  ASSERT_TRUE(Sheet({Click(kHalftone), Type(KRT_HTUI_FIELD(1), u"9"), Click(IDOK), Click(IDOK)}));
  const std::vector<BYTE> stored = Value(u"QVCurDevHTInfo");
  ASSERT_EQ(stored.size(), sizeof(DEVHTINFO));
  DWORD pattern = 0;
  // The number typed into field 1 is found as a DWORD at byte 4 of the stored data. The size check
  // above makes that read valid, and memcpy avoids any question of alignment.
  std::memcpy(&pattern, stored.data() + 4, 4);
  EXPECT_EQ(pattern, 9u);

  // Without permission the paper list and the halftone button are off.
  Make("KRT Setup user", kModel4100, false);
  KrtSpoolerSetAdministrator(FALSE);
  Sheet({OnPage([](HWND page) {
           EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kPaper)));
           EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kHalftone)));
           // The tray list stays enabled, so a user without permission can still go through the
           // sources and see their papers.
           EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kTrays)));
         }),
         Click(IDOK)});
}

}  // namespace
