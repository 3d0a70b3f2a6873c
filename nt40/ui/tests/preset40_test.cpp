// The Preset dialog, played by scripts over the printer's tag store: what
// each answer leaves in the store and in the working record.
#include <cstring>
#include <string>
#include <vector>

#include "nt40/ui/stamp40.h"
#include "nt40/ui/tests/host40.h"

using namespace krtui;

namespace {

// Plays the Preset dialog with scripted clicks and typing, then reads the tag store and the
// working record to see what it left. SetUp fills a document record for a new printer, and the
// helpers reach the store through the function pointers in r_->tag with the handle r_->hTag, so
// they need that record to be there. A test puts entries in with Add, runs Play, and compares
// Entries, SizeOf and Messages with what it expects. A stamp's size serves as its marker: 10 for
// the entry a test put in, 77 for the working record.
class Preset40 : public Setup40Host {
 protected:
  void SetUp() override {
    Setup40Host::SetUp();
    Make(kModel4100, kModel4100);
    r_ = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    ASSERT_NE(r_, nullptr);
    ASSERT_NE(r_->hTag, nullptr);
    DropUserEntries();
  }
  void TearDown() override {
    // r_ is null when FillUiData failed in SetUp, because googletest runs TearDown even then. The
    // entries go before the record is freed, since deleting them needs its tag functions and
    // handle.
    if (r_) {
      DropUserEntries();
      FreeUiData(r_);
    }
    Setup40Host::TearDown();
  }
  // The store is the driver directory's: leave it as shipped.
  void DropUserEntries() {
    // Entries returns a list of its own, so deleting from the store inside the loop does not
    // disturb the walk. Ids below QVTAG_FIRST_USER_ID are left alone.
    for (auto& [id, name] : Entries())
      if (id >= QVTAG_FIRST_USER_ID) r_->tag.pfnSubDelete(r_->hTag, id, QVTAG_KIND_STAMP);
  }
  std::vector<std::pair<WORD, std::string>> Entries() {
    // Asked twice: with a null buffer for the number of ids, then with room for that many.
    WORD n = r_->tag.pfnGetSubID(r_->hTag, nullptr, QVTAG_KIND_STAMP);
    std::vector<WORD> ids(n);
    r_->tag.pfnGetSubID(r_->hTag, ids.data(), QVTAG_KIND_STAMP);
    std::vector<std::pair<WORD, std::string>> out;
    for (WORD id : ids) {
      CHAR name[QVTAG_NAME_SIZE] = {};
      r_->tag.pfnGetSubName(r_->hTag, id, name, QVTAG_KIND_STAMP);
      out.push_back({id, name});
    }
    return out;
  }
  WORD Add(const char* name, SHORT size) {
    QVSTAMPREC rec;
    QVInitStampRec(&rec);
    rec.size = size;
    return r_->tag.pfnSubInsert(r_->hTag, &rec, name, sizeof rec, QVTAG_KIND_STAMP);
  }
  // A result of -1 means the store gave no record for the id, which is how the tests see a
  // deletion. A test stamp must therefore not have -1 as its size.
  SHORT SizeOf(WORD id) {
    QVSTAMPREC rec{};
    return r_->tag.pfnGetSubstance(r_->hTag, id, &rec, sizeof rec, QVTAG_KIND_STAMP) == 1 ? rec.size : -1;
  }
  // Clears the recorded events first, so Messages afterwards covers this run alone. The result is
  // the dialog's end value: 0 in the scripts that close it with Cancel, 1 after a save or an
  // answered delete question.
  INT_PTR Play(const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
    return OpenPresetDialog(nullptr, r_);
  }
  // The texts of the message boxes shown, in order.
  static std::vector<std::u16string> Messages() {
    std::vector<std::u16string> out;
    for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::MessageBox)) out.push_back(e.text);
    return out;
  }
  PQVUIDATA r_ = nullptr;
};

const std::u16string kShipped = u"This name cannot be used. Please enter a different name.";
const std::u16string kOverwrite = u"Specified name already exists. Do you want to overwrite?";
const std::u16string kFull = u"The max number of user-defined watermarks is 20.\nPlease remove one.";

TEST_F(Preset40, ListsUserEntriesAndSavesUnderANewName) {
  Add("Mine", 10);
  std::vector<std::u16string> listed;
  r_->pDevmode->watermark.size = 77;
  const INT_PTR end = Play({Probe([&](HWND h) {
                              const int n = static_cast<int>(SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_GETCOUNT, 0, 0));
                              for (int i = 0; i < n; ++i) {
                                WCHAR t[64] = {};
                                SendDlgItemMessageW(h, QV_ID_PRESET_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t));
                                listed.push_back(t);
                              }
                            }),
                            Type(QV_ID_PRESET_NAME, u"Later"), Click(QV_ID_PRESET_SAVE)});
  EXPECT_EQ(end, 1);
  EXPECT_EQ(listed, std::vector<std::u16string>{u"Mine"});  // shipped ones are not listed
  WORD saved = 0;
  for (auto& [id, name] : Entries())
    if (name == "Later") saved = id;
  // saved stays 0 when no entry is called Later. The new entry also needs a user id, or
  // DropUserEntries would leave it in the store.
  ASSERT_GE(saved, QVTAG_FIRST_USER_ID);
  EXPECT_EQ(SizeOf(saved), 77);  // the working record
}

TEST_F(Preset40, SaveRefusalsKeepTheDialogOpen) {
  const WORD mine = Add("Mine", 10);
  r_->pDevmode->watermark.size = 77;
  // The cases share one entry, so their order matters: the accepted overwrite turns its size from
  // 10 into 77 and has to come last, as the others expect 10.
  struct Case {
    const char* name;
    std::vector<KrtStep> steps;
    std::vector<std::u16string> messages;
    INT_PTR end;
    SHORT mineSize;
  } cases[] = {
      {"shipped name", {Type(QV_ID_PRESET_NAME, u"Confidential"), Click(QV_ID_PRESET_SAVE), Click(IDCANCEL)},
       {kShipped}, 0, 10},
      {"overwrite refused", {Select(QV_ID_PRESET_LIST, 0), Click(QV_ID_PRESET_SAVE), Answer(IDCANCEL), Click(IDCANCEL)},
       {kOverwrite}, 0, 10},
      {"empty name", {Click(QV_ID_PRESET_SAVE), Click(IDCANCEL)}, {u"Please enter file name to be saved."}, 0, 10},
      {"overwrite accepted", {Select(QV_ID_PRESET_LIST, 0), Click(QV_ID_PRESET_SAVE), Answer(IDOK)},
       {kOverwrite}, 1, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = Entries().size();
    EXPECT_EQ(Play(c.steps), c.end);
    EXPECT_EQ(Messages(), c.messages);
    // An accepted overwrite replaces the record under the same id, so the count stays and mine
    // remains valid.
    EXPECT_EQ(Entries().size(), before);
    EXPECT_EQ(SizeOf(mine), c.mineSize);
  }
}

TEST_F(Preset40, TwentyNineEntriesRefuseASave) {
  // Shipped entries and the hidden default count too.
  int k = 0;
  while (Entries().size() < 28) ASSERT_NE(Add(("User " + std::to_string(k++)).c_str(), 5), QVTAG_NO_ID);
  // With 28 entries a save still goes through and makes 29; the next one meets the limit and
  // leaves the dialog open for the Cancel.
  EXPECT_EQ(Play({Type(QV_ID_PRESET_NAME, u"Twenty-ninth"), Click(QV_ID_PRESET_SAVE)}), 1);
  ASSERT_EQ(Entries().size(), 29u);
  EXPECT_EQ(Play({Type(QV_ID_PRESET_NAME, u"Thirtieth"), Click(QV_ID_PRESET_SAVE), Click(IDCANCEL)}), 0);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{kFull});
  EXPECT_EQ(Entries().size(), 29u);
}

TEST_F(Preset40, DeleteTakesTheTypedNameAndMovesTheRecordOff) {
  const WORD a = Add("Alpha", 1), b = Add("Beta", 2);
  // The working record points at the entry about to be deleted, so the deletion has to move it to
  // another id, which is 1 below.
  r_->pDevmode->watermark.entryId = b;
  // Beta typed while Alpha (the first of the sorted list) is selected: Beta goes.
  EXPECT_EQ(Play({Select(QV_ID_PRESET_LIST, 0), Type(QV_ID_PRESET_NAME, u"Beta"), Click(QV_ID_PRESET_DELETE),
                  Answer(IDOK)}),
            1);
  EXPECT_EQ(SizeOf(a), 1);
  EXPECT_EQ(SizeOf(b), -1);
  EXPECT_EQ(r_->pDevmode->watermark.entryId, 1);
  // A name not listed, and Cancel to the question: nothing goes.
  EXPECT_EQ(Play({Type(QV_ID_PRESET_NAME, u"Gamma"), Click(QV_ID_PRESET_DELETE), Click(IDCANCEL)}), 0);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Cannot find specified name."});
  // Selecting the line is enough to name Alpha. Refusing the question also ends the dialog with 1,
  // so the end value does not tell whether an entry went; the size does.
  EXPECT_EQ(Play({Select(QV_ID_PRESET_LIST, 0), Click(QV_ID_PRESET_DELETE), Answer(IDCANCEL)}), 1);
  EXPECT_EQ(SizeOf(a), 1);
}

}  // namespace
