// The Printer Setting dialogs and their jobs: what reaches the printer's
// port, byte for byte and write by write, what the dialogs leave in the
// record, and jobs that cannot reach the printer whole.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "nt351/ui/common/paneljob.h"
#include "nt40/ui/prtset40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/paths.h"
#include "settings/nt40/qvsvc40.h"

using namespace krtui;

namespace {

namespace fs = std::filesystem;

// A kind 2 dialog sends kTerm, kLang and then the command lines, so three writes are expected of
// it. Print settings of kind 1 go out as the command lines alone in one write, and counter clears
// of kind 1 as kTerm plus the command in two.
const std::string kTerm = "\x1b\x01@VKT \n";
const std::string kLang = "@VKT SE LA=VX/SHEET\n";
const std::string kDefaults2 =
    "@VKT DE ST=EN MS=A4 CM=60 AK=SH BI=NI PF=SD TE=OFF AC=OFF SG=AUTO EC=OFF AE=OFF\n@VKT PR EXEC\n";

// Dialog 1 and dialog 2 controls.
enum : int {
  kStandby1 = 11301, kTray1 = 11303, kTimeOut1 = 11305, kToner1 = 11312, kProtect1 = 11314, kTonerClear1 = 11315,
  kExecute1 = 11317,
  kStandby2 = 11401, kTray2 = 11403, kTimeOut2 = 11405, kErrorCode2 = 11413, kAutoContinue2 = 11415,
  kProtect2 = 11417, kAvoid2 = 11418, kTonerClear2 = 11419, kOpcClear2 = 11420, kExecute2 = 11421,
};

// The buffer starts zeroed, so an index the list does not hold gives an empty string and the
// comparison in the test fails on that.
std::u16string ItemText(HWND dlg, INT id, INT i) {
  char16_t buf[128] = {};
  SendDlgItemMessageW(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
  return buf;
}

// Each test drives the modal setting dialog with a script, or calls the command writers directly,
// and then compares the port file, the spooler's finished-job entry and the panel bytes of
// record_. The fixture owns record_ from FillUiData to FreeUiData. Tests switch dialogs by writing
// wPanelKind into the record's model, so one printer serves both kinds.
class PrtSetting : public Setup40Host {
 protected:
  void SetUp() override {
    Setup40Host::SetUp();
    // The folder carries the test's name, so no two tests of this fixture share a port file, and
    // it is emptied first because an interrupted run may have left output that would pass for a
    // new job.
    folder_ = KrtStateRoot() + "/output/test-out/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Open("KRT Panel");
  }
  void TearDown() override {
    // The write faults belong to the spooler, not to this object, and TearDown also runs after a
    // fatal assertion, so they are disarmed here whatever state the test stopped in.
    KrtSpoolerFailWriteAfter(0);
    KrtSpoolerSetShortWrite(0);
    if (record_) FreeUiData(record_);
    fs::remove_all(folder_);
    Setup40Host::TearDown();
  }
  // A printer of the KRT-4100 whose port is a file of its own, and the
  // device record on it.
  void Open(const std::string& name) {
    if (record_) FreeUiData(record_);
    // Cleared before anything below can fail: an ASSERT that leaves Open early would otherwise
    // leave TearDown a pointer that is already freed.
    record_ = nullptr;
    Make(name, kModel4100);
    port_ = folder_ + "/" + std::to_string(made_.size()) + ".prn";
    ASSERT_TRUE(KrtCreatePrinter(name.c_str(), kModel4100, ("file:" + port_).c_str()));
    // Jobs of an earlier printer are dropped, so LastWrites can only report jobs sent from here
    // on.
    KrtSpoolerForgetFinishedJobs();
    record_ = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    ASSERT_NE(record_, nullptr);
    ASSERT_EQ(record_->pModel->wPanelKind, QV_PANEL_KIND2);  // the shipped KRT-4100
  }
  std::string Port(const std::string& path = "") {
    std::ifstream in(path.empty() ? port_ : path, std::ios::binary);
    if (!in) return "<none>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The writes of the last delivered job, or -1 when none was delivered.
  int LastWrites() {
    // The test for zero must come before n - 1: the count is unsigned, and 0 - 1 would wrap to the
    // largest DWORD. Reading the job also checks its document name and that it carries no data
    // type.
    const DWORD n = KrtSpoolerFinishedJobs();
    KRT_FINISHED_JOB f{};
    if (n == 0 || !KrtSpoolerFinishedJob(n - 1, &f)) return -1;
    EXPECT_STREQ(f.docName, "ZARVO Panel");
    EXPECT_FALSE(f.hasDataType);
    return static_cast<int>(f.writes);
  }
  // The script has to be in place before the call, since the dialog is modal and returns only once
  // a step has closed it. The result is the button that ended it.
  INT_PTR Dialog(const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
    return QVPrinterSettingDialog(nullptr, record_);
  }
  // Computed from record_ on each call, so it stays right after Open has replaced the record.
  // Writing through it changes the record itself.
  BYTE* Panel() { return reinterpret_cast<BYTE*>(record_->pProperty) + QV40_PANEL_OFFSET; }
  // Puts the low byte first: bytes 0x78 0x00 read as 120. Long copies its four bytes instead, so
  // neither needs the offset to be aligned.
  WORD Word(INT at) { return static_cast<WORD>(Panel()[at] | (Panel()[at + 1] << 8)); }
  DWORD Long(INT at) { DWORD v; std::memcpy(&v, Panel() + at, 4); return v; }

  std::string folder_, port_;
  PQVUIDATA record_ = nullptr;
};

TEST_F(PrtSetting, ExecuteSendsTheCopyInTheDialogKindsWritesAndCancelKeepsTheRecord) {
  // A copy of the panel bytes, compared after the dialogs below to show that Execute does not
  // store what it sends.
  std::vector<BYTE> before(Panel(), Panel() + QV_PSET_SIZE);
  // Dialog 2 as the model default fills it.
  EXPECT_EQ(Dialog({Probe([](HWND d) {
                      EXPECT_EQ(SendDlgItemMessageW(d, kTray2, CB_GETCOUNT, 0, 0), 16);
                      EXPECT_EQ(ItemText(d, kTray2, 0), u"A4 210 x 297 mm");
                      EXPECT_EQ(SendDlgItemMessageW(d, kTray2, CB_GETCURSEL, 0, 0), 0);
                      EXPECT_EQ(SendDlgItemMessageW(d, kTimeOut2, CB_GETCOUNT, 0, 0), 32);
                      EXPECT_EQ(ItemText(d, kTimeOut2, 3), u"20 sec");
                      // The list is not evenly spaced from its start: index 0 sends 0, index 1
                      // sends 5, index 3 is 20 seconds and index 7 is 60.
                      EXPECT_EQ(SendDlgItemMessageW(d, kTimeOut2, CB_GETCURSEL, 0, 0), 7);  // 60 seconds
                      EXPECT_EQ(ItemText(d, kStandby2, 1), u"Disable");
                    }),
                    Click(kExecute2), Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(Port(), kTerm + kLang + kDefaults2);
  EXPECT_EQ(LastWrites(), 3);

  // The printer gets what the dialog shows; the record only on OK.
  EXPECT_EQ(Dialog({Pick(kStandby2, 1), Pick(kTray2, 3), Pick(kTimeOut2, 0), Pick(kErrorCode2, 1),
                    Pick(kProtect2, 1), Click(kAutoContinue2), Click(kAvoid2), Click(kExecute2), Click(IDCANCEL)}),
            IDCANCEL);
  // Each changed control shows up in the text: standby entry 1 gives ST=DI, tray entry 3 MS=LT,
  // time-out entry 0 CM=0, and the two clicked boxes AC=ON and AE=ON. The file holds this job
  // alone, so a new job replaces the output of the last one.
  EXPECT_EQ(Port(), kTerm + kLang +
                        "@VKT DE ST=DI MS=LT CM=0 AK=SH BI=NI PF=SD TE=OFF AC=ON SG=ON EC=ON AE=ON\n@VKT PR EXEC\n");
  EXPECT_EQ(std::vector<BYTE>(Panel(), Panel() + QV_PSET_SIZE), before);

  // The same untouched record reads differently by kind: ST=EN and SG=AUTO in dialog 2, ST=DI and
  // SG=OFF in dialog 1. List positions differ too. Tray entry 3 is LT in one and PC in the other,
  // and dialog 1's time-outs begin at 20, so entry 58 gives 20 + 58 * 10 = 600.
  struct Case {
    const char* name;
    WORD kind;
    std::vector<KrtStep> steps;
    std::string want;
    int writes;
  } cases[] = {
      {"dialog 2, 5 seconds", QV_PANEL_KIND2, {Pick(kTimeOut2, 1), Click(kExecute2), Click(IDCANCEL)},
       kTerm + kLang + "@VKT DE ST=EN MS=A4 CM=5 AK=SH BI=NI PF=SD TE=OFF AC=OFF SG=AUTO EC=OFF AE=OFF\n@VKT PR EXEC\n", 3},
      {"dialog 1, defaults", QV_PANEL_KIND1, {Click(kExecute1), Click(IDCANCEL)},
       "@VKT DE ST=DI MS=A4 CM=60 AK=SH BI=NI PF=SD TE=OFF AC=OFF SG=OFF\n@VKT PR EXEC\n", 1},
      {"dialog 1, off and 20 seconds", QV_PANEL_KIND1,
       {Pick(kStandby1, 3), Pick(kStandby1, 0), Pick(kTimeOut1, 0), Pick(kTray1, 3), Click(kToner1), Click(kProtect1),
        Click(kExecute1), Click(IDCANCEL)},
       "@VKT DE ST=DI MS=PC CM=20 AK=SH BI=NI PF=SD TE=ON AC=OFF SG=ON\n@VKT PR EXEC\n", 1},
      {"dialog 1, 600 seconds", QV_PANEL_KIND1, {Pick(kStandby1, 4), Pick(kTimeOut1, 58), Click(kExecute1), Click(IDCANCEL)},
       "@VKT DE ST=3600 MS=A4 CM=600 AK=SH BI=NI PF=SD TE=OFF AC=OFF SG=OFF\n@VKT PR EXEC\n", 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_->pModel->wPanelKind = c.kind;
    EXPECT_EQ(Dialog(c.steps), IDCANCEL);
    EXPECT_EQ(Port(), c.want);
    EXPECT_EQ(LastWrites(), c.writes);
    // A script error would mean the bytes above did not come from the steps as written.
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
  }
  EXPECT_EQ(std::vector<BYTE>(Panel(), Panel() + QV_PSET_SIZE), before);
}

TEST_F(PrtSetting, CounterClearsAfterTheirConfirmation) {
  struct Case {
    const char* name;
    WORD kind;
    int button;
    int answer;
    std::string want;
    int writes;
  } cases[] = {
      {"toner, kind 1", QV_PANEL_KIND1, kTonerClear1, IDOK, kTerm + "@VKT PR CLEARTONERCOUNTER\n", 2},
      {"opc, kind 2", QV_PANEL_KIND2, kOpcClear2, IDOK, kTerm + kLang + "@VKT PR CLEAROPCCOUNTER\n", 3},
      {"toner, kind 2", QV_PANEL_KIND2, kTonerClear2, IDOK, kTerm + kLang + "@VKT PR CLEARTONERCOUNTER\n", 3},
      {"cancelled", QV_PANEL_KIND1, kTonerClear1, IDCANCEL, "<none>", -1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(port_);
    KrtSpoolerForgetFinishedJobs();
    record_->pModel->wPanelKind = c.kind;
    // The first click opens the confirmation, the second answers it, and the last closes the
    // setting dialog underneath.
    EXPECT_EQ(Dialog({Click(c.button), Click(c.answer), Click(IDCANCEL)}), IDCANCEL);
    std::vector<int> shown;
    for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::DialogShown)) shown.push_back(e.id);
    // The setting dialog and its confirmation, in the cancelled case as well.
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(Port(), c.want);
    EXPECT_EQ(LastWrites(), c.writes);
  }
}

TEST_F(PrtSetting, DefaultAndOKStoreTheDefaultsIntoTheRecordAndCancelNothing) {
  // A record far from the defaults.
  auto put16 = [&](INT at, WORD v) { std::memcpy(Panel() + at, &v, 2); };
  auto put32 = [&](INT at, DWORD v) { std::memcpy(Panel() + at, &v, 4); };
  // The values differ from the defaults of both kinds, so a field that Default fails to reset
  // shows up. Standby is 1 because the defaults are 0 for kind 2 and 3 for kind 1.
  auto odd = [&] {
    put16(QV_PSET_STANDBY, 1);
    put16(QV_PSET_PAPER, 13);
    put16(QV_PSET_TIMEOUT, 120);
    put16(QV_PSET_BIDI, 2);
    put32(QV_PSET_TONER, 1);
    put32(QV_PSET_PAGEPROTECT, 1);
    put16(QV_PSET_ERRORCODE, 1);
    put32(QV_PSET_AVOIDERROR, 1);
  };
  odd();
  const std::vector<BYTE> odd_bytes(Panel(), Panel() + QV_PSET_SIZE);
  EXPECT_EQ(Dialog({Probe([](HWND d) {
                      // The selection is found by paper id, not by position: the stored 13 shows
                      // as B5.
                      EXPECT_EQ(ItemText(d, kTray2, static_cast<int>(SendDlgItemMessageW(d, kTray2, CB_GETCURSEL, 0, 0))),
                                u"B5 182 x 257 mm");
                      EXPECT_EQ(IsDlgButtonChecked(d, kAvoid2), static_cast<UINT>(BST_CHECKED));
                    }),
                    Click(QV_ID_DEFAULT), Probe([](HWND d) {
                      EXPECT_EQ(SendDlgItemMessageW(d, kTray2, CB_GETCURSEL, 0, 0), 0);
                      EXPECT_EQ(IsDlgButtonChecked(d, kAvoid2), static_cast<UINT>(BST_UNCHECKED));
                    }),
                    Click(IDCANCEL)}),
            IDCANCEL);
  // Default has already changed the controls, yet the record keeps the odd values until OK.
  EXPECT_EQ(std::vector<BYTE>(Panel(), Panel() + QV_PSET_SIZE), odd_bytes);

  struct Case {
    WORD kind;
    WORD standby;
  } cases[] = {{QV_PANEL_KIND2, 0}, {QV_PANEL_KIND1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Set again for each kind, because the OK of the previous round has stored the defaults.
    odd();
    record_->pModel->wPanelKind = c.kind;
    EXPECT_EQ(Dialog({Click(QV_ID_DEFAULT), Click(IDOK)}), IDOK);
    EXPECT_EQ(Word(QV_PSET_STANDBY), c.standby);
    EXPECT_EQ(Word(QV_PSET_PAPER), 9);
    EXPECT_EQ(Word(QV_PSET_TIMEOUT), 60);
    EXPECT_EQ(Word(QV_PSET_BIDI), 1);
    EXPECT_EQ(Long(QV_PSET_TONER), 0u);
    EXPECT_EQ(Long(QV_PSET_PAGEPROTECT), 0u);
    // Dialog 1 has no error code or avoid-error item and leaves them.
    EXPECT_EQ(Word(QV_PSET_ERRORCODE), c.kind == QV_PANEL_KIND2 ? 0 : 1);
    EXPECT_EQ(Long(QV_PSET_AVOIDERROR), c.kind == QV_PANEL_KIND2 ? 0u : 1u);
  }
  // A model without a dialog opens none.
  record_->pModel->wPanelKind = 0;
  EXPECT_EQ(Dialog({}), IDCANCEL);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::DialogShown).empty());
}

TEST_F(PrtSetting, AJobGoesWholeToTheSheetsOwnPrinterOrNotAtAll) {
  // A name of 32 characters does not fit the record's name field, which
  // still names another printer.
  Make("Other panel printer", kModel4100);
  const std::string other = folder_ + "/other.prn";
  ASSERT_TRUE(KrtCreatePrinter("Other panel printer", kModel4100, ("file:" + other).c_str()));
  const std::string longName(32, 'P');
  Open(longName);
  // The sizeof of the literal counts its terminator: 19 characters and the zero make 20 units, or
  // 40 bytes.
  std::memcpy(record_->pProperty->printerName, u"Other panel printer", sizeof u"Other panel printer");
  // The job goes through the open handle printer_, so the wrong name in the record has no effect.
  // Port(other) below confirms that the other printer got nothing.
  EXPECT_TRUE(QVWriteCmdPrintSet(printer_, QV_PANEL_KIND2, record_->pPaperTable, Panel()));
  EXPECT_EQ(Port(), kTerm + kLang + kDefaults2);
  EXPECT_TRUE(QVWriteCmdOPCLevelClear(printer_, QV_PANEL_KIND1));
  EXPECT_EQ(Port(), kTerm + "@VKT PR CLEAROPCCOUNTER\n");
  EXPECT_EQ(Port(other), "<none>");
  KRT_FINISHED_JOB f{};
  ASSERT_TRUE(KrtSpoolerFinishedJob(KrtSpoolerFinishedJobs() - 1, &f));
  EXPECT_EQ(std::string(f.printer), longName);

  // A part the spooler takes short, or a failing later part: no output.
  struct Fault {
    const char* name;
    void (*arm)();
  } faults[] = {
      {"short write", [] { KrtSpoolerSetShortWrite(4); }},
      {"second write fails", [] { KrtSpoolerFailWriteAfter(2); }},
  };
  for (const Fault& c : faults) {
    SCOPED_TRACE(c.name);
    fs::remove(port_);
    KrtSpoolerForgetFinishedJobs();
    c.arm();
    EXPECT_FALSE(QVWriteCmdPrintSet(printer_, QV_PANEL_KIND2, record_->pPaperTable, Panel()));
    // Armed anew, so that the second job meets the fault from the same starting count as the
    // first.
    c.arm();
    EXPECT_FALSE(QVWriteCmdTonerLevelClear(printer_, QV_PANEL_KIND2));
    KrtSpoolerSetShortWrite(0);
    KrtSpoolerFailWriteAfter(0);
    EXPECT_EQ(Port(), "<none>");
    // A job that fails partway must leave neither a file nor a finished entry; output cut short
    // would reach the printer as broken commands.
    EXPECT_EQ(KrtSpoolerFinishedJobs(), 0u);
  }
  // A single-part job taken short fails too.
  KrtSpoolerSetShortWrite(4);
  EXPECT_FALSE(QVWriteCmdPrintSet(printer_, QV_PANEL_KIND1, record_->pPaperTable, Panel()));
  KrtSpoolerSetShortWrite(0);
  EXPECT_EQ(Port(), "<none>");

  // Without a paper table, or for another kind, nothing is sent.
  EXPECT_FALSE(QVWriteCmdPrintSet(printer_, QV_PANEL_KIND2, nullptr, Panel()));
  EXPECT_FALSE(QVWriteCmdPrintSet(printer_, 3, record_->pPaperTable, Panel()));
  EXPECT_EQ(Port(), "<none>");
  // A paper the table does not hold is sent as "e".
  const WORD unknown = 999;
  // Written straight into the record's panel bytes, which the next call receives, as no list entry
  // could select this id.
  std::memcpy(Panel() + QV_PSET_PAPER, &unknown, 2);
  EXPECT_TRUE(QVWriteCmdPrintSet(printer_, QV_PANEL_KIND1, record_->pPaperTable, Panel()));
  EXPECT_EQ(Port(), "@VKT DE ST=DI MS=e CM=60 AK=SH BI=NI PF=SD TE=OFF AC=OFF SG=OFF\n@VKT PR EXEC\n");
  // The failed and refused jobs count here too: each has to close whatever printer handle it
  // opened.
  EXPECT_EQ(KrtSpoolerOpenHandles(), 1);  // the test's own handle only
}

}  // namespace
