// The Option Equipment page on the device sheet: the user's steps end in
// the device property record the sheet stores.
#include <functional>

#include "nt40/ui/entry40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/equip_host.h"
#include "platform/ui/compstui.h"

using namespace krtui;

namespace {

// The tests put a made-up model in place, store a starting property record, replay scripted clicks
// on the sheet and compare the record found afterwards with one built by hand. Prepare has to come
// before Run: it installs the model, makes the printer and fills start_, from which the expected
// records are copied. Because whole records are compared, a change to a field the page should
// leave alone fails too. List selections are read by probes inside the script, while the page
// still exists.
constexpr int kMem = 10202, kCards = 10205, kSources = 10207, kTrays = 10209, kDuplex = 10210;

// Front tray, automatic and manual feed; two optional cassettes; cards
// "600 dpi", "300 dpi" and a localised-only one; two optional output trays.
SynthModel PageModel(WORD slots) {
  SynthModel m;
  m.standard = {{1, 105}, {7, 107}, {4, 112}};
  m.optional = {{2, 101}, {3, 103}};
  // In the page's lists row 0 is the "No Option" entry, so the k-th item here, counted from 1, is
  // row k: row 2 of the cards is id 2, row 2 of the trays is id 5.
  m.cards = {{{1, 0, 204}}, {{2, 0, 205}}, {{800, 0, 206}}};
  m.trays = {{{2, 131}}, {{5, 130}}};
  m.slots = slots;
  // Sets bit 0x20 in the built table, so what the lists offer does not hang on a status report;
  // these tests write none.
  m.check = false;
  return m;
}

// The selected entries of a list, read by a probe.
KrtStep Selected(int list, std::vector<int>* out) {
  return Probe([list, out](HWND frame) {
    // The same vector may be handed to several runs, so rows of an earlier look are dropped first.
    // The step keeps only the pointer, so the vector must outlive the run.
    out->clear();
    for (HWND page = GetWindow(frame, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT)) {
      HWND l = GetDlgItem(page, list);
      // Walks every child of the frame and skips pages that lack the list or are hidden, so only
      // the page on show is read.
      if (l == nullptr || !IsWindowVisible(page)) continue;
      const LRESULT n = SendMessageW(l, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i)
        if (SendMessageW(l, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) out->push_back(static_cast<int>(i));
    }
  });
}

class EquipmentPage40 : public Equip40Host {
 protected:
  // A printer of the model whose stored record is the validated default
  // with edit applied.
  void Prepare(const SynthModel& model, const std::function<void(QVDEVPROPERTY*)>& edit) {
    // The model goes in before the printer is made and the record filled, so that validation
    // already works against the synthetic table.
    ASSERT_TRUE(UseModel(BuildModel(model)));
    Make(kModel4100, kModel4100);
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    ASSERT_NE(r, nullptr);
    edit(r->pProperty);
    // Written back while r is still held, since pProperty is reached through it. The second fill
    // below is needed because validation may alter what edit set.
    SetValue(QV40_REG_PROPERTY, REG_BINARY, r->pProperty, sizeof start_);
    FreeUiData(r);
    // What the sheet starts from: the stored record as validated.
    r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
    ASSERT_NE(r, nullptr);
    std::memcpy(&start_, r->pProperty, sizeof start_);
    FreeUiData(r);
  }
  // The steps on the Option Equipment page, then OK; the record stored.
  QVDEVPROPERTY Run(std::vector<KrtStep> steps) {
    KrtUiReset();
    // The vector is a copy, so the caller's steps stay as they were. A case with one toggle and a
    // probe runs as: pick page 1, toggle, probe, OK.
    steps.insert(steps.begin(), Pick(KRT_SHEET_PAGE_LIST, 1));
    steps.push_back(Click(IDOK));
    KrtSetScript(steps);
    // Checked with EXPECT because ASSERT returns without a value and cannot be used in a function
    // that returns a record.
    EXPECT_TRUE(PrinterProperties(nullptr, printer_));
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::StepIgnored).empty());
    QVDEVPROPERTY p{};
    const std::vector<BYTE> v = Value(QV40_REG_PROPERTY);
    EXPECT_EQ(v.size(), sizeof p);
    // On a size mismatch the zeroed record is returned, so the comparisons that follow work on
    // defined bytes.
    if (v.size() == sizeof p) std::memcpy(&p, v.data(), sizeof p);
    return p;
  }
  QVDEVPROPERTY start_{};
};

// Fills the record's source entries, not the optional output trays behind kTrays. Zeroing first
// drops old form names as well; {1, 4, 2, 3} gives four entries and a count of 4. The list must
// fit the array, as no bound is checked.
void Trays(QVDEVPROPERTY* p, std::initializer_list<WORD> sources) {
  std::memset(p->sources, 0, sizeof p->sources);
  WORD k = 0;
  for (WORD s : sources) p->sources[k++].wSource = s;
  p->sourceEntryCount = k;
}

TEST_F(EquipmentPage40, OptionalSourcesAreInstalledInListOrderWithTheirTrays) {
  auto twoInstalled = [](QVDEVPROPERTY* p) {
    Trays(p, {1, 4, 2, 3});
    p->optSourceCount = 2;
    p->optSources[0] = 2;
    p->optSources[1] = 3;
  };
  auto noneInstalled = [](QVDEVPROPERTY* p) {
    Trays(p, {1, 4});
    p->optSourceCount = 0;
    std::memset(p->optSources, 0, sizeof p->optSources);
  };
  struct Case {
    const char* what;
    std::function<void(QVDEVPROPERTY*)> start;
    std::vector<KrtStep> steps;
    std::vector<WORD> installed;  // optional sources, then their trays after 1 and 4
    // Rows in ascending order; row 0 is expected to be selected whenever nothing is installed.
    std::vector<int> selected;
  } cases[] = {
      {"\"No Option Source\" removes both and their tray entries", twoInstalled, {Toggle(kSources, 0)}, {}, {0}},
      {"the second cassette alone installs nothing", noneInstalled, {Toggle(kSources, 2)}, {}, {0}},
      {"first the first cassette, then the second", noneInstalled, {Toggle(kSources, 1), Toggle(kSources, 2)}, {2, 3},
       {1, 2}},
      {"taking the first away takes the second too", twoInstalled, {Toggle(kSources, 1)}, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(PageModel(1), c.start);
    std::vector<int> selected;
    std::vector<KrtStep> steps = c.steps;
    steps.push_back(Selected(kSources, &selected));
    const QVDEVPROPERTY p = Run(steps);
    EXPECT_EQ(selected, c.selected);
    QVDEVPROPERTY expected = start_;
    std::memset(expected.optSources, 0, sizeof expected.optSources);
    expected.optSourceCount = static_cast<WORD>(c.installed.size());
    // Entries 0 and 1 (sources 1 and 4) stay as validated. Everything after them is expected to be
    // zero unless installed, so a removed source must have its entry wiped, not just dropped from
    // the count.
    std::memset(&expected.sources[2], 0, sizeof(QVPROPSOURCE) * (QV40_PROPERTY_SOURCES - 2));
    expected.sourceEntryCount = static_cast<WORD>(2 + c.installed.size());
    for (size_t k = 0; k < c.installed.size(); ++k) {
      expected.optSources[k] = c.installed[k];
      QVPROPSOURCE& e = expected.sources[2 + k];
      e.wSource = c.installed[k];
      const std::u16string none = u"No Assignment";
      // Copies 13 characters, 26 bytes, without a terminator; the memset above has already
      // supplied the zero.
      std::memcpy(e.szFormName, none.data(), none.size() * 2);
    }
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
    // Already covered by the byte comparison, but a failure here prints the two counts.
    EXPECT_EQ(p.sourceEntryCount, expected.sourceEntryCount);
  }
}

TEST_F(EquipmentPage40, FontCardsAreMostRecentFirstWithinTheSlots) {
  struct Case {
    const char* what;
    WORD slots;
    std::vector<KrtStep> steps;
    std::vector<WORD> cards;
    // Ascending rows, whereas cards holds the stored order: after rows 1 and 2 are toggled, the
    // record has {2, 1} and the list reports {1, 2}.
    std::vector<int> selected;
  } cases[] = {
      {"one slot: a new card replaces the old", 1, {Toggle(kCards, 1), Toggle(kCards, 2)}, {2}, {2}},
      {"two slots: the latest first", 2, {Toggle(kCards, 1), Toggle(kCards, 2)}, {2, 1}, {1, 2}},
      {"a card taken out leaves the list", 2, {Toggle(kCards, 1), Toggle(kCards, 2), Toggle(kCards, 2)}, {1}, {1}},
      {"\"No Option Font\" clears them", 2, {Toggle(kCards, 1), Toggle(kCards, 0)}, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no card, so the stored order comes from the steps alone.
    Prepare(PageModel(c.slots), [](QVDEVPROPERTY* p) {
      p->fontCardCount = 0;
      std::memset(p->fontCards, 0, sizeof p->fontCards);
    });
    std::vector<int> selected;
    std::vector<KrtStep> steps = c.steps;
    steps.push_back(Selected(kCards, &selected));
    const QVDEVPROPERTY p = Run(steps);
    EXPECT_EQ(selected, c.selected);
    QVDEVPROPERTY expected = start_;
    expected.fontCardCount = static_cast<WORD>(c.cards.size());
    std::memset(expected.fontCards, 0, sizeof expected.fontCards);
    for (size_t k = 0; k < c.cards.size(); ++k) expected.fontCards[k] = c.cards[k];
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
  }
}

TEST_F(EquipmentPage40, MemoryDuplexUnitAndOutputTraysAreStored) {
  Prepare(PageModel(1), [](QVDEVPROPERTY* p) {
    p->memoryInstalled = p->memoryTotal = 4096;
    p->unitFlags = 0;
    p->optTrayCount = 0;
    std::memset(p->optTrays, 0, sizeof p->optTrays);
  });
  std::vector<int> trays;
  const QVDEVPROPERTY p =
      Run({Pick(kMem, 3), Click(kDuplex), Toggle(kTrays, 2), Toggle(kTrays, 1), Selected(kTrays, &trays)});
  QVDEVPROPERTY expected = start_;
  // Item 3 of the memory list stands for 20480, and both fields have to follow the pick from 4096.
  expected.memoryInstalled = expected.memoryTotal = 20480;
  expected.unitFlags = QV40_UNIT_DUPLEX;
  expected.optTrayCount = 2;
  // Row 2 (id 5) was toggled before row 1 (id 2), yet 2 is stored first: trays keep the model's
  // order, unlike cards.
  expected.optTrays[0] = 2;
  expected.optTrays[1] = 5;
  EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
  EXPECT_EQ(trays, (std::vector<int>{1, 2}));
  // "No Option OutputTray" takes them all out again.
  const QVDEVPROPERTY q = Run({Toggle(kTrays, 0), Selected(kTrays, &trays)});
  // No Prepare came in between, so this run started from the record with both trays. The slots
  // themselves must be zeroed, not only the count.
  EXPECT_EQ(q.optTrayCount, 0);
  EXPECT_EQ(q.optTrays[0], 0);
  EXPECT_EQ(q.optTrays[1], 0);
  EXPECT_EQ(trays, (std::vector<int>{0}));
}

TEST_F(EquipmentPage40, ListsFollowTheModelAndTheLanguageAndNeedThePermission) {
  // The English interface leaves out the localised-only card; a model
  // without output trays or duplex unit has no such controls.
  SynthModel m = PageModel(2);
  m.trays.clear();
  m.duplex = false;
  Prepare(m, [](QVDEVPROPERTY* p) {
    p->fontCardCount = 1;
    p->fontCards[0] = 2;
  });
  struct Seen {
    LRESULT cards = 0;
    std::vector<int> cardSel;
    // In the language loop these defaults are the opposite of what is expected, so a probe that
    // never found the page fails the checks.
    bool trays = true, duplex = true, memEnabled = false;
  };
  auto look = [](Seen* s) {
    return Probe([s](HWND frame) {
      for (HWND page = GetWindow(frame, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT)) {
        if (GetDlgItem(page, kCards) == nullptr) continue;
        s->cards = SendDlgItemMessageW(page, kCards, LB_GETCOUNT, 0, 0);
        s->trays = GetDlgItem(page, kTrays) != nullptr;
        s->duplex = GetDlgItem(page, kDuplex) != nullptr;
        s->memEnabled = IsWindowEnabled(GetDlgItem(page, kMem)) != FALSE;
      }
    });
  };
  for (const char* lang : {"en", "es"}) {
    SCOPED_TRACE(lang);
    setenv("KRT_LANG", lang, 1);
    Seen s;
    std::vector<int> sel;
    Run({look(&s), Selected(kCards, &sel)});
    // English shows the "No Option" row and cards 1 and 2, three rows; the localised list adds
    // card 800 and has four. Card 800 comes last, so card 2 is row 2 in both.
    EXPECT_EQ(s.cards, std::string(lang) == "en" ? 3 : 4);
    EXPECT_EQ(sel, (std::vector<int>{2}));
    EXPECT_FALSE(s.trays);
    EXPECT_FALSE(s.duplex);
    EXPECT_TRUE(s.memEnabled);
  }
  setenv("KRT_LANG", "en", 1);
  // A user without the right to change the printer sees the lists disabled.
  ClosePrinter(printer_);
  std::u16string n = Wide(kModel4100);
  // Use access lacks the right to administer the printer, which is what disables the lists.
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(n.data(), &printer_, &def));
  Seen s;
  KrtUiReset();
  // Scripted directly because Run expects no ignored steps, while here the toggle on a disabled
  // list has to be ignored.
  KrtSetScript({Pick(KRT_SHEET_PAGE_LIST, 1), look(&s), Toggle(kCards, 1), Click(IDOK)});
  PrinterProperties(nullptr, printer_);
  EXPECT_FALSE(s.memEnabled);
  EXPECT_FALSE(KrtUiEventsOf(KrtEventKind::StepIgnored).empty());
}

}  // namespace
