// The printer-panel and counter-clear jobs: their text, byte for byte, and
// their sending as one whole raw job to the printer behind the handle.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "nt351/ui/common/help.h"
#include "nt351/ui/common/paneljob.h"
#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/globalmem.h"
#include "platform/base/paths.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

namespace {

namespace fs = std::filesystem;

// Cuts the buffer to the length the builder returns, which must not count the terminator, as whole
// strings are compared. A negative return becomes "<failed>", so a refusal can't pass for an empty
// job.
std::string Build(INT kind, const QVPANELVALUES& v, const char* keyword, INT cap = QV_PANELJOB_LARGE) {
  std::string out(static_cast<size_t>(cap), '\0');
  const INT n = QVBuildPanelJob(kind, &v, keyword, out.data(), cap);
  return n < 0 ? "<failed>" : out.substr(0, static_cast<size_t>(n));
}

// The worked example: standby enabled, time-out 60, fast, nibble, normal
// buffer, error code ignore, page protect auto, every check box off.
constexpr QVPANELVALUES kExample{0, 60, 0, 1, 0, 0, 0, 0, 0, 0};
// Kind 2 jobs start with both of these lines; a kind 1 counter clear has the first alone, a kind 1
// panel job neither. Keep it above kExampleJob, which is built from it in order of definition.
const std::string kPrefix = std::string("\x1b\x01@VKT \n") + "@VKT SE LA=VX/SHEET\n";
const std::string kExampleJob =
    kPrefix + "@VKT DE ST=EN MS=A4 CM=60 AK=SH BI=NI PF=SD EC=OFF SG=AUTO TE=OFF AC=OFF AE=OFF\n@VKT PR EXEC\n";

// Whole texts are compared, so item order and the closing newline count too. Kind 1 has no EC or
// AE and puts SG last; kind 2 has SG right after EC.
TEST(PanelJobText, EachKindGivesItsItemsInItsOrder) {
  // Kind 1 takes standby as a place in its list and sends seconds: 3 is the fourth item, 30 min,
  // so ST=1800.
  QVPANELVALUES all1{3, 600, 1, 2, 2, 1, 1, 1, 0, 0};
  QVPANELVALUES all2{1, 0, 1, 0, 1, 1, 1, 1, 1, 1};
  QVPANELVALUES cm120 = kExample;
  cm120.timeOut = 120;
  QVPANELVALUES outside = kExample;  // values beyond their lists add no item
  // Kind 2 has two standby choices, so 2 is the first value past its list, as 3 is for bidi; -1
  // tries the lower end. The job is still built, just without ST, BI and SG.
  outside.standby = 2;
  outside.bidi = 3;
  outside.pageProtect = -1;
  struct Case {
    const char* name;
    INT kind;
    QVPANELVALUES values;
    const char* keyword;
    std::string want;
  } cases[] = {
      {"worked example", QV_PANEL_KIND2, kExample, "A4", kExampleJob},
      {"kind 1, no prefix lines", QV_PANEL_KIND1, all1, "LT",
       "@VKT DE ST=1800 MS=LT CM=600 AK=NM BI=ECP PF=MIN TE=ON AC=ON SG=ON\n@VKT PR EXEC\n"},
      {"kind 2, every other value", QV_PANEL_KIND2, all2, "e",
       kPrefix + "@VKT DE ST=DI MS=e CM=0 AK=NM BI=OFF PF=MAX EC=ON SG=ON TE=ON AC=ON AE=ON\n@VKT PR EXEC\n"},
      {"120 seconds", QV_PANEL_KIND2, cm120, "A4",
       kPrefix + "@VKT DE ST=EN MS=A4 CM=120 AK=SH BI=NI PF=SD EC=OFF SG=AUTO TE=OFF AC=OFF AE=OFF\n@VKT PR EXEC\n"},
      {"values outside their lists", QV_PANEL_KIND2, outside, "A4",
       kPrefix + "@VKT DE MS=A4 CM=60 AK=SH PF=SD EC=OFF TE=OFF AC=OFF AE=OFF\n@VKT PR EXEC\n"},
      {"no such kind", 0, kExample, "A4", "<failed>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(c.kind, c.values, c.keyword), c.want);
  }
  // A text that does not fit is no text at all.
  EXPECT_EQ(Build(QV_PANEL_KIND2, kExample, "A4", static_cast<INT>(kExampleJob.size())), "<failed>");
  // The buffer needs one character more than the text, the room for a terminator; a size equal to
  // the text's length is refused.
  EXPECT_EQ(Build(QV_PANEL_KIND2, kExample, "A4", static_cast<INT>(kExampleJob.size()) + 1), kExampleJob);
}

// Unlike a panel job, a clear is built for kind 0 as well: it gets the first prefix line alone, as
// kind 1 does. The two builders therefore can't share one check of the kind.
TEST(PanelJobText, CounterClearsAndPaperKeywords) {
  struct {
    INT kind, counter;
    std::string want;
  } clears[] = {
      {QV_PANEL_KIND2, QV_COUNTER_TONER, kPrefix + "@VKT PR CLEARTONERCOUNTER\n"},
      {QV_PANEL_KIND2, QV_COUNTER_OPC, kPrefix + "@VKT PR CLEAROPCCOUNTER\n"},
      {QV_PANEL_KIND1, QV_COUNTER_TONER, "\x1b\x01@VKT \n@VKT PR CLEARTONERCOUNTER\n"},
      {0, QV_COUNTER_OPC, "\x1b\x01@VKT \n@VKT PR CLEAROPCCOUNTER\n"},
  };
  for (const auto& c : clears) {
    char out[QV_PANELJOB_LARGE] = {};
    const INT n = QVBuildCounterClearJob(c.kind, c.counter, out, sizeof out);
    EXPECT_EQ(std::string(out, n < 0 ? 0 : static_cast<size_t>(n)), c.want) << c.kind << " " << c.counter;
  }
  char out[8];
  EXPECT_EQ(QVBuildCounterClearJob(QV_PANEL_KIND2, 2, out, sizeof out), -1);

  QVSetModule(QVModule());
  // Papers 9 and 518 share a keyword, so a keyword can't be turned back into a paper number. Paper
  // 2, which has no keyword string, and -1 give "e", while the user size gives an empty keyword.
  struct {
    INT paper;
    const char* want;
  } keywords[] = {{9, "A4"}, {518, "A4"}, {517, "A3PLUS"}, {1, "LT"}, {2, "e"}, {QV_PAPER_USER, ""}, {-1, "e"}};
  for (const auto& k : keywords) {
    // Filled beforehand so that the user-size case fails if the call leaves the buffer alone
    // instead of writing an empty string.
    char kw[QV_PANEL_KEYWORD_CHARS] = "junk";
    QVPanelPaperKeyword(QVModule(), 300, k.paper, kw);
    EXPECT_STREQ(kw, k.want) << k.paper;
  }
}

// The jobs through the spooler stand-in to the printer's file port.
class PanelJobs : public DialogHost {
 protected:
  // Each test works in a folder named after itself and emptied first, so an old job can't be read
  // as a new one. port_ names the folder until the file name is added. If an ASSERT fails here the
  // test body is skipped, but TearDown still runs.
  void SetUp() override {
    DialogHost::SetUp();
    port_ = KrtStateRoot() + "/output/test-out/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(port_);
    fs::create_directories(port_);
    port_ += "/port.prn";
    ASSERT_TRUE(KrtCreatePrinter(kPrinter4100, kPrinter4100, ("file:" + port_).c_str()));
    KrtSpoolerForgetFinishedJobs();
    model_ = static_cast<QVMODELINFO*>(QVGetResource(QV_MODEL_KRT4100, QVRES_MODELINFO));
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVGetDefDevmode(&dm_, model_, printer_), 1);
    // param_ holds the address of dm_, not a copy, so a test shapes the next job just by writing
    // to dm_.Panel.
    param_ = QVDLGPARAM{&dm_, model_, u"KRT", 1, printer_, nullptr, 0, 0, 0};
  }
  // The spooler faults are not held by this object, so all four are switched off here; one left
  // armed could hit the next test. The model block belongs to the fixture and is freed here.
  void TearDown() override {
    KrtSpoolerFailOpenAfter(0);
    KrtSpoolerFailStartDocAfter(0);
    KrtSpoolerFailWriteAfter(0);
    KrtSpoolerSetShortWrite(0);
    GlobalFree(model_);
    fs::remove_all(fs::path(port_).parent_path());
    DialogHost::TearDown();
  }
  std::string Port() {
    std::ifstream in(port_, std::ios::binary);
    if (!in) return "<none>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The printer-setting dialog on the record, with the script.
  INT_PTR Dialog(const std::vector<KrtStep>& steps, const QVMODELINFO* model = nullptr) {
    // The reset makes the events read afterwards belong to this run alone. The model is swapped
    // for the one call and put back, so that later jobs sent with param_ have the shipped kind
    // again.
    KrtUiReset();
    KrtSetScript(steps);
    param_.model = model != nullptr ? model : model_;
    const INT_PTR r = QVPrinterSettingDialog(nullptr, &param_);
    param_.model = model_;
    return r;
  }
  std::vector<INT> Shown() {
    std::vector<INT> ids;
    for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::DialogShown)) ids.push_back(e.id);
    return ids;
  }
  std::string port_;
  QVMODELINFO* model_ = nullptr;
  QVDEVMODE351 dm_{};
  QVDLGPARAM param_{};
};

// Each exact comparison also shows that a new job replaces the port's content and isn't appended
// to it. The print-set call is told its kind, while the clears take it from the model in param_,
// so they carry both prefix lines even after a kind 1 job.
TEST_F(PanelJobs, JobsArriveWholeAtThePortAsRawPanelDocuments) {
  ASSERT_EQ(model_->sPanelKind, QV_PANEL_KIND2);  // the shipped KRT-4100
  // With the rest zero, the three fields set below give the worked example: paper 9 is MS=A4, 60
  // is CM=60, bidi 1 is BI=NI. Standby 0 means EN for kind 2 but DI in the kind 1 job further
  // down, whose list begins with OFF.
  dm_.Panel = QVPANEL{};
  dm_.Panel.wTrayPaper = 9;
  dm_.Panel.wTimeOut = 60;
  dm_.Panel.wBidi = 1;
  // The job goes to the handle's printer, whatever the settings' name says.
  std::memcpy(dm_.dm.dmDeviceName, u"stale name", sizeof u"stale name");
  ASSERT_TRUE(QVWriteCmdPrintSet(QV_PANEL_KIND2, &param_));
  EXPECT_EQ(Port(), kExampleJob);
  dm_.Panel.wTrayPaper = 2;  // a paper without a keyword string
  ASSERT_TRUE(QVWriteCmdPrintSet(QV_PANEL_KIND1, &param_));
  EXPECT_EQ(Port(), "@VKT DE ST=DI MS=e CM=60 AK=SH BI=NI PF=SD TE=OFF AC=OFF SG=OFF\n@VKT PR EXEC\n");
  ASSERT_TRUE(QVWriteCmdTonerLevelClear(&param_));
  EXPECT_EQ(Port(), kPrefix + "@VKT PR CLEARTONERCOUNTER\n");
  ASSERT_TRUE(QVWriteCmdOPCLevelClear(&param_));
  EXPECT_EQ(Port(), kPrefix + "@VKT PR CLEAROPCCOUNTER\n");

  ASSERT_EQ(KrtSpoolerFinishedJobs(), 4u);
  for (DWORD i = 0; i < 4; ++i) {
    KRT_FINISHED_JOB f{};
    ASSERT_TRUE(KrtSpoolerFinishedJob(i, &f));
    EXPECT_STREQ(f.printer, kPrinter4100);
    EXPECT_STREQ(f.docName, "ZARVO Panel");
    EXPECT_FALSE(f.hasDataType);
  }
  EXPECT_EQ(KrtSpoolerOpenHandles(), 1);  // the test's own handle only
}

// A FALSE result isn't enough: after each failure there must be no file at the port, no finished
// job, no handle but the test's own and nothing left in the spool folder.
TEST_F(PanelJobs, AJobTheSpoolerCannotTakeWholeLeavesNothingAtThePort) {
  struct Case {
    const char* name;
    void (*arm)();
    bool portIsFolder;
  } cases[] = {
      {"open", [] { KrtSpoolerFailOpenAfter(1); }, false},
      {"start", [] { KrtSpoolerFailStartDocAfter(1); }, false},
      {"failed write", [] { KrtSpoolerFailWriteAfter(1); }, false},
      {"short write", [] { KrtSpoolerSetShortWrite(10); }, false},
      {"end", [] {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(port_);
    if (c.portIsFolder) fs::create_directories(port_);  // delivery fails at the end
    c.arm();
    EXPECT_FALSE(QVWriteCmdTonerLevelClear(&param_));
    // Armed again because the first call may have used the fault up, and the second has to meet it
    // too.
    c.arm();
    EXPECT_FALSE(QVWriteCmdPrintSet(QV_PANEL_KIND1, &param_));
    // Lifted before the next case: "end" has to get through its writes to fail at delivery.
    KrtSpoolerSetShortWrite(0);
    EXPECT_TRUE(c.portIsFolder ? fs::is_empty(port_) : !fs::exists(port_));
    EXPECT_EQ(KrtSpoolerFinishedJobs(), 0u);
    EXPECT_EQ(KrtSpoolerOpenHandles(), 1);
    EXPECT_TRUE(fs::is_empty(KrtStateDir("spool")));
  }
  // A handle that names no printer sends nothing.
  QVDLGPARAM none = param_;
  none.hPrinter = nullptr;
  EXPECT_FALSE(QVWriteCmdOPCLevelClear(&none));
}

using namespace krtui;

// A model of the first panel kind: the shipped record with type word 1.
ModelPatch TypeWord(SHORT kind) {
  // The lambda runs after TypeWord has returned, so it keeps kind by value. It overwrites just the
  // type word in the raw record; the rest stays as shipped.
  return [kind](std::vector<BYTE>* m) { PutAt<SHORT>(m, offsetof(QVMODELINFO, sPanelKind), kind); };
}

// One script serves both kinds: their control ids and lists differ, but the same choices must
// store the same numbers, such as 13 for B5. Items are found by their English texts, hence the
// language setting first.
TEST_F(PanelJobs, EachKindOpensItsDialogWithItsLists) {
  setenv("KRT_LANG", "en", 1);
  ModelBlock kind1(QV_MODEL_KRT4100, TypeWord(QV_PANEL_KIND1));
  struct Case {
    const char* name;
    const QVMODELINFO* model;
    INT shown, standby, tray, timeOut, speed, bidi, buffer, execute;
    std::vector<std::u16string> standbyItems;
    std::vector<std::u16string> firstTimeOuts;
    std::u16string lastTimeOut;
    bool wideA4;
    std::string jobStart;
  } cases[] = {
      {"type 2", model_, 2005, 10551, 10553, 10555, 10557, 10559, 10561, 10571, {u"Enable", u"Disable"},
       {u"0 sec", u"5 sec", u"10 sec", u"20 sec", u"30 sec"}, u"300 sec", false, kPrefix + "@VKT DE"},
      {"type 1", kind1.model, 2004, 10501, 10503, 10505, 10507, 10509, 10511, 10517,
       {u"OFF", u"5 min", u"15 min", u"30 min", u"60 min"}, {u"20 sec", u"30 sec"}, u"600 sec", true, "@VKT DE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first pass leaves 120 in the record, and the second would then fail the "60 sec" check.
    dm_.Panel.wTimeOut = 60;
    const INT_PTR r = Dialog({Probe([&](HWND d) {
                                const std::vector<std::u16string> standby = Items(d, c.standby);
                                EXPECT_EQ(standby, c.standbyItems);
                                const std::vector<std::u16string> t = Items(d, c.timeOut);
                                // Guards the iterator range below, which would run past the end of
                                // a shorter list. A failure leaves this probe only.
                                ASSERT_GE(t.size(), c.firstTimeOuts.size());
                                EXPECT_EQ(std::vector<std::u16string>(t.begin(), t.begin() + c.firstTimeOuts.size()),
                                          c.firstTimeOuts);
                                EXPECT_EQ(t.back(), c.lastTimeOut);
                                EXPECT_EQ(ItemText(d, c.timeOut, static_cast<INT>(SendDlgItemMessageW(
                                                                      d, c.timeOut, CB_GETCURSEL, 0, 0))),
                                          u"60 sec");
                                const std::vector<std::u16string> tray = Items(d, c.tray);
                                EXPECT_EQ(std::count(tray.begin(), tray.end(), u"Wide A4 210 x 297 mm"), c.wideA4 ? 1 : 0);
                                EXPECT_EQ(tray.size(), size_t(c.wideA4 ? 17 : 16));  // the standard papers
                              }),
                              Pick(c.timeOut, u"120 sec"), Pick(c.speed, u"Normal"), Pick(c.bidi, u"ECP"),
                              Pick(c.buffer, u"Minimum"), Pick(c.standby, 1), Pick(c.tray, u"B5 182 x 257 mm"),
                              Click(c.execute), Click(QV_ID_HELP), Click(IDOK)},
                             c.model);
    EXPECT_EQ(r, IDOK);
    const std::vector<KrtEvent> help = KrtUiEventsOf(KrtEventKind::Help);
    ASSERT_EQ(help.size(), 2u);  // the topic, and the help file closed when the dialog ends
    EXPECT_EQ(help[0].flags, UINT(HELP_CONTEXT));
    EXPECT_EQ(help[0].result, QV_HELP_PRINTER_SETTINGS);
    EXPECT_EQ(help[1].flags, UINT(HELP_QUIT));
    EXPECT_EQ(QVHelpUsers(), 0);
    EXPECT_EQ(Shown(), std::vector<INT>{c.shown});
    EXPECT_EQ(dm_.Panel.wTimeOut, 120);
    EXPECT_EQ(dm_.Panel.wSpeed, 1);
    EXPECT_EQ(dm_.Panel.wBidi, 2);
    EXPECT_EQ(dm_.Panel.wBuffer, 2);
    EXPECT_EQ(dm_.Panel.wStandby, 1);
    EXPECT_EQ(dm_.Panel.wTrayPaper, 13);
    const std::string job = Port();
    EXPECT_EQ(job.substr(0, c.jobStart.size()), c.jobStart);
    // Both kinds had item 1 of their standby list picked: 5 min in kind 1, sent as 300 seconds,
    // and Disable in kind 2, sent as DI. The search ends at PF because the items after it differ
    // by kind.
    EXPECT_NE(job.find(" ST=" + std::string(c.shown == 2004 ? "300" : "DI") + " MS=B5 CM=120 AK=NM BI=ECP PF=MIN"),
              std::string::npos)
        << job;
  }
  // Any other type word: no dialog, Cancel.
  ModelBlock none(QV_MODEL_KRT2200, nullptr);
  ASSERT_EQ(none.model->sPanelKind, 0);
  EXPECT_EQ(Dialog({Click(IDOK)}, none.model), IDCANCEL);
  EXPECT_TRUE(Shown().empty());
}

// The dialog writes changes straight into the caller's record, so a probe can compare dm_ while it
// is open. Cancel takes nothing back: after IDCANCEL the record still holds what Default wrote. A
// caller that wants Cancel to undo must pass a copy.
TEST_F(PanelJobs, ChecksListsAndDefaultStoreTheTableValues) {
  ModelBlock kind1(QV_MODEL_KRT4100, TypeWord(QV_PANEL_KIND1));
  struct Case {
    const char* name;
    const QVMODELINFO* model;
    std::vector<KrtStep> set;  // every check box on, the lists of this kind away from their defaults
    QVPANEL after;             // what the steps store
    QVPANEL defaults;
  } cases[] = {
      {"type 2",
       model_,
       {Click(10566), Click(10567), Click(10568), Pick(10563, 1), Pick(10565, 1)},
       QVPANEL{0, 9, 60, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1},
       QVPANEL{0, 9, 60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"type 1",
       kind1.model,
       {Click(10512), Click(10513), Click(10514)},
       QVPANEL{0, 9, 60, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0},
       QVPANEL{3, 9, 60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    dm_.Panel = QVPANEL{0, 9, 60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<KrtStep> steps = c.set;
    steps.push_back(Probe([&](HWND) {
      // The whole struct is compared, so a write to the wrong field shows as well. The lambda runs
      // only on failure, to print the offsets that differ.
      EXPECT_EQ(std::memcmp(&dm_.Panel, &c.after, sizeof c.after), 0) << DiffOffsets(dm_, [&] {
        QVDEVMODE351 w = dm_;
        w.Panel = c.after;
        return w;
      }());
    }));
    // Default, from values away from it: the error code and avoid-error
    // fields belong to the second kind only.
    steps.push_back(Probe([&](HWND) {
      // This changes the record but not the controls, and Default has to set both. Standby goes
      // from 4 to 0 for type 2 or to 3 for type 1, the paper from 13 to 9 and the time-out from
      // 300 to 60.
      dm_.Panel = QVPANEL{4, 13, 300, 1, 2, 2, 0, 1, 1, 1, 1, 0, 1};
    }));
    steps.push_back(Click(10000));
    steps.push_back(Probe([&](HWND d) {
      for (INT box : {10512, 10513, 10514, 10566, 10567, 10568})
        if (GetDlgItem(d, box) != nullptr) {
          EXPECT_EQ(IsDlgButtonChecked(d, box), UINT(BST_UNCHECKED)) << box;
        }
      const INT timeOut = GetDlgItem(d, 10505) != nullptr ? 10505 : 10555;
      // Type 1's list lacks 0, 5 and 10 sec, so 60 sec stands three places earlier: 7 - 3 = 4.
      EXPECT_EQ(SendDlgItemMessageW(d, timeOut, CB_GETCURSEL, 0, 0), c.model == model_ ? 7 : 4);  // 60 sec
    }));
    steps.push_back(Click(IDCANCEL));
    EXPECT_EQ(Dialog(steps, c.model), IDCANCEL);
    QVPANEL want = c.defaults;
    // Type 1 keeps the 1 that the probe put into these two fields; type 2 goes back to 0.
    if (c.model != model_) want.wErrorCode = 1, want.lAvoidError = 1;
    EXPECT_EQ(std::memcmp(&dm_.Panel, &want, sizeof want), 0) << c.name;
  }
}

// Confirmations are dialogs, seen in Shown() and answered by Click; errors are message boxes, seen
// in MessagesShown() and answered by Answer. A script that mixes them up doesn't fit the windows
// it meets.
TEST_F(PanelJobs, CounterClearsAskFirstAndFailuresAreShownOnce) {
  struct Case {
    const char* name;
    INT button;
    INT answer;
    std::string job;  // "<none>": nothing at the port
    INT confirmation;
  } cases[] = {
      {"toner, OK", 10569, IDOK, kPrefix + "@VKT PR CLEARTONERCOUNTER\n", 1006},
      {"toner, Cancel", 10569, IDCANCEL, "<none>", 1006},
      {"photoconductor, OK", 10570, IDOK, kPrefix + "@VKT PR CLEAROPCCOUNTER\n", 1007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the Cancel case would find the toner job of the case before it.
    fs::remove_all(port_);
    EXPECT_EQ(Dialog({Click(c.button), Click(c.answer), Click(IDOK)}), IDOK);
    // This test sets no language, and the kind 2 dialog shows as 1005 where the test that sets
    // KRT_LANG to "en" sees 2005.
    EXPECT_EQ(Shown(), (std::vector<INT>{1005, c.confirmation}));
    EXPECT_EQ(Port(), c.job);
    EXPECT_TRUE(MessagesShown().empty());
  }
  // A job the spooler does not take whole: nothing at the port, one error.
  struct Fault {
    const char* name;
    void (*arm)();
  } faults[] = {
      {"open", [] { KrtSpoolerFailOpenAfter(1); }},
      {"start", [] { KrtSpoolerFailStartDocAfter(1); }},
      {"failed write", [] { KrtSpoolerFailWriteAfter(1); }},
      {"short write", [] { KrtSpoolerSetShortWrite(4); }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    fs::remove_all(port_);
    // Armed from inside the script, with the dialog already open, so that the fault meets the job
    // of the execute button and not a spooler call made earlier.
    EXPECT_EQ(Dialog({Probe([&](HWND) { f.arm(); }), Click(10571), Answer(IDOK), Click(IDCANCEL)}), IDCANCEL);
    KrtSpoolerSetShortWrite(0);
    EXPECT_EQ(Port(), "<none>");
    EXPECT_EQ(MessagesShown(), std::vector<UINT>{QV_MSG_DIALOG_ERROR});
  }
  fs::remove_all(port_);
  fs::create_directories(port_);  // the port cannot take the job at its end
  EXPECT_EQ(Dialog({Click(10569), Click(IDOK), Answer(IDOK), Click(IDOK)}), IDOK);
  EXPECT_EQ(MessagesShown(), std::vector<UINT>{QV_MSG_DIALOG_ERROR});
  EXPECT_TRUE(fs::is_empty(port_));
  EXPECT_EQ(KrtSpoolerFinishedJobs(), 2u);  // the two confirmed clears above
}

// Pins the panel block by offset: 842 to 875 is 34 bytes, and without the two at 854 and the two
// at 870 there are 30 to copy. A plain copy of the whole block would fail, and so would a field
// added ahead of it.
TEST(PanelFields, OnlyThePanelFieldsComeBack) {
  QVDEVMODE351 to{}, from{};
  // The fill patterns differ, so a 0xA5 found in the target must have come from the source.
  std::memset(&to, 0x5A, sizeof to);
  std::memset(&from, 0xA5, sizeof from);
  QVTakePanelFields(&to, &from);
  const BYTE* b = reinterpret_cast<const BYTE*>(&to);
  std::string changed;
  for (size_t i = 0; i < sizeof to; ++i)
    if (b[i] == 0xA5) changed += std::to_string(i) + " ";
  std::string want;
  for (size_t i = 842; i < 876; ++i)
    if (!(i >= 854 && i < 856) && !(i >= 870 && i < 872)) want += std::to_string(i) + " ";
  EXPECT_EQ(changed, want);
}

}  // namespace
