// The printer-panel and counter-clear jobs: their text, byte for byte, and
// their sending as one whole raw job to the printer behind the handle.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "nt351/ui/common/paneljob.h"
#include "nt351/ui/tests/host.h"
#include "platform/base/globalmem.h"
#include "platform/base/paths.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

namespace {

namespace fs = std::filesystem;

std::string Build(INT kind, const QVPANELVALUES& v, const char* keyword, INT cap = QV_PANELJOB_LARGE) {
  std::string out(static_cast<size_t>(cap), '\0');
  const INT n = QVBuildPanelJob(kind, &v, keyword, out.data(), cap);
  return n < 0 ? "<failed>" : out.substr(0, static_cast<size_t>(n));
}

// The worked example: standby enabled, time-out 60, fast, nibble, normal
// buffer, error code ignore, page protect auto, every check box off.
constexpr QVPANELVALUES kExample{0, 60, 0, 1, 0, 0, 0, 0, 0, 0};
const std::string kPrefix = std::string("\x1b\x01@VKT \n") + "@VKT SE LA=VX/SHEET\n";
const std::string kExampleJob =
    kPrefix + "@VKT DE ST=EN MS=A4 CM=60 AK=SH BI=NI PF=SD EC=OFF SG=AUTO TE=OFF AC=OFF AE=OFF\n@VKT PR EXEC\n";

TEST(PanelJobText, EachKindGivesItsItemsInItsOrder) {
  QVPANELVALUES all1{3, 600, 1, 2, 2, 1, 1, 1, 0, 0};
  QVPANELVALUES all2{1, 0, 1, 0, 1, 1, 1, 1, 1, 1};
  QVPANELVALUES cm120 = kExample;
  cm120.timeOut = 120;
  QVPANELVALUES outside = kExample;  // values beyond their lists add no item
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
  EXPECT_EQ(Build(QV_PANEL_KIND2, kExample, "A4", static_cast<INT>(kExampleJob.size()) + 1), kExampleJob);
}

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
  struct {
    INT paper;
    const char* want;
  } keywords[] = {{9, "A4"}, {518, "A4"}, {517, "A3PLUS"}, {1, "LT"}, {2, "e"}, {QV_PAPER_USER, ""}, {-1, "e"}};
  for (const auto& k : keywords) {
    char kw[QV_PANEL_KEYWORD_CHARS] = "junk";
    QVPanelPaperKeyword(QVModule(), 300, k.paper, kw);
    EXPECT_STREQ(kw, k.want) << k.paper;
  }
}

// The jobs through the spooler stand-in to the printer's file port.
class PanelJobs : public Setup351Host {
 protected:
  void SetUp() override {
    Setup351Host::SetUp();
    port_ = KrtStateRoot() + "/test-out/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(port_);
    fs::create_directories(port_);
    port_ += "/port.prn";
    ASSERT_TRUE(KrtCreatePrinter(kPrinter4100, kPrinter4100, ("file:" + port_).c_str()));
    KrtSpoolerForgetFinishedJobs();
    model_ = static_cast<QVMODELINFO*>(QVGetResource(QV_MODEL_KRT4100, QVRES_MODELINFO));
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVGetDefDevmode(&dm_, model_, printer_), 1);
    param_ = QVDLGPARAM{&dm_, model_, u"KRT", 1, printer_, nullptr, 0, 0, 0};
  }
  void TearDown() override {
    KrtSpoolerFailOpenAfter(0);
    KrtSpoolerFailStartDocAfter(0);
    KrtSpoolerFailWriteAfter(0);
    KrtSpoolerSetShortWrite(0);
    GlobalFree(model_);
    fs::remove_all(fs::path(port_).parent_path());
    Setup351Host::TearDown();
  }
  std::string Port() {
    std::ifstream in(port_, std::ios::binary);
    if (!in) return "<none>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string port_;
  QVMODELINFO* model_ = nullptr;
  QVDEVMODE351 dm_{};
  QVDLGPARAM param_{};
};

TEST_F(PanelJobs, JobsArriveWholeAtThePortAsRawPanelDocuments) {
  ASSERT_EQ(model_->sPanelKind, QV_PANEL_KIND2);  // the shipped KRT-4100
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
    c.arm();
    EXPECT_FALSE(QVWriteCmdPrintSet(QV_PANEL_KIND1, &param_));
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

}  // namespace
