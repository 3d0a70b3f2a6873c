// The print layout dialog played by scripts: the order radios of each page
// count and orientation, bookbinding with what it excludes, Default; and
// the order radios' table.
#include "nt351/ui/tests/dialogcase.h"

namespace {

using namespace krtui;
using namespace dlgcase;

// Control ids. 11304 to 11306 are the order radios for 2 pages, 11307 to 11310 those for 4 pages.
// The ids do not follow the stored order numbers: kRightLeft comes before kTopBottom but stands
// for order 2, and kTopBottom for order 1.
enum : int {
  kPages2 = 11301, kPages4 = 11302, kLeftRight = 11304, kRightLeft = 11305, kTopBottom = 11306, kZOrder = 11307,
  kRevZ = 11308, kRevN = 11309, kNOrder = 11310, kBinding = 11311, kOpenRight = 11313, kOpenLeft = 11314,
  kOpenDown = 11315, kOpenUp = 11316, kDefault = 10000,
};

// One scripted run: before prepares the settings, steps are played, and result, expect and
// messages are what must come out. A case that leaves messages out expects no message box.
struct Case {
  const char* name;
  DevPatch before;
  std::vector<KrtStep> steps;
  INT_PTR result;
  DevPatch expect;
  std::vector<UINT> messages = {};
  int model = 2;
};

class UpsetDialog : public DialogHost {
 protected:
  void Play(const Case& c) {
    PlayDialog(c, {}, QV_DLG_UPSET, FnUpsetDialog);
  }
};

bool Shown(HWND d, int id) { return Visible(d, id) && Enabled(d, id); }
// Not the opposite of Shown: a control that is visible but greyed satisfies neither, so the cases
// test Enabled or Visible alone where only one of them matters.
bool Hidden(HWND d, int id) { return !Visible(d, id) && !Enabled(d, id); }

// The lambda captures by value, so it stays valid after this call returns. Left out, duplex and
// book are 0, which is off for both.
auto Layout(SHORT orientation, DWORD pages, DWORD order, DWORD duplex = 0, DWORD book = 0) {
  return [=](QVDEVMODE351* d) {
    d->dm.dmOrientation = orientation;
    d->dwPagesPerSheet = pages;
    d->dwLayoutOrder = order;
    d->dwDuplex = duplex;
    d->dwBookbind = book;
  };
}
// Sets only the fields the dialog's main choices end up in. Orientation and duplex are left out,
// so a case that expects other fields to change has to set them itself.
auto Stores(DWORD pages, DWORD order, DWORD book = 0) {
  return [=](QVDEVMODE351* d) {
    d->dwPagesPerSheet = pages;
    d->dwLayoutOrder = order;
    d->dwBookbind = book;
  };
}

TEST_F(UpsetDialog, ScriptedCasesGiveTheExactRecordAndMessages) {
  const std::vector<Case> cases = {
      {"landscape, 2 pages: only top to bottom, checked, and order 1 stored", Layout(DMORIENT_LANDSCAPE, 2, 2),
       {Expect([](HWND d) {
          // The starting order 2 is right to left, which landscape does not offer, so the dialog
          // moves to top to bottom and OK stores 1.
          return Shown(d, kTopBottom) && On(d, kTopBottom) && !Enabled(d, kLeftRight) && !Enabled(d, kRightLeft) &&
                 Hidden(d, kZOrder) && Visible(d, kOpenDown) && !Visible(d, kOpenRight);
        }, "top to bottom alone"),
        Click(IDOK)},
       IDOK, Stores(2, 1)},
      {"portrait, 2 pages, order 1: left to right shown and 0 stored", Layout(DMORIENT_PORTRAIT, 2, 1),
       {Expect([](HWND d) {
          // The reverse of the landscape case: order 1 is top to bottom, greyed in portrait, so
          // left to right is checked and OK stores 0.
          return On(d, kLeftRight) && !Enabled(d, kTopBottom) && Enabled(d, kRightLeft) && Visible(d, kOpenRight) &&
                 !Visible(d, kOpenDown);
        }, "left to right"),
        Click(IDOK)},
       IDOK, Stores(2, 0)},
      {"portrait keeps order 2", Layout(DMORIENT_PORTRAIT, 2, 2),
       {Expect([](HWND d) { return On(d, kRightLeft); }, "right to left"), Click(IDOK)}, IDOK, Stores(2, 2)},
      {"4 pages: its radios, Binding off; 2 pages again with duplex on enables Binding", Layout(DMORIENT_PORTRAIT, 2, 0, 1),
       {Click(kPages4),
        Expect([](HWND d) {
          // Order 0 is kept across the switch: it was left to right with 2 pages and is kZOrder
          // with 4. Binding goes off although duplex is on, because it needs 2 pages as well.
          return !Enabled(d, kBinding) && Shown(d, kNOrder) && On(d, kZOrder) && Hidden(d, kLeftRight);
        }, "4-page set, no binding"),
        Click(kNOrder), Click(kPages2), Expect([](HWND d) { return Enabled(d, kBinding) && On(d, kLeftRight); }, "on"),
        Click(kPages4), Click(kRevN), Click(IDOK)},
       IDOK, Stores(4, 1)},
      {"with duplex off Binding stays off after 2 pages", Layout(DMORIENT_PORTRAIT, 4, 3),
       {Expect([](HWND d) { return On(d, kNOrder) && !Enabled(d, kBinding); }, "N order"), Click(kPages2),
        Expect([](HWND d) { return !Enabled(d, kBinding); }, "still off"), Click(kRevZ), Click(IDOK)},
       IDOK, Stores(2, 0)},
      {"bookbinding on with a 5 mm front margin and the font cache: both notices, both cleared",
       [](QVDEVMODE351* d) {
         // Layout returns a function, which is called at once on d; the lines after it add the
         // fields that conflict with bookbinding.
         Layout(DMORIENT_PORTRAIT, 4, 2, 1)(d);
         // 50 is the 5 mm of the case's title, so the field counts tenths of a millimetre.
         d->dwBindMarginFront = 50;
         d->dwDuplexStart = 1;
         d->dwBindEdge = 2;
         d->dwTTCache = 1;
       },
       {Click(kBinding), Answer(IDOK), Answer(IDOK),
        Expect([](HWND d) {
          // Bookbinding has replaced 4 pages and order 2 with 2 pages, left to right, and locks
          // these radios while they stay checked. Only the opening side can still be chosen.
          return On(d, kBinding) && On(d, kOpenRight) && Enabled(d, kOpenLeft) && On(d, kPages2) &&
                 !Enabled(d, kPages2) && !Enabled(d, kPages4) && !Enabled(d, kLeftRight) && On(d, kLeftRight);
        }, "fixed to 2 pages"),
        Click(kOpenLeft), Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         // Opening from the left is stored as 4. The zeros below are the fields cleared after the
         // two notices.
         Stores(2, 0, 4)(d);
         d->dwBindMarginFront = 0;
         d->dwDuplexStart = 0;
         d->dwBindEdge = 0;
         d->dwTTCache = 0;
       },
       {QV_MSG_NO_FONT_CACHE, QV_MSG_NO_BINDING}},
      {"stored bookbinding opens from the left; turning it off frees the radios",
       Layout(DMORIENT_PORTRAIT, 4, 2, 1, 4),
       {Expect([](HWND d) { return On(d, kBinding) && On(d, kOpenLeft) && !Enabled(d, kPages4); }, "left"),
        Click(kBinding),
        Expect([](HWND d) {
          // The radios are free again, but the earlier 4 pages and order 2 do not come back: OK
          // stores 2 pages and order 0.
          return !On(d, kOpenLeft) && !Enabled(d, kOpenLeft) && Enabled(d, kPages4) && Enabled(d, kRightLeft);
        }, "free again"),
        Click(IDOK)},
       IDOK, Stores(2, 0, 0)},
      {"landscape bookbinding opens down or up",
       [](QVDEVMODE351* d) {
         // Landscape bookbinding keeps top to bottom, order 1. Opening up is stored as 4, the same
         // value as opening left in portrait.
         Layout(DMORIENT_LANDSCAPE, 2, 1, 1)(d);
         d->dwTTCache = 0;
       },
       {Click(kBinding), Expect([](HWND d) { return On(d, kOpenDown) && Visible(d, kOpenUp); }, "down"),
        Click(kOpenUp), Click(IDOK)},
       IDOK, Stores(2, 1, 4)},
      {"Default with duplex off leaves Binding disabled", Layout(DMORIENT_PORTRAIT, 4, 3),
       {Click(kDefault), Expect([](HWND d) { return !Enabled(d, kBinding) && On(d, kPages2) && On(d, kLeftRight); },
                                "defaults"),
        Click(IDOK)},
       IDOK, Stores(2, 0)},
      {"Default after bookbinding frees the page counts", Layout(DMORIENT_PORTRAIT, 2, 0, 1, 2),
       {Click(kDefault),
        Expect([](HWND d) {
          // Duplex is on here, so Default leaves Binding enabled but unchecked; with duplex off,
          // as in the case before, it stays greyed.
          return Enabled(d, kBinding) && !On(d, kBinding) && Enabled(d, kPages4) && !On(d, kOpenRight) &&
                 !Enabled(d, kOpenRight);
        }, "defaults"),
        Click(IDOK)},
       IDOK, Stores(2, 0, 0)},
  };
  for (const Case& c : cases) Play(c);
}

TEST(UpsetOrderItems, RadiosAndOrdersMapBothWays) {
  const struct {
    INT pages, order, item;
  } rows[] = {
      {kPages2, 0, kLeftRight}, {kPages2, 1, kTopBottom}, {kPages2, 2, kRightLeft}, {kPages4, 0, kZOrder},
      {kPages4, 1, kRevN},      {kPages4, 2, kRevZ},      {kPages4, 3, kNOrder},
  };
  for (const auto& r : rows) {
    // Going from order to radio needs the page count, since order 1 is kTopBottom with 2 pages and
    // kRevN with 4. The way back needs only the radio, because each one belongs to a single page
    // count.
    EXPECT_EQ(_NoToItem(r.pages, r.order), r.item);
    EXPECT_EQ(_ItemToNo(r.item), r.order);
  }
  // A control that is not an order radio gives -1, which cannot be mistaken for order 0.
  EXPECT_EQ(_ItemToNo(kBinding), -1);
  // Order 3 exists only for 4 pages, so with 2 pages it falls back to the radio of order 0.
  EXPECT_EQ(_NoToItem(kPages2, 3), kLeftRight);  // no fourth 2-page order
}

}  // namespace
