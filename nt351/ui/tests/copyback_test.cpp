// What comes back from a sub-dialog of the option dialog: a probe in the
// sub-dialog spoils every byte of its copy; on OK exactly the fields the
// sub-dialog owns come back (those it writes itself on OK may hold what it
// wrote), on Cancel nothing does.
#include <cstring>
#include <string>

#include "nt351/ui/dlgshared.h"
#include "nt351/ui/tests/dialogcase.h"

namespace {

using namespace krtui;

constexpr BYTE kPattern = 0xA5;

struct Row {
  const char* name;
  int button;
  std::vector<QVFIELD> owned;    // come back from the copy as they stand there
  std::vector<QVFIELD> written;  // set by the sub-dialog's OK (or the option dialog) afterwards
  std::vector<KrtStep> ok;       // the steps that end the sub-dialog with OK
  DevPatch before = {};
};

bool In(const std::vector<QVFIELD>& fields, size_t i) {
  for (const QVFIELD& f : fields)
    if (i >= f.at && i < f.at + f.size) return true;
  return false;
}

class CopyBack : public DialogHost {
 protected:
  // The offsets of the option dialog's record that break the row's rule.
  std::string Check(const Row& r, bool ok) {
    ModelBlock model(2, {});
    QVResetDialogState();
    QVDEVMODE351 dm = Default(model.model);
    if (r.before) r.before(&dm);
    std::vector<BYTE> before, after;
    std::vector<KrtStep> steps = {Probe([&](HWND d) { before = DevBytes(*RecordOf(d)->pdm); }), Click(r.button),
                                  Probe([](HWND d) { std::memset(RecordOf(d)->pdm, kPattern, sizeof(QVDEVMODE351)); })};
    if (ok) steps.insert(steps.end(), r.ok.begin(), r.ok.end());
    else steps.push_back(Click(IDCANCEL));
    steps.push_back(Probe([&](HWND d) { after = DevBytes(*RecordOf(d)->pdm); }));
    steps.push_back(Click(IDCANCEL));
    Run(QV_DLG_OPTION, FnOptionDialog, model.model, &dm, steps);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
    if (before.size() != sizeof(QVDEVMODE351) || after.size() != before.size()) return "not run";
    std::string bad;
    for (size_t i = 0; i < before.size(); ++i) {
      bool fine = after[i] == before[i];
      if (ok && In(r.written, i)) fine = true;
      else if (ok && In(r.owned, i)) fine = after[i] == kPattern;
      if (!fine) bad += std::to_string(i) + " ";
    }
    return bad;
  }
};

TEST_F(CopyBack, OptionDialogTakesBackOnlyWhatEachSubDialogOwns) {
  const std::vector<Row> rows = {
      {"graphics", 10803,
       {QV_FIELD(dwHighSpeed), QV_FIELD(dwFineshade), QV_FIELD(sFsDensity), QV_FIELD(sFsBright), QV_FIELD(ca)},
       {}, {Click(IDOK)}},
  };
  for (const Row& r : rows)
    for (bool ok : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (ok ? " OK" : " Cancel"));
      EXPECT_EQ(Check(r, ok), "");
    }
}

}  // namespace
