// The equipment dialog played by scripts: font cards within the slots (on
// model records given cards and their names), optional sources installed in
// order, output trays, the memory box and the duplex unit. Then through
// PrinterProperties: a source taken away loses its paper in the stored
// record.
#include <cstring>

#include "nt351/ui/tests/dialogcase.h"
#include "settings/modelcaps.h"

namespace {

using namespace krtui;

// Control ids of the equipment dialog, on an int base so that they pass straight to the int id
// parameters below. The 10307 expected as a message in the sixth-card case is a separate use of
// that number and does not refer to kSubstitution.
enum : int {
  kMemGroup = 10300, kMemInstalled = 10301, kMemUser = 10302, kMem = 10303, kFonts = 10306, kSources = 10309,
  kTrayGroup = 10310, kTrays = 10311, kDuplexUnit = 10312, kSubstitution = 10307,
};

// The check runs later, when the script reaches this step with the dialog open, so both arguments
// are captured by value. The text is kept as a bare pointer and must outlive the script, which a
// string literal does. A failed check does not stop the remaining steps.
KrtStep Expect(std::function<bool(HWND)> cond, const char* what) {
  return Probe([cond, what](HWND dlg) { EXPECT_TRUE(cond(dlg)) << what; });
}
// The selected items of a multiple-selection list.
std::vector<int> Sel(HWND d, int id) {
  std::vector<int> v;
  // An error count of LB_ERR is negative, so the loop is skipped and the result is empty, the same
  // as for an empty list.
  const LRESULT n = SendDlgItemMessageW(d, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendDlgItemMessageW(d, id, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) v.push_back(static_cast<int>(i));
  return v;
}
std::vector<std::u16string> Lines(HWND d, int id) {
  std::vector<std::u16string> v;
  const LRESULT n = SendDlgItemMessageW(d, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // LB_GETTEXT takes no buffer length, so an item may have at most 127 characters plus its NUL.
    // The buffer is zeroed afresh for each item, so no text carries over from the one before.
    char16_t buf[128] = {};
    SendDlgItemMessageW(d, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    v.push_back(buf);
  }
  return v;
}
// A control that does not exist counts as not shown, just like a hidden one.
bool Shown(HWND d, int id) { return GetDlgItem(d, id) != nullptr && IsWindowVisible(GetDlgItem(d, id)); }
bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }

// Cards (id, slots) appended to the model record, with a slot count.
ModelPatch Cards(std::initializer_list<WORD> pairs, SHORT slots) {
  // The pairs are copied into a vector because the patch runs after this function has returned,
  // when the array behind the initializer_list may be gone.
  return [pairs = std::vector<WORD>(pairs), slots](std::vector<BYTE>* m) {
    // The index stored below counts 16-bit words from the pool's start, so the cards must begin on
    // an even byte. A record with an odd size gets one byte of padding.
    if (m->size() % 2) m->push_back(0);
    // Taken before anything is appended: with 200 bytes already in the pool the first card is at
    // word 100.
    const SHORT at = static_cast<SHORT>((m->size() - QVMODEL_POOL_OFFSET) / 2);
    for (WORD w : pairs) {
      m->push_back(static_cast<BYTE>(w));
      m->push_back(static_cast<BYTE>(w >> 8));
    }
    // Each card is two words, so {11, 1, 12, 1, 13, 2} counts as 3 cards.
    PutAt<SHORT>(m, offsetof(QVMODELINFO, sFontCardCount), static_cast<SHORT>(pairs.size() / 2));
    PutAt<SHORT>(m, offsetof(QVMODELINFO, sFontCardIndex), at);
    PutAt<SHORT>(m, offsetof(QVMODELINFO, sFontSlots), slots);
  };
}
// Two optional sources, 2 and 4, each taking any paper.
void TwoOptSources(std::vector<BYTE>* m) {
  // Two words per source, the id first, hence a count of 2 for four words. The position
  // AppendWords returns goes into the index field.
  const SHORT at = AppendWords(m, {2, 0, 4, 0});
  PutAt<SHORT>(m, offsetof(QVMODELINFO, sOptSourceCount), 2);
  PutAt<SHORT>(m, offsetof(QVMODELINFO, sOptSourceIndex), at);
}

using EquipCase = ModelDialogCase;

// Plays cases against the equipment dialog with font card names put into both models. Play hands
// the case to PlayCase, which calls back with the model, record and steps for RunEq to open the
// dialog.
class EquipmentDialog : public DialogHost {
 protected:
  void SetUp() override {
    DialogHost::SetUp();
    // Resource 518 of both models: six cards, Spanish names then English.
    static const char kNames[] = "Tarjeta 1\0Tarjeta 2\0Tarjeta 3\0Tarjeta 4\0Tarjeta 5\0Tarjeta 6\0"
                                 "Card 1\0Card 2\0Card 3\0Card 4\0Card 5\0Card 6";
    // The names are one run of NUL-ended strings, and sizeof includes the NUL that ends the last
    // one.
    for (WORD id : {WORD(1), WORD(2)})
      ASSERT_TRUE(KrtReplaceResource(QVModule(), QVRES_FONTCARDNAMES, id, kNames, sizeof kNames));
  }
  // The replaced names belong to the module and not to this fixture, so they are restored before
  // the next test can see them.
  void TearDown() override {
    KrtRestoreResources(QVModule());
    DialogHost::TearDown();
  }
  // The script has to be set before the dialog opens, since the call returns only once the dialog
  // has closed. That is also why param can live on the stack.
  INT_PTR RunEq(const QVMODELINFO* model, QVDEVMODE351* dm, const std::vector<KrtStep>& steps, DWORD permission) {
    KrtUiReset();
    KrtSetScript(steps);
    QVDLGPARAM param{dm, model, u"KRT", permission, printer_, nullptr, 0, 0, 0};
    return QVDialogBoxParam(QVModule(), QV_DLG_EQUIPMENT, nullptr, FnEquipmentDialog,
                            reinterpret_cast<LPARAM>(&param));
  }
  void Play(const EquipCase& c, DWORD permission = 1) {
    PlayCase(c, c.modelPatch, [&](const QVMODELINFO* m, QVDEVMODE351* dm, const std::vector<KrtStep>& steps) {
      return RunEq(m, dm, steps, permission);
    });
  }
};

// Writes the cards in the order given, which for the dialog is newest first. Places past the new
// count keep their old values, so a case that expects something there must say so itself.
void Installed(QVDEVMODE351* d, std::initializer_list<DWORD> cards, DWORD slots) {
  d->lFontCardCount = static_cast<LONG>(cards.size());
  int i = 0;
  for (DWORD c : cards) d->dwFontCards[i++] = c;
  d->dwFontSlots = slots;
}

TEST_F(EquipmentDialog, ScriptedCasesGiveTheExactRecordAndMessages) {
  // In one slot, cards 11 and 12 fit only one at a time and card 13, which needs two, never fits.
  const ModelPatch oneSlot = Cards({11, 1, 12, 1, 13, 2}, 1);
  // Six one-slot cards in ten slots: room never runs out, so only the limit of five cards can
  // refuse the sixth.
  const ModelPatch manySlots = Cards({11, 1, 12, 1, 13, 1, 14, 1, 15, 1, 16, 1}, 10);
  const std::vector<EquipCase> cases = {
      {"the cards are listed after item 0, item 0 selected", 1, oneSlot, {},
       {Expect([](HWND d) {
          return Lines(d, kFonts) ==
                     std::vector<std::u16string>{u"Sin fuentes opcionales", u"Tarjeta 1", u"Tarjeta 2", u"Tarjeta 3"} &&
                 Sel(d, kFonts) == std::vector<int>{0};
        }, "item 0 alone"),
        Click(IDOK)},
       IDOK, {}, {}},
      {"one slot: a second card evicts the first and deselects it", 1, oneSlot, {},
       {Toggle(kFonts, 1), Expect([](HWND d) { return Sel(d, kFonts) == std::vector<int>{1}; }, "card 1"),
        Toggle(kFonts, 2), Expect([](HWND d) { return Sel(d, kFonts) == std::vector<int>{2}; }, "card 2 alone"),
        Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { Installed(d, {12}, 1); }, {}},
      {"a card bigger than all the slots is refused and the installed card stays", 1, oneSlot,
       [](QVDEVMODE351* d) { Installed(d, {11}, 1); },
       {Toggle(kFonts, 3), Expect([](HWND d) { return Sel(d, kFonts) == std::vector<int>{1}; }, "card 1 still"),
        Click(IDOK)},
       IDOK, {}, {}},
      {"item 0 removes every card", 1, manySlots, [](QVDEVMODE351* d) { Installed(d, {12, 11}, 2); },
       {Expect([](HWND d) { return Sel(d, kFonts) == std::vector<int>{1, 2}; }, "both installed shown"),
        Toggle(kFonts, 0), Expect([](HWND d) { return Sel(d, kFonts) == std::vector<int>{0}; }, "item 0 alone"),
        Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         // Only the count and the slots go to 0; the ids 12 and 11 stay behind in the array.
         d->lFontCardCount = 0;
         d->dwFontSlots = 0;
       },
       {}},
      {"deselecting a card takes it out, the later ones move down", 1, manySlots,
       [](QVDEVMODE351* d) { Installed(d, {13, 12, 11}, 3); }, {Toggle(kFonts, 2), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) {
         // List item 2 is card 12, at place 1 of {13, 12, 11}. Card 11 moves from place 2 to place
         // 1, and the slots drop from 3 to 2.
         Installed(d, {13, 11}, 2);
         d->dwFontCards[2] = 11;  // the old last place is not cleared
       },
       {}},
      {"the sixth card is refused with the setup error", 1, manySlots, {},
       {Toggle(kFonts, 1), Toggle(kFonts, 2), Toggle(kFonts, 3), Toggle(kFonts, 4), Toggle(kFonts, 5),
        Toggle(kFonts, 6), Answer(IDOK),
        Expect([](HWND d) { return Sel(d, kFonts) == std::vector<int>{1, 2, 3, 4, 5}; }, "five cards"), Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { Installed(d, {15, 14, 13, 12, 11}, 5); }, {10307}},
      {"deselecting the first source removes those after it", 1, TwoOptSources,
       [](QVDEVMODE351* d) {
         // The record holds source ids, not list positions: ids 2 and 4 show as items 1 and 2.
         d->lOptSourceCount = 2;
         d->dwOptSources[0] = 2;
         d->dwOptSources[1] = 4;
       },
       {Expect([](HWND d) { return Sel(d, kSources) == std::vector<int>{1, 2}; }, "both shown"), Toggle(kSources, 1),
        Expect([](HWND d) { return Sel(d, kSources) == std::vector<int>{0}; }, "nothing"), Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->lOptSourceCount = 0; }, {}},
      {"the second source alone stays unselected; then both in order", 1, TwoOptSources, {},
       {Toggle(kSources, 2), Expect([](HWND d) { return Sel(d, kSources) == std::vector<int>{0}; }, "refused"),
        Toggle(kSources, 1), Toggle(kSources, 2), Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         // The refused first toggle leaves no trace; the two later ones install 2 and then 4.
         d->lOptSourceCount = 2;
         d->dwOptSources[0] = 2;
         d->dwOptSources[1] = 4;
       },
       {}},
      {"\"No Option OutputTray\" removes every tray; the duplex unit switches", 2, {},
       [](QVDEVMODE351* d) {
         d->wOutTrayCount = 1;
         d->wOutTrays[0] = 2;
         d->dwDuplexUnit = 0;
       },
       {Expect([](HWND d) { return Sel(d, kTrays) == std::vector<int>{1}; }, "tray shown"), Toggle(kTrays, 0),
        Expect([](HWND d) { return Sel(d, kTrays) == std::vector<int>{0}; }, "item 0 alone"), Click(kDuplexUnit),
        Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         d->wOutTrayCount = 0;
         // Unlike font cards and sources, a removed tray has its place set to 0.
         d->wOutTrays[0] = 0;
         d->dwDuplexUnit = 1;
       },
       {}},
      {"a tray chosen", 2, {}, {}, {Toggle(kTrays, 1), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) {
         // List item 1 is stored as tray id 2.
         d->wOutTrayCount = 1;
         d->wOutTrays[0] = 2;
       },
       {}},
      {"model 1 has no tray group and no duplex unit box; OK reads the memory from the item", 1, {},
       [](QVDEVMODE351* d) { d->dwMemory = 1; },
       {Expect([](HWND d) { return !Shown(d, kTrayGroup) && !Shown(d, kTrays) && !Shown(d, kDuplexUnit); },
               "hidden"),
        Pick(kMem, u"20480"), Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->dwMemory = 20480; }, {}},
      {"word 92 at 0: the memory box is disabled and OK still reads it", 1,
       [](std::vector<BYTE>* m) { PutAt<SHORT>(m, offsetof(QVMODELINFO, sTTCache), 0); },
       [](QVDEVMODE351* d) { d->dwMemory = 12288; },
       {Expect([](HWND d) { return !Enabled(d, kMem) && !Enabled(d, kMemGroup); }, "disabled"), Click(IDOK)}, IDOK,
       {}, {}},
      {"word 92 at 1 labels the box user memory", 1,
       [](std::vector<BYTE>* m) { PutAt<SHORT>(m, offsetof(QVMODELINFO, sTTCache), 1); }, {},
       {Expect([](HWND d) { return Shown(d, kMemUser) && !Shown(d, kMemInstalled) && Enabled(d, kMem); }, "label"),
        Click(IDCANCEL)},
       IDCANCEL, {}, {}},
      // Without the permission the table is only shown.
      {"the substitution table opens and leaves the record", 1, {}, {},
       {Click(kSubstitution), Click(IDOK), Click(IDCANCEL)}, IDCANCEL, {}, {}},
  };
  for (const EquipCase& c : cases) Play(c);
}

// Uses model 2 because model 1 hides the trays and the duplex unit. OK still closes the dialog,
// and the record stays as it was.
TEST_F(EquipmentDialog, WithoutPermissionTheListsAreDisabled) {
  Play({"user", 2, {}, {},
        {Expect([](HWND d) {
           return !Enabled(d, kSources) && !Enabled(d, kTrays) && !Enabled(d, kMem) && !Enabled(d, kDuplexUnit);
         }, "all disabled"),
         Click(IDOK)},
        IDOK, {}, {}},
       0);
}

TEST(EquipmentArrays, PositionsShiftsAndListPositions) {
  DWORD a[5] = {7, 8, 9, 0, 0};
  EXPECT_EQ(QVGetPositionArray(a, 3, 9), 2);
  // The count bounds the search: 9 is at place 2, outside the first two.
  EXPECT_EQ(QVGetPositionArray(a, 2, 9), -1);
  // Direction 1 moves three entries from place 0 up by one, and place 0 keeps its old 7. The
  // ranges overlap, so copying from the front would smear 7 over them all.
  QVShiftArray(a, 0, 3, 1);
  EXPECT_EQ((std::vector<DWORD>(a, a + 5)), (std::vector<DWORD>{7, 7, 8, 9, 0}));
  // Direction 2 moves the 8 and 9 at places 2 and 3 down by one. Place 3 keeps its 9, the same
  // leftover as in the deselected card case.
  QVShiftArray(a, 2, 2, 2);
  EXPECT_EQ((std::vector<DWORD>(a, a + 5)), (std::vector<DWORD>{7, 8, 9, 9, 0}));
  QVShiftArray(a, 0, 3, 2);  // start 0 down: nothing
  // A negative start or a zero count also leaves the array as it is.
  QVShiftArray(a, -1, 3, 1);
  QVShiftArray(a, 1, 0, 1);
  EXPECT_EQ((std::vector<DWORD>(a, a + 5)), (std::vector<DWORD>{7, 8, 9, 9, 0}));
  ModelBlock model(1, [](std::vector<BYTE>* m) {
    // Both patches append to the same pool, each recording its own start, so the cards and sources
    // do not disturb each other.
    Cards({11, 1, 12, 1}, 1)(m);
    TwoOptSources(m);
  });
  // List positions start at 1 because item 0 is the entry for no option; card 12, the second,
  // gives 2.
  EXPECT_EQ(QVConvOFCIDToIndex(model.model, 12), 2);
  EXPECT_EQ(QVConvOFCIDToIndex(model.model, 13), -1);
  EXPECT_EQ(QVConvIndexToOFCID(model.model, 1), 11);
  // With two cards, position 3 is past the end and position 0 is no card, so both give -1.
  EXPECT_EQ(QVConvIndexToOFCID(model.model, 3), -1);
  EXPECT_EQ(QVConvIndexToOFCID(model.model, 0), -1);
  EXPECT_EQ(QVConvOPSIDToIndex(model.model, 4), 2);
  // The 2 here is the id of the first source, while the 2 above is the position of source 4.
  EXPECT_EQ(QVConvIndexToOPSID(model.model, 1), 2);
  EXPECT_EQ(QVConvIndexToOPSID(model.model, 0), -1);
}

}  // namespace
