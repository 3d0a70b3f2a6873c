// The user list dialog against the built tag store: saving under a new or
// an existing user name, the limit of 20, shipped names, deleting by the
// name typed, and a store that refuses the change.
#include <filesystem>
#include <string>
#include <vector>

#include "nt351/ui/common/tagcall.h"
#include "nt351/ui/stampdlg.h"
#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace krtui;
using Users = std::vector<std::pair<std::string, SHORT>>;

constexpr int kList = 11901, kName = 11903, kSave = 11904, kDelete = 11905;

class UserSet : public DialogHost {
 protected:
  void SetUp() override {
    DialogHost::SetUp();
    fs::remove_all(KrtStateDir("tagstore"));
    model_ = new ModelBlock(1, {});
    dm_ = Default(model_->model);
    dm_.Stamp.density = 61;
    dm_.Stamp.angle = -45;
  }
  void TearDown() override {
    fs::remove_all(KrtStateDir("tagstore"));
    delete model_;
    DialogHost::TearDown();
  }
  WORD Add(const char* name, SHORT angle = 0) {
    QVSTAMPREC r;
    QVInitStampRec(&r);
    r.angle = angle;
    return QVCallTAGSubInsert(printer_, &r, name, sizeof r, QV_TAG_KIND_STAMP);
  }
  // The user entries: name and angle, in store order.
  std::vector<std::pair<std::string, SHORT>> UserEntries() {
    std::vector<std::pair<std::string, SHORT>> v;
    const WORD n = QVCallTAGGetSubID(printer_, nullptr, QV_TAG_KIND_STAMP);
    std::vector<WORD> ids(n);
    QVCallTAGGetSubID(printer_, ids.data(), QV_TAG_KIND_STAMP);
    for (WORD id : ids) {
      char name[QV_TAG_NAME_SIZE] = {};
      QVSTAMPREC r{};
      if (QVCallTAGGetSubName(printer_, id, name, QV_TAG_KIND_STAMP) != 0) continue;
      QVCallTAGGetSubstance(printer_, id, &r, sizeof r, QV_TAG_KIND_STAMP);
      v.emplace_back(name, r.angle);
    }
    return v;
  }
  INT_PTR Play(const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
    QVUSERSETPARAM p{{&dm_, model_->model, u"KRT", 0, printer_, nullptr, 0, 0, 0}, QV_TAG_KIND_STAMP};
    const INT_PTR r = QVDialogBoxParam(QVModule(), QV_DLG_USERSET, nullptr, FnUserSetDialog, reinterpret_cast<LPARAM>(&p));
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
    return r;
  }
  ModelBlock* model_ = nullptr;
  QVDEVMODE351 dm_{};
};

TEST_F(UserSet, ListsOnlyUserEntriesAndSavesOrOverwritesByExactName) {
  Add("Mine", 10);
  std::vector<std::u16string> listed;
  // A new name is added with the record being edited; the dialog ends.
  EXPECT_EQ(Play({Probe([&](HWND d) {
                    const LRESULT n = SendDlgItemMessageW(d, kList, LB_GETCOUNT, 0, 0);
                    for (LRESULT i = 0; i < n; ++i) {
                      char16_t b[64] = {};
                      SendDlgItemMessageW(d, kList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(b));
                      listed.push_back(b);
                    }
                  }),
                  Type(kName, u"mine"), Click(kSave)}),
            IDOK);
  EXPECT_EQ(listed, std::vector<std::u16string>{u"Mine"});
  EXPECT_EQ(MessagesShown(), std::vector<UINT>{});
  EXPECT_EQ(UserEntries(), (Users{{"Mine", 10}, {"mine", -45}}));

  // The same bytes: asked, and No keeps the dialog and the entry.
  dm_.Stamp.angle = 30;
  EXPECT_EQ(Play({Type(kName, u"Mine"), Click(kSave), Answer(IDNO), Click(IDCANCEL)}), IDCANCEL);
  EXPECT_EQ(MessagesShown(), std::vector<UINT>{10225});
  EXPECT_EQ(UserEntries(), (Users{{"Mine", 10}, {"mine", -45}}));
  // Yes rewrites it; a selected item's name goes into the edit first.
  EXPECT_EQ(Play({Select(kList, 0), Click(kSave), Answer(IDYES)}), IDOK);
  EXPECT_EQ(UserEntries(), (Users{{"Mine", 30}, {"mine", -45}}));

  // Empty names and shipped names are refused, the list never shows these.
  EXPECT_EQ(Play({Click(kSave), Answer(IDOK), Type(kName, u"Draft"), Click(kSave), Answer(IDOK), Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(MessagesShown(), (std::vector<UINT>{10227, 10229}));

  // A saved entry is there for the next process too.
  ClosePrinter(printer_);
  printer_ = nullptr;
  Open(true);
  EXPECT_EQ(UserEntries(), (Users{{"Mine", 30}, {"mine", -45}}));
}

TEST_F(UserSet, TwentyUserEntriesRefuseANewNameButNotAnOverwrite) {
  for (int i = 0; i < 20; ++i) ASSERT_NE(Add(("Set " + std::to_string(i)).c_str()), QV_TAG_NO_ID);
  EXPECT_EQ(Play({Type(kName, u"Twenty-first"), Click(kSave), Answer(IDOK), Click(IDCANCEL)}), IDCANCEL);
  EXPECT_EQ(MessagesShown(), std::vector<UINT>{10230});
  EXPECT_EQ(UserEntries().size(), 20u);
  EXPECT_EQ(Play({Type(kName, u"Set 7"), Click(kSave), Answer(IDYES)}), IDOK);
  EXPECT_EQ(UserEntries()[7], (std::pair<std::string, SHORT>{"Set 7", -45}));
}

TEST_F(UserSet, DeleteFindsTheTypedNameInAnyCase) {
  const WORD first = Add("First"), second = Add("Second");
  dm_.Stamp.entryId = second;
  struct Case {
    const char* name;
    std::vector<KrtStep> steps;
    INT_PTR result;
    std::vector<UINT> messages;
    Users left;
    WORD entryId;
  };
  const Case cases[] = {
      {"unknown name", {Type(kName, u"Third"), Click(kDelete), Answer(IDOK), Click(IDCANCEL)}, IDCANCEL, {10228},
       {{"First", 0}, {"Second", 0}}, second},
      {"declined", {Type(kName, u"first"), Click(kDelete), Answer(IDNO)}, IDOK, {10226},
       {{"First", 0}, {"Second", 0}}, second},
      // The typed name wins over the selection; another entry keeps the id.
      {"typed over selected", {Select(kList, 1), Type(kName, u"FIRST"), Click(kDelete), Answer(IDYES)}, IDOK, {10226},
       {{"Second", 0}}, second},
      // The entry the watermark came from: it points at entry 1 now.
      {"current entry", {Type(kName, u"second"), Click(kDelete), Answer(IDYES)}, IDOK, {10226}, {}, 1},
  };
  (void)first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Play(c.steps), c.result);
    EXPECT_EQ(MessagesShown(), c.messages);
    EXPECT_EQ(UserEntries(), c.left);
    EXPECT_EQ(dm_.Stamp.entryId, c.entryId);
  }
}

// A store that cannot change (its lock cannot be taken) is reported and
// the dialog stays, for a save, an overwrite and a delete alike.
TEST_F(UserSet, ARefusedChangeIsReportedAndKeepsTheDialog) {
  Add("Mine", 10);
  const std::string lock = KrtStateDir("tagstore") + "/marklist.DAT.lock";
  fs::remove(lock);
  fs::create_directories(lock);
  const std::vector<std::vector<KrtStep>> scripts = {
      {Type(kName, u"New"), Click(kSave), Answer(IDOK), Click(IDCANCEL)},
      {Type(kName, u"Mine"), Click(kSave), Answer(IDYES), Answer(IDOK), Click(IDCANCEL)},
      {Type(kName, u"Mine"), Click(kDelete), Answer(IDYES), Answer(IDOK), Click(IDCANCEL)},
  };
  const std::vector<std::vector<UINT>> messages = {{10303}, {10225, 10303}, {10226, 10303}};
  for (size_t i = 0; i < scripts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Play(scripts[i]), IDCANCEL);
    EXPECT_EQ(MessagesShown(), messages[i]);
    EXPECT_EQ(UserEntries(), (Users{{"Mine", 10}}));
  }
}

}  // namespace
