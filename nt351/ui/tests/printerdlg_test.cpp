// The printer dialog through PrinterProperties of the loaded DLL, played by
// scripts: the paper of each source, the sources an installed option adds,
// the papers offered, who may close the dialog, and the printer-setting
// dialog opened from it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace krtui;

enum : INT { kSources = 10101, kSourceName = 10103, kPaper = 10105, kPrinterSetting = 10106 };

const char16_t kA4[] = u"A4 210 x 297 mm";
const char16_t kB5[] = u"B5 182 x 257 mm";
const char16_t kA5[] = u"A5 148 x 210 mm";

// Reads a whole list box; in the source list a tab parts the source from its paper. LB_GETTEXT
// takes no buffer size, so a line must fit in 159 characters and the terminator. An error count of
// -1 gives an empty result.
std::vector<std::u16string> Lines(HWND dlg, INT id) {
  std::vector<std::u16string> v;
  const LRESULT n = SendDlgItemMessageW(dlg, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char16_t buf[160] = {};
    SendDlgItemMessageW(dlg, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    v.push_back(buf);
  }
  return v;
}

std::u16string Text(HWND dlg, INT id) {
  char16_t buf[160] = {};
  GetDlgItemTextW(dlg, id, buf, 160);
  return buf;
}

std::u16string Selected(HWND dlg, INT id) {
  const LRESULT i = SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0);
  return i < 0 ? u"<none>" : ItemText(dlg, id, static_cast<INT>(i));
}

class PrinterDialog : public Setup351Host {
 protected:
  // The tests pick and compare list items by their English texts, so the language must be set
  // before a dialog opens.
  void SetUp() override {
    Setup351Host::SetUp();
    setenv("KRT_LANG", "en", 1);
  }
  // Events of earlier runs are dropped first, so what a test reads afterwards comes from this
  // script alone. Without a handle of its own, a test gets the fixture's printer.
  BOOL Run(const std::vector<KrtStep>& steps, HANDLE printer = nullptr) {
    KrtUiReset();
    KrtSetScript(steps);
    return TheDll().printerProps(nullptr, printer != nullptr ? printer : printer_);
  }
  // The stored "QVDeviceMode", read through a fresh handle.
  bool Stored(QVDEVMODE351* dm) {
    const std::vector<BYTE> v = Value(QV_REG_DEVMODE);
    // A missing value and one of another size both give false, which also keeps the copy below
    // within the record.
    if (v.size() != sizeof *dm) return false;
    std::memcpy(dm, v.data(), sizeof *dm);
    return true;
  }
  // The model default, as the first use stores it, with changes.
  void Store(const DevPatch& patch) {
    // A patch states only what differs from the model's default, as it is applied last. If the
    // ASSERT fails it leaves this helper, not the test that called it.
    QVDEVMODE351 dm{};
    auto* model = static_cast<QVMODELINFO*>(QVGetResource(QV_MODEL_KRT4100, QVRES_MODELINFO));
    ASSERT_EQ(QVGetDefDevmode(&dm, model, printer_), 1);
    GlobalFree(model);
    patch(&dm);
    SetValue(QV_REG_DEVMODE, &dm, sizeof dm);
  }
};

// Two sources get a paper in one session. OK must store both pairs in the same table and make the
// source selected last the default, hence 3, Manual Feed, at the end.
TEST_F(PrinterDialog, AnAdministratorSetsThePaperOfEachSourceAndOKStoresTheTrayTable) {
  ASSERT_TRUE(Run({Probe([](HWND d) {
                     EXPECT_EQ(Lines(d, kSources), (std::vector<std::u16string>{u"MP Tray\tNo paper",
                                                                                u"Manual Feed\tNo paper"}));
                     // Automatic selection stands for the first standard source.
                     EXPECT_EQ(Text(d, kSourceName), u"MP Tray");
                     EXPECT_EQ(SendDlgItemMessageW(d, kSources, LB_GETCURSEL, 0, 0), 0);
                     const std::vector<std::u16string> papers = Items(d, kPaper);
                     ASSERT_EQ(papers.size(), 20u);  // no paper, the 17 standard papers, the form item, the user size
                     EXPECT_EQ(papers.front(), u"No paper");
                     EXPECT_EQ(papers[18], u"System Registered Form...");
                     EXPECT_EQ(papers[19], u"User Defined Size");
                     for (const char16_t* big : {u"B4 257 x 364 mm", u"A3 297 x 420 mm", u"A2 420 x 594 mm"})
                       EXPECT_EQ(std::count(papers.begin(), papers.end(), big), 0);
                     EXPECT_EQ(Selected(d, kPaper), u"No paper");
                     EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kPrinterSetting)));
                   }),
                   Pick(kPaper, kA4), Select(kSources, 1), Pick(kPaper, kB5), Probe([](HWND d) {
                     EXPECT_EQ(Lines(d, kSources), (std::vector<std::u16string>{u"MP Tray\tA4 210 x 297 mm",
                                                                                u"Manual Feed\tB5 182 x 257 mm"}));
                     EXPECT_EQ(Text(d, kSourceName), u"Manual Feed");
                   }),
                   Click(IDOK)}));
  EXPECT_TRUE(MessagesShown().empty());
  QVDEVMODE351 dm{};
  ASSERT_TRUE(Stored(&dm));
  // Low byte first: a count of 4, then pairs of source and paper. Source 1, the MP Tray, has 9
  // (A4), source 7 has 0, source 3, Manual Feed, has 13 (B5), and source 2 has 0. The initialiser
  // zeroes the other 24 bytes, so the six unused pairs must be empty too.
  const BYTE want[44] = {4, 0, 0, 0, 1, 0, 9, 0, 7, 0, 0, 0, 3, 0, 13, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(&dm) + 404, want, sizeof want), 0);
  EXPECT_EQ(dm.dm.dmDefaultSource, 3);
}

// The first script in order: OK is refused, Cancel is refused, and once A4 is picked Cancel is
// still refused, because the dialog opened without a paper; the last OK closes it. That makes
// three messages, each with its Answer in the script.
TEST_F(PrinterDialog, WhoMayCloseTheDialogWithoutAPaper) {
  // An administrator with no paper anywhere is held at OK, and at Cancel
  // while that was so when the dialog opened.
  ASSERT_TRUE(Run({Click(IDOK), Answer(IDOK), Click(IDCANCEL), Answer(IDOK), Pick(kPaper, kA4), Click(IDCANCEL),
                   Answer(IDOK), Click(IDOK)}));
  EXPECT_EQ(MessagesShown(), (std::vector<UINT>{10209, 10209, 10209}));
  QVDEVMODE351 dm{};
  ASSERT_TRUE(Stored(&dm));
  EXPECT_EQ(dm.TrayPaper[0].wPaper, 9);

  // A user on first use cannot set a paper, and closes either way; nothing
  // is stored.
  for (INT close : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(close);
    // The part above stored A4 for this printer. Deleting it makes each pass a first use again,
    // and Open(false) then opens it as an ordinary user.
    KrtDeletePrinter(kPrinter4100);
    Open(false);
    ASSERT_TRUE(Run({Probe([](HWND d) {
                       EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kPaper)));
                       EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kPrinterSetting)));
                       EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kSources)));
                     }),
                     Select(kSources, 1), Probe([](HWND d) {
                       EXPECT_EQ(Text(d, kSourceName), u"Manual Feed");
                       EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kPaper)));
                     }),
                     Click(close)}));
    EXPECT_TRUE(MessagesShown().empty());
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ForcedEnd).empty());
    // Reopened as administrator to look at the value, which must be empty although one of the two
    // passes ended with OK.
    Open(true);
    EXPECT_TRUE(Value(QV_REG_DEVMODE).empty());
  }
}

TEST_F(PrinterDialog, AnInstalledLowerCassetteGetsItsLineAndTheFormItemIsNoNoPaper) {
  // Source 2 is the lower cassette, and counting it as installed gives it a line. Its pair is in
  // slot 3, as the table runs 1, 7, 3, 2, and holds paper 11, A5. Slot 0 is the MP Tray with 9,
  // A4.
  Store([](QVDEVMODE351* dm) {
    dm->lOptSourceCount = 1;
    dm->dwOptSources[0] = 2;
    dm->TrayPaper[0].wPaper = 9;
    dm->TrayPaper[3].wPaper = 11;
  });
  ASSERT_TRUE(Run({Probe([](HWND d) {
                     EXPECT_EQ(Lines(d, kSources),
                               (std::vector<std::u16string>{u"MP Tray\tA4 210 x 297 mm", u"Manual Feed\tNo paper",
                                                            u"Lower Cassette\tA5 148 x 210 mm"}));
                     EXPECT_EQ(Selected(d, kPaper), kA4);
                   }),
                   Select(kSources, 2), Probe([](HWND d) {
                     EXPECT_EQ(Text(d, kSourceName), u"Lower Cassette");
                     EXPECT_EQ(Selected(d, kPaper), kA5);
                   }),
                   // The form item carries 0 like "No paper", but opens the
                   // system form dialog; its Cancel leaves the paper and
                   // reselects it.
                   Select(kSources, 0), Pick(kPaper, u"System Registered Form..."), Click(IDCANCEL),
                   Probe([](HWND d) {
                     EXPECT_EQ(RecordOf(d)->pdm->TrayPaper[0].wPaper, 9);
                     EXPECT_EQ(Selected(d, kPaper), kA4);
                   }),
                   Pick(kPaper, u"No paper"), Probe([](HWND d) {
                     EXPECT_EQ(RecordOf(d)->pdm->TrayPaper[0].wPaper, 0);
                     // The MP Tray is the current source at this point, so "No paper" clears the
                     // record's own paper size along with the pair.
                     EXPECT_EQ(RecordOf(d)->pdm->dm.dmPaperSize, 0);
                     EXPECT_EQ(Lines(d, kSources)[0], u"MP Tray\tNo paper");
                   }),
                   Select(kSources, 2), Click(QV_ID_HELP), Probe([](HWND d) {
                     // Text on the light-grey brush; buttons opaque in the button face.
                     HDC dc = GetDC(d);
                     const auto grey = reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
                     EXPECT_EQ(SendMessageW(d, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), 0), grey);
                     EXPECT_EQ(GetBkMode(dc), OPAQUE);
                     EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
                     EXPECT_EQ(SendMessageW(d, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0), grey);
                     EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
                     ReleaseDC(d, dc);
                   }),
                   Click(IDOK)}));
  const std::vector<KrtEvent> help = KrtUiEventsOf(KrtEventKind::Help);
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help[0].result, QV_HELP_PRINTER);
  // OK raises no message although the MP Tray is without paper by now: A5 in the lower cassette is
  // enough.
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::MessageBox).empty());
  // The printer dialog and the system form dialog.
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::DialogShown).size(), 2u);
  QVDEVMODE351 dm{};
  ASSERT_TRUE(Stored(&dm));
  EXPECT_EQ(dm.dm.dmDefaultSource, 2);
  EXPECT_EQ(dm.TrayPaper[0].wPaper, 0);
  EXPECT_EQ(dm.TrayPaper[3].wSource, 2);
  EXPECT_EQ(dm.TrayPaper[3].wPaper, 11);
}

TEST_F(PrinterDialog, EquipmentThatTakesAwayTheCurrentSourceMakesTheNewDefaultCurrent) {
  // The lower cassette is the current source; the equipment dialog takes
  // it away.
  Store([](QVDEVMODE351* dm) {
    dm->lOptSourceCount = 1;
    dm->dwOptSources[0] = 2;
    dm->TrayPaper[0].wPaper = 9;
    dm->TrayPaper[3].wPaper = 11;
  });
  // The first OK in this script closes the equipment dialog opened by 10107, the second the
  // printer dialog.
  ASSERT_TRUE(Run({Select(kSources, 2), Probe([](HWND d) { EXPECT_EQ(RecordOf(d)->pdm->dm.dmDefaultSource, 2); }),
                   Click(10107), Toggle(10309, 1), Click(IDOK), Probe([](HWND d) {
                     // With source 2 gone the record falls back to 7, the automatic selection.
                     // That has no line of its own and is shown as the first standard source, the
                     // MP Tray, with its A4.
                     EXPECT_EQ(Text(d, kSourceName), u"MP Tray");
                     EXPECT_EQ(Selected(d, kPaper), kA4);
                     EXPECT_EQ(Lines(d, kSources), (std::vector<std::u16string>{u"MP Tray\tA4 210 x 297 mm",
                                                                                u"Manual Feed\tNo paper"}));
                     EXPECT_EQ(SendDlgItemMessageW(d, kSources, LB_GETCURSEL, 0, 0), 0);
                   }),
                   Click(IDOK)}));
  EXPECT_TRUE(MessagesShown().empty());
  QVDEVMODE351 dm{};
  ASSERT_TRUE(Stored(&dm));
  EXPECT_EQ(dm.dm.dmDefaultSource, 7);  // the model's default, automatic selection
  // The slot keeps its source number and loses only the paper, so the order of the table stays the
  // same when equipment is removed.
  EXPECT_EQ(dm.TrayPaper[3].wSource, 2);
  EXPECT_EQ(dm.TrayPaper[3].wPaper, 0);
}

// The system form dialog from the printer dialog: a probe spoils its copy
// but for the fields it owns; OK puts 257 + the form's index into the
// current source's pair and takes the form's paper fields and the enable
// switch, nothing else.
TEST_F(PrinterDialog, SystemFormOKPutsTheFormIntoTheSourcesPair) {
  constexpr BYTE kPattern = 0xA5;
  constexpr INT kFormList = 10200, kEnable = 10202;
  std::vector<BYTE> before, after;
  std::u16string form;
  DWORD enabled = 2;
  // The first snapshot is taken after A4 is picked, so that this choice isn't counted among the
  // changes made by the form dialog.
  ASSERT_TRUE(Run({Pick(kPaper, kA4), Probe([&](HWND d) { before = DevBytes(*RecordOf(d)->pdm); }),
                   Pick(kPaper, u"System Registered Form..."), Probe([&](HWND d) {
                     EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kEnable)));
                     enabled = RecordOf(d)->pdm->dwUserForms;
                     EXPECT_EQ(IsDlgButtonChecked(d, kEnable) == BST_CHECKED, enabled != 0);
                     // The script picks index 2 next, which needs at least three forms.
                     EXPECT_GE(SendDlgItemMessageW(d, kFormList, CB_GETCOUNT, 0, 0), 3);
                   }),
                   Pick(kFormList, 2), Click(kEnable), Probe([&](HWND d) {
                     form = Selected(d, kFormList);
                     QVDEVMODE351* pdm = RecordOf(d)->pdm;
                     const QVDEVMODE351 keep = *pdm;
                     // The form dialog works on its own copy of the record. All but its own fields
                     // are spoiled here, so if OK took back anything more, 0xA5 would turn up in
                     // the second snapshot.
                     std::memset(pdm, kPattern, sizeof *pdm);
                     pdm->dm.dmPaperSize = keep.dm.dmPaperSize;
                     pdm->dm.dmPaperWidth = keep.dm.dmPaperWidth;
                     pdm->dm.dmPaperLength = keep.dm.dmPaperLength;
                     pdm->dwUserForms = keep.dwUserForms;
                     std::memcpy(pdm->dm.dmFormName, keep.dm.dmFormName, sizeof keep.dm.dmFormName);
                   }),
                   Click(IDOK), Probe([&](HWND d) {
                     after = DevBytes(*RecordOf(d)->pdm);
                     EXPECT_EQ(Lines(d, kSources)[0], u"MP Tray\tSystem Registered Form...");
                   }),
                   Click(IDOK)}));
  EXPECT_TRUE(MessagesShown().empty());
  QVDEVMODE351 dm{};
  ASSERT_TRUE(Stored(&dm));
  // Index 2 was picked, so 257 + 2 = 259, in the pair and in the paper size alike.
  EXPECT_EQ(dm.TrayPaper[0].wPaper, 259);
  EXPECT_EQ(dm.dm.dmPaperSize, 259);
  // The single click inverts the state found when the form dialog opened, so the wanted value
  // depends on what was read then.
  EXPECT_EQ(dm.dwUserForms, enabled ? 0u : 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dm.dm.dmFormName)), form);
  // Only the owned fields (and the pair's paper) moved.
  for (size_t i = 0; i < before.size(); ++i) {
    // 78 to 83 hold the paper size, length and width, 102 to 165 the 32 characters of the form
    // name, and 816 to 819 dwUserForms. Both bytes of the pair's paper may change: 9 becomes 259,
    // which is 0x0103, so the high byte moves too.
    const bool owned = (i >= 78 && i < 84) || (i >= 102 && i < 166) || (i >= 816 && i < 820) ||
                       i == offsetof(QVDEVMODE351, TrayPaper[0].wPaper) ||
                       i == offsetof(QVDEVMODE351, TrayPaper[0].wPaper) + 1;
    if (!owned) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
}

TEST_F(PrinterDialog, AModelWithoutPanelKindHidesPrinterSetting) {
  const char* name = "ZARVO KRT-T2200 Advanced";
  // This printer is deleted before and after, so that stored settings neither reach this test nor
  // outlive it.
  KrtDeletePrinter(name);
  // OpenPrinterW takes a name it may write to, hence the copy. Widening character by character is
  // right for ASCII names only.
  std::u16string n(name, name + std::strlen(name));
  // Full access is asked for because the script sets a paper, which an ordinary user on first use
  // can't do.
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE other = nullptr;
  ASSERT_TRUE(OpenPrinterW(n.data(), &other, &def));
  EXPECT_TRUE(Run({Probe([](HWND d) {
                     EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kPrinterSetting)));
                     EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kPrinterSetting)));
                     EXPECT_EQ(Lines(d, kSources), (std::vector<std::u16string>{u"MP Tray\tNo paper",
                                                                                u"Lower Cassette1\tNo paper"}));
                   }),
                   Click(kPrinterSetting), Pick(kPaper, kA4), Click(IDOK)},
                  other));
  // The scripted click on the hidden, disabled button must open nothing, so the printer dialog is
  // the one dialog shown.
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::DialogShown).size(), 1u);
  ClosePrinter(other);
  KrtDeletePrinter(name);
}

// The printer-setting dialog is opened twice, each time on a copy of the record. Cancel drops the
// copy; OK takes back the panel fields and nothing else.
TEST_F(PrinterDialog, PrinterSettingGivesBackOnlyItsFieldsAndOnlyOnOK) {
  const std::string dir = KrtStateRoot() + "/output/test-out/printer-setting";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string port = dir + "/port.prn";
  // The port is a file, so the job sent from within the dialog can be read back at the end.
  ASSERT_TRUE(KrtCreatePrinter(kPrinter4100, kPrinter4100, ("file:" + port).c_str()));
  std::vector<BYTE> before;
  ASSERT_TRUE(Run({Pick(kPaper, kA4), Click(kPrinterSetting),
                   // In the printer-setting dialog (type 2): a new time-out,
                   // sent, then Cancel.
                   Pick(10555, u"120 sec"), Click(10571), Click(IDCANCEL),
                   Probe([&](HWND d) {
                     // The job at the port carries CM=120 while the record still says 60: sending
                     // uses the copy at once and doesn't wait for OK, and Cancel doesn't call the
                     // job back.
                     EXPECT_EQ(RecordOf(d)->pdm->Panel.wTimeOut, 60);
                     before = DevBytes(*RecordOf(d)->pdm);
                   }),
                   // Again, every byte of its copy spoiled, then OK.
                   Click(kPrinterSetting), Probe([](HWND d) { std::memset(RecordOf(d)->pdm, 0xA5, QV_DEVMODE_SIZE); }),
                   Click(IDOK), Probe([&](HWND d) {
                     const std::vector<BYTE> after = DevBytes(*RecordOf(d)->pdm);
                     std::string changed;
                     for (size_t i = 0; i < after.size(); ++i)
                       if (after[i] != before[i]) changed += std::to_string(i) + " ";
                     std::string want;
                     for (size_t i = 842; i < 876; ++i)
                       if ((i < 854 || i >= 856) && (i < 870 || i >= 872) && before[i] != 0xA5)
                         want += std::to_string(i) + " ";
                     EXPECT_EQ(changed, want);
                   }),
                   Click(IDOK)}));
  std::ifstream in(port, std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(job.find(" CM=120 "), std::string::npos) << job;
  // The printer dialog once and the printer-setting dialog twice.
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::DialogShown).size(), 3u);
  fs::remove_all(dir);
}

// Checks the table functions directly, without a dialog. QVMakeupPS is run on the same record with
// the option installed and then removed, so the second result builds on the first.
TEST(PrinterDialogTables, OptionalSlotsOfSourcesNoLongerInstalledLoseTheirPaper) {
  ModelBlock model(QV_MODEL_KRT4100, nullptr);
  QVDEVMODE351 dm{};
  dm.dwTrayCount = 4;
  // Source, then paper, in the order of the model's slots. Source 2 in slot 3 is the optional one;
  // the others are standard.
  const QVTRAYPAPER pairs[4] = {{1, 9}, {7, 0}, {3, 13}, {2, 11}};
  std::memcpy(dm.TrayPaper, pairs, sizeof pairs);
  EXPECT_FALSE(QVCheckNoPaper(model.model, &dm));
  dm.lOptSourceCount = 1;
  dm.dwOptSources[0] = 2;
  QVMakeupPS(model.model, &dm);
  EXPECT_EQ(dm.TrayPaper[3].wPaper, 11);  // installed: kept
  // Only the count drops, and dwOptSources[0] still says 2. An entry beyond the count doesn't make
  // its source installed, so slot 3 must lose its paper.
  dm.lOptSourceCount = 0;
  QVMakeupPS(model.model, &dm);
  EXPECT_EQ(dm.TrayPaper[3].wPaper, 0);
  EXPECT_EQ(dm.TrayPaper[0].wPaper, 9);  // standard slots are never touched
  EXPECT_EQ(dm.TrayPaper[2].wPaper, 13);
  // Slots 1 and 3 are at 0 already, so this takes away the last papers in the table.
  dm.TrayPaper[0].wPaper = dm.TrayPaper[2].wPaper = 0;
  EXPECT_TRUE(QVCheckNoPaper(model.model, &dm));
  dm.dwTrayCount = 0;
  dm.TrayPaper[0].wPaper = 9;  // beyond the count: no pair
  EXPECT_TRUE(QVCheckNoPaper(model.model, &dm));
}

}  // namespace
