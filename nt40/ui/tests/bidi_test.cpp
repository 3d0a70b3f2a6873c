// The equipment check against the status monitor's block: what it finds
// different, which paper it reports for a source, and what Yes, No and the
// failures leave in the record and the printer data.
#include <functional>

#include "nt40/ui/entry40.h"
#include "nt40/ui/tests/equip_host.h"
#include "settings/nt40/qvsvc40.h"

using namespace krtui;

namespace {

// Front tray 1, automatic 7; optional cassettes named in the report's
// order (101, 103, 104) and one (110) the report has no place for. Cards
// named by strings 204 "600 dpi", 205 "300 dpi", 206 "1200 dpi class".
SynthModel CheckModel() {
  SynthModel m;
  m.standard = {{1, 105}, {7, 107}};
  m.optional = {{2, 101}, {3, 103}, {5, 104}, {6, 110}};
  m.cards = {{{1, 0, 204}}, {{2, 0, 205}}, {{800, 0, 206}}};
  m.slots = 2;
  return m;
}

// Zeroes the whole entry first, its form name included, because the update test compares the
// complete record byte by byte. A name set earlier is lost, so names must be written after this
// call.
void SetTray(QVDEVPROPERTY* p, INT k, WORD source, WORD paper) {
  std::memset(&p->sources[k], 0, sizeof p->sources[k]);
  p->sources[k].wSource = source;
  p->sources[k].wFormId = paper;
}

// Four trays with papers, three optional sources, card 2 in one of two
// slots, 4096 KB, the duplex unit.
void Agreeing(QVDEVPROPERTY* p) {
  SetTray(p, 0, 1, 9);
  SetTray(p, 1, 2, 0);
  SetTray(p, 2, 3, 11);
  SetTray(p, 3, 5, 0);
  // Clears the tail beyond the four entries in use, so that byte comparisons do not depend on what
  // FillUiData left there.
  for (INT k = 4; k < QV40_PROPERTY_SOURCES; ++k) SetTray(p, k, 0, 0);
  p->sourceEntryCount = 4;
  // The front tray is not counted here: the report's four papers stand for the front tray plus
  // three optional sources.
  p->optSourceCount = 3;
  const WORD opt[5] = {2, 3, 5, 0, 0};
  std::memcpy(p->optSources, opt, sizeof opt);
  p->fontCardSlots = 2;
  p->fontCardCount = 1;
  const WORD cards[5] = {2, 0, 0, 0, 0};
  std::memcpy(p->fontCards, cards, sizeof cards);
  p->memoryInstalled = p->memoryTotal = 4096;
  p->unitFlags = QV40_UNIT_DUPLEX;
}

// Papers stand in report order, front tray first, then the cassettes named 101, 103 and 104. On
// CheckModel those are sources 1, 2, 3 and 5, so 9, 0, 11, 0 matches the trays set by Agreeing.
Report AgreeingReport() {
  Report r;
  r.papers = {9, 0, 11, 0};
  r.cards = {{kCardPresent, "300 dpi"}, {0, "No Detect"}};
  r.memory = 4096;
  r.duplex = 1;
  return r;
}

class Bidi40 : public Equip40Host {
 protected:
  // A record of the model, allowed to change the printer, with the
  // agreeing equipment.
  PQVUIDATA Open(const SynthModel& model, bool admin = true) {
    // The model has to be in place before the printer is made and the record is filled from it.
    // The caller owns the returned record and releases it with FreeUiData; a null result has
    // already been recorded as a failure.
    EXPECT_TRUE(UseModel(BuildModel(model)));
    Make(kModel4100, kModel4100, admin);
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    EXPECT_NE(r, nullptr);
    if (r == nullptr) return nullptr;
    // Set by hand so that the permission in the record is independent of the admin argument. The
    // update test needs the two to differ.
    r->dwPermission = 1;
    Agreeing(r->pProperty);
    return r;
  }
  bool Write(const Report& report) { return WriteReport(kModel4100, ReportBytes(report)); }
  // Removes the whole registry state, which takes away both the report and any stored device
  // settings.
  void Clear() { std::filesystem::remove_all(KrtStateDir("registry")); }
};

TEST_F(Bidi40, CompareFindsEachDifferenceAndRefusesMalformedBlocks) {
  PQVUIDATA r = Open(CheckModel());
  ASSERT_NE(r, nullptr);
  QVDEVPROPERTY agreeing;
  // Every case edits the record in place, so this copy is put back before the next one; otherwise
  // differences would pile up and hide which edit was noticed.
  std::memcpy(&agreeing, r->pProperty, sizeof agreeing);
  using Edit = std::function<void(Report*, QVDEVPROPERTY*)>;
  struct Case {
    const char* what;
    Edit edit;
    INT result;
  } cases[] = {
      {"report and record agree", [](Report*, QVDEVPROPERTY*) {}, 0},
      {"no paper array: papers agree whatever the trays hold",
       [](Report* rep, QVDEVPROPERTY* p) {
         rep->paperArray = false;
         p->sourceEntryCount = 7;
         p->sources[0].wFormId = 12;
       },
       0},
      {"two sources against three tray entries",
       [](Report* rep, QVDEVPROPERTY* p) {
         // Two reported sources mean one optional source, so the optional count agrees and so do
         // papers 9 and 0. The three tray entries are the sole difference left.
         rep->papers = {9, 0};
         p->sourceEntryCount = 3;
         p->optSourceCount = 1;
       },
       1},
      {"five sources: the fifth has no tray name",
       [](Report* rep, QVDEVPROPERTY* p) {
         // All counts are raised together: five papers, five entries, four optional sources, and
         // paper 0 on both sides. The result is still 1, because source 6 is named 110 and has no
         // place in the report's order.
         rep->papers.push_back(0);
         SetTray(p, 4, 6, 0);
         p->sourceEntryCount = 5;
         p->optSources[3] = 6;
         p->optSourceCount = 4;
       },
       1},
      {"another paper in a tray", [](Report* rep, QVDEVPROPERTY*) { rep->papers[2] = 12; }, 1},
      {"another memory", [](Report* rep, QVDEVPROPERTY*) { rep->memory = 8192; }, 1},
      {"a detected card that is not installed",
       [](Report* rep, QVDEVPROPERTY*) { rep->cards[1] = {kCardPresent, "600 dpi"}; }, 1},
      {"a card whose state says not detected is no card",
       [](Report* rep, QVDEVPROPERTY*) { rep->cards[1] = {kCardPresent | 1, "600 dpi"}; }, 0},
      {"a detected card the model does not know",
       [](Report* rep, QVDEVPROPERTY*) { rep->cards[1] = {kCardPresent, "Unknown Card"}; }, 1},
      {"another number of slots", [](Report* rep, QVDEVPROPERTY*) { rep->cards.push_back({0, "No Detect"}); }, 1},
      {"no card array: cards agree", [](Report* rep, QVDEVPROPERTY* p) {
         // The record's card count is changed as well, so a comparison that still looked at cards
         // would find one.
         rep->cardArray = false;
         p->fontCardCount = 0;
       }, 0},
      {"fewer optional sources than the report counts", [](Report*, QVDEVPROPERTY* p) { p->optSourceCount = 2; }, 1},
      {"no duplex unit reported", [](Report* rep, QVDEVPROPERTY*) { rep->duplex = 0; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report rep = AgreeingReport();
    std::memcpy(r->pProperty, &agreeing, sizeof agreeing);
    c.edit(&rep, r->pProperty);
    ASSERT_TRUE(Write(rep));
    EXPECT_EQ(QVBIDICompare(r), c.result);
  }

  // Blocks that are no report: each compares as "nothing reported".
  std::memcpy(r->pProperty, &agreeing, sizeof agreeing);
  // The base block differs in memory and would compare as 1 when read. A result of 2 therefore
  // shows that the block was rejected, not that it was read and found equal or different.
  Report differs = AgreeingReport();
  differs.memory = 8192;
  const std::vector<BYTE> good = ReportBytes(differs);
  // Returns a copy of the good block with the four bytes at the given offset replaced, so each bad
  // block has a single wrong field.
  auto with = [&](size_t at, DWORD v) {
    std::vector<BYTE> b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  // Claimed is the size passed along with the block; 0 is used where the size is not what the case
  // tests. In the wrapping offset case, 0xFFFFFFFC plus an array of 8 bytes would end at 4 in
  // 32-bit arithmetic, which a plain end check would accept.
  struct Bad {
    const char* what;
    std::vector<BYTE> block;
    DWORD claimed;
  } bad[] = {
      {"another header size", with(0, 44), 0},
      {"another version", with(4, 2), 0},
      {"shorter than the header", std::vector<BYTE>(good.begin(), good.begin() + 44), 0},
      {"the size value claims less than the block", good, static_cast<DWORD>(good.size() - 4)},
      {"the paper array lies past the bytes read", with(24, static_cast<DWORD>(good.size())),
       static_cast<DWORD>(good.size() + 64)},
      {"the paper array's offset wraps around", with(24, 0xFFFFFFFCu), 0},
      {"the card array's count wraps around", with(28, 0x08000000u), 0},
      {"a size value beyond any value kept", good, 0x7FFFFFFFu},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    ASSERT_TRUE(WriteReport(kModel4100, b.block, b.claimed));
    EXPECT_EQ(QVBIDICompare(r), 2);
    // An arbitrary start value: a rejected block must give 0 and leave the caller's variable as it
    // was.
    WORD paper = 1234;
    EXPECT_EQ(QVBIDIGetSrcPaperID(r, 1, &paper), 0);
    EXPECT_EQ(paper, 1234);
  }
  ASSERT_TRUE(WriteReport(kModel4100, good));
  EXPECT_EQ(QVBIDICompare(r), 1);  // the block the bad ones came from is read
  // With no report stored at all the answer is also 2, the same as for a malformed one.
  Clear();
  EXPECT_EQ(QVBIDICompare(r), 2);
  // The rejected blocks above took the early exits, so a registry key left open on one of them
  // would show up here.
  EXPECT_EQ(KrtRegOpenKeys(), 0);
  FreeUiData(r);
  ExpectNothingLeft();
}

TEST_F(Bidi40, PaperOfASourceFollowsTheReportOrder) {
  PQVUIDATA r = Open(CheckModel());
  ASSERT_NE(r, nullptr);
  Report rep = AgreeingReport();
  rep.papers = {9, 11};
  ASSERT_TRUE(Write(rep));
  // The lookup returns 1 whenever the report can be read, so the paper value tells the cases
  // apart. 65535 means the source is known but has no reported paper: source 3 would be index 2,
  // and only indexes 0 and 1 exist. An untouched 4321 means the source has no place at all.
  struct Case {
    WORD source;
    WORD paper;
  } cases[] = {
      {1, 9},       // front tray: index 0
      {2, 11},      // first cassette (101): index 1
      {3, 65535},   // second lower cassette: not reported
      {7, 65535},   // automatic selection
      {6, 4321},    // named 110: no place in the report, unchanged
      {99, 4321},   // a source the model does not have
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    WORD paper = 4321;
    EXPECT_EQ(QVBIDIGetSrcPaperID(r, c.source, &paper), 1);
    EXPECT_EQ(paper, c.paper);
  }
  // Without a paper array there is nothing to answer from.
  rep.paperArray = false;
  ASSERT_TRUE(Write(rep));
  WORD paper = 4321;
  EXPECT_EQ(QVBIDIGetSrcPaperID(r, 1, &paper), 0);
  EXPECT_EQ(paper, 4321);
  FreeUiData(r);
  ExpectNothingLeft();
}

// The record after the update from a report of three sources (papers 9,
// 11, none), 8192 KB, cards "600 dpi" and "1200 dpi class", the duplex unit.
void Updated(const QVUIDATA* r, QVDEVPROPERTY* p) {
  // Writes the name the update is expected to store beside a paper: the form's name from the
  // record's form list, or the "no assignment" string for paper 0.
  auto name = [&](QVPROPSOURCE* e, WORD paper) {
    WCHAR text[64] = {};
    if (paper == 0)
      QVLoadString(QVModule40(), QV40_STR_NO_ASSIGNMENT, text, 32, TRUE);
    else
      ASSERT_TRUE(QVGetFormName(paper, r->pForms, text));
    // The field is cleared to its end and at most 31 characters are copied, so a longer name is
    // cut and still terminated, and the bytes after a short name are zero for the byte comparison.
    std::memset(e->szFormName, 0, sizeof e->szFormName);
    for (INT k = 0; k < 31 && text[k]; ++k) e->szFormName[k] = text[k];
  };
  SetTray(p, 0, 1, 9);
  name(&p->sources[0], 9);
  SetTray(p, 1, 2, 11);
  name(&p->sources[1], 11);
  SetTray(p, 2, 3, 0);
  name(&p->sources[2], 0);
  p->sourceEntryCount = 3;
  // Only the installed amount follows the report; memoryTotal is not touched here, so the
  // comparison expects it to keep its old value.
  p->memoryInstalled = 8192;
  p->fontCardCount = 2;
  // Card names are turned back into the model's ids in report order: "600 dpi" is string 204, card
  // 1, and "1200 dpi class" is string 206, card 800.
  const WORD cards[5] = {1, 800, 0, 0, 0};
  std::memcpy(p->fontCards, cards, sizeof cards);
  // Three reported sources less the front tray leave two, the cassettes named 101 and 103, which
  // are sources 2 and 3.
  p->optSourceCount = 2;
  const WORD opt[5] = {2, 3, 0, 0, 0};
  std::memcpy(p->optSources, opt, sizeof opt);
  p->unitFlags |= QV40_UNIT_DUPLEX;
}

TEST_F(Bidi40, OnlyYesWithTheRightToChangeUpdatesAndStoresTheRecord) {
  Report rep;
  rep.papers = {9, 11, 0};
  rep.cards = {{kCardPresent, "600 dpi"}, {kCardPresent, "1200 dpi class"}};
  rep.memory = 8192;
  rep.duplex = 1;
  // Strips the record down to the front tray without paper, no cards, no optional sources and no
  // duplex unit, so the update has to fill in each of these itself.
  auto start = [](QVDEVPROPERTY* p) {
    p->sourceEntryCount = 1;
    p->sources[0].wFormId = 0;
    for (INT k = 1; k < QV40_PROPERTY_SOURCES; ++k) SetTray(p, k, 0, 0);
    p->optSourceCount = 0;
    std::memset(p->optSources, 0, sizeof p->optSources);
    p->fontCardCount = 0;
    std::memset(p->fontCards, 0, sizeof p->fontCards);
    p->unitFlags = 0;
  };
  // Permission decides whether the question is asked, while admin decides whether the store can
  // succeed. That is why asked and updated are separate: a failed store has asked but must leave
  // the record unchanged.
  struct Case {
    const char* what;
    bool admin;
    DWORD permission;
    bool malformed;
    int answer;
    bool asked, updated;
  } cases[] = {
      {"Yes", true, 1, false, IDYES, true, true},
      {"No", true, 1, false, IDNO, true, false},
      {"the store fails", false, 1, false, IDYES, true, false},
      {"no permission: nothing is offered", true, 0, false, IDYES, false, false},
      {"a malformed block: nothing is offered", true, 1, true, IDYES, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KrtUiReset();
    PQVUIDATA r = Open(CheckModel(), c.admin);
    ASSERT_NE(r, nullptr);
    r->dwPermission = c.permission;
    start(r->pProperty);
    std::vector<BYTE> block = ReportBytes(rep);
    // Offset 24 holds the paper array's offset; the little-endian value 0xFFFFFFF0 places the
    // array far outside the block.
    if (c.malformed) std::memcpy(block.data() + 24, "\xF0\xFF\xFF\xFF", 4);
    ASSERT_TRUE(WriteReport(kModel4100, block));
    QVDEVPROPERTY before;
    std::memcpy(&before, r->pProperty, sizeof before);
    const std::vector<BYTE> stored = Value(QV40_REG_PROPERTY);
    KrtSetScript({Answer(c.answer)});
    EXPECT_EQ(QVBIDICompAndModify(r), c.updated ? 1 : 0);
    const std::vector<KrtEvent> boxes = KrtUiEventsOf(KrtEventKind::MessageBox);
    ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes[0].caption, u"WARNING!");
      EXPECT_EQ(boxes[0].text,
                u"Printer's current condition is different from the driver's setting. Do you want to change the "
                u"setting ?");
      EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
    }
    // Starts from the bytes before the call, so fields the update should not touch are checked
    // along with those it changes.
    QVDEVPROPERTY expected;
    std::memcpy(&expected, &before, sizeof expected);
    if (c.updated) Updated(r, &expected);
    EXPECT_EQ(std::memcmp(r->pProperty, &expected, sizeof expected), 0);
    const std::vector<BYTE> now = Value(QV40_REG_PROPERTY);
    if (c.updated) {
      ASSERT_EQ(now.size(), static_cast<size_t>(QV40_PROPERTY_SIZE));
      EXPECT_EQ(std::memcmp(now.data(), &expected, QV40_PROPERTY_SIZE), 0);
      EXPECT_EQ(QVBIDICompare(r), 0);  // the record now follows the report
    } else {
      // The stored value must be the same as before the call, whether the answer was No, the store
      // failed or nothing was asked.
      EXPECT_EQ(now, stored);
    }
    FreeUiData(r);
    ExpectNothingLeft();
  }
}

TEST_F(Bidi40, TheDeviceSheetChecksOnlyWhereTheModelHasTheCheck) {
  Report rep = AgreeingReport();
  // An empty paper list keeps the trays out of this test; the memory size is the value followed
  // into the stored record.
  rep.papers.clear();
  rep.memory = 20480;
  for (bool check : {false, true}) {
    SCOPED_TRACE(check ? "check on" : "check off");
    SynthModel m = CheckModel();
    m.check = check;
    ASSERT_TRUE(UseModel(BuildModel(m)));
    Make(kModel4100, kModel4100);
    ASSERT_TRUE(Write(rep));
    KrtUiReset();
    // The question comes before the sheet shows; the sheet is then closed.
    std::vector<KrtStep> steps;
    // Steps are consumed in order, so the answer to the question has to precede the click that
    // closes the sheet.
    if (check) steps.push_back(Answer(IDYES));
    steps.push_back(Click(IDCANCEL));
    KrtSetScript(steps);
    PrinterProperties(nullptr, printer_);
    EXPECT_EQ(KrtUiEventsOf(KrtEventKind::MessageBox).size(), check ? 1u : 0u);
    // Only the update stores the record: the sheet itself was cancelled.
    const std::vector<BYTE> stored = Value(QV40_REG_PROPERTY);
    if (check) {
      ASSERT_EQ(stored.size(), static_cast<size_t>(QV40_PROPERTY_SIZE));
      DWORD memory = 0;
      // Reads the field out of the raw stored bytes at its offset in the structure.
      std::memcpy(&memory, stored.data() + offsetof(QVDEVPROPERTY, memoryInstalled), 4);
      EXPECT_EQ(memory, 20480u);
    } else {
      EXPECT_TRUE(stored.empty());
    }
    // Drops the report and the stored record so that the next pass starts from an empty registry.
    Clear();
  }
}

}  // namespace
